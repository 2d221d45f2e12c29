/*
 * Checks that one copy of the program runs at a time for each program folder and each data folder.
 * Every lock in the fixture's tests is made under a temporary runtime folder, so real running
 * copies do not interfere. The tests play several copies inside one process by creating several
 * TSingleInstance objects, and imitate a crashed copy by writing its lock file by hand. The last
 * test covers the name derived from a folder and needs no lock.
 */
#include "qvSingleInstance.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// googletest creates a new fixture object for each test, so each starts with an empty runtime
// folder and no lock left over from the one before.
class SingleInstance : public ::testing::Test {
protected:
    // Must stay declared before the guard, which reads its path while being constructed. Members
    // are destroyed in reverse, so the folder also outlives the guard.
    QTemporaryDir runtime;
    const qvtest::TEnvGuard runtimeFolder{"XDG_RUNTIME_DIR", runtime.path()};
};

TEST_F(SingleInstance, OneHolderPerFolder)
{
    TSingleInstance a(QStringLiteral("/opt/quorvel"));
    // The trailing slash must not make this a different folder, whereas quorvel2 below only shares
    // the beginning of the name and is one.
    TSingleInstance b(QStringLiteral("/opt/quorvel/"));
    TSingleInstance other(QStringLiteral("/opt/quorvel2"));
    ASSERT_TRUE(a.TryAcquire());
    EXPECT_FALSE(b.TryAcquire());
    EXPECT_TRUE(other.TryAcquire());
    a.Release();
    // The same object that was refused before may try again, and succeeds once the holder has
    // released.
    EXPECT_TRUE(b.TryAcquire());
    EXPECT_TRUE(a.LockFilePath().startsWith(runtime.path()));
}

TEST_F(SingleInstance, LockOfACrashedRunDoesNotBlock)
{
    // A lock file left by a process that no longer exists.
    QProcess p;
    p.start(QStringLiteral("true"), {});
    ASSERT_TRUE(p.waitForFinished());
    const qint64 deadPid = p.processId() ? p.processId() : 999999;
    TSingleInstance inst(QStringLiteral("/opt/quorvel"));
    // The lines hold a process ID, a program name and this machine's host name. The path comes
    // from the object itself, so the file lies exactly where TryAcquire will look.
    qvtest::WriteAll(inst.LockFilePath(), QByteArray::number(deadPid) + "\nquorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    EXPECT_TRUE(inst.TryAcquire());
}

TEST_F(SingleInstance, CopiesFromOtherFoldersAreSeenOnlyWhileTheyRun)
{
    EXPECT_FALSE(TSingleInstance::OtherInstanceRunning(QStringLiteral("/opt/quorvel")));
    TSingleInstance self(QStringLiteral("/opt/quorvel"));
    ASSERT_TRUE(self.TryAcquire());
    // The lock held for the folder that is asked about does not count as another instance.
    EXPECT_FALSE(TSingleInstance::OtherInstanceRunning(QStringLiteral("/opt/quorvel")));

    TSingleInstance other(QStringLiteral("/home/me/portable"));
    ASSERT_TRUE(other.TryAcquire());
    EXPECT_TRUE(TSingleInstance::OtherInstanceRunning(QStringLiteral("/opt/quorvel")));
    other.Release();
    EXPECT_FALSE(TSingleInstance::OtherInstanceRunning(QStringLiteral("/opt/quorvel")));

    // The lock a crashed copy left behind does not count.
    QProcess p;
    p.start(QStringLiteral("true"), {});
    ASSERT_TRUE(p.waitForFinished());
    // This object never acquires anything; it only supplies the path for the hand-written lock
    // file.
    TSingleInstance crashed(QStringLiteral("/srv/old"));
    qvtest::WriteAll(crashed.LockFilePath(), QByteArray::number(p.processId() ? p.processId() : 999999) + "\nquorvel\n" +
                                                 QSysInfo::machineHostName().toUtf8() + "\n");
    EXPECT_FALSE(TSingleInstance::OtherInstanceRunning(QStringLiteral("/opt/quorvel")));
}

// Two program folders on one data folder, or one program folder from two
// login sessions (two runtime folders): one copy at a time; the data
// folder's lock is told apart from the program folder's, and a copy turned
// away holds neither.
TEST_F(SingleInstance, OneCopyPerDataFolderWhateverItsProgramFolderOrSession)
{
    QTemporaryDir data;
    TSingleInstance installed(QStringLiteral("/opt/quorvel"), data.path());
    ASSERT_EQ(installed.Acquire(), TInstanceLock::Acquired);
    EXPECT_TRUE(installed.DataLockFilePath().startsWith(data.path() + QLatin1Char('/')));

    TSingleInstance portable(QStringLiteral("/home/me/portable"), data.path() + QStringLiteral("/"));
    // The program folder is free here, so the refusal comes from the data folder, which is the
    // same one despite the added slash.
    EXPECT_EQ(portable.Acquire(), TInstanceLock::DataFolderInUse);
    TSingleInstance portableAlone(QStringLiteral("/home/me/portable"));
    EXPECT_EQ(portableAlone.Acquire(), TInstanceLock::Acquired);  // its program folder was let go
    portableAlone.Release();

    // Both folders are taken now, and the answer names the program folder: that reason wins over
    // the data folder.
    TSingleInstance sameFolder(QStringLiteral("/opt/quorvel"), data.path());
    EXPECT_EQ(sameFolder.Acquire(), TInstanceLock::ProgramFolderInUse);

    QTemporaryDir otherSession;
    {
        // Under another runtime folder the program folder's lock is not seen. The data folder's
        // lock still is, because its file lies in the data folder itself.
        const qvtest::TEnvGuard session("XDG_RUNTIME_DIR", otherSession.path());
        TSingleInstance second(QStringLiteral("/opt/quorvel"), data.path());
        EXPECT_EQ(second.Acquire(), TInstanceLock::DataFolderInUse);
    }

    QTemporaryDir otherData;
    // A second refusal must again leave the program folder free, which the next object proves by
    // acquiring it with other data.
    EXPECT_EQ(portable.Acquire(), TInstanceLock::DataFolderInUse);
    TSingleInstance elsewhere(QStringLiteral("/home/me/portable"), otherData.path());
    EXPECT_EQ(elsewhere.Acquire(), TInstanceLock::Acquired);
    elsewhere.Release();

    installed.Release();
    EXPECT_EQ(portable.Acquire(), TInstanceLock::Acquired);
}

TEST(SingleInstanceName, FolderSeparatorsBecomeUnderscores)
{
    // The folder counts with a closing separator: "Quorvel_" is followed by "_opt_quorvel_".
    EXPECT_EQ(TSingleInstance::MappingName(QStringLiteral("/opt/quorvel")), QStringLiteral("Quorvel__opt_quorvel_"));
    const QString deep = QStringLiteral("/") + QString(300, QLatin1Char('x'));
    // The 301-character path must be shortened to a name of 60 characters at most.
    EXPECT_LE(TSingleInstance::MappingName(deep).size(), 60);
}

}  // namespace
