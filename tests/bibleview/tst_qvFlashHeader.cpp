/*
 * Checks the strip of column titles laid over a reader: when it is shown, what its titles say, and
 * where they stand. The first two tests call plain functions and need no widget. The fixture tests
 * put a real table into a QTextEdit, let the header fetch it through TableOf, and compare the
 * title rectangles with the columns measured from that table. After scrolling or a change of
 * table, the tests call DoPosition before they look at the header again.
 */
#include "qvFlashHeader.h"

#include "qvDocUtils.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// In parallel view the Bibles and commentaries count together and at least two are needed: 1 + 1
// shows the header, 1 + 0 does not. A single view has its own switch, so the last case stays
// hidden although the parallel switch is on and two commentaries exist.
TEST(FlashHeader, ShowsOnlyWhereColumnsStandSideBySide)
{
    struct Case {
        const char* name;
        TFlashHeaderState s;
        bool visible;
    };
    // parallel, in parallel, vertical, Bibles, with cmts, cmts after, cmts
    const Case cases[] = {
        {"two Bibles side by side", {true, true, false, 2, false, false, 0}, true},
        {"switched off", {true, false, false, 2, false, false, 0}, false},
        {"stacked", {true, true, true, 3, false, false, 0}, false},
        {"one Bible", {true, true, false, 1, false, false, 0}, false},
        {"one Bible and a commentary", {true, true, false, 1, false, false, 1}, true},
        {"single with a commentary beside", {false, false, false, 1, true, false, 1}, true},
        {"single with the commentary after", {false, false, false, 1, true, true, 1}, false},
        {"single without commentary", {false, false, false, 1, true, false, 0}, false},
        {"single, header for commentaries off", {false, true, false, 1, false, false, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlashHeaderVisible(c.s), c.visible);
    }
}

TEST(FlashHeader, TitlesNameBiblesThenCommentaries)
{
    // The parallel flag adds a leading space to Bible titles only; commentaries get just the
    // trailing one. The outer parentheses keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(FlashHeaderTitles(true, {u"KJV"_s, u"ASV"_s}, {u"MHC"_s}),
              (QStringList{u" KJV "_s, u" ASV "_s, u"MHC "_s}));
    EXPECT_EQ(FlashHeaderTitles(false, {u"KJV"_s}, {u"MHC"_s, u"TSK"_s}),
              (QStringList{u"KJV "_s, u"MHC "_s, u"TSK "_s}));
    EXPECT_TRUE(FlashHeaderTitles(false, {}, {}).isEmpty());
}

class FlashHeaderOverATable : public ::testing::Test {
protected:
    void SetUp() override
    {
        reader.resize(500, 300);
        QTextCursor c(reader.document());
        QTextTableFormat f;
        f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table = c.insertTable(40, 2, f);
        // Forty rows make the table taller than the 300 pixel reader, which gives the scrolling
        // test a distance to scroll.
        for (int r = 0; r < 40; ++r)
            for (int col = 0; col < 2; ++col)
                table->cellAt(r, col).firstCursorPosition().insertText(u"Verse %1"_s.arg(r + 1));
        header = new TFlashHeader(&reader);
        // The lambda reads the member when called, and a test may replace it later.
        header->TableOf = [this] { return table; };
        reader.show();
        // Showing the reader and handling its pending events settles the viewport size before
        // columns are measured.
        QApplication::processEvents();
    }

    QTextEdit reader;
    QTextTable* table = nullptr;
    TFlashHeader* header = nullptr;
};

TEST_F(FlashHeaderOverATable, TitlesStandOverTheirColumnsWhileTheReaderScrolls)
{
    header->SetContent({u" Bible A "_s, u" Bible B "_s}, 0xFFFFFF, 0, u"Sans"_s);
    header->show();
    const TTableColumns cols = RvBibleUtil::TableColumns(table);
    // Fatal checks, because the loop below indexes both lists.
    ASSERT_EQ(cols.widths.size(), 2);
    ASSERT_EQ(header->TitleRects().size(), 2);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(header->TitleRects()[c].left(), qRound(cols.lefts[c]));
        EXPECT_EQ(header->TitleRects()[c].width(), qRound(cols.widths[c]));
    }
    EXPECT_EQ(header->ShownTitles(), header->Titles());
    // Over the top of the viewport, as wide as it.
    EXPECT_EQ(header->geometry().topLeft(), reader.viewport()->geometry().topLeft());
    EXPECT_EQ(header->width(), reader.viewport()->width());
    EXPECT_GE(header->height(), 14);

    reader.verticalScrollBar()->setValue(reader.verticalScrollBar()->maximum());
    header->DoPosition();
    EXPECT_EQ(header->geometry().topLeft(), reader.viewport()->geometry().topLeft());
    // Scrolling down moves the rows but not the columns, so the left edge measured before still
    // holds.
    EXPECT_EQ(header->TitleRects()[1].left(), qRound(cols.lefts[1]));
}

TEST_F(FlashHeaderOverATable, ALongTitleEndsInAnEllipsisAndNoTableLeavesItBlank)
{
    // 1 + 20 × 22 gives 441 characters, far too many for half of a 500 pixel reader, so the title
    // must be cut.
    const QString longTitle = u" "_s + QString(u"Very long description "_s).repeated(20);
    header->SetContent({longTitle, u" B "_s}, 0xFFFFFF, 0, QString());
    ASSERT_EQ(header->ShownTitles().size(), 2);
    EXPECT_TRUE(header->ShownTitles()[0].endsWith(QChar(0x2026)));
    EXPECT_LT(header->ShownTitles()[0].size(), longTitle.size());

    header->TableOf = [] { return static_cast<QTextTable*>(nullptr); };
    // Replacing TableOf alone is not checked; this call makes the header ask again and drop its
    // rectangles and shown titles.
    header->DoPosition();
    EXPECT_TRUE(header->TitleRects().isEmpty());
    EXPECT_TRUE(header->ShownTitles().isEmpty());
}

}  // namespace
