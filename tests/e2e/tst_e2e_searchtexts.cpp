// The search view reads its Bibles ahead of the reader's search, on the
// sample library: one Bible, then all of them, while the Bible view moves.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QJsonObject ReadAheadOf(const QJsonObject& state) { return SearchView(state).value(u"readAhead"_s).toObject(); }

// The read ahead of the view has ended with every Bible it was asked for.
bool ReadAheadDone(const QJsonObject& state, int atLeast)
{
    const QJsonObject r = ReadAheadOf(state);
    return r.value(u"asked"_s).toInt() >= atLeast && !r.value(u"running"_s).toBool()
        && r.value(u"ready"_s).toInt() == r.value(u"asked"_s).toInt();
}

// The Bible rows of the result tree (its top level): their texts in order.
QStringList BibleRows(const QJsonObject& state)
{
    QStringList names;
    for (const QJsonValue& v : SearchView(state).value(u"rows"_s).toArray())
        if (v.toObject().value(u"level"_s).toInt() == 0)
            names.append(v.toObject().value(u"text"_s).toString() + v.toObject().value(u"static"_s).toString());
    return names;
}

// Types the query into the view's box and presses Enter; waits for the tree
// of this search: a run ended with more than `moreThan` verses found. (The
// tree of the search before is also a run ended with verses found: waiting
// for that alone read the old result while the new search had not begun.)
testing::AssertionResult Search(TProgram& app, const QString& view, const QString& query, int moreThan)
{
    if (!app.ClickWidget(u"rvInput"_s, view))
        return testing::AssertionFailure() << "no query box";
    Key(u"ctrl+a"_s);
    Type(query);
    Key(u"Return"_s);
    return app.WaitFor(u"the tree filled"_s, [moreThan](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return !sv.value(u"running"_s).toBool() && sv.value(u"versesFound"_s).toInt() > moreThan
            && !sv.value(u"rows"_s).toArray().isEmpty();
    }, 120000);
}

}  // namespace

// The reader opens a search view: its Bible is read ahead, and the first
// search of "love" finds it ready. "All Bibles" reads the other Bibles
// ahead while the reader moves to another chapter, which shows at once;
// the search over all of them lists each Bible's hits in the Bibles' order.
TEST_F(E2eTest, SearchTextsAreReadAheadAndAllBiblesKeepTheirOrder)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    const QString view = OpenSearchView(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the Bible read ahead"_s, [](const QJsonObject& s) { return ReadAheadDone(s, 1); },
                              60000))
        << Describe(App().LastState()).toStdString();
    EXPECT_EQ(ReadAheadOf(App().LastState()).value(u"asked"_s).toInt(), 1);

    ASSERT_TRUE(Search(App(), view, u"love"_s, 0)) << Describe(App().LastState()).toStdString();
    const int one = SearchView(App().LastState()).value(u"versesFound"_s).toInt();
    EXPECT_GT(one, 0);
    EXPECT_EQ(BibleRows(App().LastState()).size(), 1);
    KeepShot(u"one-bible"_s);

    // All Bibles: the others are read ahead; a chapter move meanwhile.
    ASSERT_TRUE(App().ClickWidget(u"cmdSearchWhat"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"All Bibles"_s));
    ASSERT_TRUE(App().WaitFor(u"all Bibles asked"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"scope"_s).toInt() == 3 && ReadAheadOf(s).value(u"asked"_s).toInt() > 1;
    }, 30000)) << Describe(App().LastState()).toStdString();
    const bool movedWhileReading = ReadAheadOf(App().LastState()).value(u"running"_s).toBool();
    ASSERT_TRUE(GoTo(App(), u"Ps 23:1"_s, 19, 23, 1)) << Describe(App().LastState()).toStdString();
    KeepShot(u"chapter-during-read-ahead"_s);
    std::printf("chapter moved while the read ahead ran: %s\n", movedWhileReading ? "yes" : "no (it had ended)");
    ASSERT_TRUE(App().WaitFor(u"all Bibles read ahead"_s, [](const QJsonObject& s) { return ReadAheadDone(s, 2); },
                              120000))
        << Describe(App().LastState()).toStdString();
    const int bibles = ReadAheadOf(App().LastState()).value(u"asked"_s).toInt();

    // The search over all: a row for each Bible with hits, in the order of
    // the Bibles (the first Bible's row opens on its books; closed, the
    // other Bibles' rows follow it).
    ASSERT_TRUE(Search(App(), view, u"love"_s, one)) << Describe(App().LastState()).toStdString();
    const int all = SearchView(App().LastState()).value(u"versesFound"_s).toInt();
    KeepShot(u"all-bibles"_s);
    EXPECT_GT(all, one);
    const QJsonObject top = SearchView(App().LastState()).value(u"rows"_s).toArray().first().toObject();
    const QJsonObject g = top.value(u"geometry"_s).toObject();
    Click(QRect(g.value(u"x"_s).toInt(), g.value(u"y"_s).toInt(), g.value(u"w"_s).toInt(), g.value(u"h"_s).toInt())
              .center());
    Key(u"Left"_s);
    ASSERT_TRUE(App().WaitFor(u"the Bible rows"_s, [](const QJsonObject& s) { return BibleRows(s).size() >= 2; }))
        << Describe(App().LastState()).toStdString();
    KeepShot(u"all-bibles-rows"_s);
    const QStringList rows = BibleRows(App().LastState());
    // The whole KJV is the first Bible; every Bible of the sample library
    // has the word, so each has its row, counted.
    EXPECT_TRUE(rows.first().startsWith(u"KJV_DUPLICATE_TITLE_ - 546 verses"_s)) << rows.first().toStdString();
    EXPECT_TRUE(rows.last().startsWith(u"WEB"_s)) << rows.last().toStdString();
    EXPECT_EQ(rows.size(), bibles);
    for (const QString& r : rows)
        std::printf("  %s\n", qPrintable(r));
}
