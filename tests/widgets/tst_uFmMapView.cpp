/*
 * Tests a scrollable picture viewer from its arithmetic up to what it paints. The static step and
 * fit functions are checked as plain tables; the other tests load a picture with SetGraphic,
 * choose a scale or fit mode, and read back scale, scroll bars or grabbed pixels. Most of these
 * show the window and wait for it first, since fitting and scrolling depend on the real viewport
 * size. Input is sent as hand-made wheel and mouse events. The last test checks the bicubic
 * resampler by itself.
 */
#include "uFmMapView.h"

#include "qvRtfReader.h"
#include "uFmMapViewThumb.h"

#include <QApplication>
#include <QBuffer>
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
    // Rounding at the half shows in three rows: 0.1 * 1.25 is 12.5 % and becomes 12, while 0.3 *
    // 1.25 is 37.5 % and becomes 38, as 0.06 * 1.25 = 7.5 % becomes 8. The limit looks at the
    // scale before the step, so 8.99 may still go to 11.24, but 9 stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_DOUBLE_EQ(TfmMapView::ZoomInStep(c.scale), c.in);
        EXPECT_DOUBLE_EQ(TfmMapView::ZoomOutStep(c.scale), c.out);
    }
}

TEST(MapViewSteps, CtrlWheelMovesByTwentyPercentWithinTenAndNineHundred)
{
    // A notch adds or takes 0.2 and does not multiply, so three notches from 1 give 1.6. The
    // result is then held between 0.1 and 9, as with 0.15 - 0.2, which ends at 0.1, and rounded to
    // whole percent: 0.533 becomes 0.53.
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
    // The margin is 20 pixels on each axis and the smaller ratio wins. For 1000 x 500 in 520 x 520
    // that is 500 / 1000 = 0.5 against 500 / 500 = 1, so 0.5. An empty picture gives 1, since
    // there is no size to divide by.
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
    // RGB32 has no alpha, so these pictures are opaque and no background shows through them.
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
    // Worked out from the viewport and not from the window size, because the frame may take some
    // of it.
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
    // The inner widget has the size of the scaled picture: 2000 * 1.25 by 1000 * 1.25.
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

    // An angle of 120 is one notch of a usual wheel. With Ctrl held it zooms from 1 to 1.2 and
    // does not scroll.
    QWheelEvent up(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &up);
    EXPECT_DOUBLE_EQ(view.Scale(), 1.2);

    QScrollBar* h = view.horizontalScrollBar();
    QScrollBar* v = view.verticalScrollBar();
    // At 1.2 the picture is 1200 pixels wide and high in a 300 pixel window, so 300 is well within
    // the range of both bars and leaves room to move either way.
    h->setValue(300);
    v->setValue(300);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(150, 150));
    // The left button is given as held and not as changed, which is how Qt reports a move during a
    // drag. Moving 50 left and 60 up raises the bars by the same amounts, to 350 and 360, so the
    // picture stays under the pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 90), view.viewport()->mapToGlobal(QPointF(100, 90)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(100, 90));
    EXPECT_EQ(h->value(), 350) << "the picture follows the mouse";
    EXPECT_EQ(v->value(), 360);
}

QWheelEvent Wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods)
{
    // The event is built directly in the caller's variable, so no event is copied. Only the
    // vertical angle is set; what it does is left to the modifiers and the view's mode.
    return QWheelEvent(QPointF(50, 50), w->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, delta), Qt::NoButton, mods,
                       Qt::NoScrollPhase, false);
}

TEST(MapView, FitModesFollowTheirSideAndOnlyTheWholePictureHidesTheBars)
{
    TfmMapView view;
    view.resize(420, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetGraphic(Picture(4000, 1000));
    struct Case {
        TMapZoomMode mode;
        bool barsOff;
    };
    const Case cases[] = {
        {TMapZoomMode::mzmWidth, false}, {TMapZoomMode::mzmHeight, false}, {TMapZoomMode::mzmFit, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        view.SetZoomMode(c.mode);
        // Read after the mode is set, because showing or hiding the scroll bars changes the
        // viewport that the scale is worked out from.
        const QSize vp = view.viewport()->size();
        const double expected = c.mode == TMapZoomMode::mzmWidth    ? TfmMapView::FitWidth({4000, 1000}, vp)
                                : c.mode == TMapZoomMode::mzmHeight ? TfmMapView::FitHeight({4000, 1000}, vp)
                                                                    : TfmMapView::FitScale({4000, 1000}, vp);
        EXPECT_DOUBLE_EQ(view.Scale(), expected);
        EXPECT_EQ(view.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff, c.barsOff);
    }
    // A picture far larger than the view: never below 2 %.
    view.SetGraphic(Picture(60000, 100));
    // The view is still in the last mode of the loop, the whole picture. About 400 / 60000 would
    // be under 1 %, so the lower limit applies.
    EXPECT_DOUBLE_EQ(view.Scale(), 0.02);
}

TEST(MapView, WheelScrollsDownOrAcrossByTwentyTimesTheScale)
{
    TfmMapView view;
    view.resize(300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetGraphic(Picture(2000, 2000));
    view.SetScale(1.5);
    QScrollBar* h = view.horizontalScrollBar();
    QScrollBar* v = view.verticalScrollBar();
    // Starting in the middle of the range lets each step move in full without being cut off at an
    // end.
    h->setValue(500);
    v->setValue(500);
    struct Case {
        int delta;
        Qt::KeyboardModifiers mods;
        // The bar positions expected after the event, not the distances moved. A notch scrolls 20
        // * 1.5 = 30 pixels, and positions carry over from row to row: down to 530, back to 500,
        // then across to 530 with Shift.
        int h, v;
    };
    const Case cases[] = {{-120, Qt::NoModifier, 500, 530},
                          {120, Qt::NoModifier, 500, 500},
                          {-120, Qt::ShiftModifier, 530, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h + c.v);
        QWheelEvent e = Wheel(view.viewport(), c.delta, c.mods);
        QApplication::sendEvent(view.viewport(), &e);
        EXPECT_EQ(h->value(), c.h);
        EXPECT_EQ(v->value(), c.v);
    }
    // Fitted to its height, a wide picture is scrolled across.
    view.SetGraphic(Picture(4000, 500));
    view.SetZoomMode(TMapZoomMode::mzmHeight);
    // Taken after the picture and mode have changed, since both can alter the range and move the
    // bar. There is nothing to scroll down in this mode, so the plain wheel has to move the
    // horizontal bar.
    const int before = h->value();
    QWheelEvent e = Wheel(view.viewport(), -120, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &e);
    EXPECT_GT(h->value(), before);
}

TEST(MapView, ThumbnailLayerOnlyWhileThePictureIsLargerThanTheView)
{
    TfmMapView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetGraphic(Picture(1000, 500));
    struct Case {
        double scale;
        bool enabled, visible;
    };
    // At scale 1 the picture of 1000 x 500 exceeds the 400 x 300 view, and at 0.2 it is only 200 x
    // 100, so the layer goes even though it is enabled. The third row shows that the switch also
    // wins over the size. The last row leaves it enabled for the mouse check below.
    const Case cases[] = {{1, true, true}, {0.2, true, false}, {1, false, false}, {2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        view.SetThumbEnabled(c.enabled);
        view.SetScale(c.scale);
        EXPECT_EQ(view.ThumbLayerVisible(), c.visible);
        if (!c.visible) {
            EXPECT_TRUE(view.Thumb()->isHidden()) << "no navigator without the layer";
        }
    }
    // The mouse over the layer brings the navigator up in its place.
    view.SetScale(1);
    QTest::mouseMove(view.viewport(), QPoint(20, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), view.viewport()->mapToGlobal(QPointF(20, 20)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent directly, so the view has handled the move before the checks. No button is held, so it
    // counts as hovering and not as dragging.
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_TRUE(view.Thumb()->isVisible());
    EXPECT_EQ(view.Thumb()->pos(), QPoint(8, 8));
}

TEST(MapView, CheckerboardOrWhiteShowsThroughTransparentPictures)
{
    TfmMapView view;
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QImage clear(64, 64, QImage::Format_ARGB32);
    // Without the fill the pixels would be uninitialised. Fully transparent ones let the
    // background alone decide the colours read below.
    clear.fill(Qt::transparent);
    view.SetGraphic(clear);
    view.SetScale(1);
    const QPoint origin = view.BitmapRect().topLeft();
    // Two neighbouring squares of the same row differ, the squares two
    // apart match.
    auto at = [&](int x, int y) { return view.viewport()->grab().toImage().pixelColor(origin + QPoint(x, y)); };
    // The squares are 8 pixels wide and counted from the viewport's edge, not from the picture's.
    // With the picture at x = 68, for instance, this gives (8 + 1) * 8 - 68 = 4. The samples at
    // +3, +11 and +19 then fall inside three squares in a row.
    const int col = (origin.x() / 8 + 1) * 8 - origin.x();  // the first whole square's left edge
    EXPECT_NE(at(col + 3, 4), at(col + 11, 4));
    EXPECT_EQ(at(col + 3, 4), at(col + 19, 4));
    EXPECT_LT(at(col + 3, 4).red(), 200) << "grey, under a dark red line";
    // The same spot is sampled again, so the change to white is due to the switch alone.
    view.SetPatternBackground(false);
    EXPECT_EQ(at(col + 3, 4), QColor(Qt::white));
}

TEST(MapView, TransparentGifAndPngColoursShowTheBackground)
{
    // A 2 x 1 GIF: black (the transparent index) and white.
    const QByteArray gif = QByteArray::fromHex("474946383961"    // GIF89a
                                               "02000100800000"   // 2 x 1, two colours:
                                               "000000ffffff"     // black, white
                                               "21f9040100000000" // index 0 transparent
                                               "2c0000000002000100"  // the image
                                               "0202440a00"       // codes clear, 0, 1, end
                                               "3b");
    // A 2 x 1 palette PNG whose first colour is transparent (tRNS).
    QImage palette(2, 1, QImage::Format_Indexed8);
    // The colour table comes before the pixels, because in an indexed image setPixel takes an
    // index that must already exist in the table.
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 255, 255)});
    palette.setPixel(0, 0, 0);
    palette.setPixel(1, 0, 1);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && palette.save(&buffer, "PNG"));

    TfmMapView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const auto& [data, format] : {std::pair{gif, "GIF"}, std::pair{png, "PNG"}}) {
        SCOPED_TRACE(format);
        QImage picture;
        // Goes through the real decoders, so the test covers transparency as it arrives from a
        // file, by palette index in both formats.
        ASSERT_TRUE(picture.loadFromData(data, format));
        view.SetGraphic(picture);
        view.SetQuality(TMapQuality::Low);  // each pixel a 9 x 9 square
        view.SetScale(9);
        const QImage shown = view.viewport()->grab().toImage();
        const QPoint origin = view.BitmapRect().topLeft();
        const QColor clear = shown.pixelColor(origin + QPoint(4, 4));
        // At scale 9 the two pixels form squares starting at 0 and 9, so +4 and +13 are their
        // centres, clear of the edges. The white one proves that the picture was drawn at all.
        EXPECT_EQ(shown.pixelColor(origin + QPoint(13, 4)), QColor(Qt::white));
        EXPECT_NE(clear, QColor(Qt::black)) << "not drawn: the background shows";
        EXPECT_LT(clear.red(), 200) << "the grey checkerboard";
    }
}

TEST(MapView, PicturesThatCannotBeDrawnShowThePlaceholder)
{
    TfmMapView view;
    struct Case {
        QImage picture;
        bool placeholder;
    };
    // Both a null image and the placeholder of the RTF reader are swapped for the viewer's own.
    // The ordinary picture has the same 120 x 80 size as the reader's placeholder and must be
    // kept, so size alone cannot be what tells them apart.
    const Case cases[] = {
        {QImage(), true}, {RtfPlaceholderPicture({120, 80}), true}, {Picture(120, 80), false}};
    for (const Case& c : cases) {
        view.SetGraphic(c.picture);
        EXPECT_EQ(view.ShowsPlaceholder(), c.placeholder);
        EXPECT_EQ(view.Graphic().size(), c.placeholder ? UnsupportedPicturePlaceholder().size() : QSize(120, 80));
    }
}

TEST(MapViewResampler, BicubicKeepsWhatItShouldAndBlendsBetween)
{
    // A 4 x 1 ramp black .. white, half transparent at the right end.
    QImage ramp(4, 1, QImage::Format_ARGB32);
    const int grey[] = {0, 85, 170, 255};
    for (int x = 0; x < 4; ++x)
        ramp.setPixelColor(x, 0, QColor(grey[x], grey[x], grey[x], x == 3 ? 128 : 255));
    // Converted back to the ramp's format because raw pixel values are compared, and they mean the
    // same only in the same format.
    const QImage same = BicubicResample(ramp, QRectF(0, 0, 4, 1), {4, 1}).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(same.pixel(x, 0), ramp.pixel(x, 0)) << "same size is the picture itself, at " << x;

    const QImage wide = BicubicResample(ramp, QRectF(0, 0, 4, 1), {16, 4}).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(wide.size(), QSize(16, 4));
    // Enlarged four times, each source pixel covers four columns. The check stops at 12 because
    // the columns from there on belong to the half transparent pixel.
    for (int x = 1; x < 12; ++x)
        EXPECT_GE(qRed(wide.pixel(x, 0)), qRed(wide.pixel(x - 1, 0))) << "the ramp still rises at " << x;
    EXPECT_EQ(wide.pixel(0, 0), wide.pixel(0, 3)) << "rows alike";
    EXPECT_EQ(qAlpha(wide.pixel(0, 0)), 255);
    EXPECT_LT(qAlpha(wide.pixel(15, 0)), 200) << "transparency carried over";

    // A flat colour stays flat, enlarged or much reduced.
    QImage flat(300, 200, QImage::Format_RGB32);
    flat.fill(QColor(10, 120, 230));
    // Each output pixel is a weighted sum of source pixels. If the weights did not add up to one,
    // the flat colour would come out lighter or darker, most likely with a strong reduction such
    // as 300 to 7. The second size enlarges one axis while reducing the other.
    for (const QSize to : {QSize(7, 5), QSize(900, 3)}) {
        const QImage r = BicubicResample(flat, QRectF(flat.rect()), to);
        EXPECT_EQ(r.pixelColor(to.width() / 2, to.height() / 2), QColor(10, 120, 230));
    }
}

}  // namespace
