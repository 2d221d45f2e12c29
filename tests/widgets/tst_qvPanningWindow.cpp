/*
 * Checks panning: a marker is set in a scrolling view, and the pointer's distance from it decides
 * direction, cursor and speed. The first tests take the arithmetic alone, from PanStep to PanLines
 * and from directions to a cursor name. The others start a TPanningWindow over a real view, feed
 * it pointer positions or input events, and read the scroll bars. Panning sets the application's
 * override cursor, which all windows share, so each test that starts it also ends it.
 */
#include "qvPanningWindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBoth = poVertical | poHorizontal;

// A text view of 400 short lines, no wrapping: it scrolls down; with a
// long first line it scrolls sideways too.
struct TScrollingView {
    // Makes the view and waits until it is on screen, so that its scroll bars have their ranges
    // before panning asks for them. EXPECT is used because the ASSERT macros return from the
    // function, which a constructor does not allow.
    explicit TScrollingView(bool wide)
    {
        QString text;
        for (int i = 0; i < 400; ++i)
            text += u"line %1\n"_s.arg(i);
        if (wide)
            text.prepend(QString(600, u'w') + u'\n');
        view.setLineWrapMode(QPlainTextEdit::NoWrap);
        view.setPlainText(text);
        view.resize(300, 200);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QPlainTextEdit view;
};

}  // namespace

// What one tick scrolls (in lines) and what the cursor shows for a pointer
// offset from the marker: halved, below 5 dropped, then per 5 pixels.
TEST(PanningWindow, OffsetTable)
{
    struct Case {
        const char* name;
        QPoint d;
        int options;
        QPoint lines;
        int dirs;
    };
    // Worked through for {-29, -11}: halved toward zero it is (-14, -5), and per 5 pixels (-2,
    // -1). Direction has its own threshold: 3 px counts as neutral, 8 px gives no direction, and 9
    // px shows one although it scrolls nothing yet.
    const Case cases[] = {
        {"at the marker: every way, nothing scrolls", {0, 0}, kBoth, {0, 0}, pdUp | pdDown | pdLeft | pdRight},
        {"9 px above: up shows, 9/2=4 scrolls nothing", {0, -9}, poVertical, {0, 0}, pdUp},
        {"9 px below", {0, 9}, kBoth, {0, 0}, pdDown},
        {"10 px below: the first that scrolls", {0, 10}, poVertical, {0, 1}, pdDown},
        {"20 px below: 2 lines", {0, 20}, poVertical, {0, 2}, pdDown},
        {"20 px above: 2 lines up", {0, -20}, poVertical, {0, -2}, pdUp},
        {"exactly 8 px: past neutral, short of a direction", {8, -8}, kBoth, {0, 0}, pdNone},
        {"vertical only ignores the sideways part", {40, 3}, poVertical, {0, 0}, pdUp | pdDown},
        {"vertical only, far down-right: down only", {60, 31}, poVertical, {0, 3}, pdDown},
        {"horizontal only, left", {-31, 50}, poHorizontal, {-3, 0}, pdLeft},
        {"down-right diagonal", {25, 25}, kBoth, {2, 2}, pdDown | pdRight},
        {"up-left, truncating toward zero", {-29, -11}, kBoth, {-2, -1}, pdUp | pdLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPanStep step = PanStep(c.d, c.options);
        // Two steps on purpose: PanStep leaves the offset in halved pixels, and PanLines turns
        // that into whole lines.
        EXPECT_EQ(PanLines(step.offset), c.lines);
        EXPECT_EQ(step.directions, c.dirs);
    }
}

TEST(PanningWindow, CursorNamesByDirections)
{
    const std::pair<int, const char*> cases[] = {
        {pdUp | pdDown | pdLeft | pdRight, "PAN_ALL"}, {pdUp | pdRight, "PAN_UPRIGHT"},
        {pdDown | pdRight, "PAN_DOWNRIGHT"},          {pdLeft | pdRight, "PAN_LEFTRIGHT"},
        {pdRight, "PAN_RIGHT"},                       {pdUp | pdLeft, "PAN_UPLEFT"},
        {pdDown | pdLeft, "PAN_DOWNLEFT"},            {pdLeft, "PAN_LEFT"},
        {pdUp | pdDown, "PAN_UPDOWN"},                {pdUp, "PAN_UP"},
        {pdDown, "PAN_DOWN"},                         {pdNone, ""},
    };
    for (const auto& [dirs, name] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PanCursorName(dirs), QString::fromLatin1(name));
    }
}

TEST(PanningWindow, AViewThatCannotScrollDoesNotPan)
{
    QPlainTextEdit view;
    view.setPlainText(u"short"_s);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // With nothing to scroll the start is refused. PanningWindowOf still gives an object to ask,
    // and no override cursor may be left behind, as it would cover every window of the program.
    EXPECT_FALSE(StartPan(&view, view.mapToGlobal(QPoint(50, 50))));
    EXPECT_FALSE(PanningWindowOf(&view)->IsPanning());
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST(PanningWindow, VerticalOnlyViewScrollsDownAndNeverSideways)
{
    TScrollingView v(false);
    TPanningWindow* w = PanningWindowOf(&v.view);
    // Marker and pointer are both in screen coordinates, so the offsets below are simply added to
    // this point.
    const QPoint org = v.view.mapToGlobal(QPoint(100, 100));
    ASSERT_TRUE(w->StartPanning(org));
    EXPECT_EQ(w->PanOptions(), int(poVertical));
    EXPECT_EQ(w->PanInterval(), 120);
    EXPECT_EQ(w->Directions(), pdUp | pdDown);
    ASSERT_TRUE(QApplication::overrideCursor());

    QScrollBar* bar = v.view.verticalScrollBar();
    // No events are handled between the UpdateAt calls, so the bar moves only by what those calls
    // scroll.
    const int before = bar->value();
    w->UpdateAt(org + QPoint(0, 9));
    EXPECT_EQ(bar->value(), before) << "9 px scrolls nothing";
    EXPECT_EQ(w->Directions(), int(pdDown));
    // The 70 px sideways are ignored because only poVertical is on. Downward, 20 / 2 = 10 and 10 /
    // 5 = 2 lines, each one single step of the bar.
    w->UpdateAt(org + QPoint(70, 20));
    EXPECT_EQ(bar->value(), before + 2 * bar->singleStep()) << "20 px: 2 lines";
    EXPECT_EQ(v.view.horizontalScrollBar()->value(), 0);
    w->StopPanning();
}

TEST(PanningWindow, AnyButtonOrTheWheelEndsAndRestoresTheCursor)
{
    for (const char* how : {"left button", "right button", "wheel"}) {
        SCOPED_TRACE(how);
        // A fresh view for each way of ending, with the long line so that both scroll directions
        // are on.
        TScrollingView v(true);
        TPanningWindow* w = PanningWindowOf(&v.view);
        QSignalSpy stopped(w, &TPanningWindow::PanningStopped);
        ASSERT_TRUE(w->StartPanning(v.view.mapToGlobal(QPoint(100, 100))));
        EXPECT_EQ(w->PanOptions(), kBoth);
        EXPECT_EQ(PanCursorName(w->Directions()), u"PAN_ALL"_s);
        if (QString::fromLatin1(how) == u"wheel"_s) {
            // One notch of the wheel, sent straight to the panning window, as that is what takes
            // the input while panning.
            QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
        } else {
            QTest::mousePress(w, QString::fromLatin1(how).startsWith(u"left"_s) ? Qt::LeftButton : Qt::RightButton);
        }
        EXPECT_FALSE(w->IsPanning());
        EXPECT_EQ(stopped.count(), 1);
        EXPECT_FALSE(QApplication::overrideCursor());
        EXPECT_FALSE(w->isVisible());
        // Ending twice must be harmless: the signal is not sent again, so a listener sees one stop
        // for each start.
        w->StopPanning();
        EXPECT_EQ(stopped.count(), 1) << "stopping again does nothing";
    }
}
