#include "qvReadingPlanSchedule.h"

#include "qvModule.h"
#include "qvTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TBCVR R(int b, int c, int v, int b2 = 0, int c2 = 0, int v2 = 0)
{
    return {_BCV(uint8_t(b), uint8_t(c), uint8_t(v)), _BCV(uint8_t(b2), uint8_t(c2), uint8_t(v2))};
}

QDate D(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

// Sunday first.
TRPWeekDays Week(const char* sevenFlags)
{
    TRPWeekDays w{};
    for (int i = 0; i < 7; ++i)
        w[i] = sevenFlags[i] == 'x';
    return w;
}

QString DaysText(const QList<QDate>& days)
{
    QStringList out;
    for (const QDate& d : days)
        out.append(d.toString(Qt::ISODate));
    return out.join(u' ');
}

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
        ASSERT_EQ(days.size(), c.count) << DaysText(days).toStdString();
        if (c.count > 0) {
            EXPECT_EQ(days.first(), D(c.first));
            EXPECT_EQ(days.last(), D(c.last));
        }
        for (const QDate& d : days)
            EXPECT_TRUE(ch.WeekDays[WeekDayIndex(d)]) << d.toString(Qt::ISODate).toStdString();
    }
    TRPScheduleChoices mwf;
    mwf.Amount = TRPAmountOption::ReadEachTime;
    mwf.StartDate = D("2024-01-01");
    mwf.WeekDays = Week(".x.x.x.");
    EXPECT_EQ(DaysText(GetDays(mwf, 5)), u"2024-01-01 2024-01-03 2024-01-05 2024-01-08 2024-01-10"_s);
}

TEST(ReadingPlanSchedule, CalcEndDate)
{
    struct Case {
        const char* name;
        const char* start;
        int num;
        const char* week;
        const char* end;
    };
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
    c.ReadEachNum = 3;
    QList<QDate> days;
    TBCVRsArray bas;
    GetBAsAndDays(c, days, bas);
    ASSERT_EQ(bas.size(), 17);
    ASSERT_EQ(days.size(), 17);
    EXPECT_EQ(Day(bas.last()), u"1.49.1-1.50.26"_s);
    EXPECT_EQ(days.last(), D("2024-01-23"));
    EXPECT_EQ(days.last(), CalcEndDate(c.StartDate, 17, c.WeekDays));

    c.NoCalendar = true;
    GetBAsAndDays(c, days, bas);
    EXPECT_EQ(bas.size(), 17);
    EXPECT_TRUE(days.isEmpty());

    c.NoCalendar = false;
    c.Amount = TRPAmountOption::FinishOn;
    c.FinishOn = D("2024-01-12");  // 10 weekdays
    GetBAsAndDays(c, days, bas);
    ASSERT_EQ(days.size(), 10);
    ASSERT_EQ(bas.size(), 10);
    EXPECT_TRUE(Day(bas.first()).startsWith(u"1.1.1-"_s));
    int verses = 0;
    for (const TBCVRs& day : bas)
        verses += int(ReadingPlanUtils::PassageElements(day, rpseVerse).size());
    EXPECT_EQ(verses, 1533);  // all of Genesis, once
}

TEST(ReadingPlanSchedule, MixedTestamentsOverAYear)
{
    TRPScheduleChoices c;
    c.Passages = {{R(1, 0, 0, 39, 0, 0)}, {R(40, 0, 0, 66, 0, 0)}};
    c.StartDate = D("2023-01-01");
    c.Amount = TRPAmountOption::FinishIn;
    QList<QDate> days;
    TBCVRsArray bas;
    GetBAsAndDays(c, days, bas);
    ASSERT_EQ(days.size(), 365);
    ASSERT_EQ(bas.size(), 365);
    for (const TBCVRs& day : bas) {
        ASSERT_EQ(day.size(), 2) << Day(day).toStdString();
        const qsizetype ot = ReadingPlanUtils::PassageElements({day[0]}, rpseVerse).size();
        const qsizetype nt = ReadingPlanUtils::PassageElements({day[1]}, rpseVerse).size();
        EXPECT_TRUE(ot == 63 || ot == 64) << ot;
        EXPECT_TRUE(nt == 21 || nt == 22) << nt;
    }
}

TEST(ReadingPlanSchedule, SeveralPassagesWithCycling)
{
    struct Case {
        const char* name;
        bool markFirst, markSecond;
        bool genesisFirst;
        QString day17;  // index 16
        QString day25;  // index 24
    };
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
        ch.MultiPassagesReadParams[0].Cycle = c.markFirst;
        ch.MultiPassagesReadParams[1].Cycle = c.markSecond;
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
    c.MultiPassagesReadParams = {TPassageReadParam{}};
    EXPECT_TRUE(GetBAs(c, {}).isEmpty());

    // Actual readings: each passage is a session as it is.
    c.ActualReadings = true;
    const TBCVRsArray actual = GetBAs(c, {});
    ASSERT_EQ(actual.size(), 2);
    EXPECT_EQ(actual[1], TBCVRs{R(2, 1, 0)});

    // Finish by date with no reading day: nothing; an empty passage is skipped.
    c.ActualReadings = false;
    c.Amount = TRPAmountOption::FinishOn;
    EXPECT_TRUE(GetBAs(c, {}).isEmpty());
    c.Passages = {{}, {R(1, 1, 0)}};
    EXPECT_EQ(GetBAs(c, {D("2024-01-01")}).size(), 1);
}

TEST(ReadingPlanSchedule, DaysOfWeekDigits)
{
    EXPECT_EQ(DaysOfWeekDigits(Week("xxxxxxx")), u"1234567"_s);
    EXPECT_EQ(DaysOfWeekDigits(Week(".xxxxx.")), u"23456"_s);
    EXPECT_EQ(DaysOfWeekDigits(Week(".x.x.x.")), u"246"_s);
}

// The plan file: sessions written with their dates, read back, and a
// predefined plan's sessions as portions.
TEST(ReadingPlanFile, PopulateAndReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"My plan.rdp.qvm"_s);
    std::unique_ptr<TReadingPlan> plan = TReadingPlan::Create(path, u"MP"_s, u"My plan"_s, u"About"_s, u"rvf"_s);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->Abbrev(), u"MP"_s);
    EXPECT_EQ(plan->Title(), u"My plan"_s);
    EXPECT_TRUE(plan->GetSessions(true).isEmpty());

    const TBCVRsArray bas{{R(1, 1, 1, 1, 1, 31), R(19, 1, 1, 19, 1, 6)}, {}, {R(1, 2, 1, 1, 2, 25)}};
    EXPECT_EQ(qvtest::Raised([&] { plan->Populate(bas, {D("2024-01-01")}); }),
              u"Length of ranges cannot be different from number of days"_s);
    plan->Populate(bas, {D("2024-01-01"), D("2024-01-02"), D("2024-01-03")});
    ASSERT_TRUE(plan->SetDefModuleID(u"KJV"_s));
    ASSERT_TRUE(plan->SetDaysOfWeek(u"23456"_s));

    const TReadingPlanSessions& s = plan->GetSessions(true);
    ASSERT_EQ(s.size(), 2);  // the empty day makes no session
    EXPECT_EQ(s[0].sid, 1);
    EXPECT_EQ(s[0].URLs, (QStringList{u"1.1.1-1.1.31"_s, u"19.1.1-19.1.6"_s}));
    EXPECT_EQ(s[0].day, D("2024-01-01"));
    EXPECT_EQ(s[1].sid, 3);  // the row id of its first range
    EXPECT_EQ(s[1].day, D("2024-01-03"));  // the empty day's date is unused
    EXPECT_FALSE(s[1].done);

    // Reopened: the settings and sessions are in the file.
    plan.reset();
    std::unique_ptr<TModule> again = OpenModule(path);
    auto* p = dynamic_cast<TReadingPlan*>(again.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetDefModuleID(), u"KJV"_s);
    EXPECT_EQ(p->GetDaysOfWeek(), u"23456"_s);
    EXPECT_EQ(p->GetSessions(false).size(), 2);

    // Without dates: an undated plan.
    p->Populate({{R(1, 3, 0)}}, {});
    ASSERT_EQ(p->GetSessions(true).size(), 1);
    EXPECT_FALSE(p->GetSessions(false)[0].day.isValid());

    // As a predefined plan, the sessions are the portions.
    p->Populate(bas, {});
    TRPScheduleChoices c;
    c.Predefined = true;
    c.Plan = p;
    const TBCVRsArray copied = GetBAs(c, {});
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(Day(copied[0]), u"1.1.1-1.1.31 19.1.1-19.1.6"_s);
}
