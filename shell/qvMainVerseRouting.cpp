// The verse-reference box and the one road by which a verse from outside the
// Bible views reaches them: displayVerse sends it to the views marked as
// verse-link targets, or to the active Bible view.

#include "qvMainReaderForm.h"

#include "qvBibleMenu.h"
#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvBookView.h"
#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvRegExHelper.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvVerseSelectEdit.h"
#include "qvModule.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvVolumeRefs.h"

#include <QAction>
#include <QApplication>
#include <QScopedValueRollback>

using namespace Qt::StringLiterals;

namespace {

// Whether typed text holds a letter (then it names its book itself).
bool HasLetter(const QString& text)
{
    static const TRegExx LetterRe = TRegExx::Create(u"\\p{L}"_s, roCompiled);
    return LetterRe.IsMatch(text);
}

}  // namespace

void TMainReaderForm::txtVRefPopulate(const QString& text, TRefPickLines& items)
{
    VolumeRefs::ParseVerseStringW_BookNames(text, m_currentVolume, items);
    // A reference the shown Bible has no testament for is still a reference:
    // offered, it reaches the view, which tells the reader its Bible lacks
    // the verse; unoffered, the Enter would fall on an empty list and the
    // reader would get no answer at all.
    if (items.isEmpty() && m_currentVolume)
        VolumeRefs::ParseVerseStringW_BookNames(text, nullptr, items);
    try {
        // A chapter and verse typed alone offer that place in the book being
        // read first.
        if (HasLetter(text) || m_currentVerse.vindex <= 0)
            return;
        const int book = GlobalUtils::bookFromVerseIndex(m_currentVerse.vindex);
        if (book < 1 || book > 66)
            return;
        TRefPickLines inBook;
        VolumeRefs::ParseVerseStringW_BookNames(gc_Books[book].name + u" "_s + text, m_currentVolume, inBook);
        for (const TRefPickLine& line : inBook) {
            if (GlobalUtils::bookFromVerseIndex(line.object) == book) {
                items.insert(0, line);
                break;
            }
        }
    } catch (const EQvException& e) {
        // The place in the book being read is an extra offer: the
        // candidates found so far stay and the box keeps working.
        debug(u"Reference box: no candidate in the book being read: "_s + e.Message());
    }
}

void TMainReaderForm::txtVRefSelectedItem(const TRefPickLines& items, int itemIndex)
{
    if (itemIndex < 0 || itemIndex >= items.size())
        return;
    const int vi = items[itemIndex].object;
    if (vi < 1 || vi > VERSE_COUNT)
        return;
    displayVerse(_VsRefArray(vi), false, nullptr);
    txtVRef->selectAll();
    txtVRef->SetTextEx(GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(vi)), 3));
    FocusActiveBibleViewUnlessKept();
}

void TMainReaderForm::BibleMenuClick(int book, int chapter, int verse)
{
    const int vi = GlobalUtils::getVerseIndex(book, chapter, verse);
    if (vi < 1)
        return;
    displayVerse(_VsRefArray(vi), false, nullptr);
    txtVRef->SetTextEx(GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(vi)), 3));
    FocusActiveBibleViewUnlessKept();
}

void TMainReaderForm::FocusActiveBibleViewUnlessKept()
{
    TfmBibleView* active = FBibleViews.Active();
    if (m_ini->ReadBool(u"general"_s, u"keep.focus.on.inputbox"_s, false) || !active)
        return;
    try {
        active->SetActive(false);
        active->SetActive(true);
    } catch (const EQvException& e) {
        // The chosen verse is shown already; giving the view the focus back
        // is a courtesy that must not turn the reader's choice into an
        // error.
        debug(u"Reference box: the active Bible view not refocused: "_s + e.Message());
    }
}

void TMainReaderForm::OnBibleTreeShowBCV(TBCV bcv)
{
    if (bcv.ci() == 0)
        bcv.setCi(1);
    if (bcv.vi() == 0)
        bcv.setVi(1);
    const int vi = _VerseFromBCV(bcv);
    if (vi < 1)
        return;
    displayVerse(_VsRefArray(vi), false, nullptr);
}

void TMainReaderForm::displayVerse(const TVsRefArray& vref, bool useTargetView, TVolume* volume,
                                   const TRenderReadingSessions& RPSs)
{
    if (vref.isEmpty())
        return;
    EnsureActiveBibleView();
    bool shown = false;
    if (useTargetView) {
        const QScopedValueRollback<bool> forwarding(FForwardingVerseLinkVerseTargetView, true);
        const QList<TfmBibleView*> views = FBibleViews.Views();
        for (TfmBibleView* t : views) {
            if (!FBibleViews.Contains(t) || !t->actVerseTarget->isChecked())
                continue;
            if (!RPSs.isEmpty())
                t->CurRPS = RPSs.first();
            if (volume)
                t->DisplayBibleVerse(vref, volume, false);
            else
                t->DisplayVerseCurrentView(vref);
            shown = true;
        }
    }
    TfmBibleView* active = FBibleViews.Active();
    if (active && !RPSs.isEmpty())
        active->CurRPS = RPSs.first();
    if (!shown && active) {
        if (volume)
            active->DisplayBibleVerse(vref, volume, false);
        else
            active->DisplayVerseCurrentView(vref);
    }
}

void TMainReaderForm::BKV_OnVerseClick(TFmBookView* sender, int fvi, const QString& bible, int rpsid)
{
    if (fvi < 1)
        return;
    // The Bible the link names; of several of one title, the one that holds
    // the verse.
    TVolume* volume = bible.isEmpty() || !g_volMgr ? nullptr : g_volMgr->VolumeFromKey(bible, fvi);
    TRenderReadingSessions sessions;
    if (auto* plan = sender && rpsid > 0 ? dynamic_cast<TReadingPlan*>(sender->CurModule()) : nullptr) {
        const TReadingPlanSession s = plan->GetSession(rpsid);
        if (s.sid)
            sessions.append(TRenderReadingSession{plan, s.sid, s.URLs, s.done, s.day});
    }
    displayVerse(_VsRefArray(fvi), true, volume, sessions);
}

void TMainReaderForm::DisplayVerseAndRestore(int vindex)
{
    displayVerse(_VsRefArray(vindex), true, nullptr);
    activateWindow();
    if (isMinimized())
        showNormal();
    raise();
}

void TMainReaderForm::cmdCollapseAllClick()
{
    if (fmBibleTree)
        fmBibleTree->vt->OptimizedFullCollapse();
}

void TMainReaderForm::cmdSyncTreeClick()
{
    if (fmBibleTree && m_currentVerse.vindex > 0)
        fmBibleTree->SetBCV(_BCV(m_currentVerse.vindex));
}
