// Scenario of the format painter in a topic of the reader's own module.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QJsonObject PainterOf(const QJsonObject& state)
{
    return BookFormattingOf(state).value(u"painter"_s).toObject();
}

// The word of the reader the painter reports (empty when none).
QJsonObject PainterWord(const QJsonObject& state, const QString& text)
{
    for (const QJsonValue& w : PainterOf(state).value(u"words"_s).toArray())
        if (w.toObject().value(u"text"_s).toString() == text)
            return w.toObject();
    return {};
}

// The word is bold and red, or plain (neither).
bool PainterWordLooks(const QJsonObject& state, const QString& text, bool boldRed)
{
    const QJsonObject w = PainterWord(state, text);
    if (w.isEmpty())
        return false;
    const bool bold = w.value(u"bold"_s).toBool();
    const bool red = w.value(u"color"_s).toString() == u"#ff0000"_s;
    return boldRed ? bold && red : !bold && !red;
}

std::string PainterDump(TProgram& app)
{
    return QJsonDocument(PainterOf(app.LastState())).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

// A reader makes one word of a topic of their own bold and red, switches
// the format painter on with Ctrl+Alt+F and double-clicks two other words
// in turn: both take the look and the painter stays on. Ctrl+Z takes back
// only the last one; Esc ends painting and the toolbar's painter button is
// no longer pressed.
TEST_F(E2eTest, FormatPainterPaintsWordsUntilEscAndUndoesOneAtATime)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-painter"_s;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the topic editable"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"editing"_s).toObject().value(u"readOnly"_s).toBool() &&
               BookFormattingOf(s).value(u"target"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // The reader's own words; the first made bold and red from the toolbar.
    const QRect reader = RectOf(BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject());
    Click(QPoint(reader.center().x(), reader.top() + 20));
    Key(u"ctrl+a"_s);
    Type(u"Grace and peace to you from God"_s);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().trimmed() == u"Grace and peace to you from God"_s &&
               BookFormattingOf(s).value(u"usable"_s).toArray().contains(u"rvActionFormatPainter"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"ctrl+Home"_s);
    Key(u"ctrl+shift+Right"_s);
    ASSERT_TRUE(App().ClickButtonOf(u"rvActionFontBold2"_s));
    TWidget color;
    ASSERT_TRUE(App().WaitForWidget(u"cmdFmtForeColorBKV"_s, color));
    Click(QPoint(color.rect().left() + 8, color.rect().center().y()));
    ASSERT_TRUE(App().WaitFor(u"\"Grace\" bold and red"_s, [](const QJsonObject& s) {
        return PainterWordLooks(s, u"Grace"_s, true) && PainterWordLooks(s, u"peace"_s, false);
    })) << PainterDump(App());

    // Ctrl+Alt+F in the reader, "Grace" still selected: the painter is on.
    const QJsonObject grace = PainterWord(App().LastState(), u"Grace"_s);
    DoubleClick(QPoint(grace.value(u"x"_s).toInt(), grace.value(u"y"_s).toInt()));
    Key(u"ctrl+alt+f"_s);
    ASSERT_TRUE(App().WaitFor(u"the painter on"_s, [](const QJsonObject& s) {
        return PainterOf(s).value(u"on"_s).toBool();
    })) << PainterDump(App());
    KeepShot(u"painter-on"_s);

    // Two words painted in turn; it paints on.
    for (const QString& target : {u"peace"_s, u"God"_s}) {
        SCOPED_TRACE(target.toStdString());
        const QJsonObject w = PainterWord(App().LastState(), target);
        ASSERT_FALSE(w.isEmpty()) << PainterDump(App());
        DoubleClick(QPoint(w.value(u"x"_s).toInt(), w.value(u"y"_s).toInt()));
        ASSERT_TRUE(App().WaitFor(u"the word painted"_s, [&](const QJsonObject& s) {
            return PainterWordLooks(s, target, true) && PainterOf(s).value(u"on"_s).toBool();
        })) << PainterDump(App());
    }
    EXPECT_TRUE(PainterWordLooks(App().LastState(), u"and"_s, false));
    EXPECT_TRUE(PainterWordLooks(App().LastState(), u"you"_s, false));
    KeepShot(u"two-words-painted"_s);

    // One Ctrl+Z: only "God" goes back.
    Key(u"ctrl+z"_s);
    ASSERT_TRUE(App().WaitFor(u"the last painting undone"_s, [](const QJsonObject& s) {
        return PainterWordLooks(s, u"God"_s, false);
    })) << PainterDump(App());
    EXPECT_TRUE(PainterWordLooks(App().LastState(), u"peace"_s, true));
    EXPECT_TRUE(PainterWordLooks(App().LastState(), u"Grace"_s, true));

    // Esc: off, the button no longer pressed; a word selected now stays
    // as it is.
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the painter off"_s, [](const QJsonObject& s) {
        return !PainterOf(s).value(u"on"_s).toBool();
    })) << PainterDump(App());
    bool buttonChecked = true;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"action"_s).toString() == u"rvActionFormatPainter"_s)
            buttonChecked = v.toObject().value(u"checked"_s).toBool();
    EXPECT_FALSE(buttonChecked);
    const QJsonObject you = PainterWord(App().LastState(), u"you"_s);
    DoubleClick(QPoint(you.value(u"x"_s).toInt(), you.value(u"y"_s).toInt()));
    ASSERT_TRUE(App().WaitFor(u"the state after the double click"_s, [](const QJsonObject&) { return true; }));
    EXPECT_TRUE(PainterWordLooks(App().LastState(), u"you"_s, false));
    KeepShot(u"painter-off"_s);
}
