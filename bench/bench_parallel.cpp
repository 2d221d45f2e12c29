#include <benchmark/benchmark.h>
#include "qvBenchMain.h"

// ---- Parallel rendering ----
// Two Bibles rendered as a Bible view's parallel table, chapter by chapter,
// for 50 chapters (Genesis 1 to 50): side by side, one below the other, and
// side by side with the word comparison of the two switched on. The two
// Bibles are copies of the sample KJV under different titles (a synthetic
// text when there is no sample), so the comparison aligns every verse in
// full. The figure that matters is ms_per_chapter; a chapter must stay well
// below one frame (16 ms).
#include "qvBenchBibles.h"
#include "qvChapterRender.h"
#include "qvMemIniFile.h"
#include "qvRenderPrep.h"
#include "qvVolume.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

constexpr int kChapters = 50;

QByteArray SyntheticBible()
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (int vi = 1; vi <= VERSE_COUNT; ++vi)
        bytes += "And it came to pass in verse " + QByteArray::number(vi) +
                 " that the <FI>words<Fi> of the text were read<RF>a note<Rf> by all the people.\r\n";
    return bytes;
}

struct TPair {
    std::unique_ptr<TVolume> a, b;
    QString label;
};

// Two copies of the sample (or synthetic) text in a scratch program.
TPair& Bibles()
{
    static TPair pair = [] {
        TPair p;
        static QTemporaryDir dir;
        qvbench::UseScratchProgram(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("Bibles")));
        const QByteArray bytes = qvbench::SampleOrSyntheticBible(SyntheticBible, p.label);
        for (const char* name : {"kjv", "kjvb"}) {
            QFile f(dir.filePath(QStringLiteral("Bibles/%1.ont").arg(QLatin1String(name))));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        p.a = std::make_unique<TVolume>(std::make_unique<TBibleModule>(dir.filePath(QStringLiteral("Bibles/kjv.ont"))),
                                        false, QStringList());
        p.b = std::make_unique<TVolume>(
            std::make_unique<TBibleModule>(dir.filePath(QStringLiteral("Bibles/kjvb.ont"))), false, QStringList());
        return p;
    }();
    return pair;
}

// Arg 0: side by side; 1: one below the other; 2: side by side compared.
void BM_RenderParallel(benchmark::State& state)
{
    TPair& bibles = Bibles();
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(QStringLiteral("view.ini")));
    const QString section = QStringLiteral("tlbx.fmBibleView1");
    ini.WriteString(section, QStringLiteral("dbv.strongs"), QStringLiteral("0"));
    ini.WriteBool(section, QStringLiteral("dbv.par.vertical"), state.range(0) == 1);
    if (state.range(0) == 2) {
        ini.WriteBool(section, QStringLiteral("dbv.par.compare"), true);
        ini.WriteInteger(section, QStringLiteral("dbv.par.vol.title.cnt.ot"), 2);
        ini.WriteString(section, QStringLiteral("dbv.par.vol.title.0.ot"), bibles.a->Title);
        ini.WriteString(section, QStringLiteral("dbv.par.vol.title.1.ot"), bibles.b->Title);
    }
    const TVolumes vols{bibles.a.get(), bibles.b.get()};
    TParsingHelper PH;
    double slowest = 0;
    double total = 0;
    for (auto _ : state) {
        for (int ci = 1; ci <= kChapters; ++ci) {
            TRichDoc doc(NewBibleStyleSheet());
            PreparePH(PH, vols.first(), &ini, section);
            const auto t0 = std::chrono::steady_clock::now();
            RenderChapter(doc, vols, _VsRefArray(GlobalUtils::verseFromChapterIndex(ci)), PH);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            slowest = std::max(slowest, ms);
            total += ms;
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChapters);
    state.counters["slowest_ms"] = slowest;
    state.counters["ms_per_chapter"] = total / (double(state.iterations()) * kChapters);
    static const char* kinds[] = {"side by side", "one below the other", "side by side, compared"};
    state.SetLabel((bibles.label + QStringLiteral(", ") + QLatin1String(kinds[state.range(0)])).toStdString());
}
BENCHMARK(BM_RenderParallel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
