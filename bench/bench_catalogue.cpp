// The catalogue window with a repository of a few thousand titles: taking
// a new catalogue (model, grouping, tree, column layout) and filtering the
// rows as the reader types into the search field. Both run on the window's
// thread, the filter at every key.
#include "qvBenchCatalogue.h"
#include "qvBenchMain.h"
#include "qvDownloadModules.h"
#include "uFrmDownloadModules.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace {

void BM_CatalogueTake(benchmark::State& state)
{
    const QString text = MakeCatalogue(int(state.range(0)));
    const TDLModuleInfos modules = ParseDLModuleInfoXML(text, true);
    const TDLPackages packages = ParsePackages(text);
    // The window the reader sees: shown, and drawn after each catalogue
    // (a window never shown lays out and draws nothing).
    TfrmDownloadModulesWindow window;
    window.Initialize(TRepoModulesList());
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        window.SetTDLModuleInfos(modules, packages);
        window.repaint();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = double(window.GridModel()->GetRowCount());
}
BENCHMARK(BM_CatalogueTake)->Arg(500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One key: the search text changes, and the field's change filters every
// row again.
void BM_CatalogueFilterKey(benchmark::State& state)
{
    const QString text = MakeCatalogue(5000);
    TfrmDownloadModulesWindow window;
    window.Initialize(TRepoModulesList());
    window.SetTDLModuleInfos(ParseDLModuleInfoXML(text, true), ParsePackages(text));
    QLineEdit* filter = window.findChild<QLineEdit*>(QStringLiteral("txtFilter"));
    if (!filter) {
        state.SkipWithError("no search field");
        return;
    }
    bool odd = false;
    for (auto _ : state) {
        filter->setText(odd ? QStringLiteral("number 12") : QStringLiteral("number 1"));
        odd = !odd;
    }
}
BENCHMARK(BM_CatalogueFilterKey)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP();
