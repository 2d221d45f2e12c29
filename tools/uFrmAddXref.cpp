/*
 * Runs the modal dialog that collects a target and a destination set for a new cross reference,
 * and hands both back without storing the pair itself. ShowAddXRefWindow reuses one window:
 * Prepare wipes the last run's state, exec runs the dialog, and the result is then copied from its
 * public fields. An edited text, a picked candidate and a verse click all end in ChooseTarget,
 * which keeps FBCV and the OK button in step. The combo box holds sets by id and each use looks
 * the set up again in g_UserDataManager, so the window keeps no set pointer in its fields.
 */
#include "uFrmAddXref.h"

#include "bsPolyglotUn.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvUserDataManager.h"
#include "qvVerseSelectEdit.h"
#include "qvXrefs.h"
#include "uFrmViewXRefs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmAddXref* frmAddXref = nullptr;

namespace {

const QString kAddXrefSelectedSetKey = u"xrefs.selected.set"_s;

QString AddXrefReferenceOf(const TBCVR& range)
{
    // Both span bytes are cleared on a copy, so that the two ends alone decide the text. A place
    // that cannot be expressed gives an empty string, and no exception reaches the event handlers
    // that call this.
    TBCVR shown = range;
    shown.fBCV.setSpan(0);
    shown.tBCV.setSpan(0);
    try {
        return GlobalUtils::VerseTextRefFromBCV(shown, 1);
    } catch (const ERangeError&) {
        return QString();
    }
}

}  // namespace

TfrmAddXref::TfrmAddXref(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmAddXref"_s);
    setWindowTitle(u"Add cross reference"_s);
    setMinimumWidth(420);

    auto* box = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    box->addLayout(form);

    lblVerse = new QLabel(this);
    lblVerse->setObjectName(u"lblVerse"_s);
    QFont bold = lblVerse->font();
    bold.setBold(true);
    lblVerse->setFont(bold);
    auto* lblFrom = new QLabel(u"Cross reference from:"_s, this);
    lblFrom->setObjectName(u"lblFrom"_s);
    form->addRow(lblFrom, lblVerse);

    txtVRefFrom = new TVerseSelectEdit(this);
    txtVRefFrom->setObjectName(u"txtVRefFrom"_s);
    auto* lblTo = new QLabel(u"To verse(s):"_s, this);
    lblTo->setObjectName(u"lblTo"_s);
    lblTo->setBuddy(txtVRefFrom);
    form->addRow(lblTo, txtVRefFrom);

    auto* setRow = new QHBoxLayout;
    cmbSets = new QComboBox(this);
    cmbSets->setObjectName(u"cmbSets"_s);
    cmdExplore = new QPushButton(u"..."_s, this);
    cmdExplore->setObjectName(u"cmdExplore"_s);
    // QDialog makes its push buttons auto-default; without this a focused "..." button would take
    // Enter away from OK.
    cmdExplore->setAutoDefault(false);
    cmdExplore->setFixedWidth(cmdExplore->fontMetrics().horizontalAdvance(u"...."_s) + 16);
    setRow->addWidget(cmbSets, 1);
    setRow->addWidget(cmdExplore);
    auto* lblSet = new QLabel(u"Store in:"_s, this);
    lblSet->setObjectName(u"lblSet"_s);
    lblSet->setBuddy(cmbSets);
    form->addRow(lblSet, setRow);

    auto* buttons = new QHBoxLayout;
    cmdOrganize = new QPushButton(u"Organize..."_s, this);
    cmdOrganize->setObjectName(u"cmdOrganize"_s);
    cmdOrganize->setAutoDefault(false);
    cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(u"Cancel"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdOrganize);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    box->addLayout(buttons);

    txtVRefFrom->OnPopulate = [this](TVerseSelectEdit*, const QString& text, TRefPickLines& items) {
        txtVRefFromPopulate(text, items);
    };
    txtVRefFrom->OnSelectedItem = [this](TVerseSelectEdit*, const TRefPickLines& items, int index) {
        txtVRefFromSelectedItem(items, index);
    };
    txtVRefFrom->SetOnVerseClick([this](TBibleMenu*, int b, int c, int v) { txtVRefFromVerseClick(b, c, v); });
    // A target typed anew is no target until it is picked again.
    connect(txtVRefFrom, &QLineEdit::textEdited, this, [this] { ChooseTarget(BCV0); });
    connect(cmdOK, &QPushButton::clicked, this, &TfrmAddXref::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOrganize, &QPushButton::clicked, this, &TfrmAddXref::cmdOrganizeClick);
    connect(cmdExplore, &QPushButton::clicked, this, &TfrmAddXref::cmdExploreClick);

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
}

TfrmAddXref::~TfrmAddXref()
{
    // Clears the global however the window is deleted, so that CreateIfNeeded builds a new one and
    // never returns a dangling pointer. The test spares the global when a separately constructed
    // instance dies.
    if (frmAddXref == this)
        frmAddXref = nullptr;
}

TfrmAddXref* TfrmAddXref::CreateIfNeeded()
{
    if (!frmAddXref)
        frmAddXref = new TfrmAddXref();
    return frmAddXref;
}

void TfrmAddXref::Prepare(TVolume* vol, TBCV bcv, const QString& bvIniSection)
{
    // The window is reused, so the results of the last run must go first; a cancelled run would
    // otherwise report the earlier OK.
    OK = false;
    RefreshViews = false;
    Volume = vol;
    BVIniSection = bvIniSection;
    txtVRefFrom->ClosePopup();
    txtVRefFrom->SetTextEx(QString());
    lblVerse->setText(AddXrefReferenceOf(_BCVR(bcv)));
    ListSets();
    cmdOK->setEnabled(false);
    FBCV = BCV0;

    // The set used last again; the first when none was or it is gone, none
    // when it is no longer offered (it became read-only).
    const QString id = iniFile ? iniFile->ReadString(u"general"_s, kAddXrefSelectedSetKey, QString()) : QString();
    const TBXrefs* last = id.isEmpty() || !g_UserDataManager ? nullptr : g_UserDataManager->XRefsFromID(id);
    cmbSets->setCurrentIndex(last ? cmbSets->findData(id) : (cmbSets->count() > 0 ? 0 : -1));
}

void TfrmAddXref::DoShow(TVolume* vol, TBCV bcv, const QString& bvIniSection)
{
    Prepare(vol, bcv, bvIniSection);
    // The return value of exec is not needed: OK is false since Prepare and only cmdOKClick raises
    // it, so Cancel and Esc leave it false.
    exec();
}

void TfrmAddXref::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    RefreshViews = false;
    txtVRefFrom->setFocus(Qt::OtherFocusReason);
}

void TfrmAddXref::hideEvent(QHideEvent* e)
{
    txtVRefFrom->ClosePopup();
    QDialog::hideEvent(e);
}

void TfrmAddXref::ListSets()
{
    // Clearing loses the choice, and Qt makes the first item added to an empty box current. Both
    // callers therefore set the index themselves afterwards.
    cmbSets->clear();
    if (!g_UserDataManager)
        return;
    for (int i = 0; i < g_UserDataManager->GetXRefsCount(); ++i) {
        const TBXrefs* set = g_UserDataManager->GetXRefs(i);
        if (!set->GetIsReadOnly())
            cmbSets->addItem(set->Description(), set->ID());
    }
}

TBXrefs* TfrmAddXref::GetXREFs() const
{
    // Looked up by id: a set the manager freed meanwhile is not returned.
    if (cmbSets->currentIndex() < 0 || !g_UserDataManager)
        return nullptr;
    return g_UserDataManager->XRefsFromID(cmbSets->currentData().toString());
}

std::optional<TBCV> TfrmAddXref::TargetOf(TBCVR range, bool& tooBig)
{
    tooBig = false;
    if (range.fBCV.isZero())
        return std::nullopt;
    // A missing end is filled from the start before the expansion, so a lone verse, chapter or
    // book becomes a range from itself to itself.
    if (range.tBCV.isZero())
        range.tBCV = range.fBCV;
    range.fBCV.setSpan(0);
    range.tBCV.setSpan(0);
    try {
        // A book or a chapter stands for all its verses.
        _BCVRExpand(range);
    } catch (const ERangeError&) {
        return std::nullopt;
    }
    const int first = _VerseFromBCV(range.fBCV), last = _VerseFromBCV(range.tBCV);
    if (first < 1 || last < first)
        return std::nullopt;
    // The span is one byte. Verse numbers 1 to 256 differ by 255 and still fit; 1 to 257 differ by
    // 256, which the cast below would turn into 0.
    if (last - first > 255) {
        tooBig = true;
        return std::nullopt;
    }
    TBCV target = range.fBCV;
    // The span counts the verses after the first: numbers 10 to 14 give 4, and a single verse
    // gives 0.
    target.setSpan(uint8_t(last - first));
    return target;
}

void TfrmAddXref::txtVRefFromPopulate(const QString& text, TRefPickLines& items)
{
    // The range and the indexes are scratch values here. Only the candidate lines are kept, and
    // txtVRefFromSelectedItem resolves the pick from them.
    TBCVR range{};
    int vsIdx = 0, chIdx = 0;
    VolumeRefs::ParseVerseStringRangeW_BookNames(text, Volume, range, false, vsIdx, chIdx, items);
}

void TfrmAddXref::txtVRefFromSelectedItem(const TRefPickLines& items, int index)
{
    TBCVR range{};
    if (!VolumeRefs::ParseVerseStringRangeW_BookNames_GET(items, index, range, false, Volume))
        return;
    bool tooBig = false;
    const std::optional<TBCV> target = TargetOf(range, tooBig);
    // The box shows what would be stored: a chapter as its verses.
    const QString shown = target ? AddXrefReferenceOf(_BCVSpan2BCVR(*target)) : AddXrefReferenceOf(range);
    txtVRefFrom->SetTextEx(shown);
    txtVRefFrom->end(false);
    // An unusable range also replaces any earlier target with BCV0, so OK is disabled instead of
    // storing something the box no longer shows.
    ChooseTarget(target.value_or(BCV0));
    if (tooBig)
        ShowMessageW(_rcw(u"rc_addxref_range_too_big"_s), MB_OK | MB_ICONWARNING, this);
}

void TfrmAddXref::txtVRefFromVerseClick(int book, int chapter, int verse)
{
    const TBCV bcv = _BCV(uint8_t(book), uint8_t(chapter), uint8_t(verse));
    // A click that names no verse leaves the text and the earlier target as they were.
    if (_VerseFromBCV(bcv) < 1)
        return;
    txtVRefFrom->SetTextEx(AddXrefReferenceOf(_BCVR(bcv)));
    txtVRefFrom->end(false);
    txtVRefFrom->setFocus(Qt::OtherFocusReason);
    ChooseTarget(bcv);
}

void TfrmAddXref::ChooseTarget(TBCV target)
{
    // These two change together, so OK is enabled exactly when there is a target; Prepare sets the
    // same pair by hand.
    FBCV = target;
    cmdOK->setEnabled(!target.isZero());
}

void TfrmAddXref::cmdOKClick()
{
    // With the candidates open, OK is the reader's Enter in the box.
    if (txtVRefFrom->GetPopupVisible()) {
        // sendEvent delivers at once and does not take ownership, so the events can live on the
        // stack. This click only picks a candidate; another one is needed to accept the dialog.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
        QCoreApplication::sendEvent(txtVRefFrom, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
        QCoreApplication::sendEvent(txtVRefFrom, &up);
        return;
    }
    if (FBCV.isZero())
        return;
    // Reached when the remembered set was not offered and the reader chose none. With no writable
    // set at all the index stays -1 and the dialog is still accepted.
    if (cmbSets->currentIndex() < 0 && cmbSets->count() > 0)
        cmbSets->setCurrentIndex(0);
    // The choice is remembered only on OK; cancelling keeps the id stored before.
    if (const TBXrefs* set = GetXREFs(); set && iniFile)
        iniFile->WriteString(u"general"_s, kAddXrefSelectedSetKey, set->ID());
    OK = true;
    RefreshViews = true;
    accept();
}

void TfrmAddXref::cmdOrganizeClick()
{
    if (OnOrganizeXrefs)
        OnOrganizeXrefs();
    // The manager may have added, deleted or renamed sets.
    ListSets();
    // The earlier choice is not restored: the first set of the new list is taken, or none when the
    // list is empty.
    cmbSets->setCurrentIndex(cmbSets->count() > 0 ? 0 : -1);
}

void TfrmAddXref::cmdExploreClick()
{
    TBXrefs* set = GetXREFs();
    if (!set)
        return;
    TfrmViewXRefs explorer(this);
    explorer.Volume = Volume;
    explorer.BVIniSection = BVIniSection;
    explorer.SetReadOnly(false);
    explorer.SetXRefs(set);
    explorer.exec();
    // Only raised here, never lowered, so a change made in an earlier visit to the explorer is not
    // forgotten by a later one without changes.
    if (explorer.RefreshViews)
        RefreshViews = true;
}

TAddXRefChoice ShowAddXRefWindow(TVolume* vol, TBCV source, const QString& bvIniSection)
{
    TfrmAddXref* w = TfrmAddXref::CreateIfNeeded();
    w->DoShow(vol, source, bvIniSection);
    TAddXRefChoice choice;
    choice.OK = w->OK;
    // Can be null although OK is true, when there was no writable set to choose.
    choice.XRefs = w->OK ? w->GetXREFs() : nullptr;
    // Copied after a cancel too, so it counts only together with OK. RefreshViews counts either
    // way, since sets may have been edited before the cancel.
    choice.Target = w->FBCV;
    choice.RefreshViews = w->RefreshViews;
    return choice;
}

void FreeAddXrefWindow()
{
    // Deleting null does nothing, so this may run when the window was never made.
    delete frmAddXref;
    frmAddXref = nullptr;
}
