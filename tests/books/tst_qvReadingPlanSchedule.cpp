/*
 * Checks how Bible passages are cut into daily portions, how those portions are laid on calendar
 * dates, and how a finished schedule is stored in a plan file and read back. Most tests fill a
 * TRPScheduleChoices, pass it to GetDays, GetBAs or GetBAsAndDays, and compare the outcome as text
 * or as counts. GetDays yields dates, GetBAs yields portions, and GetBAsAndDays yields both so
 * that entry i of one list belongs to entry i of the other. The small helpers at the top turn
 * literals into references, dates and weekday sets, and turn results back into strings that a
 * table row can hold. Several tests change one choices object step by step, so their later checks
 * depend on the settings made earlier.
 */
#include "qvReadingPlanSchedule.h"

#include "qvModule.h"
#include "qvTestUtil.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A zero widens the reference: R(1, 1, 0) is the whole of Genesis 1 and R(1, 0, 0) the whole book.
// Leaving out the second triple gives no separate end, while R(1, 1, 0, 1, 3, 0) runs through
// Genesis 3. The casts narrow to eight bits, so every number must stay within 255; the largest
// verse used here is 176.
TBCVR R(int b, int c, int v, int b2 = 0, int c2 = 0, int v2 = 0)
{
    return {_BCV(uint8_t(b), uint8_t(c), uint8_t(v)), _BCV(uint8_t(b2), uint8_t(c2), uint8_t(v2))};
}

// An empty string parses to an invalid QDate. The tables rely on this to write "no date", and two
// invalid dates compare equal, so D("") also works as an expected value.
QDate D(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// Sunday first.
TRPWeekDays Week(const char* sevenFlags)
{
    // The string must hold at least seven characters, since the loop does not look for its end.
    // Only a lower-case x ticks a day: ".x.x.x." sets indexes 1, 3 and 5, which are Monday,
    // Wednesday and Friday.
    TRPWeekDays w{};
    for (int i = 0; i < 7; ++i)
        w[i] = sevenFlags[i] == 'x';
    return w;
}

// Serves both as a failure message and as the compared value, so the order of the dates counts
// too.
QString DaysText(const QList<QDate>& days)
{
    QStringList out;
    for (const QDate& d : days)
        out.append(d.toString(Qt::ISODate));
    return out.join(u' ');
}

// Ranges appear in the order the portion holds them, without sorting or merging. Expected strings
// therefore also pin down the order of passages within a day and any repeated verses.
QString Day(const TBCVRs& day)
{
    QStringList out;
    for (const TBCVR& r : day)
        out.append(_BCVR2Str(r));
    return out.join(u' ');
}

}  // namespace

// 2024-01-01 is a Monday.
TEST(ReadingPlanSchedule, ReadingDays)
{
    // S is the number of sessions to date and decides the count in the ReadEachTime rows. The
    // finish fields belong to the other two amounts, whose rows pass S as 0 and still get their
    // days from the date span.
    struct Case {
        const char* name;
        TRPAmountOption amount;
        const char* start;
        const char* week;  // Sun..Sat
        int S;
        const char* finishOn;
        int finishIn;
        TRPFinishInUnit unit;
        qsizetype count;
        const char* first;
        const char* last;
    };
    using A = TRPAmountOption;
    using U = TRPFinishInUnit;
    // A span includes its start and ends the day before the same date one period later. From
    // 2024-01-31 one month leads to 2024-02-29, so the last day is 2024-02-28, giving 1 + 28 = 29
    // days. From 2024-02-29 one year leads to 2025-02-28, so the last day is 2025-02-27. A
    // FinishOn date, by contrast, is itself a reading day: February 27 to March 1 gives 4.
    const Case cases[] = {
        {"Mon/Wed/Fri, 5 sessions", A::ReadEachTime, "2024-01-01", ".x.x.x.", 5, "", 0, U::Years, 5, "2024-01-01",
         "2024-01-10"},
        {"every day, no sessions", A::ReadEachTime, "2024-01-01", "xxxxxxx", 0, "", 0, U::Years, 0, "", ""},
        {"a year from 2024-01-01 (leap year)", A::FinishIn, "2024-01-01", "xxxxxxx", 0, "", 1, U::Years, 366,
         "2024-01-01", "2024-12-31"},
        {"a year from the leap day", A::FinishIn, "2024-02-29", "xxxxxxx", 0, "", 1, U::Years, 365, "2024-02-29",
         "2025-02-27"},
        {"one month from Jan 31", A::FinishIn, "2024-01-31", "xxxxxxx", 0, "", 1, U::Months, 29, "2024-01-31",
         "2024-02-28"},
        {"two weeks of weekdays", A::FinishIn, "2024-01-01", ".xxxxx.", 0, "", 2, U::Weeks, 10, "2024-01-01",
         "2024-01-12"},
        {"finish on, across the leap day", A::FinishOn, "2024-02-27", "xxxxxxx", 0, "2024-03-01", 0, U::Years, 4,
         "2024-02-27", "2024-03-01"},
        {"finish before the start: the start day only", A::FinishOn, "2024-01-03", "xxxxxxx", 0, "2024-01-01", 0,
         U::Years, 1, "2024-01-03", "2024-01-03"},
        {"no weekday ticked", A::FinishOn, "2024-01-01", ".......", 0, "2024-02-01", 0, U::Years, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRPScheduleChoices ch;
        ch.Amount = c.amount;
        ch.StartDate = D(c.start);
        ch.WeekDays = Week(c.week);
        ch.FinishOn = D(c.finishOn);
        ch.FinishInNum = c.finishIn;
        ch.FinishInUnit = c.unit;
        const QList<QDate> days = GetDays(ch, c.S);
        // Must stop the test on a mismatch, because first() and last() below may not be called on
        // an empty list.
        ASSERT_EQ(days.size(), c.count) << DaysText(days).toStdString();
        if (c.count > 0) {
            EXPECT_EQ(days.first(), D(c.first));
            EXPECT_EQ(days.last(), D(c.last));
        }
        // The flags start at Sunday while QDate numbers its week from Monday, so WeekDayIndex has
        // to translate before the array is read.
        for (const QDate& d : days)
            EXPECT_TRUE(ch.WeekDays[WeekDayIndex(d)]) << d.toString(Qt::ISODate).toStdString();
    }
    TRPScheduleChoices mwf;
    mwf.Amount = TRPAmountOption::ReadEachTime;
    mwf.StartDate = D("2024-01-01");
    mwf.WeekDays = Week(".x.x.x.");
    // Compares the whole list, since a count with the two ends would miss a wrong date in between.
    EXPECT_EQ(DaysText(GetDays(mwf, 5)), u"2024-01-01 2024-01-03 2024-01-05 2024-01-08 2024-01-10"_s);
}

TEST(ReadingPlanSchedule, CalcEndDate)
{
    // An empty end stands for an invalid date, the result expected when no day can be counted.
    struct Case {
        const char* name;
        const char* start;
        int num;
        const char* week;
        const char* end;
    };
    // The start counts as the first day if its weekday is ticked. Seventeen weekdays from Monday
    // January 1 fill three weeks up to January 19, and the remaining two fall on January 22 and
    // 23. January 6 is a Saturday, so one weekday counted from there lands on Monday the 8th.
    const Case cases[] = {
        {"no weekday", "2024-01-01", 5, ".......", ""},
        {"one, start allowed", "2024-01-03", 1, "xxxxxxx", "2024-01-03"},
        {"one, start not allowed", "2024-01-06", 1, ".xxxxx.", "2024-01-08"},
        {"17 weekdays from a Monday", "2024-01-01", 17, ".xxxxx.", "2024-01-23"},
        {"Mon/Wed/Fri, 4", "2024-01-01", 4, ".x.x.x.", "2024-01-08"},
        {"across the leap day", "2024-02-28", 3, "xxxxxxx", "2024-03-01"},
        {"none asked for", "2024-01-01", 0, "xxxxxxx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalcEndDate(D(c.start), c.num, Week(c.week)), D(c.end));
    }
}

// "Read each time" cuts first and dates after; "finish" dates first and
// splits over the days; no calendar leaves the days empty.
TEST(ReadingPlanSchedule, EndDateVersusAmountPerDay)
{
    TRPScheduleChoices c;
    c.Passages = {{R(1, 0, 0)}};  // Genesis, 50 chapters
    c.StartDate = D("2024-01-01");
    c.WeekDays = Week(".xxxxx.");
    c.Amount = TRPAmountOption::ReadEachTime;
    // Fifty chapters at three a day make 16 full portions and a last one of two chapters, hence 17
    // portions ending with Genesis 49-50.
    c.ReadEachNum = 3;
    QList<QDate> days;
    TBCVRsArray bas;
    GetBAsAndDays(c, days, bas);
    ASSERT_EQ(bas.size(), 17);
    ASSERT_EQ(days.size(), 17);
    EXPECT_EQ(Day(bas.last()), u"1.49.1-1.50.26"_s);
    EXPECT_EQ(days.last(), D("2024-01-23"));
    // Ties the two calculations together: the end date worked out from a count alone must match
    // the last date of the real schedule.
    EXPECT_EQ(days.last(), CalcEndDate(c.StartDate, 17, c.WeekDays));

    // The days list still holds 17 dates from the call above, so finding it empty afterwards shows
    // that GetBAsAndDays clears its output.
    c.NoCalendar = true;
    GetBAsAndDays(c, days, bas);
    EXPECT_EQ(bas.size(), 17);
    EXPECT_TRUE(days.isEmpty());

    c.NoCalendar = false;
    c.Amount = TRPAmountOption::FinishOn;
    // ReadEachNum is still 3 but no longer matters: the ten dates fix the number of portions, and
    // Genesis is spread over them.
    c.FinishOn = D("2024-01-12");  // 10 weekdays
    GetBAsAndDays(c, days, bas);
    ASSERT_EQ(days.size(), 10);
    ASSERT_EQ(bas.size(), 10);
    EXPECT_TRUE(Day(bas.first()).startsWith(u"1.1.1-"_s));
    // Adds up the verses of all portions, so a verse lost at a cut or given to two days would
    // shift the total.
    int verses = 0;
    for (const TBCVRs& day : bas)
        verses += int(ReadingPlanUtils::PassageElements(day, rpseVerse).size());
    EXPECT_EQ(verses, 1533);  // all of Genesis, once
}

TEST(ReadingPlanSchedule, MixedTestamentsOverAYear)
{
    // The weekdays and the length of the period stay at their defaults. The 365 dates expected
    // from 2023-01-01 show that these mean every day and one year.
    TRPScheduleChoices c;
    // Two separate passages rather than one range, so each is split over the whole year and every
    // day gets a share of both.
    c.Passages = {{R(1, 0, 0, 39, 0, 0)}, {R(40, 0, 0, 66, 0, 0)}};
    c.StartDate = D("2023-01-01");
    c.Amount = TRPAmountOption::FinishIn;
    QList<QDate> days;
    TBCVRsArray bas;
    GetBAsAndDays(c, days, bas);
    ASSERT_EQ(days.size(), 365);
    ASSERT_EQ(bas.size(), 365);
    for (const TBCVRs& day : bas) {
        // Checked before day[0] and day[1] are read. It also shows that a share crossing a book
        // boundary stays a single range.
        ASSERT_EQ(day.size(), 2) << Day(day).toStdString();
        const qsizetype ot = ReadingPlanUtils::PassageElements({day[0]}, rpseVerse).size();
        const qsizetype nt = ReadingPlanUtils::PassageElements({day[1]}, rpseVerse).size();
        // The first passage has 23145 verses, which is 365 x 63 + 150, so 150 days take 64 and the
        // others 63. The second has 7957, or 365 x 21 + 292, giving days of 22 and 21.
        EXPECT_TRUE(ot == 63 || ot == 64) << ot;
        EXPECT_TRUE(nt == 21 || nt == 22) << nt;
    }
}

TEST(ReadingPlanSchedule, SeveralPassagesWithCycling)
{
    // genesisFirst sets the order of the passages, while markFirst and markSecond go by position,
    // not by book.
    struct Case {
        const char* name;
        bool markFirst, markSecond;
        bool genesisFirst;
        QString day17;  // index 16
        QString day25;  // index 24
    };
    // Genesis at two chapters a day lasts 25 days, Mark at one lasts 16. When Mark repeats, day 17
    // starts it again at chapter 1 and day 25 reaches chapter 25 - 16 = 9. The mark of the second
    // passage decides this in every row, even where the shorter passage that repeats is the first
    // one.
    const Case cases[] = {
        {"Genesis then Mark, Mark cycles", false, true, true, u"1.33.1-1.34.31 41.1.1-41.1.45"_s,
         u"1.49.1-1.50.26 41.9.1-41.9.50"_s},
        {"Genesis then Mark, no cycling", true, false, true, u"1.33.1-1.34.31"_s, u"1.49.1-1.50.26"_s},
        {"Mark then Genesis, Genesis's mark repeats Mark", false, true, false, u"41.1.1-41.1.45 1.33.1-1.34.31"_s,
         u"41.9.1-41.9.50 1.49.1-1.50.26"_s},
        {"Mark then Genesis, Mark's own mark is not used", true, false, false, u"1.33.1-1.34.31"_s,
         u"1.49.1-1.50.26"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRPScheduleChoices ch;
        ch.StartDate = D("2024-01-01");
        ch.Amount = TRPAmountOption::ReadEachTime;
        const TBCVRs genesis{R(1, 0, 0)}, mark{R(41, 0, 0)};
        const TPassageReadParam gen{2, false, false}, mk{1, false, false};
        ch.Passages = c.genesisFirst ? TBCVRsArray{genesis, mark} : TBCVRsArray{mark, genesis};
        ch.MultiPassagesReadParams = c.genesisFirst ? TPassageReadParams{gen, mk} : TPassageReadParams{mk, gen};
        // Set after the list is built, because the same position may hold either book.
        ch.MultiPassagesReadParams[0].Cycle = c.markFirst;
        ch.MultiPassagesReadParams[1].Cycle = c.markSecond;
        // Reading a fixed amount each time needs no dates, so the list of days can be empty.
        const TBCVRsArray bas = GetBAs(ch, {});
        ASSERT_EQ(bas.size(), 25);
        EXPECT_EQ(Day(bas[16]), c.day17);
        EXPECT_EQ(Day(bas[24]), c.day25);
    }
}

TEST(ReadingPlanSchedule, PortionsWithoutWork)
{
    TRPScheduleChoices c;
    c.StartDate = D("2024-01-01");
    c.Amount = TRPAmountOption::ReadEachTime;
    EXPECT_TRUE(GetBAs(c, {}).isEmpty());  // no passage

    // Several passages without one amount each: nothing.
    c.Passages = {{R(1, 1, 0)}, {R(2, 1, 0)}};
    // One entry for two passages: the amounts are matched to passages by position, so a list of
    // the wrong length yields no portions.
    c.MultiPassagesReadParams = {TPassageReadParam{}};
    EXPECT_TRUE(GetBAs(c, {}).isEmpty());

    // Actual readings: each passage is a session as it is.
    c.ActualReadings = true;
    // The mismatched amounts are still in place, which shows that actual readings do not use them.
    const TBCVRsArray actual = GetBAs(c, {});
    ASSERT_EQ(actual.size(), 2);
    // The range comes back as it was given, with its zero verse, and is not expanded to verse 1
    // and the last verse.
    EXPECT_EQ(actual[1], TBCVRs{R(2, 1, 0)});

    // Finish by date with no reading day: nothing; an empty passage is skipped.
    c.ActualReadings = false;
    // Here the dates decide how many portions there are, so an empty list of days leaves nothing
    // to fill.
    c.Amount = TRPAmountOption::FinishOn;
    EXPECT_TRUE(GetBAs(c, {}).isEmpty());
    // One date and one non-empty passage give one portion. The single amount left from above does
    // no harm, as finishing by a date does not need an amount for each passage.
    c.Passages = {{}, {R(1, 1, 0)}};
    EXPECT_EQ(GetBAs(c, {D("2024-01-01")}).size(), 1);
}

TEST(ReadingPlanSchedule, DaysOfWeekDigits)
{
    // Sunday is 1 and Saturday 7, so Monday to Friday reads 23456. The plan file test below stores
    // its weekdays in this same form.
    EXPECT_EQ(DaysOfWeekDigits(Week("xxxxxxx")), u"1234567"_s);
    EXPECT_EQ(DaysOfWeekDigits(Week(".xxxxx.")), u"23456"_s);
    EXPECT_EQ(DaysOfWeekDigits(Week(".x.x.x.")), u"246"_s);
}

// The plan file: sessions written with their dates, read back, and a
// predefined plan's sessions as portions.
TEST(ReadingPlanFile, PopulateAndReadBack)
{
    // Declared first so that it is destroyed last: the plan objects that use the file go before
    // the directory is removed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"My plan.rdp.qvm"_s);
    std::unique_ptr<TReadingPlan> plan = TReadingPlan::Create(path, u"MP"_s, u"My plan"_s, u"About"_s, u"rvf"_s);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->Abbrev(), u"MP"_s);
    EXPECT_EQ(plan->Title(), u"My plan"_s);
    EXPECT_TRUE(plan->GetSessions(true).isEmpty());

    // The empty portion in the middle tests that dates are matched by position before empty days
    // are dropped.
    const TBCVRsArray bas{{R(1, 1, 1, 1, 1, 31), R(19, 1, 1, 19, 1, 6)}, {}, {R(1, 2, 1, 1, 2, 25)}};
    // Three portions with one date are refused, and the empty portion counts towards the three. An
    // empty list of dates is a different case, accepted further down as an undated plan.
    EXPECT_EQ(qvtest::Raised([&] { plan->Populate(bas, {D("2024-01-01")}); }),
              u"Length of ranges cannot be different from number of days"_s);
    plan->Populate(bas, {D("2024-01-01"), D("2024-01-02"), D("2024-01-03")});
    ASSERT_TRUE(plan->SetDefModuleID(u"KJV"_s));
    ASSERT_TRUE(plan->SetDaysOfWeek(u"23456"_s));

    // Used only up to plan.reset() below, as the sessions belong to the plan.
    const TReadingPlanSessions& s = plan->GetSessions(true);
    ASSERT_EQ(s.size(), 2);  // the empty day makes no session
    // Ids count stored ranges, not sessions. The two ranges of the first day take 1 and 2, so the
    // next session starts at 3.
    EXPECT_EQ(s[0].sid, 1);
    EXPECT_EQ(s[0].URLs, (QStringList{u"1.1.1-1.1.31"_s, u"19.1.1-19.1.6"_s}));
    EXPECT_EQ(s[0].day, D("2024-01-01"));
    EXPECT_EQ(s[1].sid, 3);  // the row id of its first range
    EXPECT_EQ(s[1].day, D("2024-01-03"));  // the empty day's date is unused
    EXPECT_FALSE(s[1].done);

    // Reopened: the settings and sessions are in the file.
    plan.reset();
    std::unique_ptr<TModule> again = OpenModule(path);
    // OpenModule returns the base type, and the cast confirms that the file was recognised as a
    // reading plan. The pointer does not own anything and is valid only while again lives.
    auto* p = dynamic_cast<TReadingPlan*>(again.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetDefModuleID(), u"KJV"_s);
    EXPECT_EQ(p->GetDaysOfWeek(), u"23456"_s);
    EXPECT_EQ(p->GetSessions(false).size(), 2);

    // Without dates: an undated plan.
    p->Populate({{R(1, 3, 0)}}, {});
    // One session rather than three: Populate replaces the stored sessions instead of adding to
    // them.
    ASSERT_EQ(p->GetSessions(true).size(), 1);
    EXPECT_FALSE(p->GetSessions(false)[0].day.isValid());

    // As a predefined plan, the sessions are the portions.
    p->Populate(bas, {});
    TRPScheduleChoices c;
    // No passages or amounts are set, since a predefined plan supplies the portions itself.
    c.Predefined = true;
    c.Plan = p;
    const TBCVRsArray copied = GetBAs(c, {});
    // Three portions went in but two come out, because the empty one never became a session.
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(Day(copied[0]), u"1.1.1-1.1.31 19.1.1-19.1.6"_s);
}

namespace {

// Summaries that fit one table cell.
// Day texts joined by " | ", an empty day as "-".
QString DaysOf(const TBCVRsArray& bas)
{
    QStringList out;
    for (const TBCVRs& day : bas)
        out.append(day.isEmpty() ? u"-"_s : Day(day));
    return out.join(u" | "_s);
}

// Runs of equal sizes ("94x4 271x3"); the size of a day is what the unit
// counts in it.
QString SizeRuns(const TBCVRsArray& bas, TRPSplitEdge unit)
{
    QStringList out;
    // No size can be -1, so the first day always opens a new run. The flush it triggers writes
    // nothing, as run is still 0.
    qsizetype prev = -1;
    int run = 0;
    // Writes the run that has just ended: sizes 4, 4, 3 become "2x4 1x3".
    const auto flush = [&] {
        if (run)
            out.append(u"%1x%2"_s.arg(run).arg(prev));
    };
    for (const TBCVRs& day : bas) {
        const qsizetype n = ReadingPlanUtils::PassageElements(day, unit).size();
        if (n != prev) {
            flush();
            prev = n;
            run = 0;
        }
        ++run;
    }
    // The loop writes a run only when the size changes, so the last one has to be written here.
    flush();
    return out.join(u' ');
}

// The weekdays keep their default. Callers with a single passage may pass empty params; the amount
// then comes from the default ReadEachNum, and the 17 portions expected for Genesis show that it
// is three chapters.
TRPScheduleChoices EachTime(const TBCVRsArray& passages, const TPassageReadParams& params)
{
    TRPScheduleChoices c;
    c.StartDate = D("2024-01-01");  // a Monday
    c.Amount = TRPAmountOption::ReadEachTime;
    c.Passages = passages;
    c.MultiPassagesReadParams = params;
    return c;
}

// Genesis at 2 chapters a day and Mark at 1, in either order, with the
// second passage's "cycle" mark as given: days 17 and 25 (from 1).
QString CycleDays(bool genesisFirst, bool secondCycles)
{
    const TBCVRs genesis{R(1, 0, 0)}, mark{R(41, 0, 0)};
    TPassageReadParam gen{2, false, !secondCycles}, mk{1, false, !secondCycles};
    (genesisFirst ? mk : gen).Cycle = secondCycles;
    const TBCVRsArray bas = genesisFirst ? GetBAs(EachTime({genesis, mark}, {gen, mk}), {})
                                         : GetBAs(EachTime({mark, genesis}, {mk, gen}), {});
    // value() gives an empty portion when the list is too short, so a wrong length appears as a
    // text mismatch instead of an out-of-range access.
    return u"%1 days; %2; %3"_s.arg(bas.size()).arg(Day(bas.value(16)), Day(bas.value(24)));
}

}  // namespace

// The worked examples of cutting passages into days and laying them on the
// calendar, one row each.
TEST(ReadingPlanSchedule, WorkedExamples)
{
    using namespace ReadingPlanUtils;
    // The final flag allows a cut to move to a nearby chapter end. With it off, Genesis 1 over
    // three days gives 31 = 11 + 10 + 10, the extra verse going to the first day.
    const auto equally = [](const TBCVRs& p, int n, TRPSplitEdge e, bool snap) {
        return DaysOf(SplitBiblesPassagesEqually(p, n, e, snap));
    };
    // Each row holds a function, not a result, so the work runs inside the loop under the row's
    // own trace. In the row for the whole Bible, 1189 chapters are 365 x 3 + 94, so the first 94
    // days take four chapters and the other 271 take three.
    const struct {
        const char* name;
        std::function<QString()> got;
        QString expected;
    } cases[] = {
        {"Gen 1 over 3 days: 11, 10, 10", [&] { return equally({R(1, 1, 0)}, 3, rpseVerse, false); },
         u"1.1.1-1.1.11 | 1.1.12-1.1.21 | 1.1.22-1.1.31"_s},
        {"Gen 1-3 over 3 days snaps to chapter ends", [&] { return equally({R(1, 1, 0, 1, 3, 0)}, 3, rpseVerse, true); },
         u"1.1.1-1.1.31 | 1.2.1-1.2.25 | 1.3.1-1.3.24"_s},
        {"Gen 1 and Gen 3: a chapter end before a gap is not used",
         [&] { return equally({R(1, 1, 0), R(1, 3, 0)}, 2, rpseVerse, true); },
         u"1.1.1-1.1.27 | 1.1.28-1.1.31 1.3.1-1.3.24"_s},
        {"exactly 10 verses a day: no snapping", [&] { return equally({R(1, 1, 1, 1, 1, 30)}, 3, rpseVerse, true); },
         u"1.1.1-1.1.10 | 1.1.11-1.1.20 | 1.1.21-1.1.30"_s},
        {"Ps 119-120 over 16 days: days 0 and 8",
         [&] {
             // The two psalms have 176 + 7 = 183 verses, about 11 a day. Snapping gives the whole
             // of Psalm 119 to day 0, which leaves days 1 to 7 empty, and Psalm 120 follows on day
             // 8.
             const TBCVRsArray bas = SplitBiblesPassagesEqually({R(19, 119, 0, 19, 120, 0)}, 16, rpseVerse, true);
             QStringList used;
             // Lists only the days in use, with indexes from 0. The empty days still count in
             // bas.size(), which has to stay 16 to match the dates.
             for (int i = 0; i < bas.size(); ++i)
                 if (!bas[i].isEmpty())
                     used.append(u"%1: %2"_s.arg(i).arg(Day(bas[i])));
             return u"%1 days; "_s.arg(bas.size()) + used.join(u"; "_s);
         },
         u"16 days; 0: 19.119.1-19.119.176; 8: 19.120.1-19.120.7"_s},
        {"chapters of Gen 1-2 over 5 days", [&] { return equally({R(1, 1, 0, 1, 2, 0)}, 5, rpseChapter, false); },
         u"1.1.1-1.1.31 | - | 1.2.1-1.2.25 | - | -"_s},
        {"the whole Bible by chapters over 365 days",
         [] { return SizeRuns(SplitBiblesPassagesEqually({R(1, 0, 0, 66, 0, 0)}, 365, rpseChapter, false), rpseChapter); },
         u"94x4 271x3"_s},
        {"3 chapters of Genesis: 17 days, the last Gen 49-50",
         [] {
             const TBCVRsArray bas = SplitBiblesPassagesFixedRange({R(1, 0, 0)}, 3, rpseChapter);
             // With no portions the index would be -1, for which value() returns an empty portion,
             // whereas last() must not be called.
             return u"%1; %2"_s.arg(bas.size()).arg(Day(bas.value(bas.size() - 1)));
         },
         u"17; 1.49.1-1.50.26"_s},
        {"fixed range over an empty passage", [] { return DaysOf(SplitBiblesPassagesFixedRange({}, 3, rpseChapter)); },
         QString()},
        {"overlapping ranges keep the repeated verses",
         [&] { return equally({R(1, 1, 1, 1, 1, 10), R(1, 1, 5, 1, 1, 15)}, 1, rpseVerse, false); },
         u"1.1.1-1.1.10 1.1.5-1.1.15"_s},
        {"out of canonical order: Matt 1 then Gen 1, kept",
         [&] { return equally({R(40, 1, 0), R(1, 1, 0)}, 1, rpseVerse, true); }, u"40.1.1-40.1.25 1.1.1-1.1.31"_s},
        {"a year from 2024-01-01, every day",
         [] {
             TRPScheduleChoices c;
             c.StartDate = D("2024-01-01");
             c.Amount = TRPAmountOption::FinishIn;
             const QList<QDate> days = GetDays(c, 0);
             return u"%1 %2 %3"_s.arg(days.size()).arg(DaysText(days.mid(0, 1)), DaysText(days.mid(days.size() - 1)));
         },
         u"366 2024-01-01 2024-12-31"_s},
        {"3 chapters of Genesis on weekdays from a Monday",
         [] {
             TRPScheduleChoices c = EachTime({{R(1, 0, 0)}}, {});
             // Must come before GetBAsAndDays, since the dates depend on it. With the default week
             // the 17 days would end on January 17 instead of January 23.
             c.WeekDays = Week(".xxxxx.");
             QList<QDate> days;
             TBCVRsArray bas;
             GetBAsAndDays(c, days, bas);
             return u"%1 portions on %2 days, last %3, ends %4"_s.arg(bas.size())
                 .arg(days.size())
                 .arg(DaysText(days.mid(days.size() - 1)))
                 .arg(CalcEndDate(c.StartDate, 17, c.WeekDays).toString(Qt::ISODate));
         },
         u"17 portions on 17 days, last 2024-01-23, ends 2024-01-23"_s},
        {"Genesis then Mark, Mark cycles", [] { return CycleDays(true, true); },
         u"25 days; 1.33.1-1.34.31 41.1.1-41.1.45; 1.49.1-1.50.26 41.9.1-41.9.50"_s},
        {"Genesis then Mark, Mark does not cycle", [] { return CycleDays(true, false); },
         u"25 days; 1.33.1-1.34.31; 1.49.1-1.50.26"_s},
        {"Mark then Genesis, Genesis's mark repeats Mark", [] { return CycleDays(false, true); },
         u"25 days; 41.1.1-41.1.45 1.33.1-1.34.31; 41.9.1-41.9.50 1.49.1-1.50.26"_s},
        {"Mark then Genesis, Genesis unmarked", [] { return CycleDays(false, false); },
         u"25 days; 1.33.1-1.34.31; 1.49.1-1.50.26"_s},
        {"mixed testaments over 365 days",
         [] {
             TRPScheduleChoices c;
             c.StartDate = D("2023-01-01");
             c.Amount = TRPAmountOption::FinishIn;
             c.Passages = {{R(1, 0, 0, 39, 0, 0)}, {R(40, 0, 0, 66, 0, 0)}};
             QList<QDate> days;
             TBCVRsArray bas;
             GetBAsAndDays(c, days, bas);
             // Separates the shares by position: the first range of each day goes to ot and all
             // the rest to nt. A day with an extra range would therefore change the NT sizes.
             TBCVRsArray ot, nt;
             for (const TBCVRs& day : bas) {
                 ot.append(day.mid(0, 1));
                 nt.append(day.mid(1));
             }
             return u"%1 days; OT %2; NT %3"_s.arg(days.size()).arg(SizeRuns(ot, rpseVerse), SizeRuns(nt, rpseVerse));
         },
         u"365 days; OT 150x64 215x63; NT 292x22 73x21"_s},
        {"no calendar: portions without days",
         [] {
             TRPScheduleChoices c = EachTime({{R(1, 0, 0)}}, {});
             c.NoCalendar = true;
             // Starts with a date in the list so that "0 days" proves it was emptied, not merely
             // left alone.
             QList<QDate> days{D("2024-01-01")};
             TBCVRsArray bas;
             GetBAsAndDays(c, days, bas);
             return u"%1 portions, %2 days"_s.arg(bas.size()).arg(days.size());
         },
         u"17 portions, 0 days"_s},
        {"end date: no weekday, and one day from an allowed start",
         [] {
             // An invalid date prints as an empty string, so the expected text has nothing before
             // the slash.
             return CalcEndDate(D("2024-01-03"), 5, Week(".......")).toString(Qt::ISODate) + u'/'
                    + CalcEndDate(D("2024-01-03"), 1, Week("xxxxxxx")).toString(Qt::ISODate);
         },
         u"/2024-01-03"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Converted to std::string so that a failure prints readable text.
        EXPECT_EQ(c.got().toStdString(), c.expected.toStdString());
    }
}
