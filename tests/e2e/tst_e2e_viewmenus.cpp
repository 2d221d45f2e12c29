// Scenarios of the Bible view's menus: the tab menus, the reader's context
// menu, the navigation toolbar's menu and printing.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

using namespace e2e;
using namespace Qt::StringLiterals;

#include <QJsonDocument>

namespace {

// The entry of a menu (as the channel reads it) named name: an action's
// object name, or the name of the submenu an entry opens.
TWidget EntryNamed(const TWidget& menu, const QString& name)
{
    for (const QJsonValue& a : menu.info.value(u"actions"_s).toArray())
        if (a.toObject().value(u"name"_s).toString() == name)
            return TWidget{a.toObject()};
    return {};
}

// Waits for the open menu of that object name (a submenu opened from
// another menu among them).
testing::AssertionResult WaitForMenu(TProgram& app, const QString& name, TWidget& menu)
{
    return app.WaitFor(u"the menu "_s + name, [&](const QJsonObject&) {
        menu = NamedWidget(app.Widgets(), name);
        return menu.valid() && menu.info.value(u"class"_s).toString() == u"QMenu"_s &&
               !menu.info.value(u"actions"_s).toArray().isEmpty();
    });
}

// Every entry of the menu lies on the screen with a caption.
testing::AssertionResult Readable(const TWidget& menu)
{
    if (!OnScreen(menu))
        return testing::AssertionFailure() << "the menu " << menu.name().toStdString() << " leaves the screen";
    for (const QJsonValue& a : menu.info.value(u"actions"_s).toArray()) {
        const TWidget e{a.toObject()};
        if (!menu.rect().contains(e.rect()))
            return testing::AssertionFailure() << "the entry \"" << e.info.value(u"text"_s).toString().toStdString()
                                               << "\" is cut off";
    }
    return testing::AssertionSuccess();
}

// The word "world" of John 3:16 in the KJV shown: left of its Strong's
// number; a null point when it is not in sight.
QPoint WorldInJohn316(const QJsonObject& state)
{
    const QRect strong = LinkInSight(state, [](const QString& t) {
        return t.contains(u"_STRONG_G2889"_s) && t.contains(u"verse:43.3.16|"_s);
    });
    return strong.isEmpty() ? QPoint() : QPoint(strong.left() - 12, strong.center().y() + 2);
}

}  // namespace

// ---- The reader's menu ----

// A reader right-clicks a word of John 3:16 in the KJV and opens the word's
// dictionary list: it names only dictionaries that hold the word (or says
// there is no match); picking one opens its topic in a book view.
TEST_F(E2eTest, ReaderMenuListsTheDictionariesHoldingTheWord)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    const QPoint word = WorldInJohn316(App().LastState());
    ASSERT_FALSE(word.isNull()) << Describe(App().LastState()).toStdString();

    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), word, menu));
    const TWidget lookup = EntryNamed(menu, u"mnuLookup"_s);
    ASSERT_TRUE(lookup.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(lookup.center());
    TWidget lookups;
    ASSERT_TRUE(WaitForMenu(App(), u"mnuLookup"_s, lookups));
    const TWidget wordEntry = EntryNamed(lookups, u"mnuLookupList1"_s);
    ASSERT_TRUE(wordEntry.valid()) << QJsonDocument(lookups.info).toJson().toStdString();
    EXPECT_EQ(wordEntry.info.value(u"text"_s).toString(), u"Lookup \"world\" in"_s);
    Click(wordEntry.center());
    TWidget list;
    ASSERT_TRUE(WaitForMenu(App(), u"mnuLookupList1"_s, list));
    KeepShot(u"dictionary-list"_s);
    EXPECT_TRUE(Readable(list));
    // Only dictionaries with the word: each entry names the topic found.
    const QJsonArray entries = list.info.value(u"actions"_s).toArray();
    ASSERT_FALSE(entries.isEmpty());
    const QString first = entries.first().toObject().value(u"text"_s).toString();
    if (first == u"No match found"_s) {
        EXPECT_EQ(entries.size(), 1);
        EXPECT_FALSE(entries.first().toObject().value(u"enabled"_s).toBool());
        Key(u"Escape"_s);
        return;
    }
    for (const QJsonValue& e : entries) {
        const QString text = e.toObject().value(u"text"_s).toString();
        EXPECT_TRUE(text.contains(u"(world"_s, Qt::CaseInsensitive)) << text.toStdString();
    }
    Click(TWidget{entries.first().toObject()}.center());
    // With no book view open the reader is asked where to put one.
    ASSERT_TRUE(App().WaitFor(u"a book view, or the question where"_s, [&](const QJsonObject& s) {
        return !BookView(s).isEmpty() || App().FindWidget(u"DockToPalette3"_s).valid();
    })) << Describe(App().LastState()).toStdString();
    if (BookView(App().LastState()).isEmpty()) {
        ASSERT_TRUE(App().ClickWidget(u"DockToPalette3"_s));
    }
    ASSERT_TRUE(App().WaitFor(u"the topic in a book view"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"subject"_s).toString().contains(u"world"_s, Qt::CaseInsensitive);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"dictionary-topic"_s);
}

// A reader with a topic of their own open for writing right-clicks a word
// of John 3:16: "Paste John 3:16 to editor" offers that editor, and picking
// it puts the verse into the topic.
TEST_F(E2eTest, ReaderMenuPastesTheVerseIntoAnOpenEditor)
{
    const QString folder = App().Home() + u"/program"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    const QPoint word = WorldInJohn316(App().LastState());
    ASSERT_FALSE(word.isNull()) << Describe(App().LastState()).toStdString();

    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), word, menu));
    const TWidget paste = EntryNamed(menu, u"mnuPasteToEditor"_s);
    ASSERT_TRUE(paste.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    EXPECT_EQ(paste.info.value(u"text"_s).toString(), u"Paste John 3:16 to editor"_s);
    ASSERT_TRUE(paste.info.value(u"enabled"_s).toBool());
    Click(paste.center());
    TWidget editors;
    ASSERT_TRUE(WaitForMenu(App(), u"mnuPasteToEditor"_s, editors));
    KeepShot(u"paste-to-editor"_s);
    EXPECT_TRUE(Readable(menu));
    EXPECT_TRUE(Readable(editors));
    Click(TWidget{editors.info.value(u"actions"_s).toArray().first().toObject()}.center());
    // The copy follows the view's display: the Strong's numbers come along.
    const auto pasted = [](const QJsonObject& s) {
        const QString text = BookView(s).value(u"readerText"_s).toString();
        return text.startsWith(u"The first note."_s) && text.contains(u"John 3:16"_s) &&
               text.contains(u"loved"_s) && text.contains(u"the world"_s);
    };
    ASSERT_TRUE(App().WaitFor(u"the verse pasted into the topic"_s, pasted))
        << QJsonDocument(BookView(App().LastState())).toJson().toStdString();
    KeepShot(u"pasted"_s);
    // Kept with the topic: another topic and back still shows it.
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    EXPECT_TRUE(App().WaitFor(u"the pasted verse kept"_s, pasted))
        << QJsonDocument(BookView(App().LastState())).toJson().toStdString();
}

// ---- Printing and the toolbars ----

// File > Print in the verse-list kind opens the print preview of the list;
// Escape closes it again.
TEST_F(E2eTest, PrintInTheVerseListKindOpensThePreview)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = ActiveViewName(App().LastState());
    const int tab = TabOf(App().LastState(), u"Verse list"_s);
    ASSERT_GE(tab, 0) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, tab, view));
    ASSERT_TRUE(App().WaitFor(u"the verse list shown"_s, [](const QJsonObject& s) {
        return VerseList(s).value(u"shown"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"cmdPrint"_s));
    TWidget print;
    ASSERT_TRUE(WaitForMenu(App(), u"cmdPrint"_s, print));
    KeepShot(u"print-menu"_s);
    EXPECT_TRUE(Readable(print));
    Click(TWidget{print.info.value(u"actions"_s).toArray().first().toObject()}.center());
    TWidget preview;
    ASSERT_TRUE(App().WaitForWidget(u"frmPrintPreviewWindow"_s, preview)) << App().OutputTail().toStdString();
    KeepShot(u"preview"_s);
    EXPECT_TRUE(OnScreen(preview));
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the preview closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmPrintPreviewWindow"_s).valid();
    }));
    EXPECT_TRUE(VerseList(App().LastState()).value(u"shown"_s).toBool());
}

// The tab-options button: icons off and the tabs in one row. In a narrow
// window the tabs without room go to the chevron; after a restart both
// options are as the reader left them.
TEST_F(E2eTest, TabOptionsComeBackAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    QString view = ActiveViewName(App().LastState());
    const auto option = [&](const QString& name, TWidget& entry) -> testing::AssertionResult {
        if (auto r = App().ClickWidget(u"tbitemTabs"_s, view); !r)
            return r;
        TWidget menu;
        if (auto r = App().WaitFor(u"the tab options"_s, [&](const QJsonObject&) {
                menu = OpenMenu(App());
                return EntryNamed(menu, name).valid();
            });
            !r)
            return r;
        entry = EntryNamed(menu, name);
        return Readable(menu);
    };
    const auto anyIcon = [](const QJsonObject& s) {
        for (const QJsonValue& b : ActiveView(s).value(u"tabIcons"_s).toArray())
            if (b.toBool())
                return true;
        return false;
    };
    TWidget entry;
    ASSERT_TRUE(option(u"mnuTabsIcons"_s, entry));
    KeepShot(u"tab-options"_s);
    EXPECT_TRUE(entry.info.value(u"checked"_s).toBool());
    Click(entry.center());
    ASSERT_TRUE(App().WaitFor(u"the icons gone"_s, [&](const QJsonObject& s) { return !anyIcon(s); }));
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));
    ASSERT_TRUE(option(u"mnuTabsWrap"_s, entry));
    EXPECT_TRUE(entry.info.value(u"checked"_s).toBool());
    Click(entry.center());
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));
    ResizeWindowNamed(App(), u"MainReaderForm"_s, 500, 700);
    // The window lays itself out again after the resize: the chevron is
    // clicked where it comes to rest.
    ASSERT_TRUE(App().ClickWidget(u"tbitemChevron"_s, view)) << Describe(App().LastState()).toStdString();
    KeepShot(u"narrow-one-row"_s);
    TWidget rest;
    ASSERT_TRUE(App().WaitFor(u"the chevron's tabs"_s, [&](const QJsonObject&) {
        rest = OpenMenu(App());
        return rest.valid();
    }));
    KeepShot(u"chevron"_s);
    EXPECT_TRUE(OnScreen(rest));
    Key(u"Escape"_s);

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    view = ActiveViewName(App().LastState());
    EXPECT_FALSE(anyIcon(App().LastState()));
    for (const QString& name : {u"mnuTabsIcons"_s, u"mnuTabsWrap"_s}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(option(name, entry));
        EXPECT_FALSE(entry.info.value(u"checked"_s).toBool());
        Key(u"Escape"_s);
        ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));
    }
    KeepShot(u"after-restart"_s);
}

// A right click on the navigation toolbar offers one entry, which hides the
// toolbar; the reader's menu brings it back.
TEST_F(E2eTest, NavigationToolbarMenuHidesTheToolbar)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = ActiveViewName(App().LastState());
    const TWidget bar = App().FindWidget(u"tlbxBible"_s, view);
    ASSERT_TRUE(bar.valid());
    Click(QPoint(bar.rect().right() - 4, bar.center().y()), 3);
    TWidget menu;
    ASSERT_TRUE(WaitForMenu(App(), u"tbxPopup"_s, menu));
    KeepShot(u"toolbar-menu"_s);
    EXPECT_TRUE(Readable(menu));
    const QJsonArray entries = menu.info.value(u"actions"_s).toArray();
    ASSERT_EQ(entries.size(), 1) << QJsonDocument(menu.info).toJson().toStdString();
    const TWidget icons{entries.first().toObject()};
    EXPECT_EQ(icons.name(), u"actShowHideViewerIcons"_s);
    Click(icons.center());
    ASSERT_TRUE(App().WaitFor(u"the toolbar hidden"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"tlbxBible"_s, view).valid();
    }));
    KeepShot(u"toolbar-hidden"_s);

    // The reader's menu offers the same entry, now unchecked.
    const TWidget reader = App().FindWidget(u"reader"_s, view);
    ASSERT_TRUE(OpenReaderMenu(App(), reader.center(), menu));
    const TWidget again = EntryNamed(menu, u"actShowHideViewerIcons"_s);
    ASSERT_TRUE(again.valid()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(again.center());
    TWidget shown;
    EXPECT_TRUE(App().WaitForWidget(u"tlbxBible"_s, shown));
}
