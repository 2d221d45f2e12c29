/*
 * Builds one row of controls per passage and turns the rows back into reading parameters. Init
 * replaces the old rows with new ones in the order of the passages, and GetParams walks them in
 * that order, so entry i of its result belongs to passage i. The unit travels as the combo's
 * index, 0 for chapters and 1 for verses.
 */
#include "uFrmMultiPassages.h"

#include "qvVersification.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmMultiPassages::TfrmMultiPassages(QWidget* parent) : TPopupForm(parent)
{
    setObjectName(u"frmMultiPassages"_s);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(8, 6, 8, 6);
    lblHeader = new QLabel(u"How much do you want to read from each passage every day?"_s, this);
    lblHeader->setObjectName(u"lblHeader"_s);
    top->addWidget(lblHeader);
    FGrid = new QGridLayout;
    FGrid->setHorizontalSpacing(5);
    top->addLayout(FGrid);
    lblClose = new QLabel(u"<a href=\"#\">Close</a>"_s, this);
    lblClose->setObjectName(u"lblClose"_s);
    lblClose->setAlignment(Qt::AlignRight);
    connect(lblClose, &QLabel::linkActivated, this, [this] { ClosePopup(); });
    top->addWidget(lblClose);
}

TfrmMultiPassages::TRow TfrmMultiPassages::AddRow(int index)
{
    TRow r;
    const QString n = QString::number(index);
    r.lbl = new QLabel(this);
    r.lbl->setObjectName(u"lbl"_s + n);
    r.spin = new QSpinBox(this);
    r.spin->setObjectName(u"spin"_s + n);
    r.spin->setRange(1, 9999);
    r.spin->setValue(3);
    r.cmb = new QComboBox(this);
    r.cmb->setObjectName(u"cmb"_s + n);
    r.cmb->addItems({u"chapter(s)"_s, u"verse(s)"_s});
    r.chk = new QCheckBox(u"Cycle if needed"_s, this);
    r.chk->setObjectName(u"chk"_s + n);
    r.chk->setChecked(true);
    FGrid->addWidget(r.lbl, index, 0);
    FGrid->addWidget(r.spin, index, 1);
    FGrid->addWidget(r.cmb, index, 2);
    FGrid->addWidget(r.chk, index, 3);
    return r;
}

void TfrmMultiPassages::Init(const TBCVRsArray& passages, const TPassageReadParams& params)
{
    // Deleting a widget also takes it out of the grid, so the new rows can use the same grid rows
    // from 0 again.
    for (const TRow& r : std::as_const(Rows)) {
        delete r.lbl;
        delete r.spin;
        delete r.cmb;
        delete r.chk;
    }
    Rows.clear();
    // Parameters of another count belong to another list of passages, so none is taken: 2
    // parameters for 3 passages leave all three rows at 3 chapters with cycling.
    const bool take = params.size() == passages.size();
    for (qsizetype i = 0; i < passages.size(); ++i) {
        TRow r = AddRow(int(i));
        r.lbl->setText(GlobalUtils::VerseTextRefFromBCVRs(passages[i], 3) + u':');
        if (take) {
            r.spin->setValue(params[i].Num);
            r.cmb->setCurrentIndex(params[i].VerseOrChapter ? 1 : 0);
            r.chk->setChecked(params[i].Cycle);
        }
        Rows.append(r);
    }
    adjustSize();
}

TPassageReadParams TfrmMultiPassages::GetParams() const
{
    TPassageReadParams out;
    for (const TRow& r : Rows)
        out.append({r.spin->value(), r.cmb->currentIndex() == 1, r.chk->isChecked()});
    return out;
}
