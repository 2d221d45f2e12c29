#pragma once
// What reading plans take from the calendar: the day they call today and
// the numbering of weekdays in "days.of.week".
//
// Every date rule of a plan (today's session, missed readings, catching up,
// restarting, the creation date) asks ReadingPlanToday(), never the system
// clock directly, so a test can put the plans on a fixed day.

#include <QDate>

#include <functional>

// Today's local date as reading plans see it.
QDate ReadingPlanToday();
// Replaces the plans' clock (a fixed day in tests); an empty function gives
// the system's local date back. User-interface thread only.
void SetReadingPlanClock(std::function<QDate()> clock);

// The weekday in the numbering of "days.of.week": 1 Sunday, 2 Monday ...
// 7 Saturday; 0 for an invalid date. The one place where Qt's numbering
// (1 Monday .. 7 Sunday) is converted.
int DayOfWeek(const QDate& d);

#include <QObject>

class TReadingPlan;

// The one process-wide voice of the plans: told after a plan's remaining
// sessions were moved by a catch-up, so that every window showing the day's
// readings (the daily readings) reads them again. A restart tells nobody.
class TReadingPlanNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void CaughtUp(TReadingPlan* plan);
};
// User-interface thread only.
TReadingPlanNotifier& ReadingPlanNotifier();
