#pragma once
// Utils: the program's small go-betweens with the system that need no
// screen. Finding another running main window, handing the program over to
// its two helper programs (the restart helper and the updater), starting
// processes, reading one value of an INI text without loading it, the
// long-operation notices the main window shows in its status bar, colour
// luminance, and the names of the clipboard formats. What needs widgets
// (flashing a control, redraw locks, per-window DPI) is in the widgets
// library's qvFrameUtils.h, in the same namespace.
//
// Processes are started from a program path and a list of arguments, never
// through a shell or a joined command line, so paths with blanks or quotes
// arrive as they are. Nothing here asks for elevation: the updater runs as
// the user and reports a program folder it cannot write.

#include "qvColors.h"
#include "qvServiceSlot.h"

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The clipboard formats the program writes besides plain text.
inline const QString CF_HTML = QStringLiteral("text/html");
inline const QString CF_RTF = QStringLiteral("text/rtf");

enum TWindowsVersion {
    wvUnknown,
    wvWin95,
    wvWin98,
    wvWinME,
    wvWinNT31,
    wvWinNT35,
    wvWinNT351,
    wvWinNT4,
    wvWin2000,
    wvWinXP,
    wvWin2k3,
    wvVista,
    wvSeven,
};

// True for "0".."9" only.
bool isDigit(QChar c);
// The characters "0".."9" of the text, in their order.
QString digitsOnly(const QString& text);

// A long-operation notice for the window that shows the program's busy
// status (the start-up splash while the program starts, the main window
// afterwards).
struct TLongOperationNotice {
    // The main busy text, or the secondary progress line of background work.
    enum TKind { Long, Mini };
    // What the notice does: End clears, Text shows text, Progress reports
    // progress (secondary line only).
    enum TStep { End = 0, Text = 1, Progress = 2 };
    TKind kind = Long;
    TStep step = End;
    QString text;
    int progress = 0;
};
using TLongOperationHandler = std::function<void(const TLongOperationNotice&)>;

// Makes handler the receiver of the long-operation notices; it runs on the
// thread of context (the user-interface thread) and only while context
// lives. Replaces the receiver bound before. Notices sent while nothing is
// bound are dropped.
void BindLongOperationReceiver(QObject* context, TLongOperationHandler handler);
// Unbinds it when context is still the bound receiver.
void UnbindLongOperationReceiver(QObject* context);

// What the frame utilities ask of the main window.
struct TFrameServices {
    // Asks the main window to close (its close query may refuse, for an
    // unsaved verse list) and, when it closes, lets the application end.
    // The result tells whether the window closed. Unbound, the application's
    // event loop is told to quit.
    std::function<bool()> closeProgram;
};
TServiceSlot<TFrameServices>& FrameServicesSlot();
void BindFrameServices(TFrameServices services);
using TScopedFrameServices = TScopedServices<TFrameServices>;

namespace Utils {

// ---- Running main windows ----
//
// A main window listens on a local socket named after its process id
// (TSingleInstance::MainWindowServerName). An answer is that socket's full
// name, empty when there is none.

// The socket of another process's main window that accepts connections now;
// this process's own is skipped.
QString UniqueInstance();
// The socket of any main window that accepts connections now, this
// process's own included.
QString UniqueInstance2();

// ---- Processes ----

// Starts program with the arguments. Without waitForIdle (or without
// waitForExit) the process is started on its own and the call returns at
// once; with both it waits, without limit, until the process has ended.
// The result tells whether the process was started. hide has no effect
// here: a started program decides for itself whether it shows a window.
bool FileExec(const QString& program, const QStringList& arguments, bool hide, bool waitForIdle, bool waitForExit);
// The elevated start of the updater on Windows. Nothing is elevated here: the
// program is started as the user, like FileExec without waiting.
bool RunAsAdmin(const QString& program, const QStringList& arguments, bool hide);

// Asks the main window to close (closeProgram); only when it closes, copies
// the helper "qvrestart" installed beside the program into the cache folder
// (afresh, owner-only permissions) and starts it with this process's id and
// the command that starts the program again (RestartCommandLine). When the
// close is refused nothing is started and the program goes on. Whether the
// helper started makes no difference.
void Restart();
// Copies the updater "QuorvelUpdater" beside the program into the cache
// folder the same way and starts it with this process's id, the command
// that starts the program again, the install list and "true" or "false" for
// restart. With restart the main window is asked to close first; when it
// refuses, the updater is started with "false" (it places the files once
// the program ends later, and starts nothing). The program ends with the
// closed window also when the updater could not be started. The result tells
// whether the updater started.
bool UpdateRestartApp(const QString& installListPath, bool restart);

// The command the helpers start the program again with: the program path in
// double quotes (a double quote in it written as three), followed by
// " -compact" when arguments (the program's own, without its name) hold that
// switch, so a portable installation comes back as itself.
QString RestartCommandLine(const QString& programPath, const QStringList& arguments);

// The two hand-overs without ending the program, for any process id and
// command: the helper's copy in the cache folder is started with
// (pid, command), the updater's with (pid, command, installListPath,
// "true"/"false"). True when the copy started.
bool StartRestartHelper(qint64 pid, const QString& command);
bool StartUpdater(qint64 pid, const QString& command, const QString& installListPath, bool restart);

// ---- Files ----

// One value of an INI-style UTF-8 text file, read line by line without
// loading it. Lines are trimmed of blanks and control characters; lines
// beginning with "#" are comments. The first section whose name matches
// (without case) is searched up to the next section header; the first key
// that matches (without case) gives the trimmed value, which goes on in the
// next line while it ends with "\" (the backslash dropped; comment lines
// skipped; a section header ends it). def when the file, the section or the
// key is missing. Never raises: a file that cannot be read, or is cut short
// or binary, gives def or what was found up to there.
QString readIniFileEntry(const QString& fileName, const QString& section, const QString& key, const QString& def);

// ---- Long operations ----
//
// Each takes a copy of what it reports. Called on the receiver's thread the
// receiver handles the notice at once; from any other thread the notice is
// queued to the receiver and the call returns at once, so a background task
// never waits for the user-interface thread. Nothing happens while no
// receiver is bound.

void StartLongOperation(const QString& text);
void EndLongOperation();
void StartminiLongOperation(const QString& text);
void ProgressminiLongOperation(int progress);
void EndminiLongOperation();

// ---- Colours ----

// The colour (system colours resolved) with its HLS luminance replaced by
// luma, on the 0..240 scale; hue and saturation are kept.
TColor SetLuma(TColor color, int luma);
// The colour's HLS luminance on the 0..240 scale.
int GetLuma(TColor color);

// ---- System ----

// The Windows release the program runs on: none here.
TWindowsVersion GetWindowsVersion();

}  // namespace Utils

// Start and end of the unit.
void uUtilsInitialize();
void uUtilsFinalize();
