// Speed of the RTF reader and writer on a chapter-sized document of about
// 1 MB: verses with numbers, Greek words, styled runs, links, tags and
// checkpoints as the renderers write them, and a table in the middle.
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

// Only whole verses are appended and every group opened is closed again, so the text stays
// balanced RTF wherever the size limit ends the loop.
QByteArray BigRtf()
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fcharset161 Gentium;}"
                     "{\\f2\\fnil Tahoma;}}{\\colortbl;\\red0\\green0\\blue0;\\red128\\green0\\blue0;"
                     "\\red0\\green0\\blue255;\\red200\\green0\\blue0;}\n";
    const QByteArray greek = "\\u923?\\u972?\\u947?\\u959?\\u962?";  // a Greek word
    int verse = 0;
    // The size is tested only before a verse, so the result runs slightly past 1,000,000 bytes.
    while (out.size() < 1000 * 1000) {
        ++verse;
        out += "\\pard\\sb60\\sa20\\li240\\fi-240{\\*\\qvcp{\\*\\qvtag _QV_VLIDX:" + QByteArray::number(verse) +
               "}}{\\f0\\fs16\\super\\cf2 " + QByteArray::number(verse) + " }";
        out += "{\\*\\qvtag |verse:43.3." + QByteArray::number(verse) + "|modid:KJV}\\f0\\fs20 ";
        out += "In the beginning was the Word, and the Word was with God, and the Word was God. ";
        out += "{\\b The same} was in the beginning {\\i\\cf4 with God}. ";
        out += "{\\f1\\fs24 " + greek + " " + greek + "} ";
        // The number cycles through 3000 to 3899: verse 899 links G3899, verse 900 G3000 again.
        out += "{\\field{\\*\\fldinst HYPERLINK \"qv://strong.?id=G" + QByteArray::number(3000 + verse % 900) +
               "|_STRONG_\"}{\\fldrslt {\\cf3\\ul G" + QByteArray::number(3000 + verse % 900) + "}}} ";
        out += "All things were made by him; and without him was not any thing made that was made.\\par\n";
        // Added once, between two verses: 40 rows of three cells, each 3000 twips wide since
        // \cellx gives right edges.
        if (verse == 500) {
            for (int r = 0; r < 40; ++r) {
                out += "\\trowd\\trgaph60\\cellx3000\\cellx6000\\cellx9000\n";
                for (int c = 0; c < 3; ++c)
                    out += "\\pard\\intbl{\\b R" + QByteArray::number(r) + "} cell " + QByteArray::number(c) +
                           " text\\cell\n";
                out += "\\row\n";
            }
        }
    }
    // Closes the group opened by {\rtf1.
    out += "}";
    return out;
}

// Built on the first call and then shared by both benchmarks, which call it before their timed
// loops.
const QByteArray& Rtf()
{
    static const QByteArray rtf = BigRtf();
    return rtf;
}

void BM_ReadRtf(benchmark::State& state)
{
    const QByteArray& rtf = Rtf();
    for (auto _ : state) {
        // A fresh document per pass keeps text from piling up; its construction and destruction
        // are timed too.
        TRichDoc doc;
        TRtfReader().read(rtf, doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * rtf.size());
    state.SetLabel(std::to_string(rtf.size() / 1024) + " KiB of RTF");
}
BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond);

void BM_WriteRtf(benchmark::State& state)
{
    TRichDoc doc;
    // Parsed once outside the loop, so only writing is timed.
    TRtfReader().read(Rtf(), doc);
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray out = TRtfWriter::write(doc);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts the bytes written, which need not equal the input's size.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.SetLabel(std::to_string(size / 1024) + " KiB of RTF");
}
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Documents need the font database of a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin here, so the variable must be set before; a value already in
    // the environment wins.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
