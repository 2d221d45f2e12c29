#pragma once
// Where the program keeps its files.
//
// Every folder path ends with '/'. In normal mode the reader's data lives in
// a per-user folder under the XDG data folder and the "common" folder (with
// the cache, backgrounds and templates) is that same per-user place, since a
// Linux machine has no folder that all users may write. In compact (portable)
// mode everything stays beside the program.
//
// Cache files are named after the file they belong to: its file name, a hash
// of its path, and the cache extension. For a file inside the program folder
// the hash is taken over the path relative to that folder, so a portable copy
// that moves keeps its caches.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

extern bool g_CompactMode;

// The program folder; set once at start (tests may set it).
QString _runDir();
void SetRunDir(const QString& folder);

// Decides compact mode: a file "compact" beside the program or the switch,
// and a writable program folder.
bool DecideCompactMode(const QString& runDir, bool compactSwitch);

// The folder that holds config.ini and the reader's data for a start from
// runDir: the program folder in compact mode, else the application-data
// folder (made when missing). Known before the units start, so that a start
// can tell whether a running copy uses the same folder.
QString DataFolderOfStart(const QString& runDir, bool compactSwitch);

QString GetAppDataFolder(bool create = true);
QString GetUserDataFolder();
QString GetAppCacheFolder();
QString GetBackgroundImagesFolder();
QString GetCommonModulesFolder();
QString GetCommonTemplatesFolder();
// Forgets the folders computed so far (tests change the environment).
void ResetFolderCache();

void CreateKnownFolders(bool compact);

QString _hash(const QString& s);
QString GetCacheFileName(const QString& fileName, const QString& ext);
QString GetAssocFileName(const QString& fileName, const QString& ext);
// Deletes the cache files that belong to this file (its own name and path
// hash), except those whose extension is in keep.
void ClearCacheData(const QString& fileName, const QStringList& keepExtensions = {});
void DeleteFilesWExtInCache(const QString& ext);

// Writes the built-in English language file into the cache; the cache folder
// when the file is there afterwards, else empty.
QString ExtractDefaultLangFile();

// Whether putting replacement in place of the existing file target would
// lose the reader's own work (a module the reader made, a plan with read
// marks), which only the libraries above this one can tell by looking into
// the files. The program binds its answer at start (ProgramHooks).
using TReadersWorkCheck = std::function<bool(const QString& target, const QString& replacement)>;
// Why file does not open as a module of the kind its name (kindName) tells;
// empty when it opens. Bound by the program like TReadersWorkCheck.
using TModuleFileCheck = std::function<QString(const QString& file, const QString& kindName)>;
#ifdef QV_FAULT_INJECTION
// The pass's fault seam (builds with QV_FAULT_INJECTION only, as the
// seams of the module writes): called at each named step ("journal",
// "backup", "placed", "tidied", "listed", "backup-dropped"); a test's hook
// may throw to leave the pass there, as a kill would. The program itself
// ends at once at the step QV_FAULT_INJECT_PASS names ("step" or "step#n",
// its n-th arrival), so that scenarios kill the real program there.
using TInstallPassStepHook = std::function<void(const char* step)>;
void SetInstallPassStepHook(const TInstallPassStepHook& hook);
#endif

// Applies "install.modules.list" of the cache folder (pending installs left by
// the module installer or the updater). tempFolder defaults to the system's.
// Lines that are not allowed (below) are dropped (ReadInstallList); an
// unreadable list is moved aside and the reader is told. A line whose
// existing target holds the reader's work (holdsReadersWork, asked just
// before the file would be replaced; unbound, names alone decide) is
// dropped too, its unpacked file removed, and the reader is told once
// ("rc_instmod_ownfiles") which files stayed. A line whose file does not
// open as a module of its kind (moduleProblem; unbound, not asked) is
// dropped, its file removed, the old target left alone, and the reader is
// told once ("rc_instmod_notplaced"). A placed file keeps its source's
// mode without write access for the group and others. A file it replaces
// is kept as target + ".backup" (as the replace question promised) until
// the new file has opened: a later start removes the backup once
// moduleProblem finds nothing in the new file, and puts it back (telling
// the reader, "rc_instmod_restored") when the new file does not open and
// the backup does. Of several lines for one target, the backup keeps the
// file that was there before this pass, never one placed by an earlier
// line. Each placement is noted first ("install.placing") and both lists
// are rewritten after it, so that a start after a kill at any step
// neither loses a placed file's line state nor its backup. The
// updater's lock on the list ("install.modules.list.lock") is taken first;
// when an updater still holds it after lockWaitMs, the list is left alone
// (and traced) until the next start.
inline constexpr int kInstallListLockWaitMs = 5000;
void InstallModulesFromTempFolder(const QString& tempFolder = QString(), int lockWaitMs = kInstallListLockWaitMs,
                                  const TReadersWorkCheck& holdsReadersWork = {},
                                  const TModuleFileCheck& moduleProblem = {});

// Whether the path names one of the reader's own files, which nothing
// installed from outside may replace: the notes and subject notes, the
// highlights, layouts, verse lists and cross-reference sets (by the
// extensions of their kinds), the spelling list, the module list and the
// settings (".ini", which also hold the bookmarks). The file name alone
// decides, with letter case ignored, so that a name differing only in case
// or lying in another folder is refused as well: the start pass cannot open
// a database to look inside.
bool IsReadersOwnFileName(const QString& path);

// The folders install-list targets may lie in: those the file registry reads
// modules from (the program folder, the module folders, the configured
// module paths).
QStringList InstallTargetFolders();
// Whether a line target=source of the install list may be carried out: the
// target (absolute, without CR, LF or "=", ".." resolved, links resolved
// where it exists) lies inside one of InstallTargetFolders() and is not one
// of the reader's own files (IsReadersOwnFileName), and the source is a regular file (not a link) inside a
// "qvinstmod_" folder directly under the temporary folder (tempFolder
// defaults to the system's), or inside a "qvinstmod_" folder elsewhere that
// the installer made (a folder of this user that no one else may enter: the
// temporary folder changed between the runs). why, when given, receives the reason of a
// refusal for the trace.
bool InstallListLineAllowed(const QString& target, const QString& source, const QString& tempFolder = QString(),
                            QString* why = nullptr);

// Reads the lines target=source of "install.modules.list" (byte-order mark
// and line ends removed, empty lines skipped). Lines InstallListLineAllowed
// refuses are dropped and traced; the reader is told once (NotifyUser) of
// the targets of dropped lines whose source in a "qvinstmod_" folder is
// gone, once ("rc_instmod_foreignsource") of those whose "qvinstmod_"
// folder is not one the installer made, and once ("rc_instmod_ownfiles") of
// the targets of lines that would have replaced one of the reader's own
// files. No list gives no lines. A list that cannot be read or is not UTF-8
// text is moved aside to "install.modules.list.bad", or to the first unused
// "install.modules.list.bad.<n>" when that exists, never deleted; then the
// result is false and report, when given, receives a notice for the reader.
bool ReadInstallList(QStringList& lines, QString* report = nullptr, const QString& tempFolder = QString());
// Writes the lines as "install.modules.list": UTF-8 with a byte-order mark,
// each line ended by CR LF, replacing the file at once.
bool WriteInstallList(const QStringList& lines);

// The template (for QTemporaryDir and the like) of a new private folder for
// downloads of this process: "qvdownload_" and the process id under the
// temporary folder.
QString DownloadFolderTemplate();
// Removes the download folders ("qvdownload_<pid>_...", of this user, under
// tempFolder, the system's by default) whose process has ended: a kill
// while a downloaded file waited (for the restart question, say) leaves
// them behind, and nothing else would remove them.
void RemoveLeftoverDownloadFolders(const QString& tempFolder = QString());

QString GetCurrentComputerName();
bool Global_CanWriteToRegistry();

// Memory of the process.
void GetProcessMemoryValues(int& usageMB, double& usageGB);
uint64_t GetProcessMaxAvailableMemoryBytes();
void GetProcessMaxAvailableMemory(double& maxGB, int& maxMB);
