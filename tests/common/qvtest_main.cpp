// Test entry point: a QApplication on the platform CTest chooses (offscreen),
// so tests that need fonts, pixmaps or widgets can run without a display.
#include "qvGlobals.h"
#include "qvWidgetServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

// What a test leaves in the application for the next one, cleared after
// each test:
// - events still queued: a window shown or hidden without the event loop
//   running (on the offscreen platform every window shown is activated,
//   even the dock guide that lives for the whole run) would be activated in
//   the next test's first event loop, and that closes its popup menu;
// - QTest's key and mouse events set the application's keyboard modifiers
//   and mouse buttons, and a click with a modifier leaves the modifier held
//   (as a press without its release leaves the button down). The code under
//   test asks for them: Ctrl opens a window instead of copying, a held button
//   keeps a tip;
// - the closing flags a closed main window sets (the program closing, the
//   background work asked to stop): the next test's program is a fresh one,
//   whose start steps and background work run.
class TClearLeftovers : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        SetApplicationIsClosing(false);
        g_ShutdownRequested = false;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
        if (QGuiApplication::queryKeyboardModifiers() == Qt::NoModifier && buttons == Qt::NoButton)
            return;
        QWidget target;
        for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (buttons.testFlag(b))
                QTest::mouseRelease(&target, b);
        QTest::keyRelease(&target, Qt::Key_Control);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // The folders the program keeps per user are the run's own: the
    // configuration (the registry file), data, state, cache and the runtime
    // folder (single-instance locks, main-window sockets, the clipboard
    // monitor's marker). Shared, test programs running side by side, earlier
    // runs and a copy of the program the developer has open would see each
    // other's files. Tests that need a place of their own set these again.
    // A child the run starts of itself (a death test) keeps its parent's
    // folders: it ends without cleaning up.
    std::optional<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("QV_TEST_HOME")) {
        home.emplace(QDir::temp().filePath(QStringLiteral("qvtest-XXXXXX")));
        if (home->isValid()) {
            for (const auto& [name, folder] :
                 {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                  std::pair{"XDG_STATE_HOME", "state"}, std::pair{"XDG_CACHE_HOME", "cache"},
                  std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
                QDir().mkpath(home->filePath(QString::fromLatin1(folder)));
                qputenv(name, QFile::encodeName(home->filePath(QString::fromLatin1(folder))));
            }
            QFile::setPermissions(home->filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv("QV_TEST_HOME", QFile::encodeName(home->path()));
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QV_HEADLESS_MESSAGES"))
        qputenv("QV_HEADLESS_MESSAGES", "1");
    QApplication app(argc, argv);
    // The desktop answers the core services as it does in the program.
    BindWidgetServices();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TClearLeftovers);
    return RUN_ALL_TESTS();
}
