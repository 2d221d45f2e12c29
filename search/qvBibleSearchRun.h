#pragma once
// The Bible search run: every verse of a range in each chosen Bible, one
// after the other, matched by the query evaluator or by a regular
// expression, on a worker of the shared thread pool.
//
// The worker reads only what the request holds: copies taken on the
// user-interface thread when the run starts (the query, every option, the
// resolved range, the Bibles with a function that reads a verse). It shows
// nothing, asks nothing and writes nothing into the configuration store.
// What it finds it keeps in its own run state; the user-interface thread
// hears of progress and of the end through queued calls that carry the
// run's generation, never a pointer, and takes the results from the runner
// by that generation.
//
// The busy flag. One run at a time per runner: Start takes the flag
// (compare-and-exchange 0 -> 1) and the end of that same run gives it
// back; nothing else clears it. The end step always runs: after the last
// Bible, after a cancel, after an invalid query or regular expression and
// after an exception escaping the evaluator.
//
// The verse texts of a Bible are read once and kept (TSearchTexts) under the
// request's cache key, so a second search of the same Bible only compares.
// How many are kept is a matter of memory, not of a count of Bibles (see
// TextsToDrop). While a run searches one Bible, a second pool worker reads
// the texts of the Bibles still to come; the results keep the order of the
// Bibles. TSearchReadAhead reads texts before any search asks for them.
//
// The statistics report is written by the worker too, into a document of
// its own that no other thread sees while it is written. The end step
// moves that document to the runner's thread; it travels in the outcome,
// which the user-interface thread takes after the one queued call that
// ends the run, without ever waiting for the worker.

#include "qvSearchResults.h"
#include "qvSearchStats.h"
#include "qvSearchTexts.h"
#include "qvVersification.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TVolume;

struct TIgnoreType {
    bool IgCase = true;
    bool IgDiacr = true;
    bool IgPunct = true;
};

struct TNearType {
    int Rng = 3;
    int WRng = 30;
    bool DefVerses = true;
    bool DefWords = false;
    bool DefWordsSplit = false;
    bool DefWordsGroup = false;
};

struct TStatGrpType {
    bool GrpOn = true;
    bool Num = true;
    bool Txt = false;
    bool Org = false;
};

// The 14 predefined ranges in storage form, and where the named ranges
// begin in the range box (index 14 is "Just current book").
inline constexpr int CUSTOM_RANGES_FIRST_INDEX = 14;
extern const char16_t* const DEFAULT_SEARCH_RANGES_S[CUSTOM_RANGES_FIRST_INDEX];
const QList<TBCVRs>& DEFAULT_SEARCH_RANGES();

// The range of a range-box index (-1 is taken as 0): a predefined range,
// the whole current book (curBookIndex) at 14, else the named range
// namedRange or, when that is empty, userRange; expanded. Empty when none
// can be made.
TBCVRs ResolveSearchRange(int rangeIDX, int curBookIndex, const TBCVRs& namedRange, const TBCVRs& userRange);

// A flag per verse index (entry 0 unused) for the verses of range within
// first..last; totalVerses counts the verses of range before that clip.
std::vector<quint8> RangeToArray(const TBCVRs& range, int first, int last, int& totalVerses);

// A query that holds a Strong's number or a morphology operand, which only
// the Boolean language can search.
bool QueryNeedsBoolean(const QString& query);

// One Bible as the run reads it.
struct TSearchSource {
    TVolume* vol = nullptr;  // handed to the results; may be null
    QString title;           // the Bible's title (links of the statistics)
    QString description;
    SearchStats::TStatsDicts dicts;
    // Identifies the texts fetch gives (file, its time, the verse-rule
    // switches); empty: read afresh for this run only.
    QString cacheKey;
    int first = 1;
    int last = 0;
    bool morphCaseSensitive = false;
    // The tagged verse text as the search reads it; may raise (the verse
    // then reads as empty and matches nothing but NOT).
    std::function<QString(int verse)> fetch;
};

struct TBibleSearchRequest {
    QString searchWhat;
    QList<TSearchSource> sources;
    TNearType NearSet;
    TStatGrpType StatsGrp;
    TIgnoreType IgSet;
    bool WholeWord = false;
    bool statBool = false;
    bool matchBool = false;
    bool RegexBool = false;  // regular expression instead of the Boolean language
    bool DefORBool = false;
    bool ungreedy = false;   // "bible.search.regex.ungreedy"
    TNearBreak nearBreak = TNearBreak::None;
    TBCVRs range;            // resolved when the run starts
    bool interactive = true;
    bool WordStudyBool = false;
    // The statistics report (statBool and matchBool): its options.
    SearchStats::TStatsOptions statsOptions;
    // Replaces the evaluator (tests): whether verse matches.
    std::function<bool(int verse, const QString& plain)> evaluator;
};

// What a finished run hands over.
struct TBibleSearchOutcome {
    std::vector<std::unique_ptr<TSearchResults>> results;
    int verseSearchCnt = 0;
    qint64 elapsedMs = 0;
    bool cancelled = false;
    bool invalidQuery = false;
    QString error;  // an exception that ended the run
    // The statistics report the worker wrote (every Bible with statistics);
    // null without statistics. Made in the worker's thread and moved to the
    // runner's thread before the run ends, so that the user-interface
    // thread takes it over as it is.
    SearchStats::TReportDoc statsDoc;
};

class TBibleSearchRunner : public QObject {
    Q_OBJECT
public:
    explicit TBibleSearchRunner(QObject* parent = nullptr);
    // Cancels a run that is still going and waits for its worker.
    ~TBibleSearchRunner() override;

    // ---- The busy flag ----
    bool IsBusy() const { return FBusy.load() != 0; }

    // Starts a run on the shared thread pool; false when a run is active
    // (nothing starts). The generation of the run is Generation() after.
    bool Start(TBibleSearchRequest request);
    quint64 Generation() const { return FGeneration; }
    // Asks the active run to stop after the verse it reads; what it found
    // stays. Any thread.
    void Cancel();
    // Cancel, and waits until the active run has let go of its Bibles (at
    // most a verse, or a step of the statistics). User-interface thread: the
    // run never waits for it.
    void CancelAndWait();
    // The outcome of run generation; empty when it is not that run's or
    // was taken already. User-interface thread, after Finished.
    std::unique_ptr<TBibleSearchOutcome> TakeOutcome(quint64 generation);

    // Milliseconds between two progress reports (500).
    int FSecsBetweenUpdates = 500;

    // The verse texts kept for the searches (shared by all runners), read
    // once per cache key: a caller that comes while another thread reads the
    // same texts waits for that read. cancelled (asked before every verse)
    // breaks a read off: null is returned, and the next caller takes the
    // read up where it stopped. ahead: a read ahead of need, which breaks
    // off as well once a search waits for it, so that the search reads the
    // rest at its own priority (a lowered thread cannot be raised again).
    static std::shared_ptr<TSearchTexts> CachedTexts(const TSearchSource& source,
                                                     const std::function<bool()>& cancelled = {},
                                                     bool ahead = false);
    static void DropCachedTexts();
    // Drops kept texts by the memory rule (TextsToDrop); called after texts
    // grew (a Bible read, a folded list made).
    static void TrimCachedTexts();
    // The kept texts: their keys, least recently used first, and their bytes
    // in all (tests, inspection).
    static QStringList CachedTextsKeys();
    static qint64 CachedTextsBytes();
    // Whether a search waits for the texts of key while another thread reads
    // them (tests).
    static bool CachedTextsAwaited(const QString& key);

    // One kept entry as the memory rule weighs it.
    struct TKeptTexts {
        qint64 bytes = 0;
        bool inUse = false;  // a running search reads them
    };
    // The memory rule of the kept texts: the positions in entries (least
    // recently used first) of those to drop. See the definition.
    static QList<int> TextsToDrop(const QList<TKeptTexts>& entries, int usageMB, int thresholdMB);
    // The memory figures the rule reads: the process's use and its threshold
    // in MB. By default measured (the program's memory probe) at each trim;
    // tests give their own. An empty function restores the default.
    static void SetMemoryProbe(std::function<void(int& usageMB, int& thresholdMB)> probe);

Q_SIGNALS:
    // A Bible starts: its place in the request, its description and the
    // verses of its range.
    void BibleStarted(quint64 generation, int index, const QString& description, int totalVerses);
    // Throttled: at most every FSecsBetweenUpdates ms, when the whole
    // percentage grew.
    void Progress(quint64 generation, int percent, int found);
    // The run ended; its busy flag is free again.
    void Finished(quint64 generation);

private:
    struct TRunState;
    static void RunBody(const std::shared_ptr<TRunState>& st);
    void OnRunEnded(quint64 generation);

    std::atomic<int> FBusy{0};
    quint64 FGeneration = 0;
    std::mutex FLock;  // FCurrent
    std::shared_ptr<TRunState> FCurrent;
};

// Reads the texts of Bibles into the kept texts before a search asks for
// them: one Bible after another, each as a task of a pool of one thread
// that gives way to every other thread (its nice value kNice; not idle
// scheduling, under which a busy machine would never let it go of the locks
// it takes). Not the shared pool: Linux lets no unprivileged thread take its
// lowered priority back, so a shared worker would stay slow for every
// search after. The pool is registered as background work, which the
// program's close waits for. With fold, the folded texts of those options
// are made too. A read stops at the next verse once cancelled, when the
// view that owns it goes, or once the program is closing
// (g_ShutdownRequested, the closing flag). A search that comes for a Bible
// being read takes the read over at the verse it reached: no verse is read
// twice. The reads take the volume's busy lock per verse only, so a Bible
// view renders between two verses. While a search runs (any view's) a read
// ahead reads nothing: it breaks off at the next verse and goes on from
// there once the searches have ended, so that a search never waits for what
// the lowered thread holds.
class TSearchReadAhead {
public:
    // The nice value of the read ahead's thread.
    static constexpr int kNice = 10;
    TSearchReadAhead() = default;
    // Cancels and waits for the read going on (at most one verse).
    ~TSearchReadAhead();
    TSearchReadAhead(const TSearchReadAhead&) = delete;
    TSearchReadAhead& operator=(const TSearchReadAhead&) = delete;

    // Reads sources ahead; a read ahead still going is cancelled first.
    void Start(QList<TSearchSource> sources, bool fold, TIgnoreType ig);
    void Cancel();
    // Waits until the last read ahead has ended (tests, the destructor).
    void Wait();
    // Waits until no read ahead of any view reads a Bible any more (those
    // cancelled included): before a Bible is closed or read again.
    static void WaitForAllReads();
    // The last read ahead: running, and how many of its Bibles are ready.
    bool IsRunning() const;
    int BiblesReady() const;
    int BiblesAsked() const;
    // Milliseconds the last finished read ahead took, -1 while none ended.
    qint64 LastElapsedMs() const;
    // The read aheads that gave way to searches go on (the search run calls
    // it once no search runs any more).
    static void ResumeAfterSearches();

private:
    struct TJob;
    static void RunStep(const std::shared_ptr<TJob>& job);
    // A read ahead waits, out of its pool, while searches run; false when
    // it should go on at once (no search runs, or it was stopped).
    static bool Pause(const std::shared_ptr<TJob>& job);
    // A paused read ahead that was cancelled ends.
    static void Unpause(const std::shared_ptr<TJob>& job);
    static std::vector<std::shared_ptr<TJob>>& Paused();
    std::shared_ptr<TJob> FJob;
};
