#pragma once
// The cross-reference explorer: one set's cross references as a tree of
// books, chapters and verses with a column per target, its statistics,
// previews of the verses under the mouse, and deletes.
//
// Made for each use and freed by its opener, which sets Volume and
// BVIniSection first and reads RefreshViews after the modal show.

#include "qvVersification.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QString>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class TBXrefs;
class TVirtualStringTreeEx;
class TVolume;
class TXRefsTreeModel;

class TfrmViewXRefs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmViewXRefs(QWidget* parent = nullptr);
    ~TfrmViewXRefs() override;

    // Shows the set (none: an empty tree).
    void SetXRefs(TBXrefs* xrefs);
    // A read-only set offers no deletes.
    void SetReadOnly(bool readOnly);
    void UpdateStats();

    // The Bible of the hover previews (none: no previews) and the Bible
    // view section they are drawn by.
    TVolume* Volume = nullptr;
    QString BVIniSection;
    // Something was deleted: the opener redraws the Bible views.
    bool RefreshViews = false;

    // The tree's item roles: the node's level (0 book, 1 chapter, 2 verse),
    // its caption alone, the count text "[n]", and the place the cell
    // stands for (TBCVR start and end values; empty for no place).
    static constexpr int LevelRole = Qt::UserRole + 1;
    static constexpr int CaptionRole = Qt::UserRole + 2;
    static constexpr int CountTextRole = Qt::UserRole + 3;
    static constexpr int RangeStartRole = Qt::UserRole + 4;
    static constexpr int RangeEndRole = Qt::UserRole + 5;

    // What a delete acts on: start = the book, chapter or verse, end = the
    // chosen target in span form, or 0.
    TBCVR xref2del{};
    // Chooses what the menu's delete acts on for the node, the mouse being
    // over column; false, with nothing chosen, for a read-only set and a
    // book without cross references. The right mouse button calls it and
    // then pops the menu up.
    bool ChooseXRef2Del(const QModelIndex& node, int column);
    // Asks, deletes what ChooseXRef2Del chose and brings the tree's nodes
    // and counts up to date.
    void cmdDeleteClick();
    // The hover preview of the cell; true when the tip was filled.
    bool PreviewCell(const QModelIndex& index);
    void cmdHideStatsClick();
    void cmdShowStatsClick();

    TVirtualStringTreeEx* vt = nullptr;
    QGroupBox* grpStats = nullptr;
    QLabel *l1 = nullptr, *l2 = nullptr, *l3 = nullptr, *l4 = nullptr, *l5 = nullptr, *l6 = nullptr,
           *l7 = nullptr, *l8 = nullptr, *l9 = nullptr;
    QPushButton* cmdHideStats = nullptr;
    QPushButton* cmdShowStats = nullptr;
    QCheckBox* chkPopupVerses = nullptr;
    QPushButton* cmdClose = nullptr;
    QMenu* mnuPopup = nullptr;
    QAction* cmdDelete = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HideStats(bool writeKey);
    void NodeSelected(const QModelIndex& node);
    void FitColumns();

    TBXrefs* FXRefs = nullptr;
    TXRefsTreeModel* FModel = nullptr;
    bool FDarkBackground = false;
    bool FIsReadOnly = false;
    // The node a delete acts on, and whether it is one target of it.
    QPersistentModelIndex FDelNode;
    bool FDelTarget = false;
    // The range previewed last.
    TBCVR FTipBCVR{};
};
