#include <benchmark/benchmark.h>
#include "qvBenchMain.h"

// ---- Hover popup of a cross reference ----
// What the reader waits for when the pointer rests on a cross reference:
// the popup document of its three verses (Isaiah 7:14-16) in the view's
// Bible and one extra popup Bible ("popup.extra.bibles"), each range under
// its title line. The Bibles are two copies of the sample KJV under other
// titles (a synthetic text without the sample). The figure that matters is
// ms_per_popup: a popup must appear well within the hover pause (300 ms),
// and the tip renders a new one at every link the pointer crosses.
#include "qvBenchBibles.h"
#include "qvGlobals.h"
#include "qVIniFiles.h"
#include "qvFileManager.h"
#include "qvRenderPrep.h"
#include "qvVerseListRender.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

QByteArray SyntheticBible()
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (int vi = 1; vi <= VERSE_COUNT; ++vi)
        bytes += "Behold<WH2009>, the<WH1931> virgin<WH5959> shall conceive<WH2030> in verse " +
                 QByteArray::number(vi) + "<RF>a note<Rf>.\r\n";
    return bytes;
}

void BM_CrossReferencePopup(benchmark::State& state)
{
    static QTemporaryDir dir;
    static QString label;
    static bool ready = [] {
        qvbench::UseScratchProgram(dir.path());
        const QString bibles = dir.filePath(QStringLiteral("prog/Bibles"));
        QDir().mkpath(bibles);
        const QByteArray bytes = qvbench::SampleOrSyntheticBible(SyntheticBible, label);
        for (const char* name : {"popa", "popb"}) {
            QFile f(QDir(bibles).filePath(QStringLiteral("%1.ont").arg(QLatin1String(name))));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(QStringLiteral("prog/config.ini")));
        TFileManager::AddPathToKnownFilePaths(dir.filePath(QStringLiteral("prog")));
        g_volMgr = std::make_unique<TVolumeManager>();
        iniFile->WriteString(QStringLiteral("general"), QStringLiteral("popup.extra.bibles"), QStringLiteral("popb"));
        return true;
    }();
    Q_UNUSED(ready);
    TVolume* vol = g_volMgr ? g_volMgr->volumeFromTitle(QStringLiteral("popa")) : nullptr;
    if (!vol) {
        state.SkipWithError("no Bible");
        return;
    }
    const TBCVR range = _BCVR(GlobalUtils::getVerseIndex(23, 7, 14), GlobalUtils::getVerseIndex(23, 7, 16));
    const QString section = QStringLiteral("tlbx.fmBibleView1");
    double total = 0, slowest = 0;
    int popups = 0;
    for (auto _ : state) {
        TRichDoc doc(NewBibleStyleSheet());
        const auto t0 = std::chrono::steady_clock::now();
        RenderVersesForPopup_Multi(doc, vol, {range}, {}, section, true, true, false, QString(), false);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        total += ms;
        slowest = std::max(slowest, ms);
        ++popups;
        benchmark::DoNotOptimize(doc);
    }
    state.counters["ms_per_popup"] = total / std::max(popups, 1);
    state.counters["slowest_ms"] = slowest;
    state.SetLabel((label + QStringLiteral(", 3 verses, 2 Bibles")).toStdString());
}
BENCHMARK(BM_CrossReferencePopup)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
