// Scenarios of the window as a whole: first start and restarts, damaged
// configuration, the splash, the layouts, the docks, the welcome screen, the
// tray, a second start handing over to the first, and the display going away.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <cstdio>
#include <unistd.h>

using namespace e2e;
using namespace Qt::StringLiterals;

// ---- First start and restarts ----

// A reader starts the program for the first time on a library of several
// Bibles: one window on the screen, one Bible view with a tab per Bible,
// showing Genesis 1:1 in the first Bible (the whole KJV, which its file
// puts first); the reader's first "John 3:16" shows the verse.
TEST_F(E2eTest, FirstStartShowsGenesis)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QJsonObject state = App().LastState();
    const std::string seen = Describe(state).toStdString();
    EXPECT_EQ(Views(state).size(), 1) << seen;
    EXPECT_TRUE(ShowsVerse(state, 1, 1, 1)) << seen;
    const QJsonObject view = ActiveView(state);
    EXPECT_EQ(view.value(u"bibleFile"_s).toString(), u"kjv.ont"_s) << seen;
    EXPECT_EQ(view.value(u"tab"_s).toInt(), 0) << seen;
    EXPECT_TRUE(Text(view).contains(u"beginning"_s) && Text(view).contains(u"firmament"_s)) << seen;
    // A tab per Bible, then Column Text, Compare and Verse list.
    EXPECT_EQ(view.value(u"tabs"_s).toArray().size(), 8) << seen;
    EXPECT_TRUE(FillsTheReader(view)) << seen;
    EXPECT_TRUE(state.value(u"activeModal"_s).toObject().isEmpty()) << seen;
    const TWidget window = App().FindWidget(u"MainReaderForm"_s);
    ASSERT_TRUE(window.valid());
    EXPECT_TRUE(QRect(0, 0, 1280, 900).contains(window.rect())) << "the window lies off the screen";

    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16)) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(Text(ActiveView(App().LastState())).contains(u"loved"_s))
        << Describe(App().LastState()).toStdString();
}

// After File > Exit the next start shows the same Bible at the same verse.
TEST_F(E2eTest, RestartAfterCloseKeepsTheBibleAndVerse)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Acts 2:1"_s, 44, 2, 1));
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(App().Start());
    EXPECT_TRUE(App().WaitFor(u"the WEB at Acts 2:1 again"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 44, 2, 1) && ActiveView(s).value(u"bible"_s).toString() == u"web"_s;
    }));
}

// A run killed after an earlier one had ended normally: the next start
// shows a Bible view.
TEST_F(E2eTest, RestartAfterKillShowsABibleView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(GoTo(App(), u"Ps 23:1"_s, 19, 23, 1));
    App().Kill();

    ASSERT_TRUE(App().Start());
    EXPECT_TRUE(App().WaitFor(u"a Bible view showing a verse after the kill"_s, ShowsAVerse));
}

// The very first run killed (power cut, crash): config.ini is made from the
// template at the first start and holds no layout until a normal end, and
// the next start must still show a Bible view.
TEST_F(E2eTest, RestartAfterTheFirstRunWasKilledShowsABibleView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    App().Kill();

    ASSERT_TRUE(App().Start());
    EXPECT_TRUE(App().WaitFor(u"a Bible view showing a verse after the kill"_s, ShowsAVerse));
}

// A saved window place the screen shows only in part (a larger monitor
// unplugged since, a hand-edited file): the main window comes back whole on
// the screen, and the next start finds it there again.
TEST_F(E2eTest, MainWindowSavedOffTheScreenComesBackWhole)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().Close());
    for (const auto& [key, value] : {std::pair{u"pos.ws"_s, u"0"_s}, std::pair{u"pos.Left"_s, u"800"_s},
                                     std::pair{u"pos.Top"_s, u"-350"_s}, std::pair{u"pos.Width"_s, u"900"_s},
                                     std::pair{u"pos.Height"_s, u"600"_s}})
        ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"general"_s, key, value));

    const auto onTheScreen = [&](const char* when) -> testing::AssertionResult {
        const TWidget main = WindowOfClass(App().Widgets(), u"TMainReaderForm"_s);
        if (!main.valid())
            return testing::AssertionFailure() << "no main window " << when;
        const QRect r = main.rect();
        // The Xvfb screen of the scenarios is 1280 x 900.
        if (!QRect(0, 0, 1280, 900).contains(r))
            return testing::AssertionFailure() << "the main window is at " << r.x() << "," << r.y() << " "
                                               << r.width() << "x" << r.height() << " " << when;
        if (std::abs(r.width() - 900) > 2 || r.height() < 500)
            return testing::AssertionFailure() << "the main window lost its size: " << r.width() << "x"
                                               << r.height() << " " << when;
        return testing::AssertionSuccess();
    };
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    EXPECT_TRUE(onTheScreen("after a start from a place half off the screen"));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    EXPECT_TRUE(onTheScreen("at the next start"));
}

namespace {

QJsonArray DockPanels(const QJsonObject& state)
{
    return state.value(u"docks"_s).toObject().value(u"panels"_s).toArray();
}

QJsonObject DockPanel(const QJsonObject& state, const QString& name)
{
    for (const QJsonValue& v : DockPanels(state))
        if (v.toObject().value(u"name"_s).toString() == name)
            return v.toObject();
    return {};
}

}  // namespace

// A book view and a Bible search view opened by the reader come back after
// a restart in the places they had, the book view at its module, the search
// view with its query on the page it showed.
TEST_F(E2eTest, BookAndSearchViewsComeBackWhereTheyWereAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view at a module"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"module"_s).toString().isEmpty() && BookViewPartsShown(BookView(s));
    })) << Describe(App().LastState()).toStdString();
    // A topic of its own, from the tree.
    const QJsonArray rows = BookView(App().LastState()).value(u"rows"_s).toArray();
    ASSERT_GE(rows.size(), 2);
    const int tid = rows.at(1).toObject().value(u"tid"_s).toInt();
    Click(At(rows.at(1).toObject()));
    ASSERT_TRUE(App().WaitFor(u"the topic shown"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == tid;
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"actNewSearchView"_s));
    TWidget place;
    ASSERT_TRUE(App().WaitForWidget(u"rc_wctx_dockto"_s, place));
    TWidget label;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"text"_s).toString() == u"Right column"_s)
            label = TWidget{v.toObject()};
    ASSERT_TRUE(label.valid()) << "the placement menu has no \"Right column\"";
    Click(QPoint(label.rect().left() + 24, label.rect().bottom() + 24));
    ASSERT_TRUE(App().WaitFor(u"a search view"_s, [](const QJsonObject& s) { return !SearchView(s).isEmpty(); }))
        << Describe(App().LastState()).toStdString();
    const QString view = SearchView(App().LastState()).value(u"name"_s).toString();
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Type(u"love"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the search done"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return !sv.value(u"running"_s).toBool() && sv.value(u"versesFound"_s).toInt() > 0 &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"before"_s);

    const QJsonObject before = App().LastState();
    const QString module = BookView(before).value(u"module"_s).toString();
    const QString bookPanel = u"_book_view_dock_1"_s, searchPanel = u"_search_view_dock_1"_s;
    const QString bookDock = DockPanel(before, bookPanel).value(u"dock"_s).toString();
    const QString searchDock = DockPanel(before, searchPanel).value(u"dock"_s).toString();
    const int page = SearchView(before).value(u"tab"_s).toInt();
    ASSERT_FALSE(bookDock.isEmpty());
    ASSERT_EQ(searchDock, u"mdckRight"_s);
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"both views back in their places"_s, [&](const QJsonObject& s) {
        // The commentary follows the Bible view's verse at the start: its
        // module comes back, its entry is the verse's.
        return BookView(s).value(u"module"_s).toString() == module && BookView(s).value(u"topic"_s).toInt() > 0 &&
               !SearchView(s).isEmpty() && SearchView(s).value(u"query"_s).toString() == u"love"_s && DockPanel(s, bookPanel).value(u"dock"_s).toString() == bookDock &&
               DockPanel(s, searchPanel).value(u"dock"_s).toString() == searchDock &&
               DockPanel(s, searchPanel).value(u"visible"_s).toBool() && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(SearchView(App().LastState()).value(u"tab"_s).toInt(), page);
    KeepShot(u"after"_s);
}

// A book view left floating is floating again at the next start (the end
// of the program once closed it as if the reader had).
TEST_F(E2eTest, AFloatingBookViewComesBackAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    Key(u"F12"_s);
    ASSERT_TRUE(App().WaitFor(u"the placement popup"_s,
                              [](const QJsonObject& s) { return !s.value(u"activePopup"_s).toObject().isEmpty(); }));
    Key(u"f"_s);
    ASSERT_TRUE(App().WaitFor(u"a book view"_s, [](const QJsonObject& s) { return !BookView(s).isEmpty(); }));
    KeepShot(u"floating"_s);
    // The reader makes the new floating view larger; it comes back so.
    const auto floatingPanel = [](const QJsonObject& s) {
        for (const QJsonValue& v : DockPanels(s))
            if (v.toObject().value(u"dock"_s).toString() == u"floating"_s && v.toObject().value(u"visible"_s).toBool())
                return v.toObject();
        return QJsonObject();
    };
    XdotoolOnWindowsTitled(App(), u"Book view"_s, u"windowsize"_s, {u"640"_s, u"480"_s});
    ASSERT_TRUE(App().WaitFor(u"the floating view made larger"_s, [&](const QJsonObject& s) {
        return floatingPanel(s).value(u"w"_s).toInt() == 640;
    })) << Describe(App().LastState()).toStdString();
    const int height = floatingPanel(App().LastState()).value(u"h"_s).toInt();
    KeepShot(u"floating-larger"_s);
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the book view again, as large"_s, [&](const QJsonObject& s) {
        const QJsonObject p = floatingPanel(s);
        return !p.isEmpty() && !BookView(s).isEmpty() && p.value(u"w"_s).toInt() == 640 &&
               p.value(u"h"_s).toInt() == height;
    }))
        << Describe(App().LastState()).toStdString();
    KeepShot(u"floating-after-restart"_s);
}

// ---- A damaged configuration ----

namespace {

// Runs the program once to a normal end, damages its config.ini, starts it
// again and closes every message box with Enter, as a reader would; then a
// Bible view must show a verse.
void StartWithDamagedConfiguration(TProgram& app, const std::function<QByteArray(const QByteArray&)>& damage)
{
    ASSERT_TRUE(StartAndWaitForAVerse(app));
    ASSERT_TRUE(GoTo(app, u"Isa 40:31"_s, 23, 40, 31));
    ASSERT_TRUE(app.Close());
    QFile config(app.ConfigFile());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly)) << app.ConfigFile().toStdString();
    const QByteArray damaged = damage(config.readAll());
    config.close();
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(damaged);
    config.close();

    ASSERT_TRUE(app.Start());
    for (int boxes = 0; boxes < 5; ++boxes) {
        ASSERT_TRUE(app.WaitFor(u"a Bible view or a message box"_s, [](const QJsonObject& s) {
            return ShowsAVerse(s) || !s.value(u"activeModal"_s).toObject().isEmpty();
        }));
        const QJsonObject box = app.LastState().value(u"activeModal"_s).toObject();
        if (box.isEmpty())
            break;
        std::printf("message box at start: %s\n", qPrintable(box.value(u"text"_s).toString()));
        Key(u"Return"_s);
        ASSERT_TRUE(app.WaitFor(u"the message box to close"_s,
                                [&](const QJsonObject& s) { return s.value(u"activeModal"_s).toObject() != box; }));
    }
    EXPECT_TRUE(app.WaitFor(u"a Bible view showing a verse"_s, ShowsAVerse));
}

}  // namespace

// A config.ini overwritten with junk does not keep the program from starting
// with a Bible view.
TEST_F(E2eTest, ConfigurationOfJunkStillStarts)
{
    StartWithDamagedConfiguration(App(), [](const QByteArray& good) {
        QByteArray junk(good.size(), '\0');
        for (qsizetype i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919 + 13) % 251);
        return junk;
    });
}

// A config.ini cut in half (a save that stopped in the middle): the start
// shows a Bible view although the half that is left lost the layout.
TEST_F(E2eTest, ConfigurationCutInHalfStillShowsABibleView)
{
    StartWithDamagedConfiguration(App(), [](const QByteArray& good) { return good.left(good.size() / 2); });
}

// ---- The start-up splash and the welcome screen ----

namespace {

// The splash's colours fill most of r on the screen: it is painted there
// and nothing lies over it.
bool SplashPaintedAt(const QRect& r)
{
    const QImage screen = GrabScreen();
    if (screen.isNull() || !screen.rect().contains(r))
        return false;
    int blue = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 4)
        for (int x = r.left(); x <= r.right(); x += 4) {
            const QColor c = screen.pixelColor(x, y);
            blue += c.blue() > 80 && c.blue() > c.red() + 50;
            ++all;
        }
    return all > 0 && blue * 10 >= all * 8;
}

}  // namespace

// The reader starts the program on a library that takes a while to load
// (a topical dictionary whose word index is built at this start): the
// start-up splash shows the picture, the version and what the program is
// busy with, and it goes when the main window comes. A Bible made for a
// later version of the program holds the start with its message, which is
// moved aside so that the splash can be looked at.
TEST_F(E2eTest, StartupSplashShowsWhileTheLibraryLoads)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    ASSERT_TRUE(QDir().mkpath(folder + u"/Books"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/web.ont"_s, folder + u"/Bibles/web.ont"_s));
    // From the library as it was made: no program has built its index yet.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_E2E_LIBRARY) + u"/Books/naves.dct.qvm"_s,
                            folder + u"/Books/naves.dct.qvm"_s));
    QFile web(ProgramFolder() + u"/Bibles/web.ont"_s);
    ASSERT_TRUE(web.open(QIODevice::ReadOnly));
    QByteArray later = web.readAll();
    ASSERT_TRUE(later.contains("\nrequires=0.1.0.0\n"));
    later.replace("\nrequires=0.1.0.0\n", "\nrequires=99.0.0.0\n");
    QFile laterFile(folder + u"/Bibles/later.ont"_s);
    ASSERT_TRUE(laterFile.open(QIODevice::WriteOnly) && laterFile.write(later) == later.size());
    laterFile.close();

    App().SetProgramFolder(folder);
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the message about the Bible for a later version"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"later.ont"_s);
    }));
    QJsonArray widgets = App().Widgets();
    const TWidget splash = WindowOfClass(widgets, u"TfrmStartup"_s);
    ASSERT_TRUE(splash.valid()) << "no start-up splash on the screen";
    TWidget box = WindowOfClass(widgets, u"QMessageBox"_s);
    ASSERT_TRUE(box.valid());
    EXPECT_EQ(splash.name(), u"frmStartup"_s);

    // The whole splash on the screen, every text of it on its picture.
    const QRect shown = splash.rect();
    EXPECT_TRUE(QRect(0, 0, 1280, 900).contains(shown)) << "the splash lies off the screen";
    QHash<QString, QString> texts;
    for (const TWidget& w : WidgetsOfWindow(widgets, splash)) {
        texts.insert(w.name(), w.info.value(u"text"_s).toString());
        if (w.name() != splash.name()) {
            EXPECT_TRUE(shown.contains(w.rect())) << w.name().toStdString() << " sticks out of the splash";
        }
    }
    // The new Bible's verse index was built just before its message.
    EXPECT_EQ(texts.value(u"lblStatus"_s), u"Building the verse index of \"later.ont\""_s)
        << texts.value(u"lblStatus"_s).toStdString();
    EXPECT_TRUE(texts.value(u"lblVersion"_s).startsWith(u"Version "_s)) << texts.value(u"lblVersion"_s).toStdString();
    EXPECT_TRUE(texts.contains(u"prBar"_s));
    EXPECT_TRUE(texts.contains(u"img"_s));

    // The message goes to the corner of the screen, off the splash.
    MoveWindow(box.info.value(u"wid"_s).toString(), QPoint(0, 0));
    ASSERT_TRUE(App().WaitFor(u"the message moved off the splash"_s, [&](const QJsonObject&) {
        box = WindowOfClass(App().Widgets(), u"QMessageBox"_s);
        return box.valid() && !box.rect().intersects(shown);
    }));
    QElapsedTimer painted;
    painted.start();
    while (!SplashPaintedAt(shown) && painted.elapsed() < Scaled(kWaitMs) && App().Running())
        QThread::msleep(kPollMs);
    ASSERT_TRUE(SplashPaintedAt(shown)) << "the splash was not painted";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(SaveScreen(ShotFolder() + u'/' + QString::fromUtf8(test->test_suite_name()) + u'.' +
                           QString::fromUtf8(test->name()) + u".splash.png"_s));

    // The reader answers; the program goes on with the other Bible, and the
    // splash is gone when the main window shows it.
    widgets = App().Widgets();
    box = WindowOfClass(widgets, u"QMessageBox"_s);
    TWidget ok;
    for (const TWidget& w : WidgetsOfWindow(widgets, box))
        if (w.info.value(u"class"_s).toString() == u"QPushButton"_s)
            ok = w;
    ASSERT_TRUE(ok.valid()) << "no button on the message";
    Click(ok.center());
    ASSERT_TRUE(App().WaitFor(u"a Bible view showing a verse"_s, ShowsAVerse));
    EXPECT_EQ(ActiveView(App().LastState()).value(u"bible"_s).toString(), u"web"_s);
    EXPECT_FALSE(WindowOfClass(App().Widgets(), u"TfrmStartup"_s).valid()) << "the splash stayed after the start";
}

namespace {

// Opens the Layout menu's submenu or item named entry from the menu bar,
// then, for a submenu, clicks its item named item.
testing::AssertionResult ClickLayoutMenu(TProgram& app, const QString& entry, const QString& item = {})
{
    if (testing::AssertionResult r = app.ClickMenuItem(u"cmdLayout"_s, entry); !r || item.isEmpty())
        return r;
    TWidget found;
    const bool open = app.WaitFor(u"the item "_s + item + u" in "_s + entry, [&](const QJsonObject&) {
        for (const QJsonValue& v : app.Widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != entry)
                continue;
            for (const QJsonValue& a : w.value(u"actions"_s).toArray())
                if (a.toObject().value(u"name"_s).toString() == item) {
                    found = TWidget{a.toObject()};
                    return !found.rect().isEmpty();
                }
        }
        return false;
    });
    if (!open)
        return testing::AssertionFailure() << "no item " << item.toStdString() << " in " << entry.toStdString();
    Click(found.center());
    return testing::AssertionSuccess();
}

}  // namespace

// A first start with no configuration, in a program folder that carries the
// layout templates: the welcome dialog opens over the window on Default; the
// reader picks Beginner and Go, reads the note and has one Bible view with
// the Bible tree. The Layout menu lists the nine templates, and each of
// them, chosen there, builds the views its caption names.
TEST_F(E2eTest, FirstStartWelcomeScreenAppliesTheChosenLayout)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_EQ(AddLayoutTemplates(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/web.ont"_s, folder + u"/Bibles/web.ont"_s));
    App().SetProgramFolder(folder);
    ASSERT_TRUE(App().Start());

    TWidget beginner;
    ASSERT_TRUE(App().WaitForWidget(u"tabBeginner"_s, beginner)) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(App().FindWidget(u"tabDefault"_s, u"frmWelcome"_s).info.value(u"checked"_s).toBool())
        << "the dialog opens on Default";
    ASSERT_TRUE(App().WaitFor(u"the welcome dialog as the modal window"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == u"frmWelcome"_s;
    })) << Describe(App().LastState()).toStdString();
    const TWidget dialog = WindowOfClass(App().Widgets(), u"TfrmWelcome"_s);
    ASSERT_TRUE(dialog.valid());
    EXPECT_TRUE(QRect(0, 0, 1280, 900).contains(dialog.rect())) << "the dialog lies off the screen";
    KeepShot(u"welcome-default"_s);
    Click(beginner.center());
    ASSERT_TRUE(App().WaitFor(u"the Beginner tab chosen"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"tabBeginner"_s, u"frmWelcome"_s).info.value(u"checked"_s).toBool();
    }));
    KeepShot(u"welcome-beginner"_s);
    ASSERT_TRUE(App().ClickWidget(u"btnGo"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the note that the layout is ready"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Your layout is ready"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"Return"_s);

    const auto treeShown = [](const QJsonObject& s) {
        for (const QJsonValue& p : s.value(u"docks"_s).toObject().value(u"panels"_s).toArray())
            if (p.toObject().value(u"name"_s).toString() == u"_dck_panel_bible_tree"_s)
                return p.toObject().value(u"visible"_s).toBool();
        return false;
    };
    const auto count = [](const QJsonObject& s, const char* kind) {
        return int(s.value(QString::fromLatin1(kind)).toArray().size());
    };
    ASSERT_TRUE(App().WaitFor(u"the Beginner arrangement"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && count(s, "views") == 1 && count(s, "bookViews") == 0 &&
               count(s, "searchViews") == 0 && count(s, "bookSearchViews") == 0 && treeShown(s) && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"beginner"_s);

    // The nine templates in the Layout menu, each building its views.
    ASSERT_TRUE(App().ClickMenuItem(u"cmdLayout"_s, u"cmdPredefinedLayouts"_s));
    QStringList captions;
    ASSERT_TRUE(App().WaitFor(u"the templates submenu"_s, [&](const QJsonObject&) {
        captions.clear();
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"name"_s).toString() == u"cmdPredefinedLayouts"_s &&
                v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
                for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                    captions << a.toObject().value(u"text"_s).toString();
        return captions.size() == 9;
    })) << captions.join(u"\n"_s).toStdString();
    EXPECT_EQ(captions.first(), u"1. Beginner (Bible+Tree)"_s);
    EXPECT_EQ(captions.last(), u"9. qV7 (Bible Column+Bible+Tree+Search+Book X2)"_s);
    KeepShot(u"templates-menu"_s);
    Key(u"Escape"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));

    struct Case {
        int bibles, books, searches, bookSearches;
        bool tree;
    };
    const QList<Case> cases = {{1, 0, 0, 0, true},  {1, 0, 1, 0, true},  {1, 1, 1, 1, true},
                               {1, 2, 1, 0, true},  {1, 2, 0, 0, true},  {1, 2, 1, 0, false},
                               {2, 2, 0, 0, false}, {2, 2, 1, 1, false}, {2, 2, 1, 0, true}};
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(captions.value(i).toStdString());
        ASSERT_TRUE(ClickLayoutMenu(App(), u"cmdPredefinedLayouts"_s, u"__deflayout__"_s + QString::number(i + 1)));
        ASSERT_TRUE(App().WaitFor(u"the template's views"_s, [&](const QJsonObject& s) {
            return count(s, "views") == c.bibles && count(s, "bookViews") == c.books &&
                   count(s, "searchViews") == c.searches && count(s, "bookSearchViews") == c.bookSearches &&
                   treeShown(s) == c.tree && ShowsAVerse(s);
        })) << Describe(App().LastState()).toStdString();
        KeepShot(u"template-"_s + QString::number(i + 1));
    }
}

// ---- The Layout menu ----

namespace {

int BookViewCount(const QJsonObject& state) { return int(state.value(u"bookViews"_s).toArray().size()); }

// Answers the open file dialog with a path typed into its name box.
testing::AssertionResult AnswerFileDialog(TProgram& app, const QString& path)
{
    TWidget name;
    if (testing::AssertionResult r = app.WaitForWidget(u"fileNameEdit"_s, name); !r)
        return r;
    Click(name.center());
    Key(u"ctrl+a"_s);
    Type(path);
    Key(u"Return"_s);
    return app.WaitFor(u"the file dialog closed"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty();
    });
}

}  // namespace

// A reader saves the window as a layout (the proposed "User layout 1"),
// adds a book view and saves that as "User layout 2", exports it to
// "my.lyt.lyt" (written as "my.lyt"), switches back to the first layout
// (the book view goes) and imports the file as "Home", which brings the
// book view back and joins the menu.
TEST_F(E2eTest, LayoutsAreSavedSwitchedExportedAndImported)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_EQ(BookViewCount(App().LastState()), 0);
    ASSERT_TRUE(ClickLayoutMenu(App(), u"cmdSaveCurrentLayout"_s, u"actLtSaveAs"_s));

    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view"_s, [](const QJsonObject& s) { return BookViewCount(s) == 1; }));
    ASSERT_TRUE(ClickLayoutMenu(App(), u"cmdSaveCurrentLayout"_s, u"actLtSaveAs"_s));

    // The menu lists both, the second as the last used one.
    ASSERT_TRUE(App().ClickMenuItem(u"cmdLayout"_s, u"cmdSaveCurrentLayout"_s));
    ASSERT_TRUE(App().WaitFor(u"both layouts to replace"_s, [&](const QJsonObject&) {
        QStringList items;
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"name"_s).toString() == u"cmdSaveCurrentLayout"_s)
                for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                    items << a.toObject().value(u"text"_s).toString();
        return items.contains(u"'User layout 1'"_s) && items.contains(u"'User layout 2'"_s) &&
               items.contains(u"as: 'User layout 3'"_s);
    }));
    KeepShot(u"save-menu"_s);
    Key(u"Escape"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));

    const QString exported = App().Home() + u"/my.lyt"_s;
    ASSERT_TRUE(ClickLayoutMenu(App(), u"actLtExport"_s));
    ASSERT_TRUE(AnswerFileDialog(App(), App().Home() + u"/my.lyt.lyt"_s));
    ASSERT_TRUE(App().WaitFor(u"my.lyt written"_s, [&](const QJsonObject&) { return QFile::exists(exported); }));
    EXPECT_FALSE(QFile::exists(App().Home() + u"/my.lyt.lyt"_s));
    ASSERT_TRUE(QFile::copy(exported, App().Home() + u"/Home.lyt"_s));

    ASSERT_TRUE(ClickLayoutMenu(App(), u"__layout__1"_s));
    ASSERT_TRUE(App().WaitFor(u"the first layout: no book view"_s, [](const QJsonObject& s) {
        return BookViewCount(s) == 0 && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(ClickLayoutMenu(App(), u"actLtImport"_s));
    ASSERT_TRUE(AnswerFileDialog(App(), App().Home() + u"/Home.lyt"_s));
    ASSERT_TRUE(App().WaitFor(u"the imported layout with its book view"_s, [](const QJsonObject& s) {
        return BookViewCount(s) == 1 && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();

    // The Layout menu lists the imported layout by its file's name.
    TWidget entry;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"class"_s).toString() == u"QMenuBar"_s)
            for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                if (a.toObject().value(u"name"_s).toString() == u"cmdLayout"_s)
                    entry = TWidget{a.toObject()};
    ASSERT_TRUE(entry.valid());
    Click(entry.center());
    ASSERT_TRUE(App().WaitFor(u"the Layout menu with three layouts"_s, [&](const QJsonObject&) {
        QStringList items;
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"name"_s).toString() == u"cmdLayout"_s &&
                v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
                for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                    items << a.toObject().value(u"text"_s).toString();
        return items.contains(u"Home"_s) && items.contains(u"User layout 1"_s) && items.contains(u"User layout 2"_s);
    }));
    KeepShot(u"layout-menu"_s);
    Key(u"Escape"_s);
}

// ---- Docks: dock-to menu, maximise and minimise, activation, captions ----

namespace {

// The panel of the active Bible view.
QString ActivePanelName(const QJsonObject& state)
{
    for (const QJsonValue& v : DockPanels(state)) {
        const QJsonObject p = v.toObject();
        if (p.value(u"active"_s).toBool() && p.value(u"name"_s).toString().startsWith(u"_bible_view_dock_"_s))
            return p.value(u"name"_s).toString();
    }
    return {};
}

QRect PanelRect(const QJsonObject& p)
{
    return QRect(p.value(u"x"_s).toInt(), p.value(u"y"_s).toInt(), p.value(u"w"_s).toInt(), p.value(u"h"_s).toInt());
}

// Opens the system menu of a panel (the arrow at the left of its caption).
testing::AssertionResult OpenSystemMenu(TProgram& app, const QString& panel)
{
    if (testing::AssertionResult r = app.ClickWidget(u"SystemItem"_s, panel); !r)
        return r;
    return app.WaitFor(u"the system menu of "_s + panel,
                       [](const QJsonObject& s) { return !s.value(u"activePopup"_s).toObject().isEmpty(); });
}

}  // namespace

// A reader moves the Bible tree from the left column to the right one
// through "Dock to" of its system menu: hovering the right column's cell
// shows the guide, the click docks the tree there.
TEST_F(E2eTest, DockToMenuMovesAViewToTheChosenColumn)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString tree = u"_dck_panel_bible_tree"_s;
    ASSERT_TRUE(App().WaitFor(u"the tree in the left column"_s, [&](const QJsonObject& s) {
        return DockPanel(s, tree).value(u"dock"_s).toString() == u"mdckLeft"_s;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(OpenSystemMenu(App(), tree));
    ASSERT_TRUE(App().ClickMenuEntry(u"Dock to"_s));
    TWidget cell;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette1"_s, cell));
    MoveTo(cell.center());
    ASSERT_TRUE(App().WaitFor(u"the guide over the right edge"_s, [](const QJsonObject& s) {
        return s.value(u"docks"_s).toObject().value(u"guideVisible"_s).toBool();
    }));
    KeepShot(u"dock-to-guide"_s);
    Click(cell.center());
    ASSERT_TRUE(App().WaitFor(u"the tree in the right column"_s, [&](const QJsonObject& s) {
        const QJsonObject p = DockPanel(s, tree);
        return p.value(u"dock"_s).toString() == u"mdckRight"_s && p.value(u"visible"_s).toBool() &&
               !s.value(u"docks"_s).toObject().value(u"guideVisible"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    // It stands right of the Bible view.
    const QJsonObject s = App().LastState();
    EXPECT_GT(PanelRect(DockPanel(s, tree)).left(), PanelRect(DockPanel(s, ActivePanelName(s))).right());
    KeepShot(u"tree-docked-right"_s);
}

// "Maximize current view" gives the Bible view the whole middle of the
// window (the tree goes); "Minimize current view" first restores it, then
// puts it on the "Views" bar; the same command brings it back where it was.
TEST_F(E2eTest, MaximiseMinimiseAndRestoreAView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"an active Bible view panel"_s,
                              [](const QJsonObject& s) { return !ActivePanelName(s).isEmpty(); }))
        << Describe(App().LastState()).toStdString();
    const QString view = ActivePanelName(App().LastState());
    const QRect normal = PanelRect(DockPanel(App().LastState(), view));
    // The reader clicks the view first: the commands act on the view
    // clicked last.
    Click(normal.center());
    const QString tree = u"_dck_panel_bible_tree"_s;

    ASSERT_TRUE(App().ClickButtonOf(u"actMaximizeView"_s));
    ASSERT_TRUE(App().WaitFor(u"the view maximised"_s, [&](const QJsonObject& s) {
        const QJsonObject p = DockPanel(s, view);
        return p.value(u"maximized"_s).toBool() && !DockPanel(s, tree).value(u"visible"_s).toBool() &&
               PanelRect(p).width() > normal.width();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"maximised"_s);

    ASSERT_TRUE(App().ClickButtonOf(u"actMinimizeView"_s));
    ASSERT_TRUE(App().WaitFor(u"the view minimised on the Views bar"_s, [&](const QJsonObject& s) {
        const QJsonObject p = DockPanel(s, view);
        return p.value(u"minimized"_s).toBool() && !p.value(u"maximized"_s).toBool() &&
               p.value(u"dock"_s).toString() == u"tlbxMinViewsStrip"_s && DockPanel(s, tree).value(u"visible"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"minimised"_s);

    ASSERT_TRUE(App().ClickButtonOf(u"actMinimizeView"_s));
    ASSERT_TRUE(App().WaitFor(u"the view back in the middle"_s, [&](const QJsonObject& s) {
        const QJsonObject p = DockPanel(s, view);
        return !p.value(u"minimized"_s).toBool() && p.value(u"dock"_s).toString() == u"mdckMain"_s &&
               PanelRect(p) == normal;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"restored"_s);
}

// With two Bible views only the clicked one is current (its keys live),
// and its caption is painted in the active colour; a caption scheme chosen
// in the system menu repaints every caption.
TEST_F(E2eTest, TheClickedViewIsCurrentAndCaptionSchemesShow)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().WaitFor(u"an active Bible view panel"_s,
                              [](const QJsonObject& s) { return !ActivePanelName(s).isEmpty(); }));
    const QString first = ActivePanelName(App().LastState());
    // A second view, floated from its placement popup.
    Key(u"F11"_s);
    ASSERT_TRUE(App().WaitFor(u"the placement popup"_s,
                              [](const QJsonObject& s) { return !s.value(u"activePopup"_s).toObject().isEmpty(); }));
    KeepShot(u"new-view-popup"_s);
    Key(u"f"_s);
    ASSERT_TRUE(App().WaitFor(u"a floating second view"_s, [&](const QJsonObject& s) {
        return Views(s).size() == 2 && DockPanels(s).size() >= 3;
    })) << Describe(App().LastState()).toStdString();
    QString second;
    for (const QJsonValue& v : DockPanels(App().LastState()))
        if (v.toObject().value(u"dock"_s).toString() == u"floating"_s)
            second = v.toObject().value(u"name"_s).toString();
    ASSERT_FALSE(second.isEmpty()) << Describe(App().LastState()).toStdString();

    struct Step {
        QString click, current, other;
    } const steps[] = {{first, first, second}, {second, second, first}, {first, first, second}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.click.toStdString());
        const QRect r = PanelRect(DockPanel(App().LastState(), st.click));
        Click(QPoint(r.center().x(), r.top() + r.height() / 2));
        ASSERT_TRUE(App().WaitFor(u"the clicked view current"_s, [&](const QJsonObject& s) {
            const QJsonObject c = DockPanel(s, st.current), o = DockPanel(s, st.other);
            return c.value(u"current"_s).toBool() && c.value(u"active"_s).toBool() && !o.value(u"current"_s).toBool() &&
                   !o.value(u"active"_s).toBool();
        })) << QJsonDocument(DockPanels(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    }
    // Active and inactive captions differ in their drawing colour.
    EXPECT_NE(DockPanel(App().LastState(), first).value(u"drawColor"_s), DockPanel(App().LastState(), second).value(u"drawColor"_s));

    // A view's own keys act in the view clicked last, never in the other:
    // Compare in the first, the verse list in the second, the first Bible
    // in the first again.
    const auto viewOf = [](const QJsonObject& s, const QString& panel) {
        const QString name = QString(panel).replace(u"_dock_"_s, u"_"_s);
        for (const QJsonValue& v : Views(s))
            if (v.toObject().value(u"name"_s).toString() == name)
                return v.toObject();
        return QJsonObject();
    };
    struct Keyed {
        QString click, other;
        const char* keys;
        int tab;
    } const keyed[] = {{first, second, "alt+p", 6}, {second, first, "alt+l", 7}, {first, second, "alt+1", 0}};
    for (const Keyed& k : keyed) {
        SCOPED_TRACE(k.keys);
        const QJsonObject before = viewOf(App().LastState(), k.other);
        ASSERT_FALSE(before.isEmpty()) << Describe(App().LastState()).toStdString();
        const int otherTab = before.value(u"tab"_s).toInt();
        const QRect r = PanelRect(DockPanel(App().LastState(), k.click));
        Click(r.center());
        ASSERT_TRUE(App().WaitFor(u"the clicked view current"_s, [&](const QJsonObject& s) {
            return DockPanel(s, k.click).value(u"current"_s).toBool();
        }));
        Key(QString::fromLatin1(k.keys));
        ASSERT_TRUE(App().WaitFor(u"the key acting in the clicked view"_s, [&](const QJsonObject& s) {
            return viewOf(s, k.click).value(u"tab"_s).toInt() == k.tab;
        })) << Describe(App().LastState()).toStdString();
        EXPECT_EQ(viewOf(App().LastState(), k.other).value(u"tab"_s).toInt(), otherTab);
    }
    KeepShot(u"keys-in-the-clicked-view"_s);

    // The floating view is put aside, as a reader would, where it does not
    // cover the first view's caption (with two rows of toolbars that caption
    // lies under the floating view's default place).
    const TWidget floating = WindowOfClass(App().Widgets(), u"TTBXFloatingWindowParentEx"_s);
    ASSERT_TRUE(floating.valid());
    MoveWindow(floating.info.value(u"wid"_s).toString(), QPoint(620, 420));
    ASSERT_TRUE(App().WaitFor(u"the floating view put aside"_s, [&](const QJsonObject& s) {
        return PanelRect(DockPanel(s, second)).top() >= 400;
    })) << QJsonDocument(DockPanels(App().LastState())).toJson(QJsonDocument::Compact).toStdString();

    ASSERT_TRUE(OpenSystemMenu(App(), first));
    ASSERT_TRUE(App().ClickMenuEntry(u"Caption color"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Color scheme 4"_s));
    ASSERT_TRUE(App().WaitFor(u"scheme 4 in force"_s, [](const QJsonObject& s) {
        return s.value(u"docks"_s).toObject().value(u"scheme"_s).toInt() == 4;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"caption-scheme-4"_s);
    // Scheme 4 paints the caption itself in the view's colour: the pixels of
    // the active caption are not the plain title-bar grey.
    const QImage screen = GrabScreen();
    const QRect cap = PanelRect(DockPanel(App().LastState(), first));
    ASSERT_FALSE(screen.isNull());
    const QColor c = screen.pixelColor(cap.left() + cap.width() / 2, cap.top() + 3);
    EXPECT_FALSE(c.red() == c.green() && c.green() == c.blue()) << c.name().toStdString();
}

// ---- The main window's commands ----

namespace {

// Opens the menu of the menu bar named menu, its submenu entry and clicks
// the submenu's item whose name is item, or whose caption holds
// captionPart when item is empty.
testing::AssertionResult ClickSubmenuItem(TProgram& app, const QString& menu, const QString& entry,
                                          const QString& item, const QString& captionPart = {})
{
    if (testing::AssertionResult r = app.ClickMenuItem(menu, entry); !r)
        return r;
    TWidget found;
    const bool open = app.WaitFor(u"the item in "_s + entry, [&](const QJsonObject&) {
        for (const QJsonValue& v : app.Widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != entry)
                continue;
            for (const QJsonValue& a : w.value(u"actions"_s).toArray()) {
                const QJsonObject o = a.toObject();
                if ((!item.isEmpty() && o.value(u"name"_s).toString() == item) ||
                    (item.isEmpty() && o.value(u"text"_s).toString().contains(captionPart))) {
                    found = TWidget{o};
                    return !found.rect().isEmpty();
                }
            }
        }
        return false;
    });
    if (!open)
        return testing::AssertionFailure() << "no item " << (item + captionPart).toStdString() << " in "
                                           << entry.toStdString();
    // The pointer rests on the item first (the dock guide shows), then clicks.
    MoveTo(found.center());
    QThread::msleep(300);
    KeepShot(u"submenu-"_s + entry);
    Click(found.center());
    return testing::AssertionSuccess();
}

}  // namespace

// A reader opens a book view through Window > New view, closes it through
// Window > Close (its item named by the view's caption), presses F3 (no
// search view yet: one is made) and clicks the verse in the status bar: the
// desktop's clipboard holds that text.
TEST_F(E2eTest, WindowMenuOpensAndClosesAViewAndTheStatusVerseCopies)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    KeepShot(u"start"_s);
    ASSERT_TRUE(ClickSubmenuItem(App(), u"mnuWindow"_s, u"cmdNewView"_s, u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view"_s, [](const QJsonObject& s) {
        return s.value(u"bookViews"_s).toArray().size() == 1;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view"_s);

    // Window > Close lists it by its caption and its keys; the click closes it.
    ASSERT_TRUE(ClickSubmenuItem(App(), u"mnuWindow"_s, u"cmdWindowClose"_s, {}, u"\tShift+Ctrl+F12"_s));
    ASSERT_TRUE(App().WaitFor(u"the book view closed"_s, [](const QJsonObject& s) {
        return s.value(u"bookViews"_s).toArray().isEmpty() && s.value(u"views"_s).toArray().size() == 1;
    })) << Describe(App().LastState()).toStdString();

    // F3 without a search view makes one (placed like any new view).
    Key(u"F3"_s);
    TWidget place;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, place));
    Click(place.center());
    ASSERT_TRUE(App().WaitFor(u"a search view"_s, [](const QJsonObject& s) {
        return s.value(u"searchViews"_s).toArray().size() == 1;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"search-view"_s);

    if (!HaveXclip())
        GTEST_SKIP() << "xclip is not installed: the clipboard cannot be read";
    const QString verse = App().LastState().value(u"main"_s).toObject().value(u"status"_s).toString();
    ASSERT_TRUE(verse.contains(u'-')) << verse.toStdString();
    TWidget status;
    ASSERT_TRUE(App().WaitForWidget(u"stBarCurVerse"_s, status));
    Click(status.center());
    EXPECT_TRUE(WaitForClipboard([&](const QString& text) { return text == verse; }));
    ASSERT_TRUE(App().Close());
}

// ---- The tray ----

namespace {

// Runs prog (on this run's screen) until it is stopped or the test ends.
struct TScopedProcess {
    QProcess p;
    ~TScopedProcess()
    {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            if (!p.waitForFinished(Scaled(kWaitMs)))
                p.kill();
        }
    }
};

// Whether a window of that X class exists on this run's screen.
bool WindowOfClassExists(const QString& cls)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--class"_s, cls});
    return search.waitForFinished(Scaled(kWaitMs)) && search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

// With a tray on the desktop and the tray icon on, a window minimised (here
// at the start, "-minimized") leaves the screen and the task bar for the
// tray; a click on the tray icon brings it back. Xvfb has no tray of its
// own: a light tray host (trayer) runs for this test, which is skipped
// without it.
TEST_F(E2eTest, TrayMinimiseHidesAndTheTrayIconRestores)
{
    if (QStandardPaths::findExecutable(u"trayer"_s).isEmpty())
        GTEST_SKIP() << "no tray host: the package trayer (scripts/setup) is not installed";
    TScopedProcess tray;
    tray.p.start(u"trayer"_s, {u"--edge"_s, u"bottom"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"pixel"_s,
                               u"--width"_s, u"96"_s, u"--heighttype"_s, u"pixel"_s, u"--height"_s, u"32"_s});
    ASSERT_TRUE(tray.p.waitForStarted(Scaled(kWaitMs)));
    QElapsedTimer waited;
    waited.start();
    while (!WindowOfClassExists(u"trayer"_s) && waited.elapsed() < Scaled(kWaitMs) && tray.p.state() == QProcess::Running)
        tray.p.waitForFinished(kPollMs);  // returns after kPollMs while it runs
    ASSERT_TRUE(WindowOfClassExists(u"trayer"_s)) << "the tray host did not come up";

    // A first run makes the configuration; the tray icon is switched on.
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"clipview"_s, u"trayicon"_s, u"true"_s));

    // The program again, minimised from its start (a wrapper passes the
    // switch; the program is the run's own).
    QTemporaryDir wrap;
    ASSERT_TRUE(wrap.isValid());
    {
        QFile script(wrap.filePath(u"quorvel"_s));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec '" + (ProgramFolder() + u"/quorvel"_s).toUtf8() + "' -minimized \"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    App().SetProgramFolder(wrap.path());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the window in the tray"_s, [](const QJsonObject& s) {
        const QJsonObject t = s.value(u"docks"_s).toObject().value(u"tray"_s).toObject();
        return t.value(u"available"_s).toBool() && t.value(u"shown"_s).toBool() && t.value(u"inTray"_s).toBool() &&
               !s.value(u"main"_s).toObject().value(u"visible"_s).toBool() && t.value(u"w"_s).toInt() > 0;
    })) << Describe(App().LastState()).toStdString() << App().OutputTail().toStdString();
    KeepShot(u"in-the-tray"_s);

    const QJsonObject t = App().LastState().value(u"docks"_s).toObject().value(u"tray"_s).toObject();
    const QRect icon(t.value(u"x"_s).toInt(), t.value(u"y"_s).toInt(), t.value(u"w"_s).toInt(), t.value(u"h"_s).toInt());
    // A single click does nothing; a double click restores the window.
    DoubleClick(icon.center());
    ASSERT_TRUE(App().WaitFor(u"the window back from the tray"_s, [](const QJsonObject& s) {
        const QJsonObject m = s.value(u"main"_s).toObject();
        return m.value(u"visible"_s).toBool() && !m.value(u"minimized"_s).toBool() &&
               !s.value(u"docks"_s).toObject().value(u"tray"_s).toObject().value(u"inTray"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"a verse shown again"_s, ShowsAVerse));
    KeepShot(u"back-from-the-tray"_s);
    ASSERT_TRUE(App().Close());
}

// ---- A second start hands over to the first ----

// The reader opens a module file from the desktop while the program runs:
// the desktop starts a second "quorvel -install <file>" (the path here is
// not ASCII), which hands the file to the running window and ends at once.
// The running window comes to the front and lists the file in its install
// window.
TEST_F(E2eTest, ASecondStartWithInstallHandsItsFileToTheRunningWindow)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the main window listening for handed-over files"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"handOverListening"_s).toBool();
    }));
    // The start registered the module file types with the desktop.
    EXPECT_TRUE(QFileInfo::exists(App().Home() + u"/data/applications/quorvel-module.desktop"_s));

    const QString folder = App().Home() + u"/Загрузки ψ"_s;
    const QString module = folder + u"/Notas de João 注释.cmt.qvm"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // A whole module (only what opens as one is listed), made with the
        // program's module code.
        const QString entries = App().Home() + u"/entries.txt"_s;
        QFile f(entries);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("$$$Nota\n<p>Uma nota.</p>\n") > 0);
        f.close();
        QProcess tool;
        tool.start(QStringLiteral(QV_MAKE_MODULE), {u"dictionary"_s, module, entries, u"id=notas"_s});
        ASSERT_TRUE(tool.waitForFinished(Scaled(60000)) && tool.exitCode() == 0) << tool.readAll().toStdString();
    }

    // The desktop's start: the same user and folders, no inspection channel.
    QProcess second;
    StartAsTheDesktopDoes(second, App(), ProgramFolder(), module);
    ASSERT_TRUE(second.waitForStarted(Scaled(kWaitMs)));
    ASSERT_TRUE(second.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    // The file is not in the library: the install window lists it (the
    // status bar showed its path, but the end of the start's background
    // indexing may put the earlier text back at any moment).
    ASSERT_TRUE(App().WaitFor(u"the file in the install window"_s, [&](const QJsonObject&) {
        const QJsonArray rows = NamedWidget(App().Widgets(), u"lstFiles"_s).info.value(u"items"_s).toArray();
        return rows.size() == 1 && rows[0].toObject().value(u"text"_s).toString() == module;
    })) << Describe(App().LastState()).toStdString();
    EXPECT_FALSE(App().LastState().value(u"main"_s).toObject().value(u"minimized"_s).toBool());
    EXPECT_TRUE(App().Running());
    EXPECT_TRUE(ShowsAVerse(App().LastState()));
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(SaveScreen(ShotFolder() + u'/' + QString::fromUtf8(test->test_suite_name()) + u'.' +
                           QString::fromUtf8(test->name()) + u".handed-over.png"_s));
    ASSERT_TRUE(App().ClickWidget(u"cmdClose"_s));
    ASSERT_TRUE(App().WaitFor(u"the install window closed"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && !NamedWidget(App().Widgets(), u"lstFiles"_s).valid();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().Close());
}

namespace {

// The main window's hand-over socket in the program's runtime folder.
QString HandOverSocket(const TProgram& app)
{
    for (const QString& dir : {app.Home() + u"/runtime"_s, QDir::tempPath() + u"/quorvel-%1"_s.arg(::getuid())}) {
        const QStringList found =
            QDir(dir).entryList({u"Quorvel.0f2ba8a0-906d-11e1-b0c4-0800200c9a66.UnicodeClass.*"_s}, QDir::System);
        if (!found.isEmpty())
            return dir + u'/' + found.first();
    }
    return {};
}

// One request as another program sends it: operation, length, payload.
bool SendHandOver(const QString& socketPath, quint32 op, const QByteArray& payload)
{
    QByteArray frame(8, '\0');
    qToLittleEndian<quint32>(op, frame.data());
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data() + 4);
    frame += payload;
    QLocalSocket s;
    s.connectToServer(socketPath);
    if (!s.waitForConnected(Scaled(kWaitMs)))
        return false;
    s.write(frame);
    const bool ok = s.waitForBytesWritten(Scaled(kWaitMs));
    s.disconnectFromServer();
    return ok;
}

QByteArray GotoVerse(int book, int chapter, int verse)
{
    QByteArray b(4, '\0');
    b[1] = char(verse);
    b[2] = char(chapter);
    b[3] = char(book);
    return b;
}

int HandOverCalls(const QJsonObject& state)
{
    return state.value(u"main"_s).toObject().value(u"handOverCalls"_s).toInt();
}

}  // namespace

// Another program hands the running window a verse to go to (a whole
// chapter shows its first verse; an invalid place is dropped), and a second
// quorvel started with "-install" and a Bible file of the library hands the
// file over: the first window shows that Bible, and the second start ends.
TEST_F(E2eTest, SecondStartHandsAVerseAndAFileToTheFirst)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    // The start-up chain ran to its end after the first show.
    ASSERT_TRUE(App().WaitFor(u"the start-up chain done"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"startupSteps"_s).toArray().contains(u"indexing"_s);
    })) << Describe(App().LastState()).toStdString();
    const QString socket = HandOverSocket(App());
    ASSERT_FALSE(socket.isEmpty());

    ASSERT_TRUE(SendHandOver(socket, 0xFFFF0001, GotoVerse(43, 3, 16)));
    ASSERT_TRUE(App().WaitFor(u"John 3:16 shown"_s, [](const QJsonObject& s) { return ShowsVerse(s, 43, 3, 16); }))
        << Describe(App().LastState()).toStdString();
    KeepShot(u"handover-goto-verse"_s);
    const int accepted = HandOverCalls(App().LastState());

    // Book 67 and a three-byte payload are dropped; Romans 8 shows 8:1.
    ASSERT_TRUE(SendHandOver(socket, 0xFFFF0001, GotoVerse(67, 1, 1)));
    ASSERT_TRUE(SendHandOver(socket, 0xFFFF0001, QByteArray("\0\1\1", 3)));
    ASSERT_TRUE(SendHandOver(socket, 0xFFFF0001, GotoVerse(45, 8, 0)));
    ASSERT_TRUE(App().WaitFor(u"Romans 8:1 shown"_s, [](const QJsonObject& s) { return ShowsVerse(s, 45, 8, 1); }))
        << Describe(App().LastState()).toStdString();
    EXPECT_EQ(HandOverCalls(App().LastState()), accepted + 1);

    // "-install" with a Bible text of the library: that Bible at the verse.
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, App().Home() + u"/data"_s);
    env.insert(u"XDG_STATE_HOME"_s, App().Home() + u"/state"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, App().Home() + u"/config"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, App().Home() + u"/runtime"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"QV_NO_XDG_REFRESH"_s, u"1"_s);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(App().Home());
    second.start(ProgramFolder() + u"/quorvel"_s, {u"-install"_s, ProgramFolder() + u"/Bibles/web.ont"_s});
    ASSERT_TRUE(second.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(App().WaitFor(u"the handed-over Bible shown"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"bibleFile"_s).toString() == u"web.ont"_s && ShowsVerse(s, 45, 8, 1);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"handover-install-bible"_s);
}

// ---- The end of the display ----

// The X server goes away under the running program (it crashed, or the
// session ended): the program ends at once, without a report of freed
// memory used again, and without a crash report. The program gets a screen
// of its own, since this test program's connection lives on the shared one.
TEST_F(E2eTest, ProgramEndsCleanlyWhenTheDisplayGoes)
{
    TXServer screen;
    ASSERT_EQ(screen.Start().toStdString(), "");
    App().SetDisplay(screen.Display());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    screen.Kill();
    ASSERT_TRUE(App().WaitForEnd(10000)) << "the program did not end promptly without its display";
    EXPECT_FALSE(App().Crashed()) << App().OutputTail().toStdString();
    const QString output = App().Output();
    for (const char* sign : {"malloc()", "double free", "free():", "corrupted", "AddressSanitizer", "Segmentation"})
        EXPECT_FALSE(output.contains(QLatin1String(sign))) << "the output holds \"" << sign << "\":\n"
                                                            << App().OutputTail().toStdString();
    EXPECT_TRUE(App().CrashReport().isEmpty()) << App().CrashReport().toStdString();
}
