// Reading the online catalogues: a repository's catalogue of a few
// thousand modules (the catalogue window and the new-titles scan read
// every one on the window's thread), the repository list, and hostile
// texts of 5 MB that must cost time in proportion to their length.
// Installing from an archive: listing a module archive and unpacking a
// 32 MB module, which the install window does on the window's thread.
#include "qvBenchCatalogue.h"
#include "qvDownloadModules.h"
#include "qvZipUtils.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

namespace {

void BM_CatalogueModules(benchmark::State& state)
{
    const QString text = MakeCatalogue(int(state.range(0)));
    qsizetype found = 0;
    for (auto _ : state) {
        const TDLModuleInfos modules = ParseDLModuleInfoXMLForLanguages(text, QStringLiteral("en, de"));
        found = modules.size();
        benchmark::DoNotOptimize(modules);
    }
    state.counters["modules"] = double(found);
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_CatalogueModules)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_CataloguePackages(benchmark::State& state)
{
    const QString text = MakeCatalogue(5000);
    qsizetype found = 0;
    for (auto _ : state) {
        const TDLPackages packages = ParsePackages(text);
        found = packages.size();
        benchmark::DoNotOptimize(packages);
    }
    state.counters["packages"] = double(found);
}
BENCHMARK(BM_CataloguePackages)->Unit(benchmark::kMillisecond);

void BM_RepositoryList(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("<repository url=\"https://r%1.example.org/list.xml\"\r\n descr=\"Repository %1\" main=\"%2\" "
                               "version=\"3\" />\r\n")
                    .arg(i)
                    .arg(i == 0 ? u"true" : u"0");
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseRepositories(text));
}
BENCHMARK(BM_RepositoryList)->Unit(benchmark::kMicrosecond);

// 5 MB of blanks inside an unclosed element, and one endless word.
void BM_HostileTexts(benchmark::State& state)
{
    const QString blanks = QStringLiteral("<repository ") + QString(5'000'000, u' ');
    const QString word = QStringLiteral("<module ") + QString(5'000'000, u'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseRepositories(blanks));
        benchmark::DoNotOptimize(ParseDLModuleInfoXMLForLanguages(word, QString()));
        benchmark::DoNotOptimize(ParsePackages(word));
    }
}
BENCHMARK(BM_HostileTexts)->Unit(benchmark::kMillisecond);


// A zip of a 32 MB module (half random, half repeated text, as module
// databases compress) and 200 small companion files.
QString MakeModuleArchive(const QString& folder)
{
    const QString path = folder + QStringLiteral("/modules.zip");
    QByteArray module(32 * 1024 * 1024, '\0');
    QRandomGenerator rng(7);
    for (qsizetype i = 0; i < module.size() / 2; i += 4)
        *reinterpret_cast<quint32*>(module.data() + i) = rng.generate();
    for (qsizetype i = module.size() / 2; i < module.size(); ++i)
        module[i] = "In the beginning God created the heaven and the earth. "[i % 55];
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_filename(a, QFile::encodeName(path).constData());
    const auto add = [a](const QByteArray& name, const QByteArray& data) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, data.size());
        archive_write_header(a, e);
        archive_write_data(a, data.constData(), size_t(data.size()));
        archive_entry_free(e);
    };
    for (int i = 0; i < 200; ++i)
        add("Extras/note" + QByteArray::number(i) + ".txt", QByteArray(1024, 'x'));
    add("Bibles/big.ont", module);
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

void BM_ArchiveList(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = MakeModuleArchive(dir.path());
    qsizetype entries = 0;
    for (auto _ : state) {
        QStringList list;
        benchmark::DoNotOptimize(QVZ_GetFileList(path, list));
        entries = list.size();
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_ArchiveList)->Unit(benchmark::kMillisecond);

void BM_ArchiveExtractModule(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = MakeModuleArchive(dir.path());
    QStringList list;
    const TQvzClassId cls = QVZ_GetFileList(path, list);
    const QString out = dir.path() + QStringLiteral("/out");
    for (auto _ : state) {
        if (!QVZ_ExtractFileFromArchive(path, cls, QStringLiteral("Bibles/big.ont"), out, true))
            state.SkipWithError("extraction failed");
        QDir(out).removeRecursively();
    }
    state.SetBytesProcessed(state.iterations() * 32LL * 1024 * 1024);
}
BENCHMARK(BM_ArchiveExtractModule)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
