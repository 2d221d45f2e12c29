// The search tables of a module: when they count as valid, what a build
// writes, what it tolerates, and what a failed build leaves behind.
#include "qvSearchIndexFixture.h"

#include "qvBookServices.h"
#include "qvSQLFunctions.h"
#include "qvTopicContent.h"

#include <QFile>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using qvtest::TTopicSpec;

// Throughout these tests CheckSearchIndexExists returns false whenever the tables were not valid
// on entry, even if the same call then builds them successfully. A build is therefore judged by
// the rows, the stored versions or a further check, not by that return value.
class SearchIndexTest : public qvtest::SearchIndexFixture {};

TEST_F(SearchIndexTest, EmptyContentIsValidWithoutABuild)
{
    const QString p = MakeModule(u"empty.dct.qvm"_s, {});
    TModule* m = Module(p);
    ASSERT_NE(m, nullptr);
    // Building is allowed here, yet a module without topics has nothing to index, so the check
    // answers true at once. It writes no version, and the in-memory states stay at 0 instead of
    // going to 1.
    EXPECT_TRUE(m->CheckSearchIndexExists(true, false, false, false));
    EXPECT_EQ(m->SearchIndexMem(), 0);
    EXPECT_EQ(m->SearchIndexRefMem(), 0);
    EXPECT_EQ(ConfigOf(p, u"search.index.ver"_s), u"<none>"_s);
    EXPECT_EQ(RowCount(p, u"content_search"_s), 0);
    EXPECT_FALSE(m->IsBusy());
}

TEST_F(SearchIndexTest, PicturesOnlyGetThePlaceholderRows)
{
    const QString p = MakeModule(u"pics.dct.qvm"_s, {{"\x89PNG....", u"png"_s}, {"\xFF\xD8\xFF....", u"jpg"_s}});
    TModule* m = Module(p);
    EXPECT_FALSE(m->CheckSearchIndexExists(true, false, false, false));  // it had to be built
    // Topic ids start at 1, so a row with id 0 belongs to no topic. It keeps the table from being
    // empty when no topic yields any text, and the versions can still be stored as for a normal
    // build.
    EXPECT_EQ(TableRows(p, u"content_search"_s), QStringList{u"0"_s});
    EXPECT_EQ(TableRows(p, u"bible_link_search"_s), QStringList{u"0"_s});
    EXPECT_EQ(ConfigOf(p, u"search.index.ver"_s), u"12"_s);
    EXPECT_EQ(ConfigOf(p, u"search.index.ref.ver"_s), u"44"_s);
    EXPECT_TRUE(m->GetSearchIndexExists());
    EXPECT_TRUE(m->GetSearchIndexRefExists());
    EXPECT_EQ(m->GetAttribute(u"search.index.ver"_s), u"12"_s);

    // A later start finds them valid.
    gModules.reset();
    // The first argument is false, so this call cannot build anything. The answer has to come from
    // what the first build stored in the file, since the module list was reset in between.
    EXPECT_TRUE(Module(p)->CheckSearchIndexExists(false, false, false, false));
}

// Only the full-text version is set back, from 12 to 11, while the version of the link table stays
// current. Each table is judged by its own number, so one can be rebuilt without the other.
TEST_F(SearchIndexTest, AnOutdatedFullTextTableIsRebuiltAlone)
{
    const QString p = MakeModule(u"old.dct.qvm"_s, RtfTopics(3));
    ASSERT_FALSE(Module(p)->CheckSearchIndexExists(true, false, false, false));
    gModules.reset();
    {
        qvtest::TDb db(p);
        WriteConfigValue(db, u"search.index.ver"_s, u"11"_s);
        // A row the rebuild must not touch if it leaves the table alone.
        qvtest::Exec(db, u"insert into bible_link_search(topic_id, data) values (77, 'kept')"_s);
        // Overwriting every row means that the "Plain words 2" expected further down can only come
        // from a real rebuild.
        qvtest::Exec(db, u"update content_search set data = 'stale'"_s);
    }
    TModule* m = Module(p);
    // Without permission to build, the check only reports: 0 for the outdated text table and 1 for
    // the link table, which is still valid.
    EXPECT_FALSE(m->CheckSearchIndexExists(false, false, false, false));
    EXPECT_EQ(m->SearchIndexMem(), 0);
    EXPECT_EQ(m->SearchIndexRefMem(), 1);

    EXPECT_FALSE(m->CheckSearchIndexExists(true, false, false, false));
    // Id 0 is the placeholder of the first build, because these topics hold no verse links, and 77
    // is the planted row. A rebuild of this table would have left only 0.
    EXPECT_EQ(TableRows(p, u"bible_link_search"_s), (QStringList{u"0"_s, u"77"_s}));  // as it was
    EXPECT_EQ(TableRows(p, u"content_search"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(SearchText(p, 2).value_or(QString()).trimmed(), u"Plain words 2"_s);
    EXPECT_EQ(ConfigOf(p, u"search.index.ver"_s), u"12"_s);
    EXPECT_TRUE(m->CheckSearchIndexExists(false, false, false, false));
}

TEST_F(SearchIndexTest, TopicTextIsReadAndComposed)
{
    struct Case {
        const char* name;
        QByteArray raw;
        QString text;
    };
    // In the third case 769 is decimal for U+0301, the combining acute accent, and the question
    // mark after it is the fallback character that an RTF reader skips. The letter e plus the
    // accent must end up as the single character U+00E9, or a search for the composed word would
    // miss it.
    const Case cases[] = {
        {"complete RTF", "{\\rtf1\\ansi Hello {\\b world}\\par}", u"Hello world"_s},
        {"headerless fragment, braces missing", "Hello {\\b world {\\i again", u"Hello world again"_s},
        {"decomposed letters are composed", "{\\rtf1 Cafe\\u769?\\par}", u"Caf\u00E9"_s},
        {"pictures leave no mark", "{\\rtf1 A{\\pict\\pngblip\\picw1\\pich1 00}B\\par}", u"AB"_s},
    };
    QList<TTopicSpec> topics;
    for (const Case& c : cases)
        topics.append({c.raw, {}});
    const QString p = MakeModule(u"texts.dct.qvm"_s, topics);
    ASSERT_FALSE(Module(p)->CheckSearchIndexExists(true, false, false, false));
    // Topics are numbered from 1 in the order of the list, so the id advances in step with the
    // cases.
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> text = SearchText(p, id++);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->trimmed(), c.text);
    }
}

TEST_F(SearchIndexTest, VerseLinksGoIntoTheLinkTable)
{
    TBookServices services;
    services.BibleLinkRange = [](const QString& link) -> std::optional<TBCVR> {
        const TBCVR range = _BCVRFromStr(link.mid(link.indexOf(u"id="_s) + 3));
        if (range.fBCV.isZero())
            return std::nullopt;
        return range;
    };
    // The binding lasts as long as this object, so it has to be in place before the build runs and
    // stay until the build is over.
    const TScopedBookServices bound(services);
    const QString p = MakeModule(
        u"links.dct.qvm"_s,
        {{R"({\rtf1 See {\field{\*\fldinst HYPERLINK "qv://bible.*?id=43.3.16"}{\fldrslt John 3:16}}\par})", {}},
         {"{\\rtf1 No links\\par}", {}}});
    ASSERT_FALSE(Module(p)->CheckSearchIndexExists(true, false, false, false));
    qvtest::TDb db(p);
    // Only topic 1 has a row: a topic without links adds none, and the placeholder with id 0 is
    // not written once there is a real row. The data is stored compressed, hence the decompress
    // call in the query.
    EXPECT_EQ(qvtest::Rows(db, u"select topic_id, decompress(data) from bible_link_search"_s),
              QStringList{u"1|,43.3.16,1\r\nTotal_LINK_Count:1"_s});
}

// The test itself holds the busy flag, and even a forced rebuild must then turn back before it
// touches a table.
TEST_F(SearchIndexTest, ABusyModuleIsLeftAlone)
{
    const QString p = MakeModule(u"busy.dct.qvm"_s, RtfTopics(2));
    TModule* m = Module(p);
    ASSERT_TRUE(m->TryStartBusy());
    EXPECT_FALSE(m->CheckSearchIndexExists(true, true, false, false));
    // The value -1 means that the state has not been determined yet, unlike 0 for not valid and 1
    // for valid. A refused call must not record a result.
    EXPECT_EQ(m->SearchIndexMem(), -1);
    EXPECT_EQ(m->SearchIndexRefMem(), -1);
    EXPECT_EQ(RowCount(p, u"content_search"_s), 0);
    EXPECT_TRUE(m->IsBusy());  // still the other holder's
    m->ResetBusy();
}

// In the background a few unreadable RTF topics are skipped: up to
// max(5, 0.5 % of the topics) less one. More abort the build, roll it back
// and count the failure for the file.
TEST_F(SearchIndexTest, BackgroundToleranceOfUnreadableTopics)
{
    struct Case {
        int failing;
        bool built;
    };
    // With 1000 topics 0.5 % is 5, so the larger value is 5 and one less leaves 4. Four failures
    // still pass and the fifth aborts the build, which makes these two cases the edges of the
    // rule.
    for (const Case c : {Case{4, true}, Case{5, false}}) {
        SCOPED_TRACE(c.failing);
        const QString name = u"tol%1.dct.qvm"_s.arg(c.failing);
        QList<TTopicSpec> topics = RtfTopics(1000);
        // The bad topics lie at indexes 7, 107, 207 and so on. The fifth comes only at index 407,
        // when many rows are already written, so the rollback has real work to undo. RTF readers
        // ignore an unknown group marked with \*, which leaves such a topic without any text.
        for (int i = 0; i < c.failing; ++i)
            topics[100 * i + 7] = {"{\\rtf1 {\\*\\unknown nothing to show}}", {}};
        const QString p = MakeModule(name, topics);
        gModules.reset();
        TModule* m = Module(p);
        EXPECT_FALSE(m->CheckSearchIndexExists(true, false, true, false));
        // Lets events posted during the background build run before the module's state and the
        // error records are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(m->GetSearchIndexExists(), c.built);
        const TIdxErrInfo rec = gModules->IdxErrRecords().value(p);
        if (c.built) {
            EXPECT_EQ(RowCount(p, u"content_search"_s), 1000 - c.failing);
            EXPECT_EQ(rec.ERRCnt, 0);
            EXPECT_EQ(IndexSearchRebuildIndexErrorCount(), 0);
        } else {
            // The table itself has to be gone, not just its rows, so creating it belongs to what
            // is rolled back.
            EXPECT_FALSE(sql_object_exists(qvtest::TDb(p), u"content_search"_s));
            EXPECT_EQ(ConfigOf(p, u"search.index.ver"_s), u"<none>"_s);
            EXPECT_EQ(rec.ERRCnt, 1);
            EXPECT_EQ(rec.ComputerName, GetCurrentComputerName());
            EXPECT_EQ(IndexSearchRebuildIndexErrorCount(), 1);
        }
        EXPECT_FALSE(m->IsBusy());
    }
}

TEST_F(SearchIndexTest, TopicsOfTheOtherEditorAreSkippedNotFailed)
{
    g_IndexSearchDataErrorBool = true;
    QList<TTopicSpec> topics = RtfTopics(3);
    // These two become topics 4 and 5. They get no row and no entry in the error list, and the
    // index still counts as complete; the log is the only place where they show up.
    topics.append({"-8 1 0\r\n0 1 0 0 0 0\r\nnative data", u"rvf"_s});
    topics.append({"-8 1 0\r\n0 1 0 0 0 0\r\nmore native data", u"rvf"_s});
    const QString p = MakeModule(u"mixed.dct.qvm"_s, topics);
    TModule* m = Module(p);
    EXPECT_FALSE(m->CheckSearchIndexExists(true, false, true, false));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m->GetSearchIndexExists());
    EXPECT_EQ(TableRows(p, u"content_search"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    EXPECT_EQ(gModules->GetIdxErrListCnt(), 0);
    const QString log = QString::fromUtf8(qvtest::ReadAll(Cache(m->TitleS() + u".searchidxerrors"_s)));
    EXPECT_TRUE(log.startsWith(m->Title()));
    EXPECT_TRUE(log.contains(u"(rvf), not indexed: topicID:4"_s));
    EXPECT_TRUE(log.contains(u"(rvf), not indexed: topicID:5"_s));
}

// With three topics the tolerance for unreadable text would still be 4, so a single bad topic
// would pass. That the build fails all the same shows that a blob which cannot be decompressed is
// not covered by that tolerance.
TEST_F(SearchIndexTest, ABlobThatDoesNotDecompressFailsThatModuleAlone)
{
    QByteArray damaged = "not a zlib stream";
    // The marker at the end makes the blob count as compressed, while the bytes before it are no
    // zlib stream.
    damaged.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), qsizetype(COMPRESS_MAGIC.size()));
    QList<TTopicSpec> topics = RtfTopics(3);
    topics[1] = {damaged, {}};
    const QString bad = MakeModule(u"bad.dct.qvm"_s, topics);
    const QString good = MakeModule(u"good.dct.qvm"_s, RtfTopics(3));
    EXPECT_FALSE(Module(bad)->CheckSearchIndexExists(true, false, true, false));
    EXPECT_FALSE(Module(good)->CheckSearchIndexExists(true, false, true, false));
    EXPECT_FALSE(Module(bad)->GetSearchIndexExists());
    EXPECT_TRUE(Module(good)->GetSearchIndexExists());
    EXPECT_EQ(gModules->IdxErrRecords().value(bad).ERRCnt, 1);
    EXPECT_FALSE(gModules->IdxErrRecords().contains(good));
    EXPECT_FALSE(Module(bad)->IsBusy());
}

TEST_F(SearchIndexTest, ATableThatCannotBeDroppedIsReportedAndCounted)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the super-user";
    const QString p = MakeModule(u"ro.dct.qvm"_s, RtfTopics(2));
    // This build has to come first, as otherwise there would be no table to drop later.
    ASSERT_FALSE(Module(p)->CheckSearchIndexExists(true, false, false, false));
    gModules.reset();
    {
        qvtest::TDb db(p);
        WriteConfigValue(db, u"search.index.ver"_s, u"11"_s);
    }
    // The outdated version calls for a rebuild, which starts by dropping the old table, and that
    // write is what the missing permission stops.
    QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    TModule* m = Module(p);
    EXPECT_FALSE(m->CheckSearchIndexExists(true, false, true, false));
    const QString report = QString::fromUtf8(qvtest::ReadAll(Cache(m->TitleS() + u".searchidx_dberror"_s)));
    EXPECT_TRUE(report.startsWith(m->Title() + u": Database is not ok"_s));
    EXPECT_TRUE(report.contains(u"Unexpected error dropping table content_search"_s));
    EXPECT_EQ(gModules->IdxErrRecords().value(p).ERRCnt, 1);
    QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// After "max.idx.errors" failures the background leaves the file alone
// until its version changes; another computer's record stays as it is.
TEST_F(SearchIndexTest, IndexErrorListByComputerAndVersion)
{
    // Half a percent of 10 topics is far below 5, so the limit is again 4, and five bad topics
    // make every build fail.
    QList<TTopicSpec> topics = RtfTopics(10);
    for (int i = 0; i < 5; ++i)
        topics[i] = {"{\\rtf1 {\\*\\unknown nothing}}", {}};
    const QString p = MakeModule(u"fails.dct.qvm"_s, topics);
    const QString other = Book(u"elsewhere.dct.qvm"_s);
    {
        // The record holds the computer, the file and the failure count, here 9, and ends with the
        // two index versions 12 and 44. The inner scope closes the file, so the line is on disk
        // before the module is opened.
        QFile list(Cache(u"IdxErrFiles.list"_s));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(("OTHER-PC|" + other + "|9|1|0|12|44\r\n").toUtf8());
    }
    iniFile->WriteInteger(u"general"_s, u"max.idx.errors"_s, 2);
    TModule* m = Module(p);
    // In each run the scan's check still asks for work, and the background build after it fails
    // and adds one to the count. After the second run the count has reached the limit of 2.
    for (int run = 1; run <= 2; ++run) {
        EXPECT_FALSE(m->CheckSearchIndexExists(false, false, false, true)) << run;
        EXPECT_FALSE(m->CheckSearchIndexExists(true, false, true, false)) << run;
        EXPECT_EQ(gModules->GetIdxErrCount(p, 0, 0, 12, 44), run);
    }
    // Too many: the scan's check takes it as done.
    EXPECT_TRUE(m->CheckSearchIndexExists(false, false, false, true));
    EXPECT_EQ(gModules->IdxErrRecords().value(other).ERRCnt, 9);
    EXPECT_EQ(gModules->IdxErrRecords().value(other).ComputerName, u"OTHER-PC"_s);

    // A new version of the module: the old failures say nothing.
    gModules.reset();
    {
        qvtest::TDb db(p);
        // The failures were counted under version 0, so a major version of 2 no longer matches the
        // record. The next scan check drops it and asks for a build again.
        WriteConfigValue(db, u"version.major"_s, u"2"_s);
    }
    m = Module(p);
    EXPECT_FALSE(m->CheckSearchIndexExists(false, false, false, true));
    EXPECT_FALSE(gModules->IdxErrRecords().contains(p));
    EXPECT_EQ(gModules->IdxErrRecords().value(other).ERRCnt, 9);
}

TEST_F(SearchIndexTest, ForceRebuildDropsAndBuildsBoth)
{
    const QString p = MakeModule(u"force.dct.qvm"_s, RtfTopics(2));
    TModule* m = Module(p);
    ASSERT_FALSE(m->CheckSearchIndexExists(true, false, false, false));
    {
        qvtest::TDb db(p);
        // No topic has the id 99, so the row can only vanish if the table is dropped and built
        // anew. Both tables are valid at this point, and without the force argument the call would
        // leave them as they are.
        qvtest::Exec(db, u"insert into content_search(topic_id, data) values (99, 'stale')"_s);
    }
    EXPECT_FALSE(m->CheckSearchIndexExists(true, true, false, false));
    EXPECT_EQ(TableRows(p, u"content_search"_s), (QStringList{u"1"_s, u"2"_s}));
    EXPECT_TRUE(m->GetSearchIndexExists());
}

TEST_F(SearchIndexTest, ResetsDropTheTables)
{
    const QString a = MakeModule(u"ra.dct.qvm"_s, RtfTopics(2));
    const QString b = MakeModule(u"rb.dct.qvm"_s, RtfTopics(2));
    for (const QString& p : {a, b})
        ASSERT_FALSE(Module(p)->CheckSearchIndexExists(true, false, false, false));
    // Called on one module, this drops the link tables of both and leaves their full-text tables
    // valid. ResetSearchIndex below affects only the module it is called on.
    Module(a)->ResetAllSearchIndexRef();
    for (const QString& p : {a, b}) {
        EXPECT_EQ(Module(p)->SearchIndexRefMem(), 0);
        EXPECT_EQ(Module(p)->SearchIndexMem(), 1);
        EXPECT_FALSE(sql_object_exists(qvtest::TDb(p), u"bible_link_search"_s));
    }
    Module(a)->ResetSearchIndex();
    EXPECT_FALSE(sql_object_exists(qvtest::TDb(a), u"content_search"_s));
    EXPECT_TRUE(sql_object_exists(qvtest::TDb(b), u"content_search"_s));
}

#ifdef QV_FAULT_INJECTION
// A background build has a connection of its own: a topic saved through
// the module's connection while the build runs is the reader's, and stays
// when the build is rolled back.
TEST_F(SearchIndexTest, AnEditDuringABuildSurvivesItsRollback)
{
    const QString p = MakeModule(u"edit.dct.qvm"_s, RtfTopics(600));
    TModule* m = Module(p);
    std::mutex lock;
    std::condition_variable cv;
    bool reached = false, go = false;
    // The hook runs on the build thread and halts it after 300 of 600 rows, with its work not yet
    // committed. The guard is declared after the mutex, the condition variable and the flags it
    // uses, so it is destroyed before them.
    const TFaultGuard<int> hold(SearchIndexRowSeam(), [&](int done) {
        if (done != 300)
            return;
        std::unique_lock l(lock);
        reached = true;
        cv.notify_all();
        // The predicate covers spurious wake-ups, and also the case that go is set before the wait
        // begins.
        cv.wait(l, [&] { return go; });
    });
    std::thread build([m] { m->CheckSearchIndexExists(true, false, true, false); });
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return reached; }));
    }
    TTopicContent content(*m);
    // The build is halted until go is set further down, so this save has to succeed while the
    // build is still under way and cannot wait for its end.
    EXPECT_TRUE(content.UpdateContent(5, "{\\rtf1 Edited while indexing\\par}"));
    // Has to be set before the build is released. Otherwise the build could run through its
    // remaining rows and commit, and there would be no rollback to test.
    g_ShutdownRequested = true;  // the program closes: the build rolls back
    {
        std::lock_guard l(lock);
        go = true;
    }
    cv.notify_all();
    // The build thread has to be finished before the tables and the module's state are read.
    build.join();
    QCoreApplication::processEvents();
    QByteArray raw;
    ASSERT_TRUE(content.GetContentRaw(5, raw, false));
    // The rollback takes back only what the build wrote over its own connection. If both shared
    // one, the edit would be undone along with the index rows.
    EXPECT_EQ(raw, QByteArray("{\\rtf1 Edited while indexing\\par}"));
    EXPECT_EQ(RowCount(p, u"content_search"_s), 0);
    EXPECT_EQ(m->SearchIndexMem(), 0);
    EXPECT_EQ(gModules->GetIdxErrListCnt(), 0);  // closing is no failure of the module
    EXPECT_FALSE(m->IsBusy());
}
#endif

}  // namespace
