// Start-up of the program over 10 Bible texts, to its first shown chapter:
// the volume manager opens the texts (indexes current, as on every start but
// the first), the main window is built and shown, its first Bible view is
// made and shows its chapter. Then the window is closed and freed (with the
// volume manager), which the figure includes.
//
// The texts are 10 copies of "kjv.ont" when one is found (where
// qvBenchBibles.h looks: the program folders, the sample library), else of a
// synthetic whole Bible. Runs on the offscreen platform unless another one is
// set.
#include "qvBenchVolumes.h"
#include "qvBibleView.h"
#include "qvFileManager.h"
#include "qvGlobals.h"
#include "qVIniFiles.h"
#include "qvMainReaderForm.h"
#include "qvVersification.h"
#include "qvVolumeManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <benchmark/benchmark.h>
#include "qvBenchMain.h"

#include <memory>

namespace {

constexpr int kVolumes = 10;

QByteArray SyntheticBible()
{
    QByteArray out = "\xEF\xBB\xBF";
    for (int v = 1; v <= VERSE_COUNT; ++v)
        out += "In the beginning God created the heaven and the earth, verse " + QByteArray::number(v) + ".\n";
    out += "short.title=Synthetic\nid=synthetic\nlang=en\n";
    return out;
}


qvbench::TBibleCopies& Set()
{
    static qvbench::TBibleCopies set(kVolumes, SyntheticBible);
    static const bool config = [] {
        iniFile = std::make_unique<TqVMemIniFileEx>(set.ProgramFolder() + QStringLiteral("/config.ini"));
        return true;
    }();
    Q_UNUSED(config);
    return set;
}

void BM_StartToFirstChapter(benchmark::State& state)
{
    qvbench::TBibleCopies& set = Set();
    state.SetLabel(set.label.toStdString());
    for (auto _ : state) {
        g_volMgr = std::make_unique<TVolumeManager>();
        auto* form = new TMainReaderForm();
        form->FirstRun = true;
        form->resize(1100, 760);
        form->show();
        TfmBibleView* view = form->GetActiveBibleViewNoCreate();
        if (!view || view->Reader()->document()->isEmpty() || g_volMgr->volNbr() != kVolumes)
            state.SkipWithError("no chapter shown");
        delete form;  // frees the volume manager too
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_StartToFirstChapter)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
