#pragma once
// The per-Bible dictionaries dialog: for each Bible, which dictionaries
// resolve its Strong's numbers (Hebrew, Greek), morphology codes and lemmas
// (Hebrew, Greek). A binding is the view's own choice ("_view_default_"),
// the dictionary the Bible module names ("_module_default_") or a
// dictionary's id; it belongs to the Bible and is stored through its
// setters (section "bible:" + title).
//
// The grid is a QTableView over a QStandardItemModel: one row per Bible,
// column 0 the Bible, columns 1..5 the five kinds, edited through a
// drop-down delegate; a click on a header sorts by that column, a second
// click on it reverses the order. OK stores the bindings the reader changed
// and only those, so a binding to a dictionary that is not installed now is
// kept as stored; Cancel stores nothing.
//
// User-interface thread only.

#include "qvForms.h"

#include <QList>
#include <QString>

class QStandardItemModel;
class QTableView;
class TVolume;
using TVolumes = QList<TVolume*>;

enum TStrHGMorph { StrH, StrG, Morph, LemH, LemG };

class TfrmStrongMorphAdvanced : public TQVForm {
    Q_OBJECT
public:
    explicit TfrmStrongMorphAdvanced(QObject* owner = nullptr);
    ~TfrmStrongMorphAdvanced() override;

    // One row per Bible; the grid's edits start from the stored bindings.
    void Populate(const TVolumes& vols);
    // Ends an edit in progress, stores the changed bindings, closes.
    void cmdOKClick();

    // Makes the dialog when needed, fills it with the volume manager's
    // Bibles and shows it modally over parent.
    static void ShowFor(QWidget* parent);
    static TfrmStrongMorphAdvanced* Instance();
    static void FreeInstance();

    QTableView* Grid() const { return vt; }
    QStandardItemModel* Model() const { return m_model; }
    // The entries offered for a cell (texts) and the choosing of one by its
    // position, as the cell's drop-down does.
    QStringList CellChoices(int row, int column) const;
    void ChooseCell(int row, int column, int choice);
    // The cell's text as shown.
    QString CellText(int row, int column) const;

    // Whether the Bible has data of that kind; the module's own dictionary
    // id of that kind.
    static bool Supports(TVolume* vol, TStrHGMorph kind);
    static QString ModuleDictionary(const TVolume* vol, TStrHGMorph kind);

private:
    struct TChoice {
        QString text;
        QString value;  // "_view_default_", "_module_default_", an id, or empty (not supported)
    };
    QList<TChoice> Choices(int row, TStrHGMorph kind) const;
    void RefreshRow(int row);
    TVolume* RowVolume(int row) const;

    QTableView* vt = nullptr;
    QStandardItemModel* m_model = nullptr;
    TVolumes FVols;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
