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
// The caption is painted in one of six colour schemes chosen for the whole
// program, tinted with the panel's caption colour and lighter while the panel
// is inactive.
//
// Activation and keyboard routing. Many views are open at once and several
// would answer the same key, so exactly one panel is "current": only the
// actions of the view in it keep their shortcuts; the others' shortcuts are
// kept aside in a cache and given back when their panel becomes current
// again. A panel becomes active (and current) when it is clicked, when one of
// its controls takes the focus, or when the main window activates it; the
// other panels of its group turn inactive. Escape that no control of the view
// took asks to close the view. A floating view hands its keys to the main
// window first, so that the main window's shortcuts work there too.

#include "qvColors.h"
#include "qvDockManager.h"
#include "uDockInfoInterfaces.h"

#include <QHash>
#include <QImage>
#include <QKeySequence>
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

class TSpTbxDockablePanelEx;

// Watches one control of a view: its focus activates the panel.
class TControlWindowProc : public QObject {
    Q_OBJECT
public:
    TControlWindowProc(QWidget* ctrl, TSpTbxDockablePanelEx* dock);
    QWidget* Ctrl() const { return FCtrl; }
    TSpTbxDockablePanelEx* Dock() const;
    // Set when the panel goes: the control no longer activates anything.
    bool Destroying = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* FCtrl;
    QPointer<QObject> FDock;
};

class TTBXFloatingWindowParentEx : public TSpTBXFloatingWindowParent {
    Q_OBJECT
public:
    // The main window's key-down handler: every key pressed in a floating
    // view reaches it first; setting the key to 0 consumes it.
    using TKeyDownEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
    static TKeyDownEvent MainFormKeyDown;

    explicit TTBXFloatingWindowParentEx(QWidget* parent);
    // "keep.views.in.screen.limits" ([general]) chooses the rule.
    QRect ConstrainGeometry(const QRect& wanted) const override;
    // With keepInScreen the window is kept inside the work area (right edge
    // first, then bottom, left, top); otherwise at least 20 pixels of it stay
    // on the work area.
    static QRect KeepOnScreen(const QRect& wanted, bool keepInScreen, const QRect& workArea);

    // Hands a key press to the main window's handler; true when consumed.
    bool FormKeyDown(QKeyEvent* e);

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Tab does not move the focus between the controls of a floating view;
    // the key is left to the focused control.
    bool focusNextPrevChild(bool next) override;
    // A click on the window outside the panel activates the view (the size
    // grip does not).
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool FKeyPreview = false;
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
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int g) { FGroupIndex = g; }
    // The caption colour at the luminance of the active state (160 active,
    // 205 inactive); 0 until a colour is given.
    TColor DrawColor() const { return FDrawColor; }
    // The caption text colour.
    TColor CaptionTextColor() const { return FCaptionTextColor; }
    void SetCaptionTextColor(TColor c);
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

    // ---- activation and shortcuts ----
    // Makes dp the current panel: its view's shortcuts on, every other
    // view's off. Nothing happens when it is current already.
    static void SetThisDPActionListOnRestOff(TSpTbxDockablePanelEx* dp);
    // No panel is current: every view's shortcuts off.
    static void SetThisDPActionListAllOff(TSpTbxDockablePanelEx* dp);
    // Gives every shortcut kept aside back to its action and empties the
    // cache; no panel is current afterwards (a layout rebuild).
    static void ClearAllActionListShortcuts();
    // Switches the shortcuts of every action of a view (and of the views
    // inside it).
    void SetActionListShortCuts(QObject* component, bool on);
    static void DisableAllActionShortcuts(const QList<QAction*>& actions);
    static void EnableAllActionShortcuts(const QList<QAction*>& actions);
    // Watches a control and its descendants (skipped when watched already).
    void HookChildControl(QWidget* ctrl);
    // Escape that no control of the view took: asks to close the view.
    void EscapePressed();

    // ---- caption painting ----
    // The pack's colour helpers: n added to each channel; weight w of 255
    // for the first colour.
    static TColor Lighten(TColor c, int n);
    static TColor MixColors(TColor c1, TColor c2, int w);
    // Paints the caption background in the current scheme.
    void DrawCaptionPanel(QPainter& p);
    // The scheme 1 bitmaps kept, newest last.
    int CaptionBitmapCount() const { return int(FBmpCache.size()); }
    // Shows or hides the thin border of the last scheme.
    void UpdateCaptionBorder();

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
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The "Caption color" items check the scheme in force.
    void CheckCaptionColorInForce();
    void Construct();
    void BuildSystemMenu();
    void OnSystemMenuClick(QAction* item);
    void OnDPMove();
    void AfterLocalClick(bool nowInState);
    void KeepFloatingCaptionOnScreen();
    void RecomputeDrawColor();
    void UpdateBorderIcons();
    void RepaintCaption();
    void PackCaptionPaint(QPainter& p, const QRect& r) const;

    ICustomizeDockSystemMenuPtr FCustomizer;
    TColor FCaptionColor = clNone;
    TColor FCaptionColor2 = clNone;
    bool FActive = false;
    int FGroupIndex = 0;
    TColor FDrawColor = 0;
    TColor FCaptionTextColor = clWindowText;
    std::vector<std::pair<QString, QImage>> FBmpCache;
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
