// How long the window goes without answering while it does what a reader
// asked: the real Bible search view of a main window on the sample KJV (bound
// as the program binds it) and the real clipboard monitor with the program's
// own clipboard content.
//
// One line per case, tab-separated: the case, the longest time in ms that the
// user-interface thread went without returning to its event loop (the
// largest gap between the ticks of a 1 ms timer), the whole time in ms
// until the result was there, and the most processor time in ms that the
// thread used between two ticks (on a loaded machine a gap is also time the
// thread waited for a processor; this part is the work). Cases:
//   star_stats              "*" (Boolean) with Matches and Statistics, until
//                           the results are shown and the statistics pane
//                           has laid out its whole report;
//   regex_all               ".+" as a regular expression with statistics;
//   near_words_99999        "lord @99999 god";
//   clipboard_numbers_100k  100 KB of numbers without references on the
//                           clipboard, examined with ParseClipboardNow until
//                           the monitor says the examination has ended.
//   clipboard_refs_100k     100 KB of "see John 3:16 and Rom 8:28; " on
//                           the clipboard, the same way, until the monitor
//                           has shown its verses and laid them out to the
//                           last;
//   page_margins_500mm      the Bible view's print command with margins of
//                           500 mm each stored (the page setup refuses
//                           them; an older or edited configuration may hold
//                           them), until the preview window shows its pages.
//   topic_60mb              a book view of the main window showing a topic
//                           of the reader's own dictionary, then another one
//                           of 60 MB of RTF (a million paragraphs), until
//                           the reader shows it (or what of it can be shown)
//                           laid out to its last paragraph;
//   topic_100k_links        the same with a topic of 100,000 verse links
//                           (ten to a paragraph);
//   topic_zlib_bomb         the same with a topic stored compressed that
//                           inflates to 1 GiB (about a megabyte stored),
//                           until the reader shows what of it can be shown
//                           or says it cannot be read;
//   copy_verses_25k         25,000 single verses (a search's results) copied
//                           with the saved format, until the clipboard holds
//                           the copy and another program has read its RTF
//                           and its text;
//   paste_verses_to_editor_9k
//                           the verse popup menu's "Copy and paste to
//                           editor" with the first 9,000 of those verses
//                           (1.8 million characters: a paste that makes a
//                           topic longer than an editor holds, 2 million,
//                           is refused) into a topic of the reader's own
//                           dictionary in a book view, until the editor
//                           holds a paragraph for every verse and the
//                           topic is stored;
//   verse_list_cap          3000 verses (the most a list takes) added to
//                           the Bible view's verse list at once, then its
//                           first entry taken away, until the list is drawn
//                           to its end after each.
//   print_preview_2m        a topic of the reader's own dictionary of about
//                           2 million characters (39,000 paragraphs), shown
//                           in a book view and laid out, printed: until the
//                           preview window shows its pages, then the font
//                           size one step larger until it shows them again;
//   export_5mb              400 topics of the same dictionary (about 5 MB
//                           of RTF in all) exported to an ".rtf" file by the
//                           export dialog, until the file is written;
//   export_5mb_nolinks      the same with a link in every paragraph and
//                           "Remove hyperlinks" (with the reset of their
//                           style) chosen;
//   replace_all_7500        "Replace all" in the find dialog over a topic
//                           with 7,532 matches (one in each paragraph of
//                           250 characters, 1.9 million in all),
//                           until the dialog says how many it replaced;
//   spelling_1mb            "Spelling..." over a topic of 1 MB of words an
//                           engine knows, but the last, until the dialog
//                           shows that last word;
//   shift_paste_1m          a line with two references pasted at the end of
//                           a topic of 1.35 million characters (27,000
//                           paragraphs), until the clean-up that follows
//                           Shift+Insert (with the reference detection)
//                           has run.
//
// Every case runs in a process of its own (this program with --case NAME),
// so that a window that never answers again cannot hold up the others:
// after --cap-seconds N (default 600) the case is printed with ">cap" (and
// the longest gap seen up to then, or the time since the case last ticked
// when it stopped ticking) and the next one starts. Case names as arguments
// run only those cases. The window is shown and settled before a case, on
// the offscreen platform unless another one is set; stalls over 100 ms are
// logged to stderr with the time they ended.
#include "qvBenchCatalogue.h"
#include "qvBenchMainWindow.h"
#include "qvBenchVolumes.h"
#include "qvBibleSearchView.h"
#include "qvSearchResultModel.h"
#include "qvSearchResults.h"
#include "qvBibleView.h"
#include "qvBookView.h"
#include "qvCopyVerses.h"
#include "qvRichViewEditEx.h"
#include "qvVerseListView.h"
#include "uDataModPopupVerses.h"
#include "qvFileManager.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvClipboardViewer.h"
#include "qvLang.h"
#include "qvDockManager.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvGlobals.h"
#include "qVIniFiles.h"
#include "qvMainClipboard.h"
#include "qvMainReaderForm.h"
#include "qvStudyToolServices.h"
#include "qvVersification.h"
#include "qvVolumeManager.h"
#include "uFrmPrintPreview.h"
#include "uFrmReaderFind.h"
#include "uFrmTopicExport.h"
#include "qvBookViewServices.h"
#include "qvWidgetServices.h"
#include "uFrmDownloadModules.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QHeaderView>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QSlider>

#include <sqlite3.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

const char* const kCases[] = {"star_stats", "regex_all", "near_words_99999", "clipboard_numbers_100k",
                              "star_stats_3bibles", "regex_all_3bibles", "catalogue_10000"};
// Cases of inputs far larger than usual: a copied text full of references,
// margins past the paper.
const char* const kLargeInputCases[] = {"clipboard_refs_100k", "page_margins_500mm", "topic_60mb", "topic_100k_links",
                                        "topic_zlib_bomb", "copy_verses_25k", "paste_verses_to_editor_9k",
                                        "verse_list_cap", "print_preview_2m", "export_5mb", "export_5mb_nolinks",
                                        "replace_all_7500",
                                        "spelling_1mb", "shift_paste_1m"};

int RunCaseOverThreeBibles(const QString& name);
int RunCatalogueCase(const QString& name);
int RunTopicCase(const QString& name);
int RunVersesCase(const QString& name);
int RunEditCase(const QString& name);

QByteArray SyntheticBible()
{
    QByteArray out = "\xEF\xBB\xBF";
    for (int v = 1; v <= VERSE_COUNT; ++v)
        out += "And the lord said unto god, In the beginning was the word, verse " + QByteArray::number(v) + ".\n";
    out += "short.title=Synthetic\nid=synthetic\nlang=en\n";
    return out;
}

// The window settles first: its first paint (the Bible view's chapter
// laid out and drawn) is not what is measured.
void Settle(QWidget* form)
{
    form->repaint();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The longest gap between ticks of a 1 ms timer while it runs.
class TStallMeter : public QObject {
public:
    TStallMeter()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            const qint64 now = FClock.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs();
            FMaxGapNs = std::max(FMaxGapNs, now - FLast);
            FMaxGapCpuNs = std::max(FMaxGapCpuNs, cpu - FLastCpu);
            // Where the window stood still, for whoever looks into a case,
            // with the time the thread had the processor meanwhile (on a
            // loaded machine the rest is time it waited for its turn).
            if (now - FLast > 100000000)
                std::fprintf(stderr, "stall of %.0f ms ending at %.0f ms (%.0f ms on the processor)\n",
                             (now - FLast) / 1e6, now / 1e6, (cpu - FLastCpu) / 1e6);
            FLast = now;
            FLastCpu = cpu;
            // Once a second the figures so far, for the parent to report
            // when the case runs past its cap.
            if (now - FLastReport >= 1000000000) {
                FLastReport = now;
                std::printf("#tick\t%.1f\t%.1f\n", now / 1e6, FMaxGapNs / 1e6);
                std::fflush(stdout);
            }
        });
    }
    void Start()
    {
        FClock.start();
        std::printf("#tick\t0\t0\n");
        std::fflush(stdout);
        FLast = 0;
        FMaxGapNs = 0;
        FMaxGapCpuNs = 0;
        FLastCpu = ThreadCpuNs();
        FLastReport = 0;
        FTimer.start();
    }
    void Stop()
    {
        FTimer.stop();
        FMaxGapNs = std::max(FMaxGapNs, FClock.nsecsElapsed() - FLast);
        FMaxGapCpuNs = std::max(FMaxGapCpuNs, ThreadCpuNs() - FLastCpu);
    }
    double MaxGapMs() const { return FMaxGapNs / 1e6; }
    // The most processor time the thread used between two ticks.
    double MaxGapCpuMs() const { return FMaxGapCpuNs / 1e6; }
    double ElapsedMs() const { return FClock.nsecsElapsed() / 1e6; }

private:
    QTimer FTimer;
    static qint64 ThreadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    QElapsedTimer FClock;
    qint64 FLast = 0, FMaxGapNs = 0, FLastReport = 0, FLastCpu = 0, FMaxGapCpuNs = 0;
};

// Whether the pane has laid out its document to the last block (the layout
// of a large document goes on in steps after it is shown).
bool PaneLaidOut(QTextEdit* pane)
{
    const QTextBlock last = pane->document()->lastBlock();
    return !last.isValid() || (last.layout() && last.layout()->lineCount() > 0);
}

void SetCheck(TfmBibleSearch* sv, const char* name, bool on)
{
    if (auto* b = qobject_cast<QAbstractButton*>(sv->Option(QString::fromLatin1(name)))) {
        if (b->isChecked() != on)
            b->click();
    } else {
        std::fprintf(stderr, "no option %s\n", name);
    }
}

// The clipboard monitor examines text copied by another program; finish
// runs when it says the examination has ended (it shows what it found
// before it says so).
bool StartClipboardCase(const QString& text, TStallMeter& meter, const std::function<void()>& finish)
{
    TfrmClipboardViewer* viewer = frmClipboardViewer.data();
    if (!viewer) {
        std::fprintf(stderr, "no clipboard monitor\n");
        return false;
    }
    viewer->unhook();
    QGuiApplication::clipboard()->setText(text);
    viewer->hook();
    QCoreApplication::processEvents();
    QObject::connect(viewer, &TfrmClipboardViewer::ExaminationFinished, &meter, finish);
    meter.Start();
    QTimer::singleShot(0, viewer, [viewer] { viewer->ParseClipboardNow(); });
    return true;
}

// References and nothing else, 100 KB of them (some 7,300).
void StartClipboardRefs(TStallMeter& meter, const std::function<void()>& finish)
{
    // The language with its book names, which the references are read by,
    // as the program sets it up at start.
    qvLocalizationInitialize();
    QString text;
    while (text.size() < 100 * 1024)
        text += QStringLiteral("see John 3:16 and Rom 8:28; ");
    text.truncate(100 * 1024);
    // Shown, the popup goes on laying its document out: the case ends when
    // the last reference is laid out.
    auto* poll = new QTimer(&meter);
    poll->setInterval(5);
    QTextEdit* reader = frmClipboardViewer ? frmClipboardViewer->findChild<QTextEdit*>(QStringLiteral("reader")) : nullptr;
    QObject::connect(poll, &QTimer::timeout, &meter, [poll, reader, finish] {
        if (!reader || PaneLaidOut(reader)) {
            poll->stop();
            finish();
        }
    });
    StartClipboardCase(text, meter, [poll, &meter, viewer = frmClipboardViewer.data()] {
        std::fprintf(stderr, "%d references shown at %.0f ms\n", viewer ? viewer->totRef + 1 : -1, meter.ElapsedMs());
        poll->start();
    });
}

// The Bible view prints through the program's preview window, as the
// program binds it, with margins of 500 mm each in section "print"; done
// when the window shows its first page (it is then closed).
bool StartPageMargins(TMainReaderForm* form, TStallMeter& meter, const std::function<void()>& finish)
{
    TfmBibleView* bv = form->BibleViews().isEmpty() ? nullptr : form->BibleViews().first();
    TMemIniFile* ini = form->Ini();
    if (!bv || !ini) {
        std::fprintf(stderr, "no Bible view\n");
        return false;
    }
    for (const char* key : {"margin.top", "margin.bottom", "margin.left", "margin.right"})
        ini->WriteFloat(QStringLiteral("print"), QString::fromLatin1(key), 500);
    TStudyToolServices study;
    study.PrintPreview = [form, ini]() -> TPrintPreview* { return frmPrintPreviewWindow(form, ini); };
    BindStudyToolServices(std::move(study));
    auto* poll = new QTimer(&meter);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, &meter, [poll, finish] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* pages = w->objectName() == QLatin1String("frmPrintPreviewWindow") && w->isVisible()
                              ? w->findChild<QComboBox*>(QStringLiteral("cmbPages"))
                              : nullptr;
            if (pages && pages->count() > 0) {
                poll->stop();
                std::fprintf(stderr, "%d pages\n", int(pages->count()));
                finish();
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->reject();  // the case ends outside the modal window
                return;
            }
        }
    });
    meter.Start();
    poll->start();
    QTimer::singleShot(0, bv, [bv] { bv->actBiblePrintTextExecute(); });
    return true;
}

int RunCase(const QString& name)
{
    if (name.endsWith(QLatin1String("_3bibles")))
        return RunCaseOverThreeBibles(name);
    if (name.startsWith(QLatin1String("catalogue_")))
        return RunCatalogueCase(name);
    if (name.startsWith(QLatin1String("topic_")))
        return RunTopicCase(name);
    if (name == QLatin1String("print_preview_2m") || name.startsWith(QLatin1String("export_5mb")) ||
        name == QLatin1String("replace_all_7500") || name == QLatin1String("spelling_1mb") ||
        name == QLatin1String("shift_paste_1m"))
        return RunEditCase(name);
    if (name.startsWith(QLatin1String("copy_")) || name.startsWith(QLatin1String("paste_")) ||
        name.startsWith(QLatin1String("verse_list")))
        return RunVersesCase(name);
    qvbench::TBibleCopies set(1, SyntheticBible);
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(set.label));
    iniFile = std::make_unique<TqVMemIniFileEx>(set.ProgramFolder() + QStringLiteral("/config.ini"));
    g_volMgr = std::make_unique<TVolumeManager>();
    auto* form = qvbench::NewMainWindow();
    if (form->BibleViews().isEmpty())
        form->CreateBibleView(QString(), true);
    CreateClipboardMonitor(form, form->Ini(), [](TVolume*, const TBCVRs&) {});
    QCoreApplication::processEvents();

    const auto settle = [form] { Settle(form); };
    settle();

    TStallMeter meter;
    bool done = false;
    std::function<void()> finish = [&] {
        meter.Stop();
        done = true;
    };

    if (name == QLatin1String("clipboard_refs_100k")) {
        if (!frmClipboardViewer) {
            std::fprintf(stderr, "no clipboard monitor\n");
            return 2;
        }
        StartClipboardRefs(meter, [&] {
            if (!done)
                finish();
        });
    } else if (name == QLatin1String("page_margins_500mm")) {
        if (!StartPageMargins(form, meter, [&] {
                if (!done)
                    finish();
            }))
            return 2;
    } else if (name == QLatin1String("clipboard_numbers_100k")) {
        TfrmClipboardViewer* viewer = frmClipboardViewer.data();
        if (!viewer) {
            std::fprintf(stderr, "no clipboard monitor\n");
            return 2;
        }
        QString text;
        for (int i = 0; text.size() < 100 * 1024; ++i)
            text += QString::number(i * 7919 % 100000) + (i % 12 == 11 ? QStringLiteral("\n") : QStringLiteral(" "));
        viewer->unhook();
        QGuiApplication::clipboard()->setText(text);
        viewer->hook();
        QCoreApplication::processEvents();
        QObject::connect(viewer, &TfrmClipboardViewer::ExaminationFinished, &meter, [&] {
            if (!done)
                finish();
        });
        meter.Start();
        QTimer::singleShot(0, viewer, [viewer] { viewer->ParseClipboardNow(); });
    } else {
        TfmBibleSearch* sv = form->actNewSearchViewExecute();
        if (!sv) {
            std::fprintf(stderr, "no search view\n");
            return 2;
        }
        const bool stats = name != QLatin1String("near_words_99999");
        SetCheck(sv, "chkMatches", stats);
        SetCheck(sv, "chkStats", stats);
        SetCheck(sv, name == QLatin1String("regex_all") ? "optRegEx" : "optBoolean", true);
        const QString query = name == QLatin1String("star_stats")  ? QStringLiteral("*")
                              : name == QLatin1String("regex_all") ? QStringLiteral(".+")
                                                                   : QStringLiteral("lord @99999 god");
        sv->SetQuery(query);
        settle();
        // After the results: the statistics page, until its report is laid
        // out to the end.
        auto* poll = new QTimer(&meter);
        poll->setInterval(5);
        // Found by name, not by the view's inline accessors, so that this
        // program also runs against the libraries of an earlier build.
        auto* pane = sv->findChild<QTextBrowser*>(QStringLiteral("rveStats"));
        auto* tabs = sv->findChild<QTabBar*>();
        if (!pane || !tabs) {
            std::fprintf(stderr, "no statistics pane\n");
            return 2;
        }
        QObject::connect(poll, &QTimer::timeout, &meter, [&, pane, poll] {
            if (!done && PaneLaidOut(pane)) {
                poll->stop();
                finish();
            }
        });
        QObject::connect(sv, &TfmBibleSearch::SearchFinished, &meter, [&, tabs, stats, poll] {
            if (!stats) {
                finish();
                return;
            }
            std::fprintf(stderr, "results shown at %.0f ms\n", meter.ElapsedMs());
            tabs->setCurrentIndex(3);
            poll->start();
        });
        meter.Start();
        QTimer::singleShot(0, sv, [sv] { sv->cmdDetailedSearchClick(); });
    }
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%s\t%.1f\t%.1f\t%.1f\n", qPrintable(name), meter.MaxGapMs(), meter.ElapsedMs(), meter.MaxGapCpuMs());
    std::fflush(stdout);
    // The process ends here: tearing down a window with a large report is
    // not what is measured.
    std::_Exit(0);
}

// "*" or ".+" with statistics over three Bibles (scope "All Bibles"), run
// twice: what is measured is the second run, from Enter until the report is
// laid out, so that the report of the first is replaced on the way (the
// freeing of the previous report is part of what the reader waits for).
int RunCaseOverThreeBibles(const QString& name)
{
    qvbench::TBibleCopies set(3, SyntheticBible);
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(set.label));
    iniFile = std::make_unique<TqVMemIniFileEx>(set.ProgramFolder() + QStringLiteral("/config.ini"));
    g_volMgr = std::make_unique<TVolumeManager>();
    auto* form = qvbench::NewMainWindow();
    if (form->BibleViews().isEmpty())
        form->CreateBibleView(QString(), true);
    QCoreApplication::processEvents();
    const auto settle = [form] { Settle(form); };
    settle();
    TfmBibleSearch* sv = form->actNewSearchViewExecute();
    auto* pane = sv ? sv->findChild<QTextBrowser*>(QStringLiteral("rveStats")) : nullptr;
    auto* tabs = sv ? sv->findChild<QTabBar*>() : nullptr;
    if (!sv || !pane || !tabs) {
        std::fprintf(stderr, "no search view\n");
        return 2;
    }
    const bool regex = name.startsWith(QLatin1String("regex_all"));
    SetCheck(sv, "chkMatches", true);
    SetCheck(sv, "chkStats", true);
    SetCheck(sv, regex ? "optRegEx" : "optBoolean", true);
    sv->SetSearchWhichVolume(swvAll);
    sv->SetQuery(regex ? QStringLiteral(".+") : QStringLiteral("*"));
    settle();

    TStallMeter meter;
    bool measuring = false, done = false;
    // One run: Enter, the results, the statistics page until its report is
    // laid out to the end.
    const auto runOnce = [&] {
        bool ended = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (PaneLaidOut(pane)) {
                poll.stop();
                ended = true;
            }
        });
        const QMetaObject::Connection c = QObject::connect(sv, &TfmBibleSearch::SearchFinished, [&] {
            std::fprintf(stderr, "results shown at %.0f ms:", meter.ElapsedMs());
            for (int i = 0; i < sv->Model()->ResultCount(); ++i)
                std::fprintf(stderr, " %d", int(sv->Model()->Result(i)->Size()));
            std::fprintf(stderr, "\n");
            tabs->setCurrentIndex(3);
            poll.start();
        });
        QTimer::singleShot(0, sv, [sv] { sv->cmdDetailedSearchClick(); });
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(c);
    };
    runOnce();
    tabs->setCurrentIndex(0);
    settle();
    measuring = true;
    meter.Start();
    runOnce();
    meter.Stop();
    done = measuring;
    std::printf("%s\t%.1f\t%.1f\t%.1f\n", qPrintable(name), meter.MaxGapMs(), meter.ElapsedMs(), meter.MaxGapCpuMs());
    std::fflush(stdout);
    std::_Exit(done ? 0 : 1);
}

// The catalogue window, shown, taking a catalogue of 10,000 titles, then
// grouped by language, then sorted by a header click, then taking the
// catalogue again: each step once the window has drawn the one before.
int RunCatalogueCase(const QString& name)
{
    const QString text = MakeCatalogue(10000);
    const TDLModuleInfos modules = ParseDLModuleInfoXML(text, true);
    const TDLPackages packages = ParsePackages(text);
    TfrmDownloadModulesWindow window;
    window.Initialize(TRepoModulesList());
    window.resize(1100, 700);
    window.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto* tree = window.findChild<QTreeView*>(QStringLiteral("vt"));
    if (!tree) {
        std::fprintf(stderr, "no tree\n");
        return 2;
    }
    TStallMeter meter;
    bool done = false;
    const std::function<void()> steps[] = {
        [&] { window.SetTDLModuleInfos(modules, packages); },
        [&] {
            window.SetGroupByCol(TGridModel::COL_LANG);
            window.DisplayModules();
        },
        [&] { Q_EMIT tree->header()->sectionClicked(TGridModel::COL_TITLE + 1); },
        [&] { Q_EMIT tree->header()->sectionClicked(TGridModel::COL_SIZE + 1); },
        [&] {
            window.SetGroupByCol(-1);
            window.DisplayModules();
        },
        [&] { window.SetTDLModuleInfos(modules, packages); },
    };
    size_t next = 0;
    std::function<void()> step = [&] {
        if (next == std::size(steps)) {
            meter.Stop();
            done = true;
            return;
        }
        steps[next++]();
        window.repaint();
        std::fprintf(stderr, "step %d at %.0f ms: %d rows on top\n", int(next), meter.ElapsedMs(),
                     tree->model()->rowCount());
        QTimer::singleShot(20, &window, step);
    };
    meter.Start();
    QTimer::singleShot(0, &window, step);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%s\t%.1f\t%.1f\t%.1f\n", qPrintable(name), meter.MaxGapMs(), meter.ElapsedMs(), meter.MaxGapCpuMs());
    std::fflush(stdout);
    std::_Exit(0);
}


// The RTF of the big topic of a topic case: 60 MB of a million paragraphs
// of ten words, or 100,000 verse links, ten to a paragraph.
QByteArray BigTopicRtf(const QString& name)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs20 ";
    if (name == QLatin1String("replace_all_7500")) {
        for (int i = 0; i < 7532; ++i)
            rtf += "Line " + QByteArray::number(i) + ": the grace of the lord be with you all the days, " +
                   QByteArray("word ").repeated(40) + "\\par ";
    } else if (name == QLatin1String("spelling_1mb")) {
        const QByteArray para = "word word word word word word word word word word\\par ";
        while (rtf.size() < 1024 * 1024)
            rtf += para;
        rtf += "the last word is zzq\\par ";
    } else if (name == QLatin1String("shift_paste_1m")) {
        const QByteArray para = "A line of the big note, and no verse named in it.\\par ";
        for (int i = 0; i < 27000; ++i)
            rtf += para;
    } else if (name == QLatin1String("print_preview_2m")) {
        const QByteArray para = "word word word word word word word word word word\\par ";
        for (int i = 0; i < 39000; ++i)
            rtf += para;
    } else if (name == QLatin1String("export_5mb")) {
        // One of the 400 topics.
        const QByteArray para = "word word word word word word word word word word\\par ";
        for (int i = 0; i < 230; ++i)
            rtf += para;
    } else if (name == QLatin1String("export_5mb_nolinks")) {
        // The same, a link in every paragraph.
        const QByteArray para = "word word word word word {\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=43.3.16\"}"
                                "{\\fldrslt word}} word word word\\par ";
        for (int i = 0; i < 230; ++i)
            rtf += para;
    } else if (name == QLatin1String("topic_60mb")) {
        const QByteArray para = "word word word word word word word word word word\\par ";
        rtf.reserve(qsizetype(para.size()) * 1070000 + 64);
        for (int i = 0; i < 1070000; ++i)
            rtf += para;
    } else {
        for (int i = 0; i < 100000; ++i) {
            const int book = 1 + i % 66, chapter = 1 + (i / 66) % 3, verse = 1 + i % 9;
            const QByteArray ref = QByteArray::number(book) + '.' + QByteArray::number(chapter) + '.' +
                                   QByteArray::number(verse);
            rtf += "{\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=" + ref + "\"}{\\fldrslt Verse " + ref + "}}";
            rtf += i % 10 == 9 ? "\\par " : "; ";
        }
    }
    rtf += "}";
    return rtf;
}

// A compressed blob (the stored layout: a zlib stream, then the magic)
// that inflates to 1 GiB of one RTF paragraph repeated.
QByteArray ZlibBombBlob()
{
    QByteArray chunk;
    while (chunk.size() < (1 << 20))
        chunk += "word word word word word word word word word word\\par ";
    chunk.truncate(1 << 20);
    chunk.replace(0, 7, "{\\rtf1 ");
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    QByteArray out;
    char buf[1 << 16];
    for (int i = 0; i < 1024; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_in = uInt(chunk.size());
        const int flush = i == 1023 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, qsizetype(sizeof buf - z.avail_out));
        } while (z.avail_out == 0);
        if (i == 0)
            chunk.replace(0, 7, "word wo");
    }
    deflateEnd(&z);
    out.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), qsizetype(COMPRESS_MAGIC.size()));
    return out;
}

// The reader's own dictionary with a small topic ("First") and the big one
// ("Second") in the program folder's Books, and the module manager over it.
TModule* MakeBigTopicModule(const QString& programFolder, const QString& name)
{
    QDir().mkpath(programFolder + QStringLiteral("/Books"));
    const QString path = programFolder + QStringLiteral("/Books/mine.dct.qvm");
    CreateModuleFile(path, TModuleKind::Dictionary, {QStringLiteral("My notes"), {}, {}, {}, QStringLiteral("rtf")});
    sqlite3* db = sql_open(path);
    WriteConfigValue(db, QStringLiteral("id"), QStringLiteral("mine"));
    WriteConfigValue(db, QStringLiteral("abbrev"), QStringLiteral("Mine"));
    WriteConfigValue(db, QStringLiteral("user"), QStringLiteral("1"));
    sql_exec(db, QStringLiteral("insert into topics(id, pid, subject, rel_order) values(1, 0, 'First', 1), "
                                "(2, 0, 'Second', 2)"));
    sql_exec_params(db, QStringLiteral("insert into content(topic_id, data) values(1, ?)"),
                    {QByteArray("{\\rtf1 The first note.\\par}")});
    const QByteArray big = name == QLatin1String("topic_zlib_bomb") ? ZlibBombBlob() : BigTopicRtf(name);
    std::fprintf(stderr, "big topic: %.1f MB of RTF\n", big.size() / 1e6);
    sql_exec_params(db, QStringLiteral("insert into content(topic_id, data) values(2, ?)"), {big});
    if (name.startsWith(QLatin1String("export_5mb")))
        for (int id = 3; id <= 401; ++id) {
            sql_exec_params(db, QStringLiteral("insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"),
                            {id, QStringLiteral("Topic %1").arg(id), id});
            sql_exec_params(db, QStringLiteral("insert into content(topic_id, data) values(?, ?)"), {id, big});
        }
    sqlite3_close(db);
    qvFileManagerFinalize();
    TFileManager::AddPathToKnownFilePaths(programFolder);
    gModules = std::make_unique<TModuleManager>();
    gModules->dupModuleIDs();
    return gModules->GetModule(QStringLiteral("mine"));
}

// The main window over the case's program folder, with a book view beside
// its Bible view and the reader's own dictionary holding the case's big
// topic; null (said why) when any of it is missing.
TFmBookView* OpenBigTopicWindow(const qvbench::TBibleCopies& set, const QString& name, TModule*& md,
                                TMainReaderForm*& form)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(set.label));
    iniFile = std::make_unique<TqVMemIniFileEx>(set.ProgramFolder() + QStringLiteral("/config.ini"));
    g_volMgr = std::make_unique<TVolumeManager>();
    md = MakeBigTopicModule(set.ProgramFolder(), name);
    if (!md) {
        std::fprintf(stderr, "no module\n");
        return nullptr;
    }
    form = qvbench::NewMainWindow();
    if (form->BibleViews().isEmpty())
        form->CreateBibleView(QString(), true);
    TFmBookView* view = form->actNewBookViewExecute();
    if (!view)
        std::fprintf(stderr, "no book view\n");
    return view;
}

// A book view of the main window shows the small topic, then the big one
// is chosen: the case ends when the reader shows it (at least its first
// line) and has laid it out to its last paragraph.
int RunTopicCase(const QString& name)
{
    qvbench::TBibleCopies set(1, SyntheticBible);
    TModule* md = nullptr;
    TMainReaderForm* form = nullptr;
    TFmBookView* view = OpenBigTopicWindow(set, name, md, form);
    if (!view)
        return 2;
    view->DisplayTopic(1, md, true, false, false, true);
    const auto settle = [form] { Settle(form); };
    settle();
    auto* reader = view->findChild<QTextEdit*>(QStringLiteral("reader"));
    if (!reader) {
        std::fprintf(stderr, "no reader\n");
        return 2;
    }
    TStallMeter meter;
    bool done = false;
    const bool bomb = name == QLatin1String("topic_zlib_bomb");
    const QString damaged = _rcw(QStringLiteral("rc_bookview_damaged_topic")).left(24);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The big topic's text (words or verse links) in the reader, laid
        // out to its end.
        QTextDocument* doc = reader->document();
        if (bomb && doc->characterCount() < 4000 && doc->toPlainText().contains(damaged)) {
            // Refused at the limit: the reader's note says so.
            poll.stop();
            meter.Stop();
            std::fprintf(stderr, "refused at %.0f ms\n", meter.ElapsedMs());
            done = true;
            return;
        }
        const QString first = doc->firstBlock().text() + doc->firstBlock().next().text();
        if (view->CurTopicID() != 2 || doc->characterCount() < 10000 ||
            !(first.contains(QLatin1String("word")) || first.contains(QLatin1String("Verse"))))
            return;
        const QTextBlock last = doc->lastBlock();
        if (last.layout() && last.layout()->lineCount() > 0) {
            poll.stop();
            meter.Stop();
            std::fprintf(stderr, "%d characters, %d paragraphs shown at %.0f ms\n", int(doc->characterCount()),
                         doc->blockCount(), meter.ElapsedMs());
            done = true;
        }
    });
    meter.Start();
    poll.start();
    QTimer::singleShot(0, view, [view, md] { view->DisplayTopic(2, md, false, false, false, true); });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%s\t%.1f\t%.1f\n", qPrintable(name), meter.MaxGapMs(), meter.ElapsedMs());
    std::fflush(stdout);
    std::_Exit(0);
}

// Many verses at once: copied, pasted into an editor, or added to a verse
// list (see the head).
int RunVersesCase(const QString& name)
{
    qvbench::TBibleCopies set(1, SyntheticBible);
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(set.label));
    iniFile = std::make_unique<TqVMemIniFileEx>(set.ProgramFolder() + QStringLiteral("/config.ini"));
    g_volMgr = std::make_unique<TVolumeManager>();
    const bool paste = name.startsWith(QLatin1String("paste_"));
    TModule* md = paste ? MakeBigTopicModule(set.ProgramFolder(), name) : nullptr;
    auto* form = qvbench::NewMainWindow();
    if (form->BibleViews().isEmpty())
        form->CreateBibleView(QString(), true);
    TfmBibleView* bv = form->BibleViews().first();
    TVolume* vol = bv->ActiveVolume();
    if (!vol) {
        std::fprintf(stderr, "no Bible\n");
        return 2;
    }
    TFmBookView* view = nullptr;
    if (paste) {
        view = form->actNewBookViewExecute();
        if (!view || !md) {
            std::fprintf(stderr, "no book view\n");
            return 2;
        }
        view->DisplayTopic(1, md, true, false, false, true);
        TPopupVersesHost host;
        host.PasteToEditor = [](QWidget* w) {
            if (auto* v = qobject_cast<TFmBookView*>(w); v && v->reader && !v->reader->isReadOnly()) {
                v->reader->setFocus();
                v->reader->paste();
            }
        };
        BindPopupVersesHost(std::move(host));
        dataModPopupVerses = new TdataModPopupVerses();
    }
    const auto settle = [form] { Settle(form); };
    settle();

    TStallMeter meter;
    bool done = false;
    QTimer poll;
    poll.setInterval(5);
    const int verses = name == QLatin1String("verse_list_cap")              ? MAX_VERSE_LIST_ENTRIES
                       : name == QLatin1String("paste_verses_to_editor_9k") ? 9000
                                                                            : 25000;
    TBCVRs list;
    for (int vi = 1; vi <= verses; ++vi)
        list.append(_BCVR(_BCV(vi)));
    int phase = 0;
    if (name == QLatin1String("copy_verses_25k")) {
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* data = CurrentVersesMimeData();
            if (!data || LongCopyRunning())
                return;
            // Another program reads both formats.
            const QByteArray rtf = data->data(QStringLiteral("text/rtf"));
            const QString text = data->text();
            poll.stop();
            meter.Stop();
            std::fprintf(stderr, "%.1f MB of RTF, %d characters of text in %d lines\n", rtf.size() / 1e6,
                         int(text.size()), int(text.count(QLatin1Char('\n'))));
            done = true;
        });
        QTimer::singleShot(0, form, [&] { VerseCopy::CopyVersesToClipboardDefaults({vol}, list); });
    } else if (paste) {
        QTextEdit* reader = view->reader;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Every verse a paragraph in the editor, and stored (the row
            // written, too, when its content was made on another thread).
            QTextDocument* doc = reader->document();
            if (doc->isModified() || doc->blockCount() < verses || view->BackgroundStorePending())
                return;
            poll.stop();
            meter.Stop();
            std::fprintf(stderr, "%d paragraphs in the editor, stored\n", doc->blockCount());
            done = true;
        });
        QTimer::singleShot(0, form, [&] {
            dataModPopupVerses->PreparePopup(list, nullptr, {vol});
            dataModPopupVerses->OnSendToEditorItemClick(view, true);
        });
    } else {
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfmVerseList* vl = bv->VerseList();
            if (!vl || vl->Drawing())
                return;
            if (phase == 0 && vl->Entries().size() == verses) {
                std::fprintf(stderr, "%d entries drawn at %.0f ms\n", verses, meter.ElapsedMs());
                phase = 1;
                vl->SelectVerse(0, false);
                vl->ExecuteCommand(10);  // the entry menu's "Delete"
            } else if (phase == 1 && vl->Entries().size() == verses - 1) {
                poll.stop();
                meter.Stop();
                std::fprintf(stderr, "first entry taken away, %d drawn at %.0f ms\n", verses - 1, meter.ElapsedMs());
                done = true;
            }
        });
        QList<quint32> entries;
        for (int vi = 1; vi <= verses; ++vi)
            entries.append(quint32(vi));
        QTimer::singleShot(0, form, [&, entries] { bv->AddVersesToList(entries, {vol}); });
    }
    meter.Start();
    poll.start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%s\t%.1f\t%.1f\t%.1f\n", qPrintable(name), meter.MaxGapMs(), meter.ElapsedMs(), meter.MaxGapCpuMs());
    std::fflush(stdout);
    std::_Exit(0);
}

// An engine that knows every word but "zzq".
class TBenchSpelling final : public IBookSpelling {
public:
    bool IsMisspelt(const QString& word) override { return word == QLatin1String("zzq"); }
    QStringList Suggest(const QString&) override { return {QStringLiteral("zeq")}; }
    void AddToUserDictionary(const QString&) override {}
    void IgnoreAll(const QString&) override {}
};

// The visible top-level window of that name, or null.
QWidget* ShownWindow(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// A book view of the main window shows the case's topic of the reader's own
// dictionary (laid out to its end before anything is measured); then the
// case's command runs (see the head).
int RunEditCase(const QString& name)
{
    qvbench::TBibleCopies set(1, SyntheticBible);
    TModule* md = nullptr;
    TMainReaderForm* form = nullptr;
    TFmBookView* view = OpenBigTopicWindow(set, name, md, form);
    if (!view)
        return 2;
    if (name == QLatin1String("spelling_1mb")) {
        TBookViewServices services = *BookViewServices();
        services.Spelling = std::make_shared<TBenchSpelling>();
        BindBookViewServices(std::move(services));
    }
    const bool export5 = name.startsWith(QLatin1String("export_5mb"));
    view->DisplayTopic(export5 ? 1 : 2, md, true, false, false, true);
    QTextEdit* reader = view->reader;
    {
        // The topic in the reader, laid out to its end.
        QElapsedTimer t;
        t.start();
        while (!export5 && t.elapsed() < 300000 &&
               !(view->CurTopicID() == 2 && reader->document()->characterCount() > 10000 && PaneLaidOut(reader)))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Settle(form);
    std::fprintf(stderr, "topic of %d characters shown\n", int(reader->document()->characterCount()));

    TStallMeter meter;
    bool done = false;
    QTimer poll;
    poll.setInterval(5);
    const auto finish = [&](const QString& what) {
        if (done)
            return;
        poll.stop();
        meter.Stop();
        std::fprintf(stderr, "%s at %.0f ms\n", qPrintable(what), meter.ElapsedMs());
        done = true;
    };
    QTemporaryDir out;
    int phase = 0, pagesBefore = 0;
    if (name == QLatin1String("replace_all_7500")) {
        view->actReplaceExecute();
        TfrmReaderFind* dlg = view->ReaderFindDialog();
        if (!dlg) {
            std::fprintf(stderr, "no find dialog\n");
            return 2;
        }
        dlg->edtFind->setText(QStringLiteral("grace"));
        dlg->edtReplace->setText(QStringLiteral("mercy"));
        QObject::connect(&poll, &QTimer::timeout, [&, dlg] {
            const QString status = dlg->lblStatus->text();
            if (status.endsWith(QLatin1String("replaced")) && !dlg->findChild<QProgressDialog*>())
                finish(status);
        });
        QTimer::singleShot(0, dlg, [dlg] { dlg->cmdReplaceAllClick(); });
    } else if (name == QLatin1String("spelling_1mb")) {
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QDialog*>(ShownWindow("frmSpelling"));
            auto* sentence = dlg ? dlg->findChild<QLabel*>(QStringLiteral("lblSentence")) : nullptr;
            if (sentence && sentence->text().contains(QLatin1String("zzq"))) {
                finish(QStringLiteral("the last word shown"));
                dlg->reject();
            }
        });
        QTimer::singleShot(0, view, [view] { view->cmdSpellingClick(); });
    } else if (name == QLatin1String("shift_paste_1m")) {
        QTextCursor end = reader->textCursor();
        end.movePosition(QTextCursor::End);
        reader->setTextCursor(end);
        // The clean-up runs at once here, the detection with it: the case
        // ends with it, whether the bench's book names make links of the
        // references or not.
        QTimer::singleShot(0, view, [&, view] {
            QMimeData line;
            line.setText(QStringLiteral("Pasted: see John 3:16 and Rom 8:28."));
            view->readerPaste(&line, false);
            view->WMAfterPaste(Qt::ShiftModifier);  // as Shift+Insert's clean-up
            QTimer::singleShot(0, view, [&] { finish(QStringLiteral("pasted and cleaned")); });
        });
    } else if (name == QLatin1String("print_preview_2m")) {
        TMemIniFile* ini = form->Ini();
        TStudyToolServices study;
        study.PrintPreview = [form, ini]() -> TPrintPreview* { return frmPrintPreviewWindow(form, ini); };
        BindStudyToolServices(std::move(study));
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = ShownWindow("frmPrintPreviewWindow");
            auto* pages = w ? w->findChild<QComboBox*>(QStringLiteral("cmbPages")) : nullptr;
            auto* slider = w ? w->findChild<QSlider*>(QStringLiteral("trackBar")) : nullptr;
            if (!pages || pages->count() == 0 || !slider)
                return;
            if (phase == 0) {
                pagesBefore = int(pages->count());
                std::fprintf(stderr, "%d pages at %.0f ms\n", pagesBefore, meter.ElapsedMs());
                phase = 1;
                slider->setValue(slider->value() + 1);
            } else if (int(pages->count()) != pagesBefore) {
                std::fprintf(stderr, "%d pages one size larger\n", int(pages->count()));
                finish(QStringLiteral("pages shown again"));
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->reject();
            }
        });
        QTimer::singleShot(0, view, [view] { view->cmdPrintClick(); });
    } else {
        auto* dlg = new TFrmExportTopics(form);
        dlg->Init({md}, {QList<int>()}, true);
        dlg->optAll->setChecked(true);
        dlg->chkHeadings->setChecked(true);
        if (name == QLatin1String("export_5mb_nolinks")) {
            dlg->chkRemoveHyperlinks->setChecked(true);
            dlg->chkResetHyperlinkStyle->setChecked(true);
        }
        const QString file = out.filePath(QStringLiteral("export.rtf"));
        QTimer::singleShot(0, dlg, [&, dlg, file] {
            const bool ok = dlg->Export(file);
            finish(QStringLiteral("%1 topics, %2 written: %3 bytes")
                       .arg(dlg->ConvertedCount())
                       .arg(ok ? QStringLiteral("file") : QStringLiteral("nothing"))
                       .arg(QFileInfo(file).size()));
        });
    }
    meter.Start();
    poll.start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%s\t%.1f\t%.1f\t%.1f\n", qPrintable(name), meter.MaxGapMs(), meter.ElapsedMs(), meter.MaxGapCpuMs());
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList only;
    QString child;
    int cap = 600;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--cap-seconds" && i + 1 < argc)
            cap = QByteArray(argv[++i]).toInt();
        else if (a == "--case" && i + 1 < argc)
            child = QString::fromLatin1(argv[++i]);
        else
            only.append(QString::fromLatin1(a));
    }
    if (!child.isEmpty()) {
        // A runtime folder of the case's own: the marker of another
        // program's visible clipboard monitor (another run, a test) would
        // keep this one from showing anything.
        QTemporaryDir runtime;
        if (runtime.isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        QApplication app(argc, argv);
        BindWidgetServices();
        return RunCase(child);
    }
    QCoreApplication app(argc, argv);
    QStringList cases;
    for (const char* c : kCases)
        cases << QString::fromLatin1(c);
    for (const char* c : kLargeInputCases)
        cases << QString::fromLatin1(c);
    for (const QString& name : cases) {
        if (!only.isEmpty() && !only.contains(name))
            continue;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), name});
        // The child's ticks tell how far it got: past the cap the case shows
        // the longest gap seen so far, or, when the ticks stopped, at least
        // the time since the last one.
        QByteArray line;
        double lastTickAt = 0, gapSoFar = 0;  // parent's clock at the last tick
        bool ticking = false;
        QElapsedTimer clock;
        clock.start();
        bool finished = false;
        while (!(finished = p.waitForFinished(200)) && clock.elapsed() < qint64(cap) * 1000) {
            while (p.canReadLine()) {
                const QByteArray l = p.readLine().trimmed();
                if (l.startsWith("#tick")) {
                    const QList<QByteArray> f = l.split('\t');
                    lastTickAt = double(clock.elapsed());
                    ticking = true;
                    gapSoFar = f.value(2).toDouble();
                } else if (!l.isEmpty()) {
                    line = l;
                }
            }
        }
        for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
            if (!l.trimmed().isEmpty() && !l.startsWith("#tick"))
                line = l.trimmed();
        if (!finished) {
            p.kill();
            p.waitForFinished();
            const double sinceTick = ticking ? clock.elapsed() - lastTickAt : 0;
            line = name.toUtf8() + "\t>cap (at least " + QByteArray::number(std::max(gapSoFar, sinceTick), 'f', 0)
                   + ")\t>cap";
        } else if (line.isEmpty()) {
            line = name.toUtf8() + "\tfailed\tfailed";
        }
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }
    return 0;
}
