#pragma once
// The shared tip window: one frameless window that shows the hover previews
// of every view (verses, footnotes, dictionary topics).
//
// A caller renders into the staging document (Content(), made afresh by
// PrepareFor with a copy of the Bible or book style sheet of the data
// module) and asks the window to appear beside the control under the mouse
// (DisplayMe). The staging document then becomes the shown one, so a
// preview costs one render and no copy; the next PrepareFor starts a new
// staging document.
//
// The window is a tool window that stays on top and is shown without being
// activated: the reader keeps typing and scrolling in the view under it.
// It goes when the mouse leaves both the control's neighbourhood and the
// tip (a watch every 250 ms), on Escape, or when a caller hides it. A tip
// shown while Shift or the right mouse button is held stays (the reader may
// move into it), and ActivateWindow lets the reader work inside it: select,
// copy, follow its links (OnLinkClick).
//
// What the tip shows is remembered by the callers' cache keys: a topic or
// text id here (CacheTID, forgotten 500 ms after it was set, so that moving
// back onto a link shows it again), the verse keys in the binding above
// (bibleview), which OnCacheCleared tells when the cache goes.
//
// Placement (TipPlacement): beside the cursor, 10 pixels right and below,
// flipped to the other side when it would leave the area (the monitor's
// work area) less 20 pixels, pushed inside when neither side has room, its
// corner snapped to 5 pixels.
//
// User-interface thread only.

#include "qvRichDoc.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QTextBrowser;
class QTimer;

enum TTipsContentType { TCT_BIBLE, TCT_BOOK };

// Where a tip of size lands for a cursor at cursor inside area (see above):
// its rectangle, narrowed to the area less 40 pixels when wider.
QRect TipPlacement(QPoint cursor, QSize size, const QRect& area);

class Ttips2 : public QFrame {
    Q_OBJECT
public:
    explicit Ttips2(QWidget* parent = nullptr);
    ~Ttips2() override;

    // The staging document callers render into.
    TRichDoc& Content() const { return *FContent; }
    // The document shown.
    QTextBrowser* Reader2() const { return reader2; }

    // New content may be rendered: the tip is not focused, and it is
    // hidden or Shift or the right mouse button is held.
    bool GetCanRender() const;
    // A new, empty staging document with a copy of the style sheet for the
    // kind; nothing while a visible tip is held by Shift or the right button.
    void PrepareFor(TTipsContentType kind);
    // Shows the staging document beside the cursor, over control.
    void DisplayMe(QWidget* control);
    // Hides the tip (unless it is held) and clears the cache; for
    // snoozeMs no tip shows after it.
    void HideMe(int snoozeMs);
    // Lets the reader work inside the tip.
    void ActivateWindow();
    bool Focused() const { return FFocused; }

    // The cache of callers (see above).
    qint64 CacheTID() const { return FCacheTID; }
    void SetCacheTID(qint64 value);
    void ClearCache();
    std::function<void()> OnCacheCleared;
    // A checkpoint name the shown document scrolls to; cleared after use.
    QString Anchor;

    // A link clicked in the tip: the link target (the item's tag) and the
    // shown document's point of the click.
    std::function<void(QTextBrowser* reader2, QPointF docPos)> OnLinkClick;

    // The style sheets the staging documents copy; the data module's when
    // not set.
    std::shared_ptr<TRichStyleSheet> StyleBible, StyleBook;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchMouse();
    bool MouseStillThere() const;
    bool Held() const;

    QTextBrowser* reader2 = nullptr;
    std::unique_ptr<TRichDoc> FContent;
    QTimer* FCacheTimer = nullptr;
    QTimer* FWatch = nullptr;
    qint64 FCacheTID = -1;
    bool FFocused = false;
    bool FMouseOnceIn = false;
    QPointer<QWidget> FControl;
    QPoint FInitCursorPos;
    qint64 FSnoozeUntil = 0;
};

// The one tip window of the program (made by the start-up code); null
// without one.
extern Ttips2* tips2;
