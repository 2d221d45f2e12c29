/*
 * Checks the rules the four view kinds keep for names, numbers, the active view and the templates
 * a closed view leaves. TViewKindBase is tested for names and numbering, and TViewKindController,
 * over plain QWidgets, for its list of views, the active one and their hooks. A view's state goes
 * through its save hook into a section named "tlbx." plus its object name, and from there or from
 * the kind's template into the section of the next view. Closing runs in a fixed order: Remove,
 * SaveClosingViewTemplates, then Retire.
 */
#include "qvViewKinds.h"

#include "qvMemIniFile.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A view of the test: one setting, written and read by its hooks.
TViewHooks ValueHooks()
{
    // The state sits in the dynamic property "value", so a plain QWidget can stand for any kind of
    // view. A missing key loads as an empty string and replaces what the widget held.
    TViewHooks h;
    h.save = [](QWidget* v, TMemIniFile* ini, const QString& sec) {
        ini->WriteString(sec, u"value"_s, v->property("value").toString());
    };
    h.load = [](QWidget* v, TMemIniFile* ini, const QString& sec) {
        v->setProperty("value", ini->ReadString(sec, u"value"_s, QString()));
    };
    return h;
}

// The caller owns the widget, which has no parent; the controllers get the bare pointer. The name
// matters where sections are checked: "_book_view_1" is saved under "tlbx._book_view_1".
std::unique_ptr<QWidget> NamedView(const QString& name, const QString& value = QString())
{
    auto v = std::make_unique<QWidget>();
    v->setObjectName(name);
    v->setProperty("value", value);
    return v;
}

TEST(ViewKinds, NamesOfEveryKindAreThoseOfSavedLayouts)
{
    // Saved layouts hold these strings, so a changed one would no longer match their sections.
    // Each view prefix is also the start of its panel prefix: a test for "_book_view_" alone
    // accepts "_book_view_dock_3" too.
    const struct {
        TViewKind kind;
        const char* panelPrefix;
        const char* viewPrefix;
        const char* viewTemplate;
        const char* dockTemplate;
    } cases[] = {
        {TViewKind::Bible, "_bible_view_dock_", "_bible_view_", "tlbx.bibleview.template",
         "tlbx.bibleview_dock.template"},
        {TViewKind::Book, "_book_view_dock_", "_book_view_", "tlbx.bookview.template", "tlbx.bookview_dock.template"},
        {TViewKind::Search, "_search_view_dock_", "_search_view_", "tlbx.searchview.template",
         "tlbx.searchview_dock.template"},
        {TViewKind::BookSearch, "_book_search_view_dock_", "_book_search_view_", "tlbx.booksearchview.template",
         "tlbx.booksearchview_dock.template"},
    };
    TMemIniFile ini{QString()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panelPrefix);
        const TViewKindBase kind(c.kind, &ini);
        EXPECT_EQ(kind.Info().panelPrefix, QString::fromUtf8(c.panelPrefix));
        EXPECT_EQ(kind.Info().viewPrefix, QString::fromUtf8(c.viewPrefix));
        EXPECT_EQ(kind.ViewTemplateSection(), QString::fromUtf8(c.viewTemplate));
        EXPECT_EQ(kind.DockTemplateSection(), QString::fromUtf8(c.dockTemplate));
    }
}

TEST(ViewKinds, NumbersOnlyGrowAndSkipNamesInUse)
{
    struct TRequest {
        // The panel name a layout asks for; empty when the view is new and any free number will
        // do.
        const char* dockName;
        int expected;
    };
    const struct {
        const char* name;
        // Fixed for the whole case: numbers handed out are not added, so only the counter keeps
        // them from coming twice. With 1, 2 and 4 taken, the first request passes 1 and 2 and gets
        // 3, the second passes 4 and gets 5.
        std::set<int> taken;  // panel numbers in use
        std::vector<TRequest> requests;
        // The highest number given so far, not the latest: after 7 and then 3 by name it is still
        // 7, so the next new view gets 8.
        int counterAfter;
    } cases[] = {
        {"counting from one", {}, {{"", 1}, {"", 2}, {"", 3}}, 3},
        {"names in use are skipped", {1, 2, 4}, {{"", 3}, {"", 5}}, 5},
        {"a layout's number is taken as named", {}, {{"_book_view_dock_12", 12}, {"", 13}}, 13},
        {"a lower layout number leaves the counter", {}, {{"_book_view_dock_7", 7}, {"_book_view_dock_3", 3}, {"", 8}}, 8},
        {"a name without a number counts on", {}, {{"", 1}, {"_book_view_dock_", 2}, {"_book_view_dock_x", 3}}, 3},
        {"zero and negative numbers count on", {}, {{"_book_view_dock_0", 1}, {"_book_view_dock_-4", 2}}, 2},
    };
    TMemIniFile ini{QString()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case starts counting afresh, although the INI is shared: the fifth
        // case expects 1 again after the third reached 13.
        TViewKindBase kind(TViewKind::Book, &ini);
        QStringList asked;
        // Compares whole panel names and notes each one asked about. If NewNumber passed view
        // names instead, nothing would match and the second case would get 1.
        auto taken = [&](const QString& panelName) {
            asked << panelName;
            for (int n : c.taken)
                if (panelName == u"_book_view_dock_"_s + QString::number(n))
                    return true;
            return false;
        };
        for (const TRequest& r : c.requests)
            EXPECT_EQ(kind.NewNumber(QString::fromUtf8(r.dockName), taken), r.expected) << r.dockName;
        EXPECT_EQ(kind.Counter(), c.counterAfter);
        for (const QString& name : asked)
            EXPECT_TRUE(name.startsWith(u"_book_view_dock_"_s)) << name.toStdString();
    }
}

TEST(ViewKinds, TheActiveViewFollowsTheKindsRuleWhenOneCloses)
{
    // Views a, b, c (indices 0..2); the active one, the one that closes, the
    // view to activate and the active one afterwards (-1: none).
    const struct {
        const char* name;
        TViewKind kind;
        int views;
        int active;
        int closes;
        // Index of the view Remove returns. Indices are those before the close: when v1 of three
        // book views closes, v2 moves to its place and is returned; when v2 closes, no view
        // follows and v1 is returned.
        int activate;
        // Differs from the returned view only for Bible: with v2 active and v1 closing, Remove
        // returns v0 but Active() stays v2. The other kinds make the returned view active even
        // when the closed one was not.
        int activeAfter;
    } cases[] = {
        {"Bible: the active one closes, the first takes over", TViewKind::Bible, 3, 1, 1, 0, 0},
        {"Bible: another closes, the first is activated", TViewKind::Bible, 3, 2, 1, 0, 2},
        {"Bible: the last one closes", TViewKind::Bible, 1, 0, 0, -1, -1},
        {"book: the one now at its place", TViewKind::Book, 3, 0, 1, 2, 2},
        {"book: the last closes, the one before it", TViewKind::Book, 3, 0, 2, 1, 1},
        {"search: the first closes, the next", TViewKind::Search, 3, 2, 0, 1, 1},
        {"book search: the only one closes", TViewKind::BookSearch, 1, 0, 0, -1, -1},
    };
    TMemIniFile ini{QString()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TViewKindController<QWidget> kind(c.kind, &ini);
        // Keeps the closed widget alive, so its pointer can still be compared after Remove.
        std::vector<std::unique_ptr<QWidget>> views;
        for (int i = 0; i < c.views; ++i) {
            views.push_back(NamedView(u"v"_s + QString::number(i)));
            kind.Add(views.back().get(), ValueHooks());
        }
        kind.SetActive(views[c.active].get());
        auto at = [&](int i) { return i < 0 ? nullptr : views[i].get(); };

        EXPECT_EQ(kind.Remove(views[c.closes].get()), at(c.activate));
        EXPECT_EQ(kind.Active(), at(c.activeAfter));
        EXPECT_FALSE(kind.Contains(views[c.closes].get()));
        EXPECT_EQ(kind.Views().size(), c.views - 1);
    }
}

TEST(ViewKinds, AClosedViewLeavesTemplatesThatTheNextViewTakes)
{
    TMemIniFile ini{QString()};
    TViewKindController<QWidget> books(TViewKind::Book, &ini);
    TViewKindController<QWidget> searches(TViewKind::Search, &ini);
    auto one = NamedView(u"_book_view_1"_s, u"notes of one"_s);
    auto two = NamedView(u"_book_view_2"_s, u"notes of two"_s);
    books.Add(one.get(), ValueHooks());
    books.Add(two.get(), ValueHooks());
    // An outdated place in the configuration. The dock template must take "MultiDockRight" from
    // positions instead.
    ini.WriteString(u"tlbx._book_view_dock_2"_s, u"DockedTo"_s, u"old place"_s);

    // The dock manager's present layout, as it reports it.
    TMemIniFile positions{QString()};
    positions.WriteString(u"tlbx._book_view_dock_2"_s, u"DockedTo"_s, u"MultiDockRight"_s);
    positions.WriteInteger(u"tlbx._book_view_dock_2"_s, u"Visible"_s, 0);

    // The removed view must still be able to fill the template, so its hooks may go only with
    // Retire, which also erases both of its sections.
    books.Remove(two.get());
    books.SaveClosingViewTemplates(two.get(), u"tlbx._book_view_dock_2"_s, positions);
    books.Retire(two.get(), u"tlbx._book_view_dock_2"_s);
    EXPECT_EQ(ini.ReadString(u"tlbx.bookview.template"_s, u"value"_s, QString()), u"notes of two"_s);
    EXPECT_EQ(ini.ReadString(u"tlbx.bookview_dock.template"_s, u"DockedTo"_s, QString()), u"MultiDockRight"_s);
    EXPECT_FALSE(ini.SectionExists(u"tlbx._book_view_2"_s));
    EXPECT_FALSE(ini.SectionExists(u"tlbx._book_view_dock_2"_s));
    EXPECT_EQ(books.Hooks(two.get()), nullptr);
    // Another kind has templates of its own.
    EXPECT_FALSE(searches.HasViewTemplate());
    EXPECT_FALSE(searches.HasDockTemplate());

    // The next view starts from the templates, not from the active view.
    auto three = NamedView(u"_book_view_3"_s);
    books.Add(three.get(), ValueHooks());
    // The return value names the section copied from. The view passed as last active counts only
    // when there is no template.
    EXPECT_EQ(books.SeedNewViewSection(u"tlbx._book_view_3"_s, one.get()), u"tlbx.bookview.template"_s);
    EXPECT_EQ(ini.ReadString(u"tlbx._book_view_3"_s, u"value"_s, QString()), u"notes of two"_s);
    TMemIniFile place{QString()};
    ASSERT_TRUE(books.DockTemplateAsPlace(u"tlbx._book_view_dock_3"_s, place));
    EXPECT_EQ(place.ReadString(u"tlbx._book_view_dock_3"_s, u"DockedTo"_s, QString()), u"MultiDockRight"_s);
    // The panel was hidden when its view closed, yet a new view must come up shown. The default is
    // false, so a missing key fails as well.
    EXPECT_TRUE(place.ReadBool(u"tlbx._book_view_dock_3"_s, u"Visible"_s, false));
    books.EraseTemplates();
    EXPECT_FALSE(books.HasViewTemplate());
    EXPECT_FALSE(books.HasDockTemplate());

    // Without templates the active view is written and copied; nothing is
    // placed from a template.
    auto four = NamedView(u"_book_view_4"_s);
    books.Add(four.get(), ValueHooks());
    // Changed only in the widget: the new text can reach view four only if seeding first runs the
    // save hook of view one and then copies its section.
    one->setProperty("value", u"one, changed"_s);
    EXPECT_EQ(books.SeedNewViewSection(u"tlbx._book_view_4"_s, one.get()), u"tlbx._book_view_1"_s);
    EXPECT_EQ(ini.ReadString(u"tlbx._book_view_4"_s, u"value"_s, QString()), u"one, changed"_s);
    EXPECT_FALSE(books.DockTemplateAsPlace(u"tlbx._book_view_dock_4"_s, place));
}

TEST(ViewKinds, ANewViewWithoutASourceStartsEmpty)
{
    TMemIniFile ini{QString()};
    TViewKindController<QWidget> kind(TViewKind::Search, &ini);
    auto silent = NamedView(u"_search_view_1"_s, u"unsaved"_s);
    kind.Add(silent.get(), TViewHooks{});  // a view that cannot write itself
    const struct {
        const char* name;
        QWidget* lastActive;
    } cases[] = {
        {"no active view", nullptr},
        {"an active view without a save hook", silent.get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result means there was no source. No section may be left behind, neither for
        // the new view nor for the one that could not be saved.
        EXPECT_EQ(kind.SeedNewViewSection(u"tlbx._search_view_2"_s, c.lastActive), QString());
        EXPECT_FALSE(ini.SectionExists(u"tlbx._search_view_2"_s));
        EXPECT_FALSE(ini.SectionExists(u"tlbx._search_view_1"_s));
    }
}

TEST(ViewKinds, TakingAllLeavesNothingActive)
{
    TMemIniFile ini{QString()};
    TViewKindController<QWidget> kind(TViewKind::Book, &ini);
    auto a = NamedView(u"a"_s);
    auto b = NamedView(u"b"_s);
    kind.Add(a.get(), ValueHooks());
    kind.Add(b.get(), ValueHooks());
    kind.SetActive(b.get());
    // Views come back in the order they were added, and their hooks go at once, with no Retire.
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(kind.TakeAll(), (QList<QWidget*>{a.get(), b.get()}));
    EXPECT_TRUE(kind.Views().isEmpty());
    EXPECT_EQ(kind.Active(), nullptr);
    EXPECT_EQ(kind.Hooks(a.get()), nullptr);
}

}  // namespace
