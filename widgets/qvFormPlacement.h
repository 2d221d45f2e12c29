#pragma once
// Where windows go: the attached monitors and their work areas, and the
// saved place of every resizable window.
//
// A window keeps its place in its own configuration section under "pos.ws"
// (2 maximised, 0 normal), "pos.Left", "pos.Top", "pos.Width" and
// "pos.Height". The rectangle is the window's inner geometry, the one
// QWidget::setGeometry takes, so a save followed by a load puts the window
// back where it was; a maximised window keeps the place it returns to when
// it is restored. A saved rectangle that no longer fits the monitors (one
// unplugged, a smaller screen, a hand-edited file with negative or huge
// numbers) is brought back whole onto the monitor nearest to where it was.
//
// Some window systems (Wayland) do not let a program place its windows;
// there only the size and the maximised state are restored, and the saved
// position is left as it was for a later session that can use it.
//
// The monitors come from the QGuiApplication's screens, the primary first.
// Tests replace them with TScopedMonitors, so that placement is checked on
// any arrangement of monitors without a display.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;
class TMemIniFile;

struct TMonitorInfo {
    QRect Bounds;    // the whole monitor, in desktop coordinates
    QRect WorkArea;  // the part that panels and docks leave to windows
};

// The attached monitors, the primary first; empty without a screen.
QList<TMonitorInfo> Monitors();
// False where the window system places windows itself.
bool WindowPositionsHonoured();

// Replaces the monitors (and whether positions are honoured) for the life of
// a scope, then puts the ones before back.
class TScopedMonitors {
public:
    explicit TScopedMonitors(QList<TMonitorInfo> monitors, bool positionsHonoured = true);
    ~TScopedMonitors();
    TScopedMonitors(const TScopedMonitors&) = delete;
    TScopedMonitors& operator=(const TScopedMonitors&) = delete;

private:
    bool FHadMonitors;
    QList<TMonitorInfo> FMonitors;
    bool FPositionsHonoured;
};

namespace GlobalUtils {

// The rectangle shares at least one pixel with the work area of a monitor.
bool IsRectPartiallyOnAnyMonitor(const QRect& r);
// The rectangle lies inside the work area of one monitor (edges may touch).
bool IsRectFullyOnAnyMonitor(const QRect& r);
// The work area of the monitor nearest to the rectangle's centre; the
// rectangle itself when there is no monitor.
QRect GetMonitorWorkAreaForRect(const QRect& r);
// The work area of the monitor nearest to the point; an empty rectangle at
// the point when there is no monitor.
QRect GetMonitorWorkAreaForPoint(const QPoint& pt);

}  // namespace GlobalUtils

// Writes the window's state and place into section; nothing for a null
// window or INI, or a minimised window (the place it had before is kept).
void SaveFormPosition(QWidget* form, TMemIniFile* ini, const QString& section);
// Puts the window where SaveFormPosition left it. A window never saved,
// with adjustToScreen, goes 50 pixels inside the primary work area's
// top-left corner and, when it can be resized, fills that work area less 50
// pixels on every side. Never raises: a failure is reported as "Form resize
// issue" and the window keeps what was applied.
void LoadFormPosition(QWidget* form, TMemIniFile* ini, const QString& section, bool adjustToScreen);
