// The dock manager: where the views of the main window live.
//
// What it does. Every view sits in a dockable panel: a caption bar over a
// client area. A panel is in exactly one of four places: a row of one of the
// five multi-docks (left, top, right, bottom around the middle area, which is
// itself a multi-dock), its own floating window (a frameless Qt::Tool window
// owned by the main window), the hidden temporary dock where new panels wait
// until the view factory knows where they go, or a strip the main window gives
// for minimised views. The manager moves panels between these places, keeps
// their sizes, maximises a panel over the middle area and back, and reads and
// writes each panel's placement as the keys of the window layout text
// (DockedTo, DockRow, DockPos, ClientWidth, FloatLeft, ...).
//
// The model. A multi-dock is a list of rows, a row a list of panels. Rows are
// numbered from 0 without gaps; inside a row a panel's DockPos is the sum of
// the client sizes of the panels before it along the row, so the first panel
// is at 0. Docking at a row past the last makes a new row; docking at a
// position puts the panel before the first panel whose DockPos is not smaller
// (-1 = first). Both numbers are recomputed by Arrange after every change, so
// what is saved is always what Arrange would produce again from the same
// rows and sizes: a layout written, read into a new manager and written again
// gives the same text. Sizes are the model's, not the widgets': the client
// sizes a panel carries change only when set, or when the reader drags a
// splitter; they never depend on whether the window has been shown yet.
//
// The widgets follow the model. Across its rows a multi-dock is one QSplitter,
// each row a QSplitter along the dock: left, right, middle (and the temporary
// dock) stack a row's panels vertically, so their rows are columns; top and
// bottom put them side by side. The host holds a vertical splitter (top,
// middle part, bottom) whose middle is a horizontal splitter (left, middle
// area, right). A side dock shows only while it holds a visible panel; the
// middle area always shows; the temporary dock never does.
//
// Mouse docking. Dragging a docked panel's caption floats the panel once the
// pointer has moved the drag distance; from then on (and for a panel that
// was floating already) the floating window follows the pointer, and at every
// step the manager asks which place lies under the pointer (DropTargetAt) and
// shows the dock guide over the rectangle the panel would take there. The
// places and their rectangles are the ones the dock-to menu offers
// (NewDockPosRect), so the two ways of docking agree. Releasing the button
// over a place docks the panel there; anywhere else it stays floating.
//
// Loading a layout. The views of a layout are built first and placed after,
// all at once (LoadPositions). In between, a new panel waits hidden in the
// temporary dock; while the views are being built (BeginViewsBuild) the
// manager refuses to float such a panel, so no view is shown and laid out
// for a moment in a floating window of a size it never keeps (a view's own
// splitters would take that size and the layout text would change).
//
// Invariants: a panel has at most one of CurrentDock(), FloatingWindow();
// it is listed in the rows of its dock exactly once; a splitter never owns a
// panel it does not list after Arrange (leftovers are taken back by the dock
// before a splitter is freed, so no panel is ever deleted with a splitter);
// floating windows are freed only after their panel has left them.
//
// Why this way: QDockWidget has neither a dockable middle area nor rows, and
// the layout text must round-trip exactly; a small model of our own with
// splitters for the looks is simpler than bending QMainWindow docking.

#include "qvDockManager.h"

#include "qvDockGuide.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSizeGrip>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cassert>
#include <climits>
#include <tuple>

// ---- The docks' splitters ----

namespace {

// The least width in pixels the mouse can take a splitter handle by.
constexpr int kHandleGrab = 6;

// A splitter handle drawn as thick as the splitter's handle width
// ("splitter.size", 2 pixels by default) but taken by the mouse over at
// least kHandleGrab pixels: the handle reaches over its neighbours by its
// contents margins (the splitter places it so), paints only between them
// (its mask) and takes the mouse over its whole width.
class TDockSplitterHandle : public QSplitterHandle {
public:
    TDockSplitterHandle(Qt::Orientation o, QSplitter* parent) : QSplitterHandle(o, parent) { FitGrab(); }

    void FitGrab()
    {
        const int extra = std::max(0, kHandleGrab - splitter()->handleWidth());
        const int before = extra / 2, after = extra - before;
        if (orientation() == Qt::Horizontal)
            setContentsMargins(before, 0, after, 0);
        else
            setContentsMargins(0, before, 0, after);
        setAttribute(Qt::WA_MouseNoMask, extra > 0);
        if (extra > 0)
            setMask(QRegion(contentsRect()));
        else
            clearMask();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        // Not the base class's: it keeps a grab area of its own for 1-pixel
        // handles, which would fight this one (each change of the margins
        // resizes the handle again).
        QWidget::resizeEvent(e);
        FitGrab();
    }
};

}  // namespace

TDockSplitter::TDockSplitter(Qt::Orientation o, QWidget* parent) : QSplitter(o, parent) {}

void TDockSplitter::SetHandleThickness(int pixels)
{
    setHandleWidth(pixels);
    for (int i = 0; i < count(); ++i)
        static_cast<TDockSplitterHandle*>(handle(i))->FitGrab();
    // The handles are placed by their margins: place them again.
    refresh();
}

QSplitterHandle* TDockSplitter::createHandle()
{
    return new TDockSplitterHandle(orientation(), this);
}

// ---- TqvElidedLabel ----

TqvElidedLabel::TqvElidedLabel(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TqvElidedLabel::setText(const QString& text)
{
    FText = text;
    updateGeometry();
    update();
}

QSize TqvElidedLabel::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(FText) + 4, fontMetrics().height());
}

QSize TqvElidedLabel::minimumSizeHint() const
{
    return QSize(10, fontMetrics().height());
}

QString TqvElidedLabel::shownText() const
{
    return fontMetrics().elidedText(FText, Qt::ElideRight, width() - 4);
}

void TqvElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

// ---- TSpTBXDockablePanel ----

TSpTBXDockablePanel::TSpTBXDockablePanel(QWidget* parent) : QFrame(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    FCaptionDock = new QWidget(this);
    FCaptionDock->setObjectName(QStringLiteral("CaptionDock"));
    auto* capLay = new QHBoxLayout(FCaptionDock);
    capLay->setContentsMargins(0, 0, 0, 0);
    capLay->setSpacing(0);
    FCaptionToolbar = new QToolBar(FCaptionDock);
    FCaptionToolbar->setObjectName(QStringLiteral("CaptionToolbar"));
    FCaptionToolbar->setIconSize(QSize(12, 12));
    FCaptionToolbar->setMovable(false);
    FCaptionToolbar->setFloatable(false);
    capLay->addWidget(FCaptionToolbar);
    FCaptionLabel = new TqvElidedLabel(FCaptionToolbar);
    FCaptionToolbar->addWidget(FCaptionLabel);

    QStyle* st = style();
    FLocalMinAction = FCaptionToolbar->addAction(st->standardIcon(QStyle::SP_TitleBarMinButton), QString());
    FLocalMinAction->setObjectName(QStringLiteral("LocalMinimizeButton"));
    FLocalMaxAction = FCaptionToolbar->addAction(st->standardIcon(QStyle::SP_TitleBarMaxButton), QString());
    FLocalMaxAction->setObjectName(QStringLiteral("LocalMaximizeButton"));
    FLocalMinAction->setVisible(false);
    FLocalMaxAction->setVisible(false);
    FCloseAction = FCaptionToolbar->addAction(st->standardIcon(QStyle::SP_TitleBarCloseButton), QString());
    FCloseAction->setObjectName(QStringLiteral("CloseButton"));
    connect(FLocalMinAction, &QAction::triggered, this, [this] { LocalMinimizeClick(); });
    connect(FLocalMaxAction, &QAction::triggered, this, [this] { LocalMaximizeClick(); });
    connect(FCloseAction, &QAction::triggered, this, [this] { Close(); });
    lay->addWidget(FCaptionDock);
    SetTitleBarMaxSize(FTitleBarMaxSize);

    FClientHost = new QWidget(this);
    FClientHost->setObjectName(QStringLiteral("Client"));
    auto* clientLay = new QVBoxLayout(FClientHost);
    clientLay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FClientHost, 1);

    WatchCaptionChild(FCaptionToolbar);
}

TSpTBXDockablePanel::~TSpTBXDockablePanel()
{
    StopPointerWatch();
    if (FManager)
        FManager->RemovePanel(this);
    if (FFloatingWindow) {
        FFloatingWindow->FPanel = nullptr;
        FFloatingWindow->deleteLater();
    }
}

QString TSpTBXDockablePanel::Caption() const
{
    return FCaptionLabel->text();
}

void TSpTBXDockablePanel::SetCaption(const QString& caption)
{
    FCaptionLabel->setText(caption);
    if (FFloatingWindow)
        FFloatingWindow->setWindowTitle(caption);
}

void TSpTBXDockablePanel::SetClientWidget(QWidget* w)
{
    if (FClientWidget == w)
        return;
    if (FClientWidget)
        FClientHost->layout()->removeWidget(FClientWidget);
    FClientWidget = w;
    if (w)
        FClientHost->layout()->addWidget(w);
}

void TSpTBXDockablePanel::SetPanelVisible(bool visible)
{
    FPanelVisible = visible;
    if (FFloatingWindow)
        FFloatingWindow->setVisible(visible);
    else if (FDock)
        FDock->Arrange();
    else
        setVisible(visible);
    if (FManager)
        FManager->UpdateHostVisibility();
}

void TSpTBXDockablePanel::SetDockedClientSize(const QSize& s)
{
    FDockedSize = s;
    if (FDock && !FDock->FArranging)
        FDock->Arrange();
}

void TSpTBXDockablePanel::SetShowCaptionWhenDocked(bool show)
{
    FShowCaptionWhenDocked = show;
    ApplyCaptionVisibility();
}

void TSpTBXDockablePanel::SetTitleBarMaxSize(int h)
{
    FTitleBarWanted = h;
    FitCaptionHeight();
}

void TSpTBXDockablePanel::FitCaptionHeight()
{
    // The toolbar takes its margins out of the strip's height: a strip only
    // as high as the text would cut the label off at the baseline. The strip
    // is at least as high as the toolbar needs for its label and buttons in
    // the caption's font.
    // The toolbar's layout keeps its size until its next layout pass; a
    // font change must be measured now.
    if (QLayout* l = FCaptionToolbar->layout())
        l->invalidate();
    const int h = std::max(FTitleBarWanted, FCaptionToolbar->sizeHint().height());
    FTitleBarMaxSize = h;
    FCaptionDock->setFixedHeight(h);
}

void TSpTBXDockablePanel::SetLocalButtonsShown(bool shown)
{
    FLocalButtonsShown = shown;
    FLocalMinAction->setVisible(shown);
    FLocalMaxAction->setVisible(shown);
    FLocalMinAction->setEnabled(shown);
    FLocalMaxAction->setEnabled(shown);
}

void TSpTBXDockablePanel::ApplyCaptionVisibility()
{
    const bool shown = FFloatingWindow || FShowCaptionWhenDocked || FLocalState != 0 || (!FDock && parentWidget());
    FCaptionDock->setVisible(shown);
}

void TSpTBXDockablePanel::LocalMinimizeClick()
{
    ToggleLocalState(1);
}

void TSpTBXDockablePanel::LocalMaximizeClick()
{
    ToggleLocalState(2);
}

void TSpTBXDockablePanel::ToggleLocalState(int state)
{
    if (!FDock)
        return;
    const bool wasOn = FLocalState == state;
    Restore();
    if (wasOn)
        return;
    FRestoreSize = FDock->AlongSize(this);
    FLocalState = state;
    ApplyLocalState();
}

void TSpTBXDockablePanel::Restore()
{
    if (FLocalState == 0)
        return;
    FLocalState = 0;
    if (FRestoreSize > 0 && FDock) {
        if (FDock->Vertical())
            FDockedSize.setHeight(FRestoreSize);
        else
            FDockedSize.setWidth(FRestoreSize);
    }
    FRestoreSize = 0;
    ApplyLocalState();
}

void TSpTBXDockablePanel::ApplyLocalState()
{
    if (FDock)
        FDock->Arrange();
    ApplyCaptionVisibility();
}

void TSpTBXDockablePanel::Close()
{
    SetPanelVisible(false);
    Q_EMIT Closed();
}

TSpTBXFloatingWindowParent* TSpTBXDockablePanel::CreateFloatingWindow(QWidget* parent)
{
    return new TSpTBXFloatingWindowParent(parent);
}

void TSpTBXDockablePanel::WatchCaptionChild(QObject* o)
{
    if (!o->isWidgetType())
        return;
    o->installEventFilter(this);
    for (QObject* c : o->children())
        WatchCaptionChild(c);
}

bool TSpTBXDockablePanel::CaptionMousePress(QWidget* source, QMouseEvent* e)
{
    // The caption itself is dragged, not its buttons.
    if (e->button() != Qt::LeftButton)
        return false;
    if (source != FCaptionToolbar && source != FCaptionLabel)
        return false;
    return DragStart(e->globalPosition().toPoint());
}

namespace {
class TDragPointerWatch : public QObject {
public:
    explicit TDragPointerWatch(TSpTBXDockablePanel* panel) : FPanel(panel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Mouse events reach a window first and then a widget: the widget's
        // copy is the one taken.
        if (!watched->isWidgetType() || !FPanel)
            return false;
        switch (event->type()) {
        case QEvent::MouseMove:
            FPanel->DragMoveTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            if (FPanel->DragPending()) {
                FPanel->DragEnd(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return false;  // a click, not a drag: it goes on
            }
            FPanel->DragEnd(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<TSpTBXDockablePanel> FPanel;
};
}  // namespace

void TSpTBXDockablePanel::StartPointerWatch()
{
    if (FPointerWatch || !qApp)
        return;
    FPointerWatch = new TDragPointerWatch(this);
    qApp->installEventFilter(FPointerWatch);
}

void TSpTBXDockablePanel::StopPointerWatch()
{
    if (!FPointerWatch)
        return;
    if (qApp)
        qApp->removeEventFilter(FPointerWatch);
    // It may be the object whose filter runs now.
    FPointerWatch->deleteLater();
    FPointerWatch = nullptr;
}

bool TSpTBXDockablePanel::DragStart(const QPoint& globalPos)
{
    FDragPending = false;
    FDragging = false;
    if (FDockLocked)
        return false;
    if (FFloatingWindow) {
        FDragging = true;
        FDragOffset = globalPos - FFloatingWindow->pos();
        StartPointerWatch();
        return true;
    }
    if (FManager && FDock && FDock != FManager->TmpDock()) {
        FDragPending = true;
        FDragStartPos = globalPos;
        FDragOffset = globalPos - mapToGlobal(QPoint(0, 0));
        StartPointerWatch();
        return true;
    }
    return false;
}

void TSpTBXDockablePanel::DragMoveTo(const QPoint& globalPos)
{
    if (FDragPending) {
        if ((globalPos - FDragStartPos).manhattanLength() < QApplication::startDragDistance())
            return;
        FDragPending = false;
        const QSize client = FClientHost->isVisible() ? FClientHost->size() : FDockedSize;
        if (!FManager || !FManager->FloatPanel(this, globalPos - FDragOffset, client) || !FFloatingWindow)
            return;
        FDragging = true;
        FDragOffset = globalPos - FFloatingWindow->pos();
    }
    if (!FDragging || !FFloatingWindow)
        return;
    FFloatingWindow->PlaceAt(QRect(globalPos - FDragOffset, FFloatingWindow->size()));
    if (FManager)
        FManager->DragMove(this, globalPos);
}

void TSpTBXDockablePanel::DragEnd(const QPoint& globalPos)
{
    FDragPending = false;
    StopPointerWatch();
    if (!FDragging)
        return;
    FDragging = false;
    if (FManager)
        FManager->DragDrop(this, globalPos);
    Q_EMIT MouseReleased();
}

void TSpTBXDockablePanel::DoubleClick() {}

bool TSpTBXDockablePanel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        WatchCaptionChild(static_cast<QChildEvent*>(event)->child());
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        if (watched == FCaptionToolbar) {
            const int before = FTitleBarMaxSize;
            FitCaptionHeight();
            if (FDock && FTitleBarMaxSize != before && !FDock->FArranging)
                FDock->Arrange();
        }
        break;
    case QEvent::MouseButtonPress:
        if (CaptionMousePress(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == FCaptionToolbar || watched == FCaptionLabel) {
            DoubleClick();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (FDragging || FDragPending) {
            DragMoveTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (FDragging) {
            DragEnd(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        FDragPending = false;  // a click, not a drag
        StopPointerWatch();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void TSpTBXDockablePanel::enterEvent(QEnterEvent* e)
{
    QFrame::enterEvent(e);
    Q_EMIT MouseEntered();
}

void TSpTBXDockablePanel::leaveEvent(QEvent* e)
{
    QFrame::leaveEvent(e);
    Q_EMIT MouseLeft();
}

void TSpTBXDockablePanel::mouseReleaseEvent(QMouseEvent* e)
{
    QFrame::mouseReleaseEvent(e);
    Q_EMIT MouseReleased();
}

// ---- TSpTBXFloatingWindowParent ----

TSpTBXFloatingWindowParent::TSpTBXFloatingWindowParent(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSizeConstraint(QLayout::SetNoConstraint);
    auto* grip = new QSizeGrip(this);
    grip->setFixedSize(grip->sizeHint());
}

// The panel inside goes with the window, after this body: it must not
// reach back into a window that is no longer one.
TSpTBXFloatingWindowParent::~TSpTBXFloatingWindowParent()
{
    if (FPanel && FPanel->FFloatingWindow == this)
        FPanel->FFloatingWindow = nullptr;
}

void TSpTBXFloatingWindowParent::PlaceAt(const QRect& wanted)
{
    FAdjusting = true;
    setGeometry(ConstrainGeometry(wanted));
    FAdjusting = false;
    if (FPanel) {
        FPanel->FFloatPos = pos();
        Q_EMIT FPanel->Moved();
    }
}

bool TSpTBXFloatingWindowParent::Dragging() const
{
    return FPanel && FPanel->FDragging;
}

QRect TSpTBXFloatingWindowParent::ConstrainGeometry(const QRect& wanted) const
{
    return wanted;
}

void TSpTBXFloatingWindowParent::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (FAdjusting || !FPanel)
        return;
    // A move that did not come through PlaceAt (the window system) is held to
    // the same rule.
    const QRect want = geometry();
    const QRect got = ConstrainGeometry(want);
    if (got != want) {
        FAdjusting = true;
        setGeometry(got);
        FAdjusting = false;
    }
    FPanel->FFloatPos = pos();
    Q_EMIT FPanel->Moved();
}

void TSpTBXFloatingWindowParent::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A size the reader gives the window (its grip, the window system) is
    // the panel's floating size from now on, which the layout keeps; a
    // window sized by PlaceAt is given its panel's size already.
    if (FAdjusting || !FPanel || !isVisible())
        return;
    FPanel->FFloatingSize = QSize(width(), std::max(0, height() - FPanel->FTitleBarMaxSize));
}

void TSpTBXFloatingWindowParent::closeEvent(QCloseEvent* e)
{
    // While the program ends, Qt closes the windows still open once the main
    // window hides, before the layout is written: the panel stays as it is,
    // so the layout keeps it floating for the next start. Any other close
    // (the window's own close button) closes the panel.
    if (ApplicationIsClosing()) {
        e->accept();
        return;
    }
    e->ignore();
    if (FPanel)
        FPanel->Close();
}

// ---- TSpTBXMultiDock ----

TSpTBXMultiDock::TSpTBXMultiDock(const QString& name, TDockArea area, QWidget* parent)
    : QWidget(parent), FArea(area)
{
    setObjectName(name);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FAcross = new TDockSplitter(Vertical() ? Qt::Horizontal : Qt::Vertical, this);
    FAcross->setChildrenCollapsible(false);
    lay->addWidget(FAcross);
    connect(FAcross, &QSplitter::splitterMoved, this, [this] { SyncSizesFromWidgets(); });
}

bool TSpTBXMultiDock::Vertical() const
{
    return FArea != TDockArea::Top && FArea != TDockArea::Bottom;
}

QList<TSpTBXDockablePanel*> TSpTBXMultiDock::Panels() const
{
    QList<TSpTBXDockablePanel*> out;
    for (const auto& row : FRows)
        for (auto* p : row)
            out.append(p);
    return out;
}

int TSpTBXMultiDock::PanelCount() const
{
    int n = 0;
    for (const auto& row : FRows)
        n += int(row.size());
    return n;
}

int TSpTBXMultiDock::VisiblePanelCount() const
{
    int n = 0;
    for (const auto& row : FRows)
        for (auto* p : row)
            n += p->PanelVisible() ? 1 : 0;
    return n;
}

QList<TSpTBXDockablePanel*> TSpTBXMultiDock::RowPanels(int row) const
{
    QList<TSpTBXDockablePanel*> out;
    if (row >= 0 && row < RowCount())
        for (auto* p : FRows[size_t(row)])
            out.append(p);
    return out;
}

void TSpTBXMultiDock::SetMultiDockSize(const QSize& s)
{
    FSize = s;
}

QList<TSpTBXDockablePanel*> TSpTBXMultiDock::ShownPanels() const
{
    QList<TSpTBXDockablePanel*> out;
    for (const auto& row : FRows)
        for (auto* p : row)
            if (p->PanelVisible())
                out.append(p);
    return out;
}

void TSpTBXMultiDock::SetBorderCue(bool on)
{
    FBorderCue = on;
    const int m = on ? 3 : 0;
    layout()->setContentsMargins(m, m, m, m);
    update();
}

void TSpTBXMultiDock::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    if (!FBorderCue)
        return;
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

int TSpTBXMultiDock::AlongSize(const TSpTBXDockablePanel* p) const
{
    return Vertical() ? p->FDockedSize.height() : p->FDockedSize.width();
}

void TSpTBXMultiDock::InsertPanel(TSpTBXDockablePanel* p, int row, int pos)
{
    assert(p->FDock == nullptr);
    row = std::max(row, 0);
    if (row >= RowCount()) {
        FRows.push_back({p});
        return;
    }
    auto& r = FRows[size_t(row)];
    size_t at = 0;
    if (pos >= 0)
        while (at < r.size() && r[at]->FDockPos < pos)
            ++at;
    r.insert(r.begin() + qsizetype(at), p);
}

void TSpTBXMultiDock::RemovePanel(TSpTBXDockablePanel* p)
{
    // Rows are not compacted here: a panel moved inside its own dock keeps the
    // row numbers it was given.
    for (auto& row : FRows)
        row.erase(std::remove(row.begin(), row.end(), p), row.end());
}

void TSpTBXMultiDock::NumberRows()
{
    FRows.erase(std::remove_if(FRows.begin(), FRows.end(), [](const auto& r) { return r.empty(); }), FRows.end());
    for (size_t r = 0; r < FRows.size(); ++r) {
        int pos = 0;
        for (TSpTBXDockablePanel* p : FRows[r]) {
            p->FDock = this;
            p->FDockRow = int(r);
            p->FDockPos = pos;
            pos += AlongSize(p);
        }
    }
}

void TSpTBXMultiDock::HoldArrange()
{
    ++FArrangeHolds;
}

void TSpTBXMultiDock::ReleaseArrange()
{
    if (FArrangeHolds <= 0 || --FArrangeHolds > 0 || !FArrangePending)
        return;
    FArrangePending = false;
    Arrange();
}

void TSpTBXMultiDock::Arrange()
{
    NumberRows();
    if (FArrangeHolds > 0) {
        FArrangePending = true;
        return;
    }
    FArranging = true;

    while (FRowSplitters.size() < FRows.size()) {
        auto* s = new TDockSplitter(Vertical() ? Qt::Vertical : Qt::Horizontal, FAcross);
        s->setChildrenCollapsible(false);
        if (FSplitterSize > 0)
            s->SetHandleThickness(FSplitterSize);
        FAcross->addWidget(s);
        connect(s, &QSplitter::splitterMoved, this, [this] { SyncSizesFromWidgets(); });
        FRowSplitters.push_back(s);
    }
    QList<int> across;
    for (size_t r = 0; r < FRows.size(); ++r) {
        QSplitter* s = FRowSplitters[r];
        QList<int> along;
        int thickness = 0;
        bool anyShown = false;
        bool rowMaximized = false;
        for (auto* p : FRows[r])
            rowMaximized = rowMaximized || p->FLocalState == 2;
        for (size_t i = 0; i < FRows[r].size(); ++i) {
            TSpTBXDockablePanel* p = FRows[r][i];
            if (s->indexOf(p) != int(i))
                s->insertWidget(int(i), p);
            const bool collapsed = p->FLocalState == 1 || (rowMaximized && p->FLocalState != 2);
            p->FClientHost->setVisible(!collapsed);
            const int cap = p->FTitleBarMaxSize;
            along.append(collapsed ? cap : AlongSize(p) + cap);
            if (Vertical())
                p->setMaximumHeight(collapsed ? cap : QWIDGETSIZE_MAX);
            else
                p->setMaximumWidth(QWIDGETSIZE_MAX);
            thickness = std::max(thickness, Vertical() ? p->FDockedSize.width() : p->FDockedSize.height());
            p->setVisible(p->FPanelVisible);
            anyShown = anyShown || p->FPanelVisible;
            p->ApplyCaptionVisibility();
        }
        // Widgets the splitter still holds beyond the row left this dock.
        for (int i = s->count() - 1; i >= int(FRows[r].size()); --i) {
            QWidget* w = s->widget(i);
            w->hide();
            w->setParent(this);
        }
        s->setSizes(along);
        s->setVisible(anyShown);
        across.append(thickness);
    }
    while (FRowSplitters.size() > FRows.size()) {
        QSplitter* s = FRowSplitters.back();
        FRowSplitters.pop_back();
        for (int i = s->count() - 1; i >= 0; --i) {
            QWidget* w = s->widget(i);
            w->hide();
            w->setParent(this);
        }
        delete s;
    }
    FAcross->setSizes(across);
    if (FArea == TDockArea::Tmp)
        setVisible(false);
    FArranging = false;
    Q_EMIT Arranged();
}

void TSpTBXMultiDock::SyncSizesFromWidgets()
{
    if (FArranging)
        return;
    const QList<int> across = FAcross->sizes();
    for (size_t r = 0; r < FRows.size() && r < FRowSplitters.size(); ++r) {
        const QList<int> along = FRowSplitters[r]->sizes();
        int pos = 0;
        for (size_t i = 0; i < FRows[r].size(); ++i) {
            TSpTBXDockablePanel* p = FRows[r][i];
            const bool collapsed = !p->FClientHost->isVisibleTo(p);
            if (!collapsed && int(i) < along.size()) {
                const int a = std::max(0, along[int(i)] - p->FTitleBarMaxSize);
                if (Vertical())
                    p->FDockedSize.setHeight(a);
                else
                    p->FDockedSize.setWidth(a);
            }
            if (int(r) < across.size()) {
                if (Vertical())
                    p->FDockedSize.setWidth(across[int(r)]);
                else
                    p->FDockedSize.setHeight(across[int(r)]);
            }
            p->FDockPos = pos;
            pos += AlongSize(p);
        }
    }
}

// ---- TqvDockManager ----

namespace {
const char* const kDockNames[] = {"mdckLeft", "mdckTop", "mdckRight", "mdckBottom", "mdckMain", "mdckTmp"};
}

QString TqvDockManager::MultiDockName(TDockArea area)
{
    return QString::fromLatin1(kDockNames[int(area)]);
}

TqvDockManager::TqvDockManager(QWidget* host) : QObject(host), FHost(host)
{
    assert(host);
    for (int i = 0; i < 6; ++i)
        FDocks[i] = new TSpTBXMultiDock(QString::fromLatin1(kDockNames[i]), TDockArea(i), host);

    FVertical = new TDockSplitter(Qt::Vertical, host);
    FVertical->setObjectName(QStringLiteral("DockHostSplitter"));
    FVertical->setChildrenCollapsible(false);
    FMiddle = new TDockSplitter(Qt::Horizontal, FVertical);
    FMiddle->setChildrenCollapsible(false);
    FVertical->addWidget(MultiDock(TDockArea::Top));
    FVertical->addWidget(FMiddle);
    FVertical->addWidget(MultiDock(TDockArea::Bottom));
    FMiddle->addWidget(MultiDock(TDockArea::Left));
    FMiddle->addWidget(MultiDock(TDockArea::Main));
    FMiddle->addWidget(MultiDock(TDockArea::Right));
    FVertical->setStretchFactor(1, 1);
    FMiddle->setStretchFactor(1, 1);

    if (!host->layout()) {
        auto* lay = new QVBoxLayout(host);
        lay->setContentsMargins(0, 0, 0, 0);
    }
    host->layout()->addWidget(FVertical);

    TSpTBXMultiDock* tmp = TmpDock();
    tmp->setGeometry(0, 0, 400, 400);
    tmp->setVisible(false);

    // The reader's splitter drags set the sizes the layout keeps.
    connect(FVertical, &QSplitter::splitterMoved, this, [this] {
        const QList<int> s = FVertical->sizes();
        MultiDock(TDockArea::Top)->FSize.setHeight(s.value(0));
        MultiDock(TDockArea::Bottom)->FSize.setHeight(s.value(2));
    });
    connect(FMiddle, &QSplitter::splitterMoved, this, [this] {
        const QList<int> s = FMiddle->sizes();
        MultiDock(TDockArea::Left)->FSize.setWidth(s.value(0));
        MultiDock(TDockArea::Right)->FSize.setWidth(s.value(2));
    });
    UpdateHostVisibility();
}

TqvDockManager::~TqvDockManager()
{
    for (TSpTBXDockablePanel* p : FPanels)
        p->FManager = nullptr;
}

TSpTBXMultiDock* TqvDockManager::MultiDock(TDockArea area) const
{
    return FDocks[int(area)];
}

TSpTBXMultiDock* TqvDockManager::FindMultiDock(const QString& name) const
{
    for (auto* d : FDocks)
        if (d->objectName() == name)
            return d;
    return nullptr;
}

void TqvDockManager::AddPanel(TSpTBXDockablePanel* p)
{
    if (FPanels.contains(p))
        return;
    FPanels.append(p);
    p->FManager = this;
    HideInTmpDock(p);
    Q_EMIT PanelAdded(p);
}

void TqvDockManager::SetSplitterSize(int pixels)
{
    FSplitterSize = std::max(1, pixels);
    // The docks' splitters only: views inside the panels keep their own.
    FVertical->SetHandleThickness(FSplitterSize);
    FMiddle->SetHandleThickness(FSplitterSize);
    for (TSpTBXMultiDock* d : FDocks) {
        d->FSplitterSize = FSplitterSize;
        d->FAcross->SetHandleThickness(FSplitterSize);
        for (TDockSplitter* row : d->FRowSplitters)
            row->SetHandleThickness(FSplitterSize);
    }
}

void TqvDockManager::RemovePanel(TSpTBXDockablePanel* p)
{
    FPanels.removeAll(p);
    FHiddenDPs.removeAll(p);
    if (p->FDock) {
        TSpTBXMultiDock* d = p->FDock;
        d->RemovePanel(p);
        p->FDock = nullptr;
        d->Arrange();
        UpdateHostVisibility();
    }
}

TSpTBXDockablePanel* TqvDockManager::FindPanel(const QString& name) const
{
    for (auto* p : FPanels)
        if (p->objectName() == name)
            return p;
    return nullptr;
}

void TqvDockManager::Detach(TSpTBXDockablePanel* p)
{
    if (p->FDock) {
        p->FDock->RemovePanel(p);
        p->FDock = nullptr;
    }
    if (p->FFloatingWindow) {
        TSpTBXFloatingWindowParent* w = p->FFloatingWindow;
        p->FFloatingWindow = nullptr;
        w->FPanel = nullptr;
        p->hide();
        p->setParent(FHost);
        w->hide();
        w->deleteLater();
    }
    p->FLocalState = 0;
    p->FRestoreSize = 0;
    p->FClientHost->setVisible(true);
    p->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

bool TqvDockManager::DockPanel(TSpTBXDockablePanel* p, TSpTBXMultiDock* dock, int row, int pos)
{
    if (!p || !dock)
        return false;
    const bool tmp = dock == TmpDock();
    if (!tmp && (!p->FCanDock || (p->FDockLocked && p->FDock != dock)))
        return false;
    Q_EMIT p->DockChanging(false, dock);
    TSpTBXMultiDock* old = p->FDock;
    Detach(p);
    dock->InsertPanel(p, row, pos);
    p->FDock = dock;
    if (!tmp)
        p->FLastDock = dock;
    if (old && old != dock)
        old->Arrange();
    dock->Arrange();
    UpdateHostVisibility();
    Q_EMIT p->DockChanged();
    return true;
}

bool TqvDockManager::FloatPanel(TSpTBXDockablePanel* p, const QPoint& pos, const QSize& clientSize)
{
    if (!p || p->FDockLocked)
        return false;
    if (FViewsBuild > 0 && p->FDock == TmpDock())
        return false;  // the layout being built places it
    Q_EMIT p->DockChanging(true, nullptr);
    if (!p->FFloatingWindow) {
        TSpTBXMultiDock* old = p->FDock;
        Detach(p);
        if (old)
            old->Arrange();
        TSpTBXFloatingWindowParent* w = p->CreateFloatingWindow(FHost ? FHost->window() : nullptr);
        w->FPanel = p;
        w->setWindowTitle(p->Caption());
        w->layout()->addWidget(p);
        p->FFloatingWindow = w;
        p->show();
    }
    p->FFloatingSize = clientSize;
    p->ApplyCaptionVisibility();
    TSpTBXFloatingWindowParent* w = p->FFloatingWindow;
    w->PlaceAt(QRect(pos, QSize(clientSize.width(), clientSize.height() + p->FTitleBarMaxSize)));
    w->setVisible(p->FPanelVisible);
    UpdateHostVisibility();
    Q_EMIT p->DockChanged();
    return true;
}

namespace {

QRect ScreenRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

}  // namespace

void TqvDockManager::SlotAt(const TSpTBXMultiDock* dock, int index, int& row, int& pos) const
{
    const QList<TSpTBXDockablePanel*> shown = dock->ShownPanels();
    row = 0;
    pos = -1;
    if (shown.isEmpty())
        return;
    if (index <= 0) {
        row = shown.first()->DockRow();
    } else if (index >= shown.size()) {
        row = shown.last()->DockRow();
        pos = INT_MAX;
    } else {
        // Before that panel: it is the first in its row whose position is not
        // smaller.
        row = shown[index]->DockRow();
        pos = shown[index]->DockPos();
    }
}

bool TqvDockManager::DockPanelAt(TSpTBXDockablePanel* p, TSpTBXMultiDock* dock, int index)
{
    if (!p || !dock)
        return false;
    int row = 0, pos = -1;
    SlotAt(dock, index, row, pos);
    return DockPanel(p, dock, row, pos);
}

QRect TqvDockManager::NewDockPosRect(TDockArea area, int index) const
{
    const TSpTBXMultiDock* d = MultiDock(area);
    const TSpTBXMultiDock* main = MultiDock(TDockArea::Main);
    const QList<TSpTBXDockablePanel*> shown = d->ShownPanels();
    const int k = int(shown.size());
    if (k == 0) {
        if (area == TDockArea::Main)
            return ScreenRect(main);
        if (!FHost)
            return {};
        const QRect m(main->mapTo(FHost.data(), QPoint(0, 0)), main->size());
        const int w = FHost->width();
        QRect r;
        switch (area) {
        case TDockArea::Left:
            r = QRect(0, m.top(), 100, m.height());
            break;
        case TDockArea::Right:
            r = QRect(w - 100, m.top(), 100, m.height());
            break;
        case TDockArea::Top:
            r = QRect(0, m.top(), w, 100);
            break;
        case TDockArea::Bottom:
            r = QRect(0, m.top() + m.height() - 100, w, 100);
            break;
        default:
            return {};
        }
        return r.translated(FHost->mapToGlobal(QPoint(0, 0)));
    }
    index = std::clamp(index, 0, k);
    const bool vertical = d->Vertical();
    const QRect r = ScreenRect(shown[index < k ? index : k - 1]);
    // Halves with the edges as exclusive right and bottom, rounded down.
    const int a = vertical ? r.top() : r.left();
    const int b = a + (vertical ? r.height() : r.width());
    const int mid = (a + b) / 2;
    if (index < k)
        return vertical ? QRect(r.left(), a, r.width(), mid - a) : QRect(a, r.top(), mid - a, r.height());
    return vertical ? QRect(r.left(), mid, r.width(), b - mid) : QRect(mid, r.top(), b - mid, r.height());
}

TDockDropTarget TqvDockManager::DropTargetAt(const TSpTBXDockablePanel* p, const QPoint& globalPos) const
{
    // While a view is maximised the side docks are away: nothing is offered.
    if (!p || !p->FCanDock || p->FDockLocked || !FHost || !FHost->isVisible() || FSideDocksHidden)
        return {};
    auto accept = [&](TSpTBXMultiDock* d) {
        return !OnRequestDock || OnRequestDock(const_cast<TSpTBXDockablePanel*>(p), d, globalPos);
    };
    // The place before the first shown panel whose middle lies beyond the
    // pointer along the dock.
    auto indexIn = [&](const TSpTBXMultiDock* d) {
        int i = 0;
        for (const TSpTBXDockablePanel* q : d->ShownPanels()) {
            const QRect r = ScreenRect(q);
            const int at = d->Vertical() ? globalPos.y() : globalPos.x();
            const int mid = d->Vertical() ? (2 * r.top() + r.height()) / 2 : (2 * r.left() + r.width()) / 2;
            if (at < mid)
                break;
            ++i;
        }
        return i;
    };
    const QRect host = ScreenRect(FHost.data());
    TSpTBXMultiDock* main = MultiDock(TDockArea::Main);
    const QRect mainR = ScreenRect(main);
    for (TDockArea a : {TDockArea::Left, TDockArea::Right, TDockArea::Top, TDockArea::Bottom}) {
        TSpTBXMultiDock* d = MultiDock(a);
        const bool empty = d->ShownPanels().isEmpty();
        QRect zone;
        if (!empty)
            zone = ScreenRect(d);
        else if (a == TDockArea::Left)
            zone = QRect(host.left(), mainR.top(), EdgeBand, mainR.height());
        else if (a == TDockArea::Right)
            zone = QRect(host.left() + host.width() - EdgeBand, mainR.top(), EdgeBand, mainR.height());
        else if (a == TDockArea::Top)
            zone = QRect(host.left(), mainR.top(), host.width(), EdgeBand);
        else
            zone = QRect(host.left(), mainR.top() + mainR.height() - EdgeBand, host.width(), EdgeBand);
        if (zone.contains(globalPos) && accept(d)) {
            const int idx = empty ? 0 : indexIn(d);
            return {d, idx, NewDockPosRect(a, idx)};
        }
    }
    if (mainR.adjusted(50, 50, -50, -50).contains(globalPos) && accept(main)) {
        const int idx = indexIn(main);
        return {main, idx, NewDockPosRect(TDockArea::Main, idx)};
    }
    return {};
}

void TqvDockManager::DragMove(TSpTBXDockablePanel* p, const QPoint& globalPos)
{
    const TDockDropTarget t = DropTargetAt(p, globalPos);
    if (t == FDragTarget)
        return;
    const bool wasShown = bool(FDragTarget);
    FDragTarget = t;
    if (t) {
        TfrmDockGuide* guide = DockGuide();
        if (!wasShown)
            guide->Reset();
        guide->Display(t.rect);
    } else if (frmDockGuide) {
        frmDockGuide->HideIt();
    }
}

void TqvDockManager::DragCancel()
{
    if (FDragTarget && frmDockGuide)
        frmDockGuide->HideIt();
    FDragTarget = {};
}

bool TqvDockManager::DragDrop(TSpTBXDockablePanel* p, const QPoint& globalPos)
{
    const TDockDropTarget t = DropTargetAt(p, globalPos);
    DragCancel();
    if (!t)
        return false;
    // The panel takes the size of the rectangle the guide showed; an empty
    // dock takes its thickness from it.
    TSpTBXMultiDock* d = t.dock;
    if (d->ShownPanels().isEmpty() && d->Area() != TDockArea::Main) {
        if (d->Vertical())
            d->SetMultiDockSize(QSize(std::max(10, t.rect.width()), d->MultiDockHeight()));
        else
            d->SetMultiDockSize(QSize(d->MultiDockWidth(), std::max(10, t.rect.height())));
    }
    p->FDockedSize = t.rect.size().expandedTo(QSize(10, 10));
    return DockPanelAt(p, d, t.index);
}

void TqvDockManager::EndViewsBuild()
{
    assert(FViewsBuild > 0);
    FViewsBuild = std::max(0, FViewsBuild - 1);
}

void TqvDockManager::HideInTmpDock(TSpTBXDockablePanel* p)
{
    p->FPanelVisible = false;
    p->FDockLocked = false;
    DockPanel(p, TmpDock(), TmpDock()->RowCount(), -1);
}

QList<TSpTBXDockablePanel*> TqvDockManager::PanelsInTmpDock() const
{
    return TmpDock()->Panels();
}

void TqvDockManager::UpdateHostVisibility()
{
    if (FArrangeHolds > 0) {
        FHostVisibilityPending = true;
        return;
    }
    for (TDockArea a : {TDockArea::Left, TDockArea::Top, TDockArea::Right, TDockArea::Bottom}) {
        TSpTBXMultiDock* d = MultiDock(a);
        d->setVisible(!FSideDocksHidden && d->VisiblePanelCount() > 0);
    }
    MultiDock(TDockArea::Main)->setVisible(true);
    TmpDock()->setVisible(false);
    const int w = FHost ? FHost->width() : 0;
    const int h = FHost ? FHost->height() : 0;
    const int lw = MultiDock(TDockArea::Left)->MultiDockWidth();
    const int rw = MultiDock(TDockArea::Right)->MultiDockWidth();
    const int th = MultiDock(TDockArea::Top)->MultiDockHeight();
    const int bh = MultiDock(TDockArea::Bottom)->MultiDockHeight();
    FMiddle->setSizes({lw, std::max(1, w - lw - rw), rw});
    FVertical->setSizes({th, std::max(1, h - th - bh), bh});
}

QRect TqvDockManager::WorkAreaAt(const QPoint& pt)
{
    QScreen* s = QGuiApplication::screenAt(pt);
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 800, 600);
}

void TqvDockManager::MaximizeView(TSpTBXDockablePanel* p, TDockRestoreRecord& rec, bool remember)
{
    if (rec.Minimized)
        MinimizeView(p, rec, remember, nullptr);
    TSpTBXMultiDock* main = MultiDock(TDockArea::Main);
    if (rec.Maximized) {
        rec.Maximized = false;
        p->FDockLocked = false;
        if (p->Floating()) {
            p->FCanDock = !rec.OldAlwaysFloating;
            FloatPanel(p, rec.OldFloatPos, QSize(rec.OldFloatSize.x(), rec.OldFloatSize.y()));
        } else {
            FSideDocksHidden = false;
            p->FDockedSize = QSize(rec.OldMDCKSize.x(), rec.OldMDCKSize.y());
            p->FCanDock = true;
            DockPanel(p, rec.OldMDCK ? rec.OldMDCK : main, rec.OldMDCKRow, rec.OldMDCKPos);
            const QList<TSpTBXDockablePanel*> hidden = FHiddenDPs;
            FHiddenDPs.clear();
            for (TSpTBXDockablePanel* h : hidden)
                h->SetPanelVisible(true);
            UpdateHostVisibility();
        }
        return;
    }
    if (p->Floating()) {
        if (remember) {
            rec.OldAlwaysFloating = !p->FCanDock;
            rec.OldFloating = true;
            rec.OldFloatSize = QPoint(p->FFloatingSize.width(), p->FFloatingSize.height());
            rec.OldFloatPos = p->FFloatPos;
        }
        const QRect wa = WorkAreaAt(p->FFloatPos);
        FloatPanel(p, wa.topLeft(), QSize(wa.width(), std::max(0, wa.height() - p->FTitleBarMaxSize)));
    } else {
        TSpTBXMultiDock* from = p->FDock && p->FDock != TmpDock() ? p->FDock : main;
        if (remember) {
            rec.OldMDCK = from;
            rec.OldMDCKSize = QPoint(p->FDockedSize.width(), p->FDockedSize.height());
            rec.OldMDCKRow = p->FDock ? p->FDockRow : 0;
            rec.OldMDCKPos = p->FDock ? p->FDockPos : -1;
            rec.OldFloating = false;
        }
        FSideDocksHidden = true;
        FHiddenDPs.clear();
        for (TSpTBXDockablePanel* o : main->Panels())
            if (o != p && o->PanelVisible())
                FHiddenDPs.append(o);
        for (TSpTBXDockablePanel* o : FHiddenDPs)
            o->SetPanelVisible(false);
        p->FCanDock = true;
        DockPanel(p, main, 0, -1);
        p->FDockLocked = true;
        UpdateHostVisibility();
    }
    rec.Maximized = true;
}

void TqvDockManager::MinimizeView(TSpTBXDockablePanel* p, TDockRestoreRecord& rec, bool remember, QWidget* strip)
{
    if (rec.Maximized)
        MaximizeView(p, rec, remember);
    TSpTBXMultiDock* main = MultiDock(TDockArea::Main);
    if (rec.Minimized) {
        rec.Minimized = false;
        p->setMinimumHeight(0);
        p->setMaximumHeight(QWIDGETSIZE_MAX);
        p->FClientHost->setVisible(true);
        if (rec.OldFloating) {
            p->FCanDock = !rec.OldAlwaysFloating;
            FloatPanel(p, rec.OldFloatPos, QSize(rec.OldFloatSize.x(), rec.OldFloatSize.y()));
        } else {
            p->FCanDock = true;
            p->FDockedSize = QSize(rec.OldMDCKSize.x(), rec.OldMDCKSize.y());
            DockPanel(p, rec.OldMDCK ? rec.OldMDCK : main, rec.OldMDCKRow, rec.OldMDCKPos);
        }
        p->ApplyCaptionVisibility();
        return;
    }
    if (remember) {
        rec.OldFloating = p->Floating();
        if (p->Floating()) {
            rec.OldAlwaysFloating = !p->FCanDock;
            rec.OldFloatSize = QPoint(p->FFloatingSize.width(), p->FFloatingSize.height());
            rec.OldFloatPos = p->FFloatPos;
            if (!rec.OldMDCK)
                rec.OldMDCK = main;
        } else {
            rec.OldMDCK = p->FDock && p->FDock != TmpDock() ? p->FDock : main;
            rec.OldMDCKSize = QPoint(p->FDockedSize.width(), p->FDockedSize.height());
            rec.OldMDCKRow = p->FDock ? p->FDockRow : 0;
            rec.OldMDCKPos = p->FDock ? p->FDockPos : -1;
        }
    }
    p->FCanDock = true;
    TSpTBXMultiDock* old = p->FDock;
    Detach(p);
    if (old)
        old->Arrange();
    if (strip) {
        p->setParent(strip);
        if (auto* box = qobject_cast<QBoxLayout*>(strip->layout()))
            box->addWidget(p);
    }
    p->FClientHost->setVisible(false);
    if (strip) {
        // The row of the "Views" toolbar: as tall as one of its buttons.
        int row = 0;
        if (auto* bar = qobject_cast<QToolBar*>(strip->parentWidget())) {
            QToolButton probe;
            probe.setIconSize(bar->iconSize());
            probe.setToolButtonStyle(bar->toolButtonStyle());
            probe.setAutoRaise(true);
            probe.setText(QStringLiteral("X"));
            row = probe.sizeHint().height();
        }
        const int caption = p->FCaptionDock->sizeHint().height();
        const QPair<int, int> h = MinimizedHeights(caption, row > 0 ? row : caption);
        p->setFixedHeight(h.first);
        strip->setFixedHeight(h.second);
    }
    p->setVisible(p->FPanelVisible && strip);
    p->ApplyCaptionVisibility();
    UpdateHostVisibility();
    rec.Minimized = true;
}

QPair<int, int> TqvDockManager::MinimizedHeights(int captionBar, int toolbarRow)
{
    if (captionBar < toolbarRow)
        return {captionBar, captionBar};
    return {toolbarRow, toolbarRow};
}

TDockPlacement TqvDockManager::Placement(const TSpTBXDockablePanel* p) const
{
    TDockPlacement pl;
    pl.Visible = p->FPanelVisible;
    if (p->FDock)
        pl.DockedTo = p->FDock->objectName();
    else if (!p->FFloatingWindow && p->parentWidget() && p->parentWidget() != FHost)
        pl.DockedTo = p->parentWidget()->objectName();  // a strip of minimised views
    pl.LastDock = p->FLastDock ? p->FLastDock->objectName() : QString();
    pl.DockRow = p->FDockRow;
    pl.DockPos = p->FDockPos;
    pl.FloatLeft = p->FFloatPos.x();
    pl.FloatTop = p->FFloatPos.y();
    pl.ClientWidth = p->FDockedSize.width();
    pl.ClientHeight = p->FDockedSize.height();
    pl.FloatingClientWidth = p->FFloatingSize.width();
    pl.FloatingClientHeight = p->FFloatingSize.height();
    pl.RestoreSize = p->FRestoreSize;
    pl.State = p->FLocalState;
    return pl;
}

void TqvDockManager::ApplyPlacement(TSpTBXDockablePanel* p, const TDockPlacement& pl)
{
    p->FPanelVisible = pl.Visible;
    p->FDockedSize = QSize(pl.ClientWidth, pl.ClientHeight);
    p->FFloatingSize = QSize(pl.FloatingClientWidth, pl.FloatingClientHeight);
    p->FFloatPos = QPoint(pl.FloatLeft, pl.FloatTop);
    if (TSpTBXMultiDock* last = FindMultiDock(pl.LastDock); last && last != TmpDock())
        p->FLastDock = last;
    TSpTBXMultiDock* dock = FindMultiDock(pl.DockedTo);
    bool docked = false;
    if (dock)
        docked = DockPanel(p, dock, pl.DockRow, pl.DockPos);
    if (!docked) {
        // Kept for the next save: the row and position it last had.
        p->FDockRow = pl.DockRow;
        p->FDockPos = pl.DockPos;
    }
    if (!docked && (pl.DockedTo.isEmpty() || dock))
        FloatPanel(p, p->FFloatPos, p->FFloatingSize);
    else if (!docked)
        p->SetPanelVisible(pl.Visible);  // left where it is (a strip of minimised views)
    if (docked && pl.State != 0) {
        p->FLocalState = pl.State == 2 ? 2 : 1;
        p->FRestoreSize = pl.RestoreSize;
        p->ApplyLocalState();
    }
}

void TqvDockManager::SavePositions(TMemIniFile& ini, const QString& prefix) const
{
    for (TDockArea a : {TDockArea::Left, TDockArea::Top, TDockArea::Right, TDockArea::Bottom, TDockArea::Main}) {
        const TSpTBXMultiDock* d = MultiDock(a);
        const QString sec = prefix + d->objectName();
        ini.WriteInteger(sec, QStringLiteral("MultiDockWidth"), d->MultiDockWidth());
        ini.WriteInteger(sec, QStringLiteral("MultiDockHeight"), d->MultiDockHeight());
        ini.WriteInteger(sec, QStringLiteral("SplitterRestorePos"), d->SplitterRestorePos());
    }
    for (const TSpTBXDockablePanel* p : FPanels) {
        if (p->objectName().isEmpty())
            continue;
        const TDockPlacement pl = Placement(p);
        const QString sec = prefix + p->objectName();
        ini.WriteInteger(sec, QStringLiteral("Rev"), pl.Rev);
        ini.WriteBool(sec, QStringLiteral("Visible"), pl.Visible);
        ini.WriteString(sec, QStringLiteral("DockedTo"), pl.DockedTo);
        ini.WriteString(sec, QStringLiteral("LastDock"), pl.LastDock);
        ini.WriteInteger(sec, QStringLiteral("DockRow"), pl.DockRow);
        ini.WriteInteger(sec, QStringLiteral("DockPos"), pl.DockPos);
        ini.WriteInteger(sec, QStringLiteral("FloatLeft"), pl.FloatLeft);
        ini.WriteInteger(sec, QStringLiteral("FloatTop"), pl.FloatTop);
        ini.WriteInteger(sec, QStringLiteral("ClientWidth"), pl.ClientWidth);
        ini.WriteInteger(sec, QStringLiteral("ClientHeight"), pl.ClientHeight);
        ini.WriteInteger(sec, QStringLiteral("DPI"), pl.DPI);
        ini.WriteInteger(sec, QStringLiteral("FloatingClientWidth"), pl.FloatingClientWidth);
        ini.WriteInteger(sec, QStringLiteral("FloatingClientHeight"), pl.FloatingClientHeight);
        ini.WriteInteger(sec, QStringLiteral("RestoreSize"), pl.RestoreSize);
        ini.WriteInteger(sec, QStringLiteral("State"), pl.State);
    }
}

void TqvDockManager::HoldArranging()
{
    ++FArrangeHolds;
    for (TDockArea a : {TDockArea::Tmp, TDockArea::Left, TDockArea::Top, TDockArea::Right, TDockArea::Bottom,
                        TDockArea::Main})
        MultiDock(a)->HoldArrange();
}

void TqvDockManager::ReleaseArranging()
{
    if (FArrangeHolds <= 0)
        return;
    --FArrangeHolds;
    for (TDockArea a : {TDockArea::Tmp, TDockArea::Left, TDockArea::Top, TDockArea::Right, TDockArea::Bottom,
                        TDockArea::Main})
        MultiDock(a)->ReleaseArrange();
    // The docks are shown or hidden by what they now hold, as after an
    // arrangement that was not held: a dock shown before its splitters are
    // built would keep the sizes of the empty ones.
    if (FArrangeHolds == 0 && FHostVisibilityPending) {
        FHostVisibilityPending = false;
        UpdateHostVisibility();
    }
}

void TqvDockManager::LoadPositions(const TMemIniFile& ini, const QString& prefix)
{
    for (TDockArea a : {TDockArea::Left, TDockArea::Top, TDockArea::Right, TDockArea::Bottom, TDockArea::Main}) {
        TSpTBXMultiDock* d = MultiDock(a);
        const QString sec = prefix + d->objectName();
        if (!ini.SectionExists(sec))
            continue;
        d->SetMultiDockSize(QSize(ini.ReadInteger(sec, QStringLiteral("MultiDockWidth"), 100),
                                  ini.ReadInteger(sec, QStringLiteral("MultiDockHeight"), 100)));
        d->SetSplitterRestorePos(ini.ReadInteger(sec, QStringLiteral("SplitterRestorePos"), 0));
    }
    struct Item {
        TSpTBXDockablePanel* p;
        TDockPlacement pl;
    };
    std::vector<Item> items;
    for (TSpTBXDockablePanel* p : FPanels) {
        const QString sec = prefix + p->objectName();
        if (p->objectName().isEmpty() || !ini.SectionExists(sec))
            continue;
        TDockPlacement pl = Placement(p);
        auto readInt = [&](const char* key, int& v) { v = ini.ReadInteger(sec, QString::fromLatin1(key), v); };
        pl.Visible = ini.ReadBool(sec, QStringLiteral("Visible"), pl.Visible);
        pl.DockedTo = ini.ReadString(sec, QStringLiteral("DockedTo"), pl.DockedTo);
        pl.LastDock = ini.ReadString(sec, QStringLiteral("LastDock"), pl.LastDock);
        readInt("DockRow", pl.DockRow);
        readInt("DockPos", pl.DockPos);
        readInt("FloatLeft", pl.FloatLeft);
        readInt("FloatTop", pl.FloatTop);
        readInt("ClientWidth", pl.ClientWidth);
        readInt("ClientHeight", pl.ClientHeight);
        readInt("FloatingClientWidth", pl.FloatingClientWidth);
        readInt("FloatingClientHeight", pl.FloatingClientHeight);
        readInt("RestoreSize", pl.RestoreSize);
        readInt("State", pl.State);
        items.push_back({p, pl});
    }
    // Docked panels go in row, position order so that each lands after the
    // ones before it; the rows are then renumbered by the dock.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.pl.DockedTo, a.pl.DockRow, a.pl.DockPos) < std::tie(b.pl.DockedTo, b.pl.DockRow, b.pl.DockPos);
    });
    // Panels bound for a multi-dock first leave their docks, so that saved
    // row numbers are not shifted by rows that empty on the way.
    std::vector<TSpTBXMultiDock*> touched;
    for (const Item& it : items) {
        if (it.p->FDock && FindMultiDock(it.pl.DockedTo)) {
            touched.push_back(it.p->FDock);
            it.p->FDock->RemovePanel(it.p);
            it.p->FDock = nullptr;
        }
    }
    // Each dock is laid out once, when every panel has its place.
    HoldArranging();
    {
        auto release = qScopeGuard([this] { ReleaseArranging(); });
        for (const Item& it : items) {
            TDockPlacement pl = it.pl;
            if (FindMultiDock(pl.DockedTo))
                pl.DockPos = INT_MAX;  // appended to its saved row
            ApplyPlacement(it.p, pl);
        }
        for (TSpTBXMultiDock* d : touched)
            d->Arrange();
    }
    UpdateHostVisibility();
}

// ---- Toolbar positions and the dock rule ----

namespace {

QString TbSection(const QString& toolbarName, const TIniReadWriteData& d)
{
    return d.mode == IN_SEPARATE_SECTION ? d.SectionNamePrefix + toolbarName : d.SectionNamePrefix;
}

QString TbKey(const QString& toolbarName, const QString& valueName, const TIniReadWriteData& d)
{
    return d.mode == IN_SEPARATE_SECTION ? valueName : toolbarName + QLatin1Char('.') + valueName;
}

bool TbModeKnown(const TIniReadWriteData& d)
{
    return d.IniFile && (d.mode == IN_SEPARATE_SECTION || d.mode == IN_EXISTING_SECTION);
}

// The toolbars that belong to owner itself, not to a nested main window.
QList<QToolBar*> OwnToolbars(QWidget* owner)
{
    QList<QToolBar*> result;
    for (QToolBar* tb : owner->findChildren<QToolBar*>())
        if (!tb->objectName().isEmpty() && TBFrameOf(tb) == owner)
            result.append(tb);
    return result;
}

const char* AreaName(Qt::ToolBarArea a)
{
    switch (a) {
    case Qt::LeftToolBarArea: return "dckLeft";
    case Qt::RightToolBarArea: return "dckRight";
    case Qt::BottomToolBarArea: return "dckBottom";
    default: return "dckTop";
    }
}

Qt::ToolBarArea AreaFromName(const QString& name)
{
    for (Qt::ToolBarArea a : {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea})
        if (name == QLatin1String(AreaName(a)))
            return a;
    return Qt::NoToolBarArea;
}

bool Horizontal(Qt::ToolBarArea a)
{
    return a == Qt::TopToolBarArea || a == Qt::BottomToolBarArea;
}

}  // namespace

int IniReadInt(const QString& toolbarName, const QString& valueName, int def, const TIniReadWriteData& data)
{
    if (!TbModeKnown(data))
        return 0;
    return data.IniFile->ReadInteger(TbSection(toolbarName, data), TbKey(toolbarName, valueName, data), def);
}

QString IniReadString(const QString& toolbarName, const QString& valueName, const QString& def,
                      const TIniReadWriteData& data)
{
    if (!TbModeKnown(data))
        return def;
    return data.IniFile->ReadString(TbSection(toolbarName, data), TbKey(toolbarName, valueName, data), def);
}

void IniWriteInt(const QString& toolbarName, const QString& valueName, int value, const TIniReadWriteData& data)
{
    if (TbModeKnown(data))
        data.IniFile->WriteInteger(TbSection(toolbarName, data), TbKey(toolbarName, valueName, data), value);
}

void IniWriteString(const QString& toolbarName, const QString& valueName, const QString& value,
                    const TIniReadWriteData& data)
{
    if (TbModeKnown(data))
        data.IniFile->WriteString(TbSection(toolbarName, data), TbKey(toolbarName, valueName, data), value);
}

void SpTBIniSavePositionsDataEx(QWidget* owner, TMemIniFile* ini, const QString& prefix, bool lockDocks,
                                TB_INI_WRITE_MODE mode, const TqvDockManager* docks)
{
    Q_UNUSED(lockDocks);
    const TIniReadWriteData data{ini, prefix, mode};
    auto* mw = qobject_cast<QMainWindow*>(owner);
    const QList<QToolBar*> bars = OwnToolbars(owner);
    for (QToolBar* tb : bars) {
        const QString name = tb->objectName();
        const bool floating = tb->isFloating();
        const Qt::ToolBarArea area = mw && !floating ? mw->toolBarArea(tb) : Qt::NoToolBarArea;
        // Rows are the distinct positions across the dock, in order.
        QList<int> rows;
        for (QToolBar* other : bars)
            if (mw && !other->isFloating() && mw->toolBarArea(other) == area)
                rows.append(Horizontal(area) ? other->y() : other->x());
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        IniWriteInt(name, QStringLiteral("Visible"), tb->isVisibleTo(owner) ? 1 : 0, data);
        IniWriteString(name, QStringLiteral("DockedTo"),
                       area == Qt::NoToolBarArea ? QString() : QString::fromLatin1(AreaName(area)), data);
        IniWriteInt(name, QStringLiteral("DockRow"),
                    int(rows.indexOf(Horizontal(area) ? tb->y() : tb->x())), data);
        IniWriteInt(name, QStringLiteral("DockPos"), Horizontal(area) ? tb->x() : tb->y(), data);
        IniWriteInt(name, QStringLiteral("FloatLeft"), floating ? tb->x() : 0, data);
        IniWriteInt(name, QStringLiteral("FloatTop"), floating ? tb->y() : 0, data);
    }
    if (docks) {
        // The dock manager writes sections of its own; they are carried over
        // value by value so that both modes hold them alike.
        TMemIniFile scratch{QString()};
        docks->SavePositions(scratch, QString());
        for (const QString& sec : scratch.ReadSections())
            for (const QString& key : scratch.ReadSection(sec))
                IniWriteString(sec, key, scratch.ReadString(sec, key, QString()), data);
    }
}

void SpTBIniLoadPositionsDataEx(QWidget* owner, TMemIniFile* ini, const QString& prefix, bool lockDocks,
                                TB_INI_WRITE_MODE mode, TqvDockManager* docks)
{
    Q_UNUSED(lockDocks);
    const TIniReadWriteData data{ini, prefix, mode};
    if (auto* mw = qobject_cast<QMainWindow*>(owner)) {
        struct TPlace {
            QToolBar* tb;
            Qt::ToolBarArea area;
            int row, pos;
        };
        std::vector<TPlace> places;
        for (QToolBar* tb : OwnToolbars(owner)) {
            const QString name = tb->objectName();
            const QString dockedTo = IniReadString(name, QStringLiteral("DockedTo"), QStringLiteral("?"), data);
            if (dockedTo == QLatin1String("?"))
                continue;  // nothing saved for it: it stays where it is
            tb->setVisible(IniReadInt(name, QStringLiteral("Visible"), 1, data) != 0);
            const Qt::ToolBarArea area = AreaFromName(dockedTo);
            if (area != Qt::NoToolBarArea)
                places.push_back({tb, area, IniReadInt(name, QStringLiteral("DockRow"), 0, data),
                                  IniReadInt(name, QStringLiteral("DockPos"), 0, data)});
        }
        std::stable_sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
            return std::tie(a.area, a.row, a.pos) < std::tie(b.area, b.row, b.pos);
        });
        for (size_t i = 0; i < places.size(); ++i) {
            const TPlace& p = places[i];
            if (i > 0 && places[i - 1].area == p.area && places[i - 1].row != p.row)
                mw->addToolBarBreak(p.area);
            mw->addToolBar(p.area, p.tb);
        }
    }
    if (docks) {
        TMemIniFile scratch{QString()};
        if (mode == IN_SEPARATE_SECTION) {
            for (const QString& sec : ini->ReadSections())
                if (sec.size() > prefix.size() && sec.startsWith(prefix))
                    for (const QString& key : ini->ReadSection(sec))
                        scratch.WriteString(sec.mid(prefix.size()), key, ini->ReadString(sec, key, QString()));
        } else {
            for (const QString& key : ini->ReadSection(prefix))
                if (const qsizetype dot = key.indexOf(QLatin1Char('.')); dot > 0)
                    scratch.WriteString(key.left(dot), key.mid(dot + 1), ini->ReadString(prefix, key, QString()));
        }
        docks->LoadPositions(scratch, QString());
    }
}

QWidget* TBFrameOf(const QWidget* control)
{
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (qobject_cast<QMainWindow*>(w) || w->isWindow())
            return w;
    return nullptr;
}

bool TBGeneralAllowDock(const QWidget* window, const QWidget* dock, const QWidget* defaultDock)
{
    const QWidget* dockFrame = dock ? (qobject_cast<const QMainWindow*>(dock) ? dock : TBFrameOf(dock)) : nullptr;
    if (!dockFrame)
        return false;
    if (TBFrameOf(window) == dockFrame)
        return true;
    if (defaultDock) {
        const QWidget* home = qobject_cast<const QMainWindow*>(defaultDock) ? defaultDock : TBFrameOf(defaultDock);
        return home == dockFrame;
    }
    return false;
}

// ---- Toolbar display modes ----

Qt::ToolButtonStyle ToolbarStyleFor(Qt::ToolBarArea area, bool floating, TToolbarKind kind,
                                    Qt::ToolButtonStyle selective)
{
    if (floating || (area != Qt::LeftToolBarArea && area != Qt::RightToolBarArea))
        return selective;
    return kind == TToolbarKind::MainMenu ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
}

void BindToolbarDisplayMode(QToolBar* bar, TToolbarKind kind)
{
    if (!bar)
        return;
    const Qt::ToolButtonStyle selective = bar->toolButtonStyle();
    QPointer<QToolBar> guard(bar);
    auto apply = [guard, kind, selective] {
        if (!guard)
            return;
        auto* home = qobject_cast<QMainWindow*>(guard->parentWidget());
        const Qt::ToolBarArea area = home ? home->toolBarArea(guard) : Qt::TopToolBarArea;
        guard->setToolButtonStyle(ToolbarStyleFor(area, guard->isFloating(), kind, selective));
    };
    QObject::connect(bar, &QToolBar::orientationChanged, bar, apply);
    QObject::connect(bar, &QToolBar::topLevelChanged, bar, apply);
    apply();
}
