#include "qvLinearPos.h"

#include <QList>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>

// Internally every part is measured "raw": its first item's line break
// included, exactly as a cell is measured inside its table. The public
// positions are raw positions less that one break.

namespace {

int Width(int charsPerLineBreak) { return charsPerLineBreak == 1 ? 1 : 2; }

bool BeginsLine(const TRichItem& item) { return item.index() == 0 || item.startsLine(); }

int RawPartCount(const TRichPart& part, int lb);

// The item's count without the line break before it.
int BodyCount(const TRichItem& item, int lb)
{
    switch (item.kind()) {
    case TRichItemKind::Text: return int(item.text().size());
    case TRichItemKind::Table: {
        int n = 0;
        for (const TRichPart& cell : item.cells())
            n += RawPartCount(cell, lb);
        return n + lb;
    }
    case TRichItemKind::Picture:
    case TRichItemKind::Break:
    case TRichItemKind::Object: return 1;
    }
    return 1;
}

int RawItemCount(const TRichItem& item, int lb) { return (BeginsLine(item) ? lb : 0) + BodyCount(item, lb); }

int RawPartCount(const TRichPart& part, int lb)
{
    int n = 0;
    for (const TRichItem& item : part.items())
        n += RawItemCount(item, lb);
    return n;
}

// Raw position of the offset in the target, searched from part.
std::optional<int> RawToLinear(const TRichPart& part, const TRichPart& target, int itemNo, int offset, int lb)
{
    const QList<TRichItem> items = part.items();
    if (part == target) {
        if (itemNo < 0 || itemNo >= items.size())
            return std::nullopt;
        int pos = 0;
        for (int i = 0; i < itemNo; ++i)
            pos += RawItemCount(items[i], lb);
        const TRichItem& item = items[itemNo];
        const int br = BeginsLine(item) ? lb : 0;
        if (item.isText()) {
            if (offset < 1 || offset > item.text().size() + 1)
                return std::nullopt;
            return pos + br + offset - 1;
        }
        if (offset < 0 || offset > 1)
            return std::nullopt;
        return offset == 0 ? pos + br : pos + RawItemCount(item, lb);
    }
    int pos = 0;
    for (const TRichItem& item : items) {
        if (item.kind() != TRichItemKind::Table) {
            pos += RawItemCount(item, lb);
            continue;
        }
        if (BeginsLine(item))
            pos += lb;
        for (const TRichPart& cell : item.cells()) {
            if (const auto inner = RawToLinear(cell, target, itemNo, offset, lb))
                return pos + *inner;
            pos += RawPartCount(cell, lb);
        }
        pos += lb;
    }
    return std::nullopt;
}

// p: the position left, counted from the first character of the part (its
// first item's break already taken). Not found: p holds what is left after
// the whole part.
std::optional<TRichLinearAt> Find(const TRichPart& part, int& p, int lb)
{
    const QList<TRichItem> items = part.items();
    for (int i = 0; i < items.size(); ++i) {
        const TRichItem& item = items[i];
        const bool br = i > 0 && item.startsLine();
        if (item.kind() == TRichItemKind::Table) {
            if (br)
                p -= lb;
            // A position inside a two-character break before the table
            // counts as before it.
            if (p <= 0)
                return TRichLinearAt{part, i, 0};
            for (const TRichPart& cell : item.cells()) {
                p = std::max(0, p - lb);
                if (auto at = Find(cell, p, lb))
                    return at;
            }
            p -= lb;
            if (p <= 0)
                return TRichLinearAt{part, i, 1};
            continue;
        }
        const int c = (br ? lb : 0) + BodyCount(item, lb);
        if (c >= p) {
            if (br)
                p = std::max(0, p - lb);
            if (item.isText())
                return TRichLinearAt{part, i, std::clamp(p + 1, 1, int(item.text().size()) + 1)};
            return TRichLinearAt{part, i, std::clamp(p, 0, 1)};
        }
        p -= c;
    }
    return std::nullopt;
}

void AppendRawText(const TRichPart& part, const QString& brText, QString& out)
{
    for (const TRichItem& item : part.items()) {
        if (BeginsLine(item))
            out += brText;
        switch (item.kind()) {
        case TRichItemKind::Text: out += item.text(); break;
        case TRichItemKind::Table:
            for (const TRichPart& cell : item.cells())
                AppendRawText(cell, brText, out);
            out += brText;
            break;
        case TRichItemKind::Picture:
        case TRichItemKind::Break:
        case TRichItemKind::Object: out += RVNonTextCharacter; break;
        }
    }
}

// ---- Document positions and places, for the view operations ----

int TableStart(const QTextTable* t) { return t->firstPosition() - 1; }

// The innermost part that holds the document position.
TRichPart PartAt(const QTextDocument* doc, int pos)
{
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(pos);
    if (QTextTable* t = c.currentTable()) {
        const QTextTableCell cell = t->cellAt(pos);
        if (cell.isValid())
            return TRichPart(t, cell.row(), cell.column());
    }
    return TRichPart(doc);
}

TRichLinearAt PlaceIn(const TRichItem& item, int pos)
{
    if (item.isText())
        return {item.part(), item.index(), std::clamp(pos - item.position() + 1, 1, int(item.text().size()) + 1)};
    return {item.part(), item.index(), pos > item.position() ? 1 : 0};
}

// The place of a cursor position. Empty when its part has no item.
std::optional<TRichLinearAt> PlaceOf(const QTextDocument* doc, int pos)
{
    if (pos < 0 || pos >= doc->characterCount())
        return std::nullopt;
    const TRichPart part = PartAt(doc, pos);
    const QList<TRichItem> items = part.items();
    if (items.isEmpty())
        return std::nullopt;
    // An item of the cursor's block that covers the position; where two
    // meet, the first.
    const QTextBlock block = doc->findBlock(pos);
    for (const TRichItem& item : items)
        if (item.kind() != TRichItemKind::Table && item.block() == block && pos >= item.position() &&
            pos <= item.position() + item.length())
            return PlaceIn(item, pos);
    // A block that holds no item (next to a table): the place after the
    // last item before it, or before the first.
    const TRichItem* last = nullptr;
    for (const TRichItem& item : items) {
        if (item.position() > pos)
            break;
        last = &item;
    }
    if (!last)
        return TRichLinearAt{part, 0, items.front().isText() ? 1 : 0};
    return PlaceIn(*last, pos);
}

// The cursor position of a place found by LinearToRichView.
int DocPosOf(const TRichLinearAt& at)
{
    const QList<TRichItem> items = at.part.items();
    assert(at.itemNo >= 0 && at.itemNo < items.size());
    const TRichItem& item = items[at.itemNo];
    if (item.isText())
        return item.position() + at.offset - 1;
    return item.position() + (at.offset > 0 ? item.length() : 0);
}

// The place of the table item that holds the cell, offset 0.
std::optional<TRichLinearAt> HolderOf(const TRichPart& cell)
{
    assert(cell.isCell());
    const TRichPart outer = PartAt(cell.document(), TableStart(cell.table()));
    for (const TRichItem& item : outer.items())
        if (item.table() == cell.table())
            return TRichLinearAt{outer, item.index(), 0};
    return std::nullopt;
}

// The places that lead from the whole document to the place: the table item
// of each enclosing cell, outermost first, then the place itself.
QList<TRichLinearAt> ChainOf(const TRichLinearAt& at)
{
    QList<TRichLinearAt> chain{at};
    while (chain.front().part.isCell()) {
        const auto holder = HolderOf(chain.front().part);
        if (!holder)
            return {};
        chain.prepend(*holder);
    }
    return chain;
}

// The two ends of a cursor's selection as places of one part: the innermost
// part that holds both, where an end inside a table stands for the whole
// table (before it for the earlier end, after it for the later).
std::optional<std::pair<TRichLinearAt, TRichLinearAt>> SelectionPlaces(const QTextDocument* doc, int anchor,
                                                                        int position)
{
    const auto a = PlaceOf(doc, anchor), p = PlaceOf(doc, position);
    if (!a || !p)
        return std::nullopt;
    if (a->part == p->part)
        return std::make_pair(*a, *p);
    const QList<TRichLinearAt> ca = ChainOf(*a), cp = ChainOf(*p);
    if (ca.isEmpty() || cp.isEmpty())
        return std::nullopt;
    // Both chains begin in the whole document.
    qsizetype k = 0;
    while (k + 1 < ca.size() && k + 1 < cp.size() && ca[k + 1].part == cp[k + 1].part)
        ++k;
    assert(ca[k].part == cp[k].part);
    const bool forward = anchor <= position;
    TRichLinearAt ea = ca[k], ep = cp[k];
    if (k + 1 < ca.size())
        ea.offset = forward ? 0 : 1;
    if (k + 1 < cp.size())
        ep.offset = forward ? 1 : 0;
    return std::make_pair(ea, ep);
}

}  // namespace

QString RVLineBreakText(int charsPerLineBreak)
{
    return Width(charsPerLineBreak) == 1 ? QStringLiteral("\r") : QStringLiteral("\r\n");
}

std::optional<int> RichViewToLinear(const TRichPart& from, const TRichPart& target, int itemNo, int offset,
                                    int charsPerLineBreak)
{
    const int lb = Width(charsPerLineBreak);
    const auto raw = RawToLinear(from, target, itemNo, offset, lb);
    if (!raw)
        return std::nullopt;
    // Every found place lies at or after the first item's break.
    assert(*raw >= lb);
    return *raw - lb;
}

std::optional<TRichLinearAt> LinearToRichView(const TRichPart& from, int position, int charsPerLineBreak)
{
    if (position < 0)
        return std::nullopt;
    int p = position;
    return Find(from, p, Width(charsPerLineBreak));
}

int RVGetTextLength(const TRichPart& part, int charsPerLineBreak)
{
    const int lb = Width(charsPerLineBreak);
    return std::max(0, RawPartCount(part, lb) - lb);
}

QString RVGetTextRange(const TRichPart& part, int start, int length, int charsPerLineBreak)
{
    if (length == 0 || start < 0)
        return {};
    const QString brText = RVLineBreakText(charsPerLineBreak);
    QString raw;
    AppendRawText(part, brText, raw);
    assert(raw.size() == RawPartCount(part, Width(charsPerLineBreak)));
    const QString text = raw.mid(std::min(raw.size(), brText.size()));
    if (start >= text.size())
        return {};
    return text.mid(start, length < 0 ? -1 : length);
}

int RVGetLinearCaretPos(const QTextEdit& editor, int charsPerLineBreak)
{
    const TRichPart root(editor.document());
    const auto at = PlaceOf(editor.document(), editor.textCursor().position());
    if (!at)
        return 0;
    return RichViewToLinear(root, at->part, at->itemNo, at->offset, charsPerLineBreak).value_or(0);
}

void RVSetLinearCaretPos(QTextEdit& editor, int position, int charsPerLineBreak)
{
    const auto at = LinearToRichView(TRichPart(editor.document()), position, charsPerLineBreak);
    if (!at)
        return;
    QTextCursor c(editor.document());
    c.setPosition(DocPosOf(*at));
    editor.setTextCursor(c);  // repaints the old and the new caret
}

void RVGetSelection(const QTextEdit& view, int& selStart, int& selLength, int charsPerLineBreak)
{
    selStart = selLength = 0;
    const QTextCursor c = view.textCursor();
    if (!c.hasSelection())
        return;
    const auto ends = SelectionPlaces(view.document(), c.anchor(), c.position());
    if (!ends)
        return;
    const TRichPart root(view.document());
    const auto& [a, p] = *ends;
    const auto start = RichViewToLinear(root, a.part, a.itemNo, a.offset, charsPerLineBreak);
    const auto end = RichViewToLinear(root, p.part, p.itemNo, p.offset, charsPerLineBreak);
    if (!start || !end)
        return;
    selStart = *start;
    selLength = *end - *start;
}

void RVSetSelection(QTextEdit& view, int selStart, int selLength, int charsPerLineBreak)
{
    const qint64 end64 = qint64(selStart) + selLength;
    if (end64 < 0 || end64 > std::numeric_limits<int>::max())
        return;
    const TRichPart root(view.document());
    const auto a = LinearToRichView(root, selStart, charsPerLineBreak);
    const auto p = LinearToRichView(root, int(end64), charsPerLineBreak);
    if (!a || !p || a->part != p->part)
        return;
    QTextCursor c(view.document());
    c.setPosition(DocPosOf(*a));
    c.setPosition(DocPosOf(*p), QTextCursor::KeepAnchor);
    view.setTextCursor(c);
}

void RVGetSelectionEx(const QTextEdit& view, TRVSelection& selection, int charsPerLineBreak)
{
    selection = {};
    const QTextCursor c = view.textCursor();
    int row = 0, rows = 0, col = 0, cols = 0;
    c.selectedTableCells(&row, &rows, &col, &cols);
    // The cells are those of the table at the cursor's position.
    QTextTable* t = c.currentTable();
    if (rows > 0 && cols > 0 && t) {
        const auto holder = HolderOf(TRichPart(t, 0, 0));
        if (const auto pos = holder ? RichViewToLinear(TRichPart(view.document()), holder->part, holder->itemNo, 0,
                                                       charsPerLineBreak)
                                    : std::nullopt) {
            selection.SelStart = *pos;
            selection.MultiCell = true;
            selection.StartRow = row;
            selection.StartCol = col;
            selection.RowOffs = rows - 1;
            selection.ColOffs = cols - 1;
            return;
        }
    }
    RVGetSelection(view, selection.SelStart, selection.SelLength, charsPerLineBreak);
}

void RVSetSelectionEx(QTextEdit& view, const TRVSelection& selection, int charsPerLineBreak)
{
    if (selection.MultiCell) {
        const auto at = LinearToRichView(TRichPart(view.document()), selection.SelStart, charsPerLineBreak);
        const QList<TRichItem> items = at ? at->part.items() : QList<TRichItem>();
        QTextTable* t = at && at->offset == 0 ? items[at->itemNo].table() : nullptr;
        const int lastRow = selection.StartRow + selection.RowOffs, lastCol = selection.StartCol + selection.ColOffs;
        if (t && selection.StartRow >= 0 && selection.StartCol >= 0 && selection.RowOffs >= 0 &&
            selection.ColOffs >= 0 && lastRow < t->rows() && lastCol < t->columns()) {
            const QTextTableCell first = t->cellAt(selection.StartRow, selection.StartCol);
            const QTextTableCell last = t->cellAt(lastRow, lastCol);
            QTextCursor c(view.document());
            if (first == last) {
                // One cell: its whole content.
                c.setPosition(first.firstPosition());
                c.setPosition(first.lastPosition(), QTextCursor::KeepAnchor);
            } else {
                c.setPosition(first.firstPosition());
                c.setPosition(last.firstPosition(), QTextCursor::KeepAnchor);
            }
            view.setTextCursor(c);
            return;
        }
    }
    RVSetSelection(view, selection.SelStart, selection.SelLength, charsPerLineBreak);
}
