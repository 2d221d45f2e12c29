/*
 * Gives renderers and windows their shared operations on rich-text documents: reading a
 * checkpoint's place from the layout and scrolling to it, measuring table columns, filling
 * documents, giving items private style copies, fitting pictures and zooming. No state is kept
 * between calls; what lasts lives in the document, its style sheet, the layout or the caller's
 * device image. Most routines take a snapshot of a part's items and then change formats only, so
 * the snapshot's positions stay right; where items are removed, a new snapshot is taken each time.
 * Scrolling goes from the checkpoint to its y, and from there to the scroll bar, once enough of
 * the document is laid out.
 */
#include "qvDocUtils.h"

#include "qvExceptions.h"
#include "qvModule.h"
#include "qvParallel.h"
#include "qvRtfReader.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextTable>

#include <cmath>
#include <limits>
#include <map>

namespace {

[[noreturn]] void ThrowOverflow()
{
    throw EQvException(QStringLiteral("Picture size arithmetic overflowed"));
}

// Signed overflow is undefined in C++, so the sum is tested while it is made and a wrapped value
// never reaches a picture size.
int CheckedAdd(int a, int b)
{
    int r = 0;
    if (qAddOverflow(a, b, &r))
        ThrowOverflow();
    return r;
}

int CheckedSub(int a, int b)
{
    int r = 0;
    if (qSubOverflow(a, b, &r))
        ThrowOverflow();
    return r;
}

// Rounds half to even, as the sizes of the style sheet always were.
int CheckedRound(double v)
{
    // Both limits are themselves refused, so rounding cannot leave the range of int: 2147483646.6
    // passes and becomes 2147483647. NaN and infinity are caught first, since converting them to
    // int is undefined.
    if (!std::isfinite(v) || v >= double(std::numeric_limits<int>::max()) ||
        v <= double(std::numeric_limits<int>::min()))
        ThrowOverflow();
    return int(std::nearbyint(v));
}

// Blanks and control characters, as a trimmed blank line has none left.
bool IsBlankText(const QString& s)
{
    // An empty string counts as blank. A no-break space (0xA0) lies above 0x20, so a line holding
    // one counts as text.
    for (QChar c : s)
        if (c.unicode() > 0x20)
            return false;
    return true;
}

// A picture alone on its line.
bool IsStandalonePicture(const QList<TRichItem>& items, int i)
{
    if (items[i].kind() != TRichItemKind::Picture || !items[i].startsLine())
        return false;
    // Text after the picture on the same line is an item that does not start a line, and so rules
    // the picture out. The last item has nothing after it.
    return i + 1 == items.size() || items[i + 1].startsLine();
}

// The four values GetParaStyleWithSimilarLeftOrRightIndent varies.
QTextBlockFormat WithoutIndents(QTextBlockFormat f)
{
    // The format comes by value, so the caller's own stays whole. Two formats that differ in these
    // four values alone compare equal afterwards.
    f.clearProperty(QTextFormat::BlockLeftMargin);
    f.clearProperty(QTextFormat::BlockRightMargin);
    f.clearProperty(QTextFormat::BlockBottomMargin);
    f.clearProperty(QTextFormat::TextIndent);
    return TRichStyleSheet::paraLook(f);
}

} // namespace

bool RvBibleUtil::RvIsEmpty(const TRichDoc& doc)
{
    const QList<TRichItem> items = doc.root().items();
    if (items.isEmpty())
        return true;
    // A single picture or table is content, as is a text item holding just a blank.
    return items.size() == 1 && items[0].isText() && items[0].text().isEmpty();
}

std::optional<TRichCheckpointAt> RvBibleUtil::RvFindCheckPointByTagEx(const QString& tag, const TRichPart& part)
{
    if (!part.isValid())
        return std::nullopt;
    return part.findCheckpointByTag(tag);
}

std::optional<qreal> RvBibleUtil::CheckpointY(const TRichCheckpointAt& cp)
{
    const QTextDocument* doc = cp.part.document();
    if (!doc)
        return std::nullopt;
    // The items are read afresh, so a checkpoint whose item number no longer fits the part is
    // noticed below and gives no position instead of a wrong one.
    const QList<TRichItem> items = cp.part.items();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (cp.itemNo == items.size()) {
        // The checkpoint at the end of the part: below its last line.
        if (cp.part.endCheckpoint() != cp.checkpoint)
            return std::nullopt;
        const QRectF r = layout->blockBoundingRect(cp.part.lastBlock());
        return r.isValid() ? std::optional<qreal>(r.bottom()) : std::nullopt;
    }
    if (cp.itemNo < 0 || cp.itemNo > items.size() || items[cp.itemNo].checkpoint() != cp.checkpoint)
        return std::nullopt;

    const TRichItem& item = items[cp.itemNo];
    // A table is placed by its frame, not by a text line, so it is answered before a block is
    // asked for.
    if (item.kind() == TRichItemKind::Table)
        return layout->frameBoundingRect(item.table()).top();
    const QTextBlock block = item.block();
    const QRectF r = layout->blockBoundingRect(block);  // lays the document out up to the block
    const QTextLayout* tl = block.layout();
    if (!r.isValid() || !tl || tl->lineCount() == 0)
        return std::nullopt;
    // The text layout counts positions from the start of its block, hence the subtraction. The
    // line's y is relative to the block too: a block at 300 with the item on a line at 40 gives
    // 340.
    const QTextLine line = tl->lineForTextPosition(std::max(0, item.position() - block.position()));
    return r.top() + (line.isValid() ? line.y() : 0);
}

bool RvBibleUtil::ScrollToCheckpoint(QTextEdit* view, const TRichCheckpointAt& cp)
{
    // A y taken from another document's layout would mean nothing in this view.
    if (!view || cp.part.document() != view->document())
        return false;
    const std::optional<qreal> y = CheckpointY(cp);
    if (!y)
        return false;
    ScrollViewTo(view, qRound(*y));
    return true;
}

void RvBibleUtil::ScrollViewTo(QTextEdit* view, qreal y)
{
    QScrollBar* bar = view->verticalScrollBar();
    // While the layout is not done the range is the editor's guess from the
    // part laid out, which may be short or long. A place whose screen is
    // laid out and lies inside the range stays as it is when the rest is
    // laid out; otherwise the place is near the end, and the rest is little.
    QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    const qreal bottom = y + view->viewport()->height();
    // The fuzzy hit takes the nearest text, so past the laid-out part it ends on a block that
    // stops short of the screen's bottom. With y 900 and a viewport of 600 the bottom is 1500; a
    // block ending at 1200 sends the view to its end first.
    const QTextBlock block = view->document()->findBlock(layout->hitTest(QPointF(0, bottom), Qt::FuzzyHit));
    if (y > bar->maximum() || !block.isValid() || layout->blockBoundingRect(block).bottom() < bottom)
        ReachViewEnd(view);
    bar->setValue(std::max(0, int(y)));
}

void RvBibleUtil::ReachViewEnd(QTextEdit* view)
{
    // Asking for the full document size makes Qt finish the layout, which can take long in a large
    // document; ScrollViewTo therefore calls this only when it must.
    const qreal height = view->document()->documentLayout()->documentSize().height();
    QScrollBar* bar = view->verticalScrollBar();
    // The highest scroll value puts the document's end at the viewport's bottom: 5000 high in a
    // viewport of 600 gives 4400. A document shorter than the viewport gets 0.
    bar->setRange(bar->minimum(), std::max(0, qRound(height) - view->viewport()->height()));
}

namespace {

// The resolution Qt's text layout scales device-independent lengths from
// (its default resolution: the primary screen's, 96 when the application
// asks for it, 100 without a screen).
qreal LayoutBaseDpi()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInchY()) : 100;
}

}  // namespace

TTableColumns RvBibleUtil::TableColumns(const QTextTable* table)
{
    TTableColumns out;
    if (!table || table->columns() < 2)
        return out;
    // In a row with merged cells two columns would report the same cell and so the same left edge;
    // a row of single cells keeps them apart.
    const int row = GetNonMergedCellsRowIndex(table);
    QAbstractTextDocumentLayout* layout = table->document()->documentLayout();
    // Its size only: the position Qt gives a table's frame is that of its
    // first cell's content.
    const QSizeF size = layout->frameBoundingRect(const_cast<QTextTable*>(table)).size();
    if (row < 0 || size.width() <= 0)
        return out;
    const QPaintDevice* device = layout->paintDevice();
    const qreal scale = device ? device->logicalDpiY() / LayoutBaseDpi() : 1.0;
    out.scale = scale;
    // Every length of the table format is laid out scaled.
    const QTextTableFormat f = table->format();
    const qreal border = f.border() * scale, spacing = f.cellSpacing() * scale, padding = f.padding() * scale;
    // A padding set on the cell itself wins over the table's common cell padding.
    const auto cellPadding = [&](const QTextTableCell& cell, QTextFormat::Property side) {
        const QVariant v = cell.format().property(side);
        return (v.isNull() ? f.cellPadding() : v.toReal()) * scale;
    };
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        const QRectF r = layout->blockBoundingRect(cell.firstCursorPosition().block());
        // Returns a fresh empty result, not the half-filled one, so a caller never sees left edges
        // without widths.
        if (!r.isValid())
            return {};
        // The block begins where the cell's content does, so the left padding is taken off to
        // reach the cell's edge.
        out.lefts << r.left() - cellPadding(cell, QTextFormat::TableCellLeftPadding);
    }
    // With left edges 10 and 115, border 1 and spacing 2, the first width is 115 - 10 - 2 - 2 =
    // 101. The last column has no right neighbour and is worked out from the table's outer edge
    // below.
    for (int c = 0; c + 1 < out.lefts.size(); ++c)
        out.widths << out.lefts[c + 1] - out.lefts[c] - 2 * border - spacing;
    // The first column begins after the left margin, the table's border and
    // padding, the spacing and the cell's border; the last ends as much
    // before the table's right edge. The first row begins likewise below
    // the table's top.
    const qreal inset = 2 * border + padding + spacing;
    // Continuing that example without margins or table padding: the inset is 4, so the table
    // begins at 6. If it is 220 wide, the last column gets 6 + 220 - 115 - 4 = 107.
    const qreal tableLeft = out.lefts.first() - f.leftMargin() * scale - inset;
    out.widths << tableLeft + size.width() - out.lefts.last() - inset - f.rightMargin() * scale;
    // The top is measured from the table's very first cell, whichever row served for the columns.
    const QTextTableCell first = table->cellAt(0, 0);
    out.top = layout->blockBoundingRect(first.firstCursorPosition().block()).top() -
              cellPadding(first, QTextFormat::TableCellTopPadding) - f.topMargin() * scale - inset;
    out.bottom = out.top + size.height();
    return out;
}

void RvBibleUtil::SetTableColumnWidths(QTextTable* table, const QList<int>& widths)
{
    if (!table || widths.size() != table->columns())
        return;
    QList<QTextLength> lengths;
    for (int w : widths)
        lengths << QTextLength(QTextLength::FixedLength, w);
    // The table hands out a copy of its format, so the change takes effect only when it is set
    // back.
    QTextTableFormat f = table->format();
    f.setColumnWidthConstraints(lengths);
    table->setFormat(f);
}

bool RvBibleUtil::RvAddRTF(TRichDoc& doc, const QString& rtf)
{
    const TRtfReadReport report = TRtfReader().read(rtf, doc, doc.root());
    return report.header;
}

bool RvBibleUtil::RvAddRTFComplete(TRichDoc& doc, const QString& rtf)
{
    // Clearing comes first, so the old content is gone even when the text turns out not to be RTF.
    doc.clear();
    return RvAddRTF(doc, rtf);
}

void RvBibleUtil::RvAddTextWComplete(TRichDoc& doc, const QString& ws)
{
    doc.clear();
    doc.appendText(doc.root(), ws, 0, 0, TRichStart::NewParagraph);
}

void RvBibleUtil::EnsureUniqueStyles(TRichDoc& doc, const TRichPart& part, int itemNoStart, int itemNoEnd,
                                     int minAllowedStyleNo, int minAllowedParaNo)
{
    const QList<TRichItem> items = part.items();
    // An end before the start, or past the last item, means the last item: start 4 and end -1 in a
    // part of 10 items gives 4 to 9. In an empty part the end becomes -1 and nothing is done.
    if (itemNoEnd < itemNoStart || itemNoEnd >= items.size())
        itemNoEnd = int(items.size()) - 1;
    itemNoStart = std::max(0, itemNoStart);
    if (itemNoStart <= itemNoEnd)
        EnsureUniqueStyles(doc, items.mid(itemNoStart, itemNoEnd - itemNoStart + 1), minAllowedStyleNo,
                           minAllowedParaNo);
    Q_ASSERT(part.items().size() == items.size());
}

void RvBibleUtil::EnsureUniqueStyles(TRichDoc& doc, const QList<TRichItem>& items, int minAllowedStyleNo,
                                     int minAllowedParaNo)
{
    // Each map leads from a source style to its copy and lives for this call alone, so a later
    // call makes new copies.
    std::map<int, int> textCopies;
    std::map<int, int> paraCopies;
    // Only formats change here, so the positions the snapshots hold stay
    // right; a paragraph's items share one block, and the first of them that
    // is visited moves the block to the copy.
    for (const TRichItem& item : items) {
        if (item.isText()) {
            const int s = item.styleNo();
            if (s >= 0 && s < minAllowedStyleNo) {
                auto it = textCopies.find(s);
                if (it == textCopies.end())
                    it = textCopies.emplace(s, CopyTextStyle(doc, s)).first;
                doc.setStyleNo(item, it->second);
            }
        }
        if (item.kind() == TRichItemKind::Table || !item.block().isValid())
            continue;
        const int p = item.block().blockFormat().intProperty(RichProp::ParaNo);
        // A block without the property would read as 0 and be taken for paragraph style 0, so its
        // presence is tested as well.
        if (item.block().blockFormat().hasProperty(RichProp::ParaNo) && p >= 0 && p < minAllowedParaNo) {
            auto it = paraCopies.find(p);
            if (it == paraCopies.end())
                it = paraCopies.emplace(p, CopyParaStyle(doc, p)).first;
            doc.setParaNo(item, it->second);
        }
    }
}

bool RvBibleUtil::AutosizeImages(TRichDoc& doc, const TModule* md, TImageResizeMode mode, const TImageFitArea& area)
{
    return AutosizeImages(doc, md ? md->GetAutoSizeImages() : true, mode, area);
}

bool RvBibleUtil::AutosizeImages(TRichDoc& doc, bool moduleAllowsAutosize, TImageResizeMode mode,
                                 const TImageFitArea& area)
{
    const auto unscaled = [&](int v) { return CheckedRound(double(v) * area.reverseDpiMultiplier); };
    // The scroll bar is taken off in device pixels, the margins and 5 spare pixels after the
    // conversion. A width of 800, a bar of 16, a multiplier of 0.5 and margins of 10 each give 784
    // * 0.5 - 25 = 367.
    const int rw = CheckedSub(unscaled(CheckedSub(area.clientSize.width(), area.scrollBarWidth)),
                              CheckedAdd(CheckedAdd(area.margins.left(), area.margins.right()), 5));
    const int rh = CheckedSub(unscaled(CheckedSub(area.clientSize.height(), area.scrollBarWidth)),
                              CheckedAdd(CheckedAdd(area.margins.top(), area.margins.bottom()), 5));
    // A view with no room left would give pictures no size or a negative
    // one: leave them as they are.
    if (mode != irmNone && (rw <= 0 || rh <= 0))
        return false;

    bool changed = false;
    const QList<TRichItem> items = doc.root().items();
    for (int i = 0; i < items.size(); ++i) {
        if (!IsStandalonePicture(items, i))
            continue;
        const TRichItem& pic = items[i];
        const QString tag = pic.tag();
        // The longer tag is tested first because it also contains the shorter one. 0 asks for
        // fitting, 1 refuses it, 2 expresses no wish.
        const int r = tag.contains(QLatin1String("autosize=1")) ? 0
                      : tag.contains(QLatin1String("autosize")) ? 1
                                                                : 2;
        // Where the module allows fitting, only a refusal skips the picture; where it does not,
        // only an explicit request lets it through.
        if (moduleAllowsAutosize ? r == 1 : r != 0)
            continue;

        const QSizeF explicitSize = pic.explicitSize();
        const int curW = CheckedRound(explicitSize.width());
        const int curH = CheckedRound(explicitSize.height());
        const QImage image = pic.image();
        const int w = image.width();
        const int h = image.height();
        if ((w <= 20 || h <= 20) && r != 0)
            continue;
        // Tiny pictures with "autosize=1" get past the test above, so an empty image must be
        // stopped here before its size is divided by.
        if (w <= 0 || h <= 0)
            continue;  // nothing to scale

        // In mode irmNone the factor stays 0, so both new sides are 0 and the explicit size is
        // dropped: the picture returns to its own size.
        double factor = 0;
        bool doReformat = false;
        switch (mode) {
        // The width is tried first, then the height if the result is still too tall. An 800 x 900
        // picture in a 400 x 300 area gets 0.5, which leaves 450, so the factor becomes 1/3 and
        // the size 267 x 300.
        case irmFitBoth:
            factor = double(rw) / w;
            if (rh < h * factor)
                factor = double(rh) / h;
            // A picture shown smaller than its image is worked out again too, so that it can grow
            // back when the view has become larger.
            doReformat = curW > rw || curH > rh || w > curW || h > curH;
            break;
        case irmFitWidth:
            factor = double(rw) / w;
            doReformat = curW > rw || w > curW;
            break;
        case irmFitHeight:
            factor = double(rh) / h;
            doReformat = curH > rh || h > curH;
            break;
        case irmNone:
            doReformat = true;
            break;
        }
        if (factor >= 1)
            factor = 1;
        if (!doReformat)
            continue;
        const int newW = CheckedRound(w * factor);
        const int newH = CheckedRound(h * factor);
        // A very flat picture can round to a side of 0; it then loses its explicit size instead of
        // vanishing.
        doc.setPictureSize(pic, newW > 0 && newH > 0 ? QSizeF(newW, newH) : QSizeF());
        changed = true;
    }
    return changed;
}

void RvBibleUtil::DeleteBlankLinesFromEnd(TRichDoc& doc, const TRichPart& part)
{
    for (;;) {
        // Read anew on each turn, since the removal makes the previous snapshot out of date.
        const QList<TRichItem> items = part.items();
        if (items.size() < 2)
            return;
        const TRichItem& last = items.back();
        // A blank item that continues a line stays, because it belongs to a line with other
        // content.
        if (!last.startsLine() || !last.isText() || !IsBlankText(last.text()))
            return;
        doc.removeItems(part, int(items.size()) - 1, 1);
        if (part.items().size() != items.size() - 1)
            return;  // the item would not go: stop rather than loop
    }
}

int CopyParaStyle(TRichDoc& doc, int paraNo)
{
    TRichStyleSheet& sheet = doc.styles();
    Q_ASSERT(paraNo >= 0 && paraNo < sheet.paraStyleCount());
    TRichParaStyle copy = sheet.paraStyle(paraNo);
    copy.standard = false;
    copy.name = QStringLiteral("dyna_para_style_%1").arg(paraNo);
    return sheet.addParaStyle(copy);
}

int GetParaStyleWithSimilarLeftOrRightIndent(TRichDoc& doc, int baseParaNo, int leftIndent, int spaceAfter,
                                             int firstIndent, int rightIndent)
{
    TRichStyleSheet& sheet = doc.styles();
    // The base is stripped once, then compared with each style stripped the same way; the four
    // varied values are compared separately against the arguments.
    const QTextBlockFormat base = WithoutIndents(sheet.paraStyle(baseParaNo).look);
    for (int i = 0; i < sheet.paraStyleCount(); ++i) {
        const QTextBlockFormat& f = sheet.paraStyle(i).look;
        if (f.leftMargin() == leftIndent && f.bottomMargin() == spaceAfter && f.textIndent() == firstIndent &&
            f.rightMargin() == rightIndent && WithoutIndents(f) == base)
            return i;
    }

    const int no = CopyParaStyle(doc, baseParaNo);
    TRichParaStyle style = sheet.paraStyle(no);
    style.name = QStringLiteral("Bible Text_%1").arg(no);
    style.look.setLeftMargin(leftIndent);
    style.look.setRightMargin(rightIndent);
    style.look.setBottomMargin(spaceAfter);
    if (leftIndent > 0)
        style.look.setTextIndent(0);
    // This comes after the clearing above and so wins over it: left 20 with first 15 keeps 15,
    // left 20 with first 0 gives 0, and left 0 with first 0 leaves the base's indent.
    if (firstIndent != 0)
        style.look.setTextIndent(firstIndent < 0 ? 0 : firstIndent);
    // The style was edited as a local copy; the sheet has the new values only from here on.
    sheet.setParaStyle(no, style);
    return no;
}

void ApplyDocumentZoom(QTextDocument* doc, int ppi, int screenPpi, QImage& device)
{
    if (!doc)
        return;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    QPaintDevice* paintDevice = nullptr;
    if (ppi > 0 && ppi != screenPpi) {
        // An inch is 0.0254 metres, so 96 pixels per inch become 3780 dots per metre.
        const int dotsPerMeter = int(std::lround(ppi / 0.0254));
        // The layout keeps a pointer to this image, so the caller must keep it alive for as long
        // as the document is zoomed.
        if (device.isNull())
            device = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        device.setDotsPerMeterX(dotsPerMeter);
        device.setDotsPerMeterY(dotsPerMeter);
        paintDevice = &device;
    }
    // The layout already works for the screen, so a costly new layout is spared.
    if (!paintDevice && !layout->paintDevice())
        return;
    layout->setPaintDevice(paintDevice);
    // The image may be the same one with another resolution, so the whole content is marked dirty
    // to have it laid out again.
    doc->markContentsDirty(0, doc->characterCount());
}

void EnlargeSubSup(TRichDoc& rv, int from, const QList<int>& sized)
{
    TRichStyleSheet& sheet = rv.styles();
    QList<int> resized;
    for (int s = std::max(from, 0); s < sheet.textStyleCount(); ++s) {
        TRichTextStyle ts = sheet.textStyle(s);
        const auto align = ts.look.verticalAlignment();
        if (align != QTextCharFormat::AlignSubScript && align != QTextCharFormat::AlignSuperScript)
            continue;
        if (sized.contains(s))
            continue;
        ts.look.setFontPointSize(TRtfSubSupStyles::size(ts.look));
        sheet.setTextStyle(s, ts);
        // The changed styles are collected so that the document's runs are walked once, not once
        // per style.
        resized << s;
    }
    rv.applyTextStyles(resized);
}
