#pragma once
// Colour values as the settings, skins and module files store them.
//
// A TColor is a 32-bit integer with red in the lowest byte, green in the next
// and blue in the third ("$00BBGGRR"), because that is how every stored colour
// of earlier versions is written. A negative value 0xFF0000nn is not a colour
// but the index nn of a system colour; it is resolved against the running
// application's palette only when a real colour is needed (ColorToRGB), so a
// stored "button face" follows the desktop theme.

#include <cstdint>

using TColor = int32_t;

constexpr TColor MakeSysColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index)); }

// System colour indexes (the classic Windows numbering, which stored values use).
enum TSysColorIndex : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
};

constexpr TColor clBtnFace = MakeSysColor(COLOR_BTNFACE);
constexpr TColor clBtnText = MakeSysColor(COLOR_BTNTEXT);
constexpr TColor clWindow = MakeSysColor(COLOR_WINDOW);
constexpr TColor clWindowText = MakeSysColor(COLOR_WINDOWTEXT);
constexpr TColor clHighlight = MakeSysColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = MakeSysColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clGrayText = MakeSysColor(COLOR_GRAYTEXT);
constexpr TColor clBtnShadow = MakeSysColor(COLOR_BTNSHADOW);
constexpr TColor clMenu = MakeSysColor(COLOR_MENU);
constexpr TColor clMenuText = MakeSysColor(COLOR_MENUTEXT);
constexpr TColor clMenuBar = MakeSysColor(COLOR_MENUBAR);
constexpr TColor clWindowFrame = MakeSysColor(COLOR_WINDOWFRAME);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }
constexpr TColor RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// The RGB value of a colour: a system colour is looked up in the desktop's
// theme (a fixed light theme when there is none); any
// other value, clNone and clDefault included, is returned as it is.
// Defined in qvConst.cpp.
TColor ColorToRGB(TColor color);
// Whether a colour is dark: its luma (0.299 R + 0.587 G + 0.114 B, after
// ColorToRGB) is below 128. Defined in qvConst.cpp.
bool IsDarkColor(TColor color);

// ToQColor and FromQColor, which need Qt's painting classes, are in
// qvQtColors.h of the rich-text library.
