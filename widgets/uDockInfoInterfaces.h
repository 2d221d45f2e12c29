#pragma once
// What a view panel asks of the main window's dock-to menu, and the outcome of
// one dock-to popup. Both sides include this small header only.

#include <QRect>
#include <memory>

class QAction;
class QMenu;
class QPainter;
class TSpTBXMultiDock;
class TSpTbxDockablePanelEx;

enum TPopupResult { prNone, prDocked, prRecent, prFloated, prAlwaysFloated, prCanceled };

class ICustomizeDockSystemMenu {
public:
    virtual ~ICustomizeDockSystemMenu() = default;
    // The multi-dock and the cell of the last choice.
    virtual TSpTBXMultiDock* GetMDck() = 0;
    virtual int GetACol() = 0;
    virtual TPopupResult GetPopupResult() = 0;
    // Set while the popup of a new view is open.
    virtual bool GetManualDockPopup() = 0;
    virtual void SetManualDockPopup(bool value) = 0;
    // Fills the "Dock to" submenu when it opens.
    virtual void CustomizeDockToPopup(QMenu* dockTo) = 0;
    virtual void OnDockToDrawCellImage(QPainter* painter, const QRect& cell, int area, int column, bool hot) = 0;
    // The screen rectangle of the cell chosen last.
    virtual QRect GetScreenDockRect() = 0;
    virtual void OnDockToCellClick(int area, int column) = 0;
    virtual void OnDockToClosePopup() = 0;
    // The border cue of the middle area while a floating panel is dragged.
    virtual void mdckMainShowBorder() = 0;
    virtual void mdckMainHideBorder() = 0;
    // Remembers the panel constructed last and its always-floating item.
    virtual void Setup(QAction* floatingItem, TSpTbxDockablePanelEx* panel) = 0;
    // Runs the main window's dock-change handling for the panel again.
    virtual void GeneralDockChangeReset(TSpTbxDockablePanelEx* panel) = 0;
};

// The interface is shared: the main window and every panel hold it.
using ICustomizeDockSystemMenuPtr = std::shared_ptr<ICustomizeDockSystemMenu>;
