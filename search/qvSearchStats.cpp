/*
 * Builds the statistics report of a search: gathers the highlighted words, writes the count tables
 * into a rich document, and reads the links in it when they are clicked. GatherStats fills the
 * highlight table of a result; WriteReport then lists each non-empty table, with entries and
 * references cut into batches. What a batch leaves out stays in an object attached to the
 * document, from which WriteMore continues. Entries pass through a one-line text form that
 * matchCntWRStr writes and statparse reads, so these two must change together.
 */
#include "qvSearchStats.h"

#include "qvConst.h"
#include "qvFoldings.h"
#include "qvRichDoc.h"
#include "qvSearchTexts.h"
#include "qvTextFormats.h"
#include "qvVersification.h"
#include "uSearchBnfParser.h"

#include <QCollator>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace SearchStats {

namespace {

// "|", ":" and "%" are not among the characters left as they are, so an encoded item can't break
// the "|" list or look like the "qvcnt:" mark that StatRe searches for.
QString Enc(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s, " ()/,.;'!?-+*")); }
QString Dec(const QString& s) { return QUrl::fromPercentEncoding(s.toUtf8()); }

// Groups: kind of piece, encoded item or verse number, count, Bible title. Compiled once and
// shared by all calls.
const QRegularExpression& StatRe()
{
    static const QRegularExpression re(u"^qv://(entry|refvidx):(.*?)qvcnt:(.*?)qvmodid:(.*)$"_s);
    return re;
}

bool LeadingInt(const QString& s, int& value)
{
    qsizetype n = 0;
    while (n < s.size() && s[n].isDigit() && s[n].unicode() < 128)
        ++n;
    bool ok = false;
    value = n > 0 ? s.left(n).toInt(&ok) : 0;
    return ok;
}

// True for a bare number such as "430", false for "H430"; surrounding blanks don't matter.
bool IsInt(const QString& s)
{
    bool ok = false;
    s.trimmed().toInt(&ok);
    return ok;
}

// One character from the Hebrew Unicode block is enough.
bool HasHebrew(const QString& s)
{
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() >= 0x0590 && c.unicode() <= 0x05FF; });
}

}  // namespace

QString matchCntWRStr(int ntidx, const QString& ModId, const TCntMRec& cntm, bool refBool)
{
    const QString entry = u"qv://entry:"_s + Enc(cntm.m_ws) + u"qvcnt:"_s + QString::number(cntm.cnt)
                          + u"qvmodid:"_s + ModId;
    QString refs;
    if (refBool)
        for (const TCntMRefRec& r : cntm.refr)
            refs += u"|qv://refvidx:"_s + QString::number(r.vidx) + u"qvcnt:"_s + QString::number(r.cnt)
                    + u"qvmodid:"_s + ModId;
    if (ntidx == soNumber)
        return QString::number(cntm.cnt) + u'|' + entry + refs;
    return entry + refs;
}

TStatRec statparse(const QString& in_ws, int bookAlias)
{
    TStatRec r;
    for (const QString& piece : in_ws.split(u'|')) {
        if (!piece.startsWith(u"qv://"_s))
            continue;
        const QRegularExpressionMatch m = StatRe().match(piece);
        if (!m.hasMatch())
            continue;
        const QString title = m.captured(4);
        r.modid = u"|modid:"_s + title;
        if (m.captured(1) == u"entry"_s) {
            r.top_w = r.topl_w = Dec(m.captured(2));
            r.cnt_w = m.captured(3);
        } else {
            bool ok = false;
            const int vidx = m.captured(2).toInt(&ok);
            // A verse number that can't be read or lies outside the Bible is left out of all three
            // lists, which keeps them equally long.
            if (!ok || vidx < 1 || vidx > VERSE_COUNT)
                continue;
            const TBCVR range = _BCVR(vidx);
            r.refr.append(GlobalUtils::VerseTextRefFromBCV(range, uint8_t(bookAlias)));
            r.reflr.append(u"bible.*?id="_s + _BCVR2Str(range) + r.modid);
            r.refcntr.append(u" ("_s + m.captured(3) + u')');
        }
    }
    return r;
}

// Larger numbers come first: "12|..." goes before "3|...". When only one text starts with a
// number, the other counts as 0; when neither does, they are compared as words.
bool CompareIntDesc(const QString& s1, const QString& s2)
{
    int i1 = 0, i2 = 0;
    const bool ok1 = LeadingInt(s1, i1), ok2 = LeadingInt(s2, i2);
    if (ok1 || ok2)
        return i1 > i2;
    static const QCollator collator;
    return collator.compare(s1, s2) < 0;
}

// Any other order value leaves the items as found. Both sorts are stable, so ties keep their
// places.
void SortItems(QStringList& items, int ntidx)
{
    if (ntidx == soNumber) {
        std::stable_sort(items.begin(), items.end(), CompareIntDesc);
    } else if (ntidx == soText) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(items.begin(), items.end(),
                         [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    }
}

// Makes one link per dictionary in the "|" list and skips the all-volumes marker:
// "A|_all_volumes_|B" gives a link into A and one into B, both for the same word.
QString orglemparse(const QString& in_ws, const QString& topl_w)
{
    QStringList out;
    for (const QString& piece : in_ws.split(u'|', Qt::SkipEmptyParts))
        if (piece != u"_all_volumes_"_s)
            out.append(u"qv://"_s + piece + u"?t="_s + Enc(topl_w));
    return out.join(u'|');
}

// An item written as "word (note)" is looked up as "word".
QString EntryWord(const QString& topl_w)
{
    static const QRegularExpression paren(u"\\([^)]*\\)"_s);
    return QString(topl_w).remove(paren).trimmed();
}

// tidx picks the kind: 0 words, 1 Strong's numbers, 2 lemmas, else morphology. Kinds 1 to 3 repeat
// the code behind a tag such as "_STRONG_", which is how WordClickValues finds it again on a
// click.
QString EntryLink(int tidx, const TStatRec& rec, const TStatsDicts& d)
{
    const QString code = rec.top_w;
    switch (tidx) {
    case 0: return orglemparse(d.org, EntryWord(rec.topl_w)) + rec.modid;
    case 1: {
        // A code starting with H in either case goes to the Hebrew dictionary, all others to the
        // Greek one.
        const QString dct = code.startsWith(u'H', Qt::CaseInsensitive) ? d.strH : d.strG;
        return u"qv://"_s + dct + u"?t="_s + Enc(code) + u"|_STRONG_"_s + Enc(code) + rec.modid;
    }
    case 2: {
        const QString dct = HasHebrew(code) ? d.lemH : d.lemG;
        return u"qv://"_s + dct + u"?t="_s + Enc(code) + u"|_LEMMA_"_s + Enc(code) + rec.modid;
    }
    default: return u"qv://"_s + d.morph + u"?t="_s + Enc(code) + u"|_MORPH_"_s + Enc(code) + rec.modid;
    }
}

// A regular expression runs on folded text, so its positions must be moved to the verse as it is
// shown. With neither folding in use they already fit and stay untouched.
void MapRegexOffsets(const QString& plain, QList<int>& b, QList<int>& e, bool ignoreDiacritics,
                     bool ignorePunctuation)
{
    if (!ignoreDiacritics && !ignorePunctuation)
        return;
    // The folded text the expression ran on; offsets are 0-based, the maps
    // read 1-based positions.
    const qsizetype foldedLen = ignoreDiacritics || ignorePunctuation
                                    ? TSearchResults::AdjustDPC(plain, ignoreDiacritics, ignorePunctuation, false).size()
                                    : plain.size();
    // Offset 4 asks for position 5; if the answer is position 7, the offset in the plain text is
    // 6. Both ends are clamped, so a position past the text can't lead outside it.
    const auto map = [&](int off) -> int {
        const qsizetype p = std::clamp<qsizetype>(off, 0, foldedLen) + 1;
        qsizetype q;
        if (ignorePunctuation && !ignoreDiacritics)
            q = Foldings::FindPosWithPunctuation(p, plain, ignorePunctuation);
        else
            q = Foldings::FindPosWithDiacriticsPunc(p, plain, ignorePunctuation, ignorePunctuation, true);
        return int(std::clamp<qsizetype>(q - 1, 0, plain.size()));
    };
    for (int& x : b)
        x = map(x);
    // An end is exclusive: the position after the hit's last character, so
    // that character is mapped, not whatever the folding dropped after it.
    for (int& x : e)
        x = x > 0 ? map(x - 1) + 1 : map(x);
}

bool HasStats(const TSearchResults& sr)
{
    return std::any_of(sr.CntM.cbegin(), sr.CntM.cend(), [](const TArrCntMRec& t) { return !t.cntm.isEmpty(); });
}

// Does its work once per result: later calls only report whether there are tables. A stopped run
// counts as done too, so it isn't taken up again. Returns false when stopped or when no family has
// an entry.
bool GatherStats(TSearchResults& sr, const TSearchTexts& texts, const TStatsOptions& o,
                 const std::function<bool()>& stop)
{
    if (!sr.FDoStats)
        return HasStats(sr);
    // Cleared before the work starts, so a stop can't lead to a second run that would add the same
    // counts again.
    sr.FDoStats = false;
    TaaSearchParser* parser = sr.Parser();
    // Stopped (the search was cancelled or its view closes): the set keeps
    // its hits and counts but no highlight table, which would be partial.
    const auto stopped = [&] {
        if (!stop || !stop())
            return false;
        sr.CntM[cfHi] = TArrCntMRec();
        return true;
    };
    for (qsizetype i = 0; i < sr.Size(); ++i) {
        // Asks on hits 0, 64, 128 and so on, which keeps the question cheap and still ends a long
        // run soon.
        if ((i & 63) == 0 && stopped())
            return false;
        TBSearchRec& hit = sr.Hit(i);
        TArrCntMRec own;
        int count = 0;
        int lastVerse = hit.vi;
        // Walks the hit's first verse and the verses its span covers. Verses without a text are
        // passed over, and lastVerse ends on the last one that has a text.
        for (int j = 0; j <= hit.span; ++j) {
            const int v = hit.vi + j;
            if (!texts.Contains(v))
                continue;
            lastVerse = v;
            const QString& plain = texts.Plain(v);
            QList<int> b, e;
            // A parser finds its positions afresh in the plain text. A regular-expression run has
            // no parser and uses the positions stored with the hit, one entry per covered verse.
            if (parser) {
                TVsRef vs;
                parser->getHLPosW(plain, vs);
                b = vs.b;
                e = vs.e;
            } else if (j < hit.vss.size()) {
                b = hit.vss[j].b;
                e = hit.vss[j].e;
                MapRegexOffsets(plain, b, e, sr.FIgnoreDiacritics, sr.FIgnorePunctuation);
            }
            for (qsizetype k = 0; k < b.size() && k < e.size(); ++k) {
                // The length is kept from going below 0, because mid() takes a negative length as
                // "up to the end".
                QString w = plain.mid(b[k], std::max(0, e[k] - b[k]));
                // Without punctuation, a word followed by a comma and the bare word fall into one
                // entry. If nothing is left of the match, it isn't counted.
                if (!o.puncs)
                    w = Foldings::RemovePunctuation(w, true, false).trimmed();
                if (w.isEmpty())
                    continue;
                // The folded form uses the search's own options and becomes part of the item's
                // text, behind the word as it stands in the verse.
                const QString folded = TSearchResults::AdjustDPC(w, sr.FIgnoreDiacritics, sr.FIgnorePunctuation,
                                                                 sr.FIgnoreCase);
                StatStrArrUpdateW(w + u" ("_s + GlobalUtils::FormatSafe(o.fmtOrig, {folded}) + u')', own, o.grp,
                                  QString(), -1);
                ++count;
            }
        }
        // All matches of one hit are booked under its last verse with a text. A hit over verses
        // 100 to 102 is listed at 102, and its count goes to the book of that verse.
        if (count > 0) {
            hit.counts[cfHi] += count;
            sr.AddBookCount(cfHi, GlobalUtils::bookFromVerseIndex(lastVerse), count);
            TaaSearchParser::StatArrRefUpdate(lastVerse, own, sr.CntM[cfHi], o.grp);
        }
    }
    if (!HasStats(sr))
        return false;
    // Strong's numbers, morphology codes and lemmas were found as codes. For these the tagged
    // verse texts are read again, to add the words that carry the codes to the highlight table.
    if (parser) {
        const std::pair<TCountFamily, const QString*> kinds[3] = {
            {cfStr, &o.fmtStrong}, {cfMor, &o.fmtMorph}, {cfLem, &o.fmtLemma}};
        for (const auto& [family, fmt] : kinds) {
            const QList<TCntMRec> entries = sr.CntM[family].cntm;
            for (const TCntMRec& entry : entries) {
                // Asked again for each entry, since one entry can refer to many verses. A stop
                // here also drops the highlights gathered from the hits above.
                if (stopped())
                    return false;
                const QString label = GlobalUtils::FormatSafe(*fmt, {entry.m_ws});
                for (const TCntMRefRec& ref : entry.refr) {
                    if (!texts.Contains(ref.vidx))
                        continue;
                    int mc = 0;
                    TArrCntMRec tmp;
                    QList<int> matches;
                    QList<int> bookMatches(66, 0);
                    parser->addOriginalWords(ref.vidx, texts.Tagged(ref.vidx), label, ref.outePos, ref.outwsM, mc,
                                             tmp, matches, bookMatches, sr.CntM[cfHi]);
                    // mc is the number of words found for this reference; 0 leaves the book
                    // figures, and their up-to-date mark, alone.
                    if (mc > 0)
                        sr.AddBookCount(cfHi, GlobalUtils::bookFromVerseIndex(ref.vidx), mc);
                }
            }
        }
    }
    return true;
}

void TReportDocDeleter::operator()(TRichDoc* doc) const
{
    if (!doc)
        return;
    // A QObject may be deleted directly only in the thread it belongs to. From another thread the
    // deletion is posted, and it happens once that thread's event loop runs.
    if (doc->thread() == QThread::currentThread())
        delete doc;
    else
        doc->deleteLater();
}

namespace {

// Places in the style sheet made by ReportStyles, not free numbers: they must match the order in
// which the styles are added there.
enum : int {
    kStTitle = 5,
    kStWordsHeading = 6,
    kStWords = 7,
    kStStrongHeading = 8,
    kStStrong = 9,
    kStLemmaHeading = 10,
    kStLemma = 11,
    kStMorphHeading = 12,
    kStMorph = 13,
    kStRef = 14,
    kStRefComma = 15,
};
// Paragraph styles, numbered in the order ReportStyles adds them, after the sheet's own style 0.
enum : int { kPaTitle = 1, kPaHeading = 2, kPaEntry = 3, kPaRefs = 4 };

// Colours of the headings and entries by kind (light, dark).
QColor KindColor(int tidx, const TStatsOptions& o)
{
    switch (tidx) {
    case 1: return o.dark ? QColor(144, 238, 144) : QColor(0, 128, 0);
    case 2: return o.dark ? QColor(216, 160, 230) : QColor(128, 0, 128);
    case 3: return o.dark ? QColor(160, 230, 230) : QColor(0, 128, 128);
    default: return o.font;
    }
}

}  // namespace

// The order of the calls below fixes the style numbers: fillers 1 to 4, title 5, four pairs of
// heading and entry from 6 to 13, reference 14, comma 15. A style put in between would shift all
// that follow.
std::shared_ptr<TRichStyleSheet> ReportStyles(const TStatsOptions& o)
{
    auto sheet = std::make_shared<TRichStyleSheet>();
    // Each style starts from the look of style 0. An empty family or a size of 0 keeps what that
    // style says.
    const auto add = [&](const QString& name, const QColor& color, bool bold, bool link, const QString& family,
                         qreal size) {
        TRichTextStyle st;
        st.name = name;
        st.look = sheet->textStyle(0).look;
        st.look.setForeground(color);
        if (bold)
            st.look.setFontWeight(QFont::Bold);
        if (link)
            st.look.setAnchor(true);
        if (!family.isEmpty())
            st.look.setFontFamilies({family});
        if (size > 0)
            st.look.setFontPointSize(size);
        sheet->addTextStyle(st);
    };
    // Takes up places 1 to 4, so that the title lands on kStTitle.
    for (int i = 1; i < kStTitle; ++i)
        add(u"Plain"_s, o.font, false, false, {}, 0);
    const QColor refColor = o.dark ? QColor(173, 216, 230) : QColor(0, 0, 255);
    add(u"Title"_s, o.font, true, false, {}, 12);
    // Words and lemmas are the Bible's own: each report of a Bible adds them
    // again in its font (BibleFontStyle).
    const std::pair<const char16_t*, int> kinds[4] = {
        {u"Words", 0}, {u"Strong's", 1}, {u"Lemmas", 2}, {u"Morphology", 3}};
    for (const auto& [name, tidx] : kinds) {
        const QColor c = KindColor(tidx, o);
        add(QString::fromUtf16(name) + u" heading"_s, c, true, false, {}, 0);
        add(QString::fromUtf16(name), c, false, true, {}, 0);
    }
    add(u"Reference"_s, refColor, false, true, {}, 8);
    add(u"Reference comma"_s, o.font, false, false, {}, 8);
    const auto para = [&](const QString& name, qreal top, qreal left, qreal bottom) {
        TRichParaStyle ps;
        ps.name = name;
        ps.look.setTopMargin(top);
        ps.look.setLeftMargin(left);
        ps.look.setBottomMargin(bottom);
        sheet->addParaStyle(ps);
    };
    para(u"Title"_s, 4, 0, 2);
    para(u"Heading"_s, 8, 0, 0);
    para(u"Entry"_s, 0, 12, 0);
    para(u"References"_s, 0, 24, 4);
    return sheet;
}

// Each document gets a sheet of its own, because WriteReport may add styles for a Bible's font to
// it.
TReportDoc NewReportDoc(const TStatsOptions& o) { return TReportDoc(new TRichDoc(ReportStyles(o))); }

namespace {

// The entry style entryStyle of the sheet in the Bible's font of d, at the
// size of its text plus 10: a style after the fixed ones, added once per
// font. entryStyle itself when d names no font.
int BibleFontStyle(TRichStyleSheet& sheet, int entryStyle, const TStatsDicts& d)
{
    if (d.verseFont.isEmpty())
        return entryStyle;
    // Starts from the fixed entry style, so colour and link look stay and only font and size
    // change. Words and lemmas differ in colour and thus get a style each.
    TRichTextStyle st = sheet.textStyle(entryStyle);
    st.standard = false;
    st.name += u" ("_s + d.verseFont + u')';
    st.look.setFontFamilies({d.verseFont});
    if (d.verseFontSize > 0)
        st.look.setFontPointSize(d.verseFontSize + 10);
    // Compares looks, not names, and only among the styles after the fixed ones. A second report
    // in the same font finds its style here instead of adding another.
    for (int i = kStRefComma + 1; i < sheet.textStyleCount(); ++i)
        if (sheet.textStyle(i).look == st.look)
            return i;
    return sheet.addTextStyle(st);
}

}  // namespace

namespace {

// One section of a report as its "more" links need it: the table (a shared
// copy), the order its entries are shown in, and how they are written.
struct TRestSection {
    // QList shares its data until one side is changed, so this copy costs little and still holds
    // the table as it was when the report was written.
    QList<TCntMRec> entries;
    QList<int> order;  // positions in entries, in report order
    QString title;     // the Bible's, in the links
    TStatsDicts dicts;
    int tidx = 0;
    int entryStyle = kStWords;
};

// What a report document keeps for its "more" links; a child of the
// document, so it goes wherever the document goes and dies with it.
class TReportRest : public QObject {
public:
    explicit TReportRest(QObject* doc, const TStatsOptions& o) : QObject(doc), options(o)
    {
        // RestOf finds the object by this name among the document's direct children.
        setObjectName(u"qvReportRest"_s);
    }
    // Copied from the first report written into the document; clicks on "more" lines use these
    // options, also for reports added later.
    TStatsOptions options;
    std::vector<TRestSection> sections;
};

TReportRest* RestOf(const TRichDoc& doc) { return doc.findChild<TReportRest*>(u"qvReportRest"_s, Qt::FindDirectChildrenOnly); }

// An entry of -1 means whole entries, with ref as the next one: "2:-1:200" continues section 2 at
// entry 200. "2:5:50" continues the references of entry 5 at reference 50. Entry numbers are
// places in the shown order.
QString MoreLink(int section, int entry, int ref)
{
    return u"qv://statsmore:%1:%2:%3"_s.arg(section).arg(entry).arg(ref);
}

// The order the entries of a table are shown in: by count (descending,
// ties as found), by the text of their item (case-insensitive), or as found.
QList<int> EntryOrder(const QList<TCntMRec>& entries, const QString& title, int ntidx)
{
    // Sorts positions and leaves the table as it is, so the links can name an entry by its place
    // in this list.
    QList<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    if (ntidx == soNumber) {
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return entries[a].cnt > entries[b].cnt; });
    } else if (ntidx == soText) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // A key is made once per entry. The many comparisons of the sort then work on finished
        // keys, not on texts that have to be collated again each time.
        QList<QCollatorSortKey> keys;
        keys.reserve(entries.size());
        for (const TCntMRec& c : entries)
            keys.append(collator.sortKey(matchCntWRStr(soText, title, c, false)));
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    }
    return order;
}

// Appends entry k of the section (its line when ref is 0) and its
// references from ref on, at most kRefsPerBatch, then a "more" line when
// references are left.
void AppendEntry(TRichDoc& doc, const TRestSection& s, int sectionNo, int k, int ref, const TStatsOptions& o)
{
    const TRichPart root = doc.root();
    // A copy, because its reference list is cut down below while the section must keep the whole
    // list for later clicks.
    TCntMRec c = s.entries[s.order[k]];
    const qsizetype total = o.refs ? c.refr.size() : 0;
    // With 130 references and a batch of 50, ref 0 shows 0 to 49 and the "more" line says 80; a
    // start at 100 shows the last 30 and needs no such line.
    const qsizetype to = std::min<qsizetype>(total, ref + kRefsPerBatch);
    c.refr = ref < to ? c.refr.mid(ref, to - ref) : QList<TCntMRefRec>();
    const TStatRec rec = statparse(matchCntWRStr(o.ntidx, s.title, c, o.refs), o.bookAlias);
    // An entry whose item is empty writes nothing, neither a line nor references.
    if (rec.top_w.isEmpty())
        return;
    // A click on a "more" line comes with ref above 0, and the entry's line is already in the
    // document then.
    if (ref == 0) {
        const QString line = o.ntidx == soNumber ? rec.cnt_w + u" | "_s + rec.top_w : rec.top_w + u" | "_s + rec.cnt_w;
        doc.appendText(root, line, s.entryStyle, kPaEntry, TRichStart::NewParagraph, EntryLink(s.tidx, rec, s.dicts));
    }
    // The first reference opens a paragraph and the others continue it, parted by commas in a
    // style that isn't a link.
    for (qsizetype i = 0; i < rec.refr.size(); ++i) {
        if (i > 0)
            doc.appendText(root, u", "_s, kStRefComma, -1, TRichStart::Continue);
        doc.appendText(root, rec.refr[i] + rec.refcntr[i], kStRef, kPaRefs,
                       i == 0 ? TRichStart::NewParagraph : TRichStart::Continue, u"qv://"_s + rec.reflr[i] + rec.modid);
    }
    // The link holds the first reference not yet shown, which is where the next call starts.
    if (to < total)
        doc.appendText(root, GlobalUtils::FormatSafe(o.moreRefs, {QString::number(total - to)}), kStRef, kPaRefs,
                       TRichStart::NewParagraph, MoreLink(sectionNo, k, int(to)));
}

// Appends count entries from from on of the section, then a "more" line
// when entries are left.
void AppendEntries(TRichDoc& doc, const TRestSection& s, int sectionNo, int from, const TStatsOptions& o,
                   int count = kEntriesPerBatch)
{
    // With 1000 entries, from 0 and count 200, entries 0 to 199 are written, and the last line
    // offers 800 more from 200 on.
    const int n = int(s.order.size());
    const int to = std::min(n, from + count);
    for (int k = from; k < to; ++k)
        AppendEntry(doc, s, sectionNo, k, 0, o);
    if (to < n)
        doc.appendText(doc.root(), GlobalUtils::FormatSafe(o.moreEntries, {QString::number(n - to)}), s.entryStyle,
                       kPaEntry, TRichStart::NewParagraph, MoreLink(sectionNo, -1, to));
}

}  // namespace

// May be called several times on one document, once per Bible. The sections of all reports go into
// one list, so their numbers run on and the links of earlier reports keep their meaning.
void WriteReport(TRichDoc& doc, TSearchResults& sr, const QString& title, const TStatsDicts& d,
                 const TStatsOptions& o)
{
    // The document must use a sheet from ReportStyles, since the fixed style numbers are used
    // unchecked below.
    Q_ASSERT(doc.styles().textStyleCount() > kStRefComma);
    TReportRest* rest = RestOf(doc);
    if (!rest)
        rest = new TReportRest(&doc, o);
    const int wordStyle = BibleFontStyle(doc.styles(), kStWords, d);
    const int lemmaStyle = BibleFontStyle(doc.styles(), kStLemma, d);
    const TRichPart root = doc.root();
    QTextCursor edit(&doc);
    edit.beginEditBlock();
    doc.appendText(root, sr.Description(), kStTitle, kPaTitle);
    struct TSection {
        TCountFamily family;
        const QString* heading;
        int tidx;
        int headingStyle, entryStyle;
    };
    // The order of this table is the order of the sections. The highlighted words and the search
    // words share heading style, entry style and link form, as both list words of the Bible.
    const TSection sections[5] = {{cfHi, &o.hHighlight, 0, kStWordsHeading, wordStyle},
                                  {cfWords, &o.hSearch, 0, kStWordsHeading, wordStyle},
                                  {cfStr, &o.hStrong, 1, kStStrongHeading, kStStrong},
                                  {cfLem, &o.hLemma, 2, kStLemmaHeading, lemmaStyle},
                                  {cfMor, &o.hMorph, 3, kStMorphHeading, kStMorph}};
    for (const TSection& s : sections) {
        const TArrCntMRec& table = sr.CntM[s.family];
        if (table.cntm.isEmpty())
            continue;
        TRestSection r;
        r.entries = table.cntm;
        if (o.ntidx == soText) {
            QList<int>& cached = sr.TextOrder[s.family];
            // A kept order is taken as long as it has the table's length; otherwise it is made
            // anew and kept in the result for the next report.
            if (cached.size() != r.entries.size())
                cached = EntryOrder(r.entries, title, soText);
            r.order = cached;
        } else {
            r.order = EntryOrder(r.entries, title, o.ntidx);
        }
        r.title = title;
        r.dicts = d;
        r.tidx = s.tidx;
        r.entryStyle = s.entryStyle;
        // Stored before its entries are written, because the "more" links need the section's
        // number and a click reads the section from this list.
        rest->sections.push_back(std::move(r));
        // The heading shows the family's total of matches, not the number of entries below it.
        doc.appendText(root, GlobalUtils::FormatSafe(*s.heading, {QString::number(sr.GetTotal(s.family))}),
                       s.headingStyle, kPaHeading);
        const int no = int(rest->sections.size()) - 1;
        AppendEntries(doc, rest->sections[size_t(no)], no, 0, o);
    }
    edit.endEditBlock();
}

// Sorts large tables ahead of time, so that WriteReport finds an order of the right length and
// needn't sort. Tables below minEntries, and those already in order, are passed over.
void PrepareTextOrder(TSearchResults& sr, const QString& title, int minEntries)
{
    for (int f = 0; f < cfFamilyCount; ++f) {
        const QList<TCntMRec>& entries = sr.CntM[size_t(f)].cntm;
        if (entries.size() >= minEntries && sr.TextOrder[size_t(f)].size() != entries.size())
            sr.TextOrder[size_t(f)] = EntryOrder(entries, title, soText);
    }
}

bool IsMoreLink(const QString& link) { return link.startsWith(u"qv://statsmore:"_s); }

// Replaces a clicked "more" line with the next batch. Returns false and leaves the document
// unchanged when it has no kept sections, when the link doesn't fit them, or when no paragraph
// holds the link.
bool WriteMore(TRichDoc& doc, const QString& link, int at)
{
    TReportRest* rest = RestOf(doc);
    if (!rest || !IsMoreLink(link))
        return false;
    const QStringList parts = link.mid(QStringView(u"qv://statsmore:").size()).split(u':');
    bool ok1 = false, ok2 = false, ok3 = false;
    const int section = parts.value(0).toInt(&ok1), entry = parts.value(1).toInt(&ok2), from = parts.value(2).toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || section < 0 || size_t(section) >= rest->sections.size())
        return false;
    const TRestSection& s = rest->sections[size_t(section)];
    // A negative entry asks for whole entries, so from must then be an entry that exists. For a
    // single entry, from is a reference, and AppendEntry copes with one past the end.
    if (entry >= int(s.order.size()) || from < 0 || (entry < 0 && from >= int(s.order.size())))
        return false;
    // The line of the link: the "more" line is a paragraph of its own.
    const auto holdsLink = [&link](const QTextBlock& b) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == link)
                return true;
        return false;
    };
    // Where it was clicked, else looked for from the start.
    QTextBlock line = at >= 0 ? doc.findBlock(at) : QTextBlock();
    // The position may be missing or out of date after earlier insertions, so it counts only if
    // that paragraph really holds this link.
    if (!line.isValid() || !holdsLink(line)) {
        line = QTextBlock();
        for (QTextBlock b = doc.begin(); b.isValid() && !line.isValid(); b = b.next())
            if (holdsLink(b))
                line = b;
    }
    if (!line.isValid())
        return false;
    // The piece is written by the same code as the report, into a document
    // of the same styles, and its paragraphs go in after the line, which
    // then goes.
    TRichDoc piece(doc.sharedStyles());
    // Entries come in a batch size of their own for clicks. If still more are left, the piece ends
    // with a new "more" line, which moves into the document with it.
    if (entry < 0)
        AppendEntries(piece, s, section, from, rest->options, kEntriesPerClick);
    else
        AppendEntry(piece, s, section, entry, from, rest->options);
    QTextCursor c(&doc);
    c.beginEditBlock();
    // The end of the line before its paragraph break, since length() counts the break: a line at
    // 100 with length 20 gives 119. Inserting behind the line leaves its own position as it was.
    c.setPosition(line.position() + line.length() - 1);
    for (QTextBlock b = piece.begin(); b.isValid(); b = b.next()) {
        // Skipped only when another paragraph follows, so that no blank line comes in.
        if (b == piece.begin() && b.length() <= 1 && b.next().isValid())
            continue;  // the piece's unused first paragraph
        c.insertBlock(b.blockFormat(), b.charFormat());
        // Fragment by fragment, so each keeps its own look and link target.
        for (auto it = b.begin(); !it.atEnd(); ++it)
            c.insertText(it.fragment().text(), it.fragment().charFormat());
    }
    // The line goes with the break before it, so that the paragraphs around
    // keep their own formats.
    c.setPosition(line.position() - 1);
    // For the line at 100 with length 20 this selects 99 to 119: the break before it and its text.
    // The break after it stays and now ends the paragraph above.
    c.setPosition(line.position() + line.length() - 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.endEditBlock();
    return true;
}

// Turns the "more" lines into plain text. With the kept sections deleted at the end, WriteMore
// returns false for this document from then on.
void DropMoreLinks(TRichDoc& doc)
{
    // Gathered first and changed afterwards, since new formats can alter the fragments being
    // walked.
    QList<QTextFragment> links;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (IsMoreLink(it.fragment().charFormat().anchorHref()))
                links.append(it.fragment());
    QTextCursor c(&doc);
    c.beginEditBlock();
    for (const QTextFragment& f : links) {
        QTextCharFormat plain = f.charFormat();
        plain.setAnchor(false);
        plain.clearProperty(QTextFormat::AnchorHref);
        plain.clearProperty(RichProp::Tag);
        c.setPosition(f.position());
        c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
        c.setCharFormat(plain);
    }
    c.endEditBlock();
    delete RestOf(doc);
}

// Written by the same code as the document on screen, so long tables end in their "more" lines
// here too.
QString ReportHtml(TSearchResults& sr, const QString& title, const TStatsDicts& d, const TStatsOptions& o)
{
    const TReportDoc doc = NewReportDoc(o);
    WriteReport(*doc, sr, title, d, o);
    return doc->toHtml();
}

// Each digit of lookupOrder names a part of the link: 1 Strong's number, 2 morphology, 3 lemma, 4
// the looked-up word. "41" tries the word first, then the number. A kind without an entry in
// checked counts as ticked. Unless all is set, the first usable value ends the search.
QStringList WordClickValues(const QString& tag, const QString& lookupOrder, const QList<bool>& checked, bool all)
{
    static const char16_t* const strongTags[] = {u"_STRONG_", u"_STRONG2_", u"_STRONG3_",
                                                 u"_STRONG4_", u"_STRONG5_", u"_STRONG6_"};
    QStringList out;
    QString last;
    for (const QChar c : lookupOrder) {
        const int d = c.digitValue();
        if (d >= 1 && d <= 4 && checked.value(d - 1, true)) {
            last.clear();
            switch (d) {
            case 1:
                // The first tag of the list found in the link wins, whatever its place in the
                // link.
                for (const char16_t* t : strongTags)
                    if (tag.contains(QString::fromUtf16(t))) {
                        last = GlobalUtils::ExtractTagFromUrl(tag, QString::fromUtf16(t));
                        break;
                    }
                break;
            case 2: last = GlobalUtils::ExtractTagFromUrl(tag, u"_MORPH_"_s); break;
            case 3: last = GlobalUtils::ExtractTagFromUrl(tag, u"_LEMMA_"_s); break;
            default: last = GlobalUtils::ExtractTagFromUrl(tag, u"?t="_s); break;
            }
            last = Dec(last);
        }
        // A bare number isn't taken as a value, so the next kind gets its turn.
        if (!last.isEmpty() && !IsInt(last)) {
            out.append(last);
            if (!all)
                break;
        }
    }
    return out;
}

// Decodes the link, strips quotes, passes over text before a "|" and takes the address up to the
// next "|". An empty result means there is nothing to open outside the program.
QString ExternalLinkTarget(const QString& link)
{
    static const QRegularExpression re(u"^(.+\\|)?(.*://[^|]+|mailto:[^|]+)"_s);
    const QString text = Foldings::RemoveQuotes(QUrl::fromPercentEncoding(link.toUtf8()));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QUrl url(m.captured(2).trimmed());
    const QString scheme = url.scheme().toLower();
    // Only web and mail addresses are let through; any other scheme, a file for instance, gives an
    // empty text.
    if (scheme == u"http"_s || scheme == u"https"_s || scheme == u"mailto"_s)
        return url.toString();
    return {};
}

}  // namespace SearchStats
