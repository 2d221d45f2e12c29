// qvrestart <pid> <program>: starts the program once the process has ended.
#include "qvHelperPrograms.h"

int main(int argc, char** argv)
{
    return RestartMain(HelperArguments(argc, argv));
}
