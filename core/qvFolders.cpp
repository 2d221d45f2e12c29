#include "qvFolders.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QStringConverter>
#include <QSysInfo>

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool g_CompactMode = false;

namespace {
QMutex g_folderLock;
QString FRunDir;
QString AppDataFolder, UserDataFolder;

QString WithSlash(const QString& p)
{
    return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

QString XdgDir(const char* var, const QString& fallbackUnderHome)
{
    QString d = qEnvironmentVariable(var);
    if (d.isEmpty() || !QDir::isAbsolutePath(d))
        d = QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
    return WithSlash(QDir::cleanPath(d));
}

// The stand-ins of the system folders: "roaming" data is the XDG data
// folder, "local" data the XDG state folder.
QString RoamingBase() { return XdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString LocalBase() { return XdgDir("XDG_STATE_HOME", QStringLiteral(".local/state")); }
const QString kAppFolder = QStringLiteral("Quorvel/");

// The common folder of all users; per user on this system.
QString CommonRoot()
{
    return GetAppDataFolder(false);
}

// Canonical path of an existing file or folder, else its clean absolute path.
QString CanonicalOrAbsolute(const QString& p)
{
    const QString c = QFileInfo(p).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(p).absoluteFilePath()) : c;
}

// Whether path lies inside folder (both canonical), on a separator boundary.
bool IsInside(const QString& path, const QString& folder)
{
    const QString f = WithSlash(folder);
    return path.startsWith(f) && path.size() > f.size();
}
}  // namespace

QString _runDir()
{
    QMutexLocker lock(&g_folderLock);
    return FRunDir;
}

void SetRunDir(const QString& folder)
{
    QMutexLocker lock(&g_folderLock);
    FRunDir = WithSlash(QDir::cleanPath(QDir(folder).absolutePath()));
}

bool DecideCompactMode(const QString& runDir, bool compactSwitch)
{
    const bool wanted = compactSwitch || QFileInfo::exists(WithSlash(runDir) + QStringLiteral("compact"));
    return wanted && GlobalUtils::IsFolderWritable(runDir);
}

void ResetFolderCache()
{
    QMutexLocker lock(&g_folderLock);
    AppDataFolder.clear();
    UserDataFolder.clear();
}

QString GetAppDataFolder(bool create)
{
    QMutexLocker lock(&g_folderLock);
    if (AppDataFolder.isEmpty()) {
        const QString r = RoamingBase() + kAppFolder, l = LocalBase() + kAppFolder;
        const bool re = QFileInfo(r).isDir(), le = QFileInfo(l).isDir();
        if (!re && le) {
            AppDataFolder = l;
        } else {
            AppDataFolder = r;
            if (!re && create)
                QDir().mkpath(r);
        }
    }
    return AppDataFolder;
}

QString GetUserDataFolder()
{
    if (g_CompactMode)
        return _runDir();
    QString f = GetAppDataFolder(true);
    QMutexLocker lock(&g_folderLock);
    if (UserDataFolder.isEmpty()) {
        QDir().mkpath(f);
        UserDataFolder = f;
    }
    return UserDataFolder;
}

// The common folder in normal mode, the program folder in compact mode.
static QString CommonOrProgram()
{
    return g_CompactMode ? _runDir() : CommonRoot();
}

QString GetAppCacheFolder()
{
    return CommonOrProgram() + QStringLiteral("Cache/");
}

QString GetBackgroundImagesFolder()
{
    return CommonOrProgram() + QStringLiteral("Backgrounds/");
}

QString GetCommonModulesFolder()
{
    return CommonOrProgram();
}

QString GetCommonTemplatesFolder()
{
    return CommonOrProgram() + QStringLiteral("Templates/");
}

void CreateKnownFolders(bool compact)
{
    if (compact) {
        QDir().mkpath(_runDir() + QStringLiteral("Cache/"));
    } else {
        QDir().mkpath(CommonRoot() + QStringLiteral("Cache/"));
        QDir().mkpath(GetAppDataFolder(true));
    }
}

QString _hash(const QString& s)
{
    // Cache names of every earlier run depend on this exact arithmetic:
    // 64-bit wrap-around, truncated remainder, real division rounded half to
    // even.
    int64_t h = 1;
    uint32_t p = 1;
    for (const QChar ch : s) {
        const uint32_t c = ch.unicode();
        const double q = (double(c) * double(h % 1000000000)) / double(p ? p : 1);
        h = int64_t(uint64_t(h) + uint64_t(int64_t(std::nearbyint(q))));
        p = c;
    }
    return QString::number(h);
}

QString GetCacheFileName(const QString& fileName, const QString& ext)
{
    const QFileInfo fi(fileName);
    QString hashed = QDir::cleanPath(fi.absoluteFilePath());
    const QString run = _runDir();
    if (!run.isEmpty()) {
        const QString canonFile = CanonicalOrAbsolute(fileName);
        const QString canonRun = CanonicalOrAbsolute(run);
        if (IsInside(canonFile, canonRun))
            hashed = canonFile.mid(WithSlash(canonRun).size());
    }
    return GetAppCacheFolder() + fi.fileName() + QLatin1Char('.') + _hash(hashed) + ext;
}

QString GetAssocFileName(const QString& fileName, const QString& ext)
{
    const QString result = GetCacheFileName(fileName, ext);
    const QString prepared = GetAppCacheFolder() + QFileInfo(fileName).fileName() + QStringLiteral(".pre") + ext;
    if (QFileInfo::exists(prepared) && (!QFileInfo::exists(result) || QFile::remove(result)))
        QFile::rename(prepared, result);
    return result;
}

void ClearCacheData(const QString& fileName, const QStringList& keepExtensions)
{
    // "name.hash" followed by the extension: the extension begins with '.',
    // so another file whose name merely starts the same way never matches.
    const QString own = QFileInfo(GetCacheFileName(fileName, QString())).fileName() + QLatin1Char('.');
    QDir cache(GetAppCacheFolder());
    for (const QString& name : cache.entryList(QDir::Files | QDir::Hidden)) {
        if (!name.startsWith(own))
            continue;
        const QString ext = name.mid(own.size() - 1);
        if (!keepExtensions.contains(ext))
            cache.remove(name);
    }
}

void DeleteFilesWExtInCache(const QString& ext)
{
    QDir cache(GetAppCacheFolder());
    for (const QString& name : cache.entryList(QDir::Files | QDir::Hidden))
        if (name.endsWith(ext))
            cache.remove(name);
}

QString ExtractDefaultLangFile()
{
    const QString folder = GetAppCacheFolder();
    QDir().mkpath(folder);
    // Rewritten only when it differs, so the file's time tells caches built
    // from it whether the built-in text changed.
    const QByteArray bytes = DefaultLanguageFileBytes();
    QFile existing(folder + QStringLiteral("english.lng"));
    const bool same = existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes;
    existing.close();
    QSaveFile f(folder + QStringLiteral("english.lng"));
    if (!same && f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
        GlobalUtils::CommitWhole(f);
    }
    return QFileInfo::exists(folder + QStringLiteral("english.lng")) ? folder : QString();
}

namespace {
// The mode of a placed file: the source's (a program keeps its execute
// bits), but never writable by the group or others.
void KeepPlacedMode(const QString& file, QFileDevice::Permissions mode)
{
    QFile::setPermissions(file, mode & ~(QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// Puts source at target without ever leaving a half-written target: the
// bytes go to a temporary file beside the target, which then replaces it.
bool PlaceFile(const QString& source, const QString& target, bool move)
{
    const QFileDevice::Permissions mode = QFile::permissions(source);
    if (move && ::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
        KeepPlacedMode(target, mode);
        return true;
    }
    const QString tmp = target + QStringLiteral(".qvpart");
    QFile::remove(tmp);
    if (!QFile::copy(source, tmp))
        return false;
    KeepPlacedMode(tmp, mode);
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    if (move)
        QFile::remove(source);
    return true;
}

// Keeps target (an existing regular file) as backup before it is replaced:
// a second name of the same file, or where none can be made a copy put in
// place whole. An older backup of that name goes first.
bool KeepAsBackup(const QString& target, const QString& backup)
{
    QFile::remove(backup);
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
    const QString part = backup + QStringLiteral(".qvpart");
    QFile::remove(part);
    if (QFile::copy(target, part) &&
        ::rename(QFile::encodeName(part).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
    QFile::remove(part);
    return false;
}

// The nearest folder above source whose name begins with "qvinstmod_", when
// it is one the installer made: a real folder (no link) of this user that
// no one else may enter, as MakeInstallTempFolder makes them; else empty.
// It finds the unpacked file of an earlier run whose temporary folder was
// another than this start's.
QString OwnInstallFolderOf(const QString& source)
{
    QString folder = QFileInfo(QDir::cleanPath(source)).absolutePath();
    while (!folder.isEmpty() && folder != QLatin1String("/")) {
        const QFileInfo fi(folder);
        if (fi.fileName().startsWith(QLatin1String("qvinstmod_"))) {
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;
            if (fi.isDir() && !fi.isSymLink() && fi.ownerId() == ::getuid() && !(fi.permissions() & others))
                return folder;
            return {};
        }
        folder = QFileInfo(folder).absolutePath();
    }
    return {};
}

// The "qvinstmod_" folder under the temporary folder that holds source, or
// empty when source is not such a temporary file.
QString TemporaryInstallFolder(const QString& source, const QString& tempFolder)
{
    const QString canonTemp = CanonicalOrAbsolute(tempFolder);
    const QString canonSrc = CanonicalOrAbsolute(source);
    if (!IsInside(canonSrc, canonTemp))
        return {};
    const QStringList parts = canonSrc.mid(WithSlash(canonTemp).size()).split(QLatin1Char('/'));
    QString folder = WithSlash(canonTemp);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        folder += parts[i];
        if (parts[i].startsWith(QLatin1String("qvinstmod_")))
            return folder;
        folder += QLatin1Char('/');
    }
    return {};
}
}  // namespace

namespace {
QString InstallListFile()
{
    return GetAppCacheFolder() + QStringLiteral("install.modules.list");
}

// The backups the start pass made of the files it replaced, one path a
// line: kept through the run that first opens the new files, removed at
// the start after it.
QString BackupListFile()
{
    return GetAppCacheFolder() + QStringLiteral("install.backups.list");
}

// The clean absolute path with links resolved as far as the path exists, so
// that a target that does not exist yet is still compared with real folders.
QString ResolvedPath(const QString& p)
{
    QString path = QDir::cleanPath(p);
    QString rest;
    while (!path.isEmpty() && !QFileInfo::exists(path) && path != QLatin1String("/")) {
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        rest = path.mid(cut) + rest;
        path = cut > 0 ? path.left(cut) : QStringLiteral("/");
    }
    const QString canon = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath((canon.isEmpty() ? path : canon) + rest);
}
}  // namespace

bool IsReadersOwnFileName(const QString& path)
{
    // The names the program gives the reader's files (the store's kinds of
    // user data and the personal modules), and the files of the reader's
    // settings. Kept here, below the libraries that make them, because the
    // start pass must refuse them before any of those libraries runs.
    static const QStringList kSuffixes{QStringLiteral(".bhls.qvm"), QStringLiteral(".vsls.qvm"),
                                       QStringLiteral(".lyts.qvm"), QStringLiteral(".xrefs.qvm"),
                                       QStringLiteral(".ini")};
    static const QStringList kNames{QStringLiteral("verse-notes.cmt.qvm"), QStringLiteral("subject-notes.gbk.qvm"),
                                    QStringLiteral("customdct.txt"), QStringLiteral("module.list")};
    QString name = QDir::cleanPath(path);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).toLower();
    if (kNames.contains(name))
        return true;
    for (const QString& suffix : kSuffixes)
        if (name.endsWith(suffix))
            return true;
    return false;
}

QStringList InstallTargetFolders()
{
    // The folders the file registry reads modules from: the program folder,
    // the reader's and the common module folders, and the folders named in
    // the configuration (absolute, or relative to the program folder).
    const QString run = _runDir();
    QStringList folders{run, GetUserDataFolder(), GetAppDataFolder(false), GetCommonModulesFolder()};
    for (const char* key : {"volume.root.paths", "module.root.paths", "user.file.paths", "extra.paths"}) {
        QStringList pieces;
        const QString value = _confString(QString::fromLatin1(key), QStringLiteral("general"), QString());
        GlobalUtils::SplitStringW(value, QLatin1Char(';'), pieces, true);
        for (QString piece : std::as_const(pieces)) {
            piece = GlobalUtils::RemoveQuotes(piece.trimmed()).trimmed();
            if (piece.isEmpty() || (!QDir::isAbsolutePath(piece) && run.isEmpty()))
                continue;
            folders.append(QDir::isAbsolutePath(piece) ? piece : WithSlash(run) + piece);
        }
    }
    folders.removeAll(QString());
    return folders;
}

namespace {
enum class TListLine { Allowed, Refused, SourceGone, ReadersOwn, ForeignFolder };

// InstallListLineAllowed, telling a line whose source is gone (its
// temporary folder was emptied, by a reboot for instance) from one that
// is refused.
TListLine CheckInstallListLine(const QString& target, const QString& source, const QString& tempFolder, QString* why)
{
    const auto refuse = [why](const char* reason, TListLine result = TListLine::Refused) {
        if (why)
            *why = QString::fromLatin1(reason);
        return result;
    };
    if (target.isEmpty() || target.contains(QLatin1Char('\r')) || target.contains(QLatin1Char('\n')) ||
        target.contains(QLatin1Char('=')) || source.contains(QLatin1Char('\r')) || source.contains(QLatin1Char('\n')))
        return refuse("the line holds a line break or the target an \"=\"");
    if (!QDir::isAbsolutePath(target) || !QDir::isAbsolutePath(source))
        return refuse("a path is not absolute");
    const QString canonTarget = ResolvedPath(target);
    bool inside = false;
    for (const QString& folder : InstallTargetFolders())
        if (IsInside(canonTarget, ResolvedPath(folder)))
            inside = true;
    if (!inside)
        return refuse("the target is outside the module and program folders");
    if (IsReadersOwnFileName(canonTarget) || IsReadersOwnFileName(target))
        return refuse("the target is one of the reader's own files", TListLine::ReadersOwn);
    const QFileInfo src(source);
    if (src.isSymLink())
        return refuse("the source is not a regular file");
    const QString canonTemp = ResolvedPath(tempFolder.isEmpty() ? QDir::tempPath() : tempFolder);
    const QString canonSrc = ResolvedPath(source);
    const QString below = IsInside(canonSrc, canonTemp) ? canonSrc.mid(WithSlash(canonTemp).size()) : QString();
    if (!below.section(QLatin1Char('/'), 0, 0).startsWith(QLatin1String("qvinstmod_")) ||
        below.count(QLatin1Char('/')) < 1) {
        // Unpacked under another temporary folder (it changed since): still
        // ours when the installer's private folder holds it.
        const bool inInstallFolder = QDir::cleanPath(source).contains(QLatin1String("/qvinstmod_"));
        if (!inInstallFolder)
            return refuse("the source is not in a \"qvinstmod_\" folder of the temporary folder");
        if (OwnInstallFolderOf(source).isEmpty()) {
            if (!src.exists() && !QFileInfo::exists(QFileInfo(source).absolutePath()))
                return refuse("the source is gone", TListLine::SourceGone);
            return refuse("the source's \"qvinstmod_\" folder is not one the installer made",
                          TListLine::ForeignFolder);
        }
    }
    if (!src.exists())
        return refuse("the source is gone", TListLine::SourceGone);
    if (!src.isFile())
        return refuse("the source is not a regular file");
    return TListLine::Allowed;
}
}  // namespace

bool InstallListLineAllowed(const QString& target, const QString& source, const QString& tempFolder, QString* why)
{
    return CheckInstallListLine(target, source, tempFolder, why) == TListLine::Allowed;
}

bool ReadInstallList(QStringList& lines, QString* report, const QString& tempFolder)
{
    lines.clear();
    const QString listFile = InstallListFile();
    QFile f(listFile);
    if (!f.exists())
        return true;
    QByteArray data;
    const bool opened = f.open(QIODevice::ReadOnly);
    if (opened)
        data = f.readAll();
    const bool readFailed = !opened || f.error() != QFileDevice::NoError;
    f.close();
    QStringDecoder dec(QStringConverter::Utf8);
    QString text = dec(data);
    if (readFailed || dec.hasError()) {
        // Its lines are pending installations: kept aside for the reader,
        // not lost, and never in place of a list kept aside before.
        QString bad = listFile + QStringLiteral(".bad");
        bool moved = false;
        for (int n = 1; n <= 1000 && !moved; ++n) {
            if (!QFileInfo::exists(bad) && !QFileInfo(bad).isSymLink())
                moved = QFile::rename(listFile, bad);
            if (!moved)
                bad = listFile + QStringLiteral(".bad.") + QString::number(n);
        }
        debug(QStringLiteral("Install list: %1 cannot be read; %2")
                  .arg(listFile, moved ? QStringLiteral("moved to ") + bad
                                       : QStringLiteral("it could not be moved aside")));
        if (report)
            *report = moved ? QStringLiteral("The list of pending module installations [%1] could not be read.\r"
                                             "It was kept as [%2]; the modules in it were not installed.")
                                  .arg(listFile, bad)
                            : QStringLiteral("The list of pending module installations [%1] could not be read.")
                                  .arg(listFile);
        return false;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList gone, own, foreign;
    for (QString l : text.split(QLatin1Char('\n'))) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.isEmpty())
            continue;
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        QString why;
        const TListLine check =
            eq < 0 ? TListLine::Refused : CheckInstallListLine(l.left(eq), l.mid(eq + 1), tempFolder, &why);
        if (check != TListLine::Allowed) {
            debug(QStringLiteral("Install list: line refused (%1): %2")
                      .arg(eq < 0 ? QStringLiteral("no \"=\"") : why, l));
            // The reader was told these would come at the next start.
            if (check == TListLine::SourceGone)
                gone.append(QFileInfo(l.left(eq)).fileName());
            if (check == TListLine::ReadersOwn)
                own.append(l.left(eq));
            if (check == TListLine::ForeignFolder)
                foreign.append(QFileInfo(l.left(eq)).fileName());
            continue;
        }
        lines.append(l);
    }
    if (!gone.isEmpty())
        NotifyUser(QStringLiteral("These installations could not be completed because their unpacked files are "
                                  "gone; please install them again:\r") +
                       gone.join(QLatin1Char('\r')),
                   MB_ICONWARNING);
    if (!foreign.isEmpty())
        NotifyUser(GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_foreignsource")),
                                           {foreign.join(QLatin1Char('\r'))}),
                   MB_ICONWARNING);
    if (!own.isEmpty())
        NotifyUser(GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_ownfiles")), {own.join(QLatin1Char('\r'))}),
                   MB_ICONWARNING);
    return true;
}

bool WriteInstallList(const QStringList& lines)
{
    QDir().mkpath(GetAppCacheFolder());
    QByteArray data("\xEF\xBB\xBF");
    for (const QString& l : lines)
        data += l.toUtf8() + "\r\n";
    QSaveFile out(InstallListFile());
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && GlobalUtils::CommitWhole(out);
}

namespace {
// The updater's lock on the list (see the updater), held while the object
// lives. Taken without waiting longer than waitMs: an updater's run is
// short, and the start goes on without the list when one takes longer.
class TInstallListLock {
public:
    TInstallListLock(const QString& listFile, int waitMs)
    {
        const QByteArray path = QFile::encodeName(listFile + QStringLiteral(".lock"));
        FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FFd < 0)
            FFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (FFd < 0) {
            // Nobody can hold a lock that cannot be opened.
            debug(QStringLiteral("Install list: the lock %1 cannot be opened").arg(QFile::decodeName(path)));
            FMayGoOn = true;
            return;
        }
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) {
                FMayGoOn = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                // No locks on this file system: nobody holds one either.
                debug(QStringLiteral("Install list: the lock %1 cannot be taken").arg(QFile::decodeName(path)));
                FMayGoOn = true;
                return;
            }
            if (deadline.hasExpired())
                return;
            QThread::msleep(50);
        }
    }
    ~TInstallListLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TInstallListLock(const TInstallListLock&) = delete;
    TInstallListLock& operator=(const TInstallListLock&) = delete;
    // Whether the list may be worked on: the lock is held, or no process
    // can hold it.
    bool MayGoOn() const { return FMayGoOn; }

private:
    int FFd = -1;
    bool FMayGoOn = false;
};
}  // namespace

namespace {
// Removes the backups an earlier start made: the program has run once with
// the new files since. Only a ".backup" beside a file that is still there,
// in the folders installations may write to, is removed.
void DropBackupsOfEarlierRuns()
{
    QFile list(BackupListFile());
    if (!list.open(QIODevice::ReadOnly))
        return;
    const QStringList backups = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    list.close();
    const QStringList folders = InstallTargetFolders();
    for (const QString& backup : backups) {
        const QFileInfo fi(backup);
        if (!backup.endsWith(QStringLiteral(".backup")) || fi.isSymLink() || !fi.isFile() ||
            !QFileInfo::exists(backup.chopped(7)))
            continue;
        const QString resolved = ResolvedPath(backup);
        if (std::any_of(folders.cbegin(), folders.cend(),
                        [&](const QString& f) { return IsInside(resolved, ResolvedPath(f)); }))
            QFile::remove(backup);
    }
    QFile::remove(BackupListFile());
}
}  // namespace

void InstallModulesFromTempFolder(const QString& tempFolder, int lockWaitMs,
                                  const TReadersWorkCheck& holdsReadersWork)
{
    DropBackupsOfEarlierRuns();
    const QString listFile = InstallListFile();
    if (!QFileInfo::exists(listFile))
        return;
    const TInstallListLock lock(listFile, lockWaitMs);
    if (!lock.MayGoOn()) {
        debug(QStringLiteral("Install list: an updater still works on %1; it is left for the next start")
                  .arg(listFile));
        return;
    }
    // The updater that held the lock may have finished the list.
    if (!QFileInfo::exists(listFile))
        return;
    QStringList lines;
    QString report;
    if (!ReadInstallList(lines, &report, tempFolder)) {
        NotifyUser(report, MB_ICONWARNING);
        return;
    }
    if (!holdsReadersWork && !lines.isEmpty())
        debug(QStringLiteral("Install list: no look into the files is bound; their names alone decide"));

    const QString temp = tempFolder.isEmpty() ? QDir::tempPath() : tempFolder;
    // Removes the temporary folder of a line's unpacked file once that file
    // is gone from it (tmpFolder: its "qvinstmod_" folder under temp, found
    // while the file was still there).
    const auto tidyAfter = [&temp](const QString& source, const QString& tmpFolder) {
        if (!tmpFolder.isEmpty() && QDir(tmpFolder).exists()) {
            const QString srcDir = QFileInfo(source).absolutePath();
            if (QDir(srcDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
                IsInside(CanonicalOrAbsolute(tmpFolder), CanonicalOrAbsolute(temp)))
                QDir(tmpFolder).removeRecursively();
        } else if (const QString own = OwnInstallFolderOf(source); !own.isEmpty()) {
            // Of another temporary folder: its emptied folders go, one by
            // one, and nothing that still holds a file.
            for (QString dir = QFileInfo(source).absolutePath(); dir.size() >= own.size();
                 dir = QFileInfo(dir).absolutePath())
                if (!QDir().rmdir(dir))
                    break;
        }
    };
    QStringList backups, keptOwn;
    // The targets this pass has put a file at: a later line for one of them
    // replaces what this pass placed, which is neither the reader's nor what
    // the backup must keep.
    QSet<QString> placedHere;
    qsizetype i = 0;
    while (i < lines.size()) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        const QString target = lines[i].left(eq);
        const QString source = lines[i].mid(eq + 1);
        const QString tmpFolder = TemporaryInstallFolder(source, temp);
        const QString key = ResolvedPath(target);
        const bool again = placedHere.contains(key);
        const QFileInfo old(target);
        const bool existing = old.isFile() && !old.isSymLink();
        // The reader may have written into the file since the line was
        // queued (ticked a plan, made the module their own).
        if (existing && !again && holdsReadersWork && holdsReadersWork(target, source)) {
            debug(QStringLiteral("Install list: %1 left as it is, it holds the reader's own work").arg(target));
            if (!keptOwn.contains(target))
                keptOwn.append(target);
            lines.removeAt(i);
            QFile::remove(source);
            tidyAfter(source, tmpFolder);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The replace question promised the reader this copy of the old file.
        const QString backup = target + QStringLiteral(".backup");
        const bool keep = existing && !again;
        if (keep && !KeepAsBackup(target, backup)) {
            debug(QStringLiteral("Install list: %1 left as it is, no backup could be made").arg(target));
            ++i;
            continue;
        }
        if (!PlaceFile(source, target, true)) {
            // A backup made by an earlier line keeps the original still.
            if (keep)
                QFile::remove(backup);
            ++i;
            continue;
        }
        placedHere.insert(key);
        if (keep)
            backups.append(backup);
        debug(QStringLiteral("Install list: %1 placed").arg(target));
        lines.removeAt(i);
        tidyAfter(source, tmpFolder);
    }
    if (!keptOwn.isEmpty())
        NotifyUser(GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_ownfiles")),
                                           {keptOwn.join(QLatin1Char('\r'))}),
                   MB_ICONWARNING);
    if (!backups.isEmpty()) {
        QSaveFile out(BackupListFile());
        const QByteArray data = backups.join(QLatin1Char('\n')).toUtf8() + '\n';
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !GlobalUtils::CommitWhole(out))
            debug(QStringLiteral("Install list: the list of backups %1 could not be written").arg(BackupListFile()));
    }
    if (lines.isEmpty()) {
        QFile::remove(listFile);
        return;
    }
    WriteInstallList(lines);
}

QString GetCurrentComputerName()
{
    const QString n = QSysInfo::machineHostName();
    return n.isEmpty() ? QStringLiteral("UnknownComputer") : n.left(15);
}

bool Global_CanWriteToRegistry()
{
    if (!g_CompactMode)
        return true;
    // A portable copy leaves the user's settings alone unless an installed
    // copy exists.
    return !GlobalUtils::GetRegistryValue(QStringLiteral("Dir"), GlobalUtils::TRegRoot::LocalMachine).isEmpty() ||
           !GlobalUtils::GetRegistryValue(QStringLiteral("Dir"), GlobalUtils::TRegRoot::CurrentUser).isEmpty();
}

void GetProcessMemoryValues(int& usageMB, double& usageGB)
{
    usageMB = 0;
    usageGB = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return;
    unsigned long size = 0, resident = 0;
    const int n = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (n != 2)
        return;
    const double bytes = double(resident) * double(::sysconf(_SC_PAGESIZE));
    usageMB = int(uint64_t(bytes) / 1048576u);
    usageGB = bytes / 1073741824.0;
}

uint64_t GetProcessMaxAvailableMemoryBytes()
{
    // A 64-bit process: the 4 GB the memory checks were designed around.
    return sizeof(void*) >= 8 ? 4294967296ull : 2147483648ull;
}

void GetProcessMaxAvailableMemory(double& maxGB, int& maxMB)
{
    const uint64_t b = GetProcessMaxAvailableMemoryBytes();
    maxGB = double(b) / 1073741824.0;
    maxMB = int(b / 1048576u);
}
