// Scenarios written with the book-view and shell work of this round.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A program folder with the sample Bibles and a dictionary of the reader's
// own, "notes": "Long" (a link to John 3:16 in the Reina-Valera, then 200
// numbered lines) and "Short"; empty when it is ready, else why not.
QString MakeFolderWithLongNotes(const QString& folder)
{
    QByteArray text = "$$$Long\n<p>See <a href=\"qv://bible.RV1909?43.3.16\">Juan 3:16</a> in Spanish.</p>\n";
    for (int i = 1; i <= 200; ++i)
        text += "<p>Line " + QByteArray::number(i) + " of the long note.</p>\n";
    text += "$$$Short\n<p>A short note.</p>\n";
    return MakeFolderWithADictionary(folder, u"notes"_s, text,
                                     {u"title=Long notes"_s, u"abbrev=Notes"_s,
                                      u"description=The reader's long notes"_s});
}

// The book view that shows the notes (empty when none).
QJsonObject NotesView(const QJsonObject& state)
{
    for (const QJsonValue& v : state.value(u"bookViews"_s).toArray())
        if (v.toObject().value(u"module"_s).toString() == u"notes"_s)
            return v.toObject();
    return {};
}

// Opens a book view below the Bible view, clicks its tab of the notes and
// waits for them in it.
testing::AssertionResult OpenNotes(TProgram& app)
{
    QStringList before;
    if (!app.WaitFor(u"the state"_s, [](const QJsonObject&) { return true; }))
        return testing::AssertionFailure() << "no state";
    for (const QJsonValue& v : app.LastState().value(u"bookViews"_s).toArray())
        before << v.toObject().value(u"name"_s).toString();
    if (!app.ClickButtonOf(u"actNewBookView"_s))
        return testing::AssertionFailure() << "no new book view button";
    TWidget below;
    if (!app.WaitForWidget(u"DockToPalette3"_s, below))
        return testing::AssertionFailure() << "no dock-to palette";
    Click(below.center());
    QJsonObject tab;
    const auto found = app.WaitFor(u"the new book view with a tab of the notes"_s, [&](const QJsonObject& s) {
        for (const QJsonValue& v : s.value(u"bookViews"_s).toArray()) {
            const QJsonObject view = v.toObject();
            if (before.contains(view.value(u"name"_s).toString()) || !BookViewPartsShown(view))
                continue;
            for (const QJsonValue& t : view.value(u"tabs"_s).toArray())
                if (t.toObject().value(u"module"_s).toString() == u"notes"_s && t.toObject().contains(u"geometry"_s))
                    tab = t.toObject();
        }
        return !tab.isEmpty();
    });
    if (!found)
        return found;
    Click(RectOf(tab.value(u"geometry"_s).toObject()).center());
    return app.WaitFor(u"the notes in a book view"_s, [](const QJsonObject& s) {
        const QJsonObject v = NotesView(s);
        return v.value(u"rows"_s).toArray().size() >= 2 && BookViewPartsShown(v);
    });
}

// Clicks the topic of that subject in the notes' tree and waits for it.
testing::AssertionResult ShowNote(TProgram& app, const QString& subject)
{
    const QJsonObject row = RowOf(NotesView(app.LastState()), subject);
    if (row.isEmpty())
        return testing::AssertionFailure() << "no row " << subject.toStdString();
    Click(At(row));
    return app.WaitFor(u"the topic "_s + subject, [&](const QJsonObject& s) {
        return NotesView(s).value(u"subject"_s).toString() == subject;
    });
}

// The book view shows the long note, laid out (it scrolls).
bool ShowsTheLongNote(const QJsonObject& view)
{
    return view.value(u"subject"_s).toString() == u"Long"_s &&
           view.value(u"readerText"_s).toString().contains(u"Line 20 of the long note"_s) &&
           view.value(u"readerScrollMax"_s).toInt() > 500 && BookViewPartsShown(view);
}

QString Compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)).left(1500);
}

// The tab of a book view's module, empty when none.
QJsonObject TabOfModule(const QJsonObject& view, const QString& module)
{
    for (const QJsonValue& t : view.value(u"tabs"_s).toArray())
        if (t.toObject().value(u"module"_s).toString() == module)
            return t.toObject();
    return {};
}

// Starts the program on a folder of its own with the long notes and opens
// them in a book view.
testing::AssertionResult StartOnTheLongNotes(TProgram& app)
{
    const QString folder = app.Home() + u"/program"_s;
    if (const QString why = MakeFolderWithLongNotes(folder); !why.isEmpty())
        return testing::AssertionFailure() << why.toStdString();
    app.SetProgramFolder(folder);
    if (testing::AssertionResult r = StartAndWaitForAVerse(app); !r)
        return r;
    if (testing::AssertionResult r = OpenNotes(app); !r)
        return r << " " << Describe(app.LastState()).toStdString();
    return testing::AssertionSuccess();
}

}  // namespace

// Regression: a book view came back after a restart at the end of its
// topic, even when the reader had left it at the top, and that end was then
// stored at exit. After a restart the reader sees the place they left: the
// top stays the top, and a place further down comes back.
TEST_F(E2eTest, BookViewComesBackAtThePlaceItWasLeft)
{
    ASSERT_TRUE(StartOnTheLongNotes(App()));
    ASSERT_TRUE(ShowNote(App(), u"Long"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the long note at its top"_s, [](const QJsonObject& s) {
        return ShowsTheLongNote(NotesView(s)) && NotesView(s).value(u"readerScroll"_s).toInt() == 0;
    })) << Compact(NotesView(App().LastState())).toStdString();
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the long note back"_s, [](const QJsonObject& s) {
        return ShowsTheLongNote(NotesView(s));
    })) << Compact(NotesView(App().LastState())).toStdString();
    // The place holds once the window has settled.
    ASSERT_TRUE(App().WaitFor(u"the long note still at its top"_s, [](const QJsonObject& s) {
        return ShowsTheLongNote(NotesView(s)) && NotesView(s).value(u"readerScroll"_s).toInt() == 0 &&
               NotesView(s).value(u"readerText"_s).toString().contains(u"Juan 3:16"_s);
    })) << Compact(NotesView(App().LastState())).toStdString();
    Shot(u"top-after-restart"_s);
    EXPECT_EQ(NotesView(App().LastState()).value(u"readerScroll"_s).toInt(), 0);

    // The reader scrolls down with the wheel; that place comes back too.
    const QRect reader = RectOf(NotesView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject());
    ASSERT_FALSE(reader.isEmpty()) << Compact(NotesView(App().LastState())).toStdString();
    MoveTo(reader.center());
    for (int i = 0; i < 6; ++i)
        Click(reader.center(), 5);
    ASSERT_TRUE(App().WaitFor(u"the long note scrolled down"_s, [](const QJsonObject& s) {
        return NotesView(s).value(u"readerScroll"_s).toInt() > 100;
    })) << Compact(NotesView(App().LastState())).toStdString();
    int place = -1;
    ASSERT_TRUE(App().WaitFor(u"the scrolling ended"_s, [&](const QJsonObject& s) {
        const int now = NotesView(s).value(u"readerScroll"_s).toInt();
        const bool still = now == place;
        place = now;
        return still;
    }));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the long note back at its place"_s, [&](const QJsonObject& s) {
        return ShowsTheLongNote(NotesView(s)) && NotesView(s).value(u"readerScroll"_s).toInt() == place;
    })) << place << " " << Compact(NotesView(App().LastState())).toStdString();
    Shot(u"place-after-restart"_s);
}

// Regression: a Bible link that names its Bible opened the verse in the
// Bible already shown. The Bible view shows the verse in the named Bible.
TEST_F(E2eTest, BibleLinkThatNamesABibleShowsThatBible)
{
    const QString folder = App().Home() + u"/program"_s;
    const QString why = MakeFolderWithLongNotes(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_NE(ActiveView(App().LastState()).value(u"bibleFile"_s).toString(), u"rv1909.ont"_s);
    ASSERT_TRUE(OpenNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowNote(App(), u"Long"_s)) << Describe(App().LastState()).toStdString();
    QJsonObject link;
    ASSERT_TRUE(App().WaitFor(u"the link to the Reina-Valera in sight"_s, [&](const QJsonObject& s) {
        for (const QJsonValue& l : NotesView(s).value(u"links"_s).toArray())
            if (l.toObject().value(u"target"_s).toString().startsWith(u"qv://bible.RV1909"_s))
                link = l.toObject();
        return !link.isEmpty();
    })) << Compact(NotesView(App().LastState())).toStdString();
    Click(At(link));
    ASSERT_TRUE(App().WaitFor(u"John 3:16 in the Reina-Valera"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"bibleFile"_s).toString() == u"rv1909.ont"_s && ShowsVerse(s, 43, 3, 16);
    })) << Describe(App().LastState()).toStdString();
    Shot(u"named-bible-shown"_s);
}

// "Create new window" on a book view: the new view shows the same tabs,
// module and topic as the view it came from. Resting the pointer on a tab
// shows the module's summary.
TEST_F(E2eTest, NewWindowOfABookViewAndTheTabHint)
{
    ASSERT_TRUE(StartOnTheLongNotes(App()));
    ASSERT_TRUE(ShowNote(App(), u"Short"_s)) << Describe(App().LastState()).toStdString();

    // The tab's hint.
    const QJsonObject tab = TabOfModule(NotesView(App().LastState()), u"notes"_s);
    ASSERT_TRUE(tab.contains(u"geometry"_s)) << Compact(tab).toStdString();
    const QString hint = tab.value(u"hint"_s).toString();
    EXPECT_TRUE(hint.contains(u"Long notes"_s) || hint.contains(u"long notes"_s)) << hint.toStdString();
    MoveTo(RectOf(tab.value(u"geometry"_s).toObject()).center() + QPoint(1, 0));
    MoveTo(RectOf(tab.value(u"geometry"_s).toObject()).center());
    ASSERT_TRUE(App().WaitFor(u"the tab's hint on the screen"_s, [&](const QJsonObject& s) {
        return !hint.isEmpty() && s.value(u"toolTip"_s).toString() == hint;
    })) << App().LastState().value(u"toolTip"_s).toString().toStdString();
    Shot(u"tab-hint"_s);
    MoveTo(QPoint(5, 5));

    const QJsonObject first = NotesView(App().LastState());
    QStringList before;
    for (const QJsonValue& v : App().LastState().value(u"bookViews"_s).toArray())
        before << v.toObject().value(u"name"_s).toString();
    ASSERT_TRUE(App().ClickButtonOf(u"cmdNewWindow"_s, first.value(u"name"_s).toString()));
    TWidget right;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette1"_s, right));
    Click(right.center());
    QJsonObject twin;
    ASSERT_TRUE(App().WaitFor(u"a new book view on the same topic"_s, [&](const QJsonObject& s) {
        twin = {};
        for (const QJsonValue& v : s.value(u"bookViews"_s).toArray())
            if (!before.contains(v.toObject().value(u"name"_s).toString()))
                twin = v.toObject();
        QStringList a, b;
        for (const QJsonValue& t : first.value(u"tabs"_s).toArray())
            a << t.toObject().value(u"text"_s).toString();
        for (const QJsonValue& t : twin.value(u"tabs"_s).toArray())
            b << t.toObject().value(u"text"_s).toString();
        return a == b && twin.value(u"module"_s).toString() == u"notes"_s &&
               twin.value(u"subject"_s).toString() == u"Short"_s && BookViewPartsShown(twin);
    })) << Compact(twin).toStdString();
    Shot(u"new-window"_s);
}

// The module-set editor keeps the width of its available-modules side and
// of the list's columns: after closing and opening it again, and after a
// restart.
TEST_F(E2eTest, ModuleSetEditorKeepsItsWidths)
{
    ASSERT_TRUE(StartOnTheLongNotes(App()));

    const auto openEditor = [&](TWidget& left, TWidget& list) -> testing::AssertionResult {
        if (auto r = App().ClickWidget(u"tlbxModules/cmdOptions"_s, NotesView(App().LastState()).value(u"name"_s).toString()); !r)
            return r;
        if (auto r = App().ClickMenuEntry(u"Define module sets..."_s); !r)
            return r;
        TWidget pages;
        if (auto r = App().WaitForWidget(u"pages"_s, pages); !r)
            return r;
        // Room for the custom set's buttons beside a wider available side.
        ResizeWindowNamed(App(), u"frmCustomizeBookTabs"_s, 1100, 600);
        if (auto r = App().ClickTab(u"pages/qt_tabwidget_tabbar"_s, 1); !r)
            return r;
        if (auto r = App().WaitForWidget(u"pnlLeft"_s, left); !r)
            return r;
        return App().WaitForWidget(u"vtA"_s, list);
    };
    TWidget left, list;
    ASSERT_TRUE(openEditor(left, list));
    Shot(u"editor-opened"_s);
    const int leftWidth = left.rect().width();
    const QJsonArray columns = list.info.value(u"columnWidths"_s).toArray();
    ASSERT_GE(columns.size(), 3) << Compact(list.info).toStdString();
    // The splitter right of the available side, 120 pixels to the right.
    const QPoint grip(left.rect().right() + 2, left.rect().center().y());
    Press(grip);
    DragTo(grip, grip + QPoint(120, 0), 20);
    Release();
    ASSERT_TRUE(App().WaitFor(u"the available side wider"_s, [&](const QJsonObject&) {
        const TWidget now = App().FindWidget(u"pnlLeft"_s);
        return now.valid() && now.rect().width() >= leftWidth + 100;
    })) << Compact(left.info).toStdString() << " now " << Compact(App().FindWidget(u"pnlLeft"_s).info).toStdString();
    const int widened = App().FindWidget(u"pnlLeft"_s).rect().width();
    // The border between the first two column headers, 60 pixels right.
    const int first = columns.at(0).toInt();
    const QPoint border(list.rect().left() + first + 1, list.rect().top() + 8);
    Press(border);
    DragTo(border, border + QPoint(60, 0), 20);
    Release();
    ASSERT_TRUE(App().WaitFor(u"the first column wider"_s, [&](const QJsonObject&) {
        const TWidget now = App().FindWidget(u"vtA"_s);
        return now.valid() && now.info.value(u"columnWidths"_s).toArray().at(0).toInt() >= first + 40;
    })) << Compact(App().FindWidget(u"vtA"_s).info).toStdString();
    const int column = App().FindWidget(u"vtA"_s).info.value(u"columnWidths"_s).toArray().at(0).toInt();
    Shot(u"editor-widened"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(App().WaitFor(u"the editor closed"_s, [](const QJsonObject& s) {
        return !s.value(u"activeModal"_s).toString().contains(u"module sets"_s);
    }));

    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "opened again");
        if (restart) {
            ASSERT_TRUE(App().Close());
            ASSERT_TRUE(StartAndWaitForAVerse(App()));
            ASSERT_TRUE(App().WaitFor(u"the book view back"_s, [](const QJsonObject& s) {
                return BookViewPartsShown(NotesView(s));
            }));
        }
        ASSERT_TRUE(openEditor(left, list));
        EXPECT_EQ(left.rect().width(), widened);
        EXPECT_EQ(list.info.value(u"columnWidths"_s).toArray().at(0).toInt(), column);
        Shot(restart ? u"editor-after-restart"_s : u"editor-again"_s);
        ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
        ASSERT_TRUE(App().WaitFor(u"the editor closed"_s, [](const QJsonObject& s) {
            return !s.value(u"activeModal"_s).toString().contains(u"module sets"_s);
        }));
    }
}

// Regression: the page of a commentary without an entry for the verse
// invited the reader to "check one of the following commentaries" over an
// empty list. Without another commentary to offer, the page says nothing of
// them.
TEST_F(E2eTest, CommentaryPageWithoutEntriesOffersNoEmptyList)
{
    const QString folder = App().Home() + u"/program"_s;
    QString why = MakeFolderWithLongNotes(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    // A published commentary with one entry, on John 3:16.
    const QString entries = folder + u"/sparse.txt"_s;
    QFile f(entries);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("$$$43.3.16\n<p>On the love of God.</p>\n");
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE), {u"commentary"_s, folder + u"/Books/sparse.cmt.qvm"_s, entries,
                                                u"id=sparse"_s, u"user=0"_s, u"title=Sparse comments"_s,
                                                u"abbrev=Sparse"_s});
    ASSERT_TRUE(tool.waitForFinished(Scaled(60000)) && tool.exitCode() == 0) << tool.readAll().toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenNotes(App())) << Describe(App().LastState()).toStdString();
    const QString name = NotesView(App().LastState()).value(u"name"_s).toString();
    QJsonObject tab = TabOfModule(BookViewNamed(App().LastState(), name), u"sparse"_s);
    ASSERT_TRUE(tab.contains(u"geometry"_s)) << Compact(BookViewNamed(App().LastState(), name)).toStdString();
    Click(RectOf(tab.value(u"geometry"_s).toObject()).center());
    ASSERT_TRUE(App().WaitFor(u"the commentary shown"_s, [&](const QJsonObject& s) {
        return BookViewNamed(s, name).value(u"module"_s).toString() == u"sparse"_s;
    }));
    ASSERT_TRUE(GoTo(App(), u"Gen 1:2"_s, 1, 1, 2));
    ASSERT_TRUE(App().WaitFor(u"the page of a verse without an entry"_s, [&](const QJsonObject& s) {
        const QString text = BookViewNamed(s, name).value(u"readerText"_s).toString();
        return text.contains(u"Sparse comments"_s) && text.contains(u"Gen"_s);
    })) << Compact(BookViewNamed(App().LastState(), name)).toStdString();
    const QString page = BookViewNamed(App().LastState(), name).value(u"readerText"_s).toString();
    EXPECT_FALSE(page.contains(u"following commentaries"_s)) << page.toStdString();
    Shot(u"no-entry-page"_s);
}
