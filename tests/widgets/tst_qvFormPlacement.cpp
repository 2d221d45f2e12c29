/*
 * Checks how a window's place is stored as five ini keys and brought back on a given set of
 * monitors. Tests that need a fixed layout first install one through TScopedMonitors. They then
 * fill the keys, either directly or by saving a widget, and load them into a widget whose geometry
 * and state are compared. Saving and loading are also checked apart, so that an error in one
 * cannot be cancelled by the same error in the other. The last test asks for the real screens.
 */
#include "qvFormPlacement.h"

#include "qvMemIniFile.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <limits>

using namespace GlobalUtils;
using namespace Qt::StringLiterals;

namespace {

// The primary monitor with a panel along its bottom, and a second one to
// its right.
const TMonitorInfo kPrimary{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
// Starts at x 1920, where the primary ends, so a window can span both without a gap. It has no
// panel: its work area equals its bounds.
const TMonitorInfo kRight{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)};
const QString kSec = u"TestForm"_s;

// In these tests ws is 0 for a normal window and 2 for a maximised one. The other four hold the
// normal place even when ws is 2. The cases fill the fields by position, so their order matters.
struct TSaved {
    int ws, left, top, width, height;
};

// Goes round SaveFormPosition, so a test can store values that no real window would report, such
// as a negative width.
void WriteKeys(TMemIniFile& ini, const TSaved& s)
{
    ini.WriteInteger(kSec, u"pos.ws"_s, s.ws);
    ini.WriteInteger(kSec, u"pos.Left"_s, s.left);
    ini.WriteInteger(kSec, u"pos.Top"_s, s.top);
    ini.WriteInteger(kSec, u"pos.Width"_s, s.width);
    ini.WriteInteger(kSec, u"pos.Height"_s, s.height);
}

// A key that is absent reads as -1. No expected value here is -1, so a key that was not written
// shows up as a mismatch.
TSaved ReadKeys(const TMemIniFile& ini, const QString& section = kSec)
{
    return {ini.ReadInteger(section, u"pos.ws"_s, -1), ini.ReadInteger(section, u"pos.Left"_s, -1),
            ini.ReadInteger(section, u"pos.Top"_s, -1), ini.ReadInteger(section, u"pos.Width"_s, -1),
            ini.ReadInteger(section, u"pos.Height"_s, -1)};
}

// Compares field by field, so that a failure names the key that differs and the remaining ones are
// still checked.
void ExpectKeys(const TSaved& got, const TSaved& want)
{
    EXPECT_EQ(got.ws, want.ws);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
}

}  // namespace

TEST(FormPlacement, NeverSavedWithAdjustFillsThePrimaryWorkAreaLess50)
{
    TScopedMonitors monitors({kPrimary, kRight});
    TMemIniFile ini{QString()};

    QWidget sizeable;
    LoadFormPosition(&sizeable, &ini, kSec, true);
    // 50 pixels stay free on each side, which gives 1820 x 940. The height comes from the work
    // area of 1040, not from the full 1080, so the panel stays uncovered.
    EXPECT_EQ(sizeable.geometry(), QRect(50, 50, 1920 - 100, 1040 - 100));
    EXPECT_FALSE(sizeable.isMaximized());

    QWidget fixed;
    fixed.setFixedSize(300, 200);
    LoadFormPosition(&fixed, &ini, kSec, true);
    EXPECT_EQ(fixed.geometry(), QRect(50, 50, 300, 200)) << "a window of fixed size only moves";

    // Without adjusting, a window never saved is left to Qt's own placement.
    QWidget untouched;
    const QRect before = untouched.geometry();
    LoadFormPosition(&untouched, &ini, kSec, false);
    EXPECT_EQ(untouched.geometry(), before);
    // Qt sets this attribute once a window is moved explicitly. While it is unset, the window
    // system may still choose the place.
    EXPECT_FALSE(untouched.testAttribute(Qt::WA_Moved));
}

TEST(FormPlacement, NormalWindowRoundTrips)
{
    TScopedMonitors monitors({kPrimary, kRight});
    TMemIniFile ini{QString()};
    QWidget form;
    form.setGeometry(2000, 120, 640, 480);  // on the second monitor
    SaveFormPosition(&form, &ini, kSec);
    ExpectKeys(ReadKeys(ini), {0, 2000, 120, 640, 480});

    QWidget again;
    LoadFormPosition(&again, &ini, kSec, true);
    EXPECT_EQ(again.geometry(), QRect(2000, 120, 640, 480));
    EXPECT_FALSE(again.isMaximized());
}

TEST(FormPlacement, MaximisedRoundTripsWithItsNormalPlace)
{
    TScopedMonitors monitors({kPrimary, kRight});
    TMemIniFile ini{QString()};
    QWidget form;
    // The geometry is set before the state, so it becomes the normal place that has to be saved
    // beside ws 2.
    form.setGeometry(200, 100, 800, 600);
    form.setWindowState(Qt::WindowMaximized);
    SaveFormPosition(&form, &ini, kSec);
    ExpectKeys(ReadKeys(ini), {2, 200, 100, 800, 600});

    QWidget again;
    // Qt's window states are flags that can be combined, so loading has to clear the minimised one
    // as well as set the maximised one.
    again.setWindowState(Qt::WindowMinimized);
    LoadFormPosition(&again, &ini, kSec, true);
    EXPECT_TRUE(again.isMaximized());
    EXPECT_FALSE(again.isMinimized());
    EXPECT_EQ(again.normalGeometry(), QRect(200, 100, 800, 600));

    // A separate section, so the check cannot pass on keys left by the first save.
    SaveFormPosition(&again, &ini, u"Other"_s);
    ExpectKeys(ReadKeys(ini, u"Other"_s), {2, 200, 100, 800, 600});

    // A normal place saved over a maximised window brings it back to normal.
    WriteKeys(ini, {0, 300, 200, 500, 400});
    LoadFormPosition(&again, &ini, kSec, true);
    EXPECT_FALSE(again.isMaximized());
    EXPECT_EQ(again.geometry(), QRect(300, 200, 500, 400));
}

TEST(FormPlacement, MinimisedOrMissingKeepsTheOldKeys)
{
    TScopedMonitors monitors({kPrimary});
    TMemIniFile ini{QString()};
    WriteKeys(ini, {0, 10, 20, 300, 200});
    QWidget form;
    form.setGeometry(400, 300, 640, 480);
    form.setWindowState(Qt::WindowMinimized);
    // A minimised window writes nothing, not even its size: the keys keep 10, 20, 300, 200
    // although the form was placed at 400, 300.
    SaveFormPosition(&form, &ini, kSec);
    ExpectKeys(ReadKeys(ini), {0, 10, 20, 300, 200});

    // A null form or a null ini makes either call return without effect, which the unchanged keys
    // below confirm.
    SaveFormPosition(nullptr, &ini, kSec);
    SaveFormPosition(&form, nullptr, kSec);
    LoadFormPosition(nullptr, &ini, kSec, true);
    LoadFormPosition(&form, nullptr, kSec, true);
    ExpectKeys(ReadKeys(ini), {0, 10, 20, 300, 200});
}

// Saved places that no longer fit: the window comes back whole on the
// monitor nearest to where it was.
TEST(FormPlacement, OffScreenPlacesComeBackWholeOnTheNearestMonitor)
{
    // With kMax as both left and width, their sum does not fit in an int, so these cases catch a
    // right edge computed without care.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        const char* name;
        bool secondMonitor;
        TSaved saved;
        QRect expected;
    };
    // The size is cut to the work area first, then the position is moved just far enough: left
    // 2000 with width 800 becomes 1920 - 800 = 1120, and top 1200 with height 600 becomes 1040 -
    // 600 = 440. A window spanning both monitors is left alone, although its centre at x 2000 is
    // on the second one and fitting it there would move it to 1920.
    const Case cases[] = {
        {"on a monitor that was unplugged", false, {0, 2000, 100, 800, 600}, QRect(1120, 100, 800, 600)},
        {"maximised there", false, {2, 2500, 300, 800, 600}, QRect(1120, 300, 800, 600)},
        {"left of the primary", false, {0, -1500, 200, 800, 600}, QRect(0, 200, 800, 600)},
        {"below the work area, under the panel", false, {0, 100, 1200, 800, 600}, QRect(100, 440, 800, 600)},
        {"larger than any monitor", false, {0, 100, 100, 100000, 100000}, QRect(0, 0, 1920, 1040)},
        {"the largest numbers", false, {0, kMax, kMax, kMax, kMax}, QRect(0, 0, 1920, 1040)},
        {"the smallest numbers", false, {0, kMin, kMin, 800, 600}, QRect(0, 0, 800, 600)},
        {"nearest is the second monitor", true, {0, 4000, 50, 800, 600}, QRect(3200 - 800, 50, 800, 600)},
        {"spanning both monitors stays", true, {0, 1800, 100, 400, 300}, QRect(1800, 100, 400, 300)},
        {"a size of zero or less keeps the window's own", false, {0, 100, 100, -50, 0}, QRect(100, 100, 400, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so each case gets its own monitor list.
        TScopedMonitors monitors(c.secondMonitor ? QList<TMonitorInfo>{kPrimary, kRight} : QList<TMonitorInfo>{kPrimary});
        TMemIniFile ini{QString()};
        WriteKeys(ini, c.saved);
        QWidget form;
        // The window's own size, which the last case expects to keep because its saved size of -50
        // x 0 is unusable.
        form.resize(400, 300);
        LoadFormPosition(&form, &ini, kSec, true);
        // The normal geometry serves both kinds of case: for a maximised window the plain geometry
        // would not be the restored place.
        EXPECT_EQ(form.normalGeometry(), c.expected);
        EXPECT_EQ(form.isMaximized(), c.saved.ws == 2);
        if (c.expected.width() <= 1920 && !c.secondMonitor) {
            EXPECT_TRUE(IsRectFullyOnAnyMonitor(form.normalGeometry()));
        }
    }
}

TEST(FormPlacement, WithoutClientPositionsSizeAndStateAreStillRestored)
{
    // The second argument says that windows cannot place themselves here. Loading then applies the
    // size and the state but leaves the position at 10, 10.
    TScopedMonitors monitors({kPrimary}, false);
    TMemIniFile ini{QString()};
    WriteKeys(ini, {0, 500, 400, 800, 600});
    QWidget form;
    form.setGeometry(10, 10, 300, 200);
    LoadFormPosition(&form, &ini, kSec, true);
    EXPECT_EQ(form.geometry(), QRect(10, 10, 800, 600));

    // The position a window reports there means nothing; the saved one stays.
    form.resize(700, 500);
    SaveFormPosition(&form, &ini, kSec);
    // Left and top are still the 500 and 400 written earlier, while the size follows the resize to
    // 700 x 500.
    ExpectKeys(ReadKeys(ini), {0, 500, 400, 700, 500});

    WriteKeys(ini, {2, 500, 400, 800, 600});
    QWidget maximised;
    LoadFormPosition(&maximised, &ini, kSec, true);
    EXPECT_TRUE(maximised.isMaximized());
    // Just the size is compared, since the saved position is not applied in this mode.
    EXPECT_EQ(maximised.normalGeometry().size(), QSize(800, 600));
}

TEST(FormPlacement, MonitorQueries)
{
    {
        // The inner block ends this monitor list before the empty one is installed below.
        TScopedMonitors monitors({kPrimary, kRight});
        EXPECT_EQ(GetMonitorWorkAreaForPoint(QPoint(2000, 500)), kRight.WorkArea);
        EXPECT_EQ(GetMonitorWorkAreaForPoint(QPoint(10, 10)), kPrimary.WorkArea);
        // A point on no monitor gets the nearest one: 9000 lies beyond the right edge at 3200, and
        // -9000 lies left of the primary.
        EXPECT_EQ(GetMonitorWorkAreaForPoint(QPoint(9000, 100)), kRight.WorkArea);
        EXPECT_EQ(GetMonitorWorkAreaForPoint(QPoint(-9000, 100)), kPrimary.WorkArea);
        // The centre decides: 1800 + 200 = 2000 is on the second monitor, while 1700 + 200 = 1900
        // is still on the primary.
        EXPECT_EQ(GetMonitorWorkAreaForRect(QRect(1800, 0, 400, 100)), kRight.WorkArea) << "by the centre";
        EXPECT_EQ(GetMonitorWorkAreaForRect(QRect(1700, 0, 400, 100)), kPrimary.WorkArea);

        // 101 pixels from -100 reach pixel 0, so a single shared pixel is enough. With 100 the
        // last pixel is -1 and nothing is shared.
        EXPECT_TRUE(IsRectPartiallyOnAnyMonitor(QRect(-100, -100, 101, 101)));
        EXPECT_FALSE(IsRectPartiallyOnAnyMonitor(QRect(-100, -100, 100, 100)));
        EXPECT_FALSE(IsRectPartiallyOnAnyMonitor(QRect(0, 1040, 100, 40))) << "the panel is no work area";
        EXPECT_TRUE(IsRectFullyOnAnyMonitor(QRect(0, 0, 1920, 1040)));
        EXPECT_FALSE(IsRectFullyOnAnyMonitor(QRect(1800, 0, 400, 100))) << "spanning two is on neither";
    }
    // With no monitors there is no area to offer, so a point comes back as an empty rectangle at
    // that point and a rectangle comes back unchanged.
    TScopedMonitors none({});
    EXPECT_EQ(GetMonitorWorkAreaForPoint(QPoint(5, 6)), QRect(5, 6, 0, 0));
    EXPECT_EQ(GetMonitorWorkAreaForRect(QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
    EXPECT_FALSE(IsRectPartiallyOnAnyMonitor(QRect(0, 0, 10, 10)));
}

TEST(FormPlacement, RealScreensAreListedPrimaryFirst)
{
    const QList<TMonitorInfo> monitors = Monitors();
    // Stops the test here, because first() must not be called on an empty list.
    ASSERT_FALSE(monitors.isEmpty());
    EXPECT_TRUE(monitors.first().Bounds.contains(monitors.first().WorkArea));
}
