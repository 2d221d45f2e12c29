/*
 * Checks text and stream helpers against tables of inputs and expected results, from RTF and HTML
 * escaping through colours, UTF-8 handling and byte-order marks to link values and tags. Most
 * tests loop over a local array of cases and stream the input into the failure message, so a
 * failing row can be identified. Inputs are built with U and B, which keep surrogates, NULs and
 * leading marks intact on their way to the function under test. Where two functions undo each
 * other, one table drives both directions. Stream tests deliberately start from awkward states:
 * positioned at the end, closed, null, or shorter than claimed.
 */
#include "qvConst.h"
#include "qvExceptions.h"
#include "qvTestUtil.h"
#include "qvTextFormats.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPalette>
#include <QStringDecoder>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace GlobalUtils;

namespace {

// Spelled out: QString::fromUtf16 and fromUtf8 take a leading U+FEFF for a
// byte-order mark and drop it.
QString U(const char16_t* s) { return QStringView(s).toString(); }
QString FromUtf8(const QByteArray& b)
{
    // ConvertInitialBom passes a leading EF BB BF on as U+FEFF. With the default flags the decoder
    // would swallow it, and the comparison of the two TrimLeftZWNBSP variants would come out one
    // character short.
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return dec.decode(b);
}
// Stops at the first NUL. A hex escape also takes in every hex digit that follows it, so the
// tables split a literal, as in "\xA9" "cd", before text that starts with such a digit.
QByteArray B(const char* s) { return QByteArray(s); }
// Needed for data with NULs inside or at the end. The length counts bytes after escapes are
// resolved and leaves out the literal's own terminator: "a\0b\0" is 4.
QByteArray B(const char* s, qsizetype n) { return QByteArray(s, n); }

// A device that claims more bytes than it can deliver.
class TShortDevice : public QIODevice {
public:
    TShortDevice(QByteArray data, qint64 claimed) : FData(std::move(data)), FClaimed(claimed) {}
    // Reports the claim and not FData.size(). This mismatch is what leads a reader that trusts
    // size() into a short read.
    qint64 size() const override { return FClaimed; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        // FPos is the device's own cursor and moves only in this function. Seeking the QIODevice
        // back does not rewind the data, so a device serves for one pass from the start.
        const qint64 n = std::min<qint64>(max, FData.size() - FPos);
        // Checked before the copy, because a negative count cast to size_t would become huge. Once
        // the data is used up, -1 tells QIODevice that no more will come.
        if (n <= 0)
            return -1;
        std::memcpy(out, FData.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    // Pure virtual in QIODevice, so it has to exist for the class to be instantiated; every write
    // is reported as failed.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FClaimed;
    qint64 FPos = 0;
};

// ---------------------------------------------------------------------------
// RTF and HTML text

TEST(RTFEscape, EscapesAndUndoes)
{
    // C++ doubles each backslash again, so u"\\{" is the two characters \{ and its escaped form is
    // the four characters \\\{. Escaping the braces first and the backslashes in a later pass
    // would fail here: { would become \{ and then \\{.
    struct Case {
        const char16_t* plain;
        const char16_t* escaped;
    } const cases[] = {
        {u"", u""},
        {u"no specials", u"no specials"},
        {u"\\{", u"\\\\\\{"},
        {u"{a}", u"\\{a\\}"},
        {u"\\", u"\\\\"},
        {u"\\\\{", u"\\\\\\\\\\{"},
        {u"}\\par{", u"\\}\\\\par\\{"},
        {u"\U0001F600{\u05D0}", u"\U0001F600\\{\u05D0\\}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeRTFSpecialChars(U(c.plain)), U(c.escaped)) << U(c.plain).toStdString();
        EXPECT_EQ(UnEscapeRTFSpecialChars(U(c.escaped)), U(c.plain)) << U(c.escaped).toStdString();
    }
}

TEST(HTMLEscape, EscapesEachCharacterOnce)
{
    // The row "&lt;" pins the order of work: the ampersand must not be escaped after the other
    // characters, or the & of a freshly made &lt; would be escaped a second time. Single quotes
    // pass through in both directions.
    struct Case {
        const char* plain;
        const char* escaped;
    } const cases[] = {
        {"", ""},
        {"a<b & c", "a&lt;b &amp; c"},
        {"<a href=\"x\">", "&lt;a href=&quot;x&quot;&gt;"},
        {"&lt;", "&amp;lt;"},
        {"&&", "&amp;&amp;"},
        {"'single'", "'single'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeHTMLSpecialChars(c.plain), QString(c.escaped)) << c.plain;
        EXPECT_EQ(UnEscapeHTMLSpecialChars(c.escaped), QString(c.plain)) << c.escaped;
    }
}

TEST(HTMLEscape, UnEscapeLeavesOtherReferences)
{
    // Undoing is limited to the references the escaper produces, and matches their case: &AMP;
    // stays, as do named and numeric references from elsewhere.
    EXPECT_EQ(UnEscapeHTMLSpecialChars("&nbsp;&#65;&AMP;"), QString("&nbsp;&#65;&AMP;"));
    // &amp; must not be undone ahead of the rest. Otherwise &amp;quot; would first become &quot;
    // and then a quote character, and text that was escaped once would be unescaped twice.
    EXPECT_EQ(UnEscapeHTMLSpecialChars("&amp;quot;&quot;"), QString("&quot;\""));
}

TEST(ReplaceNR, EachBreakCharacterReplaced)
{
    // A CR LF pair is two break characters, not one line end, so "a\r\nb" with a space gives two
    // spaces. An empty replacement deletes the breaks.
    struct Case {
        const char* in;
        const char* repl;
        const char* out;
    } const cases[] = {
        {"a\r\nb", " ", "a  b"},
        {"a\nb\rc", "<br>", "a<br>b<br>c"},
        {"\r\n", "", ""},
        {"none", "x", "none"},
        {"", "x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceNR(c.in, c.repl), QString(c.out)) << c.in;
}

TEST(SanitizeRTFStream, DropsNulsAndBraceEscapes)
{
    // Backslashes pair up from the left, and a pair is kept as it stands; only a backslash left
    // over directly before a brace is dropped. A lone backslash at the end has nothing to escape
    // and is kept.
    struct Case {
        QByteArray in;
        QByteArray out;
    } const cases[] = {
        {B(""), B("")},
        {B("{\\rtf1 a}"), B("{\\rtf1 a}")},
        {B("a\0b\0", 4), B("ab")},
        {B("\\{x\\}"), B("{x}")},
        {B("\\\\\\{"), B("\\\\{")},  // escaped backslash, then an escaped brace
        {B("\\\\{"), B("\\\\{")},    // escaped backslash, then a group: stays a group
        {B("\\\0{", 3), B("{")},      // NULs are not part of the text: the backslash escapes the brace
        // cut off inside an escape
        {B("abc\\"), B("abc\\")},
        {B("\\"), B("\\")},
        {B("\0", 1), B("")},
        {B("\\\0", 2), B("\\")},
    };
    for (const auto& c : cases) {
        QBuffer ms;
        // QBuffer ignores setData while it is open, so the data has to be set before the call to
        // open.
        ms.setData(c.in);
        ASSERT_TRUE(ms.open(QIODevice::ReadWrite));
        // Starting at the end shows that the whole stream is processed wherever the caller left
        // the position.
        ms.seek(ms.size());
        SanitizeRTFStream(ms);
        EXPECT_EQ(ms.data(), c.out) << c.in.toHex().toStdString();
        EXPECT_EQ(ms.pos(), 0);
        // The result is written back into the same stream, so the stream has to shrink with it.
        // "\{x\}" goes from 5 bytes to 3, and without truncation the old last two bytes would
        // remain as a tail.
        EXPECT_EQ(ms.size(), c.out.size());
        EXPECT_EQ(ms.readAll(), c.out);
    }
}

TEST(CountMatchingRTFBraces, MissingClosings)
{
    // The expected numbers fit openings minus closings, not below 0, and at least 1 when the text
    // does not end in an unescaped closing. "{a}b" balances to 0 but ends in b, so it gives 1;
    // "{a} \r\n\t" gives 0 because trailing blanks are passed over. An odd run of backslashes
    // before a brace escapes it, an even run does not.
    struct Case {
        QByteArray in;
        int expected;
    } const cases[] = {
        {B("{{a}"), 1},
        {B("{a}"), 0},
        {B("{a} \r\n\t"), 0},
        {B("{a}b"), 1},
        {B(""), 1},
        {B(" \r\n"), 1},
        {B("{{{"), 3},
        {B("}}"), 0},       // more closings: only the last byte is looked at
        {B("{\\\\}"), 0},   // two backslashes: the brace counts
        {B("{\\}"), 1},     // one: escaped
        {B("{\\\\\\}"), 1}, // three: escaped
        {B("\\{a}"), 0},    // escaped opening, one closing
        {B("{a\0}", 4), 0},
        // truncated streams
        {B("{\\"), 1},
        {B("{\\\\"), 1},
        {B("\\"), 1},
        {B("{"), 1},
    };
    for (const auto& c : cases) {
        QBuffer ms;
        ms.setData(c.in);
        ASSERT_TRUE(ms.open(QIODevice::ReadOnly));
        // As with the sanitizer, the count may not depend on the incoming position; here the
        // device is also read-only, so counting must not write.
        ms.seek(ms.size());
        EXPECT_EQ(CountMatchingRTFBraces(ms, '{', '}'), c.expected) << c.in.toStdString();
        EXPECT_EQ(ms.pos(), 0);
    }
}

TEST(CountMatchingRTFBraces, OtherBytesAndClosedStream)
{
    QBuffer ms;
    ms.setData("<<a>");
    EXPECT_EQ(CountMatchingRTFBraces(ms, '<', '>'), 1);  // read although not open
    // The stream must come back closed, also because the setData calls below would be ignored on
    // an open QBuffer.
    EXPECT_FALSE(ms.isOpen());
    // With < and > as the pair, { is an ordinary byte. The pair balances, but the text does not
    // end in a closing, hence 1.
    ms.setData("<a>{");
    EXPECT_EQ(CountMatchingRTFBraces(ms, '<', '>'), 1);
    ms.setData("<a>");
    EXPECT_EQ(CountMatchingRTFBraces(ms, '<', '>'), 0);
}

// ---------------------------------------------------------------------------
// Colours

TEST(Colours, Clr2rgb)
{
    // The text is upper-case hex with red first and each channel padded to two digits: 0x0A gives
    // "0A", not "A".
    struct Case {
        TColor color;
        const char* text;
    } const cases[] = {
        {RGB(0, 0, 0), "#000000"},
        {RGB(0xFF, 0x80, 0x01), "#FF8001"},
        {RGB(0x0a, 0xbc, 0xde), "#0ABCDE"},
        {0x00FFFFFF, "#FFFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clr2rgb(c.color), QString(c.text));
    // The window colour depends on the running system, so the expected value is obtained through
    // ColorToRGB and is not a literal.
    const TColor window = ColorToRGB(clWindow);
    EXPECT_EQ(clr2rgb(clWindow), clr2rgb(window));
    EXPECT_EQ(GetHtmlColor(clr2rgb(clWindow)), window);
}

TEST(Colours, GetHtmlColor)
{
    // Names match in any ASCII case, and one leading # is optional before hex digits. Whatever
    // cannot be read yields black, so a caller cannot tell a failure from a real "#000000". "#fff"
    // is the number 0x000FFF, which gives channels 00, 0F and FF.
    struct Case {
        const char* text;
        TColor color;
    } const cases[] = {
        {"silver", RGB(0xC0, 0xC0, 0xC0)},
        {"SILVER", RGB(0xC0, 0xC0, 0xC0)},
        {"SiLvEr", RGB(0xC0, 0xC0, 0xC0)},
        {"white", RGB(255, 255, 255)},
        {"green", RGB(0, 0x80, 0)},
        {"Fuchsia", RGB(255, 0, 255)},
        {"navy", RGB(0, 0, 0x80)},
        {"teal", RGB(0, 0x80, 0x80)},
        {"olive", RGB(0x80, 0x80, 0)},
        {"#FF8000", RGB(0xFF, 0x80, 0x00)},
        {"#ff8000", RGB(0xFF, 0x80, 0x00)},
        {"1a2b3c", RGB(0x1A, 0x2B, 0x3C)},
        {"#fff", RGB(0x00, 0x0F, 0xFF)},       // read as a number, not CSS shorthand
        {"#12345678", RGB(0x34, 0x56, 0x78)},  // low 24 bits
        {"#123456789", RGB(0, 0, 0)},          // no 32-bit number
        {"##FF0000", RGB(0, 0, 0)},
        {"#GG0000", RGB(0, 0, 0)},
        {"orange", RGB(0, 0, 0)},
        {" #FF0000", RGB(0, 0, 0)},
        {"#", RGB(0, 0, 0)},
        {"", RGB(0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHtmlColor(c.text), c.color) << c.text;
    // A look-alike outside ASCII is no colour name.
    EXPECT_EQ(GetHtmlColor(U(u"\u017Filver")), RGB(0, 0, 0));
}

TEST(Colours, ShiftColorTowards)
{
    // Each channel moves by factor times its distance to the target: 200 towards 100 at 0.5 gives
    // 150, and 0 towards 100 gives 50. The factor is limited to 0..1, with NaN acting as 0, and
    // the result to 0..255, so targets of 400 and -50 end at 255 and 0.
    struct Case {
        TColor color;
        int r, g, b;
        double factor;
        TColor expected;
    } const cases[] = {
        {RGB(0, 0, 0), 255, 255, 255, 0.0, RGB(0, 0, 0)},
        {RGB(0, 0, 0), 255, 255, 255, 1.0, RGB(255, 255, 255)},
        {RGB(0, 100, 200), 100, 100, 100, 0.5, RGB(50, 100, 150)},
        {RGB(0, 0, 0), 5, 3, 1, 0.5, RGB(2, 2, 0)},  // 2.5, 1.5, 0.5: halves to even
        {RGB(10, 10, 10), 0, 0, 0, 2.0, RGB(0, 0, 0)},       // factor clamped to 1
        {RGB(10, 10, 10), 0, 0, 0, -1.0, RGB(10, 10, 10)},   // and to 0
        {RGB(10, 10, 10), 0, 0, 0, std::numeric_limits<double>::quiet_NaN(), RGB(10, 10, 10)},
        {RGB(250, 0, 0), 400, -50, 0, 1.0, RGB(255, 0, 0)},  // stays a channel
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShiftColorTowards(c.color, c.r, c.g, c.b, c.factor), c.expected) << c.factor;
    // Even with a factor of 0 the result is the resolved RGB value and not the system colour
    // constant that was passed in.
    EXPECT_EQ(ShiftColorTowards(clWindow, 0, 0, 0, 0.0), ColorToRGB(clWindow));
}

// ---------------------------------------------------------------------------
// Encodings

TEST(Encodings, IsUTF8notCodedToUnicodeBytes)
{
    // ASCII bytes, NUL included, are skipped until the first other byte, and the sequence starting
    // there decides. Pure ASCII is false, since there is nothing to decode. The second byte has
    // tighter limits after some leads: at least A0 after E0, at most 9F after ED, at least 90
    // after F0, at most 8F after F4. C3 A9 A9 fails on the surplus continuation byte, while C3 A9
    // FF passes.
    struct Case {
        QByteArray bytes;
        bool expected;
    } const cases[] = {
        {B("\xC3\xA9"), true},
        {B("\xC3"), false},
        {B("\xC0\x80"), false},
        {B("\xC1\xBF"), false},
        {B("\xED\xA0\x80"), false},  // a surrogate
        {B("\xED\x9F\xBF"), true},
        {B("plain ASCII"), false},
        {B(""), false},
        {B("ab\xC3\xA9" "cd"), true},
        {B("\xC3\xA9\xA9"), false},   // too many continuation bytes
        {B("\xC3" "A"), false},
        {B("\xC3\xA9\xFF"), true},    // the first sequence decides
        {B("\xE2\x82\xAC"), true},
        {B("\xE2\x82"), false},       // cut off
        {B("\xE0\x80\x80"), false},   // overlong
        {B("\xE0\xA0\x80"), true},
        {B("\xE0\xA0\x80\x80"), false},
        {B("\xEE\x80\x80"), true},
        {B("\xF0\x9F\x98\x80"), true},
        {B("\xF0\x8F\xBF\xBF"), false},
        {B("\xF0\x9F\x98"), false},   // cut off
        {B("\xF4\x8F\xBF\xBF"), true},
        {B("\xF4\x90\x80\x80"), false},  // above U+10FFFF
        {B("\xF5\x80\x80\x80"), false},
        {B("\x80"), false},
        {B("\xFF"), false},
        {B("a\0\xC3\xA9", 4), true},
    };
    // Failing bytes are printed as hex, because many of them are not valid text for the test log.
    for (const auto& c : cases)
        EXPECT_EQ(IsUTF8notCodedToUnicode(c.bytes), c.expected) << c.bytes.toHex().toStdString();
}

TEST(Encodings, UndecodedUTF8InText)
{
    // Text as it looks after UTF-8 bytes were read in the system code page.
    const auto misread = [](const QByteArray& utf8) { return StringToWideStringEx(utf8, 0); };
    const QString eacute = misread(B("caf\xC3\xA9"));
    // The rows below rely on C3 and A9 surviving a trip through the system code page. On a system
    // where they do not, the test stops here instead of reporting misleading failures further
    // down.
    ASSERT_EQ(UTF8encodeU(eacute), B("caf\xC3\xA9")) << "system code page does not hold the test bytes";

    // Detection and repair have separate expectations because they ask different things: the first
    // well-formed sequence is enough to look undecoded, but a repair needs the complete text to
    // decode. C3 A9 FF is therefore true and still unchanged.
    struct Case {
        QString text;
        bool undecoded;
        QString repaired;
    } const cases[] = {
        {eacute, true, U(u"caf\u00E9")},
        {QString("plain"), false, QString("plain")},
        {QString(), false, QString()},
        // Looks undecoded, but the rest does not decode: left alone.
        {misread(B("\xC3\xA9\xFF")), true, misread(B("\xC3\xA9\xFF"))},
        // Holds a character the system code page lacks: not 8-bit text.
        {eacute + U(u"\u05D0\U0001F600"), false, eacute + U(u"\u05D0\U0001F600")},
        // Already decoded text stays as it is.
        {U(u"caf\u00E9"), false, U(u"caf\u00E9")},
        // A byte-order mark read as 8-bit text comes back as U+FEFF.
        {misread(B("\xEF\xBB\xBF" "x")), true, U(u"\uFEFFx")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUTF8notCodedToUnicode(c.text), c.undecoded) << c.text.toStdString();
        EXPECT_EQ(toWideStringMaybeUTF8(c.text), c.repaired) << c.text.toStdString();
    }
}

TEST(Encodings, IsASCII)
{
    EXPECT_TRUE(IsASCII(B("")));
    // 7F is the highest ASCII value and NUL counts as ASCII too, so the limit lies exactly between
    // 7F and 80.
    EXPECT_TRUE(IsASCII(B("abc\x7F\0", 5)));
    EXPECT_FALSE(IsASCII(B("abc\x80")));
    EXPECT_FALSE(IsASCII(B("\xFF")));
    const char buf[] = "ab\xC3\xA9";
    EXPECT_TRUE(IsASCII(buf, 2));  // only the bytes given are read
    EXPECT_FALSE(IsASCII(buf, 3));
    // A null pointer or a negative length means there is nothing to read, which counts as ASCII
    // just like the empty array. The length of 10 must not lead to a read through the null
    // pointer.
    EXPECT_TRUE(IsASCII(nullptr, 10));
    EXPECT_TRUE(IsASCII(buf, -1));
}

TEST(Encodings, UTF8ToWideStringPos)
{
    const QByteArray s = B("a\xC3\xA9\xF0\x9F\x98\x80z");  // a, e-acute, U+1F600, z
    // bytePos is the number of bytes before the position, and the result is the number of UTF-16
    // units they decode to. Byte 7 lies after a (1 unit), e-acute (1) and the emoji (2, a
    // surrogate pair), which makes 4. Positions past the 8 bytes count as the end, negative ones
    // as the start.
    struct Case {
        int bytePos;
        int units;
    } const cases[] = {
        {0, 0}, {1, 1}, {3, 2}, {7, 4}, {8, 5}, {100, 5}, {-3, 0},
        {2, 2},  // cut inside e-acute: one replacement character
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8ToWideStringPos(s, c.bytePos), c.units) << c.bytePos;
    EXPECT_EQ(UTF8ToWideStringPos(QByteArray(), 5), 0);
    EXPECT_EQ(UTF8ToWideStringPos(B("\xEF\xBB\xBF" "ab"), 5), 3);  // a leading U+FEFF is a unit too
}

TEST(Encodings, RemoveUTFBOM)
{
    // Only a complete mark at the very start is removed; two of its three bytes, or a mark further
    // on, are content.
    struct ByteCase {
        QByteArray in;
        QByteArray out;
    } const byteCases[] = {
        {B("\xEF\xBB\xBF" "abc"), B("abc")},
        {B("\xEF\xBB\xBF"), B("")},
        {B("\xEF\xBB"), B("\xEF\xBB")},
        {B("\xEF\xBB" "a"), B("\xEF\xBB" "a")},
        {B("abc\xEF\xBB\xBF"), B("abc\xEF\xBB\xBF")},
        {B(""), B("")},
    };
    for (const auto& c : byteCases)
        EXPECT_EQ(RemoveUTFBOM(c.in), c.out) << c.in.toHex().toStdString();

    // In text, the mark sought is the three characters U+00EF U+00BB U+00BF, which is how EF BB BF
    // looks when each byte was read as one character.
    struct TextCase {
        const char16_t* in;
        const char16_t* out;
    } const textCases[] = {
        {u"\u00EF\u00BB\u00BFabc", u"abc"},
        {u"\u00EF\u00BB\u00BF", u""},
        {u"\u00EF\u00BB", u"\u00EF\u00BB"},
        {u"\uFEFFabc", u"\uFEFFabc"},  // a decoded mark is not this function's business
        {u"x\u00EF\u00BB\u00BF", u"x\u00EF\u00BB\u00BF"},
    };
    for (const auto& c : textCases)
        EXPECT_EQ(RemoveUTFBOM(U(c.in)), U(c.out));
}

TEST(Encodings, TrimLeftZWNBSP)
{
    // Leading spaces are replaced one for one, not removed, so the text keeps its length in
    // characters. Replacement ends at the first character that is not a space, and a tab is such a
    // character: "\t a" stays unchanged.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } const cases[] = {
        {u"   a", u"\uFEFF\uFEFF\uFEFFa"},
        {u"a  b ", u"a  b "},
        {u" ", u"\uFEFF"},
        {u"\t a", u"\t a"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimLeftZWNBSP(U(c.in)), U(c.out));

    struct ByteCase {
        QByteArray in;
        QByteArray out;
    } const byteCases[] = {
        {B("  a "), B("\xEF\xBB\xBF\xEF\xBB\xBF" "a ")},
        {B("a"), B("a")},
        {B(" "), B("\xEF\xBB\xBF")},
        {B(""), B("")},
    };
    for (const auto& c : byteCases) {
        // In bytes the text grows, since one space becomes three bytes: "  a " goes from 4 bytes
        // to 8.
        EXPECT_EQ(TrimLeftZWNBSP_UTF8(c.in), c.out);
        // Ties the two variants together: replacing in UTF-8 and then decoding must equal decoding
        // and then replacing.
        EXPECT_EQ(FromUtf8(TrimLeftZWNBSP_UTF8(c.in)), TrimLeftZWNBSP(FromUtf8(c.in)));
    }
}

// ---------------------------------------------------------------------------
// Strings and memory streams

TEST(Streams, UnicodeStringToRawByteString)
{
    // The raw bytes are UTF-16 with the low byte first: U+20AC gives AC 20, and U+1F600 gives its
    // surrogates D83D DE00 as 3D D8 00 DE.
    EXPECT_EQ(UnicodeStringToRawByteString(U(u"A\u20AC\U0001F600")), B("A\0\xAC\x20\x3D\xD8\x00\xDE", 8));
    EXPECT_EQ(UnicodeStringToRawByteString(QString()), QByteArray());
    // A string holding one NUL is not empty and gives two zero bytes.
    EXPECT_EQ(UnicodeStringToRawByteString(QString(QChar(0))), B("\0\0", 2));
}

TEST(Streams, StringToMemoryStream)
{
    // E9 alone is not valid UTF-8 and a NUL follows it, so both a text conversion and a C-string
    // copy would damage this input.
    const QByteArray bytes = B("{\\rtf1 \xE9\0}", 10);
    auto ms = StringToMemoryStream(bytes);
    ASSERT_TRUE(ms);
    EXPECT_TRUE(ms->isOpen());
    EXPECT_EQ(ms->pos(), 0);
    EXPECT_EQ(ms->readAll(), bytes);

    // The UTF-8 bytes are written without a byte-order mark in front.
    auto u8 = UTF8StringToMemoryStream(U(u"\u00E9\U0001F600"));
    EXPECT_EQ(u8->pos(), 0);
    EXPECT_EQ(u8->readAll(), B("\xC3\xA9\xF0\x9F\x98\x80"));

    EXPECT_EQ(StringToMemoryStream(QByteArray())->size(), 0);
}

TEST(Streams, MemoryStreamToString)
{
    // A leading UTF-8 or UTF-16 mark decides the encoding and is dropped; codePage counts only
    // when there is none. FE FF 00 61 is thus big-endian "a" even though 1252 was asked for.
    struct Case {
        QByteArray bytes;
        int codePage;
        QString text;
    } const cases[] = {
        {B(""), 65001, QString()},
        {B("caf\xC3\xA9"), 65001, U(u"caf\u00E9")},
        {B("\xEF\xBB\xBF" "caf\xC3\xA9"), 65001, U(u"caf\u00E9")},
        {B("\xEF\xBB\xBF" "caf\xC3\xA9"), 1252, U(u"caf\u00E9")},  // the mark wins
        {B("caf\xE9"), 1252, U(u"caf\u00E9")},
        {B("\xE1\xE2"), 1253, U(u"\u03B1\u03B2")},
        {B("\xFF\xFE" "a\0\x3D\xD8\x00\xDE", 8), 65001, U(u"a\U0001F600")},
        {B("\xFE\xFF\0a", 4), 1252, U(u"a")},
        {B("\xEF\xBB\xBF\xEF\xBB\xBF" "a"), 65001, U(u"\uFEFFa")},  // only the first mark goes
    };
    for (const auto& c : cases) {
        QBuffer ms;
        ms.setData(c.bytes);
        ASSERT_TRUE(ms.open(QIODevice::ReadOnly));
        ms.seek(ms.size());  // read from the start all the same
        EXPECT_EQ(MemoryStreamToString(&ms, c.codePage), c.text) << c.bytes.toHex().toStdString();
    }
    EXPECT_EQ(MemoryStreamToString(nullptr), QString());
    // Ten bytes are claimed and three arrive. This function then returns an empty string, not the
    // partial "abc", whereas the readers tested in ShortReadRaises throw in the same situation.
    TShortDevice shortDev(B("abc"), 10);
    ASSERT_TRUE(shortDev.open(QIODevice::ReadOnly));
    EXPECT_EQ(MemoryStreamToString(&shortDev), QString());  // does not raise
}

TEST(Streams, RawAndUTF8Readers)
{
    const QByteArray bytes = B("\xC3\xA9\0\xF0\x9F\x98\x80", 7);
    QBuffer ms;
    ms.setData(bytes);
    // Closed: opened for the read and closed again.
    EXPECT_EQ(MemoryStreamToRawByteString(&ms), bytes);
    EXPECT_FALSE(ms.isOpen());
    ASSERT_TRUE(ms.open(QIODevice::ReadOnly));
    // Position 3 lies behind e-acute and the NUL, yet both are expected in the result. The second
    // read below also gets everything, although the first has just run to the end.
    ms.seek(3);
    EXPECT_EQ(MemoryStreamToStringUTF8(&ms), U(u"\u00E9") + QChar(0) + U(u"\U0001F600"));
    EXPECT_EQ(MemoryStreamToRawByteString(&ms), bytes);
    ms.close();
    // Unlike MemoryStreamToString, this reader neither interprets nor strips a mark.
    ms.setData("\xEF\xBB\xBF" "a");
    EXPECT_EQ(MemoryStreamToStringUTF8(&ms), U(u"\uFEFFa"));  // all bytes are text

    // An empty stream and a null pointer give the same empty result; neither counts as a short
    // read.
    QBuffer empty;
    EXPECT_EQ(MemoryStreamToRawByteString(&empty), QByteArray());
    EXPECT_EQ(MemoryStreamToStringUTF8(&empty), QString());
    EXPECT_EQ(MemoryStreamToRawByteString(nullptr), QByteArray());
    EXPECT_EQ(MemoryStreamToStringUTF8(nullptr), QString());
}

TEST(Streams, ShortReadRaises)
{
    const QString expected = "Failed to read the expected number of bytes from the MemoryStream.";
    // Each reader gets a fresh device, because a TShortDevice is used up after one pass.
    for (const bool utf8 : {false, true}) {
        TShortDevice dev(B("abc"), 4);
        ASSERT_TRUE(dev.open(QIODevice::ReadOnly));
        try {
            if (utf8)
                MemoryStreamToStringUTF8(&dev);
            else
                MemoryStreamToRawByteString(&dev);
            // Reached only when the reader returned normally. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "no exception";
        } catch (const EQvException& e) {
            EXPECT_EQ(e.Message(), expected);
        }
    }
}

// ---------------------------------------------------------------------------
// Internal link values and tags

TEST(LinkValues, EncodeAndDecode)
{
    // Just five characters are encoded: % = & | and #. Spaces, +, slashes, ? and characters beyond
    // ASCII stay as they are. The percent sign has to be among the five: without it a literal
    // "%3D" would come back from decoding as "=".
    struct Case {
        const char16_t* value;
        const char16_t* encoded;
    } const cases[] = {
        {u"", u""},
        {u"Topic", u"Topic"},
        {u"a=b&c", u"a%3Db%26c"},
        {u"50%", u"50%25"},
        {u"%3D", u"%253D"},
        {u"%26%", u"%2526%25"},
        {u"x|y#z", u"x%7Cy%23z"},
        {u"?t=\u05D0&tid=1", u"?t%3D\u05D0%26tid%3D1"},
        {u"\U0001F600=\U0001F600", u"\U0001F600%3D\U0001F600"},
        {u"+ /\\ %%", u"+ /\\ %25%25"},
    };
    for (const auto& c : cases) {
        const QString v = U(c.value);
        EXPECT_EQ(EncodeUrlValW_QV(v), U(c.encoded)) << v.toStdString();
        EXPECT_EQ(DecodeUrlValW_QV(U(c.encoded)), v) << v.toStdString();
    }
}

TEST(LinkValues, EveryCharacterRoundTrips)
{
    // Starts at 1 and adds NUL separately at the end, since a NUL cannot be passed through U,
    // which stops at the terminator.
    QString all;
    for (char16_t u = 1; u < 0x100; ++u)
        all += QChar(u);
    all += U(u"\u05D0\u4E2D\U0001F600\U0010FFFF\uFEFF");
    all += QChar(0);
    const QString enc = EncodeUrlValW_QV(all);
    // The list checked below leaves out %, which does stand in encoded values as the start of each
    // escape.
    EXPECT_EQ(DecodeUrlValW_QV(enc), all);
    // What splits a link or a tag list never stands in an encoded value.
    for (const QChar c : {QChar(u'='), QChar(u'&'), QChar(u'#'), QChar(u'|')})
        EXPECT_FALSE(enc.contains(c)) << int(c.unicode());
    // And an encoded value read back out of a tag list is whole again.
    EXPECT_EQ(DecodeUrlValW_QV(ExtractTagFromUrl("_T_" + enc + "|_N_1", "_T_")), all);
}

TEST(LinkValues, DecodeKeepsOtherEscapes)
{
    // Hex digits are accepted in either case, but escapes the encoder does not produce are kept,
    // so %20 and %41 are not decoded. In "%%3D" the first % starts no known escape and is copied,
    // then %3D is read, which gives "%=".
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"a%3db%26c", "a=b&c"},
        {"%20%41", "%20%41"},
        {"50%", "50%"},
        {"%3", "%3"},
        {"%%3D", "%="},
        {"%G1", "%G1"},
        {"%7c%23", "|#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeUrlValW_QV(c.in), QString(c.out)) << c.in;
}

TEST(Tags, ExtractTagValue)
{
    // Blanks around = are skipped, and either quote character may enclose a value, with the other
    // kind allowed inside. A quote that is never closed belongs to the value. Trimming applies to
    // quoted values too and also removes control characters. Looking up l in "lemma=x l=y" stops
    // at the first letter of lemma and takes what follows the next =, so it gives "x ". The two
    // emoji share their high surrogate, so both units must be compared.
    struct Case {
        const char16_t* text;
        const char16_t* name;
        bool trim;
        const char16_t* value;
    } const cases[] = {
        {u"font color=\"dark red\" size=2", u"color", true, u"dark red"},
        {u"font color=red size=2", u"color", false, u"red "},
        {u"font color=red size=2", u"color", true, u"red"},
        {u"font size=2", u"size", false, u"2"},
        {u"a b='x y' c", u"b", false, u"x y"},
        {u"a b = \t \"q\"", u"b", false, u"q"},
        {u"a b=\"unclosed value", u"b", false, u"\"unclosed value"},
        {u"a b=\"it's\"", u"b", false, u"it's"},
        {u"a b='say \"hi\"'", u"b", false, u"say \"hi\""},
        {u"a b=\" padded \"", u"b", true, u"padded"},
        {u"a b=\" padded \"", u"b", false, u" padded "},
        {u"a b=\"\"", u"b", false, u""},
        {u"a b=\"", u"b", false, u"\""},
        {u"a b=", u"b", false, u""},
        {u"a b=  ", u"b", false, u""},
        {u"a b", u"b", false, u""},
        {u"lemma=x l=y", u"l", false, u"x "},  // may lie inside a longer word
        {u"L=x", u"l", false, u""},            // case counts
        {u"c=1", u"", false, u""},
        {u"", u"c", false, u""},
        {u"a b=x\u0001", u"b", true, u"x"},
        // Names and values outside any 8-bit code page compare exactly.
        {u"\u03BC=1 \u03BB=2", u"\u03BB", true, u"2"},
        {u"\u05D0=\"\U0001F600 \u05D1\"", u"\u05D0", true, u"\U0001F600 \u05D1"},
        {u"\U0001F601=a \U0001F600=b", u"\U0001F600", true, u"b"},
    };
    for (const auto& c : cases) {
        const QString text = U(c.text);
        EXPECT_EQ(extractTagValue(text, U(c.name), c.trim), U(c.value)) << text.toStdString();
        // extractTagValueW has no trim parameter and is expected to trim, so only the rows with
        // trim set apply to it.
        if (c.trim) {
            EXPECT_EQ(extractTagValueW(text, U(c.name)), U(c.value)) << text.toStdString();
        }
    }
}

TEST(Tags, ExtractTagFromUrl)
{
    // The value runs from behind the first occurrence of the tag to the next | or the end of the
    // text. Later duplicates are ignored, case counts, and an empty tag finds nothing.
    struct Case {
        const char16_t* text;
        const char16_t* tag;
        const char16_t* value;
    } const cases[] = {
        {u"_STRONG_G25|_MORPH_V-PAI-3S|", u"_STRONG_", u"G25"},
        {u"_STRONG_G25|_MORPH_V-PAI-3S", u"_MORPH_", u"V-PAI-3S"},
        {u"_STRONG_G25|_STRONG_G26", u"_STRONG_", u"G25"},
        {u"_STRONG_|x", u"_STRONG_", u""},
        {u"_STRONG_G25", u"_STRONG2_", u""},
        {u"_strong_G25", u"_STRONG_", u""},
        {u"qv://bk?t=Grace|", u"?t=", u"Grace"},
        {u"", u"_A_", u""},
        {u"_A_x", u"", u""},
        {u"_\u05D0_\U0001F600|", u"_\u05D0_", u"\U0001F600"},
        {u"_?_no|_\u05D0_yes", u"_\u05D0_", u"yes"},  // no "?" stand-in for the Hebrew letter
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractTagFromUrl(U(c.text), U(c.tag)), U(c.value)) << U(c.text).toStdString();
}

TEST(Tags, ExtractTagFromUrlPos)
{
    const QString text = "_S_a|_S_bc|_S_d";  // length 15
    // Positions count from 1. From 2 the tag at 1 is missed and the one at 6 is found, with value
    // "bc" and the bar at 11. For the last value endPos is 16, one past the end. Without a match,
    // or with a start outside the text, the value is empty and endPos is 1.
    struct Case {
        int start;
        const char* value;
        int endPos;
    } const cases[] = {
        {1, "a", 5},
        {2, "bc", 11},
        {6, "bc", 11},
        {7, "d", 16},
        {14, "", 1},
        {0, "", 1},
        {100, "", 1},
    };
    for (const auto& c : cases) {
        // A value the function does not return, so a path that leaves endPos unset shows up as a
        // failure.
        int endPos = -7;
        EXPECT_EQ(ExtractTagFromUrlPos(text, "_S_", endPos, c.start), QString(c.value)) << c.start;
        EXPECT_EQ(endPos, c.endPos) << c.start;
    }
    int endPos = -7;
    // Without a start argument the search covers the text from its beginning, and a tag that is
    // not found still sets endPos.
    EXPECT_EQ(ExtractTagFromUrlPos(text, "_X_", endPos), QString());
    EXPECT_EQ(endPos, 1);
}

TEST(Tags, TagDataKeepsItsFields)
{
    // Pins the argument order of value, pos1, pos2, typ: the two positions are both plain numbers,
    // so swapping them would go unnoticed by the compiler.
    const TTagData t(U(u"#FF0000"), 3, 9, ttBackColor);
    EXPECT_EQ(t.value, QString("#FF0000"));
    EXPECT_EQ(t.typ, ttBackColor);
    EXPECT_EQ(t.pos1, 3);
    EXPECT_EQ(t.pos2, 9);
    const TTagData d;
    EXPECT_EQ(d.typ, ttUnknown);
    EXPECT_TRUE(d.value.isEmpty());
    EXPECT_EQ(d.pos1, 0);
    EXPECT_EQ(d.pos2, 0);
    // Comparison goes by content: the separately built object in the next check equals t, while a
    // default-constructed one does not.
    EXPECT_NE(t, d);
    EXPECT_EQ(t, TTagData(QString("#FF0000"), 3, 9, ttBackColor));
}

}  // namespace
