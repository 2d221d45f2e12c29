/*
 * Checks how questions, notices and folder requests are answered with and without a bound prompt
 * service. A TRecorder supplies a service that logs each request and returns fixed answers, and a
 * TScopedPromptService binds it until the end of its scope. Requests that cannot reach a service
 * return the caller's default, or an empty string for a folder, and leave a line in the trace
 * saying why. The binding is state shared between threads, but only the thread that made it gets
 * through to the service.
 */
#include "qvPrompt.h"
#include "qvTestUtil.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// A service that records what it is asked and gives fixed answers.
struct TRecorder {
    QList<TPromptRequest> asked;
    QStringList folderPrompts;
    // Differs from the IDYES that several tests pass as default, so the result tells whether the
    // service or the default answered.
    int answer = IDNO;
    QString folder = QStringLiteral("/chosen");

    // Both functions hold a pointer to this recorder, so it must outlive the binding and stay in
    // place. The tests declare the recorder before the scoped service, which is then destroyed
    // first.
    TPromptService Service()
    {
        return {[this](const TPromptRequest& r) {
                    asked << r;
                    return answer;
                },
                [this](const QString& prompt) {
                    folderPrompts << prompt;
                    return folder;
                }};
    }
};

TEST(Prompt, DefaultButtonAnswers)
{
    // Without an MB_DEFBUTTON flag the first button answers; MB_DEFBUTTON2 and MB_DEFBUTTON3 pick
    // by the order of the buttons in the box. In a Yes, No, Yes to all box the third button
    // therefore gives IDYESTOALL.
    const struct { unsigned type; int answer; } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_YESNOYESTOALL | MB_DEFBUTTON3, IDYESTOALL},
        {MB_RETRYCANCEL | MB_ICONERROR, IDRETRY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultButtonAnswer(c.type), c.answer) << c.type;
}

TEST(Prompt, UnboundEveryRequestTakesItsDefaultAndIsTraced)
{
    qvtest::TTraceCapture trace;
    // The default is the caller's, not the box's default button.
    EXPECT_EQ(AskUser(QStringLiteral("Add an id?"), MB_YESNO | MB_ICONQUESTION, IDNO), IDNO);
    // The braces fill a request in the order text, caption, type, default answer. The caption then
    // stands before the text in the trace.
    EXPECT_EQ(AskUser({QStringLiteral("Retry?"), QStringLiteral("Copy"), MB_RETRYCANCEL, IDCANCEL}), IDCANCEL);
    NotifyUser(QStringLiteral("Two lines\r\nof notice"), MB_ICONWARNING);
    EXPECT_EQ(AskUserForFolder(QStringLiteral("Where are the Bibles?")), QString());

    // The trace ends in a line break, which would otherwise give an empty last entry and spoil the
    // count.
    const QStringList lines = trace.Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << trace.Text().toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("prompt: Add an id? -> No (default answer, unbound)"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("prompt: Copy: Retry? -> Cancel (default answer, unbound)"))) << lines[1].toStdString();
    // The line break inside the notice is traced as one blank, which keeps each prompt on a single
    // trace line.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("prompt: Two lines of notice -> OK (default answer, unbound)"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("prompt: [folder] Where are the Bibles? -> none (default answer, unbound)")))
        << lines[3].toStdString();
}

TEST(Prompt, BoundTheServiceGetsTheRequestAsMade)
{
    qvtest::TTraceCapture trace;
    TRecorder rec;
    TScopedPromptService bound(rec.Service());

    // IDNO comes from the recorder; the default passed here is IDYES.
    EXPECT_EQ(AskUser(QStringLiteral("Add an id?"), MB_YESNOYESTOALL | MB_ICONQUESTION, IDYES), IDNO);
    // A notice has the one OK button, whatever else the caller passed.
    NotifyUser(QStringLiteral("Read-only modules"), MB_ICONWARNING | MB_YESNO);
    EXPECT_EQ(AskUserForFolder(QStringLiteral("Where?")), QStringLiteral("/chosen"));

    ASSERT_EQ(rec.asked.size(), 2);
    EXPECT_EQ(rec.asked[0].text, QStringLiteral("Add an id?"));
    EXPECT_EQ(rec.asked[0].caption, QString());
    EXPECT_EQ(rec.asked[0].type, unsigned(MB_YESNOYESTOALL | MB_ICONQUESTION));
    EXPECT_EQ(rec.asked[0].defaultAnswer, IDYES);
    // The button bits are replaced by MB_OK while the icon is kept.
    EXPECT_EQ(rec.asked[1].type, unsigned(MB_ICONWARNING | MB_OK));
    EXPECT_EQ(rec.asked[1].defaultAnswer, IDOK);
    EXPECT_EQ(rec.folderPrompts, QStringList{QStringLiteral("Where?")});
    // The line break right after "No" shows that an answer given by the service carries no remark
    // about a default.
    EXPECT_TRUE(trace.Text().contains(QStringLiteral("prompt: Add an id? -> No\n"))) << trace.Text().toStdString();
}

TEST(Prompt, AKindLeftEmptyIsUnbound)
{
    TRecorder rec;
    TPromptService onlyAsk = rec.Service();
    // Each kind of request is looked up on its own: folder requests now fall back to the empty
    // string, while questions still reach the recorder.
    onlyAsk.pickFolder = nullptr;
    TScopedPromptService bound(std::move(onlyAsk));
    EXPECT_EQ(AskUserForFolder(QStringLiteral("Where?")), QString());
    EXPECT_EQ(AskUser(QStringLiteral("Sure?"), MB_YESNO, IDYES), IDNO);
    EXPECT_TRUE(rec.folderPrompts.isEmpty());
    EXPECT_EQ(rec.asked.size(), 1);
}

// Only the thread that bound the service puts requests to it; any other
// takes the default at once (a worker must never wait for the reader).
TEST(Prompt, OnlyTheBindingThreadAsks)
{
    struct Case {
        const char* name;
        bool bindOnWorker;
        bool askOnWorker;
        bool reachesService;
    } const cases[] = {
        {"bound here, asked here", false, false, true},
        {"bound here, asked by a worker", false, true, false},
        {"bound by a worker, asked by it", true, true, true},
        {"bound by a worker, asked here", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TTraceCapture trace;
        TRecorder rec;
        // Neither start value can come from the two requests, so an ask that did not run would
        // fail the checks below.
        int answer = 0;
        QString folder = QStringLiteral("<unset>");
        auto ask = [&] {
            answer = AskUser(QStringLiteral("Ignore?"), MB_YESNO, IDYES);
            folder = AskUserForFolder(QStringLiteral("Where?"));
        };
        if (c.bindOnWorker) {
            // The worker keeps its binding until this thread has asked.
            std::promise<void> bound, release;
            std::thread binder([&] {
                TScopedPromptService service(rec.Service());
                if (c.askOnWorker)
                    ask();
                // Set after the worker's own ask, so this thread continues only when the binding
                // exists and, where the worker asks, its answers are written.
                bound.set_value();
                release.get_future().wait();
            });
            bound.get_future().wait();
            if (!c.askOnWorker)
                ask();
            // Must come before the join: the worker waits for it while holding the binding, and
            // joining first would block both threads for good.
            release.set_value();
            binder.join();
        } else {
            TScopedPromptService service(rec.Service());
            // Joining at once keeps the service bound while the worker asks and makes its two
            // results visible here.
            if (c.askOnWorker)
                std::thread(ask).join();
            else
                ask();
        }
        EXPECT_EQ(answer, c.reachesService ? IDNO : IDYES);
        EXPECT_EQ(folder, c.reachesService ? QStringLiteral("/chosen") : QString());
        EXPECT_EQ(rec.asked.size(), c.reachesService ? 1 : 0);
        // This remark differs from the "unbound" one, so the trace tells a missing service from
        // one bound by another thread.
        EXPECT_EQ(trace.Text().contains(QStringLiteral("(default answer, not the thread that bound the prompt)")),
                  !c.reachesService);
    }
}

TEST(Prompt, AScopedServicePutsTheBindingBeforeBack)
{
    // The outer service says IDYES, the inner one IDNO and the default is IDCANCEL, so every
    // answer below names its source.
    TRecorder outer, inner;
    outer.answer = IDYES;
    inner.answer = IDNO;
    {
        TScopedPromptService a(outer.Service());
        {
            TScopedPromptService b(inner.Service());
            EXPECT_EQ(AskUser(QStringLiteral("1"), MB_YESNO, IDCANCEL), IDNO);
        }
        EXPECT_EQ(AskUser(QStringLiteral("2"), MB_YESNO, IDCANCEL), IDYES);
        // An empty service unbinds for its lifetime.
        {
            TScopedPromptService none({});
            EXPECT_EQ(AskUser(QStringLiteral("3"), MB_YESNO, IDCANCEL), IDCANCEL);
        }
        EXPECT_EQ(AskUser(QStringLiteral("4"), MB_YESNO, IDCANCEL), IDYES);
    }
    // The outermost scope has ended, which leaves nothing bound.
    EXPECT_EQ(AskUser(QStringLiteral("5"), MB_YESNO, IDCANCEL), IDCANCEL);
    // The inner service saw question 1 and the outer one 2 and 4; 3 and 5 were answered by the
    // default.
    EXPECT_EQ(inner.asked.size(), 1);
    EXPECT_EQ(outer.asked.size(), 2);
}

}  // namespace
