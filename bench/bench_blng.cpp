// The Greek word index: built from a generated 140,000-line word list (an
// accented form, its accented lemma with a homograph digit now and then, a
// Strong's number), then 100,000 lookups of forms, lemmas and Strong's
// numbers against it. Reported: the build time, lookups per second and the
// process memory the index holds (resident size after the build less
// before it), beside the 200 MB the program takes an index to cost.
#include "qvBenchMain.h"

#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvSQLite3.h"
#include "uBiblicalLngModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kLines = 140000;
constexpr int kLemmas = 5500;
constexpr int kLookups = 100000;

// A Greek-looking word of n syllables from a number, accented on its
// first vowel.
QString GreekWord(int n, int syllables)
{
    static const QStringList onsets = {QStringLiteral("λ"), QStringLiteral("γ"), QStringLiteral("θ"),
                                       QStringLiteral("κ"), QStringLiteral("π"), QStringLiteral("σ"),
                                       QStringLiteral("τ"), QStringLiteral("μ"), QStringLiteral("ν"),
                                       QStringLiteral("δ"), QStringLiteral("χ"), QStringLiteral("ρ")};
    static const QStringList vowels = {QStringLiteral("α"), QStringLiteral("ε"), QStringLiteral("ο"),
                                       QStringLiteral("ι"), QStringLiteral("υ"), QStringLiteral("η"),
                                       QStringLiteral("ω")};
    static const QStringList accented = {QStringLiteral("ά"), QStringLiteral("έ"), QStringLiteral("ό"),
                                         QStringLiteral("ί"), QStringLiteral("ύ"), QStringLiteral("ή"),
                                         QStringLiteral("ώ")};
    QString w;
    for (int s = 0; s < syllables; ++s) {
        w += onsets[n % onsets.size()];
        n /= int(onsets.size());
        w += (s == 0 ? accented : vowels)[n % vowels.size()];
        n /= int(vowels.size());
    }
    return w + QStringLiteral("ς");
}

QStringList WordList()
{
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        const int lemma = i % kLemmas;
        const QString digit = lemma % 7 == 0 ? QStringLiteral("1") : QString();
        lines.append(GreekWord(i * 7919 + 13, 5) + u'$' + GreekWord(lemma * 104729 + 7, 4) + digit + u'$' +
                     QStringLiteral("g%1").arg(lemma + 1));
    }
    return lines;
}

void BM_GreekWordIndex(benchmark::State& state)
{
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_STATE_HOME", root.filePath(QStringLiteral("state")).toUtf8());
    const QString prog = root.filePath(QStringLiteral("prog"));
    QDir().mkpath(prog);
    SetRunDir(prog);
    ResetFolderCache();
    CreateKnownFolders(false);
    iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(QStringLiteral("config.ini")));
    g_ProcessThresholdMB = 1 << 20;

    const QStringList lines = WordList();
    const QString path = root.filePath(QStringLiteral("greek.qvdb"));
    {
        sqlite3* db = sql_open(path);
        sql_exec(db, QStringLiteral("create table config(name text, value text);"
                                    "create table content(topic_id integer primary key, data blob);"
                                    "insert into config values('type', '2');"));
        sql_exec_params(db, QStringLiteral("insert into content(topic_id, data) values(1, ?)"),
                        {lines.join(QStringLiteral("\r\n")).toUtf8()});
        sqlite3_close(db);
    }
    // The keys the reader points at: forms as they stand in the text,
    // lemmas as a dictionary heads them, Strong's numbers in lower case.
    QStringList keys;
    QList<int> dics;
    for (int i = 0; i < kLookups; ++i) {
        const QString& line = lines[(i * 4099) % kLines];
        const int dic = i % 3;
        QString key = line.section(u'$', dic, dic);
        if (dic == D_LEMMA)
            key.remove(u'1');  // the homograph digit is not typed
        keys.append(key);
        dics.append(dic);
    }

    double buildMs = 0, lookupsPerSecond = 0, indexMB = 0;
    qsizetype records = 0;
    for (auto _ : state) {
        int mbBefore = 0, mbAfter = 0;
        double gb = 0;
        GetProcessMemoryValues(mbBefore, gb);
        g_ProcessMemoryUsageMB = 1;
        QElapsedTimer t;
        t.start();
        std::shared_ptr<TGreek> greek = TGreek::Create(path);
        WaitForBLngIndex(greek.get(), 600000);
        buildMs = double(t.nsecsElapsed()) / 1e6;
        if (!greek->ReadyBool()) {
            state.SkipWithError("the index was not built");
            break;
        }
        GetProcessMemoryValues(mbAfter, gb);
        indexMB = mbAfter - mbBefore;
        records = greek->WordListCount();

        t.restart();
        int found = 0;
        for (int i = 0; i < kLookups; ++i)
            found += greek->GetStrFromDicField(keys[i], dics[i], dics[i] == D_WORD ? R_LEMMA : R_WORD, true,
                                               QStringLiteral("|"), true, false, true, true)
                         .isEmpty()
                         ? 0
                         : 1;
        lookupsPerSecond = kLookups / (double(t.nsecsElapsed()) / 1e9);
        if (found != kLookups)
            state.SkipWithError("a lookup found nothing");
        greek.reset();
    }
    state.counters["build_ms"] = buildMs;
    state.counters["lookups/s"] = lookupsPerSecond;
    state.counters["index_MB"] = indexMB;
    state.counters["estimate_MB"] = kWordListCostMB;
    state.counters["records"] = double(records);
    iniFile.reset();
}
BENCHMARK(BM_GreekWordIndex)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
