// Scenarios of formatting a published topic from the book formatting toolbar.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

const QString kNave = u"/Books/naves.dct.qvm"_s;

// Opens a book view below the Bible view and shows the module of the tab
// text in it, with at least two topics in its tree.
testing::AssertionResult OpenBookViewOn(TProgram& app, const QString& tab)
{
    if (!app.ClickButtonOf(u"actNewBookView"_s))
        return testing::AssertionFailure() << "no new book view button";
    TWidget below;
    if (!app.WaitForWidget(u"DockToPalette3"_s, below))
        return testing::AssertionFailure() << "no dock-to palette";
    Click(below.center());
    if (!app.WaitFor(u"a book view with tabs"_s, [](const QJsonObject& s) {
            return !BookView(s).value(u"tabs"_s).toArray().isEmpty() && BookViewPartsShown(BookView(s));
        }))
        return testing::AssertionFailure() << "no book view";
    if (testing::AssertionResult r = ClickBookTab(app, tab); !r)
        return r;
    return app.WaitFor(u"the module of the tab "_s + tab, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"Nave"_s && v.value(u"rows"_s).toArray().size() >= 2;
    });
}

QString RowText(const QJsonObject& view, int i)
{
    return view.value(u"rows"_s).toArray().at(i).toObject().value(u"text"_s).toString().trimmed();
}

QJsonArray BoldRuns(const QJsonObject& state)
{
    return BookView(state).value(u"editing"_s).toObject().value(u"bold"_s).toArray();
}

// The id of the topic of that subject in the module file (0 when none).
int TopicId(const QString& file, const QString& subject)
{
    return SqlValue(file, u"select id from topics where subject = '%1';"_s.arg(QString(subject).replace(u'\'', u"''"_s)))
        .toInt();
}

}  // namespace

// A reader formats a topic of a published dictionary: the first word made
// bold from the toolbar is there after moving to another topic and back and
// after a restart, stored as the reader's formatting with the published
// original kept once; "Remove user formatting..." from the reader's menu
// brings the published topic back.
TEST_F(E2eTest, PublishedTopicFormattedFromTheToolbarIsKeptUntilRemoved)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-published-format"_s;
    const QString why = MakeFolderWithTheSampleBooks(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString file = folder + kNave;
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenBookViewOn(App(), u"Nave"_s)) << Describe(App().LastState()).toStdString();
    const QString first = RowText(BookView(App().LastState()), 0);
    const QString second = RowText(BookView(App().LastState()), 1);
    ASSERT_TRUE(ShowTopic(App(), first)) << Describe(App().LastState()).toStdString();
    const int tid = TopicId(file, first);
    ASSERT_GT(tid, 0) << first.toStdString();
    const QString original = SqlValue(file, u"select hex(data) from content where topic_id = %1;"_s.arg(tid));
    ASSERT_FALSE(original.isEmpty());
    ASSERT_TRUE(BoldRuns(App().LastState()).isEmpty()) << "the sample topic has bold words already";

    // The first word selected, Bold from the toolbar.
    ASSERT_TRUE(App().WaitFor(u"the published topic editable, Bold offered"_s, [](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return !BookView(s).value(u"editing"_s).toObject().value(u"readOnly"_s).toBool() &&
               b.value(u"usable"_s).toArray().contains(u"rvActionFontBold2"_s);
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+Home"_s);
    Key(u"ctrl+shift+Right"_s);
    ASSERT_TRUE(App().ClickButtonOf(u"rvActionFontBold2"_s));
    ASSERT_TRUE(App().WaitFor(u"the first word bold"_s, [](const QJsonObject& s) {
        return !BoldRuns(s).isEmpty() && BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"published-bold"_s);

    // Another topic and back: stored.
    ASSERT_TRUE(ShowTopic(App(), second)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), first)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the bold word stored"_s, [&](const QJsonObject& s) {
        return !BoldRuns(s).isEmpty() && !BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // After a restart: still bold; the file holds the original once.
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(SqlValue(file, u"select count(*) from content_orig;"_s), u"1"_s);
    EXPECT_EQ(SqlValue(file, u"select hex(data) from content_orig where topic_id = %1;"_s.arg(tid)), original);
    EXPECT_NE(SqlValue(file, u"select hex(data) from content where topic_id = %1;"_s.arg(tid)), original);
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"a book view again"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == u"Nave"_s && BookView(s).value(u"rows"_s).toArray().size() >= 2;
    }) || OpenBookViewOn(App(), u"Nave"_s)) << Describe(App().LastState()).toStdString();
    if (BookView(App().LastState()).value(u"subject"_s).toString() != first) {
        ASSERT_TRUE(ShowTopic(App(), first)) << Describe(App().LastState()).toStdString();
    }
    ASSERT_TRUE(App().WaitFor(u"the bold word after a restart"_s, [&](const QJsonObject& s) {
        return !BoldRuns(s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"published-bold-after-restart"_s);

    // "Remove user formatting...", Yes: the published topic again.
    const QJsonObject r2 = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), QPoint(r2.value(u"x"_s).toInt() + r2.value(u"w"_s).toInt() / 2,
                                             r2.value(u"y"_s).toInt() + 20),
                               menu));
    const TWidget remove = EntryStarting(menu, u"Remove user formatting"_s);
    ASSERT_TRUE(remove.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    KeepShot(u"published-remove-menu"_s);
    Click(remove.center());
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
    ASSERT_TRUE(App().WaitFor(u"the published topic again"_s, [](const QJsonObject& s) {
        return BoldRuns(s).isEmpty() && s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"published-restored"_s);
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(SqlValue(file, u"select hex(data) from content where topic_id = %1;"_s.arg(tid)), original);
    EXPECT_EQ(SqlValue(file, u"select count(*) from content_orig;"_s), u"0"_s);
}

// A published module whose file is marked read-only (while the program
// runs: at its start the program clears that mark on its modules' files):
// its topic shows in a read-only reader, and the toolbar offers none of its
// formatting commands.
TEST_F(E2eTest, ReadOnlyModuleFileOffersNoFormatting)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-readonly-format"_s;
    const QString why = MakeFolderWithTheSampleBooks(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString file = folder + kNave;
    const QString before = SqlValue(file, u"select hex(data) from content order by topic_id limit 1;"_s);
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(OpenBookViewOn(App(), u"Nave"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), RowText(BookView(App().LastState()), 0))) << Describe(App().LastState()).toStdString();
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    ASSERT_TRUE(App().WaitFor(u"a read-only reader and no formatting commands"_s, [](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        const QJsonArray usable = b.value(u"usable"_s).toArray();
        return b.value(u"target"_s).toBool() && b.value(u"readOnly"_s).toBool() &&
               !usable.contains(u"rvActionFontBold2"_s) && !usable.contains(u"rvActionFontItalic2"_s) &&
               !usable.contains(u"rvActionAlignCenter2"_s) && !usable.contains(u"cmdFmtBackColorBKV"_s) &&
               !usable.contains(u"cmdFmtForeColorBKV"_s) && usable.contains(u"rvActionCopy2"_s);
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    // Ctrl+B there changes nothing either.
    Key(u"ctrl+Home"_s);
    Key(u"ctrl+shift+Right"_s);
    Key(u"ctrl+b"_s);
    ASSERT_TRUE(App().WaitFor(u"the topic as published"_s, [](const QJsonObject& s) {
        return BoldRuns(s).isEmpty() && !BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"readonly-module-toolbar"_s);
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(SqlValue(file, u"select hex(data) from content order by topic_id limit 1;"_s), before);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}
