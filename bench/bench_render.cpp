#include <benchmark/benchmark.h>
#include "qvBenchMain.h"

// ---- Chapter rendering ----
// Every chapter of the sample KJV rendered once into a Bible view's
// document, as the view renders it: header and footer, headings, the
// Bible's own paragraphs and cross references, words of Jesus, added words,
// and Strong's numbers, shown as a new view shows them; then laid out at the
// width of the reader of a view in a window 900 pixels wide, which it needs
// before it can show the chapter. The counters keep the two apart per
// chapter (render_ms, layout_ms) and give their sum (ms_per_chapter) and
// the slowest chapter's sum; a chapter must stay well below one frame
// (16 ms), also after many renders into the same document. bench_reader's
// BM_ChapterMove times the whole move in the real view (the document set
// into the reader, the verse marks, the old document's deletion) on the
// real program's modules; this one shows how much of it render and layout
// alone take.
// The sample is looked for as qvBenchBibles.h says (scripts/make-sample-bible
// writes it into build/bin/Bibles/, bench_reader and the end-to-end check
// make the sample library).
#include "qvBenchBibles.h"
#include "qvChapterRender.h"
#include "qvMemIniFile.h"
#include "qvRenderPrep.h"
#include "qvVolume.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// The reader's width in a window 900 pixels wide (bench_reader's label
// reports it).
constexpr int kReaderWidth = 884;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The whole document laid out at the reader's width.
void LayOut(TRichDoc& doc)
{
    doc.setTextWidth(kReaderWidth);
    doc.documentLayout()->documentSize();
}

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
// into one document, as one view would do it chapter after chapter (there
// the layout of the chapter before follows the render, so render_ms holds
// layout work too).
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
    TParsingHelper PH;
    PreparePH(PH, vol, &ini, section);
    if (!PH.BFO.strong) {
        state.SkipWithError("A new view no longer shows Strong's numbers: this benchmark must follow.");
        return;
    }
    auto shared = std::make_unique<TRichDoc>(NewBibleStyleSheet());
    double slowest = 0, render = 0, layout = 0;
    for (auto _ : state) {
        for (int ci = 1; ci <= CHAPTER_COUNT; ++ci) {
            std::unique_ptr<TRichDoc> own;
            TRichDoc* doc = shared.get();
            if (!oneDocument) {
                own = std::make_unique<TRichDoc>(NewBibleStyleSheet());
                doc = own.get();
            }
            const auto t0 = Clock::now();
            RenderChapter(*doc, vol, _VsRefArray(GlobalUtils::verseFromChapterIndex(ci)), PH);
            const double r = MsSince(t0);
            const auto t1 = Clock::now();
            LayOut(*doc);
            const double l = MsSince(t1);
            slowest = std::max(slowest, r + l);
            render += r;
            layout += l;
            benchmark::DoNotOptimize(doc);
        }
    }
    const double chapters = double(state.iterations()) * CHAPTER_COUNT;
    state.SetItemsProcessed(int64_t(state.iterations()) * CHAPTER_COUNT);
    state.counters["slowest_ms"] = slowest;
    state.counters["ms_per_chapter"] = (render + layout) / chapters;
    state.counters["render_ms"] = render / chapters;
    state.counters["layout_ms"] = layout / chapters;
    state.SetLabel(oneDocument ? "kjv.ont, one document" : "kjv.ont, a document per chapter");
}
BENCHMARK(BM_RenderEveryChapter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The longest chapter (Psalm 119, 176 verses) on its own, rendered into a
// fresh document and laid out each time: the cost of a chapter must grow
// with its verses, not with their square.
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
    TParsingHelper PH;
    PreparePH(PH, vol, &ini, section);
    if (!PH.BFO.strong) {
        state.SkipWithError("A new view no longer shows Strong's numbers: this benchmark must follow.");
        return;
    }
    const int ci = GlobalUtils::chapterIndexFromChapter(19, 119);
    for (auto _ : state) {
        TRichDoc doc(NewBibleStyleSheet());
        RenderChapter(doc, vol, _VsRefArray(GlobalUtils::verseFromChapterIndex(ci)), PH);
        LayOut(doc);
        benchmark::DoNotOptimize(&doc);
    }
    state.SetLabel("kjv.ont, Psalm 119");
}
BENCHMARK(BM_RenderLongestChapter)->Unit(benchmark::kMillisecond);

// A verse of 41,000 characters: the sample WEB (else the KJV) with Hosea
// 1:1 holding Daniel from its first verse on, as an old sample WEB held the
// whole of Daniel, paragraphs, notes and all, in that verse. Hosea 1 is
// rendered into a fresh document and laid out each time; a verse must cost
// what its text costs, as a chapter of as many short verses would.
void BM_RenderLongVerse(benchmark::State& state)
{
    static QString label;
    static const QString path = []() -> QString {
        QString sample = QFileInfo(qvbench::FindSampleBible()).dir().filePath(QStringLiteral("web.ont"));
        label = QStringLiteral("web.ont");
        if (!QFileInfo::exists(sample)) {
            sample = qvbench::ScratchSampleBible();
            label = QStringLiteral("kjv.ont");
        }
        QFile in(sample);
        if (sample.isEmpty() || !in.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = in.readAll().split('\n');
        const int hosea = GlobalUtils::getVerseIndex(28, 1, 1);
        if (lines.size() <= hosea)
            return {};
        QByteArray verse;
        for (int vi = GlobalUtils::getVerseIndex(27, 1, 1); vi < hosea && verse.size() < 41000; ++vi)
            verse += lines.at(vi - 1).trimmed() + ' ';
        lines[hosea - 1] = verse.trimmed();
        // In a scratch program folder (ScratchSampleBible makes one).
        qvbench::ScratchSampleBible();
        static QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("long-verse.ont"));
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly) || f.write(lines.join('\n')) < 0)
            return {};
        return out;
    }();
    if (path.isEmpty()) {
        state.SkipWithError("The sample Bible kjv.ont is missing: run scripts/make-sample-bible first.");
        return;
    }
    static TVolume vol(std::make_unique<TBibleModule>(path), false, QStringList());
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(QStringLiteral("view.ini")));
    const QString section = QStringLiteral("tlbx.fmBibleView1");
    TParsingHelper PH;
    PreparePH(PH, &vol, &ini, section);
    const int vi = GlobalUtils::getVerseIndex(28, 1, 1);
    for (auto _ : state) {
        TRichDoc doc(NewBibleStyleSheet());
        RenderChapter(doc, &vol, _VsRefArray(vi), PH);
        LayOut(doc);
        benchmark::DoNotOptimize(&doc);
    }
    state.SetLabel(QStringLiteral("%1, Hosea 1 with a verse of %2 characters")
                       .arg(label)
                       .arg(vol.verseTextFromIndex_UTF8(vi, nullptr, praNo).size())
                       .toStdString());
}
BENCHMARK(BM_RenderLongVerse)->Unit(benchmark::kMillisecond);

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
