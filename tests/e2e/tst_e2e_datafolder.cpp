// Scenarios at the edges of installing and starting: a second copy of the
// program on a data folder in use, a download cut short, and kills at each
// step of the start's pending installations.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"
#include "qvLocalHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// Waits until a process shows a window (xdotool waits on the window
// system, not on time) and returns its id; empty when none came.
QString DfWindowOf(const QProcess& process)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--pid"_s,
                                QString::number(process.processId())});
    if (!search.waitForFinished(Scaled(kWaitMs)) || search.exitCode() != 0)
        return {};
    return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0).trimmed();
}

QString DfWindowName(const QString& wid)
{
    QProcess name;
    name.start(u"xdotool"_s, {u"getwindowname"_s, wid});
    name.waitForFinished(Scaled(kWaitMs));
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

// The copies of a file named name below folder.
QStringList DfCopiesOf(const QString& folder, const QString& name)
{
    QStringList found;
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found += it.next();
    return found;
}

QByteArray DfRead(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool DfWrite(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString ActiveModalText(const QJsonObject& s)
{
    return s.value(u"activeModal"_s).toObject().value(u"text"_s).toString();
}

}  // namespace

// An installed copy runs on the reader's data folder. A portable copy from
// another program folder, started from another login session on the same
// data folder, is turned away with a message that names the folder, and
// ends without touching the settings; so is its "-install" of a pipe, with
// the file and the reason. Once the first copy has ended, the second
// starts on that data folder as usual.
TEST_F(E2eTest, TwoProgramFoldersOnOneDataFolderRunOneAtATime)
{
    const QString portable = QFileInfo(ProgramFolder()).absolutePath() + u"/program-portable"_s;
    const QString made = MakeFolderWithTheSampleBooks(portable);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    TProgram& app = App();
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.WaitFor(u"config.ini written"_s,
                            [&](const QJsonObject&) { return QFileInfo::exists(app.ConfigFile()); }));
    const QByteArray settings = DfRead(app.ConfigFile());

    QProcess second;
    // From another login session: another runtime folder.
    const QString session = app.Home() + u"/runtime-second"_s;
    StartAnotherCopy(second, app, portable, {}, session);
    ASSERT_TRUE(second.waitForStarted(Scaled(kWaitMs)));
    const QString box = DfWindowOf(second);
    ASSERT_FALSE(box.isEmpty()) << "the second start showed no message: " << second.readAll().toStdString();
    KeepShot(u"data-folder-in-use"_s);
    EXPECT_TRUE(DfWindowName(box).contains(u"Quorvel"_s)) << DfWindowName(box).toStdString();
    ASSERT_TRUE(AskWindowToClose(box));
    ASSERT_TRUE(second.waitForFinished(Scaled(kWaitMs))) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(DfRead(app.ConfigFile()), settings);
    EXPECT_TRUE(app.Running());

    // "-install" of a pipe from there: named with the reason, never read.
    const QString pipe = app.Home() + u"/Downloads/module.ont"_s;
    QDir().mkpath(QFileInfo(pipe).absolutePath());
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QProcess third;
    StartAnotherCopy(third, app, portable, {u"-install"_s, pipe}, session);
    ASSERT_TRUE(third.waitForStarted(Scaled(kWaitMs)));
    const QString box2 = DfWindowOf(third);
    ASSERT_FALSE(box2.isEmpty()) << third.readAll().toStdString();
    KeepShot(u"install-of-a-pipe"_s);
    ASSERT_TRUE(AskWindowToClose(box2));
    ASSERT_TRUE(third.waitForFinished(Scaled(kWaitMs)));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(app.Running());
    EXPECT_TRUE(ShowsAVerse(app.State()));

    ASSERT_TRUE(app.Close());
    EXPECT_FALSE(app.Crashed());

    // The data folder is free: the portable copy starts on it.
    app.SetProgramFolder(portable);
    ASSERT_TRUE(StartWithOneBibleView(app));
    KeepShot(u"portable-runs"_s);
    ASSERT_TRUE(app.Close());
    EXPECT_FALSE(app.Crashed());
    EXPECT_TRUE(app.CrashReport().isEmpty()) << app.CrashReport().toStdString();
}

// A Bible comes by address from a server that sends no length and closes
// the connection halfway: the install window names the file and why it
// cannot be installed, and nothing of it lands among the modules. The same
// Bible whole installs; a kill while the restart question is up leaves the
// downloaded file behind, and the next start removes it.
TEST_F(E2eTest, ADownloadCutShortIsNotInstalled)
{
    TProgram& app = App();
    ASSERT_TRUE(StartWithOneBibleView(app));
    const QStringList bibles = QDir(ProgramFolder() + u"/Bibles"_s).entryList({u"*.ont"_s}, QDir::Files, QDir::Name);
    ASSERT_FALSE(bibles.isEmpty());
    const QByteArray whole = DfRead(ProgramFolder() + u"/Bibles/"_s + bibles.first());
    ASSERT_GT(whole.size(), 100000);

    TLocalHttpServerThread server;
    TLocalHttpReply cut = TLocalHttpReply::Text(whole, 200, "application/octet-stream");
    cut.length = TLocalHttpReply::TLength::None;
    cut.cutAfter = whole.size() / 2;
    server.Route(u"/mods/e2e-cut.ont"_s, cut);
    TLocalHttpReply full = TLocalHttpReply::Text(whole, 200, "application/octet-stream");
    full.length = TLocalHttpReply::TLength::None;
    server.Route(u"/mods/e2e-whole.ont"_s, full);

    const auto downloadByAddress = [&](const QString& path) -> testing::AssertionResult {
        if (!app.ClickMenuItem(u"mnuFile"_s, u"actInstallModules"_s))
            return testing::AssertionFailure() << "no install command";
        TWidget button;
        if (!app.WaitForWidget(u"cmdDownload"_s, button) || !app.ClickWidget(u"cmdDownload"_s))
            return testing::AssertionFailure() << "no download button";
        if (!app.WaitFor(u"the address box"_s, [](const QJsonObject& s) {
                return s.value(u"activeModal"_s).toObject().value(u"class"_s).toString() == u"QInputDialog"_s;
            }))
            return testing::AssertionFailure() << "no address box";
        Type(server.Url(path));
        Key(u"Return"_s);
        return testing::AssertionSuccess();
    };

    ASSERT_TRUE(downloadByAddress(u"/mods/e2e-cut.ont"_s));
    ASSERT_TRUE(app.WaitFor(u"the notice of the cut file"_s, [](const QJsonObject& s) {
        const QString text = ActiveModalText(s);
        return text.contains(u"e2e-cut.ont] cannot be installed: it holds "_s) &&
               text.contains(u"of the 31102 verse lines"_s);
    })) << Describe(app.LastState()).toStdString();
    KeepShot(u"cut-short"_s);
    ASSERT_TRUE(AnswerBox(app, u"OK"_s));
    ASSERT_TRUE(app.WaitFor(u"nothing listed"_s, [&](const QJsonObject& s) {
        const TWidget list = NamedWidget(app.Widgets(), u"lstFiles"_s);
        return ActiveModalText(s).isEmpty() &&
               (!list.valid() || list.info.value(u"items"_s).toArray().isEmpty());
    })) << Describe(app.LastState()).toStdString();
    EXPECT_TRUE(DfCopiesOf(app.Home() + u"/data"_s, u"e2e-cut.ont"_s).isEmpty());
    if (NamedWidget(app.Widgets(), u"cmdClose"_s).valid()) {
        ASSERT_TRUE(app.ClickWidget(u"cmdClose"_s));
    }

    // Whole, it installs; the restart question is up when the power goes.
    ASSERT_TRUE(downloadByAddress(u"/mods/e2e-whole.ont"_s));
    ASSERT_TRUE(app.WaitFor(u"the whole file listed"_s, [&](const QJsonObject&) {
        const QJsonArray rows = NamedWidget(app.Widgets(), u"lstFiles"_s).info.value(u"items"_s).toArray();
        return rows.size() == 1;
    })) << Describe(app.LastState()).toStdString();
    ASSERT_TRUE(app.ClickWidget(u"cmdInstallSelected"_s));
    ASSERT_TRUE(app.WaitFor(u"the restart question"_s, [](const QJsonObject& s) {
        return ActiveModalText(s).startsWith(u"1 new module(s)"_s);
    })) << Describe(app.LastState()).toStdString();
    const QString pidPrefix = u"qvdownload_%1_"_s.arg(app.Pid());
    const auto leftovers = [&] {
        return QDir(QDir::tempPath()).entryList({pidPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    EXPECT_EQ(leftovers().size(), 1);
    app.Kill();
    EXPECT_EQ(leftovers().size(), 1);
    ASSERT_TRUE(StartWithOneBibleView(app));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u", "_s).toStdString();
    EXPECT_EQ(DfCopiesOf(app.Home() + u"/data"_s, u"e2e-whole.ont"_s).size(), 1);
    ASSERT_TRUE(app.Close());
    EXPECT_TRUE(app.CrashReport().isEmpty()) << app.CrashReport().toStdString();
}

// A Bible waits to replace one of the library at the next start (the reader
// said Yes to the replace question). The start is killed at each step of
// its pending installations in turn; the start after it completes the
// installation without telling of anything gone, keeps the promised backup
// of the old file until the new one has opened, and leaves no list behind.
TEST_F(E2eTest, AKillAtEachStepOfThePendingInstallationLosesNothing)
{
#ifndef QV_FAULT_INJECTION
    GTEST_SKIP() << "needs the fault seams (QV_FAULT_INJECTION)";
#endif
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-killpass"_s;
    const QString made = MakeFolderWithTheSampleBooks(folder);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    TProgram& app = App();
    app.SetProgramFolder(folder);
    ASSERT_TRUE(StartWithOneBibleView(app));
    ASSERT_TRUE(app.Close());
    const QString cache = app.Home() + u"/data/Quorvel/Cache/"_s;
    ASSERT_TRUE(QFileInfo(cache).isDir());
    const QStringList bibles = QDir(folder + u"/Bibles"_s).entryList({u"*.ont"_s}, QDir::Files, QDir::Name);
    ASSERT_FALSE(bibles.isEmpty());
    const QString target = folder + u"/Bibles/"_s + bibles.first();

    int round = 0;
    for (const char* step : {"journal", "backup", "placed", "tidied", "listed"}) {
        SCOPED_TRACE(step);
        ++round;
        const QByteArray before = DfRead(target);
        // The replacement differs by its last property line.
        const QByteArray replacement = before + "e2e.round=" + QByteArray::number(round) + "\n";
        const QString temp = QDir::tempPath() + u"/qvinstmod_e2e_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(round);
        QDir(temp).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(temp));
        QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString source = temp + u'/' + bibles.first();
        ASSERT_TRUE(DfWrite(source, replacement));
        ASSERT_TRUE(DfWrite(cache + u"install.modules.list"_s, "\xEF\xBB\xBF" + (target + u'=' + source).toUtf8() + "\r\n"));

        qputenv("QV_FAULT_INJECT_PASS", step);
        EXPECT_FALSE(app.Start());  // ended at the step, as by a kill
        qunsetenv("QV_FAULT_INJECT_PASS");
        EXPECT_TRUE(app.Crashed());

        ASSERT_TRUE(StartWithOneBibleView(app));
        EXPECT_FALSE(ActiveModalText(app.State()).contains(u"could not be completed"_s))
            << ActiveModalText(app.LastState()).toStdString();
        EXPECT_TRUE(ActiveModalText(app.LastState()).isEmpty()) << ActiveModalText(app.LastState()).toStdString();
        if (round == 1)
            KeepShot(u"after-the-kill"_s);
        EXPECT_TRUE(DfRead(target) == replacement);
        EXPECT_TRUE(DfRead(target + u".backup"_s) == before);
        EXPECT_FALSE(QFileInfo::exists(cache + u"install.modules.list"_s));
        EXPECT_FALSE(QFileInfo::exists(cache + u"install.placing"_s));
        EXPECT_FALSE(QFileInfo::exists(temp));
        ASSERT_TRUE(app.Close());
    }
    // The new file has opened: the next start removes the last backup.
    ASSERT_TRUE(StartWithOneBibleView(app));
    EXPECT_FALSE(QFileInfo::exists(target + u".backup"_s));
    ASSERT_TRUE(app.Close());
    EXPECT_TRUE(app.CrashReport().isEmpty()) << app.CrashReport().toStdString();
}
