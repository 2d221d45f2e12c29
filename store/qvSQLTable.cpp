// Verse-keyed data tables: schemas, completion of a file, and the pieces of
// SQL plumbing (statements, write transactions, connection owners) the kinds
// share. See qvSQLTable.h for the layout of the files.
//
// Why a file is completed the way it is. The reader's highlights and verse
// lists of many years live in these files, so opening one must never damage
// it: a file that already has its table, its description row and its type
// row is not written at all, and a file that lacks something gets every
// missing piece in one transaction (the schema inside a savepoint of that
// transaction), so that a failure halfway - a full disk, a name already
// taken by another object - leaves the file exactly as it was and reaches the
// caller as an exception.

#include "qvSQLTable.h"

#include "qvDebug.h"
#include "qvLang.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <mutex>
#include <unordered_map>

namespace {

[[noreturn]] void Raise(int rc, const QString& message)
{
    throw ESqlite3Exception(QStringLiteral("[%1]: %2").arg(rc).arg(message));
}

const QString kConfig = QStringLiteral("config");
const QString kMissingMessage = QStringLiteral("...");  // _rcw of an unknown key

// A table (not a view or index) of that name, letter case ignored as SQLite
// ignores it in names.
bool TableExists(sqlite3* db, const QString& name)
{
    TSQLStatement st(db, QStringLiteral("select 1 from sqlite_master where type='table' and name=? collate nocase"));
    st.Bind(1, name);
    return st.Next();
}

// ---- Schemas ----

QStringList SchemaStatements(TSQLTableKind kind, const QString& t)
{
    using namespace SQLBCV;
    const auto q = [&t](const char* suffix) { return TSQLTable::QuoteIdent(t + QLatin1String(suffix)); };
    const QString T = q("");
    const QString view = q("_bcv");
    const QString trigger = q("_bcv_ins_trg");
    const auto unpack = [](const QString& col, const char* b, const char* c, const char* v, const char* s) {
        QString out = Book(col) + QStringLiteral(" AS ") + QLatin1String(b) + QStringLiteral(", ") + Chapter(col)
                      + QStringLiteral(" AS ") + QLatin1String(c) + QStringLiteral(", ") + Verse(col)
                      + QStringLiteral(" AS ") + QLatin1String(v);
        if (s)
            out += QStringLiteral(", ") + Span(col) + QStringLiteral(" AS ") + QLatin1String(s);
        return out;
    };
    const auto trig = [&](const QString& columns, const QString& values) {
        return QStringLiteral("CREATE TRIGGER %1 INSTEAD OF INSERT ON %2 BEGIN INSERT INTO %3(%4) VALUES(%5); END")
                .arg(trigger, view, T, columns, values);
    };

    switch (kind) {
    case TSQLTableKind::Xrefs:
        return {
                QStringLiteral("CREATE TABLE %1(id integer primary key, vi1 int, vi2 int)").arg(T),
                QStringLiteral("CREATE INDEX %1 ON %2(vi1)").arg(q("_idx_vi1"), T),
                QStringLiteral("CREATE INDEX %1 ON %2(vi2)").arg(q("_idx_vi2"), T),
                QStringLiteral("CREATE VIEW %1 AS SELECT id, %2, %3 FROM %4")
                        .arg(view, unpack(QStringLiteral("vi1"), "fbi", "fci", "fvi", "fspan"),
                             unpack(QStringLiteral("vi2"), "tbi", "tci", "tvi", "tspan"), T),
                trig(QStringLiteral("id, vi1, vi2"),
                     QStringLiteral("new.id, %1, %2")
                             .arg(Pack(QStringLiteral("new.fbi"), QStringLiteral("new.fci"), QStringLiteral("new.fvi"),
                                       QStringLiteral("new.fspan")),
                                  Pack(QStringLiteral("new.tbi"), QStringLiteral("new.tci"), QStringLiteral("new.tvi"),
                                       QStringLiteral("new.tspan")))),
        };
    case TSQLTableKind::Headings:
        return {
                QStringLiteral("CREATE TABLE %1(id integer primary key, vi int, pos int, level int, content text)")
                        .arg(T),
                QStringLiteral("CREATE INDEX %1 ON %2(vi)").arg(q("_vi_idx"), T),
                QStringLiteral("CREATE VIEW %1 AS SELECT id, %2, pos, level, content FROM %3")
                        .arg(view, unpack(QStringLiteral("vi"), "bi", "ci", "vi", nullptr), T),
                trig(QStringLiteral("id, vi, pos, level, content"),
                     QStringLiteral("new.id, %1, new.pos, new.level, new.content")
                             .arg(Pack(QStringLiteral("new.bi"), QStringLiteral("new.ci"), QStringLiteral("new.vi")))),
        };
    case TSQLTableKind::Paras:
        return {
                QStringLiteral("CREATE TABLE %1(vi int, typ int)").arg(T),
                QStringLiteral("CREATE INDEX %1 ON %2(vi)").arg(q("_vi_idx"), T),
                QStringLiteral("CREATE VIEW %1 AS SELECT %2, typ FROM %3")
                        .arg(view, unpack(QStringLiteral("vi"), "bi", "ci", "vi", nullptr), T),
                trig(QStringLiteral("vi, typ"),
                     QStringLiteral("%1, new.typ")
                             .arg(Pack(QStringLiteral("new.bi"), QStringLiteral("new.ci"), QStringLiteral("new.vi")))),
        };
    case TSQLTableKind::VerseLists:
        return {
                QStringLiteral("CREATE TABLE %1(id integer primary key AUTOINCREMENT, vlid int, fvi int, tvi int, "
                               "vol int)")
                        .arg(T),
                QStringLiteral("CREATE TABLE %1(vlid integer primary key AUTOINCREMENT, title text, columns int,"
                               " colwidths text, volorder text)")
                        .arg(q("_master")),
                QStringLiteral("CREATE INDEX %1 ON %2(vlid)").arg(q("_vlid_idx"), T),
                QStringLiteral("CREATE VIEW %1 AS SELECT id, vlid, %2, %3, vol FROM %4")
                        .arg(view, unpack(QStringLiteral("fvi"), "fbi", "fci", "fvi", nullptr),
                             unpack(QStringLiteral("tvi"), "tbi", "tci", "tvi", nullptr), T),
                trig(QStringLiteral("id, vlid, fvi, tvi, vol"),
                     QStringLiteral("new.id, new.vlid, %1, %2, new.vol")
                             .arg(Pack(QStringLiteral("new.fbi"), QStringLiteral("new.fci"), QStringLiteral("new.fvi")),
                                  Pack(QStringLiteral("new.tbi"), QStringLiteral("new.tci"),
                                       QStringLiteral("new.tvi")))),
        };
    case TSQLTableKind::BibleHL:
        return {
                QStringLiteral("CREATE TABLE %1(id integer primary key AUTOINCREMENT, volumeid int, typ int, vi int,"
                               " pos1 int, pos2 int, value text)")
                        .arg(T),
                QStringLiteral("CREATE TABLE %1(volumeid integer primary key AUTOINCREMENT, descr text)")
                        .arg(q("_master")),
                QStringLiteral("CREATE INDEX %1 ON %2(volumeid, vi)").arg(q("_volumeid_vi_idx"), T),
                QStringLiteral("CREATE VIEW %1 AS SELECT id, volumeid, typ, %2, pos1, pos2, value FROM %3")
                        .arg(view, unpack(QStringLiteral("vi"), "bi", "ci", "vi", nullptr), T),
                trig(QStringLiteral("id, volumeid, typ, vi, pos1, pos2, value"),
                     QStringLiteral("new.id, new.volumeid, new.typ, %1, new.pos1, new.pos2, new.value")
                             .arg(Pack(QStringLiteral("new.bi"), QStringLiteral("new.ci"), QStringLiteral("new.vi")))),
        };
    case TSQLTableKind::Layouts:
        return {QStringLiteral("CREATE TABLE %1(id integer primary key, def boolean, descr text, data text)").arg(T)};
    }
    Q_ASSERT(false);
    return {};
}

// Kinds whose files keep a `config` table of their own (headings and
// paragraph files come from module authors or share the side database's).
bool KindKeepsConfig(TSQLTableKind kind) { return kind != TSQLTableKind::Headings && kind != TSQLTableKind::Paras; }

// ---- Connection owners ----

std::mutex g_ownersLock;
std::unordered_map<sqlite3*, int> g_owners;

void AddOwner(sqlite3* db)
{
    const std::lock_guard lock(g_ownersLock);
    ++g_owners[db];
}

void DropOwner(sqlite3* db) noexcept
{
    bool last = false;
    {
        const std::lock_guard lock(g_ownersLock);
        const auto it = g_owners.find(db);
        Q_ASSERT(it != g_owners.end());
        if (it == g_owners.end())
            return;
        last = --it->second == 0;
        if (last)
            g_owners.erase(it);
    }
    // close_v2: a statement someone forgot keeps the connection alive until
    // it is finalized instead of leaking it or failing the close.
    if (last)
        sqlite3_close_v2(db);
}

}  // namespace

// ---- Packed verse references ----

namespace SQLBCV {

QString Book(const QString& col) { return QStringLiteral("(%1 & %2)>>24").arg(col).arg(kBookMask); }
QString Chapter(const QString& col) { return QStringLiteral("(%1 & %2)>>16").arg(col).arg(kChapterMask); }
QString Verse(const QString& col) { return QStringLiteral("(%1 & %2)>>8").arg(col).arg(kVerseMask); }
QString Span(const QString& col) { return QStringLiteral("(%1 & %2)").arg(col).arg(kSpanMask); }

QString Pack(const QString& book, const QString& chapter, const QString& verse, const QString& span)
{
    QString out = QStringLiteral("(%1<<24)+(%2<<16)+(%3<<8)").arg(book, chapter, verse);
    if (!span.isEmpty())
        out += QStringLiteral("+(%1)").arg(span);
    return out;
}

}  // namespace SQLBCV

// ---- Kinds ----

int SQLTableType(TSQLTableKind kind)
{
    switch (kind) {
    case TSQLTableKind::Xrefs:
    case TSQLTableKind::Headings:
    case TSQLTableKind::Paras:
        return SQLTABLE_TYPE_XREFS;
    case TSQLTableKind::VerseLists:
        return SQLTABLE_TYPE_VERSELISTS;
    case TSQLTableKind::BibleHL:
        return SQLTABLE_TYPE_BIBLEHL;
    case TSQLTableKind::Layouts:
        return SQLTABLE_TYPE_LAYOUTS;
    }
    Q_ASSERT(false);
    return 0;
}

QString SQLTableFixedName(TSQLTableKind kind)
{
    switch (kind) {
    case TSQLTableKind::Xrefs:
        return {};
    case TSQLTableKind::Headings:
        return QStringLiteral("headings");
    case TSQLTableKind::Paras:
        return QStringLiteral("paragraphs");
    case TSQLTableKind::VerseLists:
        return QStringLiteral("verselists");
    case TSQLTableKind::BibleHL:
        return QStringLiteral("highlight");
    case TSQLTableKind::Layouts:
        return QStringLiteral("layouts");
    }
    Q_ASSERT(false);
    return {};
}

QString SQLTableFileExt(TSQLTableKind kind)
{
    switch (kind) {
    case TSQLTableKind::Xrefs:
        return QStringLiteral(".xrefs.qvm");
    case TSQLTableKind::Headings:
        return QStringLiteral(".hdgs.qvm");
    case TSQLTableKind::Paras:
        return QStringLiteral(".prgs.qvm");
    case TSQLTableKind::VerseLists:
        return QStringLiteral(".vsls.qvm");
    case TSQLTableKind::BibleHL:
        return QStringLiteral(".bhls.qvm");
    case TSQLTableKind::Layouts:
        return QStringLiteral(".lyts.qvm");
    }
    Q_ASSERT(false);
    return {};
}

bool IsUserDataFileName(const QString& path)
{
    for (TSQLTableKind kind : {TSQLTableKind::Xrefs, TSQLTableKind::Headings, TSQLTableKind::Paras,
                               TSQLTableKind::VerseLists, TSQLTableKind::BibleHL, TSQLTableKind::Layouts})
        if (path.endsWith(SQLTableFileExt(kind), Qt::CaseInsensitive))
            return true;
    return false;
}

// ---- TSQLStatement ----

TSQLStatement::TSQLStatement(sqlite3* db, const QString& sql) : FStmt(TSqlStmt::Prepare(db, sql)) {}

void TSQLStatement::Check(int rc)
{
    if (rc != SQLITE_OK)
        Raise(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

TSQLStatement& TSQLStatement::Bind(int idx, int value)
{
    Check(sqlite3_bind_int(FStmt, idx, value));
    return *this;
}

TSQLStatement& TSQLStatement::Bind(int idx, qint64 value)
{
    Check(sqlite3_bind_int64(FStmt, idx, value));
    return *this;
}

TSQLStatement& TSQLStatement::Bind(int idx, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    Check(sqlite3_bind_text64(FStmt, idx, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

TSQLStatement& TSQLStatement::BindNull(int idx)
{
    Check(sqlite3_bind_null(FStmt, idx));
    return *this;
}

TSQLStatement& TSQLStatement::BindAll(const QList<QVariant>& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        const int idx = i + 1;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            BindNull(idx);
            break;
        case QMetaType::Int:
            Bind(idx, v.toInt());
            break;
        case QMetaType::Bool:
            Bind(idx, v.toBool() ? 1 : 0);
            break;
        case QMetaType::LongLong:
            Bind(idx, qint64(v.toLongLong()));
            break;
        case QMetaType::QString:
            Bind(idx, v.toString());
            break;
        default:
            Raise(SQLITE_MISUSE, QStringLiteral("unsupported parameter type %1").arg(QLatin1String(v.typeName())));
        }
    }
    return *this;
}

bool TSQLStatement::Next() { return FStmt.next(); }

void TSQLStatement::Exec() { FStmt.run(); }

void TSQLStatement::Reset() { sqlite3_reset(FStmt); }

int TSQLStatement::Int(int col) const { return sqlite3_column_int(FStmt, col); }
qint64 TSQLStatement::Int64(int col) const { return sqlite3_column_int64(FStmt, col); }
QString TSQLStatement::Text(int col) const { return sql_UnicodeString(FStmt, col); }
bool TSQLStatement::IsNull(int col) const { return sqlite3_column_type(FStmt, col) == SQLITE_NULL; }

int SQLExecBound(sqlite3* db, const QString& sql, const QList<QVariant>& values)
{
    TSQLStatement st(db, sql);
    st.BindAll(values);
    st.Exec();
    return sqlite3_changes(db);
}

// ---- TSQLWriteTransaction ----
//
// Not a level of the SQL layer's nested transactions (sql_begin and
// TSqlTransaction), for two needs the shared routines cannot serve. The
// outermost write takes the write lock up front with "begin immediate", so
// that it waits for another connection's lock at its start instead of
// failing halfway; sql_begin runs a deferred "begin". And inside an outer
// transaction a failed write must undo only itself and let the outer work go
// on: a savepoint does that, while a nested level's rollback aborts the
// whole outer transaction. The raw statements below are therefore this
// class's own. They never touch the nesting table: a savepoint inside a
// level leaves the level as it was.

namespace {
const QString kSavepoint = QStringLiteral("qv_write");
}

TSQLWriteTransaction::TSQLWriteTransaction(sqlite3* db) : FDB(db)
{
    if (!db)
        Raise(SQLITE_MISUSE, QStringLiteral("no database connection"));
    FSavepoint = sqlite3_get_autocommit(db) == 0;
    sql_exec(db,
             FSavepoint ? QStringLiteral("savepoint ") + kSavepoint : QStringLiteral("begin immediate transaction"));
    FOpen = true;
}

TSQLWriteTransaction::~TSQLWriteTransaction()
{
    if (FOpen)
        Rollback();
}

void TSQLWriteTransaction::Commit()
{
    Q_ASSERT(FOpen);
    try {
        sql_exec(FDB, FSavepoint ? QStringLiteral("release savepoint ") + kSavepoint : QStringLiteral("commit"));
    } catch (...) {
        Rollback();
        throw;
    }
    FOpen = false;
}

void TSQLWriteTransaction::Rollback() noexcept
{
    FOpen = false;
    // Errors are ignored on purpose: some failures (a full disk, an I/O
    // error) have already made the library roll the whole transaction back.
    if (FSavepoint) {
        const QByteArray sql = (QStringLiteral("rollback to savepoint ") + kSavepoint
                                + QStringLiteral("; release savepoint ") + kSavepoint)
                                       .toUtf8();
        sqlite3_exec(FDB, sql.constData(), nullptr, nullptr, nullptr);
    } else if (sqlite3_get_autocommit(FDB) == 0) {
        sqlite3_exec(FDB, "rollback", nullptr, nullptr, nullptr);
    }
}

// ---- TSQLTable ----

bool TSQLTable::IsValidTableName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QString TSQLTable::QuoteIdent(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

TSQLTable::TSQLTable(TSQLTableKind kind, const QString& filePath, const QString& description, bool OwnDb,
                     const QString& tableName, sqlite3* db)
    : FKind(kind), FPath(filePath), FTableName(tableName)
{
    if (!IsValidTableName(tableName))
        throw ESqlite3Exception(QStringLiteral("Invalid table name: ") + QuoteIdent(tableName));
    // What we opened we close, whatever the caller said about owning. A
    // connection the caller gave stays the caller's when we raise.
    FDB = db ? db : sql_open(filePath);
    try {
        if (!db && CompleteFile(description, false)) {
            TSQLWriteTransaction tr(FDB);
            CompleteFile(description, true);
            tr.Commit();
        }
        ResolveDescription(description);
    } catch (...) {
        if (!db)
            sqlite3_close_v2(FDB);
        FDB = nullptr;
        throw;
    }
    SetConnection(FDB, db ? OwnDb : true);
    FId = QFileInfo(filePath).fileName() + QLatin1Char('-') + FTableName;
}

TSQLTable::~TSQLTable() { ReleaseConnection(); }

void TSQLTable::SetConnection(sqlite3* db, bool own)
{
    FDB = db;
    FOwnDB = own && db;
    if (FOwnDB)
        AddOwner(db);
}

void TSQLTable::ReleaseConnection() noexcept
{
    try {
        FKeptStmts.clear();
    } catch (...) {
        // Out of memory for the cache's new home: the statements kept are
        // finalized with the table instead.
    }
    if (FOwnDB)
        DropOwner(FDB);
    FDB = nullptr;
    FOwnDB = false;
}

// Walks the pieces a file of this kind needs; with apply false only answers
// whether any is missing, with apply true adds them (inside the caller's
// transaction).
bool TSQLTable::CompleteFile(const QString& description, bool apply)
{
    bool needed = false;
    if (!TableExists(FDB, FTableName)) {
        needed = true;
        if (!apply)
            return true;
        CreateSchema();
    }
    // A file without `config` (headings and paragraph files of module
    // authors) gets no rows.
    if (!sql_object_exists(FDB, kConfig))
        return needed;
    const QString descKey = QStringLiteral("tables.") + FTableName + QStringLiteral(".description");
    if (!description.isEmpty() && !ConfigHasRow(descKey)) {
        needed = true;
        if (!apply)
            return true;
        Exec(QStringLiteral("insert into config(name, value) values(?, ?)"), {descKey, description});
    }
    if (!ConfigHasRow(QStringLiteral("type"))) {
        needed = true;
        if (!apply)
            return true;
        Exec(QStringLiteral("insert into config(name, value) values(?, ?)"),
             {QStringLiteral("type"), QString::number(GetType())});
    }
    return needed;
}

void TSQLTable::CreateSchema()
{
    if (TableExists(FDB, FTableName))
        return;
    TSQLWriteTransaction tr(FDB);
    for (const QString& sql : SchemaStatements(FKind, FTableName))
        sql_exec(FDB, sql);
    if (KindKeepsConfig(FKind) && !sql_object_exists(FDB, kConfig))
        sql_exec(FDB, QStringLiteral("CREATE TABLE config(name text, value text)"));
    if (FKind == TSQLTableKind::Xrefs && !ConfigHasRow(QStringLiteral("table.xrefs"), FTableName))
        Exec(QStringLiteral("insert into config(name, value) values(?, ?)"),
             {QStringLiteral("table.xrefs"), FTableName});
    tr.Commit();
}

QString TSQLTable::ConfigValue(const QString& name, bool* found) const
{
    TSQLStatement st(FDB, QStringLiteral("select value from config where name=? limit 1"));
    st.Bind(1, name);
    const bool row = st.Next();
    if (found)
        *found = row;
    return row ? st.Text(0) : QString();
}

bool TSQLTable::ConfigHasRow(const QString& name, const QString& value) const
{
    if (value.isNull()) {
        bool found = false;
        ConfigValue(name, &found);
        return found;
    }
    TSQLStatement st(FDB, QStringLiteral("select 1 from config where name=? and value=? limit 1"));
    st.Bind(1, name).Bind(2, value);
    return st.Next();
}

void TSQLTable::ResolveDescription(const QString& description)
{
    FDescription = description;
    if (FDescription.isEmpty()) {
        try {
            if (sql_object_exists(FDB, kConfig)) {
                const QString descKey = QStringLiteral("tables.") + FTableName + QStringLiteral(".description");
                const QString key = ConfigValue(descKey + QStringLiteral(".localized"));
                QString text = key.isEmpty() ? QString() : _rcw(key);
                if (text.isEmpty() || text == kMissingMessage)
                    text = ConfigValue(descKey);
                FDescription = text;
            }
        } catch (const EQvException& e) {
            // A file whose config cannot be read still opens; it is named
            // after the file below.
            debug(QStringLiteral("%1: description not read: %2").arg(FPath, e.Message()));
        }
    }
    if (FDescription.isEmpty())
        FDescription = QFileInfo(FPath).completeBaseName();
}

void TSQLTable::SetDescription(const QString& value)
{
    // The file first: a failed write leaves the name the reader sees as it
    // was, in memory and on disk alike.
    if (sql_object_exists(FDB, kConfig))
        Exec(QStringLiteral("update config set value=? where name=?"),
             {value, QStringLiteral("tables.") + FTableName + QStringLiteral(".description")});
    FDescription = value;
}

bool TSQLTable::GetIsReadOnly() const
{
    if (FIsReadOnly < 0) {
        bool readOnly = FDB && sqlite3_db_readonly(FDB, "main") == 1;
        const QFileInfo fi(FPath);
        if (fi.exists() && !(fi.permissions() & QFileDevice::WriteOwner))
            readOnly = true;
        FIsReadOnly = readOnly ? 1 : 0;
    }
    return FIsReadOnly == 1;
}

bool TSQLTable::HasData() const
{
    if (FHasData < 0) {
        bool has = false;
        try {
            if (TableExists(FDB, FTableName)) {
                TSQLStatement st(FDB, QStringLiteral("select * from %1 limit 1").arg(TableIdent()));
                has = st.Next();
            }
        } catch (const std::exception& e) {
            // A yes/no question asked to decide what to show: a table that
            // cannot be read has nothing to show, which is the documented
            // answer.
            debug(QStringLiteral("%1: rows not checked: %2").arg(FId, QString::fromUtf8(e.what())));
            has = false;
        }
        FHasData = has ? 1 : 0;
    }
    return FHasData == 1;
}

void TSQLTable::ReOpen()
{
    sqlite3* fresh = sql_open(FPath);
    ReleaseConnection();
    SetConnection(fresh, true);
}

void TSQLTable::BeginUpdate() { sql_begin(FDB); }

void TSQLTable::EndUpdate() { sql_commit(FDB); }

bool TSQLTable::TakeDamage(const ESqlite3Exception& e)
{
    if (!FOnDamaged)
        return false;
    // "[<code>]: ..." of a damaged file, extended codes included; a lock or
    // a full disk is not damage.
    static const QRegularExpression code(QStringLiteral("^\\[(\\d+)\\]"));
    const QRegularExpressionMatch m = code.match(e.Message());
    const int primary = m.hasMatch() ? (m.captured(1).toInt() & 0xff) : 0;
    if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)
        return false;
    if (!std::exchange(FDamaged, true))
        FOnDamaged(e.Message());
    return true;
}

int TSQLTable::Exec(const QString& sql, const QList<QVariant>& values) const { return SQLExecBound(FDB, sql, values); }
