/*
 * Collects the name, author, version and optional template of a new skin in a modal form and hands
 * them to CreateNewSkin. The constructor builds the widgets, Fields() reads them into one
 * TNewSkinFields value, and accept() passes that value on before it lets the dialog close. Cancel
 * goes straight to reject(), so the skin manager is not touched. The skin manager is held by
 * reference and must outlive the dialog.
 */
#include "frmNewSkin.h"

#include "qvSkin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TNewSkinForm::TNewSkinForm(TSkinManager& skins, QWidget* parent) : QDialog(parent), FSkins(skins)
{
    setObjectName(u"NewSkinForm"_s);
    setWindowTitle(u"New Skin"_s);
    setFixedSize(330, 251);

    FName = new QLineEdit(this);
    FName->setObjectName(u"edtName"_s);
    FAuthor = new QLineEdit(this);
    FAuthor->setObjectName(u"edtAuthor"_s);
    FVerMaj = new QSpinBox(this);
    FVerMaj->setObjectName(u"spnVerMaj"_s);
    FVerMin = new QSpinBox(this);
    FVerMin->setObjectName(u"spnVerMin"_s);
    for (QSpinBox* box : {FVerMaj, FVerMin}) {
        box->setRange(0, 9999);
        box->setAccelerated(true);
    }
    FVerMaj->setValue(1);
    FVerMin->setValue(0);
    FVerMaj->setAccessibleName(u"Major version"_s);
    FVerMin->setAccessibleName(u"Minor version"_s);

    FUseTemplate = new QCheckBox(u"Use Skin &Template"_s, this);
    FUseTemplate->setObjectName(u"chkUseTemplate"_s);
    FTemplates = new QComboBox(this);
    FTemplates->setObjectName(u"cmbTemplates"_s);
    FTemplates->addItems(TemplateSkinNames());
    FTemplates->setCurrentIndex(0);
    // The check box starts unticked and sends no toggled signal for that, so the list has to be
    // disabled by hand here. From then on the connection below keeps the two in step.
    FTemplates->setEnabled(false);
    FTemplates->setAccessibleName(u"Skin template"_s);
    connect(FUseTemplate, &QCheckBox::toggled, FTemplates, &QWidget::setEnabled);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* nameLabel = new QLabel(u"Skin &Name:"_s, this);
    nameLabel->setBuddy(FName);
    form->addRow(nameLabel, FName);
    auto* authorLabel = new QLabel(u"Skin &Author:"_s, this);
    authorLabel->setBuddy(FAuthor);
    form->addRow(authorLabel, FAuthor);
    auto* versions = new QHBoxLayout;
    versions->addWidget(FVerMaj);
    versions->addWidget(new QLabel(u"."_s, this));
    versions->addWidget(FVerMin);
    versions->addStretch(1);
    auto* versionLabel = new QLabel(u"&Version:"_s, this);
    // A label has one buddy, so Alt+V goes to the major number; the minor one is reached with Tab.
    versionLabel->setBuddy(FVerMaj);
    form->addRow(versionLabel, versions);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(u"OK"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Cancel"_s);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // accept() is virtual, so OK ends up in TNewSkinForm::accept and makes the skin, although
    // QDialog is named here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addSpacing(6);
    lay->addWidget(FUseTemplate);
    lay->addWidget(FTemplates);
    lay->addStretch(1);
    lay->addWidget(buttons);
}

TNewSkinForm::~TNewSkinForm() = default;

TNewSkinFields TNewSkinForm::Fields() const
{
    TNewSkinFields f;
    f.Name = FName->text();
    f.Author = FAuthor->text();
    f.VerMaj = FVerMaj->value();
    f.VerMin = FVerMin->value();
    f.UseTemplate = FUseTemplate->isChecked();
    // The list keeps its selection while it is disabled, so the name is passed on just when the
    // box is ticked.
    f.TemplateName = f.UseTemplate ? FTemplates->currentText() : QString();
    return f;
}

void TNewSkinForm::accept()
{
    // The new skin is made before the dialog closes, so the window finds it
    // in place when exec() returns.
    CreateNewSkin(FSkins, Fields());
    QDialog::accept();
}

void TNewSkinForm::showEvent(QShowEvent* e)
{
    // Spontaneous show events come from the window system, for example after minimizing, and must
    // not move a dialog the user has placed. With the owner's centre at (500, 400), the 330 by 251
    // dialog goes to (336, 275).
    if (!e->spontaneous())
        if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
            QRect r = rect();
            r.moveCenter(owner->frameGeometry().center());
            move(r.topLeft());
        }
    QDialog::showEvent(e);
}
