// Start of the book-module manager over 200 module files of a few topics
// each, with and without the module cache of the previous run.
#include "qvModuleManager.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModuleFormat.h"
#include "qvSQLite3.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

// File names are padded to three digits and the lookup step in BM_GetModuleById relies on sharing
// no factor with this count, so check both when changing it.
constexpr int kModules = 200;
constexpr int kTopics = 5;

// A program folder holding the modules, its configuration and cache, set up
// once for all runs.
class TModuleFarm {
public:
    TModuleFarm()
    {
        // The environment and the run folder are set before ResetFolderCache and
        // CreateKnownFolders, so that the folders worked out from then on lie under FRoot.
        qputenv("XDG_DATA_HOME", FRoot.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", FRoot.filePath(QStringLiteral("state")).toUtf8());
        const QString prog = FRoot.filePath(QStringLiteral("prog"));
        QDir().mkpath(prog + QStringLiteral("/Books"));
        SetRunDir(prog);
        g_CompactMode = false;
        ResetFolderCache();
        CreateKnownFolders(false);
        iniFile = std::make_unique<TqVMemIniFileEx>(FRoot.filePath(QStringLiteral("config.ini")));

        // The model is built once and copied for each module. It lies beside "prog", not in it, so
        // it is not one of the files under the path registered below.
        const QString model = FRoot.filePath(QStringLiteral("model.dct.qvm"));
        CreateModuleFile(model, TModuleKind::Dictionary,
                         {QStringLiteral("Model"), QStringLiteral("A dictionary"), {}, {}, QStringLiteral("rtf")});
        {
            sqlite3* db = sql_open(model);
            for (int t = 1; t <= kTopics; ++t) {
                sql_exec_params(db, QStringLiteral("insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"),
                                {t, QStringLiteral("Topic word %1").arg(t), t});
                sql_exec_params(db, QStringLiteral("insert into content(topic_id, data) values(?, ?)"),
                                {t, QByteArray("{\\rtf1 Some text of the topic.}")});
            }
            // Closed before the copying starts, so that each copy is taken from a finished
            // database file.
            sqlite3_close(db);
        }
        for (int i = 0; i < kModules; ++i) {
            const QString p = prog + QStringLiteral("/Books/m%1.dct.qvm").arg(i, 3, 10, QLatin1Char('0'));
            QFile::copy(model, p);
            sqlite3* db = sql_open(p);
            // A plain copy would carry the model's own id, and all modules would clash in
            // dupModuleIDs; each gets its own, mod_0 in m000.dct.qvm up to mod_199 in
            // m199.dct.qvm.
            WriteConfigValue(db, QStringLiteral("id"), QStringLiteral("mod_%1").arg(i));
            WriteConfigValue(db, QStringLiteral("abbrev"), QStringLiteral("M%1").arg(i));
            WriteConfigValue(db, QStringLiteral("user"), QStringLiteral("0"));
            sqlite3_close(db);
        }
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(prog);
        // The first start builds the subject indexes; the runs measure the
        // starts after it.
        Start();
        gModules.reset();
    }

    // Needs Farm() to have run, for the folders and iniFile. Callers reset gModules first: the
    // assignment destroys an old manager only after the new one is built, which would add a
    // shutdown to the timed start.
    static void Start()
    {
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
    }

private:
    // Runs unattended: nothing binds a prompt here, so the data layers'
    // questions take their default answers.
    QTemporaryDir FRoot;
};

TModuleFarm& Farm()
{
    // The library may call a benchmark function several times to settle its iteration count; the
    // static keeps the setup to the first call.
    static TModuleFarm farm;
    return farm;
}

void BM_StartWithCache(benchmark::State& state)
{
    // Called ahead of the loop, so that building the farm is not timed.
    Farm();
    for (auto _ : state) {
        TModuleFarm::Start();
        benchmark::DoNotOptimize(gModules->GetCount());
        state.PauseTiming();
        gModules.reset();  // writes the cache the next start reads
        state.ResumeTiming();
    }
    state.counters["modules"] = kModules;
}
BENCHMARK(BM_StartWithCache)->Unit(benchmark::kMillisecond);

void BM_StartWithoutCache(benchmark::State& state)
{
    Farm();
    for (auto _ : state) {
        state.PauseTiming();
        // Removed in each iteration, since the reset that ends the one before writes the cache
        // again.
        QFile::remove(TModuleManager::CacheFilePath());
        state.ResumeTiming();
        TModuleFarm::Start();
        benchmark::DoNotOptimize(gModules->GetCount());
        state.PauseTiming();
        gModules.reset();
        state.ResumeTiming();
    }
    state.counters["modules"] = kModules;
}
BENCHMARK(BM_StartWithoutCache)->Unit(benchmark::kMillisecond);

void BM_ShutDownWritingTheCache(benchmark::State& state)
{
    Farm();
    for (auto _ : state) {
        state.PauseTiming();
        TModuleFarm::Start();
        state.ResumeTiming();
        // Only the manager's destruction is timed; its start above is paused.
        gModules.reset();
    }
    state.counters["modules"] = kModules;
}
BENCHMARK(BM_ShutDownWritingTheCache)->Unit(benchmark::kMillisecond);

void BM_GetModuleById(benchmark::State& state)
{
    Farm();
    TModuleFarm::Start();
    // The ids are in upper case while the modules store "mod_0" and so on, so each lookup has to
    // match across case.
    QStringList ids;
    for (int i = 0; i < kModules; ++i)
        ids.append(QStringLiteral("MOD_%1").arg(i));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gModules->GetModule(ids[i]));
        // 37 and 200 share no factor, so the walk 0, 37, 74, 111, 148, 185, 22 reaches every id
        // once before it repeats, without asking for neighbours in turn.
        i = (i + 37) % kModules;
    }
    gModules.reset();
}
BENCHMARK(BM_GetModuleById);

}  // namespace

BENCHMARK_MAIN();
