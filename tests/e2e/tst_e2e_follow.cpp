// Scenarios of the commentary views that follow the Bible view: chapter
// moves in a quick row, a move within the entry shown, and a restart.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The book views of a state, in the channel's order.
QList<QJsonObject> BookViewsOf(const QJsonObject& state)
{
    QList<QJsonObject> out;
    for (const QJsonValue& v : state.value(u"bookViews"_s).toArray())
        out << v.toObject();
    return out;
}

QString Compact(const QJsonObject& state)
{
    QJsonObject small{{u"main"_s, state.value(u"main"_s)}};
    QJsonArray books;
    for (const QJsonObject& v : BookViewsOf(state))
        books.append(QJsonObject{{u"name"_s, v.value(u"name"_s)},
                                 {u"module"_s, v.value(u"module"_s)},
                                 {u"topic"_s, v.value(u"topic"_s)},
                                 {u"subject"_s, v.value(u"subject"_s)},
                                 {u"caption"_s, v.value(u"caption"_s)},
                                 {u"readerScroll"_s, v.value(u"readerScroll"_s)},
                                 {u"readerRevision"_s, v.value(u"readerRevision"_s)}});
    small.insert(u"bookViews"_s, books);
    return QString::fromUtf8(QJsonDocument(small).toJson(QJsonDocument::Compact)).left(3000);
}

// Both book views show the commentary's entry that holds the verse: the
// entry's subject names the chapter and verse where it starts, and the
// panel caption names the entry.
bool BothShowTheEntryAt(const QJsonObject& state, const QString& startsAt)
{
    const QList<QJsonObject> views = BookViewsOf(state);
    if (views.size() != 2 || state.value(u"main"_s).toObject().value(u"followPending"_s).toInt() != 0)
        return false;
    for (const QJsonObject& v : views) {
        const QString subject = v.value(u"subject"_s).toString();
        if (v.value(u"module"_s).toString() != u"MHCC"_s || !subject.contains(startsAt) ||
            !v.value(u"caption"_s).toString().contains(subject))
            return false;
    }
    return true;
}

}  // namespace

// A reader with the Bible view and two commentary views beside it moves on
// chapter by chapter with the toolbar, several clicks in a quick row: both
// views end on the entry of the last chapter and their captions name it.
// A move within that entry leaves the views' text as it was (nothing drawn
// anew) and in its place. After a restart the views come back on it.
TEST_F(E2eTest, CommentaryViewsFollowQuickChapterMovesToTheLastChapter)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
        TWidget below;
        ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
        Click(below.center());
        ASSERT_TRUE(App().WaitFor(u"book view with its tabs"_s, [i](const QJsonObject& s) {
            const QList<QJsonObject> views = BookViewsOf(s);
            return views.size() == i && views.last().value(u"tabs"_s).toArray().size() >= 2;
        })) << Compact(App().LastState()).toStdString();
    }
    for (const QJsonObject& v : BookViewsOf(App().LastState()))
        ASSERT_TRUE(ShowCommentaryIn(App(), v.value(u"name"_s).toString()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    ASSERT_TRUE(GoTo(App(), u"Genesis 1:1"_s, 1, 1, 1));
    ASSERT_TRUE(App().WaitFor(u"both views on Genesis 1:1"_s,
                              [](const QJsonObject& s) { return BothShowTheEntryAt(s, u"1:1"_s); }))
        << Compact(App().LastState()).toStdString();
    const int followsBefore = App().LastState().value(u"main"_s).toObject().value(u"followsRun"_s).toInt();

    // Four clicks on "next chapter" in a quick row, as a reader skims.
    const QString bible = ActiveViewName(App().LastState());
    TWidget next = App().FindWidget(u"cmdNextChapter"_s, bible);
    ASSERT_TRUE(next.valid()) << Compact(App().LastState()).toStdString();
    for (int i = 0; i < 4; ++i)
        Click(next.center());
    ASSERT_TRUE(App().WaitFor(u"the Bible at Genesis 5, both views on its first entry"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 1, 5, 1) && BothShowTheEntryAt(s, u"5:1"_s);
    })) << Compact(App().LastState()).toStdString();
    const QJsonObject atFive = App().LastState();
    // The views followed no more often than the Bible moved.
    const int follows = atFive.value(u"main"_s).toObject().value(u"followsRun"_s).toInt() - followsBefore;
    EXPECT_GE(follows, 1);
    EXPECT_LE(follows, 4);
    EXPECT_TRUE(atFive.value(u"main"_s).toObject().value(u"title"_s).toString().contains(u"5:1"_s))
        << Compact(atFive).toStdString();
    Shot(u"after-quick-chapter-moves"_s);

    // The next verse lies in the same entry: its text is not drawn again and
    // stays in its place.
    ASSERT_TRUE(App().ClickButtonOf(u"actBibleNextVerse"_s, bible));
    ASSERT_TRUE(App().WaitFor(u"the Bible at Genesis 5:2, followed"_s, [&](const QJsonObject& s) {
        return ShowsVerse(s, 1, 5, 2) && BothShowTheEntryAt(s, u"5:1"_s) &&
               s.value(u"main"_s).toObject().value(u"followsRun"_s).toInt() >
                   atFive.value(u"main"_s).toObject().value(u"followsRun"_s).toInt();
    })) << Compact(App().LastState()).toStdString();
    const QList<QJsonObject> before = BookViewsOf(atFive), after = BookViewsOf(App().LastState());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].value(u"topic"_s).toInt(), before[i].value(u"topic"_s).toInt());
        EXPECT_EQ(after[i].value(u"readerRevision"_s).toInt(), before[i].value(u"readerRevision"_s).toInt());
        EXPECT_LE(std::abs(after[i].value(u"readerScroll"_s).toInt() - before[i].value(u"readerScroll"_s).toInt()),
                  40);
    }
    Shot(u"within-the-entry"_s);

    // A restart brings both views back on the entry.
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"both views back on the entry of Genesis 5:1"_s, [](const QJsonObject& s) {
        return BothShowTheEntryAt(s, u"5:1"_s);
    })) << Compact(App().LastState()).toStdString();
    KeepShot(u"commentary-views-after-restart"_s);
}
