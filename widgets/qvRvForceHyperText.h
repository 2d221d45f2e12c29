#pragma once
// The link cursor of rich-text views: over a link the view shows the
// hypertext cursor of its document's style sheet (TRichStyleSheet,
// the pointing hand unless a sheet says otherwise), elsewhere its own
// cursor. It holds in readers and editors alike; an editor does not wait for
// Ctrl to show that the text under the mouse is a link.
//
// A link is a text run whose style is a link style (isAnchor), whether or
// not it has a target: the item decides, not the target. A point over the
// empty space after a line's end, over a picture or between paragraphs is
// not over a link.
//
// The object watches the view's viewport for mouse moves (and switches
// mouse tracking on, so that moves without a button reach it). It keeps the
// cursor the viewport had when the mouse came onto a link and gives it back
// when the mouse leaves the link, so whatever cursor the view chose for the
// rest of its text stays its own. A cursor the view sets while the mouse is
// over a link (a drag that starts or ends there) is the view's own from then
// on: it is kept in place of the earlier one, and it stays when the mouse
// leaves the link. QTextBrowser shows the pointing hand over
// links with a target on its own; both agree on it.
//
// User-interface thread only.

#include <QCursor>
#include <QObject>
#include <QPointF>
#include <QPointer>

class QTextDocument;
class QTextEdit;

class TRVTextItemInfoEx : public QObject {
    Q_OBJECT
public:
    // Watches view (not owned) as long as both live; a child of the view.
    explicit TRVTextItemInfoEx(QTextEdit* view);
    ~TRVTextItemInfoEx() override;

    // Whether a link item of doc lies under the document point.
    static bool IsLinkAt(const QTextDocument* doc, const QPointF& docPos);
    // The cursor for the mouse at the viewport point: the hypertext cursor
    // over a link, the view's own elsewhere. True over a link.
    bool MouseMove(const QPoint& viewportPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QTextEdit> m_view;
    bool m_overLink = false;
    QCursor m_normal;  // the viewport's cursor before it showed the link cursor
};

// Gives the view the link cursor (once per view; a second call returns the
// object of the first).
TRVTextItemInfoEx* RVForceHyperText(QTextEdit* view);
