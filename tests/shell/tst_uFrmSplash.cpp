/*
 * Tests the splash window page by page, then the opening of links in language texts and the
 * collecting of view information. The fixture writes language files to a temporary folder and
 * feeds the window through callbacks, so a test sets a member and then shows the window to see the
 * effect. Keyboard state and the file manager are replaced through the core services, and opened
 * addresses are recorded instead of launched. The last two tests need no window: one swaps the
 * link service, the other passes in a fake source of views.
 */
#include "uFrmSplash.h"

#include "qvCoreServices.h"
#include "qvLang.h"
#include "qvLinkClicks.h"
#include "qvReaderLinks.h"
#include "qvTestUtil.h"
#include "qvTextLinks.h"
#include "qvViewsInfo.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Three language files besides the built-in English one; "Deutsch" names
// no version.
void WriteLanguages(const QString& folder)
{
    // The temporary folder exists but its langs subfolder doesn't yet, and the files can't be
    // written without it.
    QDir().mkpath(folder);
    qvtest::WriteAll(folder + u"/zulu.lng"_s, "[_main_]\nname=isiZulu\nversion=3\ncredits=Translated by Z\n");
    qvtest::WriteAll(folder + u"/deutsch.lng"_s, "[_main_]\nname=Deutsch\ncredits=Translated by D\n");
    qvtest::WriteAll(folder + u"/aragonese.lng"_s, "[_main_]\nname=Aragones\nversion=2.1\ncredits=Translated by A\n");
}

// The window is the last member and so is destroyed first, while the lists and texts its callbacks
// read are still there.
class SplashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home = new QTemporaryDir;
        // The files must be in place before the localization is started on their folder, which
        // then offers them next to English.
        WriteLanguages(home->filePath(u"langs"_s));
        qvtest::UseEnglishLocalization(home->filePath(u"langs"_s));
    }
    static void TearDownTestSuite()
    {
        qvLocalizationFinalize();
        delete home;
        home = nullptr;
    }

    void SetUp() override
    {
        // The callbacks read the fixture's members when they are called, not now. A test can
        // therefore change disabled or aboutText after SetUp and before showing the window.
        splash.DisabledFilesSource = [this] { return disabled; };
        // The names are deliberately out of alphabetical order, so the files test can tell a list
        // that keeps the given order from a sorted one.
        splash.KnownFilesSource = [] {
            return QStringList{u"/data/modules/beta.cmt.qvm"_s, u"/data/modules/alpha.bbl.qvm"_s};
        };
        splash.AboutTextSource = [this] { return aboutText; };
    }

    // The keys the window system reports held, and the files shown in the
    // file manager.
    std::unique_ptr<TScopedCoreServices> Desktop(Qt::KeyboardModifiers held)
    {
        // Starts from the current services and replaces two of them, leaving the rest as they
        // were. The caller has to keep the returned object in a local for as long as the
        // replacement is needed.
        TCoreServices s = CoreServices();
        s.keyboardModifiers = [held] { return held; };
        s.showFile = [this](const QString& file) { shown << file; };
        return std::make_unique<TScopedCoreServices>(std::move(s));
    }

    // A hidden page stays in the tab widget and keeps its index, so visibility can be asked for
    // either way.
    bool PageShown(QWidget* page) const { return splash.tabs->isTabVisible(splash.tabs->indexOf(page)); }

    static QStringList Column(const QTreeWidget* list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }

    static inline QTemporaryDir* home = nullptr;
    QStringList disabled;
    QByteArray aboutText;
    QStringList shown;
    TfrmSplash splash;
};

TEST_F(SplashTest, DisabledModulesPageOnlyWithDisabledFilesOrCtrlShiftHeld)
{
    struct Case {
        const char* what;
        QStringList disabled;
        Qt::KeyboardModifiers held;
        bool shown;
    };
    // Both keys are needed when nothing is disabled; one alone leaves the page hidden. A single
    // disabled file shows it with no key held.
    const QList<Case> cases = {
        {"nothing disabled", {}, Qt::NoModifier, false},
        {"nothing disabled, Ctrl alone", {}, Qt::ControlModifier, false},
        {"nothing disabled, Shift alone", {}, Qt::ShiftModifier, false},
        {"nothing disabled, Ctrl+Shift held", {}, Qt::ControlModifier | Qt::ShiftModifier, true},
        {"one module disabled", {u"/ro/locked.cmt.qvm"_s}, Qt::NoModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto desktop = Desktop(c.held);
        disabled = c.disabled;
        // The page's visibility is worked out when the window is shown, so each case sets keys and
        // files first, shows the window and hides it again for the next one.
        splash.show();
        EXPECT_EQ(PageShown(splash.tabDisabledModules), c.shown);
        EXPECT_EQ(splash.tabs->currentWidget(), splash.tabCopyright);
        splash.hide();
    }
    // Its list is the registry's, filled when the page is chosen.
    splash.show();
    // The last case left its one file in disabled, so the page is still there although the
    // replaced keyboard state has gone.
    splash.tabs->setCurrentWidget(splash.tabDisabledModules);
    EXPECT_EQ(Column(splash.lvDisabledFiles, 0), QStringList{u"/ro/locked.cmt.qvm"_s});
    // The label's text has a %s for a folder name, and none may remain once it is filled in.
    EXPECT_FALSE(splash.lblDisabledFix->text().contains(u"%s"_s)) << "the default folder is named";
}

TEST_F(SplashTest, AboutPageOnlyWithAnAboutTextAndCopyrightFirst)
{
    const auto desktop = Desktop(Qt::NoModifier);
    splash.show();
    EXPECT_FALSE(PageShown(splash.tabAbout)) << "no branding package";
    EXPECT_TRUE(splash.reader->toPlainText().contains(u"Copyright"_s));
    EXPECT_EQ(splash.pnlReader->parentWidget(), splash.tabCopyright);
    EXPECT_TRUE(splash.lblVersion->text().startsWith(_rcw(u"rc_version"_s) + u' '));

    TfrmSplash branded;
    branded.AboutTextSource = [] { return QByteArray("<html><body><p>Branded about</p></body></html>"); };
    branded.show();
    EXPECT_TRUE(branded.tabs->isTabVisible(branded.tabs->indexOf(branded.tabAbout)));
    EXPECT_EQ(branded.tabs->currentWidget(), branded.tabCopyright);
    branded.tabs->setCurrentWidget(branded.tabAbout);
    EXPECT_EQ(branded.pnlReader->parentWidget(), branded.tabAbout);
    EXPECT_EQ(branded.reader->toPlainText().trimmed(), u"Branded about"_s);
}

TEST_F(SplashTest, CreditsListTheLanguagesAndSortByTheClickedColumn)
{
    const auto desktop = Desktop(Qt::NoModifier);
    splash.show();
    splash.tabs->setCurrentWidget(splash.tabCredits);
    QTreeWidget* list = splash.lstTranslatorCredits;
    // The three files written by the fixture and English.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    // Finds a row by its language name, so these checks don't depend on the order before sorting.
    // An unknown name gives an empty list, which fails the comparison.
    const auto row = [&](const QString& name) -> QStringList {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name)
                return {list->topLevelItem(i)->text(1), list->topLevelItem(i)->text(2)};
        return {};
    };
    EXPECT_EQ(row(u"Deutsch"_s), (QStringList{u"deutsch.lng"_s, u"Translated by D"_s})) << "no \" (ver. \"";
    EXPECT_EQ(row(u"isiZulu"_s), (QStringList{u"zulu.lng (ver. 3)"_s, u"Translated by Z"_s}));

    // Clicks on the header as a reader makes them.
    QHeaderView* header = list->header();
    // Clicks the middle of the column's header: a section starting at 100 and 80 wide is hit at
    // 140. That keeps clear of the borders, where a press would resize the column instead of
    // sorting.
    const auto clickHeader = [&](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    const QStringList ascending{u"Aragones"_s, u"Deutsch"_s, u"English (EN)"_s, u"isiZulu"_s};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    // The first click on a column sorts it ascending and each further click on the same column
    // turns it round. A click on another column starts ascending again.
    clickHeader(0);
    EXPECT_EQ(Column(list, 0), ascending);
    clickHeader(0);
    EXPECT_EQ(Column(list, 0), descending) << "a second click reverses";
    clickHeader(0);
    EXPECT_EQ(Column(list, 0), ascending);
    clickHeader(2);
    EXPECT_EQ(Column(list, 2).first(), u"Translated by A"_s) << "another column sorts ascending";
    EXPECT_TRUE(splash.SortAscending());

    // Two quick clicks come from the window system as a click, then a
    // double click in place of the second press, then a release: two
    // clicks for the reader.
    clickHeader(0);
    // Coming back from column 2 must start ascending, which gives the double click below a known
    // order to begin from.
    ASSERT_EQ(Column(list, 0), ascending);
    const QPoint at(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at);
    // The second press arrives as a double click event, so it is built by hand. Ascending turns to
    // descending with the first click and back with the second; if the double click were ignored,
    // the list would stay descending.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &twice);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Column(list, 0), ascending) << "turned round twice";
}

TEST_F(SplashTest, FilesListKnownFilesThenLanguagesAndDoubleClickShowsTheFile)
{
    const auto desktop = Desktop(Qt::NoModifier);
    splash.show();
    splash.tabs->setCurrentWidget(splash.tabFiles);
    QTreeWidget* list = splash.lstFiles;
    // Two known files and four language rows.
    ASSERT_EQ(list->topLevelItemCount(), 6);
    // The files come in the order the source gave them, beta before alpha, with the languages
    // after them. Modules keep their full name, while languages drop the suffix and add the
    // version if there is one.
    EXPECT_EQ(Column(list, 0).mid(0, 2), (QStringList{u"beta.cmt.qvm"_s, u"alpha.bbl.qvm"_s}));
    EXPECT_EQ(Column(list, 1).mid(0, 3), (QStringList{u".qvm"_s, u".qvm"_s, u".lng"_s}));
    EXPECT_EQ(Column(list, 2).first(), u"/data/modules/"_s);
    EXPECT_TRUE(Column(list, 0).contains(u"deutsch"_s)) << "a language without a version";
    EXPECT_TRUE(Column(list, 0).contains(u"zulu (ver. 3)"_s));
    EXPECT_FALSE(splash.txtFExe->text().isEmpty());
    EXPECT_FALSE(splash.txtFDll->text().isEmpty());
    EXPECT_TRUE(splash.lblSQLiteVer->text().contains(u"3."_s));

    // Nothing selected: nothing shown.
    list->clearSelection();
    // Called directly, as a double click on empty space would do it: without a selected row there
    // is no file to show.
    splash.lstFilesDblClick();
    EXPECT_TRUE(shown.isEmpty());
    // A double click on a language row shows that file in its folder.
    QTreeWidgetItem* lang = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == u"deutsch"_s)
            lang = list->topLevelItem(i);
    ASSERT_TRUE(lang);
    // The row's rectangle is in viewport coordinates, so the row has to be scrolled into view or
    // the clicks would miss it.
    list->scrollToItem(lang);
    const QPoint at = list->visualItemRect(lang).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    // The row shows a shortened name, but what reaches the file manager is the full path with the
    // .lng suffix.
    EXPECT_EQ(shown, QStringList{QDir(home->filePath(u"langs"_s)).filePath(u"deutsch.lng"_s)});
}

// The reader opens what a click on its text names only when it is a web or
// mail address; the copyright notice names the web site as "www." text.
TEST_F(SplashTest, ClickOnTheWebAddressInTheReaderOpensItOverHttps)
{
    // Records the addresses that would be opened, so no browser starts.
    qvtest::TOpenedUrls urls;
    const auto desktop = Desktop(Qt::NoModifier);
    splash.resize(640, 560);
    splash.show();
    qvtest::ClickOnText(splash.reader, u"www.quorvel.org"_s);
    EXPECT_EQ(urls.opened, QStringList{u"https://www.quorvel.org"_s});
    // Emptied so that the next check sees just what the second click opened.
    urls.opened.clear();
    qvtest::ClickOnText(splash.reader, u"Copyright"_s);
    EXPECT_TRUE(urls.opened.isEmpty()) << "plain text opens nothing";
}

// ---- Links in language-file text ----

// Only web and mail addresses leave the program; the old rule handed any
// "scheme:" text (local files and folders included) to the desktop.
TEST(LanguageTextLinks, OnlyWebAndMailAddressesOpen)
{
    struct Case {
        QString text;
        QString opened;  // empty: nothing opened
    };
    const QList<Case> cases = {
        {u"https://www.quorvel.org/a"_s, u"https://www.quorvel.org/a"_s},
        {u"http://example.org"_s, u"http://example.org"_s},
        {u"HTTP://example.org/x"_s, u"http://example.org/x"_s},
        {u"mailto:support@quorvel.org"_s, u"mailto:support@quorvel.org"_s},
        {u"  www.quorvel.org  "_s, u"https://www.quorvel.org"_s},
        {u"Visit www.quorvel.org"_s, u"https://www.quorvel.org"_s},
        {u"file:///etc/passwd"_s, {}},
        {u"file:/home/reader/.bashrc"_s, {}},
        {u"/usr/bin/xterm"_s, {}},
        {u"ftp://example.org/f"_s, {}},
        {u"javascript:alert(1)"_s, {}},
        {u"smb://server/share"_s, {}},
        {u"C:\\Windows\\notepad.exe"_s, {}},
        {u"Note: plain text"_s, {}},
        {u"mailto:"_s, {}},
        {u"mailto:a@b.org?attach=/home/reader/notes.db&subject=Hi&cc=c@d.org"_s, u"mailto:a@b.org?subject=Hi"_s},
        {u"mailto:a@b.org?attach=/etc/passwd"_s, u"mailto:a@b.org"_s},
        {QString(), {}},
    };
    QStringList opened;
    TReaderLinkServices links;
    links.OpenUrl = [&](const QUrl& url) {
        // Notes the address in place of opening it and reports success, so the function's result
        // depends on its own choice to open or refuse.
        opened << url.toString();
        return true;
    };
    // Has to stay a named local: the replaced service is needed through the whole loop.
    const TScopedReaderLinkServices binding(links);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        opened.clear();
        // The return value must agree with what happened: true when an address was opened, false
        // when the text was refused.
        EXPECT_EQ(OpenLanguageTextLink(c.text), !c.opened.isEmpty());
        EXPECT_EQ(opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
    }
}

// ---- Views information ----

class TFakeViews : public IViewsInfo {
public:
    // Notes each question and answers from the table. A kind that isn't in it gives an empty list,
    // since value() doesn't insert.
    QList<TViewInfo> ViewsInfo(TViewInfoType type) const override
    {
        asked << type;
        return views.value(type);
    }
    QHash<TViewInfoType, QList<TViewInfo>> views;
    // Mutable because ViewsInfo is const and still has to record what it was asked.
    mutable QList<TViewInfoType> asked;
};

TEST(ViewsInfo, CollectorAsksTheMainWindowForTheKind)
{
    // A null source is allowed and gives an empty list.
    EXPECT_TRUE(GetBibleViewsInfo(nullptr).isEmpty()) << "no main window";
    EXPECT_TRUE(GetBookViewsWithEditor(nullptr).isEmpty());

    TFakeViews none;
    EXPECT_TRUE(GetBibleViewsInfo(&none).isEmpty()) << "no views -> an empty list";
    EXPECT_EQ(none.asked, QList<TViewInfoType>{TViewInfoType::vitBibleViews});

    // The widgets are there for their addresses, which must come back unchanged in the result;
    // none is shown.
    QWidget a, b, c;
    TFakeViews some;
    some.views[TViewInfoType::vitBibleViews] = {{&a, u"KJV"_s}, {&b, u"WEB"_s}};
    some.views[TViewInfoType::vitBookViewsWithEditor] = {{&c, u"My notes"_s}};
    const QList<TViewInfo> bibles = GetBibleViewsInfo(&some);
    ASSERT_EQ(bibles.size(), 2);
    EXPECT_EQ(bibles[0].view, &a);
    EXPECT_EQ(bibles[1].caption, u"WEB"_s);
    const QList<TViewInfo> editors = GetBookViewsWithEditor(&some);
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors[0].caption, u"My notes"_s);
    // Each function asks once and for its own kind, in the order of the calls.
    EXPECT_EQ(some.asked, (QList<TViewInfoType>{TViewInfoType::vitBibleViews, TViewInfoType::vitBookViewsWithEditor}));
}

}  // namespace
