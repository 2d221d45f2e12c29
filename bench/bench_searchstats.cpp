// The statistics report of a Bible search for a common word ("love", in
// every tenth verse, and "the", in every verse) over a whole Bible with the
// references on: the search with its report against the same search
// without statistics, and the report written again from the gathered
// tables (another sort order). The verse texts are kept between runs, as
// after a first search.
#include "qvBenchMain.h"
#include "qvBibleSearchRun.h"
#include "qvRichDoc.h"
#include "qvSearchStats.h"

#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace {

QString Verse(int v)
{
    return QStringLiteral("And the LORD said unto them, behold the land of the children") +
           (v % 10 ? QString() : QStringLiteral(" in love")) + QStringLiteral(".");
}

std::unique_ptr<TBibleSearchOutcome> Search(const QString& query, bool stats)
{
    TBibleSearchRequest req;
    req.searchWhat = query;
    req.range = ResolveSearchRange(0, 1, {}, {});
    req.matchBool = true;
    req.statBool = stats;
    req.interactive = false;
    req.statsOptions.refs = true;
    TSearchSource s;
    s.description = QStringLiteral("Synthetic");
    s.title = QStringLiteral("SYN");
    s.cacheKey = QStringLiteral("bench:synthetic");
    s.first = 1;
    s.last = VERSE_COUNT;
    s.fetch = Verse;
    req.sources.append(s);
    TBibleSearchRunner runner;
    QEventLoop loop;
    QObject::connect(&runner, &TBibleSearchRunner::Finished, &loop, &QEventLoop::quit);
    runner.Start(std::move(req));
    loop.exec();
    return runner.TakeOutcome(runner.Generation());
}

void SearchWithReport(benchmark::State& state, const QString& word, bool stats)
{
    Search(word, false);  // the texts read once
    qsizetype chars = 0;
    int hits = 0;
    for (auto _ : state) {
        auto out = Search(word, stats);
        chars = out->statsDoc ? out->statsDoc->characterCount() : 0;
        hits = int(out->results.at(0)->Size());
    }
    state.counters["verses_found"] = hits;
    state.counters["report_chars"] = double(chars);
}

void Redraw(benchmark::State& state, const QString& word)
{
    auto out = Search(word, true);
    TSearchResults& sr = *out->results.at(0);
    SearchStats::TStatsOptions o;
    o.refs = true;
    int order = 0;
    for (auto _ : state) {
        o.ntidx = order++ % 2 ? SearchStats::soText : SearchStats::soNumber;
        SearchStats::TReportDoc doc = SearchStats::NewReportDoc(o);
        SearchStats::WriteReport(*doc, sr, QStringLiteral("SYN"), {}, o);
        benchmark::DoNotOptimize(doc->characterCount());
    }
}

void BM_LoveWithoutStatistics(benchmark::State& s) { SearchWithReport(s, QStringLiteral("love"), false); }
void BM_LoveWithReport(benchmark::State& s) { SearchWithReport(s, QStringLiteral("love"), true); }
void BM_TheWithoutStatistics(benchmark::State& s) { SearchWithReport(s, QStringLiteral("the"), false); }
void BM_TheWithReport(benchmark::State& s) { SearchWithReport(s, QStringLiteral("the"), true); }
void BM_LoveReportRedraw(benchmark::State& s) { Redraw(s, QStringLiteral("love")); }
void BM_TheReportRedraw(benchmark::State& s) { Redraw(s, QStringLiteral("the")); }
BENCHMARK(BM_LoveWithoutStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoveWithReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TheWithoutStatistics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TheWithReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoveReportRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TheReportRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP();
