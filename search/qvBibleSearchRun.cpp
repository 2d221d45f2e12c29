#include "qvBibleSearchRun.h"

#include "qvConst.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvRegExHelper.h"
#include "qvRichDoc.h"
#include "qvSearchRanges.h"
#include "uSearchBnfParser.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <future>
#include <map>

#include <malloc.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

const char16_t* const DEFAULT_SEARCH_RANGES_S[CUSTOM_RANGES_FIRST_INDEX] = {
    u"1.1.1-66.22.21",  u"1.1.1-39.4.6",    u"1.1.1-5.34.12",   u"6.1.1-17.10.3",  u"18.1.1-22.8.14",
    u"23.1.1-27.12.13", u"28.1.1-39.4.6",   u"40.1.1-66.22.21", u"40.1.1-44.28.31", u"45.1.1-58.13.25",
    u"59.1.1-66.22.21", u"40.1.1-42.24.53", u"43.1.1-43.21.25|62.1.1-64.1.14|66.1.1-66.22.21",
    u"42.1.1-42.24.53|44.1.1-44.28.31",
};

const QList<TBCVRs>& DEFAULT_SEARCH_RANGES()
{
    static const QList<TBCVRs> ranges = [] {
        QList<TBCVRs> r;
        for (const char16_t* s : DEFAULT_SEARCH_RANGES_S)
            r.append(SearchRanges::RangeFromString(QString::fromUtf16(s)));
        return r;
    }();
    return ranges;
}

TBCVRs ResolveSearchRange(int rangeIDX, int curBookIndex, const TBCVRs& namedRange, const TBCVRs& userRange)
{
    if (rangeIDX < 0)
        rangeIDX = 0;
    TBCVRs range;
    if (rangeIDX < CUSTOM_RANGES_FIRST_INDEX) {
        range = DEFAULT_SEARCH_RANGES().at(rangeIDX);
    } else if (rangeIDX == CUSTOM_RANGES_FIRST_INDEX) {
        if (curBookIndex < 1 || curBookIndex > 66)
            return {};
        const int lastCh = GlobalUtils::BkToChpCnt(curBookIndex);
        TBCVR r;
        r.fBCV = _BCV(uint8_t(curBookIndex), 1, 1);
        r.tBCV = _BCV(uint8_t(curBookIndex), uint8_t(lastCh), uint8_t(GlobalUtils::LstVsOfChp(curBookIndex, lastCh)));
        range.append(r);
    } else {
        range = namedRange.isEmpty() ? userRange : namedRange;
    }
    range.removeIf([](const TBCVR& r) { return r.fBCV.isZero(); });
    try {
        _BCVRsExpand(range);
    } catch (const std::exception&) {
        // A stored range that names no book searches nothing.
        return {};
    }
    return range;
}

std::vector<quint8> RangeToArray(const TBCVRs& range, int first, int last, int& totalVerses)
{
    std::vector<quint8> flags(VERSE_COUNT + 1, 0);
    totalVerses = 0;
    for (const TBCVR& r : range) {
        const int from = _VerseFromBCV(r.fBCV);
        const int to = r.tBCV.isZero() ? from : _VerseFromBCV(r.tBCV);
        if (from < 1 || to < from || to > VERSE_COUNT)
            continue;
        for (int i = from; i <= to; ++i) {
            if (!flags[i])
                ++totalVerses;
            flags[i] = 1;
        }
    }
    for (int i = 1; i <= VERSE_COUNT; ++i)
        if (i < first || i > last)
            flags[i] = 0;
    return flags;
}

bool QueryNeedsBoolean(const QString& query)
{
    static const QRegularExpression re(u"([GHgh](?=\\d))|(m/)"_s, QRegularExpression::CaseInsensitiveOption);
    return re.match(query.trimmed()).hasMatch();
}

// ---- The texts kept between searches ----

namespace {

// The texts of one key. They are read verse after verse by one reader at a
// time into partial; once every verse is in they become texts and never
// change again. A search takes a read ahead's reading over at once, without
// waiting for it: the verse the read ahead is reading at that moment comes
// over when it has it, and the search reads every later one itself.
struct TTextsEntry {
    std::mutex lock;  // everything below but awaiting
    std::condition_variable changed;
    std::shared_ptr<TSearchTexts> texts;  // complete; null until then
    std::atomic<TSearchTexts*> ready{nullptr};  // texts, for a look without the lock
    TSearchTexts partial;
    bool begun = false;        // partial holds the verses from its first on
    int next = 0;              // the verse partial lacks first
    std::atomic<quint64> reader{0};  // the caller reading now, 0 for none
    int readerRank = 0;        // and how urgently (TReaderRank)
    int inflight = 0;          // the verse the reader fetches now, else 0
    // The verse a read ahead fetched after it was taken over from, for the
    // search that took over; given up when it stopped before fetching it.
    int handedVerse = 0;
    QString handedText;
    int givenUpVerse = 0;
    // The searches that want this entry now (tests, inspection).
    std::atomic<int> awaiting{0};
};

// The kept texts are never freed at the process's end: the system takes the
// memory back at once, while freeing hundreds of MB of strings one by one
// would hold the close.
std::mutex gTextsLock;  // the four below
auto& gTexts = *new std::map<QString, std::shared_ptr<TTextsEntry>>;
auto& gTextsOrder = *new QStringList;      // least recently used first
auto& gPinned = *new std::map<QString, int>;  // the keys running searches read, with their count
std::function<void(int&, int&)> gMemoryProbe;

QString FetchVerse(const TSearchSource& source, int v)
{
    try {
        return source.fetch(v);
    } catch (const std::exception&) {
        // An unreadable verse reads as empty: it matches no word.
        return QString();
    }
}

// What the texts of an entry take; nothing while they are read.
qint64 EntryBytes(const TTextsEntry& e)
{
    const TSearchTexts* t = e.ready.load();
    return t ? t->Bytes() : 0;
}

// The longest a search waits for the one verse a lowered read ahead was
// reading when the search took over; after that it reads the verse itself.
constexpr auto kHandOverWait = std::chrono::milliseconds(100);

std::atomic<quint64> gReaders{0};

// The searches running now. While one runs the lowered read ahead reads
// nothing: whatever it holds (a volume's busy lock, the allocator's, the
// texts' lock) a search may need, and on a busy machine a lowered thread
// gets a processor only now and then.
std::atomic<int> gSearchesRunning{0};

// Whether this thread was lowered for reading ahead.
thread_local bool tLowered = false;

// Who reads an entry, least urgent first. A reader takes a read over from a
// less urgent one and otherwise leaves it (a search waits for another
// search, whose priority is its own).
enum TReaderRank : int {
    rrLowered = 0,  // the read ahead's lowered thread
    rrHelper = 1,   // a search's worker reading its next Bibles
    rrSearch = 2,   // the search itself
};

// Reads the texts of entry for one caller: null when cancelled, or for a
// read ahead when another reader has the texts in hand.
std::shared_ptr<TSearchTexts> ReadEntry(TTextsEntry& e, const TSearchSource& source,
                                        const std::function<bool()>& cancelled, bool ahead)
{
    const quint64 me = ++gReaders;
    const int rank = !ahead ? rrSearch : tLowered ? rrLowered : rrHelper;
    // A read ahead stops as soon as a more urgent reader has taken over.
    const auto stop = [&] { return (ahead && e.reader.load() != me) || (cancelled && cancelled()); };
    std::unique_lock lk(e.lock);
    // A search waits only for another search, which reads at its priority;
    // a read ahead leaves a read of its rank or above to its reader.
    while (!e.texts && e.reader != 0 && e.readerRank >= rank) {
        if (ahead)
            return {};
        if (stop())
            return {};
        e.changed.wait_for(lk, std::chrono::milliseconds(20));
    }
    if (e.texts)
        return e.texts;
    if (!e.begun) {
        e.partial.Begin(source.first, source.last);
        e.next = e.partial.First();
        e.begun = true;
    }
    // Taken over from a read ahead that fetches a verse now: that verse comes
    // from it, the later ones are read here.
    const int pending = e.reader.load() != 0 ? e.inflight : 0;
    e.reader = me;
    e.readerRank = rank;
    e.inflight = 0;
    const int last = e.partial.Last();
    if (pending == 0) {
        // The reader of partial: verse after verse; a read ahead appends
        // under the lock, as a search may take over between two verses.
        while (e.next <= last) {
            const int v = e.next;
            e.inflight = v;
            lk.unlock();
            const bool stopped = stop();
            QString text = stopped ? QString() : FetchVerse(source, v);
            lk.lock();
            if (e.reader != me) {
                // Taken over: the verse goes to the search that took over.
                if (stopped)
                    e.givenUpVerse = v;
                else {
                    e.handedVerse = v;
                    e.handedText = std::move(text);
                }
                e.changed.notify_all();
                return {};
            }
            e.inflight = 0;
            if (stopped) {
                e.reader = 0;
                e.changed.notify_all();
                return {};
            }
            e.partial.Append(text);
            ++e.next;
        }
    } else {
        // The verses after pending, read here, then pending, then these.
        lk.unlock();
        TSearchTexts tail;
        tail.Begin(pending + 1, last);
        for (int v = pending + 1; v <= last; ++v) {
            if (stop()) {
                lk.lock();
                e.reader = 0;
                e.changed.notify_all();
                return {};
            }
            tail.Append(FetchVerse(source, v));
        }
        lk.lock();
        e.changed.wait_for(lk, kHandOverWait, [&] { return e.handedVerse == pending || e.givenUpVerse == pending; });
        QString text;
        if (e.handedVerse == pending) {
            text = std::move(e.handedText);
        } else {
            lk.unlock();
            text = FetchVerse(source, pending);
            lk.lock();
        }
        e.handedVerse = e.givenUpVerse = 0;
        e.handedText.clear();
        e.partial.Append(text);
        e.partial.AppendTexts(tail);
        e.next = last + 1;
    }
    e.partial.Finish();
    auto done = std::make_shared<TSearchTexts>();
    done->TakeFrom(e.partial);
    e.texts = std::move(done);
    e.ready = e.texts.get();
    e.reader = 0;
    e.changed.notify_all();
    return e.texts;
}

// Gives the pages of freed memory back to the system. The texts of a Bible
// are read as many small strings, on whichever worker read them, and a drop
// frees megabytes at once: the allocator keeps such pages for the next
// allocation of that thread, where the process's size would show them long
// after they are free.
// The trim walks the allocator's arenas under their locks: the lowered
// thread leaves it while a search runs, which would wait for those locks.
void ReleaseFreedMemory()
{
    if (tLowered && gSearchesRunning.load() > 0)
        return;
    malloc_trim(0);
}

void MeasureMemory(int& usageMB, int& thresholdMB)
{
    // The probe the volumes' caches read (RefreshProcessMemoryUsage); only
    // the shared whole-MB figure is written from this thread.
    double usageGB = 0;
    GetProcessMemoryValues(usageMB, usageGB);
    if (usageMB > 0)
        g_ProcessMemoryUsageMB = usageMB;
    thresholdMB = g_ProcessThresholdMB;
}

// The texts of a running search stay kept while it runs.
class TPinnedTexts {
public:
    explicit TPinnedTexts(const QList<TSearchSource>& sources)
    {
        for (const TSearchSource& s : sources)
            if (!s.cacheKey.isEmpty())
                FKeys.append(s.cacheKey);
        std::lock_guard guard(gTextsLock);
        for (const QString& k : FKeys)
            ++gPinned[k];
    }
    ~TPinnedTexts()
    {
        std::lock_guard guard(gTextsLock);
        for (const QString& k : FKeys)
            if (--gPinned[k] <= 0)
                gPinned.erase(k);
    }
    TPinnedTexts(const TPinnedTexts&) = delete;
    TPinnedTexts& operator=(const TPinnedTexts&) = delete;

private:
    QStringList FKeys;
};

}  // namespace

QList<int> TBibleSearchRunner::TextsToDrop(const QList<TKeptTexts>& entries, int usageMB, int thresholdMB)
{
    // The rule: the kept texts may take half of what the memory threshold
    // leaves free besides themselves, that is half of (threshold - (use -
    // kept)), the process's use counting the kept texts. While they take
    // more, the least recently used go first; the texts of a running search
    // never go (the budget may then be exceeded until it ends). Without a
    // threshold (not measured) nothing goes, as the volumes' caches then
    // stay too.
    if (thresholdMB <= 0)
        return {};
    constexpr qint64 MB = 1024 * 1024;
    qint64 kept = 0;
    for (const TKeptTexts& e : entries)
        kept += e.bytes;
    const qint64 rest = std::max<qint64>(0, qint64(usageMB) * MB - kept);
    const qint64 budget = std::max<qint64>(0, qint64(thresholdMB) * MB - rest) / 2;
    QList<int> drop;
    for (int i = 0; i < entries.size() && kept > budget; ++i) {
        if (entries[i].inUse)
            continue;
        drop.append(i);
        kept -= entries[i].bytes;
    }
    return drop;
}

void TBibleSearchRunner::SetMemoryProbe(std::function<void(int& usageMB, int& thresholdMB)> probe)
{
    std::lock_guard guard(gTextsLock);
    gMemoryProbe = std::move(probe);
}

void TBibleSearchRunner::TrimCachedTexts()
{
    std::function<void(int&, int&)> probe;
    {
        std::lock_guard guard(gTextsLock);
        probe = gMemoryProbe;
    }
    int usageMB = 0, thresholdMB = 0;
    if (probe)
        probe(usageMB, thresholdMB);
    else
        MeasureMemory(usageMB, thresholdMB);
    std::unique_lock guard(gTextsLock);
    QList<TKeptTexts> kept;
    kept.reserve(gTextsOrder.size());
    for (const QString& key : gTextsOrder) {
        const auto it = gTexts.find(key);
        kept.append(TKeptTexts{it != gTexts.end() ? EntryBytes(*it->second) : 0, gPinned.count(key) > 0});
    }
    const QList<int> drop = TextsToDrop(kept, usageMB, thresholdMB);
    std::vector<std::shared_ptr<TTextsEntry>> dropped;
    for (qsizetype i = drop.size() - 1; i >= 0; --i) {
        const auto it = gTexts.find(gTextsOrder.takeAt(drop[i]));
        if (it == gTexts.end())
            continue;
        dropped.push_back(std::move(it->second));
        gTexts.erase(it);
    }
    if (dropped.empty())
        return;
    // Freed outside the lock, then given back.
    guard.unlock();
    dropped.clear();
    ReleaseFreedMemory();
}

std::shared_ptr<TSearchTexts> TBibleSearchRunner::CachedTexts(const TSearchSource& source,
                                                              const std::function<bool()>& cancelled, bool ahead)
{
    if (source.cacheKey.isEmpty()) {
        auto texts = std::make_shared<TSearchTexts>();
        texts->Begin(source.first, source.last);
        for (int v = texts->First(); v <= texts->Last(); ++v) {
            if (cancelled && cancelled())
                return {};
            texts->Append(FetchVerse(source, v));
        }
        texts->Finish();
        return texts;
    }
    std::shared_ptr<TTextsEntry> entry;
    {
        std::lock_guard guard(gTextsLock);
        auto& slot = gTexts[source.cacheKey];
        if (!slot)
            slot = std::make_shared<TTextsEntry>();
        entry = slot;
        gTextsOrder.removeAll(source.cacheKey);
        gTextsOrder.append(source.cacheKey);
    }
    if (!ahead)
        ++entry->awaiting;
    const auto done = qScopeGuard([&] {
        if (!ahead)
            --entry->awaiting;
    });
    bool read = false;
    {
        std::lock_guard guard(entry->lock);
        read = !entry->texts;
    }
    std::shared_ptr<TSearchTexts> texts = ReadEntry(*entry, source, cancelled, ahead);
    if (texts && read) {
        // The verses came as strings made and freed one by one.
        ReleaseFreedMemory();
        TrimCachedTexts();
    }
    return texts;
}

void TBibleSearchRunner::DropCachedTexts()
{
    std::lock_guard guard(gTextsLock);
    gTexts.clear();
    gTextsOrder.clear();
}

QStringList TBibleSearchRunner::CachedTextsKeys()
{
    std::lock_guard guard(gTextsLock);
    return gTextsOrder;
}

qint64 TBibleSearchRunner::CachedTextsBytes()
{
    std::lock_guard guard(gTextsLock);
    qint64 n = 0;
    for (const auto& [key, entry] : gTexts)
        n += EntryBytes(*entry);
    return n;
}

bool TBibleSearchRunner::CachedTextsAwaited(const QString& key)
{
    std::lock_guard guard(gTextsLock);
    const auto it = gTexts.find(key);
    return it != gTexts.end() && it->second->awaiting.load() > 0;
}

// ---- The run ----

struct TBibleSearchRunner::TRunState {
    TBibleSearchRequest req;
    quint64 generation = 0;
    QPointer<TBibleSearchRunner> runner;  // the queued calls' receiver
    QThread* runnerThread = nullptr;      // where the report goes at the end
    int updateMs = 500;
    std::atomic<bool> breakAll{false};
    // Whether the run is to stop: asked, or the program ends. The window is
    // gone by then and the program's exit waits for the shared pool, so a
    // search left running would hold the process, and the lock a restart
    // asks for, until its last verse.
    bool Stopped() const { return breakAll.load() || g_ShutdownRequested.load(); }
    // The texts of the Bibles still to come, read by a second worker: it
    // stops with the run, which waits for it before it ends.
    std::atomic<bool> ending{false};
    std::promise<void> done;
    std::shared_future<void> doneFuture;
    std::unique_ptr<TBibleSearchOutcome> outcome = std::make_unique<TBibleSearchOutcome>();
};

TBibleSearchRunner::TBibleSearchRunner(QObject* parent) : QObject(parent) {}

TBibleSearchRunner::~TBibleSearchRunner()
{
    std::shared_ptr<TRunState> st;
    {
        std::lock_guard guard(FLock);
        st = FCurrent;
    }
    if (st) {
        st->breakAll = true;
        st->doneFuture.wait();
    }
}

bool TBibleSearchRunner::Start(TBibleSearchRequest request)
{
    int idle = 0;
    if (!FBusy.compare_exchange_strong(idle, 1))
        return false;
    auto st = std::make_shared<TRunState>();
    st->req = std::move(request);
    st->generation = ++FGeneration;
    st->runner = this;
    st->runnerThread = thread();
    st->updateMs = FSecsBetweenUpdates;
    st->doneFuture = st->done.get_future().share();
    {
        std::lock_guard guard(FLock);
        FCurrent = st;
    }
    QThreadPool::globalInstance()->start([st] { RunBody(st); });
    return true;
}

void TBibleSearchRunner::Cancel()
{
    std::lock_guard guard(FLock);
    if (FCurrent)
        FCurrent->breakAll = true;
}

void TBibleSearchRunner::CancelAndWait()
{
    std::shared_ptr<TRunState> st;
    {
        std::lock_guard guard(FLock);
        st = FCurrent;
    }
    if (!st)
        return;
    st->breakAll = true;
    st->doneFuture.wait();
}

std::unique_ptr<TBibleSearchOutcome> TBibleSearchRunner::TakeOutcome(quint64 generation)
{
    std::lock_guard guard(FLock);
    if (!FCurrent || FCurrent->generation != generation || FCurrent->doneFuture.wait_for(std::chrono::seconds(0))
                                                                != std::future_status::ready)
        return {};
    return std::move(FCurrent->outcome);
}

void TBibleSearchRunner::OnRunEnded(quint64 generation)
{
    {
        std::lock_guard guard(FLock);
        if (!FCurrent || FCurrent->generation != generation)
            return;
    }
    FBusy.store(0);
    Q_EMIT Finished(generation);
}

namespace {

// The kinds of counts the run fills, in the order it fills them.
constexpr TCountFamily kRunFamilies[4] = {cfWords, cfStr, cfMor, cfLem};

}  // namespace

void TBibleSearchRunner::RunBody(const std::shared_ptr<TRunState>& st)
{
    const TBibleSearchRequest& req = st->req;
    TBibleSearchOutcome& out = *st->outcome;
    const quint64 gen = st->generation;
    QElapsedTimer clock;
    clock.start();

    const TPinnedTexts pinned(req.sources);
    ++gSearchesRunning;
    const auto searchEnded = qScopeGuard([] {
        if (--gSearchesRunning == 0)
            TSearchReadAhead::ResumeAfterSearches();
    });
    // While one Bible is searched the next ones are read on the free
    // workers, each Bible by one of them (through the kept texts, so nothing
    // is read twice); the results are still made here, Bible after Bible,
    // and this worker takes over a Bible it comes to while it is read.
    std::future<void> ahead;
    if (req.sources.size() > 1) {
        struct TAhead {
            std::atomic<int> nextBible{1};
            std::atomic<int> running{0};
            std::promise<void> allDone;
        };
        auto shared = std::make_shared<TAhead>();
        ahead = shared->allDone.get_future();
        const auto work = [st, shared] {
            const auto stop = [&st] { return st->Stopped() || st->ending.load(); };
            const bool fold = !st->req.RegexBool && !st->req.evaluator;
            for (int b = shared->nextBible++; b < st->req.sources.size() && !stop(); b = shared->nextBible++) {
                // Read only: a non-const look would detach the list, shared
                // with the caller's, under the other threads reading it.
                std::shared_ptr<TSearchTexts> texts = CachedTexts(std::as_const(st->req.sources).at(b), stop, true);
                if (texts && fold && !stop()
                    && texts->Fold(st->req.IgSet.IgDiacr, st->req.IgSet.IgPunct, st->req.IgSet.IgCase, stop))
                    TrimCachedTexts();
            }
            if (--shared->running == 0)
                shared->allDone.set_value();
        };
        // Only on free workers: queued behind this run, a reader would start
        // only after the run that waits for it.
        // Two cores stay for the window and this worker.
        const int wanted = std::min(int(req.sources.size()) - 1, std::max(1, QThread::idealThreadCount() - 2));
        shared->running = wanted + 1;  // no end before every start was tried
        int started = 0;
        for (int i = 0; i < wanted; ++i) {
            if (!QThreadPool::globalInstance()->tryStart(work))
                break;
            ++started;
        }
        if (started == 0) {
            ahead = {};
        } else if ((shared->running -= wanted - started + 1) == 0) {
            shared->allDone.set_value();
        }
    }

    // Every way out of here ends the run on the user-interface thread.
    struct TEnd {
        const std::shared_ptr<TRunState>& st;
        QElapsedTimer& clock;
        std::future<void>& ahead;
        ~TEnd()
        {
            st->ending = true;
            if (ahead.valid())
                ahead.wait();
            st->outcome->elapsedMs = clock.elapsed();
            st->outcome->cancelled = st->Stopped();
            const quint64 g = st->generation;
            QPointer<TBibleSearchRunner> runner = st->runner;
            // The report is finished: it belongs to the runner's thread from
            // now on (a document can only be pushed by its own thread).
            if (TRichDoc* doc = st->outcome->statsDoc.get(); doc && st->runnerThread)
                doc->moveToThread(st->runnerThread);
            st->done.set_value();
            if (runner)
                QMetaObject::invokeMethod(runner.data(), [runner, g] {
                    if (runner)
                        runner->OnRunEnded(g);
                }, Qt::QueuedConnection);
        }
    } end{st, clock, ahead};

    try {
        for (int b = 0; b < req.sources.size() && !st->Stopped(); ++b) {
            const TSearchSource& src = req.sources[b];
            std::unique_ptr<TaaSearchParser> parser;
            // A cancelled run stops reading its Bible too: what was read
            // stays for the next search.
            std::shared_ptr<TSearchTexts> texts = CachedTexts(src, [&st] { return st->Stopped(); });
            if (!texts)
                break;
            TRegExx regex;
            if (!req.RegexBool) {
                if (!req.evaluator) {
                    try {
                        parser = std::make_unique<TaaSearchParser>(
                            req.searchWhat, texts->Callback(req.nearBreak), req.WholeWord, req.IgSet.IgCase,
                            req.IgSet.IgDiacr, req.IgSet.IgPunct, req.DefORBool ? 2 : 1, req.NearSet.Rng,
                            req.NearSet.WRng, req.NearSet.DefVerses, req.NearSet.DefWords,
                            req.NearSet.DefWordsSplit, req.NearSet.DefWordsGroup);
                    } catch (const BooleanSearchParseException&) {
                        out.invalidQuery = true;
                        continue;  // an invalid query skips every Bible
                    }
                    if (!parser->Root()) {
                        out.invalidQuery = true;
                        continue;
                    }
                }
            } else {
                QString pat = req.ungreedy ? GlobalUtils::RegexMakeUnGreedy(req.searchWhat) : req.searchWhat;
                try {
                    regex = TRegExx::Create(pat, TRegOptions(roUntrusted) | (req.IgSet.IgCase ? roIgnoreCase : TRegOption{}));
                } catch (const std::exception&) {
                    regex.UnInit();
                }
                if (!regex.IsInit()) {
                    out.invalidQuery = true;
                    return;  // an invalid expression ends the run, no message
                }
            }
            TaaSearchParser* p = parser.get();
            auto SRs = std::make_unique<TSearchResults>(src.vol, std::move(parser), src.description);
            SRs->Title = src.title;
            SRs->FIgnoreCase = req.IgSet.IgCase;
            SRs->FIgnoreDiacritics = req.IgSet.IgDiacr;
            SRs->FIgnorePunctuation = req.IgSet.IgPunct;

            int totalVerses = 0;
            const std::vector<quint8> flags = RangeToArray(req.range, texts->First(), texts->Last(), totalVerses);
            if (st->runner)
                QMetaObject::invokeMethod(st->runner.data(), [runner = st->runner, gen, b, d = src.description,
                                                              totalVerses] {
                    if (runner)
                        Q_EMIT runner->BibleStarted(gen, b, d, totalVerses);
                }, Qt::QueuedConnection);

            const TFoldedTexts* folded = p ? &texts->Folded(req.IgSet.IgDiacr, req.IgSet.IgPunct, req.IgSet.IgCase)
                                             : nullptr;
            if (p)
                TrimCachedTexts();
            const bool operandRoot = p && !TaaRPNNode::NodeIsOperator(p->Root());
            int examined = 0, percentShown = 0, found = 0;
            QElapsedTimer sinceUpdate;
            sinceUpdate.start();
            bool firstUpdate = true;
            const int first = std::max(1, texts->First()), last = std::min(VERSE_COUNT, texts->Last());
            for (int j = first; j <= last; ++j) {
                if (!flags[j])
                    continue;
                ++examined;
                if (req.interactive && qint64(percentShown) * totalVerses < qint64(examined) * 100) {
                    ++percentShown;
                    if (firstUpdate || st->updateMs < 0 || sinceUpdate.elapsed() >= st->updateMs) {
                        firstUpdate = false;
                        sinceUpdate.restart();
                        if (st->runner)
                            QMetaObject::invokeMethod(st->runner.data(), [runner = st->runner, gen,
                                                                          pc = std::min(100, percentShown), found] {
                                if (runner)
                                    Q_EMIT runner->Progress(gen, pc, found);
                            }, Qt::QueuedConnection);
                    }
                }
                ++out.verseSearchCnt;
                const QString plain = texts->Plain(j);
                int from = 0, to = 0;
                bool match = false;
                TMatchRec matchr;
                if (req.evaluator) {
                    match = req.evaluator(j, plain);
                } else if (p) {
                    TNearWData nearw;
                    p->BeginVerse(req.StatsGrp.GrpOn);
                    p->SetFoldedText(plain, (*folded)[j - texts->First()]);
                    match = p->EvalW(plain, p->Root(), j, from, to, nearw, matchr, req.matchBool, req.statBool);
                    if (match && req.matchBool && operandRoot) {
                        matchr.resmatchCount = matchr.matchCount;
                        matchr.resstrmatchCount = matchr.strmatchCount;
                        matchr.resmormatchCount = matchr.mormatchCount;
                        matchr.reslemmatchCount = matchr.lemmatchCount;
                        if (req.statBool) {
                            TaaSearchParser::matchAdd(matchr.match, matchr.resmatch);
                            TaaSearchParser::matchAdd(matchr.strmatch, matchr.resstrmatch);
                            TaaSearchParser::matchAdd(matchr.mormatch, matchr.resmormatch);
                            TaaSearchParser::matchAdd(matchr.lemmatch, matchr.reslemmatch);
                        }
                    }
                } else {
                    const QString s = TSearchResults::AdjustDPC(plain, req.IgSet.IgDiacr, req.IgSet.IgPunct,
                                                                req.IgSet.IgCase);
                    QList<TMatch> ms;
                    try {
                        ms = regex.Matches(s);
                    } catch (const std::exception&) {
                        ms.clear();  // an engine error on one verse is no match
                    }
                    match = !ms.isEmpty();
                    if (match) {
                        auto rec = std::make_unique<TBSearchRec>();
                        TVsRef vs;
                        vs.vindex = int16_t(j);
                        vs.vol = src.vol;
                        for (const TMatch& m : ms) {
                            vs.b.append(m.Index() - 1);
                            vs.e.append(m.Index() + m.Length() - 1);
                            vs.grpIdx.append(0);
                            if (req.matchBool && req.statBool)
                                StatStrArrUpdateW(m.Value(), matchr.resmatch, req.StatsGrp.GrpOn, QString(), -1);
                        }
                        if (req.matchBool)
                            matchr.resmatchCount = int(ms.size());
                        rec->vss.append(vs);
                        rec->vi = j;
                        const int book = GlobalUtils::bookFromVerseIndex(j);
                        if (req.matchBool) {
                            rec->counts[cfWords] = matchr.resmatchCount;
                            SRs->AddBookCount(cfWords, book, matchr.resmatchCount);
                            if (req.statBool)
                                TaaSearchParser::StatArrRefUpdate(j, matchr.resmatch, SRs->CntM[cfWords],
                                                                  req.StatsGrp.GrpOn);
                        }
                        SRs->AddHit(std::move(rec));
                        ++found;
                    }
                    match = false;  // recorded above
                }
                if (match) {
                    auto rec = std::make_unique<TBSearchRec>();
                    rec->vi = std::max(1, j + from);
                    rec->span = quint16(std::max(0, to - from));
                    const int book = GlobalUtils::bookFromVerseIndex(j);
                    if (req.matchBool) {
                        const int n[4] = {matchr.resmatchCount, matchr.resstrmatchCount, matchr.resmormatchCount,
                                          matchr.reslemmatchCount};
                        const TArrCntMRec* lists[4] = {&matchr.resmatch, &matchr.resstrmatch, &matchr.resmormatch,
                                                       &matchr.reslemmatch};
                        for (int k = 0; k < 4; ++k) {
                            rec->counts[kRunFamilies[k]] = n[k];
                            SRs->AddBookCount(kRunFamilies[k], book, n[k]);
                            if (req.statBool)
                                TaaSearchParser::StatArrRefUpdate(j, *lists[k], SRs->CntM[kRunFamilies[k]],
                                                                  req.StatsGrp.GrpOn);
                        }
                    }
                    SRs->AddHit(std::move(rec));
                    ++found;
                }
                if (st->Stopped())
                    break;
            }
            if (req.interactive && st->runner)
                QMetaObject::invokeMethod(st->runner.data(), [runner = st->runner, gen, found] {
                    if (runner)
                        Q_EMIT runner->Progress(gen, 99, found);
                }, Qt::QueuedConnection);
            SRs->FDoStats = true;
            // The statistics stop with the search (Esc, or its view closing).
            if (req.statBool && req.matchBool && !st->Stopped()
                && SearchStats::GatherStats(*SRs, *texts, req.statsOptions, [&st] { return st->Stopped(); })) {
                if (!out.statsDoc)
                    out.statsDoc = SearchStats::NewReportDoc(req.statsOptions);
                SearchStats::WriteReport(*out.statsDoc, *SRs, src.title, src.dicts, req.statsOptions);
                // A large table is sorted by text here, once, so that the
                // reader's switch to text order does not hold the window.
                if (!st->Stopped())
                    SearchStats::PrepareTextOrder(*SRs, src.title, 2000);
            }
            out.results.push_back(std::move(SRs));
        }
    } catch (const std::exception& e) {
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        out.error = u"unknown error"_s;
    }
}

// ---- Reading ahead ----

struct TSearchReadAhead::TJob {
    QList<TSearchSource> sources;
    bool fold = false;
    TIgnoreType ig;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{true};
    std::atomic<int> ready{0};
    std::atomic<qint64> elapsedMs{-1};
    int next = 0;          // the Bible the next step reads (under stepLock)
    std::mutex stepLock;   // held by the step that reads
    bool paused = false;   // given way to a search (under the paused lock)
    QElapsedTimer clock;
    std::promise<void> done;
    std::shared_future<void> doneFuture = done.get_future().share();

    bool Stopped() const { return cancelled.load() || g_ShutdownRequested.load() || ApplicationIsClosing(); }
    void Finish()
    {
        elapsedMs = clock.elapsed();
        running = false;
        done.set_value();
    }
};

namespace {

// The read ahead's thread gives way to every other thread of the machine
// through its nice value (10), not through idle scheduling: a thread of idle
// scheduling gets no time at all while others keep the processors busy, and
// it takes locks others wait for (the volume's, the allocator's), so a busy
// machine would hold the window and even the program's exit behind it.
// Once per thread; it stays (an unprivileged thread cannot take it back,
// which is why the read ahead has a thread of its own).
void LowerReadAheadThread()
{
    if (tLowered)
        return;
    tLowered = true;
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), TSearchReadAhead::kNice);
}

// The read ahead's own pool: one thread, lowered from its first
// task on. The program's close waits for it with the shared pool.
QThreadPool& ReadAheadPool()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;  // lives as long as the process
        p->setMaxThreadCount(1);
        p->setObjectName(u"search read ahead"_s);
        RegisterBackgroundWork(
            {{}, [p](int boundMs) { return p->activeThreadCount() == 0 || p->waitForDone(boundMs); }});
        return p;
    }();
    return *pool;
}

}  // namespace

namespace {

// The read aheads that gave way to a search, until the searches end.
std::mutex gPausedLock;

}  // namespace

std::vector<std::shared_ptr<TSearchReadAhead::TJob>>& TSearchReadAhead::Paused()
{
    static auto& paused = *new std::vector<std::shared_ptr<TJob>>;
    return paused;
}

bool TSearchReadAhead::Pause(const std::shared_ptr<TJob>& job)
{
    std::lock_guard guard(gPausedLock);
    // The last search may have ended since the step gave way: then there is
    // nobody to resume it, and it goes on at once.
    if (gSearchesRunning.load() == 0 || job->Stopped())
        return false;
    job->paused = true;
    Paused().push_back(job);
    return true;
}

void TSearchReadAhead::Unpause(const std::shared_ptr<TJob>& job)
{
    bool wasPaused = false;
    {
        std::lock_guard guard(gPausedLock);
        wasPaused = std::exchange(job->paused, false);
        std::erase(Paused(), job);
    }
    // Cancelled while it waited: it ends without another step.
    if (wasPaused)
        job->Finish();
}

void TSearchReadAhead::ResumeAfterSearches()
{
    std::vector<std::shared_ptr<TJob>> resumed;
    {
        std::lock_guard guard(gPausedLock);
        if (gSearchesRunning.load() > 0)
            return;
        resumed.swap(Paused());
        for (const auto& job : resumed)
            job->paused = false;
    }
    for (const auto& job : resumed)
        ReadAheadPool().start([job] { RunStep(job); });
}

TSearchReadAhead::~TSearchReadAhead()
{
    if (!FJob)
        return;
    FJob->cancelled = true;
    Unpause(FJob);
    // A step that reads stops after its verse; a step still queued finds the
    // job cancelled and touches none of its Bibles.
    std::lock_guard guard(FJob->stepLock);
}

void TSearchReadAhead::Start(QList<TSearchSource> sources, bool fold, TIgnoreType ig)
{
    Cancel();
    auto job = std::make_shared<TJob>();
    job->sources = std::move(sources);
    job->fold = fold;
    job->ig = ig;
    job->clock.start();
    FJob = job;
    ReadAheadPool().start([job] { RunStep(job); });
}

void TSearchReadAhead::RunStep(const std::shared_ptr<TJob>& job)
{
    bool more = false;
    bool gaveWay = false;
    {
        std::lock_guard guard(job->stepLock);
        if (job->next < job->sources.size() && !job->Stopped()) {
            LowerReadAheadThread();
            const auto searching = [] { return gSearchesRunning.load() > 0; };
            bool whole = false;
            try {
                const TSearchSource& src = std::as_const(job->sources).at(job->next);
                // A search that starts breaks the read off at the next verse
                // (what was read stays, and is taken up where it stopped).
                const auto stop = [&job, &searching] { return job->Stopped() || searching(); };
                std::shared_ptr<TSearchTexts> texts = TBibleSearchRunner::CachedTexts(src, stop, true);
                const TFoldedTexts* folded = nullptr;
                if (texts && job->fold && !stop()) {
                    folded = texts->Fold(job->ig.IgDiacr, job->ig.IgPunct, job->ig.IgCase, stop);
                    if (folded)
                        TBibleSearchRunner::TrimCachedTexts();
                }
                whole = texts && (!job->fold || folded);
                if (texts && !(searching() && !whole))
                    ++job->ready;
            } catch (...) {
                // Reading ahead is an offer: what it could not read the
                // search reads itself.
                whole = true;
            }
            // Broken off by a search: this Bible again once the searches end.
            gaveWay = !whole && searching() && !job->Stopped();
            if (!gaveWay)
                ++job->next;
            more = job->next < job->sources.size() && !job->Stopped();
        }
    }
    if (gaveWay && Pause(job))
        return;
    if (more)
        ReadAheadPool().start([job] { RunStep(job); });
    else
        job->Finish();
}

void TSearchReadAhead::Cancel()
{
    if (!FJob)
        return;
    FJob->cancelled = true;
    Unpause(FJob);
}

void TSearchReadAhead::Wait()
{
    if (FJob)
        FJob->doneFuture.wait();
}

void TSearchReadAhead::WaitForAllReads() { ReadAheadPool().waitForDone(); }

bool TSearchReadAhead::IsRunning() const { return FJob && FJob->running.load(); }
int TSearchReadAhead::BiblesReady() const { return FJob ? FJob->ready.load() : 0; }
int TSearchReadAhead::BiblesAsked() const { return FJob ? int(FJob->sources.size()) : 0; }
qint64 TSearchReadAhead::LastElapsedMs() const { return FJob ? FJob->elapsedMs.load() : -1; }
