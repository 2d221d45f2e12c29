// Scenarios of many verses at once: a whole search's results copied, and
// three thousand verses (the most a list takes) in a verse list. The window
// answers its pings all along; each scenario waits on the window's state,
// never on elapsed time.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The longest the window may leave a ping unanswered here: far below the
// stalls these scenarios pin (seconds), far above what a loaded machine
// adds to an answer (stretched like every wait for a loaded one).
const qint64 kLongestSilenceMs = Scaled(1000);

// The whole KJV in the active Bible view, a search view beside it with
// every verse that holds the word (at least atLeast of them: "the" finds
// some 24,000); the search view's name.
QString SearchTheWholeKjv(TProgram& app, const QString& word = u"the"_s, int atLeast = 20000)
{
    if (!StartWithOneBibleView(app))
        return {};
    // The whole KJV by its file: its New Testament alone shares its title,
    // and the tabs' order is the library's, not the scenario's.
    if (!ShowBibleFile(app, u"kjv.ont"_s) || !app.WaitFor(u"the whole KJV"_s, [](const QJsonObject& s) {
            return ActiveView(s).value(u"bibleFile"_s).toString() == u"kjv.ont"_s && ShowsVerse(s, 1, 1, 1);
        }))
        return {};
    const QString view = OpenSearchView(app);
    if (view.isEmpty() || !app.ClickWidget(u"rvInput"_s, view))
        return {};
    Type(word);
    Key(u"Return"_s);
    if (!app.WaitFor(u"the search's results"_s, [atLeast](const QJsonObject& s) {
            const QJsonObject sv = SearchView(s);
            return !sv.value(u"running"_s).toBool(true) && sv.value(u"versesFound"_s).toInt() >= atLeast;
        }, 600000))
        return {};
    return view;
}

// Every hit of the result tree selected (the Bible's books: all their hits).
testing::AssertionResult SelectEveryHit(TProgram& app, const QString& view)
{
    if (testing::AssertionResult r = app.ClickWidget(u"vt"_s, view); !r)
        return r;
    Key(u"ctrl+a"_s);
    return testing::AssertionSuccess();
}

// The entry of that object name in an open menu.
TWidget EntryNamed(const TWidget& menu, const QString& name)
{
    for (const QJsonValue& a : menu.info.value(u"actions"_s).toArray())
        if (a.toObject().value(u"name"_s).toString() == name)
            return TWidget{a.toObject()};
    return {};
}

}  // namespace

// Regression: the verses of a search's results copied were composed when
// another program asked for them, on the window's thread, in a time that
// grew faster than the verses: 25,000 verses held the window 20 s (RTF)
// and 13 s (text). Now a copy that long is composed in steps as soon as it
// is made, with a wait in the status bar, and reaches the clipboard whole:
// the window answers all along. A copy made while another is composed
// wins: the clipboard ends with it, never with the one it replaced.
TEST_F(E2eTest, AWholeSearchCopiedLeavesTheWindowAnsweringAndALaterCopyWins)
{
    if (!HasXclip())
        GTEST_SKIP() << "xclip is not installed";
    const QString view = SearchTheWholeKjv(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    const int found = SearchView(App().LastState()).value(u"versesFound"_s).toInt();
    ASSERT_TRUE(CopyElsewhere(u"-"_s));

    ASSERT_TRUE(SelectEveryHit(App(), view));
    Key(u"ctrl+c"_s);
    qint64 longest = 0;
    // Being composed, with its wait in the status bar.
    ASSERT_TRUE(AnswersUntil(App(), u"the copy composed"_s, [&](const QJsonObject& s) {
        const QJsonObject c = CopyOf(s).value(u"composing"_s).toObject();
        // At least every hit: the rows of a book the tree shows open are
        // selected with the book and copied once more.
        return c.value(u"total"_s).toInt() >= found
               && s.value(u"main"_s).toObject().value(u"statusMain"_s).toString().contains(u"Copying"_s);
    }, longest)) << QJsonDocument(CopyOf(App().LastState())).toJson().toStdString();
    KeepShot(u"copy-composing"_s);
    // On the clipboard, whole.
    ASSERT_TRUE(AnswersUntil(App(), u"the copy on the clipboard"_s, [](const QJsonObject& s) {
        const QJsonObject c = CopyOf(s);
        return !c.contains(u"composing"_s) && c.value(u"clipboard"_s).toObject().value(u"rendered"_s).toInt() > 0;
    }, longest, 600000)) << QJsonDocument(CopyOf(App().LastState())).toJson().toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMs", int(longest));
    std::printf("longest unanswered ping: %lld ms\n", static_cast<long long>(longest));
    const QString text = ReadClipboard(u"text/plain"_s);
    EXPECT_TRUE(text.startsWith(u"Gen 1:1 "_s)) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(u"Rev 22:21 "_s)) << text.right(300).toStdString();
    EXPECT_GE(text.count(u'\n'), found) << "a paragraph a verse";
    EXPECT_TRUE(ReadClipboard(u"text/rtf"_s).startsWith(u"{\\rtf"_s));
    EXPECT_FALSE(App().LastState().value(u"main"_s).toObject().value(u"statusMain"_s).toString().contains(
        u"Copying"_s));

    // Copied again, and while that copy is composed one book's hits: the
    // clipboard ends with the book's.
    ASSERT_TRUE(CopyElsewhere(u"-"_s));
    ASSERT_TRUE(SelectEveryHit(App(), view));
    Key(u"ctrl+c"_s);
    ASSERT_TRUE(App().WaitFor(u"the second copy composed"_s, [](const QJsonObject& s) {
        return CopyOf(s).contains(u"composing"_s);
    }));
    // The last book's row (Revelation), alone.
    Key(u"End"_s);
    Key(u"ctrl+c"_s);
    ASSERT_TRUE(AnswersUntil(App(), u"the book's copy on the clipboard"_s, [](const QJsonObject& s) {
        const QJsonObject c = CopyOf(s);
        return !c.contains(u"composing"_s) && c.value(u"clipboard"_s).toObject().contains(u"rendered"_s);
    }, longest, 600000)) << QJsonDocument(CopyOf(App().LastState())).toJson().toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    const QString book = ReadClipboard(u"text/plain"_s);
    EXPECT_TRUE(book.startsWith(u"Rev "_s)) << book.left(300).toStdString();
    EXPECT_FALSE(book.contains(u"Gen 1:1 "_s));
    KeepShot(u"copy-later-wins"_s);
}

// Regression: a verse list of 3000 entries (the most a list takes) was
// drawn whole at every change, the window standing for a second each time.
// Now the entries are drawn a slice at a time, and a change draws again
// only from the first entry it touches: three thousand verses added from
// the search's results, then the first entry taken away, leave the window
// answering, and the list shows every entry.
TEST_F(E2eTest, ThreeThousandVersesInTheVerseListLeaveTheWindowAnswering)
{
    const QString view = SearchTheWholeKjv(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(SelectEveryHit(App(), view));
    Key(u"ctrl+l"_s);
    // More than a list takes: the first 3000 are offered.
    ASSERT_TRUE(App().WaitFor(u"the offer of the first verses"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"3000"_s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
    qint64 longest = 0;
    ASSERT_TRUE(AnswersUntil(App(), u"3000 entries drawn"_s, [](const QJsonObject& s) {
        const QJsonObject vl = VerseList(s);
        return vl.value(u"entryCount"_s).toInt() == 3000 && !vl.value(u"drawing"_s).toBool(true)
               && vl.value(u"text"_s).toString().startsWith(u"Gen 1:1 "_s);
    }, longest, 600000)) << QJsonDocument(VerseList(App().LastState())).toJson().left(2000).toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMsAdd", int(longest));
    std::printf("longest unanswered ping while adding: %lld ms\n", static_cast<long long>(longest));
    KeepShot(u"verse-list-3000"_s);

    // The first entry taken away (Shift+Delete on the current entry, made
    // the first with Home): every entry after it moves up.
    const QRect reader = RectOf(VerseList(App().LastState()).value(u"reader"_s).toObject());
    Click(QPoint(reader.right() - 30, reader.bottom() - 10));
    Key(u"Home"_s);
    ASSERT_TRUE(App().WaitFor(u"the first entry current"_s, [](const QJsonObject& s) {
        return VerseList(s).value(u"current"_s).toInt(-1) == 0;
    }));
    const QString second = VerseList(App().LastState()).value(u"entries"_s).toArray().at(1).toObject().value(u"ref"_s).toString();
    Key(u"shift+Delete"_s);
    ASSERT_TRUE(AnswersUntil(App(), u"2999 entries drawn"_s, [&](const QJsonObject& s) {
        const QJsonObject vl = VerseList(s);
        return vl.value(u"entryCount"_s).toInt() == 2999 && !vl.value(u"drawing"_s).toBool(true)
               && vl.value(u"text"_s).toString().startsWith(second + u' ');
    }, longest, 600000)) << QJsonDocument(VerseList(App().LastState())).toJson().left(2000).toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMsDelete", int(longest));
    std::printf("longest unanswered ping while taking one away: %lld ms\n", static_cast<long long>(longest));
    KeepShot(u"verse-list-2999"_s);
}

// Regression: "Paste all selected verses to editor" with a whole search's
// results (some 25,000 verses, 8 MB of RTF) held the window for nine
// seconds while the editor read and laid out the paste. Now a paste that
// big is read on a worker thread and goes in a slice at a time behind the
// "Pasting…" bar, read-only meanwhile: the window answers all along while
// it goes in, and the topic is stored whole once the paste is in, as a
// later visit shows. The store after the paste is not timed here (still
// seconds). The search is for "unto": its 7,392 verses (1.86 million
// characters pasted) make about the largest paste of a search's results an
// editor takes (a paste that would make a topic of 2 million characters or
// more is refused), so the topic opens again whole and editable.
// Regression too: the slices left the window answering, but live spelling
// underlined every slice as it went in (half the window's time) and each
// look of this scenario placed some 50,000 words of the pasted verses for
// the format painter's state: three seconds and more without an answer.
TEST_F(E2eTest, AWholeSearchPastedToAnEditorLeavesTheWindowAnsweringAndIsStoredWhole)
{
    const QString folder = App().Home() + u"/program"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    const QString view = SearchTheWholeKjv(App(), u"unto"_s, 7000);
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    const int found = SearchView(App().LastState()).value(u"versesFound"_s).toInt();
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));

    ASSERT_TRUE(SelectEveryHit(App(), view));
    const TWidget tree = App().FindWidget(u"vt"_s, view);
    ASSERT_TRUE(tree.valid());
    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), tree.center(), menu));
    const TWidget paste = EntryNamed(menu, u"mnuPasteEditorSelected"_s);
    ASSERT_TRUE(paste.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(paste.center());
    TWidget editors;
    ASSERT_TRUE(App().WaitFor(u"the editors' menu"_s, [&](const QJsonObject&) {
        editors = NamedWidget(App().Widgets(), u"mnuPasteEditorSelected"_s);
        return editors.valid() && !editors.info.value(u"actions"_s).toArray().isEmpty();
    }));
    Click(TWidget{editors.info.value(u"actions"_s).toArray().first().toObject()}.center());

    qint64 longest = 0;
    // Copied (composed in steps), then pasted behind its wait.
    ASSERT_TRUE(AnswersUntil(App(), u"the paste under way"_s, [](const QJsonObject& s) {
        const QJsonObject b = BookView(s);
        return b.value(u"pasting"_s).toBool() && b.value(u"topicBar"_s).toString() == u"Pasting\u2026"_s &&
               b.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool();
    }, longest, 600000)) << QJsonDocument(BookView(App().LastState())).toJson().left(3000).toStdString();
    KeepShot(u"pasting"_s);
    // The copy before it is another scenario's; from here on, the paste.
    std::printf("longest unanswered ping until the paste began: %lld ms\n", static_cast<long long>(longest));
    longest = 0;
    ASSERT_TRUE(AnswersUntil(App(), u"the paste in"_s, [found](const QJsonObject& s) {
        const QJsonObject b = BookView(s);
        return !b.value(u"pasting"_s).toBool(true) && b.value(u"paragraphs"_s).toInt() >= found &&
               b.value(u"topicBar"_s).toString().isEmpty();
    }, longest, 600000)) << QJsonDocument(BookView(App().LastState())).toJson().left(3000).toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMs", int(longest));
    std::printf("longest unanswered ping: %lld ms\n", static_cast<long long>(longest));
    // The store that follows still writes the topic on the window's thread
    // (seconds for a topic this size): waited for, not timed here.
    ASSERT_TRUE(App().WaitFor(u"the paste stored"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool(true);
    }, 600000)) << QJsonDocument(BookView(App().LastState())).toJson().left(3000).toStdString();
    const QJsonObject pasted = BookView(App().LastState());
    EXPECT_FALSE(pasted.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool(true));
    EXPECT_TRUE(pasted.value(u"readerText"_s).toString().startsWith(u"The first note."_s));
    EXPECT_TRUE(pasted.value(u"caretAtEnd"_s).toBool());
    const int paragraphs = pasted.value(u"paragraphs"_s).toInt();
    KeepShot(u"pasted"_s);

    // Stored: another topic and back reads it again, whole and editable.
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    EXPECT_TRUE(App().WaitFor(u"the topic read again"_s, [paragraphs](const QJsonObject& s) {
        const QJsonObject b = BookView(s);
        return !b.value(u"topicLoading"_s).toBool(true) &&
               b.value(u"readerText"_s).toString().startsWith(u"The first note."_s) &&
               b.value(u"paragraphs"_s).toInt() == paragraphs && b.value(u"topicBar"_s).toString().isEmpty() &&
               !b.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool(true);
    }, 600000)) << QJsonDocument(BookView(App().LastState())).toJson().left(3000).toStdString();
    KeepShot(u"pasted-read-again"_s);
}
