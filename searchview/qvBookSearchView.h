#pragma once
// TfmBookSearch, the book search view: the input with the scope button and
// the search button, the options popup and the options line, progress while
// a run goes on (Esc asks to cancel between modules), and the found topics
// by module or by subject, whose selection the context menu exports through
// the book views' export dialog.
//
// The view knows no other view. What it needs of the book views (the
// current module, the modules of the active view, where a found topic is
// shown, the verse references in the input) it asks through host events the
// main window binds. The run is TBookSearchRunner's: the view fills a
// request here, the runner reports by queued signals with its generation and
// asks its questions through waited-for calls on this thread, and the view
// takes the outcome by generation at the end.
//
// Results hold module serials, never module pointers: a module is looked up
// again (TModule::FromSerial) whenever it is used, and deleting a module
// that has results clears the view.

#include "qvBookSearch.h"
#include "qvBookSearchRun.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QFrame;
class TMemIniFile;
class TModule;

namespace BookSearch {
enum TSearchWhat : uint8_t { swCurMod, swUserSet, swAllMods, swCurModsOfBKV, swSavedSet, swSavedLayout };
}

// The options line's text: "Options: " and the options as delimited text.
QString BookSearchOptionsCaption(const BookSearch::TSearchParamsRec& rec, bool onlyRefs);

class TfmBookSearch : public QWidget {
    Q_OBJECT
public:
    TfmBookSearch(QWidget* parent, TMemIniFile* ini);
    ~TfmBookSearch() override;

    // ---- Host events ----
    std::function<TModule*()> OnGetSearchModule;
    std::function<QList<TModule*>()> OnGetAllModulesOfActiveBookView;
    // The verse ranges written in a text (the host's reference detector).
    std::function<TBCVRs(const QString&)> OnDetectVerseRefs;
    // A link clicked in the hover tip (the active book view handles it).
    std::function<void(const QString& tag)> OnTipLink;
    // "Select manually the modules to search...": the modules are ticked in
    // the book views' module library, which this library cannot link, so
    // the main window lends it through this hook. It shows the library as a
    // drop-down at the global point at for view, and keeps the ticks in the
    // view's section (IniSection, prefix "BTL."), where the search reads
    // them. Unset, the view offers a plain list of the modules instead.
    std::function<void(TfmBookSearch* view, const QPoint& at)> OnSelectModules;

    // ---- Commands ----
    void cmdSearchClick();
    void cmdClearClick(bool fromButton);
    void SearchForFromBible(const QString& text, const QString& setName, BookSearch::TSearchWhat scope, bool refs,
                            const QString& layoutName);
    void SearchForFromBook(const QString& text, BookSearch::TSearchWhat scope, bool refs, const QString& layoutName,
                           const QString& setName);
    void ModuleWillBeDeleted(TModule* md);
    void Activate();
    // Esc: asks to cancel after the module being searched.
    void CancelSearchAsked();
    QList<TModule*> GetModulesToSearch();

    bool IsBusy() const { return FRunner.IsBusy(); }

    // ---- Settings ----
    TMemIniFile* IniFile() const { return FIni; }
    const QString& IniSection() const { return FIniSection; }
    void LoadSettings(TMemIniFile* ini, const QString& section);
    void SaveSettings(TMemIniFile* ini, const QString& section);
    void SetFormColors(const QColor& back, const QColor& font);

    // ---- What the view shows (inspection, tests) ----
    QString GetInputText() const;
    void SetInputText(const QString& text);
    BookSearch::TSearchParamsRec& Options() { return FCurSearchParams; }
    BookSearch::TSearchWhat SearchWhat() const { return FSearchWhat; }
    void SetSearchWhat(BookSearch::TSearchWhat w) { FSearchWhat = w; }
    QTreeWidget* Tree() const { return vt; }
    QString InfoText() const;
    QString OptionsText() const;
    QString ViewTitle() const;
    int ResultModules() const { return int(FResults.size()); }
    int TotalMatches() const;
    void SetArrangeBy(BookSearch::TArrangeByType by);
    void UpdateOptionsCaption(bool onlyRefs);
    // Chooses a topic node (as a click does): shows it through OnTopicDisplay.
    void ChooseItem(QTreeWidgetItem* item);
    // The hover preview of a node (as the mouse resting on it shows).
    bool PreviewItem(QTreeWidgetItem* item);
    // The selected nodes in tree order as groups of topic ids, a new group
    // whenever the module changes: a module root gives all its found
    // topics, a subject shared by several modules each module's record, a
    // topic its own id (once per group); non-indexed modules give nothing.
    void SelectedTopicGroups(QList<TModule*>& mods, QList<QList<int>>& ids) const;
    // "Export topics...": the export dialog, modal, for those groups.
    void cmdExportTopicsClick();
    // The tree's context menu: "Export topics..." (enabled when the
    // selection holds topics) and "Close this view".
    void PrepareContextMenu(QMenu* menu);
    BookSearch::TBookSearchRunner& Runner() { return FRunner; }

Q_SIGNALS:
    // md null: the active book view drops its search marks.
    void OnTopicDisplay(TfmBookSearch* sender, TModule* md, int topicid, const QString& anchor,
                        const BookSearch::TSearchParams& params, int RefTopItemTCnt, const QStringList& RefLinkNos);
    void OnNewWindow(TfmBookSearch* sender);
    void OnCloseView(TfmBookSearch* sender);
    void SearchFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TResultList {
        BookSearch::TSearchParams params;
        std::vector<BookSearch::TSearchRec> recs;
        QString abbrev;
    };
    void BuildControls();
    void BuildScopeMenu();
    void ShowOptions();
    void FitInput();
    void OnProgress(quint64 gen, const QString& text);
    void OnIndexGuide(quint64 gen, const QString& abbrev, bool show);
    void OnFinished(quint64 gen);
    void ThrottledInfo(const QString& text);
    void RefreshTree();
    // The topics of a module root, made when it opens.
    void FillChildren(QTreeWidgetItem* root);
    // One step of the lazy "Expand/Collapse tree" (see the source).
    void ExpandPass(QTreeWidgetItem* start);
    void OnCurrentItemChanged(QTreeWidgetItem* item);
    const TResultList* ListOf(const QTreeWidgetItem* item, int* recIndex) const;
    void ShowContextMenu(const QPoint& pos);

    TMemIniFile* FIni;
    QString FIniSection;
    QString FQuickSearchMsg;
    BookSearch::TSearchParamsRec FCurSearchParams;
    BookSearch::TSearchWhat FSearchWhat = BookSearch::swCurMod;
    QString FSWSet, FSWLayout;
    BookSearch::TSortOrder FTopicSortOrder = BookSearch::soAscending;
    BookSearch::TBookSearchRunner FRunner;
    std::vector<TResultList> FResults;   // modules with results
    std::vector<TResultList> FNonIndexed;
    QStringList FFailed;
    bool FTreeRefreshing = false;
    int FExpandFrom = 0;  // the top-level node where the last expansion step stopped
    QColor FBackGroundColor, FFontColor;
    QString FPreviewKey;

    QWidget* pnlTop = nullptr;
    QToolButton* cmdSearchWhat = nullptr;
    QMenu* popupSearchWhat = nullptr;
    QLineEdit* rvInput = nullptr;
    QPushButton* cmdSearch = nullptr;
    QToolButton* cmdOptions = nullptr;
    QToolButton* cmdExpandAll = nullptr;
    QToolButton* cmdArrangeBy = nullptr;
    QToolButton* cmdSortOrder = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblOptions = nullptr;
    QLabel* pnlESC = nullptr;
    QLabel* lblGuide = nullptr;
    QTreeWidget* vt = nullptr;
    QAction* actCancel = nullptr;
    QPointer<QFrame> FOptionsForm;
};
