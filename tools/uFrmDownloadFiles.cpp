/*
 * Downloads a list of files one after another in a modal window that shows progress and speed.
 * DownloadFiles copies the list and starts the first entry; from then on the callbacks of the
 * current THTTPGet drive the window: a finished file is recorded in its entry and the next one
 * starts, an error asks whether to abort, retry or ignore, and running past the last entry closes
 * with Accepted. FCurDFIIndex says which entry is in work, and an index outside the list means
 * none. Before a transfer is aborted its callbacks are cleared, so that it cannot call back into a
 * window that has moved on.
 */
#include "uFrmDownloadFiles.h"

#include "HTTPGet.h"
#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <climits>

using namespace Qt::StringLiterals;

namespace {

// Holds the replaceable maker of transfers; while it is empty, DownloadOne creates a plain
// THTTPGet.
std::function<THTTPGet*(QObject*)>& DlfHttpFactory()
{
    static std::function<THTTPGet*(QObject*)> factory;
    return factory;
}

constexpr int DlfSpeedSamples = 10;

// A number with the locale's thousands separators and the given decimals.
QString DlfNumber(double value, int decimals) { return QLocale().toString(value, 'f', decimals); }

// Makes a folder with an unpredictable name from a template ending in
// "XXXXXX", readable by the user alone and kept after use; empty when it
// could not be made.
QString DlfMakePrivateFolder(const QString& templatePath)
{
    QTemporaryDir dir(templatePath);
    if (!dir.isValid())
        return {};
    // Without this the folder would be removed as soon as dir goes out of scope, on return.
    dir.setAutoRemove(false);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir.path();
}

}  // namespace

TfrmDownloadFiles::TfrmDownloadFiles(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmDownloadFiles"_s);
    setWindowTitle(u"Download files"_s);
    resize(480, 220);
    auto* box = new QVBoxLayout(this);

    // One grid, so that the captions above and below the bar line up.
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    auto addRow = [&](int row, QLabel*& caption, const QString& captionText, const QString& captionName,
                      QLabel*& value, const QString& name) {
        caption = new QLabel(captionText, this);
        caption->setObjectName(captionName);
        value = new QLabel(u"-"_s, this);
        value->setObjectName(name);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
    };
    addRow(0, lblTitle, u"Title:"_s, u"lblTitle"_s, lblTitle2, u"lblTitle2"_s);
    lblTitle2->setWordWrap(true);
    addRow(1, lblUrl, u"URL:"_s, u"lblUrl"_s, lblUrl2, u"lblUrl2"_s);
    // A long address is shown elided; the hint holds it whole.
    lblUrl2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    prg = new QProgressBar(this);
    prg->setObjectName(u"prg"_s);
    prg->setRange(0, 100);
    prg->setValue(0);
    prg->setTextVisible(false);
    grid->addWidget(prg, 2, 0, 1, 2);

    QLabel* lblFileSize = nullptr;
    QLabel* lblDownloaded = nullptr;
    QLabel* lblSpeed = nullptr;
    addRow(3, lblFileSize, u"File size:"_s, u"lblFileSize"_s, lblFileSize2, u"lblFileSize2"_s);
    addRow(4, lblDownloaded, u"Downloaded:"_s, u"lblDownloaded"_s, lblDownloaded2, u"lblDownloaded2"_s);
    addRow(5, lblSpeed, u"Speed:"_s, u"lblSpeed"_s, lblSpeed2, u"lblSpeed2"_s);
    box->addLayout(grid);
    box->addStretch(1);

    auto* bottom = new QHBoxLayout;
    lblDownloading = new QLabel(u"Downloading files..."_s, this);
    lblDownloading->setObjectName(u"lblDownloading"_s);
    cmdCancel = new QPushButton(u"Cancel download(s)"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    bottom->addWidget(lblDownloading, 1);
    bottom->addWidget(cmdCancel);
    box->addLayout(bottom);

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    polTr->SetManager(g_polMgr);
    polTr->Translate();

    connect(cmdCancel, &QPushButton::clicked, this, &TfrmDownloadFiles::cmdCancelClick);
}

TfrmDownloadFiles::~TfrmDownloadFiles()
{
    // The callbacks capture this window, so they are cleared before Abort can trigger one during
    // destruction.
    if (FHttp) {
        FHttp->OnProgress = {};
        FHttp->OnDoneFile = {};
        FHttp->OnError = {};
        FHttp->Abort();
    }
    // Folders that hold nothing are not left behind (rmdir keeps any that
    // still hold a file).
    QDir dir;
    // Subfolders go first, because rmdir takes only an empty folder and they lie inside FFolder.
    for (const QString& sub : std::as_const(FSubFolders))
        dir.rmdir(sub);
    if (!FFolder.isEmpty())
        dir.rmdir(FFolder);
}

void TfrmDownloadFiles::SetHttpFactory(std::function<THTTPGet*(QObject*)> factory)
{
    DlfHttpFactory() = std::move(factory);
}

TDownloadFileInfos TfrmDownloadFiles::DownloadFiles(const TDownloadFileInfos& dfis, bool infoMode)
{
    // Info mode shows the title alone, across both columns. Item 0 of the outer layout is the
    // grid, as the constructor adds it first; changing that order would break this lookup. The
    // fixed size policy set here is also what DownloadOne checks to resize the label for each new
    // title.
    if (infoMode) {
        lblTitle->hide();
        lblUrl->hide();
        auto* grid = qobject_cast<QGridLayout*>(layout()->itemAt(0)->layout());
        if (grid) {
            grid->removeWidget(lblTitle2);
            grid->addWidget(lblTitle2, 0, 0, 1, 2);
        }
        QFont f = lblTitle2->font();
        f.setPointSize(10);
        lblTitle2->setFont(f);
        lblTitle2->setWordWrap(false);
        lblTitle2->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    FDFIs = dfis;
    // Cleared before the first transfer starts, since done() may set it before exec is reached. In
    // that case exec must be skipped, or the window would open again with nothing left to close
    // it.
    FClosed = false;
    if (!FDFIs.isEmpty())
        DownloadOne(0);
    if (!FClosed)
        exec();
    return FDFIs;
}

void TfrmDownloadFiles::DownloadFile(const TDownloadFileInfo& dfi, bool infoMode)
{
    DownloadFiles(TDownloadFileInfos{dfi}, infoMode);
}

QString TfrmDownloadFiles::DownloadFolder() const { return FFolder; }

QString TfrmDownloadFiles::FileNameFromURL(const QString& url)
{
    // Takes what follows the last slash, or the whole text when there is none. For example
    // "x/get.php?id=7" gives "get.php_id=7". An address that ends in a slash leaves an empty name
    // and gets the fixed one below, as do "." and "..", which would name a folder.
    QString name = url.mid(url.lastIndexOf(u'/') + 1);
    for (QChar& c : name) {
        // Characters no file name may hold here; control characters would
        // break the lines of lists that name the file.
        if (u"\\/:*?\"<>|"_s.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'_';
    }
    if (name.isEmpty() || name == u"."_s || name == u".."_s)
        return u"qvmod.exe"_s;
    return name;
}

qint64 TfrmDownloadFiles::SpeedMean(const QList<qint64>& samples)
{
    if (samples.isEmpty())
        return 0;
    qint64 sum = 0;
    for (qint64 s : samples)
        sum += s;
    const qint64 n = samples.size();
    // Rounds to the nearest whole number, halves away from zero, without floating point. Samples 1
    // and 2 give (6 + 2) / 4 = 2; -1 and -2 give (-6 - 2) / 4 = -2.
    return (sum * 2 + (sum >= 0 ? n : -n)) / (2 * n);
}

// Turns bytes into whole KB, with halves going to the even number: 1536 bytes (1.5 KB) gives 2,
// and 2560 bytes (2.5 KB) also gives 2. The work is done on the magnitude, so negative amounts
// round the same way.
qint64 TfrmDownloadFiles::SpeedSample(qint64 bytes)
{
    const bool negative = bytes < 0;
    const qint64 b = negative ? -bytes : bytes;
    qint64 kb = b / 1024;
    const qint64 rest = b % 1024;
    if (rest > 512 || (rest == 512 && (kb % 2) == 1))
        ++kb;
    return negative ? -kb : kb;
}

void TfrmDownloadFiles::StartTransfer(THTTPGet* http) { http->GetFile(); }

void TfrmDownloadFiles::DownloadOne(int index)
{
    // Stored before the range check on purpose: DownloadNext recognises the end of the list by
    // this index.
    FCurDFIIndex = index;
    if (index < 0 || index >= FDFIs.size())
        return;
    const TDownloadFileInfo& dfi = FDFIs.at(index);
    lblTitle2->setText(dfi.Title);
    if (lblTitle2->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed)
        lblTitle2->adjustSize();
    FUrlText = dfi.URL;
    lblUrl2->setToolTip(dfi.URL);
    lblUrl2->setText(fontMetrics().elidedText(FUrlText, Qt::ElideMiddle, qMax(lblUrl2->width(), 40)));

    if (FHttp) {
        FHttp->OnProgress = {};
        FHttp->OnDoneFile = {};
        FHttp->OnError = {};
        FHttp->Abort();
        // It may be the sender of the event being handled.
        FHttp->deleteLater();
        FHttp = nullptr;
    }
    const auto& factory = DlfHttpFactory();
    FHttp = factory ? factory(this) : new THTTPGet(this);
    FHttp->OnError = [this](QObject* sender) { OnHttpError(sender); };
    FHttp->OnDoneFile = [this](QObject* sender, const QString& fileName, qint64 fileSize) {
        OnHttpDoneFile(sender, fileName, fileSize);
    };
    FHttp->OnProgress = [this](QObject* sender, qint64 totalSize, qint64 readed) {
        OnHttpProgress(sender, totalSize, readed);
    };
    FHttp->URL = dfi.URL;

    // The files go to a private folder of this window; a name already
    // taken there goes to a new private subfolder, the earlier file stays.
    const QString name = FileNameFromURL(dfi.URL);
    // Made for the first file and then shared by the later ones, so DownloadFolder is empty until
    // a download has begun.
    if (FFolder.isEmpty())
        FFolder = DlfMakePrivateFolder(DownloadFolderTemplate());
    QString path;
    if (!FFolder.isEmpty()) {
        path = FFolder + u'/' + name;
        // exists() follows links and is false for one whose target is missing, hence the separate
        // test for a link. When two addresses both end in "a.exe", the second file is written as
        // "a.exe" in a new subfolder.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            const QString sub = DlfMakePrivateFolder(FFolder + u"/XXXXXX"_s);
            if (!sub.isEmpty())
                FSubFolders += sub;
            path = sub.isEmpty() ? QString() : sub + u'/' + name;
        }
    }
    FHttp->FileName = path;
    // The counters belong to this file from now on.
    FReaded = 0;
    if (path.isEmpty()) {
        // No folder to write to: reported like a failed transfer.
        QMetaObject::invokeMethod(
            this, [this, http = QPointer<THTTPGet>(FHttp)] {
                // By the time this queued call runs, the transfer may have been deleted or
                // replaced, or the window closed; the error is then dropped.
                if (http && http == FHttp && !FClosed)
                    OnHttpError(http);
            },
            Qt::QueuedConnection);
    } else {
        StartTransfer(FHttp);
    }

    // Also stops the timer of the previous file and clears lblDownloading, so the caption and the
    // new timer have to come after it. It leaves FReaded alone, which is why that is zeroed
    // separately above.
    ResetCountersAndLabels();
    lblDownloading->setText(GlobalUtils::FormatSafe(_rcw(u"rc_dlf_downloading"_s),
                                                    {QString::number(index + 1), QString::number(FDFIs.size())}));
    FTimerId = startTimer(1000);
}

void TfrmDownloadFiles::DownloadNext()
{
    // With three entries, the call after the last one sets the index to 3 and starts nothing, and
    // the test below then closes the window.
    DownloadOne(FCurDFIIndex + 1);
    if (FCurDFIIndex >= FDFIs.size())
        done(QDialog::Accepted);
}

void TfrmDownloadFiles::ResetCountersAndLabels()
{
    FLastReaded = 0;
    FLastKBPerSec.clear();
    lblDownloaded2->setText(u"-"_s);
    lblSpeed2->setText(u"-"_s);
    lblDownloading->clear();
    prg->setValue(0);
    if (FTimerId) {
        killTimer(FTimerId);
        FTimerId = 0;
    }
}

void TfrmDownloadFiles::CleanupFiles()
{
    // Removes the files recorded in the entries, then the subfolders that this leaves empty.
    // FFolder itself stays until the window is destroyed.
    for (const TDownloadFileInfo& dfi : std::as_const(FDFIs)) {
        if (!dfi.Filename.isEmpty())
            QFile::remove(dfi.Filename);
    }
    QDir dir;
    for (const QString& sub : std::as_const(FSubFolders))
        dir.rmdir(sub);
}

void TfrmDownloadFiles::OnHttpProgress(QObject*, qint64 totalSize, qint64 readed)
{
    // Without a known total there is no size or percentage to show, and the labels stay as they
    // are.
    if (totalSize > 0) {
        lblFileSize2->setText(DlfNumber(double(totalSize) / 1024 / 1024, 1) + u" MB"_s);
        lblDownloaded2->setText(DlfNumber(double(readed) * 100 / double(totalSize), 0) + u"% ["_s +
                                DlfNumber(double(readed) / 1024, 0) + u" KB]"_s);
        // Everything has arrived, so the timer stops; further ticks would only pull the shown
        // speed down towards zero.
        if (readed == totalSize && FTimerId) {
            killTimer(FTimerId);
            FTimerId = 0;
        }
    }
    FReaded = readed;
    // The first amount reported becomes the starting point for the speed, so the first tick counts
    // only what arrives after it.
    if (FLastReaded == 0)
        FLastReaded = readed;
    // The bar counts in steps that fit its range.
    qint64 max = totalSize;
    qint64 pos = readed;
    // QProgressBar counts in int, so both numbers are divided by 1024 until the total fits:
    // 5368709120 bytes become 5242880 steps. The ratio between them is kept.
    while (max > INT_MAX) {
        max >>= 10;
        pos >>= 10;
    }
    // A total of 0 gives the range 0 to 0, which QProgressBar draws as a busy indicator. The
    // position is limited on its own, because without a usable total the loop above never scales
    // it.
    prg->setMaximum(int(max));
    prg->setValue(int(qMin<qint64>(pos, INT_MAX)));
}

void TfrmDownloadFiles::OnHttpDoneFile(QObject*, const QString& fileName, qint64)
{
    if (FCurDFIIndex >= 0 && FCurDFIIndex < FDFIs.size()) {
        // A name the server gave may have replaced the file of an earlier
        // entry: that entry no longer has a file of its own.
        for (TDownloadFileInfo& dfi : FDFIs) {
            if (!fileName.isEmpty() && QFileInfo(dfi.Filename) == QFileInfo(fileName))
                dfi.Filename.clear();
        }
        // The name reported by the transfer is stored, not the one asked for, as the two may
        // differ.
        FDFIs[FCurDFIIndex].Filename = fileName;
    }
    ResetCountersAndLabels();
    DownloadNext();
}

void TfrmDownloadFiles::OnHttpError(QObject*)
{
    // Stops the speed timer before the question, which may stay open for a long time.
    ResetCountersAndLabels();
    const QString title = FCurDFIIndex >= 0 && FCurDFIIndex < FDFIs.size() ? FDFIs.at(FCurDFIIndex).Title : QString();
    const int answer = ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_dlf_err"_s), {title}),
                                    MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_ICONERROR, this);
    // Abort deletes the files already received and rejects the window. Ignore leaves the entry's
    // Filename as it was and goes on. Any other answer, including the preselected Retry, starts
    // the same entry again with a new transfer.
    switch (answer) {
    case IDABORT:
        CleanupFiles();
        done(QDialog::Rejected);
        break;
    case IDIGNORE:
        DownloadNext();
        break;
    default:
        DownloadOne(FCurDFIIndex);
        break;
    }
}

void TfrmDownloadFiles::cmdCancelClick()
{
    // The question runs its own event loop, in which the transfer could be deleted; the guarded
    // pointer then turns null and Resume is skipped.
    QPointer<THTTPGet> http = FHttp;
    if (http)
        http->Pause();
    const int answer = ShowMessageW(_rcw(u"rc_dlf_cancel"_s), MB_YESNO | MB_ICONQUESTION, this);
    if (answer != IDYES) {
        if (http)
            http->Resume();
        return;
    }
    // An index past the end marks that no entry is in work any more. The transfer is aborted
    // before CleanupFiles, so that nothing is still being received while files are removed.
    FCurDFIIndex = int(FDFIs.size());
    if (FHttp) {
        FHttp->OnProgress = {};
        FHttp->OnDoneFile = {};
        FHttp->OnError = {};
        FHttp->Abort();
    }
    ResetCountersAndLabels();
    CleanupFiles();
    done(QDialog::Rejected);
}

void TfrmDownloadFiles::SpeedTick()
{
    // The timer fires once a second, so the bytes since the last tick, in KB, are already KB per
    // second. The label shows the mean of at most the last ten samples, which smooths out short
    // jumps.
    FLastKBPerSec.append(SpeedSample(FReaded - FLastReaded));
    while (FLastKBPerSec.size() > DlfSpeedSamples)
        FLastKBPerSec.removeFirst();
    lblSpeed2->setText(DlfNumber(double(SpeedMean(FLastKBPerSec)), 0) + u" KB/s"_s);
    lblSpeed2->repaint();
    FLastReaded = FReaded;
}

void TfrmDownloadFiles::timerEvent(QTimerEvent* e)
{
    if (FTimerId && e->timerId() == FTimerId)
        SpeedTick();
    else
        QDialog::timerEvent(e);
}

void TfrmDownloadFiles::done(int r)
{
    // Accepting, rejecting and closing the window all come through here. The flag tells
    // DownloadFiles not to start exec, and a queued folder error not to show its question.
    FClosed = true;
    // A file still being received is dropped, never left half written.
    if (FHttp && FHttp->Working()) {
        FHttp->OnProgress = {};
        FHttp->OnDoneFile = {};
        FHttp->OnError = {};
        FHttp->Abort();
    }
    if (FTimerId) {
        killTimer(FTimerId);
        FTimerId = 0;
    }
    QDialog::done(r);
}

void TfrmDownloadFiles::keyPressEvent(QKeyEvent* e)
{
    // Escape would normally reject a dialog at once; while an entry is in work it asks the cancel
    // question instead. Outside a download the key keeps its usual effect.
    const bool downloading = isVisible() && FCurDFIIndex >= 0 && FCurDFIIndex < FDFIs.size();
    if (downloading && e->matches(QKeySequence::Cancel)) {
        e->accept();
        cmdCancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmDownloadFiles::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Shortened again from the full address, not from the label's text, so that widening the
    // window brings the hidden part back.
    if (!FUrlText.isEmpty())
        lblUrl2->setText(fontMetrics().elidedText(FUrlText, Qt::ElideMiddle, qMax(lblUrl2->width(), 40)));
}
