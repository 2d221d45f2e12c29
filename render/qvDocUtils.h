#pragma once
// Document utilities: small operations on rich-text documents (qvRichDoc.h)
// that the renderers and many windows share. RvBibleUtil is stateless; its
// members and the style-copy routines below run on the thread that owns the
// document (the user-interface thread for documents shown in views).
//
// Private style copies. Rendering sometimes needs items whose look can be
// changed without touching the fixed styles of the sheet; such items get
// copies: "_dyna_style_<n>" for a copy of text style n, "dyna_para_style_<n>"
// for a copy of paragraph style n, "Bible Text_<index>" for a paragraph
// style made by GetParaStyleWithSimilarLeftOrRightIndent. Copies are never
// standard styles.
//
// Pictures fitted to a view: only stand-alone pictures (alone on their line)
// are fitted, and only ever made smaller. A picture's tag may ask for it
// ("autosize=1": always fitted, even tiny ones) or refuse it (any other
// "autosize..." while the module allows fitting). Explicit sizes live in the
// picture's image format; no size means the picture's own size.

#include "qvRichDoc.h"
#include "qvRichWalk.h"

#include <QImage>
#include <QMargins>
#include <QSize>
#include <QString>

#include <optional>

class QTextEdit;
class QTextTable;
class TModule;

// Where the columns of a laid-out table lie, read back from the layout in
// the first row in which every column has a cell of its own. Qt keeps its
// column positions to itself; they follow from where the first block of each
// cell is placed (its cell's left edge plus the cell's left padding) and from
// the table's outer width, by the rules of Qt's table layout: neighbouring
// columns lie two cell borders and the cell spacing apart, and the first
// column begins (the last ends) the margin, the table's border and padding,
// the spacing and a cell border inside the table's edge. Every length is laid
// out scale times its value (the layout's paint device may have another
// resolution than the screen: the view's zoom), so widths are reported in
// layout pixels and divided by scale for the table's fixed column widths.
struct TTableColumns {
    QList<qreal> lefts;   // x of each column's left cell edge, document coordinates
    QList<qreal> widths;  // each column's width, layout pixels
    qreal top = 0, bottom = 0;  // the table's vertical extent
    qreal scale = 1;      // layout pixels per unit of a fixed column width
    bool isEmpty() const { return widths.isEmpty(); }
    // The x where columns k and k + 1 meet (the middle of the gap between them).
    qreal border(int k) const { return (lefts[k] + widths[k] + lefts[k + 1]) / 2; }
};

enum TImageResizeMode { irmNone, irmFitBoth, irmFitWidth, irmFitHeight };

// The area pictures are fitted into, in the view's pixels: its client size,
// the width of a vertical scroll bar, the factor that takes device pixels
// back to unscaled ones, and the document margins.
struct TImageFitArea {
    QSize clientSize;
    int scrollBarWidth = 0;
    double reverseDpiMultiplier = 1.0;
    QMargins margins;
};

class RvBibleUtil {
public:
    RvBibleUtil() = delete;

    // No items, or exactly one text item whose text is empty.
    static bool RvIsEmpty(const TRichDoc& doc);

    // The first checkpoint whose tag equals tag exactly, searched in part and
    // (where they stand) in table cells to any depth; a table's own
    // checkpoint comes before those in its cells. The answer names the part
    // (the cell) that holds it.
    static std::optional<TRichCheckpointAt> RvFindCheckPointByTagEx(const QString& tag, const TRichPart& part);

    // The vertical position, in document coordinates, of the checkpoint's
    // item (table cells included: Qt lays cells out in document
    // coordinates); nothing when the checkpoint is not where cp says or its
    // item has not been laid out.
    static std::optional<qreal> CheckpointY(const TRichCheckpointAt& cp);
    // Scrolls the view so that the checkpoint is at its top. False, and the
    // view stays, when cp is not a checkpoint of the view's document.
    static bool ScrollToCheckpoint(QTextEdit* view, const TRichCheckpointAt& cp);
    // Qt's editor lays its document out as far as it shows it and the rest
    // in steps between events, and its vertical scroll range reaches only
    // as far as the layout did when the editor last set it (it sets it again
    // only once the event loop runs): a place beyond it would be cut to the
    // range's end, and stay there when the rest is laid out.
    // The range is only the editor's guess until the layout is done.
    // ScrollViewTo scrolls the view to y (document coordinates, from 0); a
    // place whose screen is not laid out yet or lies beyond the range is
    // near the end: the view's end is reached first. ReachViewEnd lays the
    // document out to its end and gives the range its length at once, as
    // the editor will.
    static void ScrollViewTo(QTextEdit* view, qreal y);
    static void ReachViewEnd(QTextEdit* view);

    // The columns of a laid-out table (see TTableColumns); empty before the
    // layout, with fewer than two columns, or without a row in which every
    // column has a cell of its own.
    static TTableColumns TableColumns(const QTextTable* table);
    // Gives every column of the table a fixed width (units of a fixed column
    // width, see TTableColumns::scale); a list of another length does nothing.
    static void SetTableColumnWidths(QTextTable* table, const QList<int>& widths);

    // Appends the RTF; true when it was read as RTF (it begins with the RTF
    // header). What was read stays in the document either way.
    static bool RvAddRTF(TRichDoc& doc, const QString& rtf);
    static bool RvAddRTFComplete(TRichDoc& doc, const QString& rtf);
    // Clears the document and adds ws as one paragraph in styles 0.
    static void RvAddTextWComplete(TRichDoc& doc, const QString& ws);

    // Items itemNoStart..itemNoEnd of the part (itemNoEnd < itemNoStart: to
    // the last item; table cells are not entered) whose text style is below
    // minAllowedStyleNo or whose paragraph style is below minAllowedParaNo
    // get private copies; items of one source style share one copy.
    static void EnsureUniqueStyles(TRichDoc& doc, const TRichPart& part, int itemNoStart, int itemNoEnd,
                                   int minAllowedStyleNo, int minAllowedParaNo);
    // The same for the items of a snapshot (TRichPart::itemsSince, say).
    static void EnsureUniqueStyles(TRichDoc& doc, const QList<TRichItem>& items, int minAllowedStyleNo,
                                   int minAllowedParaNo);

    // Fits the stand-alone pictures of the document (not those in table
    // cells) into area. md null: fitting allowed. True when any picture got a
    // new explicit size (or lost it). Throws EQvException when a size
    // computation overflows.
    static bool AutosizeImages(TRichDoc& doc, const TModule* md, TImageResizeMode mode, const TImageFitArea& area);
    static bool AutosizeImages(TRichDoc& doc, bool moduleAllowsAutosize, TImageResizeMode mode,
                               const TImageFitArea& area);

    // Removes blank text items that begin a line from the end of the part,
    // keeping at least one item.
    static void DeleteBlankLinesFromEnd(TRichDoc& doc, const TRichPart& part);
};

// Appends a copy of the paragraph style (not standard, named as above); its
// index. Text styles are copied by CopyTextStyle (qvRichWalk.h).
int CopyParaStyle(TRichDoc& doc, int paraNo);
// The lowest paragraph style equal to baseParaNo but for the four values
// (which equal those given), or a new copy of the base with them (a left
// indent above 0 clears the first-line indent; a negative firstIndent
// becomes 0, 0 keeps the base's).
int GetParaStyleWithSimilarLeftOrRightIndent(TRichDoc& doc, int baseParaNo, int leftIndent, int spaceAfter,
                                             int firstIndent, int rightIndent);

// Lays the document out as if the screen had ppi pixels per inch: Qt's text
// layout takes the fonts at its paint device's resolution and scales
// margins, borders and pictures by it. device is the caller's 1 x 1 image
// kept for the purpose; ppi equal to screenPpi (or 0) lays out for the
// screen again.
void ApplyDocumentZoom(QTextDocument* doc, int ppi, int screenPpi, QImage& device);

// Sub- and superscript styles from index `from` on are enlarged by a third
// (their runs were converted at two thirds of the text's size); the runs of
// all of them take their new size in one pass. Styles in `sized` were made
// at their larger size already (TRtfSubSupStyles) and are passed over.
void EnlargeSubSup(TRichDoc& rv, int from, const QList<int>& sized = {});
