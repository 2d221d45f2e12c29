#include "qvScripts.h"

#include "qvCoreServices.h"

namespace {

template <std::size_t N>
bool AnyUnitIn(const QString& s, const char16_t (&ranges)[N][2])
{
    for (const QChar c : s)
        for (const auto& r : ranges)
            if (c.unicode() >= r[0] && c.unicode() <= r[1])
                return true;
    return false;
}

}  // namespace

namespace GlobalUtils {

bool IsHebrew(const QString& s)
{
    static constexpr char16_t ranges[][2] = {{0x0590, 0x05FF}};
    return AnyUnitIn(s, ranges);
}

bool IsGreek(const QString& s)
{
    static constexpr char16_t ranges[][2] = {{0x0342, 0x03CE}, {0x1F00, 0x1FFE}};
    return AnyUnitIn(s, ranges);
}

bool IsRightToLeftString(const QString& s, bool& mixed)
{
    if (s.isEmpty())
        return false;
    bool ltr = false;
    bool rtl = false;
    for (qsizetype i = 0; i < s.size() && !(ltr && rtl); ++i) {
        char32_t point = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            point = QChar::surrogateToUcs4(s[i], s[i + 1]);
            ++i;
        }
        switch (QChar::direction(point)) {
        case QChar::DirL:
            ltr = true;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            rtl = true;
            break;
        default:
            break;
        }
    }
    mixed = ltr && rtl;
    return rtl && !ltr;
}

}  // namespace GlobalUtils

bool IsFixedPitchFont(const QString& faceName)
{
    const auto& fixed = CoreServices().isFixedPitchFont;
    return !faceName.isEmpty() && fixed && fixed(faceName);
}
