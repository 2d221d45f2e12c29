#pragma once
// TfmBibleSearch, the Bible search view: the query box, the range box and
// the search button, progress while a run goes on (Esc cancels it), and the
// result tree (Bible -> book -> hit) over TSearchResultModel.
//
// The view knows no other view. What it needs of the Bible views (the Bible
// and book to search, the switches of verse rules, where a found verse
// goes) it asks through host events the main window binds. The run itself
// is TBibleSearchRunner's: the view fills a request on this thread, the
// runner reports back by queued calls with its generation, and the view
// takes the results by that generation when the run has ended.

#include "qvBibleSearchParams.h"
#include "qvBibleSearchRun.h"
#include "qvSearchResultModel.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeView;
class TMemIniFile;
class TSearchResultDelegate;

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
    // The Bibles to search; unset or empty: the active Bible view's Bible.
    std::function<TVolumes()> OnGetSearchVolumes;

    // ---- Commands ----
    // The search button (Enter in the query box): ctrlClick asks the host
    // for a new window instead.
    void cmdDetailedSearchClick(bool fromButton = true, bool ctrlClick = false);
    // Searches word at once.
    void SearchForW(const QString& word);
    // A run for another caller (the word-study statistics): when the view is
    // busy a self-closing note shows and the request waits up to 10 s on a
    // timer for the view to become idle, then is dropped.
    void BibleSearchNonInteractive(const QString& query, const TVolumes& vols, const TNearType& near,
                                   const TStatGrpType& grp, std::function<void()> onDone);
    // Esc: asks "Cancel searching?" while a run goes on.
    void CancelSearchAsked();

    bool IsBusy() const { return FRunner.IsBusy(); }

    // ---- Settings ----
    void LoadSettings(TMemIniFile* ini, const QString& section);
    void SaveSettings(TMemIniFile* ini, const QString& section);
    void SetFormColors(const QColor& back, const QColor& font);
    // Refills the range box: the predefined names, "Just current book" and
    // the saved ranges.
    void FillRanges();

    // ---- What the view shows (inspection, tests) ----
    QString Query() const;
    void SetQuery(const QString& q);
    int VersesFound() const { return FModel->TotalHits(); }
    QString MatchCountText() const;
    TSearchResultModel* Model() const { return FModel; }
    QTreeView* Tree() const { return vt; }
    QComboBox* RangeBox() const { return cmbRange; }
    BibleSearch::TSearchHistory& SearchHistory();
    const BibleSearch::TSearchParams& SearchParams() const { return FSearchParams; }
    QString ViewTitle() const;
    TBibleSearchRunner& Runner() { return FRunner; }

    // The rendered-hit cache (text mode).
    const TRenderedVerseCache& GetRenderedVersesBitmap(const QModelIndex& hit);
    int RenderedCacheSize() const { return int(FRenderedVerses.size()); }

Q_SIGNALS:
    void OnSearchResultClick(int verseIndex, int span, TVolume* vol);
    void OnNewWindow(TfmBibleSearch* sender);
    void OnCloseView(TfmBibleSearch* sender);
    // A run ended and the tree shows its results.
    void SearchFinished();

private:
    void BuildControls();
    bool StartRun(const QString& query, TVolumes vols, bool interactive, int rangeIDX, const TNearType& near,
                  const TStatGrpType& grp);
    void OnBibleStarted(quint64 gen, int index, const QString& description, int totalVerses);
    void OnProgress(quint64 gen, int percent, int found);
    void OnFinished(quint64 gen);
    void ShowRunning(bool running);
    void DisplaySearchResults(bool clear);
    void ShowDefineRanges();

    TMemIniFile* FIni;
    QString FSection;
    TBibleSearchRunner FRunner;
    BibleSearch::TSearchParams FSearchParams;
    BibleSearch::TSearchHistory FSearchHistory;
    bool FHistorySeparate = true;
    int FHistoryMax = BibleSearch::kDefaultHistoryMax;
    TBCVRs FSearchRange;  // "dsv.user.range"
    std::vector<TRenderedVerseCache> FRenderedVerses;
    QString FCurDescription;
    bool FRunInteractive = true;
    std::function<void()> FOnNonInteractiveDone;
    QColor FBackGroundColor, FFontColor;

    QLineEdit* rvInput = nullptr;
    QComboBox* cmbRange = nullptr;
    QToolButton* cmdRanges = nullptr;
    QPushButton* cmdDetailedSearch = nullptr;
    QProgressBar* prg = nullptr;
    QLabel* lblResults = nullptr;
    QToolButton* cmdExpandAll = nullptr;
    QCheckBox* chkMatches = nullptr;
    QLabel* lblESC = nullptr;
    QLabel* lblMatchCount = nullptr;
    QTreeView* vt = nullptr;
    TSearchResultModel* FModel = nullptr;
    TSearchResultDelegate* FDelegate = nullptr;
    QAction* actCancel = nullptr;
};
