/*
 * Checks colour arithmetic, conversion between colours and hex text, and the two 15-entry
 * highlight tables, one light and one dark. Colours are integers with red in the lowest byte, so
 * 0x0000FF is red and 0xFF0000 is blue. The arithmetic and conversion tests only compare results,
 * while the highlight tests read and change tables shared by the whole process. Those run through
 * a fixture that reloads the default lists afterwards, so that one test's colours do not reach the
 * next.
 */
#include "qvGlobalsSkin.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Puts the default tables back after a test that loaded others.
class HighlightTables : public ::testing::Test {
protected:
    // Runs even when an assertion in the test has failed. There is no matching SetUp: a test that
    // loads nothing reads what the tables hold at program start or what this call restored.
    void TearDown() override
    {
        GlobalSkins::LoadHighlightColorsFromString(GlobalSkins::DefaultLightHighlightColors,
                                                   GlobalSkins::DefaultDarkHighlightColors);
    }
};

TEST(GlobalSkins, IsDarkColor)
{
    // Grey has equal channels, so 0x80 gives a brightness of 128 and 0x7F gives 127, the two sides
    // of the limit.
    const struct {
        TColor color;
        bool dark;
    } cases[] = {
        {0xFF0000, true},   // pure blue: 114 * 255 div 1000 = 29
        {0x00FF00, false},  // pure green: 149
        {0x808080, false},  // exactly 128 counts as light
        {0x7F7F7F, true},
        {0x000000, true},
        {0xFFFFFF, false},
        {0x0000FF, true},   // pure red: 76
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color);
        EXPECT_EQ(GlobalSkins::IsDarkColor(c.color), c.dark);
        EXPECT_EQ(GlobalSkins::IsDarkColor(c.color), IsDarkColor(c.color)) << "one rule for the whole program";
    }
    // clWindowText is a system colour code and not a set of channels, so it has to be resolved
    // before the brightness is computed.
    EXPECT_EQ(GlobalSkins::IsDarkColor(clWindowText), GlobalSkins::IsDarkColor(ColorToRGB(clWindowText)));
}

TEST(GlobalSkins, ChannelArithmetic)
{
    const TColor white = 0xFFFFFF, black = 0;
    // The amount moves a light colour down and a dark one up: 255 - 30 = 225 (0xE1) and 0 + 30 =
    // 30 (0x1E).
    EXPECT_EQ(GlobalSkins::AdjustBrightness(white, 30), 0xE1E1E1);
    EXPECT_EQ(GlobalSkins::AdjustBrightness(black, 30), 0x1E1E1E);
    EXPECT_EQ(GlobalSkins::BlendColors(white, black), 0x7F7F7F);
    // Each channel is the mean rounded down: (20 + 255) div 2 = 137 and (31 + 0) div 2 = 15.
    EXPECT_EQ(GlobalSkins::BlendColors(RGB(10, 20, 31), RGB(0, 255, 0)), RGB(5, 137, 15));

    // With INT_MAX, 255 plus the amount no longer fits an int, so the sum must be widened or
    // limited before it is clamped to 0..255.
    const struct {
        TColor color;
        int amount;
        TColor want;
    } lighten[] = {
        {RGB(10, 100, 250), 10, RGB(20, 110, 255)},  // each channel clamped at 255
        {RGB(10, 100, 250), -20, RGB(0, 80, 230)},   // negative darkens, clamped at 0
        {white, INT_MAX, white},
        {white, INT_MIN, black},
    };
    for (const auto& c : lighten) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color << " " << std::dec << c.amount);
        EXPECT_EQ(GlobalSkins::Lighten(c.color, c.amount), c.want);
    }
    // System colours are resolved before the arithmetic.
    EXPECT_EQ(GlobalSkins::Lighten(clBtnFace, 5), GlobalSkins::Lighten(ColorToRGB(clBtnFace), 5));
    EXPECT_EQ(GlobalSkins::BlendColors(clWindow, black), GlobalSkins::BlendColors(ColorToRGB(clWindow), black));
}

TEST(GlobalSkins, HexConversions)
{
    // Unreadable text gives the grey 0x00C0C0C0 instead of an error, so a caller cannot tell it
    // from that grey written as a number. $FFFFFFFF fills all 32 bits and comes back as -1 because
    // TColor is signed.
    const struct {
        const char* text;
        TColor want;
    } cases[] = {
        {"$FF", 0xFF},
        {"FF", 0xFF},
        {"  $0088FFFF ", 0x0088FFFF},
        {"$00c0ffee", 0x00C0FFEE},
        {"$FFFFFFFF", TColor(-1)},
        {"$0000000000FF", 0xFF},    // leading zeros do not count against the width
        {"green", 0x00C0C0C0},      // not a number
        {"", 0x00C0C0C0},
        {"$", 0x00C0C0C0},
        {"$$FF", 0x00C0C0C0},       // only one dollar sign is dropped
        {"$-1", 0x00C0C0C0},
        {"0x1F", 0x00C0C0C0},
        {"$1 2", 0x00C0C0C0},
        {"$100000000", 0x00C0C0C0}, // wider than 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GlobalSkins::HexStringToColor(QString::fromLatin1(c.text)), c.want);
    }
    EXPECT_EQ(GlobalSkins::ColorToHexString(0xFF), u"$000000FF");
    EXPECT_EQ(GlobalSkins::ColorToHexString(0x00ABCDEF), u"$00ABCDEF");
    // -1 has to be written as eight hex digits without a minus sign, because the reader rejects
    // $-1.
    for (TColor c : {0, 0xFF, 0x0088FFFF, 0x7FFFFFFF, -1})
        EXPECT_EQ(GlobalSkins::HexStringToColor(GlobalSkins::ColorToHexString(c)), c) << c;
}

TEST_F(HighlightTables, DefaultsAndIndexRange)
{
    EXPECT_EQ(GlobalSkins::GetHLClr(1, false), 0x0088FFFF);
    EXPECT_EQ(GlobalSkins::GetHLClr(15, false), 0x0099CCFF);
    EXPECT_EQ(GlobalSkins::GetHLClr(1, true), 0x0048B4CE);
    EXPECT_EQ(GlobalSkins::GetHLClr(15, true), 0x0088A7C8);
    // Reading outside 1..15 falls back to entry 1 of the same table.
    for (int index : {0, 16, -1, 1000})
        for (bool dark : {false, true}) {
            SCOPED_TRACE(testing::Message() << index << " dark " << dark);
            EXPECT_EQ(GlobalSkins::GetHLClr(index, dark), GlobalSkins::GetHLClr(1, dark));
        }
}

TEST_F(HighlightTables, ShortLightListAndEmptyDarkList)
{
    // The blanks around the second item test trimming. From entry 4 on, the light table is filled
    // with white and the dark one with mid grey.
    GlobalSkins::LoadHighlightColorsFromString(u"$000000FF, $0000FF00 ,$00FF0000"_s, QString());
    const TColor given[] = {0xFF, 0xFF00, 0xFF0000};
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        if (n <= 3) {
            EXPECT_EQ(GlobalSkins::GetHLClr(n, false), given[n - 1]);
            EXPECT_EQ(GlobalSkins::GetHLClr(n, true), given[n - 1]) << "dark follows light";
        } else {
            EXPECT_EQ(GlobalSkins::GetHLClr(n, false), 0xFFFFFF);
            EXPECT_EQ(GlobalSkins::GetHLClr(n, true), 0x808080);
        }
    }
}

TEST_F(HighlightTables, DarkListLongerThanLightIsCutAndBadItemsAreGrey)
{
    // The light list sets the count at three, so $DD and $EE are dropped. The empty item still
    // takes its place: $DD stays at position 4 and does not move up to 3.
    GlobalSkins::LoadHighlightColorsFromString(u"$11,oops,$33"_s, u"$AA,$BB,,$DD,$EE"_s);
    EXPECT_EQ(GlobalSkins::GetHLClr(1, false), 0x11);
    EXPECT_EQ(GlobalSkins::GetHLClr(2, false), 0xC0C0C0) << "an unreadable item";
    EXPECT_EQ(GlobalSkins::GetHLClr(3, false), 0x33) << "items after a bad one still load";
    EXPECT_EQ(GlobalSkins::GetHLClr(1, true), 0xAA);
    EXPECT_EQ(GlobalSkins::GetHLClr(2, true), 0xBB);
    EXPECT_EQ(GlobalSkins::GetHLClr(3, true), 0xC0C0C0) << "an empty item is unreadable";
    EXPECT_EQ(GlobalSkins::GetHLClr(4, true), 0x808080) << "beyond the light list, whatever the dark list holds";
    EXPECT_EQ(GlobalSkins::GetHLClr(5, true), 0x808080);
}

TEST_F(HighlightTables, SetHLClr)
{
    GlobalSkins::SetHLClr(7, 0x123456, true);
    EXPECT_EQ(GlobalSkins::GetHLClr(7, true), 0x123456);
    EXPECT_EQ(GlobalSkins::GetHLClr(7, false), 0x00FFFFD5) << "the light table keeps its entry";
    // Reads send index 0 to entry 1, so a write that did the same would change this value.
    const TColor first = GlobalSkins::GetHLClr(1, false);
    GlobalSkins::SetHLClr(0, 0x42, false);
    GlobalSkins::SetHLClr(16, 0x42, false);
    // Reading index 0 or 16 would just return entry 1, so the check goes through the real entries.
    for (int n = 1; n <= 15; ++n)
        EXPECT_NE(GlobalSkins::GetHLClr(n, false), 0x42) << "an index outside 1..15 is ignored: " << n;
    EXPECT_EQ(GlobalSkins::GetHLClr(1, false), first);
}

// Compares text and not colours, so the default lists must keep the written form: a dollar sign,
// eight upper-case digits, commas without blanks, 15 items. A default shortened to $FF would load
// but fail here.
TEST_F(HighlightTables, DefaultListsRoundTripThroughTheWrittenForm)
{
    QStringList light, dark;
    for (int n = 1; n <= 15; ++n) {
        light << GlobalSkins::ColorToHexString(GlobalSkins::GetHLClr(n, false));
        dark << GlobalSkins::ColorToHexString(GlobalSkins::GetHLClr(n, true));
    }
    EXPECT_EQ(light.join(u','), GlobalSkins::DefaultLightHighlightColors);
    EXPECT_EQ(dark.join(u','), GlobalSkins::DefaultDarkHighlightColors);
}

}  // namespace
