#include <benchmark/benchmark.h>

// ---- Transliteration ----
// The word study popup and the interlinear rows transliterate one word at a
// time; this runs every word of a long Greek or Hebrew text through it.
// Figures are words per second.
#include "qvTransliteration.h"

#include <QString>
#include <QStringList>

namespace {

const char16_t kTranslitGreek[] =
    u"\u1F18\u03BD \u1F00\u03C1\u03C7\u1FC7 \u1F26\u03BD \u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2, \u03BA\u03B1\u1F76 "
    u"\u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2 \u1F26\u03BD \u03C0\u03C1\u1F78\u03C2 \u03C4\u1F78\u03BD \u03B8\u03B5\u03CC\u03BD, "
    u"\u03BA\u03B1\u1F76 \u03B8\u03B5\u1F78\u03C2 \u1F26\u03BD \u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2. "
    u"\u03C0\u03AC\u03BD\u03C4\u03B1 \u03B4\u03B9\u2019 \u03B1\u1F50\u03C4\u03BF\u1FE6 \u1F10\u03B3\u03AD\u03BD\u03B5\u03C4\u03BF, "
    u"\u03BF\u1F50\u03B4\u1F72 \u1F55\u03BD \u1F43 \u03B3\u03AD\u03B3\u03BF\u03BD\u03B5\u03BD. \u1F10\u03BD \u03B1\u1F50\u03C4\u1FF7 "
    u"\u1F04\u03B3\u03B3\u03B5\u03BB\u03BF\u03C2 \u1F21\u03BC\u03B1\u03C1\u03C4\u03AF\u03B1 \u1FE5\u1FC6\u03BC\u03B1 "
    u"\u03C4\u1FF6\u03BD \u1F00\u03BD\u03B8\u03C1\u03CE\u03C0\u03C9\u03BD\u00B7";
const char16_t kTranslitHebrew[] =
    u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u0596\u05D9\u05EA \u05D1\u05BC\u05B8\u05E8\u05B8\u05A3\u05D0 "
    u"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u0591\u05D9\u05DD \u05D0\u05B5\u05A5\u05EA \u05D4\u05B7\u05E9\u05BC\u05C1\u05B8\u05DE\u05B7\u0596\u05D9\u05B4\u05DD "
    u"\u05D5\u05B0\u05D0\u05B5\u05A5\u05EA \u05D4\u05B8\u05D0\u05B8\u05BD\u05E8\u05B6\u05E5\u05C3 "
    u"\u05EA\u05B9\u0594\u05D4\u05D5\u05BC\u0599 \u05D5\u05B8\u05D1\u05B9\u0594\u05D4\u05D5\u05BC \u05D5\u05B0\u05D7\u05B9\u0596\u05E9\u05C1\u05B6\u05DA\u05B0 "
    u"\u05E2\u05B7\u05DC\u05BE\u05E4\u05BC\u05B0\u05E0\u05B5\u05A3\u05D9 \u05EA\u05B0\u05D4\u05B9\u0591\u05D5\u05DD\u05C3 "
    u"\u05D9\u05B4\u05E9\u05C2\u05B0\u05E8\u05B8\u05D0\u05B5\u05DC \u05EA\u05BC\u05D5\u05B9\u05E8\u05B8\u05D4";

// Arg 0: Greek, 1: Hebrew. 100,000 words, about the word count of a Gospel
// four times over.
void BM_TranslitWords(benchmark::State& state)
{
    const bool hebrew = state.range(0) == 1;
    const QStringList verse = QString::fromUtf16(hebrew ? kTranslitHebrew : kTranslitGreek).split(u' ');
    QStringList words;
    while (words.size() < 100000)
        words += verse;
    QString (*const op)(const QString&) = hebrew ? &Translit::HebrewToTransl : &Translit::GreekToTransl;

    for (auto _ : state)
        for (const QString& w : words)
            benchmark::DoNotOptimize(op(w));
    state.SetItemsProcessed(int64_t(state.iterations()) * words.size());
    state.SetLabel(hebrew ? "Hebrew" : "Greek");
}
BENCHMARK(BM_TranslitWords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// ---- Markup to RTF ----
// Every verse of the sample KJV (Strong's numbers, added words, words of
// Jesus, headings, footnotes, paragraph marks) through the markup converter
// as a chapter view does it: Strong's numbers on (arg 0), and Strong's
// numbers with footnotes as popup links, words of Jesus, added words in
// brackets and headings (arg 1). Figures are verses per second. The sample
// is looked for where qvBenchBibles.h looks (scripts/make-sample-bible
// writes it into "build/bin/Bibles/").
#include "qvGlobals.h"
#include "qvParsingHelper.h"
#include "qvBenchBibles.h"
#include "qvVolume.h"

namespace {

// The verses of the sample, read once through a Bible volume; empty when
// there is no sample.
const QStringList& SampleVerses()
{
    static const QStringList verses = [] {
        QStringList out;
        const QString copy = qvbench::ScratchSampleBible();
        if (copy.isEmpty())
            return out;
        TVolume vol(std::make_unique<TBibleModule>(copy), false, {});
        for (int i = 1; i <= VERSE_COUNT; ++i)
            out << vol.verseTextFromIndex_UTF8(i);
        return out;
    }();
    return verses;
}

void BM_MarkupToRtf(benchmark::State& state)
{
    const QStringList& verses = SampleVerses();
    if (verses.isEmpty()) {
        state.SkipWithError("The sample Bible kjv.ont is missing: run scripts/make-sample-bible first.");
        return;
    }
    const bool rich = state.range(0) == 1;
    TParsingHelper PH;
    PH.colors = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    PH.VolFont = QStringLiteral("Gentium");
    PH.BFO.strong = true;
    PH.BFO.strongFontSize = 16;
    PH.BFO.strongHModuleID = QStringLiteral("[strong]");
    PH.BFO.strongGModuleID = QStringLiteral("[strong]");
    if (rich) {
        PH.BFO.footnotes = true;
        PH.BFO.fnStyle = FNS_LINK;
        PH.BFO.woj = true;
        PH.BFO.addedBrackets = true;
        PH.BFO.showHeadings = true;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        for (qsizetype i = 0; i < verses.size(); ++i) {
            if (i % 30 == 0)
                PH.ChapterReset();
            PH.VerseReset();
            const QString rtf = PH.tags2rtfPH(verses.at(i), true);
            bytes += rtf.size();
            benchmark::DoNotOptimize(rtf);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * verses.size());
    state.SetLabel(rich ? "kjv.ont, Strong's, footnote links, words of Jesus, headings" : "kjv.ont, Strong's");
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_MarkupToRtf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
