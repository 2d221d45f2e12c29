// Building the search tables of one large book module: 20,000 RTF topics
// of about 2 KB each, read, converted to plain text and verse links, and
// written; reported as topics per second. Once in the caller's flow (the
// module's own connection) and once as the background task builds (a
// connection of its own).
#include "qvBenchMain.h"

#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kTopics = 20000;

// About 2 KB of RTF: paragraphs of words with some formatting and one verse
// link, different per topic.
QByteArray TopicRtf(int n)
{
    static const char* const words[] = {"grace", "faith", "covenant", "shepherd", "light", "kingdom",
                                        "mercy", "spirit", "word",     "promise",  "law",   "temple"};
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs20 ";
    int w = n;
    while (rtf.size() < 1900) {
        rtf += "{\\b Paragraph} ";
        for (int i = 0; i < 24; ++i)
            rtf += QByteArray(words[(w++ * 7) % 12]) + ' ';
        rtf += "{\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=43.3." + QByteArray::number(1 + n % 30)
               + "\"}{\\fldrslt John 3}} \\par ";
    }
    return rtf + '}';
}

class TBigModule {
public:
    TBigModule()
    {
        qputenv("XDG_DATA_HOME", FRoot.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", FRoot.filePath(QStringLiteral("state")).toUtf8());
        const QString prog = FRoot.filePath(QStringLiteral("prog"));
        QDir().mkpath(prog);
        SetRunDir(prog);
        ResetFolderCache();
        CreateKnownFolders(false);
        iniFile = std::make_unique<TqVMemIniFileEx>(FRoot.filePath(QStringLiteral("config.ini")));
        FPath = FRoot.filePath(QStringLiteral("big.dct.qvm"));
        CreateModuleFile(FPath, TModuleKind::Dictionary, {QStringLiteral("Big"), {}, {}, {}, QStringLiteral("rtf")});
        sqlite3* db = sql_open(FPath);
        WriteConfigValue(db, QStringLiteral("id"), QStringLiteral("big"));
        sql_exec(db, QStringLiteral("begin"));
        for (int t = 1; t <= kTopics; ++t) {
            sql_exec_params(db, QStringLiteral("insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"),
                            {t, QStringLiteral("Topic %1").arg(t), t});
            sql_exec_params(db, QStringLiteral("insert into content(topic_id, data) values(?, ?)"), {t, TopicRtf(t)});
        }
        sql_exec(db, QStringLiteral("commit"));
        sqlite3_close(db);
        FModule = OpenModule(FPath);
    }
    TModule& Module() { return *FModule; }

private:
    QTemporaryDir FRoot;
    QString FPath;
    std::unique_ptr<TModule> FModule;
};

TBigModule& Big()
{
    static TBigModule big;
    return big;
}

void Build(benchmark::State& state, bool background)
{
    TModule& m = Big().Module();
    for (auto _ : state) {
        // Every round starts from dropped tables.
        const bool valid = m.CheckSearchIndexExists(true, true, background, false);
        benchmark::DoNotOptimize(valid);
        if (!m.GetSearchIndexExists())
            state.SkipWithError("the search tables were not built");
    }
    state.counters["topics/s"] = benchmark::Counter(kTopics, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BuildSearchTablesForeground(benchmark::State& state) { Build(state, false); }
BENCHMARK(BM_BuildSearchTablesForeground)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BuildSearchTablesBackground(benchmark::State& state) { Build(state, true); }
BENCHMARK(BM_BuildSearchTablesBackground)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
