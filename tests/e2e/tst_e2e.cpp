// Scenarios of a reader with the real program on the sample library
// (scripts/make-sample-library): five Bibles (tabs by short title: "KJV OT"
// the Old Testament alone, two "KJV" - the whole KJV and its New Testament
// alone, both titled "kjv" - "RV 1909", "WEB") and four book modules.
// Harness: qvE2e.h.
//
// A scenario that replays a fault not fixed yet is kept, disabled by the
// DISABLED_ prefix, with a comment naming the fault; run it with
// --gtest_also_run_disabled_tests.

#include "qvE2e.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

QString Text(const QJsonObject& view) { return view.value(u"text").toString(); }

// The active view shows a verse and the reader holds words.
bool ShowsAVerse(const QJsonObject& state)
{
    const QJsonObject v = ActiveView(state);
    return v.value(u"verse").toInt() > 0 && !Text(v).trimmed().isEmpty();
}

QString ActiveViewName(const QJsonObject& state) { return ActiveView(state).value(u"name").toString(); }

// The verse (number in its chapter) lies between the first and the last
// verse the reader shows.
bool InSight(const QJsonObject& view, int verse)
{
    return view.value(u"firstVisibleVerse").toInt() <= verse && verse <= view.value(u"lastVisibleVerse").toInt();
}

// The text is laid out across the reader's whole width, not in a part of it
// and not past it.
bool FillsTheReader(const QJsonObject& view)
{
    const int reader = view.value(u"readerWidth").toInt();
    const int text = view.value(u"textWidth").toInt();
    return reader > 0 && text >= reader - 4 && !view.value(u"hScroll").toBool();
}

// The index of the active view's tab whose text is text, -1 when none.
int TabOf(const QJsonObject& state, const QString& text)
{
    const QJsonArray tabs = ActiveView(state).value(u"tabs").toArray();
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].toString() == text)
            return i;
    return -1;
}

testing::AssertionResult StartAndWaitForAVerse(TProgram& app)
{
    if (testing::AssertionResult r = app.Start(); !r)
        return r;
    return app.WaitFor(u"a Bible view showing a verse"_s, ShowsAVerse);
}

// Clicks the tab of the Bible with that short title in the active view and
// waits until the view shows that Bible (file title bible).
testing::AssertionResult ShowBible(TProgram& app, const QString& tab, const QString& bible)
{
    const int index = TabOf(app.LastState(), tab);
    if (index < 0)
        return testing::AssertionFailure() << "no tab " << tab.toStdString() << ": "
                                           << Describe(app.LastState()).toStdString();
    if (testing::AssertionResult r = app.ClickTab(u"tlbxBibles"_s, index, ActiveViewName(app.LastState())); !r)
        return r;
    return app.WaitFor(u"the tab "_s + tab,
                       [&](const QJsonObject& s) { return ActiveView(s).value(u"bible").toString() == bible; });
}

// Types a reference into the reference box and presses Enter, as a reader
// does; waits until the active view shows the verse.
testing::AssertionResult GoTo(TProgram& app, const QString& reference, int book, int chapter, int verse)
{
    if (testing::AssertionResult r = app.ClickWidget(u"txtVRef"_s); !r)
        return r;
    Key(u"ctrl+a"_s);
    Type(reference);
    Key(u"Return"_s);
    return app.WaitFor(u"the view to show "_s + reference + u" in sight"_s, [=](const QJsonObject& s) {
        return ShowsVerse(s, book, chapter, verse) && InSight(ActiveView(s), verse);
    });
}

// Gives the active view's reader the keyboard with a click into it, as a
// reader does before a key of the view, and waits until it holds it. The
// click goes into the text's left margin, beside the verse in the middle:
// the middle itself may hold a link (a Strong's number, a note), and a
// click on a link follows it (a dictionary entry with no book view open
// asks where to put a new one) instead of only taking the keyboard.
testing::AssertionResult ClickIntoTheReader(TProgram& app)
{
    const QJsonObject r = ActiveView(app.LastState()).value(u"reader"_s).toObject();
    const QRect reader(r.value(u"x"_s).toInt(), r.value(u"y"_s).toInt(), r.value(u"w"_s).toInt(),
                       r.value(u"h"_s).toInt());
    if (reader.isEmpty())
        return testing::AssertionFailure() << "no reader in sight: " << Describe(app.LastState()).toStdString();
    Click(QPoint(reader.left() + 2, reader.center().y()));
    return app.WaitFor(u"the reader holding the keyboard"_s, [](const QJsonObject& s) {
        return s.value(u"focus"_s).toString() == u"reader"_s && s.value(u"activePopup"_s).toObject().isEmpty() &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    });
}

}  // namespace

// A reader starts the program for the first time on a library of several
// Bibles: one window on the screen, one Bible view with a tab per Bible,
// showing Genesis 1:1 in the first Bible by short title ("KJV OT" here: the
// rule takes the first visible Bible, whole or not).
TEST_F(E2eTest, FirstStartShowsGenesis)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QJsonObject state = App().LastState();
    const std::string seen = Describe(state).toStdString();
    EXPECT_EQ(Views(state).size(), 1) << seen;
    EXPECT_TRUE(ShowsVerse(state, 1, 1, 1)) << seen;
    const QJsonObject view = ActiveView(state);
    EXPECT_EQ(view.value(u"bible"_s).toString(), u"kjv-ot"_s) << seen;
    EXPECT_EQ(view.value(u"tab"_s).toInt(), 0) << seen;
    EXPECT_TRUE(Text(view).contains(u"beginning"_s) && Text(view).contains(u"firmament"_s)) << seen;
    // A tab per Bible, then Column Text, Compare and Verse list.
    EXPECT_EQ(view.value(u"tabs"_s).toArray().size(), 8) << seen;
    EXPECT_TRUE(FillsTheReader(view)) << seen;
    EXPECT_TRUE(state.value(u"activeModal"_s).toObject().isEmpty()) << seen;
    const TWidget window = App().FindWidget(u"MainReaderForm"_s);
    ASSERT_TRUE(window.valid());
    EXPECT_TRUE(QRect(0, 0, 1280, 900).contains(window.rect())) << "the window lies off the screen";
}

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
// (shown at the first start) and John 3:16. Enter must not fall silent: the
// view goes to the verse and says that this Bible does not contain it.
TEST_F(E2eTest, TypedReferenceTheShownBibleLacks)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_EQ(ActiveView(App().LastState()).value(u"bible"_s).toString(), u"kjv-ot"_s);
    ASSERT_TRUE(App().ClickWidget(u"txtVRef"_s));
    Key(u"ctrl+a"_s);
    Type(u"John 3:16"_s);
    Key(u"Return"_s);
    EXPECT_TRUE(App().WaitFor(u"John 3:16, or the word that this Bible lacks it"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 43, 3, 16) ||
               Text(ActiveView(s)).contains(u"does not contain the specified verses"_s);
    }));
}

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

// Zooming in and out changes the text's size in steps and back; the text
// keeps wrapping at the reader's width.
TEST_F(E2eTest, ZoomInAndOut)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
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

// The new view in the right column: a usable width, no horizontal scroll
// bar, and the verse it was made at in sight.
TEST_F(E2eTest, NewViewInTheRightColumnHasRoomAndShowsTheVerse)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(NewViewInTheRightColumn(App()));
    EXPECT_TRUE(App().WaitFor(u"the new view with room to read and John 3:16 in sight"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"readerWidth"_s).toInt() >= 250 && FillsTheReader(v) && InSight(v, 16);
    }));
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

// After File > Exit the next start shows the same Bible at the same verse.
TEST_F(E2eTest, RestartAfterCloseKeepsTheBibleAndVerse)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"Acts 2:1"_s, 44, 2, 1));
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(App().Start());
    EXPECT_TRUE(App().WaitFor(u"the WEB at Acts 2:1 again"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 44, 2, 1) && ActiveView(s).value(u"bible"_s).toString() == u"web"_s;
    }));
}

// A run killed after an earlier one had ended normally: the next start
// shows a Bible view.
TEST_F(E2eTest, RestartAfterKillShowsABibleView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(GoTo(App(), u"Ps 23:1"_s, 19, 23, 1));
    App().Kill();

    ASSERT_TRUE(App().Start());
    EXPECT_TRUE(App().WaitFor(u"a Bible view showing a verse after the kill"_s, ShowsAVerse));
}

// The very first run killed (power cut, crash): config.ini is made from the
// template at the first start and holds no layout until a normal end, and
// the next start must still show a Bible view.
TEST_F(E2eTest, RestartAfterTheFirstRunWasKilledShowsABibleView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    App().Kill();

    ASSERT_TRUE(App().Start());
    EXPECT_TRUE(App().WaitFor(u"a Bible view showing a verse after the kill"_s, ShowsAVerse));
}

namespace {

// Runs the program once to a normal end, damages its config.ini, starts it
// again and closes every message box with Enter, as a reader would; then a
// Bible view must show a verse.
void StartWithDamagedConfiguration(TProgram& app, const std::function<QByteArray(const QByteArray&)>& damage)
{
    ASSERT_TRUE(StartAndWaitForAVerse(app));
    ASSERT_TRUE(GoTo(app, u"Isa 40:31"_s, 23, 40, 31));
    ASSERT_TRUE(app.Close());
    QFile config(app.ConfigFile());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly)) << app.ConfigFile().toStdString();
    const QByteArray damaged = damage(config.readAll());
    config.close();
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(damaged);
    config.close();

    ASSERT_TRUE(app.Start());
    for (int boxes = 0; boxes < 5; ++boxes) {
        ASSERT_TRUE(app.WaitFor(u"a Bible view or a message box"_s, [](const QJsonObject& s) {
            return ShowsAVerse(s) || !s.value(u"activeModal"_s).toObject().isEmpty();
        }));
        const QJsonObject box = app.LastState().value(u"activeModal"_s).toObject();
        if (box.isEmpty())
            break;
        std::printf("message box at start: %s\n", qPrintable(box.value(u"text"_s).toString()));
        Key(u"Return"_s);
        ASSERT_TRUE(app.WaitFor(u"the message box to close"_s,
                                [&](const QJsonObject& s) { return s.value(u"activeModal"_s).toObject() != box; }));
    }
    EXPECT_TRUE(app.WaitFor(u"a Bible view showing a verse"_s, ShowsAVerse));
}

}  // namespace

// A config.ini overwritten with junk does not keep the program from starting
// with a Bible view.
TEST_F(E2eTest, ConfigurationOfJunkStillStarts)
{
    StartWithDamagedConfiguration(App(), [](const QByteArray& good) {
        QByteArray junk(good.size(), '\0');
        for (qsizetype i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 7919 + 13) % 251);
        return junk;
    });
}

// A config.ini cut in half (a save that stopped in the middle): the start
// shows a Bible view although the half that is left lost the layout.
TEST_F(E2eTest, ConfigurationCutInHalfStillShowsABibleView)
{
    StartWithDamagedConfiguration(App(), [](const QByteArray& good) { return good.left(good.size() / 2); });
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
// that takes typing to no end: until they have something to offer they are
// not shown, and the tabs begin at the row's left edge.
TEST_F(E2eTest, TabRowOffersNoEmptyDropDowns)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = ActiveViewName(App().LastState());
    for (const QString& name : {u"tbitemTabContext"_s, u"tbitemTabs"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(App().FindWidget(name, view).valid());
    }
    // The sets drop-down always offers something, and the Bible box finds
    // Bibles: both come before the tabs.
    const TWidget row = App().FindWidget(u"tbxdc"_s, view);
    const TWidget tabs = App().FindWidget(u"tlbxBibles"_s, view);
    const TWidget box = App().FindWidget(u"edtVol"_s, view);
    ASSERT_TRUE(row.valid() && tabs.valid() && box.valid());
    EXPECT_EQ(App().FindWidget(u"tbitemBibleSets"_s, view).rect().left(), row.rect().left());
    EXPECT_GE(tabs.rect().left(), box.rect().right());
}

// ---- The history lists, Column Text, the side database, hostile files,
// ---- the end of the display

namespace {

// Sets key=value in section of an INI file (the section is added at the end
// when it is missing); false when the file cannot be rewritten.
bool SetIniValue(const QString& path, const QString& section, const QString& key, const QString& value)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    f.close();
    // The piece after the last line end; the file is written with one again
    // (a file without it reads as cut off).
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString header = u'[' + section + u']';
    qsizetype at = lines.indexOf(header);
    if (at < 0) {
        lines << header;
        at = lines.size() - 1;
    }
    qsizetype end = at + 1;
    while (end < lines.size() && !lines[end].startsWith(u'[')) {
        if (lines[end].startsWith(key + u'='))
            lines.removeAt(end);
        else
            ++end;
    }
    lines.insert(end, key + u'=' + value);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write((lines.join(u'\n') + u'\n').toUtf8()) >= 0;
}

// Clicks the Bible tabs of the active view in turn until it shows the Bible
// of that text file (two Bibles may share a title and a short title).
testing::AssertionResult ShowBibleFile(TProgram& app, const QString& file)
{
    const int bibles = int(ActiveView(app.LastState()).value(u"tabs"_s).toArray().size()) - 3;
    const QString view = ActiveViewName(app.LastState());
    for (int i = 0; i < bibles; ++i) {
        if (ActiveView(app.LastState()).value(u"bibleFile"_s).toString() == file)
            return testing::AssertionSuccess();
        if (testing::AssertionResult r = app.ClickTab(u"tlbxBibles"_s, i, view); !r)
            return r;
        const auto shown = [&](const QJsonObject& s) { return ActiveView(s).value(u"tab"_s).toInt() == i; };
        if (testing::AssertionResult r = app.WaitFor(u"tab %1 shown"_s.arg(i), shown); !r)
            return r;
    }
    if (ActiveView(app.LastState()).value(u"bibleFile"_s).toString() == file)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no tab shows " << file.toStdString() << ": "
                                       << Describe(app.LastState()).toStdString();
}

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

// ---- Hostile Bible texts ----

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

// ---- The end of the display ----

// The X server goes away under the running program (it crashed, or the
// session ended): the program ends at once, without a report of freed
// memory used again, and without a crash report. The program gets a screen
// of its own, since this test program's connection lives on the shared one.
TEST_F(E2eTest, ProgramEndsCleanlyWhenTheDisplayGoes)
{
    TXServer screen;
    ASSERT_EQ(screen.Start().toStdString(), "");
    App().SetDisplay(screen.Display());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    screen.Kill();
    ASSERT_TRUE(App().WaitForEnd(10000)) << "the program did not end promptly without its display";
    EXPECT_FALSE(App().Crashed()) << App().OutputTail().toStdString();
    const QString output = App().Output();
    for (const char* sign : {"malloc()", "double free", "free():", "corrupted", "AddressSanitizer", "Segmentation"})
        EXPECT_FALSE(output.contains(QLatin1String(sign))) << "the output holds \"" << sign << "\":\n"
                                                            << App().OutputTail().toStdString();
    EXPECT_TRUE(App().CrashReport().isEmpty()) << App().CrashReport().toStdString();
}

// ---- The reader's mouse, the language, the verse list ----

namespace {

QRect RectOf(const QJsonObject& o)
{
    return {o.value(u"x"_s).toInt(), o.value(u"y"_s).toInt(), o.value(u"w"_s).toInt(), o.value(u"h"_s).toInt()};
}

// The reader of the active view on the screen.
QRect ReaderRect(const QJsonObject& state) { return RectOf(ActiveView(state).value(u"reader"_s).toObject()); }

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

bool Near(double a, double b, double slack = 2) { return std::abs(a - b) <= slack; }

// The pixels of a short row of the screen, left to right.
QList<QRgb> PixelRow(const QImage& screen, int x, int y, int count)
{
    QList<QRgb> row;
    for (int i = 0; i < count; ++i)
        row << (screen.valid(x + i, y) ? screen.pixel(x + i, y) : 0);
    return row;
}

}  // namespace

// The hand tool (from the overflow of the view's toolbar): the reader grabs
// the text and pulls it up; the text follows the hand, the cursor is the
// closed hand while the button is down and the open one after, and nothing
// is selected. Without a button held, the mouse moves nothing.
TEST_F(E2eTest, HandToolDragMovesTheTextAndSelectsNothing)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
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
    const int current = ActiveView(App().LastState()).value(u"verse"_s).toInt();
    const QRect reader = ReaderRect(App().LastState());
    // The screen without a hover mark: the mouse on the view's toolbar.
    const QPoint away(reader.center().x(), reader.top() - 14);
    const auto noMark = [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"hoverVerse"_s).toInt() == 0 && v.value(u"hoverMarks"_s).toArray().isEmpty();
    };
    MoveTo(away);
    ASSERT_TRUE(App().WaitFor(u"no verse under the mouse"_s, noMark));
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
    ASSERT_TRUE(App().WaitFor(u"no verse under the mouse after it left"_s, noMark));
    EXPECT_TRUE(App().WaitFor(u"the bracket gone"_s, [&](const QJsonObject&) {
        return PixelRow(GrabScreen(), x, middle, 3) == PixelRow(unmarked, x, middle, 3);
    })) << "the bracket stays after the mouse left";
}

namespace {

// A language file made from the program's English one: another name, the
// captions of the special tabs and the name of the Gospel of John in German.
QByteArray GermanLanguageFile(const QByteArray& english)
{
    const QList<std::pair<QByteArray, QByteArray>> lines = {
        {"name=", "name=Deutsch (DE)"},
        // No reader's own language: the first start keeps to English.
        {"langid=", "langid=0"},
        {"rc_tab_volumes_parallel=", "rc_tab_volumes_parallel=Ver&gleich"},
        {"rc_tab_volumes_list=", "rc_tab_volumes_list=Versliste"},
        {"rc_tab_volumes_interlinear=", "rc_tab_volumes_interlinear=Spaltentext%s"},
        {"rc_bk_alias1_43=", "rc_bk_alias1_43=Johannes"},
    };
    QList<QByteArray> out;
    for (const QByteArray& line : english.split('\n')) {
        QByteArray l = line;
        for (const auto& [key, value] : lines)
            if (line.startsWith(key))
                l = value;
        out << l;
    }
    return out.join('\n');
}

}  // namespace

// A program folder with the English language file and a German one beside
// the program. The reader picks Deutsch in View > Language: the special
// tabs take their German captions, the chapter is shown again with the
// book's German name, and John 3:16 stays the verse in sight; English again
// brings the English captions back.
TEST_F(E2eTest, LanguageChangeRetranslatesTheTabsAndKeepsTheVerse)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/web.ont"_s, folder + u"/Bibles/web.ont"_s));
    QFile english(QStringLiteral(QV_SOURCE_DIR) + u"/core/resources/english.lng"_s);
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QByteArray englishText = english.readAll();
    for (const auto& [name, text] :
         {std::pair{u"english.lng"_s, englishText}, std::pair{u"Deutsch.lng"_s, GermanLanguageFile(englishText)}}) {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size()) << name.toStdString();
    }
    App().SetProgramFolder(folder);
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
        ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"mnuLanguages"_s));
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

namespace {

// The first visible window of class cls in a widget list, or none.
TWidget WindowOfClass(const QJsonArray& widgets, const QString& cls)
{
    for (const QJsonValue& v : widgets) {
        const TWidget w{v.toObject()};
        if (w.info.contains(u"wid"_s) && w.info.value(u"class"_s).toString() == cls)
            return w;
    }
    return {};
}

// The widgets of the window numbered as w is.
QList<TWidget> WidgetsOfWindow(const QJsonArray& widgets, const TWidget& window)
{
    QList<TWidget> list;
    for (const QJsonValue& v : widgets) {
        const TWidget w{v.toObject()};
        if (w.info.value(u"window"_s).toInt() == window.info.value(u"window"_s).toInt())
            list << w;
    }
    return list;
}

// The splash's colours fill most of r on the screen: it is painted there
// and nothing lies over it.
bool SplashPaintedAt(const QRect& r)
{
    const QImage screen = GrabScreen();
    if (screen.isNull() || !screen.rect().contains(r))
        return false;
    int blue = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 4)
        for (int x = r.left(); x <= r.right(); x += 4) {
            const QColor c = screen.pixelColor(x, y);
            blue += c.blue() > 80 && c.blue() > c.red() + 50;
            ++all;
        }
    return all > 0 && blue * 10 >= all * 8;
}

}  // namespace

// The reader starts the program on a library that takes a while to load
// (a topical dictionary whose word index is built at this start): the
// start-up splash shows the picture, the version and what the program is
// busy with, and it goes when the main window comes. A Bible made for a
// later version of the program holds the start with its message, which is
// moved aside so that the splash can be looked at.
TEST_F(E2eTest, StartupSplashShowsWhileTheLibraryLoads)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    ASSERT_TRUE(QDir().mkpath(folder + u"/Books"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/web.ont"_s, folder + u"/Bibles/web.ont"_s));
    // From the library as it was made: no program has built its index yet.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_E2E_WORK) + u"/library/Books/naves.dct.qvm"_s,
                            folder + u"/Books/naves.dct.qvm"_s));
    QFile web(ProgramFolder() + u"/Bibles/web.ont"_s);
    ASSERT_TRUE(web.open(QIODevice::ReadOnly));
    QByteArray later = web.readAll();
    ASSERT_TRUE(later.contains("\nrequires=0.1.0.0\n"));
    later.replace("\nrequires=0.1.0.0\n", "\nrequires=99.0.0.0\n");
    QFile laterFile(folder + u"/Bibles/later.ont"_s);
    ASSERT_TRUE(laterFile.open(QIODevice::WriteOnly) && laterFile.write(later) == later.size());
    laterFile.close();

    App().SetProgramFolder(folder);
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the message about the Bible for a later version"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"later.ont"_s);
    }));
    QJsonArray widgets = App().Widgets();
    const TWidget splash = WindowOfClass(widgets, u"TfrmStartup"_s);
    ASSERT_TRUE(splash.valid()) << "no start-up splash on the screen";
    TWidget box = WindowOfClass(widgets, u"QMessageBox"_s);
    ASSERT_TRUE(box.valid());
    EXPECT_EQ(splash.name(), u"frmStartup"_s);

    // The whole splash on the screen, every text of it on its picture.
    const QRect shown = splash.rect();
    EXPECT_TRUE(QRect(0, 0, 1280, 900).contains(shown)) << "the splash lies off the screen";
    QHash<QString, QString> texts;
    for (const TWidget& w : WidgetsOfWindow(widgets, splash)) {
        texts.insert(w.name(), w.info.value(u"text"_s).toString());
        if (w.name() != splash.name()) {
            EXPECT_TRUE(shown.contains(w.rect())) << w.name().toStdString() << " sticks out of the splash";
        }
    }
    // The new Bible's verse index was built just before its message.
    EXPECT_EQ(texts.value(u"lblStatus"_s), u"Building the verse index of \"later.ont\""_s)
        << texts.value(u"lblStatus"_s).toStdString();
    EXPECT_TRUE(texts.value(u"lblVersion"_s).startsWith(u"Version "_s)) << texts.value(u"lblVersion"_s).toStdString();
    EXPECT_TRUE(texts.contains(u"prBar"_s));
    EXPECT_TRUE(texts.contains(u"img"_s));

    // The message goes to the corner of the screen, off the splash.
    MoveWindow(box.info.value(u"wid"_s).toString(), QPoint(0, 0));
    ASSERT_TRUE(App().WaitFor(u"the message moved off the splash"_s, [&](const QJsonObject&) {
        box = WindowOfClass(App().Widgets(), u"QMessageBox"_s);
        return box.valid() && !box.rect().intersects(shown);
    }));
    QElapsedTimer painted;
    painted.start();
    while (!SplashPaintedAt(shown) && painted.elapsed() < kWaitMs && App().Running())
        QThread::msleep(kPollMs);
    ASSERT_TRUE(SplashPaintedAt(shown)) << "the splash was not painted";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(SaveScreen(ShotFolder() + u'/' + QString::fromUtf8(test->test_suite_name()) + u'.' +
                           QString::fromUtf8(test->name()) + u".splash.png"_s));

    // The reader answers; the program goes on with the other Bible, and the
    // splash is gone when the main window shows it.
    widgets = App().Widgets();
    box = WindowOfClass(widgets, u"QMessageBox"_s);
    TWidget ok;
    for (const TWidget& w : WidgetsOfWindow(widgets, box))
        if (w.info.value(u"class"_s).toString() == u"QPushButton"_s)
            ok = w;
    ASSERT_TRUE(ok.valid()) << "no button on the message";
    Click(ok.center());
    ASSERT_TRUE(App().WaitFor(u"a Bible view showing a verse"_s, ShowsAVerse));
    EXPECT_EQ(ActiveView(App().LastState()).value(u"bible"_s).toString(), u"web"_s);
    EXPECT_FALSE(WindowOfClass(App().Widgets(), u"TfrmStartup"_s).valid()) << "the splash stayed after the start";
}

// A saved window place the screen shows only in part (a larger monitor
// unplugged since, a hand-edited file): the main window comes back whole on
// the screen, and the next start finds it there again.
TEST_F(E2eTest, MainWindowSavedOffTheScreenComesBackWhole)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().Close());
    for (const auto& [key, value] : {std::pair{u"pos.ws"_s, u"0"_s}, std::pair{u"pos.Left"_s, u"800"_s},
                                     std::pair{u"pos.Top"_s, u"-350"_s}, std::pair{u"pos.Width"_s, u"900"_s},
                                     std::pair{u"pos.Height"_s, u"600"_s}})
        ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"general"_s, key, value));

    const auto onTheScreen = [&](const char* when) -> testing::AssertionResult {
        const TWidget main = WindowOfClass(App().Widgets(), u"TMainReaderForm"_s);
        if (!main.valid())
            return testing::AssertionFailure() << "no main window " << when;
        const QRect r = main.rect();
        // The Xvfb screen of the scenarios is 1280 x 900.
        if (!QRect(0, 0, 1280, 900).contains(r))
            return testing::AssertionFailure() << "the main window is at " << r.x() << "," << r.y() << " "
                                               << r.width() << "x" << r.height() << " " << when;
        if (std::abs(r.width() - 900) > 2 || r.height() < 500)
            return testing::AssertionFailure() << "the main window lost its size: " << r.width() << "x"
                                               << r.height() << " " << when;
        return testing::AssertionSuccess();
    };
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    EXPECT_TRUE(onTheScreen("after a start from a place half off the screen"));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    EXPECT_TRUE(onTheScreen("at the next start"));
}

namespace {

// The first link in sight in the active view whose target passes pred; its
// rectangle on the screen (empty when there is none).
QRect LinkInSight(const QJsonObject& state, const std::function<bool(const QString& tag)>& pred,
                  QString* tag = nullptr)
{
    for (const QJsonValue& l : ActiveView(state).value(u"links"_s).toArray()) {
        const QJsonObject o = l.toObject();
        const QString t = o.value(u"tag"_s).toString();
        if (!pred(t))
            continue;
        const QRect r = RectOf(o);
        // The link must be inside the reader, not under its edge.
        if (!ReaderRect(state).contains(r.center()))
            continue;
        if (tag)
            *tag = t;
        return r;
    }
    return {};
}

QJsonObject Tip(const QJsonObject& state) { return state.value(u"tip"_s).toObject(); }

bool TipShows(const QJsonObject& state) { return Tip(state).value(u"visible"_s).toBool(); }

// The tip lies inside its screen and holds readable text.
testing::AssertionResult TipReadable(const QJsonObject& state)
{
    const QJsonObject tip = Tip(state);
    const QRect r = RectOf(tip);
    const QRect screen = RectOf(tip.value(u"screen"_s).toObject());
    if (screen.isEmpty() || !screen.contains(r))
        return testing::AssertionFailure() << "the tip at " << r.x() << "," << r.y() << " " << r.width() << "x"
                                           << r.height() << " is not inside its screen";
    if (r.width() < 60 || r.height() < 20)
        return testing::AssertionFailure() << "the tip is too small to read: " << r.width() << "x" << r.height();
    if (tip.value(u"text"_s).toString().trimmed().isEmpty())
        return testing::AssertionFailure() << "the tip shows no text";
    return testing::AssertionSuccess();
}

// Rests the pointer on the link and waits for the tip; then moves away and
// waits for it to go. The tip's text comes back in text.
testing::AssertionResult HoverForTip(TProgram& app, const QRect& link, const QString& shot, QString& text)
{
    MoveTo(link.center() + QPoint(0, 1));
    if (testing::AssertionResult r = app.WaitFor(u"the tip over the link"_s, TipShows); !r)
        return r;
    SaveScreen(QDir(ShotFolder()).filePath(shot));
    if (testing::AssertionResult r = TipReadable(app.LastState()); !r)
        return r;
    text = Tip(app.LastState()).value(u"text"_s).toString();
    const QRect reader = ReaderRect(app.LastState());
    MoveTo(QPoint(reader.center().x(), reader.top() - 14));
    return app.WaitFor(u"the tip to go when the pointer leaves"_s, [](const QJsonObject& s) { return !TipShows(s); });
}

}  // namespace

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

// ---- Moving, zooming and refreshing from the view's toolbar ----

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
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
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
    const QPoint from(reader.left() + 40, reader.center().y());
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

// The reader opens a module file from the desktop while the program runs:
// the desktop starts a second "quorvel -install <file>" (the path here is
// not ASCII), which hands the file to the running window and ends at once.
// The running window comes to the front with the path in its status bar.
TEST_F(E2eTest, ASecondStartWithInstallHandsItsFileToTheRunningWindow)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the main window listening for handed-over files"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"handOverListening"_s).toBool();
    }));
    // The start registered the module file types with the desktop.
    EXPECT_TRUE(QFileInfo::exists(App().Home() + u"/data/applications/quorvel-module.desktop"_s));

    const QString folder = App().Home() + u"/Загрузки ψ"_s;
    const QString module = folder + u"/Notas de João 注释.cmt.qvm"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(module);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("module") == 6);
    }

    // The desktop's start: the same user and folders, no inspection channel.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [variable, sub] : {std::pair{u"XDG_DATA_HOME"_s, u"/data"_s}, std::pair{u"XDG_STATE_HOME"_s, u"/state"_s},
                                        std::pair{u"XDG_CONFIG_HOME"_s, u"/config"_s},
                                        std::pair{u"XDG_RUNTIME_DIR"_s, u"/runtime"_s}})
        env.insert(variable, App().Home() + sub);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"QV_NO_XDG_REFRESH"_s, u"1"_s);
    env.remove(u"QV_E2E_SOCKET"_s);
    env.remove(u"QV_HEADLESS_MESSAGES"_s);
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setWorkingDirectory(folder);
    second.start(ProgramFolder() + u"/quorvel"_s, {u"-install"_s, module});
    ASSERT_TRUE(second.waitForStarted(kWaitMs));
    ASSERT_TRUE(second.waitForFinished(kWaitMs)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();

    ASSERT_TRUE(App().WaitFor(u"the handed-over path in the status bar"_s, [&](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"statusMain"_s).toString() == module;
    })) << Describe(App().LastState()).toStdString();
    EXPECT_FALSE(App().LastState().value(u"main"_s).toObject().value(u"minimized"_s).toBool());
    EXPECT_TRUE(App().Running());
    EXPECT_TRUE(ShowsAVerse(App().LastState()));
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(SaveScreen(ShotFolder() + u'/' + QString::fromUtf8(test->test_suite_name()) + u'.' +
                           QString::fromUtf8(test->name()) + u".handed-over.png"_s));
    ASSERT_TRUE(App().Close());
}

// ---- The Bible tab menu, the parallel choice and the Bible sets ----

namespace {

// A picture of the screen as it is now, kept beside the last screens of the
// scenarios as <Suite>.<Test>.<what>.png.
void KeepShot(const QString& what)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(SaveScreen(ShotFolder() + u'/' + QString::fromUtf8(test->test_suite_name()) + u'.' +
                           QString::fromUtf8(test->name()) + u'.' + what + u".png"_s));
}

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

// A widget whose whole rectangle lies on the 1280 x 900 screen.
testing::AssertionResult OnScreen(const TWidget& w)
{
    if (!w.valid())
        return testing::AssertionFailure() << "not shown";
    if (!QRect(0, 0, 1280, 900).contains(w.rect()))
        return testing::AssertionFailure() << w.name().toStdString() << " at " << w.rect().x() << "," << w.rect().y()
                                           << " " << w.rect().width() << "x" << w.rect().height()
                                           << " runs off the screen";
    return testing::AssertionSuccess();
}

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

// A reader rests the pointer on a plain word of John 3:16: the word popup
// shows the word beside the pointer, inside the screen, and goes when the
// pointer leaves; resting on the word again shows it again.
TEST_F(E2eTest, RestingOnAWordShowsItsWordPopup)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    // The word a Strong's number follows is plain text.
    const QRect strong = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_STRONG_G"_s); });
    ASSERT_FALSE(strong.isEmpty()) << Describe(App().LastState()).toStdString();
    const QRect word(QPoint(strong.left() - 10, strong.center().y() + 2), QSize(1, 1));
    QString text;
    ASSERT_TRUE(HoverForTip(App(), word, u"WordPopup-first.png"_s, text));
    EXPECT_TRUE(text.contains(u"Word:"_s)) << text.toStdString();
    QString again;
    ASSERT_TRUE(HoverForTip(App(), word, u"WordPopup-again.png"_s, again));
    EXPECT_EQ(again, text);
}

// ---- A view's Bible box and the comparison's base Bible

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

namespace {

// The first visible widget of the list whose name is name; invalid when none.
TWidget NamedWidget(const QJsonArray& widgets, const QString& name)
{
    for (const QJsonValue& v : widgets)
        if (v.toObject().value(u"name").toString() == name)
            return TWidget{v.toObject()};
    return {};
}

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
        if (timer.elapsed() > kWaitMs)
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

const QRect kScreen(0, 0, 1280, 900);

void Shot(const QString& what)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    SaveScreen(QDir(ShotFolder()).filePath(QString::fromUtf8(test->name()) + u'-' + what + u".png"_s));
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

// The Bible tree follows the view (Genesis 1:1 at the first start). The
// reader clicks chapter 2 of Genesis, opens it with the Right key, walks
// down to verse 4 and clicks it: the view follows each click.
TEST_F(E2eTest, BibleTreeExpandAndClick)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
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

// ---- Verse lists ----

namespace {

// The active view's verse list as the channel reads it (empty before the
// view made one).
QJsonObject VerseList(const QJsonObject& state) { return ActiveView(state).value(u"verseList"_s).toObject(); }

// The references of the verse list's entries, in order.
QStringList EntryRefs(const QJsonObject& state)
{
    QStringList refs;
    for (const QJsonValue& e : VerseList(state).value(u"entries"_s).toArray())
        refs << e.toObject().value(u"ref"_s).toString();
    return refs;
}

// Where entry index of the active view's verse list is on the screen.
QRect EntryPlace(const QJsonObject& state, int index)
{
    const QJsonObject p =
        VerseList(state).value(u"entries"_s).toArray().at(index).toObject().value(u"place"_s).toObject();
    return {p.value(u"x"_s).toInt(), p.value(u"y"_s).toInt(), p.value(u"w"_s).toInt(), p.value(u"h"_s).toInt()};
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

// A reader rearranges a list through the entry menu (a right click on an
// entry): the fourth entry moves to the top, the former first takes its
// place; another entry is deleted; then the list is set to three columns,
// whose entries stand side by side, whole, inside the reader.
TEST_F(E2eTest, VerseListEntryMenuRearrangesAndColumnsSetThree)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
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

// ---- Docks: dock-to menu, maximise and minimise, activation, captions ----

namespace {

QJsonArray DockPanels(const QJsonObject& state)
{
    return state.value(u"docks"_s).toObject().value(u"panels"_s).toArray();
}

QJsonObject DockPanel(const QJsonObject& state, const QString& name)
{
    for (const QJsonValue& v : DockPanels(state))
        if (v.toObject().value(u"name"_s).toString() == name)
            return v.toObject();
    return {};
}

// The panel of the active Bible view.
QString ActivePanelName(const QJsonObject& state)
{
    for (const QJsonValue& v : DockPanels(state)) {
        const QJsonObject p = v.toObject();
        if (p.value(u"active"_s).toBool() && p.value(u"name"_s).toString().startsWith(u"_bible_view_dock_"_s))
            return p.value(u"name"_s).toString();
    }
    return {};
}

QRect PanelRect(const QJsonObject& p)
{
    return QRect(p.value(u"x"_s).toInt(), p.value(u"y"_s).toInt(), p.value(u"w"_s).toInt(), p.value(u"h"_s).toInt());
}

// Opens the system menu of a panel (the arrow at the left of its caption).
testing::AssertionResult OpenSystemMenu(TProgram& app, const QString& panel)
{
    if (testing::AssertionResult r = app.ClickWidget(u"SystemItem"_s, panel); !r)
        return r;
    return app.WaitFor(u"the system menu of "_s + panel,
                       [](const QJsonObject& s) { return !s.value(u"activePopup"_s).toObject().isEmpty(); });
}

}  // namespace

// A reader moves the Bible tree from the left column to the right one
// through "Dock to" of its system menu: hovering the right column's cell
// shows the guide, the click docks the tree there.
TEST_F(E2eTest, DockToMenuMovesAViewToTheChosenColumn)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString tree = u"_dck_panel_bible_tree"_s;
    ASSERT_TRUE(App().WaitFor(u"the tree in the left column"_s, [&](const QJsonObject& s) {
        return DockPanel(s, tree).value(u"dock"_s).toString() == u"mdckLeft"_s;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(OpenSystemMenu(App(), tree));
    ASSERT_TRUE(App().ClickMenuEntry(u"Dock to"_s));
    TWidget cell;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette1"_s, cell));
    MoveTo(cell.center());
    ASSERT_TRUE(App().WaitFor(u"the guide over the right edge"_s, [](const QJsonObject& s) {
        return s.value(u"docks"_s).toObject().value(u"guideVisible"_s).toBool();
    }));
    KeepShot(u"dock-to-guide"_s);
    Click(cell.center());
    ASSERT_TRUE(App().WaitFor(u"the tree in the right column"_s, [&](const QJsonObject& s) {
        const QJsonObject p = DockPanel(s, tree);
        return p.value(u"dock"_s).toString() == u"mdckRight"_s && p.value(u"visible"_s).toBool() &&
               !s.value(u"docks"_s).toObject().value(u"guideVisible"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    // It stands right of the Bible view.
    const QJsonObject s = App().LastState();
    EXPECT_GT(PanelRect(DockPanel(s, tree)).left(), PanelRect(DockPanel(s, ActivePanelName(s))).right());
    KeepShot(u"tree-docked-right"_s);
}

// "Maximize current view" gives the Bible view the whole middle of the
// window (the tree goes); "Minimize current view" first restores it, then
// puts it on the "Views" bar; the same command brings it back where it was.
TEST_F(E2eTest, MaximiseMinimiseAndRestoreAView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"an active Bible view panel"_s,
                              [](const QJsonObject& s) { return !ActivePanelName(s).isEmpty(); }))
        << Describe(App().LastState()).toStdString();
    const QString view = ActivePanelName(App().LastState());
    const QRect normal = PanelRect(DockPanel(App().LastState(), view));
    // The reader clicks the view first: the commands act on the view
    // clicked last.
    Click(normal.center());
    const QString tree = u"_dck_panel_bible_tree"_s;

    ASSERT_TRUE(App().ClickButtonOf(u"actMaximizeView"_s));
    ASSERT_TRUE(App().WaitFor(u"the view maximised"_s, [&](const QJsonObject& s) {
        const QJsonObject p = DockPanel(s, view);
        return p.value(u"maximized"_s).toBool() && !DockPanel(s, tree).value(u"visible"_s).toBool() &&
               PanelRect(p).width() > normal.width();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"maximised"_s);

    ASSERT_TRUE(App().ClickButtonOf(u"actMinimizeView"_s));
    ASSERT_TRUE(App().WaitFor(u"the view minimised on the Views bar"_s, [&](const QJsonObject& s) {
        const QJsonObject p = DockPanel(s, view);
        return p.value(u"minimized"_s).toBool() && !p.value(u"maximized"_s).toBool() &&
               p.value(u"dock"_s).toString() == u"tlbxMinViewsStrip"_s && DockPanel(s, tree).value(u"visible"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"minimised"_s);

    ASSERT_TRUE(App().ClickButtonOf(u"actMinimizeView"_s));
    ASSERT_TRUE(App().WaitFor(u"the view back in the middle"_s, [&](const QJsonObject& s) {
        const QJsonObject p = DockPanel(s, view);
        return !p.value(u"minimized"_s).toBool() && p.value(u"dock"_s).toString() == u"mdckMain"_s &&
               PanelRect(p) == normal;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"restored"_s);
}

// With two Bible views only the clicked one is current (its keys live),
// and its caption is painted in the active colour; a caption scheme chosen
// in the system menu repaints every caption.
TEST_F(E2eTest, TheClickedViewIsCurrentAndCaptionSchemesShow)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"an active Bible view panel"_s,
                              [](const QJsonObject& s) { return !ActivePanelName(s).isEmpty(); }));
    const QString first = ActivePanelName(App().LastState());
    // A second view, floated from its placement popup.
    Key(u"F11"_s);
    ASSERT_TRUE(App().WaitFor(u"the placement popup"_s,
                              [](const QJsonObject& s) { return !s.value(u"activePopup"_s).toObject().isEmpty(); }));
    KeepShot(u"new-view-popup"_s);
    Key(u"f"_s);
    ASSERT_TRUE(App().WaitFor(u"a floating second view"_s, [&](const QJsonObject& s) {
        return Views(s).size() == 2 && DockPanels(s).size() >= 3;
    })) << Describe(App().LastState()).toStdString();
    QString second;
    for (const QJsonValue& v : DockPanels(App().LastState()))
        if (v.toObject().value(u"dock"_s).toString() == u"floating"_s)
            second = v.toObject().value(u"name"_s).toString();
    ASSERT_FALSE(second.isEmpty()) << Describe(App().LastState()).toStdString();

    struct Step {
        QString click, current, other;
    } const steps[] = {{first, first, second}, {second, second, first}, {first, first, second}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.click.toStdString());
        const QRect r = PanelRect(DockPanel(App().LastState(), st.click));
        Click(QPoint(r.center().x(), r.top() + r.height() / 2));
        ASSERT_TRUE(App().WaitFor(u"the clicked view current"_s, [&](const QJsonObject& s) {
            const QJsonObject c = DockPanel(s, st.current), o = DockPanel(s, st.other);
            return c.value(u"current"_s).toBool() && c.value(u"active"_s).toBool() && !o.value(u"current"_s).toBool() &&
                   !o.value(u"active"_s).toBool();
        })) << QJsonDocument(DockPanels(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    }
    // Active and inactive captions differ in their drawing colour.
    EXPECT_NE(DockPanel(App().LastState(), first).value(u"drawColor"_s), DockPanel(App().LastState(), second).value(u"drawColor"_s));

    // A view's own keys act in the view clicked last, never in the other:
    // Compare in the first, the verse list in the second, the first Bible
    // in the first again.
    const auto viewOf = [](const QJsonObject& s, const QString& panel) {
        const QString name = QString(panel).replace(u"_dock_"_s, u"_"_s);
        for (const QJsonValue& v : Views(s))
            if (v.toObject().value(u"name"_s).toString() == name)
                return v.toObject();
        return QJsonObject();
    };
    struct Keyed {
        QString click, other;
        const char* keys;
        int tab;
    } const keyed[] = {{first, second, "alt+p", 6}, {second, first, "alt+l", 7}, {first, second, "alt+1", 0}};
    for (const Keyed& k : keyed) {
        SCOPED_TRACE(k.keys);
        const QJsonObject before = viewOf(App().LastState(), k.other);
        ASSERT_FALSE(before.isEmpty()) << Describe(App().LastState()).toStdString();
        const int otherTab = before.value(u"tab"_s).toInt();
        const QRect r = PanelRect(DockPanel(App().LastState(), k.click));
        Click(r.center());
        ASSERT_TRUE(App().WaitFor(u"the clicked view current"_s, [&](const QJsonObject& s) {
            return DockPanel(s, k.click).value(u"current"_s).toBool();
        }));
        Key(QString::fromLatin1(k.keys));
        ASSERT_TRUE(App().WaitFor(u"the key acting in the clicked view"_s, [&](const QJsonObject& s) {
            return viewOf(s, k.click).value(u"tab"_s).toInt() == k.tab;
        })) << Describe(App().LastState()).toStdString();
        EXPECT_EQ(viewOf(App().LastState(), k.other).value(u"tab"_s).toInt(), otherTab);
    }
    KeepShot(u"keys-in-the-clicked-view"_s);

    ASSERT_TRUE(OpenSystemMenu(App(), first));
    ASSERT_TRUE(App().ClickMenuEntry(u"Caption color"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Color scheme 4"_s));
    ASSERT_TRUE(App().WaitFor(u"scheme 4 in force"_s, [](const QJsonObject& s) {
        return s.value(u"docks"_s).toObject().value(u"scheme"_s).toInt() == 4;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"caption-scheme-4"_s);
    // Scheme 4 paints the caption itself in the view's colour: the pixels of
    // the active caption are not the plain title-bar grey.
    const QImage screen = GrabScreen();
    const QRect cap = PanelRect(DockPanel(App().LastState(), first));
    ASSERT_FALSE(screen.isNull());
    const QColor c = screen.pixelColor(cap.left() + cap.width() / 2, cap.top() + 3);
    EXPECT_FALSE(c.red() == c.green() && c.green() == c.blue()) << c.name().toStdString();
}

#include <QProcess>
#include <QStandardPaths>

namespace {

bool HaveXclip() { return !QStandardPaths::findExecutable(u"xclip"_s).isEmpty(); }

// The clipboard in one of its formats, read the way another program does.
QByteArray ClipboardAs(const QString& target)
{
    QProcess p;
    p.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-o"_s, u"-t"_s, target});
    if (!p.waitForFinished(10000))
        return {};
    return p.readAllStandardOutput();
}

// Waits for the clipboard's plain text to satisfy test.
testing::AssertionResult WaitForClipboard(const std::function<bool(const QString&)>& test)
{
    QElapsedTimer timer;
    timer.start();
    QString last;
    while (timer.elapsed() < kWaitMs) {
        last = QString::fromUtf8(ClipboardAs(u"text/plain"_s));
        if (test(last))
            return testing::AssertionSuccess();
        QThread::msleep(100);
    }
    return testing::AssertionFailure() << "the clipboard holds \"" << last.toStdString() << "\"";
}

// The open menu, or an invalid widget.
TWidget OpenMenu(TProgram& app)
{
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
            return TWidget{v.toObject()};
    return {};
}

// Right-clicks at the point and waits for the reader's menu.
testing::AssertionResult OpenReaderMenu(TProgram& app, QPoint at, TWidget& menu)
{
    Click(at, 3);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        menu = OpenMenu(app);
        if (menu.valid())
            return testing::AssertionSuccess();
        QThread::msleep(50);
    }
    return testing::AssertionFailure() << "no menu after the right click";
}

// The entry of the menu whose caption starts with prefix.
TWidget EntryStarting(const TWidget& menu, const QString& prefix)
{
    for (const QJsonValue& a : menu.info.value(u"actions"_s).toArray())
        if (a.toObject().value(u"text"_s).toString().remove(u'&').startsWith(prefix))
            return TWidget{a.toObject()};
    return {};
}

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

// ---- Copying verses ----

namespace {

// What another program reads from the clipboard in that format (xclip).
QString ReadClipboard(const QString& format)
{
    QProcess p;
    p.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-o"_s, u"-t"_s, format});
    if (!p.waitForFinished(kWaitMs))
        return u"<xclip hangs>"_s;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QJsonObject CopyOf(const QJsonObject& state) { return state.value(u"copy"_s).toObject(); }

bool HasXclip() { return QFileInfo(u"/usr/bin/xclip"_s).isExecutable(); }

}  // namespace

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

namespace {

QJsonObject BookView(const QJsonObject& state)
{
    return state.value(u"bookViews"_s).toArray().first().toObject();
}

QJsonObject BookViewNamed(const QJsonObject& state, const QString& name)
{
    for (const QJsonValue& v : state.value(u"bookViews"_s).toArray())
        if (v.toObject().value(u"name"_s).toString() == name)
            return v.toObject();
    return {};
}

// The toolbar, module bar, topics tree and reader are on the screen.
bool BookViewPartsShown(const QJsonObject& view)
{
    const QJsonObject parts = view.value(u"parts"_s).toObject();
    for (const QString& name : {u"tlbxMain"_s, u"tlbxModules"_s, u"vt"_s, u"reader"_s}) {
        const QJsonObject p = parts.value(name).toObject();
        if (!p.value(u"visible"_s).toBool() || p.value(u"w"_s).toInt() <= 0 || p.value(u"h"_s).toInt() <= 0)
            return false;
    }
    return true;
}

QPoint At(const QJsonObject& o)
{
    return {o.value(u"x"_s).toInt(), o.value(u"y"_s).toInt()};
}

QJsonObject BookTabOf(const QJsonObject& view, const QString& module)
{
    for (const QJsonValue& t : view.value(u"tabs"_s).toArray())
        if (t.toObject().value(u"module"_s).toString() == module)
            return t.toObject();
    return {};
}

}  // namespace

// A book view from the toolbar: the reader moves between module tabs
// (through the "»" menu when the bar is too narrow), reads topics picked
// in the tree, goes back and forward, follows a Bible link of a comment to
// the Bible view and zooms the text.
// Each view shows its toolbar, module bar, tree and reader in its panel;
// a second view in the narrow right column, its tabs switched from rows to
// one row, sends the tabs that do not fit to the "»" menu and keeps it in
// reach after a module is picked there.
TEST_F(E2eTest, BookViewReadsTopicsKeepsItsHistoryAndFollowsBibleLinks)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    // Placed in the middle, below the Bible view.
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        bool shown = v.value(u"chevronVisible"_s).toBool();
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray())
            shown = shown || t.toObject().contains(u"geometry"_s);
        return v.value(u"tabs"_s).toArray().size() >= 4 && !v.value(u"module"_s).toString().isEmpty() && shown &&
               BookViewPartsShown(v);
    })) << QJsonDocument(BookView(App().LastState())).toJson(QJsonDocument::Compact).left(2000).toStdString()
        << " toolbar: "
        << QJsonDocument(App().FindWidget(u"tlbxMain"_s).info).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"book-view-opened"_s);

    // Nave's topics: a tab on the bar or in the chevron's menu.
    QJsonObject tab = BookTabOf(BookView(App().LastState()), u"Nave"_s);
    ASSERT_FALSE(tab.isEmpty());
    if (tab.value(u"inChevron"_s).toBool() || !tab.contains(u"geometry"_s)) {
        ASSERT_TRUE(BookView(App().LastState()).value(u"chevronVisible"_s).toBool());
        TWidget chevron = App().FindWidget(u"chevron"_s);
        ASSERT_TRUE(chevron.valid());
        Click(chevron.center());
        KeepShot(u"book-view-chevron-menu"_s);
        ASSERT_TRUE(App().ClickMenuEntry(tab.value(u"text"_s).toString()));
    } else {
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
    }
    ASSERT_TRUE(App().WaitFor(u"Nave shown with its topics"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"Nave"_s && v.value(u"rows"_s).toArray().size() >= 3;
    })) << Describe(App().LastState()).toStdString();

    // Two topics read from the tree.
    QList<int> read;
    for (int row : {0, 2}) {
        const QJsonObject r = BookView(App().LastState()).value(u"rows"_s).toArray().at(row).toObject();
        Click(At(r));
        const int tid = r.value(u"tid"_s).toInt();
        ASSERT_TRUE(App().WaitFor(u"the topic shown"_s, [&](const QJsonObject& s) {
            const QJsonObject v = BookView(s);
            return v.value(u"topic"_s).toInt() == tid && !v.value(u"readerText"_s).toString().trimmed().isEmpty();
        })) << Describe(App().LastState()).toStdString();
        read.append(tid);
    }
    KeepShot(u"book-view-topic"_s);
    EXPECT_TRUE(BookView(App().LastState()).value(u"backEnabled"_s).toBool());
    ASSERT_TRUE(App().ClickButtonOf(u"cmdHistoryPrev"_s));
    ASSERT_TRUE(App().WaitFor(u"back at the first topic"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == read.at(0) && v.value(u"forwardEnabled"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickButtonOf(u"cmdHistoryNext"_s));
    ASSERT_TRUE(App().WaitFor(u"forward at the second topic"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == read.at(1) && !v.value(u"forwardEnabled"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // Zoom: the reader's text grows by a step.
    const int ppi = BookView(App().LastState()).value(u"ppi"_s).toInt();
    ASSERT_TRUE(App().ClickButtonOf(u"cmdZoomIn"_s));
    ASSERT_TRUE(App().WaitFor(u"zoomed in"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"ppi"_s).toInt() > ppi;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-zoomed"_s);

    // The commentary: an entry from the tree, then a Bible link in it.
    tab = BookTabOf(BookView(App().LastState()), u"MHCC"_s);
    ASSERT_FALSE(tab.isEmpty());
    if (tab.value(u"inChevron"_s).toBool() || !tab.contains(u"geometry"_s)) {
        Click(App().FindWidget(u"chevron"_s).center());
        ASSERT_TRUE(App().ClickMenuEntry(tab.value(u"text"_s).toString()));
    } else {
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
    }
    QJsonObject link;
    for (int row = 1; row < 8 && link.isEmpty(); ++row) {
        ASSERT_TRUE(App().WaitFor(u"the commentary's tree"_s, [&](const QJsonObject& s) {
            const QJsonObject v = BookView(s);
            return v.value(u"module"_s).toString() == u"MHCC"_s && v.value(u"rows"_s).toArray().size() > row;
        })) << Describe(App().LastState()).toStdString();
        const QJsonObject r = BookView(App().LastState()).value(u"rows"_s).toArray().at(row).toObject();
        Click(At(r));
        if (!App().WaitFor(u"the entry shown"_s, [&](const QJsonObject& s) {
                return BookView(s).value(u"topic"_s).toInt() == r.value(u"tid"_s).toInt();
            }))
            continue;
        for (const QJsonValue& l : BookView(App().LastState()).value(u"links"_s).toArray())
            if (l.toObject().value(u"target"_s).toString().startsWith(u"qv://bible"_s))
                link = l.toObject();
    }
    ASSERT_FALSE(link.isEmpty()) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-commentary"_s);

    // The pointer resting on the Bible link previews its verses in the tip.
    QString preview;
    ASSERT_TRUE(HoverForTip(App(), QRect(At(link) - QPoint(2, 2), QSize(5, 5)), u"book-view-verse-preview.png"_s,
                            preview));
    EXPECT_FALSE(preview.trimmed().isEmpty());

    // The reader's menu over the link, then closed again.
    Click(At(link), 3);
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupReader"_s, menu)) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-reader-menu"_s);
    const QString menuItems = QJsonDocument(menu.info).toJson(QJsonDocument::Compact);
    // A published commentary: nothing to detect references in.
    EXPECT_FALSE(menuItems.contains(u"cmdAutoDetectVREFs"_s)) << menuItems.toStdString();
    EXPECT_TRUE(menuItems.contains(u"actClose"_s)) << menuItems.toStdString();
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the reader's menu closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"popupReader"_s).valid();
    }));
    const int before = ActiveView(App().LastState()).value(u"verse"_s).toInt();
    Click(At(link));
    ASSERT_TRUE(App().WaitFor(u"the Bible view at the link's verse"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"verse"_s).toInt() != before;
    })) << link.value(u"target"_s).toString().toStdString() << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-bible-link-followed"_s);

    // A second, narrow view in the right column.
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget right;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette1"_s, right));
    Click(right.center());
    ASSERT_TRUE(App().WaitFor(u"a narrow book view"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookViewNamed(s, u"_book_view_2"_s);
        return BookViewPartsShown(v) && !v.value(u"module"_s).toString().isEmpty();
    })) << QJsonDocument(BookViewNamed(App().LastState(), u"_book_view_2"_s)).toJson(QJsonDocument::Compact)
               .left(2000).toStdString();
    KeepShot(u"book-view-narrow"_s);
    // Its tabs wrap into rows; the bar's rows button puts them into one row,
    // where those that do not fit go to the chevron.
    EXPECT_FALSE(BookViewNamed(App().LastState(), u"_book_view_2"_s).value(u"chevronVisible"_s).toBool());
    ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdTabsInMultipleRows"_s, u"_book_view_2"_s));
    ASSERT_TRUE(App().WaitFor(u"the narrow view's tabs in one row with a chevron"_s, [](const QJsonObject& s) {
        return BookViewNamed(s, u"_book_view_2"_s).value(u"chevronVisible"_s).toBool();
    })) << QJsonDocument(BookViewNamed(App().LastState(), u"_book_view_2"_s)).toJson(QJsonDocument::Compact)
               .left(2000).toStdString();
    KeepShot(u"book-view-narrow-one-row"_s);
    QString hidden;
    for (const QJsonValue& t : BookViewNamed(App().LastState(), u"_book_view_2"_s).value(u"tabs"_s).toArray())
        if (t.toObject().value(u"inChevron"_s).toBool() && hidden.isEmpty())
            hidden = t.toObject().value(u"module"_s).toString();
    ASSERT_FALSE(hidden.isEmpty());
    const QJsonObject hiddenTab = BookTabOf(BookViewNamed(App().LastState(), u"_book_view_2"_s), hidden);
    const TWidget chevron = App().FindWidget(u"chevron"_s);  // the wide view's is hidden
    ASSERT_TRUE(chevron.valid());
    Click(chevron.center());
    KeepShot(u"book-view-narrow-chevron-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(hiddenTab.value(u"text"_s).toString()));
    ASSERT_TRUE(App().WaitFor(u"the module from the menu shown"_s, [&](const QJsonObject& s) {
        return BookViewNamed(s, u"_book_view_2"_s).value(u"module"_s).toString() == hidden;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view-narrow-module-from-menu"_s);
}

namespace {

QJsonObject SearchView(const QJsonObject& state)
{
    const QJsonArray views = state.value(u"searchViews"_s).toArray();
    return views.isEmpty() ? QJsonObject() : views.first().toObject();
}

QJsonArray SearchRows(const QJsonObject& state) { return SearchView(state).value(u"rows"_s).toArray(); }

// Esc pressed just after a search was started. The search may have ended
// before the key arrives, and an idle view takes Esc as its close key and
// asks whether to close; a running one cancels, asking first between
// modules. The program's count of key presses tells when Esc has been
// taken; then comes the question it raised, or the search goes on to its
// end. The close question is answered Cancel, the cancel question Yes; true
// once the view is idle with no question.
bool EscapeAtSearchStart(TProgram& app, const std::function<QJsonObject(const QJsonObject&)>& view)
{
    const int before = app.State().value(u"keyPresses"_s).toInt(-1);
    if (before < 0)
        return false;
    Key(u"Escape"_s);
    if (!app.WaitFor(u"Esc taken"_s, [&](const QJsonObject& s) {
            return s.value(u"keyPresses"_s).toInt() > before && s.value(u"lastKey"_s).toString() == u"Esc"_s;
        }))
        return false;
    enum { None, Cancel, Close } question = None;
    if (!app.WaitFor(u"the search ended or a question"_s, [&](const QJsonObject& s) {
            const QString text = s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
            question = text.contains(u"Cancel searching?"_s)                  ? Cancel
                       : text.contains(u"Would you like to close this view?"_s) ? Close
                                                                                : None;
            return question != None || !view(s).value(u"running"_s).toBool();
        }))
        return false;
    if (question == Cancel) {
        KeepShot(u"cancel-question"_s);
        Key(u"Return"_s);  // Yes
    } else if (question == Close) {
        Key(u"Escape"_s);  // Cancel: the view stays
    }
    return app.WaitFor(u"the view idle"_s, [&](const QJsonObject& s) {
        return !view(s).value(u"running"_s).toBool() && s.value(u"activeModal"_s).toObject().isEmpty();
    });
}

// The rectangle of a row of the search tree on the screen.
QRect RowRect(const QJsonObject& row)
{
    const QJsonObject g = row.value(u"geometry"_s).toObject();
    return QRect(g.value(u"x"_s).toInt(), g.value(u"y"_s).toInt(), g.value(u"w"_s).toInt(), g.value(u"h"_s).toInt());
}

// Resizes the top-level window of that name (no window manager to ask).
void ResizeWindowNamed(TProgram& app, const QString& name, int w, int h)
{
    for (const QJsonValue& v : app.Widgets()) {
        const TWidget wd{v.toObject()};
        if (wd.info.contains(u"wid"_s) && wd.name() == name) {
            QProcess::execute(u"xdotool"_s, {u"windowsize"_s, wd.info.value(u"wid"_s).toString(), QString::number(w),
                                             QString::number(h)});
            return;
        }
    }
    ADD_FAILURE() << "no window " << name.toStdString();
}

// Resizes the main window (there is no window manager to ask).
void ResizeMainWindow(TProgram& app, int w, int h)
{
    ResizeWindowNamed(app, u"MainReaderForm"_s, w, h);
}

// Runs "xdotool <command> <window> <args>" on every top-level window whose
// title holds titlePart (there is no window manager to ask).
void XdotoolOnWindowsTitled(TProgram& app, const QString& titlePart, const QString& command,
                            const QStringList& args = {})
{
    for (const QJsonValue& v : app.Widgets()) {
        const TWidget wd{v.toObject()};
        if (wd.info.contains(u"wid"_s) && wd.info.value(u"title"_s).toString().contains(titlePart))
            QProcess::execute(u"xdotool"_s, QStringList{command, wd.info.value(u"wid"_s).toString()} + args);
    }
}

}  // namespace

// A reader opens a search view, searches "love" in the KJV and sees the
// tree fill: the Bible expanded at once with its count, a book per row; a
// book opens on its hits, and a double-clicked hit goes to the Bible view.
// Esc while the first search reads the Bible asks to cancel, and the view
// is idle and usable afterwards. Narrow and wide windows keep the counts
// readable.
TEST_F(E2eTest, SearchViewFindsLoveAndShowsTheTree)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    // The whole KJV: the second of the two tabs of its title (the first is
    // its New Testament alone).
    ASSERT_TRUE(App().ClickTab(u"tlbxBibles"_s, 2, ActiveViewName(App().LastState())));
    ASSERT_TRUE(App().WaitFor(u"the whole KJV"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"bible"_s).toString() == u"kjv"_s && ShowsVerse(s, 1, 1, 1);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"actNewSearchView"_s));
    TWidget place;
    ASSERT_TRUE(App().WaitForWidget(u"rc_wctx_dockto"_s, place));
    TWidget label;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"text"_s).toString() == u"Right column"_s)
            label = TWidget{v.toObject()};
    ASSERT_TRUE(label.valid()) << "the placement menu has no \"Right column\"";
    Click(QPoint(label.rect().left() + 24, label.rect().bottom() + 24));
    ASSERT_TRUE(App().WaitFor(u"a search view"_s, [](const QJsonObject& s) { return !SearchView(s).isEmpty(); }))
        << Describe(App().LastState()).toStdString();
    const QString view = SearchView(App().LastState()).value(u"name"_s).toString();

    // The first search reads the Bible; Esc at once asks whether to cancel.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Type(u"love"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(EscapeAtSearchStart(App(), SearchView)) << Describe(App().LastState()).toStdString();
    const int partial = SearchView(App().LastState()).value(u"versesFound"_s).toInt();

    // Searched again, to the end.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"love"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the tree filled"_s, [](const QJsonObject& s) {
        const QJsonArray rows = SearchRows(s);
        return !SearchView(s).value(u"running"_s).toBool() && rows.size() > 2
            && rows[0].toObject().value(u"expanded"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject sv = SearchView(App().LastState());
    const int found = sv.value(u"versesFound"_s).toInt();
    EXPECT_GT(found, 250) << "love in the KJV";
    EXPECT_GE(found, partial);
    EXPECT_EQ(sv.value(u"matchCount"_s).toString(), QString::number(found) + u" verses match"_s);
    QJsonArray rows = SearchRows(App().LastState());
    EXPECT_EQ(rows[0].toObject().value(u"level"_s).toInt(), 0);
    EXPECT_TRUE(rows[0].toObject().value(u"static"_s).toString().startsWith(u" - "_s + QString::number(found)));
    EXPECT_FALSE(rows[1].toObject().value(u"text"_s).toString().isEmpty());
    EXPECT_EQ(rows[1].toObject().value(u"level"_s).toInt(), 1);
    EXPECT_TRUE(rows[1].toObject().value(u"count"_s).toString().contains(u"%)"_s));
    KeepShot(u"tree"_s);

    // A book opens on its hits; a double-clicked hit goes to the Bible view.
    const QRect book = RowRect(rows[1].toObject());
    ASSERT_TRUE(book.isValid());
    Click(book.center());
    Key(u"Right"_s);
    ASSERT_TRUE(App().WaitFor(u"the book expanded"_s, [](const QJsonObject& s) {
        const QJsonArray r = SearchRows(s);
        return r.size() > 2 && r[1].toObject().value(u"expanded"_s).toBool() && r[2].toObject().value(u"level"_s).toInt() == 2;
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject hit = SearchRows(App().LastState())[2].toObject();
    const QString ref = hit.value(u"text"_s).toString();
    EXPECT_TRUE(ref.contains(u':')) << ref.toStdString();
    const QRect hitRect = RowRect(hit);
    Click(hitRect.center());
    Click(hitRect.center());
    // "Gen 22:2 [O: 1]": the place is the last word before the counts.
    const QString chapterVerse = ref.section(u" ["_s, 0, 0).section(u' ', -1);
    ASSERT_TRUE(App().WaitFor(u"the Bible view at the hit"_s, [&](const QJsonObject& s) {
        return QString::number(ActiveView(s).value(u"chapter"_s).toInt()) + u':'
                   + QString::number(ActiveView(s).value(u"verse"_s).toInt()) == chapterVerse;
    })) << ref.toStdString() << " " << Describe(App().LastState()).toStdString();
    KeepShot(u"hit-shown"_s);

    // Narrow and wide windows.
    for (const QSize& size : {QSize(640, 480), QSize(1400, 900)}) {
        ResizeMainWindow(App(), size.width(), size.height());
        ASSERT_TRUE(App().WaitFor(u"the tree laid out again"_s, [&](const QJsonObject& s) {
            const QJsonObject g = SearchView(s).value(u"tree"_s).toObject();
            return g.value(u"w"_s).toInt() > 60 && !SearchRows(s).isEmpty();
        })) << Describe(App().LastState()).toStdString();
        KeepShot(u"window-"_s + QString::number(size.width()));
    }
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
    const QJsonObject c = Options(app.LastState()).value(u"categories"_s).toArray().at(index).toObject();
    const QRect r = RectOf(c);
    if (r.isEmpty())
        return testing::AssertionFailure() << "no category " << index << ": "
                                           << QJsonDocument(Options(app.LastState())).toJson().toStdString();
    Click(QPoint(r.left() + 20, r.center().y()));
    return app.WaitFor(u"the page "_s + page,
                       [&](const QJsonObject& s) { return Options(s).value(u"page"_s).toString() == page; });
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

#include <QLocalSocket>
#include <QtEndian>

#include <unistd.h>

namespace {

// The main window's hand-over socket in the program's runtime folder.
QString HandOverSocket(const TProgram& app)
{
    for (const QString& dir : {app.Home() + u"/runtime"_s, QDir::tempPath() + u"/quorvel-%1"_s.arg(::getuid())}) {
        const QStringList found =
            QDir(dir).entryList({u"Quorvel.0f2ba8a0-906d-11e1-b0c4-0800200c9a66.UnicodeClass.*"_s}, QDir::System);
        if (!found.isEmpty())
            return dir + u'/' + found.first();
    }
    return {};
}

// One request as another program sends it: operation, length, payload.
bool SendHandOver(const QString& socketPath, quint32 op, const QByteArray& payload)
{
    QByteArray frame(8, '\0');
    qToLittleEndian<quint32>(op, frame.data());
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data() + 4);
    frame += payload;
    QLocalSocket s;
    s.connectToServer(socketPath);
    if (!s.waitForConnected(kWaitMs))
        return false;
    s.write(frame);
    const bool ok = s.waitForBytesWritten(kWaitMs);
    s.disconnectFromServer();
    return ok;
}

QByteArray GotoVerse(int book, int chapter, int verse)
{
    QByteArray b(4, '\0');
    b[1] = char(verse);
    b[2] = char(chapter);
    b[3] = char(book);
    return b;
}

int HandOverCalls(const QJsonObject& state)
{
    return state.value(u"main"_s).toObject().value(u"handOverCalls"_s).toInt();
}

}  // namespace

// Another program hands the running window a verse to go to (a whole
// chapter shows its first verse; an invalid place is dropped), and a second
// quorvel started with "-install" and a Bible file of the library hands the
// file over: the first window shows that Bible, and the second start ends.
TEST_F(E2eTest, SecondStartHandsAVerseAndAFileToTheFirst)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    // The start-up chain ran to its end after the first show.
    ASSERT_TRUE(App().WaitFor(u"the start-up chain done"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"startupSteps"_s).toArray().contains(u"indexing"_s);
    })) << Describe(App().LastState()).toStdString();
    const QString socket = HandOverSocket(App());
    ASSERT_FALSE(socket.isEmpty());

    ASSERT_TRUE(SendHandOver(socket, 0xFFFF0001, GotoVerse(43, 3, 16)));
    ASSERT_TRUE(App().WaitFor(u"John 3:16 shown"_s, [](const QJsonObject& s) { return ShowsVerse(s, 43, 3, 16); }))
        << Describe(App().LastState()).toStdString();
    KeepShot(u"handover-goto-verse"_s);
    const int accepted = HandOverCalls(App().LastState());

    // Book 67 and a three-byte payload are dropped; Romans 8 shows 8:1.
    ASSERT_TRUE(SendHandOver(socket, 0xFFFF0001, GotoVerse(67, 1, 1)));
    ASSERT_TRUE(SendHandOver(socket, 0xFFFF0001, QByteArray("\0\1\1", 3)));
    ASSERT_TRUE(SendHandOver(socket, 0xFFFF0001, GotoVerse(45, 8, 0)));
    ASSERT_TRUE(App().WaitFor(u"Romans 8:1 shown"_s, [](const QJsonObject& s) { return ShowsVerse(s, 45, 8, 1); }))
        << Describe(App().LastState()).toStdString();
    EXPECT_EQ(HandOverCalls(App().LastState()), accepted + 1);

    // "-install" with a Bible text of the library: that Bible at the verse.
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, App().Home() + u"/data"_s);
    env.insert(u"XDG_STATE_HOME"_s, App().Home() + u"/state"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, App().Home() + u"/config"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, App().Home() + u"/runtime"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"QV_NO_XDG_REFRESH"_s, u"1"_s);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(App().Home());
    second.start(ProgramFolder() + u"/quorvel"_s, {u"-install"_s, ProgramFolder() + u"/Bibles/web.ont"_s});
    ASSERT_TRUE(second.waitForFinished(kWaitMs)) << "the second start did not end";
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(App().WaitFor(u"the handed-over Bible shown"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"bibleFile"_s).toString() == u"web.ont"_s && ShowsVerse(s, 45, 8, 1);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"handover-install-bible"_s);
}

// A reader opens a book view on the commentary and moves the Bible view:
// the commentary follows the verse and the status bar names the range.
TEST_F(E2eTest, BibleVerseChangeReachesTheLinkedCommentary)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"tabs"_s).toArray().size() >= 2;
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject tab = BookTabOf(BookView(App().LastState()), u"MHCC"_s);
    ASSERT_FALSE(tab.isEmpty());
    if (BookView(App().LastState()).value(u"module"_s).toString() != u"MHCC"_s) {
        if (tab.value(u"inChevron"_s).toBool() || !tab.contains(u"geometry"_s)) {
            Click(App().FindWidget(u"chevron"_s).center());
            ASSERT_TRUE(App().ClickMenuEntry(tab.value(u"text"_s).toString().trimmed()));
        } else {
            const QJsonObject g = tab.value(u"geometry"_s).toObject();
            Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                         g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
        }
    }
    // The panel's caption names the module shown.
    ASSERT_TRUE(App().WaitFor(u"the commentary open"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == u"MHCC"_s;
    })) << Describe(App().LastState()).toStdString();
    const int topicBefore = BookView(App().LastState()).value(u"topic"_s).toInt();
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(App().WaitFor(u"the commentary at John 3"_s, [&](const QJsonObject& s) {
        const QString cmt = s.value(u"main"_s).toObject().value(u"statusCmt"_s).toString();
        return cmt.contains(u"3:16"_s) && BookView(s).value(u"topic"_s).toInt() != topicBefore &&
               s.value(u"main"_s).toObject().value(u"title"_s).toString().contains(u"John"_s);
    })) << Describe(App().LastState()).toStdString()
        << QJsonDocument(BookView(App().LastState())).toJson(QJsonDocument::Compact).left(1500).toStdString();
    KeepShot(u"book-view-follows-verse"_s);
}

// ---- The Bible search view: operators, scope, the hits' menu, statistics
// and settings ----

namespace {

// Opens a search view in the right column over the WEB; its name.
QString OpenSearchViewOnTheWeb(TProgram& app)
{
    if (!app.ClickTab(u"tlbxBibles"_s, 4, ActiveViewName(app.LastState())))
        return {};
    if (!app.WaitFor(u"the WEB"_s, [](const QJsonObject& s) {
            return ActiveView(s).value(u"bible"_s).toString() == u"web"_s;
        }))
        return {};
    if (!app.ClickMenuItem(u"mnuView"_s, u"actNewSearchView"_s))
        return {};
    TWidget place;
    if (!app.WaitForWidget(u"rc_wctx_dockto"_s, place))
        return {};
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"text"_s).toString() == u"Right column"_s) {
            const TWidget label{v.toObject()};
            Click(QPoint(label.rect().left() + 24, label.rect().bottom() + 24));
            break;
        }
    if (!app.WaitFor(u"a search view"_s, [](const QJsonObject& s) { return !SearchView(s).isEmpty(); }))
        return {};
    return SearchView(app.LastState()).value(u"name"_s).toString();
}

QStringList PopupItems(const QJsonObject& state)
{
    QStringList items;
    for (const QJsonValue& v : state.value(u"activePopup"_s).toObject().value(u"items"_s).toArray())
        items.append(v.toString());
    return items;
}

// Right-clicks at and picks the entry of the menu that starts with prefix.
testing::AssertionResult PickFromMenuAt(TProgram& app, QPoint at, const QString& prefix)
{
    Click(at, 3);
    QString entry;
    if (!app.WaitFor(u"the menu with "_s + prefix, [&](const QJsonObject& s) {
            for (const QString& i : PopupItems(s))
                if (i.startsWith(prefix))
                    entry = i;
            return !entry.isEmpty();
        }))
        return testing::AssertionFailure() << "no entry " << prefix.toStdString() << " in "
                                           << PopupItems(app.LastState()).join(u" | "_s).toStdString();
    return app.ClickMenuEntry(entry);
}

}  // namespace

// A reader types a query with an operator (the word is marked and the
// parsed query shown), chooses all Bibles in the scope menu and back,
// searches, copies a hit and adds it to the verse list from its menu, reads
// the statistics and clicks a word there, sees the view narrow and wide,
// and finds the query and the page again after a restart.
TEST_F(E2eTest, SearchViewOperatorsScopeHitMenuStatisticsAndSettings)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = OpenSearchViewOnTheWeb(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();

    // The operator is marked while typing; the parsed query reads it.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Type(u"love and faith"_s);
    ASSERT_TRUE(App().WaitFor(u"and marked"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return sv.value(u"marks"_s).toArray() == QJsonArray{u"and"_s} && sv.value(u"parsed"_s).toString().contains(u"faith"_s);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_FALSE(SearchView(App().LastState()).value(u"parsedInvalid"_s).toBool());
    KeepShot(u"operator-marked"_s);

    // The scope menu: all Bibles, then the current one again.
    ASSERT_TRUE(App().ClickWidget(u"cmdSearchWhat"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"All Bibles"_s));
    ASSERT_TRUE(App().WaitFor(u"all Bibles"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"scope"_s).toInt() == 3 && SearchView(s).value(u"parsed"_s).toString().contains(u"All Bibles"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"scope-all"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdSearchWhat"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Current Bible"_s));
    ASSERT_TRUE(App().WaitFor(u"the current Bible"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"scope"_s).toInt() == 0;
    }));

    // The search; statistics are made with it.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"love and faith"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the tree filled"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return !sv.value(u"running"_s).toBool() && SearchRows(s).size() > 2 && !sv.value(u"stats"_s).toString().isEmpty();
    }, 60000)) << Describe(App().LastState()).toStdString();
    const int found = SearchView(App().LastState()).value(u"versesFound"_s).toInt();
    EXPECT_GT(found, 5);

    // A hit's menu: copy it, then add it to the verse list.
    const QRect book = RowRect(SearchRows(App().LastState())[1].toObject());
    Click(book.center());
    Key(u"Right"_s);
    ASSERT_TRUE(App().WaitFor(u"the book's hits"_s, [](const QJsonObject& s) {
        const QJsonArray r = SearchRows(s);
        return r.size() > 2 && r[2].toObject().value(u"level"_s).toInt() == 2 && r[2].toObject().contains(u"geometry"_s);
    }));
    const QRect hit = RowRect(SearchRows(App().LastState())[2].toObject());
    ASSERT_TRUE(PickFromMenuAt(App(), hit.center(), u"Copy ["_s));
    ASSERT_TRUE(App().WaitFor(u"the hit copied"_s, [](const QJsonObject& s) {
        return CopyOf(s).value(u"clipboard"_s).toObject().value(u"formats"_s).toArray().size() > 0;
    })) << Describe(App().LastState()).toStdString();
    if (HasXclip()) {
        // Another program reads the hit's verse in the first format offered.
        const QJsonArray formats = CopyOf(App().LastState()).value(u"clipboard"_s).toObject().value(u"formats"_s).toArray();
        const QString read = ReadClipboard(formats.first().toString());
        EXPECT_TRUE(read.contains(u"faith"_s, Qt::CaseInsensitive)) << read.right(1500).toStdString();
    }
    ASSERT_TRUE(PickFromMenuAt(App(), hit.center(), u"Add ["_s));
    ASSERT_TRUE(App().WaitFor(u"the hit in the verse list"_s, [](const QJsonObject& s) {
        return VerseList(s).value(u"entries"_s).toArray().size() >= 1;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"added-to-list"_s);

    // The statistics: a word there is clicked.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 3, view));
    ASSERT_TRUE(App().WaitFor(u"the statistics page"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return sv.value(u"tab"_s).toInt() == 3 && sv.value(u"stats"_s).toString().contains(u"Search Match(es)"_s)
            && !sv.value(u"statsLinks"_s).toArray().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    QJsonObject word;
    for (const QJsonValue& v : SearchView(App().LastState()).value(u"statsLinks"_s).toArray())
        if (v.toObject().value(u"href"_s).toString().contains(u"?t="_s) && word.isEmpty())
            word = v.toObject();
    ASSERT_FALSE(word.isEmpty());
    KeepShot(u"statistics"_s);
    Click(QPoint(word.value(u"x"_s).toInt(), word.value(u"y"_s).toInt()));
    ASSERT_TRUE(App().WaitFor(u"the word looked up"_s, [](const QJsonObject& s) {
        return !SearchView(s).value(u"wordClick"_s).toString().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    const QString clicked = SearchView(App().LastState()).value(u"wordClick"_s).toString().toLower();
    EXPECT_TRUE(clicked.contains(u"love"_s) || clicked.contains(u"faith"_s)) << clicked.toStdString();

    // Narrow and wide: the match count reads whole or as its tooltip.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 0, view));
    for (const QSize& size : {QSize(640, 480), QSize(1400, 900)}) {
        ResizeMainWindow(App(), size.width(), size.height());
        ASSERT_TRUE(App().WaitFor(u"the view laid out again"_s, [&](const QJsonObject& s) {
            const QJsonObject n = SearchView(s).value(u"notes"_s).toObject().value(u"lblMatchCount"_s).toObject();
            const QString whole = QString::number(found) + u" verses match"_s;
            return n.value(u"text"_s).toString() == whole || n.value(u"tip"_s).toString() == whole;
        })) << Describe(App().LastState()).toStdString();
        KeepShot(u"window-"_s + QString::number(size.width()));
    }

    // After a restart a new search view takes the query and page kept.
    // The verse list's question on closing is answered No.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 1, view));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"cmdExit"_s));
    ASSERT_TRUE(App().WaitFor(u"the verse list's question"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Verse list"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"n"_s);
    ASSERT_TRUE(App().WaitForEnd());
    // The Bible view comes back on its verse list.
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the Bible view"_s, [](const QJsonObject& s) { return !ActiveViewName(s).isEmpty(); }));
    ASSERT_FALSE(OpenSearchViewOnTheWeb(App()).isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the search view again"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return sv.value(u"query"_s).toString() == u"love and faith"_s && sv.value(u"tab"_s).toInt() == 1;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"after-restart"_s);
}

namespace {

// A program folder with the sample Bibles and one dictionary of the
// reader's own, "mine" (First, Second), written with the program's module
// code; empty when it is ready, else why not.
QString MakeFolderWithAUserDictionary(const QString& folder)
{
    if (QString why = MakeProgramFolder(folder); !why.isEmpty())
        return why;
    if (QProcess::execute(u"cp"_s, {u"-r"_s, ProgramFolder() + u"/Bibles"_s, folder + u"/Bibles"_s}) != 0)
        return u"cannot copy the Bibles"_s;
    QDir().mkpath(folder + u"/Books"_s);
    const QString entries = folder + u"/mine.txt"_s;
    QFile f(entries);
    if (!f.open(QIODevice::WriteOnly))
        return u"cannot write "_s + entries;
    f.write("$$$First\n<p>The first note.</p>\n$$$Second\n<p>The second note.</p>\n");
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE),
               {u"dictionary"_s, folder + u"/Books/mine.dct.qvm"_s, entries, u"id=mine"_s, u"user=1"_s,
                u"title=My notes"_s, u"abbrev=Mine"_s});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return u"qv_make_module failed: "_s + QString::fromLocal8Bit(tool.readAll());
    return {};
}

QStringList RowTexts(const QJsonObject& view)
{
    QStringList out;
    for (const QJsonValue& r : view.value(u"rows"_s).toArray())
        out.append(r.toObject().value(u"text"_s).toString().trimmed());
    return out;
}

QJsonObject RowOf(const QJsonObject& view, const QString& text)
{
    for (const QJsonValue& r : view.value(u"rows"_s).toArray())
        if (r.toObject().value(u"text"_s).toString().trimmed() == text)
            return r.toObject();
    return {};
}

// Opens a book view below the Bible view and waits for "mine" in it.
testing::AssertionResult OpenMyNotes(TProgram& app)
{
    if (!app.ClickButtonOf(u"actNewBookView"_s))
        return testing::AssertionFailure() << "no new book view button";
    TWidget below;
    if (!app.WaitForWidget(u"DockToPalette3"_s, below))
        return testing::AssertionFailure() << "no dock-to palette";
    Click(below.center());
    return app.WaitFor(u"the reader's dictionary in a book view"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"mine"_s && v.value(u"rows"_s).toArray().size() >= 2 &&
               BookViewPartsShown(v);
    });
}

testing::AssertionResult ShowTopic(TProgram& app, const QString& subject)
{
    const QJsonObject row = RowOf(BookView(app.LastState()), subject);
    if (row.isEmpty())
        return testing::AssertionFailure() << "no row " << subject.toStdString();
    Click(At(row));
    return app.WaitFor(u"the topic "_s + subject, [&](const QJsonObject& s) {
        return BookView(s).value(u"subject"_s).toString() == subject;
    });
}

// Opens the view's Edit menu and picks an entry.
testing::AssertionResult EditMenu(TProgram& app, const QString& entry)
{
    const QJsonObject button = BookView(app.LastState()).value(u"editing"_s).toObject().value(u"editButton"_s).toObject();
    if (button.isEmpty())
        return testing::AssertionFailure() << "no Edit button";
    Click(At(button));
    return app.ClickMenuEntry(entry);
}

// Clicks the button of the open message box whose caption is text.
testing::AssertionResult AnswerBox(TProgram& app, const QString& text)
{
    if (!app.WaitFor(u"a message box"_s, [](const QJsonObject&) { return true; }))
        return testing::AssertionFailure() << "no state";
    for (int tries = 0; tries < 50; ++tries) {
        const QJsonArray widgets = app.Widgets();
        const TWidget box = WindowOfClass(widgets, u"QMessageBox"_s);
        for (const TWidget& w : WidgetsOfWindow(widgets, box))
            if (w.info.value(u"class"_s).toString() == u"QPushButton"_s &&
                w.info.value(u"text"_s).toString().remove(u'&') == text) {
                Click(w.center());
                return testing::AssertionSuccess();
            }
        QThread::msleep(kPollMs);
    }
    return testing::AssertionFailure() << "no button " << text.toStdString();
}

}  // namespace

// A reader writes in a module of their own: a topic gets bold words, which
// are stored when the reader moves to another topic and are there again
// after a restart. New topics are added and renamed through the view's Edit
// menu, a topic is dragged above another, and one is deleted with Yes to the
// question.
TEST_F(E2eTest, ReaderWritesTopicsOfTheirOwnModule)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-bookedit"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();

    // Writing with formatting; another topic stores it.
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    EXPECT_FALSE(BookView(App().LastState()).value(u"editing"_s).toObject().value(u"readOnly"_s).toBool());
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+End"_s);
    Key(u"Return"_s);
    Key(u"ctrl+b"_s);
    Type(u"Bold words"_s);
    Key(u"ctrl+b"_s);
    ASSERT_TRUE(App().WaitFor(u"the bold words typed"_s, [](const QJsonObject& s) {
        const QJsonObject e = BookView(s).value(u"editing"_s).toObject();
        return e.value(u"modified"_s).toBool() && e.value(u"bold"_s).toArray().contains(u"Bold words"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-typed"_s);
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the bold words stored"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const QJsonObject e = v.value(u"editing"_s).toObject();
        return !e.value(u"modified"_s).toBool() && e.value(u"bold"_s).toArray().contains(u"Bold words"_s) &&
               v.value(u"readerText"_s).toString().contains(u"The first note."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-stored"_s);

    // A new topic after the current one, then renamed.
    ASSERT_TRUE(EditMenu(App(), u"New topic..."_s));
    TWidget subject;
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject));
    KeepShot(u"book-edit-new-topic-dialog"_s);
    Type(u"Third"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the new topic shown"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"subject"_s).toString() == u"Third"_s &&
               RowTexts(v) == QStringList{u"First"_s, u"Third"_s, u"Second"_s};
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(EditMenu(App(), u"Update topic's subject..."_s));
    ASSERT_TRUE(App().WaitForWidget(u"frmUpdateSubject/txtSubject"_s, subject));
    Key(u"ctrl+a"_s);
    Type(u"Renamed"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the topic renamed"_s, [](const QJsonObject& s) {
        return RowTexts(BookView(s)) == QStringList{u"First"_s, u"Renamed"_s, u"Second"_s};
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-renamed"_s);

    // "Second" dragged above "First".
    {
        const QJsonObject v = BookView(App().LastState());
        const QPoint first = At(RowOf(v, u"First"_s));
        const QPoint second = At(RowOf(v, u"Second"_s));
        const int h = At(RowOf(v, u"Renamed"_s)).y() - first.y();
        ASSERT_GT(h, 4);
        Click(second);
        ASSERT_TRUE(App().WaitFor(u"Second shown"_s, [](const QJsonObject& s) {
            return BookView(s).value(u"subject"_s).toString() == u"Second"_s;
        }));
        Press(second);
        DragTo(second, QPoint(first.x(), first.y() - h / 2 + 2), 6);
        MoveTo(QPoint(first.x() + 1, first.y() - h / 2 + 2));
        Release();
    }
    ASSERT_TRUE(App().WaitFor(u"Second moved above First"_s, [](const QJsonObject& s) {
        return RowTexts(BookView(s)) == QStringList{u"Second"_s, u"First"_s, u"Renamed"_s};
    })) << Describe(App().LastState()).toStdString() << App().OutputTail(20).toStdString();
    KeepShot(u"book-edit-dragged"_s);

    // Deleting "Renamed", answering Yes.
    ASSERT_TRUE(ShowTopic(App(), u"Renamed"_s));
    ASSERT_TRUE(EditMenu(App(), u"Delete current topic..."_s));
    ASSERT_TRUE(App().WaitFor(u"the delete question"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"1 topic(s)"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-delete-question"_s);
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
    ASSERT_TRUE(App().WaitFor(u"the topic deleted"_s, [](const QJsonObject& s) {
        return RowTexts(BookView(s)) == QStringList{u"Second"_s, u"First"_s};
    })) << Describe(App().LastState()).toStdString();

    // After a restart: the bold words, the order.
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"a book view again"_s, [](const QJsonObject& s) {
        return !s.value(u"bookViews"_s).toArray().isEmpty();
    }) || OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the reader's dictionary again"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == u"mine"_s && BookView(s).value(u"rows"_s).toArray().size() >= 2;
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(RowTexts(BookView(App().LastState())), (QStringList{u"Second"_s, u"First"_s}));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the bold words after a restart"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"editing"_s).toObject().value(u"bold"_s).toArray().contains(u"Bold words"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-edit-after-restart"_s);
}

namespace {

// Runs prog (on this run's screen) until it is stopped or the test ends.
struct TScopedProcess {
    QProcess p;
    ~TScopedProcess()
    {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            if (!p.waitForFinished(kWaitMs))
                p.kill();
        }
    }
};

// Whether a window of that X class exists on this run's screen.
bool WindowOfClassExists(const QString& cls)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--class"_s, cls});
    return search.waitForFinished(kWaitMs) && search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

// With a tray on the desktop and the tray icon on, a window minimised (here
// at the start, "-minimized") leaves the screen and the task bar for the
// tray; a click on the tray icon brings it back. Xvfb has no tray of its
// own: a light tray host (trayer) runs for this test, which is skipped
// without it.
TEST_F(E2eTest, TrayMinimiseHidesAndTheTrayIconRestores)
{
    if (QStandardPaths::findExecutable(u"trayer"_s).isEmpty())
        GTEST_SKIP() << "no tray host: the package trayer (scripts/setup) is not installed";
    TScopedProcess tray;
    tray.p.start(u"trayer"_s, {u"--edge"_s, u"bottom"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"pixel"_s,
                               u"--width"_s, u"96"_s, u"--heighttype"_s, u"pixel"_s, u"--height"_s, u"32"_s});
    ASSERT_TRUE(tray.p.waitForStarted(kWaitMs));
    QElapsedTimer waited;
    waited.start();
    while (!WindowOfClassExists(u"trayer"_s) && waited.elapsed() < kWaitMs && tray.p.state() == QProcess::Running)
        tray.p.waitForFinished(kPollMs);  // returns after kPollMs while it runs
    ASSERT_TRUE(WindowOfClassExists(u"trayer"_s)) << "the tray host did not come up";

    // A first run makes the configuration; the tray icon is switched on.
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"clipview"_s, u"trayicon"_s, u"true"_s));

    // The program again, minimised from its start (a wrapper passes the
    // switch; the program is the run's own).
    QTemporaryDir wrap;
    ASSERT_TRUE(wrap.isValid());
    {
        QFile script(wrap.filePath(u"quorvel"_s));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec '" + (ProgramFolder() + u"/quorvel"_s).toUtf8() + "' -minimized \"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    App().SetProgramFolder(wrap.path());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the window in the tray"_s, [](const QJsonObject& s) {
        const QJsonObject t = s.value(u"docks"_s).toObject().value(u"tray"_s).toObject();
        return t.value(u"available"_s).toBool() && t.value(u"shown"_s).toBool() && t.value(u"inTray"_s).toBool() &&
               !s.value(u"main"_s).toObject().value(u"visible"_s).toBool() && t.value(u"w"_s).toInt() > 0;
    })) << Describe(App().LastState()).toStdString() << App().OutputTail().toStdString();
    KeepShot(u"in-the-tray"_s);

    const QJsonObject t = App().LastState().value(u"docks"_s).toObject().value(u"tray"_s).toObject();
    const QRect icon(t.value(u"x"_s).toInt(), t.value(u"y"_s).toInt(), t.value(u"w"_s).toInt(), t.value(u"h"_s).toInt());
    // A single click does nothing; a double click restores the window.
    DoubleClick(icon.center());
    ASSERT_TRUE(App().WaitFor(u"the window back from the tray"_s, [](const QJsonObject& s) {
        const QJsonObject m = s.value(u"main"_s).toObject();
        return m.value(u"visible"_s).toBool() && !m.value(u"minimized"_s).toBool() &&
               !s.value(u"docks"_s).toObject().value(u"tray"_s).toObject().value(u"inTray"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"a verse shown again"_s, ShowsAVerse));
    KeepShot(u"back-from-the-tray"_s);
    ASSERT_TRUE(App().Close());
}

namespace {

QJsonObject BookSearchView(const QJsonObject& state)
{
    const QJsonArray views = state.value(u"bookSearchViews"_s).toArray();
    return views.isEmpty() ? QJsonObject() : views.first().toObject();
}

QJsonArray BookSearchRows(const QJsonObject& state) { return BookSearchView(state).value(u"rows"_s).toArray(); }

// The first row at level with a place on the screen, after row from.
QJsonObject BookSearchRowAt(const QJsonObject& state, int level, int from = -1)
{
    const QJsonArray rows = BookSearchRows(state);
    for (int i = from + 1; i < rows.size(); ++i) {
        const QJsonObject r = rows[i].toObject();
        if (r.value(u"level"_s).toInt() == level && r.contains(u"geometry"_s))
            return r;
    }
    return {};
}

}  // namespace

// A reader opens a book view and a book search view, searches all modules
// of the sample library for two words and sees the found topics by module;
// a topic opens in the book view with its hits marked and F3 / Shift+F3 step
// between them; resting on another topic previews it with its hits; Esc in
// a second search asks to cancel between modules; narrow and wide windows
// keep the tree readable.
TEST_F(E2eTest, BookSearchFindsTwoWordsAndMarksThemInTheBookView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"module"_s).toString().isEmpty();
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"actNewBookSearchView"_s));
    TWidget place;
    ASSERT_TRUE(App().WaitForWidget(u"rc_wctx_dockto"_s, place));
    TWidget label;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"text"_s).toString() == u"Right column"_s)
            label = TWidget{v.toObject()};
    ASSERT_TRUE(label.valid()) << "the placement menu has no \"Right column\"";
    Click(QPoint(label.rect().left() + 24, label.rect().bottom() + 24));
    ASSERT_TRUE(App().WaitFor(u"a book search view"_s, [](const QJsonObject& s) {
        return !BookSearchView(s).isEmpty() && BookSearchView(s).contains(u"inputBox"_s);
    })) << Describe(App().LastState()).toStdString();
    const QString view = BookSearchView(App().LastState()).value(u"name"_s).toString();
    KeepShot(u"opened"_s);

    // Every module of the library.
    Click(RectOf(BookSearchView(App().LastState()).value(u"scopeButton"_s).toObject()).center());
    ASSERT_TRUE(App().ClickMenuEntry(u"All modules"_s));
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Type(u"grace peace"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the found topics by module"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookSearchView(s);
        return !v.value(u"running"_s).toBool() && v.value(u"modulesWithResults"_s).toInt() >= 2
            && !BookSearchRowAt(s, 0).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    QJsonObject sv = BookSearchView(App().LastState());
    EXPECT_TRUE(sv.value(u"info"_s).toString().startsWith(u"Found "_s)) << sv.value(u"info"_s).toString().toStdString();
    EXPECT_TRUE(sv.value(u"info"_s).toString().contains(u"module(s)"_s));
    EXPECT_TRUE(BookSearchRowAt(App().LastState(), 0).value(u"text"_s).toString().contains(u" matches]"_s));
    KeepShot(u"found"_s);

    // The first module's topics; its first topic in the book view, marked.
    const QJsonObject root = BookSearchRowAt(App().LastState(), 0);
    Click(RowRect(root).center());
    Key(u"Right"_s);
    ASSERT_TRUE(App().WaitFor(u"the module's topics"_s, [](const QJsonObject& s) {
        return !BookSearchRowAt(s, 1).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject topic = BookSearchRowAt(App().LastState(), 1);
    Click(RowRect(topic).center());
    ASSERT_TRUE(App().WaitFor(u"the topic with its hits marked"_s, [](const QJsonObject& s) {
        const QJsonObject b = BookView(s);
        return b.value(u"searchHits"_s).toInt() >= 2 && !b.value(u"currentHit"_s).toString().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    const QString hit = BookView(App().LastState()).value(u"currentHit"_s).toString().toLower();
    EXPECT_TRUE(hit == u"grace"_s || hit == u"peace"_s) << hit.toStdString();
    // The pointer off the tree, so that no preview covers the book view.
    MoveTo(RectOf(BookSearchView(App().LastState()).value(u"inputBox"_s).toObject()).center());
    ASSERT_TRUE(App().WaitFor(u"no preview"_s, [](const QJsonObject& s) { return !TipShows(s); }));
    KeepShot(u"topic-marked"_s);

    // The next hit and back, with the book view's buttons.
    const int first = BookView(App().LastState()).value(u"hitPos"_s).toInt();
    ASSERT_TRUE(App().ClickButtonOf(u"actNextSearchHit"_s));
    ASSERT_TRUE(App().WaitFor(u"the next hit"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"hitPos"_s).toInt() > first;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"next-hit"_s);
    ASSERT_TRUE(App().ClickButtonOf(u"actPrevSearchHit"_s));
    ASSERT_TRUE(App().WaitFor(u"back at the first hit"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"hitPos"_s).toInt() == first;
    })) << Describe(App().LastState()).toStdString();

    // Resting on another topic previews it, its hits marked.
    int at = 0;
    const QJsonArray rowsNow = BookSearchRows(App().LastState());
    while (at < rowsNow.size() && rowsNow[at].toObject().value(u"text"_s) != topic.value(u"text"_s))
        ++at;
    const QJsonObject other = BookSearchRowAt(App().LastState(), 1, at);
    if (!other.isEmpty()) {
        MoveTo(RowRect(other).center() + QPoint(0, 1));
        ASSERT_TRUE(App().WaitFor(u"the topic's preview"_s, TipShows)) << Describe(App().LastState()).toStdString();
        EXPECT_TRUE(TipReadable(App().LastState()));
        KeepShot(u"preview"_s);
        MoveTo(RectOf(BookSearchView(App().LastState()).value(u"inputBox"_s).toObject()).center());
    }

    // Esc in a second search asks between modules whether to cancel.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"love"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(EscapeAtSearchStart(App(), BookSearchView)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the cancel panel gone"_s, [](const QJsonObject& s) {
        return !BookSearchView(s).value(u"escVisible"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // Narrow and wide windows.
    for (const QSize& size : {QSize(640, 480), QSize(1270, 890)}) {
        ResizeMainWindow(App(), size.width(), size.height());
        ASSERT_TRUE(App().WaitFor(u"the view laid out again"_s, [&](const QJsonObject& s) {
            const QJsonObject g = BookSearchView(s).value(u"tree"_s).toObject();
            const QJsonObject in = BookSearchView(s).value(u"inputBox"_s).toObject();
            return g.value(u"w"_s).toInt() > 60 && in.value(u"w"_s).toInt() > 30;
        })) << Describe(App().LastState()).toStdString();
        KeepShot(u"window-"_s + QString::number(size.width()));
    }
}

// A reader rests on a word of John 3:16 and its word popup shows; the right
// click that opens the reader's menu takes the popup away. "Word study" and
// "Find" are offered; "Find" says a Bible search view is needed, places one
// where the reader chooses and finds the word there; "Word study" shows the
// study at once. "Search books for" is offered too.
TEST_F(E2eTest, ReaderMenuFindsAndStudiesAWordAndTheMenuHidesThePopup)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    const QRect strong = LinkInSight(App().LastState(), [](const QString& t) { return t.contains(u"_STRONG_G"_s); });
    ASSERT_FALSE(strong.isEmpty()) << Describe(App().LastState()).toStdString();
    const QPoint word(strong.left() - 10, strong.center().y() + 2);
    MoveTo(word);
    ASSERT_TRUE(App().WaitFor(u"the word popup"_s, TipShows)) << Describe(App().LastState()).toStdString();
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
    // "Word study": shown at once in the popup, which the reader may enter.
    Click(study.center());
    ASSERT_TRUE(App().WaitFor(u"the word study shown"_s, [](const QJsonObject& s) {
        return TipShows(s) && !s.value(u"main"_s).toObject().value(u"lastWordStudy"_s).toString().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(TipReadable(App().LastState()));
    EXPECT_TRUE(Tip(App().LastState()).value(u"text"_s).toString().contains(u"Word:"_s))
        << Tip(App().LastState()).value(u"text"_s).toString().toStdString();
    KeepShot(u"study"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the study closed"_s, [](const QJsonObject& s) { return !TipShows(s); }));

    const QString findText = find.info.value(u"text"_s).toString();
    const QString searched = findText.section(u'"', 1, 1);
    ASSERT_FALSE(searched.isEmpty()) << findText.toStdString();

    // "Find": first the note, then the placement, then the search.
    ASSERT_TRUE(OpenReaderMenu(App(), word, menu));
    Click(EntryStarting(menu, u"Find \""_s).center());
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


TEST_F(E2eTest, SearchViewHitTipStatisticsLinkTipAndABigResultExpanded)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString view = OpenSearchViewOnTheWeb(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();

    // A common word: a big result, opened where the tree shows it.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"the"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the tree filled"_s, [](const QJsonObject& s) {
        const QJsonArray r = SearchRows(s);
        return !SearchView(s).value(u"running"_s).toBool() && r.size() > 3
            && r[2].toObject().value(u"level"_s).toInt() == 2 && r[2].toObject().contains(u"geometry"_s);
    }, 120000)) << Describe(App().LastState()).toStdString();
    EXPECT_GT(SearchView(App().LastState()).value(u"versesFound"_s).toInt(), 1000);
    KeepShot(u"big-result"_s);

    // A hit under the pointer: its verse in the tip.
    const QRect hit = RowRect(SearchRows(App().LastState())[2].toObject());
    MoveTo(QPoint(hit.left() + 20, hit.center().y()));
    ASSERT_TRUE(App().WaitFor(u"the hit's tip"_s, [](const QJsonObject& s) {
        return TipShows(s) && Tip(s).value(u"text"_s).toString().contains(u"the"_s, Qt::CaseInsensitive);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"hit-tip"_s);

    // A verse reference of the statistics: its verse in the tip.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 3, view));
    ASSERT_TRUE(App().WaitFor(u"the statistics page"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"tab"_s).toInt() == 3 && !SearchView(s).value(u"statsLinks"_s).toArray().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    QJsonObject ref;
    for (const QJsonValue& v : SearchView(App().LastState()).value(u"statsLinks"_s).toArray())
        if (v.toObject().value(u"href"_s).toString().contains(u"bible."_s) && ref.isEmpty())
            ref = v.toObject();
    ASSERT_FALSE(ref.isEmpty());
    MoveTo(QPoint(ref.value(u"x"_s).toInt(), ref.value(u"y"_s).toInt()));
    ASSERT_TRUE(App().WaitFor(u"the reference's tip"_s, [](const QJsonObject& s) {
        return TipShows(s) && Tip(s).value(u"text"_s).toString().contains(u"(WEB)"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"statistics-tip"_s);
}

// A book view and a Bible search view opened by the reader come back after
// a restart in the places they had, the book view at its module, the search
// view with its query on the page it showed.
TEST_F(E2eTest, BookAndSearchViewsComeBackWhereTheyWereAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view at a module"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"module"_s).toString().isEmpty() && BookViewPartsShown(BookView(s));
    })) << Describe(App().LastState()).toStdString();
    // A topic of its own, from the tree.
    const QJsonArray rows = BookView(App().LastState()).value(u"rows"_s).toArray();
    ASSERT_GE(rows.size(), 2);
    const int tid = rows.at(1).toObject().value(u"tid"_s).toInt();
    Click(At(rows.at(1).toObject()));
    ASSERT_TRUE(App().WaitFor(u"the topic shown"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == tid;
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"actNewSearchView"_s));
    TWidget place;
    ASSERT_TRUE(App().WaitForWidget(u"rc_wctx_dockto"_s, place));
    TWidget label;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"text"_s).toString() == u"Right column"_s)
            label = TWidget{v.toObject()};
    ASSERT_TRUE(label.valid()) << "the placement menu has no \"Right column\"";
    Click(QPoint(label.rect().left() + 24, label.rect().bottom() + 24));
    ASSERT_TRUE(App().WaitFor(u"a search view"_s, [](const QJsonObject& s) { return !SearchView(s).isEmpty(); }))
        << Describe(App().LastState()).toStdString();
    const QString view = SearchView(App().LastState()).value(u"name"_s).toString();
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Type(u"love"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the search done"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return !sv.value(u"running"_s).toBool() && sv.value(u"versesFound"_s).toInt() > 0 &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"before"_s);

    const QJsonObject before = App().LastState();
    const QString module = BookView(before).value(u"module"_s).toString();
    const QString bookPanel = u"_book_view_dock_1"_s, searchPanel = u"_search_view_dock_1"_s;
    const QString bookDock = DockPanel(before, bookPanel).value(u"dock"_s).toString();
    const QString searchDock = DockPanel(before, searchPanel).value(u"dock"_s).toString();
    const int page = SearchView(before).value(u"tab"_s).toInt();
    ASSERT_FALSE(bookDock.isEmpty());
    ASSERT_EQ(searchDock, u"mdckRight"_s);
    ASSERT_TRUE(App().Close());

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"both views back in their places"_s, [&](const QJsonObject& s) {
        // The commentary follows the Bible view's verse at the start: its
        // module comes back, its entry is the verse's.
        return BookView(s).value(u"module"_s).toString() == module && BookView(s).value(u"topic"_s).toInt() > 0 &&
               !SearchView(s).isEmpty() && SearchView(s).value(u"query"_s).toString() == u"love"_s && DockPanel(s, bookPanel).value(u"dock"_s).toString() == bookDock &&
               DockPanel(s, searchPanel).value(u"dock"_s).toString() == searchDock &&
               DockPanel(s, searchPanel).value(u"visible"_s).toBool() && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(SearchView(App().LastState()).value(u"tab"_s).toInt(), page);
    KeepShot(u"after"_s);
}

namespace {

// The reader's links whose target starts with target.
QJsonArray ReaderLinksTo(const QJsonObject& view, const QString& target)
{
    QJsonArray out;
    for (const QJsonValue& l : view.value(u"links"_s).toArray())
        if (l.toObject().value(u"target"_s).toString().startsWith(target))
            out.append(l);
    return out;
}

}  // namespace

// In the reader's own module a reference typed before a blank becomes a
// link: a click on it moves the Bible view there, Backspace turns it back
// into text, and a link typed again is stored with the topic.
TEST_F(E2eTest, ReferenceTypedInTheReadersOwnModuleBecomesALink)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-bookdetect"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));  // a whole Bible, with John
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    EXPECT_TRUE(BookView(App().LastState()).value(u"editing"_s).toObject().value(u"detects"_s).toBool());
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint readerMiddle(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                              reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2);
    const QString john = u"qv://bible.*?id=43.3.16"_s;

    Click(readerMiddle);
    Key(u"ctrl+End"_s);
    Key(u"Return"_s);
    Type(u"See John 3:16 "_s);
    ASSERT_TRUE(App().WaitFor(u"the typed reference a link"_s, [&](const QJsonObject& s) {
        const QJsonArray links = ReaderLinksTo(BookView(s), john);
        return links.size() == 1 && links.first().toObject().value(u"text"_s).toString() == u"John 3:16"_s &&
               links.first().toObject().value(u"target"_s).toString() == john + u"|_AUTODETECT_|"_s;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"detect-typed"_s);

    // The link leads the Bible view to the verse.
    const QJsonObject before = ActiveView(App().LastState());
    ASSERT_FALSE(before.value(u"book"_s).toInt() == 43 && before.value(u"chapter"_s).toInt() == 3 &&
                 before.value(u"verse"_s).toInt() == 16);
    Click(At(ReaderLinksTo(BookView(App().LastState()), john).first().toObject()));
    ASSERT_TRUE(App().WaitFor(u"the Bible view at John 3:16"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"book"_s).toInt() == 43 && v.value(u"chapter"_s).toInt() == 3 &&
               v.value(u"verse"_s).toInt() == 16 && Text(v).contains(u"loved"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"detect-followed"_s);

    // Backspace takes the blank, then the link, not its text.
    Click(readerMiddle);
    Key(u"ctrl+End"_s);
    Key(u"BackSpace"_s);
    Key(u"BackSpace"_s);
    ASSERT_TRUE(App().WaitFor(u"the link text again"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return ReaderLinksTo(v, john).isEmpty() && v.value(u"readerText"_s).toString().endsWith(u"See John 3:16"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"detect-reverted"_s);

    // Typed again, it stays with the topic.
    Type(u" "_s);
    ASSERT_TRUE(App().WaitFor(u"the link again"_s, [&](const QJsonObject& s) {
        return ReaderLinksTo(BookView(s), john).size() == 1;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the link stored with the topic"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const QJsonArray links = ReaderLinksTo(v, john);
        return !v.value(u"editing"_s).toObject().value(u"modified"_s).toBool() && links.size() == 1 &&
               links.first().toObject().value(u"text"_s).toString() == u"John 3:16"_s &&
               v.value(u"readerText"_s).toString().contains(u"The first note."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"detect-stored"_s);
}

// ---- Clipboard monitor ----

namespace {

QJsonObject MonitorOf(const QJsonObject& state) { return state.value(u"clipMonitor"_s).toObject(); }

// Another program puts text on the clipboard (xclip keeps serving it).
bool SetClipboardText(const QString& text)
{
    QProcess p;
    p.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-i"_s});
    if (!p.waitForStarted(kWaitMs))
        return false;
    p.write(text.toUtf8());
    p.closeWriteChannel();
    return p.waitForFinished(kWaitMs) && p.exitCode() == 0;
}

// SetIniValue for a section that may be new: the file still ends with a
// line end (a last line without one reads as a save cut short).
bool SetIniValueEndingTheFile(const QString& path, const QString& section, const QString& key, const QString& value)
{
    if (!SetIniValue(path, section, key, value))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray all = f.readAll();
    return all.endsWith('\n') || f.write("\n") == 1;
}

}  // namespace

// Text with references copied by another program pops the monitor up with
// the verses, without taking the keyboard; the one-time notice comes once.
// Closed, the monitor comes back with "Parse clipboard now" (Ctrl+Shift+P).
TEST_F(E2eTest, ClipboardMonitorShowsTheVersesOfCopiedReferences)
{
    if (!HasXclip())
        GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(MonitorOf(App().LastState()).value(u"exists"_s).toBool());
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValueEndingTheFile(App().ConfigFile(), u"clipview"_s, u"hotkey.parse"_s, u"1"_s));
    // The first Bible of the library holds the Old Testament alone.
    ASSERT_TRUE(SetIniValueEndingTheFile(App().ConfigFile(), u"clipview"_s, u"text"_s, u"b:web"_s));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));

    ASSERT_TRUE(SetClipboardText(u"Please read John 3:16 and Romans 8:28 today."_s));
    ASSERT_TRUE(App().WaitFor(u"the monitor with two references"_s, [](const QJsonObject& s) {
        const QJsonObject m = MonitorOf(s);
        return m.value(u"visible"_s).toBool() && m.value(u"refs"_s).toArray().size() == 2
               && m.value(u"text"_s).toString().contains(u"God so loved"_s);
    }));
    QJsonObject m = MonitorOf(App().LastState());
    EXPECT_TRUE(m.value(u"text"_s).toString().contains(u"Romans 8:28"_s)) << m.value(u"text"_s).toString().toStdString();
    EXPECT_EQ(m.value(u"translation"_s).toString(), u"(web)"_s);
    const QRect place = TWidget{m.value(u"geometry"_s).toObject()}.rect();
    EXPECT_TRUE(kScreen.contains(place)) << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    // The notice of the first pop-up, once.
    ASSERT_TRUE(App().WaitFor(u"the one-time notice"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Clipboard monitor"_s);
    }));
    Shot(u"notice"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the notice closed"_s,
                              [](const QJsonObject& s) { return s.value(u"activeModal"_s).toObject().isEmpty(); }));
    Shot(u"monitor"_s);

    ASSERT_TRUE(App().ClickButtonOf(u"cmdClose"_s, u"frmClipboardViewer"_s));
    ASSERT_TRUE(App().WaitFor(u"the monitor closed"_s,
                              [](const QJsonObject& s) { return !MonitorOf(s).value(u"visible"_s).toBool(); }));
    ASSERT_TRUE(App().ClickWidget(u"txtVRef"_s));
    Key(u"ctrl+shift+p"_s);
    ASSERT_TRUE(App().WaitFor(u"the monitor again, parsed on request"_s, [](const QJsonObject& s) {
        const QJsonObject m = MonitorOf(s);
        return m.value(u"visible"_s).toBool() && m.value(u"refs"_s).toArray().size() == 2;
    }));
    EXPECT_TRUE(App().LastState().value(u"activeModal"_s).toObject().isEmpty()) << "the notice came twice";

    // Text without references leaves the monitor closed.
    ASSERT_TRUE(App().ClickButtonOf(u"cmdClose"_s, u"frmClipboardViewer"_s));
    ASSERT_TRUE(SetClipboardText(u"nothing to see, 42 apples"_s));
    ASSERT_TRUE(App().WaitFor(u"the monitor closed"_s,
                              [](const QJsonObject& s) { return !MonitorOf(s).value(u"visible"_s).toBool(); }));
    ASSERT_TRUE(SetClipboardText(u"Genesis 1:1-3"_s));
    ASSERT_TRUE(App().WaitFor(u"Genesis in the monitor"_s, [](const QJsonObject& s) {
        return MonitorOf(s).value(u"visible"_s).toBool() && MonitorOf(s).value(u"refs"_s).toArray().size() == 1;
    }));
    Shot(u"genesis"_s);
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
    Click(at);
    Click(at);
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

// ---- Book view formatting ----

namespace {

QJsonObject BookFormattingOf(const QJsonObject& state)
{
    return state.value(u"formatting"_s).toObject().value(u"book"_s).toObject();
}

}  // namespace

namespace {

// Clicks the module tab of the first book view whose text is text.
testing::AssertionResult ClickBookTab(TProgram& app, const QString& text)
{
    const QJsonObject view = app.LastState().value(u"bookViews"_s).toArray().first().toObject();
    for (const QJsonValue& t : view.value(u"tabs"_s).toArray()) {
        const QJsonObject tab = t.toObject();
        if (tab.value(u"text"_s).toString().remove(u'&').trimmed() != text)
            continue;
        if (!tab.contains(u"geometry"_s) || tab.value(u"inChevron"_s).toBool())
            return testing::AssertionFailure() << "the tab " << text.toStdString() << " is not on the bar";
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no tab " << text.toStdString();
}

}  // namespace

// A book view brings the book view formatting toolbar, aimed at its reader,
// with the editing commands for the modules the view lets the reader write
// in: the reader's own "My Subject-notes", made at the first start, offers
// "Click here to add a new topic/subject".
TEST_F(E2eTest, BookViewFormattingToolbarComesWithABookView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    EXPECT_FALSE(BookFormattingOf(App().LastState()).value(u"shown"_s).toBool()) << "no book view yet";
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with the toolbar aimed at it"_s, [](const QJsonObject& s) {
        const QJsonObject v = s.value(u"bookViews"_s).toArray().first().toObject();
        const QJsonObject b = BookFormattingOf(s);
        return v.value(u"tabs"_s).toArray().size() >= 4 && b.value(u"shown"_s).toBool() && b.value(u"target"_s).toBool()
               && b.value(u"boldEnabled"_s).toBool();
    }));
    const QJsonObject view = App().LastState().value(u"bookViews"_s).toArray().first().toObject();
    QString notes;
    for (const QJsonValue& t : view.value(u"tabs"_s).toArray())
        if (t.toObject().value(u"text"_s).toString().remove(u'&').trimmed() == u"My Subject-notes"_s)
            notes = t.toObject().value(u"module"_s).toString();
    ASSERT_FALSE(notes.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the reader's own notes, with the editing commands"_s, [&](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return s.value(u"bookViews"_s).toArray().first().toObject().value(u"module"_s).toString() == notes
               && b.value(u"text"_s).toString().contains(u"add a new topic"_s) && b.value(u"editing"_s).toBool();
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    TWidget size;
    ASSERT_TRUE(App().WaitForWidget(u"cmbFontsSize"_s, size));
    Shot(u"toolbar"_s);
}

// A module that came while the program was closed: the next start asks
// whether the new module may go to a book view, and on Yes a book view
// takes it as a tab (one is made when none is open), shaded while the
// reader is told which.
TEST_F(E2eTest, AModuleNewAtStartIsOfferedABookView)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-newmodule"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().Close());

    // A second dictionary, while the program is closed.
    const QString entries = folder + u"/extra.txt"_s;
    QFile f(entries);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("$$$Grace\n<p>Favour not earned.</p>\n");
    f.close();
    QProcess tool;
    tool.start(QStringLiteral(QV_MAKE_MODULE), {u"dictionary"_s, folder + u"/Books/extra.dct.qvm"_s, entries,
                                                u"id=extra"_s, u"title=Extra words"_s, u"abbrev=Extra"_s});
    ASSERT_TRUE(tool.waitForFinished(60000) && tool.exitCode() == 0) << tool.readAll().toStdString();

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the question about the new module"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Extra words"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"question"_s);
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
    ASSERT_TRUE(App().WaitFor(u"the reader told which view took it"_s, [](const QJsonObject& s) {
        const QString told = s.value(u"main"_s).toObject().value(u"lastNewModuleText"_s).toString();
        return told.contains(u"Extra"_s) &&
               s.value(u"activeModal"_s).toObject().value(u"text"_s).toString() == told;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"taken"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the new module's tab in the book view"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        bool mine = false, extra = false;
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray()) {
            mine = mine || t.toObject().value(u"module"_s).toString() == u"mine"_s;
            extra = extra || t.toObject().value(u"module"_s).toString() == u"extra"_s;
        }
        return mine && extra && BookViewPartsShown(v) && s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"tab"_s);

    // The new dictionary is indexed in the background at this start; when
    // that is done no busy text stays in the status bar.
    ASSERT_TRUE(App().WaitFor(u"the indexing notices gone"_s, [&](const QJsonObject& s) {
        const QString main = s.value(u"main"_s).toObject().value(u"statusMain"_s).toString();
        return !main.contains(u"index"_s) && !App().FindWidget(u"miniProg"_s).valid();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"indexed"_s);
}

// A reader opens the module-set editor from a book view's options menu,
// makes a set of the books only and saves it; the view's tabs become the
// books. Another set from the options menu brings the other kinds back,
// and picking the saved set there shows the books only again.
TEST_F(E2eTest, ModuleSetEditorSavesASetTheTabsFollow)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    // Books and at least one other kind among the tabs.
    const auto kinds = [](const QJsonObject& view) {
        QSet<int> out;
        for (const QJsonValue& t : view.value(u"tabs"_s).toArray())
            if (t.toObject().contains(u"kind"_s))
                out.insert(t.toObject().value(u"kind"_s).toInt());
        return out;
    };
    const int book = 0;  // the kind number of books
    ASSERT_TRUE(App().WaitFor(u"a book view with tabs of several kinds"_s, [&](const QJsonObject& s) {
        const QSet<int> k = kinds(BookView(s));
        return k.contains(book) && k.size() >= 2;
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdOptions"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Define module sets..."_s));
    TWidget dlg;
    ASSERT_TRUE(App().WaitForWidget(u"frmCustomizeBookTabs"_s, dlg));
    KeepShot(u"module-set-editor"_s);
    // The view's own layout opens the custom page; the kinds are on the first.
    ASSERT_TRUE(App().ClickTab(u"pages/qt_tabwidget_tabbar"_s, 0));
    ASSERT_TRUE(App().ClickWidget(u"optChooseDirectly"_s));
    for (const QString& box : {u"chkDcts"_s, u"chkCmts"_s, u"chkMaps"_s, u"chkPlans"_s, u"chkBKs"_s}) {
        const bool want = box == u"chkBKs"_s;
        TWidget w;
        ASSERT_TRUE(App().WaitForWidget(box, w));
        if (w.info.value(u"checked"_s).toBool() != want) {
            ASSERT_TRUE(App().ClickWidget(box));
        }
        ASSERT_TRUE(App().WaitFor(box + u" set"_s, [&](const QJsonObject&) {
            return NamedWidget(App().Widgets(), box).info.value(u"checked"_s).toBool() == want;
        }));
    }
    TWidget save = App().FindWidget(u"chkSaveComb"_s);
    ASSERT_TRUE(save.valid());
    if (!save.info.value(u"checked"_s).toBool()) {
        ASSERT_TRUE(App().ClickWidget(u"chkSaveComb"_s));
    }
    ASSERT_TRUE(App().ClickWidget(u"txtSaveComb"_s));
    Key(u"ctrl+a"_s);
    Type(u"Only books"_s);
    ASSERT_TRUE(App().WaitFor(u"the set named and only books ticked"_s, [&](const QJsonObject&) {
        const QJsonArray ws = App().Widgets();
        const TWidget name = NamedWidget(ws, u"txtSaveComb"_s);
        const TWidget books = NamedWidget(ws, u"chkBKs"_s);
        bool others = false;
        for (const QString& box : {u"chkDcts"_s, u"chkCmts"_s, u"chkMaps"_s, u"chkPlans"_s})
            others = others || NamedWidget(ws, box).info.value(u"checked"_s).toBool();
        return name.info.value(u"text"_s).toString() == u"Only books"_s &&
               books.info.value(u"checked"_s).toBool() && !others;
    }));
    KeepShot(u"module-set-books-only"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmCustomizeBookTabs"_s));
    ASSERT_TRUE(App().WaitFor(u"the tabs are the books of the saved set"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"moduleSet"_s).toString() == u"Only books"_s && kinds(v) == QSet<int>{book};
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-set-applied"_s);

    // Another set, then the saved one from the options menu.
    // The first click on the options button after the modal dialog has
    // closed may open nothing; the menu is waited for and asked again once.
    ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdOptions"_s));
    if (!App().WaitFor(u"the options menu"_s, [&](const QJsonObject&) { return OpenMenu(App()).valid(); }, 2000)) {
        ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdOptions"_s));
    }
    ASSERT_TRUE(App().ClickMenuEntry(u"All modules"_s));
    ASSERT_TRUE(App().WaitFor(u"all kinds again"_s, [&](const QJsonObject& s) {
        return kinds(BookView(s)).size() >= 2;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdOptions"_s));
    ASSERT_TRUE(App().WaitFor(u"the options menu with the saved set"_s, [&](const QJsonObject&) {
        const TWidget menu = OpenMenu(App());
        for (const QJsonValue& a : menu.info.value(u"actions"_s).toArray())
            if (a.toObject().value(u"text"_s).toString() == u"Only books"_s)
                return true;
        return false;
    }));
    KeepShot(u"module-set-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Only books"_s));
    ASSERT_TRUE(App().WaitFor(u"the saved set picked from the menu"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"moduleSet"_s).toString() == u"Only books"_s && kinds(v) == QSet<int>{book};
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-set-picked"_s);
}

// ---- Paste into the reader's own module ----

namespace {

// Another program puts RTF on the clipboard (xclip keeps serving it).
bool SetClipboardRtf(const QByteArray& rtf)
{
    QProcess p;
    p.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, u"text/rtf"_s, u"-i"_s});
    if (!p.waitForStarted(kWaitMs))
        return false;
    p.write(rtf);
    p.closeWriteChannel();
    return p.waitForFinished(kWaitMs) && p.exitCode() == 0;
}

}  // namespace

// RTF from another Bible program, its reference underlined and written
// with an underscore, pasted with Shift held (Shift+Insert) into a topic of
// the reader's own dictionary: the reference becomes a verse link, which
// stays with the topic.
TEST_F(E2eTest, PastedRtfReferenceBecomesALinkInTheReadersOwnModule)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-bookpaste"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint readerMiddle(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                              reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2);
    const QString john = u"qv://bible.*?id=43.3.16"_s;
    ASSERT_TRUE(SetClipboardRtf("{\\rtf1\\ansi Pasted: see {\\ul Jn_3:16} for this.\\par}"));

    Click(readerMiddle);
    Key(u"ctrl+End"_s);
    Key(u"Return"_s);
    Key(u"shift+Insert"_s);
    ASSERT_TRUE(App().WaitFor(u"the pasted reference a link"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const QJsonArray links = ReaderLinksTo(v, john);
        return links.size() == 1 && links.first().toObject().value(u"text"_s).toString() == u"Jn 3:16"_s &&
               v.value(u"readerText"_s).toString().contains(u"Pasted: see Jn 3:16 for this."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"paste-rtf-link"_s);

    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the pasted link stored with the topic"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return ReaderLinksTo(v, john).size() == 1 && v.value(u"readerText"_s).toString().contains(u"The first note."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"paste-rtf-stored"_s);
}

// ---- The Bible search view: the on-screen keyboard and a change of
// language ----

namespace {

// Opens a search view at the place of the dock menu named place ("Right
// column", "Middle area", ...) over the Bible shown; its name.
QString OpenSearchViewAt(TProgram& app, const QString& place)
{
    if (!app.ClickMenuItem(u"mnuView"_s, u"actNewSearchView"_s))
        return {};
    TWidget menu;
    if (!app.WaitForWidget(u"rc_wctx_dockto"_s, menu))
        return {};
    for (const QJsonValue& v : app.Widgets())
        if (v.toObject().value(u"text"_s).toString() == place) {
            const TWidget label{v.toObject()};
            Click(QPoint(label.rect().left() + 24, label.rect().bottom() + 24));
            break;
        }
    if (!app.WaitFor(u"a search view"_s, [](const QJsonObject& s) { return !SearchView(s).isEmpty(); }))
        return {};
    return SearchView(app.LastState()).value(u"name"_s).toString();
}

}  // namespace

// A reader opens the on-screen keyboard of the search view from its More
// menu: it lies under the query box with the Bible's letters, a click on
// the first key types that letter into the query and Close closes it. Then
// the reader switches to a language whose captions are much longer: the
// range link stands after its longer label, the number field after its
// longer label, and the range box and the keyboard button read the new
// names.
TEST_F(E2eTest, SearchViewKeyboardTypesALetterAndALanguageChangeKeepsTheLayout)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/web.ont"_s, folder + u"/Bibles/web.ont"_s));
    QFile english(QStringLiteral(QV_SOURCE_DIR) + u"/core/resources/english.lng"_s);
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QByteArray englishText = english.readAll();
    const QString longLabel = u"Standardbereich des Operators NEARv in Versen, wenn die Anfrage keinen nennt"_s;
    QByteArray german = GermanLanguageFile(englishText);
    german.replace("rc_search_quick=Search the Bible (F3)", "rc_search_quick=Die Bibel durchsuchen (F3)");
    german += "\n[TfmBibleSearch]\n"
              "lblRange.Caption=&Bereiche, in denen gesucht wird:\n"
              "lnkRange.Caption=(eigenen Suchbereich &festlegen)\n"
              "lblNearRange.Caption=" + longLabel.toUtf8() + "\n"
              "cmdVirtualKeyboard.Caption=Bildschirmtastatur...\n"
              "RangeItems.Caption=Ganze Bibel,Altes Testament\n";
    for (const auto& [name, text] : {std::pair{u"english.lng"_s, englishText}, std::pair{u"Deutsch.lng"_s, german}}) {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size()) << name.toStdString();
    }
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    // In the middle area, where the view has room for longer captions.
    const QString view = OpenSearchViewAt(App(), u"Middle area"_s);
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();

    // The keyboard from the More menu, under the query box.
    ASSERT_TRUE(App().ClickWidget(u"cmdMore"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Virtual keyboard..."_s));
    TWidget keys;
    ASSERT_TRUE(App().WaitForWidget(u"frmVirtualKeyboard/rv"_s, keys)) << Describe(App().LastState()).toStdString();
    const TWidget box = App().FindWidget(u"rvInput"_s, view);
    ASSERT_TRUE(box.valid());
    EXPECT_GE(keys.rect().top(), box.rect().bottom());
    EXPECT_LE(std::abs(keys.rect().left() - box.rect().left()), 2);
    KeepShot(u"search-keyboard"_s);
    // The first key sits at the top left of the keys.
    Click(keys.rect().topLeft() + QPoint(8, 12));
    ASSERT_TRUE(App().WaitFor(u"a letter in the query"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"query"_s).toString().size() == 1;
    })) << Describe(App().LastState()).toStdString();
    const QString letter = SearchView(App().LastState()).value(u"query"_s).toString();
    EXPECT_TRUE(letter[0].isLetterOrNumber() || letter[0].isPunct()) << letter.toStdString();
    // Close: the last line of the keys, at its right.
    Click(QPoint(keys.rect().right() - 18, keys.rect().bottom() - 20));
    ASSERT_TRUE(App().WaitFor(u"the keyboard closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmVirtualKeyboard/rv"_s).valid();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(SearchView(App().LastState()).value(u"query"_s).toString(), letter);

    // English first: the widths the captions have now.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 2, view));
    TWidget nearLabel;
    ASSERT_TRUE(App().WaitForWidget(u"lblNearRange"_s, nearLabel));
    const int englishWidth = nearLabel.rect().width();

    // Now German, with the query emptied.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 1, view));
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Key(u"BackSpace"_s);
    ASSERT_TRUE(App().ClickMenuItem(u"mnuView"_s, u"mnuLanguages"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Deutsch (DE)"_s));
    ASSERT_TRUE(App().WaitFor(u"the view in German"_s, [&](const QJsonObject&) {
        const TWidget link = App().FindWidget(u"lnkRange"_s, view);
        return link.valid() && link.info.value(u"text"_s).toString().contains(u"Suchbereich"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"search-german-detailed"_s);
    const TWidget label = App().FindWidget(u"lblRange"_s, view), link = App().FindWidget(u"lnkRange"_s, view);
    EXPECT_GE(link.rect().left(), label.rect().right() + 10) << label.rect().right() << " " << link.rect().left();
    EXPECT_EQ(label.rect().center().y() / 8, link.rect().center().y() / 8);  // on one line
    EXPECT_TRUE(link.info.value(u"text"_s).toString().startsWith(u"<a "_s));
    const TWidget range = App().FindWidget(u"cmbRange"_s, view);
    EXPECT_EQ(range.info.value(u"text"_s).toString(), u"Ganze Bibel"_s);
    // The operator toolbar's keyboard button (a tool button shows no "...").
    bool keyboardButton = false;
    for (const QJsonValue& v : App().Widgets())
        keyboardButton = keyboardButton || (v.toObject().value(u"path"_s).toString().contains(view)
                                            && v.toObject().value(u"text"_s).toString().startsWith(u"Bildschirmtastatur"_s));
    EXPECT_TRUE(keyboardButton);
    EXPECT_TRUE(SearchView(App().LastState()).value(u"query"_s).toString().isEmpty());

    // The long label is read whole and its field follows it.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 2, view));
    ASSERT_TRUE(App().WaitForWidget(u"lblNearRange"_s, nearLabel));
    ASSERT_TRUE(App().WaitFor(u"the long label laid out"_s, [&](const QJsonObject&) {
        nearLabel = App().FindWidget(u"lblNearRange"_s, view);
        return nearLabel.info.value(u"text"_s).toString() == longLabel && nearLabel.rect().width() > englishWidth;
    })) << nearLabel.rect().width() << " " << englishWidth;
    const TWidget field = App().FindWidget(u"txtNearRange"_s, view);
    ASSERT_TRUE(field.valid());
    EXPECT_GE(field.rect().left(), nearLabel.rect().right());
    EXPECT_EQ(nearLabel.rect().center().y() / 8, field.rect().center().y() / 8);
    KeepShot(u"search-german-options"_s);
}

// Exporting from a book view: the topic picked in Nave's tree is exported
// to DOCX through the tree's menu, the export dialog and its save dialog;
// the file is a zip package holding the document, which an office suite
// (when installed) reads with the topic's subject as a heading.
TEST_F(E2eTest, BookViewExportsATopicToDocxFromTheMenu)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"module"_s).toString().isEmpty() && BookViewPartsShown(v) &&
               !BookTabOf(v, u"Nave"_s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject tab = BookTabOf(BookView(App().LastState()), u"Nave"_s);
    if (tab.value(u"inChevron"_s).toBool() || !tab.contains(u"geometry"_s)) {
        Click(App().FindWidget(u"chevron"_s).center());
        ASSERT_TRUE(App().ClickMenuEntry(tab.value(u"text"_s).toString()));
    } else {
        const QJsonObject g = tab.value(u"geometry"_s).toObject();
        Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                     g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2));
    }
    ASSERT_TRUE(App().WaitFor(u"Nave shown with its topics"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"Nave"_s && v.value(u"rows"_s).toArray().size() >= 3;
    })) << Describe(App().LastState()).toStdString();

    // The tree's menu on the second topic: it is picked, and exported.
    const QJsonObject row = BookView(App().LastState()).value(u"rows"_s).toArray().at(1).toObject();
    const int tid = row.value(u"tid"_s).toInt();
    Click(At(row), 3);
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupCtxTopicsTree"_s, menu)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the topic picked"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == tid;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"export-tree-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Export topics..."_s));
    TWidget dlg;
    ASSERT_TRUE(App().WaitForWidget(u"FrmExportTopics"_s, dlg)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"optSelected"_s, u"FrmExportTopics"_s));
    ASSERT_TRUE(App().WaitFor(u"the selected topic chosen"_s, [&](const QJsonObject&) {
        const TWidget opt = App().FindWidget(u"optSelected"_s, u"FrmExportTopics"_s);
        return opt.info.value(u"checked"_s).toBool() && opt.info.value(u"text"_s).toString().endsWith(u" (1)"_s);
    })) << QJsonDocument(App().FindWidget(u"optSelected"_s).info).toJson(QJsonDocument::Compact).toStdString();
    KeepShot(u"export-dialog"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdExport"_s, u"FrmExportTopics"_s));
    TWidget name;
    ASSERT_TRUE(App().WaitForWidget(u"fileNameEdit"_s, name)) << Describe(App().LastState()).toStdString();
    const QString file = QDir(App().Home()).filePath(u"exported-topic.docx"_s);
    Click(name.center());
    Key(u"ctrl+a"_s);
    Type(file);
    ASSERT_TRUE(App().WaitFor(u"the file name typed"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"fileNameEdit"_s).info.value(u"text"_s).toString() == file;
    }));
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the package written and the dialog ready again"_s, [&](const QJsonObject&) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArray("PK\x03\x04", 4) &&
               App().FindWidget(u"cmdExport"_s, u"FrmExportTopics"_s).info.value(u"enabled"_s).toBool();
    })) << App().OutputTail().toStdString();
    KeepShot(u"export-done"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray zip = f.readAll();
    for (const char* part : {"[Content_Types].xml", "word/document.xml", "word/styles.xml"})
        EXPECT_TRUE(zip.contains(part)) << part;

    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (!soffice.isEmpty()) {
        QTemporaryDir dir;
        QProcess office;
        office.start(soffice, {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s,
                               u"--convert-to"_s, u"txt:Text (encoded):UTF8"_s, u"--outdir"_s, dir.path(), file});
        ASSERT_TRUE(office.waitForFinished(180000));
        QFile txt(dir.filePath(u"exported-topic.txt"_s));
        ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(txt.readAll()).remove(QChar(0xFEFF)).remove(u'\r').split(u'\n');
        EXPECT_EQ(lines.value(0).trimmed(), row.value(u"text"_s).toString().trimmed()) << lines.join(u"|"_s).toStdString();
        EXPECT_GT(lines.size(), 1);
    }

    ASSERT_TRUE(App().ClickWidget(u"cmdClose"_s, u"FrmExportTopics"_s));
    ASSERT_TRUE(App().WaitFor(u"the export dialog closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"FrmExportTopics"_s).valid();
    }));
}

namespace {

// A program folder with the reader's notes "mine" (the topic "First" full
// of the word "Grace") and a glossary "gloss" that holds "Grace".
QString MakeFolderWithNotesAndAGlossary(const QString& folder)
{
    if (QString why = MakeProgramFolder(folder); !why.isEmpty())
        return why;
    if (QProcess::execute(u"cp"_s, {u"-r"_s, ProgramFolder() + u"/Bibles"_s, folder + u"/Bibles"_s}) != 0)
        return u"cannot copy the Bibles"_s;
    QDir().mkpath(folder + u"/Books"_s);
    const auto make = [&](const QString& name, const QByteArray& text, const QStringList& config) -> QString {
        const QString entries = folder + u"/"_s + name + u".txt"_s;
        QFile f(entries);
        if (!f.open(QIODevice::WriteOnly))
            return u"cannot write "_s + entries;
        f.write(text);
        f.close();
        QProcess tool;
        tool.start(QStringLiteral(QV_MAKE_MODULE),
                   QStringList{u"dictionary"_s, folder + u"/Books/"_s + name + u".dct.qvm"_s, entries} + config);
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return u"qv_make_module failed: "_s + QString::fromLocal8Bit(tool.readAll());
        return {};
    };
    // Every point of the first lines lies on (or next to) the word.
    const QByteArray grace = QByteArray("Grace ").repeated(60);
    if (QString why = make(u"mine"_s, "$$$First\n<p>" + grace + "</p>\n$$$Second\n<p>The second note.</p>\n",
                           {u"id=mine"_s, u"user=1"_s, u"title=My notes"_s, u"abbrev=Mine"_s});
        !why.isEmpty())
        return why;
    return make(u"gloss"_s, "$$$Grace\n<p>Favour given freely.</p>\n$$$Peace\n<p>Rest.</p>\n",
                {u"id=gloss"_s, u"title=Glossary"_s, u"abbrev=Gloss"_s});
}

}  // namespace

// A reader right-clicks a word in a book view's reader: the Lookup menu
// lists the glossary that holds the word, and choosing it shows the word's
// entry in the view.
TEST_F(E2eTest, RightClickedWordIsLookedUpInADictionary)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-lookup"_s;
    const QString why = MakeFolderWithNotesAndAGlossary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with both dictionaries"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return BookViewPartsShown(v) && !BookTabOf(v, u"mine"_s).isEmpty() && !BookTabOf(v, u"gloss"_s).isEmpty() &&
               !v.value(u"module"_s).toString().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    if (BookView(App().LastState()).value(u"module"_s).toString() != u"mine"_s) {
        ASSERT_TRUE(ClickBookTab(
            App(), BookTabOf(BookView(App().LastState()), u"mine"_s).value(u"text"_s).toString().remove(u'&').trimmed()));
    }
    ASSERT_TRUE(App().WaitFor(u"my notes with their topics"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"mine"_s && v.value(u"rows"_s).toArray().size() >= 2;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the word in the reader"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Grace Grace"_s);
    })) << Describe(App().LastState()).toStdString();

    // The first line of the reader: a word "Grace" under the pointer.
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint onWord(reader.value(u"x"_s).toInt() + 40, reader.value(u"y"_s).toInt() + 14);
    Click(onWord, 3);
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupReader"_s, menu)) << Describe(App().LastState()).toStdString();
    KeepShot(u"lookup-reader-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Lookup \"Grace\" in"_s))
        << QJsonDocument(menu.info).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the glossary listed"_s, [&](const QJsonObject&) {
        for (const QJsonValue& v : App().Widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class"_s).toString() != u"QMenu"_s)
                continue;
            for (const QJsonValue& a : w.value(u"actions"_s).toArray())
                if (a.toObject().value(u"text"_s).toString() == u"Gloss (Grace)"_s)
                    return true;
        }
        return false;
    }));
    KeepShot(u"lookup-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Gloss (Grace)"_s));
    ASSERT_TRUE(App().WaitFor(u"the glossary's entry for the word"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == u"gloss"_s && v.value(u"subject"_s).toString() == u"Grace"_s &&
               v.value(u"readerText"_s).toString().contains(u"Favour given freely"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"lookup-shown"_s);
}

// ---- The Layout menu ----

namespace {

int BookViewCount(const QJsonObject& state) { return int(state.value(u"bookViews"_s).toArray().size()); }

// Opens the Layout menu's submenu or item named entry from the menu bar,
// then, for a submenu, clicks its item named item.
testing::AssertionResult ClickLayoutMenu(TProgram& app, const QString& entry, const QString& item = {})
{
    if (testing::AssertionResult r = app.ClickMenuItem(u"cmdLayout"_s, entry); !r || item.isEmpty())
        return r;
    TWidget found;
    const bool open = app.WaitFor(u"the item "_s + item + u" in "_s + entry, [&](const QJsonObject&) {
        for (const QJsonValue& v : app.Widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != entry)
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
        return testing::AssertionFailure() << "no item " << item.toStdString() << " in " << entry.toStdString();
    Click(found.center());
    return testing::AssertionSuccess();
}

// Answers the open file dialog with a path typed into its name box.
testing::AssertionResult AnswerFileDialog(TProgram& app, const QString& path)
{
    TWidget name;
    if (testing::AssertionResult r = app.WaitForWidget(u"fileNameEdit"_s, name); !r)
        return r;
    Click(name.center());
    Key(u"ctrl+a"_s);
    Type(path);
    Key(u"Return"_s);
    return app.WaitFor(u"the file dialog closed"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty();
    });
}

}  // namespace

// A reader saves the window as a layout (the proposed "User layout 1"),
// adds a book view and saves that as "User layout 2", exports it to
// "my.lyt.lyt" (written as "my.lyt"), switches back to the first layout
// (the book view goes) and imports the file as "Home", which brings the
// book view back and joins the menu.
TEST_F(E2eTest, LayoutsAreSavedSwitchedExportedAndImported)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_EQ(BookViewCount(App().LastState()), 0);
    ASSERT_TRUE(ClickLayoutMenu(App(), u"cmdSaveCurrentLayout"_s, u"actLtSaveAs"_s));

    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view"_s, [](const QJsonObject& s) { return BookViewCount(s) == 1; }));
    ASSERT_TRUE(ClickLayoutMenu(App(), u"cmdSaveCurrentLayout"_s, u"actLtSaveAs"_s));

    // The menu lists both, the second as the last used one.
    ASSERT_TRUE(App().ClickMenuItem(u"cmdLayout"_s, u"cmdSaveCurrentLayout"_s));
    ASSERT_TRUE(App().WaitFor(u"both layouts to replace"_s, [&](const QJsonObject&) {
        QStringList items;
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"name"_s).toString() == u"cmdSaveCurrentLayout"_s)
                for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                    items << a.toObject().value(u"text"_s).toString();
        return items.contains(u"'User layout 1'"_s) && items.contains(u"'User layout 2'"_s) &&
               items.contains(u"as: 'User layout 3'"_s);
    }));
    KeepShot(u"save-menu"_s);
    Key(u"Escape"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));

    const QString exported = App().Home() + u"/my.lyt"_s;
    ASSERT_TRUE(ClickLayoutMenu(App(), u"actLtExport"_s));
    ASSERT_TRUE(AnswerFileDialog(App(), App().Home() + u"/my.lyt.lyt"_s));
    ASSERT_TRUE(App().WaitFor(u"my.lyt written"_s, [&](const QJsonObject&) { return QFile::exists(exported); }));
    EXPECT_FALSE(QFile::exists(App().Home() + u"/my.lyt.lyt"_s));
    ASSERT_TRUE(QFile::copy(exported, App().Home() + u"/Home.lyt"_s));

    ASSERT_TRUE(ClickLayoutMenu(App(), u"__layout__1"_s));
    ASSERT_TRUE(App().WaitFor(u"the first layout: no book view"_s, [](const QJsonObject& s) {
        return BookViewCount(s) == 0 && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(ClickLayoutMenu(App(), u"actLtImport"_s));
    ASSERT_TRUE(AnswerFileDialog(App(), App().Home() + u"/Home.lyt"_s));
    ASSERT_TRUE(App().WaitFor(u"the imported layout with its book view"_s, [](const QJsonObject& s) {
        return BookViewCount(s) == 1 && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();

    // The Layout menu lists the imported layout by its file's name.
    TWidget entry;
    for (const QJsonValue& v : App().Widgets())
        if (v.toObject().value(u"class"_s).toString() == u"QMenuBar"_s)
            for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                if (a.toObject().value(u"name"_s).toString() == u"cmdLayout"_s)
                    entry = TWidget{a.toObject()};
    ASSERT_TRUE(entry.valid());
    Click(entry.center());
    ASSERT_TRUE(App().WaitFor(u"the Layout menu with three layouts"_s, [&](const QJsonObject&) {
        QStringList items;
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"name"_s).toString() == u"cmdLayout"_s &&
                v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
                for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                    items << a.toObject().value(u"text"_s).toString();
        return items.contains(u"Home"_s) && items.contains(u"User layout 1"_s) && items.contains(u"User layout 2"_s);
    }));
    KeepShot(u"layout-menu"_s);
    Key(u"Escape"_s);
}

// A reader widens a book view's left margin in the margins dialog (from the
// view's options menu) with the mouse wheel, the reader's text moving at
// once, and keeps it with OK;
// after a restart the view opens with that margin, as the dialog shows.
TEST_F(E2eTest, BookMarginsDialogChangeKeptAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view showing a topic"_s, [](const QJsonObject& s) {
        return BookViewPartsShown(BookView(s)) && !BookView(s).value(u"module"_s).toString().isEmpty();
    })) << Describe(App().LastState()).toStdString();

    // The dialog from the view's options menu; the left margin as it opens.
    const auto openDialog = [&](int& left) -> testing::AssertionResult {
        if (testing::AssertionResult a = App().ClickWidget(u"tlbxModules/cmdOptions"_s); !a)
            return a;
        if (!App().WaitFor(u"the options menu"_s, [&](const QJsonObject&) { return OpenMenu(App()).valid(); }))
            return testing::AssertionFailure() << "no options menu";
        if (testing::AssertionResult a = App().ClickMenuEntry(u"Reader's margins..."_s); !a)
            return a;
        TWidget spin;
        if (testing::AssertionResult a = App().WaitForWidget(u"spnLeft/qt_spinbox_lineedit"_s, spin); !a)
            return a;
        bool ok = false;
        left = spin.info.value(u"text"_s).toString().toInt(&ok);
        return ok ? testing::AssertionSuccess() : testing::AssertionFailure() << "no number in the left margin";
    };
    int before = -1;
    ASSERT_TRUE(openDialog(before)) << Describe(App().LastState()).toStdString();
    KeepShot(u"margins-dialog"_s);

    // Three notches of the wheel over the left margin's box.
    const TWidget spin = App().FindWidget(u"spnLeft/qt_spinbox_lineedit"_s);
    ASSERT_TRUE(spin.valid());
    for (int i = 0; i < 3; ++i)
        Click(spin.center(), 4);
    ASSERT_TRUE(App().WaitFor(u"the left margin three more"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"spnLeft/qt_spinbox_lineedit"_s).info.value(u"text"_s).toString() ==
               QString::number(before + 3);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"margins-wider"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmBookMargins"_s));
    ASSERT_TRUE(App().WaitFor(u"the margins dialog closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmBookMargins"_s).valid();
    }));

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the book view again"_s, [](const QJsonObject& s) {
        return BookViewPartsShown(BookView(s));
    })) << Describe(App().LastState()).toStdString();
    int after = -1;
    ASSERT_TRUE(openDialog(after)) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(after, before + 3);
    KeepShot(u"margins-after-restart"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s, u"frmBookMargins"_s));
}

// A reader right-clicks a module tab of a book view: the module menu names
// the module and offers its commands; "Properties..." opens the module's
// properties, Cancel closes them; a new abbreviation typed into the menu
// becomes the tab's caption.
TEST_F(E2eTest, ModuleTabMenuOpensThePropertiesAndRenamesTheTab)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    // A module tab on the bar, not in a folder.
    QJsonObject tab;
    ASSERT_TRUE(App().WaitFor(u"a book view with a module tab in sight"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        if (!BookViewPartsShown(v))
            return false;
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray()) {
            const QJsonObject o = t.toObject();
            if (o.contains(u"module"_s) && o.contains(u"geometry"_s) && !o.value(u"folder"_s).toBool()) {
                tab = o;
                return true;
            }
        }
        return false;
    })) << Describe(App().LastState()).toStdString();
    const QString module = tab.value(u"module"_s).toString();
    const QJsonObject g = tab.value(u"geometry"_s).toObject();
    const QPoint at(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                    g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2);
    const auto menuOpen = [](const QJsonObject& s) {
        const QJsonArray items = s.value(u"activePopup"_s).toObject().value(u"items"_s).toArray();
        return items.contains(u"Properties..."_s) && items.contains(u"Delete module..."_s);
    };
    Click(at, 3);
    ASSERT_TRUE(App().WaitFor(u"the module menu"_s, menuOpen)) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-menu"_s);

    ASSERT_TRUE(App().ClickMenuEntry(u"Properties..."_s));
    ASSERT_TRUE(App().WaitFor(u"the module's properties"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == u"frmModuleProperties"_s;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-properties"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s, u"frmModuleProperties"_s));
    ASSERT_TRUE(App().WaitFor(u"the properties closed"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();

    // The abbreviation, typed into the menu.
    Click(at, 3);
    ASSERT_TRUE(App().WaitFor(u"the module menu again"_s, menuOpen)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"edtBookAbbrev"_s));
    Key(u"ctrl+a"_s);
    Type(u"Qz9"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the tab with the new abbreviation"_s, [&](const QJsonObject& s) {
        if (!s.value(u"activePopup"_s).toObject().isEmpty())
            return false;
        for (const QJsonValue& t : BookView(s).value(u"tabs"_s).toArray())
            if (t.toObject().value(u"module"_s).toString() == module)
                return t.toObject().value(u"text"_s).toString() == u"Qz9  "_s;
        return false;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"module-renamed"_s);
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

namespace {

// The pixels of rect on the screen that are the highlight colour (yellow).
int YellowPixels(const QRect& rect)
{
    const QImage screen = GrabScreen();
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom() && y < screen.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            n += c.red() > 230 && c.green() > 230 && c.blue() < 40;
        }
    return n;
}

QRect BookReaderRect(const QJsonObject& state)
{
    const QJsonObject r = BookView(state).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    return QRect(r.value(u"x"_s).toInt(), r.value(u"y"_s).toInt(), r.value(u"w"_s).toInt(), r.value(u"h"_s).toInt());
}

}  // namespace

// A reader formats a topic of their own: in "My Subject-notes", made at the
// first start, "Click here to add a new topic/subject" asks for a subject;
// the reader types in the new topic, selects a word and makes it bold,
// highlighted and larger from the book view formatting toolbar. Another
// topic stores it, and back on the topic the word is formatted still.
TEST_F(E2eTest, UserTopicFormattedFromTheToolbarIsStored)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with the reader's notes"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"tabs"_s).toArray().size() >= 4 && BookFormattingOf(s).value(u"target"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the page that offers a new topic"_s, [](const QJsonObject& s) {
        for (const QJsonValue& l : BookView(s).value(u"links"_s).toArray())
            if (l.toObject().value(u"text"_s).toString().contains(u"add a new topic"_s))
                return BookFormattingOf(s).value(u"editing"_s).toBool();
        return false;
    })) << Describe(App().LastState()).toStdString();
    QJsonObject link;
    for (const QJsonValue& l : BookView(App().LastState()).value(u"links"_s).toArray())
        if (l.toObject().value(u"text"_s).toString().contains(u"add a new topic"_s))
            link = l.toObject();
    Click(At(link));
    TWidget subject;
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject)) << Describe(App().LastState()).toStdString();
    Type(u"Blessings"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the new topic, empty and editable"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"subject"_s).toString() == u"Blessings"_s &&
               !v.value(u"editing"_s).toObject().value(u"readOnly"_s).toBool() &&
               BookFormattingOf(s).value(u"target"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // Typing, then the last word selected.
    const QRect reader = BookReaderRect(App().LastState());
    Click(QPoint(reader.x() + reader.width() / 2, reader.y() + 20));
    Key(u"ctrl+a"_s);  // over the placeholder text
    Type(u"Grace and peace"_s);
    Key(u"ctrl+shift+Left"_s);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().trimmed() == u"Grace and peace"_s;
    })) << Describe(App().LastState()).toStdString();
    const int yellowBefore = YellowPixels(reader);

    // Bold, the highlight colour and size 20, all from the toolbar.
    ASSERT_TRUE(App().ClickButtonOf(u"rvActionFontBold2"_s));
    ASSERT_TRUE(App().WaitFor(u"the word bold"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"editing"_s).toObject().value(u"bold"_s).toArray().contains(u"peace"_s);
    })) << Describe(App().LastState()).toStdString();
    TWidget highlight;
    ASSERT_TRUE(App().WaitForWidget(u"cmdFmtBackColorBKV"_s, highlight));
    Click(QPoint(highlight.rect().left() + 8, highlight.rect().center().y()));
    TWidget size;
    ASSERT_TRUE(App().WaitForWidget(u"cmbFontsSize"_s, size));
    Click(QPoint(size.rect().left() + 10, size.rect().center().y()));
    Key(u"ctrl+a"_s);
    Type(u"20"_s);
    Key(u"Return"_s);
    // The reader has the keys again: the caret goes behind the word, and
    // without a selection the highlight itself shows.
    Key(u"End"_s);
    ASSERT_TRUE(App().WaitFor(u"the word larger, the reader focused again"_s, [](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return b.value(u"caretSize"_s).toInt() == 20 && b.value(u"caretBold"_s).toBool() &&
               BookView(s).value(u"editing"_s).toObject().value(u"modified"_s).toBool();
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the highlight shown"_s, [&](const QJsonObject&) {
        return YellowPixels(reader) > yellowBefore + 50;
    }));
    KeepShot(u"formatted"_s);

    // Another topic, and back.
    ASSERT_TRUE(EditMenu(App(), u"New topic..."_s));
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject));
    Type(u"Covenant"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the second topic shown"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"subject"_s).toString() == u"Covenant"_s && RowTexts(v).contains(u"Blessings"_s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Blessings"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the formatting stored"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const QJsonObject e = v.value(u"editing"_s).toObject();
        return v.value(u"readerText"_s).toString().contains(u"Grace and peace"_s) && !e.value(u"modified"_s).toBool() &&
               e.value(u"bold"_s).toArray().contains(u"peace"_s);
    })) << Describe(App().LastState()).toStdString();
    Click(QPoint(reader.x() + reader.width() / 2, reader.y() + reader.height() - 10));
    Key(u"ctrl+End"_s);
    ASSERT_TRUE(App().WaitFor(u"the word's size stored"_s, [](const QJsonObject& s) {
        const QJsonObject b = BookFormattingOf(s);
        return b.value(u"caretSize"_s).toInt() == 20 && b.value(u"caretBold"_s).toBool();
    })) << QJsonDocument(BookFormattingOf(App().LastState())).toJson(QJsonDocument::Compact).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the highlight stored"_s, [&](const QJsonObject&) {
        return YellowPixels(reader) > yellowBefore + 50;
    }));
    KeepShot(u"stored"_s);
}

#include <QDate>
#include <QLocale>

// In the reader's own "My Subject-notes" (made at the first start, empty,
// offering "Click here to add a new topic/subject") a reader adds two
// topics, writes in the first, inserts a bookmark from the reader's menu
// (the window proposes "bkm1") and today's date from its snippet menu;
// after the other topic and back, the topic holds both: the date in its
// text, and the bookmark, for the window now proposes "bkm2".
TEST_F(E2eTest, BookmarkAndSnippetFromTheReadersMenuAreStoredWithTheTopic)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        return BookViewPartsShown(BookView(s)) && BookView(s).value(u"tabs"_s).toArray().size() >= 4;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    QJsonObject addLink;
    ASSERT_TRUE(App().WaitFor(u"the empty notes offering a new topic"_s, [&](const QJsonObject& s) {
        for (const QJsonValue& l : BookView(s).value(u"links"_s).toArray())
            if (l.toObject().value(u"text"_s).toString().contains(u"add a new topic"_s))
                addLink = l.toObject();
        return !addLink.isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookmark-empty-notes"_s);

    // Two topics: the first by the page's link, the second from the Edit menu.
    const auto newTopic = [&](const QString& subject) -> testing::AssertionResult {
        TWidget field;
        if (testing::AssertionResult a = App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, field); !a)
            return a;
        Type(subject);
        Key(u"Return"_s);
        return App().WaitFor(u"the topic "_s + subject, [&](const QJsonObject& s) {
            return BookView(s).value(u"subject"_s).toString() == subject && !RowOf(BookView(s), subject).isEmpty();
        });
    };
    Click(At(addLink));
    ASSERT_TRUE(newTopic(u"Alpha"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(EditMenu(App(), u"New topic..."_s));
    ASSERT_TRUE(newTopic(u"Beta"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Alpha"_s));

    // Words typed at the end of the topic; the reader's menu over them.
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint inReader(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                          reader.value(u"y"_s).toInt() + 20);
    Click(inReader);
    Key(u"ctrl+End"_s);
    Type(u"Marked words "_s);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Marked words"_s);
    })) << Describe(App().LastState()).toStdString();
    const auto readerMenu = [&](const QString& entry) -> testing::AssertionResult {
        Click(inReader, 3);
        TWidget menu;
        if (testing::AssertionResult a = App().WaitForWidget(u"popupReader"_s, menu); !a)
            return a;
        return App().ClickMenuEntry(entry);
    };
    // The bookmarks window, with the first free name proposed.
    const auto openBookmarks = [&](const QString& proposed) -> testing::AssertionResult {
        if (testing::AssertionResult a = readerMenu(u"Bookmarks..."_s); !a)
            return a;
        return App().WaitFor(u"the bookmarks window proposing "_s + proposed, [&](const QJsonObject&) {
            return App().FindWidget(u"edtName"_s, u"frmBookmarks"_s).info.value(u"text"_s).toString() == proposed;
        });
    };
    const auto closed = [&](const QJsonObject&) { return !App().FindWidget(u"frmBookmarks"_s).valid(); };
    ASSERT_TRUE(openBookmarks(u"bkm1"_s)) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookmark-window"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdInsert"_s, u"frmBookmarks"_s));
    ASSERT_TRUE(App().WaitFor(u"the bookmarks window closed"_s, closed));

    // Today's date from the snippet menu.
    const auto today = [] { return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat); };
    const QString dayBefore = today();
    ASSERT_TRUE(readerMenu(u"Insert ..."_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuEntry(u"Current_Date"_s)) << Describe(App().LastState()).toStdString();
    const auto holdsTheDate = [&](const QJsonObject& s) {
        const QString text = BookView(s).value(u"readerText"_s).toString();
        return text.contains(u"Marked words "_s + dayBefore) || text.contains(u"Marked words "_s + today());
    };
    ASSERT_TRUE(App().WaitFor(u"the date inserted"_s, holdsTheDate)) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookmark-and-snippet"_s);

    // Stored with the topic: another topic and back.
    ASSERT_TRUE(ShowTopic(App(), u"Beta"_s));
    ASSERT_TRUE(ShowTopic(App(), u"Alpha"_s));
    ASSERT_TRUE(App().WaitFor(u"the date stored"_s, holdsTheDate)) << Describe(App().LastState()).toStdString();
    // The caret away from the bookmark: the window proposes a new name.
    Click(inReader);
    Key(u"ctrl+Home"_s);
    ASSERT_TRUE(openBookmarks(u"bkm2"_s)) << Describe(App().LastState()).toStdString();
    KeepShot(u"bookmark-stored"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdClose"_s, u"frmBookmarks"_s));
    ASSERT_TRUE(App().WaitFor(u"the bookmarks window closed"_s, closed));
}

#include <QBuffer>

// A picture in a topic of the reader's own module opens in the graphics
// viewer from the picture button's menu: the viewer comes up titled with
// the module, the topic and the picture's place, and shows the picture.
TEST_F(E2eTest, PictureOfATopicOpensInTheGraphicsViewer)
{
    const QString sqlite = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (sqlite.isEmpty())
        GTEST_SKIP() << "the sqlite3 shell is needed to put a picture into the module";
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-graphics-viewer"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    // The topic "First" becomes a red map of 320 x 200 and a line of text.
    QImage map(320, 200, QImage::Format_RGB32);
    map.fill(QColor(220, 20, 20));
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(map.save(&buf, "PNG"));
    }
    const QByteArray rtf = "{\\rtf1\\ansi{\\pict\\pngblip\\picw320\\pich200 " + png.toHex() + "}\\par A red map.\\par}";
    QProcess shell;
    shell.start(sqlite, {folder + u"/Books/mine.dct.qvm"_s,
                         u"update content set data = X'%1' where topic_id = (select id from topics where subject = 'First');"_s
                             .arg(QString::fromLatin1(rtf.toHex()))});
    ASSERT_TRUE(shell.waitForFinished(30000) && shell.exitCode() == 0) << shell.readAllStandardError().toStdString();

    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));

    // The mouse on the picture (first in the topic) brings its button.
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint corner(reader.value(u"x"_s).toInt(), reader.value(u"y"_s).toInt());
    TWidget button;
    for (int tries = 0; tries < 5 && !button.valid(); ++tries) {
        MoveTo(corner + QPoint(60 + tries * 7, 50 + tries * 5));
        App().WaitForWidget(u"cmdImgView"_s, button, 2000);
    }
    ASSERT_TRUE(button.valid()) << Describe(App().LastState()).toStdString();
    Click(button.center());
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupImage"_s, menu)) << Describe(App().LastState()).toStdString();
    KeepShot(u"picture-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Display in Graphics Viewer"_s));

    TWidget viewer;
    ASSERT_TRUE(App().WaitForWidget(u"frmMapView"_s, viewer)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().WaitFor(u"the viewer titled with the picture's place"_s, [&](const QJsonObject&) {
        viewer = App().FindWidget(u"frmMapView"_s);
        return viewer.info.value(u"title"_s).toString() == u"Mine: First (#1)"_s;
    })) << QJsonDocument(viewer.info).toJson(QJsonDocument::Compact).toStdString();
    TWidget view;
    ASSERT_TRUE(App().WaitForWidget(u"Viewer"_s, view));
    ASSERT_TRUE(App().WaitFor(u"the red map drawn in the viewer"_s, [&](const QJsonObject&) {
        const QImage screen = GrabScreen();
        const QColor c = screen.pixelColor(view.center());
        return !screen.isNull() && qAbs(c.red() - 220) < 8 && qAbs(c.green() - 20) < 8 && qAbs(c.blue() - 20) < 8;
    }));
    KeepShot(u"graphics-viewer"_s);

    // Closed from its toolbar; the program goes on.
    ASSERT_TRUE(App().ClickButtonOf(u"cmdClose"_s, u"frmMapView"_s));
    ASSERT_TRUE(App().WaitFor(u"the viewer closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmMapView"_s).valid();
    }));
}

namespace {

// The value of key in any section of an INI file; empty when none has it.
QString IniValueAnywhere(const QString& path, const QString& key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

}  // namespace

// The topic box's drop-down: its button opens a second topics tree below
// the box, and a click on a topic there shows that topic and closes the
// tree. A background picture chosen from the view's options is taken into
// the reader and comes back after a restart.
TEST_F(E2eTest, BookViewTopicBoxDropDownAndBackgroundPicture)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with topics"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"module"_s).toString().isEmpty() && v.value(u"rows"_s).toArray().size() >= 3 &&
               BookViewPartsShown(v);
    })) << Describe(App().LastState()).toStdString();
    const QString view = BookView(App().LastState()).value(u"name"_s).toString();

    // The first topic from the panel's tree: the drop-down opens at the top.
    QJsonArray rows = BookView(App().LastState()).value(u"rows"_s).toArray();
    const int first = rows.at(0).toObject().value(u"tid"_s).toInt();
    const int second = rows.at(1).toObject().value(u"tid"_s).toInt();
    Click(At(rows.at(0).toObject()));
    ASSERT_TRUE(App().WaitFor(u"the first topic shown"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == first;
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject vtPart = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"vt"_s).toObject();
    const int rowOffset = rows.at(1).toObject().value(u"y"_s).toInt() - vtPart.value(u"y"_s).toInt();

    const TWidget box = App().FindWidget(u"edtTopics"_s, view);
    ASSERT_TRUE(box.valid());
    Click(QPoint(box.rect().right() - 4, box.center().y()));
    TWidget tree;
    ASSERT_TRUE(App().WaitForWidget(u"popupTopics/FFrmBookTopics/vt"_s, tree));
    EXPECT_GE(tree.rect().top(), box.rect().bottom() - 2) << "the tree drops below the box";
    KeepShot(u"topics-drop-down"_s);
    Click(QPoint(tree.rect().left() + 40, tree.rect().top() + rowOffset));
    ASSERT_TRUE(App().WaitFor(u"the picked topic shown, the tree closed"_s, [&](const QJsonObject&) {
        return BookView(App().LastState()).value(u"topic"_s).toInt() == second &&
               !App().FindWidget(u"popupTopics/FFrmBookTopics/vt"_s).valid();
    })) << Describe(App().LastState()).toStdString();

    // A picture of our own, from outside the background folder.
    const QString picture = QDir(App().Home()).filePath(u"paper.png"_s);
    {
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(QColor(230, 210, 160));
        ASSERT_TRUE(img.save(picture));
    }
    ASSERT_TRUE(App().ClickWidget(u"cmdOptions"_s, view));
    ASSERT_TRUE(App().ClickMenuEntry(u"Background image"_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Select..."_s));
    ASSERT_TRUE(App().WaitFor(u"the file dialog"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"class"_s).toString() == u"QFileDialog"_s;
    })) << Describe(App().LastState()).toStdString();
    Type(picture);
    Key(u"Return"_s);
    // The tip about textures, once: a picture from elsewhere.
    ASSERT_TRUE(App().WaitFor(u"the texture tip"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"background texture"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"no box open"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"background-picture"_s);
    const QString module = BookView(App().LastState()).value(u"module"_s).toString();
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(IniValueAnywhere(App().ConfigFile(), u"bkv.background.image"_s), picture);

    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the book view back"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == module && BookViewPartsShown(BookView(s));
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"background-picture-after-restart"_s);
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(IniValueAnywhere(App().ConfigFile(), u"bkv.background.image"_s), picture)
        << "the picture read at the start is written again";
    EXPECT_NE(IniValueAnywhere(App().ConfigFile(), u"bkv.background.style"_s), u"0"_s);
}

// ---- The reader menu of the reader's own module ----

#include <QMap>

namespace {

// The items of the open menu named menu, by name: its caption and whether
// it is enabled ("-" before a disabled one).
QMap<QString, QString> MenuItemsNamed(TProgram& app, const QString& menu)
{
    QMap<QString, QString> out;
    for (const QJsonValue& v : app.Widgets()) {
        const QJsonObject w = v.toObject();
        if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != menu)
            continue;
        for (const QJsonValue& a : w.value(u"actions"_s).toArray()) {
            const QJsonObject item = a.toObject();
            out.insert(item.value(u"name"_s).toString(),
                       (item.value(u"enabled"_s).toBool() ? QString() : u"-"_s) + item.value(u"text"_s).toString());
        }
    }
    return out;
}

}  // namespace

// In the reader's own "My Subject-notes" a new topic is written; a right
// click on its text offers what a writer needs, all enabled: find and
// replace in the topic, save now, a link, a bookmark to insert, snippets and
// tables. Ctrl+F then finds a word of the topic.
TEST_F(E2eTest, ReaderMenuOffersTheWritersItemsAndCtrlFFindsAWord)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickButtonOf(u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view with its tabs"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return BookViewPartsShown(v) && v.value(u"tabs"_s).toArray().size() >= 4;
    })) << Describe(App().LastState()).toStdString();
    QString notes;
    for (const QJsonValue& t : BookView(App().LastState()).value(u"tabs"_s).toArray())
        if (t.toObject().value(u"text"_s).toString().remove(u'&').trimmed() == u"My Subject-notes"_s)
            notes = t.toObject().value(u"module"_s).toString();
    ASSERT_FALSE(notes.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ClickBookTab(App(), u"My Subject-notes"_s));
    ASSERT_TRUE(App().WaitFor(u"the reader's own notes"_s, [&](const QJsonObject& s) {
        return BookView(s).value(u"module"_s).toString() == notes;
    })) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(EditMenu(App(), u"New topic..."_s));
    TWidget subject;
    ASSERT_TRUE(App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, subject));
    Type(u"Hymns"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the new topic shown"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"subject"_s).toString() == u"Hymns"_s;
    })) << Describe(App().LastState()).toStdString();
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Key(u"ctrl+Home"_s);
    Type(u"Amazing grace how sweet the sound"_s);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"readerText"_s).toString().contains(u"Amazing grace how sweet the sound"_s) &&
               v.value(u"editing"_s).toObject().value(u"modified"_s).toBool();
    })) << Describe(App().LastState()).toStdString();

    // A right click on "Amazing", the first word.
    Click(QPoint(reader.value(u"x"_s).toInt() + 30, reader.value(u"y"_s).toInt() + 14), 3);
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupReader"_s, menu)) << Describe(App().LastState()).toStdString();
    const QMap<QString, QString> items = MenuItemsNamed(App(), u"popupReader"_s);
    const QMap<QString, QString> expected{
        {u"actFind"_s, u"Find in topic..."_s},       {u"actReplace"_s, u"Replace in topic..."_s},
        {u"cmdSave"_s, u"Save changes now"_s},       {u"cmdHyperlink"_s, u"Hypertext &Link..."_s},
        {u"cmdBookmark"_s, u"Insert bookmark..."_s}, {u"cmdSnippets"_s, u"Insert ..."_s},
        {u"cmdTable"_s, u"Table"_s},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(items.value(it.key()), it.value()) << it.key().toStdString();
    KeepShot(u"reader-menu"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) {
        return MenuItemsNamed(App(), u"popupReader"_s).isEmpty();
    }));

    Key(u"ctrl+f"_s);
    TWidget find;
    ASSERT_TRUE(App().WaitForWidget(u"frmReaderFind/edtFind"_s, find)) << Describe(App().LastState()).toStdString();
    Key(u"ctrl+a"_s);
    Type(u"sweet"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the word found in the reader"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        const int at = int(v.value(u"readerText"_s).toString().indexOf(u"sweet"_s));
        return at > 0 && v.value(u"hitPos"_s).toInt() == at;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"reader-find"_s);
    Key(u"Escape"_s);
}

namespace {

// A program folder with the reader's dictionary "mine" whose topic "First"
// holds a red map of 320 x 200 and a line of text; empty when it is ready,
// else why not.
QString MakeFolderWithAMap(const QString& folder)
{
    const QString sqlite = QStandardPaths::findExecutable(u"sqlite3"_s);
    if (sqlite.isEmpty())
        return u"the sqlite3 shell is needed to put a picture into the module"_s;
    if (QString why = MakeFolderWithAUserDictionary(folder); !why.isEmpty())
        return why;
    QImage map(320, 200, QImage::Format_RGB32);
    map.fill(QColor(220, 20, 20));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    if (!map.save(&buf, "PNG"))
        return u"cannot make the map"_s;
    const QByteArray rtf = "{\\rtf1\\ansi{\\pict\\pngblip\\picw320\\pich200 " + png.toHex() + "}\\par A red map.\\par}";
    QProcess shell;
    shell.start(sqlite, {folder + u"/Books/mine.dct.qvm"_s,
                         u"update content set data = X'%1' where topic_id = (select id from topics where subject = 'First');"_s
                             .arg(QString::fromLatin1(rtf.toHex()))});
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return u"sqlite3 failed: "_s + QString::fromLocal8Bit(shell.readAllStandardError());
    return {};
}

// Replaces the value of key in the INI file at path (every section).
bool SetIniValue(const QString& path, const QString& key, const QString& value)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    f.close();
    bool found = false;
    for (QString& line : lines)
        if (line.startsWith(key + u'=')) {
            line = key + u'=' + value;
            found = true;
        }
    if (!found || !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(lines.join(u'\n').toUtf8());
    return true;
}

}  // namespace

// The graphics viewer left open at exit comes back at the next start with
// the same picture; when its topic is gone by then, the program starts
// without it and says nothing.
TEST_F(E2eTest, GraphicsViewerOpenAtExitComesBackWithItsPicture)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-graphics-viewer-restart"_s;
    const QString why = MakeFolderWithAMap(folder);
    if (why.startsWith(u"the sqlite3 shell"_s))
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    const QPoint corner(reader.value(u"x"_s).toInt(), reader.value(u"y"_s).toInt());
    TWidget button;
    for (int tries = 0; tries < 5 && !button.valid(); ++tries) {
        MoveTo(corner + QPoint(60 + tries * 7, 50 + tries * 5));
        App().WaitForWidget(u"cmdImgView"_s, button, 2000);
    }
    ASSERT_TRUE(button.valid()) << Describe(App().LastState()).toStdString();
    Click(button.center());
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupImage"_s, menu)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuEntry(u"Display in Graphics Viewer"_s));
    const auto titled = [&](const QJsonObject&) {
        return App().FindWidget(u"frmMapView"_s).info.value(u"title"_s).toString() == u"Mine: First (#1)"_s;
    };
    ASSERT_TRUE(App().WaitFor(u"the viewer with the map"_s, titled)) << Describe(App().LastState()).toStdString();
    // Without a window manager the viewer opens over the main window's
    // menu: it is moved aside, as a reader would drag it.
    const auto moveViewerAside = [&] {
        const TWidget viewer = App().FindWidget(u"frmMapView"_s);
        ASSERT_TRUE(viewer.valid());
        MoveWindow(viewer.info.value(u"wid"_s).toString(), QPoint(460, 280));
        ASSERT_TRUE(App().WaitFor(u"the viewer moved aside"_s, [&](const QJsonObject&) {
            return App().FindWidget(u"frmMapView"_s).rect().topLeft() == QPoint(460, 280);
        }));
    };
    moveViewerAside();

    // Left open at exit: back at the start, without a click.
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(IniValueAnywhere(App().ConfigFile(), u"graphics.viewer"_s), u"1"_s);
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the viewer back with the map"_s, titled)) << Describe(App().LastState()).toStdString();
    TWidget view;
    ASSERT_TRUE(App().WaitForWidget(u"Viewer"_s, view));
    ASSERT_TRUE(App().WaitFor(u"the red map drawn in the viewer"_s, [&](const QJsonObject&) {
        const QImage screen = GrabScreen();
        const QColor c = screen.pixelColor(view.center());
        return !screen.isNull() && qAbs(c.red() - 220) < 8 && qAbs(c.green() - 20) < 8 && qAbs(c.blue() - 20) < 8;
    }));
    KeepShot(u"graphics-viewer-after-restart"_s);
    moveViewerAside();

    // Its topic gone meanwhile: the start goes on without the viewer.
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"graphics.viewer.tid"_s, u"99999"_s));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().WaitFor(u"the main window up"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && App().FindWidget(u"MainReaderForm"_s).valid();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_FALSE(App().FindWidget(u"frmMapView"_s).valid()) << "no viewer for a topic that is gone";
    KeepShot(u"graphics-viewer-topic-gone"_s);
    ASSERT_TRUE(App().Close());
}

// File > New Bible Reading Plan...: a custom plan over Gen 1-3, one chapter
// a day, made in the wizard; the plan lands in a new book view as its
// current module, with the three sessions the wizard announced.
TEST_F(E2eTest, NewReadingPlanFromTheFileMenuShowsInABookView)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actNewReadingPlan"_s));
    const QString wizard = u"frmNewReadingPlan"_s;
    ASSERT_TRUE(App().WaitFor(u"the wizard"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == wizard;
    })) << Describe(App().LastState()).toStdString();
    const auto widgetWith = [&](const QString& name, const std::function<bool(const QJsonObject&)>& pred) {
        return App().WaitFor(name, [&](const QJsonObject&) {
            const TWidget w = App().FindWidget(name, wizard);
            return w.valid() && pred(w.info);
        });
    };
    ASSERT_TRUE(App().ClickWidget(u"optCustom"_s, wizard));
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    TWidget passages;
    ASSERT_TRUE(App().WaitForWidget(u"memPassages"_s, passages));
    Click(passages.center());
    Key(u"ctrl+a"_s);
    Type(u"Gen 1-3"_s);
    ASSERT_TRUE(widgetWith(u"cmbPassageSets"_s, [](const QJsonObject& w) {
        return w.value(u"text"_s).toString() == u"Custom"_s;
    }));
    KeepShot(u"plan-passages"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    ASSERT_TRUE(App().ClickWidget(u"optReadEach"_s, wizard));
    TWidget amount;
    ASSERT_TRUE(App().WaitForWidget(u"spnReadEach"_s, amount));
    Click(amount.center());
    Key(u"ctrl+a"_s);
    Type(u"1"_s);
    ASSERT_TRUE(widgetWith(u"lblQuickInfo"_s, [](const QJsonObject& w) {
        return w.value(u"text"_s).toString().startsWith(u"Sessions: 3\n"_s);
    })) << App().FindWidget(u"lblQuickInfo"_s, wizard).info.value(u"text"_s).toString().toStdString();
    KeepShot(u"plan-schedule"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    ASSERT_TRUE(widgetWith(u"txtPath"_s, [](const QJsonObject& w) {
        return w.value(u"text"_s).toString().endsWith(u"Reading Plans/Bible Reading Plan - Gen 1-3.rdp.qvm"_s) ||
               w.value(u"text"_s).toString().endsWith(u"/Bible Reading Plan - Gen 1-3.rdp.qvm"_s);
    })) << App().FindWidget(u"txtPath"_s, wizard).info.value(u"text"_s).toString().toStdString();
    ASSERT_TRUE(App().ClickWidget(u"cmdCreate"_s, wizard));

    // No book view yet: one is made for the plan.
    ASSERT_TRUE(App().WaitFor(u"the message that names the new plan"_s, [](const QJsonObject& s) {
        const QJsonObject box = s.value(u"activeModal"_s).toObject();
        return box.value(u"class"_s).toString() == u"QMessageBox"_s &&
               box.value(u"text"_s).toString().contains(u"Bible Reading Plan - Gen 1-3"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-added"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"a book view showing the plan"_s, [](const QJsonObject& s) {
        if (!s.value(u"activeModal"_s).toObject().isEmpty())
            return false;
        const QJsonObject v = BookView(s);
        if (!BookViewPartsShown(v))
            return false;
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray()) {
            const QJsonObject o = t.toObject();
            if (o.value(u"kind"_s).toInt() == 4 && o.value(u"module"_s).toString() == v.value(u"module"_s).toString())
                return true;
        }
        return false;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-in-book-view"_s);

    // The plan's views are its topics; the list view shows the three
    // sessions, each with its done box and its chapter's link.
    QJsonObject listRow;
    ASSERT_TRUE(App().WaitFor(u"the plan's topics in the tree"_s, [&](const QJsonObject& s) {
        QStringList subjects;
        for (const QJsonValue& r : BookView(s).value(u"rows"_s).toArray()) {
            subjects << r.toObject().value(u"text"_s).toString();
            if (r.toObject().value(u"tid"_s).toInt() == 2)
                listRow = r.toObject();
        }
        return subjects.mid(0, 3) == QStringList{u"Calendar View"_s, u"List View"_s, u"Stats & Actions"_s};
    })) << Describe(App().LastState()).toStdString();
    Click(At(listRow));
    const auto sessionLinks = [](const QJsonObject& view) {
        QJsonArray out;
        for (const QJsonValue& l : view.value(u"links"_s).toArray())
            if (l.toObject().value(u"target"_s).toString().contains(u"&rpsid="_s))
                out.append(l);
        return out;
    };
    ASSERT_TRUE(App().WaitFor(u"the three sessions listed"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == 2 && v.value(u"readerText"_s).toString().count(u'\u2610') == 3 &&
               sessionLinks(v).size() == 3;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-list-view"_s);

    // The calendar view holds the same sessions.
    QJsonObject calendarRow;
    for (const QJsonValue& r : BookView(App().LastState()).value(u"rows"_s).toArray())
        if (r.toObject().value(u"tid"_s).toInt() == 1)
            calendarRow = r.toObject();
    ASSERT_FALSE(calendarRow.isEmpty()) << Describe(App().LastState()).toStdString();
    Click(At(calendarRow));
    ASSERT_TRUE(App().WaitFor(u"the three sessions in the calendar"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == 1 && v.value(u"readerText"_s).toString().count(u'\u2610') == 3;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-calendar-view"_s);
    Click(At(listRow));
    ASSERT_TRUE(App().WaitFor(u"the list again"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"topic"_s).toInt() == 2 && sessionLinks(v).size() == 3;
    })) << Describe(App().LastState()).toStdString();

    // A session's link leads the Bible view to its chapter.
    QJsonObject gen3;
    for (const QJsonValue& l : sessionLinks(BookView(App().LastState())))
        if (l.toObject().value(u"target"_s).toString().contains(u"?id=1.3."_s))
            gen3 = l.toObject();
    ASSERT_FALSE(gen3.isEmpty()) << Describe(App().LastState()).toStdString();
    const QJsonObject before = ActiveView(App().LastState());
    ASSERT_FALSE(before.value(u"book"_s).toInt() == 1 && before.value(u"chapter"_s).toInt() == 3);
    Click(At(gen3));
    ASSERT_TRUE(App().WaitFor(u"the Bible view at Genesis 3"_s, [](const QJsonObject& s) {
        const QJsonObject v = ActiveView(s);
        return v.value(u"book"_s).toInt() == 1 && v.value(u"chapter"_s).toInt() == 3;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-session-followed"_s);
}

// A first start with no configuration, in a program folder that carries the
// layout templates: the welcome dialog opens over the window on Default; the
// reader picks Beginner and Go, reads the note and has one Bible view with
// the Bible tree. The Layout menu lists the nine templates, and each of
// them, chosen there, builds the views its caption names.
TEST_F(E2eTest, FirstStartWelcomeScreenAppliesTheChosenLayout)
{
    const QString folder = App().Home() + u"/program"_s;
    ASSERT_EQ(MakeProgramFolder(folder).toStdString(), "");
    ASSERT_EQ(AddLayoutTemplates(folder).toStdString(), "");
    ASSERT_TRUE(QDir().mkpath(folder + u"/Bibles"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/web.ont"_s, folder + u"/Bibles/web.ont"_s));
    App().SetProgramFolder(folder);
    ASSERT_TRUE(App().Start());

    TWidget beginner;
    ASSERT_TRUE(App().WaitForWidget(u"tabBeginner"_s, beginner)) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(App().FindWidget(u"tabDefault"_s, u"frmWelcome"_s).info.value(u"checked"_s).toBool())
        << "the dialog opens on Default";
    ASSERT_TRUE(App().WaitFor(u"the welcome dialog as the modal window"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == u"frmWelcome"_s;
    })) << Describe(App().LastState()).toStdString();
    const TWidget dialog = WindowOfClass(App().Widgets(), u"TfrmWelcome"_s);
    ASSERT_TRUE(dialog.valid());
    EXPECT_TRUE(QRect(0, 0, 1280, 900).contains(dialog.rect())) << "the dialog lies off the screen";
    KeepShot(u"welcome-default"_s);
    Click(beginner.center());
    ASSERT_TRUE(App().WaitFor(u"the Beginner tab chosen"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"tabBeginner"_s, u"frmWelcome"_s).info.value(u"checked"_s).toBool();
    }));
    KeepShot(u"welcome-beginner"_s);
    ASSERT_TRUE(App().ClickWidget(u"btnGo"_s, u"frmWelcome"_s));
    ASSERT_TRUE(App().WaitFor(u"the note that the layout is ready"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"Your layout is ready"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"Return"_s);

    const auto treeShown = [](const QJsonObject& s) {
        for (const QJsonValue& p : s.value(u"docks"_s).toObject().value(u"panels"_s).toArray())
            if (p.toObject().value(u"name"_s).toString() == u"_dck_panel_bible_tree"_s)
                return p.toObject().value(u"visible"_s).toBool();
        return false;
    };
    const auto count = [](const QJsonObject& s, const char* kind) {
        return int(s.value(QString::fromLatin1(kind)).toArray().size());
    };
    ASSERT_TRUE(App().WaitFor(u"the Beginner arrangement"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().isEmpty() && count(s, "views") == 1 && count(s, "bookViews") == 0 &&
               count(s, "searchViews") == 0 && count(s, "bookSearchViews") == 0 && treeShown(s) && ShowsAVerse(s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"beginner"_s);

    // The nine templates in the Layout menu, each building its views.
    ASSERT_TRUE(App().ClickMenuItem(u"cmdLayout"_s, u"cmdPredefinedLayouts"_s));
    QStringList captions;
    ASSERT_TRUE(App().WaitFor(u"the templates submenu"_s, [&](const QJsonObject&) {
        captions.clear();
        for (const QJsonValue& v : App().Widgets())
            if (v.toObject().value(u"name"_s).toString() == u"cmdPredefinedLayouts"_s &&
                v.toObject().value(u"class"_s).toString() == u"QMenu"_s)
                for (const QJsonValue& a : v.toObject().value(u"actions"_s).toArray())
                    captions << a.toObject().value(u"text"_s).toString();
        return captions.size() == 9;
    })) << captions.join(u"\n"_s).toStdString();
    EXPECT_EQ(captions.first(), u"1. Beginner (Bible+Tree)"_s);
    EXPECT_EQ(captions.last(), u"9. qV7 (Bible Column+Bible+Tree+Search+Book X2)"_s);
    KeepShot(u"templates-menu"_s);
    Key(u"Escape"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));

    struct Case {
        int bibles, books, searches, bookSearches;
        bool tree;
    };
    const QList<Case> cases = {{1, 0, 0, 0, true},  {1, 0, 1, 0, true},  {1, 1, 1, 1, true},
                               {1, 2, 1, 0, true},  {1, 2, 0, 0, true},  {1, 2, 1, 0, false},
                               {2, 2, 0, 0, false}, {2, 2, 1, 1, false}, {2, 2, 1, 0, true}};
    for (int i = 0; i < int(cases.size()); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(captions.value(i).toStdString());
        ASSERT_TRUE(ClickLayoutMenu(App(), u"cmdPredefinedLayouts"_s, u"__deflayout__"_s + QString::number(i + 1)));
        ASSERT_TRUE(App().WaitFor(u"the template's views"_s, [&](const QJsonObject& s) {
            return count(s, "views") == c.bibles && count(s, "bookViews") == c.books &&
                   count(s, "searchViews") == c.searches && count(s, "bookSearchViews") == c.bookSearches &&
                   treeShown(s) == c.tree && ShowsAVerse(s);
        })) << Describe(App().LastState()).toStdString();
        KeepShot(u"template-"_s + QString::number(i + 1));
    }
}

// A plan made through File > New Bible Reading Plan... (Gen 1-3, one
// chapter a day from today): its tab menu offers "Today's Reading", which
// leads from the plan's statistics page to its calendar at today's session.
TEST_F(E2eTest, PlanTabMenuTodaysReadingShowsTodaysSession)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actNewReadingPlan"_s));
    const QString wizard = u"frmNewReadingPlan"_s;
    ASSERT_TRUE(App().WaitFor(u"the wizard"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == wizard;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"optCustom"_s, wizard));
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    TWidget passages;
    ASSERT_TRUE(App().WaitForWidget(u"memPassages"_s, passages));
    Click(passages.center());
    Key(u"ctrl+a"_s);
    Type(u"Gen 1-3"_s);
    ASSERT_TRUE(App().WaitFor(u"the custom passage"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"cmbPassageSets"_s, wizard).info.value(u"text"_s).toString() == u"Custom"_s;
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    ASSERT_TRUE(App().ClickWidget(u"optReadEach"_s, wizard));
    TWidget amount;
    ASSERT_TRUE(App().WaitForWidget(u"spnReadEach"_s, amount));
    Click(amount.center());
    Key(u"ctrl+a"_s);
    Type(u"1"_s);
    ASSERT_TRUE(App().WaitFor(u"three sessions"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"lblQuickInfo"_s, wizard).info.value(u"text"_s).toString().startsWith(
            u"Sessions: 3\n"_s);
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdNext"_s, wizard));
    ASSERT_TRUE(App().WaitFor(u"the plan's file name"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"txtPath"_s, wizard).info.value(u"text"_s).toString().endsWith(
            u"Bible Reading Plan - Gen 1-3.rdp.qvm"_s);
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdCreate"_s, wizard));
    ASSERT_TRUE(App().WaitFor(u"the message that names the new plan"_s, [](const QJsonObject& s) {
        const QJsonObject box = s.value(u"activeModal"_s).toObject();
        return box.value(u"class"_s).toString() == u"QMessageBox"_s &&
               box.value(u"text"_s).toString().contains(u"Bible Reading Plan - Gen 1-3"_s);
    })) << Describe(App().LastState()).toStdString();
    Key(u"Return"_s);

    // The plan's tab, and its statistics page shown.
    QJsonObject tab, statsRow;
    ASSERT_TRUE(App().WaitFor(u"the plan in a book view with its topics"_s, [&](const QJsonObject& s) {
        if (!s.value(u"activeModal"_s).toObject().isEmpty())
            return false;
        const QJsonObject v = BookView(s);
        if (!BookViewPartsShown(v))
            return false;
        tab = {};
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray())
            if (t.toObject().value(u"kind"_s).toInt() == 4 &&
                t.toObject().value(u"module"_s).toString() == v.value(u"module"_s).toString() &&
                t.toObject().contains(u"geometry"_s))
                tab = t.toObject();
        statsRow = {};
        for (const QJsonValue& r : v.value(u"rows"_s).toArray())
            if (r.toObject().value(u"tid"_s).toInt() == 3)
                statsRow = r.toObject();
        return !tab.isEmpty() && !statsRow.isEmpty();
    })) << Describe(App().LastState()).toStdString();
    Click(At(statsRow));
    ASSERT_TRUE(App().WaitFor(u"the statistics page"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"topic"_s).toInt() == 3;
    })) << Describe(App().LastState()).toStdString();

    // The tab's menu: "Today's Reading" enabled.
    const QJsonObject g = tab.value(u"geometry"_s).toObject();
    Click(QPoint(g.value(u"x"_s).toInt() + g.value(u"w"_s).toInt() / 2,
                 g.value(u"y"_s).toInt() + g.value(u"h"_s).toInt() / 2),
          3);
    bool enabled = false;
    ASSERT_TRUE(App().WaitFor(u"the plan's menu with Today's Reading"_s, [&](const QJsonObject&) {
        for (const QJsonValue& w : App().Widgets())
            if (w.toObject().value(u"class"_s).toString() == u"QMenu"_s)
                for (const QJsonValue& a : w.toObject().value(u"actions"_s).toArray())
                    if (a.toObject().value(u"text"_s).toString() == u"Today's Reading"_s) {
                        enabled = a.toObject().value(u"enabled"_s).toBool();
                        return true;
                    }
        return false;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-tab-menu-today"_s);
    ASSERT_TRUE(enabled) << "the plan has a session today";
    ASSERT_TRUE(App().ClickMenuEntry(u"Today's Reading"_s));

    // The calendar, at today's session: Genesis 1.
    ASSERT_TRUE(App().WaitFor(u"the calendar at today's session"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        if (v.value(u"topic"_s).toInt() != 1 || !s.value(u"activePopup"_s).toObject().isEmpty())
            return false;
        for (const QJsonValue& l : v.value(u"links"_s).toArray()) {
            const QString target = l.toObject().value(u"target"_s).toString();
            if (target.contains(u"&rpsid="_s) && target.contains(u"?id=1.1."_s))
                return true;
        }
        return false;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"plan-todays-reading"_s);
}

// ---- The main window's commands ----

namespace {

// Opens the menu of the menu bar named menu, its submenu entry and clicks
// the submenu's item whose name is item, or whose caption holds
// captionPart when item is empty.
testing::AssertionResult ClickSubmenuItem(TProgram& app, const QString& menu, const QString& entry,
                                          const QString& item, const QString& captionPart = {})
{
    if (testing::AssertionResult r = app.ClickMenuItem(menu, entry); !r)
        return r;
    TWidget found;
    const bool open = app.WaitFor(u"the item in "_s + entry, [&](const QJsonObject&) {
        for (const QJsonValue& v : app.Widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class"_s).toString() != u"QMenu"_s || w.value(u"name"_s).toString() != entry)
                continue;
            for (const QJsonValue& a : w.value(u"actions"_s).toArray()) {
                const QJsonObject o = a.toObject();
                if ((!item.isEmpty() && o.value(u"name"_s).toString() == item) ||
                    (item.isEmpty() && o.value(u"text"_s).toString().contains(captionPart))) {
                    found = TWidget{o};
                    return !found.rect().isEmpty();
                }
            }
        }
        return false;
    });
    if (!open)
        return testing::AssertionFailure() << "no item " << (item + captionPart).toStdString() << " in "
                                           << entry.toStdString();
    // The pointer rests on the item first (the dock guide shows), then clicks.
    MoveTo(found.center());
    QThread::msleep(300);
    KeepShot(u"submenu-"_s + entry);
    Click(found.center());
    return testing::AssertionSuccess();
}

}  // namespace

// A reader opens a book view through Window > New view, closes it through
// Window > Close (its item named by the view's caption), presses F3 (no
// search view yet: one is made) and clicks the verse in the status bar: the
// desktop's clipboard holds that text.
TEST_F(E2eTest, WindowMenuOpensAndClosesAViewAndTheStatusVerseCopies)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    KeepShot(u"start"_s);
    ASSERT_TRUE(ClickSubmenuItem(App(), u"mnuWindow"_s, u"cmdNewView"_s, u"actNewBookView"_s));
    TWidget below;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, below));
    Click(below.center());
    ASSERT_TRUE(App().WaitFor(u"a book view"_s, [](const QJsonObject& s) {
        return s.value(u"bookViews"_s).toArray().size() == 1;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"book-view"_s);

    // Window > Close lists it by its caption and its keys; the click closes it.
    ASSERT_TRUE(ClickSubmenuItem(App(), u"mnuWindow"_s, u"cmdWindowClose"_s, {}, u"\tShift+Ctrl+F12"_s));
    ASSERT_TRUE(App().WaitFor(u"the book view closed"_s, [](const QJsonObject& s) {
        return s.value(u"bookViews"_s).toArray().isEmpty() && s.value(u"views"_s).toArray().size() == 1;
    })) << Describe(App().LastState()).toStdString();

    // F3 without a search view makes one (placed like any new view).
    Key(u"F3"_s);
    TWidget place;
    ASSERT_TRUE(App().WaitForWidget(u"DockToPalette3"_s, place));
    Click(place.center());
    ASSERT_TRUE(App().WaitFor(u"a search view"_s, [](const QJsonObject& s) {
        return s.value(u"searchViews"_s).toArray().size() == 1;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"search-view"_s);

    if (!HaveXclip())
        GTEST_SKIP() << "xclip is not installed: the clipboard cannot be read";
    const QString verse = App().LastState().value(u"main"_s).toObject().value(u"status"_s).toString();
    ASSERT_TRUE(verse.contains(u'-')) << verse.toStdString();
    TWidget status;
    ASSERT_TRUE(App().WaitForWidget(u"stBarCurVerse"_s, status));
    Click(status.center());
    EXPECT_TRUE(WaitForClipboard([&](const QString& text) { return text == verse; }));
    ASSERT_TRUE(App().Close());
}

// A reader makes a dictionary of their own from the File menu: with no book
// view open, one is made for it and the reader is told; a topic added there
// takes typed words, which are there again after a restart.
TEST_F(E2eTest, NewUserModuleFromTheFileMenuKeepsTheTopicsTypedInIt)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"cmdNewCmt"_s));
    const QString dialog = u"frmNewModule"_s;
    ASSERT_TRUE(App().WaitFor(u"the new-module dialog"_s, [&](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == dialog;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"optDct"_s, dialog));
    const auto typeInto = [&](const QString& name, const QString& text) -> bool {
        TWidget w;
        if (!App().WaitForWidget(name, w))
            return false;
        Click(w.center());
        Key(u"ctrl+a"_s);
        Type(text);
        return App().WaitFor(name + u" typed"_s, [&](const QJsonObject&) {
            return App().FindWidget(name, dialog).info.value(u"text"_s).toString() == text;
        });
    };
    ASSERT_TRUE(typeInto(u"txtTitle"_s, u"Word Notes"_s));
    ASSERT_TRUE(typeInto(u"txtAbbrev"_s, u"WNotes"_s));
    ASSERT_TRUE(App().WaitFor(u"OK enabled with a path"_s, [&](const QJsonObject&) {
        const TWidget ok = App().FindWidget(u"cmdOK"_s, dialog);
        const TWidget path = App().FindWidget(u"lblPathShow"_s, dialog);
        return ok.valid() && ok.info.value(u"enabled"_s).toBool() && path.valid() &&
               path.info.value(u"text"_s).toString().endsWith(u".qvm"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-dialog"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, dialog));

    ASSERT_TRUE(App().WaitFor(u"the message that names the new module"_s, [](const QJsonObject& s) {
        const QJsonObject box = s.value(u"activeModal"_s).toObject();
        return box.value(u"class"_s).toString() == u"QMessageBox"_s &&
               box.value(u"text"_s).toString().contains(u"Word Notes"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-added"_s);
    Key(u"Return"_s);
    const auto showsTheModule = [](const QJsonObject& s) {
        if (!s.value(u"activeModal"_s).toObject().isEmpty())
            return false;
        const QJsonObject v = BookView(s);
        if (!BookViewPartsShown(v) || v.value(u"module"_s).toString().isEmpty())
            return false;
        for (const QJsonValue& t : v.value(u"tabs"_s).toArray())
            if (t.toObject().value(u"module"_s).toString() == v.value(u"module"_s).toString() &&
                (t.toObject().value(u"text"_s).toString().remove(u'&').contains(u"WNotes"_s) ||
                 t.toObject().value(u"text"_s).toString().remove(u'&').contains(u"Word Notes"_s)))
                return true;
        return false;
    };
    ASSERT_TRUE(App().WaitFor(u"a book view showing the new module"_s, showsTheModule))
        << Describe(App().LastState()).toStdString();
    const QString moduleId = BookView(App().LastState()).value(u"module"_s).toString();
    // The new book view comes floating at the size of a new panel; the reader
    // makes it wide enough for its Edit button.
    XdotoolOnWindowsTitled(App(), u"Book view"_s, u"windowsize"_s, {u"900"_s, u"600"_s});
    ASSERT_TRUE(App().WaitFor(u"the Edit button in sight"_s, [](const QJsonObject& s) {
        return !BookView(s).value(u"editing"_s).toObject().value(u"editButton"_s).toObject().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-in-book-view"_s);

    // Two topics; the words typed into the first are stored when the second
    // is made.
    const auto newTopic = [&](const QString& subject) -> bool {
        if (!EditMenu(App(), u"New topic..."_s))
            return false;
        TWidget w;
        if (!App().WaitForWidget(u"frmNewDctEntry/txtSubject"_s, w))
            return false;
        Type(subject);
        Key(u"Return"_s);
        return App().WaitFor(u"the topic "_s + subject, [&](const QJsonObject& s) {
            return BookView(s).value(u"subject"_s).toString() == subject;
        });
    };
    ASSERT_TRUE(newTopic(u"Grace"_s)) << Describe(App().LastState()).toStdString();
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() / 2));
    Type(u"Unmerited favour"_s);
    ASSERT_TRUE(App().WaitFor(u"the words typed"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Unmerited favour"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-typed"_s);
    ASSERT_TRUE(newTopic(u"Faith"_s)) << Describe(App().LastState()).toStdString();

    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the new module in its book view again"_s, [&](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"module"_s).toString() == moduleId && RowOf(v, u"Grace"_s).size() > 0;
    })) << Describe(App().LastState()).toStdString();
    // No window manager here keeps the floating view above the main window
    // it belongs to: the scenario raises it, as one would.
    XdotoolOnWindowsTitled(App(), u"Book view"_s, u"windowraise"_s);
    ASSERT_TRUE(ShowTopic(App(), u"Grace"_s));
    ASSERT_TRUE(App().WaitFor(u"the words after a restart"_s, [](const QJsonObject& s) {
        return BookView(s).value(u"readerText"_s).toString().contains(u"Unmerited favour"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"new-user-module-after-restart"_s);
}

// A book view left floating is floating again at the next start (the end
// of the program once closed it as if the reader had).
TEST_F(E2eTest, AFloatingBookViewComesBackAfterARestart)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    Key(u"F12"_s);
    ASSERT_TRUE(App().WaitFor(u"the placement popup"_s,
                              [](const QJsonObject& s) { return !s.value(u"activePopup"_s).toObject().isEmpty(); }));
    Key(u"f"_s);
    ASSERT_TRUE(App().WaitFor(u"a book view"_s, [](const QJsonObject& s) { return !BookView(s).isEmpty(); }));
    KeepShot(u"floating"_s);
    // The reader makes the new floating view larger; it comes back so.
    const auto floatingPanel = [](const QJsonObject& s) {
        for (const QJsonValue& v : DockPanels(s))
            if (v.toObject().value(u"dock"_s).toString() == u"floating"_s && v.toObject().value(u"visible"_s).toBool())
                return v.toObject();
        return QJsonObject();
    };
    XdotoolOnWindowsTitled(App(), u"Book view"_s, u"windowsize"_s, {u"640"_s, u"480"_s});
    ASSERT_TRUE(App().WaitFor(u"the floating view made larger"_s, [&](const QJsonObject& s) {
        return floatingPanel(s).value(u"w"_s).toInt() == 640;
    })) << Describe(App().LastState()).toStdString();
    const int height = floatingPanel(App().LastState()).value(u"h"_s).toInt();
    KeepShot(u"floating-larger"_s);
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the book view again, as large"_s, [&](const QJsonObject& s) {
        const QJsonObject p = floatingPanel(s);
        return !p.isEmpty() && !BookView(s).isEmpty() && p.value(u"w"_s).toInt() == 640 &&
               p.value(u"h"_s).toInt() == height;
    }))
        << Describe(App().LastState()).toStdString();
    KeepShot(u"floating-after-restart"_s);
}
