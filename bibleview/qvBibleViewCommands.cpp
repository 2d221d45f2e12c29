// The commands of the reader's context menu, by their code (the menu is
// built in qvBibleViewMenu.cpp), and the copies they make.
//
// The command's Bible: in the parallel kind the Bible of the clicked column
// (the item carries it), otherwise the current Bible, else the default one.
// The verse-list commands take the clicked column first, then the current
// and the default Bible.
//
// Copying one verse always copies at once: the copy service's rule that
// Ctrl opens the copy window is switched off around the call by a guard,
// so it is switched on again also when the copy fails. A chapter or a
// range copied with Ctrl held opens the copy window.
//
// Cross references are added and deleted through the study tools' windows
// (qvStudyToolServices.h); the view stores a new pair itself, makes its set
// shown in this view and switches the cross-reference display on for it.

#include "qvBibleView.h"

#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvStudyToolServices.h"
#include "qvUserDataManager.h"
#include "qvVerseListView.h"
#include "qvVersesRtf.h"
#include "qvVolume.h"
#include "qvXrefs.h"
#include "uUtils2.h"

#include <QAction>
#include <QTextBrowser>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

bool GeneralBool(const TMemIniFile* ini, const QString& key, bool def)
{
    return ini ? ini->ReadBool(u"general"_s, key, def) : def;
}

// The copy at the edge of a user action: a failure is told to the reader.
void CopyVerses(TVolume* vol, const TBCVR& range, bool header, bool footer, bool ignoreCtrl)
{
    if (!vol)
        return;
    std::optional<TCopyVersesIgnoreCtrl> noCtrl;
    if (ignoreCtrl)
        noCtrl.emplace();
    try {
        CopyVersesToClipboardDefaults({vol}, range, !header, !footer);
    } catch (const EQvException& e) {
        ShowMessageW(e.Message());
    }
}

}  // namespace

void TfmBibleView::CloseViewCommand()
{
    if (OnCloseView)
        OnCloseView(this);
}

void TfmBibleView::OnHtmlRightClick(int tag, TVolume* helpVol)
{
    if (tag > 1000)
        tag = 2;
    TVolume* cmdVol = m_currentViewType == vtParallel && helpVol ? helpVol
                      : m_currentVolume                          ? m_currentVolume
                                                                 : m_defaultVolume;
    TVolume* listVol = m_currentViewType == vtParallel && m_compareViewClickedVolume ? m_compareViewClickedVolume
                       : m_currentVolume                                           ? m_currentVolume
                                                                                   : m_defaultVolume;
    const TMemIniFile* ini = Ini();
    const auto search = [this](const QString& pattern, bool exact) {
        if (OnSearch && !pattern.isEmpty())
            OnSearch(this, pattern, m_searchVolume, exact);
    };
    switch (tag) {
    case 1: search(m_searchPatternW, true); break;
    case 2:
        if (OnEditFootNotes)
            OnEditFootNotes(m_currentRSVerse);
        break;
    case 4:
        if (m_currentRSVerse >= 1 && m_currentRSVerse <= VERSE_COUNT)
            CopyVerses(cmdVol, _BCVR(m_currentRSVerse),
                       GeneralBool(ini, u"dbv.add.header.when.copying.single.verse"_s, false),
                       GeneralBool(ini, u"dbv.add.footer.when.copying.single.verse"_s, false), true);
        break;
    case 5:
        if (m_currentChapter >= 1 && m_currentChapter <= CHAPTER_COUNT) {
            const int first = GlobalUtils::verseFromChapterIndex(m_currentChapter);
            CopyVerses(cmdVol, _BCVR(first, first + gc_VsPerCh[std::size_t(m_currentChapter)] - 1), true, false,
                       false);
        }
        break;
    case 8:
        if (OnMoveContentToNotes && m_currentRSVerse >= 1 && m_currentRSVerse <= VERSE_COUNT) {
            // The title comes from a module file: escaped, and the target
            // quoted, so that it stays one attribute value of one link.
            TVolume* vol = m_currentVolume ? m_currentVolume : m_defaultVolume;
            const QString target = u"v:"_s + (vol ? vol->Title : QString()) + u':' + QString::number(m_currentRSVerse);
            const QString ref = GlobalUtils::verseTextRefFromIndex(int16_t(m_currentRSVerse), 1, 0);
            OnMoveContentToNotes(u"<a href=\""_s + target.toHtmlEscaped() + u"\">"_s + ref.toHtmlEscaped() +
                                 u"</a>"_s);
        }
        break;
    case 10: CloseViewCommand(); break;
    case 11:
        if (auto* a = findChild<QAction*>(u"actOptions"_s))
            a->trigger();
        break;
    case 50: search(m_searchPatternW_lemma_or_lemma, false); break;
    case 51: search(m_searchPatternW_strong_or_lemma, false); break;
    case 54:
        if (m_currentRSVerse >= 1 || SelectionExists())
            AddVersesToList(SelectionExists() ? GetSelectedVerses() : _BCVR(m_currentRSVerse), listVol);
        break;
    case 61:
        if (OnCopyVerse)
            OnCopyVerse(this);
        else if (m_currentRSVerse >= 1 || SelectionExists())
            OpenCopyVersesWindow(cmdVol, SelectionExists() ? GetSelectedVerses() : _BCVR(m_currentRSVerse),
                                 IniSection());
        break;
    case 100: {
        // The program's own copy: the clipboard monitor is paused around it.
        const TClipboardMonitorPause pause;
        CompleteChapter();
        reader->copy();
        break;
    }
    case 101:
        CompleteChapter();
        reader->selectAll();
        reader->viewport()->update();
        break;
    case 130: AddXRefCommand(); break;
    case 200: WordStudyView(false, m_WordStudyPT); break;
    default:
        if (tag >= 21 && tag <= 26)
            search(m_searchPatternW_strong[std::size_t(tag - 21)], true);
        else if (tag >= 31 && tag <= 36)
            search(m_searchPatternW_morph[std::size_t(tag - 31)], true);
        else if (tag >= 41 && tag <= 46)
            search(m_searchPatternW_lemma[std::size_t(tag - 41)], true);
        break;
    }
}

void TfmBibleView::OnHtmlRightClick2(int toVerse, TVolume* vol)
{
    if (m_currentRSVerse < 1 || toVerse < m_currentRSVerse || toVerse > VERSE_COUNT)
        return;
    if (!vol || m_currentViewType != vtParallel)
        vol = m_currentVolume ? m_currentVolume : m_defaultVolume;
    CopyVerses(vol, _BCVR(m_currentRSVerse, toVerse), true, false, false);
}

void TfmBibleView::OnMoveToListClick(TfmBibleView* target)
{
    if (!target)
        return;
    TVolume* vol = m_currentViewType == vtParallel && m_compareViewClickedVolume ? m_compareViewClickedVolume
                   : m_currentVolume                                           ? m_currentVolume
                                                                               : m_defaultVolume;
    const TBCVR range = SelectionExists() && !m_BcvrSelVerses.fBCV.isZero() ? m_BcvrSelVerses : _BCVR(m_currentRSVerse);
    target->AddVersesToList(range, vol);
}

void TfmBibleView::OnMoveToListClick_VREF(TfmBibleView* target)
{
    if (!target || m_BcvrUtil.fBCV.isZero())
        return;
    TVolume* vol = m_currentViewType == vtParallel && m_compareViewClickedVolume ? m_compareViewClickedVolume
                   : m_currentVolume                                           ? m_currentVolume
                                                                               : m_defaultVolume;
    target->AddVersesToList(m_BcvrUtil, vol);
}

void TfmBibleView::AddXRefCommand()
{
    const auto services = StudyToolServices();
    if (!services->AddXRef || !g_UserDataManager || m_currentRSVerse < 1 || m_currentRSVerse > VERSE_COUNT)
        return;
    const TBCV source = _BCV(m_currentRSVerse);
    TAddXRefChoice choice;
    try {
        // The reader's first cross reference gets the default set to go to.
        if (g_UserDataManager->GetXRefsCount() == 0)
            g_UserDataManager->CreateDefaultXRefFile();
        choice = services->AddXRef(m_currentVolume ? m_currentVolume : m_defaultVolume, source, m_iniSection);
        if (choice.OK && choice.XRefs && !choice.Target.isZero()) {
            choice.XRefs->AddXRef(source, choice.Target);
            TUserDataManager::MakeXRefsVisible(choice.XRefs, m_iniSection);
            const TMemIniFile* ini = Ini();
            if (ini && !ini->ReadBool(m_iniSection, u"dbv.xrefs"_s, true))
                if (auto* a = findChild<QAction*>(u"actXRefs"_s))
                    a->trigger();
        }
    } catch (const EQvException& e) {
        debug(u"Adding a cross reference: "_s + e.Message());
        ShowMessageW(u"Unexpected error adding cross reference."_s);
    } catch (const std::exception& e) {
        debug(u"Adding a cross reference: "_s + QString::fromLocal8Bit(e.what()));
        ShowMessageW(u"Unexpected error adding cross reference."_s);
    }
    if (choice.RefreshViews && OnChapterContentChanged)
        OnChapterContentChanged(this);
}

QList<TBXrefs*> TfmBibleView::ShownUserXRefs() const
{
    QList<TBXrefs*> shown;
    if (!g_UserDataManager)
        return shown;
    // Compared as addresses only: an overlay entry may name a set freed
    // since the view was drawn.
    for (TBXrefs* set : m_parsingHelper->BFO.xrefsOverlay) {
        bool held = false;
        for (int i = 0; i < g_UserDataManager->GetXRefsCount() && !held; ++i)
            held = g_UserDataManager->GetXRefs(i) == set;
        if (held && !shown.contains(set))
            shown.append(set);
    }
    return shown;
}

void TfmBibleView::OnDeleteXRef()
{
    const TBCVR pair = TBXrefs::ParseXRefRvTag(FRClickHandlerDelXRef);
    const auto services = StudyToolServices();
    if (pair.fBCV.isZero() || !services->DeleteXRef)
        return;
    if (services->DeleteXRef(pair, ShownUserXRefs()) && OnChapterContentChanged)
        OnChapterContentChanged(this);
}
