#pragma once
// The life of the quorvel process: single instance, unit start, command-line
// switches, the managers and windows in their order, the event loop, and the
// end with the saving of config.ini.

#include <QString>
#include <QStringList>

// Runs the program; the process exit code.
int QvRunProgram(int argc, char** argv);

// The custom welcome file named by "-welcome": the value when it names an
// existing file, or when it names one in the program folder; else empty.
QString ResolveWelcomeFile(const QString& value, const QString& programDir);

// The "-index" target: the argument after the Bible file, or the Bible file
// name followed by ".pre.idx".
QString IndexTargetFor(const QString& bibleFile, const QString& explicitTarget);
