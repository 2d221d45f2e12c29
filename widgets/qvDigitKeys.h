#pragma once
// The digit a key press stands for.

#include <Qt>
#include <QtGlobal>

// The digit of a digit key (main keyboard or keypad), also when Shift
// turned it into another symbol ("!" for 1 on many layouts): then the X key
// code of the digit row (10..19 for 1..9, 0) names it, or, without one
// (scanCode 0), the symbols of the common layout. -1 for any other key.
inline int DigitOfKey(int key, quint32 scanCode = 0)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    if (scanCode >= 10 && scanCode <= 19)
        return int((scanCode - 9) % 10);
    if (scanCode != 0)
        return -1;
    static constexpr int shifted[10] = {Qt::Key_ParenRight, Qt::Key_Exclam,    Qt::Key_At,          Qt::Key_NumberSign,
                                        Qt::Key_Dollar,     Qt::Key_Percent,   Qt::Key_AsciiCircum, Qt::Key_Ampersand,
                                        Qt::Key_Asterisk,   Qt::Key_ParenLeft};
    for (int d = 0; d < 10; ++d)
        if (shifted[d] == key)
            return d;
    return -1;
}
