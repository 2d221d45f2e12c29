// Scenarios of copying verses: the right Bible for every copy, the copy
// command from the menu and the keyboard.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonObject>
#include <QRegularExpression>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The verse text without the Strong's numbers the sample KJV shows after
// its words.
QString WithoutNumbers(QString text)
{
    static const QRegularExpression numbers(u" [HG]\\d+\\b"_s);
    return text.remove(numbers);
}

// Opens the copy window with the key or the File menu, copies with "Copy"
// and waits for the clipboard; the window's state and the copied text come
// back.
testing::AssertionResult CopyThroughTheWindow(TProgram& app, bool byKey, const QString& shot, QJsonObject& window,
                                              QString& copied)
{
    // No click into the reader first: a click there makes the verse under
    // it the current one.
    if (byKey) {
        Key(u"F5"_s);
    } else if (testing::AssertionResult r = app.ClickMenuItem(u"mnuFile"_s, u"actCopyVerses"_s); !r) {
        return r;
    }
    if (testing::AssertionResult r = app.WaitFor(u"the copy window with a range and a preview"_s,
                                                 [](const QJsonObject& s) {
                                                     const QJsonObject w = CopyOf(s).value(u"window"_s).toObject();
                                                     return w.value(u"fromVi"_s).toInt() > 0
                                                            && !w.value(u"preview"_s).toString().trimmed().isEmpty();
                                                 });
        !r)
        return r;
    window = CopyOf(app.LastState()).value(u"window"_s).toObject();
    window.insert(u"preview"_s, WithoutNumbers(window.value(u"preview"_s).toString()));
    Shot(shot);
    // Another program's marker first, so that the wait sees this copy and
    // not an earlier one of the same verse.
    if (!CopyElsewhere(u"-"_s))
        return testing::AssertionFailure() << "xclip could not take the clipboard";
    if (testing::AssertionResult r = app.ClickWidget(u"cmdCopyAndClose"_s); !r)
        return r;
    if (testing::AssertionResult r = WaitForClipboard([](const QString& t) { return t.trimmed().size() > 1; }); !r)
        return r;
    copied = WithoutNumbers(ReadClipboard(u"text/plain"_s));
    return app.WaitFor(u"the copy window closed"_s,
                       [](const QJsonObject& s) { return !CopyOf(s).contains(u"window"_s); });
}

}  // namespace

// The whole KJV and its New Testament alone share the title "kjv". With the
// whole KJV shown and no verse right-clicked, F5 and File > "Copy verses..."
// open the copy window at the current verse, and the copy holds that verse's
// text from the whole KJV, named with the whole KJV's caption: an Old
// Testament verse (which the New Testament file lacks) and John 3:16.
TEST_F(E2eTest, CopyVersesTakesTheCurrentVerseFromTheBibleShown)
{
    if (!HasXclip())
        GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    const QString caption = ActiveView(App().LastState()).value(u"bibleShort"_s).toString();
    ASSERT_FALSE(caption.isEmpty());
    const struct {
        const char* name;
        QString reference;
        int book, chapter, verse;
        bool byKey;
        QString words;
    } cases[] = {
        {"F5 at Ps 119:2", u"Ps 119:2"_s, 19, 119, 2, true, u"Blessed are they that keep his testimonies"_s},
        {"File menu at Ps 119:2", u"Ps 119:2"_s, 19, 119, 2, false, u"Blessed are they that keep his testimonies"_s},
        {"F5 at John 3:16", u"John 3:16"_s, 43, 3, 16, true, u"For God so loved the world"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(GoTo(App(), c.reference, c.book, c.chapter, c.verse));
        ASSERT_EQ(ActiveView(App().LastState()).value(u"bibleFile"_s).toString(), u"kjv.ont"_s);
        QJsonObject window;
        QString copied;
        ASSERT_TRUE(CopyThroughTheWindow(App(), c.byKey, QString::fromLatin1(c.name).replace(u' ', u'-'), window,
                                         copied));
        const QString at = u"%1:%2"_s.arg(c.chapter).arg(c.verse);
        EXPECT_TRUE(window.value(u"from"_s).toString().contains(at)) << window.value(u"from"_s).toString().toStdString();
        EXPECT_TRUE(window.value(u"preview"_s).toString().contains(c.words))
            << window.value(u"preview"_s).toString().toStdString();
        EXPECT_TRUE(copied.contains(c.words)) << copied.toStdString();
        EXPECT_TRUE(copied.contains(at)) << copied.toStdString();
        EXPECT_TRUE(copied.contains(caption)) << "caption " << caption.toStdString() << " in " << copied.toStdString();
    }
}
