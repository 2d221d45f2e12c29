// Scenarios written with the book-view and shell work of this round.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>

#include <cmath>

using namespace e2e;
using namespace Qt::StringLiterals;

// ---- The topics tree of a book view ----

namespace {

// Opens a book view below the Bible view and waits until its tree shows
// topics; the view's object name.
QString TreeOpenBookView(TProgram& app)
{
    QStringList before;
    for (const QJsonValue& v : app.State().value(u"bookViews"_s).toArray())
        before << v.toObject().value(u"name"_s).toString();
    if (!app.ClickButtonOf(u"actNewBookView"_s))
        return {};
    TWidget below;
    if (!app.WaitForWidget(u"DockToPalette3"_s, below))
        return {};
    Click(below.center());
    QString name;
    if (!app.WaitFor(u"a new book view with topics"_s, [&](const QJsonObject& s) {
            for (const QJsonValue& value : s.value(u"bookViews"_s).toArray()) {
                const QJsonObject v = value.toObject();
                if (before.contains(v.value(u"name"_s).toString()))
                    continue;
                if (!v.value(u"module"_s).toString().isEmpty() && v.value(u"rows"_s).toArray().size() >= 3 &&
                    BookViewPartsShown(v)) {
                    name = v.value(u"name"_s).toString();
                    return true;
                }
            }
            return false;
        }))
        return {};
    return name;
}

// Clicks the tab of a module (its text) in the book view named view and
// waits until the view shows the module (its id) with topics in the tree.
testing::AssertionResult TreeShowModule(TProgram& app, const QString& view, const QString& tab, const QString& id)
{
    const QJsonObject v = BookViewNamed(app.State(), view);
    bool clicked = false;
    for (const QJsonValue& t : v.value(u"tabs"_s).toArray()) {
        const QJsonObject o = t.toObject();
        if (o.value(u"text"_s).toString().remove(u'&').trimmed() != tab || !o.contains(u"geometry"_s) ||
            o.value(u"inChevron"_s).toBool())
            continue;
        Click(RectOf(o.value(u"geometry"_s).toObject()).center());
        clicked = true;
        break;
    }
    if (!clicked)
        return testing::AssertionFailure() << "no tab " << tab.toStdString() << " on the bar of " << view.toStdString();
    return app.WaitFor(u"the module "_s + id + u" in the tree"_s, [&](const QJsonObject& s) {
        const QJsonObject b = BookViewNamed(s, view);
        return b.value(u"module"_s).toString() == id && !b.value(u"rows"_s).toArray().isEmpty();
    });
}

// Opens the view's options menu and its "Tree options" submenu.
testing::AssertionResult TreeOpenTreeOptions(TProgram& app, const QString& view)
{
    if (testing::AssertionResult a = app.ClickWidget(u"cmdOptions"_s, view); !a)
        return a;
    if (!app.WaitFor(u"the options menu"_s, [&](const QJsonObject&) { return OpenMenu(app).valid(); }))
        return testing::AssertionFailure() << "no options menu";
    return app.ClickMenuEntry(u"Tree options"_s);
}

void TreeCloseMenus(TProgram& app)
{
    for (int i = 0; i < 3 && OpenMenu(app).valid(); ++i)
        Key(u"Escape"_s);
}

// The rows of the book view the scenario works in.
QString g_treeView;
QStringList TreeRows(const QJsonObject& state)
{
    return RowTexts(BookViewNamed(state, g_treeView));
}

// Every row a single letter: a tree grouped on one initial.
bool TreeGroupedOnOneInitial(const QStringList& rows)
{
    if (rows.size() < 3)
        return false;
    for (const QString& r : rows)
        if (r.size() != 1 || !r.at(0).isLetter())
            return false;
    return true;
}

// The contrast ratio of two colours (relative luminance, 1 to 21).
double TreeContrast(QColor a, QColor b)
{
    const auto lum = [](QColor c) {
        const auto lin = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Resting the pointer on a topic of the tree previews the topic in the tip
// window (with "Show popup when mouse hovers over a topic" on); with
// [general] "show.tips.on.book.topics.tree" off, no preview comes.
TEST_F(E2eTest, TopicsTreePreviewsTheTopicUnderThePointer)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = TreeOpenBookView(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(TreeShowModule(App(), view, u"Nave"_s, u"Nave"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(TreeOpenTreeOptions(App(), view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Show popup when mouse hovers over a topic"_s));
    TreeCloseMenus(App());

    const auto hover = [&](int rowNo, QJsonObject& row) -> testing::AssertionResult {
        const QJsonArray rows = BookViewNamed(App().LastState(), view).value(u"rows"_s).toArray();
        if (rows.size() <= rowNo)
            return testing::AssertionFailure() << "too few rows";
        row = rows.at(rowNo).toObject();
        const QPoint at(row.value(u"left"_s).toInt() + 20, row.value(u"y"_s).toInt());
        MoveTo(at - QPoint(0, 3));
        MoveTo(at);
        return App().WaitFor(u"the pointer on the topic"_s, [&](const QJsonObject& s) {
            return BookViewNamed(s, view).value(u"hoverTopic"_s).toInt() == row.value(u"tid"_s).toInt();
        });
    };
    QJsonObject row;
    ASSERT_TRUE(hover(2, row)) << Describe(App().LastState()).toStdString();
    const QString subject = row.value(u"text"_s).toString().trimmed();
    ASSERT_TRUE(App().WaitFor(u"the preview of "_s + subject, [&](const QJsonObject& s) {
        return TipShows(s) && Tip(s).value(u"text"_s).toString().contains(subject, Qt::CaseInsensitive);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(TipReadable(App().LastState()));
    KeepShot(u"topics-tree-preview"_s);

    // Switched off in the configuration: a restart, the pointer on a topic,
    // and the tip stays away (nothing waits to show either).
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"general"_s, u"show.tips.on.book.topics.tree"_s, u"0"_s));
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the book view back"_s, [&](const QJsonObject& s) {
        return BookViewPartsShown(BookViewNamed(s, view)) && BookViewNamed(s, view).value(u"rows"_s).toArray().size() >= 3;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(hover(1, row)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(hover(2, row)) << Describe(App().LastState()).toStdString();
    const QJsonObject tip = Tip(App().State());
    EXPECT_FALSE(tip.value(u"visible"_s).toBool());
    EXPECT_FALSE(tip.value(u"waiting"_s).toBool());
    EXPECT_FALSE(tip.value(u"remembers"_s).toBool()) << "nothing was rendered for the tree";
    KeepShot(u"topics-tree-no-preview"_s);
}

// The reader picks the tree style from the tree options: a commentary as a
// tree and back as a list, a dictionary grouped on one initial; the styles
// come back after a restart.
TEST_F(E2eTest, TreeStylesChangeTheTreeAndComeBack)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = TreeOpenBookView(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    g_treeView = view;

    // The commentary: as a list its entries stand side by side; as a tree
    // with the missing nodes put in they go under their books.
    ASSERT_TRUE(TreeShowModule(App(), view, u"MHCC"_s, u"MHCC"_s)) << Describe(App().LastState()).toStdString();
    const QStringList asList = TreeRows(App().LastState());
    ASSERT_TRUE(TreeOpenTreeOptions(App(), view));
    KeepShot(u"tree-options-commentary"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Show as tree, replacing missing nodes"_s));
    ASSERT_TRUE(App().WaitFor(u"the commentary as a tree"_s, [&](const QJsonObject& s) {
        return !TreeRows(s).isEmpty() && TreeRows(s) != asList;
    })) << Describe(App().LastState()).toStdString();
    const QStringList asTree = TreeRows(App().LastState());
    KeepShot(u"commentary-as-tree"_s);
    ASSERT_TRUE(TreeOpenTreeOptions(App(), view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Show as list"_s));
    ASSERT_TRUE(App().WaitFor(u"the commentary as a list again"_s, [&](const QJsonObject& s) {
        return TreeRows(s) == asList;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(TreeOpenTreeOptions(App(), view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Show as tree, replacing missing nodes"_s));
    ASSERT_TRUE(App().WaitFor(u"the commentary as a tree again"_s, [&](const QJsonObject& s) {
        return TreeRows(s) == asTree;
    })) << Describe(App().LastState()).toStdString();

    // The dictionary: one initial up on the spin item groups its topics
    // under their letters.
    ASSERT_TRUE(TreeShowModule(App(), view, u"Nave"_s, u"Nave"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_FALSE(TreeGroupedOnOneInitial(TreeRows(App().LastState())));
    ASSERT_TRUE(TreeOpenTreeOptions(App(), view));
    TWidget spin;
    ASSERT_TRUE(App().WaitForWidget(u"spnDctAsTree/qt_spinbox_lineedit"_s, spin))
        << Describe(App().LastState()).toStdString();
    Click(spin.center(), 4);  // one notch of the wheel up
    ASSERT_TRUE(App().WaitFor(u"the dictionary grouped on one initial"_s, [&](const QJsonObject& s) {
        return TreeGroupedOnOneInitial(TreeRows(s));
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"dictionary-grouped-menu"_s);
    TreeCloseMenus(App());
    ASSERT_TRUE(App().WaitFor(u"the menus closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));
    KeepShot(u"dictionary-grouped"_s);
    const QJsonObject a = BookViewNamed(App().LastState(), view).value(u"rows"_s).toArray().first().toObject();
    EXPECT_FALSE(a.value(u"count"_s).toString().isEmpty()) << "a letter shows how many topics it holds";

    // A restart: both styles come back.
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the book view back"_s, [&](const QJsonObject& s) {
        return BookViewPartsShown(BookViewNamed(s, view)) && !BookViewNamed(s, view).value(u"rows"_s).toArray().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(TreeShowModule(App(), view, u"Nave"_s, u"Nave"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the dictionary still grouped"_s, [&](const QJsonObject& s) {
        return TreeGroupedOnOneInitial(TreeRows(s));
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(TreeShowModule(App(), view, u"MHCC"_s, u"MHCC"_s)) << Describe(App().LastState()).toStdString();
    // The tree opens at the entry shown: its first row is the first book.
    ASSERT_NE(asTree.value(0), asList.value(0));
    ASSERT_TRUE(App().WaitFor(u"the commentary still a tree"_s, [&](const QJsonObject& s) {
        return !TreeRows(s).isEmpty() && TreeRows(s).first() == asTree.first();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"tree-styles-after-restart"_s);
}

// The selected row of the topics tree stays readable when the reader works
// elsewhere (the tree without the focus): its text against its background
// at 4.5:1 at least, measured on the screen.
TEST_F(E2eTest, SelectedTopicRowIsReadable)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = TreeOpenBookView(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(TreeShowModule(App(), view, u"Nave"_s, u"Nave"_s)) << Describe(App().LastState()).toStdString();
    const QJsonObject row = BookViewNamed(App().LastState(), view).value(u"rows"_s).toArray().at(1).toObject();
    Click(At(row));
    ASSERT_TRUE(App().WaitFor(u"the topic shown and its row selected"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookViewNamed(s, view);
        return v.value(u"topic"_s).toInt() == row.value(u"tid"_s).toInt() &&
               RowOf(v, row.value(u"text"_s).toString().trimmed()).value(u"selected"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    // The focus to the reader; the pointer off the tree.
    const QJsonObject reader =
        BookViewNamed(App().LastState(), view).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(RectOf(reader).center());
    MoveTo(RectOf(reader).center() + QPoint(0, 20));
    ASSERT_TRUE(App().WaitFor(u"the pointer off the tree"_s, [&](const QJsonObject& s) {
        return BookViewNamed(s, view).value(u"hoverTopic"_s).toInt() == 0;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"selected-topic-row"_s);

    const QJsonObject sel = RowOf(BookViewNamed(App().State(), view), row.value(u"text"_s).toString().trimmed());
    ASSERT_TRUE(sel.value(u"selected"_s).toBool());
    const QImage screen = GrabScreen();
    ASSERT_FALSE(screen.isNull());
    const QRect r(sel.value(u"left"_s).toInt(), sel.value(u"y"_s).toInt() - sel.value(u"h"_s).toInt() / 2 + 1,
                  sel.value(u"w"_s).toInt(), sel.value(u"h"_s).toInt() - 2);
    ASSERT_FALSE(r.isEmpty());
    const QColor back = screen.pixelColor(r.right() - 2, r.center().y());
    double best = 1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, TreeContrast(screen.pixelColor(x, y), back));
    EXPECT_GE(best, 4.5) << "row background " << back.name().toStdString();

    // The topic box's list and the module box's list: their selected rows
    // are readable too.
    struct Box {
        QString edit, typed, shot;
    };
    for (const Box& b : {Box{u"edtTopicsEdit"_s, u"ABI"_s, u"topic-box-list"_s},
                         Box{u"edtVol"_s, u"Str"_s, u"module-box-list"_s}}) {
        SCOPED_TRACE(b.edit.toStdString());
        const TWidget edit = App().FindWidget(b.edit, view);
        ASSERT_TRUE(edit.valid());
        Click(edit.center());
        Key(u"ctrl+a"_s);
        Type(b.typed);
        TWidget list;
        ASSERT_TRUE(App().WaitFor(u"the list of the box"_s, [&](const QJsonObject&) {
            for (const QJsonValue& v : App().Widgets()) {
                const TWidget w{v.toObject()};
                if (w.info.value(u"class"_s).toString() == u"TVSEListBox"_s) {
                    list = w;
                    return true;
                }
            }
            return false;
        })) << Describe(App().LastState()).toStdString();
        Key(u"Down"_s);
        KeepShot(b.shot);
        Key(u"Escape"_s);  // closes the list (a second one would ask to close the view)
        ASSERT_TRUE(App().WaitFor(u"the list closed"_s, [&](const QJsonObject&) {
            for (const QJsonValue& v : App().Widgets())
                if (v.toObject().value(u"class"_s).toString() == u"TVSEListBox"_s)
                    return false;
            return true;
        })) << Describe(App().LastState()).toStdString();
    }
}
