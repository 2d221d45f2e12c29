// Scenarios where a bookmark meets a link, and a drag meets a selection:
// a bookmark whose words a link splits stays one bookmark and goes whole;
// a topic dragged with Shift held moves alone, the tree it left keeps no
// empty row, and the view that showed it says it went.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The rows of the bookmarks window's list ("name|subject|text"); empty
// when the window is not open.
QStringList BookmarkRows(TProgram& app)
{
    QStringList out;
    for (const QJsonValue& r : app.FindWidget(u"lvBookmarks"_s, u"frmBookmarks"_s).info.value(u"treeRows"_s).toArray())
        out.append(r.toString());
    return out;
}

bool BookmarksWindowOpen(TProgram& app)
{
    return app.FindWidget(u"frmBookmarks"_s).valid();
}

// The reader's menu at the point, then its entry starting with prefix.
testing::AssertionResult ReaderMenuEntry(TProgram& app, QPoint at, const QString& prefix)
{
    TWidget menu;
    if (!OpenReaderMenu(app, at, menu))
        return testing::AssertionFailure() << "no reader menu";
    const TWidget item = EntryStarting(menu, prefix);
    if (!item.valid())
        return testing::AssertionFailure() << "no " << prefix.toStdString() << " in the reader's menu";
    Click(item.center());
    return testing::AssertionSuccess();
}

// The bookmarks window from the reader's menu, once its list is filled.
testing::AssertionResult OpenBookmarks(TProgram& app, QPoint at)
{
    if (testing::AssertionResult a = ReaderMenuEntry(app, at, u"Bookmarks"_s); !a) {
        // With the caret on a bookmark the entry reads "Edit bookmark...".
        if (testing::AssertionResult b = ReaderMenuEntry(app, at, u"Edit bookmark"_s); !b)
            return b;
    }
    return app.WaitFor(u"the bookmarks window"_s, [&](const QJsonObject&) {
        return app.FindWidget(u"edtName"_s, u"frmBookmarks"_s).valid();
    });
}

// The window's "All bookmarks" page, and the rows of its list once shown.
testing::AssertionResult ShowAllBookmarks(TProgram& app, QStringList& rows)
{
    if (testing::AssertionResult a = app.ClickTab(u"pgcBookmarks/qt_tabwidget_tabbar"_s, 1, u"frmBookmarks"_s); !a)
        return a;
    TWidget list;
    if (testing::AssertionResult a = app.WaitForWidget(u"tsAll/lvBookmarks"_s, list); !a)
        return a;
    rows = BookmarkRows(app);
    return testing::AssertionSuccess();
}

QRect ReaderOf(const QJsonObject& state)
{
    return RectOf(BookView(state).value(u"parts"_s).toObject().value(u"reader"_s).toObject());
}

// The reader's dictionary "mine" (First, Second, Third, Fourth) in one book
// view (first) and "other" (Alpha, Beta) in a second (second), in a
// program folder made afresh and started.
testing::AssertionResult StartWithTwoDictionaryViews(TProgram& app, const QString& folder, QString& first,
                                                     QString& second)
{
    QDir(folder).removeRecursively();
    QString why = MakeFolderWithADictionary(folder, u"mine"_s,
                                            "$$$First\n<p>one</p>\n$$$Second\n<p>two</p>\n$$$Third\n<p>three</p>\n"
                                            "$$$Fourth\n<p>four</p>\n",
                                            {u"title=My notes"_s, u"abbrev=Mine"_s});
    if (!why.isEmpty())
        return testing::AssertionFailure() << why.toStdString();
    const QString entries = folder + u"/other.txt"_s;
    {
        QFile f(entries);
        if (!f.open(QIODevice::WriteOnly))
            return testing::AssertionFailure() << "cannot write " << entries.toStdString();
        f.write("$$$Alpha\n<p>The alpha note.</p>\n$$$Beta\n<p>The beta note.</p>\n");
    }
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE), {u"dictionary"_s, folder + u"/Books/other.dct.qvm"_s, entries,
                                                u"id=other"_s, u"user=1"_s, u"title=Other notes"_s, u"abbrev=Other"_s});
    if (!tool.waitForFinished(Scaled(60000)) || tool.exitCode() != 0)
        return testing::AssertionFailure() << tool.readAll().toStdString();
    app.SetProgramFolder(folder);
    if (testing::AssertionResult r = StartWithOneBibleView(app); !r)
        return r;
    if (testing::AssertionResult r = OpenMyNotes(app); !r)
        return r << Describe(app.LastState()).toStdString();
    first = BookView(app.LastState()).value(u"name"_s).toString();

    if (testing::AssertionResult r = app.ClickButtonOf(u"actNewBookView"_s); !r)
        return r;
    TWidget right;
    if (testing::AssertionResult r = app.WaitForWidget(u"DockToPalette1"_s, right); !r)
        return r;
    Click(right.center());
    if (testing::AssertionResult r = app.WaitFor(u"a second book view"_s, [&](const QJsonObject& s) {
            for (const QJsonValue& v : s.value(u"bookViews"_s).toArray())
                if (const QJsonObject o = v.toObject(); o.value(u"name"_s).toString() != first && BookViewPartsShown(o)) {
                    second = o.value(u"name"_s).toString();
                    return true;
                }
            return false;
        });
        !r)
        return r << Describe(app.LastState()).toStdString();
    for (const QJsonValue& t : BookViewNamed(app.LastState(), second).value(u"tabs"_s).toArray()) {
        const QJsonObject tab = t.toObject();
        if (tab.value(u"text"_s).toString().remove(u'&').trimmed() != u"Other"_s || !tab.contains(u"geometry"_s))
            continue;
        Click(RectOf(tab.value(u"geometry"_s).toObject()).center());
        break;
    }
    return app.WaitFor(u"the other dictionary in the second view"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookViewNamed(s, second);
        return v.value(u"module"_s).toString() == u"other"_s && RowTexts(v) == QStringList{u"Alpha"_s, u"Beta"_s};
    });
}

// Clicks the row of subject in the tree of the view named first and waits
// until the view shows it; then drags the row of dragged from that tree
// onto the upper edge of Alpha in the view named second, with Shift held
// from before the press, as a hand does.
testing::AssertionResult ShowAndShiftDrag(TProgram& app, const QString& first, const QString& second,
                                          const QString& subject, const QString& dragged)
{
    Click(At(RowOf(BookViewNamed(app.LastState(), first), subject)));
    if (testing::AssertionResult r = app.WaitFor(subject + u" shown"_s, [&](const QJsonObject& s) {
            return BookViewNamed(s, first).value(u"subject"_s).toString() == subject;
        });
        !r)
        return r << Describe(app.LastState()).toStdString();
    const QJsonObject source = BookViewNamed(app.LastState(), first);
    const QJsonObject target = BookViewNamed(app.LastState(), second);
    const QPoint alpha = At(RowOf(target, u"Alpha"_s));
    const int h = At(RowOf(target, u"Beta"_s)).y() - alpha.y();
    if (h <= 4)
        return testing::AssertionFailure() << "rows of " << h << " pixels";
    const QPoint from = At(RowOf(source, dragged));
    const QPoint to(alpha.x(), alpha.y() - h / 2 + 2);
    HoldKey(u"shift"_s, true);
    Press(from);
    DragTo(from, to, 8);
    MoveTo(to + QPoint(1, 0));
    Release();
    HoldKey(u"shift"_s, false);
    return testing::AssertionSuccess();
}

}  // namespace

// In the note "First" of the reader's dictionary a bookmark is put at the
// start; a link made on the first word splits the bookmarked words in two.
// The Bookmarks window lists it once; "Delete selected" takes it whole: the
// window then lists none, and after the note is stored and the program
// started again there is still none.
TEST_F(E2eTest, ABookmarkSplitByALinkIsListedOnceAndDeletedWhole)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-bkm-split"_s;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(OpenMyNotes(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"First"_s));
    ASSERT_TRUE(app.WaitFor(u"the note"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"The first note."_s) &&
               BookFormattingOf(s).value(u"target"_s).toBool();
    })) << Describe(app.LastState()).toStdString();
    const QRect reader = ReaderOf(app.LastState());
    const QPoint word(reader.left() + 12, reader.top() + 15);

    // The bookmark at the start of the note.
    Click(word);
    Key(u"ctrl+Home"_s);
    ASSERT_TRUE(OpenBookmarks(app, QPoint(reader.center().x(), reader.top() + 60)))
        << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickWidget(u"cmdInsert"_s, u"frmBookmarks"_s));
    ASSERT_TRUE(app.WaitFor(u"the bookmarks window closed"_s, [&](const QJsonObject&) { return !BookmarksWindowOpen(app); }));

    // A link on the first word: the bookmarked words are in two pieces now.
    DoubleClick(word);
    ASSERT_TRUE(app.WaitFor(u"a word selected"_s,
                            [](const QJsonObject& s) { return BookFormattingOf(s).value(u"selLength"_s).toInt() > 0; }));
    ASSERT_TRUE(ReaderMenuEntry(app, word, u"Hypertext "_s));
    TWidget ref;
    ASSERT_TRUE(app.WaitForWidget(u"frmHyperlink/txtRef"_s, ref));
    Click(ref.center());
    Type(u"John 3:16"_s);
    ASSERT_TRUE(app.WaitFor(u"the verse candidates"_s, [&](const QJsonObject&) {
        for (const QJsonValue& v : app.Widgets())
            if (v.toObject().value(u"class"_s).toString() == u"TVSEListBox"_s)
                return true;
        return false;
    }));
    Key(u"Return"_s);
    ASSERT_TRUE(app.WaitFor(u"the verse target"_s, [&](const QJsonObject&) {
        return app.FindWidget(u"txtTarget"_s, u"frmHyperlink"_s).info.value(u"text"_s).toString().startsWith(
            u"qv://bible."_s);
    }));
    ASSERT_TRUE(app.ClickWidget(u"frmHyperlink/cmdOK"_s));
    ASSERT_TRUE(app.WaitFor(u"the link on the word"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"links"_s).toArray().isEmpty() && s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(app.LastState()).toStdString();
    KeepShot(u"bkm-split-link"_s);

    // Listed once; "Delete selected" on its row.
    const QPoint away(reader.center().x(), reader.top() + 60);
    Click(away);
    ASSERT_TRUE(OpenBookmarks(app, away)) << Describe(app.LastState()).toStdString();
    QStringList rows;
    ASSERT_TRUE(ShowAllBookmarks(app, rows));
    ASSERT_EQ(rows.size(), 1) << rows.join(u" / "_s).toStdString();
    EXPECT_TRUE(rows.first().startsWith(u"bkm1|"_s)) << rows.first().toStdString();
    KeepShot(u"bkm-split-listed-once"_s);
    const TWidget list = app.FindWidget(u"lvBookmarks"_s, u"frmBookmarks"_s);
    const QJsonObject place = list.info.value(u"treeRowPlaces"_s).toArray().first().toObject();
    ASSERT_TRUE(place.contains(u"y"_s));
    Click(At(place));
    ASSERT_TRUE(app.WaitFor(u"its row chosen"_s, [&](const QJsonObject&) {
        const QJsonArray places = app.FindWidget(u"lvBookmarks"_s, u"frmBookmarks"_s).info.value(u"treeRowPlaces"_s).toArray();
        return !places.isEmpty() && places.first().toObject().value(u"selected"_s).toBool();
    }));
    KeepShot(u"bkm-split-chosen"_s);
    ASSERT_TRUE(app.ClickWidget(u"cmdDeleteSelected"_s, u"frmBookmarks"_s));
    ASSERT_TRUE(app.WaitFor(u"the bookmarks window closed"_s, [&](const QJsonObject&) { return !BookmarksWindowOpen(app); }));
    ASSERT_TRUE(OpenBookmarks(app, away)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowAllBookmarks(app, rows));
    EXPECT_TRUE(rows.isEmpty()) << rows.join(u" / "_s).toStdString();
    KeepShot(u"bkm-split-deleted"_s);
    ASSERT_TRUE(app.ClickWidget(u"cmdClose"_s, u"frmBookmarks"_s));
    ASSERT_TRUE(app.WaitFor(u"the bookmarks window closed"_s, [&](const QJsonObject&) { return !BookmarksWindowOpen(app); }));

    // Stored (the program ends), started again: no bookmark in the note.
    ASSERT_TRUE(app.Close());
    ASSERT_TRUE(StartAndWaitForAVerse(app));
    ASSERT_TRUE(MyNotesAfterTheStart(app)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(app, u"Second"_s));
    ASSERT_TRUE(ShowTopic(app, u"First"_s));
    ASSERT_TRUE(app.WaitFor(u"the note with its link"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"first note."_s) &&
               !BookView(s).value(u"links"_s).toArray().isEmpty();
    })) << Describe(app.LastState()).toStdString();
    const QRect again = ReaderOf(app.LastState());
    const QPoint awayAgain(again.center().x(), again.top() + 60);
    Click(awayAgain);
    ASSERT_TRUE(OpenBookmarks(app, awayAgain)) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(ShowAllBookmarks(app, rows));
    EXPECT_TRUE(rows.isEmpty()) << rows.join(u" / "_s).toStdString();
    KeepShot(u"bkm-split-after-restart"_s);
    ASSERT_TRUE(app.ClickWidget(u"cmdClose"_s, u"frmBookmarks"_s));
}

// The reader's dictionary "mine" (First, Second, Third, Fourth) in one book
// view and "other" (Alpha, Beta) in a second. First is selected; Shift held
// before the press on Third and a drag onto Alpha: Shift between two trees
// moves, and only Third moves. The tree it left shows First, Second and
// Fourth, no empty row; the other shows Third, Alpha, Beta. Then Fourth,
// shown, moves the same way, and the view it left says so.
TEST_F(E2eTest, AShiftDragMovesOnlyTheTopicPointedAtAndLeavesNoEmptyRow)
{
    TProgram& app = App();
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-shift-drag"_s;
    QString first, second;
    ASSERT_TRUE(StartWithTwoDictionaryViews(app, folder, first, second));

    // First chosen by a click; Shift down before the press on Third,
    // dragged onto Alpha's upper edge.
    ASSERT_EQ(RowTexts(BookViewNamed(app.LastState(), first)),
              (QStringList{u"First"_s, u"Second"_s, u"Third"_s, u"Fourth"_s}));
    ASSERT_TRUE(ShowAndShiftDrag(app, first, second, u"First"_s, u"Third"_s));

    ASSERT_TRUE(app.WaitFor(u"Third moved alone"_s, [&](const QJsonObject& s) {
        return RowTexts(BookViewNamed(s, second)) == QStringList{u"Third"_s, u"Alpha"_s, u"Beta"_s};
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.WaitFor(u"the tree it left without an empty row"_s, [&](const QJsonObject& s) {
        return RowTexts(BookViewNamed(s, first)) == QStringList{u"First"_s, u"Second"_s, u"Fourth"_s};
    })) << RowTexts(BookViewNamed(app.LastState(), first)).join(u" / "_s).toStdString();
    KeepShot(u"shift-drag-moved-one"_s);

    // Regression: the view a topic was moved out of kept it on screen,
    // empty and writable, and what the reader typed there was stored
    // nowhere, without a word. Fourth shown, then moved the same way: the
    // view it left says the topic went, read-only.
    ASSERT_TRUE(ShowAndShiftDrag(app, first, second, u"Fourth"_s, u"Fourth"_s));
    ASSERT_TRUE(app.WaitFor(u"Fourth moved, and the view it left saying so, read-only"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookViewNamed(s, first);
        return RowTexts(BookViewNamed(s, second)).contains(u"Fourth"_s) &&
               v.value(u"readerText"_s).toString().contains(u"no longer in this module"_s) &&
               v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool();
    })) << Describe(app.LastState()).toStdString();
    KeepShot(u"shift-drag-left-view"_s);
    ASSERT_TRUE(app.Close());
    EXPECT_EQ(SqlValue(folder + u"/Books/mine.dct.qvm"_s, u"select group_concat(subject, ',') from (select subject "
                                                           "from topics order by id);"_s),
              u"First,Second"_s);
}
