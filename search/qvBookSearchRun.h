#pragma once
// The book search run: the chosen book modules, one after the other, each
// asked with one statement (qvBookSearch.h), on a worker of the shared
// thread pool.
//
// The worker reads only what the request holds, copied on the
// user-interface thread at the start: the options, terms and verse entries,
// and per module its serial, abbreviation, file and kind. It reaches a
// module object only through a background hold (TModule::UseFromThread),
// for the busy flag and the index check, and it searches through a
// read-only connection of its own (with Locate, LocateRegEx and decompress
// registered), closed after the module: the module's shared connection,
// which the user-interface thread reads from, is never touched.
//
// Questions (a busy module, "Cancel searching?") go through the request's
// functions, which the view makes waited-for calls on its own thread;
// tests answer them directly. Esc is a flag the view sets through
// RequestCancelQuestion; the worker looks at it between modules only.
//
// Results, progress and the end reach the user-interface thread as queued
// signals carrying the run's generation; the view takes the outcome by it.
//
// Failures of one module (SQL refused, damaged data, a file that is no
// database) are traced and named in the outcome; the run goes on.

#include "qvBookSearch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace BookSearch {

// One module as the worker sees it.
struct TRunModule {
    quint64 serial = 0;
    QString abbrev;
    QString path;
    bool commentary = false;
    bool dictionary = false;  // topic-tree order
    bool searchable = true;
};

// Answers of the busy question.
enum class TBusyAnswer { Yes, No, Cancel };

struct TBookSearchRequest {
    TSearchParamsRec rec;
    QString input;
    QStringList refs;  // verse entries (when references are searched)
    std::vector<TRunModule> modules;
    bool bckIndexingOnly = false;
    std::function<TBusyAnswer(const QString& abbrev)> askBusy;  // unset: Yes
    std::function<bool()> askCancel;                            // unset: yes, cancel
    // Builds a missing index in the worker (unset: the module's own
    // CheckSearchIndexExists); shown/hidden around it: IndexGuide.
    std::function<bool(quint64 serial)> buildIndex;
};

// The results of one module.
struct TModuleResults {
    TSearchParams params;
    std::vector<TSearchRec> recs;
    QString abbrev;
};

struct TBookSearchOutcome {
    std::vector<TModuleResults> results;      // modules with results, in search order
    std::vector<TSearchParams> nonIndexed;    // put aside for lack of an index
    QStringList nonIndexedAbbrevs;
    QStringList failed;                       // abbreviations of modules whose search failed
    int searchedModules = 0;                  // modules given
    bool cancelled = false;
    qint64 elapsedMs = 0;
    int TotalMatches() const;
};

class TBookSearchRunner : public QObject {
    Q_OBJECT
public:
    explicit TBookSearchRunner(QObject* parent = nullptr);
    ~TBookSearchRunner() override;

    bool IsBusy() const { return FBusy.load() != 0; }
    bool TryStartBusy() { int z = 0; return FBusy.compare_exchange_strong(z, 1); }
    void ResetBusy() { FBusy.store(0); }

    // Starts the run; the caller holds the busy flag (TryStartBusy), which
    // the run gives back at its end. The generation is Generation() after.
    void Start(TBookSearchRequest request);
    quint64 Generation() const { return FGeneration; }
    // Esc: the worker asks whether to cancel after the module it searches.
    void RequestCancelQuestion();
    // Stops after the current module without asking (closing).
    void Cancel();
    std::unique_ptr<TBookSearchOutcome> TakeOutcome(quint64 generation);
    // Waits for the worker of the last run (tests, closing).
    void Wait();

    int FInfoInterval = 200;  // ms between two progress texts

Q_SIGNALS:
    void Progress(quint64 generation, const QString& text);
    void IndexGuide(quint64 generation, const QString& abbrev, bool show);
    void Finished(quint64 generation);

private:
    struct TRunState;
    static void RunBody(TBookSearchRunner* self, const std::shared_ptr<TRunState>& st);

    std::atomic<int> FBusy{0};
    quint64 FGeneration = 0;
    std::mutex FLock;
    std::shared_ptr<TRunState> FCurrent;
};

// Searches one module file with the request's options on a read-only
// connection of its own (tests, benchmark, the run's worker).
std::vector<TSearchRec> SearchModuleFile(const TRunModule& m, const TSearchParamsRec& rec,
                                         const QStringList& terms, const QStringList& refs);

}  // namespace BookSearch
