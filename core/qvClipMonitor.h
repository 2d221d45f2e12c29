#pragma once
// The rules of the clipboard monitor, apart from its window.
//
// Pausing. The program's own copies must not pop the monitor up. Every place
// that writes the clipboard calls Unhook before and Hook after the copy
// (uUtils2.h binds them for the common copy routines). Unhook pauses only
// when "disable.temporarily" XOR Shift is true; Hook re-arms after 350 ms, so
// that the clipboard's own notices of the copy, which arrive a moment after
// it, still find the monitor paused. Hook is idempotent: a re-arm already
// pending is restarted. Pairing is the copier's duty (a scope guard there);
// here a Hook without an Unhook is harmless.
//
// Examining a change. A change is looked at only while armed and not
// disabled, unless forced ("Parse clipboard now"). The text is trimmed, cut
// to "maxsize" x 1024 UTF-16 units (with the label "  Clipboard truncated to
// 100K"), every CR LF becomes one blank, and the same text again within
// 150 ms of the change before is ignored (clipboard owners often announce one
// copy twice). Time comes from an injected clock, so the rule is tested
// without waiting.
//
// Placement, countdown and zoom are plain functions of their inputs.
//
// Another running copy of the program with its monitor on screen keeps this
// one quiet: a visible monitor leaves a marker, named after its process, in
// the private runtime folder of the single-instance lock; markers of
// processes that no longer run are ignored (and removed).
//
// User-interface thread only.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

class TClipMonitorCore : public QObject {
    Q_OBJECT
public:
    static constexpr int kRearmMs = 350;
    static constexpr qint64 kDuplicateMs = 150;

    explicit TClipMonitorCore(QObject* parent = nullptr);

    // Milliseconds of a monotonic clock; tests give their own.
    std::function<qint64()> Clock;

    bool Hooked() const { return FHooked; }
    void SetHooked(bool hooked) { FHooked = hooked; }
    // Pauses when disableTemporarily XOR shiftHeld; true when it did.
    bool Unhook(bool disableTemporarily, bool shiftHeld);
    // Re-arms after kRearmMs (the timer below).
    void Hook();
    QTimer* RearmTimer() const { return FRearm; }
    // What the timer does when it fires.
    void RearmTimerFired() { FHooked = true; }

    // What to show of a clipboard change: nullopt when it is not examined
    // (not armed or disabled, unless forced) or is a repeat within 150 ms.
    // label gets the truncation text or becomes empty.
    struct TExamined {
        QString text;
        QString label;
    };
    std::optional<TExamined> Examine(const QString& clipboardText, bool forced, bool disabled, int maxSizeK);
    QString PrevClipContent() const { return FPrevClipContent; }

    // The popup's top left for "placement" 0..5 (other values: current).
    static QPoint Place(int placement, const QRect& workArea, const QSize& size, const QPoint& pointer,
                        const QPoint& current);
    // Countdown seconds: negative when the pointer over the popup cancels it.
    static int AutoCloseSeconds(bool autoclose, int seconds, bool cancelOnMouse);
    // Zoom steps of the popup text (pixels per inch; 0 = screen dpi):
    // nullopt when the step is refused.
    static std::optional<int> ZoomIn(int ppi, int dpi);
    static std::optional<int> ZoomOut(int ppi, int dpi);
    // The pointer test of an open popup: moved more than 20 px from where it
    // was at the show, and more than 10 px outside the window (local
    // coordinates of the window of that size).
    static bool PointerLeft(const QPoint& shownAt, const QPoint& now, const QPoint& local, const QSize& size);

    // ---- Monitors of other running copies ----
    // Marks this process's monitor as visible (or not).
    static void SetVisibleMarker(bool visible);
    // Whether a monitor of another live process is marked visible.
    static bool OtherMonitorVisible();

private:
    bool FHooked = true;
    QTimer* FRearm = nullptr;
    qint64 FPrevClipDraw = 0;
    bool FSeenAny = false;
    QString FPrevClipContent;
};
