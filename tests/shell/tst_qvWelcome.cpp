#include "uFrmCustomWelcome.h"
#include "uFrmDonate.h"
#include "uFrmWelcome.h"

#include "bsPolyglotUn.h"
#include "qvBookView.h"
#include "qvDockManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMainReaderForm.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvScratchProgramTest.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvSystem.h"
#include "qvTestBibles.h"
#include "qvTestModules.h"
#include "qvTestUtil.h"
#include "qvVerseLists.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QMainWindow>
#include <QFile>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QTextDocument>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

void FreeDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// ---- The welcome dialog over a stand-in window ----

struct TCall {
    int id;
    bool preview;
    friend bool operator==(const TCall&, const TCall&) = default;
};

struct TFakeHost {
    QList<TCall> calls;
    TWelcomeHost Host()
    {
        TWelcomeHost h;
        h.ApplyDefaultLayout = [this](int id, bool preview) { calls << TCall{id, preview}; };
        h.GetCurrentLayoutAsSingleString = [] { return u"[general]\r\nnow=1"_s; };
        return h;
    }
};

// Each tab asks for its template (Beginner 1, Basic 3, Default 4) or for
// none (the upgrade); Preview restores it only, Go applies it, Cancel after
// a preview leaves it.
TEST(WelcomeDialog, TabsAndButtonsAskTheWindowForTheirTemplate)
{
    struct Case {
        const char* tab;
        QStringList buttons;
        QList<TCall> calls;
        bool previewed;
    };
    const QList<Case> cases = {
        {"tabBeginner", {u"Go"_s}, {{1, false}}, false},
        {"tabBasic", {u"Preview"_s, u"Go"_s}, {{3, true}, {3, false}}, true},
        {"tabDefault", {u"Go"_s}, {{4, false}}, false},
        {"tabqV6", {u"Preview"_s, u"Go"_s}, {}, true},
        {"tabBeginner", {u"Preview"_s, u"Cancel"_s}, {{1, true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " " + c.buttons.join(u',').toStdString());
        TFakeHost fake;
        TfrmWelcome dlg(nullptr, fake.Host());
        dlg.show();
        EXPECT_EQ(dlg.CurLayoutID(), 4) << "opens on Default";
        EXPECT_EQ(dlg.CurLayout(), u"[general]\r\nnow=1"_s);
        dlg.findChild<QToolButton*>(QString::fromLatin1(c.tab))->click();
        for (const QString& b : c.buttons)
            dlg.findChild<QPushButton*>(u"btn"_s + b)->click();
        EXPECT_EQ(fake.calls, c.calls);
        EXPECT_EQ(dlg.LayoutPreviewed(), c.previewed);
        EXPECT_FALSE(dlg.isVisible());
    }
}

// The description is the tab's section of the language file with the tab's
// caption put in; the preview hint shows once per run, at a first run only.
TEST(WelcomeDialog, DescriptionsAndThePreviewHint)
{
    TFakeHost fake;
    int hints = 0;
    TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
        hints += text == _rcw(u"rc_welcome_preview"_s);
        return IDOK;
    });
    TfrmWelcome::PreviewInfoMsgDisplayed = false;
    {
        TfrmWelcome dlg(nullptr, fake.Host());
        dlg.show();
        dlg.tabBeginner->click();
        EXPECT_TRUE(dlg.DescriptionHtml().contains(u"<h2>Beginner</h2>"_s)) << dlg.DescriptionHtml().toStdString();
        EXPECT_TRUE(dlg.rvD->toPlainText().contains(u"Bible tree"_s));
        dlg.btnPreview->click();
        EXPECT_EQ(hints, 0) << "not a first run";
    }
    for (int i = 0; i < 2; ++i) {
        TfrmWelcome dlg(nullptr, fake.Host());
        dlg.FirstTime = true;
        dlg.show();
        dlg.btnPreview->click();
        dlg.btnPreview->click();
    }
    EXPECT_EQ(hints, 1);
}

// The welcome texts send the reader to the layout menu by the name the menu
// bar shows.
TEST(WelcomeDialog, TheTextsNameTheLayoutMenuAsTheMenuBarShowsIt)
{
    TFakeHost fake;
    TfrmWelcome dlg(nullptr, fake.Host());
    dlg.show();
    dlg.tabqV6->click();
    const QString description = dlg.rvD->toPlainText();
    for (const QString& text : {_rcw(u"rc_welcome_info"_s), description}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(u"the Layout menu"_s));
        EXPECT_FALSE(text.contains(u"Layouts menu"_s));
    }
}

// A description template takes the tab's caption for its one "%s" and "%"
// for "%%"; anything else with a "%" shows the whole template as written.
TEST(WelcomeDialog, DescriptionWithAStrayPercentShowsAsWritten)
{
    struct Case {
        QString html, expected;
    };
    const QList<Case> cases = {
        {u"<h2>%s</h2>"_s, u"<h2>Basic</h2>"_s},
        {u"<h2>%s</h2><p>100%% yours</p>"_s, u"<h2>Basic</h2><p>100% yours</p>"_s},
        {u"<p>no caption</p>"_s, u"<p>no caption</p>"_s},
        {u"<h2>%s</h2><p>50% of it</p>"_s, u"<h2>%s</h2><p>50% of it</p>"_s},
        {u"<h2>%s</h2><p>%s again</p>"_s, u"<h2>%s</h2><p>%s again</p>"_s},
        {u"<h2>%s</h2><p>%d views</p>"_s, u"<h2>%s</h2><p>%d views</p>"_s},
        {u"<h2>%s</h2><p>all of it 100%"_s, u"<h2>%s</h2><p>all of it 100%"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        EXPECT_EQ(TfrmWelcome::FormatDescription(c.html, u"Basic"_s), c.expected);
    }
}

// A description shows the dialog's own pictures by file name, and never a
// file from disk, wherever the HTML points.
TEST(WelcomeDialog, DescriptionsShowOnlyTheDialogsOwnPictures)
{
    QTemporaryDir dir;
    QImage onDisk(7, 7, QImage::Format_RGB32);
    onDisk.fill(Qt::red);
    const QString png = dir.filePath(u"photo.png"_s);
    const QString samename = dir.filePath(u"welcome-basic.png"_s);
    ASSERT_TRUE(onDisk.save(png) && onDisk.save(samename));
    TFakeHost fake;
    TfrmWelcome dlg(nullptr, fake.Host());
    const auto load = [&](const QUrl& url) {
        return dlg.rvD->loadResource(QTextDocument::ImageResource, url).value<QImage>();
    };
    EXPECT_TRUE(load(QUrl::fromLocalFile(png)).isNull());
    EXPECT_TRUE(load(QUrl(u"photo.png"_s)).isNull());
    const QImage own = load(QUrl(u"welcome-basic.png"_s));
    EXPECT_EQ(own.size(), QSize(440, 300));
    EXPECT_EQ(load(QUrl::fromLocalFile(samename)).size(), QSize(440, 300)) << "the own picture of that name";
    EXPECT_TRUE(dlg.rvD->loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(png)).isNull());
}

// A language file's description that points at pictures on disk (an
// image, a page background): what the dialog draws holds none of them, and
// its own pictures stay.
TEST(WelcomeDialog, ADescriptionDrawsNoPictureFromDisk)
{
    QTemporaryDir dir;
    QImage onDisk(7, 7, QImage::Format_RGB32);
    onDisk.fill(Qt::red);
    const QString png = dir.filePath(u"photo.png"_s);
    ASSERT_TRUE(onDisk.save(png));
    QByteArray lng = DefaultLanguageFileBytes();
    const QByteArray section = "[welcome-basic-description]\n";
    const qsizetype at = lng.indexOf(section);
    ASSERT_GE(at, 0);
    lng.insert(at + section.size(),
               QStringLiteral("<html><body background=\"%1\"><p>Look: <img src=\"%1\" width=\"60\" height=\"60\"> "
                              "<img src='file://%1' width=60 height=60> <img src=\"welcome-basic.png\" width=\"30\" "
                              "height=\"20\"></p></body></html>\n")
                   .arg(png)
                   .toUtf8());
    const QString oldLangs = g_polMgr ? g_polMgr->LangsDir() : QString();
    const QString langs = dir.filePath(u"langs"_s);
    ASSERT_TRUE(QDir().mkpath(langs));
    qvtest::WriteAll(langs + u"/evil.lng"_s, lng);
    qvtest::UseEnglishLocalization(langs);
    const auto restore = qScopeGuard([&] { qvtest::UseEnglishLocalization(oldLangs); });
    g_polMgr->SetCurrentLang(u"evil"_s);

    TFakeHost fake;
    TfrmWelcome dlg(nullptr, fake.Host());
    dlg.show();
    dlg.resize(900, 600);
    dlg.tabBasic->click();
    ASSERT_TRUE(dlg.rvD->toPlainText().contains(u"Look:"_s)) << dlg.rvD->toPlainText().toStdString();
    QCoreApplication::processEvents();
    const QImage drawn = dlg.rvD->viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            red += drawn.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_EQ(red, 0);
    EXPECT_TRUE(TfrmWelcome::OwnPicturesOnly(u"<img src=\"welcome-basic.png\">"_s).contains(u"welcome-basic.png"_s));
}

// The custom welcome file is someone else's: it is read and never written,
// and a "name.$$$" beside it (what the configuration store would take for
// the backup of a cut-off save and put in its place) stays as it was.
TEST(CustomWelcome, TheWelcomeFileIsOnlyRead)
{
    QTemporaryDir dir;
    const QString named = dir.filePath(u"class-welcome.ini"_s);
    const QByteArray text("[welcome]\ntitle=Our class\n");
    const QByteArray backup("[welcome]\ntitle=Last year\n");
    qvtest::WriteAll(named, text);
    qvtest::WriteAll(named + u".$$$"_s, backup);
    TMemIniFile config{QString()};
    gWelcomeIniFileName = named;
    FreeWelcomeIni();
    TMemIniFile* welcome = _GetWelcomeIni(&config);
    ASSERT_NE(welcome, &config);
    EXPECT_EQ(welcome->ReadString(u"welcome"_s, u"title"_s, QString()), u"Our class"_s);
    welcome->WriteBool(u"welcome"_s, u"hide"_s, true);
    welcome->UpdateFile();
    EXPECT_EQ(qvtest::ReadAll(named), text);
    EXPECT_EQ(qvtest::ReadAll(named + u".$$$"_s), backup);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    gWelcomeIniFileName.clear();
    FreeWelcomeIni();
}

// ---- The main window's steps ----

// A shown main window over a scratch program with the templates the build
// made, and a book module whose second topic is the first with content.
class WelcomeWindow : public qvtest::ScratchProgramTest<WelcomeWindow> {
public:
    static QStringList Bibles() { return {u"AAA"_s}; }

protected:
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        gModules = std::make_unique<TModuleManager>();
        const QString book = dir.filePath(u"guide.gbk.qvm"_s);
        qvtest::NewModuleFile(book, TModuleKind::GeneralBook, u"Guide"_s, {{u"id"_s, u"welcome"_s}});
        qvtest::ExecOnFile(book, u"insert into topics(id, pid, subject, rel_order) values(1, 0, 'Empty', 1)"_s);
        qvtest::ExecOnFile(book, u"insert into topics(id, pid, subject, rel_order) values(2, 0, 'Start here', 2)"_s);
        qvtest::ExecOnFile(book, u"insert into content(topic_id, data) values(2, ?)"_s, {u"{\\rtf1 Hello reader}"_s});
        gModules->AddNewModule(OpenModule(book));
        const QString copy = dir.filePath(u"default.layouts.qvm"_s);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_DEFAULT_LAYOUTS_FILE), copy));
        defs = std::make_unique<TLayouts>(copy, QString(), true);
        gWelcomeIniFileName.clear();
        form = std::make_unique<TMainReaderForm>();
        // Its Bible view only: the test adds the views it needs.
        form->FirstRun = false;
        form->resize(1200, 800);
        form->show();
        form->DefLayoutsOverride = [this] { return hasDefs ? defs.get() : nullptr; };
        form->OnCustomWelcomeForm = [this](TfrmCustomWelcome&) { ++customShown; };
        form->InitializeDefaultLayouts();
    }
    void TearDown() override
    {
        form.reset();
        FreeDeferred();
        defs.reset();
        gModules.reset();
        gWelcomeIniFileName.clear();
        ScratchProgramTest::TearDown();
    }
    TMemIniFile* Ini() const { return form->Ini(); }
    bool TreeShown() const
    {
        auto* tree = qobject_cast<TSpTbxDockablePanelEx*>(form->Docks()->FindPanel(u"_dck_panel_bible_tree"_s));
        return tree && tree->PanelVisible();
    }

    QTemporaryDir dir;
    std::unique_ptr<TLayouts> defs;
    bool hasDefs = true;
    int customShown = 0;
    std::unique_ptr<TMainReaderForm> form;
};

// At a first start the welcome dialog opens; choosing Beginner and Go
// gives that arrangement, marks the template as last used and records the
// dialog as shown. Without templates it does not open.
TEST_F(WelcomeWindow, FirstStartShowsTheWelcomeAndGoAppliesTheChoice)
{
    TScopedMessageBoxHook boxes([](const QString&, const QString&, unsigned) { return IDOK; });
    form->actNewBookViewExecute();
    FreeDeferred();
    ASSERT_EQ(form->Views(TViewKind::Book).size(), 1);
    g_IniFileExists = false;
    int shown = 0;
    form->OnWelcomeDialog = [&](TfrmWelcome& dlg) {
        ++shown;
        EXPECT_TRUE(dlg.FirstTime);
        dlg.tabBeginner->click();
        dlg.btnGo->click();
    };
    form->WMCheckForWelcomeScreen();
    FreeDeferred();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(customShown, 1) << "the custom welcome screen follows";
    EXPECT_EQ(form->BibleViews().size(), 1);
    EXPECT_TRUE(form->Views(TViewKind::Book).isEmpty());
    EXPECT_TRUE(TreeShown());
    EXPECT_EQ(Ini()->ReadInteger(u"general"_s, u"last.used.layout.id"_s, 0), 1);
    EXPECT_TRUE(Ini()->ReadBool(u"general"_s, u"last.used.layout.def"_s, false));
    EXPECT_TRUE(Ini()->ReadBool(u"general"_s, u"welcome.screen.displayed"_s, false));

    hasDefs = false;
    form->WMCheckForWelcomeScreen();
    EXPECT_EQ(shown, 1) << "no templates, no welcome";
    g_IniFileExists = true;
}

// A close the desktop asks while the first-run welcome dialog holds the
// window: the dialog goes as if cancelled (no template applied), the window
// closes as always, the dialog is recorded as shown, and the start goes no
// further (no custom welcome screen, no later step).
TEST_F(WelcomeWindow, ACloseOverTheWelcomeDialogCancelsItAndClosesTheWindow)
{
    TScopedMessageBoxHook boxes([](const QString&, const QString&, unsigned) { return IDOK; });
    g_IniFileExists = false;
    const int layoutBefore = Ini()->ReadInteger(u"general"_s, u"last.used.layout.id"_s, 0);
    bool closed = false;
    QString modal;
    QTimer::singleShot(0, form.get(), [&] {
        modal = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName() : QString();
        closed = form->CloseOverModalDialogs();
    });
    form->WMCheckForWelcomeScreen();
    FreeDeferred();
    g_IniFileExists = true;
    EXPECT_EQ(modal, u"frmWelcome"_s) << "the close came while the dialog was modal";
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(ApplicationIsClosing());
    EXPECT_EQ(Ini()->ReadInteger(u"general"_s, u"last.used.layout.id"_s, 0), layoutBefore) << "as if cancelled";
    EXPECT_TRUE(Ini()->ReadBool(u"general"_s, u"welcome.screen.displayed"_s, false));
    EXPECT_EQ(customShown, 0) << "no custom welcome screen after the close";
    const QStringList steps = form->StartupSteps();
    QCoreApplication::processEvents();
    form->WMContinueStartup();
    form->WMShowDonateDialog();
    EXPECT_EQ(form->StartupSteps(), steps) << "no start step after the close";
    EXPECT_FALSE(form->DonateDialog() && form->DonateDialog()->isVisible());
}

// A modal dialog that will not go (it keeps something the reader has to
// settle first) keeps the window open under it: the desktop's close then
// closes nothing, as the dialog's own close button would not.
TEST_F(WelcomeWindow, ACloseOverADialogThatStaysKeepsTheWindowOpen)
{
    class TStubbornDialog : public QDialog {
    public:
        using QDialog::QDialog;
        void reject() override {}  // Escape does nothing here
    };
    TStubbornDialog dialog(form.get());
    dialog.setModal(true);
    bool closed = true;
    bool stillUp = false;
    QTimer::singleShot(0, &dialog, [&] {
        closed = form->CloseOverModalDialogs();
        stillUp = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
        dialog.done(QDialog::Accepted);
    });
    dialog.exec();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(stillUp);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(ApplicationIsClosing());
}

// Basic docks a book view along the bottom of the window; built hidden and
// shown once the layout stands, its topics tree comes up at the width the
// layout stores, not squeezed by the view's first sizes.
TEST_F(WelcomeWindow, BasicShowsTheBookTopicsAtTheirStoredWidth)
{
    TScopedMessageBoxHook boxes([](const QString&, const QString&, unsigned) { return IDOK; });
    form->resize(1100, 700);
    QCoreApplication::processEvents();
    g_IniFileExists = false;
    form->OnWelcomeDialog = [](TfrmWelcome& dlg) {
        dlg.tabBasic->click();
        dlg.btnGo->click();
    };
    form->WMCheckForWelcomeScreen();
    FreeDeferred();
    QCoreApplication::processEvents();
    g_IniFileExists = true;
    ASSERT_EQ(form->Views(TViewKind::Book).size(), 1);
    auto* view = static_cast<TFmBookView*>(form->Views(TViewKind::Book).first());
    const int stored = Ini()->ReadInteger(u"tlbx."_s + view->objectName(), u"bkv.topics.width"_s, 0);
    ASSERT_GT(stored, 100);
    ASSERT_TRUE(view->isVisible());
    ASSERT_GE(view->FInnerDocks->width(), 2 * stored) << "a view along the window's foot";
    // The inner docks lay out a new width on a later turn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->dckPnlBookContents->width() == stored; }))
        << view->dckPnlBookContents->width() << " for " << stored;
}

// The custom welcome screen: the module "welcome" at its first topic with
// content; unticking the box hides it at the next start but not from the
// menu; the menu item follows the INI's "menu".
TEST_F(WelcomeWindow, CustomWelcomeScreenAndItsHideChoice)
{
    FreeWelcomeIni();
    QList<QString> subjects;
    QList<bool> checked;
    form->OnCustomWelcomeForm = [&](TfrmCustomWelcome& w) {
        subjects << w.spTB->text();
        checked << w.chkShowOnStartup->isChecked();
        auto* bv = w.findChild<TFmBookView*>();
        EXPECT_TRUE(bv && bv->CurTopicID() == 2);
        w.chkShowOnStartup->setChecked(false);
    };
    form->CreateCustomWelcomeForm(false);
    ASSERT_EQ(subjects, QList<QString>{u"Start here"_s});
    EXPECT_TRUE(Ini()->ReadBool(u"welcome"_s, u"hide"_s, false));
    EXPECT_FALSE(form->mnuCustomWelcome->isVisible());

    // "hide" lives in the configuration's section "welcome", which is now
    // the welcome INI: the start skips it, the menu does not.
    Ini()->WriteString(u"welcome"_s, u"menu"_s, u"Read me first"_s);
    form->CreateCustomWelcomeForm(false);
    EXPECT_EQ(subjects.size(), 1);
    EXPECT_TRUE(form->mnuCustomWelcome->isVisible());
    EXPECT_EQ(form->mnuCustomWelcome->text(), u"Read me first"_s);
    form->mnuCustomWelcome->trigger();
    EXPECT_EQ(subjects.size(), 2);
    EXPECT_EQ(checked, (QList<bool>{true, false}));
}

// The welcome INI: the "-welcome" file when it has a section "welcome",
// else "welcome.ini" beside the configuration, else the configuration.
TEST_F(WelcomeWindow, WelcomeIniIsTheFirstFileWithAWelcomeSection)
{
    const QString named = dir.filePath(u"named.ini"_s);
    const QString beside = QFileInfo(Ini()->FileName()).dir().filePath(u"welcome.ini"_s);
    struct Case {
        QString namedText, besideText;
        QString expectTitle;  // "" = the configuration
    };
    const QList<Case> cases = {
        {u"[welcome]\ntitle=Named\n"_s, u"[welcome]\ntitle=Beside\n"_s, u"Named"_s},
        {u"[other]\ntitle=Named\n"_s, u"[welcome]\ntitle=Beside\n"_s, u"Beside"_s},
        {u"[other]\n"_s, u"[general]\n"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectTitle.toStdString());
        qvtest::WriteAll(named, c.namedText.toUtf8());
        qvtest::WriteAll(beside, c.besideText.toUtf8());
        gWelcomeIniFileName = named;
        FreeWelcomeIni();
        TMemIniFile* w = _GetWelcomeIni(Ini());
        if (c.expectTitle.isEmpty())
            EXPECT_EQ(w, Ini());
        else
            EXPECT_EQ(w->ReadString(u"welcome"_s, u"title"_s, QString()), c.expectTitle);
    }
    QFile::remove(beside);
    FreeWelcomeIni();
}

// The window lies inside the main window by the margins, a quarter of the
// width over a small window; the box starts ticked only when the file
// allows it and the reader did not untick it; closing stores "hide" as the
// box says.
TEST_F(WelcomeWindow, CustomWelcomeMarginsAndItsBoxFromTheWelcomeFile)
{
    const QString named = dir.filePath(u"class-welcome.ini"_s);
    struct Case {
        const char* what;
        QByteArray file;
        bool hide;
        bool checked;
    };
    const QList<Case> cases = {
        {"defaults", "[welcome]\nxmargin=100\n", false, true},
        {"the file asks for no tick", "[welcome]\nxmargin=100\nshow.on.startup.checked=false\n", false, false},
        {"the reader unticked it", "[welcome]\nxmargin=100\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::WriteAll(named, c.file);
        gWelcomeIniFileName = named;
        FreeWelcomeIni();
        Ini()->WriteBool(u"welcome"_s, u"hide"_s, c.hide);
        QRect shownAt, main;
        bool checked = !c.checked;
        form->OnCustomWelcomeForm = [&](TfrmCustomWelcome& w) {
            shownAt = w.geometry();
            main = form->geometry();
            checked = w.chkShowOnStartup->isChecked();
        };
        form->CreateCustomWelcomeForm(true);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(shownAt.left() - main.left(), 100);
        EXPECT_EQ(main.right() - shownAt.right(), 100);
        EXPECT_EQ(shownAt.top() - main.top(), 50);
        // Closed as it opened: the box's state becomes "hide".
        EXPECT_EQ(Ini()->ReadBool(u"welcome"_s, u"hide"_s, false), !c.checked);
    }

    // Over a main window 250 pixels wide (the window covers it when the
    // view is set up), "xmargin" 100 leaves a quarter of the width.
    qvtest::WriteAll(named, "[welcome]\nxmargin=100\n");
    FreeWelcomeIni();
    TfrmCustomWelcome small(form.get(), Ini());
    auto* bv = new TFmBookView(small.mdck);
    bv->SetIni(Ini());
    small.setGeometry(40, 30, 250, 600);
    small.InitializeBookView(bv, gModules->GetModule(u"welcome"_s), 2);
    EXPECT_EQ(small.geometry(), QRect(40 + 62, 30 + 50, 250 - 124, 600 - 100));
    gWelcomeIniFileName.clear();
    FreeWelcomeIni();
}

// Pictures of the welcome dialog and of the custom welcome screen, in a
// narrow and a wide size, into QV_SCREENSHOT_DIR when it is set.
TEST_F(WelcomeWindow, SavesScreenshotsOfTheWelcomeScreens)
{
    const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
    QDir().mkpath(shots);
    for (const QSize size : {QSize(700, 480), QSize(1000, 640)}) {
        const QString suffix = u"-%1x%2.png"_s.arg(size.width()).arg(size.height());
        TFakeHost fake;
        TfrmWelcome dlg(nullptr, fake.Host());
        dlg.show();
        dlg.resize(size);
        for (QToolButton* tab : {dlg.tabBeginner, dlg.tabqV6}) {
            tab->click();
            QCoreApplication::processEvents();
            EXPECT_TRUE(dlg.grab().save(QDir(shots).filePath(u"welcome-"_s + tab->objectName() + suffix)));
        }
    }
    FreeWelcomeIni();
    // No skin is loaded here: the reader takes white from the welcome
    // section, as a program with its skin shows it.
    Ini()->WriteInteger(u"welcome"_s, u"bkv.reader.color"_s, 0xFFFFFF);
    form->OnCustomWelcomeForm = [&](TfrmCustomWelcome& w) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QDir(shots).filePath(u"custom-welcome.png"_s)));
    };
    form->CreateCustomWelcomeForm(true);
}

TEST(CustomWelcome, InsetIsAQuarterWhenTheWindowIsSmall)
{
    EXPECT_EQ(CustomWelcomeInset(250, 100), 62);
    EXPECT_EQ(CustomWelcomeInset(300, 100), 100);
    EXPECT_EQ(CustomWelcomeInset(800, 50), 50);
    EXPECT_EQ(CustomWelcomeInset(149, 50), 37);
}

// Margins below nothing or past the window are kept to it and to the screen:
// the modal window never stands partly off the screen.
TEST_F(WelcomeWindow, CustomWelcomeMarginsAreKeptToTheScreen)
{
    const QString named = dir.filePath(u"class-welcome.ini"_s);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const char* margins : {"xmargin=-5000\nymargin=-5000\n", "xmargin=99999\nymargin=99999\n"}) {
        SCOPED_TRACE(margins);
        qvtest::WriteAll(named, QByteArray("[welcome]\n") + margins);
        gWelcomeIniFileName = named;
        FreeWelcomeIni();
        TfrmCustomWelcome w(form.get(), Ini());
        auto* bv = new TFmBookView(w.mdck);
        bv->SetIni(Ini());
        const QRect covered(screen.left() + 20, screen.top() + 10, screen.width() - 40, screen.height() - 20);
        w.setGeometry(covered);
        w.InitializeBookView(bv, gModules->GetModule(u"welcome"_s), 2);
        EXPECT_TRUE(covered.contains(w.geometry())) << w.geometry().x() << "," << w.geometry().width();
        EXPECT_FALSE(w.geometry().isEmpty());
    }
    EXPECT_EQ(CustomWelcomeInset(800, -5000), 0);
    gWelcomeIniFileName.clear();
    FreeWelcomeIni();
}

// ---- The donation notice ----

TEST(DonateNotice, ScheduleTable)
{
    const QDateTime now(QDate(2026, 6, 1), QTime(15, 30));
    const double today = Donate::ToConfigDate(now);
    struct Case {
        const char* what;
        int runs;
        double firstRun;     // 0: missing
        double lastDisplay;  // 0: missing
        bool due;
    };
    const QList<Case> cases = {
        {"20 runs over 100 days", 20, today - 100, 0, false},
        {"21 runs, shown 73 hours ago", 21, today - 100, today - 73.0 / 24, true},
        {"21 runs, shown 72 hours ago", 21, today - 100, today - 72.5 / 24, false},
        {"21 runs, 60 days", 21, today - 60.5, 0, false},
        {"first check ever", 50, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemIniFile ini{QString()};
        ini.WriteInteger(u"general"_s, u"info.run.times"_s, c.runs);
        if (c.firstRun != 0)
            ini.WriteFloat(u"general"_s, u"info.first.run"_s, c.firstRun);
        if (c.lastDisplay != 0)
            ini.WriteFloat(u"general"_s, u"info.last.display"_s, c.lastDisplay);
        EXPECT_EQ(TfrmDonate::CheckForDonateDialog(&ini, now), c.due);
        if (c.firstRun == 0) {
            EXPECT_EQ(Donate::FromConfigDate(ini.ReadFloat(u"general"_s, u"info.first.run"_s, 0)),
                      QDateTime(now.date(), QTime(0, 0)));
        }
    }
}

TEST(DonateNotice, StricterModeLastsUnder168HoursEitherWay)
{
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    struct Case {
        QString value;
        bool on;
    };
    const QList<Case> cases = {
        {QString(), false},
        {u"garbage"_s, false},
        {QString::number(Donate::ToConfigDate(now.addSecs(-167 * 3600 - 1800)), 'f', 8), true},
        {QString::number(Donate::ToConfigDate(now.addSecs(-168 * 3600)), 'f', 8), false},
        {QString::number(Donate::ToConfigDate(now.addSecs(100 * 3600)), 'f', 8), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        TMemIniFile ini{QString()};
        if (!c.value.isEmpty())
            ini.WriteString(u"general"_s, u"info.force.old.donate.logic"_s, c.value);
        EXPECT_EQ(TfrmDonate::ForceOldDonateLogic(&ini, now), c.on);
    }
}

// Outside the stricter mode: no countdown, no info line, only the display
// time written. Inside: waiting 120 seconds ends the notice for good.
TEST(DonateNotice, CountdownOnlyInTheStricterMode)
{
    QTemporaryDir dir;
    // The end of the countdown is kept in the user's registry file, where a
    // value left by an earlier run would end the stricter mode before it
    // starts.
    const qvtest::TEnvGuard config("XDG_CONFIG_HOME", dir.filePath(u"config"_s));
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    TMemIniFile ini{dir.filePath(u"config.ini"_s)};
    {
        TfrmDonate dlg(nullptr, &ini);
        dlg.NowOverride = [&] { return now; };
        dlg.show();
        EXPECT_FALSE(dlg.StrictMode());
        EXPECT_FALSE(dlg.lblInfo->isVisible());
        EXPECT_FALSE(dlg.timer->isActive());
        EXPECT_EQ(ini.ReadSection(u"general"_s), QStringList{u"info.last.display"_s});
        EXPECT_GT(dlg.reader->document()->blockCount(), 40) << "the language file's notice";
    }
    ini.WriteFloat(u"general"_s, u"info.force.old.donate.logic"_s, Donate::ToConfigDate(now.addSecs(-3600)));
    TfrmDonate dlg(nullptr, &ini);
    dlg.NowOverride = [&] { return now; };
    dlg.show();
    ASSERT_TRUE(dlg.StrictMode());
    EXPECT_TRUE(dlg.timer->isActive());
    for (int i = 0; i < 60; ++i)
        dlg.timerTimer();
    EXPECT_TRUE(dlg.cmdClose->text().endsWith(u" (60)"_s));
    EXPECT_FALSE(ini.ReadBool(u"general"_s, u"info.dialog"_s, false));
    for (int i = 0; i < 60; ++i)
        dlg.timerTimer();
    EXPECT_FALSE(dlg.timer->isActive());
    EXPECT_TRUE(ini.ReadBool(u"general"_s, u"info.dialog"_s, false));
    EXPECT_TRUE(QFile::exists(dir.filePath(u"config.ini"_s))) << "saved at once";
}

TEST(DonateNotice, NoticeSectionOfTheLanguageFile)
{
    QTemporaryDir dir;
    const QString lng = dir.filePath(u"x.lng"_s);
    qvtest::WriteAll(lng, "[Messages]\na=b\n[notice]\n  {\\rtf1 one\n\n  two}  \n[Next]\nc=d\n");
    EXPECT_EQ(Donate::NoticeFromLanguageFile(lng), u"{\\rtf1 one two} "_s);
    qvtest::WriteAll(lng, "[Messages]\na=b\n");
    EXPECT_EQ(Donate::NoticeFromLanguageFile(lng), QString());
}

TEST(DonateNotice, KeptInsideTheWorkArea)
{
    const QRect area(0, 0, 1000, 700);
    EXPECT_EQ(Donate::KeepInWorkArea(QRect(900, 650, 200, 100), area), QRect(800, 600, 200, 100));
    EXPECT_EQ(Donate::KeepInWorkArea(QRect(-50, -10, 200, 100), area), QRect(0, 0, 200, 100));
    EXPECT_EQ(Donate::KeepInWorkArea(QRect(10, 10, 200, 100), area), QRect(10, 10, 200, 100));
}

}  // namespace
