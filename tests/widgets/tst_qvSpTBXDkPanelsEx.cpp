/*
 * Tests dockable view panels through what a user or the main window does to them: menu commands,
 * caption clicks and drags, keys, focus, saved settings and painting. The PanelTest fixture gives
 * each test a new host widget, dock manager and settings file, and resets the static state that
 * panels share, since scheme, panel count and current view belong to the class and not to one
 * panel. Tests trigger actions, emit menu signals or send events straight to a widget, then read
 * the result back from the panel, the dock manager or the settings. FakeCustomizer supplies the
 * dock-to answers a test has set beforehand and counts the panel's calls.
 */
#include "qvQtColors.h"
#include "qvSpTBXDkPanelsEx.h"

#include "qvConst.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvTestUtil.h"

#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A dock-to menu stand-in that records what the panel asks of it.
struct FakeCustomizer : ICustomizeDockSystemMenu {
    // The answers, set by a test before it acts on the panel; the getters hand back whatever they
    // hold at the moment of the call.
    TSpTBXMultiDock* mdck = nullptr;
    int acol = 0;
    TPopupResult result = prNone;
    bool manual = false;
    QRect screenRect;
    // Totals since the object was made. Nothing resets them, so an expected count covers
    // everything the test has done so far.
    int filled = 0, closed = 0, borderShown = 0, borderHidden = 0, resets = 0;
    TSpTbxDockablePanelEx* setupPanel = nullptr;
    QAction* setupItem = nullptr;

    TSpTBXMultiDock* GetMDck() override { return mdck; }
    int GetACol() override { return acol; }
    TPopupResult GetPopupResult() override { return result; }
    bool GetManualDockPopup() override { return manual; }
    void SetManualDockPopup(bool v) override { manual = v; }
    void CustomizeDockToPopup(QMenu*) override { ++filled; }
    void OnDockToDrawCellImage(QPainter*, const QRect&, int, int, bool) override {}
    QRect GetScreenDockRect() override { return screenRect; }
    void OnDockToCellClick(int, int) override {}
    void OnDockToClosePopup() override { ++closed; }
    void mdckMainShowBorder() override { ++borderShown; }
    void mdckMainHideBorder() override { ++borderHidden; }
    // Keeps only the last pair passed in, so it can prove which item a panel hands over, not how
    // often it does so.
    void Setup(QAction* item, TSpTbxDockablePanelEx* panel) override
    {
        setupItem = item;
        setupPanel = panel;
    }
    void GeneralDockChangeReset(TSpTbxDockablePanelEx*) override { ++resets; }
};

// Tests rely on the defaults set here: English texts, scheme 2, ghosting allowed and numbering
// from 1. Any further static or global value a test changes has to be put back by that test.
class PanelTest : public ::testing::Test {
protected:
    // The order matters: the settings file must exist and hold the scheme before the panel class
    // is reset and reads its settings again, and the host must exist before the dock manager built
    // on it.
    void SetUp() override
    {
        qvtest::UseEnglishLocalization(dir.filePath(QStringLiteral("langs")));
        // iniFile is a global that the panel code reads and writes too, which lets tests check a
        // command's effect on the settings directly.
        iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(QStringLiteral("config.ini")));
        // The 2 written here is why a new panel reports ccs2 and shows its second scheme item
        // checked.
        iniFile->WriteInteger(QStringLiteral("general"), QStringLiteral("caption.color.scheme3"), 2);
        TSpTbxDockablePanelEx::FinalizeUnit();  // a new run: settings read again, count from 1
        // This flag is static as well, and while it is set a drag does not ghost a panel, so each
        // test starts with it cleared.
        TSpTbxDockablePanelEx::SetLayoutinitializing(false);
        host = std::make_unique<QWidget>();
        // Panels report this name as their creator, and the construction test compares it.
        host->setObjectName(QStringLiteral("MainReaderForm"));
        host->resize(1000, 700);
        docks = new TqvDockManager(host.get());
    }
    // The host goes first, so that anything run by its destruction still finds the settings file
    // in place.
    void TearDown() override
    {
        host.reset();
        iniFile.reset();
    }
    // The panel is made visible but not docked, so it stays in the temporary dock until a test
    // places it. Without a customizer the shorter constructor is used, which is the case some
    // tests are about.
    TSpTbxDockablePanelEx* NewPanel(std::shared_ptr<FakeCustomizer> c = nullptr)
    {
        auto* p = c ? new TSpTbxDockablePanelEx(docks, host.get(), c) : new TSpTbxDockablePanelEx(docks, host.get());
        p->SetPanelVisible(true);
        return p;
    }
    // Gives a panel without a customizer and without minimise or maximise handlers; a test that
    // needs the commands must call BindMinMax as well.
    TSpTbxDockablePanelEx* Docked(TDockArea a = TDockArea::Left)
    {
        TSpTbxDockablePanelEx* p = NewPanel();
        docks->DockPanel(p, docks->MultiDock(a), 0, 10000);
        return p;
    }
    // The main window's commands, as its factory binds them.
    void BindMinMax(TSpTbxDockablePanelEx* p, QWidget* strip)
    {
        // The panel is passed twice because it also carries the record of where it came from. The
        // last argument is false while settings load, so that the record just read is not replaced
        // by the current placement.
        p->SetOnMaximize([this](TSpTbxDockablePanelEx* x) { docks->MaximizeView(x, *x, !x->LoadingDP()); });
        // The strip is captured as a plain pointer, so it must still exist whenever the panel is
        // minimised through this handler.
        p->SetOnMinimize([this, strip](TSpTbxDockablePanelEx* x) { docks->MinimizeView(x, *x, !x->LoadingDP(), strip); });
    }
    // Sends one event directly to the widget, without hit testing and without a visible window.
    // The type argument lets a test build a drag from a press, a move and a release, each with its
    // own call.
    static void Press(QWidget* w, Qt::KeyboardModifiers mods, QEvent::Type type = QEvent::MouseButtonPress,
                      QPoint at = QPoint(2, 2))
    {
        // The buttons value is the state after the event, so a release reports none held, while a
        // press or a move reports the left button still down.
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QApplication::sendEvent(w, &e);
    }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> host;
    // Built on host and not deleted here; it must not be used once TearDown has reset host.
    TqvDockManager* docks = nullptr;
};

// Turns a menu into its items' object names with "-" for each separator, so one comparison checks
// order, grouping and completeness at once.
QStringList ItemNames(const QMenu* m)
{
    QStringList out;
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return out;
}

}  // namespace

// Numbering starts at 1 because SetUp reset the class. Nothing docks these two panels, so both are
// still in the temporary dock when they are checked.
TEST_F(PanelTest, ConstructionNamesCountsAndWaitsInTheTemporaryDock)
{
    auto* a = NewPanel();
    auto* b = NewPanel();
    EXPECT_EQ(a->objectName(), QStringLiteral("_dock_panel_1"));
    EXPECT_EQ(b->objectName(), QStringLiteral("_dock_panel_2"));
    EXPECT_EQ(a->PanelCreatorName(), QStringLiteral("MainReaderForm"));
    EXPECT_EQ(a->CurrentDock(), docks->TmpDock());
    EXPECT_EQ(TSpTbxDockablePanelEx::GroupList(), (QList<TSpTbxDockablePanelEx*>{a, b}));
    // -1 stands for no current view; creating panels does not make one of them current.
    EXPECT_EQ(TSpTbxDockablePanelEx::CurrentView(), -1);
    EXPECT_EQ(a->TitleColor(), tcNone);
    EXPECT_EQ(a->CaptionColor(), clNone);
    EXPECT_TRUE(a->CloseWithEscape);
    EXPECT_EQ(a->TmpMDCKSize, QPoint(20, 20));
    EXPECT_EQ(a->OldMDCKPos, -1);
    EXPECT_EQ(a->OldFloatSize, QPoint(100, 100));
    EXPECT_GE(a->TitleBarMaxSize(), 19);
    EXPECT_EQ(TSpTbxDockablePanelEx::GetCaptionColorScheme(), ccs2);  // read at unit start
    EXPECT_FALSE(TSpTbxDockablePanelEx::GetOverlayColorOnBorderItems());

    // The system item opens the caption bar; the view buttons sit before close.
    const QList<QAction*> bar = a->CaptionToolbar()->actions();
    // The system item is a widget placed in the toolbar, so it is found through the toolbar's
    // action for it, while the caption buttons are actions and can be looked up in the list
    // directly.
    EXPECT_EQ(a->CaptionToolbar()->widgetForAction(bar.first()), a->SystemItem());
    EXPECT_LT(bar.indexOf(a->MaxRestoreButton()), bar.indexOf(a->CloseButton()));
    EXPECT_LT(bar.indexOf(a->MinRestoreButton()), bar.indexOf(a->MaxRestoreButton()));
    EXPECT_EQ(a->SystemItem()->toolTip(), QStringLiteral("View options"));

    // Deleting a panel directly must take it out of both the static group list and the dock
    // manager, or either would keep a dangling pointer.
    delete a;
    EXPECT_EQ(TSpTbxDockablePanelEx::GroupList(), QList<TSpTbxDockablePanelEx*>{b});
    EXPECT_EQ(docks->FindPanel(QStringLiteral("_dock_panel_1")), nullptr);
}

// Enabled and checked states are brought up to date by OnSystemPopup, so the test calls it before
// it reads them after a change. The caption buttons follow the bound handlers at once.
TEST_F(PanelTest, SystemMenuEntriesAndTheirStates)
{
    auto* p = Docked();
    EXPECT_EQ(ItemNames(p->SystemMenu()),
              (QStringList{"rc_wctx_minimize", "rc_wctx_maximize", "rc_wctx_dockto", "rc_wctx_always_floating", "-",
                           "rc_wctx_caption_color", "rc_wctx_cc_screenlimits", "rc_wctx_minmax"}));
    EXPECT_EQ(ItemNames(p->CaptionColorMenuItem()),
              (QStringList{"rc_wctx_cc_no", "rc_wctx_cc_sch1", "rc_wctx_cc_sch2", "rc_wctx_cc_sch3", "rc_wctx_cc_scg4", "-"}));
    // Checked from the start, before any popup, because the scheme came from the settings.
    EXPECT_TRUE(p->MenuItem("rc_wctx_cc_sch2")->isChecked());
    EXPECT_EQ(p->MenuItem("rc_wctx_dockto")->data().toInt(), 5555);
    EXPECT_EQ(p->MenuItem("rc_wctx_always_floating")->text(), QStringLiteral("Always Floating (A)"));

    // Unbound events: items disabled, caption buttons hidden; bound: the reverse.
    p->OnSystemPopup();
    EXPECT_FALSE(p->MenuItem("rc_wctx_maximize")->isEnabled());
    EXPECT_FALSE(p->MenuItem("rc_wctx_minimize")->isEnabled());
    EXPECT_FALSE(p->MaxRestoreButton()->isVisible());
    QWidget strip;
    new QHBoxLayout(&strip);
    BindMinMax(p, &strip);
    // No popup is needed here: binding a handler shows its button immediately, whereas the menu
    // items stay disabled until the next OnSystemPopup.
    EXPECT_TRUE(p->MaxRestoreButton()->isVisible());
    EXPECT_TRUE(p->MinRestoreButton()->isVisible());
    p->OnSystemPopup();
    EXPECT_TRUE(p->MenuItem("rc_wctx_maximize")->isEnabled());
    EXPECT_FALSE(p->MenuItem("rc_wctx_maximize")->isChecked());

    // Maximise through the menu: the main window's command runs.
    p->MenuItem("rc_wctx_maximize")->trigger();
    EXPECT_TRUE(p->Maximized);
    EXPECT_EQ(p->CurrentDock(), docks->MultiDock(TDockArea::Main));
    p->OnSystemPopup();
    EXPECT_TRUE(p->MenuItem("rc_wctx_maximize")->isChecked());
    // The same command is a toggle: the second run restores the panel to the left dock it occupied
    // before it was maximised.
    p->MenuItem("rc_wctx_maximize")->trigger();
    EXPECT_FALSE(p->Maximized);
    EXPECT_EQ(p->CurrentDock(), docks->MultiDock(TDockArea::Left));
    // Minimising moves the panel into the strip as a child widget. It is restored with the caption
    // button instead of the menu, which shows that both lead to the same command.
    p->MenuItem("rc_wctx_minimize")->trigger();
    EXPECT_TRUE(p->Minimized);
    EXPECT_EQ(p->parentWidget(), &strip);
    p->MinRestoreButton()->trigger();
    EXPECT_FALSE(p->Minimized);

    // A null handler counts as unbound, so the button disappears again.
    p->SetOnMaximize(nullptr);
    EXPECT_FALSE(p->MaxRestoreButton()->isVisible());

    // Keep in screen: a click writes the opposite of the key.
    p->ScreenLimitsItem()->trigger();
    // The default passed to ReadBool is the opposite of the expected value, here and in the second
    // check, so a key that was never written makes the test fail.
    EXPECT_TRUE(iniFile->ReadBool("general", "keep.views.in.screen.limits", false));
    p->OnSystemPopup();
    EXPECT_TRUE(p->ScreenLimitsItem()->isChecked());
    p->ScreenLimitsItem()->trigger();
    EXPECT_FALSE(iniFile->ReadBool("general", "keep.views.in.screen.limits", true));
}

// Only p has a customizer, while q stands for the other open panels that a shared setting must
// reach as well.
TEST_F(PanelTest, AlwaysFloatingAndLocalButtonsCommands)
{
    auto c = std::make_shared<FakeCustomizer>();
    auto* p = NewPanel(c);
    auto* q = Docked();
    // The constructor has already handed the always-floating item to the customizer, before any
    // menu was opened.
    EXPECT_EQ(c->setupPanel, p);
    EXPECT_EQ(c->setupItem, p->FloatingMenuItem());
    docks->DockPanel(p, docks->MultiDock(TDockArea::Right), 0, -1);

    // trigger() flips a checkable item before its command runs. Setting the mark first makes the
    // next trigger go from checked to unchecked, which is the "off" command.
    p->FloatingMenuItem()->setChecked(true);
    p->FloatingMenuItem()->trigger();  // unchecks: always floating off
    EXPECT_FALSE(p->GetAlwaysFloat());
    p->FloatingMenuItem()->trigger();  // checks
    EXPECT_TRUE(p->GetAlwaysFloat());
    EXPECT_TRUE(p->Floating());
    // Docking is refused with false while the panel is set to always float; the setting has to be
    // cleared first.
    EXPECT_FALSE(docks->DockPanel(p, docks->MultiDock(TDockArea::Left), 0, -1));
    p->OnSystemPopup();
    EXPECT_TRUE(p->FloatingMenuItem()->isChecked());

    // A floating window whose caption lies off every screen comes back.
    p->FloatingWindow()->setGeometry(QRect(-5000, -5000, 300, 200));
    p->FloatingMenuItem()->setChecked(false);
    p->FloatingMenuItem()->trigger();
    const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(p->FloatingWindow()->pos(), wa.topLeft());

    // Local buttons: every panel, the key, and the main window's dock handling.
    EXPECT_FALSE(q->LocalMinimizeButton()->isVisible());
    p->MenuItem("rc_wctx_minmax")->trigger();
    EXPECT_TRUE(q->LocalMinimizeButton()->isVisible());
    EXPECT_TRUE(p->LocalMaximizeButton()->isVisible());
    EXPECT_TRUE(TSpTbxDockablePanelEx::GetShowMinMaxButtons());
    EXPECT_TRUE(iniFile->ReadBool("general", "minmaxbuttons", false));
    // One click gives one reset although two panels changed, because the call goes to the
    // customizer of the panel that was clicked.
    EXPECT_EQ(c->resets, 1);
    p->OnSystemPopup();
    EXPECT_TRUE(p->MenuItem("rc_wctx_minmax")->isChecked());
}

// The scheme is static, so a click in b's menu must also move the check mark in a's menu, without
// either menu being opened again.
TEST_F(PanelTest, CaptionColorSchemeAppliesToEveryPanel)
{
    auto* a = NewPanel();
    auto* b = NewPanel();
    b->MenuItem("rc_wctx_cc_scg4")->trigger();
    EXPECT_EQ(TSpTbxDockablePanelEx::GetCaptionColorScheme(), ccs4);
    EXPECT_TRUE(a->MenuItem("rc_wctx_cc_scg4")->isChecked());
    EXPECT_FALSE(a->MenuItem("rc_wctx_cc_sch2")->isChecked());
    // Highlighting alone applies it too, but only a click checks it.
    Q_EMIT a->CaptionColorMenuItem()->hovered(a->MenuItem("rc_wctx_cc_no"));
    EXPECT_EQ(TSpTbxDockablePanelEx::GetCaptionColorScheme(), ccsNone);
    // The mark and the scheme now differ on purpose: ccsNone is in force while the last clicked
    // item keeps its mark until a menu opens.
    for (TSpTbxDockablePanelEx* p : {a, b}) {
        EXPECT_FALSE(p->MenuItem("rc_wctx_cc_no")->isChecked());
        EXPECT_TRUE(p->MenuItem("rc_wctx_cc_scg4")->isChecked());
    }
}

// A scheme highlighted and left without a click stays in force (and is what
// the exit saves); the next time a panel's menu opens, its check mark shows
// that scheme, not the one clicked before. The last scheme has no item:
// none is checked then.
TEST_F(PanelTest, CaptionSchemeCheckShowsTheSchemeInForceWhenTheMenuOpens)
{
    auto* a = NewPanel();
    auto* b = NewPanel();
    // The order is significant: an item's index equals the number of its scheme, and the loop
    // below compares the two directly.
    const char* const items[] = {"rc_wctx_cc_no", "rc_wctx_cc_sch1", "rc_wctx_cc_sch2", "rc_wctx_cc_sch3",
                                 "rc_wctx_cc_scg4"};
    // A click comes first so that a mark exists which is out of date as soon as another scheme
    // takes over.
    a->MenuItem("rc_wctx_cc_sch3")->trigger();
    struct Case {
        const char* hovered;  // nullptr: the scheme comes from elsewhere
        TCaptionColorScheme inForce;
    };
    // The cases run one after the other on the same two panels, so each starts with the marks left
    // by the one before. For ccs1 only index 1 may be checked; for ccsCaptionAndBorder no index
    // from 0 to 4 matches, so all five must be clear.
    for (const Case& c : {Case{"rc_wctx_cc_sch1", ccs1}, Case{"rc_wctx_cc_no", ccsNone},
                          Case{nullptr, ccsCaptionAndBorder}}) {
        SCOPED_TRACE(int(c.inForce));
        if (c.hovered)
            Q_EMIT a->CaptionColorMenuItem()->hovered(a->MenuItem(c.hovered));
        else
            TSpTbxDockablePanelEx::ApplyCaptionColorScheme(c.inForce);
        // Stops here if the scheme did not change, since the marks would otherwise be compared
        // with a scheme that is not in force.
        ASSERT_EQ(TSpTbxDockablePanelEx::GetCaptionColorScheme(), c.inForce);
        for (TSpTbxDockablePanelEx* p : {a, b}) {
            p->OnSystemPopup();
            for (int tag = 0; tag < 5; ++tag)
                EXPECT_EQ(p->MenuItem(items[tag])->isChecked(), tag == int(c.inForce)) << items[tag];
        }
    }
}

// The submenu left with Escape leaves the panel's menu open; opened again
// from there, it shows the scheme its highlight put in force.
TEST_F(PanelTest, CaptionSchemeCheckFollowsWhenTheSubmenuOpensAgain)
{
    auto* a = NewPanel();
    a->MenuItem("rc_wctx_cc_sch3")->trigger();
    a->OnSystemPopup();
    Q_EMIT a->CaptionColorMenuItem()->hovered(a->MenuItem("rc_wctx_cc_sch1"));
    ASSERT_EQ(TSpTbxDockablePanelEx::GetCaptionColorScheme(), ccs1);
    // Only the submenu's own signal is sent, without another OnSystemPopup, so the marks must be
    // refreshed by the submenu as well as by the panel's menu.
    Q_EMIT a->CaptionColorMenuItem()->aboutToShow();
    EXPECT_TRUE(a->MenuItem("rc_wctx_cc_sch1")->isChecked());
    EXPECT_FALSE(a->MenuItem("rc_wctx_cc_sch3")->isChecked());
}

// Ctrl is the only modifier that floats the panel, and it has to work on the caption text as well
// as on the toolbar around it.
TEST_F(PanelTest, CtrlClickOnTheCaptionFloatsADockedPanel)
{
    struct Case {
        const char* what;
        Qt::KeyboardModifiers mods;
        bool onLabel;
        bool floats;
    };
    const Case cases[] = {{"ctrl on the toolbar", Qt::ControlModifier, false, true},
                          {"ctrl on the caption text", Qt::ControlModifier, true, true},
                          {"plain click", Qt::NoModifier, true, false},
                          {"shift click", Qt::ShiftModifier, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own panel, because one that has floated would no longer start out
        // docked.
        auto* p = Docked(TDockArea::Top);
        // An uncommon size, so that the floating size can only have been taken over from the
        // docked one.
        p->SetDockedClientSize({240, 130});
        // Events go straight to the target and skip hit testing, so the label and the toolbar are
        // tried separately.
        QWidget* target = c.onLabel ? static_cast<QWidget*>(p->CaptionLabel()) : p->CaptionToolbar();
        Press(target, c.mods);
        EXPECT_EQ(p->Floating(), c.floats);
        if (c.floats) {
            EXPECT_EQ(p->FloatingClientSize(), QSize(240, 130));
        }
        delete p;
    }
    // A maximised panel stays where it is.
    auto* m = Docked();
    QWidget strip;
    BindMinMax(m, &strip);
    m->MaximizeView();
    Press(m->CaptionToolbar(), Qt::ControlModifier);
    EXPECT_FALSE(m->Floating());
}

// Ghosting hides the client's direct children while a floating panel is dragged and shows them
// again afterwards. It must bring back only what it hid itself, or controls that a view keeps
// hidden would appear after a drag.
TEST_F(PanelTest, DraggingAFloatingPanelGhostsItsContents)
{
    auto c = std::make_shared<FakeCustomizer>();
    auto* p = NewPanel(c);
    auto* view = new QWidget;
    auto* lay = new QHBoxLayout(view);
    auto* shown = new QWidget;
    auto* hidden = new QWidget;
    lay->addWidget(shown);
    lay->addWidget(hidden);
    // Hidden by the view itself and one level below the client's children, so neither the ghost
    // nor its end may touch it.
    hidden->hide();
    auto* other = new QWidget;
    p->SetClientWidget(view);
    // A second direct child next to the view, which shows that ghosting is not limited to the
    // client widget that was set.
    p->Client()->layout()->addWidget(other);
    docks->FloatPanel(p, {100, 100}, {300, 200});

    // Leaves the button down on purpose, so the state during the drag can be checked; each use
    // needs a release afterwards. The pointer goes 28 pixels right and 10 down from the press.
    auto drag = [&] {
        Press(p->CaptionLabel(), Qt::NoModifier);
        Press(p->CaptionLabel(), Qt::NoModifier, QEvent::MouseMove, QPoint(30, 12));
    };
    drag();
    EXPECT_NE(p->FloatPos(), QPoint(100, 100));  // the window moved
    EXPECT_TRUE(p->MoveDragBool);
    EXPECT_TRUE(p->ChildrenHidden);
    // isHidden() tells a widget's own state and does not depend on its parents, so it separates a
    // widget that was hidden from one that merely sits in a window not shown.
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(other->isHidden());
    EXPECT_EQ(c->borderShown, 1);
    Press(p->CaptionLabel(), Qt::NoModifier, QEvent::MouseButtonRelease);
    EXPECT_FALSE(p->MoveDragBool);
    EXPECT_FALSE(p->ChildrenHidden);
    EXPECT_FALSE(view->isHidden());
    EXPECT_FALSE(other->isHidden());
    EXPECT_TRUE(hidden->isHidden());  // a grandchild is left alone
    EXPECT_EQ(c->borderHidden, 1);

    // An un-ghost without a ghost does not bring back what the view hid since.
    other->hide();
    p->DPUnGhost();
    EXPECT_TRUE(other->isHidden());
    other->show();

    // No ghosting while the layout initialises, nor for an always-floating panel.
    TSpTbxDockablePanelEx::SetLayoutinitializing(true);
    drag();
    EXPECT_FALSE(p->ChildrenHidden);
    Press(p->CaptionLabel(), Qt::NoModifier, QEvent::MouseButtonRelease);
    TSpTbxDockablePanelEx::SetLayoutinitializing(false);
    p->SetAlwaysFloat(true);
    drag();
    EXPECT_FALSE(p->ChildrenHidden);
    Press(p->CaptionLabel(), Qt::NoModifier, QEvent::MouseButtonRelease);

    // The controls timer brings the children back by itself.
    p->SetAlwaysFloat(false);
    p->DPGhost();
    EXPECT_TRUE(view->isHidden());
    // The shortened interval spares the test the normal wait and is set before the timers are
    // restarted.
    p->UnHideControlsTimer->setInterval(1);
    p->RestartGhostTimers();
    QElapsedTimer clock;
    clock.start();
    // The timer fires only while events are processed. The 5000 ms limit ends the loop if the
    // children never come back, so the check below fails instead of the test hanging.
    while (view->isHidden() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(view->isHidden());
    // The timer must stop once it has done its work, or it would go on firing for a panel that is
    // no longer ghosted.
    EXPECT_FALSE(p->UnHideControlsTimer->isActive());
}

// Covers writing, reading back, the values used for missing keys and which of two saved
// always-floating states wins. The record's sizes and positions all differ, so two keys mixed up
// would show.
TEST_F(PanelTest, SettingsRoundTripAndRestoreRecord)
{
    auto* p = Docked(TDockArea::Right);
    p->SetAlwaysFloat(true);
    p->OldMDCK = docks->MultiDock(TDockArea::Left);
    p->OldMDCKSize = {210, 320};
    p->OldMDCKRow = 1;
    p->OldMDCKPos = 140;
    p->OldFloatSize = {400, 300};
    p->OldFloatPos = {15, 25};
    // Braces are needed here: with parentheses the line would declare a function instead of an
    // object.
    TMemIniFile ini{QString()};
    p->SaveSettings(ini, "tlbx._bible_view_dock_1");
    // The list fixes the key names, their order and the format. Sizes are held in points, so x is
    // written as width and y as height: (210, 320) becomes width 210 and height 320. The dock is
    // saved by name, not by number.
    EXPECT_EQ(ini.ReadSectionValues("tlbx._bible_view_dock_1"),
              (QStringList{"always.floating=1", "Visible=1", "minmax.dp.Minimized=0", "minmax.dp.Maximized=0",
                           "minmax.dp.OldAlwaysFloating=0", "minmax.dp.OldFloating=0",
                           "minmax.dp.OldFloatSize.width=400", "minmax.dp.OldFloatSize.height=300",
                           "minmax.dp.OldFloatPos.x=15", "minmax.dp.OldFloatPos.y=25", "minmax.dp.OldMDCK.name=mdckLeft",
                           "minmax.dp.OldMDCKSize.width=210", "minmax.dp.OldMDCKSize.height=320",
                           "minmax.dp.OldMDCKRow=1", "minmax.dp.OldMDCKPos=140"}));

    auto* q = NewPanel();
    q->LoadSettings(ini, "tlbx._bible_view_dock_1");
    EXPECT_TRUE(q->GetAlwaysFloat());
    EXPECT_EQ(q->OldMDCK, docks->MultiDock(TDockArea::Left));
    EXPECT_EQ(q->OldMDCKSize, QPoint(210, 320));
    EXPECT_EQ(q->OldMDCKRow, 1);
    EXPECT_EQ(q->OldMDCKPos, 140);
    EXPECT_EQ(q->OldFloatPos, QPoint(15, 25));
    TMemIniFile again{QString()};
    q->SaveSettings(again, "tlbx._bible_view_dock_1");
    // Saving the loaded panel must give the same text, which also covers values not compared one
    // by one above.
    EXPECT_EQ(again.GetStrings(), ini.GetStrings());

    // Dock names are exact; anything else is the middle area. Missing keys
    // take their reading defaults.
    TMemIniFile names{QString()};
    names.WriteString("s", "minmax.dp.OldMDCK.name", "mdckleft");
    q->LoadSettings(names, "s");
    EXPECT_EQ(q->OldMDCK, docks->MultiDock(TDockArea::Main));
    EXPECT_FALSE(q->GetAlwaysFloat());
    EXPECT_EQ(q->OldMDCKPos, -1);
    // The reading default differs from a new panel's (100, 100): loading a section without the
    // keys overwrites the size with zeros instead of leaving it alone.
    EXPECT_EQ(q->OldFloatSize, QPoint(0, 0));
    names.WriteString("s", "minmax.dp.OldMDCK.name", "mdckTmp");
    q->LoadSettings(names, "s");
    EXPECT_EQ(q->OldMDCK, docks->MultiDock(TDockArea::Main));

    // A stale record (view restored since) does not undo "always floating".
    TMemIniFile stale{QString()};
    // The two saved states disagree and there is no Minimized key, so the panel's own
    // "always.floating" decides.
    stale.WriteBool("s", "always.floating", true);
    stale.WriteBool("s", "minmax.dp.OldFloating", true);
    stale.WriteBool("s", "minmax.dp.OldAlwaysFloating", false);
    q->LoadSettings(stale, "s");
    EXPECT_TRUE(q->GetAlwaysFloat());
    // While minimised the record's state is the panel's own.
    stale.WriteBool("s", "minmax.dp.Minimized", true);
    // Only the Minimized key was added since the previous load, yet the answer turns from true to
    // false, because the recorded old state now counts instead of the panel's own key.
    q->LoadSettings(stale, "s");
    EXPECT_FALSE(q->GetAlwaysFloat());
}

// A saved minimised state can be carried out only by a handler. With none bound the flag is kept;
// with one bound, loading calls it.
TEST_F(PanelTest, SavedMinimisedIsMinimisedAgainOnlyWhenBound)
{
    TMemIniFile ini{QString()};
    ini.WriteBool("s", "minmax.dp.Minimized", true);
    ini.WriteString("s", "minmax.dp.OldMDCK.name", "mdckBottom");
    ini.WriteInteger("s", "minmax.dp.OldMDCKSize.width", 300);
    ini.WriteInteger("s", "minmax.dp.OldMDCKSize.height", 90);

    auto* unbound = NewPanel();
    unbound->LoadSettings(ini, "s");
    EXPECT_TRUE(unbound->Minimized);  // kept as read, nothing raised

    QWidget strip;
    strip.setObjectName("tlbxMinViews");
    new QHBoxLayout(&strip);
    auto* p = NewPanel();
    bool loadingSeen = false;
    // Used instead of BindMinMax to note whether the loading flag is set during the call, because
    // that flag decides if the record is overwritten.
    p->SetOnMinimize([&](TSpTbxDockablePanelEx* x) {
        loadingSeen = x->LoadingDP();
        docks->MinimizeView(x, *x, !x->LoadingDP(), &strip);
    });
    p->LoadSettings(ini, "s");
    EXPECT_TRUE(loadingSeen);
    EXPECT_TRUE(p->Minimized);
    EXPECT_EQ(p->parentWidget(), &strip);
    EXPECT_FALSE(p->LoadingDP());
    // The record read from the layout survived the minimise: restoring docks
    // it where the layout says.
    p->MinimizeView();
    EXPECT_EQ(p->CurrentDock(), docks->MultiDock(TDockArea::Bottom));
    EXPECT_EQ(p->DockedClientSize(), QSize(300, 90));
}

// A locally minimised panel has to be opened up before a view command acts on it, otherwise the
// local state would outlive the command.
TEST_F(PanelTest, ViewCommandsUndoTheLocalStateFirst)
{
    auto* a = Docked();
    auto* b = Docked();
    int maximized = 0;
    // This handler only counts and does not maximise anything, so both ways of giving the command
    // can be tried in a row on the same panel.
    a->SetOnMaximize([&](TSpTbxDockablePanelEx*) { ++maximized; });
    a->LocalMinimizeClick();
    EXPECT_TRUE(a->GetLocalMinRestore());
    // Local minimising must leave the caption showing, since the button to restore the panel sits
    // there.
    EXPECT_FALSE(a->CaptionDock()->isHidden());
    a->MaximizeView();
    EXPECT_FALSE(a->GetLocalMinRestore());
    EXPECT_EQ(maximized, 1);
    // A double click on the caption is the maximise command.
    Press(a->CaptionLabel(), Qt::NoModifier, QEvent::MouseButtonDblClick);
    EXPECT_EQ(maximized, 2);

    // Local maximise shows the caption; restoring returns to the global switch.
    g_ShowCaptionWhenDockedGlobal = false;
    b->SetCaptionVisible(false);
    b->LocalMaximizeClick();
    EXPECT_TRUE(b->CaptionVisible());
    b->LocalMaximizeClick();
    EXPECT_FALSE(b->CaptionVisible());
    EXPECT_TRUE(b->CaptionDock()->isHidden());
    // The switch is a global that SetUp does not touch, so it is put back for the tests that
    // follow.
    g_ShowCaptionWhenDockedGlobal = true;

    b->LocalMinimizeClick();
    b->Close();
    EXPECT_FALSE(b->GetLocalMinRestore());
    EXPECT_FALSE(b->PanelVisible());
}

// A panel may exist without a customizer. Each dock-to entry point must then do nothing harmful,
// and the queries must answer false instead of reaching for a missing object.
TEST_F(PanelTest, WithoutCustomizerTheDockToPartsAnswerFalse)
{
    auto* p = Docked();
    // With no menu to wait for, the popup counts as done straight away.
    p->DockToPopup();
    EXPECT_TRUE(p->DockPopupDone);
    EXPECT_FALSE(p->GetPopupDoneProcessing());
    EXPECT_FALSE(p->GetRecentView());
    EXPECT_FALSE(p->GetWasCanceled());
    Q_EMIT p->DockToMenu()->aboutToShow();
    Q_EMIT p->DockToMenu()->aboutToHide();
    EXPECT_TRUE(p->DockToMenu()->actions().isEmpty());
    // There is no answer to carry out, so the panel must still be in the left dock where it
    // started.
    p->CloseDockToPopup();
    EXPECT_EQ(p->CurrentDock(), docks->MultiDock(TDockArea::Left));
    p->DPGhost();  // no border cue to show; the children still hide
    EXPECT_TRUE(p->ChildrenHidden);
    p->DPUnGhost();
}

TEST_F(PanelTest, DockToAnswersArePlacedWithACustomizer)
{
    auto c = std::make_shared<FakeCustomizer>();
    auto* p = NewPanel(c);
    // Starts in the state that normally refuses docking, so the docked answer below has to lift it
    // first.
    p->SetAlwaysFloat(true);
    docks->FloatPanel(p, {0, 0}, {200, 100});

    // The answers are read from the customizer at each call, so changing result is enough to move
    // from one case to the next.
    c->result = prNone;
    EXPECT_TRUE(p->GetWasCanceled());
    c->result = prRecent;
    EXPECT_TRUE(p->GetRecentView());
    EXPECT_TRUE(p->GetPopupDoneProcessing());

    // Docked into the first cell of the left column: always floating ends.
    TSpTBXMultiDock* left = docks->MultiDock(TDockArea::Left);
    c->result = prDocked;
    c->mdck = left;
    c->acol = 0;
    // The rectangle is in screen coordinates. Its size, 100 by 250, is what the panel must take
    // over as TmpMDCKSize.
    c->screenRect = QRect(left->mapToGlobal(QPoint(0, 0)), QSize(100, 250));
    p->CloseDockToPopup();
    EXPECT_TRUE(p->DockPopupDone);
    EXPECT_FALSE(p->GetAlwaysFloat());
    EXPECT_EQ(p->CurrentDock(), left);
    EXPECT_EQ(p->TmpMDCKSize, QPoint(100, 250));
    EXPECT_FALSE(p->TmpMDCKVisible);  // it was floating

    // A menu opened from the panel's own caption places at once on closing.
    c->manual = false;
    c->result = prAlwaysFloated;
    Q_EMIT p->DockToMenu()->aboutToShow();
    Q_EMIT p->DockToMenu()->aboutToHide();
    EXPECT_EQ(c->filled, 1);
    EXPECT_EQ(c->closed, 1);
    EXPECT_TRUE(p->GetAlwaysFloat());
}

// The texts are spoiled first, so a correct text afterwards can only have come from DoTranslate.
TEST_F(PanelTest, TranslationResetsTextsAndHints)
{
    auto* p = NewPanel();
    p->MenuItem("rc_wctx_dockto")->setText("x");
    p->MenuItem("rc_wctx_cc_sch1")->setText("y");
    p->MaxRestoreButton()->setToolTip("z");
    p->DoTranslate();
    EXPECT_EQ(p->MenuItem("rc_wctx_dockto")->text(), QStringLiteral("Dock to"));
    EXPECT_EQ(p->MenuItem("rc_wctx_cc_sch1")->text(), QStringLiteral("Color scheme 1"));
    EXPECT_EQ(p->MaxRestoreButton()->toolTip(), QStringLiteral("Maximize/Restore this view"));
    EXPECT_EQ(p->LocalMinimizeButton()->toolTip(), QStringLiteral("Locally Minimize/Restore this view"));
}

// Needs no fixture: the rule is a static function that gets the work area as an argument, so the
// results do not depend on the real screen.
TEST(FloatingWindowEx, KeepsItselfOnScreen)
{
    const QRect wa(0, 0, 1920, 1040);
    struct Case {
        const char* what;
        QRect wanted;
        // False asks only for a 20 pixel remainder to stay reachable; true keeps the whole window
        // inside the work area.
        bool keep;
        QPoint want;
    };
    // Without keep, the limits are 1920 - 20 = 1900 and 1040 - 20 = 1020 on the right and bottom,
    // and 20 - 400 = -380 and 20 - 300 = -280 on the left and top. With keep, they are 1920 - 400
    // = 1520, 1040 - 300 = 740 and 0. The 2500 wide window would need 1920 - 2500 = -580, so the
    // left limit must win to give 0.
    const Case cases[] = {
        {"inside stays", {100, 100, 400, 300}, false, {100, 100}},
        {"off the right: 20 px stay", {1950, 100, 400, 300}, false, {1900, 100}},
        {"off the bottom", {100, 2000, 400, 300}, false, {100, 1020}},
        {"off the left", {-1000, 100, 400, 300}, false, {-380, 100}},
        {"off the top", {100, -900, 400, 300}, false, {100, -280}},
        {"just 20 px on the right edge", {1900, 100, 400, 300}, false, {1900, 100}},
        {"kept in: right edge pulled in", {1700, 100, 400, 300}, true, {1520, 100}},
        {"kept in: bottom", {100, 900, 400, 300}, true, {100, 740}},
        {"kept in: left and top", {-50, -60, 400, 300}, true, {0, 0}},
        {"kept in: wider than the screen keeps its left at 0", {500, 0, 2500, 300}, true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect got = TTBXFloatingWindowParentEx::KeepOnScreen(c.wanted, c.keep, wa);
        EXPECT_EQ(got.topLeft(), c.want);
        // The window may only be moved; one too large for the screen keeps its size.
        EXPECT_EQ(got.size(), c.wanted.size());
    }
}

// Checks that floating a panel really applies the rule above with the real screen, and that the
// setting is read again at each float, since the panel is not recreated in between.
TEST_F(PanelTest, FloatingWindowUsesTheScreenLimitsSetting)
{
    auto* p = NewPanel();
    const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
    docks->FloatPanel(p, {wa.right() + 500, wa.top() + 10}, {200, 100});
    EXPECT_NE(qobject_cast<TTBXFloatingWindowParentEx*>(p->FloatingWindow()), nullptr);
    // Left plus width is used because QRect::right() is one less: for a width of 1920 from 0 it
    // gives 1919, while the expected x is 1900.
    EXPECT_EQ(p->FloatPos().x(), wa.left() + wa.width() - 20);
    iniFile->WriteBool("general", "keep.views.in.screen.limits", true);
    docks->FloatPanel(p, {wa.right() + 500, wa.top() + 10}, {200, 100});
    EXPECT_EQ(p->FloatingWindow()->geometry().right(), wa.right());
}

namespace {

// A view with one action whose shortcut is Ctrl+K, and a control inside.
struct FakeView {
    // The action and the control are children of the frame and go with it. There is no destructor,
    // so each frame has to be handed to a panel. The member order matters too, because the frame
    // must exist before it can be their parent.
    QWidget* frame = new QWidget;
    QAction* act = new QAction(frame);
    QWidget* control = new QWidget(frame);
    FakeView()
    {
        act->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
        new QHBoxLayout(frame);
        frame->layout()->addWidget(control);
    }
};

// Escape goes to the control first: one that takes it keeps it.
class EscapeEater : public QWidget {
protected:
    // Accepting the event stops it here; a plain widget ignores the key, and Qt then offers it to
    // the parent.
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
};

// Delivers the key at once and without modifiers. The target may also be a window object, which
// the floating window test uses.
void SendKey(QObject* to, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

}  // namespace

// Two rules with different reach are checked: activation turns off only panels of the same group,
// while shortcuts are live in one view at a time across all groups.
TEST_F(PanelTest, ActivationDeactivatesTheGroupAndSwitchesShortcuts)
{
    auto* a = NewPanel();
    auto* b = NewPanel();
    auto* c = NewPanel();
    c->SetGroupIndex(1);
    FakeView va, vb, vc;
    for (auto [p, v] : {std::pair{a, &va}, {b, &vb}, {c, &vc}}) {
        p->SetClientWidget(v->frame);
        p->AppObject = v->frame;
    }
    QStringList raised;
    for (auto* p : {a, b, c})
        p->OnActivated = [&raised](TSpTbxDockablePanelEx* x) { raised << x->objectName(); };

    const QKeySequence k(QStringLiteral("Ctrl+K"));
    c->SetActive(true);
    a->SetActive(true);
    EXPECT_TRUE(a->Active());
    EXPECT_TRUE(c->Active());  // another group
    EXPECT_EQ(va.act->shortcut(), k);
    EXPECT_TRUE(vb.act->shortcut().isEmpty());
    // c is still active in its own group and yet has lost its shortcut, or Ctrl+K would be
    // ambiguous between the views.
    EXPECT_TRUE(vc.act->shortcut().isEmpty());
    b->SetActive(true);
    EXPECT_FALSE(a->Active());
    EXPECT_EQ(vb.act->shortcut(), k);
    EXPECT_TRUE(va.act->shortcut().isEmpty());
    // Every call is reported, the quiet deactivation of the others is not.
    b->SetActive(true);
    b->SetActive(false);
    // The five entries are c, a, b from the first activations, then b for the repeated true and b
    // for the false. When b took over from a, no second a was added.
    EXPECT_EQ(raised, (QStringList{c->objectName(), a->objectName(), b->objectName(), b->objectName(), b->objectName()}));

    // While an entry box has the keys, no view's shortcut is live; the next
    // activation gives the view its keys back.
    TSpTbxDockablePanelEx::SetThisDPActionListAllOff(b);
    EXPECT_EQ(TSpTbxDockablePanelEx::CurrentView(), -1);
    EXPECT_TRUE(vb.act->shortcut().isEmpty());
    TSpTbxDockablePanelEx::SetThisDPActionListOnRestOff(b);
    EXPECT_EQ(vb.act->shortcut(), k);
    // A layout rebuild clears the cache: the views that survive it get
    // their shortcuts back, and the next activation switches them again
    // (regression: they used to lose them for good).
    TSpTbxDockablePanelEx::SetThisDPActionListAllOff(b);
    TSpTbxDockablePanelEx::ClearAllActionListShortcuts();
    EXPECT_EQ(TSpTbxDockablePanelEx::CurrentView(), -1);
    EXPECT_EQ(va.act->shortcut(), k);
    EXPECT_EQ(vb.act->shortcut(), k);
    // Both shortcuts are live after the clearing, so this also shows that the cache fills again
    // from that state.
    TSpTbxDockablePanelEx::SetThisDPActionListOnRestOff(a);
    EXPECT_EQ(va.act->shortcut(), k);
    EXPECT_TRUE(vb.act->shortcut().isEmpty());
    // An action that goes while its shortcut is kept aside leaves the cache
    // without harm.
    vc.act->setShortcut(k);
    TSpTbxDockablePanelEx::SetThisDPActionListOnRestOff(b);
    // Only the action is deleted and its view stays. The next call switches that very view on, so
    // a pointer kept without checking would be used after the delete.
    delete vc.act;
    TSpTbxDockablePanelEx::SetThisDPActionListOnRestOff(c);
}

// The user need not click a caption: focus or a mouse press anywhere inside a view, however deep,
// has to make its panel the active one.
TEST_F(PanelTest, FocusOrAClickInAViewActivatesItsPanel)
{
    auto* a = NewPanel();
    auto* b = NewPanel();
    FakeView va, vb;
    a->SetClientWidget(va.frame);
    b->SetClientWidget(vb.frame);
    // A control made after the view was placed is watched too.
    auto* late = new QWidget(vb.control);
    b->SetActive(true);

    // Focus events are sent by hand because the host is never shown and could not get real focus.
    // The sender keeps ownership, so one object serves all the calls.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(va.control, &in);
    EXPECT_TRUE(a->Active());
    EXPECT_FALSE(b->Active());
    QApplication::sendEvent(late, &in);
    EXPECT_TRUE(b->Active());
    EXPECT_FALSE(a->Active());
    Press(va.control, Qt::NoModifier);
    EXPECT_TRUE(a->Active());
    Press(b->CaptionLabel(), Qt::NoModifier);
    // Ends the press, so the panel does not go on believing that a drag may follow.
    Press(b->CaptionLabel(), Qt::NoModifier, QEvent::MouseButtonRelease);
    EXPECT_TRUE(b->Active());

    // Closing another view does not stop this one's controls.
    delete NewPanel();
    QApplication::sendEvent(va.control, &in);
    EXPECT_TRUE(a->Active());
}

TEST_F(PanelTest, EscapeNoControlTookAsksToCloseTheView)
{
    auto* p = NewPanel();
    p->SetCaption(QStringLiteral("John 3"));
    FakeView v;
    auto* eater = new EscapeEater;
    v.frame->layout()->addWidget(eater);
    p->SetClientWidget(v.frame);
    QStringList asked;
    int answer = IDCANCEL;
    // Stands in for the message box, so no dialog blocks the test. It reads answer by reference,
    // which lets each case set its own reply.
    TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
        asked << text;
        return answer;
    });
    struct Case {
        const char* what;
        QWidget* at;
        bool closeWithEscape;
        int answer;
        bool asks, closes;
    };
    // The closing case has to stay last: it hides the panel, and every pass expects the panel to
    // be visible right after the key.
    const Case cases[] = {
        {"a control that takes Escape keeps it", eater, true, IDOK, false, false},
        {"Cancel keeps the view", v.control, true, IDCANCEL, true, false},
        {"not for views that do not close with Escape", v.control, false, IDOK, false, false},
        {"OK closes the view after the key", v.control, true, IDOK, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        answer = c.answer;
        p->CloseWithEscape = c.closeWithEscape;
        SendKey(c.at, Qt::Key_Escape);
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
        EXPECT_TRUE(p->PanelVisible());  // not yet: the close is posted
        // Runs the posted close. Closing within the key event would tear down the view while its
        // control is still handling that key.
        QCoreApplication::processEvents();
        EXPECT_EQ(p->PanelVisible(), !c.closes);
    }
    // The list is cleared for each case, so this is the question from the last one, with the
    // panel's caption in quotes.
    EXPECT_EQ(asked.value(0), QStringLiteral("'John 3'\nWould you like to close this view?"));
}

// A floating view is a window of its own, so the main window would not see its keys. They are
// passed on through a static handler, which can mark a key as used by setting it to 0.
TEST_F(PanelTest, FloatingViewHandsItsKeysToTheMainWindow)
{
    auto* p = NewPanel();
    FakeView v;
    p->SetClientWidget(v.frame);
    docks->FloatPanel(p, {100, 100}, {300, 200});
    auto* w = qobject_cast<TTBXFloatingWindowParentEx*>(p->FloatingWindow());
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->windowHandle());
    QList<int> seen;
    bool consume = false;
    // The handler is static and refers to locals of this test, so it must be cleared before the
    // test returns.
    TTBXFloatingWindowParentEx::MainFormKeyDown = [&](QObject* sender, int& key, Qt::KeyboardModifiers) {
        EXPECT_EQ(sender, w);
        seen << key;
        if (consume)
            key = 0;
    };
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(w->FormKeyDown(&press));
    consume = true;
    EXPECT_TRUE(w->FormKeyDown(&press));
    // Sent to the window object and not to a widget, the way keys arrive from the platform. The
    // handler still consumes keys at this point.
    SendKey(w->windowHandle(), Qt::Key_F5);  // the window sees keys before its controls
    EXPECT_EQ(seen, (QList<int>{Qt::Key_S, Qt::Key_S, Qt::Key_F5}));
    // A failing handler is ignored.
    TTBXFloatingWindowParentEx::MainFormKeyDown = [](QObject*, int&, Qt::KeyboardModifiers) { throw 1; };
    EXPECT_FALSE(w->FormKeyDown(&press));
    TTBXFloatingWindowParentEx::MainFormKeyDown = nullptr;
}

// Runs in scheme 2 from SetUp. A panel's colour is kept as a hue and drawn at a luma that depends
// on its state: 205 when inactive, 160 when active.
TEST_F(PanelTest, CaptionColoursFollowTheActiveState)
{
    auto* a = NewPanel();
    auto* b = NewPanel();
    const TColor red = RGB(200, 0, 0), green = RGB(0, 160, 0);
    a->SetCaptionColor(red);
    b->SetCaptionColor(green);
    EXPECT_EQ(a->DrawColor(), GlobalUtils::SetLuma(red, 205));  // inactive
    a->SetActive(true);
    EXPECT_EQ(a->DrawColor(), GlobalUtils::SetLuma(red, 160));
    EXPECT_EQ(a->CaptionTextColor(), clWindowText);
    // The others take the active panel's colour, darker, for their text.
    EXPECT_EQ(b->CaptionTextColor(), GlobalUtils::SetLuma(red, 90));
    EXPECT_EQ(b->DrawColor(), GlobalUtils::SetLuma(green, 205));
    // No colour keeps the drawing colour there is.
    a->SetCaptionColor(clNone);
    EXPECT_EQ(a->DrawColor(), GlobalUtils::SetLuma(red, 160));
    // Scheme 0 leaves the text to the skin.
    TSpTbxDockablePanelEx::ApplyCaptionColorScheme(ccsNone);
    EXPECT_EQ(b->CaptionTextColor(), g_clSknWindowText);
    // Checked with a active and then inactive, so the skin's colour is used in both states.
    b->SetActive(true);
    EXPECT_EQ(a->CaptionTextColor(), g_clSknWindowText);
}

TEST_F(PanelTest, CaptionPaintingInTheSchemes)
{
    auto* a = Docked(TDockArea::Left);
    a->SetCaptionColor(RGB(0, 0, 200));
    a->resize(300, 200);
    // Paints the caption into an image by calling the drawing method directly, so pixels can be
    // compared without showing a window. The black fill gives untouched pixels a known value.
    auto paint = [&](TSpTbxDockablePanelEx* p, int width = 0) {
        QImage img(QSize(width ? width : p->CaptionDock()->width(), p->CaptionDock()->height()),
                   QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter painter(&img);
        p->DrawCaptionPanel(painter);
        return img;
    };
    a->CaptionDock()->resize(200, 19);

    // Scheme 4: a raised frame in the drawing colour at top and left.
    TSpTbxDockablePanelEx::ApplyCaptionColorScheme(ccs4);
    QImage img = paint(a);
    // One pixel in the leftmost column and one in the top row are enough to show both sides of the
    // frame.
    EXPECT_EQ(QColor(img.pixel(0, 5)), ToQColor(a->DrawColor()));
    EXPECT_EQ(QColor(img.pixel(5, 0)), ToQColor(a->DrawColor()));

    // Scheme 0: only the inactive caption is washed out.
    TSpTbxDockablePanelEx::ApplyCaptionColorScheme(ccsNone);
    const QColor inactive = QColor(paint(a).pixel(50, 5));
    a->SetActive(true);
    const QColor active = QColor(paint(a).pixel(50, 5));
    EXPECT_GT(inactive.lightness(), active.lightness());

    // Scheme 1 keeps one striped bitmap per size and colours, at most 16.
    TSpTbxDockablePanelEx::ApplyCaptionColorScheme(ccs1);
    paint(a);
    paint(a);
    EXPECT_EQ(a->CaptionBitmapCount(), 1);
    // Twenty new widths, 100 to 119, together with the first bitmap would make 21 entries, which
    // is more than the cache may hold; the count must stop at 16.
    for (int w = 100; w < 120; ++w) {
        a->CaptionDock()->resize(w, 19);
        paint(a);
    }
    EXPECT_EQ(a->CaptionBitmapCount(), 16);
    img = paint(a);
    EXPECT_NE(img.pixel(60, 2), img.pixel(60, 3));  // stripes on every second row

    // Scheme 5: a thin border around docked panels only.
    TSpTbxDockablePanelEx::ApplyCaptionColorScheme(ccsCaptionAndBorder);
    EXPECT_EQ(a->layout()->contentsMargins().left(), 2);
    // The margin has to drop from 2 to 0 through the floating alone, as the scheme is not applied
    // again.
    docks->FloatPanel(a, {100, 100}, {300, 200});
    EXPECT_EQ(a->layout()->contentsMargins().left(), 0);
    TSpTbxDockablePanelEx::ApplyCaptionColorScheme(ccs3);
}

// Icons are compared by cache key: copies of one icon share the key, so a different key means that
// another icon was set.
TEST_F(PanelTest, CaptionButtonsShowTheRestoreGlyphWhileInTheirState)
{
    QWidget strip;
    new QHBoxLayout(&strip);
    auto* p = Docked();
    BindMinMax(p, &strip);
    const qint64 maxIcon = p->MaxRestoreButton()->icon().cacheKey();
    p->MaximizeView();
    EXPECT_NE(p->MaxRestoreButton()->icon().cacheKey(), maxIcon);
    // Restores the panel first, so the minimise glyph is taken from its normal state.
    p->MaximizeView();
    const qint64 minIcon = p->MinRestoreButton()->icon().cacheKey();
    p->MinimizeView();
    EXPECT_NE(p->MinRestoreButton()->icon().cacheKey(), minIcon);
}

// The caption showed "K|V" for "KJV": the strip was one fixed height while
// the toolbar around the label took its margins from it, so the label ended
// above the descenders.
TEST_F(PanelTest, CaptionTextIsNotCutBelowTheBaseline)
{
    // The menu font is set for the whole application, so it is kept here and put back at the end
    // of each pass.
    const QFont menuFont = QApplication::font("QMenu");
    struct Case {
        const char* what;
        int pixelSize;  // of the menu font the caption uses; 0 = as it is
        bool floating;
    };
    const Case cases[] = {
        {"the desktop's font, docked", 0, false},
        {"the desktop's font, floating", 0, true},
        {"a large font, docked", 22, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.pixelSize > 0) {
            QFont big = menuFont;
            // The large font must be in place before the panel is created, so that the caption is
            // built with it.
            big.setPixelSize(k.pixelSize);
            QApplication::setFont(big, "QMenu");
        }
        auto* p = Docked(TDockArea::Left);
        p->SetCaption(QStringLiteral("John 3:16 (KJV) gjpqy_"));
        if (k.floating)
            docks->FloatPanel(p, {100, 100}, {300, 200});
        // The label gets its final height only when the layout has run, which takes a shown window
        // and processed events.
        host->show();
        QApplication::processEvents();

        const TqvElidedLabel* label = p->CaptionLabel();
        const QFontMetrics fm(label->font());
        ASSERT_TRUE(label->isVisible());
        // The height of the font metrics is ascent plus descent, so a label at least that tall has
        // room for letters such as g and y.
        EXPECT_GE(label->height(), fm.height()) << "ascent " << fm.ascent() << ", descent " << fm.descent();
        // Nothing around the label clips it either.
        const QRect inStrip(label->mapTo(p->CaptionDock(), QPoint(0, 0)), label->size());
        // A label that is tall enough could still reach past the strip, so its rectangle is
        // translated into the strip's coordinates and must lie fully inside.
        EXPECT_TRUE(p->CaptionDock()->rect().contains(inStrip))
            << inStrip.y() << "+" << inStrip.height() << " in " << p->CaptionDock()->height();
        delete p;
        QApplication::setFont(menuFont, "QMenu");
    }
}
