#pragma once
// The picture view of the graphics viewer: one picture in a scrolling view,
// fitted to the view or shown at a fixed scale, zoomed by steps (buttons,
// keys, Ctrl + wheel) and panned by dragging with the left button.
//
// The mode outlives the picture: a view in "fit" mode fits every picture
// it is given, also when the view is resized; a fixed scale stays as it is.
// The picture is drawn scaled part by part (only what is exposed), so that
// a large picture at a large scale costs no scaled copy of itself.
//
// The step rules are plain functions (tested as tables):
//   zoom in   ⌊scale × 100 × 1.25⌉ / 100, only while the scale is below 9;
//   zoom out  ⌊scale × 100 / 1.25⌉ / 100, only while it is above 0.05;
//   Ctrl + wheel: the percentage ⌊scale × 100⌉ ± 20 per notch, kept within
//             10 .. 900;
//   fit       the smaller of ⌊(viewport − 20) / picture × 100⌉ / 100 of the
//             two sides, at least 0.02;
// where ⌊x⌉ rounds to the nearest integer, a half to the even one.

#include <QImage>
#include <QPoint>
#include <QScrollArea>
#include <QSize>

enum class TMapZoomMode { mzmDefault, mzmFit };

class TfmMapView : public QScrollArea {
    Q_OBJECT
public:
    explicit TfmMapView(QWidget* parent = nullptr);

    // Shows a picture in the current mode.
    void SetGraphic(const QImage& picture);
    const QImage& Graphic() const { return FPicture; }

    TMapZoomMode ZoomMode() const { return FZoomMode; }
    double Scale() const { return FScale; }
    // A fixed scale (mode mzmDefault), kept within 0.02 .. 9.
    void SetScale(double scale);
    void ZoomIn();
    void ZoomOut();
    void Zoom100();
    void ZoomFit();
    // One Ctrl + wheel move of notches (positive: up, zooming in).
    void WheelZoom(int notches);

    static double ZoomInStep(double scale);
    static double ZoomOutStep(double scale);
    static double WheelStep(double scale, int notches);
    static double FitScale(QSize picture, QSize viewport);

Q_SIGNALS:
    void ZoomChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Apply();

    QImage FPicture;
    TMapZoomMode FZoomMode = TMapZoomMode::mzmFit;
    double FScale = 1;
    bool FMouseDragging = false;
    QPoint FOldMousePos;
};
