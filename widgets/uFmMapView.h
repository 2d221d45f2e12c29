#pragma once
// The picture view of the graphics viewer: one picture in a scrolling view,
// fitted to the view's width, height or whole, or shown at a fixed scale,
// zoomed by steps (buttons, keys, Ctrl + wheel) and panned by dragging with
// the left button.
//
// The mode outlives the picture: a view in a fit mode fits every picture it
// is given, also when the view is resized; a fixed scale stays as it is.
// The picture is drawn scaled part by part (only what is exposed), so that
// a large picture at a large scale costs no scaled copy of itself. Three
// qualities: fast (nearest pixel), smooth (bilinear) and excellent (our
// own bicubic resampler, BicubicResample).
//
// Behind the picture the view shows a checkerboard of 8 x 8 squares with a
// faint red line over each row (or plain white), so that transparent parts
// of PNG and GIF pictures show through; the view is framed in grey.
//
// While the scaled picture is larger than the view, a translucent copy of
// the whole picture sits at the top left corner (the thumbnail layer);
// with the mouse over it the navigator (TfmMapViewThumb) comes up in its
// place, whose marker shows and moves the part in view.
//
// A picture that cannot be shown (a null image, or the reader's stand-in
// for metafiles) is replaced by a box saying "unsupported format".
//
// The step rules are plain functions (tested as tables):
//   zoom in   ⌊scale × 100 × 1.25⌉ / 100, only while the scale is below 9;
//   zoom out  ⌊scale × 100 / 1.25⌉ / 100, only while it is above 0.05;
//   Ctrl + wheel: the percentage ⌊scale × 100⌉ ± 20 per notch, kept within
//             10 .. 900;
//   fit       ⌊(viewport − 20) / picture × 100⌉ / 100 for each side; the
//             whole picture takes the smaller, at least 0.02;
// where ⌊x⌉ rounds to the nearest integer, a half to the even one.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QScrollArea>
#include <QSize>

class TfmMapViewThumb;

enum class TMapZoomMode { mzmDefault = 0, mzmWidth = 1, mzmHeight = 2, mzmFit = 3 };
enum class TMapQuality { Low = 0, Good = 1, Excellent = 2 };

// Resamples the part src of picture to a picture of size dst with a cubic
// kernel (a = -0.5), in premultiplied ARGB; shrinking widens the kernel.
QImage BicubicResample(const QImage& picture, const QRectF& src, QSize dst);

// The box shown for a picture that cannot be drawn.
QImage UnsupportedPicturePlaceholder();

class TfmMapView : public QScrollArea {
    Q_OBJECT
public:
    explicit TfmMapView(QWidget* parent = nullptr);
    ~TfmMapView() override;

    // Shows a picture in the current mode.
    void SetGraphic(const QImage& picture);
    const QImage& Graphic() const { return FPicture; }
    // True when the last picture given could not be shown.
    bool ShowsPlaceholder() const { return FPlaceholder; }

    TMapZoomMode ZoomMode() const { return FZoomMode; }
    void SetZoomMode(TMapZoomMode mode);
    double Scale() const { return FScale; }
    // A fixed scale (mode mzmDefault), kept within 0.02 .. 9.
    void SetScale(double scale);
    void ZoomIn();
    void ZoomOut();
    void Zoom100();
    void ZoomFit();
    // One Ctrl + wheel move of notches (positive: up, zooming in).
    void WheelZoom(int notches);

    TMapQuality Quality() const { return FQuality; }
    void SetQuality(TMapQuality quality);
    bool PatternBackground() const { return FPattern; }
    void SetPatternBackground(bool on);

    // The translucent thumbnail: shown at all, its longer side, its opacity.
    bool ThumbEnabled() const { return FThumbEnabled; }
    void SetThumbEnabled(bool on);
    int ThumbSize() const;
    void SetThumbSize(int size);
    int ThumbAlpha() const { return FThumbAlpha; }
    void SetThumbAlpha(int alpha);
    // The thumbnail layer shows (enabled and the picture larger than the view).
    bool ThumbLayerVisible() const { return FThumbLayerVisible; }
    TfmMapViewThumb* Thumb() const { return FThumb; }

    // The scaled picture's rectangle in viewport coordinates.
    QRect BitmapRect() const;
    // Scrolls so that the picture point p (in picture pixels) is in the
    // middle of the viewport.
    void CenterOn(QPointF p);

    // Fits the scale to the mode (when one is set) and brings the
    // thumbnail layer up to date.
    void ViewerResize();

    static double ZoomInStep(double scale);
    static double ZoomOutStep(double scale);
    static double WheelStep(double scale, int notches);
    // The fit scales of the width and of the height.
    static double FitWidth(QSize picture, QSize viewport);
    static double FitHeight(QSize picture, QSize viewport);
    static double FitScale(QSize picture, QSize viewport);

Q_SIGNALS:
    void ZoomChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Apply();
    void PostViewerResize();
    void UpdateThumbLayer();
    void PaintBackground(QPainter& p, const QRect& r) const;

    QImage FPicture;
    bool FPlaceholder = false;
    TMapZoomMode FZoomMode = TMapZoomMode::mzmFit;
    double FScale = 1;
    TMapQuality FQuality = TMapQuality::Good;
    bool FPattern = true;
    bool FThumbEnabled = true;
    int FThumbAlpha = 150;
    bool FThumbLayerVisible = false;
    bool FResizePosted = false;
    bool FMouseDragging = false;
    int FWheelRest = 0;  // Ctrl+wheel eighths of a degree short of a notch
    QPoint FOldMousePos;
    QWidget* FOverlay = nullptr;
    TfmMapViewThumb* FThumb = nullptr;
    QImage FThumbLayer;
};
