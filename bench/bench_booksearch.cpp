// The book search over 200 book modules for two words ("grace peace",
// all words, case, diacritics and punctuation folded): each module asked
// with one statement on a read-only connection of its own, as the run's
// worker asks it. Modules: 150 dictionaries of 300 topics in a two-level
// tree (sorted into tree order) and 50 commentaries of 300 verse-keyed
// entries, each topic about 1 KB of text. Also the same with subjects and
// with a verse reference (John 3:16) searched as well.
#include "qvBookSearchRun.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace BookSearch;

namespace {

// Builds a temporary set of SQLite book files on first use and times one search over them under
// three sets of options. The files sit behind a function-local static, so the benchmarks share
// them and their setup falls outside the timed loops. Each benchmark fills its own search record
// and hands it to Run, which asks the modules one after another and adds up the hits.
constexpr int kModules = 200;
constexpr int kTopics = 300;

QString TopicText(int m, int t)
{
    static const char* const words[] = {"faith", "covenant", "shepherd", "light", "kingdom", "mercy",
                                        "spirit", "word",    "promise",  "law",   "temple",  "hope"};
    QString s;
    // The starting word shifts with module and topic. As 7 and 12 share no factor, stepping w by
    // one goes through the twelve words before any repeats. Neither grace nor peace is among them,
    // so those words come only from the sentences added at the end.
    int w = m * 31 + t;
    while (s.size() < 1000) {
        for (int i = 0; i < 16; ++i)
            s += QString::fromLatin1(words[(w++ * 7) % 12]) + u' ';
        s += QStringLiteral("Paragraph, with punctuation. ");
    }
    // One topic in ten holds both words, one in ten one of them.
    if (t % 10 == 0)
        s += QStringLiteral(" Grace and peace be multiplied.");
    else if (t % 10 == 5)
        s += QStringLiteral(" by grace alone.");
    return s;
}

class TLibrary {
public:
    TLibrary()
    {
        for (int m = 0; m < kModules; ++m) {
            const bool cmt = m % 4 == 3;
            const QString path = FRoot.filePath(QStringLiteral("m%1.qvm").arg(m));
            sqlite3* db = sql_open(path);
            // The closing begin leaves a transaction open, so the inserts below are written with
            // one commit per file and not one per row.
            sql_exec(db, QStringLiteral("create table topics(id integer primary key, pid integer, subject text, "
                                        "rel_order integer, content_type text);"
                                        "create table content_search(topic_id integer primary key, data blob);"
                                        "create table bible_link_search(topic_id integer primary key, data blob);"
                                        "create table bible_refs(topic_id integer, bi, ci, fvi, tvi, content_type);"
                                        "begin"));
            for (int t = 1; t <= kTopics; ++t) {
                const QString text = TopicText(m, t);
                // Two bytes per UTF-16 unit, without a terminator; the link text below is stored
                // as UTF-8 instead.
                const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
                // Topics 1 to 20 are roots and the others hang below them: 21 goes under 2, 40
                // under 1. rel_order falls as t rises (299 for topic 1, 0 for topic 300), so
                // siblings sort in the reverse of their id order.
                sql_exec_params(db, QStringLiteral("insert into topics values(?,?,?,?,null)"),
                                {t, t > 20 ? 1 + t % 20 : 0, QStringLiteral("Topic %1").arg(t), kTopics - t});
                sql_exec_params(db, QStringLiteral("insert into content_search values(?,?)"), {t, CompressBlob(utf16)});
                // The last number runs from 1 to 30 and is 16 at t = 15, 45 and so on to 285: ten
                // topics a module, which hold grace but not peace.
                const QString refs = QStringLiteral(",43.3.%1,1\r\nTotal_LINK_Count:1").arg(1 + t % 30);
                sql_exec_params(db, QStringLiteral("insert into bible_link_search values(?,?)"),
                                {t, CompressBlob(refs.toUtf8())});
                // No row gets bi 43 together with ci 3: t % 27 == 3 and t % 20 == 2 share no t up
                // to 300.
                if (cmt)
                    sql_exec_params(db, QStringLiteral("insert into bible_refs values(?,?,?,?,?,null)"),
                                    {t, 40 + t % 27, 1 + t % 20, 1, 10});
            }
            sql_exec(db, QStringLiteral("commit"));
            sqlite3_close_v2(db);
            FModules.push_back({quint64(m + 1), QStringLiteral("M%1").arg(m), path, cmt, !cmt, true});
        }
    }
    const std::vector<TRunModule>& Modules() const { return FModules; }

private:
    // The module records keep paths into this folder, so it has to live as long as they are
    // searched; it is removed when the static library is destroyed.
    QTemporaryDir FRoot;
    std::vector<TRunModule> FModules;
};

const TLibrary& Library()
{
    static const TLibrary lib;
    return lib;
}

void Run(benchmark::State& state, const TSearchParamsRec& rec, const QStringList& refs)
{
    const TLibrary& lib = Library();
    const QStringList terms = SplitTerms(QStringLiteral("grace peace"), rec.SearchType);
    size_t found = 0;
    for (auto _ : state) {
        // Reset in each pass, so the counter shows one pass and not the sum. 30 topics a module
        // hold both words, 6000 in the library.
        found = 0;
        for (const TRunModule& m : lib.Modules())
            found += SearchModuleFile(m, rec, terms, refs).size();
    }
    state.counters["topics_found"] = double(found);
    // The library multiplies this value by the iterations and divides by the time: a pass of 100
    // ms gives 2000 modules per second.
    state.counters["modules_per_s"] = benchmark::Counter(double(kModules), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TwoWordsIn200Modules(benchmark::State& state)
{
    TSearchParamsRec rec;
    Run(state, rec, {});
}

void BM_TwoWordsWithSubjectsIn200Modules(benchmark::State& state)
{
    TSearchParamsRec rec;
    rec.Subjects = true;
    Run(state, rec, {});
}

void BM_TwoWordsAndAVerseIn200Modules(benchmark::State& state)
{
    TSearchParamsRec rec;
    rec.BibleRefSearch = true;
    Run(state, rec, {QStringLiteral(",43.3.16")});
}

}  // namespace

BENCHMARK(BM_TwoWordsIn200Modules)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TwoWordsWithSubjectsIn200Modules)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TwoWordsAndAVerseIn200Modules)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
