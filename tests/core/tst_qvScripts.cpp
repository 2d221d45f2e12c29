/*
 * Checks the character-range tests in GlobalUtils and the fixed-pitch font lookup against tables
 * of texts with expected answers. Most texts are built from bare code points, so that a range can
 * be probed exactly at its edge and one step past it. The range tests scan a string and answer yes
 * on the first hit, whatever surrounds it, while the right-to-left test judges the text as a whole
 * and reports a mixture through a second result. The font test takes its sample families from the
 * machine it runs on and skips itself where it finds none to compare.
 */
#include "qvScripts.h"

#include "qvTestUtil.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

// Builds a string from code points, which lets a test compute one, such as first - 1. A point
// above U+FFFF becomes two UTF-16 code units: U({0x20000}) has size 2.
QString U(std::initializer_list<char32_t> points)
{
    QString s;
    // fromUcs4 gets the address of a single value, so the length 1 must be passed; without it Qt
    // would read on in search of a terminating zero.
    for (char32_t p : points)
        s += QString::fromUcs4(&p, 1);
    return s;
}

}  // namespace

TEST(Scripts, GreekAndHebrewRanges)
{
    // One text is put to both tests, so a row also shows that a Greek text is not taken for Hebrew
    // and the other way round.
    struct Case {
        const char* name;
        QString text;
        bool greek, hebrew;
    };
    const Case cases[] = {
        {"empty", QString(), false, false},
        {"latin", QStringLiteral("logos"), false, false},
        {"U+0341 is below the Greek range", U({0x0341}), false, false},
        {"U+0342 starts it", U({0x0342}), true, false},
        {"U+0370", U({0x0370}), true, false},
        {"U+03CE ends it", U({0x03CE}), true, false},
        {"U+03CF is past it", U({0x03CF}), false, false},
        {"Greek Extended", U({0x1F00}), true, false},
        {"U+1FFE", U({0x1FFE}), true, false},
        {"U+1FFF", U({0x1FFF}), false, false},
        {"one Greek letter among Latin", QStringLiteral("a \u03bb b"), true, false},
        {"U+058F below Hebrew", U({0x058F}), false, false},
        {"U+0590", U({0x0590}), false, true},
        {"shalom", QStringLiteral("\u05e9\u05dc\u05d5\u05dd"), false, true},
        {"U+05FF", U({0x05FF}), false, true},
        {"U+0600 is Arabic", U({0x0600}), false, false},
        {"both", QStringLiteral("\u03bb\u05d0"), true, true},
    };
    // The row's name is printed on failure, because the texts themselves may be unprintable or
    // look alike.
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalUtils::IsGreek(c.text), c.greek) << c.name;
        EXPECT_EQ(GlobalUtils::IsHebrew(c.text), c.hebrew) << c.name;
    }
}

// Every range of every script test, at both of its edges and one step
// outside each. The ranges are the program's own (coarser than Unicode's
// blocks), so an edge moved by one breaks stored expectations.
TEST(Scripts, EdgesOfEveryRange)
{
    // Both ends are inclusive. A function with several ranges has one row for each of them.
    struct Range {
        const char* test;
        // A plain function pointer, so each tested function must take one const QString& and
        // return bool.
        bool (*fn)(const QString&);
        char32_t first, last;
    };
    // Ranges of the same function must lie at least one code point apart. If two touched, first -
    // 1 or last + 1 would fall into the neighbour and the checks for false would fail.
    const Range ranges[] = {
        {"IsHebrew", GlobalUtils::IsHebrew, 0x0590, 0x05FF},
        {"IsGreek", GlobalUtils::IsGreek, 0x0342, 0x03CE},
        {"IsGreek", GlobalUtils::IsGreek, 0x1F00, 0x1FFE},
        {"IsEnglish", GlobalUtils::IsEnglish, u'A', u'Z'},
        {"IsEnglish", GlobalUtils::IsEnglish, u'a', u'z'},
        {"ContainsChineseOrTamil", GlobalUtils::ContainsChineseOrTamil, 0x0B80, 0x0BFF},
        {"ContainsChineseOrTamil", GlobalUtils::ContainsChineseOrTamil, 0x2FF0, 0x2FFF},
        {"ContainsChineseOrTamil", GlobalUtils::ContainsChineseOrTamil, 0x3400, 0x4DBF},
        {"ContainsChineseOrTamil", GlobalUtils::ContainsChineseOrTamil, 0x4E00, 0x9FAF},
        {"IsComplexScriptOrRightToLeftString", GlobalUtils::IsComplexScriptOrRightToLeftString, 0x0530, 0x06FF},
        {"IsComplexScriptOrRightToLeftString", GlobalUtils::IsComplexScriptOrRightToLeftString, 0x0900, 0x0C7F},
        {"IsComplexScriptOrRightToLeftString", GlobalUtils::IsComplexScriptOrRightToLeftString, 0x0D00, 0x0E7F},
        {"IsComplexScriptOrRightToLeftString", GlobalUtils::IsComplexScriptOrRightToLeftString, 0x10A0, 0x10FF},
        {"IsComplexScriptOrRightToLeftString", GlobalUtils::IsComplexScriptOrRightToLeftString, 0x1900, 0x194F},
        {"IsComplexScriptOrRightToLeftString", GlobalUtils::IsComplexScriptOrRightToLeftString, 0x1C00, 0x1C7F},
        {"IsComplexScriptOrRightToLeftString", GlobalUtils::IsComplexScriptOrRightToLeftString, 0xA800, 0xA82F},
        {"IsComplexScriptOrRightToLeftString", GlobalUtils::IsComplexScriptOrRightToLeftString, 0xA880, 0xA8DF},
        {"IsEastAsianString", GlobalUtils::IsEastAsianString, 0x1100, 0x11FF},
        {"IsEastAsianString", GlobalUtils::IsEastAsianString, 0x3040, 0x30FF},
        {"IsEastAsianString", GlobalUtils::IsEastAsianString, 0x3130, 0x318F},
        {"IsEastAsianString", GlobalUtils::IsEastAsianString, 0x31F0, 0x31FF},
        {"IsEastAsianString", GlobalUtils::IsEastAsianString, 0x4E00, 0x9FC3},
        {"IsEastAsianString", GlobalUtils::IsEastAsianString, 0xAC00, 0xD7AF},
    };
    for (const Range& r : ranges) {
        // std::hex stays set for both numbers, and the cast makes them print as numbers and not as
        // characters: the Hebrew row reads "IsHebrew 590..5ff".
        SCOPED_TRACE(::testing::Message() << r.test << " " << std::hex << unsigned(r.first) << ".." << unsigned(r.last));
        EXPECT_FALSE(r.fn(U({r.first - 1})));
        EXPECT_TRUE(r.fn(U({r.first})));
        EXPECT_TRUE(r.fn(U({r.last})));
        EXPECT_FALSE(r.fn(U({r.last + 1})));
        // The digits and spaces around the character lie outside all the ranges above, so only the
        // character in the middle can give the yes.
        EXPECT_TRUE(r.fn(QStringLiteral("1 ") + U({r.last}) + QStringLiteral(" 2"))) << "one code unit in a text is enough";
        EXPECT_FALSE(r.fn(QString()));
    }
    // The edges callers rely on by name.
    EXPECT_TRUE(GlobalUtils::IsGreek(U({0x0370})));
    EXPECT_FALSE(GlobalUtils::IsGreek(U({0x0341})));
    // Hangul syllables end at U+D7AF here, so U+D7B0 is the first code point that no longer
    // counts.
    EXPECT_FALSE(GlobalUtils::IsEastAsianString(U({0xD7B0})));
    // U+0C95 falls into the gap between the ranges 0900..0C7F and 0D00..0E7F. Closing that gap
    // would change the answer for Kannada text.
    EXPECT_FALSE(GlobalUtils::IsComplexScriptOrRightToLeftString(QStringLiteral("Kannada \u0c95")));
}

TEST(Scripts, ContainsLetters)
{
    struct Case {
        const char* name;
        QString text;
        bool letters;
    };
    // The row with U+20000 needs the surrogate pair to be joined before it is classified, since
    // neither half is a letter by itself. The emoji is also a pair and must still give no.
    const Case cases[] = {
        {"empty", QString(), false},
        {"digits and punctuation", QStringLiteral("3:16, (12)!"), false},
        {"one Latin letter", QStringLiteral("12a"), true},
        {"Greek", QStringLiteral("\u03bb"), true},
        {"Hebrew", QStringLiteral("\u05d0"), true},
        {"a Han character", QStringLiteral("\u4e2d"), true},
        {"a letter beyond the first plane", U({0x20000}), true},
        {"an emoji is none", U({0x1F600}), false},
        {"a combining mark alone is none", U({0x0301}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobalUtils::ContainsLetters(c.text), c.letters) << c.name;
}

// A text is right-to-left only if it has right-to-left letters and no others. Digits, punctuation
// and emoji are neutral, and letters of both kinds give false with mixed set.
TEST(Scripts, RightToLeftAndMixed)
{
    const QString hebrew = QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
    const QString arabic = QStringLiteral("\u0633\u0644\u0627\u0645");
    struct Case {
        const char* name;
        QString text;
        bool result;
        bool mixed;
    };
    // The row with U+1D400 guards the same joining of pairs as in ContainsLetters: read as two
    // halves, the Latin letter would be missed and the text would pass as pure Hebrew.
    const Case cases[] = {
        {"Hebrew", hebrew, true, false},
        {"Arabic letters count as right-to-left", arabic, true, false},
        {"Hebrew with Latin digits and punctuation", hebrew + QStringLiteral(" 3:16, (12)"), true, false},
        {"Hebrew and Latin letters", hebrew + QStringLiteral(" abc"), false, true},
        {"Latin first", QStringLiteral("abc ") + hebrew, false, true},
        {"Latin only", QStringLiteral("abc"), false, false},
        {"digits only", QStringLiteral("3:16"), false, false},
        {"a Latin letter beyond the first plane", hebrew + U({0x1D400}), false, true},
        {"an emoji is neutral", hebrew + U({0x1F600}), true, false},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected value, so a call that forgets to write mixed
        // fails: for "Hebrew" it starts true and must come back false.
        bool mixed = !c.mixed;
        EXPECT_EQ(GlobalUtils::IsRightToLeftString(c.text, mixed), c.result) << c.name;
        EXPECT_EQ(mixed, c.mixed) << c.name;
    }
    // Both starting values are tried, because with one alone a function that writes that same
    // constant would pass.
    for (const bool before : {false, true}) {
        bool mixed = before;
        EXPECT_FALSE(GlobalUtils::IsRightToLeftString(QString(), mixed));
        EXPECT_EQ(mixed, before) << "an empty text leaves mixed alone";
    }
}

TEST(Scripts, FixedPitchFontsByFamilyWithoutCase)
{
    QString fixed, proportional;
    // Takes the first family of each kind. QFontDatabase needs a QGuiApplication object to exist
    // before it is asked.
    for (const QString& family : QFontDatabase::families()) {
        if (fixed.isEmpty() && QFontDatabase::isFixedPitch(family))
            fixed = family;
        if (proportional.isEmpty() && !QFontDatabase::isFixedPitch(family))
            proportional = family;
    }
    if (fixed.isEmpty() || proportional.isEmpty())
        GTEST_SKIP() << "the font database has no fixed-pitch and proportional families to compare";
    EXPECT_TRUE(IsFixedPitchFont(fixed));
    EXPECT_TRUE(IsFixedPitchFont(fixed.toUpper()));
    EXPECT_TRUE(IsFixedPitchFont(fixed.toLower()));
    EXPECT_FALSE(IsFixedPitchFont(proportional));
    // An unknown family must give false; a font matcher that substitutes some installed font for
    // it could otherwise answer for the wrong family.
    EXPECT_FALSE(IsFixedPitchFont(QStringLiteral("No Such Font Family 1234")));
    EXPECT_FALSE(IsFixedPitchFont(QString()));
}
