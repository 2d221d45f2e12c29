// The statistics report of a Bible search: item strings and their parsing,
// the sort order, the entry links, the word-click lookups, the links that
// may leave the program, and the gathering of a run over fake Bibles.
#include "qvBibleSearchRun.h"
#include "qvConst.h"
#include "qvRichDoc.h"
#include "qvSearchStats.h"

#include <QEventLoop>
#include <QSet>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace SearchStats;

namespace {

// Runs one search to its end in a local event loop, so the tests can read a background run as if
// it were a plain call. A null result means that the runner did not start or had no outcome to
// hand over, which is why the tests assert the pointer before they use it.
std::unique_ptr<TBibleSearchOutcome> RunSearch(TBibleSearchRequest req)
{
    TBibleSearchRunner runner;
    if (!runner.Start(std::move(req)))
        return {};
    // The generation ties both the signal and the outcome to this run: Finished with another
    // number leaves the loop running, and TakeOutcome is asked for this number only.
    const quint64 gen = runner.Generation();
    QEventLoop loop;
    // With the loop as the context object, the lambda runs in the loop's thread even if the signal
    // comes from another one, and the connection ends with the loop.
    QObject::connect(&runner, &TBibleSearchRunner::Finished, &loop, [&](quint64 g) {
        if (g == gen)
            loop.quit();
    });
    // Without this limit a run that never reports would hang the whole test program. After 60
    // seconds the test is marked as failed and the loop is left the normal way.
    QTimer::singleShot(60000, &loop, [&] {
        ADD_FAILURE() << "the run did not end";
        loop.quit();
    });
    loop.exec();
    return runner.TakeOutcome(gen);
}

// A small Bible: Genesis 1 only, its verses made by text.
TBibleSearchRequest Request(const QString& query, std::function<QString(int)> text)
{
    TBibleSearchRequest r;
    r.searchWhat = query;
    TSearchSource s;
    // The two names turn up in different places of the report: the description is its title line,
    // "Small", while the title goes into the links as modid:SML.
    s.description = u"Small"_s;
    s.title = u"SML"_s;
    // Both ends count, so the source has 31 verses. Tests that need a longer Bible raise last
    // afterwards.
    s.first = 1;
    s.last = 31;
    s.fetch = std::move(text);
    r.sources.append(s);
    r.range = ResolveSearchRange(0, 1, {}, {});
    r.interactive = false;
    // statBool is what brings the report: with it off the outcome has no statsDoc, as a later test
    // checks.
    r.matchBool = r.statBool = true;
    return r;
}

// The worker's report as HTML text (headings, entries and their links).
QString StatsHtml(const TBibleSearchOutcome& out) { return out.statsDoc ? out.statsDoc->toHtml() : QString(); }

// Gives the highlighted matches as "text=count" strings in the order the results hold them, so
// that a test can compare a whole list at once, as in "a b (O/H: a b)=1".
QStringList HighlightItems(const TSearchResults& sr)
{
    QStringList out;
    for (const TCntMRec& c : sr.CntM[cfHi].cntm)
        out.append(c.m_ws + u'=' + QString::number(c.cnt));
    return out;
}

}  // namespace

TEST(SearchStats, ItemStringOfLoveTwelveTimesInAbcAndItsParts)
{
    TCntMRec love;
    love.cnt = 12;
    love.m_ws = u"love"_s;
    // Each reference starts with its count, then its verse index: once in verse 1 and 11 times in
    // verse 2, which adds up to the 12 of the record.
    love.refr = {{1, 1, {}, {}}, {11, 2, {}, {}}};
    // Sorting by number puts the count and a bar in front, and the last argument adds one refvidx
    // part for each reference. In the text order below, without references, only the entry link is
    // left, and the count survives in its qvcnt part.
    EXPECT_EQ(matchCntWRStr(soNumber, u"ABC"_s, love, true),
              u"12|qv://entry:loveqvcnt:12qvmodid:ABC|qv://refvidx:1qvcnt:1qvmodid:ABC"
              "|qv://refvidx:2qvcnt:11qvmodid:ABC"_s);
    EXPECT_EQ(matchCntWRStr(soText, u"ABC"_s, love, false), u"qv://entry:loveqvcnt:12qvmodid:ABC"_s);

    const TStatRec r = statparse(matchCntWRStr(soNumber, u"ABC"_s, love, true), 3);
    EXPECT_EQ(r.top_w, u"love"_s);
    EXPECT_EQ(r.topl_w, u"love"_s);
    EXPECT_EQ(r.cnt_w, u"12"_s);
    EXPECT_EQ(r.modid, u"|modid:ABC"_s);
    EXPECT_EQ(r.refr.size(), 2);
    // The counts of the references come back ready for display, with a leading blank and brackets,
    // in the order the references were given.
    EXPECT_EQ(r.refcntr, (QStringList{u" (1)"_s, u" (11)"_s}));
    EXPECT_TRUE(r.reflr.value(0).startsWith(u"bible.*?id="_s));
    EXPECT_TRUE(r.reflr.value(0).endsWith(u"|modid:ABC"_s));
}

TEST(SearchStats, MatchedTextsThatHoldTheSeparatorsSurviveTheItemString)
{
    // These texts hold what the item string is built from: the bar between its parts, the qvcnt
    // and qvmodid markers, and a percent sign, besides letters outside ASCII. The text has to be
    // encoded when the item is written and decoded when it is parsed, or "a|b" would be cut at its
    // bar.
    for (const QString& text : {u"a|b"_s, u"xqvcnt:3qvmodid:Y"_s, u"50% off"_s, u"ἀγάπη"_s}) {
        SCOPED_TRACE(text.toStdString());
        TCntMRec c;
        c.cnt = 3;
        c.m_ws = text;
        c.refr = {{4, 3, {}, {}}};
        const TStatRec r = statparse(matchCntWRStr(soNumber, u"T"_s, c, true), 3);
        EXPECT_EQ(r.top_w, text);
        EXPECT_EQ(r.cnt_w, u"3"_s);
        // A bar inside the text must not be taken for the start of another reference.
        EXPECT_EQ(r.refr.size(), 1);
    }
    // An item without an entry link gives an empty word, not a part of the input.
    EXPECT_TRUE(statparse(u"12|no link here"_s, 3).top_w.isEmpty());
}

TEST(SearchStats, NumbersSortDescendingAndTextsAlphabetically)
{
    struct Case {
        QStringList in, out;
        int order;
    };
    // Leading counts are compared as numbers: 100, 12, 9, where descending text order would put 9
    // first. Items with no number fall back to the alphabet even under soNumber. In text order the
    // entry decides and not its count, so faith comes before love, and soOriginal leaves the list
    // as it came.
    const Case cases[] = {
        {{u"9|qv://entry:b"_s, u"12|qv://entry:a"_s, u"100|c"_s}, {u"100|c"_s, u"12|qv://entry:a"_s, u"9|qv://entry:b"_s}, soNumber},
        {{u"beta"_s, u"alpha"_s}, {u"alpha"_s, u"beta"_s}, soNumber},
        {{u"qv://entry:loveqvcnt:2"_s, u"qv://entry:faithqvcnt:9"_s},
         {u"qv://entry:faithqvcnt:9"_s, u"qv://entry:loveqvcnt:2"_s}, soText},
        {{u"z"_s, u"a"_s}, {u"z"_s, u"a"_s}, soOriginal},
    };
    for (const Case& c : cases) {
        QStringList items = c.in;
        SortItems(items, c.order);
        EXPECT_EQ(items, c.out) << c.in.join(u',').toStdString();
    }
    // The comparison answers whether its first item belongs before its second, so the larger
    // number yields true.
    EXPECT_TRUE(CompareIntDesc(u"12|x"_s, u"9|y"_s));
    EXPECT_FALSE(CompareIntDesc(u"9|y"_s, u"12|x"_s));
}

TEST(SearchStats, EntryLinksNameTheDictionaryOfTheirKind)
{
    TStatsDicts d;
    d.strH = u"StrongH"_s;
    d.strG = u"StrongG"_s;
    d.lemH = u"LemH"_s;
    d.lemG = u"LemG"_s;
    d.morph = u"Morph"_s;
    // Words may go to several dictionaries, kept in one string with bars between them. The leading
    // _all_volumes_ is no dictionary and gets no link of its own.
    d.org = u"_all_volumes_|Dct1|Dct2"_s;
    struct Case {
        int tidx;
        QString text, link;
    };
    // For kind 1 the first letter of the number picks the Hebrew or Greek dictionary, for kind 2
    // the script of the lemma does, with Latin letters going to the Greek one. Letters outside
    // ASCII are percent-encoded as UTF-8. For kind 0 the " (O/H: love)" tail is cut off and each
    // dictionary of the list gets its own link, with the module once at the end.
    const Case cases[] = {
        {1, u"H430"_s, u"qv://StrongH?t=H430|_STRONG_H430|modid:KJV"_s},
        {1, u"G2316"_s, u"qv://StrongG?t=G2316|_STRONG_G2316|modid:KJV"_s},
        {2, u"\u05D0\u05DC"_s, u"qv://LemH?t=%D7%90%D7%9C|_LEMMA_%D7%90%D7%9C|modid:KJV"_s},
        {2, u"logos"_s, u"qv://LemG?t=logos|_LEMMA_logos|modid:KJV"_s},
        {3, u"V-PAI-3S"_s, u"qv://Morph?t=V-PAI-3S|_MORPH_V-PAI-3S|modid:KJV"_s},
        {0, u"love (O/H: love)"_s, u"qv://Dct1?t=love|qv://Dct2?t=love|modid:KJV"_s},
    };
    for (const Case& c : cases) {
        TStatRec r;
        r.top_w = r.topl_w = c.text;
        r.modid = u"|modid:KJV"_s;
        EXPECT_EQ(EntryLink(c.tidx, r, d), c.link) << c.text.toStdString();
    }
}

TEST(SearchStats, WordClickLooksUpInTheOrderOfTheLookupOptions)
{
    const QString strong = u"qv://StrongG?t=G26|_STRONG_G26|modid:KJV"_s;
    const QString word = u"qv://Dct1?t=love|modid:KJV"_s;
    const QString number = u"qv://Dct1?t=123|modid:KJV"_s;
    struct Case {
        QString tag, order;
        QList<bool> checked;
        bool all;
        QStringList out;
    };
    // The Strong's link yields its number twice when every lookup is wanted and once when the
    // first hit is enough. Leaving only option 4 in the order, or switching the first option off,
    // also takes one of the two away. A plain word is found once, and a word made of digits gives
    // nothing although all options are on.
    const Case cases[] = {
        {strong, u"1234"_s, {true, true, true, true}, true, {u"G26"_s, u"G26"_s}},
        {strong, u"1234"_s, {true, true, true, true}, false, {u"G26"_s}},
        {strong, u"4"_s, {true, true, true, true}, true, {u"G26"_s}},
        {strong, u"1234"_s, {false, true, true, true}, true, {u"G26"_s}},
        {word, u"1234"_s, {true, true, true, true}, true, {u"love"_s}},
        {number, u"1234"_s, {true, true, true, true}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordClickValues(c.tag, c.order, c.checked, c.all), c.out) << c.tag.toStdString();
}

TEST(SearchStats, OnlyWebAndMailAddressesLeaveTheProgram)
{
    struct Case {
        QString link, target;
    };
    // The address may stand alone or after a bar, in which case only the part behind the bar is
    // returned. For other schemes, among them the program's own qv links, the result is empty,
    // with or without such a prefix.
    const Case cases[] = {
        {u"https://example.org/a"_s, u"https://example.org/a"_s},
        {u"x|http://example.org"_s, u"http://example.org"_s},
        {u"mailto:someone@example.org"_s, u"mailto:someone@example.org"_s},
        {u"file:///etc/passwd"_s, {}},
        {u"x|file:///home/a/run.sh"_s, {}},
        {u"smb://server/share"_s, {}},
        {u"qv://bible.*?id=1.1.1|modid:KJV"_s, {}},
        {u"javascript:alert(1)"_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExternalLinkTarget(c.link), c.target) << c.link.toStdString();
}

TEST(SearchStats, RegexOffsetsMapBackOnceFromTheVerseStart)
{
    struct Case {
        QString plain;
        // b and e are offsets into the folded text, with e one past the last character; the two
        // flags tell which folds that text went through. The mapped pair must cut hit out of the
        // plain text.
        int b, e;
        bool igDiacr, igPunct;
        QString hit;
    };
    // In ",Love is" the folded text has lost its comma, so 0 to 4 there is 1 to 5 in the plain
    // text. In "the world (AAA)" the bracket before the hit moves 10 to 13 on to 11 to 14. With
    // both folds off the offsets stay as they are.
    const Case cases[] = {
        {u"Love is patient"_s, 0, 4, true, true, u"Love"_s},
        {u",Love is"_s, 0, 4, false, true, u"Love"_s},
        {u"Caf\u00E9, love"_s, 5, 9, true, true, u"love"_s},
        {u"Love"_s, 0, 4, false, false, u"Love"_s},
        {u"(Love) is"_s, 0, 4, false, true, u"Love"_s},  // the ")" after it is folded away
        {u"the world (AAA)"_s, 10, 13, true, true, u"AAA"_s},
    };
    for (const Case& c : cases) {
        // The lists are changed in place, so every case starts with fresh ones.
        QList<int> b{c.b}, e{c.e};
        MapRegexOffsets(c.plain, b, e, c.igDiacr, c.igPunct);
        EXPECT_EQ(c.plain.mid(b[0], e[0] - b[0]), c.hit) << c.plain.toStdString();
    }
}

TEST(SearchStats, StatsPunctuationKeepsOrDropsTheComma)
{
    for (const bool puncs : {false, true}) {
        SCOPED_TRACE(puncs);
        TBibleSearchRequest req = Request(u"a, b"_s, [](int v) { return v == 3 ? u"x a, b y"_s : u"nothing"_s; });
        req.RegexBool = true;
        // The search itself ignores nothing here, so the comma of the query meets the comma of
        // verse 3 in both rounds. Only puncs decides whether the report lists "a, b" or "a b".
        req.IgSet = TIgnoreType{false, false, false};
        req.statsOptions.puncs = puncs;
        auto out = RunSearch(std::move(req));
        ASSERT_TRUE(out);
        ASSERT_EQ(out->results.size(), 1u);
        const QStringList items = HighlightItems(*out->results[0]);
        EXPECT_EQ(items, QStringList{puncs ? u"a, b (O/H: a, b)=1"_s : u"a b (O/H: a b)=1"_s});
        EXPECT_TRUE(StatsHtml(*out).contains(u"Original/Highlighted Match(es) (1)"_s)) << StatsHtml(*out).toStdString();
    }
}

TEST(SearchStats, AStrongsSearchListsTheWordsThatCarryTheNumber)
{
    auto out = RunSearch(Request(u"G26"_s, [](int v) {
        // Odd verses carry the number, and from 1 to 31 there are 16 of them. Both numbers stand
        // on the same word "love", so the listing has to go by the tag and not by the word.
        return v % 2 ? u"we love<WG25> and love<WG26> them"_s : u"no number here"_s;
    }));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->results.size(), 1u);
    const TSearchResults& sr = *out->results[0];
    EXPECT_EQ(sr.Size(), 16);
    bool listed = false;
    for (const QString& item : HighlightItems(sr))
        listed = listed || item.contains(u"(S: G26)"_s);
    EXPECT_TRUE(listed) << HighlightItems(sr).join(u"; "_s).toStdString();
    EXPECT_TRUE(StatsHtml(*out).contains(u"Strong Match(es)"_s));
    EXPECT_TRUE(StatsHtml(*out).contains(u"_STRONG_G26|modid:SML"_s));
}

TEST(SearchStats, ReportIsWrittenAgainInAnotherOrderWithoutASearch)
{
    auto out = RunSearch(Request(u"love OR faith"_s, [](int v) {
        // Love stands twice in each of verses 1 to 9, which makes 18, and faith once in each of
        // verses 10 to 12, which makes 3. The two orders therefore disagree about which comes
        // first.
        return v <= 9 ? u"love love"_s : v <= 12 ? u"faith"_s : u"other"_s;
    }));
    ASSERT_TRUE(out);
    TSearchResults& sr = *out->results[0];
    TStatsOptions o;
    o.ntidx = soNumber;
    QString byNumber = ReportHtml(sr, u"SML"_s, {}, o);
    o.ntidx = soText;
    QString byText = ReportHtml(sr, u"SML"_s, {}, o);
    // The search section: love (18) before faith (3) by number, faith first by text.
    const qsizetype search = byNumber.indexOf(u"Search Match(es)"_s);
    // Lookups start at this heading because the same words are also listed in the highlighted
    // section. The layout of a line follows the order too: "18 | love" by number, "love | 18" by
    // text.
    ASSERT_GE(search, 0);
    EXPECT_LT(byNumber.indexOf(u"18 | love"_s, search), byNumber.indexOf(u"3 | faith"_s, search));
    const qsizetype searchT = byText.indexOf(u"Search Match(es)"_s);
    EXPECT_LT(byText.indexOf(u"faith | 3"_s, searchT), byText.indexOf(u"love | 18"_s, searchT));
}

TEST(SearchStats, TheWorkersReportArrivesAsADocumentOfTheRunnersThread)
{
    auto out = RunSearch(Request(u"G26"_s, [](int v) {
        return v % 2 ? u"we love<WG25> and love<WG26> them"_s : u"no number here"_s;
    }));
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->statsDoc);
    // A QObject can be moved to another thread only from the thread it belongs to, so the handover
    // must already be done when the outcome is taken.
    EXPECT_EQ(out->statsDoc->thread(), QThread::currentThread());
    // Each line an item of its style: the title, the headings, the entries
    // as links to their dictionaries, the references as links to verses.
    QList<std::pair<int, QString>> items;
    // Links are noted by their target and other items by their text, so one list can be searched
    // for both. Returning true lets the walk go on to the next item.
    out->statsDoc->root().walk([&](const TRichItem& i) {
        items.append({i.styleNo(), i.isLink() ? u"link:"_s + i.tag() : i.text()});
        return true;
    });
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first(), (std::pair<int, QString>{5, u"Small"_s}));
    const auto has = [&](int style, const QString& part) {
        return std::any_of(items.cbegin(), items.cend(), [&](const auto& i) { return i.first == style && i.second.contains(part); });
    };
    EXPECT_TRUE(has(8, u"Strong Match(es) (16)"_s));
    // The request sets no dictionaries, and the entry link carries [strong] where a dictionary
    // name would stand.
    EXPECT_TRUE(has(9, u"link:qv://[strong]?t=G26|_STRONG_G26|modid:SML"_s));
    EXPECT_TRUE(has(6, u"Original/Highlighted Match(es)"_s));
    EXPECT_TRUE(has(7, u"link:"_s));
    EXPECT_TRUE(has(14, u"link:qv://bible.*?id=1.1.1|modid:SML"_s));
    // Without statistics there is no report at all.
    TBibleSearchRequest req = Request(u"G26"_s, [](int) { return u"love<WG26>"_s; });
    req.statBool = false;
    auto none = RunSearch(std::move(req));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->statsDoc);
}

TEST(SearchStats, WordsAndLemmasTakeEachBiblesFontAtItsSizePlusTen)
{
    auto out = RunSearch(Request(u"G26"_s, [](int v) {
        return v % 2 ? u"we love<WG25> and love<WG26> them"_s : u"no number here"_s;
    }));
    ASSERT_TRUE(out);
    TSearchResults& sr = *out->results[0];
    const TStatsOptions o;
    struct Case {
        QString font;
        qreal size;
        QString family;  // of the word entries
        qreal points;
    };
    const Case cases[] = {
        {u"DejaVu Serif"_s, 12, u"DejaVu Serif"_s, 22},
        {u"DejaVu Sans"_s, 9, u"DejaVu Sans"_s, 19},
        {u"DejaVu Serif"_s, 12, u"DejaVu Serif"_s, 22},  // the same font again: its style again
        {QString(), 0, QString(), 0},                    // none: the general font
    };
    TReportDoc doc = NewReportDoc(o);
    // Counted before any report is written, so that the check below sees only the styles that the
    // Bibles' fonts add.
    const int fixedStyles = doc->styles().textStyleCount();
    for (const Case& c : cases) {
        TStatsDicts d;
        d.verseFont = c.font;
        d.verseFontSize = c.size;
        WriteReport(*doc, sr, u"SML"_s, d, o);
    }
    // Two different fonts with two styles each make 4. The repeated serif font and the Bible
    // without a font must add nothing, or the style list would grow with every Bible written.
    EXPECT_EQ(doc->styles().textStyleCount(), fixedStyles + 4);  // words and lemmas, per font
    // The styles of the word entries and of the Strong's entries, per Bible.
    QList<QSet<int>> words, strongs;
    doc->root().walk([&](const TRichItem& i) {
        // The title line, style 5, opens a new Bible, and the links after it go to the last set.
        // The walk relies on each report beginning with its title, since there is no last set
        // before the first one.
        if (i.styleNo() == 5) {
            words.append(QSet<int>());
            strongs.append(QSet<int>());
        } else if (i.isLink() && i.tag().contains(u"_STRONG_"_s)) {
            strongs.last().insert(i.styleNo());
        } else if (i.isLink() && !i.tag().contains(u"bible."_s)) {
            // What is neither a Strong's link nor a verse link counts as a word entry.
            words.last().insert(i.styleNo());
        }
        return true;
    });
    ASSERT_EQ(words.size(), std::size(cases));
    // The first and third Bibles have the same font and size and so must share a style number.
    EXPECT_EQ(words[0], words[2]);
    for (qsizetype k = 0; k < words.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.font.toStdString());
        // Must hold before the set is dereferenced below; it also says that all word entries of
        // one Bible share a single style.
        ASSERT_EQ(words[k].size(), 1);
        const QTextCharFormat look = doc->styles().textStyle(*words[k].begin()).look;
        EXPECT_EQ(look.fontFamilies().toStringList().value(0), c.family);
        // Sizes come out ten points larger, 12 as 22 and 9 as 19. The Bible without a font stays
        // with the fixed word style 7, whose look names no family.
        if (c.points > 0)
            EXPECT_EQ(look.fontPointSize(), c.points);
        else
            EXPECT_EQ(*words[k].begin(), 7);
        EXPECT_TRUE(look.isAnchor());
        // Strong's numbers keep the general font.
        EXPECT_EQ(strongs[k], QSet<int>{9});
    }
}

namespace {

// The items of a report document: (style, text or "link:" + tag), and the
// number of verse links of its most crowded paragraph.
struct TReportItem {
    int style;
    // The tag stays empty for items that are not links, which the tests use to tell the two apart.
    QString text, tag;
};
struct TReportItems {
    QList<TReportItem> items;
    int mostRefsInAParagraph = 0;
    QStringList moreLinks;
};
// Reads the document twice: by paragraphs, because the items do not tell which paragraph they
// stand in, and then by items for their styles and tags.
TReportItems ItemsOf(const TRichDoc& doc)
{
    TReportItems r;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        int refs = 0;
        // A fragment is a stretch of text with one character format, so links with different
        // targets count separately. Text that is no link has an empty address and matches neither
        // test.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (href.contains(u"bible.*?id="_s))
                ++refs;
            if (IsMoreLink(href))
                r.moreLinks.append(href);
        }
        r.mostRefsInAParagraph = std::max(r.mostRefsInAParagraph, refs);
    }
    doc.root().walk([&](const TRichItem& i) {
        r.items.append({i.styleNo(), i.text(), i.isLink() ? i.tag() : QString()});
        return true;
    });
    return r;
}

}  // namespace

// A word in every verse of a long Bible made one paragraph of thousands of
// links, and a search of every word thousands of entries, which the pane
// laid out for minutes. The report comes in bounded pieces: "more" lines
// write the next piece in their place, until the report is whole.
TEST(SearchStats, ALargeReportComesInBoundedPiecesThatMoreLinesComplete)
{
    constexpr int kVerses = 2 * kRefsPerBatch + 20;  // love in each: three pieces of references
    static_assert(kVerses > kEntriesPerBatch);     // a word of its own in each: more than one piece of entries
    // The word of verse v: "w" and v in letters.
    const auto word = [](int v) {
        // Writes v in base 26 with a to z as digits: 1 gives "wb", 2 gives "wc" and 26 gives
        // "wba". The highest digit is never a, so no two verses get the same word.
        QString w;
        for (; v > 0; v /= 26)
            w.prepend(QChar(u'a' + v % 26));
        return u"w"_s + w;
    };
    TBibleSearchRequest req = Request(u"*"_s, [word](int v) { return u"love "_s + word(v); });
    // The helper's Bible ends at verse 31; a higher end makes the fetch function supply text for
    // all kVerses verses.
    req.sources[0].last = kVerses;
    req.range = ResolveSearchRange(0, 1, {}, {});
    auto out = RunSearch(std::move(req));
    ASSERT_TRUE(out && out->statsDoc);
    TRichDoc& doc = *out->statsDoc;

    TReportItems first = ItemsOf(doc);
    // Checked before any click, since the first piece has to be bounded as well.
    EXPECT_LE(first.mostRefsInAParagraph, kRefsPerBatch);
    ASSERT_FALSE(first.moreLinks.isEmpty());
    // Counts the entry links of one style and leaves out the "more" lines, which are links too and
    // would spoil the totals.
    const auto entries = [](const TReportItems& r, int style) {
        return std::count_if(r.items.cbegin(), r.items.cend(), [&](const TReportItem& i) {
            return i.style == style && i.tag.startsWith(u"qv://"_s) && !IsMoreLink(i.tag);
        });
    };
    EXPECT_LE(entries(first, 7), 2 * kEntriesPerBatch);  // the highlighted and the search words
    // A piece that does not exist is refused with false.
    EXPECT_FALSE(WriteMore(doc, u"qv://statsmore:99:0:0"_s)) << "no such piece";

    // Every "more" line in turn, the pieces it writes included.
    int clicks = 0;
    // Each round follows the first "more" line and reads the document again, because the piece
    // just written may end in a new one. The limit of 100 keeps a line that never goes away from
    // looping forever; the check after the loop would then fail.
    for (TReportItems now = first; !now.moreLinks.isEmpty() && clicks < 100; now = ItemsOf(doc), ++clicks) {
        ASSERT_TRUE(WriteMore(doc, now.moreLinks.first())) << now.moreLinks.first().toStdString();
        // New references have to go into a paragraph of their own; added to the one before, they
        // would break the bound after the first click.
        EXPECT_LE(ItemsOf(doc).mostRefsInAParagraph, kRefsPerBatch);
    }
    const TReportItems whole = ItemsOf(doc);
    EXPECT_TRUE(whole.moreLinks.isEmpty());
    // Whole, it is the report in its order: love (in every verse) first,
    // with its verses in order, then the word of each verse.
    EXPECT_EQ(entries(whole, 7), 2 * (kVerses + 1));
    QStringList loveRefs;
    bool inLove = false;
    // References follow their entry, so the last word entry seen tells whose they are. "| love"
    // fits no other word, as all the others begin with w.
    for (const TReportItem& i : whole.items) {
        if (i.style == 7)
            inLove = i.text.contains(u"| love"_s);
        if (i.style == 14 && inLove && !i.tag.isEmpty())
            loveRefs.append(i.tag);
    }
    ASSERT_EQ(loveRefs.size(), 2 * kVerses);  // in both word sections
    // The list starts with the first word section, so its first kVerses links must run through the
    // verses in order.
    for (int v = 1; v <= kVerses; ++v)
        EXPECT_EQ(loveRefs[v - 1], u"qv://bible.*?id="_s + _BCVR2Str(_BCVR(v)) + u"|modid:SML|modid:SML"_s);
    const QString html = doc.toHtml();
    // The " (" closes the word: "wb" alone would also be found at the start of "wba". These words
    // are counted once each, and such equals are expected in the order of their verses.
    const QString first1 = u"| "_s + word(1) + u" ("_s, first2 = u"| "_s + word(2) + u" ("_s;
    EXPECT_LT(html.indexOf(u"| love"_s), html.indexOf(first1));
    EXPECT_LT(html.indexOf(first1), html.indexOf(first2));
    EXPECT_LT(html.indexOf(first2), html.indexOf(u"| "_s + word(kVerses) + u" ("_s));
}

// The word-study statistics go as HTML where nothing writes more: their
// "more" lines stay as plain text and the pieces stay bounded.
TEST(SearchStats, AReportHandedOnKeepsItsMoreLinesAsPlainText)
{
    TBibleSearchRequest req = Request(u"love"_s, [](int) { return u"love"_s; });
    // Five verses more than one piece holds, so the "more" line has exactly 5 references left to
    // announce.
    req.sources[0].last = kRefsPerBatch + 5;
    req.range = ResolveSearchRange(0, 1, {}, {});
    auto out = RunSearch(std::move(req));
    ASSERT_TRUE(out && out->statsDoc);
    // Without a "more" link at this point, finding none after the drop would prove nothing.
    ASSERT_FALSE(ItemsOf(*out->statsDoc).moreLinks.isEmpty());
    const QString more = TStatsOptions().moreRefs;
    // Only the links go. The references still missing are not written in their place, so the bound
    // on a paragraph holds afterwards too.
    DropMoreLinks(*out->statsDoc);
    const TReportItems after = ItemsOf(*out->statsDoc);
    EXPECT_TRUE(after.moreLinks.isEmpty());
    EXPECT_LE(after.mostRefsInAParagraph, kRefsPerBatch);
    const QString html = out->statsDoc->toHtml();
    EXPECT_FALSE(html.contains(u"statsmore"_s));
    // The wording is a pattern with a place for the number left over; filled with 5 it must still
    // be readable in the text.
    EXPECT_TRUE(html.contains(GlobalUtils::FormatSafe(more, {u"5"_s})));
}
