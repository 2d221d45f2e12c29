// The built helper programs, run as quorvel runs them.
#include "qvTestUtil.h"
#include "qvUpdaterTestFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

const QString kUpdater = QStringLiteral(QV_UPDATER_BINARY);
// The tests' copy of the updater, which obeys QV_UPDATER_STOP_AFTER.
const QString kUpdaterStops = QStringLiteral(QV_UPDATER_STOPS_BINARY);
const QString kRestart = QStringLiteral(QV_RESTART_BINARY);

// A program that writes "started" into the file marker and ends.
void WriteMarkerScript(const QString& path, const QString& marker)
{
    QString script = QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker);
    qvtest::WriteAll(path, script.toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
}

bool AppearsWithin(const QString& path, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

QProcessEnvironment Headless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QV_UPDATER_STOP_AFTER"));
    return env;
}

// Whether the process holds a process descriptor (it waits through one).
bool HoldsProcessDescriptor(qint64 pid)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        if (::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof(target) - 1) > 0 &&
            std::strstr(target, "pidfd"))
            return true;
    }
    return false;
}

// qvrestart starts the command only once the process it waits for has
// ended, as one program path even with blanks in it.
TEST(RestartProgram, StartsTheCommandOnceTheProcessHasEnded)
{
    for (const char* name : {"restart.sh", "with blanks/start me.sh"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString command = dir.filePath(QString::fromUtf8(name));
        const QString marker = dir.filePath(QStringLiteral("marker"));
        QDir().mkpath(QFileInfo(command).absolutePath());
        WriteMarkerScript(command, marker);

        QProcess dummy;
        dummy.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        ASSERT_TRUE(dummy.waitForStarted());
        QProcess helper;
        helper.setProcessEnvironment(Headless());
        helper.start(kRestart, {QString::number(dummy.processId()), command});
        ASSERT_TRUE(helper.waitForStarted());

        // Once it waits on the dummy, nothing has been started.
        QDeadlineTimer deadline(30000);
        while (!HoldsProcessDescriptor(helper.processId()) && helper.state() == QProcess::Running &&
               !deadline.hasExpired())
            helper.waitForFinished(5);
        ASSERT_EQ(helper.state(), QProcess::Running) << "the helper ended while the process ran";
        if (!HoldsProcessDescriptor(helper.processId()))
            GTEST_SKIP() << "the helper does not wait through a process descriptor here";
        EXPECT_FALSE(QFileInfo::exists(marker));

        dummy.kill();
        ASSERT_TRUE(dummy.waitForFinished());
        ASSERT_TRUE(helper.waitForFinished(30000));
        EXPECT_EQ(helper.exitCode(), 0);
        EXPECT_TRUE(AppearsWithin(marker, 30000));
    }
}

// A run of the updater: a program folder with a restart script in place of
// the program, the cache folder with the list and the updater's copy (where
// quorvel runs it from), and the new files. As root the updater runs as
// "nobody", so that read-only folders are read-only; its folder then lies
// in /tmp, which every user may reach.
class UpdaterProgram : public ::testing::Test, protected TUpdaterTestFolders {
protected:
    UpdaterProgram()
        : TUpdaterTestFolders((::geteuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath()) +
                              QStringLiteral("/qvupdater-XXXXXX"))
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(MakeFolders());
        WriteMarkerScript(Program(), Marker());
        UseUpdater(kUpdater);
    }
    // The updater the runs start (copied where quorvel runs it from).
    void UseUpdater(const QString& binary)
    {
        QFile::remove(Updater());
        ASSERT_TRUE(QFile::copy(binary, Updater()));
        QFile::setPermissions(Updater(), QFile::permissions(binary));
    }
    void TearDown() override { MakeWritable(FDir.path()); }
    QString Marker() const { return FDir.filePath(QStringLiteral("marker")); }
    QString Updater() const { return Cache() + QStringLiteral("/QuorvelUpdater"); }
    static void MakeWritable(const QString& root)
    {
        QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rwX"), root});
    }
    static void MakeReadOnly(const QString& folder)
    {
        QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("a-w"), folder});
    }
    // Makes the folders of FReadOnly read-only for the updater.
    void PrepareFolders()
    {
        if (::geteuid() == 0)
            MakeWritable(FDir.path());
        for (const QString& f : FReadOnly)
            MakeReadOnly(f);
    }
    // Starts the updater in p; extraEnv holds NAME=value entries (an empty
    // value too).
    void Start(QProcess& p, const QString& restart, const QStringList& extraEnv = {})
    {
        QProcessEnvironment env = Headless();
        for (const QString& e : extraEnv)
            env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
        p.setProcessEnvironment(env);
        if (::geteuid() == 0) {
            p.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(99);
            });
        }
        // The process id of an ended process: no process has it now.
        p.start(Updater(), {QStringLiteral("999999999"), Program(), List(), restart});
    }
    // Waits for the end of p; its exit code.
    static int Finish(QProcess& p)
    {
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(p.exitCode(), 99) << "could not run the updater as another user";
        return p.exitCode();
    }
    // Runs the updater to its end; the exit code.
    int Run(const QString& restart, const QStringList& extraEnv = {})
    {
        QProcess p;
        PrepareFolders();
        Start(p, restart, extraEnv);
        const int code = Finish(p);
        MakeWritable(FDir.path());
        return code;
    }

    QStringList FReadOnly;
};

TEST_F(UpdaterProgram, EmptyListStillRestarts)
{
    WriteList({});
    EXPECT_EQ(Run(QStringLiteral("true")), 0);
    EXPECT_TRUE(AppearsWithin(Marker(), 30000));
    EXPECT_FALSE(QFileInfo::exists(List()));
}

// Ended right after the first of three lines (as a kill there would end
// it), the updater leaves the other two in the list.
TEST_F(UpdaterProgram, EndedAfterTheFirstLineKeepsTheOthers)
{
    UseUpdater(kUpdaterStops);
    QStringList lines;
    for (const char* name : {"a.lng", "b.lng", "c.lng"})
        lines << Prog() + u'/' + QString::fromLatin1(name) + u'=' + New(QString::fromLatin1(name), name);
    WriteList(lines);
    EXPECT_EQ(Run(QStringLiteral("true"), {QStringLiteral("QV_UPDATER_STOP_AFTER=1")}), 9);
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/a.lng")), "a.lng");
    EXPECT_FALSE(QFileInfo::exists(Prog() + QStringLiteral("/b.lng")));
    EXPECT_EQ(qvtest::ReadAll(List()), ListText(lines.mid(1)));
    EXPECT_FALSE(QFileInfo::exists(Marker()));

    // The next run finishes the work.
    EXPECT_EQ(Run(QStringLiteral("false")), 0);
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/c.lng")), "c.lng");
    EXPECT_FALSE(QFileInfo::exists(List()));
}

// The stop seam lives only in the tests' copy of the updater: the one
// quorvel carries does all its work whatever the environment says.
TEST_F(UpdaterProgram, TheShippedUpdaterHasNoStopSeam)
{
    QStringList lines;
    for (const char* name : {"a.lng", "b.lng"})
        lines << Prog() + u'/' + QString::fromLatin1(name) + u'=' + New(QString::fromLatin1(name), name);
    WriteList(lines);
    EXPECT_EQ(Run(QStringLiteral("false"), {QStringLiteral("QV_UPDATER_STOP_AFTER=1")}), 0);
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/b.lng")), "b.lng");
    EXPECT_FALSE(QFileInfo::exists(List()));
}

// A folder the updater cannot write: the original, its line and no backup
// stay; the reader is told once. The program still restarts.
TEST_F(UpdaterProgram, ReadOnlyTargetFolderKeepsOriginalAndLine)
{
    const QString folder = Prog() + QStringLiteral("/Skins");
    ASSERT_TRUE(QDir().mkpath(folder));
    qvtest::WriteAll(folder + QStringLiteral("/dark.skn"), "old skin");
    const QStringList lines{folder + QStringLiteral("/dark.skn=") + New(QStringLiteral("dark.skn"), "new skin"),
                            folder + QStringLiteral("/light.skn=") + New(QStringLiteral("light.skn"), "new")};
    WriteList(lines);
    FReadOnly << folder;
    EXPECT_EQ(Run(QStringLiteral("true")), 0);
    EXPECT_EQ(qvtest::ReadAll(folder + QStringLiteral("/dark.skn")), "old skin");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/dark.skn.backup")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/light.skn")));
    EXPECT_EQ(qvtest::ReadAll(List()), ListText(lines));
    EXPECT_EQ(Log().count(QStringLiteral("The program folder cannot be written: ") + folder), 1) << Log().toStdString();
    EXPECT_TRUE(AppearsWithin(Marker(), 30000));
}

// A new file that cannot be moved into place (its folder is read-only): the
// original never left its place, the line stays for a retry, and the
// message says the original is unchanged (no restore was needed).
TEST_F(UpdaterProgram, FailedReplacementLeavesTheOriginal)
{
    qvtest::WriteAll(Prog() + QStringLiteral("/english.lng"), "old");
    const QStringList lines{Prog() + QStringLiteral("/english.lng=") + New(QStringLiteral("english.lng"), "new")};
    WriteList(lines);
    FReadOnly << Unpacked();
    EXPECT_EQ(Run(QStringLiteral("false")), 0);
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/english.lng")), "old");
    EXPECT_FALSE(QFileInfo::exists(Prog() + QStringLiteral("/english.lng.backup")));
    EXPECT_EQ(qvtest::ReadAll(List()), ListText(lines));
    const QString message = QStringLiteral("Failed to Install:english.lng The original is unchanged. Please retry");
    EXPECT_TRUE(Log().contains(message)) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("restored"))) << Log().toStdString();
}

// A list whose folder takes no new file could not be saved after a line:
// nothing is installed or started, the list stays, and the reader is told
// (here through the log, which was there before and may still be written).
TEST_F(UpdaterProgram, AListThatCannotBeSavedStopsBeforeAnyReplacement)
{
    qvtest::WriteAll(Prog() + QStringLiteral("/english.lng"), "old");
    const QStringList lines{Prog() + QStringLiteral("/english.lng=") + New(QStringLiteral("english.lng"), "new")};
    WriteList(lines);
    qvtest::WriteAll(Cache() + QStringLiteral("/updater.log"), "");
    QFile::setPermissions(Cache() + QStringLiteral("/updater.log"), QFileDevice::Permissions(0x6666));
    FReadOnly << Cache();
    EXPECT_EQ(Run(QStringLiteral("true")), 0);
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/english.lng")), "old");
    EXPECT_FALSE(QFileInfo::exists(Prog() + QStringLiteral("/english.lng.backup")));
    EXPECT_EQ(qvtest::ReadAll(List()), ListText(lines));
    EXPECT_TRUE(Log().contains(QStringLiteral("Installation stopped: the list of pending installations cannot be "
                                              "saved: ") +
                               Cache() + QStringLiteral(": Permission denied")))
        << Log().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Marker()));
}

// A display no server answers: the message goes to the log only, and the
// run goes on to the end and the restart.
TEST_F(UpdaterProgram, ADisplayThatDoesNotAnswer)
{
    QString display;
    const QByteArray sockets = qvtest::ReadAll(QStringLiteral("/proc/net/unix"));
    for (int n = 150; n < 1000 && display.isEmpty(); ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (!QFileInfo::exists(socket) && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !sockets.contains(('@' + socket + '\n').toUtf8()))
            display = QStringLiteral(":%1").arg(n);
    }
    ASSERT_FALSE(display.isEmpty());
    // The first line fails (its old backup cannot be removed) and is shown.
    qvtest::WriteAll(Prog() + QStringLiteral("/a.lng"), "old a");
    ASSERT_TRUE(QDir().mkpath(Prog() + QStringLiteral("/a.lng.backup")));
    const QStringList lines{Prog() + QStringLiteral("/a.lng=") + New(QStringLiteral("a.lng"), "new a"),
                            Prog() + QStringLiteral("/b.lng=") + New(QStringLiteral("b.lng"), "new b")};
    WriteList(lines);
    EXPECT_EQ(Run(QStringLiteral("true"), {QStringLiteral("DISPLAY=") + display, QStringLiteral("QT_QPA_PLATFORM=")}),
              0);
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/a.lng")), "old a");
    EXPECT_EQ(qvtest::ReadAll(Prog() + QStringLiteral("/b.lng")), "new b");
    EXPECT_EQ(qvtest::ReadAll(List()), ListText(lines.mid(0, 1)));
    EXPECT_TRUE(Log().contains(QStringLiteral("Failed to Install:a.lng The old backup could not be removed")))
        << Log().toStdString();
    EXPECT_TRUE(AppearsWithin(Marker(), 30000));
}

// Two updaters on one list (two installations that each left one): one
// works while the other waits, and the other then finds nothing left. Each
// file is installed once, each original kept as its backup.
TEST_F(UpdaterProgram, TwoUpdatersOnOneList)
{
    QStringList lines;
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("f%1.lng").arg(i);
        qvtest::WriteAll(Prog() + u'/' + name, "old " + name.toUtf8());
        lines << Prog() + u'/' + name + u'=' + New(name, "new " + name.toUtf8());
    }
    WriteList(lines);
    PrepareFolders();
    QProcess first, second;
    Start(first, QStringLiteral("false"));
    Start(second, QStringLiteral("false"));
    EXPECT_EQ(Finish(first), 0);
    EXPECT_EQ(Finish(second), 0);
    MakeWritable(FDir.path());

    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("f%1.lng").arg(i);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(qvtest::ReadAll(Prog() + u'/' + name), "new " + name.toUtf8());
        EXPECT_EQ(qvtest::ReadAll(Prog() + u'/' + name + QStringLiteral(".backup")), "old " + name.toUtf8());
        EXPECT_EQ(Log().count(QStringLiteral("Installed ") + Prog() + u'/' + name + u'\n'), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(List()));
    EXPECT_FALSE(Log().contains(QStringLiteral("Failed"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("restored"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Installation stopped"))) << Log().toStdString();
}

}  // namespace
