/*
 * Exercises the core utilities from outside: reading one entry of an ini-like language file,
 * handing over to the restart and update helpers, running commands, finding other main windows and
 * passing on notices of long operations. The hand-over tests copy a helper into a scratch program
 * folder, call the utility and then poll for a file, because the helper runs as a process of its
 * own. With the recording double that file holds the received arguments, and its path comes from
 * an environment variable that must be set before the helper starts. RealHelper uses the built
 * helpers instead and adds a shell process in the role of the ending program. The long-operation
 * tests depend on which thread sends a notice and on when the receiver's thread handles its
 * events.
 */
#include "uUtils.h"

#include "qvFolders.h"
#include "qvSingleInstance.h"
#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// readIniFileEntry

QString ReadEntry(const QByteArray& content, const QString& section, const QString& key,
                  const QString& def = QStringLiteral("<def>"))
{
    // The folder goes when dir leaves scope, after the result has been computed, so each call
    // reads a file of its own and no row sees the content of another.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.lng"));
    qvtest::WriteAll(path, content);
    return Utils::readIniFileEntry(path, section, key, def);
}

// A row that expects def says that the key was not found; a row that expects QString() says that
// it was found with nothing after the '='. The two must stay different, or the "empty value" row
// would prove nothing.
TEST(ReadIniFileEntry, Table)
{
    struct Case {
        const char* name;
        QByteArray content;
        const char* section;
        const char* key;
        QString expected;
    };
    const QString def = QStringLiteral("<def>");
    // Traced for "continuation": "one " keeps the blank before its backslash, "  two" loses its
    // leading blanks, and "three" has no backslash and so ends the value. That gives "one
    // twothree", with "four" left out. A comment line inside a continuation is passed over, while
    // a header or an empty line ends it.
    const Case cases[] = {
        {"plain", "[_main_]\nname=English\n", "_main_", "name", QStringLiteral("English")},
        {"case and blanks", "[Skin]\n  VerMaj =  2 \t\n", "skin", "vermaj", QStringLiteral("2")},
        {"key only in a later section", "[a]\nx=1\n[b]\nk=2\n", "a", "k", def},
        {"section missing", "[b]\nk=2\n", "a", "k", def},
        {"the next header ends the search, even of the same name", "[a]\nx=1\n[a]\nk=2\n", "a", "k", def},
        {"first key wins", "[a]\nk=1\nk=2\n", "a", "k", QStringLiteral("1")},
        {"line without '='", "[a]\nnothing here\nk=3\n", "a", "k", QStringLiteral("3")},
        {"comment", "[a]\n#k=1\n  # k=2\nk=3\n", "a", "k", QStringLiteral("3")},
        {"value with '='", "[a]\nk=x=y\n", "a", "k", QStringLiteral("x=y")},
        {"continuation", "[a]\nk=one \\\n  two\\\nthree\nfour\n", "a", "k", QStringLiteral("one twothree")},
        {"continuation skips comments", "[a]\nk=x\\\n#c\ny\n", "a", "k", QStringLiteral("xy")},
        {"continuation ended by a header", "[a]\nk=x\\\n[b]\ny\n", "a", "k", QStringLiteral("x")},
        {"continuation at the end of the file", "[a]\nk=x\\", "a", "k", QStringLiteral("x")},
        {"continuation by an empty line", "[a]\nk=x\\\n\ny\n", "a", "k", QStringLiteral("x")},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[a]\nk=1\n", "a", "k", QStringLiteral("1")},
        {"empty value ends the search", "[a]\nk=\nk=2\n", "a", "k", QString()},
        {"CR LF line ends", "[a]\r\nk=v\r\n", "a", "k", QStringLiteral("v")},
        {"UTF-8 text", "[_main_]\nname=\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC\n", "_main_",
         "name", QStringLiteral("Ελληνικά")},
        {"empty brackets are no header", "[a]\n[]\nk=1\n", "a", "k", QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadEntry(c.content, QString::fromLatin1(c.section), QString::fromLatin1(c.key), def), c.expected);
    }
}

TEST(ReadIniFileEntry, Utf16WithByteOrderMark)
{
    // FF FE announces little-endian UTF-16. The code units below are copied as they lie in memory,
    // so mark and text agree on a little-endian machine.
    QByteArray utf16("\xFF\xFE");
    const QString text = QStringLiteral("[Skin]\r\nVerMin=7\r\n");
    // size() counts 16-bit units, and append wants bytes, hence the factor of two.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(ReadEntry(utf16, QStringLiteral("Skin"), QStringLiteral("VerMin")), QStringLiteral("7"));
}

// Damaged or odd files give the default or what was read up to the damage,
// and never raise.
TEST(ReadIniFileEntry, BadFiles)
{
    QTemporaryDir dir;
    const QString def = QStringLiteral("<def>");
    EXPECT_EQ(Utils::readIniFileEntry(dir.filePath(QStringLiteral("missing.lng")), QStringLiteral("a"),
                                      QStringLiteral("k"), def),
              def);
    // A path that exists but is a folder must give the default just as a missing file does.
    EXPECT_EQ(Utils::readIniFileEntry(dir.path(), QStringLiteral("a"), QStringLiteral("k"), def), def);
    EXPECT_EQ(Utils::readIniFileEntry(QString(), QStringLiteral("a"), QStringLiteral("k"), def), def);

    // The filling is the same in each run. Neighbouring bytes differ by 7919 % 251 = 138 (modulo
    // 251), so '[' (91) is followed by 229 and "[a]" cannot occur: the default is the only right
    // answer although brackets and line ends are present.
    QByteArray binary(70000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919 + 13) % 251);
    struct Case {
        const char* name;
        QByteArray content;
        QString expected;
    };
    // The length 10 in the "NULs after the value" row keeps the three NULs, since the constructor
    // without a length would stop at the first one. In "cut inside a character" the byte CE begins
    // a two-byte UTF-8 character whose second byte is absent, and the value is expected without
    // it.
    const Case cases[] = {
        {"binary", binary, def},
        {"NUL-filled", QByteArray(1 << 16, '\0'), def},
        {"NUL-filled, no line ends, long", QByteArray(3 << 20, '\0'), def},
        {"NULs after the value", QByteArray("[a]\nk=v\0\0\0", 10), QStringLiteral("v")},
        {"cut inside a value", "[a]\nk=va", QStringLiteral("va")},
        {"cut inside a header", "[a]\nk=v\n[b", QStringLiteral("v")},
        {"cut inside a character", "[a]\nk=ab\xCE", QStringLiteral("ab")},
        {"empty", QByteArray(), def},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadEntry(c.content, QStringLiteral("a"), QStringLiteral("k"), def), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Hand-over to the helpers, with the recording double in their place

QStringList WaitForRecord(const QString& path)
{
    // The helper is a separate process, so its record can only be polled for. The file is read as
    // soon as its name exists, which relies on the record appearing there complete.
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(5);
    QByteArray bytes = qvtest::ReadAll(path);
    QStringList args;
    for (const QByteArray& a : bytes.split('\0'))
        args << QFile::decodeName(a);
    // Each argument ends with a NUL, so "a", NUL, "b", NUL splits into "a", "b" and an empty
    // piece, and the last one is dropped. An empty record splits into one empty piece and thus
    // gives an empty list.
    if (!args.isEmpty())
        args.removeLast();  // after the last NUL
    return args;
}

// Gives each test a scratch program folder and a frame service that counts requests to close
// instead of closing a window. A test sets the log variable before it starts a helper, since a
// child process takes its environment at the start.
class HandOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Blanks and double quotes in every path the helpers get.
        root = tmp.filePath(QStringLiteral("a b\"c"));
        qvtest::UseScratchProgram(root);
        record = tmp.filePath(QStringLiteral("record of \"args\""));
        // Guards the tests themselves: if the cache folder did not carry the blank and the double
        // quote, the argument checks would pass with plain paths and show nothing about quoting.
        ASSERT_TRUE(GetAppCacheFolder().contains(QStringLiteral(" b\"c/")));
    }
    // Puts the recording double into the program folder under a helper's name. QFile::copy refuses
    // an existing target, so a name can be installed once per test. A failed assertion here leaves
    // only this method, not the test that called it.
    void Install(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_HELPER_DOUBLE), _runDir() + name));
    }

    QTemporaryDir tmp;
    QString root;
    QString record;
    // Counts the requests to close, granted or refused.
    int closed = 0;
    // The main window's answer to a close.
    bool closes = true;
    // Declared after the two members its lambda uses, so it is built after them and destroyed
    // before them.
    TScopedFrameServices frame{FrameServicesSlot(), {[this] {
                                   ++closed;
                                   return closes;
                               }}};
    // Kept in an optional so that a test can change the variable midway: emplace destroys the old
    // guard before it builds the new one, and the two do not overlap.
    std::optional<qvtest::TEnvGuard> log{std::in_place, "QV_HELPER_DOUBLE_LOG", QString()};
};

TEST_F(HandOver, RestartPassesThePidAndTheProgramPath)
{
    log.emplace("QV_HELPER_DOUBLE_LOG", record);
    Install(QStringLiteral("qvrestart"));
    // An old copy of some other content, open to everyone, is replaced.
    const QString copy = GetAppCacheFolder() + QStringLiteral("qvrestart");
    qvtest::WriteAll(copy, "old");
    // Each hex digit of these permissions stands for one party (owner, user, group, others), and 7
    // is read, write and execute.
    QFile::setPermissions(copy, QFileDevice::Permissions(0x7777));

    Utils::Restart();
    const QStringList args = WaitForRecord(record);
    // The first argument is the path the helper was started under, so it shows that the copy in
    // the cache folder ran and not the one in the program folder. The program arrives in double
    // quotes because Restart passes a command line, not a bare path.
    EXPECT_EQ(args, (QStringList{copy, QString::number(QCoreApplication::applicationPid()),
                                 u'"' + QCoreApplication::applicationFilePath() + u'"'}));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(qvtest::ReadAll(copy), qvtest::ReadAll(QStringLiteral(QV_HELPER_DOUBLE)));
    // The mask leaves out the second digit, which tells the current user's own rights and would
    // repeat the owner's. What remains must be full rights for the owner and none for group and
    // others.
    EXPECT_EQ(QFileInfo(copy).permissions() & 0x7077, QFileDevice::Permissions(0x7000));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".part")));
}

// StartRestartHelper and StartUpdater hand their strings on as given: each path, with its blanks
// and double quotes, must reach the helper as one argument, with no quotes added.
TEST_F(HandOver, HelperArgumentsArriveIntact)
{
    Install(QStringLiteral("qvrestart"));
    Install(QStringLiteral("QuorvelUpdater"));
    const QString program = root + QStringLiteral("/prog/quo \"rvel\"");
    const QString list = GetAppCacheFolder() + QStringLiteral("install \"modules\".list");

    log.emplace("QV_HELPER_DOUBLE_LOG", record);
    ASSERT_TRUE(Utils::StartRestartHelper(4711, program));
    EXPECT_EQ(WaitForRecord(record),
              (QStringList{GetAppCacheFolder() + QStringLiteral("qvrestart"), QStringLiteral("4711"), program}));

    // A second name is needed because WaitForRecord returns once the file exists; with the first
    // name it would read the restart helper's arguments again.
    const QString record2 = record + QStringLiteral("2");
    log.emplace("QV_HELPER_DOUBLE_LOG", record2);
    ASSERT_TRUE(Utils::StartUpdater(4711, program, list, false));
    EXPECT_EQ(WaitForRecord(record2), (QStringList{GetAppCacheFolder() + QStringLiteral("QuorvelUpdater"),
                                                   QStringLiteral("4711"), program, list, QStringLiteral("false")}));
    // Starting a helper directly asks for no close; Restart and UpdateRestartApp do that.
    EXPECT_EQ(closed, 0);
}

TEST_F(HandOver, UpdateRestartAppPassesPidProgramListAndTrue)
{
    log.emplace("QV_HELPER_DOUBLE_LOG", record);
    Install(QStringLiteral("QuorvelUpdater"));
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    // With true the call also asks the main window to close, and the updater receives "true" as
    // its last argument once the close is granted.
    EXPECT_TRUE(Utils::UpdateRestartApp(list, true));
    const QString copy = GetAppCacheFolder() + QStringLiteral("QuorvelUpdater");
    EXPECT_EQ(WaitForRecord(record), (QStringList{copy, QString::number(QCoreApplication::applicationPid()),
                                                  u'"' + QCoreApplication::applicationFilePath() + u'"', list,
                                                  QStringLiteral("true")}));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(QFileInfo(copy).permissions() & 0x7077, QFileDevice::Permissions(0x7000));
}

// The main window refuses to close (the reader cancels at an unsaved verse
// list): no restart helper is left waiting for a later exit, and the
// updater places the files once the program ends but starts nothing.
TEST_F(HandOver, ARefusedCloseStartsNoRestart)
{
    Install(QStringLiteral("qvrestart"));
    Install(QStringLiteral("QuorvelUpdater"));
    closes = false;
    log.emplace("QV_HELPER_DOUBLE_LOG", record);
    Utils::Restart();
    EXPECT_EQ(closed, 1);

    // The separate record makes the last check possible: the first file can then come only from a
    // restart helper.
    const QString record2 = record + QStringLiteral("2");
    log.emplace("QV_HELPER_DOUBLE_LOG", record2);
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    // The result is true although the close is refused, because it tells whether the updater was
    // started. The refusal shows in the updater's last argument, which is "false" where the call
    // said true.
    EXPECT_TRUE(Utils::UpdateRestartApp(list, true));
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(WaitForRecord(record2), (QStringList{GetAppCacheFolder() + QStringLiteral("QuorvelUpdater"),
                                                   QString::number(QCoreApplication::applicationPid()),
                                                   u'"' + QCoreApplication::applicationFilePath() + u'"', list,
                                                   QStringLiteral("false")}));
    // Started before the updater, the helper would have written its record
    // by now.
    EXPECT_FALSE(QFileInfo::exists(record));
}

// The command the helpers start the program again with.
TEST(RestartCommandLine, Table)
{
    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
        QString command;
    };
    // A double quote inside the quoted path is written as three, the form QProcess::splitCommand
    // reads back as one: /opt/"q"/quorvel becomes "/opt/"""q"""/quorvel". Of the arguments only
    // -compact is carried over, in any case and written in lower case; "compact" without the dash
    // is dropped like other arguments.
    const Case cases[] = {
        {"plain", QStringLiteral("/opt/q/quorvel"), {}, QStringLiteral("\"/opt/q/quorvel\"")},
        {"blanks", QStringLiteral("/opt/my q/quorvel"), {}, QStringLiteral("\"/opt/my q/quorvel\"")},
        {"a double quote", QStringLiteral("/opt/\"q\"/quorvel"), {},
         QStringLiteral("\"/opt/\"\"\"q\"\"\"/quorvel\"")},
        {"portable", QStringLiteral("/opt/my q/quorvel"), {QStringLiteral("-compact")},
         QStringLiteral("\"/opt/my q/quorvel\" -compact")},
        {"portable, other case and other switches", QStringLiteral("/q/quorvel"),
         {QStringLiteral("-exit"), QStringLiteral("-COMPACT"), QStringLiteral("/b/kjv.ont")},
         QStringLiteral("\"/q/quorvel\" -compact")},
        {"other switches only", QStringLiteral("/q/quorvel"), {QStringLiteral("-exit"), QStringLiteral("compact")},
         QStringLiteral("\"/q/quorvel\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utils::RestartCommandLine(c.program, c.arguments), c.command);
    }
}

// Nothing is installed here, so no helper can be started.
TEST_F(HandOver, AMissingHelperFailsQuietlyAndStillEndsWhenAsked)
{
    log.emplace("QV_HELPER_DOUBLE_LOG", record);
    EXPECT_FALSE(Utils::StartRestartHelper(1, QStringLiteral("/x")));
    EXPECT_FALSE(Utils::UpdateRestartApp(QStringLiteral("/l"), false));
    EXPECT_EQ(closed, 0);
    // A missing updater makes the result false, yet the close is still requested when the second
    // argument asks for it; the call with false above left the count at 0.
    EXPECT_FALSE(Utils::UpdateRestartApp(QStringLiteral("/l"), true));
    EXPECT_EQ(closed, 1);
    Utils::Restart();
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(QFileInfo::exists(record));
}

// The real helpers, placed and started as the program hands over to them,
// with a stand-in for the ending program. The stand-in holds a lock for as
// long as it lives; the program the helper starts again writes whether it
// could take that lock, so the mark tells whether it ran only once the
// stand-in had ended.
class RealHelper : public HandOver {
protected:
    // The program to start again: a path with blanks in folder.
    QString MakeProgram(const QString& folder)
    {
        QDir().mkpath(folder);
        const QString program = folder + QStringLiteral("/quorvel again");
        // $0 is the script's own path, so lock and mark lie beside it. With -n flock gives up at
        // once when the lock is held, which yields "early"; otherwise the mark is "after" and the
        // arguments, for instance "after -compact".
        qvtest::WriteAll(program,
                         "#!/bin/sh\n"
                         "if flock -n \"$0.lock\" true; then echo after \"$@\"; else echo early; fi > \"$0.mark\"\n");
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return program;
    }
    // Starts the stand-in, which holds program's lock until EndStandIn.
    qint64 StartStandIn(const QString& program)
    {
        // Descriptor 9 holds the lock, and exec lets cat inherit it under the same process id. The
        // lock therefore lasts until cat ends, which it does when its input is closed, and
        // processId() stays the id to wait for.
        standIn.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                                  QStringLiteral("exec 9>\"$0\"; flock 9; echo held; exec cat"),
                                                  program + QStringLiteral(".lock")});
        return standIn.waitForReadyRead(30000) ? standIn.processId() : 0;
    }
    // Ends the stand-in and returns the mark the program writes when it has
    // been started again, with its arguments (empty when it was not, within
    // the limit).
    QByteArray EndStandInAndReadTheMark(const QString& program)
    {
        standIn.closeWriteChannel();
        // Also collects the ended child; until then its process id would still exist as a zombie.
        standIn.waitForFinished(30000);
        const QString mark = program + QStringLiteral(".mark");
        QDeadlineTimer deadline(30000);
        // Waits for content and not for the file: the shell opens the mark before it runs the test
        // of the lock, so the file exists empty for a moment.
        while (qvtest::ReadAll(mark).isEmpty() && !deadline.hasExpired())
            QThread::msleep(5);
        return qvtest::ReadAll(mark);
    }

    // A test that stops at a failed assertion leaves this process running, and QProcess kills it
    // on destruction.
    QProcess standIn;
};

// A portable installation comes back with its switch.
TEST_F(RealHelper, TheRestartHelperStartsTheProgramOnceTheProcessHasEnded)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_RESTART_HELPER), _runDir() + QStringLiteral("qvrestart")));
    const QString program = MakeProgram(tmp.filePath(QStringLiteral("new program")));
    const qint64 pid = StartStandIn(program);
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Utils::StartRestartHelper(pid, Utils::RestartCommandLine(program, {QStringLiteral("-compact")})));
    EXPECT_EQ(EndStandInAndReadTheMark(program), QByteArray("after -compact\n"));
    EXPECT_EQ(closed, 0);
}

// The updater puts a language file of the install list beside the program
// once the process has ended, leaves no list behind, and starts the program
// again (here given as a bare path, blanks and all, as older hand-overs
// gave it).
TEST_F(RealHelper, TheUpdaterPlacesTheFilesAndStartsTheProgramOnceTheProcessHasEnded)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_UPDATER_PROGRAM), _runDir() + QStringLiteral("QuorvelUpdater")));
    const QString program = MakeProgram(_runDir());
    const QString source = tmp.filePath(QStringLiteral("Deutsch.lng"));
    const QString target = _runDir() + QStringLiteral("Deutsch.lng");
    qvtest::WriteAll(source, "[_main_]\r\nname=Deutsch\r\n");
    const QString list = GetAppCacheFolder() + QStringLiteral("install.modules.list");
    // An entry of the list is the target, an equals sign and the source, in this order.
    ASSERT_TRUE(WriteInstallList({target + u'=' + source}));
    const qint64 pid = StartStandIn(program);
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(Utils::StartUpdater(pid, program, list, true));
    // No arguments follow "after", so the blank in "quorvel again" did not split the bare path
    // into a program and an argument.
    EXPECT_EQ(EndStandInAndReadTheMark(program), QByteArray("after\n"));
    EXPECT_EQ(qvtest::ReadAll(target), QByteArray("[_main_]\r\nname=Deutsch\r\n"));
    // The source is gone once its content lies at the target: the file is moved, not copied.
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_EQ(closed, 0);
}

TEST(FileExec, WaitsForTheEndOnlyWhenAsked)
{
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("done"));
    // The command creates the mark only after 0.2 seconds, so finding it directly after the call
    // proves that the call waited for the end. The mark's path is passed as $0 and needs no
    // quoting inside the script.
    ASSERT_TRUE(Utils::FileExec(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("sleep 0.2; : > \"$0\""), mark}, true, true,
                                true));
    EXPECT_TRUE(QFileInfo::exists(mark));
    // A program that does not exist gives false both with and without these flags, and so does an
    // empty name.
    EXPECT_FALSE(Utils::FileExec(dir.filePath(QStringLiteral("no such program")), {}, false, true, true));
    EXPECT_FALSE(Utils::FileExec(dir.filePath(QStringLiteral("no such program")), {}, false, false, false));
    EXPECT_FALSE(Utils::FileExec(QString(), {}, false, false, false));
}

// ---------------------------------------------------------------------------
// Running main windows

// A listening socket, as a main window's local server makes one.
class TListener {
public:
    explicit TListener(const QString& path)
    {
        FFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // Copies the name without its end; the NUL comes from the zeroed address. The path must
        // therefore be shorter than sun_path, which is 108 bytes on Linux.
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        // bind creates the socket file and listen lets connections succeed. Nobody accepts them:
        // they wait in the queue of 4, which is enough for a caller that only tries to connect.
        FOk = ::bind(FFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(FFd, 4) == 0;
    }
    ~TListener() { Close(); }
    // Ends listening and leaves the socket file, as a crashed program does.
    void Close()
    {
        // Does nothing the second time, as happens when the destructor follows an explicit Close.
        // Closing a Unix socket does not remove its file, which is what the crashed case needs.
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    bool Ok() const { return FOk; }

private:
    int FFd = -1;
    bool FOk = false;
};

TEST(UniqueInstance, FindsOnlyMainWindowsThatListen)
{
    QTemporaryDir runtime;
    // Points the search at an empty folder, so that main windows running in the user's session
    // cannot be found.
    qvtest::TEnvGuard env("XDG_RUNTIME_DIR", runtime.path());
    EXPECT_EQ(Utils::UniqueInstance(), QString());
    EXPECT_EQ(Utils::UniqueInstance2(), QString());

    const qint64 self = QCoreApplication::applicationPid();
    TListener own(TSingleInstance::MainWindowServerName(self));
    ASSERT_TRUE(own.Ok());
    EXPECT_EQ(Utils::UniqueInstance(), QString());
    // UniqueInstance leaves out the calling process while UniqueInstance2 counts it, so the same
    // socket gives two answers.
    EXPECT_EQ(Utils::UniqueInstance2(), TSingleInstance::MainWindowServerName(self));

    // Left behind by a crashed copy, and a plain file of the same kind of name.
    TListener crashed(TSingleInstance::MainWindowServerName(11));
    ASSERT_TRUE(crashed.Ok());
    // The file stays, but a connection to it is now refused; the name alone must not count as a
    // running window.
    crashed.Close();
    qvtest::WriteAll(TSingleInstance::MainWindowServerName(12), "junk");
    qvtest::WriteAll(TSingleInstance::MainWindowServerPrefix() + QStringLiteral("x13"), "junk");
    EXPECT_EQ(Utils::UniqueInstance(), QString());

    TListener other(TSingleInstance::MainWindowServerName(4242));
    ASSERT_TRUE(other.Ok());
    // Five names lie in the folder by now: its own, a dead one, two plain files and this one. Only
    // 4242 both listens and belongs to another process.
    EXPECT_EQ(Utils::UniqueInstance(), TSingleInstance::MainWindowServerName(4242));
    EXPECT_TRUE(Utils::UniqueInstance().startsWith(runtime.path() + u'/'));
}

// ---------------------------------------------------------------------------
// Long operations

struct TRecorder {
    // Belongs to the thread that makes the recorder. Notices from other threads wait for that
    // thread to handle its events.
    QObject receiver;
    QStringList seen;
    TRecorder()
    {
        // Writes a notice as kind/step/text/progress, for instance "0/1/Indexing/0".
        BindLongOperationReceiver(&receiver, [this](const TLongOperationNotice& n) {
            seen << QStringLiteral("%1/%2/%3/%4").arg(int(n.kind)).arg(int(n.step)).arg(n.text).arg(n.progress);
        });
    }
    // Unbinds before the members go, since the bound lambda writes into seen.
    ~TRecorder() { UnbindLongOperationReceiver(&receiver); }
};

TEST(LongOperation, AWorkerNeverWaitsForABlockedUserInterfaceThread)
{
    TRecorder r;
    QSemaphore returned;
    std::thread worker([&] {
        QString text = QStringLiteral("Indexing");
        Utils::StartLongOperation(text);
        text[0] = u'X';  // the notice carries a copy
        Utils::StartminiLongOperation(QStringLiteral("Book 1 of 2"));
        Utils::ProgressminiLongOperation(7);
        Utils::EndminiLongOperation();
        Utils::EndLongOperation();
        returned.release();
    });
    // This thread stands for a user-interface thread busy with something
    // else: it handles no events until the worker is through.
    const bool done = returned.tryAcquire(1, 60000);
    worker.join();
    ASSERT_TRUE(done);
    // The notices are queued but none is handled yet, because this thread has processed no events.
    EXPECT_TRUE(r.seen.isEmpty());
    QCoreApplication::processEvents();
    // The first number tells the long operation (0) from the mini one (1), the second start (1),
    // progress (2) and end (0). ProgressminiLongOperation(7) thus gives "1/2//7". The order must
    // be that of the calls.
    EXPECT_EQ(r.seen, (QStringList{"0/1/Indexing/0", "1/1/Book 1 of 2/0", "1/2//7", "1/0//0", "0/0//0"}));
}

TEST(LongOperation, OnTheReceiversThreadANoticeIsHandledAtOnce)
{
    TRecorder r;
    Utils::StartLongOperation(QStringLiteral("Building tree..."));
    // No events are processed here: on the receiver's own thread the notice has been handled by
    // the time the call returns.
    EXPECT_EQ(r.seen, QStringList{"0/1/Building tree.../0"});
}

TEST(LongOperation, NothingHappensWithoutAReceiver)
{
    QStringList seen;
    {
        auto receiver = std::make_unique<QObject>();
        BindLongOperationReceiver(receiver.get(), [&](const TLongOperationNotice& n) { seen << n.text; });
        // The thread is joined at once, so the notice is certainly queued when the receiver is
        // destroyed at the end of this block. Qt drops events still posted to a destroyed object.
        std::thread([] { Utils::StartLongOperation(QStringLiteral("queued")); }).join();
        // Gone before its queued notice is handled, and unbound with it.
    }
    QCoreApplication::processEvents();
    // Tried from this thread and from another one, since a notice takes a different way in each
    // case.
    Utils::StartLongOperation(QStringLiteral("unbound"));
    std::thread([] { Utils::StartLongOperation(QStringLiteral("unbound")); }).join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());

    TRecorder r;
    // An explicit unbinding while the receiver still lives. The recorder's destructor unbinds it
    // once more.
    UnbindLongOperationReceiver(&r.receiver);
    Utils::EndLongOperation();
    EXPECT_TRUE(r.seen.isEmpty());
}

// ---------------------------------------------------------------------------
// Small ones

TEST(FrameUtilsCore, LumaAndDigits)
{
    struct Case {
        TColor color;
        int luma;
    };
    // Luma runs from 0 to 240 and follows the sum of the largest and the smallest channel: (255 +
    // 0) * 240 / 510 = 120 for red, and 102 * 240 / 510 = 48 for the green.
    for (const Case& c : {Case{RGB(0, 0, 0), 0}, Case{RGB(255, 255, 255), 240}, Case{RGB(255, 0, 0), 120},
                          Case{RGB(128, 0, 0), 60}, Case{RGB(0, 102, 0), 48}}) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(Utils::GetLuma(c.color), c.luma);
    }
    // Half the luma of pure red halves its channel: 127.5, rounded to 128.
    EXPECT_EQ(Utils::SetLuma(RGB(255, 0, 0), 60), RGB(128, 0, 0));
    EXPECT_EQ(Utils::GetLuma(Utils::SetLuma(RGB(165, 191, 225), 210)), 210);
    EXPECT_EQ(Utils::GetWindowsVersion(), wvUnknown);
    EXPECT_TRUE(isDigit(u'0'));
    EXPECT_FALSE(isDigit(QChar(0x0663)));  // ARABIC-INDIC DIGIT THREE
    // Only ASCII digits are kept: the Arabic-Indic three is dropped, and the 3 in the result is
    // the last character of the input.
    EXPECT_EQ(digitsOnly(QStringLiteral("a1-2\u0663 3")), QStringLiteral("123"));
    EXPECT_EQ(CF_HTML, QStringLiteral("text/html"));
    EXPECT_EQ(CF_RTF, QStringLiteral("text/rtf"));
}

}  // namespace
