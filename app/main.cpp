#include "qvProgram.h"

int main(int argc, char** argv)
{
    return QvRunProgram(argc, argv);
}
