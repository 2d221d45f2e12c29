#include <benchmark/benchmark.h>

// ---- Word alignment of two translations ----
// The parallel view aligns every verse of a compared Bible with the base
// Bible on each render. These run the steps it takes per verse pair (blanks
// collapsed, aligned, marks mapped back) on two wordings of John 3:16, on a
// long verse pair of about 300 words each, and the alignment alone on growing
// pairs to show its quadratic cost. Figures are verse pairs per second.
#include "qvCompareVerse.h"

#include <QString>
#include <QStringList>

namespace {

const char16_t kJohn316A[] =
    u"For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him "
    u"should not perish, but have everlasting life.";
const char16_t kJohn316B[] =
    u"For God so loved the world that He gave His one and only Son, that everyone who believes in Him "
    u"will not perish but have eternal life.";

// Esther 8:9, one of the longest verses, in two wordings; repeated to 300
// words a side they stand for a verse with a long title and notes left in.
const char16_t kLongA[] =
    u"Then were the king's scribes called at that time in the third month, that is, the month Sivan, on the "
    u"three and twentieth day thereof; and it was written according to all that Mordecai commanded unto the "
    u"Jews, and to the lieutenants, and the deputies and rulers of the provinces which are from India unto "
    u"Ethiopia, an hundred twenty and seven provinces, unto every province according to the writing thereof, "
    u"and unto every people after their language, and to the Jews according to their writing, and according "
    u"to their language.";
const char16_t kLongB[] =
    u"So the king's secretaries were summoned at that time, in the third month, which is the month of Sivan, "
    u"on the twenty-third day. And an edict was written, according to all that Mordecai commanded concerning "
    u"the Jews, to the satraps and the governors and the officials of the provinces from India to Ethiopia, "
    u"127 provinces, to each province in its own script and to each people in its own language, and also to "
    u"the Jews in their script and their language.";

// The first n words of the text repeated as often as needed.
QString FirstWords(const char16_t* text, int n)
{
    const QStringList words = QString::fromUtf16(text).split(u' ');
    QStringList out;
    while (out.size() < n)
        out << words[out.size() % words.size()];
    return out.join(u' ');
}

QString Repeat(const char16_t* text, int times)
{
    QStringList parts;
    for (int k = 0; k < times; ++k)
        parts << QString::fromUtf16(text);
    return parts.join(u' ');
}

// What the parallel view does with one verse pair once the texts are folded.
void ComparePair(const QString& t1, const QString& t2)
{
    TPosVals rec1, rec2;
    const QString s1 = vComp::SpaceTabPosVal(vComp::swapNotLetNumMrk(t1, u' '), rec1);
    const QString s2 = vComp::SpaceTabPosVal(vComp::swapNotLetNumMrk(t2, u' '), rec2);
    const TCompareVerseResult r = vComp::CompareVerse(s1, s2, -1);
    TVsRefArray vss(2);
    vComp::SetLenGrpIdxBE(vss, 1, int(r.b.size()) - 1);
    vComp::AdjustOffsetANDReverse(vss, int(r.b.size()) - 1, r.e, r.b, rec1, 1);
    vComp::SetLenGrpIdxBE(vss, 2, int(r.b2.size()) - 1);
    vComp::AdjustOffsetANDReverse(vss, int(r.b2.size()) - 1, r.e2, r.b2, rec2, 2);
    benchmark::DoNotOptimize(vss);
}

void BM_CompareVerseJohn316(benchmark::State& state)
{
    const QString t1 = QString::fromUtf16(kJohn316A), t2 = QString::fromUtf16(kJohn316B);
    for (auto _ : state)
        ComparePair(t1, t2);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareVerseJohn316)->Unit(benchmark::kMicrosecond);

void BM_CompareVerseLong300(benchmark::State& state)
{
    const QString t1 = FirstWords(kLongA, 300), t2 = FirstWords(kLongB, 300);
    for (auto _ : state)
        ComparePair(t1, t2);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareVerseLong300)->Unit(benchmark::kMicrosecond);

// The alignment alone on n repetitions of the long pair (about 90 and 80 n
// words); 32 repetitions fill about 7.5 million cells, half the cell cap.
void BM_CompareVerseScaling(benchmark::State& state)
{
    const QString t1 = Repeat(kLongA, int(state.range(0))), t2 = Repeat(kLongB, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vComp::CompareVerse(t1, t2, -1));
    state.SetItemsProcessed(state.iterations());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompareVerseScaling)->RangeMultiplier(2)->Range(1, 32)->Complexity(benchmark::oNSquared)->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
