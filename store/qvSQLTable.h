#pragma once
// Verse-keyed data tables: the common layout of the reader's own data files
// (cross-reference sets, headings, paragraph marks, verse lists, highlights,
// layouts) and of the side database of every Bible text.
//
// One file is one SQLite database holding
//   * a `config` table (name text, value text) with the rows
//       "type"                               kind number (10..13), written once
//       "tables.<t>.description"             what the reader sees for table t
//       "tables.<t>.description.localized"   optional message key for it
//       "table.xrefs"                        one row per cross-reference set
//   * the kind's table(s) t, every verse column a packed TBCV (book, chapter,
//     verse, span: see SQLBCV below);
//   * a view t_bcv showing each packed column as plain numbers, with an
//     INSTEAD OF INSERT trigger t_bcv_ins_trg that packs them again, so that
//     tools outside the program can read and write the table in numbers. The
//     program itself reads and writes the packed columns.
//
//   kind         type  table(s)                     user file ends with
//   Xrefs         10   caller's name ("xrefs",       .xrefs.qvm
//                      "xrefs_1", ...)
//   Headings      10   headings                     .hdgs.qvm
//   Paras         10   paragraphs                   .prgs.qvm
//   VerseLists    11   verselists, verselists_master .vsls.qvm
//   BibleHL       12   highlight, highlight_master  .bhls.qvm
//   Layouts       13   layouts (no view)            .lyts.qvm
//
// A TSQLTable object handles one table of one file. It is made either over a
// connection the caller opened (the file is left as it is), or over a path
// alone: then the file is opened, created when missing, and completed - the
// schema when the table is missing, the description row when that table has
// none, the "type" row when missing - all in one transaction, so a failure
// leaves the file as it was and is raised to the caller. Opening a complete
// file by path writes nothing at all, so read-only files open too.
//
// Invariants
//   * Table names are identifiers: the constructor refuses any name that is
//     not [A-Za-z_][A-Za-z0-9_]* (names of sets come from `config` rows of
//     files the reader was given), and every identifier is also written
//     quoted. Every value is bound; no SQL is built from data.
//   * Writes happen inside TSQLWriteTransaction: all of a write or none of
//     it, and a failure is raised, never swallowed.
//   * Several objects may share one connection. Those made with OwnDb count
//     as its owners; it is closed once, when its last owner is freed or
//     re-opened. Non-owners rely on the caller to keep it open while they
//     live. An object that opened the file itself always owns the connection.
//
// Objects are used by one thread at a time (the user-interface thread, or
// the task building a Bible's side database on its own connection).

#include "qvExceptions.h"
#include "qvSQLite3.h"
#include "qvVersification.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <utility>

// ---- Packed verse references in SQL ----
//
// A verse column holds (book << 24) | (chapter << 16) | (verse << 8) | span,
// the TBCV of the versification. SQL unpacks it with decimal masks; the book
// mask is seven bits (0x7F000000), so a value with the top bit set still gives
// books 0..127. In SQLite "&", "|", "<<" and ">>" share one precedence level
// and "+" binds tighter, hence the parentheses.
namespace SQLBCV {

inline constexpr qint64 kBookMask = 2130706432;   // 0x7F000000
inline constexpr qint64 kChapterMask = 16711680;  // 0x00FF0000
inline constexpr qint64 kVerseMask = 65280;       // 0x0000FF00
inline constexpr qint64 kSpanMask = 255;          // 0x000000FF

// "(col & 2130706432)>>24" and so on; col is a column name of our own code
// (never data).
QString Book(const QString& col);
QString Chapter(const QString& col);
QString Verse(const QString& col);
QString Span(const QString& col);
// "(b<<24)+(c<<16)+(v<<8)+(s)" of four SQL expressions; an empty span packs
// span 0.
QString Pack(const QString& book, const QString& chapter, const QString& verse, const QString& span = {});

// The stored integer of a location and back. Stored values are bound as
// 64-bit integers, so a TBCV with the top bit set stays positive.
inline constexpr qint64 ToDb(TBCV bcv) noexcept { return qint64(bcv.val); }
inline constexpr TBCV FromDb(qint64 value) noexcept { return TBCV(uint32_t(value)); }

}  // namespace SQLBCV

// ---- Kinds ----

enum class TSQLTableKind { Xrefs, Headings, Paras, VerseLists, BibleHL, Layouts };

inline constexpr int SQLTABLE_TYPE_XREFS = 10;  // also headings and paragraph marks
inline constexpr int SQLTABLE_TYPE_VERSELISTS = 11;
inline constexpr int SQLTABLE_TYPE_BIBLEHL = 12;
inline constexpr int SQLTABLE_TYPE_LAYOUTS = 13;

// The `type` number a kind writes into `config`.
int SQLTableType(TSQLTableKind kind);
// The fixed table name of a kind ("headings", ...); empty for Xrefs, whose
// sets are named by the caller.
QString SQLTableFixedName(TSQLTableKind kind);
// How the name of a reader's file of that kind ends (".xrefs.qvm", ...).
QString SQLTableFileExt(TSQLTableKind kind);
// Whether a file name ends as one of a reader's files of any kind (case
// ignored): such a file is the reader's own, opened and reported by the
// user-data manager.
bool IsUserDataFileName(const QString& path);

// ---- Statements and transactions ----

// A prepared statement with the binders and getters the tables use, held by
// the SQL layer's statement guard (TSqlStmt), so it is finalized when it goes
// out of scope. Unlike sql_prepare, a statement that does not prepare raises
// "[code]: message" (TSqlStmt::Prepare).
class TSQLStatement {
public:
    TSQLStatement(sqlite3* db, const QString& sql);
    // Takes a statement prepared already (one lent by a statement cache).
    explicit TSQLStatement(TSqlStmt stmt) : FStmt(std::move(stmt)) {}

    // Parameters are 1-based. Text is always bound as text ("" stays "", not
    // NULL); a binding the library refuses raises.
    TSQLStatement& Bind(int idx, int value);
    TSQLStatement& Bind(int idx, qint64 value);
    TSQLStatement& Bind(int idx, const QString& value);
    TSQLStatement& BindNull(int idx);
    // Binds the values to parameters 1..n: int, bool (0/1), qint64, QString,
    // an invalid QVariant as NULL; any other type raises.
    TSQLStatement& BindAll(const QList<QVariant>& values);

    // One step: true for a row; raises on error.
    bool Next();
    // Steps to the end; raises on error.
    void Exec();
    // Ready to step again with new bindings (bindings kept until rebound).
    void Reset();

    int Int(int col) const;
    qint64 Int64(int col) const;
    QString Text(int col) const;
    bool IsNull(int col) const;
    sqlite3_stmt* Handle() const { return FStmt.get(); }

private:
    void Check(int rc);

    TSqlStmt FStmt;
};

// Runs one statement with bound values to its end; returns the number of rows
// it changed. Raises on any error, also when the statement does not prepare.
int SQLExecBound(sqlite3* db, const QString& sql, const QList<QVariant>& values = {});

// All of a write or none of it. Outside a transaction it runs
// "begin immediate" (the write lock is taken up front, so a writer waits for
// another connection's lock at the start instead of failing halfway); inside
// one (BeginUpdate, sql_begin) it sets a savepoint, so only this write is
// undone on failure and the outer transaction goes on. Commit raises when
// the changes cannot be made durable; they are then rolled back. The
// destructor rolls back unless Commit succeeded, and never raises.
class TSQLWriteTransaction {
public:
    explicit TSQLWriteTransaction(sqlite3* db);
    ~TSQLWriteTransaction();
    TSQLWriteTransaction(const TSQLWriteTransaction&) = delete;
    TSQLWriteTransaction& operator=(const TSQLWriteTransaction&) = delete;

    void Commit();

private:
    void Rollback() noexcept;

    sqlite3* FDB;
    bool FSavepoint = false;
    bool FOpen = false;
};

// ---- The table ----

class TSQLTable {
public:
    virtual ~TSQLTable();  // closes the connection when this was its last owner
    TSQLTable(const TSQLTable&) = delete;
    TSQLTable& operator=(const TSQLTable&) = delete;

    // [A-Za-z_][A-Za-z0-9_]*
    static bool IsValidTableName(const QString& name);
    // "name" with inner quotes doubled.
    static QString QuoteIdent(const QString& name);

    TSQLTableKind Kind() const { return FKind; }
    // The kind number written into `config` (10..13).
    int GetType() const { return SQLTableType(FKind); }

    QString Description() const { return FDescription; }
    // Updates an existing "tables.<t>.description" row (a missing row is not
    // added), then sets the description. Raises when the update fails; the
    // description stays as it was then.
    void SetDescription(const QString& value);
    // File name with extension, "-", table name ("my.xrefs.qvm-xrefs"): the
    // key by which views and settings name a table.
    QString ID() const { return FId; }
    QString Path() const { return FPath; }
    QString TableName() const { return FTableName; }
    sqlite3* DB() const { return FDB; }
    bool OwnsDB() const { return FOwnDB; }

    // The file carries the read-only attribute (no owner write permission) or
    // the connection is read-only. Read once, then kept.
    bool GetIsReadOnly() const;
    bool IsReadOnly() const { return GetIsReadOnly(); }
    // The table exists and has a row; false on any error. Computed once and
    // kept for the life of the object, even when rows are added later.
    bool HasData() const;

    // Creates the kind's tables, indexes, view and trigger (and `config`
    // when the kind keeps one, plus the "table.xrefs" row of a set) in one
    // transaction, unless the table exists already, in which case nothing
    // changes. A failure leaves no part of the schema behind and is raised.
    void CreateSchema();

    // Opens the file again on a connection of its own, so the object sees a
    // schema changed through another connection. The old connection is
    // closed when this object was its last owner. When the file cannot be
    // opened the object keeps its old connection and the error is raised.
    void ReOpen();

    // One level of the connection's nested transactions (sql_begin /
    // sql_commit) around bulk inserts: the outermost level runs "begin" and
    // "commit"; inside a transaction opened by sql_begin or a TSqlTransaction
    // the bulk insert joins it.
    void BeginUpdate();
    void EndUpdate();

    // For a table that is a cache of something else (a Bible's side file):
    // a read that finds the file damaged calls damaged with the reason, once,
    // and from then on the table answers as if empty instead of raising into
    // the view that asked. Unset (the reader's own files): reads raise.
    void SetOnDamaged(std::function<void(const QString& why)> damaged) { FOnDamaged = std::move(damaged); }
    bool IsDamaged() const { return FDamaged; }

protected:
    // True when e tells of a damaged file and a handler took it (see
    // SetOnDamaged); the caller then answers with nothing. False: raise.
    bool TakeDamage(const ESqlite3Exception& e);

    // db null: open (create) the file at filePath, own the connection and
    // complete the file (see the top of this file); description, when not
    // empty, is stored when the table has no description row yet.
    // db given: use it, owning it when OwnDb; the file is not changed.
    // Raises for an invalid table name (before touching anything), when the
    // file cannot be opened, or when completing it fails; a connection the
    // caller gave is then left open and the caller's.
    TSQLTable(TSQLTableKind kind, const QString& filePath, const QString& description, bool OwnDb,
              const QString& tableName, sqlite3* db);

    // Runs one statement with bound values to its end and returns the number
    // of rows changed; raises on any error.
    int Exec(const QString& sql, const QList<QVariant>& values = {}) const;
    // A statement of the connection kept prepared for a query asked again
    // and again (every chapter's headings), lent until its guard ends;
    // raises as TSqlStmt::Prepare does.
    TSqlStmt KeptStatement(const QString& sql) const { return FKeptStmts.take(FDB, sql); }
    // The table name + suffix, quoted for SQL.
    QString TableIdent(const QString& suffix = {}) const { return QuoteIdent(FTableName + suffix); }

private:
    bool CompleteFile(const QString& description, bool apply);
    void ResolveDescription(const QString& description);
    QString ConfigValue(const QString& name, bool* found = nullptr) const;
    bool ConfigHasRow(const QString& name, const QString& value = {}) const;
    void SetConnection(sqlite3* db, bool own);
    void ReleaseConnection() noexcept;

    TSQLTableKind FKind;
    sqlite3* FDB = nullptr;
    QString FId;
    QString FPath;
    QString FTableName;
    QString FDescription;
    bool FOwnDB = false;
    mutable int FIsReadOnly = -1;  // -1 not yet known, 0 writable, 1 read-only
    mutable int FHasData = -1;     // -1 not yet known, 0 empty or missing, 1 has rows
    mutable TSqlStmtCache FKeptStmts;  // of FDB, emptied before it is let go
    std::function<void(const QString&)> FOnDamaged;
    bool FDamaged = false;
};

// TBXrefs: qvXrefs.h. TBHeadings, TBParas: qvHeadings.h.
// TVerseLists, TBibleHL and TLayouts: qvVerseLists.h.
