/*
 * Checks the grid arithmetic of a palette of text cells and the colour lookup behind a colour
 * grid. The palette tests fill it with numbered cells and read back columns, rows, cell indexes
 * and sizes without showing it; clicks go through ClickCell to the OnItemClick handler. The colour
 * tests ask TMyColorSet for the colour and name at a column and row, with a list given and with
 * its fixed table.
 */
#include "qvMyToolPalette.h"

#include "qvVersification.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The caller owns the palette. Captions count from 1 and the attached objects from 0, so cell 3
// has the text "4" and the object 3.
TMyToolPalette* Filled(int count)
{
    auto* p = new TMyToolPalette;
    for (int i = 0; i < count; ++i)
        p->AddString(QString::number(i + 1), i);
    return p;
}

TEST(MyToolPalette, LayoutByCount)
{
    struct Case {
        int count, columns, rows;
    };
    // Rows are the count divided by the columns, rounded up: 20 cells in 3 columns need 7 rows. A
    // single cell still gets 3 columns, and 100 cells get 5.
    const Case cases[] = {{1, 3, 1}, {4, 3, 2}, {20, 3, 7}, {100, 5, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::unique_ptr<TMyToolPalette> p(Filled(c.count));
        EXPECT_EQ(p->ColumnCount(), c.columns);
        EXPECT_EQ(p->RowCount(), c.rows);
    }
}

TEST(MyToolPalette, MaxRowCountAfterFillingAndRefusedWhenEmpty)
{
    struct Case {
        int count, rows, columns;
    };
    // The limit sets the columns: 45 cells at 20 a column need 3. Five cells fit in one column,
    // and the row count then drops to 5 instead of staying at 20.
    const Case cases[] = {{45, 20, 3}, {5, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::unique_ptr<TMyToolPalette> p(Filled(c.count));
        p->SetMaxRowCount(20);
        EXPECT_EQ(p->RowCount(), c.rows);
        EXPECT_EQ(p->ColumnCount(), c.columns);
    }
    TMyToolPalette empty;
    EXPECT_THROW(empty.SetMaxRowCount(20), ERangeError);
    std::unique_ptr<TMyToolPalette> many(Filled(300));
    EXPECT_THROW(many->SetMaxRowCount(2), ERangeError);  // 150 columns
}

TEST(MyToolPalette, NumberingMeasuringAndClick)
{
    std::unique_ptr<TMyToolPalette> p(Filled(5));  // 3 columns, 2 rows
    EXPECT_EQ(p->CellIndex(1, 0), 2);              // down the columns
    EXPECT_EQ(p->CellIndex(2, 1), -1);             // beyond the last cell
    // Now the cells run along the rows: column 1, row 1 is 1 * 3 + 1 = 4, where down the columns
    // it was 1 * 2 + 1 = 3.
    p->SetTopToBottom(false);
    EXPECT_EQ(p->CellIndex(1, 0), 1);
    EXPECT_EQ(p->CellIndex(1, 1), 4);

    TMyToolPalette one;
    EXPECT_EQ(one.CellSize(), QSize(0, 0));
    one.AddString(u"Genesis 1:1"_s);
    const QFontMetrics fm(one.font());
    EXPECT_EQ(one.CellSize().width(), std::min(fm.horizontalAdvance(u"Genesis 1:1"_s) + 8, 200));
    EXPECT_EQ(one.CellSize().height(), std::min(std::max(12, fm.height()) + 2, 30));
    one.SetImages({QIcon()}, QSize(10, 10));
    // The 10 px image adds 14 to the width after the cap of 200 is applied, so a cell with an
    // image can be wider than 200.
    EXPECT_EQ(one.CellSize().width(), std::min(fm.horizontalAdvance(u"Genesis 1:1"_s) + 8, 200) + 14);

    QString text;
    int index = -1;
    QVariant object;
    p->OnItemClick = [&](TMyToolPalette*, const QString& t, int i, const QVariant& o) {
        text = t;
        index = i;
        object = o;
    };
    p->ClickCell(3);
    EXPECT_EQ(text, u"4"_s);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(object.toInt(), 3);
    // The five cells have indexes 0 to 4, so this click must not reach the handler and index keeps
    // its 3.
    p->ClickCell(5);
    EXPECT_EQ(index, 3);
}

TEST(MyColorSet, ListAndFixedTable)
{
    const TMyColorSet empty(QString{});
    EXPECT_EQ(empty.RowCount(), 1);
    TColor c = 0;
    QString name;
    empty.GetColorInfo(3, 0, c, name);
    EXPECT_EQ(c, RGB(255, 255, 255));
    EXPECT_EQ(name, u"White"_s);

    // The list is decimal numbers with commas between them. RGB keeps red in the lowest byte, so
    // this reads "255,65280".
    const TMyColorSet two(QString::number(RGB(255, 0, 0)) + u","_s + QString::number(RGB(0, 255, 0)));
    struct Case {
        int column, row;
        TColor color;
        const char* name;
    };
    const Case cases[] = {{0, 0, RGB(255, 0, 0), "Custom"}, {1, 0, RGB(0, 255, 0), "Custom"},
                          {2, 0, RGB(255, 255, 255), "White"}, {0, 1, RGB(255, 255, 255), "White"}};
    for (const Case& k : cases) {
        two.GetColorInfo(k.column, k.row, c, name);
        EXPECT_EQ(c, k.color);
        EXPECT_EQ(name, QString::fromLatin1(k.name));
    }
    EXPECT_EQ(TMyColorSet(u"1,2,3,4,5,6,7,8,9"_s).RowCount(), 2);

    const TMyColorSet fixed;
    fixed.GetColorInfo(2, 1, c, name);
    EXPECT_EQ(c, RGB(255, 255, 0));
    EXPECT_EQ(name, u"Yellow"_s);
    fixed.GetColorInfo(7, 2, c, name);
    EXPECT_EQ(name, u"White"_s);
    // Three rows of 8 columns; the same width makes the nine colours above take 2 rows.
    EXPECT_EQ(fixed.Colors(3).size(), 24);
    EXPECT_EQ(two.Colors(3).at(1), RGB(0, 255, 0));
}

}  // namespace
