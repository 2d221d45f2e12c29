// The clipboard monitor's reading of a copied text: 100 KB of prose that
// holds 500 references in the forms writers use, cut into parts by its
// number runs and each part read by the single-reference parser; a worst
// case of the same size, digits only; and figures with words between them
// and no reference, at 12 to 100 KB, where every number run ends a part
// that finds nothing (the time must grow with the size, not its square).
#include "qvClipboardRefs.h"
#include "qvBenchLanguage.h"

#include "bsPolyglotUn.h"
#include "qVIniFiles.h"
#include "qvBookNames.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace {

// About 100 KB (UTF-16 units) of prose with 500 references spread over it.
QString CopiedText()
{
    static const QStringList words = {
        QStringLiteral("the"),     QStringLiteral("apostle"), QStringLiteral("here"),   QStringLiteral("recalls"),
        QStringLiteral("promise"), QStringLiteral("given"),   QStringLiteral("to"),     QStringLiteral("fathers"),
        QStringLiteral("and"),     QStringLiteral("shows"),   QStringLiteral("how"),    QStringLiteral("covenant"),
        QStringLiteral("grace"),   QStringLiteral("stands"),  QStringLiteral("firm"),   QStringLiteral("through"),
        QStringLiteral("every"),   QStringLiteral("age"),     QStringLiteral("mercy"),  QStringLiteral("faith"),
    };
    static const QStringList refs = {
        QStringLiteral("John 3:16"),       QStringLiteral("1 Cor 13:4-7"), QStringLiteral("Rom 8:28"),
        QStringLiteral("Ps 119:105, 107"), QStringLiteral("Gen 1:1; 2:3"), QStringLiteral("Jude 3"),
        QStringLiteral("Heb 11:1-3, 6"),   QStringLiteral("Isa 53:5"),     QStringLiteral("Matt 5:3-12"),
        QStringLiteral("Rev 22:20-21"),
    };
    constexpr int kRefs = 500;
    constexpr int kSize = 100 * 1024;
    std::mt19937 rng(20261214);
    QString text;
    text.reserve(kSize + 1024);
    for (int r = 0; r < kRefs; ++r) {
        const qsizetype until = qsizetype(kSize) * (r + 1) / kRefs - 24;
        while (text.size() < until) {
            text += words[qsizetype(rng() % words.size())];
            text += u' ';
        }
        text += QStringLiteral("(see ") + refs[qsizetype(rng() % refs.size())] + QStringLiteral(") ");
    }
    return text.left(kSize);
}

void BM_ParseCopiedText(benchmark::State& state)
{
    const QString text = CopiedText();
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<TBRef> refs = ParseClipboardRefs(text);
        found = refs.size();
        benchmark::DoNotOptimize(refs.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
    state.counters["references"] = double(found);
}
BENCHMARK(BM_ParseCopiedText)->Unit(benchmark::kMillisecond);

void BM_ParseDigitsOnly(benchmark::State& state)
{
    const QString text(100 * 1024, u'7');
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseClipboardRefs(text).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_ParseDigitsOnly)->Unit(benchmark::kMillisecond);

// size characters of figures with words between them and no reference: a
// copied table or a list of accounts ("item 4817 total 93 ..."). Every number
// run ends a part in which no reference is found.
QString NumbersText(qsizetype size)
{
    static const QStringList words = {
        QStringLiteral("item"), QStringLiteral("total"), QStringLiteral("units"), QStringLiteral("paid"),
        QStringLiteral("left"), QStringLiteral("count"), QStringLiteral("sum"),   QStringLiteral("rate"),
    };
    std::mt19937 rng(20261215);
    QString text;
    text.reserve(size + 32);
    while (text.size() < size) {
        text += words[qsizetype(rng() % words.size())];
        text += u' ';
        text += QString::number(rng() % 100000);
        text += u' ';
    }
    return text.left(size);
}

// state.range(0) KB of numbers without references (the default size limit of
// the monitor is 100 KB).
void BM_ParseNumbersNoRefs(benchmark::State& state)
{
    const QString text = NumbersText(qsizetype(state.range(0)) * 1024);
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<TBRef> refs = ParseClipboardRefs(text);
        found = refs.size();
        benchmark::DoNotOptimize(refs.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
    state.counters["references"] = double(found);
}
BENCHMARK(BM_ParseNumbersNoRefs)->Arg(12)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

// The book names come from the built-in English language file, set up as the
// program does it, in a scratch folder.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QDir().mkpath(home.filePath(QStringLiteral("prog")));
    SetRunDir(home.filePath(QStringLiteral("prog")));
    g_CompactMode = false;
    ResetFolderCache();
    CreateKnownFolders(false);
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
