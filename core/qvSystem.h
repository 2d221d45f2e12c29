#pragma once
// Questions to the operating system: the command line, files and folders,
// version numbers of program files, the program's registry values, the
// keyboard, a stopwatch, identifiers and hashes, and the process's memory
// use.
//
// The registry is a settings file of ours (INI text under the user's config
// folder for the current user, under the system config folder for the
// machine) addressed by the same key paths the program has always used.
//
// The program grew up on Windows, and many callers still ask Windows-shaped
// questions (is this Windows 9x, is the file locked by another program, does
// the file carry a version resource). Here they get the answer that is true
// for this platform, which is often a constant; each such place says so.
//
// Unless a helper says it raises, errors give neutral answers (false, 0, an
// empty text) and never an exception.

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtGlobal>

#include <functional>

class QSaveFile;

namespace GlobalUtils {

// ---- Command line ----

// 1-based position of the first command-line argument equal to sw, ASCII
// letters compared without case; 0 when there is none. args defaults to the
// running program's arguments (the program name is not counted).
int isParamPresent(const QString& sw, const QStringList& args);
int isParamPresent(const QString& sw);
// The argument after switch sw, empty when sw is absent or last.
QString ParamValue(const QString& sw, const QStringList& args);
QString ParamValue(const QString& sw);

// ---- Program files and versions ----
//
// A version text is read from its first run of "a[.b[.c[.d]]]" (ASCII
// digits); missing parts, and a text without digits, count 0. Versions are
// compared part by part as unsigned 64-bit numbers, so "7.100" is newer than
// "7.99". A part too long for 64 bits makes every comparison answer false.

// The product version of the file as "a.b.c.d". Our programs carry no version
// resource: the running program's own file answers with the version it was
// built as, every other file (and an empty or missing name) with "X.X.X.X".
QString GetFileInfo(const QString& fileName);
// The fourth part of the running program's version, 0 when it has none.
int GetAppBuildNumber();
// Whether the version text is newer than the running program.
bool IsFileVersionNewerFromRunningExe(const QString& version);
// Whether the first version text is older than the second.
bool IsFileVersionOlderThanSecondVer(const QString& first, const QString& second);

// ---- Files and folders ----
//
// Paths use "/"; a "folder" given with a trailing "/" is the usual form.

// Size of the regular file (a link is followed), the low 32 bits; 0 when
// there is no such file.
quint32 FileSizeW(const QString& fileName);
// The whole size in the same way.
qint64 WideGetFileSize(const QString& fileName);
// Puts a QSaveFile's new file in place only when every byte written reached
// the disk; otherwise the old file stays and false is returned. Use it
// instead of QSaveFile::commit(): that one renames a file cut short when
// its last buffered write fails (a full disk, a size limit) and still says
// it succeeded. The bytes written are the file's position, so the file must
// have been written from the start without seeking back; a write that
// reports fewer bytes than it was given is still the caller's to check.
bool CommitWhole(QSaveFile& file);
// Copies source to destination. With overwrite cleared an existing
// destination (a dangling link too) is left alone. The copy is written beside
// the destination and renamed over it at the end, so a failed copy leaves the
// old destination (or none) as it was. Raises EFOpenError when the source
// cannot be read, EFCreateError when the destination cannot be written and
// EInOutError for a failure on the way.
void FileCopy(const QString& source, const QString& destination, bool overwrite);
// FileCopy of each regular file that the file-name part of sourceMask
// matches (* and ? wildcards, case counting) from the mask's folder into the
// destination folder, in name order. Does nothing when the destination
// folder does not exist. Raises as FileCopy.
void DirCopy(const QString& sourceMask, const QString& destFolder, bool overwrite);
// Windows answers true while another program holds the file open without
// sharing. Linux has no such locks (opening never fails for that reason and
// advisory locks bind only programs that ask for them), so this is always
// false.
bool IsFileInUse(const QString& fileName);
// Whether the existing file can be opened for reading and writing; never
// creates it.
bool CanWriteToFile(const QString& fileName);
// Whether the program cannot create files in the folder part of path (up to
// and including its last "/"; a path without "/" means the current folder).
// A folder that does not exist counts as read-only. The first answer for a
// folder is kept for the rest of the run. Safe to call from any thread.
bool IsDirReadOnly(const QString& path);
// Whether files can be created in the folder, asked afresh every time.
bool IsFolderWritable(const QString& folder);
// True when the folder exists and holds no entry at all (hidden ones
// count); false when it cannot be read.
bool IsDirEmpty(const QString& folder);
// Deletes the folder's contents, and with deleteItself the folder too.
// Refuses (false, nothing deleted) an empty or relative path, the file-system
// root, the home folder and any folder above it, a path that is no folder,
// and a symbolic link given as the folder (neither the link nor where it
// points is touched). Links inside the folder are removed as links, never
// followed. True when everything asked for is gone.
bool DeleteDirectoryU(const QString& folder, bool deleteItself);
// fileNameFormat with "" put into its "%s"; while a file (or a dangling
// link) has that name, the same with numberFormat of 1, 2, ... 10000 put in
// instead (numberFormat's "%s" takes the decimal number). The name for 10000
// when all are taken. "%%" in either format stands for "%".
QString EnsureUniqueFileName(const QString& fileNameFormat, const QString& numberFormat);
// Writes the built-in resource ":/qv/<resourceName>" to outPath. Errors are
// swallowed: callers look for the file afterwards. A failed write leaves
// the old file, if any, as it was.
void ExtractFileFromExe(const QString& resourceName, const QString& outPath);
// Each of \ / : * ? " < > | replaced by the replacement character, or, when
// that is ':' itself, by "%" and the character's decimal code ("%58").
QString ReplaceInvalidFilenameChars(const QString& fileName, QChar replacement);

// The system folders the program asks for. There is no machine-wide
// writable data folder for ordinary users here, so CommonAppData is the
// user's data folder, like the program's common folder.
enum class TSpecialFolder { AppData, LocalAppData, CommonAppData, Personal, Desktop, Fonts, Temp };
// The folder with a trailing "/"; empty when the system names none.
QString GetSpecialFolderPath(TSpecialFolder folder);
// Shows a folder in the file manager, or an existing file selected in its
// folder; for a missing file, the folder that would hold it. Nothing happens
// when that folder does not exist either.
void OpenExplorer(const QString& path);

// ---- Platform and keyboard ----

// Answers of the Windows version questions on this platform.
constexpr bool IsWin9x() { return false; }
constexpr bool IsWin2KAtLeast() { return true; }
constexpr bool IsVistaAtLeast() { return true; }
constexpr bool IsWin9xArabic() { return false; }
constexpr bool IsWin9xHebrew() { return false; }
// Whether the program runs under its development environment; the
// developer-only commands are never offered here.
constexpr bool InIDE() { return false; }

// Key states as the window system reports them now; false without a GUI
// application.
bool IsShiftPressed();
bool IsCtrlPressed();
bool IsAltPressed();
bool IsRightMouseKeyPressed();

// ---- Stopwatch, identifiers and hashes ----

// Starts the stopwatch (one for the whole program).
void tBegin();
// Meant to report only while Caps Lock and Shift are held, so a developer
// could time a step on demand. Qt cannot read the Caps Lock state portably,
// so this does nothing.
void tEnds(const QString& message);
// Shows tEndText of the time since tBegin. show has no effect; it is kept
// for the callers that pass it.
void tEnd(const QString& message, bool show = true);
// "[message]: Timer\r  " and the time: microseconds with " microsec" below
// 10 ms, else whole milliseconds with " millisecs".
QString tEndText(const QString& message, qint64 microseconds);

// A new random GUID as 32 upper-case hex digits of its 16 bytes in the
// Windows memory order, where the first three fields (4, 2 and 2 bytes) are
// little-endian: {00112233-4455-6677-8899-AABBCCDDEEFF} is
// "33221100554477668899AABBCCDDEEFF". Stored identifiers were made this way.
QString CreateGUID();

// h := (h rotated left by 2) xor c over the UTF-16 code units, from 0.
quint32 HashString(const QString& text);
// Bob Jenkins' lookup2 hash (1996) of size bytes, seeded with initval.
quint32 HashBuf(const void* buffer, qsizetype size, quint32 initval);
// HashBuf of the text's UTF-16 code units (little-endian) seeded with
// previous, so lists can be hashed item by item; an empty text gives previous.
quint32 HashStr(const QString& text, quint32 previous);

// ---- Registry ----

enum class TRegRoot { CurrentUser, LocalMachine };
// A string value under "Software\Quorvel" of the root; empty when missing.
QString GetRegistryValue(const QString& name, TRegRoot root);
// Writes it; errors are ignored (the machine root is read-only here).
void SetRegistryValue(const QString& name, const QString& value, TRegRoot root);
// Where the registry files live (tests point them elsewhere).
void SetRegistryFiles(const QString& currentUserFile, const QString& localMachineFile);

// Keys anywhere in the registry file, for callers that keep more than the
// program's own values (the file-type registration under
// "Software\Classes"). A key path has "\" between its parts, as in
// "Software\Classes\.qvm"; an empty value name means the key's default
// value. Key paths and value names count letter case.
//
// In the file a named value sits at "<key>/<name>" (so "Software\Quorvel"
// value "Dir" is the program value above) and the default value at
// "<key>/." (Qt's name for it in the Windows registry); a subkey and a
// named value of the same name live side by side, as in the registry. A key
// exists while it holds a value or a subkey: an empty key is not kept. Writes and deletes go to the current user only.

// The string value; empty when the key or the value is missing.
QString ReadRegistryString(const QString& key, const QString& name, TRegRoot root);
// Writes the string value, creating the key. False when the file could not
// be written (the machine root is read-only: always false there).
bool WriteRegistryString(const QString& key, const QString& name, const QString& value, TRegRoot root);
// Whether the key holds any value or subkey.
bool RegistryKeyExists(const QString& key, TRegRoot root);
// The names of the key's direct subkeys, sorted.
QStringList RegistrySubKeys(const QString& key, TRegRoot root);
// Deletes the key with its values and subkeys; a value of the parent key
// that bears the key's name stays. True when the key is gone afterwards
// (a missing key too); false when the file could not be written.
bool DeleteRegistryKey(const QString& key, TRegRoot root);

}  // namespace GlobalUtils

// ---- Process memory ----

// Measures the process's memory use into g_ProcessMemoryUsageMB and
// g_ProcessMemoryUsageGB (qvGlobals.h), the figures that the verse cache and
// the word index weigh against the process's memory threshold.
void RefreshProcessMemoryUsage();

// Keeps those figures current while the program runs: every
// [general] "memory.check.interval" seconds (default 5, kept within 2..120)
// it measures, but only while isActive says the reader is using the
// program. Made on the user-interface thread, once the configuration is
// open; stops when it goes.
class TMemoryCheck {
public:
    explicit TMemoryCheck(std::function<bool()> isActive);
    TMemoryCheck(const TMemoryCheck&) = delete;
    TMemoryCheck& operator=(const TMemoryCheck&) = delete;

    int IntervalMs() const { return FTimer.interval(); }
    // What each tick of the timer does.
    void Tick();

private:
    std::function<bool()> FIsActive;
    QTimer FTimer;
};
