// Restoring a window layout of 20 views (8 Bible views, 6 book views, 4
// Bible search views and 2 book search views) to the first painted window:
// every view is closed, the layout's views are built and placed, and the
// whole window is painted once. The layout text is written once by a window
// that holds those views.
//
// The Bibles are 4 copies of "kjv.ont" when one is found (where
// qvBenchBibles.h looks), else of a synthetic whole Bible. Runs on the
// offscreen platform unless another one is set.
#include "qvBenchMainWindow.h"
#include "qvBenchVolumes.h"
#include "qvBibleView.h"
#include "qvDockManager.h"
#include "qvGlobals.h"
#include "qVIniFiles.h"
#include "qvMainReaderForm.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvVersification.h"
#include "qvVolumeManager.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include "qvBenchMain.h"

#include <memory>

namespace {

constexpr int kVolumes = 4;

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

void BM_RestoreTwentyViewLayout(benchmark::State& state)
{
    qvbench::TBibleCopies& set = Set();
    state.SetLabel(set.label.toStdString());
    g_volMgr = std::make_unique<TVolumeManager>();
    auto* form = qvbench::NewMainWindow();
    // The first-run layout brings views of its own: the window is filled up
    // to the counts, whatever it held.
    const auto count = [form](TViewKind kind) {
        return kind == TViewKind::Bible ? int(form->BibleViews().size()) : int(form->Views(kind).size());
    };
    for (int i = 0; i < 8 && count(TViewKind::Bible) < 8; ++i)
        form->CreateBibleView(QString(), false);
    for (int i = 0; i < 6 && count(TViewKind::Book) < 6; ++i)
        form->actNewBookViewExecute();
    for (int i = 0; i < 4 && count(TViewKind::Search) < 4; ++i)
        form->actNewSearchViewExecute();
    for (int i = 0; i < 2 && count(TViewKind::BookSearch) < 2; ++i)
        form->CreateBookSearchView();
    const QString layout = form->GetCurrentLayoutAsSingleString();
    const auto views = [&count] {
        return count(TViewKind::Bible) + count(TViewKind::Book) + count(TViewKind::Search) +
               count(TViewKind::BookSearch);
    };
    if (views() != 20) {
        const std::string why = QStringLiteral("the window does not hold 20 views (Bible %1, book %2, search %3, "
                                               "book search %4)")
                                    .arg(count(TViewKind::Bible))
                                    .arg(count(TViewKind::Book))
                                    .arg(count(TViewKind::Search))
                                    .arg(count(TViewKind::BookSearch))
                                    .toStdString();
        state.SkipWithError(why.c_str());
    }
    for (auto _ : state) {
        if (!form->RestoreLayoutFromString(layout) || views() != 20)
            state.SkipWithError("layout not restored");
        benchmark::DoNotOptimize(form->grab());
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    delete form;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_RestoreTwentyViewLayout)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
