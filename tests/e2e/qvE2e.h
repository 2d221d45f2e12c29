#pragma once
// The harness of the end-to-end check: the real quorvel, started as a child
// process on a virtual screen, driven as a reader drives it.
//
// What it rests on, and why:
//   * One Xvfb per run of the test program, on a display it picks itself
//     (-displayfd), so parallel runs and other virtual screens never clash.
//     A test that ends the screen under the program starts one of its own
//     (TXServer): this process keeps its own connection on the shared one.
//     No window manager: Qt gives a new window the input focus itself when
//     none runs, and nothing moves or decorates the windows, so widget
//     positions are where the program puts them.
//   * Input is real X input (xdotool through the XTEST extension): key
//     presses, typing, clicks at widget positions and drags in steps, the
//     same events a reader's keyboard and mouse make.
//   * What the program shows is read through its inspection channel
//     (app/qvInspection.h), switched on for these runs only: widget
//     positions, the Bible views' state, the reader's text.
//   * Every wait for the program is on that state, polled every 50 ms, with
//     a time limit that Scaled stretches for a loaded machine; so is every
//     wait for a helper program. A pause a scenario makes on purpose (a
//     kill at a random moment, a reader's pace) waits for nothing. A
//     program that ends while a test waits is reported at once, with the
//     end of its output.
//   * One program folder per run of the test program (the templates, the
//     program and the sample library of scripts/make-sample-library); each
//     test has its own scratch configuration, data and state folders, and
//     may make a program folder of its own (MakeProgramFolder) holding only
//     the files it wrote.
//   * On any failure the fixture keeps a picture of the screen in
//     build/tests/e2e-failures/<Suite>.<Test>.png before the program is
//     stopped, with the program's output (.log) and its crash report
//     (.errors.log); the last screen of every test goes to
//     build/tests/e2e-shots/.
//
// The scenarios (tst_e2e_<what the reader does>.cpp, with the steps they
// share in qvE2eSteps.h) run on the sample library of
// scripts/make-sample-library: five Bibles and four book modules. The
// Bible tabs, in order: the whole KJV ("kjv.ont"), its Old Testament alone
// ("kjv-ot.ot"), its New Testament alone ("kjv.nt", with the whole KJV's
// title and short title), "rv1909.ont" and "web.ont". A scenario picks a
// Bible by its file (ShowBibleFile), never by a tab's place or title.
//
// A scenario that replays a fault not fixed yet is kept, disabled by the
// DISABLED_ prefix, with a comment naming the fault; run it with
// --gtest_also_run_disabled_tests.

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/types.h>

class QLocalSocket;

namespace e2e {

// Polling period and the usual limit of a wait.
inline constexpr int kPollMs = 50;
inline constexpr int kWaitMs = 20000;
// A wait limit stretched for the machine: QV_E2E_WAIT_SCALE (a factor of at
// least 1, default 1) lengthens every limit of the harness's waits, so a
// slow or loaded machine waits longer for the same state, never less.
int Scaled(int ms);

// ---- The run: virtual screen, program folder, pictures ----

// Starts Xvfb and points DISPLAY at it; empty on success, else why not.
QString StartXServer();
void StopXServer();

// A virtual screen of a test's own, for a program that must not share the
// run's screen (this process's own connection lives on that one).
class TXServer {
public:
    TXServer() = default;
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;
    // Empty on success, else why not.
    QString Start();
    QString Display() const { return FDisplay; }
    // Ends the server at once (SIGKILL), as a crashed X server ends.
    void Kill();

private:
    pid_t FPid = 0;
    QString FDisplay;
};

// Makes folder a program folder: the program, the helper programs built
// beside it (the restart helper and the updater) and its templates, nothing
// else; empty on success, else why not. The test adds what it needs.
QString MakeProgramFolder(const QString& folder);
// Puts the build's layout templates ("default.layouts.qvm") into a program
// folder; empty on success. The run's own folder has none, so the welcome
// dialog a first start shows with them stays out of the other scenarios.
QString AddLayoutTemplates(const QString& folder);
// Makes the sample library (through scripts/make-sample-library) and the
// program folder of this run; empty on success, else why not.
QString PrepareProgramFolder();
QString ProgramFolder();
// Removes the program folders this run made (each a copy of the sample
// library) once every scenario passed; a failure keeps them to look at.
void RemoveProgramFolders();
// A picture of the whole screen as PNG; false when none could be taken.
bool SaveScreen(const QString& path);
// The whole screen as it is now; a null image when none could be taken.
QImage GrabScreen();
// build/tests/e2e-failures and build/tests/e2e-shots.
QString FailureFolder();
QString ShotFolder();

// ---- Real input (xdotool) ----

void Key(const QString& keys);          // "F4", "ctrl+l", "Return" ...
void Type(const QString& text);         // typed key by key
void Click(QPoint at, int button = 1);  // moves the pointer there, then clicks
void DoubleClick(QPoint at, int button = 1);  // moves the pointer there, then clicks twice
// A drag in pieces, so that a test can wait on the program between them:
// the pointer moves there and holds the button down, moves (with the button
// still down, or without one), and lets the button go where it is.
void Press(QPoint at, int button = 1);
void MoveTo(QPoint at);
void Release(int button = 1);
// Moves with the button held from -> to in steps of about step pixels, as a
// hand moves, each step a motion event of its own.
void DragTo(QPoint from, QPoint to, int step = 40);
// Moves the top-level window of X window id wid (the "wid" of the channel)
// so that its top left corner is at at; there is no window manager to ask.
void MoveWindow(const QString& wid, QPoint at);
// Asks the top-level window wid to close as a window manager does when the
// reader clicks the close button of its frame (a WM_DELETE_WINDOW message);
// false when it could not be sent.
bool AskWindowToClose(const QString& wid);
// Another program puts RTF on the clipboard (xclip keeps serving it): the
// references in it do not bring up the clipboard monitor, which reads text.
bool CopyRtfElsewhere(const QByteArray& rtf);

// ---- A widget as the channel describes it ----

struct TWidget {
    QJsonObject info;
    QString name() const { return info.value(u"name").toString(); }
    QString path() const { return info.value(u"path").toString(); }
    QRect rect() const;
    QPoint center() const { return rect().center(); }
    bool valid() const { return !info.isEmpty(); }
};

// ---- The program ----

class TProgram {
public:
    // Configuration, data, state and runtime folders live in home.
    explicit TProgram(const QString& home);
    ~TProgram();

    // Another program folder than the run's (MakeProgramFolder), another
    // screen than the run's (a display name such as ":5"); both before Start.
    void SetProgramFolder(const QString& folder) { FProgramFolder = folder; }
    void SetDisplay(const QString& display) { FDisplay = display; }
    // Command-line arguments of the next starts ("-welcome", file).
    void SetArguments(const QStringList& arguments) { FArguments = arguments; }
    // Another program of the program folder than quorvel ("Hueloomery").
    void SetProgramFile(const QString& name) { FProgramFile = name; }
    // Where a skin editor that quorvel starts answers.
    QString EditorSocketPath() const { return FSocketPath + QStringLiteral(".editor"); }

    // Starts the program and waits until its channel answers.
    testing::AssertionResult Start();
    // Quits as a reader does (File > Exit) and waits for the end.
    testing::AssertionResult Close();
    // Ends the process at once (SIGKILL), as a power cut or a crash would.
    void Kill();
    // Waits until the process has ended on its own.
    testing::AssertionResult WaitForEnd(int limitMs = kWaitMs);
    // The program ended itself to come back (the restart helper or the
    // updater starts it again): waits until the process ended, normally,
    // and another program answers on the channel, and follows that one from
    // then on. It is no child of this process: Running, Close, Kill and
    // WaitForEnd watch it by its id, and its exit code is not known
    // (ExitCode -1, Crashed false).
    testing::AssertionResult WaitForRestart(int limitMs = kWaitMs);
    // The id of the process followed now (0 before the first start).
    qint64 Pid() const;
    bool Running() const;
    int ExitCode() const;
    // The last run ended through a signal (a crash, or Kill).
    bool Crashed() const;

    // ---- Reading the state ----
    // One request to the channel; an empty object when it does not answer.
    QJsonObject Query(const QJsonObject& request);
    QJsonObject State() { return Query({{QStringLiteral("q"), QStringLiteral("state")}}); }
    QJsonArray Widgets();
    // The first visible widget whose path ends with pathSuffix ("/" between
    // names), optionally inside the widget named within; invalid when none.
    TWidget FindWidget(const QString& pathSuffix, const QString& within = {});

    // Polls the state every kPollMs until pred holds; the last state read
    // is in LastState(). Fails at once when the program ends.
    testing::AssertionResult WaitFor(const QString& what, const std::function<bool(const QJsonObject&)>& pred,
                                     int limitMs = kWaitMs);
    testing::AssertionResult WaitForWidget(const QString& pathSuffix, TWidget& found, int limitMs = kWaitMs);
    const QJsonObject& LastState() const { return FLast; }

    // ---- Acting as a reader ----
    testing::AssertionResult ClickWidget(const QString& pathSuffix, const QString& within = {});
    // Clicks the toolbar button of the action named action (inside within).
    testing::AssertionResult ClickButtonOf(const QString& action, const QString& within = {});
    // Clicks tab number index of the tab bar at pathSuffix.
    testing::AssertionResult ClickTab(const QString& pathSuffix, int index, const QString& within = {});
    // Opens the menu of the menu bar named menu and clicks its item action.
    testing::AssertionResult ClickMenuItem(const QString& menu, const QString& action);
    // Clicks the arrow of the drop-down of the toolbar button of action.
    testing::AssertionResult ClickDropDownOf(const QString& action, const QString& within = {});
    // Clicks the item of an open menu whose caption (without "&") is text.
    testing::AssertionResult ClickMenuEntry(const QString& text);

    QString Home() const { return FHome; }
    QString ConfigFile() const;
    // Everything the program wrote to its standard output and error, in all
    // its runs; the end of it, for failure messages.
    QString Output() const;
    QString OutputTail(int lines = 30) const;
    // The crash handler's errors.log of this program's runs, or empty.
    QString CrashReport() const;

private:
    // Waits for the toolbar button of action and clicks it at where(its rectangle).
    testing::AssertionResult ClickOnButtonOf(const QString& action, const QString& within,
                                             const std::function<QPoint(const QRect&)>& where);
    testing::AssertionResult Died(const QString& what) const;
    bool Connect(int limitMs);
    // One request on the channel, whether or not the program is known to run.
    QJsonObject Ask(const QJsonObject& request);
    // Polls while the process followed runs, up to limitMs.
    void WaitWhileRunning(int limitMs);
    // Ends what the program's runs left behind: every process of this
    // program's environment (a helper waiting to start it again, a program
    // it started again) that is still there.
    void EndLeftovers();

    QString FHome;
    QString FProgramFolder;
    QString FDisplay;
    QStringList FArguments;
    QString FProgramFile = QStringLiteral("quorvel");
    QString FSocketPath;
    QString FLogPath;
    std::unique_ptr<QProcess> FProcess;
    // The program that came back after a restart (WaitForRestart), 0 while
    // the child FProcess is the one followed.
    pid_t FRestarted = 0;
    std::unique_ptr<QLocalSocket> FSocket;
    QJsonObject FLast;
};

// ---- Reading a state ----

// The Bible views of a state, the active one (empty when none).
QJsonArray Views(const QJsonObject& state);
QJsonObject ActiveView(const QJsonObject& state);
// The active view shows that verse (book, chapter, verse numbers).
bool ShowsVerse(const QJsonObject& state, int book, int chapter, int verse);
// A short account of the state for failure messages.
QString Describe(const QJsonObject& state);

// ---- The fixture ----

class E2eTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The program of this test (started by the test).
    TProgram& App() { return *FApp; }

private:
    std::unique_ptr<QTemporaryDir> FHome;
    std::unique_ptr<TProgram> FApp;
};

}  // namespace e2e
