/*
 * Asks for a topic id in one small tool window that is built once and then reused. The constructor
 * lays out the widgets and puts an event filter on the spin edit, so Return, Enter and Escape end
 * up as clicks on the two buttons, and those clicks close the dialog through accept or reject. The
 * caller sets range and value before showing and reads the spin edit afterwards; nothing here
 * checks the id against a module.
 */
#include "uFrmBookTopicGoto.h"

#include "bsPolyglotUn.h"
#include "qvGlobals.h"

#include <QAbstractSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmBookTopicGoto* TfrmBookTopicGoto::Instance(QWidget* owner)
{
    // The guarded pointer turns null when the owner deletes the dialog, so the next call builds a
    // new one. While the dialog lives, owner is ignored.
    static QPointer<TfrmBookTopicGoto> dlg;
    if (!dlg)
        dlg = new TfrmBookTopicGoto(owner);
    return dlg;
}

TfrmBookTopicGoto::TfrmBookTopicGoto(QWidget* owner) : QDialog(owner, Qt::Tool)
{
    setObjectName(u"frmBookTopicGoto"_s);
    setWindowTitle(u"Go To Topic ID"_s);
    auto* box = new QVBoxLayout(this);
    // Ties the dialog to its size hint: it can't be resized by hand and grows when a longer
    // caption or id range is put in.
    box->setSizeConstraint(QLayout::SetFixedSize);
    lblTopicIDOn = new QLabel(u"You are on Topic ID: "_s, this);
    lblTopicIDOn->setObjectName(u"lblTopicIDOn"_s);
    box->addWidget(lblTopicIDOn);
    auto* row = new QHBoxLayout;
    lblGotoTopicID = new QLabel(u"Go to Topic ID:"_s, this);
    lblGotoTopicID->setObjectName(u"lblGotoTopicID"_s);
    edtTopicID = new QSpinBox(this);
    edtTopicID->setObjectName(u"edtTopicID"_s);
    edtTopicID->setMinimum(1);
    edtTopicID->setMaximum(std::numeric_limits<int>::max());
    lblGotoTopicID->setBuddy(edtTopicID);
    row->addWidget(lblGotoTopicID);
    row->addWidget(edtTopicID, 1);
    box->addLayout(row);
    lblMaxTopicID = new QLabel(u"Min Topic ID: %d | Max Topic ID: %d"_s, this);
    lblMaxTopicID->setObjectName(u"lblMaxTopicID"_s);
    box->addWidget(lblMaxTopicID);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(u"OK"_s, this);
    btnOK->setObjectName(u"btnOK"_s);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(u"Cancel"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    box->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The keys reach the spin edit's line first.
    edtTopicID->installEventFilter(this);
    if (QLineEdit* line = edtTopicID->findChild<QLineEdit*>())
        line->installEventFilter(this);
    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();
}

void TfrmBookTopicGoto::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (edtTopicID->isEnabled() && edtTopicID->focusPolicy() != Qt::NoFocus) {
        // With the old id selected, the first digit typed replaces it.
        edtTopicID->selectAll();
        edtTopicID->setFocus();
    }
}

bool TfrmBookTopicGoto::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // What was typed counts, even before the spin edit took it.
            edtTopicID->interpretText();
            // click() does nothing on a disabled button, so a caller that disables OK blocks the
            // key as well.
            btnOK->click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            btnCancel->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
