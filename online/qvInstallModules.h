#pragma once
// Installing module files without windows: where a file of each kind goes,
// the listing of picked, dropped or downloaded files and archives into
// install entries, the unpacking of one entry through a private temporary
// folder, and the lines of "install.modules.list" for files that cannot be
// replaced while the program runs (carried out at the next start, or by the
// updater for program files).
//
// Questions and notices go through core/qvPrompt.h (AskUser, NotifyUser):
// this library shows no window. The install window lists the entries,
// lets the reader tick them and runs TModuleInstaller over the ticked ones.
#include "qvZipUtils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where a file to install came from. Program files (the main program, the
// skin editor) are installed only from files the reader picked, dropped or
// handed over, never from a download.
enum class TInstallOrigin { Picked, Downloaded };

// One entry of an archive to install.
struct TExtractInfo {
    QString ArchivePath;   // full path of the archive
    QString ItemPath;      // the entry's path inside the archive
    QString PreIdxPath;    // entry ItemPath + ".pre.idx" when the archive holds it (Bible texts)
    QString PreIdx3Path;   // entry ItemPath + ".pre.idx3" likewise
    QString TargetPath;    // where it goes: its path in the archive (relative), or a bare name
    QString SpellAffPath;  // for a spelling ".dic": the ".aff" entry beside it
    QStringList Fonts;     // every font entry of the archive (".ttf", ".ttc", ".fon")
    TQvzClassId CLS = QVZ_CLSID0;
};

// One line of the install list window: a plain file (Extract empty,
// FilePath set) or an archive entry.
struct TInstallItem {
    QString Caption;
    QString FilePath;
    std::optional<TExtractInfo> Extract;
    TInstallOrigin Origin = TInstallOrigin::Picked;
    bool Checked = true;
};

// The shown extension of the backup copy the updater makes of a replaced
// file.
inline constexpr char16_t QV_BACKUP[] = u".backup";

// The target of a module file: path is the file's name, baseModDir the
// install location, fullModPath the file on disk. A known file of that
// name whose folder can be written is replaced where it lies; otherwise the
// folder of the file's kind, relative to baseModDir, is returned (and the
// kind's folder is made when missing). Program-folder kinds (language,
// text, help files, the main program) come back as bare names; the skin
// editor and skins as "Skins/" + name. Never throws.
QString FindBestPathForModule(const QString& path, const QString& baseModDir, const QString& fullModPath);

// A new private folder "qvinstmod_<random>" under the temporary folder
// (owner-only permissions, an unpredictable name); empty when it cannot be
// made.
QString MakeInstallTempFolder();
// Removes the "qvinstmod_" folder under the temporary folder that holds
// path, with its contents; any other path is left alone.
void SafeDeleteExtraceTempDir(const QString& path);

// Whether putting replacement in place of the existing file target would
// lose the reader's own work, whatever the file's name: a module the reader
// made or writes in (its config's "user" flag, which the plan wizard also
// writes), a reading plan with sessions marked as read, or a plan that is
// not a template and that replacement is no copy of (another id, or no
// plan at all): plans the wizard made before it marked them look like
// published ones but for their own new id. A file another program holds
// while it is asked counts as the reader's. Files are opened read-only.
bool HoldsReadersWork(const QString& target, const QString& replacement);

// The most a file handed over for installation may hold (the bound of one
// archive entry).
inline constexpr qint64 INSTALL_MAX_FILE_SIZE = QVZ_DEFAULT_LIMITS.MaxEntrySize;

// Why the file at path cannot be installed, told from what the file system
// says of it without opening it (a pipe or a device is never read): a
// message for the reader that names the file ("rc_instmod_missing", a
// folder, pipe, device or a link to one "rc_instmod_notafile", an empty
// file "rc_instmod_emptyfile", one above INSTALL_MAX_FILE_SIZE
// "rc_instmod_toolarge"); empty when it may be looked into.
QString InstallFileRefusal(const QString& path);

// Why the regular file at path does not open as a module of its kind,
// judged by name (kindName: the name the file will be installed under,
// path's own when empty): a Bible text needs every verse line of its
// extension, a book module (".qvm") or language database (".qvdb") must be
// a whole SQLite database (not shorter than its header says) that can be
// read, a book module with its config table; other kinds must not be
// empty. Empty when it opens; otherwise the reason (English, for the
// message "rc_instmod_notamodule" and the trace). Reads the file only.
QString ModuleFileProblem(const QString& path, const QString& kindName = QString());

// The install list "install.modules.list" of the cache folder.
QString InstallListPath();
// Appends the line target=source to the lines of the install list when
// InstallListLineAllowed takes it; a refused line is traced and not added.
bool AddInstallListLine(QStringList& lines, const QString& target, const QString& source);

// What one installation did.
struct TInstallResult {
    int Count = 0;                     // entries installed or handed to the list
    bool NeedReplace = false;          // lines were added to the install list
    bool DoReplaceExternally = false;  // program-folder files wait for the updater
    bool ListUnreadable = false;       // the existing list could not be read: nothing was done
};

// Lists and installs module files. One object serves one install window
// for its lifetime; Reset forgets the cached archive passwords.
class TModuleInstaller {
public:
    // Asks the reader for an archive's password; false when cancelled.
    std::function<bool(const QString& archivePath, QString& password)> AskPassword;
    // Progress of unpacking one entry (total: the whole amount, else the
    // amount done); the window repaints its bar.
    std::function<void(bool total, qint64 value)> OnProgress;
    // "Extracting [...]" shown (text non-empty) or hidden (empty).
    std::function<void(const QString& text)> OnExtracting;
    // The install location (the common modules folder unless set).
    QString InstallDir;
    // Why a file does not open as a module of the kind its name tells
    // (file, kindName); empty when it opens. Asked of each picked module
    // file when it is listed and of each archive entry once unpacked;
    // unbound, nothing is asked.
    std::function<QString(const QString& file, const QString& kindName)> ModuleCheck = ModuleFileProblem;
    // The bounds of unpacking. Within one installation all that is unpacked
    // from one archive counts against the bound of one entry of it
    // (QVZ_SizeBound); tests make it small.
    TQvzLimits Limits = QVZ_DEFAULT_LIMITS;

    // Lists files into items (appended; a plain file already listed, by
    // path without regard to case, is not added again). Notices for files
    // in use, unknown types, archives without modules and spelling
    // dictionaries without ".aff" go through NotifyUser. An archive that
    // cannot be listed after a password was given for it (a wrong one) is
    // offered another try ("rc_instmod_extractretry"), with the password
    // asked again.
    void ListFiles(const QStringList& files, TInstallOrigin origin, QList<TInstallItem>& items);

    // Installs the checked items in order (one installation: fonts of an
    // archive are unpacked once, and the size bound of an archive is
    // shared by all its entries): reads the install list first,
    // appends the lines of entries that must wait, saves the list (UTF-8
    // with a byte-order mark, CR LF). withoutQuestions answers every
    // replace question with Yes (a catalogue installation), except for
    // program files, which are always asked.
    TInstallResult InstallItems(const QList<TInstallItem>& items, bool withoutQuestions);

    // Installs one entry; true when it was installed or handed to the list
    // (replaceOld/replaceNew then name the line's target and source). An
    // entry whose target is one of the reader's own files
    // (IsReadersOwnFileName, or an existing file that holds the reader's
    // work, HoldsReadersWork) is refused, whatever its origin; InstallItems
    // names the refused entries to the reader once ("rc_instmod_ownfiles").
    bool InstallEntry(const TInstallItem& item, QString& replaceOld, bool& doReplaceExternally, QString& replaceNew);

    // Forgets the cached passwords and the "Yes to All" answer.
    void Reset();

    // The file name the main program is replaced under: the running
    // program's own name once an entry replaced it.
    QString UpdateFileName() const { return FUpdateFile; }

private:
    // The cached password of the archive, else the reader's answer
    // (AskPassword), cached for the archive; QVZ_E_ABORT when none is given.
    int Password(const QString& archivePath, QString& password);
    void DropPassword(const QString& archivePath);
    // Extracts an entry of the archive within what is left of the
    // archive's size bound, and counts the bytes written.
    bool Extract(const TExtractInfo& info, const QString& entryPath, const QString& outputFolder, bool keepFolders,
                 const TQvzProgressCallback& progress, const TQvzPasswordCallback& password);
    // Forgets what the last installation unpacked.
    void ForgetUnpacked();
    bool FPasswordGiven = false;  // a password was handed to the archive library in this step
    bool FPasswordCancelled = false;  // the reader cancelled the password box
    QStringList FPasswordNames;
    QStringList FPasswordValues;
    bool FYesToAll = false;
    QStringList FUnpackedArchives;  // archives unpacked from in this installation
    QList<qint64> FUnpackedBytes;   // and the bytes written from each
    QStringList FFontArchives;      // archives whose fonts were unpacked in this installation
    QStringList FRefusedOwn;        // entries refused in this installation: they would replace the reader's own files
    QString FUpdateFile = QStringLiteral("quorvel");
};
