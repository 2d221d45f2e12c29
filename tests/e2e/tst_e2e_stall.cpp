// Scenarios of a window that keeps answering: long searches, large
// statistics reports and cancelling them.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QRegularExpression>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// Types query into the view's query box and starts the search with Enter;
// waits until it runs.
testing::AssertionResult StartSearch(TProgram& app, const QString& view, const QString& query)
{
    if (testing::AssertionResult r = app.ClickWidget(u"rvInput"_s, view); !r)
        return r;
    Key(u"ctrl+a"_s);
    Type(query);
    if (testing::AssertionResult r = app.WaitFor(u"the query typed"_s, [&](const QJsonObject& s) {
            return SearchView(s).value(u"query"_s).toString() == query;
        });
        !r)
        return r;
    Key(u"Return"_s);
    return app.WaitFor(u"the search running"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"running"_s).toBool();
    });
}

}  // namespace

// Every word of the KJV with statistics: the report of 790,000 matches
// once kept the window from answering for many minutes. The results and
// the report come, and the window answers a key at once, with the report
// in sight.
TEST_F(E2eTest, AStarSearchWithStatisticsLeavesTheWindowAnswering)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    const QString view = OpenSearchView(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(StartSearch(App(), view, u"*"_s)) << Describe(App().LastState()).toStdString();
    KeepShot(u"star-running"_s);
    ASSERT_TRUE(App().WaitFor(u"every verse found, with the report"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return !sv.value(u"running"_s).toBool() && sv.value(u"versesFound"_s).toInt() == 31102
            && sv.value(u"stats"_s).toString().contains(u"Original/Highlighted Match(es)"_s);
    }, 240000)) << Describe(App().LastState()).toStdString();
    KeepShot(u"star-results"_s);

    // The report in sight, its links answering.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 3, view));
    ASSERT_TRUE(App().WaitFor(u"the report in sight"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return sv.value(u"tab"_s).toInt() == 3 && !sv.value(u"statsLinks"_s).toArray().isEmpty();
    }, 5000)) << Describe(App().LastState()).toStdString();
    KeepShot(u"star-report"_s);

    // A key: the query box takes a new query at once.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"love"_s);
    ASSERT_TRUE(App().WaitFor(u"the key answered"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"query"_s).toString() == u"love"_s;
    }, 5000)) << Describe(App().LastState()).toStdString();
    KeepShot(u"star-key-answered"_s);
}

// Esc during a long search asks "Cancel searching?"; Yes ends it with the
// verses found so far, and the view is idle again.
TEST_F(E2eTest, EscCancelsALongSearchKeepingTheVersesFoundSoFar)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    const QString view = OpenSearchView(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(StartSearch(App(), view, u"*"_s)) << Describe(App().LastState()).toStdString();
    // Well into the search: the progress label counts the verses found.
    static const QRegularExpression counted(u"(\\d+)\\s*$"_s);
    ASSERT_TRUE(App().WaitFor(u"a thousand verses found"_s, [](const QJsonObject& s) {
        // The label may be cut short to its width; its tip holds it whole.
        const QJsonObject label = SearchView(s).value(u"notes"_s).toObject().value(u"lblResults"_s).toObject();
        return counted.match(label.value(u"text"_s).toString()).captured(1).toInt() >= 1000
            || counted.match(label.value(u"tip"_s).toString()).captured(1).toInt() >= 1000;
    }, 60000)) << Describe(App().LastState()).toStdString();
    KeepShot(u"searching"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the question"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Cancel searching?"_s);
    }, 10000)) << Describe(App().LastState()).toStdString();
    KeepShot(u"cancel-question"_s);
    Key(u"Return"_s);  // Yes
    ASSERT_TRUE(App().WaitFor(u"the view idle with the verses so far"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return s.value(u"activeModal"_s).toObject().isEmpty() && !sv.value(u"running"_s).toBool();
    }, 60000)) << Describe(App().LastState()).toStdString();
    const int found = SearchView(App().LastState()).value(u"versesFound"_s).toInt();
    EXPECT_GE(found, 1000);
    EXPECT_LT(found, 31102) << "the search ran to its end";
    KeepShot(u"cancelled"_s);
    // The window answers: a new query is typed.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"faith"_s);
    ASSERT_TRUE(App().WaitFor(u"the key answered"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"query"_s).toString() == u"faith"_s;
    }, 5000)) << Describe(App().LastState()).toStdString();
}
