// Scenario of a note-taker's day: notes written with live spelling on, and
// the roads from a note to a page the view makes itself (no comment for a
// verse, "Please, select a topic", a plan's calendar) and back, which all
// swap the reader's document under the spelling. Every note is there after
// a restart.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QString Shown(TProgram& app)
{
    return QJsonDocument(BookView(app.LastState())).toJson(QJsonDocument::Compact).left(3000);
}

bool Underlined(const QJsonObject& view, const QString& word)
{
    for (const QJsonValue& m : view.value(u"spelling"_s).toObject().value(u"misspelt"_s).toArray())
        if (m.toObject().value(u"text"_s).toString() == word)
            return true;
    return false;
}

// The book view shows module's note holding text, spelled as it is written,
// with word underlined.
bool ShowsNote(const QJsonObject& state, const QString& module, const QString& text, const QString& word)
{
    const QJsonObject v = BookView(state);
    return v.value(u"module"_s).toString() == module && v.value(u"topic"_s).toInt() != 0 &&
           v.value(u"readerText"_s).toString().contains(text) &&
           v.value(u"spelling"_s).toObject().value(u"live"_s).toBool() && Underlined(v, word);
}

// The module of the first book view's tab whose text is text.
QString ModuleOfTab(const QJsonObject& state, const QString& text)
{
    for (const QJsonValue& t : BookView(state).value(u"tabs"_s).toArray())
        if (t.toObject().value(u"text"_s).toString().remove(u'&').trimmed() == text)
            return t.toObject().value(u"module"_s).toString();
    return {};
}

// The first link in sight in the book view whose text contains part.
QJsonObject LinkWith(const QJsonObject& view, const QString& part)
{
    for (const QJsonValue& l : view.value(u"links"_s).toArray())
        if (l.toObject().value(u"text"_s).toString().contains(part))
            return l.toObject();
    return {};
}

// A click into the book view's reader, then text typed at its end.
void TypeAtTheEnd(TProgram& app, const QString& text)
{
    const QJsonObject r = BookView(app.LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(r.value(u"x"_s).toInt() + r.value(u"w"_s).toInt() / 2,
                 r.value(u"y"_s).toInt() + r.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+End"_s);
    Type(text);
}

// A generated page stands for no topic: the topic box is empty and no node
// of the tree is selected.
bool NoTopicLooksCurrent(const QJsonObject& view)
{
    if (view.value(u"topic"_s).toInt() != 0 || !view.value(u"subject"_s).toString().isEmpty())
        return false;
    for (const QJsonValue& r : view.value(u"rows"_s).toArray())
        if (r.toObject().value(u"selected"_s).toBool())
            return false;
    return true;
}

// The day's readings come up at every start while the plan's session of
// today is not read; the reader closes them.
testing::AssertionResult CloseTodaysReading(TProgram& app)
{
    const QString window = u"frmDailyReading"_s;
    if (testing::AssertionResult r = app.WaitFor(u"the day's readings"_s, [&](const QJsonObject&) {
            return app.FindWidget(u"cmdClose"_s, window).valid();
        });
        !r)
        return r;
    if (testing::AssertionResult r = app.ClickWidget(u"cmdClose"_s, window); !r)
        return r;
    return app.WaitFor(u"the day's readings closed"_s,
                       [&](const QJsonObject&) { return !app.FindWidget(u"cmdClose"_s, window).valid(); });
}

// What the sanitizers say when they find a fault (a build with them writes
// it to the program's error output).
bool SanitizerReported(const QString& output)
{
    return output.contains(u"AddressSanitizer"_s) || output.contains(u"LeakSanitizer"_s) ||
           output.contains(u"runtime error:"_s);
}

}  // namespace

// With live spelling on (Debian's English dictionary), a reader writes a
// verse note on Gen 1:1 in "My Verse-notes", moves the Bible to Gen 1:3
// (the view makes the "no comments" page) and back; opens Nave's tab (the
// "select a topic" page) and reads AARON; writes a subject note in "My
// Subject-notes" and switches between the two note modules; makes a plan
// and opens its calendar. After a restart a module that came meanwhile is
// taken into the view and its first topic written in; both earlier notes
// are there, and after one more restart so is the last.
TEST_F(E2eTest, ReadersDayOfNotesAcrossGeneratedPagesKeepsEveryNote)
{
    if (!QFile::exists(u"/usr/share/hunspell/en_US.dic"_s))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-readersday"_s;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithTheSampleBooks(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        return BookViewPartsShown(BookView(s)) && BookView(s).value(u"tabs"_s).toArray().size() >= 4;
    })) << Describe(App().LastState()).toStdString();
    const QString verseNotes = ModuleOfTab(App().LastState(), u"My Verse-notes"_s);
    const QString subjectNotes = ModuleOfTab(App().LastState(), u"My Subject-notes"_s);
    ASSERT_FALSE(verseNotes.isEmpty() || subjectNotes.isEmpty()) << Shown(App()).toStdString();

    // A verse note on Gen 1:1, written on the page that offers it (the view
    // follows the Bible from its next verse on).
    ASSERT_TRUE(ClickBookTab(App(), u"My Verse-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the verse notes"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == verseNotes;
    })) << Shown(App()).toStdString();
    ASSERT_TRUE(GoTo(App(), u"Gen 1:2"_s, 1, 1, 2));
    ASSERT_TRUE(GoTo(App(), u"Gen 1:1"_s, 1, 1, 1));
    QJsonObject add;
    ASSERT_TRUE(App().WaitFor(u"the offer of a comment on Gen 1:1"_s, [&](const QJsonObject& s) {
        add = LinkWith(BookView(s), u"add comments now"_s);
        return BookView(s).value(u"module"_s).toString() == verseNotes && !add.isEmpty() &&
               NoTopicLooksCurrent(BookView(s));
    })) << Shown(App()).toStdString();
    KeepShot(u"verse-notes-offer"_s);
    Click(At(add));
    ASSERT_TRUE(App().WaitFor(u"the new note of Gen 1:1"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() != 0 && !v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool() &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Shown(App()).toStdString();
    TypeAtTheEnd(App(), u"Light on the frist day"_s);
    ASSERT_TRUE(App().WaitFor(u"the verse note spelled"_s, [&](const QJsonObject& s) {
        return ShowsNote(s, verseNotes, u"Light on the frist day"_s, u"frist"_s);
    })) << Shown(App()).toStdString();
    KeepShot(u"verse-note"_s);

    // Gen 1:3 has no note: the view's own page, which names no topic; Gen
    // 1:1 brings the note back, spelled.
    ASSERT_TRUE(GoTo(App(), u"Gen 1:3"_s, 1, 1, 3));
    ASSERT_TRUE(App().WaitFor(u"the no-comments page of Gen 1:3"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"readerText"_s).toString().contains(u"There are no comments for"_s) &&
               v.value(u"readerText"_s).toString().contains(u"1:3"_s) && NoTopicLooksCurrent(v);
    })) << Shown(App()).toStdString();
    KeepShot(u"no-comments-page"_s);
    ASSERT_TRUE(GoTo(App(), u"Gen 1:1"_s, 1, 1, 1));
    ASSERT_TRUE(App().WaitFor(u"the verse note again"_s, [&](const QJsonObject& s) {
        return ShowsNote(s, verseNotes, u"Light on the frist day"_s, u"frist"_s);
    })) << Shown(App()).toStdString();

    // Nave's tab: no topic for the verse, the page asks for one; AARON.
    ASSERT_TRUE(ClickBookTab(App(), u"Nave"_s)) << Shown(App()).toStdString();
    QJsonObject aaron;
    ASSERT_TRUE(App().WaitFor(u"Nave's topics"_s, [&](const QJsonObject& s) {
        aaron = RowOf(BookView(s), u"AARON"_s);
        return BookView(s).value(u"module"_s).toString() == u"Nave"_s && !aaron.isEmpty();
    })) << Shown(App()).toStdString();
    if (BookView(App().LastState()).value(u"topic"_s).toInt() == 0) {
        EXPECT_TRUE(NoTopicLooksCurrent(BookView(App().LastState()))) << Shown(App()).toStdString();
    }
    KeepShot(u"nave"_s);
    Click(At(aaron));
    ASSERT_TRUE(App().WaitFor(u"AARON read"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"subject"_s).toString() == u"AARON"_s && !v.value(u"readerText"_s).toString().trimmed().isEmpty();
    })) << Shown(App()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Verse-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the verse note after Nave"_s, [&](const QJsonObject& s) {
        return ShowsNote(s, verseNotes, u"Light on the frist day"_s, u"frist"_s);
    })) << Shown(App()).toStdString();

    // A subject note, then the two note modules in turn, twice.
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the subject notes offering a topic"_s, [&](const QJsonObject& s) {
        add = LinkWith(BookView(s), u"add a new topic"_s);
        return BookView(s).value(u"module"_s).toString() == subjectNotes && !add.isEmpty() &&
               NoTopicLooksCurrent(BookView(s));
    })) << Shown(App()).toStdString();
    Click(At(add));
    TWidget subject;
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject));
    Type(u"Psalms"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the new topic"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"subject"_s).toString() == u"Psalms"_s && s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Shown(App()).toStdString();
    TypeAtTheEnd(App(), u"Songs of praize"_s);
    ASSERT_TRUE(App().WaitFor(u"the subject note spelled"_s, [&](const QJsonObject& s) {
        return ShowsNote(s, subjectNotes, u"Songs of praize"_s, u"praize"_s);
    })) << Shown(App()).toStdString();
    KeepShot(u"subject-note"_s);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(ClickBookTab(App(), u"My Verse-notes"_s));
        ASSERT_TRUE(App().WaitFor(u"the verse note"_s, [&](const QJsonObject& s) {
            return ShowsNote(s, verseNotes, u"Light on the frist day"_s, u"frist"_s);
        })) << Shown(App()).toStdString();
        ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
        ASSERT_TRUE(App().WaitFor(u"the subject note"_s, [&](const QJsonObject& s) {
            return ShowsNote(s, subjectNotes, u"Songs of praize"_s, u"praize"_s);
        })) << Shown(App()).toStdString();
    }

    // A plan lands in the view; its calendar, then the subject note again.
    ASSERT_TRUE(MakeThreeDayPlanInTheWizard(App()));
    QJsonObject calendar;
    ASSERT_TRUE(App().WaitFor(u"the plan's views in the tree"_s, [&](const QJsonObject& s) {
        calendar = RowOf(BookView(s), u"Calendar View"_s);
        return !calendar.isEmpty() && s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Shown(App()).toStdString();
    Click(At(calendar));
    ASSERT_TRUE(App().WaitFor(u"the plan's calendar"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"subject"_s).toString() == u"Calendar View"_s &&
               v.value(u"readerText"_s).toString().count(QChar::ObjectReplacementCharacter) == 3;
    })) << Shown(App()).toStdString();
    KeepShot(u"plan-calendar"_s);
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the subject note after the calendar"_s, [&](const QJsonObject& s) {
        return ShowsNote(s, subjectNotes, u"Songs of praize"_s, u"praize"_s);
    })) << Shown(App()).toStdString();
    ASSERT_TRUE(App().Close());

    // A module of the reader's own comes while the program is closed.
    const QString entries = folder + u"/extra.txt"_s;
    QFile f(entries);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("$$$Grace\n<p>Favour not earned.</p>\n$$$Mercy\n<p>Kindness.</p>\n");
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE), {u"dictionary"_s, folder + u"/Books/extra.dct.qvm"_s, entries, u"id=extra"_s,
                                                u"user=1"_s, u"title=Extra words"_s, u"abbrev=Extra"_s});
    ASSERT_TRUE(tool.waitForFinished(Scaled(60000)) && tool.exitCode() == 0) << tool.readAll().toStdString();

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the question about the new module"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Extra words"_s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
    ASSERT_TRUE(App().WaitFor(u"the reader told which view took it"_s, [](const QJsonObject& s) {
        const QString told = s.value(u"main"_s).toObject().value(u"lastNewModuleText"_s).toString();
        return told.contains(u"Extra"_s) && s.value(u"activeModal"_s).toObject().value(u"text"_s).toString() == told;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the new module's tab"_s, [](const QJsonObject& s) {
        return !ModuleOfTab(s, u"Extra"_s).isEmpty() && BookViewPartsShown(BookView(s)) &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Shown(App()).toStdString();
    ASSERT_TRUE(CloseTodaysReading(App()));
    ASSERT_TRUE(ClickBookTab(App(), u"Extra"_s)) << Shown(App()).toStdString();
    QJsonObject grace;
    ASSERT_TRUE(App().WaitFor(u"the new module's topics"_s, [&](const QJsonObject& s) {
        grace = RowOf(BookView(s), u"Grace"_s);
        return BookView(s).value(u"module"_s).toString() == u"extra"_s && !grace.isEmpty();
    })) << Shown(App()).toStdString();
    Click(At(grace));
    ASSERT_TRUE(App().WaitFor(u"its first topic"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"subject"_s).toString() == u"Grace"_s;
    })) << Shown(App()).toStdString();
    TypeAtTheEnd(App(), u" Amazng grace"_s);
    ASSERT_TRUE(App().WaitFor(u"the new module's note spelled"_s, [](const QJsonObject& s) {
        return ShowsNote(s, u"extra"_s, u"Amazng grace"_s, u"Amazng"_s);
    })) << Shown(App()).toStdString();
    KeepShot(u"new-module-note"_s);

    // The first run's notes are there.
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the subject notes"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == subjectNotes && !RowOf(BookView(s), u"Psalms"_s).isEmpty();
    })) << Shown(App()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Psalms"_s));
    ASSERT_TRUE(App().WaitFor(u"the subject note kept"_s, [&](const QJsonObject& s) {
        return ShowsNote(s, subjectNotes, u"Songs of praize"_s, u"praize"_s);
    })) << Shown(App()).toStdString();
    ASSERT_TRUE(GoTo(App(), u"Gen 1:1"_s, 1, 1, 1));
    ASSERT_TRUE(ClickBookTab(App(), u"My Verse-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the verse note kept"_s, [&](const QJsonObject& s) {
        return ShowsNote(s, verseNotes, u"Light on the frist day"_s, u"frist"_s);
    })) << Shown(App()).toStdString();
    KeepShot(u"notes-kept"_s);
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"a book view again"_s, [](const QJsonObject& s) {
        return BookViewPartsShown(BookView(s)) && !ModuleOfTab(s, u"Extra"_s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(CloseTodaysReading(App()));
    ASSERT_TRUE(ClickBookTab(App(), u"Extra"_s));
    ASSERT_TRUE(App().WaitFor(u"the new module's topics"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == u"extra"_s && !RowOf(BookView(s), u"Grace"_s).isEmpty();
    })) << Shown(App()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Grace"_s));
    ASSERT_TRUE(App().WaitFor(u"the new module's note kept"_s, [](const QJsonObject& s) {
        return ShowsNote(s, u"extra"_s, u"Amazng grace"_s, u"Amazng"_s);
    })) << Shown(App()).toStdString();
    ASSERT_TRUE(App().Close());
    EXPECT_FALSE(SanitizerReported(App().Output())) << App().OutputTail(60).toStdString();
}
