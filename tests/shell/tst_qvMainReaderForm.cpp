#include "qvMainReaderForm.h"

#include "bsPolyglotUn.h"
#include "qvBibleSearchParams.h"
#include "qvBibleSearchView.h"
#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvBookNames.h"
#include "qvBookSearchView.h"
#include "qvBookTopics.h"
#include "qvBookView.h"
#include "qvConst.h"
#include "qvRichViewEditEx.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvRichDoc.h"
#include "qvRtfWriter.h"
#include "qvSearchInput.h"
#include "qvDockGuide.h"
#include "qvDocUtils.h"
#include "qvDocVocabulary.h"
#include "qvDockManager.h"
#include "qvFileManager.h"
#include "qvExceptions.h"
#include "qvFileRegistration.h"
#include "qvHandOverCalls.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMainBookFormatting.h"
#include "qvMainFormatting.h"
#include "qvSingleInstance.h"
#include "qvMemIniFile.h"
#include "qvConfigAutoSave.h"
#include "qvFileCache.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvScratchProgramTest.h"
#include "qvTabsLayout.h"
#include "qvTestModules.h"
#include "qvMessages.h"
#include "qVIniFiles.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVerseListView.h"
#include "qvVerseSelectEdit.h"
#include "qvVolumeManager.h"
#include "qvWaitBox.h"
#include "qvWordData.h"
#include "uFrmCopyVerses.h"
#include "uFrmInstallModules.h"
#include "uFrmNewReadingPlan.h"
#include "uFrmOptions.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QMenu>
#include <QScopeGuard>
#include <QMenuBar>
#include <QSplitter>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QKeyEvent>
#include <QScrollBar>
#include <QDialog>
#include <QMouseEvent>
#include <QSet>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTextFrame>
#include <QToolBar>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

int V(int b, int c, int v) { return GlobalUtils::getVerseIndex(b, c, v); }

void FreeDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The main window of a start whose configuration holds no views, shown: it
// makes its Bible view and nothing else (a first run would add a book view
// and a Bible search view).
std::unique_ptr<TMainReaderForm> ShowFirstRunWindow(bool firstRun = false)
{
    auto form = std::make_unique<TMainReaderForm>();
    form->FirstRun = firstRun;
    form->resize(1000, 700);
    form->show();
    return form;
}

// A scratch program with two small Bibles, its configuration and the volume
// manager over them; each test makes its own main window.
class MainWindow : public qvtest::ScratchProgramTest<MainWindow> {
public:
    static QStringList Bibles() { return {u"AAA"_s, u"BBB"_s}; }

protected:
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        ASSERT_EQ(g_volMgr->volNbr(), 2);
        // The suite's configuration is shared: the arrangement a window of an
        // earlier test saved at its close is not this test's first window's.
        for (const QString& section : iniFile->ReadSections())
            if (section.startsWith(u"tlbx."_s, Qt::CaseInsensitive))
                iniFile->EraseSection(section);
    }
    void TearDown() override
    {
        form.reset();
        FreeDeferred();
        ScratchProgramTest::TearDown();
    }

    // A shown main window with its first Bible view.
    TMainReaderForm& Open()
    {
        form = ShowFirstRunWindow();
        return *form;
    }

    // The user's answer to the dock-to popup of every new view: true docks
    // the panel into the bottom dock, false cancels.
    void AnswerPopup(bool place)
    {
        form->IsActiveWindowOverride = [] { return true; };
        form->DockToPopupAnswer = [this, place](TSpTbxDockablePanelEx* dp, bool&, bool&) {
            if (place)
                form->Docks()->DockPanel(dp, form->Docks()->MultiDock(TDockArea::Bottom), 0, -1);
            return place;
        };
    }

    static QStringList Names(const QList<TfmBibleView*>& views)
    {
        QStringList n;
        for (TfmBibleView* v : views)
            n << v->objectName();
        return n;
    }

    std::unique_ptr<TMainReaderForm> form;
};

TEST_F(MainWindow, FirstShowMakesOneBibleViewInTheMiddleShowingItsVerse)
{
    TMainReaderForm& f = Open();
    ASSERT_TRUE(f.Constructed()) << f.ConstructionError().toStdString();
    ASSERT_EQ(f.BibleViews().size(), 1);
    TfmBibleView* v = f.BibleViews().first();
    EXPECT_EQ(v->objectName(), u"_bible_view_1"_s);
    TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(v);
    ASSERT_TRUE(dp);
    EXPECT_EQ(dp->objectName(), u"_bible_view_dock_1"_s);
    EXPECT_EQ(dp->CurrentDock(), f.Docks()->MultiDock(TDockArea::Main));
    EXPECT_TRUE(dp->PanelVisible());
    EXPECT_EQ(f.GetActiveBibleViewNoCreate(), v);
    EXPECT_FALSE(f.Initializing());
    EXPECT_FALSE(f.RestoringLayout());

    // A typed reference goes to the active view.
    f.displayVerse(_VsRefArray(V(43, 3, 16)), false, nullptr);
    EXPECT_EQ(v->GetVerseAbsolute(), V(43, 3, 16));
    EXPECT_TRUE(v->Reader()->toPlainText().contains(u"For God so loved the world"_s));
    EXPECT_EQ(f.GetCurrentVerse().vindex, V(43, 3, 16));
    EXPECT_TRUE(f.stBarCurVerse->text().startsWith(u"John 3:16"_s)) << f.stBarCurVerse->text().toStdString();
    EXPECT_TRUE(f.windowTitle().startsWith(u"John 3:16 - Quorvel"_s)) << f.windowTitle().toStdString();
    EXPECT_TRUE(dp->Caption().contains(u"[1]"_s)) << dp->Caption().toStdString();
}

// The reader's highlight colours are the configuration's from the start on,
// and the renderer paints with them; a list shorter than the table leaves
// the rest white (light) and grey (dark), a shorter dark list reuses the
// light colours.
TEST_F(MainWindow, HighlightColoursOfTheConfigurationAreTheRenderersFromTheStart)
{
    const auto defaults = qScopeGuard([] {
        GlobalSkins::LoadHighlightColorsFromString(GlobalSkins::DefaultLightHighlightColors,
                                                   GlobalSkins::DefaultDarkHighlightColors);
    });
    iniFile->WriteString(u"general"_s, u"light_hlclrs"_s, u"$000000FF,$0000FF00,$00FF0000"_s);
    iniFile->WriteString(u"general"_s, u"dark_hlclrs"_s, u"$00112233"_s);
    Open();
    const struct {
        int index;
        bool dark;
        TColor color;
    } cases[] = {
        {1, false, 0x0000FF}, {2, false, 0x00FF00}, {3, false, 0xFF0000}, {4, false, 0xFFFFFF},
        {1, true, 0x112233},  {2, true, 0x00FF00},  {3, true, 0xFF0000},  {4, true, 0x808080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.dark ? " dark" : " light"));
        EXPECT_EQ(GetHLClr(c.index, c.dark), c.color);
    }
}

// Clicking a verse moved the shading but left the panel caption, the
// status bar item and the reference box on the old verse; the reference box
// and the tree did not follow any navigation either.
TEST_F(MainWindow, CaptionStatusReferenceBoxAndTreeFollowTheCurrentVerse)
{
    TMainReaderForm& f = Open();
    TfmBibleView* v = f.BibleViews().first();
    TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(v);
    auto expectOn = [&](int vi) {
        const QString shortRef = GlobalUtils::verseTextRefFromIndex(vi, 3, 0);
        const QString fullRef = GlobalUtils::verseTextRefFromIndex(vi, 1, 0);
        EXPECT_TRUE(dp->Caption().startsWith(fullRef)) << dp->Caption().toStdString();
        EXPECT_TRUE(f.stBarCurVerse->text().startsWith(shortRef + u"-"_s)) << f.stBarCurVerse->text().toStdString();
        EXPECT_EQ(f.txtVRef->text(), GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(vi)), 3));
        EXPECT_EQ(f.fmBibleTree->GetBCV().val, _BCV(vi).val);
        EXPECT_EQ(f.GetCurrentVerse().vindex, vi);
    };

    // Navigation: a typed reference, the next-verse command.
    f.displayVerse(_VsRefArray(V(43, 3, 16)), false, nullptr);
    {
        SCOPED_TRACE("a reference shown");
        expectOn(V(43, 3, 16));
    }
    v->actBibleNextVerse->trigger();
    {
        SCOPED_TRACE("the next verse");
        expectOn(V(43, 3, 17));
    }

    // A click on verse 20 in the reader.
    QTextBrowser* reader = v->Reader();
    const QTextCursor hit = reader->document()->find(u"Verse %1"_s.arg(V(43, 3, 20)));
    ASSERT_FALSE(hit.isNull());
    QTextCursor at(reader->document());
    at.setPosition(hit.selectionStart() + 2);
    const QPoint pt = reader->cursorRect(at).center();
    QTest::mouseClick(reader->viewport(), Qt::LeftButton, {}, pt);
    {
        SCOPED_TRACE("a click on a verse");
        EXPECT_EQ(v->GetVerseAbsolute(), V(43, 3, 20));
        expectOn(V(43, 3, 20));
    }

    // While the reader types in the reference box, it keeps the text.
    f.txtVRef->setFocus();
    f.txtVRef->setText(u"Ps 2"_s);
    if (f.txtVRef->hasFocus()) {
        v->actBibleNextVerse->trigger();
        EXPECT_EQ(f.txtVRef->text(), u"Ps 2"_s);
    }
}

// A view docked by F11 and "Right column" came out about 90 pixels wide with
// a 2-pixel splitter between it and the middle: too narrow to read and a
// handle the mouse can hardly take.
TEST_F(MainWindow, ANewViewDockedIntoAnEmptyColumnIsUsable)
{
    TMainReaderForm& f = Open();
    form->IsActiveWindowOverride = [] { return true; };
    // The reader clicks the one cell of the empty right column.
    form->DockToPopupAnswer = [](TSpTbxDockablePanelEx* dp, bool&, bool&) {
        dp->Customizer()->OnDockToCellClick(dpiR, 0);
        dp->CloseDockToPopup();
        return true;
    };
    f.actNewBibleView->trigger();
    ASSERT_EQ(f.BibleViews().size(), 2);
    TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(f.BibleViews().last());
    TSpTBXMultiDock* right = f.Docks()->MultiDock(TDockArea::Right);
    ASSERT_EQ(dp->CurrentDock(), right);
    QApplication::processEvents();

    const int usable = std::min(250, f.pnlBibleMain->width() / 2);
    EXPECT_GE(dp->width(), usable);
    EXPECT_GE(right->MultiDockWidth(), usable);
    EXPECT_GE(dp->Client()->width(), usable - 10);
    // The middle area keeps at least half of the window.
    EXPECT_GE(f.Docks()->MultiDock(TDockArea::Main)->width(), f.pnlBibleMain->width() / 2 - 10);

    // The splitter between the middle and the column is drawn as thin as
    // configured but can be taken with the mouse.
    auto* middle = qobject_cast<QSplitter*>(right->parentWidget());
    ASSERT_NE(middle, nullptr);
    QSplitterHandle* handle = middle->handle(middle->indexOf(right));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(middle->handleWidth(), f.Docks()->SplitterSize());
    EXPECT_GE(handle->width(), 5);
    const QPoint onHandle = handle->mapTo(middle, handle->rect().center());
    EXPECT_EQ(middle->childAt(onHandle), handle);
}

// The View menu listed "Bible tree (F8)" twice: the command that shows the
// tree and the submenu of its options had one caption.
TEST_F(MainWindow, TheViewMenuListsEachEntryOnce)
{
    TMainReaderForm& f = Open();
    QMenu* view = f.tlbxMainMenu->findChild<QMenu*>(u"mnuView"_s);
    ASSERT_NE(view, nullptr);
    QStringList texts;
    for (QAction* a : view->actions())
        if (!a->isSeparator())
            texts << a->text().remove(u'&').trimmed();
    EXPECT_EQ(texts.size(), QSet<QString>(texts.begin(), texts.end()).size()) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(f.actBibleTreeShow->text().remove(u'&')));
    EXPECT_EQ(f.actBibleTreeShow->shortcut(), QKeySequence(Qt::Key_F8));
}

// The reader picks another language from the View menu: the choice is kept,
// and every Bible view shows its tabs and its text in it at once, at the
// verse it was at.
TEST_F(MainWindow, ChangingTheLanguageRetranslatesTheBibleViews)
{
    const QString langs = root->filePath(u"langs"_s);
    const QString test = langs + u"/test.lng"_s;
    qvtest::WriteAll(test, "[Messages]\nrc_tab_volumes_parallel=Verg&leichen\nrc_btext_next_chapter=Weiter\n"
                           "[Books]\nrc_bk_alias1_43=Johannes\nrc_bk_alias3_43=Joh\n");
    qvtest::UseEnglishLocalization(langs);  // the folder read again
    g_polMgr->BeforeAllTranslate = [] { _reset_lang(); };  // as the program's start-up binds it
    const auto restore = qScopeGuard([&] {
        form.reset();
        FreeDeferred();
        QFile::remove(test);
        qvtest::UseEnglishLocalization(langs);
    });
    TMainReaderForm& f = Open();
    TfmBibleView* v = f.BibleViews().first();
    f.displayVerse(_VsRefArray(V(43, 3, 16)), false, nullptr);
    const struct {
        const char* language;
        const char* next;
        const char* compare;
        const char* reference;
    } steps[] = {{"test", "Weiter", "Vergleichen", "Joh 3:16"}, {"english", "Next chapter", "Compare", "John 3:16"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.language);
        f.txtVRef->clearFocus();  // the reader is not typing into it
        f.OnChangeLanguage(QString::fromLatin1(s.language));
        EXPECT_EQ(iniFile->ReadString(u"general"_s, u"lang"_s, {}), QString::fromLatin1(s.language));
        EXPECT_TRUE(v->Reader()->toPlainText().contains(QString::fromLatin1(s.next)));
        EXPECT_EQ(v->BibleTabs()->tabText(v->TabItemFromType(vtParallel)), QString::fromLatin1(s.compare));
        EXPECT_EQ(v->GetVerseAbsolute(), V(43, 3, 16));
        EXPECT_EQ(f.txtVRef->text(), QString::fromLatin1(s.reference));
    }
    // The menu names each language as its file does, else by the file name.
    Q_EMIT f.mnuLanguages->aboutToShow();
    QStringList captions;
    for (const QAction* a : f.mnuLanguages->actions())
        captions << a->text();
    EXPECT_TRUE(captions.contains(u"English (EN)"_s)) << captions.join(u" | "_s).toStdString();
    EXPECT_TRUE(captions.contains(u"test"_s)) << captions.join(u" | "_s).toStdString();
}

// F1 did nothing: the help command was hidden without a help file and had
// no handler with one. It shows the reader's guide in the help window at
// its contents, made once and shown again; a help page in the program
// folder takes the built-in guide's place.
TEST_F(MainWindow, F1ShowsHelp)
{
    TMainReaderForm& f = Open();
    QList<QUrl> opened;
    f.OpenUrlOverride = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    QStringList shown;
    TScopedMessageBoxHook boxes([&shown](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });
    auto pressF1 = [&] {
        f.activateWindow();
        QApplication::setActiveWindow(&f);
        QTest::keyClick(&f, Qt::Key_F1);
    };

    const QString helpFile = QDir(_runDir()).filePath(u"quorvel.html"_s);
    QFile::remove(helpFile);
    QString folder;
    const QString builtIn = f.HelpPageText(folder);
    EXPECT_TRUE(builtIn.contains(u"name=\"contents\""_s));
    EXPECT_TRUE(folder.isEmpty());
    pressF1();
    QDialog* help = f.HelpWindow();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    auto* browser = help->findChild<QTextBrowser*>(u"helpBrowser"_s);
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->toPlainText().contains(u"Contents"_s));
    EXPECT_EQ(browser->verticalScrollBar()->value(), 0);
    help->hide();
    pressF1();
    EXPECT_EQ(f.HelpWindow(), help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(u" | "_s).toStdString();

    qvtest::WriteAll(helpFile, "<p>Our own help</p>");
    EXPECT_EQ(f.HelpPageText(folder), u"<p>Our own help</p>"_s);
    EXPECT_EQ(folder, _runDir());
    QFile::remove(helpFile);
}

TEST_F(MainWindow, NumbersOnlyGrowAndLayoutsNameTheirOwn)
{
    TMainReaderForm& f = Open();
    TfmBibleView* two = f.CreateBibleView(QString(), false);
    TfmBibleView* three = f.CreateBibleView(QString(), false);
    ASSERT_TRUE(two && three);
    EXPECT_EQ(Names(f.BibleViews()), (QStringList{u"_bible_view_1"_s, u"_bible_view_2"_s, u"_bible_view_3"_s}));
    // Placed by rule: the middle is taken, so the bottom dock.
    EXPECT_EQ(TMainReaderForm::PanelOf(two)->CurrentDock(), f.Docks()->MultiDock(TDockArea::Bottom));

    TMainReaderForm::PanelOf(two)->Close();
    FreeDeferred();
    EXPECT_EQ(Names(f.BibleViews()), (QStringList{u"_bible_view_1"_s, u"_bible_view_3"_s}));
    TfmBibleView* four = f.CreateBibleView(QString(), false);
    EXPECT_EQ(four->objectName(), u"_bible_view_4"_s);

    TfmBibleView* twelve = f.CreateBibleView(u"_bible_view_dock_12"_s, false);
    EXPECT_EQ(twelve->objectName(), u"_bible_view_12"_s);
    EXPECT_EQ(f.CreateBibleView(QString(), false)->objectName(), u"_bible_view_13"_s);
}

// A stand-in view for the kinds that are not Bible views: one setting.
TViewHooks FakeViewHooks()
{
    TViewHooks h;
    h.make = [](QWidget* parent) { return new QWidget(parent); };
    h.save = [](QWidget* v, TMemIniFile* ini, const QString& sec) {
        ini->WriteString(sec, u"fake.value"_s, v->property("value").toString());
    };
    h.load = [](QWidget* v, TMemIniFile* ini, const QString& sec) {
        v->setProperty("value", ini->ReadString(sec, u"fake.value"_s, u"default"_s));
    };
    return h;
}

TEST_F(MainWindow, OtherKindsArePlacedByTheirRules)
{
    TMainReaderForm& f = Open();
    TqvDockManager* d = f.Docks();
    auto dockOf = [](QWidget* v) { return TMainReaderForm::PanelOf(v)->CurrentDock(); };
    auto panelName = [](QWidget* v) { return TMainReaderForm::PanelOf(v)->objectName(); };

    // Book views: the middle is taken, so the bottom until it holds two
    // more than the right side.
    QWidget* b1 = f.CreateView(TViewKind::Book, QString(), false, FakeViewHooks());
    QWidget* b2 = f.CreateView(TViewKind::Book, QString(), false, FakeViewHooks());
    QWidget* b3 = f.CreateView(TViewKind::Book, QString(), false, FakeViewHooks());
    EXPECT_EQ(dockOf(b1), d->MultiDock(TDockArea::Bottom));
    EXPECT_EQ(dockOf(b2), d->MultiDock(TDockArea::Bottom));
    EXPECT_EQ(dockOf(b3), d->MultiDock(TDockArea::Right));
    EXPECT_EQ(d->MultiDock(TDockArea::Bottom)->MultiDockHeight(), std::min(f.pnlBibleMain->height() / 2, 300));
    EXPECT_EQ(d->MultiDock(TDockArea::Right)->MultiDockWidth(), std::min(f.pnlBibleMain->width() / 2, 300));
    EXPECT_EQ(panelName(b1), u"_book_view_dock_1"_s);
    EXPECT_EQ(b3->objectName(), u"_book_view_3"_s);
    EXPECT_EQ(TMainReaderForm::PanelOf(b2)->Caption(), u"Book view [2]"_s);
    EXPECT_EQ(f.ActiveView(TViewKind::Book), b3);
    // A dock the caller names wins.
    QWidget* b4 = f.CreateView(TViewKind::Book, QString(), false, FakeViewHooks(), d->MultiDock(TDockArea::Top));
    EXPECT_EQ(dockOf(b4), d->MultiDock(TDockArea::Top));

    // Search views alternate between the sides, left first, and always read
    // their own section.
    iniFile->WriteString(u"tlbx._search_view_2"_s, u"fake.value"_s, u"kept"_s);
    QWidget* s1 = f.CreateView(TViewKind::Search, QString(), false, FakeViewHooks());
    QWidget* s2 = f.CreateView(TViewKind::Search, QString(), false, FakeViewHooks());
    QWidget* bs1 = f.CreateView(TViewKind::BookSearch, QString(), false, FakeViewHooks());
    EXPECT_EQ(dockOf(s1), d->MultiDock(TDockArea::Left));
    EXPECT_EQ(dockOf(s2), d->MultiDock(TDockArea::Right));
    EXPECT_EQ(dockOf(bs1), d->MultiDock(TDockArea::Left));
    EXPECT_EQ(s2->property("value").toString(), u"kept"_s);
    EXPECT_EQ(TMainReaderForm::PanelOf(s1)->Caption(), u"Bible Search view [1]"_s);
    EXPECT_EQ(panelName(bs1), u"_book_search_view_dock_1"_s);
    EXPECT_EQ(TMainReaderForm::PanelOf(bs1)->Caption(), u"Book search view [1]"_s);
}

TEST_F(MainWindow, AClosedViewOfAKindIsTheTemplateOfTheNext)
{
    TMainReaderForm& f = Open();
    QWidget* b1 = f.CreateView(TViewKind::Book, QString(), false, FakeViewHooks());
    QWidget* b2 = f.CreateView(TViewKind::Book, QString(), false, FakeViewHooks());
    QWidget* b3 = f.CreateView(TViewKind::Book, QString(), false, FakeViewHooks());
    b2->setProperty("value", u"notes of two"_s);
    TMainReaderForm::PanelOf(b2)->Close();
    FreeDeferred();
    EXPECT_EQ(f.Views(TViewKind::Book), (QList<QWidget*>{b1, b3}));
    EXPECT_EQ(f.ActiveView(TViewKind::Book), b3);  // the one now at its place
    TMemIniFile* ini = f.Ini();
    EXPECT_EQ(ini->ReadString(u"tlbx.bookview.template"_s, u"fake.value"_s, QString()), u"notes of two"_s);
    EXPECT_TRUE(ini->SectionExists(u"tlbx.bookview_dock.template"_s));
    EXPECT_FALSE(ini->SectionExists(u"tlbx._book_view_2"_s));

    // Cancelled: nothing made, the active view stays, templates stay.
    AnswerPopup(false);
    EXPECT_EQ(f.CreateView(TViewKind::Book, QString(), true, FakeViewHooks()), nullptr);
    FreeDeferred();
    EXPECT_EQ(f.ActiveView(TViewKind::Book), b3);
    EXPECT_TRUE(ini->SectionExists(u"tlbx.bookview.template"_s));

    // The reader's next view takes the template and number 4 (2 is not
    // handed out again).
    AnswerPopup(true);
    QWidget* b4 = f.CreateView(TViewKind::Book, QString(), true, FakeViewHooks());
    ASSERT_TRUE(b4);
    EXPECT_EQ(b4->objectName(), u"_book_view_4"_s);
    EXPECT_EQ(b4->property("value").toString(), u"notes of two"_s);
    EXPECT_EQ(f.ActiveView(TViewKind::Book), b4);
    EXPECT_FALSE(ini->SectionExists(u"tlbx.bookview.template"_s));
    EXPECT_FALSE(ini->SectionExists(u"tlbx.bookview_dock.template"_s));

    // The last one closed: no active view of the kind.
    for (QWidget* v : f.Views(TViewKind::Book))
        TMainReaderForm::PanelOf(v)->Close();
    FreeDeferred();
    EXPECT_TRUE(f.Views(TViewKind::Book).isEmpty());
    EXPECT_EQ(f.ActiveView(TViewKind::Book), nullptr);
}

TEST_F(MainWindow, CancelledPlacementMakesNoViewAndKeepsTheActiveOne)
{
    TMainReaderForm& f = Open();
    TfmBibleView* first = f.GetActiveBibleViewNoCreate();
    const int panels = f.Docks()->Panels().size();
    AnswerPopup(false);

    EXPECT_EQ(f.CreateBibleView(QString(), true), nullptr);
    f.actNewBibleViewExecute();
    f.BV_OnNewWindow(first, true, first->ActiveVolume(), vtSingle);
    FreeDeferred();

    EXPECT_EQ(f.BibleViews().size(), 1);
    EXPECT_EQ(f.Docks()->Panels().size(), panels);
    EXPECT_TRUE(f.Docks()->PanelsInTmpDock().isEmpty());
    EXPECT_EQ(f.GetActiveBibleViewNoCreate(), first);

    // A placement the reader makes gives the next number.
    AnswerPopup(true);
    TfmBibleView* made = f.CreateBibleView(QString(), true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->objectName(), u"_bible_view_2"_s);
    EXPECT_EQ(TMainReaderForm::PanelOf(made)->CurrentDock(), f.Docks()->MultiDock(TDockArea::Bottom));
}

using qvtest::WhenPopupOpens;

TEST_F(MainWindow, TheReadersChoiceInTheRealPopupPlacesTheNewView)
{
    TMainReaderForm& f = Open();
    f.IsActiveWindowOverride = [] { return true; };

    // A cell of the left strip docks it there.
    WhenPopupOpens([](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->objectName() == u"DockToPalette0"_s) {
                QWidget* cells = static_cast<QWidgetAction*>(a)->defaultWidget();
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), cells->mapToGlobal(QPointF(10, 10)),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(cells, &release);
            }
    });
    TfmBibleView* docked = f.CreateBibleView(QString(), true);
    ASSERT_TRUE(docked);
    EXPECT_EQ(TMainReaderForm::PanelOf(docked)->CurrentDock(), f.Docks()->MultiDock(TDockArea::Left));

    // A: always floating.
    WhenPopupOpens([](QMenu* m) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QApplication::sendEvent(m, &key);
    });
    TfmBibleView* floating = f.CreateBibleView(QString(), true);
    ASSERT_TRUE(floating);
    EXPECT_TRUE(TMainReaderForm::PanelOf(floating)->Floating());
    EXPECT_TRUE(TMainReaderForm::PanelOf(floating)->GetAlwaysFloat());

    // Escape: no view.
    WhenPopupOpens([](QMenu* m) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(m, &key);
    });
    EXPECT_EQ(f.CreateBibleView(QString(), true), nullptr);
    FreeDeferred();
    EXPECT_EQ(f.BibleViews().size(), 3);
}

TEST_F(MainWindow, LinkedViewsFollowOnceAndTargetsMoveNobody)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    TfmBibleView* c = f.CreateBibleView(QString(), false);
    ASSERT_TRUE(b && c);
    EXPECT_TRUE(a->actSync->isEnabled());

    // A and B follow each other; C has sync on but follows nobody.
    a->LinkedViews = {b};
    b->LinkedViews = {a};
    for (TfmBibleView* v : {a, b, c})
        v->actSync->setChecked(true);

    // Raises per view, and the deepest nesting of linked moves seen.
    QMap<TfmBibleView*, int> raised;
    int deepest = 0;
    for (TfmBibleView* v : {a, b, c}) {
        auto inner = v->OnViewChanged;
        v->OnViewChanged = [&raised, &deepest, inner](TfmBibleView* s, const TVsRef& r, TVolume* vol, TViewType t) {
            ++raised[s];
            deepest = std::max(deepest, UpdatingLinkedViews);
            inner(s, r, vol, t);
        };
    }
    const int c0 = c->GetVerseAbsolute();
    a->SetVerseAbsolute(V(43, 3, 16));
    EXPECT_EQ(b->GetVerseAbsolute(), V(43, 3, 16));
    EXPECT_EQ(c->GetVerseAbsolute(), c0);
    // B moved once (it raises what A's own move raised) and did not move A
    // back: no move nested inside another.
    EXPECT_GE(raised.value(a), 1);
    EXPECT_EQ(raised.value(b), raised.value(a));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(raised.value(c), 0);
    EXPECT_EQ(UpdatingLinkedViews, 0);
    // Only the outermost change is the program's current verse.
    EXPECT_EQ(f.GetCurrentVerse().vindex, V(43, 3, 16));

    // A view that is a verse-link target moves nobody.
    raised.clear();
    a->actVerseTarget->setChecked(true);
    a->SetVerseAbsolute(V(1, 1, 1));
    EXPECT_EQ(b->GetVerseAbsolute(), V(43, 3, 16));
    EXPECT_EQ(raised.value(b), 0);
    EXPECT_EQ(f.GetCurrentVerse().vindex, V(1, 1, 1));

    // Verses from outside go to the target views only.
    f.BV_OnActivate(c);
    f.displayVerse(_VsRefArray(V(19, 23, 1)), true, nullptr);
    EXPECT_EQ(a->GetVerseAbsolute(), V(19, 23, 1));
    EXPECT_NE(c->GetVerseAbsolute(), V(19, 23, 1));
    EXPECT_FALSE(FForwardingVerseLinkVerseTargetView);
    // Without the target flag the active view shows it.
    f.displayVerse(_VsRefArray(V(19, 23, 2)), false, nullptr);
    EXPECT_EQ(c->GetVerseAbsolute(), V(19, 23, 2));
}

TEST_F(MainWindow, ClosingLeavesTemplatesThatTheNextNewViewTakes)
{
    TMainReaderForm& f = Open();
    TfmBibleView* only = f.BibleViews().first();
    only->DisplayBibleVerse(V(45, 8, 28), only->ActiveVolume());
    TMainReaderForm::PanelOf(only)->Close();
    FreeDeferred();

    EXPECT_TRUE(f.BibleViews().isEmpty());
    EXPECT_EQ(f.GetActiveBibleViewNoCreate(), nullptr);
    EXPECT_EQ(f.windowTitle(), u"Quorvel"_s);
    EXPECT_EQ(f.GetActiveBibleViewIniSection(), u"tlbx.bibleview.template"_s);
    TMemIniFile* ini = f.Ini();
    EXPECT_TRUE(ini->SectionExists(u"tlbx.bibleview.template"_s));
    EXPECT_TRUE(ini->SectionExists(u"tlbx.bibleview_dock.template"_s));
    EXPECT_FALSE(ini->SectionExists(u"tlbx._bible_view_1"_s));

    // A command that needs a Bible view makes one, from the templates.
    f.IsActiveWindowOverride = [] { return true; };
    f.DockToPopupAnswer = [&f](TSpTbxDockablePanelEx* dp, bool& recent, bool&) {
        recent = true;  // "where the last one was"
        Q_UNUSED(dp);
        Q_UNUSED(f);
        return true;
    };
    TfmBibleView* next = f.GetActiveBibleView();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->objectName(), u"_bible_view_2"_s);
    EXPECT_EQ(next->GetVerseAbsolute(), V(45, 8, 28));
    EXPECT_EQ(TMainReaderForm::PanelOf(next)->CurrentDock(), f.Docks()->MultiDock(TDockArea::Main));
    EXPECT_FALSE(ini->SectionExists(u"tlbx.bibleview.template"_s));
    EXPECT_FALSE(ini->SectionExists(u"tlbx.bibleview_dock.template"_s));
}

TEST_F(MainWindow, SyncIsOfferedOnlyWithTwoViewsAndLinksToAClosedViewGo)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    EXPECT_FALSE(a->actSync->isEnabled());
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    EXPECT_TRUE(a->actSync->isEnabled());
    EXPECT_TRUE(b->actSync->isEnabled());
    a->LinkedViews = {b};
    a->actSync->setChecked(true);
    TMainReaderForm::PanelOf(b)->Close();
    FreeDeferred();
    EXPECT_TRUE(a->LinkedViews.isEmpty());
    EXPECT_FALSE(a->actSync->isEnabled());
    EXPECT_FALSE(a->actSync->isChecked());
}

TEST_F(MainWindow, MaximiseAndMinimiseRestoreWhereTheViewWas)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    TSpTbxDockablePanelEx* pa = TMainReaderForm::PanelOf(a);
    TSpTbxDockablePanelEx* pb = TMainReaderForm::PanelOf(b);
    TSpTBXMultiDock* mdckMain = f.Docks()->MultiDock(TDockArea::Main);
    TSpTBXMultiDock* mdckBottom = f.Docks()->MultiDock(TDockArea::Bottom);
    ASSERT_EQ(pb->CurrentDock(), mdckBottom);

    // No view activated yet: the command only says so.
    int warnings = 0;
    {
        TScopedMessageBoxHook boxes([&warnings](const QString&, const QString&, unsigned) {
            ++warnings;
            return IDOK;
        });
        f.actMaximizeViewExecute();
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(pa->Maximized || pb->Maximized);

    // The panel's own button maximises into the middle and back.
    pb->MaximizeView();
    EXPECT_TRUE(pb->Maximized);
    EXPECT_EQ(pb->CurrentDock(), mdckMain);
    EXPECT_FALSE(pa->PanelVisible());
    pb->MaximizeView();
    EXPECT_FALSE(pb->Maximized);
    EXPECT_EQ(pb->CurrentDock(), mdckBottom);
    EXPECT_TRUE(pa->PanelVisible());

    // Maximised, then minimised: restored first, and back at its own place.
    pb->MaximizeView();
    pb->MinimizeView();
    EXPECT_FALSE(pb->Maximized);
    EXPECT_TRUE(pb->Minimized);
    EXPECT_EQ(pb->CurrentDock(), nullptr);
    EXPECT_TRUE(f.tlbxMinViews->isVisibleTo(&f));
    pb->MinimizeView();
    EXPECT_FALSE(pb->Minimized);
    EXPECT_EQ(pb->CurrentDock(), mdckBottom);
    EXPECT_FALSE(f.tlbxMinViews->isVisibleTo(&f));

    // A maximised view that closes gives the middle back to the others.
    pb->MaximizeView();
    pb->Close();
    FreeDeferred();
    EXPECT_TRUE(pa->PanelVisible());
    EXPECT_EQ(f.BibleViews(), QList<TfmBibleView*>{a});
}

TEST_F(MainWindow, SyncDropDownListsTheOtherViewsAndTogglesLinks)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    TfmBibleView* c = f.CreateBibleView(QString(), false);
    f.BV_OnActivate(a);
    QMenu menu;
    f.BV_OnSyncPopup(&menu);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), TMainReaderForm::PanelOf(b)->Caption());
    EXPECT_EQ(menu.actions()[1]->text(), TMainReaderForm::PanelOf(c)->Caption());
    EXPECT_FALSE(menu.actions()[0]->isChecked());

    menu.actions()[0]->trigger();  // follow b
    EXPECT_EQ(a->LinkedViews, QList<TfmBibleView*>{b});
    EXPECT_TRUE(a->actSync->isChecked());
    menu.actions()[1]->trigger();  // and c
    f.BV_OnSyncPopup(&menu);  // built again: both checked
    EXPECT_TRUE(menu.actions()[0]->isChecked() && menu.actions()[1]->isChecked());
    menu.actions()[0]->trigger();
    menu.actions()[1]->trigger();
    EXPECT_TRUE(a->LinkedViews.isEmpty());
    EXPECT_FALSE(a->actSync->isChecked());  // the last one unlinked switches it off
}

TEST_F(MainWindow, VerseLinksGoToTargetsOrWithCtrlToTheNextView)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    f.KeyboardModifiersOverride = [&mods] { return mods; };
    bool handled = true;

    // No target, no Ctrl: the sender shows it itself.
    f.BV_OnVerseLink(a, _BCV(V(43, 3, 16)), nullptr, handled);
    EXPECT_FALSE(handled);

    // Ctrl with a single view: a second view is made and shows it.
    mods = Qt::ControlModifier;
    f.BV_OnVerseLink(a, _BCV(V(43, 3, 16)), nullptr, handled);
    EXPECT_TRUE(handled);
    ASSERT_EQ(f.BibleViews().size(), 2);
    TfmBibleView* b = f.BibleViews()[1];
    EXPECT_EQ(b->GetVerseAbsolute(), V(43, 3, 16));

    // A target shows every link; Ctrl leaves it to the sender.
    b->actVerseTarget->setChecked(true);
    mods = Qt::NoModifier;
    f.BV_OnVerseLink(a, _BCV(V(1, 1, 3)), g_volMgr->volumes().at(1), handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(b->GetVerseAbsolute(), V(1, 1, 3));
    EXPECT_EQ(b->ActiveVolume(), g_volMgr->volumes().at(1));
    EXPECT_FALSE(UpdatingVerseTargetView);
    mods = Qt::ControlModifier;
    f.BV_OnVerseLink(a, _BCV(V(2, 1, 1)), nullptr, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(b->GetVerseAbsolute(), V(1, 1, 3));
}

// With Ctrl and no target view a link goes to the view after the sender,
// from the last view to the first; a single view whose new second view the
// reader cancels leaves the link to the sender.
TEST_F(MainWindow, CtrlVerseLinksWrapToTheFirstViewAndACancelledViewLeavesThemToTheSender)
{
    TMainReaderForm& f = Open();
    f.KeyboardModifiersOverride = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
    TfmBibleView* a = f.BibleViews().first();
    const int before = a->GetVerseAbsolute();
    ASSERT_NE(before, V(19, 23, 1));
    bool handled = true;

    AnswerPopup(false);
    f.BV_OnVerseLink(a, _BCV(V(19, 23, 1)), nullptr, handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(f.BibleViews().size(), 1);
    EXPECT_EQ(a->GetVerseAbsolute(), before);

    AnswerPopup(true);
    f.actNewBibleViewExecute();
    f.actNewBibleViewExecute();
    ASSERT_EQ(f.BibleViews().size(), 3);
    const QList<TfmBibleView*> views = f.BibleViews();
    const struct {
        int sender, receiver;
        int verse;
    } cases[] = {
        {0, 1, V(5, 6, 4)},
        {1, 2, V(23, 40, 8)},
        {2, 0, V(45, 8, 28)},  // the last view wraps to the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender);
        f.BV_OnVerseLink(views[c.sender], _BCV(c.verse), nullptr, handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(views[c.receiver]->GetVerseAbsolute(), c.verse);
        EXPECT_NE(views[c.sender]->GetVerseAbsolute(), c.verse);
    }
}

TEST_F(MainWindow, ANumberTypedAloneOffersThatPlaceInTheBookBeingRead)
{
    TMainReaderForm& f = Open();
    f.displayVerse(_VsRefArray(V(43, 1, 1)), false, nullptr);
    TRefPickLines items;
    f.txtVRefPopulate(u"3:16"_s, items);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first().object, V(43, 3, 16));

    items.clear();
    f.txtVRefPopulate(u"Gen 1:1"_s, items);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first().object, V(1, 1, 1));

    // Choosing a candidate shows it and writes the reference into the box.
    f.txtVRefSelectedItem({{u"John 3:16"_s, V(43, 3, 16)}}, 0);
    EXPECT_EQ(f.GetActiveBibleViewNoCreate()->GetVerseAbsolute(), V(43, 3, 16));
    // A list index out of range does nothing.
    f.txtVRefSelectedItem({}, 3);
}

TEST_F(MainWindow, TheArrangementAndEachViewsStateSurviveARestart)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    a->DisplayBibleVerse(V(45, 8, 28), g_volMgr->volumes().at(1));
    b->DisplayBibleVerse(V(19, 23, 1), g_volMgr->volumes().at(0));
    b->LinkedViews = {a};
    b->actSync->setChecked(true);
    f.BV_OnActivate(b);
    f.close();  // writes the arrangement into the configuration
    const QString aVol = a->ActiveVolume()->Title;
    form.reset();
    FreeDeferred();

    g_volMgr = std::make_unique<TVolumeManager>();
    form = std::make_unique<TMainReaderForm>();
    form->FirstRun = false;
    form->show();
    TMainReaderForm& g = *form;
    ASSERT_EQ(Names(g.BibleViews()), (QStringList{u"_bible_view_1"_s, u"_bible_view_2"_s}));
    TfmBibleView* a2 = g.BibleViews()[0];
    TfmBibleView* b2 = g.BibleViews()[1];
    EXPECT_EQ(a2->GetVerseAbsolute(), V(45, 8, 28));
    EXPECT_EQ(a2->ActiveVolume()->Title, aVol);
    EXPECT_EQ(b2->GetVerseAbsolute(), V(19, 23, 1));
    EXPECT_EQ(TMainReaderForm::PanelOf(a2)->CurrentDock(), g.Docks()->MultiDock(TDockArea::Main));
    EXPECT_EQ(TMainReaderForm::PanelOf(b2)->CurrentDock(), g.Docks()->MultiDock(TDockArea::Bottom));
    EXPECT_EQ(g.GetActiveBibleViewNoCreate(), b2);
    EXPECT_EQ(b2->LinkedViews, QList<TfmBibleView*>{a2});
    EXPECT_TRUE(b2->actSync->isChecked());
    // The next new view numbers on from the restored ones.
    EXPECT_EQ(g.CreateBibleView(QString(), false)->objectName(), u"_bible_view_3"_s);
}

// A restored view's settings, its Bibles and their arrangement each showed
// its chapter at the start: Psalm 119 was rendered twice before the window
// came. Each view shows its saved state once, and exactly as it was saved.
TEST_F(MainWindow, TheStartRendersEachViewsChapterOnce)
{
    TMainReaderForm& f = Open();
    ASSERT_EQ(f.BibleViews().size(), 1);
    EXPECT_EQ(f.BibleViews().first()->RenderCount(), 1) << "a first start";
    const TVolumes vols = g_volMgr->volumes();
    const int bibles = int(vols.size());
    const struct {
        const char* name;
        TViewType kind;
        int verse;
        int bible;  // -1: the parallel Bibles
        int renders;
    } cases[] = {
        {"single, far down a long chapter", vtSingle, V(19, 119, 100), 1, 1},
        {"parallel", vtParallel, V(43, 3, 16), -1, 1},
        {"interlinear", vtInterlinear, V(1, 1, 3), 0, 1},
        {"verse list, which shows no reader", vtList, V(1, 1, 1), -1, 0},
    };
    QStringList titles;
    for (TVolume* vol : vols)
        titles << vol->Title;
    QList<TfmBibleView*> saved{f.BibleViews().first()};
    while (saved.size() < int(std::size(cases)))
        saved << f.CreateBibleView(QString(), false);
    for (int i = 0; i < saved.size(); ++i) {
        const auto& c = cases[i];
        TfmBibleView* v = saved[i];
        const TVsRefArray at = _VsRefArray(c.verse);
        switch (c.kind) {
        case vtSingle: v->DisplayBibleVerse(at, vols.at(c.bible), false); break;
        case vtParallel: v->DisplayBibleVerseParallel(at, vols, QString(), false); break;
        case vtInterlinear: v->DisplayBibleVerseInterlinear(at, vols.at(c.bible), false); break;
        case vtList: v->SetView(vtList); break;
        }
    }
    f.BV_OnActivate(saved.first());
    f.close();
    form.reset();
    FreeDeferred();

    g_volMgr = std::make_unique<TVolumeManager>();
    form = std::make_unique<TMainReaderForm>();
    form->FirstRun = false;
    form->show();
    QCoreApplication::processEvents();
    const QList<TfmBibleView*> views = form->BibleViews();
    ASSERT_EQ(views.size(), saved.size());
    for (int i = 0; i < views.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        TfmBibleView* v = views[i];
        EXPECT_EQ(v->RenderCount(), c.renders);
        EXPECT_EQ(v->ViewType(), c.kind);
        EXPECT_EQ(v->GetVerseAbsolute(), c.verse);
        if (c.kind == vtList)
            continue;
        EXPECT_EQ(v->History().Count(), 1);
        if (c.bible >= 0) {
            ASSERT_TRUE(v->ActiveVolume());
            EXPECT_EQ(v->ActiveVolume()->Title, titles.at(c.bible));
        } else {
            EXPECT_EQ(v->ValidParallelVolumes().size(), bibles);
        }
        EXPECT_EQ(v->Reader()->document(), v->Document());
        const QString text = v->Document()->toPlainText();
        EXPECT_TRUE(text.contains(u"Verse "_s) || text.contains(u"world"_s)) << text.left(200).toStdString();
    }
    // The current verse far down the chapter is in sight.
    TfmBibleView* longest = views.first();
    QTextBrowser* reader = longest->Reader();
    const auto cp = RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(100), longest->Document()->root());
    ASSERT_TRUE(cp);
    const std::optional<qreal> y = RvBibleUtil::CheckpointY(*cp);
    ASSERT_TRUE(y);
    const int top = reader->verticalScrollBar()->value();
    EXPECT_GT(top, 0);
    EXPECT_GE(*y, top);
    EXPECT_LT(*y, top + reader->viewport()->height());
}

TEST_F(MainWindow, AMaximisedViewComesBackMaximisedWithTheViewsItHid)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    TSpTBXMultiDock* mdckMain = f.Docks()->MultiDock(TDockArea::Main);
    f.Docks()->DockPanel(TMainReaderForm::PanelOf(b), mdckMain, 0, -1);
    TMainReaderForm::PanelOf(b)->MaximizeView();
    ASSERT_FALSE(TMainReaderForm::PanelOf(a)->PanelVisible());
    f.close();
    // Still maximised after the save.
    EXPECT_TRUE(TMainReaderForm::PanelOf(b)->Maximized);
    EXPECT_FALSE(TMainReaderForm::PanelOf(a)->PanelVisible());
    form.reset();
    FreeDeferred();

    g_volMgr = std::make_unique<TVolumeManager>();
    form = std::make_unique<TMainReaderForm>();
    form->show();
    ASSERT_EQ(Names(form->BibleViews()), (QStringList{u"_bible_view_1"_s, u"_bible_view_2"_s}));
    TSpTbxDockablePanelEx* pa = TMainReaderForm::PanelOf(form->BibleViews()[0]);
    TSpTbxDockablePanelEx* pb = TMainReaderForm::PanelOf(form->BibleViews()[1]);
    EXPECT_TRUE(pb->Maximized);
    EXPECT_FALSE(pa->PanelVisible());
    pb->MaximizeView();  // restored: both share the middle again
    EXPECT_TRUE(pa->PanelVisible());
    EXPECT_EQ(pa->CurrentDock(), form->Docks()->MultiDock(TDockArea::Main));
    EXPECT_EQ(pb->CurrentDock(), form->Docks()->MultiDock(TDockArea::Main));
}

// Regression: while a view was maximised the running saver took nothing, so
// a kill lost the place the reader had gone to (and the arrangement). Now
// the arrangement and the view's mark are taken when the view is maximised
// and the views' state at every look after, with the view left maximised
// (no flicker). A start from what the saver took is maximised at the place.
TEST_F(MainWindow, AMaximisedViewsPlaceIsSavedWhileItStaysMaximised)
{
    TMainReaderForm& f = Open();
    ASSERT_TRUE(ConfigAutoSave());
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    f.Docks()->DockPanel(TMainReaderForm::PanelOf(b), f.Docks()->MultiDock(TDockArea::Main), 0, -1);
    f.actMaximizeViewExecute(TMainReaderForm::PanelOf(b));
    ASSERT_TRUE(TMainReaderForm::PanelOf(b)->Maximized);
    ASSERT_FALSE(TMainReaderForm::PanelOf(a)->PanelVisible());
    b->DisplayBibleVerse(V(44, 2, 1), g_volMgr->volumes().at(1));
    f.CollectStateForSaving();
    EXPECT_TRUE(TMainReaderForm::PanelOf(b)->Maximized);
    EXPECT_FALSE(TMainReaderForm::PanelOf(a)->PanelVisible());
    // A kill: the next start has what the saver took, nothing of a close.
    const QStringList taken = iniFile->GetStrings();
    form.reset();
    FreeDeferred();
    iniFile->SetStrings(taken);

    g_volMgr = std::make_unique<TVolumeManager>();
    form = ShowFirstRunWindow();
    ASSERT_EQ(Names(form->BibleViews()), (QStringList{u"_bible_view_1"_s, u"_bible_view_2"_s}));
    TSpTbxDockablePanelEx* pa = TMainReaderForm::PanelOf(form->BibleViews()[0]);
    TSpTbxDockablePanelEx* pb = TMainReaderForm::PanelOf(form->BibleViews()[1]);
    EXPECT_EQ(form->BibleViews()[1]->GetVerseAbsolute(), V(44, 2, 1));
    EXPECT_TRUE(pb->Maximized);
    EXPECT_FALSE(pa->PanelVisible());
    pb->MaximizeView();  // restored where it was before it was maximised
    EXPECT_TRUE(pa->PanelVisible());
    EXPECT_EQ(pa->CurrentDock(), form->Docks()->MultiDock(TDockArea::Main));
    EXPECT_EQ(pb->CurrentDock(), form->Docks()->MultiDock(TDockArea::Main));
}

// Arrangements that hold no Bible view, loaded by a later start (not a first
// run): the window gets the default view in the middle, and the clean exit
// after it saves an arrangement that has one.
TEST_F(MainWindow, AnArrangementWithoutABibleViewGetsTheDefaultOne)
{
    struct Case {
        const char* name;
        std::function<void(TMemIniFile*)> arrange;
    } cases[] = {
        {"no arrangement at all", [](TMemIniFile*) {}},
        {"its only Bible view hidden", [](TMemIniFile* ini) { ini->WriteBool(u"tlbx._bible_view_dock_3"_s, u"Visible"_s, false); }},
        {"a Bible view without a number",
         [](TMemIniFile* ini) { ini->WriteBool(u"tlbx._bible_view_dock_x"_s, u"Visible"_s, true); }},
        {"the Bible tree alone placed",
         [](TMemIniFile* ini) {
             ini->WriteBool(u"tlbx._dck_panel_bible_tree"_s, u"Visible"_s, true);
             ini->WriteInteger(u"tlbx.mdckLeft"_s, u"MultiDockWidth"_s, 220);
         }},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
        iniFile->WriteBool(u"general"_s, u"ver.3"_s, true);
        c.arrange(iniFile.get());
        form = std::make_unique<TMainReaderForm>();
        form->FirstRun = false;
        form->resize(1000, 700);
        form->show();
        ASSERT_EQ(form->BibleViews().size(), 1);
        TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(form->BibleViews().first());
        EXPECT_EQ(dp->CurrentDock(), form->Docks()->MultiDock(TDockArea::Main));
        EXPECT_TRUE(dp->PanelVisible());
        EXPECT_EQ(form->GetActiveBibleViewNoCreate(), form->BibleViews().first());

        form->close();
        EXPECT_TRUE(iniFile->ReadBool(u"tlbx."_s + dp->objectName(), u"Visible"_s, false));
        form.reset();
        FreeDeferred();
        g_volMgr = std::make_unique<TVolumeManager>();
    }
}

// The state a killed first run leaves: its config.ini was written while the
// program opened it (the first-run mark and the template), never at exit, so
// it holds no arrangement and the next start is no first run. That start
// shows a Bible view, and its clean exit keeps one.
TEST_F(MainWindow, AFirstRunThatEndedAbnormallyStartsWithABibleViewNextTime)
{
    const QString config = GetAppDataFolder(true) + IniFileName;
    QFile::remove(config);
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(config);
        g_IniFileExists = false;
        g_justUpdateFromVer2 = false;
    });
    auto start = [this] {
        iniFile.reset();
        OpenGlobalIniAtStart();
        form = std::make_unique<TMainReaderForm>();
        form->FirstRun = !g_IniFileExists || g_justUpdateFromVer2;  // as the program decides
        form->resize(1000, 700);
        form->show();
    };
    start();
    ASSERT_TRUE(form->FirstRun);
    ASSERT_EQ(form->BibleViews().size(), 1);
    // Killed: the window goes without closing, nothing is saved at exit.
    form.reset();
    FreeDeferred();
    g_volMgr = std::make_unique<TVolumeManager>();
    ASSERT_TRUE(QFileInfo::exists(config));
    ASSERT_FALSE(TMemIniFile(config).SectionExists(u"tlbx._bible_view_dock_1"_s));

    start();
    EXPECT_FALSE(form->FirstRun);
    ASSERT_EQ(form->BibleViews().size(), 1);
    EXPECT_EQ(TMainReaderForm::PanelOf(form->BibleViews().first())->CurrentDock(), form->Docks()->MultiDock(TDockArea::Main));
    form->close();
    EXPECT_EQ(SaveGlobalIniWithRetries(1), QString());
    EXPECT_TRUE(TMemIniFile(config).ReadBool(u"tlbx._bible_view_dock_1"_s, u"Visible"_s, false));
}

TEST_F(MainWindow, BadConfigValuesTakeDefaultsAndTheWindowIsBuilt)
{
    iniFile->WriteInteger(u"general"_s, u"lang.hot.key"_s, -5);
    iniFile->WriteInteger(u"general"_s, u"bible.module.reload.hot.key"_s, 100000);
    TMainReaderForm& f = Open();
    EXPECT_TRUE(f.Constructed()) << f.ConstructionError().toStdString();
    EXPECT_EQ(f.BibleViews().size(), 1);
}

TEST_F(MainWindow, FileTypesAreRegisteredOnceAndLeftToAnotherRunningCopy)
{
    QTemporaryDir runtime;
    const qvtest::TEnvGuard runtimeFolder("XDG_RUNTIME_DIR", runtime.path());
    RemoveShellExt();

    // A copy from another folder runs: the registration is left alone.
    {
        TSingleInstance other(u"/elsewhere/quorvel"_s);
        ASSERT_TRUE(other.TryAcquire());
        Open();
        EXPECT_EQ(form->ShellExtAction(), u"non-unique"_s);
        EXPECT_FALSE(IsShellExtRegistered());
        form.reset();
        qvtest::StartVolumeManager(root->path());
    }

    Open();
    EXPECT_EQ(form->ShellExtAction(), QString());
    EXPECT_TRUE(IsShellExtRegistered());
    EXPECT_EQ(GetExtsAssocWithInstance(QCoreApplication::applicationFilePath()).size(), SHELLEXTS.size());
    form->close();
    EXPECT_TRUE(IsShellExtRegistered());  // an installed copy keeps it
    form.reset();
    qvtest::StartVolumeManager(root->path());

    // A portable copy registers for the run only.
    RemoveShellExt();
    g_CompactMode = true;
    Open();
    g_CompactMode = false;
    EXPECT_EQ(form->ShellExtAction(), u"delete-on-exit"_s);
    EXPECT_TRUE(IsShellExtRegistered());
    form->close();
    EXPECT_FALSE(IsShellExtRegistered());
}

TEST_F(MainWindow, CaptionsAndSplitterThicknessFromTheConfiguration)
{
    iniFile->WriteBool(u"general"_s, u"dbv.dock.captions"_s, false);
    iniFile->WriteInteger(u"general"_s, u"splitter.size"_s, 0);  // taken as 1
    TMainReaderForm& f = Open();
    EXPECT_FALSE(f.actShowHideDockCaptions->isChecked());
    EXPECT_FALSE(g_ShowCaptionWhenDockedGlobal);
    TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(f.BibleViews().first());
    EXPECT_FALSE(dp->ShowCaptionWhenDocked());
    const int expected = qRound(1 * f.logicalDpiY() / 96.0);
    EXPECT_EQ(f.Docks()->SplitterSize(), std::max(1, expected));
    // Splitters made later (a new row) take it too.
    f.CreateBibleView(QString(), false);
    for (QSplitter* s : f.pnlBibleMain->findChildren<QSplitter*>())
        EXPECT_EQ(s->handleWidth(), f.Docks()->SplitterSize());

    f.actShowHideDockCaptions->trigger();
    EXPECT_TRUE(g_ShowCaptionWhenDockedGlobal);
    EXPECT_TRUE(dp->ShowCaptionWhenDocked());
}

TEST_F(MainWindow, DestructionFreesTheViewsBeforeTheVolumes)
{
    Open();
    QPointer<TfmBibleView> v = form->BibleViews().first();
    QPointer<QWidget> book = form->CreateView(TViewKind::Book, QString(), false, FakeViewHooks());
    // A view that reads the volumes as it goes.
    bool volumesGone = false;
    QObject::connect(book.data(), &QObject::destroyed, [&volumesGone] { volumesGone = !g_volMgr; });
    form.reset();
    EXPECT_TRUE(v.isNull());
    EXPECT_TRUE(book.isNull());
    EXPECT_FALSE(volumesGone);
    EXPECT_FALSE(g_volMgr);
    EXPECT_EQ(MainReaderForm, nullptr);
}

TEST(MainWindowCaption, VersionSuffixOfTheProgramFile)
{
    QTemporaryDir langs;
    qvtest::UseEnglishLocalization(langs.filePath(u"langs"_s));
    const struct {
        const char* exe;
        const char* custom;
        const char* expected;
    } cases[] = {
        {"quorvel", "", " (Version 7.1.0.0)"},
        {"quorvel.7.1.0.5.bin", "", " (quorvel.7.1.0.5.bin)"},
        {"quorvel.bin", "", ""},
        {"quorvel.bin", " - test", " - test"},
        {"Quorvel", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMainReaderForm::ExeVersionSuffix(QString::fromUtf8(c.exe), u"7.1.0.0"_s, QString::fromUtf8(c.custom)),
                  QString::fromUtf8(c.expected))
            << c.exe;
}

// Regression: a failed save of config.ini opened a box 1.1 s later, at any
// moment: a reference being typed into the verse box went into the box. The
// notice is in the window now; the keys stay where the reader types.
TEST_F(MainWindow, AFailedSettingsSaveIsToldWithoutTakingTheKeys)
{
    TMainReaderForm& f = Open();
    ASSERT_TRUE(ConfigAutoSave());
    QStringList boxes;
    TScopedMessageBoxHook hook([&boxes](const QString& text, const QString&, unsigned) {
        boxes << text;
        return IDOK;
    });
    // The saver's copy goes to "config.ini.new": a folder there fails it.
    const QString temp = TqVMemIniFileEx::TempName(iniFile->FileName());
    ASSERT_TRUE(QDir().mkpath(temp));
    const auto removeTemp = qScopeGuard([&] { QDir(temp).removeRecursively(); });
    QApplication::setActiveWindow(&f);
    QWidget* verseBox = f.txtVRef;
    verseBox->setFocus();
    iniFile->WriteString(u"general"_s, u"test.change"_s, u"1"_s);
    ASSERT_TRUE(ConfigAutoSave()->Look());
    ConfigAutoSave()->WaitForWrites();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), verseBox);
    EXPECT_TRUE(f.WindowNotice().contains(iniFile->FileName())) << f.WindowNotice().toStdString();
    QWidget* bar = f.findChild<QWidget*>(u"noticeBar"_s);
    ASSERT_TRUE(bar && bar->isVisible());
    for (QWidget* w : bar->findChildren<QWidget*>())
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
    // The reader closes it.
    auto* close = bar->findChild<QToolButton*>(u"btnNoticeClose"_s);
    ASSERT_TRUE(close);
    close->click();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(f.WindowNotice().isEmpty());
}

// The notice of a failed save stayed after the disk was freed, and a second
// failure was never told. A save that succeeds closes it.
TEST_F(MainWindow, AFailedSaveNoticeClosesOnceASaveSucceeds)
{
    TMainReaderForm& f = Open();
    ASSERT_TRUE(ConfigAutoSave());
    TScopedMessageBoxHook hook([](const QString&, const QString&, unsigned) { return IDOK; });
    const QString temp = TqVMemIniFileEx::TempName(iniFile->FileName());
    const auto removeTemp = qScopeGuard([&] { QDir(temp).removeRecursively(); });
    const auto look = [&](const QString& value) {
        iniFile->WriteString(u"general"_s, u"test.change"_s, value);
        ASSERT_TRUE(ConfigAutoSave()->Look());
        ConfigAutoSave()->WaitForWrites();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QDir().mkpath(temp));  // the disk fills
        look(u"full%1"_s.arg(round));
        EXPECT_TRUE(f.WindowNotice().contains(iniFile->FileName())) << f.WindowNotice().toStdString();
        ASSERT_TRUE(QDir(temp).removeRecursively());  // and is freed
        look(u"freed%1"_s.arg(round));
        EXPECT_TRUE(f.WindowNotice().isEmpty()) << f.WindowNotice().toStdString();
        QWidget* bar = f.findChild<QWidget*>(u"noticeBar"_s);
        EXPECT_TRUE(bar && !bar->isVisible()) << "closed, not left empty";
    }
    // Another notice is not the saver's to close.
    f.ShowWindowNotice(u"Something else"_s, MB_ICONINFORMATION);
    look(u"again"_s);
    EXPECT_EQ(f.WindowNotice(), u"Something else"_s);
}

// Holding Return over a broken Bible gave a box per repeated key, each taking
// the next key and closing unread. Once the window is up the words go into
// its notice, which takes no keys.
TEST_F(MainWindow, AnExceptionIsToldInTheWindowsNotice)
{
    TMainReaderForm& f = Open();
    QStringList boxes;
    TScopedMessageBoxHook hook([&boxes](const QString& text, const QString&, unsigned) {
        boxes << text;
        return IDOK;
    });
    for (quint64 action = 100; action < 110; ++action)
        TMainReaderForm::OnException(u"database disk image is malformed"_s, action);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_EQ(f.WindowNotice(), TMainReaderForm::ExceptionText(u"database disk image is malformed"_s));
}

// An exception that stops the start or a command was shown only in debug
// mode: a damaged cache emptied the window at every start without a word.
// Now the reader is told, once per action, whatever the debug flag.
TEST(MainWindowExceptions, ToldInWordsOncePerAction)
{
    QStringList shown;
    TScopedMessageBoxHook boxes([&shown](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });
    const bool debug = g_debug;
    const auto restore = qScopeGuard([debug] { g_debug = debug; });
    g_debug = false;
    // The start (no action yet): the first is told, the rest of it traced.
    TMainReaderForm::OnException(u"start failed"_s, 0);
    TMainReaderForm::OnException(u"paint failed"_s, 0);
    QCoreApplication::processEvents();
    // Two failures of one click, the second while the first box waits.
    TMainReaderForm::OnException(u"click failed"_s, 7);
    TMainReaderForm::OnException(u"click failed again"_s, 8);
    QCoreApplication::processEvents();
    // The same action later, then a new one.
    TMainReaderForm::OnException(u"timer after the click"_s, 7);
    g_debug = true;
    TMainReaderForm::OnException(u"key failed"_s, 9);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, (QStringList{TMainReaderForm::ExceptionText(u"start failed"_s),
                                  TMainReaderForm::ExceptionText(u"click failed"_s),
                                  TMainReaderForm::ExceptionText(u"key failed"_s)}));
    EXPECT_TRUE(shown.first().contains(u"start failed"_s));
    EXPECT_NE(shown.first(), u"start failed"_s);

    // The same words for the next actions (a key held down) are told once.
    shown.clear();
    for (quint64 action = 20; action < 29; ++action) {
        TMainReaderForm::OnException(u"database disk image is malformed"_s, action);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shown, QStringList{TMainReaderForm::ExceptionText(u"database disk image is malformed"_s)});
}

TEST(MainWindowHelp, HelpFileOfTheLanguageThenTheGeneralOne)
{
    QTemporaryDir dir;
    EXPECT_EQ(TMainReaderForm::HelpFileNameFor(dir.path(), u"de"_s), QString());
    qvtest::WriteAll(dir.filePath(u"quorvel.html"_s), "x");
    EXPECT_EQ(TMainReaderForm::HelpFileNameFor(dir.path(), u"de"_s), u"quorvel.html"_s);
    qvtest::WriteAll(dir.filePath(u"quorvel_de.html"_s), "x");
    EXPECT_EQ(TMainReaderForm::HelpFileNameFor(dir.path(), u"de"_s), u"quorvel_de.html"_s);
    qvtest::WriteAll(dir.filePath(u"quorvel.de.html"_s), "x");
    EXPECT_EQ(TMainReaderForm::HelpFileNameFor(dir.path(), u"de"_s), u"quorvel.de.html"_s);
    EXPECT_EQ(TMainReaderForm::HelpFileNameFor(dir.path(), QString()), u"quorvel.html"_s);
}

// ---- A view failing inside the window ----
//
// Each re-entrancy flag is set only while its section runs (a flag left set
// would silence the status bar, the tree or the verse routing for the rest
// of the run), and a failure the window drops does not stop the step it
// happened in.

TEST_F(MainWindow, AViewFailingInsideAGuardedSectionLeavesTheFlagReset)
{
    // The second view fails when it reports its new verse; each case moves
    // it through one guarded section of the window.
    const struct {
        const char* name;
        std::function<int()> flag;
        std::function<void(TMainReaderForm&, TfmBibleView* first, TfmBibleView* failing)> run;
    } cases[] = {
        {"a linked view follows",
         [] { return UpdatingLinkedViews; },
         [](TMainReaderForm&, TfmBibleView* first, TfmBibleView* failing) {
             failing->LinkedViews = {first};
             failing->actSync->setChecked(true);
             first->SetVerseAbsolute(V(43, 3, 16));
         }},
        {"a verse goes to the target views",
         [] { return int(FForwardingVerseLinkVerseTargetView); },
         [](TMainReaderForm& f, TfmBibleView*, TfmBibleView* failing) {
             failing->actVerseTarget->setChecked(true);
             f.displayVerse(_VsRefArray(V(43, 3, 16)), true, nullptr);
         }},
        {"a verse link goes to the target views",
         [] { return int(UpdatingVerseTargetView); },
         [](TMainReaderForm& f, TfmBibleView* first, TfmBibleView* failing) {
             failing->actVerseTarget->setChecked(true);
             f.KeyboardModifiersOverride = [] { return Qt::NoModifier; };
             bool handled = false;
             f.BV_OnVerseLink(first, _BCV(V(43, 3, 16)), nullptr, handled);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form = std::make_unique<TMainReaderForm>();
        form->FirstRun = true;
        form->show();
        ASSERT_EQ(form->BibleViews().size(), 1);
        TfmBibleView* first = form->BibleViews().first();
        TfmBibleView* failing = form->CreateBibleView(QString(), false);
        ASSERT_TRUE(failing);
        int seen = -1;
        failing->OnViewChanged = [&seen, &c](TfmBibleView*, const TVsRef&, TVolume*, TViewType) {
            seen = c.flag();
            throw EQvException(u"the view cannot show the verse"_s);
        };

        EXPECT_THROW(c.run(*form, first, failing), EQvException);
        EXPECT_EQ(seen, 1);  // the failure came from inside the section
        EXPECT_EQ(c.flag(), 0);

        // The window goes on: the status bar follows the next verse again.
        failing->OnViewChanged = nullptr;
        failing->actVerseTarget->setChecked(false);
        failing->actSync->setChecked(false);
        form->displayVerse(_VsRefArray(V(19, 23, 1)), false, nullptr);
        EXPECT_EQ(form->GetCurrentVerse().vindex, V(19, 23, 1));
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindow, AViewFailingToActivateDoesNotStopAnotherViewsClose)
{
    form = std::make_unique<TMainReaderForm>();
    form->FirstRun = true;
    form->show();
    TfmBibleView* first = form->BibleViews().first();
    TfmBibleView* closing = form->CreateBibleView(QString(), false);
    ASSERT_TRUE(closing);
    form->BV_OnActivate(closing);
    // The first view takes over when the other closes, and fails to show
    // its verse then.
    first->OnViewChanged = [](TfmBibleView*, const TVsRef&, TVolume*, TViewType) {
        throw EQvException(u"the view cannot show the verse"_s);
    };

    TMainReaderForm::PanelOf(closing)->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->BibleViews(), QList<TfmBibleView*>{first});
    EXPECT_EQ(form->GetActiveBibleViewNoCreate(), first);
    TMemIniFile* ini = form->Ini();
    EXPECT_TRUE(ini->SectionExists(u"tlbx.bibleview.template"_s));
    EXPECT_TRUE(ini->SectionExists(u"tlbx.bibleview_dock.template"_s));
    EXPECT_FALSE(ini->SectionExists(u"tlbx._bible_view_2"_s));
    first->OnViewChanged = nullptr;
}

// A reference typed into the main window's box and entered while the shown
// Bible is the Old Testament alone: a verse it holds is shown; a verse of the
// New Testament must still reach the view, which then says the Bible lacks it,
// instead of the Enter falling on an empty candidate list.
TEST(MainWindowOldTestamentOnly, TypedReferenceTheShownBibleLacks)
{
    QTemporaryDir root;
    qvtest::MakeScratchBibleProgram(root.path(), {});
    QByteArray ot("\xEF\xBB\xBF");
    for (int vi = 1; vi <= OT_VERSE_COUNT; ++vi)
        ot += "Verse " + QByteArray::number(vi) + "\r\n";
    qvtest::WriteAll(root.filePath(u"prog/Bibles/kjv.ot"_s), ot);
    qvtest::StartVolumeManager(root.path());
    const auto cleanUp = qScopeGuard([] {
        FreeDeferred();
        qvtest::StopVolumeManager();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    });
    ASSERT_EQ(g_volMgr->volNbr(), 1);
    ASSERT_EQ(g_volMgr->DefaultVolume()->GetVolumeType(), OT_Type);

    struct Case {
        const char* typed;
        int verse;          // the verse the view is at afterwards
        bool lacked;        // the view says its Bible lacks the verse
    };
    const Case cases[] = {
        {"Ps 23:1", V(19, 23, 1), false},
        {"John 3:16", V(43, 3, 16), true},
        {"Gen 2:1", V(1, 2, 1), false},
    };
    auto form = ShowFirstRunWindow();
    ASSERT_EQ(form->BibleViews().size(), 1);
    TfmBibleView* v = form->BibleViews().first();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        form->txtVRef->setFocus();
        form->txtVRef->clear();
        QTest::keyClicks(form->txtVRef, QString::fromLatin1(c.typed));
        QTest::keyClick(form->txtVRef, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(v->VerseAbsolute(), c.verse);
        EXPECT_EQ(v->Reader()->toPlainText().contains(u"does not contain the specified verses"_s), c.lacked)
            << v->Reader()->toPlainText().left(200).toStdString();
    }
    form.reset();
}


// The first start opens on Genesis 1:1. A New Testament that sorts before a
// whole Bible of the same title is the default Bible then; the view must
// still show a Bible that has the verse it opens on.
TEST(MainWindowFirstStart, OpensOnAVerseItsBibleHolds)
{
    struct Case {
        const char* name;
        bool wholeBible;        // a whole "kjv.ont" beside the New Testament "kjv.nt"
        const char* expected;   // the file shown
        int verse;
    };
    const Case cases[] = {
        {"a whole Bible of the same title beside", true, "kjv.ont", 1},
        {"a New Testament alone", false, "kjv.nt", V(40, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        qvtest::MakeScratchBibleProgram(root.path(), c.wholeBible ? QStringList{u"kjv"_s} : QStringList{});
        QByteArray nt("\xEF\xBB\xBF");
        for (int vi = OT_VERSE_COUNT + 1; vi <= VERSE_COUNT; ++vi)
            nt += "Verse " + QByteArray::number(vi) + "\r\n";
        qvtest::WriteAll(root.filePath(u"prog/Bibles/kjv.nt"_s), nt);
        qvtest::StartVolumeManager(root.path());
        ASSERT_EQ(g_volMgr->volNbr(), c.wholeBible ? 2 : 1);
        ASSERT_EQ(g_volMgr->DefaultVolume()->GetVolumeType(), NT_Type);
        {
            auto form = ShowFirstRunWindow();
            ASSERT_EQ(form->BibleViews().size(), 1);
            TfmBibleView* v = form->BibleViews().first();
            ASSERT_TRUE(v->ActiveVolume());
            EXPECT_EQ(QFileInfo(v->ActiveVolume()->GetPath()).fileName(), QString::fromLatin1(c.expected));
            EXPECT_EQ(v->VerseAbsolute(), c.verse);
            EXPECT_TRUE(v->ActiveVolume()->isVerseValid(v->VerseAbsolute()));
            EXPECT_FALSE(v->Reader()->toPlainText().contains(u"does not contain"_s))
                << v->Reader()->toPlainText().left(200).toStdString();
            // Not first the default Bible's page saying it lacks the verse.
            EXPECT_EQ(v->RenderCount(), 1);
        }
        FreeDeferred();
        qvtest::StopVolumeManager();
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
    }
}

}  // namespace

// A later start hands a file over: the shown window listens on its socket
// in the user's runtime folder, comes to the front with the path in its
// status bar and opens a loaded Bible text at the current verse; a file it
// cannot take changes nothing.
// A window that cannot listen for the hand-over tells the reader once it is
// on screen, since a file opened from the desktop would otherwise be
// answered "already running". Here the runtime folder's path is too long
// for a local socket, and the short folder that stands in for it is taken
// by a file.
TEST_F(MainWindow, AWindowThatCannotTakeHandOversSaysSo)
{
    QTemporaryDir root;
    const QString runtimeDir = root.filePath(QString(150, u'r'));
    ASSERT_TRUE(QDir().mkpath(runtimeDir));
    QFile::setPermissions(runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const qvtest::TEnvGuard runtime("XDG_RUNTIME_DIR", runtimeDir);
    const QString stand = QFileInfo(TSingleInstance::MainWindowServerPrefix()).absolutePath();
    ASSERT_FALSE(stand.startsWith(runtimeDir));
    ASSERT_TRUE(QDir().rmdir(stand));
    qvtest::WriteAll(stand, "in the way");
    const auto cleanUp = qScopeGuard([&] { QFile::remove(stand); });
    QStringList told;
    TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
        told << text;
        return IDOK;
    });
    TMainReaderForm& f = Open();
    QElapsedTimer t;
    t.start();
    while (told.isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(f.HandOverListening());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(TSingleInstance::MainWindowServerName(QCoreApplication::applicationPid())))
        << told[0].toStdString();
}

TEST_F(MainWindow, AHandedOverBibleOpensInTheActiveView)
{
    QTemporaryDir runtimeDir;
    const qvtest::TEnvGuard runtime("XDG_RUNTIME_DIR", runtimeDir.path());
    TMainReaderForm& f = Open();
    ASSERT_TRUE(f.HandOverListening());
    const QString server = TSingleInstance::MainWindowServerName(QCoreApplication::applicationPid());
    EXPECT_TRUE(server.startsWith(runtimeDir.path() + u'/'));
    TfmBibleView* view = f.GetActiveBibleViewNoCreate();
    ASSERT_NE(view, nullptr);
    TVolume* other = g_volMgr->volumes().at(view->ActiveVolume() == g_volMgr->volumes().at(0) ? 1 : 0);
    const auto pump = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };

    const QString junk = runtimeDir.filePath(u"notes.sh"_s);
    qvtest::WriteAll(junk, "x");
    ASSERT_TRUE(SendHandOverRequest(server, {COPYDATA_INSTALL_DWDATA, junk.toUtf8()}));
    ASSERT_TRUE(SendHandOverRequest(server, {COPYDATA_INSTALL_DWDATA, other->GetPath().toUtf8()}));
    ASSERT_TRUE(pump([&] { return f.stBarMain->text() == other->GetPath(); })) << f.stBarMain->text().toStdString();
    EXPECT_EQ(view->ActiveVolume(), other);

    form.reset();
    EXPECT_FALSE(QFileInfo::exists(server));
}

// A handed-over file the library does not hold is queued in the install
// window, which opens once the request is answered; a second file handed
// over while it is open is listed at once. Installing both and answering No
// to the restart leaves them in their folders, the program running.
TEST_F(MainWindow, AHandedOverFileIsListedInTheInstallWindow)
{
    QTemporaryDir runtimeDir, handed;
    const qvtest::TEnvGuard runtime("XDG_RUNTIME_DIR", runtimeDir.path());
    const QString module = handed.filePath(u"handed.dct.qvm"_s);
    qvtest::NewModuleFile(module, TModuleKind::Dictionary, u"Handed"_s, {{u"id"_s, u"Handed"_s}});
    const QString bible = handed.filePath(u"later.ont"_s);
    // A whole Bible text (one line per verse): only what opens is installed.
    QByteArray text;
    for (int i = 0; i < VERSE_COUNT; ++i)
        text += "verse\n";
    qvtest::WriteAll(bible, text + "title=Later\n");
    const QString targets[] = {GetCommonModulesFolder() + u"Books/handed.dct.qvm"_s,
                               GetCommonModulesFolder() + u"Bibles/later.ont"_s};
    const auto removeTargets = qScopeGuard([&] {
        for (const QString& t : targets)
            QFile::remove(t);
    });
    TMainReaderForm& f = Open();
    const QString server = TSingleInstance::MainWindowServerName(QCoreApplication::applicationPid());
    QStringList told;
    TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned type) {
        told << text;
        return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
    });

    QStringList listed, listedLater;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &f, [&] {
        if (!frmInstallModulesExists() || !frmInstallModules()->isVisible())
            return;
        TfrmInstallModules* w = frmInstallModules();
        if (listed.isEmpty() && w->FilesList()->count() == 1) {
            listed << w->FilesList()->item(0)->text();
            f.HandleFileFromInstallParm(bible);
            for (int i = 0; i < w->FilesList()->count(); ++i)
                listedLater << w->FilesList()->item(i)->text();
            w->findChild<QPushButton*>(u"cmdInstallSelected"_s)->click();
        }
    });
    watch.start(10);
    // Answered "handled"; the window opens afterwards.
    std::optional<bool> handled;
    auto sent = std::async(std::launch::async, [&] {
        return SendHandOverRequest(server, {COPYDATA_INSTALL_DWDATA, module.toUtf8()}, 10000, &handled);
    });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(sent.get());
    EXPECT_EQ(handled, std::optional<bool>(true));

    QElapsedTimer t;
    t.start();
    while (listedLater.isEmpty() || (frmInstallModulesExists() && frmInstallModules()->isVisible())) {
        ASSERT_LT(t.elapsed(), 20000) << "the install window did not list the files";
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    watch.stop();
    EXPECT_EQ(frmInstallModules()->parentWidget(), &f);
    EXPECT_EQ(listed, QStringList{module});
    EXPECT_EQ(listedLater, (QStringList{module, bible}));
    ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
    EXPECT_TRUE(told[0].startsWith(GlobalUtils::FormatSafe(_rcw(u"rc_instmod_instsuccess"_s), {u"2"_s})))
        << told[0].toStdString();
    for (const QString& target : targets)
        EXPECT_TRUE(QFileInfo::exists(target)) << target.toStdString();
    EXPECT_TRUE(f.isVisible());
}

// Ctrl+Shift+L loads the current language again: a language file changed
// on disk takes effect without a restart.
TEST_F(MainWindow, LanguageHotKeyReadsTheChangedLanguageFileAgain)
{
    const QString langs = root->filePath(u"langs"_s);
    const QString test = langs + u"/test.lng"_s;
    qvtest::WriteAll(test, "[Messages]\nrc_btext_next_chapter=Weiter\n");
    qvtest::UseEnglishLocalization(langs);
    g_polMgr->BeforeAllTranslate = [] { _reset_lang(); };
    const auto restore = qScopeGuard([&] {
        form.reset();
        FreeDeferred();
        QFile::remove(test);
        qvtest::UseEnglishLocalization(langs);
    });
    TMainReaderForm& f = Open();
    TfmBibleView* v = f.BibleViews().first();
    f.OnChangeLanguage(u"test"_s);
    ASSERT_TRUE(v->Reader()->toPlainText().contains(u"Weiter"_s));
    qvtest::WriteAll(test, "[Messages]\nrc_btext_next_chapter=Vorwärts\n");
    f.WMHotKey(TMainReaderForm::hkChangeLang);
    EXPECT_TRUE(v->Reader()->toPlainText().contains(u"Vorwärts"_s)) << v->Reader()->toPlainText().left(300).toStdString();
    EXPECT_EQ(iniFile->ReadString(u"general"_s, u"lang"_s, {}), u"test"_s);
}

// Ctrl+Shift+R opens the Bible of each view again from its file. Two views
// on one Bible: it is read once, and both (and the window) take the new
// object in place of the freed one, at the verse they showed.
TEST_F(MainWindow, ReloadHotKeyReadsEachShownBibleOnceAndEveryViewTakesIt)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    f.KeyboardModifiersOverride = [] { return Qt::ControlModifier; };
    bool handled = false;
    f.BV_OnVerseLink(a, _BCV(V(43, 3, 16)), nullptr, handled);  // Ctrl: a second view
    ASSERT_EQ(f.BibleViews().size(), 2);
    TfmBibleView* b = f.BibleViews()[1];
    TVolume* old = g_volMgr->volumes().at(0);
    a->DisplayBibleVerse(V(45, 8, 28), old);
    b->DisplayBibleVerse(V(19, 23, 1), old);
    f.BV_OnViewChanged(a, a->VsRef().first(), old, vtSingle);
    ASSERT_EQ(f.CurrentVolume(), old);
    const quintptr oldAddress = reinterpret_cast<quintptr>(old);
    const QString title = old->Title;

    f.WMHotKey(TMainReaderForm::hkReloadBibleModule);
    TVolume* now = g_volMgr->volumes().at(0);
    ASSERT_TRUE(now);
    EXPECT_EQ(a->ActiveVolume(), now);
    EXPECT_EQ(b->ActiveVolume(), now);
    EXPECT_EQ(f.CurrentVolume(), now);
    EXPECT_TRUE(a->GetCurrentVols().contains(now));
    for (TfmBibleView* v : {a, b})
        for (TVolume* vol : v->GetCurrentVols())
            EXPECT_NE(reinterpret_cast<quintptr>(vol), oldAddress == reinterpret_cast<quintptr>(now) ? 0 : oldAddress);
    EXPECT_EQ(a->GetVerseAbsolute(), V(45, 8, 28));
    EXPECT_EQ(b->GetVerseAbsolute(), V(19, 23, 1));
    ASSERT_TRUE(frmWait);
    EXPECT_TRUE(frmWait->isHidden());
    EXPECT_TRUE(frmWait->GetWaitMessage().endsWith(title + u"..."_s)) << frmWait->GetWaitMessage().toStdString();
    EXPECT_FALSE(a->Reader()->toPlainText().isEmpty());
}

// Two views on two Bibles: each reload frees a Bible the other view holds
// too (every view has a tab per Bible). No view keeps a freed one, and none
// reads one on the way (the sanitizer build reports such a read).
TEST_F(MainWindow, ReloadOfTwoBiblesLeavesNoViewWithAFreedOne)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    ASSERT_TRUE(b);
    a->DisplayBibleVerse(V(45, 7, 1), g_volMgr->volumes().at(0));
    a->DisplayBibleVerse(V(45, 8, 28), g_volMgr->volumes().at(0));
    b->DisplayBibleVerse(V(19, 23, 1), g_volMgr->volumes().at(1));
    ASSERT_EQ(a->GetCurrentVols().size(), 2);
    ASSERT_EQ(b->GetCurrentVols().size(), 2);
    ASSERT_GE(a->History().Count(), 2);

    f.WMHotKey(TMainReaderForm::hkReloadBibleModule);
    // Compared by address only: an old object is freed.
    const TVolumes live = g_volMgr->volumes();
    for (TfmBibleView* v : {a, b}) {
        SCOPED_TRACE(v->objectName().toStdString());
        for (TVolume* vol : v->GetCurrentVols())
            EXPECT_TRUE(live.contains(vol));
        EXPECT_TRUE(live.contains(v->ActiveVolume()));
        EXPECT_TRUE(live.contains(v->DefaultVolume()));
        // Back and Next replay a Bible of their own.
        for (int i = 0; i < v->History().Count(); ++i)
            EXPECT_TRUE(!v->History().At(i).vol || live.contains(v->History().At(i).vol)) << i;
    }
    EXPECT_EQ(a->ActiveVolume(), live.at(0));
    EXPECT_EQ(b->ActiveVolume(), live.at(1));
    EXPECT_EQ(a->GetVerseAbsolute(), V(45, 8, 28));
    EXPECT_EQ(b->GetVerseAbsolute(), V(19, 23, 1));
}

// Regression: the program crashed within a second of Ctrl+Shift+R once a
// search had run: the search histories kept the freed Bible and the
// settings saver wrote them. Everything that keeps a Bible past the reload
// takes the new one: the shared and the view's own search history, what the
// search view searched and the results it shows, the verse list, the copy
// window kept for its next use; the histories are then written with the
// Bible's title (the sanitizer build reports any read of the old object).
TEST_F(MainWindow, ReloadLeavesNoHolderOfAFreedBibleAndTheSaverWritesTheHistory)
{
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TfmBibleView* bv = f.GetActiveBibleViewNoCreate();
    ASSERT_TRUE(bv);
    TVolume* old = bv->ActiveVolume();
    ASSERT_TRUE(old);
    const QString title = old->Title;
    TfmBibleSearch* sv = f.actNewSearchViewExecute();
    ASSERT_TRUE(sv);

    BibleSearch::TSearchParams params;
    params.phrase = u"love"_s;
    params.vols = {old};
    ASSERT_TRUE(BibleSearch::USearchHistory());
    BibleSearch::RecordSearch(*BibleSearch::USearchHistory(), params, 10);
    params.phrase = u"light"_s;
    BibleSearch::RecordSearch(sv->OwnSearchHistory(), params, 10);
    std::vector<std::unique_ptr<TSearchResults>> results;
    results.push_back(std::make_unique<TSearchResults>(old, nullptr, old->Title));
    sv->Model()->SetResults(std::move(results));
    const int john316 = GlobalUtils::getVerseIndex(43, 3, 16);
    bv->AddVersesToList(_BCVR(john316), old);
    ASSERT_TRUE(bv->VerseList());
    ASSERT_TRUE(bv->VerseList()->Volumes().contains(old));
    bv->DisplayBibleVerse(john316, old);  // the list showed; the Bible again
    ASSERT_EQ(bv->GetActiveVolume(), old);
    frmCopyVerses()->Init(_BCVR(john316), old, g_volMgr->volumes(), bv->IniSection());
    f.DSV_GetSearchVolume();  // the window notes the Bible searched
    ASSERT_EQ(f.SearchVolume(), old);
    ASSERT_TRUE(f.fmBibleTree);
    f.fmBibleTree->SetVolume(old);
    const auto freeCopy = qScopeGuard([] { FreeCopyVersesWindow(); });

    f.WMHotKey(TMainReaderForm::hkReloadBibleModule);
    const TVolumes live = g_volMgr->allVolumes();
    ASSERT_EQ(live.size(), 2);
    // Compared by address only: the old object is freed.
    ASSERT_FALSE(live.contains(old));
    const auto alive = [&live](TVolume* v) { return v && live.contains(v); };
    for (BibleSearch::TSearchHistory* h : {BibleSearch::USearchHistory(), &sv->OwnSearchHistory()}) {
        ASSERT_EQ(h->size(), 1);
        for (TVolume* v : h->first()->vols)
            EXPECT_TRUE(alive(v)) << h->first()->phrase.toStdString();
    }
    ASSERT_EQ(sv->Model()->ResultCount(), 1);
    EXPECT_TRUE(alive(sv->Model()->Result(0)->Volume()));
    for (TVolume* v : bv->VerseList()->Volumes())
        EXPECT_TRUE(alive(v));
    EXPECT_TRUE(alive(frmCopyVerses()->Volume()));
    EXPECT_TRUE(alive(f.SearchVolume()));
    EXPECT_TRUE(alive(f.fmBibleTree->Volume()));

    // What the settings saver does within seconds of the reload.
    TMemIniFile& ini = *iniFile;
    BibleSearch::SaveSearchHistory(ini, u"test.history"_s, *BibleSearch::USearchHistory());
    EXPECT_EQ(ini.ReadString(u"test.history"_s, u"dsv.history.0.voltitles"_s, {}), u"__SEPARATOR__,"_s + title);
    sv->SaveSettings(&ini, u"test.search"_s);
    f.CollectStateForSaving();
}

// A Bible whose file can no longer be read (replaced by a few bytes) stays
// as it was read before: its view goes on showing the verse it names, and
// the reader is told once which Bible was not read again and why.
TEST_F(MainWindow, ABibleThatCannotBeReadAgainIsNamedAndItsViewAgrees)
{
    TMainReaderForm& f = Open();
    TfmBibleView* v = f.GetActiveBibleViewNoCreate();
    ASSERT_TRUE(v);
    TVolume* old = v->ActiveVolume();
    ASSERT_TRUE(old);
    v->DisplayBibleVerse(V(66, 22, 1), old);
    f.BV_OnViewChanged(v, v->VsRef().first(), old, vtSingle);
    const QString shownBefore = v->Reader()->toPlainText();
    ASSERT_FALSE(shownBefore.isEmpty());
    const QString path = old->GetPath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const auto restore = qScopeGuard([&] { qvtest::WriteAll(path, bytes); });
    qvtest::WriteAll(path, "12345");
    QStringList shown;
    TScopedMessageBoxHook boxes([&shown](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDOK;
    });

    f.WMHotKey(TMainReaderForm::hkReloadBibleModule);
    QDeadlineTimer limit(5000);
    while (shown.isEmpty() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(path)) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(u"("_s)) << "the reason is named: " << shown[0].toStdString();
    EXPECT_TRUE(g_volMgr->volumes().contains(old));
    EXPECT_EQ(v->ActiveVolume(), old);
    EXPECT_EQ(v->GetVerseAbsolute(), V(66, 22, 1));
    EXPECT_EQ(v->Reader()->toPlainText(), shownBefore);
    v->RefreshView();
    EXPECT_EQ(v->GetVerseAbsolute(), V(66, 22, 1));
    EXPECT_EQ(v->Reader()->toPlainText(), shownBefore);
}

// The reload key is global: it reaches the program while a modal window
// is open, and such a window (the preferences' Bible list, an options
// dialog) keeps the Bibles it was opened with. The reload waits until the
// window has closed, then runs once.
TEST_F(MainWindow, ReloadKeyWhileAModalWindowIsOpenWaitsForItToClose)
{
    TMainReaderForm& f = Open();
    TVolume* old = f.GetActiveBibleViewNoCreate()->ActiveVolume();
    ASSERT_TRUE(old);
    QDialog dialog(&f);
    bool keptWhileOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        f.WMHotKey(TMainReaderForm::hkReloadBibleModule);
        keptWhileOpen = g_volMgr->volumes().contains(old) && f.BibleReloads() == 0;
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(keptWhileOpen);
    QDeadlineTimer limit(5000);
    while (f.BibleReloads() == 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(f.BibleReloads(), 1);
    EXPECT_TRUE(g_volMgr->volumes().contains(f.GetActiveBibleViewNoCreate()->ActiveVolume()));
}

// A reload that had to rebuild a verse index keeps the wait box up for 2 s
// so that the reader sees why it took long; the window goes on drawing and
// answering meanwhile (the box used to be held by sleeping on the event
// loop's thread, so it was gone by the time the hot key's handler returned).
TEST_F(MainWindow, ReloadWithARebuiltIndexKeepsTheWaitBoxWithoutHoldingTheWindow)
{
    TMainReaderForm& f = Open();
    ASSERT_TRUE(f.GetActiveBibleViewNoCreate()->GetActiveVolume());
    // No index beside the texts: the reload makes it anew.
    QDirIterator idx(root->path(), {u"*.idx"_s}, QDir::Files, QDirIterator::Subdirectories);
    int removed = 0;
    while (idx.hasNext())
        removed += QFile::remove(idx.next()) ? 1 : 0;
    ASSERT_GT(removed, 0);

    f.WMHotKey(TMainReaderForm::hkReloadBibleModule);
    ASSERT_TRUE(frmWait);
    EXPECT_TRUE(frmWait->isVisible());
    EXPECT_TRUE(frmWait->GetWaitMessage().startsWith(_rcw(u"rc_bible_reload_changed"_s)))
        << frmWait->GetWaitMessage().toStdString();
    QDeadlineTimer limit(10000);
    while (frmWait->isVisible() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(frmWait->isHidden());
}

// Regression: a verse clicked in a book view lost the Bible its link names
// and the reading-plan session it carries: the verse opened in the Bible
// already shown. The named Bible (by key, or by title) shows it, and the
// session of the sender's plan becomes the Bible view's.
TEST_F(MainWindow, BookVerseClickShowsTheNamedBibleWithThePlansSession)
{
    gModules = std::make_unique<TModuleManager>();
    const auto closeFirst = qScopeGuard([&] {
        form.reset();
        FreeDeferred();
        gModules.reset();
    });
    const QString p = QDir::cleanPath(root->filePath(u"plan.rdp.qvm"_s));
    std::unique_ptr<TReadingPlan> plan = TReadingPlan::Create(p, u"P"_s, u"Plan"_s, QString(), u"rvf"_s);
    ASSERT_TRUE(plan);
    plan->Populate({{TBCVR{_BCV(43, 3, 0), TBCV{}}}, {TBCVR{_BCV(43, 4, 0), TBCV{}}}}, {});
    const int sid = plan->GetSessions(true).at(1).sid;
    TModule* md = plan.get();
    gModules->AddNewModule(std::move(plan));

    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TfmBibleView* bv = f.BibleViews().first();
    TFmBookView* book = f.actNewBookViewExecute();
    ASSERT_TRUE(book);
    ASSERT_TRUE(book->AppendTab(md));
    ASSERT_EQ(book->CurModule(), md);
    f.BV_OnActivate(bv);
    TVolume* shown = bv->ActiveVolume();
    ASSERT_TRUE(shown);
    TVolume* other = g_volMgr->volumes().at(g_volMgr->volumes().at(0) == shown ? 1 : 0);
    const struct {
        QString bible;
        TVolume* expected;
    } cases[] = {{TVolumeManager::VolumeKey(other), other}, {other->Title, other}, {QString(), shown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bible.toStdString());
        bv->DisplayBibleVerse(_VsRefArray(V(1, 1, 1)), shown, false);
        bv->CurRPS = {};
        Q_EMIT book->OnBookVerseClick(book, V(43, 3, 16), V(43, 3, 18), c.bible, sid);
        EXPECT_EQ(bv->ActiveVolume(), c.expected);
        EXPECT_EQ(bv->GetVerseAbsolute(), V(43, 3, 16));
        EXPECT_EQ(bv->CurRPS.RP, md);
        EXPECT_EQ(bv->CurRPS.sid, sid);
    }
}

// Regression: "Create new window" on a book view opened the settings a
// closed view had left, not the sender's. The new view is the sender's twin.
TEST_F(MainWindow, NewWindowOfABookViewTakesTheSendersSettings)
{
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TFmBookView* gone = f.actNewBookViewExecute();
    TFmBookView* sender = f.actNewBookViewExecute();
    ASSERT_TRUE(gone && sender);
    gone->SetPpi(200);
    TMainReaderForm::PanelOf(gone)->Close();  // leaves its settings as the template
    FreeDeferred();
    sender->SetPpi(120);
    sender->cmdFuzzyMatching->setChecked(false);
    const int before = f.BookViews().size();
    Q_EMIT sender->OnNewWindow(sender);
    ASSERT_EQ(f.BookViews().size(), before + 1);
    TFmBookView* twin = f.BookViews().last();
    ASSERT_NE(twin, sender);
    EXPECT_EQ(twin->Ppi(), 120);
    EXPECT_FALSE(twin->cmdFuzzyMatching->isChecked());
}

// "New window" of a book search view: the twin is placed by the docking
// rule and starts with the sender's settings, not a closed view's.
TEST_F(MainWindow, NewWindowOfABookSearchViewTakesTheSendersSettings)
{
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    const auto views = [&f] { return f.findChildren<TfmBookSearch*>(); };
    const auto expandAll = [this](TfmBookSearch* v) {
        v->SaveSettings(iniFile.get(), u"scratch"_s);
        return iniFile->ReadBool(u"scratch"_s, u"dbsv.expandall"_s, false);
    };
    const auto setExpandAll = [this](TfmBookSearch* v, bool on) {
        const QString section = u"tlbx."_s + v->objectName();
        v->SaveSettings(iniFile.get(), section);
        iniFile->WriteBool(section, u"dbsv.expandall"_s, on);
        v->LoadSettings(iniFile.get(), section);
    };
    TfmBookSearch* gone = f.CreateBookSearchView();
    TfmBookSearch* sender = f.CreateBookSearchView();
    ASSERT_TRUE(gone && sender);
    setExpandAll(gone, false);
    TMainReaderForm::PanelOf(gone)->Close();  // leaves its settings as the template
    FreeDeferred();
    setExpandAll(sender, true);
    ASSERT_TRUE(expandAll(sender));
    const QList<TfmBookSearch*> before = views();
    Q_EMIT sender->OnNewWindow(sender);
    QList<TfmBookSearch*> after = views();
    ASSERT_EQ(after.size(), before.size() + 1);
    for (TfmBookSearch* v : before)
        after.removeOne(v);
    TfmBookSearch* twin = after.value(0);
    ASSERT_TRUE(twin);
    EXPECT_TRUE(expandAll(twin));
}

// The margins dialog's "Global Margins" reach every open book view's reader.
TEST_F(MainWindow, GlobalBookMarginsReachEveryBookView)
{
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TFmBookView* a = f.actNewBookViewExecute();
    TFmBookView* b = f.actNewBookViewExecute();
    ASSERT_TRUE(a && b);
    iniFile->WriteString(u"BookMargins"_s, u"page.margins.global.ltrb"_s, u"7,8,9,10"_s);
    f.ApplyGlobalBookMargins();
    for (TFmBookView* v : {a, b}) {
        EXPECT_EQ(v->ReaderMargins(), QMargins(7, 8, 9, 10));
        EXPECT_EQ(qRound(v->reader->document()->rootFrame()->frameFormat().leftMargin()), 7);
    }
}

// Book views whose "Skin Color" items are checked take the skin's colours
// anew when the options are applied and when the skin (the desktop's
// palette) changes; a view with colours of its own keeps them.
TEST_F(MainWindow, BookViewSkinColoursFollowTheOptionsAndAChangeOfSkin)
{
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TFmBookView* skinned = f.actNewBookViewExecute();
    TFmBookView* own = f.actNewBookViewExecute();
    ASSERT_TRUE(skinned && own);
    const TColor oldWindow = g_clSknWindow;
    const QPalette oldPalette = QApplication::palette();
    const auto restore = qScopeGuard([&] {
        g_clSknWindow = oldWindow;
        QApplication::setPalette(oldPalette);
        QCoreApplication::processEvents();
    });
    g_clSknWindow = clWindow;
    skinned->cmdReaderColorSkin->trigger();
    skinned->cmdTopicColorSkinClick();
    skinned->cmdTopicFontColorSkinClick();
    own->SetReaderColor(RGB(1, 2, 3));
    own->SetTopicColor(RGB(4, 5, 6));
    own->SetTopicFontColor(RGB(7, 8, 9));
    const auto readerBack = [](TFmBookView* v) { return v->reader->palette().color(QPalette::Base); };
    const auto treeColors = [](TFmBookView* v) {
        const QPalette p = v->fmTopics->vt->palette();
        return std::pair(p.color(QPalette::Base), p.color(QPalette::Text));
    };
    const auto ownUnchanged = [&] {
        EXPECT_EQ(readerBack(own), QColor(1, 2, 3));
        EXPECT_EQ(treeColors(own), std::pair(QColor(4, 5, 6), QColor(7, 8, 9)));
    };

    // The options applied: the skin's window colour is read again.
    g_clSknWindow = RGB(10, 20, 30);
    ASSERT_TRUE(TfrmOptions::OnRefreshBibleViews);
    TfrmOptions::OnRefreshBibleViews();
    EXPECT_EQ(readerBack(skinned), QColor(10, 20, 30));
    ownUnchanged();

    // A new palette: reader and tree of the skinned view follow it.
    g_clSknWindow = clWindow;
    QPalette dark = oldPalette;
    dark.setColor(QPalette::Base, QColor(40, 50, 60));
    dark.setColor(QPalette::Text, QColor(200, 210, 220));
    QApplication::setPalette(dark);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readerBack(skinned) == QColor(40, 50, 60); }));
    EXPECT_EQ(treeColors(skinned), std::pair(QColor(40, 50, 60), QColor(200, 210, 220)));
    ownUnchanged();
}

// A handed-over request is answered by whether the window took it: a verse
// outside the Bible, a location cut short, an unknown operation or a file
// it cannot take is "not handled".
TEST_F(MainWindow, AHandOverIsAnsweredByWhetherTheWindowTookIt)
{
    QTemporaryDir runtimeDir;
    const qvtest::TEnvGuard runtime("XDG_RUNTIME_DIR", runtimeDir.path());
    TMainReaderForm& f = Open();
    const QString server = TSingleInstance::MainWindowServerName(QCoreApplication::applicationPid());
    const QString junk = runtimeDir.filePath(u"notes.sh"_s);
    qvtest::WriteAll(junk, "x");
    const struct {
        const char* name;
        THandOverRequest request;
        bool handled;
    } cases[] = {
        {"John 3:16", {COPYDATA_OP_GOTOVERSE, GotoVersePayload(43, 3, 16)}, true},
        {"a whole chapter", {COPYDATA_OP_GOTOVERSE, GotoVersePayload(45, 8, 0)}, true},
        {"book 67", {COPYDATA_OP_GOTOVERSE, GotoVersePayload(67, 1, 1)}, false},
        {"chapter 0", {COPYDATA_OP_GOTOVERSE, GotoVersePayload(43, 0, 1)}, false},
        {"three bytes", {COPYDATA_OP_GOTOVERSE, GotoVersePayload(43, 3, 16).left(3)}, false},
        {"a word", {COPYDATA_OP_DCTWORDLOOKUP, WordLookupPayload(u"grace"_s)}, true},
        {"an unknown operation", {COPYDATA_OP_FIRST + 7, GotoVersePayload(43, 3, 16)}, false},
        {"a file it cannot take", {COPYDATA_INSTALL_DWDATA, junk.toUtf8()}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = f.HandOverCalls();
        std::optional<bool> handled;
        // The window answers from its own event loop, which runs while the
        // sender waits only when the sender runs elsewhere.
        auto sent = std::async(std::launch::async, [&] {
            return SendHandOverRequest(server, c.request, 10000, &handled);
        });
        while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(sent.get());
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(f.HandOverCalls(), before + (c.handled ? 1 : 0));
    }
    EXPECT_EQ(f.GetActiveBibleViewNoCreate()->VerseAbsolute(), _VerseFromBCV(_BCV(45, 8, 1)));
}

// A word a Bible view asks to search: without a Bible search view the reader
// is told one is needed and places it (cancelling searches nothing); an
// existing view searches at once, with its own Bibles. A phrase is quoted.
TEST_F(MainWindow, AWordToSearchMakesABibleSearchViewOnlyWhenNoneIsOpen)
{
    const struct {
        const char* name;
        bool place;
        bool told;
        int views;
        const char* query;
    } steps[] = {
        {"none open, cancelled", false, true, 0, ""},
        {"none open, placed", true, true, 1, "\"living water\""},
        {"one open", false, false, 1, "\"living water\""},
    };
    TMainReaderForm& f = Open();
    for (const auto& c : steps) {
        SCOPED_TRACE(c.name);
        AnswerPopup(c.place);
        QStringList told;
        TScopedMessageBoxHook boxes([&told](const QString& text, const QString&, unsigned) {
            told << text;
            return IDOK;
        });
        TfmBibleView* bv = f.GetActiveBibleViewNoCreate();
        ASSERT_NE(bv, nullptr);
        ASSERT_TRUE(bv->OnSearch);  // the reader menu's "Find" has a receiver
        bv->OnSearch(bv, u"living water"_s, bv->ActiveVolume(), true);
        EXPECT_EQ(told.size(), c.told ? 1 : 0);
        if (c.told && !told.isEmpty()) {
            EXPECT_EQ(told.first(), _rcw(u"rc_biblesearch_create"_s));
        }
        EXPECT_EQ(f.Views(TViewKind::Search).size(), c.views);
        if (TfmBibleSearch* sv = f.GetActiveSearchViewNoCreate()) {
            EXPECT_EQ(sv->Query(), QString::fromUtf8(c.query));
            QElapsedTimer t;
            t.start();
            while (sv->IsBusy() && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
}

namespace {

// A layout text as a set of "section/key=value" lines: the writer's order
// of sections may differ between two writes of the same window.
QSet<QString> LayoutLines(const QString& text)
{
    QSet<QString> lines;
    QString section;
    for (const QString& line : text.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
        if (line.startsWith(u'['))
            section = line;
        else
            lines.insert(section + u'/' + line);
    }
    return lines;
}

QStringList ViewNames(const QList<QWidget*>& views)
{
    QStringList n;
    for (QWidget* v : views)
        n << v->objectName();
    return n;
}

}  // namespace

// Write, restore, write: two linked Bible views (one maximised), a book
// view and a floating Bible search view come back with the same layout text.
TEST_F(MainWindow, ALayoutRestoredFromItsTextWritesTheSameText)
{
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    a->LinkedViews = {b};
    b->LinkedViews = {a};
    b->DisplayBibleVerse(V(19, 23, 1), g_volMgr->volumes().at(1));
    TFmBookView* bv = f.actNewBookViewExecute();
    TfmBibleSearch* sv = f.actNewSearchViewExecute();
    ASSERT_TRUE(bv && sv);
    f.Docks()->FloatPanel(TMainReaderForm::PanelOf(sv), QPoint(60, 70), QSize(320, 240));
    f.Docks()->DockPanel(TMainReaderForm::PanelOf(b), f.Docks()->MultiDock(TDockArea::Main), 0, -1);
    TMainReaderForm::PanelOf(b)->MaximizeView();
    ASSERT_TRUE(TMainReaderForm::PanelOf(b)->Maximized);

    const QString first = f.GetCurrentLayoutAsSingleString();
    EXPECT_TRUE(first.contains(u"[tlbx._book_view_dock_1]"_s));
    EXPECT_TRUE(first.contains(u"[tlbx._search_view_1]"_s));
    ASSERT_TRUE(f.RestoreLayoutFromString(first));
    FreeDeferred();
    EXPECT_FALSE(f.RestoringLayout());
    EXPECT_FALSE(f.Initializing());

    ASSERT_EQ(Names(f.BibleViews()), (QStringList{u"_bible_view_1"_s, u"_bible_view_2"_s}));
    EXPECT_EQ(ViewNames(f.Views(TViewKind::Book)), QStringList{u"_book_view_1"_s});
    EXPECT_EQ(ViewNames(f.Views(TViewKind::Search)), QStringList{u"_search_view_1"_s});
    TfmBibleView* a2 = f.BibleViews()[0];
    TfmBibleView* b2 = f.BibleViews()[1];
    EXPECT_EQ(a2->LinkedViews, QList<TfmBibleView*>{b2});
    EXPECT_EQ(b2->LinkedViews, QList<TfmBibleView*>{a2});
    EXPECT_EQ(b2->GetVerseAbsolute(), V(19, 23, 1));
    EXPECT_TRUE(TMainReaderForm::PanelOf(b2)->Maximized);
    EXPECT_TRUE(TMainReaderForm::PanelOf(f.Views(TViewKind::Search).first())->Floating());

    const QString second = f.GetCurrentLayoutAsSingleString();
    const QSet<QString> l1 = LayoutLines(first), l2 = LayoutLines(second);
    EXPECT_EQ(l1 - l2, QSet<QString>{}) << "lost on the way";
    EXPECT_EQ(l2 - l1, QSet<QString>{}) << "new on the way";
}

// Regression: after a restore of a layout with several columns in a dock
// (two Bible views side by side in the middle, the tree and a Bible view as
// two columns at the left) the middle showed no Bible text: each view built
// by the restore was floated for a moment before the layout docked it, and
// that float hid the view's contents as a drag does (a timer brought them
// back only later). The restore is called here as the welcome dialog's
// preview calls it. Every view shows and fills its panel; the columns of a
// dock share its width as their "ClientWidth"s do; the restored window
// writes the same keys again.
TEST_F(MainWindow, ARestoredDockOfSeveralColumnsGivesEveryViewItsWidth)
{
    struct Panel {
        const char* name;
        const char* dock;
        int row, width;
    };
    struct Case {
        const char* what;
        QList<Panel> panels;
        int leftWidth;
    };
    const QList<Case> cases = {
        {"two Bible views side by side in the middle",
         {{"_dck_panel_bible_tree", "mdckLeft", 0, 180},
          {"_bible_view_dock_1", "mdckMain", 0, 420},
          {"_bible_view_dock_2", "mdckMain", 1, 280}},
         180},
        {"the tree and a Bible view as two columns at the left",
         {{"_dck_panel_bible_tree", "mdckLeft", 0, 150},
          {"_bible_view_dock_2", "mdckLeft", 1, 250},
          {"_bible_view_dock_1", "mdckMain", 0, 500}},
         400},
        {"three columns in the middle, a Bible view in the left dock",
         {{"_bible_view_dock_1", "mdckMain", 0, 200},
          {"_bible_view_dock_2", "mdckMain", 1, 300},
          {"_bible_view_dock_3", "mdckMain", 2, 100},
          {"_bible_view_dock_4", "mdckLeft", 0, 220}},
         220},
        {"two columns in the middle and a floating Bible view",
         {{"_bible_view_dock_1", "mdckMain", 0, 350},
          {"_bible_view_dock_2", "mdckMain", 1, 350},
          {"_bible_view_dock_3", "", 0, 300}},
         220},
    };
    TMainReaderForm& f = Open();
    auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList text{u"[general]"_s, u"dbv.dock.captions=1"_s, u"[tlbx.mdckLeft]"_s,
                         u"MultiDockWidth=%1"_s.arg(c.leftWidth), u"MultiDockHeight=100"_s};
        for (const Panel& p : c.panels)
            text << u"[tlbx.%1]"_s.arg(QString::fromLatin1(p.name)) << u"Visible=1"_s
                 << u"DockedTo=%1"_s.arg(QString::fromLatin1(p.dock)) << u"DockRow=%1"_s.arg(p.row)
                 << u"DockPos=0"_s << u"ClientWidth=%1"_s.arg(p.width) << u"ClientHeight=400"_s;
        ASSERT_TRUE(f.RestoreLayoutFromString(text.join(u"\r\n"_s)));
        FreeDeferred();
        settle();

        // Each dock's columns by their saved widths.
        QMap<QString, int> savedSum, shownSum;
        QMap<QString, int> columns;
        for (const Panel& p : c.panels) {
            TSpTBXDockablePanel* dp = f.Docks()->FindPanel(QString::fromLatin1(p.name));
            ASSERT_NE(dp, nullptr) << p.name;
            ASSERT_EQ(dp->CurrentDock(), f.Docks()->FindMultiDock(QString::fromLatin1(p.dock))) << p.name;
            EXPECT_EQ(dp->DockRow(), p.row) << p.name;
            ASSERT_TRUE(dp->isVisible()) << p.name;
            EXPECT_GT(dp->Client()->width(), 0) << p.name;
            EXPECT_GT(dp->Client()->height(), 0) << p.name;
            savedSum[QString::fromLatin1(p.dock)] += p.width;
            shownSum[QString::fromLatin1(p.dock)] += dp->width();
            columns[QString::fromLatin1(p.dock)] += 1;
        }
        // The views themselves show, filling their panels.
        for (TfmBibleView* v : f.BibleViews()) {
            SCOPED_TRACE(v->objectName().toStdString());
            EXPECT_TRUE(v->isVisible());
            EXPECT_EQ(v->size(), TMainReaderForm::PanelOf(v)->Client()->size());
        }
        // The share of each column within its dock's width (a few pixels
        // for the splitter handles between them).
        for (const Panel& p : c.panels) {
            const QString dock = QString::fromLatin1(p.dock);
            if (columns[dock] < 2)
                continue;
            const int shown = f.Docks()->FindPanel(QString::fromLatin1(p.name))->width();
            const int wanted = shownSum[dock] * p.width / savedSum[dock];
            EXPECT_NEAR(shown, wanted, 4 * columns[dock]) << p.name;
        }
        // The left dock is as wide as the text asks, the middle takes the rest.
        EXPECT_NEAR(f.Docks()->MultiDock(TDockArea::Left)->width(), c.leftWidth, 2);
        EXPECT_GT(f.Docks()->MultiDock(TDockArea::Main)->width(), 200);

        // The restored window writes what it was given.
        const QString again = f.GetCurrentLayoutAsSingleString();
        TMemIniFile written{QString()};
        written.SetStrings(again.split(u"\r\n"_s));
        for (const Panel& p : c.panels) {
            const QString sec = u"tlbx.%1"_s.arg(QString::fromLatin1(p.name));
            EXPECT_EQ(written.ReadInteger(sec, u"ClientWidth"_s, -1), p.width) << p.name;
            EXPECT_EQ(written.ReadInteger(sec, u"DockRow"_s, -1), p.row) << p.name;
        }
        EXPECT_EQ(written.ReadInteger(u"tlbx.mdckLeft"_s, u"MultiDockWidth"_s, -1), c.leftWidth);
    }
}

// Layout text from outside: only plain numbers name views, a number given
// twice builds one view, no kind builds more than 99, a Bible or Bible
// search view panel needs "Visible" and a book view panel does not.
TEST_F(MainWindow, ALayoutFromOutsideBuildsOnlyValidViewsAndAtMost99PerKind)
{
    TMainReaderForm& f = Open();
    QStringList text{u"[general]"_s, u"dbv.dock.captions=1"_s};
    for (int i = 1; i <= 130; ++i)
        text << u"[tlbx._book_search_view_dock_%1]"_s.arg(i) << u"DockedTo=mdckBottom"_s;
    text << u"[tlbx._book_view_dock_7]"_s << u"DockedTo=mdckRight"_s      // no "Visible": built
         << u"[tlbx._book_view_dock_07]"_s << u"DockedTo=mdckRight"_s     // the same number again
         << u"[tlbx._book_view_dock_x]"_s << u"Visible=1"_s               // no number
         << u"[tlbx._book_view_dock_x_5]"_s << u"Visible=1"_s             // no plain number
         << u"[tlbx._bible_view_dock_3]"_s << u"Visible=1"_s << u"DockedTo=mdckMain"_s
         << u"[tlbx._bible_view_dock_4]"_s << u"Visible=0"_s               // hidden: not built
         << u"[tlbx._search_view_dock_2]"_s << u"DockedTo=mdckLeft"_s;    // no "Visible": not built
    ASSERT_TRUE(f.RestoreLayoutFromString(text.join(u"\r\n"_s)));
    EXPECT_EQ(Names(f.BibleViews()), QStringList{u"_bible_view_3"_s});
    EXPECT_EQ(ViewNames(f.Views(TViewKind::Book)), QStringList{u"_book_view_7"_s});
    EXPECT_TRUE(f.Views(TViewKind::Search).isEmpty());
    EXPECT_EQ(f.Views(TViewKind::BookSearch).size(), TMainReaderForm::MaxLayoutViewsPerKind);

    struct Case {
        const char* digits;
        int number;
    };
    for (const Case& c : {Case{"7", 7}, Case{"07", 7}, Case{"0", -1}, Case{"", -1}, Case{"x", -1}, Case{"+5", -1},
                          Case{" 5", -1}, Case{"5x", -1}, Case{"1234567", -1}}) {
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(TMainReaderForm::LayoutViewNumber(QString::fromLatin1(c.digits)), c.number);
    }
}

// A restore that cannot close a view (its verse list is kept) applies
// nothing, tells the reader, and leaves neither flag set.
TEST_F(MainWindow, ARestoreAViewRefusesEndsBothFlagsAndAppliesNothing)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    ASSERT_TRUE(a->EnsureVerseList());
    a->VerseList()->AddVerse(_BCVR(_BCV(1, 1, 5), BCV0), g_volMgr->volumes().at(0), true);
    ASSERT_TRUE(a->VerseList()->SaveEnabled());
    QStringList shown;
    TScopedMessageBoxHook answer([&](const QString& text, const QString&, unsigned) {
        shown << text;
        return IDCANCEL;
    });
    EXPECT_FALSE(f.RestoreLayoutFromString(u"[tlbx._book_view_dock_1]\r\nVisible=1"_s));
    EXPECT_FALSE(f.RestoringLayout());
    EXPECT_FALSE(f.Initializing());
    EXPECT_EQ(f.BibleViews(), QList<TfmBibleView*>{a});
    EXPECT_TRUE(f.Views(TViewKind::Book).isEmpty());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), _rcw(u"rc_lyt_view_close_error"_s));
}

// Regression: the second Bible view's verse list refuses the close. The
// program stays as it was: not closing, not initialising, the view that was
// active before the attempt active again; a later close goes through.
TEST_F(MainWindow, ARefusedCloseLeavesTheProgramAsItWas)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    f.BV_OnActivate(a);
    ASSERT_EQ(f.GetActiveBibleViewNoCreate(), a);
    ASSERT_TRUE(b->EnsureVerseList());
    b->VerseList()->AddVerse(_BCVR(_BCV(1, 1, 5), BCV0), g_volMgr->volumes().at(0), true);
    ASSERT_TRUE(b->VerseList()->SaveEnabled());
    int answer = IDCANCEL;
    TScopedMessageBoxHook hook([&](const QString&, const QString&, unsigned) { return answer; });
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(ApplicationIsClosing());
    EXPECT_FALSE(f.Initializing());
    EXPECT_EQ(f.GetActiveBibleViewNoCreate(), a);
    answer = IDNO;
    EXPECT_TRUE(f.close());
    EXPECT_EQ(f.GetActiveBibleViewNoCreate(), a);
    EXPECT_EQ(f.Ini()->ReadString(u"general"_s, u"active.bible.view"_s, QString()), a->objectName());
}

TEST(MainWindowRunCounter, CountsRunsOfTwoWholeMinutesOrWhenTheDelayIsOverridden)
{
    struct Case {
        qint64 ms;
        bool overrideDelay;
        int expected;
    };
    for (const Case& c : {Case{59'000, false, 4}, Case{119'999, false, 4}, Case{120'000, false, 5},
                          Case{3'600'000, false, 5}, Case{1'000, true, 5}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(TMainReaderForm::NextRunTimes(4, 1'000'000, 1'000'000 + c.ms, c.overrideDelay), c.expected);
    }
}

// A manual save ends the initialising state; the picture keys are written
// only while the picture window shows a module's picture.
TEST_F(MainWindow, ConfigUpdateWritesThePictureKeysOnlyWithAPictureShown)
{
    TMainReaderForm& f = Open();
    TMemIniFile* ini = f.Ini();
    ini->WriteString(u"general"_s, u"graphics.viewer.modid"_s, u"OLD"_s);
    f.GraphicsViewerState = nullptr;
    f.ConfigUpdate(false);
    EXPECT_FALSE(f.Initializing());
    EXPECT_FALSE(ini->ReadBool(u"general"_s, u"graphics.viewer"_s, true));
    EXPECT_EQ(ini->ReadString(u"general"_s, u"graphics.viewer.modid"_s, QString()), u"OLD"_s);
    f.GraphicsViewerState = [](QString& mod, int& tid, int& gridx) {
        mod = u"MAPS"_s;
        tid = 12;
        gridx = 3;
        return true;
    };
    f.ConfigUpdate(false);
    EXPECT_TRUE(ini->ReadBool(u"general"_s, u"graphics.viewer"_s, false));
    EXPECT_EQ(ini->ReadString(u"general"_s, u"graphics.viewer.modid"_s, QString()), u"MAPS"_s);
    EXPECT_EQ(ini->ReadInteger(u"general"_s, u"graphics.viewer.tid"_s, 0), 12);
    EXPECT_EQ(ini->ReadInteger(u"general"_s, u"graphics.viewer.gridx"_s, 0), 3);
}

namespace {

// An atlas "atlas" opened by a module manager of its own: a red and a green
// map in topic 1, none in topic 2, a blue one in topic 3.
class TAtlas {
public:
    TAtlas()
    {
        gModules = std::make_unique<TModuleManager>();
        const QString path = dir.filePath(u"atlas.gbk.qvm"_s);
        qvtest::NewModuleFile(path, TModuleKind::GeneralBook, u"Bible Atlas"_s, {{u"id"_s, u"atlas"_s}});
        const QList<QList<QColor>> topics{{Qt::red, Qt::green}, {}, {Qt::blue}};
        for (int id = 1; id <= int(topics.size()); ++id) {
            TRichDoc doc;
            doc.appendText(doc.root(), u"A map"_s, 0);
            for (const QColor& c : topics.at(id - 1)) {
                QImage img(30, 20, QImage::Format_RGB32);
                img.fill(c);
                doc.appendPicture(doc.root(), img);
            }
            qvtest::ExecOnFile(path, u"insert into topics(id, pid, subject, rel_order) values(?1, 0, ?2, ?1)"_s,
                               {id, u"map %1"_s.arg(id)});
            qvtest::ExecOnFile(path, u"insert into content(topic_id, data) values(?, ?)"_s,
                               {id, QString::fromLatin1(TRtfWriter::write(doc))});
        }
        gModules->AddNewModule(OpenModule(path));
        gModules->GetModule(u"atlas"_s)->LoadTopics(false, atsNone);
    }
    ~TAtlas() { gModules.reset(); }

    QTemporaryDir dir;
};

}  // namespace

// The picture the graphics viewer showed at the last exit comes back at the
// first show; a window closed at exit, a module or a topic gone since, or a
// picture that is no longer there opens nothing.
TEST_F(MainWindow, FirstShowBringsBackTheGraphicsViewersLastPicture)
{
    const TAtlas atlas;
    const struct {
        const char* name;
        bool open;
        const char* mod;
        int tid, gridx;
        int shownTid, shownGridx;  // 0: nothing shown
        QColor color;
    } cases[] = {
        {"the second map of a topic", true, "atlas", 1, 2, 1, 2, Qt::green},
        {"the map of a later topic", true, "atlas", 3, 1, 3, 1, Qt::blue},
        {"closed at exit", false, "atlas", 1, 1, 0, 0, {}},
        {"the module gone", true, "gone", 1, 1, 0, 0, {}},
        {"the topic gone", true, "atlas", 9, 1, 0, 0, {}},
        {"no such picture from there on", true, "atlas", 3, 2, 0, 0, {}},
        // Regression: this showed the blue map of topic 3.
        {"a picture its topic has lost since", true, "atlas", 1, 3, 0, 0, {}},
    };
    // The first case at the window's first show, the others asked again of
    // the shown window (it frees the Bible texts with it).
    form = std::make_unique<TMainReaderForm>();
    // The window goes before the atlas, also when a check stops the test.
    const auto freeForm = qScopeGuard([this] {
        form.reset();
        FreeDeferred();
    });
    form->FirstRun = true;
    TMemIniFile* ini = form->Ini();
    int calls = 0, tid = 0, gridx = 0;
    TModule* shownIn = nullptr;
    QImage shown;
    form->ShowGraphicsViewerPicture = [&](const QImage& picture, TModule* md, int t, int g) {
        ++calls;
        shown = picture;
        shownIn = md;
        tid = t;
        gridx = g;
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ini->WriteBool(u"general"_s, u"graphics.viewer"_s, c.open);
        ini->WriteString(u"general"_s, u"graphics.viewer.modid"_s, QString::fromLatin1(c.mod));
        ini->WriteInteger(u"general"_s, u"graphics.viewer.tid"_s, c.tid);
        ini->WriteInteger(u"general"_s, u"graphics.viewer.gridx"_s, c.gridx);
        calls = 0;
        if (first) {
            form->resize(1000, 700);
            form->show();
            first = false;
        } else {
            form->RestoreGraphicsViewer();
        }
        if (c.shownTid == 0) {
            EXPECT_EQ(calls, 0);
        } else {
            ASSERT_EQ(calls, 1);
            EXPECT_EQ(shownIn, gModules->GetModule(u"atlas"_s));
            EXPECT_EQ(tid, c.shownTid);
            EXPECT_EQ(gridx, c.shownGridx);
            ASSERT_FALSE(shown.isNull());
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), c.color);
        }
    }
}

namespace {

// A dictionary "Easton" with the topic "grace" (id 1) and a commentary
// "Notes", both opened by a module manager of their own.
class TTwoModules {
public:
    TTwoModules()
    {
        gModules = std::make_unique<TModuleManager>();
        const QString dct = dir.filePath(u"easton.dct.qvm"_s), cmt = dir.filePath(u"notes.cmt.qvm"_s);
        qvtest::NewModuleFile(dct, TModuleKind::Dictionary, u"Easton"_s, {{u"id"_s, u"Easton"_s}});
        qvtest::ExecOnFile(dct, u"insert into topics(id, pid, subject, rel_order) values(1, 0, 'grace', 1)"_s);
        qvtest::ExecOnFile(dct, u"insert into content(topic_id, data) values(1, ?)"_s,
                           {u"{\\rtf1 unmerited favour}"_s});
        qvtest::NewModuleFile(cmt, TModuleKind::Commentary, u"Notes"_s, {{u"id"_s, u"Notes"_s}});
        gModules->AddNewModule(OpenModule(dct));
        gModules->AddNewModule(OpenModule(cmt));
        dictionary = gModules->GetModule(u"Easton"_s);
        commentary = gModules->GetModule(u"Notes"_s);
    }
    ~TTwoModules() { gModules.reset(); }

    // A layout of the commentary alone, or a virtual one of commentaries
    // (which takes no tab of another kind).
    std::unique_ptr<TTabsLayout> Layout(bool isVirtual) const
    {
        auto l = std::make_unique<TTabsLayout>();
        if (isVirtual)
            l->CreateVirtualLayout({mtCmt}, moAlpha);
        else
            l->Insert(0, TTabsLayout::CreateTabLayoutRec(commentary->ModuleID(), QString(), commentary,
                                                         commentary->Abbrev(), true, false, QString()));
        return l;
    }

    QTemporaryDir dir;
    TModule* dictionary = nullptr;
    TModule* commentary = nullptr;
};

}  // namespace

// A dictionary topic a Bible view asks for (its word look-up) that no book
// view holds: the reader is asked whether the active view takes the module
// as a tab, or, when it cannot, whether a new view is made for it; only Yes
// shows the topic.
TEST_F(MainWindow, AWordLookedUpFromABibleViewAsksWhenNoBookViewHoldsItsDictionary)
{
    const struct {
        const char* name;
        bool virtualLayout;
        int answer;
        const char* question;
        int views;    // book views afterwards
        bool shown;   // the topic in the active book view
    } cases[] = {
        {"a tab offered, Yes", false, IDYES, "rc_display_topic_no_view", 1, true},
        {"a tab offered, No", false, IDNO, "rc_display_topic_no_view", 1, false},
        {"no view can take it, Yes", true, IDYES, "rc_display_topic_no_view_create", 2, true},
        {"no view can take it, No", true, IDNO, "rc_display_topic_no_view_create", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTwoModules modules;
        // Each case starts the program afresh, closing before the modules go.
        const auto restart = qScopeGuard([this] {
            TearDown();
            SetUp();
        });
        TMainReaderForm& f = Open();
        AnswerPopup(true);
        TFmBookView* view = f.actNewBookViewExecute();
        ASSERT_NE(view, nullptr);
        view->ApplyNewLayout(modules.Layout(c.virtualLayout));
        ASSERT_FALSE(view->HasTab(modules.dictionary));
        ASSERT_NE(view->CurModule(), modules.dictionary);
        int asked = 0;
        TScopedMessageBoxHook boxes([&](const QString&, const QString&, unsigned) {
            ++asked;
            return c.answer;
        });
        TfmBibleView* bv = f.GetActiveBibleViewNoCreate();
        ASSERT_TRUE(bv && bv->OnBookTopic);
        bv->OnBookTopic(bv, modules.dictionary, u"1"_s, QString());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(f.LastRoutingQuestion(), QString::fromUtf8(c.question));
        EXPECT_EQ(f.BookViews().size(), c.views);
        TFmBookView* active = f.GetActiveBookViewNoCreate();
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->CurModule() == modules.dictionary && active->CurTopicID() == 1, c.shown);
        if (c.shown && c.views == 2) {
            EXPECT_NE(active, view);
            EXPECT_EQ(active->GetAllModules(), TModules{modules.dictionary});
        }
    }
}

// A Bible view asks for a topic of a dictionary that the only book view
// holds as its second tab while its link toggles leave dictionaries out:
// the view itself asks, over the dock guide, before it changes module; Yes
// shows the topic and links the view to dictionaries.
TEST_F(MainWindow, AnUnlinkedBookViewAsksBeforeABibleViewMakesItChangeModule)
{
    TTwoModules modules;
    // The program closes before the modules go.
    const auto closeFirst = qScopeGuard([this] {
        TearDown();
        SetUp();
    });
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TFmBookView* view = f.actNewBookViewExecute();
    ASSERT_NE(view, nullptr);
    auto layout = modules.Layout(false);
    layout->Append(TTabsLayout::CreateTabLayoutRec(modules.dictionary->ModuleID(), QString(), modules.dictionary,
                                                   modules.dictionary->Abbrev(), true, false, QString()));
    view->ApplyNewLayout(std::move(layout));
    ASSERT_TRUE(view->HasTab(modules.dictionary));
    ASSERT_TRUE(view->SelectTab(modules.commentary));
    ASSERT_EQ(view->CurModule(), modules.commentary);
    view->cmdLinkDct->setChecked(false);
    ASSERT_FALSE(view->IsLinkedFor(modules.dictionary));
    QStringList asked;
    TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
        asked << text;
        return IDYES;
    });
    TfmBibleView* bv = f.GetActiveBibleViewNoCreate();
    ASSERT_TRUE(bv && bv->OnBookTopic);
    bv->OnBookTopic(bv, modules.dictionary, u"1"_s, QString());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().contains(modules.dictionary->GetFriendlyTitle())) << asked.first().toStdString();
    EXPECT_TRUE(asked.first().startsWith(_rcw(u"rc_bookview_changemodule"_s).section(u"[%s]"_s, 0, 0)))
        << asked.first().toStdString();
    EXPECT_EQ(view->CurModule(), modules.dictionary);
    EXPECT_EQ(view->CurTopicID(), 1);
    EXPECT_TRUE(view->IsLinkedFor(modules.dictionary));
    EXPECT_EQ(f.BookViews().size(), 1);
}

namespace {

// Counts the paint events a widget gets.
class TPaintCount : public QObject {
public:
    explicit TPaintCount(QWidget* w) : FWidget(w) { w->installEventFilter(this); }
    ~TPaintCount() override
    {
        if (FWidget)
            FWidget->removeEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(o, e);
    }

private:
    QPointer<QWidget> FWidget;
};

}  // namespace

// Two commentary views linked even when inactive follow the Bible view's
// chapter moves only after the Bible view has drawn its new chapter, and
// several moves before then are followed once, to the last verse; with no
// drawing to wait for (the window hidden) they follow after a short wait.
TEST_F(MainWindow, CommentaryViewsFollowAfterTheBibleFrameOnceForQuickMoves)
{
    TTwoModules modules;
    const auto closeFirst = qScopeGuard([this] {
        TearDown();
        SetUp();
    });
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    QList<TFmBookView*> views;
    for (int i = 0; i < 2; ++i) {
        TFmBookView* view = f.actNewBookViewExecute();
        ASSERT_NE(view, nullptr);
        view->ApplyNewLayout(modules.Layout(false));
        ASSERT_TRUE(view->SelectTab(modules.commentary));
        view->cmdLinkEvenIfInactive->setChecked(true);
        views << view;
    }
    TfmBibleView* bv = f.GetActiveBibleViewNoCreate();
    ASSERT_TRUE(bv && bv->Reader());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.PendingFollowVerse() == 0; }, 5000));

    const struct {
        const char* name;
        bool hidden;
        bool drawnBetween;  // the Bible view draws after each move but the last
        QList<int> moves;
    } cases[] = {
        {"three quick moves, drawn", false, false, {V(43, 2, 1), V(43, 3, 1), V(43, 4, 1)}},
        {"one move, drawn", false, false, {V(43, 5, 1)}},
        {"a move while the follow waits behind a frame", false, true, {V(43, 8, 1), V(43, 9, 1)}},
        {"two moves, the window hidden", true, false, {V(43, 6, 1), V(43, 7, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hidden)
            f.hide();
        TPaintCount painted(bv->Reader()->viewport());
        // The Bible view's paints seen when each view followed, per view.
        QList<QList<int>> paintsAtFollow(views.size());
        QList<QList<TBCVR>> followed(views.size());
        QList<QMetaObject::Connection> links;
        for (int i = 0; i < views.size(); ++i)
            links << QObject::connect(views[i], &TFmBookView::OnCmtBCVRChanged, views[i],
                                      [&, i](TFmBookView*, const TBCVR& r) {
                                          paintsAtFollow[i] << painted.paints;
                                          followed[i] << r;
                                      });
        const int runs = f.FollowsRun();
        for (int vi : c.moves) {
            bv->SetVerseAbsolute(vi);
            if (c.drawnBetween && vi != c.moves.last())
                bv->Reader()->viewport()->repaint();
        }
        painted.paints = 0;  // the frames of the last move
        // Nothing has followed yet: the Bible view draws first.
        EXPECT_EQ(f.PendingFollowVerse(), c.moves.last());
        for (const QList<TBCVR>& l : std::as_const(followed))
            EXPECT_TRUE(l.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.FollowsRun() > runs; }, 5000));
        QTest::qWait(2 * TMainReaderForm::kFollowFallbackMs);  // nothing more comes
        EXPECT_EQ(f.FollowsRun(), runs + 1);
        EXPECT_EQ(f.PendingFollowVerse(), 0);
        const TBCVR last = _BCVR(_BCV(c.moves.last()));
        for (int i = 0; i < views.size(); ++i) {
            EXPECT_EQ(followed[i], QList<TBCVR>{last});
            EXPECT_EQ(views[i]->CurBCVR(), last);
            ASSERT_EQ(paintsAtFollow[i].size(), 1);
            if (c.hidden)
                EXPECT_EQ(paintsAtFollow[i].first(), 0);
            else
                EXPECT_GE(paintsAtFollow[i].first(), 1);
        }
        for (const QMetaObject::Connection& l : std::as_const(links))
            QObject::disconnect(l);
        if (c.hidden)
            f.show();
    }

    // A move just before the program closes is followed before the views
    // are saved: they come back where the Bible view was left.
    bv->SetVerseAbsolute(V(43, 10, 1));
    ASSERT_EQ(f.PendingFollowVerse(), V(43, 10, 1));
    f.close();
    EXPECT_EQ(f.PendingFollowVerse(), 0);
    for (TFmBookView* v : views)
        EXPECT_EQ(v->CurBCVR(), _BCVR(_BCV(V(43, 10, 1))));
}

// A book view that leaves a module drops the module's topics through the
// queue, by the module's id: not while another view shows the module, and
// not at all when the module is gone before the queue runs.
TEST_F(MainWindow, ALeftModulesTopicsGoThroughTheQueueUnlessShownOrGone)
{
    const struct {
        const char* name;
        bool otherShows;  // a second view shows the module
        bool deleted;     // the module goes before the queue runs
        bool unloaded;
    } cases[] = {
        {"another view shows it", true, false, false},
        {"no other view shows it", false, false, true},
        {"deleted before the queue runs", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTwoModules modules;
        // Each case starts the program afresh, closing before the modules go.
        const auto restart = qScopeGuard([this] {
            TearDown();
            SetUp();
        });
        TMainReaderForm& f = Open();
        AnswerPopup(true);
        const auto showingTheDictionary = [&]() -> TFmBookView* {
            TFmBookView* v = f.actNewBookViewExecute();
            if (!v)
                return nullptr;
            auto layout = modules.Layout(false);
            layout->Append(TTabsLayout::CreateTabLayoutRec(modules.dictionary->ModuleID(), QString(),
                                                           modules.dictionary, modules.dictionary->Abbrev(), true,
                                                           false, QString()));
            v->ApplyNewLayout(std::move(layout));
            return v->SelectTab(modules.dictionary) ? v : nullptr;
        };
        TFmBookView* a = showingTheDictionary();
        ASSERT_NE(a, nullptr);
        if (c.otherShows) {
            ASSERT_NE(showingTheDictionary(), nullptr);
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(a->CurModule(), modules.dictionary);
        ASSERT_TRUE(modules.dictionary->GetTopicLoaded());
        const int unloads = f.TopicListsUnloaded();

        ASSERT_TRUE(a->SelectTab(modules.commentary));
        // Nothing goes before the queue runs.
        EXPECT_TRUE(modules.dictionary->GetTopicLoaded());
        if (c.deleted)
            gModules->WillDeleteModule(modules.dictionary);
        QCoreApplication::processEvents();
        EXPECT_EQ(modules.dictionary->GetTopicLoaded(), !c.unloaded);
        EXPECT_EQ(f.TopicListsUnloaded() - unloads, c.unloaded ? 1 : 0);
    }
}

// The modules that failed to load are listed until the reader suppresses
// the list: the same list again asks nothing, a changed list asks again, and
// No forgets the suppressed list.
TEST_F(MainWindow, AFailedModuleListIsToldAgainOnlyWhenItChanged)
{
    QTemporaryDir dir;
    const auto broken = [&](const QString& name) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a module");
        file.close();
        TFileManager::AddFileToKnownFiles(path);
        return QDir::cleanPath(path);
    };
    // A new manager loads the module files as a start does.
    const auto loadModules = [] { gModules = std::make_unique<TModuleManager>(); };
    // The program closes before the modules go.
    const auto closeFirst = qScopeGuard([this] {
        TearDown();
        gModules.reset();
        SetUp();
    });
    const QString first = broken(u"first.dct.qvm"_s);
    loadModules();
    ASSERT_EQ(gModules->FailedModulesPaths(), QStringList{first});
    TMainReaderForm& f = Open();
    int answer = IDYES;
    QStringList told;
    TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
        told << text;
        return answer;
    });
    const QString key = u"failed.modules.paths"_s;

    f.WMCheckForModuleErrors();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.last().contains(u"    - "_s + first)) << told.last().toStdString();
    EXPECT_EQ(f.Ini()->ReadString(u"general"_s, key, QString()), first);

    // The same list at the next start: nothing is asked.
    loadModules();
    f.WMCheckForModuleErrors();
    EXPECT_EQ(told.size(), 1);

    // Another module fails too: the list is told again; No forgets it.
    const QString second = broken(u"second.cmt.qvm"_s);
    loadModules();
    ASSERT_EQ(gModules->FailedModulesPaths().size(), 2);
    answer = IDNO;
    f.WMCheckForModuleErrors();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.last().contains(u"    - "_s + second)) << told.last().toStdString();
    EXPECT_FALSE(f.Ini()->ValueExists(u"general"_s, key));
    f.WMCheckForModuleErrors();
    EXPECT_EQ(told.size(), 3);
}

// A new dictionary takes the subject font, the flags of its ticked languages
// and one empty topic per lemma of each ticked language, sorted and without
// duplicates, the Hebrew ones first; without a language it gets no topics.
TEST(MainWindowNewDictionary, TheTickedLanguagesGiveFlagsAndOneTopicPerLemma)
{
    const QStringList hebrew{u"\u05E9\u05DC\u05D5\u05DD"_s, u"\u05D0\u05D1"_s, u"\u05E9\u05DC\u05D5\u05DD"_s};
    const QStringList greek{u"\u1F00\u03B3\u03AC\u03C0\u03B7"_s, u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s};
    const QStringList hebrewSorted{hebrew[1], hebrew[0]}, greekSorted{greek[1], greek[0]};
    const QStringList allFlags{u"strong.h"_s, u"lemma.h"_s, u"gloss.h"_s,
                               u"strong.g"_s, u"lemma.g"_s, u"gloss.g"_s};
    const struct {
        const char* name;
        bool hebrew, greek, glosses;
        QStringList flags;
        QStringList topics;
    } cases[] = {
        {"no language", false, false, true, {}, {}},
        {"Hebrew with glosses", true, false, true, {u"strong.h"_s, u"lemma.h"_s, u"gloss.h"_s}, hebrewSorted},
        {"Greek without glosses", false, true, false, {u"strong.g"_s, u"lemma.g"_s}, greekSorted},
        {"both", true, true, false, {u"strong.h"_s, u"lemma.h"_s, u"strong.g"_s, u"lemma.g"_s},
         hebrewSorted + greekSorted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"new.dct.qvm"_s);
        CreateModuleFile(path, TModuleKind::Dictionary, {u"New"_s, QString(), QString(), u"NEW"_s, u"rtf"_s});
        {
            std::unique_ptr<TModule> md = OpenModule(path);
            auto* dct = dynamic_cast<TqVDictionary*>(md.get());
            ASSERT_NE(dct, nullptr);
            TMainReaderForm::SetUpNewDictionary(*dct, c.hebrew, c.greek, c.glosses, hebrew, greek);
            EXPECT_EQ(dct->GetCustomSubjectsFont(), u"Accordance"_s);
            EXPECT_EQ(dct->GetCustomSubjectsFontSize(), 14);
            for (const QString& flag : allFlags)
                EXPECT_EQ(dct->GetAttribute(flag) == u"1"_s, c.flags.contains(flag)) << flag.toStdString();
        }
        qvtest::TDb db(path);
        EXPECT_EQ(qvtest::Rows(db, u"select subject from topics where pid = 0 order by rel_order"_s), c.topics);
    }
}

// A module new to the program goes to the active book view as a tab and the
// reader is told which view took it; a view that cannot take it leaves the
// question of a new view, whose Yes makes one holding the module alone.
TEST_F(MainWindow, ANewModuleGoesToABookViewOrANewOneWhenTheReaderAgrees)
{
    const struct {
        const char* name;
        bool virtualLayout;
        bool askContinue;
        int answer;
        const char* told;     // the key that ends the text
        bool result;
        bool taken;           // a view took it
        int views;
    } cases[] = {
        {"the active view takes it", false, false, IDOK, "rc_new_mod_view", true, true, 1},
        {"more to come, No stops", false, true, IDNO, "rc_new_mod_continue", false, true, 1},
        {"no view can, Yes", true, false, IDYES, "rc_new_mod_noview", true, true, 2},
        {"no view can, No", true, false, IDNO, "rc_new_mod_noview", true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTwoModules modules;
        // Each case starts the program afresh, closing before the modules go.
        const auto restart = qScopeGuard([this] {
            TearDown();
            SetUp();
        });
        TMainReaderForm& f = Open();
        AnswerPopup(true);
        TFmBookView* view = f.actNewBookViewExecute();
        ASSERT_NE(view, nullptr);
        view->ApplyNewLayout(modules.Layout(c.virtualLayout));
        QStringList told;
        TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
            told << text;
            return c.answer;
        });
        TFmBookView* taken = nullptr;
        EXPECT_EQ(f.AddNewModule(modules.dictionary, c.askContinue, false, &taken), c.result);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().endsWith(_rcw(QString::fromUtf8(c.told)))) << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(modules.dictionary->Title()));
        EXPECT_EQ(f.LastNewModuleText(), told.first());
        EXPECT_EQ(taken != nullptr, c.taken);
        if (taken) {
            EXPECT_TRUE(taken->HasTab(modules.dictionary));
        }
        EXPECT_EQ(f.BookViews().size(), c.views);
        if (c.views == 2) {
            EXPECT_EQ(taken->GetAllModules(), TModules{modules.dictionary});
        }
    }
}

// The panel caption names the module by its abbreviation: a new one from the
// tab menu shows at once, with or without a topic shown, and a deleted
// module leaves the captions of the views that showed it; another view's
// caption stays as it was.
TEST_F(MainWindow, BookViewCaptionFollowsARenamedOrDeletedModuleAtOnce)
{
    TTwoModules modules;
    // The program closes before the modules go.
    const auto closeFirst = qScopeGuard([this] {
        TearDown();
        SetUp();
    });
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TFmBookView* view = f.actNewBookViewExecute();
    TFmBookView* other = f.actNewBookViewExecute();
    ASSERT_TRUE(view && other);
    for (TFmBookView* v : {view, other}) {
        auto layout = modules.Layout(false);
        layout->Append(TTabsLayout::CreateTabLayoutRec(modules.dictionary->ModuleID(), QString(), modules.dictionary,
                                                       modules.dictionary->Abbrev(), true, false, QString()));
        v->ApplyNewLayout(std::move(layout));
    }
    ASSERT_TRUE(view->SelectTab(modules.dictionary));
    view->DisplayTopic(1, modules.dictionary, true);
    ASSERT_TRUE(other->SelectTab(modules.commentary));
    TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(view);
    ASSERT_NE(dp, nullptr);
    ASSERT_EQ(dp->Caption(), u"grace (Easton) - Book view [1]"_s);
    const QString otherCaption = TMainReaderForm::PanelOf(other)->Caption();

    ASSERT_TRUE(view->PrepareModuleMenu(view->CurTabItem()));
    ASSERT_TRUE(view->edtBookAbbrevAcceptText(u"E&N"_s));
    EXPECT_EQ(dp->Caption(), u"grace (E&&N) - Book view [1]"_s);
    EXPECT_EQ(dp->toolTip(), dp->Caption());
    EXPECT_EQ(TMainReaderForm::PanelOf(other)->Caption(), otherCaption);

    // The commentary has no entries: shown without a topic, its new name
    // reaches the caption all the same.
    ASSERT_EQ(other->CurModule(), modules.commentary);
    ASSERT_EQ(other->CurTopicID(), 0);
    ASSERT_EQ(otherCaption, u"Notes - Book view [2]"_s);
    ASSERT_TRUE(other->PrepareModuleMenu(other->CurTabItem()));
    ASSERT_TRUE(other->edtBookAbbrevAcceptText(u"Mine"_s));
    EXPECT_EQ(TMainReaderForm::PanelOf(other)->Caption(), u"Mine - Book view [2]"_s);
    ASSERT_TRUE(other->SelectTab(modules.dictionary));
    const QString otherOnDictionary = TMainReaderForm::PanelOf(other)->Caption();

    TScopedMessageBoxHook yes([](const QString&, const QString&, unsigned) { return IDYES; });
    ASSERT_TRUE(view->PrepareModuleMenu(view->CurTabItem()));
    view->actDeleteModuleExecute();
    EXPECT_EQ(view->CurModule(), nullptr);
    EXPECT_EQ(dp->Caption(), u"Book view [1]"_s);
    EXPECT_EQ(other->CurModule(), nullptr);
    EXPECT_EQ(TMainReaderForm::PanelOf(other)->Caption(), u"Book view [2]"_s) << otherOnDictionary.toStdString();
}

// "Hypertext Link..." of a book view's reader menu opens the formatting
// toolbar's link dialog on that view's reader, even while another book view
// is the active one, and the link goes round the selected word.
TEST_F(MainWindow, TheReaderMenusLinkItemUsesTheMainWindowsLinkDialogOnItsReader)
{
    TTwoModules modules;
    // A dictionary of the reader's own beside them.
    const QString path = modules.dir.filePath(u"mine.dct.qvm"_s);
    qvtest::NewModuleFile(path, TModuleKind::Dictionary, u"Mine"_s, {{u"id"_s, u"Mine"_s}, {u"user"_s, u"1"_s}});
    qvtest::ExecOnFile(path, u"insert into topics(id, pid, subject, rel_order) values(1, 0, 'grace', 1)"_s);
    qvtest::ExecOnFile(path, u"insert into content(topic_id, data) values(1, ?)"_s, {u"{\\rtf1 unmerited favour}"_s});
    gModules->AddNewModule(OpenModule(path));
    TModule* mine = gModules->GetModule(u"Mine"_s);
    ASSERT_TRUE(mine && mine->GetIsUserModule());
    const auto closeFirst = qScopeGuard([this] {
        TearDown();
        SetUp();
    });
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TFmBookView* view = f.actNewBookViewExecute();
    TFmBookView* other = f.actNewBookViewExecute();
    ASSERT_TRUE(view && other && f.BookFormatting());
    auto layout = modules.Layout(false);
    layout->Append(
        TTabsLayout::CreateTabLayoutRec(mine->ModuleID(), QString(), mine, mine->Abbrev(), true, false, QString()));
    view->ApplyNewLayout(std::move(layout));
    ASSERT_TRUE(view->SelectTab(mine));
    view->DisplayTopic(1, mine, true);
    ASSERT_FALSE(view->reader->isReadOnly());
    ASSERT_EQ(f.GetActiveBookViewNoCreate(), other);
    QTextCursor word(view->reader->document());
    word.setPosition(0);
    word.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    view->reader->setTextCursor(word);
    ASSERT_EQ(word.selectedText(), u"unmerited"_s);
    int asked = 0;
    f.BookFormatting()->HyperlinkForm = [&](bool insert, QString& text, QString& target, TLinkLook&) {
        ++asked;
        EXPECT_TRUE(insert);
        EXPECT_EQ(text, u"unmerited"_s);
        target = u"https://example.org/"_s;
        return true;
    };
    view->cmdHyperlink->trigger();
    EXPECT_EQ(asked, 1);
    QTextCursor at(view->reader->document());
    at.setPosition(3);
    EXPECT_EQ(at.charFormat().anchorHref(), u"https://example.org/"_s);
    EXPECT_EQ(view->reader->toPlainText(), u"unmerited favour"_s);
}

// "New Bible Reading Plan...": the wizard runs modally; OK places the plan
// in a book view (made for it here), Cancel changes nothing. The message
// runs the same command once the current event is done.
TEST_F(MainWindow, NewReadingPlanCommandPlacesThePlanOrNothing)
{
    const struct {
        const char* name;
        bool finish;
        bool byMessage;
    } cases[] = {
        {"finished", true, false},
        {"cancelled", false, false},
        {"cancelled, asked by message", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gModules = std::make_unique<TModuleManager>();
        const auto restart = qScopeGuard([this] {
            TearDown();
            delete frmNewReadingPlan.data();
            gModules.reset();
            SetUp();
        });
        TMainReaderForm& f = Open();
        AnswerPopup(true);
        QStringList told;
        TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
            told << text;
            return IDOK;
        });
        bool drove = false;
        // Drives the wizard once it is up: a custom plan over Gen 1-3, one
        // chapter a day.
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            TfrmNewReadingPlan* w = frmNewReadingPlan;
            if (!w || !w->isVisible() || drove)
                return;
            drove = true;
            if (!c.finish) {
                w->cmdCancel->click();
                return;
            }
            w->optCustom->setChecked(true);
            w->cmdNextClick();
            w->cmbPassageSets->setCurrentIndex(w->cmbPassageSets->count() - 1);
            w->cmbPassageSetsChange();
            w->memPassages->setPlainText(u"Gen 1-3"_s);
            w->cmdNextClick();
            w->optReadEach->setChecked(true);
            w->spnReadEach->setValue(1);
            w->cmdNextClick();
            w->txtTitle->setText(u"Three days"_s);
            w->cmdCreateClick();
        });
        driver.start(10);
        const qsizetype viewsBefore = f.BookViews().size();
        if (c.byMessage) {
            f.WMNewReadingPlan();
            EXPECT_FALSE(drove);  // posted: nothing ran yet
            QTRY_VERIFY_WITH_TIMEOUT(drove, 5000);
            QCoreApplication::processEvents();
        } else {
            f.actNewReadingPlanExecute();
        }
        ASSERT_TRUE(drove);
        const TModules plans = gModules->GetModules(QString(), mtPlan);
        if (!c.finish) {
            EXPECT_TRUE(plans.isEmpty());
            EXPECT_EQ(f.BookViews().size(), viewsBefore);
            EXPECT_TRUE(told.isEmpty());
            continue;
        }
        ASSERT_EQ(plans.size(), 1);
        auto* plan = dynamic_cast<TReadingPlan*>(plans.first());
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->Title(), u"Three days"_s);
        EXPECT_EQ(plan->GetSessions(true).size(), 3);
        ASSERT_EQ(f.BookViews().size(), 1);
        EXPECT_TRUE(f.BookViews().first()->HasTab(plan));
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().endsWith(_rcw(u"rc_new_mod_view"_s))) << told.first().toStdString();
    }
}

// "Search the Bible" makes a search view the first time and afterwards takes
// the reader to the one there is; a verse change in the Bible views reaches
// it, and a hit opened there is shown with its words marked.
TEST_F(MainWindow, TheSearchViewIsActivatedFollowsTheBibleViewAndOpensHitsMarked)
{
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TfmBibleSearch* sv = f.actSearchExecute();  // none yet: a new one
    ASSERT_NE(sv, nullptr);
    EXPECT_EQ(f.Views(TViewKind::Search).size(), 1);
    EXPECT_EQ(sv->InputText(), sv->Prompt());
    sv->Tabs()->setCurrentIndex(2);
    sv->SetQuery(u"love"_s);
    EXPECT_EQ(f.actSearchExecute(), sv);  // the one there is
    EXPECT_EQ(f.Views(TViewKind::Search).size(), 1);
    EXPECT_EQ(sv->Tabs()->currentIndex(), 0);
    EXPECT_EQ(sv->InputBox()->textCursor().selectedText(), u"love"_s);

    // A regular-expression hit on "loved" in John 3:16 of the view's Bible.
    TfmBibleView* bv = f.GetActiveBibleViewNoCreate();
    ASSERT_NE(bv, nullptr);
    TVolume* vol = bv->ActiveVolume();
    ASSERT_NE(vol, nullptr);
    const int john316 = GlobalUtils::getVerseIndex(43, 3, 16);
    auto sr = std::make_unique<TSearchResults>(vol, nullptr, vol->Title);
    auto rec = std::make_unique<TBSearchRec>();
    rec->vi = john316;
    TVsRef vs;
    vs.vindex = int16_t(john316);
    vs.b = {11};
    vs.e = {16};
    rec->vss.append(vs);
    sr->AddHit(std::move(rec));
    std::vector<std::unique_ptr<TSearchResults>> results;
    results.push_back(std::move(sr));
    sv->Model()->SetResults(std::move(results));
    const QModelIndex hit = sv->Model()->index(0, 0, sv->Model()->index(0, 0, sv->Model()->index(0, 0)));
    ASSERT_EQ(hit.data(TSearchResultModel::VerseIndexRole).toInt(), john316);

    // A verse change reaches the search view: its inline pictures go and it
    // reads the Bible view's section again.
    sv->GetRenderedVersesBitmap(hit);
    ASSERT_EQ(sv->RenderedCacheSize(), 1);
    bv->SetVerseAbsolute(GlobalUtils::getVerseIndex(1, 2, 3));
    EXPECT_EQ(sv->RenderedCacheSize(), 0);
    EXPECT_FALSE(sv->BvIniSection().isEmpty());
    EXPECT_EQ(sv->BvIniSection(), f.GetActiveBibleViewIniSection());

    // Opening the hit: the Bible view shows the verse with the word marked.
    sv->ExecuteOnSearchResultClick(hit, false);
    EXPECT_EQ(bv->GetVerseAbsolute(), john316);
    QStringList marked;
    const QTextDocument* doc = bv->Reader()->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().background().style() != Qt::NoBrush)
                marked.append(it.fragment().text());
    EXPECT_TRUE(marked.contains(u"loved"_s)) << marked.join(u" | "_s).toStdString();
}

// ---- The command set: menus, submenus, toggles, status verse, tray ----

namespace {

// The menu's items that are not separators, by name (a submenu by its
// menu's name).
QStringList ItemNames(const QMenu* menu)
{
    QStringList names;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            names << (a->menu() ? a->menu()->objectName() : a->objectName());
    return names;
}

int SeparatorCount(const QMenu* menu)
{
    int n = 0;
    for (const QAction* a : menu->actions())
        n += a->isSeparator() ? 1 : 0;
    return n;
}

}  // namespace

// Every command sits in the menu the reader looks in, with its caption and
// its keys (a new view's second key, with Shift, floats it).
TEST_F(MainWindow, TheMenusOfferEachCommandWithItsCaptionAndKeys)
{
    TMainReaderForm& f = Open();
    QStringList bar;
    for (QAction* a : f.tlbxMainMenu->actions())
        bar << (a->menu() ? a->menu()->objectName() : a->objectName());
    EXPECT_EQ(bar, (QStringList{u"mnuFile"_s, u"mnuView"_s, u"mnuTools"_s, u"cmdLayout"_s, u"mnuWindow"_s,
                                u"mnuHelp"_s, u"actAddTitles"_s, u"cmdNewTitles"_s}));
    const struct {
        QMenu* menu;
        const char* item;
        const char* caption;
        QList<QKeySequence> keys;
    } cases[] = {
        {f.mnuFile, "cmdNewCmt", "New user module...", {}},
        {f.mnuFile, "actNewReadingPlan", "New Bible Reading Plan...", {}},
        {f.mnuFile, "actCopyVerses", "Copy verses...", {QKeySequence(Qt::Key_F5)}},
        {f.mnuFile, "cmdPrint", "Print", {}},
        {f.mnuFile, "actInstallModules", "Install modules...", {}},
        {f.mnuFile, "mnuLanguages", "&Language", {}},
        {f.mnuFile, "cmdExit", "&Exit", {}},
        {f.mnuView, "cmdViewToolbars", "Toolbars", {}},
        {f.mnuView, "actBibleTreeShow", "Bible &tree", {QKeySequence(Qt::Key_F8)}},
        {f.mnuView, "actSearch", "Search the Bible", {QKeySequence(Qt::Key_F3)}},
        {f.mnuView, "actBookSearch", "Search Books", {QKeySequence(Qt::Key_F2)}},
        {f.mnuView, "cmdLayout", "Layout", {}},
        {f.mnuTools, "cmdBibleViewOptions", "Bible view options", {}},
        {f.mnuTools, "actOrganizeXRefs", "Organize &cross-references...", {}},
        {f.mnuTools, "actDailyReading", "Daily &Readings...", {}},
        {f.mnuWindow, "cmdNewView", "New view", {}},
        {f.mnuWindow, "actShowHideDockCaptions", "Show/hide windows captions", {QKeySequence(Qt::CTRL | Qt::Key_F6)}},
        {f.mnuWindow, "cmdWindowClose", "Close", {}},
        {f.mnuWindow, "actMaximizeView", "Maximize current view", {}},
        {f.mnuWindow, "actMinimizeView", "Minimize current view", {}},
        {f.cmdNewView, "actNewBibleView", "New Bible view", {QKeySequence(Qt::Key_F11), QKeySequence(Qt::SHIFT | Qt::Key_F11)}},
        {f.cmdNewView, "actNewBookView", "New Book view", {QKeySequence(Qt::Key_F12), QKeySequence(Qt::SHIFT | Qt::Key_F12)}},
        {f.cmdNewView, "actNewSearchView", "New Bible search view", {QKeySequence(Qt::Key_F10), QKeySequence(Qt::SHIFT | Qt::Key_F10)}},
        {f.cmdNewView, "actNewBookSearchView", "New Book search view", {QKeySequence(Qt::Key_F9), QKeySequence(Qt::SHIFT | Qt::Key_F9)}},
        {f.mnuHelp, "actQVHelp", "Quorvel Help", {QKeySequence(Qt::Key_F1)}},
        {f.mnuHelp, "cmdWelcomeScreen", "Welcome Screen/Quick startup guide...", {}},
        {f.mnuHelp, "actWebUpdate", "&Check for newer version...", {}},
        {f.mnuHelp, "cmdCheckForUpdatesOnModules", "Check for updates on installed titles ...", {}},
        {f.mnuHelp, "cmdCheckForNewTitlesInPast30Days", "Check for new titles in the past 30 days...", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_NE(c.menu, nullptr);
        const QString name = QString::fromLatin1(c.item);
        QAction* found = nullptr;
        for (QAction* a : c.menu->actions())
            if ((a->menu() ? a->menu()->objectName() : a->objectName()) == name)
                found = a;
        ASSERT_NE(found, nullptr) << ItemNames(c.menu).join(u", "_s).toStdString();
        EXPECT_EQ(found->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(found->shortcuts(), c.keys);
    }
    // The keys work with the menus closed: the window holds the actions.
    for (QAction* a : {f.actSearch, f.actBookSearch, f.actCopyVerses, f.actNewBookView, f.actNewBookSearchView})
        EXPECT_TRUE(f.actions().contains(a)) << a->objectName().toStdString();
}

// "Bible view options" shows each time the Tools menu opens only while a
// Bible view is active, and runs that view's own options action.
TEST_F(MainWindow, BibleViewOptionsFollowTheActiveBibleView)
{
    TMainReaderForm& f = Open();
    TfmBibleView* active = f.GetActiveBibleViewNoCreate();
    ASSERT_NE(active, nullptr);
    Q_EMIT f.mnuTools->aboutToShow();
    EXPECT_TRUE(f.cmdBibleViewOptions->isVisible());
    EXPECT_EQ(f.cmdBibleViewOptions->data().value<QObject*>(), active->actOptions);
    // The item runs the action it is bound to (a stand-in here: the view's
    // own opens its dialog).
    QAction probe;
    int ran = 0;
    QObject::connect(&probe, &QAction::triggered, [&] { ++ran; });
    f.cmdBibleViewOptions->setData(QVariant::fromValue<QObject*>(&probe));
    f.cmdBibleViewOptions->trigger();
    EXPECT_EQ(ran, 1);

    TMainReaderForm::PanelOf(active)->Close();
    FreeDeferred();
    if (!f.GetActiveBibleViewNoCreate()) {
        Q_EMIT f.mnuTools->aboutToShow();
        EXPECT_FALSE(f.cmdBibleViewOptions->isVisible());
    }
}

// The "Close" and "Print" submenus list the views open when they open:
// Bible views (with Shift+Ctrl+F11 as a real shortcut), book views, Bible
// search views, book search views (their keys as text only), each kind
// followed by a separator, the Bible tree last while it shows. Highlighting
// shows the dock guide over the view, closing the submenu hides it; a click
// closes the view (the tree through its own command). With no view and no
// tree only the separators are left.
TEST_F(MainWindow, CloseAndPrintSubmenusListTheViewsOpenWhenTheyOpen)
{
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TfmBibleView* second = f.CreateBibleView(QString(), false);
    TFmBookView* book = f.actNewBookViewExecute();
    TfmBibleSearch* search = f.actNewSearchViewExecute();
    ASSERT_TRUE(second && book && search);

    Q_EMIT f.cmdWindowClose->aboutToShow();
    QStringList texts;
    QList<QKeySequence> keys;
    for (QAction* a : f.cmdWindowClose->actions())
        if (!a->isSeparator()) {
            texts << a->text();
            keys << a->shortcut();
        }
    const QString b1 = TMainReaderForm::PanelOf(f.BibleViews()[0])->Caption(), b2 = TMainReaderForm::PanelOf(second)->Caption();
    EXPECT_EQ(texts, (QStringList{b1 + u"\tShift+Ctrl+F11"_s, b2 + u"\tShift+Ctrl+F11"_s,
                                  TMainReaderForm::PanelOf(book)->Caption() + u"\tShift+Ctrl+F12"_s,
                                  TMainReaderForm::PanelOf(search)->Caption() + u"\tShift+Ctrl+F10"_s,
                                  f.findChild<TSpTbxDockablePanelEx*>(u"_dck_panel_bible_tree"_s)->Caption()}));
    EXPECT_EQ(f.cmdWindowClose->actions().last()->objectName(), u"cmdWindowCloseBibleTree"_s);
    EXPECT_EQ(keys.value(0), QKeySequence(u"Shift+Ctrl+F11"_s));
    EXPECT_EQ(keys.value(2), QKeySequence());  // text only
    EXPECT_EQ(keys.value(3), QKeySequence());
    EXPECT_EQ(SeparatorCount(f.cmdWindowClose), 4);

    // Highlighting the book view's item: the guide over its panel.
    QAction* bookItem = f.cmdWindowClose->actions().at(3);
    ASSERT_TRUE(bookItem->text().startsWith(TMainReaderForm::PanelOf(book)->Caption()));
    bookItem->hover();
    ASSERT_TRUE(frmDockGuide);
    EXPECT_TRUE(frmDockGuide->isVisible());
    Q_EMIT f.cmdWindowClose->aboutToHide();
    EXPECT_FALSE(frmDockGuide->isVisible());
    bookItem->trigger();
    FreeDeferred();
    EXPECT_TRUE(f.Views(TViewKind::Book).isEmpty());

    Q_EMIT f.cmdPrint->aboutToShow();
    QStringList printed;
    for (QAction* a : f.cmdPrint->actions())
        if (!a->isSeparator())
            printed << a->text();
    EXPECT_EQ(printed, (QStringList{b1 + u"..."_s, b2 + u"..."_s}));
    EXPECT_EQ(SeparatorCount(f.cmdPrint), 2);

    // The tree's item runs its command: the tree goes, the check mark too.
    Q_EMIT f.cmdWindowClose->aboutToShow();
    f.cmdWindowClose->actions().last()->trigger();
    EXPECT_FALSE(f.actBibleTreeShow->isChecked());

    // No view left and no tree: the separators alone, the menus enabled.
    for (QWidget* v : QList<QWidget*>(f.Views(TViewKind::Search)))
        TMainReaderForm::PanelOf(v)->Close();
    for (TfmBibleView* v : QList<TfmBibleView*>(f.BibleViews()))
        TMainReaderForm::PanelOf(v)->Close();
    FreeDeferred();
    ASSERT_TRUE(f.BibleViews().isEmpty());
    Q_EMIT f.cmdWindowClose->aboutToShow();
    Q_EMIT f.cmdPrint->aboutToShow();
    EXPECT_EQ(ItemNames(f.cmdWindowClose), QStringList{});
    EXPECT_EQ(SeparatorCount(f.cmdWindowClose), 4);
    EXPECT_EQ(ItemNames(f.cmdPrint), QStringList{});
    EXPECT_EQ(SeparatorCount(f.cmdPrint), 2);
    EXPECT_TRUE(f.cmdWindowClose->menuAction()->isEnabled());
}

// "Search the Bible" activates the search view there is unless Ctrl is
// held; without one, or with Ctrl, a new one is made. "Search Books" the
// same for book search views.
TEST_F(MainWindow, SearchCommandsActivateTheOpenSearchViewUnlessCtrlIsHeld)
{
    const struct {
        const char* name;
        bool ctrl;
        qsizetype after;
    } steps[] = {
        {"none open, no Ctrl: one made", false, 1},
        {"one open, no Ctrl: activated", false, 1},
        {"one open, Ctrl: another made", true, 2},
        {"two open, no Ctrl: the active one", false, 2},
    };
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    Qt::KeyboardModifiers mods;
    f.KeyboardModifiersOverride = [&mods] { return mods; };
    for (TViewKind kind : {TViewKind::Search, TViewKind::BookSearch}) {
        QAction* command = kind == TViewKind::Search ? f.actSearch : f.actBookSearch;
        for (const auto& c : steps) {
            SCOPED_TRACE(std::string(command->text().toStdString()) + ": " + c.name);
            mods = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
            command->trigger();
            EXPECT_EQ(f.Views(kind).size(), c.after);
        }
    }
}

// A click on the status-bar verse copies its text whole; with Ctrl only
// what stands before the first "-", untrimmed.
TEST_F(MainWindow, StatusVerseClickCopiesTheVerseOrWithCtrlTheReferenceAlone)
{
    const struct {
        const char* caption;
        bool ctrl;
        const char* copied;
    } cases[] = {
        {"Jn 3:16-King James Version", false, "Jn 3:16-King James Version"},
        {"Jn 3:16-King James Version", true, "Jn 3:16"},
        {"Gen 1:1 - Bible - 1611", true, "Gen 1:1 "},
        {"Ps 23:1", true, "Ps 23:1"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(TMainReaderForm::StatusVerseCopyText(QString::fromUtf8(c.caption), c.ctrl),
                  QString::fromUtf8(c.copied));
    }
    TMainReaderForm& f = Open();
    EXPECT_EQ(f.stBarCurVerse->toolTip(), u"Click to copy. Hold CTRL to exclude Bible abbreviation."_s);
    const QString caption = f.stBarCurVerse->text();
    ASSERT_TRUE(caption.contains(u'-')) << caption.toStdString();
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl ? "Ctrl" : "plain");
        QApplication::clipboard()->clear();
        QTest::mouseClick(f.stBarCurVerse, Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        const QString expected = ctrl ? caption.left(caption.indexOf(u'-')) : caption;
        EXPECT_EQ(data->text(), expected);
        EXPECT_TRUE(data->hasHtml());
        EXPECT_TRUE(data->html().contains(expected.toHtmlEscaped()));
    }
}

// The tray icon: a single click leaves the window as it is; a double click
// minimises a shown window and restores a minimised one.
TEST_F(MainWindow, TrayDoubleClickRestoresOrMinimisesAndASingleClickDoesNothing)
{
    TMainReaderForm& f = Open();
    f.TrayIconActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(f.isMinimized());
    f.TrayIconActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(f.windowState() & Qt::WindowMinimized);
    f.TrayIconActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(f.windowState() & Qt::WindowMinimized);
    f.TrayIconActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(f.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(f.isVisible());
}

// The toolbar toggles: each item shows or hides its toolbar; "Formatting"
// shows the Bible formatting toolbar from a Bible view and hides both
// formatting toolbars when unchecked; a toolbar hidden another way takes
// its item's check mark with it.
TEST_F(MainWindow, ToolbarTogglesShowTheirToolbarsAndFollowThem)
{
    TMainReaderForm& f = Open();
    QCoreApplication::processEvents();
    QToolBar* bible = f.Formatting()->tlbxFmt;
    QToolBar* book = f.BookFormatting()->tlbxFormat;
    Q_EMIT f.cmdViewToolbars->aboutToShow();
    EXPECT_EQ(ItemNames(f.cmdViewToolbars),
              (QStringList{u"cmdViewTlbVerseRef"_s, u"cmdViewTlbOptions"_s, u"cmdViewTlbBFmt"_s,
                           u"cmdViewTlbMinViews"_s}));
    // The verse-reference box has a toolbar of its own: hiding the view
    // commands leaves it.
    EXPECT_EQ(f.txtVRef->parentWidget(), f.tlbxVerseRef);
    for (auto [bar, item] : {std::pair{f.tlbxVerseRef, f.cmdViewTlbVerseRef}, std::pair{f.tlbxApp, f.cmdViewTlbOptions}}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        EXPECT_TRUE(item->isChecked());
        item->trigger();
        EXPECT_FALSE(bar->isVisibleTo(&f));
        item->trigger();
        EXPECT_TRUE(bar->isVisibleTo(&f));
        bar->hide();  // as the toolbar's own close would
        EXPECT_FALSE(item->isChecked());
        bar->show();
        EXPECT_TRUE(item->isChecked());
    }

    f.cmdViewTlbBFmtClick(false);
    EXPECT_FALSE(bible->isVisibleTo(&f));
    EXPECT_FALSE(book->isVisibleTo(&f));
    EXPECT_FALSE(f.cmdViewTlbBFmt->isChecked());
    f.GetActiveBibleViewNoCreate()->setFocus();
    f.cmdViewTlbBFmtClick(true);
    EXPECT_TRUE(bible->isVisibleTo(&f));
    EXPECT_TRUE(f.cmdViewTlbBFmt->isChecked());
    bible->hide();
    EXPECT_FALSE(f.cmdViewTlbBFmt->isChecked());

    // "Minimized Views" off keeps the bar away even with a minimised view.
    f.cmdViewTlbMinViewsClick(false);
    f.actMinimizeViewExecute(TMainReaderForm::PanelOf(f.GetActiveBibleViewNoCreate()));
    EXPECT_FALSE(f.tlbxMinViews->isVisibleTo(&f));
    f.cmdViewTlbMinViewsClick(true);
    EXPECT_TRUE(f.tlbxMinViews->isVisibleTo(&f));
}

// What the reader changed in the shell comes back: the caption colour
// scheme and the toolbars (hidden, on another edge) after a restart, with
// the toolbar items of the View menu following; a layout brings the
// toolbars back too.
TEST_F(MainWindow, CaptionSchemeAndToolbarPlacesComeBackAfterARestartAndWithALayout)
{
    const auto schemeBack = qScopeGuard([] { TSpTbxDockablePanelEx::ApplyCaptionColorScheme(ccs3); });
    TMainReaderForm& f = Open();
    QCoreApplication::processEvents();
    TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(f.GetActiveBibleViewNoCreate());
    ASSERT_TRUE(dp);
    dp->MenuItem(u"rc_wctx_cc_sch1"_s)->trigger();
    f.cmdViewTlbOptions->trigger();
    f.addToolBar(Qt::BottomToolBarArea, f.Formatting()->tlbxFmt);
    f.close();
    TMemIniFile* ini = f.Ini();
    EXPECT_EQ(ini->ReadInteger(u"general"_s, u"caption.color.scheme3"_s, -1), int(ccs1));
    EXPECT_FALSE(ini->ReadBool(u"general"_s, u"minmaxbuttons"_s, true));
    EXPECT_TRUE(ini->ValueExists(u"general"_s, u"overlay.color.on.border.icons"_s));
    form.reset();
    FreeDeferred();
    // A new run reads the scheme from the configuration again.
    TSpTbxDockablePanelEx::ApplyCaptionColorScheme(ccs3);
    TSpTbxDockablePanelEx::FinalizeUnit();

    g_volMgr = std::make_unique<TVolumeManager>();
    form = std::make_unique<TMainReaderForm>();
    form->FirstRun = false;
    form->show();
    QCoreApplication::processEvents();
    TMainReaderForm& g = *form;
    EXPECT_EQ(TSpTbxDockablePanelEx::GetCaptionColorScheme(), ccs1);
    TSpTbxDockablePanelEx* dp2 = TMainReaderForm::PanelOf(g.GetActiveBibleViewNoCreate());
    ASSERT_TRUE(dp2);
    EXPECT_TRUE(dp2->MenuItem(u"rc_wctx_cc_sch1"_s)->isChecked());
    EXPECT_TRUE(g.tlbxApp->isHidden());
    EXPECT_FALSE(g.cmdViewTlbOptions->isChecked());
    EXPECT_EQ(g.toolBarArea(g.Formatting()->tlbxFmt), Qt::BottomToolBarArea);

    // A layout saved now brings them back after they were changed.
    const QString layout = g.GetCurrentLayoutAsSingleString();
    g.cmdViewTlbOptions->trigger();
    g.addToolBar(Qt::TopToolBarArea, g.Formatting()->tlbxFmt);
    ASSERT_FALSE(g.tlbxApp->isHidden());
    ASSERT_TRUE(g.RestoreLayoutFromString(layout));
    EXPECT_TRUE(g.tlbxApp->isHidden());
    EXPECT_FALSE(g.cmdViewTlbOptions->isChecked());
    EXPECT_EQ(g.toolBarArea(g.Formatting()->tlbxFmt), Qt::BottomToolBarArea);
}

// A reading-plan session passed by its plan and id: done, it stamps
// "<plan id>.last.done" with today; every book view but the sender hears
// of it. A session not done stamps nothing; an unknown id tells nobody.
TEST_F(MainWindow, AReadingPlanSessionStampsTheDayAndTellsTheOtherViews)
{
    QTemporaryDir dir;
    auto plan = TReadingPlan::Create(dir.filePath(u"p.rdp.qvm"_s), u"P"_s, u"Plan"_s, QString(), u"rvf"_s);
    ASSERT_TRUE(plan);
    TBCVRsArray bas;
    for (int c = 1; c <= 3; ++c)
        bas.append({_BCVR(_BCV(V(1, c, 1)), _BCV(V(1, c, 2)))});
    plan->Populate(bas, {});
    const TReadingPlanSessions& sessions = plan->GetSessions(true);
    ASSERT_EQ(sessions.size(), 3);
    const int done = sessions[0].sid, open = sessions[1].sid;
    ASSERT_TRUE(plan->SetStatus(done, true));

    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TFmBookView* sender = f.actNewBookViewExecute();
    TFmBookView* other = f.actNewBookViewExecute();
    ASSERT_TRUE(sender && other);
    f.TodayOverride = [] { return QDate(2026, 3, 4); };
    QList<QPair<TFmBookView*, int>> told;
    f.OnBookViewReadingPlanSession = [&](TFmBookView* v, const TRenderReadingSession& rps) {
        told.append({v, rps.sid});
    };
    const QString key = plan->ModuleID() + u".last.done"_s;
    const struct {
        const char* name;
        int sid;
        const char* stamp;  // "": none
        qsizetype told;
    } cases[] = {
        {"open session", open, "", 1},
        {"unknown session", 999, "", 0},
        {"done session", done, "2026-03-04", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        f.Ini()->DeleteKey(u"DailyReading"_s, key);
        f.WMReadingPlanSidUpdate(plan.get(), c.sid, sender);
        EXPECT_EQ(f.Ini()->ReadString(u"DailyReading"_s, key, QString()), QString::fromLatin1(c.stamp));
        ASSERT_EQ(told.size(), c.told);
        if (c.told) {
            EXPECT_EQ(told.first().first, other);
            EXPECT_EQ(told.first().second, c.sid);
        }
    }
}

// The views information counts Bible views, book views and book views with
// an editor (a user module with a topic shown).
TEST_F(MainWindow, ViewsInfoCountsEachKindAndOnlyBookViewsWithAnEditor)
{
    TTwoModules modules;
    ASSERT_TRUE(modules.dictionary->SetUserModule(true));
    ASSERT_TRUE(modules.commentary->SetUserModule(false));
    const struct {
        const char* name;
        const TModule* md;
        int tid;
        bool editor;
    } rules[] = {
        {"no module", nullptr, 1, false},
        {"a module of others", modules.commentary, 1, false},
        {"a user module without a topic", modules.dictionary, 0, false},
        {"a user module with a topic", modules.dictionary, 1, true},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IViewsInfo::BookViewHasEditor(r.md, r.tid), r.editor);
    }

    // The program closes before the modules go.
    const auto closeFirst = qScopeGuard([this] {
        TearDown();
        SetUp();
    });
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    f.CreateBibleView(QString(), false);
    TFmBookView* a = f.actNewBookViewExecute();
    TFmBookView* b = f.actNewBookViewExecute();
    ASSERT_TRUE(a && b);
    auto layout = modules.Layout(false);
    layout->Append(TTabsLayout::CreateTabLayoutRec(modules.dictionary->ModuleID(), QString(), modules.dictionary,
                                                   modules.dictionary->Abbrev(), true, false, QString()));
    a->ApplyNewLayout(std::move(layout));
    ASSERT_TRUE(a->SelectTab(modules.dictionary));
    a->DisplayTopic(1, modules.dictionary, true);
    ASSERT_EQ(a->CurModule(), modules.dictionary);
    ASSERT_EQ(a->CurTopicID(), 1);
    const IViewsInfo& info = f;
    EXPECT_EQ(info.ViewsCount(TViewInfoType::vitBibleViews), 2);
    EXPECT_EQ(info.ViewsCount(TViewInfoType::vitBookViews), 2);
    const QList<TViewInfo> editors = info.ViewsInfo(TViewInfoType::vitBookViewsWithEditor);
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.first().view, a);
    EXPECT_EQ(editors.first().caption, TMainReaderForm::PanelOf(a)->Caption());
    const QList<TViewInfo> bibles = info.ViewsInfo(TViewInfoType::vitBibleViews);
    EXPECT_EQ(bibles.first().view, f.BibleViews().first());
}

// A layout of the old form (panel widths as "DPDockedWidth") restored from
// its text comes back converted: the panel takes the width and the text
// written after it carries "ClientWidth" alone.
TEST_F(MainWindow, AnOldLayoutRestoredFromItsTextComesBackConverted)
{
    TMainReaderForm& f = Open();
    QString text = f.GetCurrentLayoutAsSingleString();
    ASSERT_TRUE(text.contains(u"DockedTo=mdckLeft"_s)) << text.toStdString();
    // The tree's panel, written the old way, 260 wide.
    QStringList lines = text.split(u"\r\n"_s);
    bool inTree = false, changed = false;
    for (QString& l : lines) {
        if (l.startsWith(u'['))
            inTree = l.contains(u"_dck_panel_bible_tree"_s);
        else if (inTree && l.startsWith(u"ClientWidth="_s)) {
            l = u"DPDockedWidth=260"_s;
            changed = true;
        }
    }
    ASSERT_TRUE(changed) << text.toStdString();
    ASSERT_TRUE(f.RestoreLayoutFromString(lines.join(u"\r\n"_s)));
    FreeDeferred();
    const QString after = f.GetCurrentLayoutAsSingleString();
    EXPECT_FALSE(after.contains(u"DPDockedWidth"_s));
    QString section;
    QStringList treeKeys;
    for (const QString& l : after.split(u"\r\n"_s)) {
        if (l.startsWith(u'['))
            section = l;
        else if (section.contains(u"_dck_panel_bible_tree"_s))
            treeKeys << l;
    }
    int width = -1;
    for (const QString& k : treeKeys)
        if (k.startsWith(u"ClientWidth="_s))
            width = k.mid(12).toInt();
    EXPECT_NEAR(width, 260, 12) << treeKeys.join(u" "_s).toStdString();
    TSpTBXMultiDock* left = f.Docks()->MultiDock(TDockArea::Left);
    EXPECT_NEAR(left->MultiDockWidth(), 260, 12);
}

// ---- The first show and the start-up chain ----

// A first run whose layout built nothing starts with the three views a
// reader needs: the Bible view in the middle, a book view and a Bible search
// view beside it, the Bible view active.
TEST_F(MainWindow, AFirstRunStartsWithABibleViewABookViewAndABibleSearchView)
{
    form = ShowFirstRunWindow(true);
    TMainReaderForm& f = *form;
    ASSERT_TRUE(f.Constructed()) << f.ConstructionError().toStdString();
    ASSERT_EQ(f.BibleViews().size(), 1);
    ASSERT_EQ(f.BookViews().size(), 1);
    ASSERT_EQ(f.Views(TViewKind::Search).size(), 1);
    TSpTbxDockablePanelEx* bible = TMainReaderForm::PanelOf(f.BibleViews().first());
    TSpTbxDockablePanelEx* book = TMainReaderForm::PanelOf(f.BookViews().first());
    TSpTbxDockablePanelEx* search = TMainReaderForm::PanelOf(f.Views(TViewKind::Search).first());
    ASSERT_TRUE(bible && book && search);
    EXPECT_EQ(bible->CurrentDock(), f.Docks()->MultiDock(TDockArea::Main));
    for (TSpTbxDockablePanelEx* dp : {book, search}) {
        SCOPED_TRACE(dp->objectName().toStdString());
        EXPECT_TRUE(dp->PanelVisible());
        EXPECT_NE(dp->CurrentDock(), nullptr);
    }
    EXPECT_EQ(f.GetActiveBibleViewNoCreate(), f.BibleViews().first());
}

// Regression: "module.list" was written only at a clean exit, so after a
// kill every start found the modules of the last run new again (and moved
// the book view to the last one). The running saver writes it once the
// start has told the new modules, never before.
TEST_F(MainWindow, TheModuleListFollowsTheRunOnceTheNewModulesAreTold)
{
    const QString tpl = GetCommonModulesFolder() + u"Books/tpl.rdp.qvm"_s;
    QDir().mkpath(QFileInfo(tpl).absolutePath());
    qvtest::NewModuleFile(tpl, TModuleKind::ReadingPlan, u"Template"_s,
                          {{u"id"_s, u"tpl"_s}, {u"template"_s, u"1"_s}, {u"user"_s, u"0"_s}});
    TFileManager::AddFileToKnownFiles(tpl);
    gModules = std::make_unique<TModuleManager>();
    const auto cleanUp = qScopeGuard([&] {
        form.reset();
        FreeDeferred();
        gModules.reset();
        QFile::remove(tpl);
        QFile::remove(TModuleManager::ModuleListPath());
    });
    const QByteArray before = "\xEF\xBB\xBF" "other\r\n";
    qvtest::WriteAll(TModuleManager::ModuleListPath(), before);
    TMainReaderForm& f = Open();
    TScopedMessageBoxHook boxes([](const QString&, const QString&, unsigned) { return IDNO; });
    f.CollectStateForSaving();
    EXPECT_EQ(qvtest::ReadAll(TModuleManager::ModuleListPath()), before);
    ASSERT_EQ(gModules->GetNewRPTplModules().size(), 1);
    f.WMCheckForNewModules();
    f.CollectStateForSaving();
    EXPECT_TRUE(gModules->GetNewRPTplModules().isEmpty());
    QStringList ids;
    ASSERT_TRUE(FileCache::ReadUtf8Lines(TModuleManager::ModuleListPath(), ids));
    EXPECT_EQ(ids, gModules->ModuleListIds());
}

// The new-modules step goes on when no module is new: the default Bible is
// taken again from "vol.default", and reading-plan templates missing from
// the saved module list are offered to the reading-plan wizard.
TEST_F(MainWindow, TheNewModulesStepRechecksTheDefaultBibleAndOffersNewTemplates)
{
    const QString tpl = GetCommonModulesFolder() + u"Books/tpl.rdp.qvm"_s;
    QDir().mkpath(QFileInfo(tpl).absolutePath());
    // A published template (not the reader's own file).
    qvtest::NewModuleFile(tpl, TModuleKind::ReadingPlan, u"Template"_s,
                          {{u"id"_s, u"tpl"_s}, {u"template"_s, u"1"_s}, {u"user"_s, u"0"_s}});
    TFileManager::AddFileToKnownFiles(tpl);
    gModules = std::make_unique<TModuleManager>();
    const auto cleanUp = qScopeGuard([&] {
        form.reset();
        FreeDeferred();
        gModules.reset();
        QFile::remove(tpl);
        QFile::remove(TModuleManager::ModuleListPath());
    });
    ASSERT_EQ(gModules->RPTplModules().size(), 1);
    qvtest::WriteAll(TModuleManager::ModuleListPath(), "\xEF\xBB\xBF" "other\r\n");
    ASSERT_TRUE(gModules->GetNewModules().isEmpty());
    ASSERT_EQ(gModules->GetNewRPTplModules().size(), 1);

    TMainReaderForm& f = Open();
    TVolume* before = g_volMgr->DefaultVolume();
    TVolume* other = nullptr;
    for (TVolume* v : g_volMgr->GetVolumesSorted())
        if (v != before)
            other = v;
    ASSERT_TRUE(before && other);
    f.Ini()->WriteString(u"general"_s, u"vol.default"_s, other->Title);

    QStringList asked;
    TScopedMessageBoxHook boxes([&asked](const QString& text, const QString&, unsigned) {
        asked << text;
        return IDNO;
    });
    f.WMCheckForNewModules();
    EXPECT_EQ(asked, QStringList{_rcw(u"rc_new_rptpl"_s)});
    EXPECT_EQ(g_volMgr->DefaultVolume(), other);
    EXPECT_EQ(f.StartupSteps(), (QStringList{u"new-modules"_s, u"new-rp-templates"_s}));

    // Once the list holds the template, nothing is asked.
    gModules->SaveModuleListToCacheFile();
    asked.clear();
    f.WMCheckForNewModules();
    EXPECT_TRUE(asked.isEmpty());
}

// The chain ends with the daily readings, shown when they say they are due.
TEST_F(MainWindow, TheStartChainEndsWithTheDailyReadingsWhenDue)
{
    for (const bool due : {false, true}) {
        SCOPED_TRACE(due);
        TMainReaderForm& f = Open();
        int shown = 0;
        f.DailyReadingsDueAtStart = [due] { return due; };
        f.ShowDailyReadings = [&shown] { ++shown; };
        f.WMContinueStartup();
        EXPECT_EQ(f.StartupSteps().last(), u"daily-readings"_s);
        EXPECT_EQ(shown, due ? 1 : 0);
        form.reset();
        FreeDeferred();
    }
}

// A view's caption is listed as it reads: an "&" of a topic's title
// ("Stats & Actions") shows as itself, not as a key mark.
TEST_F(MainWindow, TheCloseSubmenuShowsAnAmpersandOfACaptionAsItIs)
{
    TMainReaderForm& f = Open();
    AnswerPopup(true);
    TFmBookView* book = f.BookViews().isEmpty() ? f.actNewBookViewExecute() : f.BookViews().first();
    ASSERT_TRUE(book);
    TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(book);
    dp->SetCaption(u"Stats & Actions (MyPlan)"_s);
    Q_EMIT f.cmdWindowClose->aboutToShow();
    QAction* item = nullptr;
    for (QAction* a : f.cmdWindowClose->actions())
        if (a->data().value<QObject*>() == dp)
            item = a;
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), u"Stats && Actions (MyPlan)\tShift+Ctrl+F12"_s);
    Q_EMIT f.cmdWindowClose->aboutToHide();
}

// A Bible renamed or made the default in one view: the configuration keeps
// it for the next start, and the other views follow at once (the sender has
// done its own part).
TEST_F(MainWindow, RenameAndDefaultBibleReachTheOtherViewsAndTheConfiguration)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    TfmBibleView* b = f.CreateBibleView(QString(), false);
    ASSERT_TRUE(b);
    TVolume* second = g_volMgr->volumes().at(1);
    const auto tabOf = [second](TfmBibleView* v) {
        for (int i = 0; i < v->BibleTabs()->count(); ++i)
            if (v->BibleTabs()->tabText(i).contains(second->Description))
                return v->BibleTabs()->tabText(i);
        return QString();
    };

    a->OnTabPopupHandler_Rename(second, u"Second Text"_s);
    EXPECT_EQ(f.Ini()->ReadString(u"bible:"_s + second->Title, u"short.title"_s, QString()), u"Second Text"_s);
    EXPECT_TRUE(tabOf(b).contains(u"Second Text"_s)) << tabOf(b).toStdString();

    a->OnTabPopupHandler_SetDefaultVolume(second);
    EXPECT_EQ(f.Ini()->ReadString(u"general"_s, u"vol.default"_s, QString()), second->Title);
    EXPECT_EQ(g_volMgr->DefaultVolume(), second);
    EXPECT_EQ(b->DefaultVolume(), second);
    EXPECT_EQ(a->DefaultVolume(), second);
}

// The reload key pressed in the same turn of the event loop as a move to a
// long chapter, before the view appended the rest of it: the rest was read
// from the Bible the reload had just freed (a crash). The view holds the
// whole chapter, read again from the new Bible.
TEST_F(MainWindow, ReloadRightAfterAMoveReadsNoFreedBible)
{
    TMainReaderForm& f = Open();
    TfmBibleView* a = f.BibleViews().first();
    a->DisplayBibleVerse(V(19, 119, 1), g_volMgr->volumes().at(0));
    ASSERT_FALSE(a->ChapterComplete()) << "the move shows the psalm's beginning first";

    f.WMHotKey(TMainReaderForm::hkReloadBibleModule);
    EXPECT_TRUE(a->ChapterComplete());
    EXPECT_TRUE(g_volMgr->volumes().contains(a->ActiveVolume()));
    EXPECT_EQ(a->GetVerseAbsolute(), V(19, 119, 1));
    EXPECT_TRUE(a->Reader()->toPlainText().contains(u"Verse %1"_s.arg(V(19, 119, 176))))
        << a->Reader()->toPlainText().right(200).toStdString();
}
