// Scenarios of a Bible view's state: what comes back after a restart,
// layouts, history, options and zoom.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

const QString kMissing = u"does not contain the specified verses"_s;

bool ShowsListKind(const QJsonObject& s) { return ActiveView(s).value(u"viewType"_s).toInt() == 3; }

// Clicks the active view's tab whose text is text and waits until pred holds.
testing::AssertionResult ClickViewTab(TProgram& app, const QString& text,
                                      const std::function<bool(const QJsonObject&)>& pred)
{
    const int tab = TabOf(app.LastState(), text);
    if (tab < 0)
        return testing::AssertionFailure() << "no tab " << text.toStdString() << ": "
                                           << Describe(app.LastState()).toStdString();
    if (testing::AssertionResult r = app.ClickTab(u"tlbxBibles"_s, tab, ActiveViewName(app.LastState())); !r)
        return r;
    return app.WaitFor(u"the tab "_s + text, pred);
}

// The options dialog of the active view, opened with Ctrl+O on its reader.
QJsonObject OptionsOf(const QJsonObject& state) { return state.value(u"options"_s).toObject(); }

testing::AssertionResult OpenViewOptions(TProgram& app)
{
    if (testing::AssertionResult r = ClickIntoTheReader(app); !r)
        return r;
    Key(u"ctrl+o"_s);
    return app.WaitFor(u"the options dialog"_s,
                       [](const QJsonObject& s) { return OptionsOf(s).value(u"shown"_s).toBool(); });
}

// Opens the options page of the Strong's numbers (category 7).
testing::AssertionResult OpenStrongsPage(TProgram& app)
{
    const QJsonObject c = OptionsOf(app.LastState()).value(u"categories"_s).toArray().at(7).toObject();
    const QRect r = RectOf(c);
    if (r.isEmpty())
        return testing::AssertionFailure() << "no Strong's category: "
                                           << QJsonDocument(OptionsOf(app.LastState())).toJson().toStdString();
    Click(QPoint(r.left() + 20, r.center().y()));
    return app.WaitFor(u"the Strong's page"_s, [](const QJsonObject& s) {
        return OptionsOf(s).value(u"page"_s).toString() == u"pgBibleStrong"_s;
    });
}

bool StrongsChecked(const QJsonObject& state)
{
    return OptionsOf(state).value(u"controls"_s).toObject().value(u"chkBStrongs"_s).toObject().value(u"checked"_s).toBool();
}

testing::AssertionResult CloseOptionsWith(TProgram& app, const QString& button)
{
    if (testing::AssertionResult r = app.ClickWidget(button, u"frmOptions"_s); !r)
        return r;
    return app.WaitFor(u"the options dialog closed"_s,
                       [](const QJsonObject& s) { return !OptionsOf(s).value(u"shown"_s).toBool(); });
}

// Every Bible view shows text: a verse in sight, no page saying that the
// Bible lacks the verse.
bool EveryViewShowsText(const QJsonObject& s)
{
    const QJsonArray views = Views(s);
    if (views.isEmpty())
        return false;
    for (const QJsonValue& v : views) {
        const QString text = Text(v.toObject());
        if (text.isEmpty() || text.contains(kMissing) || v.toObject().value(u"verseIndex"_s).toInt() < 1)
            return false;
    }
    return true;
}

// Opens the Layout menu's templates and clicks template number n.
testing::AssertionResult ChooseTemplate(TProgram& app, int n)
{
    if (testing::AssertionResult r = app.ClickMenuItem(u"cmdLayout"_s, u"cmdPredefinedLayouts"_s); !r)
        return r;
    const QString item = u"__deflayout__"_s + QString::number(n);
    TWidget found;
    const bool open = app.WaitFor(u"the template "_s + item, [&](const QJsonObject&) {
        for (const QJsonValue& v : app.Widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != u"cmdPredefinedLayouts"_s)
                continue;
            for (const QJsonValue& a : w.value(u"actions"_s).toArray())
                if (a.toObject().value(u"name"_s).toString() == item) {
                    found = TWidget{a.toObject()};
                    return !found.rect().isEmpty();
                }
        }
        return false;
    });
    if (!open)
        return testing::AssertionFailure() << "no template " << item.toStdString();
    Click(found.center());
    return testing::AssertionSuccess();
}

}  // namespace

// A reader closes the program while a view shows its verse list: after the
// restart the view shows the list again, and the reader's navigation
// toolbar comes back as soon as a Bible is shown (it was written as hidden,
// and stayed away for good).
TEST_F(E2eTest, NavigationToolbarComesBackAfterClosingInTheVerseList)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = ActiveViewName(App().LastState());
    ASSERT_TRUE(App().FindWidget(u"tlbxBible"_s, view).valid()) << "no navigation toolbar at the start";
    ASSERT_TRUE(ClickViewTab(App(), u"Verse list"_s, ShowsListKind));
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the view in the list kind again"_s, ShowsListKind))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickViewTab(App(), u"WEB"_s, [](const QJsonObject& s) { return ShowsAVerse(s); }));
    TWidget bar;
    EXPECT_TRUE(App().WaitForWidget(u"tlbxBible"_s, bar, 5000)) << "the navigation toolbar stayed hidden";
    Shot(u"toolbar-back"_s);
}

// On a library whose whole KJV and its New Testament alone share the title,
// the default layout of a first start and every template open on text
// (Genesis 1:1 in a Bible that has it), never on the page saying that the
// Bible lacks the verse; and Strong's numbers, switched off by the reader,
// stay off through a template.
TEST_F(E2eTest, LayoutsOpenOnTextAndKeepTheReadersStrongs)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_EQ(AddLayoutTemplates(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    // The New Testament first: a first start's default Bible is the first.
    for (const QString& file : {u"kjv.nt"_s, u"kjv.ont"_s})
        ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/"_s + file, folder + u"/Bibles/"_s + file)) << file.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(App().Start());

    // The welcome dialog opens on the default layout: Go takes it.
    TWidget go;
    ASSERT_TRUE(App().WaitForWidget(u"btnGo"_s, go)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"btnGo"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the note that the layout is ready"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Your layout is ready"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"Return"_s);
    EXPECT_TRUE(App().WaitFor(u"the default layout's views on text"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && EveryViewShowsText(s) && ShowsVerse(s, 1, 1, 1);
    })) << Describe(App().LastState()).toStdString();
    Shot(u"default-layout"_s);

    // Strong's numbers off, as a reader sets them.
    ASSERT_TRUE(OpenViewOptions(App()));
    ASSERT_TRUE(OpenStrongsPage(App()));
    ASSERT_TRUE(StrongsChecked(App().LastState()));
    TWidget box;
    ASSERT_TRUE(App().WaitForWidget(u"chkBStrongs"_s, box));
    Click(QPoint(box.rect().left() + 8, box.rect().center().y()));
    ASSERT_TRUE(App().WaitFor(u"Strong's numbers unchecked"_s, [](const QJsonObject& s) { return !StrongsChecked(s); }));
    ASSERT_TRUE(CloseOptionsWith(App(), u"cmdOK"_s));

    for (int n : {1, 7}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(ChooseTemplate(App(), n));
        ASSERT_TRUE(App().WaitFor(u"the template's views on text"_s, [&](const QJsonObject& s) {
            return s.value(u"activeModal"_s).toObject().isEmpty() && Views(s).size() == (n == 7 ? 2 : 1) &&
                   EveryViewShowsText(s);
        })) << Describe(App().LastState()).toStdString();
        Shot(u"template-"_s + QString::number(n));
        ASSERT_TRUE(OpenViewOptions(App()));
        ASSERT_TRUE(OpenStrongsPage(App()));
        EXPECT_FALSE(StrongsChecked(App().LastState())) << "the template turned Strong's numbers back on";
        ASSERT_TRUE(CloseOptionsWith(App(), u"cmdCancel"_s));
    }
}

// John 3, then a verse the New Testament alone lacks (the page that says
// so), then Back: John 3 again, not the place before it.
TEST_F(E2eTest, BackFromAVerseTheBibleLacksReturnsToJohn3)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.nt"_s));
    ASSERT_TRUE(GoTo(App(), u"Rom 8:28"_s, 45, 8, 28));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(App().ClickWidget(u"txtVRef"_s));
    Key(u"ctrl+a"_s);
    Type(u"Gen 1:1"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the page saying the Bible lacks Genesis 1:1"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 1, 1, 1) && Text(ActiveView(s)).contains(kMissing);
    })) << Describe(App().LastState()).toStdString();
    Shot(u"missing"_s);

    const QString view = ActiveViewName(App().LastState());
    ASSERT_TRUE(App().ClickButtonOf(u"actBibleHistoryBack"_s, view));
    EXPECT_TRUE(App().WaitFor(u"Back to John 3:16"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 43, 3, 16) && InSight(ActiveView(s), 16) && !Text(ActiveView(s)).contains(kMissing);
    })) << Describe(App().LastState()).toStdString();
    Shot(u"back-to-john-3"_s);
    ASSERT_TRUE(App().ClickButtonOf(u"actBibleHistoryBack"_s, view));
    EXPECT_TRUE(App().WaitFor(u"Back again to Romans 8:28"_s,
                              [](const QJsonObject& s) { return ShowsVerse(s, 45, 8, 28); }))
        << Describe(App().LastState()).toStdString();
}

// Options -> OK renders the view again where it stands: the current verse,
// far down a long chapter, stays in sight, also when the new options lay
// the chapter out anew (verses as paragraphs).
TEST_F(E2eTest, OptionsOkKeepsTheCurrentVerseInSight)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Ps 119:150"_s, 19, 119, 150));
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "Strong's switched" : "nothing changed");
        const int renders = ActiveView(App().LastState()).value(u"renderCount"_s).toInt();
        ASSERT_TRUE(OpenViewOptions(App()));
        if (change) {
            ASSERT_TRUE(OpenStrongsPage(App()));
            const bool was = StrongsChecked(App().LastState());
            TWidget box;
            ASSERT_TRUE(App().WaitForWidget(u"chkBStrongs"_s, box));
            Click(QPoint(box.rect().left() + 8, box.rect().center().y()));
            ASSERT_TRUE(App().WaitFor(u"Strong's switched"_s,
                                      [&](const QJsonObject& s) { return StrongsChecked(s) != was; }));
        }
        ASSERT_TRUE(CloseOptionsWith(App(), u"cmdOK"_s));
        EXPECT_TRUE(App().WaitFor(u"rendered again with Psalm 119:150 in sight"_s, [&](const QJsonObject& s) {
            const QJsonObject v = ActiveView(s);
            return v.value(u"renderCount"_s).toInt() > renders && ShowsVerse(s, 19, 119, 150) && InSight(v, 150);
        })) << Describe(App().LastState()).toStdString() << " first "
            << ActiveView(App().LastState()).value(u"firstVisibleVerse"_s).toInt() << " last "
            << ActiveView(App().LastState()).value(u"lastVisibleVerse"_s).toInt();
        Shot(change ? u"options-changed"_s : u"options-unchanged"_s);
    }
}

// A zoom in the verse list is the view's zoom, and both come back after a
// restart.
TEST_F(E2eTest, VerseListZoomIsTheViewsAndIsKept)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const int start = ActiveView(App().LastState()).value(u"ppi"_s).toInt();
    ASSERT_GT(start, 0);
    ASSERT_TRUE(ClickViewTab(App(), u"Verse list"_s, ShowsListKind));
    const QString view = ActiveViewName(App().LastState());
    EXPECT_EQ(VerseList(App().LastState()).value(u"zoom"_s).toInt(), start) << "the list takes the view's zoom";
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(App().ClickButtonOf(u"cmdVLZoomIn"_s, view));
    ASSERT_TRUE(App().WaitFor(u"the list zoomed in twice, the view with it"_s, [&](const QJsonObject& s) {
        return VerseList(s).value(u"zoom"_s).toInt() == start + 12 && ActiveView(s).value(u"ppi"_s).toInt() == start + 12;
    })) << QJsonDocument(ActiveView(App().LastState())).toJson(QJsonDocument::Compact).left(400).toStdString();
    Shot(u"zoomed"_s);
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(App().Start());
    EXPECT_TRUE(App().WaitFor(u"the list and the view at the zoom after the restart"_s, [&](const QJsonObject& s) {
        return ShowsListKind(s) && ActiveView(s).value(u"ppi"_s).toInt() == start + 12 &&
               VerseList(s).value(u"zoom"_s).toInt() == start + 12;
    })) << QJsonDocument(ActiveView(App().LastState())).toJson(QJsonDocument::Compact).left(400).toStdString();
    Shot(u"zoom-kept"_s);
}
