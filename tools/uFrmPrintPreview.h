#pragma once
// The print preview window "Print preview": the pages of the print engine
// (TQtPrintPreview) in a page view, with the toolbar to print, set up the
// page, zoom and move between pages, the font-size slider and the choices
// "Print selection" and "Bible header/footer".
//
// One window (frmPrintPreviewWindow), made on first use and kept until the
// program ends; every view that prints goes through it (TPrintPreview).
// The engine keeps the object name "frmPrintPreview"; the window is
// "frmPrintPreviewWindow".
//
// Kept in section "print" of the configuration: the window's place, the
// slider ("zoom"), the zoom kind ("view": 0 actual size, 1 page width, 2
// whole page) and "bible.header.footer", written when the window closes;
// the page settings the engine reads (qvPrintSettings.h).
//
// A long document is copied and laid out off the way (TQtPrintPreview):
// meanwhile the window shows no pages, says it lays them out, offers Cancel
// (which closes it) and does not print.
//
// User-interface thread only.

#include "qvStudyToolServices.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QPrinter;
class QSlider;
class QToolBar;
class TMemIniFile;
class TPrintPageView;
class TQtPrintPreview;

class TfrmPrintPreview : public QDialog, public TPrintPreview {
    Q_OBJECT
public:
    explicit TfrmPrintPreview(TMemIniFile* ini, QWidget* parent = nullptr);
    ~TfrmPrintPreview() override;

    // ---- TPrintPreview ----
    // Also shows or hides the "Bible header/footer" box.
    void SetShowHeaderFooter(bool show) override;
    void SetHeaderFooterFont(const QFont& font) override;
    // A new source offers "Print selection" only when it has a selection
    // (and then chooses it) and sets the slider to "zoom".
    bool DoPrintPreview(QTextEdit* rv, bool refreshOnly, bool resetTableCellsBackColor) override;
    void ShowModal(QWidget* parent) override;

    TQtPrintPreview* Engine() const { return FEngine; }

    // The toolbar's commands.
    void cmdPrintClick();
    void cmdPageSetupClick();
    void GoToPage(int page);
    // The boxes, as a click on them.
    void chkSelectionClick();
    void chkBHeaderFooterClick();

    // The pages, each painted when it comes into sight.
    TPrintPageView* RVpp = nullptr;
    QToolBar* tbPreview = nullptr;
    QAction* cmdPrint = nullptr;
    QAction* cmdPageSetup = nullptr;
    QAction* cmdZoom100 = nullptr;
    QAction* cmdZoomPageWidth = nullptr;
    QAction* cmdZoomWholePage = nullptr;
    QAction* cmdFirst = nullptr;
    QAction* cmdPrev = nullptr;
    QAction* cmdNext = nullptr;
    QAction* cmdLast = nullptr;
    QComboBox* cmbPages = nullptr;
    QAction* cmdClose = nullptr;
    QSlider* trackBar = nullptr;
    QCheckBox* chkSelection = nullptr;
    QCheckBox* chkBHeaderFooter = nullptr;
    // Shown while a long document is laid out in steps; Cancel closes.
    QLabel* lblWait = nullptr;
    QPushButton* cmdCancelWait = nullptr;

protected:
    void done(int r) override;

private:
    void FormShow();
    void PagesChanged(int pages);
    void Reload();
    int View() const;
    void SetView(int view);

    TMemIniFile* FIni = nullptr;
    TQtPrintPreview* FEngine = nullptr;
    bool FResetTableCellsBackColor = false;
};

// The window, made on first use (hourglass meanwhile) over parent with the
// configuration ini; freed by FreePrintPreview.
TfrmPrintPreview* frmPrintPreviewWindow(QWidget* parent, TMemIniFile* ini);
void FreePrintPreview();
