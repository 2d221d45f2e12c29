// The Bible search as the reader waits for it: from the search button to a
// filled result model, for a common word ("love") over the whole Bible, on
// one and on three Bibles. "cold" reads the verse texts as a first search
// does; "warm" finds them kept from the search before.
#include "qvBenchMain.h"
#include "qvBenchVolumes.h"
#include "qvBibleSearchRun.h"
#include "qvSearchResultModel.h"
#include "qvVolume.h"

#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace {

qvbench::TBibleCopies& Set()
{
    // Without the sample KJV: a text of the same size, love in every tenth verse.
    static qvbench::TBibleCopies set(3, [] {
        QByteArray out = "\xEF\xBB\xBF";
        for (int v = 1; v <= VERSE_COUNT; ++v)
            out += "And the LORD said unto them, behold the land of the children" + QByteArray(v % 10 ? "" : " in love")
                + ".\n";
        return out + "short.title=Synthetic\nid=synthetic\nlang=en\n";
    });
    return set;
}

TVolumeManager& Manager()
{
    Set();
    static TVolumeManager mgr;
    return mgr;
}

void SearchToModel(benchmark::State& state, int bibles, bool cold)
{
    TVolumeManager& mgr = Manager();
    TVolumes vols = mgr.allVolumes().mid(0, bibles);
    if (vols.size() < bibles) {
        state.SkipWithError("not enough Bibles");
        return;
    }
    TBibleSearchRunner runner;
    TSearchResultModel model;
    int found = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            TBibleSearchRunner::DropCachedTexts();
            state.ResumeTiming();
        }
        TBibleSearchRequest req;
        req.searchWhat = QStringLiteral("love");
        req.range = ResolveSearchRange(0, 1, {}, {});
        req.matchBool = true;
        for (TVolume* v : vols) {
            TSearchSource s;
            s.vol = v;
            s.description = v->Description;
            s.cacheKey = v->GetPath();
            s.first = v->GetFirstVerse();
            s.last = v->GetLastVerse();
            const bool ignoreCache = bibles > 1;
            s.fetch = [v, ignoreCache](int i) {
                return v->verseTextFromIndex_UTF8(i, nullptr, praOnSearch, nullptr, {}, ignoreCache);
            };
            req.sources.append(s);
        }
        QEventLoop loop;
        auto c = QObject::connect(&runner, &TBibleSearchRunner::Finished, &loop, &QEventLoop::quit);
        runner.Start(std::move(req));
        loop.exec();
        QObject::disconnect(c);
        auto out = runner.TakeOutcome(runner.Generation());
        model.SetResults(std::move(out->results));
        found = model.TotalHits();
        benchmark::DoNotOptimize(model.rowCount(model.index(0, 0)));
    }
    state.counters["verses_found"] = found;
}

void BM_SearchLoveOneBibleCold(benchmark::State& s) { SearchToModel(s, 1, true); }
void BM_SearchLoveOneBibleWarm(benchmark::State& s) { SearchToModel(s, 1, false); }
void BM_SearchLoveThreeBiblesCold(benchmark::State& s) { SearchToModel(s, 3, true); }
void BM_SearchLoveThreeBiblesWarm(benchmark::State& s) { SearchToModel(s, 3, false); }
BENCHMARK(BM_SearchLoveOneBibleCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchLoveOneBibleWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchLoveThreeBiblesCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchLoveThreeBiblesWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP();
