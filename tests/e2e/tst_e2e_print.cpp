// Printing from the views: the preview, page setup, header and footer.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

const QString kWindow = u"frmPrintPreviewWindow"_s;

// The number of the page the preview's page list shows ("Page 3": 3); 0
// when it shows none.
int ShownPage(TProgram& app)
{
    static const QRegularExpression number(u"(\\d+)$"_s);
    const auto m = number.match(app.FindWidget(u"cmbPages"_s, kWindow).info.value(u"text"_s).toString());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Moves to the last page and answers its number.
testing::AssertionResult LastPage(TProgram& app, int& pages)
{
    if (testing::AssertionResult r = app.ClickButtonOf(u"cmdLast"_s, kWindow); !r)
        return r;
    int before = 0;
    return app.WaitFor(u"the last page in the page list"_s, [&](const QJsonObject&) {
        // The list settles on the last page: the same number twice.
        const int now = ShownPage(app);
        const bool settled = now > 1 && now == before;
        before = now;
        pages = now;
        return settled;
    });
}

// A value of section "print" of the configuration file.
QString PrintValue(const QString& config, const QString& key)
{
    QFile f(config);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inPrint = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString l = line.trimmed();
        if (l.startsWith(u'['))
            inPrint = l.compare(u"[print]"_s, Qt::CaseInsensitive) == 0;
        else if (inPrint && l.startsWith(key + u'='))
            return l.mid(key.size() + 1);
    }
    return {};
}

}  // namespace

// A reader prints a chapter from the Bible view: the preview shows its
// pages, a larger font size spreads the text over more pages, the Bible's
// own header and footer can be left out, and Escape closes the preview,
// which keeps the choices for the next time.
TEST_F(E2eTest, PrintPreviewOfAChapter)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(GoTo(App(), u"Ps 119:1"_s, 19, 119, 1));
    // Ctrl+P in the reader: the view's print command.
    ASSERT_TRUE(ClickIntoTheReader(App()));
    Key(u"ctrl+p"_s);
    TWidget preview;
    ASSERT_TRUE(App().WaitForWidget(kWindow, preview)) << App().OutputTail().toStdString();
    ASSERT_TRUE(App().WaitFor(u"the first page in the list"_s, [&](const QJsonObject&) { return ShownPage(App()) == 1; }));
    KeepShot(u"print-preview"_s);
    EXPECT_TRUE(OnScreen(preview));
    int pages = 0;
    ASSERT_TRUE(LastPage(App(), pages));
    KeepShot(u"print-last-page"_s);

    // The font-size slider one page step up (its handle clicked, then Page
    // Up): more pages.
    const TWidget slider = App().FindWidget(u"trackBar"_s, kWindow);
    ASSERT_TRUE(slider.valid());
    const QRect r = slider.rect();
    Click(QPoint(r.left() + 8 + (r.width() - 16) / 5, r.center().y()));  // at 0 of -5..20
    ASSERT_TRUE(App().WaitFor(u"the slider focused"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"trackBar"_s, kWindow).info.value(u"focus"_s).toBool();
    }));
    Key(u"Page_Up"_s);
    ASSERT_TRUE(App().WaitFor(u"the pages laid out again"_s, [&](const QJsonObject&) { return ShownPage(App()) == 1; }));
    int larger = 0;
    ASSERT_TRUE(LastPage(App(), larger));
    EXPECT_GT(larger, pages);
    KeepShot(u"print-larger-font"_s);

    // A footer of our own from the page setup: on every page.
    ASSERT_TRUE(App().ClickButtonOf(u"cmdPageSetup"_s, kWindow));
    TWidget setup;
    ASSERT_TRUE(App().WaitForWidget(u"frmPageSetup"_s, setup)) << App().OutputTail().toStdString();
    const TWidget footer = App().FindWidget(u"txtFooter"_s, u"frmPageSetup"_s);
    ASSERT_TRUE(footer.valid());
    EXPECT_EQ(footer.info.value(u"text"_s).toString(), u"- %p -"_s);  // the proposal
    Click(footer.center());
    Key(u"ctrl+a"_s);
    Type(u"Page %p of %P"_s);
    ASSERT_TRUE(App().WaitFor(u"the footer typed"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"txtFooter"_s, u"frmPageSetup"_s).info.value(u"text"_s).toString() ==
               u"Page %p of %P"_s;
    }));
    KeepShot(u"print-page-setup"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmPageSetup"_s));
    ASSERT_TRUE(App().WaitFor(u"the page setup closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmPageSetup"_s).valid();
    }));
    ASSERT_TRUE(App().ClickButtonOf(u"cmdZoomWholePage"_s, kWindow));
    KeepShot(u"print-footer"_s);

    // Without the Bible's header and footer.
    const TWidget box = App().FindWidget(u"chkBHeaderFooter"_s, kWindow);
    ASSERT_TRUE(box.valid());
    EXPECT_TRUE(box.info.value(u"checked"_s).toBool());
    Click(box.center());
    ASSERT_TRUE(App().WaitFor(u"Bible header/footer cleared"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"chkBHeaderFooter"_s, kWindow).info.value(u"checked"_s).toBool(true);
    }));
    KeepShot(u"print-no-bible-header"_s);

    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the preview closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(kWindow).valid();
    }));
    ASSERT_TRUE(App().Close());
    EXPECT_EQ(PrintValue(App().ConfigFile(), u"zoom"_s), u"4"_s);  // one page step
    EXPECT_EQ(PrintValue(App().ConfigFile(), u"bible.header.footer"_s).toLower(), u"0"_s);
    EXPECT_EQ(PrintValue(App().ConfigFile(), u"footer"_s), u"Page %p of %P"_s);
    EXPECT_EQ(PrintValue(App().ConfigFile(), u"view"_s), u"2"_s);
}
