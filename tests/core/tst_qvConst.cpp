/*
 * Checks the shared helpers for text, code pages, RTF, colours, paths, numbers, dates and INI
 * sections, mostly with tables of cases walked by a loop that prints the failing entry. Text
 * positions count from 1, and 0 means not found. The default locale, the application palette and
 * LOCALIZED_DIGITS belong to the whole process, so a guard or fixture saves and restores them
 * around the tests that change them. INI tests fill objects in memory, call a helper and read the
 * keys back.
 */
#include "qvConst.h"
#include "qvExceptions.h"
#include "qvMemIniFile.h"
#include "qvStringIntern.h"
#include "qvStringTypes.h"
#include "qvTestUtil.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

using namespace GlobalUtils;

namespace {

// Reads up to the terminating NUL. A text with a NUL inside needs QString::fromUtf16 with an
// explicit length, as in the SplitString cases.
QString U(const char16_t* s) { return QString::fromUtf16(s); }

// Restores the default locale a test changes.
class LocaleGuard {
public:
    // FOld is initialised before the body runs, so it still sees the old default. The guard must
    // be a named variable: a temporary would restore the locale at the end of its own statement.
    explicit LocaleGuard(const QLocale& l) : FOld(QLocale()) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

// ---------------------------------------------------------------------------
// Comparison and search

TEST(StrSameStart, PrefixRules)
{
    // The shorter text decides how much is compared, so the order of the two does not matter. Both
    // must have at least minlen characters, and an empty text matches nothing even when minlen is
    // 0.
    struct Case {
        const char* s1;
        const char* s2;
        int minlen;
        bool exact;
        bool noCase;
    } const cases[] = {
        {"Genesis", "Gen", 0, true, true},
        {"Gen", "Genesis", 0, true, true},
        {"Genesis", "Gen", 7, false, false},  // Gen is shorter than minlen
        {"Quorvel.exe", "Quorvel", 7, true, true},
        {"Quorvel.exe", "quorvel", 7, false, true},
        {"Quorvel.exe", "Quorvex", 7, false, false},
        {"", "anything", 0, false, false},
        {"anything", "", 0, false, false},
        {"", "", 0, false, false},
        {"Genesis", "Gex", 0, false, false},
        {"Genesis", "GEN", 3, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrSameStartU(c.s1, c.s2, c.minlen), c.exact) << c.s1 << " / " << c.s2 << " / " << c.minlen;
        EXPECT_EQ(StrSameStartIU(c.s1, c.s2, c.minlen), c.noCase) << c.s1 << " / " << c.s2 << " / " << c.minlen;
    }
}

TEST(StrComp, OrdinalAndAsciiCaseOnly)
{
    // The expected numbers are signs, not exact results. The accented pair differs in both columns
    // because case folding stops at ASCII: E9 is greater than C9 either way.
    struct Case {
        QString s1, s2;
        int exact;   // sign of StrCompU
        int noCase;  // sign of StrCompIU
    } const cases[] = {
        {"abc", "abc", 0, 0},
        {"a", "B", 1, -1},      // 'a' > 'B' by code unit, 'A' < 'B' without case
        {"abc", "ABC", 1, 0},
        {"a", "_", 1, -1},      // a folds to A (65), which sorts before _ (95)
        {"ab", "abc", -1, -1},
        {"", "", 0, 0},
        {"", "a", -1, -1},
        {U(u"\u00E9"), U(u"\u00C9"), 1, 1},  // only a..z fold
        {U(u"\uFF41"), "z", 1, 1},            // code units, not locale order
    };
    for (const auto& c : cases) {
        const int exact = StrCompU(c.s1, c.s2);
        const int noCase = StrCompIU(c.s1, c.s2);
        // Reduces a result of any size to -1, 0 or 1 so that it can be compared with the table.
        EXPECT_EQ((exact > 0) - (exact < 0), c.exact) << c.s1.toStdString() << " / " << c.s2.toStdString();
        EXPECT_EQ((noCase > 0) - (noCase < 0), c.noCase) << c.s1.toStdString() << " / " << c.s2.toStdString();
        // The equality functions must agree with a comparison result of zero, or sorting and
        // lookup would disagree.
        EXPECT_EQ(StrSameU(c.s1, c.s2), c.exact == 0);
        EXPECT_EQ(StrSameIU(c.s1, c.s2), c.noCase == 0);
    }
}

TEST(StrComp, SortFunctorsGiveOrdinalOrder)
{
    QStringList l = {"b", "_x", "B", "a", "A"};
    std::sort(l.begin(), l.end(), StrLessU());
    // By code unit A is 65, B 66, the underscore 95, a 97 and b 98.
    EXPECT_EQ(l, QStringList({"A", "B", "_x", "a", "b"}));
    // "A" and "a" are equal here, so only a stable sort is sure to keep the order left by the sort
    // before. The underscore moves last because the letters now count as capitals, all below 95.
    std::stable_sort(l.begin(), l.end(), StrLessIU());
    EXPECT_EQ(l, QStringList({"A", "a", "B", "b", "_x"}));
}

TEST(StrPos, PositionsAreOneBasedAndNeutralOutOfRange)
{
    // The result counts from the beginning of source, not from start: "b" in "abcabc" searched
    // from 3 gives 5. In the last row, lowering the whole text would turn each U+0130 into two
    // units and put the x at 5 instead of 3.
    struct Case {
        QString search, source;
        int start;
        int exact;
        int noCase;
    } const cases[] = {
        {"b", "abcabc", 1, 2, 2},
        {"b", "abcabc", 3, 5, 5},
        {"B", "abcabc", 1, 0, 2},
        {"bc", "abcabc", 6, 0, 0},
        {"c", "abcabc", 6, 6, 6},
        {"c", "abcabc", 7, 0, 0},   // beyond the end
        {"b", "abcabc", 0, 0, 0},   // start 0
        {"", "abc", 1, 0, 0},
        {"a", "", 1, 0, 0},
        // A capital whose full lower case is longer must not shift positions.
        {"X", U(u"\u0130\u0130x"), 1, 0, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrPosU(c.search, c.source, c.start), c.exact) << c.search.toStdString() << " in " << c.source.toStdString();
        EXPECT_EQ(StrPosIU(c.search, c.source, c.start), c.noCase) << c.search.toStdString() << " in " << c.source.toStdString();
        EXPECT_EQ(StrContainsU(c.search, c.source, c.start), c.exact > 0);
        EXPECT_EQ(StrContainsIU(c.search, c.source, c.start), c.noCase > 0);
    }
}

TEST(StrPosChar, FindsFromStart)
{
    // The commas stand at 2 and 4. A search from 3 finds the second, one from 5 starts on the last
    // letter and finds none, and starts of 0 or beyond the end give 0.
    EXPECT_EQ(StrPosCharU("a,b,c", u',', 1), 2);
    EXPECT_EQ(StrPosCharU("a,b,c", u',', 3), 4);
    EXPECT_EQ(StrPosCharU("a,b,c", u',', 5), 0);
    EXPECT_EQ(StrPosCharU("a,b,c", u',', 6), 0);
    EXPECT_EQ(StrPosCharU("a,b,c", u',', 0), 0);
    EXPECT_EQ(StrPosCharU("", u',', 1), 0);
}

TEST(StringReplace, LeftToRightWithoutOverlap)
{
    // The search goes on behind each match. In "aaa" the first two letters become "b" and the
    // third is left over, giving "ba". Searching the inserted text again would never end when "ab"
    // is replaced by "abab".
    struct Case {
        QString source, search, replace, exact, noCase;
    } const cases[] = {
        {"aaa", "aa", "b", "ba", "ba"},
        {"abcABC", "abc", "x", "xABC", "xx"},
        {"abc", "", "x", "abc", "abc"},  // an empty search changes nothing
        {"", "a", "x", "", ""},
        {"a.b.c", ".", "", "abc", "abc"},
        {"ab", "ab", "abab", "abab", "abab"},  // the replacement is not searched again
        {U(u"\u0130xX"), "x", "y", U(u"\u0130yX"), U(u"\u0130yy")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringReplaceU(c.source, c.search, c.replace), c.exact) << c.source.toStdString();
        EXPECT_EQ(StringReplaceIU(c.source, c.search, c.replace), c.noCase) << c.source.toStdString();
    }
}

TEST(StrMatchWild, WholeTextAgainstWholeMask)
{
    // The mask has to cover the whole text. For "abcbd" against "a*bd" the star first takes
    // nothing, b matches and d fails on c. The star then grows to "bc", and the rest matches.
    struct Case {
        const char* source;
        const char* mask;
        bool match;
    } const cases[] = {
        {"lolove", "*love*", true},
        {"aab", "*ab", true},
        {"abc", "a?c", true},
        {"abc", "a*d", false},
        {"bb", "*bab", false},
        {"anything", "*", true},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"", "?", false},
        {"abc", "ABC", false},  // case counts
        {"abc", "a*b*c*", true},
        {"abcbd", "a*bd", true},    // needs backtracking to the last star
        {"abcbx", "a*bd", false},
        {"ab", "a**b", true},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*iss*ppi", true},
        {"mississippi", "m*iss*iss*iss*", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
    };
    // The long row of a's has many ways to share its letters among the stars, and none of them
    // ends in c. A matcher that tried them all would take far too long here.
    for (const auto& c : cases)
        EXPECT_EQ(StrMatchWildU(c.source, c.mask, u'*', u'?'), c.match) << c.source << " ~ " << c.mask;
}

// ---------------------------------------------------------------------------
// Characters

TEST(CharClasses, ByUnicodeCategory)
{
    EXPECT_TRUE(CharIsPunctuationU(u','));
    EXPECT_TRUE(CharIsPunctuationU(QChar(0x2014)));
    // The dollar sign is a currency symbol in Unicode, not punctuation.
    EXPECT_FALSE(CharIsPunctuationU(u'$'));
    EXPECT_TRUE(CharIsLetterLowerCaseU(QChar(0x03B1)));
    EXPECT_FALSE(CharIsLetterLowerCaseU(QChar(0x05D0)));  // Hebrew letters have no case
    EXPECT_TRUE(CharIsLetterU(QChar(0x05D0)));
    EXPECT_TRUE(CharIsLetterUpperCaseU(QChar(0x0391)));
    EXPECT_TRUE(CharIsNumberU(QChar(0x0663)));
    EXPECT_TRUE(CharIsLetterOrNumberU(u'7'));
    EXPECT_FALSE(CharIsLetterOrNumberU(u'-'));
    EXPECT_TRUE(CharIsMarkU(QChar(0x0301)));  // non-spacing
    EXPECT_TRUE(CharIsMarkU(QChar(0x0903)));  // spacing combining
    EXPECT_TRUE(CharIsMarkU(QChar(0x20DD)));  // enclosing
    EXPECT_FALSE(CharIsMarkU(u'a'));
    EXPECT_EQ(CharToUpperU(QChar(0x03B1)), QChar(0x0391));
    EXPECT_EQ(CharToLowerU(u'A'), QChar(u'a'));
    EXPECT_TRUE(IsCharWhiteSpaceOrNoBreakSpaceU(u' '));
    EXPECT_TRUE(IsCharWhiteSpaceOrNoBreakSpaceU(QChar(0x1F)));
    EXPECT_TRUE(IsCharWhiteSpaceOrNoBreakSpaceU(QChar(0xA0)));
    EXPECT_FALSE(IsCharWhiteSpaceOrNoBreakSpaceU(u'!'));
    // The accepted set is not Unicode's own: the control character U+001F passes above, but the em
    // space does not.
    EXPECT_FALSE(IsCharWhiteSpaceOrNoBreakSpaceU(QChar(0x2003)));
}

// ---------------------------------------------------------------------------
// Splitting and joining

TEST(SplitString, AtCharacter)
{
    // An empty piece is kept at the front or in the middle and dropped only at the end. So ","
    // gives one empty piece and "" gives none. The explicit length 6 in the last row keeps the NUL
    // and what follows it inside the QString.
    struct Case {
        QString s;
        QStringList pieces;
    } const cases[] = {
        {"a,,b,", {"a", "", "b"}},  // no trailing empty piece
        {"", {}},
        {",", {""}},
        {",a", {"", "a"}},
        {"abc", {"abc"}},
        {QString::fromUtf16(u"a,b\0,c", 6), {"a", "b"}},  // read up to the first NUL
    };
    for (const auto& c : cases) {
        QStringList ts;
        SplitString(c.s, u',', ts);
        EXPECT_EQ(ts, c.pieces) << c.s.toStdString();
    }
    QStringList kept = {"old"};
    SplitString("x,y", u',', kept);
    EXPECT_EQ(kept, QStringList({"old", "x", "y"}));  // not cleared
}

TEST(SplitString, AtString)
{
    // Unlike the character form, this one takes a flag that clears the list first. With an empty
    // delimiter even an empty text is added, so that row yields one piece where a real delimiter
    // yields none.
    struct Case {
        QString s, delim;
        QStringList pieces;
    } const cases[] = {
        {"a--b----c--", "--", {"a", "b", "", "c"}},
        {"a-b", "--", {"a-b"}},
        {"", "--", {}},
        {"a,b", "", {"a,b"}},  // an empty delimiter adds the text whole
        {"", "", {""}},
    };
    for (const auto& c : cases) {
        // The old entry shows whether the list was really cleared.
        QStringList ts = {"old"};
        SplitString(c.s, c.delim, ts, true);
        EXPECT_EQ(ts, c.pieces) << c.s.toStdString() << " at " << c.delim.toStdString();
    }
    QStringList ts = {"old"};
    SplitString("x;y", ";", ts, false);
    EXPECT_EQ(ts, QStringList({"old", "x", "y"}));
}

TEST(SplitStringW, RemovesOneQuotePairPerPiece)
{
    QStringList ts = {"old"};
    SplitStringW("\"x\",y", u',', ts, true);
    EXPECT_EQ(ts, QStringList({"x", "y"}));

    SplitStringW("'a',\"b',''''", u',', ts, false);
    // The two quotes around a piece must be the same character: "b' keeps both of its marks. Four
    // single quotes lose one pair and leave two.
    EXPECT_EQ(ts, QStringList({"x", "y", "a", "\"b'", "''"}));

    QStringList raw;
    // SplitStringWC differs in leaving the quotes in place, and it too drops the empty piece at
    // the end.
    SplitStringWC("\"x\",y,", u',', raw, true);
    EXPECT_EQ(raw, QStringList({"\"x\"", "y"}));
}

TEST(StringListToStr, JoinsWithoutTrailingSeparator)
{
    EXPECT_EQ(StringListToStr({"only"}, ", "), "only");
    EXPECT_EQ(StringListToStr({}, ", "), "");
    // Empty items still get their separators, so the number of items can be read back from the
    // joined text.
    EXPECT_EQ(StringListToStr({"a", "", "c"}, ", "), "a, , c");
    EXPECT_EQ(StringListToStrW({"a", "b"}, "|"), "a|b");
}

TEST(StringListToRawByteStr, ItemsInSystemCodePage)
{
    // ASCII is the same in every ANSI code page; the separator is copied as bytes.
    EXPECT_EQ(StringListToRawByteStr({"ab", "c"}, QByteArray("\x01\xFF", 2)), QByteArray("ab\x01\xFF" "c", 5));
    EXPECT_EQ(StringListToRawByteStr({}, ","), QByteArray());
}

TEST(CopyVarSEString, VariantsOfOptionalSegments)
{
    // The variants count in binary with the first segment as the lowest bit: neither, "de" alone,
    // "g" alone, both. An opening character pairs with the next closing one. In "a(b(c)d)" the
    // segment is therefore "b(c", and "d)" remains as plain text.
    struct Case {
        QString ws;
        QStringList variants;
    } const cases[] = {
        {"abc(de)f(g)", {"abcf", "abcdef", "abcfg", "abcdefg"}},
        {"(a)", {"", "a"}},
        {"no segment", {"no segment"}},
        {"a)b(c", {"abc"}},           // no segment: every delimiter goes
        {"a(b)c(d", {"ac(d", "abc(d"}},  // an open delimiter without an end is text
        {"a(b(c)d)", {"ad)", "ab(cd)"}},  // no nesting
    };
    for (const auto& c : cases) {
        QStringList ts = {"old"};
        CopyVarSEStringW(c.ws, false, u'(', u')', ts, true);
        EXPECT_EQ(ts, c.variants) << c.ws.toStdString();
    }
    QStringList ts = {"old"};
    CopyVarSEStringW("x[y]", true, u'[', u']', ts, false);
    // The true flag puts the text, brackets included, ahead of its variants.
    EXPECT_EQ(ts, QStringList({"old", "x[y]", "x", "xy"}));
}

TEST(CopyVarSEString, ManySegmentsStayBounded)
{
    QString ws;
    for (int i = 0; i < 20; ++i)
        ws += QStringLiteral("(%1)").arg(QChar(u'a' + i));
    QStringList ts;
    CopyVarSEStringW(ws, false, u'(', u')', ts, true);
    // Each segment doubles the number of variants, so twenty would give 1048576. Only the first
    // sixteen are varied, which limits the list to 65536 entries.
    ASSERT_EQ(ts.size(), 1 << 16);
    EXPECT_EQ(ts.front(), "qrst");  // segments beyond the sixteenth are always kept
    EXPECT_EQ(ts.back(), "abcdefghijklmnopqrst");
}

TEST(StripChars, RemovesBothCharacters)
{
    // Both characters go wherever they stand, whether they form a pair or not.
    EXPECT_EQ(StripChars("(a)b(c)", u'(', u')'), "abc");
    EXPECT_EQ(StripChars("", u'(', u')'), "");
    EXPECT_EQ(StripChars("abc", u'x', u'y'), "abc");
}

// ---------------------------------------------------------------------------
// Code pages

TEST(CodePages, CharsetTableBothWays)
{
    const std::pair<int, int> table[] = {{1252, 0},   {932, 128},  {949, 129},  {1361, 130}, {936, 134},
                                         {950, 136},  {1253, 161}, {1254, 162}, {1258, 163}, {1255, 177},
                                         {1256, 178}, {1257, 186}, {1251, 204}, {874, 222},  {1250, 238}};
    // Each pair is checked in both directions, so no code page or charset may appear twice in the
    // table.
    for (const auto& [cp, cs] : table) {
        EXPECT_EQ(getCharset(cp), cs) << cp;
        EXPECT_EQ(getCodePage(cs), cp) << cs;
    }
    // The fallbacks differ: an unknown code page gives 1, while an unknown charset gives 0.
    EXPECT_EQ(getCharset(437), 1);
    EXPECT_EQ(getCharset(0), 1);
    EXPECT_EQ(getCodePage(1), 0);
    EXPECT_EQ(getCodePage(255), 0);
}

TEST(CodePages, DecodesWindowsCodePages)
{
    struct Case {
        int cp;
        QByteArray bytes;
        const char16_t* text;
    } const cases[] = {
        {1252, "caf\xE9 \x80", u"caf\u00E9 \u20AC"},
        {1250, "\x8A\xB9", u"\u0160\u0105"},
        {1251, "\xCC\xE8\xF0", u"\u041C\u0438\u0440"},
        {1253, "\xE1\xE2\xE3", u"\u03B1\u03B2\u03B3"},
        {1254, "\xF0", u"\u011F"},
        {1255, "\xF9\xEC\xE5\xED", u"\u05E9\u05DC\u05D5\u05DD"},
        {1256, "\xC7", u"\u0627"},
        {1257, "\xE0", u"\u0105"},
        {1258, "\xD0", u"\u0110"},
        {874, "\xA1", u"\u0E01"},
        {932, "\x82\xA0", u"\u3042"},
        {936, "\xC4\xE3", u"\u4F60"},
        {949, "\xB0\xA1", u"\uAC00"},
        {950, "\xA4\xA4", u"\u4E2D"},
        {65001, "\xC3\xA9", u"\u00E9"},
        {1252, "", u""},
    };
    // Both decoders get the same bytes and must agree for every code page in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(StringToWideStringEx(c.bytes, c.cp), U(c.text)) << c.cp;
        EXPECT_EQ(RawCodePageToUnicode(c.bytes, c.cp), U(c.text)) << c.cp;
    }
    EXPECT_EQ(StringToWideStringEx("abc", 12345), "");  // a code page this system lacks
}

TEST(CodePages, AnsiCodePageOfLocale)
{
    // Script and region matter as well as language: Serbian gives 1251 by default but 1250 in
    // Latin script, and Chinese gives 936 for CN but 950 for TW and HK. The C locale falls back to
    // 1252.
    const std::pair<const char*, int> cases[] = {
        {"ru_RU", 1251}, {"uk_UA", 1251}, {"bg_BG", 1251}, {"sr_RS", 1251}, {"sr_Latn_RS", 1250},
        {"el_GR", 1253}, {"tr_TR", 1254}, {"he_IL", 1255}, {"ar_EG", 1256}, {"fa_IR", 1256},
        {"lt_LT", 1257}, {"vi_VN", 1258}, {"th_TH", 874},  {"ja_JP", 932},  {"zh_CN", 936},
        {"zh_TW", 950},  {"zh_HK", 950},  {"ko_KR", 949},  {"cs_CZ", 1250}, {"pl_PL", 1250},
        {"hr_HR", 1250}, {"en_US", 1252}, {"de_DE", 1252}, {"C", 1252},
    };
    for (const auto& [name, cp] : cases)
        EXPECT_EQ(AnsiCodePageOfLocale(QLocale(QString::fromLatin1(name))), cp) << name;
    // The system locale counts here, not the default locale that LocaleGuard changes.
    EXPECT_EQ(SystemCodePage(), AnsiCodePageOfLocale(QLocale::system()));
}

// In spite of its name, UTF8encodeU writes the system code page. U+10348 takes two UTF-16 units
// but must give a single question mark.
TEST(CodePages, EncodeToSystemCodePageUsesQuestionMarkForMissingCharacters)
{
    // U+10348 exists in no ANSI code page.
    EXPECT_EQ(UTF8encodeU(U(u"a\U00010348b")), QByteArray("a?b"));
    EXPECT_EQ(UTF8encodeU(""), QByteArray());
    const QString ascii = "plain text 123";
    // Code page 0 means the system's own, so this undoes the encoding. ASCII comes through
    // whatever that code page is.
    EXPECT_EQ(StringToWideStringEx(UTF8encodeU(ascii), 0), ascii);
    // The expected bytes hold for 1252 alone: E9 and 80 exist there, and the Hebrew letter does
    // not.
    if (SystemCodePage() == 1252) {
        EXPECT_EQ(UTF8encodeU(U(u"caf\u00E9\u20AC\u05E9")), QByteArray("caf\xE9\x80?"));
    }
}

TEST(CodePages, Utf8Decode)
{
    // This function does read UTF-8, so it does not undo UTF8encodeU for text beyond ASCII.
    EXPECT_EQ(UTF8decodeU("\xCE\xB1\xCF\x89"), U(u"\u03B1\u03C9"));
    EXPECT_EQ(UTF8decodeU(""), "");
}

// ---------------------------------------------------------------------------
// URLs

TEST(Url, EncodeAndDecode)
{
    // Characters are encoded through their UTF-8 bytes, so U+00E9 becomes %C3%A9. The marks ~-._
    // stay as they are, while the slash and the colon are escaped.
    struct Case {
        QString value, encoded;
    } const cases[] = {
        {U(u"a b/\u00E9~-._"), "a%20b%2F%C3%A9~-._"},
        {"Gen 1:1", "Gen%201%3A1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrEncodeUrlU(c.value), c.encoded);
        EXPECT_EQ(StrDecodeUrlU(c.encoded), c.value);
    }
    // Lower-case hex digits are read too. In the list below, "%FF" is a well-formed escape, but
    // its byte is not valid UTF-8, so that text is also returned unchanged.
    EXPECT_EQ(StrDecodeUrlU("%c3%a9"), U(u"\u00E9"));
    // Broken input comes back unchanged.
    for (const char* broken : {"100%", "%G1", "%2", "%FF"})
        EXPECT_EQ(StrDecodeUrlU(broken), broken) << broken;
}

// ---------------------------------------------------------------------------
// RTF

TEST(Rtf, UnicodeEscapes)
{
    // Escaping starts at U+0080, and U+007F passes as it is. The question mark is what a reader
    // without Unicode support shows in place of the escape.
    struct Case {
        const char16_t* in;
        const char* out;
    } const cases[] = {
        {u"\u00E9", "\\u233?"},
        {u"plain {\\} text", "plain {\\} text"},  // braces and backslash are escaped elsewhere
        {u"\u007F\u0080", "\x7F\\u128?"},
        {u"\u7FFF", "\\u32767?"},
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnicodeToRTF(U(c.in)), QString::fromLatin1(c.out)) << c.out;
}

TEST(Rtf, UnicodeToRTFWritesUnitsAbove32767AsNegative)
{
    // RTF readers take \u as a signed 16-bit number.
    EXPECT_EQ(UnicodeToRTF(U(u"\uF021")), "\\u-4063?");
    EXPECT_EQ(UnicodeToRTF(U(u"\u8000")), "\\u-32768?");
    EXPECT_EQ(UnicodeToRTF(U(u"\uFFFF")), "\\u-1?");
    // Outside the basic plane: one escape per surrogate (D83D DE00).
    EXPECT_EQ(UnicodeToRTF(U(u"\U0001F600")), "\\u-10179?\\u-8704?");
}

TEST(Rtf, AnsiEscapes)
{
    // Bytes from 80 up become a two-digit hex escape in lower case; those below, 7F included, are
    // copied.
    EXPECT_EQ(AnsiiToRTF(QByteArray(1, char(233))), QByteArray("\\'e9"));
    EXPECT_EQ(AnsiiToRTF(QByteArray("a\x80z\xFF")), QByteArray("a\\'80z\\'ff"));
    EXPECT_EQ(AnsiiToRTF("plain\x7F"), QByteArray("plain\x7F"));
    EXPECT_EQ(AnsiiToRTF(""), QByteArray());
}

TEST(Rtf, ColorTable)
{
    // An empty list gives no table at all. Otherwise the entries follow the list without a blank
    // one in front, so the first colour has index 0. Red is the lowest byte of a TColor, which is
    // why 0xFF comes out as pure red.
    EXPECT_EQ(GetRTFColorTable({}), "");
    EXPECT_EQ(GetRTFColorTable({0xFF}), "{\\colortbl \\red255\\green0\\blue0;}");
    EXPECT_EQ(GetRTFColorTable({RGB(1, 2, 3), RGB(0, 128, 255)}),
              "{\\colortbl \\red1\\green2\\blue3;\\red0\\green128\\blue255;}");
    // System colours go in unresolved: only their low bytes count.
    EXPECT_EQ(GetRTFColorTable({clBtnFace}), "{\\colortbl \\red15\\green0\\blue0;}");
}

// Sets a palette with distinct colours per role, restoring the old one after.
class SystemColors : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOld = QGuiApplication::palette();
        QPalette p;
        // Each role gets its own triple, so a wrong mapping cannot pass by chance: Window is 10,
        // 11, 12, WindowText starts at 20 and Base at 30.
        int n = 10;
        for (const auto role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                QPalette::Button, QPalette::ButtonText, QPalette::Highlight,
                                QPalette::HighlightedText, QPalette::Dark, QPalette::Shadow}) {
            p.setColor(QPalette::All, role, QColor(n, n + 1, n + 2));
            n += 10;
        }
        // This has to follow the loop, which sets Text for all groups and would overwrite the
        // disabled colour.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(200, 201, 202));
        QGuiApplication::setPalette(p);
    }
    void TearDown() override { QGuiApplication::setPalette(FOld); }

    static TColor Of(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }
    QPalette FOld;
};

TEST_F(SystemColors, ResolvedThroughPaletteRoles)
{
    const QPalette p = QGuiApplication::palette();
    // The names do not line up: clWindow is the Base role, while the Window role serves clMenu and
    // clMenuBar. clGrayText is the Text role of the disabled group.
    const std::pair<TColor, QColor> cases[] = {
        {clBtnFace, p.color(QPalette::Button)},
        {clBtnText, p.color(QPalette::ButtonText)},
        {clWindow, p.color(QPalette::Base)},
        {clWindowText, p.color(QPalette::Text)},
        {clHighlight, p.color(QPalette::Highlight)},
        {clHighlightText, p.color(QPalette::HighlightedText)},
        {clGrayText, QColor(200, 201, 202)},
        {clBtnShadow, p.color(QPalette::Dark)},
        {clMenu, p.color(QPalette::Window)},
        {clMenuText, p.color(QPalette::WindowText)},
        {clMenuBar, p.color(QPalette::Window)},
        {clWindowFrame, p.color(QPalette::Shadow)},
    };
    for (const auto& [sys, color] : cases)
        EXPECT_EQ(ColorToRGB(sys), Of(color)) << std::hex << sys;
    // Plain colours and the two markers pass unchanged.
    for (const TColor c : {RGB(1, 2, 3), clNone, clDefault})
        EXPECT_EQ(ColorToRGB(c), c);
}

TEST_F(SystemColors, DarkByLumaAfterResolving)
{
    // The channels are weighted: full green counts as light and full blue as dark. For greys the
    // border lies between 127 and 128. The last row requires a system colour to give the same
    // answer as its resolved value.
    const std::pair<TColor, bool> cases[] = {
        {RGB(0, 0, 0), true},        {RGB(255, 255, 255), false}, {RGB(0, 0, 255), true},
        {RGB(0, 255, 0), false},     {RGB(128, 128, 128), false}, {RGB(127, 127, 127), true},
        {clWindow, IsDarkColor(ColorToRGB(clWindow))},
    };
    for (const auto& [c, dark] : cases)
        EXPECT_EQ(IsDarkColor(c), dark) << std::hex << c;
}

TEST_F(SystemColors, ColorTableEntryResolvesSystemColour)
{
    // Base was the third role set, hence 30, 31, 32. GetRTFColorTable, by contrast, writes system
    // colours without resolving them.
    EXPECT_EQ(ColorToRTFColorTable(clWindow), "\\red30\\green31\\blue32;");
    EXPECT_EQ(ColorToRTFColorTable(RGB(255, 0, 7)), "\\red255\\green0\\blue7;");
}

TEST_F(SystemColors, SetLumaReplacesLuminance)
{
    // Luma runs from 0, black, to 240, white, and a pure colour such as red sits at 120. Halving
    // red's luma to 60 halves its channel to 128. A grey at 60 gets a quarter of 255, which is
    // 63.75 and comes out as 63.
    struct Case {
        TColor in;
        int luma;
        TColor out;
    } const cases[] = {
        {RGB(255, 0, 0), 120, RGB(255, 0, 0)},
        {RGB(255, 0, 0), 240, RGB(255, 255, 255)},
        {RGB(255, 0, 0), 0, RGB(0, 0, 0)},
        {RGB(255, 0, 0), 60, RGB(128, 0, 0)},
        {RGB(128, 128, 128), 240, RGB(255, 255, 255)},
        {RGB(128, 128, 128), 60, RGB(63, 63, 63)},
        {RGB(0, 0, 255), 180, RGB(128, 128, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetLuma(c.in, c.luma), c.out) << std::hex << c.in << " luma " << std::dec << c.luma;

    // With a red button colour, luma 240 must give white and luma 120 the same red. Both results
    // need clBtnFace to be resolved through the palette first. TearDown puts the old palette back.
    QPalette p = QGuiApplication::palette();
    p.setColor(QPalette::Button, QColor(255, 0, 0));
    QGuiApplication::setPalette(p);
    EXPECT_EQ(SetLuma(clBtnFace, 240), RGB(255, 255, 255));
    EXPECT_EQ(SetLuma(clBtnFace, 120), RGB(255, 0, 0));
}

// ---------------------------------------------------------------------------
// Files and folders

TEST(AppendUniqueDir, JoinsWithoutRepeatingTheOverlap)
{
    // The overlap is a run of folders that ends base and also begins sub: "/x/a/b" and "a/b/c"
    // share "a/b", so only "c" is added. The spelling in base is kept, an absolute sub replaces
    // base, and a slash at the end of sub is dropped.
    struct Case {
        const char* base;
        const char* sub;
        const char* out;
    } const cases[] = {
        {"/x/Books", "Books/a", "/x/Books/a"},
        {"/data/", "Books/x", "/data/Books/x"},
        {"/any/base", "/y", "/y"},
        {"", "a/b", "a/b"},
        {"/base", "", "/base"},
        {"/x/a/b", "a/b/c", "/x/a/b/c"},    // the longest overlap wins
        {"/x/b", "a/b/c", "/x/b/a/b/c"},    // only leading parts of sub count
        {"/x/books", "Books/a", "/x/books/a"},  // compared without case
        {"/x/MyBooks", "Books/a", "/x/MyBooks/Books/a"},  // at folder boundaries only
        {"/", "a", "/a"},
        {"/b", "a/", "/b/a"},
        {"/x/Books/", "Books", "/x/Books/Books"},  // sub itself is no candidate
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppendUniqueDir(c.base, c.sub), c.out) << c.base << " + " << c.sub;
}

TEST(SaveBufToFile, WritesAndOverwrites)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.bin");
    // The old content is longer than the new, so bytes left over from it would show up.
    qvtest::WriteAll(path, QByteArray(100, 'x'));
    // The length is given because the data begins with a NUL byte, where a C string would end.
    const QByteArray data("\x00\x01\xFFtext", 7);
    EXPECT_TRUE(SaveBufToFileU(data.constData(), data.size(), path));
    EXPECT_EQ(qvtest::ReadAll(path), data);  // truncated, not merged
    // A null buffer of size 0 is valid and empties the file.
    EXPECT_TRUE(SaveBufToFileU(nullptr, 0, path));
    EXPECT_EQ(qvtest::ReadAll(path), QByteArray());
}

TEST(SaveBufToFile, FailureIsFalseAndReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("missing-folder/out.bin");
    // The failure is reported on standard output, so that is captured to check the message as well
    // as the false result.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SaveBufToFileU("abc", 3, path));
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(out.rfind("EFCreateError: ", 0), 0u) << out;
    EXPECT_NE(out.find("out.bin"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// String holders and the string pool

TEST(StringIntern, CountsEachUse)
{
    // The pool lives as long as the process and keeps its counts, so the test needs a text that
    // nothing else interns.
    TStringIntern& pool = TStringIntern::GetInstance();
    EXPECT_EQ(&pool, &TStringIntern::GetInstance());
    const QString text = QStringLiteral("intern-test-%1").arg(quintptr(&pool));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pool.Intern(text), text);
    EXPECT_EQ(pool.Count(text), 3);
    EXPECT_EQ(pool.Intern(QString()), QString());
    // A null string is handed back but not counted.
    EXPECT_EQ(pool.Count(QString()), 0);
    EXPECT_EQ(pool.Count("never-interned-text"), 0);
}

TEST(StringHolder, TextThroughHoldersAndVariants)
{
    // QVString converts both ways: text to holder, and holder or variant to text.
    const IWString h = QVString(QStringLiteral("Genesis"));
    ASSERT_TRUE(h);
    EXPECT_EQ(QVString(h), "Genesis");

    const QVariant v = QVariant::fromValue(h);
    EXPECT_EQ(QVString(v), "Genesis");
    h->SetValue("Exodus");  // a variant shares the holder
    EXPECT_EQ(QVString(v), "Exodus");

    // Only a holder inside a variant counts. A plain string yields empty text, just like a number
    // or an empty variant, so text must be wrapped before it is stored.
    EXPECT_EQ(QVString(QVariant(QStringLiteral("not a holder"))), "");
    EXPECT_EQ(QVString(QVariant(42)), "");
    EXPECT_EQ(QVString(QVariant()), "");
    EXPECT_EQ(QVString(IWString()), "");

    IWStrings arr;
    AddIWString(arr, "a");
    AddIWString(arr, "b");
    ASSERT_EQ(arr.size(), 2);
    EXPECT_EQ(arr[0]->GetValue(), "a");
    EXPECT_EQ(arr[1]->GetValue(), "b");
}

// ---------------------------------------------------------------------------
// Text helpers

TEST(ShortenString, CutsAtMaximum)
{
    const QString sixty(60, u'x');
    const QString fifty(50, u'y');
    EXPECT_EQ(ShortenString(sixty, 50), QString(50, u'x') + "...");
    // The limit applies to the kept text alone; the three dots come on top, so the result can be
    // longer than the maximum. A text of exactly 50 is left alone.
    EXPECT_EQ(ShortenString(sixty, 50).size(), 53);
    EXPECT_EQ(ShortenString(fifty, 50), fifty);
    EXPECT_EQ(ShortenString("", 50), "");
}

TEST(PosOfHyphen, TableOrderNotLeftmost)
{
    // Each character of the table is looked for in the whole text before the next one is tried. In
    // "1,2-3" the hyphen at 4 therefore wins over the comma at 2.
    const std::pair<const char16_t*, int> cases[] = {
        {u"1,2-3", 4},                 // "-" is tried before ","
        {u"1\u20133", 2},
        {u"a\u2014b\u2010c", 4},       // U+2010 comes before U+2014 in the table
        {u"1,2", 2},
        {u"12", 0},
        {u"", 0},
    };
    for (const auto& [text, pos] : cases)
        EXPECT_EQ(PosOfHyphen(U(text)), pos) << U(text).toStdString();
}

TEST(RemoveQuotesAndPunctuation, ForwardToFoldings)
{
    EXPECT_EQ(GlobalUtils::RemoveQuotes("'ab'"), "ab");
    // The flag turns the dash into a space, which keeps "a" and "b" apart; without it they run
    // together.
    EXPECT_EQ(GlobalUtils::RemovePunctuation(U(u"a\u2014b, c!"), true), "a b c");
    EXPECT_EQ(GlobalUtils::RemovePunctuation(U(u"a\u2014b, c!"), false), "ab c");
}

TEST(RegexMakeUnGreedy, MakesQuantifiersLazy)
{
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"a*b", "a*?b"},
        {"a+b?c", "a+?b??c"},
        {"[a*]b", "[a*]b"},            // inside a class
        {"ab*", "ab*"},                // a final quantifier stays greedy
        {"(?=a*b)c*d", "(?=a*b)c*?d"}, // inside a look-ahead group
        {"(?!x+y)z", "(?!x+y)z"},
        {"(?<=ab)c*d", "(?<=ab)c*?d"},
        {"(?P<n>a*)b*c", "(?P<n>a*)b*?c"},
        {"a{2,3}b", "a{2,3}?b"},
        {"a{2}", "a{2}"},
        {"a*?b", "a*?b"},              // already lazy
        {"a*+b", "a*+b"},              // possessive
        {"(?:ab)*c", "(?:ab)*?c"},     // "(?" opens a group kind, it is no quantifier
        {"a\\*b", "a\\*b"},            // an escaped star is text
        {"\\d+x", "\\d+?x"},
        {"a{x}b", "a{x}b"},            // no quantifier braces
        {"[]*]+x", "[]*]+?x"},         // "]" first in a class is a member
        {"<h\\d>(.*)</h\\d>", "<h\\d>(.*?)</h\\d>"},
    };
    for (const auto& c : cases) {
        const QString out = RegexMakeUnGreedy(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        // The result must also compile, since a question mark in the wrong place can make a
        // pattern invalid.
        EXPECT_TRUE(QRegularExpression(out).isValid()) << c.in << " -> " << out.toStdString();
    }
}

TEST(toGrString, GreekNumerals)
{
    // The apostrophe ends each number, so 0, which has no letter, leaves it standing alone. 11 is
    // written as iota for ten followed by alpha for one.
    const std::pair<int, const char16_t*> cases[] = {
        {6, u"\u03C3'"},
        {90, u"\u00AC'"},
        {150, u"\u03C1\u03BD'"},
        {200, u"\u03C1'"},
        {0, u"'"},
        {11, u"\u03B9\u03B1'"},
        {255, u"\u03C1\u03BD\u03B5'"},
        {99, u"\u00AC\u03B8'"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(toGrString(n), U(text)) << n;
}

// ---------------------------------------------------------------------------
// Numbers

class LocalizedDigits : public ::testing::Test {
protected:
    // The digit set is a global that other number tests depend on, so it is put back even when a
    // test fails.
    void SetUp() override { FOld = LOCALIZED_DIGITS; }
    void TearDown() override { LOCALIZED_DIGITS = FOld; }
    QString FOld;
};

TEST_F(LocalizedDigits, ArabicIndicDigits)
{
    // The position in this string is the digit's value: 12 takes the characters at 1 and 2. The
    // minus sign stays ASCII.
    LOCALIZED_DIGITS = U(u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669");
    EXPECT_EQ(IntToStrL(12), U(u"\u0661\u0662"));
    EXPECT_EQ(IntToStrL(-5), U(u"-\u0665"));
    EXPECT_EQ(IntToStrL(0), U(u"\u0660"));
    EXPECT_EQ(StrToIntL(U(u"\u0661\u0662")), 12);
    EXPECT_EQ(StrToIntL(U(u"1\u0662")), 12);  // mixed with ASCII digits
    EXPECT_EQ(StrToIntL(U(u"-\u0665")), -5);
    EXPECT_EQ(DigitAsChar(7), QChar(0x0667));
    EXPECT_TRUE(CharIsDigitWL(QChar(0x0663)));
    EXPECT_TRUE(CharIsDigitWL(u'3'));
    EXPECT_FALSE(CharIsDigitWL(u'x'));
}

TEST_F(LocalizedDigits, DefaultDigitsAndBadInput)
{
    LOCALIZED_DIGITS = QStringLiteral("0123456789");
    // The lowest 32-bit number has no positive counterpart of that size, so code that negates it
    // as an int first would overflow.
    EXPECT_EQ(IntToStrL(-2147483648LL), "-2147483648");
    EXPECT_EQ(StrToIntL("2147483647"), 2147483647);
    EXPECT_EQ(DigitAsChar(0), QChar(u'0'));
    EXPECT_EQ(DigitAsChar(10), QChar());
    EXPECT_EQ(DigitAsChar(-1), QChar());
    // Blanks are not trimmed, a sign needs digits, and one more than the largest int is an error
    // and does not wrap round.
    for (const char* bad : {"", "abc", "12a", "-", "2147483648", " 1", "1.5"})
        EXPECT_THROW(StrToIntL(bad), EConvertError) << bad;
}

TEST(SplitNum, SumsToTotal)
{
    // The remainder is handed out one by one from the front: 10 / 3 is 3 with 1 left over, giving
    // 4, 3, 3. C++ division rounds toward zero, so -10 has the remainder -1 and its first piece
    // becomes -4. Zero pieces give an empty list without dividing.
    struct Case {
        int total, pieces;
        std::vector<int> out;
    } const cases[] = {
        {10, 3, {4, 3, 3}},
        {9, 3, {3, 3, 3}},
        {2, 4, {1, 1, 0, 0}},
        {0, 2, {0, 0}},
        {7, 1, {7}},
        {5, 0, {}},
        {-10, 3, {-4, -3, -3}},
    };
    for (const auto& c : cases) {
        const auto out = SplitNum(c.total, c.pieces);
        EXPECT_EQ(out, c.out) << c.total << " / " << c.pieces;
        // With zero pieces the sum is 0 and cannot equal the total of 5.
        if (!out.empty()) {
            EXPECT_EQ(std::accumulate(out.begin(), out.end(), 0), c.total);
        }
    }
}

TEST(SmallNumbers, IfBetweenAndC4)
{
    // Both limits belong to the range; outside it the last argument is returned.
    EXPECT_EQ(ifBetween(5, 1, 10, -1), 5);
    EXPECT_EQ(ifBetween(1, 1, 10, -1), 1);
    EXPECT_EQ(ifBetween(10, 1, 10, -1), 10);
    EXPECT_EQ(ifBetween(11, 1, 10, -1), -1);
    EXPECT_EQ(ifBetween(0, 1, 10, -1), -1);
    // Rounds up to the next multiple of four and leaves multiples as they are: 5 gives 8 and 4
    // stays 4.
    const std::pair<int, int> c4s[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {17, 20}};
    for (const auto& [n, r] : c4s)
        EXPECT_EQ(c4(n), r) << n;
}

TEST(Iif, PicksByCondition)
{
    EXPECT_EQ(iif(true, 1, 2), 1);
    // The two choices may differ in type as long as one converts to the other, here a literal to
    // QString.
    EXPECT_EQ(iif(false, QString("a"), "b"), "b");
    EXPECT_EQ(iif(false, tsYes, tsNA), tsNA);
    EXPECT_EQ(iif(true, false, true), false);
    int x = 0, y = 0;
    EXPECT_EQ(iif(false, &x, &y), &y);
}

// ---------------------------------------------------------------------------
// Dates and times

TEST(ParseDate, YearMonthDayBeforeUnderscore)
{
    // Only the part before an underscore is read. It must have exactly three numbers that form a
    // real date; leading zeros are optional.
    struct Case {
        const char* text;
        QDate date;  // invalid: the zero date
    } const cases[] = {
        {"2024-03-15", QDate(2024, 3, 15)},
        {"2024-03-15_anything-else", QDate(2024, 3, 15)},
        {"2024-3-5", QDate(2024, 3, 5)},
        {"2024-03", QDate()},
        {"2024-03-15-01", QDate()},
        {"2024-02-30", QDate()},
        {"x-01-02", QDate()},
        {"", QDate()},
    };
    for (const auto& c : cases) {
        const QDateTime d = ParseDate(c.text);
        if (c.date.isValid())
            EXPECT_EQ(d, QDateTime(c.date, QTime(0, 0))) << c.text;
        else
            EXPECT_FALSE(d.isValid()) << c.text;
    }
}

TEST(ParseDateYYYYMMDD, DateForms)
{
    const QDate day(2024, 3, 15);
    // The date part must have eight characters without dashes or ten with them; other lengths give
    // an invalid date. The time may stop after the hour, so "7" means 07:00, and a bad time leaves
    // midnight.
    struct Case {
        const char* text;
        QDateTime result;  // null: the zero date
    } const cases[] = {
        {"20240315", QDateTime(day, QTime(0, 0))},
        {"2024-03-15", QDateTime(day, QTime(0, 0))},
        {"2024-03-15 10:30", QDateTime(day, QTime(10, 30))},
        {"  20240315 10:30:05 ", QDateTime(day, QTime(10, 30, 5))},
        {"20240315 7", QDateTime(day, QTime(7, 0))},
        {"2024-03-15 25:00", QDateTime(day, QTime(0, 0))},  // a bad time part is ignored
        {"2024-03-15 10:xx", QDateTime(day, QTime(0, 0))},
        {"202403151", QDateTime()},   // nine characters
        {"2024031", QDateTime()},
        {"2024-03-1", QDateTime()},
        {"2024031512", QDateTime()},  // ten characters need dashes
        {"", QDateTime()},
    };
    for (const auto& c : cases) {
        const QDateTime d = ParseDateYYYYMMDD(c.text);
        if (c.result.isNull())
            EXPECT_FALSE(d.isValid()) << c.text;
        else
            EXPECT_EQ(d, c.result) << c.text;
    }
    // These have the right shape but name no date, which throws instead of returning an invalid
    // date. Callers must be ready for both outcomes. The last one fails because QDate has no year
    // 0.
    for (const char* bad : {"20241315", "2024-02-30", "2024ab15", "00000101"})
        EXPECT_THROW(ParseDateYYYYMMDD(bad), EConvertError) << bad;
}

TEST(FirstDayOfWeek, FromLocale)
{
    {
        LocaleGuard g(QLocale("de_DE"));
        // Monday is 0 and Sunday 6, one less than Qt's own numbering from 1 to 7.
        EXPECT_EQ(GetFirstDayOfWeek(), 0);
    }
    {
        LocaleGuard g(QLocale("en_US"));
        EXPECT_EQ(GetFirstDayOfWeek(), 6);
    }
}

TEST(FormatWin, DatePictures)
{
    LocaleGuard g(QLocale("en_US"));
    const QDate d(2024, 3, 5);  // a Tuesday
    // Text in single quotes is copied, and two quotes in a row inside it stand for one. The
    // letters d and M within quotes are therefore not replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"d/M/yy", "5/3/24"},
        {"dd.MM.yyyy", "05.03.2024"},
        {"dddd, MMMM d", "Tuesday, March 5"},
        {"ddd MMM", "Tue Mar"},
        {"y", "24"},
        {"'Day' d", "Day 5"},
        {"'it''s' d", "it's 5"},
        {"d 'dd MM' M", "5 dd MM 3"},
        {"d h:m", "5 h:m"},  // time letters are text in a date picture
    };
    for (const auto& [picture, out] : cases)
        EXPECT_EQ(FormatDateWin(d, picture), out) << picture;
    // A single y drops the leading zero of the two-digit year, and yy keeps it.
    EXPECT_EQ(FormatDateWin(QDate(2005, 1, 1), "y/yy"), "5/05");
    // An empty picture falls back to the short format of the current locale.
    EXPECT_EQ(FormatDateWin(d, ""), QLocale().toString(d, QLocale::ShortFormat));
    EXPECT_EQ(FormatDateWin(QDate(), "d"), "");
    EXPECT_EQ(FormatDateWin(d, QString(1000, u'x')), "");  // longer than the platform's buffer
}

TEST(FormatWin, MonthNameFormFollowsDayNumber)
{
    LocaleGuard g(QLocale("ru_RU"));
    const QDate d(2024, 3, 5);
    // Russian uses another form of the month's name after a day number than it does alone. The
    // picture decides which: with d the inflected form appears, without it the standalone one.
    EXPECT_EQ(FormatDateWin(d, "d MMMM"), QLocale().monthName(3, QLocale::LongFormat).prepend("5 "));
    EXPECT_EQ(FormatDateWin(d, "MMMM yyyy"), QLocale().standaloneMonthName(3, QLocale::LongFormat) + " 2024");
}

TEST(FormatWin, TimePictures)
{
    LocaleGuard g(QLocale("en_US"));
    const QTime t(13, 5, 9);
    // h counts to 12 and H to 24, so 13:05 gives 1 or 13. A single t keeps only the first letter
    // of AM or PM.
    const std::pair<const char*, const char*> cases[] = {
        {"h:mm:ss tt", "1:05:09 PM"},
        {"HH:mm", "13:05"},
        {"hh t", "01 P"},
        {"H 'h' m", "13 h 5"},
        {"H:m d", "13:5 d"},  // date letters are text in a time picture
    };
    for (const auto& [picture, out] : cases)
        EXPECT_EQ(FormatTimeWin(t, picture), out) << picture;
    // Midnight is 12 on the twelve-hour clock, not 0.
    EXPECT_EQ(FormatTimeWin(QTime(0, 0), "h tt"), "12 AM");
    EXPECT_EQ(FormatTimeWin(QTime(), "h"), "");
}

TEST(FormatWin, DateByFlags)
{
    LocaleGuard g(QLocale("en_US"));
    const QDateTime dt(QDate(2024, 3, 5), QTime(13, 0));
    EXPECT_EQ(FormatDateTimeWin(dt, DATE_LONGDATE), QLocale().toString(dt.date(), QLocale::LongFormat));
    EXPECT_EQ(FormatDateTimeWin(dt, DATE_SHORTDATE), QLocale().toString(dt.date(), QLocale::ShortFormat));
    EXPECT_EQ(FormatDateTimeWin(dt, DATE_YEARMONTH), "March 2024");
    EXPECT_EQ(FormatDateTimeWin(QDateTime(), DATE_LONGDATE), "");
}

TEST(ClockToStr, WholeUnitsAboveOne)
{
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // A unit appears only when its whole count exceeds one. 119000 ms is 119 seconds but only 1
    // full minute, so the minutes are left out; 50 hours make 2 full days, so the days are shown.
    struct Case {
        qint64 ms;
        const char* text;
    } const cases[] = {
        {1500, " (MilliSecs: 1500)"},
        {2500, " (MilliSecs: 2500) or (Secs: 2)"},
        {119000, " (MilliSecs: 119000) or (Secs: 119)"},
        {3 * 3600 * 1000LL, " (MilliSecs: 10800000) or (Secs: 10800) or (Mins: 180) or (Hrs: 3)"},
        {50 * 3600 * 1000LL,
         " (MilliSecs: 180000000) or (Secs: 180000) or (Mins: 3000) or (Hrs: 50) or (Days: 2)"},
        {0, " (MilliSecs: 0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockToStr(start, start.addMSecs(c.ms)), c.text) << c.ms;
    // In the multi-line form each part, the first included, starts with a line break. With false
    // the text equals that of ClockToStr.
    EXPECT_EQ(ClockToMultiLineStr(start, start.addMSecs(2500), true),
              "\r\n (MilliSecs: 2500)\r\n or (Secs: 2)");
    EXPECT_EQ(ClockToMultiLineStr(start, start.addMSecs(2500), false), ClockToStr(start, start.addMSecs(2500)));
}

// ---------------------------------------------------------------------------
// INI sections

class IniTest : public ::testing::Test {
protected:
    std::unique_ptr<TMemIniFile> NewIni(const QStringList& lines)
    {
        // FCount gives each object its own file name, so two in one test never share a file. The
        // content comes from the lines passed in.
        auto ini = std::make_unique<TMemIniFile>(FDir.filePath(QStringLiteral("t%1.ini").arg(FCount++)));
        ini->SetStrings(lines);
        return ini;
    }
    QTemporaryDir FDir;
    int FCount = 0;
};

TEST_F(IniTest, CopySectionReplacesDestination)
{
    // The old key must vanish, because the section is replaced and not merged. Only the first
    // equals sign separates key from value, so "x=y" survives as the value of b.
    auto ini = NewIni({"[src]", "a=1", "b=x=y", "[dst]", "old=1"});
    IniCopySection(ini.get(), "src", "dst");
    EXPECT_EQ(ini->ReadSectionValues("dst"), QStringList({"a=1", "b=x=y"}));
    EXPECT_EQ(ini->ReadSectionValues("src"), QStringList({"a=1", "b=x=y"}));

    IniCopySection(ini.get(), "src", "fresh");
    EXPECT_EQ(ini->ReadSectionValues("fresh"), QStringList({"a=1", "b=x=y"}));

    const QStringList before = ini->GetStrings();
    // Section names ignore case, so source and destination are the same here. Clearing the
    // destination before reading the source would lose the section.
    IniCopySection(ini.get(), "src", "SRC");  // onto itself
    EXPECT_EQ(ini->GetStrings(), before);
}

TEST_F(IniTest, CopySectionFromAnotherIni)
{
    auto source = NewIni({"[view]", "zoom=120", "font=Serif"});
    auto target = NewIni({"[view]", "zoom=90", "stale=1"});
    // The optional last argument names the INI to read from; without it the copy stays within the
    // first one.
    IniCopySection(target.get(), "view", "view", source.get());
    EXPECT_EQ(target->ReadSectionValues("view"), QStringList({"zoom=120", "font=Serif"}));
    EXPECT_EQ(source->ReadSectionValues("view"), QStringList({"zoom=120", "font=Serif"}));
}

TEST_F(IniTest, V7LayoutWithoutOldKeysIsUnchanged)
{
    // DPSplitWidth is dropped during a conversion, but by itself it does not start one.
    auto ini = NewIni({"[tlbx.Panel]", "ClientWidth=250", "DockedTo=mdckLeft", "DPSplitWidth=4", "[Other]", "k=v"});
    const QStringList before = ini->GetStrings();
    UpdatetoqV7Layout(ini.get());
    EXPECT_EQ(ini->GetStrings(), before);
}

TEST_F(IniTest, V7LayoutRenamesFromFirstOldKeyOn)
{
    // The first DPDockedWidth, in Panel1, switches the conversion on. DPFloatingWidth stands above
    // it and keeps its name, whereas DPFloatingHeight in Panel3 comes later and is renamed.
    auto ini = NewIni({
        "[Before]", "DPDockedHeight=7",
        "[tlbx.Panel1]", "DPFloatingWidth=11", "DockedTo=mdckLeft", "DPDockedWidth=250", "DPDockedHeight=300",
        "DPSplitWidth=5", "State=",
        "[tlbx.Panel2]", "dckPnlBookContents.DockedTo=mdckTop", "dckPnlBookContents.DPDockedHeight=180",
        "dckPnlBookContents.DPSplitHeight=3", "dckPnlBookContents.DPI=120",
        "[tlbx.Panel3]", "DockedTo=mdckMiddle", "DPFloatingHeight=40",
        "[Other]", "Key=1",
    });
    UpdatetoqV7Layout(ini.get());

    // Before the first DPDockedWidth nothing changes, even in its own section.
    EXPECT_EQ(ini->ReadSectionValues("Before"), QStringList({"DPDockedHeight=7"}));
    EXPECT_EQ(ini->ReadString("tlbx.Panel1", "DPFloatingWidth", ""), "11");

    // The docked size is also copied to the section of the dock named by DockedTo: the width 250
    // for the left dock, the height 180 for the top one. Keys with a panel prefix keep it on their
    // new names and get their own State and RestoreSize. DPI becomes 96 unless a value such as 120
    // is already there.
    struct Expect {
        const char* section;
        const char* key;
        const char* value;  // nullptr: must not exist
    } const expected[] = {
        {"tlbx.Panel1", "ClientWidth", "250"},
        {"tlbx.Panel1", "ClientHeight", "300"},
        {"tlbx.Panel1", "DPDockedWidth", nullptr},
        {"tlbx.Panel1", "DPDockedHeight", nullptr},
        {"tlbx.Panel1", "DPSplitWidth", nullptr},
        {"tlbx.Panel1", "State", "0"},
        {"tlbx.Panel1", "RestoreSize", "0"},
        {"tlbx.Panel1", "DPI", "96"},
        {"tlbx.mdckLeft", "MultiDockWidth", "250"},
        {"tlbx.Panel2", "dckPnlBookContents.ClientHeight", "180"},
        {"tlbx.Panel2", "dckPnlBookContents.DPSplitHeight", nullptr},
        {"tlbx.Panel2", "dckPnlBookContents.DPI", "120"},
        {"tlbx.Panel2", "dckPnlBookContents.State", "0"},
        {"tlbx.Panel2", "dckPnlBookContents.RestoreSize", "0"},
        {"tlbx.Panel2", "State", nullptr},
        {"tlbx.mdckTop", "MultiDockHeight", "180"},
        {"tlbx.Panel3", "FloatingClientHeight", "40"},
        {"tlbx.Panel3", "DPI", "96"},
        {"Other", "State", nullptr},
    };
    for (const auto& e : expected) {
        // The fallback text equals none of the expected values, so a missing key fails the
        // comparison.
        if (e.value)
            EXPECT_EQ(ini->ReadString(e.section, e.key, "<missing>"), e.value) << e.section << "/" << e.key;
        else
            EXPECT_FALSE(ini->ValueExists(e.section, e.key)) << e.section << "/" << e.key;
    }
    EXPECT_EQ(ini->ReadSectionValues("Other"), QStringList({"Key=1"}));
    // A panel in the middle dock has no multi-dock size to carry over.
    EXPECT_FALSE(ini->SectionExists("tlbx.mdckMiddle"));
}

}  // namespace

TEST(FormatSafe, FillsOnlyTheExpectedPlaceholders)
{
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    // An index sets the position from which later placeholders go on: after %1:s and %0:s the
    // plain %s takes argument 1, giving "B A B". The arguments are texts already, so %d inserts
    // one just as %s does. A placeholder without an argument leaves nothing, and unknown letters
    // are copied with their percent sign.
    const struct {
        const char* format;
        QStringList args;
        const char* expected;
    } cases[] = {
        {"%s and %d", ab, "A and B"},
        {"%1:s %0:s %s", ab, "B A B"},         // an index moves the next argument on
        {"100%% %.2d|%-5s", ab, "100% A|B"},   // width and precision ignored
        {"%s %s %s", ab, "A B "},              // missing argument: empty
        {"%n %x %p %", ab, "%n %x %p %"},      // anything else stays as written
        {"%99999999999999999999:s!", ab, "!"}, // absurd index: nothing
        {"", ab, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlobalUtils::FormatSafe(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected))
            << c.format;
}
