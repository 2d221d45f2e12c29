// Scenarios of popups over the reader: words, Strong's numbers, verse
// numbers, links, and the word study.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

using namespace e2e;
using namespace Qt::StringLiterals;

#include <QDir>

namespace {

// Rests the pointer at a point of the reader and waits until the view has
// asked for the word popup there (its hover timer ran out) and the tip has
// nothing waiting to show; then the tip is read.
testing::AssertionResult RestAndSettle(TProgram& app, QPoint at)
{
    MoveTo(at);
    if (testing::AssertionResult r = app.WaitFor(u"the hover timer started"_s,
                                                  [](const QJsonObject& s) {
                                                      return ActiveView(s).value(u"hoverTimer"_s).toBool();
                                                  });
        !r)
        return r;
    return app.WaitFor(u"the word popup asked for and nothing left waiting"_s, [](const QJsonObject& s) {
        return !ActiveView(s).value(u"hoverTimer"_s).toBool() && !Tip(s).value(u"waiting"_s).toBool();
    });
}

}  // namespace

// In John 3:16 of the KJV with Strong's numbers: resting on the Strong's
// number of "loved" shows its dictionary entry beside the pointer, readable
// and inside the screen; resting on the word itself (of which the Bible
// tells nothing but the word) and on the verse number shows nothing.
TEST_F(E2eTest, WordPopupsShowOnlyWhatTheyCanTell)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));

    const QRect strong = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_STRONG_G25|"_s); });
    ASSERT_FALSE(strong.isEmpty()) << Describe(App().LastState()).toStdString();
    QString text;
    ASSERT_TRUE(HoverForTip(App(), strong, u"WordPopups-strong.png"_s, text));
    EXPECT_TRUE(text.contains(u"25"_s)) << text.toStdString();

    // "loved", just before its number.
    ASSERT_TRUE(RestAndSettle(App(), QPoint(strong.left() - 10, strong.center().y() + 2)));
    SaveScreen(QDir(ShotFolder()).filePath(u"WordPopups-word.png"_s));
    EXPECT_FALSE(TipShows(App().LastState())) << Tip(App().LastState()).value(u"text"_s).toString().toStdString();
    EXPECT_EQ(ActiveView(App().LastState()).value(u"hoverVerse"_s).toInt(), 16);

    // The verse number "16" opens the line "loved" stands on, at the
    // reader's left margin.
    const QPoint number(ReaderRect(App().LastState()).left() + 10, strong.center().y() + 2);
    ASSERT_TRUE(RestAndSettle(App(), number));
    SaveScreen(QDir(ShotFolder()).filePath(u"WordPopups-verse-number.png"_s));
    EXPECT_FALSE(TipShows(App().LastState())) << Tip(App().LastState()).value(u"text"_s).toString().toStdString();
}
