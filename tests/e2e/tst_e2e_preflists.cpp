// Scenarios of the lists in the Preferences dialog: the highlight colours
// (a colour picked in the colour dialog, "Default Highlight Colors") and
// the chooser of additional Bibles for verse popups.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

const QString kPrefListsTabs = u"frmClipViewOptions/pgcOptions/qt_tabwidget_tabbar"_s;

testing::AssertionResult PrefListsOpen(TProgram& app)
{
    if (testing::AssertionResult a = app.ClickMenuItem(u"mnuFile"_s, u"actOptions"_s); !a)
        return a;
    TWidget w;
    return app.WaitForWidget(u"frmClipViewOptions"_s, w);
}

testing::AssertionResult PrefListsClose(TProgram& app, const QString& button)
{
    if (testing::AssertionResult a = app.ClickWidget(button); !a)
        return a;
    return app.WaitFor(u"Preferences closed"_s,
                       [&](const QJsonObject&) { return !app.FindWidget(u"frmClipViewOptions"_s).valid(); });
}

int PrefListsCurrentTab(TProgram& app)
{
    return app.FindWidget(kPrefListsTabs).info.value(u"current"_s).toInt(-1);
}

// Brings tab index forward: a click on it, or Ctrl+Tab while it is out of
// sight behind the bar's scroll arrows.
testing::AssertionResult PrefListsShowTab(TProgram& app, int index)
{
    if (!app.ClickTab(kPrefListsTabs, index)) {
        for (int i = 0; i < 8 && PrefListsCurrentTab(app) != index; ++i) {
            const int before = PrefListsCurrentTab(app);
            Key(u"ctrl+Tab"_s);
            app.WaitFor(
                u"the next tab"_s, [&](const QJsonObject&) { return PrefListsCurrentTab(app) != before; }, 2000);
        }
    }
    return app.WaitFor(u"tab "_s + QString::number(index),
                       [&](const QJsonObject&) { return PrefListsCurrentTab(app) == index; });
}

// The rows of the highlight list: colour ("$00BBGGRR") and rectangle.
QJsonArray PrefListsHighlightRows(TProgram& app)
{
    return app.FindWidget(u"vtHLCLRs"_s).info.value(u"hlRows"_s).toArray();
}

QString PrefListsRowColor(TProgram& app, int row)
{
    return PrefListsHighlightRows(app).at(row).toObject().value(u"color"_s).toString();
}

testing::AssertionResult PrefListsWaitForRowColor(TProgram& app, int row, const QString& color)
{
    return app.WaitFor(u"highlight row "_s + QString::number(row + 1) + u" in "_s + color,
                       [&](const QJsonObject&) { return PrefListsRowColor(app, row) == color; });
}

QString PrefListsIniValue(const QString& file, const QString& section, const QString& key, bool* found = nullptr)
{
    if (found)
        *found = false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    bool in = false;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'['))
            in = line.compare(u'[' + section + u']', Qt::CaseInsensitive) == 0;
        else if (in && line.section(u'=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            if (found)
                *found = true;
            return line.section(u'=', 1);
        }
    }
    return {};
}

// The "bible:" sections of the configuration file, each as its key=value
// lines.
QMap<QString, QStringList> PrefListsBibleSections(const QString& file)
{
    QMap<QString, QStringList> sections;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return sections;
    QString current;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            current = line.mid(1, line.size() - 2);
            if (current.startsWith(u"bible:"_s, Qt::CaseInsensitive))
                sections[current];
            else
                current.clear();
        } else if (!current.isEmpty() && !line.isEmpty()) {
            sections[current] << line;
        }
    }
    return sections;
}

int PrefListsCheckedBibles(TProgram& app)
{
    return app.FindWidget(u"fmBibles/vt"_s).info.value(u"checkedRows"_s).toInt(-1);
}

}  // namespace

// "Global Bibleview": OK without a change writes no "bible:" section; the
// list's "Uncheck all" leaves only the default Bible checked, and OK
// stores every other Bible as hidden, and nothing else about them; the
// next start shows them unchecked (but the one sharing the default's
// title).
TEST_F(E2eTest, PrefListsBibleTextsStoreOnlyWhatChanged)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(PrefListsOpen(App()));
    ASSERT_TRUE(PrefListsShowTab(App(), 2));
    ASSERT_TRUE(App().WaitFor(u"every Bible checked"_s, [&](const QJsonObject&) {
        return PrefListsCheckedBibles(App()) == 5;
    })) << PrefListsCheckedBibles(App());
    ASSERT_TRUE(PrefListsClose(App(), u"cmdOK"_s));
    ASSERT_TRUE(App().Close());
    EXPECT_TRUE(PrefListsBibleSections(App().ConfigFile()).isEmpty());

    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(PrefListsOpen(App()));
    ASSERT_TRUE(PrefListsShowTab(App(), 2));
    // "Uncheck all/selected", behind the toolbar's extension arrow while
    // the toolbar is too narrow for it.
    if (App().FindWidget(u"qt_toolbar_ext_button"_s, u"fmBibles"_s).valid()) {
        ASSERT_TRUE(App().ClickWidget(u"qt_toolbar_ext_button"_s, u"fmBibles"_s));
        ASSERT_TRUE(App().ClickMenuEntry(u"Uncheck all/selected"_s));
    } else {
        ASSERT_TRUE(App().ClickButtonOf(u"actDelAll"_s, u"fmBibles"_s));
    }
    ASSERT_TRUE(App().WaitFor(u"only the default Bible checked"_s, [&](const QJsonObject&) {
        return PrefListsCheckedBibles(App()) == 1;
    })) << PrefListsCheckedBibles(App());
    KeepShot(u"bible-texts"_s);
    ASSERT_TRUE(PrefListsClose(App(), u"cmdOK"_s));
    ASSERT_TRUE(App().Close());
    const QMap<QString, QStringList> sections = PrefListsBibleSections(App().ConfigFile());
    // The whole KJV (the default, kept) and its New Testament share the
    // title "kjv", and with it their section: the section stays unwritten,
    // or the kept KJV would be hidden too at the next start.
    EXPECT_EQ(QStringList(sections.keys()), (QStringList{u"bible:kjv-ot"_s, u"bible:rv1909"_s, u"bible:web"_s}));
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        EXPECT_EQ(it.value(), QStringList{u"visible=0"_s}) << it.key().toStdString();

    // The next start has them hidden.
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(PrefListsOpen(App()));
    ASSERT_TRUE(PrefListsShowTab(App(), 2));
    ASSERT_TRUE(App().WaitFor(u"the KJV of both testaments still checked"_s, [&](const QJsonObject&) {
        return PrefListsCheckedBibles(App()) == 2;
    })) << PrefListsCheckedBibles(App());
    ASSERT_TRUE(PrefListsClose(App(), u"cmdCancel"_s));
}

// "Global Layout/Colors": the 15 highlight colours of the light set, each
// row painted in its colour. A click on row 2 opens the colour dialog; the
// colour typed there is the row's at once and stays after OK. The right
// button's "Default Highlight Colors" brings the defaults back at once,
// and Cancel does not undo it: the stored list is gone after the program
// ends.
TEST_F(E2eTest, PrefListsHighlightColoursChangeAndResetToTheDefaults)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(PrefListsOpen(App()));
    ASSERT_TRUE(PrefListsShowTab(App(), 4));
    ASSERT_TRUE(App().WaitFor(u"15 highlight rows"_s,
                              [&](const QJsonObject&) { return PrefListsHighlightRows(App()).size() == 15; }));
    TWidget list = App().FindWidget(u"vtHLCLRs"_s);
    EXPECT_EQ(list.info.value(u"header"_s).toString(), u"Light Highlight Color"_s);
    EXPECT_EQ(PrefListsRowColor(App(), 0), u"$0088FFFF"_s);
    EXPECT_EQ(PrefListsRowColor(App(), 1), u"$0064E0FF"_s);
    KeepShot(u"highlight-list"_s);

    const QJsonObject row2 = PrefListsHighlightRows(App()).at(1).toObject();
    Click(RectOf(row2).center());
    TWidget dialog;
    ASSERT_TRUE(App().WaitFor(u"the colour dialog"_s, [&](const QJsonObject&) {
        dialog = WindowOfClass(App().Widgets(), u"QColorDialog"_s);
        return dialog.valid();
    }));
    KeepShot(u"colour-dialog"_s);
    // Its HTML box: the one line edit that is not a spin box's.
    TWidget html;
    for (const TWidget& w : WidgetsOfWindow(App().Widgets(), dialog))
        if (w.info.value(u"class"_s).toString() == u"QLineEdit"_s && w.name() != u"qt_spinbox_lineedit"_s)
            html = w;
    ASSERT_TRUE(html.valid());
    Click(html.center());
    Key(u"ctrl+a"_s);
    Type(u"#a0d0ff"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"the colour dialog closed"_s, [&](const QJsonObject&) {
        return !WindowOfClass(App().Widgets(), u"QColorDialog"_s).valid();
    }));
    ASSERT_TRUE(PrefListsWaitForRowColor(App(), 1, u"$00FFD0A0"_s));
    KeepShot(u"highlight-row-2-changed"_s);
    ASSERT_TRUE(PrefListsClose(App(), u"cmdOK"_s));

    // Shown again: the saved colour; the defaults at the right button.
    ASSERT_TRUE(PrefListsOpen(App()));
    ASSERT_TRUE(PrefListsShowTab(App(), 4));
    ASSERT_TRUE(PrefListsWaitForRowColor(App(), 1, u"$00FFD0A0"_s));
    TWidget menu;
    ASSERT_TRUE(OpenReaderMenu(App(), RectOf(PrefListsHighlightRows(App()).at(5).toObject()).center(), menu));
    const QJsonArray entries = menu.info.value(u"actions"_s).toArray();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().toObject().value(u"text"_s).toString(), u"Default Highlight Colors"_s);
    KeepShot(u"highlight-menu"_s);
    ASSERT_TRUE(App().ClickMenuEntry(u"Default Highlight Colors"_s));
    ASSERT_TRUE(PrefListsWaitForRowColor(App(), 1, u"$0064E0FF"_s));
    ASSERT_TRUE(PrefListsClose(App(), u"cmdCancel"_s));
    ASSERT_TRUE(App().Close());

    bool stored = true;
    PrefListsIniValue(App().ConfigFile(), u"general"_s, u"light_hlclrs"_s, &stored);
    EXPECT_FALSE(stored) << "the reset is kept after Cancel";
}

// "Advanced": "Choose Bibles..." opens the Bible chooser below the link;
// a Bible checked there and OK in the chooser and the dialog store it as
// an additional popup Bible, with the chooser's size.
TEST_F(E2eTest, PrefListsPopupBiblesAreChosenBelowTheLink)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(PrefListsOpen(App()));
    ASSERT_TRUE(PrefListsShowTab(App(), 6));
    TWidget link;
    ASSERT_TRUE(App().WaitForWidget(u"lblVRefsChooseBibles"_s, link));
    Click(link.center());
    TWidget popup;
    ASSERT_TRUE(App().WaitForWidget(u"pmPopupBibles"_s, popup));
    const QRect linkRect = link.rect();
    EXPECT_LE((popup.rect().topLeft() - QPoint(linkRect.left(), linkRect.bottom() + 1)).manhattanLength(), 4)
        << "popup at " << popup.rect().x() << "," << popup.rect().y() << ", link at " << linkRect.x() << ","
        << linkRect.y() << "+" << linkRect.height();
    EXPECT_TRUE(OnScreen(popup));

    TWidget chooserList;
    ASSERT_TRUE(App().WaitFor(u"the chooser's list"_s, [&](const QJsonObject&) {
        chooserList = App().FindWidget(u"lst"_s, u"pmPopupBibles"_s);
        return !chooserList.info.value(u"items"_s).toArray().isEmpty();
    }));
    const QJsonObject first = chooserList.info.value(u"items"_s).toArray().first().toObject();
    ASSERT_FALSE(first.value(u"checked"_s).toBool());
    Click(QPoint(first.value(u"x"_s).toInt() + 10, first.value(u"y"_s).toInt() + first.value(u"h"_s).toInt() / 2));
    ASSERT_TRUE(App().WaitFor(u"the first Bible checked"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"lst"_s, u"pmPopupBibles"_s).info.value(u"items"_s).toArray().first().toObject().value(
            u"checked"_s).toBool();
    }));
    KeepShot(u"popup-bibles"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdClose"_s, u"pmPopupBibles"_s));
    ASSERT_TRUE(App().WaitFor(u"the chooser closed"_s,
                              [&](const QJsonObject&) { return !App().FindWidget(u"pmPopupBibles"_s).valid(); }));
    ASSERT_TRUE(PrefListsClose(App(), u"cmdOK"_s));
    ASSERT_TRUE(App().Close());

    const QString config = App().ConfigFile();
    EXPECT_FALSE(PrefListsIniValue(config, u"general"_s, u"popup.extra.bibles"_s).isEmpty());
    EXPECT_FALSE(PrefListsIniValue(config, u"general"_s, u"popup.extra.bibles._order_"_s).isEmpty());
    EXPECT_EQ(PrefListsIniValue(config, u"general"_s, u"popup.extra.bibles.popup.width"_s).toInt(),
              popup.rect().width());
    EXPECT_EQ(PrefListsIniValue(config, u"general"_s, u"popup.extra.bibles.popup.height"_s).toInt(),
              popup.rect().height());
}

// "Proofing": the system's dictionary is listed as "language  |  path"
// and checked; unchecked and OK, it is stored as switched off, and the
// next showing has it unchecked. The custom word list box shows the
// default file.
TEST_F(E2eTest, PrefListsDictionaryIsSwitchedOff)
{
    const QString dic = u"/usr/share/hunspell/en_US.dic"_s;
    if (!QFile::exists(dic))
        GTEST_SKIP() << "no en_US dictionary on this machine";
    ASSERT_TRUE(StartWithOneBibleView(App()));
    // The dictionaries are found in the background: the list is filled
    // from what was found when the dialog shows.
    QJsonArray items;
    QElapsedTimer timer;
    timer.start();
    while (items.isEmpty() && timer.elapsed() < Scaled(kWaitMs)) {
        ASSERT_TRUE(PrefListsOpen(App()));
        ASSERT_TRUE(PrefListsShowTab(App(), 5));
        TWidget list;
        ASSERT_TRUE(App().WaitForWidget(u"lstSpellDcts"_s, list));
        items = list.info.value(u"items"_s).toArray();
        if (items.isEmpty()) {
            ASSERT_TRUE(PrefListsClose(App(), u"cmdCancel"_s));
        }
    }
    ASSERT_FALSE(items.isEmpty()) << "no dictionary listed";
    QJsonObject item;
    for (const QJsonValue& v : items)
        if (v.toObject().value(u"text"_s).toString() == u"en_US  |  "_s + dic)
            item = v.toObject();
    ASSERT_FALSE(item.isEmpty());
    EXPECT_TRUE(item.value(u"checked"_s).toBool());
    const QString customDct = App().FindWidget(u"txtCustomSpellDct"_s).info.value(u"text"_s).toString();
    EXPECT_TRUE(customDct.endsWith(u"/customdct.txt"_s)) << customDct.toStdString();
    Click(QPoint(item.value(u"x"_s).toInt() + 10, item.value(u"y"_s).toInt() + item.value(u"h"_s).toInt() / 2));
    const auto checked = [&] {
        for (const QJsonValue& v : App().FindWidget(u"lstSpellDcts"_s).info.value(u"items"_s).toArray())
            if (v.toObject().value(u"text"_s).toString().endsWith(dic))
                return v.toObject().value(u"checked"_s).toBool();
        return true;
    };
    ASSERT_TRUE(App().WaitFor(u"the dictionary unchecked"_s, [&](const QJsonObject&) { return !checked(); }));
    KeepShot(u"dictionaries"_s);
    ASSERT_TRUE(PrefListsClose(App(), u"cmdOK"_s));

    ASSERT_TRUE(PrefListsOpen(App()));
    ASSERT_TRUE(PrefListsShowTab(App(), 5));
    ASSERT_TRUE(App().WaitFor(u"the dictionary still unchecked"_s, [&](const QJsonObject&) { return !checked(); }));
    ASSERT_TRUE(PrefListsClose(App(), u"cmdCancel"_s));
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(PrefListsIniValue(App().ConfigFile(), u"general"_s, u"spell.dcts.disabled"_s), dic + u"|"_s);
}
