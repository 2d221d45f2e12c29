// Scanning a long text with a reference-like pattern: the common case for
// module conversion and the reference parsers. IsMatch over a text with no
// reference is the worst case for a single search (every position is tried);
// Matches over a text with a reference every few lines measures the per-match
// cost (groups copied into TMatch records).
#include "qvRegExHelper.h"

#include <benchmark/benchmark.h>

#include <iterator>

namespace {

const TLazyRegEx reRef(u"\\b((?:[1-3] ?)?[A-Z][a-z]+\\.?) (\\d{1,3})(?::(\\d{1,3})(?:-(\\d{1,3}))?)?");

const char16_t* const kWords[] = {u"and", u"the", u"word", u"was", u"with", u"light", u"in", u"darkness",
                                  u"beginning", u"of", u"all", u"things", u"made", u"life", u"men"};

// About 1 MB of prose; every 25th word is followed by a reference when withRefs.
QString MakeText(bool withRefs)
{
    QString text;
    int n = 0;
    while (text.size() < 1'000'000) {
        text += QStringView(kWords[n % std::size(kWords)]);
        text += u' ';
        if (withRefs && n % 25 == 24)
            text += QStringLiteral("(cf. 1 John %1:%2-%3) ").arg(n % 5 + 1).arg(n % 20 + 1).arg(n % 20 + 3);
        ++n;
    }
    return text;
}

void BM_IsMatchNoReference(benchmark::State& state)
{
    const QString text = MakeText(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(reRef->IsMatch(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_IsMatchNoReference)->Unit(benchmark::kMillisecond);

void BM_MatchesReferences(benchmark::State& state)
{
    const QString text = MakeText(true);
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<TMatch> ms = reRef->Matches(text);
        found = ms.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = double(found);
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_MatchesReferences)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
