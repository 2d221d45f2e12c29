#include "qvGlobalsSkin.h"

#include <QtGlobal>

#include <algorithm>

#define QV_DEFINE_SKIN_PAIR(Kind, State) TColor g_clSkn##Kind##State##Text, g_clSkn##Kind##State;
QV_SKIN_STATES(QV_DEFINE_SKIN_PAIR, Btn)
QV_SKIN_STATES(QV_DEFINE_SKIN_PAIR, Lbl)
QV_SKIN_STATES(QV_DEFINE_SKIN_PAIR, List)
QV_HEADER_STATES(QV_DEFINE_SKIN_PAIR, Header)

TColor g_clSknEdNormal, g_clSknWindow, g_clSknWindowTitleBar, g_clSknMenuBarNormal, g_clSknMenuItemNormal,
    g_clSknWindowText, g_clSknMenuBarNormalText, g_clSknMenuItemNormalText, g_clSknToolbarItem, g_clSknToolbarItemText;

void SetDefaultSkinColors()
{
    // Normal: button colours; Disabled: grey text on the shadow colour; the
    // active states: highlight colours.
#define QV_DEFAULT_SKIN_PAIR(Kind, State)                                                                \
    g_clSkn##Kind##State##Text = MakeSysColor(#State[0] == 'N' ? COLOR_BTNTEXT                               \
                                          : #State[0] == 'D' ? COLOR_GRAYTEXT : COLOR_HIGHLIGHTTEXT);    \
    g_clSkn##Kind##State = MakeSysColor(#State[0] == 'N' ? COLOR_BTNFACE                                     \
                                    : #State[0] == 'D' ? COLOR_BTNSHADOW : COLOR_HIGHLIGHT);
    QV_SKIN_STATES(QV_DEFAULT_SKIN_PAIR, Btn)
    QV_SKIN_STATES(QV_DEFAULT_SKIN_PAIR, Lbl)
    QV_SKIN_STATES(QV_DEFAULT_SKIN_PAIR, List)
    QV_HEADER_STATES(QV_DEFAULT_SKIN_PAIR, Header)
#undef QV_DEFAULT_SKIN_PAIR
    g_clSknEdNormal = MakeSysColor(COLOR_BTNFACE);
    g_clSknWindow = MakeSysColor(COLOR_WINDOW);
    g_clSknWindowTitleBar = MakeSysColor(COLOR_WINDOWFRAME);
    g_clSknMenuBarNormal = MakeSysColor(COLOR_MENUBAR);
    g_clSknMenuItemNormal = MakeSysColor(COLOR_MENU);
    g_clSknWindowText = MakeSysColor(COLOR_WINDOWTEXT);
    g_clSknMenuBarNormalText = MakeSysColor(COLOR_MENUTEXT);
    g_clSknMenuItemNormalText = MakeSysColor(COLOR_MENUTEXT);
    g_clSknToolbarItem = MakeSysColor(COLOR_MENU);
    g_clSknToolbarItemText = MakeSysColor(COLOR_MENUTEXT);
}

TColor GlobalSkins::AdjustBrightness(TColor color, int amount)
{
    const TColor rgb = ColorToRGB(color);
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    // The luminance in thousandths, rounded half to even in integers so that
    // no floating-point error decides which side of 128 a colour falls on.
    const int milli = 299 * r + 587 * g + 114 * b;
    int luminance = milli / 1000;
    const int rest = milli % 1000;
    if (rest > 500 || (rest == 500 && luminance % 2 != 0))
        ++luminance;
    const qint64 delta = luminance >= 128 ? -qint64(amount) : qint64(amount);
    const auto channel = [delta](int v) { return int(std::clamp<qint64>(v + delta, 0, 255)); };
    return RGB(channel(r), channel(g), channel(b));
}
