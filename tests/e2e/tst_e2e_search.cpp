// Scenarios of the Bible and book search views and the clipboard monitor.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

using namespace e2e;
using namespace Qt::StringLiterals;

// ---- The Bible search view ----

namespace {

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

// Resizes the main window (there is no window manager to ask).
void ResizeMainWindow(TProgram& app, int w, int h)
{
    ResizeWindowNamed(app, u"MainReaderForm"_s, w, h);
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
    ASSERT_TRUE(StartWithOneBibleView(App()));
    // The whole KJV by its file: its New Testament alone shares its title,
    // and the tabs' order is the library's, not the scenario's.
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s));
    ASSERT_TRUE(App().WaitFor(u"the whole KJV"_s, [](const QJsonObject& s) {
        return ActiveView(s).value(u"bibleFile"_s).toString() == u"kjv.ont"_s && ShowsVerse(s, 1, 1, 1);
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
    DoubleClick(hitRect.center());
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

namespace {

// Opens a search view in the right column over the WEB; its name.
QString OpenSearchViewOnTheWeb(TProgram& app)
{
    if (!ShowBibleFile(app, u"web.ont"_s))
        return {};
    return OpenSearchView(app);
}

}  // namespace

TEST_F(E2eTest, SearchViewHitTipStatisticsLinkTipAndABigResultExpanded)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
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

// ---- The Bible search view: operators, scope, the hits' menu, statistics
// and settings ----

namespace {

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
    ASSERT_TRUE(StartWithOneBibleView(App()));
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

// ---- The Bible search view: the on-screen keyboard and a change of
// language ----

// A reader opens the on-screen keyboard of the search view from its More
// menu: it lies under the query box with the Bible's letters, a click on
// the first key types that letter into the query and Close closes it. Then
// the reader switches to a language whose captions are much longer: the
// range link stands after its longer label, the number field after its
// longer label, and the range box and the keyboard button read the new
// names.
TEST_F(E2eTest, SearchViewKeyboardTypesALetterAndALanguageChangeKeepsTheLayout)
{
    const QString longLabel = u"Standardbereich des Operators NEARv in Versen, wenn die Anfrage keinen nennt"_s;
    ASSERT_EQ(MakeTwoLanguageProgramFolder(App(), [&](QByteArray& german) {
                  german.replace("rc_search_quick=Search the Bible (F3)", "rc_search_quick=Die Bibel durchsuchen (F3)");
                  german += "\n[TfmBibleSearch]\n"
                            "lblRange.Caption=&Bereiche, in denen gesucht wird:\n"
                            "lnkRange.Caption=(eigenen Suchbereich &festlegen)\n"
                            "lblNearRange.Caption=" + longLabel.toUtf8() + "\n"
                            "cmdVirtualKeyboard.Caption=Bildschirmtastatur...\n"
                            "RangeItems.Caption=Ganze Bibel,Altes Testament\n";
              }).toStdString(),
              "");
    App().SetProgramFolder(App().Home() + u"/program"_s);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    // In the middle area, where the view has room for longer captions.
    const QString view = OpenSearchView(App(), u"Middle area"_s);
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
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"mnuLanguages"_s));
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

// ---- The book search view ----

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
    ASSERT_TRUE(StartWithOneBibleView(App()));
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

// ---- Clipboard monitor ----

namespace {

QJsonObject MonitorOf(const QJsonObject& state) { return state.value(u"clipMonitor"_s).toObject(); }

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

    ASSERT_TRUE(CopyElsewhere(u"Please read John 3:16 and Romans 8:28 today."_s));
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
    ASSERT_TRUE(CopyElsewhere(u"nothing to see, 42 apples"_s));
    ASSERT_TRUE(App().WaitFor(u"the monitor closed"_s,
                              [](const QJsonObject& s) { return !MonitorOf(s).value(u"visible"_s).toBool(); }));
    ASSERT_TRUE(CopyElsewhere(u"Genesis 1:1-3"_s));
    ASSERT_TRUE(App().WaitFor(u"Genesis in the monitor"_s, [](const QJsonObject& s) {
        return MonitorOf(s).value(u"visible"_s).toBool() && MonitorOf(s).value(u"refs"_s).toArray().size() == 1;
    }));
    Shot(u"genesis"_s);
}

// A reader searches from the Detailed page: the options are locked while
// the search runs and the found verses are shown on the Fast page; a word
// that is nowhere stays on the Detailed page with "No verses found". A
// Strong's number typed in regular-expression mode is searched as Boolean
// after a word of explanation. The parsed query shows a wildcard as typed.
TEST_F(E2eTest, SearchFromTheDetailedPageEndsOnItsResults)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    const QString view = OpenSearchViewOnTheWeb(App());
    ASSERT_FALSE(view.isEmpty()) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 1, view));
    ASSERT_TRUE(App().WaitFor(u"the Detailed page"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"tab"_s).toInt() == 1;
    }));

    // The wildcard stays in the parsed query.
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Type(u"lov*"_s);
    ASSERT_TRUE(App().WaitFor(u"the parsed query"_s, [](const QJsonObject& s) {
        return SearchView(s).value(u"parsed"_s).toString().contains(u"lov*"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"parsed-wildcard"_s);

    // Found: the search runs with the options locked, then the Fast page.
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the results on the Fast page"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return !sv.value(u"running"_s).toBool() && sv.value(u"tab"_s).toInt() == 0 && SearchRows(s).size() > 2;
    }, 60000)) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(SearchView(App().LastState()).value(u"optionsEnabled"_s).toBool());
    KeepShot(u"results-on-fast"_s);

    // Nothing found: the Detailed page says so.
    ASSERT_TRUE(App().ClickTab(u"tabs"_s, 1, view));
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"qqxzzy"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"no verses found"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return !sv.value(u"running"_s).toBool() && sv.value(u"tab"_s).toInt() == 1
            && sv.value(u"parsed"_s).toString() == u"No verses found"_s;
    }, 60000)) << Describe(App().LastState()).toStdString();
    KeepShot(u"no-verses"_s);

    // A Strong's number in regular-expression mode: told, then Boolean.
    ASSERT_TRUE(App().ClickWidget(u"optRegEx"_s, view));
    ASSERT_TRUE(App().WaitFor(u"regular expressions"_s, [](const QJsonObject& s) {
        return !SearchView(s).value(u"boolean"_s).toBool(true);
    }));
    ASSERT_TRUE(App().ClickWidget(u"rvInput"_s, view));
    Key(u"ctrl+a"_s);
    Type(u"G2316"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the switch told"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().contains(u"switched to Boolean"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"switched-to-boolean"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"searched as Boolean"_s, [](const QJsonObject& s) {
        const QJsonObject sv = SearchView(s);
        return s.value(u"activeModal"_s).toObject().isEmpty() && !sv.value(u"running"_s).toBool()
            && sv.value(u"boolean"_s).toBool();
    }, 60000)) << Describe(App().LastState()).toStdString();
}
