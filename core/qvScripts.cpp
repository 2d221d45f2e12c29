/*
 * Classifies text by scanning it until the first character that settles the question. The script
 * tests share one range scan over code units and differ only in their tables, while the letter and
 * direction tests join surrogate pairs first and ask Qt for the character's properties. The font
 * question is passed on to a bound core service. Nothing here keeps state between calls.
 */
#include "qvScripts.h"

#include "qvCoreServices.h"

namespace {

// Both bounds of a range are inclusive. No table here reaches the surrogates U+D800..U+DFFF, so a
// character stored as a pair never matches: U+20000 is read as D840 DC00 and is not Chinese here.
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

bool IsEnglish(const QString& s)
{
    static constexpr char16_t ranges[][2] = {{u'A', u'Z'}, {u'a', u'z'}};
    return AnyUnitIn(s, ranges);
}

bool ContainsChineseOrTamil(const QString& s)
{
    static constexpr char16_t ranges[][2] = {{0x0B80, 0x0BFF}, {0x2FF0, 0x2FFF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FAF}};
    return AnyUnitIn(s, ranges);
}

bool IsComplexScriptOrRightToLeftString(const QString& s)
{
    static constexpr char16_t ranges[][2] = {{0x0530, 0x06FF}, {0x0900, 0x0C7F}, {0x0D00, 0x0E7F}, {0x10A0, 0x10FF},
                                             {0x1900, 0x194F}, {0x1C00, 0x1C7F}, {0xA800, 0xA82F}, {0xA880, 0xA8DF}};
    return AnyUnitIn(s, ranges);
}

bool IsEastAsianString(const QString& s)
{
    // Kana and Hangul count here but not in ContainsChineseOrTamil.
    static constexpr char16_t ranges[][2] = {{0x1100, 0x11FF}, {0x3040, 0x30FF}, {0x3130, 0x318F},
                                             {0x31F0, 0x31FF}, {0x4E00, 0x9FC3}, {0xAC00, 0xD7AF}};
    return AnyUnitIn(s, ranges);
}

bool ContainsLetters(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t point = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            point = QChar::surrogateToUcs4(s[i], s[i + 1]);
            // Steps over the low half, which would otherwise be read again as a character of its
            // own.
            ++i;
        }
        if (QChar::isLetter(point))
            return true;
    }
    return false;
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
        // Arabic-Indic digits (class AN) also land here, so a text of them alone is not
        // right-to-left.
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
    // An unset service is tested before the call and gives false.
    return !faceName.isEmpty() && fixed && fixed(faceName);
}
