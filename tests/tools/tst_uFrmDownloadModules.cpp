/*
 * Checks how a catalogue of downloadable modules is judged, filtered, grouped and sorted, and how
 * the window over it loads, ticks and shows it. The first tests pass hand-built modules and a
 * fixed time to plain functions and compare the results with tables of cases. The later ones drive
 * a real window, with a local HTTP server giving the answers and a hook answering the message
 * boxes. The window tests share global state, iniFile and the language manager, so each test that
 * changes it sets it before a window is made and puts it back through a destructor.
 */
#include "uFrmDownloadModules.h"

#include "bsPolyglotUn.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvLangCodes.h"
#include "qvLocalHttpServer.h"
#include "qvMessages.h"
#include "qvMemIniFile.h"
#include "uFrmDownloadModulesRepositories.h"
#include "qvEnglishScratchTest.h"
#include "qvTestUtil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The fixture supplies root, the scratch directory. It has to be usable without a test object,
// because the local struct TBack in WindowIsTranslated reads it from its destructor.
class Catalogue : public qvtest::EnglishScratchTest<Catalogue> {};

// A fixed "now" keeps the age cases independent of the day the tests run. It is passed in as an
// argument, or through NowOverride in the window.
const QDateTime kDlmNow(QDate(2026, 6, 15), QTime(12, 0));

// The defaults describe a module that is not new, being 100 days old, and that can be ticked,
// having an address of its own. Tests that depend on age or on a missing address override just
// that part.
TDLModuleInfo DlmMod(const QString& id, int major, int minor, const QString& lang = u"en"_s,
                     const QString& typ = u"Bible"_s, const QDateTime& date = kDlmNow.addDays(-100))
{
    TDLModuleInfo m;
    m.Identifier = id;
    m.Title = id + u" title"_s;
    m.Abbrev = id.toUpper();
    m.Lang = lang;
    m.Typ = typ;
    m.VerMajor = major;
    m.VerMinor = minor;
    // Packed from the same two numbers as VerMajor and VerMinor, so that the three version fields
    // cannot disagree in a test.
    m.Version = qint32(TRepoModulesList::PackVersion(major, minor));
    m.VerDate = date;
    m.URL = u"http://127.0.0.1/"_s + id + u".qvb"_s;
    return m;
}

TRepoModulesList DlmInstalled(const QList<std::tuple<QString, int, int>>& items)
{
    TRepoModulesList list;
    for (const auto& [id, major, minor] : items)
        list.Add(id, major, minor);
    return list;
}

// Covers the three questions asked about a module: is it installed (in any version, or up to
// date), does it need an update, is it new. The library holds two packages besides single modules,
// because a package has no installed entry of its own and is judged by its members.
TEST_F(Catalogue, InstallStates)
{
    TDlmLibrary lib;
    lib.installed = DlmInstalled({{u"kjv"_s, 1, 2}, {u"web"_s, 2, 0}, {u"a"_s, 1, 0}, {u"b"_s, 1, 0}});
    // Both members, a and b, are installed at the version offered, so the package itself counts as
    // installed and current, although "packfull" is not in the installed list.
    TDLPackage full;
    full.PackInfo = DlmMod(u"packfull"_s, 1, 0);
    full.ModulesInfo = {DlmMod(u"a"_s, 1, 0), DlmMod(u"b"_s, 1, 0)};
    // Member c is not installed, so having a is not enough: this package counts as not installed,
    // and it needs no update either.
    TDLPackage part;
    part.PackInfo = DlmMod(u"packpart"_s, 1, 0);
    part.ModulesInfo = {DlmMod(u"a"_s, 1, 0), DlmMod(u"c"_s, 1, 0)};
    lib.packages = {full, part};

    struct Case {
        TDLModuleInfo m;
        bool installed, latest, update, fresh;
    };
    // Versions compare number by number: 1.10 is newer than 1.2 because 10 > 2, and an installed
    // web 2.0 is ahead of the 1.9 offered, which counts as latest. A module is new up to and
    // including 30 days: 29 days 23 hours and exactly 30 days pass, 30 days 1 hour does not, and a
    // date in the future passes. Being new does not depend on being installed, as the one-day-old
    // kjv shows.
    const Case cases[] = {
        {DlmMod(u"KJV"_s, 1, 10), true, false, true, false},  // 1.2 against 1.10; id without case
        {DlmMod(u"kjv"_s, 1, 2), true, true, false, false},
        {DlmMod(u"web"_s, 1, 9), true, true, false, false},
        {DlmMod(u"new30"_s, 1, 0, u"en"_s, u"Bible"_s, kDlmNow.addDays(-30)), false, false, false, true},
        {DlmMod(u"new29h"_s, 1, 0, u"en"_s, u"Bible"_s, kDlmNow.addSecs(-(29 * 24 + 23) * 3600)), false, false, false,
         true},
        {DlmMod(u"old31"_s, 1, 0, u"en"_s, u"Bible"_s, kDlmNow.addDays(-31)), false, false, false, false},
        {DlmMod(u"old30h"_s, 1, 0, u"en"_s, u"Bible"_s, kDlmNow.addSecs(-(30 * 24 + 1) * 3600)), false, false, false,
         false},
        {DlmMod(u"future"_s, 1, 0, u"en"_s, u"Bible"_s, kDlmNow.addDays(5)), false, false, false, true},
        {DlmMod(u"kjv"_s, 1, 10, u"en"_s, u"Bible"_s, kDlmNow.addDays(-1)), true, false, true, true},
        {DlmMod(u"packfull"_s, 1, 0), true, true, false, false},
        {DlmMod(u"packpart"_s, 1, 0), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m.Identifier.toStdString());
        EXPECT_EQ(lib.IsInstalled(c.m, false), c.installed);
        EXPECT_EQ(lib.IsInstalled(c.m, true), c.latest);
        EXPECT_EQ(lib.NeedsUpdate(c.m), c.update);
        EXPECT_EQ(lib.IsNew(c.m, kDlmNow), c.fresh);
    }
}

// Rows: 0 German Bible not installed, 1 English commentary needing an
// update, 2 English Bible current, 3 English Bible new.
struct TDlmFixture {
    // The constructor fills the model with all four rows and then the library, which decides their
    // state: mhc is installed as 1.0 but offered as 2.0, kjv is installed as offered, and luther
    // and esv are absent. The expected row numbers in the tests rely on this order.
    TGridModel model;
    TDlmLibrary lib;
    TDlmFixture()
        : model({DlmMod(u"luther"_s, 1, 0, u"de"_s), DlmMod(u"mhc"_s, 2, 0, u"en"_s, u"Commentary"_s),
                 DlmMod(u"kjv"_s, 1, 0), DlmMod(u"esv"_s, 1, 0, u"en"_s, u"Bible"_s, kDlmNow.addDays(-3))})
    {
        lib.installed = DlmInstalled({{u"mhc"_s, 1, 0}, {u"kjv"_s, 1, 0}});
    }
};

// A row must pass both the mode and the search text. The search reaches the language name, the
// type and the abbreviation in brackets, not just the title, and ignores case.
TEST_F(Catalogue, FilterByModeAndSearch)
{
    TDlmFixture f;
    const QList<int> all{0, 1, 2, 3};
    struct Case {
        TDLMDVisibleModules mode;
        QString search;
        QList<int> rows;
    };
    // The last three show the two conditions combined. "english" alone would match rows 1, 2 and
    // 3, but only row 3 is not installed; "bible" finds nothing among the updates, since the one
    // row needing an update is a commentary.
    const Case cases[] = {
        {vmAll, QString(), {0, 1, 2, 3}},
        {vmNotInstalled, QString(), {0, 3}},
        {vmNeedUpdate, QString(), {1}},
        {vmNew, QString(), {3}},
        {vmAll, u"german"_s, {0}},
        {vmAll, u"(KJV)"_s, {2}},
        {vmAll, u"commentary"_s, {1}},
        {vmNotInstalled, u"english"_s, {3}},
        {vmNeedUpdate, u"bible"_s, {}},
        {vmAll, u"nothing like it"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u"%1 %2"_s.arg(int(c.mode)).arg(c.search).toStdString());
        EXPECT_EQ(DlmVisibleRows(f.model, f.lib, all, c.search, c.mode, kDlmNow), c.rows);
    }

    // "Nowhere" is no language of any row, so no group is moved to the front: groups[0] is Bible
    // with rows 0, 2 and 3, and groups[1] is Commentary with row 1.
    const TGroupRecs groups = DlmGroupRows(f.model, TGridModel::COL_TYPE, u"Nowhere"_s);
    ASSERT_EQ(groups.size(), 2);
    struct GroupCase {
        TDLMDVisibleModules mode;
        QString search;
        bool bible, commentary;
    };
    // A group is shown when at least one of its rows passes. Searching for its caption does not
    // override the mode: with vmNotInstalled the Commentary group stays hidden, because its single
    // row is installed.
    const GroupCase groupCases[] = {
        {vmAll, QString(), true, true},
        {vmNeedUpdate, QString(), false, true},
        {vmAll, groups[1].Value, false, true},  // the caption itself
        {vmNotInstalled, groups[1].Value, false, false},
        {vmNew, QString(), true, false},
    };
    for (const GroupCase& c : groupCases) {
        SCOPED_TRACE(u"%1 %2"_s.arg(int(c.mode)).arg(c.search).toStdString());
        EXPECT_EQ(DlmGroupVisible(f.model, f.lib, groups[0], c.search, c.mode, kDlmNow), c.bible);
        EXPECT_EQ(DlmGroupVisible(f.model, f.lib, groups[1], c.search, c.mode, kDlmNow), c.commentary);
    }
}

// Two rows differ in each field that has a column, so one comparison per column shows both what is
// compared and which way round. Only the sign is checked in the table, as some columns return a
// difference larger than 1.
TEST_F(Catalogue, SortEveryColumn)
{
    TDLModuleInfos mods{DlmMod(u"a"_s, 1, 0, u"de"_s), DlmMod(u"b"_s, 1, 0, u"en"_s, u"Commentary"_s)};
    mods[0].DlSizeKB = 300;
    mods[1].DlSizeKB = 100;
    mods[0].Author = u"zahn"_s;
    mods[1].Author = u"Adam"_s;
    mods[0].Price = 0;
    mods[1].Price = 4.6;
    // Almost a full day apart but on the same date, so column 7 must call them equal. The copy in
    // later moves the second one to the next date, only a minute after the first, and there the
    // order must be strict.
    mods[0].VerDate = QDateTime(QDate(2025, 1, 2), QTime(23, 59));
    mods[1].VerDate = QDateTime(QDate(2025, 1, 2), QTime(0, 1));
    TDLModuleInfos later = mods;
    later[1].VerDate = QDateTime(QDate(2025, 1, 3), QTime(0, 0));
    TDlmLibrary lib;
    lib.installed = DlmInstalled({{u"a"_s, 1, 0}});
    const TGridModel model(mods);
    const TGridModel laterModel(later);
    // The tick state belongs to the caller, not to the model, so the comparison asks for it
    // through this function. Row 1 alone is ticked.
    const auto ticked = [](int row) { return row == 1; };
    struct Case {
        const TGridModel* m;
        int col;
        int sign;  // of the comparison of row 0 with row 1
    };
    const Case cases[] = {
        {&model, 0, -1},       // unticked before ticked
        {&model, 1, 1},        // "German" after "English"
        {&model, 2, -1},       // Bible < Commentary
        {&model, 3, -1},       // latest installed before not installed
        {&model, 4, -1},       // titles
        {&model, 5, 1},        // size
        {&model, 6, 1},        // author without case
        {&model, 7, 0},        // same day
        {&laterModel, 7, -1},  // earlier day
        {&model, 8, -1},       // free before 4.60
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        const int got = DlmCompareRows(*c.m, lib, c.col, 0, 1, ticked);
        // Reduces the result to -1, 0 or 1: a result of 6 gives 1 - 0 = 1, and -6 gives 0 - 1 =
        // -1.
        EXPECT_EQ((got > 0) - (got < 0), c.sign);
    }
    EXPECT_EQ(DlmCompareRows(model, lib, 8, 1, 0, ticked), 6);  // 4.6 - (-1), rounded
    EXPECT_EQ(DlmCompareRows(model, lib, 4, -1, 0, ticked), 0);  // a group
}

// The stored text is a list of column:width pairs, and the second argument is the number of
// columns. Widths 11 and 999 are kept while 10 and 1000 are dropped, and column 9 is dropped
// because nine columns end at 8. The kept pairs stay in the order of the text, and pairs with a
// missing or non-numeric half are skipped without an error.
TEST_F(Catalogue, ColumnWidthBounds)
{
    using W = QList<std::pair<int, int>>;
    EXPECT_EQ(DlmColumnWidths(u"0:10,1:11,2:999,3:1000,9:50,8:40"_s, 9), (W{{1, 11}, {2, 999}, {8, 40}}));
    EXPECT_EQ(DlmColumnWidths(u"x:20,4:,:5,"_s, 9), W{});
}

// The group holding a title in the reader's language moves to the front, whatever the grouping
// column is.
TEST_F(Catalogue, UserLanguageGroupFirst)
{
    const TGridModel model({DlmMod(u"a"_s, 1, 0, u"de"_s, u"Commentary"_s), DlmMod(u"b"_s, 1, 0, u"de"_s),
                            DlmMod(u"c"_s, 1, 0, u"fr"_s, u"Dictionary"_s), DlmMod(u"d"_s, 1, 0, u"en"_s)});
    const QString english = DataMod_LangNameEnFromLangID(u"en"_s);
    // Row 0 is a commentary, yet Bible comes first because row 3 in it is English. The German row
    // 1 in the same group does not matter: one title in the language is enough.
    const TGroupRecs byType = DlmGroupRows(model, TGridModel::COL_TYPE, english);
    ASSERT_EQ(byType.size(), 3);
    EXPECT_EQ(byType[0].Value, u"Bible"_s);
    EXPECT_EQ(byType[0].Indexes, (QList<int>{1, 3}));
    EXPECT_EQ(byType[1].Value, u"Commentary"_s);
    // French moves ahead, and the others keep the order in which they first occur: German, from
    // row 0, stays before English, from row 3, so they are not sorted by name.
    const TGroupRecs byLang = DlmGroupRows(model, TGridModel::COL_LANG, DataMod_LangNameEnFromLangID(u"fr"_s));
    ASSERT_EQ(byLang.size(), 3);
    EXPECT_EQ(byLang[0].Indexes, QList<int>{2});
    EXPECT_EQ(byLang[1].Indexes, (QList<int>{0, 1}));
}

// The description must match exactly, case included, so "mine" falls back to index 0 just as an
// empty one does. An empty list has no first entry to fall back to and gives -1, which callers
// must not use as an index.
TEST_F(Catalogue, ActiveRepositoryFallsBackToFirst)
{
    TDLRepositories list(2);
    list[0].Descr = u"Official"_s;
    list[1].Descr = u"Mine"_s;
    EXPECT_EQ(DlmRepositoryIndex(list, u"Mine"_s), 1);
    EXPECT_EQ(DlmRepositoryIndex(list, u"mine"_s), 0);
    EXPECT_EQ(DlmRepositoryIndex(list, QString()), 0);
    EXPECT_EQ(DlmRepositoryIndex({}, u"Mine"_s), -1);
}

// Ticks are row numbers, so they would point at other titles once the catalogue is replaced. They
// are also kept in the order of ticking, not of rows, which is why the result is 2 before 0.
TEST_F(Catalogue, AnotherCatalogueClearsTicks)
{
    TfrmDownloadModulesWindow w;
    w.SetTDLModuleInfos({DlmMod(u"a"_s, 1, 0), DlmMod(u"b"_s, 1, 0), DlmMod(u"c"_s, 1, 0)}, {});
    w.SetRowTicked(2, true);
    w.SetRowTicked(0, true);
    EXPECT_EQ(w.SelectedIdxs(), (QList<int>{2, 0}));
    w.SetTDLModuleInfos({DlmMod(u"x"_s, 1, 0)}, {});
    EXPECT_TRUE(w.SelectedIdxs().isEmpty());
    // A row whose address is its base address cannot be ticked.
    TDLModuleInfo bare = DlmMod(u"y"_s, 1, 0);
    bare.URL.clear();
    w.SetTDLModuleInfos({bare}, {});
    w.SetRowTicked(0, true);
    EXPECT_TRUE(w.SelectedIdxs().isEmpty());
}

// Ticking a title installed in its latest version asks first: No leaves
// it out of the download.
TEST_F(Catalogue, TickingACurrentTitleAsksFirst)
{
    for (const int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        QStringList asked;
        // Stands in for the message box: it records the text and returns the button to be taken as
        // pressed. It is declared after asked, which it captures by reference, and before the
        // window, so it outlives the window and never outlives the list.
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
            asked << text;
            return answer;
        });
        TfrmDownloadModulesWindow w;
        TRepoModulesList installed;
        installed.Add(u"kjv"_s, 1, 0);
        // The installed modules have to be known before a row is ticked, since the question
        // depends on them.
        w.Initialize(installed);
        w.SetTDLModuleInfos({DlmMod(u"kjv"_s, 1, 0), DlmMod(u"web"_s, 1, 0)}, {});
        // Web is not installed, so this tick goes through without a question. It also shows that a
        // No for the other row leaves earlier ticks alone.
        w.SetRowTicked(1, true);
        EXPECT_TRUE(asked.isEmpty());
        w.SetRowTicked(0, true);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(u"You already have the latest version of this module installed."_s));
        EXPECT_EQ(w.SelectedIdxs(), answer == IDYES ? (QList<int>{1, 0}) : QList<int>{1});
    }
}

// The official list, its descriptions localized, then the reader's own
// repositories; the active one by its exact description, else the first,
// whose catalogue loads. No list at all says so.
TEST_F(Catalogue, RepositoriesLoadAndTheActiveOneIsChosen)
{
    iniFile = std::make_unique<TqVMemIniFileEx>(root->filePath(u"config.ini"_s));
    // Resets the global iniFile on every way out, including a failed ASSERT, which returns from
    // the test. As it is declared before the server and the windows, it is destroyed after them.
    struct TIniGone {
        ~TIniGone() { iniFile.reset(); }
    } iniGone;
    TLocalHttpServer server;
    ASSERT_TRUE(server.Listening());
    server.Route(u"/list"_s, TLocalHttpReply::Text(("<repository url=\"" + server.Url(u"/one"_s) +
                                                     "\" descr=\"dlm official\" />\n<repository url=\"" +
                                                     server.Url(u"/two"_s) + "\" descr=\"Two\" />\n")
                                                        .toUtf8()));
    // A single space is an answer that arrives but lists nothing. The /nothing route further down
    // sends no body at all, and the address on port 1 stands for a server that cannot be reached;
    // all three must lead to the same outcome.
    server.Route(u"/empty"_s, TLocalHttpReply::Text(" "));
    const QByteArray catalogue = "<modules baseurl=\"http://127.0.0.1/\">\n<module identifier=\"m\" title=\"M\" "
                                 "url=\"m.zip\" vermajor=\"1\" verminor=\"0\" />\n</modules>\n";
    for (const QString& path : {u"/one"_s, u"/two"_s, u"/mine"_s})
        server.Route(path, TLocalHttpReply::Text(catalogue));
    iniFile->WriteString(u"DownloadRepositories"_s, u"r.1.url"_s, server.Url(u"/mine"_s));
    iniFile->WriteString(u"DownloadRepositories"_s, u"r.1.descr"_s, u"Mine"_s);
    iniFile->WriteString(u"general"_s, u"official.repositories.url"_s, server.Url(u"/list"_s));
    iniFile->WriteString(u"general"_s, u"check.for.new.titles.langs"_s, QString());

    // The two official entries take 0 and 1, and the reader's own follows at 2. The lower-case
    // "two" matches no description, so the first repository is chosen and its catalogue is the one
    // requested.
    const struct {
        QString active;
        int index;
        QString path;
    } cases[] = {{u"Mine"_s, 2, u"/mine"_s}, {u"two"_s, 0, u"/one"_s}, {u"Two"_s, 1, u"/two"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active.toStdString());
        iniFile->WriteString(u"general"_s, u"active.repository"_s, c.active);
        // The server lives through all the cases and its counts add up, so the request is checked
        // against the count before the window was made. Exactly one more means that the catalogue
        // was fetched once.
        const int before = server.RequestCount(c.path);
        TfrmDownloadModulesWindow w;
        ASSERT_TRUE(w.InitRepositories());
        ASSERT_EQ(w.Repositories().size(), 3);
        EXPECT_EQ(w.Repositories()[0].Descr, u"Official Quorvel Repository"_s);
        EXPECT_EQ(w.Repositories()[2].Descr, u"Mine"_s);
        EXPECT_EQ(w.RepositoryIdx(), c.index);
        EXPECT_EQ(server.RequestCount(c.path), before + 1);
        ASSERT_TRUE(w.GridModel());
        EXPECT_EQ(w.GridModel()->GetRowCount(), 1);
    }

    // A list that cannot be had counts as an empty one: the reader's own
    // repositories remain; with none either, the reader is told.
    server.Route(u"/nothing"_s, TLocalHttpReply::Text(QByteArray()));
    // The order matters: the own repository is erased from iniFile for the second pass and is not
    // written again, so the pass with it must run first.
    for (const bool own : {true, false}) {
        if (!own)
            iniFile->EraseSection(u"DownloadRepositories"_s);
        for (const QString& url : {server.Url(u"/empty"_s), server.Url(u"/nothing"_s), u"http://127.0.0.1:1/list"_s}) {
            SCOPED_TRACE((url + (own ? u" own"_s : u" none"_s)).toStdString());
            iniFile->WriteString(u"general"_s, u"official.repositories.url"_s, url);
            QStringList asked;
            // The comma expression appends the text and then yields IDOK, so the box is recorded
            // and closed in one step.
            TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) { return asked << text, IDOK; });
            TfrmDownloadModulesWindow w;
            // The return value tells whether there is any repository to work with, not whether the
            // official list could be read. With one of the reader's own it is true and index 0 is
            // that one; with none it is false and the index is -1.
            EXPECT_EQ(w.InitRepositories(), own);
            EXPECT_EQ(w.RepositoryIdx(), own ? 0 : -1);
            EXPECT_EQ(w.Repositories().size(), own ? 1 : 0);
            if (own) {
                EXPECT_TRUE(asked.isEmpty()) << asked.join(u"|"_s).toStdString();
                ASSERT_TRUE(w.GridModel());
                EXPECT_EQ(w.GridModel()->GetRowCount(), 1);
            } else {
                ASSERT_EQ(asked.size(), 1);
                EXPECT_TRUE(asked[0].startsWith(u"Could not get information about official modules repositories"_s))
                    << asked[0].toStdString();
            }
        }
    }
}

// Repositories for the window's tests: "Good" answers with one module,
// "Dead" cannot be reached, "Empty" answers with nothing; "Mine" is the
// reader's own.
struct TDlmRepoServer {
    // Sets the global iniFile in its constructor and drops it in its destructor, so a test
    // declares it before any window, which then goes first. The official list gives Good index 0,
    // Dead 1 and Empty 2. The /mine route is served but not listed: a test that wants it writes
    // its address to iniFile.
    TLocalHttpServer server;
    QString root;
    explicit TDlmRepoServer(const QString& rootDir) : root(rootDir)
    {
        iniFile = std::make_unique<TqVMemIniFileEx>(root + u"/config.ini"_s);
        const QByteArray catalogue = "<modules baseurl=\"http://127.0.0.1/\">\n<module identifier=\"m\" title=\"M\" "
                                     "url=\"m.zip\" vermajor=\"1\" verminor=\"0\" />\n</modules>\n";
        server.Route(u"/list"_s, TLocalHttpReply::Text(("<repository url=\"" + server.Url(u"/good"_s) +
                                                         "\" descr=\"Good\" />\n<repository url=\"http://127.0.0.1:1/"
                                                         "\" descr=\"Dead\" />\n<repository url=\"" +
                                                         server.Url(u"/empty"_s) + "\" descr=\"Empty\" />\n")
                                                            .toUtf8()));
        server.Route(u"/good"_s, TLocalHttpReply::Text(catalogue));
        server.Route(u"/mine"_s, TLocalHttpReply::Text(catalogue));
        server.Route(u"/empty"_s, TLocalHttpReply::Text(QByteArray()));
        iniFile->WriteString(u"general"_s, u"official.repositories.url"_s, server.Url(u"/list"_s));
        iniFile->WriteString(u"general"_s, u"check.for.new.titles.langs"_s, QString());
        iniFile->WriteString(u"general"_s, u"active.repository"_s, u"Good"_s);
    }
    ~TDlmRepoServer() { iniFile.reset(); }
};

// Finds a repository's menu entry by its object name, which ends in the index in the list. It
// gives null when there is no such entry, so callers assert on it before use.
QAction* DlmRepositoryItem(TfrmDownloadModulesWindow& w, int index)
{
    return w.findChild<QAction*>(u"cmdRepositories_"_s + QString::number(index));
}

// A catalogue that cannot be had, or comes back empty, is reported; the
// catalogue, the menu's check and the label stay with the repository shown.
TEST_F(Catalogue, FailedCatalogueKeepsTheOneShown)
{
    TDlmRepoServer repos(root->path());
    ASSERT_TRUE(repos.server.Listening());
    // 1 is Dead, where no connection is made, and 2 is Empty, where the answer has no content.
    // Both must leave the window as it was.
    for (const int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        QStringList asked;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) { return asked << text, IDOK; });
        TfrmDownloadModulesWindow w;
        ASSERT_TRUE(w.InitRepositories());
        ASSERT_EQ(w.RepositoryIdx(), 0);
        // The pointer is kept to compare identity later: the same model object must still be in
        // place, not a new one with equal contents.
        const TGridModel* shown = w.GridModel();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(DlmRepositoryItem(w, failing));
        // The request is finished when trigger returns, so the message can be checked right away
        // without running the event loop.
        DlmRepositoryItem(w, failing)->trigger();
        ASSERT_EQ(asked.size(), 1);
        // The opening 20 characters are enough to tell which message it is, without depending on
        // text filled in later in it.
        EXPECT_TRUE(asked[0].startsWith(_rcw(u"rc_dlm_modinfofail"_s).left(20))) << asked[0].toStdString();
        EXPECT_EQ(w.GridModel(), shown);
        EXPECT_EQ(w.RepositoryIdx(), 0);
        EXPECT_TRUE(DlmRepositoryItem(w, 0)->isChecked());
        EXPECT_FALSE(DlmRepositoryItem(w, failing)->isChecked());
        EXPECT_EQ(w.findChild<QLabel*>(u"lblCurrentRepository"_s)->text(), u"Good"_s);
        // A failed switch must not be saved either, or the next window would start with a
        // repository that gave nothing.
        EXPECT_EQ(iniFile->ReadString(u"general"_s, u"active.repository"_s, QString()), u"Good"_s);
    }
}

// A damaged answer is never shown as a catalogue, and the reader is told
// what was wrong with it; the firewall text only when nothing answered.
TEST_F(Catalogue, DamagedAnswersAreNamedNotShown)
{
    using L = TLocalHttpReply::TLength;
    TDlmRepoServer repos(root->path());
    ASSERT_TRUE(repos.server.Listening());
    // The sound answer from which most damaged ones are made. It has three modules, so that a cut
    // can leave some of them complete, and those must still not be shown.
    const QByteArray good = "<modules baseurl=\"http://127.0.0.1/\">\n"
                            "<module identifier=\"a\" title=\"A\" url=\"a.zip\" vermajor=\"1\" verminor=\"0\" />\n"
                            "<module identifier=\"b\" title=\"B\" url=\"b.zip\" vermajor=\"1\" verminor=\"0\" />\n"
                            "<module identifier=\"c\" title=\"C\" url=\"c.zip\" vermajor=\"1\" verminor=\"0\" />\n"
                            "</modules>\n<packages>\n</packages>\n";
    QByteArray random(4096, 0);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator rng(102);
    for (char& c : random)
        c = char(rng.bounded(256));
    // Builds a reply from a body, the way its length is announced, and the number of bytes after
    // which the connection is cut. The default of -1 leaves the body whole.
    const auto reply = [](const QByteArray& body, L length, qint64 cutAfter = -1) {
        TLocalHttpReply r = TLocalHttpReply::Text(body);
        r.length = length;
        r.cutAfter = cutAfter;
        return r;
    };
    TLocalHttpReply endless = reply(QByteArray(1024 * 1024, '<'), L::None);
    endless.endless = true;
    // The body has 20 bytes but claims 73,400,320, so the refusal has to come from the announced
    // length, before any such amount is received. The endless reply is the opposite case: no
    // length is given and only the bytes that arrive can show the excess.
    TLocalHttpReply announced = reply("<modules baseurl=\"\">", L::Custom);
    announced.customLength = QByteArray::number(70 * 1024 * 1024);
    // The 294 bytes of good at one per 20 ms take almost six seconds, while no pause comes near
    // the 500 ms set below. A limit on silence alone would never end this, so the case needs one
    // on the transfer as a whole.
    TLocalHttpReply trickle = reply(good, L::None);
    trickle.chunkSize = 1;
    trickle.chunkDelayMs = 20;
    // Works on a copy, because replace changes the array in place and good is used again below.
    // All three modules get the bad version, so none is left to show.
    const QByteArray outOfRange = QByteArray(good).replace("vermajor=\"1\"", "vermajor=\"70000\"");
    // The title value runs to 34,603,008 bytes and its quote is never closed, so a parser waiting
    // for the end of the attribute would have to hold all of it.
    const QByteArray hugeAttribute =
        "<modules baseurl=\"http://127.0.0.1/\">\n<module identifier=\"a\" title=\"" + QByteArray(33 << 20, 'x');
    // Five bytes into the attribute name, so the answer ends in "ident" inside the second tag,
    // with module a already complete.
    const qsizetype midTag = good.indexOf("identifier=\"b\"") + 5;
    // Here all three modules are complete and only the closing tag is missing. With no length
    // announced, that missing tag is the one sign that the answer was cut.
    const qsizetype beforeClose = good.indexOf("</modules>");

    const struct {
        const char* name;
        TLocalHttpReply reply;
        QString key;  // of the message; "" for none
        int rows;     // of the catalogue then shown; -1 for none
    } cases[] = {
        {"whole", reply(good, L::None), QString(), 3},
        {"random bytes", reply(random, L::Exact), u"rc_dlm_ans_notcatalogue"_s, -1},
        {"an HTML page", reply("<html><body>Not found</body></html>", L::Exact), u"rc_dlm_ans_notcatalogue"_s, -1},
        {"versions out of range", reply(outOfRange, L::Exact), u"rc_dlm_ans_unreadable"_s, -1},
        {"cut mid-tag, no length", reply(good, L::None, midTag), u"rc_dlm_ans_cut"_s, -1},
        {"cut before the close, no length", reply(good, L::None, beforeClose), u"rc_dlm_ans_cut"_s, -1},
        {"cut, with a length", reply(good, L::Exact, midTag), u"rc_dlm_ans_cut"_s, -1},
        {"70 MB announced", announced, u"rc_dlm_ans_toolarge"_s, -1},
        {"endless", endless, u"rc_dlm_ans_toolarge"_s, -1},
        {"an attribute of 33 MB", reply(hugeAttribute, L::None), u"rc_dlm_ans_toolarge"_s, -1},
        {"a byte at a time", trickle, u"rc_dlm_ans_tooslow"_s, -1},
        {"nothing", reply(QByteArray(), L::Exact), u"rc_dlm_modinfofail"_s, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Good is the active repository, so InitRepositories loads whatever this route now
        // answers. The list itself stays intact, which is why the call succeeds in every case,
        // even when no catalogue can be shown.
        repos.server.Route(u"/good"_s, c.reply);
        QStringList asked;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) { return asked << text, IDOK; });
        TfrmDownloadModulesWindow w;
        // Must be set before InitRepositories, which makes the requests. The short time keeps the
        // slow cases from holding up the test.
        w.RequestTimeoutMs = 500;
        ASSERT_TRUE(w.InitRepositories());
        const QString told = c.key.isEmpty() ? QString() : _rcw(c.key).replace(u"%s"_s, u"Good"_s);
        // Joining the recorded texts checks the wording and the number of messages together: a
        // second box would add a "|" and fail the comparison, and an empty key demands that there
        // was none.
        EXPECT_EQ(asked.join(u"|"_s).toStdString(), told.toStdString());
        if (c.rows < 0) {
            // A refused answer leaves no model at all, which is different from a model with no
            // rows.
            EXPECT_FALSE(w.GridModel());
        } else {
            ASSERT_TRUE(w.GridModel());
            EXPECT_EQ(w.GridModel()->GetRowCount(), c.rows);
        }
    }

    // The repository list: the cause, and the server that gave it.
    TLocalHttpReply slowList = reply("<repository url=\"http://127.0.0.1/x\" descr=\"X\" />\n", L::None);
    // 50 bytes at 20 ms each take about a second, again with no single pause near the 500 ms
    // limit.
    slowList.chunkSize = 1;
    slowList.chunkDelayMs = 20;
    const struct {
        const char* name;
        TLocalHttpReply reply;
        QString key;
    } lists[] = {
        {"random bytes", reply(random, L::Exact), u"rc_dlm_ans_notrepolist"_s},
        {"endless", endless, u"rc_dlm_ans_toolarge"_s},
        {"cut, with a length", reply(good, L::Exact, 10), u"rc_dlm_ans_cut"_s},
        {"a byte at a time", slowList, u"rc_dlm_ans_tooslow"_s},
        {"nothing", reply(QByteArray(), L::Exact), u"rc_dlm_repinfofail"_s},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(std::string("list: ") + c.name);
        repos.server.Route(u"/list"_s, c.reply);
        QStringList asked;
        TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) { return asked << text, IDOK; });
        TfrmDownloadModulesWindow w;
        w.RequestTimeoutMs = 500;
        // No repository of the reader's own is stored here, so a failed list leaves nothing to
        // work with and the call returns false.
        EXPECT_FALSE(w.InitRepositories());
        // No repository is known at this point, so the message names the host the list came from
        // instead of a description.
        EXPECT_EQ(asked.join(u"|"_s).toStdString(), _rcw(c.key).replace(u"%s"_s, u"127.0.0.1"_s).toStdString());
    }
}

// With the official list out of reach, the reader's own repositories are
// still listed, so the editor shows them and saving it keeps them.
TEST_F(Catalogue, EditingWithoutTheOfficialListKeepsOwnRepositories)
{
    TDlmRepoServer repos(root->path());
    // Replaces the address that TDlmRepoServer has just stored, so it has to follow the
    // constructor. Nothing can be reached there, which leaves the own repository alone in the
    // list.
    iniFile->WriteString(u"general"_s, u"official.repositories.url"_s, u"http://127.0.0.1:1/list"_s);
    iniFile->WriteString(u"DownloadRepositories"_s, u"r.1.url"_s, repos.server.Url(u"/mine"_s));
    iniFile->WriteString(u"DownloadRepositories"_s, u"r.1.descr"_s, u"Mine"_s);
    TfrmDownloadModulesWindow w;
    ASSERT_TRUE(w.InitRepositories());
    ASSERT_EQ(w.Repositories().size(), 1);
    QStringList listed;
    // Queued before the action is triggered, because the editor is modal and trigger does not
    // return until it is closed. The timer fires inside the editor's own event loop, reads the
    // list, adds an entry and accepts.
    QTimer::singleShot(0, &w, [&] {
        auto* editor = w.findChild<TfrmDownloadModulesRepositories*>();
        ASSERT_TRUE(editor);
        for (const TDLRepository& r : editor->GetRepositories())
            listed << r.Descr;
        TDLRepository local;
        local.Descr = u"Local"_s;
        local.URL = u"http://127.0.0.1/local"_s;
        editor->lst->addItem(new TRepository(local));
        editor->accept();
    });
    w.findChild<QAction*>(u"cmdEditRepositories"_s)->trigger();
    EXPECT_EQ(listed, QStringList{u"Mine"_s});
    // Both are read back from iniFile: the existing repository keeps its place as r.1 and the
    // added one follows as r.2. Had the editor opened with an empty list, saving it would have
    // lost the first.
    EXPECT_EQ(iniFile->ReadString(u"DownloadRepositories"_s, u"r.1.descr"_s, QString()), u"Mine"_s);
    EXPECT_EQ(iniFile->ReadString(u"DownloadRepositories"_s, u"r.2.descr"_s, QString()), u"Local"_s);
}

// The window speaks the reader's language; the column headers keep it when
// a catalogue refills the tree.
TEST_F(Catalogue, WindowIsTranslated)
{
    // A directory apart from "langs", to which the English texts are set back at the end. The
    // language file must be in it before the manager is pointed there and the language is chosen.
    const QString langs = root->filePath(u"langs-dlm"_s);
    QDir().mkpath(langs);
    qvtest::WriteAll(langs + u"/dlmtest.lng"_s,
                     "[_main_]\nname=Dlmtest\n[TfrmDownloadModules]\nCaption='Titel laden'\n"
                     "cmdDownload.Caption='Herunterladen...'\nvt.Header.Columns.(4).Text=Titel\n"
                     "cmdVisAll.Caption='Alle Titel'\nlblAddTitleLang.Caption='Spr.:'\n");
    g_polMgr->SetLangsDir(langs);
    g_polMgr->SetCurrentLang(u"dlmtest"_s);
    // The language manager is global, so English has to be restored even when the test stops
    // early, or later tests would compare against German texts. The window is declared after this
    // object and is gone by then.
    struct TBack {
        ~TBack() { qvtest::UseEnglishLocalization(root->filePath(u"langs"_s)); }
    } back;
    TfrmDownloadModulesWindow w;
    // Filling the tree after the window has been translated is the point here: the header checked
    // below must survive it.
    w.SetTDLModuleInfos({DlmMod(u"a"_s, 1, 0)}, {});
    EXPECT_EQ(w.windowTitle(), u"Titel laden"_s);
    EXPECT_EQ(w.findChild<QPushButton*>(u"cmdDownload"_s)->text(), u"Herunterladen..."_s);
    EXPECT_EQ(w.findChild<QToolButton*>(u"btnTitles"_s)->text(), u"Alle Titel"_s);
    EXPECT_EQ(w.findChild<QLabel*>(u"lblAddTitleLang"_s)->text(), u"Spr.:"_s);
    const auto* tree = w.findChild<QTreeView*>(u"vt"_s);
    EXPECT_EQ(tree->model()->headerData(4, Qt::Horizontal).toString(), u"Titel"_s);
    // The language file has no entry for column 6, so the English header stays: a partly
    // translated file changes only what it names.
    EXPECT_EQ(tree->model()->headerData(6, Qt::Horizontal).toString(), u"Author"_s);
}

// However narrow the window or wide the description pane, the controls
// above the tree do not overlap and the title column stays readable.
TEST_F(Catalogue, NarrowWindowKeepsControlsApart)
{
    // The smallest window, a wide one, and one whose description pane is asked to take 700 of 900
    // pixels, which leaves the least room for the controls above the tree.
    const struct {
        int width, height, pane;
    } cases[] = {{560, 380, 250}, {1180, 560, 400}, {900, 560, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        TfrmDownloadModulesWindow w;
        w.SetTDLModuleInfos({DlmMod(u"a"_s, 1, 0), DlmMod(u"b"_s, 1, 0, u"de"_s)}, {});
        w.resize(c.width, c.height);
        w.show();
        auto* splitter = w.findChild<QSplitter*>(u"splitter"_s);
        // The sizes are given for the pane first and the rest second. The splitter's width is
        // known only after the window has been resized and shown, so this comes after both.
        splitter->setSizes({c.pane, splitter->width() - c.pane});
        // Lets the layouts settle. Geometry read before this could still be that of the previous
        // sizes.
        QApplication::processEvents();
        // A layout's minimum size can make a window wider than was asked for, and then the checks
        // below would pass on a window that is not narrow at all.
        EXPECT_LE(w.width(), c.width);
        QList<QWidget*> bar;
        // geometry() is relative to a widget's parent, so the comparisons hold for widgets placed
        // directly in the window. Each name has to match an object name there, as the loop below
        // uses every pointer found.
        for (const char* name : {"lblCurrentRepository", "btnTitles", "btnGroupBY", "cmdExpandAll", "txtFilter",
                                 "lblAddTitleLang", "txtAddTitleLang"})
            bar << w.findChild<QWidget*>(QString::fromLatin1(name));
        for (int i = 0; i < bar.size(); ++i) {
            const QRect r = bar[i]->geometry();
            EXPECT_TRUE(w.rect().contains(r)) << bar[i]->objectName().toStdString();
            // Starting at i + 1 compares each pair once and never a widget with itself, which
            // would always intersect.
            for (int j = i + 1; j < bar.size(); ++j)
                EXPECT_FALSE(r.intersects(bar[j]->geometry()))
                    << bar[i]->objectName().toStdString() << " " << bar[j]->objectName().toStdString();
        }
        EXPECT_GE(w.txtAddTitleLang()->width(), 50);
        const auto* tree = w.findChild<QTreeView*>(u"vt"_s);
        // Tree columns are one higher than the model's constants, because column 0 of the tree
        // holds the tick box.
        const int title = tree->header()->sectionSize(TGridModel::COL_TITLE + 1);
        // The limit is in average characters of the tree's own font, so it holds whatever font the
        // platform gives.
        EXPECT_GE(title, tree->fontMetrics().averageCharWidth() * 24);
        // The title takes what the others leave: the columns fill the tree.
        EXPECT_GE(tree->header()->length(), tree->viewport()->width());
    }
}

}  // namespace

// The tree is a model over the catalogue (an item per cell made a
// catalogue of 10,000 titles hold the window for seconds). What the reader
// sees is unchanged: groups with their titles, the texts and ticks of each
// row, and a ticked, current row stays so across a sort and a filter that
// keeps it.
TEST_F(Catalogue, TheTreeShowsTheCatalogueAcrossSortAndFilter)
{
    TfrmDownloadModulesWindow w;
    // Set before the catalogue is filled in, so that the age of the rows is measured from the same
    // fixed time as in the other tests.
    w.NowOverride = [] { return kDlmNow; };
    w.SetTDLModuleInfos({DlmMod(u"a"_s, 1, 0), DlmMod(u"b"_s, 1, 0, u"en"_s, u"Commentary"_s), DlmMod(u"c"_s, 1, 0)}, {});
    auto* tree = w.findChild<QTreeView*>(u"vt"_s);
    ASSERT_TRUE(tree);
    QAbstractItemModel* m = tree->model();
    ASSERT_EQ(m->rowCount(), 2);  // grouped by type
    // Valid only until the rows are rearranged. After the sort and the filter the group is fetched
    // again with m->index(0, 0).
    const QModelIndex bibles = m->index(0, 0);
    EXPECT_EQ(bibles.data().toString(), u"Bible"_s);
    ASSERT_EQ(m->rowCount(bibles), 2);
    EXPECT_EQ(m->index(1, TGridModel::COL_TITLE + 1, bibles).data().toString(), u"c title"_s);
    // The abbreviation is not part of the title text but comes through a role of its own, already
    // in brackets.
    EXPECT_EQ(m->index(1, TGridModel::COL_TITLE + 1, bibles).data(Qt::UserRole + 2).toString(), u"(C)"_s);
    EXPECT_FALSE(m->index(1, TGridModel::COL_TITLE + 1, bibles).data(Qt::ToolTipRole).toString().isEmpty());
    // Ticked by the reader's click on the box, and made current.
    ASSERT_TRUE(m->setData(m->index(1, 0, bibles), Qt::Checked, Qt::CheckStateRole));
    // The second row in the Bible group is catalogue row 2, as row 1 is the commentary. Ticks are
    // reported by catalogue row, so they do not depend on where a title stands in the tree.
    EXPECT_EQ(w.SelectedIdxs(), QList<int>{2});
    tree->setCurrentIndex(m->index(1, 0, bibles));
    // Sorted by title (descending first): c before a.
    tree->header()->sectionClicked(TGridModel::COL_TITLE + 1);
    EXPECT_EQ(m->index(0, TGridModel::COL_TITLE + 1, m->index(0, 0)).data().toString(), u"c title"_s);
    // The current row was the second in its group and is now the first: it must follow the title,
    // not stay at the position.
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(TGridModel::COL_TITLE + 1).data().toString(), u"c title"_s);
    // Filtered to it, then back.
    auto* filter = w.findChild<QLineEdit*>(u"txtFilter"_s);
    ASSERT_TRUE(filter);
    filter->setText(u"c title"_s);
    // The filter has taken effect as soon as setText returns, with no event loop in between. The
    // Commentary group disappears, since a group without visible rows is not shown.
    ASSERT_EQ(m->rowCount(), 1);
    ASSERT_EQ(m->rowCount(m->index(0, 0)), 1);
    // The tick is read from the tree again, which shows that the rebuilt rows still take it from
    // the selection.
    EXPECT_EQ(m->index(0, 0, m->index(0, 0)).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(tree->currentIndex().siblingAtColumn(TGridModel::COL_TITLE + 1).data().toString(), u"c title"_s);
    // Clearing the text brings back both groups and both Bible rows, so the filter hides rows
    // without dropping them from the catalogue.
    filter->clear();
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->rowCount(m->index(0, 0)), 2);
}
