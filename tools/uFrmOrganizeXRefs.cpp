/*
 * Shows the reader's cross-reference sets and the open Bibles that have their own, and runs the
 * commands on the selected row. Rows keep plain pointers as integers, so RowSet and SelectedVolume
 * look each pointer up in its manager before handing it out. Commands that create or remove sets
 * call FillList to rebuild the rows and then UpdateButtons, because a rebuild drops the selection.
 * RefreshViews gathers, over one run of the window, whether a command changed something the views
 * show. Execute is the way in: it resets and fills the window through FormShow, then runs it
 * modally.
 */
#include "uFrmOrganizeXRefs.h"

#include "bsPolyglotUn.h"
#include "qvBookEditing.h"
#include "qvConst.h"
#include "qvExceptions.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvTextMetrics.h"
#include "qvUserDataManager.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvWaitBox.h"
#include "uFrmManageXrefsFiles.h"
#include "uFrmNewXRefSet.h"
#include "uFrmViewXRefs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

QPointer<TfrmOrganizeXRefs> frmOrganizeXRefs;

namespace {

// The list's rows: a group header, a set of the reader's, a Bible.
enum TOxrRowKind { oxrHeader = 0, oxrSet = 1, oxrBible = 2 };
// The kind decides how the object role is read: a TBXrefs pointer for oxrSet, a TVolume pointer
// for oxrBible, 0 for a header. Test the kind before casting.
constexpr int kOxrKindRole = Qt::UserRole;
constexpr int kOxrObjectRole = Qt::UserRole + 1;

// The row height of the list (text height of "Wq" + 2), computed once.
int DefItemHeight = 0;

// Header rows stand out: 5 pixels taller, bold, centred, in the skin's hot
// colours.
class TOxrHeaderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Only the width comes from the base class. With a text height of 16, DefItemHeight is 18
        // and a header row is 23 high.
        s.setHeight(DefItemHeight + (index.data(kOxrKindRole).toInt() == oxrHeader ? 5 : 0));
        return s;
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.data(kOxrKindRole).toInt() != oxrHeader) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // The painter is shared by the rows; without save and restore the bold font and the pen
        // would carry over to those painted next.
        p->save();
        p->fillRect(option.rect, ToQColor(g_clSknListHot));
        QFont f = option.font;
        f.setBold(true);
        p->setFont(f);
        p->setPen(ToQColor(g_clSknListHotText));
        p->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
        p->restore();
    }
};

// Compares addresses and never reads through the pointer, so it may be asked about a set that has
// been deleted meanwhile.
bool OxrIsManagersSet(const TBXrefs* set)
{
    if (!set || !g_UserDataManager)
        return false;
    for (int i = 0; i < g_UserDataManager->GetXRefsCount(); ++i)
        if (g_UserDataManager->GetXRefs(i) == set)
            return true;
    return false;
}

bool OxrIsOpenBible(const TVolume* vol)
{
    // The cast only matches the element type of the list; the volume is neither read nor changed.
    return vol && g_volMgr && g_volMgr->allVolumes().contains(const_cast<TVolume*>(vol));
}

QString OxrErrorText(const std::exception& e)
{
    // The program's own exceptions carry their message as a QString; the text of others is taken
    // to be in the local 8-bit encoding.
    if (const auto* q = dynamic_cast<const EQvException*>(&e))
        return q->Message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

TfrmOrganizeXRefs::TfrmOrganizeXRefs(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmOrganizeXRefs"_s);
    setWindowTitle(u"Organize cross references"_s);
    resize(480, 360);
    auto* box = new QHBoxLayout(this);
    lst = new QListWidget(this);
    lst->setObjectName(u"lst"_s);
    lst->setSelectionMode(QAbstractItemView::SingleSelection);
    lst->setItemDelegate(new TOxrHeaderDelegate(lst));
    box->addWidget(lst, 1);
    // Measured with the font of the first window made; later windows reuse the value. It must be
    // known before rows are added, since the delegate reads it for their height.
    if (DefItemHeight == 0)
        DefItemHeight = GlobalUtils::GetTextHeightW(lst, lst->font(), u"Wq"_s) + 2;

    auto* right = new QVBoxLayout;
    // Buttons stack in the order of the calls below. With autoDefault off, Enter in the dialog
    // does not press one of them by accident.
    const auto button = [this, right](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        right->addWidget(b);
        return b;
    };
    cmdNew = button(u"cmdNew"_s, u"New..."_s);
    cmdRename = button(u"cmdRename"_s, u"Rename..."_s);
    cmdClear = button(u"cmdClear"_s, u"Clear..."_s);
    cmdDelete = button(u"cmdDelete"_s, u"Delete..."_s);
    cmdCopy = button(u"cmdCopy"_s, u"Copy from"_s);
    cmdStatistics = button(u"cmdStatistics"_s, u"Explore..."_s);
    right->addSpacing(12);
    cmdManageFiles = button(u"cmdManageFiles"_s, u"Manage files..."_s);
    right->addStretch(1);
    cmdOK = button(u"cmdOK"_s, u"Close"_s);
    box->addLayout(right);

    popupCopy = new QMenu(this);
    popupCopy->setObjectName(u"popupCopy"_s);
    // This disabled caption must stay the first action: BuildCopyMenu keeps index 0 and throws
    // away the rest.
    QAction* label = popupCopy->addAction(u"Copy from the following set:"_s);
    label->setObjectName(u"mnuCopyLabel"_s);
    label->setEnabled(false);
    // A button with a menu opens it on a click, so cmdCopy needs no clicked handler; aboutToShow
    // fills the menu each time.
    cmdCopy->setMenu(popupCopy);

    popupRename = new QMenu(this);
    popupRename->setObjectName(u"popupRename"_s);
    editRename = new QLineEdit(popupRename);
    editRename->setObjectName(u"editRename"_s);
    editRename->setMinimumWidth(220);
    // Puts the line edit inside a menu, which gives a small popup that closes on a click
    // elsewhere.
    auto* editItem = new QWidgetAction(popupRename);
    editItem->setDefaultWidget(editRename);
    popupRename->addAction(editItem);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();

    connect(lst, &QListWidget::currentRowChanged, this, &TfrmOrganizeXRefs::UpdateButtons);
    connect(lst, &QListWidget::itemClicked, this, &TfrmOrganizeXRefs::UpdateButtons);
    // On a header or a Bible RowSet gives null and nothing is shown.
    connect(lst, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (TBXrefs* set = RowSet(lst->row(item)))
            ShowMessageW(set->Path(), MB_OK | MB_ICONINFORMATION, this);
    });
    connect(cmdNew, &QPushButton::clicked, this, &TfrmOrganizeXRefs::cmdNewClick);
    connect(cmdRename, &QPushButton::clicked, this, &TfrmOrganizeXRefs::cmdRenameClick);
    connect(cmdClear, &QPushButton::clicked, this, &TfrmOrganizeXRefs::cmdClearClick);
    connect(cmdDelete, &QPushButton::clicked, this, &TfrmOrganizeXRefs::cmdDeleteClick);
    connect(cmdStatistics, &QPushButton::clicked, this, &TfrmOrganizeXRefs::cmdStatisticsClick);
    connect(cmdManageFiles, &QPushButton::clicked, this, &TfrmOrganizeXRefs::cmdManageFilesClick);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(popupCopy, &QMenu::aboutToShow, this, &TfrmOrganizeXRefs::BuildCopyMenu);
    connect(editRename, &QLineEdit::returnPressed, this, &TfrmOrganizeXRefs::RenameAccept);
    // The old name is selected, so typing replaces it.
    connect(popupRename, &QMenu::aboutToShow, this, [this] {
        editRename->setFocus();
        editRename->selectAll();
    });
    UpdateButtons();
}

TfrmOrganizeXRefs::~TfrmOrganizeXRefs() = default;

// Keeps one window at a time. The owner counts only when the window is made; a later call with
// another owner returns the existing one unchanged.
TfrmOrganizeXRefs* TfrmOrganizeXRefs::CreateIfNeeded(QWidget* owner)
{
    if (!frmOrganizeXRefs)
        frmOrganizeXRefs = new TfrmOrganizeXRefs(owner);
    return frmOrganizeXRefs;
}

void FreeOrganizeXRefsWindows()
{
    // Both pointers read null once their window is gone, so a repeated call, or a window already
    // destroyed with its parent, deletes nothing twice.
    delete frmManageXrefsFiles.data();
    delete frmOrganizeXRefs.data();
}

int TfrmOrganizeXRefs::Execute()
{
    FormShow();
    return ExecEditDialog(*this);
}

// Tries to give the reader at least one set to work with. A failure is reported and not passed on,
// so callers must still cope with an empty manager.
void TfrmOrganizeXRefs::EnsureUserSet()
{
    if (!g_UserDataManager || g_UserDataManager->GetXRefsCount() > 0)
        return;
    try {
        g_UserDataManager->CreateDefaultXRefFile();
    } catch (const std::exception& e) {
        ShowMessageW(_rcw(u"rc_xref_create_err"_s) + u"\n"_s + OxrErrorText(e), MB_OK | MB_ICONERROR, this);
    }
}

void TfrmOrganizeXRefs::FormShow()
{
    // The flag covers one run of the window, so it starts again from false.
    RefreshViews = false;
    // Comes before FillList so that a default set made here is listed.
    EnsureUserSet();
    FillList();
    UpdateButtons();
}

// FIdx1 and FIdx2 are the rows of the two headers, -1 for a group that is absent. With two sets of
// the reader's and an open Bible, FIdx1 is 0, the sets are rows 1 and 2, and FIdx2 is 3.
void TfrmOrganizeXRefs::FillList()
{
    lst->clear();
    FIdx1 = -1;
    FIdx2 = -1;
    const auto add = [this](const QString& text, int kind, quintptr object) {
        auto* item = new QListWidgetItem(text, lst);
        item->setData(kOxrKindRole, kind);
        item->setData(kOxrObjectRole, QVariant::fromValue(object));
        // Enabled but not selectable, so a header cannot be picked as a set.
        if (kind == oxrHeader)
            item->setFlags(Qt::ItemIsEnabled);
    };
    if (g_UserDataManager && g_UserDataManager->GetXRefsCount() > 0) {
        FIdx1 = lst->count();
        add(_rcw(u"rc_xrefs_list_usersets"_s), oxrHeader, 0);
        for (int i = 0; i < g_UserDataManager->GetXRefsCount(); ++i) {
            TBXrefs* set = g_UserDataManager->GetXRefs(i);
            add(set->Description(), oxrSet, quintptr(set));
        }
    }
    // This header appears as soon as any volume is open, even if none has cross-references. That
    // is why ListHoldsABible looks for Bible rows instead of testing FIdx2.
    if (g_volMgr && !g_volMgr->allVolumes().isEmpty()) {
        FIdx2 = lst->count();
        add(_rcw(u"rc_xrefs_list_bmodssets"_s), oxrHeader, 0);
        for (TVolume* v : g_volMgr->allVolumes())
            if (v->HasXRefs())
                add(v->Description, oxrBible, quintptr(v));
    }
    // Starts with no row chosen; a caller that wants one must select it after the fill.
    lst->setCurrentRow(-1);
    lst->clearSelection();
}

TBXrefs* TfrmOrganizeXRefs::RowSet(int row) const
{
    // For row -1 there is no item, so an empty selection ends here as null.
    const QListWidgetItem* item = lst->item(row);
    if (!item || item->data(kOxrKindRole).toInt() != oxrSet)
        return nullptr;
    auto* set = reinterpret_cast<TBXrefs*>(item->data(kOxrObjectRole).value<quintptr>());
    // A row can outlast its set until the next FillList; such a row counts as holding none.
    return OxrIsManagersSet(set) ? set : nullptr;
}

TBXrefs* TfrmOrganizeXRefs::SelectedSet() const { return RowSet(lst->currentRow()); }

TVolume* TfrmOrganizeXRefs::SelectedVolume() const
{
    const QListWidgetItem* item = lst->currentItem();
    if (!item || item->data(kOxrKindRole).toInt() != oxrBible)
        return nullptr;
    auto* vol = reinterpret_cast<TVolume*>(item->data(kOxrObjectRole).value<quintptr>());
    return OxrIsOpenBible(vol) ? vol : nullptr;
}

void TfrmOrganizeXRefs::SelectRow(int row)
{
    lst->setCurrentRow(row);
    // setCurrentRow emits nothing when the row is already current, so the buttons are updated
    // directly.
    UpdateButtons();
}

bool TfrmOrganizeXRefs::ListHoldsABible() const
{
    for (int r = 0; r < lst->count(); ++r)
        if (lst->item(r)->data(kOxrKindRole).toInt() == oxrBible)
            return true;
    return false;
}

int TfrmOrganizeXRefs::UserSetRows() const
{
    int n = 0;
    for (int r = 0; r < lst->count(); ++r)
        n += lst->item(r)->data(kOxrKindRole).toInt() == oxrSet ? 1 : 0;
    return n;
}

// Delete, clear, rename and copy need a writable set of the reader's; exploring also works on
// read-only sets and Bibles.
void TfrmOrganizeXRefs::UpdateButtons()
{
    TBXrefs* set = SelectedSet();
    const bool writable = set && !set->GetIsReadOnly();
    cmdDelete->setEnabled(writable);
    cmdClear->setEnabled(writable);
    cmdRename->setEnabled(writable);
    // Copying needs a source other than the target: a Bible or a second set. A lone set with no
    // Bible listed leaves the button off.
    cmdCopy->setEnabled(writable && (ListHoldsABible() || UserSetRows() > 1));
    cmdStatistics->setEnabled(set || SelectedVolume());
}

QString TfrmOrganizeXRefs::SourceName(const TBXrefs* source)
{
    // A Bible's own set goes by the Bible's description, as in the list, and not by the
    // description stored in the set.
    if (source && !source->IsUserSet() && g_volMgr)
        for (const TVolume* v : g_volMgr->allVolumes())
            if (v->GetXRefData() == source)
                return v->Description;
    return source ? source->Description() : QString();
}

// ---- New ----

void TfrmOrganizeXRefs::cmdNewClick()
{
    TfrmNewXRefSet dlg(this);
    dlg.FormShow();
    if (ExecEditDialog(dlg) != QDialog::Accepted)
        return;
    // The getters read the dialog's controls, so they are called while it still exists.
    CreateNewSet(dlg.GetName(), dlg.GetPath(), dlg.GetCopyFromXrefsSet());
}

// Returns null only when there is no manager or the file could not be made. A failed copy still
// returns the new set, after telling the reader.
TBXrefs* TfrmOrganizeXRefs::CreateNewSet(const QString& name, const QString& path, TBXrefs* source)
{
    if (!g_UserDataManager)
        return nullptr;
    // Only a set that is still one of ours or a Bible's own is read.
    bool sourceKnown = OxrIsManagersSet(source);
    if (!sourceKnown && source && g_volMgr)
        for (const TVolume* v : g_volMgr->allVolumes())
            sourceKnown = sourceKnown || v->GetXRefData() == source;
    // A source that has vanished gives an empty set instead of a failure.
    if (!sourceKnown)
        source = nullptr;
    TBXrefs* set = nullptr;
    try {
        set = g_UserDataManager->CreateNewXRefsFile(name, path);
    } catch (const std::exception& e) {
        ShowMessageW(_rcw(u"rc_xref_create_err"_s) + u"\n"_s + OxrErrorText(e), MB_OK, this);
        FillList();
        UpdateButtons();
        return nullptr;
    }
    RefreshViews = true;
    // The error is kept until the list is refilled and the new set selected, so the message
    // appears over a window that is up to date.
    QString copyError;
    if (source) {
        try {
            TBusyCursor busy;
            set->CopyFrom(*source);
        } catch (const std::exception& e) {
            copyError = OxrErrorText(e);
        }
    }
    // The set stays, filled or not: it is listed and shown like any new set.
    FillList();
    if (!BVIniSection.isEmpty())
        TUserDataManager::MakeXRefsVisible(set, BVIniSection);
    // FillList cleared the selection, so the new set's row is found again by its pointer.
    for (int r = 0; r < lst->count(); ++r)
        if (RowSet(r) == set)
            lst->setCurrentRow(r);
    UpdateButtons();
    if (!copyError.isEmpty())
        ShowMessageW(_rcw(u"rc_xrefs_op_failed"_s) + u"\""_s + SourceName(source) + u"\" > \""_s + set->Description()
                         + u"\"\n"_s + copyError,
                     MB_OK | MB_ICONWARNING, this);
    return set;
}

// ---- Delete, clear, rename ----

void TfrmOrganizeXRefs::cmdDeleteClick()
{
    TBXrefs* set = SelectedSet();
    // Checked again here, because the handler can be called without going through the button's
    // enabled state.
    if (!set || set->GetIsReadOnly())
        return;
    // MB_DEFBUTTON2 makes Cancel the default, so a hasty Enter deletes nothing.
    if (ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_xref_confirm_delete"_s), {set->Description()}),
                     MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, this) != IDOK)
        return;
    // The views hold the set until they render again: they must.
    RefreshViews = true;
    try {
        g_UserDataManager->DeleteXRefs(set);
    } catch (const std::exception& e) {
        ShowMessageW(_rcw(u"rc_xrefs_op_failed"_s) + OxrErrorText(e), MB_OK | MB_ICONWARNING, this);
    }
    // Done after success and failure alike. After a success the old row points to a set that is
    // gone, so set must not be used from here on.
    FillList();
    UpdateButtons();
}

// Empties the set but keeps it, so its row stays valid and the list need not be rebuilt.
void TfrmOrganizeXRefs::cmdClearClick()
{
    TBXrefs* set = SelectedSet();
    if (!set || set->GetIsReadOnly())
        return;
    if (ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_xref_confirm_clear"_s), {set->Description()}),
                     MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, this) != IDOK)
        return;
    try {
        TBusyCursor busy;
        set->DeleteAll();
    } catch (const std::exception& e) {
        ShowMessageW(_rcw(u"rc_xrefs_op_failed"_s) + OxrErrorText(e), MB_OK | MB_ICONWARNING, this);
    }
    // Raised after an error too, since the set may have been emptied in part.
    RefreshViews = true;
}

void TfrmOrganizeXRefs::cmdRenameClick()
{
    TBXrefs* set = SelectedSet();
    if (!set || set->GetIsReadOnly())
        return;
    // Remembered because popup() returns at once; the renaming happens later in RenameAccept, when
    // Enter is pressed in the line edit.
    FRenameSet = set;
    editRename->setText(set->Description());
    popupRename->popup(cmdRename->mapToGlobal(cmdRename->rect().bottomLeft() + QPoint(1, 1)));
}

void TfrmOrganizeXRefs::RenameAccept()
{
    const QString text = editRename->text();
    // A blank name is ignored and the popup stays open for another try.
    if (text.trimmed().isEmpty())
        return;
    popupRename->close();
    // The set is looked up again, since it may have gone while the popup was open; the remembered
    // pointer is then dropped.
    TBXrefs* set = OxrIsManagersSet(FRenameSet) ? FRenameSet : nullptr;
    FRenameSet = nullptr;
    if (!set)
        return;
    try {
        set->SetDescription(text);
    } catch (const std::exception& e) {
        ShowMessageW(_rcw(u"rc_xrefs_op_failed"_s) + OxrErrorText(e), MB_OK | MB_ICONWARNING, this);
        return;
    }
    // Only the row's text changes, so unlike with FillList the selection stays. It is reached only
    // when the new description was stored.
    for (int r = 0; r < lst->count(); ++r)
        if (RowSet(r) == set)
            lst->item(r)->setText(text);
}

// ---- Copy from ----

void TfrmOrganizeXRefs::BuildCopyMenu()
{
    // Works on a copy of the action list, so removing actions does not shift the indexes. Starting
    // at 1 keeps the caption; separators go with the old entries.
    const QList<QAction*> actions = popupCopy->actions();
    for (qsizetype i = 1; i < actions.size(); ++i) {
        popupCopy->removeAction(actions[i]);
        delete actions[i];
    }
    TBXrefs* target = SelectedSet();
    const auto add = [this](const QString& caption, TBXrefs* source) {
        QAction* a = popupCopy->addAction(caption + u"..."_s);
        // Looked up again when chosen: the menu may outlive a set.
        connect(a, &QAction::triggered, this, [this, source] { CopyInto(source); });
    };
    bool any = false;
    if (g_UserDataManager)
        for (int i = 0; i < g_UserDataManager->GetXRefsCount(); ++i) {
            TBXrefs* set = g_UserDataManager->GetXRefs(i);
            // A set is not offered as a source for itself.
            if (set == target)
                continue;
            add(set->Description(), set);
            any = true;
        }
    // The line parts the reader's sets from the Bibles; with no other set listed above, it is left
    // out.
    if (any)
        popupCopy->addSeparator();
    if (g_volMgr)
        for (TVolume* v : g_volMgr->allVolumes())
            if (v->HasXRefs())
                add(v->Description, v->GetXRefData());
}

// The target is whatever row is selected now, while the source was fixed when the menu was built;
// both are checked before anything is asked or copied.
void TfrmOrganizeXRefs::CopyInto(TBXrefs* source)
{
    TBXrefs* target = SelectedSet();
    bool known = OxrIsManagersSet(source);
    if (!known && source && g_volMgr)
        for (const TVolume* v : g_volMgr->allVolumes())
            known = known || v->GetXRefData() == source;
    if (!target || target->GetIsReadOnly() || !known || source == target)
        return;
    if (ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_xref_confirm_copy"_s), {SourceName(source), target->Description()}),
                     MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return;
    try {
        // Lives only inside the try block, so it is gone before an error message opens.
        TBusyCursor busy;
        target->CopyFrom(*source);
    } catch (const std::exception& e) {
        ShowMessageW(_rcw(u"rc_xrefs_op_failed"_s) + OxrErrorText(e), MB_OK | MB_ICONWARNING, this);
        return;
    }
    RefreshViews = true;
}

// ---- Explore, files ----

void TfrmOrganizeXRefs::cmdStatisticsClick()
{
    TBXrefs* set = SelectedSet();
    TVolume* bible = SelectedVolume();
    // At most one of the two is non-null, since a row is either a set or a Bible.
    TBXrefs* shown = set ? set : bible ? bible->GetXRefData() : nullptr;
    if (!shown)
        return;
    TfrmViewXRefs explorer(this);
    explorer.Volume = Volume;
    explorer.BVIniSection = BVIniSection;
    explorer.SetXRefs(shown);
    // A Bible's own set is opened read-only in every case; one of the reader's only if it is
    // marked so.
    explorer.SetReadOnly(!set || set->GetIsReadOnly());
    ExecEditDialog(explorer);
    // Only ever raises the flag, so a change made earlier in this run is not forgotten.
    if (explorer.RefreshViews)
        RefreshViews = true;
}

void TfrmOrganizeXRefs::cmdManageFilesClick()
{
    TfrmManageXrefsFiles* files = TfrmManageXrefsFiles::CreateIfNeeded(this);
    files->FormShow();
    ExecEditDialog(*files);
    // A file no longer used took its sets along: the views must let go.
    if (files->RefreshViews)
        RefreshViews = true;
    // The files window may have taken the last set away. The default must exist before FillList
    // reads the manager.
    EnsureUserSet();
    FillList();
    UpdateButtons();
}

// Accepting, rejecting and closing the dialog all come through here, so the rename popup is closed
// and a default set is tried for even after the last one was deleted.
void TfrmOrganizeXRefs::done(int r)
{
    popupRename->close();
    EnsureUserSet();
    QDialog::done(r);
}
