// Scenarios of a note written while the module file is not the program's
// alone: another program holds it locked while the reader types, and
// steady typing that ends in a kill.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.
//
// The other program is this test: it opens the module file with SQLite and
// holds "begin exclusive" on it, as a second program writing the file
// would. The window's answers are timed through the inspection channel's
// ping, which the window's own thread answers between the reader's keys.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <sqlite3.h>


using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The longest the window may leave a ping unanswered while the reader
// types against a locked file: far below the ten seconds the program's own
// connection would wait for the lock, were a store on the window's thread
// to sit it out; far above what a loaded machine, where an answer also
// waits for a core, adds to an answer (stretched like every wait).
const int kLongestSilenceMs = Scaled(1000);

QString ModuleFile(const QString& folder)
{
    return folder + u"/Books/mine.dct.qvm"_s;
}

// The plain text the module file holds for the topic of that subject (the
// search text stored with it); a null string when the file cannot be read
// or the topic has no text.
QString StoredText(const QString& file, const QString& subject)
{
    sqlite3* db = nullptr;
    QString out;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        const char* sql = "select s.data from content_search s join topics t on t.id = s.topic_id where t.subject = ?";
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            const QByteArray s = subject.toUtf8();
            sqlite3_bind_text(st, 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_bytes(st, 0) > 0)
                out = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_blob(st, 0)),
                                         sqlite3_column_bytes(st, 0) / 2);
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return out;
}

// The text after the module's own first words, without the line end the
// search text closes with.
QString Written(const QString& stored, const QString& start)
{
    const qsizetype at = stored.indexOf(start);
    if (at < 0)
        return stored;
    QString s = stored.mid(at + start.size());
    while (!s.isEmpty() && (s.back() == u'\n' || s.back() == u'\r' || s.back() == QChar(0x2029)))
        s.chop(1);
    return s;
}

QJsonObject Editing(const QJsonObject& s)
{
    return BookView(s).value(u"editing"_s).toObject();
}

QString ActiveModalText(const QJsonObject& s)
{
    return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
}

// A program folder of the test's own (name) with the reader's dictionary
// "mine" (topics First and Second), made afresh.
testing::AssertionResult FreshFolderWithMyNotes(const QString& name, QString& folder)
{
    folder = QFileInfo(ProgramFolder()).absolutePath() + u"/"_s + name;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithAUserDictionary(folder);
    if (!why.isEmpty())
        return testing::AssertionFailure() << why.toStdString();
    return testing::AssertionSuccess();
}

testing::AssertionResult StartWithMyNotes(TProgram& app, const QString& folder)
{
    app.SetProgramFolder(folder);
    if (!StartAndWaitForAVerse(app))
        return testing::AssertionFailure() << "no verse";
    return MyNotesAfterTheStart(app);
}

// Clicks into the middle of the book view's reader and puts the caret at
// the end of the topic.
void ClickIntoTheNote(TProgram& app)
{
    const QJsonObject reader = BookView(app.LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+End"_s);
}

}  // namespace

// Regression: with another program holding the module file, every store of
// the note - the one at rest among them - froze the window for 10 s, and
// then a message box came up in the middle of the typing and took the next
// keys. Now the window answers all along, the reader is told in the status
// bar, no box comes, Exit keeps the program open with the words, and once
// the other program lets go the words are in the file without the reader
// doing anything.
TEST_F(E2eTest, TypingWhileAnotherProgramHoldsTheFileKeepsTheWindowAnswering)
{
    QString folder;
    ASSERT_TRUE(FreshFolderWithMyNotes(u"program-locked-typing"_s, folder));
    const QString file = ModuleFile(folder);
    ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ClickIntoTheNote(App());

    TOtherProgramsLock lock(file);
    ASSERT_TRUE(lock.Held());
    // Ten seconds of typing, long enough for the stores that come while
    // typing goes on and for their retries; the keys come from another
    // process while this one times the window's answers.
    const QString words = u" Typed while the file was locked by another program, word after word, on and on,"
                          u" and still more words to keep the typing going for a while, longer than the"
                          u" program lets a change wait before it stores it."_s;
    QProcess typing;
    typing.start(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"60"_s, words});
    ASSERT_TRUE(typing.waitForStarted(Scaled(kWaitMs)));
    // The window's answers are timed until the typing is over and a store
    // has met the lock (the notice shows it).
    const auto told = [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"statusMain"_s).toString().contains(u"in use by another program"_s);
    };
    qint64 longest = 0;
    int pings = 0;
    bool typed = false;
    for (bool notice = false; !typed || !notice;) {
        QElapsedTimer answer;
        answer.start();
        ASSERT_FALSE(App().Query({{u"q"_s, u"ping"_s}}).isEmpty()) << "the window did not answer";
        longest = std::max(longest, answer.elapsed());
        if (++pings % 20 == 0)
            notice = told(App().State());
        typed = typed || typing.waitForFinished(1);
        ASSERT_LT(pings, 100000) << "no store met the lock";
    }
    ASSERT_EQ(typing.exitCode(), 0) << typing.readAllStandardError().toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms (" << pings
                                          << " pings)";
    RecordProperty("longestUnansweredMs", int(longest));

    // Every key reached the note; the store at rest was tried, and the
    // reader was told quietly.
    ASSERT_TRUE(App().WaitFor(u"the words in the note, the notice in the status bar"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"The first note."_s + words) && told(s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"lockedstore-typing"_s);
    EXPECT_TRUE(ActiveModalText(App().LastState()).isEmpty()) << ActiveModalText(App().LastState()).toStdString();
    EXPECT_TRUE(Editing(App().LastState()).value(u"modified"_s).toBool());

    // File > Exit while the file stays locked: the program waits a while,
    // says why it cannot store, and stays open with the words.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"cmdExit"_s));
    ASSERT_TRUE(App().WaitFor(u"the reason at the exit"_s, [](const QJsonObject& s) {
        return ActiveModalText(s).contains(u"in use by another program"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"lockedstore-exit"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the program open with the words"_s, [&](const QJsonObject& s) {
        return ActiveModalText(s).isEmpty() &&
               BookView(s).value(u"readerText"_s).toString().contains(u"The first note."_s + words) &&
               Editing(s).value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(App().Running());

    lock.Release();
    ASSERT_TRUE(App().WaitFor(u"the words in the file"_s, [&](const QJsonObject& s) {
        return !Editing(s).value(u"modified"_s).toBool() &&
               Written(StoredText(file, u"First"_s), u"The first note."_s) == words;
    })) << Describe(App().LastState()).toStdString() << StoredText(file, u"First"_s).toStdString();
    EXPECT_FALSE(App().LastState().value(u"main"_s).toObject().value(u"statusMain"_s).toString().contains(
        u"in use by another program"_s));
    EXPECT_TRUE(ActiveModalText(App().LastState()).isEmpty());
    KeepShot(u"lockedstore-stored"_s);
}

// Regression: every key press started the wait for rest again, so a reader
// typing a word every second or so had nothing in the file after half a
// minute, and a kill lost it all. Typing steadily, then killed: all but the
// last few seconds' words are in the file, round after round.
TEST_F(E2eTest, SteadyTypingEndedByAKillKeepsAllButTheLastSeconds)
{
    QString folder;
    ASSERT_TRUE(FreshFolderWithMyNotes(u"program-locked-killloop"_s, folder));
    const QString file = ModuleFile(folder);
    const QString start = u"The first note."_s;
    // What the store's limit lets go at most (five seconds after the first
    // change not stored), with room for the store to run on a loaded
    // machine.
    const qint64 kMayLoseMs = 5000 + Scaled(2500);

    // A first run that ends as a reader ends it keeps the book view in the
    // layout: every start after a kill opens with it.
    ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().Close());

    QString stored;  // the words the file holds after the first note
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
        if (BookView(App().LastState()).value(u"subject"_s).toString() != u"First"_s) {
            ASSERT_TRUE(ShowTopic(App(), u"First"_s));
        }
        ASSERT_TRUE(App().WaitFor(u"the note as stored"_s, [&](const QJsonObject& s) {
            return BookView(s).value(u"readerText"_s).toString().startsWith(start + stored);
        })) << Describe(App().LastState()).toStdString();
        ClickIntoTheNote(App());

        // Thirty words, the next a second after the program showed the
        // last one (the reader's pace, no rest long enough for a store at
        // rest); when each was in the note. The times are read when the
        // state shows the word and the kill's before the kill, so a loaded
        // machine that is late with either asks for fewer words, never for
        // words the program may not have had long enough.
        QString typed;
        QList<std::pair<qint64, qsizetype>> received;  // time in the note, length of typed by then
        QElapsedTimer clock;
        clock.start();
        for (int word = 0; word < 30; ++word) {
            if (word > 0)
                QThread::msleep(1000);  // the reader's pace
            const QString w = u" w%1r%2"_s.arg(word).arg(round);
            Type(w);
            typed += w;
            ASSERT_TRUE(App().WaitFor(u"the word in the note"_s, [&](const QJsonObject& s) {
                return BookView(s).value(u"readerText"_s).toString().contains(start + stored + typed);
            })) << Describe(App().LastState()).toStdString();
            received.append({clock.elapsed(), typed.size()});
        }
        const qint64 killedAt = clock.elapsed();
        App().Kill();
        qsizetype mustHave = 0;
        for (const auto& [at, length] : received)
            if (killedAt - at > kMayLoseMs)
                mustHave = length;

        const QString now = StoredText(file, u"First"_s);
        ASSERT_TRUE(now.startsWith(start)) << now.toStdString();
        const QString written = Written(now, start);
        ASSERT_TRUE(written.startsWith(stored)) << written.toStdString();
        const QString thisRound = written.mid(stored.size());
        EXPECT_TRUE(typed.startsWith(thisRound)) << "typed: \"" << typed.toStdString() << "\" stored: \""
                                                 << thisRound.toStdString() << "\"";
        EXPECT_GE(thisRound.size(), mustHave) << "typed: \"" << typed.toStdString() << "\" stored: \""
                                              << thisRound.toStdString() << "\"";
        stored = written;
    }
    KeepShot(u"lockedstore-killloop"_s);
}

// Regression: with another program holding the module file, one note open
// in two book views took words in both; each view kept its own and tried
// again, the last store won, and the other view's words were gone, though
// the box had said they would be stored. And the box itself stored nothing
// until OK: a kill while it was up lost the words. Now the view written in
// first holds the note: the other is read-only and says why; the words are
// stored while the box is still up, the moment the file is free; and they
// outlive a kill and a restart.
TEST_F(E2eTest, OneNoteInTwoViewsAgainstALockKeepsEveryWordAndTheBoxDoesNotHoldThem)
{
    QString folder;
    ASSERT_TRUE(FreshFolderWithMyNotes(u"program-locked-twoviews"_s, folder));
    const QString file = ModuleFile(folder);
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    const auto views = [](const QJsonObject& s) { return s.value(u"bookViews"_s).toArray(); };
    ASSERT_TRUE(App().WaitFor(u"two book views with the notes"_s, [&](const QJsonObject& s) {
        return views(s).size() == 2 && !RowOf(views(s).at(0).toObject(), u"First"_s).isEmpty() &&
               !RowOf(views(s).at(1).toObject(), u"First"_s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    QStringList names;
    for (int i = 0; i < 2; ++i) {
        names.append(views(App().LastState()).at(i).toObject().value(u"name"_s).toString());
        Click(At(RowOf(views(App().LastState()).at(i).toObject(), u"First"_s)));
        ASSERT_TRUE(App().WaitFor(u"the first note in the view"_s, [&](const QJsonObject& s) {
            return BookViewNamed(s, names[i]).value(u"subject"_s).toString() == u"First"_s;
        })) << Describe(App().LastState()).toStdString();
    }

    TOtherProgramsLock lock(file);
    ASSERT_TRUE(lock.Held());
    const QString words = u" Apples written in the first view."_s;
    FollowBookView(names[0]);
    ASSERT_TRUE(ClickIntoTheBookReader(App()));
    Key(u"ctrl+End"_s);
    Type(words);
    ASSERT_TRUE(App().WaitFor(u"the words in the first view"_s, [&](const QJsonObject& s) {
        return BookViewNamed(s, names[0]).value(u"readerText"_s).toString().contains(words);
    })) << Describe(App().LastState()).toStdString();
    // The second view: read-only, and it says why.
    FollowBookView(names[1]);
    ASSERT_TRUE(App().WaitFor(u"the second view read-only with its note"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookViewNamed(s, names[1]);
        return v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool() &&
               v.value(u"topicBar"_s).toString().contains(u"another view"_s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickIntoTheBookReader(App()));
    Key(u"ctrl+End"_s);
    Type(u" Pears"_s);
    KeepShot(u"lockedstore-twoviews-held"_s);

    // Exit: the box says the file is in use; while it is up, the other
    // program lets go, and the words reach the file with the box still up.
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"cmdExit"_s));
    ASSERT_TRUE(App().WaitFor(u"the reason at the exit"_s, [](const QJsonObject& s) {
        return ActiveModalText(s).contains(u"in use by another program"_s);
    })) << Describe(App().LastState()).toStdString();
    lock.Release();
    ASSERT_TRUE(App().WaitFor(u"the words in the file, the box still up"_s, [&](const QJsonObject& s) {
        return Written(StoredText(file, u"First"_s), u"The first note."_s) == words &&
               ActiveModalText(s).contains(u"in use by another program"_s);
    })) << Describe(App().LastState()).toStdString() << StoredText(file, u"First"_s).toStdString();
    KeepShot(u"lockedstore-twoviews-box"_s);
    EXPECT_FALSE(BookViewNamed(App().LastState(), names[1]).value(u"readerText"_s).toString().contains(u"Pears"_s));

    // A kill with the box up, a restart: the words are there.
    App().Kill();
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(MyNotesAfterTheStart(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the words after the restart"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"The first note."_s + words);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"lockedstore-twoviews-restart"_s);
}
