#pragma once
// The cross-reference file manager: the files whose sets are in use, adding
// an outside file and no longer using one. The file itself is never
// deleted; the reader's own folder keeps its files in use.
//
// One instance (frmManageXrefsFiles), made on first use and reused: the
// set manager calls FormShow, shows it modally and reads RefreshViews.

#include <QDialog>
#include <QPointer>
#include <QString>

class QListWidget;
class QPushButton;

class TfrmManageXrefsFiles : public QDialog {
    Q_OBJECT
public:
    explicit TfrmManageXrefsFiles(QWidget* parent = nullptr);
    ~TfrmManageXrefsFiles() override;

    static TfrmManageXrefsFiles* CreateIfNeeded(QWidget* owner = nullptr);

    // Lists the file of every set once; nothing selected.
    void FormShow();
    // "Add new file..." with the chosen file: a valid file not yet listed
    // is listed, and its sets are used from now on and at later starts.
    void AddFile(const QString& path);
    // "Stop using file..." on a row: refused for a file of the user data
    // folder (however its path is spelt), else asked, then its sets go.
    void StopUsingRow(int row);
    // Whether the file lies in the user data folder, links and "." or ".."
    // in either path resolved.
    static bool InUserDataFolder(const QString& path);

    // A file was added or stopped: the Bible views must render again
    // before they use their sets (a stopped file's sets are freed).
    bool RefreshViews = false;

    QListWidget* lstPaths = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdClose = nullptr;

private:
    void cmdAddClick();
    void UpdateButtons();
    void AddRow(const QString& path);
    int FRowHeight = 0;
};

extern QPointer<TfrmManageXrefsFiles> frmManageXrefsFiles;
