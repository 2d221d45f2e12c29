#include <benchmark/benchmark.h>
#include "qvBenchMain.h"

// ---- Chapter rendering ----
// Every chapter of the sample KJV rendered once into a Bible view's
// document, as the view renders it: header and footer, headings, the
// Bible's own paragraphs and cross references, words of Jesus, added words.
// The figure that matters is the time per chapter (items per second are
// chapters per second); a chapter must stay well below one frame (16 ms),
// also after many renders into the same document.
// The sample is looked for beside this program in "Bibles/" and in the main
// build's "build/bin/Bibles/" (scripts/make-sample-bible writes it there).
#include "qvBenchBibles.h"
#include "qvChapterRender.h"
#include "qvMemIniFile.h"
#include "qvRenderPrep.h"
#include "qvVolume.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// The sample as a Bible volume in a scratch program folder; null when there
// is no sample.
TVolume* SampleVolume()
{
    static std::unique_ptr<TVolume> vol = []() -> std::unique_ptr<TVolume> {
        const QString copy = qvbench::ScratchSampleBible();
        if (copy.isEmpty())
            return nullptr;
        return std::make_unique<TVolume>(std::make_unique<TBibleModule>(copy), false, QStringList());
    }();
    return vol.get();
}

// Arg 0: every chapter with a fresh document each; arg 1: every chapter
// into one document, as one view does it chapter after chapter.
void BM_RenderEveryChapter(benchmark::State& state)
{
    TVolume* vol = SampleVolume();
    if (!vol) {
        state.SkipWithError("The sample Bible kjv.ont is missing: run scripts/make-sample-bible first.");
        return;
    }
    const bool oneDocument = state.range(0) == 1;
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(QStringLiteral("view.ini")));
    const QString section = QStringLiteral("tlbx.fmBibleView1");
    ini.WriteString(section, QStringLiteral("dbv.strongs"), QStringLiteral("0"));
    TParsingHelper PH;
    PreparePH(PH, vol, &ini, section);
    auto shared = std::make_unique<TRichDoc>(NewBibleStyleSheet());
    double slowest = 0;
    double total = 0;
    for (auto _ : state) {
        for (int ci = 1; ci <= CHAPTER_COUNT; ++ci) {
            std::unique_ptr<TRichDoc> own;
            TRichDoc* doc = shared.get();
            if (!oneDocument) {
                own = std::make_unique<TRichDoc>(NewBibleStyleSheet());
                doc = own.get();
            }
            const auto t0 = std::chrono::steady_clock::now();
            RenderChapter(*doc, vol, _VsRefArray(GlobalUtils::verseFromChapterIndex(ci)), PH);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            slowest = std::max(slowest, ms);
            total += ms;
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CHAPTER_COUNT);
    state.counters["slowest_ms"] = slowest;
    state.counters["ms_per_chapter"] = total / (double(state.iterations()) * CHAPTER_COUNT);
    state.SetLabel(oneDocument ? "kjv.ont, one document" : "kjv.ont, a document per chapter");
}
BENCHMARK(BM_RenderEveryChapter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The longest chapter (Psalm 119, 176 verses) on its own, into a fresh
// document each time: the cost of a chapter must grow with its verses, not
// with their square.
void BM_RenderLongestChapter(benchmark::State& state)
{
    TVolume* vol = SampleVolume();
    if (!vol) {
        state.SkipWithError("The sample Bible kjv.ont is missing: run scripts/make-sample-bible first.");
        return;
    }
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(QStringLiteral("view.ini")));
    const QString section = QStringLiteral("tlbx.fmBibleView1");
    ini.WriteString(section, QStringLiteral("dbv.strongs"), QStringLiteral("0"));
    TParsingHelper PH;
    PreparePH(PH, vol, &ini, section);
    const int ci = GlobalUtils::chapterIndexFromChapter(19, 119);
    for (auto _ : state) {
        TRichDoc doc(NewBibleStyleSheet());
        RenderChapter(doc, vol, _VsRefArray(GlobalUtils::verseFromChapterIndex(ci)), PH);
        benchmark::DoNotOptimize(&doc);
    }
    state.SetLabel("kjv.ont, Psalm 119");
}
BENCHMARK(BM_RenderLongestChapter)->Unit(benchmark::kMillisecond);

// Genesis 1 rendered 2,000 times into one document, as a view that stays on
// a chapter renders it again for every change of its options: the last
// renders must cost what the first ones do (the document's style sheet must
// not grow render after render).
void BM_RenderOneChapterAgainAndAgain(benchmark::State& state)
{
    TVolume* vol = SampleVolume();
    if (!vol) {
        state.SkipWithError("The sample Bible kjv.ont is missing: run scripts/make-sample-bible first.");
        return;
    }
    constexpr int kRenders = 2000;
    constexpr int kEnds = 50;  // renders averaged at either end
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(QStringLiteral("view.ini")));
    const QString section = QStringLiteral("tlbx.fmBibleView1");
    ini.WriteString(section, QStringLiteral("dbv.strongs"), QStringLiteral("0"));
    TParsingHelper PH;
    PreparePH(PH, vol, &ini, section);
    TRichDoc doc(NewBibleStyleSheet());
    double first = 0, last = 0;
    for (auto _ : state) {
        for (int n = 0; n < kRenders; ++n) {
            const auto t0 = std::chrono::steady_clock::now();
            RenderChapter(doc, vol, _VsRefArray(1), PH);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (n < kEnds)
                first += ms;
            else if (n >= kRenders - kEnds)
                last += ms;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenders);
    state.counters["first_ms"] = first / (double(state.iterations()) * kEnds);
    state.counters["last_ms"] = last / (double(state.iterations()) * kEnds);
    state.counters["text_styles"] = doc.styles().textStyleCount();
    state.SetLabel("kjv.ont, Genesis 1, one document");
}
BENCHMARK(BM_RenderOneChapterAgainAndAgain)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
