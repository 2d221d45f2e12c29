#pragma once
// Checkpoints and search hits drawn on a rich-text view.
//
// A rich-text document keeps its checkpoints and the search-hit marks of
// its items ("_MARKSEARCH_", "_REFMARKSEARCH_" in item tags, qvDocVocabulary.h)
// as properties that Qt's text layout never shows. TRVDynaDraw shows them on
// one QTextEdit, as the helper form decides (RVEHelperForm,
// qvRichHelpers.h):
//   * a search hit lies on its highlight colour with a double zigzag under
//     it, per line the hit covers;
//   * a checkpoint of an item is a small circle at the item's top left
//     (a checkpoint at the end of a part, after every item, is not drawn).
//
// Why it paints over the editor and not through the document. The marks
// belong to the view, not to the text: they must not enter the document's
// formats (they would be saved, copied and undone with the text) nor the
// editor's extra selections (the reader's verse marks own those and replace
// them whenever the current verse moves). And a hit must stay visible inside
// the current verse, whose shading the editor paints as a text background.
// So the object lets the editor paint everything first and then paints, for
// each hit, its rectangle in the highlight colour and the hit's own text
// again on it (the block's text layout drawn clipped to the rectangle, the
// hit as a selection of the highlight colour), then the zigzags and the
// circles on top.
//
// To paint after the editor it handles the viewport's paint event itself:
// it sends the event on (to the other filters and the editor, once) and
// then paints. That needs it to see the event first, so it must be the last
// paint filter installed on the viewport: create it after the verse marks
// and the background picture.
//
// Checkpoints of a read-only view (QTextEdit::isReadOnly, or paragraph style
// 0 of the document's sheet marked ReadOnly) show only while Ctrl is held;
// the object follows the Ctrl key through the key events of the editor and
// the modifiers of mouse events on its viewport, and repaints when it
// changes.
//
// The positions of marks are collected once per document and again after
// every change of it; their rectangles come from the layout at paint time,
// and only those in the painted area are drawn. Collecting walks every item
// of the document, which for a long chapter costs as much as painting its
// first screen: the hits are walked for only when a format of the document
// carries a hit's marker, and the checkpoints only once they are to be
// drawn or asked for (a reader shows none until Ctrl is held).
//
// User-interface thread only.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextTable>

#include <optional>

class QPainter;
class QTextDocument;
class QTextEdit;

class TRVDynaDraw : public QObject {
    Q_OBJECT
public:
    // Draws on editor (not owned) as long as both live; a child of it.
    explicit TRVDynaDraw(QTextEdit* editor);
    ~TRVDynaDraw() override;

    bool CtrlHeld() const { return m_ctrl; }
    // Whether the checkpoints count as those of a read-only document.
    bool ReadOnly() const;

    // What is drawn now, in document coordinates: one entry per line of
    // each hit (its text rectangle, the part of it not selected, its look),
    // and each checkpoint's point.
    struct THitLine {
        QRectF rect;               // the text rectangle of the hit on one line
        QList<QRectF> unselected;  // the parts of it outside the selection
        QString tag;               // the hit item's tag
        bool darkBackground = false;
    };
    QList<THitLine> HitLines();
    QList<QPointF> CheckpointPoints();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct THit {
        int pos = 0;
        int len = 0;
        QString tag;
        std::optional<QColor> cellColor;  // the background of the table cell holding it
    };
    struct TCheckpoint {
        int pos = 0;
        QPointer<QTextTable> table;  // a table's checkpoint: its frame's corner
    };
    // Brings the hits up to date, and the checkpoints too with checkpoints.
    void Sync(bool checkpoints);
    void Collect(bool checkpoints);
    void SetCtrl(bool held);
    // Whether the checkpoints are drawn now.
    bool CheckpointsVisible() const;
    void Paint(QPainter& p, const QRect& area);
    // The line rectangles of a hit, each with its parts outside the
    // selection, that reach into area (document coordinates).
    QList<THitLine> LinesOf(const THit& hit, const QRectF& area) const;
    bool DarkBackground(const THit& hit) const;
    std::optional<QPointF> PointOf(const TCheckpoint& cp) const;

    QPointer<QTextEdit> m_editor;
    QPointer<QTextDocument> m_doc;  // whose marks are collected
    bool m_dirty = true;
    bool m_checkpointsKnown = false;  // m_checkpoints collected since the last change
    bool m_inPaint = false;
    bool m_ctrl = false;
    QList<THit> m_hits;
    QList<TCheckpoint> m_checkpoints;
    QMetaObject::Connection m_docConn;
};
