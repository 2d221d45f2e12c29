/*
 * Checks how the program reports its own failures, in three groups. Fatal crashes are provoked in
 * a child process, because a process that dies cannot go on to check anything; the parent reads
 * its exit status and the log left under a temporary home. Caught exceptions are reported inside
 * the test process, with the message box and the details dialog replaced by recorders: a test sets
 * the answers, calls ReportException and compares the log, the settings and the recorded calls.
 * The last group switches the trace log on and off and reads its lines back. Settings, folders and
 * crash state are globals, so ErrorHook sets them up again for each test.
 */
#include "qvCrashReport.h"
#include "qvCoreServices.h"
#include "qvDebug.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <thread>

#include <sys/resource.h>

namespace {

const QString kGeneral = QStringLiteral("general");

int CountOf(const QString& text, const QString& what)
{
    return int(text.count(what));
}

// ---- fatal crashes, in a child process ----

struct TCrashCase {
    // Passed to the crash program as its single argument, and also the source of the test's name.
    const char* mode;
    // An uncaught exception ends in std::terminate, which aborts, so the "throw" mode expects
    // SIGABRT like "abort" does.
    int signal;
    // Compared from the start of the error line. A closing "\n" pins the whole line; the stack
    // overflow entry stops after "at address " because the faulting address there is not known
    // beforehand.
    const char* error;   // the error line's text after "error: "
    const char* thread;  // "main" or "worker"
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TCrashCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TCrashCase& c, std::ostream* os)
{
    *os << c.mode;
}

// Used by TEST_P and by TEST_F alike. The TEST_F tests name their mode themselves and must not
// call GetParam(), which has no value outside a parameterized test.
class CrashProgram : public ::testing::TestWithParam<TCrashCase> {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // The path follows from the XDG_DATA_HOME that Run gives the child; change the two together,
    // or the tests look for the log in the wrong place.
    QString ErrorLog() const { return home.filePath(QStringLiteral("data/Quorvel/Cache/errors.log")); }

    // Runs the crash program; false when it did not start or did not end.
    bool Run(const char* mode, QProcess& p)
    {
        // Starts from the real environment, so that the child still finds its libraries, and moves
        // just the data and state folders below home. The user's own errors.log is not touched
        // this way.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        // No core files from crashes made on purpose.
        p.setChildProcessModifier([] {
            // The modifier runs in the child between fork and exec, so the limit of zero holds for
            // the crash program and leaves the test process as it was. Code put here should keep
            // to plain system calls.
            const rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
        });
        p.start(QStringLiteral(QV_CRASHME_BINARY), {QString::fromLatin1(mode)});
        // The limit is in milliseconds: a child still running after 60 seconds makes Run return
        // false, and the ASSERT_TRUE around it ends the test instead of letting it hang.
        return p.waitForStarted() && p.waitForFinished(60000);
    }

    // A new directory for each test, removed with its contents when the fixture goes. That is why
    // a count of one report can be expected without deleting an old log first.
    QTemporaryDir home;
};

TEST_P(CrashProgram, DiesWithTheSignalAndLeavesOneReport)
{
    const TCrashCase& c = GetParam();
    QProcess p;
    ASSERT_TRUE(Run(c.mode, p));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    // On Unix, QProcess gives the signal number as the exit code of a child killed by a signal.
    // This shows that the crash handler let the process die of the original signal instead of
    // ending it with a normal exit.
    EXPECT_EQ(p.exitCode(), c.signal);

    const QString log = QString::fromUtf8(qvtest::ReadAll(ErrorLog()));
    ASSERT_FALSE(log.isEmpty()) << "no errors.log";
    EXPECT_EQ(CountOf(log, QStringLiteral("---- Quorvel crash report ----")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\nprogram: Quorvel " QV_VERSION_TEXT "\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\nerror: ") + QString::fromLatin1(c.error))) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("\ntime: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC\n"))));
    // The first group is the numeric thread id, checked below to be above zero; the second is the
    // kind of thread, compared with the case.
    const QRegularExpression threadLine(QStringLiteral("\nthread: (\\d+) \\((main|worker)\\)\n"));
    const auto m = threadLine.match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    EXPECT_EQ(m.captured(2), QString::fromLatin1(c.thread));
    EXPECT_GT(m.captured(1).toLongLong(), 0);

    const qsizetype stackAt = log.indexOf(QStringLiteral("\nstack trace:\n"));
    ASSERT_GE(stackAt, 0);
    // The text cut at stackAt begins with the line break itself, so the split gives an empty
    // piece, then "stack trace:", then the frames. mid(2) drops those first two.
    const QStringList frames = log.mid(stackAt).split(QLatin1Char('\n')).mid(2);
    // Matched against one line at a time, so "$" is the end of that frame: a hexadecimal address
    // in square brackets must close it.
    const QRegularExpression frame(QStringLiteral("\\[0x[0-9a-f]+\\]$"));
    int ours = 0, addressed = 0;
    for (const QString& line : frames) {
        // The program's own frames, or those of its libraries when they
        // are shared ones.
        ours += line.contains(QStringLiteral("qvcrashme")) || line.contains(QStringLiteral("libqv_")) ? 1 : 0;
        addressed += frame.match(line).hasMatch() ? 1 : 0;
    }
    // Lower bounds, not exact counts, because the depth of the stack varies with the build and the
    // system libraries. Two frames of the program and four with addresses are enough to show a
    // real trace.
    EXPECT_GE(ours, 2) << log.toStdString();
    EXPECT_GE(addressed, 4) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CrashProgram,
    ::testing::Values(
        TCrashCase{"segv", SIGSEGV, "signal 11 SIGSEGV (segmentation fault) at address 0x0\n", "main"},
        TCrashCase{"abort", SIGABRT, "signal 6 SIGABRT (abort)\n", "main"},
        TCrashCase{"throw", SIGABRT, "uncaught exception std::runtime_error: deliberate failure for the crash report\n", "main"},
        TCrashCase{"worker-segv", SIGSEGV, "signal 11 SIGSEGV (segmentation fault) at address 0x0\n", "worker"},
        // Reported only thanks to the alternate signal stack.
        TCrashCase{"stack-overflow", SIGSEGV, "signal 11 SIGSEGV (segmentation fault) at address ", "main"}),
    [](const ::testing::TestParamInfo<TCrashCase>& info) {
        // GoogleTest allows only letters, digits and underscores in parameter names, so the
        // hyphens go: "worker-segv" becomes "workersegv". Two modes differing only in hyphens
        // would clash.
        return QString::fromLatin1(info.param.mode).remove(QLatin1Char('-')).toStdString();
    });

// Before the cache folder is known the report still comes out, on the
// error output, and no file is made anywhere.
TEST_F(CrashProgram, CrashBeforeTheCacheFolderIsKnownIsReportedOnTheErrorOutput)
{
    QProcess p;
    ASSERT_TRUE(Run("early-segv", p));
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(p.exitCode(), SIGSEGV);
    // Read from the child's error output, which QProcess has buffered; the report has the same
    // heading and lines as in the file.
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(CountOf(err, QStringLiteral("---- Quorvel crash report ----")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\nerror: signal 11 SIGSEGV (segmentation fault) at address 0x0\n"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("\nstack trace:\n")));
    EXPECT_FALSE(QFileInfo::exists(ErrorLog()));
}

TEST_F(CrashProgram, LaterCrashesAreAppended)
{
    // Both runs share this test's home, so the second child finds the log of the first. Two
    // headings show that it was not overwritten, and the order of the two error texts shows that
    // the new report went to the end.
    QProcess first, second;
    ASSERT_TRUE(Run("segv", first));
    ASSERT_TRUE(Run("throw", second));
    const QString log = QString::fromUtf8(qvtest::ReadAll(ErrorLog()));
    EXPECT_EQ(CountOf(log, QStringLiteral("---- Quorvel crash report ----")), 2);
    EXPECT_LT(log.indexOf(QStringLiteral("SIGSEGV")), log.indexOf(QStringLiteral("std::runtime_error")));
}

// ---- reports of caught exceptions, in this process ----

class ErrorHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The folders must be redirected before CreateKnownFolders works them out, and the cache
        // reset in between drops paths remembered from an earlier test.
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
        SetRunDir(home.filePath(QStringLiteral("program")));
        g_CompactMode = false;
        ResetFolderCache();
        CreateKnownFolders(false);
        iniFile = std::make_unique<TqVMemIniFileEx>(home.filePath(QStringLiteral("config.ini")));
        // Clears the episode left by an earlier test; otherwise its 10 second pause could swallow
        // the first question of this one.
        ResetCrashHookState();

        // The program's questions reach the (hooked) message box as they do
        // in the program.
        prompts.emplace(MessageBoxPromptService());
        // Stands in for the message box: notes what was asked and on which thread, then returns
        // boxAnswer at once, so no window waits for a user.
        boxes.emplace([this](const QString& text, const QString& caption, unsigned type) {
            questions.push_back({text, caption, type, QThread::currentThread()});
            return boxAnswer;
        });
        // Binds a copy of the current services before SetErrorDetailsAnswer changes them. When
        // FServices is reset, the services from before the test come back, so the dialog answer,
        // which captures this fixture, does not outlive it.
        FServices.emplace(CoreServices());
        SetErrorDetailsAnswer([this](TErrorDetails& io) {
            dialogs.push_back({io.email, QThread::currentThread()});
            io.email = typedEmail;
            io.details = typedDetails;
            return confirm;
        });
    }
    void TearDown() override
    {
        // The hook and the services hold lambdas that point to this fixture, so they are released
        // here while it still exists. The hook goes before the prompt service, the reverse of the
        // order in SetUp.
        boxes.reset();
        prompts.reset();
        FServices.reset();
        ResetCrashHookState();
        iniFile.reset();
        ResetFolderCache();
    }

    // Writes all three settings on each call, so a loop over cases does not carry an address or a
    // switch from one case into the next.
    void Configure(bool autoSend, bool details, const QString& email = QString())
    {
        iniFile->WriteBool(kGeneral, QStringLiteral("auto.send.bug.report"), autoSend);
        iniFile->WriteBool(kGeneral, QStringLiteral("auto.send.bug.report.details"), details);
        iniFile->WriteString(kGeneral, QStringLiteral("contact.email"), email);
    }
    // Gives the text of the log, unlike the function of the same name in CrashProgram, which gives
    // its path.
    QString ErrorLog() const { return QString::fromUtf8(qvtest::ReadAll(ErrorLogFileName())); }
    // Answers the error-details question with fn until the test ends.
    static void SetErrorDetailsAnswer(std::function<bool(TErrorDetails&)> fn)
    {
        // Works on a copy of the bound services, so replacing this one answer keeps the others as
        // they were.
        TCoreServices s = CoreServices();
        s.askErrorDetails = std::move(fn);
        BindCoreServices(std::move(s));
    }

    struct TQuestion {
        QString text, caption;
        unsigned type;
        QThread* thread;
    };
    struct TDialog {
        QString email;
        QThread* thread;
    };
    QTemporaryDir home;
    std::vector<TQuestion> questions;
    std::vector<TDialog> dialogs;
    // Yes by default, so a question leads on to the details dialog unless a test sets IDNO.
    int boxAnswer = IDYES;
    std::optional<TScopedPromptService> prompts;
    std::optional<TScopedMessageBoxHook> boxes;
    // The dialog's result: true stands for a confirmed dialog, false for a cancelled one.
    bool confirm = true;
    QString typedEmail, typedDetails;
    std::optional<TScopedCoreServices> FServices;
};

TEST_F(ErrorHook, ReportNamesTheErrorThreadVersionAndFrames)
{
    const TErrorReport r = BuildErrorReport(QStringLiteral("Cannot open file \"a.bbl\"."), QStringLiteral("EFOpenError"));
    // The class name and a colon go before the message. With an empty class, as in the last check
    // of this test, the message stands alone, without a colon.
    EXPECT_EQ(r.error, QStringLiteral("EFOpenError: Cannot open file \"a.bbl\"."));
    EXPECT_TRUE(r.thread.endsWith(QStringLiteral(" (main)"))) << r.thread.toStdString();
    EXPECT_EQ(r.version, g_QV_FileInfo.isEmpty() ? QStringLiteral(QV_VERSION_TEXT) : g_QV_FileInfo);
    EXPECT_GE(r.stack.size(), 3);
    const QString text = r.Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("---- Quorvel error report ----\ntime: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nerror: EFOpenError: Cannot open file \"a.bbl\".\nstack trace:\n")));
    EXPECT_EQ(BuildErrorReport(QStringLiteral("plain"), QString()).error, QStringLiteral("plain"));
}

// Which reports reach the question: a sequence of reports under one setting.
struct TEpisodeCase {
    const char* name;
    bool autoSend, details;
    QStringList messages;
    // Depends on the messages alone: two ordinary reports give 2 whatever the settings, and the
    // clipboard message gives 0.
    int logged;     // reports in errors.log
    int asked;      // questions shown
    bool episode;   // LastError set
};

TEST_F(ErrorHook, WhichReportsReachTheQuestion)
{
    const QString clip = QStringLiteral("Cannot open clipboard.");
    const std::vector<TEpisodeCase> cases = {
        {"one report asks", true, true, {QStringLiteral("A")}, 1, 1, true},
        {"second report within 10 s is not asked", true, true, {QStringLiteral("A"), QStringLiteral("B")}, 2, 1, true},
        {"clipboard report is dropped", true, true, {clip}, 0, 0, false},
        {"clipboard report starts no episode", true, true, {clip, QStringLiteral("B")}, 1, 1, true},
        {"no question without auto send", false, true, {QStringLiteral("A")}, 1, 0, false},
        {"no question without details", true, false, {QStringLiteral("A"), QStringLiteral("B")}, 2, 0, true},
    };
    for (const TEpisodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts from an empty log. The reset after it ends the episode of the case
        // before, without which "A" would fall into its 10 seconds and not be asked.
        QFile::remove(ErrorLogFileName());
        ResetCrashHookState();
        questions.clear();
        dialogs.clear();
        Configure(c.autoSend, c.details);
        for (const QString& m : c.messages)
            ReportException(m, QStringLiteral("EQvException"));
        EXPECT_EQ(CountOf(ErrorLog(), QStringLiteral("---- Quorvel error report ----")), c.logged);
        EXPECT_EQ(int(questions.size()), c.asked);
        // The box answers yes here, so each question opens the dialog once and both counts are the
        // same.
        EXPECT_EQ(int(dialogs.size()), c.asked);
        // The episode depends on automatic sending, not on a question being shown: with sending on
        // and details off it starts although asked is 0, and with sending off LastError stays 0.
        EXPECT_EQ(LastError.load() != 0, c.episode);
        EXPECT_FALSE(ErrorDialogVisible.load());
    }
}

TEST_F(ErrorHook, QuestionIsTheLocalizedTextWithErrorIconAndYesNo)
{
    Configure(true, true);
    boxAnswer = IDNO;
    ReportException(QStringLiteral("boom"), QString());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, _rcw(QStringLiteral("rc_madexcept")));
    EXPECT_EQ(questions[0].caption, QStringLiteral("Quorvel"));
    EXPECT_EQ(questions[0].type, unsigned(MB_YESNO | MB_ICONERROR));
}

TEST_F(ErrorHook, AnsweringNoIsNeverAskedAgain)
{
    Configure(true, true);
    boxAnswer = IDNO;
    ReportException(QStringLiteral("first"), QString());
    // The default passed is true, so a missing key would read as true and fail. Reading false
    // means that the answer was stored, which the next line confirms.
    EXPECT_FALSE(iniFile->ReadBool(kGeneral, QStringLiteral("auto.send.bug.report.details"), true));
    EXPECT_TRUE(iniFile->ValueExists(kGeneral, QStringLiteral("auto.send.bug.report.details")));
    EXPECT_TRUE(dialogs.empty());
    EXPECT_FALSE(QFile::exists(UserErrorLogFileName()));

    // Ends the 10 second pause, so that only the stored setting can hold back the second question.
    // The count therefore stays at 1.
    ResetCrashHookState();
    ReportException(QStringLiteral("second"), QString());
    EXPECT_EQ(questions.size(), 1u);
}

// The details dialog's outcome.
struct TDetailsCase {
    const char* name;
    const char* stored;  // contact.email before
    bool confirm;
    const char* typedEmail;
    const char* typedDetails;
    const char* storedAfter;
    bool written;  // qVerrors.log replaced
};

TEST_F(ErrorHook, DetailsDialogOutcome)
{
    const std::vector<TDetailsCase> cases = {
        {"typed details and address", "", true, "reader@example.org", "I searched for \"grace\".\nThen it failed.",
         "reader@example.org", true},
        {"stored address is kept", "known@example.org", true, "other@example.org", "Opened a map.", "known@example.org",
         true},
        {"blank details write nothing", "", true, "reader@example.org", "  \n\t ", "reader@example.org", false},
        {"cancel changes nothing", "", false, "reader@example.org", "details", "", false},
    };
    const QByteArray old = "an earlier report";
    for (const TDetailsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCrashHookState();
        dialogs.clear();
        // A known text is put in place first, so that a file left alone can be told from one
        // written anew.
        qvtest::WriteAll(UserErrorLogFileName(), old);
        Configure(true, true, QString::fromUtf8(c.stored));
        confirm = c.confirm;
        typedEmail = QString::fromUtf8(c.typedEmail);
        typedDetails = QString::fromUtf8(c.typedDetails);

        ReportException(QStringLiteral("Index is corrupt"), QStringLiteral("EConvertError"));

        ASSERT_EQ(dialogs.size(), 1u);
        // The dialog is handed the stored address to start from, empty when there is none.
        EXPECT_EQ(dialogs[0].email, QString::fromUtf8(c.stored));
        // A typed address is stored only when none was stored before and the dialog was confirmed.
        // Blank details do not prevent this: the address is kept although no log is written.
        EXPECT_EQ(iniFile->ReadString(kGeneral, QStringLiteral("contact.email"), QString()), QString::fromUtf8(c.storedAfter));
        const QByteArray written = qvtest::ReadAll(UserErrorLogFileName());
        if (!c.written) {
            EXPECT_EQ(written, old);
            continue;
        }
        const QByteArray eq76(76, '='), dash78(78, '-');
        const QByteArray version = (g_QV_FileInfo.isEmpty() ? QStringLiteral(QV_VERSION_TEXT) : g_QV_FileInfo).toUtf8()
                                   + g_QV_SNEAKPEEKstr.toUtf8();
        // The heading carries the address typed in the dialog, even in the case where a different
        // stored one is kept in the settings.
        const QByteArray header = "\r\n" + eq76 + "\r\nQuorvel " + version + "\r\n" + dash78 + "\r\nError details from user ("
                                  + QByteArray(c.typedEmail) + "): \r\n" + QByteArray(c.typedDetails) + "\r\n\r\n" + eq76
                                  + "\r\n";
        ASSERT_TRUE(written.startsWith(header)) << written.toStdString();
        // What follows the heading is the ordinary error report, with the typed address added as a
        // line of its own.
        const QByteArray report = written.mid(header.size());
        EXPECT_TRUE(report.startsWith("---- Quorvel error report ----\n")) << report.toStdString();
        EXPECT_TRUE(report.contains("\nerror: EConvertError: Index is corrupt\n"));
        EXPECT_TRUE(report.contains("\nwContactEmail: " + QByteArray(c.typedEmail) + "\n"));
        EXPECT_TRUE(report.contains("\nstack trace:\n"));
    }
}

TEST_F(ErrorHook, UserDetailsKeepNonAsciiText)
{
    const QString details = QStringLiteral("Ἐν ἀρχῇ ἦν ὁ λόγος — בְּרֵאשִׁית");
    // Frames the text directly first, where a lost character cannot be blamed on the file, then
    // sends it through the whole report and reads it back as UTF-8.
    const QString framed = FrameUserDetails(QStringLiteral("1.2"), QStringLiteral("a@b"), details, QStringLiteral("R"));
    EXPECT_EQ(framed, QStringLiteral("\r\n") + QString(76, QLatin1Char('=')) + QStringLiteral("\r\nQuorvel 1.2\r\n")
                          + QString(78, QLatin1Char('-')) + QStringLiteral("\r\nError details from user (a@b): \r\n")
                          + details + QStringLiteral("\r\n\r\n") + QString(76, QLatin1Char('=')) + QStringLiteral("\r\nR"));

    Configure(true, true);
    typedEmail = QStringLiteral("a@b");
    typedDetails = details;
    ReportException(QStringLiteral("x"), QString());
    EXPECT_TRUE(QString::fromUtf8(qvtest::ReadAll(UserErrorLogFileName())).contains(details));
}

TEST_F(ErrorHook, ReportWhileTheDialogIsOpenAsksNothingMore)
{
    Configure(true, true);
    // A second report arrives while the first dialog is showing (through the
    // dialog's own event loop).
    SetErrorDetailsAnswer([this](TErrorDetails&) {
        dialogs.push_back({QString(), QThread::currentThread()});
        EXPECT_TRUE(ErrorDialogVisible.load());
        // Runs inside the first report, before its dialog has returned. The second report must be
        // logged and come back without a question, or the two would nest without end.
        ReportException(QStringLiteral("second"), QString());
        return false;
    });
    ReportException(QStringLiteral("first"), QString());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(ErrorDialogVisible.load());
    EXPECT_EQ(CountOf(ErrorLog(), QStringLiteral("---- Quorvel error report ----")), 2);
}

TEST_F(ErrorHook, WorkerThreadReportAsksOnTheMainThreadLater)
{
    Configure(true, true);
    boxAnswer = IDYES;
    confirm = false;
    std::thread worker([] { ReportException(QStringLiteral("background failure"), QStringLiteral("EInOutError")); });
    // Joining first makes the log complete and the recorders safe to read from this thread.
    worker.join();

    // Written at once, on the worker.
    const QString log = ErrorLog();
    EXPECT_TRUE(log.contains(QStringLiteral("\nerror: EInOutError: background failure\n")));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("\nthread: \\d+ \\(worker\\)\n"))));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(dialogs.empty());

    // Delivers the question that the worker posted to the main thread. No event loop runs in the
    // test, so without this call it would stay in the queue.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(questions.size(), 1u);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(questions[0].thread, qApp->thread());
    EXPECT_EQ(dialogs[0].thread, qApp->thread());
}

TEST_F(ErrorHook, HookErrorsNeverReachTheCaller)
{
    Configure(true, true);
    // The exception leaves the dialog's answer in the middle of a report. It must be caught inside
    // ReportException, and the visible flag must still be cleared, or later reports would ask
    // nothing.
    SetErrorDetailsAnswer([](TErrorDetails&) -> bool { throw std::runtime_error("dialog failed"); });
    EXPECT_NO_THROW(ReportException(QStringLiteral("x"), QString()));
    EXPECT_FALSE(ErrorDialogVisible.load());
}

// ---- the trace log ----

class TraceLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.isValid());
        // The run folder has to be set before qvDebugInitialize, which derives the log's path from
        // it.
        SetRunDir(program.path());
        qvDebugInitialize();
    }
    // g_debug is global; left on, it would make later tests write a trace.
    void TearDown() override { g_debug = false; }
    QTemporaryDir program;
};

TEST_F(TraceLog, FileIsBesideTheProgramAndNamedInTheNotice)
{
    EXPECT_EQ(g_debug_file, QDir(program.path()).filePath(QStringLiteral("qv.debug.log")));
    EXPECT_EQ(DebugModeNoticeText(),
              QStringLiteral("Running in debug mode. Speed is extremely low. Debug info is written in: ") + g_debug_file);
}

TEST_F(TraceLog, DebugModeDecidesWritingAndKeepingTheFile)
{
    struct TCase {
        bool debugMode;
        bool existedBefore;
        int linesAdded;
        bool keptAtEnd;
    };
    const TCase cases[] = {
        {false, true, 0, false},
        {false, false, 0, false},
        {true, true, 3, true},
        {true, false, 3, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "debug " << c.debugMode << ", existed " << c.existedBefore);
        QFile::remove(g_debug_file);
        const QByteArray before = c.existedBefore ? QByteArray("earlier run\n") : QByteArray();
        if (c.existedBefore)
            qvtest::WriteAll(g_debug_file, before);
        g_debug = c.debugMode;

        // The two flags mark the start and the end of a unit and put "start" or "end" before the
        // text; with neither, the text stands alone.
        debug(QStringLiteral("unit A"), true, false);
        debug(QStringLiteral("main step"));
        debug(QStringLiteral("unit A"), false, true);
        const QByteArray traced = qvtest::ReadAll(g_debug_file);
        ASSERT_TRUE(traced.startsWith(before));
        // Each line ends with a line break, so the split gives one piece more than there are
        // lines: three lines give four pieces, the last one empty, and no lines give one.
        const QList<QByteArray> lines = traced.mid(before.size()).split('\n');
        EXPECT_EQ(int(lines.size()) - 1, c.linesAdded);
        if (c.linesAdded == 3) {
            EXPECT_TRUE(lines[0].endsWith(" start unit A"));
            EXPECT_TRUE(lines[1].endsWith(" main step"));
            EXPECT_TRUE(lines[2].endsWith(" end unit A"));
        }

        // Closing with debug mode off removes the file even if an earlier run left it; with debug
        // mode on it stays, old lines included.
        qvDebugFinalize();
        EXPECT_EQ(QFile::exists(g_debug_file), c.keptAtEnd);
    }
}

TEST_F(TraceLog, TraceFromManyThreadsKeepsLinesWhole)
{
    g_debug = true;
    QFile::remove(g_debug_file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                debug(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    for (auto& th : threads)
        th.join();
    const QList<QByteArray> lines = qvtest::ReadAll(g_debug_file).split('\n');
    // Four threads of 50 lines make 200, and the empty piece after the last line break makes 201.
    // A line broken up by another thread would fail the pattern below.
    ASSERT_EQ(lines.size(), 201);
    const QRegularExpression whole(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} thread \\d line \\d+$"));
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(whole.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].toStdString();
}

TEST_F(TraceLog, DeleteOfAMissingFileIsQuiet)
{
    QFile::remove(g_debug_file);
    EXPECT_NO_THROW(debug_delete());
    qvtest::WriteAll(g_debug_file, "x");
    debug_delete();
    EXPECT_FALSE(QFile::exists(g_debug_file));
}

}  // namespace
