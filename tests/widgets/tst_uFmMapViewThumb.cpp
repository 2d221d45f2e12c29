/*
 * Checks the map view's thumbnail: how its frame and marker are sized, how the marker and the
 * view's scroll bars drive each other, and how the marker looks under the mouse. The sizing test
 * calls static functions on plain numbers, while the other two show a real view and reach the
 * thumbnail through it, so they need a running QApplication and an exposed window. Both load a
 * 3000 x 1500 picture at scale 1, so one pixel of the 150 wide thumbnail stands for 20 picture
 * pixels.
 */
#include "uFmMapViewThumb.h"

#include "uFmMapView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MapViewThumb, FrameTakesTheSizeOnTheLongerSide)
{
    struct Case {
        QSize picture;
        int size;
        QSize frame;
        QPoint half;  // half the marker in picture pixels
    };
    // The halves match ten thumbnail pixels turned into picture pixels: 3000 / 150 * 10 = 200 in
    // the wide case, and 30 / 40 * 10 = 7.5, expected as 8, in the small one.
    const Case cases[] = {
        {{3000, 1000}, 150, {150, 50}, {200, 200}},  // wide
        {{1000, 3000}, 150, {50, 150}, {200, 200}},  // tall
        {{1000, 1000}, 200, {200, 200}, {50, 50}},   // square: tall rule
        {{1999, 1001}, 100, {100, 50}, {200, 200}},  // 50.05 high, 199.9 / 200.2 half
        {{30, 15}, 40, {40, 20}, {8, 8}},            // a small picture: the marker shrinks with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        const QSize frame = TfmMapViewThumb::FrameSize(c.picture, c.size);
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(TfmMapViewThumb::SquareHalf(c.picture, frame), c.half);
    }
    EXPECT_EQ(TfmMapViewThumb::FrameSize({}, 150), QSize()) << "an empty picture changes nothing";
}

QImage ThumbPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    return img;
}

TEST(MapViewThumb, MarkerTravelsWithTheViewAndDraggingItScrolls)
{
    TfmMapView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetGraphic(ThumbPicture(3000, 1500));
    view.SetScale(1);
    TfmMapViewThumb* thumb = view.Thumb();
    ASSERT_EQ(thumb->size(), QSize(150, 75));
    ASSERT_EQ(thumb->SqrW(), 200);

    QScrollBar* h = view.horizontalScrollBar();
    QScrollBar* v = view.verticalScrollBar();
    struct Case {
        bool right, bottom;
        QPointF corner;
    };
    // The marker is 400 picture pixels each way, twice SqrW(), so its corner stops at 3000 - 400 =
    // 2600 and 1500 - 400 = 1100.
    const Case cases[] = {{false, false, {0, 0}}, {true, false, {2600, 0}}, {true, true, {2600, 1100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner.x() + c.corner.y());
        h->setValue(c.right ? h->maximum() : 0);
        v->setValue(c.bottom ? v->maximum() : 0);
        EXPECT_EQ(thumb->Square(), QRectF(c.corner, QSizeF(400, 400)));
    }

    // Dragging the marker to the thumbnail's right edge scrolls the view to
    // its right end.
    h->setValue(0);
    v->setValue(0);
    thumb->show();
    // With the view at the top left the marker covers 400 / 20 = 20 thumbnail pixels each way, so
    // (5, 5) grabs it.
    QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(thumb->Dragging());
    // The move names no changed button but reports the left one as held, as a real drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(149, 5), thumb->mapToGlobal(QPointF(149, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(thumb, &move);
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(149, 5));
    EXPECT_EQ(h->value(), h->maximum());
    EXPECT_EQ(v->value(), int(std::nearbyint(200 - view.viewport()->height() / 2.0)))
        << "the marker's centre in the middle of the view";
    EXPECT_EQ(thumb->Square().left(), 2600);
}

TEST(MapViewThumb, MouseOverStrengthensAndMarchesTheMarker)
{
    TfmMapView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetGraphic(ThumbPicture(3000, 1500));
    view.SetScale(1);
    TfmMapViewThumb* thumb = view.Thumb();
    thumb->show();
    const QPoint inMarker(5, 5);
    auto redness = [&] {
        // grab() paints the thumbnail, so each call also advances the dashed frame. The picture's
        // dark cyan has no red, so red minus green rises as the marker gets stronger.
        const QColor c = thumb->grab().toImage().pixelColor(inMarker);
        return c.red() - c.green();
    };
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), thumb->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(thumb, &enter);
    EXPECT_TRUE(thumb->MouseInThumb());
    const quint32 step = thumb->TimerVal();
    const int over = redness();
    EXPECT_EQ(thumb->TimerVal(), step + 1) << "the dashed frame moves on with each paint";

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(thumb, &leave);
    EXPECT_FALSE(thumb->MouseInThumb());
    EXPECT_GT(over, redness()) << "a stronger marker under the mouse";
}

}  // namespace
