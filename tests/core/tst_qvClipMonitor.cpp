/*
 * Drives TClipMonitorCore without a real clipboard: texts go straight into Examine, and the tests
 * set the time, the pause state, the pointer and the work area. Static helpers for placement,
 * countdown and zoom are checked from tables. The last test uses marker files in a scratch runtime
 * folder to tell a live monitor of another process from this one and from ended ones.
 */
#include "qvClipMonitor.h"
#include "qvSingleInstance.h"
#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class ClipMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The core reads its time from this lambda, so a test moves the clock by assigning now and
        // never has to wait.
        core.Clock = [this] { return now; };
    }
    TClipMonitorCore core;
    qint64 now = 1000;
};

TEST_F(ClipMonitor, SameTextWithin150MsPopsOnce)
{
    struct Step {
        qint64 at;
        const char* text;
        bool shown;
    };
    // The limit is inclusive: 1150 - 1000 = 150 still suppresses the repeat, while 1301 - 1150 =
    // 151 shows it. The last step comes only 9 ms later but has a different text.
    const Step steps[] = {
        {1000, "John 3:16", true},
        {1150, "John 3:16", false},  // 150 ms after the change before
        {1301, "John 3:16", true},   // 151 ms after it
        {1310, "Romans 8:28", true}, // another text at once
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        now = s.at;
        EXPECT_EQ(core.Examine(QString::fromLatin1(s.text), false, false, 100).has_value(), s.shown);
    }
}

TEST_F(ClipMonitor, LongTextIsCutAtMaxSize)
{
    const auto r = core.Examine(QString(150000, u'x'), false, false, 100);
    ASSERT_TRUE(r);
    // The size argument counts units of 1024: 100 * 1024 = 102400 characters remain of the 150000.
    EXPECT_EQ(r->text.size(), 102400);
    EXPECT_TRUE(r->label.startsWith(u"  "_s));
    EXPECT_TRUE(r->label.endsWith(u"100K"_s)) << r->label.toStdString();
    now += 1000;
    const auto small = core.Examine(u"  a\r\nb  "_s, false, false, 100);
    ASSERT_TRUE(small);
    // Outer blanks go and the line break becomes one space. The label stays empty because nothing
    // was cut.
    EXPECT_EQ(small->text, u"a b"_s);
    EXPECT_TRUE(small->label.isEmpty());
}

TEST_F(ClipMonitor, PausedOrDisabledExaminesOnlyWhenForced)
{
    struct Case {
        bool hooked, disabled, forced, shown;
    };
    // The last row shows that forcing overrides both the pause and the disabled setting. Examine
    // takes forced before disabled, the reverse of the order in this struct.
    const Case cases[] = {
        {true, false, false, true}, {false, false, false, false}, {true, true, false, false},
        {false, true, true, true},
    };
    for (const Case& c : cases) {
        now += 1000;
        core.SetHooked(c.hooked);
        // The clock value makes each text new, so the rule against repeats cannot hide a result.
        EXPECT_EQ(core.Examine(u"x"_s + QString::number(now), c.forced, c.disabled, 100).has_value(), c.shown);
    }
}

TEST_F(ClipMonitor, UnhookIsDisableTemporarilyXorShiftAndHookRearms)
{
    struct Case {
        bool disableTemporarily, shift, paused;
    };
    // The monitor pauses when exactly one of the two flags is set, so Shift reverses the setting.
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        // An earlier row may have left the monitor paused, so each row starts hooked.
        core.SetHooked(true);
        EXPECT_EQ(core.Unhook(c.disableTemporarily, c.shift), c.paused);
        EXPECT_EQ(core.Hooked(), !c.paused);
    }
    core.Unhook(true, false);
    core.Hook();
    // Hook does not resume at once: it starts a one-shot timer, and Hooked turns true when that
    // timer fires. The test calls the handler itself, so it needs no event loop.
    EXPECT_FALSE(core.Hooked());
    ASSERT_TRUE(core.RearmTimer()->isActive());
    EXPECT_EQ(core.RearmTimer()->interval(), TClipMonitorCore::kRearmMs);
    EXPECT_TRUE(core.RearmTimer()->isSingleShot());
    core.RearmTimerFired();
    EXPECT_TRUE(core.Hooked());
}

TEST(ClipMonitorPlace, PlacementsStayInTheWorkArea)
{
    const QRect work(0, 0, 1000, 700);
    const QSize size(370, 300);
    const QPoint current(900, 650);
    struct Case {
        int placement;
        QPoint pointer;
        QPoint expected;
    };
    // The lowest corner that fits is 1000 - 370 = 630 and 700 - 300 = 400. Placement 4 puts the
    // window 5 below the pointer, then pulls it back inside. The unknown placement 9 returns the
    // current position unchanged.
    const Case cases[] = {
        {0, {}, {630, 400}},           {1, {}, {0, 400}},
        {2, {}, {630, 0}},             {3, {}, {0, 0}},
        {4, {100, 100}, {100, 105}},   {4, {990, 690}, {630, 400}},  // near the corner
        {5, {}, {630, 400}},           {9, {}, current},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        const QPoint p = TClipMonitorCore::Place(c.placement, work, size, c.pointer, current);
        EXPECT_EQ(p, c.expected);
        // Placement 9 keeps (900, 650), where the window would stick out, so it is exempt.
        if (c.placement <= 5) {
            EXPECT_TRUE(work.contains(QRect(p, size)));
        }
    }
}

TEST(ClipMonitorPlace, CountdownZoomAndPointer)
{
    EXPECT_EQ(TClipMonitorCore::AutoCloseSeconds(true, 20, true), -20);
    EXPECT_EQ(TClipMonitorCore::AutoCloseSeconds(true, 20, false), 20);
    EXPECT_EQ(TClipMonitorCore::AutoCloseSeconds(false, 20, true), 0);
    // A zoom of 0 starts from the second argument, giving 96 + 4 and 96 - 4. At 1000 and at 10
    // there is no further step.
    EXPECT_EQ(TClipMonitorCore::ZoomIn(0, 96), 100);
    EXPECT_EQ(TClipMonitorCore::ZoomIn(1000, 96), std::nullopt);
    EXPECT_EQ(TClipMonitorCore::ZoomOut(0, 96), 92);
    EXPECT_EQ(TClipMonitorCore::ZoomOut(10, 96), std::nullopt);
    const QSize size(100, 100);
    EXPECT_FALSE(TClipMonitorCore::PointerLeft({50, 50}, {60, 60}, {200, 200}, size));   // not moved far
    EXPECT_FALSE(TClipMonitorCore::PointerLeft({50, 50}, {90, 90}, {105, 105}, size));   // still close
    EXPECT_TRUE(TClipMonitorCore::PointerLeft({50, 50}, {90, 90}, {111, 50}, size));
}

// A monitor of another copy is found by the marker its visible window leaves
// in the runtime folder of the single-instance lock; this run's own marker
// and the markers of ended runs do not count, and the latter are removed.
TEST(ClipMonitorOtherCopies, AVisibleMonitorOfAnotherLiveRunIsFound)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const qvtest::TEnvGuard runtimeFolder("XDG_RUNTIME_DIR", runtime.path());
    // Without this check the search below could read and delete markers outside the scratch
    // folder.
    ASSERT_EQ(TSingleInstance::RuntimeFolder(), runtime.path());

    // A process that has ended (reaped, so its number is free).
    const pid_t ended = ::fork();
    // _exit ends the child at once, so it neither runs the remaining tests nor flushes buffers
    // copied from the parent.
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const qint64 own = QCoreApplication::applicationPid();
    // The parent process is certain to exist and is not this run, so its number serves as the
    // other live copy.
    const qint64 live = ::getppid();

    const auto marker = [&](qint64 pid) { return runtime.filePath(u"clipmonitor."_s + QString::number(pid)); };
    const auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    struct Case {
        const char* name;
        QList<qint64> markers;
        bool found;
        QList<qint64> left;  // markers still there afterwards
    };
    const Case cases[] = {
        {"none", {}, false, {}},
        {"only this run's", {own}, false, {own}},
        {"an ended run's", {qint64(ended)}, false, {}},
        {"another live run's", {live}, true, {live}},
        {"ended and live", {qint64(ended), live}, true, {live}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Markers of the case before would change the result of this one.
        for (const QString& name : QDir(runtime.path()).entryList(QDir::Files))
            QFile::remove(runtime.filePath(name));
        for (const qint64 pid : c.markers)
            ASSERT_TRUE(touch(marker(pid)));
        EXPECT_EQ(TClipMonitorCore::OtherMonitorVisible(), c.found);
        QList<qint64> left;
        for (const qint64 pid : c.markers)
            if (QFile::exists(marker(pid)) && !left.contains(pid))
                left << pid;
        EXPECT_EQ(left, c.left);
    }

    // This run's window marks itself while visible and unmarks when hidden.
    TClipMonitorCore::SetVisibleMarker(true);
    EXPECT_TRUE(QFile::exists(marker(own)));
    TClipMonitorCore::SetVisibleMarker(false);
    EXPECT_FALSE(QFile::exists(marker(own)));
}

}  // namespace
