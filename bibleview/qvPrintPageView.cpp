#include "qvPrintPageView.h"

#include "qvQtPrintPreview.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTimer>

#include <algorithm>
#include <utility>

// One page: the paper at the item's origin, a margin of ground around it
// that holds the shadow. Painted only where the view draws it.
class TPrintPageItem : public QGraphicsItem {
public:
    enum { Type = UserType + 91 };

    TPrintPageItem(TPrintPageView* view, TQtPrintPreview* engine, int page, const QSizeF& paper, qreal gap)
        : FView(view), FEngine(engine), FPage(page), FPaper(paper), FGap(gap)
    {
        // The exposed part, not the whole item: a scroll draws a strip.
        setFlag(ItemUsesExtendedStyleOption);
    }

    int type() const override { return Type; }
    int Page() const { return FPage; }
    QRectF Paper() const { return QRectF(QPointF(0, 0), FPaper); }
    QRectF boundingRect() const override { return Paper().adjusted(-FGap / 2, -FGap / 2, FGap / 2, FGap / 2); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override
    {
        const QRectF paper = Paper();
        const qreal shadow = FGap / 5;
        painter->fillRect(paper.translated(shadow, shadow), FView->ShadowColor());
        painter->fillRect(paper, Qt::white);
        const QRectF exposed = option->exposedRect & paper;
        if (exposed.isEmpty() || !FView->MayPaint(this))
            return;
        // The picture of the exposed part on an image of the screen's
        // pixels that says it has the printer's resolution.
        const QTransform world = painter->worldTransform();
        const QRect pixels = world.mapRect(exposed).toAlignedRect() & world.mapRect(paper).toAlignedRect();
        if (pixels.isEmpty())
            return;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage image(pixels.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        const QPrinter* printer = FEngine->Printer();
        image.setDotsPerMeterX(qRound(printer->logicalDpiX() / 0.0254));
        image.setDotsPerMeterY(qRound(printer->logicalDpiY() / 0.0254));
        {
            QPainter page(&image);
            page.setRenderHints(painter->renderHints());
            page.translate(-pixels.topLeft());
            page.setTransform(world, true);
            page.setClipRect(exposed);
            FEngine->PaintPreviewPage(page, FPage);
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawImage(pixels.topLeft(), image);
        painter->restore();
        FView->Painted(FPage);
    }

private:
    TPrintPageView* FView;
    TQtPrintPreview* FEngine;
    int FPage;
    QSizeF FPaper;
    qreal FGap;
};

TPrintPageView::TPrintPageView(TQtPrintPreview* engine, QWidget* parent)
    : QGraphicsView(parent), FEngine(engine), FScene(new QGraphicsScene(this))
{
    Q_ASSERT(FEngine);
    setScene(FScene);
    setInteractive(false);
    setDragMode(ScrollHandDrag);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setTransformationAnchor(AnchorViewCenter);
    // Fitted to the width, a scroll bar that came and went would change
    // the width it fits.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetColors(palette().color(QPalette::Dark), palette().color(QPalette::Shadow));
}

TPrintPageView::~TPrintPageView() = default;

void TPrintPageView::SetColors(const QColor& ground, const QColor& shadow)
{
    FScene->setBackgroundBrush(ground);
    setBackgroundBrush(ground);
    FShadow = shadow;
    viewport()->update();
}

qreal TPrintPageView::ScaleOf(qreal factor) const
{
    const int dpi = std::max(1, FEngine->Printer()->logicalDpiY());
    return factor * logicalDpiY() / dpi;
}

qreal TPrintPageView::zoomFactor() const
{
    return FZoomMode == CustomZoom ? FZoom : transform().m11() / ScaleOf(1);
}

void TPrintPageView::setZoomFactor(qreal factor)
{
    FZoomMode = CustomZoom;
    FZoom = std::clamp<qreal>(factor, 0.05, 16);
    const qreal scale = ScaleOf(FZoom);
    setTransform(QTransform::fromScale(scale, scale));
    Q_EMIT previewChanged();
}

void TPrintPageView::zoomIn(qreal factor) { setZoomFactor(zoomFactor() * factor); }

void TPrintPageView::zoomOut(qreal factor) { setZoomFactor(zoomFactor() / factor); }

void TPrintPageView::setZoomMode(ZoomMode mode)
{
    if (mode == CustomZoom) {
        setZoomFactor(zoomFactor());
        return;
    }
    FZoomMode = mode;
    Fit();
    Q_EMIT previewChanged();
}

void TPrintPageView::setViewMode(ViewMode mode)
{
    FViewMode = mode;
    LayOutPages();
    // All pages at once are all in sight; the other views go on fitted as
    // they were, at the current page.
    if (mode == AllPagesView)
        FZoomMode = FitInView;
    if (FZoomMode != CustomZoom)
        Fit();
    if (mode != AllPagesView)
        setCurrentPage(currentPage());
    Q_EMIT previewChanged();
}

void TPrintPageView::updatePreview()
{
    FPostponed.clear();
    FPages.clear();
    FScene->clear();
    FPainted.clear();
    const int pages = FEngine->Paginating() ? 0 : FEngine->PageCount();
    const QPrinter* printer = FEngine->Printer();
    const QSizeF paper = printer->pageLayout().fullRectPixels(printer->logicalDpiX()).size();
    const qreal gap = std::max<qreal>(1, paper.width() / 40);
    for (int page = 1; page <= pages; ++page) {
        auto* item = new TPrintPageItem(this, FEngine, page, paper, gap);
        FScene->addItem(item);
        FPages << item;
    }
    FCurrentPage = std::clamp(FCurrentPage, 1, std::max(1, pages));
    LayOutPages();
    Fit();
    if (FViewMode != AllPagesView)
        setCurrentPage(FCurrentPage);
    Q_EMIT previewChanged();
}

void TPrintPageView::LayOutPages()
{
    if (FPages.isEmpty()) {
        FScene->setSceneRect(QRectF());
        return;
    }
    const QRectF cell = FPages.first()->boundingRect();
    const int pages = int(FPages.size());
    int columns = 1, first = 0;  // the slot of page 1
    if (FViewMode == FacingPagesView) {
        columns = 2;
        first = 1;  // page 1 on its own at the right
    } else if (FViewMode == AllPagesView) {
        while (columns * columns < pages)  // a square, or near it
            ++columns;
    }
    for (int i = 0; i < pages; ++i) {
        const int slot = first + i;
        FPages[i]->setPos((slot % columns) * cell.width(), (slot / columns) * cell.height());
    }
    const int rows = (first + pages + columns - 1) / columns;
    FScene->setSceneRect(QRectF(cell.topLeft(), QSizeF(columns * cell.width(), rows * cell.height())));
}

void TPrintPageView::Fit()
{
    if (FPages.isEmpty() || FZoomMode == CustomZoom)
        return;
    const QRect view = viewport()->rect();
    if (view.width() < 2 || view.height() < 2)
        return;
    QRectF target = FPages[FCurrentPage - 1]->sceneBoundingRect();
    if (FViewMode == FacingPagesView) {
        // The current page with its partner: an odd page stands at the
        // right of its pair.
        if (FCurrentPage % 2)
            target.setLeft(target.left() - target.width());
        else
            target.setRight(target.right() + target.width());
    } else if (FViewMode == AllPagesView) {
        target = sceneRect();
    }
    // A pixel to spare: a fit that rounds over the width calls up the
    // horizontal scroll bar, which makes the view narrower than fitted.
    qreal scale = (view.width() - 1) / target.width();
    if (FZoomMode == FitInView)
        scale = std::min(scale, (view.height() - 1) / target.height());
    const bool moving = std::exchange(FMoving, true);
    setTransform(QTransform::fromScale(scale, scale));
    if (FZoomMode == FitInView)
        centerOn(target.center());
    FMoving = moving;
}

void TPrintPageView::setCurrentPage(int page)
{
    if (FPages.isEmpty())
        return;
    FCurrentPage = std::clamp(page, 1, pageCount());
    const bool moving = std::exchange(FMoving, true);
    if (FZoomMode != CustomZoom)
        Fit();
    if (FZoomMode != FitInView) {
        const TPrintPageItem* item = FPages[FCurrentPage - 1];
        const QPointF at = transform().map(item->scenePos() + item->boundingRect().topLeft());
        verticalScrollBar()->setValue(int(at.y()));
        horizontalScrollBar()->setValue(int(at.x()));
    }
    FMoving = moving;
    Q_EMIT previewChanged();
}

QRect TPrintPageView::PageRect(int page) const
{
    if (page < 1 || page > pageCount())
        return {};
    const TPrintPageItem* item = FPages[page - 1];
    return mapFromScene(item->mapToScene(item->Paper())).boundingRect();
}

int TPrintPageView::PageMostInSight() const
{
    const QRect view = viewport()->rect();
    int best = FCurrentPage;
    qint64 most = 0;
    for (QGraphicsItem* i : items(view)) {
        if (i->type() != TPrintPageItem::Type)
            continue;
        const auto* item = static_cast<TPrintPageItem*>(i);
        const QRect seen = mapFromScene(item->sceneBoundingRect()).boundingRect() & view;
        const qint64 area = qint64(seen.width()) * seen.height();
        if (area > most || (area == most && area > 0 && item->Page() < best)) {
            most = area;
            best = item->Page();
        }
    }
    return best;
}

void TPrintPageView::FollowScroll()
{
    if (FMoving || FPages.isEmpty() || FViewMode == AllPagesView)
        return;
    const int page = PageMostInSight();
    if (page != FCurrentPage) {
        FCurrentPage = page;
        Q_EMIT previewChanged();
    }
}

void TPrintPageView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    FollowScroll();
}

void TPrintPageView::resizeEvent(QResizeEvent* event)
{
    // The scroll that a new size brings is no move of the reader's: a view
    // still small before the window shows would make another page current.
    const bool moving = std::exchange(FMoving, true);
    QGraphicsView::resizeEvent(event);
    FMoving = moving;
    Refit();
}

void TPrintPageView::showEvent(QShowEvent* event)
{
    const bool moving = std::exchange(FMoving, true);
    QGraphicsView::showEvent(event);
    FMoving = moving;
    Refit();
}

void TPrintPageView::Refit()
{
    // Fitted, the view keeps to the current page.
    if (FZoomMode == CustomZoom)
        return;
    if (FViewMode == AllPagesView)
        Fit();
    else
        setCurrentPage(FCurrentPage);
}

void TPrintPageView::paintEvent(QPaintEvent* event)
{
    FDrawClock.start();
    QGraphicsView::paintEvent(event);
    // A page painted outside a draw of the view (a render of the scene)
    // has all the time it takes.
    FDrawClock.invalidate();
    if (FPostponed.isEmpty())
        return;
    // The pages this draw had no time for, in the next round; by number:
    // the pages may be renewed meanwhile.
    QList<int> pages;
    for (const TPrintPageItem* item : std::as_const(FPostponed))
        pages << item->Page();
    FPostponed.clear();
    QTimer::singleShot(0, this, [this, pages] {
        for (int page : pages)
            if (page <= pageCount())
                FPages[page - 1]->update();
    });
}

bool TPrintPageView::MayPaint(TPrintPageItem* item)
{
    // The first page of a draw always paints: each round gets further.
    if (!FDrawClock.isValid() || FDrawClock.elapsed() < kDrawBudgetMs)
        return true;
    FPostponed << item;
    return false;
}
