#pragma once
// The "Module Repositories" dialog: every repository the catalogue window
// knows, the official ones included, with New, Edit and Delete for the
// reader's own. Official repositories can be neither edited nor deleted.
//
// The dialog writes nothing: its opener takes GetRepositories after OK and
// saves them with SaveToIni, which never stores an official repository.

#include "qvDownloadModules.h"

#include <QDialog>
#include <QListWidgetItem>

class QListWidget;
class QPushButton;
class TMemIniFile;

// One repository of the list: the item shows its description.
class TRepository : public QListWidgetItem {
public:
    explicit TRepository(const TDLRepository& repository);
    TDLRepository R;
};

class TfrmDownloadModulesRepositories : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDownloadModulesRepositories(QWidget* parent = nullptr);
    ~TfrmDownloadModulesRepositories() override;

    // Clears the list and adds one item per repository, in order.
    void SetRepositories(const TDLRepositories& repositories);
    // The items' repositories in list order.
    TDLRepositories GetRepositories() const;

    // The reader's own repositories in the configuration store; official
    // ones are never written. Loading stops at the first gap.
    static void SaveToIni(TMemIniFile& ini, const TDLRepositories& repositories);
    static TDLRepositories LoadFromIni(const TMemIniFile& ini);

    // Edit and Delete exactly when a repository of the reader's own is
    // selected.
    void Validate();
    void cmdNewClick();
    void cmdEditClick();
    void cmdDeleteClick();
    // A double click on any item but the first edits it.
    void lstDblClick(int row);

    QListWidget* lst = nullptr;
    QPushButton* cmdNew = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    TRepository* Selected() const;
};
