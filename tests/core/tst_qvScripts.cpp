#include "qvScripts.h"

#include "qvTestUtil.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

QString U(std::initializer_list<char32_t> points)
{
    QString s;
    for (char32_t p : points)
        s += QString::fromUcs4(&p, 1);
    return s;
}

}  // namespace

TEST(Scripts, GreekAndHebrewRanges)
{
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
    for (const Case& c : cases) {
        EXPECT_EQ(GlobalUtils::IsGreek(c.text), c.greek) << c.name;
        EXPECT_EQ(GlobalUtils::IsHebrew(c.text), c.hebrew) << c.name;
    }
}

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
        bool mixed = !c.mixed;
        EXPECT_EQ(GlobalUtils::IsRightToLeftString(c.text, mixed), c.result) << c.name;
        EXPECT_EQ(mixed, c.mixed) << c.name;
    }
    for (const bool before : {false, true}) {
        bool mixed = before;
        EXPECT_FALSE(GlobalUtils::IsRightToLeftString(QString(), mixed));
        EXPECT_EQ(mixed, before) << "an empty text leaves mixed alone";
    }
}

TEST(Scripts, FixedPitchFontsByFamilyWithoutCase)
{
    QString fixed, proportional;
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
    EXPECT_FALSE(IsFixedPitchFont(QStringLiteral("No Such Font Family 1234")));
    EXPECT_FALSE(IsFixedPitchFont(QString()));
}
