#include "qvFileManager.h"

#include "qvConst.h"
#include "qvFolders.h"
#include "qvFoldings.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <optional>
#include <unistd.h>
#include <vector>

const QStringList BIBLE_MOD_EXT = {QStringLiteral(".ont"), QStringLiteral(".ot"), QStringLiteral(".nt")};
const QStringList FONT_FILE_EXT = {QStringLiteral(".ttf"), QStringLiteral(".ttc"), QStringLiteral(".fon")};

namespace {

// ---- Unit state ----

// A font this run added to the application's font database. Qt hands out
// ids and reuses them once a font is removed, so an id is removed at most
// once and forgotten at that moment; a stale id could remove another font.
struct TLoadedFont {
    QString path;
    int id;
    bool autoRemove;  // listed in FontsList, removed by UnloadFonts
};

QMutex g_lock;
QStringList FilesList, DisabledFiles, DirectoriesList;  // sorted, see PathLess
std::vector<TLoadedFont> g_fonts;                       // in the order added

const QString kGeneral = QStringLiteral("general");

// ---- Paths and names ----

QString WithSlash(const QString& p)
{
    return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// From the last "." of the file name on, lower-cased; empty without a dot.
QString ExtOf(const QString& path)
{
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool HasSuffix(const QString& path, const QString& lowerSuffix)
{
    return path.size() >= lowerSuffix.size() && path.right(lowerSuffix.size()).toLower() == lowerSuffix;
}

// ---- Sorted path lists ----
//
// Letters without case decide the order, so the lists read as they always
// did; the exact text breaks ties, so two files whose names differ only in
// case are two entries in a fixed order.
bool PathLess(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void InsertSorted(QStringList& list, const QString& path)
{
    const auto it = std::lower_bound(list.begin(), list.end(), path, PathLess);
    if (it == list.end() || *it != path)
        list.insert(it, path);
}

void MergeSorted(QStringList& list, QStringList add)
{
    if (add.isEmpty())
        return;
    list.append(add);
    std::sort(list.begin(), list.end(), PathLess);
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// ---- The scan ----

bool IsRecordedFile(const QString& name)
{
    static const QSet<QString> exts = {
        QStringLiteral(".qvm"), QStringLiteral(".skn"), QStringLiteral(".chm"), QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".ont"), QStringLiteral(".ot"),
        QStringLiteral(".nt"), QStringLiteral(".qvdb"), QStringLiteral(".dic"), QStringLiteral(".ttf"),
        QStringLiteral(".fon"), QStringLiteral(".ttc"),
    };
    return exts.contains(ExtOf(name)) || TFileManager::IsHueloomeryFile(name);
}

// Subfolders kept out of the scan: the templates the program copies from,
// and folders the reader parks ("-old") or that are hidden.
bool IsSkippedFolder(const QString& name)
{
    return name.compare(QLatin1String("Templates"), Qt::CaseInsensitive) == 0 ||
           name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('.'));
}

// Appends the recorded files of folder and its subfolders to found. visited
// holds the canonical paths of the folders entered so far; a folder in it is
// not entered again. An explicit stack rather than recursion: the depth of a
// tree is the reader's, not ours.
void ScanFolder(const QString& folder, QSet<QString>& visited, QStringList& found)
{
    const QFileInfo top(folder);
    const QString canonTop = top.canonicalFilePath();
    if (canonTop.isEmpty() || !top.isDir() || visited.contains(canonTop))
        return;
    visited.insert(canonTop);

    std::vector<QString> pending{WithSlash(QDir::cleanPath(top.absoluteFilePath()))};
    while (!pending.empty()) {
        const QString dir = pending.back();
        pending.pop_back();
        // Without QDir::System: no broken links, pipes, sockets or devices
        // (opening a pipe named like a module would block the start).
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            const QFileInfo fi = it.fileInfo();
            const QString name = fi.fileName();
            if (fi.isDir()) {
                if (IsSkippedFolder(name))
                    continue;
                const QString canon = fi.canonicalFilePath();
                if (canon.isEmpty() || visited.contains(canon))
                    continue;
                visited.insert(canon);
                pending.push_back(dir + name + QLatin1Char('/'));
            } else if (fi.isFile() && IsRecordedFile(name)) {
                found.append(dir + name);
            }
        }
    }
}

QString CleanFolder(const QString& folder)
{
    return WithSlash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

// The common modules folder whatever the mode: in compact mode the folder
// functions answer the program folder, but "use all modules" means the
// shared one.
QString CommonModulesFolderOfAllModes()
{
    return g_CompactMode ? GetAppDataFolder(false) : GetCommonModulesFolder();
}

// ---- The read-only warning ----

// The "%s", "%N:s" and "%%" of a message format with the arguments put in.
// An argument is inserted as it stands and never read as a format. Nothing
// (the caller then shows the list alone) when a translation asks for another
// conversion or for more arguments than there are.
std::optional<QString> FormatMessage(const QString& format, const QStringList& args)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (++i >= format.size())
            return std::nullopt;
        if (format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        qsizetype digitsEnd = i;
        while (digitsEnd < format.size() && format[digitsEnd].isDigit())
            ++digitsEnd;
        if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == QLatin1Char(':')) {
            next = format.mid(i, digitsEnd - i).toLongLong();
            i = digitsEnd + 1;
        }
        if (i >= format.size() || format[i].toLower() != QLatin1Char('s') || next >= args.size())
            return std::nullopt;
        out += args[next++];
    }
    return out;
}

// At most six files, then a line saying there are more. Lines end with a
// line feed, the break the message box knows; a "%" in a path stays single,
// since FormatMessage inserts the list as it stands.
void WarnAboutDisabledModules(const QStringList& disabled)
{
    constexpr qsizetype kShown = 6;
    QString list;
    for (qsizetype i = 0; i < disabled.size() && i < kShown; ++i)
        list += QStringLiteral("  - ") + disabled[i] + QLatin1Char('\n');
    if (disabled.size() > kShown)
        list += _rcw(QStringLiteral("rc_dis_mod_morexist")) + QLatin1Char('\n');
    QString folder = CommonModulesFolderOfAllModes();
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    const std::optional<QString> text = FormatMessage(_rcw(QStringLiteral("rc_dis_mod_warn")), {list, folder});
    NotifyUser(text.value_or(list), MB_ICONWARNING);
}

// ---- Fonts ----

bool HaveFontDatabase()
{
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Writes data to target, which must not exist, without ever leaving a
// half-written file under that name and without writing through a link
// planted there: the bytes go to a temporary file beside it, which is then
// linked to the name (refused when the name is taken).
bool WriteNewFile(const QString& target, const QByteArray& data)
{
    QTemporaryFile tmp(QFileInfo(target).absolutePath() + QStringLiteral("/.qvfont-XXXXXX.tmp"));
    if (!tmp.open() || tmp.write(data) != data.size() || !tmp.flush())
        return false;
    tmp.close();
    if (::link(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    // File systems without hard links; QFile::rename refuses an existing
    // target too.
    if (tmp.rename(target)) {
        tmp.setAutoRemove(false);
        return true;
    }
    return false;
}

void RemoveFontAt(size_t index)
{
    QFontDatabase::removeApplicationFont(g_fonts[index].id);
    g_fonts.erase(g_fonts.begin() + qsizetype(index));
}

}  // namespace

// ---- Look-ups ----

void TFileManager::GetFilesWithExt(const QString& suffix, QStringList& list)
{
    QMutexLocker lock(&g_lock);
    for (const QString& p : std::as_const(FilesList))
        if (HasSuffix(p, suffix))
            list.append(p);
}

QString TFileManager::GetFilePath(const QString& fileName)
{
    QMutexLocker lock(&g_lock);
    for (const QString& p : std::as_const(FilesList))
        if (FileNameOf(p).compare(fileName, Qt::CaseInsensitive) == 0)
            return p;
    return {};
}

void TFileManager::GetBibleModules(QStringList& list)
{
    QMutexLocker lock(&g_lock);
    for (const QString& p : std::as_const(FilesList))
        if (IsBibleModExt(ExtOf(p)))
            list.append(p);
}

QStringList TFileManager::GetAllFiles()
{
    QMutexLocker lock(&g_lock);
    return FilesList;
}

QStringList TFileManager::GetDisabledFiles()
{
    QMutexLocker lock(&g_lock);
    return DisabledFiles;
}

QStringList TFileManager::GetKnownDirectories()
{
    QMutexLocker lock(&g_lock);
    return DirectoriesList;
}

QStringList TFileManager::GetLoadedFonts()
{
    QMutexLocker lock(&g_lock);
    QStringList out;
    for (const TLoadedFont& f : g_fonts)
        if (f.autoRemove)
            out.append(f.path);
    return out;
}

void TFileManager::AddPathToKnownFilePaths(const QString& folder)
{
    if (folder.isEmpty())
        return;
    QSet<QString> visited;
    QStringList found;
    ScanFolder(folder, visited, found);
    QMutexLocker lock(&g_lock);
    MergeSorted(FilesList, std::move(found));
}

void TFileManager::AddFileToKnownFiles(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QMutexLocker lock(&g_lock);
    InsertSorted(FilesList, clean);
}

// ---- Fonts ----

void TFileManager::LoadFonts()
{
    if (!HaveFontDatabase())
        return;
    QStringList fonts;
    {
        QMutexLocker lock(&g_lock);
        for (const QString& p : std::as_const(FilesList))
            if (IsFontFileExt(ExtOf(p)))
                fonts.append(p);
    }
    // Each call adds again, as the font database counts additions; every
    // accepted addition is listed and later removed once.
    for (const QString& p : std::as_const(fonts)) {
        const int id = QFontDatabase::addApplicationFont(p);
        if (id < 0)
            continue;
        QMutexLocker lock(&g_lock);
        g_fonts.push_back({p, id, true});
    }
}

void TFileManager::UnloadFonts()
{
    QMutexLocker lock(&g_lock);
    if (!HaveFontDatabase())
        return;
    for (size_t i = g_fonts.size(); i-- > 0;)
        if (g_fonts[i].autoRemove)
            RemoveFontAt(i);
}

QString TFileManager::SafeCacheFilePath(const QString& nameFromModule)
{
    QString name = nameFromModule;
    const qsizetype nul = name.indexOf(QChar(0));
    if (nul >= 0)
        name.truncate(nul);
    const qsizetype sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(sep + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return GetAppCacheFolder() + name;
}

bool TFileManager::InstallEmbeddedFont(const QString& fileName, const QByteArray& data, bool autoRemove)
{
    if (!HaveFontDatabase())
        return false;
    const QString target = SafeCacheFilePath(fileName);
    if (target.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QFileInfo ti(target);
    // A link under that name is neither written through nor read.
    if (ti.isSymLink())
        return false;
    if (!ti.exists() && !WriteNewFile(target, data))
        return false;
    if (!QFileInfo(target).isFile())
        return false;
    const int id = QFontDatabase::addApplicationFont(target);
    if (id < 0)
        return false;
    QMutexLocker lock(&g_lock);
    g_fonts.push_back({target, id, autoRemove});
    return true;
}

void TFileManager::UninstallEmbeddedFont(const QString& fileName)
{
    const QString target = SafeCacheFilePath(fileName);
    QMutexLocker lock(&g_lock);
    if (target.isEmpty() || !HaveFontDatabase())
        return;
    for (size_t i = g_fonts.size(); i-- > 0;) {
        if (g_fonts[i].path == target) {
            RemoveFontAt(i);
            return;
        }
    }
}

QString TFileManager::toRelativePath(const QString& path)
{
    const QString run = _runDir();
    if (!run.isEmpty() && path.size() > run.size() && path.startsWith(run))
        return path.mid(run.size());
    return path;
}

// ---- Kinds of files ----

bool TFileManager::IsBibleModExt(const QString& ext)
{
    return BIBLE_MOD_EXT.contains(ext.toLower());
}

bool TFileManager::IsBiblicalDBFileExt(const QString& ext)
{
    return ext.toLower() == QLatin1String(".qvdb");
}

bool TFileManager::IsFontFileExt(const QString& ext)
{
    return FONT_FILE_EXT.contains(ext.toLower());
}

bool TFileManager::IsSpellFileExt(const QString& ext)
{
    const QString e = ext.toLower();
    return e == QLatin1String(".dic") || e == QLatin1String(".aff");
}

bool TFileManager::IsLngFileExt(const QString& ext)
{
    return ext.toLower() == QLatin1String(".lng");
}

bool TFileManager::IsSknFileExt(const QString& ext)
{
    return ext.toLower() == QLatin1String(".skn");
}

bool TFileManager::IsImgFileExt(const QString& ext)
{
    const QString e = ext.toLower();
    return e == QLatin1String(".jpg") || e == QLatin1String(".jpeg") || e == QLatin1String(".png");
}

bool TFileManager::IsTxtFileExt(const QString& ext)
{
    return ext.toLower() == QLatin1String(".txt");
}

bool TFileManager::IsChmFileExt(const QString& ext)
{
    return ext.toLower() == QLatin1String(".chm");
}

bool TFileManager::IsSqliteFile(const QString& fileName)
{
    const QString n = FileNameOf(fileName).toLower();
    return n == QLatin1String("sqlite3.32.dll") || n == QLatin1String("sqlite3.64.dll");
}

bool TFileManager::IsQuorvelFile(const QString& fileName)
{
    const QString n = FileNameOf(fileName).toLower();
    return n.startsWith(QLatin1String("quorvel")) && ExtOf(n).isEmpty();
}

bool TFileManager::IsHueloomeryFile(const QString& fileName)
{
    const QString n = FileNameOf(fileName).toLower();
    return n.startsWith(QLatin1String("hueloomery")) && ExtOf(n).isEmpty();
}

bool TFileManager::IsQVModuleFileFromExt(const QString& path)
{
    const QString ext = ExtOf(path);
    return ext == QLatin1String(".qvm") || IsBibleModExt(ext) || IsBiblicalDBFileExt(ext) || IsLngFileExt(ext) ||
           IsSknFileExt(ext) || IsImgFileExt(ext) || IsTxtFileExt(ext) || IsChmFileExt(ext) ||
           IsQuorvelFile(path) || IsHueloomeryFile(path) || IsSqliteFile(path);
}

// ---- Unit routines ----

void RecurseDirs(const QString& folder, QStringList& list)
{
    QSet<QString> visited;
    QStringList found;
    ScanFolder(folder, visited, found);
    QSet<QString> have(list.cbegin(), list.cend());
    for (const QString& p : std::as_const(found))
        if (!have.contains(p)) {
            have.insert(p);
            list.append(p);
        }
}

void LoadKnownFilenames()
{
    QSet<QString> visited;
    QStringList found, dirs;
    auto scan = [&](const QString& folder) {
        if (!QFileInfo(folder).isDir())
            return;
        dirs.append(CleanFolder(folder));
        ScanFolder(folder, visited, found);
    };

    const QString run = _runDir();
    if (!run.isEmpty()) {
        ScanFolder(run, visited, found);
        if (g_CompactMode)
            dirs.append(CleanFolder(run));
    }
    if (!g_CompactMode || _confBool(QStringLiteral("use.all.mods.in.compact.mode"), kGeneral, false)) {
        scan(GetUserDataFolder());
        scan(GetAppDataFolder(false));
        scan(CommonModulesFolderOfAllModes());
    }
    for (const char* key : {"volume.root.paths", "module.root.paths", "user.file.paths", "extra.paths"}) {
        try {
            QStringList pieces;
            GlobalUtils::SplitStringW(_confString(QString::fromLatin1(key), kGeneral, QString()), QLatin1Char(';'),
                                      pieces, true);
            for (QString piece : std::as_const(pieces)) {
                // Quotes inside the blanks ("a"; "b") are taken off too.
                piece = Foldings::RemoveQuotes(piece.trimmed()).trimmed();
                if (piece.isEmpty())
                    continue;
                if (!QDir::isAbsolutePath(piece)) {
                    if (run.isEmpty())
                        continue;
                    piece = run + piece;
                }
                scan(piece);
            }
        } catch (...) {
            // A damaged value costs the reader those folders, not the start.
        }
    }

    QMutexLocker lock(&g_lock);
    MergeSorted(FilesList, std::move(found));
    MergeSorted(DirectoriesList, std::move(dirs));
}

void ResetReadOnlyAtrOnFiles()
{
    QStringList modules;
    TFileManager::GetFilesWithExt(QStringLiteral(".qvm"), modules);
    for (const QString& p : std::as_const(modules)) {
        // A link is left alone: its target may be somebody else's file.
        const QFileInfo fi(p);
        if (fi.isSymLink() || !fi.isFile())
            continue;
        const QFileDevice::Permissions perms = fi.permissions();
        if (!(perms & QFileDevice::WriteOwner))
            QFile::setPermissions(p, perms | QFileDevice::WriteOwner);
    }
}

void CheckForReadonlyModule()
{
    QStringList disabled;
    {
        QMutexLocker lock(&g_lock);
        for (const QString& ext : {QStringLiteral(".qvm"), QStringLiteral(".qvdb")}) {
            for (qsizetype i = 0; i < FilesList.size();) {
                const QString& p = FilesList[i];
                if (HasSuffix(p, ext) && GlobalUtils::IsDirReadOnly(p)) {
                    InsertSorted(DisabledFiles, p);
                    FilesList.removeAt(i);
                } else {
                    ++i;
                }
            }
        }
        disabled = DisabledFiles;
    }

    QStringList previous;
    GlobalUtils::SplitString(_confString(QStringLiteral("disabled.modules"), kGeneral, QString()), QLatin1Char('|'),
                             previous);
    const QSet<QString> before(previous.cbegin(), previous.cend());
    const bool someNew = std::any_of(disabled.cbegin(), disabled.cend(),
                                     [&](const QString& p) { return !before.contains(p); });
    if (TqVMemIniFileEx* ini = _getGlobalIni())
        ini->WriteString(kGeneral, QStringLiteral("disabled.modules"), disabled.join(QLatin1Char('|')));
    if (!disabled.isEmpty() && someNew)
        WarnAboutDisabledModules(disabled);
}

void qvFileManagerInitialize()
{
    {
        QMutexLocker lock(&g_lock);
        FilesList.clear();
        DisabledFiles.clear();
        DirectoriesList.clear();
    }
    GlobalUtils::tBegin();
    LoadKnownFilenames();
    ResetReadOnlyAtrOnFiles();
    CheckForReadonlyModule();
    GlobalUtils::tEnds(QStringLiteral("LoadKnownFilenames"));
}

void qvFileManagerFinalize()
{
    QMutexLocker lock(&g_lock);
    FilesList.clear();
    DisabledFiles.clear();
    DirectoriesList.clear();
    // Fonts still added stay with the process, which is ending; only the
    // record of them goes.
    g_fonts.clear();
}
