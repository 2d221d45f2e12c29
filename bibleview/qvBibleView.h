#pragma once
// The Bible view: the frame in which the reader reads one Bible, several in
// parallel, a verse list or an interlinear text.
//
// The main window creates any number of these. A view never talks to another
// view or to the rest of the program directly: everything that concerns the
// outside leaves it through the event members (On...), which the main window
// binds when it creates the view. The frame holds
//   * the Bible tabs (one per visible Bible, then the interlinear, parallel
//     and list tabs), each tab's data in a TTlbxTabData;
//   * the navigation toolbar (history back and next for now);
//   * the reader, a read-only QTextBrowser showing a TRichDoc that the
//     chapter renderer fills.
//
// Displays. Every display of the reader (single, interlinear, parallel)
// first checks the tab of the new state and updates the kind, Bible and
// verse fields, then renders the chapter of the first verse into a fresh
// document, records history (qvBibleHistory.h) and scrolls to the verse's
// checkpoint ("_QV_VLIDX:" + its number in the chapter). While
// m_refreshLocked is set every display does nothing; LoadSettings uses that
// to apply a whole saved state before showing it once.
//
// The saved state is read and written through qvBibleViewSettings.h; the
// display keys the renderer reads (fonts, colours, notes) are read by the
// render preparation from the view's section of the running configuration
// (Ini(), the program's configuration store unless a test gives another).
//
// User-interface thread only; rendering is not re-entrant.

#include "qvBibleHistory.h"
#include "qvBibleViewSettings.h"
#include "qvColors.h"
#include "qvParsingHelper.h"
#include "qvVersification.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QTabBar;
class QTextBrowser;
class QToolBar;
class QVBoxLayout;
class TMemIniFile;
class TModule;
class TRichDoc;
class TVolume;
using TVolumes = QList<TVolume*>;

// The data of one tab.
struct TTlbxTabData {
    TVolume* vol = nullptr;  // kind 1: its Bible; kind 4: the Bible current when the tabs were built
    TViewType typ = vtSingle;
    QString hint;            // without the default-Bible marker
    bool sticky = false;     // special tabs keep their place when the bar overflows
    int colorIdx = -1;       // coloured icon / caption colour, -1 for none
};

// The eight caption (and tab-bar) colours, 0x00BBGGRR; index = colorIdx mod 8.
extern const TColor BibleTabColors[8];

class TfmBibleView : public QWidget {
    Q_OBJECT
public:
    explicit TfmBibleView(QWidget* owner = nullptr);
    ~TfmBibleView() override;

    // ---- Events (all optional) ----
    std::function<void(TfmBibleView* sender, const TVsRef& vsRef, TVolume* volume, TViewType viewType)> OnViewChanged;
    std::function<void(TfmBibleView* sender)> OnActivate;
    std::function<void(TfmBibleView* sender, bool jump, TVolume* volume, TViewType viewType)> OnNewWindow;
    std::function<void(TfmBibleView* sender, TBCV bcv, TVolume* volume, bool& handled)> OnVerseLink;
    std::function<void(TfmBibleView* sender, const QString& aWord)> OnWordClick;
    std::function<void(TfmBibleView* sender)> OnCloseView;
    std::function<void(TfmBibleView* sender, TVolume* volume)> OnVolumeRenamed;
    std::function<void(TfmBibleView* sender, TVolume* volume)> OnSetDefaultVolume;
    std::function<void(TfmBibleView* sender, TVolume* volume)> OnVolumeInfo;
    std::function<void(TfmBibleView* sender)> OnReorderVolumes;
    std::function<void(TfmBibleView* sender, const QString& patternW, TVolume* vol, bool exactquotes)> OnSearch;
    std::function<void(int verseIndex)> OnEditFootNotes;
    std::function<void(TfmBibleView* sender)> OnCopyVerse;
    std::function<void(const QString& text)> OnMoveContentToNotes;
    std::function<void(TfmBibleView* sender)> OnSelectionChanged;
    std::function<void(TfmBibleView* sender)> OnChapterContentChanged;
    std::function<void(TfmBibleView* sender, TModule* module, const QString& id, const QString& anchor)> OnBookTopic;
    std::function<void(TfmBibleView* sender, QList<TfmBibleView*>& BVs)> OnGetAllBibleViews;
    std::function<void(TfmBibleView* sender, const QString& SavedBibleSetName)> OnBibleSetSaveEvent;

    // ---- Tabs ----
    void InitializeWithVolumes(const TVolumes& vols, TVolume* defVol);
    // Tab index of the tab whose data names that volume / has that kind; -1 when none.
    int TabItemFromVolume(const TVolume* vol) const;
    int TabItemFromType(TViewType typ) const;
    const TTlbxTabData* TabData(int tabIndex) const;
    void SetTabToVolume(TVolume* vol, TViewType typ);
    void OnTabClick(int tabIndex);
    void SetDefaultVolume(TVolume* vol);
    void SetVolumeTitle(TVolume* vol);
    void SetActive(bool value);
    void ApplyColors();
    void LanguageChanged();

    // ---- Displays ----
    void DisplayVerseCurrentView(int verseIndex);
    void DisplayVerseCurrentView(const TVsRefArray& vsref);
    void DisplayVerseCurrentView();
    void DisplayBibleVerse(int verseIndex, TVolume* vol);
    void DisplayBibleVerse();
    void DisplayBibleVerse(const TVsRefArray& vsref, TVolume* vol, bool fromHistory);
    void DisplayBibleVerseInterlinear(const TVsRefArray& vsref, TVolume* vol, bool fromHistory);
    void DisplayBibleVerseParallel(const TVsRefArray& vsref, const TVolumes& vols, const QString& SavedSetName,
                                   bool fromHistory);
    void DisplayVerseList(bool InitOnly);
    void SetView(TViewType typ);
    void VolumesRearranged();

    // ---- History ----
    void actBibleHistoryBackExecute();
    void actBibleHistoryNextExecute();
    void OnBibleHistoryClick(int index);
    void DisplayBibleHistory(const TBibleHistoryData& entry);
    void HistoryChanged();
    const TBibleHistory& History() const { return m_history; }

    // ---- Settings ----
    void LoadSettings(TMemIniFile* ini, const QString& section);
    void SaveSettings(TMemIniFile* ini, const QString& section = {});

    // ---- Properties ----
    bool RefreshLocked() const { return m_refreshLocked; }
    void SetRefreshLocked(bool v) { m_refreshLocked = v; }
    bool HighlightVersesWithNotes() const { return m_hlVsWithNotes; }
    bool Active() const { return m_active; }
    TVolume* DefaultVolume() const { return m_defaultVolume; }
    TVolume* ActiveVolume() const { return m_currentVolume; }
    TViewType ViewType() const { return m_currentViewType; }
    const TVsRefArray& VsRef() const { return m_currentVsRef; }
    int VerseAbsolute() const { return m_currentVsRef.first().vindex; }
    int Chapter() const { return m_currentChapter; }
    int Book() const { return m_currentBook; }
    const TVolumes& ParallelVolumes() const { return m_currentParVols; }
    const TVolumes& ValidParallelVolumes() const { return m_currentValidParVols; }
    QString IniSection() const { return m_iniSection; }
    void SetIniSection(const QString& s) { m_iniSection = s; }
    TParsingHelper& ParsingHelper() { return *m_parsingHelper; }
    TRichDoc* Document() const { return m_doc; }
    QTextBrowser* Reader() const { return reader; }
    QTabBar* BibleTabs() const { return tlbxBibles; }
    int Ppi() const { return m_ppi; }

    // The running configuration the display keys are read from; the
    // program's store unless set.
    TMemIniFile* Ini() const;
    void SetIni(TMemIniFile* ini) { m_ini = ini; }

    // Number of the view, set by the main window; identity across runs.
    int ViewID = 0;
    QString UniqueViewID;
    QList<TfmBibleView*> LinkedViews;  // not owned

private:
    // Common start of the reader displays; false when locked.
    struct TDisplayStart {
        int scrollPos = 0;
        TVsRefArray vsref;
        TVsRefArray prevVsRef;
    };
    bool BeginDisplay(TVsRefArray vsref, TDisplayStart& st);
    void StoreState(TViewType typ, TVolume* vol, const TVsRefArray& vsref);
    void RecordSwitchableKeys(TVolume* vol);
    TRichDoc* NewDocument();
    void ShowNoVerses(const QString& textKey, bool html);
    void RecordHistory(TViewType typ, TVolume* vol, const TDisplayStart& st, bool fromHistory);
    void SelectVerse(int verseNumber, int position);
    void subInterlinearsResize();
    void UpdateNavigation();
    TVolume* VolumeFromTitle(const QString& title) const;
    QString BibleHint(const TVolume* vol, int position) const;
    void RaiseViewChanged();

    // Controls.
    QVBoxLayout* m_layout = nullptr;
    QTabBar* tlbxBibles = nullptr;
    QToolBar* tlbxBible = nullptr;
    QAction* actBibleHistoryBack = nullptr;
    QAction* actBibleHistoryNext = nullptr;
    QTextBrowser* reader = nullptr;
    TRichDoc* m_doc = nullptr;  // owned by the reader
    std::vector<TTlbxTabData> m_tabData;  // one per tab, in tab order
    bool m_tabsBuilding = false;

    // Fields.
    TVolumes m_vols;
    TVolume* m_defaultVolume = nullptr;
    TVolume* m_prevVolume = nullptr;
    TVolume* m_currentVolume = nullptr;
    TViewType m_currentViewType = vtSingle;
    TViewType m_prevViewType = vtSingle;
    TVsRefArray m_currentVsRef;
    int m_currentChapter = 1;
    int m_currentBook = 1;
    TVolume* m_compareViewClickedVolume = nullptr;
    bool m_compareVolsChanged = true;
    bool m_hlVsWithNotes = true;
    TVolumes m_currentParVols;
    TVolumes m_currentValidParVols;
    QString m_parVolsVisibleHor, m_parVolsOrderHor, m_parVolsVisibleVer, m_parVolsOrderVer;
    QString m_currentBibleSet;
    QString m_iniSection;
    TBibleHistory m_history;
    bool m_active = true;
    bool m_refreshLocked = false;
    bool m_onlyRefresh = false;
    TColor m_biblesToolbarBackColor = clNone;
    int m_backColorLuma = 210;
    std::unique_ptr<TParsingHelper> m_parsingHelper;
    QString m_bvColWidths, m_bvColWidthsParHor, m_bvColWidthsParVer;
    int FCurVersePercHighlight1 = -20;
    int FCurVersePercHighlight2 = 40;
    TColor FCurVerseHighlightColor = NoActiveVerseColor;
    QString FBackgroundImageFilename;
    int m_backgroundStyle = bgNone;
    TMemIniFile* m_ini = nullptr;
    int m_ppi = 96;
    // Saved options of controls this frame does not draw itself yet; kept
    // so that a load/save round trip does not lose them.
    TBibleViewState m_keptState;
};
