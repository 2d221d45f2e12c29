#include "uFmMapView.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(MapViewSteps, ZoomInAndOut)
{
    struct Case {
        double scale, in, out;
    };
    // In by 1.25, out by 1.25, each rounded to whole percent (a half to the
    // even one); no step in past 9, none out below 0.05 and up to it.
    const Case cases[] = {
        {1, 1.25, 0.8},     {1.25, 1.56, 1},   {0.8, 1, 0.64},   {0.1, 0.12, 0.08},
        {0.02, 0.02, 0.02}, {0.05, 0.06, 0.05}, {0.06, 0.08, 0.05}, {8.99, 11.24, 7.19},
        {9, 9, 7.2},        {0.3, 0.38, 0.24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_DOUBLE_EQ(TfmMapView::ZoomInStep(c.scale), c.in);
        EXPECT_DOUBLE_EQ(TfmMapView::ZoomOutStep(c.scale), c.out);
    }
}

TEST(MapViewSteps, CtrlWheelMovesByTwentyPercentWithinTenAndNineHundred)
{
    struct Case {
        double scale;
        int notches;
        double to;
    };
    const Case cases[] = {
        {1, 1, 1.2}, {1.2, 1, 1.4}, {1, -1, 0.8}, {0.15, -1, 0.1}, {0.1, -1, 0.1},
        {8.9, 1, 9}, {9, 1, 9},     {1, 3, 1.6},  {0.333, 1, 0.53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " by " << c.notches);
        EXPECT_DOUBLE_EQ(TfmMapView::WheelStep(c.scale, c.notches), c.to);
    }
}

TEST(MapViewSteps, FitTakesTheTighterSideLessAMargin)
{
    struct Case {
        QSize picture, viewport;
        double scale;
    };
    const Case cases[] = {
        {{1000, 500}, {520, 520}, 0.5},   // width decides
        {{500, 1000}, {820, 420}, 0.4},   // height decides
        {{100, 100}, {420, 320}, 3},      // a small picture grows to the window
        {{100000, 10}, {300, 300}, 0.02},  // never below 0.02
        {{0, 0}, {300, 300}, 1},           // no picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        EXPECT_DOUBLE_EQ(TfmMapView::FitScale(c.picture, c.viewport), c.scale);
    }
}

QImage Picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    return img;
}

TEST(MapView, FitsByDefaultAndKeepsFittingUntilAScaleIsChosen)
{
    TfmMapView view;
    view.resize(420, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.ZoomMode(), TMapZoomMode::mzmFit);
    view.SetGraphic(Picture(2000, 1000));
    const double fit = TfmMapView::FitScale({2000, 1000}, view.viewport()->size());
    EXPECT_DOUBLE_EQ(view.Scale(), fit);
    EXPECT_LE(view.widget()->width(), view.viewport()->width()) << "the whole picture is seen";

    // A resize fits again; so does the next picture.
    view.resize(820, 620);
    EXPECT_DOUBLE_EQ(view.Scale(), TfmMapView::FitScale({2000, 1000}, view.viewport()->size()));
    view.SetGraphic(Picture(100, 50));
    EXPECT_DOUBLE_EQ(view.Scale(), TfmMapView::FitScale({100, 50}, view.viewport()->size()));

    // A chosen scale stays, for the next picture and on resizing.
    view.Zoom100();
    EXPECT_EQ(view.ZoomMode(), TMapZoomMode::mzmDefault);
    view.ZoomIn();
    EXPECT_DOUBLE_EQ(view.Scale(), 1.25);
    view.SetGraphic(Picture(2000, 1000));
    view.resize(500, 400);
    EXPECT_DOUBLE_EQ(view.Scale(), 1.25);
    EXPECT_EQ(view.widget()->size(), QSize(2500, 1250));
    view.ZoomFit();
    EXPECT_EQ(view.ZoomMode(), TMapZoomMode::mzmFit);
    EXPECT_LT(view.Scale(), 1);
}

TEST(MapView, CtrlWheelZoomsAndDraggingPans)
{
    TfmMapView view;
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetGraphic(Picture(1000, 1000));
    view.Zoom100();

    QWheelEvent up(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &up);
    EXPECT_DOUBLE_EQ(view.Scale(), 1.2);

    QScrollBar* h = view.horizontalScrollBar();
    QScrollBar* v = view.verticalScrollBar();
    h->setValue(300);
    v->setValue(300);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(150, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 90), view.viewport()->mapToGlobal(QPointF(100, 90)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(100, 90));
    EXPECT_EQ(h->value(), 350) << "the picture follows the mouse";
    EXPECT_EQ(v->value(), 360);
}

}  // namespace
