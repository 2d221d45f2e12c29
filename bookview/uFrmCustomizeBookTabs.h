#pragma once
// The module-set editor: which book modules a book view shows as tabs and
// how they are grouped; saved sets are picked, ordered, shown in menus,
// deleted, exported to and imported from book-set files.
//
// Page one picks a saved set or defines a virtual set by module kinds and
// order; page two builds a tree of folders and module tabs from the list of
// all modules (drag from the list, or start from a template). A book view
// loads its layout (LoadTabsLayout), shows the dialog, takes GetTabsLayout
// after OK and names it SavedLayoutName.
//
// Set names become section names and are checked (IsStorableSetName).
// User-interface thread only.

#include <QDialog>
#include <QHash>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TMemIniFile;
class TModule;
class TTabsLayout;
struct TTabLayoutRec;

class TfrmCustomizeBookTabs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCustomizeBookTabs(TMemIniFile* ini, QWidget* parent = nullptr);
    ~TfrmCustomizeBookTabs() override;
    // The one dialog of the run, made on first use.
    static TfrmCustomizeBookTabs* CreateIfNeeded(TMemIniFile* ini, QWidget* owner);

    // Prepares the dialog for layout (a copy is edited; null: a virtual set
    // of all kinds).
    void LoadTabsLayout(const TTabsLayout* layout);
    // A new layout from the active page, or null.
    std::unique_ptr<TTabsLayout> GetTabsLayout() const;
    QString SavedLayoutName() const { return FSavedName; }
    void FreeLayoutRecs();
    // Fills the saved-set list and the counts; done on showing.
    void RefreshSavedSets();

    // Runs OK (apply false) or Apply; false when a message kept the dialog.
    bool OkOrApply(bool apply);
    void DeleteSavedLayout();
    void MoveSavedLayout(int by);
    // Replaces the custom tree by a grouping: 0 by type, 1 by type with
    // personal modules apart, 2 first letter, 3 categories, 4 keywords,
    // 5 publishers, 6 authors, 7 languages.
    void ApplyTemplate(int which);
    // Copies the top-most selected items of the available list into the
    // custom tree: where 0 as first children of target (null: the top
    // level), 1 before target, 2 after it. Each copy gets a new record id.
    void CopyFromAvailable(QTreeWidgetItem* target, int where = 0);
    // Export to, import from, a chosen file (no dialog).
    void ExportTo(const QString& chosen);
    void ImportFrom(const QString& path);
    // Module id -> "in #sets".
    const QHash<QString, int>& ModulesInSets() const { return FModulesInSetsCache; }
    // The hint of a cell of the available modules: its text; for "in #sets"
    // the sets that hold the module (empty when none), word-wrapped.
    QString CellHint(QTreeWidgetItem* item, int column) const;

    QTabWidget* pages = nullptr;
    QRadioButton* optChooseFromSaved = nullptr;
    QListWidget* lstLayouts = nullptr;
    QPushButton* cmdMoveUpSavedLayout = nullptr;
    QPushButton* cmdMoveDownSavedLayout = nullptr;
    QPushButton* cmdDeleteSavedLayout = nullptr;
    QRadioButton* optChooseDirectly = nullptr;
    QCheckBox* chkDcts = nullptr;
    QCheckBox* chkCmts = nullptr;
    QCheckBox* chkBKs = nullptr;
    QCheckBox* chkMaps = nullptr;
    QCheckBox* chkPlans = nullptr;
    QRadioButton* optSortAlpha = nullptr;
    QRadioButton* optSortType = nullptr;
    QCheckBox* chkSaveComb = nullptr;
    QLineEdit* txtSaveComb = nullptr;
    // The available-modules side (its width is kept) and its splitter.
    QWidget* pnlLeft = nullptr;
    QSplitter* splLeft = nullptr;
    QTreeWidget* vtA = nullptr;
    QLineEdit* txtFilter = nullptr;
    QTreeWidget* vt = nullptr;
    QLineEdit* setsFilter = nullptr;
    QPushButton* cmdTemplates = nullptr;
    QPushButton* cmdNewFolder = nullptr;
    QPushButton* cmdRename = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdClear = nullptr;
    QCheckBox* chkSaveCustom = nullptr;
    QComboBox* cbxSaveCustom = nullptr;
    QPushButton* cmdExportSet = nullptr;
    QPushButton* cmdImportSet = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void EnableFirstPage();
    void FillTree(QTreeWidget* tree, const TTabsLayout& layout);
    void AddChildren(QTreeWidget* tree, QTreeWidgetItem* parent, const TTabsLayout& layout, const QString& pid);
    QTreeWidgetItem* NewItem(const TTabLayoutRec& rec, bool availableList) const;
    QString NewRecId() const;
    void GiveNewIds(QTreeWidgetItem* item) const;
    // Saves under name with the overwrite question; false on Cancel.
    bool SaveUnderName(const QString& name, const QString& mark);
    void ApplyFilter(QTreeWidget* tree, const QString& text);
    void NewFolder();

    TMemIniFile* FIni = nullptr;
    QString FInitialSavedName;
    QString FSavedName;
    QHash<QString, int> FModulesInSetsCache;
    int FLeftWidth = 300;  // the width of pnlLeft as the reader left it
    bool FLeftWidthPending = false;  // not put since the dialog was shown
    void PutLeftWidth();
};
