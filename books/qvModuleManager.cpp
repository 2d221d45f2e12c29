/*
 * Finds the book module files, opens each as an SQLite database, turns it into a module object and
 * keeps the objects sorted by abbreviation for the rest of the program to look up. The constructor
 * reads the attribute cache and the index-error list before it loads the modules; the destructor
 * writes the cache back while the modules still exist. Modules are owned by the manager and handed
 * out as raw pointers, and a case-folded id table beside the list speeds up look-ups and must
 * follow each change of id. Only the index-error list is guarded by a mutex.
 */
#include "qvModuleManager.h"

#include "qvBibleModule.h"
#include "qvBookIndexer.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvFileCache.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvSubjectIndex.h"
#include "qvSystem.h"
#include "qvVolumeManager.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;

// The one shared manager. It is null until assigned and again once qvModuleManagerFinalize has
// run.
std::unique_ptr<TModuleManager> gModules;

namespace {

const QString kGeneral = u"general"_s;
const QString kDupMarker = QString::fromLatin1(kDuplicateIdMarker);
const QString kUserDupMarker = QString::fromLatin1(kUserDuplicateIdMarker);

// The Conf helpers work without a configuration: while iniFile is null, reads give the default
// passed in and writes do nothing.
bool ConfBool(const QString& key, bool def) { return iniFile ? iniFile->ReadBool(kGeneral, key, def) : def; }

QString ConfString(const QString& section, const QString& key, const QString& def)
{
    return iniFile ? iniFile->ReadString(section, key, def) : def;
}

void ConfWrite(const QString& key, const QString& value)
{
    if (iniFile)
        iniFile->WriteString(kGeneral, key, value);
}

// Writes the key as false when the configuration lacks it, so the reader
// finds the switch.
void ConfEnsureBool(const QString& key)
{
    if (iniFile && !iniFile->ValueExists(kGeneral, key))
        iniFile->WriteBool(kGeneral, key, false);
}

// Keeps the text before the first occurrence of the marker and drops everything from there on, so
// an id renamed to base, marker and number gives back its base. Text without the marker is
// returned unchanged.
QString CutAtMarker(const QString& s, const QString& marker)
{
    const qsizetype at = s.indexOf(marker);
    return at < 0 ? s : s.left(at);
}

// Letters A..Z compare as a..z; every other character by its code.
int CompareAsciiNoCase(QStringView a, QStringView b)
{
    // When one text is the beginning of the other, the loop finds no difference and the lengths
    // decide: "Notes" comes before "notes2".
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        // Both sides are lowered before comparing, which also settles where signs between the two
        // letter ranges fall: "B_" sorts before "BA", because "_" is 95 and the lowered "a" is 97,
        // though "A" itself is 65.
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The list order; equal abbreviations by path, so every start sorts alike.
bool AbbrevLess(const std::unique_ptr<TModule>& a, const std::unique_ptr<TModule>& b)
{
    // The path decides only when the abbreviations are equal apart from ASCII case, so "NOTES" and
    // "notes" count as a tie here.
    const int c = CompareAsciiNoCase(a->Abbrev(), b->Abbrev());
    return c != 0 ? c < 0 : a->DbPath() < b->DbPath();
}

// The form in which ids are compared in the id table and in the list of known modules. Entering,
// dropping and looking up must all go through it, or an id differing only in case would be missed.
QString IdKey(const QString& id) { return id.toCaseFolded(); }

// One value of a comma-separated line.
QString CsvValue(const QString& v)
{
    // Quotes are needed for a comma, a quote, or any character up to code 32, which covers spaces,
    // tabs and line breaks. An empty value stays empty.
    const bool quote = std::any_of(v.cbegin(), v.cend(), [](QChar c) {
        return c.unicode() <= 32 || c == u',' || c == u'"';
    });
    if (!quote)
        return v;
    QString q = v;
    // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would be
    // doubled too: Say "hi" becomes "Say ""hi""".
    q.replace(u"\""_s, u"\"\""_s);
    return u'"' + q + u'"';
}

QString YN(bool b) { return b ? u"Y"_s : u"N"_s; }

bool HasTopic(TModule& md, const QString& subject)
{
    try {
        bool fuzzy = false, reorient = false;
        return TopicExists(md, subject, fuzzy, reorient, false, false, true) != 0;
    } catch (const std::exception& e) {
        // An unreadable dictionary is no Strong's choice; the search goes on.
        debug(u"%1: topic \"%2\" not looked up: %3"_s.arg(md.ModuleID(), subject, QString::fromUtf8(e.what())));
        return false;
    }
}

// Prefers the message the program's own exceptions carry as a QString; for any other exception the
// bytes of what() are read as UTF-8.
QString ExceptionText(const std::exception& e)
{
    if (const auto* q = dynamic_cast<const EQvException*>(&e))
        return q->Message();
    return QString::fromUtf8(e.what());
}

}  // namespace

// ---- Creation and destruction ----

TModuleManager::TModuleManager(TStatusCallback status) : FStatus(std::move(status))
{
    // The order of these steps matters: the path must be set before LoadIdxErrList uses it, and
    // the cache must be filled before LoadModules, which takes a section from it for each file.
    FIdxErrListPath = GetAppCacheFolder() + u"IdxErrFiles.list"_s;
    LoadIdxErrList();

    FCache = std::make_unique<TqVMemIniFileAccess>(QString());
    // An unreadable cache answers false and the cache starts empty; nothing
    // here raises.
    if (QStringList lines; QFileInfo::exists(CacheFilePath()) && FileCache::ReadUtf8Lines(CacheFilePath(), lines))
        FCache->SetStrings(lines);

    LoadModules();
}

TModuleManager::~TModuleManager()
{
    // No index task may outlive the modules it reads.
    StopBookSearchIndexing();
    // The cache object is not needed for writing: WriteCache builds its lines from the modules'
    // own properties. For that reason it has to run before FModules is cleared.
    FCache.reset();
    try {
        WriteCache();
    } catch (const std::exception& e) {
        // A cache that cannot be written is only a slower next start, and a
        // destructor lets nothing out.
        debug(u"module.cache.dat not written: "_s + QString::fromUtf8(e.what()));
    }
    // The containers of plain pointers are emptied before the modules they point to are freed.
    FModulesIDsList.clear();
    FFootnotesCmt = nullptr;
    FPendingDelete.clear();
    FRPTplModules.clear();
    FModules.clear();
}

// Resetting the pointer makes gModules null before the destructor starts, so code called during
// the shutdown must not reach the manager through it.
void qvModuleManagerFinalize() { gModules.reset(); }

QString TModuleManager::CacheFilePath() { return GetAppCacheFolder() + u"module.cache.dat"_s; }
QString TModuleManager::DuplicatesReportPath() { return GetAppCacheFolder() + u"BookDuplicates.txt"_s; }
QString TModuleManager::KnownModulesListPath() { return GetAppCacheFolder() + u"known.modules.list"_s; }
QString TModuleManager::ModuleListPath() { return GetUserDataFolder() + u"module.list"_s; }

bool TModuleManager::RequiresNewerProgram(const QString& requires_)
{
    return GlobalUtils::IsFileVersionNewerFromRunningExe(requires_);
}

// ---- Loading ----

void TModuleManager::LoadModules()
{
    QStringList files;
    TFileManager::GetFilesWithExt(QString::fromLatin1(kModuleFileExtension), files);

    ConfEnsureBool(u"ignore.empty.book.id"_s);
    const bool IgnoreEmptyId = ConfBool(u"ignore.empty.book.id"_s, false);
    // The questions are off unless show.no.id.msg is true: with the key absent, this starts as
    // true and every module without an id gets its file name unasked. It is passed by reference,
    // so one "yes to all" holds for the rest of the loop.
    bool YesToAllAddId = !ConfBool(u"show.no.id.msg"_s, false);

    for (const QString& path : std::as_const(files)) {
        // A usable path has at least one character before the four of the extension, hence the
        // minimum of 5. LoadModuleFile depends on this when it chops 4 characters off the file
        // name.
        if (path.size() < 5 || path.right(4).toLower() != QLatin1String(kModuleFileExtension)
            || !QFileInfo(path).isFile())
            continue;
        // Each file is tried on its own, so one that cannot be opened does not stop the others
        // from loading.
        try {
            LoadModuleFile(path, IgnoreEmptyId, YesToAllAddId);
        } catch (const std::exception& e) {
            // The reader's own data files share the extension; the user-data
            // manager has told the reader about one it cannot open, and it is
            // no module for the makers to mend.
            if (IsUserDataFileName(path)) {
                debug(u"Not a module (a reader's data file): "_s + path + u": "_s + ExceptionText(e));
                continue;
            }
            // The two lists run in parallel: the error at an index belongs to the path at the same
            // index, so they must be appended to together.
            FFailedModulesPaths.append(path);
            FFailedModulesErrors.append(ExceptionText(e));
        }
    }
    // Sorted once after the loop, not per file. Searches that take the first match in the list
    // therefore follow the abbreviation order.
    SortModules();

    if (ConfBool(u"known.modules.list"_s, false)) {
        try {
            WriteKnownModulesList();
        } catch (const std::exception& e) {
            // The list is a report for support, asked for in the settings;
            // the modules are loaded whether or not it can be written.
            debug(u"known.modules.list not written: "_s + QString::fromUtf8(e.what()));
        }
    }
}

// Opens one file and either places a module, puts a reading plan template aside, or returns
// without one. A file that is skipped on purpose returns normally; a file that fails throws, and
// LoadModules records it. Who closes the connection depends on whether the module object exists
// yet.
void TModuleManager::LoadModuleFile(const QString& path, bool IgnoreEmptyId, bool& YesToAllAddId)
{
    // The lines cached for this path come first and the file's own configuration lines are
    // appended to them; the combined list then becomes the module's properties.
    QStringList props = FileCache::FreshSection(*FCache, path);

    sqlite3* db = sql_open(path);
    std::unique_ptr<TModule> md;
    try {
        props += ReadConfigLines(db);
        QString requires_ = PropertyValue(props, u"requires"_s);
        if (requires_.isEmpty())
            requires_ = QString::fromLatin1(kDefaultRequiresVersion);
        const bool newer = RequiresNewerProgram(requires_);
        // User-data files share the extension and carry other types.
        const TModuleKind kind = ModuleKindFromConfigType(PropertyValue(props, u"type"_s));
        // A file that needs a newer program is announced to the user whatever its type, while a
        // file of another type is passed over silently. Neither counts as failed.
        if (kind == TModuleKind::None || newer) {
            if (newer)
                NotifyUser(GlobalUtils::FormatSafe(_rcw(u"rc_bookview_requiresnewer"_s), {path}));
            // A plain return does not pass through the catch block below, so the connection has to
            // be closed here.
            sqlite3_close_v2(db);
            return;
        }
        // The schema is checked before the object is made, so a file that is refused here is still
        // closed by the catch block.
        CheckModuleSchema(db, path);
        md = CreateModuleObject(db, path, std::move(props));
        if (!md)
            throw EModuleFormatError(u"Not a book module: %1"_s.arg(path));
    } catch (...) {
        // Until the object exists the connection is the loader's.
        if (!md)
            sqlite3_close_v2(db);
        throw;
    }
    // From here the module owns the connection: on any failure below it is
    // freed, which closes the file.

    // Missing id: the file name less ".qvm" ("Notes.cmt.qvm" -> "Notes.cmt").
    if (!IgnoreEmptyId && LoaderTreatsModuleIdAsMissing(md->GetAttribute(u"id"_s))) {
        int answer = IDYES;
        if (!YesToAllAddId) {
            // Unattended every module gets its file name as id, asked again
            // for the next one.
            answer = AskUser(GlobalUtils::FormatSafe(_rcw(u"rc_bookview_noid"_s), {md->GetAttribute(u"title"_s)}),
                             MB_YESNOYESTOALL | MB_ICONQUESTION, IDYES);
            // Yes to all (and closing the box) answers every later question.
            if (answer != IDYES && answer != IDNO)
                YesToAllAddId = true;
        }
        if (answer != IDNO) {
            QString newId = QFileInfo(path).fileName();
            newId.chop(4);
            // Stored in the file only for a user module; a published module
            // gets the same id at every start. Its settings are those of the
            // id it now goes by.
            md->SetModuleID(newId, false);
            md->ReloadDisplaySettings();
        }
    }

    // Reading plans are left out even where they pass as dictionaries. The status line is shown
    // first, since the index is built before loading goes on.
    if (dynamic_cast<TqVDictionary*>(md.get()) && !dynamic_cast<TReadingPlan*>(md.get())
        && ShouldCreateSubjectWordIndex(*md)) {
        Status(u"rc_bookview_buildwordindex"_s, md->Abbrev());
        CreateSubjectWordIndex(*md);
    }

    // Strong's flags, worked out once and stored.
    if (md->GetAttribute(u"strong"_s) == u"1"_s && sql_column_exists(md->Db(), u"topics_wordindex"_s, u"word"_s)) {
        const auto isSet = [](const QString& v) { return v == u"1"_s || v == u"0"_s; };
        // The check runs only while neither flag holds "0" or "1"; a single stored flag is enough
        // to skip it. Storing "0" matters as much as "1", because it keeps a module without such
        // words from being searched at every start.
        if (!isSet(md->GetAttribute(u"strong.h"_s)) && !isSet(md->GetAttribute(u"strong.g"_s))) {
            Status(u"rc_bookview_checkindexforstrongs"_s, md->Abbrev());
            const auto has = [&](const QString& pattern) {
                // One matching row is enough, so the statement is stepped once. The pattern
                // h[0-9]* accepts "h7225" but not "hand", and GLOB respects case, so "H7225" does
                // not match.
                TSQLStatement st(md->Db(), u"select word from topics_wordindex where word glob ?1"_s);
                st.Bind(1, pattern);
                return st.Next();
            };
            const QString h = has(u"h[0-9]*"_s) ? u"1"_s : u"0"_s;
            const QString g = has(u"g[0-9]*"_s) ? u"1"_s : u"0"_s;
            // A file that refuses the rows is checked again at the next start.
            md->SetProp(u"strong.h"_s, h);
            md->SetConfigValue(u"strong.h"_s, h);
            md->SetProp(u"strong.g"_s, g);
            md->SetConfigValue(u"strong.g"_s, g);
        }
    }

    // Templates are kept apart from the ordinary modules: they skip Place, so they get no entry in
    // the id table, and GetModule and Modules do not return them.
    if (dynamic_cast<TReadingPlan*>(md.get()) && md->GetAttribute(u"template"_s) == u"1"_s) {
        FRPTplModules.push_back(std::move(md));
        return;
    }
    // The plain pointer is taken before ownership moves into the list. It stays valid afterwards,
    // because the list holds pointers and growing it does not move the module itself.
    TModule* placed = md.get();
    Place(std::move(md));
    if (placed->ModuleID() == QLatin1String(kMyFootnotesModuleId))
        if (auto* cmt = dynamic_cast<TCommentary*>(placed))
            FFootnotesCmt = cmt;
}

void TModuleManager::Status(const QString& key, const QString& abbrev) const
{
    if (!FStatus)
        return;
    QString a = abbrev;
    // A single ampersand commonly marks an access key in captions, so it is doubled to be shown as
    // itself: "A&B" becomes "A&&B".
    a.replace(u"&"_s, u"&&"_s);
    FStatus(GlobalUtils::FormatSafe(_rcw(key), {a}));
}

// The common way into the list for loaded and newly added modules. It sets the back pointer and
// enters the id, but does not sort; the caller sorts when it has finished adding.
void TModuleManager::Place(std::unique_ptr<TModule> md)
{
    md->FManager = this;
    TModule* m = md.get();
    FModules.push_back(std::move(md));
    EnterId(m);
}

void TModuleManager::SortModules() { std::stable_sort(FModules.begin(), FModules.end(), AbbrevLess); }

void TModuleManager::EnterId(TModule* md)
{
    // The first module entered under an id keeps the entry. A later one with the same id stays in
    // FModules and takes over only when DropId releases the id.
    const QString key = IdKey(md->ModuleID());
    if (!FModulesIDsList.contains(key))
        FModulesIDsList.insert(key, md);
}

// Releases an id held by the given module and passes it to the first other module in the list that
// bears it. When the entry belongs to a different module, nothing changes, so a duplicate that
// goes away does not take the id from its holder.
void TModuleManager::DropId(TModule* md, const QString& id)
{
    const QString key = IdKey(id);
    const auto it = FModulesIDsList.constFind(key);
    if (it == FModulesIDsList.cend() || it.value() != md)
        return;
    FModulesIDsList.erase(it);
    for (const auto& other : FModules) {
        if (other.get() != md && IdKey(other->ModuleID()) == key) {
            FModulesIDsList.insert(key, other.get());
            break;
        }
    }
}

void TModuleManager::WriteKnownModulesList() const
{
    QStringList lines{u"abbrev,title,path,id,user,vermajor,verminor,enctypred,compressed,contenttype,descr,r2l,author"_s};
    for (const auto& m : FModules) {
        // The values must stay in the order of the column names in the first line, 13 of each; a
        // new column has to be added in both places.
        const QStringList values{m->Abbrev(),
                                 m->Title(),
                                 m->DbPath(),
                                 m->ModuleID(),
                                 YN(m->GetIsUserModule()),
                                 QString::number(m->VersionMajor()),
                                 QString::number(m->VersionMinor()),
                                 u"N"_s,
                                 YN(m->Compressed()),
                                 m->ContentType(),
                                 m->Description(),
                                 YN(m->GetR2L()),
                                 m->GetAuthor()};
        QStringList cells;
        for (const QString& v : values)
            cells.append(CsvValue(v));
        lines.append(cells.join(u','));
    }
    FileCache::WriteUtf8Lines(KnownModulesListPath(), lines);
}

void TModuleManager::WriteCache() const
{
    QStringList lines;
    // Only the modules in the main list are written. Reading plan templates and modules awaiting
    // deletion leave no section in the cache.
    for (const auto& m : FModules)
        FileCache::AppendSection(lines, m->DbPath(), m->Props());
    FileCache::WriteUtf8Lines(CacheFilePath(), lines);
}

// ---- Duplicate ids ----

void TModuleManager::dupModuleIDs()
{
    // The old report goes first, and a new one is written only if this run finds duplicates to
    // list, so the report does not outlast the duplicates it names.
    QFile::remove(DuplicatesReportPath());
    ConfEnsureBool(u"ignore.duplicate.book.id"_s);
    const bool ignore = ConfBool(u"ignore.duplicate.book.id"_s, false);
    const bool display = ConfBool(u"display.duplicate.id.in.abbrev"_s, false);

    QStringList report;
    bool shown = false;
    const auto addLine = [&](const TModule* m) {
        const QString line = u"title: "_s + m->Title() + u" | id: "_s + m->ModuleID() + u" | path: "_s + m->DbPath();
        // The same module can come up twice in one run, once as the partner and once in its own
        // turn; the line is listed once.
        if (!report.contains(line))
            report.append(line);
    };
    // Duplicate marks on abbreviations are for this run only: they are made
    // again at every start, and two modules of one id share one settings
    // section, where a stored mark would show one module's abbreviation on
    // the other.
    const auto markAbbrev = [](TModule* m) {
        if (!m->Abbrev().contains(kDupMarker))
            m->SetDisplayAbbrev(m->Abbrev() + kDupMarker);
    };
    // The settings section of the shared id stays with the module that keeps
    // the id; the renamed one reads the section of its new id.
    const auto renameTo = [](TModule* m, const QString& id) {
        m->SetModuleID(id, false);
        m->ReloadDisplaySettings();
    };
    const auto rename = [&](TModule* m) {
        // The number is derived from the path through DuplicateIdNumber and not from the position
        // in the list.
        renameTo(m, m->ModuleID() + kDupMarker + QString::number(TVolumeManager::DuplicateIdNumber(m->DbPath())));
    };

    // Each module is cleaned of its marks and then compared with all the others. Take an official
    // module at position 0 and a user module of the same id at 1: the first turn renames the user
    // module, the second restores its id, finds the official one again and renames it once more.
    // The marks of a module later in the list are therefore not final until its own turn.
    for (size_t jx = 0; jx < FModules.size(); ++jx) {
        TModule* j = FModules[jx].get();
        // Undo the marks of an earlier run (or of this one, for a module
        // renamed as the partner of one before it); they are made again.
        if (j->ModuleID().contains(kDupMarker))
            renameTo(j, CutAtMarker(j->ModuleID(), kDupMarker));
        if (j->Abbrev().contains(kDupMarker))
            j->SetDisplayAbbrev(CutAtMarker(j->Abbrev(), kDupMarker));
        // With duplicates ignored, the loop still runs through all modules to remove marks left on
        // them, but makes no new ones.
        if (ignore)
            continue;

        TModule* k = nullptr;
        for (const auto& other : FModules) {
            if (other.get() != j && other->ModuleID() == j->ModuleID()) {
                k = other.get();
                break;
            }
        }
        if (!k)
            continue;

        // In this mode the ids stay equal and only the abbreviations are marked. The message is
        // shown once per run, however many duplicates there are.
        if (display) {
            if (!shown) {
                shown = true;
                NotifyUser(_rcw(u"rc_msg_duplicate_book_id"_s));
            }
            addLine(j);
            markAbbrev(k);
            markAbbrev(j);
            continue;
        }
        // Abbreviations are compared once the renamed module shows its own.
        if (IsOfficialMod(k->GetCreator())) {
            rename(j);
            addLine(j);
            if (k->Abbrev() == j->Abbrev())
                markAbbrev(j);
        } else if (IsOfficialMod(j->GetCreator())) {
            rename(k);
            addLine(k);
            if (k->Abbrev() == j->Abbrev())
                markAbbrev(k);
        } else {
            // Neither is official, so the current one is renamed and its partner keeps the id for
            // now. With three such modules A, B and C in this order, A gives way to B, then B to
            // C, and C ends up with the plain id.
            rename(j);
            addLine(k);
            addLine(j);
            if (k->Abbrev() == j->Abbrev()) {
                markAbbrev(k);
                markAbbrev(j);
            }
        }
    }
    if (!report.isEmpty())
        FileCache::WriteUtf8Lines(DuplicatesReportPath(), report);
}

// Gives the plain id to the chosen module and renames the others that share it. Modules are
// matched by the part of the id before the duplicate mark, so those renamed by dupModuleIDs are
// found too. The result is false only for a null module or one not in the list.
bool TModuleManager::OriginalModID(TModule* OrigMod, TModules& ChangedMods)
{
    if (!OrigMod || !Exists(OrigMod))
        return false;
    // Every module of the id, whichever of them holds it now.
    const QString base = CutAtMarker(OrigMod->ModuleID(), kDupMarker);
    TModules family;
    for (const auto& m : FModules)
        if (CutAtMarker(m->ModuleID(), kDupMarker) == base)
            family.append(m.get());
    // Added to whatever the caller's list already holds. The chosen module is among them, not just
    // the renamed ones.
    ChangedMods += family;
    // The others first: the settings section of the id moves on with the
    // module that held it before the original takes the id.
    for (TModule* m : std::as_const(family)) {
        if (m == OrigMod)
            continue;
        m->SetModuleID(base + kUserDupMarker + QString::number(TVolumeManager::DuplicateIdNumber(m->DbPath())));
        m->SetDisplayAbbrev(CutAtMarker(m->Abbrev(), kDupMarker));
    }
    OrigMod->SetModuleID(base);
    OrigMod->SetDisplayAbbrev(CutAtMarker(OrigMod->Abbrev(), kDupMarker));
    return !family.isEmpty();
}

// ---- The module list ----

TModule* TModuleManager::Get(int Index) const
{
    // A wrong index raises an exception instead of giving null, so callers need no null check.
    if (Index < 0 || Index >= GetCount())
        throw EListError(u"List index out of bounds (%1)"_s.arg(Index));
    return FModules[size_t(Index)].get();
}

// The list is a snapshot of plain pointers. The manager still owns the modules, and a pointer in
// it goes stale once DeleteModule frees its module.
TModules TModuleManager::Modules() const
{
    TModules list;
    list.reserve(qsizetype(FModules.size()));
    for (const auto& m : FModules)
        list.append(m.get());
    return list;
}

TModules TModuleManager::RPTplModules() const
{
    TModules list;
    for (const auto& m : FRPTplModules)
        list.append(m.get());
    return list;
}

void TModuleManager::AddNewModule(std::unique_ptr<TModule> md)
{
    if (!md)
        return;
    Place(std::move(md));
    // Sorting may shift other modules, so an index obtained before this call may now lead Get to a
    // different one.
    SortModules();
}

// Compares addresses only and does not look into md. Templates and modules already handed to
// WillDeleteModule count as not existing.
bool TModuleManager::Exists(const TModule* md) const
{
    return std::any_of(FModules.cbegin(), FModules.cend(), [md](const auto& m) { return m.get() == md; });
}

// First half of a two-step deletion: the module leaves the list and the id table at once but stays
// alive in FPendingDelete, so pointers to it still work until DeleteModule or the destructor frees
// it.
void TModuleManager::WillDeleteModule(TModule* md)
{
    const auto it = std::find_if(FModules.begin(), FModules.end(), [md](const auto& m) { return m.get() == md; });
    if (it == FModules.end())
        return;
    // Must come before the move below: DropId looks into every entry of FModules, and the
    // moved-from entry would be a null pointer.
    DropId(md, md->ModuleID());
    md->FManager = nullptr;
    FPendingDelete.push_back(std::move(*it));
    FModules.erase(it);
}

// Frees the module and deletes its file, with or without an earlier WillDeleteModule. The result
// is that of the file deletion, so false can also mean that the module is gone from memory while
// its file remains.
bool TModuleManager::DeleteModule(TModule* md)
{
    if (!md)
        return false;
    std::unique_ptr<TModule> owned;
    const auto takeFrom = [&](std::vector<std::unique_ptr<TModule>>& list) {
        const auto it = std::find_if(list.begin(), list.end(), [md](const auto& m) { return m.get() == md; });
        if (it == list.end())
            return false;
        owned = std::move(*it);
        list.erase(it);
        return true;
    };
    if (!takeFrom(FPendingDelete)) {
        if (takeFrom(FModules))
            DropId(md, md->ModuleID());
        else if (!takeFrom(FRPTplModules))
            return false;
    }
    if (FFootnotesCmt == md)
        FFootnotesCmt = nullptr;
    // The path is copied while the module exists. The module is then freed before the file is
    // removed, because its open connection would block the deletion on Windows.
    const QString path = owned->DbPath();
    owned.reset();
    return QFile::remove(path);
}

// To be called after the module has taken its new id: the old one is passed to another bearer, if
// there is one, and the entry is then made from the id the module reports now. A module outside
// the main list is not entered.
void TModuleManager::ChangeIDsinFModulesIDsList(const QString& OldId, TModule* md)
{
    if (!md)
        return;
    DropId(md, OldId);
    if (Exists(md))
        EnterId(md);
}

QString TModuleManager::GetUniqueAbbrev(const QString& Abbrev) const
{
    const auto taken = [this](const QString& a) {
        return std::any_of(FModules.cbegin(), FModules.cend(), [&a](const auto& m) { return m->Abbrev() == a; });
    };
    if (!taken(Abbrev))
        return Abbrev;
    // Counts up from 1 until an abbreviation is free: if "Notes" and "Notes 1" are taken, the
    // answer is "Notes 2". The comparison respects case.
    for (int n = 1;; ++n) {
        const QString candidate = u"%1 %2"_s.arg(Abbrev).arg(n);
        if (!taken(candidate))
            return candidate;
    }
}

// ---- Look-ups ----

TModule* TModuleManager::GetModule(const QString& ModuleID, TModType typ, bool hiddenAlso) const
{
    if (ModuleID.isEmpty())
        return nullptr;
    const auto kindOk = [typ](const TModule* m) { return typ == mtNone || m->GetModType() == typ; };
    if (hiddenAlso) {
        for (TqVDictionary* m : FMemModules)
            if (kindOk(m) && m->ModuleID().compare(ModuleID, Qt::CaseInsensitive) == 0)
                return m;
    }
    if (TModule* m = FModulesIDsList.value(IdKey(ModuleID)); m && kindOk(m))
        return m;
    for (const auto& m : FModules) {
        if (!kindOk(m.get()))
            continue;
        // Lets a module be found without the last part of its id: "notes" finds "Notes.cmt", since
        // the text before the last dot is compared without regard to case. An id without a dot is
        // compared whole.
        const QString& id = m->ModuleID();
        const qsizetype dot = id.lastIndexOf(u'.');
        if (QStringView(id).left(dot < 0 ? id.size() : dot).compare(ModuleID, Qt::CaseInsensitive) == 0)
            return m.get();
    }
    return nullptr;
}

TModules TModuleManager::GetModules(const QString& ModuleIDs, TModType typ, QChar delimeter) const
{
    TModules result;
    // No ids means every module of the type, in list order. With ids given, the result follows
    // their order and leaves out those not found.
    if (ModuleIDs.isEmpty()) {
        for (const auto& m : FModules)
            if (typ == mtNone || m->GetModType() == typ)
                result.append(m.get());
        return result;
    }
    for (const QString& id : ModuleIDs.split(delimeter, Qt::SkipEmptyParts))
        if (TModule* m = GetModule(id, typ, false))
            result.append(m);
    return result;
}

TModules TModuleManager::GetModulesWithVerseSync() const
{
    TModules result;
    for (const auto& m : FModules)
        if (m->IsVerseSync())
            result.append(m.get());
    return result;
}

TModule* TModuleManager::GetModuleFromPath(const QString& Path) const
{
    for (const auto& m : FModules)
        if (m->DbPath().compare(Path, Qt::CaseInsensitive) == 0)
            return m.get();
    return nullptr;
}

TModules TModuleManager::NewModulesOf(const TModules& list) const
{
    TModules result;
    QStringList lines;
    // Without a readable list nothing is reported as new; otherwise a first start would announce
    // every module.
    if (!QFileInfo::exists(ModuleListPath()) || !FileCache::ReadUtf8Lines(ModuleListPath(), lines))
        return result;
    QSet<QString> known;
    for (const QString& l : std::as_const(lines))
        known.insert(IdKey(l));
    for (TModule* m : list)
        if (!known.contains(IdKey(m->ModuleID())))
            result.append(m);
    return result;
}

QStringList TModuleManager::ModuleListIds() const
{
    QStringList ids;
    for (const auto& m : FModules)
        ids.append(m->ModuleID());
    // Templates share the stored list with the ordinary modules, so that GetNewRPTplModules can
    // compare against the same file.
    for (const auto& m : FRPTplModules)
        ids.append(m->ModuleID());
    return ids;
}

void TModuleManager::SaveModuleListToCacheFile() const
{
    try {
        const QStringList ids = ModuleListIds();
        const QString path = ModuleListPath();
        // Most closes find the list as the start left it: no write, and no
        // wait for the disk at the close.
        QStringList stored;
        // The comparison includes the order, so a changed sort order alone causes a new write.
        if (QFileInfo(path).isFile() && FileCache::ReadUtf8Lines(path, stored) && stored == ids)
            return;
        // The old list goes first: a write that fails leaves no list, so
        // the next start reports no module as new rather than wrong ones.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw EQvException(u"the old list cannot be deleted"_s);
        if (!FileCache::WriteUtf8Lines(path, ids))
            throw EQvException(u"the list cannot be written"_s);
    } catch (const std::exception& e) {
        // Closing goes on: the list only tells the next start which modules
        // are new.
        debug(u"module.list not written: "_s + QString::fromUtf8(e.what()));
    }
}

TModules TModuleManager::GetNewModules() const { return NewModulesOf(Modules()); }
TModules TModuleManager::GetNewRPTplModules() const { return NewModulesOf(RPTplModules()); }

// ---- Word-study dictionaries ----

TqVDictionary* TModuleManager::GetAMorphModule(const QString& section) const
{
    const QString sec = section.isEmpty() ? kGeneral : section;
    // The configured dictionary wins. If its id finds nothing, or a module that is no dictionary,
    // the cast gives null and the first one in the list marked for morphology is taken.
    if (auto* d = dynamic_cast<TqVDictionary*>(GetModule(ConfString(sec, u"dbv.morph.dct"_s, QString()))))
        return d;
    for (const auto& m : FModules)
        if (auto* d = dynamic_cast<TqVDictionary*>(m.get()); d && d->IsMorphs())
            return d;
    return nullptr;
}

// Tries the configured dictionary first: the key for the language, then the common key, then a
// built-in default. After that it searches the list, preferring a dictionary of both languages,
// then one of the wanted language, then the first Strong's dictionary at all.
TqVDictionary* TModuleManager::FindStrongs(const QString& section, const QString& key) const
{
    const QString sec = section.isEmpty() ? kGeneral : section;
    const QString base = ConfString(sec, u"dbv.strongs.dct"_s, u"[strong]"_s);
    if (auto* d = dynamic_cast<TqVDictionary*>(GetModule(ConfString(sec, key, base))))
        return d;
    // Without a dictionary of both testaments, one of the number's own
    // language: Greek and Hebrew often come as separate dictionaries, and the
    // first of them would leave every number of the other language unfound.
    const QString letter = key == u"dbv.strongs.h.dct"_s ? u"h"_s : u"g"_s;
    TqVDictionary* fallback = nullptr;
    TqVDictionary* ofLanguage = nullptr;
    for (const auto& m : FModules) {
        auto* d = dynamic_cast<TqVDictionary*>(m.get());
        if (!d || !d->IsStrongs())
            continue;
        if (!fallback)
            fallback = d;
        // The topics g1 and h1 serve as samples of the two languages. Suppose a Greek-only
        // dictionary comes first and a Hebrew-only one second: a search for Hebrew notes the first
        // as the fallback and the second as the language match, and returns the second.
        const bool hasG = HasTopic(*d, u"g1"_s);
        const bool hasH = HasTopic(*d, u"h1"_s);
        if (hasG && hasH) {
            // Only a dictionary of both languages is written to the settings. The weaker choices
            // are not stored, so a better dictionary added later can still be found.
            ConfWrite(u"dbv.strongs.dct"_s, d->ModuleID());
            ConfWrite(key, d->ModuleID());
            return d;
        }
        if (!ofLanguage && (letter == u"h"_s ? hasH : hasG))
            ofLanguage = d;
    }
    return ofLanguage ? ofLanguage : fallback;
}

TqVDictionary* TModuleManager::GetAStrongsHModule(const QString& section) const
{
    return FindStrongs(section, u"dbv.strongs.h.dct"_s);
}

TqVDictionary* TModuleManager::GetAStrongsGModule(const QString& section) const
{
    return FindStrongs(section, u"dbv.strongs.g.dct"_s);
}

TqVDictionary* TModuleManager::FindByFlags(const QString& section, const QString& baseKey, const QString& baseDefault,
                                           const QString& key, const QStringList& flags) const
{
    const QString sec = section.isEmpty() ? kGeneral : section;
    const QString base = ConfString(sec, baseKey, baseDefault);
    if (auto* d = dynamic_cast<TqVDictionary*>(GetModule(ConfString(sec, key, base))))
        return d;
    // The dictionaries the Bible view options offer for that purpose.
    for (const auto& m : FModules) {
        auto* d = dynamic_cast<TqVDictionary*>(m.get());
        if (!d)
            continue;
        // One flag set to "1" is enough, and the first such dictionary in list order is taken. It
        // is stored under the specific key, and the common key stays as it is.
        if (std::any_of(flags.cbegin(), flags.cend(), [d](const QString& f) { return d->GetAttribute(f) == u"1"_s; })) {
            ConfWrite(key, d->ModuleID());
            return d;
        }
    }
    return nullptr;
}

TqVDictionary* TModuleManager::GetALemmaHModule(const QString& section) const
{
    // The flag strong.h accepted here is among those LoadModuleFile works out from the word index,
    // so a dictionary without a lemma flag can still qualify.
    return FindByFlags(section, u"dbv.lemma.dct"_s, u"[lemma]"_s, u"dbv.lemma.h.dct"_s, {u"strong.h"_s, u"lemma.h"_s});
}

TqVDictionary* TModuleManager::GetALemmaGModule(const QString& section) const
{
    return FindByFlags(section, u"dbv.lemma.dct"_s, u"[lemma]"_s, u"dbv.lemma.g.dct"_s, {u"strong.g"_s, u"lemma.g"_s});
}

TqVDictionary* TModuleManager::GetAGlossHModule(const QString& section) const
{
    // The general gloss flag is accepted for either language, so one dictionary can serve both the
    // Hebrew and the Greek look-up.
    return FindByFlags(section, u"dbv.origgloss.dct"_s, u"[origgloss]"_s, u"dbv.origgloss.h.dct"_s,
                       {u"gloss.h"_s, u"gloss"_s});
}

TqVDictionary* TModuleManager::GetAGlossGModule(const QString& section) const
{
    return FindByFlags(section, u"dbv.origgloss.dct"_s, u"[origgloss]"_s, u"dbv.origgloss.g.dct"_s,
                       {u"gloss.g"_s, u"gloss"_s});
}

// ---- In-memory dictionaries ----

void TModuleManager::AddMemModule(TqVDictionary* md)
{
    if (md && !FMemModules.contains(md))
        FMemModules.append(md);
}

void TModuleManager::RemoveMemModule(TqVDictionary* md) { FMemModules.removeAll(md); }

// ---- Index-error list ----
//
// One line per module file: computer|path|ERRCnt|VersionMajor|VersionMinor|
// IDXVer|IDXRefVer. Records of other computers (a portable copy moves
// between them) are kept as they are.

void TModuleManager::LoadIdxErrList()
{
    // SaveIdxErrList takes the same lock again while it is held here, as it also is in several
    // methods below, so the mutex has to be a recursive one.
    QMutexLocker lock(&FIdxErrLock);
    IdxErrList.clear();
    if (!QFileInfo::exists(FIdxErrListPath))
        return;
    QStringList lines;
    const bool read = FileCache::ReadUtf8Lines(FIdxErrListPath, lines);
    // Zero characters are removed before trimming, so a file holding nothing but zero bytes counts
    // as blank. Such a file, like an unreadable one, is replaced by an empty list.
    const bool allBlank = !lines.isEmpty() && std::all_of(lines.cbegin(), lines.cend(), [](QString l) {
        return l.remove(QChar(0)).trimmed().isEmpty();
    });
    if (!read || allBlank) {
        QFile::remove(FIdxErrListPath);
        SaveIdxErrList();
        return;
    }
    bool removed = false;
    // Read from the end, so that of several lines for one path the last one is kept.
    for (qsizetype i = lines.size(); i-- > 0;) {
        const QStringList parts = lines[i].split(u'|');
        // A line needs exactly 7 parts: the computer, the path and five numbers. From
        // PC1|D:/Notes.cmt.qvm|2|1|0|3|1 come 2 errors, module version 1.0 and the index versions
        // 3 and 1. Other lines are dropped, and the file is rewritten without them.
        if (parts.size() != 7) {
            removed = true;
            continue;
        }
        int n[5];
        bool ok = true;
        // Stops at the first part that is not a number. The rest of the array is then unset, and
        // the line is skipped before anything reads it.
        for (int p = 0; p < 5 && ok; ++p)
            n[p] = parts[p + 2].toInt(&ok);
        if (!ok) {
            removed = true;
            continue;
        }
        if (!IdxErrList.contains(parts[1]))
            IdxErrList.insert(parts[1], TIdxErrInfo(n[0], n[1], n[2], n[3], n[4], parts[0]));
    }
    if (removed)
        SaveIdxErrList();
}

void TModuleManager::SaveIdxErrList()
{
    QMutexLocker lock(&FIdxErrLock);
    QStringList lines;
    for (auto it = IdxErrList.cbegin(); it != IdxErrList.cend(); ++it) {
        const TIdxErrInfo& r = it.value();
        lines.append(u"%1|%2|%3|%4|%5|%6|%7"_s.arg(r.ComputerName, it.key())
                         .arg(r.ERRCnt)
                         .arg(r.VersionMajor)
                         .arg(r.VersionMinor)
                         .arg(r.IDXVer)
                         .arg(r.IDXRefVer));
    }
    FileCache::WriteUtf8Lines(FIdxErrListPath, lines);
}

void TModuleManager::IdxErrIncrease(const QString& sFile, int CurVersionMajor, int CurVersionMinor, int CurIDXVer,
                                    int CurIDXRefVer)
{
    QMutexLocker lock(&FIdxErrLock);
    const QString computer = GetCurrentComputerName();
    auto it = IdxErrList.find(sFile);
    if (it == IdxErrList.end()) {
        IdxErrList.insert(sFile, TIdxErrInfo(1, CurVersionMajor, CurVersionMinor, CurIDXVer, CurIDXRefVer, computer));
    } else if (it->ComputerName == computer) {
        TIdxErrInfo& r = it.value();
        if (r.VersionMajor == CurVersionMajor && r.VersionMinor == CurVersionMinor && r.IDXVer == CurIDXVer
            && r.IDXRefVer == CurIDXRefVer) {
            ++r.ERRCnt;
        } else {
            r = TIdxErrInfo(1, CurVersionMajor, CurVersionMinor, CurIDXVer, CurIDXRefVer, computer);
        }
    }
    SaveIdxErrList();
}

// Not a pure query: a record made for other versions is removed, and the file is saved, before 0
// is returned. A record of another computer also gives 0 but is kept.
int TModuleManager::GetIdxErrCount(const QString& sFile, int CurVersionMajor, int CurVersionMinor, int CurIDXVer,
                                   int CurIDXRefVer)
{
    QMutexLocker lock(&FIdxErrLock);
    const auto it = IdxErrList.constFind(sFile);
    if (it == IdxErrList.cend() || it->ComputerName != GetCurrentComputerName())
        return 0;
    const TIdxErrInfo& r = it.value();
    if (r.VersionMajor == CurVersionMajor && r.VersionMinor == CurVersionMinor && r.IDXVer == CurIDXVer
        && r.IDXRefVer == CurIDXRefVer)
        return r.ERRCnt;
    // The module or the index changed since: the old failures say nothing.
    IdxErrList.remove(sFile);
    SaveIdxErrList();
    return 0;
}

bool TModuleManager::HasTooManyIdxErrs(const QString& sFile, int CurVersionMajor, int CurVersionMinor, int CurIDXVer,
                                       int CurIDXRefVer)
{
    QMutexLocker lock(&FIdxErrLock);
    if (IdxErrList.isEmpty())
        return false;
    // With the default limit of 5, four recorded failures still allow another attempt and the
    // fifth stops it.
    return GetIdxErrCount(sFile, CurVersionMajor, CurVersionMinor, CurIDXVer, CurIDXRefVer)
           >= _confInt(u"max.idx.errors"_s, kGeneral, 5);
}

int TModuleManager::GetIdxErrListCnt() const
{
    QMutexLocker lock(&FIdxErrLock);
    return int(IdxErrList.size());
}

// Clears the records of all computers, not just this one, and removes the file with them.
void TModuleManager::ResetIdxErrList()
{
    QMutexLocker lock(&FIdxErrLock);
    IdxErrList.clear();
    QFile::remove(FIdxErrListPath);
}

void TModuleManager::DeleteNonExistingIdxErrEntries()
{
    QMutexLocker lock(&FIdxErrLock);
    if (IdxErrList.isEmpty())
        return;
    const QString computer = GetCurrentComputerName();
    for (auto it = IdxErrList.begin(); it != IdxErrList.end();) {
        // Only this computer's records are judged, since a path recorded elsewhere need not exist
        // here. The iterator returned by erase continues the loop, because the old one is no
        // longer valid.
        if (it->ComputerName == computer && !QFileInfo::exists(it.key()))
            it = IdxErrList.erase(it);
        else
            ++it;
    }
    SaveIdxErrList();
}

// Returns a copy made under the lock, so the caller can go through it while indexing changes the
// list.
QMap<QString, TIdxErrInfo> TModuleManager::IdxErrRecords() const
{
    QMutexLocker lock(&FIdxErrLock);
    return IdxErrList;
}
