// The Bible search run over a fake store of two Bibles (one whole, one of
// the New Testament only), its results, the result model, the history and
// the stored ranges.
#include "qvBibleSearchParams.h"
#include "qvBibleSearchRun.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvSearchRanges.h"
#include "qvSearchResultModel.h"
#include "qvSearchStats.h"
#include "qvSearchTexts.h"
#include "qvVolumeManager.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Verse texts of the fake Bibles: "love" in every seventh verse, "aa bb cc"
// spread by residues, "alpha" on the last verse of each chapter and "omega"
// on the first verse of each chapter.
QString FakeVerse(int v)
{
    QString t = u"verse "_s + QString::number(v);
    if (v % 7 == 0)
        t += u" love"_s;
    if (v % 2 == 0)
        t += u" aa"_s;
    if (v % 3 == 0)
        t += u" bb"_s;
    if (v % 5 == 0)
        t += u" cc"_s;
    const int c = GlobalUtils::chapterFromVerseIndex(v);
    if (v + 1 == gc_firstVerseOfChapter[c + 1])
        t += u" alpha"_s;
    if (v == gc_firstVerseOfChapter[c])
        t += u" omega"_s;
    return t;
}

TSearchSource Source(const QString& name, int first, int last)
{
    TSearchSource s;
    s.description = name;
    s.cacheKey = u"fake:"_s + name;
    s.first = first;
    s.last = last;
    s.fetch = FakeVerse;
    return s;
}

TSearchSource Whole() { return Source(u"Whole"_s, 1, VERSE_COUNT); }
TSearchSource NewTestament() { return Source(u"NT"_s, OT_VERSE_COUNT + 1, VERSE_COUNT); }

TBibleSearchRequest Request(const QString& query, QList<TSearchSource> sources, int rangeIdx = 0)
{
    TBibleSearchRequest r;
    r.searchWhat = query;
    r.sources = std::move(sources);
    r.range = ResolveSearchRange(rangeIdx, 1, {}, {});
    r.interactive = true;
    return r;
}

// Starts the run and waits for its end in the event loop.
std::unique_ptr<TBibleSearchOutcome> RunToEnd(TBibleSearchRunner& runner, TBibleSearchRequest req)
{
    if (!runner.Start(std::move(req)))
        return {};
    const quint64 gen = runner.Generation();
    QEventLoop loop;
    QObject::connect(&runner, &TBibleSearchRunner::Finished, &loop, [&](quint64 g) {
        if (g == gen)
            loop.quit();
    });
    QTimer::singleShot(120000, &loop, [&] {
        ADD_FAILURE() << "the run did not end";
        loop.quit();
    });
    loop.exec();
    return runner.TakeOutcome(gen);
}

QList<int> Found(const TBibleSearchOutcome& o, int result = 0)
{
    QList<int> v;
    const TSearchResults& r = *o.results.at(result);
    for (qsizetype i = 0; i < r.Size(); ++i)
        v.append(r.Hit(i).vi);
    return v;
}

}  // namespace

TEST(BibleSearchRun, RangesExamineTheirVersesOfEachBible)
{
    struct Case {
        const char* name;
        int rangeIdx;
        TSearchSource source;
        int examined;
    };
    const Case cases[] = {
        {"whole range on the NT-only Bible", 0, NewTestament(), 7957},
        {"whole range on the whole Bible", 0, Whole(), VERSE_COUNT},
        {"Old Testament on the NT-only Bible", 1, NewTestament(), 0},
        {"Johannine writings", 12, NewTestament(), 879 + 105 + 13 + 14 + 404},
        {"just the current book (John)", CUSTOM_RANGES_FIRST_INDEX, Whole(), 879},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBibleSearchRunner runner;
        TBibleSearchRequest req = Request(u"love"_s, {c.source}, c.rangeIdx);
        req.range = ResolveSearchRange(c.rangeIdx, 43, {}, {});
        auto out = RunToEnd(runner, std::move(req));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->verseSearchCnt, c.examined);
        for (int vi : Found(*out)) {
            EXPECT_EQ(vi % 7, 0);
            if (c.rangeIdx == CUSTOM_RANGES_FIRST_INDEX) {
                EXPECT_EQ(GlobalUtils::bookFromVerseIndex(vi), 43);
            }
        }
    }
}

TEST(BibleSearchRun, RangeToArrayCountsBeforeClipping)
{
    int total = 0;
    const auto flags = RangeToArray(DEFAULT_SEARCH_RANGES().at(0), OT_VERSE_COUNT + 1, VERSE_COUNT, total);
    EXPECT_EQ(total, VERSE_COUNT);
    EXPECT_EQ(std::count(flags.cbegin(), flags.cend(), 1), 7957);
    EXPECT_EQ(flags[OT_VERSE_COUNT], 0);
    EXPECT_EQ(flags[0], 0);
}

TEST(BibleSearchRun, NearBreaksAtChapterAndBookEnds)
{
    // alpha closes every chapter, omega opens every chapter: NEAR 1 joins
    // them only across a chapter end.
    struct Case {
        TNearBreak brk;
        bool acrossChapter;
        bool acrossBook;
    };
    const Case cases[] = {{TNearBreak::None, true, true}, {TNearBreak::Books, true, false}, {TNearBreak::Chapters, false, false}};
    const int genesisEnd = GlobalUtils::getVerseIndex(1, 50, 26);
    const int gen1End = GlobalUtils::getVerseIndex(1, 1, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.brk));
        TBibleSearchRunner runner;
        TBibleSearchRequest req = Request(u"alpha #1 omega"_s, {Whole()}, 2);
        req.nearBreak = c.brk;
        auto out = RunToEnd(runner, std::move(req));
        ASSERT_TRUE(out);
        ASSERT_EQ(out->results.size(), 1u);
        const TSearchResults& r = *out->results[0];
        EXPECT_EQ(r.HasHitFor(gen1End) >= 0, c.acrossChapter);
        EXPECT_EQ(r.HasHitFor(genesisEnd) >= 0, c.acrossBook);
        if (r.HasHitFor(gen1End) >= 0) {
            EXPECT_EQ(r.Hit(r.HasHitFor(gen1End)).span, 1);
        }
    }
}

TEST(BibleSearchRun, MatchesOnOrOffGiveTheSameVerses)
{
    for (const QString& q : {u"not love"_s, u"(aa and bb) and cc"_s, u"love or cc"_s, u"love #2 cc"_s}) {
        SCOPED_TRACE(q.toStdString());
        QList<int> found[2];
        for (int m = 0; m < 2; ++m) {
            TBibleSearchRunner runner;
            TBibleSearchRequest req = Request(q, {NewTestament()}, 10);
            req.matchBool = m == 1;
            req.statBool = m == 1;
            auto out = RunToEnd(runner, std::move(req));
            ASSERT_TRUE(out);
            found[m] = Found(*out);
        }
        EXPECT_EQ(found[0], found[1]);
        EXPECT_FALSE(found[0].isEmpty());
        for (int vi : found[0]) {
            if (q == u"not love") {
                EXPECT_NE(vi % 7, 0);
            } else if (q == u"(aa and bb) and cc") {
                EXPECT_EQ(vi % 30, 0);
            }
        }
    }
}

TEST(BibleSearchRun, CountsStayWithTheirHits)
{
    TBibleSearchRunner runner;
    TBibleSearchRequest req = Request(u"love"_s, {NewTestament()}, 7);
    req.matchBool = true;
    auto out = RunToEnd(runner, std::move(req));
    ASSERT_TRUE(out);
    TSearchResults& r = *out->results[0];
    ASSERT_GT(r.Size(), 0);
    EXPECT_EQ(r.GetMatchCount(0), 1);
    EXPECT_EQ(r.GetMatchCount(r.Size()), 0);
    EXPECT_EQ(r.GetTotalMatchesCount(), r.Size());
    EXPECT_EQ(r.GetBookMatchCount(43), r.GetBookCount(43));
    EXPECT_EQ(r.GetBookMatchCount(67), 0);
    EXPECT_EQ(r.GetBookMatchCount(0), 0);
}

TEST(BibleSearchRun, CancelKeepsPartialResults)
{
    TBibleSearchRunner runner;
    TBibleSearchRequest req = Request(u"love"_s, {Whole(), NewTestament()});
    req.evaluator = [&runner](int verse, const QString& plain) {
        if (verse == 5000)
            runner.Cancel();
        return plain.contains(u"love"_s);
    };
    auto out = RunToEnd(runner, std::move(req));
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->cancelled);
    ASSERT_EQ(out->results.size(), 1u);  // the Bible it stopped in, not the next
    EXPECT_EQ(out->verseSearchCnt, 5000);
    EXPECT_EQ(Found(*out).size(), 5000 / 7);
    EXPECT_FALSE(runner.IsBusy());
}

TEST(BibleSearchRun, AStartWhileBusyStartsNothing)
{
    TBibleSearchRunner runner;
    std::atomic<bool> release{false};
    TBibleSearchRequest slow = Request(u"love"_s, {Whole()});
    slow.evaluator = [&release](int, const QString&) {
        while (!release)
            std::this_thread::yield();
        return false;
    };
    ASSERT_TRUE(runner.Start(std::move(slow)));
    const quint64 gen = runner.Generation();
    EXPECT_TRUE(runner.IsBusy());
    EXPECT_FALSE(runner.Start(Request(u"love"_s, {Whole()})));
    EXPECT_EQ(runner.Generation(), gen);
    runner.Cancel();
    release = true;
    QEventLoop loop;
    QObject::connect(&runner, &TBibleSearchRunner::Finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(runner.IsBusy());
}

TEST(BibleSearchRun, EvaluatorExceptionLeavesTheRunnerIdleAndUsable)
{
    TBibleSearchRunner runner;
    TBibleSearchRequest bad = Request(u"love"_s, {Whole()});
    bad.evaluator = [](int verse, const QString&) -> bool {
        if (verse == 10)
            throw std::runtime_error("evaluator failed");
        return false;
    };
    auto out = RunToEnd(runner, std::move(bad));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->error, u"evaluator failed"_s);
    EXPECT_FALSE(runner.IsBusy());
    auto again = RunToEnd(runner, Request(u"love"_s, {NewTestament()}));
    ASSERT_TRUE(again);
    EXPECT_EQ(Found(*again).size(), VERSE_COUNT / 7 - OT_VERSE_COUNT / 7);
}

TEST(BibleSearchRun, InvalidQueriesEndIdleWithoutResults)
{
    struct Case {
        QString query;
        bool regex;
    };
    const Case cases[] = {{u"(love"_s, false}, {u"love ("_s, true}, {u""_s, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        TBibleSearchRunner runner;
        TBibleSearchRequest req = Request(c.query, {Whole(), NewTestament()});
        req.RegexBool = c.regex;
        auto out = RunToEnd(runner, std::move(req));
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->invalidQuery);
        EXPECT_TRUE(out->results.empty());
        EXPECT_FALSE(runner.IsBusy());
    }
}

TEST(BibleSearchRun, RegexFindsWithPositions)
{
    TBibleSearchRunner runner;
    TBibleSearchRequest req = Request(u"lo+ve"_s, {NewTestament()}, 9);
    req.RegexBool = true;
    req.matchBool = true;
    auto out = RunToEnd(runner, std::move(req));
    ASSERT_TRUE(out);
    const TSearchResults& r = *out->results[0];
    ASSERT_GT(r.Size(), 0);
    const TBSearchRec& h = r.Hit(0);
    ASSERT_EQ(h.vss.size(), 1);
    const QString folded = TSearchResults::AdjustDPC(FakeVerse(h.vi), true, true, true);
    EXPECT_EQ(folded.mid(h.vss[0].b[0], h.vss[0].e[0] - h.vss[0].b[0]), u"love"_s);
}

TEST(BibleSearchRun, QueriesWithTagsNeedTheBooleanLanguage)
{
    EXPECT_TRUE(QueryNeedsBoolean(u"G2316"_s));
    EXPECT_TRUE(QueryNeedsBoolean(u"m/V-PAI"_s));
    EXPECT_FALSE(QueryNeedsBoolean(u"love+"_s));
}

// ---- Results ----

TEST(SearchResults, NearHitsWithOneStartMergeAndKeepTheirCounts)
{
    TSearchResults r(nullptr, nullptr);
    const auto hit = [](int vi, int span, int words) {
        auto h = std::make_unique<TBSearchRec>();
        h->vi = vi;
        h->span = quint16(span);
        h->counts[cfWords] = words;
        return h;
    };
    r.AddHit(hit(100, 0, 1));
    r.AddHit(hit(200, 0, 2));
    r.AddHit(hit(100, 2, 3));  // a NEAR hit from the same start
    r.AddHit(hit(50, 1, 4));   // back-inserted
    ASSERT_EQ(r.Size(), 3);
    EXPECT_EQ(r.Hit(0).vi, 50);
    EXPECT_EQ(r.GetMatchCount(0), 4);
    EXPECT_EQ(r.Hit(1).span, 2);
    EXPECT_EQ(r.GetMatchCount(1), 4);
    EXPECT_EQ(r.GetMatchCount(2), 2);
    EXPECT_EQ(r.HasHitFor(100), 1);
    EXPECT_EQ(r.HasHitFor(51), -1);  // inside the NEAR span
    EXPECT_EQ(r.Key(0), u"00050"_s);
}

TEST(SearchResults, BookFiguresAreComputedFromTheHits)
{
    TSearchResults r(nullptr, nullptr);
    for (int vi : {1, 2, VERSE_COUNT}) {
        auto h = std::make_unique<TBSearchRec>();
        h->vi = vi;
        r.AddHit(std::move(h));
    }
    EXPECT_EQ(r.GetBooksCount(), 2);
    EXPECT_EQ(r.GetNthBookIdxWithVerses(0), 1);
    EXPECT_EQ(r.GetNthBookIdxWithVerses(1), 66);
    EXPECT_EQ(r.GetNthBookIdxWithVerses(-1), 0);
    EXPECT_EQ(r.GetBookCount(1), 2);
    EXPECT_EQ(r.GetMaxVsForBook(), 2);
}

TEST(SearchResults, AdjustDpcFoldsForRegularExpressions)
{
    EXPECT_EQ(TSearchResults::AdjustDPC(u"a\u2014b"_s, false, true, false), u"a b"_s);
    EXPECT_EQ(TSearchResults::AdjustDPC(u"Caf\u00e9, x"_s, true, true, true), u"cafe x"_s);
    EXPECT_EQ(TSearchResults::AdjustDPC(u"Ab"_s, false, false, false), u"Ab"_s);
}

TEST(SearchResults, StatArrRefUpdateMergesByText)
{
    TArrCntMRec in, out;
    TCntMRec w;
    w.cnt = 1;
    w.m_ws = u"love"_s;
    in.cntm.append(w);
    TSearchResults::StatArrRefUpdate(10, in, out);
    TSearchResults::StatArrRefUpdate(10, in, out);
    TSearchResults::StatArrRefUpdate(11, in, out);
    ASSERT_EQ(out.cntm.size(), 1);
    EXPECT_EQ(out.cntm[0].cnt, 3);
    ASSERT_EQ(out.cntm[0].refr.size(), 2);
    EXPECT_EQ(out.cntm[0].refr[0].cnt, 2);
}

// ---- The result model ----

namespace {

std::vector<std::unique_ptr<TSearchResults>> Results(const QList<QPair<QString, QList<int>>>& bibles)
{
    std::vector<std::unique_ptr<TSearchResults>> v;
    for (const auto& [name, hits] : bibles) {
        auto r = std::make_unique<TSearchResults>(nullptr, nullptr, name);
        for (int vi : hits) {
            auto h = std::make_unique<TBSearchRec>();
            h->vi = vi;
            r->AddHit(std::move(h));
        }
        v.push_back(std::move(r));
    }
    return v;
}

}  // namespace

TEST(SearchResultModel, LevelsBibleBookHit)
{
    TSearchResultModel m;
    const int john = gc_Bk1stVs[43], gen = gc_Bk1stVs[1];
    m.SetResults(Results({{u"KJV"_s, {gen, john, john + 5, john + 9}}}));
    ASSERT_EQ(m.rowCount(), 1);
    const QModelIndex bible = m.index(0, 0);
    EXPECT_EQ(m.data(bible).toString(), u"KJV"_s);
    ASSERT_EQ(m.rowCount(bible), 2);
    const QModelIndex johnRow = m.index(1, 0, bible);
    EXPECT_EQ(m.data(johnRow, TSearchResultModel::BookRole).toInt(), 43);
    ASSERT_EQ(m.rowCount(johnRow), 3);
    const QModelIndex hit = m.index(2, 0, johnRow);
    EXPECT_EQ(m.data(hit, TSearchResultModel::VerseIndexRole).toInt(), john + 9);
    EXPECT_EQ(m.parent(hit), johnRow);
    EXPECT_EQ(m.parent(johnRow), bible);
    EXPECT_EQ(m.data(m.index(1, 1, bible)).toString(), u"3 (75%)"_s);
    EXPECT_DOUBLE_EQ(m.data(m.index(0, 2, bible), TSearchResultModel::GraphRatioRole).toDouble(), 1.0 / 3);
}

TEST(SearchResultModel, NoHitsGiveZeroVersesMatch)
{
    TSearchResultModel m;
    m.SetResults(Results({{u"KJV"_s, {}}}));
    const QModelIndex bible = m.index(0, 0);
    EXPECT_FALSE(m.hasChildren(bible));
    EXPECT_EQ(m.data(bible, TSearchResultModel::StaticTextRole).toString(), u" - 0 verses match"_s);
}

TEST(SearchResultModel, SortsBiblesAndBooks)
{
    TSearchResultModel m;
    const int gen = gc_Bk1stVs[1], exo = gc_Bk1stVs[2], rev = gc_Bk1stVs[66];
    m.SetResults(Results({{u"b"_s, {gen, exo, exo + 1, rev, rev + 1, rev + 2}}, {u"a"_s, {gen}}}));
    m.sort(0);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), u"a"_s);
    const auto books = [&m] {
        QList<int> v;
        const QModelIndex b = m.index(1, 0);
        for (int i = 0; i < m.rowCount(b); ++i)
            v.append(m.data(m.index(i, 0, b), TSearchResultModel::BookRole).toInt());
        return v;
    };
    m.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(books(), (QList<int>{66, 2, 1}));
    m.sort(1);
    EXPECT_EQ(books(), (QList<int>{1, 2, 66}));
    // Hits of a sorted book still come from that book.
    const QModelIndex rev0 = m.index(0, 0, m.index(1, 0));
    m.sort(2, Qt::DescendingOrder);
    const QModelIndex revRow = m.index(0, 0, m.index(1, 0));
    EXPECT_EQ(m.rowCount(revRow), 3);
    EXPECT_EQ(m.data(m.index(0, 0, revRow), TSearchResultModel::VerseIndexRole).toInt(), rev);
    (void)rev0;
}

TEST(SearchResultModel, PercentHalvesRoundToEven)
{
    struct Case {
        int part, total, want;
    };
    const Case cases[] = {{1, 8, 12}, {3, 8, 38}, {1, 3, 33}, {2, 3, 67}, {1, 200, 0}, {3, 200, 2}, {5, 5, 100}, {1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.part) + "/" + std::to_string(c.total));
        EXPECT_EQ(TSearchResultModel::RoundPercent(c.part, c.total), c.want);
    }
}

TEST(SearchResultModel, MatchSuffix)
{
    struct Case {
        int O, S, L, M;
        bool show;
        const char16_t* want;
    };
    const Case cases[] = {
        {0, 0, 0, 0, true, u""},         {3, 0, 0, 0, true, u" [O: 3]"},
        {3, 1, 0, 0, true, u" [O: 3| S: 1]"}, {0, 2, 0, 4, true, u" [S: 2| M: 4]"},
        {3, 0, 0, 0, false, u""},        {1, 0, 2, 3, true, u" [O: 1| L: 2| M: 3]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSearchResultModel::MatchSuffix(c.O, c.S, c.L, c.M, c.show), QString::fromUtf16(c.want));
}

// ---- History ----

TEST(BibleSearchHistory, RecordsDedupsAndTrims)
{
    using namespace BibleSearch;
    auto* v1 = reinterpret_cast<TVolume*>(0x10);
    auto* v2 = reinterpret_cast<TVolume*>(0x20);
    TSearchHistory h;
    TSearchParams p;
    p.phrase = u"love"_s;
    p.vols = {v1};
    EXPECT_TRUE(RecordSearch(h, p, 3));
    p.ignoreCase = true;
    EXPECT_FALSE(RecordSearch(h, p, 3));  // same text, same Bibles
    p.vols = {v2};
    EXPECT_TRUE(RecordSearch(h, p, 3));
    p.phrase = u"Love"_s;
    EXPECT_TRUE(RecordSearch(h, p, 3));
    ASSERT_EQ(h.size(), 3);
    p.phrase = u"faith"_s;
    EXPECT_TRUE(RecordSearch(h, p, 3));
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h.first()->phrase, u"faith"_s);
    EXPECT_EQ(h.last()->phrase, u"love"_s);
    EXPECT_EQ(h.last()->vols, TVolumes{v2});
}

TEST(BibleSearchHistory, SaveLeavesNoStaleKeysAndLoadDropsUninstalledBibles)
{
    using namespace BibleSearch;
    TMemIniFile ini{QString()};
    TSearchHistory h;
    for (const QString& q : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) {
        auto p = std::make_shared<TSearchParams>();
        p->phrase = q;
        h.append(p);
    }
    SaveSearchHistory(ini, u"s"_s, h);
    EXPECT_EQ(ini.ReadString(u"s"_s, u"dsv.history.3.phrase"_s, {}), u"d"_s);
    h.resize(2);
    SaveSearchHistory(ini, u"s"_s, h);
    EXPECT_FALSE(ini.ValueExists(u"s"_s, u"dsv.history.2.phrase"_s));
    EXPECT_FALSE(ini.ValueExists(u"s"_s, u"dsv.history.3.voltitles"_s));
    ini.WriteString(u"s"_s, u"dsv.history.0.voltitles"_s, u"NotInstalled"_s);
    TVolumeManager volMgr;
    TSearchHistory loaded;
    LoadSearchHistory(ini, u"s"_s, loaded, volMgr);
    EXPECT_TRUE(loaded.isEmpty());
}

// After a reload of the Bibles every item names the new volume, once: an
// item shared by the common and a view's own history, and a new volume
// that has the address of an old one freed before it was made (A -> B,
// B -> C), still ends on the volume read in place of its own.
TEST(BibleSearchHistory, ReloadedVolumesTakeEachItemsPlaceOnce)
{
    using namespace BibleSearch;
    auto* a = reinterpret_cast<TVolume*>(0x10);
    auto* b = reinterpret_cast<TVolume*>(0x20);
    auto* c = reinterpret_cast<TVolume*>(0x30);
    auto* other = reinterpret_cast<TVolume*>(0x40);
    const QHash<TVolume*, TVolume*> reloaded{{a, b}, {b, c}};
    auto shared = std::make_shared<TSearchParams>();
    shared->vols = {a, other};
    auto own = std::make_shared<TSearchParams>();
    own->vols = {b};
    TSearchHistory common{shared}, view{shared, own};
    TakeReloaded({&common, &view, nullptr}, reloaded);
    EXPECT_EQ(shared->vols, (TVolumes{b, other}));
    EXPECT_EQ(own->vols, TVolumes{c});
}

// ---- Ranges ----

TEST(SearchRanges, RoundTripsAndBadInput)
{
    using namespace SearchRanges;
    EXPECT_TRUE(RangeToString({}).isEmpty());
    EXPECT_TRUE(RangeFromString(QString()).isEmpty());
    const QString s = u"40.1.1-40.28.20|43.1.1-43.21.25"_s;
    const TBCVRs r = RangeFromString(s);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[1].fbi(), 43);
    EXPECT_EQ(RangeToString(r), s);
    EXPECT_EQ(RangeToString(RangeFromString(u"\"1.1.1\"|junk"_s)), u"1.1.1|"_s + _BCVR2Str(BCVR0));

    TMemIniFile ini{QString()};
    SaveRangeToIni(ini, r, kRangesSection, u"mine"_s);
    EXPECT_EQ(LoadRangeFromIni(ini, kRangesSection, u"mine"_s), r);
    ini.WriteString(kRangesSection, u"broken"_s, u"nothing here"_s);
    EXPECT_TRUE(LoadRangeFromIni(ini, kRangesSection, u"broken"_s).isEmpty());
    EXPECT_TRUE(LoadRangeFromIni(ini, kRangesSection, u"missing"_s).isEmpty());
    // A stored range that names no place resolves to nothing to search.
    EXPECT_TRUE(ResolveSearchRange(20, 1, LoadRangeFromIni(ini, kRangesSection, u"broken"_s), {}).isEmpty());
}

TEST(SearchRanges, NamesThatTheStoreCannotHoldAreRefused)
{
    struct Case {
        const char16_t* name;
        bool ok;
    };
    const Case cases[] = {{u"Gospels", true}, {u"  ", false}, {u"a=b", false}, {u"a\nb", false},
                          {u"[x]", false}, {u";x", false}, {u"x;y", true}};
    for (const Case& c : cases)
        EXPECT_EQ(SearchRanges::IsValidRangeName(QString::fromUtf16(c.name)), c.ok) << QString::fromUtf16(c.name).toStdString();
}

TEST(SearchRanges, DefaultRangesEndAtTheLastVerseOfTheirBooks)
{
    ASSERT_EQ(DEFAULT_SEARCH_RANGES().size(), CUSTOM_RANGES_FIRST_INDEX);
    for (int i = 0; i < CUSTOM_RANGES_FIRST_INDEX; ++i) {
        const TBCVRs r = ResolveSearchRange(i, 1, {}, {});
        ASSERT_FALSE(r.isEmpty()) << i;
        const TBCVR& last = r.last();
        EXPECT_EQ(_VerseFromBCV(last.tBCV) + 1, gc_Bk1stVs[last.tbi() + 1]) << i;
    }
}

TEST(BibleSearchRun, TheTimingReportNamesWhatWasSearchedAndHow)
{
    BibleSearch::TSearchParams p;
    p.typ = BibleSearch::spRegEx;
    p.phrase = u"lo.e"_s;
    p.ignoreCase = true;
    BibleSearch::TTimingFacts f;
    f.bibles = {u"KJV"_s, u"WEB"_s};
    f.verseSearchCnt = 62204;
    f.matches = true;
    f.group = true;  // statistics off: no grouping either
    f.program = u"1.2.3.4"_s;
    f.start = QDateTime(QDate(2026, 1, 1), QTime(10, 0));
    f.end = f.start.addMSecs(2500);
    EXPECT_EQ(BibleSearch::TimingReport(p, f),
              u"Bible search time/results:\r\nBible:KJV\r\n\tWEB\r\nSearch Text:lo.e\r\nVerses search count: 62204"
              u"\r\nMode: Regex\r\nIgnore Case ON\r\nIgnore Diacritics OFF\r\nIgnore Punctuation OFF\r\nMatches ON"
              u"\r\nStatistics OFF\r\nGroup Statistics OFF\r\nQuorvel:1.2.3.4\r\n (MilliSecs: 2500)\r\n or (Secs: 2)"_s);
}

// The statistics of a search stop with it: a stop asked while they are
// gathered ends the gathering at once and leaves no partial highlight table.
TEST(BibleSearchRun, GatheringStatisticsStopsWhenAsked)
{
    TBibleSearchRunner runner;
    auto out = RunToEnd(runner, Request(u"love"_s, {NewTestament()}));
    ASSERT_TRUE(out);
    TSearchResults& r = *out->results[0];
    ASSERT_GT(r.Size(), 100);
    TSearchTexts texts;
    texts.Load(OT_VERSE_COUNT + 1, VERSE_COUNT, FakeVerse);
    int asked = 0;
    r.FDoStats = true;
    EXPECT_FALSE(SearchStats::GatherStats(r, texts, {}, [&] { return ++asked > 1; }));
    EXPECT_TRUE(r.CntM[cfHi].cntm.isEmpty());
    EXPECT_LE(asked, 2) << "asked between hits, not only at the end";
    r.FDoStats = true;
    EXPECT_TRUE(SearchStats::GatherStats(r, texts, {}));
    EXPECT_FALSE(r.CntM[cfHi].cntm.isEmpty());
}

// A large statistics table is put in text order on the search's worker, so
// that the reader's switch to text order sorts nothing on the window's
// thread; the report written in text order follows that order.
TEST(BibleSearchRun, ALargeTableComesSortedByTextFromTheWorker)
{
    TBibleSearchRunner runner;
    TBibleSearchRequest req = Request(u"verse \\d+"_s, {NewTestament()});
    req.RegexBool = true;
    req.matchBool = req.statBool = true;
    auto out = RunToEnd(runner, std::move(req));
    ASSERT_TRUE(out);
    TSearchResults& r = *out->results[0];
    const QList<TCntMRec>& words = r.CntM[cfWords].cntm;
    ASSERT_GE(words.size(), 2000);
    const QList<int> order = r.TextOrder[cfWords];
    ASSERT_EQ(order.size(), words.size()) << "made on the worker";
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    for (qsizetype k = 1; k < order.size(); k += 97)
        EXPECT_LE(c.compare(SearchStats::matchCntWRStr(SearchStats::soText, r.Title, words[order[k - 1]], false),
                            SearchStats::matchCntWRStr(SearchStats::soText, r.Title, words[order[k]], false)),
                  0);
}

// ---- The kept texts: kept by memory, read ahead ----

namespace {

constexpr qint64 kMB = 1024 * 1024;

// Memory figures for the kept texts' rule, for the time of a test: the
// process uses usageMB besides the kept texts.
struct TMemoryFigures {
    TMemoryFigures(int usageMB, int thresholdMB)
    {
        TBibleSearchRunner::DropCachedTexts();
        TBibleSearchRunner::SetMemoryProbe([usageMB, thresholdMB](int& u, int& t) {
            u = int(usageMB + TBibleSearchRunner::CachedTextsBytes() / kMB);
            t = thresholdMB;
        });
    }
    ~TMemoryFigures()
    {
        TBibleSearchRunner::SetMemoryProbe({});
        TBibleSearchRunner::DropCachedTexts();
    }
};

// A fake New Testament that counts the reads of each of its verses (any
// thread); onRead runs before each read.
struct TCountedSource {
    // padding is added to every verse.
    explicit TCountedSource(const QString& name, const QString& padding = {})
    {
        source = Source(name, OT_VERSE_COUNT + 1, VERSE_COUNT);
        source.fetch = [this, padding](int v) {
            if (onRead)
                onRead(v);
            ++reads[v];
            return FakeVerse(v) + padding;
        };
    }
    int TotalReads() const
    {
        int n = 0;
        for (const auto& r : reads)
            n += r.load();
        return n;
    }
    int MostReadsOfAVerse() const
    {
        int n = 0;
        for (const auto& r : reads)
            n = std::max(n, r.load());
        return n;
    }
    TSearchSource source;
    std::function<void(int)> onRead;
    std::array<std::atomic<int>, VERSE_COUNT + 1> reads{};
};

// The shared pool has room for a read ahead and a search at once.
void RoomForTwoWorkers()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::max(4, pool->maxThreadCount()));
}

}  // namespace

// Which kept texts go: half of what the threshold leaves free besides the
// texts may be kept; the least recently used go first; the texts a search
// reads never go.
TEST(KeptTexts, TheLeastRecentlyUsedGoUntilHalfTheFreeMemoryHoldsTheRest)
{
    using E = TBibleSearchRunner::TKeptTexts;
    struct TCase {
        const char* what;
        QList<E> entries;  // least recently used first
        int usageMB, thresholdMB;
        QList<int> dropped;
    };
    const TCase cases[] = {
        {"ample memory keeps all", {{10 * kMB, false}, {10 * kMB, false}}, 100, 1000, {}},
        {"no threshold measured keeps all", {{500 * kMB, false}}, 2000, 0, {}},
        // Besides the 300 MB of texts the process uses 700 MB: 300 MB are
        // free, of which the texts may take 150 MB.
        {"the oldest go first", {{100 * kMB, false}, {100 * kMB, false}, {100 * kMB, false}}, 1000, 1000, {0, 1}},
        {"a running search's texts stay",
         {{100 * kMB, true}, {100 * kMB, false}, {100 * kMB, false}}, 1000, 1000, {1, 2}},
        {"all in use: the budget is exceeded", {{100 * kMB, true}, {100 * kMB, true}}, 1000, 1000, {}},
        {"over the threshold all unused go",
         {{50 * kMB, false}, {50 * kMB, true}, {50 * kMB, false}}, 3000, 1000, {0, 2}},
        // A use measured before the texts were read counts them as free.
        {"a use below the texts' size", {{400 * kMB, false}, {400 * kMB, false}}, 300, 1000, {0}},
        {"exactly the budget stays", {{100 * kMB, false}, {50 * kMB, false}}, 750, 900, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TBibleSearchRunner::TextsToDrop(c.entries, c.usageMB, c.thresholdMB), c.dropped) << c.what;
}

// The texts report their size: tagged and plain (once when they are the
// same), then each folded list made.
TEST(KeptTexts, TheTextsKnowTheirSize)
{
    TSearchTexts texts;
    texts.Load(1, 1000, [](int v) { return v % 2 ? u"plain words only"_s : u"tagged<WG25> words"_s; });
    const qint64 loaded = texts.Bytes();
    // 1000 plain texts of 16 and 12 characters and 500 tagged ones of 18, a
    // byte each character; the other 500 tagged ones are the plain ones.
    const qint64 characters = 500 * 16 + 500 * 12 + 500 * 18;
    EXPECT_GE(loaded, characters);
    EXPECT_LE(loaded, characters + 2000 * 8);
    // These texts fold to themselves: the list holds only their places.
    texts.Folded(true, true, true);
    const qint64 folded = texts.Bytes();
    EXPECT_GT(folded, loaded);
    EXPECT_LE(folded, loaded + 1000 * 8);
    texts.Folded(true, true, true);
    EXPECT_EQ(texts.Bytes(), folded) << "a list made once counts once";
    texts.DropFolded();
    EXPECT_EQ(texts.Bytes(), loaded);
}

// Ten Bibles searched twice in a row: with the memory for them, each verse
// of each is read once, and the results keep the order of the Bibles.
TEST(KeptTexts, TenBiblesSearchedAgainAreNotReadAgainAndStayInOrder)
{
    const TMemoryFigures memory(200, 4000);
    RoomForTwoWorkers();
    std::vector<std::unique_ptr<TCountedSource>> bibles;
    QList<TSearchSource> sources;
    QStringList names;
    for (int i = 0; i < 10; ++i) {
        names.append(u"Ten%1"_s.arg(i));
        bibles.push_back(std::make_unique<TCountedSource>(names.last()));
        sources.append(bibles.back()->source);
    }
    TBibleSearchRunner runner;
    for (int round = 0; round < 2; ++round) {
        auto out = RunToEnd(runner, Request(u"love"_s, sources));
        ASSERT_TRUE(out);
        ASSERT_EQ(out->results.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(out->results[i]->Description(), names[i]) << "round " << round;
            EXPECT_EQ(Found(*out, i).size(), Found(*out, 0).size());
        }
        for (const auto& b : bibles)
            EXPECT_EQ(b->MostReadsOfAVerse(), 1) << b->source.description.toStdString() << " round " << round;
    }
    EXPECT_EQ(TBibleSearchRunner::CachedTextsKeys().size(), 10);
}

// With room for about two Bibles the least recently used go, but the
// Bibles a running search reads stay for the whole run.
TEST(KeptTexts, ShortMemoryDropsTheOldestButNotTheRunningSearchs)
{
    // Verses of some size: the rule counts whole MB.
    const QString pad = u" And He Said, Let There Be Light; And There Was Light."_s.repeated(3);
    TCountedSource probe(u"SizeProbe"_s, pad);
    qint64 one = 0;
    {
        const TMemoryFigures memory(0, 0);
        TBibleSearchRunner::CachedTexts(probe.source)->Folded(true, true, true);
        one = TBibleSearchRunner::CachedTextsBytes();
    }
    ASSERT_GT(one, kMB);
    // The process uses 100 MB besides the texts; the threshold leaves room
    // for five Bibles' texts (give or take half of one), of which half may
    // be kept.
    const int usageMB = 100;
    const int thresholdMB = int(usageMB + (5 * one + kMB / 2) / kMB);
    const TMemoryFigures memory(usageMB, thresholdMB);
    TCountedSource a(u"A"_s, pad), b(u"B"_s, pad), c(u"C"_s, pad), d(u"D"_s, pad);
    for (TCountedSource* s : {&a, &b, &c, &d})
        TBibleSearchRunner::CachedTexts(s->source)->Folded(true, true, true);
    TBibleSearchRunner::TrimCachedTexts();
    EXPECT_EQ(TBibleSearchRunner::CachedTextsKeys(), (QStringList{c.source.cacheKey, d.source.cacheKey}));

    // A search over A, B and C: while it reads the last one, all three are kept.
    QStringList keptDuringRun;
    int lastVerses = 0;
    TBibleSearchRunner runner;
    TBibleSearchRequest req = Request(u"love"_s, {a.source, b.source, c.source});
    req.evaluator = [&](int verse, const QString&) {
        if (verse == VERSE_COUNT && ++lastVerses == 3)
            keptDuringRun = TBibleSearchRunner::CachedTextsKeys();
        return false;
    };
    ASSERT_TRUE(RunToEnd(runner, std::move(req)));
    for (TCountedSource* s : {&a, &b})
        EXPECT_TRUE(keptDuringRun.contains(s->source.cacheKey)) << s->source.description.toStdString();
    EXPECT_TRUE(keptDuringRun.contains(c.source.cacheKey));
}

// Read ahead, a search finds the texts ready: nothing is read again.
TEST(ReadAhead, ASearchAfterItReadsNothing)
{
    const TMemoryFigures memory(200, 4000);
    TCountedSource s(u"Ahead"_s);
    std::atomic<int> policy{-1}, nice{-100};
    s.onRead = [&policy, &nice](int v) {
        if (v == OT_VERSE_COUNT + 1) {
            policy = sched_getscheduler(0);
            nice = getpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)));
        }
    };
    TSearchReadAhead ahead;
    ahead.Start({s.source}, true, TIgnoreType{});
    ahead.Wait();
    EXPECT_EQ(ahead.BiblesReady(), 1);
    EXPECT_GE(ahead.LastElapsedMs(), 0);
    const int read = s.TotalReads();
    EXPECT_EQ(read, VERSE_COUNT - OT_VERSE_COUNT);
    // Lowered, but never to idle scheduling, which a busy machine starves.
    EXPECT_EQ(policy.load(), SCHED_OTHER);
    EXPECT_EQ(nice.load(), TSearchReadAhead::kNice);
    TBibleSearchRunner runner;
    auto out = RunToEnd(runner, Request(u"love"_s, {s.source}));
    ASSERT_TRUE(out);
    EXPECT_FALSE(Found(*out).isEmpty());
    EXPECT_EQ(s.TotalReads(), read);
}

// The closing flag stops a read ahead at the next verse; the next Bible is
// not started, and a search later reads the rest of the Bible.
TEST(ReadAhead, TheClosingFlagStopsIt)
{
    const TMemoryFigures memory(200, 4000);
    TCountedSource first(u"Closing1"_s), second(u"Closing2"_s);
    const int stopAt = OT_VERSE_COUNT + 100;
    first.onRead = [stopAt](int v) {
        if (v == stopAt)
            g_ShutdownRequested = true;
    };
    TSearchReadAhead ahead;
    ahead.Start({first.source, second.source}, true, TIgnoreType{});
    ahead.Wait();
    g_ShutdownRequested = false;
    EXPECT_EQ(first.TotalReads(), 100);
    EXPECT_EQ(second.TotalReads(), 0);
    EXPECT_EQ(ahead.BiblesReady(), 0);
    EXPECT_FALSE(ahead.IsRunning());

    first.onRead = nullptr;
    TBibleSearchRunner runner;
    auto out = RunToEnd(runner, Request(u"love"_s, {first.source}));
    ASSERT_TRUE(out);
    EXPECT_EQ(Found(*out).size(), (VERSE_COUNT / 7) - (OT_VERSE_COUNT / 7));
    EXPECT_EQ(first.TotalReads(), VERSE_COUNT - OT_VERSE_COUNT);
    EXPECT_EQ(first.MostReadsOfAVerse(), 1);
}

// The program's end stops a search as it stops a read ahead: while it reads
// its Bible or while it goes through the verses read, at the next verse. A
// search left to its last verse held the program's exit, and the lock a
// restart asks for, long after the window had gone.
TEST(BibleSearchRun, TheProgramsEndStopsASearchAtTheNextVerse)
{
    const struct {
        const char* name;
        int stopAt;  // the verse whose read marks the end
        int reads;
    } cases[] = {{"while reading", OT_VERSE_COUNT + 100, 100},
                 {"after the last verse read", VERSE_COUNT, VERSE_COUNT - OT_VERSE_COUNT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCountedSource s(u"Ending"_s + QString::fromLatin1(c.name));
        s.onRead = [stopAt = c.stopAt](int v) {
            if (v == stopAt)
                g_ShutdownRequested = true;
        };
        TBibleSearchRunner runner;
        auto out = RunToEnd(runner, Request(u"love"_s, {s.source}));
        g_ShutdownRequested = false;
        ASSERT_TRUE(out);
        EXPECT_TRUE(out->cancelled);
        EXPECT_EQ(s.TotalReads(), c.reads);
        EXPECT_LE(out->verseSearchCnt, 1) << "verses gone through after the end";
    }
}

// A search that comes while its Bible is being read ahead takes that read
// over: every verse is read once.
TEST(ReadAhead, ASearchDuringTheReadWaitsForIt)
{
    const TMemoryFigures memory(200, 4000);
    RoomForTwoWorkers();
    TCountedSource s(u"During"_s);
    const QString key = s.source.cacheKey;
    std::atomic<bool> searchWaited{false};
    s.onRead = [&](int v) {
        if (v != OT_VERSE_COUNT + 10)
            return;
        // The read ahead holds here until the search waits for its texts.
        QElapsedTimer t;
        t.start();
        while (!TBibleSearchRunner::CachedTextsAwaited(key) && t.elapsed() < 30000)
            QThread::yieldCurrentThread();
        searchWaited = TBibleSearchRunner::CachedTextsAwaited(key);
    };
    TSearchReadAhead ahead;
    ahead.Start({s.source}, true, TIgnoreType{});
    TBibleSearchRunner runner;
    auto out = RunToEnd(runner, Request(u"love"_s, {s.source}));
    ahead.Wait();
    ASSERT_TRUE(out);
    EXPECT_TRUE(searchWaited);
    EXPECT_EQ(Found(*out).size(), (VERSE_COUNT / 7) - (OT_VERSE_COUNT / 7));
    EXPECT_EQ(s.MostReadsOfAVerse(), 1);
    EXPECT_EQ(s.TotalReads(), VERSE_COUNT - OT_VERSE_COUNT);
}

// A search never waits behind a read ahead that the machine holds back: it
// takes the reading over at once, and reads the verse the read ahead is
// stuck in itself when that does not come soon.
TEST(ReadAhead, ASearchTakesAStalledReadOverWithoutWaitingForIt)
{
    const TMemoryFigures memory(200, 4000);
    RoomForTwoWorkers();
    TCountedSource s(u"Stalled"_s);
    const int stuck = OT_VERSE_COUNT + 10;
    std::atomic<bool> searchEnded{false}, stalled{false}, endedWhileStalled{false};
    s.onRead = [&](int v) {
        if (v != stuck || stalled.exchange(true))
            return;
        // The read ahead gets no processor until the search has ended.
        QElapsedTimer t;
        t.start();
        while (!searchEnded && t.elapsed() < 30000)
            QThread::msleep(1);
        endedWhileStalled = searchEnded.load();
    };
    TSearchReadAhead ahead;
    ahead.Start({s.source}, true, TIgnoreType{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.load(); }, 30000));
    TBibleSearchRunner runner;
    auto out = RunToEnd(runner, Request(u"love"_s, {s.source}));
    searchEnded = true;
    ahead.Wait();
    ASSERT_TRUE(out);
    EXPECT_TRUE(endedWhileStalled) << "the search waited for the read ahead";
    EXPECT_EQ(Found(*out).size(), (VERSE_COUNT / 7) - (OT_VERSE_COUNT / 7));
    // Only the verse the read ahead was stuck in is read twice.
    EXPECT_EQ(s.TotalReads(), VERSE_COUNT - OT_VERSE_COUNT + 1);
    EXPECT_EQ(s.reads[stuck].load(), 2);
}

// While a search runs, the read ahead of another Bible reads nothing (the
// lowered thread would hold a volume or the allocator the search may need);
// once the search has ended it goes on where it stopped, each verse read
// once.
TEST(ReadAhead, GivesWayWhileASearchRunsAndGoesOnAfter)
{
    const TMemoryFigures memory(200, 4000);
    RoomForTwoWorkers();
    TCountedSource ahead(u"GiveWayAhead"_s), searched(u"GiveWaySearched"_s);
    std::atomic<bool> slow{true};
    ahead.onRead = [&slow](int) {
        if (slow)
            QThread::usleep(300);
    };
    std::atomic<int> aheadAtSearch{-1}, aheadLater{-1};
    searched.onRead = [&](int v) {
        if (v != OT_VERSE_COUNT + 100)
            return;
        // The read ahead has seen the search by now (it looks before each
        // verse); from here on it reads no further verse.
        QThread::msleep(50);
        aheadAtSearch = ahead.TotalReads();
        QThread::msleep(150);
        aheadLater = ahead.TotalReads();
    };
    TSearchReadAhead readAhead;
    readAhead.Start({ahead.source}, true, TIgnoreType{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.TotalReads() > 50; }, 30000));
    TBibleSearchRunner runner;
    auto out = RunToEnd(runner, Request(u"love"_s, {searched.source}));
    ASSERT_TRUE(out);
    EXPECT_EQ(Found(*out).size(), (VERSE_COUNT / 7) - (OT_VERSE_COUNT / 7));
    EXPECT_GT(aheadAtSearch.load(), 50);
    EXPECT_LT(aheadAtSearch.load(), VERSE_COUNT - OT_VERSE_COUNT) << "the read ahead ended before the search";
    EXPECT_EQ(aheadLater.load(), aheadAtSearch.load()) << "the read ahead read on during the search";
    slow = false;
    readAhead.Wait();
    EXPECT_EQ(readAhead.BiblesReady(), 1);
    EXPECT_EQ(ahead.TotalReads(), VERSE_COUNT - OT_VERSE_COUNT);
    EXPECT_EQ(ahead.MostReadsOfAVerse(), 1);
}

// A read ahead that waits for the searches to end can still be cancelled:
// it ends then, without reading on.
TEST(ReadAhead, ACancelWhileItGivesWayEndsIt)
{
    const TMemoryFigures memory(200, 4000);
    RoomForTwoWorkers();
    TCountedSource ahead(u"PausedAhead"_s), searched(u"PausedSearched"_s);
    ahead.onRead = [](int) { QThread::usleep(300); };
    std::atomic<bool> release{false}, held{false};
    searched.onRead = [&](int v) {
        if (v != OT_VERSE_COUNT + 100)
            return;
        held = true;
        QElapsedTimer t;
        t.start();
        while (!release && t.elapsed() < 30000)
            QThread::msleep(1);
    };
    TSearchReadAhead readAhead;
    readAhead.Start({ahead.source}, true, TIgnoreType{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.TotalReads() > 50; }, 30000));
    TBibleSearchRunner runner;
    ASSERT_TRUE(runner.Start(Request(u"love"_s, {searched.source})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 30000));
    // Given way: the read ahead is out of its pool.
    TSearchReadAhead::WaitForAllReads();
    const int read = ahead.TotalReads();
    EXPECT_TRUE(readAhead.IsRunning());
    readAhead.Cancel();
    readAhead.Wait();
    EXPECT_FALSE(readAhead.IsRunning());
    release = true;
    runner.CancelAndWait();
    TSearchReadAhead::WaitForAllReads();
    EXPECT_EQ(ahead.TotalReads(), read);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner.IsBusy(); }, 5000));
}

// A search's worker that comes to a Bible the lowered read ahead is stuck
// in takes it over, as the search itself would: the Bibles of the search
// are read side by side, not the stuck one after the others.
TEST(ReadAhead, ASearchsWorkerTakesAStalledReadOver)
{
    const TMemoryFigures memory(200, 4000);
    RoomForTwoWorkers();
    if (QThread::idealThreadCount() < 3)
        GTEST_SKIP() << "fewer than three processors";
    TCountedSource first(u"WorkerFirst"_s), second(u"WorkerSecond"_s);
    const int stuck = OT_VERSE_COUNT + 10;
    const int all = VERSE_COUNT - OT_VERSE_COUNT;
    std::atomic<bool> searchEnded{false}, stalled{false};
    second.onRead = [&](int v) {
        if (v != stuck || stalled.exchange(true))
            return;
        // The read ahead gets no processor until the search has ended.
        QElapsedTimer t;
        t.start();
        while (!searchEnded && t.elapsed() < 30000)
            QThread::msleep(1);
    };
    std::atomic<bool> sideBySide{false};
    first.onRead = [&](int v) {
        if (v != VERSE_COUNT)
            return;
        // The search's own Bible waits at its last verse for the other one.
        QElapsedTimer t;
        t.start();
        while (second.TotalReads() < all && t.elapsed() < 10000)
            QThread::msleep(1);
        sideBySide = second.TotalReads() >= all;
    };
    TSearchReadAhead readAhead;
    readAhead.Start({second.source}, true, TIgnoreType{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.load(); }, 30000));
    TBibleSearchRunner runner;
    auto out = RunToEnd(runner, Request(u"love"_s, {first.source, second.source}));
    searchEnded = true;
    readAhead.Wait();
    ASSERT_TRUE(out);
    ASSERT_EQ(out->results.size(), 2u);
    EXPECT_TRUE(sideBySide) << "the stuck Bible was read only after the first";
    EXPECT_EQ(Found(*out, 1).size(), Found(*out, 0).size());
    EXPECT_EQ(second.MostReadsOfAVerse(), 2);
    EXPECT_EQ(second.reads[stuck].load(), 2);
}

// The Bibles of a search are read side by side on the free workers, not
// one after the other.
TEST(KeptTexts, TheBiblesOfASearchAreReadSideBySide)
{
    const TMemoryFigures memory(200, 4000);
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::max(6, pool->maxThreadCount()));
    if (QThread::idealThreadCount() < 5)
        GTEST_SKIP() << "fewer than five processors";
    std::vector<std::unique_ptr<TCountedSource>> bibles;
    QList<TSearchSource> sources;
    std::atomic<int> inside{0};
    std::atomic<bool> together{false};
    for (int i = 0; i < 4; ++i) {
        bibles.push_back(std::make_unique<TCountedSource>(u"Side%1"_s.arg(i)));
        bibles.back()->onRead = [&](int v) {
            if (v != OT_VERSE_COUNT + 1)
                return;
            // Each Bible's first verse waits until three Bibles are at it.
            ++inside;
            QElapsedTimer t;
            t.start();
            while (inside.load() < 3 && !together && t.elapsed() < 5000)
                QThread::msleep(1);
            if (inside.load() >= 3)
                together = true;
            --inside;
        };
        sources.append(bibles.back()->source);
    }
    TBibleSearchRunner runner;
    auto out = RunToEnd(runner, Request(u"love"_s, sources));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->results.size(), 4u);
    EXPECT_TRUE(together) << "three Bibles were never read at once";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Found(*out, i).size(), Found(*out, 0).size());
}

// Before a Bible is read again or closed, the search and the read ahead let
// go of it: once CancelAndWait and WaitForAllReads return, no verse of either
// is read any more.
TEST(ReadAhead, SearchAndReadAheadLetGoOfTheirBibles)
{
    const TMemoryFigures memory(200, 4000);
    RoomForTwoWorkers();
    TCountedSource ahead(u"LetGoAhead"_s), searched(u"LetGoSearched"_s);
    std::atomic<bool> inAhead{false}, inSearch{false};
    ahead.onRead = [&](int) {
        inAhead = true;
        QThread::usleep(200);
        inAhead = false;
    };
    searched.onRead = [&](int) {
        inSearch = true;
        QThread::usleep(200);
        inSearch = false;
    };
    TSearchReadAhead readAhead;
    readAhead.Start({ahead.source}, true, TIgnoreType{});
    // The read ahead gives way to the search, which it has begun before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.TotalReads() > 20; }, 30000));
    TBibleSearchRunner runner;
    ASSERT_TRUE(runner.Start(Request(u"love"_s, {searched.source})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return searched.TotalReads() > 20; }, 30000));

    readAhead.Cancel();
    runner.CancelAndWait();
    TSearchReadAhead::WaitForAllReads();
    EXPECT_FALSE(inAhead);
    EXPECT_FALSE(inSearch);
    const int a = ahead.TotalReads(), s = searched.TotalReads();
    QTest::qWait(100);
    EXPECT_EQ(ahead.TotalReads(), a);
    EXPECT_EQ(searched.TotalReads(), s);
    EXPECT_LT(a, VERSE_COUNT - OT_VERSE_COUNT);
    EXPECT_LT(s, VERSE_COUNT - OT_VERSE_COUNT);
    // The end of the run still reaches the runner.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner.IsBusy(); }, 5000));
}
