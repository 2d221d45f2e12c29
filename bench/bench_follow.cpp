// A chapter move in the Bible view of the real main window on the sample KJV,
// with the book views that follow it. Cases:
//   with_two_commentaries  two book views on the sample commentary (MHCC),
//                          linked to the Bible view even when inactive;
//   without_commentaries   no book view.
// Each case moves the Bible view on by one chapter with its own "next
// chapter" command, 200 times from Genesis 1 (the same chapters in both
// cases), letting the window settle between moves. Timed from the command:
//   * the Bible view's first frame: its reader's next paint done;
//   * the views done: the book views have followed the new verse (their
//     entries drawn); for the case without book views, the frame.
// One line per case, tab-separated: the case, the median and the 95th
// percentile in ms to the Bible view's frame, and the median and the 95th
// percentile in ms to the views done.
//
// Every case runs in a process of its own (this program with --case NAME);
// case names as arguments run only those cases. The offscreen platform is
// used unless another one is set.
#include "qvBenchBibles.h"
#include "qvBenchCases.h"
#include "qvBenchMainWindow.h"
#include "qvBibleView.h"
#include "qvBookView.h"
#include "qvFileManager.h"
#include "qvGlobals.h"
#include "qVIniFiles.h"
#include "qvMainReaderForm.h"
#include "qvModuleManager.h"
#include "qvTabsLayout.h"
#include "qvVolumeManager.h"
#include "qvWidgetServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMoves = 200;

// Runs events for ms milliseconds.
void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Notes the moment the watched widget's paint has ended: the paint is sent
// on from inside the filter, so the note comes after the drawing and before
// anything the paint itself queues.
class TPaintEnd : public QObject {
public:
    explicit TPaintEnd(QWidget* w) { w->installEventFilter(this); }
    QElapsedTimer* clock = nullptr;
    double endedMs = -1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || FInside)
            return false;
        FInside = true;
        QCoreApplication::sendEvent(o, e);
        FInside = false;
        if (clock && endedMs < 0)
            endedMs = clock->nsecsElapsed() / 1e6;
        return true;
    }

private:
    bool FInside = false;
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5));
    return v[i];
}

int RunCase(const QString& name)
{
    const QString library = QStringLiteral(QV_SAMPLE_LIBRARY);
    QTemporaryDir dir;
    const QString prog = dir.filePath(u"prog"_s);
    QDir().mkpath(prog + u"/Bibles"_s);
    QDir().mkpath(prog + u"/Books"_s);
    const bool withViews = name == u"with_two_commentaries"_s;
    if (!QFile::copy(library + u"/Bibles/kjv.ont"_s, prog + u"/Bibles/kjv.ont"_s) ||
        (withViews && !QFile::copy(library + u"/Books/mhcc.cmt.qvm"_s, prog + u"/Books/mhcc.cmt.qvm"_s))) {
        std::fprintf(stderr, "no sample library in %s (run the end-to-end check or scripts/make-sample-library)\n",
                     qPrintable(library));
        return 2;
    }
    qputenv("QV_HEADLESS_MESSAGES", "1");
    qvbench::UseScratchProgram(dir.path());
    TFileManager::AddPathToKnownFilePaths(prog);
    iniFile = std::make_unique<TqVMemIniFileEx>(prog + u"/config.ini"_s);
    g_volMgr = std::make_unique<TVolumeManager>();
    gModules = std::make_unique<TModuleManager>();
    auto* form = qvbench::NewMainWindow();
    if (form->BibleViews().isEmpty())
        form->CreateBibleView(QString(), true);
    QCoreApplication::processEvents();
    TfmBibleView* bible = form->GetActiveBibleViewNoCreate();
    if (!bible || !bible->Reader()) {
        std::fprintf(stderr, "no Bible view\n");
        return 2;
    }
    if (withViews) {
        TModule* md = nullptr;
        for (TModule* m : gModules->Modules())
            if (m->GetModType() == mtCmt)
                md = m;
        if (!md) {
            std::fprintf(stderr, "no commentary in the sample library\n");
            return 2;
        }
        for (int i = 0; i < 2; ++i) {
            TFmBookView* view = form->actNewBookViewExecute();
            if (!view) {
                std::fprintf(stderr, "no book view\n");
                return 2;
            }
            auto layout = std::make_unique<TTabsLayout>();
            layout->Append(TTabsLayout::CreateTabLayoutRec(md->ModuleID(), QString(), md, md->Abbrev(), true, false,
                                                           QString()));
            view->ApplyNewLayout(std::move(layout));
            view->SelectTab(md);
            view->cmdLinkEvenIfInactive->setChecked(true);
        }
    }
    form->BV_OnActivate(bible);
    bible->SetVerseAbsolute(GlobalUtils::getVerseIndex(1, 1, 1));
    form->repaint();
    Settle(1500);

    TPaintEnd frame(bible->Reader()->viewport());
    std::vector<double> toFrame, toViews;
    QElapsedTimer clock;
    frame.clock = &clock;
    for (int i = 0; i < kMoves; ++i) {
        frame.endedMs = -1;
        clock.start();
        bible->actBibleNextChapterExecute();
        while (frame.endedMs < 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Views that follow at once have done so before the frame.
        while (withViews && form->PendingFollowVerse() != 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double views = clock.nsecsElapsed() / 1e6;
        if (frame.endedMs < 0) {
            std::fprintf(stderr, "move %d: no frame\n", i + 1);
            return 1;
        }
        toFrame.push_back(frame.endedMs);
        toViews.push_back(withViews ? views : frame.endedMs);
        Settle(30);
    }
    std::fprintf(stderr, "%s: at %s after %d moves\n", qPrintable(name),
                 qPrintable(GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(bible->GetVerseAbsolute())), 3)), kMoves);
    std::printf("%s\t%.1f\t%.1f\t%.1f\t%.1f\n", qPrintable(name), Percentile(toFrame, 0.5), Percentile(toFrame, 0.95),
                Percentile(toViews, 0.5), Percentile(toViews, 0.95));
    std::fflush(stdout);
    // The process ends here: the teardown of the window is not measured.
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    return qvbench::RunCasesInProcesses(argc, argv, {"with_two_commentaries", "without_commentaries"}, RunCase);
}
