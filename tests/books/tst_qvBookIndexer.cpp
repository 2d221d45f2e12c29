// The background indexing of book modules: batches and chains, the pauses
// between batches, the start-up switch, and closing the program while it
// runs.
#include "qvSearchIndexFixture.h"

#include "uUtils.h"

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class BookIndexerTest : public qvtest::SearchIndexFixture {
protected:
    void SetUp() override
    {
        SearchIndexFixture::SetUp();
        BindLongOperationReceiver(&FReceiver, [this](const TLongOperationNotice& n) {
            if (n.kind != TLongOperationNotice::Mini)
                return;
            if (n.step == TLongOperationNotice::Text)
                FMini.append(n.text);
            else if (n.step == TLongOperationNotice::End)
                ++FMiniEnds;
        });
    }
    void TearDown() override
    {
        SearchIndexFixture::TearDown();
        UnbindLongOperationReceiver(&FReceiver);
    }

    // Pauses are recorded, not slept; the memory figures are the test's.
    TBookIndexerSeams RecordingSeams(int usageMB, int thresholdMB)
    {
        TBookIndexerSeams seams;
        seams.memoryUsageMB = [usageMB] { return usageMB; };
        seams.thresholdMB = [thresholdMB] { return thresholdMB; };
        seams.pause = [this](int ms) {
            std::lock_guard l(FPauseLock);
            FPauses.append(ms);
        };
        return seams;
    }
    QList<int> Pauses()
    {
        std::lock_guard l(FPauseLock);
        return FPauses;
    }
    bool ChainEnded()
    {
        return RunUntil([this] { return FMiniEnds > 0 && BookIndexPool().activeThreadCount() == 0; });
    }

    QObject FReceiver;
    QStringList FMini;
    int FMiniEnds = 0;
    std::mutex FPauseLock;
    QList<int> FPauses;
};

TEST_F(BookIndexerTest, PauseGrowsWithMemoryAboveTheThreshold)
{
    struct Case {
        int usage, threshold;
        double factor;
        int pause;
    };
    const Case cases[] = {
        {0, 1000, 1.0, 300},      {1000, 1000, 1.0, 300},     {1200, 1000, 0.5, 2100},
        {1200, 1000, 1.0, 2200},  {1001, 1000, 0.5, 2001},    {200000, 1000, 0.5, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.usage).toStdString());
        EXPECT_EQ(IndexPauseMs(c.usage, c.threshold, c.factor), c.pause);
    }
}

// Three modules to index, two per batch: the first task counts three,
// builds two, pauses and has the next task take the third, which ends the
// chain.
TEST_F(BookIndexerTest, ThreeModulesTwoPerBatch)
{
    QStringList paths;
    for (const char* name : {"a.dct.qvm", "b.dct.qvm", "c.dct.qvm"})
        paths << MakeModule(QString::fromLatin1(name), RtfTopics(3));
    StartManager();
    const TScopedBookIndexerSeams seams(RecordingSeams(100, 1000));
    StartBookSearchIndexing();
    ASSERT_TRUE(ChainEnded());
    EXPECT_EQ(g_IndexThreadNum.load(), 2);
    EXPECT_EQ(g_bookTotal.load(), 3);
    EXPECT_EQ(g_bookProg.load(), 3);
    EXPECT_EQ(Pauses(), QList<int>(6, 300));  // one gap: 3 loops of two pauses
    for (const QString& p : paths) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_EQ(ConfigOf(p, u"search.index.ver"_s), u"12"_s);
        EXPECT_TRUE(gModules->GetModuleFromPath(p)->GetSearchIndexExists());
        EXPECT_FALSE(gModules->GetModuleFromPath(p)->IsBusy());
    }
    EXPECT_TRUE(FMini.contains(u"Indexing book 3 of 3|||"_s + _rcw(u"rc_bookview_idx_books_background"_s)));
}

TEST_F(BookIndexerTest, UnderMemoryPressureThePausesLengthen)
{
    for (const char* name : {"a.dct.qvm", "b.dct.qvm", "c.dct.qvm"})
        MakeModule(QString::fromLatin1(name), RtfTopics(1));
    StartManager();
    const TScopedBookIndexerSeams seams(RecordingSeams(1200, 1000));
    StartBookSearchIndexing();
    ASSERT_TRUE(ChainEnded());
    EXPECT_EQ(Pauses(), QList<int>(6, 2100));
}

TEST_F(BookIndexerTest, NothingToDoEndsAtOnce)
{
    const QString p = MakeModule(u"done.dct.qvm"_s, RtfTopics(2));
    StartManager();
    ASSERT_FALSE(gModules->GetModuleFromPath(p)->CheckSearchIndexExists(true, false, false, false));
    StartBookSearchIndexing();
    ASSERT_TRUE(ChainEnded());
    EXPECT_EQ(g_bookTotal.load(), 0);
    EXPECT_EQ(g_IndexThreadNum.load(), 1);
    EXPECT_TRUE(Pauses().isEmpty());
}

TEST_F(BookIndexerTest, SwitchedOffAtStartNothingRunsAndNoLogGoes)
{
    MakeModule(u"a.dct.qvm"_s, RtfTopics(2));
    StartManager();
    iniFile->WriteBool(u"general"_s, u"book_search_indexing_on_startup"_s, false);
    const QString log = Cache(u"Old.searchidxerrors"_s);
    QDir().mkpath(GetAppCacheFolder());
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    StartBookSearchIndexing();
    EXPECT_EQ(BookIndexPool().activeThreadCount(), 0);
    EXPECT_EQ(g_IndexThreadNum.load(), 0);
    EXPECT_TRUE(QFileInfo::exists(log));
}

TEST_F(BookIndexerTest, TheFirstTaskClearsLastRunsLogsAndResets)
{
    const QString p = MakeModule(u"a.dct.qvm"_s, RtfTopics(2));
    StartManager();
    ASSERT_FALSE(gModules->GetModuleFromPath(p)->CheckSearchIndexExists(true, false, false, false));
    iniFile->WriteBool(u"general"_s, u"reset_indexSearchRef_on_startup"_s, true);
    QDir().mkpath(GetAppCacheFolder());
    for (const QString& name : {u"Old.searchidxerrors"_s, u"Old.searchidx_dberror"_s}) {
        QFile f(Cache(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const TScopedBookIndexerSeams seams(RecordingSeams(0, 1000));
    StartBookSearchIndexing();
    ASSERT_TRUE(ChainEnded());
    EXPECT_FALSE(QFileInfo::exists(Cache(u"Old.searchidxerrors"_s)));
    EXPECT_TRUE(QFileInfo::exists(Cache(u"Old.searchidx_dberror"_s)));  // only with the data-error log on
    // The reset link table was built again.
    EXPECT_EQ(TableRows(p, u"bible_link_search"_s), QStringList{u"0"_s});
    EXPECT_TRUE(gModules->GetModuleFromPath(p)->GetSearchIndexRefExists());
}

#ifdef QV_FAULT_INJECTION
// Closing the program stops a build at its next topic; the build is rolled
// back and not counted as the module's failure, so the next start indexes
// the module again.
TEST_F(BookIndexerTest, ClosingDuringABuildIsQuickAndTheNextStartIndexesAgain)
{
    const QString p = MakeModule(u"big.dct.qvm"_s, RtfTopics(3000));
    StartManager();
    std::atomic<bool> building{false};
    const TFaultGuard<int> seen(SearchIndexRowSeam(), [&](int done) {
        if (done == 20)
            building = true;
    });
    const TScopedBookIndexerSeams seams(RecordingSeams(0, 1000));
    StartBookSearchIndexing();
    ASSERT_TRUE(RunUntil([&] { return building.load(); }));
    QElapsedTimer closing;
    closing.start();
    RequestShutdown();
    EXPECT_TRUE(WaitForBookSearchIndexing(5000));
    EXPECT_LT(closing.elapsed(), 1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(gModules->GetIdxErrListCnt(), 0);
    EXPECT_EQ(ConfigOf(p, u"search.index.ver"_s), u"<none>"_s);

    // The next start.
    gModules.reset();
    ResetIndexingGlobals();
    StartManager();
    FMiniEnds = 0;
    StartBookSearchIndexing();
    ASSERT_TRUE(ChainEnded());
    EXPECT_EQ(ConfigOf(p, u"search.index.ver"_s), u"12"_s);
    EXPECT_EQ(RowCount(p, u"content_search"_s), 3000);
}
#endif

#ifdef QV_FAULT_INJECTION
// The windows go while a build winds down: the close's wait for background
// work leaves the book indexer out, and the module manager's end still waits
// for it before the modules are freed.
TEST_F(BookIndexerTest, TheCloseWaitsForABuildOnlyBeforeTheModulesGo)
{
    MakeModule(u"held.dct.qvm"_s, RtfTopics(300));
    StartManager();
    std::mutex lock;
    std::condition_variable cv;
    bool reached = false, go = false;
    const TFaultGuard<int> hold(SearchIndexRowSeam(), [&](int done) {
        if (done != 20)
            return;
        std::unique_lock l(lock);
        reached = true;
        cv.notify_all();
        cv.wait(l, [&] { return go; });
    });
    const auto release = [&] {
        {
            std::lock_guard l(lock);
            go = true;
        }
        cv.notify_all();
    };
    const TScopedBookIndexerSeams seams(RecordingSeams(0, 1000));
    StartBookSearchIndexing();
    bool held = false;
    {
        std::unique_lock l(lock);
        held = cv.wait_for(l, std::chrono::seconds(20), [&] { return reached; });
    }
    EXPECT_TRUE(held);
    RequestShutdown();
    QElapsedTimer closing;
    closing.start();
    EXPECT_TRUE(WaitForBackgroundWork(5000));
    EXPECT_LT(closing.elapsed(), 1000);
    EXPECT_EQ(WaitForBookSearchIndexing(0), !held);
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release();
    });
    gModules.reset();  // waits for the build it frees the modules of
    later.join();
    EXPECT_TRUE(WaitForBookSearchIndexing(0));
}
#endif

// A task pausing between batches is woken by the close.
TEST_F(BookIndexerTest, ClosingDuringAPauseIsQuick)
{
    for (const char* name : {"a.dct.qvm", "b.dct.qvm"})
        MakeModule(QString::fromLatin1(name), RtfTopics(1));
    StartManager();
    iniFile->WriteInteger(u"general"_s, u"book_indexing_max_mods"_s, 1);
    TBookIndexerSeams seams;  // the real pause, of 30 s each
    seams.memoryUsageMB = [] { return 100000; };
    seams.thresholdMB = [] { return 1000; };
    const TScopedBookIndexerSeams bound(seams);
    StartBookSearchIndexing();
    ASSERT_TRUE(RunUntil([&] {
        return std::any_of(FMini.cbegin(), FMini.cend(), [](const QString& s) { return s.contains(u"catch up"_s); });
    }));
    QElapsedTimer closing;
    closing.start();
    RequestShutdown();
    EXPECT_TRUE(WaitForBookSearchIndexing(5000));
    EXPECT_LT(closing.elapsed(), 1000);
}

}  // namespace

// Whatever the chain put in the status bar is gone when it ends, with one
// indexing task or two side by side: replayed in order, the last notice of
// the main text and of the progress line clears it.
TEST_F(BookIndexerTest, StatusTextsAreClearedWhenTheChainEnds)
{
    QList<TLongOperationNotice> all;
    BindLongOperationReceiver(&FReceiver, [this, &all](const TLongOperationNotice& n) {
        all.append(n);
        if (n.kind == TLongOperationNotice::Mini && n.step == TLongOperationNotice::End)
            ++FMiniEnds;
    });
    for (const char* name : {"a.dct.qvm", "b.dct.qvm", "c.dct.qvm", "d.dct.qvm", "e.dct.qvm"})
        MakeModule(QString::fromLatin1(name), RtfTopics(3));
    StartManager();
    const TScopedBookIndexerSeams seams(RecordingSeams(100, 1000));
    for (const bool twoThreads : {false, true}) {
        SCOPED_TRACE(twoThreads ? "two tasks" : "one task");
        all.clear();
        FMiniEnds = 0;
        iniFile->WriteBool(u"general"_s, u"two_thread_indexing"_s, twoThreads);
        if (twoThreads)
            for (int i = 0; i < gModules->GetCount(); ++i)
                gModules->Get(i)->ResetAllSearchIndex();
        StartBookSearchIndexing();
        ASSERT_TRUE(ChainEnded());
        QCoreApplication::processEvents();
        QString longText, miniText;
        for (const TLongOperationNotice& n : std::as_const(all)) {
            QString& shown = n.kind == TLongOperationNotice::Long ? longText : miniText;
            if (n.step == TLongOperationNotice::Text)
                shown = n.text;
            else if (n.step == TLongOperationNotice::End)
                shown.clear();
        }
        EXPECT_TRUE(longText.isEmpty()) << longText.toStdString();
        EXPECT_TRUE(miniText.isEmpty()) << miniText.toStdString();
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const TLongOperationNotice& n) {
            return n.kind == TLongOperationNotice::Long && n.step == TLongOperationNotice::Text;
        }));
    }
}
