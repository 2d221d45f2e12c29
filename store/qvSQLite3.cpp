// The SQLite access layer.
//
// The library is linked at build time, so "binding" it is a check that the
// linked library can serve us: SQLite 3, new enough for the table-valued
// pragma functions the catalogue look-ups use (3.16), and built with thread
// support. Debian builds it serialized (sqlite3_threadsafe() == 1); sql_open
// also asks for a per-connection mutex, which keeps each connection
// serialized even if the process-wide mode were ever changed, because one
// connection may be stepped by the user-interface thread and a background
// task in turn.
//
// Nested transactions. Routines that do not know of each other each wrap
// their writes in sql_begin/sql_commit; only the outermost pair reaches the
// database. The nesting depth and the aborted flag live in a table keyed by
// the connection handle. The rule of the program is that a background task
// opens its own connection, so each record is used by one thread at a time;
// the table itself is shared by all threads and guarded by a mutex. The mutex
// is held only to read and change records, never while "begin", "commit" or
// "rollback" runs: those may wait up to the busy time-out for another
// connection's lock, and that connection must still be able to reach the
// table to finish its own transaction and release the lock.

#include "qvSQLite3.h"

#include "qvDebug.h"
#include "qvSQLFunctions.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMetaType>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

constexpr int kBusyTimeoutMs = 10000;
// pragma_table_info() as a table-valued function appeared in 3.16.0.
constexpr int kMinVersionNumber = 3016000;

// ---- The library ----

std::mutex g_libLock;
QString g_libLocation;
bool g_libChecked = false;

void EnsureLibraryUsable(const QString& location)
{
    // Called with g_libLock held.
    if (g_libChecked)
        return;
    const QString problem = SqliteLibraryProblem(sqlite3_libversion_number(), sqlite3_threadsafe());
    if (!problem.isEmpty())
        throw ESqlite3DllNotFoundException(QStringLiteral("Unable to load %1: %2").arg(location, problem));
    g_libChecked = true;
}

void CheckLibraryOnce()
{
    const std::lock_guard lock(g_libLock);
    EnsureLibraryUsable(g_libLocation.isEmpty() ? QStringLiteral("libsqlite3") : g_libLocation);
}

// ---- Errors ----

// Statements of this thread that a lock of another connection stopped; a
// TSqlLockWait compares it before and after, because callers above the
// layer often turn the error into a plain "false".
thread_local quint64 t_locksMet = 0;

void NoteLock(int rc)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        ++t_locksMet;
}

[[noreturn]] void RaiseSql(int rc, const QString& message)
{
    NoteLock(rc);
    throw ESqlite3Exception(QStringLiteral("[%1]: %2").arg(rc).arg(message));
}

QString ConnectionMessage(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// ---- Transaction table ----

struct TTransRec {
    quint16 depth = 0;
    bool aborted = false;
};

std::mutex g_transLock;
std::unordered_map<sqlite3*, TTransRec> g_trans;

// A handle just returned by sqlite3_open is a new connection even when the
// allocator reuses the address of one that was closed inside a transaction;
// its record must not carry that depth over.
void ForgetConnection(sqlite3* db)
{
    const std::lock_guard lock(g_transLock);
    g_trans.erase(db);
}

// The levels counted for the connection (0 when it has no record).
int TransactionDepth(sqlite3* db)
{
    const std::lock_guard lock(g_transLock);
    const auto it = g_trans.find(db);
    return it == g_trans.end() ? 0 : it->second.depth;
}

const QString kNoTransaction = QStringLiteral("No active transaction found for the given database connection.");

}  // namespace

// ---- The library ----

QString SqliteLibraryProblem(int versionNumber, int threadSafe)
{
    if (versionNumber / 1000000 != 3 || versionNumber < kMinVersionNumber)
        return QStringLiteral("SQLite 3.16 or a later 3.x is required, this is %1.%2.%3")
            .arg(versionNumber / 1000000)
            .arg(versionNumber / 1000 % 1000)
            .arg(versionNumber % 1000);
    if (threadSafe == 0)
        return QStringLiteral("the SQLite library is built without thread support");
    return QString();
}

void checkSqliteLoaded(const QString& path)
{
    const std::lock_guard lock(g_libLock);
    g_libLocation = path;
    EnsureLibraryUsable(path);
}

void qvSQLite3Initialize() { checkSqliteLoaded(QStringLiteral("libsqlite3.so.0")); }

void qvSQLite3Finalize()
{
    {
        const std::lock_guard lock(g_transLock);
        g_trans.clear();
    }
    sqlite3_shutdown();
}

// ---- Connections and statements ----

sqlite3* sql_open(const QString& path)
{
    CheckLibraryOnce();
    sqlite3* db = nullptr;
    // What sqlite3_open does (read-write, create), plus a mutex of the
    // connection's own; no URI interpretation, so a path is always a path.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? ConnectionMessage(db) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw ESqlite3Exception(QStringLiteral("Error opening database: ") + message);
    }
    ForgetConnection(db);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (RegisterSQLFunctions(db) != SQLITE_OK) {
        const QString message = ConnectionMessage(db);
        sqlite3_close(db);
        throw ESqlite3Exception(QStringLiteral("Error opening database: ") + message);
    }
    return db;
}

void sql_exec(sqlite3* db, const QString& sql)
{
    if (!db)
        RaiseSql(SQLITE_MISUSE, QStringLiteral("no database connection"));
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString message = err ? QString::fromUtf8(err) : ConnectionMessage(db);
        sqlite3_free(err);
        RaiseSql(rc, message);
    }
    sqlite3_free(err);
}

sqlite3_stmt* sql_prepare(sqlite3* db, const QString& sql)
{
    if (!db)
        return nullptr;
    try {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (const int rc = sqlite3_prepare_v2(db, utf8.constData(), -1, &stmt, nullptr); rc != SQLITE_OK) {
            // Reading the schema may meet a lock; the caller sees "no
            // statement", the scope's wait learns why.
            NoteLock(rc);
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return stmt;
    } catch (const std::exception& e) {
        qWarning().noquote() << "sql_prepare error: " + QString::fromUtf8(e.what()) + " SQL: " + sql
                + " DB handle: " + QString::number(quintptr(db));
    } catch (...) {
        qWarning().noquote() << "sql_prepare error: unknown SQL: " + sql + " DB handle: " + QString::number(quintptr(db));
    }
    return nullptr;
}

bool sql_next(sqlite3_stmt* stmt)
{
    if (!stmt)
        return false;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    RaiseSql(rc, ConnectionMessage(sqlite3_db_handle(stmt)));
}

void sql_close(sqlite3* db, sqlite3_stmt* stmt)
{
    if (!db || !stmt)
        return;
    // sqlite3_finalize repeats the statement's last error as its result; the
    // step that failed has already reported it.
    sqlite3_finalize(stmt);
}

void sql_check(sqlite3* db, int rc) { sql_check_with_msg(db, rc, QStringLiteral("SQL error")); }

void sql_check_with_msg(sqlite3* db, int rc, const QString& msg)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    RaiseSql(rc, db ? ConnectionMessage(db) : msg);
}

// ---- Column getters ----

int sql_int(sqlite3_stmt* stmt, int col) { return sqlite3_column_int(stmt, col); }

bool sql_null(sqlite3_stmt* stmt, int col) { return sqlite3_column_type(stmt, col) == SQLITE_NULL; }

bool sql_boolean(sqlite3_stmt* stmt, int col) { return sqlite3_column_int64(stmt, col) != 0; }

QString sql_UnicodeString(sqlite3_stmt* stmt, int col)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    const int n = sqlite3_column_bytes(stmt, col);
    return p ? QString::fromUtf8(p, n) : QString();
}

QByteArray sql_AnsiString(sqlite3_stmt* stmt, int col) { return sql_bytes(stmt, col); }

QByteArray sql_RawBytestring(sqlite3_stmt* stmt, int col) { return sql_bytes(stmt, col); }

QString sql_ASCIIString(sqlite3_stmt* stmt, int col)
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
    const int n = sqlite3_column_bytes(stmt, col);
    return p && n > 0 ? QString::fromLatin1(p, n) : QString();
}

QByteArray sql_bytes(sqlite3_stmt* stmt, int col)
{
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
    const int n = sqlite3_column_bytes(stmt, col);
    return p && n > 0 ? QByteArray(p, n) : QByteArray();
}

int sql_column_bytes(sqlite3_stmt* stmt, int col) { return sqlite3_column_bytes(stmt, col); }

const void* sql_column_blob(sqlite3_stmt* stmt, int col) { return sqlite3_column_blob(stmt, col); }

// ---- Parameter binders ----

int sql_set_int(sqlite3_stmt* stmt, int idx, int value) { return sqlite3_bind_int(stmt, idx, value); }

int sql_set_int64(sqlite3_stmt* stmt, int idx, int64_t value)
{
    return sqlite3_bind_int64(stmt, idx, sqlite3_int64(value));
}

int sql_set_string(sqlite3_stmt* stmt, int idx, const QString& value)
{
    // NULL is bound explicitly, not left alone: a statement that is reset and
    // bound again must not keep the previous row's text.
    if (value.isEmpty())
        return sqlite3_bind_null(stmt, idx);
    const QByteArray utf8 = value.toUtf8();
    return sqlite3_bind_text64(stmt, idx, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

int sql_set_bytes(sqlite3_stmt* stmt, int idx, const QByteArray& value)
{
    // A null pointer would bind NULL; an empty array is an empty blob.
    return sqlite3_bind_blob64(stmt, idx, value.isNull() ? "" : value.constData(), sqlite3_uint64(value.size()),
                               SQLITE_TRANSIENT);
}

int sql_set_bytes(sqlite3_stmt* stmt, int idx, const void* data, int length)
{
    return sqlite3_bind_blob(stmt, idx, data, length, SQLITE_TRANSIENT);
}

// ---- Compound routines ----

bool sql_exec_params(sqlite3* db, const QString& sql, const QList<QVariant>& values, int length)
{
    const TSqlStmt stmt(db, sql);
    // The values are checked even when the statement did not prepare, so a
    // wrong call shows the same way whatever the database holds.
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        const int idx = i + 1;
        switch (v.typeId()) {
        case QMetaType::Int:
            if (stmt)
                sql_set_int(stmt, idx, v.toInt());
            break;
        case QMetaType::Bool:
            if (stmt)
                sql_set_int(stmt, idx, v.toBool() ? 1 : 0);
            break;
        case QMetaType::QChar:
            if (stmt)
                sql_set_string(stmt, idx, QString(v.value<QChar>()));
            break;
        case QMetaType::Char16:
            if (stmt)
                sql_set_string(stmt, idx, QString(QChar(v.value<char16_t>())));
            break;
        case QMetaType::QString:
            if (stmt)
                sql_set_string(stmt, idx, v.toString());
            break;
        case QMetaType::LongLong:
            if (stmt)
                sql_set_int64(stmt, idx, v.toLongLong());
            break;
        case QMetaType::QByteArray:
            if (stmt)
                sql_set_bytes(stmt, idx, v.toByteArray());
            break;
        case QMetaType::VoidStar:
            if (length == 0)
                throw ESqlite3Exception(QStringLiteral(
                    "Pointer must have a Length. Please fix this by adding a Length to sql_exec_params."));
            if (stmt)
                sql_set_bytes(stmt, idx, v.value<void*>(), length);
            break;
        default:
            throw ESqlite3Exception(QStringLiteral("Unknown type in sql_exec_params method. Please, check"));
        }
    }
    return sql_next(stmt);
}

namespace {

template <class Get, class T>
T SelectFirst(sqlite3* db, const QString& sql, const T& defaultValue, Get get)
{
    const TSqlStmt stmt(db, sql);
    return sql_next(stmt) ? T(get(stmt, 0)) : defaultValue;
}

}  // namespace

int sql_select_int(sqlite3* db, const QString& sql, int defaultValue)
{
    return SelectFirst(db, sql, defaultValue, sql_int);
}

QString sql_select_UnicodeString(sqlite3* db, const QString& sql, const QString& defaultValue)
{
    return SelectFirst(db, sql, defaultValue, sql_UnicodeString);
}

QByteArray sql_select_AnsiString(sqlite3* db, const QString& sql, const QByteArray& defaultValue)
{
    return SelectFirst(db, sql, defaultValue, sql_AnsiString);
}

QByteArray sql_select_RawByteString(sqlite3* db, const QString& sql, const QByteArray& defaultValue)
{
    return SelectFirst(db, sql, defaultValue, sql_RawBytestring);
}

QString sql_select_ASCIIString(sqlite3* db, const QString& sql, const QString& defaultValue)
{
    return SelectFirst(db, sql, defaultValue, sql_ASCIIString);
}

bool sql_object_exists(sqlite3* db, const QString& name)
{
    if (!db)
        return false;
    const TSqlStmt stmt(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE lower(name) = lower(?1)"));
    sql_set_string(stmt, 1, name);
    return sql_next(stmt);
}

bool sql_column_exists(sqlite3* db, const QString& table, const QString& column)
{
    if (!db)
        return false;
    const TSqlStmt stmt(db, QStringLiteral("SELECT 1 FROM sqlite_master AS m, pragma_table_info(m.name) AS c"
                                           " WHERE m.type = 'table' AND m.name = ?1 COLLATE NOCASE"
                                           " AND c.name = ?2 COLLATE NOCASE"));
    sql_set_string(stmt, 1, table);
    sql_set_string(stmt, 2, column);
    return sql_next(stmt);
}

// ---- The statement guard ----

TSqlStmt::TSqlStmt(sqlite3* db, const QString& sql) : FDb(db), FStmt(sql_prepare(db, sql)) {}

TSqlStmt TSqlStmt::Prepare(sqlite3* db, const QString& sql)
{
    if (!db)
        RaiseSql(SQLITE_MISUSE, QStringLiteral("no database connection"));
    TSqlStmt stmt(db, sql);
    if (stmt.FStmt)
        return stmt;
    // sql_prepare keeps the library's answer to itself; the connection still
    // holds it. A text that holds no statement prepares "successfully" to
    // nothing.
    const int rc = sqlite3_errcode(db);
    if (rc == SQLITE_OK)
        RaiseSql(SQLITE_MISUSE, QStringLiteral("empty statement"));
    RaiseSql(rc, ConnectionMessage(db));
}

TSqlStmt::TSqlStmt(TSqlStmt&& other) noexcept
    : FDb(std::exchange(other.FDb, nullptr)),
      FStmt(std::exchange(other.FStmt, nullptr)),
      FHome(std::move(other.FHome)),
      FKey(std::move(other.FKey))
{
}

TSqlStmt& TSqlStmt::operator=(TSqlStmt&& other) noexcept
{
    if (this != &other) {
        release();
        FDb = std::exchange(other.FDb, nullptr);
        FStmt = std::exchange(other.FStmt, nullptr);
        FHome = std::move(other.FHome);
        FKey = std::move(other.FKey);
    }
    return *this;
}

struct TSqlStmtCacheData {
    std::mutex lock;
    // Per connection and text, the statements not lent out.
    std::unordered_map<sqlite3*, QHash<QString, sqlite3_stmt*>> idle;

    ~TSqlStmtCacheData()
    {
        for (const auto& [db, stmts] : idle)
            for (sqlite3_stmt* stmt : stmts)
                sqlite3_finalize(stmt);
    }
};

void TSqlStmt::release() noexcept
{
    if (!FStmt)
        return;
    if (const std::shared_ptr<TSqlStmtCacheData> home = FHome.lock()) {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
        const std::lock_guard guard(home->lock);
        sqlite3_stmt*& slot = home->idle[FDb][FKey];
        if (!slot) {
            slot = std::exchange(FStmt, nullptr);
            FHome.reset();
            return;
        }
    }
    FHome.reset();
    sql_close(FDb, std::exchange(FStmt, nullptr));
}

TSqlStmtCache::TSqlStmtCache() : d_(std::make_shared<TSqlStmtCacheData>()) {}

TSqlStmtCache::~TSqlStmtCache() = default;

TSqlStmt TSqlStmtCache::take(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (db) {
        const std::lock_guard guard(d_->lock);
        const auto conn = d_->idle.find(db);
        if (conn != d_->idle.end())
            stmt = conn->second.take(sql);
    }
    TSqlStmt out = stmt ? TSqlStmt(db, stmt) : TSqlStmt::Prepare(db, sql);
    out.FHome = d_;
    out.FKey = sql;
    return out;
}

void TSqlStmtCache::clear()
{
    // The statements held go with the old data; one still lent finds its
    // home gone and is finalized by its guard.
    d_ = std::make_shared<TSqlStmtCacheData>();
}

void TSqlStmt::run()
{
    while (next()) {
    }
}

TSqlStmt& TSqlStmt::bind(int idx, int value)
{
    sql_check(FDb, sql_set_int(FStmt, idx, value));
    return *this;
}

TSqlStmt& TSqlStmt::bind(int idx, const QString& value)
{
    sql_check(FDb, sql_set_string(FStmt, idx, value));
    return *this;
}

TSqlStmt& TSqlStmt::bind(int idx, const QByteArray& value)
{
    sql_check(FDb, sql_set_bytes(FStmt, idx, value));
    return *this;
}

// ---- Nested transactions ----

void sql_begin(sqlite3* db)
{
    bool outermost = false;
    {
        const std::lock_guard lock(g_transLock);
        TTransRec& rec = g_trans[db];
        outermost = rec.depth == 0;
        if (outermost)
            rec.aborted = false;
    }
    // The depth grows only once "begin" has succeeded, so a "begin" that
    // fails (a lock held past the busy time-out) leaves no open level behind.
    if (outermost)
        sql_exec(db, QStringLiteral("begin"));
    const std::lock_guard lock(g_transLock);
    TTransRec& rec = g_trans[db];
    Q_ASSERT(rec.depth < 0xFFFF);
    ++rec.depth;
}

void sql_commit(sqlite3* db)
{
    bool aborted = false;
    {
        const std::lock_guard lock(g_transLock);
        const auto it = g_trans.find(db);
        if (it == g_trans.end() || it->second.depth == 0)
            throw ESqlite3Exception(kNoTransaction);
        if (--it->second.depth > 0)
            return;
        aborted = it->second.aborted;
    }
    if (!aborted) {
        sql_exec(db, QStringLiteral("commit"));
        return;
    }
    sql_exec(db, QStringLiteral("rollback"));
    throw ESqlite3Exception(QStringLiteral("Intermediate rollback: transaction aborted"));
}

void sql_rollback(sqlite3* db)
{
    {
        const std::lock_guard lock(g_transLock);
        const auto it = g_trans.find(db);
        if (it == g_trans.end() || it->second.depth == 0)
            throw ESqlite3Exception(kNoTransaction);
        it->second.aborted = true;
        if (--it->second.depth > 0)
            return;
    }
    sql_exec(db, QStringLiteral("rollback"));
}

// ---- The transaction guard ----

TSqlTransaction::TSqlTransaction(sqlite3* db) : FDb(db)
{
    sql_begin(db);
    FOpen = true;
}

TSqlTransaction::TSqlTransaction(TSqlTransaction&& other) noexcept
    : FDb(other.FDb), FOpen(std::exchange(other.FOpen, false))
{
}

TSqlTransaction::~TSqlTransaction()
{
    if (!FOpen)
        return;
    // The guard is usually being left because of an exception, and that
    // exception is the error the caller must see: a second one raised here
    // would end the program. A rollback that fails has nothing left to undo
    // in practice (after an I/O error or a full disk the library has already
    // rolled the whole transaction back), so the failure is only traced.
    try {
        sql_rollback(FDb);
    } catch (const std::exception& e) {
        debug(QStringLiteral("TSqlTransaction: rollback failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        debug(QStringLiteral("TSqlTransaction: rollback failed"));
    }
}

void TSqlTransaction::commit()
{
    Q_ASSERT(FOpen);
    // sql_commit ends the level whether the database accepts the commit or
    // not, so the destructor must not end it a second time.
    FOpen = false;
    try {
        sql_commit(FDb);
    } catch (...) {
        // Only a failed outermost "commit" leaves the connection inside a
        // transaction with no level counted for it: an aborted transaction
        // has already been rolled back by sql_commit, and an inner level
        // never reaches the database. The rollback's own error is ignored:
        // the commit's error is the one to report.
        if (TransactionDepth(FDb) == 0 && sqlite3_get_autocommit(FDb) == 0)
            sqlite3_exec(FDb, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---- A bounded wait for locks ----

TSqlLockWait::TSqlLockWait(sqlite3* db, int ms)
    : FDb(db), FBudgetUs(std::max(ms, 0) * 1000), FLocksBefore(t_locksMet)
{
    if (!FDb)
        return;
    // The time-out the connection had, to be given back: sql_open's, or
    // another its owner chose.
    FPreviousMs = sql_select_int(FDb, QStringLiteral("pragma busy_timeout"), kBusyTimeoutMs);
    sqlite3_busy_handler(FDb, &TSqlLockWait::OnBusy, this);
}

TSqlLockWait::~TSqlLockWait()
{
    if (FDb)
        sqlite3_busy_timeout(FDb, FPreviousMs);
}

bool TSqlLockWait::MetLock() const { return FGaveUp || t_locksMet != FLocksBefore; }

int TSqlLockWait::WaitedMs() const { return int(FWaitedUs / 1000); }

int TSqlLockWait::OnBusy(void* self, int count)
{
    // Short sleeps first (a writer's commit usually ends within a few
    // milliseconds), longer ones later, never past what is left.
    static constexpr int kStepsMs[] = {1, 2, 5, 10, 20, 50, 100};
    auto* w = static_cast<TSqlLockWait*>(self);
    const qint64 leftUs = w->FBudgetUs - w->FWaitedUs;
    if (leftUs <= 0) {
        w->FGaveUp = true;
        return 0;
    }
    const int step = kStepsMs[std::min<int>(count, int(std::size(kStepsMs)) - 1)];
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<qint64>(qint64(step) * 1000, leftUs)));
    w->FWaitedUs += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                        .count();
    return 1;
}


namespace {

struct TOwnGate {
    std::mutex lock;
    std::condition_variable changed;
    QHash<QString, int> reads;   // open reads by file
    QHash<QString, int> writes;  // open writes by file
};

TOwnGate& OwnGate()
{
    // Never destroyed: background threads may still leave their reads while
    // the program's statics go.
    static auto* gate = new TOwnGate;
    return *gate;
}

}  // namespace

TOwnRead::TOwnRead(QString path) : FPath(std::move(path))
{
    TOwnGate& g = OwnGate();
    std::unique_lock hold(g.lock);
    g.changed.wait_for(hold, std::chrono::milliseconds(kMaxWaitMs), [&] { return g.writes.value(FPath) == 0; });
    ++g.reads[FPath];
}

TOwnRead::~TOwnRead()
{
    TOwnGate& g = OwnGate();
    {
        std::lock_guard hold(g.lock);
        if (--g.reads[FPath] <= 0)
            g.reads.remove(FPath);
    }
    g.changed.notify_all();
}

TOwnWrite::TOwnWrite(QString path, int maxWaitMs) : FPath(std::move(path))
{
    TOwnGate& g = OwnGate();
    std::unique_lock hold(g.lock);
    ++g.writes[FPath];
    FClear = g.changed.wait_for(hold, std::chrono::milliseconds(std::max(maxWaitMs, 0)),
                                [&] { return g.reads.value(FPath) == 0; });
}

TOwnWrite::~TOwnWrite()
{
    TOwnGate& g = OwnGate();
    {
        std::lock_guard hold(g.lock);
        if (--g.writes[FPath] <= 0)
            g.writes.remove(FPath);
    }
    g.changed.notify_all();
}
