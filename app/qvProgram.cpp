#include "qvProgram.h"

#include "qvExceptions.h"
#include "qvFileManager.h"
#include "qvFileRegistration.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvInspection.h"
#include "qvInstallModules.h"
#include "qvLang.h"
#include "qvMainReaderForm.h"
#include "qvMessages.h"
#include "qvSingleInstance.h"
#include "qvSplash.h"
#include "qvStartupOrder.h"
#include "qvSystem.h"
#include "qvWidgetServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

QString ResolveWelcomeFile(const QString& value, const QString& programDir)
{
    if (value.isEmpty())
        return {};
    if (QFileInfo(value).isFile())
        return value;
    // Relative to the program folder, which becomes the current folder.
    if (QFileInfo(QDir(programDir).filePath(value)).isFile())
        return value;
    return {};
}

QString IndexTargetFor(const QString& bibleFile, const QString& explicitTarget)
{
    return explicitTarget.isEmpty() ? bibleFile + QStringLiteral(".pre.idx") : explicitTarget;
}

void EndProcessNow(int rc)
{
    std::fflush(nullptr);
    _exit(rc);
}

namespace {

std::atomic<int> g_runExitGuards{0};

// Whether text or data this program copied is still the desktop's clipboard
// (or X11 selection).
bool OwnsClipboardData()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && (clipboard->ownsClipboard() || clipboard->ownsSelection());
}

void EndAtOnceOnExit(int status, void*)
{
    if (g_runExitGuards.load() == 0)
        return;  // the program's own end: exit as usual
    // The configuration on disk stays as last saved (saves replace the file
    // whole); what changed since then is lost, as with any sudden end.
    std::fprintf(stderr, "quorvel: ended during its run (exit status %d); nothing more is freed or saved\n", status);
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace

TRunExitGuard::TRunExitGuard()
{
    g_runExitGuards.fetch_add(1);
    // Handlers run in reverse order of registration, interleaved with the
    // destructors of the statics made before them.
    on_exit(EndAtOnceOnExit, nullptr);
}

TRunExitGuard::~TRunExitGuard() { g_runExitGuards.fetch_sub(1); }

namespace {

using GlobalUtils::isParamPresent;

// How long the end of the run waits for background tasks that have not yet
// seen the closing flags.
constexpr int kBackgroundWorkBoundMs = 3000;

// An exception that leaves an event handler ends at the program's handler
// instead of ending the program. The reader's keys and clicks are counted:
// the handler tells once per action, however many handlers fail in its wake.
class TQvApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            // A key held down is one action, not one per repeat.
            if (static_cast<const QKeyEvent*>(event)->isAutoRepeat())
                break;
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            // A key or a click passes the window and then a widget: one
            // action counted twice, which changes nothing.
            ++FAction;
            break;
        default:
            break;
        }
        try {
            return QApplication::notify(receiver, event);
        } catch (const EQvException& e) {
            TMainReaderForm::OnException(e.Message(), FAction);
        } catch (const std::exception& e) {
            TMainReaderForm::OnException(QString::fromLocal8Bit(e.what()), FAction);
        }
        return false;
    }

private:
    quint64 FAction = 0;
};
using GlobalUtils::ParamValue;

// "-index FILE [TARGET] [-silent]": build the index files and end.
void RunIndexSwitch()
{
    const QString file = ParamValue(QStringLiteral("-index"));
    if (!QFileInfo(file).isFile()) {
        ShowMessageW(QStringLiteral("File does not exist: ") + file);
        return;
    }
    const int pos = isParamPresent(QStringLiteral("-index"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString target = (pos + 1 < args.size()) ? args[pos + 1] : QString();
    if (target.startsWith(QLatin1Char('-')))
        target.clear();
    target = IndexTargetFor(file, target);
    const auto& build = ProgramHooks().buildIndexFiles;
    if (!build) {
        ShowMessageW(QStringLiteral("Bible text files cannot be indexed by this build."));
        return;
    }
    try {
        build(file, target);
    } catch (const EQvException& e) {
        ShowMessageW(e.Message());
        return;
    }
    if (isParamPresent(QStringLiteral("-silent")) == 0)
        ShowMessageW(QStringLiteral("Wrote index file(s): ") + target);
}

// The program block after the units have started.
int ProgramBlock()
{
    if (isParamPresent(QStringLiteral("-exit")) > 0)
        return 0;

    TProgramHooks& hooks = ProgramHooks();
    if (isParamPresent(QStringLiteral("-index")) > 0) {
        RunIndexSwitch();
        return 0;
    }

    gWelcomeIniFileName = ResolveWelcomeFile(ParamValue(QStringLiteral("-welcome")), _runDir());

    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    SetHintHidePause(30000);
    QDir::setCurrent(_runDir());
    g_StartMinimized = isParamPresent(QStringLiteral("-minimized")) > 0;

    // The start-up splash, up until the main window shows (not shown with
    // "-minimized"; its gauge counts all the same). Freed before the units
    // end, however the program block ends. No branding package here: no
    // branding lines.
    auto splash = std::make_unique<TfrmStartup>();
    frmStartup = splash.get();
    SetInspectionStartingUp(true);
    const auto freeSplash = qScopeGuard([&splash] {
        SetInspectionStartingUp(false);
        frmStartup = nullptr;
        splash.reset();
    });
    if (!g_StartMinimized)
        frmStartup->Splash();
    frmStartup->AddProgress(3);

    InstallModulesFromTempFolder(QString(), kInstallListLockWaitMs, hooks.holdsReadersWork, hooks.moduleProblem);
    RemoveLeftoverDownloadFolders();
    const TFontsForTheRun fonts;

    for (const TProgramStep& step : ManagerSteps()) {
        // A step of nothing: paints the splash as soon as the window system
        // has shown it, before the long work of the step.
        StartupSplashProgress(0);
        step.create();
    }

    const bool doRun = hooks.visibleVolumeCount && hooks.visibleVolumeCount() > 0;
    if (!doRun)
        return 0;

    StartupSplashProgress(10);
    for (const TProgramStep& step : WindowSteps())
        step.create();
    // Runs with the main window: keeps current the memory figures by which
    // the volumes switch their verse caches.
    const TMemoryCheck memoryCheck([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });

    QApplication::setApplicationDisplayName(_rcw(QStringLiteral("rc_app_message_title")));
    SetInspectionStartingUp(false);
    int rc = 0;
    // The splashes are windows too, but no event loop runs for them alone.
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (std::any_of(windows.cbegin(), windows.cend(), [](QWidget* w) { return !qobject_cast<TSplashForm*>(w); })) {
        // Made last, so that it runs before the destructors of the statics
        // the windows made on their way up.
        const TRunExitGuard running;
        rc = QApplication::exec();
    }
    // Background work stops at its next check of the closing flags; it is
    // waited for (within a bound) before the units free what it uses.
    RequestShutdown();
    WaitForBackgroundWork(kBackgroundWorkBoundMs);
    // The closing splash (shown by the main window's close) counts on.
    StartupSplashProgress(10);
    const auto& steps = WindowSteps();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (it->destroy)
            it->destroy();
    StartupSplashProgress(10);
    return rc;
}

}  // namespace

int QvRunProgram(int argc, char** argv)
{
    TQvApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    SetRunDir(QCoreApplication::applicationDirPath());

    // "-install" with a file while a main window runs: the file goes to that
    // window and this start ends. This comes before the lock of the folder,
    // since the window that opens a module file from the desktop is most
    // often the one running from this very folder.
    const QString installFile = ParamValue(QStringLiteral("-install"));
    // A file that cannot be installed (a folder, a pipe, a device, an empty
    // or oversized file) is never handed over nor opened: the install
    // window of this start names it with the reason, or, when a copy runs
    // already, this start does. A missing one is left to the normal start.
    QString installRefusal;
    if (!installFile.isEmpty() && (QFileInfo::exists(installFile) || QFileInfo(installFile).isSymLink())) {
        installRefusal = InstallFileRefusal(installFile);
        // A running window drops a file of a kind it does not take without
        // a word: this start names it instead.
        if (installRefusal.isEmpty() && !IsInstallableFile(installFile))
            installRefusal = GlobalUtils::FormatSafe(_rcw(QStringLiteral("rc_instmod_unknowntype")), {installFile});
        const auto& handOver = ProgramHooks().handOverInstall;
        if (installRefusal.isEmpty() && handOver && handOver(installFile))
            return 0;
    }

    // The lock comes before anything reads or restores config.ini: a second
    // start must never put a backup back over a save still in progress. It
    // covers the data folder too, which another program folder (or this one
    // from another login session) may share.
    const QString dataFolder = DataFolderOfStart(_runDir(), isParamPresent(QStringLiteral("-compact")) > 0);
    TSingleInstance instance(_runDir(), dataFolder);
    // The file of "-install" that no running window took (that copy runs
    // in another login session, or has no window yet) is not lost without
    // a word.
    const QString notInstalled =
        installFile.isEmpty() || !installRefusal.isEmpty()
            ? QString()
            : QStringLiteral("\n\n%1 was not installed: it could not be handed to the copy that runs. "
                             "Close that copy, then open the file again.")
                  .arg(QDir::toNativeSeparators(installFile));
    switch (instance.Acquire()) {
    case TInstanceLock::Acquired:
        break;
    case TInstanceLock::ProgramFolderInUse:
        MessageBoxW(nullptr,
                    !installRefusal.isEmpty()
                        ? installRefusal
                        : QStringLiteral("Quorvel is already running from this folder.") + notInstalled,
                    QStringLiteral("Quorvel"),
                    installRefusal.isEmpty() && notInstalled.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING);
        return 0;
    case TInstanceLock::DataFolderInUse: {
        // A copy on another computer cannot be seen to have ended: its lock
        // is named, for the reader to remove once it no longer runs there.
        const QString host = instance.DataLockHostElsewhere();
        const QString held =
            host.isEmpty()
                ? QStringLiteral("Only one copy at a time may use it; close the other copy first.")
                : QStringLiteral("It is held by the copy on the computer \"%1\". If Quorvel no longer runs "
                                 "there, remove its lock file and start again:\n%2")
                      .arg(host, QDir::toNativeSeparators(instance.DataLockFilePath()));
        MessageBoxW(nullptr,
                    !installRefusal.isEmpty()
                        ? installRefusal
                        : QStringLiteral("Quorvel is already running with this data folder:\n%1\n\n%2")
                                  .arg(QDir::toNativeSeparators(dataFolder), held) +
                              notInstalled,
                    QStringLiteral("Quorvel"),
                    installRefusal.isEmpty() && notInstalled.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING);
        return 0;
    }
    }

    TUnitTable units;
    RegisterProgramUnits(units);
    try {
        units.InitializeAll();
    } catch (const EQvException& e) {
        // Nothing of the program is up yet (no language, maybe no settings):
        // a plain box says why it cannot start.
        MessageBoxW(nullptr, e.Message(), QStringLiteral("Quorvel"), MB_ICONERROR);
        return 1;
    }

    int rc = 0;
    try {
        // From here on the windows may open event loops of their own; the
        // display can go away under any of them.
        const TRunExitGuard running;
        rc = ProgramBlock();
    } catch (const EQvException& e) {
        ShowMessageW(e.Message(), MB_ICONERROR);
        rc = 1;
    } catch (const std::exception& e) {
        ShowMessageW(QString::fromLocal8Bit(e.what()), MB_ICONERROR);
        rc = 1;
    }
    units.FinalizeAll();
    // What the run keeps is written now: the windows saved their state, the
    // units' ends saved config.ini and closed the databases. What is left is
    // giving back memory (the application, fonts, caches), which the system
    // does at once when the process ends, while freeing it piece by piece
    // would hold the close for a long moment. Only data this program put on
    // the clipboard needs the application's end: Qt hands it over to the
    // desktop's clipboard manager then, so that it outlives the program.
    if (!OwnsClipboardData()) {
        instance.Release();
        EndProcessNow(rc);
    }
    return rc;
}
