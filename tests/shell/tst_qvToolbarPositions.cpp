// The places of a window's toolbars in an INI and the rule that keeps a
// toolbar in the docks of its own window or frame.

#include "qvToolbarPositions.h"

#include "qvMemIniFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace ToolbarPositions;

namespace {

// Where a value of toolbar "tlbxApp" goes in each mode.
TEST(ToolbarPositionKeys, SectionAndKeyByMode)
{
    struct Case {
        TIniWriteMode mode;
        QString prefix, section, key;
    };
    const Case cases[] = {
        {TIniWriteMode::SeparateSection, u"tlbx."_s, u"tlbx.tlbxApp"_s, u"DockRow"_s},
        {TIniWriteMode::ExistingSection, u"tlbx._book_view_2"_s, u"tlbx._book_view_2"_s, u"tlbxApp.DockRow"_s},
    };
    for (const Case& c : cases) {
        TMemIniFile ini{QString()};
        const TIniReadWriteData data{&ini, c.prefix, c.mode};
        EXPECT_EQ(SectionOf(data, u"tlbxApp"_s), c.section);
        EXPECT_EQ(KeyOf(data, u"tlbxApp"_s, u"DockRow"_s), c.key);
        IniWriteInt(u"tlbxApp"_s, u"DockRow"_s, 3, data);
        IniWriteString(u"tlbxApp"_s, u"DockedTo"_s, u"dckTop"_s, data);
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, 0), 3);
        EXPECT_EQ(IniReadInt(u"tlbxApp"_s, u"DockRow"_s, 0, data), 3);
        EXPECT_EQ(IniReadString(u"tlbxApp"_s, u"DockedTo"_s, QString(), data), u"dckTop"_s);
        EXPECT_EQ(IniReadInt(u"tlbxApp"_s, u"DockPos"_s, 7, data), 7);  // missing: the default
    }
    // A mode outside the two reads 0 or the default and writes nothing.
    TMemIniFile ini{QString()};
    const TIniReadWriteData odd{&ini, u"tlbx."_s, static_cast<TIniWriteMode>(7)};
    IniWriteInt(u"tlbxApp"_s, u"DockRow"_s, 3, odd);
    IniWriteString(u"tlbxApp"_s, u"DockedTo"_s, u"dckTop"_s, odd);
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_EQ(IniReadInt(u"tlbxApp"_s, u"DockRow"_s, 5, odd), 0);
    EXPECT_EQ(IniReadString(u"tlbxApp"_s, u"DockedTo"_s, u"x"_s, odd), u"x"_s);
}

QToolBar* Bar(QMainWindow& w, const QString& name, Qt::ToolBarArea area = Qt::TopToolBarArea)
{
    auto* b = new QToolBar(name, &w);
    b->setObjectName(name);
    b->addAction(name);
    w.addToolBar(area, b);
    return b;
}

// A main window with a view inside that has docks and toolbars of its own.
struct TWindowWithView {
    QMainWindow main;
    QWidget* view = nullptr;
    QMainWindow* viewDocks = nullptr;
    QToolBar* viewBar = nullptr;
    QList<QToolBar*> bars;

    TWindowWithView()
    {
        for (const QString& n : {u"tlbxApp"_s, u"tlbxFmt"_s, u"tlbxFormat"_s, u"tlbxBkm"_s})
            bars << Bar(main, n);
        view = new QWidget(&main);
        auto* layout = new QVBoxLayout(view);
        viewDocks = new QMainWindow(view, Qt::Widget);
        layout->addWidget(viewDocks);
        viewBar = Bar(*viewDocks, u"tlbxMain"_s);
        main.setCentralWidget(view);
        main.resize(900, 500);
    }
    QToolBar* operator[](const QString& name) { return main.findChild<QToolBar*>(name); }
};

QStringList Names(const QList<QToolBar*>& bars)
{
    QStringList n;
    for (QToolBar* b : bars)
        n << b->objectName();
    return n;
}

TEST(ToolbarDockRule, AToolbarDocksOnlyInItsOwnWindowOrFrame)
{
    TWindowWithView w;
    EXPECT_EQ(FrameOf(w["tlbxApp"_L1]), &w.main);
    EXPECT_EQ(FrameOf(w.viewBar), w.viewDocks);
    EXPECT_EQ(FrameOf(nullptr), nullptr);
    EXPECT_TRUE(AllowDock(w["tlbxApp"_L1], &w.main));
    // A view's toolbar over the main window's docks, and the reverse.
    EXPECT_FALSE(AllowDock(w.viewBar, &w.main));
    EXPECT_FALSE(AllowDock(w["tlbxApp"_L1], w.viewDocks));
    EXPECT_TRUE(AllowDock(w.viewBar, w.viewDocks));
    // A toolbar without a frame now docks where its default dock lies.
    QToolBar loose;
    EXPECT_FALSE(AllowDock(&loose, w.viewDocks));
    EXPECT_TRUE(AllowDock(&loose, w.viewDocks, w.viewDocks));
    EXPECT_FALSE(AllowDock(&loose, &w.main, w.viewDocks));
    // The window's own toolbars are those the rule lets dock there.
    EXPECT_EQ(Names(ToolbarsOf(&w.main)), (QStringList{u"tlbxApp"_s, u"tlbxFmt"_s, u"tlbxFormat"_s, u"tlbxBkm"_s}));
}

// Moved to another edge, to a row of its own, hidden, floating: each comes
// back in a window whose toolbars start in their first places, and the
// view's toolbar is neither written nor moved.
TEST(ToolbarPositionsRoundTrip, EdgeRowOrderVisibilityAndFloatingComeBack)
{
    TMemIniFile ini{QString()};
    QPoint floatAt;
    {
        TWindowWithView w;
        w.main.show();
        w.main.addToolBar(Qt::BottomToolBarArea, w["tlbxBkm"_L1]);
        w.main.insertToolBarBreak(w["tlbxFormat"_L1]);  // a second row on top
        w.main.addToolBar(Qt::TopToolBarArea, w["tlbxApp"_L1]);  // last, in that row
        w["tlbxFmt"_L1]->hide();
        QToolBar* floating = w["tlbxFormat"_L1];
        QCoreApplication::processEvents();
        SetFloating(floating, true, w.main.geometry().topLeft() + QPoint(40, 60));
        QCoreApplication::processEvents();
        ASSERT_TRUE(floating->isFloating());
        floatAt = floating->pos();
        SavePositions(&w.main, ini, u"tlbx."_s, TIniWriteMode::SeparateSection);
        w.main.hide();
    }
    EXPECT_EQ(ini.ReadString(u"tlbx.tlbxBkm"_s, u"DockedTo"_s, QString()), u"dckBottom"_s);
    EXPECT_EQ(ini.ReadInteger(u"tlbx.tlbxFmt"_s, u"Visible"_s, 1), 0);
    EXPECT_EQ(ini.ReadString(u"tlbx.tlbxFormat"_s, u"DockedTo"_s, QString()), u"+"_s);
    EXPECT_FALSE(ini.SectionExists(u"tlbx.tlbxMain"_s));

    TWindowWithView w;
    w.main.show();
    QCoreApplication::processEvents();
    const QRect viewBarWas = w.viewBar->geometry();
    LoadPositions(&w.main, ini, u"tlbx."_s, TIniWriteMode::SeparateSection);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.main.toolBarArea(w["tlbxBkm"_L1]), Qt::BottomToolBarArea);
    EXPECT_EQ(w.main.toolBarArea(w["tlbxApp"_L1]), Qt::TopToolBarArea);
    EXPECT_TRUE(w["tlbxFmt"_L1]->isHidden());
    EXPECT_FALSE(w["tlbxApp"_L1]->isHidden());
    // Row 1 of the top edge: the floating toolbar's place, then tlbxApp.
    EXPECT_FALSE(w.main.toolBarBreak(w["tlbxFmt"_L1]));
    EXPECT_TRUE(w.main.toolBarBreak(w["tlbxFormat"_L1]));
    EXPECT_EQ(Names(ToolbarsOf(&w.main)), (QStringList{u"tlbxFmt"_s, u"tlbxFormat"_s, u"tlbxApp"_s, u"tlbxBkm"_s}));
    EXPECT_TRUE(w["tlbxFormat"_L1]->isFloating());
    EXPECT_EQ(w["tlbxFormat"_L1]->pos(), floatAt);
    EXPECT_EQ(w.viewDocks->toolBarArea(w.viewBar), Qt::TopToolBarArea);
    EXPECT_EQ(w.viewBar->geometry(), viewBarWas);

    // Written again, the same text: nothing drifts from run to run.
    TMemIniFile again{QString()};
    SavePositions(&w.main, again, u"tlbx."_s, TIniWriteMode::SeparateSection);
    EXPECT_EQ(again.GetStrings(), ini.GetStrings());

    // Docked again from the INI after floating.
    ini.WriteString(u"tlbx.tlbxFormat"_s, u"DockedTo"_s, u"dckTop"_s);
    LoadPositions(&w.main, ini, u"tlbx."_s, TIniWriteMode::SeparateSection);
    EXPECT_FALSE(w["tlbxFormat"_L1]->isFloating());
    EXPECT_EQ(w.main.toolBarArea(w["tlbxFormat"_L1]), Qt::TopToolBarArea);
}

// Values that name no edge of the window keep the toolbar where it is; a
// toolbar without values keeps its place among the others.
TEST(ToolbarPositionsRoundTrip, UnknownEdgesAndMissingToolbarsKeepTheirPlaces)
{
    TWindowWithView w;
    w.main.show();
    TMemIniFile ini{QString()};
    ini.WriteString(u"tlbx.tlbxApp"_s, u"LastDock"_s, u"dckNowhere"_s);
    ini.WriteString(u"tlbx.tlbxGone"_s, u"LastDock"_s, u"dckBottom"_s);
    ini.WriteString(u"tlbx.tlbxBkm"_s, u"LastDock"_s, u"dckLeft"_s);
    LoadPositions(&w.main, ini, u"tlbx."_s, TIniWriteMode::SeparateSection);
    EXPECT_EQ(w.main.toolBarArea(w["tlbxApp"_L1]), Qt::TopToolBarArea);
    EXPECT_EQ(w.main.toolBarArea(w["tlbxBkm"_L1]), Qt::LeftToolBarArea);
    // The left edge comes first in the window's order.
    EXPECT_EQ(Names(ToolbarsOf(&w.main)), (QStringList{u"tlbxBkm"_s, u"tlbxApp"_s, u"tlbxFmt"_s, u"tlbxFormat"_s}));
}

}  // namespace
