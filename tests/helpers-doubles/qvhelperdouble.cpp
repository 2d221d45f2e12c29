// A stand-in for the restart helper and the updater in the tests: it records
// the arguments it was started with and ends. Copied beside the program as
// "qvrestart" or "QuorvelUpdater", it is what the program hands over to.
//
// The record goes to the file named by QV_HELPER_DOUBLE_LOG: each argument,
// the program path first, followed by a NUL byte. It is written under
// another name and renamed at the end, so a reader never sees half of it.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* log = std::getenv("QV_HELPER_DOUBLE_LOG");
    if (!log || !*log)
        return 2;
    const std::string part = std::string(log) + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f)
        return 3;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        std::fwrite(arg.data(), 1, arg.size(), f);
        std::fputc('\0', f);
    }
    if (std::fclose(f) != 0 || std::rename(part.c_str(), log) != 0)
        return 4;
    return 0;
}
