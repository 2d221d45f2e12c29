#include "qvDropShadow.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// Answers whether a compositor runs for the length of a test.
class Compositor {
public:
    explicit Compositor(bool present) { TQvDropShadow::CompositorOverride = [present] { return present; }; }
    ~Compositor() { TQvDropShadow::CompositorOverride = nullptr; }
};

}  // namespace

TEST(DropShadow, GeometryFallsHalfItsSizeRightAndDownAndReachesItsSizeOut)
{
    const struct {
        QRect target;
        int size;
        QRect expected;
    } cases[] = {
        {{100, 100, 300, 200}, 8, {96, 96, 316, 216}},
        {{100, 100, 300, 200}, 6, {97, 97, 312, 212}},
        {{-50, 0, 10, 10}, 4, {-52, -2, 18, 18}},  // a monitor left of the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size);
        const QRect g = DropShadowGeometry(c.target, c.size);
        EXPECT_EQ(g, c.expected);
        // The target sits inside, with more shadow right and below.
        EXPECT_TRUE(g.contains(c.target));
        EXPECT_GT(g.right() - c.target.right(), c.target.left() - g.left());
    }
}

TEST(DropShadow, NoShadowWithoutACompositor)
{
    QWidget target;
    target.setGeometry(100, 100, 200, 100);
    target.show();
    // The test platform has no X11 screen, so no compositing manager.
    ASSERT_NE(QGuiApplication::platformName(), QLatin1String("xcb"));
    EXPECT_FALSE(TQvDropShadow::CompositorPresent());
    EXPECT_EQ(TQvDropShadow::Make(&target, target.frameGeometry(), 8, 75), nullptr);
    const Compositor none(false);
    EXPECT_EQ(TQvDropShadow::Make(&target, target.frameGeometry(), 8, 75), nullptr);
}

TEST(DropShadow, AShadowIsAnInputTransparentWindowDarkestUnderItsTarget)
{
    const Compositor present(true);
    QWidget target;
    target.setGeometry(100, 100, 200, 100);
    target.show();
    EXPECT_EQ(TQvDropShadow::Make(nullptr, QRect(0, 0, 10, 10), 8, 75), nullptr);
    EXPECT_EQ(TQvDropShadow::Make(&target, target.frameGeometry(), 0, 75), nullptr);
    const auto shadow = TQvDropShadow::Make(&target, QRect(100, 100, 200, 100), 8, 75);
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), DropShadowGeometry(QRect(100, 100, 200, 100), 8));
    EXPECT_TRUE(shadow->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(shadow->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TranslucentBackground));
    const QImage& img = shadow->Image();
    ASSERT_EQ(img.size(), shadow->size());
    // Full opacity under the middle of the target, nothing at the corners.
    EXPECT_EQ(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 75);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(img.width() - 1, img.height() - 1)), 0);
    // Beside the target the shadow shows darker on the right than on the
    // left, and darker below than above.
    const auto alphaAt = [&](int gx, int gy) { return qAlpha(img.pixel(gx - shadow->x(), gy - shadow->y())); };
    EXPECT_GT(alphaAt(300, 150), alphaAt(99, 150));
    EXPECT_GT(alphaAt(200, 200), alphaAt(200, 99));
}
