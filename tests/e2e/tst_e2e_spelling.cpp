// Scenario of spell checking in a module of the reader's own: live spelling
// underlines a misspelt word, the spelling menu adds it to the custom word
// list, and the list's file holds it after the program closes.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The words live spelling underlines in the first book view, with their
// screen places.
QJsonArray SpellMisspelt(const QJsonObject& state)
{
    return BookView(state).value(u"spelling"_s).toObject().value(u"misspelt"_s).toArray();
}

QJsonObject SpellMark(const QJsonObject& state, const QString& word)
{
    for (const QJsonValue& m : SpellMisspelt(state))
        if (m.toObject().value(u"text"_s).toString() == word)
            return m.toObject();
    return {};
}

// The text of the first "customdct.txt" under home (UTF-16 little-endian),
// empty when there is none.
QString SpellCustomFileText(const QString& home, QString& path)
{
    QDirIterator it(home, {u"customdct.txt"_s}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    path = it.next();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder dec(QStringConverter::Utf16LE);
    return dec(f.readAll());
}


}  // namespace

// On the reader's dictionary "mine" with Debian's English dictionary: a
// word typed wrong into the topic "First" gets the wavy underline once the
// dictionaries are loaded; "Add to dictionary" from the reader's menu on it
// takes the underline away, and after File > Exit "customdct.txt" holds it
// in its UTF-16 form. A new topic's empty page is spelled as it is first
// written, and the spelling dialog changes the word there.
TEST_F(E2eTest, SpellingMarksAWordAndTheMenuAddsItToTheCustomList)
{
    if (!QFile::exists(u"/usr/share/hunspell/en_US.dic"_s))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-spelling"_s;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));

    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+End"_s);
    Key(u"Return"_s);
    Type(u"Some wrold here"_s);
    ASSERT_TRUE(App().WaitFor(u"the misspelt word underlined"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"spelling"_s).toObject().value(u"live"_s).toBool() &&
               !SpellMark(s, u"wrold"_s).isEmpty() && SpellMark(s, u"Some"_s).isEmpty() &&
               SpellMark(s, u"here"_s).isEmpty();
    })) << QJsonDocument(BookView(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"spelling-underlined"_s);

    const QPoint word = At(SpellMark(App().LastState(), u"wrold"_s));
    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), word, menu));
    const TWidget add = EntryStarting(menu, u"Add to dictionary"_s);
    ASSERT_TRUE(add.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    EXPECT_TRUE(EntryStarting(menu, u"world"_s).valid()) << "a suggestion";
    KeepShot(u"spelling-menu"_s);
    Click(add.center());
    ASSERT_TRUE(App().WaitFor(u"the underline gone"_s, [](const QJsonObject& s) {
        return SpellMark(s, u"wrold"_s).isEmpty() && s.value(u"activePopup"_s).toObject().isEmpty();
    })) << QJsonDocument(BookView(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"spelling-added"_s);

    ASSERT_TRUE(BookEditMenu(App(), u"New topic..."_s));
    TWidget subject;
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject));
    Type(u"Fresh"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the new topic shown"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"subject"_s).toString() == u"Fresh"_s;
    })) << Describe(App().LastState()).toStdString();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+End"_s);
    Type(u" A teh note"_s);
    ASSERT_TRUE(App().WaitFor(u"the new topic's misspelt word underlined"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"spelling"_s).toObject().value(u"live"_s).toBool() &&
               !SpellMark(s, u"teh"_s).isEmpty() && SpellMark(s, u"note"_s).isEmpty();
    })) << QJsonDocument(BookView(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"spelling-new-topic"_s);

    // "Spelling..." from the reader's menu shows the word in its sentence;
    // Change puts the first suggestion in its place.
    ASSERT_TRUE(OpenReaderMenu(App(), At(SpellMark(App().LastState(), u"teh"_s)), menu));
    const TWidget spelling = EntryStarting(menu, u"Spelling..."_s);
    ASSERT_TRUE(spelling.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(spelling.center());
    TWidget change;
    ASSERT_TRUE(App().WaitForWidget(u"frmSpelling/btnChange"_s, change));
    KeepShot(u"spelling-dialog"_s);
    Click(change.center());
    TWidget close;
    ASSERT_TRUE(App().WaitForWidget(u"frmSpelling/btnClose"_s, close));
    Click(close.center());
    ASSERT_TRUE(App().WaitFor(u"the word changed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"A the note"_s) && SpellMark(s, u"teh"_s).isEmpty();
    })) << QJsonDocument(BookView(App().LastState())).toJson(QJsonDocument::Compact).toStdString();

    ASSERT_TRUE(App().Close());
    QString path;
    const QString text = SpellCustomFileText(App().Home(), path);
    EXPECT_TRUE(text.split(u"\r\n"_s).contains(u"wrold"_s)) << path.toStdString() << " holds: " << text.toStdString();
}

// Regression: a word added to a custom word list whose file cannot be read
// was kept until the end of the run and then dropped, with a line in the
// trace only. "Add to dictionary" now tells the reader, with the file and
// the reason; the word counts for the session and the file stays as it was.
TEST_F(E2eTest, AWordForAnUnreadableWordListIsToldWithTheFileAndTheReason)
{
    if (!QFile::exists(u"/usr/share/hunspell/en_US.dic"_s))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-spelling-unreadable"_s;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    // A word list in another program's form (UTF-8 lines, of even length, so
    // only its line ends tell it from UTF-16): not one to read.
    const QString custom = App().Home() + u"/data/Quorvel/customdct.txt"_s;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(custom).absolutePath()));
    const QByteArray words = "Abram\nSelah\n";
    {
        QFile f(custom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(words);
    }
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+End"_s);
    Key(u"Return"_s);
    Type(u"Some wrold here"_s);
    ASSERT_TRUE(App().WaitFor(u"the misspelt word underlined"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"spelling"_s).toObject().value(u"live"_s).toBool() && !SpellMark(s, u"wrold"_s).isEmpty();
    })) << QJsonDocument(BookView(App().LastState())).toJson(QJsonDocument::Compact).toStdString();

    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), At(SpellMark(App().LastState(), u"wrold"_s)), menu));
    const TWidget add = EntryStarting(menu, u"Add to dictionary"_s);
    ASSERT_TRUE(add.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(add.center());
    QString told;
    ASSERT_TRUE(App().WaitFor(u"the message naming the file and the reason"_s, [&](const QJsonObject&) {
        const QJsonArray widgets = App().Widgets();
        for (const TWidget& w : WidgetsOfWindow(widgets, WindowOfClass(widgets, u"QMessageBox"_s)))
            if (w.info.value(u"text"_s).toString().contains(u"customdct.txt"_s))
                told = w.info.value(u"text"_s).toString();
        return !told.isEmpty();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(told.contains(u"wrold"_s)) << told.toStdString();
    EXPECT_TRUE(told.contains(u"UTF-16"_s)) << told.toStdString();
    KeepShot(u"wordlist-unreadable"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the underline gone, no message"_s, [](const QJsonObject& s) {
        return SpellMark(s, u"wrold"_s).isEmpty() && s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    QFile f(custom);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), words);
}
