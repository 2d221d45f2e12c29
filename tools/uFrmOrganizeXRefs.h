#pragma once
// The cross-reference set manager: the reader's sets and the Bibles that
// bring sets of their own, with making, renaming, clearing, deleting,
// filling (copying into) and exploring sets, and the file manager.
//
// One instance (frmOrganizeXRefs), made on first use and reused. The main
// window sets Volume and BVIniSection, calls Execute and, when RefreshViews
// is on afterwards, renders every Bible view again: the views hold the sets
// they show until they render, and a deleted set or a file no longer used
// is freed here. There is always at least one set of the reader's when the
// window closes.

#include <QDialog>
#include <QPointer>
#include <QString>

class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class TBXrefs;
class TVolume;

class TfrmOrganizeXRefs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOrganizeXRefs(QWidget* parent = nullptr);
    ~TfrmOrganizeXRefs() override;

    static TfrmOrganizeXRefs* CreateIfNeeded(QWidget* owner = nullptr);

    // The Bible and section handed to the explorer; a new set is made
    // visible in that section.
    TVolume* Volume = nullptr;
    QString BVIniSection;
    // Out: the Bible views must render again.
    bool RefreshViews = false;
    // Rows of the two group headers; -1 when absent.
    int FIdx1 = -1;
    int FIdx2 = -1;

    // FormShow, then the modal show.
    int Execute();
    // RefreshViews off, the default set made when there is no set, the
    // list filled, nothing selected.
    void FormShow();
    void FillList();
    void UpdateButtons();

    // The selected row's set or Bible (null for none, a header or the
    // other kind).
    TBXrefs* SelectedSet() const;
    TVolume* SelectedVolume() const;
    void SelectRow(int row);

    // "New..." once the new-set window answered: the set is made, filled
    // from source when one is given, listed and made visible. A copy that
    // fails keeps the set and names the copy in its message. The new set,
    // or null when none could be made.
    TBXrefs* CreateNewSet(const QString& name, const QString& path, TBXrefs* source);
    // Copies every cross reference of source into the selected set after
    // asking.
    void CopyInto(TBXrefs* source);
    // The rename menu's text, accepted: an empty trimmed text is refused.
    void RenameAccept();

    void cmdNewClick();
    void cmdDeleteClick();
    void cmdClearClick();
    void cmdRenameClick();
    void cmdStatisticsClick();
    void cmdManageFilesClick();
    void BuildCopyMenu();

    QListWidget* lst = nullptr;
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdRename = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdStatistics = nullptr;
    QPushButton* cmdManageFiles = nullptr;
    QPushButton* cmdOK = nullptr;
    QMenu* popupCopy = nullptr;
    QMenu* popupRename = nullptr;
    QLineEdit* editRename = nullptr;

protected:
    void done(int r) override;

private:
    // Makes the default set when the reader has none.
    void EnsureUserSet();
    // The row's set when it is still one of the manager's.
    TBXrefs* RowSet(int row) const;
    // How a source is named to the reader: a Bible's own set by the
    // Bible's short title.
    static QString SourceName(const TBXrefs* source);
    bool ListHoldsABible() const;
    int UserSetRows() const;

    TBXrefs* FRenameSet = nullptr;
};

extern QPointer<TfrmOrganizeXRefs> frmOrganizeXRefs;

// Frees the manager and the file manager (program end, tests).
void FreeOrganizeXRefsWindows();
