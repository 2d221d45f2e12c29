// Scenario of one note open in two book views, written in both.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QJsonObject ViewAt(const QJsonObject& s, int i)
{
    return s.value(u"bookViews"_s).toArray().at(i).toObject();
}

QPoint ReaderMiddle(const QJsonObject& view)
{
    const QJsonObject r = view.value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    return {r.value(u"x"_s).toInt() + r.value(u"w"_s).toInt() / 2, r.value(u"y"_s).toInt() + r.value(u"h"_s).toInt() / 2};
}

bool ShowsFirst(const QJsonObject& v)
{
    return v.value(u"module"_s).toString() == u"mine"_s && v.value(u"subject"_s).toString() == u"First"_s;
}

bool Stored(const QJsonObject& v, const QString& words)
{
    return v.value(u"readerText"_s).toString().contains(words) &&
           !v.value(u"editing"_s).toObject().value(u"modified"_s).toBool();
}

}  // namespace

// Regression: words stored from one view were written over by the other
// view of the same note, which still held the note as it was before: the
// second view's store wrote its old text with its own words, and the
// first view's words were gone from the file.
TEST_F(E2eTest, OneNoteWrittenInTwoViewsKeepsTheWordsOfBoth)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-two-views"_s;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString file = folder + u"/Books/mine.dct.qvm"_s;
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"two book views with the notes"_s, [](const QJsonObject& s) {
        return s.value(u"bookViews"_s).toArray().size() == 2 && !RowOf(ViewAt(s, 0), u"First"_s).isEmpty() &&
               !RowOf(ViewAt(s, 1), u"First"_s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    for (int i = 0; i < 2; ++i) {
        Click(At(RowOf(ViewAt(App().LastState(), i), u"First"_s)));
        ASSERT_TRUE(App().WaitFor(u"the first note in the view"_s, [i](const QJsonObject& s) {
            return ShowsFirst(ViewAt(s, i));
        })) << Describe(App().LastState()).toStdString();
    }
    const QStringList words{u" Apples from one"_s, u" Pears from two"_s};
    for (int i = 0; i < 2; ++i) {
        Click(ReaderMiddle(ViewAt(App().LastState(), i)));
        Key(u"ctrl+End"_s);
        Type(words[i]);
        ASSERT_TRUE(App().WaitFor(u"the words stored"_s, [&](const QJsonObject& s) {
            return Stored(ViewAt(s, i), words[i].trimmed());
        })) << Describe(App().LastState()).toStdString();
    }
    KeepShot(u"twoviews-written"_s);
    const QString stored = SqlValue(file, u"select s.data from content_search s join topics t on t.id = s.topic_id "
                                          u"where t.subject = 'First'"_s);
    ASSERT_TRUE(App().Close());
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the note after a restart"_s, [&](const QJsonObject& s) {
        for (int i = 0; i < s.value(u"bookViews"_s).toArray().size(); ++i)
            if (ShowsFirst(ViewAt(s, i)))
                return true;
        return false;
    })) << Describe(App().LastState()).toStdString();
    int shown = 0;
    for (; !ShowsFirst(ViewAt(App().LastState(), shown)); ++shown) {
    }
    const QString text = ViewAt(App().LastState(), shown).value(u"readerText"_s).toString();
    EXPECT_TRUE(text.contains(words[0].trimmed()) && text.contains(words[1].trimmed())) << text.toStdString();
    ASSERT_TRUE(App().Close());
}
