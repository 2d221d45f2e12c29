#pragma once
// The life of the quorvel process: single instance, unit start, command-line
// switches, the managers and windows in their order, the event loop, and the
// end with the saving of config.ini.

#include <QString>
#include <QStringList>

// Runs the program; the process exit code.
int QvRunProgram(int argc, char** argv);

// Ends the process with rc at once, output flushed: no exit handlers, no
// static destructors. For the end of the run, once everything it keeps is
// saved: the globals then hold nothing that must be written.
[[noreturn]] void EndProcessNow(int rc);

// While one of these lives, a call of exit() from anywhere in the process
// ends it at once with that status: no further exit handlers, no static
// destructors. Qt's platform plugin calls exit(1) from inside the event
// loop when the connection to the display breaks (the X server died or the
// session ended under the program). The program is then in the middle of
// its run: windows, views and background threads alive, the units never
// finalized; the static destructors would free the globals in no order
// under them. The program's own end (the event loop returns, the windows
// and units are freed in order) happens after the guard is gone.
// Guards nest; each one registers its handler when it is made, so the
// innermost (latest) one runs before the destructors of statics made before
// it. User-interface thread only.
class TRunExitGuard {
public:
    TRunExitGuard();
    ~TRunExitGuard();
    TRunExitGuard(const TRunExitGuard&) = delete;
    TRunExitGuard& operator=(const TRunExitGuard&) = delete;
};

// The custom welcome file named by "-welcome": the value when it names an
// existing file, or when it names one in the program folder; else empty.
QString ResolveWelcomeFile(const QString& value, const QString& programDir);

// The "-index" target: the argument after the Bible file, or the Bible file
// name followed by ".pre.idx".
QString IndexTargetFor(const QString& bibleFile, const QString& explicitTarget);
