// Adding a lemma list to an empty dictionary: 10,000 lines through
// AddTopicsNoContent, each a new topic placed after the one before it in
// the file's rel_order. Reported as seconds per list.
#include "qvBenchMain.h"

#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModule.h"
#include "qvSQLite3.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 10000;

QStringList Lemmas()
{
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 1; i <= kLines; ++i)
        lines.append(QStringLiteral("lemma%1").arg(i));
    return lines;
}

void BM_AddTopicsNoContent(benchmark::State& state)
{
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_STATE_HOME", root.filePath(QStringLiteral("state")).toUtf8());
    const QString prog = root.filePath(QStringLiteral("prog"));
    QDir().mkpath(prog);
    SetRunDir(prog);
    ResetFolderCache();
    CreateKnownFolders(false);
    iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(QStringLiteral("config.ini")));
    const QStringList lines = Lemmas();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TqVDictionary> d =
            TqVDictionary::Create(root.filePath(QStringLiteral("lemmas%1.dct.qvm").arg(++round)),
                                  QStringLiteral("Lemmas"), {}, {}, QStringLiteral("rtf"));
        state.ResumeTiming();
        const bool added = d->AddTopicsNoContent(lines, false, false, false, 0, false, false, false);
        state.PauseTiming();
        // Line n ends with rel_order n + 2: the first goes one past the
        // highest order (its own id) after topic 0, each next one after it.
        if (!added || sql_select_int(d->Db(), QStringLiteral("select count(*) from topics"), 0) != kLines
            || sql_select_int(d->Db(), QStringLiteral("select rel_order from topics where id=1"), 0) != 3
            || sql_select_int(d->Db(), QStringLiteral("select max(rel_order) from topics"), 0) != kLines + 2)
            state.SkipWithError("the lines were not added in order");
        d.reset();
        state.ResumeTiming();
    }
    state.counters["lines/s"] = benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
    iniFile.reset();
}
BENCHMARK(BM_AddTopicsNoContent)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
