#pragma once
// Colours of the skinned controls. They start as system colours at start-up
// and the main window replaces them from the current skin.

#include "qvColors.h"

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

// The colour rules that keep text readable under light and dark skins.
class GlobalSkins {
public:
    GlobalSkins() = delete;

    // Moves a colour away from its own lightness: system colours resolved,
    // luminance 0.299 R + 0.587 G + 0.114 B rounded to the nearest integer
    // (halves to even); at 128 or more amount is subtracted from each
    // channel, below it added; channels clamped to 0..255. White by 30 gives
    // $E1E1E1, black by 30 $1E1E1E.
    static TColor AdjustBrightness(TColor color, int amount);
};
