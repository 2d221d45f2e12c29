#include "qvGlobalsSkin.h"

namespace {
// Indexes of the system colours used as defaults.
enum {
    COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_MENUBAR = 30,
};
}  // namespace

#define QV_DEFINE_SKIN_PAIR(Kind, State) TSkinColor g_clSkn##Kind##State##Text, g_clSkn##Kind##State;
QV_SKIN_STATES(QV_DEFINE_SKIN_PAIR, Btn)
QV_SKIN_STATES(QV_DEFINE_SKIN_PAIR, Lbl)
QV_SKIN_STATES(QV_DEFINE_SKIN_PAIR, List)
QV_HEADER_STATES(QV_DEFINE_SKIN_PAIR, Header)

TSkinColor g_clSknEdNormal, g_clSknWindow, g_clSknWindowTitleBar, g_clSknMenuBarNormal, g_clSknMenuItemNormal,
    g_clSknWindowText, g_clSknMenuBarNormalText, g_clSknMenuItemNormalText, g_clSknToolbarItem, g_clSknToolbarItemText;

void SetDefaultSkinColors()
{
    // Normal: button colours; Disabled: grey text on the shadow colour; the
    // active states: highlight colours.
#define QV_DEFAULT_SKIN_PAIR(Kind, State)                                                                \
    g_clSkn##Kind##State##Text = SysColor(#State[0] == 'N' ? COLOR_BTNTEXT                               \
                                          : #State[0] == 'D' ? COLOR_GRAYTEXT : COLOR_HIGHLIGHTTEXT);    \
    g_clSkn##Kind##State = SysColor(#State[0] == 'N' ? COLOR_BTNFACE                                     \
                                    : #State[0] == 'D' ? COLOR_BTNSHADOW : COLOR_HIGHLIGHT);
    QV_SKIN_STATES(QV_DEFAULT_SKIN_PAIR, Btn)
    QV_SKIN_STATES(QV_DEFAULT_SKIN_PAIR, Lbl)
    QV_SKIN_STATES(QV_DEFAULT_SKIN_PAIR, List)
    QV_HEADER_STATES(QV_DEFAULT_SKIN_PAIR, Header)
#undef QV_DEFAULT_SKIN_PAIR
    g_clSknEdNormal = SysColor(COLOR_BTNFACE);
    g_clSknWindow = SysColor(COLOR_WINDOW);
    g_clSknWindowTitleBar = SysColor(COLOR_WINDOWFRAME);
    g_clSknMenuBarNormal = SysColor(COLOR_MENUBAR);
    g_clSknMenuItemNormal = SysColor(COLOR_MENU);
    g_clSknWindowText = SysColor(COLOR_WINDOWTEXT);
    g_clSknMenuBarNormalText = SysColor(COLOR_MENUTEXT);
    g_clSknMenuItemNormalText = SysColor(COLOR_MENUTEXT);
    g_clSknToolbarItem = SysColor(COLOR_MENU);
    g_clSknToolbarItemText = SysColor(COLOR_MENUTEXT);
}
