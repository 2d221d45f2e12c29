// Scenario of a reader who moves about while another program holds the
// module file: another topic chosen, the note stored by Ctrl+S, the view
// closed, and all of it again once the file is free.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.
//
// The other program is this test: it holds "begin exclusive" on the
// module file with SQLite, as a second program writing the file would.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <sqlite3.h>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QString Modal(const QJsonObject& s)
{
    return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
}

QString Reader(const QJsonObject& s)
{
    return BookView(s).value(u"readerText"_s).toString();
}

bool Modified(const QJsonObject& s)
{
    return BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool();
}

QPoint MiddleOfTheReader(TProgram& app)
{
    const QJsonObject r = BookView(app.LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    return {r.value(u"x"_s).toInt() + r.value(u"w"_s).toInt() / 2, r.value(u"y"_s).toInt() + r.value(u"h"_s).toInt() / 2};
}

}  // namespace

// Regression: with the module file held by another program, the next
// topic chosen froze the window for 10 s and then called the topic
// damaged; choosing it again once the file was free showed the same note.
// Now the reader is told at once that the file is in use, and the topic
// comes when chosen again. A note with unstored words keeps them through
// Ctrl+S and a close of its view, and they reach the file once it is free.
TEST_F(E2eTest, MovingAboutWhileAnotherProgramHoldsTheFileLosesNothing)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-locked-moves"_s;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString file = folder + u"/Books/mine.dct.qvm"_s;
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));

    // Another topic while the file is held: told, not called damaged.
    {
        TOtherProgramsLock held(file);
        ASSERT_TRUE(held.Held());
        Click(At(RowOf(BookView(App().LastState()), u"Second"_s)));
        ASSERT_TRUE(App().WaitFor(u"the reader told the file is in use"_s, [](const QJsonObject& s) {
            return Reader(s).contains(u"in use by another program"_s);
        }, 5000)) << Describe(App().LastState()).toStdString();
        EXPECT_FALSE(Reader(App().LastState()).contains(u"damaged"_s));
        KeepShot(u"lockedread-note"_s);
    }
    Click(At(RowOf(BookView(App().LastState()), u"Second"_s)));
    ASSERT_TRUE(App().WaitFor(u"the second topic once the file is free"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"subject"_s).toString() == u"Second"_s &&
               Reader(s).contains(u"The second note."_s);
    })) << Describe(App().LastState()).toStdString();

    // Words typed while the file is held; Ctrl+S and a close of the view
    // say why they cannot be stored, and the view stays with them.
    TOtherProgramsLock held(file);
    ASSERT_TRUE(held.Held());
    Click(MiddleOfTheReader(App()));
    Key(u"ctrl+End"_s);
    const QString words = u" Written while held"_s;
    Type(words);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [&](const QJsonObject& s) {
        return Reader(s).contains(words.trimmed()) && Modified(s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"ctrl+s"_s);
    ASSERT_TRUE(App().WaitFor(u"the reason at Ctrl+S"_s, [](const QJsonObject& s) {
        return Modal(s).contains(u"in use by another program"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"lockedread-ctrl-s"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), MiddleOfTheReader(App()), menu));
    const TWidget close = EntryStarting(menu, u"Close"_s);
    ASSERT_TRUE(close.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(close.center());
    ASSERT_TRUE(App().WaitFor(u"the reason at the close"_s, [](const QJsonObject& s) {
        return Modal(s).contains(u"in use by another program"_s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the view open with the words"_s, [&](const QJsonObject& s) {
        return Modal(s).isEmpty() && BookViewPartsShown(BookView(s)) &&
               Reader(s).contains(words.trimmed()) && Modified(s);
    })) << Describe(App().LastState()).toStdString();

    held.Release();
    ASSERT_TRUE(App().WaitFor(u"the words in the file"_s, [&](const QJsonObject& s) {
        return !Modified(s) && SqlValue(file, u"select count(*) from content_search s join topics t on "
                                             u"t.id = s.topic_id where t.subject = 'Second'"_s) == u"1"_s;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"lockedread-stored"_s);
    ASSERT_TRUE(App().Close());
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the notes after a restart"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == u"mine"_s && !RowOf(BookView(s), u"Second"_s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    if (BookView(App().LastState()).value(u"subject"_s).toString() != u"Second"_s) {
        ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    }
    ASSERT_TRUE(App().WaitFor(u"the words after a restart"_s, [&](const QJsonObject& s) {
        return Reader(s).contains(words.trimmed());
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().Close());
}
