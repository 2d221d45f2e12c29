/*
 * Edits the description and address of one repository. SetReporisoty fills the fields,
 * GetRepository reads them back, and each change of text runs Validate, which decides whether OK
 * can be pressed. Validate and GetRepository both go through TrimField, so a field that enables OK
 * is not empty in the result.
 */
#include "uFrmNewDownloadRepository.h"

#include "bsPolyglotUn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmNewDownloadRepository::TfrmNewDownloadRepository(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmNewDownloadRepository"_s);
    setWindowTitle(u"Repository details"_s);
    resize(460, 170);
    auto* box = new QVBoxLayout(this);

    auto* lblDescr = new QLabel(u"Repository description:"_s, this);
    lblDescr->setObjectName(u"lblDescr"_s);
    txtDescr = new QLineEdit(this);
    txtDescr->setObjectName(u"txtDescr"_s);
    lblDescr->setBuddy(txtDescr);
    box->addWidget(lblDescr);
    box->addWidget(txtDescr);

    auto* lblUrl = new QLabel(u"Repository URL:"_s, this);
    lblUrl->setObjectName(u"lblUrl"_s);
    txtUrl = new QLineEdit(this);
    txtUrl->setObjectName(u"txtUrl"_s);
    lblUrl->setBuddy(txtUrl);
    box->addWidget(lblUrl);
    box->addWidget(txtUrl);
    box->addStretch(1);

    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    // Both fields start empty and no change has been signalled yet, so OK has to start disabled.
    cmdOK->setEnabled(false);
    cmdCancel = new QPushButton(u"Cancel"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    polTr->SetManager(g_polMgr);
    polTr->Translate();

    connect(txtDescr, &QLineEdit::textChanged, this, &TfrmNewDownloadRepository::Validate);
    connect(txtUrl, &QLineEdit::textChanged, this, &TfrmNewDownloadRepository::Validate);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {

// Blanks of any kind (no-break spaces included) and control characters
// (C0, DEL and C1).
bool RepositoryFieldBlank(QChar c)
{
    return c.unicode() <= 32 || c.isSpace() || c.category() == QChar::Other_Control;
}

}  // namespace

// Moves two bounds inwards and cuts once. Blanks inside the text stay: " My  list " gives "My
// list".
QString TfrmNewDownloadRepository::TrimField(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && RepositoryFieldBlank(text.at(from)))
        ++from;
    // The lower bound is where the first loop stopped, so a text of blanks alone ends with both
    // bounds equal and gives an empty string.
    while (to > from && RepositoryFieldBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

void TfrmNewDownloadRepository::SetReporisoty(const TDLRepository& repository)
{
    // setText signals a change when the text differs, so Validate also runs for a repository put
    // in by code.
    txtUrl->setText(repository.URL);
    txtDescr->setText(repository.Descr);
}

TDLRepository TfrmNewDownloadRepository::GetRepository() const
{
    // Fields other than the address and the description keep the defaults of a new TDLRepository,
    // whatever SetReporisoty was given.
    TDLRepository r;
    r.URL = TrimField(txtUrl->text());
    r.Descr = TrimField(txtDescr->text());
    return r;
}

void TfrmNewDownloadRepository::Validate()
{
    cmdOK->setEnabled(!TrimField(txtDescr->text()).isEmpty() && !TrimField(txtUrl->text()).isEmpty());
}
