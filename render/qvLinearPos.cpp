#include "qvLinearPos.h"

#include <QList>

#include <algorithm>
#include <cassert>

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
