// Crashes on purpose, in the way its first argument names, with the crash
// handler installed; the crash-report test reads what it leaves behind.
// The cache folder follows XDG_DATA_HOME like the program's.
#include "qvCrashReport.h"
#include "qvFolders.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {
// Through volatile the compiler can neither see the null nor drop the store.
// The store is the crash under test: a sanitizer build lets it happen
// instead of reporting it (also where it would be inlined).
__attribute__((noinline, no_sanitize("null"))) void WriteThroughNull()
{
    volatile int* volatile target = nullptr;
    *target = 42;
}

// Each level keeps a kilobyte on the stack until the stack runs out; the
// volatile flag keeps the compiler from seeing an endless recursion.
volatile bool g_deeper = true;
int Recurse(int depth)
{
    volatile char pad[1024];
    pad[0] = char(depth);
    return (g_deeper ? Recurse(depth + 1) : 0) + pad[0];
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "";
    // A crash before the cache folder is known.
    if (!std::strcmp(mode, "early-segv")) {
        InstallCrashHandler(QString());
        WriteThroughNull();
    }

    SetRunDir(QCoreApplication::applicationDirPath());
    ResetFolderCache();
    CreateKnownFolders(false);
    InstallCrashHandler();

    if (!std::strcmp(mode, "segv")) {
        WriteThroughNull();
    } else if (!std::strcmp(mode, "abort")) {
        std::abort();
    } else if (!std::strcmp(mode, "throw")) {
        throw std::runtime_error("deliberate failure for the crash report");
    } else if (!std::strcmp(mode, "worker-segv")) {
        std::thread worker(WriteThroughNull);
        worker.join();
    } else if (!std::strcmp(mode, "stack-overflow")) {
        return Recurse(0);
    } else {
        std::fprintf(stderr, "usage: qvcrashme segv|abort|throw|worker-segv|stack-overflow|early-segv\n");
        return 2;
    }
    return 0;
}
