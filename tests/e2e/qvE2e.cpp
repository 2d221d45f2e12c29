/*
 * Drives the real program from outside: it runs on an Xvfb display, gets its mouse and keyboard
 * input from xdotool and is asked for its widgets and state as JSON over a local socket. The X
 * server and the program folder are prepared first; then each test gets a TProgram with a scratch
 * home, which Start launches and connects to. Actions poll the widget list for a target and click
 * its screen coordinates, and waits poll the state until a condition holds, the program ends or
 * the time is up. TProgram follows its own child through FProcess, or, after a restart, a process
 * it did not start through the id in FRestarted. Methods that check, wait for or end the program
 * branch on which of the two applies.
 */
#include "qvE2e.h"
#include "qvE2eSteps.h"

#include "qvXvfb.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLockFile>
#include <QLocalSocket>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <limits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace e2e {

namespace {

// The process id of the display shared by the run, 0 while there is none.
pid_t gXServer = 0;
// Set as the last step of a successful PrepareProgramFolder and empty before that.
QString gProgramFolder;

// The shard's own folder (its program folder and scratch homes): CTest gives
// each shard one through QV_E2E_WORK.
QString WorkFolder()
{
    const QString set = qEnvironmentVariable("QV_E2E_WORK");
    return set.isEmpty() ? QStringLiteral(QV_E2E_WORK) : set;
}

bool CopyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The rest of the path keeps its leading slash: from "/a/T", the entry "/a/T/x/y" becomes
        // to + "/x/y". The from path must therefore come without a slash at its end.
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(path, target)) {
            // QFile::copy does not overwrite, so a file already present at the target also ends
            // the copy with false.
            return false;
        }
    }
    return true;
}

// Runs a helper program to its end; false (and its output in output) when it
// cannot be run, fails or runs past the limit.
bool RunTool(const QString& program, const QStringList& args, QString& output, int limitMs = 30000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    limitMs = Scaled(limitMs);
    // Start and end are each given the whole limit.
    const bool done = p.waitForStarted(limitMs) && p.waitForFinished(limitMs);
    output = QString::fromLocal8Bit(p.readAll());
    if (!done) {
        // The output was read before this, so the text of a stuck tool is kept. The kill is waited
        // for, so that the process is gone before its QProcess is destroyed.
        p.kill();
        p.waitForFinished(Scaled(5000));
        output += u"\n(%1 did not finish)"_s.arg(program);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Reports a failed xdotool run as a non-fatal test failure: the test is marked as failed but goes
// on, and the input functions need no result of their own.
void Xdotool(const QStringList& args)
{
    QString output;
    if (!RunTool(u"xdotool"_s, args, output))
        ADD_FAILURE() << "xdotool " << args.join(u' ').toStdString() << " failed: " << output.toStdString();
}

}  // namespace

// ---- The run ----

namespace {

// Starts an Xvfb of its own display number (-displayfd); its process id, or
// 0 and why not in error.
pid_t LaunchXvfb(QString& display, QString& error)
{
    // xdotool is needed only later, for input, but is looked for here so that the run stops with a
    // clear message instead of failing at the first click.
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() || QStandardPaths::findExecutable(u"xdotool"_s).isEmpty()) {
        error = u"Xvfb and xdotool are needed (packages xvfb and xdotool; scripts/setup installs them)"_s;
        return 0;
    }
    std::string name, why;
    const pid_t pid = qvtest::StartOwnXvfb(name, why);
    if (pid <= 0) {
        error = QString::fromStdString(why);
        return 0;
    }
    display = QString::fromStdString(name);
    return pid;
}

void EndXvfb(pid_t& pid, int signal)
{
    // Must come first: kill takes 0 for the caller's whole process group and -1 for all processes
    // it may signal.
    if (pid <= 0)
        return;
    kill(pid, signal);
    // Waits until the server has really ended and collects it. Setting pid to 0 afterwards makes
    // another call do nothing.
    waitpid(pid, nullptr, 0);
    pid = 0;
}

}  // namespace

QString StartXServer()
{
    QString display, error;
    gXServer = LaunchXvfb(display, error);
    if (!gXServer)
        return error;
    // Set for this process and the programs it starts. It has to happen before Qt opens its
    // display here, since the variable is read at that moment.
    qputenv("DISPLAY", display.toLocal8Bit());
    return {};
}

void StopXServer() { EndXvfb(gXServer, SIGTERM); }

// This server is separate from the shared one: Start leaves DISPLAY alone, and a program reaches
// it only when it is given this display's name.
TXServer::~TXServer() { EndXvfb(FPid, SIGTERM); }

QString TXServer::Start()
{
    if (FPid > 0)
        return u"the server runs already"_s;
    QString error;
    FPid = LaunchXvfb(FDisplay, error);
    return error;
}

// SIGKILL leaves the server no time to take leave of its clients, so they see their connection
// break. FPid is 0 afterwards and Start may be called again.
void TXServer::Kill() { EndXvfb(FPid, SIGKILL); }

QString MakeProgramFolder(const QString& folder)
{
    // Neither link nor QFile::copy replaces an existing file, so the folder has to start out
    // empty.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString binary = QStringLiteral(QV_PROGRAM_BINARY);
    const QString target = folder + u"/quorvel"_s;
    // The program takes its folder from where it was started, so it must lie
    // there; a hard link costs nothing where the file system allows one.
    if (link(QFile::encodeName(binary).constData(), QFile::encodeName(target).constData()) != 0 &&
        !QFile::copy(binary, target))
        return u"cannot put the program into "_s + folder;
    // The program hands a restart or an update over to these, found beside
    // it, and starts the skin editor from there.
    for (const QString& helper : {u"qvrestart"_s, u"QuorvelUpdater"_s, u"Hueloomery"_s}) {
        const QString from = QFileInfo(binary).absolutePath() + u'/' + helper;
        const QString to = folder + u'/' + helper;
        // A helper that was not built is passed over; only one that exists and can be neither
        // linked nor copied is an error.
        if (QFileInfo(from).isFile() &&
            link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 && !QFile::copy(from, to))
            return u"cannot put "_s + helper + u" into "_s + folder;
    }
    // ... and finds its libraries in lib/ beside it.
    const QString libraries = QFileInfo(binary).absolutePath() + u"/lib"_s;
    // One symbolic link serves for the whole folder. A later removal of the program folder deletes
    // the link and not the libraries behind it.
    if (QFileInfo(libraries).isDir() && !QFile::link(libraries, folder + u"/lib"_s))
        return u"cannot link the libraries into "_s + folder;
    if (!CopyTree(QFileInfo(binary).absolutePath() + u"/Templates"_s, folder + u"/Templates"_s))
        return u"cannot copy the templates into "_s + folder;
    return {};
}

QString AddLayoutTemplates(const QString& folder)
{
    const QString templates = QFileInfo(QStringLiteral(QV_PROGRAM_BINARY)).absolutePath() + u"/default.layouts.qvm"_s;
    // QFile::copy would fail on a file left by an earlier call.
    QFile::remove(folder + u"/default.layouts.qvm"_s);
    return QFile::copy(templates, folder + u"/default.layouts.qvm"_s) ? QString()
                                                                      : u"cannot copy "_s + templates;
}

QString PrepareProgramFolder()
{
    // One sample library for every shard; the script makes only what is
    // missing or out of date, and the lock keeps shards started side by
    // side from writing it at once.
    const QString library = QStringLiteral(QV_E2E_LIBRARY);
    // The lock file lies inside the library, so the folder must exist before the lock is tried.
    QDir().mkpath(library);
    {
        QLockFile lock(library + u"/.making.lock"_s);
        // 0 means that no lock counts as abandoned because of its age. By default QLockFile gives
        // up on one after 30 seconds, and making the library may take longer.
        lock.setStaleLockTime(0);
        // The 15 minutes are longer than the 10 minutes the script gets below, before scaling, so
        // a waiting shard can outlast another one's full run.
        if (!lock.tryLock(900000))
            return u"the sample library stays locked: "_s + library;
        QString output;
        if (!RunTool(u"python3"_s,
                     {QStringLiteral(QV_SOURCE_DIR) + u"/scripts/make-sample-library"_s, library, u"--tool"_s,
                      QStringLiteral(QV_MAKE_MODULE)},
                     output, 600000))
            return u"scripts/make-sample-library failed:\n"_s + output;
        std::fputs(qPrintable(output), stdout);
    }

    // A fresh program folder for every run: the program writes into its
    // modules (their indexes), and a run must not inherit that.
    const QString folder = WorkFolder() + u"/program"_s;
    if (const QString why = MakeProgramFolder(folder); !why.isEmpty())
        return why;
    // No scenario reaches the maker's update service: the background check
    // is off and its addresses lead to this machine (a scenario of the
    // check turns it on against its own local server).
    const QString templ = folder + u"/Templates/config.ini"_s;
    for (const auto& [key, value] :
         {std::pair{u"check.for.updates"_s, u"0"_s}, std::pair{u"check.for.new.titles"_s, u"0"_s},
          std::pair{u"check.for.updates.url"_s, u"http://127.0.0.1:9/webupdate/check.php"_s},
          std::pair{u"official.repositories.url"_s, u"http://127.0.0.1:9/app/downloadmodules/"_s}})
        if (!SetIniValue(templ, u"general"_s, key, value))
            return u"cannot write "_s + templ;
    if (!CopyTree(library + u"/Bibles"_s, folder + u"/Bibles"_s) ||
        !CopyTree(library + u"/Books"_s, folder + u"/Books"_s))
        return u"cannot fill the program folder "_s + folder;
    // TearDown saves its pictures and logs here and does not make the folders itself.
    QDir().mkpath(FailureFolder());
    QDir().mkpath(ShotFolder());
    gProgramFolder = folder;
    return {};
}

QString ProgramFolder() { return gProgramFolder; }

// Stretches a time limit for slow machines: with QV_E2E_WAIT_SCALE at 2.5, 30000 ms become 75000.
// A value that is no number or lies below 1 counts as 1. Scale a limit once only:
// WaitWhileRunning, for one, expects it scaled already.
int Scaled(int ms)
{
    // The variable is read at the first call, and later changes to it have no effect.
    static const double factor = [] {
        bool ok = false;
        const double f = qEnvironmentVariable("QV_E2E_WAIT_SCALE").toDouble(&ok);
        return ok && f >= 1.0 ? f : 1.0;
    }();
    // Computed as double and capped, because the product can exceed an int and the conversion
    // would then be undefined.
    return int(std::min(double(ms) * factor, double(std::numeric_limits<int>::max())));
}

void RemoveProgramFolders()
{
    const QDir work(WorkFolder());
    // Takes the folder of the run and any others in the work folder whose names begin with
    // "program".
    for (const QString& name : work.entryList({u"program*"_s}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(work.filePath(name)).removeRecursively();
}

QString FailureFolder() { return QStringLiteral(QV_E2E_OUT "/e2e-failures"); }

QString ShotFolder() { return QStringLiteral(QV_E2E_OUT "/e2e-shots"); }

bool SaveScreen(const QString& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    // Window 0 is the whole screen. It is the screen this test process is connected to, so a
    // program shown on a separate TXServer is not in the picture.
    const QPixmap shot = screen->grabWindow(0);
    return !shot.isNull() && shot.save(path, "PNG");
}

QImage GrabScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the result is a null image, which callers can tell by isNull().
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

// ---- Input ----

void Key(const QString& keys) { Xdotool({u"key"_s, u"--delay"_s, u"40"_s, keys}); }

// Sends the characters of text, whereas Key sends named keys such as Escape.
void Type(const QString& text) { Xdotool({u"type"_s, u"--delay"_s, u"40"_s, text}); }

bool CopyRtfElsewhere(const QByteArray& rtf)
{
    QProcess p;
    p.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, u"text/rtf"_s, u"-i"_s});
    if (!p.waitForStarted(Scaled(kWaitMs)))
        return false;
    p.write(rtf);
    // xclip reads until its input ends, so without this it would wait until the limit.
    p.closeWriteChannel();
    // xclip goes on serving the clipboard from the background after its first process has ended,
    // so exit code 0 here means that the text can be pasted.
    return p.waitForFinished(Scaled(kWaitMs)) && p.exitCode() == 0;
}

void Click(QPoint at, int button)
{
    // The server takes one client's input events in order, so the click
    // lands where the move put the pointer. (Waiting for the move with
    // --sync hangs when the pointer is there already.)
    Xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, QString::number(button)});
}

// The 80 ms between the clicks stay well below Qt's default double-click interval of 400 ms.
void DoubleClick(QPoint at, int button)
{
    Xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"--repeat"_s, u"2"_s,
             u"--delay"_s, u"80"_s, QString::number(button)});
}

// Leaves the button down, so a call of Release has to follow. MoveTo or DragTo between the two
// makes the drag.
void Press(QPoint at, int button)
{
    Xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"mousedown"_s,
             QString::number(button)});
}

void MoveTo(QPoint at) { Xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())}); }

void Release(int button) { Xdotool({u"mouseup"_s, QString::number(button)}); }

// Only moves the pointer, in steps of at most step pixels along the longer axis; pressing and
// releasing are left to the caller.
void DragTo(QPoint from, QPoint to, int step)
{
    const QPoint delta = to - from;
    // Rounds up: 25 pixels in steps of 10 give (25 + 9) / 10 = 3 moves, to 8, 17 and 25. The last
    // one is exactly the end, and equal points still give one move.
    const int steps = std::max(1, (std::max(std::abs(delta.x()), std::abs(delta.y())) + step - 1) / std::max(1, step));
    QStringList args;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + delta * i / steps;
        args << u"mousemove"_s << QString::number(at.x()) << QString::number(at.y());
    }
    // One xdotool run: the moves reach the server in order, each one an
    // event of its own.
    Xdotool(args);
}

void MoveWindow(const QString& wid, QPoint at)
{
    Xdotool({u"windowmove"_s, wid, QString::number(at.x()), QString::number(at.y())});
}

QRect TWidget::rect() const
{
    // Absent numbers read as 0, so a TWidget without info has an empty rectangle.
    return {info.value(u"x").toInt(), info.value(u"y").toInt(), info.value(u"w").toInt(), info.value(u"h").toInt()};
}

// ---- The program ----

TProgram::TProgram(const QString& home) : FHome(home)
{
    // Start points the four XDG variables here, which keeps the settings and data of the user who
    // runs the tests out of reach.
    for (const char* d : {"data", "state", "config", "runtime"})
        QDir().mkpath(FHome + u'/' + QLatin1String(d));
    // XDG_RUNTIME_DIR has to be open to its owner alone.
    QFile::setPermissions(FHome + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FSocketPath = FHome + u"/probe"_s;
    FLogPath = FHome + u"/output.log"_s;
}

TProgram::~TProgram()
{
    // The known process goes first; the scan then catches what it started, such as a helper or an
    // editor, while the home still exists.
    if (Running())
        Kill();
    EndLeftovers();
}

namespace {

// The process runs (a zombie has ended: nobody may have reaped it yet, as
// for a program started again, which is no child of this process).
bool Alive(pid_t pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the name, which is in parentheses and may hold any.
    const qsizetype close = line.lastIndexOf(')');
    // In "42 (my prog) S 1" the last parenthesis is at 11 and the state letter two places on, at
    // 13. Searching from the end copes with a name that itself holds a parenthesis. Z is a zombie
    // and X a dead process.
    return close > 0 && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

}  // namespace

void TProgram::EndLeftovers()
{
    // Entries of environ end with a NUL. With it in the mark, a process whose socket path only
    // begins like this one is not taken for a leftover.
    const QByteArray mark = "QV_E2E_SOCKET=" + QFile::encodeName(FSocketPath) + '\0';
    // A helper may be starting the program again while the scan runs: the
    // scan is repeated until it finds nothing.
    for (int round = 0; round < 20; ++round) {
        QList<pid_t> found;
        for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            if (!number || pid == getpid())
                continue;
            QFile env(u"/proc/%1/environ"_s.arg(pid));
            // The environment of another user's process cannot be opened, so such a process is
            // passed over. The mark is inherited by what the program starts, which is how helpers
            // are found too.
            if (env.open(QIODevice::ReadOnly) && env.readAll().contains(mark) && Alive(pid))
                found << pid;
        }
        if (found.isEmpty())
            return;
        for (const pid_t pid : found) {
            std::printf("ending a process the program left behind: %d\n", int(pid));
            kill(pid, SIGKILL);
        }
        QElapsedTimer timer;
        timer.start();
        // Waits until the killed processes have ended, or the next round would find them again.
        // They need not be collected by anyone, since Alive counts a zombie as ended.
        while (std::any_of(found.cbegin(), found.cend(), Alive) && timer.elapsed() < Scaled(kWaitMs))
            QThread::msleep(10);
    }
}

testing::AssertionResult TProgram::Start()
{
    if (Running())
        return testing::AssertionFailure() << "the program runs already";
    // Drops what is known of an earlier run, so that Running and Pid speak of the new child again.
    FRestarted = 0;
    FSocket.reset();
    FProcess = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, FHome + u"/data"_s);
    env.insert(u"XDG_STATE_HOME"_s, FHome + u"/state"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, FHome + u"/config"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, FHome + u"/runtime"_s);
    // quorvel listens on one variable, the skin editor on another; an editor
    // quorvel starts listens beside quorvel's socket.
    const bool editor = FProgramFile == u"Hueloomery"_s;
    env.insert(u"QV_E2E_SOCKET"_s, FSocketPath);
    env.insert(u"QV_E2E_EDITOR_SOCKET"_s, editor ? FSocketPath : EditorSocketPath());
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // Wins over the DISPLAY of this process, which points at the shared server.
    if (!FDisplay.isEmpty())
        env.insert(u"DISPLAY"_s, FDisplay);
    // The desktop's file-type database is none of this check's business.
    env.insert(u"QV_NO_XDG_REFRESH"_s, u"1"_s);
    // In the sanitizer build, the leak check knows the system libraries'
    // own leaks (lsan.supp) and reports only the program's.
    if (!env.contains(u"LSAN_OPTIONS"_s))
        env.insert(u"LSAN_OPTIONS"_s, u"suppressions="_s + QStringLiteral(QV_SOURCE_DIR) + u"/tests/e2e/lsan.supp"_s);
    env.remove(u"QV_HEADLESS_MESSAGES"_s);
    FProcess->setProcessEnvironment(env);
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    // Appends, so the log holds the output of all starts made with this home and OutputTail shows
    // the latest.
    FProcess->setStandardOutputFile(FLogPath, QIODevice::Append);
    FProcess->setWorkingDirectory(FHome);
    FProcess->start((FProgramFolder.isEmpty() ? ProgramFolder() : FProgramFolder) + u'/' + FProgramFile, FArguments);
    if (!FProcess->waitForStarted(Scaled(kWaitMs)))
        return testing::AssertionFailure() << "the program did not start: " << FProcess->errorString().toStdString();
    // A failed connection has two causes: a program that lives but does not answer, and one that
    // has ended, for which Died gives the exit and the crash report.
    if (!Connect(kWaitMs))
        return Running() ? testing::AssertionFailure() << "the inspection channel did not answer\n"
                                                       << OutputTail().toStdString()
                         : Died(u"its start"_s);
    return testing::AssertionSuccess();
}

// Tries until the channel answers, the program ends or the time is up. The socket appears some
// time after the process does, so early failures are normal.
bool TProgram::Connect(int limitMs)
{
    limitMs = Scaled(limitMs);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs && Running()) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(FSocketPath);
        if (socket->waitForConnected(500)) {
            FSocket = std::move(socket);
            // An accepted connection does not yet show that requests are handled; an answered ping
            // does.
            if (!Query({{u"q"_s, u"ping"_s}}).isEmpty())
                return true;
        }
        QThread::msleep(kPollMs);
    }
    return false;
}

testing::AssertionResult TProgram::Close()
{
    if (testing::AssertionResult r = ClickMenuItem(u"mnuFile"_s, u"cmdExit"_s); !r)
        return r;
    // Gets a scaled limit, as WaitWhileRunning does not scale by itself.
    WaitWhileRunning(Scaled(kWaitMs));
    if (Running())
        return testing::AssertionFailure() << "the program did not end after File > Exit\n" << Describe(State()).toStdString();
    // An exit code can be read only from a child of this process, so after a restart the end alone
    // has to do.
    if (!FRestarted && (FProcess->exitStatus() != QProcess::NormalExit || FProcess->exitCode() != 0))
        return Died(u"its end after File > Exit"_s);
    return testing::AssertionSuccess();
}

testing::AssertionResult TProgram::WaitForEnd(int limitMs)
{
    limitMs = Scaled(limitMs);
    WaitWhileRunning(limitMs);
    if (Running())
        return testing::AssertionFailure() << "the program still runs after " << limitMs << " ms\n"
                                           << OutputTail().toStdString();
    // Says only that the program ended. How it ended is for the caller to ask, through ExitCode or
    // Crashed.
    return testing::AssertionSuccess();
}

// Returns when the program has ended or limitMs, already scaled, has passed; the caller checks
// Running to learn which.
void TProgram::WaitWhileRunning(int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (Running() && timer.elapsed() < limitMs) {
        if (FRestarted)
            QThread::msleep(kPollMs);
        else
            FProcess->waitForFinished(kPollMs);
    }
}

testing::AssertionResult TProgram::WaitForRestart(int limitMs)
{
    if (!FProcess)
        return testing::AssertionFailure() << "the program was never started";
    limitMs = Scaled(limitMs);
    // Must be read before the wait: QProcess gives 0 once the child has ended, and the new process
    // could not be told from the old one.
    const qint64 before = Pid();
    WaitWhileRunning(limitMs);
    if (Running())
        return testing::AssertionFailure() << "the program did not end to start again\n" << OutputTail().toStdString();
    if (!FRestarted && (FProcess->exitStatus() != QProcess::NormalExit || FProcess->exitCode() != 0))
        return Died(u"its end before the restart"_s);
    FRestarted = 0;
    FSocket.reset();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
        // Uses Ask and not Query: at this point FProcess has ended, so Running is false and Query
        // would return without sending anything.
        const qint64 pid = Ask({{u"q"_s, u"ping"_s}}).value(u"pid"_s).toInteger();
        if (pid > 0 && pid != before) {
            FRestarted = pid_t(pid);
            // With FRestarted set, Running looks at the new process, so an instance that answered
            // and ended at once is not accepted and the search goes on.
            if (Running())
                return testing::AssertionSuccess();
            FRestarted = 0;
        }
        // The next round then connects afresh to whatever listens on the path by that time.
        FSocket.reset();
        QThread::msleep(kPollMs);
    }
    return testing::AssertionFailure() << "no program came back on the channel within " << limitMs << " ms\n"
                                       << OutputTail().toStdString();
}

qint64 TProgram::Pid() const
{
    if (FRestarted)
        return FRestarted;
    // QProcess gives 0 for a child that has ended.
    return FProcess ? FProcess->processId() : 0;
}

void TProgram::Kill()
{
    FSocket.reset();
    if (FRestarted) {
        // The process is no child of this one, so it can be signalled and watched, but not waited
        // for through QProcess.
        kill(FRestarted, SIGKILL);
        WaitWhileRunning(Scaled(kWaitMs));
        return;
    }
    if (!FProcess)
        return;
    FProcess->kill();
    FProcess->waitForFinished(Scaled(kWaitMs));
}

bool TProgram::Running() const
{
    // Decided from /proc, as there is no child object to ask.
    if (FRestarted)
        return Alive(FRestarted);
    if (!FProcess || FProcess->state() == QProcess::NotRunning)
        return false;
    // Without an event loop the process's end is only noticed when asked.
    FProcess->waitForFinished(0);
    return FProcess->state() != QProcess::NotRunning;
}

// Gives -1 when nothing was started or the program has come back as another process, whose exit
// code is out of reach.
int TProgram::ExitCode() const { return FProcess && !FRestarted ? FProcess->exitCode() : -1; }

bool TProgram::Crashed() const
{
    return FProcess && !FRestarted && !Running() && FProcess->exitStatus() == QProcess::CrashExit;
}

QString TProgram::ConfigFile() const { return FHome + u"/data/Quorvel/config.ini"_s; }

QString TProgram::Output() const
{
    QFile f(FLogPath);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

QString TProgram::OutputTail(int lines) const
{
    const QStringList all = Output().split(u'\n');
    // Output with fewer lines than asked for is given whole, because the start is kept from going
    // below 0. A line break at the very end counts as one more, empty line.
    return u"--- the program's last output ---\n"_s + all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
}

QString TProgram::CrashReport() const
{
    QFile f(FHome + u"/data/Quorvel/Cache/errors.log"_s);
    // An empty text means that no report could be read.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

testing::AssertionResult TProgram::Died(const QString& what) const
{
    auto r = testing::AssertionFailure();
    if (FRestarted)
        r << "the program that came back ended";
    else if (FProcess && FProcess->exitStatus() == QProcess::CrashExit)
        r << "the program crashed";
    else
        r << "the program ended with code " << ExitCode();
    r << " during " << what.toStdString() << "\n" << OutputTail().toStdString();
    // The crash handler's report: the error and the first frames.
    const QStringList report = CrashReport().split(u'\n');
    // Splitting an empty report still gives one piece, so only a report of two or more lines is
    // shown, cut to its first 18.
    if (report.size() > 1)
        r << "\n--- errors.log ---\n" << report.mid(0, 18).join(u'\n').toStdString();
    return r;
}

// Saves the connection attempt when the program has ended; the empty object then reads like any
// request without an answer.
QJsonObject TProgram::Query(const QJsonObject& request) { return Running() ? Ask(request) : QJsonObject(); }

QJsonObject TProgram::Ask(const QJsonObject& request)
{
    // Connects on demand, so a request after a lost connection needs nothing from the caller.
    if (!FSocket || FSocket->state() != QLocalSocket::ConnectedState) {
        FSocket = std::make_unique<QLocalSocket>();
        FSocket->connectToServer(FSocketPath);
        if (!FSocket->waitForConnected(Scaled(2000)))
            return {};
    }
    // Request and answer are one line each. Compact JSON has no line break of its own, so the
    // added one marks the end.
    FSocket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    FSocket->waitForBytesWritten(Scaled(2000));
    QElapsedTimer timer;
    timer.start();
    // A busy program answers late; one that does not answer for this long
    // hangs, and the wait that asked reports it.
    while (!FSocket->canReadLine()) {
        if (timer.elapsed() > Scaled(10000) || FSocket->state() != QLocalSocket::ConnectedState) {
            // The connection is given up along with the answer: on the same socket a late answer
            // would be read as the reply to the next request.
            FSocket.reset();
            return {};
        }
        FSocket->waitForReadyRead(kPollMs);
    }
    // A line that is no JSON object gives an empty object, the same as no answer.
    return QJsonDocument::fromJson(FSocket->readLine()).object();
}

// Gives an empty array when there is no answer, so the searches built on it find nothing and try
// again in their next round.
QJsonArray TProgram::Widgets() { return Query({{u"q"_s, u"widgets"_s}}).value(u"widgets").toArray(); }

namespace {

bool Inside(const QString& path, const QString& within)
{
    // Compares whole parts of the path: "dlg" holds "dlg/ok" and "main/dlg/ok", but neither
    // "main/dlg2/ok" nor "main/dlg" itself.
    return within.isEmpty() || path.startsWith(within + u'/') || path.contains(u'/' + within + u'/');
}

}  // namespace

TWidget TProgram::FindWidget(const QString& pathSuffix, const QString& within)
{
    for (const QJsonValue& v : Widgets()) {
        const TWidget w{v.toObject()};
        const QString path = w.path();
        // The slash makes the suffix begin at a part of the path: "ok" fits "dlg/ok" and not
        // "dlg/book".
        if (path != pathSuffix && !path.endsWith(u'/' + pathSuffix))
            continue;
        // The first match with a size wins, so a match that takes no space does not hide a later
        // one on screen.
        if (Inside(path, within) && w.rect().width() > 0 && w.rect().height() > 0)
            return w;
    }
    return {};
}

testing::AssertionResult TProgram::WaitFor(const QString& what, const std::function<bool(const QJsonObject&)>& pred,
                                           int limitMs)
{
    limitMs = Scaled(limitMs);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (!Running())
            return Died(u"the wait for: "_s + what);
        const QJsonObject state = State();
        if (!state.isEmpty()) {
            // Kept for the failure message, which then shows the last real answer even when the
            // final requests went unanswered.
            FLast = state;
            if (pred(state))
                return testing::AssertionSuccess();
        }
        // Checked after the condition, so it is tried at least once, even with a very short limit
        // or after a slow answer.
        if (timer.elapsed() > limitMs)
            return testing::AssertionFailure() << "waited " << limitMs << " ms in vain for: " << what.toStdString()
                                               << "\nlast state: " << Describe(FLast).toStdString();
        QThread::msleep(kPollMs);
    }
}

testing::AssertionResult TProgram::WaitForWidget(const QString& pathSuffix, TWidget& found, int limitMs)
{
    limitMs = Scaled(limitMs);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (!Running())
            return Died(u"the wait for the widget "_s + pathSuffix);
        // Keeps the last result, so found is not valid when the wait fails.
        found = FindWidget(pathSuffix);
        if (found.valid())
            return testing::AssertionSuccess();
        if (timer.elapsed() > limitMs)
            return testing::AssertionFailure() << "no visible widget " << pathSuffix.toStdString() << " after "
                                               << limitMs << " ms";
        QThread::msleep(kPollMs);
    }
}

testing::AssertionResult TProgram::ClickWidget(const QString& pathSuffix, const QString& within)
{
    QElapsedTimer timer;
    timer.start();
    // A widget is clicked once it stays where it is for two reads in a row:
    // a window that was just resized or shown lays itself out again, and on
    // a busy machine a click at where a button was a moment before lands on
    // something else.
    QRect before;
    for (;;) {
        const TWidget w = FindWidget(pathSuffix, within);
        // before starts as a null rectangle, so the first read cannot click: it takes two equal
        // reads, at least kPollMs apart. A widget that vanishes in between starts this over.
        if (w.valid() && w.rect() == before) {
            Click(w.center());
            return testing::AssertionSuccess();
        }
        before = w.valid() ? w.rect() : QRect();
        if (!Running())
            return Died(u"the search for the widget "_s + pathSuffix);
        if (timer.elapsed() > Scaled(kWaitMs))
            return testing::AssertionFailure() << "no visible widget " << pathSuffix.toStdString()
                                               << (within.isEmpty() ? "" : " in ") << within.toStdString()
                                               << " at rest";
        QThread::msleep(kPollMs);
    }
}

testing::AssertionResult TProgram::ClickButtonOf(const QString& action, const QString& within)
{
    return ClickOnButtonOf(action, within, [](const QRect& r) { return r.center(); });
}

testing::AssertionResult TProgram::ClickDropDownOf(const QString& action, const QString& within)
{
    // The arrow of a button with a drop-down is its right end.
    return ClickOnButtonOf(action, within, [](const QRect& r) { return QPoint(r.right() - 4, r.center().y()); });
}

testing::AssertionResult TProgram::ClickOnButtonOf(const QString& action, const QString& within,
                                                   const std::function<QPoint(const QRect&)>& where)
{
    QElapsedTimer timer;
    timer.start();
    // Clicked at rest, as ClickWidget does.
    QRect before;
    for (;;) {
        QRect now;
        for (const QJsonValue& v : Widgets()) {
            const TWidget w{v.toObject()};
            // Buttons are found by the action they stand for and not by their own path; within
            // limits the search to one window or bar.
            if (w.info.value(u"action").toString() == action && Inside(w.path(), within) && w.rect().width() > 0) {
                now = w.rect();
                break;
            }
        }
        // Without the null check, a button missing in two rounds would count as at rest and be
        // clicked at a point that means nothing.
        if (!now.isNull() && now == before) {
            Click(where(now));
            return testing::AssertionSuccess();
        }
        before = now;
        if (!Running())
            return Died(u"the search for the button of "_s + action);
        if (timer.elapsed() > Scaled(kWaitMs))
            return testing::AssertionFailure() << "no visible button for " << action.toStdString();
        QThread::msleep(kPollMs);
    }
}

testing::AssertionResult TProgram::ClickMenuEntry(const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    QStringList seen;
    for (;;) {
        // Cleared in each round, so the failure message lists what the menus showed last.
        seen.clear();
        for (const QJsonValue& v : Widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class").toString() != u"QMenu"_s)
                continue;
            for (const QJsonValue& a : w.value(u"actions").toArray()) {
                const TWidget item{a.toObject()};
                // The mnemonic marks go first: "&Open" is compared as "Open". The caller gives the
                // text without them.
                const QString caption = item.info.value(u"text").toString().remove(u'&');
                if (caption == text) {
                    Click(item.center());
                    return testing::AssertionSuccess();
                }
                seen << caption;
            }
        }
        if (!Running())
            return Died(u"the search for the menu entry "_s + text);
        if (timer.elapsed() > Scaled(kWaitMs))
            return testing::AssertionFailure() << "no open menu shows \"" << text.toStdString() << "\"; seen: ["
                                               << seen.join(u", "_s).toStdString() << "]";
        QThread::msleep(kPollMs);
    }
}

testing::AssertionResult TProgram::ClickTab(const QString& pathSuffix, int index, const QString& within)
{
    // Looked up once and without waiting, so the bar must already be in sight when this is called.
    const TWidget bar = FindWidget(pathSuffix, within);
    if (!bar.valid())
        return Running() ? testing::AssertionFailure() << "no visible tab bar " << pathSuffix.toStdString()
                         : Died(u"the search for the tab bar "_s + pathSuffix);
    const QJsonArray tabs = bar.info.value(u"tabs").toArray();
    if (index < 0 || index >= tabs.size())
        return testing::AssertionFailure() << "the tab bar " << pathSuffix.toStdString() << " has no tab " << index;
    const QJsonObject tab = tabs[index].toObject();
    const QRect r(tab.value(u"x").toInt(), tab.value(u"y").toInt(), tab.value(u"w").toInt(), tab.value(u"h").toInt());
    if (r.isEmpty())
        return testing::AssertionFailure() << "tab " << index << " of " << pathSuffix.toStdString() << " is hidden";
    // A reader clicks the part of the tab in sight: when the tabs run past
    // the bar, its scroll arrows cover the bar's right end.
    QRect inSight = bar.rect();
    const QJsonObject last = tabs.last().toObject();
    // With a bar from 0 to 299 that is 24 high, a last tab ending at 330 means that the arrows are
    // shown. The bar then counts as ending at 299 - 48 = 251, with each arrow taken to be as wide
    // as the bar is high.
    if (last.value(u"x").toInt() + last.value(u"w").toInt() > inSight.right() + 1)
        inSight.setRight(inSight.right() - 2 * inSight.height());
    const QRect target = r & inSight;
    // A tab wholly outside gives a width of 0. A sliver of under 4 pixels is refused too, as a
    // click there could hit a neighbour or an arrow.
    if (target.width() < 4)
        return testing::AssertionFailure() << "tab " << index << " of " << pathSuffix.toStdString()
                                           << " lies out of sight";
    Click(target.center());
    return testing::AssertionSuccess();
}

testing::AssertionResult TProgram::ClickMenuItem(const QString& menu, const QString& action)
{
    // The menu's entry in the menu bar, then the item in the open menu. An
    // item the menu does not hold itself is looked for as a reader would:
    // through the submenus of each menu of the bar in turn.
    const auto findAction = [this](const QString& ownerClass, const QString& owner, const QString& name) {
        for (const QJsonValue& v : Widgets()) {
            const QJsonObject w = v.toObject();
            // An empty owner accepts any widget of the class, as used for the menu bar, which is
            // not looked up by name.
            if (w.value(u"class").toString() != ownerClass || (!owner.isEmpty() && w.value(u"name").toString() != owner))
                continue;
            for (const QJsonValue& a : w.value(u"actions").toArray())
                if (a.toObject().value(u"name").toString() == name)
                    return TWidget{a.toObject()};
        }
        return TWidget{};
    };
    const auto actionsOf = [this](const QString& ownerClass, const QString& owner) {
        for (const QJsonValue& v : Widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class").toString() == ownerClass && (owner.isEmpty() || w.value(u"name").toString() == owner))
                return w.value(u"actions").toArray();
        }
        return QJsonArray{};
    };
    // Waits up to limitMs for found() to give a valid widget.
    const auto waitFor = [this](int limitMs, const std::function<TWidget()>& found, TWidget& out) {
        limitMs = Scaled(limitMs);
        QElapsedTimer t;
        t.start();
        // out holds the last result in either case, so after a false return it is not valid.
        while (!(out = found()).valid()) {
            if (!Running() || t.elapsed() > limitMs)
                return false;
            QThread::msleep(kPollMs);
        }
        return true;
    };
    // Escape goes to open menus only: the window itself gives it to a view.
    const auto closeMenus = [&] {
        // Each Escape closes one level, and the limit of 4 keeps a menu that will not close from
        // holding up the test.
        for (int i = 0; i < 4 && !actionsOf(u"QMenu"_s, {}).isEmpty(); ++i) {
            Key(u"Escape"_s);
            QThread::msleep(kPollMs);
        }
    };
    QElapsedTimer timer;
    timer.start();
    TWidget entry;
    while (!(entry = findAction(u"QMenuBar"_s, {}, menu)).valid()) {
        if (!Running())
            return Died(u"the search for the menu "_s + menu);
        if (timer.elapsed() > Scaled(kWaitMs))
            return testing::AssertionFailure() << "no menu " << menu.toStdString() << " in the menu bar";
        QThread::msleep(kPollMs);
    }
    Click(entry.center());
    TWidget item;
    // The short limit is deliberate in its effect: an item that lies in a submenu will not turn up
    // here, and the search below then takes over.
    if (waitFor(3000, [&] { return findAction(u"QMenu"_s, menu, action); }, item)) {
        Click(item.center());
        return testing::AssertionSuccess();
    }
    if (!Running())
        return Died(u"the opening of the menu "_s + menu);
    // Each menu of the bar, the named one first, and each of its submenus.
    QStringList bar{menu};
    for (const QJsonValue& a : actionsOf(u"QMenuBar"_s, {}))
        if (const QString n = a.toObject().value(u"name").toString(); n != menu)
            bar << n;
    for (const QString& top : bar) {
        // A click on the bar's entry of a menu that is already open would close it.
        closeMenus();
        const TWidget topEntry = findAction(u"QMenuBar"_s, {}, top);
        if (!topEntry.valid())
            continue;
        Click(topEntry.center());
        // waitFor wants a valid TWidget, so a made-up one reports that the menu shows entries. Its
        // content is not used, and item is set anew right after.
        const auto opened = [&] { return actionsOf(u"QMenu"_s, top).isEmpty() ? TWidget{} : TWidget{QJsonObject{{u"open"_s, true}}}; };
        if (!waitFor(2000, opened, item))
            continue;
        if ((item = findAction(u"QMenu"_s, top, action)).valid()) {
            Click(item.center());
            return testing::AssertionSuccess();
        }
        for (const QJsonValue& a : actionsOf(u"QMenu"_s, top)) {
            const QJsonObject sub = a.toObject();
            if (!sub.value(u"submenu").toBool())
                continue;
            // Resting the pointer on the entry opens the submenu after a short delay, so no click
            // is needed.
            MoveTo(TWidget{sub}.center());
            // A submenu is found as a QMenu with the name its entry reports. The search goes one
            // level deep: submenus of a submenu are not opened.
            if (waitFor(1500, [&] { return findAction(u"QMenu"_s, sub.value(u"name").toString(), action); }, item)) {
                Click(item.center());
                return testing::AssertionSuccess();
            }
        }
    }
    // Leaves no menu open, which would otherwise swallow the next input of the test.
    closeMenus();
    return testing::AssertionFailure() << "the menu " << menu.toStdString() << " shows no item " << action.toStdString()
                                       << ", nor a submenu of the menu bar";
}

// ---- Reading a state ----

QJsonArray Views(const QJsonObject& state) { return state.value(u"views").toArray(); }

QJsonObject ActiveView(const QJsonObject& state)
{
    for (const QJsonValue& v : Views(state))
        if (v.toObject().value(u"active").toBool())
            return v.toObject();
    // An empty object means that no view is active or that the state itself is empty.
    return {};
}

bool ShowsVerse(const QJsonObject& state, int book, int chapter, int verse)
{
    const QJsonObject v = ActiveView(state);
    // Absent numbers read as 0, so without an active view real references do not match.
    return v.value(u"book").toInt() == book && v.value(u"chapter").toInt() == chapter &&
           v.value(u"verse").toInt() == verse;
}

QString Describe(const QJsonObject& state)
{
    // An empty state means that the program gave no answer, which the message has to tell apart
    // from a window with empty fields.
    if (state.isEmpty())
        return u"(no answer)"_s;
    QStringList parts;
    const QJsonObject main = state.value(u"main").toObject();
    parts << u"window \"%1\", status \"%2\", reference box \"%3\""_s.arg(main.value(u"title").toString(),
                                                                        main.value(u"status").toString(),
                                                                        main.value(u"reference").toString());
    for (const char* key : {"activeModal", "activePopup"}) {
        const QJsonObject w = state.value(QLatin1String(key)).toObject();
        if (!w.isEmpty())
            parts << u"%1: %2 \"%3\" %4"_s.arg(QLatin1String(key), w.value(u"class").toString(),
                                              w.value(u"title").toString(), w.value(u"text").toString());
    }
    for (const QJsonValue& value : Views(state)) {
        const QJsonObject v = value.toObject();
        QStringList tabs;
        for (const QJsonValue& t : v.value(u"tabs").toArray())
            tabs << t.toString();
        // Each arg call fills the lowest markers left, so the calls must follow the numbering: the
        // first takes %1 to %4, then come book, chapter and verse as %5 to %7, up to the scroll
        // bar as %18. The text appears only by its length, to keep failure messages readable.
        parts << u"view %1%2: Bible %3 (%4), %5.%6.%7, tab %8 of [%9], ppi %10, history %11/%12, text %13 chars, "
                 u"verses %14-%15 in sight, text %16 px wide in a reader of %17%18"_s
                     .arg(v.value(u"name").toString(), v.value(u"active").toBool() ? u" (active)"_s : QString(),
                          v.value(u"bible").toString(), v.value(u"bibleShort").toString())
                     .arg(v.value(u"book").toInt())
                     .arg(v.value(u"chapter").toInt())
                     .arg(v.value(u"verse").toInt())
                     .arg(v.value(u"tab").toInt())
                     .arg(tabs.join(u", "))
                     .arg(v.value(u"ppi").toInt())
                     .arg(v.value(u"historyPos").toInt())
                     .arg(v.value(u"historyCount").toInt())
                     .arg(v.value(u"text").toString().size())
                     .arg(v.value(u"firstVisibleVerse").toInt())
                     .arg(v.value(u"lastVisibleVerse").toInt())
                     .arg(v.value(u"textWidth").toInt())
                     .arg(v.value(u"readerWidth").toInt())
                     .arg(v.value(u"hScroll").toBool() ? u", horizontal scroll bar"_s : QString());
    }
    return parts.join(u"\n  "_s);
}

// ---- The fixture ----

void E2eTest::SetUp()
{
    FollowBookView(QString());
    // QTemporaryDir replaces the X's with characters of its own, so tests running side by side do
    // not share a home.
    FHome = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/qv-e2e-XXXXXX"_s);
    ASSERT_TRUE(FHome->isValid());
    // Only prepares the folders; the test starts the program itself and can change its settings
    // first.
    FApp = std::make_unique<TProgram>(FHome->path());
}

void E2eTest::TearDown()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromLatin1(info->test_suite_name()) + u'.' + QString::fromLatin1(info->name());
    // Comes before the program is ended below: the picture has to show its windows, and the log
    // lies in the home that is about to go.
    if (HasFailure()) {
        // The screen as it was when the test failed, and what the program said.
        const QString shot = FailureFolder() + u'/' + name + u".png"_s;
        if (SaveScreen(shot))
            std::printf("screen kept: %s\n", qPrintable(shot));
        const QString base = FailureFolder() + u'/' + name;
        // QFile::copy would not replace the log of an earlier run.
        QFile::remove(base + u".log"_s);
        QFile::copy(FApp->Home() + u"/output.log"_s, base + u".log"_s);
        // Removed even when there is no new report, so that an old one is not taken for this
        // failure's.
        QFile::remove(base + u".errors.log"_s);
        if (const QString report = FApp->CrashReport(); !report.isEmpty()) {
            QFile f(base + u".errors.log"_s);
            if (f.open(QIODevice::WriteOnly))
                f.write(report.toUtf8());
        }
    }
    // Kept for each test, passed or failed, also while the program is still on the screen.
    SaveScreen(ShotFolder() + u'/' + name + u".png"_s);
    // The program goes before its home, as it may still write there while it runs.
    FApp.reset();
    FHome.reset();
}

}  // namespace e2e
