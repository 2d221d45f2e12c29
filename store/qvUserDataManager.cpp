#include "qvUserDataManager.h"

#include "qvDebug.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include <sqlite3.h>

std::unique_ptr<TUserDataManager> g_UserDataManager;

namespace {

const QString kGeneral = QStringLiteral("general");
const QString kXrefsPathsKey = QStringLiteral("xrefs.file.paths");
const QString kOverlayKey = QStringLiteral("dbv.xrefs.overlay.userlist");
const QString kXrefsTable = QStringLiteral("xrefs");

// A connection opened here and closed here unless handed on.
class TOpenDb {
public:
    explicit TOpenDb(const QString& path) : FDb(sql_open(path)) {}
    ~TOpenDb()
    {
        if (FDb)
            sqlite3_close_v2(FDb);
    }
    TOpenDb(const TOpenDb&) = delete;
    TOpenDb& operator=(const TOpenDb&) = delete;
    sqlite3* get() const { return FDb; }
    sqlite3* release() { return std::exchange(FDb, nullptr); }

private:
    sqlite3* FDb;
};

// A table (not a view) of that name. Raises for a file that is no database.
bool HasTable(sqlite3* db, const QString& name)
{
    TSQLStatement st(db, QStringLiteral("select 1 from sqlite_master where type='table' and name=? collate nocase"));
    st.Bind(1, name);
    return st.Next();
}

void RequireTable(sqlite3* db, const QString& name)
{
    if (!HasTable(db, name))
        throw ESqlite3Exception(QStringLiteral("no such table: ") + name);
}

// The values of the `config` rows of that name; none without `config`.
QStringList ConfigValues(sqlite3* db, const QString& name)
{
    QStringList values;
    if (!HasTable(db, QStringLiteral("config")))
        return values;
    TSQLStatement st(db, QStringLiteral("select value from config where name=?"));
    st.Bind(1, name);
    while (st.Next())
        values += st.Text(0);
    return values;
}

// The set tables of a cross-reference file: "xrefs" when it exists, then
// every existing table a "table.xrefs" row names; sorted without case, each
// once. Names that are no plain identifiers are left out (a set object
// refuses them), so the file's other sets still open.
QStringList XrefsTablesOf(sqlite3* db)
{
    QStringList names;
    if (HasTable(db, kXrefsTable))
        names += kXrefsTable;
    for (const QString& name : ConfigValues(db, QStringLiteral("table.xrefs"))) {
        if (!TSQLTable::IsValidTableName(name)) {
            debug(QStringLiteral("User data: set table name left out: ") + name);
            continue;
        }
        if (HasTable(db, name))
            names += name;
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }),
                names.end());
    return names;
}

QString FileKey(const QString& path)
{
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

QStringList IniPathList()
{
    if (!iniFile)
        return {};
    return iniFile->ReadString(kGeneral, kXrefsPathsKey, QString()).split(u'|', Qt::SkipEmptyParts);
}

void WriteIniPathList(const QStringList& paths)
{
    if (iniFile)
        iniFile->WriteString(kGeneral, kXrefsPathsKey, paths.join(u'|'));
}

// Whether the start-up scan of the program's folders reaches the file: its
// folder, links resolved, lies in one of them.
bool InScannedFolder(const QString& path)
{
    const QString dir = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (dir.isEmpty())
        return false;
    // The user data folder is always among them.
    for (const QString& folder : TFileManager::GetKnownDirectories() + QStringList{GetUserDataFolder()}) {
        QString f = QFileInfo(folder).canonicalFilePath();
        if (f.isEmpty())
            continue;
        if (dir == f || dir.startsWith(f.endsWith(u'/') ? f : f + u'/'))
            return true;
    }
    return false;
}

void ReportOpenFailure(const QString& failText, const QString& path, const QString& message)
{
    NotifyUser(failText + u'"' + path + QStringLiteral("\": ") + message, MB_ICONERROR);
}

template <class T>
T* FindById(const std::vector<std::unique_ptr<T>>& list, const QString& id)
{
    for (const auto& t : list)
        if (t->ID() == id)
            return t.get();
    return nullptr;
}

// The user-data folder + "my" + ("" or N) + ext: the first name not taken.
QString FreeUserFileName(const QString& ext)
{
    const QString folder = GetUserDataFolder();
    QString path = folder + QStringLiteral("my") + ext;
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder + QStringLiteral("my") + QString::number(n) + ext;
    return path;
}

}  // namespace

TUserDataManager::TUserDataManager()
{
    Init();
}

TUserDataManager::~TUserDataManager()
{
    FParas.clear();
    FXrefs.clear();
    FHeadings.clear();
    FVLs.clear();
    FHLs.clear();
    FLayouts.clear();
    FDefLayouts.reset();
}

bool TUserDataManager::SameFile(const QString& a, const QString& b)
{
    return FileKey(a) == FileKey(b);
}

void TUserDataManager::OpenFixedKind(const QStringList& files, const QString& failText,
                                     const std::function<void(const QString& path, sqlite3* db)>& make)
{
    for (const QString& path : files) {
        try {
            TOpenDb db(path);
            make(path, db.get());
            db.release();  // the object owns it now
        } catch (const EQvException& e) {
            ReportOpenFailure(failText, path, e.Message());
        } catch (const std::exception& e) {
            ReportOpenFailure(failText, path, QString::fromLocal8Bit(e.what()));
        }
    }
}

void TUserDataManager::Init()
{
    // 1. Cross references: the registry's files, then those of the list kept
    //    outside the scanned folders; each file once.
    QStringList xrefFiles;
    TFileManager::GetFilesWithExt(SQLTableFileExt(TSQLTableKind::Xrefs), xrefFiles);
    for (const QString& p : IniPathList())
        if (QFileInfo(p).isFile())
            xrefFiles += p;
    QStringList seen;
    for (const QString& path : std::as_const(xrefFiles)) {
        const QString key = FileKey(path);
        if (seen.contains(key))
            continue;
        seen += key;
        try {
            AddXRefsFile(path, false);
        } catch (const EQvException& e) {
            ReportOpenFailure(QStringLiteral("Failed to open cross references file "), path, e.Message());
        }
    }

    // 2. Headings, paragraph marks, verse lists: one object per file.
    const auto filesOf = [](TSQLTableKind kind) {
        QStringList list;
        TFileManager::GetFilesWithExt(SQLTableFileExt(kind), list);
        return list;
    };
    OpenFixedKind(filesOf(TSQLTableKind::Headings), QStringLiteral("Failed to open chapter headings file "),
                  [this](const QString& path, sqlite3* db) {
                      RequireTable(db, SQLTableFixedName(TSQLTableKind::Headings));
                      FHeadings.push_back(std::make_unique<TBHeadings>(path, QString(), true, db));
                  });
    OpenFixedKind(filesOf(TSQLTableKind::Paras), QStringLiteral("Failed to open paragraphs (new lines) file "),
                  [this](const QString& path, sqlite3* db) {
                      RequireTable(db, SQLTableFixedName(TSQLTableKind::Paras));
                      FParas.push_back(std::make_unique<TBParas>(path, QString(), true, db));
                  });
    OpenFixedKind(filesOf(TSQLTableKind::VerseLists), QStringLiteral("Failed to open verse lists file "),
                  [this](const QString& path, sqlite3* db) {
                      RequireTable(db, SQLTableFixedName(TSQLTableKind::VerseLists));
                      FVLs.push_back(std::make_unique<TVerseLists>(path, QString(), true, db));
                  });

    // 3. Layouts; the reader's default file when there is none.
    const QString layoutsFail = QStringLiteral("Failed to open layouts' file ");
    const auto openLayouts = [](const QString& path, sqlite3* db) {
        RequireTable(db, SQLTableFixedName(TSQLTableKind::Layouts));
        return std::make_unique<TLayouts>(path, QString(), true, db);
    };
    OpenFixedKind(filesOf(TSQLTableKind::Layouts), layoutsFail,
                  [&](const QString& path, sqlite3* db) { FLayouts.push_back(openLayouts(path, db)); });
    if (FLayouts.empty()) {
        // A file of the default name that could not be opened is the
        // reader's, kept as it is; the new layouts go to a free name.
        const QString path = FreeUserFileName(SQLTableFileExt(TSQLTableKind::Layouts));
        try {
            FLayouts.push_back(std::make_unique<TLayouts>(path, _rcw(QStringLiteral("rc_layouts_user_description")), true));
        } catch (const EQvException& e) {
            ReportOpenFailure(layoutsFail, path, e.Message());
        }
    }

    // 4. The program's predefined layouts.
    const QString defPath = TFileManager::GetFilePath(QStringLiteral("default.layouts.qvm"));
    if (!defPath.isEmpty())
        OpenFixedKind({defPath}, layoutsFail,
                      [&](const QString& path, sqlite3* db) { FDefLayouts = openLayouts(path, db); });

    // 5. Highlights; the reader's default file when there is none.
    const QString hlFail = QStringLiteral("Failed to open bible highlight file ");
    OpenFixedKind(filesOf(TSQLTableKind::BibleHL), hlFail, [this](const QString& path, sqlite3* db) {
        RequireTable(db, SQLTableFixedName(TSQLTableKind::BibleHL));
        FHLs.push_back(std::make_unique<TBibleHL>(path, QString(), true, db));
    });
    if (FHLs.empty()) {
        try {
            CreateBibleHLFile();
        } catch (const EQvException& e) {
            ReportOpenFailure(hlFail, GetUserDataFolder() + QStringLiteral("my.bhls.qvm"), e.Message());
        }
    }
}

// ---- Lookups ----

TBXrefs* TUserDataManager::XRefsFromID(const QString& id) const { return FindById(FXrefs, id); }
TBHeadings* TUserDataManager::HeadingsFromID(const QString& id) const { return FindById(FHeadings, id); }
TBParas* TUserDataManager::ParasFromID(const QString& id) const { return FindById(FParas, id); }
TVerseLists* TUserDataManager::VLsID(const QString& id) const { return FindById(FVLs, id); }
TBibleHL* TUserDataManager::HLsID(const QString& id) const { return FindById(FHLs, id); }

// ---- Cross-reference files ----

void TUserDataManager::AddXRefsFile(const QString& path, bool AddToIni)
{
    TOpenDb db(path);
    const QStringList names = XrefsTablesOf(db.get());
    if (names.isEmpty())
        throw ESqlite3Exception(QStringLiteral("no such table: ") + kXrefsTable);
    // Every set owns the one connection; the last of them to go closes it.
    // Once the first set owns it, the sets made so far close it should a
    // later one fail.
    std::vector<std::unique_ptr<TBXrefs>> sets;
    sets.push_back(std::make_unique<TBXrefs>(path, true, QString(), true, names.first(), db.get()));
    sqlite3* shared = db.release();
    for (qsizetype i = 1; i < names.size(); ++i)
        sets.push_back(std::make_unique<TBXrefs>(path, true, QString(), true, names[i], shared));
    for (auto& s : sets)
        FXrefs.push_back(std::move(s));

    if (AddToIni) {
        QStringList paths = IniPathList();
        if (std::none_of(paths.cbegin(), paths.cend(), [&](const QString& p) { return SameFile(p, path); })) {
            paths += path;
            WriteIniPathList(paths);
        }
    }
}

TBXrefs* TUserDataManager::CreateDefaultXRefFile()
{
    QString path = GetUserDataFolder() + QStringLiteral("my") + SQLTableFileExt(TSQLTableKind::Xrefs);
    std::unique_ptr<TBXrefs> set;
    if (QFileInfo::exists(path)) {
        try {
            TOpenDb db(path);
            if (HasTable(db.get(), kXrefsTable)) {
                set = std::make_unique<TBXrefs>(path, true, QString(), true, kXrefsTable, db.get());
                db.release();
            }
        } catch (const EQvException& e) {
            debug(QStringLiteral("User data: default cross-reference file not usable: ") + path + QStringLiteral(": ") +
                  e.Message());
        }
        // A file of the default name without the set is the reader's (or
        // refused at the start): nothing is written into it.
        if (!set)
            path = FreeUserFileName(SQLTableFileExt(TSQLTableKind::Xrefs));
    }
    if (!set)
        set = std::make_unique<TBXrefs>(path, true, _rcw(QStringLiteral("rc_xref_user_description")), true, kXrefsTable);
    FXrefs.push_back(std::move(set));
    return FXrefs.back().get();
}

TBXrefs* TUserDataManager::CreateNewXRefsFile(const QString& name, const QString& path)
{
    QString table = kXrefsTable;
    if (QFileInfo(path).isFile()) {
        TOpenDb db(path);
        for (int n = 1; HasTable(db.get(), table); ++n)
            table = kXrefsTable + u'_' + QString::number(n);
    }
    FXrefs.push_back(std::make_unique<TBXrefs>(path, true, name, true, table));
    TBXrefs* added = FXrefs.back().get();
    ReOpenSetsOf(path);
    // A file outside the scanned folders is found at the next start only
    // through the kept list.
    if (!InScannedFolder(path)) {
        QStringList paths = IniPathList();
        if (std::none_of(paths.cbegin(), paths.cend(), [&](const QString& p) { return SameFile(p, path); })) {
            paths += path;
            WriteIniPathList(paths);
        }
    }
    return added;
}

void TUserDataManager::ReOpenSetsOf(const QString& path)
{
    for (const auto& s : FXrefs)
        if (SameFile(s->Path(), path))
            s->ReOpen();
}

void TUserDataManager::DeleteXRefs(TBXrefs* xrefs)
{
    const auto it = std::find_if(FXrefs.begin(), FXrefs.end(), [xrefs](const auto& s) { return s.get() == xrefs; });
    if (it == FXrefs.end())
        return;
    const QString path = xrefs->Path();
    xrefs->DeleteSchema();
    // A file whose `config` names no set is deleted - unless an object of
    // ours still reads a set of it that `config` does not name (a bare
    // "xrefs" table), which would lose its file under it.
    const bool more = xrefs->MoreXRefsExistInFile()
                      || std::any_of(FXrefs.cbegin(), FXrefs.cend(), [&](const auto& s) {
                             return s.get() != xrefs && SameFile(s->Path(), path);
                         });
    FXrefs.erase(it);  // closes the connection when it was the file's last set
    if (!more) {
        if (!QFile::remove(path) && QFileInfo::exists(path))
            debug(QStringLiteral("User data: emptied cross-reference file not deleted: ") + path);
        return;
    }
    ReOpenSetsOf(path);
}

void TUserDataManager::StopUsingXRefsFile(const QString& path)
{
    FXrefs.erase(std::remove_if(FXrefs.begin(), FXrefs.end(), [&](const auto& s) { return SameFile(s->Path(), path); }),
                 FXrefs.end());
    QStringList paths = IniPathList();
    const auto it = std::find_if(paths.begin(), paths.end(), [&](const QString& p) { return SameFile(p, path); });
    if (it != paths.end()) {
        paths.erase(it);
        WriteIniPathList(paths);
    }
}

bool TUserDataManager::ValidateXRefsFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    try {
        TOpenDb db(path);
        if (!HasTable(db.get(), QStringLiteral("config")))
            return false;
        if (ConfigValues(db.get(), QStringLiteral("type")).value(0).trimmed() != QString::number(SQLTABLE_TYPE_XREFS))
            return false;
        for (const QString& name : ConfigValues(db.get(), QStringLiteral("table.xrefs")))
            if (HasTable(db.get(), name))
                return true;
        return false;
    } catch (const EQvException& e) {
        debug(QStringLiteral("User data: not a cross-reference file: ") + path + QStringLiteral(": ") + e.Message());
        return false;
    }
}

void TUserDataManager::MakeXRefsVisible(const TBXrefs* xrefs, const QString& section)
{
    if (!xrefs || !iniFile)
        return;
    const QString value = iniFile->ReadString(section, kOverlayKey, QString());
    if (value.split(u'|').contains(xrefs->ID()))
        return;
    iniFile->WriteString(section, kOverlayKey, value.isEmpty() ? xrefs->ID() : value + u'|' + xrefs->ID());
}

// ---- Verse lists and highlights ----

TVerseLists* TUserDataManager::CreateVerseListsFile()
{
    const QString path = FreeUserFileName(SQLTableFileExt(TSQLTableKind::VerseLists));
    FVLs.push_back(std::make_unique<TVerseLists>(path, _rcw(QStringLiteral("rc_verselists_user_description")), true));
    return FVLs.back().get();
}

TBibleHL* TUserDataManager::CreateBibleHLFile()
{
    const QString path = FreeUserFileName(SQLTableFileExt(TSQLTableKind::BibleHL));
    FHLs.push_back(std::make_unique<TBibleHL>(path, _rcw(QStringLiteral("rc_biblehl_user_description")), true));
    return FHLs.back().get();
}

void qvUserDataManagerFinalize()
{
    g_UserDataManager.reset();
}
