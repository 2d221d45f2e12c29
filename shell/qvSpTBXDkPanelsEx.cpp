#include "qvSpTBXDkPanelsEx.h"

#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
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

void TTBXFloatingWindowParentEx::changeEvent(QEvent* e)
{
    TSpTBXFloatingWindowParent::changeEvent(e);
    // Returning to the program repaints the caption strip.
    if (e->type() == QEvent::ActivationChange && Panel() && !Panel()->CaptionDock()->isHidden())
        Panel()->CaptionDock()->update();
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
    // Highlighting a scheme already applies it; a click applies and checks it.
    connect(FCaptionColorMenuItem, &QMenu::hovered, this, [](QAction* a) {
        if (!a->isSeparator())
            ApplyCaptionColorScheme(TCaptionColorScheme(a->data().toInt()));
    });
    connect(FCaptionColorGroup, &QActionGroup::triggered, this,
            [](QAction* a) { ApplyCaptionColorScheme(TCaptionColorScheme(a->data().toInt())); });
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
    TUnitState& u = Unit();
    u.groupList.removeAll(this);
    u.currentView = -1;
}

TSpTBXFloatingWindowParent* TSpTbxDockablePanelEx::CreateFloatingWindow(QWidget* parent)
{
    return new TTBXFloatingWindowParentEx(parent);
}

// ---- data ----

void TSpTbxDockablePanelEx::SetCaptionColor(TColor c)
{
    // The drawing colour follows in the caption painter.
    FCaptionColor = c;
    CaptionDock()->update();
}

void TSpTbxDockablePanelEx::SetActive(bool value)
{
    // Every call is reported, activating or not; the handler's failure is
    // its own. Switching the shortcuts of the views happens in the view
    // routing that the main window adds.
    if (OnActivated) {
        try {
            OnActivated(this);
        } catch (...) {
        }
    }
    if (FActive == value)
        return;
    FActive = value;
    CaptionDock()->update();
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
    for (TSpTbxDockablePanelEx* p : u.groupList) {
        for (QAction* a : p->FCaptionColorGroup->actions())
            if (a->data().toInt() == int(s) && !a->isChecked())
                a->setChecked(true);
        p->CaptionDock()->update();
        p->CaptionToolbar()->update();
    }
}

void TSpTbxDockablePanelEx::FinalizeUnit()
{
    TUnitState& u = Unit();
    const QList<TSpTbxDockablePanelEx*> alive = u.groupList;
    u = TUnitState();
    u.groupList = alive;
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
    FCustomizer->SetManualDockPopup(true);
    FPopupRequireDock = true;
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
        const QRect r(target->mapFromGlobal(screenRect.topLeft()), screenRect.size());
        const bool vertical = target->Vertical();
        if (target->width() < 10)
            target->SetMultiDockSize(QSize(10, target->MultiDockHeight()));
        if (target->height() < 10)
            target->SetMultiDockSize(QSize(target->MultiDockWidth(), 10));
        TmpMDCKSize = QPoint(r.width(), r.height());
        TmpMDCKVisible = former && former != Manager()->TmpDock() && !former->isHidden();
        // Always floating goes first: an always-floating panel is refused by
        // every multi-dock.
        SetAlwaysFloat(false);
        SetDockedClientSize(r.size());
        Manager()->DockPanel(this, target, 0, FCustomizer->GetACol() == 0 ? -1 : (vertical ? r.top() : r.left()));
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
    DPUnGhost();
}

void TSpTbxDockablePanelEx::MinimizeView()
{
    Restore();
    if (FOnMinimize)
        FOnMinimize(this);
    DPUnGhost();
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
