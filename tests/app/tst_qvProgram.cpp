#include "qvProgram.h"
#include "qvSingleInstance.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs the real quorvel binary with its folders in a scratch place.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char* d : {"data", "state", "config", "runtime"})
            QDir().mkpath(home.filePath(QString::fromLatin1(d)));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    struct Result {
        int code = -1;
        QString err;
    };
    Result Run(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QV_HEADLESS_MESSAGES"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QV_PROGRAM_BINARY), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
    }
    QString ConfigPath() const { return home.filePath(QStringLiteral("data/Quorvel/config.ini")); }
    QString ProgramDir() const { return QFileInfo(QStringLiteral(QV_PROGRAM_BINARY)).absolutePath(); }

    QTemporaryDir home;
};

TEST_F(ProgramRun, ExitSwitchEndsAfterStartingUp)
{
    const Result r = Run({QStringLiteral("-EXIT")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The first run made its configuration from the template.
    EXPECT_TRUE(qvtest::ReadAll(ConfigPath()).contains("ver.3=1"));
}

TEST_F(ProgramRun, SecondStartFromTheSameFolderEndsWithTheMessage)
{
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());
    TSingleInstance first(ProgramDir());
    ASSERT_TRUE(first.TryAcquire());
    const Result r = Run({});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Quorvel is already running from this folder."))) << r.err.toStdString();
    // It never touched the configuration of the running copy.
    EXPECT_FALSE(QFileInfo::exists(ConfigPath()));

    first.Release();
    const Result after = Run({QStringLiteral("-exit")});
    EXPECT_FALSE(after.err.contains(QStringLiteral("already running")));
}

TEST_F(ProgramRun, IndexSwitchReportsAMissingFileEvenWhenSilent)
{
    const Result r = Run({QStringLiteral("-index"), home.filePath(QStringLiteral("none.ont")), QStringLiteral("-silent")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("File does not exist: ") + home.filePath(QStringLiteral("none.ont")))) << r.err.toStdString();
}

TEST(ProgramSwitches, WelcomeFileAndIndexTarget)
{
    QTemporaryDir dir;
    qvtest::WriteAll(dir.filePath(QStringLiteral("welcome.ini")), "[welcome]\n");
    EXPECT_EQ(ResolveWelcomeFile(dir.filePath(QStringLiteral("welcome.ini")), QStringLiteral("/nowhere")), dir.filePath(QStringLiteral("welcome.ini")));
    EXPECT_EQ(ResolveWelcomeFile(QStringLiteral("welcome.ini"), dir.path()), QStringLiteral("welcome.ini"));
    EXPECT_EQ(ResolveWelcomeFile(QStringLiteral("absent.ini"), dir.path()), QString());
    EXPECT_EQ(ResolveWelcomeFile(QString(), dir.path()), QString());

    EXPECT_EQ(IndexTargetFor(QStringLiteral("/b/kjv.ont"), QString()), QStringLiteral("/b/kjv.ont.pre.idx"));
    EXPECT_EQ(IndexTargetFor(QStringLiteral("/b/kjv.ont"), QStringLiteral("/t/x.idx")), QStringLiteral("/t/x.idx"));
}

}  // namespace
