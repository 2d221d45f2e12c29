#pragma once
// The navigator of the graphics viewer: a small copy of the whole picture
// with a red marker that stands for the part in view. The marker has a
// fixed size (2·FSqrW by 2·FSqrH picture pixels, about 20 thumbnail pixels)
// and travels over the thumbnail as the view scrolls from one end to the
// other; dragging it scrolls the view so that the marker's centre is in
// the middle of the view.
//
// While the mouse is over it, the marker is stronger and gets a marching
// dashed frame, moved on by a 100 ms timer.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QTimer;
class TfmMapView;

class TfmMapViewThumb : public QWidget {
    Q_OBJECT
public:
    explicit TfmMapViewThumb(QWidget* parent = nullptr);

    // Takes the view's picture: the marker's size, the thumbnail copy, the
    // marker's place and the frame's size.
    void SetViewer(TfmMapView* viewer);
    // The longer side of the frame; the shorter follows the picture.
    void SetSize(int size);
    int Size() const { return FSize; }
    // Places the marker after the view's scroll position.
    void AdjustThumb();

    // The frame's size for a picture at a size (longer side); the picture's
    // own size when it is empty.
    static QSize FrameSize(QSize picture, int size);
    // Half the marker's width and height in picture pixels for a picture
    // in a frame.
    static QPoint SquareHalf(QSize picture, QSize frame);

    int SqrW() const { return FSqrW; }
    int SqrH() const { return FSqrH; }
    // The marker in picture pixels.
    QRectF Square() const { return FSquare; }
    bool MouseInThumb() const { return FMouseInThumb; }
    bool Dragging() const { return FMouseDragging; }
    quint32 TimerVal() const { return FTimerVal; }

    bool ReleaseOnMouseUp = false;
    std::function<void()> OnRelease;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QSize PictureSize() const;
    // Picture pixels per frame pixel, each way.
    QPointF Ratio() const;
    QRectF SquareOnFrame() const;
    void StopTimer();

    QPointer<TfmMapView> FViewer;
    QImage FThumbImage;
    QRectF FSquare;
    int FSize = 150;
    int FSqrW = 50;
    int FSqrH = 50;
    QPointF FOldMousePos;
    bool FMouseDragging = false;
    bool FMouseInThumb = false;
    quint32 FTimerVal = 0;
    QTimer* FTimer = nullptr;
};
