#pragma once
// The SQLite access layer: every database of the program (book modules, the
// Bible side databases, user data, the original-language databases) is reached
// through these plain routines over raw connection and statement handles.
//
// Contract
//   * Handles are the library's own: a connection is a sqlite3*, a statement a
//     sqlite3_stmt*; nullptr means none. The layer never closes a connection
//     it handed out (owners call sqlite3_close); statements are released with
//     sql_close, or held by a TSqlStmt that releases them on every path.
//   * Transactions nest through sql_begin/sql_commit/sql_rollback, or through
//     a TSqlTransaction that rolls its level back unless it was committed.
//   * Text is QString (UTF-16) on our side and UTF-8 towards the library;
//     blobs are QByteArray. Column numbers are 0-based, parameter numbers
//     1-based, as in the library.
//   * Failures raise ESqlite3Exception with "[<code>]: <library message>",
//     except sql_prepare, which answers nullptr for any error, and the compound
//     routines, which take a statement that does not prepare as "no row".
//   * Nothing here builds SQL out of names or values it is given: values are
//     bound, and the two catalogue look-ups bind the names they look for.
//
// Threads
//   The library is linked normally and is built serialized on Debian
//   (sqlite3_threadsafe() == 1); every connection is also opened with its own
//   mutex, so one connection may be stepped from the user-interface thread and
//   from a background task without further locking. A background task that
//   writes opens its own connection; the 10 s busy time-out makes connections
//   to the same file wait for each other's locks instead of failing at once.
//   The user-interface thread must not wait that long for a lock another
//   program holds: its stores run inside a TSqlLockWait, which bounds the
//   wait of that scope and tells whether a lock stopped it.
//   The nesting table of sql_begin/sql_commit/sql_rollback is keyed by
//   connection and guarded by a lock of its own.

#include "qvExceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The SQLite library is missing or cannot serve the program. With the library
// linked at build time a missing file already stops the program loader; what
// is left to report is a library too old or built without thread support.
QV_DECLARE_EXCEPTION(ESqlite3DllNotFoundException, EQvException)
// A database could not be opened, or a statement failed.
QV_DECLARE_EXCEPTION(ESqlite3Exception, EQvException)

// ---- The library ----

// Records the library's location (used in messages only) and, on the first
// call, checks that the linked library is usable; raises
// ESqlite3DllNotFoundException when it is not. Later calls only record.
void checkSqliteLoaded(const QString& path);
// Empty when a library of that version number (sqlite3_libversion_number)
// and thread-safety setting (sqlite3_threadsafe) can serve the program, else
// the reason it cannot.
QString SqliteLibraryProblem(int versionNumber, int threadSafe);

// The unit's start and end: the start checks the library under its own name,
// the end shuts the library down (all connections must be closed by then).
void qvSQLite3Initialize();
void qvSQLite3Finalize();

// ---- Connections and statements ----

// Opens, creating when missing, the database read-write; busy time-out
// 10000 ms; the program's SQL functions and collation registered. Raises
// "Error opening database: <message>" and leaves nothing open on failure.
// A file that is not a database opens; its first statement fails with
// "[26]: file is not a database".
sqlite3* sql_open(const QString& path);
// Runs every statement of the text; raises "[code]: message".
void sql_exec(sqlite3* db, const QString& sql);
// The first statement of the text prepared, or nullptr for no connection, an
// empty text or any error of the library (never raises).
sqlite3_stmt* sql_prepare(sqlite3* db, const QString& sql);
// One step: true for a row, false when done or for no statement; any other
// result raises "[code]: message".
bool sql_next(sqlite3_stmt* stmt);
// Finalizes the statement when both handles are given; never raises.
void sql_close(sqlite3* db, sqlite3_stmt* stmt);
// Nothing for 0 (OK), 100 (ROW) and 101 (DONE); otherwise raises "[code]:
// message" with the connection's message, or msg when there is no connection.
void sql_check(sqlite3* db, int rc);
void sql_check_with_msg(sqlite3* db, int rc, const QString& msg);

// ---- Column getters (the statement stands on a row) ----

int sql_int(sqlite3_stmt* stmt, int col);
bool sql_null(sqlite3_stmt* stmt, int col);
bool sql_boolean(sqlite3_stmt* stmt, int col);
// The text decoded from UTF-8; empty for NULL.
QString sql_UnicodeString(sqlite3_stmt* stmt, int col);
// The bytes as they are stored (an 8-bit string, no conversion).
QByteArray sql_AnsiString(sqlite3_stmt* stmt, int col);
QByteArray sql_RawBytestring(sqlite3_stmt* stmt, int col);
// Each byte widened to one UTF-16 unit (Latin-1), no UTF-8 decoding.
QString sql_ASCIIString(sqlite3_stmt* stmt, int col);
QByteArray sql_bytes(sqlite3_stmt* stmt, int col);
int sql_column_bytes(sqlite3_stmt* stmt, int col);
// Valid until the next step, reset or finalize of the statement.
const void* sql_column_blob(sqlite3_stmt* stmt, int col);

// ---- Parameter binders (the library copies the data) ----
// Each returns the library's result code.

int sql_set_int(sqlite3_stmt* stmt, int idx, int value);
int sql_set_int64(sqlite3_stmt* stmt, int idx, int64_t value);
// UTF-8 text; an empty string binds NULL.
int sql_set_string(sqlite3_stmt* stmt, int idx, const QString& value);
int sql_set_bytes(sqlite3_stmt* stmt, int idx, const QByteArray& value);
int sql_set_bytes(sqlite3_stmt* stmt, int idx, const void* data, int length);

// ---- Compound routines ----

// Prepares sql, binds values to parameters 1..n, steps once, finalizes; true
// when the step gave a row. Binding by the value's type: int; bool as 0 or 1;
// QChar or char16_t as one-character text; QString as text (empty: NULL);
// qint64 (LongLong); QByteArray as a blob; void* as a blob of `length` bytes
// (one length for every pointer of the call; 0 raises). Any other type raises.
// A statement that does not prepare gives false (the values are still checked).
bool sql_exec_params(sqlite3* db, const QString& sql, const QList<QVariant>& values, int length = 0);

// The first column of the first row, or the default when there is no row or
// the query does not prepare. The statement is always released.
int sql_select_int(sqlite3* db, const QString& sql, int defaultValue);
QString sql_select_UnicodeString(sqlite3* db, const QString& sql, const QString& defaultValue);
QByteArray sql_select_AnsiString(sqlite3* db, const QString& sql, const QByteArray& defaultValue);
QByteArray sql_select_RawByteString(sqlite3* db, const QString& sql, const QByteArray& defaultValue);
QString sql_select_ASCIIString(sqlite3* db, const QString& sql, const QString& defaultValue);

// A table, view, index or trigger of that name, letter case ignored (ASCII);
// false for no connection.
bool sql_object_exists(sqlite3* db, const QString& name);
// The table (not a view) has a column of exactly that name, letter case
// ignored (ASCII) in both names; false for no connection or no such table.
bool sql_column_exists(sqlite3* db, const QString& table, const QString& column);

// ---- The statement guard ----

// Owns one prepared statement and finalizes it (through sql_close) when it
// goes out of scope, whatever path leaves the scope. Move-only: a routine may
// prepare and bind a statement and hand it to its caller. An empty guard
// (nothing prepared) converts to nullptr, which the routines above take as
// "no statement".
class TSqlStmt {
public:
    TSqlStmt() noexcept = default;
    // Prepared through sql_prepare: empty for no connection, an empty text or
    // any error (never raises), for callers that take a failed query as "no
    // row".
    TSqlStmt(sqlite3* db, const QString& sql);
    // Adopts a statement of db (nullptr allowed).
    TSqlStmt(sqlite3* db, sqlite3_stmt* stmt) noexcept : FDb(db), FStmt(stmt) {}
    // Prepared, or raises ESqlite3Exception "[code]: library message";
    // "[21]: no database connection" for no connection and "[21]: empty
    // statement" for a text without a statement. For callers to whom a
    // missing table or a damaged file must not look like "no row".
    static TSqlStmt Prepare(sqlite3* db, const QString& sql);

    ~TSqlStmt() { release(); }
    TSqlStmt(TSqlStmt&& other) noexcept;
    TSqlStmt& operator=(TSqlStmt&& other) noexcept;
    TSqlStmt(const TSqlStmt&) = delete;
    TSqlStmt& operator=(const TSqlStmt&) = delete;

    sqlite3_stmt* get() const noexcept { return FStmt; }
    operator sqlite3_stmt*() const noexcept { return FStmt; }
    sqlite3* db() const noexcept { return FDb; }

    // sql_next on the statement.
    bool next() { return sql_next(FStmt); }
    // Steps to the end (a write, or a query whose rows are not wanted).
    void run();
    // sql_set_int / sql_set_string (empty text binds NULL) / sql_set_bytes,
    // raising through sql_check when the library refuses the value.
    TSqlStmt& bind(int idx, int value);
    TSqlStmt& bind(int idx, const QString& value);
    TSqlStmt& bind(int idx, const QByteArray& value);

private:
    friend class TSqlStmtCache;
    // Finalizes the statement, or gives a lent one back to its cache.
    void release() noexcept;

    sqlite3* FDb = nullptr;
    sqlite3_stmt* FStmt = nullptr;
    // A statement lent by a cache goes back to it, reset and unbound; to
    // be finalized when the cache is gone.
    std::weak_ptr<struct TSqlStmtCacheData> FHome;
    QString FKey;
};

// Statements of one connection kept prepared for the queries made again
// and again (a chapter move's look-ups): take() lends one as a guard that
// gives it back, reset and unbound, instead of finalizing it. A statement
// is lent to one guard at a time: while it is out, a second taker of the
// same text (another thread, a nested look-up) gets one of its own. clear()
// finalizes the statements held; it comes before the connection is closed
// (a statement still lent is finalized when its guard ends).
class TSqlStmtCache {
public:
    TSqlStmtCache();
    ~TSqlStmtCache();
    TSqlStmtCache(const TSqlStmtCache&) = delete;
    TSqlStmtCache& operator=(const TSqlStmtCache&) = delete;

    // Prepared on first use, or raises as TSqlStmt::Prepare does.
    TSqlStmt take(sqlite3* db, const QString& sql);
    void clear();

private:
    std::shared_ptr<TSqlStmtCacheData> d_;
};

// ---- Nested transactions ----
// Only the outermost level talks to the database: sql_begin at depth 0 runs
// "begin", the matching outermost sql_commit runs "commit". sql_rollback at
// any depth marks the transaction aborted; at depth 0 it runs "rollback", and
// an outermost sql_commit of an aborted transaction runs "rollback" and raises
// "Intermediate rollback: transaction aborted". sql_commit and sql_rollback
// with no open transaction raise "No active transaction found for the given
// database connection." and change nothing.

void sql_begin(sqlite3* db);
void sql_commit(sqlite3* db);
void sql_rollback(sqlite3* db);

// ---- The transaction guard ----

// One level of the nested transactions for the life of a scope: the
// constructor calls sql_begin (raising as it does, with no level left open),
// commit() calls sql_commit, and a guard that leaves its scope uncommitted -
// an early return, an exception - calls sql_rollback. Guards and the plain
// routines share the nesting table, so a guard may sit inside a level opened
// by sql_begin or by another guard and the other way round.
//
// A failed commit is not a commit: when the outermost "commit" fails (a lock
// held past the busy time-out, a full disk) the transaction would stay open
// on the connection, to be ended by whatever statement came next; commit()
// rolls it back before it raises, so a write reported as failed is never
// kept. Move-only, so a stack of levels can be held in a container.
class TSqlTransaction {
public:
    explicit TSqlTransaction(sqlite3* db);
    // Rolls the level back unless it was committed; never raises.
    ~TSqlTransaction();
    TSqlTransaction(TSqlTransaction&& other) noexcept;
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(TSqlTransaction&&) = delete;

    // Ends the level through sql_commit and raises what it raises; the level
    // counts as ended either way. Called once.
    void commit();

private:
    sqlite3* FDb;
    bool FOpen = false;  // the level is still counted in the nesting table
};

// ---- A bounded wait for locks ----

// For the life of a scope, the statements of this thread on db wait for the
// locks of other connections at most `ms` milliseconds in all - not per
// statement, so a store of many statements against a locked file gives up
// within that time - instead of the connection's busy time-out, which comes
// back when the scope ends. For the user-interface thread, which must never
// hold the window for long while another program keeps a file locked: it
// gives up early, keeps its work, and tries again later. The connection must
// not be stepped by another thread during the scope (the wait is the
// connection's own setting). Not copyable; scopes do not nest on one
// connection.
class TSqlLockWait {
public:
    TSqlLockWait(sqlite3* db, int ms);
    ~TSqlLockWait();
    TSqlLockWait(const TSqlLockWait&) = delete;
    TSqlLockWait& operator=(const TSqlLockWait&) = delete;

    // A lock of another connection stopped a statement of this thread
    // during the scope: the wait ran out, or the library refused at once
    // (as it does where waiting could deadlock).
    bool MetLock() const;
    // How long the scope has waited for locks so far, in milliseconds.
    int WaitedMs() const;

private:
    static int OnBusy(void* self, int count);

    sqlite3* FDb;
    int FBudgetUs;
    int FPreviousMs = 0;
    qint64 FWaitedUs = 0;
    bool FGaveUp = false;
    quint64 FLocksBefore = 0;
};


// The program's own background readers of a file (a thread that marks the
// modules that have something for a word, say) each hold a read lock while
// a statement runs. On a busy machine such a read can outlast the short
// lock wait of a store on the window's thread, which then took the
// program's own read for another program's lock and refused the reader.
// Background reads of a file therefore run inside a TOwnRead; a store that
// met a lock opens a TOwnWrite, which lets the reads under way end (within
// a bound) and holds new ones back until the store is over. Files are named
// by the path their modules are opened with.
class TOwnRead {
public:
    // Waits while a TOwnWrite of the same file is open, at most
    // kMaxWaitMs: a write never holds the reads back for good.
    explicit TOwnRead(QString path);
    ~TOwnRead();
    TOwnRead(const TOwnRead&) = delete;
    TOwnRead& operator=(const TOwnRead&) = delete;

    static constexpr int kMaxWaitMs = 10000;

private:
    QString FPath;
};

class TOwnWrite {
public:
    // Holds new reads of the file back and waits at most maxWaitMs for the
    // open ones to end.
    TOwnWrite(QString path, int maxWaitMs);
    ~TOwnWrite();
    TOwnWrite(const TOwnWrite&) = delete;
    TOwnWrite& operator=(const TOwnWrite&) = delete;

    // No read of the file was open when the wait ended.
    bool Clear() const { return FClear; }

private:
    QString FPath;
    bool FClear = false;
};
