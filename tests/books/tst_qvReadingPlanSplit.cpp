/*
 * Checks how Bible passages are divided into the daily portions of a reading plan, either over a
 * given number of days or by a fixed number of verses or chapters a day. Short plans are turned
 * into strings and compared whole. Long plans are checked by rules instead: the days joined
 * together must give back the verses of the passage in order, and days end on chapter ends outside
 * the last chapter.
 */
#include "qvReadingPlanSplit.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ReadingPlanUtils;

namespace {

// A zero chapter or verse leaves that part open: R(1, 1, 0) stands for all of Genesis 1 and R(1,
// 0, 0) for the whole book. Each number is cut to a byte, which still holds verse 176 of Psalm
// 119.
TBCVR R(int b, int c, int v, int b2 = 0, int c2 = 0, int v2 = 0)
{
    return {_BCV(uint8_t(b), uint8_t(c), uint8_t(v)), _BCV(uint8_t(b2), uint8_t(c2), uint8_t(v2))};
}

// One text per day: its ranges in storage form joined by " "; "-" for an
// empty day.
QStringList Days(const TBCVRsArray& days)
{
    QStringList out;
    for (const TBCVRs& day : days) {
        QStringList ranges;
        for (const TBCVR& r : day)
            ranges.append(_BCVR2Str(r));
        out.append(ranges.isEmpty() ? u"-"_s : ranges.join(u' '));
    }
    return out;
}

std::string Str(const QStringList& l) { return l.join(u" | "_s).toStdString(); }

// The verse indexes of every day, in order.
QList<int> Flatten(const TBCVRsArray& days)
{
    // Working day by day and joining the results makes a lost, doubled or misplaced verse show up
    // as a difference from the list of the undivided passage.
    QList<int> all;
    for (const TBCVRs& day : days)
        all.append(PassageElements(day, rpseVerse));
    return all;
}

}  // namespace

TEST(ReadingPlanSplit, EqualSplitCases)
{
    struct Case {
        const char* name;
        TBCVRs passage;
        int days;
        TRPSplitEdge edge;
        // Lets a day's end move to a chapter end, at the price of uneven portions: the 80 verses
        // of Genesis 1-3 become 31, 25 and 24 instead of 27, 27 and 26.
        bool breakOnChapters;
        QStringList expected;
    };
    // Plain splits put the longer portions first: 31 verses in 3 days give 11, 10 and 10. With
    // chapter ends the rest is shared out anew after a move: of 56 verses the first day takes 25,
    // and the remaining 31 become 15 and 16. Too few portions are spread by days / portions: 16 /
    // 2 = 8 puts Psalm 120 on day 9, and 5 / 2 = 2 puts Genesis 2 on day 3.
    const Case cases[] = {
        {"Gen 1 in 3 days, sizes 11 10 10", {R(1, 1, 0)}, 3, rpseVerse, false,
         {u"1.1.1-1.1.11"_s, u"1.1.12-1.1.21"_s, u"1.1.22-1.1.31"_s}},
        {"Gen 1-3 in 3 days snaps to the chapters", {R(1, 1, 0, 1, 3, 0)}, 3, rpseVerse, true,
         {u"1.1.1-1.1.31"_s, u"1.2.1-1.2.25"_s, u"1.3.1-1.3.24"_s}},
        {"a chapter end before a gap is not used", {R(1, 1, 0), R(1, 3, 0)}, 2, rpseVerse, true,
         {u"1.1.1-1.1.27"_s, u"1.1.28-1.1.31 1.3.1-1.3.24"_s}},
        {"ten verses a day do not snap", {R(1, 1, 1, 1, 1, 30)}, 3, rpseVerse, true,
         {u"1.1.1-1.1.10"_s, u"1.1.11-1.1.20"_s, u"1.1.21-1.1.30"_s}},
        {"Ps 119-120 in 16 days: two portions spread by 8", {R(19, 119, 0, 19, 120, 0)}, 16, rpseVerse, true,
         {u"19.119.1-19.119.176"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"19.120.1-19.120.7"_s,
          u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s}},
        {"chapters Gen 1-2 in 5 days", {R(1, 1, 0, 1, 2, 0)}, 5, rpseChapter, false,
         {u"1.1.1-1.1.31"_s, u"-"_s, u"1.2.1-1.2.25"_s, u"-"_s, u"-"_s}},
        {"overlapping ranges keep their repeats", {R(1, 1, 1, 1, 1, 10), R(1, 1, 5, 1, 1, 15)}, 2, rpseVerse, false,
         {u"1.1.1-1.1.10 1.1.5"_s, u"1.1.6-1.1.15"_s}},
        {"out of order: a negative step continues", {R(40, 1, 0), R(1, 1, 0)}, 3, rpseVerse, true,
         {u"40.1.1-40.1.25"_s, u"1.1.1-1.1.15"_s, u"1.1.16-1.1.31"_s}},
        {"out of order, plain: one day holds both", {R(40, 1, 0), R(1, 1, 0)}, 4, rpseVerse, false,
         {u"40.1.1-40.1.14"_s, u"40.1.15-40.1.25 1.1.1-1.1.3"_s, u"1.1.4-1.1.17"_s, u"1.1.18-1.1.31"_s}},
        {"a passage shorter than the days", {R(1, 1, 1, 1, 1, 3)}, 5, rpseVerse, false,
         {u"1.1.1"_s, u"1.1.2"_s, u"1.1.3"_s, u"-"_s, u"-"_s}},
        {"book only and chapter only ranges are completed", {R(31, 0, 0), R(1, 2, 0)}, 2, rpseChapter, false,
         {u"31.1.1-31.1.21"_s, u"1.2.1-1.2.25"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBCVRsArray got = SplitBiblesPassagesEqually(c.passage, c.days, c.edge, c.breakOnChapters);
        EXPECT_EQ(Str(Days(got)), Str(c.expected));
    }
}

TEST(ReadingPlanSplit, GenesisInFiftyDays)
{
    const TBCVRs genesis{R(1, 0, 0)};
    // By chapters: one chapter a day.
    const TBCVRsArray byChapter = SplitBiblesPassagesEqually(genesis, 50, rpseChapter, false);
    ASSERT_EQ(byChapter.size(), 50);
    for (int d = 0; d < 50; ++d) {
        SCOPED_TRACE(d);
        ASSERT_EQ(byChapter[d].size(), 1);
        EXPECT_EQ(byChapter[d][0].fci(), d + 1);
        EXPECT_EQ(byChapter[d][0].tci(), d + 1);
    }
    // By verses with chapter ends: every verse once, in order; every day
    // ends on a chapter end, except in the last chapter: a search that
    // reaches the end of the passage never moves a day's end, so the days
    // left over share Genesis 50.
    const TBCVRsArray byVerse = SplitBiblesPassagesEqually(genesis, 50, rpseVerse, true);
    ASSERT_EQ(byVerse.size(), 50);
    EXPECT_EQ(Flatten(byVerse), PassageElements(genesis, rpseVerse));
    int inLastChapter = 0;
    for (const TBCVRs& day : byVerse) {
        ASSERT_FALSE(day.isEmpty());
        if (day.last().fci() == 50)
            ++inLastChapter;
        else {
            EXPECT_TRUE(isVerseOnChapterBoundary(_VerseFromBCV(day.last().tBCV))) << _BCVR2Str(day.last()).toStdString();
        }
    }
    // Days 1 to 39 cover chapters 1 to 49. The 26 verses left for 11 days, divided by the days
    // remaining and rounded down each time, give seven days of 2 and four of 3, hence the last
    // day's verses 24 to 26.
    EXPECT_EQ(inLastChapter, 11);
    EXPECT_EQ(Days(byVerse).last(), u"1.50.24-1.50.26"_s);
}

TEST(ReadingPlanSplit, WholeBibleInAYear)
{
    const TBCVRs bible{R(1, 0, 0, 66, 0, 0)};
    const TBCVRsArray chapters = SplitBiblesPassagesEqually(bible, 365, rpseChapter, false);
    ASSERT_EQ(chapters.size(), 365);
    // The Bible's 1189 chapters are 365 * 3 + 94, so the first 94 days take 4 chapters and the
    // other 271 take 3.
    for (int d = 0; d < 365; ++d) {
        SCOPED_TRACE(d);
        ASSERT_EQ(chapters[d].size(), 1);  // chapters run on across books
        const int first = GlobalUtils::chapterIndexFromChapter(chapters[d][0].fbi(), chapters[d][0].fci());
        const int last = GlobalUtils::chapterIndexFromChapter(chapters[d][0].tbi(), chapters[d][0].tci());
        EXPECT_EQ(last - first + 1, d < 94 ? 4 : 3);
    }
    EXPECT_EQ(_BCVR2Str(chapters[364][0]), u"66.20.1-66.22.21"_s);

    const TBCVRsArray verses = SplitBiblesPassagesEqually(bible, 365, rpseVerse, true);
    ASSERT_EQ(verses.size(), 365);
    EXPECT_EQ(Flatten(verses).size(), VERSE_COUNT);
    EXPECT_EQ(Flatten(verses), PassageElements(bible, rpseVerse));
    for (const TBCVRs& day : verses) {
        ASSERT_FALSE(day.isEmpty());
        if (day.last().tbi() != 66 || day.last().tci() != 22) {
            EXPECT_TRUE(isVerseOnChapterBoundary(_VerseFromBCV(day.last().tBCV))) << _BCVR2Str(day.last()).toStdString();
        }
    }
}

TEST(ReadingPlanSplit, FixedRangeCases)
{
    struct Case {
        const char* name;
        TBCVRs passage;
        int num;
        TRPSplitEdge typ;
        int portions;
        QString last;
    };
    // The last portion takes what remains: 50 chapters by 3 make 16 full portions and one of 2,
    // and 31 verses by 10 leave a single verse, written without an end. Counting runs on over a
    // gap, so Genesis 1 and 3 fill one portion of 2 chapters.
    const Case cases[] = {
        {"3 chapters of Genesis", {R(1, 0, 0)}, 3, rpseChapter, 17, u"1.49.1-1.50.26"_s},
        {"10 verses of Gen 1", {R(1, 1, 0)}, 10, rpseVerse, 4, u"1.1.31"_s},
        {"a portion larger than the passage", {R(1, 1, 1, 1, 1, 5)}, 9, rpseVerse, 1, u"1.1.1-1.1.5"_s},
        {"two passages, 2 chapters across the gap", {R(1, 1, 0), R(1, 3, 0)}, 2, rpseChapter, 1,
         u"1.1.1-1.1.31 1.3.1-1.3.24"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBCVRsArray got = SplitBiblesPassagesFixedRange(c.passage, c.num, c.typ);
        ASSERT_EQ(got.size(), c.portions);
        EXPECT_EQ(Days(got).last(), c.last);
    }
    const QStringList gen3 = Days(SplitBiblesPassagesFixedRange({R(1, 0, 0)}, 3, rpseChapter));
    EXPECT_EQ(gen3.first(), u"1.1.1-1.3.24"_s);
    EXPECT_EQ(gen3[1], u"1.4.1-1.6.22"_s);
}

// What the wizard must not ask for still ends well: no days, or empty days.
TEST(ReadingPlanSplit, BadInput)
{
    EXPECT_TRUE(SplitBiblesPassagesEqually({R(1, 1, 0)}, 0, rpseVerse, false).isEmpty());
    EXPECT_TRUE(SplitBiblesPassagesFixedRange({R(1, 1, 0)}, 0, rpseVerse).isEmpty());
    EXPECT_TRUE(SplitBiblesPassagesFixedRange({}, 3, rpseChapter).isEmpty());
    // The requested number of days is kept even with nothing to read, unlike the fixed-size split,
    // where the passage itself decides how many days there are.
    EXPECT_EQ(Str(Days(SplitBiblesPassagesEqually({}, 3, rpseVerse, true))), Str({u"-"_s, u"-"_s, u"-"_s}));

    struct Case {
        const char* name;
        TBCVR range;
    };
    // Each of these ranges yields no verses, and it must not spoil its neighbour either: with
    // Genesis 1:1 placed after it, exactly one portion remains.
    const Case nothing[] = {
        {"no book", R(0, 1, 1, 0, 1, 5)},
        {"book 70", R(70, 1, 1)},
        {"Genesis 51", R(1, 51, 1)},
        {"verse 40 of Gen 1", R(1, 1, 40)},
        {"end before start", R(1, 2, 1, 1, 1, 5)},
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(PassageElements({c.range}, rpseVerse).isEmpty());
        EXPECT_TRUE(SplitBiblesPassagesFixedRange({c.range, R(1, 1, 1)}, 5, rpseVerse).size() == 1);
    }
}

TEST(ReadingPlanSplit, ChapterEnds)
{
    struct Case {
        int verse;
        bool end;
    };
    // Verses are numbered from 1 through the whole Bible, so Genesis 1 ends at 31 and Genesis 2 at
    // 31 + 25 = 56. Zero lies before the first verse.
    const Case cases[] = {{31, true}, {30, false}, {32, false}, {56, true}, {31101, false}, {VERSE_COUNT, true},
                          {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verse);
        EXPECT_EQ(isVerseOnChapterBoundary(c.verse), c.end);
    }
}
