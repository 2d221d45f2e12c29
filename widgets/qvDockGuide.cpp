/*
 * Builds the dock-to menu, draws its cells and shows the translucent guide where a panel would
 * land. CustomizeDockToPopup fills the menu with a TDockToPalette for each area, which sends
 * hovers to OnDockToCellHot and clicks to OnDockToCellClick. A click docks nothing here: it
 * records the multi-dock, the place, the rectangle and prDocked for the caller to read through the
 * getters. The floating items, in contrast, act at once on the panel given to Setup, so Setup must
 * come first. FDPRect, shared by hovering and clicking, holds the rectangle last shown or chosen.
 */
#include "qvDockGuide.h"

#include "qvLang.h"
#include "qvQtColors.h"
#include "qvSpTBXDkPanelsEx.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

// ---- TDockInfo ----

TDockArea TDockInfo::Area(TDockInfoPos pos)
{
    // dpiC and any value outside the enumeration end up at Main, so callers that take a plain int
    // check its range before casting.
    switch (pos) {
    case dpiL:
        return TDockArea::Left;
    case dpiR:
        return TDockArea::Right;
    case dpiT:
        return TDockArea::Top;
    case dpiB:
        return TDockArea::Bottom;
    case dpiC:
        break;
    }
    return TDockArea::Main;
}

int TDockInfo::GetCount(const TqvDockManager* docks, TDockInfoPos pos)
{
    // Without a manager the count is 0, so the menu can still be built with one cell per area.
    // Only shown panels count, since hidden ones take up no place.
    return docks ? int(docks->MultiDock(Area(pos))->ShownPanels().size()) : 0;
}

TSpTBXMultiDock* TDockInfo::GetMultiDock(const TqvDockManager* docks, TDockInfoPos pos)
{
    return docks ? docks->MultiDock(Area(pos)) : nullptr;
}

QRect TDockInfo::GetNewDockPosRect(const TqvDockManager* docks, TDockInfoPos pos, int idx)
{
    return docks ? docks->NewDockPosRect(Area(pos), idx) : QRect();
}

// ---- TfrmDockGuide ----

QPointer<TfrmDockGuide> frmDockGuide;

TfrmDockGuide* DockGuide()
{
    // The QPointer turns null when the guide is destroyed, so a later call makes a new one. The
    // guide is also the context of the connection below, which therefore ends with it.
    if (!frmDockGuide) {
        frmDockGuide = new TfrmDockGuide;
        // A top-level widget must go before the application does.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, frmDockGuide.data(),
                             [] { delete frmDockGuide.data(); });
    }
    return frmDockGuide;
}

// Input transparency matters as much as the missing focus: the guide may lie under the pointer,
// and mouse events must still reach the menu or window beneath it.
TfrmDockGuide::TfrmDockGuide()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput),
      FColor(MakeSysColor(COLOR_ACTIVECAPTION))
{
    setObjectName(QStringLiteral("frmDockGuide"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FMsg = new QLabel(this);
    FMsg->setObjectName(QStringLiteral("Msg"));
    FMsg->setAlignment(Qt::AlignCenter);
    FMsg->setWordWrap(true);
    QFont f(QStringLiteral("Default"));
    f.setPixelSize(13);
    FMsg->setFont(f);
    QPalette pal = FMsg->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    FMsg->setPalette(pal);
    // With no offset, the blurred shadow spreads evenly and becomes a halo around the white text.
    // The label owns the effect.
    auto* glow = new QGraphicsDropShadowEffect(FMsg);
    glow->setOffset(0, 0);
    glow->setBlurRadius(8);
    glow->setColor(QColor(0xA6, 0xCA, 0xF0));  // sky blue
    FMsg->setGraphicsEffect(glow);
    lay->addWidget(FMsg);
    // Comes last because SetMessage writes to FMsg, which must exist by then.
    Reset();
}

QString TfrmDockGuide::Message() const
{
    return FMsg->text();
}

void TfrmDockGuide::SetMessage(const QString& text)
{
    FMsg->setText(text);
}

void TfrmDockGuide::SetColor(TColor c)
{
    FColor = c;
    update();
}

void TfrmDockGuide::SetAlpha(int alpha)
{
    FAlpha = std::clamp(alpha, 0, 255);
    // The divisor must be floating point; integer division would give 0 for every alpha below 255.
    // The default of 100 gives an opacity of about 0.39.
    setWindowOpacity(FAlpha / 255.0);
}

void TfrmDockGuide::Reset()
{
    SetColor(MakeSysColor(COLOR_ACTIVECAPTION));
    SetMessage(QString());
    SetAlpha(100);
}

void TfrmDockGuide::Display(const QRect& screenRect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(screenRect.size())), 10, 10);  // corner ellipses 20 x 20
    // The mask is in widget coordinates, so only the size of screenRect enters it. It does not
    // scale with the window and is made anew for each rectangle.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    setGeometry(screenRect);
    show();
    raise();
}

void TfrmDockGuide::HideIt()
{
    hide();
    setGeometry(QRect(pos(), QSize(0, 0)));
}

void TfrmDockGuide::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A plain opaque fill is enough: the window opacity makes it translucent and the mask rounds
    // its corners.
    p.fillRect(rect(), ToQColor(FColor));
}

// ---- the cells of one docking area in the menu ----

namespace {

// One row of cells, one per place in the area's multi-dock. Each cell is a
// 40 x 40 picture with 4 pixels around it.
class TDockToPalette : public QWidget {
public:
    static constexpr int Pad = 4;

    TDockToPalette(TCustomizeDockSystemMenu* owner, TDockInfoPos area, int columns, QWidget* parent)
        : QWidget(parent), FOwner(owner), FArea(area), FColumns(columns)
    {
        // Without tracking, move events arrive only while a button is held, and hovering would not
        // choose a hot cell.
        setMouseTracking(true);
        // A cell is 40 + 2 * 4 = 48 pixels each way, so three columns make a strip of 144 x 48.
        const QSize cell = TCustomizeDockSystemMenu::OnDockToCalcImageSize() + QSize(2 * Pad, 2 * Pad);
        setFixedSize(cell.width() * columns, cell.height());
    }
    int Columns() const { return FColumns; }
    int Hot() const { return FHot; }
    QRect CellRect(int c) const
    {
        // The picture's part of the cell, without the padding: in a strip 144 wide with 3 columns,
        // cell 1 starts at x 48 and its picture at 52, 40 wide.
        const int w = width() / std::max(1, FColumns);
        return QRect(c * w, 0, w, height()).adjusted(Pad, Pad, -Pad, -Pad);
    }
    int CellAt(const QPoint& pt) const
    {
        if (!rect().contains(pt))
            return -1;
        // The padding counts as part of the cell, so there are no dead gaps between cells. The
        // clamp gives leftover pixels to the last cell: at width 200 with 3 columns w is 66, and x
        // 199 would give 3 instead of 2.
        const int w = width() / std::max(1, FColumns);
        return std::clamp(pt.x() / std::max(1, w), 0, FColumns - 1);
    }
    void HotTrack(int c)
    {
        if (c == FHot)
            return;
        FHot = c;
        // With -1 only the highlight goes; the guide stays until OnDockToClosePopup hides it.
        if (c >= 0)
            FOwner->OnDockToCellHot(FArea, c);
        update();
    }
    void Click(int c)
    {
        if (c < 0)
            return;
        // A click can come without a move before it, so the cell is made hot first. The choice is
        // then stored before the popups close, so that code running after the menu finds the
        // result.
        HotTrack(c);
        FOwner->OnDockToCellClick(FArea, c);
        // The choice is made: every open menu closes, as after any item.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int c = 0; c < FColumns; ++c) {
            const QRect r = CellRect(c);
            if (c == FHot) {
                p.fillRect(r.adjusted(-Pad + 1, -Pad + 1, Pad - 1, Pad - 1), palette().color(QPalette::Highlight));
            }
            // Drawn over the highlight, which reaches 3 pixels beyond the cell while the picture
            // reaches 2, leaving a rim of one pixel.
            FOwner->OnDockToDrawCellImage(&p, r, FArea, c, c == FHot);
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override { HotTrack(CellAt(e->position().toPoint())); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Releasing outside the strip gives cell -1, which Click ignores, so a press can be
        // abandoned by dragging away.
        if (e->button() == Qt::LeftButton)
            Click(CellAt(e->position().toPoint()));
    }
    void leaveEvent(QEvent*) override
    {
        FHot = -1;
        update();
    }

private:
    TCustomizeDockSystemMenu* FOwner;
    TDockInfoPos FArea;
    int FColumns;
    int FHot = -1;
};

// Keys of the new-view popup: R, F, A and Escape choose their items.
class TDockToKeys : public QObject {
public:
    // The menu is the parent both for ownership and because eventFilter casts parent() back to
    // QMenu to search its actions.
    TDockToKeys(TCustomizeDockSystemMenu* owner, QMenu* menu) : QObject(menu), FOwner(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The mode is checked at each key press, not at installation, because the filter stays on
        // the menu while the mode may change between popups.
        if (e->type() != QEvent::KeyPress || !FOwner->GetManualDockPopup())
            return QObject::eventFilter(watched, e);
        int tag = 0;
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_R:
            tag = TCustomizeDockSystemMenu::tagRecent;
            break;
        case Qt::Key_F:
            tag = TCustomizeDockSystemMenu::tagFloating;
            break;
        case Qt::Key_A:
            tag = TCustomizeDockSystemMenu::tagAlwaysFloating;
            break;
        case Qt::Key_Escape:
            tag = TCustomizeDockSystemMenu::tagCancel;
            break;
        default:
            return QObject::eventFilter(watched, e);
        }
        // Items are matched by the tag in their data. Labels, strips and separators carry none,
        // which reads as 0 and matches no key.
        for (QAction* a : static_cast<QMenu*>(parent())->actions())
            if (a->data().toInt() == tag && a->isEnabled()) {
                a->trigger();
                return true;
            }
        return true;  // a disabled item's key does nothing
    }

private:
    TCustomizeDockSystemMenu* FOwner;
};

// Indexed by TDockInfoPos, so the order must follow that enumeration.
const char* const kAreaKeys[] = {"rc_wctx_dock_left", "rc_wctx_dock_right", "rc_wctx_dock_top", "rc_wctx_dock_bottom",
                                 "rc_wctx_dock_middle"};

// The largest palette: an area offers its cells while it holds at most 99 panels.
constexpr int kMaxColumns = 100;

}  // namespace

// ---- TCustomizeDockSystemMenu ----

TCustomizeDockSystemMenu::TCustomizeDockSystemMenu(TqvDockManager* docks, QWidget* mainWindow)
    : FDocks(docks), FMainWindow(mainWindow)
{
}

TCustomizeDockSystemMenu::~TCustomizeDockSystemMenu() = default;

TSpTbxDockablePanelEx* TCustomizeDockSystemMenu::DockPanel() const
{
    return FDockPnl.data();
}

// The number of cells is fixed while the menu is filled, so this must run again before the menu
// opens if panels have been docked or removed. Each run replaces all items.
void TCustomizeDockSystemMenu::CustomizeDockToPopup(QMenu* dockTo)
{
    if (!dockTo)
        return;
    dockTo->clear();
    // A menu closed without a choice leaves prNone, not the answer of the previous popup.
    FPopupResult = prNone;
    // The event filter and the hovered connection belong to the menu and survive clear(); the
    // property keeps a second call from adding them twice.
    if (!dockTo->property("qvDockToHooked").toBool()) {
        dockTo->setProperty("qvDockToHooked", true);
        dockTo->installEventFilter(new TDockToKeys(this, dockTo));
        // Selecting any item but a strip of cells hides the guide.
        QObject::connect(dockTo, &QMenu::hovered, dockTo, [this](QAction* a) {
            // Labels are widget actions too, so the area property is what tells a strip apart.
            // Hovering a strip must not hide the guide its cell has just shown.
            if (!qobject_cast<QWidgetAction*>(a) || !a->property("qvDockArea").isValid())
                OnDockToClosePopup();
        });
    }
    for (int area = dpiL; area <= dpiC; ++area) {
        const QString key = QString::fromLatin1(kAreaKeys[area]);
        auto* label = new QLabel(_rcw(key));
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
        auto* labelItem = new QWidgetAction(dockTo);
        labelItem->setObjectName(key);
        labelItem->setDefaultWidget(label);
        // Disabled, so the heading cannot be chosen like an item.
        labelItem->setEnabled(false);
        dockTo->addAction(labelItem);

        // One cell more than there are panels, to allow a place before, between or after them: two
        // panels give three cells.
        const int columns = std::min(TDockInfo::GetCount(FDocks, TDockInfoPos(area)) + 1, kMaxColumns);
        auto* palette = new TDockToPalette(this, TDockInfoPos(area), columns, nullptr);
        palette->setObjectName(QStringLiteral("DockToPalette%1").arg(area));
        auto* paletteItem = new QWidgetAction(dockTo);
        paletteItem->setObjectName(QStringLiteral("DockToPalette%1").arg(area));
        paletteItem->setProperty("qvDockArea", area);
        // Hands the strip to the action, which deletes it when clear() deletes the action.
        paletteItem->setDefaultWidget(palette);
        dockTo->addAction(paletteItem);
        if (area != dpiC)
            dockTo->addSeparator();
    }
    // The menu of an existing panel ends here; the four further choices are for a new view only.
    if (!FManualDockPopup)
        return;
    dockTo->addSeparator();
    struct Item {
        const char* key;
        const char* hint;
        bool bold;
        int tag;
    };
    // An entry with a null key stands for a separator.
    const Item items[] = {
        {"rc_wctx_recent", "rc_wctx_recent_hint", true, tagRecent},
        {"rc_wctx_floating", "rc_wctx_floating_hint", true, tagFloating},
        {"rc_wctx_always_floating", "rc_wctx_always_floating_hint", true, tagAlwaysFloating},
        {nullptr, nullptr, false, 0},
        {"rc_wctx_cancel", "rc_wctx_cancel_hint", false, tagCancel},
    };
    for (const Item& it : items) {
        if (!it.key) {
            dockTo->addSeparator();
            continue;
        }
        QAction* a = dockTo->addAction(_rcw(QString::fromLatin1(it.key)));
        a->setObjectName(QString::fromLatin1(it.key));
        a->setToolTip(_rcw(QString::fromLatin1(it.hint)));
        a->setStatusTip(a->toolTip());
        a->setData(it.tag);
        QFont f = a->font();
        f.setBold(it.bold);
        a->setFont(f);
        // Asked once, while the menu is filled; a change afterwards shows only at the next
        // filling.
        if (it.tag == tagRecent && HasRecentPlace)
            a->setEnabled(HasRecentPlace());
        // Copied because the handler runs long after the loop's item is gone.
        const int tag = it.tag;
        QObject::connect(a, &QAction::triggered, dockTo, [this, tag] {
            OnItemClick(tag);
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
    }
    dockTo->setToolTipsVisible(true);
}

void TCustomizeDockSystemMenu::OnDockToDrawCellImage(QPainter* painter, const QRect& R, int area, int column, bool hot)
{
    if (!painter || area < dpiL || area > dpiC)
        return;
    const int p = TDockToPalette::Pad;
    // Must match the column count in CustomizeDockToPopup, or the markers would not divide the
    // picture into as many places as the strip has cells.
    const int n = std::min(TDockInfo::GetCount(FDocks, TDockInfoPos(area)) + 1, kMaxColumns);
    const int c = column;

    // The picture: a small window with the area marked.
    const int side = std::min(R.width() + p, R.height() + p);
    // For a 40 x 40 cell the side is 44 and the square starts 2 pixels left of and above R, so the
    // picture reaches into the padding.
    const QRect sq(R.left() + (R.width() - side) / 2, R.top() + (R.height() - side) / 2, side, side);
    painter->save();
    painter->fillRect(sq, QColor(250, 250, 250));
    painter->setPen(QColor(90, 90, 90));
    // An outline drawn with a one-pixel pen extends one pixel beyond the rectangle's width and
    // height, hence the -1.
    painter->drawRect(sq.adjusted(0, 0, -1, -1));
    painter->fillRect(QRect(sq.left() + 1, sq.top() + 1, sq.width() - 2, 4), QColor(90, 90, 90));  // title bar
    const QColor shade(150, 180, 220);
    const int q = side / 4;
    switch (area) {
    case dpiL:
        painter->fillRect(QRect(sq.left() + 1, sq.top() + 5, q, side - 6), shade);
        break;
    case dpiR:
        painter->fillRect(QRect(sq.right() - q, sq.top() + 5, q, side - 6), shade);
        break;
    case dpiT:
        painter->fillRect(QRect(sq.left() + 1, sq.top() + 5, side - 2, q), shade);
        break;
    case dpiB:
        painter->fillRect(QRect(sq.left() + 1, sq.bottom() - side / 3, side - 2, side / 3), shade);
        break;
    default:
        painter->fillRect(sq.adjusted(q / 2, q / 2 + 4, -q / 2, -q / 2), shade);
        break;
    }

    // The marker where the panel would go, relative to R's left and top.
    const int W = side, H = side;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    switch (area) {
    case dpiL:
    case dpiR: {
        if (area == dpiL) {
            x1 = 0;
            x2 = W / 4 + p / 4;
        } else {
            x1 = (W - p) * 3 / 4;
            x2 = W - p / 2 - 1;
        }
        // The area is cut into n rows and the marker fills row c. With side 44 and n = 3, t is 14
        // and row 1 runs from 12 to 26, directly below row 0, which ends at 12. A single place
        // takes nearly the full height.
        const int t = H / n;
        y1 = n == 1 ? 2 - p : c * t - p + 2;
        y2 = n == 1 ? H - 2 : (c + 1) * t - 2;
        break;
    }
    case dpiT:
    case dpiB: {
        if (area == dpiT) {
            y1 = 0;
            y2 = H / 4 + p / 4;
        } else {
            y1 = 2 * H / 3 - p / 2;
            y2 = H - p;
        }
        // The same division as for the side columns, but across the width, since panels in the top
        // and bottom rows stand side by side.
        const int t = W / n;
        x1 = n == 1 ? 2 - p : c * t - p + 2;
        x2 = n == 1 ? W - 2 : (c + 1) * t - 2;
        break;
    }
    default: {
        x1 = 2 - p / 2;
        x2 = W - p / 2 - 2;
        // The middle area leaves wider gaps between its rows: with n = 2, t is 22 and the markers
        // run from 4 to 14 and from 26 to 36.
        const int t = H / n;
        y1 = n == 1 ? p / 2 - 2 : c * t - p + 8;
        y2 = n == 1 ? H - p / 2 - 2 : (c + 1) * t - 8;
        break;
    }
    }
    const QRect marker(QPoint(R.left() + x1, R.top() + y1), QPoint(R.left() + x2 - 1, R.top() + y2 - 1));
    painter->setPen(Qt::yellow);
    painter->setBrush(Qt::yellow);
    // Many panels can turn the marker upside down, which normalized() undoes: in the middle area
    // with n = 5, t is 8 and row 0 runs from 4 to 0.
    painter->drawRect(marker.normalized().adjusted(0, 0, -1, -1));
    painter->restore();

    // Painting a hot cell also shows its guide, so callers that only draw get it too. The test in
    // OnDockToCellHot keeps repeated paints from showing it again.
    if (hot)
        OnDockToCellHot(area, column);
}

void TCustomizeDockSystemMenu::OnDockToCellHot(int area, int column)
{
    if (area < dpiL || area > dpiC)
        return;
    const QRect r = TDockInfo::GetNewDockPosRect(FDocks, TDockInfoPos(area), column);
    // The same rectangle is skipped only while the guide is visible; after HideIt, returning to
    // the same cell must show it again.
    if (r == FDPRect && frmDockGuide && frmDockGuide->isVisible())
        return;
    FDPRect = r;
    DockGuide()->Display(FDPRect);
}

void TCustomizeDockSystemMenu::OnDockToCellClick(int area, int column)
{
    if (area < dpiL || area > dpiC)
        return;
    DockGuide();
    // Fmdck and FACol keep their values when the menu is filled again, so they belong to the
    // current popup only while the result is prDocked.
    Fmdck = TDockInfo::GetMultiDock(FDocks, TDockInfoPos(area));
    FACol = column;
    // The rectangle of the cell chosen, even when it was never hovered.
    FDPRect = TDockInfo::GetNewDockPosRect(FDocks, TDockInfoPos(area), column);
    FPopupResult = prDocked;
    if (FFloatingMenuItem)
        FFloatingMenuItem->setChecked(false);
}

void TCustomizeDockSystemMenu::OnItemClick(int tag)
{
    // Runs before the tag is looked at, so the guide goes whichever item was chosen.
    OnDockToClosePopup();
    switch (tag) {
    // Recent and cancel only record the answer and leave the panel alone; acting on it is up to
    // the caller.
    case tagRecent:
        FPopupResult = prRecent;
        return;
    case tagFloating:
        FPopupResult = prFloated;
        break;
    case tagAlwaysFloating:
        FPopupResult = prAlwaysFloated;
        break;
    case tagCancel:
        FPopupResult = prCanceled;
        return;
    default:
        return;
    }
    // Floated at once: near the main window's top-left with a third of its
    // size, or at 10,10 without a main window.
    if (!FDockPnl || !FDocks)
        return;
    QPoint at(10, 10);
    QSize client(200, 100);
    if (FMainWindow) {
        const QRect g = FMainWindow->frameGeometry();
        // For a main window at 100,50 of 1200 x 900, frame included, the panel goes to 110,135
        // with a client size of 400 x 300.
        at = g.topLeft() + QPoint(10, 85);
        client = QSize(g.width() / 3, g.height() / 3);
    }
    FDocks->FloatPanel(FDockPnl, at, client);
}

void TCustomizeDockSystemMenu::OnDockToClosePopup()
{
    // Tests the pointer instead of calling DockGuide(), which would create a guide just to hide
    // it.
    if (frmDockGuide)
        frmDockGuide->HideIt();
}

void TCustomizeDockSystemMenu::mdckMainShowBorder()
{
    if (!FMainWindow || !FDocks || !FDockPnl || !FDockPnl->Floating())
        return;
    FDocks->MultiDock(TDockArea::Main)->SetBorderCue(true);
}

void TCustomizeDockSystemMenu::mdckMainHideBorder()
{
    // Unlike mdckMainShowBorder, this does not ask for a floating panel: the cue must also go once
    // the panel has been docked or destroyed.
    if (!FMainWindow || !FDocks)
        return;
    FDocks->MultiDock(TDockArea::Main)->SetBorderCue(false);
}

void TCustomizeDockSystemMenu::Setup(QAction* floatingItem, TSpTbxDockablePanelEx* panel)
{
    // One object serves all panels of the window, so each call replaces the previous panel and
    // item. Both are held as QPointers and read as null once destroyed.
    FFloatingMenuItem = floatingItem;
    FDockPnl = panel;
}

void TCustomizeDockSystemMenu::GeneralDockChangeReset(TSpTbxDockablePanelEx* panel)
{
    // Does nothing once the main window is gone, since the handler belongs to it.
    if (FMainWindow && OnGeneralDockChangeReset)
        OnGeneralDockChangeReset(panel);
}
