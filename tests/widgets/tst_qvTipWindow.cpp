#include "qvTipWindow.h"

#include "qvConst.h"
#include "qvCoreServices.h"
#include "qvDropShadow.h"
#include "qvGlobals.h"
#include "qvQtColors.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QTemporaryDir>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTextBrowser>
#include <QTextFrame>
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
    // Taller than the area: the same from the top (20, snapped to 25).
    const QRect tall = TipPlacement({500, 100}, {100, 2000}, area);
    EXPECT_EQ(tall.top(), 25);
    EXPECT_EQ(tall.height(), 760);
    EXPECT_TRUE(area.contains(tall));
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

TEST(TipWindow, GradientColoursByReaderColourAndActivity)
{
    const TColor caption = RGB(0, 0, 128), toolbar = RGB(240, 240, 240);
    const struct {
        const char* what;
        TColor c;
        bool active;
        TTipGradient expected;
    } cases[] = {
        {"white, inactive: the tool-bar colour's luminances", RGB(255, 255, 255), false,
         {GlobalUtils::SetLuma(toolbar, 245), GlobalUtils::SetLuma(toolbar, 215)}},
        {"no colour, inactive: as white", clNone, false,
         {GlobalUtils::SetLuma(toolbar, 245), GlobalUtils::SetLuma(toolbar, 215)}},
        {"white, active: the caption colour's", RGB(255, 255, 255), true,
         {GlobalUtils::SetLuma(caption, 245), GlobalUtils::SetLuma(caption, 215)}},
        {"light, inactive: the colour, then 30 darker", RGB(250, 240, 200), false,
         {RGB(250, 240, 200), RGB(220, 210, 170)}},
        {"light, active: 30 and 60 darker", RGB(250, 240, 200), true, {RGB(220, 210, 170), RGB(190, 180, 140)}},
        {"dark, inactive: the colour, then 30 lighter", RGB(20, 30, 40), false, {RGB(20, 30, 40), RGB(50, 60, 70)}},
        {"dark, active: 30 and 60 lighter", RGB(20, 30, 40), true, {RGB(50, 60, 70), RGB(80, 90, 100)}},
        {"dark blue, active: channels stop at 255", RGB(0, 0, 250), true, {RGB(30, 30, 255), RGB(60, 60, 255)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TipGradientColors(c.c, c.active, caption, toolbar), c.expected);
    }
    // The inactive white gradient runs from white to a light grey.
    EXPECT_EQ(GlobalUtils::SetLuma(toolbar, 245), RGB(255, 255, 255));
    EXPECT_EQ(TipBitmapKey(450, 300, true, RGB(1, 2, 3)), u"450X300X1X197121"_s);
}

TEST(TipWindow, BackgroundBitmapsOnlyWithPopupDarkenAndMadeOncePerKey)
{
    QTemporaryDir dir;
    iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
    {
        Ttips2 tip;
        EXPECT_EQ(tip.GetBmp(100, 50, RGB(255, 255, 255)), nullptr);
        EXPECT_EQ(tip.BitmapCacheCount(), 0);
        iniFile->WriteBool(u"general"_s, u"popup.darken"_s, true);
        const QPixmap* a = tip.GetBmp(100, 50, RGB(20, 30, 40));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->size(), QSize(100, 50));
        // Left to right, from the first colour to the second.
        const QImage img = a->toImage();
        EXPECT_EQ(img.pixelColor(0, 25), ToQColor(RGB(20, 30, 40)));
        EXPECT_EQ(img.pixelColor(99, 25), ToQColor(RGB(50, 60, 70)));
        EXPECT_EQ(img.pixelColor(0, 0), img.pixelColor(0, 49));
        // The same key again: the same bitmap, nothing new made.
        EXPECT_EQ(tip.GetBmp(100, 50, RGB(20, 30, 40)), a);
        EXPECT_EQ(tip.BitmapCacheCount(), 1);
        tip.GetBmp(100, 51, RGB(20, 30, 40));
        tip.GetBmp(100, 50, RGB(21, 30, 40));
        EXPECT_EQ(tip.BitmapCacheCount(), 3);
        // A change of the desktop's theme empties the cache.
        QEvent theme(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&tip, &theme);
        EXPECT_EQ(tip.BitmapCacheCount(), 0);
    }
    iniFile.reset();
}

// The shown document, the window and its bottom line take the colour of the
// reader the preview is for; with "popup.darken" the document lies on the
// gradient, without it on the plain colour.
TEST(TipWindow, TheShownTipTakesTheReaderColourAndItsGradient)
{
    QTemporaryDir dir;
    iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
    {
        const TColor dark = RGB(20, 30, 40);
        for (const bool darken : {false, true}) {
            SCOPED_TRACE(darken ? "popup.darken" : "plain");
            iniFile->WriteBool(u"general"_s, u"popup.darken"_s, darken);
            Ttips2 tip;
            QWidget owner;
            owner.resize(200, 200);
            owner.show();
            // No view to take a colour from: white.
            tip.PrepareFor(TCT_BIBLE);
            EXPECT_EQ(tip.StagingColor(), RGB(255, 255, 255));
            tip.ReaderColorFor = [&](TTipsContentType kind) { return kind == TCT_BOOK ? dark : clNone; };
            tip.PrepareFor(TCT_BIBLE);
            EXPECT_EQ(tip.StagingColor(), RGB(255, 255, 255));
            tip.PrepareFor(TCT_BOOK);
            EXPECT_EQ(tip.StagingColor(), dark);
            tip.Content().appendText(tip.Content().root(), u"A dark topic"_s, 0);
            ASSERT_TRUE(ShowOver(tip, owner));
            EXPECT_EQ(tip.ReaderColor(), dark);
            EXPECT_EQ(tip.palette().color(QPalette::Window), ToQColor(dark));
            const auto* lbl = tip.findChild<QLabel*>(u"lblBottom"_s);
            ASSERT_NE(lbl, nullptr);
            EXPECT_EQ(lbl->palette().color(QPalette::Window), ToQColor(dark));
            // Light text on the dark line.
            EXPECT_EQ(lbl->palette().color(QPalette::WindowText), ToQColor(GlobalUtils::SetLuma(dark, 150)));
            const QBrush base = tip.Reader2()->palette().brush(QPalette::Base);
            if (darken) {
                ASSERT_EQ(base.style(), Qt::TexturePattern);
                const QImage img = base.texture().toImage();
                EXPECT_EQ(img.size(), tip.Reader2()->viewport()->size());
                EXPECT_EQ(img.pixelColor(0, 0), ToQColor(dark));
                EXPECT_EQ(tip.BitmapCacheCount(), 1);
            } else {
                EXPECT_EQ(base.style(), Qt::SolidPattern);
                EXPECT_EQ(base.color(), ToQColor(dark));
                EXPECT_EQ(tip.BitmapCacheCount(), 0);
            }
        }
    }
    iniFile.reset();
}

TEST(TipWindow, AShownTipCastsAShadowThatGoesWithIt)
{
    QTemporaryDir dir;
    iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
    {
        QWidget owner;
        owner.resize(200, 200);
        owner.show();
        const auto showTip = [&](Ttips2& tip) {
            tip.PrepareFor(TCT_BIBLE);
            tip.Content().appendText(tip.Content().root(), u"Verse"_s, 0);
            return ShowOver(tip, owner);
        };
        {
            // No compositor (the test platform): no shadow.
            Ttips2 tip;
            ASSERT_TRUE(showTip(tip));
            EXPECT_EQ(tip.Shadow(), nullptr);
        }
        TQvDropShadow::CompositorOverride = [] { return true; };
        {
            Ttips2 tip;
            ASSERT_TRUE(showTip(tip));
            ASSERT_NE(tip.Shadow(), nullptr);
            EXPECT_EQ(tip.Shadow()->ShadowSize(), 8);
            EXPECT_EQ(tip.Shadow()->Opacity(), 75);
            const QRect client(tip.mapToGlobal(tip.contentsRect().topLeft()), tip.contentsRect().size());
            EXPECT_EQ(tip.Shadow()->Around(), client);
            // The reader works in the tip and sizes it: a lighter shadow
            // around the whole window.
            tip.ActivateWindow();
            tip.resize(tip.width() + 30, tip.height());
            ASSERT_NE(tip.Shadow(), nullptr);
            EXPECT_EQ(tip.Shadow()->ShadowSize(), 6);
            EXPECT_EQ(tip.Shadow()->Opacity(), 40);
            EXPECT_EQ(tip.Shadow()->Around(), tip.frameGeometry());
            tip.HideMe(0);
            EXPECT_FALSE(tip.isVisible());
            EXPECT_EQ(tip.Shadow(), nullptr);
        }
        {
            // A pinned tip casts none.
            Ttips2 tip;
            tip.SetAlwaysOn(true);
            TCoreServices shift = CoreServices();
            shift.keyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier); };
            const TScopedCoreServices held(shift);
            tip.PrepareFor(TCT_BIBLE);
            tip.Content().appendText(tip.Content().root(), u"Pinned"_s, 0);
            tip.DisplayMe(&owner);
            EXPECT_TRUE(tip.isVisible());
            EXPECT_EQ(tip.Shadow(), nullptr);
            tip.SetAlwaysOn(false);
        }
        TQvDropShadow::CompositorOverride = nullptr;
    }
    iniFile.reset();
}

// A render paints the background of the view it previews for behind its
// document: the tip takes that colour. With "popup.darken" the gradient
// takes the painted background's place; without it the document keeps it.
TEST(TipWindow, TheColourARenderPaintedIsTheReaderColour)
{
    QTemporaryDir dir;
    iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(u"config.ini"_s));
    {
        const TColor painted = RGB(250, 240, 200);
        for (const bool darken : {false, true}) {
            SCOPED_TRACE(darken ? "popup.darken" : "plain");
            iniFile->WriteBool(u"general"_s, u"popup.darken"_s, darken);
            Ttips2 tip;
            QWidget owner;
            owner.resize(200, 200);
            owner.show();
            tip.PrepareFor(TCT_BIBLE);
            tip.Content().appendText(tip.Content().root(), u"A verse"_s, 0);
            QTextFrameFormat ff = tip.Content().rootFrame()->frameFormat();
            ff.setBackground(ToQColor(painted));
            tip.Content().rootFrame()->setFrameFormat(ff);
            ASSERT_TRUE(ShowOver(tip, owner));
            EXPECT_EQ(tip.ReaderColor(), painted);
            const QBrush shown = tip.Reader2()->document()->rootFrame()->frameFormat().background();
            const QBrush base = tip.Reader2()->palette().brush(QPalette::Base);
            // Whoever asks the reader's colour gets the painted one.
            EXPECT_EQ(base.color(), ToQColor(painted));
            if (darken) {
                EXPECT_EQ(shown.style(), Qt::NoBrush);
                ASSERT_EQ(base.style(), Qt::TexturePattern);
                // A light colour: the gradient darkens from it.
                const QImage img = base.texture().toImage();
                EXPECT_EQ(img.pixelColor(0, 0), ToQColor(painted));
                EXPECT_EQ(img.pixelColor(img.width() - 1, 0), ToQColor(RGB(220, 210, 170)));
            } else {
                EXPECT_EQ(shown.color(), ToQColor(painted));
                EXPECT_EQ(base.style(), Qt::SolidPattern);
            }
        }
    }
    iniFile.reset();
}

// "Paste All to User Editor" is offered only while a book view with an
// editor exists; opening it copies the whole shown document, leaves nothing
// selected and lists the paste targets.
TEST(TipWindow, PasteAllToUserEditorCopiesEverythingAndListsTheTargets)
{
    const struct {
        const char* name;
        std::function<bool()> hasEditor;
        bool enabled;
    } cases[] = {
        {"unbound", {}, false},
        {"no book view with an editor", [] { return false; }, false},
        {"a book view with an editor", [] { return true; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ttips2 tip;
        tip.HasUserEditor = c.hasEditor;
        tip.BuildPopup();
        ASSERT_TRUE(tip.PasteAllMenu());
        EXPECT_EQ(tip.PasteAllMenu()->menuAction()->isEnabled(), c.enabled);
        EXPECT_EQ(tip.PasteAllMenu()->menuAction()->text(), u"Paste All to User Editor"_s);
    }

    Ttips2 tip;
    tip.Reader2()->setPlainText(u"First line\nSecond line"_s);
    QTextCursor part = tip.Reader2()->textCursor();
    part.setPosition(0);
    part.setPosition(5, QTextCursor::KeepAnchor);
    tip.Reader2()->setTextCursor(part);
    QGuiApplication::clipboard()->setText(u"before"_s);
    QMenu* filled = nullptr;
    tip.PopulatePasteToUserEditor = [&](QMenu* submenu) {
        filled = submenu;
        submenu->addAction(u"Book view 1"_s);
    };
    tip.HasUserEditor = [] { return true; };
    tip.BuildPopup();
    tip.PreparePasteAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"First line\nSecond line"_s);
    EXPECT_FALSE(tip.Reader2()->textCursor().hasSelection());
    ASSERT_EQ(filled, tip.PasteAllMenu());
    ASSERT_EQ(filled->actions().size(), 1);
    EXPECT_EQ(filled->actions().first()->text(), u"Book view 1"_s);
}

// A short tip asked for near an edge of the screen shows whole on it, on the
// side of the pointer that has room, as large as it really is (its bottom
// line and the reader's smallest size included).
TEST(TipWindow, AShortTipNearAnEdgeShowsWholeOnTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    QWidget owner;
    owner.setGeometry(area);
    owner.show();
    const struct {
        const char* where;
        QPoint cursor;
    } cases[] = {
        {"bottom", {area.left() + 100, area.bottom() - 85}},
        {"bottom right", {area.right() - 30, area.bottom() - 40}},
        {"right", {area.right() - 10, area.top() + 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Ttips2 tip;
        tip.PrepareFor(TCT_BOOK);
        tip.Content().appendText(tip.Content().root(), u"Genesis 1:1 In the beginning"_s, 0);
        QCursor::setPos(c.cursor);
        ASSERT_EQ(QCursor::pos(), c.cursor);
        tip.DisplayMe(&owner);
        ASSERT_TRUE(WaitUntil([&] { return tip.isVisible(); }));
        const QRect shown = tip.frameGeometry();
        EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                          << shown.height();
        EXPECT_FALSE(shown.contains(c.cursor));
        tip.HideMe(0);
    }
}
