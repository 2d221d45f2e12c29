// libFuzzer target for the RTF reader (built with -DQV_BUILD_FUZZERS=ON and
// clang). Any input is read into a document; the document is then written
// and read again, and writing that copy must give the same RTF (unless a
// table bound cut the document), so the fuzzer also checks that whatever
// the reader makes, the writer and reader carry unchanged.
#include "qvRichDoc.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TRtfReadOptions opt;
    opt.maxPictureBytes = 1 << 20;
    opt.imageAllocationLimitMB = 16;
    opt.maxImageMemory = 4 << 20;
    opt.maxTableCells = 2000;
    const TRtfReader reader(opt);

    TRichDoc doc;
    const TRtfReadReport first =
        reader.read(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), doc);
    const QByteArray once = TRtfWriter::write(doc);

    TRichDoc copy;
    const TRtfReadReport second = reader.read(once, copy);
    const QByteArray twice = TRtfWriter::write(copy);
    // A document cut by a bound (cells counted differently once every cell
    // of the grid is written; the one shared placeholder of the pictures
    // past the memory bound written as pictures of their own) need not come
    // back the same.
    const bool bounded = first.tableCellsDropped > 0 || second.tableCellsDropped > 0 ||
                         first.picturesOverMemoryBound > 0 || second.picturesOverMemoryBound > 0;
    if (once != twice && !bounded) {
        std::fprintf(stderr, "round trip differs:\n%s\n----\n%s\n", once.constData(), twice.constData());
        std::abort();
    }
    return 0;
}
