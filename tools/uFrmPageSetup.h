#pragma once
// The "Page setup" window of printing: paper size and source, orientation,
// margins in millimetres (mirrored on even pages when asked) and the header
// and footer lines with their positions.
//
// Init fills it from a printer and section "print" of the configuration;
// the caller shows it modally and, on OK, calls Apply, which writes the
// choices into that printer and into section "print". Paper sizes are
// listed by the printer's paper codes (none for a printer without a paper
// list); of the paper sources only "Auto" is offered. Margins that leave
// less than the smallest print area (kMinPrintAreaMm) on the paper are
// refused with a message that says why.
//
// One window (frmPageSetup), made on first use. User-interface thread only.

#include <QDialog>
#include <QList>
#include <QPageSize>
#include <QSizeF>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class TMemIniFile;

class TfrmPageSetup : public QDialog {
    Q_OBJECT
public:
    // The paper-source code of "Auto", the printer choosing the bin.
    static constexpr int kSourceAuto = 7;

    explicit TfrmPageSetup(QWidget* parent = nullptr);

    // Fills the window from the printer and the store (both kept for
    // Apply); false, with empty paper lists and the other values kept,
    // when there is no printer.
    bool Init(QPrinter* printer, TMemIniFile* ini);
    // Writes the window's values into the printer and section "print".
    void Apply();
    // Closes the window with OK unless the margins leave less than the
    // smallest print area on the paper chosen: then it says so and stays.
    void accept() override;
    // The paper chosen, in millimetres, as oriented (the printer's own
    // paper when none is chosen; A4 without a printer).
    QSizeF PaperMm() const;

    QComboBox* cmbSize = nullptr;
    QComboBox* cmbSource = nullptr;
    QRadioButton* optPortrait = nullptr;
    QRadioButton* optLandscape = nullptr;
    QDoubleSpinBox* seTop = nullptr;
    QDoubleSpinBox* seBottom = nullptr;
    QDoubleSpinBox* seLeft = nullptr;
    QDoubleSpinBox* seRight = nullptr;
    QCheckBox* chkMirrorMargins = nullptr;
    QLineEdit* txtHeader = nullptr;
    QRadioButton* optHL = nullptr;
    QRadioButton* optHC = nullptr;
    QRadioButton* optHR = nullptr;
    QLineEdit* txtFooter = nullptr;
    QRadioButton* optFL = nullptr;
    QRadioButton* optFC = nullptr;
    QRadioButton* optFR = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    // The paper sizes the printer offers (PrinterPaperSizes).
    virtual QList<QPageSize> PaperSizes(const QPrinter& printer) const;

private:
    void AfterTranslate();

    QList<QPageSize> FSizes;  // the papers of cmbSize, in its order
    QPrinter* FPrinter = nullptr;
    TMemIniFile* FIni = nullptr;
    QLabel* lblTop = nullptr;
    QLabel* lblBottom = nullptr;
    QLabel* lblLeft = nullptr;
    QLabel* lblRight = nullptr;
    QLabel* lblHeader = nullptr;
    QLabel* lblFooter = nullptr;
};

// The program's page setup window, made on first use with that parent.
TfrmPageSetup* frmPageSetup(QWidget* parent);
void FreePageSetup();
