/*
 * Applies, merges and clears formatting ranges on text that already holds HTML tags. findTagsU
 * splits such text into plain characters and a tag list whose positions count plain characters
 * only, and formatStringWithTagsU joins the two again. A change by range first goes through
 * mergeTagU, which rewrites the caller's range list; addTagsU then inserts an opening and a
 * closing tag for each range. Tag texts are held without angle brackets, and the tag list must
 * stay in ascending position.
 */
#include "qvHtmlFmt.h"

#include "qvDebug.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace {

bool IsToggled(TTagType typ)
{
    return typ == ttBold || typ == ttItalic;
}

// The value as it may stand inside a double-quoted attribute.
QString AttributeSafe(const QString& value)
{
    // A quote would end the attribute early, and an angle bracket would mislead findTagsU when the
    // result is parsed again.
    QString out = value;
    out.remove(u'"');
    out.remove(u'<');
    out.remove(u'>');
    return out;
}

// Index of the first tag whose position is greater than p (size when none).
qsizetype FirstAfter(const THtmlTags& tags, int p)
{
    // The binary search needs the tags sorted by position. Tags exactly at p count as before it,
    // so insertions land behind them.
    const auto it = std::upper_bound(tags.cbegin(), tags.cend(), p,
                                     [](int value, const THtmlTag& t) { return value < t.pos; });
    return it - tags.cbegin();
}

}  // namespace

QString HtmlFmt::OpeningTag(TTagType typ, const QString& value)
{
    switch (typ) {
    case ttUnderline:
        return QStringLiteral("span style=\"border-bottom:%1;\"").arg(AttributeSafe(value));
    case ttBackColor:
        return QStringLiteral("span style=\"background:%1\"").arg(AttributeSafe(value));
    case ttForeColor:
        return QStringLiteral("font color=\"%1\"").arg(AttributeSafe(value));
    case ttBold:
        return QStringLiteral("b");
    case ttItalic:
        return QStringLiteral("i");
    case ttUnknown:
        break;
    }
    return {};
}

QString HtmlFmt::ClosingTag(TTagType typ)
{
    switch (typ) {
    case ttUnderline:
    case ttBackColor:
        return QStringLiteral("/span");
    case ttForeColor:
        return QStringLiteral("/font");
    case ttBold:
        return QStringLiteral("/b");
    case ttItalic:
        return QStringLiteral("/i");
    case ttUnknown:
        break;
    }
    return {};
}

QString HtmlFmt::findTagsU(const QString& text, THtmlTags& tags)
{
    tags.clear();
    QString plain;
    plain.reserve(text.size());
    QString tag;
    bool inTag = false;
    bool linkSpansTags = false;  // an "a href=" tag that has met a further "<"
    for (const QChar c : text) {
        if (c == u'<') {
            if (inTag) {
                // A link's attribute may itself contain tags, so a further opening bracket does
                // not end the link. From then on only a closing bracket that directly follows a
                // quote does.
                if (tag.size() > 7 && tag.startsWith(u"a href=")) {
                    tag += c;
                    linkSpansTags = true;
                    continue;
                }
                // The earlier bracket began no tag, so it returns to the plain text and counts in
                // all later positions.
                plain += u'<';
                plain += tag;
            }
            inTag = true;
            linkSpansTags = false;
            tag.clear();
        } else if (c == u'>' && inTag) {
            if (linkSpansTags && !tag.endsWith(u'"')) {
                tag += c;
                continue;
            }
            tags.append({tag, int(plain.size())});
            inTag = false;
            tag.clear();
        } else if (inTag) {
            tag += c;
        } else {
            plain += c;
        }
    }
    if (inTag) {
        plain += u'<';
        plain += tag;
    }
    return plain;
}

// Splits the range at the tags inside it so that the new pairs nest with them. With b at 2 and /b
// at 4, the range 0 to 6 becomes the pairs 0 to 2, 2 to 4 and 4 to 6.
void HtmlFmt::addTagU(const QString& openTag, const QString& closeTag, int p1, THtmlTags& tags, int p2)
{
    if (p1 < 0 || p2 <= p1)
        return;
    for (;;) {
        const qsizetype i1 = FirstAfter(tags, p1);
        const qsizetype i2 = FirstAfter(tags, p2);
        if (i1 == i2) {
            // Both go in at i1, the closing tag first, so the opening tag ends up in front of it.
            tags.insert(i1, {closeTag, p2});
            tags.insert(i1, {openTag, p1});
            return;
        }
        // An existing tag lies inside the range: close before it, go on
        // after it.
        assert(i1 < i2 && i1 < tags.size());
        tags.insert(i1, {openTag, p1});
        const int c = tags[i1 + 1].pos;
        assert(c > p1 && c <= p2);
        tags.insert(i1 + 1, {closeTag, c});
        if (c == p2)
            return;
        p1 = c;
    }
}

QString HtmlFmt::formatStringWithTagsU(const QString& plain, const THtmlTags& tags)
{
    QString out;
    qsizetype size = plain.size();
    for (const THtmlTag& t : tags)
        size += t.text.size() + 2;
    out.reserve(size);
    qsizetype at = 0;
    for (const THtmlTag& t : tags) {
        // A position behind the text already copied, or past its end, is pulled into range, so no
        // character is written twice.
        const qsizetype p = std::clamp<qsizetype>(t.pos, at, plain.size());
        out += QStringView(plain).mid(at, p - at);
        at = p;
        out += u'<';
        out += t.text;
        out += u'>';
    }
    out += QStringView(plain).mid(at);
    return out;
}

// Leaves the ranges of this kind without overlaps and the other kinds untouched. An empty run
// means no formatting, so without toggle an empty value clears the range.
void HtmlFmt::mergeTagU(const QString& value, int first, int end, bool toggle, TTagDataList& tags, TTagType typ)
{
    first = std::max(first, 0);
    if (end <= first)
        return;
    if (tags.isEmpty()) {
        if (!value.isEmpty())
            tags.append(TTagData(value, first, end, typ));
        return;
    }

    // The kind's ranges leave the list; they are painted onto the runs
    // between all of their boundaries, later ranges over earlier ones.
    TTagDataList same;
    for (qsizetype i = 0; i < tags.size();) {
        if (tags[i].typ == typ)
            same.append(tags.takeAt(i));
        else
            ++i;
    }
    std::vector<int> bounds{first, end};
    for (const TTagData& t : same) {
        const int p1 = std::max(t.pos1, 0);
        if (t.pos2 > p1) {
            bounds.push_back(p1);
            bounds.push_back(t.pos2);
        }
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // Run k covers [bounds[k], bounds[k + 1]).
    QList<QString> runs(qsizetype(bounds.size() - 1));
    const auto runOf = [&](int pos) {
        return qsizetype(std::lower_bound(bounds.begin(), bounds.end(), pos) - bounds.begin());
    };
    for (const TTagData& t : same) {
        const int p1 = std::max(t.pos1, 0);
        if (t.pos2 <= p1)
            continue;
        for (qsizetype k = runOf(p1), last = runOf(t.pos2); k < last; ++k)
            runs[k] = t.value;
    }

    const qsizetype k1 = runOf(first), k2 = runOf(end);
    QString newValue = value;
    if (toggle) {
        const QString& firstValue = runs[k1];
        const bool uniform = std::all_of(runs.cbegin() + k1, runs.cbegin() + k2,
                                         [&](const QString& v) { return v == firstValue; });
        // The first run decides a mixed range. Bold on 0 to 4, toggled over 2 to 6, starts bold
        // and so becomes bold from 0 to 6; a mixed range that starts plain becomes plain. Bold on
        // 0 to 6, toggled over 2 to 4, is uniform and is cleared there, leaving 0 to 2 and 4 to 6.
        newValue = !uniform ? firstValue : firstValue.isEmpty() ? value : QString();
    }
    for (qsizetype k = k1; k < k2; ++k)
        runs[k] = newValue;

    for (qsizetype k = 0; k < runs.size();) {
        if (runs[k].isEmpty()) {
            ++k;
            continue;
        }
        qsizetype j = k + 1;
        while (j < runs.size() && runs[j] == runs[k])
            ++j;
        tags.append(TTagData(runs[k], bounds[size_t(k)], bounds[size_t(j)], typ));
        k = j;
    }
}

QString HtmlFmt::addTagU(const QString& text, int pos1, TTagDataList& tags, TTagType typ, const QString& value,
                         int pos2)
{
    if (pos1 < 0 || pos2 < 0) {
        debug(QStringLiteral("HtmlFmt.addTagU: negative position %1..%2 ignored").arg(pos1).arg(pos2));
        return text;
    }
    std::stable_sort(tags.begin(), tags.end(), CompareTagCallback);
    // TAG_NO_VALUE asks for removal, which mergeTagU expects as an empty string. A value that is
    // merely empty becomes a blank so that it still counts as set.
    const QString v = value == TAG_NO_VALUE ? QString() : value.isEmpty() ? QStringLiteral(" ") : value;
    mergeTagU(v, pos1, pos2, IsToggled(typ), tags, typ);
    if (text.isEmpty())
        return text;
    return addTagsU(text, tags);
}

QString HtmlFmt::addTagsU(const QString& text, const TTagDataList& tags)
{
    // mergeTagU appends the merged kind at the end, so the list can arrive unsorted; the caller's
    // own order is left alone.
    TTagDataList ordered = tags;
    std::stable_sort(ordered.begin(), ordered.end(), CompareTagCallback);
    THtmlTags list;
    const QString plain = findTagsU(text, list);
    const int size = int(plain.size());
    for (const TTagData& t : ordered) {
        const QString open = OpeningTag(t.typ, t.value);
        if (open.isEmpty())
            continue;
        // A range wholly past the end of the text becomes empty here, and the tag insertion then
        // ignores it.
        const int p1 = std::clamp(t.pos1, 0, size), p2 = std::clamp(t.pos2, 0, size);
        addTagU(open, ClosingTag(t.typ), p1, list, p2);
    }
    return formatStringWithTagsU(plain, list);
}

QString HtmlFmt::addHighlightU(const QString& text)
{
    THtmlTags list;
    const QString plain = findTagsU(text, list);
    return formatStringWithTagsU(plain, list);
}

// Takes each matched pair out and inserts it again, split at the other tags. With b at 0, i at 2,
// /b at 4 and /i at 6, bold becomes the pairs 0 to 2 and 2 to 4, the second inside the italic. An
// opening tag with no closing tag after it stays where it is.
QString HtmlFmt::EnsureTagsDoNotOverlapU(const QString& text, const QString& openTag, const QString& closeTag)
{
    THtmlTags list;
    const QString plain = findTagsU(text, list);
    struct TRange {
        int p1, p2;
    };
    QList<TRange> ranges;
    for (qsizetype i = 0; i < list.size();) {
        if (list[i].text != openTag) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < list.size() && list[j].text != closeTag)
            ++j;
        if (j == list.size()) {
            ++i;
            continue;
        }
        ranges.append({list[i].pos, list[j].pos});
        // The later index goes first so that i still names the opening tag. Afterwards i is not
        // advanced, because the next tag has moved into its place.
        list.removeAt(j);
        list.removeAt(i);
    }
    for (const TRange& r : ranges)
        addTagU(openTag, closeTag, r.p1, list, r.p2);
    return formatStringWithTagsU(plain, list);
}
