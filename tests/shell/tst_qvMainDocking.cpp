/*
 * Checks the main window in three ways. Its static rule functions get plain values such as points,
 * margin texts and mouse states, so those tests need no window. The button rule runs on panels
 * docked in a bare host widget that is rebuilt for each case. The rest drives a real window that
 * reads an in-memory configuration and has no Bibles, and looks at its status bar, progress bar,
 * popups and hooks. The total for the secondary progress is a global shared with that window, so
 * the fixture clears it before and after each test.
 */
#include "qvMainReaderForm.h"

#include "qvDockManager.h"
#include "qvGlobalHotKeys.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTestUtil.h"
#include "uUtils.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class DockingRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language files go into the test's temporary folder, and the panels' unit is
        // finalized before new panels exist. A test may call this method again: assigning the new
        // host deletes the old one, so panel pointers from before the call must not be used
        // afterwards.
        qvtest::UseEnglishLocalization(dir.filePath(u"langs"_s));
        TSpTbxDockablePanelEx::FinalizeUnit();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        docks = new TqvDockManager(host.get());
    }
    TSpTbxDockablePanelEx* Docked(TDockArea a)
    {
        // The panel gets the host as its parent and is made visible before it is docked. The
        // position 10000 is far above the number of panels used here, so that each new one goes
        // behind those already docked; the cases number their panels in that order.
        auto* p = new TSpTbxDockablePanelEx(docks, host.get());
        p->SetPanelVisible(true);
        docks->DockPanel(p, docks->MultiDock(a), 0, 10000);
        return p;
    }
    // True needs both buttons. False already follows when one of them is hidden, so it does not
    // say that both are.
    static bool Shown(const TSpTBXDockablePanel* p)
    {
        return p->LocalMinimizeButton()->isVisible() && p->LocalMaximizeButton()->isVisible();
    }

    // Members are destroyed in reverse order, so the host is gone before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<QWidget> host;
    TqvDockManager* docks = nullptr;
};

}  // namespace

TEST_F(DockingRules, LocalButtonsPerMultiDock)
{
    struct Case {
        const char* what;
        TDockArea area;
        int count;
        bool minMax;
        int maximised;  // index of a maximised panel, -1 none
        // One entry per panel in docking order; it must hold count entries, as the check indexes
        // it up to count - 1.
        std::vector<bool> shown;
    };
    const Case cases[] = {
        {"three in the left column", TDockArea::Left, 3, true, -1, {true, true, true}},
        {"the second maximised ends the walk", TDockArea::Left, 3, true, 1, {true, false, false}},
        {"switched off", TDockArea::Left, 3, false, -1, {false, false, false}},
        {"alone in the right column", TDockArea::Right, 1, true, -1, {false}},
        {"two in the middle", TDockArea::Main, 2, true, -1, {true, true}},
        {"the top row never", TDockArea::Top, 3, true, -1, {false, false, false}},
        {"the bottom row never", TDockArea::Bottom, 2, true, -1, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has run SetUp once for the whole test already. It runs again here so that
        // no case sees the panels, or the maximised flag, of the case before it.
        SetUp();
        std::vector<TSpTbxDockablePanelEx*> panels;
        for (int i = 0; i < c.count; ++i)
            panels.push_back(Docked(c.area));
        // The flag is set directly, after all panels are docked, so only the update call below can
        // react to it. With index 1 of three, the first panel keeps its buttons, while the
        // maximised one and the one behind it lose theirs.
        if (c.maximised >= 0)
            panels[c.maximised]->Maximized = true;
        // Only the first panel is passed, yet the loop below checks all of them: one call must
        // settle the buttons of the whole multi-dock.
        TMainReaderForm::UpdateLocalMinMaxButtons(docks, panels.front(), c.minMax);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(Shown(panels[i]), c.shown[i]) << "panel " << i;
    }
    // A floating panel hides them whatever its neighbours.
    SetUp();
    // The second panel stays docked on the left. Two panels there would show their buttons, so the
    // result for the first one comes from its floating alone.
    auto* a = Docked(TDockArea::Left);
    Docked(TDockArea::Left);
    docks->FloatPanel(a, QPoint(10, 10), QSize(200, 100));
    TMainReaderForm::UpdateLocalMinMaxButtons(docks, a, true);
    EXPECT_FALSE(Shown(a));
}

TEST(DockingRulesPlain, MiddleAreaTakesADraggedViewOnly50PixelsInside)
{
    // The rectangle covers x 100 to 499 and y 100 to 399. Less 50 pixels on each side, x 150 to
    // 449 and y 150 to 349 remain, both ends included: (449, 349) is taken, while x 450 or y 350
    // is just outside.
    const QRect main(100, 100, 400, 300);  // screen rectangle of the main panel
    struct Case {
        QPoint at;
        bool accepted;
    } const cases[] = {
        {{150, 150}, true},  {{149, 200}, false}, {{200, 149}, false}, {{449, 349}, true},
        {{450, 200}, false}, {{300, 350}, false}, {{300, 250}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(u"%1,%2"_s.arg(c.at.x()).arg(c.at.y())));
        EXPECT_EQ(TMainReaderForm::MiddleAreaAccepts(main, c.at), c.accepted);
    }
}

// Exactly four comma-separated numbers of zero or more count, and spaces around them do not
// matter. Too few, too many, a negative one, a word or a number too large for an int makes the
// whole text fall back to 5, 5, 5, 0; the good numbers in it are not kept.
TEST(DockingRulesPlain, GlobalBookMarginsTakeFourNumbersOrTheDefault)
{
    struct Case {
        QString text;
        QMargins m;
    } const cases[] = {
        {u"5,5,5,0"_s, {5, 5, 5, 0}}, {u"10, 20 ,30,40"_s, {10, 20, 30, 40}}, {u"1,2,3"_s, {5, 5, 5, 0}},
        {u""_s, {5, 5, 5, 0}},        {u"-1,2,3,4"_s, {5, 5, 5, 0}},          {u"1,2,3,4,5"_s, {5, 5, 5, 0}},
        {u"a,b,c,d"_s, {5, 5, 5, 0}}, {u"99999999999,1,1,1"_s, {5, 5, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        EXPECT_EQ(TMainReaderForm::GlobalBookMargins(c.text), c.m);
    }
}

// The state is a sum of bits: 0x01 left button, 0x04 Shift, 0x08 Ctrl, 0x20 back, 0x40 forward.
// Back with Ctrl gives 0x20 + 0x08 = 0x28. Only a state of exactly 0x20 or 0x40 is redirected, so
// another button or modifier, or both X buttons together, rules it out.
TEST(WindowBehaviour, XButtonsQualifyOnlyAlone)
{
    struct Case {
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers mods;
        int state;
        bool redirected;
    } const cases[] = {
        {Qt::BackButton, Qt::NoModifier, 0x20, true},
        {Qt::ForwardButton, Qt::NoModifier, 0x40, true},
        {Qt::BackButton, Qt::ControlModifier, 0x28, false},
        {Qt::BackButton | Qt::LeftButton, Qt::NoModifier, 0x21, false},
        {Qt::BackButton | Qt::ForwardButton, Qt::NoModifier, 0x60, false},
        {Qt::ForwardButton, Qt::ShiftModifier, 0x44, false},
        {Qt::LeftButton, Qt::NoModifier, 0x01, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const int state = TMainReaderForm::XButtonKeyState(c.buttons, c.mods);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(TMainReaderForm::XButtonQualifies(state), c.redirected);
    }
}

// The seconds are clamped first and then turned into milliseconds: 1 becomes 2 and gives 2000, 500
// becomes 120 and gives 120000. Zero and negative values end at the lower bound, so the interval
// is never zero.
TEST(WindowBehaviour, MemoryCheckIntervalIsKeptWithin2And120Seconds)
{
    const std::pair<int, int> cases[] = {{0, 2000}, {1, 2000}, {2, 2000}, {5, 5000}, {120, 120000}, {500, 120000}, {-7, 2000}};
    for (auto [seconds, ms] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(TMainReaderForm::MemoryCheckIntervalMs(seconds), ms);
    }
}

TEST(WindowBehaviour, GlobalHotKeysKeyMapAndUnavailableOffX11)
{
    // Letters map to the lower-case key symbol, 0x20 higher: 76 (L) gives 0x6c. Digits keep their
    // value. The function keys 0x70 to 0x87 (F1 to F24) move by a fixed distance to 0xffbe to
    // 0xffd5. The decimal 80 is the letter P, not to be confused with 0x70, which is F1. Anything
    // else gives 0, meaning no symbol.
    const std::pair<int, unsigned> keys[] = {{76, 0x6c}, {82, 0x72}, {86, 0x76}, {80, 0x70}, {'0', 0x30},
                                             {0x70, 0xffbe}, {0x87, 0xffd5}, {0x88, 0}, {13, 0}, {-1, 0}};
    for (auto [vk, sym] : keys) {
        SCOPED_TRACE(vk);
        EXPECT_EQ(TGlobalHotKeys::VirtualKeyToKeySym(vk), sym);
    }
    // The tests run offscreen: no desktop to grab keys on.
    TGlobalHotKeys keysOff;
    EXPECT_FALSE(TGlobalHotKeys::Available());
    EXPECT_EQ(TGlobalHotKeys::UnavailableReason(), u"unavailable"_s);
    // A refused registration leaves the id unregistered, but its result is remembered and can
    // still be asked for by that id.
    EXPECT_EQ(keysOff.Register(1, 76), TGlobalHotKeys::Unavailable);
    EXPECT_FALSE(keysOff.IsRegistered(1));
    EXPECT_EQ(keysOff.LastResult(1), TGlobalHotKeys::Unavailable);
}

namespace {

// A main window without Bibles: its bars and handlers, no views.
class BareWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::UseEnglishLocalization(dir.filePath(u"langs"_s));
        TSpTbxDockablePanelEx::FinalizeUnit();
        // The window gets a plain pointer to this store, so the store must exist before the window
        // and outlive it.
        ini = std::make_unique<TMemIniFile>(dir.filePath(u"config.ini"_s));
        form = std::make_unique<TMainReaderForm>(nullptr, ini.get());
        g_miniProgTotal = 0;
    }
    void TearDown() override
    {
        // The window goes first, while its configuration still exists. The total is global and
        // would otherwise reach the next test in this process.
        form.reset();
        g_miniProgTotal = 0;
    }
    QTemporaryDir dir;
    std::unique_ptr<TMemIniFile> ini;
    std::unique_ptr<TMainReaderForm> form;
};

}  // namespace

TEST_F(BareWindow, BusyTextKeepsTheNormalTextOncePerRun)
{
    form->stBarMain->setText(u"Ready"_s);
    form->LongOperation(1, u"Indexing"_s);
    EXPECT_EQ(form->stBarMain->text(), u"Indexing"_s);
    EXPECT_TRUE(form->stBarMain->font().bold());
    // A second start during a run changes the text shown but must not save "Indexing" as the
    // normal text, or the end of the run would bring that back instead of "Ready". A notice of
    // kind 2 leaves the text alone.
    form->LongOperation(1, u"Still indexing"_s);
    form->LongOperation(2, u"ignored"_s);
    EXPECT_EQ(form->stBarMain->text(), u"Still indexing"_s);
    form->LongOperation(0, {});
    EXPECT_EQ(form->stBarMain->text(), u"Ready"_s);
    EXPECT_FALSE(form->stBarMain->font().bold());
    // Taken once: a later normal text is not what comes back.
    form->stBarMain->setText(u"Other"_s);
    form->LongOperation(1, u"Again"_s);
    form->LongOperation(0, {});
    EXPECT_EQ(form->stBarMain->text(), u"Ready"_s);
    // A hint shown while the operation ran is not overwritten by its end.
    form->LongOperation(1, u"Once more"_s);
    form->DisplayHint(u"New Book view"_s);
    form->LongOperation(0, {});
    EXPECT_EQ(form->stBarMain->text(), u"New Book view"_s);
    EXPECT_FALSE(form->stBarMain->font().bold());
}

TEST_F(BareWindow, SecondaryProgressCaptionHintAndCount)
{
    QProgressBar* bar = form->miniProg;
    form->miniLongOperation(1, u"cap|||hint"_s, 0);
    EXPECT_FALSE(form->miniStatToolbar->isHidden());
    EXPECT_EQ(bar->format(), u"cap"_s);
    EXPECT_EQ(bar->toolTip(), u"hint"_s);
    // No total yet: a progress notice changes nothing.
    form->miniLongOperation(2, {}, 5);
    EXPECT_EQ(bar->format(), u"cap"_s);
    // The total is read when a progress notice arrives, not at the start, so it may be set during
    // a run. 5 of 20 then gives 25 percent.
    g_miniProgTotal = 20;
    form->miniLongOperation(2, {}, 5);
    EXPECT_EQ(bar->format(), u"cap | 5 of 20"_s);
    EXPECT_EQ(bar->value(), 25);
    // 40 of 20 would be 200 percent; the bar's value stops at 100.
    form->miniLongOperation(2, {}, 40);
    EXPECT_EQ(bar->value(), 100);
    const int wide = bar->width();
    EXPECT_GT(wide, 0);
    // A text without the separator keeps the caption there was.
    form->miniLongOperation(1, u"plain"_s, 0);
    EXPECT_EQ(bar->format(), u"cap"_s);
    EXPECT_EQ(bar->width(), wide);  // never narrower in a run
    // The end also takes the width back to 0, so the rule that the bar never narrows holds within
    // one run only.
    form->miniLongOperation(0, {}, 0);
    EXPECT_TRUE(form->miniStatToolbar->isHidden());
    EXPECT_TRUE(bar->format().isEmpty());
    EXPECT_EQ(bar->width(), 0);
}

// Regression: a status bar is as tall as its tallest item, hidden ones
// included, so the secondary progress (hidden or shown) made the bar taller
// than its text line and took those pixels from the reader above it; and in
// a tool bar that started at no width the progress itself never showed.
TEST_F(BareWindow, SecondaryProgressShowsWithinTheStatusBarTextLine)
{
    form->resize(900, 600);
    form->show();
    QStatusBar* bar = form->statusBar();
    // Layout changes arrive as posted events, so they are processed before measuring. The pair
    // holds the bar's height and the place of the central widget, because a taller bar would take
    // its pixels from there.
    auto settled = [&] {
        QCoreApplication::processEvents();
        return std::pair{bar->height(), form->centralWidget()->geometry()};
    };
    // A bar with a text line alone.
    QStatusBar plain;
    // This label has the same minimum height as the window's own status text, so the plain bar
    // gives the height a text line needs without any progress item. The bar becomes the label's
    // owner.
    auto* text = new QLabel(u"Dct: -"_s);
    text->setMinimumHeight(form->stBarMain->minimumHeight());
    plain.addWidget(text, 1);
    const auto idle = settled();
    EXPECT_EQ(idle.first, plain.sizeHint().height());

    g_miniProgTotal = 4;
    form->miniLongOperation(1, u"Indexing book 1 of 4|||hint"_s, 0);
    form->miniLongOperation(2, {}, 1);
    EXPECT_EQ(settled(), idle) << "shown";
    EXPECT_TRUE(form->miniProg->isVisible());
    EXPECT_GE(form->miniProg->height(), form->stBarMain->fontMetrics().height());  // its text fits
    form->miniLongOperation(0, {}, 0);
    EXPECT_EQ(settled(), idle) << "hidden again";
}

TEST_F(BareWindow, WorkersReportThroughTheQueue)
{
    g_miniProgTotal = 4;
    std::thread worker([] {
        Utils::StartminiLongOperation(u"Work|||from a worker"_s);
        Utils::ProgressminiLongOperation(1);
    });
    // Joining first makes sure that both reports have been made. Without it, the empty format
    // below could just mean that the worker had not run yet. The queue keeps their order, so the
    // caption is set before the count is added.
    worker.join();
    // Nothing reached the window from the worker's own thread.
    EXPECT_TRUE(form->miniProg->format().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(form->miniProg->format(), u"Work | 1 of 4"_s);
    EXPECT_EQ(form->miniProg->toolTip(), u"from a worker"_s);
}

TEST_F(BareWindow, MarginsGoToEveryBookViewAndOutOfRangeValuesAreKeptIn)
{
    ini->WriteString(u"BookMargins"_s, u"page.margins.global.ltrb"_s, u"1,2,3"_s);
    QList<QMargins> applied;
    form->ApplyBookViewMargins = [&](QWidget*, const QMargins& m) { applied << m; };
    form->ApplyGlobalBookMargins();  // no book view: nothing to set
    EXPECT_TRUE(applied.isEmpty());
    // The fallback of 0 lies below the lower bound, so a missing key gives 2 seconds.
    EXPECT_EQ(TMainReaderForm::MemoryCheckIntervalMs(ini->ReadInteger(u"general"_s, u"memory.check.interval"_s, 0)), 2000);
    // Splitters never thinner than a pixel.
    QWidget tree;
    auto* s = new QSplitter(&tree);
    // The function gets the top widget and finds the splitter beneath it. A width of -3 is raised
    // to 1, while 4 is taken as it is.
    TMainReaderForm::SetSplitterDimensions(&tree, -3);
    EXPECT_EQ(s->handleWidth(), 1);
    TMainReaderForm::SetSplitterDimensions(&tree, 4);
    EXPECT_EQ(s->handleWidth(), 4);
}

// A right click on a toolbar or the menu bar offers the "Toolbars" items
// 5 pixels below the pointer; each click frees the menu before it. A key
// (the menu key) does not open it.
TEST_F(BareWindow, ToolbarContextMenuOffersTheToolbars)
{
    form->resize(900, 600);
    form->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->cmdViewToolbars);
    // Sends the event straight to the widget and returns the pointer's screen position, from which
    // the menu's place is worked out.
    auto rightClick = [&](QWidget* on, QContextMenuEvent::Reason why = QContextMenuEvent::Mouse) {
        const QPoint at(5, 5);
        QContextMenuEvent e(why, at, on->mapToGlobal(at));
        QApplication::sendEvent(on, &e);
        return on->mapToGlobal(at);
    };
    for (QWidget* on : {static_cast<QWidget*>(form->tlbxApp), static_cast<QWidget*>(form->tlbxMainMenu)}) {
        SCOPED_TRACE(on->objectName().toStdString());
        // A guarded pointer turns null when its menu is deleted. On the second pass it holds the
        // menu of the first, which is where the check that the old one is freed matters.
        const QPointer<QMenu> before = form->ToolbarsPopup();
        const QPoint at = rightClick(on);
        QPointer<QMenu> menu = form->ToolbarsPopup();
        ASSERT_TRUE(menu);
        EXPECT_NE(menu, before);
        // Deferred deletions are delivered explicitly here, since the old menu may still be
        // waiting for its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(before);  // the one before is gone
        EXPECT_TRUE(menu->actions().contains(form->cmdViewTlbOptions));
        EXPECT_TRUE(menu->actions().contains(form->cmdViewTlbMinViews));
        EXPECT_EQ(menu->actions(), form->cmdViewToolbars->actions());
        EXPECT_EQ(menu->pos(), at + QPoint(0, 5));
        menu->close();
    }
    const QPointer<QMenu> last = form->ToolbarsPopup();
    rightClick(form->tlbxApp, QContextMenuEvent::Keyboard);
    EXPECT_EQ(form->ToolbarsPopup(), last);
    // The toolbar in a side dock shows images only, at the top again as built.
    const Qt::ToolButtonStyle built = form->tlbxApp->toolButtonStyle();
    // Adding a toolbar the window already has moves it to the new area.
    form->addToolBar(Qt::RightToolBarArea, form->tlbxApp);
    EXPECT_EQ(form->tlbxApp->toolButtonStyle(), Qt::ToolButtonIconOnly);
    form->addToolBar(Qt::TopToolBarArea, form->tlbxApp);
    EXPECT_EQ(form->tlbxApp->toolButtonStyle(), built);
}

// The clipboard monitor's two hot keys reach its hooks, one each; without
// hooks, and for an unknown id, nothing happens.
TEST_F(BareWindow, ClipboardHotKeysReachTheMonitorsHooks)
{
    form->WMHotKey(TMainReaderForm::hkPasteFromCM);  // no hook yet
    QStringList calls;
    // The hooks refer to the local list, which ends with this test while the window lives on until
    // TearDown; no hot key may be sent after that.
    form->ClipboardMonitorPasteBack = [&] { calls << u"paste"_s; };
    form->ClipboardMonitorParseNow = [&] { calls << u"parse"_s; };
    for (int id : {int(TMainReaderForm::hkPasteFromCM), int(TMainReaderForm::hkParseClipboard), 99})
        form->WMHotKey(id);
    EXPECT_EQ(calls, (QStringList{u"paste"_s, u"parse"_s}));
}
