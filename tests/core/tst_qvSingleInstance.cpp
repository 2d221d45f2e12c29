#include "qvSingleInstance.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

class SingleInstance : public ::testing::Test {
protected:
    QTemporaryDir runtime;
    const qvtest::TEnvGuard runtimeFolder{"XDG_RUNTIME_DIR", runtime.path()};
};

TEST_F(SingleInstance, OneHolderPerFolder)
{
    TSingleInstance a(QStringLiteral("/opt/quorvel"));
    TSingleInstance b(QStringLiteral("/opt/quorvel/"));
    TSingleInstance other(QStringLiteral("/opt/quorvel2"));
    ASSERT_TRUE(a.TryAcquire());
    EXPECT_FALSE(b.TryAcquire());
    EXPECT_TRUE(other.TryAcquire());
    a.Release();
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
    qvtest::WriteAll(inst.LockFilePath(), QByteArray::number(deadPid) + "\nquorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    EXPECT_TRUE(inst.TryAcquire());
}

TEST_F(SingleInstance, CopiesFromOtherFoldersAreSeenOnlyWhileTheyRun)
{
    EXPECT_FALSE(TSingleInstance::OtherInstanceRunning(QStringLiteral("/opt/quorvel")));
    TSingleInstance self(QStringLiteral("/opt/quorvel"));
    ASSERT_TRUE(self.TryAcquire());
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
    TSingleInstance crashed(QStringLiteral("/srv/old"));
    qvtest::WriteAll(crashed.LockFilePath(), QByteArray::number(p.processId() ? p.processId() : 999999) + "\nquorvel\n" +
                                                 QSysInfo::machineHostName().toUtf8() + "\n");
    EXPECT_FALSE(TSingleInstance::OtherInstanceRunning(QStringLiteral("/opt/quorvel")));
}

TEST(SingleInstanceName, FolderSeparatorsBecomeUnderscores)
{
    EXPECT_EQ(TSingleInstance::MappingName(QStringLiteral("/opt/quorvel")), QStringLiteral("Quorvel__opt_quorvel_"));
    const QString deep = QStringLiteral("/") + QString(300, QLatin1Char('x'));
    EXPECT_LE(TSingleInstance::MappingName(deep).size(), 60);
}

}  // namespace
