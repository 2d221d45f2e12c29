// Exporting 1,000 topics of a dictionary to DOCX through the export
// dialog, headings and link removal on: every topic is read, drawn into the
// hidden document under its heading, and the whole document is written as
// a package. Reported as milliseconds per export and topics per second;
// the second benchmark is the DOCX writer alone on the drawn document.
#include "qvBenchMain.h"

#include "qvDocxWriter.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModule.h"
#include "uFrmTopicExport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kTopics = 1000;

// A scratch program with a dictionary of kTopics topics, each a short
// paragraph with bold text and a link.
struct TExportBench {
    QTemporaryDir root;
    std::unique_ptr<TqVDictionary> dict;

    TExportBench()
    {
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", root.filePath(QStringLiteral("state")).toUtf8());
        const QString prog = root.filePath(QStringLiteral("prog"));
        QDir().mkpath(prog);
        SetRunDir(prog);
        ResetFolderCache();
        CreateKnownFolders(false);
        iniFile = std::make_unique<TqVMemIniFileEx>(root.filePath(QStringLiteral("config.ini")));
        dict = TqVDictionary::Create(root.filePath(QStringLiteral("export.dct.qvm")), QStringLiteral("Export"), {}, {},
                                     QStringLiteral("rtf"));
        dict->BeginTransaction();
        int last = 0;
        for (int i = 1; i <= kTopics; ++i) {
            const QString subject = QStringLiteral("topic %1").arg(i, 4, 10, QLatin1Char('0'));
            const QByteArray rtf = "{\\rtf1 {\\b " + subject.toUtf8() +
                                   "} is a topic with a line of text, {\\i some of it italic}, and a "
                                   "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/" +
                                   QByteArray::number(i) + "\"}{\\fldrslt link}}.\\par A second paragraph.}";
            last = dict->AddEntry(subject, rtf, subject, QString(), last, false, false, QString(), false);
        }
        dict->Commit();
        dict->LoadTopics(true, atsNone);
    }
    ~TExportBench()
    {
        dict.reset();
        iniFile.reset();
    }
};

void BM_ExportTopicsToDocx(benchmark::State& state)
{
    TExportBench b;
    const QString file = b.root.filePath(QStringLiteral("topics.docx"));
    for (auto _ : state) {
        state.PauseTiming();
        TFrmExportTopics dlg;
        dlg.Init({b.dict.get()}, {{}}, true);
        state.ResumeTiming();
        const bool written = dlg.Export(file);
        state.PauseTiming();
        if (!written || dlg.ConvertedCount() != kTopics || QFileInfo(file).size() == 0)
            state.SkipWithError("the topics were not exported");
        state.ResumeTiming();
    }
    state.counters["topics/s"] = benchmark::Counter(kTopics, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ExportTopicsToDocx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteDocxOfThousandTopics(benchmark::State& state)
{
    TExportBench b;
    TFrmExportTopics dlg;
    dlg.Init({b.dict.get()}, {{}}, true);
    if (!dlg.Export(b.root.filePath(QStringLiteral("topics.docx")))) {
        state.SkipWithError("the topics were not exported");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = TDocxWriter::write(*dlg.reader2).size();
    state.counters["KiB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_WriteDocxOfThousandTopics)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

QV_BENCHMARK_MAIN_WITH_APP()
