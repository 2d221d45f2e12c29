// Scenarios of a window that keeps answering with inputs far larger than
// usual: a copied text full of references, page margins past the paper and
// a custom dictionary that names a device.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.
//
// The window's answers are timed through the inspection channel's ping,
// which the window's own thread answers; the scenarios wait on the
// window's state between the pings, never on elapsed time.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <cstdio>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// The longest the window may leave a ping unanswered here: far below the
// stalls these scenarios pin (seconds to minutes), far above what a loaded
// machine adds to an answer (stretched like every wait for a loaded one).
const qint64 kLongestSilenceMs = Scaled(1000);

QJsonObject MonitorOf(const QJsonObject& state) { return state.value(u"clipMonitor"_s).toObject(); }

QString ActiveModalText(const QJsonObject& s) { return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString(); }

// Replaces the text of a spin box of window as a reader does.
testing::AssertionResult TypeIntoSpin(TProgram& app, const QString& name, const QString& window, const QString& text)
{
    const QString edit = name + u"/qt_spinbox_lineedit"_s;
    if (testing::AssertionResult a = app.ClickWidget(edit, window); !a)
        return a;
    Key(u"ctrl+a"_s);
    Type(text);
    return app.WaitFor(name + u" reads "_s + text, [&](const QJsonObject&) {
        return app.FindWidget(edit, window).info.value(u"text"_s).toString().startsWith(text);
    });
}

}  // namespace

// Regression: the clipboard monitor drew each reference of a copied text
// by laying its whole document out again: 10 KB of references (some 730)
// held the window 20 s, 100 KB for minutes. Now the monitor shows every
// reference of 10 KB and the window answers all along. A reference of each
// Testament: verses are drawn whichever Bible is the default one.
TEST_F(E2eTest, ACopiedTextOfSevenHundredReferencesLeavesTheWindowAnswering)
{
    if (!HasXclip())
        GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString unit = u"see Gen 1:1 and John 3:16; "_s;
    QString text;
    while (text.size() + unit.size() <= 10 * 1024)
        text += unit;
    const int references = int(text.size() / unit.size()) * 2;
    ASSERT_TRUE(CopyElsewhere(text));
    qint64 longest = 0;
    QJsonObject monitor;
    ASSERT_TRUE(AnswersUntil(App(), u"the monitor with every reference"_s, [&](const QJsonObject& s) {
        monitor = MonitorOf(s);
        return monitor.value(u"visible"_s).toBool() && monitor.value(u"totRef"_s).toInt() == references - 1;
    }, longest)) << QJsonDocument(monitor).toJson().left(2000).toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMs", int(longest));
    std::printf("longest unanswered ping: %lld ms\n", static_cast<long long>(longest));
    // The popup shows the references with their verses, from whichever
    // Bible is the default one.
    const QString shown = monitor.value(u"text"_s).toString();
    EXPECT_TRUE(shown.contains(u"Genesis 1:1"_s)) << shown.left(500).toStdString();
    EXPECT_TRUE(shown.contains(u"John 3:16"_s)) << shown.left(500).toStdString();
    KeepShot(u"refs-10k"_s);
}

// Regression: a copied text of 100 KB of references (some 7,300) was drawn
// into the popup in one go and laid out at once when the popup showed: the
// window stood still for seconds once the references had been read. Now the
// popup's document is drawn in steps and laid out in slices after it shows;
// the window answers all along, and every reference is there in the end.
TEST_F(E2eTest, ACopiedTextOfSevenThousandReferencesLeavesTheWindowAnswering)
{
    if (!HasXclip())
        GTEST_SKIP() << "xclip is not installed";
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    const QString unit = u"see John 3:16 and Rom 8:28; "_s;
    QString text;
    while (text.size() + unit.size() <= 100 * 1024)
        text += unit;
    const int references = int(text.size() / unit.size()) * 2;
    ASSERT_TRUE(CopyElsewhere(text));
    qint64 longest = 0;
    QJsonObject monitor;
    ASSERT_TRUE(AnswersUntil(App(), u"the monitor with every reference laid out"_s, [&](const QJsonObject& s) {
        monitor = MonitorOf(s);
        return monitor.value(u"visible"_s).toBool() && monitor.value(u"totRef"_s).toInt() == references - 1
               && !monitor.value(u"layingOut"_s).toBool(true);
    }, longest)) << QJsonDocument(monitor).toJson().left(2000).toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMs", int(longest));
    std::printf("longest unanswered ping: %lld ms\n", static_cast<long long>(longest));
    const QString shown = monitor.value(u"text"_s).toString();
    EXPECT_TRUE(shown.contains(u"John 3:16"_s)) << shown.left(500).toStdString();
    EXPECT_TRUE(shown.contains(u"Romans 8:28"_s)) << shown.left(500).toStdString();
    KeepShot(u"refs-100k"_s);
}

// Regression: the page setup took margins past the paper (500 mm each),
// and the preview then laid the chapter out a letter a page: the window
// stood for over a minute while the memory grew by gigabytes. Now OK says
// the margins leave no room and the dialog stays for the reader to mend
// them; mended, the preview shows its pages. Margins stored past the paper
// by other means give the preview a few pages too; the window answers all
// along.
TEST_F(E2eTest, PageMarginsPastThePaperAreRefusedAndThePreviewAnswers)
{
    const QString kPreview = u"frmPrintPreviewWindow"_s, kSetup = u"frmPageSetup"_s;
    const auto pagesShown = [&](const QJsonObject&) {
        return App().FindWidget(u"cmbPages"_s, kPreview).info.value(u"text"_s).toString().endsWith(u" 1"_s);
    };
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ClickIntoTheReader(App()));
    Key(u"ctrl+p"_s);
    TWidget preview;
    ASSERT_TRUE(App().WaitForWidget(kPreview, preview)) << App().OutputTail().toStdString();
    ASSERT_TRUE(App().WaitFor(u"the first page"_s, pagesShown));

    ASSERT_TRUE(App().ClickButtonOf(u"cmdPageSetup"_s, kPreview));
    TWidget setup;
    ASSERT_TRUE(App().WaitForWidget(kSetup, setup));
    for (const QString& margin : {u"seTop"_s, u"seBottom"_s, u"seLeft"_s, u"seRight"_s})
        ASSERT_TRUE(TypeIntoSpin(App(), margin, kSetup, u"500"_s));
    KeepShot(u"margins-500"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, kSetup));
    qint64 longest = 0;
    ASSERT_TRUE(AnswersUntil(App(), u"the reason for refusing"_s, [](const QJsonObject& s) {
        return ActiveModalText(s).contains(u"no room to print"_s);
    }, longest)) << ActiveModalText(App().LastState()).toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    KeepShot(u"margins-refused"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the page setup still open"_s, [&](const QJsonObject& s) {
        return ActiveModalText(s).isEmpty() && App().FindWidget(kSetup).valid();
    }));

    // Mended: the preview lays its pages out again.
    for (const QString& margin : {u"seTop"_s, u"seBottom"_s, u"seLeft"_s, u"seRight"_s})
        ASSERT_TRUE(TypeIntoSpin(App(), margin, kSetup, u"20"_s));
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, kSetup));
    ASSERT_TRUE(App().WaitFor(u"the page setup closed, the pages shown"_s, [&](const QJsonObject& s) {
        return !App().FindWidget(kSetup).valid() && pagesShown(s);
    }));
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the preview closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(kPreview).valid();
    }));
    ASSERT_TRUE(App().Close());

    // Stored past the paper by other means: the preview still comes.
    for (const QString& key : {u"margin.top"_s, u"margin.bottom"_s, u"margin.left"_s, u"margin.right"_s})
        ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"print"_s, key, u"500"_s));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(ClickIntoTheReader(App()));
    Key(u"ctrl+p"_s);
    ASSERT_TRUE(AnswersUntil(App(), u"the preview with its pages"_s, [&](const QJsonObject& s) {
        return App().FindWidget(kPreview).valid() && pagesShown(s);
    }, longest)) << App().OutputTail().toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMs", int(longest));
    std::printf("longest unanswered ping: %lld ms\n", static_cast<long long>(longest));
    KeepShot(u"margins-stored"_s);
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the preview closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(kPreview).valid();
    }));
}

// Regression: a custom dictionary naming /dev/zero was read to its end
// when Preferences' OK was pressed: the window never answered again and
// the memory grew without end. Now OK says why the file cannot serve and
// the dialog stays, answering all along.
TEST_F(E2eTest, ACustomDictionaryThatIsNoWordListIsRefusedInPreferences)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"actOptions"_s));
    TWidget prefs;
    ASSERT_TRUE(App().WaitForWidget(u"frmClipViewOptions"_s, prefs));
    const QString tabs = u"frmClipViewOptions/pgcOptions/qt_tabwidget_tabbar"_s;
    ASSERT_TRUE(App().ClickTab(tabs, 5));
    ASSERT_TRUE(App().WaitFor(u"the Proofing tab"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"txtCustomSpellDct"_s).info.value(u"visible"_s).toBool(true)
               && App().FindWidget(tabs).info.value(u"current"_s).toInt() == 5;
    }));
    ASSERT_TRUE(App().ClickWidget(u"txtCustomSpellDct"_s));
    Key(u"ctrl+a"_s);
    Type(u"/dev/zero"_s);
    ASSERT_TRUE(App().WaitFor(u"the device named"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"txtCustomSpellDct"_s).info.value(u"text"_s).toString() == u"/dev/zero"_s;
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmClipViewOptions"_s));
    qint64 longest = 0;
    ASSERT_TRUE(AnswersUntil(App(), u"the reason for refusing"_s, [](const QJsonObject& s) {
        return ActiveModalText(s).contains(u"not a regular file"_s);
    }, longest)) << ActiveModalText(App().LastState()).toStdString();
    EXPECT_LT(longest, kLongestSilenceMs) << "the window did not answer for " << longest << " ms";
    RecordProperty("longestUnansweredMs", int(longest));
    std::printf("longest unanswered ping: %lld ms\n", static_cast<long long>(longest));
    KeepShot(u"custom-dictionary-refused"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"Preferences still open, the box with the keyboard"_s, [&](const QJsonObject& s) {
        return ActiveModalText(s).isEmpty() && App().FindWidget(u"frmClipViewOptions"_s).valid()
               && App().FindWidget(u"txtCustomSpellDct"_s).info.value(u"focus"_s).toBool();
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s, u"frmClipViewOptions"_s));
    ASSERT_TRUE(App().WaitFor(u"Preferences closed"_s, [&](const QJsonObject&) {
        return !App().FindWidget(u"frmClipViewOptions"_s).valid();
    }));
}
