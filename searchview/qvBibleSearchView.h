#pragma once
// TfmBibleSearch, the Bible search view: the query box with its scope
// button, five pages (Fast with the result tree, Detailed with the range
// and the search options, Options, Statistics, Debug), progress while a run
// goes on (Esc cancels it), and the result tree (Bible -> book -> hit) over
// TSearchResultModel.
//
// The view knows no other view. What it needs of the Bible views (the Bible
// and book to search, the switches of verse rules, where a found verse
// goes) it asks through host events the main window binds. The run itself
// is TBibleSearchRunner's: the view fills a request on this thread, the
// runner reports back by queued calls with its generation, and the view
// takes the results by that generation when the run has ended. The
// statistics report is written by the run's worker as well, into an
// off-screen document that the run hands over with its results, and shown
// in one step with them; a change of its sort order or of "References"
// writes it again here from the tables gathered then.
//
// Bibles. The results name their Bible again by its title when the view
// takes them over, so a Bible reloaded or closed during the run is never
// reached through a stale pointer afterwards.

#include "qvBibleSearchParams.h"
#include "qvBibleSearchRun.h"
#include "qvSearchResultModel.h"
#include "qvVolume.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTextDocument;
class TRichDoc;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QTextBrowser;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TMemIniFile;
class TbsPolyglotTranslator;
class TSearchInputBox;
class TSearchResultDelegate;
class TRangeBoxDelegate;
class TfrmSelectBibles;
class TfrmDefineRanges;

// One picture of a rendered hit for the tree's text mode.
struct TRenderedVerseCache {
    int Idx = -1;
    TVolume* Vol = nullptr;
    QImage picture;
};

// How many pictures of the rendered-hit cache go before one is added: at or
// below the memory limit all of them once more than 100 are held; above it,
// once more than 20 are held, the oldest down to 10.
int RenderedCacheDropCount(int held, bool overMemoryLimit);

// The font the statistics report writes the words and lemmas of vol in,
// into d: vol renders its first verse (a New Testament has no Genesis 1:1)
// as the view's verses render (dsvSection the view's section, bvSection the
// Bible view's); vol's own font, else that of the rendered Bible text, at
// the size of the rendered text.
void StatsVerseFont(TVolume* vol, const QString& dsvSection, const QString& bvSection, SearchStats::TStatsDicts& d);

// The scope of a search.
enum TSearchWhichVolume : int { swvCurrent, swvDefault, swvSingle, swvAll, swvSavedSet, swvUserSet };

class TfmBibleSearch : public QWidget {
    Q_OBJECT
public:
    TfmBibleSearch(QWidget* parent, TMemIniFile* ini);
    ~TfmBibleSearch() override;

    // ---- Host events ----
    struct TSearchVolumeInfo {
        TVolume* vol = nullptr;  // the active Bible view's Bible
        int curBookIndex = 1;
        QString iniSection;       // the Bible view's settings section
        // A copy of the view's verse-rule switches that any thread may ask,
        // and a text naming that state (part of the texts' cache key).
        std::function<bool(const QString&)> toggles;
        QString togglesKey;
    };
    std::function<TSearchVolumeInfo()> OnGetSearchVolume;

    // ---- Commands ----
    // The search button (Enter in the query box): ctrlClick asks the host
    // for a new window instead.
    void cmdDetailedSearchClick(bool fromButton = true, bool ctrlClick = false);
    // Searches word at once; with vol the scope becomes the current Bible.
    void SearchForW(const QString& word, TVolume* vol = nullptr, bool exactquotes = false);
    // A run for another caller (the word-study statistics): when the view is
    // busy a self-closing note shows and the request waits up to 10 s on a
    // timer for the view to become idle, then is dropped. onDone gets the
    // statistics report (empty when none was made).
    void BibleSearchNonInteractive(const QString& query, const TVolumes& vols, const TNearType& near,
                                   const TStatGrpType& grp, std::function<void(const QString& statsHtml)> onDone);
    // Esc: asks "Cancel searching?" while a run goes on.
    void CancelSearchAsked();
    void Activate();
    void SearchVolumeChanged();
    // The operator buttons and the clear commands (op "" with clear: all).
    void InsertOperatorText(const QString& op);
    void ClearAll();
    // The on-screen keyboard of the active Bible's letters below the query
    // box ("Virtual keyboard..." and the operator toolbar's button).
    void cmdVirtualKeyboardClick();
    // A key of it: -2 closes it, -1 deletes the character before the
    // selection, any other code is inserted before the selection.
    void OnVirtualKeyboard(int key);

    bool IsBusy() const { return FRunner.IsBusy(); }

    // ---- Scope ----
    TVolumes GetSearchVolumes();
    TVolume* GetSearchVolume(bool ReturnNilForCurrent);
    QString GetSearchVolumesDescription();
    TSearchWhichVolume SearchWhichVolume() const { return FSearchWhichVolume; }
    void SetSearchWhichVolume(TSearchWhichVolume w);
    // The scope menu, made as it opens (tests open it themselves).
    QMenu* ScopeMenu() const { return popupSearchWhat; }
    void PrepareScopeMenu();

    // ---- Settings ----
    void LoadSettings(TMemIniFile* ini, const QString& section);
    void SaveSettings(TMemIniFile* ini, const QString& section);
    void SetFormColors(const QColor& back, const QColor& font);
    // Refills the range box: the predefined names, "Just current book", the
    // saved ranges and the view's own range.
    void FillRanges();
    // The names of the range box's first fifteen items in the language of
    // the moment.
    QStringList RangeNames() const;
    // The closed range box in the look of its chosen item.
    void UpdateRangeBoxLook();
    QString IniSection() const { return FSection; }
    // The active Bible view's section as SearchVolumeChanged last read it.
    QString BvIniSection() const { return FBvIniSection; }

    // ---- What the view shows (inspection, tests) ----
    QString Query() const;  // empty while the prompt shows
    QString InputText() const;
    void SetQuery(const QString& q);
    QString Prompt() const { return FQuickSearchMsg; }
    int VersesFound() const { return FModel->TotalHits(); }
    QString MatchCountText() const;
    TSearchResultModel* Model() const { return FModel; }
    QTreeView* Tree() const { return vt; }
    QComboBox* RangeBox() const { return cmbRange; }
    TSearchInputBox* InputBox() const { return rvInput; }
    QTextBrowser* ParsedBox() const { return rvParsed; }
    bool ParsedInvalid() const { return FParsedInvalid; }
    QTextBrowser* StatsPane() const { return rveStats; }
    QTabBar* Tabs() const { return tabs; }
    QWidget* Option(const QString& name) const;
    BibleSearch::TSearchHistory& SearchHistory();
    const BibleSearch::TSearchParams& SearchParams() const { return FSearchParams; }
    QString ViewTitle() const;
    TBibleSearchRunner& Runner() { return FRunner; }
    // The texts of the Bibles the view would search now, read ahead of the
    // search: a short idle time after the view is made or its Bibles or
    // options change (see ScheduleReadAhead).
    TSearchReadAhead& ReadAhead() { return FReadAhead; }
    // Arms the read ahead's timer (when it is not armed already); when it
    // fires, the Bibles of GetSearchVolumes are read with the view's verse
    // rules and fold options, unless the same were read ahead last time.
    void ScheduleReadAhead();
    // How long an armed read ahead waits: a short idle time, or, while the
    // program's start goes on (kStartQuietMs from the first view made in
    // this process), until then. The reader entering the query box cuts
    // the wait to the short one.
    static constexpr int kReadAheadIdleMs = 400;
    static constexpr int kStartQuietMs = 5000;
    static int ReadAheadDelayMs();
    // Lets go of every Bible: the read ahead and a running search are
    // cancelled and waited for (a Bible is about to be read again or
    // closed). The next change of Bibles reads ahead again.
    void StopReadingBibles();
    // After a reload of the Bibles (StopReadingBibles came first): what the
    // view searched and the results it shows take the volumes read again in
    // place of the freed ones; hits drawn from the old texts are drawn
    // again. The histories are the caller's (BibleSearch::TakeReloaded over
    // the shared one and every view's OwnSearchHistory, each item once).
    void VolumesReloaded(const QHash<TVolume*, TVolume*>& reloaded);
    BibleSearch::TSearchHistory& OwnSearchHistory() { return FSearchHistory; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    bool ShowText() const { return FShowText; }
    int BookAlias() const { return FBookAlias; }

    // ---- The result tree ----
    // The context menu of a click at a tree point (viewport coordinates),
    // built afresh; the caller pops it up.
    QMenu* BuildTreeMenu(const QPoint& viewportPos);
    // Copy (copy) or add to the verse list the selected hits; noWindow keeps
    // a held Ctrl from opening the copy window.
    void CopySelected(bool copy, bool noWindow);
    // The hits of a node: a book's every hit, a hit itself.
    TBCVRs NodeRanges(const QModelIndex& idx, bool withSpan) const;
    // Ctrl+wheel: delta > 0 zooms in.
    void ZoomBy(int delta);
    void SetShowText(bool on);
    // Opens a hit in the host: the hit's Bible (compare: every Bible of the
    // last search) with the marked words of each Bible that has a hit there.
    void ExecuteOnSearchResultClick(const QModelIndex& hit, bool compare);
    void ExecuteOnSearchResultClick(const TVolumes& vols, int vi, int span = 0);
    // The history menu, filled as it opens.
    QMenu* HistoryMenu() const { return FHistoryMenu; }
    void FillHistoryMenu();
    // The statistics report: written again from the gathered tables.
    void UpdateStats();
    // Shows a finished report in the statistics pane, which takes it over.
    void ShowStatsDoc(SearchStats::TReportDoc doc);
    // The pane shows d (its child); the document shown before goes.
    void ReplaceStatsDoc(QTextDocument* d);
    void ClearStatsPane();
    // at: the document position clicked (a "more" line is then not looked
    // for), -1 when not known.
    void StatsLinkClicked(const QString& link, int at = -1);
    // The statistics pane's menu commands: "Select all and Copy" (the
    // clipboard monitor paused around the copy), and the hits of the one
    // searched Bible into the named-range dialog (as memo lines, list items
    // and ranges); on OK the view takes its range as from the range link.
    void CopyStatsPane();
    void StatsRefsToCustomRange();
    // The pane's context menu as last built, and the range dialog while it
    // is open (inspection, tests).
    QMenu* StatsMenu() const;
    TfrmDefineRanges* RangesDialog() const { return FRangesDialog; }
    // The words the last click into the statistics looked up.
    QStringList LastWordClick() const { return FLastWordClick; }

    // The verses of a hit in the shared tip window (a hover over its label);
    // nothing when the tip shows that range already or may not render now.
    bool ShowHitTip(const QModelIndex& hit);
    // The preview of a statistics link in the tip: a verse reference's
    // verses, an entry's dictionary topics (or why there are none). A link
    // whose content the tip shows already is not rendered again.
    bool ShowStatsLinkTip(const QString& link);
    // One pass of the lazy expansion (see cmdExpandAll): expands the
    // collapsed nodes in view from where the last pass stopped (from
    // start when valid); at most 1000 nodes are looked at.
    void ExpandPass(const QModelIndex& start = {});

    // The rendered-hit cache (text mode).
    const TRenderedVerseCache& GetRenderedVersesBitmap(const QModelIndex& hit);
    int RenderedCacheSize() const { return int(FRenderedVerses.size()); }

Q_SIGNALS:
    // vref: the marked words of each searched Bible with a hit at the verse;
    // SavedSetName: the saved set of Bibles searched, else empty.
    void OnSearchResultClick(int verseIndex, int span, TVolumes vols, bool changeVolume, TVsRefArray vref,
                             QString SavedSetName);
    void OnPasteVersesToList(TVolumes vols, QList<quint32> verses);
    void OnWordClick(const QString& word);
    void OnNewWindow(TfmBibleSearch* sender);
    void OnCloseView(TfmBibleSearch* sender);
    // A run ended and the tree shows its results.
    void SearchFinished();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void BuildControls();
    // Around a change of language: the prompt goes before, and after it the
    // captions that other controls copy, the range names and the layout.
    void polTrBeforeTranslate();
    void polTrAfterTranslate();
    QWidget* BuildDetailedPage();
    QWidget* BuildOptionsPage();
    QWidget* BuildStatsPage();
    QCheckBox* Check(QWidget* parent, const QString& name, const QString& caption, bool on);
    bool StartRun(const QString& query, TVolumes vols, bool interactive, int rangeIDX, const TNearType& near,
                  const TStatGrpType& grp);
    // The Bibles as a run reads them (all but the statistics' dictionaries):
    // the same cache keys and verse reads for a search and a read ahead.
    static QList<TSearchSource> SearchSources(const TVolumes& vols, const TSearchVolumeInfo& info);
    void StartReadAhead();
    void OnBibleStarted(quint64 gen, int index, const QString& description, int totalVerses);
    void OnProgress(quint64 gen, int percent, int found);
    void OnFinished(quint64 gen);
    void ShowRunning(bool running);
    // The search's timing report as plain text on the clipboard.
    void CopyTimingReport(int verseSearchCnt);
    void DisplaySearchResults(bool clear);
    void ShowDefineRanges();
    // The named-range dialog opened on the range the box shows.
    void ShowRangeInDialog(TfrmDefineRanges& dlg) const;
    // The range the named-range dialog was left with on OK.
    void TakeRanges(const TfrmDefineRanges& dlg);
    void tabsActiveTabChange(int index);
    void rvInputChange();
    // What the parsed-query box's reading is made of, read from the
    // controls; the reading needs nothing else, so any thread may make it.
    struct TParsedInput {
        QString query, prefix, phraseFont;
        bool boolean = true, wholeWord = false, ignoreCase = true, ignoreDiacritics = false;
        bool ignorePunctuation = false, defOR = false, largerFont = false;
        TNearType near;
        QColor cf[8];
    };
    struct TParsedReading {
        TRichDoc* doc = nullptr;  // the reading, owned by the caller
        bool invalid = false;
    };
    static TParsedReading MakeParsedReading(const TParsedInput& in);
    void ShowParsedReading(TRichDoc* doc, bool invalid);
    // Queries up to this long get their reading at once; longer ones on a
    // pool thread.
    static constexpr int kParsedInPlaceChars = 2000;
    // Operator words are marked in this many characters from the start of
    // the query box: the box is one line, and a pasted query of many
    // kilobytes with thousands of marks held the window while the line was
    // laid out again.
    static constexpr int kMarkedChars = 4000;
    void WMInputSearchChange();
    void UpdateParsedPanel(bool hasText);
    void optBooleanClick();
    void chkMatchesClick();
    void chkStatsClick();
    void cmdSearchSelectClick();
    void OnHistoryItemClick(int index);
    TNearType NearSet() const;
    TStatGrpType StatsGrp() const;
    TIgnoreType IgSet() const;
    SearchStats::TStatsOptions StatsOptions() const;
    SearchStats::TStatsDicts DictsOf(TVolume* v, const QString& lookupSection) const;
    TVolume* VolumeOf(const TSearchResults* sr) const;
    void ApplySortMethod(int method);
    int SortMethod() const;
    void ClearRenderedCache();
    // The Bible a hit shows in the tip and inline, and the hit's marked
    // words when that is the searched Bible (else none).
    TVolume* GetVolumeToUseForPopup(const QModelIndex& hit);
    // The display positions of a hit's marked words: per verse of a Boolean
    // hit, for the first verse of a regular-expression hit (its offsets
    // mapped back from the folded text). Offsets b/e count the blanks the
    // renderer leaves out, bOrg/eOrg are those of the stripped text.
    TVsRefArray HitPositions(const QModelIndex& hit) const;
    TVsRefArray HitPositions(TSearchResults* sr, qsizetype idx) const;

    TMemIniFile* FIni;
    QString FSection;
    TBibleSearchRunner FRunner;
    TSearchReadAhead FReadAhead;
    QTimer* FReadAheadTimer = nullptr;
    QString FReadAheadKey;  // what the last read ahead was started for
    BibleSearch::TSearchParams FSearchParams;
    BibleSearch::TSearchHistory FSearchHistory;
    TBCVRs FSearchRange;  // "dsv.user.range"
    std::vector<TRenderedVerseCache> FRenderedVerses;
    QString FCurDescription;
    QDateTime FRunStarted;  // when the interactive run began (the timing report)
    QString FQuickSearchMsg;
    bool FRunInteractive = true;
    // How the reader's last search was asked for, so that a search a reload
    // of the Bibles stopped runs again on the Bibles read again.
    struct TRunAsked {
        int rangeIDX = 0;
        TNearType near;
        TStatGrpType grp;
    } FRunAsked;
    // The run a reload stopped (0: none): its outcome reads freed Bibles.
    quint64 FRunStoppedByReload = 0;
    // Counts the pane's documents: a report waiting to be installed is
    // dropped when another took its place meanwhile.
    quint64 FStatsTicket = 0;
    quint64 FSearchesStarted = 0;  // the reader's searches, counted
    std::function<void(const QString&)> FOnNonInteractiveDone;
    // The waiting caller of a statistics run hears that it has ended
    // without a report.
    void EndNonInteractiveRun();
    QColor FBackGroundColor, FFontColor, FMorphColor;
    bool FIsDarkBackground = false;
    bool FParsedInvalid = false;
    bool FInputChangePosted = false;
    // Which reading of the query box is the current one (a reading made on
    // a pool thread for an older text is dropped).
    quint64 FParsedGeneration = 0;
    bool FShowText = false;
    int FBookAlias = 3;
    int FPixelsPerInch = 96;
    TSearchWhichVolume FSearchWhichVolume = swvCurrent;
    int FCurrentBookIndex = 1;
    QString FBvIniSection;
    QString FStatsSection;  // the Bible view section of the last report
    QList<SearchStats::TStatsDicts> FResultDicts;  // per result set
    QPoint FMouseDownPt;
    QList<int> FColumnWidthsAtPress;  // while the left button is down on the header
    QPoint FStatsMousePos{-1, -1};    // the last pointer position a stats link was handled at
    QPersistentModelIndex FExpandFrom;  // where the next lazy pass starts
    QStringList FLastWordClick;
    QPointer<QWidget> FStatsMenu;
    TfrmDefineRanges* FRangesDialog = nullptr;

    QTabBar* tabs = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* pnlHeader = nullptr;
    QToolButton* cmdSearchWhat = nullptr;
    QMenu* popupSearchWhat = nullptr;
    TSearchInputBox* rvInput = nullptr;
    QWidget* pnlFooter = nullptr;
    QLabel* lblParsed = nullptr;
    QTextBrowser* rvParsed = nullptr;
    QComboBox* cmbRange = nullptr;
    QPushButton* cmdDetailedSearch = nullptr;
    QProgressBar* prg = nullptr;
    QLabel* lblResults = nullptr;
    QToolButton* cmdHistory = nullptr;
    QMenu* FHistoryMenu = nullptr;
    QToolButton* cmdExpandAll = nullptr;
    QToolButton* cmdShowText = nullptr;
    QLabel* lblESC = nullptr;
    QLabel* lblMatchCount = nullptr;
    QTreeView* vt = nullptr;
    QTextBrowser* rveStats = nullptr;
    QPlainTextEdit* memoDebug = nullptr;
    QToolBar* tbxOps = nullptr;
    QPointer<QWidget> FBiblesPopup;
    TfrmSelectBibles* FSelectBibles = nullptr;
    // Options (names are the controls' object names).
    QRadioButton *optBoolean = nullptr, *optRegEx = nullptr, *optDefAND = nullptr, *optDefOR = nullptr;
    QRadioButton *optBreakBKs = nullptr, *optBreakCHs = nullptr;
    QRadioButton *optNum = nullptr, *optText = nullptr, *optOrg = nullptr;
    QRadioButton *optNearDefVerses = nullptr, *optNearDefWords = nullptr, *optNearDefWordsSplit = nullptr,
                 *optNearDefWordsGroup = nullptr;
    QButtonGroup* grpSort = nullptr;
    QCheckBox *chkBreakNEAR = nullptr, *chkWholeWord = nullptr, *chkIgnoreCase = nullptr,
              *chkIgnoreDiacritics = nullptr, *chkIgnorePunctuation = nullptr, *chkMatches = nullptr,
              *chkStats = nullptr, *chkPuncs = nullptr, *chkRefs = nullptr, *chkGrp = nullptr, *chkDebug = nullptr,
              *chkAutoExpand = nullptr, *chkAutoSizeFont = nullptr, *chkTooltips = nullptr,
              *chkNoTooltipsInTextMode = nullptr, *chkShortBookNames = nullptr,
              *chkCopyAllVersesFromRanges = nullptr, *chkSyncVerseText = nullptr, *chkGlobalVerRefPop = nullptr,
              *chkJumpToOrig = nullptr, *chkShowParsedBox = nullptr, *chkShowParsedBoxAlways = nullptr,
              *cmdSearchHistorySeparate = nullptr, *cmdDeleteSearchHistoryOnExit = nullptr;
    QLineEdit *txtNearRange = nullptr, *txtNearWRange = nullptr, *txtSearchHistoryItems = nullptr;
    TSearchResultModel* FModel = nullptr;
    TSearchResultDelegate* FDelegate = nullptr;
    QAction* actCancel = nullptr;
    QAction* actVirtualKeyboard = nullptr;  // "Virtual keyboard..." of the More menu
    QAction* cmdOpKeyboard = nullptr;       // the operator toolbar's keyboard button
    bool FKeyboardOpen = false;             // the shared keyboard is open for this view
    TbsPolyglotTranslator* polTr = nullptr;
    QLabel* lblRange = nullptr;
    QLabel* lnkRange = nullptr;      // "(define &custom range)"
    QAction* cmdRange = nullptr;     // the link's accelerator
    QLabel* lblSelectBibles = nullptr;
    QLabel* RangeItems = nullptr;    // hidden: the range names, comma-separated
    TRangeBoxDelegate* FRangeDelegate = nullptr;
};
