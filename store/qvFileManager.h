#pragma once
// The registry of the files the program finds in its folders.
//
// At start, before any module is opened, the program walks its module folders
// once and records every file it may later need: modules, Bible texts,
// original-language databases, skins, help files, pictures, spelling
// dictionaries, fonts and the skin editor. Every other subsystem asks this
// registry instead of the disk. Files deleted during the run stay listed.
//
// The folders, in the order they are scanned:
//   1. the program folder (in compact mode it is also a known folder);
//   2. outside compact mode, or in compact mode with [general]
//      "use.all.mods.in.compact.mode": the user-data folder, the per-user
//      application-data folder and the common modules folder;
//   3. the folders listed in [general] "volume.root.paths",
//      "module.root.paths", "user.file.paths" and "extra.paths" (";"
//      between folders, quotes around one removed, blanks trimmed; a folder
//      that is not absolute lies in the program folder).
// Below a scanned folder every subfolder is scanned too, except "Templates"
// (any letter case) and those whose name begins with "-" or ".".
//
// Symbolic links: a linked file is recorded under the path through the link.
// A linked folder is entered, since readers keep module collections on other
// disks and link them in, but every real folder is entered at most once per
// scan (by its canonical path). That ends link loops and lists the files of a
// folder reached through two scanned folders once.
//
// Lists are sorted by path, letters without case first and with case as the
// tie-break, so the order is the same on every run. Two paths are the same
// entry only when they are equal with case (on this system "A.qvm" and
// "a.qvm" are two files). Extensions are compared without case.
//
// Module files (".qvm") and word databases (".qvdb") in folders the program
// cannot write to are taken out of use and the reader is told once about new
// ones. The fonts found beside modules are added for the run of the program.
//
// The lists are filled on the user-interface thread before other threads
// exist; each call takes a lock, so a late reader on another thread sees a
// whole list, never a half-changed one.

#include <QByteArray>
#include <QString>
#include <QStringList>

// ".ont", ".ot", ".nt"
extern const QStringList BIBLE_MOD_EXT;
// ".ttf", ".ttc", ".fon"
extern const QStringList FONT_FILE_EXT;

class TFileManager {
public:
    TFileManager() = delete;

    // Appends every known path whose last characters, lower-cased, equal the
    // suffix. The suffix is given in lower case and may be longer than an
    // extension (".xrefs.qvm").
    static void GetFilesWithExt(const QString& suffix, QStringList& list);
    // The first known path, in the list's order, whose file name equals
    // fileName without regard to case; empty when there is none.
    static QString GetFilePath(const QString& fileName);
    // Appends every known Bible text.
    static void GetBibleModules(QStringList& list);
    static QStringList GetAllFiles();
    // Module files taken out of use because their folder is read-only.
    static QStringList GetDisabledFiles();
    // The module folders that were scanned, each with a trailing "/".
    static QStringList GetKnownDirectories();
    // The fonts added for this run that UnloadFonts will remove; a font
    // loaded twice is listed twice.
    static QStringList GetLoadedFonts();

    // Scans the folder and its subfolders into the known files.
    static void AddPathToKnownFilePaths(const QString& folder);
    // Adds one path (a file the program has just created or installed).
    static void AddFileToKnownFiles(const QString& path);

    // Adds every known font file for this run. Without a GUI application
    // there is no font database and nothing happens.
    static void LoadFonts();
    // Removes every font LoadFonts (or InstallEmbeddedFont with autoRemove)
    // added, once per listing, and empties the list.
    static void UnloadFonts();
    // Writes a font that a module carries into the cache folder (unless a
    // file of that name is there already) and adds it for this run; with
    // autoRemove, UnloadFonts removes it too. The module's name for the file
    // is reduced to its base name (SafeCacheFilePath). False when nothing was
    // added.
    static bool InstallEmbeddedFont(const QString& fileName, const QByteArray& data, bool autoRemove = true);
    // Removes the latest addition of that embedded font.
    static void UninstallEmbeddedFont(const QString& fileName);
    // Cache folder + the base name of a file name that came from a module:
    // the part after the last "/" or "\", cut at a NUL; "", "." and ".."
    // leave nothing, and then the result is empty. So a module never makes
    // the program write outside the cache folder.
    static QString SafeCacheFilePath(const QString& nameFromModule);

    // The part after the program folder when path lies below it; else the
    // path unchanged.
    static QString toRelativePath(const QString& path);

    // Extension tests; ext includes its dot and is compared without case.
    static bool IsBibleModExt(const QString& ext);
    static bool IsBiblicalDBFileExt(const QString& ext);
    static bool IsFontFileExt(const QString& ext);
    static bool IsSpellFileExt(const QString& ext);
    static bool IsLngFileExt(const QString& ext);
    static bool IsSknFileExt(const QString& ext);
    static bool IsImgFileExt(const QString& ext);
    static bool IsTxtFileExt(const QString& ext);
    static bool IsChmFileExt(const QString& ext);
    // File-name tests (a path is reduced to its file name first).
    // "sqlite3.32.dll", "sqlite3.64.dll"
    static bool IsSqliteFile(const QString& fileName);
    // The main program and the skin editor: the name begins with "quorvel"
    // or "hueloomery" (without case) and has no extension, as programs are
    // named here.
    static bool IsQuorvelFile(const QString& fileName);
    static bool IsHueloomeryFile(const QString& fileName);
    // A file the program can install: a module, Bible text, word database,
    // language file, skin, picture, text, help file, or one of the program
    // files above.
    static bool IsQVModuleFileFromExt(const QString& path);
};

// The fonts beside the modules, added for as long as the object lives: made
// at the program block's font step, it goes once the main window has closed
// and been freed, on every way out of the block, so that the fonts of the
// run are released at its end.
class TFontsForTheRun {
public:
    TFontsForTheRun() { TFileManager::LoadFonts(); }
    ~TFontsForTheRun() { TFileManager::UnloadFonts(); }
    TFontsForTheRun(const TFontsForTheRun&) = delete;
    TFontsForTheRun& operator=(const TFontsForTheRun&) = delete;
};

// The start-up scan into the known files and folders.
void LoadKnownFilenames();
// Appends every file of the folder and its subfolders that the registry
// records and list does not hold yet.
void RecurseDirs(const QString& folder, QStringList& list);
// Takes module files in read-only folders out of use, remembers them in
// [general] "disabled.modules" and warns about new ones.
void CheckForReadonlyModule();
// Gives the owner write permission on known ".qvm" files that lack it.
void ResetReadOnlyAtrOnFiles();

// Start and end of the unit: the start scans, the end forgets the lists.
void qvFileManagerInitialize();
void qvFileManagerFinalize();
