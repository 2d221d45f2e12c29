// A reading plan's "Stats & Actions" topic: the plan's summary and its pie
// in the book view, not an empty page.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>

using namespace e2e;
using namespace Qt::StringLiterals;

// A plan of Gen 1-3, a chapter a day, made in the wizard; its third topic
// shows three sessions, none read, as a table and a pie.
TEST_F(E2eTest, PlanStatsAndActionsShowTheSummaryAndThePie)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(MakeThreeDayPlanInTheWizard(App())) << Describe(App().LastState()).toStdString();
    const auto textOf = [&](const QString& name) { return App().FindWidget(name).info.value(u"text"_s).toString(); };

    QJsonObject statsRow;
    ASSERT_TRUE(App().WaitFor(u"the plan's topics in a book view"_s, [&](const QJsonObject& s) {
        if (!s.value(u"activeModal"_s).toObject().isEmpty())
            return false;
        const QJsonObject v = BookView(s);
        if (!BookViewPartsShown(v))
            return false;
        for (const QJsonValue& r : v.value(u"rows"_s).toArray())
            if (r.toObject().value(u"tid"_s).toInt() == 3 && r.toObject().value(u"text"_s).toString() == u"Stats & Actions"_s)
                statsRow = r.toObject();
        return !statsRow.isEmpty();
    })) << Describe(App().LastState()).toStdString();
    Click(At(statsRow));
    ASSERT_TRUE(App().WaitFor(u"the summary and the pie"_s, [&](const QJsonObject& s) {
        if (BookView(s).value(u"topic"_s).toInt() != 3)
            return false;
        const QString summary = textOf(u"fmReadingPlanProperties/reader"_s).simplified();
        return summary.contains(u"Sessions: 0 of 3"_s) && summary.contains(u"Remaining: 3 sessions, 100.0%"_s) &&
               textOf(u"fmReadingPlanProperties/chartRPProgress"_s) == u"Completed 0, Remaining 3"_s;
    })) << textOf(u"fmReadingPlanProperties/reader"_s).toStdString() << "\n" << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(App().FindWidget(u"fmReadingPlanProperties/cmdCatchUp"_s).valid());
    KeepShot(u"plan-stats-and-actions"_s);

    // Another topic of the plan puts the frame away.
    QJsonObject listRow;
    for (const QJsonValue& r : BookView(App().LastState()).value(u"rows"_s).toArray())
        if (r.toObject().value(u"tid"_s).toInt() == 2)
            listRow = r.toObject();
    Click(At(listRow));
    ASSERT_TRUE(App().WaitFor(u"the list view without the frame"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == 2 && !App().FindWidget(u"fmReadingPlanProperties/reader"_s).valid();
    })) << Describe(App().LastState()).toStdString();
}
