#pragma once
// The shared text helpers: comparison and search, character classes,
// splitting and joining, 8-bit code pages, URL and RTF escapes, wildcard
// matching, numbers written with the current language's digits, dates, and a
// few INI-section chores.
//
// Conventions every helper keeps:
//  - strings are UTF-16 QStrings and "a character" is one UTF-16 code unit;
//    an 8-bit string is a QByteArray in a stated Windows code page;
//  - positions are 1-based, 0 meaning "not found", because the module and
//    settings formats these helpers serve count that way;
//  - empty arguments and positions out of range give neutral answers
//    (0, false, an empty text or the text unchanged), never an exception,
//    unless a helper says it raises;
//  - ordinal comparisons compare UTF-16 code units; "without case" in the Str*IU
//    comparisons folds only a..z to A..Z, so the order never depends on the
//    user's locale (lists sorted this way are stored and searched by bisection).
//
// GlobalUtils is a namespace so that other units can add their helpers to it
// in their own headers.
//
// Dates: the "zero date" of the stored formats is the null QDateTime
// (QDateTime()); every helper that cannot make a date returns it, and callers
// test it with isValid().

#include "qvColors.h"

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

class TMemIniFile;

enum TTriState { tsYes, tsNo, tsNA };

// The condition picks the first value, else the second. Both are evaluated by
// the caller. The second parameter is not deduced, so iif(c, str, "text") works.
template <typename T>
constexpr T iif(bool condition, const T& whenTrue, const std::type_identity_t<T>& whenFalse)
{
    return condition ? whenTrue : whenFalse;
}

// The ten digit characters of the current language, digit n at index n. The
// main window replaces it after each translation (on the user-interface thread,
// before views render); "0123456789" until then.
extern QString LOCALIZED_DIGITS;

// Separators of verse ranges, in the order PosOfHyphen tries them.
inline constexpr std::array<char16_t, 8> HYPHENS = {u'-', u'\u2010', u'\u2011', u'\u2012',
                                                    u'\u2013', u'\u2014', u'\u2015', u','};

namespace GlobalUtils {

// A decimal integer that fits 32 bits: an optional sign and ASCII digits,
// nothing else around them.
bool TryStrToInt(QStringView s, int& value);
// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c);


// ---- Comparison and search ----

int StrCompU(const QString& s1, const QString& s2);
int StrCompIU(const QString& s1, const QString& s2);
bool StrSameU(const QString& s1, const QString& s2);
bool StrSameIU(QStringView s1, QStringView s2);
// With minlen 0 one text must begin with the whole of the other (an empty text
// begins nothing); with minlen > 0 both must be at least that long and agree in
// their first minlen characters.
bool StrSameStartU(const QString& s1, const QString& s2, int minlen);
bool StrSameStartIU(const QString& s1, const QString& s2, int minlen);
QString StrToLowerU(const QString& s);
QString StrToUpperU(const QString& s);
int StrPosU(const QString& ASearch, const QString& ASource, int AStartPos = 1);
int StrPosIU(const QString& ASearch, const QString& ASource, int AStartPos = 1);
bool StrContainsU(const QString& ASearch, const QString& ASource, int AStartPos = 1);
bool StrContainsIU(const QString& ASearch, const QString& ASource, int AStartPos = 1);
int StrPosCharU(const QString& Source, QChar c, int Start = 1);
// Every occurrence, left to right, without overlap; an empty Search changes nothing.
QString StringReplaceU(const QString& Source, const QString& Search, const QString& Replace);
QString StringReplaceIU(const QString& Source, const QString& Search, const QString& Replace);
// Whole Source against whole Mask: WildChar stands for any run (also none),
// MaskChar for exactly one character, anything else for itself, case counting.
bool StrMatchWildU(const QString& Source, const QString& Mask, QChar WildChar = u'*', QChar MaskChar = u'?');

// Orderings for std::sort and friends on QStringLists, by StrCompU/StrCompIU.
struct StrLessU {
    bool operator()(const QString& a, const QString& b) const { return StrCompU(a, b) < 0; }
};
struct StrLessIU {
    bool operator()(const QString& a, const QString& b) const { return StrCompIU(a, b) < 0; }
};

// ---- Characters (one UTF-16 code unit, by Unicode general category) ----

bool CharIsPunctuationU(QChar c);
bool CharIsLetterLowerCaseU(QChar c);
bool CharIsLetterUpperCaseU(QChar c);
bool CharIsLetterU(QChar c);
bool CharIsLetterOrNumberU(QChar c);
bool CharIsNumberU(QChar c);
bool CharIsMarkU(QChar c);
QChar CharToLowerU(QChar c);
QChar CharToUpperU(QChar c);
bool IsCharWhiteSpaceOrNoBreakSpaceU(QChar c);

// ---- Splitting and joining ----

// Appends the pieces of s between the delimiters: empty pieces inside are
// kept, an empty piece after a final delimiter is not, an empty s adds
// nothing. s is read up to its first U+0000. ts is not cleared.
void SplitString(const QString& s, QChar delim, QStringList& ts);
// The same with a delimiter string; an empty delimiter adds s as one item
// (an empty s too).
void SplitString(const QString& s, const QString& delim, QStringList& ts, bool clearList);
// As the character SplitString, one pair of enclosing quotes removed from
// each piece.
void SplitStringW(const QString& ws, QChar delim, QStringList& ts, bool clearList);
// As the character SplitString, pieces unchanged.
void SplitStringWC(const QString& ws, QChar delim, QStringList& ts, bool clearList);
QString StringListToStr(const QStringList& sl, const QString& separator);
QString StringListToStrW(const QStringList& sl, const QString& separator);
// Each item in the system ANSI code page, joined with the separator's bytes.
QByteArray StringListToRawByteStr(const QStringList& sl, const QByteArray& separator);
// The variants of a text with optional segments sdelim..edelim: for n
// segments 2^n variants, bit k of the variant number including segment k.
// Without a segment, ws with every delimiter removed. See qvConst.cpp.
void CopyVarSEStringW(const QString& ws, bool keep, QChar sdelim, QChar edelim, QStringList& ts, bool clearList);
QString StripChars(const QString& AString, QChar Char1, QChar Char2);

// ---- Code pages and 8-bit text ----

// The Windows ANSI code page that Windows uses for the user's locale; the
// code page of every "system code page" conversion below.
int SystemCodePage();
// The same for any locale (SystemCodePage is this of QLocale::system()).
int AnsiCodePageOfLocale(const QLocale& locale);
// The bytes read in that code page (0 = the system code page, 65001 = UTF-8);
// empty for a code page this system cannot convert.
QString StringToWideStringEx(const QByteArray& S, int CodePage);
QString RawCodePageToUnicode(const QByteArray& S, int CodePage);
QString UTF8decodeU(const QByteArray& s);
// The text in the system ANSI code page (not UTF-8, despite the name);
// characters the code page lacks become "?".
QByteArray UTF8encodeU(const QString& ws);
// Font character set of a code page (1, the default set, when unknown), and
// the code page of a character set (0 when unknown).
int getCharset(int codepage);
int getCodePage(int charset);

// ---- URLs ----

// Percent-escapes of the UTF-8 bytes of everything outside A-Z a-z 0-9 - . _ ~.
QString StrEncodeUrlU(const QString& Value);
// The reverse; the argument unchanged when it holds a broken escape or the
// decoded bytes are no UTF-8.
QString StrDecodeUrlU(const QString& Value);

// ---- RTF ----

// Characters above 127 as "\uN?" (N the signed 16-bit value of each UTF-16
// unit); the rest unchanged ("\", "{", "}" are escaped elsewhere).
QString UnicodeToRTF(const QString& ws);
// Bytes 128..255 as "\'hh"; the rest unchanged.
QByteArray AnsiiToRTF(const QByteArray& s);
// "{\colortbl \redR\greenG\blueB;...}" of the colours as they are (system
// colours not resolved); empty for no colours.
QString GetRTFColorTable(const QList<TColor>& colors);
// "\redR\greenG\blueB;" of the colour, system colours resolved.
QString ColorToRTFColorTable(TColor Color);
// The colour (system colours resolved) with its HLS luminance, on the 0..240
// scale, replaced by luma.
TColor SetLuma(TColor clr, int luma);
// The colour's HLS luminance (system colours resolved), 0..240.
int GetLuma(TColor clr);

// ---- Files and folders ----

// BaseDir joined with SubDir without repeating the part of SubDir that
// BaseDir already ends with; an absolute SubDir is the result itself.
QString AppendUniqueDir(const QString& BaseDir, const QString& SubDir);
// Creates or overwrites the file with the bytes; false on failure, after
// writing the error to standard output.
bool SaveBufToFileU(const void* Buffer, qint64 BufferSize, const QString& FileName);

// ---- Text ----

QString RemoveQuotes(const QString& s);
QString RemovePunctuation(const QString& s, bool dashToSpace);
// The first maxLength characters and "..." when the text is longer.
QString ShortenString(const QString& s, int maxLength);
// 1-based position of the first HYPHENS kind, in table order, that occurs.
int PosOfHyphen(const QString& s);
// The pattern with its quantifiers made lazy. See qvConst.cpp.
QString RegexMakeUnGreedy(const QString& pattern);
// Greek alphabetic numeral of 0..255, ending in an apostrophe.
QString toGrString(int n);

// ---- Numbers ----

bool CharIsDigitWL(QChar c);
// Raises EConvertError for a text that is no decimal integer.
int StrToIntL(const QString& s);
// Character of LOCALIZED_DIGITS for 0..9; a null QChar outside that range.
QChar DigitAsChar(int digit);
QString IntToStrL(qint64 value);
// pieces integers summing to total, the larger ones first; empty for pieces < 1.
std::vector<int> SplitNum(int total, int pieces);
int ifBetween(int value, int low, int high, int def);
// n rounded up to a multiple of 4.
int c4(int n);

// ---- Dates and times ----

// "YYYY-MM-DD", optionally followed by "_" and anything; the zero date when
// the text is no such date.
QDateTime ParseDate(const QString& s);
// "YYYYMMDD" or "YYYY-MM-DD", optionally followed by a blank and "h:m:s"; the
// zero date for a date part of any other length. Raises EConvertError for a
// date part of the right length that is no valid date; a bad time part is
// ignored.
QDateTime ParseDateYYYYMMDD(const QString& s);
// First day of the week of the user's locale, 0 = Monday .. 6 = Sunday.
int GetFirstDayOfWeek();

// Date-format flags of FormatDateTimeWin.
enum : unsigned {
    DATE_SHORTDATE = 0x01,
    DATE_LONGDATE = 0x02,
    DATE_YEARMONTH = 0x08,
};
// The date part in the user's locale, by one of the DATE_* flags.
QString FormatDateTimeWin(const QDateTime& date, unsigned flags);
// The date by a Windows date picture (d dd ddd dddd M MM MMM MMMM y yy yyyy,
// 'quoted' text), or the locale's short date for an empty picture; empty for
// an invalid date or a result longer than 999 characters.
QString FormatDateWin(const QDate& date, const QString& picture);
// The time by a Windows time picture (h hh H HH m mm s ss t tt, 'quoted'
// text), or the locale's time format for an empty picture.
QString FormatTimeWin(const QTime& time, const QString& picture);
// " (MilliSecs: n)", then " or (Secs: n)" etc. for each unit of which more
// than one whole unit lies between the two times.
QString ClockToStr(const QDateTime& start, const QDateTime& end);
// The same, with CR LF before each part when lineBreak is set.
QString ClockToMultiLineStr(const QDateTime& start, const QDateTime& end, bool lineBreak);

// ---- Formats from outside ----

// A format text that comes from a language file, a module or the
// configuration ("Verse %s of %d"), filled safely: each "%s", "%d" or "%u"
// (also with an index "%0:s" and with a width or precision such as "%.2d",
// which are ignored) takes the next argument, or the indexed one, as text;
// "%%" gives "%". Every other "%" sequence is kept as written, and a missing
// argument gives an empty text. Nothing of the format can read memory or
// change what the program does, unlike printf-style formatting.
QString FormatSafe(const QString& format, const QStringList& args);

// ---- INI sections ----

// Replaces the destination section of ini by the keys of the source section
// of sourceIni (ini itself when null). A section copied onto itself stays.
void IniCopySection(TMemIniFile* ini, const QString& sourceSection, const QString& destSection,
                    TMemIniFile* sourceIni = nullptr);
// Renames the dock-panel size keys of layouts written before version 7.
void UpdatetoqV7Layout(TMemIniFile* ini);

}  // namespace GlobalUtils
