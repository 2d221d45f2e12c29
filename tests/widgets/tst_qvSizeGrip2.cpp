/*
 * Checks the resize grips drawn in a window's lower right corner. TSizeGrip2 attaches to a target
 * from outside, follows its size and lets go when disabled or when the target is deleted, while
 * TSizeGrip is a child widget that keeps itself in its parent's corner. The painting is tested
 * apart from both, by drawing into a small image and reading single pixels.
 */
#include "qvSizeGrip2.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

TEST(SizeGrip2, TheCornerFollowsTheTargetAndGoesWhenDisabled)
{
    QWidget target;
    target.resize(200, 100);
    target.show();
    TSizeGrip2 grip(&target);
    EXPECT_EQ(grip.TargetControl(), &target);
    // The grip is 15 px square and flush with the corner: 200 - 15 = 185 and 100 - 15 = 85.
    EXPECT_EQ(grip.SizeGripRect(), QRect(185, 85, 15, 15));
    ASSERT_TRUE(grip.GripWidget());
    EXPECT_EQ(grip.GripWidget()->geometry(), QRect(185, 85, 15, 15));
    EXPECT_EQ(grip.GripWidget()->cursor().shape(), Qt::SizeFDiagCursor);
    target.resize(300, 150);
    EXPECT_EQ(grip.SizeGripRect(), QRect(285, 135, 15, 15));
    EXPECT_EQ(grip.GripWidget()->geometry(), grip.SizeGripRect());
    grip.SetEnabled(false);
    // Disabling removes the grip widget instead of hiding it, so a pointer to it must not be kept
    // across SetEnabled.
    EXPECT_FALSE(grip.GripWidget());
    EXPECT_TRUE(grip.SizeGripRect().isEmpty());
    grip.SetEnabled(true);
    EXPECT_TRUE(grip.GripWidget());
}

TEST(SizeGrip2, AFreedTargetDetachesWithoutErrors)
{
    auto* target = new QWidget;
    target->resize(50, 50);
    TSizeGripXP grip(nullptr);
    grip.SetTargetControl(target);
    EXPECT_EQ(grip.Style(), TSizeGrip2::gsXP);
    EXPECT_TRUE(grip.GripWidget());
    // The grip outlives its target here and must drop both pointers by itself. The two calls that
    // follow run with no target at all.
    delete target;
    EXPECT_FALSE(grip.TargetControl());
    EXPECT_FALSE(grip.GripWidget());
    grip.SetEnabled(false);
    grip.SetTargetControl(nullptr);
}

TEST(SizeGrip2, PaintsTheClassicLinesAndTheXpDots)
{
    // PaintIt is given only back, hi and sh. The colour mid is worked out as the mean of back and
    // sh, (200 + 100) / 2 = 150.
    const QColor back(200, 200, 200), hi(255, 255, 255), sh(100, 100, 100), mid(150, 150, 150);
    struct Case {
        TSizeGrip2::TGripStyle style;
        QPoint at;  // relative to the right and bottom edges R, B
        QColor colour;
    } const cases[] = {
        {TSizeGrip2::gsClassic, {-2, -1}, sh},   // k = 2 starts at (R - 2, B - 1)
        {TSizeGrip2::gsClassic, {-1, -2}, sh},   // ... and ends before (R, B - 3)
        {TSizeGrip2::gsClassic, {-3, -1}, mid},  // k = 3
        {TSizeGrip2::gsClassic, {-4, -1}, hi},   // k = 4
        {TSizeGrip2::gsClassic, {-10, -1}, sh},  // k = 10
        {TSizeGrip2::gsClassic, {-1, -1}, back},
        {TSizeGrip2::gsXP, {-4, -4}, sh},
        {TSizeGrip2::gsXP, {-3, -3}, mid},
        {TSizeGrip2::gsXP, {-2, -2}, hi},
        {TSizeGrip2::gsXP, {-12, -4}, sh},
        {TSizeGrip2::gsXP, {-12, -12}, back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.style) << " " << c.at.x() << "," << c.at.y());
        QImage img(15, 15, QImage::Format_RGB32);
        img.fill(back);
        QPainter p(&img);
        TSizeGrip2::PaintIt(p, img.rect(), c.style, back, hi, sh);
        p.end();
        // Offsets count back from the 15 px edge: {-2, -1} is the pixel (13, 14).
        EXPECT_EQ(img.pixelColor(15 + c.at.x(), 15 + c.at.y()), c.colour);
    }
}

TEST(SizeGrip, SitsInTheParentsCornerOnePixelIn)
{
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    auto* g = new TSizeGrip(&parent);
    // 17 px wide and 1 px in from each edge, so the left side is at 300 - 18 = 282. The parent
    // owns the grip.
    EXPECT_EQ(g->geometry(), QRect(300 - 17 - 1, 200 - 17 - 1, 17, 17));
    parent.resize(400, 250);
    EXPECT_EQ(g->geometry(), QRect(400 - 18, 250 - 18, 17, 17));
}
