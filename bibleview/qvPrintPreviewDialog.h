#pragma once
// The print engine's own preview window (dlgPrintPreview), for when no
// program window is bound (TQtPrintPreview::ShowModal): the engine's pages
// in the page view (TPrintPageView), which paints only the pages in sight,
// with a toolbar to fit the width or the whole page, zoom by a factor or a
// step in and out, turn the paper (portrait, landscape), move to the first,
// previous, next or last page or a page by its number (of the page count),
// show one column, facing pages or all pages, set the page up and print.
// While a long document is laid out the window says so and offers Cancel,
// which stops the layout and closes it; it does not print meanwhile.
//
// The page setup and the print dialog are Qt's, on the engine's printer, as
// they were in Qt's preview window this one replaces.
//
// User-interface thread only.

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class TPrintPageView;
class TQtPrintPreview;

class TPrintPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPrintPreviewDialog(TQtPrintPreview* engine, QWidget* parent = nullptr);
    ~TPrintPreviewDialog() override;

    // The zoom factors offered in the zoom box, in per cent.
    static const QList<int>& ZoomSteps();

    TPrintPageView* pageView = nullptr;
    QToolBar* toolBar = nullptr;
    QAction* actFitWidth = nullptr;
    QAction* actFitPage = nullptr;
    QComboBox* cmbZoom = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actPortrait = nullptr;
    QAction* actLandscape = nullptr;
    QAction* actFirst = nullptr;
    QAction* actPrev = nullptr;
    QLineEdit* edtPage = nullptr;
    QLabel* lblPageCount = nullptr;
    QAction* actNext = nullptr;
    QAction* actLast = nullptr;
    QAction* actSinglePage = nullptr;
    QAction* actFacingPages = nullptr;
    QAction* actAllPages = nullptr;
    QAction* actPageSetup = nullptr;
    QAction* actPrint = nullptr;
    QLabel* lblWait = nullptr;
    QPushButton* cmdCancelWait = nullptr;

    // The toolbar's commands that open a dialog of their own.
    void PageSetup();
    void PrintPages();

protected:
    void done(int r) override;

private:
    void PagesChanged();
    void ShowState();
    void SetZoomText(const QString& text);
    void SetOrientation(bool landscape);
    void Refresh();

    TQtPrintPreview* FEngine;
};
