// The welcome screens as a reader meets them: the welcome dialog of a first
// start (a layout template chosen, previewed, the choice cancelled), the
// custom welcome screen a teacher names with "-welcome" (a topic of a book
// module above the main window, with its "Show this welcome screen on
// startup" box), the Help menu's way back to both, and a second start that
// honours what the reader chose.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QString ActiveModalName(const QJsonObject& s)
{
    return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString();
}

// The book views of the window, the welcome screen's own left out.
int WindowBookViews(const QJsonObject& s)
{
    int n = 0;
    for (const QJsonValue& v : s.value(u"bookViews"_s).toArray())
        n += v.toObject().value(u"module"_s).toString() != u"Nave"_s || v.toObject().value(u"topic"_s).toInt() != 2;
    return n;
}

// The book view of the custom welcome screen: Nave's topic 2.
QJsonObject WelcomeBookView(const QJsonObject& s)
{
    for (const QJsonValue& v : s.value(u"bookViews"_s).toArray())
        if (v.toObject().value(u"module"_s).toString() == u"Nave"_s && v.toObject().value(u"topic"_s).toInt() == 2)
            return v.toObject();
    return {};
}

bool Checked(TProgram& app, const QString& name, const QString& within)
{
    return app.FindWidget(name, within).info.value(u"checked"_s).toBool();
}

QString IniValue(const QString& path, const QString& section, const QString& key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    bool in = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'['))
            in = line.compare(u'[' + section + u']', Qt::CaseInsensitive) == 0;
        else if (in && line.section(u'=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.section(u'=', 1).trimmed();
    }
    return {};
}

}  // namespace

// A first start on the sample library with the layout templates and a
// teacher's welcome file: the welcome dialog opens on Default; the reader
// picks Basic, previews it (reads the first-run hint), and cancels: the
// preview stays. The custom welcome screen follows with the teacher's topic
// and title, inset from the window; the reader unticks its box and closes
// it. The Help menu opens it again (box unticked) and the welcome dialog
// (no hint: not a first run; the upgrade choice and Go change nothing). The
// welcome file is left as the teacher wrote it, and a second start shows
// neither screen.
TEST_F(E2eTest, WelcomeScreensAtFirstStartFromTheMenuAndAtTheNextStart)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeFolderWithTheSampleBooks(folder).toStdString(), "");
    ASSERT_EQ(AddLayoutTemplates(folder).toStdString(), "");
    App().SetProgramFolder(folder);
    const QString welcomeFile = App().Home() + u"/class-welcome.ini"_s;
    const QByteArray welcomeText = "[welcome]\nmenu=Read me first\nmodule.id=Nave\ntopic.id=2\n"
                                   "title=Welcome to our Bible class\nxmargin=120\nymargin=60\n";
    {
        QFile f(welcomeFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(welcomeText);
    }
    // What the configuration store would take for a cut-off save of the
    // welcome file: it must stay untouched.
    {
        QFile f(welcomeFile + u".$$$"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[welcome]\ntitle=Last year\n");
    }
    App().SetArguments({u"-welcome"_s, welcomeFile});
    ASSERT_TRUE(App().Start());

    // The welcome dialog of the first start, on Default.
    ASSERT_TRUE(App().WaitFor(u"the welcome dialog as the modal window"_s,
                              [](const QJsonObject& s) { return ActiveModalName(s) == u"frmWelcome"_s; }))
        << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(Checked(App(), u"tabDefault"_s, u"frmWelcome"_s)) << "the dialog opens on Default";
    const TWidget dialog = WindowOfClass(App().Widgets(), u"TfrmWelcome"_s);
    ASSERT_TRUE(dialog.valid());
    EXPECT_TRUE(OnScreen(dialog));
    KeepShot(u"welcome-default"_s);

    // Basic, previewed: the first-run hint, then the arrangement behind.
    ASSERT_TRUE(App().ClickWidget(u"tabBasic"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the Basic tab chosen"_s,
                              [&](const QJsonObject&) { return Checked(App(), u"tabBasic"_s, u"frmWelcome"_s); }));
    ASSERT_TRUE(App().ClickWidget(u"btnPreview"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the preview hint"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"as a preview"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"preview-hint"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the Basic arrangement behind the dialog"_s, [](const QJsonObject& s) {
        return ActiveModalName(s) == u"frmWelcome"_s && WindowBookViews(s) == 1 &&
               s.value(u"searchViews"_s).toArray().size() >= 1;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"preview-basic"_s);

    // Cancel: the previewed arrangement stays; the custom welcome screen
    // comes next.
    ASSERT_TRUE(App().ClickWidget(u"btnCancel"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the custom welcome screen"_s, [](const QJsonObject& s) {
        return ActiveModalName(s) == u"frmCustomWelcome"_s &&
               WelcomeBookView(s).value(u"readerText"_s).toString().contains(u"bottomless pit"_s);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(WindowBookViews(App().LastState()), 1) << "the previewed arrangement stays";
    EXPECT_EQ(App().FindWidget(u"spTB"_s, u"frmCustomWelcome"_s).info.value(u"text"_s).toString(),
              u"Welcome to our Bible class"_s);
    EXPECT_TRUE(Checked(App(), u"chkShowOnStartup"_s, u"frmCustomWelcome"_s));
    const TWidget main = WindowOfClass(App().Widgets(), u"TMainReaderForm"_s);
    const TWidget custom = WindowOfClass(App().Widgets(), u"TfrmCustomWelcome"_s);
    ASSERT_TRUE(main.valid() && custom.valid());
    EXPECT_NEAR(custom.rect().left() - main.rect().left(), 120, 10) << "xmargin";
    EXPECT_NEAR(custom.rect().top() - main.rect().top(), 60, 40) << "ymargin";
    EXPECT_TRUE(main.rect().contains(custom.rect()));
    KeepShot(u"custom-welcome"_s);

    // Unticked and closed.
    ASSERT_TRUE(App().ClickWidget(u"chkShowOnStartup"_s, u"frmCustomWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the box unticked"_s, [&](const QJsonObject&) {
        return !Checked(App(), u"chkShowOnStartup"_s, u"frmCustomWelcome"_s);
    }));
    ASSERT_TRUE(App().ClickWidget(u"lblClose"_s, u"frmCustomWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the start-up steps after the welcome screens"_s, [](const QJsonObject& s) {
        return ActiveModalName(s).isEmpty() &&
               s.value(u"main"_s).toObject().value(u"startupSteps"_s).toArray().contains(u"daily-readings"_s);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(WindowBookViews(App().LastState()), 1);

    // The teacher's menu item opens the screen again, the box unticked.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuHelp"_s, u"mnuCustomWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the custom welcome screen from the menu"_s, [](const QJsonObject& s) {
        return ActiveModalName(s) == u"frmCustomWelcome"_s;
    })) << Describe(App().LastState()).toStdString();
    EXPECT_FALSE(Checked(App(), u"chkShowOnStartup"_s, u"frmCustomWelcome"_s));
    ASSERT_TRUE(App().ClickWidget(u"lblClose"_s, u"frmCustomWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the custom welcome screen closed"_s,
                              [](const QJsonObject& s) { return ActiveModalName(s).isEmpty(); }));

    // The welcome dialog from the Help menu, in a narrow size: no hint on
    // Preview, and the upgrade choice with Go keeps the views as they are.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuHelp"_s, u"cmdWelcomeScreen"_s));
    ASSERT_TRUE(App().WaitFor(u"the welcome dialog from the menu"_s,
                              [](const QJsonObject& s) { return ActiveModalName(s) == u"frmWelcome"_s; }))
        << Describe(App().LastState()).toStdString();
    ResizeWindowNamed(App(), u"frmWelcome"_s, 640, 470);
    ASSERT_TRUE(App().ClickWidget(u"tabqV6"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the upgrade tab chosen"_s,
                              [&](const QJsonObject&) { return Checked(App(), u"tabqV6"_s, u"frmWelcome"_s); }));
    KeepShot(u"welcome-upgrade-narrow"_s);
    ASSERT_TRUE(App().ClickWidget(u"btnPreview"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().ClickWidget(u"btnGo"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the welcome dialog closed, no note"_s,
                              [](const QJsonObject& s) { return ActiveModalName(s).isEmpty(); }))
        << Describe(App().LastState()).toStdString();
    EXPECT_EQ(WindowBookViews(App().LastState()), 1) << "the upgrade choice keeps the arrangement";
    KeepShot(u"after-upgrade-go"_s);

    ASSERT_TRUE(App().Close());
    EXPECT_EQ(IniValue(App().ConfigFile(), u"welcome"_s, u"hide"_s), u"1"_s);
    EXPECT_EQ(IniValue(App().ConfigFile(), u"general"_s, u"welcome.screen.displayed"_s), u"1"_s);
    QFile f(welcomeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), welcomeText) << "the welcome file is only read";
    EXPECT_TRUE(QFile::exists(welcomeFile + u".$$$"_s));

    // The next start: neither screen, the start-up steps run through, the
    // teacher's menu item is there.
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the start-up steps of the second start"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"startupSteps"_s).toArray().contains(u"daily-readings"_s);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(ActiveModalName(App().LastState()).isEmpty());
    EXPECT_FALSE(WindowOfClass(App().Widgets(), u"TfrmWelcome"_s).valid());
    EXPECT_FALSE(WindowOfClass(App().Widgets(), u"TfrmCustomWelcome"_s).valid());
    EXPECT_TRUE(WelcomeBookView(App().LastState()).isEmpty());
    EXPECT_EQ(WindowBookViews(App().LastState()), 1) << "the arrangement of the first run";
    KeepShot(u"second-start"_s);
}

// A first start: while the welcome dialog holds the window, the reader
// clicks the close button of the main window's frame (the window manager
// asks the window to close). The first request ends the program: the dialog
// goes as with Cancel and the window saves its arrangement as at any close;
// the next start brings that arrangement back without the dialog.
TEST_F(E2eTest, TheFirstCloseOverTheWelcomeDialogEndsTheProgram)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeFolderWithTheSampleBooks(folder).toStdString(), "");
    ASSERT_EQ(AddLayoutTemplates(folder).toStdString(), "");
    App().SetProgramFolder(folder);
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the welcome dialog as the modal window"_s, [](const QJsonObject& s) {
        return ActiveModalName(s) == u"frmWelcome"_s && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject before = App().LastState();
    const auto count = [](const QJsonObject& s, const char* kind) {
        return s.value(QString::fromLatin1(kind)).toArray().size();
    };
    const TWidget main = WindowOfClass(App().Widgets(), u"TMainReaderForm"_s);
    ASSERT_TRUE(main.valid());
    KeepShot(u"welcome-then-close"_s);
    ASSERT_TRUE(AskWindowToClose(main.info.value(u"wid"_s).toString()));
    ASSERT_TRUE(App().WaitForEnd()) << "the first close request ends the program";
    EXPECT_EQ(App().ExitCode(), 0);
    EXPECT_FALSE(App().Crashed());
    EXPECT_EQ(IniValue(App().ConfigFile(), u"general"_s, u"welcome.screen.displayed"_s), u"1"_s);

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the second start, through its start-up steps"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"startupSteps"_s).toArray().contains(u"daily-readings"_s) &&
               ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(ActiveModalName(App().LastState()).isEmpty()) << "no welcome dialog the second time";
    for (const char* kind : {"views", "bookViews", "searchViews"})
        EXPECT_EQ(count(App().LastState(), kind), count(before, kind)) << kind << ": the arrangement was kept";
    KeepShot(u"second-start-after-the-close"_s);
    ASSERT_TRUE(App().Close());
}
