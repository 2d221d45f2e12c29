// The first and the repeated Bible search in the real Bible search view of a
// main window (bound as the program binds it), on the Bibles of the sample
// library (tests/e2e-library of this build, made by the end-to-end check
// or scripts/make-sample-library): kjv, web, rv1909, kjv-ot and kjv.nt, and
// for ten Bibles each of them once more under another file name.
//
// One line per case, tab-separated: the case, then the milliseconds from the
// search command (the query "love" set into the query box, then Enter) to
// the finished result list (the view's SearchFinished). Cases:
//   first_love_1bible         the first search of the session, on the
//                             current Bible;
//   repeat_love_1bible        the same search once more;
//   first_love_10bibles_all   the first search, scope "All Bibles" (ten);
//   repeat_love_10bibles_all  the same search once more;
//   first_love_1bible_at_once, first_love_10bibles_all_at_once
//                             the first search made as soon as the view
//                             is there, before it read anything ahead;
//   rss_mb_after_10bibles_all the process's resident memory in MB after the
//                             repeated ten-Bible search (not a time);
// and after each "first" case but those how long the search view took to
// read its Bibles ahead (readahead_1bible, readahead_10bibles).
//
// What a "first" search waits for: the window shown and settled (its first
// chapter painted, 1.5 s of events) and the search view's read ahead of the
// Bibles it would search ended, as for a reader who opens the program and
// then types a query. The search itself is the first of the session: no
// search ran before it in the process.
//
// Every case runs in a process of its own (this program with --case NAME),
// so that each "first" is the first of a fresh session; a "repeat" case
// makes its first search unmeasured. Case names as arguments run only those
// cases. The offscreen platform unless QT_QPA_PLATFORM names another.
#include "qvBenchBibles.h"
#include "qvBenchCases.h"
#include "qvBenchMemory.h"
#include "qvBenchMainWindow.h"
#include "qvBibleSearchRun.h"
#include "qvBibleSearchView.h"
#include "qvBibleView.h"
#include "qvFileManager.h"
#include "qvGlobals.h"
#include "qVIniFiles.h"
#include "qvMainReaderForm.h"
#include "qvVolumeManager.h"
#include "qvWidgetServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {


// The sample Bibles, and the names of their second copies.
const char* const kSample[][2] = {{"kjv.ont", "kjv2.ont"},
                                  {"web.ont", "web2.ont"},
                                  {"rv1909.ont", "rv1909b.ont"},
                                  {"kjv-ot.ot", "kjv-ot2.ot"},
                                  {"kjv.nt", "kjv2.nt"}};

// Runs the event loop for ms milliseconds, or until done says so (asked
// every 20 ms). The loop sleeps between events as the program's does, so
// that the read ahead, which gives way to every other thread, gets the
// processor.
void Settle(int ms, const std::function<bool()>& done = {})
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done && done())
            loop.quit();
    });
    poll.start();
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The milliseconds of one search of "love" from the command to the result list.
double SearchMs(TfmBibleSearch* sv)
{
    bool done = false;
    const QMetaObject::Connection c = QObject::connect(sv, &TfmBibleSearch::SearchFinished, sv, [&] { done = true; });
    sv->SetQuery(u"love"_s);
    QElapsedTimer clock;
    clock.start();
    sv->cmdDetailedSearchClick();
    while (!done && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(c);
    std::fprintf(stderr, "  %d verses found\n", sv->VersesFound());
    return done ? ms : -1;
}

int RunCase(const QString& name)
{
    const QString library = QStringLiteral(QV_SAMPLE_LIBRARY);
    QTemporaryDir dir;
    const QString prog = dir.filePath(u"prog"_s);
    QDir().mkpath(prog + u"/Bibles"_s);
    for (const auto& pair : kSample) {
        const QString from = library + u"/Bibles/"_s + QLatin1String(pair[0]);
        if (!QFile::copy(from, prog + u"/Bibles/"_s + QLatin1String(pair[0])) ||
            !QFile::copy(from, prog + u"/Bibles/"_s + QLatin1String(pair[1]))) {
            std::fprintf(stderr, "no sample Bible %s (run the end-to-end check or scripts/make-sample-library)\n",
                         qPrintable(from));
            return 2;
        }
    }
    qputenv("QV_HEADLESS_MESSAGES", "1");
    qvbench::UseScratchProgram(dir.path());
    // The program's own threshold: the 4 GB of a 64-bit process less 600 MB.
    g_ProcessThresholdMB = 4096 - 600;
    TFileManager::AddPathToKnownFilePaths(prog);
    {
        TVolumeManager warm;  // every index built once, as on every start but the first
    }
    iniFile = std::make_unique<TqVMemIniFileEx>(prog + u"/config.ini"_s);
    g_volMgr = std::make_unique<TVolumeManager>();
    auto* form = qvbench::NewMainWindow();
    if (form->BibleViews().isEmpty())
        form->CreateBibleView(QString(), true);
    QCoreApplication::processEvents();
    form->repaint();

    TfmBibleSearch* sv = form->actNewSearchViewExecute();
    if (!sv) {
        std::fprintf(stderr, "no search view\n");
        return 2;
    }
    const bool all = name.contains(u"10bibles"_s);
    if (all)
        sv->SetSearchWhichVolume(swvAll);
    if (name.endsWith(u"_at_once"_s)) {
        // The reader searches as soon as the view is there, before it has
        // read anything ahead: the search reads its Bibles itself.
        const double ms = SearchMs(sv);
        std::printf("%s\t%.1f\n", qPrintable(name), ms);
        std::fflush(stdout);
        std::_Exit(ms < 0 ? 1 : 0);
    }
    Settle(1500);
    // The read ahead the view started once it was made and bound.
    Settle(300000, [sv] { return sv->ReadAhead().BiblesAsked() > 0 && !sv->ReadAhead().IsRunning(); });
    std::fprintf(stderr, "%s: %d Bibles searched, %d of %d read ahead\n", qPrintable(name),
                 int(sv->GetSearchVolumes().size()), sv->ReadAhead().BiblesReady(), sv->ReadAhead().BiblesAsked());
    const bool first = name.startsWith(u"first"_s);
    if (first)
        std::printf("%s\t%lld\n", all ? "readahead_10bibles" : "readahead_1bible",
                    static_cast<long long>(sv->ReadAhead().LastElapsedMs()));
    else
        SearchMs(sv);
    const double ms = SearchMs(sv);
    if (name.startsWith(u"rss_mb"_s)) {
        std::fprintf(stderr, "  search texts kept: %.1f MB\n", TBibleSearchRunner::CachedTextsBytes() / 1048576.0);
        std::printf("%s\t%.1f\n", qPrintable(name), ms < 0 ? -1.0 : ResidentMB());
    } else
        std::printf("%s\t%.1f\n", qPrintable(name), ms);
    std::fflush(stdout);
    // The process ends here: the teardown of the window is not measured.
    std::_Exit(ms < 0 ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv)
{
    return qvbench::RunCasesInProcesses(argc, argv,
                                        {"first_love_1bible", "repeat_love_1bible", "first_love_10bibles_all",
                                         "repeat_love_10bibles_all", "first_love_1bible_at_once",
                                         "first_love_10bibles_all_at_once", "rss_mb_after_10bibles_all"},
                                        RunCase);
}
