#pragma once
// Utils, the part that needs widgets: flashing a control to draw the eye,
// the nested redraw lock, and the per-window DPI arithmetic. The rest of
// Utils is in the core library's uUtils.h. All of it runs on the
// user-interface thread.
//
// DPI: widget coordinates here are already device-independent, because Qt
// scales them by the screen's device-pixel ratio. The DPI used is therefore
// the screen's logical DPI (96 on a normal screen, also on one that Qt
// scales by 2), and what is sized with it is never scaled a second time.

#include "uUtils.h"

class QWidget;

namespace Utils {

// Flashes a one-pixel frame around the control's edge: six rounds 80 ms
// apart, alternately highlighted (the button colour with luma 130) and
// plain (the button colour). Returns at once; the rounds run on a timer of
// the user-interface thread and end with the control, if it goes first.
void BlinkWindow(QWidget* control);

// The DPI used for the window under the DPI mode g_highDPIver: mode 0
// always 96; mode 1 the primary screen's, read once (and again while that
// gave 0 or 96); any other mode the window's screen's, 96 for no window.
int GetDPIForHandle(const QWidget* window);
bool Is96DPIForHandle(const QWidget* window);
// DPI / 96 and 96 / DPI.
double GetDPIMultiplierForHandle(const QWidget* window);
double GetDPIReverseMultiplierForHandle(const QWidget* window);
// value scaled by the multiplier (or its reverse), rounded to the nearest
// integer, halves to even.
int ApplyMultiplierForHandle(const QWidget* window, int value);
int ApplyReverseMultiplierForHandle(const QWidget* window, int value);

// Nested redraw lock, counted per control: the first lock stops the
// control's painting, the last unlock starts it again and repaints the
// control with its children. An unlock of a control that holds no lock, and
// a null control, do nothing. A control destroyed while locked leaves no
// count behind.
void LockControl(QWidget* control, bool lock);

}  // namespace Utils
