// The program's SQL functions as the module readers use them: compress and
// decompress of topic-sized values through a prepared statement (2 KB is a
// typical dictionary entry, 64 KB a long commentary topic), and REGEXP as a
// filter over a table of 10,000 verse-length rows, once with a pattern that
// never matches (every row scanned to the end) and once with a
// case-insensitive word that matches about one row in nine.
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <iterator>
#include <random>

namespace {

const char* const kWords[] = {"and", "the", "word", "was", "with", "God", "in", "beginning", "light",
                              "darkness", "made", "all", "things", "life", "men"};

QByteArray Prose(qsizetype size, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    QByteArray s;
    while (s.size() < size) {
        s += kWords[rng() % std::size(kWords)];
        s += ' ';
    }
    s.truncate(size);
    return s;
}

struct Db {
    sqlite3* db = sql_open(QStringLiteral(":memory:"));
    ~Db() { sqlite3_close(db); }
};

// One call of fn(?1) per iteration, the statement prepared once.
void RunBlobFunction(benchmark::State& state, const char* sql, const QByteArray& arg, qsizetype plainSize)
{
    Db d;
    sqlite3_stmt* st = sql_prepare(d.db, QString::fromLatin1(sql));
    sql_set_bytes(st, 1, arg);
    for (auto _ : state) {
        if (!sql_next(st)) {
            state.SkipWithError("no row");
            break;
        }
        benchmark::DoNotOptimize(sql_column_blob(st, 0));
        sqlite3_reset(st);
    }
    sql_close(d.db, st);
    state.SetBytesProcessed(int64_t(state.iterations()) * plainSize);
}

void BM_CompressSQL(benchmark::State& state)
{
    const QByteArray plain = Prose(state.range(0));
    RunBlobFunction(state, "select compress(?1)", plain, plain.size());
}
BENCHMARK(BM_CompressSQL)->Arg(2 * 1024)->Arg(64 * 1024);

void BM_DecompressSQL(benchmark::State& state)
{
    const QByteArray plain = Prose(state.range(0));
    RunBlobFunction(state, "select decompress(?1)", CompressBlob(plain), plain.size());
}
BENCHMARK(BM_DecompressSQL)->Arg(2 * 1024)->Arg(64 * 1024);

void BM_RegexpRows(benchmark::State& state, const char* pattern)
{
    constexpr int kRows = 10000;
    Db d;
    sql_exec(d.db, QStringLiteral("create table verses(id integer primary key, text)"));
    sql_begin(d.db);
    for (int i = 0; i < kRows; ++i) {
        QByteArray verse = Prose(120, unsigned(i) + 1);
        if (i % 9 == 0)
            verse += " Jerusalem";
        sql_exec_params(d.db, QStringLiteral("insert into verses(text) values(?)"), {QString::fromLatin1(verse)});
    }
    sql_commit(d.db);

    sqlite3_stmt* st = sql_prepare(d.db, QStringLiteral("select count(*) from verses where text regexp ?1"));
    sql_set_string(st, 1, QString::fromLatin1(pattern));
    int found = 0;
    for (auto _ : state) {
        sql_next(st);
        found = sql_int(st, 0);
        sqlite3_reset(st);
    }
    sql_close(d.db, st);
    state.counters["matches"] = found;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK_CAPTURE(BM_RegexpRows, no_match, "\\bBabylon\\b")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RegexpRows, word_ignore_case, "(?i)\\bjerusalem\\b")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
