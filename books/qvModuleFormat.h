#pragma once
// The book-module file: one SQLite database per dictionary, commentary,
// general book, media collection or reading plan.
//
// This unit fixes the layout once for every kind, so that the module classes,
// the loader, the editors and the indexers all agree on it:
//   * the kinds, their file-name endings, config `type` values and id forms;
//   * the DDL of every table and index the program creates, as fixed SQL
//     texts (nothing here is ever built from names or values);
//   * the config keys with their types and what a missing row means;
//   * creating a new file of a kind, reading and writing config rows, and
//     telling a module file from anything else.
//
// Invariants
//   * The kind of a file is its config `type` (1..5), never its kind
//     extension; ".dct.qvm" and friends only name new files. User-data files
//     end in ".qvm" as well and carry types 10..13: they are not book modules.
//   * Every config value is stored as text and read back as text; values and
//     names are always bound. There is no unique constraint on config: writers
//     keep one row per key by deleting the key's rows before inserting, and
//     readers let the first row read win when a file made by another tool
//     holds a key twice.
//   * A new module file appears under its name complete or not at all: it is
//     built under a hidden temporary name in the target folder, committed,
//     closed and only then renamed; a failure on the way removes the
//     temporary file and its journal. An existing file is never overwritten.
//
// Layout (the tables each kind's new file gets; the DDL constants below):
//   dictionary, general book, media:
//       topics (+ idx_topics_rel_order), content, config,
//       topics_wordindex (+ idx_topics_wordindex_word), content_search,
//       bible_link_search
//   commentary:
//       bible_refs (+ idx_bible_refs, idx_bible_refs_bi_ci; sqlite_sequence
//       comes with its AUTOINCREMENT key), content, config, content_search,
//       bible_link_search
//   reading plan:
//       sessions, instance, calendar (+ idx_calendar_sid), config
//
// Tables the program reads when present but never creates (their column
// types are whatever the tool that wrote them chose):
//   rel_refs(id, topic_id, fbi, fci, fvi, tci, tvi, topic_pos)
//       verse ranges of a verse-synchronised general book: fbi is the book
//       (from and to lie in the same book); fci = 0 (with tci = fvi = tvi = 0)
//       is a book-level record, fvi = 0 and tvi = 0 whole chapters; topic_pos
//       an anchor in the topic, "bkm:" + bookmark name for bookmarks.
//   topics_flags(id, hidden [, dev_dyna_subject])
//       hidden = 1 hides a topic unless show.hidden.topics is "1";
//       dev_dyna_subject a per-topic date format of a devotional subject.
//   devotion(topic_id, monthOfYear, dayOfMonth, morningOrEvening)
//       a reading per calendar day: monthOfYear NULL = every month;
//       morningOrEvening NULL = any time, non-zero morning, 0 evening.
//   fonts(filename, data)
//       font files installed while the program runs.
//   topics.strong_orig_word
//       the original-language word of a Strong's dictionary entry.
// content_orig is created on demand by the editor (kSqlCreateContentOrig).
//
// Column meanings of the created tables:
//   topics      id > 0 (0 and -1 are never valid ids); pid 0 = top level;
//               subject "rc_..." is a message key shown localized; rel_order
//               the order among all topics (a new topic gets its id);
//               content_type NULL = the module's content.type.
//   content     data: the topic's bytes, or their compressed blob when the
//               module is compressed; may be NULL. data2 is never used.
//   bible_refs  bi 1..66; ci 0 = the whole book; fvi 0 = the whole chapter;
//               tvi 0 or = fvi = a single verse. Entries may overlap.
//   topics_wordindex  one row per searchable form of a subject: topic id,
//               folded word, priority (lower is better).
//   content_search / bible_link_search  plain text / verse-link text per
//               topic (compressed when compressed.search.data is "1"); a row
//               with topic_id 0 and empty data marks a built, empty index.
//   sessions    one row per reading item: sid (the id of the session's first
//               item row), itemorder 1, 2, ..., URL "b.c.v" or "b.c.v-b.c.v".
//   instance    read marks: sid, status "1" read / "0" not read.
//   calendar    sid, wDate "yyyy-mm-dd"; no rows = a plan without dates.

#include "qvExceptions.h"
#include "qvFaultSeam.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

struct sqlite3;

// A file is not a book module, is damaged, or a module file could not be
// made. The message names the file.
QV_DECLARE_EXCEPTION(EModuleFormatError, EQvException)

// ---- Kinds ----

// The numbers are the config `type` values.
enum class TModuleKind : int {
    None = 0,
    Dictionary = 1,
    Commentary = 2,
    GeneralBook = 3,
    Media = 4,
    ReadingPlan = 5,
};

struct TModuleKindInfo {
    TModuleKind kind;
    const char* fileSuffix;  // the ending of a new file's name, ".qvm" included
    const char* configType;  // the config `type` value
    const char* idPrefix;    // of a created module's id; empty: a new GUID is the id
    const char* kindWord;    // of ids given from the module properties dialog
};

// Dictionary, commentary, general book, media, reading plan, in that order.
std::span<const TModuleKindInfo> ModuleKinds();
// nullptr for TModuleKind::None.
const TModuleKindInfo* ModuleKindInfo(TModuleKind kind);

inline constexpr char kModuleFileExtension[] = ".qvm";

// The name ends in ".qvm", letter case ignored: the file is a candidate
// module (which it is, only its config `type` tells).
bool IsModuleFileName(const QString& fileName);
// The kind its name suggests (".cmt.qvm" ...; case ignored), None when the
// name has no known kind ending. Only for naming: the kind of a file is its
// config `type`.
TModuleKind ModuleKindFromFileName(const QString& fileName);
// The kind of a config `type` value (a decimal integer 1..5, blanks around
// ignored); None for an empty value, any other number (user-data files have
// 10..13) or text that is not an integer.
TModuleKind ModuleKindFromConfigType(const QString& typeValue);

// ---- Tables and indexes, as the program creates them ----

inline constexpr char kSqlCreateConfig[] = "CREATE TABLE config(name text, value text);";
inline constexpr char kSqlCreateTopics[] =
    "create table topics(id integer primary key, pid integer default 0, subject text, rel_order, content_type text);";
inline constexpr char kSqlCreateTopicsRelOrderIndex[] = "CREATE INDEX idx_topics_rel_order on topics(rel_order)";
inline constexpr char kSqlCreateContent[] = "CREATE TABLE content(topic_id integer primary key, data BLOB, data2 blob);";
inline constexpr char kSqlCreateBibleRefs[] =
    "CREATE TABLE bible_refs(topic_id integer primary key AUTOINCREMENT, bi integer, ci integer, fvi integer, "
    "tvi integer, content_type text);";
inline constexpr char kSqlCreateBibleRefsIndex[] = "CREATE INDEX idx_bible_refs on bible_refs(bi, ci, fvi, tvi);";
inline constexpr char kSqlCreateBibleRefsBiCiIndex[] = "CREATE INDEX idx_bible_refs_bi_ci on bible_refs(bi, ci);";
inline constexpr char kSqlCreateContentOrig[] =
    "create table content_orig(topic_id integer primary key, data blob, content_type text)";
inline constexpr char kSqlCreateTopicsWordIndex[] = "create table topics_wordindex(id integer, word text, priority integer)";
inline constexpr char kSqlCreateTopicsWordIndexWordIndex[] =
    "create index idx_topics_wordindex_word on topics_wordindex(word, priority)";
inline constexpr char kSqlCreateContentSearch[] = "create table content_search(topic_id integer primary key, data blob)";
inline constexpr char kSqlCreateBibleLinkSearch[] =
    "create table bible_link_search(topic_id integer primary key, data text)";
// A reading plan's tables and its config, as one batch.
inline constexpr char kSqlCreatePlanTables[] =
    "create table sessions(id integer primary key, sid integer, itemorder integer, URL text);"
    "create table instance(id integer primary key, sid integer, status text);"
    "create table calendar(id integer primary key, sid integer, wDate text);"
    "create index idx_calendar_sid on calendar(sid);"
    "CREATE TABLE config(name text, value text);";

// The statements that make a new file of the kind, in the order they run;
// empty for None.
std::span<const char* const> ModuleCreateScript(TModuleKind kind);
// The tables without which a file of the kind is not a usable module.
QStringList ModuleRequiredTables(TModuleKind kind);

// ---- Config keys ----

enum class TConfigValueType {
    Text,
    Flag,            // "1" on; "0", anything else or no row off (unless the default says on)
    TriFlag,         // "1" yes, "0" no, anything else: not set
    Integer,         // decimal text
    ProgramVersion,  // four dot-separated numbers
    IsoDate,         // "yyyy-mm-dd"
    ModuleKind,      // a config `type` value
    ModuleId,
    ContentType,     // "rtf", "rvf", "meta", a picture type
    LanguageCode,
    FontName,
    FontNameList,    // names separated by ","
    DateFormat,
    WeekdayDigits,   // 1 Sunday .. 7 Saturday, e.g. "23456"
};

enum TConfigKeyFlag : unsigned {
    ckfNone = 0,
    // A missing row means a value computed elsewhere (see the key's comment),
    // not defaultValue.
    ckfDerivedDefault = 1u << 0,
    // For modules that are not the reader's own the value lives in the
    // program's configuration store, section "module:" + id, not in the file.
    ckfIniForPublished = 1u << 1,
    // Never stored in the file: a module-cache value the loader merges into
    // the module's properties.
    ckfNotInFile = 1u << 2,
};

struct TConfigKey {
    const char* name;
    TConfigValueType type;
    const char* defaultValue;  // what a missing row means; "" = empty / none
    unsigned flags;            // TConfigKeyFlag
};

// Every key a module's config may hold (the table with each key's meaning is
// in qvModuleFormat.cpp).
std::span<const TConfigKey> ModuleConfigKeys();
// The key of exactly that name (keys are lower-case), or nullptr.
const TConfigKey* FindModuleConfigKey(const QString& name);

// The oldest program version that may open a file without `requires`, and
// the least a user module is raised to.
inline constexpr char kDefaultRequiresVersion[] = "3.0.0.702";
inline constexpr char kUserModuleRequiresVersion[] = "7.0.0.1535";

// ---- Config rows ----
// Each raises ESqlite3Exception when the connection cannot serve the query
// (no config table, not a database, damaged).

// The whole table as "name=value" lines, in the order the rows are read
// (a NULL value gives an empty value).
QStringList ReadConfigLines(sqlite3* db);
// The value of the first row of the name; std::nullopt when there is none.
std::optional<QString> ReadConfigValue(sqlite3* db, const QString& name);
// Replaces every row of the name with one row holding value, in a
// transaction of the SQLite layer (nested inside the caller's when one is
// open). An empty value is stored as NULL and reads back empty.
void WriteConfigValue(sqlite3* db, const QString& name, const QString& value);
// Deletes every row of the name.
void DeleteConfigValue(sqlite3* db, const QString& name);
// The kind by the config `type`; None when the row is missing or names no
// book-module kind.
TModuleKind ReadModuleKind(sqlite3* db);

// ---- Module ids ----

inline constexpr char kWordStudyModuleId[] = "WordStudy_Quorvel";
inline constexpr char kMyFootnotesModuleId[] = "My Footnotes.cmt";
// A dictionary whose subject index is not rebuilt while its
// search.topics.index.ver is 3 or less.
inline constexpr char kNd4ModuleId[] = "nd4";
inline constexpr char kMemoryModuleIdPrefix[] = "_mem_obj_";
// Ids take a random number below this bound (0..9999998).
inline constexpr quint32 kModuleIdRandomBound = 9999999;

// The id of a newly created module of the kind: prefix, local time
// "yyyyMMddHHmmss", "_", random number (ud_20240131235959_4711); for a
// reading plan a new GUID as 32 hex digits. Empty for None.
QString NewModuleId(TModuleKind kind);
// The prefix form for a given time and number.
QString FormatModuleId(const QString& prefix, const QDateTime& at, quint32 number);
// An id given from the module properties dialog: kind word ("Book", "Dct",
// "Cmt", "Media", "Plan", "Other"), "-", time, "-", number.
QString GenerateModID(const QString& kindWord);
QString FormatKindWordModuleId(const QString& kindWord, const QDateTime& at, quint32 number);
// The kind word of a kind ("Other" for None).
QString ModuleKindWord(TModuleKind kind);
// The id of an in-memory dictionary: "_mem_obj_" + the tick count.
QString MemoryModuleId(quint64 ticks);
// The id of a file whose config has none: its name without the last
// extension (Notes.cmt for /x/Notes.cmt.qvm).
QString ModuleIdFromFileName(const QString& path);
// An id counts as missing when empty or "."; the loader also treats an id
// containing "???" as missing.
bool ModuleIdIsEmpty(const QString& id);
bool LoaderTreatsModuleIdAsMissing(const QString& id);

// ---- Creating a file ----

struct TNewModuleTexts {
    QString title;
    QString description;
    QString about;        // not stored for reading plans
    QString abbrev;       // stored for reading plans only
    QString contentType;  // content.type
};

// Makes a new module file of the kind at path: the kind's tables and the
// config rows of a new file, in one transaction, then the file appears under
// its name (see the essay above). Returns the new module's id; the caller
// opens the file. Raises EModuleFormatError naming the path when the kind is
// None, the file exists, or any step fails; nothing is left behind then.
QString CreateModuleFile(const QString& path, TModuleKind kind, const TNewModuleTexts& texts);

#ifdef QV_FAULT_INJECTION
// CreateModuleFile's fault seam (qvFaultSeam.h): called with the name of each
// step once it is done ("file", "open", "tables", "config", "commit",
// "close"; the last comes just before the file is renamed to its name); an
// exception it raises fails the creation there.
TFaultSeam<const QString&>& ModuleCreateFaultSeam();
#endif

// ---- Telling a module file ----

// Checks an open connection: a database with a config table whose `type`
// names a book-module kind and the tables that kind requires. Returns the
// kind; raises EModuleFormatError naming path (used in the message only)
// otherwise, also for a file that is not a database or is damaged.
TModuleKind CheckModuleSchema(sqlite3* db, const QString& path);
// The same for a file, opened for the check and closed again; a missing
// file is refused, never created.
TModuleKind CheckModuleFile(const QString& path);
