#pragma once
// The module catalogue window "Download Titles": the modules of one online
// repository, whether each is installed, installed in an older version or
// not installed; the reader ticks modules and downloads and installs them.
//
// The model, the install states, the grouping, the filter and the order of
// rows are plain functions over the catalogue, so they can be used (and
// tested) without the window.

#include "qvDownloadModules.h"
#include "qvNeighbourForms.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QWidget;
class TDlmTreeModel;
class TfmHtmlBrowser;
class TfrmWait;
class TMemIniFile;
class TVirtualStringTreeEx;

// The read-only table the tree shows.
class TVTReadOnlyGridModel {
public:
    virtual ~TVTReadOnlyGridModel() = default;
    virtual int GetColumnCount() const = 0;
    virtual int GetRowCount() const = 0;
    virtual QString GetColumnName(int col) const = 0;
    // The cell's text, or its second text (the title's abbreviation).
    virtual QString GetValueAt(int row, int col, bool second = false) const = 0;
};

// The catalogue's modules, one row each.
class TGridModel : public TVTReadOnlyGridModel {
public:
    enum { COL_LANG, COL_TYPE, COL_INSTALLED, COL_TITLE, COL_SIZE, COL_AUTHOR, COL_LASTUPDATE, COL_PRICE, COL_COUNT };
    explicit TGridModel(TDLModuleInfos recs) : FRecs(std::move(recs)) {}
    int GetColumnCount() const override { return COL_COUNT; }
    int GetRowCount() const override { return int(FRecs.size()); }
    QString GetColumnName(int col) const override;
    QString GetValueAt(int row, int col, bool second = false) const override;
    const TDLModuleInfo& Rec(int row) const { return FRecs.at(row); }

private:
    TDLModuleInfos FRecs;
};

enum TDLMDVisibleModules { vmAll = 0, vmNotInstalled = 1, vmNeedUpdate = 2, vmNew = 3 };

// What the catalogue knows of the reader's library: the installed items and
// the catalogue's packages.
struct TDlmLibrary {
    TRepoModulesList installed;
    TDLPackages packages;
    // False when the module is no package.
    bool IsPackage(const TDLModuleInfo& m, TDLPackage* package = nullptr) const;
    // Installed (every member of a package); latest: also in at least the
    // catalogue's version.
    bool IsInstalled(const TDLModuleInfo& m, bool latest) const;
    bool NeedsUpdate(const TDLModuleInfo& m) const { return IsInstalled(m, false) && !IsInstalled(m, true); }
    // Not installed in the latest version and dated within 30 days of now
    // (a date to come counts).
    bool IsNew(const TDLModuleInfo& m, const QDateTime& now) const;
    // -1 latest installed, 0 needs an update, 1 not installed.
    int StatusRank(const TDLModuleInfo& m) const;
};

// One group of rows.
struct TGroupRec {
    QString Value;
    QList<int> Indexes;
};
using TGroupRecs = QList<TGroupRec>;

// The groups of the rows by the normal text of column col, in order of
// first appearance; the group holding the first row whose language is
// userLangName comes first.
TGroupRecs DlmGroupRows(const TGridModel& model, int col, const QString& userLangName);
// The English name of the language of the user's locale.
QString DlmUserLanguageName();

// Whether a row passes the view mode.
bool DlmRowInMode(const TDlmLibrary& lib, const TDLModuleInfo& m, TDLMDVisibleModules mode, const QDateTime& now);
// Whether the search text (empty: any) is in the joined texts of a row.
bool DlmRowMatches(const TGridModel& model, int row, const QString& search);
// The rows shown of a group (or of all rows when group is null).
QList<int> DlmVisibleRows(const TGridModel& model, const TDlmLibrary& lib, const QList<int>& rows,
                          const QString& search, TDLMDVisibleModules mode, const QDateTime& now);
// Whether a group shows: one of its rows shows, or (every mode but none)
// its own caption holds the search text.
bool DlmGroupVisible(const TGridModel& model, const TDlmLibrary& lib, const TGroupRec& group,
                     const QString& search, TDLMDVisibleModules mode, const QDateTime& now);

// The order of two rows by a tree column (0 tick, 1..8 the model's columns
// shifted by one); ticked(row) tells the tick.
int DlmCompareRows(const TGridModel& model, const TDlmLibrary& lib, int treeCol, int a, int b,
                   const std::function<bool(int)>& ticked);

// "position:width" items of "column.widths" that apply: position below
// columnCount and width 11..999.
QList<std::pair<int, int>> DlmColumnWidths(const QString& text, int columnCount);
// The first repository described exactly so, else 0 (-1 for no list).
int DlmRepositoryIndex(const TDLRepositories& repositories, const QString& active);
// "rc_" + text with blanks as "_" when that message exists, else text.
QString DlmLocalized(const QString& text);
// The bottom panel's HTML for the ticked rows.
QString DlmSelectionHtml(int count, double totalMB);

// The window.
class TfrmDownloadModulesWindow : public QDialog, public TFrmDownloadModules {
    Q_OBJECT
public:
    explicit TfrmDownloadModulesWindow(QWidget* owner = nullptr);
    ~TfrmDownloadModulesWindow() override;

    QLineEdit* txtAddTitleLang() override { return FTxtAddTitleLang; }
    void Initialize(const TRepoModulesList& list) override;
    bool InitRepositories() override;
    void InitForModuleUpdates() override { FInitForModuleUpdates = true; }
    void InitForNewModules() override { FInitForNewModules = true; }
    int ShowModal() override { return exec(); }

    bool LoadModulesFromRepository(const TDLRepository& repository);
    void SetTDLModuleInfos(const TDLModuleInfos& modules, const TDLPackages& packages);
    void SetGroupByCol(int col);
    void DisplayModules();
    void FilterRows();
    void LoadRepositoriesMenu(const TDLRepositories& repositories, const QString& active);
    void UpdateOptionLabels();
    QString GetModuleSummary(const TDLModuleInfo& m) const;
    // Test seam: "now" of the view modes.
    std::function<QDateTime()> NowOverride;
    // Test seam: the time within which each 1 KB of a list or catalogue
    // must arrive, and the time it may take in all.
    int RequestTimeoutMs = 30000;
    int RequestTotalTimeoutMs = 10 * 60 * 1000;

    // The state, for the shell and the tests.
    const TGridModel* GridModel() const { return FGridModel.get(); }
    const QList<int>& SelectedIdxs() const { return FSelectedIdxs; }
    const TDLRepositories& Repositories() const { return FDLRepositories; }
    int RepositoryIdx() const { return FDLRepositoryIdx; }
    int GroupByCol() const { return FGroupByCol; }
    TDLMDVisibleModules VisibleModules() const { return FVisibleModules; }
    // Ticks a row as the reader does (with the question for a current one).
    void SetRowTicked(int row, bool ticked);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QDateTime Now() const;
    // The wait box above the window the reader sees (this one once shown,
    // else its opener); nothing else takes input while it shows.
    void ShowWait(const QString& text);
    void HideWait();
    // The item of the repository shown checked, the label showing it.
    void ShowCurrentRepository();
    // The title column takes the width the others leave, never less than a
    // readable minimum (the tree then scrolls sideways).
    void FitTitleColumn();
    // Texts of the language file's section of this window.
    void Translate();
    void ApplyColumnLayout();
    void Expand();
    void LoadSettings();
    void SaveSettings();
    void OnRepositoryClick(int index);
    void cmdEditRepositoriesClick();
    void cmdDownloadClick();
    void txtAddTitleLangDone();
    void SetVisibleModules(TDLMDVisibleModules mode);
    // A tick set or taken by the reader (with the question for a current one).
    void vtChecked(int row, bool ticked);
    void vtChange();
    void vtHeaderClick(int column);
    void UpdateBottomPanel();

    TDLRepositories FDLRepositories;
    int FDLRepositoryIdx = -1;
    TDlmLibrary FLib;
    std::unique_ptr<TGridModel> FGridModel;
    QList<int> FSelectedIdxs;
    int FGroupByCol = -1;
    TGroupRecs FGroupRecs;
    TDLMDVisibleModules FVisibleModules = vmAll;
    bool FInitForModuleUpdates = false;
    bool FInitForNewModules = false;
    bool FSettingsLoaded = false;
    bool FFilling = false;
    int FShownRow = -2;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::DescendingOrder;
    QStringList FHeaderTexts;
    bool FFittingTitle = false;
    QPointer<TfrmWait> FWait;

    TfmHtmlBrowser* fmHtmlBrowser = nullptr;
    QSplitter* splitter = nullptr;
    TVirtualStringTreeEx* vt = nullptr;
    TDlmTreeModel* FModel = nullptr;
    QLabel* lblCurrentRepository = nullptr;
    QMenu* popupRepositories = nullptr;
    QToolButton* btnTitles = nullptr;
    QMenu* popupTitles = nullptr;
    QToolButton* btnGroupBY = nullptr;
    QMenu* popupGroup = nullptr;
    QLineEdit* txtFilter = nullptr;
    QLineEdit* FTxtAddTitleLang = nullptr;
    QToolButton* cmdExpandAll = nullptr;
    QWidget* pnlGridBottom = nullptr;
    QLabel* lblSelection = nullptr;
    QPushButton* cmdDownload = nullptr;
};

// Registers the catalogue window as the module dialogs' and main window's
// catalogue (called once at start).
void RegisterDownloadModules();
