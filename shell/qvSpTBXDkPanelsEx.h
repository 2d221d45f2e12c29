#pragma once
// The view panel: the dockable panel every view of the main window lives in.
//
// On top of the dock manager's panel it carries the view's minimise and
// maximise caption buttons, the system menu (dock to, always floating,
// caption colour, keep in screen, local buttons), ghosting of its contents
// while its floating window is dragged, floating by Ctrl+click on the
// caption, the restore record of maximised and minimised views and its own
// keys in the layout text. Its floating window keeps itself on screen.
//
// Caption painting in the colour schemes and the activation and keyboard
// routing of views (shortcut switching, Escape, key forwarding of floating
// views) are separate pieces; their entry points here only keep the state
// those pieces build on.

#include "qvColors.h"
#include "qvDockManager.h"
#include "uDockInfoInterfaces.h"

#include <QPointer>
#include <functional>
#include <vector>

class QActionGroup;
class QMenu;
class QTimer;
class QToolButton;
class TMemIniFile;

enum TTitleColor { tcNone, tcBlue, tcOrange, tcGreen, tcPurple, tcYellow };
enum TCaptionColorScheme { ccsNone, ccs1, ccs2, ccs3, ccs4, ccsCaptionAndBorder };

class TTBXFloatingWindowParentEx : public TSpTBXFloatingWindowParent {
    Q_OBJECT
public:
    explicit TTBXFloatingWindowParentEx(QWidget* parent);
    // "keep.views.in.screen.limits" ([general]) chooses the rule.
    QRect ConstrainGeometry(const QRect& wanted) const override;
    // With keepInScreen the window is kept inside the work area (right edge
    // first, then bottom, left, top); otherwise at least 20 pixels of it stay
    // on the work area.
    static QRect KeepOnScreen(const QRect& wanted, bool keepInScreen, const QRect& workArea);

protected:
    void changeEvent(QEvent* e) override;
};

class TSpTbxDockablePanelEx : public TSpTBXDockablePanel, public TDockRestoreRecord {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TSpTbxDockablePanelEx*)>;

    // The owner names the creator; the panel waits in the docks' temporary
    // dock until it is placed.
    TSpTbxDockablePanelEx(TqvDockManager* docks, QObject* owner);
    TSpTbxDockablePanelEx(TqvDockManager* docks, QObject* owner, ICustomizeDockSystemMenuPtr customizer);
    ~TSpTbxDockablePanelEx() override;

    // ---- data ----
    TColor CaptionColor() const { return FCaptionColor; }
    void SetCaptionColor(TColor c);
    TColor CaptionColor2() const { return FCaptionColor2; }
    void SetCaptionColor2(TColor c) { FCaptionColor2 = c; }
    bool Active() const { return FActive; }
    void SetActive(bool value);
    TTitleColor TitleColor() const { return FTitleColor; }
    void SetTitleColor(TTitleColor c) { FTitleColor = c; }
    QString PanelCreatorName() const { return FPanelCreatorName; }
    bool LoadingDP() const { return FLoadingDP; }
    bool CaptionVisible() const { return FCaptionVisible; }
    void SetCaptionVisible(bool value);
    ICustomizeDockSystemMenu* Customizer() const { return FCustomizer.get(); }

    QObject* AppObject = nullptr;
    bool CloseWithEscape = true;
    bool ChildrenHidden = false;
    bool MoveDragBool = false;
    bool DockPopupDone = false;
    QPoint TmpMDCKSize{20, 20};
    bool TmpMDCKVisible = false;
    QTimer* UnHideBorderTimer = nullptr;
    QTimer* UnHideControlsTimer = nullptr;

    // ---- events ----
    // Assigning the minimise (maximise) event shows the caption button.
    void SetOnMinimize(TNotifyEvent e);
    void SetOnMaximize(TNotifyEvent e);
    bool HasOnMinimize() const { return bool(FOnMinimize); }
    bool HasOnMaximize() const { return bool(FOnMaximize); }
    TNotifyEvent OnActivated;

    // ---- settings ----
    void SaveSettings(TMemIniFile& ini, const QString& section) const;
    void LoadSettings(const TMemIniFile& ini, const QString& section);
    void DoTranslate();

    // ---- floating, local buttons, dock-to ----
    void SetAlwaysFloat(bool value);
    bool GetAlwaysFloat() const { return !CanDock(); }
    static void EnableLocalMinMax(bool value);
    void DockToPopup();
    void CloseDockToPopup();
    bool GetPopupDoneProcessing() const;
    bool GetRecentView() const;
    bool GetWasCanceled() const;

    // ---- ghosting ----
    void HideChildControls();
    void RestoreChildControls();
    void DPGhost();
    void DPUnGhost();
    void mdckMainShowBorder();
    void mdckMainHideBorder();
    // Restarts both ghosting timers (the main window's dock handlers).
    void RestartGhostTimers();

    // ---- minimise and maximise ----
    static void SetLayoutinitializing(bool value);
    void SetLoadingNewDP(bool value) { FLoadingNewDP = value; }
    bool GetLocalMaxRestore() const { return IsLocallyMaximized(); }
    bool GetLocalMinRestore() const { return IsLocallyMinimized(); }
    void MaximizeView();
    void MinimizeView();
    void Close() override;
    // The docks' local buttons: the caption shows while locally minimised or
    // maximised and follows the global caption switch again after.
    void LocalMinimizeClick() override;
    void LocalMaximizeClick() override;

    // ---- class-wide ----
    static TCaptionColorScheme GetCaptionColorScheme();
    static bool GetShowMinMaxButtons();
    static bool GetOverlayColorOnBorderItems();
    static const QList<TSpTbxDockablePanelEx*>& GroupList();
    static int CurrentView();
    // Applies a caption colour scheme to every panel.
    static void ApplyCaptionColorScheme(TCaptionColorScheme s);
    // Unit end: forgets the unit state (panel count, settings read at start);
    // the next panel reads the settings again.
    static void FinalizeUnit();

    // ---- parts of the caption ----
    QToolButton* SystemItem() const { return FSystemItem; }
    QMenu* SystemMenu() const { return FSystemMenu; }
    QMenu* DockToMenu() const { return FDockToMenu; }
    QAction* FloatingMenuItem() const { return FFloatingMenuItem; }
    QMenu* CaptionColorMenuItem() const { return FCaptionColorMenuItem; }
    QAction* ScreenLimitsItem() const { return FScreenLimitsItem; }
    QAction* MinRestoreButton() const { return FMinButton; }
    QAction* MaxRestoreButton() const { return FMaxButton; }
    // The system menu item of a message key (any depth), or nullptr.
    QAction* MenuItem(const QString& name) const;
    // Runs what opening the system menu runs (check marks and enabled states).
    void OnSystemPopup();

protected:
    TSpTBXFloatingWindowParent* CreateFloatingWindow(QWidget* parent) override;
    bool CaptionMousePress(QWidget* source, QMouseEvent* e) override;
    void DoubleClick() override;

private:
    void Construct();
    void BuildSystemMenu();
    void OnSystemMenuClick(QAction* item);
    void OnDPMove();
    void AfterLocalClick(bool nowInState);
    void KeepFloatingCaptionOnScreen();

    ICustomizeDockSystemMenuPtr FCustomizer;
    TColor FCaptionColor = clNone;
    TColor FCaptionColor2 = clNone;
    bool FActive = false;
    bool FCaptionVisible = true;
    TTitleColor FTitleColor = tcNone;
    QString FPanelCreatorName;
    bool FPopupRequireDock = false;
    bool FLoadingDP = false;
    bool FLoadingNewDP = false;
    std::vector<std::pair<QPointer<QWidget>, bool>> FChildVisibility;
    QPointer<QWidget> FSubControl;
    TNotifyEvent FOnMinimize;
    TNotifyEvent FOnMaximize;

    QToolButton* FSystemItem = nullptr;
    QMenu* FSystemMenu = nullptr;
    QMenu* FDockToMenu = nullptr;
    QAction* FFloatingMenuItem = nullptr;
    QMenu* FCaptionColorMenuItem = nullptr;
    QActionGroup* FCaptionColorGroup = nullptr;
    QAction* FScreenLimitsItem = nullptr;
    QAction* FMinMaxItem = nullptr;
    QAction* FMinButton = nullptr;
    QAction* FMaxButton = nullptr;
};
