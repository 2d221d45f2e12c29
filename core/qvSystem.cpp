#include "qvSystem.h"

#include "qvConst.h"
#include "qvCoreServices.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvPrompt.h"
#include "qvRegExHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The core library is static: its resources are registered on first use.
// (Q_INIT_RESOURCE must be expanded outside any namespace.)
static void InitSystemResources()
{
    Q_INIT_RESOURCE(core);
}

namespace GlobalUtils {

namespace {
QStringList ProgramArgs()
{
    QStringList a = QCoreApplication::arguments();
    if (!a.isEmpty())
        a.removeFirst();
    return a;
}


QString WithSlash(const QString& p)
{
    return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

// lstat-style existence: a dangling link is something a new file must not
// be written through.
bool ExistsOrLink(const QString& p)
{
    const QFileInfo fi(p);
    return fi.exists() || fi.isSymLink();
}

// ---- Versions ----

using TVersion = std::array<quint64, 4>;

// The parts of the first "a[.b[.c[.d]]]" in the text. ASCII digits only
// (a Unicode \d would let "٣" through, which no version resource ever held).
// nullopt when a part does not fit 64 bits.
std::optional<TVersion> ParseVersion(const QString& text)
{
    static const TLazyRegEx reVersion(
        u"(?P<v1>[0-9]+)(\\.(?P<v2>[0-9]+))?(\\.(?P<v3>[0-9]+))?(\\.(?P<v4>[0-9]+))?");
    static const QString names[4] = {QStringLiteral("v1"), QStringLiteral("v2"), QStringLiteral("v3"),
                                     QStringLiteral("v4")};
    TVersion v{};
    const TMatch m = reVersion->Match(text);
    if (!m.Success())
        return v;
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    for (int i = 0; i < 4; ++i) {
        const QString digits = m.GetSafeGroupInfo(names[i]).Value;
        quint64 n = 0;
        for (QChar ch : digits) {
            const quint64 d = ch.unicode() - u'0';
            if (n > (kMax - d) / 10)
                return std::nullopt;
            n = n * 10 + d;
        }
        v[size_t(i)] = n;
    }
    return v;
}

const TVersion& ProgramVersion()
{
    static const TVersion v = ParseVersion(QString::fromLatin1(QV_VERSION_TEXT)).value_or(TVersion{});
    return v;
}

// The running program's file, links resolved; empty when the kernel cannot
// name it (the file was deleted while running).
const QString& OwnProgramFile()
{
    static const QString p = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return p;
}

// ---- Folders ----

// Creating a real file is the only trustworthy test: permission bits miss
// read-only mounts, quotas and access-control lists. access() comes first so
// that a folder we may not write is not even tried. The probe name is
// unpredictable and created exclusively, so no user file is ever truncated.
bool ProbeWritable(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    QTemporaryFile probe(WithSlash(folder) + QStringLiteral(".quorvel-probe-XXXXXX.tmp"));
    if (!probe.open())
        return false;
    probe.close();
    return probe.remove();
}

QMutex g_dirsLock;
QHash<QString, bool> g_dirs;  // folder with trailing "/" -> read-only

// The folders no delete may ever touch: the root, the home folder and
// everything above it. path must be absolute and clean.
bool IsProtectedFolder(const QString& path)
{
    if (path == QLatin1String("/"))
        return true;
    const QString home = QDir::homePath();
    for (const QString& h : {QDir::cleanPath(home), QFileInfo(home).canonicalFilePath()}) {
        if (h.isEmpty())
            continue;
        if (h == path || h.startsWith(WithSlash(path)))
            return true;
    }
    return false;
}

// fmt with each "%s" replaced by arg and "%%" by "%".
QString FormatS(const QString& fmt, const QString& arg)
{
    QString r;
    r.reserve(fmt.size() + arg.size());
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == u'%' && i + 1 < fmt.size()) {
            if (fmt[i + 1] == u's') {
                r += arg;
                ++i;
                continue;
            }
            if (fmt[i + 1] == u'%') {
                r += u'%';
                ++i;
                continue;
            }
        }
        r += fmt[i];
    }
    return r;
}

QString XdgStateHome()
{
    const QString d = qEnvironmentVariable("XDG_STATE_HOME");
    return (!d.isEmpty() && QDir::isAbsolutePath(d)) ? d : QDir::homePath() + QStringLiteral("/.local/state");
}

Qt::KeyboardModifiers Modifiers()
{
    const auto& held = CoreServices().keyboardModifiers;
    return held ? held() : Qt::NoModifier;
}

// ---- Stopwatch ----

// One monotonic clock for the whole run; tBegin keeps its reading in an
// atomic so that timing from a background thread is no data race.
const QElapsedTimer& StopwatchClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}
std::atomic<qint64> g_tStartNs{0};

// ---- Registry ----

QMutex g_regLock;
QString g_regUserFile;
QString g_regMachineFile;

QString RegistryFile(TRegRoot root)
{
    if (root == TRegRoot::CurrentUser) {
        if (!g_regUserFile.isEmpty())
            return g_regUserFile;
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quorvel/registry.ini");
    }
    if (!g_regMachineFile.isEmpty())
        return g_regMachineFile;
    return QStringLiteral("/etc/xdg/Quorvel/registry.ini");
}

const QString kProgramKey = QStringLiteral("Software/Quorvel/");
}  // namespace

// ---- Command line ----

int isParamPresent(const QString& sw, const QStringList& args)
{
    for (qsizetype i = 0; i < args.size(); ++i)
        if (StrSameIU(args[i], sw))
            return int(i + 1);
    return 0;
}

int isParamPresent(const QString& sw)
{
    return isParamPresent(sw, ProgramArgs());
}

QString ParamValue(const QString& sw, const QStringList& args)
{
    const int i = isParamPresent(sw, args);
    return (i > 0 && i < args.size()) ? args[i] : QString();
}

QString ParamValue(const QString& sw)
{
    return ParamValue(sw, ProgramArgs());
}

// ---- Program files and versions ----

QString GetFileInfo(const QString& fileName)
{
    const QString none = QStringLiteral("X.X.X.X");
    if (fileName.isEmpty() || OwnProgramFile().isEmpty())
        return none;
    if (QFileInfo(fileName).canonicalFilePath() != OwnProgramFile())
        return none;
    const TVersion& v = ProgramVersion();
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

int GetAppBuildNumber()
{
    const quint64 build = ProgramVersion()[3];
    return build <= quint64(std::numeric_limits<int>::max()) ? int(build) : 0;
}

bool IsFileVersionNewerFromRunningExe(const QString& version)
{
    const std::optional<TVersion> v = ParseVersion(version);
    return v && ProgramVersion() < *v;
}

bool IsFileVersionOlderThanSecondVer(const QString& first, const QString& second)
{
    const std::optional<TVersion> a = ParseVersion(first), b = ParseVersion(second);
    return a && b && *a < *b;
}

// ---- Files and folders ----

quint32 FileSizeW(const QString& fileName)
{
    return quint32(quint64(WideGetFileSize(fileName)) & 0xFFFFFFFFu);
}

qint64 WideGetFileSize(const QString& fileName)
{
    if (fileName.isEmpty())
        return 0;
    const QFileInfo fi(fileName);
    return fi.isFile() ? fi.size() : 0;
}

bool CommitWhole(QSaveFile& file)
{
    if (!file.isOpen())
        return file.commit();
    const qint64 written = file.pos();
    // Either way the temporary file goes with the QSaveFile and the old file
    // was never touched; a failed flush leaves its reason in errorString().
    if (!file.flush())
        return false;
    struct stat st {};
    if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0 || st.st_size != written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void FileCopy(const QString& source, const QString& destination, bool overwrite)
{
    if (!overwrite && ExistsOrLink(destination))
        return;

    QFile in(source);
    if (QFileInfo(source).isDir())
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": it is a folder").arg(source));
    if (!in.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(source, in.errorString()));

    // QSaveFile writes a temporary file beside the destination and renames
    // it over the destination only in commit(); left uncommitted (any throw
    // below) it removes the temporary file again.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\": %2").arg(destination, out.errorString()));

    constexpr qint64 kChunk = 64 * 1024;
    QByteArray buf(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buf.data(), kChunk);
        if (n < 0)
            throw EInOutError(QStringLiteral("Cannot read file \"%1\": %2").arg(source, in.errorString()));
        if (n == 0)
            break;
        if (out.write(buf.constData(), n) != n)
            throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(destination, out.errorString()));
    }
    if (!CommitWhole(out))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(destination, out.errorString()));
}

void DirCopy(const QString& sourceMask, const QString& destFolder, bool overwrite)
{
    if (destFolder.isEmpty() || !QFileInfo(destFolder).isDir())
        return;
    const QFileInfo mask(sourceMask);
    const QString pattern = mask.fileName();
    if (pattern.isEmpty())
        return;
    const QDir from(mask.path()), to(destFolder);
    const QStringList names = from.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        if (StrMatchWildU(name, pattern))
            FileCopy(from.filePath(name), to.filePath(name), overwrite);
}

bool IsFileInUse(const QString& fileName)
{
    Q_UNUSED(fileName);
    return false;
}

bool CanWriteToFile(const QString& fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    QFile f(fileName);
    return f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
}

bool IsDirReadOnly(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString part = slash < 0 ? QString() : path.left(slash + 1);
    const QString folder = WithSlash(part.isEmpty() ? QDir::currentPath() : QDir(part).absolutePath());

    {
        QMutexLocker lock(&g_dirsLock);
        const auto it = g_dirs.constFind(folder);
        if (it != g_dirs.constEnd())
            return it.value();
    }
    // Probed without the lock so that a slow mount does not hold up questions
    // about other folders; when two threads race, the first stored answer is
    // the one everybody keeps.
    const bool readOnly = !ProbeWritable(folder);
    QMutexLocker lock(&g_dirsLock);
    auto it = g_dirs.find(folder);
    if (it == g_dirs.end())
        it = g_dirs.insert(folder, readOnly);
    return it.value();
}

bool IsFolderWritable(const QString& folder)
{
    return ProbeWritable(folder);
}

bool IsDirEmpty(const QString& folder)
{
    // Not QDir::entryList: it answers an empty list for a folder it could not
    // open, which would make an unreadable folder look empty.
    if (folder.isEmpty())
        return false;
    DIR* d = opendir(QFile::encodeName(folder).constData());
    if (!d)
        return false;
    bool empty = true;
    errno = 0;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    if (empty && errno != 0)
        empty = false;
    closedir(d);
    return empty;
}

bool DeleteDirectoryU(const QString& folder, bool deleteItself)
{
    // A relative path depends on the current folder, which the user never
    // sees; refusing it keeps a mistaken empty setting from becoming "."
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return false;
    const QString clean = QDir::cleanPath(folder);
    const QFileInfo fi(clean);
    // A link given as the folder is refused outright rather than unlinked:
    // the caller meant a folder, and a link may point anywhere.
    if (fi.isSymLink() || !fi.isDir())
        return false;
    const QString canonical = fi.canonicalFilePath();
    if (canonical.isEmpty() || IsProtectedFolder(clean) || IsProtectedFolder(canonical))
        return false;

    // removeRecursively deletes links inside as links and never descends
    // through them.
    if (deleteItself)
        return QDir(clean).removeRecursively();

    bool ok = true;
    QDirIterator it(clean, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo e = it.fileInfo();
        if (e.isDir() && !e.isSymLink())
            ok = QDir(e.filePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(e.filePath()) && ok;
    }
    return ok;
}

QString EnsureUniqueFileName(const QString& fileNameFormat, const QString& numberFormat)
{
    QString name = FormatS(fileNameFormat, QString());
    for (int n = 1; n <= 10000 && ExistsOrLink(name); ++n)
        name = FormatS(fileNameFormat, FormatS(numberFormat, QString::number(n)));
    return name;
}

void ExtractFileFromExe(const QString& resourceName, const QString& outPath)
{
    static std::once_flag once;
    try {
        std::call_once(once, InitSystemResources);
        if (resourceName.isEmpty() || outPath.isEmpty())
            return;
        QFile in(QStringLiteral(":/qv/") + resourceName);
        if (!in.open(QIODevice::ReadOnly))
            return;
        const QByteArray data = in.readAll();
        QSaveFile out(outPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
            return;
        CommitWhole(out);
    } catch (...) {
        // Callers test for the file; running out of memory here is no reason
        // to stop the start-up.
    }
}

QString ReplaceInvalidFilenameChars(const QString& fileName, QChar replacement)
{
    static constexpr char16_t kInvalid[] = u"\\/:*?\"<>|";
    const QStringView invalid(kInvalid, std::size(kInvalid) - 1);
    const bool escape = replacement == u':';
    QString r;
    r.reserve(fileName.size());
    for (QChar c : fileName) {
        if (!invalid.contains(c))
            r += c;
        else if (escape)
            r += QLatin1Char('%') + QString::number(c.unicode());
        else
            r += replacement;
    }
    return r;
}

QString GetSpecialFolderPath(TSpecialFolder folder)
{
    QString p;
    switch (folder) {
    case TSpecialFolder::AppData:
    case TSpecialFolder::CommonAppData:
        p = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case TSpecialFolder::LocalAppData:
        p = XdgStateHome();
        break;
    case TSpecialFolder::Personal:
        p = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case TSpecialFolder::Desktop:
        p = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case TSpecialFolder::Fonts:
        p = QStandardPaths::writableLocation(QStandardPaths::FontsLocation);
        break;
    case TSpecialFolder::Temp:
        p = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        break;
    }
    return p.isEmpty() ? p : WithSlash(p);
}

void OpenExplorer(const QString& path)
{
    if (path.isEmpty())
        return;
    const TCoreServices& services = CoreServices();
    const QFileInfo fi(path);
    if (fi.exists() && !fi.isDir() && services.showFile) {
        services.showFile(fi.absoluteFilePath());
        return;
    }
    const QString folder = fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
    if (services.openFolder && QFileInfo(folder).isDir())
        services.openFolder(folder);
}

// ---- Platform and keyboard ----

bool IsShiftPressed()
{
    return Modifiers().testFlag(Qt::ShiftModifier);
}

bool IsCtrlPressed()
{
    return Modifiers().testFlag(Qt::ControlModifier);
}

bool IsAltPressed()
{
    return Modifiers().testFlag(Qt::AltModifier);
}

bool IsRightMouseKeyPressed()
{
    const auto& down = CoreServices().rightMouseButtonDown;
    return down && down();
}

// ---- Stopwatch, identifiers and hashes ----

void tBegin()
{
    g_tStartNs.store(StopwatchClock().nsecsElapsed());
}

void tEnds(const QString& message)
{
    Q_UNUSED(message);
}

void tEnd(const QString& message, bool show)
{
    Q_UNUSED(show);
    const qint64 us = (StopwatchClock().nsecsElapsed() - g_tStartNs.load()) / 1000;
    NotifyUser(tEndText(message, us));
}

QString tEndText(const QString& message, qint64 microseconds)
{
    const QString head = QLatin1Char('[') + message + QStringLiteral("]: Timer\r  ");
    if (microseconds < 10000)
        return head + QString::number(microseconds) + QStringLiteral(" microsec");
    return head + QString::number(microseconds / 1000) + QStringLiteral(" millisecs");
}

QString CreateGUID()
{
    const QUuid u = QUuid::createUuid();
    uchar bytes[16];
    qToLittleEndian<quint32>(u.data1, bytes);
    qToLittleEndian<quint16>(u.data2, bytes + 4);
    qToLittleEndian<quint16>(u.data3, bytes + 6);
    std::memcpy(bytes + 8, u.data4, 8);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 16).toHex().toUpper());
}

quint32 HashString(const QString& text)
{
    quint32 h = 0;
    for (QChar c : text)
        h = ((h << 2) | (h >> 30)) ^ c.unicode();
    return h;
}

quint32 HashBuf(const void* buffer, qsizetype size, quint32 initval)
{
    // Bytes are read one by one: the hash is defined on little-endian words
    // and the buffer need not be aligned.
    const uchar* k = static_cast<const uchar*>(buffer);
    const auto word = [](const uchar* p) {
        return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    };
    const auto mix = [](quint32& a, quint32& b, quint32& c) {
        a -= b; a -= c; a ^= (c >> 13);
        b -= c; b -= a; b ^= (a << 8);
        c -= a; c -= b; c ^= (b >> 13);
        a -= b; a -= c; a ^= (c >> 12);
        b -= c; b -= a; b ^= (a << 16);
        c -= a; c -= b; c ^= (b >> 5);
        a -= b; a -= c; a ^= (c >> 3);
        b -= c; b -= a; b ^= (a << 10);
        c -= a; c -= b; c ^= (b >> 15);
    };

    quint32 a = 0x9E3779B9u, b = 0x9E3779B9u, c = initval;
    qsizetype len = size > 0 && k ? size : 0;
    while (len >= 12) {
        a += word(k);
        b += word(k + 4);
        c += word(k + 8);
        mix(a, b, c);
        k += 12;
        len -= 12;
    }
    c += quint32(size > 0 ? size : 0);
    // The lowest byte of c already carries the length, so the tail's bytes
    // 8..10 go in one byte higher.
    switch (len) {
    case 11: c += quint32(k[10]) << 24; [[fallthrough]];
    case 10: c += quint32(k[9]) << 16; [[fallthrough]];
    case 9: c += quint32(k[8]) << 8; [[fallthrough]];
    case 8: b += quint32(k[7]) << 24; [[fallthrough]];
    case 7: b += quint32(k[6]) << 16; [[fallthrough]];
    case 6: b += quint32(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += quint32(k[3]) << 24; [[fallthrough]];
    case 3: a += quint32(k[2]) << 16; [[fallthrough]];
    case 2: a += quint32(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
    }
    mix(a, b, c);
    return c;
}

quint32 HashStr(const QString& text, quint32 previous)
{
    if (text.isEmpty())
        return previous;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    return HashBuf(text.utf16(), text.size() * 2, previous);
#else
    QByteArray le(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.utf16(), text.size(), le.data());
    return HashBuf(le.constData(), le.size(), previous);
#endif
}

// ---- Registry ----

QString GetRegistryValue(const QString& name, TRegRoot root)
{
    QMutexLocker lock(&g_regLock);
    const QString file = RegistryFile(root);
    if (!QFileInfo::exists(file))
        return {};
    QSettings s(file, QSettings::IniFormat);
    return s.value(kProgramKey + name).toString();
}

void SetRegistryValue(const QString& name, const QString& value, TRegRoot root)
{
    if (root != TRegRoot::CurrentUser)
        return;
    QMutexLocker lock(&g_regLock);
    const QString file = RegistryFile(root);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings s(file, QSettings::IniFormat);
    s.setValue(kProgramKey + name, value);
    s.sync();
}

void SetRegistryFiles(const QString& currentUserFile, const QString& localMachineFile)
{
    QMutexLocker lock(&g_regLock);
    g_regUserFile = currentUserFile;
    g_regMachineFile = localMachineFile;
}

namespace {
// The settings group of a key path: "\" becomes the group separator.
QString RegistryGroup(const QString& key)
{
    QString group = key;
    group.replace(u'\\', u'/');
    return group;
}

// The settings key of a value of the key. The default value is named ".",
// as Qt names it when it reads the Windows registry.
QString RegistryValueKey(const QString& key, const QString& name)
{
    return RegistryGroup(key) + u'/' + (name.isEmpty() ? QStringLiteral(".") : name);
}
}  // namespace

QString ReadRegistryString(const QString& key, const QString& name, TRegRoot root)
{
    QMutexLocker lock(&g_regLock);
    const QString file = RegistryFile(root);
    if (!QFileInfo::exists(file))
        return {};
    QSettings s(file, QSettings::IniFormat);
    return s.value(RegistryValueKey(key, name)).toString();
}

bool WriteRegistryString(const QString& key, const QString& name, const QString& value, TRegRoot root)
{
    if (root != TRegRoot::CurrentUser)
        return false;
    QMutexLocker lock(&g_regLock);
    const QString file = RegistryFile(root);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings s(file, QSettings::IniFormat);
    s.setValue(RegistryValueKey(key, name), value);
    s.sync();
    return s.status() == QSettings::NoError;
}

bool RegistryKeyExists(const QString& key, TRegRoot root)
{
    QMutexLocker lock(&g_regLock);
    const QString file = RegistryFile(root);
    if (!QFileInfo::exists(file))
        return false;
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(RegistryGroup(key));
    return !s.allKeys().isEmpty();
}

QStringList RegistrySubKeys(const QString& key, TRegRoot root)
{
    QMutexLocker lock(&g_regLock);
    const QString file = RegistryFile(root);
    if (!QFileInfo::exists(file))
        return {};
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(RegistryGroup(key));
    QStringList keys = s.childGroups();
    keys.sort();
    return keys;
}

bool DeleteRegistryKey(const QString& key, TRegRoot root)
{
    if (root != TRegRoot::CurrentUser)
        return false;
    QMutexLocker lock(&g_regLock);
    const QString file = RegistryFile(root);
    if (!QFileInfo::exists(file))
        return true;
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(RegistryGroup(key));
    // Removing the group itself would also take the parent's value of the
    // same name, so everything below it goes one by one instead.
    const QStringList keys = s.allKeys();
    if (keys.isEmpty())
        return true;
    for (const QString& k : keys)
        s.remove(k);
    s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}

}  // namespace GlobalUtils

// ---- Process memory ----

void RefreshProcessMemoryUsage()
{
    int mb = 0;
    double gb = 0;
    GetProcessMemoryValues(mb, gb);
    g_ProcessMemoryUsageMB = mb;
    g_ProcessMemoryUsageGB = gb;
}

TMemoryCheck::TMemoryCheck(std::function<bool()> isActive) : FIsActive(std::move(isActive))
{
    const int seconds = std::clamp(_confInt(QStringLiteral("memory.check.interval"), QString(), 5), 2, 120);
    FTimer.setInterval(seconds * 1000);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FTimer.start();
}

void TMemoryCheck::Tick()
{
    // A program in the background grows little; reading the figures then
    // would only wake the process.
    if (FIsActive && FIsActive())
        RefreshProcessMemoryUsage();
}
