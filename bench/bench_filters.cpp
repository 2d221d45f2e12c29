// Speed of the markup scanner and the tag stripper over a Bible's worth of
// tagged verses: stripping runs over every verse of a Bible when a search
// or the letter statistics read it, the scanner over every verse a view
// shows. The verses are made up here: words with Strong's numbers, added
// words, paragraph marks, footnotes and a title at each chapter start, in
// the proportions of an English Bible with Strong's numbers, about four
// million characters in all. Figures are bytes of UTF-16 input per second.
#include "qvFilters.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <random>

namespace {

constexpr int kVerses = 31102;
constexpr int kVersesPerChapter = 26;

const QStringList& TaggedBible()
{
    static const QStringList verses = [] {
        const QStringList words = {"And", "the", "LORD", "said", "unto", "Moses", "Speak", "children", "of",
                                   "Israel", "that", "they", "bring", "me", "an", "offering", "every", "man",
                                   "whose", "heart", "giveth", "it", "willingly", "ye", "shall", "take", "my"};
        std::mt19937 rng(7);
        auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
        QStringList list;
        list.reserve(kVerses);
        for (int v = 0; v < kVerses; ++v) {
            QString s;
            if (v % kVersesPerChapter == 0)
                s += QStringLiteral("<TS>Chapter heading of the book<Ts>");
            const int count = 6 + pick(9);
            const QChar lang = v < 23145 ? u'H' : u'G';
            for (int w = 0; w < count; ++w) {
                if (w > 0)
                    s += u' ';
                const bool added = pick(12) == 0;
                if (added)
                    s += QStringLiteral("<FI>");
                s += words[pick(int(words.size()))];
                if (added)
                    s += QStringLiteral("<Fi>");
                else if (pick(4) != 0)
                    s += QStringLiteral("<W%1%2>").arg(lang).arg(1 + pick(8674));
            }
            s += u'.';
            if (pick(5) == 0)
                s += QStringLiteral("<RF>Or, an heave offering: Heb. a gift<Rf>");
            if (pick(8) == 0)
                s += QStringLiteral("<CM>");
            list << s;
        }
        return list;
    }();
    return verses;
}

int64_t Utf16Bytes(const QStringList& verses)
{
    int64_t n = 0;
    for (const QString& v : verses)
        n += v.size() * int64_t(sizeof(char16_t));
    return n;
}

void BM_StripAllTags6(benchmark::State& state)
{
    const QStringList& verses = TaggedBible();
    QList<int> positions;
    for (auto _ : state) {
        for (const QString& v : verses) {
            QString s = v;
            positions.clear();
            Filters::stripAllTags6(s, &positions);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Utf16Bytes(verses));
    state.SetLabel(
        QStringLiteral("%1 verses, %2 characters").arg(verses.size()).arg(Utf16Bytes(verses) / 2).toStdString());
}
BENCHMARK(BM_StripAllTags6)->Unit(benchmark::kMillisecond);

// A callback that does what a converter does with the common tags: Strong's
// numbers and added words become short RTF pieces, footnotes and titles are
// dropped with their text.
TagCallbackAction ConverterLike(QStringView tag, QString& replacement)
{
    if (tag.size() >= 2 && tag[0] == u'W') {
        replacement = QStringLiteral("{\\super ") + tag.mid(1).toString() + u'}';
        return TAG_REPLACE;
    }
    if (tag == u"FI" || tag == u"Fi") {
        replacement = tag == u"FI" ? QStringLiteral("{\\i ") : QStringLiteral("}");
        return TAG_REPLACE;
    }
    if (tag == u"RF" || tag == u"TS")
        return TAG_REMOVE_AND_TEXT_BETWEEN_START;
    if (tag == u"Rf" || tag == u"Ts")
        return TAG_REMOVE_AND_TEXT_BETWEEN_STOP;
    return TAG_REMOVE;
}

void BM_Tags2rtf(benchmark::State& state)
{
    const QStringList& verses = TaggedBible();
    const TagCallbackFunction callback = ConverterLike;
    for (auto _ : state) {
        for (const QString& v : verses) {
            bool outside = false;
            benchmark::DoNotOptimize(Filters::tags2rtf(v, outside, callback));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Utf16Bytes(verses));
}
BENCHMARK(BM_Tags2rtf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
