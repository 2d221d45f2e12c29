#pragma once
// The main window's docking: five multi-docks, the hidden temporary dock,
// dockable panels and their floating windows. The design is explained at the
// top of qvDockManager.cpp.

#include <QFrame>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSplitter>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QToolBar;
class QAction;
class QBoxLayout;
class QMouseEvent;
class QEnterEvent;
class TMemIniFile;
class TSpTBXMultiDock;
class TSpTBXFloatingWindowParent;
class TqvDockManager;

// The areas of the main window; Tmp is the hidden dock where new panels wait.
enum class TDockArea { Left, Top, Right, Bottom, Main, Tmp };

// Where a panel was before it was maximised in the main area or minimised,
// so that the next command puts it back. Names are those of the panel's
// fields; the dock manager fills and reads them.
struct TDockRestoreRecord {
    bool Maximized = false;
    bool Minimized = false;
    TSpTBXMultiDock* OldMDCK = nullptr;
    QPoint OldMDCKSize{100, 100};
    int OldMDCKRow = 0;
    int OldMDCKPos = -1;
    bool OldFloating = false;
    QPoint OldFloatSize{100, 100};
    QPoint OldFloatPos{0, 0};
    bool OldAlwaysFloating = false;
};

// The placement of one panel as the layout text carries it (section
// "tlbx." + panel name). Equality is what a layout round trip must keep.
struct TDockPlacement {
    int Rev = 2000;
    bool Visible = true;
    QString DockedTo;  // multi-dock name, empty when floating
    QString LastDock;  // the multi-dock it was docked into last
    int DockRow = 0;
    int DockPos = 0;
    int FloatLeft = 0;
    int FloatTop = 0;
    int ClientWidth = 100;
    int ClientHeight = 100;
    int DPI = 96;
    int FloatingClientWidth = 100;
    int FloatingClientHeight = 100;
    int RestoreSize = 0;
    int State = 0;  // 0 normal, 1 locally minimised, 2 locally maximised
    bool operator==(const TDockPlacement&) const = default;
};

// A splitter of the docks: its handles are drawn as thick as the handle
// width but can be taken by the mouse over a few pixels more.
class TDockSplitter : public QSplitter {
    Q_OBJECT
public:
    TDockSplitter(Qt::Orientation o, QWidget* parent);
    // Sets the handle width and places the handles again.
    void SetHandleThickness(int pixels);

protected:
    QSplitterHandle* createHandle() override;
};

// A clipped label: the caption text is cut with an end ellipsis.
class TqvElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit TqvElidedLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return FText; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as painted in the label's current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString FText;
};

// A dockable panel: a caption bar (caption dock holding the caption toolbar)
// above a client area. It lives in a multi-dock, in a floating window, or
// hidden in the temporary dock.
class TSpTBXDockablePanel : public QFrame {
    Q_OBJECT
public:
    explicit TSpTBXDockablePanel(QWidget* parent = nullptr);
    ~TSpTBXDockablePanel() override;

    TqvDockManager* Manager() const { return FManager; }

    QString Caption() const;
    void SetCaption(const QString& caption);

    // The hosted view.
    QWidget* Client() const { return FClientHost; }
    void SetClientWidget(QWidget* w);

    QWidget* CaptionDock() const { return FCaptionDock; }
    QToolBar* CaptionToolbar() const { return FCaptionToolbar; }
    TqvElidedLabel* CaptionLabel() const { return FCaptionLabel; }
    QAction* CloseButton() const { return FCloseAction; }
    QAction* LocalMinimizeButton() const { return FLocalMinAction; }
    QAction* LocalMaximizeButton() const { return FLocalMaxAction; }
    // Image index of the local buttons: 2 (minimise) / 1 (maximise) in the
    // normal state, another value while that state is on.
    int LocalMinimizeImageIndex() const { return FLocalState == 1 ? 0 : 2; }
    int LocalMaximizeImageIndex() const { return FLocalState == 2 ? 0 : 1; }

    // Docked state.
    TSpTBXMultiDock* CurrentDock() const { return FDock; }
    bool Floating() const { return FFloatingWindow != nullptr; }
    TSpTBXFloatingWindowParent* FloatingWindow() const { return FFloatingWindow; }
    int DockRow() const { return FDockRow; }
    int DockPos() const { return FDockPos; }
    TSpTBXMultiDock* LastDock() const { return FLastDock; }

    // The panel's own visibility (a closed panel is hidden, not freed).
    bool PanelVisible() const { return FPanelVisible; }
    void SetPanelVisible(bool visible);

    // Docked client size and floating client size and place.
    QSize DockedClientSize() const { return FDockedSize; }
    void SetDockedClientSize(const QSize& s);
    QSize FloatingClientSize() const { return FFloatingSize; }
    void SetFloatingClientSize(const QSize& s) { FFloatingSize = s; }
    QPoint FloatPos() const { return FFloatPos; }

    // The supported-dock set: false = the panel only floats.
    bool CanDock() const { return FCanDock; }
    void SetCanDock(bool canDock) { FCanDock = canDock; }
    // While set, the panel can neither float nor change docks (maximised).
    bool DockLocked() const { return FDockLocked; }
    void SetDockLocked(bool locked) { FDockLocked = locked; }

    bool ShowCaptionWhenDocked() const { return FShowCaptionWhenDocked; }
    void SetShowCaptionWhenDocked(bool show);
    // Caption bar height: the height asked for, or more when the caption's
    // font and buttons need more (the caption is never cut off).
    int TitleBarMaxSize() const { return FTitleBarMaxSize; }
    void SetTitleBarMaxSize(int h);
    void SetLocalButtonsShown(bool shown);

    // Local minimise and maximise inside the panel's multi-dock.
    bool IsLocallyMinimized() const { return FLocalState == 1; }
    bool IsLocallyMaximized() const { return FLocalState == 2; }
    virtual void LocalMinimizeClick();
    virtual void LocalMaximizeClick();
    // Undoes a local minimise or maximise.
    void Restore();

    // Hides the panel (and its floating window); the manager keeps it.
    virtual void Close();

    // Dragging the caption with the mouse (the caption's mouse handlers call
    // these with global pointer positions). A floating panel's window follows
    // the pointer; a docked panel floats first, once the pointer has moved
    // the drag distance away from the press. While the window moves, the
    // manager offers the docking place under the pointer and shows the dock
    // guide over it; the release docks the panel there.
    // DragStart answers false when the panel cannot be dragged.
    bool DragStart(const QPoint& globalPos);
    void DragMoveTo(const QPoint& globalPos);
    void DragEnd(const QPoint& globalPos);
    // A press that may still become a drag of a docked panel.
    bool DragPending() const { return FDragPending; }

    // The floating window this panel floats in; panels with a window of their
    // own kind answer it here.
    virtual TSpTBXFloatingWindowParent* CreateFloatingWindow(QWidget* parent);

Q_SIGNALS:
    void DockChanging(bool floating, TSpTBXMultiDock* target);
    void DockChanged();
    void Closed();
    // The panel's window moved (floating drag or float placement).
    void Moved();
    void MouseEntered();
    void MouseLeft();
    void MouseReleased();

protected:
    // Mouse press on the caption toolbar or a control inside it; answer true
    // when handled (the press goes no further).
    virtual bool CaptionMousePress(QWidget* source, QMouseEvent* e);
    virtual void DoubleClick();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    friend class TSpTBXMultiDock;
    friend class TSpTBXFloatingWindowParent;
    friend class TqvDockManager;
    void WatchCaptionChild(QObject* o);
    void ApplyCaptionVisibility();
    void FitCaptionHeight();
    void ApplyLocalState();
    // 1 minimised, 2 maximised: a second click on the same state restores.
    void ToggleLocalState(int state);

    QPointer<TqvDockManager> FManager;
    QWidget* FCaptionDock = nullptr;
    QToolBar* FCaptionToolbar = nullptr;
    TqvElidedLabel* FCaptionLabel = nullptr;
    QAction* FCloseAction = nullptr;
    QAction* FLocalMinAction = nullptr;
    QAction* FLocalMaxAction = nullptr;
    QWidget* FClientHost = nullptr;
    QWidget* FClientWidget = nullptr;

    TSpTBXMultiDock* FDock = nullptr;
    TSpTBXMultiDock* FLastDock = nullptr;
    TSpTBXFloatingWindowParent* FFloatingWindow = nullptr;
    int FDockRow = 0;
    int FDockPos = 0;
    bool FPanelVisible = true;
    QSize FDockedSize{100, 100};
    QSize FFloatingSize{100, 100};
    QPoint FFloatPos{0, 0};
    bool FCanDock = true;
    bool FDockLocked = false;
    bool FShowCaptionWhenDocked = true;
    bool FLocalButtonsShown = false;
    int FTitleBarMaxSize = 19;
    int FTitleBarWanted = 19;
    int FLocalState = 0;
    int FRestoreSize = 0;
    // Caption drag of a floating window.
    bool FDragging = false;
    bool FDragPending = false;
    QPoint FDragStartPos;
    // While the button is held after a caption press, every mouse move and
    // the release reach the drag, whichever widget the system delivers them
    // to (the caption moves into another window when the panel floats).
    void StartPointerWatch();
    void StopPointerWatch();
    QObject* FPointerWatch = nullptr;
    QPoint FDragOffset;
};

// A floating window holding one panel. It keeps itself on screen by
// ConstrainGeometry, which every placement and every move goes through.
class TSpTBXFloatingWindowParent : public QWidget {
    Q_OBJECT
public:
    explicit TSpTBXFloatingWindowParent(QWidget* parent);
    ~TSpTBXFloatingWindowParent() override;
    TSpTBXDockablePanel* Panel() const { return FPanel; }
    // Places the window (outer top-left and size) through ConstrainGeometry.
    void PlaceAt(const QRect& wanted);
    // The rectangle the window takes for a wanted one; by default unchanged.
    virtual QRect ConstrainGeometry(const QRect& wanted) const;
    // True while a user drag of the caption moves the window.
    bool Dragging() const;

protected:
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend class TqvDockManager;
    friend class TSpTBXDockablePanel;
    TSpTBXDockablePanel* FPanel = nullptr;
    bool FAdjusting = false;
};

// A multi-dock: rows of panels. Across the rows it is a splitter, each row a
// splitter along the dock. Left, right, main and the temporary dock stack the
// panels of a row vertically (rows are columns); top and bottom place them
// side by side (rows are rows).
class TSpTBXMultiDock : public QWidget {
    Q_OBJECT
public:
    TSpTBXMultiDock(const QString& name, TDockArea area, QWidget* parent);
    TDockArea Area() const { return FArea; }
    // Panels of a row stack vertically.
    bool Vertical() const;
    // Docked panels in row, position order (hidden ones included).
    QList<TSpTBXDockablePanel*> Panels() const;
    int PanelCount() const;
    int VisiblePanelCount() const;
    int RowCount() const { return int(FRows.size()); }
    QList<TSpTBXDockablePanel*> RowPanels(int row) const;

    // The docked panels that show (closed ones left out), in row, position
    // order: the places the dock-to menu and the mouse offer are among these.
    QList<TSpTBXDockablePanel*> ShownPanels() const;

    // The border cue of the middle area (margins and a frame) while a
    // floating panel is dragged.
    void SetBorderCue(bool on);
    bool BorderCue() const { return FBorderCue; }

    int MultiDockWidth() const { return FSize.width(); }
    int MultiDockHeight() const { return FSize.height(); }
    void SetMultiDockSize(const QSize& s);
    int SplitterRestorePos() const { return FSplitterRestorePos; }
    void SetSplitterRestorePos(int p) { FSplitterRestorePos = p; }

    // Builds the splitters from the rows, renumbers rows from 0 and positions
    // as the sum of the client sizes before each panel in its row, shows or
    // hides the dock by what it holds.
    void Arrange();
    // While a hold lasts, Arrange() renumbers the rows and positions at once
    // and leaves the widgets to one arrangement when the last hold ends: a
    // layout that places many panels lays the dock out once, not once per
    // panel.
    void HoldArrange();
    void ReleaseArrange();

Q_SIGNALS:
    void Arranged();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TqvDockManager;
    friend class TSpTBXDockablePanel;
    void InsertPanel(TSpTBXDockablePanel* p, int row, int pos);
    void RemovePanel(TSpTBXDockablePanel* p);
    void SyncSizesFromWidgets();
    int AlongSize(const TSpTBXDockablePanel* p) const;
    void NumberRows();

    TDockArea FArea;
    TDockSplitter* FAcross = nullptr;
    std::vector<TDockSplitter*> FRowSplitters;
    std::vector<std::vector<TSpTBXDockablePanel*>> FRows;
    QSize FSize{100, 100};
    int FSplitterRestorePos = 0;
    int FSplitterSize = 0;  // handle thickness of new row splitters, 0 = the style's
    bool FArranging = false;
    bool FBorderCue = false;
    int FArrangeHolds = 0;
    bool FArrangePending = false;
};

// A place offered to a panel: a multi-dock and the index among its shown
// panels (0 before the first, the count after the last), with the screen
// rectangle the panel would take there.
struct TDockDropTarget {
    TSpTBXMultiDock* dock = nullptr;
    int index = -1;
    QRect rect;
    explicit operator bool() const { return dock != nullptr; }
    bool operator==(const TDockDropTarget&) const = default;
};

// The docking of one main window: the five multi-docks and the temporary dock
// inside a host widget, the registered panels and the operations that move
// them.
class TqvDockManager : public QObject {
    Q_OBJECT
public:
    explicit TqvDockManager(QWidget* host);
    ~TqvDockManager() override;

    QWidget* Host() const { return FHost; }
    TSpTBXMultiDock* MultiDock(TDockArea area) const;
    TSpTBXMultiDock* TmpDock() const { return MultiDock(TDockArea::Tmp); }
    // "mdckLeft", "mdckTop", "mdckRight", "mdckBottom", "mdckMain", "mdckTmp"
    // (exact case); nullptr for any other name.
    TSpTBXMultiDock* FindMultiDock(const QString& name) const;
    static QString MultiDockName(TDockArea area);

    // Registers a panel; it waits hidden in the temporary dock.
    void AddPanel(TSpTBXDockablePanel* p);
    // Forgets a panel (called by the panel's destructor).
    void RemovePanel(TSpTBXDockablePanel* p);
    QList<TSpTBXDockablePanel*> Panels() const { return FPanels; }
    TSpTBXDockablePanel* FindPanel(const QString& name) const;

    // Docks into a multi-dock at a row and position (-1 = first in the row;
    // a row past the last makes a new row). False when the panel is only
    // floating or locked; the temporary dock always accepts.
    bool DockPanel(TSpTBXDockablePanel* p, TSpTBXMultiDock* dock, int row, int pos);
    // Floats at an outer top-left with a client size. False when locked.
    bool FloatPanel(TSpTBXDockablePanel* p, const QPoint& pos, const QSize& clientSize);
    // Docks at a place among the shown panels of a multi-dock (index as in
    // TDockDropTarget): in the row of the panel it goes before, or after the
    // last shown panel.
    bool DockPanelAt(TSpTBXDockablePanel* p, TSpTBXMultiDock* dock, int index);
    // The row and position DockPanel takes for that place.
    void SlotAt(const TSpTBXMultiDock* dock, int index, int& row, int& pos) const;
    // The screen rectangle a panel inserted at that place of an area would
    // take. An empty side area: a 100-pixel strip along that edge of the host
    // beside the middle area (left, right) or across the host at the middle
    // area's top or bottom (top, bottom); the empty middle area: its own
    // rectangle. Otherwise the first half (upper or left) of the shown panel
    // at the index, or the second half of the last panel for the place after
    // it.
    QRect NewDockPosRect(TDockArea area, int index) const;

    // Mouse docking. The place under the pointer for a dragged panel:
    // a side dock holding panels offers its own rectangle, an empty side dock
    // a band of EdgeBand pixels along that edge of the host; the middle area
    // is offered only 50 pixels or more inside its edges. Inside a dock the
    // place is before the first panel whose middle lies beyond the pointer.
    // A panel that cannot dock gets none; OnRequestDock may refuse any.
    TDockDropTarget DropTargetAt(const TSpTBXDockablePanel* p, const QPoint& globalPos) const;
    static constexpr int EdgeBand = 40;
    std::function<bool(TSpTBXDockablePanel* p, TSpTBXMultiDock* dock, const QPoint& globalPos)> OnRequestDock;
    // One step of a drag: the target under the pointer is kept and the dock
    // guide shown over it (hidden when there is none).
    void DragMove(TSpTBXDockablePanel* p, const QPoint& globalPos);
    // The end of a drag: docks at the target under the pointer, if any, and
    // hides the guide. True when the panel was docked.
    bool DragDrop(TSpTBXDockablePanel* p, const QPoint& globalPos);
    void DragCancel();
    TDockDropTarget DragTarget() const { return FDragTarget; }

    // Parks the panel, hidden, in the temporary dock.
    void HideInTmpDock(TSpTBXDockablePanel* p);
    QList<TSpTBXDockablePanel*> PanelsInTmpDock() const;

    // Maximise in the main area (or, floating, over the work area) and back.
    // With remember the record is filled (false while a layout loads).
    void MaximizeView(TSpTBXDockablePanel* p, TDockRestoreRecord& rec, bool remember);
    // Minimise onto a strip (a widget with a box layout: the caption alone
    // shows there) and back.
    void MinimizeView(TSpTBXDockablePanel* p, TDockRestoreRecord& rec, bool remember, QWidget* strip);
    QList<TSpTBXDockablePanel*> HiddenForMaximize() const { return FHiddenDPs; }
    // Heights on the strip's toolbar: a caption bar lower than the
    // toolbar's row gives the panel its own height and the row follows it;
    // otherwise the panel takes the row's height. Returns {panel, row}.
    static QPair<int, int> MinimizedHeights(int captionBar, int toolbarRow);

    TDockPlacement Placement(const TSpTBXDockablePanel* p) const;
    // Applies a placement to one panel (the multi-dock is arranged).
    void ApplyPlacement(TSpTBXDockablePanel* p, const TDockPlacement& pl);

    // Every multi-dock's sizes ("tlbx.mdckLeft" ...) and every panel's
    // placement (prefix + panel name), keys as the layout text names them.
    void SavePositions(TMemIniFile& ini, const QString& prefix) const;
    // Reads them back; panels without a section stay as they are. Docked
    // panels are placed per dock in row, position order.
    void LoadPositions(const TMemIniFile& ini, const QString& prefix);

    // The work area of the screen that holds a point (the primary screen's
    // when none does).
    static QRect WorkAreaAt(const QPoint& pt);

    // Thickness in pixels of every splitter of the docks (at least 1; 0 =
    // the style's until set), also of those made later.
    void SetSplitterSize(int pixels);
    int SplitterSize() const { return FSplitterSize; }

    // Shows the side docks that hold visible panels (none while a panel is
    // maximised) and gives the host's splitters the multi-dock sizes.
    void UpdateHostVisibility();

    // While views are built for a layout (between BeginViewsBuild and
    // EndViewsBuild, which nest), a panel waiting in the temporary dock is
    // not floated: the layout places it next, and what it leaves the caller
    // floats afterwards. Floating it on the way would show a window for a
    // moment and lay the view out at a size it never keeps.
    void BeginViewsBuild() { ++FViewsBuild; }
    void EndViewsBuild();
    bool BuildingViews() const { return FViewsBuild > 0; }
    // Holds every multi-dock's arrangement (TSpTBXMultiDock::HoldArrange):
    // many panels placed or removed in a row lay each dock out once, when
    // the last hold ends.
    void HoldArranging();
    void ReleaseArranging();

Q_SIGNALS:
    // A panel was registered (the main window binds its dock handlers).
    void PanelAdded(TSpTBXDockablePanel* p);

private:
    void Detach(TSpTBXDockablePanel* p);

    QPointer<QWidget> FHost;
    TDockSplitter* FVertical = nullptr;
    TDockSplitter* FMiddle = nullptr;
    TSpTBXMultiDock* FDocks[6] = {};
    QList<TSpTBXDockablePanel*> FPanels;
    QList<TSpTBXDockablePanel*> FHiddenDPs;
    bool FSideDocksHidden = false;
    int FViewsBuild = 0;
    int FArrangeHolds = 0;
    bool FHostVisibilityPending = false;
    int FSplitterSize = 0;
    TDockDropTarget FDragTarget;
};

// ---- Toolbar display modes ----
// A toolbar in a left or right dock of its main window shows its buttons
// one above the other: the options and formatting toolbars as images only,
// the main menu's with images above captions; anywhere else (top, bottom,
// floating) each button shows as the toolbar was built (its own selective
// captions).
enum class TToolbarKind { MainMenu, Options };
Qt::ToolButtonStyle ToolbarStyleFor(Qt::ToolBarArea area, bool floating, TToolbarKind kind,
                                    Qt::ToolButtonStyle selective);
// Keeps a toolbar of a QMainWindow in its display mode as it moves; the
// style it has now is its selective one.
void BindToolbarDisplayMode(QToolBar* bar, TToolbarKind kind);

// ---- Toolbar positions and the dock rule ----
// The positions of a form's toolbars (and, when it has one, of its dock
// manager's multi-docks and panels) go into an INI under a prefix of the
// caller's choice, in one of two section layouts: one section per toolbar
// (prefix + toolbar name, key = value name: the main window's "tlbx."
// sections) or one existing section for all (section = prefix, key =
// toolbar name + "." + value name: a view's own settings section). A
// toolbar's values: "Visible", "DockedTo" (its dock: "dckTop", "dckBottom",
// "dckLeft", "dckRight"; empty when floating), "DockRow", "DockPos",
// "FloatLeft", "FloatTop".
enum TB_INI_WRITE_MODE { IN_SEPARATE_SECTION, IN_EXISTING_SECTION };

struct TIniReadWriteData {
    TMemIniFile* IniFile = nullptr;
    QString SectionNamePrefix;
    int mode = IN_SEPARATE_SECTION;  // a TB_INI_WRITE_MODE; others read nothing, write nothing
};

int IniReadInt(const QString& toolbarName, const QString& valueName, int def, const TIniReadWriteData& data);
QString IniReadString(const QString& toolbarName, const QString& valueName, const QString& def,
                      const TIniReadWriteData& data);
void IniWriteInt(const QString& toolbarName, const QString& valueName, int value, const TIniReadWriteData& data);
void IniWriteString(const QString& toolbarName, const QString& valueName, const QString& value,
                    const TIniReadWriteData& data);

// owner is the form or frame (a QMainWindow) whose own toolbars are saved;
// toolbars of a nested QMainWindow belong to that one. docks may be null.
// lockDocks stands for the docking packs' lock around the walk; our docks
// need none and it changes nothing.
void SpTBIniSavePositionsDataEx(QWidget* owner, TMemIniFile* ini, const QString& prefix, bool lockDocks,
                                TB_INI_WRITE_MODE mode, const TqvDockManager* docks = nullptr);
void SpTBIniLoadPositionsDataEx(QWidget* owner, TMemIniFile* ini, const QString& prefix, bool lockDocks,
                                TB_INI_WRITE_MODE mode, TqvDockManager* docks = nullptr);

// The form or frame of a control: its nearest ancestor, from its parent on,
// that is a QMainWindow or a window; null without a parent.
QWidget* TBFrameOf(const QWidget* control);
// The dock rule: a dockable window (a toolbar) may dock into a dock when
// both have a frame and it is the same, or when its default dock (its home
// when floating) has the dock's frame. Keeps a view's toolbars in the view.
bool TBGeneralAllowDock(const QWidget* window, const QWidget* dock, const QWidget* defaultDock = nullptr);
