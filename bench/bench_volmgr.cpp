// Speed of the volume manager at start and in a parallel view: the manager
// opening 20 Bible texts found by the file registry (indexes current, as on
// every start but the first), reading a whole chapter from each of the 20
// through the manager's visible list, and the title look-ups the views make
// for every verse link.
//
// The texts are 20 copies of "kjv.ont" when one is found (where
// qvBenchBibles.h looks: the program folders, the sample library), else of a
// synthetic whole Bible.
#include "qvBenchVolumes.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvVersification.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using qvbench::kChapterFirst;
using qvbench::kChapterLast;

constexpr int kVolumes = 20;

QByteArray SyntheticBible()
{
    static const char* const words[] = {"and", "the", "of", "LORD", "unto", "he", "said", "shall", "them",
                                        "house", "people", "land", "children", "came", "behold", "earth"};
    std::mt19937 rng(2105);
    QByteArray out = "\xEF\xBB\xBF";
    for (int v = 1; v <= VERSE_COUNT; ++v) {
        const int n = 12 + int(rng() % 30);
        for (int w = 0; w < n; ++w) {
            out += words[rng() % std::size(words)];
            if (rng() % 3 == 0)
                out += (v <= 23145 ? "<WH" : "<WG") + QByteArray::number(1 + rng() % 8000) + ">";
            out += ' ';
        }
        out += ".\n";
    }
    out += "short.title=Synthetic\nid=synthetic\nlang=en\n";
    return out;
}


qvbench::TBibleCopies& Set()
{
    static qvbench::TBibleCopies set(kVolumes, SyntheticBible);
    return set;
}

void BM_ManagerOpensTwenty(benchmark::State& state)
{
    qvbench::TBibleCopies& set = Set();
    state.SetLabel(set.label.toStdString());
    for (auto _ : state) {
        TVolumeManager mgr;
        if (mgr.volNbr() != kVolumes)
            state.SkipWithError("not every text opened");
        benchmark::DoNotOptimize(mgr.DefaultVolume());
    }
    state.SetItemsProcessed(state.iterations() * kVolumes);
}
BENCHMARK(BM_ManagerOpensTwenty)->Unit(benchmark::kMillisecond);

void BM_ChapterFromEachVolume(benchmark::State& state)
{
    qvbench::TBibleCopies& set = Set();
    state.SetLabel(set.label.toStdString());
    TVolumeManager mgr;
    qsizetype chars = 0;
    for (auto _ : state)
        for (TVolume* vol : mgr.volumes())
            for (int vi = kChapterFirst; vi <= kChapterLast; ++vi)
                chars += vol->verseTextFromIndex_UTF8(vi).size();
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * kVolumes * (kChapterLast - kChapterFirst + 1));
}
BENCHMARK(BM_ChapterFromEachVolume)->Unit(benchmark::kMicrosecond);

// Every title of the set once, with the extension a verse link carries.
void BM_VolumeFromTitle(benchmark::State& state)
{
    Set();
    TVolumeManager mgr;
    QStringList titles;
    for (const TVolume* v : mgr.volumes())
        titles.append(v->Title.toUpper() + QStringLiteral(".ont"));
    for (auto _ : state)
        for (const QString& t : titles)
            benchmark::DoNotOptimize(mgr.volumeFromTitle(t));
    state.SetItemsProcessed(state.iterations() * titles.size());
}
BENCHMARK(BM_VolumeFromTitle);

}  // namespace

BENCHMARK_MAIN();
