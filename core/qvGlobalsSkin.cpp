#include "qvGlobalsSkin.h"

#include "qvConst.h"
#include "qvMemIniFile.h"

#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <array>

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

// ---- colour rules ----

namespace {

constexpr int kHighlightCount = 15;
constexpr TColor kUnreadableColor = 0x00C0C0C0;
constexpr TColor kMissingLight = 0x00FFFFFF;
constexpr TColor kMissingDark = 0x00808080;

// Class variables of GlobalSkins: entry n at index n - 1. They start as the
// default lists (the test pins that these equal DefaultLightHighlightColors
// and DefaultDarkHighlightColors), constant-initialised, so that reading
// them never writes: no start-up order question, and no first-use race when
// a renderer on another thread reads them before the user-interface thread.
std::array<TColor, kHighlightCount> FLightHighlightColors{
    0x0088FFFF, 0x0064E0FF, 0x00FFFFCC, 0x00CCFFCC, 0x00DFBFFF, 0x00FFEFAE, 0x00FFFFD5, 0x00CEDEFF,
    0x00FFE0C1, 0x00EEDDFF, 0x00FFBFDF, 0x00EFEFEF, 0x00CAFFFF, 0x009BFF9B, 0x0099CCFF};
std::array<TColor, kHighlightCount> FDarkHighlightColors{
    0x0048B4CE, 0x00507FC0, 0x00ACB685, 0x0080C080, 0x00AA50AA, 0x00BCA57A, 0x00CCCDA0, 0x00808080,
    0x00B9A27B, 0x00A070C0, 0x00A070A0, 0x00A0A0A0, 0x0080C0C0, 0x00408040, 0x0088A7C8};

int Channel(qint64 v) { return int(std::clamp<qint64>(v, 0, 255)); }

// The items of a stored list. An empty list has none (rather than one empty
// item, which would read as $C0C0C0 and hide the light colours' fallback).
QStringList ListItems(const QString& list)
{
    if (list.trimmed().isEmpty())
        return {};
    return list.split(u',');
}

}  // namespace

const QString GlobalSkins::DefaultLightHighlightColors = QStringLiteral(
    "$0088FFFF,$0064E0FF,$00FFFFCC,$00CCFFCC,$00DFBFFF,$00FFEFAE,$00FFFFD5,$00CEDEFF,$00FFE0C1,$00EEDDFF,"
    "$00FFBFDF,$00EFEFEF,$00CAFFFF,$009BFF9B,$0099CCFF");
const QString GlobalSkins::DefaultDarkHighlightColors = QStringLiteral(
    "$0048B4CE,$00507FC0,$00ACB685,$0080C080,$00AA50AA,$00BCA57A,$00CCCDA0,$00808080,$00B9A27B,$00A070C0,"
    "$00A070A0,$00A0A0A0,$0080C0C0,$00408040,$0088A7C8");

bool GlobalSkins::IsDarkColor(TColor color)
{
    // One rule for the whole program: the helper of qvColors.h.
    return ::IsDarkColor(color);
}

TColor GlobalSkins::Lighten(TColor color, int amount)
{
    const TColor rgb = ColorToRGB(color);
    return RGB(Channel(qint64(GetRValue(rgb)) + amount), Channel(qint64(GetGValue(rgb)) + amount),
               Channel(qint64(GetBValue(rgb)) + amount));
}

TColor GlobalSkins::BlendColors(TColor base, TColor tint)
{
    const TColor a = ColorToRGB(base), b = ColorToRGB(tint);
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

void GlobalSkins::LoadHighlightColorsFromString(const QString& lightList, const QString& darkList)
{
    const QStringList light = ListItems(lightList);
    const QStringList dark = ListItems(darkList);
    for (int n = 0; n < kHighlightCount; ++n) {
        if (n < light.size()) {
            FLightHighlightColors[n] = HexStringToColor(light[n]);
            FDarkHighlightColors[n] = n < dark.size() ? HexStringToColor(dark[n]) : FLightHighlightColors[n];
        } else {
            FLightHighlightColors[n] = kMissingLight;
            FDarkHighlightColors[n] = kMissingDark;
        }
    }
}

void GlobalSkins::LoadHighlightColorsFromIni(const TMemIniFile* ini)
{
    const QString general = QStringLiteral("general");
    LoadHighlightColorsFromString(
        ini ? ini->ReadString(general, QStringLiteral("light_hlclrs"), DefaultLightHighlightColors)
            : DefaultLightHighlightColors,
        ini ? ini->ReadString(general, QStringLiteral("dark_hlclrs"), DefaultDarkHighlightColors)
            : DefaultDarkHighlightColors);
}

TColor GlobalSkins::GetHLClr(int index, bool darkBackground)
{
    if (index < 1 || index > kHighlightCount)
        index = 1;
    return darkBackground ? FDarkHighlightColors[index - 1] : FLightHighlightColors[index - 1];
}

void GlobalSkins::SetHLClr(int index, TColor color, bool darkBackground)
{
    if (index < 1 || index > kHighlightCount)
        return;
    (darkBackground ? FDarkHighlightColors : FLightHighlightColors)[index - 1] = color;
}

TColor GlobalSkins::HexStringToColor(const QString& text)
{
    QStringView s = QStringView(text).trimmed();
    if (s.startsWith(u'$'))
        s = s.mid(1);
    // Hexadecimal digits only: QString's own parser would also take a sign,
    // blanks or "0x", which the stored form never has.
    if (s.isEmpty())
        return kUnreadableColor;
    quint64 value = 0;
    for (const QChar c : s) {
        const int d = GlobalUtils::HexDigitValue(c.unicode() < 0x80 ? char(c.unicode()) : '\0');
        if (d < 0)
            return kUnreadableColor;
        value = value * 16 + quint64(d);
        if (value > 0xFFFFFFFFull)
            return kUnreadableColor;
    }
    return TColor(quint32(value));
}

QString GlobalSkins::ColorToHexString(TColor color)
{
    return u'$' + QStringLiteral("%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}
