// Reading-plan calendars in book views: a plan made in the wizard, shown in
// two book views (the second one floating); ticking a day's done box in
// the first view marks the day read and the second view's box follows.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The three-day plan, shown in a book view with its three done boxes.
testing::AssertionResult MakeThreeDayPlan(TProgram& app)
{
    if (testing::AssertionResult r = MakeThreeDayPlanInTheWizard(app); !r)
        return r;
    return app.WaitFor(u"a book view showing the plan"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return s.value(u"activeModal"_s).toObject().isEmpty() && BookViewPartsShown(v) &&
               v.value(u"doneBoxes"_s).toArray().size() == 3;
    });
}

QJsonObject PlanTabOf(const QJsonObject& view, const QString& module)
{
    for (const QJsonValue& t : view.value(u"tabs"_s).toArray())
        if (t.toObject().value(u"module"_s).toString() == module)
            return t.toObject();
    return {};
}

// The done state of a session's box in a view: "done", "open" or "" (none).
QString BoxState(const QJsonObject& view, int sid)
{
    for (const QJsonValue& b : view.value(u"doneBoxes"_s).toArray())
        if (b.toObject().value(u"sid"_s).toInt() == sid)
            return b.toObject().value(u"done"_s).toBool() ? u"done"_s : u"open"_s;
    return {};
}

}  // namespace

TEST_F(E2eTest, ATickInOnePlanViewReachesTheOther)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(MakeThreeDayPlan(App())) << Describe(App().LastState()).toStdString();
    const QJsonObject first = BookView(App().LastState());
    const QString planId = first.value(u"module"_s).toString();
    const QString firstName = first.value(u"name"_s).toString();

    // A second book view; its tabs hold every book module, the plan too.
    // Where it goes is asked in a palette: floating.
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    ASSERT_TRUE(App().WaitFor(u"the palette or the view"_s, [&](const QJsonObject& s) {
        return !s.value(u"activePopup"_s).toObject().isEmpty() || s.value(u"bookViews"_s).toArray().size() > 1;
    })) << Describe(App().LastState()).toStdString();
    if (!App().LastState().value(u"activePopup"_s).toObject().isEmpty())
        Key(u"f"_s);
    QString secondName;
    ASSERT_TRUE(App().WaitFor(u"a second book view with the plan's tab"_s, [&](const QJsonObject& s) {
        for (const QJsonValue& v : s.value(u"bookViews"_s).toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value(u"name"_s).toString() != firstName && BookViewPartsShown(o) && !PlanTabOf(o, planId).isEmpty()) {
                secondName = o.value(u"name"_s).toString();
                return true;
            }
        }
        return false;
    })) << Describe(App().LastState()).toStdString();
    if (BookViewNamed(App().LastState(), secondName).value(u"module"_s).toString() != planId) {
        const QJsonObject tab = PlanTabOf(BookViewNamed(App().LastState(), secondName), planId);
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
    }
    ASSERT_TRUE(App().WaitFor(u"the plan's calendar in the second view"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookViewNamed(s, secondName);
        return v.value(u"module"_s).toString() == planId && v.value(u"doneBoxes"_s).toArray().size() == 3;
    })) << Describe(App().LastState()).toStdString();

    // Tick the first day in the first view.
    const QJsonObject box = BookViewNamed(App().LastState(), firstName).value(u"doneBoxes"_s).toArray().first().toObject();
    const int sid = box.value(u"sid"_s).toInt();
    ASSERT_EQ(BoxState(BookViewNamed(App().LastState(), secondName), sid), u"open"_s);
    KeepShot(u"plan-two-views-before"_s);
    Click(At(box));
    ASSERT_TRUE(App().WaitFor(u"both views show the day read"_s, [&](const QJsonObject& s) {
        return BoxState(BookViewNamed(s, firstName), sid) == u"done"_s &&
               BoxState(BookViewNamed(s, secondName), sid) == u"done"_s;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-two-views-ticked"_s);
}
