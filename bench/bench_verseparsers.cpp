// The reference reader over a commentary: the whole-document detection calls
// ParseVerseList5 on the rest of each line again and again, moving past each
// reference found and past each word that starts none, so its cost per call
// decides how long a large module takes to scan.
#include "qvVerseParsers.h"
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

// A commentary chapter of about 400 KB: lines of prose, and every few lines
// one or two references in the forms writers use.
QString Commentary()
{
    static const QStringList words = {
        QStringLiteral("the"),      QStringLiteral("apostle"), QStringLiteral("here"),    QStringLiteral("recalls"),
        QStringLiteral("promise"),  QStringLiteral("given"),   QStringLiteral("to"),      QStringLiteral("fathers"),
        QStringLiteral("and"),      QStringLiteral("shows"),   QStringLiteral("how"),     QStringLiteral("covenant"),
        QStringLiteral("grace"),    QStringLiteral("stands"),  QStringLiteral("firm"),    QStringLiteral("through"),
        QStringLiteral("every"),    QStringLiteral("age"),     QStringLiteral("which"),   QStringLiteral("reader"),
        QStringLiteral("will"),     QStringLiteral("notice"),  QStringLiteral("word"),    QStringLiteral("translated"),
        QStringLiteral("elsewhere"), QStringLiteral("mercy"),  QStringLiteral("comfort"), QStringLiteral("faith"),
    };
    static const QStringList refs = {
        QStringLiteral("John 3:16"),        QStringLiteral("1 Cor 13:4-7"),  QStringLiteral("Rom 8:28-9:2"),
        QStringLiteral("Ps 119:105, 107"),  QStringLiteral("Gen 1:1; 2:3"),  QStringLiteral("Jude 3"),
        QStringLiteral("II Kings 3:4"),     QStringLiteral("Heb 11:1-3, 6"), QStringLiteral("Isa 53:5"),
        QStringLiteral("Ps. cxix:176"),     QStringLiteral("Matt 5:3-12"),   QStringLiteral("Rev 22:20-21"),
    };
    std::mt19937 rng(20240611);
    QString text;
    text.reserve(420 * 1024);
    int line = 0;
    while (text.size() < 400 * 1024) {
        const int n = 10 + int(rng() % 10);
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                text += u' ';
            text += words[qsizetype(rng() % words.size())];
        }
        if (++line % 3 == 0) {
            text += QStringLiteral(" (see ") + refs[qsizetype(rng() % refs.size())] + u')';
            if (rng() % 2)
                text += QStringLiteral(" as in ") + refs[qsizetype(rng() % refs.size())];
        }
        text += QStringLiteral(".\n");
    }
    return text;
}

void BM_ParseCommentary(benchmark::State& state)
{
    const QString text = Commentary();
    int64_t references = 0;
    for (auto _ : state) {
        TBCVRs ranges;
        QList<int> b, e;
        qsizetype pos = 0;
        while (pos < text.size()) {
            qsizetype lineEnd = text.indexOf(u'\n', pos);
            if (lineEnd < 0)
                lineEnd = text.size();
            const QString rest = text.mid(pos, lineEnd - pos);
            const qsizetype before = e.size();
            if (Utils::ParseVerseList5(rest, ranges, b, e, 0, 0)) {
                pos += *std::max_element(e.cbegin() + before, e.cend());
            } else {
                // On past this word and the blanks and marks after it.
                qsizetype i = 0;
                while (i < rest.size() && rest[i].isLetterOrNumber())
                    ++i;
                while (i < rest.size() && !rest[i].isLetterOrNumber())
                    ++i;
                pos += std::max<qsizetype>(i, 1);
            }
            if (pos >= lineEnd)
                pos = lineEnd + 1;
        }
        references += ranges.size();
        benchmark::DoNotOptimize(ranges.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size());
    state.counters["references"] = benchmark::Counter(double(references), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseCommentary)->Unit(benchmark::kMillisecond);

// One call per reference, as the editor makes after each typed blank.
void BM_ParseSingleReference(benchmark::State& state)
{
    const QStringList refs = {
        QStringLiteral("John 3:16"),   QStringLiteral("1 Jn 2:3-5; 4:1"), QStringLiteral("see John 3:16"),
        QStringLiteral("Ps. cxix:105"), QStringLiteral("II Kings 3:4"),   QStringLiteral("Gen 1:1, 2:3"),
    };
    int64_t n = 0;
    for (auto _ : state) {
        for (const QString& ref : refs) {
            TBCVRs ranges;
            QList<int> b, e;
            benchmark::DoNotOptimize(Utils::ParseVerseList5(ref, ranges, b, e, 0, 0));
        }
        n += refs.size();
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_ParseSingleReference);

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
