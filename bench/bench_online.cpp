// Reading the online catalogues: a repository's catalogue of a few
// thousand modules (the catalogue window and the new-titles scan read
// every one on the window's thread), the repository list, and hostile
// texts of 5 MB that must cost time in proportion to their length.
#include "qvDownloadModules.h"

#include <benchmark/benchmark.h>

namespace {

QString MakeCatalogue(int modules)
{
    QString text = QStringLiteral("<?xml version=\"1.0\"?>\r\n<modules baseurl=\"https://example.org/files\">\r\n");
    for (int i = 0; i < modules; ++i)
        text += QStringLiteral("  <module identifier=\"mod%1\" type=\"bible\" abbr=\"M%1\" title=\"Module &amp; number %1\" "
                               "author=\"Someone\" lang=\"%2\" url=\"/m%1.qvb.zip\" descrurl=\"d/%1.html\" "
                               "vermajor=\"1.%3\" verminor=\"%3\" verdate=\"2026-11-%4\" dlsizekb=\"%5\" "
                               "price=\"%6\" appreciation=\"1\" cur=\"$\" />\r\n")
                    .arg(i)
                    .arg(i % 3 ? u"en" : u"de-all_lng")
                    .arg(i % 50)
                    .arg(i % 28 + 1, 2, 10, QChar(u'0'))
                    .arg(i * 13 % 9000)
                    .arg(i % 4 ? u"0" : u"9.90");
    text += QStringLiteral("</modules>\r\n<packages>\r\n");
    for (int i = 0; i < modules / 10; ++i)
        text += QStringLiteral("<package identifier=\"p%1\" title=\"Pack %1\" vermajor=\"1\" verminor=\"0\">"
                               "<pmodule identifier=\"mod%1\" url=\"m%1.zip\" /><pmodule identifier=\"x%1\" url=\"x.zip\" />"
                               "</package>\r\n")
                    .arg(i);
    return text + QStringLiteral("</packages>\r\n");
}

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

}  // namespace

BENCHMARK_MAIN();
