#pragma once
// Background indexing of book modules: after start-up the search tables
// (qvSearchIndex.h) that are missing or outdated are built a few modules
// at a time, off the user-interface thread.
//
// Chains of tasks
//   A task scans the module list for modules that need work, builds a batch
//   of at most MaxMods of them, pauses, and has the user-interface thread
//   start the next task of its chain behind the last module it took. The
//   first chain (FirstThread) counts all the work in its first scan
//   (g_bookTotal) and does the start-up clean-up; an optional second chain
//   (one module per batch) helps. A chain ends when a task finds nothing,
//   when every counted module was taken up, or at shut-down.
//
// Invariants
//   * One task scans at a time: a task takes the turn (g_RdytoIndexEvent,
//     taken and reset as one step) and gives it back after its scan, also
//     when the scan fails. So two chains never pick the same module; the
//     module's busy flag keeps the book search off it too.
//   * No task ever waits for the user-interface thread. The busy flags, the
//     counters and the shut-down flag are atomics read and set in the task;
//     everything the user-interface thread must see (status texts, the
//     start of the next task) is queued to it.
//   * Tasks read the module list through a snapshot of module numbers taken
//     on the user-interface thread when the task is started, and reach a
//     module only through a hold (TModule::TBackgroundUse), so a module
//     deleted meanwhile is skipped or its build stops.
//   * Shut-down (RequestShutdown, qvGlobals.h) sets the flag and wakes the
//     tasks out of their pauses (registered with RegisterBackgroundWork);
//     the module manager waits for them, without bound, before it frees the
//     modules. The close's earlier wait for background work leaves them
//     out: they use nothing of the windows, so the windows go while a build
//     winds down instead of after it.
//
// Pauses between batches grow with the process's memory use above its
// threshold: 300 ms each at or below it, else 2000 ms plus the excess
// (halved when the use passes 80 % of the threshold), at most 30000 ms; a
// batch gap is WaitLoops such pauses twice.

#include <QList>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>

// Show status texts of the indexing ("search_idx_show_status", default
// true); the other flags are in qvGlobals.h.
extern std::atomic<bool> g_IndexSearchShowStatus;

// The indexing tasks the start begins: batch size, wait loops, first task.
// None when indexing on start-up is off; else the first chain (batch size
// maxMods, WaitLoops 3) and, with two threads, the second (1 module per
// batch, WaitLoops 8).
struct TIndexTask {
    int maxMods = 0;
    int waitLoops = 0;
    bool first = false;
    friend bool operator==(const TIndexTask&, const TIndexTask&) = default;
};
QList<TIndexTask> StartupIndexingTasks(bool indexOnStartup, bool twoThreads, int maxMods);

// The start-up step: reads the indexing switches of section "general" and
// starts the tasks of StartupIndexingTasks ("book_search_indexing_on_startup",
// "two_thread_indexing", "book_indexing_max_mods" with default 2).
// Nothing starts without modules. User-interface thread.
void StartBookSearchIndexing();

// Starts one task on the indexing pool and returns at once (nothing after
// shut-down was requested). User-interface thread: the module list is read
// here.
void BuildBookSearchIndicesInThread(int MaxMods, int ModStart, bool FirstThread, int WaitLoops);

// The pool of the indexing tasks (two threads, one per chain).
QThreadPool& BookIndexPool();
// Waits for the tasks, at most boundMs (-1: without bound); true when none
// runs any more.
bool WaitForBookSearchIndexing(int boundMs);
// When tasks run: requests shut-down (as closing the program does), wakes
// them and waits for them without bound. For the owners of the modules
// before they free them.
void StopBookSearchIndexing();
// Wakes the tasks out of their pauses (they check the shut-down flag then).
void WakeBookSearchIndexing();

// What the tasks read of the process and how they pause, for tests: the
// memory use and threshold in MB (default g_ProcessMemoryUsageMB and
// g_ProcessThresholdMB) and the pause itself (default: a sleep that ends
// early at shut-down). Set only while no task runs.
struct TBookIndexerSeams {
    std::function<int()> memoryUsageMB;
    std::function<int()> thresholdMB;
    std::function<void(int ms)> pause;
};
class TScopedBookIndexerSeams {
public:
    explicit TScopedBookIndexerSeams(TBookIndexerSeams seams);
    ~TScopedBookIndexerSeams();
    TScopedBookIndexerSeams(const TScopedBookIndexerSeams&) = delete;
    TScopedBookIndexerSeams& operator=(const TScopedBookIndexerSeams&) = delete;

private:
    TBookIndexerSeams FPrevious;
};

// One pause between batches for the given figures (see above).
int IndexPauseMs(int memoryUsageMB, int thresholdMB, double factor);
