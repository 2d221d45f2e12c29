/*
 * Keeps a list of download repositories that the reader can extend, change and shorten. Each row
 * is a list item carrying a whole TDLRepository, so the widget itself is the data and no second
 * list has to be kept in step. SetRepositories fills the rows, the button handlers change them in
 * place, and GetRepositories collects them again. New, Edit and Delete each end in Validate, which
 * derives the state of the buttons from the selected row.
 */
#include "uFrmDownloadModulesRepositories.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "uFrmNewDownloadRepository.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Every row as high as the text "Wq" plus 5 pixels.
class TRepositoryRowDelegate : public QStyledItemDelegate {
public:
    TRepositoryRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), FHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is replaced; the width still comes from the base class. One height for
        // every row is what setUniformItemSizes relies on.
        s.setHeight(FHeight);
        return s;
    }

private:
    // In pixels, measured once by the dialog's constructor; a later change of font does not alter
    // it.
    int FHeight;
};

}  // namespace

// The base class takes the description as its own text, so a later change of R does not reach the
// row by itself: cmdEditClick sets both.
TRepository::TRepository(const TDLRepository& repository) : QListWidgetItem(repository.Descr), R(repository) {}

TfrmDownloadModulesRepositories::TfrmDownloadModulesRepositories(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmDownloadModulesRepositories"_s);
    setWindowTitle(u"Module Repositories"_s);
    resize(480, 320);
    auto* box = new QVBoxLayout(this);

    auto* lblRepositories = new QLabel(u"Repositories:"_s, this);
    lblRepositories->setObjectName(u"lblRepositories"_s);
    box->addWidget(lblRepositories);

    auto* middle = new QHBoxLayout;
    lst = new QListWidget(this);
    lst->setObjectName(u"lst"_s);
    // One line per repository, a long description shortened at its end.
    lst->setTextElideMode(Qt::ElideRight);
    lst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst->setUniformItemSizes(true);
    lblRepositories->setBuddy(lst);
    middle->addWidget(lst, 1);
    auto* side = new QVBoxLayout;
    cmdNew = new QPushButton(u"New..."_s, this);
    cmdNew->setObjectName(u"cmdNew"_s);
    cmdEdit = new QPushButton(u"Edit..."_s, this);
    cmdEdit->setObjectName(u"cmdEdit"_s);
    cmdDelete = new QPushButton(u"Delete..."_s, this);
    cmdDelete->setObjectName(u"cmdDelete"_s);
    for (QPushButton* b : {cmdNew, cmdEdit, cmdDelete}) {
        // Without this a focused side button would become the default one and take Enter away from
        // OK.
        b->setAutoDefault(false);
        side->addWidget(b);
    }
    side->addStretch(1);
    middle->addLayout(side);
    box->addLayout(middle, 1);
    cmdEdit->setEnabled(false);
    cmdDelete->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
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
    // A bounding box 15 pixels high gives rows of 20. The list is made the delegate's parent
    // because setItemDelegate takes no ownership.
    lst->setItemDelegate(new TRepositoryRowDelegate(lst->fontMetrics().boundingRect(u"Wq"_s).height() + 5, lst));

    connect(lst, &QListWidget::currentRowChanged, this, &TfrmDownloadModulesRepositories::Validate);
    connect(lst, &QListWidget::itemClicked, this, &TfrmDownloadModulesRepositories::Validate);
    // Ctrl+Space deselects the current item without moving away from it.
    connect(lst, &QListWidget::itemSelectionChanged, this, &TfrmDownloadModulesRepositories::Validate);
    connect(lst, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { lstDblClick(lst->row(item)); });
    connect(cmdNew, &QPushButton::clicked, this, &TfrmDownloadModulesRepositories::cmdNewClick);
    connect(cmdEdit, &QPushButton::clicked, this, &TfrmDownloadModulesRepositories::cmdEditClick);
    connect(cmdDelete, &QPushButton::clicked, this, &TfrmDownloadModulesRepositories::cmdDeleteClick);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The list owns its items: they go with it.
TfrmDownloadModulesRepositories::~TfrmDownloadModulesRepositories() = default;

void TfrmDownloadModulesRepositories::SetRepositories(const TDLRepositories& repositories)
{
    // This deletes the old items, so a pointer obtained from Selected before is dead afterwards.
    lst->clear();
    for (const TDLRepository& r : repositories)
        lst->addItem(new TRepository(r));
    Validate();
}

TDLRepositories TfrmDownloadModulesRepositories::GetRepositories() const
{
    TDLRepositories out;
    // The cast holds because SetRepositories and cmdNewClick add nothing but TRepository items; a
    // plain QListWidgetItem in this list would break it.
    for (int i = 0; i < lst->count(); ++i)
        out.append(static_cast<const TRepository*>(lst->item(i))->R);
    return out;
}

void TfrmDownloadModulesRepositories::SaveToIni(TMemIniFile& ini, const TDLRepositories& repositories)
{
    SaveRepositoriesToIni(ini, repositories);
}

TDLRepositories TfrmDownloadModulesRepositories::LoadFromIni(const TMemIniFile& ini)
{
    return LoadRepositoriesFromIni(ini);
}

TRepository* TfrmDownloadModulesRepositories::Selected() const
{
    QListWidgetItem* item = lst->currentItem();
    // The current item can be deselected. It then counts as no selection, and the callers get
    // null.
    return item && item->isSelected() ? static_cast<TRepository*>(item) : nullptr;
}

void TfrmDownloadModulesRepositories::Validate()
{
    const TRepository* r = Selected();
    const bool own = r && !r->R.Official;
    cmdEdit->setEnabled(own);
    cmdDelete->setEnabled(own);
}

void TfrmDownloadModulesRepositories::cmdNewClick()
{
    TfrmNewDownloadRepository dlg(this);
    if (dlg.exec() == QDialog::Accepted) {
        auto* item = new TRepository(dlg.GetRepository());
        lst->addItem(item);
        // Making the new item current also selects it, so Edit and Delete apply to it at once.
        lst->setCurrentItem(item);
    }
    Validate();
}

void TfrmDownloadModulesRepositories::cmdEditClick()
{
    TRepository* item = Selected();
    // Tested again although Validate disables the button, because a double click on an official
    // repository comes here without it.
    if (item && !item->R.Official) {
        TfrmNewDownloadRepository dlg(this);
        dlg.SetReporisoty(item->R);
        if (dlg.exec() == QDialog::Accepted) {
            // The whole record is exchanged for the one the dialog returns, so the row's text has
            // to be set afresh as well.
            item->R = dlg.GetRepository();
            item->setText(item->R.Descr);
        }
    }
    Validate();
}

void TfrmDownloadModulesRepositories::cmdDeleteClick()
{
    TRepository* item = Selected();
    if (item && !item->R.Official) {
        QString text = GlobalUtils::FormatSafe(_rcw(u"rc_dlr_delconfirm"_s), {item->text()});
        // The box would take a description holding tags for rich text: it
        // is shown as the reader wrote it.
        if (Qt::mightBeRichText(text))
            text = u"<qt>"_s + text.toHtmlEscaped() + u"</qt>"_s;
        // Deleting a list item also takes it out of its list. The pointer is dead from then on,
        // and the Validate below asks for the selection anew.
        if (ShowMessageW(text, MB_YESNO | MB_ICONQUESTION, this) == IDYES)
            delete item;
    }
    Validate();
}

void TfrmDownloadModulesRepositories::lstDblClick(int row)
{
    // The row only decides whether to act; the record that is edited is the selected one.
    if (row > 0)
        cmdEditClick();
}
