// Scenarios of a reader reading: moving through the Bible, the tabs, the
// history, zoom, hostile Bible texts, popups, copying verses and verse lists.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

using namespace e2e;
using namespace Qt::StringLiterals;

// ---- Going to a verse ----

// A reader types references into the reference box.
TEST_F(E2eTest, TypedReferenceShowsTheVerse)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    EXPECT_TRUE(Text(ActiveView(App().LastState())).contains(u"loved"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(GoTo(App(), u"Ps 23:1"_s, 19, 23, 1));
    EXPECT_TRUE(Text(ActiveView(App().LastState())).contains(u"shepherd"_s)) << Describe(App().LastState()).toStdString();
    // Letters beyond ASCII in the Spanish Bible.
    ASSERT_TRUE(ShowBible(App(), u"RV 1909"_s, u"rv1909"_s));
    EXPECT_TRUE(ShowsVerse(App().LastState(), 19, 23, 1)) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(Text(ActiveView(App().LastState())).contains(u"faltará"_s))
        << Describe(App().LastState()).toStdString();
}

// A reference to a verse the shown Bible lacks: the Old Testament alone
// and John 3:16. Enter must not fall silent: the view goes to the verse and
// says that this Bible does not contain it.
TEST_F(E2eTest, TypedReferenceTheShownBibleLacks)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"KJV OT"_s, u"kjv-ot"_s));
    ASSERT_TRUE(App().ClickWidget(u"txtVRef"_s));
    Key(u"ctrl+a"_s);
    Type(u"John 3:16"_s);
    Key(u"Return"_s);
    EXPECT_TRUE(App().WaitFor(u"John 3:16, or the word that this Bible lacks it"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 43, 3, 16) ||
               Text(ActiveView(s)).contains(u"does not contain the specified verses"_s);
    }));
}

namespace {

// The item of a widget's actions (or a tree's rows) whose text is text.
TWidget EntryOf(const TWidget& w, const QString& list, const QString& text)
{
    for (const QJsonValue& a : w.info.value(list).toArray())
        if (a.toObject().value(u"text").toString() == text)
            return TWidget{a.toObject()};
    return {};
}

// Waits for the widget named name (a grid of the book menu, a popup) to
// show an item with that text, then clicks it; the widget as seen is in
// seen.
testing::AssertionResult ClickEntryIn(TProgram& app, const QString& name, const QString& list, const QString& text,
                                      TWidget* seen = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const TWidget w = NamedWidget(app.Widgets(), name);
        const TWidget item = w.valid() ? EntryOf(w, list, text) : TWidget{};
        if (item.valid() && item.info.value(u"enabled").toBool(true)) {
            if (seen)
                *seen = w;
            Click(item.center());
            return testing::AssertionSuccess();
        }
        if (!app.Running())
            return testing::AssertionFailure() << "the program ended while waiting for " << name.toStdString();
        if (timer.elapsed() > Scaled(kWaitMs))
            return testing::AssertionFailure() << "no \"" << text.toStdString() << "\" in " << name.toStdString()
                                               << (w.valid() ? "" : " (not shown)");
        QThread::msleep(kPollMs);
    }
}

// The distinct left edges of a grid's items: its columns.
int ColumnsOfGrid(const TWidget& grid)
{
    QSet<int> lefts;
    for (const QJsonValue& a : grid.info.value(u"actions").toArray())
        lefts.insert(a.toObject().value(u"x").toInt());
    return int(lefts.size());
}

}  // namespace

// The reader opens the book menu of the reference box and picks a verse in
// three clicks: a grid of books, a grid of the book's chapters, a grid of
// the chapter's verses. Each grid lies inside the screen.
TEST_F(E2eTest, BookMenuGridPicksAVerse)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(App().ClickWidget(u"txtVRef/btnBibleMenu"_s));
    TWidget books, chapters, verses;
    ASSERT_TRUE(ClickEntryIn(App(), u"BibleMenu"_s, u"actions"_s, u"Psalms"_s, &books));
    EXPECT_EQ(ColumnsOfGrid(books), 5) << "books in columns of 16, the testaments apart";
    EXPECT_TRUE(kScreen.contains(books.rect())) << "the book grid leaves the screen";
    Shot(u"books"_s);
    ASSERT_TRUE(ClickEntryIn(App(), u"BibleMenuChapters"_s, u"actions"_s, u"119"_s, &chapters));
    EXPECT_EQ(ColumnsOfGrid(chapters), 10) << "150 psalms in columns of 15";
    EXPECT_TRUE(kScreen.contains(chapters.rect())) << "the chapter grid leaves the screen";
    Shot(u"chapters"_s);
    ASSERT_TRUE(ClickEntryIn(App(), u"BibleMenuVerses"_s, u"actions"_s, u"105"_s, &verses));
    EXPECT_EQ(ColumnsOfGrid(verses), 18) << "176 verses in columns of 10";
    EXPECT_TRUE(kScreen.contains(verses.rect())) << "the verse grid leaves the screen";
    ASSERT_TRUE(App().WaitFor(u"Psalm 119:105 shown"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 19, 119, 105) && InSight(ActiveView(s), 105);
    }));
    EXPECT_TRUE(Text(ActiveView(App().LastState())).contains(u"lamp"_s)) << Describe(App().LastState()).toStdString();
    EXPECT_FALSE(NamedWidget(App().Widgets(), u"BibleMenu"_s).valid()) << "the menu stays open after the pick";
}

// The reader types part of a reference; the candidates drop down below the
// box and a click on the first one shows it.
TEST_F(E2eTest, VerseBoxCandidateTakenWithTheMouse)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(App().ClickWidget(u"txtVRef"_s));
    Key(u"ctrl+a"_s);
    Type(u"Ps 23:1"_s);
    TWidget list;
    ASSERT_TRUE(App().WaitFor(u"the candidates below the box"_s, [&](const QJsonObject&) {
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"class").toString() == u"TVSEListBox"_s)
                list = TWidget{v.toObject()};
        return list.valid();
    }));
    const TWidget box = App().FindWidget(u"txtVRef"_s);
    EXPECT_GE(list.rect().top(), box.rect().bottom()) << "the list covers the box";
    EXPECT_TRUE(kScreen.contains(list.rect()));
    Shot(u"candidates"_s);
    // The first row.
    Click(QPoint(list.rect().left() + 20, list.rect().top() + 8));
    ASSERT_TRUE(App().WaitFor(u"Psalm 23:1 shown"_s, [](const QJsonObject& s) { return ShowsVerse(s, 19, 23, 1); }));
    EXPECT_TRUE(Text(ActiveView(App().LastState())).contains(u"shepherd"_s));
    ASSERT_TRUE(App().WaitFor(u"the list gone"_s, [&](const QJsonObject&) {
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"class").toString() == u"TVSEListBox"_s)
                return false;
        return true;
    }));
}

// The Bible tree follows the view (Genesis 1:1 at the start). The reader
// clicks chapter 2 of Genesis, opens it with the Right key, walks down to
// verse 4 and clicks it: the view follows each click. The window holds the
// Bible view alone, so the tree runs down the whole left side and shows
// chapter 2 below the verses of chapter 1.
TEST_F(E2eTest, BibleTreeExpandAndClick)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    // Docked on the left at the first start; F8 brings it back where not.
    TWidget tree = App().FindWidget(u"fmBibleTree/vt"_s);
    if (!tree.valid())
        Key(u"F8"_s);
    ASSERT_TRUE(App().WaitForWidget(u"fmBibleTree/vt"_s, tree));
    // The row of a place in sight, waited for.
    const auto rowOf = [&](const QJsonArray& place, TWidget& row) {
        return App().WaitFor(u"the tree row of "_s + QString::fromUtf8(QJsonDocument(place).toJson()),
                             [&](const QJsonObject&) {
                                 const TWidget t = NamedWidget(App().Widgets(), u"vt"_s);
                                 for (const QJsonValue& r : t.info.value(u"rows"_s).toArray())
                                     if (r.toObject().value(u"place"_s).toArray() == place) {
                                         row = TWidget{r.toObject()};
                                         return true;
                                     }
                                 return false;
                             });
    };
    TWidget chapter2;
    ASSERT_TRUE(rowOf(QJsonArray{1, 2, 0}, chapter2));
    EXPECT_EQ(chapter2.info.value(u"text"_s).toString(), u"2"_s);
    Click(QPoint(chapter2.rect().left() + 4, chapter2.center().y()));
    ASSERT_TRUE(App().WaitFor(u"Genesis 2 shown"_s, [](const QJsonObject& s) { return ShowsVerse(s, 1, 2, 1); }))
        << Describe(App().LastState()).toStdString();
    Key(u"Right"_s);
    for (int i = 0; i < 4; ++i)
        Key(u"Down"_s);
    TWidget verse;
    ASSERT_TRUE(rowOf(QJsonArray{1, 2, 4}, verse));
    Shot(u"tree"_s);
    Click(QPoint(verse.rect().left() + 4, verse.center().y()));
    ASSERT_TRUE(App().WaitFor(u"Genesis 2:4 shown"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 1, 2, 4) && InSight(ActiveView(s), 4);
    })) << Describe(App().LastState()).toStdString();
    const TWidget after = NamedWidget(App().Widgets(), u"vt"_s);
    EXPECT_TRUE(kScreen.contains(after.rect()));
}

// A click on a cross reference lands on the verse it names.
TEST_F(E2eTest, ClickOnAVerseLinkLandsOnTheVerse)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Matthew 1:23"_s, 40, 1, 23));
    QString tag;
    const QRect xref = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_XREF"_s); }, &tag);
    ASSERT_FALSE(xref.isEmpty()) << Describe(App().LastState()).toStdString();
    const QRegularExpressionMatch m = QRegularExpression(u"id=(\\d+)\\.(\\d+)\\.(\\d+)"_s).match(tag);
    ASSERT_TRUE(m.hasMatch()) << tag.toStdString();
    const int book = m.captured(1).toInt(), chapter = m.captured(2).toInt(), verse = m.captured(3).toInt();
    Click(xref.center() + QPoint(0, 1));
    ASSERT_TRUE(App().WaitFor(u"the view at the cross reference's verse"_s, [=](const QJsonObject& s) {
        return ShowsVerse(s, book, chapter, std::max(verse, 1));
    })) << tag.toStdString();
}

// Moving to another chapter keeps the text across the reader's width.
// After every move (reference box, Next chapter, another tab) the text is
// laid out at the reader's width.
TEST_F(E2eTest, TextFillsTheReaderAfterMoving)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(FillsTheReader(ActiveView(App().LastState()))) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(GoTo(App(), u"Gen 2:1"_s, 1, 2, 1));
    EXPECT_TRUE(App().WaitFor(u"the text across the reader"_s,
                              [](const QJsonObject& s) { return FillsTheReader(ActiveView(s)); }))
        << "text width " << ActiveView(App().LastState()).value(u"textWidth"_s).toInt() << ", reader "
        << ActiveView(App().LastState()).value(u"readerWidth"_s).toInt();
}

// The view's Next chapter from Psalm 118 to the longest chapter: the psalm
// comes with its first verse in sight (the view shows a chapter's beginning
// first and completes it a moment later), then the verse keys take the
// reader to its last verse, and the reference box back to its first, where
// the first line stands where it stood.
TEST_F(E2eTest, NextChapterShowsTheFirstVerseThenTheWholeLongestChapter)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    ASSERT_TRUE(GoTo(App(), u"Ps 118:1"_s, 19, 118, 1));
    const QString view = ActiveViewName(App().LastState());
    ASSERT_TRUE(App().ClickButtonOf(u"actBibleNextChapter"_s, view));
    ASSERT_TRUE(App().WaitFor(u"Psalm 119 with its first verse in sight"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 19, 119, 1) && InSight(ActiveView(s), 1);
    })) << Describe(App().LastState()).toStdString();
    const int firstLineTop = ActiveView(App().LastState()).value(u"firstLineTop"_s).toInt();
    KeepShot(u"longest-chapter-top"_s);

    ASSERT_TRUE(ClickIntoTheReader(App()));
    Type(u"176"_s);
    ASSERT_TRUE(App().WaitFor(u"the last verse of Psalm 119 in sight"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return ShowsVerse(s, 19, 119, 176) && v.value(u"chapterComplete"_s).toBool() && InSight(v, 176);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"longest-chapter-end"_s);

    ASSERT_TRUE(GoTo(App(), u"Ps 119:1"_s, 19, 119, 1));
    ASSERT_TRUE(App().WaitFor(u"the top of Psalm 119 again"_s, [&](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return ShowsVerse(s, 19, 119, 1) && v.value(u"firstVisibleVerse"_s).toInt() == 1 &&
               v.value(u"firstLineTop"_s).toInt() == firstLineTop;
    })) << Describe(App().LastState()).toStdString();
}

// ---- The history ----

// Back and Next of the view's toolbar walk the verses shown before.
TEST_F(E2eTest, HistoryBackAndNext)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(GoTo(App(), u"Rom 8:28"_s, 45, 8, 28));
    const QString view = ActiveViewName(App().LastState());
    ASSERT_TRUE(App().ClickButtonOf(u"actBibleHistoryBack"_s, view));
    ASSERT_TRUE(App().WaitFor(u"Back to show John 3:16"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 43, 3, 16) && InSight(ActiveView(s), 16);
    }));
    ASSERT_TRUE(App().ClickButtonOf(u"actBibleHistoryNext"_s, view));
    ASSERT_TRUE(App().WaitFor(u"Next to show Romans 8:28"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 45, 8, 28) && InSight(ActiveView(s), 28);
    }));
}

// A reader opens the drop-down list of the Back button and picks an entry
// further back than one step; the view shows it, and Back and Next then
// walk the history from there.
TEST_F(E2eTest, HistoryDropDownGoesToTheEntryPicked)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(GoTo(App(), u"Rom 8:28"_s, 45, 8, 28));
    ASSERT_TRUE(GoTo(App(), u"Ps 23:1"_s, 19, 23, 1));
    const QString view = ActiveViewName(App().LastState());
    const int count = ActiveView(App().LastState()).value(u"historyCount"_s).toInt();
    ASSERT_GE(count, 4) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(App().ClickDropDownOf(u"actBibleHistoryBack"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"John 3:16 (WEB)"_s));
    ASSERT_TRUE(App().WaitFor(u"John 3:16 from the Back list"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 43, 3, 16) && InSight(ActiveView(s), 16);
    }));
    const QJsonObject v = ActiveView(App().LastState());
    EXPECT_EQ(v.value(u"bible"_s).toString(), u"web"_s);
    EXPECT_TRUE(Text(v).contains(u"loved"_s)) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(v.value(u"historyCount"_s).toInt(), count) << "picking an entry must not add one";
    EXPECT_EQ(v.value(u"historyPos"_s).toInt(), count - 3);

    // The Next list now holds the two entries after it; the newest one.
    ASSERT_TRUE(App().ClickDropDownOf(u"actBibleHistoryNext"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Psalms 23:1 (WEB)"_s));
    EXPECT_TRUE(App().WaitFor(u"Psalm 23:1 from the Next list"_s, [&](const QJsonObject& s) {
        return ShowsVerse(s, 19, 23, 1) && ActiveView(s).value(u"historyPos"_s).toInt() == count - 1;
    }));
}

// ---- Moving, zooming and refreshing from the view's toolbar ----

// Zooming in and out changes the text's size in steps and back; the text
// keeps wrapping at the reader's width.
TEST_F(E2eTest, ZoomInAndOut)
{
    // The view's whole toolbar in sight: the Bible view alone in the window.
    ASSERT_TRUE(StartWithOneBibleView(App()));
    const QString view = ActiveViewName(App().LastState());
    const int ppi = ActiveView(App().LastState()).value(u"ppi"_s).toInt();
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(App().ClickWidget(u"cmdZoomIn"_s, view));
        ASSERT_TRUE(App().WaitFor(u"zoom step %1"_s.arg(step), [&](const QJsonObject& s) {
            return ActiveView(s).value(u"ppi"_s).toInt() == ppi + 4 * step;
        }));
        EXPECT_FALSE(ActiveView(App().LastState()).value(u"hScroll"_s).toBool())
            << "a horizontal scroll bar after zooming in: " << Describe(App().LastState()).toStdString();
    }
    for (int step = 3; step >= 0; --step) {
        ASSERT_TRUE(App().ClickWidget(u"cmdZoomOut"_s, view));
        ASSERT_TRUE(App().WaitFor(u"zoom back to step %1"_s.arg(step), [&](const QJsonObject& s) {
            return ActiveView(s).value(u"ppi"_s).toInt() == ppi + 4 * step;
        }));
    }
    EXPECT_TRUE(ShowsAVerse(App().LastState()));
}

namespace {

// Runs a command of the active view's toolbar as a reader does: its button,
// or, where the toolbar is too narrow for it, its entry (caption) in the
// toolbar's overflow menu.
testing::AssertionResult RunToolbarCommand(TProgram& app, const QString& action, const QString& caption)
{
    const QString view = ActiveViewName(app.LastState());
    for (const QJsonValue& v : app.Widgets()) {
        const TWidget w{v.toObject()};
        if (w.info.value(u"action"_s).toString() == action && w.path().contains(view) && w.rect().width() > 0)
            return app.ClickButtonOf(action, view);
    }
    if (testing::AssertionResult r = app.ClickWidget(u"tlbxBible/qt_toolbar_ext_button"_s, view); !r)
        return r;
    return app.ClickMenuEntry(caption);
}

// Which of the six steps (previous/next book, chapter, verse) the active
// view offers, as "bBcCvV" with a letter for each step offered and "-" for
// each that is not.
QString Steps(const QJsonObject& state)
{
    const QJsonObject steps = ActiveView(state).value(u"steps"_s).toObject();
    QString out;
    const std::pair<const char16_t*, QChar> names[] = {
        {u"actBiblePrevBook", u'b'},    {u"actBibleNextBook", u'B'}, {u"actBiblePrevChapter", u'c'},
        {u"actBibleNextChapter", u'C'}, {u"actBiblePrevVerse", u'v'}, {u"actBibleNextVerse", u'V'}};
    for (const auto& [name, letter] : names)
        out += steps.value(QString::fromUtf16(name)).toBool() ? letter : u'-';
    return out;
}

}  // namespace

// A reader walks the Bible with the view's toolbar: verse by verse over
// the end of Genesis into Exodus, a chapter back, a book on and back to the
// start of the Bible (where nothing leads further back), then Psalms from
// the next-book drop-down. At Psalm 119 the text is zoomed in and out, and
// with a few words selected further down the chapter the view is refreshed:
// the text is rendered again, the same words stay selected and the reader
// stays where it was scrolled to.
TEST_F(E2eTest, ToolbarStepsZoomAndARefreshThatKeepsTheSelection)
{
    // The view's whole toolbar in sight: the Bible view alone in the window.
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Gen 50:25"_s, 1, 50, 25));
    const QString view = ActiveViewName(App().LastState());

    struct Step {
        const char16_t* action;
        const char16_t* caption;
        int book, chapter, verse;
        const char16_t* steps;  // offered afterwards
    };
    const Step walk[] = {
        {u"actBibleNextVerse", u"Next verse", 1, 50, 26, u"-BcCvV"},
        {u"actBibleNextVerse", u"Next verse", 2, 1, 1, u"bBcCvV"},
        {u"actBiblePrevChapter", u"Previous chapter", 1, 50, 1, u"-BcCvV"},
        {u"actBibleNextBook", u"Next book", 2, 1, 1, u"bBcCvV"},
        {u"actBiblePrevBook", u"Previous book", 1, 1, 1, u"-B-C-V"},
    };
    for (const Step& s : walk) {
        const QString action = QString::fromUtf16(s.action);
        ASSERT_TRUE(RunToolbarCommand(App(), action, QString::fromUtf16(s.caption)));
        ASSERT_TRUE(App().WaitFor(action + u" to show %1 %2:%3"_s.arg(s.book).arg(s.chapter).arg(s.verse),
                                  [&](const QJsonObject& st) {
                                      return ShowsVerse(st, s.book, s.chapter, s.verse) &&
                                             InSight(ActiveView(st), s.verse);
                                  }));
        EXPECT_EQ(Steps(App().LastState()), QString::fromUtf16(s.steps)) << action.toStdString();
    }
    EXPECT_EQ(ActiveView(App().LastState()).value(u"bible"_s).toString(), u"web"_s);

    // Psalms from the books after Genesis.
    ASSERT_TRUE(App().ClickDropDownOf(u"actBibleNextBook"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Psalms"_s));
    ASSERT_TRUE(App().WaitFor(u"Psalm 1:1 from the drop-down"_s,
                              [](const QJsonObject& s) { return ShowsVerse(s, 19, 1, 1); }));

    // Zoom at Psalm 119: two steps in, one out.
    ASSERT_TRUE(GoTo(App(), u"Ps 119:1"_s, 19, 119, 1));
    const int ppi = ActiveView(App().LastState()).value(u"ppi"_s).toInt();
    for (const auto& [button, to] : {std::pair{u"cmdZoomIn"_s, ppi + 4}, std::pair{u"cmdZoomIn"_s, ppi + 8},
                                     std::pair{u"cmdZoomOut"_s, ppi + 4}}) {
        ASSERT_TRUE(App().ClickWidget(button, view));
        ASSERT_TRUE(App().WaitFor(u"the zoom at %1 pixels per inch"_s.arg(to),
                                  [&](const QJsonObject& s) { return ActiveView(s).value(u"ppi"_s).toInt() == to; }));
    }

    // Down the chapter with the wheel, then a few words selected there.
    const QRect reader = ReaderRect(App().LastState());
    ASSERT_GT(reader.height(), 200) << Describe(App().LastState()).toStdString();
    for (int notch = 0; notch < 6; ++notch)
        Click(reader.center(), 5);
    ASSERT_TRUE(App().WaitFor(u"the reader scrolled down"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"scrollY"_s).toInt() > 0;
    }));
    // On the words of a line, below the Strong's numbers raised over it:
    // a press on a link does not start a selection.
    const QPoint from(reader.left() + 40, reader.center().y() + 12);
    Press(from);
    DragTo(from, from + QPoint(std::min(250, reader.width() - 80), 0));
    Release();
    ASSERT_TRUE(App().WaitFor(u"words selected"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"selection"_s).toInt() > 3;
    }));
    const QJsonObject before = ActiveView(App().LastState());
    const QString selected = before.value(u"selectedText"_s).toString();
    const int scrollY = before.value(u"scrollY"_s).toInt();
    const int renders = before.value(u"renderCount"_s).toInt();
    const int verse = before.value(u"verse"_s).toInt();
    ASSERT_GT(verse, 1);

    ASSERT_TRUE(RunToolbarCommand(App(), u"actRefreshView"_s, u"Refresh"_s));
    ASSERT_TRUE(App().WaitFor(u"the text rendered again"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"renderCount"_s).toInt() > renders;
    }));
    const QJsonObject after = ActiveView(App().LastState());
    const std::string seen = Describe(App().LastState()).toStdString();
    EXPECT_EQ(after.value(u"selectedText"_s).toString(), selected) << seen;
    EXPECT_EQ(after.value(u"scrollY"_s).toInt(), scrollY) << seen;
    EXPECT_TRUE(ShowsVerse(App().LastState(), 19, 119, verse)) << seen;
    EXPECT_EQ(after.value(u"ppi"_s).toInt(), ppi + 4) << seen;
    EXPECT_EQ(after.value(u"historyCount"_s).toInt(), before.value(u"historyCount"_s).toInt()) << seen;
}

// ---- The tabs ----

// Every tab of the view at a verse that one of the Bibles lacks: the New
// Testament alone at Genesis 1:1, then Column Text, Compare and Verse list.
// On a first start no Bible is chosen for Compare: it compares the view's
// Bibles, so Genesis 1:1 is there in those that have it.
TEST_F(E2eTest, EveryTabAtAVerseOneBibleLacks)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const int tabs = int(ActiveView(App().LastState()).value(u"tabs"_s).toArray().size());
    ASSERT_EQ(tabs, 8) << Describe(App().LastState()).toStdString();
    const QString view = ActiveViewName(App().LastState());
    for (int i = 0; i < tabs; ++i) {
        const QString text = ActiveView(App().LastState()).value(u"tabs"_s).toArray()[i].toString();
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, i, view));
        ASSERT_TRUE(App().WaitFor(u"tab %1 (%2) shown"_s.arg(i).arg(text), [&](const QJsonObject& s) {
            const QJsonObject v = ActiveView(s);
            return v.value(u"tab"_s).toInt() == i && !Text(v).trimmed().isEmpty();
        }));
        const QJsonObject v = ActiveView(App().LastState());
        EXPECT_TRUE(ShowsVerse(App().LastState(), 1, 1, 1)) << Describe(App().LastState()).toStdString();
        if (QString(text).remove(u'&') == u"Compare"_s) {
            EXPECT_TRUE(Text(v).contains(u"beginning"_s)) << "Compare shows no Bible that has Genesis 1:1";
        }
    }
}

// The tab keys the tab hints name, in the real window: Alt+2 shows the
// second Bible, Alt+I Column Text of it, Alt+P Compare, Alt+L the verse
// list and Alt+1 the first Bible again; each checks its tab as a click
// would. (Alt+P was taken by the Compare caption's own underlined letter,
// which only moved the bar's mark.)
TEST_F(E2eTest, TabKeysSwitchTheTabs)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QJsonObject start = ActiveView(App().LastState());
    const QString view = start.value(u"name"_s).toString();
    ASSERT_EQ(start.value(u"tabs"_s).toArray().size(), 8) << Describe(App().LastState()).toStdString();
    // The keys act in the view that holds the focus.
    ASSERT_TRUE(ClickIntoTheReader(App()));
    ASSERT_TRUE(App().WaitFor(u"the click in the reader"_s, ShowsAVerse));
    const int verse = ActiveView(App().LastState()).value(u"verseIndex"_s).toInt();
    const struct {
        const char* keys;
        int tab;
        int viewType;  // 1 one Bible, 2 Compare, 3 verse list, 4 Column Text
    } steps[] = {
        {"alt+2", 1, 1}, {"alt+i", 5, 4}, {"alt+p", 6, 2}, {"alt+l", 7, 3}, {"alt+1", 0, 1},
    };
    QString second;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.keys);
        Key(QString::fromLatin1(s.keys));
        ASSERT_TRUE(App().WaitFor(u"%1 to check tab %2"_s.arg(QString::fromLatin1(s.keys)).arg(s.tab),
                                  [&](const QJsonObject& state) {
                                      const QJsonObject v = ActiveView(state);
                                      return v.value(u"tab"_s).toInt() == s.tab &&
                                             v.value(u"viewType"_s).toInt() == s.viewType;
                                  }))
            << Describe(App().LastState()).toStdString();
        const QJsonObject v = ActiveView(App().LastState());
        if (s.tab == 1)
            second = v.value(u"bible"_s).toString();
        if (s.viewType == 4) {
            // Column Text of the Bible shown before.
            EXPECT_EQ(v.value(u"bible"_s).toString(), second);
        }
        if (s.tab == 0) {
            EXPECT_EQ(v.value(u"bible"_s).toString(), start.value(u"bible"_s).toString());
        }
        EXPECT_EQ(v.value(u"verseIndex"_s).toInt(), verse) << Describe(App().LastState()).toStdString();
    }
}

// The tab bar's row offers no drop-down that opens on nothing and no box
// that takes typing to no end: the tab-context and tab-options buttons
// each open a menu with entries, and the tabs begin after the Bible box.
TEST_F(E2eTest, TabRowOffersNoEmptyDropDowns)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = ActiveViewName(App().LastState());
    for (const QString& name : {u"tbitemTabContext"_s, u"tbitemTabs"_s}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(App().ClickWidget(name, view));
        TWidget menu;
        ASSERT_TRUE(App().WaitFor(u"its menu"_s, [&](const QJsonObject&) {
            menu = OpenMenu(App());
            return menu.valid() && !menu.info.value(u"actions"_s).toArray().isEmpty();
        }));
        EXPECT_TRUE(OnScreen(menu));
        Key(u"Escape"_s);
        ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));
    }
    const TWidget tabs = App().FindWidget(u"tlbxBibles"_s, view);
    const TWidget box = App().FindWidget(u"edtVol"_s, view);
    ASSERT_TRUE(tabs.valid() && box.valid());
    EXPECT_GE(tabs.rect().left(), box.rect().right());
}

// A program folder with the English language file and a German one beside
// the program. The reader picks Deutsch in View > Language: the special
// tabs take their German captions, the chapter is shown again with the
// book's German name, and John 3:16 stays the verse in sight; English again
// brings the English captions back.
TEST_F(E2eTest, LanguageChangeRetranslatesTheTabsAndKeepsTheVerse)
{
    ASSERT_EQ(MakeTwoLanguageProgramFolder(App()).toStdString(), "");
    App().SetProgramFolder(App().Home() + u"/program"_s);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    const auto tabs = [](const QJsonObject& s) {
        QStringList texts;
        for (const QJsonValue& t : ActiveView(s).value(u"tabs"_s).toArray())
            texts << t.toString();
        return texts;
    };
    ASSERT_EQ(tabs(App().LastState()).join(u", "_s).toStdString(), "WEB, Column Text, Compare, Verse list");
    const struct {
        const char* language;
        QStringList tabs;
        QString heading;
    } steps[] = {
        {"Deutsch (DE)", {u"WEB"_s, u"Spaltentext"_s, u"Vergleich"_s, u"Versliste"_s}, u"Johannes 3"_s},
        {"English (EN)", {u"WEB"_s, u"Column Text"_s, u"Compare"_s, u"Verse list"_s}, u"John 3"_s},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.language);
        ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"mnuLanguages"_s));
        ASSERT_TRUE(App().ClickMenuEntry(QString::fromLatin1(step.language)));
        EXPECT_TRUE(App().WaitFor(u"the tabs and the chapter in the new language"_s, [&](const QJsonObject& s) {
            return tabs(s) == step.tabs && Text(ActiveView(s)).contains(step.heading);
        })) << tabs(App().LastState()).join(u", "_s).toStdString();
        const QJsonObject v = ActiveView(App().LastState());
        EXPECT_TRUE(ShowsVerse(App().LastState(), 43, 3, 16) && InSight(v, 16))
            << Describe(App().LastState()).toStdString();
        EXPECT_EQ(v.value(u"bible"_s).toString().toStdString(), "web");
        EXPECT_TRUE(Text(v).contains(u"loved"_s));
    }
}

// ---- A second Bible view ----

namespace {

// F11, then the reader picks the right column in the menu that asks where
// the new Bible view goes (the picture under its label "Right column").
testing::AssertionResult NewViewInTheRightColumn(TProgram& app)
{
    const QString first = ActiveViewName(app.LastState());
    Key(u"F11"_s);
    TWidget place;
    if (testing::AssertionResult r = app.WaitForWidget(u"rc_wctx_dockto"_s, place); !r)
        return r;
    TWidget label;
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"text"_s).toString() == u"Right column"_s)
            label = TWidget{v.toObject()};
    if (!label.valid())
        return testing::AssertionFailure() << "the placement menu has no \"Right column\"";
    Click(QPoint(label.rect().left() + 24, label.rect().bottom() + 24));
    return app.WaitFor(u"a second Bible view, active, showing a verse"_s, [&](const QJsonObject& s) {
        return Views(s).size() == 2 && ActiveViewName(s) != first && ShowsAVerse(s);
    });
}

}  // namespace

// A new Bible view (F11) becomes the active one and shows the verse of the
// view it came from; the first view stays.
TEST_F(E2eTest, NewViewWithF11)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(NewViewInTheRightColumn(App()));
    EXPECT_TRUE(ShowsVerse(App().LastState(), 43, 3, 16)) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(ActiveView(App().LastState()).value(u"bible"_s).toString(), u"web"_s);
}

// The new view in a right column it opens: a usable width, no horizontal
// scroll bar, and the verse it was made at in sight.
TEST_F(E2eTest, NewViewInTheRightColumnHasRoomAndShowsTheVerse)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(NewViewInTheRightColumn(App()));
    EXPECT_TRUE(App().WaitFor(u"the new view with room to read and John 3:16 in sight"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"readerWidth"_s).toInt() >= 250 && FillsTheReader(v) && InSight(v, 16);
    }));
}

// ---- Column Text ----

// Column Text shows a verse range as word stacks. They run on one line the
// reader scrolls sideways, unless "dbv.interl.wordwrap" is set for the view
// in config.ini: then they wrap at the reader's width. Esther 8:9, the
// longest verse, is many times wider than the reader.
TEST_F(E2eTest, ColumnTextWrapsOnlyWithWordWrap)
{
    const auto showColumnText = [this] {
        // Its caption names the Bible while it is shown: "Column Text (WEB)".
        int tab = -1;
        const QJsonArray tabs = ActiveView(App().LastState()).value(u"tabs"_s).toArray();
        for (int i = 0; i < tabs.size() && tab < 0; ++i)
            if (tabs[i].toString().startsWith(u"Column Text"_s))
                tab = i;
        if (tab < 0)
            return testing::AssertionFailure() << "no tab Column Text: " << Describe(App().LastState()).toStdString();
        const QString view = ActiveViewName(App().LastState());
        if (ActiveView(App().LastState()).value(u"tab"_s).toInt() != tab) {
            if (testing::AssertionResult r = App().ClickTab(u"tlbxBibles"_s, tab, view); !r)
                return r;
        }
        return App().WaitFor(u"the word stacks of Esther 8:9 in Column Text"_s, [](const QJsonObject& s) {
            const QJsonObject v = ActiveView(s);
            return ShowsVerse(s, 17, 8, 9) && v.value(u"stacks"_s).toArray().size() > 50;
        });
    };
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Esth 8:9"_s, 17, 8, 9));
    ASSERT_TRUE(showColumnText());
    const QJsonObject oneLine = ActiveView(App().LastState());
    EXPECT_TRUE(oneLine.value(u"hScroll"_s).toBool()) << Describe(App().LastState()).toStdString();
    EXPECT_GT(oneLine.value(u"textWidth"_s).toInt(), 2 * oneLine.value(u"readerWidth"_s).toInt())
        << Describe(App().LastState()).toStdString();
    const QString view = ActiveViewName(App().LastState());
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"tlbx."_s + view, u"dbv.interl.wordwrap"_s, u"1"_s));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(showColumnText());
    EXPECT_TRUE(App().WaitFor(u"the stacks wrapped at the reader's width"_s,
                              [](const QJsonObject& s) { return FillsTheReader(ActiveView(s)); }));
}

namespace {

// The text of Column Text with every word stack put back as its first line:
// the verse as a reader reads the top line across.
QString TopLineText(const QJsonObject& view)
{
    QString text = Text(view);
    const QJsonArray stacks = view.value(u"stacks"_s).toArray();
    QString out;
    qsizetype next = 0;
    for (const QChar c : text) {
        if (c == QChar::ObjectReplacementCharacter && next < stacks.size())
            out += stacks[next++].toArray().first().toString();
        else
            out += c;
    }
    return out;
}

}  // namespace

// Column Text of the KJV, whose Strong's numbers follow their words: every
// word stands over its number, no number runs into a word, and the words
// keep the blanks between them.
TEST_F(E2eTest, ColumnTextKeepsNumbersUnderTheirWords)
{
    static const QRegularExpression glued(u"\\p{L}[GH]\\d|[GH]\\d+\\p{L}"_s);
    static const QRegularExpression number(u"^[GH]\\d+$"_s);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    const int tab = TabOf(App().LastState(), u"Column Text"_s);
    ASSERT_GE(tab, 0) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, tab, ActiveViewName(App().LastState())));
    const struct {
        const char* reference;
        int book, chapter, verse;
        QString words;
    } cases[] = {
        {"Gen 1:1", 1, 1, 1, u"In the beginning God created the heaven and the earth."_s},
        {"John 3:16", 43, 3, 16,
         u"For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not "
         u"perish, but have everlasting life."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        if (!ShowsVerse(App().LastState(), c.book, c.chapter, c.verse)) {
            ASSERT_TRUE(GoTo(App(), QString::fromLatin1(c.reference), c.book, c.chapter, c.verse));
        }
        ASSERT_TRUE(App().WaitFor(u"the word stacks"_s, [&](const QJsonObject& s) {
            return ShowsVerse(s, c.book, c.chapter, c.verse) && ActiveView(s).value(u"tab"_s).toInt() == tab &&
                   !ActiveView(s).value(u"stacks"_s).toArray().isEmpty();
        }));
        const QJsonObject v = ActiveView(App().LastState());
        EXPECT_FALSE(Text(v).contains(glued)) << Text(v).toStdString();
        for (const QJsonValue& stack : v.value(u"stacks"_s).toArray()) {
            const QJsonArray lines = stack.toArray();
            const std::string shown = QJsonDocument(lines).toJson(QJsonDocument::Compact).toStdString();
            ASSERT_GE(lines.size(), 2) << shown;
            EXPECT_TRUE(number.match(lines.last().toString()).hasMatch()) << shown;
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                EXPECT_FALSE(lines[i].toString().contains(glued) || lines[i].toString().contains(number)) << shown;
        }
        EXPECT_TRUE(TopLineText(v).contains(c.words)) << TopLineText(v).toStdString();
    }
}

// ---- Hostile Bible texts and a damaged side database ----

// The side database of a Bible (".idx3" in the cache: its headings, cross
// references and paragraphs) damaged or gone between two runs, with the
// leftovers of a build cut off beside it: the next run builds it again, the
// headings are back and the leftovers are gone.
TEST_F(E2eTest, SideDatabaseComesBackAfterDamage)
{
    const auto headingsAndXrefs = [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return ShowsVerse(s, 1, 1, 1) && v.value(u"bibleHeadings"_s).toBool() && v.value(u"bibleXrefs"_s).toBool() &&
               Text(v).contains(u"Commonly Called"_s);
    };
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(App().WaitFor(u"the WEB's heading and cross references at Genesis 1:1"_s, headingsAndXrefs));
    ASSERT_TRUE(App().Close());

    const QDir cache(App().Home() + u"/data/Quorvel/Cache"_s);
    const QStringList web = cache.entryList({u"web.ont.*.idx3"_s});
    const QStringList old = cache.entryList({u"kjv-ot.ot.*.idx3"_s});
    ASSERT_EQ(web.size(), 1) << cache.entryList().join(u' ').toStdString();
    ASSERT_EQ(old.size(), 1) << cache.entryList().join(u' ').toStdString();
    const QString webSide = cache.filePath(web.first());
    const QString oldSide = cache.filePath(old.first());
    QByteArray junk(int(QFileInfo(webSide).size()), '\0');
    for (qsizetype i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 131 + 7) % 253);
    {
        QFile f(webSide);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(junk);
    }
    ASSERT_TRUE(QFile::remove(oldSide));
    const QStringList leftovers = {webSide + u".tmp"_s, webSide + u".tmp-journal"_s, oldSide + u".tmp"_s};
    for (const QString& path : leftovers) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk.left(4096));
    }

    ASSERT_TRUE(App().Start());
    EXPECT_TRUE(App().WaitFor(u"the WEB's heading and cross references again"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"bible"_s).toString() == u"web"_s && headingsAndXrefs(s);
    }));
    ASSERT_TRUE(ShowBible(App(), u"KJV OT"_s, u"kjv-ot"_s));
    EXPECT_TRUE(App().WaitFor(u"the heading of the KJV's Old Testament again"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"bibleHeadings"_s).toBool() && Text(v).contains(u"The First Book of Moses, called Genesis"_s);
    }));
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString() << " is left";
    for (const QString& path : {webSide, oldSide}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString() << " was not built again";
        EXPECT_TRUE(f.read(16).startsWith("SQLite format 3")) << path.toStdString();
    }
}

// Regression: a verse index (".idx" in the cache) whose header still fits
// its Bible but whose entries are spoilt made every read of a book fail:
// the window started empty, at every start, without a word. The Bible's
// opening checks the entries and builds the index again.
TEST_F(E2eTest, SpoiltVerseIndexIsBuiltAgainAtTheNextStart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Gen 1:1"_s, 1, 1, 1));
    ASSERT_TRUE(App().Close());

    const QDir cache(App().Home() + u"/data/Quorvel/Cache"_s);
    const QStringList web = cache.entryList({u"web.ont.*.idx"_s});
    ASSERT_EQ(web.size(), 1) << cache.entryList().join(u' ').toStdString();
    const QString index = cache.filePath(web.first());
    QByteArray good;
    {
        QFile f(index);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        good = f.readAll();
        ASSERT_GT(good.size(), 22 + 6 * 2000);
        // The header stays; the entries of Genesis point past the text.
        ASSERT_TRUE(f.seek(22));
        f.write(QByteArray(6 * 2000, char(0xFF)));
    }

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"Genesis 1:1 of the WEB, and no message"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 1, 1, 1) && Text(ActiveView(s)).contains(u"beginning"_s) &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"spoilt-index-rebuilt"_s);
    QFile f(index);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().mid(22) == good.mid(22));
}

namespace {

// Verses of the fixed versification, Genesis 1:1 .. Revelation 22:21.
constexpr int kVerseCount = 31102;

// Writes a Bible text of both testaments: a byte order mark, one line per
// verse (verse(index), index 1 = Genesis 1:1), then the property lines.
bool WriteBible(const QString& path, const std::function<QByteArray(int)>& verse, const QByteArray& properties)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (int vi = 1; vi <= kVerseCount; ++vi)
        bytes += verse(vi) + '\n';
    bytes += properties;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray Properties(const QByteArray& title, const QByteArray& more)
{
    return "id=" + title + "\ntitle=" + title + "\nshort.title=" + title + "\ndescription=A hostile Bible text\n" +
           "lang=English\nrequires=0.1.0.0\n" + more;
}

// A program folder holding only that Bible text: the program starts on it,
// shows Genesis 1:1 with words and still goes where the reader types.
void StartsOnTheBibleAndStaysResponsive(TProgram& app, const std::function<QByteArray(int)>& verse,
                                        const QByteArray& properties, const QString& words)
{
    const QString folder = app.Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    ASSERT_TRUE(WriteBible(folder + u"/Bibles/hostile.ont"_s, verse, properties));
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(app));
    EXPECT_TRUE(ShowsVerse(app.LastState(), 1, 1, 1)) << Describe(app.LastState()).toStdString();
    const QString text = Text(ActiveView(app.LastState()));
    EXPECT_TRUE(text.contains(words)) << text.left(400).toStdString();
    ASSERT_TRUE(GoTo(app, u"Gen 1:20"_s, 1, 1, 20));
    ASSERT_TRUE(GoTo(app, u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(GoTo(app, u"Gen 1:1"_s, 1, 1, 1));
}

}  // namespace

// Every verse of Genesis 1 carries hundreds of raw-RTF picture groups that
// claim a huge picture each: cheap to write, and once every one of them
// became a picture of many megabytes.
TEST_F(E2eTest, BibleWithManyPictureGroupsInItsVerses)
{
    QByteArray pictures;
    for (int i = 0; i < 400; ++i)
        pictures += "<rtf tag=\"{\\pict\\wmetafile8\\picw100000\\pich100000 0102}\">";
    StartsOnTheBibleAndStaysResponsive(
        App(),
        [&](int vi) {
            return vi <= 31 ? "In the beginning " + pictures + " God created, verse " + QByteArray::number(vi)
                            : "Verse " + QByteArray::number(vi);
        },
        Properties("Pictures", {}), u"In the beginning"_s);
}

// Verse rules that each triple the verse: two dozen of them would make a
// verse of a few e's millions of characters long, every verse of the Bible
// when the program opens the text.
TEST_F(E2eTest, BibleWithVerseRulesThatGrowTheVerse)
{
    const QByteArray rules = QByteArray("verse.rule=\"(e)\",\"$1$1$1\"\n").repeated(12) +
                             QByteArray("verse.rule=\"e\",\"eee\",\"regex_off=1\"\n").repeated(12);
    StartsOnTheBibleAndStaysResponsive(
        App(), [](int vi) { return "Here the verse " + QByteArray::number(vi) + " reads eeeeeeeeee."; },
        Properties("Rules", rules), u"Here the verse 1 reads eeeeeeeeee."_s);
}

// ---- The mouse over the reader: the verse mark and the popups ----

namespace {

// The pixels of a short row of the screen, left to right.
QList<QRgb> PixelRow(const QImage& screen, int x, int y, int count)
{
    QList<QRgb> row;
    for (int i = 0; i < count; ++i)
        row << (screen.valid(x + i, y) ? screen.pixel(x + i, y) : 0);
    return row;
}

}  // namespace

// Each verse on a line of its own ("dbv.paragraph.mode" off in the view's
// section; the program offers no switch for it yet): the verse under the
// mouse gets a bracket at each end, drawn on the screen beside its
// paragraph, and no other verse gets one; when the mouse leaves the reader
// the brackets go.
TEST_F(E2eTest, HoverMarkBracketsTheVerseUnderTheMouse)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = ActiveViewName(App().LastState());
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"tlbx."_s + view, u"dbv.paragraph.mode"_s, u"0"_s));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    // The reader's place once the start has laid the window out: a point
    // taken for "above the reader" while the views were still being
    // restored lay over a verse once they were.
    QRect reader, before;
    ASSERT_TRUE(App().WaitFor(u"the start done and the reader at rest"_s, [&](const QJsonObject& s) {
        before = std::exchange(reader, ReaderRect(s));
        return s.value(u"main"_s).toObject().value(u"startupSteps"_s).toArray().contains(u"indexing"_s) &&
               !reader.isEmpty() && reader == before;
    }));
    const int current = ActiveView(App().LastState()).value(u"verse"_s).toInt();
    // The screen without a hover mark: the mouse on the view's toolbar.
    const QPoint away(reader.center().x(), reader.top() - 14);
    const auto noMark = [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"hoverVerse"_s).toInt() == 0 && v.value(u"hoverMarks"_s).toArray().isEmpty();
    };
    const auto hoverState = [&] {
        const QJsonObject v = ActiveView(App().LastState());
        return QJsonDocument(QJsonObject{{u"hoverVerse"_s, v.value(u"hoverVerse"_s)}, {u"hoverMarks"_s, v.value(u"hoverMarks"_s)}})
            .toJson(QJsonDocument::Compact)
            .toStdString();
    };
    MoveTo(away);
    ASSERT_TRUE(App().WaitFor(u"no verse under the mouse"_s, noMark)) << hoverState();
    const QImage unmarked = GrabScreen();
    ASSERT_FALSE(unmarked.isNull());

    // Down the reader until the mouse rests on a verse other than the
    // current one (whose own mark stands there already).
    int hovered = 0;
    QRect mark;
    for (int y = reader.center().y(); y < reader.bottom() - 10 && !hovered; y += 30) {
        MoveTo(QPoint(reader.center().x(), y));
        ASSERT_TRUE(App().WaitFor(u"the verse under the mouse"_s, [](const QJsonObject& s) {
            return ActiveView(s).value(u"hoverVerse"_s).toInt() > 0;
        }));
        const QJsonObject v = ActiveView(App().LastState());
        const QJsonArray marks = v.value(u"hoverMarks"_s).toArray();
        if (v.value(u"hoverVerse"_s).toInt() != current && !marks.isEmpty() &&
            RectOf(marks.first().toObject()).contains(reader.center().x(), y)) {
            hovered = v.value(u"hoverVerse"_s).toInt();
            mark = RectOf(marks.first().toObject());
        }
    }
    ASSERT_GT(hovered, 0) << "no mark under the mouse: " << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(reader.contains(mark.topLeft() - QPoint(3, 0))) << "the mark lies outside the reader";

    // The left bracket stands in the three pixels left of the paragraph,
    // beside its middle; the paragraph below keeps its margin as it was.
    const int x = mark.left() - 3;
    const int middle = mark.center().y(), below = mark.bottom() + 12;
    QImage marked;
    ASSERT_TRUE(App().WaitFor(u"the bracket painted"_s, [&](const QJsonObject&) {
        marked = GrabScreen();
        return PixelRow(marked, x, middle, 3) != PixelRow(unmarked, x, middle, 3);
    })) << "no bracket left of verse " << hovered;
    EXPECT_EQ(PixelRow(marked, x, below, 3), PixelRow(unmarked, x, below, 3)) << "a bracket beside the next verse";

    MoveTo(away);
    ASSERT_TRUE(App().WaitFor(u"no verse under the mouse after it left"_s, noMark)) << hoverState();
    EXPECT_TRUE(App().WaitFor(u"the bracket gone"_s, [&](const QJsonObject&) {
        return PixelRow(GrabScreen(), x, middle, 3) == PixelRow(unmarked, x, middle, 3);
    })) << "the bracket stays after the mouse left";
}

// A reader rests the pointer on a cross reference, a footnote mark and a
// Strong's number: each shows its popup beside the pointer, inside the
// screen, and it goes when the pointer leaves.
TEST_F(E2eTest, HoverOverLinksShowsTheirPopups)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    QString text;

    // The footnote after "only born" in John 3:16 of the WEB.
    const QRect note = LinkInSight(App().LastState(), [](const QString& t) {
        return t.startsWith(u"qv://"_s) && t.contains(u"?tid="_s) && !t.contains(u"_XREF_"_s) &&
               !t.contains(u"_STRONG_"_s) && !t.contains(u"_CMTLINK_"_s);
    });
    ASSERT_FALSE(note.isEmpty()) << "no footnote in sight: " << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(HoverForTip(App(), note, u"HoverOverLinks-footnote.png"_s, text));
    EXPECT_TRUE(text.contains(u"only born"_s)) << text.toStdString();

    // A Strong's number shows its entry of the Strong's dictionary.
    const QRect strong = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_STRONG_G"_s); });
    ASSERT_FALSE(strong.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(HoverForTip(App(), strong, u"HoverOverLinks-strong.png"_s, text));

    // Matthew 1:23 refers to Isaiah 7:14.
    ASSERT_TRUE(GoTo(App(), u"Matthew 1:23"_s, 40, 1, 23));
    const QRect xref = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_XREF"_s); });
    ASSERT_FALSE(xref.isEmpty()) << "no cross reference in sight: " << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(HoverForTip(App(), xref, u"HoverOverLinks-xref.png"_s, text));
    EXPECT_TRUE(text.contains(u"virgin"_s)) << text.toStdString();
}

// A reader rests the pointer on the Strong's number after "loved" in
// John 3:16: its popup shows beside the pointer, inside the screen, and
// goes when the pointer leaves; resting on it again a moment later shows
// it again. (A plain word of which the Bible tells nothing but the word
// shows no popup: tst_e2e_wordpopups.cpp.)
TEST_F(E2eTest, RestingOnAStrongsNumberAgainShowsItsPopupAgain)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    const QRect strong = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_STRONG_G"_s); });
    ASSERT_FALSE(strong.isEmpty()) << Describe(App().LastState()).toStdString();
    QString text;
    ASSERT_TRUE(HoverForTip(App(), strong, u"StrongPopup-first.png"_s, text));
    EXPECT_FALSE(text.trimmed().isEmpty());
    // Within half a second the tip takes the same link for the content it
    // still shows; a reader coming back later sees the popup again.
    ASSERT_TRUE(App().WaitFor(u"the tip to forget what it showed"_s,
                              [](const QJsonObject& s) { return !Tip(s).value(u"remembers"_s).toBool(); }));
    QString again;
    ASSERT_TRUE(HoverForTip(App(), strong, u"StrongPopup-again.png"_s, again));
    EXPECT_EQ(again, text);
}

// With "popup.darken" a preview lies on a gradient that darkens from its
// left to its right (on a plain reader, from white to a light grey of the
// tool-bar colour); without it the tip is plain white.
TEST_F(E2eTest, DarkenedTipShowsAGradient)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"general"_s, u"popup.darken"_s, u"1"_s));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Matthew 1:23"_s, 40, 1, 23));
    const QRect xref = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_XREF"_s); });
    ASSERT_FALSE(xref.isEmpty()) << "no cross reference in sight: " << Describe(App().LastState()).toStdString();
    MoveTo(xref.center() + QPoint(0, 1));
    ASSERT_TRUE(App().WaitFor(u"the tip over the link"_s, TipShows));
    SaveScreen(QDir(ShotFolder()).filePath(u"DarkenedTipShowsAGradient.png"_s));
    ASSERT_TRUE(TipReadable(App().LastState()));
    const QRect r = RectOf(Tip(App().LastState()));
    const QImage screen = GrabScreen();
    // In the document's top margin, above the text: the background alone.
    const int y = r.top() + 3;
    const QColor left = screen.pixelColor(r.left() + 3, y);
    const QColor right = screen.pixelColor(r.left() + r.width() * 3 / 4, y);
    EXPECT_GE(left.lightness(), 245) << left.name().toStdString();
    EXPECT_GT(left.lightness(), right.lightness() + 8) << left.name().toStdString() << " " << right.name().toStdString();
}

// ---- Copying verses ----

namespace {

QString Squeezed(const QString& s) { return s.simplified(); }

}  // namespace

// A reader drives a Bible view from the keyboard: digits typed quickly jump
// to verse 12, the arrows move a verse and a chapter, Alt+Left and
// Alt+Right move in the history; Ctrl+C without a selection puts the
// current verse on the clipboard as RTF and plain text; the right-click
// menu copies the verse it names, shows its find entry disabled while the
// program has no search view, and closes a second view.
TEST_F(E2eTest, ReaderKeysCopyAndTheReaderMenu)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    const QString view = ActiveViewName(App().LastState());
    ASSERT_TRUE(ClickIntoTheReader(App()));
    ASSERT_TRUE(App().WaitFor(u"the click in the reader"_s, ShowsAVerse));

    Type(u"12"_s);
    ASSERT_TRUE(App().WaitFor(u"digits 1, 2 to reach verse 12"_s,
                              [](const QJsonObject& s) { return ShowsVerse(s, 43, 3, 12); }))
        << Describe(App().LastState()).toStdString();
    const struct {
        const char* keys;
        int chapter, verse;  // verse 0: any verse of the chapter
    } steps[] = {
        {"Down", 3, 13}, {"Up", 3, 12}, {"Right", 4, 1}, {"alt+Left", 3, 0}, {"alt+Right", 4, 1}, {"Left", 3, 1},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.keys);
        Key(QString::fromLatin1(st.keys));
        ASSERT_TRUE(App().WaitFor(QString::fromLatin1(st.keys), [&](const QJsonObject& s) {
            const int v = st.verse ? st.verse : ActiveView(s).value(u"verse"_s).toInt();
            return ShowsVerse(s, 43, st.chapter, v);
        })) << Describe(App().LastState()).toStdString();
    }
    const int verse = ActiveView(App().LastState()).value(u"verse"_s).toInt();
    const QString readerText = Squeezed(Text(ActiveView(App().LastState())));

    if (!HaveXclip())
        GTEST_SKIP() << "xclip is not installed: the clipboard cannot be read";
    // Ctrl+C without a selection: the verse in the saved copy format, its
    // reference first (a fresh configuration: "%b %c:%v ").
    Key(u"ctrl+c"_s);
    const QString ref = u"John 3:"_s + QString::number(verse) + u' ';
    ASSERT_TRUE(WaitForClipboard([&](const QString& t) { return t.startsWith(ref); }));
    const QString copied = Squeezed(QString::fromUtf8(ClipboardAs(u"text/plain"_s)));
    const QString words = copied.mid(ref.size()).trimmed();
    EXPECT_GT(words.size(), 10) << copied.toStdString();
    EXPECT_TRUE(readerText.contains(words)) << copied.toStdString();
    const QByteArray rtf = ClipboardAs(u"text/rtf"_s);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.left(80).toStdString();
    EXPECT_TRUE(rtf.contains(words.section(u' ', 0, 0).toUtf8())) << rtf.toStdString();

    // The reader's menu at the middle of the text.
    const TWidget reader = App().FindWidget(u"reader"_s, view);
    ASSERT_TRUE(reader.valid());
    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), reader.center(), menu));
    KeepShot(u"reader-menu"_s);
    EXPECT_TRUE(OnScreen(menu));
    for (const QJsonValue& a : menu.info.value(u"actions"_s).toArray()) {
        const QJsonObject e = a.toObject();
        const QString text = e.value(u"text"_s).toString();
        if (text.startsWith(u"Find \""_s)) {
            // Named with its Bible; the Bible search view takes it.
            EXPECT_TRUE(text.contains(u" ["_s)) << text.toStdString();
            EXPECT_TRUE(e.value(u"enabled"_s).toBool()) << text.toStdString();
        }
        EXPECT_TRUE(QRect(0, 0, 1280, 900).contains(TWidget{e}.rect()) || TWidget{e}.rect().isEmpty())
            << text.toStdString();
    }
    const TWidget copyEntry = EntryStarting(menu, u"Copy John 3:"_s);
    ASSERT_TRUE(copyEntry.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    EXPECT_TRUE(copyEntry.info.value(u"enabled"_s).toBool());
    const QString entryVerse = copyEntry.info.value(u"text"_s).toString().section(u':', 1).section(u' ', 0, 0);
    ASSERT_GT(entryVerse.toInt(), 0) << copyEntry.info.value(u"text"_s).toString().toStdString();
    Click(copyEntry.center());
    ASSERT_TRUE(WaitForClipboard([&](const QString& t) { return t.startsWith(u"John 3:"_s + entryVerse + u' '); }));

    // A second view closed from its own menu.
    ASSERT_TRUE(NewViewInTheRightColumn(App()));
    const QString second = ActiveViewName(App().LastState());
    const TWidget secondReader = App().FindWidget(u"reader"_s, second);
    ASSERT_TRUE(secondReader.valid());
    ASSERT_TRUE(OpenReaderMenu(App(), secondReader.center(), menu));
    KeepShot(u"second-view-menu"_s);
    const TWidget close = EntryStarting(menu, u"Close this view"_s);
    ASSERT_TRUE(close.valid());
    EXPECT_TRUE(close.info.value(u"enabled"_s).toBool());
    Click(close.center());
    ASSERT_TRUE(App().WaitFor(u"the second view closed"_s, [&](const QJsonObject& s) {
        return Views(s).size() == 1 && ActiveViewName(s) == view;
    })) << Describe(App().LastState()).toStdString();
}

// The reader's "Copy" entry copies the verse at once; another program then
// reads it as RTF and as plain text, each rendered when it asks.
TEST_F(E2eTest, CopiedVerseIsReadByAnotherProgramAsRtfAndText)
{
    if (!HasXclip())
        GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Ps 23:1"_s, 19, 23, 1));
    // The reader's menu: "Copy" with the verse under the pointer.
    const QRect reader = ReaderRect(App().LastState());
    Click(reader.topLeft() + QPoint(60, 40), 3);
    ASSERT_TRUE(App().ClickMenuEntry(u"Copy Psalms 23:1"_s));
    ASSERT_TRUE(App().WaitFor(u"the copy on the clipboard"_s, [](const QJsonObject& s) {
        return CopyOf(s).value(u"clipboard"_s).toObject().value(u"pending"_s).toBool();
    }));
    EXPECT_EQ(CopyOf(App().LastState()).value(u"clipboard"_s).toObject().value(u"rendered"_s).toInt(), 0)
        << "rendered before anyone asked";
    const QString text = ReadClipboard(u"text/plain"_s);
    const QString rtf = ReadClipboard(u"text/rtf"_s);
    EXPECT_TRUE(text.contains(u" 23:"_s)) << text.toStdString();
    EXPECT_GT(text.size(), 20) << text.toStdString();
    EXPECT_TRUE(rtf.startsWith(u"{\\rtf"_s)) << rtf.left(80).toStdString();
    EXPECT_TRUE(rtf.contains(text.split(u' ').value(2))) << "the verse's words in the RTF";
    EXPECT_FALSE(text.contains(QChar(0))) << "a terminating NUL";
}

// "Copy verses (special)..." opens the copy window on the verse under the
// pointer; the wheel over To lengthens the range, a typed pattern becomes
// the custom format, the preview follows, and the copy carries it.
TEST_F(E2eTest, CopyWindowChangesRangeAndFormatWithAPreview)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Ps 23:1"_s, 19, 23, 1));
    const QRect reader = ReaderRect(App().LastState());
    Click(reader.topLeft() + QPoint(60, 40), 3);
    ASSERT_TRUE(App().ClickMenuEntry(u"Copy verses (special)..."_s));
    ASSERT_TRUE(App().WaitFor(u"the copy window"_s, [](const QJsonObject& s) {
        return CopyOf(s).value(u"window"_s).toObject().value(u"from"_s).toString().startsWith(u"From: [Psalms 23:"_s);
    }));
    QJsonObject win = CopyOf(App().LastState()).value(u"window"_s).toObject();
    EXPECT_EQ(win.value(u"count"_s).toString(), u"(1 verses)"_s);
    const int from = win.value(u"fromVi"_s).toInt();
    Shot(u"opened"_s);

    const TWidget to = App().FindWidget(u"sbTo"_s);
    ASSERT_TRUE(to.valid());
    for (int i = 0; i < 2; ++i)
        Click(to.center(), 5);  // wheel down: one verse later each
    ASSERT_TRUE(App().WaitFor(u"three verses"_s, [&](const QJsonObject& s) {
        const QJsonObject w = CopyOf(s).value(u"window"_s).toObject();
        return w.value(u"toVi"_s).toInt() == from + 2 && w.value(u"count"_s).toString() == u"(3 verses)"_s;
    }));
    ASSERT_TRUE(App().ClickWidget(u"txtBefore"_s));
    Key(u"ctrl+a"_s);
    Type(u"<%v> "_s);
    ASSERT_TRUE(App().WaitFor(u"the custom format in the preview"_s, [&](const QJsonObject& s) {
        const QJsonObject w = CopyOf(s).value(u"window"_s).toObject();
        return w.value(u"format"_s).toInt() == 15 && w.value(u"preview"_s).toString().contains(u"<2> "_s);
    }));
    Shot(u"custom"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCopyAndClose"_s));
    ASSERT_TRUE(App().WaitFor(u"the window closed with a copy"_s, [](const QJsonObject& s) {
        return !CopyOf(s).contains(u"window"_s) && CopyOf(s).contains(u"clipboard"_s);
    }));
    if (HasXclip()) {
        const QString text = ReadClipboard(u"text/plain"_s);
        EXPECT_TRUE(text.contains(u"<2> "_s) && text.contains(u"<3> "_s)) << text.toStdString();
    }
}

// ---- Verse lists ----

// The Verse list tab shows the view's list in place of the reader and its
// toolbar, empty at first and saying so. A verse typed while the list shows
// comes in the Bible read just before (the WEB here, not the Bible shown
// at the start); another tab brings the reader back at the verse.
TEST_F(E2eTest, VerseListTabShowsTheEmptyListAndTheReaderComesBack)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    const QString view = ActiveViewName(App().LastState());
    const auto showList = [&]() -> testing::AssertionResult {
        const int tab = TabOf(App().LastState(), u"Verse list"_s);
        if (tab < 0)
            return testing::AssertionFailure() << "no tab Verse list: " << Describe(App().LastState()).toStdString();
        if (testing::AssertionResult r = App().ClickTab(u"tlbxBibles"_s, tab, view); !r)
            return r;
        const auto listKind = [](const QJsonObject& s) { return ActiveView(s).value(u"viewType"_s).toInt() == 3; };
        if (testing::AssertionResult r = App().WaitFor(u"the list kind"_s, listKind); !r)
            return r;
        TWidget list;
        if (testing::AssertionResult r = App().WaitForWidget(u"verseList"_s, list); !r)
            return r;
        TWidget listReader;
        if (testing::AssertionResult r = App().WaitForWidget(u"vlReader"_s, listReader); !r)
            return r;
        const QString said = listReader.info.value(u"text"_s).toString();
        if (!said.startsWith(u"This verse list is empty."_s))
            return testing::AssertionFailure() << "the list says \"" << said.toStdString() << "\"";
        if (App().FindWidget(u"reader"_s, view).valid() || App().FindWidget(u"tlbxBible"_s, view).valid())
            return testing::AssertionFailure() << "the reader or its toolbar still shows beside the list";
        return testing::AssertionSuccess();
    };
    const auto readerBack = [&](const char* after) -> testing::AssertionResult {
        TWidget reader;
        if (testing::AssertionResult r = App().WaitForWidget(u"reader"_s, reader); !r)
            return r << " after " << after;
        if (App().FindWidget(u"verseList"_s, view).valid())
            return testing::AssertionFailure() << "the list still shows after " << after;
        return testing::AssertionSuccess();
    };

    ASSERT_TRUE(showList());
    ASSERT_TRUE(GoTo(App(), u"Ps 23:1"_s, 19, 23, 1));
    EXPECT_TRUE(readerBack("a typed reference"));
    const QJsonObject v = ActiveView(App().LastState());
    EXPECT_EQ(v.value(u"viewType"_s).toInt(), 1);
    EXPECT_EQ(v.value(u"bible"_s).toString().toStdString(), "web") << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(Text(v).contains(u"shepherd"_s)) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(showList());
    const int compare = TabOf(App().LastState(), u"Compare"_s);
    ASSERT_GE(compare, 0);
    ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, compare, view));
    ASSERT_TRUE(App().WaitFor(u"Compare at Psalm 23:1"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"viewType"_s).toInt() == 2 && ShowsVerse(s, 19, 23, 1) &&
               Text(ActiveView(s)).contains(u"shepherd"_s);
    }));
    EXPECT_TRUE(readerBack("Compare"));
}

// The verse list's "Add verse to list" opens the add-verse popup beside
// the pointer: the reader types a reference, takes the candidate with
// Enter and the popup goes; Escape closes it without a verse.
TEST_F(E2eTest, AddVersePopupTakesAReference)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const int tab = TabOf(App().LastState(), u"Verse list"_s);
    ASSERT_GE(tab, 0) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, tab, ActiveViewName(App().LastState())));
    ASSERT_TRUE(App().WaitFor(u"the verse list"_s,
                              [](const QJsonObject& s) { return ActiveView(s).value(u"viewType"_s).toInt() == 3; }));
    bool hasCommand = false;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"action"_s).toString() == u"cmdVLAdd"_s)
            hasCommand = true;
    ASSERT_TRUE(hasCommand) << "no \"Add verse to list\" button";

    ASSERT_TRUE(App().ClickButtonOf(u"cmdVLAdd"_s));
    TWidget popup;
    ASSERT_TRUE(App().WaitForWidget(u"frmAddVerse"_s, popup));
    EXPECT_TRUE(kScreen.contains(popup.rect())) << "the popup leaves the screen";
    Type(u"Ps 23:1"_s);
    ASSERT_TRUE(App().WaitFor(u"the candidates"_s, [&](const QJsonObject&) {
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"class").toString() == u"TVSEListBox"_s)
                return true;
        return false;
    }));
    Shot(u"typed"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the popup gone"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmAddVerse"_s).valid();
    }));
    // The verse is in the list.
    EXPECT_TRUE(App().WaitFor(u"Psalm 23:1 in the list"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"vlReader"_s).info.value(u"text"_s).toString().contains(u"shepherd"_s);
    }));
    Shot(u"added"_s);

    ASSERT_TRUE(App().ClickButtonOf(u"cmdVLAdd"_s));
    ASSERT_TRUE(App().WaitForWidget(u"frmAddVerse"_s, popup));
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the popup gone after Escape"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmAddVerse"_s).valid();
    }));
}

namespace {

// The references of the verse list's entries, in order.
QStringList EntryRefs(const QJsonObject& state)
{
    QStringList refs;
    for (const QJsonValue& e : VerseList(state).value(u"entries"_s).toArray())
        refs << e.toObject().value(u"ref"_s).toString();
    return refs;
}

// The list kind of the active view shows, with n entries.
bool ListShowsEntries(const QJsonObject& state, int n)
{
    const QJsonObject vl = VerseList(state);
    return ActiveView(state).value(u"viewType"_s).toInt() == 3 && vl.value(u"shown"_s).toBool() &&
           vl.value(u"entries"_s).toArray().size() == n;
}

// Goes to the reference in the active view's Bible tab, then adds the verse
// to the verse list with Ctrl+L, as a reader does, and waits for the list
// kind with n entries.
testing::AssertionResult AddWithCtrlL(TProgram& app, const QString& tab, const QString& bible,
                                      const QString& reference, int book, int chapter, int verse, int n)
{
    if (testing::AssertionResult r = ShowBible(app, tab, bible); !r)
        return r;
    if (testing::AssertionResult r = GoTo(app, reference, book, chapter, verse); !r)
        return r;
    if (testing::AssertionResult r = ClickIntoTheReader(app); !r)
        return r;
    Key(u"ctrl+l"_s);
    return app.WaitFor(u"the list with "_s + QString::number(n) + u" entries"_s,
                       [n](const QJsonObject& s) { return ListShowsEntries(s, n); });
}

// Shows the verse list by its tab in the active view.
testing::AssertionResult ShowListTab(TProgram& app)
{
    const int tab = TabOf(app.LastState(), u"Verse list"_s);
    if (tab < 0)
        return testing::AssertionFailure() << "no tab Verse list: " << Describe(app.LastState()).toStdString();
    if (testing::AssertionResult r = app.ClickTab(u"tlbxBibles"_s, tab, ActiveViewName(app.LastState())); !r)
        return r;
    return app.WaitFor(u"the list kind"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"viewType"_s).toInt() == 3 && VerseList(s).value(u"shown"_s).toBool();
    });
}

// Adds a reference through the list's own Add command (the add-verse popup).
testing::AssertionResult AddWithTheListCommand(TProgram& app, const QString& reference, int n)
{
    if (testing::AssertionResult r = app.ClickButtonOf(u"cmdVLAdd"_s, ActiveViewName(app.LastState())); !r)
        return r;
    TWidget popup;
    if (testing::AssertionResult r = app.WaitForWidget(u"frmAddVerse"_s, popup); !r)
        return r;
    Type(reference);
    if (testing::AssertionResult r = app.WaitFor(u"the candidates"_s, [&](const QJsonObject&) {
            for (const QJsonValue& v : app.Widgets())
                if (v.toObject().value(u"class").toString() == u"TVSEListBox"_s)
                    return true;
            return false;
        });
        !r)
        return r;
    Key(u"Return"_s);
    return app.WaitFor(u"the list with "_s + QString::number(n) + u" entries"_s,
                       [n](const QJsonObject& s) { return ListShowsEntries(s, n); });
}

// Saves the shown list; a new one is named name in the title box.
testing::AssertionResult SaveList(TProgram& app, const QString& name)
{
    if (testing::AssertionResult r = app.ClickButtonOf(u"cmdVLSave"_s, ActiveViewName(app.LastState())); !r)
        return r;
    if (!name.isEmpty()) {
        if (testing::AssertionResult r = app.WaitFor(u"the title box"_s, [](const QJsonObject& s) {
                return s.value(u"activeModal"_s).toObject().value(u"class"_s).toString() == u"QInputDialog"_s;
            });
            !r)
            return r;
        Key(u"ctrl+a"_s);
        Type(name);
        Key(u"Return"_s);
    }
    return app.WaitFor(u"the list saved"_s, [&](const QJsonObject& s) {
        const QJsonObject vl = VerseList(s);
        return !vl.value(u"saveEnabled"_s).toBool() && vl.value(u"id"_s).toInt() > 0 &&
               (name.isEmpty() || vl.value(u"title"_s).toString() == name);
    });
}

}  // namespace

// A reader collects verses in the verse list: Ctrl+L on the reader adds the
// verse shown (and shows the list), the list's Add command takes a typed
// reference; the list is named and saved, survives a look at a Bible and
// back, and comes back with its entries and their Bibles after a restart.
TEST_F(E2eTest, VerseListCollectsVersesAndKeepsThemAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(AddWithCtrlL(App(), u"WEB"_s, u"web"_s, u"John 3:16"_s, 43, 3, 16, 1));
    ASSERT_TRUE(AddWithCtrlL(App(), u"RV 1909"_s, u"rv1909"_s, u"Ps 23:1"_s, 19, 23, 1, 2))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(AddWithTheListCommand(App(), u"Gen 1:1"_s, 3));
    QJsonObject vl = VerseList(App().LastState());
    EXPECT_TRUE(vl.value(u"saveEnabled"_s).toBool());
    EXPECT_EQ(vl.value(u"id"_s).toInt(), -1);
    const QStringList refs = EntryRefs(App().LastState());
    KeepShot(u"three-entries"_s);

    ASSERT_TRUE(SaveList(App(), u"Comfort"_s));
    vl = VerseList(App().LastState());
    EXPECT_TRUE(vl.value(u"lists"_s).toArray().contains(u"Comfort"_s));
    const int id = vl.value(u"id"_s).toInt();

    // A look at a Bible and back: the same list, still saved.
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(ShowListTab(App()));
    ASSERT_TRUE(App().WaitFor(u"the list again"_s, [&](const QJsonObject& s) {
        return VerseList(s).value(u"id"_s).toInt() == id && EntryRefs(s) == refs;
    }));
    EXPECT_FALSE(VerseList(App().LastState()).value(u"saveEnabled"_s).toBool());
    const QJsonArray entries = VerseList(App().LastState()).value(u"entries"_s).toArray();

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the list after a restart"_s, [&](const QJsonObject& s) {
        const QJsonObject l = VerseList(s);
        return ActiveView(s).value(u"viewType"_s).toInt() == 3 && l.value(u"title"_s).toString() == u"Comfort"_s &&
               l.value(u"entries"_s).toArray().size() == entries.size();
    })) << Describe(App().LastState()).toStdString();
    const QJsonArray after = VerseList(App().LastState()).value(u"entries"_s).toArray();
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after.at(i).toObject().value(u"ref"_s), entries.at(i).toObject().value(u"ref"_s));
        EXPECT_EQ(after.at(i).toObject().value(u"bible"_s), entries.at(i).toObject().value(u"bible"_s));
    }
    EXPECT_FALSE(VerseList(App().LastState()).value(u"saveEnabled"_s).toBool());
    const QString text = VerseList(App().LastState()).value(u"text"_s).toString();
    EXPECT_TRUE(text.contains(u"shepherd"_s) || text.contains(u"pastor"_s)) << text.toStdString();
    KeepShot(u"after-restart"_s);
}

// A reader rests the pointer on a Strong's number in a verse of the verse
// list: its dictionary entry shows beside the pointer, as in the reader.
TEST_F(E2eTest, VerseListPreviewsTheLinkUnderThePointer)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(AddWithCtrlL(App(), u"WEB"_s, u"web"_s, u"John 3:16"_s, 43, 3, 16, 1));
    QRect strong;
    ASSERT_TRUE(App().WaitFor(u"a Strong's number in sight in the list"_s, [&](const QJsonObject& s) {
        for (const QJsonValue& l : VerseList(s).value(u"links"_s).toArray()) {
            const QJsonObject o = l.toObject();
            if (o.value(u"tag"_s).toString().contains(u"_STRONG_G25|"_s)) {
                strong = RectOf(o);
                return true;
            }
        }
        return false;
    })) << Describe(App().LastState()).toStdString();
    QString text;
    ASSERT_TRUE(HoverForTip(App(), strong, u"VerseListPreview-strong.png"_s, text));
    EXPECT_TRUE(text.contains(u"to love"_s)) << text.toStdString();
}

namespace {

// Where entry index of the active view's verse list is on the screen.
QRect EntryPlace(const QJsonObject& state, int index)
{
    const QJsonObject p =
        VerseList(state).value(u"entries"_s).toArray().at(index).toObject().value(u"place"_s).toObject();
    return {p.value(u"x"_s).toInt(), p.value(u"y"_s).toInt(), p.value(u"w"_s).toInt(), p.value(u"h"_s).toInt()};
}

}  // namespace

// A reader rearranges a list through the entry menu (a right click on an
// entry): the fourth entry moves to the top, the former first takes its
// place; another entry is deleted; then the list is set to three columns,
// whose entries stand side by side, whole, inside the reader.
TEST_F(E2eTest, VerseListEntryMenuRearrangesAndColumnsSetThree)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(AddWithCtrlL(App(), u"WEB"_s, u"web"_s, u"Gen 1:1"_s, 1, 1, 1, 1));
    ASSERT_TRUE(AddWithTheListCommand(App(), u"Ps 23:1"_s, 2));
    ASSERT_TRUE(AddWithTheListCommand(App(), u"John 3:16"_s, 3));
    ASSERT_TRUE(AddWithTheListCommand(App(), u"Rom 8:28"_s, 4));
    const QStringList before = EntryRefs(App().LastState());

    // The fourth entry to the top.
    const QRect fourth = EntryPlace(App().LastState(), 3);
    ASSERT_FALSE(fourth.isEmpty()) << Describe(App().LastState()).toStdString();
    Click(QPoint(fourth.left() + fourth.width() / 2, fourth.center().y()), 3);
    ASSERT_TRUE(App().ClickMenuEntry(u"Move"_s));
    ASSERT_TRUE(App().WaitFor(u"the Move menu"_s, [&](const QJsonObject&) {
        for (const QJsonValue& v : App().Widgets())
            for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                if (a.toObject().value(u"text"_s).toString() == u"Move to top"_s)
                    return true;
        return false;
    }));
    KeepShot(u"entry-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Move to top"_s));
    const QStringList moved{before.at(3), before.at(1), before.at(2), before.at(0)};
    ASSERT_TRUE(App().WaitFor(u"the fourth entry on top"_s, [&](const QJsonObject& s) { return EntryRefs(s) == moved; }))
        << EntryRefs(App().LastState()).join(u", "_s).toStdString();
    EXPECT_EQ(VerseList(App().LastState()).value(u"current"_s).toInt(), 0);

    // The second entry deleted.
    const QRect second = EntryPlace(App().LastState(), 1);
    ASSERT_FALSE(second.isEmpty());
    Click(QPoint(second.left() + second.width() / 2, second.center().y()), 3);
    ASSERT_TRUE(App().ClickMenuEntry(u"Delete (Shift+Delete)"_s));
    const QStringList left{moved.at(0), moved.at(2), moved.at(3)};
    ASSERT_TRUE(App().WaitFor(u"the second entry gone"_s, [&](const QJsonObject& s) { return EntryRefs(s) == left; }))
        << EntryRefs(App().LastState()).join(u", "_s).toStdString();
    EXPECT_TRUE(VerseList(App().LastState()).value(u"saveEnabled"_s).toBool());

    // Three columns: the three entries in one row, each whole in sight.
    ASSERT_TRUE(App().ClickButtonOf(u"cmdVLColumns"_s, ActiveViewName(App().LastState())));
    ASSERT_TRUE(App().ClickMenuEntry(u"3"_s));
    ASSERT_TRUE(App().WaitFor(u"three columns"_s, [](const QJsonObject& s) {
        const QJsonObject vl = VerseList(s);
        return vl.value(u"columns"_s).toInt() == 3 && EntryPlace(s, 2).left() > EntryPlace(s, 0).right();
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject vl = VerseList(App().LastState());
    const QJsonObject r = vl.value(u"reader"_s).toObject();
    const QRect reader(r.value(u"x"_s).toInt(), r.value(u"y"_s).toInt(), r.value(u"w"_s).toInt(), r.value(u"h"_s).toInt());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reader.contains(EntryPlace(App().LastState(), i))) << reader.x() << "," << reader.width();
        EXPECT_EQ(EntryPlace(App().LastState(), i).top(), EntryPlace(App().LastState(), 0).top());
    }
    EXPECT_FALSE(vl.value(u"hScroll"_s).toBool());
    EXPECT_LE(vl.value(u"textWidth"_s).toInt(), vl.value(u"readerWidth"_s).toInt() + 1);
    EXPECT_TRUE(vl.value(u"saveEnabled"_s).toBool());
    KeepShot(u"three-columns"_s);
    ASSERT_TRUE(SaveList(App(), u"Three"_s));
}
