/*
 * Checks that a message box gets an answer with nobody at the screen: from its default button,
 * from a hook that stands in for it, or from a time-out. The environment variable
 * QV_HEADLESS_MESSAGES decides whether a real box may open. Tests that need it gone unset it and
 * set it to "1" again at their end, since the whole process shares it and the other box tests
 * count on it. The last two tests check text helpers and touch no box.
 */
#include "qvGlobals.h"
#include "qvMessages.h"
#include "qvTestUtil.h"

#include <QApplication>
#include <QDialog>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace {

TEST(MessageBox, WithoutAScreenTheDefaultButtonAnswers)
{
    // The expected answer comes from DefaultButtonAnswer, so this shows that the two functions
    // agree, not which id they give. Fixed ids are checked further down, where MB_YESNO |
    // MB_DEFBUTTON2 has to give IDNO.
    const std::initializer_list<unsigned> types = {MB_OK,
                                                   MB_OKCANCEL | MB_DEFBUTTON2,
                                                   MB_YESNO | MB_ICONQUESTION,
                                                   MB_YESNO | MB_DEFBUTTON2,
                                                   MB_YESNOCANCEL | MB_DEFBUTTON3,
                                                   MB_ABORTRETRYIGNORE | MB_DEFBUTTON2};
    for (const unsigned type : types)
        EXPECT_EQ(ShowMessageW(QStringLiteral("question"), type), DefaultButtonAnswer(type)) << type;
}

TEST(MessageBox, CaptionIsTheProgramTitleAndTheHookSeesEveryBox)
{
    // Declared outside the block because the hook writes to it by reference and it is read after
    // the guard has gone.
    QString seen;
    {
        TScopedMessageBoxHook hook([&](const QString& text, const QString& caption, unsigned) {
            seen = caption + QLatin1Char('|') + text;
            return IDNO;
        });
        // No caption is passed, so the one the hook sees is filled in by ShowMessageW. IDNO is not
        // the default of a plain MB_YESNO, so it can only come from the hook.
        EXPECT_EQ(ShowMessageW(QStringLiteral("Delete it?"), MB_YESNO), IDNO);
    }
    EXPECT_EQ(seen, QStringLiteral("Quorvel|Delete it?"));
}

TEST(MessageBox, AHookGuardPutsTheHookBeforeBack)
{
    // One entry per hook call. If the inner hook passed its box on to the outer one, "outer:a"
    // would show up here too.
    QStringList seen;
    {
        TScopedMessageBoxHook outer([&](const QString& text, const QString&, unsigned) {
            seen << QStringLiteral("outer:") + text;
            return IDYES;
        });
        {
            TScopedMessageBoxHook inner([&](const QString& text, const QString&, unsigned) {
                seen << QStringLiteral("inner:") + text;
                return IDNO;
            });
            EXPECT_EQ(ShowMessageW(QStringLiteral("a"), MB_YESNO), IDNO);
        }
        EXPECT_EQ(ShowMessageW(QStringLiteral("b"), MB_YESNO), IDYES);
    }
    // No hook any more: the headless box answers with its default button.
    EXPECT_EQ(ShowMessageW(QStringLiteral("c"), MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(seen, QStringList({QStringLiteral("inner:a"), QStringLiteral("outer:b")}));
}

// A box called from a worker never opens and never waits: with a screen (no
// headless switch) a box made there would abort the program, and one shown
// through the user-interface thread would block the worker. The hook stands
// for the box, so it is not reached either.
TEST(MessageBox, OffTheUserInterfaceThreadTheDefaultButtonAnswersAtOnce)
{
    qunsetenv("QV_HEADLESS_MESSAGES");
    struct Case {
        const char* name;
        bool hooked;
    } const cases[] = {{"a real box", false}, {"a hooked box", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TTraceCapture trace;
        int hookCalls = 0;
        // Optional, so that one loop body serves both cases. It is declared after hookCalls and so
        // destroyed before it, which keeps the captured reference valid as long as the hook is
        // installed.
        std::optional<TScopedMessageBoxHook> hook;
        if (c.hooked)
            hook.emplace([&](const QString&, const QString&, unsigned) {
                ++hookCalls;
                return IDCANCEL;
            });
        // Dialogs other tests made and keep for the run (the shared colour
        // dialog) are no boxes of this test.
        const auto dialogs = [] {
            QList<QWidget*> found;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QDialog*>(w))
                    found.append(w);
            return found;
        };
        const QList<QWidget*> before = dialogs();
        int shown = 0, plain = 0;
        std::thread worker([&] {
            shown = ShowMessageW(QStringLiteral("Keep the file?"), MB_YESNO | MB_DEFBUTTON2);
            plain = MessageBoxW(nullptr, QStringLiteral("Go on?"), QStringLiteral("Worker"), MB_OKCANCEL);
        });
        // This thread handles no events while it waits, so a worker that waited for it would hang
        // the test here. The join also makes the two results readable without a lock.
        worker.join();
        EXPECT_EQ(shown, IDNO);
        // OK is the first of the two buttons, and no MB_DEFBUTTON flag moves the default. The hook
        // would have answered IDCANCEL, which neither call may return.
        EXPECT_EQ(plain, IDOK);
        EXPECT_EQ(hookCalls, 0);
        const QList<QWidget*> after = dialogs();
        // Only a dialog that was not there before fails this; one that went away meanwhile does
        // not matter.
        EXPECT_TRUE(std::all_of(after.cbegin(), after.cend(), [&](QWidget* w) { return before.contains(w); }));
        const QString traced = trace.Text();
        EXPECT_TRUE(traced.contains(QStringLiteral("[Quorvel] Keep the file?"))) << traced.toStdString();
        EXPECT_TRUE(traced.contains(QStringLiteral("[Worker] Go on?"))) << traced.toStdString();
    }
    qputenv("QV_HEADLESS_MESSAGES", "1");
}

TEST(MessageBox, TimeOutClosesARealBox)
{
    qunsetenv("QV_HEADLESS_MESSAGES");
    EXPECT_EQ(ShowMessageW(QStringLiteral("closing by itself"), MB_OK, nullptr, 50), IDTIMEOUT);
    // A question the data layers put with a time-out, through the program's
    // prompt service.
    {
        const TScopedPromptService prompts(MessageBoxPromptService());
        // The time-out is told as IDTIMEOUT, not as the IDYES the request carries.
        EXPECT_EQ(AskUser(TPromptRequest{QStringLiteral("Go on?"), QString(), MB_YESNO, IDYES, 50}), IDTIMEOUT);
    }
    qputenv("QV_HEADLESS_MESSAGES", "1");
}

TEST(CoreHelpers, OfficialCreators)
{
    // The match ignores case and finds the name anywhere in the text, also inside an address.
    EXPECT_TRUE(IsOfficialMod(QStringLiteral("Made by the QUORVEL team in 2020")));
    EXPECT_TRUE(IsOfficialMod(QStringLiteral("modules@quorvel.org")));
    EXPECT_FALSE(IsOfficialMod(QStringLiteral("someone else")));
    EXPECT_FALSE(IsOfficialMod(QString()));
}

TEST(CoreHelpers, RtfHeaderFontTable)
{
    // The font name passed in has to turn up in several entries of the table: \f0, \f3 and \f13
    // are checked below.
    const QString h = _GenESWORDHeader(QStringLiteral("Study Serif"));
    EXPECT_TRUE(h.startsWith(QStringLiteral("{\\rtf1\\ansi\\ansicpg0\\uc1\\deff0\\deflang0\\deflangfe0{\\fonttbl{\\f0\\fnil Study Serif;}")));
    EXPECT_TRUE(h.contains(QStringLiteral("{\\f1\\fnil\\fcharset161 Gentium;}{\\f2\\fnil\\fcharset177 Cardo;}{\\f3\\fnil\\fcharset0 Study Serif;}")));
    EXPECT_TRUE(h.contains(QStringLiteral("{\\f13\\fnil\\fcharset128 Study Serif;}}{\\colortbl ;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red150\\green60\\blue100;")));
    EXPECT_TRUE(h.endsWith(QStringLiteral("\\red192\\green192\\blue192;}\\fs20\\uc1 ")));
    // After both levels of escaping the pattern matches "{\f", a number and "\fnil", so it counts
    // the font entries \f0 to \f13, which makes 14.
    EXPECT_EQ(h.count(QRegularExpression(QStringLiteral("\\{\\\\f\\d+\\\\fnil"))), 14);
}

}  // namespace
