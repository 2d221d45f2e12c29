// The main window's options applied to its views, the application's hints,
// the re-labelling after a change of language, the tray and View menus.
#include "qvMainReaderForm.h"

#include "bsPolyglotUn.h"
#include "qvBibleSearchView.h"
#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvBookNames.h"
#include "qvBookSearchView.h"
#include "qvConst.h"
#include "qvDockManager.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qVIniFiles.h"
#include "qvMainFormTest.h"
#include "qvScratchProgramTest.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTestUtil.h"
#include "qvVersification.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// ---- Pure rules ----

TEST(MainOptionsRules, StatusHintIsOneLineCutAfter150Characters)
{
    // a150 sits exactly on the limit, so one more character is the shortest input that gets cut.
    // The three dots come on top of the 150 characters kept, which makes a cut hint 153 characters
    // long.
    const QString a150(150, u'a');
    const struct {
        const char* name;
        QString hint;
        QString shown;
    } cases[] = {
        {"150 characters whole", a150, a150},
        {"151 cut with ...", a150 + u"b"_s, a150 + u"..."_s},
        {"CR LF each a blank", u"one\r\ntwo"_s, u"one  two"_s},
        {"lone CR and LF", u"a\rb\nc"_s, u"a b c"_s},
        {"breaks count before the cut", QString(149, u'x') + u"\r\n"_s, QString(149, u'x') + u" ..."_s},
        {"empty clears", QString(), QString()},
    };
    // The breaks row fixes the order of the two steps. 149 letters plus CR LF are 151 characters
    // once each break has become its own blank, so the first 150 (the letters and one blank) stay
    // and the dots follow. Folding CR LF into a single blank would give 150 characters and no cut.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TMainReaderForm::StatusHintText(c.hint), c.shown);
    }
}

// The rectangle is moved and keeps its size. At x = 900 a hint 200 wide would end at 1100, past
// 1024, so it moves to 1024 - 200 = 824; at y = 720 a hint 40 high moves to 740 - 40 = 700. A hint
// whose left edge already lies beyond the area is left alone. The last check shows that the area's
// own origin counts: 1024 + 1000 = 2024, and 2024 - 100 = 1924.
TEST(MainOptionsRules, HintRectangleEndsAtTheWorkAreasRightAndBottomEdges)
{
    const QRect area(0, 0, 1024, 740);  // a panel below
    const struct {
        const char* name;
        QRect in, out;
    } cases[] = {
        {"inside stays", QRect(100, 100, 200, 40), QRect(100, 100, 200, 40)},
        {"past the right edge", QRect(900, 100, 200, 40), QRect(824, 100, 200, 40)},
        {"past the bottom edge", QRect(100, 720, 200, 40), QRect(100, 700, 200, 40)},
        {"past both", QRect(1000, 730, 200, 40), QRect(824, 700, 200, 40)},
        {"ending exactly at the edge", QRect(824, 700, 200, 40), QRect(824, 700, 200, 40)},
        {"starting beyond the area stays", QRect(1030, 100, 200, 40), QRect(1030, 100, 200, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TMainReaderForm::HintRectInWorkArea(c.in, area), c.out);
    }
    // A work area that does not start at the origin (a second monitor).
    EXPECT_EQ(TMainReaderForm::HintRectInWorkArea(QRect(2000, 10, 100, 20), QRect(1024, 0, 1000, 700)),
              QRect(1924, 10, 100, 20));
}

// The configured size is first limited to 1..100, then multiplied by dpi / 96 and rounded. So 3 at
// 144 dpi is 4.5 and gives 5, and -1 at 144 dpi becomes 1, then 1.5, then 2. The row with 1000 at
// 192 dpi tells the order: limiting after the scaling would give 100 instead of 200. Limiting
// first also keeps INT_MAX out of the multiplication.
TEST(MainOptionsRules, SplitterSizeIsKeptToOneToHundredBeforeScaling)
{
    const struct {
        int value, dpi, pixels;
    } cases[] = {{0, 96, 1},      {-3, 96, 1},     {1, 96, 1},      {2, 96, 2},         {0, 192, 2},
                 {-1, 144, 2},    {3, 144, 5},     {100, 96, 100},  {1000, 96, 100},    {1000, 192, 200},
                 {INT_MAX, 96, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.dpi));
        EXPECT_EQ(TMainReaderForm::SplitterThickness(c.value, c.dpi), c.pixels);
    }
}

// ---- The main window ----

class MainOptions : public qvtest::MainFormTest<MainOptions> {
protected:
    // Makes and shows a fresh window, owned by the fixture's form; the reference is good only
    // until form is reset or assigned again. The two overrides are set after show(), so they
    // answer for views a test makes later and not for those the window makes during its first
    // show.
    TMainReaderForm& Open()
    {
        form = std::make_unique<TMainReaderForm>();
        form->resize(1000, 700);
        form->show();
        // New views dock at the bottom without asking.
        form->IsActiveWindowOverride = [] { return true; };
        // The answer docks the panel itself and then returns true for "placed"; the two flags it
        // is handed stay as they were. It looks up form at each call, so it works on the window
        // the fixture holds at that moment.
        form->DockToPopupAnswer = [this](TSpTbxDockablePanelEx* dp, bool&, bool&) {
            form->Docks()->DockPanel(dp, form->Docks()->MultiDock(TDockArea::Bottom), 0, -1);
            return true;
        };
        return *form;
    }
};

// Qt showed status tips as a temporary message over the status bar's items
// and nothing for widgets that have only a tooltip.
TEST_F(MainOptions, StatusBarShowsTheHintUnderTheMouseOnOneLineAndCut)
{
    TMainReaderForm& f = Open();
    // Measured before any long text is set: both width checks below compare with this value.
    const int narrowest = f.minimumSizeHint().width();
    auto* button = new QToolButton(f.tlbxApp);
    // A child added to a parent that is already on screen stays hidden until it is shown itself.
    button->show();
    const QString a150(150, u'h');
    button->setStatusTip(a150 + u"tail"_s);
    // The event is made by hand instead of moving the mouse. sendEvent delivers it before it
    // returns, so the label can be checked on the next line.
    QStatusTipEvent tip(button->statusTip());
    QApplication::sendEvent(button, &tip);
    EXPECT_EQ(f.stBarMain->text(), a150 + u"..."_s);
    EXPECT_TRUE(f.stBarMain->isVisible()) << "a temporary message hid the status bar's item";
    // A long hint is cut by the window's edge; the window keeps its size.
    EXPECT_EQ(f.minimumSizeHint().width(), narrowest);
    f.stBarDct->setText(u"Dct: "_s + a150);
    EXPECT_EQ(f.minimumSizeHint().width(), narrowest) << "a long dictionary subject widened the window";

    // A widget with a tooltip only: its tooltip, while the mouse is on it.
    button->setStatusTip(QString());
    // With the status tip emptied above, the text can only come from the tooltip. Its CR and LF
    // each turn into a blank, hence the two blanks expected between the words.
    button->setToolTip(u"Go back\r\nAlt+Left"_s);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(f.stBarMain->text(), u"Go back  Alt+Left"_s);
    // Leaving the widget has to empty the item again, or the hint of a widget no longer under the
    // mouse would stay.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(f.stBarMain->text(), QString());
}

TEST_F(MainOptions, WithoutShowHintsOnlyNewTitlesShowsATooltip)
{
    TMainReaderForm& f = Open();
    // The setting lives in the global configuration, which other tests read too, so it is put back
    // even when an assertion ends this test early.
    const auto restore = qScopeGuard([] { iniFile->WriteBool(u"general"_s, u"show.hints"_s, true); });
    auto* button = new QToolButton(f.tlbxApp);
    button->setToolTip(u"A button's hint"_s);
    button->show();
    auto* newTitles = f.tlbxMainMenu->addAction(u"New Titles..."_s);
    newTitles->setObjectName(u"cmdNewTitles"_s);
    // actionGeometry answers in the menu bar's own coordinates, so both points can go to
    // AppShowHint together with the bar, without mapping.
    const QPoint onNewTitles = f.tlbxMainMenu->actionGeometry(newTitles).center();
    const QPoint onFile = f.tlbxMainMenu->actionGeometry(f.mnuFile->menuAction()).center();
    const struct {
        bool showHints;
        bool button, newTitles, file;
    } cases[] = {{false, false, true, false}, {true, true, true, true}};  // Qt hides a shown tip late
    for (const auto& c : cases) {
        SCOPED_TRACE(c.showHints ? "show.hints" : "no hints");
        iniFile->WriteBool(u"general"_s, u"show.hints"_s, c.showHints);
        // The button gets a real tooltip event, and the result is read from QToolTip. The two menu
        // entries are asked for through AppShowHint, whose answer is compared with the row.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &help);
        EXPECT_EQ(QToolTip::isVisible(), c.button);
        EXPECT_EQ(f.AppShowHint(f.tlbxMainMenu, onNewTitles), c.newTitles);
        EXPECT_EQ(f.AppShowHint(f.tlbxMainMenu, onFile), c.file);
    }
    // The last row leaves a tip on screen, and QToolTip::isVisible answers for the whole
    // application, so the tip is taken down before another test asks.
    QToolTip::hideText();
}

// The tray item had no handler: unchecking it left the monitor and its
// paste key on.
TEST_F(MainOptions, TrayClipboardMonitorItemWritesDisableAndAppliesTheKeys)
{
    TMainReaderForm& f = Open();
    const auto restore = qScopeGuard([] {
        iniFile->WriteBool(u"clipview"_s, u"Disable"_s, false);
        iniFile->WriteBool(u"clipview"_s, u"hotkey.parse"_s, false);
    });
    ASSERT_TRUE(f.mnuTrayClipMon);
    EXPECT_TRUE(f.mnuTray->actions().contains(f.mnuTrayClipMon));
    EXPECT_TRUE(f.mnuTray->actions().contains(f.mnuRestore));
    // Switched on so that the shortcut check in the loop has something to find: the parse key gets
    // its shortcut only from options that were applied.
    iniFile->WriteBool(u"clipview"_s, u"hotkey.parse"_s, true);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "monitor on" : "monitor off");
        iniFile->WriteBool(u"clipview"_s, u"disable"_s, !on);  // keys ignore case
        // The check mark is brought up to date when the menu is about to open, so the signal
        // stands in for opening it.
        Q_EMIT f.mnuTray->aboutToShow();
        EXPECT_EQ(f.mnuTrayClipMon->isChecked(), on);
        f.mnuTrayClipMon->trigger();  // the reader's click flips the check
        // The item is the opposite of the key: checked means Disable is false. Starting with the
        // monitor on, the click unchecks the item and Disable becomes true, which equals "on";
        // starting with it off, the click writes false. The default passed is the wrong answer, so
        // a key that was never written fails the check.
        EXPECT_EQ(iniFile->ReadBool(u"clipview"_s, u"Disable"_s, !on), on);
        // The options were applied: the parse key's shortcut is on.
        EXPECT_EQ(f.mnuParseClipboard->shortcut(), QKeySequence(u"Shift+Ctrl+P"_s));
    }
}

TEST_F(MainOptions, ApplyingOptionsRecoloursTheTreeAndTheSearchViewsAndSizesSplitters)
{
    TMainReaderForm& f = Open();
    // The order matters: the first three entries are the skin switches, which the loop below picks
    // by position. The whole list is deleted again at the end, so a key this test writes has to be
    // in it.
    const QStringList keys = {u"Bible.tree.background.skin"_s,   u"Bible.search.background.skin"_s,
                              u"Book.search.background.skin"_s,  u"Bible.tree.background.color"_s,
                              u"Bible.tree.font.color"_s,        u"Bible.search.background.color"_s,
                              u"Bible.search.font.color"_s,      u"Book.search.background.color"_s,
                              u"Book.search.font.color"_s,       u"splitter.size"_s};
    const auto restore = qScopeGuard([&] {
        for (const QString& k : keys)
            iniFile->DeleteKey(u"general"_s, k);
    });
    // Both search views are open before the options change, so the test covers recolouring views
    // that already exist, not only the colours a new view starts with.
    TfmBibleSearch* sv = f.actNewSearchViewExecute();
    TfmBookSearch* bsv = f.CreateBookSearchView();
    ASSERT_TRUE(sv && bsv);
    // The skin switches go off so that the views take the configured colours written below.
    for (const QString& k : keys.mid(0, 3))
        iniFile->WriteBool(u"general"_s, k, false);
    // The three bytes of each colour differ, so a swapped channel shows up. For example,
    // 0x00102030 holds blue 0x10, green 0x20 and red 0x30, and must reach the palette as
    // QColor(0x30, 0x20, 0x10).
    iniFile->WriteInteger(u"general"_s, u"Bible.tree.background.color"_s, 0x00010203);
    iniFile->WriteInteger(u"general"_s, u"Bible.tree.font.color"_s, 0x00040506);
    iniFile->WriteInteger(u"general"_s, u"Bible.search.background.color"_s, 0x00102030);
    iniFile->WriteInteger(u"general"_s, u"Bible.search.font.color"_s, 0x00405060);
    iniFile->WriteInteger(u"general"_s, u"Book.search.background.color"_s, 0x00A0B0C0);
    iniFile->WriteInteger(u"general"_s, u"Book.search.font.color"_s, 0x00D0E0F0);
    // Below the allowed range: it counts as 1, which is why the last check asks for the thickness
    // of 1 at the window's own resolution.
    iniFile->WriteInteger(u"general"_s, u"splitter.size"_s, -4);
    f.ApplyOptionsIfNeeded();
    EXPECT_EQ(f.fmBibleTree->BackGroundColor(), 0x00010203);
    EXPECT_EQ(f.fmBibleTree->FontColor(), 0x00040506);
    // Colour values are stored blue-green-red.
    EXPECT_EQ(sv->Tree()->palette().color(QPalette::Base), QColor(0x30, 0x20, 0x10));
    EXPECT_EQ(sv->Tree()->palette().color(QPalette::Text), QColor(0x60, 0x50, 0x40));
    EXPECT_EQ(bsv->Tree()->palette().color(QPalette::Base), QColor(0xC0, 0xB0, 0xA0));
    EXPECT_EQ(bsv->Tree()->palette().color(QPalette::Text), QColor(0xF0, 0xE0, 0xD0));
    EXPECT_EQ(f.Docks()->SplitterSize(), TMainReaderForm::SplitterThickness(1, f.logicalDpiY()));
}

TEST_F(MainOptions, ViewMenuChecksTheSearchCommandsWhileSuchViewsAreOpen)
{
    TMainReaderForm& f = Open();
    // The check marks are only brought up to date when the menu is about to open, so the signal is
    // sent again after each view is made. The book search view comes first to show that it does
    // not check the Bible search command as well.
    Q_EMIT f.mnuView->aboutToShow();
    EXPECT_FALSE(f.actSearch->isChecked());
    EXPECT_FALSE(f.actBookSearch->isChecked());
    ASSERT_TRUE(f.CreateBookSearchView());
    Q_EMIT f.mnuView->aboutToShow();
    EXPECT_FALSE(f.actSearch->isChecked());
    EXPECT_TRUE(f.actBookSearch->isChecked());
    ASSERT_TRUE(f.actNewSearchViewExecute());
    Q_EMIT f.mnuView->aboutToShow();
    EXPECT_TRUE(f.actSearch->isChecked());
}

// A change of language left the search views' panels, the Bible views'
// titles and the tree's caption in the old language; the digits and the
// reference separator follow the language file's rules.
TEST_F(MainOptions, ChangingTheLanguageRelabelsPanelsHintsDigitsAndSeparator)
{
    const QString langs = root->filePath(u"langs"_s);
    const QString test = langs + u"/test.lng"_s;
    const QString nine = langs + u"/nine.lng"_s;
    const QString eleven = langs + u"/eleven.lng"_s;
    qvtest::WriteAll(test, "[Messages]\nrc_searchview_title=Suche [%d]\nrc_booksearchview_title=Buchsuche\n"
                           "rc_bibleview_title=Bibelansicht\nrc_bibletreeview_title=Baum (F8)\n"
                           "rc_morebuttons_hint=Mehr\nchapter.verse.separator=...\n"
                           "digits=\xd9\xa0\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5\xd9\xa6\xd9\xa7\xd9\xa8\xd9\xa9\n");
    // The quotes round the separator are not part of it: a bare comma is expected. This file and
    // the next have no captions, so the English ones must come back, and their digit lists are one
    // short and one too long.
    qvtest::WriteAll(nine, "[Messages]\nchapter.verse.separator=','\ndigits=012345678\n");
    qvtest::WriteAll(eleven, "[Messages]\nchapter.verse.separator='.'\ndigits=0123456789X\n");
    // Comes after the three files are written, because this is what reads the language folder.
    qvtest::UseEnglishLocalization(langs);
    // As the program's start-up binds it.
    g_polMgr->BeforeAllTranslate = [] {
        _reset_lang();
        ApplyLanguageDigitsAndSeparator();
    };
    // The order counts. The window and its deferred deletions go first, while the languages are
    // still loaded; then the files go, and the folder is read again without them. The separator
    // and the digits are globals that outlive the window, so they are set back by hand.
    const auto restore = qScopeGuard([&] {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& p : {test, nine, eleven})
            QFile::remove(p);
        qvtest::UseEnglishLocalization(langs);
        CH_VS_SEP = u":"_s;
        LOCALIZED_DIGITS = u"0123456789"_s;
    });
    TMainReaderForm& f = Open();
    TfmBibleSearch* sv = f.actNewSearchViewExecute();
    TfmBookSearch* bsv = f.CreateBookSearchView();
    ASSERT_TRUE(sv && bsv);
    TfmBibleView* v = f.BibleViews().first();
    const QString arabic = u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"_s;
    const struct {
        // The rows build on each other and must run in this order: "nine" and "eleven" expect the
        // digits that "test" left behind, while their separators are taken. Three dots are no
        // valid separator, so "test" keeps the colon. "Buchsuche" has no %d in its file and still
        // gets its number, as "Buchsuche [1]".
        const char* language;
        const char* search;
        const char* bookSearch;
        const char* bibleHint;
        const char* tree;
        const char* separator;
        QString digits;
    } steps[] = {
        {"test", "Suche [1]", "Buchsuche [1]", "Bibelansicht [1]", "Baum (F8)", ":", arabic},
        // 9 and 11 digits leave the digits as they were.
        {"nine", "Bible Search view [1]", "Book search view [1]", "Bible view [1]", "Bible tree (F8)", ",", arabic},
        {"eleven", "Bible Search view [1]", "Book search view [1]", "Bible view [1]", "Bible tree (F8)", ".", arabic},
        {"english", "Bible Search view [1]", "Book search view [1]", "Bible view [1]", "Bible tree (F8)", ":",
         u"0123456789"_s},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.language);
        f.OnChangeLanguage(QString::fromLatin1(s.language));
        EXPECT_EQ(TMainReaderForm::PanelOf(sv)->Caption(), QString::fromUtf8(s.search));
        // The panel's tooltip repeats its caption, so it has to change along with it.
        EXPECT_EQ(TMainReaderForm::PanelOf(sv)->toolTip(), QString::fromUtf8(s.search));
        EXPECT_EQ(TMainReaderForm::PanelOf(bsv)->Caption(), QString::fromUtf8(s.bookSearch));
        EXPECT_EQ(v->Hint, QString::fromUtf8(s.bibleHint));
        EXPECT_EQ(TMainReaderForm::PanelOf(f.fmBibleTree)->Caption(), QString::fromUtf8(s.tree));
        EXPECT_EQ(CH_VS_SEP, QString::fromUtf8(s.separator));
        EXPECT_EQ(LOCALIZED_DIGITS, s.digits);
    }
}

}  // namespace
