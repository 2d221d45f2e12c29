#include <benchmark/benchmark.h>
#include "qvBenchMain.h"

// ---- A verse list at its cap ----
// What the reader waits for when a list of 3000 entries (the most a list
// takes) is shown or re-sorted: the document of all entries in one and in
// three columns, each entry a verse of the sample KJV (a synthetic text
// without it), and the sort of the entry menu in Bible order over a list
// in reverse order. The figures that matter are the ms per render and per
// sort: every entry command renders the list again.
#include "qvBenchBibles.h"
#include "qvFileManager.h"
#include "qvGlobals.h"
#include "qVIniFiles.h"
#include "qvVerseListRender.h"
#include "qvVerseListView.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

QByteArray SyntheticBible()
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (int vi = 1; vi <= VERSE_COUNT; ++vi)
        bytes += "In the beginning<WH7225> was verse " + QByteArray::number(vi) + " of the list.\r\n";
    return bytes;
}

QString g_label;

TVolume* ListBible()
{
    static QTemporaryDir dir;
    static bool ready = [] {
        qvbench::UseScratchProgram(dir.path());
        const QString bibles = dir.filePath(QStringLiteral("prog/Bibles"));
        QDir().mkpath(bibles);
        QFile f(QDir(bibles).filePath(QStringLiteral("vlist.ont")));
        if (f.open(QIODevice::WriteOnly))
            f.write(qvbench::SampleOrSyntheticBible(SyntheticBible, g_label));
        f.close();
        iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(QStringLiteral("prog/config.ini")));
        TFileManager::AddPathToKnownFilePaths(dir.filePath(QStringLiteral("prog")));
        g_volMgr = std::make_unique<TVolumeManager>();
        return true;
    }();
    Q_UNUSED(ready);
    return g_volMgr ? g_volMgr->volumeFromTitle(QStringLiteral("vlist")) : nullptr;
}

// 3000 entries spread over the Bible, every tenth a three-verse passage.
TVLRecs FullList()
{
    TVLRecs recs;
    for (int i = 0; i < MAX_VERSE_LIST_ENTRIES; ++i) {
        const int vi = 1 + i * 10;
        recs << TVLRec{_BCVR(_BCV(vi), i % 10 == 0 ? _BCV(vi + 2) : BCV0), 0};
    }
    return recs;
}

void BM_RenderVerseList(benchmark::State& state)
{
    TVolume* vol = ListBible();
    if (!vol) {
        state.SkipWithError("no Bible");
        return;
    }
    const int columns = int(state.range(0));
    const TVLRecs recs = FullList();
    for (auto _ : state) {
        TRichDoc doc(NewVerseListStyleSheet());
        RenderVerseList(doc, recs, {vol}, QStringLiteral("tlbx.fmBibleView1"), columns, true);
        benchmark::DoNotOptimize(doc);
    }
    state.SetLabel((g_label + QStringLiteral(", 3000 entries, %1 column(s)").arg(columns)).toStdString());
}
BENCHMARK(BM_RenderVerseList)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SortVerseList(benchmark::State& state)
{
    TVLRecs reversed = FullList();
    std::reverse(reversed.begin(), reversed.end());
    for (auto _ : state) {
        TVLRecs recs = reversed;
        VerseListOps::Sort(recs, true);
        benchmark::DoNotOptimize(recs);
    }
    state.SetLabel("3000 entries in reverse Bible order");
}
BENCHMARK(BM_SortVerseList)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
