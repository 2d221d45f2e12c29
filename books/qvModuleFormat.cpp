// The book-module file format: kinds, DDL, config keys, creation and the
// module-file check.
//
// Creation. A new file must never be seen half made: the loader scans
// folders for "*.qvm", and a reader's module that exists without its config
// rows would be skipped or, worse, opened with the wrong kind. So the file is
// made under a hidden name that does not end in ".qvm" ("." + name + "." +
// random + ".part") in the target folder, which keeps the final rename on one
// file system and therefore atomic. The temporary file is created
// exclusively (O_EXCL) with the usual permissions and handed to SQLite
// empty, which SQLite accepts as a new database. Tables and config rows go
// in in one transaction under "synchronous=full", the connection is closed
// (so no journal is left under the temporary name), and the rename refuses
// to replace a file that appeared meanwhile. Any failure closes the
// connection, which rolls an open transaction back, and removes the
// temporary file with any journal beside it.
//
// The config rows of a general book and of media are written with their
// final type and id straight away, in the rows' places of a new dictionary:
// the file never passes through a dictionary state that a crash could leave
// behind.

#include "qvModuleFormat.h"

#include "qvSQLite3.h"
#include "qvSystem.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sqlite3.h>

#include <array>
#include <utility>

namespace {

using namespace Qt::StringLiterals;

constexpr std::array<TModuleKindInfo, 5> kKinds{{
    {TModuleKind::Dictionary, ".dct.qvm", "1", "ud_", "Dct"},
    {TModuleKind::Commentary, ".cmt.qvm", "2", "uc_", "Cmt"},
    {TModuleKind::GeneralBook, ".gbk.qvm", "3", "ug_", "Book"},
    {TModuleKind::Media, ".map.qvm", "4", "um_", "Media"},
    {TModuleKind::ReadingPlan, ".rdp.qvm", "5", "", "Plan"},
}};

// ---- Creation scripts ----

// Dictionaries, general books and media share one layout. The subject index
// and the two full-text tables are made here too, empty; later work fills
// them and records their versions.
constexpr std::array<const char*, 8> kTopicModuleScript{
    kSqlCreateTopics,          kSqlCreateTopicsRelOrderIndex,      kSqlCreateContent,
    kSqlCreateConfig,          kSqlCreateTopicsWordIndex,          kSqlCreateTopicsWordIndexWordIndex,
    kSqlCreateContentSearch,   kSqlCreateBibleLinkSearch,
};

constexpr std::array<const char*, 7> kCommentaryScript{
    kSqlCreateBibleRefs, kSqlCreateBibleRefsIndex, kSqlCreateBibleRefsBiCiIndex, kSqlCreateContent,
    kSqlCreateConfig,    kSqlCreateContentSearch,  kSqlCreateBibleLinkSearch,
};

constexpr std::array<const char*, 1> kPlanScript{kSqlCreatePlanTables};

// ---- Config keys ----

using T = TConfigValueType;

// Every key of a module's config, with what a missing row means.
constexpr TConfigKey kConfigKeys[] = {
    // -- Identity and storage --
    // Identity of the module everywhere in the program; missing: the file
    // name without its last extension.
    {"id", T::ModuleId, "", ckfDerivedDefault},
    // Kind: 1 dictionary, 2 commentary, 3 general book, 4 media, 5 reading
    // plan; missing or any other value: the file is not opened.
    {"type", T::ModuleKind, "", ckfNone},
    // "1": the reader's own module, editable, its settings go to the file.
    {"user", T::Flag, "0", ckfNone},
    // Oldest program version that may open the file; a newer one makes the
    // loader skip it. A user module is raised to at least 7.0.0.1535.
    {"requires", T::ProgramVersion, kDefaultRequiresVersion, ckfNone},
    // "1" in new files; no behaviour depends on it.
    {"schema.version", T::Integer, "0", ckfNone},
    // Read at opening ("1" = detect verse references); nothing depends on it.
    {"auto.detect.vrefs", T::Flag, "", ckfNone},
    // Read at opening; nothing depends on them.
    {"toc", T::Text, "", ckfNone},
    {"codepage", T::Text, "", ckfNone},
    // The module's own version (module lists, updates).
    {"version.major", T::Integer, "0", ckfNone},
    {"version.minor", T::Integer, "0", ckfNone},
    // Reading plans: date of creation or of the last restart.
    {"create.date", T::IsoDate, "", ckfNone},
    // Content type of every topic whose own content_type is NULL.
    {"content.type", T::ContentType, "rtf", ckfNone},
    // content.data and content_orig.data hold compressed blobs.
    {"compressed", T::Flag, "0", ckfNone},
    // content_search.data and bible_link_search.data hold compressed blobs;
    // missing: the same as `compressed`.
    {"compressed.search.data", T::Flag, "", ckfDerivedDefault},
    // Keep the fonts of preserve.fonts.list when topics are shown (blanks
    // around the value are trimmed).
    {"preserve.fonts", T::Flag, "0", ckfNone},
    // Fonts that rendering keeps unchanged.
    {"preserve.fonts.list", T::FontNameList, "", ckfNone},
    // Module-cache values the loader merges into the properties.
    {"_cache.embedded.fonts", T::Text, "", ckfNotInFile},
    {"_cache.file.age", T::Text, "", ckfNotInFile},
    {"_cache.file.size", T::Text, "", ckfNotInFile},

    // -- Titles and description --
    // Title; missing: derived from the file name.
    {"title", T::Text, "", ckfDerivedDefault},
    // Short name in tabs and lists; missing: the title.
    {"abbrev", T::Text, "", ckfDerivedDefault | ckfIniForPublished},
    {"title.english", T::Text, "", ckfNone},
    // One-line description.
    {"description", T::Text, "", ckfNone},
    // About text of the module.
    {"about", T::Text, "", ckfNone},
    // Language of the module text.
    {"lang", T::LanguageCode, "", ckfNone},
    // Descriptive properties of the module properties dialog; author,
    // publish.date, categories and keywords also show in the module's tip.
    {"author", T::Text, "", ckfNone},
    {"creator", T::Text, "", ckfNone},
    {"contributors", T::Text, "", ckfNone},
    {"publisher", T::Text, "", ckfNone},
    {"isbn", T::Text, "", ckfNone},
    {"source", T::Text, "", ckfNone},
    {"status", T::Text, "", ckfNone},
    {"categories", T::Text, "", ckfNone},
    {"keywords", T::Text, "", ckfNone},
    {"publish.date", T::Text, "", ckfNone},
    {"version.date", T::Text, "", ckfNone},
    {"editorial.comments", T::Text, "", ckfNone},

    // -- Display --
    // Right-to-left text.
    {"r2l", T::Flag, "0", ckfNone},
    // No special colouring of Greek and Hebrew text when a topic is prepared
    // for display or indexing.
    {"no.greek.hebrew.color", T::Flag, "0", ckfNone},
    // Bookmark flags are not drawn in this module.
    {"hide.bookmark.flags", T::Flag, "0", ckfNone},
    // "1" show book popups, "0" do not, anything else: the view's default.
    {"show.book.popups", T::TriFlag, "", ckfNone},
    // "0" keeps pictures at their size.
    {"images.allow.autoresize", T::Flag, "1", ckfNone},
    // Font of the topic list; "[hebrew]" / "[greek]" stand for the fonts of
    // font.hebrew.name / font.greek.name in section "general".
    {"subjects.font", T::FontName, "", ckfNone},
    // Font size of the topic list; 0 = default (and deletes the row).
    {"subjects.font.size", T::Integer, "0", ckfNone},
    // The module's CustomSubjectFontUseOnlyIfNeeded property; nothing
    // depends on it.
    {"subject.font.use.only.if.needed", T::Flag, "1", ckfNone},
    // Fonts of Greek and Hebrew runs when a topic is built for display.
    {"build.greek.font", T::FontName, "Gentium", ckfIniForPublished},
    {"build.hebrew.font", T::FontName, "Cardo", ckfIniForPublished},
    // Size adjustments of body text, Greek and Hebrew runs when a topic is
    // built for display.
    {"build.bookview.plus", T::Integer, "0", ckfIniForPublished},
    {"build.greek.plus", T::Integer, "0", ckfIniForPublished},
    {"build.hebrew.plus", T::Integer, "0", ckfIniForPublished},
    // Show topics flagged hidden in topics_flags.
    {"show.hidden.topics", T::Flag, "0", ckfNone},

    // -- Verse keys and devotions --
    // A general book whose rel_refs table links topics to verses.
    {"verse.sync", T::Flag, "0", ckfNone},
    // Verse-synchronised lookup does not fall back to a chapter-level, nor
    // to a book-level record.
    {"no.fallback.to.chapter.comments", T::Flag, "0", ckfNone},
    {"no.fallback.to.book.comments", T::Flag, "0", ckfNone},
    // A devotional book still follows the dictionary word shown elsewhere.
    {"devotion.force.sync", T::Flag, "0", ckfNone},
    // Subject of devotional topics, may hold "%s" and "ampm"/"AMPM";
    // missing: the per-record default.
    {"devotion.subject.format", T::DateFormat, "", ckfDerivedDefault},
    // Words put for "ampm"; missing: the system's morning / evening words.
    {"devotion.time.am", T::Text, "", ckfDerivedDefault},
    {"devotion.time.pm", T::Text, "", ckfDerivedDefault},

    // -- Subject index and full-text search --
    // topics_wordindex keeps the case of subjects.
    {"case.sensitive.word.index", T::Flag, "0", ckfNone},
    // Version of topics_wordindex.
    {"search.topics.index.ver", T::Integer, "0", ckfNone},
    // Never rebuild topics_wordindex automatically.
    {"search.topics.no.autobuild", T::Flag, "0", ckfNone},
    // Versions of content_search and bible_link_search.
    {"search.index.ver", T::Integer, "0", ckfNone},
    {"search.index.ref.ver", T::Integer, "0", ckfNone},

    // -- Dictionary kinds --
    // Strong's-number dictionary; strong.h / strong.g: it holds Hebrew /
    // Greek numbers (the loader fills both in when both are missing).
    {"strong", T::Flag, "0", ckfNone},
    {"strong.h", T::Flag, "", ckfDerivedDefault},
    {"strong.g", T::Flag, "", ckfDerivedDefault},
    // Morphology dictionary.
    {"morph", T::Flag, "0", ckfNone},
    // Lemma and original-language gloss dictionaries, and their Hebrew /
    // Greek parts.
    {"lemma", T::Flag, "0", ckfNone},
    {"lemma.h", T::Flag, "0", ckfNone},
    {"lemma.g", T::Flag, "0", ckfNone},
    {"gloss", T::Flag, "0", ckfNone},
    {"gloss.h", T::Flag, "0", ckfNone},
    {"gloss.g", T::Flag, "0", ckfNone},

    // -- Reading plans --
    // A plan template offered by the plan wizard, not listed as a module.
    {"template", T::Flag, "0", ckfNone},
    // The Bible in which the plan's passages are shown.
    {"def.module.id", T::ModuleId, "", ckfNone},
    // The weekdays on which readings fall.
    {"days.of.week", T::WeekdayDigits, "", ckfNone},
};

// ---- Helpers ----

QString L1(const char* text) { return QString::fromLatin1(text); }

// Statements of this unit are prepared with TSqlStmt::Prepare, which raises
// with the library's message where sql_prepare would answer nullptr, so that
// "not a database" or a missing table is never taken for "no row".

// Runs a statement with text parameters to its end.
void ExecBound(sqlite3* db, const QString& sql, std::initializer_list<QString> values)
{
    TSqlStmt stmt = TSqlStmt::Prepare(db, sql);
    int idx = 0;
    for (const QString& value : values)
        stmt.bind(++idx, value);
    stmt.run();
}

QString TimeStamp(const QDateTime& at) { return at.toString(u"yyyyMMddHHmmss"_s); }

quint32 RandomIdNumber() { return QRandomGenerator::global()->bounded(kModuleIdRandomBound); }

#ifdef QV_FAULT_INJECTION
TFaultSeam<const QString&> g_createFaultSeam;
#endif

void CreateStepDone([[maybe_unused]] const char* step)
{
#ifdef QV_FAULT_INJECTION
    g_createFaultSeam(L1(step));
#endif
}

// The config rows of a new file of the kind, in the order they are written.
QList<std::pair<QString, QString>> NewConfigRows(TModuleKind kind, const TNewModuleTexts& texts, const QString& id)
{
    const TModuleKindInfo* info = ModuleKindInfo(kind);
    Q_ASSERT(info);
    const QString type = L1(info->configType);
    if (kind == TModuleKind::ReadingPlan)
        return {
            {u"title"_s, texts.title},
            {u"description"_s, texts.description},
            {u"abbrev"_s, texts.abbrev},
            {u"type"_s, type},
            {u"user"_s, u"0"_s},
            {u"content.type"_s, texts.contentType},
            {u"preserve.fonts"_s, u"1"_s},
            {u"schema.version"_s, u"1"_s},
            {u"id"_s, id},
            {u"create.date"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
        };
    return {
        {u"title"_s, texts.title},
        {u"description"_s, texts.description},
        {u"about"_s, texts.about},
        {u"type"_s, type},
        {u"user"_s, u"1"_s},
        {u"id"_s, id},
        {u"content.type"_s, texts.contentType},
        {u"preserve.fonts"_s, u"1"_s},
        {u"schema.version"_s, u"1"_s},
    };
}

// Removes a database file left by a failed creation, with whatever journal
// SQLite may have left beside it.
void RemoveDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + L1(suffix));
}

// A new, empty file with a hidden name beside target that no other file had.
QString CreateTemporarySibling(const QString& target)
{
    const QFileInfo fi(target);
    QString lastError;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = fi.absolutePath() + u"/."_s + fi.fileName() + u'.'
            + QString::number(QRandomGenerator::global()->generate(), 16) + u".part"_s;
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return name;
        }
        lastError = file.errorString();
        if (file.exists())
            continue;  // another file holds the name: draw again
        break;
    }
    throw EModuleFormatError(u"Cannot create the module file %1: %2"_s.arg(QDir::toNativeSeparators(target), lastError));
}

[[noreturn]] void RaiseNotModule(const QString& path, const QString& why)
{
    throw EModuleFormatError(u"%1 is not a book module: %2"_s.arg(QDir::toNativeSeparators(path), why));
}

}  // namespace

// ---- Kinds ----

std::span<const TModuleKindInfo> ModuleKinds() { return kKinds; }

const TModuleKindInfo* ModuleKindInfo(TModuleKind kind)
{
    for (const TModuleKindInfo& info : kKinds)
        if (info.kind == kind)
            return &info;
    return nullptr;
}

bool IsModuleFileName(const QString& fileName)
{
    return fileName.endsWith(L1(kModuleFileExtension), Qt::CaseInsensitive);
}

TModuleKind ModuleKindFromFileName(const QString& fileName)
{
    for (const TModuleKindInfo& info : kKinds)
        if (fileName.endsWith(L1(info.fileSuffix), Qt::CaseInsensitive))
            return info.kind;
    return TModuleKind::None;
}

TModuleKind ModuleKindFromConfigType(const QString& typeValue)
{
    // Any decimal integer 1..5, as a value written as a number reads back.
    bool ok = false;
    const int type = typeValue.trimmed().toInt(&ok, 10);
    if (!ok || type < int(TModuleKind::Dictionary) || type > int(TModuleKind::ReadingPlan))
        return TModuleKind::None;
    return TModuleKind(type);
}

std::span<const char* const> ModuleCreateScript(TModuleKind kind)
{
    switch (kind) {
    case TModuleKind::Dictionary:
    case TModuleKind::GeneralBook:
    case TModuleKind::Media:
        return kTopicModuleScript;
    case TModuleKind::Commentary:
        return kCommentaryScript;
    case TModuleKind::ReadingPlan:
        return kPlanScript;
    case TModuleKind::None:
        break;
    }
    return {};
}

QStringList ModuleRequiredTables(TModuleKind kind)
{
    switch (kind) {
    case TModuleKind::Dictionary:
    case TModuleKind::GeneralBook:
    case TModuleKind::Media:
        return {u"config"_s, u"topics"_s, u"content"_s};
    case TModuleKind::Commentary:
        return {u"config"_s, u"bible_refs"_s, u"content"_s};
    case TModuleKind::ReadingPlan:
        // A plan without a calendar table opens as a plan without dates.
        return {u"config"_s, u"sessions"_s, u"instance"_s};
    case TModuleKind::None:
        break;
    }
    return {};
}

// ---- Config keys ----

std::span<const TConfigKey> ModuleConfigKeys() { return kConfigKeys; }

const TConfigKey* FindModuleConfigKey(const QString& name)
{
    for (const TConfigKey& key : kConfigKeys)
        if (name == L1(key.name))
            return &key;
    return nullptr;
}

// ---- Config rows ----

QStringList ReadConfigLines(sqlite3* db)
{
    TSqlStmt stmt = TSqlStmt::Prepare(db, u"select name, value from config"_s);
    QStringList lines;
    while (stmt.next())
        lines.append(sql_UnicodeString(stmt, 0) + u'=' + sql_UnicodeString(stmt, 1));
    return lines;
}

std::optional<QString> ReadConfigValue(sqlite3* db, const QString& name)
{
    // The rows of one name come in rowid order whether the table is scanned
    // or an index on name (a tool may add one) is used, which is the order
    // ReadConfigLines reads them in: both agree on which duplicate wins.
    TSqlStmt stmt = TSqlStmt::Prepare(db, u"select value from config where name = ?1"_s);
    stmt.bind(1, name);
    if (!stmt.next())
        return std::nullopt;
    return sql_UnicodeString(stmt, 0);
}

void WriteConfigValue(sqlite3* db, const QString& name, const QString& value)
{
    Q_ASSERT(!name.isEmpty());
    TSqlTransaction transaction(db);
    ExecBound(db, u"delete from config where name = ?1"_s, {name});
    ExecBound(db, u"insert into config(name,value) values(?,?)"_s, {name, value});
    transaction.commit();
}

void DeleteConfigValue(sqlite3* db, const QString& name)
{
    ExecBound(db, u"delete from config where name = ?1"_s, {name});
}

TModuleKind ReadModuleKind(sqlite3* db)
{
    const std::optional<QString> type = ReadConfigValue(db, u"type"_s);
    return type ? ModuleKindFromConfigType(*type) : TModuleKind::None;
}

// ---- Module ids ----

QString FormatModuleId(const QString& prefix, const QDateTime& at, quint32 number)
{
    return prefix + TimeStamp(at) + u'_' + QString::number(number);
}

QString NewModuleId(TModuleKind kind)
{
    const TModuleKindInfo* info = ModuleKindInfo(kind);
    if (!info)
        return QString();
    if (kind == TModuleKind::ReadingPlan)
        return GlobalUtils::CreateGUID();
    return FormatModuleId(L1(info->idPrefix), QDateTime::currentDateTime(), RandomIdNumber());
}

QString FormatKindWordModuleId(const QString& kindWord, const QDateTime& at, quint32 number)
{
    return kindWord + u'-' + TimeStamp(at) + u'-' + QString::number(number);
}

QString GenerateModID(const QString& kindWord)
{
    return FormatKindWordModuleId(kindWord, QDateTime::currentDateTime(), RandomIdNumber());
}

QString ModuleKindWord(TModuleKind kind)
{
    const TModuleKindInfo* info = ModuleKindInfo(kind);
    return info ? L1(info->kindWord) : u"Other"_s;
}

QString MemoryModuleId(quint64 ticks) { return L1(kMemoryModuleIdPrefix) + QString::number(ticks); }

QString ModuleIdFromFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

bool ModuleIdIsEmpty(const QString& id) { return id.isEmpty() || id == u"."_s; }

bool LoaderTreatsModuleIdAsMissing(const QString& id) { return ModuleIdIsEmpty(id) || id.contains(u"???"_s); }

// ---- Creating a file ----

#ifdef QV_FAULT_INJECTION
TFaultSeam<const QString&>& ModuleCreateFaultSeam() { return g_createFaultSeam; }
#endif

QString CreateModuleFile(const QString& path, TModuleKind kind, const TNewModuleTexts& texts)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!ModuleKindInfo(kind))
        throw EModuleFormatError(u"Cannot create the module file %1: no module kind given"_s.arg(shown));
    if (QFileInfo::exists(path))
        throw EModuleFormatError(u"Cannot create the module file %1: a file of that name exists"_s.arg(shown));

    const QString id = NewModuleId(kind);
    const QString temp = CreateTemporarySibling(path);
    sqlite3* db = nullptr;
    try {
        CreateStepDone("file");
        db = sql_open(temp);
        CreateStepDone("open");
        sql_exec(db, u"pragma synchronous=full;"_s);
        TSqlTransaction transaction(db);
        for (const char* statement : ModuleCreateScript(kind))
            sql_exec(db, L1(statement));
        CreateStepDone("tables");
        for (const auto& [name, value] : NewConfigRows(kind, texts, id))
            ExecBound(db, u"insert into config(name,value) values(?,?);"_s, {name, value});
        CreateStepDone("config");
        transaction.commit();
        CreateStepDone("commit");
        const int rc = sqlite3_close(std::exchange(db, nullptr));
        if (rc != SQLITE_OK)
            throw ESqlite3Exception(u"[%1]: %2"_s.arg(rc).arg(QString::fromUtf8(sqlite3_errstr(rc))));
        CreateStepDone("close");
        // QFile::rename never replaces an existing file.
        if (!QFile::rename(temp, path))
            throw EModuleFormatError(QFileInfo::exists(path) ? u"a file of that name exists"_s
                                                             : u"the file cannot be renamed"_s);
    } catch (const std::exception& e) {
        // Closing a connection rolls back its open transaction.
        sqlite3_close(db);
        RemoveDatabaseFiles(temp);
        throw EModuleFormatError(u"Cannot create the module file %1: %2"_s.arg(shown, QString::fromUtf8(e.what())));
    } catch (...) {
        sqlite3_close(db);
        RemoveDatabaseFiles(temp);
        throw;
    }
    return id;
}

// ---- Telling a module file ----

TModuleKind CheckModuleSchema(sqlite3* db, const QString& path)
{
    std::optional<QString> type;
    try {
        // The first read of the file: a file that is not a database, or whose
        // first page is damaged, fails here rather than in a catalogue
        // look-up that would take the error for "no such table".
        TSqlStmt::Prepare(db, u"select count(*) from sqlite_master"_s).next();
    } catch (const ESqlite3Exception& e) {
        RaiseNotModule(path, e.Message());
    }
    if (!sql_column_exists(db, u"config"_s, u"name"_s) || !sql_column_exists(db, u"config"_s, u"value"_s))
        RaiseNotModule(path, u"it has no config table"_s);
    try {
        type = ReadConfigValue(db, u"type"_s);
    } catch (const ESqlite3Exception& e) {
        RaiseNotModule(path, e.Message());
    }
    if (!type)
        RaiseNotModule(path, u"its config has no type"_s);
    const TModuleKind kind = ModuleKindFromConfigType(*type);
    if (kind == TModuleKind::None)
        RaiseNotModule(path, u"its config type \"%1\" names no book-module kind"_s.arg(*type));
    for (const QString& table : ModuleRequiredTables(kind))
        if (!sql_object_exists(db, table))
            throw EModuleFormatError(u"%1 is damaged: the table \"%2\" of its kind is missing"_s.arg(
                QDir::toNativeSeparators(path), table));
    return kind;
}

TModuleKind CheckModuleFile(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        throw EModuleFormatError(u"%1 does not exist"_s.arg(QDir::toNativeSeparators(path)));
    if (!fi.isFile())
        RaiseNotModule(path, u"it is not a file"_s);
    sqlite3* db = nullptr;
    try {
        db = sql_open(path);
    } catch (const ESqlite3Exception& e) {
        RaiseNotModule(path, e.Message());
    }
    try {
        const TModuleKind kind = CheckModuleSchema(db, path);
        sqlite3_close(db);
        return kind;
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
}
