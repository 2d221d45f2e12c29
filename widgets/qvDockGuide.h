#pragma once
// The dock-to menu and the dock guide.
//
// The "Dock to" submenu of every view panel's system menu shows five strips
// of cells, one per docking area of the main window (left column, right
// column, top row, bottom row, middle area), one cell per place among the
// panels already docked there. Hovering a cell shows the guide, a translucent
// round-cornered overlay, over the screen rectangle the panel would take;
// clicking it docks the panel there. For a new view the same menu pops up at
// the pointer with four more choices (recent settings, floating, always
// floating, cancel) and the view factory follows the answer.
//
// The guide is also the overlay the dock manager shows while a panel is
// dragged with the mouse, and other views use it as a general translucent
// overlay with a message.

#include "qvColors.h"
#include "qvDockManager.h"
#include "uDockInfoInterfaces.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class TSpTbxDockablePanelEx;

// The docking areas, in the order the menu lists them.
enum TDockInfoPos { dpiL, dpiR, dpiT, dpiB, dpiC };

// Geometry of the docking areas of one dock manager.
class TDockInfo {
public:
    TDockInfo() = delete;
    static TDockArea Area(TDockInfoPos pos);
    // Panels shown in the area's multi-dock.
    static int GetCount(const TqvDockManager* docks, TDockInfoPos pos);
    static TSpTBXMultiDock* GetMultiDock(const TqvDockManager* docks, TDockInfoPos pos);
    static int GetTag(TDockInfoPos pos, int index) { return (index << 16) | int(pos); }
    static int GetDockPos(int tag) { return tag / 65536; }
    // Screen rectangle a panel inserted at cell idx of the area would take.
    static QRect GetNewDockPosRect(const TqvDockManager* docks, TDockInfoPos pos, int idx);
};

// The translucent overlay: borderless, never focused, a tool window without
// a taskbar entry, with an optional centred message.
class TfrmDockGuide : public QWidget {
    Q_OBJECT
public:
    TfrmDockGuide();
    // Shows the guide over a screen rectangle, on top and not activated.
    void Display(const QRect& screenRect);
    // Hides it without activation; the position is kept, the size becomes 0.
    void HideIt();
    // Colour clActiveCaption, no message, alpha 100.
    void Reset();

    QString Message() const;
    void SetMessage(const QString& text);
    TColor Color() const { return FColor; }
    void SetColor(TColor c);
    int Alpha() const { return FAlpha; }
    void SetAlpha(int alpha);
    QLabel* Msg() const { return FMsg; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QLabel* FMsg = nullptr;
    TColor FColor;
    int FAlpha = 100;
};

// The one guide of the program, created on first use (DockGuide()) and freed
// when the application ends; frmDockGuide is null until then.
extern QPointer<TfrmDockGuide> frmDockGuide;
TfrmDockGuide* DockGuide();

// The object behind the dock-to menu of every panel of one main window. The
// main window owns it and passes it to every panel it makes.
class TCustomizeDockSystemMenu : public ICustomizeDockSystemMenu {
public:
    // mainWindow: the window whose left, top and size place views floated
    // from the menu; may be null (then they go to 10,10 with 200 x 100).
    TCustomizeDockSystemMenu(TqvDockManager* docks, QWidget* mainWindow);
    ~TCustomizeDockSystemMenu() override;

    // The main window's dock-change handling, run by GeneralDockChangeReset.
    std::function<void(TSpTbxDockablePanelEx*)> OnGeneralDockChangeReset;
    // Whether a new view can take "recent settings": the main window answers
    // whether its dock template of the view's kind exists. The "Recent" item
    // of a new view's popup is enabled only when this answers true; unset
    // means always enabled.
    std::function<bool()> HasRecentPlace;

    // ---- ICustomizeDockSystemMenu ----
    TSpTBXMultiDock* GetMDck() override { return Fmdck; }
    int GetACol() override { return FACol; }
    TPopupResult GetPopupResult() override { return FPopupResult; }
    bool GetManualDockPopup() override { return FManualDockPopup; }
    void SetManualDockPopup(bool value) override { FManualDockPopup = value; }
    void CustomizeDockToPopup(QMenu* dockTo) override;
    void OnDockToDrawCellImage(QPainter* painter, const QRect& cell, int area, int column, bool hot) override;
    QRect GetScreenDockRect() override { return FDPRect; }
    void OnDockToCellClick(int area, int column) override;
    void OnDockToClosePopup() override;
    void mdckMainShowBorder() override;
    void mdckMainHideBorder() override;
    void Setup(QAction* floatingItem, TSpTbxDockablePanelEx* panel) override;
    void GeneralDockChangeReset(TSpTbxDockablePanelEx* panel) override;

    // A cell became hot: its target rectangle is kept and the guide shown.
    void OnDockToCellHot(int area, int column);
    // The new-view items (tags 1001..1004).
    void OnItemClick(int tag);
    static QSize OnDockToCalcImageSize() { return QSize(40, 40); }

    TqvDockManager* Docks() const { return FDocks; }
    TSpTbxDockablePanelEx* DockPanel() const;

    enum : int { tagRecent = 1001, tagFloating = 1002, tagAlwaysFloating = 1003, tagCancel = 1004 };

private:
    QPointer<TqvDockManager> FDocks;
    QPointer<QWidget> FMainWindow;
    int FACol = 0;
    QRect FDPRect;
    TSpTBXMultiDock* Fmdck = nullptr;
    TPopupResult FPopupResult = prNone;
    bool FManualDockPopup = false;
    QPointer<TSpTbxDockablePanelEx> FDockPnl;
    QPointer<QAction> FFloatingMenuItem;
};
