/*
 * Lets the reader delete one cross reference from several sets at once, through a single modal
 * window that is kept and reused. ShowDelXRefWindow stores the pair and the visible sets before
 * exec, because showing the window is what fills the label and the list from them. Each row holds
 * the ID of its set, not a pointer, and OK looks the set up again before it deletes from it.
 */
#include "uFrmDelXRef.h"

#include "bsPolyglotUn.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvUserDataManager.h"
#include "qvXrefs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmDelXRef* frmDelXRef = nullptr;

namespace {

QString DelXrefReferenceOf(TBCVR range)
{
    // The end of the range is already in tBCV, so span counts left in either end are cleared
    // before the text is made. A range that cannot be expressed gives an empty text instead of an
    // exception.
    range.fBCV.setSpan(0);
    range.tBCV.setSpan(0);
    try {
        return GlobalUtils::VerseTextRefFromBCV(range, 1);
    } catch (const ERangeError&) {
        return QString();
    }
}

}  // namespace

TfrmDelXRef::TfrmDelXRef(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmDelXRef"_s);
    setWindowTitle(u"Delete cross reference"_s);
    setMinimumSize(360, 240);

    auto* box = new QVBoxLayout(this);
    lblXref = new QLabel(this);
    lblXref->setObjectName(u"lblXref"_s);
    QFont bold = lblXref->font();
    bold.setBold(true);
    lblXref->setFont(bold);
    box->addWidget(lblXref);
    lstXRefs = new QListWidget(this);
    lstXRefs->setObjectName(u"lstXRefs"_s);
    box->addWidget(lstXRefs, 1);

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

    connect(lstXRefs, &QListWidget::itemChanged, this, [this] { UpdateOK(); });
    connect(cmdOK, &QPushButton::clicked, this, &TfrmDelXRef::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
}

TfrmDelXRef::~TfrmDelXRef()
{
    // Only the shared window clears the global; another instance going away must not reset it.
    if (frmDelXRef == this)
        frmDelXRef = nullptr;
}

TfrmDelXRef* TfrmDelXRef::CreateIfNeeded()
{
    if (!frmDelXRef)
        frmDelXRef = new TfrmDelXRef();
    return frmDelXRef;
}

void TfrmDelXRef::SetVisibleXRefs(const QList<TBXrefs*>& xrefs) { VisibleXRefs = xrefs; }

void TfrmDelXRef::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

void TfrmDelXRef::FormShow()
{
    // A pair without a target is shown as pointing to its own source. A span that cannot be
    // expanded falls back to the bare target address, so the window still opens.
    TBCVR target{};
    try {
        target = _BCVSpan2BCVR(BCVR.tBCV.isZero() ? BCVR.fBCV : BCVR.tBCV);
    } catch (const ERangeError&) {
        target = _BCVR(BCVR.tBCV);
    }
    lblXref->setText(u"%1 > %2"_s.arg(DelXrefReferenceOf(_BCVR(BCVR.fBCV)), DelXrefReferenceOf(target)));

    // Setting a check state emits itemChanged for each row; with the signals blocked, UpdateOK
    // runs once, after the list is complete.
    const QSignalBlocker quiet(lstXRefs);
    lstXRefs->clear();
    if (g_UserDataManager) {
        for (int i = 0; i < g_UserDataManager->GetXRefsCount(); ++i) {
            TBXrefs* set = g_UserDataManager->GetXRefs(i);
            if (set->GetIsReadOnly() || !set->Contains(BCVR))
                continue;
            auto* item = new QListWidgetItem(set->Description(), lstXRefs);
            item->setData(Qt::UserRole, set->ID());
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // Compared as addresses only: the view's list may be older.
            item->setCheckState(VisibleXRefs.contains(set) ? Qt::Checked : Qt::Unchecked);
        }
    }
    UpdateOK();
}

void TfrmDelXRef::UpdateOK()
{
    bool any = false;
    for (int i = 0; i < lstXRefs->count() && !any; ++i)
        any = lstXRefs->item(i)->checkState() == Qt::Checked;
    cmdOK->setEnabled(any);
}

void TfrmDelXRef::cmdOKClick()
{
    // The method is public, so a direct call must respect the disabled button too.
    if (!cmdOK->isEnabled())
        return;
    QStringList failed;
    for (int i = 0; i < lstXRefs->count(); ++i) {
        const QListWidgetItem* item = lstXRefs->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        // A set that can no longer be found under its ID is passed over.
        TBXrefs* set = g_UserDataManager ? g_UserDataManager->XRefsFromID(item->data(Qt::UserRole).toString()) : nullptr;
        if (!set)
            continue;
        // One failing set does not stop the others; the messages are gathered and shown together
        // at the end.
        try {
            set->DeleteSingle(BCVR);
        } catch (const EQvException& e) {
            failed += item->text() + u": "_s + e.Message();
        }
    }
    if (!failed.isEmpty())
        ShowMessageW(_rcw(u"rc_xrefs_op_failed"_s) + failed.join(u'\n'), MB_OK | MB_ICONERROR, this);
    accept();
}

bool ShowDelXRefWindow(const TBCVR& pair, const QList<TBXrefs*>& visibleXRefs)
{
    TfrmDelXRef* w = TfrmDelXRef::CreateIfNeeded();
    w->BCVR = pair;
    w->SetVisibleXRefs(visibleXRefs);
    return w->exec() == QDialog::Accepted;
}

void FreeDelXRefWindow()
{
    // The destructor clears the global as well, and deleting a null pointer does nothing, so this
    // may be called when no window was ever made.
    delete frmDelXRef;
    frmDelXRef = nullptr;
}
