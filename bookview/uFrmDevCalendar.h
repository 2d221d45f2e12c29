#pragma once
// The devotional calendar: a month calendar whose days with a reading of
// the bound devotional are bold, under the hint "Select the day's
// devotional reading". A book view shows it as a pop-up below its calendar
// button and shows the reading of the day clicked.
//
// A devotional's dates name a month and a day (or only a day, every month):
// the days of the month shown are bold when a date of the module falls on
// them, whatever the year.

#include <QDate>
#include <QList>
#include <QWidget>

class QCalendarWidget;
class QLabel;
class TModule;

class TfrmDevCalendar : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDevCalendar(QWidget* owner = nullptr);

    QCalendarWidget* calendar = nullptr;
    QLabel* lblHint = nullptr;

    // Remembers the module and its devotional dates (none: no bold days).
    void SetDevModule(TModule* md);
    TModule* DevModule() const { return FModule; }
    // The days of a month that have a reading, 1-based.
    QList<int> BoldDays(int year, int month) const;

Q_SIGNALS:
    // A day of the month view was clicked.
    void OnDateClick(const QDate& date);

private:
    void MarkMonth(int year, int month);

    TModule* FModule = nullptr;
    QList<QDate> FDates;
};
