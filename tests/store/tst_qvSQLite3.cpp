#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvSQLite3.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using qvtest::Raised;

// GoogleTest constructs a new fixture object for each test, so tests share neither files nor
// connections. TearDown closes FDb before the members are destroyed. That order matters twice:
// FDir removes its folder only after the file is closed, and the trace callback holds a pointer to
// FTrace, which must outlive the connection.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, with
        // FDb possibly null.
        ASSERT_TRUE(FDir.isValid());
        FPath = FDir.filePath(u"test.db"_s);
        FDb = sql_open(FPath);
        ASSERT_NE(FDb, nullptr);
    }
    // sqlite3_close does nothing on a null pointer. That covers a SetUp that stopped early and a
    // test that closed FDb itself and set it to nullptr.
    void TearDown() override { sqlite3_close(FDb); }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Every statement the connection runs from now on, as written.
    void StartTrace()
    {
        // Emptying the list lets one test trace several times in a row: registering again replaces
        // the former callback, and the log then holds just the statements since the latest call.
        FTrace.clear();
        // SQLITE_TRACE_STMT fires as a statement starts to run, not when it is prepared. A begin
        // or commit absorbed by the nesting count therefore leaves no entry.
        sqlite3_trace_v2(
            FDb, SQLITE_TRACE_STMT,
            [](unsigned, void* log, void*, void* sql) {
                // For this event the last argument is the SQL text with its placeholders
                // unexpanded. The text belongs to SQLite, so it is copied into the list.
                static_cast<QStringList*>(log)->append(QString::fromUtf8(static_cast<const char*>(sql)));
                return 0;
            },
            &FTrace);
    }

    // The table name is pasted into the SQL, so pass plain identifiers only. A query that cannot
    // run gives -1, which keeps a missing table apart from an empty one, whose count is 0.
    int Count(const QString& table) { return sql_select_int(FDb, u"select count(*) from "_s + table, -1); }

    QTemporaryDir FDir;
    QString FPath;
    // Owned by the fixture. A test that closes it early must set it back to nullptr, or TearDown
    // would close it a second time.
    sqlite3* FDb = nullptr;
    QStringList FTrace;
};

// ---- The library ----

TEST(Library, CheckSqliteLoadedAcceptsTheLinkedLibraryOnEveryCall)
{
    // The check runs twice with different paths and then the initializer follows, because
    // repeating it in one process must not raise.
    EXPECT_NO_THROW(checkSqliteLoaded(u"/opt/quorvel/libsqlite3.so.0"_s));
    EXPECT_NO_THROW(checkSqliteLoaded(u"libsqlite3.so.0"_s));
    EXPECT_NO_THROW(qvSQLite3Initialize());
    // sqlite3_threadsafe reports the build's threading mode: 0 is single-thread, 1 serialized, 2
    // multi-thread. The next test accepts 1 and 2 as usable and refuses 0.
    EXPECT_EQ(sqlite3_threadsafe(), 1) << "Debian builds SQLite serialized";
}

TEST(Library, ProblemNamesWhatMakesALibraryUnusable)
{
    // SQLite encodes a version as major * 1000000 + minor * 1000 + patch, so 3040001 is 3.40.1 and
    // 3015002 is 3.15.2. The rows stand on both sides of each limit: 3.16.0 passes and 3.15.2 does
    // not, while major versions 2 and 4 are both refused.
    const struct {
        int version;
        int threadSafe;
        bool usable;
    } cases[] = {
        {3040001, 1, true},   // Debian 12
        {3016000, 2, true},   // the first with table-valued pragmas; multi-thread build
        {3015002, 1, false},  // too old
        {2008017, 1, false},  // not SQLite 3
        {4000000, 1, false},
        {3040001, 0, false},  // no thread support
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // An empty result means the library is usable; otherwise the text describes the problem.
        EXPECT_EQ(SqliteLibraryProblem(c.version, c.threadSafe).isEmpty(), c.usable);
    }
    EXPECT_EQ(SqliteLibraryProblem(sqlite3_libversion_number(), sqlite3_threadsafe()), QString());
}

// ---- Opening ----

TEST_F(DbTest, OpenCreatesTheFileAndWaitsTenSecondsForLocks)
{
    EXPECT_TRUE(QFile::exists(FPath));
    EXPECT_EQ(sql_select_int(FDb, u"pragma busy_timeout"_s, -1), 10000);
}

// SQLite keeps functions and collations per connection, so registering them once for the process
// would not be enough. The second connection shows that each sql_open does it again.
TEST_F(DbTest, OpenRegistersTheFunctionsAndTheCollationOnEveryConnection)
{
    sqlite3* second = sql_open(Path(u"second.db"_s));
    for (sqlite3* db : {FDb, second}) {
        // One statement uses all the additions, so a single one that is absent makes it fail to
        // prepare and yields the default -1 instead of 5. The brackets around the comparisons are
        // needed because + binds tighter than = and regexp in SQLite.
        EXPECT_EQ(sql_select_int(db,
                                 u"select compressed(compress('x')) + (decompress(compress('x')) = cast('x' as blob))"
                                 " + ('abc' regexp 'b') + Locate('abc', '00001abc')"
                                 " + ('apple' = 'APPLE' collate unicode_no_case)"_s,
                                 -1),
                  5);
    }
    sqlite3_close(second);
}

TEST_F(DbTest, OpenFailureRaisesWithTheLibraryMessage)
{
    // Two ways to fail: SQLite creates a database file but not the folders above it, and a folder
    // cannot be opened as a database file.
    const QString paths[] = {Path(u"missing/folder/x.db"_s), FDir.path()};
    for (const QString& p : paths) {
        SCOPED_TRACE(p.toStdString());
        const QString msg = Raised([&] { sql_open(p); });
        EXPECT_TRUE(msg.startsWith(u"Error opening database: unable to open database file"_s)) << msg.toStdString();
    }
}

// ---- Statements ----

TEST_F(DbTest, ExecRunsEveryStatementAndRaisesCodeAndMessage)
{
    // The unique column is what lets the repeated insert below fail at run time, as opposed to the
    // syntax error and the unknown table, which fail while preparing.
    sql_exec(FDb, u"create table t(a unique); insert into t values(1); insert into t values(2);"_s);
    EXPECT_EQ(Count(u"t"_s), 2);

    // The number in brackets is the SQLite result code: 1 is SQLITE_ERROR, 19 SQLITE_CONSTRAINT
    // and 21 SQLITE_MISUSE. The rest is the message text.
    const struct {
        QString sql;
        QString message;
    } cases[] = {
        {u"selec 1"_s, u"[1]: near \"selec\": syntax error"_s},
        {u"insert into t values(1)"_s, u"[19]: UNIQUE constraint failed: t.a"_s},
        {u"select * from nowhere"_s, u"[1]: no such table: nowhere"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Raised([&] { sql_exec(FDb, c.sql); }), c.message);
    // Without a connection there is no library message to fetch, so the routine supplies its own
    // text. sql_prepare treats the same input differently and just returns null.
    EXPECT_EQ(Raised([] { sql_exec(nullptr, u"select 1"_s); }), u"[21]: no database connection"_s);
}

TEST_F(DbTest, PrepareGivesNullForEveryFailureWithoutRaising)
{
    // The last two rows are no errors to SQLite: preparing empty text or a lone comment succeeds
    // but produces no statement. A null result therefore does not tell a caller whether the SQL
    // was wrong or merely empty.
    const struct {
        sqlite3* db;
        QString sql;
    } cases[] = {
        {nullptr, u"select 1"_s},
        {FDb, u"selec 1"_s},
        {FDb, u"select * from nowhere"_s},
        {FDb, u""_s},
        {FDb, u"-- a comment only"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        EXPECT_EQ(sql_prepare(c.db, c.sql), nullptr);
    }
}

TEST_F(DbTest, PrepareTakesOnlyTheFirstStatement)
{
    sql_exec(FDb, u"create table t(a)"_s);
    sqlite3_stmt* st = sql_prepare(FDb, u"insert into t values(1); insert into t values(2)"_s);
    ASSERT_NE(st, nullptr);
    // An insert returns no row, so one step runs it to completion and sql_next answers false.
    // False means "no row" here, not failure.
    EXPECT_FALSE(sql_next(st));
    sql_close(FDb, st);
    EXPECT_EQ(sql_select_int(FDb, u"select group_concat(a) from t"_s, -1), 1);
}

TEST_F(DbTest, NextStepsRowsThenStopsAndRaisesOtherResults)
{
    // A null statement counts as "no row". Callers can thus step the result of sql_prepare without
    // testing it first, and a statement that failed to prepare reads like an empty result.
    EXPECT_FALSE(sql_next(nullptr));
    sql_exec(FDb, u"create table t(a unique); insert into t values(1),(2)"_s);

    sqlite3_stmt* st = sql_prepare(FDb, u"select a from t order by a"_s);
    ASSERT_TRUE(sql_next(st));
    EXPECT_EQ(sql_int(st, 0), 1);
    ASSERT_TRUE(sql_next(st));
    EXPECT_EQ(sql_int(st, 0), 2);
    EXPECT_FALSE(sql_next(st));
    sql_close(FDb, st);

    // This statement prepares well, and the conflict only appears when it is stepped. Raising does
    // not finalize it, so it still has to be closed afterwards.
    st = sql_prepare(FDb, u"insert into t values(2)"_s);
    EXPECT_EQ(Raised([&] { sql_next(st); }), u"[19]: UNIQUE constraint failed: t.a"_s);
    sql_close(FDb, st);
}

TEST_F(DbTest, CloseNeedsBothHandles)
{
    sqlite3_stmt* st = sql_prepare(FDb, u"select 7"_s);
    sql_close(nullptr, st);  // nothing: the statement is still alive
    sql_close(FDb, nullptr);
    // Stepping shows that neither of the half-null closes above finalized the statement: it still
    // delivers its 7.
    ASSERT_TRUE(sql_next(st));
    EXPECT_EQ(sql_int(st, 0), 7);
    sql_close(FDb, st);
    // A finalized statement no longer holds the connection open.
    sqlite3* db = sql_open(Path(u"other.db"_s));
    sql_close(db, sql_prepare(db, u"select 1"_s));
    // sqlite3_close refuses with SQLITE_BUSY while a statement is unfinalized, so SQLITE_OK proves
    // that sql_close really released it.
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

TEST_F(DbTest, CheckPassesOkRowAndDoneAndRaisesTheRest)
{
    sql_exec(FDb, u"create table t(a unique); insert into t values(1)"_s);
    // The library is called directly so that the conflict leaves its message on FDb without
    // raising. The SQLITE_CONSTRAINT row in the table reads that message, so no other statement
    // may run on FDb in between, or the text would change.
    EXPECT_EQ(sqlite3_exec(FDb, "insert into t values(1)", nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
    const struct {
        sqlite3* db;
        int rc;
        QString message;
    } cases[] = {
        {FDb, SQLITE_OK, u"<none>"_s},
        {FDb, SQLITE_ROW, u"<none>"_s},
        {FDb, SQLITE_DONE, u"<none>"_s},
        {nullptr, SQLITE_DONE, u"<none>"_s},
        {FDb, SQLITE_CONSTRAINT, u"[19]: UNIQUE constraint failed: t.a"_s},  // the connection's message
        {nullptr, SQLITE_BUSY, u"[5]: SQL error"_s},
    };
    // sql_check decides by the code alone: OK, ROW and DONE pass even though FDb still carries an
    // old error. Only the text depends on the connection, and a null one gives the general "SQL
    // error".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rc);
        EXPECT_EQ(Raised([&] { sql_check(c.db, c.rc); }), c.message);
    }
    // Here the caller supplies the text, and only the bracketed code is put before it.
    EXPECT_EQ(Raised([] { sql_check_with_msg(nullptr, SQLITE_IOERR, u"cannot write"_s); }),
              u"[10]: cannot write"_s);
}

// ---- Getters and binders ----

TEST_F(DbTest, GettersReadEveryStorageClass)
{
    // Each row is one SQL literal with the value expected from each getter. 4294967296 is 2 to the
    // 32nd, whose low 32 bits are all zero: sql_int gives 0 while sql_boolean gives true. Text
    // without a leading number, such as 'Grüße', reads as 0 and as false.
    const struct {
        QString literal;
        int asInt;
        bool isNull;
        bool asBool;
        // Bytes are decoded as UTF-8. FF is not valid there and becomes U+FFFD, while the zero
        // byte before it is kept and does not end the string.
        QString unicode;
        // The raw bytes, including zero bytes. Some expected literals are split, as in "\x9F" "e",
        // because a hex escape would otherwise take the following letter as another digit.
        QByteArray bytes;  // sql_AnsiString, sql_RawBytestring, sql_bytes
        // Each byte becomes one character of the same number, without UTF-8 decoding. The ü of
        // 'Grüße' is stored as C3 BC and so comes back as two characters.
        QString ascii;
    } cases[] = {
        {u"NULL"_s, 0, true, false, u""_s, QByteArray(), u""_s},
        {u"42"_s, 42, false, true, u"42"_s, "42", u"42"_s},
        {u"-7"_s, -7, false, true, u"-7"_s, "-7", u"-7"_s},
        {u"0"_s, 0, false, false, u"0"_s, "0", u"0"_s},
        // The 32-bit getter truncates; the Boolean reads the whole integer.
        {u"4294967296"_s, 0, false, true, u"4294967296"_s, "4294967296", u"4294967296"_s},
        {u"'Grüße'"_s, 0, false, false, u"Grüße"_s, "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00C3\u00BC\u00C3\u009F" "e"_s},
        {u"x'00FF41'"_s, 0, false, false, u"\0\uFFFDA"_s, QByteArray("\0\xFF" "A", 3), u"\0\u00FFA"_s},
        {u"''"_s, 0, false, false, u""_s, QByteArray(), u""_s},
        {u"x''"_s, 0, false, false, u""_s, QByteArray(), u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal.toStdString());
        sqlite3_stmt* st = sql_prepare(FDb, u"select "_s + c.literal);
        ASSERT_TRUE(sql_next(st));
        EXPECT_EQ(sql_int(st, 0), c.asInt);
        EXPECT_EQ(sql_null(st, 0), c.isNull);
        EXPECT_EQ(sql_boolean(st, 0), c.asBool);
        EXPECT_EQ(sql_UnicodeString(st, 0), c.unicode);
        EXPECT_EQ(sql_AnsiString(st, 0), c.bytes);
        EXPECT_EQ(sql_RawBytestring(st, 0), c.bytes);
        EXPECT_EQ(sql_bytes(st, 0), c.bytes);
        EXPECT_EQ(sql_ASCIIString(st, 0), c.ascii);
        EXPECT_EQ(sql_column_bytes(st, 0), c.bytes.size());
        // An empty value gives a null pointer, whether it is NULL, '' or x'', so the pointer
        // cannot tell these apart; sql_null can. The data is not copied out by SQLite, so it has
        // to be compared before the statement is closed.
        const void* p = sql_column_blob(st, 0);
        if (c.bytes.isEmpty())
            EXPECT_EQ(p, nullptr);
        else
            EXPECT_EQ(QByteArray(static_cast<const char*>(p), c.bytes.size()), c.bytes);
        sql_close(FDb, st);
    }
}

TEST_F(DbTest, BindersStoreTheirKinds)
{
    sql_exec(FDb, u"create table t(v)"_s);
    // Static storage lets the lambdas below use the array without capturing it, and keeps the
    // bytes in place until the insert has run. The zero in the middle shows that the length
    // decides, not a terminator.
    static const char raw[] = {'\x01', '\0', '\x02'};
    // The expected type and text come from typeof and quote in SQL, so they show what was stored
    // and not what a getter makes of it. Empty input differs by kind: an empty string is stored as
    // NULL, but an empty byte array as a blob of length zero. 1 << 40 is 1099511627776, which
    // needs the 64-bit binder.
    const struct {
        const char* name;
        std::function<int(sqlite3_stmt*)> bind;
        QString type;
        QString quoted;
    } cases[] = {
        {"int", [](sqlite3_stmt* s) { return sql_set_int(s, 1, -123); }, u"integer"_s, u"-123"_s},
        {"int64", [](sqlite3_stmt* s) { return sql_set_int64(s, 1, int64_t(1) << 40); }, u"integer"_s,
         u"1099511627776"_s},
        {"string", [](sqlite3_stmt* s) { return sql_set_string(s, 1, u"λόγος 𝔊"_s); }, u"text"_s,
         u"'λόγος 𝔊'"_s},
        {"empty string", [](sqlite3_stmt* s) { return sql_set_string(s, 1, QString()); }, u"null"_s, u"NULL"_s},
        {"bytes", [](sqlite3_stmt* s) { return sql_set_bytes(s, 1, QByteArray("a\0b", 3)); }, u"blob"_s,
         u"X'610062'"_s},
        {"no bytes", [](sqlite3_stmt* s) { return sql_set_bytes(s, 1, QByteArray()); }, u"blob"_s, u"X''"_s},
        {"pointer", [](sqlite3_stmt* s) { return sql_set_bytes(s, 1, raw, 3); }, u"blob"_s, u"X'010002'"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql_exec(FDb, u"delete from t"_s);
        sqlite3_stmt* st = sql_prepare(FDb, u"insert into t values(?)"_s);
        EXPECT_EQ(c.bind(st), SQLITE_OK);
        EXPECT_FALSE(sql_next(st));
        sql_close(FDb, st);
        // Type and value are read back as one string, for instance "blob X'610062'". The default
        // "?" matches no case, so an absent row shows as a failure.
        EXPECT_EQ(sql_select_UnicodeString(FDb, u"select typeof(v) || ' ' || quote(v) from t"_s, u"?"_s),
                  c.type + u' ' + c.quoted);
    }
    sqlite3_stmt* st = sql_prepare(FDb, u"select 1"_s);
    // The statement has no parameter, so index 1 is out of range. The binders return the library's
    // code and leave it to the caller, whereas TSqlStmt::bind raises.
    EXPECT_EQ(sql_set_int(st, 1, 0), SQLITE_RANGE);
    sql_close(FDb, st);
}

TEST_F(DbTest, EmptyStringRebindsNullOnAReusedStatement)
{
    sql_exec(FDb, u"create table t(v)"_s);
    sqlite3_stmt* st = sql_prepare(FDb, u"insert into t values(?)"_s);
    sql_set_string(st, 1, u"first"_s);
    sql_next(st);
    // sqlite3_reset makes the statement runnable again but keeps its bindings. If an empty string
    // merely skipped binding, the second row would repeat 'first'; it has to bind NULL explicitly.
    sqlite3_reset(st);
    sql_set_string(st, 1, QString());
    sql_next(st);
    sql_close(FDb, st);
    // group_concat leaves out NULL values. Wrapping the column in quote turns NULL into the word
    // NULL, so the second row stays visible.
    EXPECT_EQ(sql_select_UnicodeString(FDb, u"select group_concat(quote(v), ',') from t"_s, QString()),
              u"'first',NULL"_s);
}

// ---- Compound routines ----

TEST_F(DbTest, ExecParamsBindsEachKindOfValue)
{
    sql_exec(FDb, u"create table t(v)"_s);
    // Exactly three bytes, the length passed with each case below; a longer length would read past
    // the array.
    static const char raw[] = {'\x09', '\x08', '\x07'};
    // One row for each kind of value that sql_exec_params accepts. Single characters are stored as
    // text and a Boolean as the integer 1. -5000000000 does not fit into 32 bits, so it would come
    // back changed if it went through the int binder.
    const struct {
        const char* name;
        QVariant value;
        QString stored;  // typeof || ' ' || quote
    } cases[] = {
        {"int", QVariant(5), u"integer 5"_s},
        {"bool", QVariant(true), u"integer 1"_s},
        {"QChar", QVariant(QChar(u'é')), u"text 'é'"_s},
        {"char16_t", QVariant::fromValue(char16_t(u'ß')), u"text 'ß'"_s},
        {"string", QVariant(u"it's"_s), u"text 'it''s'"_s},
        {"empty string", QVariant(QString()), u"null NULL"_s},
        {"int64", QVariant(qint64(-5000000000)), u"integer -5000000000"_s},
        {"bytes", QVariant(QByteArray("\0z", 2)), u"blob X'007A'"_s},
        {"pointer", QVariant::fromValue(static_cast<void*>(const_cast<char*>(raw))), u"blob X'090807'"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql_exec(FDb, u"delete from t"_s);
        // The length 3 is given to each case, though it matters only for the raw pointer, which
        // carries no size. The other kinds must be stored unchanged beside it, as the 2-byte array
        // shows.
        EXPECT_FALSE(sql_exec_params(FDb, u"insert into t values(?)"_s, {c.value}, 3));
        EXPECT_EQ(sql_select_UnicodeString(FDb, u"select typeof(v) || ' ' || quote(v) from t"_s, u"?"_s), c.stored);
    }
    // Several values go to parameters 1..n in order; a row makes the result true.
    EXPECT_TRUE(sql_exec_params(FDb, u"select 1 where ?1 = 1 and ?2 = 'b' and ?3 is null"_s,
                                {QVariant(1), QVariant(u"b"_s), QVariant(QString())}));
    // The statement runs without error but finds no row, so the result is false. False is
    // therefore not a sign of failure.
    EXPECT_FALSE(sql_exec_params(FDb, u"select 1 where ?1 = 2"_s, {QVariant(1)}));
}

TEST_F(DbTest, ExecParamsRefusesPointersWithoutLengthAndUnknownKinds)
{
    sql_exec(FDb, u"create table t(v)"_s);
    // Only its address is used, as a valid pointer without a length.
    int dummy = 0;
    const struct {
        const char* name;
        QString sql;
        QVariant value;
        QString message;
    } cases[] = {
        {"pointer, no length", u"insert into t values(?)"_s, QVariant::fromValue(static_cast<void*>(&dummy)),
         u"Pointer must have a Length. Please fix this by adding a Length to sql_exec_params."_s},
        {"double", u"insert into t values(?)"_s, QVariant(1.5),
         u"Unknown type in sql_exec_params method. Please, check"_s},
        {"list", u"insert into t values(?)"_s, QVariant(QStringList{u"a"_s}),
         u"Unknown type in sql_exec_params method. Please, check"_s},
        // The values are checked even when the statement does not prepare.
        {"no statement", u"insert into nowhere values(?)"_s, QVariant(1.5),
         u"Unknown type in sql_exec_params method. Please, check"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refused value comes second, after a good one, so the check has to look beyond the
        // first element of the list.
        EXPECT_EQ(Raised([&] { sql_exec_params(FDb, c.sql, {QVariant(1), c.value}); }), c.message);
    }
    // None of the refused calls stored a row, not even for the valid first value: the exception
    // comes before the statement is stepped.
    EXPECT_EQ(Count(u"t"_s), 0);
}

TEST_F(DbTest, ExecParamsTakesAStatementThatDoesNotPrepareAsNoRow)
{
    // An insert into an unknown table is silently "no row", while the repeated insert below
    // raises. A caller who must know that the SQL itself was accepted needs sql_exec or
    // TSqlStmt::Prepare, which raise for it.
    EXPECT_FALSE(sql_exec_params(FDb, u"insert into nowhere values(?)"_s, {QVariant(1)}));
    EXPECT_FALSE(sql_exec_params(nullptr, u"select 1"_s, {}));
    sql_exec(FDb, u"create table t(v unique)"_s);
    sql_exec_params(FDb, u"insert into t values(?)"_s, {QVariant(1)});
    EXPECT_EQ(Raised([&] { sql_exec_params(FDb, u"insert into t values(?)"_s, {QVariant(1)}); }),
              u"[19]: UNIQUE constraint failed: t.v"_s);
}

TEST_F(DbTest, SelectReturnsTheFirstColumnOfTheFirstRowElseTheDefault)
{
    sql_exec(FDb, u"create table t(n, s, b); insert into t values(3, 'drei', x'C3A4')"_s);
    // Two different reasons for falling back to the default: this query is valid but finds
    // nothing, and the next one does not parse. The select routines treat both alike.
    const QString noRow = u"select n from t where 0"_s;
    const QString bad = u"selec n from t"_s;
    EXPECT_EQ(sql_select_int(FDb, u"select n from t"_s, -1), 3);
    EXPECT_EQ(sql_select_int(FDb, noRow, -1), -1);
    EXPECT_EQ(sql_select_int(FDb, bad, -1), -1);
    EXPECT_EQ(sql_select_int(nullptr, u"select 1"_s, -1), -1);
    // The same text raises in sql_exec, which confirms that the select routines swallow a genuine
    // error and not something harmless.
    EXPECT_EQ(Raised([&] { sql_exec(FDb, bad); }).left(4), u"[1]:"_s);

    EXPECT_EQ(sql_select_UnicodeString(FDb, u"select s, n from t"_s, u"d"_s), u"drei"_s);
    // The blob C3 A4 is the UTF-8 form of ä, so the Unicode routine returns one character. The
    // ASCII routine further down turns the same two bytes into two characters.
    EXPECT_EQ(sql_select_UnicodeString(FDb, u"select b from t"_s, u"d"_s), u"ä"_s);
    EXPECT_EQ(sql_select_UnicodeString(FDb, bad, u"d"_s), u"d"_s);
    EXPECT_EQ(sql_select_AnsiString(FDb, u"select b from t"_s, "d"), QByteArray("\xC3\xA4"));
    EXPECT_EQ(sql_select_AnsiString(FDb, noRow, "d"), QByteArray("d"));
    EXPECT_EQ(sql_select_RawByteString(FDb, u"select b from t"_s, "d"), QByteArray("\xC3\xA4"));
    EXPECT_EQ(sql_select_RawByteString(FDb, bad, "d"), QByteArray("d"));
    EXPECT_EQ(sql_select_ASCIIString(FDb, u"select b from t"_s, u"d"_s), u"\u00C3\u00A4"_s);
    EXPECT_EQ(sql_select_ASCIIString(FDb, noRow, u"d"_s), u"d"_s);
}

TEST_F(DbTest, ObjectExistsFindsEveryKindIgnoringCaseAndBindsTheName)
{
    // One object of each kind that SQLite lists in its schema: table, index, view and trigger.
    // Table and index names share one namespace, so a lookup by name alone is enough.
    sql_exec(FDb, u"create table config(key, value);"
                  "create index idx_config_key on config(key);"
                  "create view v_config as select key from config;"
                  "create trigger trg_config after insert on config begin select 1; end;"_s);
    const struct {
        QString name;
        bool exists;
    } cases[] = {
        {u"config"_s, true},
        {u"CONFIG"_s, true},
        {u"Idx_Config_Key"_s, true},
        {u"v_config"_s, true},
        {u"trg_config"_s, true},
        {u"configs"_s, false},
        {u""_s, false},
        // Names are values, never SQL: none of these can widen the query.
        {u"x\") or (\"1\"=\"1"_s, false},
        {u"x' or 1=1 --"_s, false},
        {u"config\" or 1 --"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sql_object_exists(FDb, c.name), c.exists) << c.name.toStdString();
    // Without a connection the answer is false, not an exception, so "does not exist" and "could
    // not ask" look the same to the caller.
    EXPECT_FALSE(sql_object_exists(nullptr, u"config"_s));
}

TEST_F(DbTest, ColumnExistsMatchesWholeColumnNamesOfTablesAndBindsBoth)
{
    // Names chosen to catch a search through the stored create text. "bid" contains "id", "text"
    // and "integer" are types, and "odd name" holds a space. The table we"ird needs its quote
    // doubled in SQL, yet is looked up by its plain name.
    sql_exec(FDb, u"create table config(id integer primary key, bid text, \"odd name\" text, [Key] text);"
                  "create table \"we\"\"ird\"(a);"
                  "create view v as select id from config;"_s);
    const struct {
        QString table;
        QString column;
        bool exists;
    } cases[] = {
        {u"config"_s, u"id"_s, true},
        {u"CONFIG"_s, u"KEY"_s, true},
        {u"config"_s, u"bid"_s, true},
        {u"config"_s, u"odd name"_s, true},
        {u"we\"ird"_s, u"a"_s, true},
        {u"config"_s, u"i"_s, false},        // part of a name
        {u"config"_s, u"name"_s, false},
        {u"config"_s, u"text"_s, false},     // a type, not a column
        {u"config"_s, u"integer"_s, false},
        {u"v"_s, u"id"_s, false},            // a view is no table
        {u"missing"_s, u"id"_s, false},
        {u"config"_s, u""_s, false},
        {u"config) --"_s, u"id"_s, false},
        {u"config"_s, u"x' or '1'='1"_s, false},
    };
    // Table and column are compared as whole names without regard to case, so "KEY" finds [Key]
    // but "i" does not find id. A view gives false even for a column it has.
    for (const auto& c : cases)
        EXPECT_EQ(sql_column_exists(FDb, c.table, c.column), c.exists)
            << c.table.toStdString() << "." << c.column.toStdString();
    EXPECT_FALSE(sql_column_exists(nullptr, u"config"_s, u"id"_s));
}

// ---- Nested transactions ----

TEST_F(DbTest, NestedCommitsRunOneBeginAndOneCommit)
{
    sql_exec(FDb, u"create table t(a)"_s);
    // Tracing begins after the table is created, so the log compared below holds just what the
    // transaction calls and inserts send.
    StartTrace();
    sql_begin(FDb);
    sql_exec(FDb, u"insert into t values(1)"_s);
    sql_begin(FDb);
    sql_exec(FDb, u"insert into t values(2)"_s);
    sql_commit(FDb);
    // sqlite3_get_autocommit returns 0 while a transaction is open and 1 otherwise, so it shows
    // the database's own view apart from the nesting count.
    EXPECT_EQ(sqlite3_get_autocommit(FDb), 0) << "the inner commit must not end the transaction";
    sql_commit(FDb);
    EXPECT_EQ(sqlite3_get_autocommit(FDb), 1);
    // Compared before the rows are counted, because that query would be traced as well.
    EXPECT_EQ(FTrace, (QStringList{u"begin"_s, u"insert into t values(1)"_s, u"insert into t values(2)"_s,
                                   u"commit"_s}));
    EXPECT_EQ(Count(u"t"_s), 2);
}

TEST_F(DbTest, InnerRollbackMakesTheOutermostCommitRollBackAndRaise)
{
    sql_exec(FDb, u"create table t(a)"_s);
    StartTrace();
    sql_begin(FDb);
    sql_exec(FDb, u"insert into t values(1)"_s);
    sql_begin(FDb);
    sql_exec(FDb, u"insert into t values(2)"_s);
    // Depth goes from 2 to 1. Only the wish to abort is remembered; both rows are still pending
    // until the outermost level ends.
    sql_rollback(FDb);
    EXPECT_EQ(sqlite3_get_autocommit(FDb), 0) << "an inner rollback must not touch the database";
    // The outermost commit does two things: it sends "rollback" to the database and then raises,
    // so the caller learns that the work was dropped. The transaction is over despite the
    // exception.
    EXPECT_EQ(Raised([&] { sql_commit(FDb); }), u"Intermediate rollback: transaction aborted"_s);
    EXPECT_EQ(sqlite3_get_autocommit(FDb), 1);
    EXPECT_EQ(FTrace, (QStringList{u"begin"_s, u"insert into t values(1)"_s, u"insert into t values(2)"_s,
                                   u"rollback"_s}));
    EXPECT_EQ(Count(u"t"_s), 0);

    // The next outermost begin starts afresh, with the flag cleared.
    sql_begin(FDb);
    sql_exec(FDb, u"insert into t values(3)"_s);
    EXPECT_NO_THROW(sql_commit(FDb));
    EXPECT_EQ(Count(u"t"_s), 1);
}

TEST_F(DbTest, RollbacksAtEveryLevelRunOneRollback)
{
    sql_exec(FDb, u"create table t(a)"_s);
    StartTrace();
    sql_begin(FDb);
    sql_begin(FDb);
    sql_exec(FDb, u"insert into t values(1)"_s);
    // When the outermost level asks for a rollback as well, it gets what it asked for, so neither
    // call raises, unlike the outermost commit in the test before.
    sql_rollback(FDb);
    sql_rollback(FDb);
    EXPECT_EQ(FTrace, (QStringList{u"begin"_s, u"insert into t values(1)"_s, u"rollback"_s}));
    EXPECT_EQ(Count(u"t"_s), 0);
}

TEST_F(DbTest, CommitOrRollbackWithoutTransactionRaisesAndChangesNothing)
{
    const QString noTrans = u"No active transaction found for the given database connection."_s;
    sql_exec(FDb, u"create table t(a)"_s);
    // A second connection that has no transaction of its own, used to show that levels are counted
    // per connection and not for the whole process.
    sqlite3* fresh = sql_open(Path(u"fresh.db"_s));
    StartTrace();
    EXPECT_EQ(Raised([&] { sql_commit(fresh); }), noTrans);  // never began
    EXPECT_EQ(Raised([&] { sql_rollback(fresh); }), noTrans);

    sql_begin(FDb);
    sql_commit(FDb);
    EXPECT_EQ(Raised([&] { sql_commit(FDb); }), noTrans);  // all levels ended
    EXPECT_EQ(Raised([&] { sql_rollback(FDb); }), noTrans);
    // The refused calls left no trace, so they were rejected before any statement reached SQLite.
    EXPECT_EQ(FTrace, (QStringList{u"begin"_s, u"commit"_s}));

    // Another connection's open transaction is not this one's.
    sql_begin(FDb);
    // FDb is at depth 1 here while fresh is at 0. With a shared count, this commit would have
    // ended the level that belongs to FDb.
    EXPECT_EQ(Raised([&] { sql_commit(fresh); }), noTrans);
    sql_commit(FDb);
    sqlite3_close(fresh);
}

TEST_F(DbTest, FailedBeginLeavesNoOpenLevel)
{
    // Sent through sql_exec, this begin opens a transaction in SQLite without raising the nesting
    // depth.
    sql_exec(FDb, u"begin"_s);  // a transaction the table does not know of
    // SQLite refuses the second begin. The level must then not stay counted, or the commit below
    // would end a transaction that sql_begin did not open.
    EXPECT_EQ(Raised([&] { sql_begin(FDb); }), u"[1]: cannot start a transaction within a transaction"_s);
    EXPECT_EQ(Raised([&] { sql_commit(FDb); }),
              u"No active transaction found for the given database connection."_s);
    // The hand-made transaction has to be ended by hand too, since sql_rollback sees no level to
    // end.
    sql_exec(FDb, u"rollback"_s);
}

TEST_F(DbTest, ConnectionClosedInsideATransactionLeavesNoDepthToItsSuccessor)
{
    const QString path = Path(u"reused.db"_s);
    sqlite3* first = sql_open(path);
    // Depth 2 is left behind on purpose when this connection closes.
    sql_begin(first);
    sql_begin(first);
    ASSERT_EQ(sqlite3_close(first), SQLITE_OK);  // rolls the open transaction back
    sqlite3* second = sql_open(path);            // the allocator usually hands out the same address
    // The case can only be tested when the same address comes back. A depth remembered for that
    // address would make the first begin on the new connection look like an inner level, and it
    // would not reach SQLite.
    if (second != first) {
        sqlite3_close(second);
        GTEST_SKIP() << "the new connection got another address";
    }
    EXPECT_EQ(Raised([&] { sql_commit(second); }),
              u"No active transaction found for the given database connection."_s);
    sql_begin(second);
    EXPECT_EQ(sqlite3_get_autocommit(second), 0) << "begin must reach the new connection";
    sql_commit(second);
    sqlite3_close(second);
}

TEST_F(DbTest, ThreadsNestTransactionsOnTheirOwnConnectionsToOneFile)
{
    sql_exec(FDb, u"create table t(thread, n)"_s);
    constexpr int kThreads = 2;
    constexpr int kRounds = 40;
    // Each thread writes only to its own element and the vectors are not resized, so no lock is
    // needed. The main thread reads them after the joins.
    std::vector<QStringList> errors(kThreads);
    std::vector<int> expected(kThreads, 0);
    std::atomic<int> ready{0};

    // One thread's work on its own connection. Trouble is collected as text and asserted by the
    // main thread once the threads have ended.
    const auto worker = [&](int id) {
        QStringList& err = errors[size_t(id)];
        sqlite3* db = nullptr;
        // An exception that leaves a std::thread function ends the whole process, so it is caught
        // here and turned into an error entry.
        try {
            db = sql_open(FPath);
        } catch (const EQvException& e) {
            err << e.Message();
            return;
        }
        // Both threads wait for each other here, so that their rounds overlap and they compete for
        // the file's lock.
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        const auto insert = [&](int n) {
            sql_exec_params(db, u"insert into t values(?, ?)"_s, {QVariant(id), QVariant(n)});
        };
        for (int round = 0; round < kRounds; ++round) {
            try {
                // Each round goes three levels deep with one insert per level. The innermost level
                // commits, the middle one commits or rolls back, and the outermost commits, so a
                // round keeps either all three rows or none.
                sql_begin(db);
                insert(round);
                sql_begin(db);
                insert(round);
                sql_begin(db);
                insert(round);
                sql_commit(db);
                // The id shifts the pattern so the threads abort in different rounds. Of rounds 0
                // to 39, thread 0 aborts 14 and keeps 26 * 3 = 78 rows; thread 1 aborts 13 and
                // keeps 27 * 3 = 81.
                const bool abort = (round + id) % 3 == 0;
                if (abort)
                    sql_rollback(db);
                else
                    sql_commit(db);
                if (sqlite3_get_autocommit(db) != 0)
                    err << u"round %1: a nested level ended the transaction"_s.arg(round);
                // Through Raised the expected abort becomes a comparable text and does not jump to
                // the catch block below.
                const QString outer = Raised([&] { sql_commit(db); });
                if (outer != (abort ? u"Intermediate rollback: transaction aborted"_s : u"<none>"_s))
                    err << u"round %1: outermost commit gave %2"_s.arg(round).arg(outer);
                if (!abort)
                    expected[size_t(id)] += 3;
                if (sqlite3_get_autocommit(db) == 0)
                    err << u"round %1: transaction left open"_s.arg(round);
                // One commit too many must be refused. If it were accepted, a level would have
                // been left counted and the next round would start nested.
                if (Raised([&] { sql_commit(db); }) != u"No active transaction found for the given database connection."_s)
                    err << u"round %1: depth not back at 0"_s.arg(round);
            } catch (const EQvException& e) {
                // After an unexpected exception the depth is no longer known to be zero, so
                // further rounds would report only consequential errors.
                err << u"round %1: %2"_s.arg(round).arg(e.Message());
                break;
            }
        }
        sqlite3_close(db);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(worker, i);
    // Joining comes first: it makes the threads' writes to errors and expected visible here and
    // guarantees that their connections are closed.
    for (std::thread& t : threads)
        t.join();

    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(errors[size_t(i)], QStringList()) << "thread " << i;
        EXPECT_EQ(sql_select_int(FDb, u"select count(*) from t where thread = %1"_s.arg(i), -1), expected[size_t(i)]);
    }
}

// ---- The statement guard ----

TEST_F(DbTest, StatementGuardFinalizesOnEveryWayOut)
{
    sql_exec(FDb, u"create table t(a); insert into t values(1), (2);"_s);
    // Given a null statement, sqlite3_next_stmt returns the connection's first unfinalized one.
    // Any result but null means that a guard let its statement escape.
    const auto anyOpen = [&] { return sqlite3_next_stmt(FDb, nullptr) != nullptr; };
    struct Case {
        const char* name;
        std::function<void()> body;
        QString raised;
    };
    // Each body makes a guard and leaves its scope differently: by reaching the end, between two
    // rows, by an exception, or through a failed bind. The adopted case hands over a statement
    // prepared by the library itself, which the guard then finalizes. In the last case index 2 is
    // used with one parameter, giving SQLITE_RANGE, code 25.
    const Case cases[] = {
        {"prepared leniently", [&] { EXPECT_TRUE(TSqlStmt(FDb, u"select a from t"_s).next()); }, u"<none>"_s},
        {"left between rows",
         [&] {
             TSqlStmt st = TSqlStmt::Prepare(FDb, u"select a from t"_s);
             // ASSERT_TRUE returns from the lambda only, so after a failure here the loop still
             // checks for open statements and goes on with the next case.
             ASSERT_TRUE(st.next());
             ASSERT_TRUE(anyOpen());
         },
         u"<none>"_s},
        {"adopted",
         [&] {
             sqlite3_stmt* raw = nullptr;
             ASSERT_EQ(sqlite3_prepare_v2(FDb, "select 1", -1, &raw, nullptr), SQLITE_OK);
             const TSqlStmt adopted(FDb, raw);
         },
         u"<none>"_s},
        {"left by an exception",
         [&] {
             TSqlStmt st = TSqlStmt::Prepare(FDb, u"select a from t"_s);
             st.next();
             throw ESqlite3Exception(u"thrown mid-read"_s);
         },
         u"thrown mid-read"_s},
        {"a binding the library refuses",
         [&] { TSqlStmt::Prepare(FDb, u"insert into t values(?)"_s).bind(2, 1); },
         u"[25]: column index out of range"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raised(c.body), c.raised);
        EXPECT_FALSE(anyOpen()) << "the statement outlived its guard";
    }
}

TEST_F(DbTest, StatementGuardPreparesLenientlyOrRaisesTheLibraryError)
{
    sql_exec(FDb, u"create table t(a)"_s);
    struct Case {
        const char* name;
        sqlite3* db;
        QString sql;
        QString raised;  // by Prepare; the lenient constructor gives an empty guard instead
    };
    // The failures come first, so that an error left on the connection by one
    // case shows up in the next if it were ever reported again.
    const Case cases[] = {
        {"missing table", FDb, u"select * from missing"_s, u"[1]: no such table: missing"_s},
        {"empty text", FDb, QString(), u"[21]: empty statement"_s},
        {"syntax error", FDb, u"selec 1"_s, u"[1]: near \"selec\": syntax error"_s},
        {"only a comment", FDb, u"-- nothing"_s, u"[21]: empty statement"_s},
        {"no connection", nullptr, u"select 1"_s, u"[21]: no database connection"_s},
        {"a statement", FDb, u"select a from t"_s, u"<none>"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text serves both ways of preparing: where Prepare raises nothing, the
        // lenient constructor must hold a statement, and where it raises, the guard must be empty.
        const bool prepares = c.raised == u"<none>"_s;
        const TSqlStmt lenient(c.db, c.sql);
        EXPECT_EQ(lenient.get() != nullptr, prepares);
        // Even an empty guard remembers the connection it was given, including a null one.
        EXPECT_EQ(lenient.db(), c.db);
        EXPECT_EQ(Raised([&] { TSqlStmt::Prepare(c.db, c.sql); }), c.raised);
    }
}

// The statements of db not yet finalized.
int LiveStatements(sqlite3* db)
{
    int n = 0;
    // Passing null asks for the first statement, passing a statement for the one after it.
    // Statements resting in a cache are counted too, as they are not finalized.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        ++n;
    return n;
}

TEST_F(DbTest, StatementGuardMovesItsStatement)
{
    const auto alive = [&] { return LiveStatements(FDb); };
    TSqlStmt a(FDb, u"select 1"_s);
    sqlite3_stmt* raw = a.get();
    ASSERT_NE(raw, nullptr);

    // Ownership passes with the pointer and a is left empty, so its destructor has nothing to
    // finalize. The count below stays 1: the statement was neither copied nor prepared anew.
    TSqlStmt b(std::move(a));
    EXPECT_EQ(a.get(), nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state is what is tested
    EXPECT_EQ(b.get(), raw);
    EXPECT_EQ(b.db(), FDb);
    EXPECT_EQ(alive(), 1);
    ASSERT_TRUE(b.next());
    // The guard can be passed straight to a getter that takes a statement.
    EXPECT_EQ(sql_int(b, 0), 1);

    TSqlStmt c(FDb, u"select 2"_s);
    EXPECT_EQ(alive(), 2);
    c = std::move(b);  // c's own statement goes
    EXPECT_EQ(alive(), 1);
    EXPECT_EQ(c.get(), raw);
    EXPECT_EQ(b.get(), nullptr);  // NOLINT(bugprone-use-after-move)

    // Prepared and bound in a routine, handed to its caller.
    const auto query = [&](int value) {
        // The guard is returned by value, and both the statement and its binding survive the way
        // out: 21 goes in and the caller reads 42.
        TSqlStmt st = TSqlStmt::Prepare(FDb, u"select ?1 * 2"_s);
        st.bind(1, value);
        return st;
    };
    {
        TSqlStmt d = query(21);
        // One statement belongs to c and one to d; the one belonging to d is finalized when the
        // block ends.
        EXPECT_EQ(alive(), 2);
        ASSERT_TRUE(d.next());
        EXPECT_EQ(sql_int(d, 0), 42);
    }
    EXPECT_EQ(alive(), 1);
}

TEST_F(DbTest, KeptStatementsAreLentOnceAndComeBackResetAndUnbound)
{
    sql_exec(FDb, u"create table t(a); insert into t values(1), (2), (3);"_s);
    const auto alive = [this] { return LiveStatements(FDb); };
    const QString sql = u"select a from t where a >= ? order by a"_s;
    // A local object, so it is destroyed before TearDown closes the connection its statements
    // belong to.
    TSqlStmtCache cache;
    sqlite3_stmt* kept = nullptr;
    {
        // Left between rows with a value bound.
        TSqlStmt q = cache.take(FDb, sql);
        // The raw pointer is kept to recognise the statement later. It is only compared, since its
        // owner is the guard or the cache.
        kept = q.get();
        q.bind(1, 2);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(sql_int(q, 0), 2);
    }
    // The guard is gone but one statement lives on: ending a lent guard gives the statement back
    // and does not finalize it.
    EXPECT_EQ(alive(), 1);
    {
        // The same statement, from its start, with nothing bound ("a >= NULL"
        // gives no row).
        TSqlStmt q = cache.take(FDb, sql);
        // Same pointer, so nothing was prepared anew. The false below shows that both the position
        // and the bound 2 were cleared; with the old binding, rows 2 and 3 would still be found.
        EXPECT_EQ(q.get(), kept);
        EXPECT_FALSE(q.next());
    }
    {
        TSqlStmt q = cache.take(FDb, sql);
        EXPECT_EQ(q.get(), kept);
        q.bind(1, 3);
        {
            // While it is out, the same text gets a statement of its own,
            // which is kept when it comes back first.
            TSqlStmt other = cache.take(FDb, sql);
            EXPECT_NE(other.get(), kept);
            EXPECT_EQ(alive(), 2);
            // The second statement returns first and takes the place kept for this text, so from
            // here on it is the one the cache is expected to lend.
            kept = other.get();
        }
        // Moved to another guard, it still reads; it is finalized at its end.
        TSqlStmt moved = std::move(q);
        // The binding made through q moved along, so a >= 3 gives the row 3. When this guard ends,
        // the cache already holds a statement for the text, and this one is finalized.
        ASSERT_TRUE(moved.next());
        EXPECT_EQ(sql_int(moved, 0), 3);
    }
    EXPECT_EQ(alive(), 1) << "one statement per text is kept";
    EXPECT_EQ(cache.take(FDb, sql).get(), kept);
    // take raises like Prepare when the text does not prepare, so the caller does not get an empty
    // guard.
    EXPECT_EQ(Raised([&] { cache.take(FDb, u"select * from missing"_s); }), u"[1]: no such table: missing"_s);

    // Emptied before its connection closes; a statement lent at that time
    // is finalized by its guard.
    {
        TSqlStmt lent = cache.take(FDb, u"select 1"_s);
        cache.clear();
        // clear finalized the kept statement but not the one on loan. That one goes when its guard
        // ends, and the count drops to 0 without it returning to the emptied cache.
        EXPECT_EQ(alive(), 1);
    }
    EXPECT_EQ(alive(), 0);
    EXPECT_NE(cache.take(FDb, sql).get(), nullptr) << "the cache serves on after clear()";
}

TEST_F(DbTest, StatementGuardBindsAsTheSettersAndRunsToTheEnd)
{
    sql_exec(FDb, u"create table t(a, b, c, d)"_s);
    // bind returns the guard, so preparing, binding and running form one expression, and the
    // temporary guard finalizes the statement at its end.
    TSqlStmt::Prepare(FDb, u"insert into t values(?, ?, ?, ?)"_s)
        .bind(1, 7)
        .bind(2, QString())  // empty text binds NULL, as sql_set_string
        .bind(3, u"Grüße"_s)
        .bind(4, QByteArray("\0x", 2))
        .run();
    TSqlStmt st = TSqlStmt::Prepare(FDb, u"select typeof(a), typeof(b), c, typeof(d), hex(d) from t"_s);
    ASSERT_TRUE(st.next());
    EXPECT_EQ(sql_UnicodeString(st, 0), u"integer"_s);
    EXPECT_EQ(sql_UnicodeString(st, 1), u"null"_s);
    EXPECT_EQ(sql_UnicodeString(st, 2), u"Grüße"_s);
    EXPECT_EQ(sql_UnicodeString(st, 3), u"blob"_s);
    // The two bytes 00 and 78 in hex. The zero byte was stored, so the byte array was bound with
    // its full length.
    EXPECT_EQ(sql_UnicodeString(st, 4), u"0078"_s);
    EXPECT_FALSE(st.next());
    // run() steps a query to its end too, and stepping an empty guard is "no row".
    st = TSqlStmt::Prepare(FDb, u"select * from t"_s);
    EXPECT_NO_THROW(st.run());
    // A guard made without a connection or statement can still be stepped and reports no row, like
    // sql_next on a null statement.
    EXPECT_FALSE(TSqlStmt().next());
}

// ---- The transaction guard ----

TEST_F(DbTest, TransactionGuardCommitsOnlyWhenToldAndNestsWithThePlainRoutines)
{
    const QString aborted = u"Intermediate rollback: transaction aborted"_s;
    sql_exec(FDb, u"create table t(a)"_s);
    // Goes through sql_exec and so shows up in the trace; the loop below filters these entries
    // out.
    const auto insert = [&](int a) { sql_exec(FDb, u"insert into t values(%1)"_s.arg(a)); };
    struct Case {
        const char* name;
        std::function<void()> body;
        QString raised;
        int rows;  // kept afterwards
        QStringList run;  // transaction statements that reached the database
    };
    const QStringList committed{u"begin"_s, u"commit"_s};
    const QStringList rolledBack{u"begin"_s, u"rollback"_s};
    // The guard begins a level when built and rolls it back when destroyed without commit. Inner
    // guards and plain sql_begin levels share one depth, so an unfinished inner guard spoils the
    // outermost commit whichever kind that is. A commit that raised has already ended its level:
    // the trace shows one rollback, not a second from the destructor.
    const Case cases[] = {
        {"commit keeps",
         [&] {
             TSqlTransaction tr(FDb);
             insert(1);
             tr.commit();
         },
         u"<none>"_s, 1, committed},
        {"scope left without commit",
         [&] {
             TSqlTransaction tr(FDb);
             insert(1);
         },
         u"<none>"_s, 0, rolledBack},
        {"scope left by an exception, which passes unchanged",
         [&] {
             TSqlTransaction tr(FDb);
             insert(1);
             throw ESqlite3Exception(u"work failed"_s);
         },
         u"work failed"_s, 0, rolledBack},
        {"inner and outer commit",
         [&] {
             TSqlTransaction outer(FDb);
             insert(1);
             {
                 TSqlTransaction inner(FDb);
                 insert(2);
                 inner.commit();
             }
             outer.commit();
         },
         u"<none>"_s, 2, committed},
        {"inner guard rolled back: the outer commit reports the abort",
         [&] {
             TSqlTransaction outer(FDb);
             insert(1);
             {
                 TSqlTransaction inner(FDb);
                 insert(2);
             }
             outer.commit();
         },
         aborted, 0, rolledBack},
        {"guard inside a plain level, rolled back",
         [&] {
             sql_begin(FDb);
             insert(1);
             {
                 TSqlTransaction inner(FDb);
                 insert(2);
             }
             sql_commit(FDb);
         },
         aborted, 0, rolledBack},
        {"plain level inside a guard",
         [&] {
             TSqlTransaction outer(FDb);
             sql_begin(FDb);
             insert(1);
             sql_commit(FDb);
             outer.commit();
         },
         u"<none>"_s, 1, committed},
        {"moved guard keeps the one level",
         [&] {
             TSqlTransaction first(FDb);
             insert(1);
             // The level now belongs to second alone. When first is destroyed it holds nothing and
             // must not roll back what second has committed.
             TSqlTransaction second(std::move(first));
             second.commit();
         },
         u"<none>"_s, 1, committed},
        {"begin that fails leaves no level",
         [&] {
             sql_exec(FDb, u"begin"_s);  // a transaction the nesting table does not know
             // The constructor raises, so no guard object exists and no destructor runs. The text
             // is stored first, because the outer transaction has to be rolled back before it is
             // thrown on for comparison.
             const QString raised = Raised([&] { TSqlTransaction tr(FDb); });
             sql_exec(FDb, u"rollback"_s);
             throw ESqlite3Exception(raised);
         },
         // The guard's own "begin" fails, and no rollback of its own follows.
         u"[1]: cannot start a transaction within a transaction"_s, 0, {u"begin"_s, u"begin"_s, u"rollback"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Done before StartTrace, which empties the log, so this delete does not appear among the
        // statements of the case.
        sql_exec(FDb, u"delete from t"_s);
        StartTrace();
        EXPECT_EQ(Raised(c.body), c.raised);
        // Copied at once, because the checks below run further statements that are traced too.
        QStringList run = FTrace;
        run.removeIf([](const QString& sql) { return sql.startsWith(u"insert"_s); });
        EXPECT_EQ(run, c.run);
        EXPECT_EQ(sqlite3_get_autocommit(FDb), 1) << "a transaction was left open";
        // An extra commit probes the depth: only at depth 0 is it refused with this message.
        EXPECT_EQ(Raised([&] { sql_commit(FDb); }),
                  u"No active transaction found for the given database connection."_s)
            << "a level was left counted";
        EXPECT_EQ(Count(u"t"_s), c.rows);
    }
}

TEST_F(DbTest, TransactionGuardRollsBackAFailedOutermostCommit)
{
    sql_exec(FDb, u"create table t(a); insert into t values(1);"_s);
    // A reader on another connection holds its lock, so "commit" cannot get
    // the write lock; without a busy time-out it fails at once.
    sqlite3* reader = sql_open(FPath);
    sqlite3_stmt* reading = sql_prepare(reader, u"select a from t"_s);
    // Stepping once and stopping there leaves the statement in the middle of its read, which keeps
    // the shared lock for as long as it is open.
    ASSERT_TRUE(sql_next(reading));
    sqlite3_busy_timeout(FDb, 0);

    // The insert succeeds, since a reader does not keep a writer from preparing its change; only
    // the commit fails. SQLite leaves the transaction open after such a failure, so the guard's
    // destructor has to roll it back while the exception passes through.
    EXPECT_EQ(Raised([&] {
                  TSqlTransaction tr(FDb);
                  sql_exec(FDb, u"insert into t values(2)"_s);
                  tr.commit();
              }),
              u"[5]: database is locked"_s);
    EXPECT_EQ(sqlite3_get_autocommit(FDb), 1) << "the failed write stayed pending";
    // The statement goes first, as sqlite3_close would refuse while it is open, and with it goes
    // the lock.
    sql_close(reader, reading);
    sqlite3_close(reader);
    // Only the original row is there: the failed insert must not show up after the lock is gone.
    EXPECT_EQ(Count(u"t"_s), 1);

    // The connection is free for the next transaction.
    TSqlTransaction next(FDb);
    sql_exec(FDb, u"insert into t values(3)"_s);
    EXPECT_NO_THROW(next.commit());
    EXPECT_EQ(Count(u"t"_s), 2);
}

TEST_F(DbTest, TransactionGuardDestructorTracesARollbackThatFailsInsteadOfRaising)
{
    // The debug settings are global, so they are saved here and put back before the assertions,
    // leaving later tests unaffected.
    const QString oldFile = g_debug_file;
    const bool oldDebug = g_debug;
    g_debug_file = Path(u"trace.log"_s);
    g_debug = true;
    // A destructor is noexcept by default, so an exception leaving it would end the process. The
    // guard's rollback finds no level any more, and the failure has to go to the trace file
    // instead.
    EXPECT_NO_THROW({
        TSqlTransaction tr(FDb);
        sql_rollback(FDb);  // the level ended underneath the guard
    });
    g_debug = oldDebug;
    g_debug_file = oldFile;
    EXPECT_TRUE(qvtest::ReadAll(Path(u"trace.log"_s))
                    .contains("TSqlTransaction: rollback failed: No active transaction found"));
    EXPECT_EQ(sqlite3_get_autocommit(FDb), 1);
}

// ---- Files that are not (whole) databases ----

TEST_F(DbTest, DamagedFilesGiveClearErrorsAndNeverCrash)
{
    // 300 rows of 1000 random bytes make a file of about 300 kB, spread over many pages, so that
    // it can be damaged behind its first page.
    sql_exec(FDb, u"create table t(v); with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)"
                  " insert into t select randomblob(1000) from n;"_s);
    sqlite3_close(FDb);
    // Cleared because TearDown closes FDb again. The file is read only after the close, when
    // nothing is open on it any more.
    FDb = nullptr;
    const QByteArray good = qvtest::ReadAll(FPath);
    ASSERT_GT(good.size(), 100000);

    // The first page with the schema stays intact, so statements on t still prepare and the damage
    // is met only when rows are read. This is why this case alone expects an error at the step.
    QByteArray scrambled = good;
    for (qsizetype i = 4096; i < scrambled.size(); ++i)  // every page after the schema page
        scrambled[i] = char(0x55 ^ (i * 7));
    const QString notADb = u"[26]: file is not a database"_s;
    const QString malformed = u"[11]: database disk image is malformed"_s;
    // sql_exec reports the damage; a statement that cannot prepare is no row
    // for the prepare/next path, and one that prepares fails at its step.
    const struct {
        const char* name;
        QByteArray content;
        QString execError;
        QString stepError;
    } cases[] = {
        {"text file", QByteArray("In the beginning God created the heaven and the earth.\n").repeated(100), notADb,
         u"<none>"_s},
        {"header cut short", good.left(50), malformed, u"<none>"_s},
        {"second half missing", good.left(good.size() / 2), malformed, u"<none>"_s},
        {"data pages overwritten", scrambled, malformed, malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString::fromLatin1(c.name) + u".db"_s);
        qvtest::WriteAll(path, c.content);
        sqlite3* db = nullptr;
        const QString openError = Raised([&] { db = sql_open(path); });
        // Damage may already be noticed while opening. Then db is still null and the message must
        // carry the usual prefix, and there is nothing more to check or close for this case.
        if (!db) {
            EXPECT_TRUE(openError.startsWith(u"Error opening database: "_s)) << openError.toStdString();
            continue;
        }
        EXPECT_EQ(Raised([&] { sql_exec(db, u"select sum(length(v)) from t"_s); }), c.execError);
        sqlite3_stmt* st = sql_prepare(db, u"select length(v) from t"_s);
        // Reads through to the end so that damage in a later page is reached too. Where the
        // statement did not prepare, st is null and the loop ends at once without an error.
        EXPECT_EQ(Raised([&] {
                      while (sql_next(st)) {
                      }
                  }),
                  c.stepError);
        sql_close(db, st);
        // These are the files on which nothing prepares. The lenient routines then answer as if
        // the table were simply absent, so damage has to be looked for with sql_exec.
        if (c.stepError == u"<none>"_s) {
            EXPECT_EQ(sql_select_int(db, u"select count(*) from t"_s, -1), -1);
            EXPECT_FALSE(sql_object_exists(db, u"t"_s));
        }
        sqlite3_close(db);
    }
}

// ---- A bounded wait for locks ----

// Regression: the window's thread stored topics with the connection's 10 s
// busy time-out, so another program holding the file froze the window for
// 10 s at every store. Inside a TSqlLockWait a statement that meets another
// connection's lock gives up within the scope's wait and says a lock
// stopped it; the connection's own time-out is back after the scope, and
// the write succeeds once the lock is gone.
TEST_F(DbTest, LockWaitGivesUpSoonOnALockedFileAndTellsWhy)
{
    sql_exec(FDb, u"create table t(a)"_s);
    // An exclusive transaction shuts out readers and writers, whereas an immediate one shuts out
    // other writers only. The last row checks that the scope changes nothing when no lock is in
    // the way.
    const struct {
        const char* name;
        const char* lock;  // what the other connection holds, nullptr for nothing
        int rows;          // rows after the write
    } cases[] = {
        {"another connection holds the file exclusively", "begin exclusive", 0},
        {"another connection is writing", "begin immediate; insert into t values(0)", 0},
        {"nothing holds the file", nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql_exec(FDb, u"delete from t"_s);
        sqlite3* other = sql_open(FPath);
        if (c.lock)
            sql_exec(other, QString::fromLatin1(c.lock));
        QElapsedTimer took;
        took.start();
        {
            TSqlLockWait wait(FDb, 50);
            const QString error = Raised([&] { sql_exec(FDb, u"insert into t values(1)"_s); });
            EXPECT_EQ(error, c.lock ? u"[5]: database is locked"_s : u"<none>"_s);
            // A read in the same scope waits no more: the scope's time is spent.
            Raised([&] { sql_select_int(FDb, u"select count(*) from t"_s, -1); });
            // Still true after the later read, so the answer covers the whole scope and not just
            // its last statement.
            EXPECT_EQ(wait.MetLock(), c.lock != nullptr);
        }
        // Far below the 10 s a waiting connection would take.
        EXPECT_LT(took.elapsed(), 3000);
        EXPECT_EQ(sql_select_int(FDb, u"pragma busy_timeout"_s, -1), 10000);
        // Closing rolls back the other connection's open transaction, so the 0 it may have
        // inserted does not count below.
        sqlite3_close(other);  // the lock goes
        // In the locked cases the first write failed and is repeated here with the lock gone. In
        // the free case it had already succeeded, so each case ends with one row.
        if (c.lock)
            sql_exec(FDb, u"insert into t values(1)"_s);
        EXPECT_EQ(Count(u"t"_s), 1);
    }
}

// The wait is the scope's in all: twenty statements against a locked file
// wait no longer than one.
TEST_F(DbTest, LockWaitIsOneBudgetForTheWholeScope)
{
    sql_exec(FDb, u"create table t(a)"_s);
    sqlite3* other = sql_open(FPath);
    // Held until the end of the test, so each of the twenty inserts runs into the lock.
    sql_exec(other, u"begin exclusive"_s);
    QElapsedTimer took;
    took.start();
    {
        // With 300 ms for each statement, twenty would need about 6 seconds and break the 3-second
        // limit below; with one budget in all, the later ones give up at once.
        TSqlLockWait wait(FDb, 300);
        for (int i = 0; i < 20; ++i)
            Raised([&] { sql_exec(FDb, u"insert into t values(1)"_s); });
        EXPECT_TRUE(wait.MetLock());
        // The lower bound shows that the scope does wait before it gives up, with some slack below
        // the full 300 ms.
        EXPECT_GE(wait.WaitedMs(), 250);
    }
    EXPECT_LT(took.elapsed(), 3000) << "each statement waited on its own";
    sqlite3_close(other);
}

}  // namespace
