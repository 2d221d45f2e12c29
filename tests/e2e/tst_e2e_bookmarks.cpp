// Scenario of the reader's numbered bookmarks: set with the keyboard, used
// from the Bookmarks toolbar, kept across a restart.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The toolbar button of the action, as the channel reads it now.
QJsonObject ButtonOf(TProgram& app, const QString& action)
{
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"action"_s).toString() == action)
            return v.toObject();
    return {};
}

// Polls until the button of the bookmark slot is enabled (the slot holds a
// bookmark) or not.
testing::AssertionResult WaitForSlot(TProgram& app, int slot, bool inUse)
{
    const QString action = u"actBkm"_s + QString::number(slot);
    QDeadlineTimer limit(Scaled(kWaitMs));
    QJsonObject b;
    while (!limit.hasExpired()) {
        b = ButtonOf(app, action);
        if (!b.isEmpty() && b.value(u"enabled"_s).toBool() == inUse)
            return testing::AssertionSuccess();
        if (!app.Running())
            return testing::AssertionFailure() << "the program ended: " << app.OutputTail().toStdString();
        QThread::msleep(kPollMs);
    }
    return testing::AssertionFailure() << "slot " << slot << (inUse ? " not set" : " still set")
                                       << (b.isEmpty() ? " (no button)" : "");
}

// The value of key in section "bookmarks" of the configuration file, or -1.
int StoredBookmark(const QString& configFile, const QString& key)
{
    QFile f(configFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype at = text.indexOf(u"[bookmarks]"_s, 0, Qt::CaseInsensitive);
    if (at < 0)
        return -1;
    const QRegularExpression re(u"^"_s + key + u"=(\\d+)"_s,
                                QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    const QString section = text.mid(at).section(u"\n["_s, 0, 0);
    const QRegularExpressionMatch m = re.match(section);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

// On the sample library: Ctrl+Shift+B on Isaiah 40:31 puts it in slot 1 (the
// first in the keys' order); from Genesis the slot's button goes back
// there; Ctrl+Shift+3 sets slot 3 and Ctrl+3 goes to it; the configuration
// file holds both at once, and the next start offers them again. The keys
// are pressed where the reference box left the focus: they belong to the
// whole window.
TEST_F(E2eTest, BookmarksAreSetByKeysUsedFromTheToolbarAndKeptAcrossARestart)
{
    TProgram& app = App();
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(WaitForSlot(app, 1, false));
    ASSERT_TRUE(GoTo(app, u"Isaiah 40:31"_s, 23, 40, 31));
    Key(u"ctrl+shift+b"_s);
    ASSERT_TRUE(WaitForSlot(app, 1, true));
    Shot(u"slot1-set"_s);

    ASSERT_TRUE(GoTo(app, u"Genesis 1:1"_s, 1, 1, 1));
    ASSERT_TRUE(app.ClickButtonOf(u"actBkm1"_s));
    ASSERT_TRUE(app.WaitFor(u"Isaiah 40:31 from the bookmark"_s,
                            [](const QJsonObject& s) { return ShowsVerse(s, 23, 40, 31); }));
    Shot(u"slot1-shown"_s);

    // Ctrl+Shift+3 on Psalm 23:1 (Shift makes the key "#" or another
    // symbol: the slot is still 3), then Ctrl+3 from elsewhere.
    ASSERT_TRUE(GoTo(app, u"Psalm 23:1"_s, 19, 23, 1));
    Key(u"ctrl+shift+3"_s);
    ASSERT_TRUE(WaitForSlot(app, 3, true));
    ASSERT_TRUE(WaitForSlot(app, 2, false));
    ASSERT_TRUE(GoTo(app, u"Genesis 1:1"_s, 1, 1, 1));
    Key(u"ctrl+3"_s);
    ASSERT_TRUE(app.WaitFor(u"Psalm 23:1 by Ctrl+3"_s, [](const QJsonObject& s) { return ShowsVerse(s, 19, 23, 1); }));

    // Written at once, not only at the close.
    const int isaiah = StoredBookmark(app.ConfigFile(), u"Bookmark1"_s);
    EXPECT_GT(isaiah, 0);
    EXPECT_GT(StoredBookmark(app.ConfigFile(), u"Bookmark3"_s), 0);
    ASSERT_TRUE(app.Close());

    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(WaitForSlot(app, 1, true));
    ASSERT_TRUE(WaitForSlot(app, 3, true));
    ASSERT_TRUE(GoTo(app, u"Genesis 1:1"_s, 1, 1, 1));
    ASSERT_TRUE(app.ClickButtonOf(u"actBkm1"_s));
    ASSERT_TRUE(app.WaitFor(u"Isaiah 40:31 after the restart"_s,
                            [](const QJsonObject& s) { return ShowsVerse(s, 23, 40, 31); }));
    Shot(u"after-restart"_s);
}

// The window keys of a reader who checks where a verse lies in a Bible's
// file: on the New Testament alone (kjv.nt, whose file starts at Matthew),
// Ctrl+Alt+Insert over the text asks for a line number, proposing John
// 3:16's own line; line 1 is Matthew 1:1. Ctrl+Alt+Numpad 8 then names the
// control that holds the keyboard.
TEST_F(E2eTest, VerseIndexToolGoesToTheLineOfTheBiblesFile)
{
    TProgram& app = App();
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(ShowBibleFile(app, u"kjv.nt"_s));
    ASSERT_TRUE(GoTo(app, u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(ClickIntoTheReader(app));
    Key(u"ctrl+alt+Insert"_s);
    const auto asking = [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"title"_s).toString() == u"View/Set current verse index"_s;
    };
    ASSERT_TRUE(app.WaitFor(u"the verse-index question"_s, asking));
    Shot(u"verse-index-asked"_s);
    Key(u"ctrl+a"_s);
    Type(u"1"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(app.WaitFor(u"Matthew 1:1 from line 1"_s, [](const QJsonObject& s) { return ShowsVerse(s, 40, 1, 1); }));
    Shot(u"verse-index-line1"_s);

    ASSERT_TRUE(ClickIntoTheReader(app));
    Key(u"ctrl+alt+KP_8"_s);
    ASSERT_TRUE(app.WaitFor(u"the box naming the focused control"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString() == u"reader"_s;
    }));
    Shot(u"focused-control-named"_s);
    ASSERT_TRUE(AnswerBox(app, u"OK"_s));
    ASSERT_TRUE(app.WaitFor(u"the box closed"_s,
                            [](const QJsonObject& s) { return s.value(u"activeModal"_s).toObject().isEmpty(); }));
}
