// What the reader waits for: a chapter move in the Bible view, the start of
// the program to its first painted chapter, its close, verses read out of
// order, and a chapter read with stored highlights. The goals these figures
// answer to: a chapter move within a frame (16 ms) for 95 % of chapters and
// Psalm 119 within two (33 ms), a close within 0.2 s, a verse read out of
// order within 5 us, and a chapter with highlights at most twice as slow as
// without.
//
// The sample library. Everything runs on the library of the end-to-end
// check: this program runs scripts/make-sample-library into this build's
// tests/e2e-library/ with the build's qv_make_module, as the check
// does. The first time that makes the library (kjv.ont, web.ont and the
// other Bibles, Strong's dictionaries, a commentary, a topical dictionary);
// afterwards the script only finds it current. When the script cannot run
// (no python3 or SWORD packages) a library already there is used as it is.
//
// In this process (the chapter moves, the verse reads, the highlights):
// a scratch program folder holds the build's Templates and the library's
// Bibles and Books, the user folders point at a scratch place, and the
// program's own units and managers start as quorvel starts them
// (app/qvStartupOrder.h), so the configuration, the language, the book
// modules the renderer asks (commentary links, Strong's dictionaries) and
// the volume manager are the program's. The Bible view is the real
// TfmBibleView in a window 900 pixels wide, on the offscreen platform
// unless QT_QPA_PLATFORM names another, with the settings a new view has
// (Strong's numbers shown).
//
//   BM_ChapterMove/kjv, BM_ChapterMove/web: every chapter of the text
//     reached by the view's own chapter command (Genesis 2 back to Genesis 1,
//     then forward to Revelation 22). A move is the command (render, set
//     into the reader, the verse brought into view), the deletion of the
//     document it left behind and the layout of the whole chapter at the
//     reader's width. Counters over all 1,189 moves: median_ms, p95_ms,
//     slowest_ms, and over_16ms (the moves longer than a frame);
//     paint_median_ms and paint_p95_ms time the event loop's next round
//     after each move (the posted events, above all the window's repaint),
//     which the reader waits for too but the move figures leave out. The
//     label names the slowest chapter.
//     A move ends here with the whole chapter in the reader: a chapter
//     shown in sight first (TfmBibleView::ChapterComplete) is completed
//     before the layout.
//     What the reader waits for is a move up to its first frame: the view
//     renders a chapter's beginning and shows it, and completes the chapter
//     at the event loop's next turn; the reader lays a document out only as
//     far as it shows it and the rest in steps between events. A second
//     pass over the same chapters times the command and the event loop's
//     next round of posted events (the repaint), which must show the verse
//     moved to: counters frame_median_ms, frame_p95_ms, frame_slowest_ms.
//     It then runs the event loop until the whole chapter is in the reader:
//     complete_ms and complete_p95_ms, from the command. The pass checks
//     that neither the completion nor the rest of the layout moves the
//     verse the frame showed.
//     On a shared machine a single pass takes in whatever else the machine
//     did during each move. With QV_BENCH_PASSES=n (2..20; default 1) both
//     passes go over the chapters n times and each chapter counts with its
//     fastest move, paint and frame: what the code costs when nothing else
//     gets in the way. The label says how many passes were taken.
//   BM_ChapterMovePsalm119: the same move from Psalm 118 to Psalm 119 (KJV);
//     frame_median_ms and frame_slowest_ms time it to its first frame,
//     complete_ms and complete_p95_ms to the whole chapter in the reader.
//   BM_RefreshParallelPsalm119: the view's refresh (RefreshView: the text
//     rendered again in place, selection and scroll position kept) of
//     Psalm 119 in Compare with four Bibles side by side (kjv, web, rv1909,
//     kjv-ot), a selection in the middle of the chapter and the reader
//     scrolled to it; a refresh is the command and the layout of the whole
//     table at the reader's width. Counters median_ms and slowest_ms.
//   BM_RandomVerseRead: 2,000 verses of the KJV in random order across all
//     books (a fixed seed, so every run reads the same ones), from a volume
//     freshly opened for each pass; counter ns_per_read, and
//     in_order_ns_per_read for as many verses read in order. A fresh volume
//     reads each of the 66 books once in a pass, into memory the process
//     asks for anew, so ns_per_read includes what the system charges for
//     those pages: it depends on what the process did before (the same
//     binary gives a different figure run alone and after the chapter
//     moves). kept_ns_per_read reads the same verses again from a volume
//     that has read them once, as a volume of the program's does through a
//     session (verse lists, cross references, the parallel views).
//   BM_ChapterWithHighlights: John 3 read from 20 copies of the KJV with
//     two highlights on every third verse (as bench_volume's
//     BM_ReadChapterFromTwentyWithHighlights); counters highlights_us and
//     plain_us (the same read without highlights) per read of the 20, each
//     timed over at least 0.2 s, and their ratio.
//
// As a separate process (the real build/bin/quorvel, on a virtual screen):
// the program folder is a scratch one (the program hard-linked, Templates,
// the library), the user folders a scratch home kept for the whole run; an
// Xvfb of this program's own serves as the screen. Two untimed runs come
// first: the first start of a new installation (configuration made, index
// files built), then a normal start, whose settled reader, read through the
// program's inspection channel (QV_E2E_SOCKET, app/qvInspection.h), gives
// the reader's place on the screen and what its top shows.
//   BM_StartToFirstChapter: from the start of the process to the first
//     moment the top of the reader on the screen shows that chapter (95 % of
//     its pixels as in the settled reader), polled every 5 ms off the
//     screen itself. Each run is then checked through the channel (the
//     reader where it was) and closed, untimed. Counter
//     rss_mb_2s_after_chapter: the program's resident memory two seconds
//     after that moment (median), with the layout of a first run (a Bible
//     view, a book view and a Bible search view that reads ahead).
//   BM_Close: the program started and settled (untimed); then from the
//     moment its main window is asked to close as a window manager asks it
//     (WM_DELETE_WINDOW) to the end of the process, which must end with 0.
// Both report median_ms over the runs of the repetition (one start and about
// ten closes with the minimum time this program sets unless given one).
//
// Runs are long (a chapter pass is about a minute); for comparable figures
// keep the machine quiet and use repetitions, e.g.
//   taskset -c 0-1 build/bench/bin/bench_reader --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include "qvBenchMemory.h"
#include "qvBenchScreen.h"
#include "qvBenchTwentyBibles.h"
#include "qvBibleView.h"
#include "qvDocUtils.h"
#include "qvDocVocabulary.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvParsingHelper.h"
#include "qvStartupOrder.h"
#include "qvVersification.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRect>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Median, 95th percentile (nearest rank) and largest of some times.
struct TSpread {
    double median = 0, p95 = 0, slowest = 0;
};

TSpread Spread(std::vector<double> v)
{
    TSpread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.p95 = v[std::size_t(std::ceil(0.95 * double(n))) - 1];
    s.slowest = v.back();
    return s;
}

QString ChapterName(int chapterIndex)
{
    return u"%1 %2"_s.arg(gc_Books[GlobalUtils::bookFromChapterIndex(chapterIndex)].name)
        .arg(GlobalUtils::chapterFromChapterIndex(chapterIndex));
}

// ---- The sample library ----

struct TLibrary {
    QString folder;
    QString error;  // empty when the library is there
};

const TLibrary& Library()
{
    static const TLibrary library = [] {
        TLibrary l{QStringLiteral(QV_SAMPLE_LIBRARY), {}};
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(u"python3"_s, {QStringLiteral(QV_SOURCE_DIR "/scripts/make-sample-library"), l.folder, u"--tool"_s,
                               QStringLiteral(QV_MAKE_MODULE)});
        const bool made = p.waitForStarted(30000) && p.waitForFinished(600000) &&
                          p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        const QString output = QString::fromLocal8Bit(p.readAll());
        for (const char* name : {"kjv.ont", "web.ont"})
            if (!QFileInfo::exists(l.folder + u"/Bibles/"_s + QLatin1String(name))) {
                l.error = u"no sample library in %1; scripts/make-sample-library said: %2"_s.arg(l.folder, output);
                return l;
            }
        if (!made)
            std::fprintf(stderr, "bench_reader: scripts/make-sample-library failed; the library is used as it is:\n%s\n",
                         qPrintable(output));
        return l;
    }();
    return library;
}

bool CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

// A program folder: the build's Templates and the library's Bibles and
// Books, with the program itself when withProgram (it takes its folder from
// where it lies; a hard link costs nothing where the file system allows
// one). Empty on success, else why not.
QString FillProgramFolder(const QString& folder, bool withProgram)
{
    const QString library = Library().folder;
    if (!CopyFolder(QStringLiteral(QV_PROGRAM_DIR "/Templates"), folder + u"/Templates"_s) ||
        !CopyFolder(library + u"/Bibles"_s, folder + u"/Bibles"_s) ||
        !CopyFolder(library + u"/Books"_s, folder + u"/Books"_s))
        return u"cannot fill the program folder "_s + folder;
    if (withProgram) {
        const QString binary = QStringLiteral(QV_PROGRAM_BINARY);
        const QString target = folder + u"/quorvel"_s;
        if (link(QFile::encodeName(binary).constData(), QFile::encodeName(target).constData()) != 0 &&
            !QFile::copy(binary, target))
            return u"cannot put the program into "_s + folder;
        // The program looks for its shared libraries beside itself, in lib/.
        const QString libraries = QFileInfo(binary).absolutePath() + u"/lib"_s;
        if (QFileInfo(libraries).isDir() && !QFile::link(libraries, folder + u"/lib"_s))
            return u"cannot put the program's libraries into "_s + folder;
    }
    return {};
}

// ---- The program in this process ----

constexpr int kWindowWidth = 900;
constexpr int kWindowHeight = 700;

// The program's units and managers started on a scratch program folder, and
// a Bible view in a window of its own.
class TInProcessProgram {
public:
    TInProcessProgram()
    {
        if (!Library().error.isEmpty()) {
            FError = Library().error;
            return;
        }
        if (!FRoot.isValid()) {
            FError = u"no scratch folder"_s;
            return;
        }
        FError = FillProgramFolder(ProgramFolder(), false);
        if (!FError.isEmpty())
            return;
        for (const char* var : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = FRoot.filePath(QString::fromLatin1(var).section(u'_', 1, 1).toLower());
            QDir().mkpath(dir);
            qputenv(var, QFile::encodeName(dir));
        }
        QFile::setPermissions(FRoot.filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Nothing here may wait for a reader's answer or touch the desktop.
        qputenv("QV_HEADLESS_MESSAGES", "1");
        qputenv("QV_NO_XDG_REFRESH", "1");
        qunsetenv("QV_E2E_SOCKET");
        SetRunDir(ProgramFolder());
        ResetFolderCache();

        RegisterProgramUnits(FUnits);
        try {
            FUnits.InitializeAll();
            for (const TProgramStep& step : ManagerSteps())
                step.create();
        } catch (const std::exception& e) {
            FError = u"the program's start failed: "_s + QString::fromLocal8Bit(e.what());
            return;
        }
        if (!Bible(u"kjv.ont"_s) || !Bible(u"web.ont"_s)) {
            FError = u"the volume manager has no kjv.ont or web.ont"_s;
            return;
        }

        FWindow = std::make_unique<QWidget>();
        FWindow->setWindowTitle(u"bench_reader"_s);
        auto* layout = new QVBoxLayout(FWindow.get());
        layout->setContentsMargins(0, 0, 0, 0);
        FView = new TfmBibleView(FWindow.get());
        FView->setObjectName(u"fmBibleView1"_s);
        FView->SetIniSection(u"tlbx.fmBibleView1"_s);
        layout->addWidget(FView);
        FWindow->resize(kWindowWidth, kWindowHeight);
        FWindow->show();
        FView->LoadVolumes();
        QCoreApplication::processEvents();
    }

    ~TInProcessProgram()
    {
        // The view holds volumes: it goes before the managers.
        FWindow.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FUnits.FinalizeAll();
    }

    const QString& Error() const { return FError; }
    QString Root() const { return FRoot.path(); }
    QString ProgramFolder() const { return FRoot.filePath(u"prog"_s); }
    TfmBibleView* View() const { return FView; }

    // The volume of a Bible file of the program folder; null when none.
    static TVolume* Bible(const QString& fileName)
    {
        if (g_volMgr)
            for (TVolume* v : g_volMgr->allVolumes())
                if (QFileInfo(v->GetPath()).fileName() == fileName)
                    return v;
        return nullptr;
    }

private:
    QTemporaryDir FRoot;
    QString FError;
    TUnitTable FUnits;
    std::unique_ptr<QWidget> FWindow;
    TfmBibleView* FView = nullptr;
};

std::unique_ptr<TInProcessProgram> gProgram;

TInProcessProgram& Program()
{
    if (!gProgram)
        gProgram = std::make_unique<TInProcessProgram>();
    return *gProgram;
}

// The end of a chapter command: the whole chapter in the reader, the
// deletion of the documents it left behind, and the whole chapter laid out
// at the reader's width (the reader lays out as the text goes in; this
// finishes what it left, and the reader needs all of it for its scroll
// range).
void FinishMove(TfmBibleView* view)
{
    view->CompleteChapter();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view->Reader()->document()->documentLayout()->documentSize();
}

// The event loop's next round after a command: the events it posted, above
// all the window's repaint.
void DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where the current verse stands in the reader's viewport; none when the
// document holds no such verse or the viewport does not show where it
// starts.
std::optional<qreal> VerseInSight(TfmBibleView* view)
{
    // The reader's document as it is (the view's Document() would complete
    // a chapter's beginning).
    QTextBrowser* reader = view->Reader();
    const TRichDoc* doc = TRichDoc::of(reader->document());
    const int first = GlobalUtils::verseFromChapterIndex(view->Chapter());
    if (!doc)
        return std::nullopt;
    const auto cp =
        RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(view->VerseAbsolute() - first + 1), doc->root());
    const std::optional<qreal> y = cp ? RvBibleUtil::CheckpointY(*cp) : std::nullopt;
    if (!y)
        return std::nullopt;
    const qreal top = *y - reader->verticalScrollBar()->value();
    if (top < 0 || top >= reader->viewport()->height())
        return std::nullopt;
    return top;
}

// The event loop until the reader holds the whole chapter.
void RunUntilComplete(TfmBibleView* view)
{
    while (!view->ChapterComplete())
        QCoreApplication::processEvents();
}

// What a move that ends at its first frame leaves to do: the layout of the
// chapter below what the frame showed (the reader goes on with it in steps
// between events). Returns whether the reader still shows the place the
// frame showed.
bool FinishAfterFrame(TfmBibleView* view)
{
    const int scroll = view->Reader()->verticalScrollBar()->value();
    view->Reader()->document()->documentLayout()->documentSize();
    DeliverPosted();
    return view->Reader()->verticalScrollBar()->value() == scroll;
}

// A move timed to its first frame and to the whole chapter: the command,
// the event loop's next round of posted events (the repaint), which must
// show the verse moved to, then the event loop until the chapter is whole,
// which must leave that verse where the frame showed it. False when the
// frame or the completion failed.
struct TFramedMove {
    double frameMs = 0, completeMs = 0;
};
bool FramedMove(TfmBibleView* view, const std::function<void()>& command, TFramedMove& out)
{
    const auto t0 = Clock::now();
    command();
    DeliverPosted();
    out.frameMs = MsSince(t0);
    const std::optional<qreal> seen = VerseInSight(view);
    RunUntilComplete(view);
    out.completeMs = MsSince(t0);
    if (!seen || VerseInSight(view) != seen)
        return false;
    return FinishAfterFrame(view) && VerseInSight(view) == seen;
}

// ---- Chapter moves ----

// Passes over the chapters (QV_BENCH_PASSES, see the top of this file).
int ChapterPasses()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QV_BENCH_PASSES", &ok);
    return ok ? std::clamp(n, 1, 20) : 1;
}

// A chapter not timed yet: any time taken is faster.
constexpr double kNotTimed = std::numeric_limits<double>::infinity();

// A pass over the chapters starts settled on Genesis 2, so that its first
// command (back to Genesis 1) is a move like the others.
void StartChapterPass(TfmBibleView* view, TVolume* vol)
{
    view->DisplayBibleVerse(GlobalUtils::verseFromChapterIndex(2), vol);
    FinishMove(view);
    DeliverPosted();
}

// The view's own command that reaches chapter ci (1-based) in a pass.
void ChapterCommand(TfmBibleView* view, int ci)
{
    if (ci == 1)
        view->actBiblePrevChapterExecute();
    else
        view->actBibleNextChapterExecute();
}

void BM_ChapterMove(benchmark::State& state, const QString& fileName)
{
    TInProcessProgram& program = Program();
    if (!program.Error().isEmpty()) {
        state.SkipWithError(program.Error().toStdString().c_str());
        return;
    }
    TVolume* vol = TInProcessProgram::Bible(fileName);
    TfmBibleView* view = program.View();
    const int passes = ChapterPasses();
    std::vector<double> moves, paints;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        moves.assign(std::size_t(CHAPTER_COUNT), kNotTimed);
        paints.assign(std::size_t(CHAPTER_COUNT), kNotTimed);
        for (int pass = 0; pass < passes && !failed; ++pass) {
            StartChapterPass(view, vol);
            if (!view->ParsingHelper().BFO.strong) {
                state.SkipWithError("the view does not show Strong's numbers");
                failed = true;
                break;
            }
            state.ResumeTiming();
            for (int ci = 1; ci <= CHAPTER_COUNT; ++ci) {
                const auto t0 = Clock::now();
                ChapterCommand(view, ci);
                FinishMove(view);
                const double ms = MsSince(t0);
                state.PauseTiming();
                const auto p0 = Clock::now();
                DeliverPosted();
                const double paintMs = MsSince(p0);
                if (view->Chapter() != ci || view->Reader()->document()->isEmpty()) {
                    state.SkipWithError(u"the move did not show %1"_s.arg(ChapterName(ci)).toStdString().c_str());
                    failed = true;
                    break;
                }
                const std::size_t i = std::size_t(ci - 1);
                moves[i] = std::min(moves[i], ms);
                paints[i] = std::min(paints[i], paintMs);
                state.ResumeTiming();
            }
            if (failed)
                break;
            state.PauseTiming();
        }
        if (failed)
            break;
        state.ResumeTiming();
    }
    if (failed) {
        moves.clear();
        paints.clear();
    }
    double slowest = 0;
    int slowestChapter = 0;
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (moves[i] > slowest) {
            slowest = moves[i];
            slowestChapter = int(i) + 1;
        }
    // The same moves once more, each timed to the end of its first frame:
    // the command and the event loop's next round (the old document's
    // deletion, the window's repaint, which lays the chapter out only as far
    // as the reader shows it). The rest of the layout comes after, untimed.
    std::vector<double> frames, completes;
    if (moves.size() == std::size_t(CHAPTER_COUNT)) {
        frames.assign(std::size_t(CHAPTER_COUNT), kNotTimed);
        completes.assign(std::size_t(CHAPTER_COUNT), kNotTimed);
        for (int pass = 0; pass < passes && !failed; ++pass) {
            StartChapterPass(view, vol);
            for (int ci = 1; ci <= CHAPTER_COUNT; ++ci) {
                TFramedMove t;
                if (!FramedMove(view, [&] { ChapterCommand(view, ci); }, t) || view->Chapter() != ci) {
                    state.SkipWithError(
                        u"the frame of %1 did not show the verse or moved on"_s.arg(ChapterName(ci)).toStdString().c_str());
                    failed = true;
                    break;
                }
                const std::size_t i = std::size_t(ci - 1);
                frames[i] = std::min(frames[i], t.frameMs);
                completes[i] = std::min(completes[i], t.completeMs);
            }
        }
        if (failed)
            frames.clear(), completes.clear();
    }
    const TSpread m = Spread(moves), p = Spread(paints), f = Spread(frames), c = Spread(completes);
    state.counters["frame_median_ms"] = f.median;
    state.counters["frame_p95_ms"] = f.p95;
    state.counters["frame_slowest_ms"] = f.slowest;
    state.counters["complete_ms"] = c.median;
    state.counters["complete_p95_ms"] = c.p95;
    state.counters["median_ms"] = m.median;
    state.counters["p95_ms"] = m.p95;
    state.counters["slowest_ms"] = m.slowest;
    state.counters["paint_median_ms"] = p.median;
    state.counters["paint_p95_ms"] = p.p95;
    state.counters["over_16ms"] = double(std::count_if(moves.begin(), moves.end(), [](double ms) { return ms > 16; }));
    state.SetItemsProcessed(int64_t(moves.size()) * passes);
    state.SetLabel(u"%1, %2 chapters, reader %3 px wide, slowest %4%5"_s.arg(fileName)
                       .arg(moves.size())
                       .arg(view->Reader()->viewport()->width())
                       .arg(slowestChapter ? ChapterName(slowestChapter) : u"-"_s)
                       .arg(passes > 1 ? u", best of %1 passes"_s.arg(passes) : QString())
                       .toStdString());
}
BENCHMARK_CAPTURE(BM_ChapterMove, kjv, u"kjv.ont"_s)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChapterMove, web, u"web.ont"_s)->Unit(benchmark::kMillisecond);

// The longest chapter (176 verses) reached from the one before it.
void BM_ChapterMovePsalm119(benchmark::State& state)
{
    TInProcessProgram& program = Program();
    if (!program.Error().isEmpty()) {
        state.SkipWithError(program.Error().toStdString().c_str());
        return;
    }
    TVolume* vol = TInProcessProgram::Bible(u"kjv.ont"_s);
    TfmBibleView* view = program.View();
    const int psalm119 = GlobalUtils::chapterIndexFromChapter(19, 119);
    std::vector<double> moves;
    for (auto _ : state) {
        state.PauseTiming();
        view->DisplayBibleVerse(GlobalUtils::verseFromChapterIndex(psalm119 - 1), vol);
        FinishMove(view);
        DeliverPosted();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        view->actBibleNextChapterExecute();
        FinishMove(view);
        moves.push_back(MsSince(t0));
        state.PauseTiming();
        DeliverPosted();
        state.ResumeTiming();
        if (view->Chapter() != psalm119) {
            state.SkipWithError("the move did not show Psalm 119");
            break;
        }
    }
    // As many moves again, each timed to the end of its first frame (see
    // BM_ChapterMove).
    std::vector<double> frames, completes;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        view->DisplayBibleVerse(GlobalUtils::verseFromChapterIndex(psalm119 - 1), vol);
        FinishMove(view);
        DeliverPosted();
        TFramedMove t;
        if (!FramedMove(view, [view] { view->actBibleNextChapterExecute(); }, t) || view->Chapter() != psalm119) {
            state.SkipWithError("the frame of Psalm 119 did not show the verse or moved on");
            break;
        }
        frames.push_back(t.frameMs);
        completes.push_back(t.completeMs);
    }
    const TSpread m = Spread(moves), f = Spread(frames), c = Spread(completes);
    state.counters["median_ms"] = m.median;
    state.counters["slowest_ms"] = m.slowest;
    state.counters["frame_median_ms"] = f.median;
    state.counters["frame_slowest_ms"] = f.slowest;
    state.counters["complete_ms"] = c.median;
    state.counters["complete_p95_ms"] = c.p95;
    state.SetLabel("kjv.ont, Psalm 118 to 119");
}
BENCHMARK(BM_ChapterMovePsalm119)->Unit(benchmark::kMillisecond);

// The longest chapter rendered again in place with four Bibles in Compare.
void BM_RefreshParallelPsalm119(benchmark::State& state)
{
    TInProcessProgram& program = Program();
    if (!program.Error().isEmpty()) {
        state.SkipWithError(program.Error().toStdString().c_str());
        return;
    }
    TVolumes vols;
    for (const QString& file : {u"kjv.ont"_s, u"web.ont"_s, u"rv1909.ont"_s, u"kjv-ot.ot"_s})
        if (TVolume* v = TInProcessProgram::Bible(file))
            vols << v;
    if (vols.size() != 4) {
        state.SkipWithError("the sample library lacks one of kjv, web, rv1909, kjv-ot");
        return;
    }
    TfmBibleView* view = program.View();
    const int psalm119 = GlobalUtils::chapterIndexFromChapter(19, 119);
    const int first = GlobalUtils::verseFromChapterIndex(psalm119);
    view->DisplayBibleVerseParallel(_VsRefArray(first + 87), vols, QString(), false);
    FinishMove(view);
    DeliverPosted();
    QTextBrowser* reader = view->Reader();
    QTextCursor sel = reader->textCursor();
    const int middle = reader->document()->characterCount() / 2;
    sel.setPosition(middle);
    sel.setPosition(middle + 40, QTextCursor::KeepAnchor);
    reader->setTextCursor(sel);
    const QString selected = reader->textCursor().selectedText();
    const int scroll = reader->verticalScrollBar()->value();
    std::vector<double> refreshes;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        view->RefreshView();
        FinishMove(view);
        refreshes.push_back(MsSince(t0));
        state.PauseTiming();
        DeliverPosted();
        const bool kept = reader->textCursor().selectedText() == selected &&
                          reader->verticalScrollBar()->value() == scroll && view->Chapter() == psalm119;
        state.ResumeTiming();
        if (!kept) {
            state.SkipWithError("the refresh lost the selection, the scroll position or the chapter");
            break;
        }
    }
    const TSpread m = Spread(refreshes);
    state.counters["median_ms"] = m.median;
    state.counters["slowest_ms"] = m.slowest;
    state.SetLabel(u"Psalm 119, 4 Bibles in Compare, reader %1 px wide"_s.arg(reader->viewport()->width())
                       .toStdString());
}
BENCHMARK(BM_RefreshParallelPsalm119)->Unit(benchmark::kMillisecond);

// ---- The program as a process ----

// One run of the real program on the scratch program folder and home.
class TProgramRun {
public:
    TProgramRun(const QString& programFolder, const QString& home) : FProgram(programFolder + u"/quorvel"_s), FHome(home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_DATA_HOME"_s, home + u"/data"_s);
        env.insert(u"XDG_STATE_HOME"_s, home + u"/state"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
        env.insert(u"QV_E2E_SOCKET"_s, SocketPath());
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"QV_NO_XDG_REFRESH"_s, u"1"_s);
        // As a reader runs it: a message box would show (and be reported).
        env.remove(u"QV_HEADLESS_MESSAGES"_s);
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.setStandardOutputFile(home + u"/output.log"_s, QIODevice::Append);
        FProcess.setWorkingDirectory(home);
    }

    ~TProgramRun()
    {
        FSocket.reset();
        if (Running()) {
            FProcess.kill();
            FProcess.waitForFinished(30000);
        }
    }

    bool Start()
    {
        FProcess.start(FProgram, {});
        return FProcess.waitForStarted(30000);
    }

    bool Running()
    {
        // Without an event loop the end is only noticed when asked.
        FProcess.waitForFinished(0);
        return FProcess.state() != QProcess::NotRunning;
    }

    QProcess& Process() { return FProcess; }
    // The program's resident memory in MB (VmRSS); -1 when it cannot be read.
    double ResidentMB() { return ::ResidentMB(FProcess.processId()); }
    bool EndedWell() const { return FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0; }
    QString SocketPath() const { return FHome + u"/probe"_s; }

    // One request to the inspection channel; empty when it does not answer.
    QJsonObject Query(const QJsonObject& request)
    {
        if (!FSocket || FSocket->state() != QLocalSocket::ConnectedState) {
            FSocket = std::make_unique<QLocalSocket>();
            FSocket->connectToServer(SocketPath());
            if (!FSocket->waitForConnected(1000)) {
                FSocket.reset();
                return {};
            }
        }
        FSocket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        FSocket->waitForBytesWritten(2000);
        const auto t0 = Clock::now();
        while (!FSocket->canReadLine()) {
            if (MsSince(t0) > 10000 || FSocket->state() != QLocalSocket::ConnectedState) {
                FSocket.reset();
                return {};
            }
            FSocket->waitForReadyRead(20);
        }
        return QJsonDocument::fromJson(FSocket->readLine()).object();
    }

    // The state once the active view shows a chapter in a visible main
    // window; empty when that does not happen within limitMs or the program
    // ends.
    QJsonObject WaitForChapter(int limitMs)
    {
        const auto t0 = Clock::now();
        while (Running() && MsSince(t0) < limitMs) {
            const QJsonObject state = Query({{u"q"_s, u"state"_s}});
            if (state.value(u"main"_s).toObject().value(u"visible"_s).toBool())
                for (const QJsonValue& v : state.value(u"views"_s).toArray()) {
                    const QJsonObject view = v.toObject();
                    if (view.value(u"active"_s).toBool() && !view.value(u"text"_s).toString().trimmed().isEmpty() &&
                        view.value(u"reader"_s).toObject().value(u"w"_s).toInt() > 0)
                        return state;
                }
            FProcess.waitForFinished(20);
        }
        return {};
    }

    // Waits until the program answers at once several times in a row: its
    // start-up work is over. False when it stays busy for limitMs.
    bool WaitIdle(int limitMs)
    {
        const auto t0 = Clock::now();
        int quick = 0;
        while (Running() && MsSince(t0) < limitMs) {
            const auto q0 = Clock::now();
            const bool answered = !Query({{u"q"_s, u"ping"_s}}).isEmpty();
            quick = answered && MsSince(q0) < 15 ? quick + 1 : 0;
            if (quick >= 5)
                return true;
            FProcess.waitForFinished(20);
        }
        return false;
    }

    // The X window of the main window; 0 when the channel names none.
    unsigned long MainWindow()
    {
        const QJsonObject answer = Query({{u"q"_s, u"widgets"_s}});
        for (const QJsonValue& v : answer.value(u"widgets"_s).toArray()) {
            const QJsonObject w = v.toObject();
            if (w.value(u"class"_s).toString() == u"TMainReaderForm"_s)
                return w.value(u"wid"_s).toString().toULong();
        }
        return 0;
    }

    QString OutputTail(int lines = 20) const
    {
        QFile f(FHome + u"/output.log"_s);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QStringList all = QString::fromLocal8Bit(f.readAll()).split(u'\n');
        return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
    }

private:
    QString FProgram;
    QString FHome;
    QProcess FProcess;
    std::unique_ptr<QLocalSocket> FSocket;
};

QRect ReaderRect(const QJsonObject& state)
{
    for (const QJsonValue& v : state.value(u"views"_s).toArray()) {
        const QJsonObject view = v.toObject();
        if (!view.value(u"active"_s).toBool())
            continue;
        const QJsonObject r = view.value(u"reader"_s).toObject();
        return {r.value(u"x"_s).toInt(), r.value(u"y"_s).toInt(), r.value(u"w"_s).toInt(), r.value(u"h"_s).toInt()};
    }
    return {};
}

// Everything the runs of the program share: the virtual screen, the program
// folder, the home whose configuration and caches carry over from run to run
// (as a reader's do), and what the settled reader looks like.
class TProcessSetup {
public:
    static constexpr int kStartLimitMs = 120000;

    TProcessSetup()
    {
        if (!Library().error.isEmpty()) {
            FError = Library().error;
            return;
        }
        std::string display;
        if (const std::string noScreen = qvbench::StartXServer(display); !noScreen.empty()) {
            FError = QString::fromStdString(noScreen);
            return;
        }
        qputenv("DISPLAY", QByteArray::fromStdString(display));
        FScreen = std::make_unique<qvbench::TScreen>();
        if (!FScreen->Connected()) {
            FError = u"cannot connect to the virtual screen"_s;
            return;
        }
        FError = FillProgramFolder(FRoot.filePath(u"prog"_s), true);
        if (!FError.isEmpty())
            return;
        for (const char* d : {"data", "state", "config", "runtime"})
            QDir().mkpath(Home() + u'/' + QLatin1String(d));
        QFile::setPermissions(Home() + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The first start of an installation (configuration made, indexes
        // built), then a normal one whose settled reader is the reference.
        for (int run = 0; run < 2 && FError.isEmpty(); ++run) {
            TProgramRun program(ProgramFolder(), Home());
            if (!program.Start()) {
                FError = u"the program did not start"_s;
                break;
            }
            // The channel answers from the first turn of the event loop on,
            // before the window has its final size: the reader's place is
            // read once the program is idle.
            QJsonObject state = program.WaitForChapter(kStartLimitMs);
            if (!state.isEmpty() && program.WaitIdle(30000))
                state = program.WaitForChapter(kStartLimitMs);
            else
                state = {};
            if (state.isEmpty()) {
                FError = u"the program showed no chapter:\n"_s + program.OutputTail();
                break;
            }
            if (run == 1) {
                const QRect reader = ReaderRect(state);
                // The top of the reader: its heading and first lines.
                FBand = QRect(reader.x(), reader.y(), std::min(reader.width(), 480), std::min(reader.height(), 160));
                FReader = reader;
                if (!FScreen->Grab(FBand.x(), FBand.y(), FBand.width(), FBand.height(), FReference) ||
                    !qvbench::Measure(FReference).LooksLikeText()) {
                    FError = u"the settled reader does not look like text on a page"_s;
                    break;
                }
            }
            FError = Close(program);
        }
    }

    ~TProcessSetup()
    {
        FScreen.reset();
        qvbench::StopXServer();
    }

    const QString& Error() const { return FError; }
    QString ProgramFolder() const { return FRoot.filePath(u"prog"_s); }
    QString Home() const { return FRoot.filePath(u"home"_s); }
    qvbench::TScreen& Screen() { return *FScreen; }
    QRect Reader() const { return FReader; }

    // Whether the top of the reader shows what the settled reader showed.
    bool ShowsTheChapter()
    {
        std::vector<std::uint32_t> now;
        return FScreen->Grab(FBand.x(), FBand.y(), FBand.width(), FBand.height(), now) &&
               qvbench::Likeness(now, FReference) >= 0.95;
    }

    // Asks the main window to close and waits for the end; empty when the
    // program ended with 0, else what happened.
    QString Close(TProgramRun& program)
    {
        if (!FScreen->CloseWindow(program.MainWindow()))
            return u"the main window could not be asked to close"_s;
        if (!program.Process().waitForFinished(60000))
            return u"the program did not end after its window was closed"_s;
        return program.EndedWell() ? QString() : u"the program ended badly:\n"_s + program.OutputTail();
    }

private:
    QTemporaryDir FRoot;
    QString FError;
    std::unique_ptr<qvbench::TScreen> FScreen;
    QRect FReader, FBand;
    std::vector<std::uint32_t> FReference;
};

std::unique_ptr<TProcessSetup> gProcessSetup;

TProcessSetup& ProcessSetup()
{
    if (!gProcessSetup)
        gProcessSetup = std::make_unique<TProcessSetup>();
    return *gProcessSetup;
}

// How long after the first chapter the start's memory is read.
constexpr int kMemoryAfterChapterMs = 2000;

void BM_StartToFirstChapter(benchmark::State& state)
{
    TProcessSetup& setup = ProcessSetup();
    if (!setup.Error().isEmpty()) {
        state.SkipWithError(setup.Error().toStdString().c_str());
        return;
    }
    std::vector<double> starts, memory;
    for (auto _ : state) {
        TProgramRun program(setup.ProgramFolder(), setup.Home());
        const auto t0 = Clock::now();
        if (!program.Start()) {
            state.SkipWithError("the program did not start");
            break;
        }
        bool shown = false;
        while (!shown && program.Running() && MsSince(t0) < TProcessSetup::kStartLimitMs) {
            shown = setup.ShowsTheChapter();
            if (!shown)
                program.Process().waitForFinished(5);
        }
        const double ms = MsSince(t0);
        state.PauseTiming();
        QString fault;
        if (!shown) {
            fault = u"no chapter was painted:\n"_s + program.OutputTail();
        } else {
            // What the program holds once its start has gone on for a while
            // (the views' read ahead among it).
            program.Process().waitForFinished(kMemoryAfterChapterMs);
            memory.push_back(program.ResidentMB());
            QJsonObject settled = program.WaitForChapter(30000);
            if (!settled.isEmpty() && program.WaitIdle(30000))
                settled = program.WaitForChapter(30000);
            else
                settled = {};
            if (settled.isEmpty())
                fault = u"the program did not settle:\n"_s + program.OutputTail();
            else if (ReaderRect(settled) != setup.Reader())
                fault = u"the reader is not where it was"_s;
            else
                fault = setup.Close(program);
        }
        if (!fault.isEmpty()) {
            state.SkipWithError(fault.toStdString().c_str());
            break;
        }
        starts.push_back(ms);
        state.ResumeTiming();
    }
    state.counters["median_ms"] = Spread(starts).median;
    state.counters["rss_mb_2s_after_chapter"] = Spread(memory).median;
    state.SetLabel(u"runs: %1"_s.arg(starts.size()).toStdString());
}
BENCHMARK(BM_StartToFirstChapter)->Unit(benchmark::kMillisecond);

void BM_Close(benchmark::State& state)
{
    TProcessSetup& setup = ProcessSetup();
    if (!setup.Error().isEmpty()) {
        state.SkipWithError(setup.Error().toStdString().c_str());
        return;
    }
    std::vector<double> closes;
    for (auto _ : state) {
        state.PauseTiming();
        TProgramRun program(setup.ProgramFolder(), setup.Home());
        unsigned long window = 0;
        if (program.Start() && !program.WaitForChapter(TProcessSetup::kStartLimitMs).isEmpty() &&
            program.WaitIdle(30000))
            window = program.MainWindow();
        if (!window) {
            state.SkipWithError(("the program did not settle:\n" + program.OutputTail()).toStdString().c_str());
            break;
        }
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const bool asked = setup.Screen().CloseWindow(window);
        const bool ended = asked && program.Process().waitForFinished(60000);
        const double ms = MsSince(t0);
        state.PauseTiming();
        if (!ended || !program.EndedWell()) {
            state.SkipWithError(
                (u"the program did not end well after its window was closed:\n"_s + program.OutputTail()).toStdString().c_str());
            break;
        }
        closes.push_back(ms);
        state.ResumeTiming();
    }
    state.counters["median_ms"] = Spread(closes).median;
    state.SetLabel(u"runs: %1"_s.arg(closes.size()).toStdString());
}
BENCHMARK(BM_Close)->Unit(benchmark::kMillisecond);

// ---- Verse reads ----

void BM_RandomVerseRead(benchmark::State& state)
{
    TInProcessProgram& program = Program();
    if (!program.Error().isEmpty()) {
        state.SkipWithError(program.Error().toStdString().c_str());
        return;
    }
    constexpr int kReads = 2000;
    const QString path = program.ProgramFolder() + u"/Bibles/kjv.ont"_s;
    auto open = [&path] { return std::make_unique<TVolume>(std::make_unique<TBibleModule>(path), false, QStringList()); };
    std::vector<int> order;
    std::mt19937 rng(1611);
    for (int i = 0; i < kReads; ++i)
        order.push_back(1 + int(rng() % VERSE_COUNT));

    qsizetype chars = 0;
    double randomNs = 0;
    int64_t reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto vol = open();  // nothing of it read yet
        state.ResumeTiming();
        const auto t0 = Clock::now();
        for (int vi : order)
            chars += vol->verseTextFromIndex_UTF8(vi).size();
        randomNs += MsSince(t0) * 1e6;
        reads += kReads;
        state.PauseTiming();
        vol.reset();
        state.ResumeTiming();
    }
    // As many verses in order, from Genesis 1:1, for comparison.
    auto vol = open();
    const auto t0 = Clock::now();
    for (int vi = 1; vi <= kReads; ++vi)
        chars += vol->verseTextFromIndex_UTF8(vi).size();
    const double inOrderNs = MsSince(t0) * 1e6 / kReads;
    // The random order again from a volume that has read it once.
    for (int vi : order)
        chars += vol->verseTextFromIndex_UTF8(vi).size();
    const auto t1 = Clock::now();
    for (int vi : order)
        chars += vol->verseTextFromIndex_UTF8(vi).size();
    const double keptNs = MsSince(t1) * 1e6 / kReads;
    benchmark::DoNotOptimize(chars);
    state.counters["ns_per_read"] = reads ? randomNs / double(reads) : 0;
    state.counters["in_order_ns_per_read"] = inOrderNs;
    state.counters["kept_ns_per_read"] = keptNs;
    state.SetItemsProcessed(reads);
    state.SetLabel("kjv.ont, 2000 verses across the books per pass");
}
BENCHMARK(BM_RandomVerseRead)->Unit(benchmark::kMillisecond);

// ---- Highlights ----

std::unique_ptr<qvbench::TTwentyBibles> gTwenty;

void BM_ChapterWithHighlights(benchmark::State& state)
{
    TInProcessProgram& program = Program();
    if (!program.Error().isEmpty()) {
        state.SkipWithError(program.Error().toStdString().c_str());
        return;
    }
    if (!gTwenty) {
        QFile f(program.ProgramFolder() + u"/Bibles/kjv.ont"_s);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read kjv.ont");
            return;
        }
        gTwenty = std::make_unique<qvbench::TTwentyBibles>(program.Root() + u"/twenty"_s, f.readAll());
    }
    gTwenty->StoreHighlights();
    const auto vols = gTwenty->OpenAll();
    TBibleHL* hl = gTwenty->Highlights();
    // Once each way first: the texts' first reads and the volumes' lists of
    // highlighted verses are not what a reader waits for on every chapter.
    qvbench::ReadChapterFromAll(vols, hl);
    qvbench::ReadChapterFromAll(vols, nullptr);

    qsizetype chars = 0;
    for (auto _ : state)
        chars += qvbench::ReadChapterFromAll(vols, hl);
    // The counters: each way for at least 0.2 s, one after the other.
    auto timeReads = [&vols, &chars](TBibleHL* highlights) {
        int64_t n = 0;
        const auto t0 = Clock::now();
        while (n < 10 || MsSince(t0) < 200) {
            chars += qvbench::ReadChapterFromAll(vols, highlights);
            ++n;
        }
        return MsSince(t0) * 1000 / double(n);
    };
    const double withUs = timeReads(hl);
    const double plainUs = timeReads(nullptr);
    benchmark::DoNotOptimize(chars);
    state.counters["highlights_us"] = withUs;
    state.counters["plain_us"] = plainUs;
    state.counters["ratio"] = plainUs > 0 ? withUs / plainUs : 0;
    state.SetLabel("kjv.ont x 20, John 3, two highlights on every third verse");
}
BENCHMARK(BM_ChapterWithHighlights)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quorvel"_s);
    // The library repeats a benchmark until its timed part has taken this
    // thread 0.5 s of processor time, or 2.5 s of real time once it has
    // gone by its last steps of up to tenfold. The process benchmarks spend
    // their time in the program and the Xvfb, not in this thread, so that
    // would be over a hundred program runs per repetition of BM_Close.
    // Every benchmark here takes far longer per iteration than a
    // micro-benchmark: 0.01 s is a single iteration for the chapter moves
    // and the start, about ten runs for BM_Close, and repetitions give the
    // spread. --benchmark_min_time on the command line still wins.
    std::vector<char*> args(argv, argv + argc);
    char minTime[] = "--benchmark_min_time=0.01";
    if (std::none_of(args.begin(), args.end(), [](const char* a) { return QByteArray(a).startsWith("--benchmark_min_time"); }))
        args.insert(args.begin() + 1, minTime);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Before the application goes: the runs and their screen, then the
    // program's windows, volumes and units.
    gProcessSetup.reset();
    gTwenty.reset();
    gProgram.reset();
    return 0;
}
