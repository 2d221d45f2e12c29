// The spell checker over Debian's en_US dictionary (hunspell-en-us): loading
// it, and checking 100,000 words, half of them known words and half the
// same words with two letters swapped.
#include "qvSpell.h"

#include <QFile>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

const QString kFolder = QStringLiteral("/usr/share/hunspell");
constexpr int kWords = 100000;

// Words of the dictionary itself (UTF-8), each also with two letters swapped.
QStringList TestWords()
{
    QStringList words;
    QFile f(kFolder + QStringLiteral("/en_US.dic"));
    if (!f.open(QIODevice::ReadOnly))
        return words;
    f.readLine();
    while (!f.atEnd() && words.size() < kWords) {
        const QString w = QString::fromUtf8(f.readLine()).section(u'/', 0, 0).trimmed();
        if (w.size() < 4)
            continue;
        words << w;
        QString typo = w;
        std::swap(typo[1], typo[2]);
        words << typo;
    }
    return words;
}

void BM_LoadEnUS(benchmark::State& state)
{
    for (auto _ : state) {
        TSpellChecker spell;
        if (!spell.AddDictionary(kFolder, QStringLiteral("en_US"), QStringLiteral("en_US"))) {
            state.SkipWithError("hunspell-en-us is not installed");
            return;
        }
        benchmark::DoNotOptimize(spell.DictionaryCount());
    }
}
BENCHMARK(BM_LoadEnUS)->Unit(benchmark::kMillisecond);

void BM_Check100kWords(benchmark::State& state)
{
    TSpellChecker spell;
    const QStringList words = TestWords();
    if (!spell.AddDictionary(kFolder, QStringLiteral("en_US"), QStringLiteral("en_US")) || words.size() < kWords) {
        state.SkipWithError("hunspell-en-us is not installed");
        return;
    }
    spell.AddRuleItem();
    int misspelt = 0;
    for (auto _ : state) {
        misspelt = 0;
        for (const QString& w : words)
            misspelt += spell.IsMisspelt(w) ? 1 : 0;
        benchmark::DoNotOptimize(misspelt);
    }
    state.counters["words"] = double(words.size());
    state.counters["misspelt"] = misspelt;
    state.SetItemsProcessed(state.iterations() * words.size());
}
BENCHMARK(BM_Check100kWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
