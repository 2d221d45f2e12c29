/*
 * Stateless helpers for the rest of the program: colours, text comparison and search, code pages,
 * RTF output, paths, number and date formatting, and INI layout upkeep. Private helpers in unnamed
 * namespaces do the conversions, and the public functions wrap them with guards for empty or bad
 * input. Text positions passed in and out are 1-based with 0 for "not found", while the code
 * inside works 0-based. Two pieces of state are shared: the changeable digit set LOCALIZED_DIGITS,
 * and the system code page, worked out once on first use. Failures come back as an empty, zero or
 * unchanged result, except in the few conversions that throw EConvertError.
 */
#include "qvConst.h"

#include "qvCoreServices.h"
#include "qvExceptions.h"
#include "qvFoldings.h"
#include "qvMemIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <limits>

// The character at index n is the sign shown for digit n. Writers use the set only when it holds
// exactly ten characters and otherwise fall back to ASCII digits, so a replacement must list 0 to
// 9 in order.
QString LOCALIZED_DIGITS = QStringLiteral("0123456789");

// Plain RGB values are zero or positive and pass straight through. A negative value is a system
// colour whose index sits in the low byte; it goes to the theme hook first and to the fixed table
// below when the hook is unset or has no answer.
TColor ColorToRGB(TColor color)
{
    if (color >= 0)
        return color;

    if (const auto& theme = CoreServices().systemColor)
        if (const std::optional<TColor> c = theme(color & 0xFF))
            return *c;

    // Without a desktop (command-line runs) there is no theme to ask; the
    // palette Qt derives from the usual light button face stands in.
    switch (color & 0xFF) {
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_WINDOWFRAME:
    case COLOR_3DDKSHADOW:
    case COLOR_MENUTEXT:
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT:
    case COLOR_ACTIVECAPTION:
    case COLOR_GRADIENTACTIVECAPTION:
    case COLOR_INACTIVECAPTION:
    case COLOR_GRADIENTINACTIVECAPTION: return RGB(0, 0, 128);
    case COLOR_GRAYTEXT:
    case COLOR_INACTIVECAPTIONTEXT:
    case COLOR_BTNSHADOW: return RGB(120, 120, 120);
    case COLOR_3DLIGHT: return RGB(247, 247, 247);
    case COLOR_APPWORKSPACE:
    case COLOR_BACKGROUND: return RGB(160, 160, 160);
    case COLOR_INFOBK: return RGB(255, 255, 220);
    case COLOR_HOTLIGHT: return RGB(0, 0, 255);
    default: return RGB(240, 240, 240);  // button face, window, menu
    }
}

bool IsDarkColor(TColor color)
{
    // Resolved first, because the low bytes of a system colour are an index and not red, green and
    // blue.
    const TColor c = ColorToRGB(color);
    // The weights add up to 1000, so a grey keeps its own value: 127 is dark, 128 is not. Green
    // weighs most: pure green gives 587 * 255 / 1000 = 149 and counts as light, pure red gives 76
    // and counts as dark.
    return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000 < 128;
}



namespace GlobalUtils {

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// Folds a to z and nothing else. Comparisons built on this treat "ä" and "Ä" as different, unlike
// the searches built on LowerKeepLength, which lower the whole Unicode range.
char16_t FoldAsciiUpper(char16_t u) { return (u >= u'a' && u <= u'z') ? char16_t(u - 32) : u; }

// Lower case that keeps every position in place (one code point for one, as
// the platform's buffer lower-casing does), so that positions found in the
// lowered text are positions in the original.
QString LowerKeepLength(const QString& s)
{
    QString out(s);
    // The non-const data() call detaches the copy, so writing through p leaves the caller's string
    // alone.
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t lower = QChar::toLower(QChar::surrogateToUcs4(p[i], p[i + 1]));
            // A mapping that would turn two units into one is dropped here, and the reverse case
            // is dropped below; either would shift the positions behind it.
            if (QChar::requiresSurrogates(lower)) {
                p[i] = QChar::highSurrogate(lower);
                p[i + 1] = QChar::lowSurrogate(lower);
            }
            ++i;
        } else {
            const char32_t lower = QChar::toLower(char32_t(p[i]));
            if (!QChar::requiresSurrogates(lower))
                p[i] = char16_t(lower);
        }
    }
    return out;
}

bool SameIU(QStringView a, QStringView b)
{
    // The folding never changes the length, so unequal sizes settle the answer before the scan.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldAsciiUpper(a[i].unicode()) != FoldAsciiUpper(b[i].unicode()))
            return false;
    return true;
}


// Throwing form of TryStrToInt, for callers that have already checked the shape of the text and
// treat a bad number as an error.
int StrToIntOrRaise(QStringView s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}


// ---- code pages ----

struct CharsetPair {
    int codePage;
    int charset;
};
// Windows code page and the font character set that stands for it.
constexpr CharsetPair kCharsets[] = {
    {1252, 0},   {932, 128},  {949, 129},  {1361, 130}, {936, 134},  {950, 136},  {1253, 161}, {1254, 162},
    {1258, 163}, {1255, 177}, {1256, 178}, {1257, 186}, {1251, 204}, {874, 222},  {1250, 238},
};

// Gives the converter name for a Windows code page. Names that follow no pattern are listed; the
// rest are built from the number: 28595 gives "ISO-8859-5", 866 gives "IBM866" and 1251 gives
// "windows-1251". The result is just a name, so callers must still check that a converter exists
// for it.
QByteArray CodecNameOfCodePage(int cp)
{
    switch (cp) {
    // Code page 0 means the system's own. The recursion ends after one step because
    // AnsiCodePageOfLocale never returns 0.
    case 0: return CodecNameOfCodePage(SystemCodePage());
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 10000: return "macintosh";
    case 20127: return "US-ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    default: break;
    }
    if (cp > 28590 && cp < 28606)
        return "ISO-8859-" + QByteArray::number(cp - 28590);
    if (cp >= 437 && cp <= 869)
        return "IBM" + QByteArray::number(cp);
    return "windows-" + QByteArray::number(cp);
}

// An unknown code page gives an empty string, which a caller cannot tell from empty input.
QString DecodeCodePage(const QByteArray& bytes, int cp)
{
    if (bytes.isEmpty())
        return {};
    // The flag keeps a leading byte order mark as a character in the result instead of swallowing
    // it.
    QStringDecoder dec(CodecNameOfCodePage(cp).constData(), QStringConverter::Flag::ConvertInitialBom);
    if (!dec.isValid())
        return {};
    return dec.decode(bytes);
}

// Characters the code page cannot hold become '?', the default character of
// the Windows code pages (the converter's own substitute would be SUB).
QByteArray EncodeCodePage(const QString& s, int cp)
{
    if (s.isEmpty())
        return {};
    const QByteArray name = CodecNameOfCodePage(cp);
    QStringEncoder enc(name.constData(), QStringConverter::Flag::Stateless);
    if (!enc.isValid())
        return {};
    QByteArray whole = enc.encode(s);
    // The usual case ends here; the slow loop below runs only after the whole text has failed to
    // convert.
    if (!enc.hasError())
        return whole;

    // Encodes one character at a time so that just the failing ones turn into '?': "aЖb" in code
    // page 1252 becomes "a?b".
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A surrogate pair is encoded as one character; split in two, it would fail twice and
        // leave two question marks.
        qsizetype len = 1;
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            len = 2;
        // A converter keeps its error once set, so each character gets a fresh one.
        QStringEncoder one(name.constData(), QStringConverter::Flag::Stateless);
        QByteArray bytes = one.encode(QStringView(s).mid(i, len));
        out += one.hasError() ? QByteArray("?") : bytes;
        // The loop adds one itself, so this skips the second half of a pair and nothing more.
        i += len - 1;
    }
    return out;
}

// ---- colours ----

constexpr int HLSMAX = 240;
// Scale of the RGB channels, against 0..240 for hue, lightness and saturation. The conversions
// below work in integers and add half the divisor before most divisions to round to nearest.
constexpr int RGBMAX = 255;

// Hue, lightness and saturation on the 0..HLSMAX scale. Hue is a circle, with red at 0, green at
// 80 and blue at 160.
struct Hls {
    int h, l, s;
};

// The integer conversion of the platform's colour utilities (0..240 scale),
// so that stored luma values give the colours users have seen before.
Hls RgbToHls(int r, int g, int b)
{
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    Hls out{};
    // Lightness is the mean of the largest and smallest channel, rescaled. White gives (510 * 240
    // + 255) / 510 = 240 and pure red gives 120.
    out.l = ((cMax + cMin) * HLSMAX + RGBMAX) / (2 * RGBMAX);
    // Greys, black and white must leave here: the difference d would be 0 and the divisions below
    // would fail. For black and white the saturation divisor would be 0 as well.
    if (cMax == cMin) {
        out.s = 0;
        out.h = HLSMAX * 2 / 3;  // undefined hue
        return out;
    }
    const int d = cMax - cMin;
    // The divisor is the widest spread possible at this lightness, so a colour as vivid as its
    // lightness permits gets 240. It is positive in both branches because the channels differ.
    if (out.l <= HLSMAX / 2)
        out.s = (d * HLSMAX + (cMax + cMin) / 2) / (cMax + cMin);
    else
        out.s = (d * HLSMAX + (2 * RGBMAX - cMax - cMin) / 2) / (2 * RGBMAX - cMax - cMin);
    // Each delta says how far a channel lies below the largest one, from 0 (equal to it) to 40
    // (equal to the smallest).
    const int rDelta = ((cMax - r) * (HLSMAX / 6) + d / 2) / d;
    const int gDelta = ((cMax - g) * (HLSMAX / 6) + d / 2) / d;
    const int bDelta = ((cMax - b) * (HLSMAX / 6) + d / 2) / d;
    // The largest channel picks the third of the circle, and the other two deltas move the hue up
    // to 40 to either side of its centre.
    if (r == cMax)
        out.h = bDelta - gDelta;
    else if (g == cMax)
        out.h = HLSMAX / 3 + rDelta - bDelta;
    else
        out.h = 2 * HLSMAX / 3 + gDelta - rDelta;
    // Reds leaning to blue come out negative. For (255, 0, 128) the deltas are 20 for blue and 40
    // for green, so the hue is -20 and wraps to 220.
    if (out.h < 0)
        out.h += HLSMAX;
    if (out.h > HLSMAX)
        out.h -= HLSMAX;
    return out;
}

// Gives one channel from its place on the hue circle: rising from n1 to n2 over 0..40, flat at n2
// up to 120, falling back to n1 at 160, and n1 for the rest.
int HueToRgb(int n1, int n2, int hue)
{
    // HlsToRgb passes the hue shifted by a third of the circle either way, so it may lie one turn
    // outside the range. A single correction is enough for hues of 0 to 240.
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
    if (hue < HLSMAX / 6)
        return n1 + ((n2 - n1) * hue + HLSMAX / 12) / (HLSMAX / 6);
    if (hue < HLSMAX / 2)
        return n2;
    if (hue < HLSMAX * 2 / 3)
        return n1 + ((n2 - n1) * (HLSMAX * 2 / 3 - hue) + HLSMAX / 12) / (HLSMAX / 6);
    return n1;
}

// Inverse of RgbToHls up to rounding. Red as h 0, l 120, s 240 gives magic2 = 240 and magic1 = 0,
// hence channels 240, 0, 0 and after rescaling 255, 0, 0.
TColor HlsToRgb(int h, int l, int s)
{
    auto clamp = [](int v) { return std::clamp(v, 0, RGBMAX); };
    // Without saturation the hue has no meaning and the three channels are equal. This is what
    // makes the placeholder hue of greys harmless.
    if (s == 0) {
        const int v = clamp(l * RGBMAX / HLSMAX);
        return RGB(v, v, v);
    }
    // magic2 is the highest channel value and magic1 the lowest. They lie evenly around l, which
    // is why magic1 is 2 * l - magic2.
    const int magic2 = l <= HLSMAX / 2 ? (l * (HLSMAX + s) + HLSMAX / 2) / HLSMAX
                                       : l + s - (l * s + HLSMAX / 2) / HLSMAX;
    const int magic1 = 2 * l - magic2;
    const int r = (HueToRgb(magic1, magic2, h + HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
    const int g = (HueToRgb(magic1, magic2, h) * RGBMAX + HLSMAX / 2) / HLSMAX;
    const int b = (HueToRgb(magic1, magic2, h - HLSMAX / 3) * RGBMAX + HLSMAX / 2) / HLSMAX;
    return RGB(clamp(r), clamp(g), clamp(b));
}

// Reads the three colour bytes as they stand and does no lookup, so a system colour has to be
// resolved with ColorToRGB beforehand.
QString RtfColorEntry(TColor c)
{
    return QStringLiteral("\\red%1\\green%2\\blue%3;").arg(GetRValue(c)).arg(GetGValue(c)).arg(GetBValue(c));
}

// ---- date pictures ----

QString Pad(int v, int width) { return QString::number(v).rightJustified(width, u'0'); }

// Translates a Windows date or time picture. Only the letters of its own kind
// are pictures (a date picture copies "h" as text and a time picture copies
// "d"), as the platform does; 'quoted' text is copied and '' inside quotes
// stands for one quote.
QString FormatPicture(const QString& picture, bool dateKind, const QDate& date, const QTime& time, const QLocale& loc)
{
    // Month names take the form used next to a day number ("5 января") when
    // the picture shows one, the standalone form ("январь") otherwise.
    bool hasDayNumber = false;
    // First pass over the date picture, looking only for an unquoted "d" or "dd". It has to finish
    // before any output, since the month may come before the day, as in "MMMM d".
    if (dateKind) {
        bool quoted = false;
        for (qsizetype i = 0; i < picture.size();) {
            const QChar c = picture[i];
            // A doubled quote inside quoted text flips the flag twice and so leaves it as it was.
            if (c == u'\'') {
                quoted = !quoted;
                ++i;
                continue;
            }
            qsizetype run = 1;
            while (i + run < picture.size() && picture[i + run] == c)
                ++run;
            // Runs of three or more letters are weekday names, not day numbers, and do not change
            // the form of the month.
            if (!quoted && c == u'd' && run <= 2)
                hasDayNumber = true;
            i += run;
        }
    }
    auto monthName = [&](int m, QLocale::FormatType f) {
        return hasDayNumber ? loc.monthName(m, f) : loc.standaloneMonthName(m, f);
    };

    QString out;
    for (qsizetype i = 0; i < picture.size();) {
        const QChar c = picture[i];
        // Copies quoted text up to the closing quote. If that quote is missing, the rest of the
        // picture is copied as text.
        if (c == u'\'') {
            ++i;
            while (i < picture.size()) {
                if (picture[i] == u'\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += picture[i++];
            }
            continue;
        }
        qsizetype run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        // Runs longer than four act like four, so "ddddd" gives the full day name. The loop still
        // steps over the real run length.
        const int n = int(std::min<qsizetype>(run, 4));
        bool handled = true;
        if (dateKind) {
            switch (c.unicode()) {
            case u'd':
                // The run length is the minimum width and never cuts anything off: day 17 prints
                // as "17" under "d" too.
                if (n <= 2)
                    out += Pad(date.day(), n);
                else
                    out += loc.dayName(date.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                break;
            case u'M':
                if (n <= 2)
                    out += Pad(date.month(), n);
                else
                    out += monthName(date.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                break;
            case u'y':
                // For the year 2005, "y" gives "5", "yy" gives "05", and three or more letters
                // give "2005".
                if (n == 1)
                    out += QString::number(date.year() % 100);
                else if (n == 2)
                    out += Pad(date.year() % 100, 2);
                else
                    out += Pad(date.year(), 4);
                break;
            default: handled = false;
            }
        } else {
            switch (c.unicode()) {
            case u'h': {
                // The 12-hour clock has no hour 0: both 0 and 12 show as 12, and 13 shows as 1.
                const int h12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
                out += Pad(h12, std::min(n, 2));
                break;
            }
            case u'H': out += Pad(time.hour(), std::min(n, 2)); break;
            case u'm': out += Pad(time.minute(), std::min(n, 2)); break;
            case u's': out += Pad(time.second(), std::min(n, 2)); break;
            case u't': {
                const QString marker = time.hour() < 12 ? loc.amText() : loc.pmText();
                out += n == 1 ? marker.left(1) : marker;
                break;
            }
            default: handled = false;
            }
        }
        // Anything that is not a picture letter of this kind, separators included, is copied with
        // its whole run.
        if (!handled)
            out += picture.mid(i, run);
        i += run;
    }
    return out;
}

// The platform answers into a buffer of 1000 characters and refuses longer results.
QString LimitFormatted(QString s) { return s.size() > 999 ? QString() : s; }

}  // namespace

// Returns -1 for a character that is no hex digit, so callers test for a negative value before
// combining digits.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accepts an optional sign followed by ASCII digits and nothing else; blanks make it fail. The
// output is written only on success, so callers keep their default otherwise.
bool TryStrToInt(QStringView s, int& value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    // Catches both empty text and a sign with no digits after it.
    if (i == s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < u'0' || u > u'9')
            return false;
        v = v * 10 + (u - u'0');
        // Stops at the first excess, so a long row of digits cannot overflow v. The limit is one
        // above the largest int because "-2147483648" needs that magnitude; the check after the
        // sign is applied then rejects "2147483648".
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = int(v);
    return true;
}

// ---------------------------------------------------------------------------
// Comparison and search

int StrCompU(const QString& s1, const QString& s2)
{
    // The library promises only the sign of its result; Sign narrows it to -1, 0 or 1.
    return Sign(QString::compare(s1, s2, Qt::CaseSensitive));
}

// Orders by code unit after folding to upper case, so "_" sorts after the letters, where folding
// to lower case would put it before them. When one text is the beginning of the other, the shorter
// comes first.
int StrCompIU(const QString& s1, const QString& s2)
{
    const qsizetype n = std::min(s1.size(), s2.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t a = FoldAsciiUpper(s1[i].unicode());
        const char16_t b = FoldAsciiUpper(s2[i].unicode());
        if (a != b)
            return a < b ? -1 : 1;
    }
    return s1.size() < s2.size() ? -1 : (s1.size() > s2.size() ? 1 : 0);
}

bool StrSameU(const QString& s1, const QString& s2) { return s1 == s2; }

bool StrSameIU(QStringView s1, QStringView s2) { return SameIU(s1, s2); }

namespace {
// Says how many leading units must agree. A positive minlen fixes the number, and a text shorter
// than that gives 0; otherwise it is the length of the shorter text. With "abcd" and "abxx",
// minlen 2 compares "ab" and matches, while 0 compares four units and fails.
qsizetype CommonPrefixLength(const QString& s1, const QString& s2, int minlen)
{
    qsizetype n = std::min(s1.size(), s2.size());
    if (minlen > 0) {
        if (s1.size() < minlen || s2.size() < minlen)
            return 0;
        n = minlen;
    }
    return n;
}
}  // namespace

bool StrSameStartU(const QString& s1, const QString& s2, int minlen)
{
    const qsizetype n = CommonPrefixLength(s1, s2, minlen);
    // A length of 0 counts as no match, so an empty text is never a common start.
    return n > 0 && QStringView(s1).left(n) == QStringView(s2).left(n);
}

bool StrSameStartIU(const QString& s1, const QString& s2, int minlen)
{
    const qsizetype n = CommonPrefixLength(s1, s2, minlen);
    return n > 0 && SameIU(QStringView(s1).left(n), QStringView(s2).left(n));
}

QString StrToLowerU(const QString& s) { return s.toLower(); }

QString StrToUpperU(const QString& s) { return s.toUpper(); }

// Positions are 1-based. A miss gives -1 from indexOf and so 0 here: "b" in "abcb" from position 3
// searches from index 2, hits index 3 and returns 4.
int StrPosU(const QString& ASearch, const QString& ASource, int AStartPos)
{
    if (ASearch.isEmpty() || ASource.isEmpty() || AStartPos < 1 || AStartPos > ASource.size())
        return 0;
    return int(ASource.indexOf(ASearch, AStartPos - 1, Qt::CaseSensitive) + 1);
}

int StrPosIU(const QString& ASearch, const QString& ASource, int AStartPos)
{
    if (ASearch.isEmpty() || ASource.isEmpty())
        return 0;
    // Both texts keep their length when lowered, so the start position, its range check in StrPosU
    // and the returned position all hold for the original.
    return StrPosU(LowerKeepLength(ASearch), LowerKeepLength(ASource), AStartPos);
}

bool StrContainsU(const QString& ASearch, const QString& ASource, int AStartPos)
{
    return StrPosU(ASearch, ASource, AStartPos) > 0;
}

bool StrContainsIU(const QString& ASearch, const QString& ASource, int AStartPos)
{
    return StrPosIU(ASearch, ASource, AStartPos) > 0;
}

int StrPosCharU(const QString& Source, QChar c, int Start)
{
    if (Source.isEmpty() || Start < 1 || Start > Source.size())
        return 0;
    return int(Source.indexOf(c, Start - 1, Qt::CaseSensitive) + 1);
}

QString StringReplaceU(const QString& Source, const QString& Search, const QString& Replace)
{
    // Without this guard an empty search text would insert the replacement around every character.
    if (Search.isEmpty() || Source.isEmpty())
        return Source;
    QString out(Source);
    return out.replace(Search, Replace, Qt::CaseSensitive);
}

QString StringReplaceIU(const QString& Source, const QString& Search, const QString& Replace)
{
    // An empty search text would match at the same position for ever, and the loop below would not
    // end.
    if (Search.isEmpty() || Source.isEmpty())
        return Source;
    // Matching runs on lowered copies of equal length, copying runs from the original.
    const QString lowSource = LowerKeepLength(Source);
    const QString lowSearch = LowerKeepLength(Search);
    QString out;
    qsizetype pos = 0;
    // The scan goes on behind the match in the source and never looks at inserted text, so a
    // replacement that contains the search text is not replaced again.
    for (qsizetype hit; (hit = lowSource.indexOf(lowSearch, pos)) >= 0; pos = hit + Search.size()) {
        out += QStringView(Source).mid(pos, hit - pos);
        out += Replace;
    }
    out += QStringView(Source).mid(pos);
    return out;
}

bool StrMatchWildU(const QString& Source, const QString& Mask, QChar WildChar, QChar MaskChar)
{
    // Greedy scan that, on a mismatch, lets the last wildcard take one more
    // character; linear for masks with one wildcard, never exponential.
    const qsizetype sn = Source.size();
    const qsizetype mn = Mask.size();
    qsizetype s = 0, m = 0;
    // Place of the last wildcard seen in the mask, and the source position where the text after it
    // is currently being tried. -1 means there is no wildcard to fall back on.
    qsizetype starM = -1, starS = 0;
    while (s < sn) {
        // Tested before the literal comparison, so a wildcard sign in the mask keeps its meaning
        // even when the source has the same character there.
        if (m < mn && Mask[m] == WildChar) {
            starM = m++;
            starS = s;
        } else if (m < mn && (Mask[m] == MaskChar || Mask[m] == Source[s])) {
            ++s;
            ++m;
        } else if (starM >= 0) {
            // Mismatch: the wildcard takes one more character and the mask restarts just behind
            // it. For "abcb" and "*b" the first "b" matches too early, the scan returns here, and
            // the last "b" then ends both texts together.
            m = starM + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    // The source is used up, so what remains of the mask can match only if it is nothing but
    // wildcards, which accept empty text.
    while (m < mn && Mask[m] == WildChar)
        ++m;
    return m == mn;
}

// ---------------------------------------------------------------------------
// Characters

bool CharIsPunctuationU(QChar c) { return c.isPunct(); }
// Tests the exact category, so a titlecase letter such as U+01C5 is neither lower nor upper case
// here, though CharIsLetterU accepts it.
bool CharIsLetterLowerCaseU(QChar c) { return c.category() == QChar::Letter_Lowercase; }
bool CharIsLetterUpperCaseU(QChar c) { return c.category() == QChar::Letter_Uppercase; }
// These tests see one UTF-16 unit. Half of a surrogate pair is no letter, even when the pair
// together is one.
bool CharIsLetterU(QChar c) { return c.isLetter(); }
bool CharIsLetterOrNumberU(QChar c) { return c.isLetterOrNumber(); }
bool CharIsNumberU(QChar c) { return c.isNumber(); }
bool CharIsMarkU(QChar c) { return c.isMark(); }
QChar CharToLowerU(QChar c) { return c.toLower(); }
QChar CharToUpperU(QChar c) { return c.toUpper(); }
// Counts the blank and all control characters below it, NUL included, plus the no-break space.
// Other Unicode spaces such as U+2003 do not count.
bool IsCharWhiteSpaceOrNoBreakSpaceU(QChar c) { return c.unicode() < 33 || c.unicode() == 0xA0; }

// ---------------------------------------------------------------------------
// Splitting and joining

void SplitString(const QString& s, QChar delim, QStringList& ts)
{
    // The text ends at its first NUL, as for the character buffers it came from.
    qsizetype len = s.indexOf(QChar(u'\0'));
    if (len < 0)
        len = s.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < len; ++i) {
        if (s[i] == delim) {
            ts.append(s.mid(start, i - start));
            start = i + 1;
        }
    }
    // A delimiter at the very end adds no empty piece, though empty pieces in the middle are kept:
    // "a,,b," gives "a", "" and "b". Empty text adds nothing.
    if (start < len)
        ts.append(s.mid(start, len - start));
}

void SplitString(const QString& s, const QString& delim, QStringList& ts, bool clearList)
{
    if (clearList)
        ts.clear();
    // An empty delimiter would match everywhere without moving on, so the text is added whole.
    if (delim.isEmpty()) {
        ts.append(s);
        return;
    }
    qsizetype start = 0;
    for (qsizetype hit; (hit = s.indexOf(delim, start)) >= 0; start = hit + delim.size())
        ts.append(s.mid(start, hit - start));
    // Same rule as the single-character form: nothing is added after a closing delimiter. Unlike
    // that form, a NUL does not end the text here.
    if (start < s.size())
        ts.append(s.mid(start));
}

void SplitStringW(const QString& ws, QChar delim, QStringList& ts, bool clearList)
{
    if (clearList)
        ts.clear();
    // Split into a list of its own first, so that quotes are removed from the new pieces and not
    // from entries already in ts.
    QStringList pieces;
    SplitString(ws, delim, pieces);
    for (const QString& piece : std::as_const(pieces))
        ts.append(Foldings::RemoveQuotes(piece));
}

void SplitStringWC(const QString& ws, QChar delim, QStringList& ts, bool clearList)
{
    if (clearList)
        ts.clear();
    SplitString(ws, delim, ts);
}

QString StringListToStr(const QStringList& sl, const QString& separator)
{
    return sl.join(separator);  // measures the total first, one allocation
}

QString StringListToStrW(const QStringList& sl, const QString& separator) { return StringListToStr(sl, separator); }

// The items are converted to the system code page, with '?' for characters it lacks. The separator
// is inserted as raw bytes and must already be in that encoding.
QByteArray StringListToRawByteStr(const QStringList& sl, const QByteArray& separator)
{
    const int cp = SystemCodePage();
    QByteArray out;
    for (qsizetype i = 0; i < sl.size(); ++i) {
        if (i > 0)
            out += separator;
        out += EncodeCodePage(sl[i], cp);
    }
    return out;
}

// Optional segments. Scanning from the start, an sdelim and the first edelim
// after it enclose a segment (no nesting); an sdelim without a later edelim,
// and any delimiter outside a segment, is ordinary text. Variant v holds the
// inner text of segment k when bit k of v is set, so the first variant has no
// optional part and the last has all. The variants double with every segment;
// beyond kMaxOptionalSegments the further segments are kept in every variant
// rather than let one malformed text ask for millions of strings.
void CopyVarSEStringW(const QString& ws, bool keep, QChar sdelim, QChar edelim, QStringList& ts, bool clearList)
{
    // Sixteen segments already give 65536 variants.
    constexpr int kMaxOptionalSegments = 16;
    if (clearList)
        ts.clear();
    // The untouched text, delimiters included, comes before the variants.
    if (keep)
        ts.append(ws);

    struct Piece {
        QString text;
        int segment;  // -1: fixed text
    };
    // Fixed text and optional segments in reading order. For "a[b]c[d]" these are "a", segment 0
    // "b", "c", segment 1 "d" and an empty tail, which yields "ac", "abc", "acd" and "abcd" for v
    // = 0 to 3.
    std::vector<Piece> pieces;
    QString fixed;
    int segments = 0;
    for (qsizetype i = 0; i < ws.size();) {
        if (ws[i] == sdelim) {
            const qsizetype end = ws.indexOf(edelim, i + 1);
            if (end >= 0) {
                if (segments < kMaxOptionalSegments) {
                    pieces.push_back({fixed, -1});
                    fixed.clear();
                    pieces.push_back({ws.mid(i + 1, end - i - 1), segments++});
                } else {
                    // Past the limit the inner text joins the fixed text without its delimiters,
                    // so it appears in every variant.
                    fixed += QStringView(ws).mid(i + 1, end - i - 1);
                }
                i = end + 1;
                continue;
            }
        }
        fixed += ws[i++];
    }
    pieces.push_back({fixed, -1});

    // With no complete segment there is a single result, the text with stray delimiters removed.
    if (segments == 0) {
        ts.append(StripChars(ws, sdelim, edelim));
        return;
    }
    const quint32 variants = quint32(1) << segments;
    for (quint32 v = 0; v < variants; ++v) {
        QString variant;
        for (const Piece& p : pieces)
            if (p.segment < 0 || (v & (quint32(1) << p.segment)))
                variant += p.text;
        ts.append(variant);
    }
}

QString StripChars(const QString& AString, QChar Char1, QChar Char2)
{
    QString out;
    out.reserve(AString.size());
    for (const QChar c : AString)
        if (c != Char1 && c != Char2)
            out += c;
    return out;
}

// ---------------------------------------------------------------------------
// Code pages

int AnsiCodePageOfLocale(const QLocale& locale)
{
    switch (locale.language()) {
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Bulgarian:
    case QLocale::Belarusian:
    case QLocale::Macedonian: return 1251;
    // Languages written in two scripts need the script to decide; without a Latin script Serbian
    // is taken as Cyrillic.
    case QLocale::Serbian: return locale.script() == QLocale::LatinScript ? 1250 : 1251;
    case QLocale::Greek: return 1253;
    case QLocale::Turkish: return 1254;
    case QLocale::Azerbaijani: return locale.script() == QLocale::CyrillicScript ? 1251 : 1254;
    case QLocale::Hebrew: return 1255;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu: return 1256;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian: return 1257;
    case QLocale::Vietnamese: return 1258;
    case QLocale::Thai: return 874;
    case QLocale::Japanese: return 932;
    case QLocale::Korean: return 949;
    case QLocale::Chinese: {
        const auto t = locale.territory();
        // An explicit script wins over the territory, which is asked only when the locale names no
        // script. Simplified Chinese set for Hong Kong therefore gives 936.
        const bool traditional = locale.script() == QLocale::TraditionalHanScript ||
                                 (locale.script() == QLocale::AnyScript &&
                                  (t == QLocale::Taiwan || t == QLocale::HongKong || t == QLocale::Macao));
        return traditional ? 950 : 936;
    }
    case QLocale::Czech:
    case QLocale::Polish:
    case QLocale::Hungarian:
    case QLocale::Romanian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Albanian: return 1250;
    default: return 1252;
    }
}

int SystemCodePage()
{
    // Determined once per run; a later change of the system locale is not noticed, so texts
    // encoded early and late agree.
    static const int cp = AnsiCodePageOfLocale(QLocale::system());
    return cp;
}

QString StringToWideStringEx(const QByteArray& S, int CodePage) { return DecodeCodePage(S, CodePage); }

QString RawCodePageToUnicode(const QByteArray& S, int CodePage) { return DecodeCodePage(S, CodePage); }

QString UTF8decodeU(const QByteArray& s) { return QString::fromUtf8(s); }

// The bytes are in the system code page, in spite of the name, and characters that page lacks
// become '?'.
QByteArray UTF8encodeU(const QString& ws) { return EncodeCodePage(ws, SystemCodePage()); }

int getCharset(int codepage)
{
    for (const CharsetPair& p : kCharsets)
        if (p.codePage == codepage)
            return p.charset;
    // 1 marks a code page without an entry. 0 could not serve, being the character set of 1252.
    return 1;
}

int getCodePage(int charset)
{
    for (const CharsetPair& p : kCharsets)
        if (p.charset == charset)
            return p.codePage;
    // 0 marks an unknown character set, and the conversions above read code page 0 as the system's
    // own.
    return 0;
}

// ---------------------------------------------------------------------------
// URLs

QString StrEncodeUrlU(const QString& Value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(Value));
}

QString StrDecodeUrlU(const QString& Value)
{
    // Decoding works on bytes, because several escapes may form one character: "%D0%96" is two
    // bytes and one letter.
    const QByteArray in = Value.toUtf8();
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            bytes += in[i];
            continue;
        }
        const int hi = i + 2 < in.size() ? HexDigitValue(in[i + 1]) : -1;
        const int lo = i + 2 < in.size() ? HexDigitValue(in[i + 2]) : -1;
        // All or nothing: one broken escape returns the input untouched, so plain text such as
        // "100%" survives. A "+" is copied as it is and does not become a blank.
        if (hi < 0 || lo < 0)
            return Value;
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    QStringDecoder dec(QStringDecoder::Utf8);
    QString out = dec.decode(bytes);
    // The bytes must also be valid UTF-8; escapes written in another encoding leave the text as it
    // was.
    return dec.hasError() ? Value : out;
}

// ---------------------------------------------------------------------------
// RTF

QString UnicodeToRTF(const QString& ws)
{
    QString out;
    out.reserve(ws.size() + 10000);
    for (const QChar c : ws) {
        const char16_t u = c.unicode();
        // ASCII is copied without escaping, backslashes and braces included, so RTF markup in the
        // text stays markup.
        if (u <= 127) {
            out += c;
            continue;
        }
        // RTF's \u takes a signed 16-bit number: units above 32767 are written
        // negative, or readers take them for a different character.
        out += u"\\u";
        out += QString::number(u > 32767 ? int(u) - 65536 : int(u));
        out += u'?';
    }
    out.squeeze();
    return out;
}

QByteArray AnsiiToRTF(const QByteArray& s)
{
    static constexpr char hex[] = "0123456789abcdef";
    QByteArray out;
    // Four bytes per input byte is the worst case, as in \'c6; the excess is given back at the
    // end.
    out.reserve(s.size() * 4);
    for (const char ch : s) {
        // Plain char may be signed, so without the cast a byte such as 0xC6 would be negative,
        // pass as ASCII and be copied raw.
        const uchar b = uchar(ch);
        if (b < 128) {
            out += ch;
        } else {
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    out.squeeze();
    return out;
}

QString GetRTFColorTable(const QList<TColor>& colors)
{
    if (colors.isEmpty())
        return {};
    // No empty entry for the automatic colour is written first, so the first colour in the list
    // has index 0 in the RTF text.
    QString out = QStringLiteral("{\\colortbl ");
    for (const TColor c : colors)
        out += RtfColorEntry(c);
    out += u'}';
    return out;
}

QString ColorToRTFColorTable(TColor Color) { return RtfColorEntry(ColorToRGB(Color)); }

// Replaces the lightness and keeps hue and saturation. Pure red has luma 120; at 180 it becomes
// (255, 128, 128). Greys stay grey, and values outside 0..240 are clamped.
TColor SetLuma(TColor clr, int luma)
{
    const TColor rgb = ColorToRGB(clr);
    const Hls hls = RgbToHls(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
    return HlsToRgb(hls.h, std::clamp(luma, 0, HLSMAX), hls.s);
}

// Same 0..240 scale as SetLuma, so the result can be adjusted and passed back.
int GetLuma(TColor clr)
{
    const TColor rgb = ColorToRGB(clr);
    return RgbToHls(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)).l;
}

// ---------------------------------------------------------------------------
// Files and folders

QString AppendUniqueDir(const QString& BaseDir, const QString& SubDir)
{
    // An absolute path stands by itself and the base is ignored.
    if (QDir::isAbsolutePath(SubDir))
        return SubDir;
    if (BaseDir.isEmpty() || SubDir.isEmpty())
        return BaseDir + SubDir;

    QString base = BaseDir;
    QString sub = SubDir;
    // One closing slash is dropped from each side, so that the comparison sees bare folder names
    // and the join below controls the slash.
    if (base.endsWith(u'/'))
        base.chop(1);
    if (sub.endsWith(u'/'))
        sub.chop(1);

    // Leading parts of sub, longest first, down to the empty one. A part only
    // counts when it ends base at a folder boundary, so ".../MyBooks" is not
    // taken for ".../Books".
    QString rest = sub;
    // With base "C:/Books/Bible" and sub "Bible/Genesis" the cut falls after "Bible", which ends
    // base, so "/Genesis" is what remains to add. The last part of sub is never tested: "Books"
    // added to "C:/Books" gives "C:/Books/Books".
    for (qsizetype cut = sub.lastIndexOf(u'/'); cut >= 0; cut = cut > 0 ? sub.lastIndexOf(u'/', cut - 1) : -1) {
        const QStringView candidate = QStringView(sub).left(cut);
        if (candidate.isEmpty())
            continue;
        const qsizetype at = base.size() - candidate.size();
        if (at >= 0 && QStringView(base).mid(at).compare(candidate, Qt::CaseInsensitive) == 0 &&
            (at == 0 || base[at - 1] == u'/')) {
            rest = sub.mid(cut);
            break;
        }
    }
    // rest starts with a slash when a shared part was removed, so one is added only when neither
    // side has it.
    if (!base.endsWith(u'/') && !rest.startsWith(u'/'))
        base += u'/';
    return base + rest;
}

// Writes the buffer as the whole content of the file. Failures are thrown inside, then the handler
// prints them to standard output and turns them into false. Opening truncates, so the old content
// is gone even if the write fails afterwards.
bool SaveBufToFileU(const void* Buffer, qint64 BufferSize, const QString& FileName)
{
    try {
        // A null buffer passes when the size is 0, which leaves an empty file.
        if (BufferSize < 0 || (BufferSize > 0 && Buffer == nullptr))
            throw EInOutError(QStringLiteral("Invalid buffer for \"%1\"").arg(FileName));
        QFile f(FileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, f.errorString()));
        // write() may only fill the file's own buffer; flush() pushes it out, so that a full disk
        // shows up here.
        if (f.write(static_cast<const char*>(Buffer), BufferSize) != BufferSize || !f.flush())
            throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, f.errorString()));
        // Closing can fail on its own, so the error state is read once more before success is
        // reported.
        f.close();
        if (f.error() != QFileDevice::NoError)
            throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, f.errorString()));
        return true;
    } catch (const EQvException& e) {
        const QByteArray line = QByteArray(e.ClassName()) + ": " + e.Message().toLocal8Bit() + '\n';
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Text

QString RemoveQuotes(const QString& s) { return Foldings::RemoveQuotes(s); }

QString RemovePunctuation(const QString& s, bool dashToSpace) { return Foldings::RemovePunctuation(s, dashToSpace, false); }

// maxLength counts the characters kept, and the dots come on top: "abcdef" with 4 gives "abcd...".
// A negative length is taken as 0.
QString ShortenString(const QString& s, int maxLength)
{
    maxLength = std::max(maxLength, 0);
    return s.size() > maxLength ? s.left(maxLength) + QStringLiteral("...") : s;
}

int PosOfHyphen(const QString& s)
{
    // The order of HYPHENS decides, not the order in the text: the first kind found wins even if
    // another kind stands further left. The result is 1-based.
    for (const char16_t h : HYPHENS) {
        const qsizetype at = s.indexOf(QChar(h));
        if (at >= 0)
            return int(at + 1);
    }
    return 0;
}

// Makes every quantifier lazy by putting "?" after it, so that patterns
// written for greedy matching stop at the first possible end. Left alone:
// quantifiers inside a character class, inside a look-around group and inside
// a named group "(?P<...>" (those two flags end at the next ")"), a quantifier
// that ends the pattern, and one already followed by "?" or "+" (already lazy
// or possessive). An escaped character is copied with its backslash, the "?"
// that opens a group kind "(?" is no quantifier, and a "{" only counts as a
// quantifier when "{n}", "{n,}" or "{n,m}" follows; treating these as
// quantifiers would change what the pattern matches, not only how far.
QString RegexMakeUnGreedy(const QString& pattern)
{
    const qsizetype n = pattern.size();
    QString out;
    out.reserve(n + n / 4);
    bool inClass = false, inLookAround = false, inNamed = false;

    auto isBraceQuantifier = [&](qsizetype open, qsizetype close) {
        const QStringView body = QStringView(pattern).mid(open + 1, close - open - 1);
        // A body must start with a digit, so "{,5}" and "{}" are copied as ordinary text.
        if (body.isEmpty() || !body.front().isDigit())
            return false;
        int commas = 0;
        for (const QChar c : body) {
            if (c == u',')
                ++commas;
            else if (c.unicode() < u'0' || c.unicode() > u'9')
                return false;
        }
        return commas <= 1;
    };
    // Called with the index just after a quantifier; returns where to go on.
    auto afterQuantifier = [&](qsizetype next) {
        // The quantifier ends the pattern and stays greedy: "a.*b+" becomes "a.*?b+".
        if (next >= n)
            return next;
        const QChar c = pattern[next];
        // The mark is copied and stepped over here; otherwise the main loop would read it as a
        // quantifier of its own.
        if (c == u'?' || c == u'+') {
            out += c;
            return next + 1;
        }
        if (!inClass && !inLookAround && !inNamed)
            out += u'?';
        return next;
    };

    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            // Takes the backslash and the next character together, so "\*" or "\[" never reaches
            // the cases below. With a lone backslash at the end mid() returns just that, and i
            // moves past the end.
            out += QStringView(pattern).mid(i, 2);
            i += 2;
            continue;
        }
        if (inClass) {
            out += c;
            if (c == u']')
                inClass = false;
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case u'[':
            inClass = true;
            out += c;
            ++i;
            // A "]" first in the class (after an optional "^") is a member.
            if (i < n && pattern[i] == u'^')
                out += pattern[i++];
            if (i < n && pattern[i] == u']')
                out += pattern[i++];
            break;
        case u'(':
            if (QStringView(pattern).mid(i + 1, 3) == u"?P<")
                inNamed = true;
            else if (i + 2 < n && pattern[i + 1] == u'?' &&
                     (pattern[i + 2] == u'!' || pattern[i + 2] == u'<' || pattern[i + 2] == u'='))
                inLookAround = true;
            out += c;
            ++i;
            // Copied here so that the "?" of "(?" does not reach the quantifier case.
            if (i < n && pattern[i] == u'?')
                out += pattern[i++];
            break;
        case u')':
            inLookAround = false;
            inNamed = false;
            out += c;
            ++i;
            break;
        case u'*':
        case u'+':
        case u'?':
            out += c;
            i = afterQuantifier(i + 1);
            break;
        case u'{': {
            const qsizetype close = pattern.indexOf(u'}', i + 1);
            if (close < 0 || !isBraceQuantifier(i, close)) {
                out += c;
                ++i;
                break;
            }
            // The braces are copied as a unit before the laziness mark: "x{2,3}y" becomes
            // "x{2,3}?y".
            out += QStringView(pattern).mid(i, close - i + 1);
            i = afterQuantifier(close + 1);
            break;
        }
        default:
            out += c;
            ++i;
            break;
        }
    }
    return out;
}

// Writes a number in Greek letters with a closing mark: 15 gives iota for ten, epsilon for five,
// then the mark. Zero and negative numbers give the mark alone. A single rho stands for the
// hundreds whatever their number, so results are distinct only from 1 to 199.
QString toGrString(int n)
{
    // Tens 90 and units 6 use the signs the Bible tree has always shown
    // (U+00AC and sigma) rather than koppa and stigma, which many fonts lack.
    static constexpr char16_t tens[] = {0, u'\u03B9', u'\u03BA', u'\u03BB', u'\u03BC',
                                        u'\u03BD', u'\u03BE', u'\u03BF', u'\u03C0', u'\u00AC'};
    static constexpr char16_t units[] = {0, u'\u03B1', u'\u03B2', u'\u03B3', u'\u03B4',
                                         u'\u03B5', u'\u03C3', u'\u03B6', u'\u03B7', u'\u03B8'};
    QString out;
    if (n < 0)
        n = 0;
    if (n >= 100)
        out += QChar(u'\u03C1');
    // A zero digit has no letter and is left out, so index 0 of the tables is just filler.
    if (const int t = (n / 10) % 10)
        out += QChar(tens[t]);
    if (const int u = n % 10)
        out += QChar(units[u]);
    out += u'\'';
    return out;
}

// ---------------------------------------------------------------------------
// Numbers

bool CharIsDigitWL(QChar c)
{
    return (c.unicode() >= u'0' && c.unicode() <= u'9') || LOCALIZED_DIGITS.contains(c);
}

int StrToIntL(const QString& s)
{
    QString ascii(s);
    for (QChar& c : ascii) {
        const qsizetype d = LOCALIZED_DIGITS.indexOf(c);
        // Digits of the localized set become ASCII before parsing, and other characters stay, so
        // ASCII digits and a sign work too. Positions beyond 9, possible if the set is longer, are
        // not digits.
        if (d >= 0 && d <= 9)
            c = QChar(char16_t(u'0' + d));
    }
    int v = 0;
    if (!TryStrToInt(ascii, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

QChar DigitAsChar(int digit)
{
    // Anything but a single digit gives the null character.
    if (digit < 0 || digit > 9)
        return QChar();
    return LOCALIZED_DIGITS.size() == 10 ? LOCALIZED_DIGITS[digit] : QChar(char16_t(u'0' + digit));
}

QString IntToStrL(qint64 value)
{
    QString s = QString::number(value);
    if (LOCALIZED_DIGITS.size() != 10)
        return s;
    // Only digits are exchanged, so a minus sign stays in front.
    for (QChar& c : s)
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            c = LOCALIZED_DIGITS[c.unicode() - u'0'];
    return s;
}

// Splits a total into nearly equal parts, the larger ones first: 10 in 3 gives 4, 3, 3 and -10 in
// 3 gives -4, -3, -3. Fewer than one piece gives an empty list.
std::vector<int> SplitNum(int total, int pieces)
{
    if (pieces < 1)
        return {};
    const int base = total / pieces;
    const int rest = total % pieces;  // same sign as total: the sum stays exact
    std::vector<int> out(size_t(pieces), base);
    // The remainder is smaller in size than the number of pieces, so the index stays in range.
    for (int i = 0; i < std::abs(rest); ++i)
        out[size_t(i)] += Sign(rest);
    return out;
}

int ifBetween(int value, int low, int high, int def) { return (value >= low && value <= high) ? value : def; }

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
int c4(int n) { return (n + 3) & ~3; }

// ---------------------------------------------------------------------------
// Dates and times

QDateTime ParseDate(const QString& s)
{
    // Reads "year-month-day" and ignores an underscore and whatever follows it. Wrong input gives
    // an invalid date and no exception; a good one is set to midnight.
    QStringView text(s);
    if (const qsizetype u = text.indexOf(u'_'); u >= 0)
        text = text.left(u);
    const auto parts = text.split(u'-');
    if (parts.size() != 3)
        return {};
    int y = 0, m = 0, d = 0;
    if (!TryStrToInt(parts[0], y) || !TryStrToInt(parts[1], m) || !TryStrToInt(parts[2], d))
        return {};
    if (y < 1 || y > 9999)
        return {};
    const QDate date(y, m, d);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

QDateTime ParseDateYYYYMMDD(const QString& s)
{
    const QString text = s.trimmed();
    QString datePart = text;
    QString timePart;
    if (const qsizetype blank = text.indexOf(u' '); blank >= 0) {
        datePart = text.left(blank);
        timePart = text.mid(blank + 1);
    }
    const bool dashed = datePart.contains(u'-');
    // Two kinds of failure: text of another shape gives an invalid date quietly, while text of the
    // right length with bad digits or an impossible day throws.
    if (!((datePart.size() == 8 && !dashed) || (datePart.size() == 10 && dashed)))
        return {};
    // The parts are now taken by position. If extra dashes leave too few digits, a part comes out
    // empty or the date invalid, and either throws.
    datePart.remove(u'-');
    const int y = StrToIntOrRaise(QStringView(datePart).mid(0, 4));
    const int m = StrToIntOrRaise(QStringView(datePart).mid(4, 2));
    const int d = StrToIntOrRaise(QStringView(datePart).mid(6, 2));
    const QDate date(y, m, d);
    if (y < 1 || !date.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(s));

    QTime time(0, 0);
    // The time is optional and forgiving: "10:30" gets 0 seconds, parts after the third are
    // ignored, and an unreadable time leaves midnight instead of failing the date.
    if (!timePart.isEmpty()) {
        const auto parts = QStringView(timePart).split(u':');
        int hms[3] = {0, 0, 0};
        bool ok = true;
        for (qsizetype i = 0; i < std::min<qsizetype>(parts.size(), 3) && ok; ++i)
            ok = TryStrToInt(parts[i], hms[i]);
        const QTime parsed(hms[0], hms[1], hms[2]);
        if (ok && parsed.isValid())
            time = parsed;
    }
    return QDateTime(date, time);
}

int GetFirstDayOfWeek()
{
    const int day = int(QLocale().firstDayOfWeek());  // Qt: Monday 1 .. Sunday 7
    // Counts from Monday 0 to Sunday 6, with Sunday as the answer for a value out of range.
    return (day >= 1 && day <= 7) ? day - 1 : 6;
}

QString FormatDateTimeWin(const QDateTime& date, unsigned flags)
{
    if (!date.isValid())
        return {};
    const QLocale loc;
    // The flags are bits and are tested in this order: year and month win over the long date, and
    // with neither set the short date is used. The month picture has no day number, so the
    // standalone month name is chosen.
    if (flags & DATE_YEARMONTH)
        return FormatDateWin(date.date(), QStringLiteral("MMMM yyyy"));
    if (flags & DATE_LONGDATE)
        return LimitFormatted(loc.toString(date.date(), QLocale::LongFormat));
    return LimitFormatted(loc.toString(date.date(), QLocale::ShortFormat));
}

QString FormatDateWin(const QDate& date, const QString& picture)
{
    if (!date.isValid())
        return {};
    const QLocale loc;
    // An empty picture means the short format of the program's default locale.
    if (picture.isEmpty())
        return LimitFormatted(loc.toString(date, QLocale::ShortFormat));
    return LimitFormatted(FormatPicture(picture, true, date, QTime(), loc));
}

QString FormatTimeWin(const QTime& time, const QString& picture)
{
    if (!time.isValid())
        return {};
    const QLocale loc;
    if (picture.isEmpty())
        return LimitFormatted(loc.toString(time, QLocale::ShortFormat));
    // The empty date is a placeholder; a time picture never reads it.
    return LimitFormatted(FormatPicture(picture, false, QDate(), time, loc));
}

QString ClockToMultiLineStr(const QDateTime& start, const QDateTime& end, bool lineBreak)
{
    const qint64 ms = start.msecsTo(end);
    const qint64 secs = ms / 1000;
    const qint64 mins = secs / 60;
    const qint64 hours = mins / 60;
    const qint64 days = hours / 24;
    const QString br = lineBreak ? QStringLiteral("\r\n") : QString();

    // Each figure is the whole interval in that unit, not a remainder, and units above
    // milliseconds appear only when greater than 1. Ninety seconds show 90000 and 90 but no
    // minutes, as 90 / 60 is 1. A negative interval shows milliseconds alone.
    QString out = br + QStringLiteral(" (MilliSecs: %1)").arg(ms);
    if (secs > 1)
        out += br + QStringLiteral(" or (Secs: %1)").arg(secs);
    if (mins > 1)
        out += br + QStringLiteral(" or (Mins: %1)").arg(mins);
    if (hours > 1)
        out += br + QStringLiteral(" or (Hrs: %1)").arg(hours);
    if (days > 1)
        out += br + QStringLiteral(" or (Days: %1)").arg(days);
    return out;
}

QString ClockToStr(const QDateTime& start, const QDateTime& end) { return ClockToMultiLineStr(start, end, false); }

// ---------------------------------------------------------------------------
// INI sections

void IniCopySection(TMemIniFile* ini, const QString& sourceSection, const QString& destSection, TMemIniFile* sourceIni)
{
    if (ini == nullptr)
        return;
    // Without a second file the copy stays within ini.
    TMemIniFile* src = sourceIni ? sourceIni : ini;
    if (src == ini && sourceSection.compare(destSection, Qt::CaseInsensitive) == 0)
        return;
    // Read before erasing: the destination may be the source under another name's key.
    const QStringList lines = src->ReadSectionValues(sourceSection);
    // The destination is replaced, not merged; its old keys do not survive.
    if (ini->SectionExists(destSection))
        ini->EraseSection(destSection);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // Split at the first "=", so a value may contain further ones: "a=b=c" is key "a" with
        // value "b=c". Lines without "=" are not copied.
        ini->WriteString(destSection, line.left(eq), line.mid(eq + 1));
    }
}

// Layouts before version 7 stored the sizes of dock panels under "DP..."
// names. The migration starts at the first panel key of that kind (the book
// contents panel comes first in every layout written then) and renames the
// keys of every section from there on; a section with renamed keys also gets
// the keys version 7 expects, and the size of a docked panel becomes the size
// of its multi-dock.
void UpdatetoqV7Layout(TMemIniFile* ini)
{
    if (ini == nullptr)
        return;
    static const QString kBook = QStringLiteral("dckPnlBookContents.");
    // Whole key names, compared without regard to case. The book panel's keys carry its name as a
    // prefix, so they need entries of their own.
    static const std::pair<const char16_t*, const char16_t*> kRenames[] = {
        {u"DPDockedWidth", u"ClientWidth"},
        {u"DPDockedHeight", u"ClientHeight"},
        {u"DPFloatingWidth", u"FloatingClientWidth"},
        {u"DPFloatingHeight", u"FloatingClientHeight"},
        {u"dckPnlBookContents.DPDockedWidth", u"dckPnlBookContents.ClientWidth"},
        {u"dckPnlBookContents.DPDockedHeight", u"dckPnlBookContents.ClientHeight"},
        {u"dckPnlBookContents.DPFloatingWidth", u"dckPnlBookContents.FloatingClientWidth"},
        {u"dckPnlBookContents.DPFloatingHeight", u"dckPnlBookContents.FloatingClientHeight"},
    };
    auto newNameOf = [&](const QString& key) -> QString {
        for (const auto& [from, to] : kRenames)
            if (key.compare(QStringView(from), Qt::CaseInsensitive) == 0)
                return QString::fromUtf16(to);
        return {};
    };

    // The list is taken before anything is written, so sections created during the migration are
    // not visited by it.
    const QStringList sections = ini->ReadSections();
    qsizetype startSection = -1, startKey = -1;
    for (qsizetype s = 0; s < sections.size() && startSection < 0; ++s) {
        const QStringList keys = ini->ReadSection(sections[s]);
        for (qsizetype k = 0; k < keys.size(); ++k) {
            if (keys[k].compare(u"DPDockedWidth", Qt::CaseInsensitive) == 0 ||
                keys[k].contains(u"dckPnlBookContents.DPDockedWidth", Qt::CaseInsensitive)) {
                startSection = s;
                startKey = k;
                break;
            }
        }
    }
    // Without such a key there is nothing to migrate, and the file is left untouched.
    if (startSection < 0)
        return;

    for (qsizetype s = startSection; s < sections.size(); ++s) {
        const QString& section = sections[s];
        const QStringList keys = ini->ReadSection(section);
        bool renamed = false;
        QString prefix;
        // In the starting section the keys before the found one are passed over. keys is a copy,
        // so deleting from the file does not disturb the loop.
        for (qsizetype k = (s == startSection ? startKey : 0); k < keys.size(); ++k) {
            const QString& key = keys[k];
            if (key.isEmpty() || key == QLatin1String("=")) {
                ini->DeleteKey(section, key);
                continue;
            }
            const QString newName = newNameOf(key);
            if (newName.isEmpty())
                continue;
            // The first renamed key decides whether the section's other keys carry the book
            // prefix; the steps below build their names from it.
            if (!renamed) {
                prefix = key.contains(kBook, Qt::CaseInsensitive) ? kBook : QString();
                renamed = true;
            }
            // The value must be read before the old key is deleted.
            const QString value = ini->ReadString(section, key, QString());
            ini->DeleteKey(section, key);
            ini->WriteString(section, newName, value);
        }
        if (!renamed)
            continue;

        // The split sizes have no counterpart in the new layout and are dropped.
        ini->DeleteKey(section, prefix + QLatin1String("DPSplitWidth"));
        ini->DeleteKey(section, prefix + QLatin1String("DPSplitHeight"));
        for (const auto& [key, value] : {std::pair{"RestoreSize", "0"}, {"State", "0"}, {"DPI", "96"}}) {
            // Fills in a default only where the key is missing or empty, so existing settings are
            // kept.
            if (ini->ReadString(section, prefix + QLatin1String(key), QString()).isEmpty())
                ini->WriteString(section, prefix + QLatin1String(key), QLatin1String(value));
        }
        // Panels docked left or right pass on their width, those at top or bottom their height. If
        // several sections name the same side, the last one written stays.
        const QString dockedTo = ini->ReadString(section, prefix + QLatin1String("DockedTo"), QString());
        const QString width = ini->ReadString(section, prefix + QLatin1String("ClientWidth"), QStringLiteral("100"));
        const QString height = ini->ReadString(section, prefix + QLatin1String("ClientHeight"), QStringLiteral("100"));
        if (dockedTo == QLatin1String("mdckLeft"))
            ini->WriteString(QStringLiteral("tlbx.mdckLeft"), QStringLiteral("MultiDockWidth"), width);
        else if (dockedTo == QLatin1String("mdckRight"))
            ini->WriteString(QStringLiteral("tlbx.mdckRight"), QStringLiteral("MultiDockWidth"), width);
        else if (dockedTo == QLatin1String("mdckTop"))
            ini->WriteString(QStringLiteral("tlbx.mdckTop"), QStringLiteral("MultiDockHeight"), height);
        else if (dockedTo == QLatin1String("mdckBottom"))
            ini->WriteString(QStringLiteral("tlbx.mdckBottom"), QStringLiteral("MultiDockHeight"), height);
    }
}

// Replaces placeholders with ready-made strings. Width, alignment and precision are read but have
// no effect, and a missing argument leaves nothing: "%s: %5d%%" with "a" and "7" gives "a: 7%".
// Inserted text is not scanned again, so a "%" in an argument is harmless.
QString FormatSafe(const QString& format, const QStringList& args)
{
    QString r;
    r.reserve(format.size() + 16);
    qsizetype next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        // A "%" as the last character has nothing to introduce and is copied.
        if (c != u'%' || i + 1 >= n) {
            r += c;
            continue;
        }
        if (format[i + 1] == u'%') {
            r += u'%';
            ++i;
            continue;
        }
        // %[index:][-][width][.precision](s|d|u)
        qsizetype j = i + 1;
        qsizetype index = -1;
        qsizetype k = j;
        while (k < n && format[k].isDigit() && format[k].unicode() < 128)
            ++k;
        // Digits are an argument index only when a colon follows; otherwise j stays put and they
        // are read again as the width.
        if (k > j && k < n && format[k] == u':') {
            bool ok = false;
            index = format.mid(j, k - j).toLongLong(&ok);
            if (!ok)
                index = std::numeric_limits<qsizetype>::max();
            j = k + 1;
        }
        if (j < n && format[j] == u'-')
            ++j;
        while (j < n && format[j].unicode() >= '0' && format[j].unicode() <= '9')
            ++j;
        if (j < n && format[j] == u'.') {
            ++j;
            while (j < n && format[j].unicode() >= '0' && format[j].unicode() <= '9')
                ++j;
        }
        const QChar kind = j < n ? format[j].toLower() : QChar();
        // Not a known placeholder: the "%" is kept as text and scanning goes on right behind it,
        // so the rest is copied as well.
        if (kind != u's' && kind != u'd' && kind != u'u') {
            r += c;
            continue;
        }
        // An explicit index also moves the running position. With arguments a, b, c, "%1:s %s
        // %0:s" gives "b c a".
        const qsizetype a = index >= 0 ? index : next;
        if (a >= 0 && a < args.size())
            r += args[a];
        // An absurd index (the largest there is) leaves the next one past
        // the arguments too, without overflowing.
        next = std::min(a, args.size()) + 1;
        // Leaves i on the kind letter, and the loop then steps over it.
        i = j;
    }
    return r;
}

}  // namespace GlobalUtils
