// Reading in a book view: a click on a commentary's tab until its entry for
// the view's verse is drawn (a 20 MB commentary), and a marking pass over
// 300 modules until the marks reach the tabs, with the longest time the
// user-interface thread was held meanwhile ("ui_max_ms": it should stay
// under a frame, 16 ms).
#include "qvBenchMain.h"
#include "qvBookView.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModuleBar.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvRichViewEditEx.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

constexpr int kDictionaries = 300;
// One entry holds two copies of a 3,480-byte paragraph (58 characters, 60 times), just under 7,000
// bytes, so 3000 entries come to roughly 20 MB. Fewer than 316 entries would leave John 3:16, the
// verse the view is sent to, without one.
constexpr int kEntries = 3000;  // about 7 KB each: 20 MB of content

// A program folder with one commentary of 20 MB (an entry for each verse
// of John 1 to 21 and more) and 300 small dictionaries, every third of
// which has a topic "Love".
class TReadFarm {
public:
    TReadFarm()
    {
        // The XDG variables must be set before the folder calls below, so that data and state land
        // in the scratch directory and not in the user's own folders.
        qputenv("XDG_DATA_HOME", FRoot.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", FRoot.filePath(QStringLiteral("state")).toUtf8());
        const QString prog = FRoot.filePath(QStringLiteral("prog"));
        QDir().mkpath(prog + QStringLiteral("/Books"));
        SetRunDir(prog);
        g_CompactMode = false;
        ResetFolderCache();
        CreateKnownFolders(false);
        iniFile = std::make_unique<TqVMemIniFileEx>(FRoot.filePath(QStringLiteral("config.ini")));

        const QString model = FRoot.filePath(QStringLiteral("model.dct.qvm"));
        CreateModuleFile(model, TModuleKind::Dictionary, {QStringLiteral("Model"), {}, {}, {}, QStringLiteral("rtf")});
        for (int i = 0; i < kDictionaries; ++i) {
            const QString p = prog + QStringLiteral("/Books/d%1.dct.qvm").arg(i, 3, 10, QLatin1Char('0'));
            // Each copy starts with the model's config values, so id and abbrev are rewritten to
            // keep the modules apart. File d007.dct.qvm gets the id dct_7, without the padding.
            QFile::copy(model, p);
            sqlite3* db = sql_open(p);
            WriteConfigValue(db, QStringLiteral("id"), QStringLiteral("dct_%1").arg(i));
            WriteConfigValue(db, QStringLiteral("abbrev"), QStringLiteral("D%1").arg(i));
            WriteConfigValue(db, QStringLiteral("user"), QStringLiteral("0"));
            // One transaction for the 40 inserts; otherwise SQLite would commit each of them
            // separately, 300 files over.
            sql_exec(db, QStringLiteral("begin"));
            for (int t = 1; t <= 20; ++t) {
                // Topic 1 is "Love" in dictionaries 0, 3, 6 and so on, which makes 100 of the 300;
                // the others have "Word 1" there.
                const QString subject = (t == 1 && i % 3 == 0) ? QStringLiteral("Love") : QStringLiteral("Word %1").arg(t);
                sql_exec_params(db, QStringLiteral("insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"),
                                {t, subject, t});
                sql_exec_params(db, QStringLiteral("insert into content(topic_id, data) values(?, ?)"),
                                {t, QByteArray("{\\rtf1 ") + subject.toUtf8() + "}"});
            }
            sql_exec(db, QStringLiteral("commit"));
            sqlite3_close(db);
        }

        const QString cmt = prog + QStringLiteral("/Books/big.cmt.qvm");
        CreateModuleFile(cmt, TModuleKind::Commentary, {QStringLiteral("Big"), {}, {}, {}, QStringLiteral("rtf")});
        sqlite3* db = sql_open(cmt);
        WriteConfigValue(db, QStringLiteral("id"), QStringLiteral("bigcmt"));
        WriteConfigValue(db, QStringLiteral("abbrev"), QStringLiteral("Big"));
        WriteConfigValue(db, QStringLiteral("user"), QStringLiteral("0"));
        sql_exec(db, QStringLiteral("begin"));
        QByteArray para;
        for (int w = 0; w < 60; ++w)
            para += "In the beginning was the Word, and the Word was with God. ";
        for (int id = 1; id <= kEntries; ++id) {
            // 150 verses to a chapter, whatever the real chapter holds. Entry 316 gives 315 / 150
            // = 2, so chapter 3, and 315 % 150 = 15, so verse 16. The 3000 entries fill chapters 1
            // to 20.
            const int chapter = 1 + (id - 1) / 150 % 21, verse = 1 + (id - 1) % 150;
            sql_exec_params(db, QStringLiteral("insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(?, 43, ?, ?, 0)"),
                            {id, chapter, verse});
            QByteArray rtf = "{\\rtf1 {\\b Entry " + QByteArray::number(id) + "}\\par ";
            for (int p = 0; p < 2; ++p)
                rtf += para + "\\par ";
            rtf += "}";
            sql_exec_params(db, QStringLiteral("insert into content(topic_id, data) values(?, ?)"), {id, rtf});
        }
        sql_exec(db, QStringLiteral("commit"));
        sqlite3_close(db);
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(prog);
        // Made only after the module files are written and closed and their folder is registered.
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        ContentBytes = QFileInfo(cmt).size();
    }
    qint64 ContentBytes = 0;

private:
    QTemporaryDir FRoot;
};

// Built on the first call and then shared by both benchmarks, since the library may run a
// benchmark function several times. Call it before the timing loop, or the building of the files
// is measured too.
TReadFarm& Farm()
{
    static TReadFarm farm;
    return farm;
}

TBCVR John316()
{
    TBCVR r{};
    // Book, chapter and verse take one byte each from the top, and the lowest byte stays 0: 43, 3,
    // 16 gives 0x2B031000. Book 43 matches the bi value written to bible_refs.
    r.fBCV = TBCV((43u << 24) | (3u << 16) | (16u << 8));
    return r;
}

void BM_TabClickToDrawnCommentaryEntry(benchmark::State& state)
{
    Farm();
    TFmBookView view;
    view.resize(900, 600);
    auto layout = std::make_unique<TTabsLayout>();
    for (const QString& id : {QStringLiteral("dct_0"), QStringLiteral("bigcmt")})
        layout->Append(TTabsLayout::CreateTabLayoutRec(id, {}, gModules->GetModule(id), id, true, false, {}));
    view.CreateTabs(std::move(layout));
    view.show();
    view.CurrentVerseChanged(John316());
    QAction* dct = nullptr;
    QAction* cmt = nullptr;
    // The conditional picks which of the two pointers receives the tab, so the order of the tabs
    // does not matter.
    for (QAction* a : view.GetAllModuleTabs(true))
        (TModuleBar::ModuleOf(a)->GetModType() == mtCmt ? cmt : dct) = a;
    QPixmap target(view.reader->viewport()->size());
    for (auto _ : state) {
        state.PauseTiming();
        // Going back to the dictionary makes the next click a real change of module. Its pending
        // events are drained off the clock, so that they do not count towards the commentary.
        view.OnTabClick(dct);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        view.OnTabClick(cmt);
        view.reader->document()->size();  // laid out
        // Painting straight into a pixmap puts the drawing inside the measured time, with no wait
        // for a paint event.
        view.reader->viewport()->render(&target);
    }
    // Only the commentary's texts contain "Entry ", so this proves that the last click replaced
    // the dictionary's text.
    if (!view.reader->toPlainText().contains(QStringLiteral("Entry "))) {
        state.SkipWithError("the entry was not drawn");
        return;
    }
    state.counters["module_MB"] = double(Farm().ContentBytes) / (1 << 20);
}
BENCHMARK(BM_TabClickToDrawnCommentaryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MarkingPass300Modules(benchmark::State& state)
{
    Farm();
    TFmBookView view;
    view.resize(900, 600);
    view.CreateTabs(nullptr);  // every module, flat
    // Longest hold over all rounds, taken from the call that starts the "Love" pass and from each
    // turn of the event loop after it.
    double uiMax = 0;
    for (auto _ : state) {
        int marks = 0;
        auto c = QObject::connect(&view, &TFmBookView::OnMarksChanged, [&] { ++marks; });
        QElapsedTimer held;
        held.start();
        view.MarkModulesWithSimilarSubject(QStringLiteral("Love"), TBCVR{});
        uiMax = std::max(uiMax, held.nsecsElapsed() / 1e6);
        // Ends only on OnMarksChanged. Without WaitForMoreEvents processEvents returns when
        // nothing is pending, so idle waiting is not counted as a hold. One turn may handle
        // several events, which makes the figure an upper bound for a single one.
        while (marks == 0) {
            held.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            uiMax = std::max(uiMax, held.nsecsElapsed() / 1e6);
        }
        // The lambda refers to this round's marks, so it must be disconnected before the variable
        // goes out of scope.
        QObject::disconnect(c);
        // A new word each round: the pass is done again, not answered from
        // what the tabs show.
        view.MarkModulesWithSimilarSubject(QStringLiteral("nothing"), TBCVR{});
        state.PauseTiming();
        // The first pass has already raised the count; without the reset the wait would end at
        // once and the next round would start with this pass still running.
        marks = 0;
        auto c2 = QObject::connect(&view, &TFmBookView::OnMarksChanged, [&] { ++marks; });
        while (marks == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QObject::disconnect(c2);
        state.ResumeTiming();
    }
    int answered = 0;
    auto c = QObject::connect(&view, &TFmBookView::OnMarksChanged, [&] { ++answered; });
    // The last round ended on "nothing", so "Love" is marked once more, untimed, to give the
    // counter below something to count.
    view.MarkModulesWithSimilarSubject(QStringLiteral("Love"), TBCVR{});
    while (answered == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QObject::disconnect(c);
    int marked = 0;
    for (TModule* md : view.GetAllModules())
        marked += view.MarkedStyleOf(md) != msNone;
    state.counters["marked"] = marked;
    state.counters["modules"] = double(view.GetAllModules().size());
    state.counters["ui_max_ms"] = uiMax;
}
// Wall time, because the reader's wait matters here and not just the processor time of the main
// thread.
BENCHMARK(BM_MarkingPass300Modules)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
