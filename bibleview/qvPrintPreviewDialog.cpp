/*
 * Puts a toolbar and a scrolling page view around a print engine that the window uses but does not
 * own. Zoom, view and page commands go to the view, while paper and print commands go to the
 * engine and its printer. Neither side updates the toolbar directly: the view answers with
 * previewChanged and the engine with PagesChanged, and both end in ShowState, which reads the
 * state back and rewrites the buttons and boxes. A change of paper passes through Refresh, which
 * has the engine lay the document out again before the pages return.
 */
#include "qvPrintPreviewDialog.h"

#include "qvPrintPageView.h"
#include "qvQtPrintPreview.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Joining a group makes the action checkable, so a command without one stays a plain push command.
// The object name is set apart from the visible caption.
QAction* AddCommand(QToolBar* bar, const QString& name, const QString& caption, QActionGroup* group = nullptr)
{
    QAction* a = bar->addAction(caption);
    a->setObjectName(name);
    if (group) {
        a->setCheckable(true);
        group->addAction(a);
    }
    return a;
}

}  // namespace

// Built once, at the first call. These are only the offered values: the box also takes typed ones,
// and Zoom in and Zoom out do not step through this list but use the view's default factor.
const QList<int>& TPrintPreviewDialog::ZoomSteps()
{
    static const QList<int> steps{10, 25, 50, 75, 100, 125, 150, 200, 400};
    return steps;
}

// Only connections that have this window as receiver or context are cut. The engine is among the
// senders because it is not a child of the window and goes on after it.
TPrintPreviewDialog::~TPrintPreviewDialog()
{
    // The boxes of the tool bar lose the focus as they go and say so (an
    // edited zoom or page number is taken then): not to this window, whose
    // own part is gone by then.
    for (QObject* sender : {static_cast<QObject*>(cmbZoom), static_cast<QObject*>(cmbZoom->lineEdit()),
                            static_cast<QObject*>(edtPage), static_cast<QObject*>(pageView),
                            static_cast<QObject*>(FEngine)})
        if (sender)
            disconnect(sender, nullptr, this, nullptr);
}

// The engine must not be null and must outlive the window. All signals are connected before the
// first PagesChanged at the end, so nothing the view reports from then on is missed.
TPrintPreviewDialog::TPrintPreviewDialog(TQtPrintPreview* engine, QWidget* parent) : QDialog(parent), FEngine(engine)
{
    Q_ASSERT(FEngine);
    setObjectName(u"dlgPrintPreview"_s);
    setWindowTitle(u"Print preview"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(900, 700);

    toolBar = new QToolBar(this);
    toolBar->setObjectName(u"tbPreview"_s);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* fit = new QActionGroup(this);
    // Both fit commands may be off at once: under a custom zoom factor the view is in neither fit
    // mode, and ShowState then clears both.
    fit->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    actFitWidth = AddCommand(toolBar, u"actFitWidth"_s, u"Fit width"_s, fit);
    actFitPage = AddCommand(toolBar, u"actFitPage"_s, u"Fit page"_s, fit);
    cmbZoom = new QComboBox(toolBar);
    cmbZoom->setObjectName(u"cmbZoom"_s);
    cmbZoom->setEditable(true);
    // Without this, Return on a typed factor would add it to the list of steps.
    cmbZoom->setInsertPolicy(QComboBox::NoInsert);
    for (int step : ZoomSteps())
        cmbZoom->addItem(u"%1%"_s.arg(step));
    toolBar->addWidget(cmbZoom);
    actZoomIn = AddCommand(toolBar, u"actZoomIn"_s, u"Zoom in"_s);
    actZoomOut = AddCommand(toolBar, u"actZoomOut"_s, u"Zoom out"_s);
    toolBar->addSeparator();
    auto* orientation = new QActionGroup(this);
    actPortrait = AddCommand(toolBar, u"actPortrait"_s, u"Portrait"_s, orientation);
    actLandscape = AddCommand(toolBar, u"actLandscape"_s, u"Landscape"_s, orientation);
    toolBar->addSeparator();
    actFirst = AddCommand(toolBar, u"actFirst"_s, u"First"_s);
    actPrev = AddCommand(toolBar, u"actPrev"_s, u"Previous"_s);
    edtPage = new QLineEdit(toolBar);
    edtPage->setObjectName(u"edtPage"_s);
    edtPage->setAlignment(Qt::AlignRight);
    // The range of 1 to 1 only holds until ShowState sets it from the page count. ShowState casts
    // this validator back to QIntValidator, so its type must not change alone.
    edtPage->setValidator(new QIntValidator(1, 1, edtPage));
    edtPage->setMaximumWidth(edtPage->fontMetrics().horizontalAdvance(u"000000"_s) + 12);
    toolBar->addWidget(edtPage);
    lblPageCount = new QLabel(toolBar);
    lblPageCount->setObjectName(u"lblPageCount"_s);
    toolBar->addWidget(lblPageCount);
    actNext = AddCommand(toolBar, u"actNext"_s, u"Next"_s);
    actLast = AddCommand(toolBar, u"actLast"_s, u"Last"_s);
    toolBar->addSeparator();
    auto* views = new QActionGroup(this);
    actSinglePage = AddCommand(toolBar, u"actSinglePage"_s, u"Single page"_s, views);
    actFacingPages = AddCommand(toolBar, u"actFacingPages"_s, u"Facing pages"_s, views);
    actAllPages = AddCommand(toolBar, u"actAllPages"_s, u"All pages"_s, views);
    toolBar->addSeparator();
    actPageSetup = AddCommand(toolBar, u"actPageSetup"_s, u"Page setup..."_s);
    actPrint = AddCommand(toolBar, u"actPrint"_s, u"Print..."_s);

    // While a long document is laid out: what the window waits for, and
    // the way out.
    auto* waitRow = new QHBoxLayout;
    waitRow->setContentsMargins(6, 0, 6, 0);
    lblWait = new QLabel(u"Laying out the pages..."_s, this);
    lblWait->setObjectName(u"lblWait"_s);
    cmdCancelWait = new QPushButton(u"Cancel"_s, this);
    cmdCancelWait->setObjectName(u"cmdCancelWait"_s);
    // Push buttons in a dialog are auto-default, so Return in the zoom or page box could press
    // Cancel and close the window during a layout.
    cmdCancelWait->setAutoDefault(false);
    waitRow->addWidget(lblWait);
    waitRow->addWidget(cmdCancelWait);
    waitRow->addStretch(1);

    pageView = new TPrintPageView(FEngine, this);
    pageView->setObjectName(u"pageView"_s);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(toolBar);
    box->addLayout(waitRow);
    box->addWidget(pageView, 1);

    connect(actFitWidth, &QAction::triggered, pageView, &TPrintPageView::fitToWidth);
    connect(actFitPage, &QAction::triggered, pageView, &TPrintPageView::fitInView);
    connect(actZoomIn, &QAction::triggered, pageView, [this] { pageView->zoomIn(); });
    connect(actZoomOut, &QAction::triggered, pageView, [this] { pageView->zoomOut(); });
    // A choice from the list arrives by textActivated, typed text by editingFinished; both are
    // parsed in SetZoomText.
    connect(cmbZoom, &QComboBox::textActivated, this, &TPrintPreviewDialog::SetZoomText);
    connect(cmbZoom->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { SetZoomText(cmbZoom->lineEdit()->text()); });
    connect(actPortrait, &QAction::triggered, this, [this] { SetOrientation(false); });
    connect(actLandscape, &QAction::triggered, this, [this] { SetOrientation(true); });
    connect(actFirst, &QAction::triggered, pageView, [this] { pageView->setCurrentPage(1); });
    connect(actPrev, &QAction::triggered, pageView, [this] { pageView->setCurrentPage(pageView->currentPage() - 1); });
    connect(actNext, &QAction::triggered, pageView, [this] { pageView->setCurrentPage(pageView->currentPage() + 1); });
    connect(actLast, &QAction::triggered, pageView, [this] { pageView->setCurrentPage(pageView->pageCount()); });
    connect(edtPage, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int page = edtPage->text().toInt(&ok);
        // Cleared before ShowState, which leaves a modified box alone; this way the typed text
        // gives way to the page actually reached.
        edtPage->setModified(false);
        if (ok)
            pageView->setCurrentPage(page);
        ShowState();
    });
    connect(actSinglePage, &QAction::triggered, pageView,
            [this] { pageView->setViewMode(TPrintPageView::SinglePageView); });
    connect(actFacingPages, &QAction::triggered, pageView,
            [this] { pageView->setViewMode(TPrintPageView::FacingPagesView); });
    connect(actAllPages, &QAction::triggered, pageView, [this] { pageView->setViewMode(TPrintPageView::AllPagesView); });
    connect(actPageSetup, &QAction::triggered, this, &TPrintPreviewDialog::PageSetup);
    connect(actPrint, &QAction::triggered, this, &TPrintPreviewDialog::PrintPages);
    // Rejecting leads to done, and the layout is stopped there.
    connect(cmdCancelWait, &QPushButton::clicked, this, &QDialog::reject);
    connect(pageView, &TPrintPageView::previewChanged, this, &TPrintPreviewDialog::ShowState);
    // A long document's pages come once its layout in steps is whole.
    connect(FEngine, &TQtPrintPreview::PagesChanged, this, &TPrintPreviewDialog::PagesChanged);

    // setChecked does not emit triggered, so this only matches the view's initial mode. ShowState
    // never touches the three view commands; their group keeps them exclusive.
    actSinglePage->setChecked(true);
    pageView->fitToWidth();
    // The engine may have its pages already, or be in the middle of a layout, with no further
    // signal due for the state it is in now.
    PagesChanged();
    // The keys scroll the pages, not the zoom box, at first.
    pageView->setFocus();
}

// Asks the engine whether it is still laying out, since a count of 0 alone does not tell. The view
// takes the new pages before ShowState, which reads the count from the view.
void TPrintPreviewDialog::PagesChanged()
{
    const bool waiting = FEngine->Paginating();
    lblWait->setVisible(waiting);
    cmdCancelWait->setVisible(waiting);
    actPrint->setEnabled(!waiting);
    pageView->updatePreview();
    ShowState();
}

// Keeps no state of its own, so it may be called after any change, even one that was refused.
// Without pages the current page is 0, which turns all four page commands off and empties the page
// box.
void TPrintPreviewDialog::ShowState()
{
    const int pages = pageView->pageCount();
    // The lower bound of 1 keeps the range valid when there are no pages.
    static_cast<QIntValidator*>(const_cast<QValidator*>(edtPage->validator()))->setRange(1, std::max(1, pages));
    // What the reader is typing stays until it is taken.
    if (!edtPage->isModified())
        edtPage->setText(pages > 0 ? QString::number(pageView->currentPage()) : QString());
    lblPageCount->setText(u"/ %1"_s.arg(pages));
    const int page = pageView->currentPage();
    actFirst->setEnabled(page > 1);
    actPrev->setEnabled(page > 1);
    actNext->setEnabled(page > 0 && page < pages);
    actLast->setEnabled(page > 0 && page < pages);
    actFitWidth->setChecked(pageView->zoomMode() == TPrintPageView::FitToWidth);
    actFitPage->setChecked(pageView->zoomMode() == TPrintPageView::FitInView);
    if (!cmbZoom->lineEdit()->isModified()) {
        const QSignalBlocker quiet(cmbZoom);
        // Rounded to a tenth of a per cent: a factor of 0.8333 gives 833, then 83.3, shown as
        // "83.3%"; a factor of 1 shows as "100%".
        cmbZoom->setEditText(u"%1%"_s.arg(qRound(pageView->zoomFactor() * 1000) / 10.0));
    }
    // Read from the printer each time, because the page setup and print dialogs can turn the paper
    // too.
    const bool landscape = FEngine->Printer()->pageLayout().orientation() == QPageLayout::Landscape;
    actLandscape->setChecked(landscape);
    actPortrait->setChecked(!landscape);
}

// Takes the number with or without a per cent sign and blanks: " 125 % " becomes "125 %", then
// "125 ", then a factor of 1.25. Text that is no number, or not above 0, leaves the zoom as it is,
// and ShowState puts the real factor back in the box.
void TPrintPreviewDialog::SetZoomText(const QString& text)
{
    QString number = text.trimmed();
    if (number.endsWith(u'%'))
        number.chop(1);
    cmbZoom->lineEdit()->setModified(false);
    bool ok = false;
    const double percent = number.trimmed().toDouble(&ok);
    if (ok && percent > 0)
        pageView->setZoomFactor(percent / 100);
    ShowState();
}

// The engine returns false, with no signal sent, when it holds no document, as while a long one is
// still being copied; the window then updates itself. Otherwise PagesChanged has already been
// emitted, with 0 pages if the layout goes on in steps.
void TPrintPreviewDialog::Refresh()
{
    // The document laid out again on the printer as it is now (in steps
    // when long); PagesChanged brings the pages.
    if (!FEngine->DoPrintPreview(nullptr, true, false))
        PagesChanged();
}

// Lays out again only on a real change, so a click on the orientation already set costs nothing.
// The final ShowState shows what the printer took, should it have refused.
void TPrintPreviewDialog::SetOrientation(bool landscape)
{
    const QPageLayout::Orientation want = landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (FEngine->Printer()->pageLayout().orientation() != want) {
        FEngine->Printer()->setPageOrientation(want);
        Refresh();
    }
    ShowState();
}

void TPrintPreviewDialog::PageSetup()
{
    QPageSetupDialog setup(FEngine->Printer(), this);
    if (setup.exec() == QDialog::Accepted)
        Refresh();
    ShowState();
}

void TPrintPreviewDialog::PrintPages()
{
    // Checked here as well as by disabling the action, since this method is public.
    if (FEngine->Paginating())
        return;
    QPrintDialog dialog(FEngine->Printer(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // Lays the document out for the printer's present paper in one go and emits no signal,
        // which is why the pages are fetched by hand below.
        FEngine->Print(FEngine->Printer());
    }
    // The print dialog may have chosen other paper: the pages as they
    // were printed.
    PagesChanged();
}

// Accepting, rejecting and closing the window all pass through here. Cancelling drops the engine's
// document only while a layout is under way; a finished one stays.
void TPrintPreviewDialog::done(int r)
{
    // A layout still in steps is of no use once the window is gone.
    FEngine->CancelPagination();
    QDialog::done(r);
}
