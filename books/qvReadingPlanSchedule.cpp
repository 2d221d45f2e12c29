/*
 * Computes the reading days by stepping through the calendar against the ticked weekdays, and gets
 * the portions from the passage splitter or from a predefined plan's sessions. GetBAsAndDays ties
 * GetDays and GetBAs together, since the amount option decides which of the two needs the other's
 * result. Nothing is kept between calls: everything comes from the choices passed in.
 */
#include "qvReadingPlanSchedule.h"

#include "qvModule.h"
#include "qvReadingPlan.h"

#include <cmath>

using namespace ReadingPlanUtils;

// An invalid date gives 0, the same index as Sunday, so callers check the date first.
int WeekDayIndex(const QDate& d) { return d.isValid() ? DayOfWeek(d) - 1 : 0; }

QList<QDate> GetDays(const TRPScheduleChoices& c, int S)
{
    QList<QDate> days;
    // Without a ticked weekday the loop for a fixed number of sessions would never end.
    const bool anyDay = std::find(c.WeekDays.begin(), c.WeekDays.end(), true) != c.WeekDays.end();
    if (!anyDay || !c.StartDate.isValid())
        return days;
    QDate d = c.StartDate;
    if (c.Amount == TRPAmountOption::ReadEachTime) {
        while (days.size() < S) {
            if (c.WeekDays[WeekDayIndex(d)])
                days.append(d);
            d = d.addDays(1);
        }
        return days;
    }
    // Stays null when FinishOn is null; the loop below then looks at the start day alone.
    QDate end;
    if (c.Amount == TRPAmountOption::FinishOn) {
        end = c.FinishOn;
    } else {
        switch (c.FinishInUnit) {
        case TRPFinishInUnit::Years: end = c.StartDate.addMonths(12 * c.FinishInNum); break;
        case TRPFinishInUnit::Months: end = c.StartDate.addMonths(c.FinishInNum); break;
        case TRPFinishInUnit::Weeks: end = c.StartDate.addDays(7 * qint64(c.FinishInNum)); break;
        }
        // The end day itself is included, so one day comes off: one week from the 1st ends on the
        // 7th, not the 8th.
        end = end.addDays(-1);
    }
    // The start day is always looked at, even past the end.
    do {
        if (c.WeekDays[WeekDayIndex(d)])
            days.append(d);
        d = d.addDays(1);
    } while (end.isValid() && d <= end);
    return days;
}

TBCVRsArray GetBAs(const TRPScheduleChoices& c, const QList<QDate>& days)
{
    TBCVRsArray result;
    if (c.Predefined) {
        if (c.Plan)
            for (const TReadingPlanSession& s : c.Plan->GetSessions(true))
                result.append(_BCVRsFromStrs(s.URLs));
        return result;
    }
    if (c.Passages.isEmpty())
        return result;
    if (c.ActualReadings)
        return c.Passages;

    if (c.Amount == TRPAmountOption::ReadEachTime) {
        if (c.Passages.size() == 1)
            return SplitBiblesPassagesFixedRange(c.Passages[0], int(std::lround(c.ReadEachNum)),
                                                 c.ReadEachVerses ? rpseVerse : rpseChapter);
        // Amounts are paired with passages by position, so lists of different length give no
        // portions.
        if (c.MultiPassagesReadParams.size() != c.Passages.size())
            return result;
        for (qsizetype i = 0; i < c.Passages.size(); ++i) {
            const TPassageReadParam& p = c.MultiPassagesReadParams[i];
            const TBCVRsArray cut =
                SplitBiblesPassagesFixedRange(c.Passages[i], p.Num, p.VerseOrChapter ? rpseVerse : rpseChapter);
            // The first passage has nothing to merge with, so its Cycle has no effect.
            result = i == 0 ? cut : _BCVRsArrayMerge(result, cut, p.Cycle);
        }
        return result;
    }

    if (days.isEmpty())
        return result;
    for (const TBCVRs& passage : c.Passages) {
        // A passage typed as separators alone holds nothing to split.
        if (PassageElements(passage, rpseVerse).isEmpty())
            continue;
        const TBCVRsArray cut =
            SplitBiblesPassagesEqually(passage, int(days.size()), rpseVerse, c.BreakOnChapters);
        result = result.isEmpty() ? cut : _BCVRsArrayMerge(result, cut, false);
    }
    return result;
}

void GetBAsAndDays(const TRPScheduleChoices& c, QList<QDate>& days, TBCVRsArray& bas)
{
    if (c.Amount == TRPAmountOption::ReadEachTime) {
        // With this option GetBAs returns before it looks at the days, so an empty list will do.
        bas = GetBAs(c, {});
        days = c.NoCalendar ? QList<QDate>() : GetDays(c, int(bas.size()));
    } else {
        days = GetDays(c, 0);
        bas = GetBAs(c, days);
    }
}

QDate CalcEndDate(const QDate& start, int Num, const TRPWeekDays& weekDays)
{
    if (Num < 1 || !start.isValid() || std::find(weekDays.begin(), weekDays.end(), true) == weekDays.end())
        return {};
    QDate d = start;
    for (;;) {
        // Num drops only on ticked days: with Monday to Friday ticked, the 6th from a Monday is
        // the next Monday.
        if (weekDays[WeekDayIndex(d)] && --Num == 0)
            return d;
        d = d.addDays(1);
    }
}

QString DaysOfWeekDigits(const TRPWeekDays& weekDays)
{
    QString s;
    for (int i = 0; i < 7; ++i)
        if (weekDays[i])
            s += QChar(u'1' + i);
    return s;
}
