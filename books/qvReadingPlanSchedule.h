#pragma once
// The schedule of a new reading plan: from the reader's choices in the
// new-plan wizard to the two lists every later step works from, the reading
// days (calendar dates) and the daily portions (verse ranges per session).
//
// The amount option decides the order of the computation:
//   * "read each time" (an amount per day): the portions come first, cut
//     into fixed-size pieces; the days are then as many ticked weekdays as
//     there are portions (none for a plan without calendar);
//   * "finish on" a date or "finish in" so many years, months or weeks: the
//     ticked weekdays up to the end date come first; every passage is then
//     split equally over that many days.
// Several passages are merged day by day; only with an amount per passage
// may a shorter list be repeated ("cycle") to the length of the longer.
//
// Pure: no widgets, no Bible. Only a predefined plan is read, from its file.

#include "qvReadingPlanSplit.h"

#include <QDate>
#include <QList>

#include <array>

class TReadingPlan;

// The amount for one passage of several: so many chapters (or verses) a
// day; with Cycle, the days gathered so far and this passage's days are
// repeated, the shorter to the length of the longer, when merged.
struct TPassageReadParam {
    int Num = 3;
    bool VerseOrChapter = false;  // true: verses
    bool Cycle = true;
};
using TPassageReadParams = QList<TPassageReadParam>;

enum class TRPAmountOption { FinishOn, FinishIn, ReadEachTime };
enum class TRPFinishInUnit { Years, Months, Weeks };

// Index 0 Sunday .. 6 Saturday.
using TRPWeekDays = std::array<bool, 7>;

struct TRPScheduleChoices {
    // A copy of an installed plan or template (Plan), else a custom plan.
    bool Predefined = false;
    TReadingPlan* Plan = nullptr;
    TBCVRsArray Passages;          // one entry per line of the passages box
    bool ActualReadings = false;   // each passage is one session as it is
    TRPAmountOption Amount = TRPAmountOption::FinishIn;
    QDate FinishOn;
    int FinishInNum = 1;
    TRPFinishInUnit FinishInUnit = TRPFinishInUnit::Years;
    double ReadEachNum = 3;        // one passage: the amount a day
    bool ReadEachVerses = false;   // one passage: verses, else chapters
    TPassageReadParams MultiPassagesReadParams;  // several passages
    bool BreakOnChapters = false;
    bool NoCalendar = false;
    QDate StartDate;
    TRPWeekDays WeekDays{true, true, true, true, true, true, true};
};

// Index of a date's weekday in TRPWeekDays.
int WeekDayIndex(const QDate& d);

// The reading days for S sessions (S matters only with "read each time").
// Empty when no weekday is ticked.
QList<QDate> GetDays(const TRPScheduleChoices& c, int S);
// The daily portions for the reading days.
TBCVRsArray GetBAs(const TRPScheduleChoices& c, const QList<QDate>& days);
// Both, in the order the amount option needs.
void GetBAsAndDays(const TRPScheduleChoices& c, QList<QDate>& days, TBCVRsArray& bas);

// The Num-th ticked weekday counted from start (inclusive); a null date when
// no weekday is ticked or Num < 1.
QDate CalcEndDate(const QDate& start, int Num, const TRPWeekDays& weekDays);

// The ticked weekdays as "days.of.week" digits, 1 Sunday .. 7 Saturday, in
// order (all: "1234567", Monday to Friday: "23456").
QString DaysOfWeekDigits(const TRPWeekDays& weekDays);
