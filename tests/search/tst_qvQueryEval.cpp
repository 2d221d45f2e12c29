// The query evaluator on a small tagged Bible: ten verses around the end of
// Genesis and of Exodus 1, so that NEAR meets a book end and a chapter end.
#include "qvFilters.h"
#include "qvSearchTexts.h"
#include "qvVersification.h"
#include "uSearchBnfParser.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QString>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The NEAR cases rely on verse indexes running on without a gap over chapter and book ends. G26 +
// 1 is E1 and E22 + 1 is E2_1, so an offset of 1 from G26 lands in the next book.
const int G24 = GlobalUtils::getVerseIndex(1, 50, 24);
const int G25 = G24 + 1;
const int G26 = G24 + 2;
const int E1 = GlobalUtils::getVerseIndex(2, 1, 1);
const int E21 = GlobalUtils::getVerseIndex(2, 1, 21);
const int E22 = E21 + 1;
const int E2_1 = GlobalUtils::getVerseIndex(2, 2, 1);
const int E2_2 = E2_1 + 1;

// Looked up with value(), so a verse that is not listed gives an empty string and not an error.
// The map is built on the first call and then handed out by reference.
const QMap<int, QString>& FakeBible()
{
    static const QMap<int, QString> verses = {
        {G24, u"And Joseph<WH3130> said<WH559> unto his brethren<WH251>, I die<WH4191>: and God<WH430> will surely "
              u"visit<WH6485> you."_s},
        {G25, u"And Joseph took an oath of the children of Israel, saying, God will surely visit you, and ye shall "
              u"carry up my bones from hence."_s},
        {G26, u"So Joseph died, being an hundred and ten years old: and they embalmed him.<CM>"_s},
        {E1, u"<TS>The Second Book of Moses<Ts>Now these are the names of the children of Israel, which came into "
             u"Egypt.<RF>Heb. Shemoth<Rf>"_s},
        {E1 + 1, u"Reuben, Simeon, Levi, and Judah,"_s},
        {E1 + 2, u"Issachar, Zebulun, and Benjamin,"_s},
        {E21, u"because the midwives feared God, that he made them houses."_s},
        {E22, u"And Pharaoh charged all his people, saying, Every son that is born ye shall cast into the river."_s},
        {E2_1, u"And there went a man of the house of Levi, and took to wife a daughter of Levi."_s},
        {E2_2, u"And the woman<WH802> conceived<WH2029><WTV-QW3FS l=\"h\u0101r\u00E2h\">, and bare<WH3205><WTV-QW3FS "
               u"l=\"y\u0101lad\"> a son<WH1121><WTN-MS>: and when she saw him that he was a goodly child, she "
               u"hid him three months."_s},
    };
    return verses;
}

// stripAllTags6 changes its argument in place, hence the copy. The contents of titles and
// footnotes must go along with their tags: the rows for "moses" and "shemoth" in E1 expect no
// match.
QString Plain(const QString& t)
{
    QString p = t;
    Filters::stripAllTags6(p);
    return p;
}

// Stands in for the text source that the evaluator asks for the verse at idx + offset. A target of
// 0 means the offset ran past a limit set by breakOn or by the range 1 to 31102, and is reported
// through oob. A verse inside the range but not in the map is different: empty text with oob
// false. Tags stay in the text when STAG_STRONG is requested.
TTextIdxWCB FakeCallback(TNearBreak breakOn)
{
    return [breakOn](int idx, int offset, TSearchTags tags, bool& oob) -> QString {
        const int v = TSearchTexts::NearTarget(idx, offset, 1, 31102, breakOn);
        oob = v == 0;
        if (oob)
            return QString();
        const QString t = FakeBible().value(v);
        return (tags & STAG_STRONG) ? t : Plain(t);
    };
}

// Parser settings with the defaults that most cases use. Parse passes them by position, so a new
// field must also be put in the right place there.
struct TOpts {
    bool ww = false, ic = true, id = true, ip = true;
    int defOp = 1;
    int nearV = 3, nearW = 30;
    bool nearVerses = true, nearWords = false, split = false, grp = false;
    TNearBreak breakOn = TNearBreak::Books;
    bool callback = true;
};

// With callback off the parser gets an empty function, which NearWithoutCallbackRaises needs.
std::unique_ptr<TaaSearchParser> Parse(const QString& q, const TOpts& o = {})
{
    return std::make_unique<TaaSearchParser>(q, o.callback ? FakeCallback(o.breakOn) : TTextIdxWCB(), o.ww, o.ic,
                                             o.id, o.ip, o.defOp, o.nearV, o.nearW, o.nearVerses, o.nearWords,
                                             o.split, o.grp);
}

// from and to are verse offsets relative to the evaluated verse: -1 and 1 mean that the match
// reaches from the verse before to the verse after.
struct TResult {
    bool match = false;
    int from = 0, to = 0;
    TMatchRec m;
};

// One verse evaluated as the search run does it.
TResult Eval(TaaSearchParser& p, int idx, bool matchBool = true, bool statBool = true)
{
    TResult r;
    // One parser may be evaluated several times, so BeginVerse comes before each EvalW, and the
    // NEAR data starts out fresh as well.
    p.BeginVerse(true);
    TNearWData nw;
    // The text passed in has no tags, so operands such as H430 can match here only through the
    // tagged text that the callback returns.
    r.match = p.EvalW(Plain(FakeBible().value(idx)), p.Root(), idx, r.from, r.to, nw, r.m, matchBool, statBool);
    return r;
}

// A row that leaves out from and to expects the range 0 to 0. For a row with match false the range
// is not compared.
struct TEvalCase {
    const char16_t* query;
    int verse;
    bool match;
    int from = 0, to = 0;
    TOpts opts = {};
};

}  // namespace

// Evaluates each row twice on the same parser, first without and then with counting. The outcome
// must not depend on the counting flags or on what the first evaluation left behind.
TEST(EvalW, FakeBibleCases)
{
    // With None, NEAR runs over a book end: "joseph near2 egypt" at G26 finds egypt in E1 and
    // gives 0 to 1, while the default Books finds nothing.
    TOpts none;
    none.breakOn = TNearBreak::None;
    // Chapters stops earlier than the default: from E22, levi in E2_1 is one verse away but in the
    // next chapter.
    TOpts chapters;
    chapters.breakOn = TNearBreak::Chapters;
    TOpts words;
    words.nearVerses = false;
    words.nearWords = true;
    // Whole words: "so" then no longer matches inside "son" in E22.
    TOpts ww;
    ww.ww = true;
    // Some rows worked out. In G25, "joseph near2 oath" gives -1 to 1, since oath stands in G25
    // and joseph in G24, G25 and G26. From G24 the same query gives 0 to 1. In "Joseph said unto",
    // unto is two words from joseph, so @1 fails and @2 matches; "said @1 joseph" shows that the
    // order of the operands does not matter. NEXT is strict: "{god surely visit}" fails because
    // "will" stands between.
    const TEvalCase cases[] = {
        {u"levi", E2_1, true},
        {u"not joseph", E1, true},
        {u"not joseph", G25, false},
        {u"joseph xor god", G26, true},
        {u"joseph xor god", G25, false},
        {u"lev*", E2_1, true},
        {u"l?vi", E2_1, true},
        {u"\"surely visit\"", G25, true},
        {u"son", E22, true},
        {u"so", E22, false, 0, 0, ww},
        {u"so", E22, true},
        {u"H430", G24, true},
        {u"H430", G25, false},
        {u"h6485", G24, true},
        {u"m/V-QW3FS", E2_2, true},
        {u"m/V-QW?FS", E2_2, true},
        {u"m/N-[MF]S", E2_2, true},
        {u"m/V-QW3MS", E2_2, false},
        {u"harah@V*", E2_2, false},  // m/ missing: a word
        {u"m/harah@V*", E2_2, true},
        {u"m/harah@V*", E1, false},
        // The title and the footnote are no verse text.
        {u"moses", E1, false},
        {u"shemoth", E1, false},
        // NEAR in verses, also across a chapter and a book end.
        {u"joseph near2 oath", G25, true, -1, 1},  // joseph also stands in the verses around
        {u"oath near2 carry", G25, true, 0, 0},
        {u"joseph near2 oath", G24, true, 0, 1},
        {u"oath near2 embalmed", G25, true, 0, 1},
        {u"joseph near2 egypt", G26, false},
        {u"joseph near2 egypt", G26, true, 0, 1, none},
        {u"egypt #3 embalmed", E1, true, -1, 0, none},
        {u"pharaoh near1 levi", E22, true, 0, 1},
        {u"pharaoh near1 levi", E22, false, 0, 0, chapters},
        {u"reuben near5 pharaoh", E1 + 1, false},  // Exodus 1:7 and on are not in the fake Bible
        {u"(joseph near1 oath) and god", G24, true, 0, 1},
        // NEAR in words.
        {u"joseph @1 said", G24, true},
        {u"said @1 joseph", G24, true},
        {u"joseph @1 unto", G24, false},
        {u"joseph @2 unto", G24, true},
        {u"joseph @0 joseph", G24, true},
        {u"embalmed @3 now", G26, false},
        {u"embalmed @10 now", G26, false},  // the book ends
        {u"joseph near3 unto", G24, true, 0, 0, words},
        {u"joseph nearwgrp0 H3130", G24, true},
        {u"said nearwgrp0 H3130", G24, false},
        {u"said nearwgrp1 H3130", G24, true},
        {u"joseph nearwsplit0 H3130", G24, true},
        {u"said nearwsplit1 H3130", G24, false},  // the tag is a word of its own
        {u"said nearwsplit2 H3130", G24, true},
        {u"woman nearwgrp0 m/V-QW3FS", E2_2, false},
        {u"conceived nearwgrp0 m/V-QW3FS", E2_2, true},
        // NEXT.
        {u"{surely visit}", G24, true},
        {u"{visit you}", G24, true},
        {u"{will visit}", G24, false},
        {u"{god will surely visit}", G25, true},
        {u"{god surely visit}", G25, false},
        {u"{visit H6485}", G24, true},
        {u"{surely H6485}", G24, false},
        {u"{H430 will}", G24, true},
        {u"{H430 H6485}", G24, true},
        {u"{H3130 H559 unto}", G24, true},
        {u"{joseph (said or took)}", G24, true},
        {u"{joseph (said or took)}", G25, true},
        {u"{joseph (died or took) oath}", G25, false},
        {u"{in the}", E1, false},
        {u"{children of israel}", E1, true},
        // Regression: a NEXT node is true only when its own pair matched.
        {u"{surely visit} and {joseph died}", G25, false},
        {u"{surely visit} and {joseph took}", G25, true},
        // TRANSLATED.
        {u"H430 tr god", G24, true},
        {u"H430 tr joseph", G24, false},
        {u"H6485 tr (surely and visit)", G24, true},
        {u"H2029 tr m/V-QW3FS", E2_2, true},
        {u"H1121 tr m/V-QW3FS", E2_2, false},
        {u"love tr god", G24, false},
        {u"H430 tr H430", G24, false},
    };
    for (const TEvalCase& c : cases) {
        // Names the query and the verse index in a failure message, as all rows share the same
        // assertions.
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString() + " @ " + std::to_string(c.verse));
        const auto p = Parse(QString::fromUtf16(c.query), c.opts);
        for (const bool counting : {false, true}) {
            const TResult r = Eval(*p, c.verse, counting, counting);
            EXPECT_EQ(r.match, c.match) << "counting " << counting;
            if (c.match) {
                EXPECT_EQ(r.from, c.from);
                EXPECT_EQ(r.to, c.to);
            }
        }
    }
}

// The parser in each Eval call is a temporary that is gone by the next statement, so the match
// record must not depend on it when the counters are read.
TEST(EvalW, Counting)
{
    // A lone operand: its counters, no verse totals (the caller copies them).
    TResult r = Eval(*Parse(u"levi"_s), E2_1);
    // Levi stands twice in Exodus 2:1.
    EXPECT_EQ(r.m.matchCount, 2);
    EXPECT_EQ(r.m.resmatchCount, 0);
    EXPECT_FALSE(r.m.resultBool);

    r = Eval(*Parse(u"joseph and god"_s), G25);
    EXPECT_TRUE(r.m.resultBool);
    // One joseph and one god. With an operator in the query the totals go to the res counters and
    // resultBool is set.
    EXPECT_EQ(r.m.resmatchCount, 2);
    // ASSERT and not EXPECT, because the next line indexes the list.
    ASSERT_EQ(r.m.resmatch.cntm.size(), 2);
    EXPECT_EQ(r.m.resmatch.cntm[0].m_ws, u"joseph"_s);

    // OR does not evaluate its right side when the left decides.
    r = Eval(*Parse(u"joseph or god"_s), G25);
    // God also stands in this verse; a count of 2 would mean that the right side was evaluated.
    EXPECT_EQ(r.m.resmatchCount, 1);

    r = Eval(*Parse(u"H430 and god"_s), G24);
    // The tag and the word are counted apart: H430 in the Strong's counter, god in the word
    // counter.
    EXPECT_EQ(r.m.resstrmatchCount, 1);
    EXPECT_EQ(r.m.resmatchCount, 1);
    ASSERT_EQ(r.m.resstrmatch.cntm.size(), 1);
    EXPECT_EQ(r.m.resstrmatch.cntm[0].m_ws, u"H430"_s);

    r = Eval(*Parse(u"m/V* or x"_s), E2_2);
    // Both verb tags match and the noun tag does not. The "or x" makes the query more than a lone
    // operand, so the res counters are filled.
    EXPECT_EQ(r.m.resmormatchCount, 2);
    r = Eval(*Parse(u"m/h*@V* or x"_s), E2_2);
    // Of the two verbs only the first has a lemma beginning with h, so the lemma and its
    // morphology count once each.
    EXPECT_EQ(r.m.reslemmatchCount, 1);
    EXPECT_EQ(r.m.resmormatchCount, 1);

    // TRANSLATED counts the tag with the words that render it.
    r = Eval(*Parse(u"H430 tr god"_s), G24);
    EXPECT_EQ(r.m.resstrmatchCount, 1);
    ASSERT_EQ(r.m.resstrmatch.cntm.size(), 1);
    EXPECT_EQ(r.m.resstrmatch.cntm[0].m_ws, u"H430"_s);
    // The rendering reaches back to the tag before it: in "die<WH4191>: and God<WH430>" that
    // leaves "and God".
    EXPECT_EQ(r.m.resstrmatch.cntm[0].inwsM, QStringList{u"and God"_s});

    // Regression: a wildcard word adds to the counts of earlier operands.
    r = Eval(*Parse(u"levi and l?vi and lev*"_s), E2_1);
    // Each of the three operands finds Levi twice, and 3 times 2 is 6.
    EXPECT_EQ(r.m.resmatchCount, 6);

    // NEXT counts its pair.
    r = Eval(*Parse(u"{surely visit}"_s), G25);
    EXPECT_EQ(r.m.resmatchCount, 2);
    r = Eval(*Parse(u"{god will surely visit}"_s), G25);
    // A longer sequence counts each of its words once, here four.
    EXPECT_EQ(r.m.resmatchCount, 4);
}

// G26 has joseph but not egypt, so NEAR must look at other verses and cannot without a callback.
// The parser is used again after the exception and must still work.
TEST(EvalW, NearWithoutCallbackRaises)
{
    TOpts o;
    o.callback = false;
    const auto p = Parse(u"joseph near egypt"_s, o);
    try {
        Eval(*p, G26);
        FAIL() << "no exception";
    } catch (const BooleanSearchParseException& e) {
        EXPECT_EQ(e.Message(), u"TaaSearchParser: missing callback function to evaluate NEAR operatand"_s);
    }
    // Neither operand in the verse: no need for the callback.
    EXPECT_FALSE(Eval(*p, E21).match);
}

// Eight searches over a shared text cache, each with its own parser, while
// the user-interface thread parses queries: every search finds what one
// search alone finds. Run under ThreadSanitizer this also shows that the
// parsers share no mutable state.
TEST(EvalW, ConcurrentSearchesAgreeWithASingleOne)
{
    TSearchTexts texts;
    // Loaded before any thread starts. The range goes beyond the fake verses on both sides and
    // includes the gap in Exodus 1, so searches also meet empty texts.
    texts.Load(G24 - 5, E2_2 + 5, [](int v) { return FakeBible().value(v); });
    // "levi" must stay first, as the last check reads expected[0]. The list is const, so indexing
    // it from several threads cannot detach it.
    const QStringList queries = {u"levi"_s,           u"lev* or jos*"_s,      u"m/V-QW[0-9]FS"_s, u"m/h*@V*"_s,
                                 u"joseph near2 oath"_s, u"joseph @2 unto"_s, u"{surely visit}"_s, u"H430 tr god"_s,
                                 u"not god"_s,        u"l?vi xor joseph"_s};
    // A whole search with its own parser, set up with the same values as the TOpts defaults.
    // Returns the verses found and the total of the counters.
    const auto run = [&texts](const QString& q) {
        TaaSearchParser p(q, texts.Callback(TNearBreak::Books), false, true, true, true, 1, 3, 30, true, false, false,
                          false);
        const TFoldedTexts& folded = texts.Folded(true, true, true);
        QList<int> found;
        int matches = 0;
        for (int v = texts.First(); v <= texts.Last(); ++v) {
            p.BeginVerse(true);
            // The folded texts are indexed from the first loaded verse, hence the subtraction.
            // They are set for the current verse before EvalW.
            p.SetFoldedText(texts.Plain(v), folded[v - texts.First()]);
            TNearWData nw;
            TMatchRec m;
            int f = 0, t = 0;
            if (p.EvalW(texts.Plain(v), p.Root(), v, f, t, nw, m, true, true)) {
                found.append(v);
                // A lone operand leaves the res counters at zero, so its own counters are added
                // instead.
                matches += m.resultBool ? m.resmatchCount + m.resstrmatchCount + m.resmormatchCount + m.reslemmatchCount
                                        : m.matchCount + m.strmatchCount + m.mormatchCount + m.lemmatchCount;
            }
        }
        return std::make_pair(found, matches);
    };
    // Computed on one thread before the others start, then only read.
    std::vector<std::pair<QList<int>, int>> expected;
    for (const QString& q : queries)
        expected.push_back(run(q));

    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before these variables go out of
        // scope.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Thread t starts at query t, so the threads begin on different queries. Twenty
                // rounds over ten queries run each query twice per thread.
                const int q = (t + round) % int(queries.size());
                if (run(queries[q]) != expected[q])
                    ++wrong;
            }
        });
    }
    int parsed = 0;
    // Ends by its own count after 201 parses, whether or not the searches have finished.
    while (!done.load()) {
        TaaSearchParser ui(queries[parsed % queries.size()], TTextIdxWCB(), false, true, true, true, 1, 3, 30, true,
                           false, false, false);
        (void)ui.GetRTFTextEx({}, {}, {}, false, 0, 0, 0, 0, 0, 0, 0, 0);
        if (++parsed > 200)
            done = true;
    }
    // Joining comes before the error count is read, so no search can still add to it.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // A fixed answer, since comparing runs with each other would not notice if all were wrong in
    // the same way. Levi stands in Exodus 1:2 and 2:1.
    EXPECT_EQ(expected[0].first, (QList<int>{E1 + 1, E2_1}));
}
