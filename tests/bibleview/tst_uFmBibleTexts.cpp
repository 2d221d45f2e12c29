/*
 * Tests the list of Bibles in TfmBibleTexts, from its free helper functions up to the live widget.
 * Two plain tests check the row-moving and font-size helpers without a window. The other tests
 * share a fixture that creates four Bibles once per suite and fills a new frame from them before
 * each test. They then act through the model, the selection, the actions or the header, and
 * compare the resulting rows with the expected ones. The volumes outlive each frame, so SetUp has
 * to restore the fields it relies on.
 */
#include "uFmBibleTexts.h"

#include "qvMessages.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"
#include "qvVirtualStringTreeEx.h"
#include "qvVolume.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

std::vector<int> Order(std::initializer_list<int> l) { return std::vector<int>(l); }

}  // namespace

TEST(BibleTextsMoving, SelectedBlocksMoveWholeAndKeepTheirOrder)
{
    struct Case {
        const char* what;
        int count;
        QList<int> selected;
        bool up;
        // Holds the old row indices in their new order. In {0, 4, 1, 2, 3} old row 4 has jumped
        // above the block 1 to 3.
        std::vector<int> want;
    };
    // Each run of adjacent selected rows trades places with the single row next to it. A run
    // already at the edge stays put without holding back the others: with 0, 1 and 4 selected,
    // moving up only swaps old rows 3 and 4.
    const Case cases[] = {
        {"one row up", 4, {2}, true, Order({0, 2, 1, 3})},
        {"one row down", 4, {1}, false, Order({0, 2, 1, 3})},
        {"the first row does not move up", 4, {0}, true, Order({0, 1, 2, 3})},
        {"the last row does not move down", 4, {3}, false, Order({0, 1, 2, 3})},
        {"three adjacent rows down keep their order", 5, {1, 2, 3}, false, Order({0, 4, 1, 2, 3})},
        {"three adjacent rows up keep their order", 5, {1, 2, 3}, true, Order({1, 2, 3, 0, 4})},
        {"a block at the bottom does not move down", 5, {3, 4}, false, Order({0, 1, 2, 3, 4})},
        {"a block at the top does not move up", 5, {0, 1}, true, Order({0, 1, 2, 3, 4})},
        {"two blocks: the one at the top stays, the other moves", 6, {0, 1, 4}, true, Order({0, 1, 2, 4, 3, 5})},
        {"two blocks down: the one at the bottom stays", 6, {1, 4, 5}, false, Order({0, 2, 1, 3, 4, 5})},
        {"two separate rows down", 6, {0, 2}, false, Order({1, 0, 3, 2, 4, 5})},
        {"rows out of range are ignored", 3, {-1, 7, 1}, true, Order({1, 0, 2})},
        {"nothing selected", 3, {}, false, Order({0, 1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MoveSelectedBlocks(c.count, c.selected, c.up), c.want);
    }
}

TEST(BibleTextsMoving, SizesAndTheirList)
{
    EXPECT_EQ(FormatRelativeSize(3), u"+3"_s);
    EXPECT_EQ(FormatRelativeSize(0), u"0"_s);
    EXPECT_EQ(FormatRelativeSize(-2), u"-2"_s);
    const QStringList sizes = FontSizeEntries();
    // The entries run from -30 to +30, so 30 + 1 + 30 = 61, and a size sits at index size + 30.
    // The assertion stops the test before a short list could be indexed out of range.
    ASSERT_EQ(sizes.size(), 61);
    EXPECT_EQ(sizes.first(), u"-30"_s);
    EXPECT_EQ(sizes.at(30), u"0"_s);
    EXPECT_EQ(sizes.last(), u"+30"_s);
}

namespace {

class BibleTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path(), {u"Bibles"_s});
        qvtest::SetAmpleMemory();
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s, u"BBB"_s, u"CCC"_s, u"DDD"_s});
    }
    static void TearDownTestSuite()
    {
        // The volumes go before the temporary directory, whose destructor removes the Bible files
        // from disk.
        qDeleteAll(vols);
        vols.clear();
        qvtest::ClearMemoryFigures();
        delete root;
    }
    void SetUp() override
    {
        // Puts the shared volumes into a known state: CCC unchecked, BBB at size +2, the others
        // checked at size 0. The expected values in the tests below build on this.
        for (TVolume* v : vols) {
            v->Visible = 1;
            v->RelevantFontSize = 0;
        }
        vols[2]->Visible = 0;
        vols[1]->RelevantFontSize = 2;
        frame = std::make_unique<TfmBibleTexts>();
        frame->resize(600, 300);
        // The second argument is the default Bible, here AAA in row 0.
        frame->populate(vols, vols[0]);
        frame->show();
    }
    QStringList Titles() const
    {
        QStringList l;
        for (const TBibleTextRec& r : frame->Rows())
            l << r.description;
        return l;
    }
    QList<bool> Checks() const
    {
        QList<bool> l;
        for (const TBibleTextRec& r : frame->Rows())
            l << r.checked;
        return l;
    }
    void Select(QList<int> rows)
    {
        auto* sm = frame->Table()->selectionModel();
        sm->clearSelection();
        for (int r : rows)
            sm->select(frame->Model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current index without changing the selection just built. For an empty
        // list the current index stays where it was, as clearSelection does not touch it.
        if (!rows.isEmpty())
            sm->setCurrentIndex(frame->Model()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
    }
    static inline QTemporaryDir* root = nullptr;
    static inline QList<TVolume*> vols;
    // Destroyed with the fixture object after each test, and so before TearDownTestSuite deletes
    // the volumes its rows came from.
    std::unique_ptr<TfmBibleTexts> frame;
};

}  // namespace

TEST_F(BibleTexts, PopulateShowsEachBibleAsItIs)
{
    EXPECT_EQ(Titles(), (QStringList{u"AAA"_s, u"BBB"_s, u"CCC"_s, u"DDD"_s}));
    EXPECT_EQ(Checks(), (QList<bool>{true, true, false, true}));
    EXPECT_EQ(frame->getCheckCount(), 3);
    const TBibleTextsModel* m = frame->Model();
    EXPECT_EQ(m->data(m->index(1, 4), Qt::DisplayRole).toString(), u"+2"_s);
    EXPECT_EQ(m->data(m->index(0, 3), Qt::DisplayRole).toString(), u" "_s);  // no font: one blank
    EXPECT_TRUE(m->data(m->index(0, 1), Qt::FontRole).value<QFont>().underline());  // the default Bible
    EXPECT_FALSE(m->data(m->index(1, 1), Qt::FontRole).value<QFont>().underline());
    EXPECT_FALSE(frame->actUp->isEnabled());
}

// A Bible that brought more verse rules than a text may shows, on its
// titles, a warning sign and the sentence that says how many were ignored.
TEST_F(BibleTexts, RefusedRulesAreShownOnTheBiblesTitles)
{
    const QString file = root->filePath(u"Bibles/ManyRules.nt"_s);
    // One rule above the limit is enough to have something refused.
    qvtest::WriteAll(file, qvtest::NewTestamentWithVerseRules(TVolume::kMaxVerseRules + 1));
    TVolume many(std::make_unique<TBibleModule>(file), false, {});
    // Without a sentence here, the tooltip comparison below could pass on two empty strings.
    // Stopping at this point is harmless to the frame, which has not yet been given the local
    // volume.
    ASSERT_FALSE(many.RefusedRules().isEmpty());
    frame->populate({vols[0], &many}, vols[0]);

    const TBibleTextsModel* m = frame->Model();
    for (int column : {1, 2}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(m->data(m->index(1, column), Qt::ToolTipRole).toString(), many.RefusedRules());
        EXPECT_FALSE(m->data(m->index(0, column), Qt::ToolTipRole).isValid()) << "a Bible without refused rules";
    }
    EXPECT_FALSE(m->data(m->index(1, 1), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(m->data(m->index(0, 1), Qt::DecorationRole).isValid());
    frame->populate(vols, vols[0]);  // the rows never outlive the volume
}

TEST_F(BibleTexts, CheckingAndTheDefaultBible)
{
    int boxes = 0;
    // Counts the message boxes and answers each with 1, so the test can tell a refusal with a
    // message from a silent one.
    TScopedMessageBoxHook hook([&](const QString&, const QString&, unsigned) {
        ++boxes;
        return 1;
    });
    TBibleTextsModel* m = frame->Model();
    // The default Bible's row refuses to be unchecked, with a message.
    EXPECT_FALSE(m->setData(m->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(Checks().at(0));
    EXPECT_TRUE(m->setData(m->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(Checks().at(1));

    // "Uncheck all" with no selection leaves only the default checked;
    // "Check all" checks every row.
    Select({});
    frame->actDelAllExecute();
    EXPECT_EQ(Checks(), (QList<bool>{true, false, false, false}));
    frame->actSelAllExecute();
    EXPECT_EQ(Checks(), (QList<bool>{true, true, true, true}));
    // With two or more rows selected, only those.
    Select({0, 3});
    // Row 0 is selected too but stays checked as the default; row 3 is cleared, and the unselected
    // rows 1 and 2 keep their checks.
    frame->actDelAllExecute();
    EXPECT_EQ(Checks(), (QList<bool>{true, true, true, false}));

    // Another default is checked; the former may then be unchecked.
    m->setData(m->index(2, 0), Qt::Unchecked, Qt::CheckStateRole);
    Select({2});
    frame->cmdSetAsDefaultClick();
    EXPECT_EQ(frame->m_defaultVolume, vols[2]);
    EXPECT_TRUE(Checks().at(2));
    EXPECT_TRUE(m->setData(m->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Still the one box from the first refusal: "Uncheck all" passed over the default Bible
    // without a message.
    EXPECT_EQ(boxes, 1);
}

TEST_F(BibleTexts, SelectedRowsMoveAsOneBlock)
{
    // actUp is disabled after populate, so the test enables both actions itself before calling
    // their handlers.
    frame->actUp->setEnabled(true);
    frame->actDown->setEnabled(true);
    Select({1, 2, 3});
    frame->actDownExecute();  // at the bottom: nothing moves
    EXPECT_EQ(Titles(), (QStringList{u"AAA"_s, u"BBB"_s, u"CCC"_s, u"DDD"_s}));
    frame->actUpExecute();
    EXPECT_EQ(Titles(), (QStringList{u"BBB"_s, u"CCC"_s, u"DDD"_s, u"AAA"_s}));
    // The rows moved stay selected.
    EXPECT_EQ(frame->Table()->selectionModel()->selectedRows().size(), 3);
    // This step relies on the selection having followed the block to rows 0 to 2.
    frame->actUpExecute();  // now at the top
    EXPECT_EQ(Titles(), (QStringList{u"BBB"_s, u"CCC"_s, u"DDD"_s, u"AAA"_s}));
}

TEST_F(BibleTexts, FontAndSizeChoices)
{
    struct Case {
        int row;
        QString font, size;
        QString wantFont;
        int wantSize;
    };
    // The cases run in order on one frame. The last one expects -30 because the case before it set
    // that size; the default font entry is stored as an empty font name.
    const Case cases[] = {
        {1, u"Hand Face"_s, u"+3"_s, u"Hand Face"_s, 3},
        {1, TfmBibleTexts::DefaultFontEntry(), u"0"_s, QString(), 0},
        {2, u"Other"_s, u"-30"_s, u"Other"_s, -30},
        {2, u"Other"_s, u"+31"_s, u"Other"_s, -30},  // no such entry: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.toStdString() + " " + c.size.toStdString());
        frame->SetRowFont(c.row, c.font);
        frame->SetRowSize(c.row, c.size);
        EXPECT_EQ(frame->Rows()[size_t(c.row)].Font, c.wantFont);
        EXPECT_EQ(frame->Rows()[size_t(c.row)].RelevantFontSize, c.wantSize);
    }
}

TEST_F(BibleTexts, HeaderClicksSortAndReverse)
{
    frame->SetRowSize(3, u"-5"_s);
    struct Case {
        int column;
        QStringList want;
    };
    // The clicks build on each other: a repeated click on a column reverses it, and a new column
    // starts ascending. Equal rows keep their previous order, even in reverse: AAA and CCC, both
    // of size 0, stay in that sequence in the first two cases.
    const Case cases[] = {
        {4, {u"DDD"_s, u"AAA"_s, u"CCC"_s, u"BBB"_s}},  // -5, 0, 0, +2
        {4, {u"BBB"_s, u"AAA"_s, u"CCC"_s, u"DDD"_s}},  // reversed
        {0, {u"CCC"_s, u"BBB"_s, u"AAA"_s, u"DDD"_s}},  // unchecked first
        {1, {u"AAA"_s, u"BBB"_s, u"CCC"_s, u"DDD"_s}},
        {1, {u"DDD"_s, u"CCC"_s, u"BBB"_s, u"AAA"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Q_EMIT frame->Table()->header()->sectionClicked(c.column);
        EXPECT_EQ(Titles(), c.want);
    }
}

// The frame goes while a cell editor is open: the editor's choice does not
// reach the rows, which are gone by then. The editor shows over its cell
// (the columns have their widths once the table has its own).
TEST_F(BibleTexts, ClosedWhileACellIsEdited)
{
    for (int column : {4, 3}) {
        SCOPED_TRACE(column);
        // Each round ends with the frame destroyed, so the next needs a new one. In the first
        // round this replaces the frame that the test framework had already set up.
        SetUp();
        frame->Table()->setFocus();
        frame->Table()->edit(frame->Model()->index(1, column));
        QApplication::processEvents();
        const QList<QWidget*> editors = frame->Table()->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Makes sure an editor is really open; otherwise destroying the frame would prove nothing.
        ASSERT_TRUE(std::any_of(editors.begin(), editors.end(), [](QWidget* w) { return w->isVisible(); }));
        // The check is that this teardown, with the editor still open, runs through without a
        // crash.
        frame.reset();
    }
}
