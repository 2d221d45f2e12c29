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
#include <csignal>
#include <optional>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

QString DataFolderOfStart(const QString& runDir, bool compactSwitch)
{
    return DecideCompactMode(runDir, compactSwitch) ? WithSlash(QDir::cleanPath(runDir)) : GetAppDataFolder(true);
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
    // The copy keeps the source's time, as a renamed file does: a start
    // after a kill tells a placed file by its size and time.
    struct stat st {};
    if (::stat(QFile::encodeName(source).constData(), &st) == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, QFile::encodeName(tmp).constData(), times, 0);
    }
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
#ifdef QV_FAULT_INJECTION
TInstallPassStepHook& StepHook()
{
    static TInstallPassStepHook hook;
    return hook;
}
#endif

// A named step of the pass is done: the fault seam (see the header).
void PassStep([[maybe_unused]] const char* step)
{
#ifdef QV_FAULT_INJECTION
    if (const TInstallPassStepHook& hook = StepHook())
        hook(step);
    static const QByteArray fault = qgetenv("QV_FAULT_INJECT_PASS");
    if (fault.isEmpty())
        return;
    static int arrivals = 0;
    const qsizetype hash = fault.indexOf('#');
    if (fault.left(hash < 0 ? fault.size() : hash) != step)
        return;
    const int wanted = hash < 0 ? 1 : fault.mid(hash + 1).toInt();
    if (++arrivals == wanted)
        ::kill(::getpid(), SIGKILL);
#endif
}

// The placement under way: written before a line's file is put in place and
// removed once the lists tell of it, so that a start after a kill in
// between knows whether the file was placed (the target then has the
// source's size and time: a rename keeps them, PlaceFile's copy too).
QString JournalFile()
{
    return GetAppCacheFolder() + QStringLiteral("install.placing");
}

struct TPlacing {
    QString target, source, backup;
    qint64 size = -1, mtimeSec = -1, mtimeNsec = -1;
};

bool StatOf(const QString& file, qint64& size, qint64& sec, qint64& nsec)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = st.st_size;
    sec = st.st_mtim.tv_sec;
    nsec = st.st_mtim.tv_nsec;
    return true;
}

bool WriteWhole(const QString& file, const QByteArray& data)
{
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && GlobalUtils::CommitWhole(out);
}

bool WriteJournal(const TPlacing& p)
{
    return WriteWhole(JournalFile(), QStringList{p.target, p.source, p.backup, QString::number(p.size),
                                                 QString::number(p.mtimeSec), QString::number(p.mtimeNsec)}
                                         .join(QLatin1Char('\n'))
                                         .toUtf8() +
                                         '\n');
}

std::optional<TPlacing> ReadJournal()
{
    QFile f(JournalFile());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList parts = QString::fromUtf8(f.read(64 * 1024)).split(QLatin1Char('\n'));
    if (parts.size() < 6)
        return std::nullopt;
    TPlacing p{parts[0], parts[1], parts[2]};
    bool ok1 = false, ok2 = false, ok3 = false;
    p.size = parts[3].toLongLong(&ok1);
    p.mtimeSec = parts[4].toLongLong(&ok2);
    p.mtimeNsec = parts[5].toLongLong(&ok3);
    if (!ok1 || !ok2 || !ok3 || p.target.isEmpty() || p.source.isEmpty())
        return std::nullopt;
    return p;
}

// The first line of the list of backups while a pass is under way: a
// start after a kill there keeps them all, as the program has not run with
// the new files yet.
constexpr char kPassUnderWay[] = "#under way";

bool WriteBackupList(const QStringList& backups, bool underWay)
{
    if (backups.isEmpty())
        return QFile::remove(BackupListFile()) || !QFileInfo::exists(BackupListFile());
    return WriteWhole(BackupListFile(), (underWay ? QByteArray(kPassUnderWay) + '\n' : QByteArray()) +
                                            backups.join(QLatin1Char('\n')).toUtf8() + '\n');
}

// The lines of the install list as they stand, unchecked.
QStringList RawInstallLines()
{
    QFile f(InstallListFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines;
    for (QString l : text.split(QLatin1Char('\n'))) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (!l.isEmpty())
            lines.append(l);
    }
    return lines;
}

bool StoreInstallLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return QFile::remove(InstallListFile()) || !QFileInfo::exists(InstallListFile());
    return WriteInstallList(lines);
}

// The journals SQLite may have left beside a file that is to be replaced
// by its backup: one of them beside the backup put back would be played
// into it at its first open and spoil it.
bool DropJournalsBeside(const QString& file)
{
    bool gone = true;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString side = file + QLatin1String(suffix);
        if (QFileInfo(side).isSymLink() || QFileInfo::exists(side))
            gone = QFile::remove(side) && gone;
    }
    return gone;
}

// The backups an earlier start made are removed once the files that
// replaced them open (moduleProblem; unbound, their being there is
// enough): the program has run once with the new files since. A new file
// that does not open gets its backup put back when that one opens, and the
// reader is told; otherwise the backup stays listed. Only a ".backup" beside
// a file that is still there, in the folders installations may write to,
// is touched. The backups still kept are returned.
QStringList DropBackupsOfEarlierRuns(const TModuleFileCheck& moduleProblem)
{
    QFile list(BackupListFile());
    if (!list.open(QIODevice::ReadOnly))
        return {};
    QStringList backups = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    list.close();
    if (!backups.isEmpty() && backups.first() == QLatin1String(kPassUnderWay)) {
        backups.removeFirst();
        return backups;
    }
    const QStringList folders = InstallTargetFolders();
    QStringList kept, restored;
    for (const QString& backup : backups) {
        const QFileInfo fi(backup);
        const QString file = backup.chopped(7);
        if (!backup.endsWith(QStringLiteral(".backup")) || fi.isSymLink() || !fi.isFile() || !QFileInfo::exists(file))
            continue;
        const QString resolved = ResolvedPath(backup);
        if (std::none_of(folders.cbegin(), folders.cend(),
                         [&](const QString& f) { return IsInside(resolved, ResolvedPath(f)); }))
            continue;
        const QString problem = moduleProblem ? moduleProblem(file, file) : QString();
        if (problem.isEmpty()) {
            QFile::remove(backup);
            PassStep("backup-dropped");
            continue;
        }
        if (moduleProblem(backup, file).isEmpty() && DropJournalsBeside(file) &&
            ::rename(QFile::encodeName(backup).constData(), QFile::encodeName(file).constData()) == 0) {
            debug(QStringLiteral("Install list: %1 does not open (%2); the file it replaced is back").arg(file, problem));
            restored.append(file + QStringLiteral(" (") + problem + QLatin1Char(')'));
            continue;
        }
        debug(QStringLiteral("Install list: %1 does not open (%2); its backup stays").arg(file, problem));
        kept.append(backup);
    }
    if (!WriteBackupList(kept, false))
        debug(QStringLiteral("Install list: the list of backups %1 could not be written").arg(BackupListFile()));
    if (!restored.isEmpty())
        NotifyUser(GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_restored")),
                                           {restored.join(QLatin1Char('\r'))}),
                   MB_ICONWARNING);
    return kept;
}
}  // namespace

#ifdef QV_FAULT_INJECTION
void SetInstallPassStepHook(const TInstallPassStepHook& hook)
{
    StepHook() = hook;
}
#endif

void InstallModulesFromTempFolder(const QString& tempFolder, int lockWaitMs,
                                  const TReadersWorkCheck& holdsReadersWork, const TModuleFileCheck& moduleProblem)
{
    // A kill while a list of the pass was being written leaves its
    // temporary copy; only this pass writes these lists, and one copy runs.
    const QDir cache(GetAppCacheFolder());
    for (const QString& left :
         cache.entryList({QFileInfo(BackupListFile()).fileName() + QStringLiteral(".??????"),
                          QFileInfo(JournalFile()).fileName() + QStringLiteral(".??????")},
                         QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(cache.filePath(left));
    QStringList backups = DropBackupsOfEarlierRuns(moduleProblem);
    // The pass is over: the backups stay through this run, and go at the
    // start after it. The journal goes only once the list of backups
    // holds the one it names: a backup listed nowhere is never removed.
    const auto passOver = [&backups] {
        if (const std::optional<TPlacing> was = ReadJournal();
            was && !was->backup.isEmpty() && QFileInfo(was->backup).isFile() && !backups.contains(was->backup))
            backups.append(was->backup);
        if (WriteBackupList(backups, false))
            QFile::remove(JournalFile());
        else
            debug(QStringLiteral("Install list: the list of backups %1 could not be written").arg(BackupListFile()));
    };
    const QString listFile = InstallListFile();
    if (!QFileInfo::exists(listFile))
        return passOver();
    const TInstallListLock lock(listFile, lockWaitMs);
    if (!lock.MayGoOn()) {
        debug(QStringLiteral("Install list: an updater still works on %1; it is left for the next start")
                  .arg(listFile));
        return;
    }
    // The updater that held the lock may have finished the list.
    if (!QFileInfo::exists(listFile))
        return passOver();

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

    // A kill in the middle of the last pass: a file that was placed is
    // installed (its line goes, its backup is listed, what is left of its
    // source removed); one that was not is placed again below.
    if (const std::optional<TPlacing> was = ReadJournal()) {
        qint64 size = -1, sec = -1, nsec = -1;
        if (StatOf(was->target, size, sec, nsec) && size == was->size && sec == was->mtimeSec &&
            nsec == was->mtimeNsec) {
            QStringList raw = RawInstallLines();
            raw.removeAll(was->target + QLatin1Char('=') + was->source);
            if (!was->backup.isEmpty() && QFileInfo(was->backup).isFile() && !backups.contains(was->backup))
                backups.append(was->backup);
            if (!WriteBackupList(backups, true) || !StoreInstallLines(raw)) {
                // The journal stays to tell the next start.
                debug(QStringLiteral("Install list: the lists could not be written after %1").arg(was->target));
                return;
            }
            debug(QStringLiteral("Install list: %1 was placed before the last start ended").arg(was->target));
            const QString tmpFolder = TemporaryInstallFolder(was->source, temp);
            if (QFileInfo(was->source).isFile() && !QFileInfo(was->source).isSymLink())
                QFile::remove(was->source);
            tidyAfter(was->source, tmpFolder);
        }
        QFile::remove(JournalFile());
        if (!QFileInfo::exists(listFile))
            return passOver();
    }

    QStringList lines;
    QString report;
    if (!ReadInstallList(lines, &report, tempFolder)) {
        NotifyUser(report, MB_ICONWARNING);
        return passOver();
    }
    if (!holdsReadersWork && !lines.isEmpty())
        debug(QStringLiteral("Install list: no look into the files is bound; their names alone decide"));

    QStringList keptOwn, unusable;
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
        // Only a file that opens as a module of its kind takes a place.
        if (const QString problem = moduleProblem ? moduleProblem(source, target) : QString(); !problem.isEmpty()) {
            debug(QStringLiteral("Install list: %1 not placed, %2 does not open: %3").arg(target, source, problem));
            unusable.append(QFileInfo(target).fileName() + QStringLiteral(" (") + problem + QLatin1Char(')'));
            lines.removeAt(i);
            QFile::remove(source);
            tidyAfter(source, tmpFolder);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The replace question promised the reader this copy of the old file.
        const QString backup = target + QStringLiteral(".backup");
        const bool keep = existing && !again;
        TPlacing placing{target, source, keep ? backup : QString()};
        if (!StatOf(source, placing.size, placing.mtimeSec, placing.mtimeNsec) || !WriteJournal(placing)) {
            debug(QStringLiteral("Install list: %1 left for the next start, its placement cannot be noted").arg(target));
            ++i;
            continue;
        }
        PassStep("journal");
        if (keep && !KeepAsBackup(target, backup)) {
            debug(QStringLiteral("Install list: %1 left as it is, no backup could be made").arg(target));
            QFile::remove(JournalFile());
            ++i;
            continue;
        }
        PassStep("backup");
        if (!PlaceFile(source, target, true)) {
            // A backup made by an earlier line keeps the original still.
            if (keep)
                QFile::remove(backup);
            QFile::remove(JournalFile());
            ++i;
            continue;
        }
        PassStep("placed");
        placedHere.insert(key);
        if (keep)
            backups.append(backup);
        debug(QStringLiteral("Install list: %1 placed").arg(target));
        lines.removeAt(i);
        tidyAfter(source, tmpFolder);
        PassStep("tidied");
        // Both lists tell of the placement before the journal goes; if they
        // cannot be written, the journal tells the next start, and the
        // lines left wait for it (the next placement would write over it).
        if (!WriteBackupList(backups, true) || !StoreInstallLines(lines)) {
            debug(QStringLiteral("Install list: the lists could not be written after %1").arg(target));
            break;
        }
        QFile::remove(JournalFile());
        PassStep("listed");
    }
    if (!keptOwn.isEmpty())
        NotifyUser(GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_ownfiles")),
                                           {keptOwn.join(QLatin1Char('\r'))}),
                   MB_ICONWARNING);
    if (!unusable.isEmpty())
        NotifyUser(GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_notplaced")),
                                           {unusable.join(QLatin1Char('\r'))}),
                   MB_ICONWARNING);
    if (!StoreInstallLines(lines))
        debug(QStringLiteral("Install list: %1 could not be written").arg(listFile));
    passOver();
}

QString DownloadFolderTemplate()
{
    return QDir::tempPath() + QStringLiteral("/qvdownload_%1_XXXXXX").arg(::getpid());
}

void RemoveLeftoverDownloadFolders(const QString& tempFolder)
{
    const QDir temp(tempFolder.isEmpty() ? QDir::tempPath() : tempFolder);
    for (const QString& name : temp.entryList({QStringLiteral("qvdownload_*_*")}, QDir::Dirs | QDir::Hidden)) {
        bool ok = false;
        const qint64 pid = name.section(QLatin1Char('_'), 1, 1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == ::getpid())
            continue;
        // A process that is there (also one of another user) keeps it.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QFileInfo fi(temp.filePath(name));
        if (!fi.isDir() || fi.isSymLink() || fi.ownerId() != ::getuid())
            continue;
        debug(QStringLiteral("Downloads: %1 of an ended run removed").arg(fi.filePath()));
        QDir(fi.filePath()).removeRecursively();
    }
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
