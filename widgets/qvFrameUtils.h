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

#include <QPoint>
#include <QRect>

class QComboBox;
class QImage;
class QPainter;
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

// Widens a combo box's drop-down list to its widest item (measured as
// GetTextWidthW does, its 20 pixels of room included) plus a vertical
// scroll bar and two window frames, when that is wider than the box;
// otherwise the list keeps the box's width.
void CalcDropDownWidth(QComboBox* combo);

// Draws the rect-sized block of source at sourcePoint onto the painter at
// rect's top-left, over what is there, with a constant opacity of
// alpha + alphaBias (0..255; more is taken as 255). With alphaFormat 1 the
// source's own per-pixel alpha counts too; with 0 it is ignored. Tints tree
// rows and flashes a view's header.
void VTAlphaBlend(QPainter& dest, const QImage& source, const QRect& rect, const QPoint& sourcePoint,
                  int alphaFormat, int alpha, int alphaBias);

}  // namespace Utils
