/*
 * Scales one picture inside a scroll area and keeps zoom, scroll position and thumbnail in step.
 * Changes of picture, mode, scale or quality all end in Apply, which settles FScale, passes it to
 * the canvas, refreshes the thumbnail layer and emits ZoomChanged. Painting is stacked: the
 * viewport draws the background, the canvas the picture, and the overlay the thumbnail and frame.
 * The canvas holds a pointer to FPicture, not a copy, so Apply must follow each change of that
 * member. Scrolling moves the navigator's marker, and dragging the marker scrolls the view back
 * through CenterOn.
 */
#include "uFmMapView.h"

#include "qvRtfReader.h"
#include "uFmMapViewThumb.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double kMinScale = 0.02;
// The step functions can pass this limit and leave it to SetScale to cut the result: from 8.5 a
// step in gives 10.62, which becomes 9.
constexpr double kMaxScale = 9;

// Rounds to the nearest integer, a half to the even one.
double Round(double x) { return std::nearbyint(x); }

// The cubic kernel with a = -0.5.
double Cubic(double x)
{
    constexpr double a = -0.5;
    x = std::abs(x);
    // The inner piece is 1 at 0 and falls to 0 at 1, so a sample that lands exactly on a source
    // pixel takes that pixel alone when nothing is shrunk.
    if (x <= 1)
        return ((a + 2) * x - (a + 3)) * x * x + 1;
    // The outer piece is slightly negative, for example -0.0625 at 1.5. This sharpens edges, but
    // it also lets sums run below 0 or above 255, so the final result has to be clamped.
    if (x < 2)
        return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

// The source pixels and their weights for each destination pixel of one
// direction.
struct TTaps {
    int first = 0;
    std::vector<double> weights;
};

// Works in source pixel indices, which may lie outside the picture; whoever reads the taps must
// clamp them. Shrinking 4 pixels to 2 gives step 2 and support 4, so the first destination pixel
// has its centre at 0.5 and takes indices -3 to 4. Enlarging leaves widen at 1, which means about
// four taps per pixel. The caller must pass a dstLength above 0.
std::vector<TTaps> Taps(double srcStart, double srcLength, int dstLength)
{
    const double step = srcLength / dstLength;
    const double widen = std::max(1.0, step);
    const double support = 2 * widen;
    std::vector<TTaps> taps(dstLength);
    for (int d = 0; d < dstLength; ++d) {
        // Pixel i covers i to i + 1 and has its middle at i + 0.5. The last -0.5 turns a position
        // into an index; without it the result would shift by half a source pixel.
        const double centre = srcStart + (d + 0.5) * step - 0.5;
        const int lo = int(std::floor(centre - support)) + 1;
        const int hi = int(std::floor(centre + support));
        TTaps& t = taps[d];
        t.first = lo;
        double sum = 0;
        for (int i = lo; i <= hi; ++i) {
            const double w = Cubic((i - centre) / widen);
            t.weights.push_back(w);
            sum += w;
        }
        // Makes the weights add up to 1, so that an area of one colour keeps exactly that colour
        // whatever the position of the centre between the pixels.
        if (sum != 0)
            for (double& w : t.weights)
                w /= sum;
    }
    return taps;
}

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

QImage BicubicResample(const QImage& picture, const QRectF& src, QSize dst)
{
    // Empty input gives a null image, which also keeps the divisions below from meeting a zero
    // size.
    if (picture.isNull() || dst.isEmpty() || src.isEmpty())
        return {};
    const double fx = src.width() / dst.width();
    const double fy = src.height() / dst.height();
    if (fx > 4 || fy > 4) {
        // Much smaller: an area-averaged step first keeps the kernel short.
        const QRect part = src.toAlignedRect().intersected(picture.rect());
        if (part.isEmpty())
            return {};
        // At most twice the wanted size each way, and never larger than the part itself, so this
        // step does not enlarge. With src inside the picture, 1000 pixels wanted as 100 first
        // become 200, and the second call sees a factor of 2 and goes straight to the kernel.
        const QSize mid(std::min(part.width(), dst.width() * 2), std::min(part.height(), dst.height() * 2));
        const QImage small =
            picture.copy(part).scaled(mid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double kx = double(mid.width()) / part.width();
        const double ky = double(mid.height()) / part.height();
        // The source rectangle is moved into the smaller picture's coordinates. Subtracting the
        // corner of part keeps the fraction that was lost when src was widened to whole pixels, so
        // the picture does not jump sideways.
        return BicubicResample(small,
                               QRectF((src.left() - part.left()) * kx, (src.top() - part.top()) * ky,
                                      src.width() * kx, src.height() * ky),
                               dst);
    }
    // Premultiplied colours make the weighted sums right at transparent edges: a fully transparent
    // pixel adds nothing, whatever colour it had. The 32-bit format is also what the QRgb access
    // to the lines relies on.
    const QImage in = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = in.width();
    const int sh = in.height();
    const std::vector<TTaps> cols = Taps(src.left(), src.width(), dst.width());
    const std::vector<TTaps> rows = Taps(src.top(), src.height(), dst.height());
    // The tap ranges move down with the destination rows, so the first and the last row bound
    // every source row needed. Only these rows are resampled and kept in across.
    const int rowMin = Clamp(rows.front().first, 0, sh - 1);
    const int rowMax = Clamp(rows.back().first + int(rows.back().weights.size()) - 1, 0, sh - 1);
    const int dw = dst.width();

    // Across first, for the source rows the result needs.
    std::vector<float> across(size_t(rowMax - rowMin + 1) * dw * 4);
    for (int y = rowMin; y <= rowMax; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        float* out = &across[size_t(y - rowMin) * dw * 4];
        for (int x = 0; x < dw; ++x) {
            const TTaps& t = cols[x];
            double a = 0, r = 0, g = 0, b = 0;
            for (size_t k = 0; k < t.weights.size(); ++k) {
                // Taps beyond the left or right side repeat the edge pixel, so the border does not
                // fade towards transparent.
                const QRgb px = line[Clamp(t.first + int(k), 0, sw - 1)];
                const double w = t.weights[k];
                a += w * qAlpha(px);
                r += w * qRed(px);
                g += w * qGreen(px);
                b += w * qBlue(px);
            }
            // The four floats are alpha, red, green, blue, and the second pass reads them in that
            // order. They stay unrounded and unclamped, so rounding happens once, at the very end.
            out[x * 4] = float(a);
            out[x * 4 + 1] = float(r);
            out[x * 4 + 2] = float(g);
            out[x * 4 + 3] = float(b);
        }
    }
    // Then down.
    QImage result(dst, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < dst.height(); ++y) {
        const TTaps& t = rows[y];
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < dw; ++x) {
            double c[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < t.weights.size(); ++k) {
                // Clamping to the kept rows gives the same pixel as clamping to the picture:
                // rowMin is above 0 only when no tap reaches above it, and the same holds for
                // rowMax at the bottom.
                const int sy = Clamp(t.first + int(k), rowMin, rowMax);
                const float* v = &across[(size_t(sy - rowMin) * dw + x) * 4];
                for (int i = 0; i < 4; ++i)
                    c[i] += t.weights[k] * v[i];
            }
            // The kernel's overshoot stays within what premultiplied
            // colours can hold.
            const int a = Clamp(int(Round(c[0])), 0, 255);
            line[x] = qRgba(Clamp(int(Round(c[1])), 0, a), Clamp(int(Round(c[2])), 0, a),
                            Clamp(int(Round(c[3])), 0, a), a);
        }
    }
    return result;
}

QImage UnsupportedPicturePlaceholder()
{
    QImage img(320, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xEE, 0xEE, 0xEE));
    QPainter p(&img);
    p.setPen(QColor(0x99, 0x99, 0x99));
    // drawRect with a one-pixel pen covers one pixel more than the width and height it is given,
    // so without the -1 the right and bottom edges would fall outside the image.
    p.drawRect(0, 0, img.width() - 1, img.height() - 1);
    QFont f = p.font();
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(img.rect(), Qt::AlignCenter, RtfPlaceholderText());
    return img;
}

namespace {

// The picture at the view's scale; draws only what is exposed, over the
// view's background (the canvas itself is see-through).
class TMapCanvas : public QWidget {
public:
    explicit TMapCanvas(QWidget* parent) : QWidget(parent) {}

    // Keeps the pointer, so the picture must outlive the canvas or be replaced by another call.
    // The canvas takes the scaled size itself, and the scroll area derives its scroll ranges from
    // that.
    void Set(const QImage* picture, double scale, TMapQuality quality)
    {
        FPicture = picture;
        FScale = scale;
        FQuality = quality;
        // A side never falls below one pixel: a 3000 x 10 picture at 0.02 would be 60 x 0 by
        // rounding and becomes 60 x 1. Otherwise a very flat picture would vanish.
        const QSize size = picture->isNull() ? QSize(0, 0)
                                             : QSize(std::max(1, int(Round(picture->width() * scale))),
                                                     std::max(1, int(Round(picture->height() * scale))));
        resize(size);
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!FPicture || FPicture->isNull() || FScale <= 0)
            return;
        QPainter p(this);
        const QRect target = e->rect().intersected(rect());
        if (target.isEmpty())
            return;
        // Goes back from canvas pixels to picture pixels. At scale 2 an exposed area at (100, 50)
        // of 40 x 20 reads the picture at (50, 25), 20 x 10.
        const QRectF source(target.left() / FScale, target.top() / FScale, target.width() / FScale,
                            target.height() / FScale);
        if (FQuality == TMapQuality::Excellent) {
            p.drawImage(target.topLeft(), BicubicResample(*FPicture, source, target.size()));
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, FQuality == TMapQuality::Good);
        p.drawImage(QRectF(target), *FPicture, source);
    }

private:
    const QImage* FPicture = nullptr;
    double FScale = 1;
    TMapQuality FQuality = TMapQuality::Good;
};

// Over the picture: the translucent thumbnail and the view's frame. The
// mouse goes through it.
class TMapOverlay : public QWidget {
public:
    TMapOverlay(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), FPaint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Nothing is erased before painting, so what lies beneath shows wherever the callback does
        // not draw.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        FPaint(p);
    }

private:
    std::function<void(QPainter&)> FPaint;
};

}  // namespace

TfmMapView::TfmMapView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("Viewer"));
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setWidget(new TMapCanvas(this));
    // The background shows through the picture's transparent parts.
    widget()->setAutoFillBackground(false);
    // Moves over the picture reach the view (for the thumbnail) also
    // without a button held.
    widget()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);

    // The callback reads FThumb, which is created only further down. FThumbLayerVisible starts as
    // false and guards that access until UpdateThumbLayer has run. The overlay is a child of the
    // viewport rather than of the canvas, so it stays in place while the picture scrolls.
    FOverlay = new TMapOverlay(viewport(), [this](QPainter& p) {
        if (FThumbLayerVisible && !FThumbLayer.isNull()) {
            const QRect bounds = FThumb->geometry();
            p.setOpacity(FThumbAlpha / 255.0);
            p.drawImage(bounds.topLeft(), FThumbLayer);
            // While the navigator is up it draws its own border over this place, so the layer adds
            // one only when the navigator is hidden.
            if (FThumb->isHidden()) {
                p.setPen(QColor(170, 170, 170));
                p.drawRect(bounds.adjusted(0, 0, -1, -1));
            }
            p.setOpacity(1);
        }
        p.setPen(QColor(170, 170, 170));
        p.drawRect(FOverlay->rect().adjusted(0, 0, -1, -1));
    });
    FThumb = new TfmMapViewThumb(viewport());
    FThumb->move(8, 8);
    FThumb->hide();
    // The navigator's Leave event goes to the navigator itself; the filter lets the view hide it
    // then.
    FThumb->installEventFilter(this);
}

TfmMapView::~TfmMapView() = default;

void TfmMapView::SetGraphic(const QImage& picture)
{
    // The reader's stand-in for a picture that cannot be drawn (a
    // metafile, a damaged picture) is not zoomed like a map: the viewer
    // says plainly that it cannot show the picture.
    FPlaceholder = picture.isNull() || IsRtfPlaceholderPicture(picture);
    const QImage shown = FPlaceholder ? UnsupportedPicturePlaceholder() : picture;
    // Transparent parts (PNG, GIF) stay transparent; everything else is
    // opaque already.
    FPicture = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Hiding comes first because it also ends a marker drag, and during a drag AdjustThumb would
    // do nothing. SetViewer reads the picture through Graphic, so it has to come after FPicture is
    // set.
    FThumb->hide();
    FThumb->SetViewer(this);
    // UpdateThumbLayer rebuilds the layer only when its size differs from the navigator's. A new
    // picture with the same proportions would keep the old thumbnail if the layer were not emptied
    // here.
    FThumbLayer = QImage();
    Apply();
    PostViewerResize();
}

void TfmMapView::SetZoomMode(TMapZoomMode mode)
{
    // Going to mzmDefault keeps the scale the last mode had reached, since Apply computes a scale
    // for the three fit modes only.
    FZoomMode = mode;
    Apply();
}

void TfmMapView::SetScale(double scale)
{
    // Leaving the fit mode is what makes the scale stick; otherwise Apply would replace it at once
    // with the fitted one. All zoom steps come through here, so a step taken in a fit mode starts
    // from the fitted scale and ends that mode.
    FZoomMode = TMapZoomMode::mzmDefault;
    FScale = std::clamp(scale, kMinScale, kMaxScale);
    Apply();
}

void TfmMapView::ZoomIn() { SetScale(ZoomInStep(FScale)); }

void TfmMapView::ZoomOut() { SetScale(ZoomOutStep(FScale)); }

void TfmMapView::Zoom100() { SetScale(1); }

void TfmMapView::ZoomFit() { SetZoomMode(TMapZoomMode::mzmFit); }

void TfmMapView::WheelZoom(int notches) { SetScale(WheelStep(FScale, notches)); }

void TfmMapView::SetQuality(TMapQuality quality)
{
    FQuality = quality;
    Apply();
}

void TfmMapView::SetPatternBackground(bool on)
{
    FPattern = on;
    viewport()->update();
}

void TfmMapView::SetThumbEnabled(bool on)
{
    FThumbEnabled = on;
    UpdateThumbLayer();
}

int TfmMapView::ThumbSize() const { return FThumb->Size(); }

void TfmMapView::SetThumbSize(int size)
{
    // The navigator must have its new size before UpdateThumbLayer runs, because the layer is
    // scaled to that size.
    FThumb->SetSize(std::clamp(size, 40, 500));
    FThumbLayer = QImage();
    UpdateThumbLayer();
}

void TfmMapView::SetThumbAlpha(int alpha)
{
    FThumbAlpha = std::clamp(alpha, 0, 255);
    FOverlay->update();
}

double TfmMapView::ZoomInStep(double scale)
{
    // Rounded to whole percents: 1 goes to 1.25 and then to 1.56, as 156.25 rounds down.
    return scale < kMaxScale ? Round(scale * 100 * 1.25) / 100 : scale;
}

double TfmMapView::ZoomOutStep(double scale)
{
    // From 1 the steps are 0.8 and 0.64. The last one is 0.06 to 0.05, as 4.8 rounds to 5, and
    // there the condition stops it.
    return scale > 0.05 ? Round(scale * 100 / 1.25) / 100 : scale;
}

double TfmMapView::WheelStep(double scale, int notches)
{
    // Adds percentage points instead of multiplying, so 1.25 and one notch up give 1.45. The lower
    // bound is 10 percent, higher than the smallest scale SetScale accepts.
    const double percent = std::clamp(Round(scale * 100) + 20.0 * notches, 10.0, 900.0);
    return percent / 100;
}

double TfmMapView::FitWidth(QSize picture, QSize viewport)
{
    // The 20 pixels leave a margin of 10 on each side: a 1000 pixel wide picture in an 820 pixel
    // viewport gets 0.8. A viewport narrower than 20 gives zero or less, so callers must apply
    // kMinScale themselves.
    return picture.isEmpty() ? 1 : Round(double(viewport.width() - 20) / picture.width() * 100) / 100;
}

double TfmMapView::FitHeight(QSize picture, QSize viewport)
{
    return picture.isEmpty() ? 1 : Round(double(viewport.height() - 20) / picture.height() * 100) / 100;
}

double TfmMapView::FitScale(QSize picture, QSize viewport)
{
    if (picture.isEmpty())
        return 1;
    return std::max(kMinScale, std::min(FitWidth(picture, viewport), FitHeight(picture, viewport)));
}

// The canvas is a child of the viewport, so its geometry is already in viewport coordinates. Left
// and top turn negative as the view scrolls, and are positive when a smaller picture is centred.
QRect TfmMapView::BitmapRect() const { return widget()->geometry(); }

void TfmMapView::CenterOn(QPointF p)
{
    // With x = 500, scale 2 and a viewport 600 wide the bar goes to 1000 - 300 = 700. The bars
    // limit the value to their range, so a point near the picture's edge does not reach the
    // middle.
    horizontalScrollBar()->setValue(int(Round(p.x() * FScale - viewport()->width() / 2.0)));
    verticalScrollBar()->setValue(int(Round(p.y() * FScale - viewport()->height() / 2.0)));
}

void TfmMapView::ViewerResize()
{
    // Clearing the flag turns a call still waiting in the timer into a no-op, so a direct call
    // does not cause a second pass.
    FResizePosted = false;
    Apply();
}

void TfmMapView::PostViewerResize()
{
    // Once more when the window has settled (its layout may still change
    // the viewport's size); several requests make one.
    if (FResizePosted)
        return;
    FResizePosted = true;
    // An interval of 0 runs once control is back in the event loop. Giving this as the context
    // drops the call if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (FResizePosted)
            ViewerResize();
    });
}

void TfmMapView::Apply()
{
    // With no picture yet the scale is left alone, but the canvas and the thumbnail layer are
    // still brought up to date.
    if (!FPicture.isNull()) {
        const QSize vp = viewport()->size();
        switch (FZoomMode) {
        case TMapZoomMode::mzmWidth:
            FScale = std::max(kMinScale, FitWidth(FPicture.size(), vp));
            break;
        case TMapZoomMode::mzmHeight:
            FScale = std::max(kMinScale, FitHeight(FPicture.size(), vp));
            break;
        case TMapZoomMode::mzmFit:
            FScale = FitScale(FPicture.size(), vp);
            break;
        case TMapZoomMode::mzmDefault:
            break;
        }
    }
    // The whole picture, without scroll bars taking room from it.
    const Qt::ScrollBarPolicy bars =
        FZoomMode == TMapZoomMode::mzmFit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(bars);
    setVerticalScrollBarPolicy(bars);
    // The cast relies on the canvas set in the constructor still being the scroll area's widget;
    // putting another widget there would break it.
    static_cast<TMapCanvas*>(widget())->Set(&FPicture, FScale, FQuality);
    UpdateThumbLayer();
    // Sent on every pass, also when only the quality changed or the scale came out the same, so
    // receivers must not take it as proof of a new scale.
    Q_EMIT ZoomChanged();
}

void TfmMapView::UpdateThumbLayer()
{
    const QSize scaled = widget()->size();
    const QSize vp = viewport()->size();
    // One direction larger than the viewport is enough. This compares the canvas size, so the
    // canvas must have been resized before.
    FThumbLayerVisible =
        FThumbEnabled && !FPicture.isNull() && (scaled.width() > vp.width() || scaled.height() > vp.height());
    if (FThumbLayerVisible && FThumbLayer.size() != FThumb->size())
        FThumbLayer = FPicture.scaled(FThumb->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!FThumbLayerVisible)
        FThumb->hide();
    // Done even while the navigator is hidden, so that its marker is already right when it comes
    // up.
    FThumb->AdjustThumb();
    FOverlay->resize(vp);
    // The order of the two raise calls matters: the overlay goes above the canvas, then the
    // navigator above the overlay, or the frame and layer would be drawn over it.
    FOverlay->raise();
    FThumb->raise();
    FOverlay->update();
}

void TfmMapView::PaintBackground(QPainter& p, const QRect& r) const
{
    if (!FPattern) {
        p.fillRect(r, Qt::white);
        return;
    }
    const QColor dark(136, 136, 136);
    const QColor light(176, 176, 176);
    // Starts on a multiple of 8, for example 8 for an exposed area beginning at 13. The squares
    // then keep their places and colours whichever part is repainted.
    const int x0 = r.left() / 8 * 8;
    const int y0 = r.top() / 8 * 8;
    for (int y = y0; y <= r.bottom(); y += 8)
        for (int x = x0; x <= r.right(); x += 8)
            p.fillRect(QRect(x, y, 8, 8), ((x / 8) % 2) == ((y / 8) % 2) ? light : dark);
    // A dark red line over each row, stronger towards the bottom.
    const int h = viewport()->height();
    const double span = std::max(1, h - 1);
    for (int y = std::max(0, r.top()); y <= r.bottom(); ++y) {
        // In a viewport 101 rows high, alpha runs from 50 in row 0 to 150 in row 100, while red
        // drops from 15 to 12.
        const int alpha = int(Round(50 + 100 * y / span));
        const int red = int(Round(15 - 3 * y / span));
        p.fillRect(QRect(r.left(), y, r.width(), 1), QColor(red, 0, 0, alpha));
    }
}

bool TfmMapView::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::Paint) {
        QPainter p(viewport());
        PaintBackground(p, static_cast<QPaintEvent*>(e)->rect());
        // Returning here keeps the base class from handling the viewport's paint event; all other
        // events go on to it.
        return true;
    }
    return QScrollArea::viewportEvent(e);
}

bool TfmMapView::eventFilter(QObject* watched, QEvent* e)
{
    // The navigator goes when the mouse leaves it, the layer shows again.
    if (watched == FThumb && e->type() == QEvent::Leave && !FThumb->Dragging()) {
        FThumb->hide();
        FOverlay->update();
    }
    return QScrollArea::eventFilter(watched, e);
}

void TfmMapView::scrollContentsBy(int dx, int dy)
{
    // The base call moves the canvas, and AdjustThumb reads the canvas position, so it must come
    // second.
    QScrollArea::scrollContentsBy(dx, dy);
    FThumb->AdjustThumb();
    // The background lines depend on the viewport row, not the content.
    viewport()->update();
}

void TfmMapView::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    // A fit mode needs a new scale for the new viewport. A fixed scale stays, but the picture may
    // now fit or no longer fit, which decides whether the thumbnail shows.
    if (FZoomMode != TMapZoomMode::mzmDefault)
        Apply();
    else
        UpdateThumbLayer();
}

void TfmMapView::wheelEvent(QWheelEvent* e)
{
    const QPoint delta = e->angleDelta();
    const int raw = delta.y() != 0 ? delta.y() : delta.x();
    if (raw == 0) {
        e->ignore();
        return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        // A notch is 120 eighths of a degree; touchpads and smooth wheels
        // send it in smaller parts, which add up to notches here.
        FWheelRest += raw;
        // Division cuts towards zero, so the rest keeps its sign. Three moves of 50 add up to 150,
        // which gives one notch and leaves 30 for the next event.
        const int notches = FWheelRest / 120;
        FWheelRest -= notches * 120;
        if (notches != 0)
            WheelZoom(notches);
    } else {
        // 20 pixels (at the scale) a notch, in proportion for the smaller
        // steps of touchpads and smooth wheels.
        const int by = int(Round(-20.0 * raw / 120.0 * FScale));
        // In height mode the picture fits from top to bottom, so the plain wheel moves it
        // sideways, as Shift does in the other modes. At scale 2 one notch up moves the bar by
        // -40.
        QScrollBar* bar = (e->modifiers() & Qt::ShiftModifier) || FZoomMode == TMapZoomMode::mzmHeight
                              ? horizontalScrollBar()
                              : verticalScrollBar();
        bar->setValue(bar->value() + by);
        UpdateThumbLayer();
        // The scale is unchanged here; the signal also tells receivers that the wheel has moved
        // the part in view.
        Q_EMIT ZoomChanged();
    }
    e->accept();
}

void TfmMapView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QScrollArea::mousePressEvent(e);
        return;
    }
    setFocus();
    FMouseDragging = true;
    FOldMousePos = e->position().toPoint();
    viewport()->setCursor(Qt::SizeAllCursor);
    e->accept();
}

void TfmMapView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (!FMouseDragging) {
        // Over the translucent thumbnail the navigator takes its place,
        // elsewhere the layer shows again (the navigator's leaving is not
        // always told when it came up under a resting mouse).
        const bool over = FThumbLayerVisible && FThumb->geometry().contains(pos);
        if (over && FThumb->isHidden()) {
            // The marker is brought up to date before the navigator becomes visible.
            FThumb->AdjustThumb();
            FThumb->show();
            FThumb->raise();
            FOverlay->update();
        } else if (!over && FThumb->isVisible() && !FThumb->Dragging()) {
            FThumb->hide();
            FOverlay->update();
        }
        QScrollArea::mouseMoveEvent(e);
        return;
    }
    const QPoint d = pos - FOldMousePos;
    // Each move counts from the one before, so after pulling past the end of a scroll bar the
    // picture follows again as soon as the mouse turns back. Dragging right lowers the bar's
    // value, which makes the picture move with the mouse.
    FOldMousePos = pos;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
    e->accept();
}

void TfmMapView::mouseReleaseEvent(QMouseEvent* e)
{
    // Only the left button ends the drag; releasing another one goes to the base class and leaves
    // it running.
    if (e->button() == Qt::LeftButton && FMouseDragging) {
        FMouseDragging = false;
        viewport()->setCursor(Qt::PointingHandCursor);
        e->accept();
        return;
    }
    QScrollArea::mouseReleaseEvent(e);
}
