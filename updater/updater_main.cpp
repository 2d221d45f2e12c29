// QuorvelUpdater <pid> <program> <install list> <true|false>: replaces the
// program folder's files quorvel cannot replace while it runs.
#include "qvHelperPrograms.h"

int main(int argc, char** argv)
{
    return UpdaterMain(HelperArguments(argc, argv));
}
