// Scenarios of the program starting itself again: the Bible tab's command
// that says "The program will restart", and the install window's restart.
// The program hands over to its restart helper and ends; the helper starts
// it again once the old process is gone.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A program folder of its own with copies of some Bibles of the sample
// library; empty when it is ready, else why not.
QString MakeFolderWithBibles(const QString& folder, const QStringList& bibles)
{
    if (QString why = MakeProgramFolder(folder); !why.isEmpty())
        return why;
    if (!QFileInfo(folder + u"/qvrestart"_s).isFile())
        return u"no restart helper beside the program in "_s + folder;
    QDir().mkpath(folder + u"/Bibles"_s);
    for (const QString& bible : bibles)
        if (!QFile::copy(ProgramFolder() + u"/Bibles/"_s + bible, folder + u"/Bibles/"_s + bible))
            return u"cannot copy "_s + bible;
    return {};
}

// The item named name of the open menus; invalid when none shows it.
TWidget MenuItemNamed(TProgram& app, const QString& name)
{
    for (const QJsonValue& v : app.Widgets()) {
        const QJsonObject w = v.toObject();
        if (w.value(u"class"_s).toString() != u"QMenu"_s)
            continue;
        for (const QJsonValue& a : w.value(u"actions"_s).toArray())
            if (a.toObject().value(u"name"_s).toString() == name)
                return TWidget{a.toObject()};
    }
    return {};
}

// Right-clicks the tab of the Bible the active view shows and waits for
// its menu (the title field in it).
testing::AssertionResult OpenTheShownBiblesTabMenu(TProgram& app)
{
    const QJsonObject view = ActiveView(app.LastState());
    const TWidget bar = app.FindWidget(u"tlbxBibles"_s, view.value(u"name"_s).toString());
    const QRect r = RectOf(bar.info.value(u"tabs"_s).toArray().at(view.value(u"tab"_s).toInt()).toObject());
    if (r.isEmpty())
        return testing::AssertionFailure() << "the shown Bible's tab is not in sight: "
                                           << Describe(app.LastState()).toStdString();
    Click(r.center(), 3);
    TWidget field;
    return app.WaitForWidget(u"txtTabTitle"_s, field);
}

}  // namespace

// Two Bibles share a title, their tabs marked so: the whole KJV and its New
// Testament alone. The reader right-clicks the whole KJV's tab and makes it
// the original Bible of its title; the program asks, saying it will
// restart, and on Yes ends and comes back by itself as a new process. There
// the title is the whole KJV's alone: no tab carries the mark, its tab menu
// no longer offers the command, and the New Testament's file has been set
// aside under another name.
TEST_F(E2eTest, MakingABibleTheOriginalOfItsTitleRestartsTheProgramWithTheChange)
{
    const QString folder = App().Home() + u"/program"_s;
    const QString why = MakeFolderWithBibles(folder, {u"kjv.ont"_s, u"kjv.nt"_s, u"web.ont"_s});
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s)) << Describe(App().LastState()).toStdString();
    const qint64 before = App().Pid();

    ASSERT_TRUE(OpenTheShownBiblesTabMenu(App()));
    const TWidget item = MenuItemNamed(App(), u"mnuVolumeOriginal"_s);
    ASSERT_TRUE(item.valid()) << "a shared title offers the command";
    ASSERT_TRUE(ActiveView(App().LastState()).value(u"tabs"_s).toArray().contains(u"KJV_DUPLICATE_TITLE_"_s))
        << Describe(App().LastState()).toStdString();
    KeepShot(u"menu"_s);
    Click(item.center());
    ASSERT_TRUE(App().WaitFor(u"the question"_s, [](const QJsonObject& s) {
        const QString text = s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
        return text.contains(u"/Bibles/kjv.ont"_s) && text.endsWith(u"The program will restart."_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"question"_s);
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));

    ASSERT_TRUE(App().WaitForRestart());
    EXPECT_NE(App().Pid(), before);
    ASSERT_TRUE(App().WaitFor(u"the program back, its Bibles' captions without the mark of a shared title"_s,
                              [](const QJsonObject& s) {
                                  const QJsonArray tabs = ActiveView(s).value(u"tabs"_s).toArray();
                                  return ShowsAVerse(s) && !tabs.isEmpty() &&
                                         std::none_of(tabs.begin(), tabs.end(), [](const QJsonValue& t) {
                                             return t.toString().contains(u"_DUPLICATE_TITLE_"_s);
                                         });
                              }))
        << Describe(App().LastState()).toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + u"/Bibles/kjv.nt"_s));
    EXPECT_EQ(QDir(folder + u"/Bibles"_s).entryList({u"kjv_ud_*.nt"_s}, QDir::Files).size(), 1);
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv.ont"_s)) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(OpenTheShownBiblesTabMenu(App()));
    EXPECT_FALSE(MenuItemNamed(App(), u"mnuVolumeOriginal"_s).valid()) << "the title is no longer shared";
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the menu closed"_s, [&](const QJsonObject&) { return !OpenMenu(App()).valid(); }));
    KeepShot(u"restarted"_s);
    ASSERT_TRUE(App().Close());
}

// The reader installs a Bible handed over from the desktop and answers Yes
// to "Would you like to restart Quorvel now?": the program ends and comes
// back by itself with the new Bible among its tabs.
TEST_F(E2eTest, RestartNowAfterAnInstallationBringsTheProgramBackWithTheBible)
{
    const QString folder = App().Home() + u"/program"_s;
    const QString why = MakeFolderWithBibles(folder, {u"kjv.ont"_s, u"web.ont"_s});
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString module = App().Home() + u"/Downloads/kjv-ot.ot"_s;
    ASSERT_TRUE(QDir().mkpath(App().Home() + u"/Downloads"_s));
    ASSERT_TRUE(QFile::copy(ProgramFolder() + u"/Bibles/kjv-ot.ot"_s, module));
    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(App()));
    ASSERT_EQ(TabOf(App().LastState(), u"KJV OT"_s), -1);
    ASSERT_TRUE(App().WaitFor(u"listening for handed-over files"_s, [](const QJsonObject& s) {
        return s.value(u"main"_s).toObject().value(u"handOverListening"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    const qint64 before = App().Pid();

    QProcess second;
    StartAsTheDesktopDoes(second, App(), folder, module);
    ASSERT_TRUE(second.waitForStarted(Scaled(kWaitMs)) && second.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    ASSERT_TRUE(App().WaitFor(u"the Bible listed in the install window"_s, [&](const QJsonObject&) {
        const QJsonArray rows = NamedWidget(App().Widgets(), u"lstFiles"_s).info.value(u"items"_s).toArray();
        return rows.size() == 1 && rows[0].toObject().value(u"checked"_s).toBool();
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(App().ClickWidget(u"cmdInstallSelected"_s));
    ASSERT_TRUE(App().WaitFor(u"the restart question"_s, [](const QJsonObject& s) {
        return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().endsWith(
            u"Would you like to restart Quorvel now?"_s);
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"question"_s);
    ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));

    ASSERT_TRUE(App().WaitForRestart());
    EXPECT_NE(App().Pid(), before);
    ASSERT_TRUE(App().WaitFor(u"the program back with the Bible's tab"_s, [](const QJsonObject& s) {
        return ShowsAVerse(s) && TabOf(s, u"KJV OT"_s) >= 0;
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowBibleFile(App(), u"kjv-ot.ot"_s)) << Describe(App().LastState()).toStdString();
    KeepShot(u"restarted"_s);
    ASSERT_TRUE(App().Close());
}

// A language file belongs in the program folder, which the running program
// leaves alone: the reader installs a German one handed over from the
// desktop and agrees to place it. The updater puts it beside the program
// once the program has ended: on Yes to the restart it then starts the
// program again itself; on No the program goes on without it until the
// reader quits and starts it again. Either way the program then offers the
// language and speaks it, and no install list is left over.
TEST_F(E2eTest, ALanguageFileInstalledIsPutInPlaceByTheUpdaterAndOfferedAfterTheRestart)
{
    QFile english(QStringLiteral(QV_SOURCE_DIR) + u"/core/resources/english.lng"_s);
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QByteArray englishText = english.readAll();
    const QString module = App().Home() + u"/Downloads/Deutsch.lng"_s;
    ASSERT_TRUE(QDir().mkpath(App().Home() + u"/Downloads"_s));
    {
        QFile f(module);
        const QByteArray german = GermanLanguageFile(englishText);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(german) == german.size());
    }
    for (const bool restartNow : {true, false}) {
        SCOPED_TRACE(restartNow ? "restart now" : "restart later");
        const QString folder = App().Home() + (restartNow ? u"/program-now"_s : u"/program-later"_s);
        const QString why = MakeFolderWithBibles(folder, {u"web.ont"_s});
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        ASSERT_TRUE(QFileInfo(folder + u"/QuorvelUpdater"_s).isFile());
        {
            QFile f(folder + u"/english.lng"_s);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(englishText) == englishText.size());
        }
        App().SetProgramFolder(folder);
        ASSERT_TRUE(StartWithOneBibleView(App()));
        ASSERT_TRUE(App().WaitFor(u"listening for handed-over files"_s, [](const QJsonObject& s) {
            return s.value(u"main"_s).toObject().value(u"handOverListening"_s).toBool();
        })) << Describe(App().LastState()).toStdString();
        const qint64 before = App().Pid();

        QProcess second;
        StartAsTheDesktopDoes(second, App(), folder, module);
        ASSERT_TRUE(second.waitForStarted(Scaled(kWaitMs)) && second.waitForFinished(Scaled(kWaitMs)))
            << "the second start did not end";
        ASSERT_TRUE(App().WaitFor(u"the language file listed in the install window"_s, [&](const QJsonObject&) {
            const QJsonArray rows = NamedWidget(App().Widgets(), u"lstFiles"_s).info.value(u"items"_s).toArray();
            return rows.size() == 1 && rows[0].toObject().value(u"checked"_s).toBool();
        })) << Describe(App().LastState()).toStdString();
        ASSERT_TRUE(App().ClickWidget(u"cmdInstallSelected"_s));
        ASSERT_TRUE(App().WaitFor(u"the question whether to place it"_s, [&](const QJsonObject& s) {
            const QString text = s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
            return text.contains(folder + u"/Deutsch.lng"_s);
        })) << Describe(App().LastState()).toStdString();
        ASSERT_TRUE(AnswerBox(App(), u"Yes"_s));
        ASSERT_TRUE(App().WaitFor(u"the restart question"_s, [](const QJsonObject& s) {
            return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString().endsWith(
                u"Would you like to restart Quorvel now?"_s);
        })) << Describe(App().LastState()).toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + u"/Deutsch.lng"_s)) << "placed only once the program has ended";
        KeepShot(restartNow ? u"question"_s : u"question-later"_s);
        ASSERT_TRUE(AnswerBox(App(), restartNow ? u"Yes"_s : u"No"_s));

        if (restartNow) {
            ASSERT_TRUE(App().WaitForRestart());
            EXPECT_NE(App().Pid(), before);
        } else {
            ASSERT_TRUE(App().WaitFor(u"the install window closed, the program going on"_s, [&](const QJsonObject& s) {
                return s.value(u"activeModal"_s).toObject().isEmpty() &&
                       !NamedWidget(App().Widgets(), u"lstFiles"_s).valid();
            })) << Describe(App().LastState()).toStdString();
            EXPECT_FALSE(QFileInfo::exists(folder + u"/Deutsch.lng"_s)) << "the updater waits for the program's end";
            ASSERT_TRUE(App().Close());
            QElapsedTimer placing;
            placing.start();
            while (!QFileInfo::exists(folder + u"/Deutsch.lng"_s) && placing.elapsed() < Scaled(kWaitMs))
                QThread::msleep(kPollMs);
            ASSERT_TRUE(StartWithOneBibleView(App()));
        }
        ASSERT_TRUE(App().WaitFor(u"the program back with a verse"_s, ShowsAVerse))
            << Describe(App().LastState()).toStdString();
        QFile placed(folder + u"/Deutsch.lng"_s);
        ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
        EXPECT_EQ(placed.readAll(), GermanLanguageFile(englishText));
        EXPECT_FALSE(QFileInfo::exists(App().Home() + u"/data/Quorvel/Cache/install.modules.list"_s));
        const struct {
            const char* language;
            QString tab;
        } steps[] = {{"Deutsch (DE)", u"Spaltentext"_s}, {"English (EN)", u"Column Text"_s}};
        for (const auto& step : steps) {
            ASSERT_TRUE(App().ClickMenuItem(u"mnuFile"_s, u"mnuLanguages"_s));
            ASSERT_TRUE(App().ClickMenuEntry(QString::fromLatin1(step.language)));
            const auto inTheLanguage = [&](const QJsonObject& s) {
                return ActiveView(s).value(u"tabs"_s).toArray().contains(step.tab);
            };
            ASSERT_TRUE(App().WaitFor(u"the tabs in "_s + QString::fromLatin1(step.language), inTheLanguage))
                << Describe(App().LastState()).toStdString();
            if (step.tab == u"Spaltentext"_s)
                KeepShot(restartNow ? u"restarted"_s : u"started-again"_s);
        }
        ASSERT_TRUE(App().Close());
    }
}
