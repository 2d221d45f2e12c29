#include "qvProgram.h"
#include "qvSingleInstance.h"
#include "qvTestUtil.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QV_HEADLESS_MESSAGES"), QStringLiteral("1"));
        return env;
    }
    Result Run(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(Environment());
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
    const qvtest::TEnvGuard runtime("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")));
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

// A copy from another program folder (an installed and a portable copy)
// runs on the same data folder: a second start there is turned away with
// a message that names the folder, before it reads anything of it.
TEST_F(ProgramRun, SecondStartOnTheSameDataFolderEndsWithTheMessage)
{
    const QString data = home.filePath(QStringLiteral("data/Quorvel"));
    ASSERT_TRUE(QDir().mkpath(data));
    TSingleInstance other(QStringLiteral("/opt/another/quorvel"), data);
    ASSERT_EQ(other.Acquire(), TInstanceLock::Acquired);
    const Result r = Run({QStringLiteral("-exit")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Quorvel is already running with this data folder:"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(data)) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ConfigPath()));

    other.Release();
    const Result after = Run({QStringLiteral("-exit")});
    EXPECT_FALSE(after.err.contains(QStringLiteral("already running"))) << after.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(ConfigPath()));
}

// The data folder is held by a copy no window of this session can reach
// (another login session, another computer): "-install" names its file as
// not installed; a lock left by a copy on another computer (a folder on a
// stick) names that computer and the lock file, which stays.
TEST_F(ProgramRun, ADataFolderHeldOutOfReachNamesTheFileAndTheLock)
{
    const QString data = home.filePath(QStringLiteral("data/Quorvel"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QString module = home.filePath(QStringLiteral("web.ont"));
    qvtest::WriteAll(module, "verse\n");
    {
        TSingleInstance other(QStringLiteral("/opt/another/quorvel"), data);
        ASSERT_EQ(other.Acquire(), TInstanceLock::Acquired);
        const Result r = Run({QStringLiteral("-install"), module});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.err.contains(QStringLiteral("already running with this data folder"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(module + QStringLiteral(" was not installed"))) << r.err.toStdString();
    }

    const QString lock = data + QLatin1Char('/') + TSingleInstance::DataLockName();
    qvtest::WriteAll(lock, "4242\nquorvel\nthe-stick-laptop\n");
    const Result r = Run({QStringLiteral("-exit")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"the-stick-laptop\""))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(lock)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("was not installed"))) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(lock));
    EXPECT_FALSE(QFileInfo::exists(ConfigPath()));
}

// "-install" of what cannot be installed while a copy runs: the file is
// named with the reason (never opened: a pipe would hold the start, a
// device never end), not "already running"; so is a file of a kind the
// running window would drop without a word.
TEST_F(ProgramRun, InstallOfWhatIsNoFileNamesTheFileAndTheReason)
{
    const qvtest::TEnvGuard runtime("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")));
    TSingleInstance first(ProgramDir());
    ASSERT_TRUE(first.TryAcquire());
    const QString fifo = home.filePath(QStringLiteral("pipe.ont"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = home.filePath(QStringLiteral("zero.qvm"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString folder = home.filePath(QStringLiteral("folder.ont"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString empty = home.filePath(QStringLiteral("empty.ont"));
    qvtest::WriteAll(empty, QByteArray());
    // A kind the running window would drop without a word.
    const QString unknown = home.filePath(QStringLiteral("notes.xyz"));
    qvtest::WriteAll(unknown, "some words");
    const QString notAFile = QStringLiteral("cannot be installed: it is a folder, a pipe or a device, not a file.");
    const struct {
        QString file;
        QString told;
    } cases[] = {
        {fifo, notAFile},
        {zero, notAFile},
        {folder, notAFile},
        {empty, QStringLiteral("cannot be installed: it is empty.")},
        {unknown, QStringLiteral("is not a known file type or archive.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const Result r = Run({QStringLiteral("-install"), c.file});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.err.contains(QStringLiteral("File [%1] ").arg(c.file) + c.told)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("already running"))) << r.err.toStdString();
    }
}

TEST_F(ProgramRun, IndexSwitchReportsAMissingFileEvenWhenSilent)
{
    const Result r = Run({QStringLiteral("-index"), home.filePath(QStringLiteral("none.ont")), QStringLiteral("-silent")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("File does not exist: ") + home.filePath(QStringLiteral("none.ont")))) << r.err.toStdString();
}

// config.ini is a pipe here, so the program stops inside the reading of it
// until the test has sent its crash: the crash reporter must be in place by
// then.
TEST_F(ProgramRun, CrashWhileReadingTheConfigurationIsReported)
{
    const QString config = ConfigPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config).absolutePath()));
    ASSERT_EQ(mkfifo(QFile::encodeName(config).constData(), 0600), 0);

    QProcess p;
    p.setProcessEnvironment(Environment());
    p.setChildProcessModifier([] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    });
    p.start(QStringLiteral(QV_PROGRAM_BINARY), {});
    ASSERT_TRUE(p.waitForStarted());

    // The write end opens once the program has opened config.ini to read.
    int fd = -1;
    while (fd < 0 && p.state() == QProcess::Running) {
        fd = ::open(QFile::encodeName(config).constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) {
            ASSERT_EQ(errno, ENXIO);
            p.waitForFinished(10);
        }
    }
    ASSERT_GE(fd, 0) << "the program ended without reading config.ini: " << p.readAllStandardError().toStdString();
    ::kill(pid_t(p.processId()), SIGSEGV);
    ASSERT_TRUE(p.waitForFinished(60000));
    ::close(fd);

    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    const QString log = QString::fromUtf8(qvtest::ReadAll(home.filePath(QStringLiteral("data/Quorvel/Cache/errors.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("---- Quorvel crash report ----"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\nerror: signal 11 SIGSEGV (segmentation fault)"))) << log.toStdString();
}

// A reading plan written at path with its id; ticked: its session read.
void WritePlan(const QString& path, const char* version, bool ticked)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QByteArray sql = QByteArray("create table config(name text, value text);"
                                      "create table instance(id integer primary key, sid integer, status text);"
                                      "insert into config values('type', '5'), ('id', 'Year'), ('version.minor', '") +
                           version + "');" + (ticked ? "insert into instance(sid, status) values(1, '1');" : "");
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The start carries out the installations that wait for it, and asks of
// each file it would replace whether the reader worked in it meanwhile: a
// plan read since its newer version was queued stays, and the reader is
// told; the other line is carried out.
TEST_F(ProgramRun, TheStartLeavesAPlanReadSinceItsInstallationWasQueued)
{
    const QString data = home.filePath(QStringLiteral("data/Quorvel/"));
    const QString tmp = home.filePath(QStringLiteral("tmp/"));
    const QString plan = data + QStringLiteral("Reading Plans/Year.rdp.qvm");
    const QString book = data + QStringLiteral("Books/fresh.gbk.qvm");
    WritePlan(plan, "0", true);
    WritePlan(tmp + QStringLiteral("qvinstmod_1/Year.rdp.qvm"), "1", false);
    // A book module (the start places only files that open as modules).
    QDir().mkpath(tmp + QStringLiteral("qvinstmod_2"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(tmp + QStringLiteral("qvinstmod_2/fresh.gbk.qvm")).constData(), &db),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table config(name text, value text); insert into config values('type', '3');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const QByteArray fresh = qvtest::ReadAll(tmp + QStringLiteral("qvinstmod_2/fresh.gbk.qvm"));
    const QByteArray before = qvtest::ReadAll(plan);
    const QString list = data + QStringLiteral("Cache/install.modules.list");
    QDir().mkpath(QFileInfo(list).absolutePath());
    qvtest::WriteAll(list, "\xEF\xBB\xBF" +
                               (plan + u'=' + tmp + QStringLiteral("qvinstmod_1/Year.rdp.qvm\r\n") + book + u'=' +
                                tmp + QStringLiteral("qvinstmod_2/fresh.gbk.qvm\r\n"))
                                   .toUtf8());

    const qvtest::TEnvGuard temp("TMPDIR", tmp);
    const Result r = Run({});
    EXPECT_EQ(qvtest::ReadAll(plan), before);
    EXPECT_EQ(qvtest::ReadAll(book), fresh);
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_FALSE(QFileInfo::exists(tmp + QStringLiteral("qvinstmod_1")));
    EXPECT_TRUE(r.err.contains(plan)) << r.err.toStdString();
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

// The program's globals were made before the run: their destructors are
// exit handlers registered before any guard. Here one stands for them; they
// must not run under the living windows (they wrote a module cache into a
// folder name already freed and corrupted the heap).
void GlobalsMadeBeforeTheRun()
{
    std::atexit([] {
        std::fputs("static destructors ran\n", stderr);
        _exit(3);
    });
}

// What the platform plugin does when the X connection breaks: exit(1) from
// inside the event loop.
void ExitFromTheEventLoop()
{
    QEventLoop loop;
    QTimer::singleShot(0, [] { std::exit(1); });
    loop.exec();
}

TEST(ProgramExit, DisplayLostEndsWithoutTheStaticDestructors)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GlobalsMadeBeforeTheRun();
            const TRunExitGuard running;
            ExitFromTheEventLoop();
        },
        ::testing::ExitedWithCode(1), "ended during its run");
    // Nested guards: the inner one gone, the outer still holds.
    EXPECT_EXIT(
        {
            GlobalsMadeBeforeTheRun();
            const TRunExitGuard outer;
            { const TRunExitGuard inner; }
            ExitFromTheEventLoop();
        },
        ::testing::ExitedWithCode(1), "ended during its run");
    // Once the guards are gone (the program's own end) exit runs every
    // handler.
    EXPECT_EXIT(
        {
            GlobalsMadeBeforeTheRun();
            { const TRunExitGuard ended; }
            ExitFromTheEventLoop();
        },
        ::testing::ExitedWithCode(3), "static destructors ran");
}

}  // namespace
