/*
 * Checks how process ids are parsed, what one look at a process reports, and when the wait for a
 * process ends. The wait runs first against a scripted list of looks, so its calls can be counted,
 * then with its default way of looking, on ids without a process and on a real forked child. A
 * pipe keeps that child alive until the test closes it.
 */
#include "qvProcessWait.h"

#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <climits>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(ParseProcessId, Table)
{
    struct Case {
        QString text;
        bool ok;
        qint64 pid;
    };
    const Case cases[] = {
        {QStringLiteral("12"), true, 12},
        {QStringLiteral("0"), true, 0},
        {QStringLiteral("007"), true, 7},
        {QStringLiteral("12a"), false, -1},
        {QStringLiteral("abc"), false, -1},
        {QString(), false, -1},
        {QStringLiteral("-5"), false, -1},
        {QStringLiteral("+5"), false, -1},
        {QStringLiteral(" 5"), false, -1},
        {QStringLiteral("5 "), false, -1},
        {QStringLiteral("1.5"), false, -1},
        {QStringLiteral("99999999999999999999"), false, -1},
        {QStringLiteral("\u0663"), false, -1},  // a digit of another script
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Starts at a value no case expects, so the -1 of a refused text shows that the parser
        // wrote it.
        qint64 pid = 42;
        EXPECT_EQ(ParseProcessId(c.text, pid), c.ok);
        EXPECT_EQ(pid, c.pid);
    }
}

// The checker's looks, one a call, and how many were asked for: the wait
// must end exactly at the look that shows the end.
TEST(WaitForProcessEnd, EndsAtTheFirstLookThatShowsTheEnd)
{
    struct Case {
        const char* name;
        std::vector<TProcessLook> looks;
    };
    // In the last case the process still runs at the third look, but its start time went from 7 to
    // 8, so the wait ends there.
    const Case cases[] = {
        {"no such process", {{false, 0}}},
        {"alive three more times, then gone", {{true, 7}, {true, 7}, {true, 7}, {true, 7}, {false, 0}}},
        {"the id given to a new process", {{true, 7}, {true, 7}, {true, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t calls = 0;
        WaitForProcessEnd(4242, [&](qint64 pid) {
            EXPECT_EQ(pid, 4242);
            const size_t at = calls++;
            return at < c.looks.size() ? c.looks[at] : TProcessLook{};
        });
        EXPECT_EQ(calls, c.looks.size());
    }
}

TEST(WaitForProcessEnd, NoSuchProcessReturnsAtOnce)
{
    // Ids no process can have.
    for (const qint64 pid : {qint64(0), qint64(INT_MAX), qint64(INT_MAX) + 1})
        WaitForProcessEnd(pid);
    EXPECT_FALSE(LookAtProcess(INT_MAX).running);
}

// A child that ends is no longer waited for, also while its parent has not
// collected it yet.
TEST(WaitForProcessEnd, ReturnsWhenAChildEndsBeforeItIsCollected)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        ::close(fds[1]);
        // Returns 0 once every write end is closed, which is why the child closes its own copy
        // first; a failed read, such as one interrupted by a signal, is tried again.
        while (::read(fds[0], &c, 1) < 0) {
        }
        ::_exit(0);
    }
    ::close(fds[0]);
    const TProcessLook look = LookAtProcess(child);
    EXPECT_TRUE(look.running);
    EXPECT_GT(look.startTime, 0u);
    EXPECT_EQ(LookAtProcess(child).startTime, look.startTime);

    std::thread waiter([child] { WaitForProcessEnd(child); });
    ::close(fds[1]);  // the child ends
    // Joined before waitpid: collecting the child earlier would remove its process entry, and the
    // wait would no longer meet an ended but uncollected child.
    waiter.join();
    EXPECT_FALSE(LookAtProcess(child).running);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
}

TEST(LookAtProcess, OwnProcess)
{
    const TProcessLook look = LookAtProcess(QCoreApplication::applicationPid());
    EXPECT_TRUE(look.running);
    EXPECT_GT(look.startTime, 0u);
}

}  // namespace
