// Opening a book view's Lookup menu with 200 dictionaries loaded: every
// dictionary is asked for the word, and the ones that hold it are listed.
// Each dictionary has 2,000 topics; every fourth holds the word looked up.
// Two words: one that the subject index finds at once, and one that no
// dictionary holds (every step of the look-up runs, fuzzy matching on).
#include "qvBenchMain.h"
#include "qvBookView.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvRichViewEditEx.h"
#include "qvSQLite3.h"
#include "qvTabsLayout.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

// The Found benchmark expects 50 hits, a quarter of this number, so the two must change together.
constexpr int kDictionaries = 200;
// The shared topics take ids 1 to 2000, which leaves 2001 free for the extra topic added to some
// copies.
constexpr int kTopics = 2000;

class TDictionaryFarm {
public:
    // The order matters: the data folders and run directory are set before the folders are
    // created, and the dictionaries are complete on disk before the module manager is built.
    TDictionaryFarm()
    {
        qputenv("XDG_DATA_HOME", FRoot.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", FRoot.filePath(QStringLiteral("state")).toUtf8());
        const QString prog = FRoot.filePath(QStringLiteral("prog"));
        QDir().mkpath(prog + QStringLiteral("/Books"));
        SetRunDir(prog);
        g_CompactMode = false;
        ResetFolderCache();
        CreateKnownFolders(false);
        iniFile = std::make_unique<TqVMemIniFileEx>(FRoot.filePath(QStringLiteral("config.ini")));

        // One model with the topics, copied 200 times.
        const QString model = FRoot.filePath(QStringLiteral("model.dct.qvm"));
        // Copying one filled file replaces 400,000 separate inserts, 2,000 topics for each of 200
        // dictionaries.
        CreateModuleFile(model, TModuleKind::Dictionary, {QStringLiteral("Model"), {}, {}, {}, QStringLiteral("rtf")});
        {
            sqlite3* db = sql_open(model);
            // One transaction covers all the inserts; without it SQLite would commit every row by
            // itself.
            sql_exec(db, QStringLiteral("begin"));
            for (int id = 1; id <= kTopics; ++id)
                sql_exec_params(db, QStringLiteral("insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"),
                                {id, QStringLiteral("Entry %1").arg(id), id});
            sql_exec(db, QStringLiteral("commit"));
            // Closed before the copying starts, so no connection holds the model while its file is
            // read.
            sqlite3_close(db);
        }
        for (int i = 0; i < kDictionaries; ++i) {
            const QString p = prog + QStringLiteral("/Books/d%1.dct.qvm").arg(i, 3, 10, QLatin1Char('0'));
            QFile::copy(model, p);
            sqlite3* db = sql_open(p);
            // Every copy starts with the model's settings, so each gets its own id and
            // abbreviation to be told apart.
            WriteConfigValue(db, QStringLiteral("id"), QStringLiteral("dct_%1").arg(i));
            WriteConfigValue(db, QStringLiteral("abbrev"), QStringLiteral("D%1").arg(i));
            // True for i = 0, 4, ... 196, which puts the word into 50 of the 200 dictionaries.
            if (i % 4 == 0)
                sql_exec_params(db, QStringLiteral("insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"),
                                {kTopics + 1, QStringLiteral("Grace"), kTopics + 1});
            sqlite3_close(db);
        }
        qvFileManagerFinalize();
        TFileManager::AddPathToKnownFilePaths(prog);
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
    }

private:
    // Holds all the files; its destructor deletes them, so it must live as long as the
    // dictionaries are in use.
    QTemporaryDir FRoot;
};

TDictionaryFarm& Farm()
{
    // Built on the first call and shared by both benchmarks, so the costly setup runs once.
    static TDictionaryFarm farm;
    return farm;
}

void OpenLookup(benchmark::State& state, const QString& text, int expected)
{
    // Called before the view exists and before the timed loop, so building the dictionaries is not
    // measured.
    Farm();
    TFmBookView view;
    view.resize(700, 400);
    view.CreateTabs(nullptr);
    view.cmdFuzzyMatching->setChecked(true);
    view.reader->setPlainText(text);
    // The rectangle of a cursor at the start of the text; a point 3 pixels to its right at
    // mid-height falls on the first word, as a click there would.
    const QRect r = view.reader->cursorRect(QTextCursor(view.reader->document()));
    view.PrepareReaderPopup(QPoint(r.right() + 3, r.center().y()));
    // Without this check the loop could time the look-up of some other word, or of none.
    if (view.ContextWord() != text) {
        state.SkipWithError("the word was not taken");
        return;
    }
    for (auto _ : state) {
        view.cmdLookupPopup(view.cmdLookup);
        // The menu holds one action besides the dictionaries found, so 51 are expected for "Grace"
        // and 1 for "Nowhere".
        if (view.cmdLookup->actions().size() != expected + 1) {
            state.SkipWithError("unexpected number of dictionaries listed");
            break;
        }
    }
    state.counters["dictionaries"] = kDictionaries;
    state.counters["listed"] = expected;
}

void BM_LookupMenu_200Dictionaries_Found(benchmark::State& s) { OpenLookup(s, QStringLiteral("Grace"), 50); }
void BM_LookupMenu_200Dictionaries_Nowhere(benchmark::State& s) { OpenLookup(s, QStringLiteral("Nowhere"), 0); }
BENCHMARK(BM_LookupMenu_200Dictionaries_Found)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupMenu_200Dictionaries_Nowhere)->Unit(benchmark::kMillisecond);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
