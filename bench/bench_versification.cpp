// The two conversions that run in bulk: a verse index to its book, chapter
// and verse (every verse of a Bible when a text or a search index is built),
// and the storage text of a range back to a range (reading plans, verse lists
// and links are stored that way).
#include "qvVersification.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

void BM_LocationOfEveryVerse(benchmark::State& state)
{
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 1; i <= VERSE_COUNT; ++i)
            sum += _BCV(i).val;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VERSE_COUNT);
}
BENCHMARK(BM_LocationOfEveryVerse)->Unit(benchmark::kMicrosecond);

void BM_RangeFromStorageText(benchmark::State& state)
{
    // A mix of the forms stored: single verse, same chapter, across chapters,
    // across books, whole chapter, and an internal link.
    const QStringList texts = {
        QStringLiteral("43.3.16"),       QStringLiteral("43.3.16-18"),
        QStringLiteral("43.3.16-4.2"),   QStringLiteral("1.1.1-2.3.4"),
        QStringLiteral("19.23"),         QStringLiteral("qv://bible.open?id=45.8.28-45.8.39"),
    };
    qsizetype n = 0;
    for (auto _ : state) {
        for (const QString& text : texts)
            benchmark::DoNotOptimize(_BCVRFromStr(text));
        n += texts.size();
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_RangeFromStorageText);

}  // namespace

BENCHMARK_MAIN();
