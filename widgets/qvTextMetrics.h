#pragma once
// Text measured in pixels, for sizing columns, combo-box lists, labels and
// dialogs, and the scaling of sizes designed at 96 dots per inch.
//
// Sizes are Qt's device-independent pixels. A font size is in points and is
// turned into pixels by the logical DPI of the device measured on: the
// screen (the primary one) unless an overload says the control's own
// monitor. That is the same as scaling the size by DPI / 96 and measuring at
// 96 dots per inch. A device context here is a QFontMetrics: a font taken
// with the resolution of a device.
//
// Without a QGuiApplication nothing can be measured: the measures answer 0,
// except those on a memory device, which raise "Failed to create compatible
// DC" as they did when no device could be made.

#include <QSize>
#include <QString>

class QFont;
class QFontMetrics;
class QListWidget;
class QPainter;
class QWidget;

namespace GlobalUtils {

// Width of the text on the painter's font and device, and the height of a
// line of it; 0 x 0 when the painter is not active.
QSize WideCanvasTextWHU(const QPainter& canvas, const QString& text);
// The text's width or line height; 0 for an empty text.
int TextWidthU(const QFontMetrics& dc, const QString& text);
int TextHeightU(const QFontMetrics& dc, const QString& text);

// The width of the text in a copy of font whose size is multiplied by scale
// (rounded to whole points, or pixels for a font sized in pixels), + 20
// pixels of room; 0 for an empty text. The control stands for the device:
// the size is scaled by the screen's logical DPI. Sizes combo-box lists and
// columns.
int GetTextWidthW(QWidget* control, const QFont& font, const QString& text, double scale);
// The width of the text in fontName at fontSize points, nothing added. An
// empty text measures a sample of the 200 characters with codes 21 to 220.
int GetTextWidthW(QWidget* control, const QString& fontName, int fontSize, const QString& text);
// The width of the text in fontName at fontSize points on a memory device,
// nothing added; 0 for an empty text.
int GetTextWidthW(const QString& fontName, int fontSize, const QString& text);

// The height of a line of the text in font, scaled by the DPI of the monitor
// the control is on (the primary screen for a null control); 0 for an empty
// text.
int GetTextHeightW(QWidget* control, const QFont& font, const QString& text);
// As the width overload with a control; an empty text measures "Wq".
int GetTextHeightW(QWidget* control, const QString& fontName, int fontSize, const QString& text);
// As the width overload on a memory device.
int GetTextHeightW(const QString& fontName, int fontSize, const QString& text);

// Lays a list out in as many columns as its width holds its widest item
// (+ 20 pixels); one column when even that does not fit.
void CalcAndSetNumOfColumns(QListWidget* list);

// size * ppi / 96, rounded; size itself at 96.
int GetScaledFontSize(int size, int ppi);
// The same for the screen's logical DPI.
int GetScaledFontSize(int size);
// value * screen DPI / 96, rounded.
int AdjustForScreenResolution(int value);

}  // namespace GlobalUtils
