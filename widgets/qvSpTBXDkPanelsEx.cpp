#include "qvSpTBXDkPanelsEx.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvQtColors.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

// One per program: what the panels share.
struct TUnitState {
    bool started = false;
    QList<TSpTbxDockablePanelEx*> groupList;  // live panels, creation order
    int currentView = -1;                     // index of the panel whose shortcuts are live
    int dpCount = 0;                          // for the default names "_dock_panel_" + n
    TCaptionColorScheme captionColorScheme = ccs3;
    bool showLocalMinMaxButtons = false;
    bool enableLocalMinMaxButtons = false;
    bool overlayColorOnBorderIcons = false;
    bool layoutInitializing = false;
    // Raised while a panel is constructed, loads its settings, runs a system
    // menu command or is placed by the dock-to menu: no ghosting meanwhile.
    bool loadOrMenuDock = false;
    // Shortcuts taken away from the actions of views that are not current.
    QHash<QAction*, QList<QKeySequence>> actionShortCutCache;
    // Every control watched for focus, of all panels.
    QList<QPointer<TControlWindowProc>> hookObjs;
};

TUnitState& Unit()
{
    static TUnitState s;
    if (!s.started) {
        s.started = true;
        const int scheme = _confInt(QStringLiteral("caption.color.scheme3"), QString(), 3);
        s.captionColorScheme = scheme >= ccsNone && scheme <= ccsCaptionAndBorder ? TCaptionColorScheme(scheme) : ccs3;
        s.showLocalMinMaxButtons = _confBool(QStringLiteral("minmaxbuttons"), QString(), false);
    }
    return s;
}

// Raises the unit's menu/load flag for a scope and puts back what it was.
class TLoadOrMenuDock {
public:
    TLoadOrMenuDock() : FOld(Unit().loadOrMenuDock) { Unit().loadOrMenuDock = true; }
    ~TLoadOrMenuDock() { Unit().loadOrMenuDock = FOld; }

private:
    bool FOld;
};

const QString kScreenLimitsKey = QStringLiteral("keep.views.in.screen.limits");
const QString kMinMaxButtonsKey = QStringLiteral("minmaxbuttons");

enum : int { tagAlwaysFloating = 1, tagLocalButtons = 2, tagMaximize = 3, tagMinimize = 4, tagDockTo = 5555 };

QAction* NamedAction(QObject* parent, const QString& key, int tag)
{
    auto* a = new QAction(_rcw(key), parent);
    a->setObjectName(key);
    a->setData(tag);
    return a;
}

}  // namespace

// ---- TTBXFloatingWindowParentEx ----

TTBXFloatingWindowParentEx::TTBXFloatingWindowParentEx(QWidget* parent) : TSpTBXFloatingWindowParent(parent) {}

QRect TTBXFloatingWindowParentEx::KeepOnScreen(const QRect& wanted, bool keepInScreen, const QRect& workArea)
{
    QRect r = wanted;
    // Edges as exclusive right and bottom, as the work area reports them.
    const int waL = workArea.left(), waT = workArea.top();
    const int waR = workArea.left() + workArea.width(), waB = workArea.top() + workArea.height();
    if (keepInScreen) {
        if (r.left() + r.width() > waR)
            r.moveLeft(waR - r.width());
        if (r.top() + r.height() > waB)
            r.moveTop(waB - r.height());
        if (r.left() < waL)
            r.moveLeft(waL);
        if (r.top() < waT)
            r.moveTop(waT);
        return r;
    }
    const int margin = 20;
    if (r.left() > waR - margin)
        r.moveLeft(waR - margin);
    if (r.top() > waB - margin)
        r.moveTop(waB - margin);
    if (r.left() + r.width() < waL + margin)
        r.moveLeft(waL + margin - r.width());
    if (r.top() + r.height() < waT + margin)
        r.moveTop(waT + margin - r.height());
    return r;
}

QRect TTBXFloatingWindowParentEx::ConstrainGeometry(const QRect& wanted) const
{
    const bool keep = _confBool(kScreenLimitsKey, QString(), false);
    // Kept in screen: the monitor the reader drags on; otherwise the monitor
    // that holds the new top-left corner.
    const QRect wa = TqvDockManager::WorkAreaAt(keep ? QCursor::pos() : wanted.topLeft());
    return KeepOnScreen(wanted, keep, wa);
}

TTBXFloatingWindowParentEx::TKeyDownEvent TTBXFloatingWindowParentEx::MainFormKeyDown;

void TTBXFloatingWindowParentEx::showEvent(QShowEvent* e)
{
    TSpTBXFloatingWindowParent::showEvent(e);
    // Key preview: the window sees every key before the focused control.
    if (!FKeyPreview && windowHandle()) {
        windowHandle()->installEventFilter(this);
        FKeyPreview = true;
    }
}

bool TTBXFloatingWindowParentEx::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == windowHandle() && e->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(e)))
        return true;
    return TSpTBXFloatingWindowParent::eventFilter(watched, e);
}

bool TTBXFloatingWindowParentEx::FormKeyDown(QKeyEvent* e)
{
    if (!MainFormKeyDown)
        return false;
    int key = e->key();
    try {
        MainFormKeyDown(this, key, e->modifiers());
    } catch (const std::exception& ex) {
        // The main window's failure is its own: the key counts as not taken,
        // so the floating window handles it as usual.
        debug(QStringLiteral("Floating window: the main window's key handler failed: ") +
              QString::fromUtf8(ex.what()));
        return false;
    } catch (...) {
        debug(QStringLiteral("Floating window: the main window's key handler failed: unknown error"));
        return false;
    }
    return key == 0;
}

bool TTBXFloatingWindowParentEx::focusNextPrevChild(bool)
{
    return false;
}

void TTBXFloatingWindowParentEx::mousePressEvent(QMouseEvent* e)
{
    TSpTBXFloatingWindowParent::mousePressEvent(e);
    QWidget* at = childAt(e->position().toPoint());
    if (qobject_cast<QSizeGrip*>(at))
        return;
    if (auto* p = qobject_cast<TSpTbxDockablePanelEx*>(Panel()))
        p->SetActive(true);
}

void TTBXFloatingWindowParentEx::changeEvent(QEvent* e)
{
    TSpTBXFloatingWindowParent::changeEvent(e);
    // Returning to the program repaints the caption strip.
    if (e->type() == QEvent::ActivationChange && Panel() && !Panel()->CaptionDock()->isHidden())
        Panel()->CaptionDock()->update();
}

// ---- TControlWindowProc ----

TControlWindowProc::TControlWindowProc(QWidget* ctrl, TSpTbxDockablePanelEx* dock)
    : QObject(ctrl), FCtrl(ctrl), FDock(dock)
{
    setObjectName(QStringLiteral("TControlWindowProc"));
    Unit().hookObjs.append(this);
    ctrl->installEventFilter(this);
}

TSpTbxDockablePanelEx* TControlWindowProc::Dock() const
{
    return static_cast<TSpTbxDockablePanelEx*>(FDock.data());
}

bool TControlWindowProc::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != FCtrl || Destroying)
        return QObject::eventFilter(watched, e);
    TSpTbxDockablePanelEx* dock = Dock();
    if (!dock)
        return QObject::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::FocusIn:
        if (!dock->Active())
            dock->SetActive(true);
        break;
    case QEvent::MouseButtonPress:
        // A click into the view activates it, also when it is active
        // already: the click makes it the current view again (a new panel
        // or an entry box may have taken that away) and tells the main
        // window which view was clicked last.
        dock->SetActive(true);
        break;
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(e)->child();
        if (child->isWidgetType())
            dock->HookChildControl(static_cast<QWidget*>(child));
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

// ---- TSpTbxDockablePanelEx: construction ----

TSpTbxDockablePanelEx::TSpTbxDockablePanelEx(TqvDockManager* docks, QObject* owner)
    : TSpTbxDockablePanelEx(docks, owner, nullptr)
{
}

TSpTbxDockablePanelEx::TSpTbxDockablePanelEx(TqvDockManager* docks, QObject* owner, ICustomizeDockSystemMenuPtr customizer)
    : TSpTBXDockablePanel(docks ? docks->Host() : nullptr), FCustomizer(std::move(customizer))
{
    TLoadOrMenuDock busy;
    TUnitState& u = Unit();
    FPanelCreatorName = owner ? owner->objectName() : QString();
    Client()->setMinimumSize(100, 100);
    ++u.dpCount;
    setObjectName(QStringLiteral("_dock_panel_") + QString::number(u.dpCount));
    setFrameShape(QFrame::NoFrame);
    u.enableLocalMinMaxButtons = true;
    u.groupList.append(this);
    u.currentView = -1;
    Construct();
    if (docks)
        docks->AddPanel(this);
    // The view's controls, present and to come, are watched for focus.
    HookChildControl(Client());
    SetCaptionTextColor(u.captionColorScheme != ccsNone ? clWindowText : g_clSknWindowText);
    connect(this, &TSpTBXDockablePanel::DockChanged, this, [this] { UpdateCaptionBorder(); });
}

void TSpTbxDockablePanelEx::Construct()
{
    TUnitState& u = Unit();
    // Ghosting ends when the pointer enters, leaves or is released.
    connect(this, &TSpTBXDockablePanel::Moved, this, [this] { OnDPMove(); });
    for (auto sig : {&TSpTBXDockablePanel::MouseEntered, &TSpTBXDockablePanel::MouseLeft, &TSpTBXDockablePanel::MouseReleased})
        connect(this, sig, this, [this] {
            if (MoveDragBool)
                DPUnGhost();
        });

    UnHideBorderTimer = new QTimer(this);
    UnHideBorderTimer->setInterval(2000);
    connect(UnHideBorderTimer, &QTimer::timeout, this, [this] {
        UnHideBorderTimer->stop();
        if (Unit().loadOrMenuDock)
            MoveDragBool = false;
        else
            mdckMainHideBorder();
    });
    UnHideControlsTimer = new QTimer(this);
    UnHideControlsTimer->setInterval(2000);
    connect(UnHideControlsTimer, &QTimer::timeout, this, [this] {
        UnHideControlsTimer->stop();
        if (Unit().loadOrMenuDock) {
            MoveDragBool = false;
            return;
        }
        RestoreChildControls();
        ChildrenHidden = false;
    });

    // The docks' own local buttons.
    LocalMinimizeButton()->setToolTip(_rcw(QStringLiteral("rc_wctx_localminimize")));
    LocalMaximizeButton()->setToolTip(_rcw(QStringLiteral("rc_wctx_localmaximize")));
    SetLocalButtonsShown(u.showLocalMinMaxButtons);
    CloseButton()->setVisible(true);

    // The caption paints its own background; its toolbar paints none.
    CaptionDock()->installEventFilter(this);

    // Caption height: the text height of "Wq" plus 4, at least 19.
    const int textHeight = QFontMetrics(font()).boundingRect(QStringLiteral("Wq")).height();
    SetTitleBarMaxSize(std::max(19, textHeight + 4));
    CaptionToolbar()->setFont(QApplication::font("QMenu"));

    // The view's own minimise and maximise buttons, shown once bound.
    FMinButton = NamedAction(this, QStringLiteral("_min_restore_button_"), tagMinimize);
    FMinButton->setToolTip(_rcw(QStringLiteral("rc_wctx_minimize")));
    FMinButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    FMaxButton = NamedAction(this, QStringLiteral("_max_restore_button_"), tagMaximize);
    FMaxButton->setToolTip(_rcw(QStringLiteral("rc_wctx_maximize")));
    FMaxButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    for (QAction* b : {FMinButton, FMaxButton}) {
        b->setText(QString());
        CaptionToolbar()->insertAction(CloseButton(), b);
        if (QWidget* w = CaptionToolbar()->widgetForAction(b))
            w->setFixedWidth(15);
        b->setVisible(false);
    }
    connect(FMinButton, &QAction::triggered, this, [this] { MinimizeView(); });
    connect(FMaxButton, &QAction::triggered, this, [this] { MaximizeView(); });

    BuildSystemMenu();
}

void TSpTbxDockablePanelEx::BuildSystemMenu()
{
    TUnitState& u = Unit();
    FSystemMenu = new QMenu(this);
    FSystemMenu->setObjectName(QStringLiteral("SystemMenu"));

    QAction* minimize = NamedAction(FSystemMenu, QStringLiteral("rc_wctx_minimize"), tagMinimize);
    QAction* maximize = NamedAction(FSystemMenu, QStringLiteral("rc_wctx_maximize"), tagMaximize);
    minimize->setCheckable(true);
    maximize->setCheckable(true);
    FSystemMenu->addAction(minimize);
    FSystemMenu->addAction(maximize);

    FDockToMenu = new QMenu(_rcw(QStringLiteral("rc_wctx_dockto")), FSystemMenu);
    FDockToMenu->setObjectName(QStringLiteral("rc_wctx_dockto"));
    FDockToMenu->menuAction()->setObjectName(QStringLiteral("rc_wctx_dockto"));
    FDockToMenu->menuAction()->setData(int(tagDockTo));
    connect(FDockToMenu, &QMenu::aboutToShow, this, [this] {
        if (FCustomizer)
            FCustomizer->CustomizeDockToPopup(FDockToMenu);
    });
    connect(FDockToMenu, &QMenu::aboutToHide, this, [this] {
        if (!FCustomizer)
            return;
        FCustomizer->OnDockToClosePopup();
        if (!FCustomizer->GetManualDockPopup())
            CloseDockToPopup();
    });
    FSystemMenu->addMenu(FDockToMenu);

    FFloatingMenuItem = NamedAction(FSystemMenu, QStringLiteral("rc_wctx_always_floating"), tagAlwaysFloating);
    FFloatingMenuItem->setCheckable(true);
    FSystemMenu->addAction(FFloatingMenuItem);
    if (FCustomizer)
        FCustomizer->Setup(FFloatingMenuItem, this);
    FSystemMenu->addSeparator();

    FCaptionColorMenuItem = new QMenu(_rcw(QStringLiteral("rc_wctx_caption_color")), FSystemMenu);
    FCaptionColorMenuItem->setObjectName(QStringLiteral("rc_wctx_caption_color"));
    FCaptionColorMenuItem->menuAction()->setObjectName(QStringLiteral("rc_wctx_caption_color"));
    FCaptionColorGroup = new QActionGroup(FCaptionColorMenuItem);
    FCaptionColorGroup->setExclusive(true);
    const char* const schemes[] = {"rc_wctx_cc_no", "rc_wctx_cc_sch1", "rc_wctx_cc_sch2", "rc_wctx_cc_sch3", "rc_wctx_cc_scg4"};
    for (int tag = 0; tag < 5; ++tag) {
        QAction* a = NamedAction(FCaptionColorMenuItem, QString::fromLatin1(schemes[tag]), tag);
        a->setCheckable(true);
        a->setChecked(tag == int(u.captionColorScheme));
        FCaptionColorGroup->addAction(a);
        FCaptionColorMenuItem->addAction(a);
    }
    FCaptionColorMenuItem->addSeparator();
    // Escape leaves the panel's menu open: the submenu may open again after
    // a highlight changed the scheme.
    connect(FCaptionColorMenuItem, &QMenu::aboutToShow, this, [this] { CheckCaptionColorInForce(); });
    // Highlighting a scheme already applies it; a click applies and checks it.
    connect(FCaptionColorMenuItem, &QMenu::hovered, this, [](QAction* a) {
        if (!a->isSeparator())
            ApplyCaptionColorScheme(TCaptionColorScheme(a->data().toInt()));
    });
    connect(FCaptionColorGroup, &QActionGroup::triggered, this, [](QAction* a) {
        const auto s = TCaptionColorScheme(a->data().toInt());
        ApplyCaptionColorScheme(s);
        // Every panel's menu shows the chosen scheme.
        for (TSpTbxDockablePanelEx* p : Unit().groupList)
            for (QAction* item : p->FCaptionColorGroup->actions())
                if (item->data().toInt() == int(s) && !item->isChecked())
                    item->setChecked(true);
    });
    FSystemMenu->addMenu(FCaptionColorMenuItem);

    FScreenLimitsItem = NamedAction(FSystemMenu, QStringLiteral("rc_wctx_cc_screenlimits"), 0);
    FScreenLimitsItem->setCheckable(true);
    FScreenLimitsItem->setChecked(_confBool(kScreenLimitsKey, QString(), false));
    connect(FScreenLimitsItem, &QAction::triggered, this, [this] {
        // The key decides; the check mark follows when the menu opens again.
        const bool now = _confBool(kScreenLimitsKey, QString(), false);
        if (TqVMemIniFileEx* ini = _getGlobalIni())
            ini->WriteBool(QStringLiteral("general"), kScreenLimitsKey, !now);
    });
    FSystemMenu->addAction(FScreenLimitsItem);

    FMinMaxItem = NamedAction(FSystemMenu, QStringLiteral("rc_wctx_minmax"), tagLocalButtons);
    FMinMaxItem->setCheckable(true);
    FMinMaxItem->setEnabled(u.enableLocalMinMaxButtons);
    FMinMaxItem->setChecked(u.showLocalMinMaxButtons);
    FSystemMenu->addAction(FMinMaxItem);

    for (QAction* a : {minimize, maximize, FFloatingMenuItem, FMinMaxItem})
        connect(a, &QAction::triggered, this, [this, a] { OnSystemMenuClick(a); });
    connect(FSystemMenu, &QMenu::aboutToShow, this, [this] { OnSystemPopup(); });

    FSystemItem = new QToolButton(CaptionToolbar());
    FSystemItem->setObjectName(QStringLiteral("SystemItem"));
    FSystemItem->setArrowType(Qt::DownArrow);
    FSystemItem->setPopupMode(QToolButton::InstantPopup);
    FSystemItem->setMenu(FSystemMenu);
    FSystemItem->setFixedWidth(15);
    FSystemItem->setToolTip(_rcw(QStringLiteral("rc_wctx_options")));
    const QList<QAction*> bar = CaptionToolbar()->actions();
    CaptionToolbar()->insertWidget(bar.isEmpty() ? nullptr : bar.first(), FSystemItem);
}

TSpTbxDockablePanelEx::~TSpTbxDockablePanelEx()
{
    // The base's destructor still sends the panel's signals (the pointer
    // leaves as the panel's dock is arranged without it): no handler of
    // this class is left to answer them.
    disconnect(this, nullptr, this, nullptr);
    TUnitState& u = Unit();
    // The panel's own controls stop activating it. (The controls of other
    // panels keep activating theirs.)
    for (const QPointer<TControlWindowProc>& h : u.hookObjs)
        if (h && h->Dock() == this)
            h->Destroying = true;
    u.hookObjs.removeAll(QPointer<TControlWindowProc>());
    u.groupList.removeAll(this);
    u.currentView = -1;
    FBmpCache.clear();
}

TSpTBXFloatingWindowParent* TSpTbxDockablePanelEx::CreateFloatingWindow(QWidget* parent)
{
    return new TTBXFloatingWindowParentEx(parent);
}

// ---- data ----

void TSpTbxDockablePanelEx::SetCaptionColor(TColor c)
{
    FCaptionColor = c;
    RecomputeDrawColor();
    RepaintCaption();
    update();
}

void TSpTbxDockablePanelEx::RecomputeDrawColor()
{
    // No colour (0 or none) keeps the drawing colour there is.
    if (FCaptionColor != 0 && FCaptionColor != clNone)
        FDrawColor = GlobalUtils::SetLuma(FCaptionColor, FActive ? 160 : 205);
}

void TSpTbxDockablePanelEx::SetCaptionTextColor(TColor c)
{
    FCaptionTextColor = c;
    QPalette pal = CaptionLabel()->palette();
    pal.setColor(QPalette::WindowText, ToQColor(c));
    CaptionLabel()->setPalette(pal);
}

void TSpTbxDockablePanelEx::RepaintCaption()
{
    CaptionDock()->update();
    CaptionToolbar()->update();
}

void TSpTbxDockablePanelEx::SetActive(bool value)
{
    // Every call is reported, activating or not; the handler's failure is
    // its own.
    if (OnActivated) {
        try {
            OnActivated(this);
        } catch (const std::exception& e) {
            // A handler that fails (its view could not show its verse) must
            // not stop the panel's own activation below: the group would be
            // left with no current panel.
            debug(QStringLiteral("Panel %1: activation handler failed: %2")
                      .arg(objectName(), QString::fromUtf8(e.what())));
        } catch (...) {
            debug(QStringLiteral("Panel %1: activation handler failed: unknown error").arg(objectName()));
        }
    }
    if (value)
        SetThisDPActionListOnRestOff(this);
    if (FActive == value)
        return;
    FActive = value;
    const bool coloured = Unit().captionColorScheme != ccsNone;
    if (value && coloured)
        SetCaptionTextColor(clWindowText);
    RecomputeDrawColor();
    RepaintCaption();
    update();
    if (!value)
        return;
    // The others of the group turn inactive without being told.
    for (TSpTbxDockablePanelEx* p : Unit().groupList) {
        if (p == this || p->FGroupIndex != FGroupIndex)
            continue;
        p->FActive = false;
        if (coloured)
            p->SetCaptionTextColor(FCaptionColor == clNone ? TColor(clWindowText) : GlobalUtils::SetLuma(FCaptionColor, 90));
        p->RecomputeDrawColor();
        p->RepaintCaption();
        p->update();
    }
}

// ---- activation and shortcuts ----

void TSpTbxDockablePanelEx::SetThisDPActionListOnRestOff(TSpTbxDockablePanelEx* dp)
{
    TUnitState& u = Unit();
    const int index = int(u.groupList.indexOf(dp));
    if (index == u.currentView)
        return;
    u.currentView = index;
    // Off first, so that a shortcut the current view shares with another
    // view is its own when the switch ends.
    for (TSpTbxDockablePanelEx* p : u.groupList)
        if (p != dp && qobject_cast<QWidget*>(p->AppObject))
            p->SetActionListShortCuts(p->AppObject, false);
    if (dp && qobject_cast<QWidget*>(dp->AppObject))
        dp->SetActionListShortCuts(dp->AppObject, true);
}

void TSpTbxDockablePanelEx::SetThisDPActionListAllOff(TSpTbxDockablePanelEx*)
{
    TUnitState& u = Unit();
    u.currentView = -1;
    for (TSpTbxDockablePanelEx* p : u.groupList)
        if (qobject_cast<QWidget*>(p->AppObject))
            p->SetActionListShortCuts(p->AppObject, false);
}

void TSpTbxDockablePanelEx::ClearAllActionListShortcuts()
{
    // A layout rebuild starts from here. Views that survive it keep their
    // actions: each gets its shortcut back (one kept aside here would be
    // lost for good once the cache is empty), and the next activation
    // switches the views again.
    TUnitState& u = Unit();
    for (auto it = u.actionShortCutCache.cbegin(); it != u.actionShortCutCache.cend(); ++it)
        it.key()->setShortcuts(it.value());
    u.actionShortCutCache.clear();
    u.currentView = -1;
}

void TSpTbxDockablePanelEx::SetActionListShortCuts(QObject* component, bool on)
{
    if (!component)
        return;
    // Every action the view owns, those of the views inside it included.
    const QList<QAction*> actions = component->findChildren<QAction*>();
    if (on)
        EnableAllActionShortcuts(actions);
    else
        DisableAllActionShortcuts(actions);
}

void TSpTbxDockablePanelEx::DisableAllActionShortcuts(const QList<QAction*>& actions)
{
    TUnitState& u = Unit();
    for (QAction* a : actions) {
        if (a->shortcuts().isEmpty() || u.actionShortCutCache.contains(a))
            continue;
        u.actionShortCutCache.insert(a, a->shortcuts());
        // An action that goes while its shortcut is kept aside leaves the
        // cache; the watch is made once per action, however often it moves.
        if (!a->property("qvShortcutWatched").toBool()) {
            a->setProperty("qvShortcutWatched", true);
            QObject::connect(a, &QObject::destroyed, [a] { Unit().actionShortCutCache.remove(a); });
        }
        a->setShortcuts(QList<QKeySequence>());
    }
}

void TSpTbxDockablePanelEx::EnableAllActionShortcuts(const QList<QAction*>& actions)
{
    TUnitState& u = Unit();
    for (QAction* a : actions) {
        auto it = u.actionShortCutCache.find(a);
        if (it == u.actionShortCutCache.end())
            continue;
        a->setShortcuts(it.value());
        u.actionShortCutCache.erase(it);
    }
}

void TSpTbxDockablePanelEx::HookChildControl(QWidget* ctrl)
{
    if (!ctrl)
        return;
    bool hooked = false;
    for (QObject* c : ctrl->children())
        if (auto* h = qobject_cast<TControlWindowProc*>(c); h && h->Ctrl() == ctrl)
            hooked = true;
    if (!hooked)
        new TControlWindowProc(ctrl, this);
    for (QObject* c : ctrl->children())
        if (c->isWidgetType())
            HookChildControl(static_cast<QWidget*>(c));
}

void TSpTbxDockablePanelEx::EscapePressed()
{
    if (!CloseWithEscape)
        return;
    const QString question =
        QStringLiteral("'") + Caption() + QStringLiteral("'\n") + _rcw(QStringLiteral("rc_close_view_warn"));
    if (ShowMessageW(question, MB_OKCANCEL | MB_ICONQUESTION, this) != IDOK)
        return;
    // Closed after the key has been handled to the end.
    QMetaObject::invokeMethod(this, [this] { Close(); }, Qt::QueuedConnection);
}

void TSpTbxDockablePanelEx::keyPressEvent(QKeyEvent* e)
{
    // Escape arrives here only when no control of the view took it.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && CloseWithEscape) {
        e->accept();
        EscapePressed();
        return;
    }
    TSpTBXDockablePanel::keyPressEvent(e);
}

void TSpTbxDockablePanelEx::mousePressEvent(QMouseEvent* e)
{
    TSpTBXDockablePanel::mousePressEvent(e);
    SetActive(true);
}

bool TSpTbxDockablePanelEx::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Paint) {
        if (watched == CaptionDock()) {
            QPainter p(CaptionDock());
            DrawCaptionPanel(p);
            return true;
        }
        if (watched == CaptionToolbar())
            return true;  // the caption dock's background shows through
    }
    if (e->type() == QEvent::MouseButtonPress && watched != CaptionDock()) {
        // A click on the caption activates the view; its buttons still act.
        SetActive(true);
    }
    return TSpTBXDockablePanel::eventFilter(watched, e);
}

// ---- caption painting ----

namespace {

QColor Q(TColor c)
{
    return ToQColor(c);
}

// The skin colours the caption uses. A skin gives the title bar its own
// colour; until one does, the caption has the button face of the docks.
TColor SknTitleBarColor()
{
    return g_clSknWindowTitleBar >= 0 ? g_clSknWindowTitleBar : clBtnFace;
}

TColor SknDockablePanelColor()
{
    return g_clSknWindow;
}

}  // namespace

TColor TSpTbxDockablePanelEx::Lighten(TColor c, int n) { return GlobalSkins::Lighten(c, n); }

TColor TSpTbxDockablePanelEx::MixColors(TColor c1, TColor c2, int w)
{
    const TColor a = ColorToRGB(c1), b = ColorToRGB(c2);
    auto mix = [w](int x, int y) { return (x * w + y * (255 - w)) / 255; };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

void TSpTbxDockablePanelEx::PackCaptionPaint(QPainter& p, const QRect& r) const
{
    // The docks' own caption: the title bar face with a line below.
    p.fillRect(r, Q(SknTitleBarColor()));
    p.setPen(Q(Lighten(SknTitleBarColor(), -30)));
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

void TSpTbxDockablePanelEx::DrawCaptionPanel(QPainter& p)
{
    if (CaptionDock()->isHidden())
        return;
    const QRect r = CaptionDock()->rect();
    const int w = r.width(), h = r.height();
    const TColor draw = FDrawColor;
    switch (Unit().captionColorScheme) {
    case ccsNone:
        if (FActive) {
            PackCaptionPaint(p, r);
        } else {
            // Washed out: the pack's caption under white at 130 of 255.
            QImage img(r.size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::blue);
            {
                QPainter ip(&img);
                PackCaptionPaint(ip, img.rect());
                ip.fillRect(img.rect(), QColor(255, 255, 255, 130));
            }
            p.drawImage(0, 0, img);
        }
        break;
    case ccs1: {
        PackCaptionPaint(p, r);
        const TColor c2 = ColorToRGB(SknDockablePanelColor());
        const TColor c1 = MixColors(draw, c2, 170);
        const QString key = QStringLiteral("%1-%2-%3-%4").arg(w).arg(h).arg(c2).arg(c1);
        auto it = std::find_if(FBmpCache.begin(), FBmpCache.end(), [&](const auto& e) { return e.first == key; });
        if (it == FBmpCache.end()) {
            QImage img(QSize(std::max(1, w - 1), std::max(1, h - 1)), QImage::Format_ARGB32_Premultiplied);
            {
                QPainter ip(&img);
                PackCaptionPaint(ip, img.rect());
                for (int y = 0; y < img.height(); y += 2) {
                    QLinearGradient g(0, 0, img.width(), 0);
                    g.setColorAt(0, Q(c1));
                    g.setColorAt(1, Q(c2));
                    ip.fillRect(QRect(0, y, img.width(), 1), g);
                }
            }
            if (FBmpCache.size() > 15)
                FBmpCache.erase(FBmpCache.begin() + 15);
            FBmpCache.emplace_back(key, img);
            it = FBmpCache.end() - 1;
        }
        p.drawImage(0, 0, it->second);
        break;
    }
    case ccs2: {
        PackCaptionPaint(p, r);
        QLinearGradient g(0, 0, w, 0);
        g.setColorAt(0, Q(Lighten(draw, -25)));
        g.setColorAt(1, Q(SknTitleBarColor()));
        p.fillRect(r, g);
        break;
    }
    case ccs3: {
        PackCaptionPaint(p, r);
        QLinearGradient g(0, 0, 0, std::max(1, h - 1));
        g.setColorAt(0, Q(draw));
        g.setColorAt(1, Q(SknTitleBarColor()));
        p.save();
        p.setOpacity(60 / 255.0);
        p.fillRect(QRect(0, 0, std::max(1, w - 1), std::max(1, h - 1)), g);
        p.restore();
        break;
    }
    case ccs4: {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, Q(Lighten(draw, -5)));
        g.setColorAt(1, Q(Lighten(draw, 30)));
        p.fillRect(r, g);
        // A raised frame: the drawing colour at top and left.
        p.setPen(Q(draw));
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(0, 0, 0, h - 1);
        p.setPen(Q(MixColors(draw, SknTitleBarColor(), 170)));
        p.drawLine(0, h - 1, w - 1, h - 1);
        p.drawLine(w - 1, 0, w - 1, h - 1);
        break;
    }
    case ccsCaptionAndBorder:
        PackCaptionPaint(p, r);
        break;
    }
}

void TSpTbxDockablePanelEx::UpdateCaptionBorder()
{
    // The thin border of the last scheme, for docked panels only; its line is
    // drawn by the panel inside this margin.
    const bool border = Unit().captionColorScheme == ccsCaptionAndBorder && !Floating() && CurrentDock() &&
                        (!Manager() || CurrentDock() != Manager()->TmpDock());
    const int m = border ? 2 : 0;
    layout()->setContentsMargins(m, m, m, m);
    update();
}

void TSpTbxDockablePanelEx::paintEvent(QPaintEvent* e)
{
    TSpTBXDockablePanel::paintEvent(e);
    if (layout()->contentsMargins().left() == 0)
        return;
    QPainter p(this);
    p.setPen(FActive ? Q(GlobalUtils::SetLuma(FCaptionColor, 100)) : QColor(Qt::white));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TSpTbxDockablePanelEx::SetCaptionVisible(bool value)
{
    FCaptionVisible = value;
    SetShowCaptionWhenDocked(value);
    CaptionToolbar()->setVisible(value || Floating());
}

void TSpTbxDockablePanelEx::SetOnMinimize(TNotifyEvent e)
{
    FOnMinimize = std::move(e);
    FMinButton->setVisible(bool(FOnMinimize));
}

void TSpTbxDockablePanelEx::SetOnMaximize(TNotifyEvent e)
{
    FOnMaximize = std::move(e);
    FMaxButton->setVisible(bool(FOnMaximize));
}

// ---- class-wide ----

TCaptionColorScheme TSpTbxDockablePanelEx::GetCaptionColorScheme()
{
    return Unit().captionColorScheme;
}

bool TSpTbxDockablePanelEx::GetShowMinMaxButtons()
{
    return Unit().showLocalMinMaxButtons;
}

bool TSpTbxDockablePanelEx::GetOverlayColorOnBorderItems()
{
    return Unit().overlayColorOnBorderIcons;
}

const QList<TSpTbxDockablePanelEx*>& TSpTbxDockablePanelEx::GroupList()
{
    return Unit().groupList;
}

int TSpTbxDockablePanelEx::CurrentView()
{
    return Unit().currentView;
}

void TSpTbxDockablePanelEx::EnableLocalMinMax(bool value)
{
    Unit().enableLocalMinMaxButtons = value;
}

void TSpTbxDockablePanelEx::SetLayoutinitializing(bool value)
{
    Unit().layoutInitializing = value;
}

void TSpTbxDockablePanelEx::ApplyCaptionColorScheme(TCaptionColorScheme s)
{
    TUnitState& u = Unit();
    u.captionColorScheme = s;
    // The check marks stay: a highlighted scheme is applied, not chosen.
    for (TSpTbxDockablePanelEx* p : u.groupList) {
        p->SetCaptionTextColor(s != ccsNone ? clWindowText : g_clSknWindowText);
        p->UpdateCaptionBorder();
        p->RepaintCaption();
    }
}

void TSpTbxDockablePanelEx::FinalizeUnit()
{
    TUnitState& u = Unit();
    const QList<TSpTbxDockablePanelEx*> alive = u.groupList;
    const QList<QPointer<TControlWindowProc>> hooks = u.hookObjs;
    u = TUnitState();
    u.groupList = alive;
    u.hookObjs = hooks;
}

// ---- settings ----

void TSpTbxDockablePanelEx::SaveSettings(TMemIniFile& ini, const QString& section) const
{
    ini.WriteBool(section, QStringLiteral("always.floating"), GetAlwaysFloat());
    ini.WriteBool(section, QStringLiteral("Visible"), true);
    ini.WriteBool(section, QStringLiteral("minmax.dp.Minimized"), Minimized);
    ini.WriteBool(section, QStringLiteral("minmax.dp.Maximized"), Maximized);
    ini.WriteBool(section, QStringLiteral("minmax.dp.OldAlwaysFloating"), OldAlwaysFloating);
    ini.WriteBool(section, QStringLiteral("minmax.dp.OldFloating"), OldFloating);
    ini.WriteInteger(section, QStringLiteral("minmax.dp.OldFloatSize.width"), OldFloatSize.x());
    ini.WriteInteger(section, QStringLiteral("minmax.dp.OldFloatSize.height"), OldFloatSize.y());
    ini.WriteInteger(section, QStringLiteral("minmax.dp.OldFloatPos.x"), OldFloatPos.x());
    ini.WriteInteger(section, QStringLiteral("minmax.dp.OldFloatPos.y"), OldFloatPos.y());
    ini.WriteString(section, QStringLiteral("minmax.dp.OldMDCK.name"),
                    OldMDCK ? OldMDCK->objectName() : QStringLiteral("mdckMain"));
    ini.WriteInteger(section, QStringLiteral("minmax.dp.OldMDCKSize.width"), OldMDCKSize.x());
    ini.WriteInteger(section, QStringLiteral("minmax.dp.OldMDCKSize.height"), OldMDCKSize.y());
    ini.WriteInteger(section, QStringLiteral("minmax.dp.OldMDCKRow"), OldMDCKRow);
    ini.WriteInteger(section, QStringLiteral("minmax.dp.OldMDCKPos"), OldMDCKPos);
}

void TSpTbxDockablePanelEx::LoadSettings(const TMemIniFile& ini, const QString& section)
{
    TLoadOrMenuDock busy;
    FLoadingDP = true;
    auto readPoint = [&](const QString& a, const QString& b) {
        return QPoint(ini.ReadInteger(section, a, 0), ini.ReadInteger(section, b, 0));
    };
    SetAlwaysFloat(ini.ReadBool(section, QStringLiteral("always.floating"), false));
    Minimized = ini.ReadBool(section, QStringLiteral("minmax.dp.Minimized"), false);
    Maximized = ini.ReadBool(section, QStringLiteral("minmax.dp.Maximized"), false);
    OldAlwaysFloating = ini.ReadBool(section, QStringLiteral("minmax.dp.OldAlwaysFloating"), false);
    OldFloating = ini.ReadBool(section, QStringLiteral("minmax.dp.OldFloating"), false);
    OldFloatSize = readPoint(QStringLiteral("minmax.dp.OldFloatSize.width"), QStringLiteral("minmax.dp.OldFloatSize.height"));
    OldFloatPos = readPoint(QStringLiteral("minmax.dp.OldFloatPos.x"), QStringLiteral("minmax.dp.OldFloatPos.y"));
    // The five side and middle docks by their exact names; any other name
    // is the middle area.
    const QString dockName = ini.ReadString(section, QStringLiteral("minmax.dp.OldMDCK.name"), QStringLiteral("mdckMain"));
    TSpTBXMultiDock* dock = Manager() ? Manager()->FindMultiDock(dockName) : nullptr;
    if (Manager() && (!dock || dock == Manager()->TmpDock()))
        dock = Manager()->MultiDock(TDockArea::Main);
    OldMDCK = dock;
    OldMDCKSize = readPoint(QStringLiteral("minmax.dp.OldMDCKSize.width"), QStringLiteral("minmax.dp.OldMDCKSize.height"));
    OldMDCKRow = ini.ReadInteger(section, QStringLiteral("minmax.dp.OldMDCKRow"), 0);
    OldMDCKPos = ini.ReadInteger(section, QStringLiteral("minmax.dp.OldMDCKPos"), -1);
    // The record's always-floating state is the panel's own only while the
    // view is minimised or maximised; after a restore the record is stale and
    // the saved "always.floating" holds.
    if (OldFloating && (Minimized || Maximized))
        SetAlwaysFloat(OldAlwaysFloating);
    if (Minimized && FOnMinimize) {
        Minimized = false;
        FOnMinimize(this);
    } else if (Maximized && FOnMaximize) {
        Maximized = false;
        FOnMaximize(this);
    }
    UpdateBorderIcons();
    FLoadingDP = false;
}

void TSpTbxDockablePanelEx::DoTranslate()
{
    const QList<QAction*> items = FSystemMenu->findChildren<QAction*>();
    for (QAction* a : items)
        if (a->objectName().startsWith(QLatin1String("rc_")))
            a->setText(_rcw(a->objectName()));
    FSystemItem->setToolTip(_rcw(QStringLiteral("rc_wctx_options")));
    FMaxButton->setToolTip(_rcw(QStringLiteral("rc_wctx_maximize")));
    FMinButton->setToolTip(_rcw(QStringLiteral("rc_wctx_minimize")));
}

QAction* TSpTbxDockablePanelEx::MenuItem(const QString& name) const
{
    for (QAction* a : FSystemMenu->findChildren<QAction*>())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// ---- system menu ----

void TSpTbxDockablePanelEx::OnSystemPopup()
{
    // The dock-to menu about to open answers for this panel.
    if (FCustomizer)
        FCustomizer->Setup(FFloatingMenuItem, this);
    QAction* maximize = MenuItem(QStringLiteral("rc_wctx_maximize"));
    QAction* minimize = MenuItem(QStringLiteral("rc_wctx_minimize"));
    maximize->setEnabled(bool(FOnMaximize));
    maximize->setChecked(Maximized);
    minimize->setEnabled(bool(FOnMinimize));
    minimize->setChecked(Minimized);
    FMinMaxItem->setChecked(_confBool(kMinMaxButtonsKey, QString(), false));
    FMinMaxItem->setEnabled(Unit().enableLocalMinMaxButtons);
    FFloatingMenuItem->setChecked(GetAlwaysFloat());
    FScreenLimitsItem->setChecked(_confBool(kScreenLimitsKey, QString(), false));
    CheckCaptionColorInForce();
}

void TSpTbxDockablePanelEx::CheckCaptionColorInForce()
{
    // A scheme highlighted and left without a click stays in force and is
    // what the exit saves, so the check mark shows it, whatever was clicked
    // before; the border scheme has no item and leaves none checked.
    for (QAction* item : FCaptionColorGroup->actions())
        item->setChecked(item->data().toInt() == int(Unit().captionColorScheme));
}

void TSpTbxDockablePanelEx::OnSystemMenuClick(QAction* item)
{
    {
        TLoadOrMenuDock busy;
        switch (item->data().toInt()) {
        case tagAlwaysFloating:
            SetAlwaysFloat(item->isChecked());
            if (item->isChecked()) {
                if (Minimized)
                    MinimizeView();
                if (!Floating() && Manager()) {
                    const QSize client = Client()->isVisible() ? Client()->size() : DockedClientSize();
                    Manager()->FloatPanel(this, mapToGlobal(QPoint(0, 0)), client);
                }
                KeepFloatingCaptionOnScreen();
            }
            break;
        case tagLocalButtons: {
            TUnitState& u = Unit();
            const bool show = item->isChecked();
            for (TSpTbxDockablePanelEx* p : u.groupList)
                p->SetLocalButtonsShown(show);
            u.showLocalMinMaxButtons = show;
            if (TqVMemIniFileEx* ini = _getGlobalIni())
                ini->WriteBool(QStringLiteral("general"), kMinMaxButtonsKey, show);
            if (FCustomizer)
                FCustomizer->GeneralDockChangeReset(this);
            break;
        }
        case tagMaximize:
            MaximizeView();
            break;
        case tagMinimize:
            MinimizeView();
            break;
        default:
            break;
        }
    }
    update();
}

void TSpTbxDockablePanelEx::KeepFloatingCaptionOnScreen()
{
    TSpTBXFloatingWindowParent* w = FloatingWindow();
    if (!w)
        return;
    // The caption strip must lie on some monitor's work area, or the reader
    // could not grab the window again.
    const QRect strip(w->pos(), QSize(w->width(), CaptionToolbar()->height()));
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(strip))
            return;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect wa = primary ? primary->availableGeometry() : QRect(0, 0, 800, 600);
    QPoint p = w->pos();
    p.setX(std::max(p.x(), wa.left()));
    p.setY(std::max(p.y(), wa.top()));
    const int waB = wa.top() + wa.height(), waR = wa.left() + wa.width();
    if (p.y() > waB)
        p.setY(waB - 50);
    if (p.x() > waR)
        p.setX(waR - 50);
    w->PlaceAt(QRect(p, w->size()));
}

void TSpTbxDockablePanelEx::SetAlwaysFloat(bool value)
{
    SetCanDock(!value);
}

// ---- dock-to ----

void TSpTbxDockablePanelEx::DockToPopup()
{
    DockPopupDone = false;
    if (!FCustomizer) {
        // Nothing to choose from: the answers read false.
        DockPopupDone = true;
        return;
    }
    // The customizer answers for this panel (it may not be the newest).
    FCustomizer->Setup(FFloatingMenuItem, this);
    FCustomizer->SetManualDockPopup(true);
    FPopupRequireDock = true;
    // Modal: returns once the reader has chosen or cancelled.
    FDockToMenu->exec(QCursor::pos());
    FCustomizer->SetManualDockPopup(false);
}

void TSpTbxDockablePanelEx::CloseDockToPopup()
{
    const TPopupResult result = FCustomizer ? FCustomizer->GetPopupResult() : prNone;
    switch (result) {
    case prDocked: {
        TSpTBXMultiDock* target = FCustomizer->GetMDck();
        if (!target || !Manager())
            break;
        const QRect screenRect = FCustomizer->GetScreenDockRect();
        const int cell = FCustomizer->GetACol();
        if (Minimized)
            MinimizeView();
        if (Maximized)
            MaximizeView();
        TLoadOrMenuDock busy;
        TSpTBXMultiDock* former = CurrentDock();
        const bool lockTarget = target->objectName() != QLatin1String("mdckMain");
        const bool lockFormer = former && former != target && former != Manager()->TmpDock();
        if (lockTarget)
            target->setUpdatesEnabled(false);
        if (lockFormer)
            former->setUpdatesEnabled(false);
        const QSize size = screenRect.size();
        // An empty dock takes its thickness from the place chosen; none is
        // thinner than 10 pixels.
        const bool vertical = target->Vertical();
        QSize dockSize(target->MultiDockWidth(), target->MultiDockHeight());
        if (target->ShownPanels().isEmpty() && target->Area() != TDockArea::Main) {
            if (vertical)
                dockSize.setWidth(size.width());
            else
                dockSize.setHeight(size.height());
        }
        target->SetMultiDockSize(dockSize.expandedTo(QSize(10, 10)));
        TmpMDCKSize = QPoint(size.width(), size.height());
        TmpMDCKVisible = former && former != Manager()->TmpDock() && !former->isHidden();
        // Always floating goes first: an always-floating panel is refused by
        // every multi-dock.
        SetAlwaysFloat(false);
        SetDockedClientSize(size);
        // The cell is a place among the panels shown in the dock: before the
        // panel at that index, in its row, or after the last one.
        Manager()->DockPanelAt(this, target, cell);
        if (lockFormer)
            former->setUpdatesEnabled(true);
        if (lockTarget)
            target->setUpdatesEnabled(true);
        FPopupRequireDock = false;
        break;
    }
    case prFloated:
        FPopupRequireDock = false;
        break;
    case prAlwaysFloated:
        FPopupRequireDock = false;
        SetAlwaysFloat(true);
        break;
    default:
        break;
    }
    DPUnGhost();
    DockPopupDone = true;
}

bool TSpTbxDockablePanelEx::GetPopupDoneProcessing() const
{
    return FCustomizer && FCustomizer->GetPopupResult() != prNone;
}

bool TSpTbxDockablePanelEx::GetRecentView() const
{
    return FCustomizer && FCustomizer->GetPopupResult() == prRecent;
}

bool TSpTbxDockablePanelEx::GetWasCanceled() const
{
    if (!FCustomizer)
        return false;
    const TPopupResult r = FCustomizer->GetPopupResult();
    return r == prCanceled || r == prNone;
}

// ---- ghosting ----

void TSpTbxDockablePanelEx::HideChildControls()
{
    FChildVisibility.clear();
    for (QWidget* w : Client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        FChildVisibility.emplace_back(w, !w->isHidden());
        w->hide();
        FSubControl = w;
    }
}

void TSpTbxDockablePanelEx::RestoreChildControls()
{
    if (!FSubControl)
        return;  // never hidden
    for (auto& [w, visible] : FChildVisibility)
        if (w) {
            w->setVisible(visible);
            FSubControl = w;
        }
}

void TSpTbxDockablePanelEx::mdckMainShowBorder()
{
    if (FCustomizer)
        FCustomizer->mdckMainShowBorder();
}

void TSpTbxDockablePanelEx::mdckMainHideBorder()
{
    if (FCustomizer)
        FCustomizer->mdckMainHideBorder();
}

void TSpTbxDockablePanelEx::DPGhost()
{
    const TUnitState& u = Unit();
    if (u.layoutInitializing || u.loadOrMenuDock || FLoadingNewDP) {
        MoveDragBool = false;
        return;
    }
    // The border cue follows the panel being dragged.
    if (FCustomizer)
        FCustomizer->Setup(FFloatingMenuItem, this);
    mdckMainShowBorder();
    if (!ChildrenHidden) {
        setUpdatesEnabled(false);
        HideChildControls();
        setUpdatesEnabled(true);
    }
    ChildrenHidden = true;
}

void TSpTbxDockablePanelEx::DPUnGhost()
{
    if (!Unit().loadOrMenuDock && !FLoadingNewDP) {
        mdckMainHideBorder();
        // Only what this ghosting hid comes back: restoring an older record
        // would show children the view has hidden since.
        if (ChildrenHidden)
            RestoreChildControls();
        ChildrenHidden = false;
    }
    MoveDragBool = false;
}

void TSpTbxDockablePanelEx::RestartGhostTimers()
{
    UnHideBorderTimer->start();
    UnHideControlsTimer->start();
}

void TSpTbxDockablePanelEx::OnDPMove()
{
    TSpTBXFloatingWindowParent* w = FloatingWindow();
    if (!w || !w->Dragging())
        return;
    if (Unit().layoutInitializing || FLoadingDP || GetAlwaysFloat() || Minimized || Maximized)
        return;
    MoveDragBool = true;
    DPGhost();
}

// ---- minimise and maximise ----

void TSpTbxDockablePanelEx::AfterLocalClick(bool nowInState)
{
    UpdateBorderIcons();
    if (nowInState) {
        if (!CaptionVisible())
            SetCaptionVisible(true);
    } else {
        SetCaptionVisible(g_ShowCaptionWhenDockedGlobal.load());
    }
}

void TSpTbxDockablePanelEx::LocalMinimizeClick()
{
    TSpTBXDockablePanel::LocalMinimizeClick();
    AfterLocalClick(LocalMinimizeImageIndex() != 2);
}

void TSpTbxDockablePanelEx::LocalMaximizeClick()
{
    TSpTBXDockablePanel::LocalMaximizeClick();
    AfterLocalClick(LocalMaximizeImageIndex() != 1);
}

void TSpTbxDockablePanelEx::MaximizeView()
{
    Restore();
    if (FOnMaximize)
        FOnMaximize(this);
    UpdateBorderIcons();
    DPUnGhost();
}

void TSpTbxDockablePanelEx::MinimizeView()
{
    Restore();
    if (FOnMinimize)
        FOnMinimize(this);
    UpdateBorderIcons();
    DPUnGhost();
}

void TSpTbxDockablePanelEx::UpdateBorderIcons()
{
    // The view's buttons show the restore glyph while their state is on; the
    // docks' local buttons likewise by their image index.
    QStyle* st = style();
    FMaxButton->setIcon(st->standardIcon(Maximized ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
    FMinButton->setIcon(st->standardIcon(Minimized ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMinButton));
    LocalMaximizeButton()->setIcon(st->standardIcon(LocalMaximizeImageIndex() == 1 ? QStyle::SP_TitleBarMaxButton
                                                                                    : QStyle::SP_TitleBarNormalButton));
    LocalMinimizeButton()->setIcon(st->standardIcon(LocalMinimizeImageIndex() == 2 ? QStyle::SP_TitleBarMinButton
                                                                                    : QStyle::SP_TitleBarNormalButton));
}

void TSpTbxDockablePanelEx::Close()
{
    Restore();
    TSpTBXDockablePanel::Close();
}

void TSpTbxDockablePanelEx::DoubleClick()
{
    MaximizeView();
}

bool TSpTbxDockablePanelEx::CaptionMousePress(QWidget* source, QMouseEvent* e)
{
    // Ctrl+click on the caption of a docked panel floats it where it stands.
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier) && !Floating() && CurrentDock()) {
        const bool fromCaption = source == CaptionToolbar() || CaptionToolbar()->isAncestorOf(source) ||
                                 CaptionToolbar()->rect().contains(CaptionToolbar()->mapFromGlobal(QCursor::pos()));
        if (fromCaption && Manager()) {
            const QPoint at = mapToGlobal(QPoint(0, 0));
            const QSize client = Client()->isVisible() ? Client()->size() : DockedClientSize();
            setUpdatesEnabled(false);
            Manager()->FloatPanel(this, at, client);
            setUpdatesEnabled(true);
            return true;
        }
    }
    return TSpTBXDockablePanel::CaptionMousePress(source, e);
}
