#pragma once
// Waiting until another process has ended, for the updater and the restart
// helper: they start their work only once quorvel is gone.

#include <QString>
#include <QtGlobal>

#include <functional>

// What one look at a process id finds: whether a process that has not yet
// ended holds it, and that process's start time (in clock ticks since boot),
// which tells it from a later process given the same id.
struct TProcessLook {
    bool running = false;
    quint64 startTime = 0;
};
using TProcessChecker = std::function<TProcessLook(qint64 pid)>;

// The look through /proc/<pid>/stat: a process that has ended but not been
// reaped yet (a zombie) no longer runs.
TProcessLook LookAtProcess(qint64 pid);

// Returns once the process pid has ended; at once when no process has that
// id. Without a checker the system is asked: a process descriptor
// (pidfd_open) is polled where the kernel has it; else the process is
// looked at every 100 ms, and a process with another start time than at the
// first look counts as the end (the id was given to a new process). A
// checker, given, is looked at that way instead (the tests' stand-in).
void WaitForProcessEnd(qint64 pid, const TProcessChecker& checker = {});

// A process id as the helpers take it: decimal digits only (no sign, no
// blanks), of a size a process id can have.
bool ParseProcessId(const QString& text, qint64& pid);
