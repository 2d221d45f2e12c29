// The main window's answers to the search views, and the searches and word
// studies the other views ask for.
//
// A search view knows no other view: it asks here which Bible to search and
// hands back the result the reader clicked. A Bible or book view that wants
// a word searched asks here too; without a Bible search view one is made
// first (after a note saying so), and when the reader cancels its placement
// nothing is searched.

#include "qvMainReaderForm.h"

#include "qvBibleSearchView.h"
#include "qvBibleView.h"
#include "qvBookView.h"
#include "qvDebug.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvRichDoc.h"
#include "qvTipWindow.h"
#include "qvVolume.h"
#include "qvWordStudy.h"

#include <QScopeGuard>
#include <QTextBrowser>

#include <utility>

using namespace Qt::StringLiterals;

TfmBibleSearch::TSearchVolumeInfo TMainReaderForm::DSV_GetSearchVolume()
{
    TfmBibleSearch::TSearchVolumeInfo info;
    info.vol = m_currentVolume;
    if (m_currentVerse.vindex >= 1 && m_currentVerse.vindex <= VERSE_COUNT)
        info.curBookIndex = _BCV(m_currentVerse.vindex).bi();
    m_searchVolume = m_currentVolume;
    if (TfmBibleView* bv = GetActiveBibleViewNoCreate()) {
        if (bv->ActiveVolume())
            info.vol = bv->ActiveVolume();
        info.iniSection = GetActiveBibleViewIniSection();
        std::tie(info.toggles, info.togglesKey) = BibleViewToggles(bv);
    }
    return info;
}

void TMainReaderForm::DSV_SearchResultClick(int verseIndex, const TVsRefArray& vref, const TVolumes& vols,
                                            bool changeVolume, const QString& SavedSetName)
{
    const TVsRefArray verses = vref.isEmpty() ? _VsRefArray(verseIndex) : vref;
    if (vols.size() == 1) {
        displayVerse(verses, false, changeVolume ? vols.first() : nullptr);
        return;
    }
    // Several Bibles: the active Bible view compares them, each with its own
    // marked words.
    EnsureActiveBibleView();
    if (TfmBibleView* bv = GetActiveBibleViewNoCreate())
        bv->DisplayBibleVerseParallel(verses, vols, SavedSetName, false);
}

TfmBibleSearch* TMainReaderForm::SearchViewForRequest()
{
    if (FSearchViews.Views().isEmpty()) {
        // The reader asked in this window: the placement popup follows the
        // note even while the window system has not given the window back
        // its activation.
        const bool active = ActiveWindowNow();
        ShowMessageW(_rcw(u"rc_biblesearch_create"_s), MB_OK, this);
        const bool assumed = std::exchange(FAssumeActive, active);
        const auto restore = qScopeGuard([&] { FAssumeActive = assumed; });
        if (!actNewSearchViewExecute())
            return nullptr;  // the reader cancelled the placement
    }
    return GetActiveSearchViewNoCreate();
}

void TMainReaderForm::BV_OnSearch(TfmBibleView*, const QString& patternW, TVolume* vol, bool exactQuotes)
{
    // A search view that exists keeps its own choice of Bibles; a new one
    // searches the asking view's Bible.
    if (!FSearchViews.Views().isEmpty())
        vol = nullptr;
    if (TfmBibleSearch* sv = SearchViewForRequest())
        sv->SearchForW(patternW, vol, exactQuotes);
}

void TMainReaderForm::BKV_BibleSearch(const QString& word)
{
    if (FSearchViews.Views().isEmpty() && !actNewSearchViewExecute())
        return;
    TfmBibleSearch* sv = GetActiveSearchViewNoCreate();
    if (!sv)
        return;
    if (TSpTbxDockablePanelEx* dp = PanelOf(sv); dp && dp->IsLocallyMaximized())
        actMaximizeViewExecute(dp);
    sv->SearchForW(word, nullptr, true);
}

void TMainReaderForm::BKV_CmtTopicUpdated(TFmBookView*, TModule* cmt, const TBCVR& bcvr)
{
    const auto* commentary = dynamic_cast<const TCommentary*>(cmt);
    if (!commentary)
        return;
    for (TfmBibleView* v : BibleViews())
        v->RefreshIfUsingCommentary(commentary, bcvr);
}

void TMainReaderForm::BindBibleViewSearchEvents(TfmBibleView* view)
{
    view->OnSearch = [this](TfmBibleView* s, const QString& pattern, TVolume* vol, bool exact) {
        BV_OnSearch(s, pattern, vol, exact);
    };
    // A word study is kept as a topic of the word-study book (qvMainWordStudy.cpp).
    view->OnWordStudy = [this](TfmBibleView* s, const QString& word, const QString& stats, const QString& statsWord,
                               TVolume* vol, bool clear, bool replace, TRichDoc& content) {
        BV_OnWordStudy(s, word, stats, statsWord, vol, clear, replace, content);
    };
}
