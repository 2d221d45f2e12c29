#pragma once
// The "Download files" window: downloads a list of files one after the
// other into a private temporary folder, with a progress bar, the file's
// size, the amount downloaded and the speed, and a cancel button. The
// module catalogue and the install window install what it returns.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QKeyEvent;
class QResizeEvent;
class QTemporaryDir;
class THTTPGet;

enum class TDFIStatus { DFI_INIT, DFI_INPROGRESS, DFI_DONE };

struct TDownloadFileInfo {
    QString Title;
    QString URL;
    TDFIStatus Status = TDFIStatus::DFI_INIT;
    QString Filename;  // the downloaded file; empty until it has arrived
};
using TDownloadFileInfos = QList<TDownloadFileInfo>;

class TfrmDownloadFiles : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDownloadFiles(QWidget* parent = nullptr);
    ~TfrmDownloadFiles() override;

    // Makes the component of each download, owned by the given window;
    // unset, a plain THTTPGet.
    static void SetHttpFactory(std::function<THTTPGet*(QObject* owner)> factory);

    // Downloads the list while the window is shown modally and returns it,
    // each entry whose file arrived carrying its Filename. The files lie in
    // this window's private temporary folder, which outlives the window
    // until the files are deleted by whoever installs them (see
    // DownloadFolder).
    TDownloadFileInfos DownloadFiles(const TDownloadFileInfos& dfis, bool infoMode);
    void DownloadFile(const TDownloadFileInfo& dfi, bool infoMode);

    // The private folder the files of this window went to; empty before
    // the first download. A file whose name was taken there lies in a
    // private subfolder of it. Whoever installs the files deletes them and
    // the folders they leave empty; the window itself removes only the
    // folders it leaves empty.
    QString DownloadFolder() const;

    // The file name a URL is saved under (the text after the last "/",
    // unsafe and control characters replaced by "_", "qvmod.exe" when that
    // is empty, "." or "..").
    static QString FileNameFromURL(const QString& url);
    // The mean of the speed samples, in KB/s (a half rounded away from
    // zero; 0 without samples).
    static qint64 SpeedMean(const QList<qint64>& samples);
    // One speed sample: bytes in whole KB, a half going to the even
    // neighbour.
    static qint64 SpeedSample(qint64 bytes);

protected:
    // Starts the transfer of a prepared component (tests start none and
    // raise the component's events themselves).
    virtual void StartTransfer(THTTPGet* http);
    // One tick of the speed timer.
    void SpeedTick();
    // Closing, however it happens, stops the transfer that runs.
    void done(int r) override;
    void resizeEvent(QResizeEvent* e) override;
    // Escape while files are being downloaded asks like the cancel button;
    // otherwise it closes the window.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void DownloadOne(int index);
    void DownloadNext();
    void ResetCountersAndLabels();
    void CleanupFiles();
    void OnHttpProgress(QObject* sender, qint64 totalSize, qint64 readed);
    void OnHttpDoneFile(QObject* sender, const QString& fileName, qint64 fileSize);
    void OnHttpError(QObject* sender);
    void cmdCancelClick();
    void timerEvent(QTimerEvent* e) override;

    TDownloadFileInfos FDFIs;
    int FCurDFIIndex = -1;
    THTTPGet* FHttp = nullptr;
    qint64 FReaded = 0;
    qint64 FLastReaded = 0;
    QList<qint64> FLastKBPerSec;
    int FTimerId = 0;
    QString FFolder;
    QStringList FSubFolders;  // made for name clashes inside FFolder
    QString FUrlText;         // lblUrl2's whole text, shown elided
    bool FClosed = false;

    QProgressBar* prg = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblUrl = nullptr;
    QLabel* lblTitle2 = nullptr;
    QLabel* lblUrl2 = nullptr;
    QLabel* lblFileSize2 = nullptr;
    QLabel* lblDownloaded2 = nullptr;
    QLabel* lblSpeed2 = nullptr;
    QLabel* lblDownloading = nullptr;
    QPushButton* cmdCancel = nullptr;
};
