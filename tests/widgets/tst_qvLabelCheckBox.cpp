/*
 * Checks a label that acts as a check box: when it changes state and calls its click handler, how
 * much wider than a plain label it asks to be, and what it paints. State changes from code and
 * from the mouse end in the same OnClick, which runs after the new state is set. Painting is
 * checked by comparing regions of images, so no exact glyph is assumed.
 */
#include "qvLabelCheckBox.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(LabelCheckBox, SetCheckedClicksOnlyOnAChange)
{
    // A click is reported just when the new state differs from the old one, in either direction.
    const struct {
        bool start, set;
        int clicks;
    } cases[] = {
        {false, false, 0},
        {true, true, 0},
        {false, true, 1},
        {true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.set);
        TLabelCheckBox box;
        box.SetChecked(c.start);  // before the handler: creation fires nothing
        int clicks = 0;
        box.OnClick = [&](TLabelCheckBox* sender) {
            EXPECT_EQ(sender, &box);
            EXPECT_EQ(sender->Checked(), c.set) << "the state has changed when the handler runs";
            ++clicks;
        };
        box.SetChecked(c.set);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(box.Checked(), c.set);
    }
}

TEST(LabelCheckBox, MouseClickToggles)
{
    TLabelCheckBox box;
    box.setText(u"Done"_s);
    box.resize(120, 20);
    box.show();
    int clicks = 0;
    box.OnClick = [&](TLabelCheckBox*) { ++clicks; };
    EXPECT_FALSE(box.Checked());
    // Pressing marks the box as pushed but does not toggle it yet. The state changes on release,
    // if that happens over the label.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_TRUE(box.Pushed());
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_FALSE(box.Pushed());
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(clicks, 1);
    // Released outside the label: no click.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(8, 10));
    // The label is 120 wide, so x 500 is well outside and the press is dropped.
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(500, 10));
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(clicks, 1);
    // Other buttons do nothing.
    QTest::mouseClick(&box, Qt::RightButton, {}, QPoint(8, 10));
    EXPECT_EQ(clicks, 1);
}

TEST(LabelCheckBox, CaptionLeavesRoomForTheBox)
{
    TLabelCheckBox box;
    box.setText(u"Done"_s);
    QLabel plain(u"Done"_s);
    // The 16 extra pixels are the glyph's column, the same width at which the painting test below
    // splits its images.
    EXPECT_EQ(box.sizeHint().width(), plain.sizeHint().width() + 16);
}

// What PaintToCanvas draws into an image: the glyph differs between the two
// states, the caption's column is the same.
QImage Painted(bool checked)
{
    TLabelCheckBox box;
    box.setText(u"Done"_s);
    box.SetChecked(checked);
    QImage img(100, 20, QImage::Format_ARGB32);
    // A marker colour: a pixel that is still magenta afterwards was not painted.
    img.fill(Qt::magenta);
    QPainter p(&img);
    box.PaintToCanvas(&p, QRect(0, 0, 100, 20));
    return img;
}

TEST(LabelCheckBox, PaintToCanvasDrawsGlyphAndCaption)
{
    // The 100 pixel width is split into 16 for the glyph, which must differ between the states,
    // and 84 for the caption, which must not shift or change with them.
    const QImage off = Painted(false), on = Painted(true);
    EXPECT_NE(off.copy(0, 0, 16, 20), on.copy(0, 0, 16, 20)) << "the glyph shows the state";
    EXPECT_EQ(off.copy(16, 0, 84, 20), on.copy(16, 0, 84, 20));
    // The whole rectangle is painted (background), and the caption left marks.
    EXPECT_NE(off.pixel(50, 1), QColor(Qt::magenta).rgba());
    const QImage blankCaption = [] {
        TLabelCheckBox box;
        QImage img(100, 20, QImage::Format_ARGB32);
        QPainter p(&img);
        box.PaintToCanvas(&p, QRect(0, 0, 100, 20));
        return img;
    }();
    // The box without a text is the reference for the caption's column, so the difference shows
    // that the caption was drawn.
    EXPECT_NE(off.copy(16, 0, 84, 20), blankCaption.copy(16, 0, 84, 20));
}

}  // namespace
