#include "qvHelperPrograms.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

const QString kCaption = QStringLiteral("QuorvelUpdater");
const QString kSupportAddress = QStringLiteral("support@quorvel.org");

// ---- Messages ----

// Whether an X display answers. Asked before the box's application is
// made, which would end the process when its display cannot be reached
// (the session may have ended while the updater waited); every desktop
// session offers X, so X is all the box uses.
bool DisplayAnswers()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

void ShowOnDisplay(const QString& text, QMessageBox::Icon icon)
{
    if (!QCoreApplication::instance()) {
        if (!DisplayAnswers())
            return;
        static int argc = 3;
        static char name[] = "QuorvelUpdater";
        static char platformSwitch[] = "-platform";
        static char platform[] = "xcb";
        static char* argv[] = {name, platformSwitch, platform, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        Q_UNUSED(app);
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox box(icon, kCaption, text, QMessageBox::Ok);
    box.exec();
}

// The updater's messages: appended to the log, and shown.
class TReporter {
public:
    TReporter(const QString& logFolder, const THelperHooks& hooks) : FHooks(hooks)
    {
        FLog = logFolder.isEmpty() ? QString() : QDir(logFolder).filePath(QStringLiteral("updater.log"));
    }
    void Log(const QString& text) const
    {
        if (FLog.isEmpty())
            return;
        QFile f(FLog);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + u' ' + text + u'\n';
        f.write(line.toUtf8());
    }
    void Show(const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon) const
    {
        Log(text);
        if (FHooks.show)
            FHooks.show(text);
        else
            ShowOnDisplay(text, icon);
    }

private:
    const THelperHooks& FHooks;
    QString FLog;
};

// The folder for the log: the install list's (quorvel keeps the list in its
// cache folder); when that folder is not there, the cache folder of a
// normal installation.
QString LogFolder(const QString& listPath)
{
    const QFileInfo list(listPath);
    if (!listPath.isEmpty() && QFileInfo(list.absolutePath()).isDir())
        return list.absolutePath();
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    const QString cache = QDir::cleanPath(data) + QStringLiteral("/Quorvel/Cache");
    return QFileInfo(cache).isDir() ? cache : QString();
}

// ---- Paths ----

QString FileNameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString LowerExtensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool IsInside(const QString& path, const QString& folder)
{
    const QString f = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(f) && path.size() > f.size();
}

// The clean absolute path with links resolved as far as it exists, so that
// a target that is not there yet is still compared with the real folders.
QString ResolvedPath(const QString& p)
{
    QString path = QDir::cleanPath(p);
    QString rest;
    while (!path.isEmpty() && !QFileInfo::exists(path) && path != QLatin1String("/")) {
        const qsizetype cut = path.lastIndexOf(u'/');
        rest = path.mid(cut) + rest;
        path = cut > 0 ? path.left(cut) : QStringLiteral("/");
    }
    const QString canon = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath((canon.isEmpty() ? path : canon) + rest);
}

bool Exists(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

int Rename(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

// Why a line of the updater's kinds may not be carried out; empty when it
// may.
QString Refusal(const QString& target, const QString& source, const QString& programFolder)
{
    if (!QDir::isAbsolutePath(target) || !QDir::isAbsolutePath(source))
        return QStringLiteral("a path is not absolute");
    const QStringList parts = target.split(u'/');
    if (parts.contains(QLatin1String("..")) || parts.contains(QLatin1String(".")))
        return QStringLiteral("the target holds \".\" or \"..\"");
    if (programFolder.isEmpty() || !IsInside(ResolvedPath(target), programFolder))
        return QStringLiteral("the target is outside the program folder");
    const QFileInfo t(target);
    if (Exists(target) && (t.isSymLink() || !t.isFile()))
        return QStringLiteral("the target is not a regular file");
    const QFileInfo s(source);
    if (s.isSymLink() || !s.isFile())
        return QStringLiteral("the source is not an existing regular file");
    return {};
}

// Whether the target is one of the reader's own files among the updater's
// kinds: the spelling list, which a portable installation keeps in the
// program folder. quorvel refuses the same names (IsReadersOwnFileName);
// this program links nothing of quorvel's, hence the copy of the one name.
bool IsReadersOwnTarget(const QString& target)
{
    return FileNameOf(target).compare(QLatin1String("customdct.txt"), Qt::CaseInsensitive) == 0;
}

// Whether the folder exists and this process may not write it.
bool FolderNotWritable(const QString& folder)
{
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

// Why no new file can be made in the folder; empty when one can.
QString CannotWriteInto(const QString& folder)
{
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.qvwritecheck-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    ::unlink(name.constData());
    return {};
}

// The exclusive lock on "<list>.lock", held while the object lives. The lock
// file is never deleted: a process waiting on it must lock the file the next
// one opens.
class TListLock {
public:
    explicit TListLock(const QString& listPath)
    {
        const QByteArray path = QFile::encodeName(listPath + QStringLiteral(".lock"));
        FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FFd < 0)
            FFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (FFd < 0)
            return;
        if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
            FHeld = true;
            return;
        }
        if (errno != EWOULDBLOCK)
            return;
        FWaited = true;
        int r;
        while ((r = ::flock(FFd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        FHeld = r == 0;
    }
    ~TListLock() { Release(); }
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;
    bool Held() const { return FHeld; }
    // Whether another process held it first.
    bool Waited() const { return FWaited; }
    void Release()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        FHeld = false;
    }

private:
    int FFd = -1;
    bool FHeld = false;
    bool FWaited = false;
};

// Keeps the target (a regular file) as backup, which is not there: a hard
// link, or where none can be made a copy put in place whole. The target
// itself stays.
bool KeepAsBackup(const QString& target, const QString& backup)
{
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
    const QString part = backup + QStringLiteral(".qvpart");
    QFile::remove(part);
    if (QFile::copy(target, part) && Rename(part, backup) == 0)
        return true;
    QFile::remove(part);
    return false;
}

// Moves source to target, over the old target if there is one: renamed, or
// across file systems copied beside the target first and renamed into place,
// so the target is never missing or half written.
bool MoveInto(const QString& source, const QString& target, QFileDevice::Permissions mode)
{
    if (Rename(source, target) == 0) {
        QFile::setPermissions(target, mode);
        return true;
    }
    if (errno != EXDEV)
        return false;
    const QString part = target + QStringLiteral(".qvpart");
    QFile::remove(part);
    if (!QFile::copy(source, part) || !QFile::setPermissions(part, mode) || Rename(part, target) != 0) {
        QFile::remove(part);
        return false;
    }
    QFile::remove(source);
    return true;
}

// Replaces target with source, keeping the old target as target.backup.
// The old target stays in place until the new one is renamed over it, so a
// failure (or an end at any point) leaves the target whole, and no restore
// is needed. placedBefore: an earlier line of this run put the target
// there, and the backup that line made keeps the original; it is left as
// it is. Empty on success, else the message.
QString Replace(const QString& target, const QString& source, bool placedBefore)
{
    const QString name = FileNameOf(target);
    const QString backup = target + QStringLiteral(".backup");
    const QString failed = QStringLiteral("Failed to Install:") + name;
    if (!placedBefore && Exists(backup) && !QFile::remove(backup))
        return failed + QStringLiteral(" The old backup could not be removed; the original is unchanged. Please retry");
    const bool existed = Exists(target);
    if (!placedBefore && existed && !KeepAsBackup(target, backup))
        return failed + QStringLiteral(" The original could not be kept as backup and is unchanged. Please retry");
    QFileDevice::Permissions mode;
    if (IsProgramFileTarget(target))
        mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
               QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
               QFileDevice::ReadOther | QFileDevice::ExeOther;
    else
        mode = QFile::permissions(source) & ~(QFileDevice::WriteGroup | QFileDevice::WriteOther);
    if (MoveInto(source, target, mode))
        return {};
    if (!existed || placedBefore)
        return failed + QStringLiteral(" Please retry");
    // The target is the original still; its second name goes.
    QFile::remove(backup);
    return failed + QStringLiteral(" The original is unchanged. Please retry");
}

// Removes the folders the moved source left empty, up to and with the
// "qvinstmod_" folder quorvel unpacked it into; a folder that still holds
// something stays, and so does every folder when the source lay in no such
// folder.
void RemoveEmptiedUnpackingFolders(const QString& source)
{
    QStringList folders;
    for (QString dir = QFileInfo(source).absolutePath(); dir.size() > 1; dir = QFileInfo(dir).absolutePath()) {
        folders.append(dir);
        if (FileNameOf(dir).startsWith(QLatin1String("qvinstmod_"))) {
            for (const QString& f : std::as_const(folders))
                if (!QDir().rmdir(f))
                    return;
            return;
        }
    }
}

// ---- The install list ----

bool ReadList(const QString& path, QStringList& lines, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    QStringDecoder decoder(QStringConverter::Utf8);
    QString text = decoder(data);
    if (decoder.hasError()) {
        error = path + QStringLiteral(": not UTF-8 text");
        return false;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return true;
}

// The list as quorvel writes it (UTF-8 with byte-order mark, CR LF), put in
// place whole; no list when no line is left.
bool SaveList(const QString& path, const QStringList& lines)
{
    if (lines.isEmpty())
        return !Exists(path) || QFile::remove(path);
    QByteArray data("\xEF\xBB\xBF");
    for (const QString& l : lines)
        data += l.toUtf8() + "\r\n";
    QSaveFile out(path);
    // Unbuffered: a full disk shows in the count write() returns, not in a
    // last flush that commit() would ignore, renaming a list cut short.
    return out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && out.write(data) == data.size() && out.commit();
}

// The number of lines after which the updater ends as if it were killed
// there (QV_UPDATER_STOP_AFTER); -1 when not set. Only the tests' own copy
// of the updater (QuorvelUpdaterStops) is built with this seam: the
// updater quorvel carries ignores the variable.
int StopAfter()
{
#ifdef QV_UPDATER_STOP_SEAM
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QV_UPDATER_STOP_AFTER", &ok);
    return ok ? n : -1;
#else
    return -1;
#endif
}

}  // namespace

bool IsProgramFileTarget(const QString& target)
{
    const QString name = FileNameOf(target).toLower();
    return name == QLatin1String("quorvel") || name == QLatin1String("hueloomery");
}

bool IsUpdaterTarget(const QString& target)
{
    const QString ext = LowerExtensionOf(FileNameOf(target));
    return ext == QLatin1String(".lng") || ext == QLatin1String(".skn") || ext == QLatin1String(".txt") ||
           ext == QLatin1String(".chm") || IsProgramFileTarget(target);
}

int UpdaterMain(const QStringList& arguments, const THelperHooks& hooks)
{
    if (arguments.size() < 4)
        return 0;
    const QString command = arguments[1];
    // The program whose folder the lines may write to. A bare path is taken
    // whole even when no file has that name, so that a blank in it never
    // turns a folder above the program's into the program folder.
    const QString program = command.startsWith(u'"') ? SplitProgramCommand(command).value(0) : command;
    const QString listPath = arguments[2];
    const TReporter report(LogFolder(listPath), hooks);
    qint64 pid = -1;
    if (!ParseProcessId(arguments[0], pid)) {
        report.Show(QStringLiteral("PID is -99999 installation stopped please contact ") + kSupportAddress);
        return 0;
    }
    WaitForProcessEnd(pid, hooks.checker);

    // One updater at a time on a list: the one that waited finds what the
    // one before left, and nothing when that one finished it.
    TListLock lock(listPath);
    if (!lock.Held())
        report.Log(QStringLiteral("The install list %1 could not be locked").arg(listPath));
    QStringList lines;
    QString error;
    if (lock.Waited() && !Exists(listPath)) {
        report.Log(QStringLiteral("The install list %1 was finished by another run").arg(listPath));
    } else if (!ReadList(listPath, lines, error)) {
        lock.Release();
        report.Show(QStringLiteral("Installation stopped: Error loading module list: ") + error,
                    QMessageBox::Critical);
        return 0;
    }
    const QString programFolder =
        program.isEmpty() ? QString() : QFileInfo(QFileInfo(program).absolutePath()).canonicalFilePath();
    const int stopAfter = StopAfter();

    // lines[0, next) stay in the list; lines[next, end) are still to do.
    QStringList unwritableFolders, unwritableFiles, ownFiles;
    // The targets this run put a file at: a later line for one of them
    // leaves the backup of the original as it is.
    QSet<QString> placedHere;
    bool listChecked = false;
    int handled = 0;
    for (qsizetype next = 0; next < lines.size(); ++handled) {
        const QString line = lines[next];
        const qsizetype eq = line.indexOf(u'=');
        const QString target = eq < 0 ? QString() : line.left(eq);
        const QString source = eq < 0 ? line : line.mid(eq + 1);
        const QString key = QDir::cleanPath(target);
        bool keep = true;
        if (IsUpdaterTarget(target) && IsReadersOwnTarget(target)) {
            report.Log(QStringLiteral("Refused (the target is the reader's own file): %1").arg(line));
            ownFiles.append(target);
            keep = false;
        } else if (IsUpdaterTarget(target)) {
            const QString refusal = Refusal(target, source, programFolder);
            const QString folder = QFileInfo(target).absolutePath();
            if (!refusal.isEmpty()) {
                report.Log(QStringLiteral("Refused (%1): %2").arg(refusal, line));
                keep = false;
            } else if (FolderNotWritable(folder)) {
                if (!unwritableFolders.contains(folder))
                    unwritableFolders.append(folder);
                unwritableFiles.append(FileNameOf(target));
            } else {
                // A line carried out must leave the list, so the list must
                // be saved: checked once, before the first replacement.
                if (!listChecked) {
                    const QString listFolder = QFileInfo(listPath).absolutePath();
                    const QString why = CannotWriteInto(listFolder);
                    if (!why.isEmpty()) {
                        lock.Release();
                        report.Show(QStringLiteral("Installation stopped: the list of pending installations cannot "
                                                   "be saved: ") +
                                        listFolder + QStringLiteral(": ") + why,
                                    QMessageBox::Critical);
                        return 0;
                    }
                    listChecked = true;
                }
                const QString failure = Replace(target, source, placedHere.contains(key));
                if (failure.isEmpty()) {
                    report.Log(QStringLiteral("Installed %1").arg(target));
                    RemoveEmptiedUnpackingFolders(source);
                    placedHere.insert(key);
                }
                else
                    report.Show(failure);
                keep = !failure.isEmpty();
            }
        }
        if (keep) {
            ++next;
        } else {
            lines.removeAt(next);
            // Saved at once: a line carried out must not be carried out again.
            if (!SaveList(listPath, lines))
                report.Log(QStringLiteral("The install list %1 could not be saved").arg(listPath));
        }
        if (stopAfter >= 0 && handled + 1 >= stopAfter)
            std::_Exit(9);
    }
    if (lines.isEmpty() && !SaveList(listPath, lines))
        report.Log(QStringLiteral("The install list %1 could not be removed").arg(listPath));
    lock.Release();
    if (!ownFiles.isEmpty())
        report.Show(QStringLiteral("These files are your own and were not replaced: %1")
                        .arg(ownFiles.join(QStringLiteral(", "))),
                    QMessageBox::Warning);
    if (!unwritableFolders.isEmpty())
        report.Show(QStringLiteral("The program folder cannot be written: %1\nThese files were not replaced and "
                                   "stay in the list of pending installations: %2")
                        .arg(unwritableFolders.join(QStringLiteral(", ")), unwritableFiles.join(QStringLiteral(", "))),
                    QMessageBox::Warning);

    if (arguments[3] == QLatin1String("true") && !StartCommand(command, hooks))
        report.Log(QStringLiteral("Could not start %1").arg(command));
    return 0;
}
