// The book view's module bar built for 500 modules in each grouping, and
// the topics tree of a book of 100,000 topics: first paint, full expansion
// and selecting the last topic.
#include "qvBenchMain.h"
#include "qvBookTopics.h"
#include "qvBookView.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModuleBar.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeView>

#include <sqlite3.h>

namespace {

// Sets up a scratch program folder full of module files, loads it through the program's own global
// managers, and times the book view and topics tree widgets on it. The farm is built once, by
// whichever benchmark runs first, and the later ones reuse its files, the global module manager
// and the loaded big book. The bar benchmarks differ only in the grouping method they pass to
// BuildBar. The tree benchmarks share the one book and differ in what they do after SetModule.
constexpr int kModules = 500;
constexpr int kTopics = 100000;

// A program folder with 500 small dictionaries of varied categories and
// authors, and one book of 100,000 topics (100 top-level topics of 999
// children each, and one more level under the first).
class TLibraryFarm {
public:
    // The order matters: environment and run folder first, then the folder cache and known
    // folders, then the module files, and the module manager last, once there are files for it to
    // find.
    TLibraryFarm()
    {
        // Both variables point into the scratch folder before the folder cache is reset below, so
        // that folders worked out from them do not fall in the user's own home.
        qputenv("XDG_DATA_HOME", FRoot.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", FRoot.filePath(QStringLiteral("state")).toUtf8());
        const QString prog = FRoot.filePath(QStringLiteral("prog"));
        QDir().mkpath(prog + QStringLiteral("/Books"));
        SetRunDir(prog);
        g_CompactMode = false;
        ResetFolderCache();
        CreateKnownFolders(false);
        iniFile = std::make_unique<TqVMemIniFileEx>(FRoot.filePath(QStringLiteral("config.ini")));

        // One file is created in full and then copied, which spares creating 500 of them. It lies
        // outside the program folder, so it is not among the files under the path registered
        // below.
        const QString model = FRoot.filePath(QStringLiteral("model.dct.qvm"));
        CreateModuleFile(model, TModuleKind::Dictionary, {QStringLiteral("Model"), {}, {}, {}, QStringLiteral("rtf")});
        // The five strings take in a comma, a backslash, an empty value and a semicolon; i % 5
        // gives each of them to 100 modules.
        const char* const categories[] = {"Bible, Greek", "History", "Theology\\Church", "", "Maps;Places"};
        for (int i = 0; i < kModules; ++i) {
            const QString p = prog + QStringLiteral("/Books/m%1.dct.qvm").arg(i, 3, 10, QLatin1Char('0'));
            QFile::copy(model, p);
            sqlite3* db = sql_open(p);
            // The copies start out identical, so the id is rewritten to tell them apart. The other
            // values spread them over the groupings: module 27 becomes mod_27 with the
            // abbreviation BM27 and Author, 27, and the 40 authors repeat from module 40 on.
            WriteConfigValue(db, QStringLiteral("id"), QStringLiteral("mod_%1").arg(i));
            WriteConfigValue(db, QStringLiteral("abbrev"), QStringLiteral("%1M%2").arg(QChar(u'A' + i % 26)).arg(i));
            WriteConfigValue(db, QStringLiteral("categories"), QString::fromLatin1(categories[i % 5]));
            WriteConfigValue(db, QStringLiteral("author"), QStringLiteral("Author, %1").arg(i % 40));
            WriteConfigValue(db, QStringLiteral("user"), QStringLiteral("0"));
            sqlite3_close(db);
        }
        const QString big = prog + QStringLiteral("/Books/big.gbk.qvm");
        CreateModuleFile(big, TModuleKind::GeneralBook, {QStringLiteral("Big"), {}, {}, {}, QStringLiteral("rtf")});
        {
            sqlite3* db = sql_open(big);
            WriteConfigValue(db, QStringLiteral("id"), QStringLiteral("big"));
            WriteConfigValue(db, QStringLiteral("abbrev"), QStringLiteral("Big"));
            // One transaction around the 100,000 inserts; a commit for each row would make the
            // setup far slower.
            sql_exec(db, QStringLiteral("begin"));
            int id = 1;
            for (int top = 0; top < 100; ++top) {
                // Kept before id moves on, as the children need it for their pid. The first
                // chapter is 1 with children 2 to 1000, the next is 1001, and the last is 99001
                // with children up to 100000.
                const int parent = id;
                sql_exec_params(db, QStringLiteral("insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"),
                                {id, QStringLiteral("Chapter %1").arg(top), id});
                ++id;
                // 100 chapters of 1 + 999 ids come to exactly kTopics, so the id limit matters
                // only if one of these counts is changed. rel_order equals the id, which keeps
                // tree order and id order the same.
                for (int c = 0; c < 999 && id <= kTopics; ++c, ++id)
                    sql_exec_params(db,
                                    QStringLiteral("insert into topics(id, pid, subject, rel_order) values(?, ?, ?, ?)"),
                                    {id, parent, QStringLiteral("Topic %1").arg(id), id});
            }
            sql_exec(db, QStringLiteral("commit"));
            sqlite3_close(db);
        }
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(prog);
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        // Looked up by the id written into the file above, so the two strings must stay equal.
        Big = gModules->GetModule(QStringLiteral("big"));
        // The topics are loaded here, during setup, so this load is not part of any timed loop.
        Big->LoadTopics(false, Big->AlphaTree());
    }
    // Obtained from the global module manager and not freed here; it is usable only while gModules
    // stays in place.
    TModule* Big = nullptr;

private:
    QTemporaryDir FRoot;
};

// Being a local static, the farm is built at the first call from a running benchmark and not
// during static initialisation, when there is no application object yet.
TLibraryFarm& Farm()
{
    static TLibraryFarm farm;
    return farm;
}

// The grouping is a pointer to a member function of TTabsLayout, so one body serves the nine bar
// benchmarks.
void BuildBar(benchmark::State& state, void (TTabsLayout::*grouping)(const TModTypes&))
{
    // Called for its side effects: it fills the global managers before the view is made and before
    // timing starts.
    Farm();
    TFmBookView view;
    view.resize(900, 500);
    for (auto _ : state) {
        // A new layout is needed in each pass, because CreateTabs is handed ownership of it.
        // Building and grouping it are therefore part of the measured time.
        auto layout = std::make_unique<TTabsLayout>();
        (layout.get()->*grouping)({});
        view.CreateTabs(std::move(layout));
        // Asking for the height makes the bar work out its arrangement for the view's width, so
        // that work is timed too.
        benchmark::DoNotOptimize(view.tlbxModules->heightForWidth(900));
    }
    // Read after the loop, so it counts the items left by the last pass.
    state.counters["items"] = double(view.tlbxModules->AllItems().size());
}

void BM_ModuleBar_Flat(benchmark::State& s) { BuildBar(s, &TTabsLayout::GroupAllFlat); }
void BM_ModuleBar_ByType(benchmark::State& s) { BuildBar(s, &TTabsLayout::GroupAllModulesByType); }
void BM_ModuleBar_ByTypePersonal(benchmark::State& s) { BuildBar(s, &TTabsLayout::GroupAllModulesByTypePersonal); }
void BM_ModuleBar_ByFirstLetter(benchmark::State& s) { BuildBar(s, &TTabsLayout::GroupAllModulesByFirstLetter); }
void BM_ModuleBar_ByCategories(benchmark::State& s) { BuildBar(s, &TTabsLayout::GroupAllModulesByCategories); }
void BM_ModuleBar_ByKeywords(benchmark::State& s) { BuildBar(s, &TTabsLayout::GroupAllModulesByKeywords); }
void BM_ModuleBar_ByPublishers(benchmark::State& s) { BuildBar(s, &TTabsLayout::GroupAllModulesByPublishers); }
void BM_ModuleBar_ByAuthors(benchmark::State& s) { BuildBar(s, &TTabsLayout::GroupAllModulesByAuthors); }
void BM_ModuleBar_ByLanguages(benchmark::State& s) { BuildBar(s, &TTabsLayout::GroupAllModulesByLanguages); }
BENCHMARK(BM_ModuleBar_Flat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleBar_ByType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleBar_ByTypePersonal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleBar_ByFirstLetter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleBar_ByCategories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleBar_ByKeywords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleBar_ByPublishers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleBar_ByAuthors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleBar_ByLanguages)->Unit(benchmark::kMillisecond);

void BM_TopicsTree_FirstPaint(benchmark::State& state)
{
    TModule* md = Farm().Big;
    TfmBookTopics t;
    t.resize(300, 600);
    QPixmap target(300, 600);
    for (auto _ : state) {
        t.SetModule(md);
        // Rendering into a pixmap of the widget's own size draws the tree without showing a
        // window.
        t.render(&target);
    }
}
BENCHMARK(BM_TopicsTree_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_TopicsTree_FullExpand(benchmark::State& state)
{
    TModule* md = Farm().Big;
    TfmBookTopics t;
    t.resize(300, 600);
    for (auto _ : state) {
        t.SetModule(md);
        // Nothing is drawn here, so the time is that of setting the module and expanding its
        // nodes.
        t.vt->expandAll();
    }
}
BENCHMARK(BM_TopicsTree_FullExpand)->Unit(benchmark::kMillisecond);

void BM_TopicsTree_SelectLastTopic(benchmark::State& state)
{
    TModule* md = Farm().Big;
    TfmBookTopics t;
    t.resize(300, 600);
    // This works as an id because the farm numbers topics in tree order: 100000 is the last child
    // of Chapter 99.
    const int last = kTopics;  // the last topic in tree order
    for (auto _ : state) {
        t.SetModule(md);
        t.SetTopicID(last);
        // Checked in each pass, so a selection that did not take effect ends as an error and not
        // as a fast time. SkipWithError does not leave the loop by itself, hence the break.
        if (t.SelectedTopicID() != last) {
            state.SkipWithError("the last topic was not selected");
            break;
        }
    }
    state.counters["topics"] = kTopics;
}
BENCHMARK(BM_TopicsTree_SelectLastTopic)->Unit(benchmark::kMillisecond);

}  // namespace

// The widgets above need an application object before they are constructed, so the main function
// has to provide one.
QV_BENCHMARK_MAIN_WITH_APP()
