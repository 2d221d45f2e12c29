/*
 * Checks text-measuring and font-scaling helpers against what QFontMetrics reports, so the
 * expected widths and heights follow whatever font the machine resolves instead of being fixed
 * pixel counts. One small font builder feeds the measuring tests, which compare overloads taking a
 * widget, a font object, a font name or a painter. The scaling test uses literal numbers, and the
 * last test runs the column layout twice on one list widget to see its state set and then undone.
 */
#include "qvTextMetrics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <gtest/gtest.h>

using namespace GlobalUtils;
using namespace Qt::StringLiterals;

namespace {

QFont TestFont(int points)
{
    QFont f(u"DejaVu Sans"_s);
    f.setPointSize(points);
    return f;
}

}  // namespace

// "+ 20" belongs to the measure with a font object and a scale only: it
// sizes combo-box lists and columns, whose callers count on the room.
TEST(TextMetrics, WidthWithAFontAddsRoomForTheControl)
{
    QWidget control;
    const QFont font = TestFont(10);
    // Empty text returns a plain 0; the extra 20 is not added to it.
    EXPECT_EQ(GetTextWidthW(&control, font, QString(), 1.0), 0);
    EXPECT_GE(GetTextWidthW(&control, font, u"i"_s, 1.0), 21);
    EXPECT_EQ(GetTextWidthW(&control, font, u"Genesis"_s, 1.0), QFontMetrics(font).horizontalAdvance(u"Genesis"_s) + 20);
    EXPECT_EQ(GetTextWidthW(&control, font, u"Genesis"_s, 2.0),
              QFontMetrics(TestFont(20)).horizontalAdvance(u"Genesis"_s) + 20);
    EXPECT_EQ(GetTextWidthW(nullptr, font, u"Genesis"_s, 1.0), GetTextWidthW(&control, font, u"Genesis"_s, 1.0));

    // A font sized in pixels has no point size, so the scale has to act on the pixel size: 12 at
    // scale 2.0 must measure like 24.
    QFont pixels(font);
    pixels.setPixelSize(12);
    QFont doubled(font);
    doubled.setPixelSize(24);
    EXPECT_EQ(GetTextWidthW(&control, pixels, u"Genesis"_s, 2.0), QFontMetrics(doubled).horizontalAdvance(u"Genesis"_s) + 20);
}

TEST(TextMetrics, WidthsAndHeightsByFontName)
{
    const QString name = u"DejaVu Sans"_s;
    const QFontMetrics fm(TestFont(12));
    QWidget control;
    struct Case {
        const char* name;
        int got, want;
    };
    // The 200 characters from code 21 to 220, which the overload taking a control and a font name
    // measures in place of an empty text.
    QString sample;
    for (char16_t c = 21; c <= 220; ++c)
        sample += QChar(c);
    // Empty text differs by overload: with a control and a font name it gives the sample's width
    // or a line's height, while the memory-device and font-object forms give 0.
    const Case cases[] = {
        {"width on a control, nothing added", GetTextWidthW(&control, name, 12, u"Exodus"_s), fm.horizontalAdvance(u"Exodus"_s)},
        {"width without a control", GetTextWidthW(nullptr, name, 12, u"Exodus"_s), fm.horizontalAdvance(u"Exodus"_s)},
        {"an empty text measures the sample", GetTextWidthW(&control, name, 12, QString()), fm.horizontalAdvance(sample)},
        {"width on a memory device", GetTextWidthW(name, 12, u"Exodus"_s), fm.horizontalAdvance(u"Exodus"_s)},
        {"an empty text there is 0", GetTextWidthW(name, 12, QString()), 0},
        {"height on a control", GetTextHeightW(&control, name, 12, u"Exodus"_s), fm.height()},
        {"an empty text measures a line", GetTextHeightW(&control, name, 12, QString()), fm.height()},
        {"height on a memory device", GetTextHeightW(name, 12, u"Exodus"_s), fm.height()},
        {"an empty text there is 0", GetTextHeightW(name, 12, QString()), 0},
        {"height with a font object", GetTextHeightW(&control, TestFont(12), u"Exodus"_s), QFontMetrics(TestFont(12), &control).height()},
        {"an empty text with a font object is 0", GetTextHeightW(&control, TestFont(12), QString()), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
    // Without this, the empty-text case above could pass with both sides 0.
    EXPECT_GT(fm.horizontalAdvance(sample), 0);
    EXPECT_GT(GetTextWidthW(name, 24, u"Exodus"_s), GetTextWidthW(name, 12, u"Exodus"_s));
}

TEST(TextMetrics, DeviceContextAndCanvas)
{
    const QFontMetrics fm(TestFont(10));
    EXPECT_EQ(TextWidthU(fm, QString()), 0);
    EXPECT_EQ(TextHeightU(fm, QString()), 0);
    EXPECT_EQ(TextWidthU(fm, u"Ruth"_s), fm.horizontalAdvance(u"Ruth"_s));
    EXPECT_EQ(TextHeightU(fm, u"Ruth"_s), fm.height());

    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter idle;
    EXPECT_EQ(WideCanvasTextWHU(idle, u"Ruth"_s), QSize(0, 0)) << "a painter not painting measures nothing";
    // Declared after the image so that it is destroyed first; a paint device must outlive its
    // active painter.
    QPainter painter(&image);
    painter.setFont(TestFont(10));
    // Taken from the painter, since the image's resolution can differ from the one behind fm.
    const QFontMetrics onImage = painter.fontMetrics();
    EXPECT_EQ(WideCanvasTextWHU(painter, u"Ruth"_s), QSize(onImage.horizontalAdvance(u"Ruth"_s), onImage.height()));
}

TEST(TextMetrics, ScaledSizesRoundHalfAwayFromZero)
{
    struct Case {
        int size, ppi, scaled;
    };
    // The result is size * ppi / 96: 9 at 120 is 11.25, giving 11; 10 at 72 is 7.5, giving 8; -9
    // at 144 is -13.5, giving -14.
    const Case cases[] = {{10, 96, 10}, {10, 144, 15}, {9, 120, 11}, {10, 72, 8}, {-9, 144, -14}, {0, 192, 0}, {12, 192, 24}};
    for (const Case& c : cases)
        EXPECT_EQ(GetScaledFontSize(c.size, c.ppi), c.scaled) << c.size << " at " << c.ppi;
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    EXPECT_EQ(GetScaledFontSize(10), GetScaledFontSize(10, dpi));
    EXPECT_EQ(AdjustForScreenResolution(96), dpi);
}

TEST(TextMetrics, ListColumnsFromTheWidestItem)
{
    QListWidget list;
    list.resize(400, 200);
    list.addItems({u"Gen"_s, u"Exod"_s, u"Lev"_s, u"Num"_s, u"Deut"_s});
    const QFontMetrics fm(list.font(), &list);
    int widest = 0;
    for (int i = 0; i < list.count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(list.item(i)->text()));
    // Integer division: a widest item of 30 would give 400 / 50 = 8 columns.
    const int columns = 400 / (widest + 20);
    ASSERT_GT(columns, 1);
    CalcAndSetNumOfColumns(&list);
    EXPECT_TRUE(list.isWrapping());
    EXPECT_EQ(list.flow(), QListView::TopToBottom);
    // The grid divides the viewport, which the frame can make narrower than the 400 used for the
    // column count.
    EXPECT_EQ(list.gridSize().width(), list.viewport()->width() / columns);

    // The same list is reused, so the second call must clear the wrapping and grid left by the
    // first.
    list.addItem(QString(200, u'W'));
    CalcAndSetNumOfColumns(&list);
    EXPECT_FALSE(list.isWrapping()) << "an item wider than the list leaves one column";
    EXPECT_FALSE(list.gridSize().isValid());
}
