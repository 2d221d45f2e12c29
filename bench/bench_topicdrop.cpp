// Dragging 1,000 topics from one of the reader's dictionaries into another:
// a copy (no modifier between trees) and a move (a modifier: the source
// topics are deleted in the same drop). Each topic has a short RTF text,
// so every step reads, converts for the search tables and writes content.
// Reported as milliseconds per drop and topics per second.
#include "qvBenchMain.h"

#include "qvBookDragDrop.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModule.h"
#include "qvSQLite3.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kTopics = 1000;

void BM_DragTopics(benchmark::State& state)
{
    const bool move = state.range(0) != 0;
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_STATE_HOME", root.filePath(QStringLiteral("state")).toUtf8());
    const QString prog = root.filePath(QStringLiteral("prog"));
    QDir().mkpath(prog);
    SetRunDir(prog);
    ResetFolderCache();
    CreateKnownFolders(false);
    iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(QStringLiteral("config.ini")));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        auto from = TqVDictionary::Create(root.filePath(QStringLiteral("from%1.dct.qvm").arg(round)),
                                          QStringLiteral("From"), {}, {}, QStringLiteral("rtf"));
        auto to = TqVDictionary::Create(root.filePath(QStringLiteral("to%1.dct.qvm").arg(round)),
                                        QStringLiteral("To"), {}, {}, QStringLiteral("rtf"));
        from->BeginTransaction();
        int last = 0;
        QList<int> ids;
        for (int i = 1; i <= kTopics; ++i) {
            const QString subject = QStringLiteral("topic %1").arg(i);
            const QByteArray rtf = "{\\rtf1 {\\b " + subject.toUtf8() + "} and a line of text to copy.}";
            last = from->AddEntry(subject, rtf, subject, QString(), last, false, false, QString(), false);
            ids.append(last);
        }
        from->Commit();
        from->LoadTopics(true, atsNone);
        to->LoadTopics(true, atsNone);
        TTopicDrop drop;
        drop.source = from.get();
        drop.selection = ids;
        drop.target = to.get();
        drop.attach = TTopicAttach::None;
        drop.modifierHeld = move;
        state.ResumeTiming();
        const TTopicDropResult r = drop.Run();
        state.PauseTiming();
        const int left = sql_select_int(from->Db(), QStringLiteral("select count(*) from topics"), -1);
        if (r.aborted || r.newIds.size() != kTopics ||
            sql_select_int(to->Db(), QStringLiteral("select count(*) from content"), 0) != kTopics ||
            left != (move ? 0 : kTopics))
            state.SkipWithError("the topics were not dropped");
        from.reset();
        to.reset();
        state.ResumeTiming();
    }
    state.counters["topics/s"] = benchmark::Counter(kTopics, benchmark::Counter::kIsIterationInvariantRate);
    iniFile.reset();
}
BENCHMARK(BM_DragTopics)->ArgName("move")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
