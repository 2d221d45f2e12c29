// Scenarios written with the book-view and shell work of this round.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.
//
// The first start: the views it makes and how they read in a small and a
// large window, the start-up steps, the result rows of a search, a tip at
// the bottom edge of the screen, the parallel view's first line and the
// "Save current layout" menu without user layouts.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>
#include <QJsonObject>
#include <utility>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QJsonArray FirstRunSearchRows(const QJsonObject& state) { return SearchView(state).value(u"rows"_s).toArray(); }

QRect FirstRunRowRect(const QJsonObject& row) { return RectOf(row.value(u"geometry"_s).toObject()); }

// The view panels of a state: dock panels whose name says the view kind.
QJsonArray PanelsOf(const QJsonObject& state)
{
    return state.value(u"docks"_s).toObject().value(u"panels"_s).toArray();
}

// The first start made its three views and ran its start-up steps.
bool FirstRunViewsReady(const QJsonObject& s)
{
    const QJsonArray steps = s.value(u"main"_s).toObject().value(u"startupSteps"_s).toArray();
    return Views(s).size() == 1 && s.value(u"bookViews"_s).toArray().size() == 1
        && s.value(u"searchViews"_s).toArray().size() == 1 && steps.contains(u"daily-readings"_s) && ShowsAVerse(s);
}

// Every visible view panel lies inside the main window, large enough to read
// (a caption and some lines), and no two overlap.
testing::AssertionResult PanelsReadable(const QJsonObject& state, const QRect& window)
{
    QList<QPair<QString, QRect>> shown;
    for (const QJsonValue& v : PanelsOf(state)) {
        const QJsonObject p = v.toObject();
        const QString name = p.value(u"name"_s).toString();
        if (!p.value(u"visible"_s).toBool() || !name.contains(u"view"_s))
            continue;
        const QRect r = RectOf(p);
        if (!window.contains(r))
            return testing::AssertionFailure() << name.toStdString() << " leaves the window";
        if (r.width() < 150 || r.height() < 120)
            return testing::AssertionFailure() << name.toStdString() << " is too small: " << r.width() << "x"
                                               << r.height();
        for (const auto& [other, o] : shown)
            if (o.intersects(r))
                return testing::AssertionFailure() << name.toStdString() << " overlaps " << other.toStdString();
        shown.append({name, r});
    }
    if (shown.size() < 3)
        return testing::AssertionFailure() << "only " << shown.size() << " view panels shown";
    return testing::AssertionSuccess();
}

}  // namespace

// A first start (no configuration) shows a Bible view, a book view and a
// Bible search view side by side, readable in a small and in a large window,
// after the start-up steps ran to the daily readings.
TEST_F(E2eTest, FirstStartShowsABibleABookAndASearchView)
{
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the three views of a first start"_s, FirstRunViewsReady))
        << Describe(App().LastState()).toStdString();
    const QJsonArray steps = App().LastState().value(u"main"_s).toObject().value(u"startupSteps"_s).toArray();
    EXPECT_TRUE(steps.contains(u"new-modules"_s));
    EXPECT_TRUE(steps.contains(u"new-rp-templates"_s));
    // The Bible view is the active one: the Bible text formatting toolbar
    // stands in the window, not the book view's, which takes that place
    // only while a book view is active.
    const QJsonObject formatting = BookFormattingOf(App().LastState());
    EXPECT_FALSE(formatting.value(u"shown"_s).toBool()) << "the book formatting toolbar with a Bible view active";
    EXPECT_TRUE(formatting.value(u"bibleShown"_s).toBool()) << "no Bible formatting toolbar";
    KeepShot(u"started"_s);

    for (const QSize& size : {QSize(1024, 768), QSize(1280, 900)}) {
        ResizeWindowNamed(App(), u"MainReaderForm"_s, size.width(), size.height());
        const QRect window(QPoint(0, 0), size);
        // The window at its new size first: before the resize reaches the
        // program, the old layout is readable in the new window too.
        ASSERT_TRUE(App().WaitFor(u"the views laid out again"_s, [&](const QJsonObject& s) {
            return App().FindWidget(u"MainReaderForm"_s).rect().size() == size && PanelsReadable(s, window);
        })) << PanelsReadable(App().LastState(), window).message() << " " << Describe(App().LastState()).toStdString();
        KeepShot(u"window-"_s + QString::number(size.width()));
    }

    // The reader works in the book view last and ends the program there:
    // the next start is in the Bible view again, with its toolbar.
    // Where the book view's reader has come to rest (the same in two reads).
    QRect reader, before;
    ASSERT_TRUE(App().WaitFor(u"the book view's reader at rest"_s, [&](const QJsonObject& s) {
        before = std::exchange(reader, RectOf(BookView(s).value(u"parts"_s).toObject().value(u"reader"_s).toObject()));
        return !reader.isEmpty() && reader == before;
    }));
    Click(QPoint(reader.center().x(), reader.top() + 15));
    ASSERT_TRUE(App().WaitFor(u"the book formatting toolbar"_s, [](const QJsonObject& s) {
        const QJsonObject f = BookFormattingOf(s);
        return f.value(u"shown"_s).toBool() && !f.value(u"bibleShown"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the Bible formatting toolbar after a restart"_s, [](const QJsonObject& s) {
        const QJsonObject f = BookFormattingOf(s);
        return ShowsAVerse(s) && !f.value(u"shown"_s).toBool() && f.value(u"bibleShown"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"restarted"_s);
}

// The search view of the first start lists whole references in its hit
// rows; a hit near the bottom edge of the screen shows its tip whole on
// the screen, above the pointer.
TEST_F(E2eTest, FirstStartSearchShowsWholeReferencesAndTipsStayOnScreen)
{
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the three views of a first start"_s, FirstRunViewsReady))
        << Describe(App().LastState()).toStdString();
    const QString view = SearchView(App().LastState()).value(u"name"_s).toString();
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"beginning"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the tree filled"_s, [](const QJsonObject& s) {
        const QJsonArray r = FirstRunSearchRows(s);
        return !SearchView(s).value(u"running"_s).toBool() && r.size() > 2;
    }, 60000)) << Describe(App().LastState()).toStdString();
    // The first book opened on its hits.
    QJsonObject book;
    for (const QJsonValue& v : FirstRunSearchRows(App().LastState()))
        if (v.toObject().value(u"level"_s).toInt() == 1 && book.isEmpty())
            book = v.toObject();
    ASSERT_FALSE(book.isEmpty());
    if (!book.value(u"expanded"_s).toBool()) {
        Click(FirstRunRowRect(book).center());
        Key(u"Right"_s);
    }
    QJsonObject hit;
    ASSERT_TRUE(App().WaitFor(u"a hit row"_s, [&](const QJsonObject& s) {
        for (const QJsonValue& v : FirstRunSearchRows(s))
            if (v.toObject().value(u"level"_s).toInt() == 2 && v.toObject().contains(u"geometry"_s)) {
                hit = v.toObject();
                return true;
            }
        return false;
    })) << Describe(App().LastState()).toStdString();
    const QString reference = hit.value(u"text"_s).toString();
    EXPECT_TRUE(reference.contains(u':')) << reference.toStdString();
    // The delegate keeps 3 pixels clear on each side of the text.
    EXPECT_LE(hit.value(u"textWidth"_s).toInt() + 6, FirstRunRowRect(hit).width())
        << reference.toStdString() << " is cut in a row " << FirstRunRowRect(hit).width() << " wide";
    KeepShot(u"whole-references"_s);

    // The window moved down until the hit lies just above the bottom edge.
    const TWidget main = App().FindWidget(u"MainReaderForm"_s);
    ASSERT_TRUE(main.valid());
    const int down = kScreen.bottom() - 40 - FirstRunRowRect(hit).center().y();
    MoveWindow(main.info.value(u"wid"_s).toString(), main.rect().topLeft() + QPoint(0, down));
    ASSERT_TRUE(App().WaitFor(u"the hit near the bottom"_s, [&](const QJsonObject& s) {
        for (const QJsonValue& v : FirstRunSearchRows(s))
            if (v.toObject().value(u"text"_s).toString() == reference && v.toObject().contains(u"geometry"_s)) {
                hit = v.toObject();
                return FirstRunRowRect(hit).center().y() > kScreen.bottom() - 80;
            }
        return false;
    })) << Describe(App().LastState()).toStdString();
    const QPoint at(FirstRunRowRect(hit).left() + 20, FirstRunRowRect(hit).center().y());
    MoveTo(at);
    ASSERT_TRUE(App().WaitFor(u"the hit's tip"_s, TipShows)) << Describe(App().LastState()).toStdString();
    KeepShot(u"tip-at-the-bottom"_s);
    EXPECT_TRUE(TipReadable(App().LastState()));
    const QRect tip = RectOf(Tip(App().LastState()));
    EXPECT_LT(tip.bottom(), at.y()) << "the tip opens above the pointer";
}

// The parallel view's floating header names the Bibles over the columns;
// the chapter's title below it stays readable.
TEST_F(E2eTest, FirstStartParallelViewTitleReadsBelowTheHeader)
{
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the three views of a first start"_s, FirstRunViewsReady))
        << Describe(App().LastState()).toStdString();
    const int compare = TabOf(App().LastState(), u"Compare"_s);
    ASSERT_GE(compare, 0) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, compare, ActiveViewName(App().LastState())));
    ASSERT_TRUE(App().WaitFor(u"the parallel view with its header"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"viewType"_s).toInt() == 2 && v.contains(u"flashHeader"_s);
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject v = ActiveView(App().LastState());
    const QRect header = RectOf(v.value(u"flashHeader"_s).toObject());
    KeepShot(u"parallel"_s);
    EXPECT_GE(v.value(u"firstLineTop"_s).toInt(), header.bottom()) << "the title lies under the header";
}

// "Save current layout" without user layouts offers the new names only: no
// "replace the following" heading with nothing under it.
TEST_F(E2eTest, FirstStartSaveLayoutMenuHasNoDanglingHeading)
{
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the three views of a first start"_s, FirstRunViewsReady))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuItem(u"cmdLayout"_s, u"cmdSaveCurrentLayout"_s));
    ASSERT_TRUE(App().WaitFor(u"the save menu"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"txtLtSave"_s).valid();
    }));
    KeepShot(u"save-menu"_s);
    // The entries the open submenu shows.
    QStringList shown;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"name"_s).toString() == u"cmdSaveCurrentLayout"_s)
            for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                shown << a.toObject().value(u"name"_s).toString();
    EXPECT_TRUE(shown.contains(u"actLtSaveAs"_s)) << shown.join(u',').toStdString();
    EXPECT_FALSE(shown.contains(u"lblLtReplace"_s)) << shown.join(u',').toStdString();
    Key(u"Escape"_s);
    Key(u"Escape"_s);
}
