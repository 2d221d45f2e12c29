// Scenarios of what a reader writes survives: undo after a topic change, a failed store, typing followed by a kill, the kill loop.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.
//
// The module file is read here directly with SQLite, as another program
// reads it: what counts is what the file holds, not what the window shows.
// A store is made to fail by taking away the place of the module's
// rollback journal (a link into a folder that does not exist): SQLite then
// cannot begin a write, whoever runs the program (file permissions do not
// stop root), while the module stays readable.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <random>

#include <sqlite3.h>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The plain text the module file holds for the topic of that subject (the
// search text stored with it, UTF-16); a null string when the file cannot
// be read or the topic has no text.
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

// SQLite's own check of the whole file; opened for writing, so that a
// transaction a kill cut off is rolled back first, as the program does.
QString IntegrityOf(const QString& file)
{
    sqlite3* db = nullptr;
    QString out = u"cannot open"_s;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "pragma integrity_check", -1, &st, nullptr) == SQLITE_OK) {
            out.clear();
            while (sqlite3_step(st) == SQLITE_ROW)
                out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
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

QString ModuleFile(const QString& folder)
{
    return folder + u"/Books/mine.dct.qvm"_s;
}

// Writes to the module fail from now on: its journal cannot be made.
bool BlockWrites(const QString& file)
{
    return QFile::link(u"/nonexistent-quorvel-e2e/journal"_s, file + u"-journal"_s);
}

bool AllowWrites(const QString& file)
{
    return QFile::remove(file + u"-journal"_s);
}

QString ActiveModalText(const QJsonObject& s)
{
    return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
}

const QString kStoreError = u"An error occur while trying to update the content."_s;

QJsonObject Editing(const QJsonObject& s)
{
    return BookView(s).value(u"editing"_s).toObject();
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

testing::AssertionResult StartWithMyNotes(TProgram& app, const QString& folder)
{
    app.SetProgramFolder(folder);
    if (!StartAndWaitForAVerse(app))
        return testing::AssertionFailure() << "no verse";
    return MyNotesAfterTheStart(app);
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

// With the module's writes failing, types words into the note and answers
// the store's error that follows once the reader rests.
testing::AssertionResult TypeWhileStoresFail(TProgram& app, const QString& file, const QString& words)
{
    if (!BlockWrites(file))
        return testing::AssertionFailure() << "the module's writes could not be blocked";
    ClickIntoTheNote(app);
    Type(words);
    if (testing::AssertionResult r = app.WaitFor(u"the store's error at rest"_s, [](const QJsonObject& s) {
            return ActiveModalText(s).contains(kStoreError);
        }); !r)
        return r << Describe(app.LastState()).toStdString();
    KeepShot(u"keeping-fail-at-rest"_s);
    if (testing::AssertionResult r = AnswerBox(app, u"OK"_s); !r)
        return r;
    return app.WaitFor(u"the box gone"_s, [](const QJsonObject& s) { return ActiveModalText(s).isEmpty(); });
}

}  // namespace

// Regression: the reader kept its document from topic to topic and Ctrl+Z
// after a topic change took the drawn topic away, which the next move
// stored as an empty topic. Undo now stops at the topic as drawn.
TEST_F(E2eTest, UndoAfterAnotherTopicKeepsItsText)
{
    QString folder;
    ASSERT_TRUE(FreshFolderWithMyNotes(u"program-keeping-undo"_s, folder));
    ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(App().WaitFor(u"the second note"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"The second note."_s);
    }));
    ClickIntoTheNote(App());
    Key(u"ctrl+z"_s);
    Key(u"ctrl+z"_s);
    // A word typed after the undo shows that the keys were taken.
    Type(u" Zed"_s);
    ASSERT_TRUE(App().WaitFor(u"the word typed after the undo"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Zed"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"keeping-undo"_s);
    EXPECT_TRUE(BookView(App().LastState()).value(u"readerText"_s).toString().contains(u"The second note."_s))
        << BookView(App().LastState()).value(u"readerText"_s).toString().toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the first note again"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"The first note."_s);
    }));
    const QString stored = StoredText(ModuleFile(folder), u"Second"_s);
    EXPECT_TRUE(stored.contains(u"The second note."_s) && stored.contains(u"Zed"_s)) << stored.toStdString();
    EXPECT_EQ(StoredText(ModuleFile(folder), u"First"_s).trimmed(), u"The first note."_s);
    EXPECT_EQ(IntegrityOf(ModuleFile(folder)), u"ok"_s);
}

// A store that fails: the reader is told, stays on the topic with the typed
// words when another topic is clicked, and once the module can be written
// again Ctrl+S stores them.
TEST_F(E2eTest, FailedStoreKeepsTheReaderOnTheTopicWithItsWords)
{
    QString folder;
    ASSERT_TRUE(FreshFolderWithMyNotes(u"program-keeping-fail"_s, folder));
    const QString file = ModuleFile(folder);
    ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));

    // The store at rest fails: told once.
    ASSERT_TRUE(TypeWhileStoresFail(App(), file, u" Unsaved words"_s));

    // Another topic: told again, and the reader stays.
    ASSERT_TRUE(App().WaitFor(u"the tree"_s, [](const QJsonObject& s) { return !RowOf(BookView(s), u"Second"_s).isEmpty(); }));
    Click(At(RowOf(BookView(App().LastState()), u"Second"_s)));
    ASSERT_TRUE(App().WaitFor(u"the store's error again"_s, [](const QJsonObject& s) {
        return ActiveModalText(s).contains(kStoreError);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"keeping-fail-leaving"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the reader on its topic with the words"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return ActiveModalText(s).isEmpty() && v.value(u"subject"_s).toString() == u"First"_s &&
               v.value(u"readerText"_s).toString().contains(u"The first note. Unsaved words"_s) &&
               Editing(s).value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"keeping-fail-stayed"_s);
    EXPECT_EQ(Written(StoredText(file, u"First"_s), u"The first note."_s), QString());

    // Writable again: Ctrl+S stores the words.
    ASSERT_TRUE(AllowWrites(file));
    ClickIntoTheNote(App());
    Key(u"ctrl+s"_s);
    ASSERT_TRUE(App().WaitFor(u"the words stored"_s, [&](const QJsonObject& s) {
        return !Editing(s).value(u"modified"_s).toBool() && StoredText(file, u"First"_s).contains(u"Unsaved words"_s);
    })) << Describe(App().LastState()).toStdString() << StoredText(file, u"First"_s).toStdString();
    EXPECT_EQ(Written(StoredText(file, u"First"_s), u"The first note."_s), u" Unsaved words"_s);
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    KeepShot(u"keeping-fail-saved"_s);
}

// Words typed into a note are in the module file a moment after the reader
// stops typing: a kill then loses nothing.
TEST_F(E2eTest, TypedNoteSurvivesAKill)
{
    QString folder;
    ASSERT_TRUE(FreshFolderWithMyNotes(u"program-keeping-kill"_s, folder));
    const QString file = ModuleFile(folder);
    ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ClickIntoTheNote(App());
    Type(u" Kept after a kill"_s);
    ASSERT_TRUE(App().WaitFor(u"the words in the file"_s, [&](const QJsonObject&) {
        return StoredText(file, u"First"_s).contains(u"Kept after a kill"_s);
    })) << StoredText(file, u"First"_s).toStdString();
    KeepShot(u"keeping-kill-typed"_s);
    App().Kill();
    EXPECT_EQ(IntegrityOf(file), u"ok"_s);
    EXPECT_EQ(Written(StoredText(file, u"First"_s), u"The first note."_s), u" Kept after a kill"_s);

    ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the words after the restart"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"The first note. Kept after a kill"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"keeping-kill-restarted"_s);
}

// Kills at moments a seeded generator picks, while the reader types and
// the program stores: after each one the module file is sound and the
// topic holds the text stored last (the text before, or a newer one),
// never an empty or damaged one.
TEST_F(E2eTest, KillsWhileTypingNeverDamageTheModule)
{
    QString folder;
    ASSERT_TRUE(FreshFolderWithMyNotes(u"program-keeping-loop"_s, folder));
    const QString file = ModuleFile(folder);
    const QString start = u"The first note."_s;
    std::mt19937 random(20240611);
    const auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const QStringList words{u"grace"_s, u"light"_s, u"word"_s, u"faith"_s, u"hope"_s, u"peace"_s, u"truth"_s};

    // A first run that ends as a reader ends it keeps the book view in the
    // layout: every start after a kill opens with it.
    ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().Close());

    QString stored;  // what the file held after the last kill, after the first words
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
        if (BookView(App().LastState()).value(u"subject"_s).toString() != u"First"_s) {
            ASSERT_TRUE(ShowTopic(App(), u"First"_s));
        }
        ASSERT_TRUE(App().WaitFor(u"the note as stored"_s, [&](const QJsonObject& s) {
            return BookView(s).value(u"readerText"_s).toString().startsWith(start + stored);
        })) << Describe(App().LastState()).toStdString();
        ClickIntoTheNote(App());
        // Words, with pauses that may let a store begin, then a kill at a
        // random moment: while typing, while storing, or after.
        QString typed;
        const int chunks = pick(1, 3);
        for (int i = 0; i < chunks; ++i) {
            const QString chunk = u" "_s + words.at(pick(0, int(words.size()) - 1));
            Type(chunk);
            typed += chunk;
            QThread::msleep(pick(0, 2600));
        }
        App().Kill();
        for (const QFileInfo& f : QDir(folder + u"/Books"_s).entryInfoList({u"*.qvm"_s}, QDir::Files))
            ASSERT_EQ(IntegrityOf(f.absoluteFilePath()), u"ok"_s) << f.fileName().toStdString();
        const QString now = StoredText(file, u"First"_s);
        ASSERT_TRUE(now.startsWith(start)) << now.toStdString();
        const QString written = Written(now, start);
        EXPECT_TRUE(written.startsWith(stored) && (stored + typed).startsWith(written))
            << "before: \"" << stored.toStdString() << "\" typed: \"" << typed.toStdString() << "\" now: \""
            << written.toStdString() << "\"";
        stored = written;
    }
    KeepShot(u"keeping-kill-loop"_s);
}

// File > Exit while the changed topic cannot be stored: the reader is told
// and the program stays open with the words on screen; once the module can
// be written again, Exit stores them and ends.
TEST_F(E2eTest, ExitWithAStoreThatFailsKeepsTheProgramOpenWithTheWords)
{
    QString folder;
    ASSERT_TRUE(FreshFolderWithMyNotes(u"program-keeping-exit"_s, folder));
    const QString file = ModuleFile(folder);
    ASSERT_TRUE(StartWithMyNotes(App(), folder)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));

    ASSERT_TRUE(TypeWhileStoresFail(App(), file, u" Words at the exit"_s));

    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"cmdExit"_s));
    ASSERT_TRUE(App().WaitFor(u"the store's error at the exit"_s, [](const QJsonObject& s) {
        return ActiveModalText(s).contains(kStoreError);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the program open with the words"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return ActiveModalText(s).isEmpty() && v.value(u"subject"_s).toString() == u"First"_s &&
               v.value(u"readerText"_s).toString().contains(u"The first note. Words at the exit"_s) &&
               Editing(s).value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"keeping-exit-stayed"_s);
    EXPECT_TRUE(App().Running());

    ASSERT_TRUE(AllowWrites(file));
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(IntegrityOf(file), u"ok"_s);
    EXPECT_EQ(Written(StoredText(file, u"First"_s), u"The first note."_s), u" Words at the exit"_s);
}
