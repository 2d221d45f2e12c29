#pragma once
// Utils2: a piece of HTML put on the clipboard as HTML and as plain text at
// once (the verse-list view's copy of references, the main window's copy of
// the status-bar verse). While the program writes, its own clipboard monitor
// can be paused so that it does not take the program's copy for a copy of
// another program's.

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace Utils2 {

// The HTML clipboard block around the fragment html: a header of offsets,
// then the document holding the fragment. UTF-8, without a terminating NUL;
// every offset is a byte offset written as 8 digits, every header line ends
// with CR LF. For a fragment of n bytes (UTF-8):
//   StartHTML 97, EndHTML 301 + n, StartFragment 269, EndFragment 269 + n.
QByteArray MakeFragment(const QString& html);

// Puts html on the clipboard as "text/html" (the document of MakeFragment's
// block, from StartHTML to EndHTML) and as plain text: each "<br>" a line
// break, the one blank after a line break dropped, every tag removed.
// charset has no effect. With disableWatch the clipboard monitor bound with
// BindClipboardMonitor is paused for the copy and resumed afterwards, also
// when the copy failed (the error then reaches the caller); no events are
// handled meanwhile (the monitor re-arms a while after it is resumed). Raises EQvException when there is no
// clipboard. User-interface thread only.
void CopyToClipboardHTML(const QString& html, int charset, bool disableWatch);

}  // namespace Utils2

// How the program's clipboard monitor is paused and resumed; bound by the
// main window that owns the monitor. Unbound (or either empty), nothing is
// paused.
struct TClipboardMonitorHooks {
    std::function<void()> unhook;
    std::function<void()> hook;
};
void BindClipboardMonitor(TClipboardMonitorHooks hooks);

// Pauses the bound clipboard monitor for its lifetime (a program's own
// copy must not come back to it as something found): at the end the monitor
// is resumed, also when the copy threw. No events are handled here.
class TClipboardMonitorPause {
public:
    TClipboardMonitorPause();
    ~TClipboardMonitorPause();
    TClipboardMonitorPause(const TClipboardMonitorPause&) = delete;
    TClipboardMonitorPause& operator=(const TClipboardMonitorPause&) = delete;

private:
    TClipboardMonitorHooks FHooks;
    bool FPaused = false;
};

// Pauses the bound clipboard monitor now and resumes it once the events
// queued by then have been handled: for a copy that a text view makes by
// itself after the caller returns (its own copy keys). The clipboard's
// notice of that copy reaches the monitor from the event loop, after the
// resume, and still finds it paused (it re-arms a while after hook).
void PauseClipboardMonitorForOwnCopy();
// The copy keys of a text view (QKeySequence::Copy, Ctrl+Insert) pause the
// bound clipboard monitor around the view's own copy
// (PauseClipboardMonitorForOwnCopy). Every view whose copy keys put text on
// the clipboard gets this.
void PauseClipboardMonitorOnCopyKeys(QWidget* view);

#ifdef QV_FAULT_INJECTION
// Test seam: runs after the monitor is paused, before the clipboard is
// written; what it throws fails the copy.
extern std::function<void()> g_CopyToClipboardHTMLFault;
#endif
