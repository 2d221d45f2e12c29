/*
 * Tests book search at three levels: the SQL text and bound values, queries over an in-memory
 * SQLite database, and whole runs over module files. Typed terms pass through SplitTerms and
 * PrepareSQL, verse ranges through RefEntries and PrepareRefSQL; ChooseQuery merges the two and
 * RunQuery returns the ordered records. The run tests need modules that are created and indexed
 * first, then drive one runner through claim, start, wait and collect. Busy flags set on modules
 * by a test stay set across runs until that test resets them.
 */
#include "qvBookSearch.h"
#include "qvBookSearchRun.h"
#include "qvSQLFunctions.h"
#include "uSearchBnfParser.h"

#include "../books/qvSearchIndexFixture.h"
#include "qvTestModules.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace BookSearch;

namespace {

// The defaults fold case, accents and punctuation and look in content only, so a test passes just
// what it varies. WholeWords stays false, which lets a term match inside a longer word.
TSearchParamsRec Opts(TSearchType type = stAll, bool content = true, bool subjects = false)
{
    TSearchParamsRec r;
    r.SearchType = type;
    r.IgnoreCase = r.IgnoreDiacritics = r.IgnorePunctuation = true;
    r.WholeWords = false;
    r.Content = content;
    r.Subjects = subjects;
    return r;
}

// Turns the bound values into text so that one list comparison covers both their order and
// content. An integer 43 and the string "43" look the same here, so the bound type is not checked.
QStringList Params(const TBookQuery& q)
{
    QStringList out;
    for (const QVariant& v : q.params)
        out.append(v.toString());
    return out;
}

TEST(BookSearchSql, TermsAndTheirBoundForms)
{
    struct Case {
        const char* input;
        TSearchType type;
        QStringList terms;
    };
    // The search type decides how blanks and quotes count. With stAll the double blank leaves an
    // empty term in the middle, with stAny quotes and a trailing blank vanish, and a phrase or
    // expression stays whole as typed. Empty input gives no terms at all, not one empty term.
    const Case cases[] = {
        {"grace  peace", stAll, {u"grace"_s, u""_s, u"peace"_s}},
        {"grace \"peace\"", stAny, {u"grace"_s, u"peace"_s}},
        {"grace \"peace\"", stPhrase, {u"grace \"peace\""_s}},
        {"grace ", stAny, {u"grace"_s}},
        {"gr.ce", stRegEx, {u"gr.ce"_s}},
        {"", stAny, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(SplitTerms(QString::fromUtf8(c.input), c.type), c.terms);
    }

    // The term is bound with a prefix of five digits that carries the match options. The last
    // digit is 0 for content and 1 for subjects, and the other four are the same for both here
    // because the options are the same.
    const TBookQuery content = PrepareSQL(false, {u"grace"_s}, Opts(stAll, true, false));
    EXPECT_EQ(content.sql, u"SELECT topic_id FROM content_search WHERE (Locate(decompress(data), ?))"_s);
    EXPECT_EQ(Params(content), QStringList{u"01110grace"_s});
    // "Grace" is bound as "grace": the term is folded before binding, so Locate receives it in its
    // folded form.
    const TBookQuery subj = PrepareSQL(false, {u"Grace"_s}, Opts(stAll, false, true));
    EXPECT_EQ(subj.sql, u"SELECT id as topic_id FROM topics WHERE (Locate(subject, ?))"_s);
    EXPECT_EQ(Params(subj), QStringList{u"01111grace"_s});
    // With both places searched, the subject values come before the content values. That order
    // must follow the placeholders in the two halves of the UNION, or terms would be bound with
    // the wrong last digit.
    const TBookQuery both = PrepareSQL(false, {u"a"_s, u""_s, u"b"_s}, Opts(stAll, true, true));
    EXPECT_EQ(Params(both), (QStringList{u"01111a"_s, u"01111b"_s, u"01110a"_s, u"01110b"_s}))
        << "empty terms are left out";
    EXPECT_TRUE(both.sql.contains(u" UNION "_s));
    EXPECT_TRUE(PrepareSQL(true, {u"grace"_s}, Opts(stAll, false, true)).isEmpty())
        << "a commentary with only Subjects is not searched";
    // When each term is empty the whole query is empty, rather than a SELECT without a condition
    // that would return every topic.
    EXPECT_TRUE(PrepareSQL(false, {u""_s, u""_s}, Opts()).isEmpty());
    // The apostrophe is dropped by punctuation folding, and the word travels only as a bound
    // value, so a quote in the input can't break the statement.
    const TBookQuery lords = PrepareSQL(false, {u"Lord's"_s}, Opts(stAll, true, false));
    EXPECT_FALSE(lords.sql.contains(u"Lord"_s)) << "no typed text in the SQL";
    EXPECT_EQ(Params(lords), QStringList{u"01110lords"_s});
}

TEST(BookSearchSql, VerseEntriesAndConditions)
{
    const TBCVR john316_17{_BCV(43, 3, 16), _BCV(43, 3, 17)};
    // Each verse becomes its own entry with a leading comma, so the range 3:16-17 gives two. Verse
    // 0 stands for the chapter, which the next check expands to one entry per verse.
    const QStringList refs = RefEntries({john316_17});
    EXPECT_EQ(refs, (QStringList{u",43.3.16"_s, u",43.3.17"_s}));
    EXPECT_EQ(RefEntries(TBCVRs{TBCVR{_BCV(43, 3, 0), {}}}).size(), 36) << "John 3, a whole chapter";

    const TBookQuery any = PrepareRefSQL(true, false, refs, Opts(stAny));
    EXPECT_TRUE(any.sql.contains(u"(CAST(decompress(data) AS TEXT) LIKE ? ) OR (CAST(decompress(data) AS TEXT) LIKE ? )"_s)) << any.sql.toStdString();
    EXPECT_TRUE(any.sql.contains(u"(bi=? AND ci=? AND fvi<=? AND tvi>=?) OR (bi=? AND ci=? AND fvi<=? AND tvi>=?)"_s));
    // The link patterns are bound first, then four values for each verse: book, chapter, and the
    // verse twice, once for fvi<=? and once for tvi>=?. The commas on both sides of a pattern keep
    // 43.3.16 from matching 43.3.160 or 143.3.16.
    EXPECT_EQ(Params(any), (QStringList{u"%,43.3.16,%"_s, u"%,43.3.17,%"_s, u"43"_s, u"3"_s, u"16"_s, u"16"_s,
                                        u"43"_s, u"3"_s, u"17"_s, u"17"_s}));
    const TBookQuery all = PrepareRefSQL(true, false, refs, Opts(stAll));
    EXPECT_TRUE(all.sql.contains(u"(CAST(decompress(data) AS TEXT) LIKE ? ) AND (CAST(decompress(data) AS TEXT) LIKE ? )"_s));
    EXPECT_TRUE(PrepareRefSQL(false, false, refs, Opts(stAny, false, true)).isEmpty()) << "Content off";
    EXPECT_TRUE(PrepareRefSQL(false, false, {}, Opts()).isEmpty());
}

// ---- Queries over in-memory modules ----

class MemModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own empty database. Statements on this handle call Locate and
        // decompress, which plain SQLite doesn't have. The link table is present from the start,
        // while bible_refs and rel_refs are created only by the tests that need them.
        db = sql_open(u":memory:"_s);
        sql_exec(db, u"create table topics(id integer primary key, pid integer, subject text, rel_order integer, "
                     u"content_type text)"_s);
        sql_exec(db, u"create table content_search(topic_id integer primary key, data blob)"_s);
        sql_exec(db, u"create table bible_link_search(topic_id integer primary key, data blob)"_s);
    }
    void TearDown() override { sqlite3_close_v2(db); }

    // Adds one topic with its searchable text and, if refdata is given, its verse links. A topic
    // without refdata gets no row in bible_link_search, so it can't be found by a link.
    void Topic(int id, int pid, const QString& subject, int relOrder, const QString& text, const QString& refdata = {})
    {
        sql_exec_params(db, u"insert into topics(id,pid,subject,rel_order) values(?,?,?,?)"_s,
                        {id, pid, subject, relOrder});
        // Content is stored as UTF-16 bytes, hence two bytes per unit of size(), while link data
        // below is stored as UTF-8. The explicit length also keeps a NUL inside the text from
        // cutting it short.
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        sql_exec_params(db, u"insert into content_search(topic_id,data) values(?,?)"_s, {id, CompressBlob(utf16)});
        if (!refdata.isEmpty())
            sql_exec_params(db, u"insert into bible_link_search(topic_id,data) values(?,?)"_s,
                            {id, CompressBlob(refdata.toUtf8())});
    }
    QList<int> Ids(const TModuleQuery& q, const QStringList& refs = {})
    {
        QList<int> ids;
        for (const TSearchRec& r : RunQuery(db, q, refs))
            ids.append(r.TopicID);
        return ids;
    }
    // Runs a search by words alone: the empty second query tells ChooseQuery that there are no
    // verses to look for.
    QList<int> Words(const QStringList& terms, const TSearchParamsRec& rec, bool commentary = false)
    {
        return Ids(ChooseQuery(PrepareSQL(commentary, terms, rec), {}, commentary));
    }
    sqlite3* db = nullptr;
};

TEST_F(MemModule, WordsFoundAsTypedWithoutSqlFromTheInput)
{
    Topic(1, 0, u"Grace"_s, 1, u"The Lord's grace and peace"_s);
    Topic(2, 0, u"Peace"_s, 2, u"peace be with you"_s);
    Topic(3, 0, u"Quote"_s, 3, u"he said 'no' and \"yes\" 100% sure"_s);
    Topic(4, 0, u"NUL"_s, 4, u"a"_s + QChar(0) + u"b"_s);
    EXPECT_EQ(Words({u"Lord's"_s}, Opts()), QList<int>{1});
    EXPECT_EQ(Words({u"grace"_s, u""_s, u"peace"_s}, Opts(stAll)), QList<int>{1}) << "two blanks between words";
    EXPECT_EQ(Words({u"grace"_s, u"peace"_s}, Opts(stAny)), (QList<int>{1, 2}));
    EXPECT_EQ(Words({u"'no'"_s}, Opts(stPhrase, true, false)), QList<int>{3});
    auto exact = Opts(stPhrase);
    exact.IgnorePunctuation = false;
    EXPECT_EQ(Words({u"\"yes\" 100%"_s}, exact), QList<int>{3});
    // As a LIKE pattern, "100_" would match the "100%" of topic 3, because the underscore stands
    // for any character. Here it has to be found literally, so the list is empty.
    EXPECT_EQ(Words({u"100_"_s}, exact), QList<int>{}) << "LIKE wildcards mean nothing";
    EXPECT_EQ(Words({u"a"_s + QChar(0) + u"b"_s}, exact), QList<int>{4});
    EXPECT_EQ(Words({u"grace"_s}, Opts(stAll, false, true)), QList<int>{1}) << "subjects";
}

TEST_F(MemModule, RegularExpressionSearchesWithTheExpression)
{
    Topic(1, 0, u"A"_s, 1, u"Grace upon grace"_s);
    Topic(2, 0, u"B"_s, 2, u"a grice"_s);
    Topic(3, 0, u"C"_s, 3, u"nothing"_s);
    EXPECT_EQ(Words({u"gr.ce"_s}, Opts(stRegEx)), (QList<int>{1, 2}));
    EXPECT_EQ(Words({u"^grace upon"_s}, Opts(stRegEx)), QList<int>{1}) << "caseless";
    EXPECT_EQ(Words({u"(a+)+$"_s}, Opts(stRegEx)), QList<int>{}) << "runaway patterns end as no match";
    // A pattern that doesn't compile raises an exception through RunQuery, so callers can tell it
    // from a search that found nothing.
    EXPECT_THROW(Words({u"(unclosed"_s}, Opts(stRegEx)), std::exception);
}

TEST_F(MemModule, TopicTreeOrderIsStableAndSurvivesCycles)
{
    // 1 "B" (order 2) > 3 (order 1); 2 "A" (order 1) > 4 (order 2), 5 (order 1);
    // 6 and 7 point at each other.
    Topic(1, 0, u"B"_s, 2, u"x"_s);
    Topic(2, 0, u"A"_s, 1, u"x"_s);
    Topic(3, 1, u"B1"_s, 1, u"x"_s);
    Topic(4, 2, u"A2"_s, 2, u"x"_s);
    Topic(5, 2, u"A1"_s, 1, u"x"_s);
    Topic(6, 7, u"C1"_s, 5, u"x"_s);
    Topic(7, 6, u"C2"_s, 5, u"x"_s);
    std::vector<TSearchRec> recs;
    // The records go in scrambled. Sorting puts each parent before its children and siblings by
    // rel_order: root 2 with 5 and 4, then root 1 with 3. Topics 7 and 6 have no root above them,
    // so they come last, and with equal rel_order they keep their input order.
    for (int id : {7, 6, 3, 4, 1, 5, 2})
        recs.push_back({id, 0, {}});
    SortResults(db, recs);
    QList<int> ids;
    for (const TSearchRec& r : recs)
        ids.append(r.TopicID);
    EXPECT_EQ(ids, (QList<int>{2, 5, 4, 1, 3, 7, 6}));
}

TEST_F(MemModule, FlatTopicsKeepTheQueryOrder)
{
    // rel_order falls as the id rises (9, 8, 7), so sorting by it would give 3, 2, 1 and sorting
    // by id 1, 2, 3. The expected 3, 1, 2 matches neither and shows that a list without parents is
    // left as it came.
    for (int id : {1, 2, 3})
        Topic(id, 0, u"S"_s, 10 - id, u"x"_s);
    std::vector<TSearchRec> recs{{3, 0, {}}, {1, 0, {}}, {2, 0, {}}};
    SortResults(db, recs);
    EXPECT_EQ(recs[0].TopicID, 3);
    EXPECT_EQ(recs[1].TopicID, 1);
    EXPECT_EQ(recs[2].TopicID, 2);
}

TEST_F(MemModule, CommentaryByLinkAndByVerseKey)
{
    sql_exec(db, u"create table bible_refs(topic_id integer, bi, ci, fvi, tvi, content_type)"_s);
    // Each link line holds a verse and a number, and the last line holds the total. The key ranges
    // inserted below are independent of the links: topic 1 covers 3:16-17 by its key and links to
    // 3:16 only, while topic 3 is keyed to Genesis 1 but links to both verses.
    Topic(1, 0, u"John 3:1-21"_s, 1, u"Nicodemus"_s, u",43.3.16,2\r\nTotal_LINK_Count:2"_s);
    Topic(2, 0, u"John 3:22-36"_s, 2, u"Baptism"_s, u",1.1.1,1\r\nTotal_LINK_Count:1"_s);
    Topic(3, 0, u"Gen 1"_s, 3, u"Creation"_s, u",43.3.17,1\r\n,43.3.16,3\r\nTotal_LINK_Count:3"_s);
    sql_exec(db, u"insert into bible_refs(topic_id,bi,ci,fvi,tvi) values(1,43,3,1,21),(2,43,3,22,36),(3,1,1,1,31)"_s);
    const QStringList refs = RefEntries({TBCVR{_BCV(43, 3, 16), _BCV(43, 3, 17)}});
    // Returns whole records instead of ids, since the link numbers and the total are checked too.
    const auto run = [&](TSearchType type) {
        return RunQuery(db, ChooseQuery({}, PrepareRefSQL(true, false, refs, Opts(type)), true), refs);
    };
    const auto any = run(stAny);
    QList<int> ids;
    for (const auto& r : any)
        ids.append(r.TopicID);
    // Topic 3 leads because its key, Genesis 1, comes before John 3 in verse order, although its
    // rel_order is the highest.
    EXPECT_EQ(ids, (QList<int>{3, 1, 1})) << "topic 1 by its link and by its key: listed once per way";
    // The numbers come from the two matching lines of topic 3, and the 3 below from its total
    // line. They appear as 1, 3; following the order of refs, 3:16 before 3:17, would give 3, 1.
    EXPECT_EQ(any[0].RefLinkNos, (QStringList{u"1"_s, u"3"_s}));
    EXPECT_EQ(any[0].RefTopLinkTCnt, 3);
    const auto all = run(stAll);
    ids.clear();
    for (const auto& r : all)
        ids.append(r.TopicID);
    // Topic 1 has no link to 3:17, so its link entry drops out, but its range 3:1-21 holds both
    // verses and keeps it in the list once.
    EXPECT_EQ(ids, (QList<int>{3, 1})) << "both verses: topic 3 by links, 1 by its key";

    // Words and verses at once: one list, each topic once, in verse order.
    const TModuleQuery both =
        ChooseQuery(PrepareSQL(true, {u"baptism"_s}, Opts()), PrepareRefSQL(true, false, refs, Opts(stAny)), true);
    // Topic 2 comes in through the word "baptism" alone, as its range starts at 3:22. Topic 1,
    // found twice by verses above, is merged into one entry.
    EXPECT_EQ(Ids(both, refs), (QList<int>{3, 1, 2}));
}

TEST_F(MemModule, BookWithAndWithoutRelatedRanges)
{
    Topic(1, 0, u"Linked"_s, 1, u"x"_s, u",43.3.25,1\r\nTotal_LINK_Count:1"_s);
    const QStringList refs = RefEntries({TBCVR{_BCV(43, 3, 25), {}}});
    Topic(2, 0, u"Ranged"_s, 2, u"x"_s);
    Topic(3, 0, u"Other"_s, 3, u"x"_s);
    // The second argument of PrepareRefSQL says whether related ranges are used. It is false here
    // because rel_refs doesn't exist yet, and a statement naming a missing table would fail to
    // prepare.
    EXPECT_EQ(Ids(ChooseQuery({}, PrepareRefSQL(false, false, refs, Opts()), false), refs), QList<int>{1});
    sql_exec(db, u"create table rel_refs(id integer primary key, topic_id integer, fbi, fci, fvi, tci, tvi, topic_pos)"_s);
    // 3:20-4:5 holds 3:25 (verse bounds alone would say 25 > 5).
    sql_exec(db, u"insert into rel_refs(topic_id,fbi,fci,fvi,tci,tvi) values(2,43,3,20,4,5),(3,43,4,1,4,30)"_s);
    EXPECT_EQ(Ids(ChooseQuery({}, PrepareRefSQL(false, true, refs, Opts()), false), refs), (QList<int>{1, 2}));
}

// The store's Locate and the query engine's LocateW fold and match alike.
TEST_F(MemModule, LocateAgreesWithTheEngine)
{
    struct Case {
        const char* text;
        const char* term;
        bool whole, ic, id, ip;
    };
    // The rows pair folding options with texts that depend on them: accents in Greek and French, a
    // dotted capital I, a hyphen against a blank, and "love" inside "beloved" with and without
    // whole words.
    const Case cases[] = {
        {"The LORD's grace", "lords", false, true, true, true},    {"ἀγάπη ἐστίν", "αγαπη", true, true, true, false},
        {"İstanbul", "istanbul", false, true, false, false},       {"well-known", "well known", false, true, false, true},
        {"beloved", "love", true, true, true, true},                {"beloved", "love", false, true, true, true},
        {"Caps", "caps", false, false, false, false},              {"café", "cafe", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        TSearchParamsRec rec;
        rec.WholeWords = c.whole;
        rec.IgnoreCase = c.ic;
        rec.IgnoreDiacritics = c.id;
        rec.IgnorePunctuation = c.ip;
        // The term is folded once and given to both sides, while the text goes in unfolded along
        // with the options. The output lists are declared inside the loop, so nothing carries over
        // from an earlier case.
        const QString term = FoldTerm(QString::fromUtf8(c.term), rec);
        QList<int> idxs, types;
        QStringList ws;
        TMatchRec m;
        const bool engine =
            LocateW(term, text, c.ic, c.id, c.ip, c.whole, idxs, types, ws, m, false, false, false, TRegExx(), false, {});
        TSqlStmt st = TSqlStmt::Prepare(db, u"select Locate(?, ?)"_s);
        st.bind(1, text).bind(2, LocateFlags(rec, true) + term);
        ASSERT_TRUE(st.next());
        EXPECT_EQ(sql_int(st, 0) == 1, engine);
    }
}

// ---- Runs over module files ----

class BookSearchRun : public qvtest::SearchIndexFixture {
protected:
    // Three dictionaries with search tables: "alpha" and "beta" hold the
    // words, "gamma" does not.
    void MakeThree()
    {
        for (const char* name : {"alpha", "beta", "gamma"}) {
            const QByteArray words = QByteArray(name) == "gamma" ? "nothing here" : "grace and peace";
            paths.append(MakeModule(QString::fromUtf8(name) + u".dct.qvm"_s, RtfTopics(3, words)));
        }
        for (const QString& p : paths)
            BuildIndex(p);
    }
    // Builds the search index, then asks again with the first argument false to confirm that it
    // exists. ASSERT_TRUE leaves only this helper on failure, so the calling test carries on.
    void BuildIndex(const QString& p)
    {
        Module(p)->CheckSearchIndexExists(true, false, false, false);
        ASSERT_TRUE(Module(p)->CheckSearchIndexExists(false, false, false, false));
    }
    TRunModule RunModuleOf(const QString& path)
    {
        TModule* md = Module(path);
        return {md->Serial(), md->Abbrev(), md->DbPath(), false, true, true};
    }
    // Adds the modules in the order of paths, runs the request to its end and hands over the
    // outcome. The callbacks in req may capture locals of the test by reference, because this
    // returns only after the runner has finished.
    std::unique_ptr<TBookSearchOutcome> Run(TBookSearchRequest req)
    {
        for (const QString& p : paths)
            req.modules.push_back(RunModuleOf(p));
        if (req.input.isEmpty())
            req.input = u"grace peace"_s;
        // The runner must be claimed before Start. It belongs to the fixture and serves several
        // runs in one test, so this also checks that the earlier run has released it.
        EXPECT_TRUE(runner.TryStartBusy());
        runner.Start(std::move(req));
        EXPECT_TRUE(RunUntil([&] { return !runner.IsBusy(); }));
        runner.Wait();
        return runner.TakeOutcome(runner.Generation());
    }
    QStringList paths;
    TBookSearchRunner runner;
};

TEST_F(BookSearchRun, BusyModulesAskUnlessToldNoAndCancelStops)
{
    MakeThree();
    ASSERT_TRUE(Module(paths[0])->TryStartBusy());
    ASSERT_TRUE(Module(paths[1])->TryStartBusy());
    struct Case {
        TBusyAnswer answer;
        int asked;
        int withResults;
        bool cancelled;
    };
    // Alpha and beta are busy. Yes skips alpha and asks again for beta; No skips both after a
    // single question; Cancel ends the run at the first one. No case has results, since gamma is
    // free but lacks the words.
    for (const Case& c : {Case{TBusyAnswer::Yes, 2, 0, false}, Case{TBusyAnswer::No, 1, 0, false},
                          Case{TBusyAnswer::Cancel, 1, 0, true}}) {
        int asked = 0;
        TBookSearchRequest req;
        req.askBusy = [&](const QString&) {
            ++asked;
            return c.answer;
        };
        const auto out = Run(std::move(req));
        ASSERT_TRUE(out);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(int(out->results.size()), c.withResults);
        EXPECT_EQ(out->cancelled, c.cancelled);
    }
    Module(paths[0])->ResetBusy();
    Module(paths[1])->ResetBusy();
    const auto out = Run({});
    EXPECT_EQ(int(out->results.size()), 2);
    // Two modules with three matching topics each make 6. Gamma is searched too, but a module
    // without matches gets no entry in results.
    EXPECT_EQ(out->TotalMatches(), 6);
    EXPECT_FALSE(Module(paths[0])->IsBusy()) << "the module's flag comes back";
}

TEST_F(BookSearchRun, EscAsksAndYesStopsAfterTheModule)
{
    MakeThree();
    TBookSearchRequest req;
    int asked = 0;
    req.askCancel = [&] {
        ++asked;
        return true;
    };
    req.askBusy = [&](const QString&) {
        runner.RequestCancelQuestion();  // Esc while the first module is looked at
        return TBusyAnswer::Yes;
    };
    // Making alpha busy is what gets askBusy called, and so places the Esc request in the middle
    // of the run. Alpha is skipped, beta is searched, and then askCancel is asked and ends the
    // run.
    ASSERT_TRUE(Module(paths[0])->TryStartBusy());
    const auto out = Run(std::move(req));
    Module(paths[0])->ResetBusy();
    EXPECT_EQ(asked, 1) << "asked once, after the next module searched";
    EXPECT_TRUE(out->cancelled);
    ASSERT_EQ(int(out->results.size()), 1) << "beta searched, gamma not";
    EXPECT_EQ(out->results[0].abbrev, Module(paths[1])->Abbrev());
}

TEST_F(BookSearchRun, NonIndexedModulesAreListedWithBackgroundIndexingOnly)
{
    MakeThree();
    // Delta is left out of the indexing loop, so it alone has no index. It does contain the words,
    // so a count of two results shows that it was listed and not searched.
    paths.append(MakeModule(u"delta.dct.qvm"_s, RtfTopics(2, "grace and peace")));
    StartManager();
    for (qsizetype i = 0; i < 3; ++i)
        BuildIndex(paths[i]);
    TBookSearchRequest req;
    req.bckIndexingOnly = true;
    const auto out = Run(std::move(req));
    EXPECT_EQ(out->nonIndexedAbbrevs, QStringList{Module(paths[3])->Abbrev()});
    EXPECT_EQ(int(out->results.size()), 2);
}

TEST_F(BookSearchRun, DamagedModuleIsNamedAndTheRunGoesOn)
{
    MakeThree();
    // The blob ends in COMPRESS_MAGIC, so it is taken for compressed data, but the 40 bytes before
    // it can't be unpacked. The update has no WHERE and damages every topic of alpha.
    QByteArray damaged(40, 'x');
    damaged.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), qsizetype(COMPRESS_MAGIC.size()));
    {
        // The block closes this connection before the run opens the module.
        qvtest::TDb db(paths[0]);
        sql_exec_params(db, u"update content_search set data=?"_s, {damaged});
    }
    const auto out = Run({});
    EXPECT_EQ(out->failed, QStringList{Module(paths[0])->Abbrev()});
    EXPECT_EQ(int(out->results.size()), 1);
}

TEST_F(BookSearchRun, ReadOnlyModuleWithWordsAndVersesStaysByteIdentical)
{
    MakeThree();
    const QString ro = paths[1];
    // Hashes the whole file, so a write that leaves the rows unchanged, such as one to the
    // database header, is noticed too.
    const auto hash = [&] {
        QFile f(ro);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::ReadUser);
    const QByteArray before = hash();
    TBookSearchRequest req;
    req.rec.BibleRefSearch = true;
    req.refs = {u",43.3.16"_s};
    // Narrows the run to beta, which was indexed by MakeThree while it could still be written. The
    // words come from the default input, so this request combines words with a verse.
    paths = {ro};
    const auto out = Run(std::move(req));
    ASSERT_EQ(int(out->results.size()), 1);
    EXPECT_TRUE(out->failed.isEmpty());
    EXPECT_EQ(hash(), before);
}

}  // namespace
