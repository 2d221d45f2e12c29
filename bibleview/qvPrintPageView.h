#pragma once
// The print preview's page view: the pages of the print engine
// (TQtPrintPreview) on a grey ground, each drawn only when it comes into
// sight.
//
// A page view that has every page painted whenever the pages change (Qt's
// own preview records each page as a picture first) held the window for a
// third of a second on a document of 640 pages, and longer the more pages.
// Here a page is a place in a scene, the paper's size in the printer's dots,
// and its picture is painted when the view draws that place: the engine's
// own page loop (PaintPreviewPage, the very code that prints) on an image of
// the part in sight, at the printer's resolution scaled to the screen. The
// image says it is of the printer's resolution, so that a font made for the
// page's device (the header and footer line) measures as on paper. New
// pages cost nothing until seen; a draw that has spent its time leaves the
// pages it did not reach blank and draws them in the next round, so that a
// view of many small pages fills in with the window answering.
//
// Zoom: a factor (1: actual size on this screen), or fitted to the width
// of the current page (or pair of facing pages, or all pages) or to the
// whole of it. Views: one column of pages, facing pairs (the first page on
// its own at the right, as a book opens), or all pages in a grid. The
// current page is the one that takes most of the view; moving to a page
// scrolls it to the top (fitted whole: to the middle).
//
// User-interface thread only.

#include <QColor>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QList>

class QGraphicsScene;
class TPrintPageItem;
class TQtPrintPreview;

class TPrintPageView : public QGraphicsView {
    Q_OBJECT
public:
    enum ZoomMode { CustomZoom, FitToWidth, FitInView };
    enum ViewMode { SinglePageView, FacingPagesView, AllPagesView };

    explicit TPrintPageView(TQtPrintPreview* engine, QWidget* parent = nullptr);
    ~TPrintPageView() override;

    // The pages shown: the engine's at the last updatePreview.
    int pageCount() const { return int(FPages.size()); }
    // 1-based; 0 without pages.
    int currentPage() const { return FPages.isEmpty() ? 0 : FCurrentPage; }
    void setCurrentPage(int page);

    // 1: the paper at its size on this screen.
    qreal zoomFactor() const;
    void setZoomFactor(qreal factor);
    void zoomIn(qreal factor = 1.25);
    void zoomOut(qreal factor = 1.25);
    ZoomMode zoomMode() const { return FZoomMode; }
    void setZoomMode(ZoomMode mode);
    void fitToWidth() { setZoomMode(FitToWidth); }
    void fitInView() { setZoomMode(FitInView); }

    ViewMode viewMode() const { return FViewMode; }
    void setViewMode(ViewMode mode);

    // The engine's pages anew (after PagesChanged): nothing is painted
    // until it is drawn. The current page stays, within the new count.
    void updatePreview();

    // The paper of page (1-based) in the viewport's coordinates; empty
    // for no such page.
    QRect PageRect(int page) const;

    // The ground and the pages' shadow.
    void SetColors(const QColor& ground, const QColor& shadow);
    QColor ShadowColor() const { return FShadow; }

    // The pages painted since the last updatePreview or ClearPainted, in
    // the order painted (a page once per draw that reached it).
    const QList<int>& PaintedPages() const { return FPainted; }
    void ClearPainted() { FPainted.clear(); }

    // The time a draw may spend on the pictures of pages; the pages it
    // did not reach follow in the next round.
    static constexpr int kDrawBudgetMs = 40;

Q_SIGNALS:
    // The current page, the zoom or the pages changed.
    void previewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TPrintPageItem;
    // Called by a page as it paints: false when the draw's time is spent
    // (the page is drawn in the next round).
    bool MayPaint(TPrintPageItem* item);
    void Painted(int page) { FPainted << page; }
    void LayOutPages();
    void Fit();
    // Fitted again to the view's size, at the current page.
    void Refit();
    // The scale of the view for a zoom factor, and back.
    qreal ScaleOf(qreal factor) const;
    int PageMostInSight() const;
    void FollowScroll();

    TQtPrintPreview* FEngine;
    QGraphicsScene* FScene;
    QList<TPrintPageItem*> FPages;
    QList<int> FPainted;
    QList<TPrintPageItem*> FPostponed;
    QColor FShadow = Qt::darkGray;
    ZoomMode FZoomMode = FitToWidth;
    ViewMode FViewMode = SinglePageView;
    qreal FZoom = 1;
    int FCurrentPage = 1;
    bool FMoving = false;  // a move to a page scrolls: the page stays current
    QElapsedTimer FDrawClock;
};
