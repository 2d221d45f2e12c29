// Speed of the configuration store: loading a large config.ini (years of
// view sections) and reading keys from it, which views do on every change;
// removing the keyless lines of a damaged one.
#include "qvFolders.h"
#include "qvMemIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
// Section s holds keys 0 to keys - 1, and key k has the value k * s, so key 79 of section 200
// reads "value 15800".
QByteArray BigConfig(int sections, int keys)
{
    // UTF-8 byte order mark, which the loader meets before the first section header.
    QByteArray out = "\xEF\xBB\xBF";
    for (int s = 0; s < sections; ++s) {
        out += "[view.section." + QByteArray::number(s) + "]\n";
        for (int k = 0; k < keys; ++k)
            out += "dbv.option.key." + QByteArray::number(k) + "=value " + QByteArray::number(k * s) + "\n";
        out += "\n";
    }
    return out;
}

void BM_LoadConfig(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(BigConfig(int(state.range(0)), 80));
    f.close();
    // The file is written once, outside the timing. Each pass builds a new object, so parsing is
    // measured again, and using the section count keeps the load from being optimized away.
    for (auto _ : state) {
        TMemIniFile ini(path);
        benchmark::DoNotOptimize(ini.ReadSections().size());
    }
    state.SetLabel(std::to_string(state.range(0)) + " sections x 80 keys");
}
BENCHMARK(BM_LoadConfig)->Arg(50)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_ReadKey(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(BigConfig(400, 80));
    f.close();
    TMemIniFile ini(path);
    // The section is spelled "VIEW" here but "view" in the file, so the key is found only if case
    // is ignored; a miss would return the empty default. Key 79 is the last of its section.
    const QString section = QStringLiteral("VIEW.section.200"), key = QStringLiteral("dbv.option.key.79");
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadString(section, key, QString()));
}
BENCHMARK(BM_ReadKey);

void BM_RemoveEmptyKeys(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QByteArray bytes = "[general]\nlang=English\n";
    // Nothing stands before the "=", so the key is empty and the predicate below matches, while
    // lang=English stays.
    for (int i = 0; i < state.range(0); ++i)
        bytes += "=\n";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    for (auto _ : state) {
        // Removal uses up the empty keys, so each pass needs a freshly loaded object. Loading is
        // kept out of the timing.
        state.PauseTiming();
        TMemIniFile ini(path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ini.RemoveLinesIf([](const QString& key, const QString&, bool) { return key.isEmpty(); }));
    }
    state.SetLabel(std::to_string(state.range(0)) + " empty keys");
}
BENCHMARK(BM_RemoveEmptyKeys)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_CacheName(benchmark::State& state)
{
    const QString path = QStringLiteral("/home/reader/.local/share/Quorvel/Bibles/Greek New Testament.nt");
    for (auto _ : state)
        benchmark::DoNotOptimize(_hash(path));
}
BENCHMARK(BM_CacheName);
}  // namespace

BENCHMARK_MAIN();
