#pragma once
// The install window: lists files the reader picked, dropped, downloaded
// or handed over (module files, and the module entries of archives), lets
// the reader tick them, installs the ticked ones and offers the restart.
// One window serves the whole run (frmInstallModules).
#include "qvInstallModules.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

class TfrmInstallModules : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInstallModules(QWidget* parent = nullptr);
    ~TfrmInstallModules() override;

    // Queues a file to be listed when the window is shown; listed at once
    // when it is visible and idle. A file that arrives while a listing or
    // an installation runs (a question open) waits and is listed once that
    // has ended, if the window is still shown. A downloaded file is deleted
    // when the window is hidden, and never installs program files.
    void AddFileToInstallOnShow(const QString& path, TInstallOrigin origin = TInstallOrigin::Picked);
    // The downloaded files queued are installed at once, without
    // questions, when they have been listed (the catalogue's download);
    // other files queued are only listed afterwards.
    void RunInstallOnDisplay();
    // Empties the queue.
    void ResetFiles();

    // Lists files (the browse button, a drop, the queue).
    void InstallFiles(const QStringList& files, TInstallOrigin origin = TInstallOrigin::Picked);

    // A listing or an installation runs (its questions may be open).
    bool Busy() const { return FBusy > 0; }

    // For tests and the inspection channel.
    QListWidget* FilesList() const { return lstFiles; }
    TModuleInstaller& Installer() { return FInstaller; }

    // The input box (caption, prompt, the text in and out, typed as a
    // password); true on OK. Unset: a QInputDialog. Tests set it.
    std::function<bool(const QString& caption, const QString& prompt, QString& value, bool password)> InputQuery;
    // The files the reader picks with "Browse from local disk..." (empty:
    // cancelled). Unset: the open dialog. Tests set it.
    std::function<QStringList()> OpenFiles;
    // The open dialog's filters ("description (patterns)" joined by ";;";
    // the patterns group is hidden in the dialog).
    static QString BrowseFilter();
    // The files this window downloaded, deleted when it is hidden.
    QStringList FilesToDeleteOnHide() const { return FFilesToDeleteOnHide; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    // Closing in any way (Close, Escape, after an installation) empties the
    // list and forgets the archive passwords.
    void done(int r) override;

private:
    void ListQueued();
    void ListWaiting();
    void ListInto(const QStringList& files, TInstallOrigin origin);
    void InstallTicked();
    void InstallQueue(const QStringList& files, const QList<TInstallOrigin>& origins);
    bool AskText(const QString& caption, const QString& prompt, QString& value, bool password);
    void ClearList();
    void lstFilesClickCheck();
    void cmdBrowseClick();
    void cmdDownloadClick();
    void cmdInstallSelectedClick();

    TModuleInstaller FInstaller;
    QList<TInstallItem> FItems;
    QStringList FFilesToInstallOnShow;
    QList<TInstallOrigin> FOriginsOnShow;
    QStringList FFilesToDeleteOnHide;
    bool FRunInstallOnDisplay = false;
    int FBusy = 0;
    qint64 FProgressScale = 1;

    QListWidget* lstFiles = nullptr;
    QLineEdit* txtInstallDir = nullptr;
    QLabel* lblChange = nullptr;
    QLabel* lblFiles = nullptr;
    QLabel* lblClearList = nullptr;
    QLabel* lblBrowse = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdDownload = nullptr;
    QPushButton* cmdInstallSelected = nullptr;
    QPushButton* cmdClose = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* lblProgress = nullptr;
};

// The window of this run, made on first use with the main window as owner
// (parent may be null in tests).
TfrmInstallModules* frmInstallModules(QWidget* parent = nullptr);
// Whether the window exists (without making it).
bool frmInstallModulesExists();
