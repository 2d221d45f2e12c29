// Scenarios of the Preferences dialog: its tabs at the smallest and a wide
// size, changes kept over a restart, Cancel, a refused e-mail address, the
// openers in the views, and the file types and auto-start entry written
// into the test's own folders.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

const QString kPrefsTabs = u"frmClipViewOptions/pgcOptions/qt_tabwidget_tabbar"_s;

testing::AssertionResult PrefsWaitShown(TProgram& app)
{
    TWidget w;
    return app.WaitForWidget(u"frmClipViewOptions"_s, w);
}

testing::AssertionResult PrefsWaitClosed(TProgram& app)
{
    return app.WaitFor(u"Preferences closed"_s,
                       [&](const QJsonObject&) { return !app.FindWidget(u"frmClipViewOptions"_s).valid(); });
}

testing::AssertionResult PrefsOpen(TProgram& app)
{
    if (testing::AssertionResult a = app.ClickMenuItem(u"mnuFile"_s, u"actOptions"_s); !a)
        return a;
    return PrefsWaitShown(app);
}

// The current tab of the dialog: its index, and its caption in text.
int PrefsCurrentTab(TProgram& app, QString* text = nullptr)
{
    const TWidget bar = app.FindWidget(kPrefsTabs);
    const int current = bar.info.value(u"current"_s).toInt(-1);
    if (text)
        *text = bar.info.value(u"tabs"_s).toArray().at(current).toObject().value(u"text"_s).toString();
    return current;
}

// Brings tab index forward with a click on it; a tab out of sight is
// brought into sight first with the bar's scroll arrows.
testing::AssertionResult PrefsShowTab(TProgram& app, int index)
{
    for (int i = 0; i < 10 && !app.ClickTab(kPrefsTabs, index); ++i) {
        const TWidget bar = app.FindWidget(kPrefsTabs);
        const QJsonObject tab = bar.info.value(u"tabs"_s).toArray().at(index).toObject();
        const bool right = tab.value(u"x"_s).toInt() > bar.rect().center().x();
        if (testing::AssertionResult a =
                app.ClickWidget(kPrefsTabs + (right ? u"/ScrollRightButton"_s : u"/ScrollLeftButton"_s));
            !a)
            return a;
    }
    return app.WaitFor(u"tab "_s + QString::number(index), [&](const QJsonObject&) {
        return PrefsCurrentTab(app) == index;
    });
}

// Replaces the text of a spin box as a reader does.
testing::AssertionResult PrefsTypeInto(TProgram& app, const QString& name, const QString& text)
{
    const QString edit = name + u"/qt_spinbox_lineedit"_s;
    if (testing::AssertionResult a = app.ClickWidget(edit); !a)
        return a;
    Key(u"ctrl+a"_s);
    Type(text);
    return app.WaitFor(name + u" reads "_s + text, [&](const QJsonObject&) {
        return app.FindWidget(edit).info.value(u"text"_s).toString() == text;
    });
}

bool PrefsChecked(TProgram& app, const QString& name)
{
    return app.FindWidget(name).info.value(u"checked"_s).toBool();
}

// Clicks the box until it shows want.
testing::AssertionResult PrefsSetChecked(TProgram& app, const QString& name, bool want)
{
    if (PrefsChecked(app, name) == want)
        return testing::AssertionSuccess();
    if (testing::AssertionResult a = app.ClickWidget(name); !a)
        return a;
    return app.WaitFor(name + (want ? u" checked"_s : u" unchecked"_s),
                       [&](const QJsonObject&) { return PrefsChecked(app, name) == want; });
}

// The text of the open message box, empty while none shows.
QString PrefsBoxText(TProgram& app)
{
    const QJsonArray widgets = app.Widgets();
    const TWidget box = WindowOfClass(widgets, u"QMessageBox"_s);
    if (!box.valid())
        return {};
    for (const TWidget& w : WidgetsOfWindow(widgets, box))
        if (w.name() == u"qt_msgbox_label"_s)
            return w.info.value(u"text"_s).toString();
    return {};
}

testing::AssertionResult PrefsWaitForBox(TProgram& app, const QString& part)
{
    return app.WaitFor(u"a message saying "_s + part,
                       [&](const QJsonObject&) { return PrefsBoxText(app).contains(part); });
}

// The thicknesses of the splitter handles of the main window.
QSet<int> PrefsHandleThicknesses(TProgram& app)
{
    QSet<int> out;
    const QJsonArray widgets = app.Widgets();
    const TWidget main = NamedWidget(widgets, u"MainReaderForm"_s);
    for (const TWidget& w : WidgetsOfWindow(widgets, main))
        if (w.info.value(u"class"_s).toString() == u"QSplitterHandle"_s)
            out.insert(std::min(w.rect().width(), w.rect().height()));
    return out;
}

QString PrefsIniValue(const QString& file, const QString& section, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    bool in = false;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'['))
            in = line.compare(u'[' + section + u']', Qt::CaseInsensitive) == 0;
        else if (in && line.section(u'=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return line.section(u'=', 1);
    }
    return {};
}

}  // namespace

// File > "&Preferences...": the eight tabs, each looked at at the smallest
// size and once wide; the clipboard monitor's placement and the dock
// splitter size changed, OK; the splitters take the new size at once, and
// after a restart the dialog shows both values and the splitters keep it.
TEST_F(E2eTest, PreferencesShowsEveryTabAndKeepsItsChangesOverARestart)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    // The dock splitters' handles are in sight (2 pixels drawn, taken by the
    // mouse over 6).
    const QSet<int> handles = PrefsHandleThicknesses(App());
    EXPECT_FALSE(handles.isEmpty());
    EXPECT_FALSE(handles.contains(12));
    ASSERT_TRUE(PrefsOpen(App()));
    const QStringList captions = {u"General"_s,           u"Clipboard monitoring"_s, u"Global Bibleview"_s,
                                  u"Global Bookview"_s,   u"Global Layout/Colors"_s, u"Proofing"_s,
                                  u"Advanced"_s,          u"File Associations"_s};
    QString caption;
    EXPECT_EQ(PrefsCurrentTab(App(), &caption), 0) << "a first showing is on General";
    const TWidget window = App().FindWidget(u"frmClipViewOptions"_s);
    EXPECT_EQ(window.info.value(u"title"_s).toString(), u"Preferences"_s);
    ResizeWindowNamed(App(), u"frmClipViewOptions"_s, 640, 483);
    ASSERT_TRUE(App().WaitFor(u"the smallest size"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"frmClipViewOptions"_s).rect().size() == QSize(640, 483);
    }));
    for (int i = 0; i < captions.size(); ++i) {
        SCOPED_TRACE(captions[i].toStdString());
        ASSERT_TRUE(PrefsShowTab(App(), i));
        PrefsCurrentTab(App(), &caption);
        EXPECT_EQ(caption, captions[i]);
        KeepShot(u"small-"_s + QString::number(i));
    }
    ResizeWindowNamed(App(), u"frmClipViewOptions"_s, 1100, 640);
    ASSERT_TRUE(PrefsShowTab(App(), 0));
    ASSERT_TRUE(App().WaitFor(u"a wide window"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"frmClipViewOptions"_s).rect().width() == 1100;
    }));
    KeepShot(u"wide-general"_s);

    // Clipboard monitoring: from "Current position of mouse" one up.
    ASSERT_TRUE(PrefsShowTab(App(), 1));
    EXPECT_EQ(App().FindWidget(u"cmbPlacement"_s).info.value(u"text"_s).toString(), u"Current position of mouse"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmbPlacement"_s));
    Key(u"Up"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"Upper left corner chosen"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"cmbPlacement"_s).info.value(u"text"_s).toString() == u"Upper left corner"_s;
    }));
    ASSERT_TRUE(PrefsShowTab(App(), 4));
    ASSERT_TRUE(PrefsTypeInto(App(), u"splitterSize"_s, u"12"_s));
    KeepShot(u"changed"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));
    EXPECT_TRUE(App().WaitFor(u"the splitters 12 pixels wide"_s,
                              [&](const QJsonObject&) { return PrefsHandleThicknesses(App()).contains(12); }));

    ASSERT_TRUE(App().Close());
    EXPECT_EQ(PrefsIniValue(App().ConfigFile(), u"clipview"_s, u"placement"_s), u"3"_s);
    EXPECT_EQ(PrefsIniValue(App().ConfigFile(), u"general"_s, u"splitter.size"_s), u"12"_s);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    EXPECT_TRUE(App().WaitFor(u"the splitters 12 pixels wide after the restart"_s,
                              [&](const QJsonObject&) { return PrefsHandleThicknesses(App()).contains(12); }));
    ASSERT_TRUE(PrefsOpen(App()));
    ASSERT_TRUE(PrefsShowTab(App(), 1));
    EXPECT_EQ(App().FindWidget(u"cmbPlacement"_s).info.value(u"text"_s).toString(), u"Upper left corner"_s);
    ASSERT_TRUE(PrefsShowTab(App(), 4));
    EXPECT_EQ(App().FindWidget(u"splitterSize/qt_spinbox_lineedit"_s).info.value(u"text"_s).toString(), u"12"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));
}

// A changed splitter size cancelled is gone at the next showing and never
// reaches the configuration. A contact address without a dot after the at
// sign is refused with the message, the dialog stays and the box has the
// keyboard; the error-report box first tells where errors go.
TEST_F(E2eTest, PreferencesCancelKeepsNothingAndABadEmailIsRefused)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(PrefsOpen(App()));
    ASSERT_TRUE(PrefsShowTab(App(), 4));
    const QString before = App().FindWidget(u"splitterSize/qt_spinbox_lineedit"_s).info.value(u"text"_s).toString();
    ASSERT_TRUE(PrefsTypeInto(App(), u"splitterSize"_s, u"30"_s));
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));
    ASSERT_TRUE(PrefsOpen(App()));
    EXPECT_EQ(PrefsCurrentTab(App()), 4) << "a later showing keeps the tab";
    EXPECT_EQ(App().FindWidget(u"splitterSize/qt_spinbox_lineedit"_s).info.value(u"text"_s).toString(), before);

    ASSERT_TRUE(PrefsShowTab(App(), 0));
    ASSERT_TRUE(PrefsSetChecked(App(), u"chkAutoSendBugReport"_s, false));
    EXPECT_FALSE(App().FindWidget(u"txtEmail"_s).info.value(u"enabled"_s).toBool());
    ASSERT_TRUE(App().ClickWidget(u"chkAutoSendBugReport"_s));
    ASSERT_TRUE(PrefsWaitForBox(App(), u"errors.log"_s));
    KeepShot(u"error-report-notice"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the e-mail box enabled"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"txtEmail"_s).info.value(u"enabled"_s).toBool() && PrefsBoxText(App()).isEmpty();
    }));
    ASSERT_TRUE(App().ClickWidget(u"txtEmail"_s));
    Type(u"reader@nowhere"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s));
    ASSERT_TRUE(PrefsWaitForBox(App(), u"does not appear to be valid"_s));
    KeepShot(u"bad-email"_s);
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    EXPECT_TRUE(App().WaitFor(u"the dialog open, the e-mail box with the keyboard"_s, [&](const QJsonObject&) {
        return PrefsBoxText(App()).isEmpty() && App().FindWidget(u"txtEmail"_s).info.value(u"focus"_s).toBool();
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));

    ASSERT_TRUE(App().Close());
    EXPECT_NE(PrefsIniValue(App().ConfigFile(), u"general"_s, u"splitter.size"_s), u"30"_s);
    EXPECT_EQ(PrefsIniValue(App().ConfigFile(), u"general"_s, u"contact.email"_s), QString());
}

// A Bible tab's menu "Select Bibles to show..." opens Preferences on
// "Global Bibleview" with that view's Bible selected; a book view's
// "Reader's global settings" opens it on "Global Bookview".
TEST_F(E2eTest, PreferencesOpensOnTheTabTheViewsAskFor)
{
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    // The view shows another Bible than the list's first one.
    const QString shortTitle = u"WEB"_s;
    const int tab = TabOf(App().LastState(), shortTitle);
    ASSERT_GE(tab, 0) << Describe(App().LastState()).toStdString();
    const TWidget bar = App().FindWidget(u"tlbxBibles"_s, ActiveViewName(App().LastState()));
    const QJsonObject t = bar.info.value(u"tabs"_s).toArray().at(tab).toObject();
    const QPoint onTab =
        QRect(t.value(u"x"_s).toInt(), t.value(u"y"_s).toInt(), t.value(u"w"_s).toInt(), t.value(u"h"_s).toInt()).center();
    Click(onTab);
    ASSERT_TRUE(App().WaitFor(u"the view on WEB"_s, [&](const QJsonObject& s) {
        return ActiveView(s).value(u"bibleShort"_s).toString() == shortTitle;
    })) << Describe(App().LastState()).toStdString();
    Click(onTab, 3);
    ASSERT_TRUE(App().ClickMenuEntry(u"Select Bibles to show..."_s));
    ASSERT_TRUE(PrefsWaitShown(App()));
    QString caption;
    EXPECT_EQ(PrefsCurrentTab(App(), &caption), 2);
    EXPECT_EQ(caption, u"Global Bibleview"_s);
    ASSERT_TRUE(App().WaitFor(u"the view's Bible selected"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"fmBibles/vt"_s).info.value(u"currentRow"_s).toString().startsWith(shortTitle + u'|');
    })) << App().FindWidget(u"fmBibles/vt"_s).info.value(u"currentRow"_s).toString().toStdString();
    KeepShot(u"bible-order"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));

    ASSERT_TRUE(App().WaitFor(u"a book view"_s, [](const QJsonObject& s) { return !BookView(s).isEmpty(); }));
    ASSERT_TRUE(App().ClickWidget(u"tlbxModules/cmdOptions"_s, BookView(App().LastState()).value(u"name"_s).toString()));
    ASSERT_TRUE(App().ClickMenuEntry(u"Reader's global settings"_s));
    ASSERT_TRUE(PrefsWaitShown(App()));
    EXPECT_EQ(PrefsCurrentTab(App(), &caption), 3);
    EXPECT_EQ(caption, u"Global Bookview"_s);
    KeepShot(u"book-settings"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));
}

// In the test's own folders: three file types checked and OK register them
// (the next showing finds exactly those registered for the program), and
// "Startup program with Windows" with "start minimized" writes a valid
// auto-start entry that the next showing reads back.
TEST_F(E2eTest, PreferencesRegistersFileTypesAndTheAutoStartEntry)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    // The start registered every type for this program; now another copy
    // of the program is recorded as their owner, and no type is kept.
    const QString registry = App().Home() + u"/config/Quorvel/registry.ini"_s;
    ASSERT_TRUE(QFile::exists(registry));
    {
        QSettings reg(registry, QSettings::IniFormat);
        const QRegularExpression extKey(u"Classes/\\.[a-z]+/"_s, QRegularExpression::CaseInsensitiveOption);
        bool moved = false;
        for (const QString& key : reg.allKeys()) {
            if (key.contains(u"RegisteredLocation"_s, Qt::CaseInsensitive) && key.endsWith(u"/."_s)) {
                reg.setValue(key, u"/opt/another/quorvel"_s);
                moved = true;
            } else if (extKey.match(key).hasMatch()) {
                reg.remove(key);
            }
        }
        reg.sync();
        ASSERT_TRUE(moved) << reg.allKeys().join(u", "_s).toStdString();
    }
    ASSERT_TRUE(PrefsOpen(App()));
    ASSERT_TRUE(PrefsShowTab(App(), 7));
    TWidget list;
    ASSERT_TRUE(App().WaitForWidget(u"lstExts"_s, list));
    const QJsonArray items = list.info.value(u"items"_s).toArray();
    ASSERT_EQ(items.size(), 6);
    QStringList chosen;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject item = items[i].toObject();
        ASSERT_FALSE(item.value(u"checked"_s).toBool()) << item.value(u"text"_s).toString().toStdString();
        // The check box at the row's left.
        Click(QPoint(item.value(u"x"_s).toInt() + 10, item.value(u"y"_s).toInt() + item.value(u"h"_s).toInt() / 2));
        chosen << item.value(u"text"_s).toString();
    }
    const auto checkedTexts = [&] {
        QStringList out;
        for (const QJsonValue& v : App().FindWidget(u"lstExts"_s).info.value(u"items"_s).toArray())
            if (v.toObject().value(u"checked"_s).toBool())
                out << v.toObject().value(u"text"_s).toString();
        return out;
    };
    ASSERT_TRUE(App().WaitFor(u"three types checked"_s, [&](const QJsonObject&) { return checkedTexts() == chosen; }))
        << checkedTexts().join(u", "_s).toStdString();
    KeepShot(u"file-types"_s);

    ASSERT_TRUE(PrefsShowTab(App(), 0));
    ASSERT_TRUE(PrefsSetChecked(App(), u"chkAutoStart"_s, true));
    ASSERT_TRUE(App().WaitFor(u"start minimized enabled"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"chkAutoStartMinimized"_s).info.value(u"enabled"_s).toBool();
    }));
    ASSERT_TRUE(PrefsSetChecked(App(), u"chkAutoStartMinimized"_s, true));
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));

    const QString entry = App().Home() + u"/config/autostart/InTheBeginningWasQuorvel.desktop"_s;
    ASSERT_TRUE(QFile::exists(entry));
    QProcess validate;
    validate.start(u"desktop-file-validate"_s, {entry});
    ASSERT_TRUE(validate.waitForFinished(Scaled(20000)));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();

    ASSERT_TRUE(PrefsOpen(App()));
    ASSERT_TRUE(PrefsShowTab(App(), 0));
    EXPECT_TRUE(PrefsChecked(App(), u"chkAutoStart"_s));
    EXPECT_TRUE(PrefsChecked(App(), u"chkAutoStartMinimized"_s));
    ASSERT_TRUE(PrefsShowTab(App(), 7));
    EXPECT_EQ(checkedTexts(), chosen) << "the types registered for the program";
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));
}

namespace {

// A stand-in for the desktop's opener first in the PATH of the programs
// started while it lives (no browser ever starts); each call adds its
// arguments to Lines() as one line.
class TPrefsOpenerLog {
public:
    TPrefsOpenerLog() : FPath(qEnvironmentVariable("PATH"))
    {
        QFile f(FDir.filePath(u"xdg-open"_s));
        if (f.open(QIODevice::WriteOnly))
            f.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + FDir.filePath(u"opened.log"_s).toLocal8Bit() + "'\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (FDir.path() + u':' + FPath).toLocal8Bit());
    }
    ~TPrefsOpenerLog() { qputenv("PATH", FPath.toLocal8Bit()); }
    QStringList Lines() const
    {
        QFile f(FDir.filePath(u"opened.log"_s));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir FDir;
    QString FPath;
};

}  // namespace

// "Get Language codes here ISO 639-2" opens the language page of the web
// service configured in "web.service.url".
TEST_F(E2eTest, PreferencesLanguageCodesLinkOpensTheServicePage)
{
    TPrefsOpenerLog log;
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"general"_s, u"web.service.url"_s, u"http://127.0.0.1:9"_s));
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(PrefsOpen(App()));
    ASSERT_TRUE(PrefsShowTab(App(), 0));
    const TWidget link = App().FindWidget(u"lblCheckLang"_s);
    ASSERT_TRUE(link.valid());
    // On the first word of the link.
    Click(link.rect().topLeft() + QPoint(12, 8));
    EXPECT_TRUE(App().WaitFor(u"the language page asked for"_s, [&](const QJsonObject&) {
        return log.Lines() == QStringList{u"http://127.0.0.1:9/app/checkattr?name=lang"_s};
    })) << log.Lines().join(u'\n').toStdString();
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));
}

// The clipboard monitor's options button opens Preferences on "Clipboard
// monitoring"; the monitor no longer covers the dialog meanwhile.
TEST_F(E2eTest, PreferencesOpensFromTheClipboardMonitor)
{
    if (!HasXclip())
        GTEST_SKIP() << "xclip is not installed";
    // The monitor's options button is what is looked at here: the monitor
    // is kept up when the pointer leaves it (its closing is the monitor's
    // own test's), which on a busy machine it did before the click.
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(App().Close());
    ASSERT_TRUE(SetIniValue(App().ConfigFile(), u"clipview"_s, u"closeonmouse"_s, u"0"_s));
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(CopyElsewhere(u"Please read Genesis 1:1 today."_s));
    TWidget monitor;
    ASSERT_TRUE(App().WaitForWidget(u"frmClipboardViewer"_s, monitor));
    // The monitor's first showing tells what it is, once.
    ASSERT_TRUE(PrefsWaitForBox(App(), u"one-time informative message"_s));
    ASSERT_TRUE(AnswerBox(App(), u"OK"_s));
    ASSERT_TRUE(App().WaitFor(u"the notice closed"_s, [&](const QJsonObject&) { return PrefsBoxText(App()).isEmpty(); }));
    const QRect place = App().FindWidget(u"frmClipboardViewer"_s).rect();
    ASSERT_TRUE(App().ClickButtonOf(u"cmdOptions"_s, u"frmClipboardViewer"_s));
    ASSERT_TRUE(PrefsWaitShown(App()));
    EXPECT_EQ(App().FindWidget(u"frmClipboardViewer"_s).rect(), place) << "the monitor stays where it was";
    QString caption;
    EXPECT_EQ(PrefsCurrentTab(App(), &caption), 1);
    EXPECT_EQ(caption, u"Clipboard monitoring"_s);
    KeepShot(u"from-monitor"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdCancel"_s));
    ASSERT_TRUE(PrefsWaitClosed(App()));
}
