#pragma once
// Crash and error reports.
//
// Two kinds of failure end up in "errors.log" in the cache folder:
//
// - Fatal crashes (a fatal signal, an exception nobody caught). The process
//   is in an unknown state, so the report is written by a signal handler
//   with async-signal-safe calls only, from text prepared when the handler
//   was installed; then the process dies with the original signal. No dialog
//   is ever shown for these.
// - Exceptions caught at the edge of a user action, passed to
//   ReportException(). The report is written on the calling thread; then,
//   on the user-interface thread only, the user who allowed it in the
//   options is asked what they were doing, and their answer is kept in
//   "qVerrors.log" for the support.
//
// Reports never leave the machine: this program has no sending of reports.
// The option "auto.send.bug.report" only enables the question for details.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

// ---- fatal crashes ----

// Installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (on an
// alternate stack of the calling thread, so a stack overflow there is
// reported too) and the terminate handler. Reports go to reportFile, or to
// the error output while it is empty. The file name and the version text are
// taken now; calling it again takes them afresh.
void InstallCrashHandler(const QString& reportFile);
// The same with errors.log in the cache folder (made when missing): call it
// as soon as the cache folder is known, before anything reads the user's
// files, so that a crash on a damaged file is reported too.
void InstallCrashHandler();

// ---- reports of caught exceptions ----

// The cache folder + "errors.log".
QString ErrorLogFileName();
// The cache folder + "qVerrors.log": the last report the user added details to.
QString UserErrorLogFileName();

// One report as the hook sees it.
struct TErrorReport {
    QString time;      // UTC, "yyyy-MM-dd hh:mm:ss UTC"
    QString version;   // "Quorvel " + version + sneak-peek text
    QString thread;    // "<id> (main)" or "<id> (worker)"
    QString error;     // class name and message
    QList<QPair<QString, QString>> fields;  // additional fields, in order
    QStringList stack;  // one line per frame, innermost first

    // The report as it is written to "errors.log".
    QString Text() const;
};

// Builds a report of the current thread and stack.
TErrorReport BuildErrorReport(const QString& message, const QString& className);

// Records an exception caught at the edge of a user action: appends the
// report to errors.log and runs the hook below on the user-interface thread
// (directly when called there, else queued to it). Reports that mention
// "Cannot open clipboard." are dropped without a trace. Never throws.
// Callable from any thread.
void ReportException(const QString& message, const QString& className) noexcept;

// The program's hook on a report: adds the contact address and, at most once
// per 10 seconds and with one dialog at a time, asks the user for details
// (through the core services' error-details question).
// Runs on the user-interface thread only; errors inside are swallowed.
void MadExceptExceptionHandler(TErrorReport& report) noexcept;

// The text of "qVerrors.log": the framed header with the user's details,
// then the report.
QString FrameUserDetails(const QString& version, const QString& email, const QString& details, const QString& report);

// State of the hook: the steady-clock time in ms of the last report episode
// (0 = none) and whether the details dialog is open.
extern std::atomic<qint64> LastError;
extern std::atomic<bool> ErrorDialogVisible;
// Back to the start state (tests).
void ResetCrashHookState();
