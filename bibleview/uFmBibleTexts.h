#pragma once
// The Bible texts list: an embeddable frame that lists Bibles in a table,
// one row each, with a check box (visible or hidden), the short and long
// title, a font and a relative font size. The reader checks and unchecks
// rows, reorders them, picks a font and a size in place and marks one
// Bible as the default; the dialog that embeds the frame fills it, enables
// the reordering and reads the rows back. The frame writes nothing itself.
//
// Moving keeps the rows' order. Several selected rows move as blocks of
// adjacent rows: a block moves one place only when all of it can (a block
// at the top does not move up, one at the bottom not down), so a selection
// that reaches an edge never has its rows passing each other.
//
// The default Bible's row cannot be unchecked.
//
// User-interface thread only.

#include <QAbstractTableModel>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class QAction;
class QPushButton;
class QToolBar;
class TVirtualStringTreeEx;
class TVolume;
using TVolumes = QList<TVolume*>;

// The new order of rows 0..count-1 after moving the selected rows one place
// up (or down): each run of adjacent selected rows moves when the row
// beside it in that direction is not selected; the rows of a run keep their
// order. Rows out of range are ignored.
std::vector<int> MoveSelectedBlocks(int count, const QList<int>& selected, bool up);

// "%d" for 0 or less, "+%d" above 0.
QString FormatRelativeSize(int size);
// The size list's entries: "-30".."-1", "0", "+1".."+30".
QStringList FontSizeEntries();

struct TBibleTextRec {
    TVolume* vol = nullptr;
    QString Font;         // empty: the default font
    QString description;  // the short title
    int RelevantFontSize = 0;
    bool checked = false;
};

// The rows of the table: columns check box, title, long title, font, size.
class TBibleTextsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    void Reset(const std::vector<TBibleTextRec>& rows);
    const std::vector<TBibleTextRec>& Rows() const { return m_rows; }
    TBibleTextRec& Row(int i) { return m_rows[size_t(i)]; }
    // Puts the rows in the order given (old row numbers).
    void Reorder(const std::vector<int>& order);
    void RowChanged(int row);

    TVolume* DefaultVolume = nullptr;
    int FocusedRow = -1;
    // Asked before a row is unchecked; false refuses.
    std::function<bool(int row)> OnUnchecking;

private:
    std::vector<TBibleTextRec> m_rows;
};

class TfmBibleTexts : public QFrame {
    Q_OBJECT
public:
    explicit TfmBibleTexts(QWidget* parent = nullptr);
    ~TfmBibleTexts() override;

    // One row per Bible, in that order; the default Bible's row is marked.
    void populate(const TVolumes& vols, TVolume* defVol);
    void SelectVolume(TVolume* vol);
    int getCheckCount() const;
    void cmdSetAsDefaultClick();

    void actUpExecute();
    void actDownExecute();
    void actSelAllExecute();
    void actDelAllExecute();

    TVolume* m_defaultVolume = nullptr;
    TVolumes m_vols;

    TVirtualStringTreeEx* Table() const { return vt; }
    TBibleTextsModel* Model() const { return m_model; }
    // The rows in their current order.
    const std::vector<TBibleTextRec>& Rows() const { return m_model->Rows(); }
    QAction* actUp = nullptr;
    QAction* actDown = nullptr;
    QAction* actSelAll = nullptr;
    QAction* actDelAll = nullptr;

    // The choices the cell editors make (tests, and the editors themselves):
    // the font entry at the top of the font list stands for the default.
    void SetRowFont(int row, const QString& fontOrTopEntry);
    void SetRowSize(int row, const QString& entry);
    static QString DefaultFontEntry();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QList<int> SelectedRows() const;
    void MoveRows(bool up);
    void LayoutColumns();
    void SetChecked(const QList<int>& rows, bool on);

    TVirtualStringTreeEx* vt = nullptr;
    TBibleTextsModel* m_model = nullptr;
    QPushButton* cmdSetAsDefault = nullptr;
    QToolBar* tlbx = nullptr;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
