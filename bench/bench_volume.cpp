// Speed of Bible volumes as the start-up and the views use them: opening 20
// Bible texts whose verse index and side database are current (every start
// with 20 Bibles installed), the first opening of a text (index and side
// database built), and reading a whole chapter from each of the 20 (a
// parallel view of 20 Bibles), plain and with the reader's highlights, and
// reading verses scattered over the whole Bible (verse lists, cross
// references, search results), and the first opening and full read of a
// text that brings 20,000 verse rules (a broken or hostile file).
//
// The texts are 20 copies of "kjv.ont" when one is found (where
// qvBenchBibles.h looks: the program folders, the sample library), else of a
// synthetic whole Bible with Strong's numbers, footnotes, headings and
// paragraph marks.
#include "qvBenchBibles.h"
#include "qvBenchTwentyBibles.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvVerseLists.h"
#include "qvVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

using qvbench::kChapterFirst;
using qvbench::kChapterLast;

constexpr int kVolumes = qvbench::TTwentyBibles::kCount;

QByteArray SyntheticBible()
{
    static const char* const words[] = {"and", "the", "of", "LORD", "unto", "he", "said", "shall", "them", "house",
                                        "people", "land", "children", "came", "against", "behold", "heaven", "earth"};
    std::mt19937 rng(1611);
    QByteArray out = "\xEF\xBB\xBF";
    out.reserve(7 * 1024 * 1024);
    for (int v = 1; v <= VERSE_COUNT; ++v) {
        QByteArray verse;
        if (GlobalUtils::verseFromVerseIndex(v) == 1 && rng() % 4 == 0)
            verse += "<TS>Heading<Ts>";
        const int words_ = 12 + int(rng() % 30);
        for (int w = 0; w < words_; ++w) {
            verse += words[rng() % std::size(words)];
            if (rng() % 3 == 0)
                verse += (v <= 23145 ? "<WH" : "<WG") + QByteArray::number(1 + rng() % 8000) + ">";
            verse += ' ';
        }
        if (rng() % 10 == 0)
            verse += "<RF q=a>A note.<Rf>";
        if (rng() % 50 == 0)
            verse += "<RX 43.3.16>";
        verse += ".";
        if (rng() % 8 == 0)
            verse += "<CM>";
        out += verse + "\n";
    }
    out += "short.title=Synthetic\nlang=en\n";
    return out;
}

// Folders and 20 texts (each opened once, so their caches are current) with
// a highlight store, in a scratch place for the whole run.
struct TBenchSet {
    QTemporaryDir dir;
    QString label;
    std::unique_ptr<qvbench::TTwentyBibles> bibles;

    TBenchSet()
    {
        qvbench::UseScratchProgram(dir.path());
        g_ProcessThresholdMB = 1 << 20;
        const QByteArray bytes = qvbench::SampleOrSyntheticBible(SyntheticBible, label);
        bibles = std::make_unique<qvbench::TTwentyBibles>(dir.filePath(QStringLiteral("Bibles")), bytes);
    }
};

TBenchSet& Set()
{
    static TBenchSet set;
    return set;
}

void BM_OpenTwentyVolumes(benchmark::State& state)
{
    TBenchSet& set = Set();
    state.SetLabel(set.label.toStdString());
    for (auto _ : state) {
        auto vols = set.bibles->OpenAll();
        benchmark::DoNotOptimize(vols.data());
    }
    state.SetItemsProcessed(state.iterations() * kVolumes);
}
BENCHMARK(BM_OpenTwentyVolumes)->Unit(benchmark::kMillisecond);

// The first start after a text changed: verse index and side database.
void BM_FirstOpenOfOneText(benchmark::State& state)
{
    TBenchSet& set = Set();
    state.SetLabel(set.label.toStdString());
    const QString text = set.bibles->Texts().first();
    for (auto _ : state) {
        state.PauseTiming();
        ClearCacheData(text);
        state.ResumeTiming();
        TVolume vol(std::make_unique<TBibleModule>(text), false, {});
        benchmark::DoNotOptimize(&vol);
    }
}
BENCHMARK(BM_FirstOpenOfOneText)->Unit(benchmark::kMillisecond)->Iterations(3);

// With firstRead, every pass reads the highlights as a volume's first read
// with them does.
void ReadChapters(benchmark::State& state, bool highlights, bool firstRead = false)
{
    TBenchSet& set = Set();
    state.SetLabel(set.label.toStdString());
    if (highlights)
        set.bibles->StoreHighlights();
    auto vols = set.bibles->OpenAll();
    TBibleHL* hl = highlights ? set.bibles->Highlights() : nullptr;
    qsizetype chars = 0;
    for (auto _ : state) {
        if (firstRead) {
            state.PauseTiming();
            for (auto& vol : vols)
                vol->ResetHighlightCache();
            state.ResumeTiming();
        }
        chars += qvbench::ReadChapterFromAll(vols, hl);
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * kVolumes * (kChapterLast - kChapterFirst + 1));
}

void BM_ReadChapterFromTwenty(benchmark::State& state)
{
    ReadChapters(state, false);
}
BENCHMARK(BM_ReadChapterFromTwenty)->Unit(benchmark::kMicrosecond);

// Every third verse of the chapter carries two highlights in every text.
void BM_ReadChapterFromTwentyWithHighlights(benchmark::State& state)
{
    ReadChapters(state, true);
}
BENCHMARK(BM_ReadChapterFromTwentyWithHighlights)->Unit(benchmark::kMicrosecond);

// The same as the first read with highlights of each volume (a view opened
// on the chapter): the highlights are read from the store again.
void BM_ReadChapterFromTwentyWithHighlightsFirstRead(benchmark::State& state)
{
    ReadChapters(state, true, true);
}
BENCHMARK(BM_ReadChapterFromTwentyWithHighlightsFirstRead)->Unit(benchmark::kMicrosecond);

// A verse list, the cross references of a chapter or search results: verses
// read one by one in no order, nearly every read in another book than the
// one before. Items are verses.
void BM_ReadVersesAcrossBooks(benchmark::State& state)
{
    TBenchSet& set = Set();
    state.SetLabel(set.label.toStdString());
    TVolume vol(std::make_unique<TBibleModule>(set.bibles->Texts().first()), false, {});
    std::vector<int> order(VERSE_COUNT);
    for (int i = 0; i < VERSE_COUNT; ++i)
        order[size_t(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(1189));
    order.resize(2000);
    qsizetype chars = 0;
    for (auto _ : state)
        for (const int vi : order)
            chars += vol.verseTextFromIndex_UTF8(vi).size();
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(order.size()));
}
BENCHMARK(BM_ReadVersesAcrossBooks)->Unit(benchmark::kMicrosecond);

// A broken or hostile text: the synthetic whole Bible with 20,000 verse
// rules (each a regular expression that finds nothing, as most rules of a
// real text do in most verses). One iteration opens it for the first time
// (verse index and side database built, every verse read with its rules)
// and reads every verse with the rules, as a search or a reading through
// the whole text does. Items are verses read.
void BM_FirstOpenAndReadAllWithTwentyThousandRules(benchmark::State& state)
{
    TBenchSet& set = Set();
    static const QString text = [&set] {
        QByteArray bytes = SyntheticBible();
        for (int i = 0; i < 20000; ++i)
            bytes += "verse.rule=\"zq" + QByteArray::number(i) + "(\\d+)\",\"<b>$1</b>\"\n";
        const QString path = QDir(set.dir.path()).filePath(QStringLiteral("Bibles/rules.ont"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }();
    qsizetype chars = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearCacheData(text);
        state.ResumeTiming();
        TVolume vol(std::make_unique<TBibleModule>(text), false, {});
        for (int vi = vol.GetFirstVerse(); vi <= vol.GetLastVerse(); ++vi)
            chars += vol.verseTextFromIndex_UTF8(vi).size();
        state.counters["rules"] = double(vol.GetVerseRules().size());
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(int64_t(state.iterations()) * VERSE_COUNT);
}
BENCHMARK(BM_FirstOpenAndReadAllWithTwentyThousandRules)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
