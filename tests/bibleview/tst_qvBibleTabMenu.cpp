#include "qvBibleTabMenu.h"

#include "qvBibleView.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLangCodes.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvScratchProgramTest.h"
#include "qvTestBibles.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uDataMod.h"
#include "uUtils.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QSet>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kSec = u"tlbx.fmBibleView1"_s;

class BibleTabMenu : public qvtest::ScratchProgramTest<BibleTabMenu> {
public:
    static QStringList Bibles() { return {u"AAA"_s, u"BBB"_s}; }

protected:
    static void SetUpTestSuite()
    {
        ScratchProgramTest::SetUpTestSuite();
        // The program makes its data module at start; the tests make one.
        dataMod = new TdataMod();
    }
    static void TearDownTestSuite()
    {
        delete dataMod;
        dataMod = nullptr;
        ScratchProgramTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        ScratchProgramTest::SetUp();
        g_volMgr->volumeFromTitle(u"AAA"_s)->Lang = u"deu"_s;
        view = std::make_unique<TfmBibleView>();
        view->resize(600, 400);
        view->SetIniSection(kSec);
        view->LoadVolumes();
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        ScratchProgramTest::TearDown();
    }
    TVolume* Vol(const QString& title) const { return g_volMgr->volumeFromTitle(title); }
    int Tab(const QString& title) const { return view->TabItemFromVolume(Vol(title)); }
    QMenu* RightClick(int tab)
    {
        view->tlbxBiblesMouseUp(view->BibleTabs()->tabRect(tab).center());
        return view->TabPopup();
    }
    template <class T>
    static T* Find(QMenu* menu, const QString& name)
    {
        return menu ? menu->findChild<T*>(name) : nullptr;
    }
    QString Key(const QString& prefix, const QString& title) const
    {
        return iniFile->ReadString(kSec, prefix + title, u"(none)"_s);
    }

    std::unique_ptr<TfmBibleView> view;
};

}  // namespace

TEST_F(BibleTabMenu, ARightClickBuildsTheMenuOfThatTab)
{
    // No tab under the point: no menu.
    view->tlbxBiblesMouseUp(QPoint(view->BibleTabs()->width() - 2, 2));
    EXPECT_EQ(view->TabPopup(), nullptr);

    QMenu* menu = RightClick(Tab(u"AAA"_s));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(view->Active());
    auto* title = Find<QLineEdit>(menu, u"txtTabTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), Vol(u"AAA"_s)->Description);
    EXPECT_NE(Find<QWidget>(menu, u"palBarColors"_s), nullptr);
    auto* noIcon = Find<QAction>(menu, u"mnuNoIcon"_s);
    ASSERT_NE(noIcon, nullptr);
    EXPECT_FALSE(noIcon->isEnabled());  // the tab has no icon
    auto* flag = Find<QAction>(menu, u"mnuBibleFlag"_s);
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(flag->isEnabled());
    // Commands nobody listens to are not offered.
    EXPECT_EQ(Find<QAction>(menu, u"mnuVolumeInfo"_s), nullptr);
    EXPECT_EQ(Find<QAction>(menu, u"mnuVolumeOriginal"_s), nullptr);
    menu->close();

    // BBB names no language: its flag item is disabled. The menu is a new one.
    QPointer<QMenu> old = menu;
    menu = RightClick(Tab(u"BBB"_s));
    QCoreApplication::processEvents();
    EXPECT_TRUE(old.isNull());
    EXPECT_FALSE(Find<QAction>(menu, u"mnuBibleFlag"_s)->isEnabled());
    menu->close();

    // The Compare tab offers the parallel choice, no Bible options.
    menu = RightClick(view->TabItemFromType(vtParallel));
    EXPECT_TRUE(menu->actions().contains(view->actParallelSelect));
    EXPECT_EQ(Find<QLineEdit>(menu, u"txtTabTitle"_s), nullptr);
    menu->close();
}

TEST_F(BibleTabMenu, RenamingFromTheTitleField)
{
    TVolume* vol = Vol(u"AAA"_s);
    int renamed = 0;
    view->OnVolumeRenamed = [&](TfmBibleView*, TVolume* v) {
        EXPECT_EQ(v, vol);
        ++renamed;
    };
    view->OnTabPopupHandler_Rename(vol, u"  My Bible  "_s);
    EXPECT_EQ(vol->Description, u"My Bible"_s);
    EXPECT_EQ(view->BibleTabs()->tabText(Tab(u"AAA"_s)), u"My Bible"_s);
    EXPECT_EQ(renamed, 1);
    // Empty or unchanged: nothing.
    view->OnTabPopupHandler_Rename(vol, u"   "_s);
    view->OnTabPopupHandler_Rename(vol, u"My Bible"_s);
    EXPECT_EQ(vol->Description, u"My Bible"_s);
    EXPECT_EQ(renamed, 1);
}

TEST_F(BibleTabMenu, IconsAndTheirKeys)
{
    TImageList* colored = BibleTabColoredIcons();
    ASSERT_TRUE(colored);
    ASSERT_EQ(colored->Count(), BibleTabColoredIconCount);
    const int tab = Tab(u"AAA"_s);

    // A coloured icon: its index stored, the caption in its colour.
    view->SetTabIcon(tab, colored, 10);
    EXPECT_EQ(Key(u"color.idx."_s, u"AAA"_s), u"10"_s);
    EXPECT_NE(Key(u"icon.png."_s, u"AAA"_s), u"(none)"_s);
    EXPECT_EQ(view->BibleTabs()->tabTextColor(tab), ToQColor(BibleTabColors[10 % 8]));
    EXPECT_FALSE(view->TabData(tab)->icon.isNull());

    // A flag: no colour index left behind.
    const int flag = DataMod_ImageIndexFromLangID(u"deu"_s);
    view->SetTabIcon(tab, dataMod->imgListPNGFlags, flag);
    EXPECT_EQ(Key(u"color.idx."_s, u"AAA"_s), u"(none)"_s);
    EXPECT_NE(Key(u"icon.png."_s, u"AAA"_s), u"(none)"_s);
    EXPECT_FALSE(view->BibleTabs()->tabTextColor(tab).isValid());

    // The icon comes back with a new view.
    auto second = std::make_unique<TfmBibleView>();
    second->SetIniSection(kSec);
    second->LoadVolumes();
    EXPECT_FALSE(second->TabData(second->TabItemFromVolume(Vol(u"AAA"_s)))->icon.isNull());

    // Removing: both keys go, and the menu's no-icon item was enabled.
    QMenu* menu = RightClick(tab);
    EXPECT_TRUE(Find<QAction>(menu, u"mnuNoIcon"_s)->isEnabled());
    Find<QAction>(menu, u"mnuNoIcon"_s)->trigger();
    EXPECT_EQ(Key(u"color.idx."_s, u"AAA"_s), u"(none)"_s);
    EXPECT_EQ(Key(u"icon.png."_s, u"AAA"_s), u"(none)"_s);
    EXPECT_TRUE(view->TabData(tab)->icon.isNull());
    menu->close();

    // A palette cell acts as the picture at column + row x columns.
    menu = RightClick(tab);
    auto* palette = Find<TImagePalette>(menu, u"palColoredIcons"_s);
    ASSERT_NE(palette, nullptr);
    palette->Cell(9)->click();  // column 1, row 1
    EXPECT_EQ(Key(u"color.idx."_s, u"AAA"_s), u"9"_s);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(BibleTabMenu, FlagsForAllTabsAndTheFlagHints)
{
    TScopedMessageBoxHook hook([](const QString&, const QString&, unsigned) { return IDOK; });
    view->OnTabPopupHandler_AssignIcons(1);
    EXPECT_FALSE(view->TabData(Tab(u"AAA"_s))->icon.isNull());
    EXPECT_TRUE(view->TabData(Tab(u"BBB"_s))->icon.isNull());  // no language, no flag
    view->OnTabPopupHandler_AssignIcons(2);
    EXPECT_TRUE(view->TabData(Tab(u"AAA"_s))->icon.isNull());
    // A language written as its English name finds its flag too.
    Vol(u"BBB"_s)->Lang = u"English"_s;
    view->OnTabPopupHandler_AssignIcons(1);
    EXPECT_FALSE(view->TabData(Tab(u"BBB"_s))->icon.isNull());
    Vol(u"BBB"_s)->Lang.clear();

    const int deu = DataMod_ImageIndexFromLangID(u"deu"_s);
    EXPECT_TRUE(TfmBibleView::OnImagesPaletteHint(deu).endsWith(u" (deu)"_s));
    EXPECT_TRUE(TfmBibleView::OnImagesPaletteHint(77).isEmpty());
    EXPECT_TRUE(TfmBibleView::OnImagesPaletteHint(-1).isEmpty());
}

TEST_F(BibleTabMenu, IconFiles)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath(u"broken.png"_s);
    qvtest::WriteAll(garbage, "this is no picture");
    QImage bmp(8, 8, QImage::Format_RGB32);
    bmp.fill(QColor(255, 0, 255));
    bmp.setPixel(3, 3, qRgb(0, 0, 255));
    const QString bmpFile = dir.filePath(u"mark.bmp"_s);
    ASSERT_TRUE(bmp.save(bmpFile, "BMP"));
    const QString other = dir.filePath(u"notes.txt"_s);
    qvtest::WriteAll(other, "text");

    QImage icon;
    EXPECT_EQ(LoadTabIconFile(other, icon), TTabIconFile::Ignored);
    EXPECT_EQ(LoadTabIconFile(garbage, icon), TTabIconFile::Unreadable);
    EXPECT_EQ(LoadTabIconFile(dir.filePath(u"missing.png"_s), icon), TTabIconFile::Unreadable);
    ASSERT_EQ(LoadTabIconFile(bmpFile, icon), TTabIconFile::Loaded);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);  // the bottom-left colour is see-through
    EXPECT_EQ(icon.pixel(3, 3), qRgba(0, 0, 255, 255));

    QStringList messages;
    TScopedMessageBoxHook hook([&](const QString& text, const QString&, unsigned) {
        messages << text;
        return IDOK;
    });
    TVolume* vol = Vol(u"AAA"_s);
    view->SetTabIcon(Tab(u"AAA"_s), BibleTabColoredIcons(), 3);
    const QString storedBefore = Key(u"icon.png."_s, u"AAA"_s);
    // An unreadable picture: told, nothing stored or changed.
    view->SetTabIconFromFile(vol, garbage);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"broken.png"_s));
    EXPECT_EQ(Key(u"icon.png."_s, u"AAA"_s), storedBefore);
    EXPECT_EQ(Key(u"color.idx."_s, u"AAA"_s), u"3"_s);
    // Another kind of file: ignored quietly.
    view->SetTabIconFromFile(vol, other);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(Key(u"icon.png."_s, u"AAA"_s), storedBefore);
    // A bitmap: stored as PNG, no colour index.
    view->SetTabIconFromFile(vol, bmpFile);
    EXPECT_NE(Key(u"icon.png."_s, u"AAA"_s), storedBefore);
    EXPECT_EQ(Key(u"color.idx."_s, u"AAA"_s), u"(none)"_s);
    EXPECT_EQ(view->TabData(Tab(u"AAA"_s))->icon.size(), QSize(8, 8));
}

TEST_F(BibleTabMenu, BarColours)
{
    const struct {
        int column;
        TColor expected;
    } cases[] = {
        {0, Utils::SetLuma(BibleTabColors[0], 210)},
        {7, Utils::SetLuma(BibleTabColors[7], 210)},
        {8, clNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        view->OnTabPopupHandler_BackColor(c.column);
        EXPECT_EQ(view->BiblesToolbarBackColor(), c.expected);
    }
    EXPECT_EQ(LightenColor(QColor(10, 250, 128), 20), QColor(30, 255, 148));
    EXPECT_EQ(LightenColor(QColor(10, 250, 128), -20), QColor(0, 230, 108));

    // Saved with the view; the ninth colour saves as none.
    view->OnTabPopupHandler_BackColor(2);
    view->SaveSettings(iniFile.get(), kSec);
    EXPECT_EQ(iniFile->ReadInteger(kSec, u"dbv.bibles.tlb.backcolor"_s, -1), int(Utils::SetLuma(BibleTabColors[2], 210)));
    view->OnTabPopupHandler_BackColor(8);
    view->SaveSettings(iniFile.get(), kSec);
    EXPECT_EQ(TColor(iniFile->ReadInteger(kSec, u"dbv.bibles.tlb.backcolor"_s, -1)), clNone);
}

namespace {

// The tab-options drop-down as it is when opened.
QMenu* OpenTabOptions(TfmBibleView& view)
{
    QMenu* menu = view.tbitemTabs->menu();
    Q_EMIT menu->aboutToShow();
    return menu;
}

}  // namespace

// Each entry of the tab-options drop-down flips its option, the entry shows
// it when the menu opens again, the view's section keeps it, and a view
// loaded from the saved section comes back with it.
TEST_F(BibleTabMenu, TabOptionsSwitchAndComeBackAfterARestart)
{
    ASSERT_TRUE(view->tbitemTabs->isVisible());
    QMenu* menu = OpenTabOptions(*view);
    auto* oneRow = Find<QMenu>(menu, u"mnuTabsOneRow"_s);
    ASSERT_NE(oneRow, nullptr);
    EXPECT_FALSE(oneRow->menuAction()->isEnabled());  // the tabs wrap
    const struct {
        const char* action;
        const char* key;
        bool before;
    } cases[] = {
        {"mnuTabsWrap", "dbv.tab.multiline", true},
        {"mnuTabsVerticalPopup", "dbv.tab.vertical.popup", true},
        {"mnuTabsListSticky", "dbv.tab.list.sticky", true},
        {"mnuTabsMoveUsed", "dbv.tab.moveitems", true},
        {"mnuTabsIcons", "dbv.tab.icons", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto* a = Find<QAction>(OpenTabOptions(*view), QString::fromLatin1(c.action));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isChecked(), c.before);
        a->trigger();
        a = Find<QAction>(OpenTabOptions(*view), QString::fromLatin1(c.action));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isChecked(), !c.before);
        EXPECT_EQ(iniFile->ReadBool(kSec, QString::fromLatin1(c.key), c.before), !c.before);
    }
    // One row: its submenu is open to the reader; the sticky entries are
    // not while used tabs stay where they are.
    menu = OpenTabOptions(*view);
    EXPECT_TRUE(Find<QMenu>(menu, u"mnuTabsOneRow"_s)->menuAction()->isEnabled());
    EXPECT_FALSE(Find<QAction>(menu, u"mnuTabsParallelSticky"_s)->isEnabled());
    EXPECT_EQ(view->BibleTabs()->elideMode(), Qt::ElideNone);

    // A tab with an icon shows none while the icons are off.
    const int aaa = Tab(u"AAA"_s);
    view->SetTabIcon(aaa, BibleTabColoredIcons(), 1);
    EXPECT_TRUE(view->BibleTabs()->tabIcon(aaa).isNull());

    view->SaveSettings(iniFile.get(), kSec);
    auto again = std::make_unique<TfmBibleView>();
    again->resize(600, 400);
    again->SetIniSection(kSec);
    again->LoadVolumes();
    again->LoadSettings(iniFile.get(), kSec);
    menu = OpenTabOptions(*again);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto* a = Find<QAction>(menu, QString::fromLatin1(c.action));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->isChecked(), !c.before);
    }
    EXPECT_EQ(again->BibleTabs()->elideMode(), Qt::ElideNone);
    EXPECT_TRUE(again->BibleTabs()->tabIcon(again->TabItemFromVolume(Vol(u"AAA"_s))).isNull());
    // Icons on again: the stored icon shows.
    Find<QAction>(OpenTabOptions(*again), u"mnuTabsIcons"_s)->trigger();
    EXPECT_FALSE(again->BibleTabs()->tabIcon(again->TabItemFromVolume(Vol(u"AAA"_s))).isNull());
}

// In one row the tabs without room go to the chevron's drop-down, those of
// least priority first; the tab shown never goes. Wrapping brings all back.
TEST_F(BibleTabMenu, InOneRowTheTabsWithoutRoomGoToTheChevron)
{
    Find<QAction>(OpenTabOptions(*view), u"mnuTabsWrap"_s)->trigger();
    QTabBar* bar = view->BibleTabs();
    const int aaa = Tab(u"AAA"_s), bbb = Tab(u"BBB"_s);
    const int inter = view->TabItemFromType(vtInterlinear), par = view->TabItemFromType(vtParallel),
              list = view->TabItemFromType(vtList);
    ASSERT_EQ(bar->currentIndex(), aaa);
    // The sticky tabs come first whether or not used tabs move to the
    // front; the sticky switches are open only while they do.
    const auto setOption = [this](const QString& name, bool on) {
        if (Find<QAction>(OpenTabOptions(*view), name)->isChecked() != on)
            Find<QAction>(OpenTabOptions(*view), name)->trigger();
        ASSERT_EQ(Find<QAction>(OpenTabOptions(*view), name)->isChecked(), on) << name.toStdString();
    };
    const struct {
        const char* name;
        bool moveUsed;
        bool interSticky, parSticky, listSticky;
        QList<int> priority;  // highest first
    } cases[] = {
        {"used and sticky tabs first", true, true, true, true, {aaa, list, par, inter, bbb}},
        {"sticky tabs first also when used tabs stay", false, true, true, true, {aaa, list, par, inter, bbb}},
        {"only the parallel tab sticky", false, false, true, false, {aaa, par, bbb, inter, list}},
        {"no sticky tabs: the bar's order", true, false, false, false, {aaa, bbb, inter, par, list}},
    };
    bool someOut = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setOption(u"mnuTabsMoveUsed"_s, true);
        setOption(u"mnuTabsInterlinearSticky"_s, c.interSticky);
        setOption(u"mnuTabsParallelSticky"_s, c.parSticky);
        setOption(u"mnuTabsListSticky"_s, c.listSticky);
        setOption(u"mnuTabsMoveUsed"_s, c.moveUsed);
        for (int width = 700; width >= 150; width -= 50) {
            SCOPED_TRACE(width);
            view->resize(width, 400);
            QApplication::processEvents();
            const QList<int> out = view->TabsInChevron();
            someOut = someOut || !out.isEmpty();
            EXPECT_EQ(view->tbitemChevron->isVisible(), !out.isEmpty());
            EXPECT_TRUE(bar->isTabVisible(aaa));
            // What is in the bar is a run from the top of the priority.
            bool gone = false;
            for (const int i : c.priority) {
                if (!bar->isTabVisible(i))
                    gone = true;
                else
                    EXPECT_FALSE(gone) << "tab " << i << " kept after one of higher priority left";
                EXPECT_EQ(out.contains(i), !bar->isTabVisible(i));
            }
        }
    }
    EXPECT_TRUE(someOut) << "no width was narrow enough";

    // The chevron lists the tabs out of the bar; picking one shows it.
    view->resize(150, 400);
    QApplication::processEvents();
    const QList<int> out = view->TabsInChevron();
    ASSERT_FALSE(out.isEmpty());
    QMenu* chevron = view->tbitemChevron->menu();
    Q_EMIT chevron->aboutToShow();
    ASSERT_EQ(chevron->actions().size(), out.size());  // vertical: one entry per tab
    const int picked = out.first();
    chevron->actions().first()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(bar->currentIndex(), picked);
    EXPECT_TRUE(bar->isTabVisible(picked));

    // Wrapping: every tab in the bar again.
    Find<QAction>(OpenTabOptions(*view), u"mnuTabsWrap"_s)->trigger();
    EXPECT_TRUE(view->TabsInChevron().isEmpty());
    EXPECT_FALSE(view->tbitemChevron->isVisible());
}

// Wrapping (the default) keeps every tab in the bar with its whole caption,
// however narrow the view (a short title cut to a few letters tells the
// reader nothing): the tabs go on in further rows, each in sight and
// answering a press where it is drawn.
TEST_F(BibleTabMenu, WrappingKeepsEveryCaptionWholeInRows)
{
    ASSERT_TRUE(Find<QAction>(OpenTabOptions(*view), u"mnuTabsWrap"_s)->isChecked());
    QTabBar* bar = view->BibleTabs();
    int rowsSeen = 1;
    for (const int width : {1100, 400, 250}) {
        SCOPED_TRACE(width);
        view->resize(width, 400);
        // The bar's new height goes up through the row and the view.
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        EXPECT_TRUE(view->TabsInChevron().isEmpty());
        EXPECT_FALSE(view->tbitemChevron->isVisible());
        QList<QRect> placed;
        QSet<int> rowTops;
        for (int i = 0; i < bar->count(); ++i) {
            SCOPED_TRACE(bar->tabText(i).toStdString());
            EXPECT_TRUE(bar->isTabVisible(i));
            const QRect r = view->TabRectOf(i);
            // As wide as its whole caption asks, inside the bar, on no other.
            EXPECT_GE(r.width(), view->TabWidthOf(i));
            EXPECT_TRUE(bar->rect().contains(r) || (r.left() == 0 && r.width() > bar->width()))
                << "tab out of the bar's sight: " << r.top() << "+" << r.height() << " in " << bar->height();
            for (const QRect& other : std::as_const(placed))
                EXPECT_FALSE(r.intersects(other));
            placed << r;
            rowTops << r.top();
            EXPECT_EQ(view->TabAtPoint(r.center()), i);
            // A tab's own button (the Compare tab's drop-down) goes with it.
            for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide})
                if (QWidget* button = bar->tabButton(i, side)) {
                    EXPECT_TRUE(r.contains(button->geometry()));
                }
        }
        rowsSeen = std::max(rowsSeen, int(rowTops.size()));
    }
    EXPECT_GT(rowsSeen, 1) << "no width was narrow enough to wrap";

    // A press on a tab of a lower row checks and shows that tab.
    int lowest = -1;
    for (int i = 0; i < bar->count(); ++i)
        if (lowest < 0 || view->TabRectOf(i).top() > view->TabRectOf(lowest).top())
            lowest = i;
    ASSERT_GT(view->TabRectOf(lowest).top(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, view->TabRectOf(lowest).center());
    QApplication::processEvents();
    EXPECT_EQ(bar->currentIndex(), lowest);
    EXPECT_EQ(view->ViewType(), view->TabData(lowest)->typ);

    // One row again: the chevron takes what has no room.
    Find<QAction>(OpenTabOptions(*view), u"mnuTabsWrap"_s)->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(view->TabsInChevron().isEmpty());
    for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i)) {
            EXPECT_EQ(view->TabRectOf(i), bar->tabRect(i));
        }
}

// Any left press on the navigation toolbar, on a button or beside them,
// makes the view the active one.
TEST_F(BibleTabMenu, NavigationToolbarPressActivatesTheView)
{
    auto* nav = view->findChild<QToolBar*>(u"tlbxBible"_s);
    ASSERT_NE(nav, nullptr);
    QWidget* button = nav->widgetForAction(view->actBibleNextChapter);
    ASSERT_NE(button, nullptr);
    int activated = 0;
    view->OnActivate = [&activated](QObject*) { ++activated; };
    for (QWidget* target : {static_cast<QWidget*>(nav), button}) {
        SCOPED_TRACE(target->objectName().toStdString());
        view->SetActive(false);
        activated = 0;
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_TRUE(view->Active());
        EXPECT_EQ(activated, 1);
    }
}

// The tab-context button opens the menu of the tab shown; every tab's menu
// offers the view options and, outside the list kind, the toolbar switch.
TEST_F(BibleTabMenu, TabContextButtonOpensTheCurrentTabsMenu)
{
    ASSERT_TRUE(view->tbitemTabContext->isVisible());
    QMenu* menu = view->tbitemTabContext->menu();
    Q_EMIT menu->aboutToShow();
    auto* title = Find<QLineEdit>(menu, u"txtTabTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), Vol(u"AAA"_s)->Description);
    EXPECT_TRUE(menu->actions().contains(view->actOptions));
    EXPECT_TRUE(menu->actions().contains(view->actShowHideViewerIcons));
    view->DisplayVerseList(false);
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(Find<QLineEdit>(menu, u"txtTabTitle"_s), nullptr);  // the list tab has no title
    EXPECT_TRUE(menu->actions().contains(view->actOptions));
    EXPECT_FALSE(menu->actions().contains(view->actShowHideViewerIcons));
}

// A right click on the navigation toolbar, on a button or beside them,
// opens one entry, the toolbar switch, 5 pixels below the mouse.
TEST_F(BibleTabMenu, NavigationToolbarRightClickOffersTheToolbarSwitch)
{
    auto* nav = view->findChild<QToolBar*>(u"tlbxBible"_s);
    ASSERT_NE(nav, nullptr);
    QWidget* button = nav->widgetForAction(view->actBibleNextChapter);
    ASSERT_NE(button, nullptr);
    for (QWidget* target : {static_cast<QWidget*>(nav), button}) {
        SCOPED_TRACE(target->objectName().toStdString());
        view->SetActive(false);
        const QPoint at(3, 3);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &e);
        QMenu* menu = view->TabPopup();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(view->Active());
        EXPECT_EQ(menu->actions(), QList<QAction*>{view->actShowHideViewerIcons});
        EXPECT_TRUE(view->actShowHideViewerIcons->isChecked()) << "the toolbar shows";
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->pos(), target->mapToGlobal(at) + QPoint(0, 5));
        menu->close();
    }
}
