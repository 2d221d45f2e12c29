#include "uFmMapView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinScale = 0.02;
constexpr double kMaxScale = 9;

// Rounds to the nearest integer, a half to the even one.
double Round(double x) { return std::nearbyint(x); }

// The picture at the view's scale; draws only what is exposed.
class TMapCanvas : public QWidget {
public:
    explicit TMapCanvas(QWidget* parent) : QWidget(parent) {}

    void Set(const QImage* picture, double scale)
    {
        FPicture = picture;
        FScale = scale;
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
        p.setRenderHint(QPainter::SmoothPixmapTransform, FScale < 4);
        const QRectF target = QRectF(e->rect()).intersected(QRectF(rect()));
        const QRectF source(target.left() / FScale, target.top() / FScale, target.width() / FScale,
                            target.height() / FScale);
        p.drawImage(target, *FPicture, source);
    }

private:
    const QImage* FPicture = nullptr;
    double FScale = 1;
};

}  // namespace

TfmMapView::TfmMapView(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("Viewer"));
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Dark);
    setWidget(new TMapCanvas(this));
    viewport()->setCursor(Qt::OpenHandCursor);
}

void TfmMapView::SetGraphic(const QImage& picture)
{
    FPicture = picture;
    Apply();
}

void TfmMapView::SetScale(double scale)
{
    FZoomMode = TMapZoomMode::mzmDefault;
    FScale = std::clamp(scale, kMinScale, kMaxScale);
    Apply();
}

void TfmMapView::ZoomIn() { SetScale(ZoomInStep(FScale)); }

void TfmMapView::ZoomOut() { SetScale(ZoomOutStep(FScale)); }

void TfmMapView::Zoom100() { SetScale(1); }

void TfmMapView::ZoomFit()
{
    FZoomMode = TMapZoomMode::mzmFit;
    Apply();
}

void TfmMapView::WheelZoom(int notches) { SetScale(WheelStep(FScale, notches)); }

double TfmMapView::ZoomInStep(double scale)
{
    return scale < kMaxScale ? Round(scale * 100 * 1.25) / 100 : scale;
}

double TfmMapView::ZoomOutStep(double scale)
{
    return scale > 0.05 ? Round(scale * 100 / 1.25) / 100 : scale;
}

double TfmMapView::WheelStep(double scale, int notches)
{
    const double percent = std::clamp(Round(scale * 100) + 20.0 * notches, 10.0, 900.0);
    return percent / 100;
}

double TfmMapView::FitScale(QSize picture, QSize viewport)
{
    if (picture.isEmpty())
        return 1;
    const double w = Round(double(viewport.width() - 20) / picture.width() * 100) / 100;
    const double h = Round(double(viewport.height() - 20) / picture.height() * 100) / 100;
    return std::max(kMinScale, std::min(w, h));
}

void TfmMapView::Apply()
{
    if (FZoomMode == TMapZoomMode::mzmFit) {
        // The whole picture, without scroll bars taking room from it.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FScale = FitScale(FPicture.size(), viewport()->size());
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    static_cast<TMapCanvas*>(widget())->Set(&FPicture, FScale);
    Q_EMIT ZoomChanged();
}

void TfmMapView::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    if (FZoomMode == TMapZoomMode::mzmFit)
        Apply();
}

void TfmMapView::wheelEvent(QWheelEvent* e)
{
    if (!(e->modifiers() & Qt::ControlModifier)) {
        QScrollArea::wheelEvent(e);
        return;
    }
    const int notches = e->angleDelta().y() / 120;
    if (notches != 0)
        WheelZoom(notches);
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
    viewport()->setCursor(Qt::ClosedHandCursor);
    e->accept();
}

void TfmMapView::mouseMoveEvent(QMouseEvent* e)
{
    if (!FMouseDragging) {
        QScrollArea::mouseMoveEvent(e);
        return;
    }
    const QPoint pos = e->position().toPoint();
    const QPoint d = pos - FOldMousePos;
    FOldMousePos = pos;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
    e->accept();
}

void TfmMapView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && FMouseDragging) {
        FMouseDragging = false;
        viewport()->setCursor(Qt::OpenHandCursor);
        e->accept();
        return;
    }
    QScrollArea::mouseReleaseEvent(e);
}
