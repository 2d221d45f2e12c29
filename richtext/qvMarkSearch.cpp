#include "qvMarkSearch.h"

#include "qvConst.h"
#include "qvFoldings.h"

#include <QTextCursor>

#include <set>

using namespace Qt::StringLiterals;

namespace {

// Every item of the part in document order, a table followed by the items
// of its cells (row by row, each cell from its first item).
void Flatten(const TRichPart& part, QList<TRichItem>& out)
{
    for (const TRichItem& it : part.items()) {
        out.append(it);
        if (it.kind() == TRichItemKind::Table)
            for (const TRichPart& cell : it.cells())
                Flatten(cell, out);
    }
}

// Whether a format of doc's collection carries a search marker in its tag,
// or in the item format of a paragraph (the format of an empty line). The
// collection keeps formats no longer used, so a marker there may be gone
// from the text; none there is none in the text.
bool AnyFormatMarked(const QTextDocument& doc)
{
    for (const QTextFormat& f : doc.allFormats()) {
        if (HasSearchMarker(f.stringProperty(RichProp::Tag)))
            return true;
        const QVariant item = f.property(RichProp::ItemFormat);
        if (item.isValid() && HasSearchMarker(item.value<QTextFormat>().stringProperty(RichProp::Tag)))
            return true;
    }
    return false;
}

bool IsSeparator(QChar c)
{
    return c.isSpace() || GlobalUtils::CharIsPunctuationU(c) || c == u'\r' || c == u'\n';
}

// From i in direction step: the end of the text or a separator before any
// letter or digit (marks and symbols are stepped over).
bool SideEndsWord(const QString& t, qsizetype i, qsizetype step)
{
    for (; i >= 0 && i < t.size(); i += step) {
        const QChar c = t.at(i);
        if (IsSeparator(c))
            return true;
        if (GlobalUtils::CharIsLetterOrNumberU(c))
            return false;
    }
    return true;
}

bool WholeWordAt(const QString& t, qsizetype p0, qsizetype n)
{
    return SideEndsWord(t, p0 - 1, -1) && SideEndsWord(t, p0 + n, +1);
}

// The 1-based position in the unfolded text of the folded position pos.
qsizetype Unfold(qsizetype pos, const QString& s, bool IgnoreDiacritics, bool IgnorePunctuation)
{
    if (IgnorePunctuation && !IgnoreDiacritics)
        return Foldings::FindPosWithPunctuation(pos, s, true);
    if (IgnoreDiacritics)
        return Foldings::FindPosWithDiacriticsPunc(pos, s, IgnorePunctuation, IgnorePunctuation, true);
    return pos;
}

void SetRangeTag(TRichDoc& doc, const TRichItem& item, int from, int to, const QString& tag)
{
    QTextCharFormat f = item.charFormat();
    if (tag.isEmpty())
        f.clearProperty(RichProp::Tag);
    else
        f.setProperty(RichProp::Tag, tag);
    QTextCursor c(&doc);
    c.setPosition(item.position() + from);
    c.setPosition(item.position() + to, QTextCursor::KeepAnchor);
    c.setCharFormat(f);
}

QString WithMarker(const QString& tag, QStringView marker)
{
    return tag.isEmpty() ? marker.toString() : tag + u'|' + marker.toString();
}

int ParseNumber(QStringView s, bool& ok)
{
    const QString t = s.trimmed().toString();
    const int n = t.toInt(&ok);
    return ok ? n : -1;
}

}  // namespace

bool HasSearchMarker(QStringView tag)
{
    return tag.contains(kMarkSearchTag) || tag.contains(kRefMarkSearchTag);
}

QString RemoveSearchMarkers(const QString& tag)
{
    if (!tag.contains(u"MARKSEARCH_"))
        return tag;
    QStringList parts = tag.split(u'|');
    parts.removeIf([](const QString& p) {
        return p == kMarkSearchTag || p == kRefMarkSearchTag || p.startsWith(kMarkColorTag);
    });
    return parts.join(u'|');
}

int SearchMarkColour(QStringView tag)
{
    if (!HasSearchMarker(tag))
        return 0;
    const qsizetype at = tag.lastIndexOf(kMarkColorTag);
    if (at < 0 || (at > 0 && tag[at - 1] != u'|'))
        return 0;
    QStringView n = tag.mid(at + kMarkColorTag.size());
    n = n.left(n.indexOf(u'|'));  // the whole rest when no part follows
    bool ok = false;
    const int c = n.toInt(&ok);
    return ok && c >= 1 && c <= kSearchHitColours ? c : 0;
}

QString FoldSearchTerm(const QString& s, bool IgnoreCase, bool IgnoreDiacritics, bool IgnorePunctuation)
{
    QString r;
    if (IgnorePunctuation && !IgnoreDiacritics)
        r = Foldings::RemovePunctuation(s, true, false);
    else if (IgnoreDiacritics)
        r = Foldings::RemoveDiacriticsPunc(s, true, true, false, false, IgnorePunctuation, IgnorePunctuation, false);
    else
        r = s;
    return IgnoreCase ? Foldings::LowerCaseSimple(r) : r;
}

int LastPosWW(const QString& Substr, const QString& str, bool IgnoreCase, bool IgnoreDiacritics,
              bool IgnorePunctuation, bool WholeWords)
{
    if (Substr.isEmpty() || str.isEmpty())
        return 0;
    const QString folded = FoldSearchTerm(str, IgnoreCase, IgnoreDiacritics, IgnorePunctuation);
    for (qsizetype from = folded.size() - Substr.size(); from >= 0;) {
        const qsizetype p = folded.lastIndexOf(Substr, from);
        if (p < 0)
            return 0;
        if (!WholeWords || WholeWordAt(folded, p, Substr.size()))
            return int(p + 1);
        from = p - 1;
    }
    return 0;
}

int MarkSubString(TRichDoc& doc, const TRichPart& part, const QString& sw, bool IgnoreCase,
                  bool IgnoreDiacritics, bool IgnorePunctuation, bool WholeWords, int colour)
{
    if (sw.isEmpty())
        return 0;
    QList<TRichItem> items;
    Flatten(part, items);
    struct THit {
        TRichItem item;
        int from, to;
    };
    std::vector<THit> hits;
    for (const TRichItem& it : items) {
        if (!it.isText() || it.length() == 0)
            continue;
        const QString text = it.text();
        // Right to left: each search looks only before the hit found last.
        for (qsizetype end = text.size(); end > 0;) {
            const QString head = text.left(end);
            const int p = LastPosWW(sw, head, IgnoreCase, IgnoreDiacritics, IgnorePunctuation, WholeWords);
            if (p <= 0)
                break;
            // The hit ends after the character its last folded character
            // came from: punctuation that folding dropped after the word
            // stays outside the mark.
            const qsizetype first = Unfold(p, head, IgnoreDiacritics, IgnorePunctuation);
            const qsizetype last = Unfold(p + sw.size() - 1, head, IgnoreDiacritics, IgnorePunctuation);
            const int from = int(std::clamp<qsizetype>(first - 1, 0, end));
            const int to = int(std::clamp<qsizetype>(last, from, end));
            if (to <= from)
                break;
            hits.push_back({it, from, to});
            end = from;
        }
    }
    const QString marker =
        colour > 0 ? kMarkSearchTag.toString() + u'|' + kMarkColorTag.toString() + QString::number(colour)
                   : kMarkSearchTag.toString();
    for (const THit& h : hits)
        SetRangeTag(doc, h.item, h.from, h.to, WithMarker(h.item.tag(), marker));
    return int(hits.size());
}

int MarkSubStringW(const QString& s, bool IgnoreCase, bool IgnoreDiacritics, bool IgnorePunctuation,
                   bool WholeWords, TRichDoc& doc, int colour)
{
    const QString sw = FoldSearchTerm(s, IgnoreCase, IgnoreDiacritics, IgnorePunctuation);
    return MarkSubString(doc, doc.root(), sw, IgnoreCase, IgnoreDiacritics, IgnorePunctuation, WholeWords, colour);
}

int RefDataToLinkNos(const QStringList& RefsFromBookSearch, const QString& refdataStr, QStringList& ItemNoList)
{
    ItemNoList.clear();
    if (refdataStr.isEmpty() || RefsFromBookSearch.isEmpty())
        return -1;
    std::set<int> numbers;
    for (qsizetype i = RefsFromBookSearch.size() - 1; i >= 0; --i) {
        const QString key = RefsFromBookSearch.at(i) + u',';
        if (key.size() < 2)
            continue;
        for (qsizetype at = refdataStr.indexOf(key); at >= 0; at = refdataStr.indexOf(key, at + 1)) {
            qsizetype e = at + key.size();
            while (e < refdataStr.size() && refdataStr.at(e) >= u'0' && refdataStr.at(e) <= u'9')
                ++e;
            bool ok = false;
            const int n = QStringView(refdataStr).mid(at + key.size(), e - at - key.size()).toInt(&ok);
            if (ok)
                numbers.insert(n);
        }
    }
    if (numbers.empty())
        return -1;
    for (int n : numbers)
        ItemNoList.append(QString::number(n));
    const QString marker = u"Total_LINK_Count:"_s;
    const qsizetype t = refdataStr.indexOf(marker);
    if (t < 0)
        return -1;
    qsizetype e = refdataStr.indexOf(u'\n', t);
    bool ok = false;
    const int total = ParseNumber(QStringView(refdataStr).mid(t + marker.size(), e < 0 ? -1 : e - t - marker.size()), ok);
    return ok ? total : -1;
}

int MarkRefLinkNo(TRichDoc& doc, const QStringList& RefLinkNoList, int RefTopLinkTCnt, int CurrRefLinkNoOffset,
                  TRichMarkPos* first)
{
    if (first)
        *first = {};
    if (RefLinkNoList.isEmpty())
        return 0;
    QList<TRichItem> items;
    Flatten(doc.root(), items);
    std::vector<TRichItem> toMark;
    int links = 0;
    int n = -CurrRefLinkNoOffset;
    qsizetype cursor = 0;
    const TRichItem* prev = nullptr;
    bool prevMarked = false;
    for (const TRichItem& it : items) {
        if (!it.isText() || !it.isLink()) {
            prev = nullptr;
            continue;
        }
        // A link split into runs (a bold word inside it) is one link.
        const bool sameLink = prev && prev->part() == it.part() && prev->index() + 1 == it.index()
                              && prev->tag() == it.tag();
        prev = &it;
        if (sameLink) {
            if (prevMarked)
                toMark.push_back(it);
            continue;
        }
        ++n;
        if (RefTopLinkTCnt > 0 && n > RefTopLinkTCnt)
            break;
        prevMarked = false;
        // Entries that are no number, or below this link, can match no later link.
        while (cursor < RefLinkNoList.size()) {
            bool ok = false;
            const int want = RefLinkNoList.at(cursor).toInt(&ok);
            if (ok && want >= n)
                break;
            ++cursor;
        }
        if (cursor >= RefLinkNoList.size())
            break;
        if (RefLinkNoList.at(cursor).toInt() == n) {
            toMark.push_back(it);
            prevMarked = true;
            ++links;
            ++cursor;
        }
    }
    if (first && !toMark.empty())
        *first = {toMark.front().part(), toMark.front().index()};
    for (const TRichItem& it : toMark)
        SetRangeTag(doc, it, 0, it.length(), WithMarker(it.tag(), kRefMarkSearchTag));
    return links;
}

QList<TRichMarkPos> MarkedItems(const TRichDoc& doc)
{
    QList<TRichItem> items;
    Flatten(doc.root(), items);
    QList<TRichMarkPos> out;
    for (const TRichItem& it : items)
        if (it.isText() && HasSearchMarker(it.tag()))
            out.append({it.part(), it.index()});
    return out;
}

namespace {

// pos in the flat order: the index of its item, or for item -1 the index
// just before the part's first item (for an item past the end, just after
// the part's last item).
qsizetype FlatIndex(const QList<TRichItem>& items, const TRichMarkPos& pos, bool forward)
{
    if (!pos.part.isValid())
        return forward ? -1 : items.size();
    qsizetype firstOfPart = -1, lastOfPart = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!(items[i].part() == pos.part))
            continue;
        if (firstOfPart < 0)
            firstOfPart = i;
        lastOfPart = i;
        if (items[i].index() == pos.itemNo)
            return i;
    }
    if (firstOfPart < 0)
        return forward ? -1 : items.size();
    return pos.itemNo < 0 ? firstOfPart - 1 : lastOfPart + 1;
}

}  // namespace

bool MarkFindNextItem(const TRichDoc& doc, TRichMarkPos& pos)
{
    QList<TRichItem> items;
    Flatten(doc.root(), items);
    for (qsizetype i = FlatIndex(items, pos, true) + 1; i < items.size(); ++i) {
        if (items[i].isText() && HasSearchMarker(items[i].tag())) {
            pos = {items[i].part(), items[i].index()};
            return true;
        }
    }
    pos = {doc.root(), doc.root().itemCount()};
    return false;
}

bool MarkFindPreviousItem(const TRichDoc& doc, TRichMarkPos& pos)
{
    QList<TRichItem> items;
    Flatten(doc.root(), items);
    for (qsizetype i = FlatIndex(items, pos, false) - 1; i >= 0; --i) {
        if (items[i].isText() && HasSearchMarker(items[i].tag())) {
            pos = {items[i].part(), items[i].index()};
            return true;
        }
    }
    pos = {doc.root(), -1};
    return false;
}

int ClearSearchMarks(TRichDoc& doc)
{
    // Every store clears the marks, and most topics never had one: the
    // document's formats tell that at the cost of their number, where the
    // items cost the length of the topic many times over.
    if (!AnyFormatMarked(doc))
        return 0;
    QList<TRichItem> items;
    Flatten(doc.root(), items);
    int n = 0;
    for (const TRichItem& it : items) {
        if (!it.isText() || !HasSearchMarker(it.tag()))
            continue;
        SetRangeTag(doc, it, 0, it.length(), RemoveSearchMarkers(it.tag()));
        ++n;
    }
    return n;
}

int ApplySearchMarks(TRichDoc& doc, const TSearchMarks& marks, int linkOffset)
{
    int n = 0;
    if (marks.markRefs && !marks.refLinkNos.isEmpty())
        n += MarkRefLinkNo(doc, marks.refLinkNos, marks.refTotal, linkOffset);
    for (int j = 0; j < marks.words.size(); ++j)
        n += MarkSubStringW(marks.words[j], marks.ignoreCase, marks.ignoreDiacritics, marks.ignorePunctuation,
                            marks.wholeWords, doc, SearchWordColour(j));
    return n;
}
