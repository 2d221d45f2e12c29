#pragma once
// The text-format layer below the renderer and the views: RTF and HTML
// escapes, checks and repairs of RTF byte streams, HTML colours, UTF-8 that
// was read as 8-bit text, byte-order marks, strings to and from memory
// streams, the escaping of values inside internal ("qv://") link parameters,
// and attribute values and "|"-separated tags read out of markup.
//
// The conventions of qvConst.h hold here too (UTF-16 QStrings, 8-bit strings
// as QByteArrays, 1-based positions, neutral answers instead of exceptions).
// Besides:
//  - a "memory stream" is a QBuffer; the readers take any random-access
//    QIODevice, so a device that delivers fewer bytes than it claims can be
//    handed in;
//  - tag and attribute values are searched and cut out of the UTF-16 text as
//    it is. They never go through an 8-bit code page, which would turn every
//    character the code page lacks into "?" and make different values equal;
//  - byte-stream routines index only inside the bytes they were given, so a
//    stream cut off after a backslash or in the middle of a sequence is safe.
//
// Everything is stateless and may be called from any thread, except where a
// system colour is resolved (that reads the application palette).

#include "qvColors.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

// Kind of one formatting tag of a verse text.
enum TTagType { ttUnknown, ttUnderline, ttBackColor, ttForeColor, ttBold, ttItalic };

// One formatting tag found in a text: its value (for example a colour), its
// kind, and the range it covers. The highlight store and the tag inserter keep
// them in lists they own.
struct TTagData {
    QString value;
    TTagType typ = ttUnknown;
    int pos1 = 0;
    int pos2 = 0;

    TTagData() = default;
    TTagData(QString value_, int pos1_, int pos2_, TTagType typ_)
        : value(std::move(value_)), typ(typ_), pos1(pos1_), pos2(pos2_)
    {
    }

    friend bool operator==(const TTagData&, const TTagData&) = default;
};

namespace GlobalUtils {

// ---- RTF and HTML text ----

// "\" -> "\\", then "{" -> "\{" and "}" -> "\}".
QString EscapeRTFSpecialChars(const QString& s);
// "\\" -> "\", then "\{" -> "{" and "\}" -> "}"; undoes EscapeRTFSpecialChars.
QString UnEscapeRTFSpecialChars(const QString& s);
// "&" -> "&amp;", then "<", ">" and the double quote as "&lt;", "&gt;", "&quot;".
QString EscapeHTMLSpecialChars(const QString& s);
// "&lt;", "&gt;", "&quot;" back to their characters, "&amp;" last.
QString UnEscapeHTMLSpecialChars(const QString& s);
// Every CR and every LF replaced by the replacement (CR LF gives it twice).
QString ReplaceNR(const QString& s, const QString& replacement);

// Drops NUL bytes and the backslash that escapes a brace (a brace after an
// odd run of backslashes loses the last of them); the buffer is cut to the
// new length and left at position 0.
void SanitizeRTFStream(QBuffer& ms);
// How many closing bytes the RTF stream lacks: openings - closings when more
// groups are opened than closed, else 1 when the last byte that is no blank,
// tab, CR or LF is not the closing byte (or there is none), else 0. A byte
// after an odd run of backslashes is escaped and does not count. The whole
// stream is read from its start; it is left at position 0.
int CountMatchingRTFBraces(QIODevice& stream, char openByte, char closeByte);
// Appends to rtf as many "}" as CountMatchingRTFBraces finds missing.
void AppendMissingRTFBraces(QByteArray& rtf);

// ---- Colours ----

// "#RRGGBB" in upper-case hexadecimal, system colours resolved.
QString clr2rgb(TColor color);
// One of the 16 HTML 4 colour names (any case), or a hexadecimal number
// rrggbb with one optional leading "#"; black for anything else.
TColor GetHtmlColor(const QString& s);
// Each channel moved by factor (clamped to 0..1) of the way to the target,
// rounded half to even; system colours resolved.
TColor ShiftColorTowards(TColor color, int targetRed, int targetGreen, int targetBlue, double factor);

// ---- Encodings and byte-order marks ----

// True when the bytes hold UTF-8 that was never decoded: the first byte
// above 0x7F starts a well-formed multi-byte sequence (RFC 3629 ranges) that
// is followed by no further continuation byte. Pure ASCII is false.
bool IsUTF8notCodedToUnicode(const QByteArray& bytes);
// The same over the text's bytes in the system ANSI code page. A text holding
// a character that code page lacks was not read as 8-bit text: false.
bool IsUTF8notCodedToUnicode(const QString& s);
// The text's ANSI bytes decoded as UTF-8 when they test as undecoded UTF-8
// and decode without error; otherwise the text unchanged.
QString toWideStringMaybeUTF8(const QString& s);
// True when no byte is 0x80 or above (an empty text too).
bool IsASCII(const QByteArray& s);
bool IsASCII(const char* buffer, qsizetype length);
// The number of UTF-16 code units the first bytePos bytes decode to
// (bytePos clamped to the text; a sequence cut by it counts as one unit).
int UTF8ToWideStringPos(const QByteArray& utf8, int bytePos);
// Drops a leading EF BB BF from a text of more than 2 bytes.
QByteArray RemoveUTFBOM(const QByteArray& s);
// Drops a leading U+00EF U+00BB U+00BF (a UTF-8 byte-order mark read as
// Windows-1252) from a text of more than 2 characters.
QString RemoveUTFBOM(const QString& s);
// Each leading blank becomes U+FEFF, so that the count survives the trimming
// of RTF and rich-text import.
QString TrimLeftZWNBSP(const QString& s);
// The same over UTF-8 bytes: each leading blank becomes EF BB BF (U+FEFF).
QByteArray TrimLeftZWNBSP_UTF8(const QByteArray& s);

// ---- Strings and memory streams ----

// The UTF-16 code units as little-endian byte pairs, no terminator.
QByteArray UnicodeStringToRawByteString(const QString& s);
// A new buffer, open for reading and writing at position 0, holding the bytes.
std::unique_ptr<QBuffer> StringToMemoryStream(const QByteArray& s);
// The same holding the text's UTF-8 bytes.
std::unique_ptr<QBuffer> UTF8StringToMemoryStream(const QString& s);
// The stream read from its start as text in the code page (65001 = UTF-8,
// 0 = the system code page); a UTF-8 or UTF-16 byte-order mark overrides the
// code page and is not part of the text. Null or empty gives an empty text.
QString MemoryStreamToString(QIODevice* stream, int CodePage = 65001);
// All bytes of the stream from its start, decoded as UTF-8 / as they are.
// Null or empty gives an empty result; EQvException when fewer bytes can be
// read than the stream's size.
QString MemoryStreamToStringUTF8(QIODevice* stream);
QByteArray MemoryStreamToRawByteString(QIODevice* stream);

// ---- Internal link values and tags ----

// A value made safe for the parameters of a "qv://" link: "%" -> "%25",
// "=" -> "%3D", "&" -> "%26", "#" -> "%23", "|" -> "%7C"; nothing else.
QString EncodeUrlValW_QV(const QString& value);
// The reverse, in one pass (upper- or lower-case hexadecimal digits); any
// other "%" is kept, so values written before "%" was escaped read the same.
QString DecodeUrlValW_QV(const QString& value);
// The value of the attribute written name=value in a markup tag's text: the
// first occurrence of name (case counting, may lie inside a longer word), the
// next "=", blanks and tabs skipped; a value in double or single quotes runs
// to the same quote and loses both, another one runs up to and including the
// next blank or tab. Trimmed (blanks and control characters at both ends)
// when trim is set. Empty when there is no such attribute.
QString extractTagValue(const QString& text, const QString& name, bool trim);
// extractTagValue, always trimmed.
QString extractTagValueW(const QString& text, const QString& name);
// The text after the first occurrence of tag up to the next "|" or the end;
// empty when tag does not occur.
QString ExtractTagFromUrl(const QString& text, const QString& tag);
// The same, the search for tag starting at startPos; endPos := the position
// of the closing "|", or the text length + 1 when there is none, or 1 when
// tag does not occur.
QString ExtractTagFromUrlPos(const QString& text, const QString& tag, int& endPos, int startPos = 1);

}  // namespace GlobalUtils
