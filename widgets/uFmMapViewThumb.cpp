/*
 * Draws a small copy of the viewer's picture with a red marker for the position of the view, and
 * scrolls the viewer when the marker is dragged. The marker, FSquare, is kept in picture pixels,
 * and Ratio converts between these and the frame's pixels for painting and for the mouse. Normally
 * AdjustThumb sets the marker from the viewer; during a drag the mouse sets it and CenterOn moves
 * the viewer. SetViewer must be called again for each new picture, as the copy and the marker's
 * size come from it.
 */
#include "uFmMapViewThumb.h"

#include "uFmMapView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest integer, a half to the even one.
int RoundEven(double x) { return int(std::nearbyint(x)); }

}  // namespace

TfmMapViewThumb::TfmMapViewThumb(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmMapViewThumb"));
    setMouseTracking(true);
    // Promises Qt that each paint covers the whole widget, which paintEvent keeps by filling its
    // rectangle with white first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(FSize, FSize);
    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, [this] { update(); });
}

QSize TfmMapViewThumb::PictureSize() const { return FViewer ? FViewer->Graphic().size() : QSize(); }

QPoint TfmMapViewThumb::SquareHalf(QSize picture, QSize frame)
{
    if (picture.isEmpty() || frame.isEmpty())
        return {50, 50};
    // Ten frame pixels expressed in picture pixels. A 2000 x 1000 picture in a 200 x 100 frame
    // gives 100 each way, so the full marker is 200 picture pixels or 20 on the frame.
    return {RoundEven(double(picture.width()) / frame.width() * 10),
            RoundEven(double(picture.height()) / frame.height() * 10)};
}

QSize TfmMapViewThumb::FrameSize(QSize picture, int size)
{
    if (picture.isEmpty())
        return {};
    // The longer side takes size and the other follows in proportion: 2000 x 1000 at 150 gives 150
    // x 75. The shorter side is at least 1, so a very narrow picture still has a frame.
    if (picture.width() > picture.height())
        return {size, std::max(1, RoundEven(double(picture.height()) * size / picture.width()))};
    return {std::max(1, RoundEven(double(picture.width()) * size / picture.height())), size};
}

void TfmMapViewThumb::SetViewer(TfmMapView* viewer)
{
    FViewer = viewer;
    const QSize picture = PictureSize();
    // The marker's size from the frame this picture gets (not the last
    // picture's frame), so that it is about 20 pixels each way.
    const QSize frame = FrameSize(picture, FSize);
    const QPoint half = SquareHalf(picture, frame.isEmpty() ? size() : frame);
    FSqrW = half.x();
    FSqrH = half.y();
    // The copy is made once, with the fast resampler, at the largest size
    // the frame may take.
    FThumbImage = picture.isEmpty() ? QImage()
                                    : FViewer->Graphic().scaled(FrameSize(picture, 500), Qt::IgnoreAspectRatio,
                                                                Qt::FastTransformation);
    AdjustThumb();
    SetSize(FSize);
}

void TfmMapViewThumb::SetSize(int size)
{
    // The size is remembered even without a picture, and SetViewer applies it once there is one.
    // Until then the widget keeps its present size.
    FSize = size;
    const QSize frame = FrameSize(PictureSize(), size);
    if (frame.isEmpty())
        return;
    resize(frame);
    update();
}

QPointF TfmMapViewThumb::Ratio() const
{
    const QSize picture = PictureSize();
    // A ratio of 1 stands in when there is nothing to measure, so that SquareOnFrame does not
    // divide by zero.
    if (picture.isEmpty() || width() <= 0 || height() <= 0)
        return {1, 1};
    return {double(picture.width()) / width(), double(picture.height()) / height()};
}

void TfmMapViewThumb::AdjustThumb()
{
    const QSize picture = PictureSize();
    // While dragging, the marker leads and the view follows.
    if (!FViewer || picture.isEmpty() || FMouseDragging)
        return;
    const double scale = FViewer->Scale();
    const int w = RoundEven(picture.width() * scale);
    const int h = RoundEven(picture.height() * scale);
    const QRect bitmap = FViewer->BitmapRect();
    const QSize viewport = FViewer->viewport()->size();
    // The scrolled share of the way, from 0 to 1. A picture 1600 wide in an 800 wide viewport with
    // its left at -300 gives 0.375. A smaller, centred one, 600 wide with its left at 100, gives
    // -100 / -200 = 0.5, which centres the marker. Equal widths give 0 instead of a division by
    // zero.
    const double fx = w - viewport.width() != 0 ? -double(bitmap.left()) / (w - viewport.width()) : 0;
    const double fy = h - viewport.height() != 0 ? -double(bitmap.top()) / (h - viewport.height()) : 0;
    // The share applies to the way the marker can travel, its own size taken off: with a picture
    // 800 wide, FSqrW 40 and a share of 0.375 it starts at 270.
    FSquare = QRectF((picture.width() - 2.0 * FSqrW) * fx, (picture.height() - 2.0 * FSqrH) * fy, 2.0 * FSqrW,
                     2.0 * FSqrH);
    update();
}

QRectF TfmMapViewThumb::SquareOnFrame() const
{
    const QPointF r = Ratio();
    return {FSquare.left() / r.x(), FSquare.top() / r.y(), FSquare.width() / r.x(), FSquare.height() / r.y()};
}

void TfmMapViewThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!FThumbImage.isNull())
        p.drawImage(rect(), FThumbImage);
    // The picture's rectangle.
    p.setPen(QColor(127, 127, 127));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (PictureSize().isEmpty())
        return;
    const QRectF sq = SquareOnFrame();
    const QRect box = sq.toAlignedRect();
    QColor fill(255, 0, 0, FMouseInThumb ? 70 : 40);
    p.fillRect(box, fill);
    p.setPen(QColor(255, 0, 0));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (FMouseInThumb) {
        // A frame one pixel outside, red, red, gap, marching on each paint.
        const QRect outer = box.adjusted(-1, -1, 0, 0);
        QPen dash(QColor(255, 0, 0));
        dash.setDashPattern({2, 1});
        // The pattern is 3 long, so offsets 0, 1 and 2 make one full round. The counter moves on
        // with each paint, and the timer supplies a paint every 100 ms.
        dash.setDashOffset(FTimerVal % 3);
        p.setPen(dash);
        p.drawRect(outer);
        FTimerVal = FTimerVal >= 1999999999u ? 0 : FTimerVal + 1;
    }
}

void TfmMapViewThumb::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        if (mouseGrabber() == this)
            releaseMouse();
        return;
    }
    const QPointF r = Ratio();
    const QPointF pos(e->position().x() * r.x(), e->position().y() * r.y());
    if (FSquare.contains(pos)) {
        FMouseDragging = true;
        // Holds where inside the marker it was grabbed, in picture pixels, not the last mouse
        // position. The marker therefore does not jump to the mouse when the drag starts.
        FOldMousePos = pos - FSquare.topLeft();
    } else if (width() != FThumbImage.width() || height() != FThumbImage.height()) {
        // A click elsewhere fits the frame to the drawn picture.
        SetSize(FSize);
    }
    e->accept();
}

void TfmMapViewThumb::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF r = Ratio();
    const QPointF pos(e->position().x() * r.x(), e->position().y() * r.y());
    if (!FMouseDragging) {
        setCursor(FSquare.contains(pos) ? Qt::SizeAllCursor : Qt::ArrowCursor);
        return;
    }
    const QSize picture = PictureSize();
    const QPointF corner = pos - FOldMousePos;
    // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow.
    // This happens with narrow pictures: 10 x 1000 at size 150 gets a frame 2 wide and a marker
    // 100 wide, so 10 - 100 is negative.
    FSquare.moveTopLeft({std::clamp(corner.x(), 0.0, std::max(0.0, picture.width() - 2.0 * FSqrW)),
                         std::clamp(corner.y(), 0.0, std::max(0.0, picture.height() - 2.0 * FSqrH))});
    update();
    // Scrolling the viewer calls AdjustThumb in return, which does nothing during a drag;
    // otherwise it would move the marker away from the mouse.
    if (FViewer)
        FViewer->CenterOn(FSquare.topLeft() + QPointF(FSqrW, FSqrH));
    e->accept();
}

void TfmMapViewThumb::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const bool wasDragging = FMouseDragging;
    // Must be cleared before AdjustThumb, which returns at once while a drag is on.
    FMouseDragging = false;
    // The marker follows the view again, wherever the drag left it.
    if (wasDragging)
        AdjustThumb();
    if (ReleaseOnMouseUp && OnRelease) {
        // The mouse grab is given up before the callback runs.
        if (mouseGrabber() == this)
            releaseMouse();
        OnRelease();
    }
    e->accept();
}

void TfmMapViewThumb::enterEvent(QEnterEvent* e)
{
    QWidget::enterEvent(e);
    FMouseInThumb = true;
    FTimer->start();
    update();
}

void TfmMapViewThumb::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    // The highlight and its timer stay on while the marker is being dragged outside the frame.
    if (FMouseDragging)
        return;
    StopTimer();
}

void TfmMapViewThumb::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Ends the drag along with the display. If the flag stayed set, AdjustThumb would go on
    // ignoring the viewer's scrolling.
    FMouseDragging = false;
    StopTimer();
}

void TfmMapViewThumb::StopTimer()
{
    FTimer->stop();
    FMouseInThumb = false;
    update();
}
