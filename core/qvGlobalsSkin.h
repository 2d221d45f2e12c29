#pragma once
// Colours of the skinned controls. They start as system colours at start-up
// and the main window replaces them from the current skin.

#include "qvColors.h"

#include <QString>

class TMemIniFile;

// Text and background colours of buttons, labels and list items in their six
// states, and of headers in four.
#define QV_SKIN_STATES(X, Kind) \
    X(Kind, Normal) X(Kind, Disabled) X(Kind, Hot) X(Kind, Pushed) X(Kind, Checked) X(Kind, CheckAndHot)
#define QV_HEADER_STATES(X, Kind) X(Kind, Normal) X(Kind, Disabled) X(Kind, Hot) X(Kind, Pushed)
#define QV_DECLARE_SKIN_PAIR(Kind, State) extern TColor g_clSkn##Kind##State##Text, g_clSkn##Kind##State;
QV_SKIN_STATES(QV_DECLARE_SKIN_PAIR, Btn)
QV_SKIN_STATES(QV_DECLARE_SKIN_PAIR, Lbl)
QV_SKIN_STATES(QV_DECLARE_SKIN_PAIR, List)
QV_HEADER_STATES(QV_DECLARE_SKIN_PAIR, Header)

extern TColor g_clSknEdNormal, g_clSknWindow, g_clSknWindowTitleBar, g_clSknMenuBarNormal,
    g_clSknMenuItemNormal, g_clSknWindowText, g_clSknMenuBarNormalText, g_clSknMenuItemNormalText,
    g_clSknToolbarItem, g_clSknToolbarItemText;

// Sets every colour above to its system-colour default.
void SetDefaultSkinColors();

// The colour rules that keep text readable under light and dark skins, and
// the two tables of 15 highlight colours the reader puts on verses and words
// (one for light backgrounds, one for dark ones). The skin editor links this
// same unit, so both programs judge colours alike.
//
// Every rule resolves system colours (ColorToRGB) before any arithmetic.
// The tables hold the defaults from the start; they change only through
// LoadHighlightColorsFromString and SetHLClr, on the user-interface thread,
// and are read while documents are rendered.
class GlobalSkins {
public:
    GlobalSkins() = delete;

    // The default lists, as stored under "light_hlclrs" and "dark_hlclrs" of
    // section "general"; also what the tables hold before the first load.
    static const QString DefaultLightHighlightColors;
    static const QString DefaultDarkHighlightColors;

    // (299 R + 587 G + 114 B) div 1000 below 128: pure blue is dark, pure
    // green and $808080 are not.
    static bool IsDarkColor(TColor color);

    // Adds amount to each channel, clamped to 0..255 (negative darkens).
    static TColor Lighten(TColor color, int amount);

    // Moves a colour away from its own lightness: system colours resolved,
    // luminance 0.299 R + 0.587 G + 0.114 B rounded to the nearest integer
    // (halves to even); at 128 or more amount is subtracted from each
    // channel, below it added; channels clamped to 0..255. White by 30 gives
    // $E1E1E1, black by 30 $1E1E1E.
    static TColor AdjustBrightness(TColor color, int amount);

    // Each channel (base + tint) div 2: white and black give $7F7F7F.
    static TColor BlendColors(TColor base, TColor tint);

    // Fills both tables from comma-separated "$BBGGRR" lists. Item n of the
    // light list gives light colour n, and dark colour n from item n of the
    // dark list, or the light colour when the dark list is shorter. Beyond
    // the light list's end the light colours are white and the dark ones
    // grey, whatever the dark list holds. An item that cannot be read is
    // $C0C0C0; the others still load.
    static void LoadHighlightColorsFromString(const QString& lightList, const QString& darkList);
    // The lists of the configuration: "light_hlclrs" and "dark_hlclrs" of
    // section "general", each the default list when missing (no
    // configuration: both defaults).
    static void LoadHighlightColorsFromIni(const TMemIniFile* ini);

    // Highlight colour index (1..15; any other index means 1) of the dark or
    // the light table.
    static TColor GetHLClr(int index, bool darkBackground);
    // Sets one entry; an index outside 1..15 is ignored.
    static void SetHLClr(int index, TColor color, bool darkBackground);

    // Trimmed, one leading "$" dropped, the rest read as a hexadecimal
    // 32-bit number; anything else gives $00C0C0C0.
    static TColor HexStringToColor(const QString& text);
    // "$" and exactly 8 upper-case hexadecimal digits: $FF gives "$000000FF".
    static QString ColorToHexString(TColor color);
};
