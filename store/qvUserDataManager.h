#pragma once
// The owner of the reader's data files: cross-reference sets, headings,
// paragraph marks, verse lists, highlights and layouts (qvSQLTable.h).
//
// At creation every such file the file registry knows is opened; one that is
// no SQLite database, or lacks the table of its kind, is told to the reader
// ("Failed to open ... file") and skipped while the others open. The reader's
// default layouts and highlights files are made when none exists; the other
// defaults ("my.xrefs.qvm", "myN.vsls.qvm", "myN.bhls.qvm") only on request.
//
// Cross-reference files. One file may hold several sets ("xrefs",
// "xrefs_1", ...: the table "xrefs" and every table a "table.xrefs" row of
// its `config` names, when it exists). The sets of one file share one
// connection: each of them counts as an owner (TSQLTable's OwnDb), so it is
// closed once, when the last of them goes or re-opens. After a change of the
// file's schema (a set added or deleted) the remaining sets re-open on
// connections of their own, so each sees the new schema.
//
// Paths are compared as files, not as texts: two spellings of one file (a
// "./" in it, a symbolic link) are the same file, while names that differ in
// letter case are different files on this system. A path whose file is gone
// compares by its clean absolute form.
//
// User-interface thread only.

#include "qvHeadings.h"
#include "qvVerseLists.h"
#include "qvXrefs.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TUserDataManager {
public:
    // Opens every file (Init).
    TUserDataManager();
    // Frees paragraph marks, cross references, headings, verse lists,
    // highlights and layouts, in that order, then the default layouts.
    ~TUserDataManager();
    TUserDataManager(const TUserDataManager&) = delete;
    TUserDataManager& operator=(const TUserDataManager&) = delete;

    // Opens the files of the registry and of [general] "xrefs.file.paths";
    // makes "my.lyts.qvm" and "my.bhls.qvm" when no such file exists.
    void Init();

    TBXrefs* GetXRefs(int index) const { return FXrefs.at(size_t(index)).get(); }
    TBHeadings* GetHeadings(int index) const { return FHeadings.at(size_t(index)).get(); }
    TBParas* GetParas(int index) const { return FParas.at(size_t(index)).get(); }
    TVerseLists* GetVLs(int index) const { return FVLs.at(size_t(index)).get(); }
    TBibleHL* GetHLs(int index) const { return FHLs.at(size_t(index)).get(); }
    int GetXRefsCount() const { return int(FXrefs.size()); }
    int GetHeadingsCount() const { return int(FHeadings.size()); }
    int GetParasCount() const { return int(FParas.size()); }
    int GetVLsCount() const { return int(FVLs.size()); }
    int GetHLsCount() const { return int(FHLs.size()); }
    // The first layouts set; null when there is none.
    TLayouts* GetLaytous() const { return FLayouts.empty() ? nullptr : FLayouts.front().get(); }
    // The program's predefined layouts ("default.layouts.qvm"); null without.
    TLayouts* DefLayouts() const { return FDefLayouts.get(); }

    // The first object whose ID() equals id (with case); null when none.
    TBXrefs* XRefsFromID(const QString& id) const;
    TBHeadings* HeadingsFromID(const QString& id) const;
    TBParas* ParasFromID(const QString& id) const;
    TVerseLists* VLsID(const QString& id) const;
    TBibleHL* HLsID(const QString& id) const;

    // Opens a cross-reference file and adds one set per table of it, all on
    // one connection; with AddToIni the path joins [general]
    // "xrefs.file.paths" unless that names the file already. Raises when the
    // file cannot be read or holds no set (nothing is added then).
    void AddXRefsFile(const QString& path, bool AddToIni);
    // "my.xrefs.qvm" in the user-data folder, opened, or made with its set
    // "xrefs"; the set, appended. A file of that name without the set (or
    // no database) is left untouched and the set made under the first free
    // name ("my1.xrefs.qvm", ...).
    TBXrefs* CreateDefaultXRefFile();
    // A new set described by name in the file at path (made when missing):
    // table "xrefs", or the first free "xrefs_N" of the file. The other sets
    // of that file re-open. Raises on failure.
    TBXrefs* CreateNewXRefsFile(const QString& name, const QString& path);
    // Removes the set from its file, and the file when no set is left; the
    // other sets of the file re-open. The object is freed.
    void DeleteXRefs(TBXrefs* xrefs);
    // Frees every set of the file and drops it from "xrefs.file.paths".
    void StopUsingXRefsFile(const QString& path);
    // The file exists, is of the cross-reference kind and names at least one
    // set whose table exists. Never raises.
    static bool ValidateXRefsFile(const QString& path);
    // Adds the set's id to the section's "dbv.xrefs.overlay.userlist" ("|"
    // between ids) unless it is there.
    static void MakeXRefsVisible(const TBXrefs* xrefs, const QString& section);

    // A new "my.vsls.qvm" (or "myN.vsls.qvm", N = 1, 2, ... the first free
    // one) in the user-data folder; its table, appended.
    TVerseLists* CreateVerseListsFile();
    // The same for highlights ("my.bhls.qvm", "myN.bhls.qvm").
    TBibleHL* CreateBibleHLFile();

    // Whether two paths name the same file (see the top of this file).
    static bool SameFile(const QString& a, const QString& b);

private:
    void OpenFixedKind(const QStringList& files, const QString& failText,
                       const std::function<void(const QString& path, sqlite3* db)>& make);
    void ReOpenSetsOf(const QString& path);

    std::vector<std::unique_ptr<TBXrefs>> FXrefs;
    std::vector<std::unique_ptr<TBHeadings>> FHeadings;
    std::vector<std::unique_ptr<TBParas>> FParas;
    std::vector<std::unique_ptr<TVerseLists>> FVLs;
    std::vector<std::unique_ptr<TBibleHL>> FHLs;
    std::vector<std::unique_ptr<TLayouts>> FLayouts;
    std::unique_ptr<TLayouts> FDefLayouts;
};

extern std::unique_ptr<TUserDataManager> g_UserDataManager;

// The unit's end: frees the manager when its owner (the main window) has not.
void qvUserDataManagerFinalize();
