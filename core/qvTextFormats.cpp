#include "qvTextFormats.h"

#include "qvConst.h"
#include "qvExceptions.h"

#include <QBuffer>
#include <QStringDecoder>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace GlobalUtils {

namespace {

constexpr int kCpUtf8 = 65001;

// Every occurrence, left to right, but only when there is one to replace.
QString ReplaceAll(QString s, QStringView what, QStringView with)
{
    if (s.contains(what))
        s.replace(what.toString(), with.toString());
    return s;
}

// Opens a closed device for reading for the time of one read, and puts it
// back as it was.
class TReadSession {
public:
    explicit TReadSession(QIODevice& dev) : FDev(dev), FOpened(false)
    {
        if (!dev.isOpen())
            FOpened = dev.open(QIODevice::ReadOnly);
    }
    ~TReadSession()
    {
        if (FOpened)
            FDev.close();
    }
    TReadSession(const TReadSession&) = delete;
    TReadSession& operator=(const TReadSession&) = delete;
    bool Readable() const { return FDev.isReadable(); }

private:
    QIODevice& FDev;
    bool FOpened;
};

// All bytes of the device from its start; false when fewer than its size
// could be read.
bool ReadWhole(QIODevice& dev, QByteArray& out)
{
    out.clear();
    const qint64 size = dev.size();
    if (size <= 0)
        return true;
    TReadSession session(dev);
    if (!session.Readable())
        return false;
    if (!dev.isSequential() && !dev.seek(0))
        return false;
    if (size > qint64(std::numeric_limits<qsizetype>::max()))
        return false;
    out.resize(qsizetype(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = dev.read(out.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got != size) {
        out.clear();
        return false;
    }
    return true;
}

[[noreturn]] void RaiseShortRead()
{
    throw EQvException(QStringLiteral("Failed to read the expected number of bytes from the MemoryStream."));
}

// UTF-8 decoded as it is: a leading EF BB BF stays U+FEFF, as any other
// character would (QString::fromUtf8 would swallow it).
QString DecodeUtf8(QByteArrayView bytes, bool* error = nullptr)
{
    QStringDecoder dec(QStringConverter::Utf8,
                       QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString out = dec.decode(bytes);
    if (error)
        *error = dec.hasError();
    return out;
}

bool IsContinuation(uchar b) { return b >= 0x80 && b <= 0xBF; }

// The text in the system ANSI code page, but only when that code page holds
// every character of it; a lossy conversion is no answer.
bool AnsiBytesOf(const QString& s, QByteArray& bytes)
{
    bytes = UTF8encodeU(s);
    return StringToWideStringEx(bytes, 0) == s;
}

// Blanks and control characters, as the trimming of tag values removes them.
bool IsTrimmed(QChar c) { return c.unicode() <= 0x20; }

QString TrimBlanksAndControls(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsTrimmed(s[b]))
        ++b;
    while (e > b && IsTrimmed(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool IsQuote(QChar c) { return c == u'"' || c == u'\''; }

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// RTF and HTML text

QString EscapeRTFSpecialChars(const QString& s)
{
    QString r = ReplaceAll(s, u"\\", u"\\\\");
    r = ReplaceAll(r, u"{", u"\\{");
    return ReplaceAll(r, u"}", u"\\}");
}

QString UnEscapeRTFSpecialChars(const QString& s)
{
    QString r = ReplaceAll(s, u"\\\\", u"\\");
    r = ReplaceAll(r, u"\\{", u"{");
    return ReplaceAll(r, u"\\}", u"}");
}

QString EscapeHTMLSpecialChars(const QString& s)
{
    // The ampersand first, so the references made below are not escaped again.
    QString r = ReplaceAll(s, u"&", u"&amp;");
    r = ReplaceAll(r, u"<", u"&lt;");
    r = ReplaceAll(r, u">", u"&gt;");
    return ReplaceAll(r, u"\"", u"&quot;");
}

QString UnEscapeHTMLSpecialChars(const QString& s)
{
    // The ampersand last, so "&amp;lt;" becomes "&lt;" and not "<".
    QString r = ReplaceAll(s, u"&lt;", u"<");
    r = ReplaceAll(r, u"&gt;", u">");
    r = ReplaceAll(r, u"&quot;", u"\"");
    return ReplaceAll(r, u"&amp;", u"&");
}

QString ReplaceNR(const QString& s, const QString& replacement)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == u'\r' || c == u'\n')
            out += replacement;
        else
            out += c;
    }
    return out;
}

// A brace is escaped when an odd run of backslashes stands before it; only
// then is the last backslash of the run dropped. With an even run the
// backslashes are escaped backslashes and the brace opens or closes a group,
// which must stay so.
void SanitizeRTFStream(QBuffer& ms)
{
    QByteArray& data = ms.buffer();
    const qsizetype n = data.size();
    qsizetype w = 0;  // write index, never ahead of the read index
    qsizetype run = 0;  // backslashes written directly before w
    for (qsizetype r = 0; r < n; ++r) {
        const char b = data[r];
        if (b == '\0')
            continue;
        if ((b == '{' || b == '}') && run % 2 == 1) {
            assert(w > 0 && data[w - 1] == '\\');
            data[w - 1] = b;
            run = 0;
            continue;
        }
        run = b == '\\' ? run + 1 : 0;
        data[w++] = b;
    }
    data.truncate(w);
    if (ms.isOpen())
        ms.seek(0);
}

int CountMatchingRTFBraces(QIODevice& stream, char openByte, char closeByte)
{
    QByteArray data;
    ReadWhole(stream, data);  // a stream that cannot be read counts as empty
    if (stream.isOpen() && !stream.isSequential())
        stream.seek(0);

    qint64 openings = 0;
    qint64 closings = 0;
    qsizetype run = 0;  // backslashes directly before the current byte
    for (const char b : std::as_const(data)) {
        const bool escaped = run % 2 == 1;
        if (b == openByte && !escaped)
            ++openings;
        else if (b == closeByte && !escaped)
            ++closings;
        run = b == '\\' ? run + 1 : 0;
    }
    if (openings > closings)
        return int(std::min<qint64>(openings - closings, std::numeric_limits<int>::max()));

    for (qsizetype i = data.size() - 1; i >= 0; --i) {
        const char b = data[i];
        if (b == '\t' || b == '\n' || b == '\r' || b == ' ')
            continue;
        return b == closeByte ? 0 : 1;
    }
    return 1;
}

void AppendMissingRTFBraces(QByteArray& rtf)
{
    QBuffer buf(&rtf);
    buf.open(QIODevice::ReadOnly);
    const int missing = CountMatchingRTFBraces(buf, '{', '}');
    buf.close();
    if (missing > 0)
        rtf += QByteArray(missing, '}');
}

// ---------------------------------------------------------------------------
// Colours

QString clr2rgb(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(rgb), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(rgb), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(rgb), 2, 16, QLatin1Char('0'))
        .toUpper();
}

TColor GetHtmlColor(const QString& s)
{
    struct Named {
        const char16_t* name;
        uint32_t rrggbb;
    };
    static constexpr Named kNames[] = {
        {u"white", 0xFFFFFF}, {u"black", 0x000000}, {u"red", 0xFF0000},    {u"green", 0x008000},
        {u"blue", 0x0000FF},  {u"aqua", 0x00FFFF},  {u"fuchsia", 0xFF00FF}, {u"gray", 0x808080},
        {u"lime", 0x00FF00},  {u"maroon", 0x800000}, {u"navy", 0x000080},  {u"olive", 0x808000},
        {u"purple", 0x800080}, {u"silver", 0xC0C0C0}, {u"teal", 0x008080}, {u"yellow", 0xFFFF00},
    };
    const auto toColor = [](uint32_t v) { return RGB(int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF); };

    for (const Named& c : kNames)
        if (StrSameIU(s, QString::fromUtf16(c.name)))
            return toColor(c.rrggbb);

    QStringView digits(s);
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    // A number must fit 32 bits; of that only the low 24 bits are a colour.
    if (digits.isEmpty() || digits.size() > 8)
        return RGB(0, 0, 0);
    uint32_t v = 0;
    for (const QChar c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0)
            return RGB(0, 0, 0);
        v = (v << 4) | uint32_t(d);
    }
    return toColor(v);
}

TColor ShiftColorTowards(TColor color, int targetRed, int targetGreen, int targetBlue, double factor)
{
    if (!(factor > 0.0))  // NaN too
        factor = 0.0;
    factor = std::min(factor, 1.0);
    const TColor rgb = ColorToRGB(color);
    const auto shift = [factor](int channel, int target) {
        const double v = std::nearbyint(channel + (target - channel) * factor);
        return int(std::clamp(v, 0.0, 255.0));
    };
    return RGB(shift(GetRValue(rgb), targetRed), shift(GetGValue(rgb), targetGreen),
               shift(GetBValue(rgb), targetBlue));
}

// ---------------------------------------------------------------------------
// Encodings and byte-order marks

bool IsUTF8notCodedToUnicode(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const uchar lead = uchar(bytes[i]);
        if (lead < 0x80)
            continue;
        if (lead <= 0xC1 || lead >= 0xF5)
            return false;

        // Continuation bytes the lead needs, and the range of the first one
        // (narrowed for E0, ED, F0 and F4 to exclude overlong forms,
        // surrogates and code points above U+10FFFF).
        int need = 0;
        uchar lo = 0x80;
        uchar hi = 0xBF;
        if (lead <= 0xDF)
            need = 1;
        else if (lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0)
                lo = 0xA0;
            else if (lead == 0xED)
                hi = 0x9F;
        } else {
            need = 3;
            if (lead == 0xF0)
                lo = 0x90;
            else if (lead == 0xF4)
                hi = 0x8F;
        }
        if (i + 1 >= n)
            return false;
        const uchar second = uchar(bytes[i + 1]);
        if (second < lo || second > hi)
            return false;
        qsizetype j = i + 1;
        while (j < n && IsContinuation(uchar(bytes[j])))
            ++j;
        // The first multi-byte sequence decides.
        return j - i - 1 == need;
    }
    return false;
}

bool IsUTF8notCodedToUnicode(const QString& s)
{
    QByteArray bytes;
    return AnsiBytesOf(s, bytes) && IsUTF8notCodedToUnicode(bytes);
}

QString toWideStringMaybeUTF8(const QString& s)
{
    QByteArray bytes;
    if (!AnsiBytesOf(s, bytes) || !IsUTF8notCodedToUnicode(bytes))
        return s;
    bool error = false;
    const QString decoded = DecodeUtf8(bytes, &error);
    return error ? s : decoded;
}

bool IsASCII(const QByteArray& s) { return IsASCII(s.constData(), s.size()); }

bool IsASCII(const char* buffer, qsizetype length)
{
    if (buffer == nullptr || length <= 0)
        return true;
    return std::all_of(buffer, buffer + length, [](char c) { return uchar(c) < 0x80; });
}

int UTF8ToWideStringPos(const QByteArray& utf8, int bytePos)
{
    const qsizetype n = std::clamp<qsizetype>(bytePos, 0, utf8.size());
    return int(DecodeUtf8(QByteArrayView(utf8).first(n)).size());
}

QByteArray RemoveUTFBOM(const QByteArray& s)
{
    if (s.size() > 2 && s.startsWith("\xEF\xBB\xBF"))
        return s.mid(3);
    return s;
}

QString RemoveUTFBOM(const QString& s)
{
    static constexpr char16_t kReadAs1252[] = u"\u00EF\u00BB\u00BF";
    if (s.size() > 2 && s.startsWith(QStringView(kReadAs1252)))
        return s.mid(3);
    return s;
}

QString TrimLeftZWNBSP(const QString& s)
{
    qsizetype k = 0;
    while (k < s.size() && s[k] == u' ')
        ++k;
    if (k == 0)
        return s;
    return QString(k, QChar(0xFEFF)) + s.mid(k);
}

QByteArray TrimLeftZWNBSP_UTF8(const QByteArray& s)
{
    qsizetype k = 0;
    while (k < s.size() && s[k] == ' ')
        ++k;
    if (k == 0)
        return s;
    QByteArray out;
    out.reserve(k * 3 + s.size() - k);
    for (qsizetype i = 0; i < k; ++i)
        out += "\xEF\xBB\xBF";
    out += QByteArrayView(s).sliced(k);
    return out;
}

// ---------------------------------------------------------------------------
// Strings and memory streams

QByteArray UnicodeStringToRawByteString(const QString& s)
{
    QByteArray out(s.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        out[2 * i] = char(u & 0xFF);
        out[2 * i + 1] = char(u >> 8);
    }
    return out;
}

std::unique_ptr<QBuffer> StringToMemoryStream(const QByteArray& s)
{
    auto ms = std::make_unique<QBuffer>();
    ms->setData(s);
    ms->open(QIODevice::ReadWrite);
    return ms;
}

std::unique_ptr<QBuffer> UTF8StringToMemoryStream(const QString& s) { return StringToMemoryStream(s.toUtf8()); }

QString MemoryStreamToString(QIODevice* stream, int CodePage)
{
    if (stream == nullptr)
        return {};
    QByteArray data;
    if (!ReadWhole(*stream, data) || data.isEmpty())
        return {};

    // The mark that chose the encoding is dropped; anything after it is text.
    const auto decodeAs = [&data](QStringConverter::Encoding enc, qsizetype bomLen) {
        QStringDecoder dec(enc, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return QString(dec.decode(QByteArrayView(data).sliced(bomLen)));
    };
    if (data.startsWith("\xEF\xBB\xBF"))
        return decodeAs(QStringConverter::Utf8, 3);
    if (data.startsWith("\xFF\xFE"))
        return decodeAs(QStringConverter::Utf16LE, 2);
    if (data.startsWith("\xFE\xFF"))
        return decodeAs(QStringConverter::Utf16BE, 2);
    if (CodePage == kCpUtf8)
        return decodeAs(QStringConverter::Utf8, 0);
    return StringToWideStringEx(data, CodePage);
}

QString MemoryStreamToStringUTF8(QIODevice* stream)
{
    return DecodeUtf8(MemoryStreamToRawByteString(stream));
}

QByteArray MemoryStreamToRawByteString(QIODevice* stream)
{
    if (stream == nullptr)
        return {};
    QByteArray data;
    if (!ReadWhole(*stream, data))
        RaiseShortRead();
    return data;
}

// ---------------------------------------------------------------------------
// Internal link values and tags

// "%" is escaped too, and decoding is one pass over the text: otherwise a
// value holding "%3D" or "%26" would come back as "=" or "&". "#" ends the
// parameters of a link and "|" separates the tags of an item, so neither may
// stand in a value as it is.
QString EncodeUrlValW_QV(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'%': out += u"%25"; break;
        case u'=': out += u"%3D"; break;
        case u'&': out += u"%26"; break;
        case u'#': out += u"%23"; break;
        case u'|': out += u"%7C"; break;
        default: out += c;
        }
    }
    return out;
}

QString DecodeUrlValW_QV(const QString& value)
{
    if (!value.contains(u'%'))
        return value;
    QString out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (value[i] == u'%' && i + 2 < n) {
            const int hi = HexDigitValue(value[i + 1]);
            const int lo = HexDigitValue(value[i + 2]);
            const int code = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
            if (code == '%' || code == '=' || code == '&' || code == '#' || code == '|') {
                out += QChar(code);
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

QString extractTagValue(const QString& text, const QString& name, bool trim)
{
    if (name.isEmpty())
        return {};
    const qsizetype at = text.indexOf(name, 0, Qt::CaseSensitive);
    if (at < 0)
        return {};
    const qsizetype eq = text.indexOf(u'=', at + name.size());
    if (eq < 0)
        return {};
    const qsizetype n = text.size();
    qsizetype b = eq + 1;
    while (b < n && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    if (b >= n)
        return {};

    qsizetype e = n;  // one past the value's last character
    if (IsQuote(text[b])) {
        const qsizetype close = text.indexOf(text[b], b + 1);
        if (close >= 0)
            e = close + 1;
    } else {
        for (qsizetype i = b; i < n; ++i) {
            if (text[i] == u' ' || text[i] == u'\t') {
                e = i + 1;
                break;
            }
        }
    }
    QString value = text.mid(b, e - b);
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return trim ? TrimBlanksAndControls(value) : value;
}

QString extractTagValueW(const QString& text, const QString& name) { return extractTagValue(text, name, true); }

QString ExtractTagFromUrl(const QString& text, const QString& tag)
{
    int endPos = 0;
    return ExtractTagFromUrlPos(text, tag, endPos, 1);
}

QString ExtractTagFromUrlPos(const QString& text, const QString& tag, int& endPos, int startPos)
{
    endPos = 1;
    const int at = StrPosU(tag, text, startPos);
    if (at == 0)
        return {};
    const qsizetype from = qsizetype(at) - 1 + tag.size();
    qsizetype bar = text.indexOf(u'|', from);
    if (bar < 0)
        bar = text.size();
    endPos = int(bar + 1);
    return text.mid(from, bar - from);
}

}  // namespace GlobalUtils
