#pragma once
// Helpers for tests that look into SQLite files themselves. Header only:
// they need the store library, which the shared test library does not link.
#include "qvSQLite3.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace qvtest {

// A connection opened as the program opens one, closed at the end of the
// scope.
class TDb {
public:
    explicit TDb(const QString& path) : FDb(sql_open(path)) {}
    ~TDb() { sqlite3_close(FDb); }
    TDb(const TDb&) = delete;
    TDb& operator=(const TDb&) = delete;
    operator sqlite3*() const { return FDb; }

private:
    sqlite3* FDb;
};

// Runs the statements; an error is a fatal failure of the test.
inline void Exec(sqlite3* db, const QString& sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    const std::string message = err ? err : "";
    sqlite3_free(err);
    ASSERT_EQ(rc, SQLITE_OK) << sql.toStdString() << ": " << message;
}

// Every row of a query, columns joined by "|", NULL as "<null>"; a query
// that does not compile gives the one row "<error: message>".
inline QStringList Rows(sqlite3* db, const QString& sql)
{
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("<error: ") + QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(">")};
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cols;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            cols << (sqlite3_column_type(st, i) == SQLITE_NULL
                             ? QStringLiteral("<null>")
                             : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        out << cols.join(u'|');
    }
    sqlite3_finalize(st);
    return out;
}

// The whole content of a file: schema and every row of every table, read
// through a read-only connection of its own.
inline QStringList Dump(const QString& path)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    QStringList out = Rows(db, QStringLiteral("select type, name, sql from sqlite_master order by name"));
    for (const QString& table :
         Rows(db, QStringLiteral("select name from sqlite_master where type='table' order by name")))
        out << table + u':' << Rows(db, QStringLiteral("select * from \"") + table + QStringLiteral("\" order by rowid"));
    sqlite3_close(db);
    return out;
}

}  // namespace qvtest
