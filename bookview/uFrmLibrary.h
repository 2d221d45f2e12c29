#pragma once
// The book library: a tree of check boxes in which the reader ticks the
// book modules a book search covers, grouped by type, alphabetically or
// flat, with named book-search sets saved, loaded and deleted (sections
// "SETS." + name).
//
// The ticks live in the layout (FLayout): a module record's visible flag is
// its tick; folder records are never ticked, their boxes show the state of
// their children. Regrouping builds a new layout and carries the ticks over.
//
// User-interface thread only.

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMemIniFile;
class TTabsLayout;

class TfrmLibrary : public QWidget {
    Q_OBJECT
public:
    enum TGrouping { grByType = 0, grAlpha = 1, grFlat = 2 };

    explicit TfrmLibrary(TMemIniFile* ini, QWidget* parent = nullptr);
    ~TfrmLibrary() override;

    // Groups the modules anew by the checked grouping, keeping the ticks.
    void LoadLibrary();
    // Ticks exactly the modules ticked in layout, keeping the grouping.
    void LoadSet(const TTabsLayout& layout);
    // Makes layout the library's, taking the ticks of the one before.
    void InitLibrary(std::unique_ptr<TTabsLayout> layout);
    // Unticks every record of ToSet; then each module record takes the tick
    // of FromSet's first record of the same module (FromSet may be null).
    static void CopyCheckedStates(const TTabsLayout* FromSet, TTabsLayout& ToSet);
    const TTabsLayout* Layout() const { return FLayout.get(); }

    void SetGrouping(TGrouping grouping);
    TGrouping Grouping() const { return FGrouping; }
    // Sets: false when the name is refused (blank, or not storable).
    bool SaveSet(const QString& name);
    void LoadSavedSet(const QString& name);
    void DeleteSet(const QString& name);
    // Rebuilds the "Sets" menu from the stored sets.
    void FillSetsMenu();

    QLabel* lblModules = nullptr;
    QToolButton* cmdClear = nullptr;
    QToolButton* cmdGroup = nullptr;
    QAction* optGroupByType = nullptr;
    QAction* optGroupAlpha = nullptr;
    QAction* optGroupFlat = nullptr;
    QToolButton* cmdSetsActions = nullptr;
    QMenu* mnuLoad = nullptr;
    QMenu* mnuSave = nullptr;
    QMenu* mnuDelete = nullptr;
    QLineEdit* txtSetName = nullptr;
    QToolButton* cmdClose = nullptr;
    QTreeWidget* vt = nullptr;

Q_SIGNALS:
    // OK was pressed.
    void Closed();

private:
    void AddChildren(QTreeWidgetItem* parent, const QString& pid, bool topLevel);
    void OnItemChanged(QTreeWidgetItem* item);

    TMemIniFile* FIni = nullptr;
    std::unique_ptr<TTabsLayout> FLayout;
    TGrouping FGrouping = grByType;
    bool FFilling = false;
};
