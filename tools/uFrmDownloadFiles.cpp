#include "uFrmDownloadFiles.h"

#include "HTTPGet.h"

TfrmDownloadFiles::TfrmDownloadFiles(QWidget* parent) : QDialog(parent) {}
TfrmDownloadFiles::~TfrmDownloadFiles() = default;
void TfrmDownloadFiles::SetHttpFactory(std::function<THTTPGet*(QObject*)>) {}
TDownloadFileInfos TfrmDownloadFiles::DownloadFiles(const TDownloadFileInfos& dfis, bool) { return dfis; }
void TfrmDownloadFiles::DownloadFile(const TDownloadFileInfo&, bool) {}
QString TfrmDownloadFiles::DownloadFolder() const { return FFolder; }
QString TfrmDownloadFiles::FileNameFromURL(const QString&) { return {}; }
qint64 TfrmDownloadFiles::SpeedMean(const QList<qint64>&) { return 0; }
void TfrmDownloadFiles::DownloadOne(int) {}
void TfrmDownloadFiles::DownloadNext() {}
void TfrmDownloadFiles::ResetCountersAndLabels() {}
void TfrmDownloadFiles::CleanupFiles() {}
void TfrmDownloadFiles::OnHttpProgress(QObject*, qint64, qint64) {}
void TfrmDownloadFiles::OnHttpDoneFile(QObject*, const QString&, qint64) {}
void TfrmDownloadFiles::OnHttpError(QObject*) {}
void TfrmDownloadFiles::cmdCancelClick() {}
void TfrmDownloadFiles::timerEvent(QTimerEvent*) {}
