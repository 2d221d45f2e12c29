#pragma once
// The trace log.
//
// Every unit calls debug() when it starts and ends, and the program block at
// its main steps. In a normal run the call does nothing; in debug mode
// ([general] "debug", read into g_debug at start) it appends a time-stamped
// line to qv.debug.log beside the program. The skin editor traces always,
// in a form of its own (qvDebugInitializeAlwaysOn). The trace never throws
// and never reports an error to its caller: a trace that cannot be written
// is lost.

#include <QString>

// The trace file: the program folder + "qv.debug.log".
extern QString g_debug_file;

// Appends "<time> <mark><text>" to the trace file when g_debug is true;
// enter marks a unit's start, leave its end. Safe from any thread.
void debug(const QString& text, bool enter = false, bool leave = false) noexcept;
// Deletes the trace file when it exists.
void debug_delete() noexcept;

// The notice shown at start in debug mode, naming the trace file.
QString DebugModeNoticeText();
// Shows that notice (the start-up code calls it when g_debug is true).
void ShowDebugModeNotice();

// Start and end of the unit: the start names the trace file, the end deletes
// it unless debug mode is on (then it stays for the support to read).
void qvDebugInitialize();
void qvDebugFinalize();

// The skin editor traces always, whatever g_debug says. This start deletes
// "qv.debug.log" in programFolder (in fallbackFolder, made when missing,
// when programFolder cannot be written) and writes the unit's start line.
// Until qvDebugFinalize, which writes the end line and keeps the file,
// every call appends "[<ms since the previous line>ms] <text>", then on
// enter " (<depth after counting up>)" and on leave " (<depth before
// counting down>)", ended by CR LF, as UTF-16 (little-endian, the file
// begins with a byte-order mark).
void qvDebugInitializeAlwaysOn(const QString& programFolder, const QString& fallbackFolder);
