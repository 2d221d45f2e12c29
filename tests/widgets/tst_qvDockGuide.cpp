/*
 * Drives the docking popup and its guide window against real panels in a 1200 by 900 host. A place
 * is an area plus a cell index, which TDockInfo turns into a screen rectangle. Hovering or
 * clicking a cell records such a target; closing a panel's own menu then docks the panel there,
 * while the new-view popup applies its answer in CloseDockToPopup. The guide window is one global
 * object, so TearDown hides it for the next test. Layout arrives through the event loop, so Settle
 * has to run before geometry is read.
 */
#include "qvDockGuide.h"

#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTestUtil.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidgetAction>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// The client area in screen coordinates, without the window frame, to match the rectangles
// TDockInfo returns.
QRect ScreenRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Handling one event can post another, such as a nested layout request, so a single pass may not
// be enough.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class DockGuideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::UseEnglishLocalization(dir.filePath(QStringLiteral("langs")));
        iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(QStringLiteral("config.ini")));
        TSpTbxDockablePanelEx::FinalizeUnit();
        TSpTbxDockablePanelEx::SetLayoutinitializing(false);
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("MainReaderForm"));
        host->setGeometry(100, 50, 1200, 900);
        docks = new TqvDockManager(host.get());
        menu = std::make_shared<TCustomizeDockSystemMenu>(docks, host.get());
        host->show();
        Settle();
    }
    void TearDown() override
    {
        if (frmDockGuide)
            frmDockGuide->HideIt();
        // The widgets go first, while the ini store still exists.
        host.reset();
        iniFile.reset();
    }
    // Tmp leaves the panel where its constructor put it. Other areas receive it after the panels
    // docked earlier, so creation order is display order. The final Settle lets callers read
    // geometry straight away.
    TSpTbxDockablePanelEx* Panel(TDockArea a, const QString& name, QSize size = QSize(200, 200))
    {
        auto* p = new TSpTbxDockablePanelEx(docks, host.get(), menu);
        p->setObjectName(name);
        p->SetDockedClientSize(size);
        p->SetPanelVisible(true);
        if (a != TDockArea::Tmp)
            docks->DockPanel(p, docks->MultiDock(a), 0, 100000);
        Settle();
        return p;
    }
    QStringList Names(TDockArea a) const
    {
        QStringList out;
        for (auto* p : docks->MultiDock(a)->ShownPanels())
            out << p->objectName();
        return out;
    }
    // Runs f on the popup once the modal menu has opened.
    static void WhenPopupOpens(std::function<void(QMenu*)> f) { qvtest::WhenPopupOpens(std::move(f)); }
    // sendEvent delivers at once, so the key has been handled when this returns, and the widget
    // needs no keyboard focus.
    static void Key(QWidget* w, int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> host;
    TqvDockManager* docks = nullptr;
    std::shared_ptr<TCustomizeDockSystemMenu> menu;
};

}  // namespace

TEST_F(DockGuideTest, TargetRectanglesOfEmptyAndOccupiedAreas)
{
    auto* r1 = Panel(TDockArea::Right, "r1");
    auto* r2 = Panel(TDockArea::Right, "r2");
    auto* t1 = Panel(TDockArea::Top, "t1");
    auto* t2 = Panel(TDockArea::Top, "t2");
    const QRect main = ScreenRect(docks->MultiDock(TDockArea::Main));
    const QPoint origin = host->mapToGlobal(QPoint(0, 0));
    const QRect a = ScreenRect(r1), b = ScreenRect(r2), c = ScreenRect(t1), d = ScreenRect(t2);
    // Takes the edge past the last pixel (top + height), not QRect::bottom(). A panel at top 100
    // with height 201 splits at 200: the upper half is 100 high and the lower 101, with no gap or
    // overlap.
    auto half = [](int from, int to) { return (from + to) / 2; };

    struct Case {
        const char* what;
        TDockInfoPos pos;
        // Counts insertion places rather than panels: n panels have n + 1. Cell i is the leading
        // half of panel i, and the last cell is the trailing half of the last panel, so two panels
        // give cells 0 to 2.
        int idx;
        QRect want;
    };
    const Case cases[] = {
        {"empty left: 100 pixels along the main area's height", dpiL, 0, QRect(origin.x(), main.top(), 100, main.height())},
        {"empty bottom: the 100 pixels above the main area's bottom", dpiB, 0,
         QRect(origin.x(), main.top() + main.height() - 100, host->width(), 100)},
        {"right, first cell: upper half of the first panel", dpiR, 0,
         QRect(a.left(), a.top(), a.width(), half(a.top(), a.top() + a.height()) - a.top())},
        {"right, second cell: upper half of the second panel", dpiR, 1,
         QRect(b.left(), b.top(), b.width(), half(b.top(), b.top() + b.height()) - b.top())},
        {"right, third cell: lower half of the second panel", dpiR, 2,
         QRect(b.left(), half(b.top(), b.top() + b.height()), b.width(),
               b.top() + b.height() - half(b.top(), b.top() + b.height()))},
        {"top, first cell: left half of the first panel", dpiT, 0,
         QRect(c.left(), c.top(), half(c.left(), c.left() + c.width()) - c.left(), c.height())},
        {"top, last cell: right half of the last panel", dpiT, 2,
         QRect(half(d.left(), d.left() + d.width()), d.top(), d.left() + d.width() - half(d.left(), d.left() + d.width()),
               d.height())},
        {"empty middle: the main area itself", dpiC, 0, main},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(TDockInfo::GetNewDockPosRect(docks, k.pos, k.idx), k.want);
    }
    EXPECT_EQ(TDockInfo::GetCount(docks, dpiR), 2);
    EXPECT_EQ(TDockInfo::GetCount(docks, dpiL), 0);
    // A closed panel offers no place.
    r2->SetPanelVisible(false);
    EXPECT_EQ(TDockInfo::GetCount(docks, dpiR), 1);
    // The tag packs area and index into one value, and the index comes back unchanged.
    EXPECT_EQ(TDockInfo::GetDockPos(TDockInfo::GetTag(dpiB, 7)), 7);
}

TEST_F(DockGuideTest, SubmenuHasFiveStripsAndTheNewViewChoices)
{
    Panel(TDockArea::Right, "r1");
    Panel(TDockArea::Right, "r2");
    QMenu m;
    menu->CustomizeDockToPopup(&m);
    QStringList names;
    for (QAction* a : m.actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    // Each strip is a caption followed by a cell widget, with separators between strips but none
    // after the last.
    const QStringList strips = {"rc_wctx_dock_left",   "DockToPalette0", "-", "rc_wctx_dock_right", "DockToPalette1",
                                "-",                   "rc_wctx_dock_top", "DockToPalette2", "-", "rc_wctx_dock_bottom",
                                "DockToPalette3",      "-",               "rc_wctx_dock_middle", "DockToPalette4"};
    EXPECT_EQ(names, strips);
    // One cell per place: two panels on the right give three cells.
    auto columns = [&](const char* name) {
        // Cells are 48 pixels wide, so a strip 144 wide has 3 columns. The -1 for an unknown name
        // cannot match a real count.
        for (QAction* a : m.actions())
            if (a->objectName() == QLatin1String(name))
                return static_cast<QWidgetAction*>(a)->defaultWidget()->width() / 48;
        return -1;
    };
    EXPECT_EQ(columns("DockToPalette0"), 1);
    EXPECT_EQ(columns("DockToPalette1"), 3);
    EXPECT_EQ(menu->GetPopupResult(), prNone);

    // A new view's popup adds the four choices; Recent follows the main
    // window's answer.
    bool recent = false;
    // The lambda reads the local by reference, so changing it later and filling the menu again
    // changes the entry's state.
    menu->HasRecentPlace = [&] { return recent; };
    menu->SetManualDockPopup(true);
    menu->CustomizeDockToPopup(&m);  // filled again from scratch
    names.clear();
    for (QAction* a : m.actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    const QStringList choices = {"-", "rc_wctx_recent", "rc_wctx_floating", "rc_wctx_always_floating", "-",
                                 "rc_wctx_cancel"};
    EXPECT_EQ(names, strips + choices);
    auto item = [&](const char* name) {
        for (QAction* a : m.actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_FALSE(item("rc_wctx_recent")->isEnabled());
    EXPECT_EQ(item("rc_wctx_floating")->text(), QStringLiteral("Floating (F)"));
    EXPECT_EQ(item("rc_wctx_floating")->toolTip(), QStringLiteral("A new floating view"));
    EXPECT_TRUE(item("rc_wctx_always_floating")->font().bold());
    EXPECT_FALSE(item("rc_wctx_cancel")->font().bold());
    recent = true;
    menu->CustomizeDockToPopup(&m);
    EXPECT_TRUE(item("rc_wctx_recent")->isEnabled());
    menu->SetManualDockPopup(false);
}

TEST_F(DockGuideTest, ChoosingACellFromAPanelsOwnMenuDocksItThere)
{
    auto* r1 = Panel(TDockArea::Right, "r1");
    auto* r2 = Panel(TDockArea::Right, "r2");
    auto* p = Panel(TDockArea::Tmp, "p");
    docks->FloatPanel(p, {300, 300}, {200, 150});
    // Starts out floating and marked always floating, so the first docking has to clear both.
    p->SetAlwaysFloat(true);
    Settle();

    struct Case {
        const char* what;
        TDockInfoPos area;
        int cell;
        TDockArea where;
        QStringList order;
    };
    // The rows depend on their order, because p stays where the previous one docked it. In the
    // third row the right column already holds p, r1, r2, so it has four cells and cell 3 is the
    // place after r2. Docking there gives r1, r2, p.
    const Case cases[] = {
        {"between the two right panels", dpiR, 1, TDockArea::Right, {"r1", "p", "r2"}},
        {"first in the right column", dpiR, 0, TDockArea::Right, {"p", "r1", "r2"}},
        {"after the last one", dpiR, 3, TDockArea::Right, {"r1", "r2", "p"}},
        {"into the empty left column", dpiL, 0, TDockArea::Left, {"p"}},
        {"into the middle area", dpiC, 0, TDockArea::Main, {"p"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The panel's menu opens, a cell of another area was hovered last,
        // and the cell is clicked.
        p->OnSystemPopup();
        // Emitting the menu's signals runs the connected handlers without opening a modal menu,
        // which would block the test.
        Q_EMIT p->DockToMenu()->aboutToShow();
        menu->OnDockToCellHot(dpiT, 0);
        ASSERT_TRUE(frmDockGuide && frmDockGuide->isVisible());
        menu->OnDockToCellClick(k.area, k.cell);
        EXPECT_EQ(menu->GetPopupResult(), prDocked);
        EXPECT_FALSE(p->FloatingMenuItem()->isChecked());
        // Read before aboutToHide, because docking changes the layout that GetNewDockPosRect
        // measures.
        const QRect target = menu->GetScreenDockRect();
        EXPECT_EQ(target, TDockInfo::GetNewDockPosRect(docks, k.area, k.cell));  // the cell clicked, not the one hovered
        Q_EMIT p->DockToMenu()->aboutToHide();
        EXPECT_FALSE(frmDockGuide->isVisible());
        EXPECT_TRUE(p->DockPopupDone);
        EXPECT_FALSE(p->GetAlwaysFloat());
        EXPECT_EQ(p->CurrentDock(), docks->MultiDock(k.where));
        EXPECT_EQ(Names(k.where), k.order);
        EXPECT_EQ(p->TmpMDCKSize, QPoint(target.width(), target.height()));
        Settle();
    }
    // An empty column takes its width from the place chosen.
    EXPECT_EQ(docks->MultiDock(TDockArea::Left)->MultiDockWidth(), 100);
    (void)r1;
    (void)r2;
}

TEST_F(DockGuideTest, NewViewPopupIsModalAndItsAnswersAreFinal)
{
    auto* p = Panel(TDockArea::Tmp, "new");
    // The main window's outer frame: 1200 x 900 at 100, 50.
    const QSize frame = host->frameGeometry().size() - host->size();
    // resize() takes the client size, so the window decoration is subtracted to make the outer
    // frame exactly 1200 by 900. The floating position and size below are computed from that
    // frame.
    host->resize(QSize(1200, 900) - frame);
    host->move(100, 50);
    Settle();
    ASSERT_EQ(host->frameGeometry(), QRect(100, 50, 1200, 900));
    struct Case {
        const char* what;
        std::function<void(QMenu*)> answer;
        // done and canceled are separate: Escape counts as a choice and sets both, while closing
        // the menu without choosing leaves done false and still cancels.
        bool done, recent, canceled, always, floating;
    };
    const Case cases[] = {
        {"F floats at the main window's left + 10, top + 85 with a third of its size",
         [](QMenu* m) { Key(m, Qt::Key_F); }, true, false, false, false, true},
        {"A: always floating", [](QMenu* m) { Key(m, Qt::Key_A); }, true, false, false, true, true},
        {"R: recent settings", [](QMenu* m) { Key(m, Qt::Key_R); }, true, true, false, false, false},
        {"Escape cancels", [](QMenu* m) { Key(m, Qt::Key_Escape); }, true, false, true, false, false},
        {"closing without a choice cancels", [](QMenu* m) { m->close(); }, false, false, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        docks->HideInTmpDock(p);
        p->SetAlwaysFloat(false);
        // Has to come first: DockToPopup is modal and does not return until the popup is answered.
        WhenPopupOpens(k.answer);
        p->DockToPopup();
        EXPECT_FALSE(menu->GetManualDockPopup());
        EXPECT_EQ(p->GetPopupDoneProcessing(), k.done);
        EXPECT_EQ(p->GetRecentView(), k.recent);
        EXPECT_EQ(p->GetWasCanceled(), k.canceled);
        // Carries the answer out, so floating and always-floating are checked after it, whereas
        // the flags above are already set when the popup returns.
        p->CloseDockToPopup();
        EXPECT_EQ(p->GetAlwaysFloat(), k.always);
        EXPECT_EQ(p->Floating(), k.floating);
        if (k.floating) {
            // 100 + 10 = 110 across and 50 + 85 = 135 down; a third of 1200 by 900 is 400 by 300.
            EXPECT_EQ(p->FloatPos(), QPoint(110, 135));
            EXPECT_EQ(p->FloatingClientSize(), QSize(400, 300));
        }
        EXPECT_TRUE(p->DockPopupDone);
    }

    // A cell of the popup docks the new view.
    docks->HideInTmpDock(p);
    WhenPopupOpens([](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->objectName() == QLatin1String("DockToPalette0")) {
                QWidget* cells = static_cast<QWidgetAction*>(a)->defaultWidget();
                // A button release is enough to choose a cell. The point 10, 10 falls in the first
                // 48-pixel cell, and the empty left area has just that one.
                QMouseEvent press(QEvent::MouseButtonRelease, QPointF(10, 10), cells->mapToGlobal(QPointF(10, 10)),
                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(cells, &press);
            }
    });
    p->DockToPopup();
    EXPECT_EQ(menu->GetPopupResult(), prDocked);
    EXPECT_FALSE(QApplication::activePopupWidget());
    p->CloseDockToPopup();
    EXPECT_EQ(p->CurrentDock(), docks->MultiDock(TDockArea::Left));
}

TEST_F(DockGuideTest, GuideWindowShowsHidesAndResets)
{
    TfrmDockGuide* g = DockGuide();
    EXPECT_EQ(g, frmDockGuide.data());
    EXPECT_EQ(DockGuide(), g);  // one for the program
    EXPECT_TRUE(g->windowFlags() & Qt::Tool);
    EXPECT_TRUE(g->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(g->testAttribute(Qt::WA_ShowWithoutActivating));
    g->SetMessage(QStringLiteral("Building the index"));
    g->SetAlpha(220);
    g->Display(QRect(200, 150, 300, 120));
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(g->geometry(), QRect(200, 150, 300, 120));
    // The mask uses the window's own coordinates: 0, 0 is cut away at the corner, and 150, 60 is
    // the centre of the 300 by 120 window.
    EXPECT_FALSE(g->mask().contains(QPoint(0, 0)));  // rounded corners
    EXPECT_TRUE(g->mask().contains(QPoint(150, 60)));
    // Showing the guide must leave activation alone, since it appears while a menu is in use.
    EXPECT_NE(QApplication::activeWindow(), g);
    g->HideIt();
    EXPECT_FALSE(g->isVisible());
    EXPECT_EQ(g->pos(), QPoint(200, 150));
    g->Reset();
    EXPECT_EQ(g->Message(), QString());
    EXPECT_EQ(g->Alpha(), 100);
    EXPECT_EQ(g->Color(), MakeSysColor(COLOR_ACTIVECAPTION));
}

TEST_F(DockGuideTest, BorderCueOnlyForAFloatingPanelAndDockChangeReset)
{
    auto* p = Panel(TDockArea::Left, "p");
    TSpTBXMultiDock* main = docks->MultiDock(TDockArea::Main);
    p->DPGhost();  // docked: no cue
    EXPECT_FALSE(main->BorderCue());
    p->DPUnGhost();
    docks->FloatPanel(p, {300, 300}, {200, 150});
    p->DPGhost();
    EXPECT_TRUE(main->BorderCue());
    p->DPUnGhost();
    EXPECT_FALSE(main->BorderCue());

    // Without a main window there is no cue and no dock-change handling.
    TCustomizeDockSystemMenu bare(docks, nullptr);
    TSpTbxDockablePanelEx* seen = nullptr;
    bare.OnGeneralDockChangeReset = [&](TSpTbxDockablePanelEx* x) { seen = x; };
    // p is floating at this point, so a missing cue comes from the null main window and not from a
    // docked panel.
    bare.Setup(p->FloatingMenuItem(), p);
    bare.mdckMainShowBorder();
    EXPECT_FALSE(main->BorderCue());
    bare.GeneralDockChangeReset(p);
    EXPECT_EQ(seen, nullptr);
    // This is the menu p was built with, so commands in the panel's own menu reach this callback
    // and not the one on bare.
    menu->OnGeneralDockChangeReset = [&](TSpTbxDockablePanelEx* x) { seen = x; };
    p->MenuItem("rc_wctx_minmax")->trigger();  // the local buttons command asks for it
    EXPECT_EQ(seen, p);
}

TEST_F(DockGuideTest, CellPicturesMarkWhereThePanelGoes)
{
    // One docked panel makes two places on the right, so index 1 below is the second of two.
    Panel(TDockArea::Right, "r1");
    QImage img(48 * 2, 48, QImage::Format_ARGB32);
    img.fill(Qt::black);
    const QRect cell0(4, 4, 40, 40), cell1(52, 4, 40, 40);
    {
        // The block ends this painter before pixels are read and before another is opened on the
        // same image; QPainter allows one active painter per device.
        QPainter p(&img);
        menu->OnDockToDrawCellImage(&p, cell0, dpiL, 0, false);  // one cell: the whole left edge
        menu->OnDockToDrawCellImage(&p, cell1, dpiR, 1, false);  // second of two: lower half of the right edge
    }
    const QRgb yellow = qRgb(255, 255, 0);
    // Both samples sit halfway down the cell: 3 pixels in is on the marked left edge, 30 pixels in
    // is well clear of it.
    EXPECT_EQ(img.pixel(cell0.left() + 3, cell0.top() + 20), yellow);
    EXPECT_NE(img.pixel(cell0.left() + 30, cell0.top() + 20), yellow);
    // Both samples are near the right edge; 35 down falls in the lower half of the 40-pixel cell,
    // 8 down in the upper half.
    EXPECT_EQ(img.pixel(cell1.left() + 38, cell1.top() + 35), yellow);
    EXPECT_NE(img.pixel(cell1.left() + 38, cell1.top() + 8), yellow);
    // Hot-tracking a cell keeps its target and shows the guide there.
    QPainter p(&img);
    menu->OnDockToDrawCellImage(&p, cell0, dpiL, 0, true);
    EXPECT_EQ(menu->GetScreenDockRect(), TDockInfo::GetNewDockPosRect(docks, dpiL, 0));
    // A fatal check, because the next lines dereference the pointer.
    ASSERT_TRUE(frmDockGuide);
    EXPECT_TRUE(frmDockGuide->isVisible());
    EXPECT_EQ(frmDockGuide->geometry(), menu->GetScreenDockRect());
    menu->OnDockToClosePopup();
    EXPECT_FALSE(frmDockGuide->isVisible());
}
