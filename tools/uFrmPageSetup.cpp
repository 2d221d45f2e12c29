/*
 * Shows a printer's page settings, lets the reader edit them and hands them back to that printer
 * and the configuration. The constructor builds the controls; Init must run before the window is
 * shown, as it loads them and keeps the printer and store pointers that Apply uses later. OK goes
 * through accept, which measures the margins against the paper from PaperMm and closes the window
 * when enough room is left. Apply is a separate step for the caller, so cancelling leaves printer
 * and store untouched. FSizes and cmbSize run in parallel: an index in one is the index in the
 * other.
 */
#include "uFrmPageSetup.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvPrintSettings.h"
#include "qvQtPrintPreview.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <array>
// The print support's headers by their module path: this file is built
// without the module's own include folder.
#include <QtPrintSupport/QPrinter>

using namespace Qt::StringLiterals;

namespace {

// Turns null by itself when the window is destroyed, for instance along with its parent, so the
// next frmPageSetup call makes a new one instead of returning a dangling pointer.
QPointer<TfrmPageSetup> g_frmPageSetup;

// 0 left, 1 centre, anything else right.
void SetLinePosition(int pos, QRadioButton* left, QRadioButton* centre, QRadioButton* right)
{
    (pos == 0 ? left : pos == 1 ? centre : right)->setChecked(true);
}

// The inverse of SetLinePosition. The right button needs no test: when neither left nor centre is
// checked the result is 2, so a stored 5 is shown as right and written back as 2.
int LinePositionOf(const QRadioButton* left, const QRadioButton* centre)
{
    return left->isChecked() ? 0 : centre->isChecked() ? 1 : 2;
}

// The list's entry carrying code; -1 for none.
int EntryWithPaperCode(const QComboBox* list, int code)
{
    // Codes of 0 and below mean that nothing was saved, so they are not looked up. findData
    // compares with the item data, not with the caption.
    return code > 0 ? list->findData(code) : -1;
}

// Gives 0 for a list with no selection, the value that EntryWithPaperCode treats as no choice when
// it is read back.
int PaperCodeOfList(const QComboBox* list)
{
    return list->currentIndex() >= 0 ? list->currentData().toInt() : 0;
}

}  // namespace

TfrmPageSetup::TfrmPageSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmPageSetup"_s);
    setWindowTitle(u"Page setup"_s);
    auto* box = new QVBoxLayout(this);

    // Returns the widget with its own type, so creating, naming and assigning to a member fit in
    // one expression.
    const auto named = [](auto* w, const QString& name) {
        w->setObjectName(name);
        return w;
    };
    // The buddy makes the letter after the ampersand in the label's text move the focus to the
    // edit beside it.
    const auto label = [this, &named](const QString& name, const QString& text, QWidget* buddy) {
        auto* l = named(new QLabel(text, this), name);
        l->setBuddy(buddy);
        return l;
    };

    auto* grpPaper = named(new QGroupBox(u"Paper"_s, this), u"grpPaper"_s);
    auto* paper = new QFormLayout(grpPaper);
    cmbSize = named(new QComboBox(grpPaper), u"cmbSize"_s);
    cmbSource = named(new QComboBox(grpPaper), u"cmbSource"_s);
    paper->addRow(label(u"lblSize"_s, u"&Size:"_s, cmbSize), cmbSize);
    paper->addRow(label(u"lblSource"_s, u"S&ource:"_s, cmbSource), cmbSource);
    box->addWidget(grpPaper);

    auto* middle = new QHBoxLayout;
    box->addLayout(middle);
    auto* grpOrientation = named(new QGroupBox(u"Orientation"_s, this), u"grpOrientation"_s);
    auto* orientation = new QVBoxLayout(grpOrientation);
    optPortrait = named(new QRadioButton(u"&Portrait"_s, grpOrientation), u"optPortrait"_s);
    optLandscape = named(new QRadioButton(u"&Landscape"_s, grpOrientation), u"optLandscape"_s);
    orientation->addWidget(optPortrait);
    orientation->addWidget(optLandscape);
    orientation->addStretch(1);
    optPortrait->setChecked(true);
    middle->addWidget(grpOrientation);

    auto* grpMargins = named(new QGroupBox(u"Margins (millimetres)"_s, this), u"grpMargins"_s);
    auto* margins = new QGridLayout(grpMargins);
    const auto spin = [grpMargins, &named](const QString& name) {
        auto* s = named(new QDoubleSpinBox(grpMargins), name);
        // The decimals and the range limit what Init can load as well as what can be typed: a
        // stored margin of 600 shows as 500, and Apply would then write 500.
        s->setDecimals(2);
        s->setRange(0, 500);
        s->setValue(20);
        s->setToolTip(u"Millimetres; decimal values are accepted"_s);
        return s;
    };
    seTop = spin(u"seTop"_s);
    seBottom = spin(u"seBottom"_s);
    seLeft = spin(u"seLeft"_s);
    seRight = spin(u"seRight"_s);
    lblTop = label(u"lblTop"_s, u"&Top:"_s, seTop);
    lblBottom = label(u"lblBottom"_s, u"&Bottom:"_s, seBottom);
    lblLeft = label(u"lblLeft"_s, u"L&eft:"_s, seLeft);
    lblRight = label(u"lblRight"_s, u"&Right:"_s, seRight);
    margins->addWidget(lblTop, 0, 0);
    margins->addWidget(seTop, 0, 1);
    margins->addWidget(lblBottom, 0, 2);
    margins->addWidget(seBottom, 0, 3);
    margins->addWidget(lblLeft, 1, 0);
    margins->addWidget(seLeft, 1, 1);
    margins->addWidget(lblRight, 1, 2);
    margins->addWidget(seRight, 1, 3);
    chkMirrorMargins = named(new QCheckBox(u"&Mirror margins"_s, grpMargins), u"chkMirrorMargins"_s);
    margins->addWidget(chkMirrorMargins, 2, 0, 1, 4);
    middle->addWidget(grpMargins, 1);

    // A line of text and its position, left, centre or right.
    const QString placeholders = u"%p page, %P pages, %d date, %t time"_s;
    // Builds one group for both header and footer. The edit, the label and the buttons come in as
    // references or pointers to the members, so the call itself fills those members.
    const auto line = [&](const QString& group, const QString& title, QLineEdit*& text, QLabel*& lbl,
                          const QString& edit, const QString& lblName, const QString& lblText,
                          const std::array<QString, 3>& opts,
                          const std::array<QRadioButton**, 3>& buttons) {
        auto* grp = named(new QGroupBox(title, this), group);
        auto* grid = new QGridLayout(grp);
        text = named(new QLineEdit(grp), edit);
        text->setToolTip(placeholders);
        lbl = label(lblName, lblText, text);
        grid->addWidget(lbl, 0, 0);
        grid->addWidget(text, 0, 1, 1, 3);
        auto* position = new QButtonGroup(grp);
        const std::array<QString, 3> captions = {u"Left"_s, u"Center"_s, u"Right"_s};
        // The index ties caption, object name and member together: 0 left, 1 centre, 2 right, the
        // same numbers that the stored positions use.
        for (int i = 0; i < 3; ++i) {
            *buttons[i] = named(new QRadioButton(captions[i], grp), opts[i]);
            position->addButton(*buttons[i]);
            grid->addWidget(*buttons[i], 1, 1 + i);
        }
        (*buttons[0])->setChecked(true);
        box->addWidget(grp);
    };
    line(u"grpHeader"_s, u"Header"_s, txtHeader, lblHeader, u"txtHeader"_s, u"lblHeader"_s, u"Hea&der text:"_s,
         {u"optHL"_s, u"optHC"_s, u"optHR"_s}, {&optHL, &optHC, &optHR});
    line(u"grpFooter"_s, u"Footer"_s, txtFooter, lblFooter, u"txtFooter"_s, u"lblFooter"_s, u"&Footer text:"_s,
         {u"optFL"_s, u"optFC"_s, u"optFR"_s}, {&optFL, &optFC, &optFR});
    // A starting value for a window that was not initialised yet; Init replaces it with the stored
    // text or the same proposal.
    txtFooter->setText(u"- %p -"_s);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOK = named(new QPushButton(u"OK"_s, this), u"cmdOK"_s);
    cmdCancel = named(new QPushButton(u"Cancel"_s, this), u"cmdCancel"_s);
    cmdOK->setDefault(true);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);
    // accept is virtual, so this connection reaches the margin check of this class, and the Enter
    // key does too through the default button.
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* tr = new TbsPolyglotTranslator(this);
    // Set before Translate, so that it is already in place for the first translation.
    tr->AfterTranslate = [this] { AfterTranslate(); };
    tr->SetManager(g_polMgr);
    tr->Translate();
}

// Copies the tooltips as they are at this moment. They do not follow later changes, which is why
// the copying belongs after a translation and not in the constructor.
void TfrmPageSetup::AfterTranslate()
{
    // The labels explain what their edits explain.
    lblTop->setToolTip(seTop->toolTip());
    lblBottom->setToolTip(seBottom->toolTip());
    lblLeft->setToolTip(seLeft->toolTip());
    lblRight->setToolTip(seRight->toolTip());
    lblHeader->setToolTip(txtHeader->toolTip());
    lblFooter->setToolTip(txtFooter->toolTip());
}

// Init asks for the papers through this virtual method, so a derived class can supply a list of
// its own without a matching printer.
QList<QPageSize> TfrmPageSetup::PaperSizes(const QPrinter& printer) const { return PrinterPaperSizes(printer); }

// Fills the window in layers: first the printer's own paper and orientation, then the stored
// values over them where they can be used. A value that finds no match leaves the printer's choice
// standing.
bool TfrmPageSetup::Init(QPrinter* printer, TMemIniFile* ini)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors are stacked, so the one set above needs exactly one restore, also on the
    // early return for a printer that is missing or not valid.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // Kept as plain pointers that this class does not delete; both must still exist when Apply or
    // PaperMm is called.
    FPrinter = printer;
    FIni = ini;
    // Emptied before the printer is checked, so that a failed call does not leave the papers of an
    // earlier printer on offer.
    cmbSize->clear();
    cmbSource->clear();
    FSizes.clear();
    if (!printer || !printer->isValid())
        return false;

    // The printer's papers by their codes, its own paper selected.
    FSizes = PaperSizes(*printer);
    const QList<QPageSize>& sizes = FSizes;
    for (const QPageSize& size : sizes)
        cmbSize->addItem(size.name(), size.windowsId());
    // The paper is looked up by its code first. If that fails, the loop takes the first size
    // equivalent to it, and its condition on at ends the search at that match.
    const QPageSize current = printer->pageLayout().pageSize();
    int at = PrinterPaperIndex(sizes, current.windowsId());
    for (int i = 0; at < 0 && i < sizes.size(); ++i)
        if (sizes[i].isEquivalentTo(current))
            at = i;
    // With no match at is still -1, which leaves the list without a selection: PaperMm then uses
    // the printer's own paper and Apply passes on code 0.
    cmbSize->setCurrentIndex(at);
    // Qt chooses the bin itself: "Auto" is the one source, for a printer
    // that lists papers at all.
    if (!sizes.isEmpty()) {
        cmbSource->addItem(u"Auto"_s, kSourceAuto);
        cmbSource->setCurrentIndex(0);
    }

    (printer->pageLayout().orientation() == QPageLayout::Landscape ? optLandscape : optPortrait)->setChecked(true);
    // Margins, mirroring, paper and source are taken from the store, but the orientation shown is
    // the printer's, set just above.
    const TPrintPageSettings saved = TPrintPageSettings::Read(ini);
    seTop->setValue(saved.marginsMm.top());
    seBottom->setValue(saved.marginsMm.bottom());
    seLeft->setValue(saved.marginsMm.left());
    seRight->setValue(saved.marginsMm.right());
    chkMirrorMargins->setChecked(saved.mirror);

    // The proposals of a fresh configuration: no header, the page number
    // at the left of the footer.
    const QString& sec = TPrintPageSettings::INI_SECTION;
    // The store may be null, so each read has the same fallback as a missing entry would give.
    txtHeader->setText(ini ? ini->ReadString(sec, u"header"_s, QString()) : QString());
    txtFooter->setText(ini ? ini->ReadString(sec, u"footer"_s, u"- %p -"_s) : u"- %p -"_s);
    SetLinePosition(ini ? ini->ReadInteger(sec, u"header.pos"_s, 0) : 0, optHL, optHC, optHR);
    SetLinePosition(ini ? ini->ReadInteger(sec, u"footer.pos"_s, 0) : 0, optFL, optFC, optFR);

    // A saved paper or source the printer offers; else the printer's own.
    if (const int i = PrinterPaperIndex(sizes, saved.paperSize); i >= 0)
        cmbSize->setCurrentIndex(i);
    // The source list holds at most the Auto entry, so a stored code other than kSourceAuto finds
    // nothing and Auto stays selected.
    if (const int i = EntryWithPaperCode(cmbSource, saved.paperSource); i >= 0)
        cmbSource->setCurrentIndex(i);
    return true;
}

// Collects the controls into one settings object, so the printer and the store receive the same
// values. It does not check the margins again; it relies on accept having let them pass.
void TfrmPageSetup::Apply()
{
    TPrintPageSettings s;
    // QMarginsF takes left, top, right, bottom, which is not the order of the boxes in the window.
    s.marginsMm = QMarginsF(seLeft->value(), seTop->value(), seRight->value(), seBottom->value());
    s.mirror = chkMirrorMargins->isChecked();
    s.portrait = !optLandscape->isChecked();
    s.paperSize = PaperCodeOfList(cmbSize);
    s.paperSource = PaperCodeOfList(cmbSource);
    s.header = txtHeader->text();
    s.footer = txtFooter->text();
    s.headerPos = LinePositionOf(optHL, optHC);
    s.footerPos = LinePositionOf(optFL, optFC);
    if (FPrinter)
        s.ApplyTo(*FPrinter);
    s.Write(FIni);
}

QSizeF TfrmPageSetup::PaperMm() const
{
    // A default QPageSize is not valid, and a size from the printer may not be either; both cases
    // end at A4 below.
    QPageSize paper;
    const int i = cmbSize->currentIndex();
    if (i >= 0 && i < FSizes.size())
        paper = FSizes[i];
    else if (FPrinter)
        paper = FPrinter->pageLayout().pageSize();
    if (!paper.isValid())
        paper = QPageSize(QPageSize::A4);
    QSizeF mm = paper.size(QPageSize::Millimeter);
    // The page size is taken upright and turned here: A4 of 210 by 297 becomes 297 by 210 for
    // landscape. The margin check therefore follows the orientation chosen in the window, not the
    // one the printer still has.
    if (optLandscape->isChecked())
        mm.transpose();
    return mm;
}

void TfrmPageSetup::accept()
{
    // Margins past the paper once laid the text out a letter a page, with
    // no end of pages; they are refused here, where the reader can mend
    // them.
    const QSizeF paper = PaperMm();
    const QSizeF area =
        PrintAreaMm(paper, QMarginsF(seLeft->value(), seTop->value(), seRight->value(), seBottom->value()));
    // Width and height must each reach the minimum; a wide area does not make up for a low one.
    // The base class is called just here, so in the other case the window stays open.
    if (area.width() >= kMinPrintAreaMm && area.height() >= kMinPrintAreaMm) {
        QDialog::accept();
        return;
    }
    const auto mm = [](qreal v) { return QString::number(qRound(v)); };
    ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_pp_margins_no_room"_s),
                                         {mm(paper.width()), mm(paper.height()), mm(kMinPrintAreaMm)}),
                 MB_OK | MB_ICONWARNING, this);
    // Leads the reader to the larger margin of the pair that leaves too little room. With left 150
    // and right 80 on a page too narrow for them it is seLeft; equal values go to left or top. The
    // width is looked at first when both directions are short.
    QDoubleSpinBox* mend = area.width() < kMinPrintAreaMm ? (seLeft->value() >= seRight->value() ? seLeft : seRight)
                                                          : (seTop->value() >= seBottom->value() ? seTop : seBottom);
    mend->setFocus();
    mend->selectAll();
}

// The parent counts only when the window is made; later calls return the existing window under its
// first parent.
TfrmPageSetup* frmPageSetup(QWidget* parent)
{
    if (!g_frmPageSetup)
        g_frmPageSetup = new TfrmPageSetup(parent);
    return g_frmPageSetup;
}

// Deleting a null pointer does nothing, so this may be called when no window was made, or twice.
void FreePageSetup() { delete g_frmPageSetup.data(); }
