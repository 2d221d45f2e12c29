/*
 * Lists the cross-reference files in use, one row per file, and lets the reader add a file or stop
 * using one. FormShow fills the list from the user data manager and clears RefreshViews. AddFile
 * and StopUsingRow then change the manager first and the list after it, and set the flag. A caller
 * therefore calls FormShow before showing the dialog and reads RefreshViews when it has closed.
 * The list's current and selected row decides whether a file can be stopped.
 */
#include "uFrmManageXrefsFiles.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvTextMetrics.h"
#include "qvUserDataManager.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QPointer<TfrmManageXrefsFiles> frmManageXrefsFiles;

namespace {

// The real folder of a path: its links and dots resolved where it exists,
// its clean absolute form where it does not.
QString MxfRealFolder(const QString& folder)
{
    // canonicalFilePath gives an empty string for a path that does not exist, and that selects the
    // fallback.
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : real;
}

}  // namespace

TfrmManageXrefsFiles::TfrmManageXrefsFiles(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmManageXrefsFiles"_s);
    setWindowTitle(u"Manage cross-references files"_s);
    resize(520, 300);
    auto* box = new QHBoxLayout(this);
    lstPaths = new QListWidget(this);
    lstPaths->setObjectName(u"lstPaths"_s);
    lstPaths->setWordWrap(false);
    lstPaths->setTextElideMode(Qt::ElideMiddle);
    lstPaths->setUniformItemSizes(true);
    box->addWidget(lstPaths, 1);
    auto* right = new QVBoxLayout;
    const auto button = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Buttons in a QDialog are auto-default unless told otherwise, so without this Enter in
        // the list would press one of them.
        b->setAutoDefault(false);
        return b;
    };
    cmdAdd = button(u"cmdAdd"_s, u"Add new file..."_s);
    cmdStop = button(u"cmdStop"_s, u"Stop using file..."_s);
    cmdClose = button(u"cmdClose"_s, u"Close"_s);
    right->addWidget(cmdAdd);
    right->addWidget(cmdStop);
    right->addStretch(1);
    right->addWidget(cmdClose);
    box->addLayout(right);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();

    // Measured with the list's own font and used by AddRow, so it must be set before the first row
    // is added.
    FRowHeight = GlobalUtils::GetTextHeightW(lstPaths, lstPaths->font(), u"Wq"_s) + 2;
    // Both signals are needed: UpdateButtons looks at the current row and at whether it is
    // selected, and either can change without the other.
    connect(lstPaths, &QListWidget::currentRowChanged, this, &TfrmManageXrefsFiles::UpdateButtons);
    connect(lstPaths, &QListWidget::itemSelectionChanged, this, &TfrmManageXrefsFiles::UpdateButtons);
    // A long path is elided in the middle of its row, so a double click shows it whole.
    connect(lstPaths, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        ShowMessageW(item->text(), MB_OK | MB_ICONINFORMATION, this);
    });
    connect(cmdAdd, &QPushButton::clicked, this, &TfrmManageXrefsFiles::cmdAddClick);
    connect(cmdStop, &QPushButton::clicked, this, [this] { StopUsingRow(lstPaths->currentRow()); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    UpdateButtons();
}

TfrmManageXrefsFiles::~TfrmManageXrefsFiles() = default;

TfrmManageXrefsFiles* TfrmManageXrefsFiles::CreateIfNeeded(QWidget* owner)
{
    // The QPointer turns null when the dialog is destroyed, for instance with its owner, and the
    // next call makes a new one. The owner passed in counts only for the call that creates the
    // dialog.
    if (!frmManageXrefsFiles)
        frmManageXrefsFiles = new TfrmManageXrefsFiles(owner);
    return frmManageXrefsFiles;
}

void TfrmManageXrefsFiles::AddRow(const QString& path)
{
    auto* item = new QListWidgetItem(path, lstPaths);
    // The hint's width of 0 keeps a long path from widening the list's contents, so it is elided
    // to the view instead of scrolled.
    item->setSizeHint(QSize(0, FRowHeight));
}

void TfrmManageXrefsFiles::FormShow()
{
    RefreshViews = false;
    // Listed afresh: a file whose last set was deleted meanwhile is gone.
    lstPaths->clear();
    if (g_UserDataManager)
        for (int i = 0; i < g_UserDataManager->GetXRefsCount(); ++i) {
            // Several sets can come from one file: the second set finds the row of the first and
            // adds none.
            const QString path = g_UserDataManager->GetXRefs(i)->Path();
            bool listed = false;
            for (int r = 0; r < lstPaths->count() && !listed; ++r)
                listed = TUserDataManager::SameFile(lstPaths->item(r)->text(), path);
            if (!listed)
                AddRow(path);
        }
    lstPaths->setCurrentRow(-1);
    UpdateButtons();
}

// Only a row the reader selected can be stopped: the list's current row
// alone (the focus gives it one) names no file the reader chose.
void TfrmManageXrefsFiles::UpdateButtons()
{
    const QListWidgetItem* item = lstPaths->currentItem();
    cmdStop->setEnabled(item && item->isSelected());
}

void TfrmManageXrefsFiles::cmdAddClick()
{
    QFileDialog dlg(this, QString(), QString(),
                    _rcw(u"rc_xrefs_files"_s) + u" (*.xrefs.qvm);;All files (*)"_s);
    dlg.setObjectName(u"dlg"_s);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(u"xrefs.qvm"_s);
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        AddFile(dlg.selectedFiles().first());
}

void TfrmManageXrefsFiles::AddFile(const QString& path)
{
    if (path.isEmpty() || !g_UserDataManager)
        return;
    // A file already listed is only selected, which also enables the stop button; RefreshViews
    // stays as it was.
    for (int r = 0; r < lstPaths->count(); ++r)
        if (TUserDataManager::SameFile(lstPaths->item(r)->text(), path)) {
            lstPaths->setCurrentRow(r, QItemSelectionModel::ClearAndSelect);
            return;
        }
    QString why;
    if (TUserDataManager::ValidateXRefsFile(path)) {
        try {
            // If this throws, the row and the flag below are skipped and the reason joins the
            // warning. A file that fails validation gets the same warning without a reason.
            g_UserDataManager->AddXRefsFile(path, true);
            AddRow(path);
            RefreshViews = true;
            return;
        } catch (const EQvException& e) {
            why = e.Message();
        }
    }
    QString text = GlobalUtils::FormatSafe(_rcw(u"rc_xref_invalid_file"_s), {path});
    if (!why.isEmpty())
        text += u"\n"_s + why;
    ShowMessageW(text, MB_OK | MB_ICONWARNING, this);
}

bool TfrmManageXrefsFiles::InUserDataFolder(const QString& path)
{
    const QFileInfo file(path);
    // A link to a file of the folder counts as that file.
    const QString real = file.canonicalFilePath();
    // The folder of a missing file is resolved in place of the file, so a file deleted meanwhile
    // still counts as belonging to its folder.
    const QString folder = real.isEmpty() ? MxfRealFolder(file.absolutePath()) : QFileInfo(real).absolutePath();
    return folder == MxfRealFolder(GetUserDataFolder());
}

void TfrmManageXrefsFiles::StopUsingRow(int row)
{
    if (row < 0 || row >= lstPaths->count())
        return;
    const QString path = lstPaths->item(row)->text();
    if (InUserDataFolder(path)) {
        ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_xref_cannot_stop_using"_s), {GetUserDataFolder()}),
                     MB_OK | MB_ICONWARNING, this);
        return;
    }
    // Cancel is the default button, so pressing Enter leaves the file in use.
    if (ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_xref_stop_using_confirm"_s), {path}),
                     MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, this) != IDOK)
        return;
    if (g_UserDataManager)
        g_UserDataManager->StopUsingXRefsFile(path);
    RefreshViews = true;
    // takeItem hands the item over to the caller, which must delete it. The view then may make a
    // neighbour current, so the current row is cleared and the reader has to choose again before
    // stopping another file.
    delete lstPaths->takeItem(row);
    lstPaths->setCurrentRow(-1);
    UpdateButtons();
}
