#pragma once
// The tab-marking thread of a book view: which of the view's other modules
// have something for the current word or verse range.
//
// One thread per view. The view hands it a request (the modules, a word or
// a range, the matching options); the thread looks the modules up one by
// one and, after a complete pass, hands the styles back to the view by a
// queued call. A new request made while a pass runs stops that pass at the
// next module and starts again from the first: quick navigation never
// queues work, and the view only ever hears the answer to its last request.
//
// Waiting. The thread sleeps on a condition variable whose predicate is
// "a request is pending or the thread is told to end", both read under the
// one mutex that also guards the request: a request made at any moment is
// either seen by the running pass or wakes the sleeping thread; none is lost
// and no other view's request wakes this thread.
//
// Answers. Each request gets the next generation number; an answer carries
// the number of the request it answers, and the view drops an answer whose
// number is not the last it asked for. The answer names modules by their
// Serial, never by pointer: the view finds the live module again (or
// nothing) on its own thread. The queued call is bound to the receiving
// object, so a view closed while a pass runs hears nothing.
//
// Slots. The styles live from request to request as long as the list of
// modules keeps its length: a word request rewrites only the slots of the
// modules looked up by word, a range request only those of the
// verse-synchronised modules; the rest keep what the last request of their
// kind found. A request with neither word nor range changes nothing.
//
// Look-ups. They run on the thread, through a look-up object the thread
// alone uses. The program's one (NewDbMarkLookup) opens its own read-only
// SQLite connection per module file and holds each module for the length of
// one look-up (TModule::UseFromThread), so it shares no connection with the
// user-interface thread. Whether a module has a subject index at all is
// asked on that connection too: a look-up that fails names the module by
// its title, which the user-interface thread may be renaming.
//
// Deletion. A module about to be deleted is forgotten (Forget): it leaves the
// request and its slot goes; a pass that is running starts again without it
// (same generation: the view asked for nothing new), and the look-up object
// closes what it holds of the file before the thread looks anything else up.

#include "qvModule.h"
#include "qvVersification.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

enum TMarkedStyle { msNone = 0, msExact = 1, msReOrient = 2, msFuzzy = 3 };
using TMarkedStyles = QList<TMarkedStyle>;

// What the thread knows of one module: read on the user-interface thread
// when the request is made.
struct TMarkTarget {
    quint64 serial = 0;
    QString path;
    TModType kind = mtNone;
    bool verseSync = false;  // every commentary, books with verse synchronisation
    bool byWord = false;     // a kind looked up by word (everything but commentaries)
    bool plan = false;       // reading plans are never marked

    static TMarkTarget Of(TModule* md);
};

// The look-ups of one module. Used on the marking thread only.
class IMarkLookup {
public:
    virtual ~IMarkLookup() = default;
    virtual TMarkedStyle Word(const TMarkTarget& target, const QString& subj, bool fuzzy, bool reorient) = 0;
    virtual TMarkedStyle Range(const TMarkTarget& target, const TBCVR& range) = 0;
    // The module file is going: let go of anything held of it.
    virtual void Release(const QString& path) { Q_UNUSED(path); }
};

// The program's look-ups: own read-only connections, modules held by serial.
std::unique_ptr<IMarkLookup> NewDbMarkLookup();

class TMarkModulesThread {
public:
    // serials and styles are parallel lists.
    using TCallback = std::function<void(quint64 generation, const QList<quint64>& serials,
                                         const TMarkedStyles& styles)>;

    // Starts the thread at once. Answers are queued to receiver (dropped
    // when it is gone) and run callback there.
    TMarkModulesThread(QObject* receiver, TCallback callback, std::unique_ptr<IMarkLookup> lookup);
    // ShutDown.
    ~TMarkModulesThread();
    TMarkModulesThread(const TMarkModulesThread&) = delete;
    TMarkModulesThread& operator=(const TMarkModulesThread&) = delete;

    // A new request (user-interface thread); false when subj and range are
    // both empty (nothing changes).
    bool MarkModules(const QList<TMarkTarget>& mods, const QString& subj, const TBCVR& bcvr, bool fuzzy,
                     bool reorient);
    // The module of that serial is about to be deleted: out of the request
    // (its slot goes with it); a running pass starts again without it, and
    // the look-up lets go of its file (path) before its next look-up.
    void Forget(quint64 serial, const QString& path);
    // The generation of the last request.
    quint64 Generation() const;
    // Ends the thread without another answer; waits for it. The owner calls
    // it before the receiver goes.
    void ShutDown();
    // ShutDown has begun.
    bool Terminated() const;
    // For diagnostics: the requesting view's caption.
    void SetName(const QString& name);

private:
    void Execute();
    // Queues a complete pass's answer (copies) to the receiver's thread.
    // Never inlined: the ThreadSanitizer run of the tests names it
    // (tests/bookview/tsan.supp).
    Q_NEVER_INLINE void PostAnswer(quint64 generation, const QList<quint64>& serials, const TMarkedStyles& styles);

    // Outlives the thread: its owner shuts the thread down first.
    QObject* FReceiver = nullptr;
    TCallback FCallback;
    std::unique_ptr<IMarkLookup> FLookup;

    mutable std::mutex FModLock;
    std::condition_variable FWake;
    // Guarded by FModLock.
    bool DoMark = false;
    bool FTerminated = false;
    quint64 FGeneration = 0;
    QList<TMarkTarget> FMods;
    QString FSubj;
    TBCVR FBCVR{};
    bool FFuzzy = false, FReOrient = false;
    TMarkedStyles FStyles;
    QStringList FReleasePaths;  // files the look-up lets go of
    bool FInPass = false;       // a pass is running
    QString FName;

    std::thread FThread;
};
