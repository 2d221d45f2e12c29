// Speed of Bible texts: building the verse index of a whole Bible (every
// start after a text changed), opening a text whose index is current (every
// start), reading every verse through the index (a search) in order and
// scattered, and the one-time UTF-16 conversion.
//
// The text is a synthetic whole Bible of about 4.7 MB (verses of 80..300
// characters, most of them short), or the first "*.ont" found in "Bibles/"
// beside this program when there is one.
#include "qvBenchBibles.h"
#include "qvBibleModule.h"
#include "qvFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

QByteArray SyntheticBible()
{
    static const char* const words[] = {"and", "the", "of", "LORD", "unto", "he", "said", "shall", "them", "house",
                                        "people", "land", "children", "came", "against", "behold", "heaven", "earth"};
    std::mt19937 rng(1611);
    std::uniform_real_distribution<double> r(0.0, 1.0);
    QByteArray out = "\xEF\xBB\xBF";
    out.reserve(5 * 1024 * 1024);
    for (int v = 1; v <= VERSE_COUNT; ++v) {
        const double x = r(rng);
        const int target = 80 + int(220 * x * x);
        QByteArray verse;
        while (verse.size() < target) {
            verse += words[rng() % std::size(words)];
            verse += ' ';
        }
        verse.truncate(target - 1);
        out += verse + ".\n";
    }
    out += "short.title=Synthetic\nlang=en\n";
    return out;
}

// Cache and text in a scratch place for the whole run.
struct TBenchBible {
    QTemporaryDir dir;
    QString text;
    QString label;

    TBenchBible()
    {
        qvbench::UseScratchProgram(dir.path());

        const QDir bibles(QStringLiteral(QV_PROGRAM_DIR "/Bibles"));
        const QStringList real = bibles.entryList({QStringLiteral("*.ont")}, QDir::Files, QDir::Name);
        text = dir.filePath(QStringLiteral("bench.ont"));
        if (!real.isEmpty()) {
            QFile::copy(bibles.filePath(real.first()), text);
            label = real.first();
        } else {
            QFile f(text);
            f.open(QIODevice::WriteOnly);
            f.write(SyntheticBible());
            label = QStringLiteral("synthetic");
        }
        label += QStringLiteral(", %1 bytes").arg(QFileInfo(text).size());
    }
};

TBenchBible& Bible()
{
    static TBenchBible b;
    return b;
}

void BM_BuildIndex(benchmark::State& state)
{
    const QString idx = Bible().dir.filePath(QStringLiteral("build.idx"));
    for (auto _ : state)
        TBibleModule::CreateIndexFile(Bible().text, idx);
    state.SetBytesProcessed(state.iterations() * QFileInfo(Bible().text).size());
    state.SetLabel(Bible().label.toStdString());
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

void BM_OpenWithCurrentIndex(benchmark::State& state)
{
    { TBibleModule first(Bible().text); }
    for (auto _ : state) {
        TBibleModule m(Bible().text);
        benchmark::DoNotOptimize(m.RebuiltIndex());
    }
}
BENCHMARK(BM_OpenWithCurrentIndex)->Unit(benchmark::kMicrosecond);

void ReadAll(benchmark::State& state, const std::vector<int>& order)
{
    int64_t bytes = 0;
    for (auto _ : state) {
        TBibleModule m(Bible().text);
        for (const int v : order) {
            int size = 0;
            benchmark::DoNotOptimize(m.verseBufFromIndex(v, size));
            bytes += size;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
    state.SetBytesProcessed(bytes);
    state.SetLabel(Bible().label.toStdString());
}

void BM_ReadEveryVerseInOrder(benchmark::State& state)
{
    std::vector<int> order(VERSE_COUNT);
    std::iota(order.begin(), order.end(), 1);
    ReadAll(state, order);
}
BENCHMARK(BM_ReadEveryVerseInOrder)->Unit(benchmark::kMillisecond);

// Nearly every read moves to another book: the worst case of the book cache.
void BM_ReadEveryVerseScattered(benchmark::State& state)
{
    std::vector<int> order(VERSE_COUNT);
    std::iota(order.begin(), order.end(), 1);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    ReadAll(state, order);
}
BENCHMARK(BM_ReadEveryVerseScattered)->Unit(benchmark::kMillisecond);

void BM_ConvertUtf16(benchmark::State& state)
{
    QFile in(Bible().text);
    in.open(QIODevice::ReadOnly);
    const QString s = QString::fromUtf8(in.readAll().mid(3));
    QByteArray wide("\xFF\xFE");
    wide.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    const QString widePath = Bible().dir.filePath(QStringLiteral("wide.ont"));
    QFile out(widePath);
    out.open(QIODevice::WriteOnly);
    out.write(wide);
    out.close();
    const QString copy = Bible().dir.filePath(QStringLiteral("wide-utf8.ont"));
    for (auto _ : state)
        benchmark::DoNotOptimize(TBibleModule::UnicodeToUTF8_File(widePath, copy));
    state.SetBytesProcessed(state.iterations() * wide.size());
}
BENCHMARK(BM_ConvertUtf16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
