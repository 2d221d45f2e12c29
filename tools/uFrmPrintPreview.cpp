/*
 * Previews a text document page by page and prints it. The engine FEngine holds the document, its
 * layout and the preview's printer; the page view RVpp draws from the engine, and the controls
 * around it either change engine settings or move the view. A caller loads a document with
 * DoPrintPreview and then calls ShowModal, which returns at once if nothing was loaded. When the
 * layout changes, the engine's PagesChanged signal rebuilds the page list and shows page 1. Zoom,
 * view and window position are read from the configuration on opening and written back in done.
 */
#include "uFrmPrintPreview.h"

#include "bsPolyglotUn.h"
#include "qvDockManager.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvPrintPageView.h"
#include "qvPrintSettings.h"
#include "qvQtColors.h"
#include "qvQtPrintPreview.h"
#include "uDataMod.h"
#include "uFrmPageSetup.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
// The print support's headers by their module path: this library does not
// take the print support's include folders.
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Cleared by Qt when the window is destroyed, also by its parent, so frmPrintPreviewWindow can
// tell that it must make another.
QPointer<TfrmPrintPreview> g_frmPrintPreview;

// The same section holds the page setup's values, so the entries written here must not reuse its
// names.
const QString kSection = TPrintPageSettings::INI_SECTION;

QAction* AddCommand(QToolBar* bar, const QString& name, const QString& caption)
{
    QAction* a = bar->addAction(caption);
    a->setObjectName(name);
    return a;
}

}  // namespace

// The order matters: the engine exists before the page view that takes it, and the widgets exist
// before the translator runs. The starting view is set last, since it needs both RVpp and the zoom
// actions.
TfrmPrintPreview::TfrmPrintPreview(TMemIniFile* ini, QWidget* parent) : QDialog(parent), FIni(ini)
{
    setObjectName(u"frmPrintPreviewWindow"_s);
    setWindowTitle(u"Print preview"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(800, 700);

    FEngine = new TQtPrintPreview(this);
    FEngine->SetIni(FIni);
    // Without a store or an entry the Bible's header and footer are on. The check box made further
    // down takes its state from the engine, so this has to come first.
    FEngine->SetBibleHeaderFooter(!FIni || FIni->ReadBool(kSection, u"bible.header.footer"_s, true));

    tbPreview = new QToolBar(this);
    tbPreview->setObjectName(u"tbPreview"_s);
    tbPreview->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cmdPrint = AddCommand(tbPreview, u"cmdPrint"_s, u"Print..."_s);
    cmdPageSetup = AddCommand(tbPreview, u"cmdPageSetup"_s, u"Page setup..."_s);
    tbPreview->addSeparator();
    cmdZoom100 = AddCommand(tbPreview, u"cmdZoom100"_s, u"100%"_s);
    cmdZoomPageWidth = AddCommand(tbPreview, u"cmdZoomPageWidth"_s, u"Page width"_s);
    cmdZoomWholePage = AddCommand(tbPreview, u"cmdZoomWholePage"_s, u"Whole page"_s);
    // An action group is exclusive by default: checking one zoom action unchecks the other two,
    // and SetView has to check just the one it wants.
    auto* zoom = new QActionGroup(this);
    zoom->setObjectName(u"grpZoom"_s);
    for (QAction* a : {cmdZoom100, cmdZoomPageWidth, cmdZoomWholePage}) {
        a->setCheckable(true);
        zoom->addAction(a);
    }
    tbPreview->addSeparator();
    cmdFirst = AddCommand(tbPreview, u"cmdFirst"_s, u"First"_s);
    cmdPrev = AddCommand(tbPreview, u"cmdPrev"_s, u"Previous"_s);
    cmbPages = new QComboBox(tbPreview);
    cmbPages->setObjectName(u"cmbPages"_s);
    cmbPages->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tbPreview->addWidget(cmbPages);
    cmdNext = AddCommand(tbPreview, u"cmdNext"_s, u"Next"_s);
    cmdLast = AddCommand(tbPreview, u"cmdLast"_s, u"Last"_s);
    tbPreview->addSeparator();
    cmdClose = AddCommand(tbPreview, u"cmdClose"_s, u"Close"_s);

    // The font size, the selection and the Bible's sections below the
    // toolbar.
    auto* options = new QHBoxLayout;
    auto* lblSize = new QLabel(u"Font size:"_s, this);
    lblSize->setObjectName(u"lblFontSize"_s);
    trackBar = new QSlider(Qt::Horizontal, this);
    trackBar->setObjectName(u"trackBar"_s);
    // DoPrintPreview clamps the stored offset to the same -5 to 20; the two ranges must be changed
    // together.
    trackBar->setRange(-5, 20);
    trackBar->setPageStep(4);
    trackBar->setSingleStep(1);
    trackBar->setTickPosition(QSlider::TicksBelow);
    trackBar->setTickInterval(1);
    trackBar->setMinimumWidth(160);
    lblSize->setBuddy(trackBar);
    chkSelection = new QCheckBox(u"Print selection"_s, this);
    chkSelection->setObjectName(u"chkSelection"_s);
    chkSelection->setEnabled(false);
    chkBHeaderFooter = new QCheckBox(u"Bible header/footer"_s, this);
    chkBHeaderFooter->setObjectName(u"chkBHeaderFooter"_s);
    chkBHeaderFooter->setChecked(FEngine->BibleHeaderFooter());
    options->addWidget(lblSize);
    options->addWidget(trackBar);
    options->addSpacing(12);
    options->addWidget(chkSelection);
    options->addWidget(chkBHeaderFooter);
    options->addStretch(1);
    // While a long document is laid out: what the window waits for, and
    // the way out.
    lblWait = new QLabel(u"Laying out the pages..."_s, this);
    lblWait->setObjectName(u"lblWait"_s);
    cmdCancelWait = new QPushButton(u"Cancel"_s, this);
    cmdCancelWait->setObjectName(u"cmdCancelWait"_s);
    // A push button in a dialog is otherwise an automatic default, and pressing Enter during the
    // layout could close the window.
    cmdCancelWait->setAutoDefault(false);
    options->addWidget(lblWait);
    options->addWidget(cmdCancelWait);
    // Hidden until PagesChanged finds the engine still at work on the layout.
    lblWait->hide();
    cmdCancelWait->hide();

    RVpp = new TPrintPageView(FEngine, this);
    RVpp->setObjectName(u"RVpp"_s);
    // The pages on the skin's toolbar colour, a shade darker, their shadow
    // darker still; the mouse wheel moves 15 pixels a step.
    RVpp->SetColors(ToQColor(GlobalSkins::Lighten(g_clSknToolbarItem, -10)),
                    ToQColor(GlobalSkins::Lighten(g_clSknToolbarItem, -20)));
    RVpp->verticalScrollBar()->setSingleStep(15);
    RVpp->horizontalScrollBar()->setSingleStep(15);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(tbPreview);
    auto* optionsRow = new QWidget(this);
    optionsRow->setLayout(options);
    options->setContentsMargins(6, 0, 6, 0);
    box->addWidget(optionsRow);
    box->addWidget(RVpp, 1);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();

    // Keeps the page list in step when the view itself moves to another page. Pages count from 1
    // and list entries from 0, so page 3 selects entry 2.
    connect(RVpp, &TPrintPageView::previewChanged, this, [this] {
        const QSignalBlocker quiet(cmbPages);
        cmbPages->setCurrentIndex(RVpp->currentPage() - 1);
    });
    connect(FEngine, &TQtPrintPreview::PagesChanged, this, &TfrmPrintPreview::PagesChanged);
    connect(cmdPrint, &QAction::triggered, this, &TfrmPrintPreview::cmdPrintClick);
    connect(cmdPageSetup, &QAction::triggered, this, &TfrmPrintPreview::cmdPageSetupClick);
    connect(cmdZoom100, &QAction::triggered, this, [this] { SetView(0); });
    connect(cmdZoomPageWidth, &QAction::triggered, this, [this] { SetView(1); });
    connect(cmdZoomWholePage, &QAction::triggered, this, [this] { SetView(2); });
    connect(cmdFirst, &QAction::triggered, this, [this] { GoToPage(1); });
    // No check for the first or last page is needed here: on page 1 this asks for page 0, which
    // GoToPage brings back to 1.
    connect(cmdPrev, &QAction::triggered, this, [this] { GoToPage(RVpp->currentPage() - 1); });
    connect(cmdNext, &QAction::triggered, this, [this] { GoToPage(RVpp->currentPage() + 1); });
    connect(cmdLast, &QAction::triggered, this, [this] { GoToPage(RVpp->pageCount()); });
    // activated is sent for the reader's choice and not for an index set by code, so updating the
    // list does not turn pages.
    connect(cmbPages, &QComboBox::activated, this, [this](int index) { GoToPage(index + 1); });
    connect(cmdClose, &QAction::triggered, this, &QDialog::reject);
    // Cancelling the wait closes the whole window; reject leads to done, which stops the layout.
    connect(cmdCancelWait, &QPushButton::clicked, this, &QDialog::reject);
    connect(trackBar, &QSlider::valueChanged, FEngine, [this](int value) { FEngine->SetSizeOffset(value); });
    // clicked, unlike toggled, is not sent by setChecked. Code can therefore set both check boxes
    // without loading the document again, and must call the handler itself when it wants that, as
    // FormShow does.
    connect(chkSelection, &QCheckBox::clicked, this, &TfrmPrintPreview::chkSelectionClick);
    connect(chkBHeaderFooter, &QCheckBox::clicked, this, &TfrmPrintPreview::chkBHeaderFooterClick);
    SetView(1);
}

TfrmPrintPreview::~TfrmPrintPreview() = default;

// The box is hidden along with the lines but keeps its state, which done still writes to the
// store.
void TfrmPrintPreview::SetShowHeaderFooter(bool show)
{
    FEngine->SetShowHeaderFooter(show);
    chkBHeaderFooter->setVisible(show);
}

void TfrmPrintPreview::SetHeaderFooterFont(const QFont& font) { FEngine->SetHeaderFooterFont(font); }

// A new document (refreshOnly off, rv given) brings the slider and the check boxes to a fresh
// state. A refresh leaves them, and the remembered cell colour choice, as they are.
bool TfrmPrintPreview::DoPrintPreview(QTextEdit* rv, bool refreshOnly, bool resetTableCellsBackColor)
{
    // Remembered for Reload, which runs later without the caller's argument.
    if (!refreshOnly)
        FResetTableCellsBackColor = resetTableCellsBackColor;
    if (!refreshOnly && rv) {
        // The slider as the reader left it, taken by the load below.
        const int zoom = FIni ? std::clamp(FIni->ReadInteger(kSection, u"zoom"_s, 0), -5, 20) : 0;
        {
            // Without the blocker the slider's valueChanged would set the offset in the engine
            // once more, by the route meant for the reader's own changes.
            const QSignalBlocker quiet(trackBar);
            trackBar->setValue(zoom);
        }
        FEngine->SetSizeOffset(zoom, true);
    }
    const bool ok = FEngine->DoPrintPreview(rv, refreshOnly, resetTableCellsBackColor);
    if (!refreshOnly && rv) {
        // Whether there is a selection is known only after the load, so the box is brought up to
        // date from the engine here.
        const QSignalBlocker quiet(chkSelection);
        chkSelection->setEnabled(FEngine->SelectionAvailable());
        chkSelection->setChecked(FEngine->PrintSelection());
        // The Bible's header and footer cannot be switched while just the selection is shown;
        // chkSelectionClick keeps the same rule.
        chkBHeaderFooter->setEnabled(!chkSelection->isChecked());
    }
    return ok;
}

// Runs on the engine's signal, during a layout in steps as well as after it, and rebuilds the page
// list from nothing. Printing stays disabled while the engine is still paginating.
void TfrmPrintPreview::PagesChanged(int pages)
{
    const bool waiting = FEngine->Paginating();
    lblWait->setVisible(waiting);
    cmdCancelWait->setVisible(waiting);
    cmdPrint->setEnabled(!waiting);
    // Clearing and filling the list changes its current index several times; none of that should
    // be announced.
    const QSignalBlocker quiet(cmbPages);
    cmbPages->clear();
    // The number replaces %d wherever the translated text has it. replace changes the string in
    // place, hence the copy of format for each page.
    const QString format = _rcw(u"rc_pp_pagenum"_s);
    for (int page = 1; page <= pages; ++page)
        cmbPages->addItem(QString(format).replace(u"%d"_s, QString::number(page)));
    // The page view keeps the page it showed while it renews; page 1 then.
    // Renewed, it paints nothing until it draws the pages in sight.
    RVpp->updatePreview();
    RVpp->setCurrentPage(1);
    // With no pages the list is empty and -1 is its only fitting index.
    cmbPages->setCurrentIndex(pages > 0 ? 0 : -1);
}

// The common way for the buttons and the page list to change page. It brings the number into
// range: page 12 of 10 becomes 10.
void TfrmPrintPreview::GoToPage(int page)
{
    // std::clamp needs a lower bound that is not above the upper one, so a view without pages must
    // leave before it.
    const int pages = RVpp->pageCount();
    if (pages < 1)
        return;
    page = std::clamp(page, 1, pages);
    RVpp->setCurrentPage(page);
    const QSignalBlocker quiet(cmbPages);
    cmbPages->setCurrentIndex(page - 1);
}

// Goes to the engine directly and not through this class's DoPrintPreview, which would be the
// place where stored slider values come in. The null source stands for the document loaded before.
void TfrmPrintPreview::Reload()
{
    FEngine->DoPrintPreview(nullptr, false, FResetTableCellsBackColor);
}

void TfrmPrintPreview::chkSelectionClick()
{
    // Set at once from the box, before the reload, so the two options agree while the pages are
    // laid out.
    chkBHeaderFooter->setEnabled(!chkSelection->isChecked());
    FEngine->SetPrintSelection(chkSelection->isChecked());
    Reload();
}

void TfrmPrintPreview::chkBHeaderFooterClick()
{
    FEngine->SetBibleHeaderFooter(chkBHeaderFooter->isChecked());
    Reload();
}

// The inverse of SetView, giving the number that done stores. Any custom zoom factor counts as 0,
// so a page left at another factor opens at 100% the next time.
int TfrmPrintPreview::View() const
{
    if (RVpp->zoomMode() == TPrintPageView::CustomZoom)
        return 0;
    return RVpp->zoomMode() == TPrintPageView::FitToWidth ? 1 : 2;
}

// Sets the view and checks the matching action. setChecked does not send triggered, so the
// actions' connections do not call back into this method. Numbers other than 0 and 2 mean page
// width.
void TfrmPrintPreview::SetView(int view)
{
    switch (view) {
    case 0:
        RVpp->setZoomFactor(1.0);  // leaves the fitting modes
        cmdZoom100->setChecked(true);
        break;
    case 2:
        RVpp->fitInView();
        cmdZoomWholePage->setChecked(true);
        break;
    default:
        RVpp->fitToWidth();
        cmdZoomPageWidth->setChecked(true);
        break;
    }
}

// Prints through the data module's print dialog when there is one, otherwise through a dialog of
// its own. The engine lays the document out for the chosen printer and afterwards again for the
// preview's, so the window goes on showing its own pages.
void TfrmPrintPreview::cmdPrintClick()
{
    QPrintDialog* dialog = dataMod ? dataMod->printDialog() : nullptr;
    // Declared before the dialog on purpose: locals are destroyed in reverse order, so the dialog
    // goes before the printer it points to.
    std::unique_ptr<QPrinter> ownPrinter;
    std::unique_ptr<QPrintDialog> ownDialog;
    if (!dialog) {
        ownPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        ownDialog = std::make_unique<QPrintDialog>(ownPrinter.get(), this);
        dialog = ownDialog.get();
    }
    QPrinter* printer = dialog->printer();
    // The paper and orientation of the page setup.
    printer->setPageLayout(FEngine->Printer()->pageLayout());
    // An empty layout still gives the dialog a proper range of 1 to 1.
    const int pages = std::max(1, FEngine->PageCount());
    const bool selection = chkSelection->isChecked();
    dialog->setMinMax(1, pages);
    dialog->setFromTo(1, pages);
    // The preview's check box decides between selection and pages; the dialog offers a page range
    // only when the whole document is shown.
    dialog->setOption(QAbstractPrintDialog::PrintSelection, selection);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, !selection);
    dialog->setPrintRange(selection ? QAbstractPrintDialog::Selection : QAbstractPrintDialog::AllPages);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // The dialog keeps the paper it had at an earlier print and sets it on
    // its printer when accepted; the pages are those of the page setup.
    printer->setPageLayout(FEngine->Printer()->pageLayout());
    // Everything is printed unless the dialog was accepted with a page range. An end before the
    // start is raised to it: from 5 to 3 prints page 5 alone.
    int from = 1, to = pages;
    if (!selection && dialog->printRange() == QAbstractPrintDialog::PageRange && dialog->fromPage() > 0) {
        from = dialog->fromPage();
        to = std::max(from, dialog->toPage());
    }
    // Copies and collation are the printer's, as the dialog left them.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    FEngine->Print(printer, from, to);
    // The layout follows the preview's printer again.
    FEngine->Paginate(FEngine->Printer());
    // Asks for a repaint, as the layout under the view was made anew.
    RVpp->viewport()->update();
}

// The setup window works on the preview's own printer, so its Apply changes the paper that the
// next layout uses. A failed Init or a cancelled window ends here with nothing to lay out again.
void TfrmPrintPreview::cmdPageSetupClick()
{
    TfrmPageSetup* setup = frmPageSetup(this);
    if (!setup || !setup->Init(FEngine->Printer(), FIni))
        return;
    if (setup->exec() != QDialog::Accepted)
        return;
    setup->Apply();
    // New paper, margins or lines: the document again, with the slider's
    // offset (the load applies it).
    Reload();
}

// Restores what done stored. It runs at each showing, as the window is reused and the store may
// have changed since it was made.
void TfrmPrintPreview::FormShow()
{
    LoadFormPosition(this, FIni, kSection, true);
    const int view = FIni ? FIni->ReadInteger(kSection, u"view"_s, 1) : 1;
    // The view falls back to page width for a stored number outside 0 to 2.
    SetView(view == 0 || view == 2 ? view : 1);
    const bool sections = !FIni || FIni->ReadBool(kSection, u"bible.header.footer"_s, true);
    // Compared first, because the handler loads the document again; an unchanged setting saves
    // that second layout.
    if (chkBHeaderFooter->isChecked() != sections) {
        chkBHeaderFooter->setChecked(sections);
        chkBHeaderFooterClick();
    }
}

void TfrmPrintPreview::ShowModal(QWidget* /*parent*/)
{
    // A long document may still be in the middle of its layout when the window opens, so a running
    // pagination counts as something to show.
    if (!FEngine->Document() && !FEngine->Paginating())
        return;
    FormShow();
    exec();
}

// Accepting and rejecting both end here, so the layout is stopped and the settings are stored
// whichever way the window is closed.
void TfrmPrintPreview::done(int r)
{
    // A layout still in steps is of no use once the window is gone.
    FEngine->CancelPagination();
    if (FIni) {
        SaveFormPosition(this, FIni, kSection);
        SpTBIniSavePositionsDataEx(this, FIni, u"print."_s, false, IN_SEPARATE_SECTION);
        // DoPrintPreview reads this offset for the next new document, and FormShow reads the view
        // stored after it.
        FIni->WriteInteger(kSection, u"zoom"_s, trackBar->value());
        FIni->WriteInteger(kSection, u"view"_s, View());
        FIni->WriteBool(kSection, u"bible.header.footer"_s, chkBHeaderFooter->isChecked());
    }
    QDialog::done(r);
}

// ini and parent are used only when the window is made; while it exists, a call with others
// returns it unchanged.
TfrmPrintPreview* frmPrintPreviewWindow(QWidget* parent, TMemIniFile* ini)
{
    if (!g_frmPrintPreview) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        g_frmPrintPreview = new TfrmPrintPreview(ini, parent);
        QApplication::restoreOverrideCursor();
    }
    return g_frmPrintPreview;
}

// Harmless when no window exists, and the pointer is null afterwards, so a later call can make a
// new one.
void FreePrintPreview() { delete g_frmPrintPreview.data(); }
