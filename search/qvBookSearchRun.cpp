/*
 * Runs a book search over a list of modules on a pool thread and gathers what each one yields into
 * a single outcome. The caller takes the busy flag, then Start wraps the request in a shared run
 * state, makes it the current one and queues RunBody. RunBody checks each module's state and
 * index, hands the file to SearchModuleFile and appends the records, until the list ends or the
 * cancel flag is seen. Cancel, RequestCancelQuestion, Wait and TakeOutcome reach the run through
 * FCurrent, which FLock guards. The outcome is to be taken after Finished, by its generation.
 */
#include "qvBookSearchRun.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvLang.h"
#include "qvModule.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"

#include <QFile>
#include <QThreadPool>

#include <sqlite3.h>

#include <condition_variable>

using namespace Qt::StringLiterals;

namespace BookSearch {

// Counts found topics, not occurrences of a word: modules with 3 and 4 records give 7, whatever
// number of hits each topic holds.
int TBookSearchOutcome::TotalMatches() const
{
    int c = 0;
    for (const TModuleResults& r : results)
        c += int(r.recs.size());
    return c;
}

namespace {

// A read-only connection of the worker's own, with the program's SQL
// functions; closed when it goes.
class TReadConnection {
public:
    explicit TReadConnection(const QString& path)
    {
        // Without the create flag a missing file is an error instead of a new empty database. A
        // read-only connection can still fill the TEMP table that a combined search needs.
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &FDb,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
        // SQLite usually hands back a handle even when opening fails, and a constructor that
        // throws never reaches its destructor, so the handle is closed here. The message is read
        // first, because it belongs to the handle.
        if (rc != SQLITE_OK || RegisterSQLFunctions(FDb) != SQLITE_OK) {
            const QString msg = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(FDb);
            FDb = nullptr;
            throw ESqlite3Exception(u"Error opening database: "_s + msg);
        }
        // A lock held by another connection is waited for up to 5 seconds before SQLite reports
        // the database as busy.
        sqlite3_busy_timeout(FDb, 5000);
    }
    ~TReadConnection() { sqlite3_close_v2(FDb); }
    TReadConnection(const TReadConnection&) = delete;
    TReadConnection& operator=(const TReadConnection&) = delete;
    sqlite3* db() const { return FDb; }

private:
    sqlite3* FDb = nullptr;
};

// Doubles ampersands for texts shown where Qt reads a single one as a mnemonic: "A&B" becomes
// "A&&B".
QString Amp(QString s) { return s.replace(u'&', u"&&"_s); }

}  // namespace

std::vector<TSearchRec> SearchModuleFile(const TRunModule& m, const TSearchParamsRec& rec,
                                         const QStringList& terms, const QStringList& refs)
{
    if (!m.searchable)
        return {};
    // The module may be the reader's own, open in an editor: a store that
    // meets this read lets it end and goes after it instead of refusing the
    // reader (see TOwnRead).
    const TOwnRead reading(m.path);
    // Declared after the read mark, so it is destroyed first: the file is closed before the mark
    // goes.
    TReadConnection con(m.path);
    const bool refsAsked = rec.BibleRefSearch || rec.OnlyBibleRefSearch;
    // By default only words are searched; BibleRefSearch adds the verse query to them, and
    // OnlyBibleRefSearch leaves the word query empty, even if both flags are set.
    const TBookQuery q = rec.OnlyBibleRefSearch ? TBookQuery{} : PrepareSQL(m.commentary, terms, rec);
    const TBookQuery qr =
        refsAsked ? PrepareRefSQL(m.commentary, sql_object_exists(con.db(), u"rel_refs"_s), refs, rec) : TBookQuery{};
    const TModuleQuery mq = ChooseQuery(q, qr, m.commentary);
    std::vector<TSearchRec> recs = RunQuery(con.db(), mq, refsAsked ? refs : QStringList());
    if (m.dictionary && !recs.empty()) {
        try {
            SortResults(con.db(), recs);
        } catch (const std::exception& e) {
            // The query's order is a fair order: the topics are all there.
            debug(u"book search: %1 left in query order: %2"_s.arg(m.abbrev, QString::fromUtf8(e.what())));
        }
    }
    return recs;
}

// Shared by the worker and the runner's callers, and kept alive by whichever holds it last. During
// the run other threads set only the two atomic flags; done belongs to doneLock.
struct TBookSearchRunner::TRunState {
    TBookSearchRequest req;
    quint64 generation = 0;
    QStringList terms;
    std::atomic<bool> cancel{false};
    std::atomic<bool> escAsked{false};
    std::unique_ptr<TBookSearchOutcome> outcome = std::make_unique<TBookSearchOutcome>();
    QElapsedTimer lastInfo;
    bool done = false;
    std::mutex doneLock;
    std::condition_variable doneCv;
};

TBookSearchRunner::TBookSearchRunner(QObject* parent) : QObject(parent) {}

// The worker holds a plain pointer to the runner, so destruction must wait for it; cancelling
// first limits the wait to the module in hand.
TBookSearchRunner::~TBookSearchRunner()
{
    Cancel();
    Wait();
}

void TBookSearchRunner::Start(TBookSearchRequest request)
{
    Q_ASSERT(IsBusy());
    auto st = std::make_shared<TRunState>();
    st->generation = ++FGeneration;
    // The terms are split before the request is moved from on the next line.
    st->terms = SplitTerms(request.input, request.rec.SearchType);
    st->req = std::move(request);
    st->outcome->searchedModules = int(st->req.modules.size());
    {
        std::lock_guard lock(FLock);
        FCurrent = st;
    }
    QThreadPool::globalInstance()->start([this, st] { RunBody(this, st); });
}

void TBookSearchRunner::RequestCancelQuestion()
{
    std::lock_guard lock(FLock);
    if (FCurrent)
        FCurrent->escAsked = true;
}

void TBookSearchRunner::Cancel()
{
    std::lock_guard lock(FLock);
    if (FCurrent)
        FCurrent->cancel = true;
}

// Returns at once when no run was started or the last one is done. FLock is released before the
// wait, so Cancel can still get through, and the local pointer keeps the condition variable alive.
void TBookSearchRunner::Wait()
{
    std::shared_ptr<TRunState> st;
    {
        std::lock_guard lock(FLock);
        st = FCurrent;
    }
    if (!st)
        return;
    std::unique_lock lock(st->doneLock);
    st->doneCv.wait(lock, [&] { return st->done; });
}

// Gives null for a generation that is no longer current and on a second call, since the first
// moves the outcome out. Call it only after Finished: until then RunBody writes to the same object
// without FLock.
std::unique_ptr<TBookSearchOutcome> TBookSearchRunner::TakeOutcome(quint64 generation)
{
    std::lock_guard lock(FLock);
    if (!FCurrent || FCurrent->generation != generation)
        return nullptr;
    return std::move(FCurrent->outcome);
}

void TBookSearchRunner::RunBody(TBookSearchRunner* self, const std::shared_ptr<TRunState>& st)
{
    const quint64 gen = st->generation;
    TBookSearchOutcome& out = *st->outcome;
    const TBookSearchRequest& req = st->req;
    QElapsedTimer clock;
    clock.start();
    bool showBusy = true;
    const auto progress = [&](const QString& text, bool throttled) {
        // The first text always passes. With the interval at 200, texts at 0, 150 and 210 ms show
        // the first and third, as a dropped text does not restart the timer.
        if (throttled && st->lastInfo.isValid() && st->lastInfo.elapsed() < self->FInfoInterval)
            return;
        st->lastInfo.start();
        Q_EMIT self->Progress(gen, text);
    };
    for (const TRunModule& m : req.modules) {
        if (st->cancel)
            break;
        try {
            {
                TModule::TBackgroundUse use = TModule::UseFromThread(m.serial);
                if (!use)
                    continue;  // closed since the start
                if (use->IsBusy()) {
                    if (showBusy) {
                        // Each answer skips this module: Yes asks again at the next busy one, No
                        // skips later ones silently, Cancel ends the run.
                        const TBusyAnswer a = req.askBusy ? req.askBusy(m.abbrev) : TBusyAnswer::Yes;
                        if (a == TBusyAnswer::Cancel) {
                            st->cancel = true;
                            break;
                        }
                        if (a == TBusyAnswer::No)
                            showBusy = false;
                    }
                    continue;
                }
                if (!use->CheckSearchIndexExists(false, false, true, false)) {
                    if (req.bckIndexingOnly) {
                        TSearchParams p;
                        p.rec = req.rec;
                        p.ModuleSerial = m.serial;
                        out.nonIndexed.push_back(std::move(p));
                        out.nonIndexedAbbrevs.append(m.abbrev);
                        continue;
                    }
                    Q_EMIT self->IndexGuide(gen, Amp(m.abbrev), true);
                    const bool built = req.buildIndex ? req.buildIndex(m.serial)
                                                      : use->CheckSearchIndexExists(true, false, true, false);
                    Q_EMIT self->IndexGuide(gen, m.abbrev, false);
                    // A false from the build is not final: the index is looked for once more
                    // before the module counts as failed.
                    if (!built && !use->CheckSearchIndexExists(false, false, true, false)) {
                        debug(u"book search: %1 has no usable search index; skipped"_s.arg(m.abbrev));
                        out.failed.append(m.abbrev);
                        continue;
                    }
                }
                if (!use->TryStartBusy())
                    continue;  // an index builder or another view took it meanwhile
                // Made only once the flag is ours, so another holder's flag is never cleared. It
                // also runs when the search throws, and before the hold on the module ends.
                struct TRelease {
                    TModule* md;
                    ~TRelease() { md->ResetBusy(); }
                } release{use.get()};
                if (m.searchable) {
                    progress(GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_searching"_s), {Amp(m.abbrev)}), true);
                    const bool refsAsked = req.rec.BibleRefSearch || req.rec.OnlyBibleRefSearch;
                    QElapsedTimer t;
                    t.start();
                    TModuleResults r;
                    r.recs = SearchModuleFile(m, req.rec, st->terms, req.refs);
                    r.abbrev = m.abbrev;
                    progress(GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_found"_s),
                                        {QString::number(r.recs.size()), Amp(m.abbrev), QString::number(t.elapsed())}),
                             true);
                    if (r.recs.empty()) {
                        progress(GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_nomatchesin"_s), {Amp(m.abbrev)}), true);
                    } else {
                        r.params.rec = req.rec;
                        r.params.ModuleSerial = m.serial;
                        if (!req.rec.OnlyBibleRefSearch)
                            r.params.HighlightWords = st->terms;
                        if (refsAsked)
                            r.params.RefsFromBookSearch = req.refs;
                        out.results.push_back(std::move(r));
                    }
                }
            }
        } catch (const std::exception& e) {
            debug(u"book search: %1 failed: %2"_s.arg(m.abbrev, QString::fromUtf8(e.what())));
            out.failed.append(m.abbrev);
        }
        // Reading and clearing in one step turns several Esc presses during one module into one
        // question; a press made while the question is open counts for a later check.
        if (st->escAsked.exchange(false)) {
            if (!req.askCancel || req.askCancel())
                st->cancel = true;
        }
        if (st->cancel)
            break;
    }
    // Results gathered before a cancel stay in the outcome.
    out.cancelled = st->cancel;
    out.elapsedMs = clock.elapsed();
    // The end always runs: the flag comes back and the view hears of it;
    // only then may Wait return (the runner may go right after).
    self->ResetBusy();
    Q_EMIT self->Finished(gen);
    {
        // Setting done under the lock keeps a waiter from missing the wake-up between its test and
        // its sleep. From here on only st is touched, as the runner may already be gone.
        std::lock_guard lock(st->doneLock);
        st->done = true;
    }
    st->doneCv.notify_all();
}

}  // namespace BookSearch
