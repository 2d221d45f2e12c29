// Starts the program as quorvel does (on the build's program folder),
// types "John 3:16" into the verse-reference box, presses Enter and saves a
// picture of the main window. Used by scripts/screenshot; not a test.
//
//   qv_screenshot OUT.png [PROGRAM_FOLDER]
//
// Prints the current-verse status text and ends with 0 when the active Bible
// view shows John 3:16.

#include "qvFolders.h"
#include "qvMainReaderForm.h"
#include "qvStartupOrder.h"
#include "qvBibleView.h"
#include "qvVerseSelectEdit.h"
#include "uFrmWelcome.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv_screenshot OUT.png [PROGRAM_FOLDER]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    // The program folder (templates, sample Bibles) of this build unless
    // another is named.
    SetRunDir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(QV_PROGRAM_DIR));

    TUnitTable units;
    RegisterProgramUnits(units);
    units.InitializeAll();
    QDir::setCurrent(_runDir());
    for (const TProgramStep& step : ManagerSteps())
        step.create();
    if (!ProgramHooks().visibleVolumeCount || ProgramHooks().visibleVolumeCount() == 0) {
        std::fprintf(stderr, "no Bible text in %s/Bibles\n", qPrintable(_runDir()));
        units.FinalizeAll();
        return 1;
    }
    for (const TProgramStep& step : WindowSteps())
        step.create();

    int rc = 1;
    if (TMainReaderForm* f = MainReaderForm) {
        // The picture is of the window as a first start arranges it: the
        // welcome dialog that start shows is closed at once.
        f->OnWelcomeDialog = [](TfrmWelcome& dlg) { dlg.btnCancelClick(); };
        (void)QTest::qWaitForWindowExposed(f, 5000);
        f->activateWindow();
        // The box shows the current reference: typed over, as a reader
        // tabbing into it does.
        f->txtVRef->setFocus(Qt::TabFocusReason);
        f->txtVRef->selectAll();
        QTest::keyClicks(f->txtVRef, QStringLiteral("John 3:16"));
        QTest::qWait(300);
        QTest::keyClick(f->txtVRef, Qt::Key_Return);
        QTest::qWait(800);
        const QPixmap shot = f->grab();
        if (!shot.save(out))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        TfmBibleView* v = f->GetActiveBibleViewNoCreate();
        const bool shown = v && v->GetVerseAbsolute() == GlobalUtils::getVerseIndex(43, 3, 16) &&
                           v->Reader()->toPlainText().contains(QStringLiteral("begotten"));
        std::printf("status: %s\ncaption: %s\nJohn 3:16 shown: %s\n", qPrintable(f->stBarCurVerse->text()),
                    qPrintable(f->windowTitle()), shown ? "yes" : "no");
        rc = shown ? 0 : 1;
    }
    const auto& windows = WindowSteps();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (it->destroy)
            it->destroy();
    units.FinalizeAll();
    return rc;
}
