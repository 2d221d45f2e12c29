#include "qvMarkModulesThread.h"

#include "qvSQLite3.h"

#include <sqlite3.h>
#include "qvSubjectIndex.h"
#include "qvDebug.h"
#include "qvVerseKeys.h"

#include <QFile>
#include <QMetaObject>

#include <map>

using namespace Qt::StringLiterals;

TMarkTarget TMarkTarget::Of(TModule* md)
{
    TMarkTarget t;
    if (!md)
        return t;
    t.serial = md->Serial();
    t.path = md->DbPath();
    t.kind = md->GetModType();
    t.verseSync = md->IsVerseSync();
    t.byWord = t.kind != mtCmt;
    t.plan = t.kind == mtPlan;
    return t;
}

namespace {

class TDbMarkLookup final : public IMarkLookup {
public:
    ~TDbMarkLookup() override
    {
        for (auto& [path, db] : FConns)
            if (db)
                sqlite3_close_v2(db);
    }

    TMarkedStyle Word(const TMarkTarget& target, const QString& subj, bool fuzzy, bool reorient) override
    {
        TModule::TBackgroundUse use = TModule::UseFromThread(target.serial);
        sqlite3* db = use ? Conn(target.path) : nullptr;
        if (!db)
            return msNone;
        const TOwnRead reading(target.path);
        // A module without a subject index (never built, or its build
        // failed) has nothing to find. Asked here on the thread's own
        // connection: the look-up's error path would read the module's
        // title, which the user-interface thread may be changing.
        if (!sql_object_exists(db, u"topics_wordindex"_s))
            return msNone;
        bool fuzzyMatch = fuzzy, reoriented = reorient;
        if (TopicExists(*use.get(), db, subj, fuzzyMatch, reoriented, true, true, false) == 0)
            return msNone;
        return reoriented ? msReOrient : fuzzyMatch ? msFuzzy : msExact;
    }

    TMarkedStyle Range(const TMarkTarget& target, const TBCVR& range) override
    {
        TModule::TBackgroundUse use = TModule::UseFromThread(target.serial);
        sqlite3* db = use ? Conn(target.path) : nullptr;
        if (!db)
            return msNone;
        const TOwnRead reading(target.path);
        TVerseKeys keys(*use.get(), db);
        TBCVR matched{};
        if (keys.CommentExists(range, matched) == 0)
            return msNone;
        return _BCVRsSame(matched, range) ? msExact : msFuzzy;
    }

    void Release(const QString& path) override
    {
        const auto it = FConns.find(path);
        if (it == FConns.end())
            return;
        if (it->second)
            sqlite3_close_v2(it->second);
        FConns.erase(it);
    }

private:
    sqlite3* Conn(const QString& path)
    {
        auto it = FConns.find(path);
        if (it != FConns.end())
            return it->second;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            debug(u"Marking: cannot open \"%1\" for reading"_s.arg(path));
            sqlite3_close_v2(db);
            db = nullptr;
        } else {
            // A write of the user-interface thread holds the file only briefly.
            sqlite3_busy_timeout(db, 250);
        }
        FConns.emplace(path, db);
        return db;
    }

    std::map<QString, sqlite3*> FConns;
};

}  // namespace

std::unique_ptr<IMarkLookup> NewDbMarkLookup()
{
    return std::make_unique<TDbMarkLookup>();
}

TMarkModulesThread::TMarkModulesThread(QObject* receiver, TCallback callback, std::unique_ptr<IMarkLookup> lookup)
    : FReceiver(receiver), FCallback(std::move(callback)), FLookup(std::move(lookup))
{
    Q_ASSERT(FLookup);
    FThread = std::thread([this] { Execute(); });
}

TMarkModulesThread::~TMarkModulesThread()
{
    ShutDown();
}

bool TMarkModulesThread::MarkModules(const QList<TMarkTarget>& mods, const QString& subj, const TBCVR& bcvr,
                                     bool fuzzy, bool reorient)
{
    if (subj.isEmpty() && bcvr.fBCV.isZero())
        return false;
    {
        std::lock_guard lk(FModLock);
        DoMark = true;
        ++FGeneration;
        FSubj = subj;
        FBCVR = bcvr;
        FFuzzy = fuzzy;
        FReOrient = reorient;
        FMods = mods;
        // The slots that existed keep what earlier requests found.
        if (FStyles.size() > mods.size())
            FStyles.resize(mods.size());
        while (FStyles.size() < mods.size())
            FStyles.append(msNone);
    }
    FWake.notify_one();
    return true;
}

void TMarkModulesThread::Forget(quint64 serial, const QString& path)
{
    {
        std::lock_guard lk(FModLock);
        bool listed = false;
        for (qsizetype i = FMods.size() - 1; i >= 0; --i) {
            if (FMods.at(i).serial != serial)
                continue;
            FMods.removeAt(i);
            if (i < FStyles.size())
                FStyles.removeAt(i);
            listed = true;
        }
        // The running pass holds its own copy of the list and writes slots
        // by index: it must start again on the shortened one.
        if (listed && FInPass)
            DoMark = true;
        if (!path.isEmpty())
            FReleasePaths.append(path);
    }
    FWake.notify_one();
}

quint64 TMarkModulesThread::Generation() const
{
    std::lock_guard lk(FModLock);
    return FGeneration;
}

bool TMarkModulesThread::Terminated() const
{
    std::lock_guard lk(FModLock);
    return FTerminated;
}

void TMarkModulesThread::SetName(const QString& name)
{
    std::lock_guard lk(FModLock);
    FName = name;
}

void TMarkModulesThread::ShutDown()
{
    {
        std::lock_guard lk(FModLock);
        FTerminated = true;
    }
    FWake.notify_one();
    if (FThread.joinable())
        FThread.join();
}

void TMarkModulesThread::Execute()
{
    std::unique_lock lk(FModLock);
    // Files of deleted modules are let go of before anything else is looked up.
    const auto release = [this] {
        const QStringList paths = std::exchange(FReleasePaths, {});
        for (const QString& p : paths)
            FLookup->Release(p);
    };
    for (;;) {
        FWake.wait(lk, [this] { return DoMark || FTerminated || !FReleasePaths.isEmpty(); });
        if (FTerminated)
            return;
        release();
        while (DoMark && !FTerminated) {
            DoMark = false;
            FInPass = true;
            const quint64 generation = FGeneration;
            const QList<TMarkTarget> mods = FMods;
            const QString subj = FSubj;
            const TBCVR bcvr = FBCVR;
            const bool fuzzy = FFuzzy, reorient = FReOrient;
            bool complete = true;
            for (qsizetype i = 0; i < mods.size(); ++i) {
                if (FTerminated)
                    return;
                if (DoMark) {
                    complete = false;  // the new request starts again from the first module
                    break;
                }
                const TMarkTarget& t = mods.at(i);
                const bool byWord = !t.plan && !subj.isEmpty() && t.byWord && !t.verseSync;
                const bool byRange = !t.plan && !bcvr.fBCV.isZero() && t.verseSync;
                if (!byWord && !byRange)
                    continue;  // the slot keeps its value
                release();
                lk.unlock();
                TMarkedStyle style = msNone;
                try {
                    style = byWord ? FLookup->Word(t, subj, fuzzy, reorient) : FLookup->Range(t, bcvr);
                } catch (const std::exception& e) {
                    // One module that cannot be read is shown unmarked; the
                    // others are still worth marking.
                    debug(u"Marking: look-up failed in \"%1\": %2"_s.arg(t.path, QString::fromUtf8(e.what())));
                }
                lk.lock();
                if (FTerminated)
                    return;
                if (DoMark) {
                    complete = false;
                    break;
                }
                if (i < FStyles.size())
                    FStyles[i] = style;
            }
            FInPass = false;
            if (!complete)
                continue;
            QList<quint64> serials;
            serials.reserve(mods.size());
            for (const TMarkTarget& t : mods)
                serials.append(t.serial);
            PostAnswer(generation, serials, FStyles);
        }
    }
}

namespace {

// The hand-over of an answer from a marking thread to the user-interface
// thread. Qt's queued call already orders the two (under the posted-event
// list's lock), but that lock lives inside Qt, where ThreadSanitizer cannot
// see it; this one, taken on both sides, shows it the same order. It guards
// nothing else and is held only for the post and for the copy.
std::mutex g_answerLock;

// Never inlined: its call stands in the sanitizer's stacks under PostAnswer.
Q_NEVER_INLINE void QueueAnswer(QObject* receiver, const TMarkModulesThread::TCallback& callback,
                                 quint64 generation, const QList<quint64>& serials, const TMarkedStyles& styles)
{
    std::lock_guard lk(g_answerLock);
    QMetaObject::invokeMethod(
        receiver,
        [cb = callback, generation, serials, styles] {
            TMarkModulesThread::TCallback run;
            QList<quint64> s;
            TMarkedStyles st;
            {
                std::lock_guard taken(g_answerLock);
                run = cb;
                s = serials;
                st = styles;
            }
            run(generation, s, st);
        },
        Qt::QueuedConnection);
}

}  // namespace

void TMarkModulesThread::PostAnswer(quint64 generation, const QList<quint64>& serials, const TMarkedStyles& styles)
{
    if (FReceiver && FCallback)
        QueueAnswer(FReceiver, FCallback, generation, serials, styles);
}
