// Scenarios of settings that must outlive a kill: the layout and the place,
// a Preferences value, a snippet and a cross-reference set shown in the
// Bible view, each on the disk while the program runs; kills at any moment
// never leave config.ini unreadable; a number typed out of range into
// Preferences and taken by OK's shortcut.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <utility>
#include <QSet>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A value of config.ini as it is on the disk now (empty when absent).
QString OnDisk(TProgram& app, const QString& section, const QString& key)
{
    QFile f(app.ConfigFile());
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

testing::AssertionResult WaitOnDisk(TProgram& app, const QString& section, const QString& key,
                                    const std::function<bool(const QString&)>& pred)
{
    return app.WaitFor(u"config.ini holding ["_s + section + u"] "_s + key, [&](const QJsonObject&) {
        return pred(OnDisk(app, section, key));
    });
}

// Why the file is no sound config.ini (empty when it is): every line a
// section, a setting inside one or blank, ending with a line end.
QString Unsound(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return u"cannot be read"_s;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (bytes.trimmed().isEmpty())
        return u"empty"_s;
    if (!bytes.endsWith('\n'))
        return u"cut off: "_s + QString::fromUtf8(bytes.right(80));
    if (bytes.contains('\0'))
        return u"holds NUL bytes"_s;
    bool inSection = false;
    for (const QString& raw : QString::fromUtf8(bytes).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']'))
            inSection = true;
        else if (!inSection || !line.contains(u'='))
            return u"stray line: "_s + line;
    }
    return {};
}

QStringList DamagedCopies(TProgram& app)
{
    return QFileInfo(app.ConfigFile()).dir().entryList({u"config.ini.damaged*"_s}, QDir::Files);
}

bool ModalIs(const QJsonObject& s, const QString& name)
{
    return s.value(u"activeModal"_s).toObject().value(u"name"_s).toString() == name;
}

bool NoModal(const QJsonObject& s)
{
    return s.value(u"activeModal"_s).toObject().isEmpty();
}

QJsonObject XrefLinkToExodus314(const QJsonObject& s)
{
    for (const QJsonValue& l : ActiveView(s).value(u"links"_s).toArray())
        if (l.toObject().value(u"tag"_s).toString().contains(u"_XREF_"_s) &&
            l.toObject().value(u"tag"_s).toString().contains(u"2.3.14"_s))
            return l.toObject();
    return {};
}

// The thicknesses of the splitter handles of the main window.
QSet<int> HandleThicknesses(TProgram& app)
{
    QSet<int> out;
    const QJsonArray widgets = app.Widgets();
    const TWidget main = NamedWidget(widgets, u"MainReaderForm"_s);
    for (const TWidget& w : WidgetsOfWindow(widgets, main))
        if (w.info.value(u"class"_s).toString() == u"QSplitterHandle"_s)
            out.insert(std::min(w.rect().width(), w.rect().height()));
    return out;
}

testing::AssertionResult OpenPreferencesOnTab(TProgram& app, int tab)
{
    if (testing::AssertionResult a = app.ClickMenuItem(u"mnuFile"_s, u"actOptions"_s); !a)
        return a;
    TWidget w;
    if (testing::AssertionResult a = app.WaitForWidget(u"frmClipViewOptions"_s, w); !a)
        return a;
    const QString bar = u"frmClipViewOptions/pgcOptions/qt_tabwidget_tabbar"_s;
    if (testing::AssertionResult a = app.ClickTab(bar, tab); !a)
        return a;
    return app.WaitFor(u"Preferences tab "_s + QString::number(tab), [&](const QJsonObject&) {
        return app.FindWidget(bar).info.value(u"current"_s).toInt(-1) == tab;
    });
}

// Types into a spin box of Preferences, the keyboard left in it.
testing::AssertionResult TypeIntoSpin(TProgram& app, const QString& name, const QString& text)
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

testing::AssertionResult OkByItsShortcut(TProgram& app)
{
    Key(u"alt+o"_s);
    return app.WaitFor(u"Preferences closed"_s,
                       [&](const QJsonObject&) { return !app.FindWidget(u"frmClipViewOptions"_s).valid(); });
}

}  // namespace

// Regression: config.ini was written only at the end of a run: a kill lost
// the views and the place, Preferences, snippets and the cross-reference
// sets a Bible view shows. Each change is waited for on the disk (not on
// time), then the program is killed and started again.
TEST_F(E2eTest, SettingsChangedWhileRunningOutliveAKill)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-settings-kill"_s;
    QDir(folder).removeRecursively();
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    // A whole Bible, whichever tab the library puts first.
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    const QString bibleSection = u"tlbx."_s + ActiveViewName(App().LastState());

    // The place: the running saves write it without any change by the
    // reader; then another verse.
    QString before;
    ASSERT_TRUE(WaitOnDisk(App(), bibleSection, u"dbv.current.verse"_s, [&](const QString& v) {
        before = v;
        return !v.isEmpty();
    }));
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(WaitOnDisk(App(), bibleSection, u"dbv.current.verse"_s, [&](const QString& v) { return !v.isEmpty() && v != before; }));

    // The layout: a book view beside the Bible view.
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    const QString bookSection = u"tlbx."_s + BookView(App().LastState()).value(u"name"_s).toString();
    ASSERT_TRUE(WaitOnDisk(App(), bookSection, u"bkv.link"_s, [](const QString& v) { return !v.isEmpty(); }));

    // A snippet made in the manager of the notes' reader.
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2, reader.value(u"y"_s).toInt() + 20), 3);
    TWidget menu;
    ASSERT_TRUE(App().WaitForWidget(u"popupReader"_s, menu)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickMenuEntry(u"Insert ..."_s));
    ASSERT_TRUE(App().ClickMenuEntry(u"Insert Manager"_s));
    ASSERT_TRUE(App().WaitFor(u"the snippet manager"_s, [](const QJsonObject& s) { return ModalIs(s, u"frmSnippets"_s); }))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"edtDescr"_s, u"frmSnippets"_s));
    Type(u"Sign"_s);
    ASSERT_TRUE(App().ClickWidget(u"edtValue"_s, u"frmSnippets"_s));
    Type(u"Yours in Him"_s);
    ASSERT_TRUE(App().WaitFor(u"Add enabled"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"cmdAdd"_s, u"frmSnippets"_s).info.value(u"enabled"_s).toBool();
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdAdd"_s, u"frmSnippets"_s));
    ASSERT_TRUE(WaitOnDisk(App(), u"Snippets"_s, u"Sign"_s, [](const QString& v) { return v == u"Yours in Him"_s; }));
    KeepShot(u"snippet"_s);
    ASSERT_TRUE(App().ClickWidget(u"cmdClose"_s, u"frmSnippets"_s));
    ASSERT_TRUE(App().WaitFor(u"the manager closed"_s, NoModal));

    // A Preferences value: the dock splitters 7 pixels wide.
    ASSERT_TRUE(OpenPreferencesOnTab(App(), 4));
    ASSERT_TRUE(TypeIntoSpin(App(), u"splitterSize"_s, u"7"_s));
    ASSERT_TRUE(OkByItsShortcut(App()));
    ASSERT_TRUE(WaitOnDisk(App(), u"general"_s, u"splitter.size"_s, [](const QString& v) { return v == u"7"_s; }));

    // A cross reference added at a verse: its set is shown in the view.
    const QRect bible = ReaderRect(App().LastState());
    ASSERT_TRUE(OpenReaderMenu(App(), QPoint(bible.left() + 60, bible.top() + bible.height() / 2), menu));
    const TWidget add = EntryStarting(menu, u"Add cross-reference from "_s);
    ASSERT_TRUE(add.valid() && add.info.value(u"enabled"_s).toBool()) << QJsonDocument(menu.info).toJson().toStdString();
    Click(add.center());
    ASSERT_TRUE(App().WaitFor(u"the add window"_s, [](const QJsonObject& s) { return ModalIs(s, u"frmAddXref"_s); }))
        << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"txtVRefFrom"_s, u"frmAddXref"_s));
    Type(u"Ex 3:14-15"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"OK enabled for the target"_s, [&](const QJsonObject&) {
        return App().FindWidget(u"cmdOK"_s, u"frmAddXref"_s).info.value(u"enabled"_s).toBool();
    }));
    ASSERT_TRUE(App().ClickWidget(u"cmdOK"_s, u"frmAddXref"_s));
    ASSERT_TRUE(App().WaitFor(u"the link to Exodus 3:14"_s, [](const QJsonObject& s) {
        return NoModal(s) && !XrefLinkToExodus314(s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(WaitOnDisk(App(), bibleSection, u"dbv.xrefs.overlay.userlist"_s, [](const QString& v) { return !v.isEmpty(); }));
    KeepShot(u"before-kill"_s);

    App().Kill();
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"the place, the notes and the cross reference back"_s, [](const QJsonObject& s) {
        return ShowsVerse(s, 43, 3, 16) && BookView(s).value(u"module"_s).toString() == u"mine"_s &&
               !XrefLinkToExodus314(s).isEmpty();
    })) << Describe(App().LastState()).toStdString();
    EXPECT_TRUE(App().WaitFor(u"the splitters 7 pixels wide"_s,
                              [&](const QJsonObject&) { return HandleThicknesses(App()).contains(7); }));
    EXPECT_EQ(OnDisk(App(), u"Snippets"_s, u"Sign"_s), u"Yours in Him"_s);
    EXPECT_TRUE(DamagedCopies(App()).isEmpty());
    KeepShot(u"after-kill"_s);
}

// Kills at moments the scenario does not choose (right after a change, or
// right after its save reached the disk) never leave config.ini unreadable:
// each start finds a sound file and nothing to report.
TEST_F(E2eTest, KillsAtAnyMomentNeverLeaveAnUnreadableConfig)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QString section = u"tlbx."_s + ActiveViewName(App().LastState());
        // The verse on disk before the move: a move that ends elsewhere
        // changes it (a move back to where the round began does not).
        const QString was = OnDisk(App(), section, u"dbv.current.verse"_s);
        const int chapterBefore = ActiveView(App().State()).value(u"chapter"_s).toInt();
        const int chapter = 1 + int(random.bounded(40));
        ASSERT_TRUE(GoTo(App(), u"Gen "_s + QString::number(chapter) + u":1"_s, 1, chapter, 1));
        int steps = int(random.bounded(4));
        for (int step = steps; step > 0; --step)
            Key(random.bounded(2) ? u"ctrl+Next"_s : u"ctrl+Prior"_s);
        if (random.bounded(2)) {
            // The keys' moves done (the chapter stays put in two reads).
            int last = -1;
            ASSERT_TRUE(App().WaitFor(u"the chapter at rest"_s, [&](const QJsonObject& st) {
                const int now = ActiveView(st).value(u"chapter"_s).toInt();
                return std::exchange(last, now) == now;
            }));
            if (last != chapterBefore) {
                ASSERT_TRUE(WaitOnDisk(App(), section, u"dbv.current.verse"_s, [&](const QString& v) { return v != was; }));
            }
        }
        App().Kill();
        const QString unsound = Unsound(App().ConfigFile());
        ASSERT_TRUE(unsound.isEmpty()) << unsound.toStdString();
        ASSERT_TRUE(App().Start());
        ASSERT_TRUE(App().WaitFor(u"a verse and no message"_s,
                                  [](const QJsonObject& s) { return ShowsAVerse(s) && NoModal(s); }))
            << Describe(App().LastState()).toStdString();
    }
    EXPECT_TRUE(DamagedCopies(App()).isEmpty()) << DamagedCopies(App()).join(u", "_s).toStdString();
}

// Regression: a number typed below the range of a Preferences box and taken
// by OK's shortcut, the keyboard still in the box, was stored as typed
// ("Seconds=2" for the 3..200 seconds of the clipboard monitor).
TEST_F(E2eTest, PreferencesOkByItsShortcutStoresTypedNumbersInRange)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(OpenPreferencesOnTab(App(), 1));
    if (!App().FindWidget(u"chkAutoClose"_s).info.value(u"checked"_s).toBool()) {
        ASSERT_TRUE(App().ClickWidget(u"chkAutoClose"_s));
        ASSERT_TRUE(App().WaitFor(u"the seconds box enabled"_s, [&](const QJsonObject&) {
            return App().FindWidget(u"edtSeconds"_s).info.value(u"enabled"_s).toBool();
        }));
    }
    ASSERT_TRUE(TypeIntoSpin(App(), u"edtSeconds"_s, u"2"_s));
    KeepShot(u"typed"_s);
    ASSERT_TRUE(OkByItsShortcut(App()));
    ASSERT_TRUE(WaitOnDisk(App(), u"clipview"_s, u"Seconds"_s, [](const QString& v) { return !v.isEmpty(); }));
    EXPECT_EQ(OnDisk(App(), u"clipview"_s, u"Seconds"_s), u"3"_s);
}

namespace {

QJsonObject PanelNamed(const QJsonObject& s, const QString& name)
{
    for (const QJsonValue& p : s.value(u"docks"_s).toObject().value(u"panels"_s).toArray())
        if (p.toObject().value(u"name"_s).toString() == name)
            return p.toObject();
    return {};
}

// The panel that holds the active Bible view.
QString ActivePanelName(const QJsonObject& s)
{
    for (const QJsonValue& p : s.value(u"docks"_s).toObject().value(u"panels"_s).toArray())
        if (p.toObject().value(u"active"_s).toBool() &&
            p.toObject().value(u"name"_s).toString().startsWith(u"_bible_view_dock_"_s))
            return p.toObject().value(u"name"_s).toString();
    return {};
}

}  // namespace

// Regression: while a view was maximised the running saves took neither
// the layout nor the place: maximised, gone to Acts 2:1, killed, the next
// start was at the old place. Now the place reaches the disk as always and
// the view comes back maximised where the reader left it.
TEST_F(E2eTest, AMaximisedViewsPlaceOutlivesAKill)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    ASSERT_TRUE(ClickIntoTheReader(App()));
    const QString panel = ActivePanelName(App().LastState());
    ASSERT_FALSE(panel.isEmpty()) << Describe(App().LastState()).toStdString();
    const QString section = u"tlbx."_s + ActiveViewName(App().LastState());
    ASSERT_TRUE(App().ClickMenuItem(u"mnuWindow"_s, u"actMaximizeView"_s));
    ASSERT_TRUE(App().WaitFor(u"the view maximised"_s, [&](const QJsonObject& s) {
        return PanelNamed(s, panel).value(u"maximized"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(WaitOnDisk(App(), u"tlbx."_s + panel, u"minmax.dp.Maximized"_s,
                           [](const QString& v) { return v.compare(u"true"_s, Qt::CaseInsensitive) == 0 || v == u"1"_s; }));
    const QString before = OnDisk(App(), section, u"dbv.current.verse"_s);
    ASSERT_TRUE(GoTo(App(), u"Acts 2:1"_s, 44, 2, 1));
    ASSERT_TRUE(WaitOnDisk(App(), section, u"dbv.current.verse"_s, [&](const QString& v) { return !v.isEmpty() && v != before; }));
    KeepShot(u"maximised-before-kill"_s);

    App().Kill();
    ASSERT_TRUE(App().Start());
    ASSERT_TRUE(App().WaitFor(u"Acts 2:1 in the maximised view"_s, [&](const QJsonObject& s) {
        return ShowsVerse(s, 44, 2, 1) && PanelNamed(s, panel).value(u"maximized"_s).toBool() && NoModal(s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"maximised-after-kill"_s);
}

// Regression: a settings save that failed (a full disk, a folder that
// cannot be written) opened a box a moment later, whatever the reader was
// doing: a reference being typed into the verse box went into the box,
// which closed unread. The notice now stands in the window and takes no
// keys; the reader closes it.
TEST_F(E2eTest, AFailedSettingsSaveIsToldWithoutTakingTheReadersKeys)
{
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBible(App(), u"WEB"_s, u"web"_s));
    // The saves write "config.ini.new" first: a folder of that name makes
    // every save fail (also for a user whom no file mode stops).
    const QString blocker = App().ConfigFile() + u".new"_s;
    ASSERT_TRUE(QDir().mkpath(blocker));
    const auto unblock = qScopeGuard([&] { QDir(blocker).removeRecursively(); });
    // A change for the saver to write, then the reader types a reference
    // while the failure comes.
    ASSERT_TRUE(GoTo(App(), u"John 3:16"_s, 43, 3, 16));
    ASSERT_TRUE(App().ClickWidget(u"txtVRef"_s));
    Key(u"ctrl+a"_s);
    // Typed in steps, each waited for in the box: the failure comes while
    // the reference is half typed or soon after.
    QString typed;
    for (const QString& part : {u"Ac"_s, u"ts "_s, u"2:"_s, u"1"_s}) {
        Type(part);
        typed += part;
        ASSERT_TRUE(App().WaitFor(u"the verse box reading "_s + typed, [&](const QJsonObject&) {
            return App().FindWidget(u"txtVRef"_s).info.value(u"text"_s).toString() == typed;
        })) << Describe(App().LastState()).toStdString();
    }
    ASSERT_TRUE(App().WaitFor(u"the notice in the window"_s, [&](const QJsonObject& s) {
        // The bar lets a long path break anywhere: its text carries
        // zero-width spaces between the characters.
        QString shown = App().FindWidget(u"lblNotice"_s).info.value(u"text"_s).toString();
        shown.remove(QChar(0x200B));
        return shown.contains(u"config.ini"_s) && NoModal(s);
    })) << Describe(App().LastState()).toStdString();
    EXPECT_EQ(App().FindWidget(u"txtVRef"_s).info.value(u"text"_s).toString(), u"Acts 2:1"_s);
    EXPECT_TRUE(App().FindWidget(u"txtVRef"_s).info.value(u"focus"_s).toBool());
    KeepShot(u"settings-notice"_s);
    Key(u"Return"_s);
    ASSERT_TRUE(App().WaitFor(u"Acts 2:1 shown"_s, [](const QJsonObject& s) { return ShowsVerse(s, 44, 2, 1); }));

    // The reader closes the notice; the saves go on once the disk lets them.
    ASSERT_TRUE(App().ClickWidget(u"btnNoticeClose"_s));
    ASSERT_TRUE(App().WaitFor(u"the notice closed"_s,
                              [&](const QJsonObject&) { return !App().FindWidget(u"lblNotice"_s).valid(); }));
    QDir(blocker).removeRecursively();
    const QString section = u"tlbx."_s + ActiveViewName(App().LastState());
    ASSERT_TRUE(WaitOnDisk(App(), section, u"dbv.current.verse"_s, [](const QString& v) { return !v.isEmpty(); }));
    KeepShot(u"settings-notice-closed"_s);
}
