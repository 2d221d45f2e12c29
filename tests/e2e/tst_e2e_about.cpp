// Scenarios of the Help menu's About box and donation notice.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The widget named name inside the window named window, as the channel
// reads it now; invalid when not shown.
TWidget AboutWidget(TProgram& app, const QString& window, const QString& name)
{
    return app.FindWidget(name, window);
}

// The texts of the pages whose tabs are shown.
QStringList ShownPages(const TWidget& bar)
{
    QStringList out;
    for (const QJsonValue& v : bar.info.value(u"tabs"_s).toArray())
        if (v.toObject().value(u"w"_s).toInt() > 0)
            out << v.toObject().value(u"text"_s).toString();
    return out;
}

int PageIndex(const TWidget& bar, const QString& text)
{
    const QJsonArray tabs = bar.info.value(u"tabs"_s).toArray();
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i].toObject().value(u"text"_s).toString() == text)
            return i;
    return -1;
}

// The first column of a tree list's rows.
QStringList FirstColumn(const TWidget& list)
{
    QStringList out;
    for (const QJsonValue& v : list.info.value(u"treeRows"_s).toArray())
        out << v.toString().section(u'|', 0, 0);
    return out;
}

// Every widget of the window lies inside it: nothing cut off at a narrow or
// a wide size.
testing::AssertionResult InsideItsWindow(TProgram& app, const QString& window)
{
    const QJsonArray widgets = app.Widgets();
    const TWidget win = NamedWidget(widgets, window);
    if (!win.valid())
        return testing::AssertionFailure() << "no window " << window.toStdString();
    for (const TWidget& w : WidgetsOfWindow(widgets, win)) {
        if (w.name().isEmpty() || w.name().startsWith(u"qt_"_s))
            continue;
        if (!win.rect().contains(w.rect()))
            return testing::AssertionFailure() << w.name().toStdString() << " leaves " << window.toStdString();
    }
    return testing::AssertionSuccess();
}

}  // namespace

// Help > About on the sample library: the copyright page first (no about
// text without a branding package, no disabled modules), the credits with
// the English language file, the file locations with the library's files;
// a click on the "File" column sorts them and a second click turns the
// order round; OK closes the box.
TEST_F(E2eTest, AboutBoxShowsItsPagesAndSortsTheFiles)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuHelp"_s, u"actAbout"_s));
    TWidget tabs;
    ASSERT_TRUE(App().WaitFor(u"the About box"_s, [&](const QJsonObject& s) {
        tabs = AboutWidget(App(), u"frmSplash"_s, u"tabs/qt_tabwidget_tabbar"_s);
        return tabs.valid() && s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == u"frmSplash"_s;
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(ShownPages(tabs), (QStringList{u"Copyright information"_s, u"Credits"_s, u"File locations"_s}));
    const TWidget reader = AboutWidget(App(), u"frmSplash"_s, u"pnlReader/reader"_s);
    EXPECT_TRUE(reader.info.value(u"text"_s).toString().contains(u"Copyright"_s)) << "the copyright text first";
    const TWidget version = AboutWidget(App(), u"frmSplash"_s, u"lblVersion"_s);
    EXPECT_TRUE(version.info.value(u"text"_s).toString().startsWith(u"Version "_s));
    Shot(u"about-copyright"_s);

    ASSERT_TRUE(App().ClickTab(u"tabs/qt_tabwidget_tabbar"_s, PageIndex(tabs, u"Credits"_s), u"frmSplash"_s));
    TWidget credits;
    ASSERT_TRUE(App().WaitFor(u"the credits"_s, [&](const QJsonObject&) {
        credits = AboutWidget(App(), u"frmSplash"_s, u"lstTranslatorCredits"_s);
        return credits.valid() && !credits.info.value(u"treeRows"_s).toArray().isEmpty();
    }));
    EXPECT_TRUE(FirstColumn(credits).contains(u"English (EN)"_s));
    Shot(u"about-credits"_s);

    ASSERT_TRUE(App().ClickTab(u"tabs/qt_tabwidget_tabbar"_s, PageIndex(tabs, u"File locations"_s), u"frmSplash"_s));
    TWidget files;
    ASSERT_TRUE(App().WaitFor(u"the files"_s, [&](const QJsonObject&) {
        files = AboutWidget(App(), u"frmSplash"_s, u"lstFiles"_s);
        return files.valid() && files.info.value(u"treeRows"_s).toArray().size() > 3;
    }));
    const QStringList listed = FirstColumn(files);
    EXPECT_TRUE(listed.contains(u"english (ver. 1)"_s)) << listed.join(u", "_s).toStdString();
    const TWidget exe = AboutWidget(App(), u"frmSplash"_s, u"txtFExe"_s);
    EXPECT_TRUE(exe.info.value(u"text"_s).toString().endsWith(u"/quorvel"_s));

    // The header of the "File" column: at the top of the list.
    const QRect list = files.rect();
    const int firstWidth = files.info.value(u"columnWidths"_s).toArray().first().toInt();
    const QPoint fileHeader(list.left() + std::min(firstWidth, list.width()) / 2, list.top() + 8);
    Click(fileHeader);
    QStringList ascending;
    ASSERT_TRUE(App().WaitFor(u"the files sorted"_s, [&](const QJsonObject&) {
        ascending = FirstColumn(AboutWidget(App(), u"frmSplash"_s, u"lstFiles"_s));
        return ascending != listed;
    })) << listed.join(u", "_s).toStdString();
    Click(fileHeader);
    QStringList reversed = ascending;
    std::reverse(reversed.begin(), reversed.end());
    ASSERT_TRUE(App().WaitFor(u"the order turned round"_s, [&](const QJsonObject&) {
        return FirstColumn(AboutWidget(App(), u"frmSplash"_s, u"lstFiles"_s)) == reversed;
    })) << ascending.join(u", "_s).toStdString();
    Shot(u"about-files-sorted"_s);

    for (const QSize size : {QSize(480, 520), QSize(1000, 700)}) {
        ResizeWindowNamed(App(), u"frmSplash"_s, size.width(), size.height());
        ASSERT_TRUE(App().WaitFor(u"the box resized"_s, [&](const QJsonObject&) {
            const TWidget win = NamedWidget(App().Widgets(), u"frmSplash"_s);
            return win.valid() && win.rect().size() == size;
        }));
        EXPECT_TRUE(InsideItsWindow(App(), u"frmSplash"_s));
        Shot(u"about-"_s + QString::number(size.width()));
    }

    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmSplash"_s));
    ASSERT_TRUE(App().WaitFor(u"the About box closed"_s, [&](const QJsonObject& s) {
        return !NamedWidget(App().Widgets(), u"frmSplash"_s).valid() &&
               s.value(u"activeModal"_s).toObject().isEmpty();
    }));
}

// Help > "Give a Gift" shows the notice with the ways to give (the donation
// page, the resources on offer, a mail address), not a text that sends the
// reader back to "Give a Gift"; Close ends it.
TEST_F(E2eTest, GiveAGiftShowsTheWaysToGive)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuHelp"_s, u"actGiveAGift"_s));
    QString text;
    ASSERT_TRUE(App().WaitFor(u"the notice"_s, [&](const QJsonObject&) {
        text = AboutWidget(App(), u"frmDonate"_s, u"reader"_s).info.value(u"text"_s).toString();
        return !text.isEmpty();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(text.contains(u"www.quorvel.org/index.php/product/donate"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"www.quorvel.org/index.php/product-category/software"_s));
    EXPECT_TRUE(text.contains(u"support@quorvel.org"_s));
    EXPECT_FALSE(text.contains(u"Give a Gift"_s)) << "a notice that sends the reader in a circle";
    EXPECT_FALSE(AboutWidget(App(), u"frmDonate"_s, u"lblInfo"_s).valid()) << "no countdown outside the stricter mode";
    EXPECT_TRUE(OnScreen(NamedWidget(App().Widgets(), u"frmDonate"_s)));
    Shot(u"notice"_s);

    ASSERT_TRUE(App().ClickWidget(u"cmdClose"_s, u"frmDonate"_s));
    ASSERT_TRUE(App().WaitFor(u"the notice closed"_s, [&](const QJsonObject&) {
        return !NamedWidget(App().Widgets(), u"frmDonate"_s).valid();
    }));
}
