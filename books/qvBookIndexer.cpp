/*
 * Runs the background building of book search tables as chains of short pool tasks. Starting reads
 * the switches, clears the shared counters, opens the scan turn and queues one or two tasks. Each
 * task scans a snapshot of the module list under the turn, keeps the modules it picks marked busy,
 * gives the turn back, builds them and pauses. It then queues its successor through the
 * user-interface thread, or takes the status text down when the chain ends. Both chains share the
 * counters and the turn event, so the event must exist before a task starts: without it a task
 * leaves at once.
 */
#include "qvBookIndexer.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModuleManager.h"
#include "qvSearchIndex.h"
#include "qvSystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSaveFile>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

std::atomic<bool> g_IndexSearchShowStatus{true};

namespace {

// The activation record of one task.
struct TIndexTaskRec {
    int MaxMods = 2;
    // List index where the scan begins. The scan moves it to the last module picked, and the
    // successor starts one past it.
    int ModStart = 0;
    bool FirstThread = false;
    int WaitLoops = 3;
};

// One entry of the module list as it was when the task was started.
struct TListEntry {
    quint64 serial = 0;
    TModType type = mtNone;
};

// Bounds both waits in one round of TakeScanTurn, so a waiting task notices shut-down after about
// 200 ms at the latest.
constexpr int kTurnSliceMs = 100;
constexpr int kEndNoticeMs = 60000;

// ---- Seams ----

QMutex g_seamLock;
TBookIndexerSeams g_seams;

TBookIndexerSeams Seams()
{
    // The set is copied under the lock and the caller runs its functions after the lock is
    // released, so a long pause blocks nobody here.
    QMutexLocker lock(&g_seamLock);
    return g_seams;
}

// ---- Pauses that shut-down ends ----

QMutex g_wakeLock;
QWaitCondition g_wake;

void InterruptiblePause(int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&g_wakeLock);
    // The loop covers wake-ups without cause: only the shut-down flag or the deadline ends the
    // pause.
    while (!g_ShutdownRequested.load() && !deadline.hasExpired())
        g_wake.wait(&g_wakeLock, deadline);
}

void Pause(int ms)
{
    if (const auto pause = Seams().pause)
        pause(ms);
    else
        InterruptiblePause(ms);
}

int MemoryUsageMB()
{
    const auto f = Seams().memoryUsageMB;
    return f ? f() : g_ProcessMemoryUsageMB.load();
}

int ThresholdMB()
{
    const auto f = Seams().thresholdMB;
    return f ? f() : g_ProcessThresholdMB;
}

// ---- The scan turn ----

// Taking the turn is one step: of two tasks woken by the event only one
// resets it and scans; the other waits for the event again.
QMutex g_turnLock;

// Waits for the turn in slices, so that shut-down ends the wait; false at
// shut-down (no turn taken).
bool TakeScanTurn()
{
    for (;;) {
        if (g_ShutdownRequested.load() || !g_RdytoIndexEvent)
            return false;
        if (!g_turnLock.tryLock(kTurnSliceMs))
            continue;
        // The lock is held from the wait to the reset. Were it released before the reset, a second
        // task could still find the event set and scan at the same time.
        const bool got = g_RdytoIndexEvent->WaitFor(kTurnSliceMs);
        if (got)
            g_RdytoIndexEvent->ResetEvent();
        g_turnLock.unlock();
        if (got)
            return true;
    }
}

void GiveBackScanTurn()
{
    if (g_RdytoIndexEvent)
        g_RdytoIndexEvent->SetEvent();
}

// ---- The progress log ----

class TProgressLog {
public:
    explicit TProgressLog(int threadNum) : FThreadNum(threadNum) {}
    void Add(const QString& line)
    {
        // The whole log is rewritten for each line, so the file on disk is complete up to the step
        // a build was in when the program ended.
        FLines << line;
        Save();
    }
    void Save()
    {
        // The counters are part of the name, so the text moves to a new file as they advance, for
        // example "Modules-Indexed_Thread-1-2 of 5.searchidxdone".
        FName = GetAppCacheFolder() + u"Modules-Indexed_Thread-%1-%2 of %3.searchidxdone"_s.arg(FThreadNum)
                                          .arg(g_bookProg.load())
                                          .arg(g_bookTotal.load());
        SaveAs(FName);
    }
    void SaveLast()
    {
        // Writes to the last name again instead of forming a new one, since the other chain may
        // have moved the counters meanwhile. The name is empty when no line was added.
        if (!FName.isEmpty())
            SaveAs(FName);
    }

private:
    void SaveAs(const QString& path) const
    {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write("\xEF\xBB\xBF");
        f.write(FLines.join(u"\r\n"_s).toUtf8() + "\r\n");
        GlobalUtils::CommitWhole(f);
    }
    int FThreadNum;
    QStringList FLines;
    QString FName;
};

QString MiniText(const QString& status)
{
    return status + u"|||"_s + IndexMessage("rc_bookview_idx_books_background");
}

// ---- The pool ----

std::once_flag g_registerOnce;

void RegisterShutdownWait()
{
    std::call_once(g_registerOnce, [] {
        RegisterBackgroundWork({WakeBookSearchIndexing, {}});
    });
}

// ---- The task ----

void RunTask(TIndexTaskRec rec, const QList<TListEntry>& list)
{
    // 1. Start check.
    int n = 0;
    {
        QMutexLocker lock(&g_CriticalSection);
        if (g_ShutdownRequested.load())
            return;
        // Numbers tasks, not pool threads: each successor in a chain gets a new number, which also
        // goes into its log's file name.
        n = ++g_IndexThreadNum;
    }
    QThread::currentThread()->setObjectName(u"BuildBookSearchIndicesInThread - Thread-"_s + QString::number(n));

    // 2. The turn to scan.
    if (!TakeScanTurn())
        return;
    // Declared outside the scan so that the holds outlive the turn. Modules picked before an
    // exception in the scan stay here and are still built.
    std::vector<TModule::TBackgroundUse> picked;
    {
        // 6. The turn goes back whatever happens in the scan.
        struct TGiveBack {
            ~TGiveBack() { GiveBackScanTurn(); }
        } giveBack;
        try {
            // 3. Logs of the last run.
            if (rec.FirstThread) {
                // Successors are started with FirstThread false, so this clean-up runs once per
                // start and not before every batch.
                DeleteFilesWExtInCache(u".searchidxerrors"_s);
                if (g_IndexSearchErrorBool)
                    DeleteFilesWExtInCache(u".searchidxdone"_s);
                if (g_IndexSearchDataErrorBool)
                    DeleteFilesWExtInCache(u".searchidx_dberror"_s);
            }
            // 4. The resets asked for, and the error records of files gone.
            if (rec.FirstThread && gModules && gModules->GetCount() > 0) {
                // The resets come before the scan, so that its index checks already see their
                // effect.
                const bool resetCS = _confBool(u"reset_indexSearch_on_startup"_s, QString(), false);
                const bool resetBL = _confBool(u"reset_indexSearchRef_on_startup"_s, QString(), false);
                TModule* any = gModules->Get(0);
                if (resetCS && resetBL)
                    any->ResetAllSearchIndexANDSearchIndexRef();
                else if (resetCS)
                    any->ResetAllSearchIndex();
                else if (resetBL)
                    any->ResetAllSearchIndexRef();
            }
            if (rec.FirstThread && gModules)
                gModules->DeleteNonExistingIdxErrEntries();

            // 5. The scan.
            for (qsizetype i = rec.ModStart; i < list.size(); ++i) {
                if (g_ShutdownRequested.load())
                    break;
                if (list[i].type == mtPlan)
                    continue;
                TModule::TBackgroundUse use = TModule::UseFromThread(list[i].serial);
                if (!use)
                    continue;
                // Here the call only checks, and true means there is nothing to do; the batch
                // below calls it with other arguments to build.
                if (use->CheckSearchIndexExists(false, false, false, true))
                    continue;
                // From here the task owns the busy flag and must either keep the module in picked
                // or reset the flag. A module that is busy elsewhere is passed over and not
                // counted.
                if (use->IsBusy() || !use->TryStartBusy())
                    continue;
                if (rec.FirstThread) {
                    // The first task walks the whole list to get the total, even when its batch is
                    // full. With MaxMods 2 and modules 1, 4 and 6 needing work, it counts 3, picks
                    // 1 and 4, leaves ModStart at 4 and frees 6; the successor scans from 5.
                    ++g_bookTotal;
                    if (int(picked.size()) < rec.MaxMods) {
                        rec.ModStart = int(i);
                        picked.push_back(std::move(use));
                    } else {
                        use->ResetBusy();
                    }
                } else {
                    // Later tasks and the second chain leave the total alone, so they can stop as
                    // soon as their batch is full.
                    rec.ModStart = int(i);
                    picked.push_back(std::move(use));
                    if (int(picked.size()) >= rec.MaxMods)
                        break;
                }
            }
        } catch (const std::exception& e) {
            // 10. A task that fails ends quietly; the turn goes back above.
            debug(u"Book indexing: scan ended: "_s + QString::fromUtf8(e.what()));
        }
    }

    // Modules taken up but not built (shut-down) are left free.
    const auto releaseFrom = [&picked](size_t k) {
        // Starts at k because the modules before it have already handed their flag to the build.
        for (; k < picked.size(); ++k)
            picked[k]->ResetBusy();
    };

    // 7. The batch.
    if (!picked.empty()) {
        std::unique_ptr<TProgressLog> log;
        if (g_IndexSearchErrorBool)
            log = std::make_unique<TProgressLog>(n);
        for (size_t k = 0; k < picked.size(); ++k) {
            {
                // The shut-down check and the count are one step under the lock, so a module is
                // counted only when its build goes ahead.
                QMutexLocker lock(&g_CriticalSection);
                if (g_ShutdownRequested.load()) {
                    lock.unlock();
                    releaseFrom(k);
                    return;
                }
                // Shared by both chains: the status text counts across them, while the log line
                // below counts within this batch.
                ++g_bookProg;
            }
            if (g_IndexSearchShowStatus) {
                const QString text = MiniText(IndexMessage(
                    "rc_bookview_idx_start_bookof", {QString::number(g_bookProg.load()), QString::number(g_bookTotal.load())}));
                IndexNoticeMiniLongOperation(text);
            }
            TModule* md = picked[k].get();
            const QString title = md->Title();
            if (log)
                log->Add(u"Starting (%1 of %2): "_s.arg(k + 1).arg(picked.size()) + title);
            // The flag taken in the scan goes to the build, which takes it
            // again.
            md->ResetBusy();
            try {
                md->CheckSearchIndexExists(true, false, true, false);
            } catch (const std::exception& e) {
                // The build catches its own failures; whatever still gets
                // here must not end the chain.
                debug(u"Book indexing: %1 not built: %2"_s.arg(md->DbPath(), QString::fromUtf8(e.what())));
            }
            if (log)
                log->Add(u"\tDone: "_s + title);
        }
        if (log)
            log->SaveLast();
    }
    const bool tookAny = !picked.empty();
    // Drops the holds before the pauses, which can add up to minutes, so that no module is held
    // while the task merely waits.
    picked.clear();

    // 8. The next batch, or the end of the chain (also when this task found
    // nothing: the chain would only walk on past the end of the list).
    if (tookAny && g_bookProg.load() < g_bookTotal.load()) {
        // Chosen once for the whole gap, while the memory figures are read anew for every pause.
        const double factor = MemoryUsageMB() > 0.8 * ThresholdMB() ? 0.5 : 1.0;
        for (int loop = 0; loop < rec.WaitLoops && !g_ShutdownRequested.load(); ++loop) {
            // Taken once per round, so that both texts of a round show the same figures even if
            // the other chain advances in between.
            const QString args[2] = {QString::number(g_bookProg.load()), QString::number(g_bookTotal.load())};
            if (g_IndexSearchShowStatus)
                IndexNoticeMiniLongOperation(
                    MiniText(IndexMessage("rc_bookview_idx_catching_up_bookof1", {args[0], args[1]})));
            Pause(IndexPauseMs(MemoryUsageMB(), ThresholdMB(), factor));
            if (g_IndexSearchShowStatus)
                IndexNoticeMiniLongOperation(
                    MiniText(IndexMessage("rc_bookview_idx_catching_up_bookof2", {args[0], args[1]})));
            Pause(IndexPauseMs(MemoryUsageMB(), ThresholdMB(), factor));
        }
        if (!g_ShutdownRequested.load()) {
            // Captured by value, because this task has usually returned by the time the
            // user-interface thread runs the call. The successor takes a fresh snapshot of the
            // list, and ModStart + 1 is an index into that one.
            const TIndexTaskRec next = rec;
            RunOnUiThread([next] {
                BuildBookSearchIndicesInThread(next.MaxMods, next.ModStart + 1, false, next.WaitLoops);
            });
        }
    } else {
        if (g_IndexSearchShowStatus) {
            const int failed = IndexSearchRebuildIndexErrorCount();
            if (failed > 0)
                IndexNoticeMiniLongOperation(IndexMessage("rc_bookview_idx_reindex_books", {QString::number(failed)}));
            // Keeps the count of failed modules on show before the notice is taken down; shut-down
            // cuts the default pause short.
            if (failed > 0)
                Pause(kEndNoticeMs);
            IndexNoticeEndMiniLongOperation();
        }
    }
    // 9.
    if (g_IndexSearchShowStatus && g_bookTotal.load() == 0)
        IndexNoticeEndMiniLongOperation();
}

}  // namespace

int IndexPauseMs(int memoryUsageMB, int thresholdMB, double factor)
{
    // With a threshold of 1000, a use of 1000 gives 300 ms and 1600 gives 2600 ms, or 2300 ms with
    // factor 0.5. At factor 1 the cap is reached at an excess of 28000.
    if (memoryUsageMB <= thresholdMB)
        return 300;
    return std::min(30000, int(std::lround((memoryUsageMB - thresholdMB) * factor)) + 2000);
}

QThreadPool& BookIndexPool()
{
    // Never freed: its threads may still be winding down while the
    // statics go; the shut-down waits for its tasks before that.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

void BuildBookSearchIndicesInThread(int MaxMods, int ModStart, bool FirstThread, int WaitLoops)
{
    Q_ASSERT(IsUiThread() || !QCoreApplication::instance());
    if (g_ShutdownRequested.load() || !gModules)
        return;
    // Registered before the task is queued, so a shut-down that begins right afterwards can
    // already wake it.
    RegisterShutdownWait();
    QList<TListEntry> list;
    list.reserve(gModules->GetCount());
    for (int i = 0; i < gModules->GetCount(); ++i) {
        const TModule* md = gModules->Get(i);
        list.append({md->Serial(), md->GetModType()});
    }
    // A batch size of 0 would pick nothing and so end the chain at its first task, and a negative
    // start would index before the list. With 0 wait loops the batches follow each other without a
    // pause.
    const TIndexTaskRec rec{std::max(1, MaxMods), std::max(0, ModStart), FirstThread, std::max(0, WaitLoops)};
    BookIndexPool().start([rec, list] { RunTask(rec, list); });
}

QList<TIndexTask> StartupIndexingTasks(bool indexOnStartup, bool twoThreads, int maxMods)
{
    QList<TIndexTask> tasks;
    if (!indexOnStartup)
        return tasks;
    // The order is batch size, wait loops, first: maxMods 2 with two threads gives {2, 3, true}
    // and {1, 8, false}.
    tasks.append({maxMods, 3, true});
    if (twoThreads)
        tasks.append({1, 8, false});
    return tasks;
}

void StartBookSearchIndexing()
{
    g_IndexSearchShowStatus = _confBool(u"search_idx_show_status"_s, QString(), true);
    g_IndexSearchErrorBool = _confBool(u"search_idx_error_files"_s, QString(), false);
    g_IndexSearchDataErrorBool = _confBool(u"search_idx_error_data"_s, QString(), false);
    g_TwoThreadSearchIdx = _confBool(u"two_thread_indexing"_s, QString(), false);
    const QList<TIndexTask> tasks =
        StartupIndexingTasks(_confBool(u"book_search_indexing_on_startup"_s, QString(), true),
                             g_TwoThreadSearchIdx, _confInt(u"book_indexing_max_mods"_s, QString(), 2));
    if (tasks.isEmpty() || !gModules || gModules->GetCount() == 0)
        return;
    {
        // Cleared before any task is queued, since the tasks decide from these counters whether
        // their chain goes on.
        QMutexLocker lock(&g_CriticalSection);
        g_bookProg = 0;
        g_bookTotal = 0;
    }
    if (!g_RdytoIndexEvent)
        g_RdytoIndexEvent = std::make_unique<TEvent>(true, false);
    // Opens the turn for the first task; unset, it would keep all tasks waiting until shut-down.
    g_RdytoIndexEvent->SetEvent();
    for (const TIndexTask& t : tasks)
        BuildBookSearchIndicesInThread(t.maxMods, 0, t.first, t.waitLoops);
}

void WakeBookSearchIndexing()
{
    // Taking the lock keeps the wake from falling between a pausing task's check of the flag and
    // its wait, where it would be lost.
    QMutexLocker lock(&g_wakeLock);
    g_wake.wakeAll();
}

bool WaitForBookSearchIndexing(int boundMs)
{
    // A pool's wait also ends its idle threads one by one, which held the
    // close for a dozen milliseconds with no task left; the pool is never
    // freed, so idle threads go with the process.
    QThreadPool& pool = BookIndexPool();
    return pool.activeThreadCount() == 0 || pool.waitForDone(boundMs);
}

void StopBookSearchIndexing()
{
    // With no task running, shut-down is not requested, so the program can go on after this call.
    if (BookIndexPool().activeThreadCount() == 0)
        return;
    // The flag must be set before the wake: a task woken while it is still clear would resume its
    // pause.
    RequestShutdown();
    WakeBookSearchIndexing();
    BookIndexPool().waitForDone();
}

TScopedBookIndexerSeams::TScopedBookIndexerSeams(TBookIndexerSeams seams)
{
    QMutexLocker lock(&g_seamLock);
    // A task that has already copied a function through Seams goes on with the old one.
    FPrevious = std::exchange(g_seams, std::move(seams));
}

TScopedBookIndexerSeams::~TScopedBookIndexerSeams()
{
    QMutexLocker lock(&g_seamLock);
    g_seams = std::move(FPrevious);
}
