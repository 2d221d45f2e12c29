/*
 * Checks the text form of a rectangle, "left,top,right,bottom", in both directions. Right and
 * bottom are written one past the last pixel, so width and height are plain differences. Reading
 * takes the first fitting group of four numbers in the text and otherwise returns the caller's
 * default.
 */
#include "qvRectText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace GlobalUtils;
using namespace Qt::StringLiterals;

TEST(RectText, WrittenAsLeftTopRightBottom)
{
    // The right edge is 10 + 300 = 310 and the bottom 20 + 400 = 420; QRect::right() would give
    // 309.
    EXPECT_EQ(RectToStr(QRect(10, 20, 300, 400)), u"10,20,310,420"_s);
    EXPECT_EQ(RectToStr(QRect()), u"0,0,0,0"_s);
    EXPECT_EQ(RectToStr(QRect(-5, -6, 10, 10)), u"-5,-6,5,4"_s);
    // One past the last pixel is written even where it passes an int.
    EXPECT_EQ(RectToStr(QRect(QPoint(0, 0), QPoint(std::numeric_limits<int>::max(), 0))), u"0,0,2147483648,1"_s);
}

TEST(RectText, ReadBackAndDefaults)
{
    const QRect def(1, 2, 3, 4);
    struct Case {
        const char* name;
        QString text;
        QRect rect;
    };
    // In "-10,20,30,40" the match starts after the sign, so left is 10 and the width 30 - 10 = 20.
    // A sign further on breaks the match and gives the default.
    const Case cases[] = {
        {"plain", u"10,20,310,420"_s, QRect(10, 20, 300, 400)},
        {"the first match inside other text", u"bounds=(7,8,9,10) and 1,1,2,2"_s, QRect(7, 8, 2, 2)},
        {"right before left gives a negative width", u"100,0,50,10"_s, QRect(100, 0, -50, 10)},
        {"the largest int", u"0,0,2147483647,2147483647"_s, QRect(0, 0, 2147483647, 2147483647)},
        {"empty", QString(), def},
        {"three numbers", u"1,2,3"_s, def},
        {"blanks after the commas", u"1, 2, 3, 4"_s, def},
        {"signed numbers do not match", u"-10,-20,30,40"_s, def},
        {"a sign before the first number only", u"-10,20,30,40"_s, QRect(10, 20, 20, 20)},
        {"a number too large for an int", u"0,0,2147483648,10"_s, def},
        {"far too large", u"0,0,99999999999999999999,10"_s, def},
        {"Arabic-Indic digits are no digits here", u"\u0661,\u0662,\u0663,\u0664"_s, def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToRect(c.text, def), c.rect) << c.name;
}

TEST(RectText, RoundTripsWithoutNegativeCoordinates)
{
    // Negative left or top values are left out because they are written with a sign that the
    // reader does not match.
    for (const QRect& r : {QRect(0, 0, 1, 1), QRect(5, 6, 700, 800), QRect(1920, 0, 1280, 1024), QRect(3, 4, 0, 0)})
        EXPECT_EQ(StrToRect(RectToStr(r), QRect(9, 9, 9, 9)), r) << RectToStr(r).toStdString();
}
