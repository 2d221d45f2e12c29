#include "qvProgram.h"

int main(int argc, char** argv)
{
    const int rc = QvRunProgram(argc, argv);
    // The run saved what it keeps; the statics hold nothing to write.
    EndProcessNow(rc);
}
