#include "qvDockManager.h"

#include "qvDockGuide.h"
#include "qvMemIniFile.h"
#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMap>
#include <QPointer>
#include <QSplitter>
#include <QToolBar>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>

void PrintTo(const TDockPlacement& p, std::ostream* os)
{
    *os << "{Visible=" << p.Visible << " DockedTo=" << p.DockedTo.toStdString() << " LastDock=" << p.LastDock.toStdString()
        << " Row=" << p.DockRow << " Pos=" << p.DockPos << " Float=" << p.FloatLeft << "," << p.FloatTop
        << " Client=" << p.ClientWidth << "x" << p.ClientHeight << " FloatClient=" << p.FloatingClientWidth << "x"
        << p.FloatingClientHeight << " Restore=" << p.RestoreSize << " State=" << p.State << "}";
}

namespace {

// A host window with its manager and named panels of given docked sizes.
struct Docks {
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    TqvDockManager* mgr = nullptr;
    Docks()
    {
        host->resize(1000, 800);
        mgr = new TqvDockManager(host.get());
    }
    TSpTBXDockablePanel* Panel(const QString& name, QSize size = QSize(100, 100))
    {
        auto* p = new TSpTBXDockablePanel(host.get());
        p->setObjectName(name);
        p->SetCaption(name);
        mgr->AddPanel(p);
        p->SetDockedClientSize(size);
        p->SetPanelVisible(true);
        return p;
    }
    TSpTBXMultiDock* D(TDockArea a) const { return mgr->MultiDock(a); }
};

QStringList Names(const QList<TSpTBXDockablePanel*>& ps)
{
    QStringList out;
    for (auto* p : ps)
        out << p->objectName();
    return out;
}

QString SaveText(const TqvDockManager& m)
{
    TMemIniFile ini{QString()};
    m.SavePositions(ini, QStringLiteral("tlbx."));
    return ini.GetStrings().join(u'\n');
}

}  // namespace

TEST(DockManager, NewPanelsWaitHiddenInTheTemporaryDock)
{
    Docks d;
    auto* p = new TSpTBXDockablePanel(d.host.get());
    d.mgr->AddPanel(p);
    EXPECT_EQ(p->CurrentDock(), d.mgr->TmpDock());
    EXPECT_FALSE(p->PanelVisible());
    EXPECT_EQ(d.mgr->PanelsInTmpDock(), QList<TSpTBXDockablePanel*>{p});
    EXPECT_TRUE(d.mgr->TmpDock()->isHidden());
    EXPECT_EQ(d.mgr->FindMultiDock(QStringLiteral("mdckTmp")), d.mgr->TmpDock());
    EXPECT_EQ(d.mgr->FindMultiDock(QStringLiteral("mdckleft")), nullptr);  // names are exact
    // The temporary dock is no dock the panel "was" in.
    EXPECT_EQ(p->LastDock(), nullptr);
}

TEST(DockManager, DocksIntoEveryAreaByRowsAndPositions)
{
    struct Case {
        TDockArea area;
        const char* name;
        bool vertical;
    };
    const Case cases[] = {{TDockArea::Left, "mdckLeft", true},
                          {TDockArea::Top, "mdckTop", false},
                          {TDockArea::Right, "mdckRight", true},
                          {TDockArea::Bottom, "mdckBottom", false},
                          {TDockArea::Main, "mdckMain", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Docks d;
        TSpTBXMultiDock* dock = d.D(c.area);
        EXPECT_EQ(dock->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(dock->Vertical(), c.vertical);
        EXPECT_EQ(dock->isHidden(), c.area != TDockArea::Main);  // an empty side dock takes no room
        auto* a = d.Panel("a", {120, 200});
        auto* b = d.Panel("b", {130, 300});
        auto* e = d.Panel("e", {90, 50});
        ASSERT_TRUE(d.mgr->DockPanel(a, dock, 0, -1));
        ASSERT_TRUE(d.mgr->DockPanel(b, dock, 0, 1000));
        ASSERT_TRUE(d.mgr->DockPanel(e, dock, 7, 0));  // past the last row: a new row
        EXPECT_FALSE(dock->isHidden());
        EXPECT_EQ(dock->RowCount(), 2);
        EXPECT_EQ(Names(dock->RowPanels(0)), (QStringList{"a", "b"}));
        EXPECT_EQ(Names(dock->RowPanels(1)), (QStringList{"e"}));
        EXPECT_EQ(e->DockRow(), 1);
        // Positions are the client sizes before the panel along the row.
        EXPECT_EQ(a->DockPos(), 0);
        EXPECT_EQ(b->DockPos(), c.vertical ? 200 : 120);
        EXPECT_EQ(a->LastDock(), dock);
        // The row splitter runs along the dock.
        auto* row = qobject_cast<QSplitter*>(a->parentWidget());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->orientation(), c.vertical ? Qt::Vertical : Qt::Horizontal);
        EXPECT_EQ(row->indexOf(b), 1);
    }
}

TEST(DockManager, PositionPutsThePanelBeforeTheFirstNotSmaller)
{
    Docks d;
    TSpTBXMultiDock* left = d.D(TDockArea::Left);
    auto* a = d.Panel("a", {100, 100});
    auto* b = d.Panel("b", {100, 100});
    auto* c = d.Panel("c", {100, 100});
    auto* x = d.Panel("x", {100, 40});
    for (auto* p : {a, b, c})
        d.mgr->DockPanel(p, left, 0, 100000);
    EXPECT_EQ(Names(left->RowPanels(0)), (QStringList{"a", "b", "c"}));
    struct Case {
        int pos;
        QStringList want;
    };
    const Case cases[] = {{-1, {"x", "a", "b", "c"}},
                          {0, {"x", "a", "b", "c"}},
                          {100, {"a", "x", "b", "c"}},  // b's position: before b
                          {150, {"a", "b", "x", "c"}},
                          {100000, {"a", "b", "c", "x"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pos);
        d.mgr->DockPanel(x, left, 0, k.pos);
        EXPECT_EQ(Names(left->RowPanels(0)), k.want);
        int pos = 0;
        for (auto* p : left->RowPanels(0)) {
            EXPECT_EQ(p->DockPos(), pos);
            pos += p->DockedClientSize().height();
        }
    }
    // Moving the only panel of a row to another row empties and drops the row.
    d.mgr->DockPanel(x, left, 5, 0);
    EXPECT_EQ(left->RowCount(), 2);
    d.mgr->DockPanel(x, left, 0, 0);
    EXPECT_EQ(left->RowCount(), 1);
    EXPECT_EQ(x->DockPos(), 0);
}

TEST(DockManager, FloatsAndDocksAgain)
{
    Docks d;
    auto* p = d.Panel("p", {150, 250});
    auto* q = d.Panel("q");
    d.mgr->DockPanel(p, d.D(TDockArea::Right), 0, -1);
    d.mgr->DockPanel(q, d.D(TDockArea::Right), 0, 500);
    int changing = 0, changed = 0;
    QObject::connect(p, &TSpTBXDockablePanel::DockChanging, [&](bool floating, TSpTBXMultiDock*) { changing += floating; });
    QObject::connect(p, &TSpTBXDockablePanel::DockChanged, [&] { ++changed; });

    ASSERT_TRUE(d.mgr->FloatPanel(p, {60, 70}, {300, 200}));
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(p->Floating());
    EXPECT_EQ(p->CurrentDock(), nullptr);
    QPointer<TSpTBXFloatingWindowParent> w = p->FloatingWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->windowFlags() & Qt::Tool);
    EXPECT_EQ(w->pos(), QPoint(60, 70));
    EXPECT_EQ(w->size(), QSize(300, 200 + p->TitleBarMaxSize()));
    EXPECT_EQ(p->FloatPos(), QPoint(60, 70));
    EXPECT_FALSE(p->CaptionDock()->isHidden());  // floating captions always show
    EXPECT_EQ(Names(d.D(TDockArea::Right)->Panels()), QStringList{"q"});
    EXPECT_EQ(q->DockPos(), 0);

    ASSERT_TRUE(d.mgr->DockPanel(p, d.D(TDockArea::Top), 0, -1));
    EXPECT_FALSE(p->Floating());
    EXPECT_EQ(p->CurrentDock(), d.D(TDockArea::Top));
    EXPECT_EQ(p->LastDock(), d.D(TDockArea::Top));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);  // the window went, the panel stayed
    EXPECT_EQ(p->DockedClientSize(), QSize(150, 250));
}

// A floating window the reader makes larger keeps that size with its panel
// (the layout writes the panel's floating size); placing it gives it the
// panel's size and changes nothing.
TEST(DockManager, AFloatingWindowResizedByTheReaderKeepsItsSize)
{
    Docks d;
    auto* p = d.Panel("p");
    ASSERT_TRUE(d.mgr->FloatPanel(p, {60, 70}, {300, 200}));
    TSpTBXFloatingWindowParent* w = p->FloatingWindow();
    ASSERT_TRUE(w);
    w->show();
    EXPECT_EQ(p->FloatingClientSize(), QSize(300, 200));
    w->resize(520, 410 + p->TitleBarMaxSize());
    EXPECT_EQ(p->FloatingClientSize(), QSize(520, 410));
    EXPECT_EQ(d.mgr->Placement(p).FloatingClientWidth, 520);
    EXPECT_EQ(d.mgr->Placement(p).FloatingClientHeight, 410);
    w->hide();
    w->resize(100, 100);
    EXPECT_EQ(p->FloatingClientSize(), QSize(520, 410)) << "a hidden window is not the reader's";
}

TEST(DockManager, AnAlwaysFloatingPanelIsRefusedByEveryMultiDock)
{
    Docks d;
    auto* p = d.Panel("p");
    d.mgr->FloatPanel(p, {10, 10}, {200, 100});
    p->SetCanDock(false);
    for (TDockArea a : {TDockArea::Left, TDockArea::Top, TDockArea::Right, TDockArea::Bottom, TDockArea::Main})
        EXPECT_FALSE(d.mgr->DockPanel(p, d.D(a), 0, -1));
    EXPECT_TRUE(p->Floating());
    d.mgr->HideInTmpDock(p);  // the factory parks any new panel
    EXPECT_EQ(p->CurrentDock(), d.mgr->TmpDock());
}

TEST(DockManager, LocalMinimiseAndMaximiseCollapseWithinTheRow)
{
    Docks d;
    TSpTBXMultiDock* left = d.D(TDockArea::Left);
    auto* a = d.Panel("a", {100, 200});
    auto* b = d.Panel("b", {100, 300});
    d.mgr->DockPanel(a, left, 0, -1);
    d.mgr->DockPanel(b, left, 0, 1000);
    EXPECT_EQ(a->LocalMinimizeImageIndex(), 2);
    EXPECT_EQ(a->LocalMaximizeImageIndex(), 1);

    a->LocalMinimizeClick();
    EXPECT_TRUE(a->IsLocallyMinimized());
    EXPECT_NE(a->LocalMinimizeImageIndex(), 2);
    EXPECT_TRUE(a->Client()->isHidden());
    EXPECT_EQ(d.mgr->Placement(a).State, 1);
    EXPECT_EQ(d.mgr->Placement(a).RestoreSize, 200);
    a->LocalMinimizeClick();  // second click restores
    EXPECT_FALSE(a->IsLocallyMinimized());
    EXPECT_FALSE(a->Client()->isHidden());

    b->LocalMaximizeClick();
    EXPECT_TRUE(b->IsLocallyMaximized());
    EXPECT_TRUE(a->Client()->isHidden());  // the others of the row shrink to captions
    EXPECT_FALSE(b->Client()->isHidden());
    a->LocalMinimizeClick();  // minimising a while b is maximised
    b->Restore();
    EXPECT_EQ(d.mgr->Placement(b).State, 0);
    EXPECT_TRUE(a->Client()->isHidden());  // a keeps its own minimise
    a->Restore();
    EXPECT_FALSE(a->Client()->isHidden());
    EXPECT_EQ(a->DockedClientSize().height(), 200);

    // A floating panel has no local state.
    d.mgr->FloatPanel(a, {0, 0}, {100, 100});
    a->LocalMaximizeClick();
    EXPECT_FALSE(a->IsLocallyMaximized());
}

TEST(DockManager, MaximiseInTheMainAreaAndBack)
{
    Docks d;
    auto* side = d.Panel("side", {120, 220});
    auto* other = d.Panel("other");
    auto* left2 = d.Panel("left2");
    d.mgr->DockPanel(left2, d.D(TDockArea::Left), 0, -1);
    d.mgr->DockPanel(side, d.D(TDockArea::Left), 0, 1000);
    d.mgr->DockPanel(other, d.D(TDockArea::Main), 0, -1);
    const TDockPlacement placed = d.mgr->Placement(side);
    ASSERT_EQ(placed.DockPos, 100);  // second in its column

    TDockRestoreRecord rec;
    d.mgr->MaximizeView(side, rec, true);
    EXPECT_TRUE(rec.Maximized);
    EXPECT_EQ(rec.OldMDCK, d.D(TDockArea::Left));
    EXPECT_EQ(rec.OldMDCKSize, QPoint(120, 220));
    EXPECT_EQ(side->CurrentDock(), d.D(TDockArea::Main));
    EXPECT_TRUE(d.D(TDockArea::Left)->isHidden());
    EXPECT_FALSE(other->PanelVisible());
    EXPECT_EQ(d.mgr->HiddenForMaximize(), QList<TSpTBXDockablePanel*>{other});
    // A maximised panel can neither float nor leave the main area.
    EXPECT_FALSE(d.mgr->FloatPanel(side, {0, 0}, {10, 10}));
    EXPECT_FALSE(d.mgr->DockPanel(side, d.D(TDockArea::Right), 0, -1));

    d.mgr->MaximizeView(side, rec, true);
    EXPECT_FALSE(rec.Maximized);
    EXPECT_EQ(d.mgr->Placement(side), placed);
    EXPECT_TRUE(other->PanelVisible());
    EXPECT_FALSE(d.D(TDockArea::Left)->isHidden());
    EXPECT_TRUE(d.mgr->HiddenForMaximize().isEmpty());

    // Floating: the work area of its screen, then the old place.
    d.mgr->FloatPanel(side, {30, 40}, {200, 150});
    d.mgr->MaximizeView(side, rec, true);
    const QRect wa = TqvDockManager::WorkAreaAt({30, 40});
    EXPECT_EQ(side->FloatingWindow()->geometry(), wa);
    d.mgr->MaximizeView(side, rec, true);
    EXPECT_EQ(side->FloatPos(), QPoint(30, 40));
    EXPECT_EQ(side->FloatingClientSize(), QSize(200, 150));
}

TEST(DockManager, MinimiseOntoAStripAndBack)
{
    Docks d;
    QWidget strip;
    strip.setObjectName(QStringLiteral("tlbxMinViews"));
    new QHBoxLayout(&strip);
    auto* p = d.Panel("p", {140, 180});
    d.mgr->DockPanel(p, d.D(TDockArea::Bottom), 0, -1);

    // Maximise then minimise: restored to its dock first, and back there after.
    TDockRestoreRecord rec;
    d.mgr->MaximizeView(p, rec, true);
    d.mgr->MinimizeView(p, rec, true, &strip);
    EXPECT_FALSE(rec.Maximized);
    EXPECT_TRUE(rec.Minimized);
    EXPECT_EQ(p->parentWidget(), &strip);
    EXPECT_TRUE(p->Client()->isHidden());
    EXPECT_FALSE(p->CaptionDock()->isHidden());
    EXPECT_EQ(d.mgr->Placement(p).DockedTo, QStringLiteral("tlbxMinViews"));
    EXPECT_TRUE(d.D(TDockArea::Bottom)->isHidden());
    d.mgr->MinimizeView(p, rec, true, &strip);
    EXPECT_FALSE(rec.Minimized);
    EXPECT_EQ(p->CurrentDock(), d.D(TDockArea::Bottom));
    EXPECT_EQ(p->DockedClientSize(), QSize(140, 180));

    // Minimised while floating, restored floating; docked by the reader and
    // minimised again, it comes back docked.
    d.mgr->FloatPanel(p, {50, 60}, {210, 110});
    d.mgr->MinimizeView(p, rec, true, &strip);
    d.mgr->MinimizeView(p, rec, true, &strip);
    EXPECT_TRUE(p->Floating());
    EXPECT_EQ(p->FloatPos(), QPoint(50, 60));
    EXPECT_EQ(p->FloatingClientSize(), QSize(210, 110));
    d.mgr->DockPanel(p, d.D(TDockArea::Right), 0, -1);
    d.mgr->MinimizeView(p, rec, true, &strip);
    d.mgr->MinimizeView(p, rec, true, &strip);
    EXPECT_FALSE(p->Floating());
    EXPECT_EQ(p->CurrentDock(), d.D(TDockArea::Right));
}

TEST(DockManager, PlacementsRoundTripThroughTheLayoutText)
{
    Docks d;
    auto* l1 = d.Panel("_bible_view_dock_1", {180, 300});
    auto* l2 = d.Panel("_bible_view_dock_2", {180, 250});
    auto* l3 = d.Panel("_book_view_dock_1", {160, 200});
    auto* t1 = d.Panel("_search_view_dock_1", {400, 120});
    auto* m1 = d.Panel("_book_view_dock_2", {500, 400});
    auto* f1 = d.Panel("_book_search_view_dock_1", {100, 100});
    auto* h1 = d.Panel("_dck_panel_bible_tree", {150, 330});
    auto* w1 = d.Panel("_bible_view_dock_3");
    d.mgr->DockPanel(l1, d.D(TDockArea::Left), 0, -1);
    d.mgr->DockPanel(l2, d.D(TDockArea::Left), 0, 1000);
    d.mgr->DockPanel(l3, d.D(TDockArea::Left), 1, 0);
    d.mgr->DockPanel(t1, d.D(TDockArea::Top), 0, -1);
    d.mgr->DockPanel(m1, d.D(TDockArea::Main), 0, -1);
    d.mgr->DockPanel(h1, d.D(TDockArea::Right), 0, -1);
    d.mgr->FloatPanel(f1, {210, 120}, {320, 240});
    d.mgr->DockPanel(f1, d.D(TDockArea::Bottom), 0, -1);  // gives it a LastDock
    d.mgr->FloatPanel(f1, {210, 120}, {320, 240});
    h1->SetPanelVisible(false);
    l2->LocalMinimizeClick();
    d.D(TDockArea::Left)->SetMultiDockSize({260, 100});
    d.D(TDockArea::Top)->SetMultiDockSize({100, 140});
    d.D(TDockArea::Main)->SetSplitterRestorePos(33);
    (void)w1;  // stays waiting in the temporary dock

    const QString text = SaveText(*d.mgr);
    TMemIniFile ini{QString()};
    ini.SetStrings(text.split(u'\n'));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("tlbx._bible_view_dock_1")),
              (QStringList{"Rev", "Visible", "DockedTo", "LastDock", "DockRow", "DockPos", "FloatLeft", "FloatTop",
                           "ClientWidth", "ClientHeight", "DPI", "FloatingClientWidth", "FloatingClientHeight",
                           "RestoreSize", "State"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("tlbx._book_view_dock_1"), QStringLiteral("DockedTo"), QString()), "mdckLeft");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("tlbx._book_view_dock_1"), QStringLiteral("DockRow"), -1), 1);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("tlbx._bible_view_dock_2"), QStringLiteral("DockPos"), -1), 300);
    EXPECT_EQ(ini.ReadString(QStringLiteral("tlbx._book_search_view_dock_1"), QStringLiteral("DockedTo"), "x"), "");
    EXPECT_EQ(ini.ReadString(QStringLiteral("tlbx._book_search_view_dock_1"), QStringLiteral("LastDock"), ""), "mdckBottom");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("tlbx.mdckLeft"), QStringLiteral("MultiDockWidth"), 0), 260);

    // A new window with the same panels, created in another order.
    Docks e;
    QStringList names;
    for (auto* p : d.mgr->Panels())
        names.prepend(p->objectName());
    for (const QString& n : names)
        e.Panel(n);
    e.mgr->LoadPositions(ini, QStringLiteral("tlbx."));
    for (auto* p : d.mgr->Panels()) {
        SCOPED_TRACE(p->objectName().toStdString());
        TSpTBXDockablePanel* q = e.mgr->FindPanel(p->objectName());
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(e.mgr->Placement(q), d.mgr->Placement(p));
    }
    EXPECT_EQ(Names(e.D(TDockArea::Left)->RowPanels(0)), (QStringList{"_bible_view_dock_1", "_bible_view_dock_2"}));
    EXPECT_TRUE(e.mgr->FindPanel("_bible_view_dock_2")->IsLocallyMinimized());
    EXPECT_TRUE(e.mgr->FindPanel("_book_search_view_dock_1")->Floating());
    EXPECT_EQ(e.D(TDockArea::Left)->MultiDockWidth(), 260);
    EXPECT_EQ(e.D(TDockArea::Main)->SplitterRestorePos(), 33);
    EXPECT_TRUE(e.D(TDockArea::Right)->isHidden());  // its only panel is hidden

    // Loading the same text again over the rebuilt window changes nothing.
    e.mgr->LoadPositions(ini, QStringLiteral("tlbx."));
    // Panels were registered in another order, so compare section by section.
    for (auto* p : d.mgr->Panels())
        EXPECT_EQ(e.mgr->Placement(e.mgr->FindPanel(p->objectName())), d.mgr->Placement(p));
}

TEST(DockManager, UnknownDockNamesAndMissingKeys)
{
    Docks d;
    auto* p = d.Panel("p", {111, 222});
    d.mgr->DockPanel(p, d.D(TDockArea::Left), 0, -1);
    TMemIniFile ini{QString()};
    // Only a floating position: the rest keeps the panel's values; an empty
    // DockedTo floats it.
    ini.WriteString(QStringLiteral("tlbx.p"), QStringLiteral("DockedTo"), QString());
    ini.WriteInteger(QStringLiteral("tlbx.p"), QStringLiteral("FloatLeft"), 5);
    d.mgr->LoadPositions(ini, QStringLiteral("tlbx."));
    EXPECT_TRUE(p->Floating());
    EXPECT_EQ(p->FloatPos().x(), 5);
    EXPECT_EQ(p->DockedClientSize(), QSize(111, 222));
    // A multi-dock name in the wrong case is no multi-dock: it floats.
    ini.WriteString(QStringLiteral("tlbx.p"), QStringLiteral("DockedTo"), QStringLiteral("MDCKLEFT"));
    d.mgr->LoadPositions(ini, QStringLiteral("tlbx."));
    EXPECT_TRUE(p->Floating());
    ini.WriteString(QStringLiteral("tlbx.p"), QStringLiteral("DockedTo"), QStringLiteral("mdckRight"));
    d.mgr->LoadPositions(ini, QStringLiteral("tlbx."));
    EXPECT_EQ(p->CurrentDock(), d.D(TDockArea::Right));
}

TEST(DockManager, DeletedPanelLeavesItsDock)
{
    Docks d;
    auto* a = d.Panel("a");
    auto* b = d.Panel("b");
    d.mgr->DockPanel(a, d.D(TDockArea::Top), 0, -1);
    d.mgr->DockPanel(b, d.D(TDockArea::Top), 0, 500);
    delete a;
    EXPECT_EQ(Names(d.D(TDockArea::Top)->Panels()), QStringList{"b"});
    EXPECT_EQ(b->DockPos(), 0);
    EXPECT_EQ(d.mgr->Panels(), QList<TSpTBXDockablePanel*>{b});
    d.mgr->FloatPanel(b, {0, 0}, {100, 100});
    QPointer<QWidget> w = b->FloatingWindow();
    delete b;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_TRUE(d.D(TDockArea::Top)->isHidden());
}

namespace {

QRect Screen(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A shown host with two panels in the left column and the other areas empty.
struct ShownDocks : Docks {
    TSpTBXDockablePanel* a = nullptr;
    TSpTBXDockablePanel* b = nullptr;
    ShownDocks()
    {
        host->setGeometry(50, 40, 1000, 800);
        a = Panel("a", {150, 200});
        b = Panel("b", {150, 200});
        mgr->DockPanel(a, D(TDockArea::Left), 0, -1);
        mgr->DockPanel(b, D(TDockArea::Left), 0, 1000);
        host->show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    ~ShownDocks()
    {
        if (frmDockGuide)
            frmDockGuide->HideIt();
    }
};

}  // namespace

TEST(DockManager, DropTargetUnderThePointer)
{
    ShownDocks d;
    TSpTBXDockablePanel* p = d.Panel("p");
    d.mgr->FloatPanel(p, {600, 500}, {200, 100});
    const QRect host = Screen(d.host.get()), main = Screen(d.D(TDockArea::Main));
    const QRect ra = Screen(d.a), rb = Screen(d.b);
    struct Case {
        const char* what;
        QPoint at;
        TSpTBXMultiDock* dock;
        int index;
    };
    const Case cases[] = {
        {"upper half of the first panel: before it", {ra.center().x(), ra.top() + 5}, d.D(TDockArea::Left), 0},
        {"lower half of the first panel: before the second", {ra.center().x(), ra.bottom() - 5}, d.D(TDockArea::Left), 1},
        {"lower half of the last panel: after it", {rb.center().x(), rb.bottom() - 5}, d.D(TDockArea::Left), 2},
        {"the band along the empty right edge", {host.right() - 5, main.center().y()}, d.D(TDockArea::Right), 0},
        {"the band along the empty top edge", {main.center().x(), host.top() + 5}, d.D(TDockArea::Top), 0},
        {"the band along the empty bottom edge", {main.center().x(), host.bottom() - 5}, d.D(TDockArea::Bottom), 0},
        {"the middle of the main area", main.center(), d.D(TDockArea::Main), 0},
        {"the main area less than 50 pixels inside its edge", {main.left() + 45, main.center().y()}, nullptr, -1},
        {"outside the window", {host.right() + 30, host.center().y()}, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TDockDropTarget t = d.mgr->DropTargetAt(p, c.at);
        EXPECT_EQ(t.dock, c.dock);
        EXPECT_EQ(t.index, c.index);
        if (c.dock) {
            EXPECT_EQ(t.rect, d.mgr->NewDockPosRect(c.dock->Area(), c.index));
        }
    }
    // An always-floating panel is offered nothing; the main window may refuse.
    p->SetCanDock(false);
    EXPECT_FALSE(d.mgr->DropTargetAt(p, main.center()));
    p->SetCanDock(true);
    d.mgr->OnRequestDock = [&](TSpTBXDockablePanel*, TSpTBXMultiDock* dock, const QPoint&) {
        return dock != d.D(TDockArea::Main);
    };
    EXPECT_FALSE(d.mgr->DropTargetAt(p, main.center()));
    EXPECT_TRUE(d.mgr->DropTargetAt(p, {ra.center().x(), ra.top() + 5}));
}

TEST(DockManager, DraggingACaptionDocksWhereTheGuideShows)
{
    ShownDocks d;
    TSpTBXDockablePanel* p = d.Panel("p");
    d.mgr->FloatPanel(p, {600, 500}, {200, 100});
    const QRect main = Screen(d.D(TDockArea::Main));

    // A floating panel dragged over the main area, then released there.
    QPoint at = p->FloatingWindow()->pos() + QPoint(20, 5);
    ASSERT_TRUE(p->DragStart(at));
    at = main.center();
    p->DragMoveTo(at);
    EXPECT_EQ(d.mgr->DragTarget().dock, d.D(TDockArea::Main));
    ASSERT_TRUE(frmDockGuide);
    EXPECT_TRUE(frmDockGuide->isVisible());
    EXPECT_EQ(frmDockGuide->geometry(), main);
    // Moving off every place hides the guide again.
    p->DragMoveTo({main.left() + 10, main.center().y()});
    EXPECT_FALSE(d.mgr->DragTarget());
    EXPECT_FALSE(frmDockGuide->isVisible());
    p->DragMoveTo(main.center());
    p->DragEnd(main.center());
    EXPECT_FALSE(frmDockGuide->isVisible());
    EXPECT_FALSE(p->Floating());
    EXPECT_EQ(p->CurrentDock(), d.D(TDockArea::Main));

    // A docked panel floats once the pointer has moved, and docks into the
    // empty right column on release there.
    const QRect ra = Screen(d.a);
    const QPoint press = ra.topLeft() + QPoint(30, 5);
    ASSERT_TRUE(d.a->DragStart(press));
    d.a->DragMoveTo(press + QPoint(1, 0));  // within the drag distance: still docked
    EXPECT_FALSE(d.a->Floating());
    const QRect host = Screen(d.host.get());
    const QPoint right(host.right() - 5, main.center().y());
    d.a->DragMoveTo(right);
    EXPECT_TRUE(d.a->Floating());
    EXPECT_EQ(d.mgr->DragTarget().dock, d.D(TDockArea::Right));
    d.a->DragEnd(right);
    EXPECT_EQ(d.a->CurrentDock(), d.D(TDockArea::Right));
    EXPECT_FALSE(d.D(TDockArea::Right)->isHidden());
    EXPECT_EQ(d.D(TDockArea::Right)->MultiDockWidth(), 100);  // the width the guide showed
    EXPECT_EQ(Names(d.D(TDockArea::Left)->Panels()), QStringList{"b"});

    // Once floating, the caption lives in another window: the pointer's
    // moves and release reach the drag wherever the system delivers them.
    {
        const QPoint start = Screen(d.a).topLeft() + QPoint(30, 5);
        ASSERT_TRUE(d.a->DragStart(start));
        auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
            QMouseEvent e(type, d.host->mapFromGlobal(QPointF(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(d.host.get(), &e);
        };
        const QPoint left(host.left() + 5, main.center().y());
        send(QEvent::MouseMove, left + QPoint(40, 0), Qt::LeftButton);
        EXPECT_TRUE(d.a->Floating());
        send(QEvent::MouseMove, left, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, left, Qt::NoButton);
        EXPECT_FALSE(d.a->Floating());
        EXPECT_FALSE(d.a->DragPending());
        // The watch ends with the release: a later move drags nothing.
        const QPoint where = Screen(d.a).topLeft();
        send(QEvent::MouseMove, host.topLeft() + QPoint(-200, -200), Qt::NoButton);
        EXPECT_EQ(Screen(d.a).topLeft(), where);
    }

    // Released where nothing is offered, the panel stays floating; a click
    // without moving leaves a docked panel where it is.
    d.a->DragStart(Screen(d.a).topLeft() + QPoint(30, 5));
    d.a->DragMoveTo(host.topLeft() + QPoint(-300, -300));
    d.a->DragEnd(host.topLeft() + QPoint(-300, -300));
    EXPECT_TRUE(d.a->Floating());
    const QPoint onB = Screen(d.b).topLeft() + QPoint(30, 5);
    d.b->DragStart(onB);
    d.b->DragEnd(onB);
    EXPECT_EQ(d.b->CurrentDock(), d.D(TDockArea::Left));
    // A panel waiting in the temporary dock cannot be dragged.
    TSpTBXDockablePanel* waiting = d.Panel("waiting");
    d.mgr->HideInTmpDock(waiting);
    EXPECT_FALSE(waiting->DragStart(onB));
}

// A minimised panel and the row of the "Views" toolbar share one height:
// the caption bar's when it is the lower, else the row's.
TEST(DockManager, MinimisedPanelAndTheViewsRowShareOneHeight)
{
    const struct {
        int caption, row, panel, strip;
    } cases[] = {{19, 26, 19, 19}, {26, 26, 26, 26}, {30, 22, 22, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption * 100 + c.row);
        EXPECT_EQ(TqvDockManager::MinimizedHeights(c.caption, c.row), qMakePair(c.panel, c.strip));
    }
    // On a real toolbar: both take the same height, and the panel gets its
    // own back when restored.
    Docks d;
    QToolBar bar;
    auto* strip = new QWidget(&bar);
    new QHBoxLayout(strip);
    bar.addWidget(strip);
    auto* p = d.Panel("p", {140, 180});
    d.mgr->DockPanel(p, d.D(TDockArea::Left), 0, -1);
    TDockRestoreRecord rec;
    d.mgr->MinimizeView(p, rec, true, strip);
    EXPECT_EQ(p->minimumHeight(), p->maximumHeight());
    EXPECT_EQ(strip->minimumHeight(), p->minimumHeight());
    EXPECT_LE(p->minimumHeight(), p->CaptionDock()->sizeHint().height());
    d.mgr->MinimizeView(p, rec, true, strip);
    EXPECT_EQ(p->minimumHeight(), 0);
    EXPECT_EQ(p->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST(DockManager, ToolbarStylesBySide)
{
    const Qt::ToolButtonStyle sel = Qt::ToolButtonTextBesideIcon;
    const struct {
        Qt::ToolBarArea area;
        bool floating;
        TToolbarKind kind;
        Qt::ToolButtonStyle style;
    } cases[] = {
        {Qt::LeftToolBarArea, false, TToolbarKind::Options, Qt::ToolButtonIconOnly},
        {Qt::RightToolBarArea, false, TToolbarKind::Options, Qt::ToolButtonIconOnly},
        {Qt::LeftToolBarArea, false, TToolbarKind::MainMenu, Qt::ToolButtonTextUnderIcon},
        {Qt::RightToolBarArea, false, TToolbarKind::MainMenu, Qt::ToolButtonTextUnderIcon},
        {Qt::TopToolBarArea, false, TToolbarKind::Options, sel},
        {Qt::BottomToolBarArea, false, TToolbarKind::MainMenu, sel},
        {Qt::LeftToolBarArea, true, TToolbarKind::Options, sel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.area) * 10 + int(c.floating));
        EXPECT_EQ(ToolbarStyleFor(c.area, c.floating, c.kind, sel), c.style);
    }
}

// While views are built for a layout, a panel waiting in the temporary dock
// stays there (the layout places it); a docked panel floats as ever, and
// once the build ends (also a nested one) the waiting panel floats too.
TEST(DockManager, PanelsWaitingForALayoutAreNotFloatedWhileItsViewsAreBuilt)
{
    Docks d;
    auto* waiting = d.Panel("waiting");
    auto* docked = d.Panel("docked");
    d.mgr->HideInTmpDock(waiting);
    d.mgr->DockPanel(docked, d.D(TDockArea::Left), 0, -1);
    d.mgr->BeginViewsBuild();
    d.mgr->BeginViewsBuild();
    EXPECT_FALSE(d.mgr->FloatPanel(waiting, {10, 10}, {200, 150}));
    EXPECT_EQ(waiting->CurrentDock(), d.mgr->TmpDock());
    EXPECT_FALSE(waiting->Floating());
    EXPECT_TRUE(d.mgr->DockPanel(waiting, d.D(TDockArea::Main), 0, -1)) << "the layout's place is taken";
    d.mgr->HideInTmpDock(waiting);
    EXPECT_TRUE(d.mgr->FloatPanel(docked, {10, 10}, {200, 150}));
    d.mgr->EndViewsBuild();
    EXPECT_TRUE(d.mgr->BuildingViews());
    EXPECT_FALSE(d.mgr->FloatPanel(waiting, {10, 10}, {200, 150}));
    d.mgr->EndViewsBuild();
    EXPECT_FALSE(d.mgr->BuildingViews());
    EXPECT_TRUE(d.mgr->FloatPanel(waiting, {10, 10}, {200, 150}));
    EXPECT_TRUE(waiting->Floating());
}

// Docks of several columns read from a layout share their width as the
// columns' client widths do, the middle taking what the side docks leave;
// whether the host was laid out before the positions were read or only
// after (a window restored before its first show) makes no difference.
TEST(DockManager, ColumnsOfALoadedLayoutShareTheirDockByClientWidth)
{
    for (const bool shownFirst : {false, true}) {
        SCOPED_TRACE(shownFirst ? "host shown before loading" : "host shown after loading");
        Docks d;
        if (shownFirst) {
            d.host->show();
            QApplication::processEvents();
        }
        struct Column {
            const char* name;
            const char* dock;
            int row, width;
        };
        const Column columns[] = {
            {"a", "mdckMain", 0, 300}, {"b", "mdckMain", 1, 200}, {"t", "mdckLeft", 0, 150}, {"c", "mdckLeft", 1, 250}};
        TMemIniFile ini{QString()};
        for (const Column& c : columns) {
            d.Panel(c.name);  // 100 x 100 until the layout says otherwise
            const QString sec = QStringLiteral("tlbx.") + c.name;
            ini.WriteString(sec, QStringLiteral("DockedTo"), c.dock);
            ini.WriteInteger(sec, QStringLiteral("DockRow"), c.row);
            ini.WriteInteger(sec, QStringLiteral("DockPos"), 0);
            ini.WriteInteger(sec, QStringLiteral("ClientWidth"), c.width);
            ini.WriteInteger(sec, QStringLiteral("ClientHeight"), 300);
        }
        ini.WriteInteger(QStringLiteral("tlbx.mdckLeft"), QStringLiteral("MultiDockWidth"), 400);
        d.mgr->LoadPositions(ini, QStringLiteral("tlbx."));
        d.host->show();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
        const int left = d.D(TDockArea::Left)->width(), main = d.D(TDockArea::Main)->width();
        EXPECT_EQ(left, 400);
        EXPECT_GT(main, 500);
        for (const Column& c : columns) {
            SCOPED_TRACE(c.name);
            const TSpTBXDockablePanel* p = d.mgr->FindPanel(c.name);
            EXPECT_EQ(p->DockRow(), c.row);
            const bool inMain = QLatin1String(c.dock) == QLatin1String("mdckMain");
            // A few pixels go to the splitter handle between the columns.
            EXPECT_NEAR(p->width(), (inMain ? main : left) * c.width / (inMain ? 500 : 400), 4);
            EXPECT_EQ(p->DockedClientSize().width(), c.width) << "the model keeps the layout's width";
        }
    }
}

// A layout of many panels lays each dock out once, after every panel has its
// place (laying a dock out sizes all of its views, so one arrangement per
// panel made a restore grow with the square of its views). While a dock is
// held its rows and positions are numbered at once, as the next placement
// reads them; its widgets follow when the hold ends.
TEST(DockManager, ALoadedLayoutArrangesEachDockOnce)
{
    Docks d;
    TMemIniFile ini{QString()};
    const struct {
        const char* name;
        const char* dock;
        int row;
    } panels[] = {{"m1", "mdckMain", 0}, {"m2", "mdckMain", 0}, {"m3", "mdckMain", 1},
                  {"m4", "mdckMain", 2}, {"l1", "mdckLeft", 0}, {"l2", "mdckLeft", 0}};
    for (const auto& p : panels) {
        d.Panel(p.name, {100, 50});
        const QString sec = QStringLiteral("tlbx.") + p.name;
        ini.WriteString(sec, QStringLiteral("DockedTo"), p.dock);
        ini.WriteInteger(sec, QStringLiteral("DockRow"), p.row);
        ini.WriteInteger(sec, QStringLiteral("DockPos"), 0);
    }
    QMap<TSpTBXMultiDock*, int> arranged;
    for (TSpTBXMultiDock* dock : {d.D(TDockArea::Main), d.D(TDockArea::Left), d.mgr->TmpDock()})
        QObject::connect(dock, &TSpTBXMultiDock::Arranged, [&arranged, dock] { ++arranged[dock]; });
    d.mgr->LoadPositions(ini, QStringLiteral("tlbx."));
    EXPECT_EQ(arranged.value(d.D(TDockArea::Main)), 1);
    EXPECT_EQ(arranged.value(d.D(TDockArea::Left)), 1);
    EXPECT_LE(arranged.value(d.mgr->TmpDock()), 1);
    for (const auto& p : panels) {
        SCOPED_TRACE(p.name);
        const TSpTBXDockablePanel* q = d.mgr->FindPanel(p.name);
        EXPECT_EQ(q->CurrentDock(), d.mgr->FindMultiDock(p.dock));
        EXPECT_EQ(q->DockRow(), p.row);
        EXPECT_NE(qobject_cast<QSplitter*>(q->parentWidget()), nullptr) << "in its row's splitter";
    }
    EXPECT_EQ(d.mgr->FindPanel("m2")->DockPos(), 50);

    // Held: placed and numbered at once, laid out on the release.
    TSpTBXMultiDock* left = d.D(TDockArea::Left);
    arranged.clear();
    left->HoldArrange();
    auto* m4 = d.mgr->FindPanel("m4");
    ASSERT_TRUE(d.mgr->DockPanel(m4, left, 5, 0));
    EXPECT_EQ(m4->CurrentDock(), left);
    EXPECT_EQ(m4->DockRow(), 1);
    EXPECT_EQ(arranged.value(left), 0);
    EXPECT_EQ(arranged.value(d.D(TDockArea::Main)), 1) << "a dock not held is laid out as before";
    left->ReleaseArrange();
    EXPECT_EQ(arranged.value(left), 1);
    EXPECT_EQ(Names(left->RowPanels(1)), QStringList{"m4"});
    ASSERT_NE(qobject_cast<QSplitter*>(m4->parentWidget()), nullptr);
    EXPECT_EQ(m4->parentWidget()->parentWidget()->parentWidget(), left);
}
