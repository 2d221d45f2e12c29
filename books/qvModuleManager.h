#pragma once
// The module manager: the one owner of every book module of a run
// (commentaries, dictionaries, general books, media collections, reading
// plans).
//
// At start the manager opens every ".qvm" file the file registry knows that
// is a book module (user-data files share the extension and are passed over
// silently), builds missing subject word indexes, works out the Strong's
// flags of Strong's dictionaries once, and keeps the modules in one list
// sorted by abbreviation. Right after creation the program calls
// dupModuleIDs to resolve modules that share an id. Views, links, the
// search and the study tools never open book modules themselves; they ask
// gModules.
//
// Failures
//   A file that is not a database, lacks the tables of its kind, is damaged
//   or raises in any later step of its opening is left out and recorded
//   (path and message, in the same order) for the start-up report; the
//   other files load on. A module object already made for such a file is
//   freed, which closes its connection; a connection opened before the
//   object existed is closed by the loader. A file whose `requires` names a
//   newer program is left out with a message and no record.
//
// Ids
//   The ids of published modules are never written into their files. A
//   missing id becomes the file name less ".qvm" ("Notes.cmt.qvm" ->
//   "Notes.cmt"), stored only in a user module's file; a duplicate id gets
//   "_DUPLICATE_ID_" and a number fixed by the file's path, so the same
//   module gets the same id on every start. The configuration store section
//   "module:" + id of a shared id stays with the module that keeps the id;
//   a renamed duplicate takes its display settings from the section of its
//   new id.
//
// The cache "module.cache.dat" (cache folder)
//   An INI text, one section per module file named by its full path, with
//   the file's packed date ("_cache.file.age") and 64-bit size
//   ("_cache.file.size") and every value the module kept under a "_cache."
//   name. At loading a section whose date or size no longer matches is
//   dropped; the others are put in front of the module's properties, so the
//   module reads them like its own. Written whole at destruction.
//
// The index-error list "IdxErrFiles.list" (cache folder)
//   One record per module file whose search tables failed to build, per
//   computer and index version, so that a file that keeps failing is left
//   alone (see TModule's search tables). Saved after every change.
//
// Threads
//   Everything here runs on the user-interface thread, except that the
//   background index tasks read the module list by position (GetCount, Get)
//   and ask the index-error list (which has a lock of its own). Modules are
//   added or deleted only on the user-interface thread.

#include "qvModule.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TqVMemIniFileAccess;

// An index outside the module list.
QV_DECLARE_EXCEPTION(EListError, EQvException)

// The mark of a duplicate id (also put on abbreviations).
inline constexpr char kDuplicateIdMarker[] = "_DUPLICATE_ID_";
// The mark of an id changed by choosing another module as the original.
inline constexpr char kUserDuplicateIdMarker[] = "_user_duplicate_id_";

// The failures of one module file's search-table builds on one computer.
class TIdxErrInfo {
public:
    TIdxErrInfo() = default;
    TIdxErrInfo(int ANumber, int AVerMajor, int AVerMinor, int AIDXVer, int AIDXRefVer, const QString& ACompName)
        : ERRCnt(ANumber), VersionMajor(AVerMajor), VersionMinor(AVerMinor), IDXVer(AIDXVer), IDXRefVer(AIDXRefVer),
          ComputerName(ACompName)
    {
    }
    int ERRCnt = 0;
    int VersionMajor = 0, VersionMinor = 0;  // the module's own version then
    int IDXVer = 0, IDXRefVer = 0;           // the index versions aimed at
    QString ComputerName;
};

class TModuleManager {
public:
    // Shows one status text of the loading (subject word index built,
    // Strong's numbers checked).
    using TStatusCallback = std::function<void(const QString& text)>;

    // Loads the index-error list and the cache, then every module.
    explicit TModuleManager(TStatusCallback status = {});
    // Writes "module.cache.dat" and frees every module (closing its file).
    ~TModuleManager();
    TModuleManager(const TModuleManager&) = delete;
    TModuleManager& operator=(const TModuleManager&) = delete;

    // Opens every module file (called by the constructor).
    void LoadModules();
    // Resolves shared ids; once, right after creation.
    void dupModuleIDs();

    // ---- The module list ----
    int GetCount() const { return int(FModules.size()); }
    // Every module, in list order.
    TModules Modules() const;
    // Raises EListError for an index outside 0..GetCount()-1.
    TModule* Get(int Index) const;
    // Takes a module the program has just created; re-sorts.
    void AddNewModule(std::unique_ptr<TModule> md);
    bool Exists(const TModule* md) const;
    // Takes md out of the list (it stays alive until DeleteModule).
    void WillDeleteModule(TModule* md);
    // Frees md (closing its file) and deletes the file, silently. True when
    // the file is gone. False, and nothing done, for a module this manager
    // does not hold.
    bool DeleteModule(TModule* md);
    // Enters md under its current id in place of OldId (when OldId is md's
    // entry; another module of that id then takes the entry).
    void ChangeIDsinFModulesIDsList(const QString& OldId, TModule* md);
    // Abbrev when no module has exactly that abbreviation, else the first
    // free "Abbrev n", n = 1, 2, ...
    QString GetUniqueAbbrev(const QString& Abbrev) const;
    // Makes OrigMod the owner of its id: every other module whose id is the
    // same less a duplicate mark gets id + "_user_duplicate_id_" + a number
    // fixed by its path; duplicate marks are cut. ChangedMods gets every
    // module of the id, in list order. True when there was any.
    bool OriginalModID(TModule* OrigMod, TModules& ChangedMods);

    // ---- Look-ups ----
    // By id (case ignored) and kind (mtNone: any): with hiddenAlso the
    // in-memory dictionaries first; then the id list; then the first module
    // whose id less its last extension is ModuleID ("Notes" finds
    // "Notes.cmt"). nullptr when none.
    TModule* GetModule(const QString& ModuleID, TModType typ = mtNone, bool hiddenAlso = false) const;
    // ModuleIDs empty: every module of the kind, in list order. Otherwise
    // the ids split at the delimiter (nothing else: ids may hold blanks;
    // empty items are skipped), each found by GetModule, in the ids' order.
    TModules GetModules(const QString& ModuleIDs, TModType typ = mtNone, QChar delimeter = QLatin1Char(',')) const;
    TModules GetModulesWithVerseSync() const;
    // Path compared without regard to case.
    TModule* GetModuleFromPath(const QString& Path) const;
    // Modules (templates) whose id is not in "module.list" of the user-data
    // folder; none when there is no such file.
    TModules GetNewModules() const;
    TModules GetNewRPTplModules() const;
    // Writes "module.list" (user-data folder) afresh: the id of every
    // module in list order, then of every reading-plan template. Errors are
    // swallowed (traced); a failed write leaves no file.
    void SaveModuleListToCacheFile() const;
    // What "module.list" holds for the modules of now.
    QStringList ModuleListIds() const;

    // ---- Word-study dictionaries ----
    // section: the asking Bible view's configuration section ("general"
    // when empty). Choices found by searching are written to "general".
    TqVDictionary* GetAMorphModule(const QString& section) const;
    TqVDictionary* GetAStrongsHModule(const QString& section) const;
    TqVDictionary* GetAStrongsGModule(const QString& section) const;
    TqVDictionary* GetALemmaHModule(const QString& section) const;
    TqVDictionary* GetALemmaGModule(const QString& section) const;
    TqVDictionary* GetAGlossHModule(const QString& section) const;
    TqVDictionary* GetAGlossGModule(const QString& section) const;

    // ---- In-memory dictionaries ----
    // An in-memory dictionary enters itself when made and leaves when freed;
    // the manager does not own it.
    void AddMemModule(TqVDictionary* md);
    void RemoveMemModule(TqVDictionary* md);
    const QList<TqVDictionary*>& MemModules() const { return FMemModules; }

    // ---- The start of the run ----
    // Files that failed to open and their messages, in the same order.
    const QStringList& FailedModulesPaths() const { return FFailedModulesPaths; }
    const QStringList& FailedModulesErrors() const { return FFailedModulesErrors; }
    // Reading-plan templates (never in the module list).
    TModules RPTplModules() const;
    TCommentary* FootnotesCmt() const { return FFootnotesCmt; }

    // ---- Index-error list ----
    void IdxErrIncrease(const QString& sFile, int CurVersionMajor, int CurVersionMinor, int CurIDXVer,
                        int CurIDXRefVer);
    int GetIdxErrCount(const QString& sFile, int CurVersionMajor, int CurVersionMinor, int CurIDXVer,
                       int CurIDXRefVer);
    bool HasTooManyIdxErrs(const QString& sFile, int CurVersionMajor, int CurVersionMinor, int CurIDXVer,
                           int CurIDXRefVer);
    int GetIdxErrListCnt() const;
    void LoadIdxErrList();
    void SaveIdxErrList();
    void ResetIdxErrList();
    void DeleteNonExistingIdxErrEntries();
    // A copy of the records by file path (tests, the preferences page).
    QMap<QString, TIdxErrInfo> IdxErrRecords() const;

    // The cache folder's files of the manager.
    static QString CacheFilePath();        // "module.cache.dat"
    static QString DuplicatesReportPath();  // "BookDuplicates.txt"
    static QString KnownModulesListPath();  // "known.modules.list"
    static QString ModuleListPath();        // user-data folder + "module.list"
    // Whether a module's `requires` asks for a program newer than this one.
    static bool RequiresNewerProgram(const QString& requires_);

private:
    // One file of LoadModules; raises on failure (the caller records it).
    void LoadModuleFile(const QString& path, bool IgnoreEmptyId, bool& YesToAllAddId);
    void Place(std::unique_ptr<TModule> md);
    void SortModules();
    void EnterId(TModule* md);
    // Drops md's id entry when it is md's; another module of the id takes it.
    void DropId(TModule* md, const QString& id);
    void WriteKnownModulesList() const;
    void WriteCache() const;
    TModules NewModulesOf(const TModules& list) const;
    void Status(const QString& key, const QString& abbrev) const;
    TqVDictionary* FindStrongs(const QString& section, const QString& key) const;
    TqVDictionary* FindByFlags(const QString& section, const QString& baseKey, const QString& baseDefault,
                               const QString& key, const QStringList& flags) const;

    TStatusCallback FStatus;
    std::vector<std::unique_ptr<TModule>> FModules;  // sorted by abbreviation
    QHash<QString, TModule*> FModulesIDsList;         // case-folded id -> first module entered
    std::vector<std::unique_ptr<TModule>> FRPTplModules;
    QList<TqVDictionary*> FMemModules;
    std::vector<std::unique_ptr<TModule>> FPendingDelete;  // out of the lists, awaiting DeleteModule
    QStringList FFailedModulesPaths;
    QStringList FFailedModulesErrors;
    std::unique_ptr<TqVMemIniFileAccess> FCache;
    QString FIdxErrListPath;
    TCommentary* FFootnotesCmt = nullptr;
    mutable QRecursiveMutex FIdxErrLock;
    QMap<QString, TIdxErrInfo> IdxErrList;
};

extern std::unique_ptr<TModuleManager> gModules;

// End of the unit: frees the manager (which writes its cache).
void qvModuleManagerFinalize();
