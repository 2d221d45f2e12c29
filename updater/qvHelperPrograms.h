#pragma once
// The work of the two helper programs quorvel hands over to.
//
// Both get the command that starts quorvel again as one argument: the
// program path in double quotes, followed by quorvel's own switches that
// must survive the restart (" -compact"). It is split the way
// QProcess::splitCommand splits (three double quotes stand for one inside
// quotes), and the program is started with the rest as its arguments,
// without a shell. A command that does not begin with a double quote and
// names an existing file as a whole is that file, blanks and all (the bare
// path older hand-overs gave).
//
// qvrestart <pid> <command>
//   Waits until the process pid has ended and starts the command. Anything
//   but exactly these two arguments, or a pid that is not plain decimal
//   digits, ends it at once and starts nothing. Nothing is reported.
//
// QuorvelUpdater <pid> <command> <install list> <true|false>
//   Waits until the process pid has ended, then carries out those lines of
//   the install list (UTF-8 with byte-order mark, one target=source a line)
//   that replace files of the program folder quorvel cannot replace while it
//   runs: language files (".lng"), skins (".skn"), text files (".txt"),
//   help files (".chm") and the program files "quorvel" and "hueloomery"
//   (names compared without case). Other lines stay in the list for
//   quorvel's next start. With "true" (exactly) it starts the command
//   afterwards.
//
//   From reading the list until it is saved for the last time the updater
//   holds an exclusive lock (flock) on "<install list>.lock", which quorvel's
//   own start-up pass over the list takes as well: a second updater on the
//   same list waits and then reads what the first one left (when the first
//   left nothing, it ends quietly, restarting when asked).
//
//   A line whose target is the reader's own spelling list ("customdct.txt",
//   letter case ignored; a portable installation keeps it in the program
//   folder) is never carried out: it is dropped from the list, logged and
//   named to the reader.
//
//   A line it carries out must name a target inside the program folder
//   (the folder of the command's program, or of the command taken whole
//   when it does not begin with a double quote; no "..") and an existing
//   regular file as source; any other line of these kinds is refused,
//   logged and dropped from the list. A replaced target is kept as
//   target + ".backup" (a hard link, else a copy), and the new file is
//   renamed over the old one, so the target is never missing; when the new
//   file cannot be placed the target stays as it was and the line stays for
//   a retry. The "qvinstmod_" folder a carried-out line's source lay in goes
//   once it is empty. Targets in a folder that cannot be written are reported once
//   and their lines kept. After each line the list holds exactly the lines
//   still to do, so the updater may be ended at any point without losing
//   one; when nothing is left, no list remains.
//
//   Before the first replacement the list's folder must take a new file
//   (the list is saved after each line); when it does not, the reader is
//   told, nothing is installed or started, and the list stays.
//
//   Messages are appended to "updater.log" in the folder of the install
//   list (the program's cache folder) and shown in a message box when an X
//   display answers.

#include "qvProcessWait.h"

#include <QString>
#include <QStringList>

#include <functional>

// What the helpers do outside their files, replaceable in the tests.
struct THelperHooks {
    // Looks at the awaited process; empty: the system is asked.
    TProcessChecker checker;
    // Starts a program detached; empty: QProcess::startDetached.
    std::function<bool(const QString& program, const QStringList& arguments)> start;
    // Shows a message; empty: a message box when a display is there.
    std::function<void(const QString& text)> show;
};

// The programs' work; arguments without the program's own name. The result
// is the exit code (always 0). RestartMain needs Qt Core alone (library
// qv_restartlib); UpdaterMain shows its messages with Qt Widgets
// (qv_updaterlib).
int RestartMain(const QStringList& arguments, const THelperHooks& hooks = {});
int UpdaterMain(const QStringList& arguments, const THelperHooks& hooks = {});

// Whether the updater carries out a line with this target (a path or a file
// name).
bool IsUpdaterTarget(const QString& target);
// Whether the target is one of the program files, which must stay runnable.
bool IsProgramFileTarget(const QString& target);

// The arguments of a main(): the 8-bit command line as the system encodes
// file names.
QStringList HelperArguments(int argc, char** argv);
// The command that starts quorvel again, split into the program and its
// arguments (see above); empty when it names nothing.
QStringList SplitProgramCommand(const QString& command);
// Starts the program with the arguments (no shell) on its own; whether it
// started.
bool StartProgramDetached(const QString& program, const QStringList& arguments);
// Starts the command (SplitProgramCommand) through hooks.start, or on its
// own; whether it started.
bool StartCommand(const QString& command, const THelperHooks& hooks);
