/*
 * A month calendar that bolds the days on which the bound module has a reading and passes on
 * clicks on days of the month shown. SetDevModule copies the module's dates into FDates, and
 * MarkMonth turns them into bold formats for one page through BoldDays, again whenever the page
 * changes.
 */
#include "uFrmDevCalendar.h"

#include "qvModule.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QTextCharFormat>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmDevCalendar::TfrmDevCalendar(QWidget* owner) : QWidget(owner)
{
    setObjectName(u"frmDevCalendar"_s);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    calendar = new QCalendarWidget(this);
    calendar->setObjectName(u"calendar"_s);
    calendar->setContextMenuPolicy(Qt::NoContextMenu);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    box->addWidget(calendar, 1);
    lblHint = new QLabel(u"Select the day's devotional reading"_s, this);
    lblHint->setObjectName(u"lblHint"_s);
    lblHint->setAlignment(Qt::AlignCenter);
    lblHint->setWordWrap(true);
    lblHint->setFixedHeight(2 * fontMetrics().height() + 4);
    box->addWidget(lblHint);
    // Formats belong to full dates, year included, so a newly opened page has to be marked afresh.
    connect(calendar, &QCalendarWidget::currentPageChanged, this, &TfrmDevCalendar::MarkMonth);
    // A click on a day of the month shown; clicks on the headers or the
    // month and year buttons are no clicks on a date.
    connect(calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        // The greyed days of the months before and after are no days of the
        // month shown.
        if (date.month() == calendar->monthShown() && date.year() == calendar->yearShown())
            Q_EMIT OnDateClick(date);
    });
}

void TfrmDevCalendar::SetDevModule(TModule* md)
{
    FModule = md;
    // Emptied before the null test, so unbinding a module also removes its bold days.
    FDates.clear();
    if (md)
        for (const QDateTime& d : md->GetDevotionalDates())
            FDates.append(d.date());
    MarkMonth(calendar->yearShown(), calendar->monthShown());
}

QList<int> TfrmDevCalendar::BoldDays(int year, int month) const
{
    QList<int> days;
    // The stored year is ignored. A reading on 29 February gives 29 for 2024 but is dropped for
    // 2023, where that date is invalid. Dates differing only in year yield one day.
    for (const QDate& d : FDates)
        if (d.month() == month && QDate(year, month, d.day()).isValid() && !days.contains(d.day()))
            days.append(d.day());
    std::sort(days.begin(), days.end());
    return days;
}

void TfrmDevCalendar::MarkMonth(int year, int month)
{
    // A null date clears every format set earlier, including those of the previous module.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (int day : BoldDays(year, month))
        calendar->setDateTextFormat(QDate(year, month, day), bold);
}
