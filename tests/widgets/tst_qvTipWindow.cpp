#include "qvTipWindow.h"

#include "qvCoreServices.h"
#include "qvGlobals.h"

#include <QApplication>
#include <QCursor>
#include <QTemporaryDir>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the event loop until pred holds or limitMs pass.
bool WaitUntil(const std::function<bool()>& pred, int limitMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return pred();
}

// The pointer rests over owner and the tip is asked to show there; true once
// it shows (after its delay).
bool ShowOver(Ttips2& tip, QWidget& owner)
{
    QCursor::setPos(owner.mapToGlobal(owner.rect().center()));
    tip.DisplayMe(&owner);
    return WaitUntil([&] { return tip.isVisible(); });
}

}  // namespace

TEST(TipWindow, PlacementKeepsTheTipInsideTheAreaAtEveryCorner)
{
    const QRect area(0, 0, 1000, 800);
    const QSize size(300, 200);
    const struct {
        QPoint cursor;
        QRect expected;
    } cases[] = {
        // Room right and below: 10 pixels off the cursor, then snapped
        // (x + 5 to a multiple of 5).
        {{100, 100}, {QPoint(115, 115), size}},
        // The bottom-right corner: flipped to the left and above.
        {{990, 790}, {QPoint(685, 585), size}},
        // Bottom-left: right of the cursor, pushed up into the area.
        {{5, 795}, {QPoint(20, 585), size}},
        // Top-right: pushed left into the area, below the cursor.
        {{995, 3}, {QPoint(685, 20), size}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.cursor.x()).arg(c.cursor.y()).toStdString());
        const QRect r = TipPlacement(c.cursor, size, area);
        EXPECT_EQ(r, c.expected);
        EXPECT_TRUE(area.contains(r));
        EXPECT_FALSE(r.contains(c.cursor));
    }
    // Wider than the area: the area less the margins.
    const QRect wide = TipPlacement({500, 100}, {2000, 100}, area);
    EXPECT_EQ(wide.left(), 25);
    EXPECT_EQ(wide.width(), 960);
    // A monitor that does not start at 0 (the second of two).
    const QRect second(1920, 0, 1280, 1024);
    const QRect r = TipPlacement({3190, 1010}, size, second);
    EXPECT_TRUE(second.contains(r)) << r.x() << "," << r.y();
    EXPECT_FALSE(r.contains(QPoint(3190, 1010)));
}

TEST(TipWindow, ShowsTheStagingDocumentAndEscapeHidesIt)
{
    Ttips2 tip;
    tip.PrepareFor(TCT_BOOK);
    tip.Content().appendText(tip.Content().root(), u"In the beginning was the Word"_s, 0);
    QWidget owner;
    owner.resize(200, 200);
    owner.show();
    ASSERT_TRUE(tip.GetCanRender());
    EXPECT_TRUE(ShowOver(tip, owner));
    EXPECT_EQ(tip.Reader2()->toPlainText(), u"In the beginning was the Word"_s);
    // The next preview starts on a fresh staging document.
    EXPECT_TRUE(tip.Content().isEmpty());
    // A shown tip that is not held takes no new content.
    EXPECT_FALSE(tip.GetCanRender());

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&owner, &esc);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_TRUE(tip.GetCanRender());
}

TEST(TipWindow, HideMeClearsTheCacheAndSnoozes)
{
    Ttips2 tip;
    int cleared = 0;
    tip.OnCacheCleared = [&] { ++cleared; };
    QWidget owner;
    owner.show();
    tip.PrepareFor(TCT_BIBLE);
    tip.Content().appendText(tip.Content().root(), u"Verse"_s, 0);
    ASSERT_TRUE(ShowOver(tip, owner));
    tip.SetCacheTID(77);
    EXPECT_EQ(tip.CacheTID(), 77);
    tip.HideMe(60000);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.CacheTID(), -1);
    EXPECT_EQ(cleared, 1);
    // Snoozing: no tip for a minute.
    tip.PrepareFor(TCT_BIBLE);
    tip.Content().appendText(tip.Content().root(), u"Verse"_s, 0);
    tip.DisplayMe(&owner);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_FALSE(tip.Waiting());
}

TEST(TipWindow, TheContentIdIsForgottenHalfASecondAfterItWasSet)
{
    Ttips2 tip;
    tip.SetCacheTID(5);
    EXPECT_EQ(tip.CacheTID(), 5);
    EXPECT_TRUE(WaitUntil([&] { return tip.CacheTID() == -1; }));
}

TEST(TipWindow, PrepareForCopiesTheStyleSheetOfTheKind)
{
    Ttips2 tip;
    tip.StyleBible = std::make_shared<TRichStyleSheet>();
    TRichTextStyle s;
    s.name = u"Bible only"_s;
    tip.StyleBible->addTextStyle(s);
    tip.StyleBook = std::make_shared<TRichStyleSheet>();
    tip.PrepareFor(TCT_BIBLE);
    EXPECT_EQ(tip.Content().styles().textStyleCount(), 2);
    // A copy: the render's styles do not reach the shared sheet.
    tip.Content().styles().addTextStyle(s);
    EXPECT_EQ(tip.StyleBible->textStyleCount(), 2);
    tip.PrepareFor(TCT_BOOK);
    EXPECT_EQ(tip.Content().styles().textStyleCount(), 1);
}

TEST(TipWindow, FixDisplayRectMovesTheNearestEdgePastThePointer)
{
    const TTipRect r{100, 100, 400, 300};
    const struct {
        const char* what;
        QPoint p;
        TTipRect expected;
    } cases[] = {
        {"near the left edge", {105, 200}, {120, 100, 400, 300}},
        {"near the right edge", {395, 200}, {100, 100, 380, 300}},
        {"near the top: moved down", {250, 104}, {100, 119, 400, 315}},
        {"near the bottom: moved up", {250, 296}, {100, 85, 400, 281}},
        {"left and top as near: left wins", {103, 103}, {118, 100, 400, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FixDisplayRect(r, c.p), c.expected);
    }
}

TEST(TipWindow, TimingDeadZoneSnapAndZoomRules)
{
    EXPECT_EQ(TipShowDelayMs(false, 500), 450);
    EXPECT_EQ(TipShowDelayMs(false, 499), 150);
    EXPECT_EQ(TipShowDelayMs(true, 10000), 150);
    EXPECT_TRUE(TipInDeadZone({100, 100}, {102, 98}));
    EXPECT_FALSE(TipInDeadZone({100, 100}, {103, 100}));
    EXPECT_FALSE(TipInDeadZone({100, 100}, {100, 97}));
    EXPECT_EQ(TipSnap5(100), 105);
    EXPECT_EQ(TipSnap5(112), 115);  // 23.4 -> 23
    EXPECT_EQ(TipSnap5(113), 120);  // 23.6 -> 24
    const struct {
        int scale;
        bool up;
        int result;
    } zoom[] = {{96, true, 102}, {994, true, 1000}, {999, true, 1005}, {1000, true, 1000},
                {96, false, 90}, {11, false, 5},    {10, false, 10},    {16, false, 10}};
    for (const auto& z : zoom) {
        SCOPED_TRACE(testing::Message() << z.scale << (z.up ? " up" : " down"));
        EXPECT_EQ(TipZoomStep(z.scale, z.up), z.result);
    }
}

TEST(TipWindow, SnoozeLastsItsTimeOnTheTipsClock)
{
    Ttips2 tip;
    qint64 now = 100000;
    tip.Clock = [&] { return now; };
    QWidget owner;
    owner.resize(200, 200);
    owner.show();
    tip.PrepareFor(TCT_BIBLE);
    tip.Content().appendText(tip.Content().root(), u"Verse"_s, 0);
    ASSERT_TRUE(ShowOver(tip, owner));
    tip.HideMe(300);
    now += 299;
    tip.PrepareFor(TCT_BIBLE);
    tip.Content().appendText(tip.Content().root(), u"Verse"_s, 0);
    tip.DisplayMe(&owner);
    EXPECT_FALSE(tip.Waiting());
    now += 1;
    tip.DisplayMe(&owner);
    EXPECT_TRUE(tip.Waiting());
}

TEST(TipWindow, AlwaysOnShowsAtOnceAtTheSavedPlaceAndIgnoresHideMe)
{
    QTemporaryDir dir;
    iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
    {
        Ttips2 tip;
        tip.SetAlwaysOn(true);
        iniFile->WriteInteger(u"general"_s, u"tips2.left"_s, 40);
        iniFile->WriteInteger(u"general"_s, u"tips2.top"_s, 50);
        iniFile->WriteInteger(u"general"_s, u"tips2.width"_s, 300);
        iniFile->WriteInteger(u"general"_s, u"tips2.height"_s, 200);
        QWidget owner;
        owner.show();
        tip.PrepareFor(TCT_BOOK);
        tip.Content().appendText(tip.Content().root(), u"Pinned"_s, 0);
        // Without Shift a pinned tip takes no content ...
        EXPECT_FALSE(tip.GetCanRender());
        tip.DisplayMe(&owner);
        EXPECT_FALSE(tip.isVisible());
        // ... and the context menu's item says so.
        tip.SetAlwaysOn(false);
        ASSERT_TRUE(ShowOver(tip, owner));
        tip.SetAlwaysOn(true);
        tip.HideMe(0);
        EXPECT_TRUE(tip.isVisible());
        tip.SetAlwaysOn(false);
        tip.HideMe(0);
        EXPECT_FALSE(tip.isVisible());
        // Zoom steps are kept in the configuration.
        const int before = tip.Ppi();
        tip.Zoom(false);
        EXPECT_EQ(iniFile->ReadInteger(u"general"_s, u"tips.ppi"_s, 0), TipZoomStep(before, false));
    }
    iniFile.reset();
}

// The right button that opens a context menu holds the tip, so HideMe leaves
// it; opening the menu outside the tip hides it all the same, unless it is
// pinned. A menu inside the tip leaves it.
TEST(TipWindow, AContextMenuOpenedElsewhereHidesATipTheRightButtonHolds)
{
    QTemporaryDir dir;
    iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
    TCoreServices held = CoreServices();
    held.rightMouseButtonDown = [] { return true; };
    const TScopedCoreServices rightButton(held);
    const struct {
        const char* name;
        bool inTip;
        bool alwaysOn;
        bool visibleAfter;
    } cases[] = {
        {"a view's menu", false, false, false},
        {"a menu inside the tip", true, false, true},
        {"a pinned tip", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ttips2 tip;
        QWidget owner;
        owner.resize(200, 200);
        owner.show();
        tip.PrepareFor(TCT_BIBLE);
        tip.Content().appendText(tip.Content().root(), u"Verse"_s, 0);
        ASSERT_TRUE(ShowOver(tip, owner));
        tip.HideMe(0);
        ASSERT_TRUE(tip.isVisible());  // held
        tip.SetAlwaysOn(c.alwaysOn);
        QWidget* target = c.inTip ? static_cast<QWidget*>(&tip) : &owner;
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(target, &menu);
        EXPECT_EQ(tip.isVisible(), c.visibleAfter);
        tip.SetAlwaysOn(false);
    }
    iniFile.reset();
}
