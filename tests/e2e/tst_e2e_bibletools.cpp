// Scenarios of the Bible view's tools: the hand tool, Compare and the
// parallel choice, the tab menu, the options dialog and the view options,
// highlights and word study.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace e2e;
using namespace Qt::StringLiterals;

// ---- The hand tool and the columns of Compare ----

namespace {

QString ReaderCursor(const QJsonObject& state) { return ActiveView(state).value(u"readerCursor"_s).toString(); }

// Switches the hand tool of the active view as a reader does: its button
// on the view's toolbar, or, where the toolbar is too narrow for it, the
// entry in the toolbar's overflow menu; waits until it is in the state on.
testing::AssertionResult SetHandTool(TProgram& app, bool on)
{
    const QString view = ActiveViewName(app.LastState());
    bool button = false;
    for (const QJsonValue& v : app.Widgets()) {
        const TWidget w{v.toObject()};
        if (w.info.value(u"action"_s).toString() == u"actGrabMode"_s && w.path().contains(view) && w.rect().width() > 0)
            button = true;
    }
    if (button) {
        if (testing::AssertionResult r = app.ClickButtonOf(u"actGrabMode"_s, view); !r)
            return r;
    } else {
        if (testing::AssertionResult r = app.ClickWidget(u"tlbxBible/qt_toolbar_ext_button"_s, view); !r)
            return r;
        if (testing::AssertionResult r = app.ClickMenuEntry(u"Hand tool"_s); !r)
            return r;
    }
    return app.WaitFor(on ? u"the hand tool on"_s : u"the hand tool off"_s, [on](const QJsonObject& s) {
        return ActiveView(s).value(u"grabMode"_s).toBool() == on && s.value(u"activePopup"_s).toObject().isEmpty();
    });
}

bool Near(double a, double b, double slack = 2) { return std::abs(a - b) <= slack; }

}  // namespace

// The hand tool (from the overflow of the view's toolbar): the reader grabs
// the text and pulls it up; the text follows the hand, the cursor is the
// closed hand while the button is down and the open one after, and nothing
// is selected. Without a button held, the mouse moves nothing.
TEST_F(E2eTest, HandToolDragMovesTheTextAndSelectsNothing)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(SetHandTool(App(), true));
    const QRect reader = ReaderRect(App().LastState());
    ASSERT_GT(reader.height(), 300) << Describe(App().LastState()).toStdString();
    // In the reader's left margin: over a link the mouse shows the link
    // cursor instead of the hand.
    const int x = reader.left() + 3;
    const QPoint from(x, reader.bottom() - 60), to(x, reader.top() + 60);
    MoveTo(from);
    ASSERT_TRUE(App().WaitFor(u"the open hand over the text"_s,
                              [](const QJsonObject& s) { return ReaderCursor(s) == u"openHand"_s; }));
    const QJsonObject before = ActiveView(App().LastState());
    const int startY = before.value(u"scrollY"_s).toInt();

    Press(from);
    ASSERT_TRUE(App().WaitFor(u"the closed hand at the press"_s,
                              [](const QJsonObject& s) { return ReaderCursor(s) == u"closedHand"_s; }));
    DragTo(from, to);
    const int pulled = from.y() - to.y();
    EXPECT_TRUE(App().WaitFor(u"the text pulled up with the hand"_s, [&](const QJsonObject& s) {
        return Near(ActiveView(s).value(u"scrollY"_s).toInt(), startY + pulled);
    })) << "scrolled from " << startY << " to " << ActiveView(App().LastState()).value(u"scrollY"_s).toInt();
    Release();
    ASSERT_TRUE(App().WaitFor(u"the open hand after the release"_s,
                              [](const QJsonObject& s) { return ReaderCursor(s) == u"openHand"_s; }));
    const QJsonObject after = ActiveView(App().LastState());
    EXPECT_EQ(after.value(u"selection"_s).toInt(), 0) << "the drag selected text";
    EXPECT_GT(after.value(u"firstVisibleVerse"_s).toInt(), before.value(u"firstVisibleVerse"_s).toInt())
        << Describe(App().LastState()).toStdString();

    // The hand without a button moves nothing; the tool off, the reader
    // selects again.
    MoveTo(from);
    ASSERT_TRUE(App().WaitFor(u"the move to another verse"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"hoverVerse"_s).toInt() != after.value(u"hoverVerse"_s).toInt();
    }));
    EXPECT_EQ(ActiveView(App().LastState()).value(u"scrollY"_s).toInt(), after.value(u"scrollY"_s).toInt());
    ASSERT_TRUE(SetHandTool(App(), false));
    Press(from);
    DragTo(from, from + QPoint(200, 30));
    Release();
    EXPECT_TRUE(App().WaitFor(u"text selected by the drag"_s,
                              [](const QJsonObject& s) { return ActiveView(s).value(u"selection"_s).toInt() > 0; }));
}

namespace {

// The Bible table's columns of the active view: left edges on the screen
// and widths.
struct TColumns {
    QList<int> lefts;
    QList<double> widths;
    int top = 0, bottom = 0;
    bool valid() const { return widths.size() >= 2 && widths.size() == lefts.size(); }
    // The middle of the gap between columns k and k + 1.
    int border(int k) const { return qRound((lefts[k] + widths[k] + lefts[k + 1]) / 2.0); }
};

TColumns ColumnsOf(const QJsonObject& state)
{
    const QJsonObject c = ActiveView(state).value(u"columns"_s).toObject();
    TColumns out;
    for (const QJsonValue& v : c.value(u"lefts"_s).toArray())
        out.lefts << v.toInt();
    for (const QJsonValue& v : c.value(u"widths"_s).toArray())
        out.widths << v.toDouble();
    out.top = c.value(u"top"_s).toInt();
    out.bottom = c.value(u"bottom"_s).toInt();
    return out;
}

}  // namespace

// A reader drags the border between the first two Bibles of Compare to the
// left: the mouse shows the border can be dragged, the first column gets
// narrower by as much as the second gets wider, nothing is selected, and
// after File > Exit the next start shows Compare with those widths.
TEST_F(E2eTest, CompareColumnBorderDragKeepsTheWidthsAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const int tab = TabOf(App().LastState(), u"Compare"_s);
    ASSERT_GE(tab, 0) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, tab, ActiveViewName(App().LastState())));
    ASSERT_TRUE(App().WaitFor(u"Compare with a column per Bible"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"viewType"_s).toInt() == 2 && ColumnsOf(s).widths.size() >= 3;
    }));
    const TColumns before = ColumnsOf(App().LastState());
    const QRect reader = ReaderRect(App().LastState());
    const int y = std::max(before.top, reader.top()) + 40;
    ASSERT_LT(y, std::min(before.bottom, reader.bottom())) << Describe(App().LastState()).toStdString();
    const QPoint border(before.border(0), y);
    constexpr int moved = 80;
    ASSERT_GT(before.widths[0], moved + 30);

    MoveTo(border - QPoint(30, 0));
    MoveTo(border);
    ASSERT_TRUE(App().WaitFor(u"the column-border cursor on the border"_s,
                              [](const QJsonObject& s) { return ReaderCursor(s) == u"splitH"_s; }));
    Press(border);
    DragTo(border, border - QPoint(moved, 0));
    Release();
    ASSERT_TRUE(App().WaitFor(u"the first column narrower and the second wider"_s, [&](const QJsonObject& s) {
        const TColumns c = ColumnsOf(s);
        return c.valid() && c.widths.size() == before.widths.size() && Near(c.widths[0], before.widths[0] - moved) &&
               Near(c.widths[1], before.widths[1] + moved);
    })) << "widths " << QJsonDocument(ActiveView(App().LastState()).value(u"columns"_s).toObject()).toJson().toStdString();
    const TColumns dragged = ColumnsOf(App().LastState());
    for (int c = 2; c < dragged.widths.size(); ++c)
        EXPECT_TRUE(Near(dragged.widths[c], before.widths[c])) << "column " << c << " moved";
    EXPECT_EQ(ActiveView(App().LastState()).value(u"selection"_s).toInt(), 0);
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(App().Start());
    EXPECT_TRUE(App().WaitFor(u"Compare again with the dragged widths"_s, [&](const QJsonObject& s) {
        const TColumns c = ColumnsOf(s);
        return ActiveView(s).value(u"viewType"_s).toInt() == 2 && c.widths.size() == dragged.widths.size() &&
               Near(c.widths[0], dragged.widths[0], 1) && Near(c.widths[1], dragged.widths[1], 1);
    })) << "widths " << QJsonDocument(ActiveView(App().LastState()).value(u"columns"_s).toObject()).toJson().toStdString();
}

// Compare shows the Bibles side by side; scrolled down, the floating header
// over the reader still names each column.
TEST_F(E2eTest, FloatingHeaderNamesTheColumnsWhenScrolled)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(GoTo(App(), u"Ps 119:1"_s, 19, 119, 1));
    const int tab = TabOf(App().LastState(), u"Compare"_s);
    ASSERT_GE(tab, 0) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, tab, ActiveViewName(App().LastState())));
    ASSERT_TRUE(App().WaitFor(u"Compare at Psalm 119"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"viewType"_s).toInt() == 2 && ShowsVerse(s, 19, 119, 1);
    }));
    const QRect reader = ReaderRect(App().LastState());
    Click(reader.center());
    for (int i = 0; i < 4; ++i)
        Key(u"Next"_s);
    TWidget header;
    ASSERT_TRUE(App().WaitFor(u"the header over the scrolled reader"_s, [&](const QJsonObject& s) {
        header = App().FindWidget(u"FlashHeader"_s, ActiveViewName(s));
        return header.valid() && ActiveView(s).value(u"scrollY"_s).toInt() > reader.height() &&
               header.info.value(u"text"_s).toString().count(u'|') >= 1;
    })) << Describe(App().LastState()).toStdString();
    const QStringList titles = header.info.value(u"text"_s).toString().split(u'|');
    EXPECT_GE(titles.size(), 2);
    for (const QString& t : titles)
        EXPECT_FALSE(t.trimmed().isEmpty()) << "a column without a title";
    EXPECT_TRUE(std::abs(header.rect().top() - reader.top()) <= 4) << "the header is not at the reader's top";
    EXPECT_GE(header.rect().width(), reader.width() - 30);
    Shot(u"header"_s);
}

// ---- The Bible tab menu, the parallel choice and the Bible sets ----

namespace {

// The rectangle of tab index of the active view's tab bar on the screen.
QRect TabRect(TProgram& app, int index)
{
    const TWidget bar = app.FindWidget(u"tlbxBibles"_s, ActiveViewName(app.LastState()));
    const QJsonObject tab = bar.info.value(u"tabs"_s).toArray().at(index).toObject();
    return {tab.value(u"x"_s).toInt(), tab.value(u"y"_s).toInt(), tab.value(u"w"_s).toInt(), tab.value(u"h"_s).toInt()};
}

// Right-clicks the tab and waits for its menu (the title field of a Bible
// tab, or the menu's general part).
testing::AssertionResult OpenTabMenu(TProgram& app, int index, const QString& shown)
{
    const QRect r = TabRect(app, index);
    if (r.isEmpty())
        return testing::AssertionFailure() << "no tab " << index;
    Click(r.center(), 3);
    TWidget found;
    return app.WaitForWidget(shown, found);
}

}  // namespace

// A reader right-clicks a Bible tab: renames its title in the menu's field,
// gives it the flag of its language as icon, and colours the tab bar.
TEST_F(E2eTest, TabMenuRenamesSetsAFlagAndColoursTheBar)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const int web = TabOf(App().LastState(), u"WEB"_s);
    ASSERT_GE(web, 0) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(OpenTabMenu(App(), web, u"txtTabTitle"_s));
    const TWidget menu = App().FindWidget(u"tbxPopup"_s);
    EXPECT_TRUE(OnScreen(menu));
    KeepShot(u"menu"_s);
    ASSERT_TRUE(App().ClickWidget(u"txtTabTitle"_s));
    Key(u"ctrl+a"_s);
    Type(u"World English"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the tab renamed"_s, [&](const QJsonObject& s) {
        return TabOf(s, u"World English"_s) == web && !App().FindWidget(u"tbxPopup"_s).valid();
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(OpenTabMenu(App(), web, u"txtTabTitle"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Set icon"_s));
    TWidget flags;
    ASSERT_TRUE(App().WaitForWidget(u"palColoredIcons"_s, flags));
    EXPECT_TRUE(OnScreen(App().FindWidget(u"mnuSetIcon"_s)));
    KeepShot(u"icons"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Flag of the Bible's language"_s));
    ASSERT_TRUE(App().WaitFor(u"the flag on the tab"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"tabIcons"_s).toArray().at(web).toBool();
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(OpenTabMenu(App(), web, u"palBarColors"_s));
    ASSERT_TRUE(App().ClickWidget(u"palBarColors/cell3"_s));
    ASSERT_TRUE(App().WaitFor(u"the bar coloured"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"barColor"_s).toInteger(-1) >= 0;
    }));
    KeepShot(u"coloured"_s);
    // The ninth colour gives the bar back to the style.
    ASSERT_TRUE(OpenTabMenu(App(), web, u"palBarColors"_s));
    ASSERT_TRUE(App().ClickWidget(u"palBarColors/cell8"_s));
    ASSERT_TRUE(App().WaitFor(u"the bar's own colour back"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"barColor"_s).toInteger(0) == -1;
    }));
    // The title and the icon stay with the tab.
    const QJsonObject view = ActiveView(App().LastState());
    EXPECT_EQ(TabOf(App().LastState(), u"World English"_s), web);
    EXPECT_TRUE(view.value(u"tabIcons"_s).toArray().at(web).toBool());
}

namespace {

// The rows of the selection dialog's list as the channel reports them.
QJsonArray SelectionRows(TProgram& app) { return app.FindWidget(u"frmSelectBibles/lst"_s).info.value(u"items"_s).toArray(); }

int CheckedRows(TProgram& app)
{
    int n = 0;
    for (const QJsonValue& row : SelectionRows(app))
        n += row.toObject().value(u"checked"_s).toBool() ? 1 : 0;
    return n;
}

}  // namespace

// A reader opens the choice of Bibles to compare from the Compare tab's
// drop-down, ticks two Bibles, saves them as a set and closes the popup: the
// view compares them. After a restart the set is still in the drop-down and
// brings the two Bibles back after another choice was made.
TEST_F(E2eTest, ParallelChoiceSavedAsASetComesBackAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = ActiveViewName(App().LastState());
    ASSERT_TRUE(App().ClickWidget(u"cmdParallelSets"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Choose the Bibles to compare..."_s));
    TWidget list;
    ASSERT_TRUE(App().WaitForWidget(u"frmSelectBibles/lst"_s, list));
    EXPECT_TRUE(OnScreen(App().FindWidget(u"formPopup"_s)));
    ASSERT_TRUE(App().ClickWidget(u"frmSelectBibles/cmdClear"_s));
    ASSERT_TRUE(App().WaitFor(u"no Bible ticked"_s, [&](const QJsonObject&) { return CheckedRows(App()) == 0; }));
    // Tick the first two rows at their check boxes.
    const QJsonArray rows = SelectionRows(App());
    ASSERT_GE(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject row = rows[i].toObject();
        Click(QPoint(row.value(u"x"_s).toInt() + 10, row.value(u"y"_s).toInt() + row.value(u"h"_s).toInt() / 2));
        ASSERT_TRUE(App().WaitFor(u"a Bible ticked"_s, [&](const QJsonObject&) { return CheckedRows(App()) == i + 1; }));
    }
    KeepShot(u"choice"_s);

    // Sets > Save current > a name, Enter.
    ASSERT_TRUE(App().ClickWidget(u"frmSelectBibles/cmdSetsActions"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Save current"_s));
    TWidget name;
    ASSERT_TRUE(App().WaitForWidget(u"txtSetName"_s, name));
    EXPECT_TRUE(OnScreen(App().FindWidget(u"mnuSave"_s)));
    KeepShot(u"save-set"_s);
    ASSERT_TRUE(App().ClickWidget(u"txtSetName"_s));
    Type(u"Pair"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the Sets menu closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"txtSetName"_s).valid() && App().FindWidget(u"frmSelectBibles/lst"_s).valid();
    }));
    ASSERT_TRUE(App().ClickWidget(u"frmSelectBibles/cmdClose"_s));
    ASSERT_TRUE(App().WaitFor(u"the two Bibles compared"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"viewType"_s).toInt() == 2 && v.value(u"parallelBibles"_s).toArray().size() == 2;
    })) << Describe(App().LastState()).toStdString();
    const QJsonArray pair = ActiveView(App().LastState()).value(u"parallelBibles"_s).toArray();

    // Another choice: every Bible.
    ASSERT_TRUE(App().ClickWidget(u"cmdParallelSets"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Choose the Bibles to compare..."_s));
    ASSERT_TRUE(App().WaitForWidget(u"frmSelectBibles/lst"_s, list));
    ASSERT_TRUE(App().ClickButtonOf(u"cmdParSelCheck"_s));
    ASSERT_TRUE(App().WaitFor(u"every Bible ticked"_s,
                              [&](const QJsonObject&) { return CheckedRows(App()) == SelectionRows(App()).size(); }));
    ASSERT_TRUE(App().ClickWidget(u"frmSelectBibles/cmdClose"_s));
    ASSERT_TRUE(App().WaitFor(u"every Bible compared"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"parallelBibles"_s).toArray().size() > 2;
    }));

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the view back"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"viewType"_s).toInt() == 2;
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdParallelSets"_s, ActiveViewName(App().LastState())));
    ASSERT_TRUE(App().ClickMenuEntry(u"Pair"_s));
    ASSERT_TRUE(App().WaitFor(u"the set's Bibles compared"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"parallelBibles"_s).toArray() == pair;
    })) << Describe(App().LastState()).toStdString();
    // The drop-down marks the set chosen.
    ASSERT_TRUE(App().ClickWidget(u"cmdParallelSets"_s, ActiveViewName(App().LastState())));
    TWidget sets;
    ASSERT_TRUE(App().WaitForWidget(u"mnuParallel"_s, sets));
    bool marked = false;
    for (const QJsonValue& a : sets.info.value(u"actions"_s).toArray())
        if (a.toObject().value(u"text"_s).toString() == u"Pair"_s)
            marked = a.toObject().value(u"checked"_s).toBool();
    EXPECT_TRUE(marked);
    KeepShot(u"sets"_s);
    Key(u"Escape"_s);
}

// ---- A view's Bible box and the comparison's base Bible ----

// A reader types part of a Bible's long name into the Bible box of the tab
// row, takes the one candidate with Enter and reads the same verse in that
// Bible, the reader focused; then, in Compare, clicks a column and makes its
// Bible the base of the verse comparison from the Compare tab's menu.
TEST_F(E2eTest, BibleBoxFindsABibleAndCompareTakesABase)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = ActiveViewName(App().LastState());
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(App().FindWidget(u"tbitemBibleSets"_s, view).valid());
    ASSERT_TRUE(App().ClickWidget(u"edtVol"_s, view));
    // "RV 1909" is the Bible's short name; "Reina-Valera 1909" its long one.
    Type(u"reina"_s);
    ASSERT_TRUE(App().WaitFor(u"one candidate listed"_s, [&](const QJsonObject&) {
        const QJsonArray items = App().FindWidget(u"lstBibleBox"_s).info.value(u"items"_s).toArray();
        return items.size() == 1 && items[0].toObject().value(u"text"_s).toString() == u"RV 1909 (Reina-Valera 1909)"_s;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"candidates"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the verse in that Bible, the reader focused"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"bible"_s).toString() == u"rv1909"_s && v.value(u"verseIndex"_s).toInt() > 0 &&
               v.value(u"book"_s).toInt() == 43 && s.value(u"focus"_s).toString() == u"reader"_s;
    })) << Describe(App().LastState()).toStdString() << " focus "
        << App().LastState().value(u"focus"_s).toString().toStdString();
    KeepShot(u"picked"_s);

    const int tab = TabOf(App().LastState(), u"Compare"_s);
    ASSERT_GE(tab, 0) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, tab, view));
    ASSERT_TRUE(App().WaitFor(u"Compare with a column per Bible"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"viewType"_s).toInt() == 2 && ColumnsOf(s).widths.size() >= 3;
    }));
    const TColumns cols = ColumnsOf(App().LastState());
    const QRect reader = ReaderRect(App().LastState());
    const int last = int(cols.widths.size()) - 1;
    const QPoint inColumn(cols.lefts[last] + int(cols.widths[last] / 3), std::max(cols.top, reader.top()) + 30);
    Click(inColumn);
    ASSERT_TRUE(App().WaitFor(u"a column clicked"_s, [](const QJsonObject& s) {
        return !ActiveView(s).value(u"compareClicked"_s).toString().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    const QString clicked = ActiveView(App().LastState()).value(u"compareClicked"_s).toString();
    ASSERT_TRUE(OpenTabMenu(App(), tab, u"lblGeneralOptions"_s));
    EXPECT_TRUE(OnScreen(App().FindWidget(u"tbxPopup"_s)));
    KeepShot(u"compare-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Bible is Base for Comparing"_s));
    ASSERT_TRUE(App().WaitFor(u"the clicked Bible the base"_s, [&](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"compareClicked"_s).toString() == clicked && v.value(u"compareClickedIsBase"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"compared"_s);
}

// ---- The Bible view options dialog and the view-options menu ----

namespace {

QJsonObject Options(const QJsonObject& state) { return state.value(u"options"_s).toObject(); }

QJsonObject OptionControl(const QJsonObject& state, const QString& name)
{
    return Options(state).value(u"controls"_s).toObject().value(name).toObject();
}

// Opens the options dialog of the active view with Ctrl+O on its reader.
testing::AssertionResult OpenOptions(TProgram& app)
{
    if (testing::AssertionResult r = ClickIntoTheReader(app); !r)
        return r;
    Key(u"ctrl+o"_s);
    return app.WaitFor(u"the options dialog"_s, [](const QJsonObject& s) { return Options(s).value(u"shown"_s).toBool(); });
}

// Clicks the category of the page in the dialog's tree and waits for it.
testing::AssertionResult OpenCategory(TProgram& app, int index, const QString& page)
{
    // The category list lays itself out again after a resize: its row is
    // clicked where it has come to rest, and again if the page does not
    // come (a click may still have met the list moving).
    // A row the list has scrolled out of sight is wheeled back first, as a
    // reader would: a click at its place would land beside the list.
    testing::AssertionResult shown = testing::AssertionFailure() << "the page " << page.toStdString();
    for (int attempt = 0, scrolls = 0; attempt < 3 && !shown;) {
        QRect r, before, area;
        if (testing::AssertionResult rest = app.WaitFor(u"the category at rest"_s, [&](const QJsonObject& s) {
                before = std::exchange(r, RectOf(Options(s).value(u"categories"_s).toArray().at(index).toObject()));
                area = RectOf(Options(s).value(u"categoryArea"_s).toObject());
                return !r.isEmpty() && r == before;
            });
            !rest)
            return rest << ": " << QJsonDocument(Options(app.LastState())).toJson().toStdString();
        if (!area.contains(r) && scrolls++ < 20) {
            Click(area.center(), r.top() < area.top() ? 4 : 5);
            continue;
        }
        ++attempt;
        Click(QPoint(r.left() + 20, r.center().y()));
        shown = app.WaitFor(u"the page "_s + page,
                            [&](const QJsonObject& s) { return Options(s).value(u"page"_s).toString() == page; },
                            kWaitMs / 2);
    }
    if (!shown) {
        QJsonObject o = Options(app.LastState());
        o.remove(u"controls"_s);
        shown << "\noptions: " << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
    }
    return shown;
}

// Clicks the check box of the options page at its box.
testing::AssertionResult ClickOptionBox(TProgram& app, const QString& name)
{
    TWidget w;
    if (testing::AssertionResult r = app.WaitForWidget(name, w); !r)
        return r;
    const QRect r = w.rect();
    Click(QPoint(r.left() + 8, r.center().y()));
    return testing::AssertionSuccess();
}

}  // namespace

// A reader opens the options of a Bible view with Ctrl+O, looks at every
// page, switches Strong's numbers off and presses OK: the view renders
// again and the next opening shows the box unchecked. A change closed with
// Cancel is forgotten; after a restart the stored value is shown again.
TEST_F(E2eTest, OptionsDialogWritesOnOkForgetsOnCancelAndKeepsAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenOptions(App()));
    ASSERT_TRUE(App().WaitFor(u"the first page"_s, [](const QJsonObject& s) {
        return Options(s).value(u"page"_s).toString() == u"pgBible"_s &&
               Options(s).value(u"categories"_s).toArray().size() == 17;
    })) << QJsonDocument(Options(App().LastState())).toJson().toStdString();
    // Every page, one picture each.
    const QStringList pages{u"pgBible"_s,          u"pgBibleGenBehavior"_s, u"pgBibleHeadings"_s, u"pgInterlinear"_s,
                            u"pgBibleCompare"_s,   u"pgOrigWord"_s,         u"pgGloss"_s,         u"pgBibleStrong"_s,
                            u"pgBibleMorph"_s,     u"pgLemma"_s,            u"pgBibleXRefsFootnotes"_s,
                            u"pgCmtLinks"_s,       u"pgBibleInlineCmts"_s,  u"pgBibleDcts"_s,     u"pgLookupOptions"_s,
                            u"pgGeneral"_s,        u"pgUserToggles"_s};
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].toStdString());
        ASSERT_TRUE(OpenCategory(App(), i, pages[i]));
        KeepShot(u"page-"_s + QString::number(i) + u'-' + pages[i]);
    }

    // Narrow and wide: the pages with the longest captions and lists.
    for (const QSize& size : {QSize(620, 460), QSize(1090, 760)}) {
        SCOPED_TRACE(size.width());
        ResizeWindowNamed(App(), u"frmOptions"_s, size.width(), size.height());
        ASSERT_TRUE(App().WaitFor(u"the dialog at its new size"_s, [&](const QJsonObject&) {
            return App().FindWidget(u"frmOptions"_s).rect().width() == size.width();
        }));
        for (int i : {0, 7, 10, 13}) {
            ASSERT_TRUE(OpenCategory(App(), i, pages[i]));
            KeepShot(u"size-"_s + QString::number(size.width()) + u'-' + pages[i]);
        }
    }
    ResizeWindowNamed(App(), u"frmOptions"_s, 900, 640);

    ASSERT_TRUE(OpenCategory(App(), 7, u"pgBibleStrong"_s));
    ASSERT_TRUE(OptionControl(App().LastState(), u"chkBStrongs"_s).value(u"checked"_s).toBool());
    const int renders = ActiveView(App().LastState()).value(u"renderCount"_s).toInt();
    ASSERT_TRUE(ClickOptionBox(App(), u"chkBStrongs"_s));
    ASSERT_TRUE(App().WaitFor(u"Strong's numbers unchecked, their controls disabled"_s, [](const QJsonObject& s) {
        return !OptionControl(s, u"chkBStrongs"_s).value(u"checked"_s).toBool() &&
               !OptionControl(s, u"chkBStrongsCTRL"_s).value(u"enabled"_s).toBool();
    })) << QJsonDocument(Options(App().LastState())).toJson().toStdString();
    KeepShot(u"strongs-unchecked"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmOptions"_s));
    ASSERT_TRUE(App().WaitFor(u"the dialog closed and the view rendered again"_s, [&](const QJsonObject& s) {
        return !Options(s).value(u"shown"_s).toBool() && ActiveView(s).value(u"renderCount"_s).toInt() > renders;
    }));

    // Reopened: the stored value; a change closed with Cancel is forgotten.
    ASSERT_TRUE(OpenOptions(App()));
    ASSERT_TRUE(OpenCategory(App(), 7, u"pgBibleStrong"_s));
    EXPECT_FALSE(OptionControl(App().LastState(), u"chkBStrongs"_s).value(u"checked"_s).toBool());
    ASSERT_TRUE(ClickOptionBox(App(), u"chkBStrongs"_s));
    ASSERT_TRUE(App().WaitFor(u"checked again"_s, [](const QJsonObject& s) {
        return OptionControl(s, u"chkBStrongs"_s).value(u"checked"_s).toBool();
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s, u"frmOptions"_s));
    ASSERT_TRUE(App().WaitFor(u"the dialog closed"_s, [](const QJsonObject& s) { return !Options(s).value(u"shown"_s).toBool(); }));
    ASSERT_TRUE(OpenOptions(App()));
    ASSERT_TRUE(OpenCategory(App(), 7, u"pgBibleStrong"_s));
    EXPECT_FALSE(OptionControl(App().LastState(), u"chkBStrongs"_s).value(u"checked"_s).toBool());
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s, u"frmOptions"_s));
    ASSERT_TRUE(App().WaitFor(u"the dialog closed"_s, [](const QJsonObject& s) { return !Options(s).value(u"shown"_s).toBool(); }));

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenOptions(App()));
    ASSERT_TRUE(OpenCategory(App(), 7, u"pgBibleStrong"_s));
    EXPECT_FALSE(OptionControl(App().LastState(), u"chkBStrongs"_s).value(u"checked"_s).toBool());
    KeepShot(u"after-restart"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s, u"frmOptions"_s));
}

// The view-options drop-down of the Bible view's toolbar: an entry switches
// its display option (the view renders again) and the mark follows the next
// time the menu opens.
TEST_F(E2eTest, ViewOptionsMenuTogglesADisplayOption)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = ActiveViewName(App().LastState());
    auto entryChecked = [&](const QString& text) {
        for (const QJsonValue& v : App().Widgets())
            for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                if (a.toObject().value(u"text"_s).toString() == text)
                    return a.toObject().value(u"checked"_s).toBool() ? 1 : 0;
        return -1;
    };
    // Beside the Bible tree the toolbar may keep the button in its
    // overflow, which then offers the same entries as a submenu.
    auto openMenu = [&]() -> testing::AssertionResult {
        if (App().FindWidget(u"cmdViewOptions"_s, view).valid())
            return App().ClickDropDownOf(u"cmdViewOptions"_s, view);
        if (testing::AssertionResult r = App().ClickWidget(u"qt_toolbar_ext_button"_s, view); !r)
            return r;
        return App().ClickMenuEntry(u"Options..."_s);
    };
    ASSERT_TRUE(openMenu());
    int before = -1;
    ASSERT_TRUE(App().WaitFor(u"the view-options menu"_s, [&](const QJsonObject&) {
        before = entryChecked(u"Paragraph mode"_s);
        return before >= 0;
    }));
    KeepShot(u"menu"_s);
    const int renders = ActiveView(App().LastState()).value(u"renderCount"_s).toInt();
    ASSERT_TRUE(App().ClickMenuEntry(u"Paragraph mode"_s));
    ASSERT_TRUE(App().WaitFor(u"the view rendered again"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"renderCount"_s).toInt() > renders && s.value(u"activePopup"_s).toObject().isEmpty();
    }));
    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(App().WaitFor(u"the mark flipped"_s, [&](const QJsonObject&) {
        return entryChecked(u"Paragraph mode"_s) == 1 - before;
    }));
    KeepShot(u"menu-after"_s);
    Key(u"Escape"_s);
}

// ---- Bible text formatting ----

namespace {

QJsonObject FormattingOf(const QJsonObject& state) { return state.value(u"formatting"_s).toObject(); }

QJsonArray MarksOf(const QJsonObject& state) { return FormattingOf(state).value(u"marks"_s).toArray(); }

// A point of the active view's reader over the words of a verse: the
// pointer rests on points down the reader until the view names a verse
// under it; a null point when none did.
QPoint PointOverVerseText(TProgram& app)
{
    const QRect reader = ReaderRect(app.LastState());
    for (int y = 60; y < reader.height() - 20; y += 14) {
        const QPoint at = reader.topLeft() + QPoint(140, y);
        MoveTo(at);
        if (app.WaitFor(u"a verse under the pointer"_s,
                        [](const QJsonObject& s) { return ActiveView(s).value(u"hoverVerse"_s).toInt() > 0; }, 1500))
            return at;
    }
    return {};
}

// Selects the word at the point with a double click.
testing::AssertionResult SelectWordAt(TProgram& app, QPoint at)
{
    DoubleClick(at);
    return app.WaitFor(u"a word selected"_s, [](const QJsonObject& s) {
        const QString t = ActiveView(s).value(u"selectedText"_s).toString().trimmed();
        return !t.isEmpty() && t.front().isLetter();
    });
}

}  // namespace

// The reader selects a word, marks it with a colour of the highlight's
// drop-down, finds it marked after a restart, and clears it with "None".
// With two Bibles side by side the formatting commands are off.
TEST_F(E2eTest, MarkAWordWithAHighlightKeepItAfterARestartAndClearIt)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Gen 1:1"_s, 1, 1, 1));
    ASSERT_TRUE(App().WaitFor(u"the formatting commands on"_s,
                              [](const QJsonObject& s) { return FormattingOf(s).value(u"enabled"_s).toBool(); }));
    EXPECT_TRUE(MarksOf(App().LastState()).isEmpty());
    const QPoint at = PointOverVerseText(App());
    ASSERT_FALSE(at.isNull()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(SelectWordAt(App(), at));
    const QString word = ActiveView(App().LastState()).value(u"selectedText"_s).toString().trimmed();

    ASSERT_TRUE(App().ClickDropDownOf(u"actFmtBackColor"_s));
    TWidget palette;
    ASSERT_TRUE(App().WaitForWidget(u"clrPalBackColor"_s, palette));
    Shot(u"dropdown"_s);
    Click(palette.center());
    ASSERT_TRUE(App().WaitFor(u"the word marked"_s, [&](const QJsonObject& s) {
        const QJsonArray marks = MarksOf(s);
        return marks.size() == 1 && marks[0].toObject().value(u"type"_s).toInt() == 2
               && marks[0].toObject().value(u"to"_s).toInt() - marks[0].toObject().value(u"from"_s).toInt()
                      == word.size();
    }));
    const QJsonObject mark = MarksOf(App().LastState())[0].toObject();
    EXPECT_TRUE(mark.value(u"value"_s).toString().startsWith(u"#"_s)) << mark.value(u"value"_s).toString().toStdString();
    EXPECT_EQ(FormattingOf(App().LastState()).value(u"colors"_s).toObject().value(u"fmt.backclr"_s).toString(),
              mark.value(u"value"_s).toString());
    Shot(u"marked"_s);

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the mark after a restart"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"bible"_s).toString() == u"web"_s && MarksOf(s).size() == 1
               && MarksOf(s)[0].toObject() == mark;
    }));
    Shot(u"restarted"_s);

    ASSERT_TRUE(GoTo(App(), u"Gen 1:1"_s, 1, 1, 1));
    const QPoint again = PointOverVerseText(App());
    ASSERT_FALSE(again.isNull());
    ASSERT_TRUE(SelectWordAt(App(), again));
    ASSERT_TRUE(App().ClickDropDownOf(u"actFmtBackColor"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"None"_s));
    ASSERT_TRUE(App().WaitFor(u"the mark cleared"_s, [](const QJsonObject& s) { return MarksOf(s).isEmpty(); }));
    EXPECT_EQ(FormattingOf(App().LastState()).value(u"colors"_s).toObject().value(u"fmt.backclr"_s).toString(),
              u"none"_s);
    Shot(u"cleared"_s);
}

// ---- Word study and finding a word from the reader's menu ----

// A reader rests on the Strong's number of a word of John 3:16 and its
// popup shows; the right click on the word that opens the reader's menu
// takes the popup away. "Word study" and
// "Find" are offered; "Find" says a Bible search view is needed, places one
// where the reader chooses and finds the word there. "Search books for" is
// offered too.
TEST_F(E2eTest, ReaderMenuOffersTheWordToolsAndFindsAWord)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    const QRect strong = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_STRONG_G"_s); });
    ASSERT_FALSE(strong.isEmpty()) << Describe(App().LastState()).toStdString();
    const QPoint word(strong.left() - 10, strong.center().y() + 2);
    MoveTo(strong.center() + QPoint(0, 1));
    ASSERT_TRUE(App().WaitFor(u"the Strong's popup"_s, TipShows)) << Describe(App().LastState()).toStdString();
    KeepShot(u"popup"_s);

    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), word, menu));
    ASSERT_TRUE(App().WaitFor(u"the popup gone behind the menu"_s, [](const QJsonObject& s) { return !TipShows(s); }));
    KeepShot(u"menu"_s);
    const TWidget study = EntryStarting(menu, u"Word study \""_s);
    const TWidget find = EntryStarting(menu, u"Find \""_s);
    const TWidget books = EntryStarting(menu, u"Search books for \""_s);
    ASSERT_TRUE(study.valid() && find.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    EXPECT_TRUE(study.info.value(u"enabled"_s).toBool());
    EXPECT_TRUE(find.info.value(u"enabled"_s).toBool());
    ASSERT_TRUE(books.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    EXPECT_TRUE(books.info.value(u"enabled"_s).toBool());
    // What "Word study" makes is followed in the word-study scenario.
    const QString findText = find.info.value(u"text"_s).toString();
    const QString searched = findText.section(u'"', 1, 1);
    ASSERT_FALSE(searched.isEmpty()) << findText.toStdString();

    // "Find": first the note, then the placement, then the search.
    Click(find.center());
    ASSERT_TRUE(App().WaitFor(u"the note that a search view is needed"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Bible search view"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"note"_s);
    Key(u"Return"_s);
    TWidget place;
    ASSERT_TRUE(App().WaitForWidget(u"rc_wctx_dockto"_s, place));
    TWidget label;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"text"_s).toString() == u"Right column"_s)
            label = TWidget{v.toObject()};
    ASSERT_TRUE(label.valid()) << "the placement menu has no \"Right column\"";
    Click(QPoint(label.rect().left() + 24, label.rect().bottom() + 24));
    ASSERT_TRUE(App().WaitFor(u"the word found in the new search view"_s, [&](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return !sv.isEmpty() && !sv.value(u"running"_s).toBool() && sv.value(u"query"_s).toString() == searched &&
               sv.value(u"versesFound"_s).toInt() > 0;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"found"_s);
}
