// Speed of the fold a search runs over every verse of a Bible and every topic
// of a book: lower case, final sigma, apostrophes and blanks unified,
// diacritics and punctuation removed, dashes to blanks. Figures are bytes of
// UTF-16 input per second.
#include "qvFoldings.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Verses with polytonic accents and breathings, Hebrew points and
// cantillation, and plain English: the three kinds of text a search meets.
const char16_t kGreek[] =
    u"\u1F18\u03BD \u1F00\u03C1\u03C7\u1FC7 \u1F26\u03BD \u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2, \u03BA\u03B1\u1F76 "
    u"\u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2 \u1F26\u03BD \u03C0\u03C1\u1F78\u03C2 \u03C4\u1F78\u03BD \u03B8\u03B5\u03CC\u03BD, "
    u"\u03BA\u03B1\u1F76 \u03B8\u03B5\u1F78\u03C2 \u1F26\u03BD \u1F41 \u03BB\u03CC\u03B3\u03BF\u03C2. "
    u"\u03C0\u03AC\u03BD\u03C4\u03B1 \u03B4\u03B9\u2019 \u03B1\u1F50\u03C4\u03BF\u1FE6 \u1F10\u03B3\u03AD\u03BD\u03B5\u03C4\u03BF, "
    u"\u03BA\u03B1\u1F76 \u03C7\u03C9\u03C1\u1F76\u03C2 \u03B1\u1F50\u03C4\u03BF\u1FE6 \u1F10\u03B3\u03AD\u03BD\u03B5\u03C4\u03BF "
    u"\u03BF\u1F50\u03B4\u1F72 \u1F55\u03BD \u1F43 \u03B3\u03AD\u03B3\u03BF\u03BD\u03B5\u03BD. \u1F10\u03BD \u03B1\u1F50\u03C4\u1FF7 "
    u"\u03B6\u03C9\u1F74 \u1F26\u03BD, \u03BA\u03B1\u1F76 \u1F21 \u03B6\u03C9\u1F74 \u1F26\u03BD \u03C4\u1F78 \u03C6\u1FF6\u03C2 "
    u"\u03C4\u1FF6\u03BD \u1F00\u03BD\u03B8\u03C1\u03CE\u03C0\u03C9\u03BD\u00B7 ";
const char16_t kHebrew[] =
    u"\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u0596\u05D9\u05EA \u05D1\u05BC\u05B8\u05E8\u05B8\u05A3\u05D0 "
    u"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u0591\u05D9\u05DD \u05D0\u05B5\u05A5\u05EA \u05D4\u05B7\u05E9\u05BC\u05C1\u05B8\u05DE\u05B7\u0596\u05D9\u05B4\u05DD "
    u"\u05D5\u05B0\u05D0\u05B5\u05A5\u05EA \u05D4\u05B8\u05D0\u05B8\u05BD\u05E8\u05B6\u05E5\u05C3 "
    u"\u05D5\u05B0\u05D4\u05B8\u05D0\u05B8\u0597\u05E8\u05B6\u05E5 \u05D4\u05B8\u05D9\u05B0\u05EA\u05B8\u05A5\u05D4 "
    u"\u05EA\u05B9\u0594\u05D4\u05D5\u05BC\u0599 \u05D5\u05B8\u05D1\u05B9\u0594\u05D4\u05D5\u05BC \u05D5\u05B0\u05D7\u05B9\u0596\u05E9\u05C1\u05B6\u05DA\u05B0 "
    u"\u05E2\u05B7\u05DC\u05BE\u05E4\u05BC\u05B0\u05E0\u05B5\u05A3\u05D9 \u05EA\u05B0\u05D4\u05B9\u0591\u05D5\u05DD\u05C3 ";
const char16_t kEnglish[] =
    u"In the beginning God created the heaven and the earth. And the earth was without form, and void; "
    u"and darkness was upon the face of the deep. And the Spirit of God moved upon the face of the waters. "
    u"And God said, Let there be light: and there was light \u2014 \u201Cit\u2019s good.\u201D ";

QString Repeat(std::initializer_list<const char16_t*> parts, qsizetype minSize)
{
    QString one;
    for (const char16_t* p : parts)
        one += QString::fromUtf16(p);
    QString text;
    while (text.size() < minSize)
        text += one;
    return text;
}

void FoldForSearch(benchmark::State& state, const QString& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Foldings::RemoveDiacriticsPunc(text, true, true, true, true, true, true, false));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * int64_t(sizeof(char16_t)));
}

constexpr qsizetype kTextSize = 1 << 20;  // units, a tenth of a Bible

void BM_FoldMixed(benchmark::State& state)
{
    FoldForSearch(state, Repeat({kGreek, kHebrew, kEnglish}, kTextSize));
}
BENCHMARK(BM_FoldMixed)->Unit(benchmark::kMillisecond);

void BM_FoldGreek(benchmark::State& state)
{
    FoldForSearch(state, Repeat({kGreek}, kTextSize));
}
BENCHMARK(BM_FoldGreek)->Unit(benchmark::kMillisecond);

void BM_FoldHebrew(benchmark::State& state)
{
    FoldForSearch(state, Repeat({kHebrew}, kTextSize));
}
BENCHMARK(BM_FoldHebrew)->Unit(benchmark::kMillisecond);

void BM_FoldEnglish(benchmark::State& state)
{
    FoldForSearch(state, Repeat({kEnglish}, kTextSize));
}
BENCHMARK(BM_FoldEnglish)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
