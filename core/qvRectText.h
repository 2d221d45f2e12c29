#pragma once
// Rectangles written as text, the way the configuration keeps the bounds of
// floating windows: "left,top,right,bottom" in decimal, right and bottom
// exclusive (one past the last pixel), so a QRect(x, y, w, h) is written
// "x,y,x+w,y+h" and read back unchanged.

#include <QRect>
#include <QString>

namespace GlobalUtils {

// "%d,%d,%d,%d": left, top, right, bottom.
QString RectToStr(const QRect& r);
// The rectangle of the first "(\d+),(\d+),(\d+),(\d+)" in the text (numbers
// without sign, so saved negative coordinates do not match there); def when
// nothing matches or one of the four numbers does not fit an int. Never
// raises: the text comes from the configuration file, which a reader may
// have edited.
QRect StrToRect(const QString& s, const QRect& def);

}  // namespace GlobalUtils
