// The daily readings: a plan made in the wizard is listed with today's
// range; its links start reading in the Bible view and open the plan in the
// book view; ticking the day in the plan's calendar takes it off the list;
// the start-up options bring the window up at the next start, where it
// keeps its filter, also in a narrow window.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A missing "dailyReading" entry gives an empty object, so every lookup through this helper then
// falls back to false, zero, empty text or an empty array instead of failing.
QJsonObject Daily(const QJsonObject& s) { return s.value(u"dailyReading"_s).toObject(); }

bool DailyShown(const QJsonObject& s) { return Daily(s).value(u"shown"_s).toBool(); }

// The first link in sight whose target starts with prefix.
QJsonObject DailyLink(const QJsonObject& s, const QString& prefix)
{
    for (const QJsonValue& l : Daily(s).value(u"links"_s).toArray())
        if (l.toObject().value(u"tag"_s).toString().startsWith(prefix))
            return l.toObject();
    // An empty object means no such link is in sight. Callers wait until it is not empty before
    // clicking, because ClickLink on an empty object would click at (2, 0).
    return {};
}

void ClickLink(const QJsonObject& link)
{
    // Aims at the middle of the link: x 100, y 40, w 60, h 16 gives (130, 48). The minimum of 2
    // keeps the click inside the left edge of a very narrow link, where w 3 would otherwise give
    // an offset of 1.
    Click(QPoint(link.value(u"x"_s).toInt() + std::max(2, link.value(u"w"_s).toInt() / 2),
                 link.value(u"y"_s).toInt() + link.value(u"h"_s).toInt() / 2));
}

}  // namespace

// The steps build on each other: the plan made first is the one listed, ticked, reopened and
// looked for after the restart, so a failed wait ends the test at once.
TEST_F(E2eTest, DailyReadingsListTodaysPlanAndFollowItsLinks)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(MakeThreeDayPlanInTheWizard(App())) << Describe(App().LastState()).toStdString();
    // The wizard must be gone (no active modal) and the calendar must hold one box for each of the
    // three days before anything else is clicked.
    ASSERT_TRUE(App().WaitFor(u"a book view showing the plan"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return s.value(u"activeModal"_s).toObject().isEmpty() && BookViewPartsShown(v) &&
               v.value(u"doneBoxes"_s).toArray().size() == 3;
    })) << Describe(App().LastState()).toStdString();
    // The module name of the plan is kept because the plan's links start with it, and the book
    // view is compared with it later.
    const QString planId = BookView(App().LastState()).value(u"module"_s).toString();
    ASSERT_FALSE(planId.isEmpty());

    // Tools > Daily Readings...: today's session of the plan, unread.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuTools"_s, u"actDailyReading"_s));
    // The plan's own link, a Bible link and the "unread" picture must all be there in one and the
    // same state; the texts checked below are read from that state.
    ASSERT_TRUE(App().WaitFor(u"the daily readings with the plan's range"_s, [&](const QJsonObject& s) {
        return DailyShown(s) && !DailyLink(s, u"qv://"_s + planId + u"?tid=1"_s).isEmpty() &&
               !DailyLink(s, u"qv://bible."_s).isEmpty() &&
               Daily(s).value(u"pictures"_s).toArray().contains(u"unread"_s);
    })) << Describe(App().LastState()).toStdString();
    const QString text = Daily(App().LastState()).value(u"text"_s).toString();
    EXPECT_TRUE(text.contains(u"Reading Plans for today."_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Gen 1"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"No devotional readings remain for today."_s)) << text.toStdString();
    KeepShot(u"daily-readings"_s);

    // The range starts reading in the Bible view.
    ASSERT_TRUE(GoTo(App(), u"Exodus 3:1"_s, 2, 3, 1));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuTools"_s, u"actDailyReading"_s));
    ASSERT_TRUE(App().WaitFor(u"the window again"_s, [](const QJsonObject& s) {
        return DailyShown(s) && !DailyLink(s, u"qv://bible."_s).isEmpty();
    }));
    ClickLink(DailyLink(App().LastState(), u"qv://bible."_s));
    ASSERT_TRUE(App().WaitFor(u"Genesis 1 in the Bible view"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 1, 1, 1);
    })) << Describe(App().LastState()).toStdString();

    // Ticking today in the plan's calendar takes it off the list of what is
    // unread; without the filter it shows as read. The window is moved off
    // the calendar first.
    for (const QJsonValue& v : App().Widgets())
        if (TWidget w{v.toObject()}; w.info.contains(u"wid"_s) && w.name() == u"frmDailyReading"_s)
            QProcess::execute(u"xdotool"_s, {u"windowmove"_s, w.info.value(u"wid"_s).toString(), u"700"_s, u"60"_s});
    // Accepts 10 pixels less than the 700 asked for, so a small shift in the reported position
    // does not fail the test.
    ASSERT_TRUE(App().WaitFor(u"the window moved"_s, [](const QJsonObject& s) {
        return Daily(s).value(u"geometry"_s).toObject().value(u"x"_s).toInt() >= 690;
    })) << Describe(App().LastState()).toStdString();
    // The boxes are read only after the move has been seen. The first one belongs to today, the
    // first day of the plan, and ticking it is what empties today's list.
    const QJsonArray boxes = BookView(App().LastState()).value(u"doneBoxes"_s).toArray();
    ASSERT_EQ(boxes.size(), 3);
    Click(At(boxes.first().toObject()));
    ASSERT_TRUE(App().WaitFor(u"the day read and gone from the list"_s, [](const QJsonObject& s) {
        return DailyShown(s) && Daily(s).value(u"text"_s).toString().contains(u"No readings scheduled for today."_s);
    })) << Describe(App().LastState()).toStdString();
    // The click toggles the box, so it relies on the filter being on until now; the wait then
    // checks that it is off and that the ticked plan comes back as "read".
    ASSERT_TRUE(App().ClickWidget(u"chkUnreadOnly"_s, u"frmDailyReading"_s));
    ASSERT_TRUE(App().WaitFor(u"the plan listed as read"_s, [](const QJsonObject& s) {
        const QJsonObject d = Daily(s);
        return !d.value(u"unreadOnly"_s).toBool() && d.value(u"pictures"_s).toArray().contains(u"read"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"daily-readings-read"_s);

    // The plan's link opens the plan's calendar in the book view.
    ASSERT_TRUE(App().WaitFor(u"the plan's link"_s, [&](const QJsonObject& s) {
        return !DailyLink(s, u"qv://"_s + planId + u"?tid=1"_s).isEmpty();
    }));
    ClickLink(DailyLink(App().LastState(), u"qv://"_s + planId + u"?tid=1"_s));
    ASSERT_TRUE(App().WaitFor(u"the plan's calendar shown"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == planId && v.value(u"doneBoxes"_s).toArray().size() == 3;
    })) << Describe(App().LastState()).toStdString();

    // Start-up options: every start.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuTools"_s, u"actDailyReading"_s));
    ASSERT_TRUE(App().WaitFor(u"the window"_s, DailyShown));
    ASSERT_TRUE(App().ClickWidget(u"cmdOptions"_s, u"frmDailyReading"_s));
    ASSERT_TRUE(App().WaitFor(u"the start-up options"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == u"frmDROptions"_s;
    }));
    ASSERT_TRUE(App().ClickWidget(u"rbEveryStart"_s, u"frmDROptions"_s));
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmDROptions"_s));
    // The options are modal, so the window behind them can take the click on its Close button only
    // once they are gone.
    ASSERT_TRUE(App().WaitFor(u"the options closed"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty();
    }));
    // The window is closed before the program is, so its return at the next start is owed to the
    // option and not to a window left open.
    ASSERT_TRUE(App().ClickWidget(u"cmdClose"_s, u"frmDailyReading"_s));
    ASSERT_TRUE(App().WaitFor(u"the window closed"_s, [](const QJsonObject& s) { return !DailyShown(s); }));

    // The next start shows it by itself, with the filter as left.
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    // Nothing is clicked after the start. Besides the filter, the "read" picture shows that the
    // tick from the first run was kept.
    ASSERT_TRUE(App().WaitFor(u"the daily readings at start"_s, [](const QJsonObject& s) {
        const QJsonObject d = Daily(s);
        return d.value(u"shown"_s).toBool() && !d.value(u"unreadOnly"_s).toBool() &&
               d.value(u"pictures"_s).toArray().contains(u"read"_s);
    })) << Describe(App().LastState()).toStdString();
    // Asks for a width of 330 and accepts anything below 420, which leaves room for a window that
    // does not shrink all the way.
    ResizeWindowNamed(App(), u"frmDailyReading"_s, 330, 280);
    ASSERT_TRUE(App().WaitFor(u"the narrow window"_s, [](const QJsonObject& s) {
        return Daily(s).value(u"geometry"_s).toObject().value(u"w"_s).toInt() < 420;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"daily-readings-narrow"_s);
}

// A devotional of the reader's library is chosen in the daily readings;
// today's entry is listed unread, opens in a book view and is then read.
TEST_F(E2eTest, ChosenDevotionalIsListedAndReadFromTheDailyReadings)
{
    const QString folder = App().Home() + u"/program"_s;
    // Each "$$$" line names a topic and the lines after it are its text. The result is empty on
    // success and otherwise says what went wrong.
    const QString why = MakeFolderWithADictionary(
        folder, u"dev"_s,
        "$$$Today\n<p>The reading for the whole day.</p>\n$$$Another day\n<p>Another reading.</p>\n",
        {u"title=Daily Light"_s, u"abbrev=DL"_s, u"user=0"_s});
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QDate today = QDate::currentDate();
    // Gives the topic "Today" a row for the current date; on 5 March the select reads "id, 3, 5,
    // NULL". The id is looked up by subject, and "Another day" gets no row, so only one entry is
    // due.
    const QString sql =
        u"create table devotion(topic_id integer, monthOfYear integer, dayOfMonth integer, morningOrEvening integer);"
        u"insert into devotion select id, %1, %2, NULL from topics where subject='Today';"_s.arg(today.month())
            .arg(today.day());
    const QString file = folder + u"/Books/dev.dct.qvm"_s;
    ASSERT_TRUE(RunSql(file, sql).isEmpty()) << RunSql(file, u"select 1"_s).toStdString();
    // The folder has to be complete and set before the start below, as the program is to run with
    // this library.
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));

    ASSERT_TRUE(App().ClickMenuItem(u"mnuTools"_s, u"actDailyReading"_s));
    // The entry for today already exists, yet nothing is listed: a devotional counts only once it
    // is chosen, which makes this the state to compare with.
    ASSERT_TRUE(App().WaitFor(u"the daily readings without devotionals"_s, [](const QJsonObject& s) {
        return DailyShown(s) &&
               Daily(s).value(u"text"_s).toString().contains(u"No devotional readings remain for today."_s);
    })) << Describe(App().LastState()).toStdString();

    // Choose it.
    ASSERT_TRUE(App().ClickWidget(u"cmdChooseDev"_s, u"frmDailyReading"_s));
    TWidget list;
    ASSERT_TRUE(App().WaitForWidget(u"lstDevotionals"_s, list));
    const QJsonArray rows = list.info.value(u"items"_s).toArray();
    ASSERT_EQ(rows.size(), 1) << QJsonDocument(list.info).toJson().toStdString();
    EXPECT_TRUE(rows.first().toObject().value(u"text"_s).toString().startsWith(u"DL - Daily Light"_s) ||
                rows.first().toObject().value(u"text"_s).toString().contains(u"Daily Light"_s));
    const QJsonObject row = rows.first().toObject();
    // The click makes the row current, so that the space bar ticks it.
    Click(QPoint(row.value(u"x"_s).toInt() + row.value(u"w"_s).toInt() / 2,
                 row.value(u"y"_s).toInt() + row.value(u"h"_s).toInt() / 2));
    Key(u"space"_s);
    // The tick is part of the widget's own description, not of the state handed in, so the list is
    // looked up afresh at each try.
    ASSERT_TRUE(App().WaitFor(u"the devotional ticked"_s, [&](const QJsonObject&) {
        const TWidget w = App().FindWidget(u"lstDevotionals"_s);
        const QJsonArray r = w.info.value(u"items"_s).toArray();
        return !r.isEmpty() && r.first().toObject().value(u"checked"_s).toBool();
    }));
    KeepShot(u"choose-devotionals"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmChooseDevotionals"_s));
    ASSERT_TRUE(App().WaitFor(u"the devotional listed unread"_s, [](const QJsonObject& s) {
        const QJsonObject d = Daily(s);
        return s.value(u"activeModal"_s).toObject().isEmpty() &&
               d.value(u"text"_s).toString().contains(u"Daily Light"_s) &&
               d.value(u"pictures"_s).toArray().contains(u"unread"_s) && !DailyLink(s, u"qv://dev?"_s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"devotional-unread"_s);

    // Read it: today's entry in a book view, and the list has nothing left.
    ClickLink(DailyLink(App().LastState(), u"qv://dev?"_s));
    // Any of the open book views may hold the entry. No box is ticked here, unlike with the plan:
    // opening the entry is enough to take it off the list.
    ASSERT_TRUE(App().WaitFor(u"today's entry shown and the devotional read"_s, [](const QJsonObject& s) {
        bool shown = false;
        for (const QJsonValue& v : s.value(u"bookViews"_s).toArray())
            shown = shown || (v.toObject().value(u"module"_s).toString() == u"dev"_s &&
                              v.toObject().value(u"readerText"_s).toString().contains(u"The reading for the whole day."_s));
        return shown &&
               Daily(s).value(u"text"_s).toString().contains(u"No devotional readings remain for today."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"devotional-read"_s);
}
