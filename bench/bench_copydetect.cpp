// ---- Copying verses and detecting references ----
// What the reader waits for when copying and typing:
//   * BM_CopyGenesisAsRTF: the first chapters of Genesis (1, 5, 10: 31,
//     138, 267 verses) and the whole book (50: 1533 verses) of the sample
//     KJV copied with the default patterns into RTF, as the copy command
//     does before it touches the clipboard. The verses join one
//     paragraph; the time per verse (per_verse) must stay flat along the
//     curve, the copy growing with its verses and not with their square;
//   * BM_CopySearchHitsAsRTF: the same for a list copy (the search results,
//     the verse list): 1000, 4000 and 16,000 single verses from Genesis 1:1
//     on, a paragraph each, with the saved format's default patterns; the
//     time per verse must stay flat here too;
//   * BM_DetectAfterKeyInALongParagraph: the detection that follows one key
//     (a blank) at the end of a paragraph of 10,000 characters, ending in a
//     reference (arg 1) or in plain words (arg 0); only the line's end is
//     searched, so this must stay far below a keystroke's time;
//   * BM_DetectPassOverOneMegabyteTopic: both passes over a topic of about
//     a million characters, a reference and a Strong's number in every
//     paragraph of about 200.
// The sample Bible is looked for as qvBenchBibles.h says; the book names
// come from the built-in English language file.
#include "qvBenchBibles.h"
#include "qvBenchLanguage.h"
#include "qvChapterRender.h"
#include "qvDetectVerseRefs.h"
#include "qvRichViewEditEx.h"
#include "qvVersesRtf.h"
#include "qvVolume.h"

#include "bsPolyglotUn.h"
#include "qVIniFiles.h"
#include "qvBookNames.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvWidgetServices.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>
#include <QTextCursor>

#include <memory>

namespace {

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

void BM_CopyGenesisAsRTF(benchmark::State& state)
{
    TVolume* vol = SampleVolume();
    if (!vol) {
        state.SkipWithError("The sample Bible kjv.ont is missing: run the end-to-end check or make-sample-bible first.");
        return;
    }
    // Arg: the chapters copied from Genesis 1 on (a copy's cost must grow
    // with its verses, not with their square).
    const int chapters = int(state.range(0));
    const int last = GlobalUtils::verseFromChapterIndex(chapters) + gc_VsPerCh[std::size_t(chapters)] - 1;
    TVersesRtfPatterns pats;
    pats.headerPat = QStringLiteral("%r%n");
    pats.bvPat = QStringLiteral("%v ");
    pats.avPat = QStringLiteral(" ");
    pats.footerPat = QStringLiteral("(%t)");
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        RenderVersesAsRTF(nullptr, {vol}, _BCVR(1, last), {}, 1, pats, &buffer, -1, vofRTF, 10, 0, -2, false, false,
                          nullptr);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * last);
    state.counters["per_verse"] =
        benchmark::Counter(last, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rtf_bytes"] = double(bytes);
    state.counters["verses"] = last;
    state.SetLabel(chapters == 50 ? "kjv.ont, Genesis 1:1-50:26" : "kjv.ont, from Genesis 1:1");
}
BENCHMARK(BM_CopyGenesisAsRTF)->Arg(1)->Arg(5)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_CopySearchHitsAsRTF(benchmark::State& state)
{
    TVolume* vol = SampleVolume();
    if (!vol) {
        state.SkipWithError("The sample Bible kjv.ont is missing: run the end-to-end check or make-sample-bible first.");
        return;
    }
    const int verses = int(state.range(0));
    TBCVRs list;
    for (int vi = 1; vi <= verses; ++vi)
        list.append(_BCVR(_BCV(vi)));
    TVersesRtfPatterns pats;
    pats.bvPat = QStringLiteral("%b %c:%v ");
    pats.avPat = QStringLiteral("%n");
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        RenderVersesAsRTF(nullptr, {vol}, list.first(), list, 3, pats, &buffer, -1, vofRTF, 10, 1, -2, true, false,
                          nullptr);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * verses);
    state.counters["per_verse"] =
        benchmark::Counter(verses, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rtf_bytes"] = double(bytes);
    state.SetLabel("kjv.ont, single verses from Genesis 1:1");
}
BENCHMARK(BM_CopySearchHitsAsRTF)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Words of a paragraph, about n characters.
QString Words(int n)
{
    QString s;
    static const QString words[] = {QStringLiteral("and "), QStringLiteral("the "), QStringLiteral("word "),
                                    QStringLiteral("was "), QStringLiteral("with "), QStringLiteral("light ")};
    for (int i = 0; s.size() < n; ++i)
        s += words[i % 6];
    return s;
}

void BM_DetectAfterKeyInALongParagraph(benchmark::State& state)
{
    const bool endsInReference = state.range(0) == 1;
    TRichViewEditEx editor;
    const QString end = endsInReference ? QStringLiteral("John 3:16 ") : QStringLiteral("of the world ");
    editor.Document()->appendText(editor.Document()->root(), Words(10000 - int(end.size())) + end, 0);
    QTextCursor c = editor.textCursor();
    c.movePosition(QTextCursor::End);
    editor.setTextCursor(c);
    for (auto _ : state)
        benchmark::DoNotOptimize(DetectVerseRefsAfterKey(editor));
    state.SetLabel(endsInReference ? "10,000 characters ending in \"John 3:16 \"" : "10,000 characters of words");
}
BENCHMARK(BM_DetectAfterKeyInALongParagraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DetectPassOverOneMegabyteTopic(benchmark::State& state)
{
    static const QString refs[] = {QStringLiteral("John 3:16"), QStringLiteral("Gen 1:1-3"), QStringLiteral("Rom 8:28"),
                                   QStringLiteral("Ps 23:1; 24:2")};
    int paragraphs = 0;
    int links = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TRichViewEditEx editor;
        TRichDoc& doc = *editor.Document();
        int chars = 0;
        paragraphs = 0;
        for (int i = 0; chars < 1000000; ++i, ++paragraphs) {
            const QString p = Words(160) + QStringLiteral("see ") + refs[i % 4] + QStringLiteral(" and G") +
                              QString::number(100 + i % 5000) + QStringLiteral(".");
            doc.appendText(doc.root(), p, 0, -1, i == 0 ? TRichStart::Continue : TRichStart::NewParagraph);
            chars += int(p.size()) + 1;
        }
        state.ResumeTiming();
        DetectAllVerseRefsInDocument(editor, true, 0, 0, false);
        state.PauseTiming();
        links = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                links += it.fragment().charFormat().isAnchor() ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["paragraphs"] = paragraphs;
    state.counters["links"] = links;
    state.SetLabel("about 1,000,000 characters");
}
BENCHMARK(BM_DetectPassOverOneMegabyteTopic)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BindWidgetServices();
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qvbench::UseScratchProgram(home.path());
    iniFile = std::make_unique<TqVMemIniFileEx>(home.filePath(QStringLiteral("config.ini")));
    if (!qvbench::UseBuiltInEnglish(home.path()))
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qvLocalizationFinalize();
    iniFile.reset();
    return 0;
}
