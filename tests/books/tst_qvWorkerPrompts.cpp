// Reads that fail on a worker thread while the program's real message box
// is bound as the prompt: no box may open (a box made off the user-interface
// thread aborts the program, one waited for from a worker blocks it), the
// call must come back with the default answer, and the error must still
// reach the trace.
#include "qvMessages.h"
#include "qvModule.h"
#include "qvPrompt.h"
#include "qvSQLite3.h"
#include "qvTestBibles.h"
#include "qvTestModules.h"
#include "qvTestUtil.h"
#include "qvXrefs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Closes every dialog that opens while it lives and keeps what they said, so
// a box that should not have opened fails the test instead of hanging it.
class TBoxWatcher {
public:
    TBoxWatcher()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Sweep(); });
        FTimer.start();
    }
    const QStringList& Seen() const { return FSeen; }

private:
    void Sweep()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            const auto* box = qobject_cast<QMessageBox*>(dialog);
            FSeen << (box ? box->text() : dialog->windowTitle());
            dialog->reject();
        }
    }

    QTimer FTimer;
    QStringList FSeen;
};

// Runs work on a worker thread while this thread goes on handling events
// (where a box handed over from the worker would open).
void RunOnWorker(const std::function<void()>& work)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
}

int InterruptAlways(void*)
{
    return 1;
}

class WorkerPrompts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        // A screen, no headless switch: the bound box is the real one.
        qunsetenv("QV_HEADLESS_MESSAGES");
        qvtest::MakeScratchBibleProgram(FRoot.path(), {u"Good"_s});
        FPrompt.emplace(TPromptService{.ask = [](const TPromptRequest& r) { return ShowMessageW(r.text, r.type); }});
    }
    void TearDown() override
    {
        FPrompt.reset();
        qvtest::StopVolumeManager();
        qputenv("QV_HEADLESS_MESSAGES", "1");
    }

    QString Path(const QString& rel) const { return FRoot.filePath(rel); }

    QTemporaryDir FRoot;
    std::optional<TScopedPromptService> FPrompt;
};

TEST_F(WorkerPrompts, FailedReadsOnAWorkerOpenNoBoxAndReachTheTrace)
{
    // A Bible text that is none: the volume manager reports it and opens the
    // others.
    qvtest::WriteAll(Path(u"prog/Bibles/Broken.ont"_s), "\xEF\xBB\xBFnot a Bible\r\n");

    // A cross-reference set whose every read is cut off.
    const QString xrefsFile = Path(u"notes.xrefs.qvm"_s);
    TBXrefs xrefs(xrefsFile, u"Notes"_s, true, u"xrefs"_s);
    xrefs.AddXRef(_BCV(43, 3, 16), _BCV(1, 1, 1));

    // A commentary whose references table went missing after it opened.
    const QString cmtFile = Path(u"broken.cmt.qvm"_s);
    qvtest::NewModuleFile(cmtFile, TModuleKind::Commentary, u"Broken Notes"_s);
    const std::unique_ptr<TModule> cmt = OpenModule(cmtFile);
    qvtest::ExecOnFile(cmtFile, u"drop table bible_refs"_s);

    struct Case {
        const char* name;
        std::function<void()> read;
        std::function<void()> check;
        QString traced;  // the error as the trace must show it
    };
    TBCVRs pairs{TBCVR{_BCV(1, 1, 1), BCV0}};
    const Case cases[] = {
        {"volume read of a file that is no Bible text",
         [&] { qvtest::StartVolumeManager(FRoot.path()); },
         [&] {
             ASSERT_TRUE(g_volMgr);
             EXPECT_EQ(g_volMgr->allVolNbr(), 1);
         },
         Path(u"prog/Bibles/Broken.ont"_s)},
        {"cross-reference read cut off",
         [&] {
             sqlite3_progress_handler(xrefs.DB(), 1, InterruptAlways, nullptr);
             pairs = xrefs.GetXRefs(TBCVR{_BCV(43, 3, 16), BCV0}, true);
             sqlite3_progress_handler(xrefs.DB(), 0, nullptr, nullptr);
         },
         [&] { EXPECT_TRUE(pairs.isEmpty()); },
         xrefsFile + u" (xrefs): read failed: interrupted"_s},
        {"module read without its table",
         [&] { cmt->LoadTopics(true, atsNone); },
         [&] { EXPECT_TRUE(cmt->GetAllTopicIDsWithCurrentAlphaTree().isEmpty()); },
         u"loading the topics of Broken Notes"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TTraceCapture trace;
        TBoxWatcher boxes;
        RunOnWorker(c.read);
        EXPECT_EQ(boxes.Seen(), QStringList());
        c.check();
        const QString traced = trace.Text();
        EXPECT_TRUE(traced.contains(c.traced)) << traced.toStdString();
        EXPECT_TRUE(traced.contains(u"(default answer, not the thread that bound the prompt)"_s)) << traced.toStdString();
    }

    // The control: the same binding asked on the user-interface thread does
    // open the real box, so the quiet above was the worker's.
    TBoxWatcher boxes;
    NotifyUser(u"asked where a reader can answer"_s);
    EXPECT_EQ(boxes.Seen(), QStringList{u"asked where a reader can answer"_s});
}

}  // namespace
