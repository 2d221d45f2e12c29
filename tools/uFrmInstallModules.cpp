/*
 * Takes files from browsing, a drop, a download or the queue, lets FInstaller turn them into
 * entries, and installs the ticked ones. FItems holds the entries and lstFiles shows them, matched
 * by row number, so the two have to grow and empty together. Files go through InstallFiles or
 * InstallQueue to ListInto; ticked entries go through InstallTicked, which ends in done. FBusy
 * counts running listings and installations, and while it is above zero newly queued files stay in
 * the queue until ListWaiting is called again. Hiding the window deletes the downloaded files that
 * no longer wait to be listed.
 */
#include "uFrmInstallModules.h"

#include "qvConst.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "uFrmDownloadFiles.h"
#include "uUtils.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Rows as high as the text "Wq" plus 4 pixels.
class TInstallRowDelegate : public QStyledItemDelegate {
public:
    TInstallRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), FHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // FHeight is a lower limit, not a fixed height. With FHeight 19, a row the style makes 17
        // high becomes 19, and one it makes 22 high stays 22.
        s.setHeight(std::max(s.height(), FHeight));
        return s;
    }

private:
    int FHeight;
};

// Counts a listing or an installation for as long as it runs.
class TInstallBusy {
public:
    // The count nests: InstallQueue holds it at 1 while the InstallFiles it calls raises it to 2
    // and drops it back to 1. A plain bool would be cleared by the inner scope while the outer
    // work still runs. The destructor lowers it on early returns too.
    explicit TInstallBusy(int& depth) : FDepth(depth) { ++FDepth; }
    ~TInstallBusy() { --FDepth; }
    TInstallBusy(const TInstallBusy&) = delete;
    TInstallBusy& operator=(const TInstallBusy&) = delete;

private:
    int& FDepth;
};

// A QPointer turns null when the window is destroyed, for instance together with its parent, so
// frmInstallModules then makes a new window instead of returning a dangling pointer.
QPointer<TfrmInstallModules> gInstallWindow;

}  // namespace

TfrmInstallModules::TfrmInstallModules(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmInstallModules"_s);
    setWindowTitle(u"Install Modules"_s);
    setAcceptDrops(true);

    lblBrowse = new QLabel(u"Select files to install:"_s, this);
    lblBrowse->setObjectName(u"lblBrowse"_s);
    cmdBrowse = new QPushButton(u"Browse from local disk..."_s, this);
    cmdBrowse->setObjectName(u"cmdBrowse"_s);
    cmdDownload = new QPushButton(u"Download file from URL..."_s, this);
    cmdDownload->setObjectName(u"cmdDownload"_s);

    auto* lblList = new QLabel(u"Files to install:"_s, this);
    lblList->setObjectName(u"lblFilesToInstall"_s);
    lstFiles = new QListWidget(this);
    lstFiles->setObjectName(u"lstFiles"_s);
    // setItemDelegate does not take ownership, so the list is given as the delegate's parent to
    // delete it. The height is measured here once and does not follow a later font change.
    lstFiles->setItemDelegate(new TInstallRowDelegate(lstFiles->fontMetrics().height() + 4, lstFiles));
    lstFiles->setMinimumSize(460, 180);
    lblList->setBuddy(lstFiles);
    lblFiles = new QLabel(this);
    lblFiles->setObjectName(u"lblFiles"_s);
    lblClearList = new QLabel(u"<a href=\"clear\">Clear list</a>"_s, this);
    lblClearList->setObjectName(u"lblClearList"_s);
    lblClearList->setTextFormat(Qt::RichText);
    lblClearList->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    auto* lblDir = new QLabel(u"Install location:"_s, this);
    lblDir->setObjectName(u"lblInstallDir"_s);
    txtInstallDir = new QLineEdit(this);
    txtInstallDir->setObjectName(u"txtInstallDir"_s);
    txtInstallDir->setReadOnly(true);
    lblDir->setBuddy(txtInstallDir);
    // The location cannot be chosen; the label only names the place.
    lblChange = new QLabel(u"Change"_s, this);
    lblChange->setObjectName(u"lblChange"_s);
    lblChange->setTextFormat(Qt::PlainText);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(u"ProgressBar"_s);
    ProgressBar->setTextVisible(false);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(u"lblProgress"_s);
    // The row keeps its place while hidden, so that the window does not
    // grow at the first unpacking; a long entry name never widens it.
    for (QWidget* w : {static_cast<QWidget*>(ProgressBar), static_cast<QWidget*>(lblProgress)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        w->hide();
    }
    // An explicit minimum width takes the place of the label's own minimum size hint, which grows
    // with its text.
    lblProgress->setMinimumWidth(1);

    cmdInstallSelected = new QPushButton(u"Install selected modules..."_s, this);
    cmdInstallSelected->setObjectName(u"cmdInstallSelected"_s);
    cmdInstallSelected->setEnabled(false);
    cmdClose = new QPushButton(u"Close"_s, this);
    cmdClose->setObjectName(u"cmdClose"_s);
    cmdClose->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(lblBrowse);
    top->addStretch(1);
    top->addWidget(cmdBrowse);
    top->addWidget(cmdDownload);

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(lblFiles, 1);
    countRow->addWidget(lblClearList);

    auto* dirRow = new QHBoxLayout;
    dirRow->addWidget(lblDir);
    dirRow->addWidget(txtInstallDir, 1);
    dirRow->addWidget(lblChange);

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(lblProgress);
    progressRow->addWidget(ProgressBar, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdInstallSelected);
    buttons->addWidget(cmdClose);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(lblList);
    main->addWidget(lstFiles, 1);
    main->addLayout(countRow);
    main->addLayout(dirRow);
    main->addLayout(progressRow);
    main->addLayout(buttons);

    connect(cmdBrowse, &QPushButton::clicked, this, &TfrmInstallModules::cmdBrowseClick);
    connect(cmdDownload, &QPushButton::clicked, this, &TfrmInstallModules::cmdDownloadClick);
    connect(cmdInstallSelected, &QPushButton::clicked, this, &TfrmInstallModules::cmdInstallSelectedClick);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lblClearList, &QLabel::linkActivated, this, [this] { ClearList(); });
    connect(lstFiles, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // The row number is the link between a list row and its entry in FItems. row() gives -1
        // for an item that is not in the list, hence the lower bound. The entry is updated before
        // lstFilesClickCheck, which counts ticks in FItems and not in the rows.
        const int row = lstFiles->row(item);
        if (row >= 0 && row < FItems.size())
            FItems[row].Checked = item->checkState() == Qt::Checked;
        lstFilesClickCheck();
    });

    // On Cancel the installer gets false and its password variable stays untouched, because the
    // typed text is held in a local until OK.
    FInstaller.AskPassword = [this](const QString& archivePath, QString& password) {
        Q_UNUSED(archivePath);
        QString typed;
        if (!AskText(_rcw(u"rc_instmod_passmsgtitle"_s), _rcw(u"rc_instmod_passmsg"_s), typed, true))
            return false;
        password = typed;
        return true;
    };
    // An empty text marks the end of the unpacking and hides the progress row again. repaint draws
    // at once, without waiting for control to return to the event loop, which does not happen
    // while a synchronous installation runs.
    FInstaller.OnExtracting = [this](const QString& text) {
        lblProgress->setText(text);
        lblProgress->setVisible(!text.isEmpty());
        ProgressBar->setVisible(!text.isEmpty());
        if (text.isEmpty())
            ProgressBar->reset();
        lblProgress->repaint();
        ProgressBar->repaint();
    };
    FInstaller.OnProgress = [this](bool total, qint64 value) {
        // The bar counts in an int; large amounts are counted in KB.
        if (total) {
            // The total has to arrive before the values counted against it, since it sets the
            // scale for them. A total of 3221225472 bytes exceeds INT_MAX, so the scale is 1024
            // and the maximum 3145728; a later value of 1610612736 becomes 1572864, half of the
            // bar.
            FProgressScale = value > INT_MAX ? 1024 : 1;
            ProgressBar->setMaximum(int(std::min<qint64>(value / FProgressScale, INT_MAX)));
        } else {
            // QProgressBar ignores a value outside its range, so one beyond the total is cut to
            // the maximum and the bar still fills.
            ProgressBar->setValue(int(std::min<qint64>(value / FProgressScale, ProgressBar->maximum())));
        }
        ProgressBar->repaint();
    };
}

TfrmInstallModules::~TfrmInstallModules() = default;

// value is both the text offered and the answer. The input box changes it on OK and leaves it
// alone on Cancel, so a caller can pass the same variable again to offer the last answer.
bool TfrmInstallModules::AskText(const QString& caption, const QString& prompt, QString& value, bool password)
{
    if (InputQuery)
        return InputQuery(caption, prompt, value, password);
    bool ok = false;
    const QString answer = QInputDialog::getText(this, caption, prompt, password ? QLineEdit::Password : QLineEdit::Normal,
                                                 value, &ok);
    if (ok)
        value = answer;
    return ok;
}

void TfrmInstallModules::AddFileToInstallOnShow(const QString& path, TInstallOrigin origin)
{
    // The two queue lists are parallel: the origin at an index belongs to the path at that index,
    // so they are appended to, replaced and cleared together. The same path may be queued twice
    // but is noted once for deletion.
    FFilesToInstallOnShow << path;
    FOriginsOnShow << origin;
    // A downloaded file (the catalogue's) goes once the window hides, like
    // the window's own downloads.
    if (origin == TInstallOrigin::Downloaded && !FFilesToDeleteOnHide.contains(path))
        FFilesToDeleteOnHide << path;
    ListWaiting();
}

void TfrmInstallModules::ListWaiting()
{
    // Files that arrive while a question of a listing or an installation is
    // open, or before the catalogue's files have been installed, wait: the
    // list being worked on stays as it is.
    if (!isVisible() || FBusy > 0 || FRunInstallOnDisplay || FFilesToInstallOnShow.isEmpty())
        return;
    // The queue is copied and emptied before the listing starts. InstallQueue ends by calling
    // ListWaiting again, which would otherwise find the same files and list them without end; this
    // way it finds just those that arrived meanwhile.
    const QStringList files = FFilesToInstallOnShow;
    const QList<TInstallOrigin> origins = FOriginsOnShow;
    ResetFiles();
    InstallQueue(files, origins);
}

void TfrmInstallModules::RunInstallOnDisplay()
{
    // This only sets a flag. ListQueued acts on it after the window has been shown with a filled
    // queue, and until then ListWaiting holds everything back. Hiding the window drops the flag.
    FRunInstallOnDisplay = true;
}

void TfrmInstallModules::ResetFiles()
{
    // FFilesToDeleteOnHide is left alone, so a downloaded file taken off the queue is still
    // deleted when the window hides.
    FFilesToInstallOnShow.clear();
    FOriginsOnShow.clear();
}

void TfrmInstallModules::InstallQueue(const QStringList& files, const QList<TInstallOrigin>& origins)
{
    // Runs of the same origin are listed together, so that archives without
    // modules are told about once per run.
    {
        // The count is held over all runs, so a file arriving during a question of the first run
        // waits for the last one. The block has to end before ListWaiting, which returns at once
        // while FBusy is above zero.
        const TInstallBusy busy(FBusy);
        for (qsizetype i = 0; i < files.size();) {
            // The origins Picked, Picked, Downloaded, Picked give three runs of 2, 1 and 1 files.
            // The inner loop takes at least the file at i, so the outer loop moves on each time. A
            // path without an origin counts as Picked.
            const TInstallOrigin origin = origins.value(i, TInstallOrigin::Picked);
            QStringList run;
            while (i < files.size() && origins.value(i, TInstallOrigin::Picked) == origin)
                run << files[i++];
            InstallFiles(run, origin);
        }
    }
    ListWaiting();
}

void TfrmInstallModules::InstallFiles(const QStringList& files, TInstallOrigin origin)
{
    {
        // When InstallQueue is the caller, FBusy is still 1 after this block, so the ListWaiting
        // below does nothing and the waiting files are left to the end of the whole queue.
        const TInstallBusy busy(FBusy);
        ListInto(files, origin);
    }
    ListWaiting();
}

void TfrmInstallModules::ListInto(const QStringList& files, TInstallOrigin origin)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FInstaller.ListFiles(files, origin, FItems);
    {
        // Setting the flags, tick and tooltip of an item already in the list raises itemChanged.
        // With the signals blocked, the counts are worked out once after the loop and not for
        // every change.
        const QSignalBlocker quiet(lstFiles);
        // Rows are added just for entries beyond those already shown: with 3 rows and 5 entries,
        // rows 3 and 4 are made. Earlier rows keep their ticks.
        for (qsizetype i = lstFiles->count(); i < FItems.size(); ++i) {
            auto* item = new QListWidgetItem(QDir::toNativeSeparators(FItems[i].Caption), lstFiles);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(FItems[i].Checked ? Qt::Checked : Qt::Unchecked);
            // Extract may be null, and the row then gets no tooltip; otherwise the tooltip names
            // the archive the entry comes from.
            item->setToolTip(FItems[i].Extract ? QDir::toNativeSeparators(FItems[i].Extract->ArchivePath) : QString());
        }
    }
    lstFilesClickCheck();
    QApplication::restoreOverrideCursor();
    cmdInstallSelected->setEnabled(!FItems.isEmpty());
}

void TfrmInstallModules::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Going on here would then throw away the reader's list and ticks.
    if (e->spontaneous())
        return;
    FInstaller.Reset();
    ClearList();
    txtInstallDir->setText(QDir::toNativeSeparators(GetCommonModulesFolder()));
    cmdInstallSelected->setEnabled(false);
    // The queue is listed once the window is on screen.
    if (!FFilesToInstallOnShow.isEmpty())
        QTimer::singleShot(0, this, &TfrmInstallModules::ListQueued);
}

void TfrmInstallModules::ListQueued()
{
    // The timer of showEvent may fire after the window has been hidden again or while a listing
    // runs. The queue is left as it is, for a later showing or for the ListWaiting at the end of
    // that listing.
    if (!isVisible() || FBusy > 0)
        return;
    // Before the catalogue's installation without questions only its
    // downloads are listed; anything else queued waits for it to end.
    const bool installNow = FRunInstallOnDisplay;
    QStringList files, waiting;
    QList<TInstallOrigin> origins, waitingOrigins;
    // With the flag set and a picked file A and a downloaded file B queued, B is listed and
    // installed while A stays in the queue. Without the flag both are listed, in queue order.
    for (qsizetype i = 0; i < FFilesToInstallOnShow.size(); ++i) {
        const TInstallOrigin origin = FOriginsOnShow.value(i, TInstallOrigin::Picked);
        const bool now = !installNow || origin == TInstallOrigin::Downloaded;
        (now ? files : waiting) << FFilesToInstallOnShow[i];
        (now ? origins : waitingOrigins) << origin;
    }
    // The rest is put back before the listing starts, so files that arrive during it are added
    // behind the rest and are not overwritten.
    FFilesToInstallOnShow = waiting;
    FOriginsOnShow = waitingOrigins;
    InstallQueue(files, origins);
    if (installNow) {
        // InstallQueue has released FBusy by now, which cmdInstallSelectedClick needs to do
        // anything. The flag is still set here, as InstallTicked reads it to install without
        // questions.
        if (isVisible() && !FItems.isEmpty())
            cmdInstallSelectedClick();
        // InstallTicked clears the flag itself, but it does not run when nothing was listed. Left
        // set, the flag would make the ListWaiting below return at once.
        FRunInstallOnDisplay = false;
        ListWaiting();
    }
    // A queue that gave no entries closes the window. An installation may have hidden it already,
    // hence the test for visibility.
    if (isVisible() && FItems.isEmpty())
        reject();
}

void TfrmInstallModules::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    // Minimising also hides the window, but with a spontaneous event. The downloaded files have to
    // stay then, because the listed entries still need them.
    if (e->spontaneous())
        return;
    FRunInstallOnDisplay = false;
    // Files this window downloaded go, and their private folder once empty;
    // the list stays, so a later hiding tries again. A file still waiting to
    // be listed stays until then.
    for (const QString& file : std::as_const(FFilesToDeleteOnHide)) {
        if (FFilesToInstallOnShow.contains(file))
            continue;
        if (QFileInfo::exists(file))
            QFile::remove(file);
        // rmdir removes a folder only when it is empty. If two downloads share a folder, the
        // attempt after the first fails and the one after the second succeeds.
        QDir().rmdir(QFileInfo(file).absolutePath());
    }
}

void TfrmInstallModules::closeEvent(QCloseEvent* e)
{
    // QDialog turns the closing of a visible window into reject, which leads to done, so the title
    // bar button takes the same way out as the Close button.
    QDialog::closeEvent(e);
}

void TfrmInstallModules::done(int r)
{
    // The list and the installer are emptied first, because QDialog::done hides the window and so
    // runs hideEvent, which deletes the downloaded files that the entries may come from.
    ClearList();
    FInstaller.Reset();
    QDialog::done(r);
}

void TfrmInstallModules::dragEnterEvent(QDragEnterEvent* e)
{
    // Anything with URLs is accepted here, web addresses and folders included; dropEvent sorts
    // those out and lists nothing when no file is left.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TfrmInstallModules::dropEvent(QDropEvent* e)
{
    QStringList files;
    for (const QUrl& url : e->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isDir())
            files << path;
    }
    e->acceptProposedAction();
    if (!files.isEmpty())
        InstallFiles(files, TInstallOrigin::Picked);
}

void TfrmInstallModules::ClearList()
{
    FItems.clear();
    // Entries and rows go in one step, since a row left without its entry would break the match by
    // row number.
    const QSignalBlocker quiet(lstFiles);
    lstFiles->clear();
    lblFiles->clear();
}

void TfrmInstallModules::lstFilesClickCheck()
{
    const auto checked = std::count_if(FItems.cbegin(), FItems.cend(), [](const TInstallItem& i) { return i.Checked; });
    // The arguments are the number of entries and then the number of ticked ones, so 5 entries
    // with 3 ticked pass "5" and "3".
    lblFiles->setText(GlobalUtils::FormatSafe(_rcw(u"rc_instmod_lblfiles"_s),
                                              {QString::number(FItems.size()), QString::number(checked)}));
}

QString TfrmInstallModules::BrowseFilter()
{
    const auto entry = [](const QString& description, const QString& shown, const QString& patterns) {
        // The text after the description is what the reader sees; the
        // last group holds the patterns (hidden).
        QString text = description;
        if (!shown.isEmpty())
            text += u" ("_s + shown + u')';
        // Qt separates patterns by spaces, so the semicolons are replaced. A description D with
        // "*.*" shown and the pattern "*" gives "D (*.*) (*)"; with nothing shown, the pattern
        // group is the sole one.
        return text + u" ("_s + QString(patterns).replace(u';', u' ') + u')';
    };
    return QStringList{
        entry(_rcw(u"rc_instmod_browsefilter_allsupported"_s), {},
              u"*.ont;*.ot;*.nt;*.qvm;*.qvdb;*.zip;*.qvzip;*.7z;*.rar;*.gz;*.tar;*.iso;*.rpm;*.deb;*.cab;*.exe"_s),
        entry(_rcw(u"rc_instmod_filter_qvmods"_s), u"*.ont, *.ot, *.nt, *.qvm, *.qvdb"_s, u"*.ont;*.ot;*.nt;*.qvm;*.qvdb"_s),
        entry(_rcw(u"rc_instmod_filter_allarch"_s),
              u"*.zip, *.qvzip, *.7z, *.rar, *.gz, *.tar, *.iso, *.rpm, *.deb, *.cab, exe installers"_s,
              u"*.zip;*.qvzip;*.7z;*.rar;*.bz2;*.gz;*.tar;*.iso;*.rpm;*.deb;*.cab;*.exe"_s),
        entry(_rcw(u"rc_instmod_browsefilter_all"_s), u"*.*"_s, u"*"_s),
    }.join(u";;"_s);
}

void TfrmInstallModules::cmdBrowseClick()
{
    QStringList files;
    if (OpenFiles) {
        files = OpenFiles();
    } else {
        QFileDialog dlgOpen(this);
        dlgOpen.setObjectName(u"dlgOpen"_s);
        dlgOpen.setFileMode(QFileDialog::ExistingFiles);
        dlgOpen.setOption(QFileDialog::HideNameFilterDetails);
        dlgOpen.setNameFilters(BrowseFilter().split(u";;"_s));
        if (dlgOpen.exec() == QDialog::Accepted)
            files = dlgOpen.selectedFiles();
    }
    if (!files.isEmpty())
        InstallFiles(files, TInstallOrigin::Picked);
}

void TfrmInstallModules::cmdDownloadClick()
{
    QString url;
    for (;;) {
        // url lives outside the loop, so after a failed download the question comes back with the
        // text typed before, ready to be corrected. Cancel is the way out without a file.
        if (!AskText(u"Quorvel"_s, _rcw(u"rc_instmod_enterurl"_s), url, false))
            return;
        TDownloadFileInfo dfi;
        dfi.Title = u"..."_s;
        dfi.URL = GlobalUtils::StrDecodeUrlU(url.trimmed());
        TDownloadFileInfos got;
        {
            // The block destroys the download dialog before the file is listed or the message is
            // shown.
            TfrmDownloadFiles downloads(this);
            got = downloads.DownloadFiles({dfi}, false);
        }
        // One address was asked for, so any other number of results counts as a failure: the name
        // stays empty and the message appears.
        const QString file = got.size() == 1 ? got[0].Filename : QString();
        const QFileInfo fi(file);
        if (!file.isEmpty() && fi.exists()) {
            if (!FFilesToDeleteOnHide.contains(file))
                FFilesToDeleteOnHide << file;
            // The file was noted for deletion before this test, so an empty download is removed on
            // hiding too, although it is not listed and the question is asked again.
            if (fi.isFile() && fi.size() > 0) {
                InstallFiles({file}, TInstallOrigin::Downloaded);
                return;
            }
        }
        ShowMessageW(_rcw(u"rc_instmod_invalidurl"_s), MB_OK, this);
    }
}

void TfrmInstallModules::cmdInstallSelectedClick()
{
    // The question of a listing or an installation runs its own event loop, in which this method
    // could be entered again; a second installation is not started then.
    if (FBusy > 0)
        return;
    {
        const TInstallBusy busy(FBusy);
        InstallTicked();
    }
    ListWaiting();
}

void TfrmInstallModules::InstallTicked()
{
    // The flag is kept in a local and cleared before the installation. If the install list turns
    // out unreadable and the window stays open, the reader's next attempt runs with questions.
    const bool withoutQuestions = FRunInstallOnDisplay;
    FRunInstallOnDisplay = false;
    bool restarting = false;
    // The installation works on its own copy of the ticked entries.
    QList<TInstallItem> ticked;
    for (const TInstallItem& item : std::as_const(FItems))
        if (item.Checked)
            ticked << item;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TInstallResult r = FInstaller.InstallItems(ticked, withoutQuestions);
    QApplication::restoreOverrideCursor();
    // An install list that could not be read: nothing was done, the reader
    // may try again.
    if (r.ListUnreadable)
        return;
    // With a count of 0 there is no message and no offer to restart; the window just closes below.
    if (r.Count > 0) {
        QString text = GlobalUtils::FormatSafe(_rcw(u"rc_instmod_instsuccess"_s), {QString::number(r.Count)});
        if (r.NeedReplace)
            text += _rcw(u"rc_instmod_instsuccess_more"_s);
        text += _rcw(u"rc_instmod_askrestart"_s);
        if (ShowMessageW(text, MB_YESNO | MB_ICONQUESTION, this) == IDYES) {
            restarting = true;
            // Hiding runs hideEvent, so the downloaded files are deleted before the restart is
            // started.
            hide();
            if (r.DoReplaceExternally)
                Utils::UpdateRestartApp(InstallListPath(), true);
            else
                Utils::Restart();
        } else if (r.DoReplaceExternally) {
            // Declining the restart still hands over the install list when files have to be
            // replaced externally; only the second argument differs from the answer Yes.
            Utils::UpdateRestartApp(InstallListPath(), false);
        }
    }
    done(QDialog::Accepted);
    // Files handed over while the installation ran come back in the window
    // at once, unless the program is on its way to a restart.
    if (!restarting && !FFilesToInstallOnShow.isEmpty())
        QTimer::singleShot(0, this, [this] {
            // Showing the window directly would break ListQueued when it is the caller: it would
            // find a visible window with an empty list and close it. Since other code may run
            // before the timer fires, both conditions are tested again.
            if (isVisible() || FFilesToInstallOnShow.isEmpty())
                return;
            // Qt applies a change of modality when a window is shown, so it is set before show.
            // The showEvent that follows then lists the queue.
            setWindowModality(Qt::ApplicationModal);
            show();
        });
}

TfrmInstallModules* frmInstallModules(QWidget* parent)
{
    // The parent counts only in the call that makes the window; later calls return the existing
    // window whatever parent they pass.
    if (!gInstallWindow)
        gInstallWindow = new TfrmInstallModules(parent);
    return gInstallWindow;
}

bool frmInstallModulesExists()
{
    return !gInstallWindow.isNull();
}
