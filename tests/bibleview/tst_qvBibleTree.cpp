/*
 * Drives the Bible tree widget through its model, view and popups, and compares what the reader
 * would see or trigger with known facts of the canon. A place is a packed book, chapter and verse,
 * where a zero part means the node stops at the level above. Tests first give the tree a coverage
 * or a volume, since it has no rows before that, then look nodes up by place and read text,
 * colour, selection or geometry from them. Places the tree reports through its callback collect in
 * a list, so both their order and their number can be checked. The scratch folder and the test
 * Bible are shared by the whole suite, while the settings and the tree are new for each test.
 */
#include "qvBibleTree.h"

#include "qvConst.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvQtColors.h"
#include "qvReaderLinks.h"
#include "qvRenderPrep.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Leaving out the verse gives a chapter place, and leaving out the chapter too gives a book place.
// Each part is cast to a byte, so arguments must stay within 0 to 255 or they wrap to another
// place.
TBCV P(int b, int c = 0, int v = 0) { return _BCV(uint8_t(b), uint8_t(c), uint8_t(v)); }

// Each test gets its own tree and settings, so expanded nodes, colours and recorded places do not
// carry over. What is static is built once and must be left as it was found.
class BibleTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder comes first because the program paths, the language files and the Bibles
        // below are all placed inside it.
        root = new QTemporaryDir;
        qvtest::UseScratchProgram(root->path());
        // The tests compare against English book names such as Genesis and John, so the language
        // is fixed here.
        qvtest::UseEnglishLocalization(root->filePath(u"langs"_s));
        SetDefaultSkinColors();
        vols = qvtest::MakeTextBibles(root->filePath(u"Bibles"_s), {u"AAA"_s});
    }
    static void TearDownTestSuite()
    {
        // The volumes go before the temporary folder, whose destructor deletes the files they were
        // made from.
        qDeleteAll(vols);
        vols.clear();
        delete root;
    }

    void SetUp() override
    {
        // The settings must exist before the tree, because a new tree takes its colours from them.
        // TearDown undoes the two in reverse order.
        iniFile = std::make_unique<TqVMemIniFileEx>(root->filePath(u"config.ini"_s));
        tree = std::make_unique<TfmBibleTree>();
        tree->resize(300, 500);
        // Records every place the tree asks to show. The tests compare the whole list or its size,
        // so an extra call is noticed as well as a missing one.
        tree->OnShowBCV = [this](TfmBibleTree* sender, TBCV bcv) {
            EXPECT_EQ(sender, tree.get());
            shown.push_back(bcv);
        };
        tree->show();
    }
    void TearDown() override
    {
        tree.reset();
        iniFile.reset();
    }

    TBibleTreeModel* Model() const { return tree->vt->TreeModel(); }
    // Gives an invalid index when the current coverage has no such place. Look the node up again
    // after a change of coverage, since an index taken earlier may belong to rows that are gone.
    QModelIndex Node(TBCV bcv) const { return Model()->IndexOf(bcv); }
    QString TopText(int row) const { return Model()->index(row, 0).data().toString(); }
    // Only the height is centred: x counts from the left edge of the row's rectangle, so a small x
    // falls on the text and a large one beside it. The node's parents must be expanded, as Qt
    // gives an empty rectangle for a row that is not laid out.
    QPoint Centre(const QModelIndex& index, int x) const
    {
        const QRect r = tree->vt->visualRect(index);
        return {r.left() + x, r.center().y()};
    }

    static inline QTemporaryDir* root = nullptr;
    // Owned by the suite and freed in TearDownTestSuite; the tests only lend these pointers to the
    // tree.
    static inline QList<TVolume*> vols;
    std::unique_ptr<TfmBibleTree> tree;
    QList<TBCV> shown;
};

TEST_F(BibleTree, CoverageGivesTheBooksOfTheTestament)
{
    // A new tree has no books until it is given a coverage, whichever it is.
    EXPECT_EQ(Model()->rowCount(), 0);
    tree->SetVolume(ONT_Type, false);
    EXPECT_EQ(Model()->rowCount(), 66);

    struct Case {
        TVolumeType type;
        int count;
        QString first, last;
    };
    // The cases run on one tree, so each step is also a switch from the coverage before it.
    for (const Case& c : {Case{OT_Type, 39, u"Genesis"_s, u"Malachi"_s}, Case{NT_Type, 27, u"Matthew"_s, u"Revelation"_s},
                          Case{ONT_Type, 66, u"Genesis"_s, u"Revelation"_s}}) {
        tree->SetVolume(c.type, false);
        EXPECT_EQ(Model()->rowCount(), c.count);
        EXPECT_EQ(TopText(0), c.first);
        EXPECT_EQ(TopText(c.count - 1), c.last);
        // Book numbers run through both testaments, so row 0 of the New Testament is book 40, not
        // book 1: 39 books come before it and 27 follow, 66 in all.
        EXPECT_EQ(TBibleTreeModel::BCVOf(Model()->index(0, 0)), P(c.type == NT_Type ? 40 : 1));
    }
}

TEST_F(BibleTree, SameCoverageKeepsTheTreeUnlessForced)
{
    tree->SetVolume(ONT_Type, false);
    const QModelIndex gen = Node(P(1));
    tree->vt->expand(gen);
    // Asking for the coverage already shown must not rebuild the rows, or the reader's open books
    // would close. The forced call below does rebuild, and the collapsed node is the proof.
    tree->SetVolume(ONT_Type, false);
    EXPECT_TRUE(tree->vt->isExpanded(Node(P(1))));
    tree->SetVolume(ONT_Type, true);
    EXPECT_FALSE(tree->vt->isExpanded(Node(P(1))));
}

TEST_F(BibleTree, SwitchingCoverageKeepsThePlaceWhenStillShown)
{
    tree->SetVolume(ONT_Type, false);
    tree->SetBCV(P(43, 3, 16));
    tree->SetVolume(NT_Type, false);
    EXPECT_EQ(TopText(0), u"Matthew"_s);
    // John is in both coverages, so the focused verse is found again among the new rows although
    // its book has moved from row 42 to row 3.
    EXPECT_EQ(tree->GetBCV(), P(43, 3, 16));
    EXPECT_TRUE(tree->vt->selectionModel()->isSelected(Node(P(43, 3, 16))));

    // Not in the Old Testament: nothing is focused there.
    tree->SetVolume(OT_Type, false);
    EXPECT_EQ(tree->GetBCV(), BCV0);
}

TEST_F(BibleTree, NodesFollowTheVersification)
{
    tree->SetVolume(NT_Type, false);
    // Children counts, and each node's parent and row agree with its place.
    struct Case {
        TBCV node;
        int row, children;
        TBCV parent;
    };
    // A row is the chapter or verse number less one, and for a book its distance from the first
    // book covered: Matthew, book 40, is row 0 here, and John 3:16 is row 15 under John 3. Book 57
    // has a single chapter, which still gets its own node between the book and its 25 verses.
    for (const Case& c : {Case{P(40), 0, 28, BCV0}, Case{P(43, 3), 2, 36, P(43)}, Case{P(43, 3, 16), 15, 0, P(43, 3)},
                          Case{P(66, 22, 21), 20, 0, P(66, 22)}, Case{P(57, 1), 0, 25, P(57)}}) {
        const QModelIndex index = Node(c.node);
        ASSERT_TRUE(index.isValid());
        EXPECT_EQ(index.row(), c.row);
        EXPECT_EQ(Model()->rowCount(index), c.children);
        // Levels count from 0 for a book to 2 for a verse, so books and chapters can be expanded
        // and verses cannot.
        EXPECT_EQ(Model()->hasChildren(index), TBibleTreeModel::LevelOf(c.node) < 2);
        EXPECT_EQ(TBibleTreeModel::BCVOf(index.parent()), c.parent);
        // Going from a node to its parent and back by row must give the same index. Qt's views
        // rely on this agreement to keep selection and expansion on the right node.
        EXPECT_EQ(Model()->index(c.row, 0, index.parent()), index);
    }
    // Places outside the tree have no node.
    for (TBCV bad : {P(1), P(43, 22), P(43, 3, 37), P(0), P(67)})
        EXPECT_FALSE(Node(bad).isValid()) << bad.val;
}

TEST_F(BibleTree, SetBCVExpandsAsFarAsThePlaceGoes)
{
    tree->SetVolume(ONT_Type, false);
    tree->SetBCV(P(43, 3, 16));
    EXPECT_TRUE(tree->vt->isExpanded(Node(P(43))));
    EXPECT_TRUE(tree->vt->isExpanded(Node(P(43, 3))));
    EXPECT_EQ(tree->GetBCV(), P(43, 3, 16));
    EXPECT_TRUE(tree->vt->selectionModel()->isSelected(Node(P(43, 3, 16))));

    // Starts the next step from closed books, so that an open one can only come from the call that
    // follows.
    tree->vt->OptimizedFullCollapse();
    EXPECT_FALSE(tree->vt->isExpanded(Node(P(43))));

    // A chapter the book does not have: the book opens, nothing else changes.
    tree->vt->selectionModel()->clear();
    // Genesis has 50 chapters, so chapter 51 is one past the end and the walk stops at the book.
    tree->SetBCV(P(1, 51, 1));
    EXPECT_TRUE(tree->vt->isExpanded(Node(P(1))));
    EXPECT_TRUE(tree->vt->selectionModel()->selectedIndexes().isEmpty());

    // A place without a verse opens its chapter and selects nothing.
    tree->SetBCV(P(19, 23));
    EXPECT_TRUE(tree->vt->isExpanded(Node(P(19, 23))));
    EXPECT_TRUE(tree->vt->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(BibleTree, BookNamesInTheirFormsAndNumbering)
{
    tree->SetVolume(ONT_Type, false);
    EXPECT_EQ(tree->BookNumberingFormat(), u"%s %d"_s);
    EXPECT_EQ(tree->NodeText(P(1)), u"Genesis"_s);
    tree->SetBookAlias(3);
    EXPECT_EQ(tree->NodeText(P(1)), u"Gen"_s);
    EXPECT_EQ(TopText(0), u"Gen"_s);
    // Forms outside the table show the full name instead of reading past it.
    for (int alias : {0, 4, -1}) {
        tree->SetBookAlias(alias);
        EXPECT_EQ(tree->NodeText(P(19)), u"Psalms"_s);
    }
    tree->SetBookAlias(1);

    // The format is used only with numbering on.
    tree->SetBookNumberingFormat(u"%d. %s"_s);
    EXPECT_EQ(tree->NodeText(P(1)), u"Genesis"_s);
    tree->SetUseNumbersForBooks(true);
    EXPECT_EQ(tree->NodeText(P(1)), u"1. Genesis"_s);
    // Rows count from 0 while book numbers count from 1, so with all 66 books shown row 42 is book
    // 43.
    EXPECT_EQ(TopText(42), u"43. John"_s);

    // A usable format holds one %s for the name and one %d for the number; a doubled percent sign
    // prints as one. The formats that break this rule fall back to the plain name, so a badly
    // edited setting still gives readable books.
    const struct {
        QString format, expected;
    } cases[] = {
        {u"%s %d"_s, u"Genesis 1"_s},
        {u"%s (%d)"_s, u"Genesis (1)"_s},
        {u"100%% %s %d"_s, u"100% Genesis 1"_s},
        {u"%s"_s, u"Genesis"_s},            // no number
        {u"%d"_s, u"Genesis"_s},            // no name
        {u"%d %s %s"_s, u"Genesis"_s},      // more placeholders than values
        {u"%d %s %x"_s, u"Genesis"_s},      // an unknown placeholder
        {u"%d %s %n"_s, u"Genesis"_s},      // never written through as a format
        {u"%d %s %"_s, u"Genesis"_s},       // a lone percent sign at the end
        {u""_s, u"Genesis"_s},
    };
    for (const auto& c : cases) {
        tree->SetBookNumberingFormat(c.format);
        EXPECT_EQ(tree->NodeText(P(1)), c.expected) << c.format.toStdString();
    }
}

TEST_F(BibleTree, ChapterAndVerseTexts)
{
    tree->SetVolume(ONT_Type, false);
    EXPECT_EQ(tree->NodeText(P(1, 6)), u"6"_s);
    EXPECT_EQ(tree->NodeText(P(1, 6, 9)), u"9"_s);
    tree->SetShowGreekAbbrevForChapters(true);
    // The Greek numeral is added after the number and a slash. The verse below keeps its plain
    // number, since the option concerns chapters.
    EXPECT_EQ(tree->NodeText(P(1, 6)), u"6/"_s + GlobalUtils::toGrString(6));
    EXPECT_EQ(tree->NodeText(P(1, 6, 9)), u"9"_s);
}

TEST_F(BibleTree, IncrementalSearchOverVisibleNodes)
{
    tree->SetVolume(ONT_Type, false);
    // The search text is in capitals while the node reads Exodus, so the match must ignore case.
    // It moves the focus, which is what GetBCV reports.
    tree->vt->keyboardSearch(u"EXO"_s);
    EXPECT_EQ(tree->GetBCV(), P(2));
}

TEST_F(BibleTree, DragCarriesTheVersesOfAChapterOrOneVerse)
{
    tree->SetVolume(ONT_Type, false);
    // Nothing to carry without a Bible.
    EXPECT_EQ(tree->MakeDragData(P(43, 3)), nullptr);
    tree->SetVolume(vols[0]);

    // The caller owns the returned data, hence the unique_ptr here and for the single verse below.
    std::unique_ptr<QMimeData> chapter(tree->MakeDragData(P(43, 3)));
    ASSERT_TRUE(chapter);
    // The payload is the volume's title on a line of its own, then one line per verse. As the last
    // line also ends in a line break, split gives an empty piece at the end, which the expected
    // size counts.
    const QList<QByteArray> lines = chapter->data(QString::fromLatin1(BibleTreeVersesMime)).split('\n');
    ASSERT_EQ(lines.size(), 1 + 36 + 1);  // title, 36 verses, the final line break
    EXPECT_EQ(lines[0], "AAA");
    // Verse indexes run on without gaps inside a chapter, so verse n has index first + n - 1:
    // verse 36 is first + 35, and verse 16 further down is first + 15.
    const int first = GlobalUtils::getVerseIndex(43, 3, 1);
    EXPECT_EQ(lines[1], QByteArray::number(first) + ",0");
    EXPECT_EQ(lines[36], QByteArray::number(first + 35) + ",0");
    EXPECT_EQ(chapter->text(), u"John 3:1-36"_s);

    std::unique_ptr<QMimeData> verse(tree->MakeDragData(P(43, 3, 16)));
    ASSERT_TRUE(verse);
    EXPECT_EQ(verse->data(QString::fromLatin1(BibleTreeVersesMime)),
              "AAA\n" + QByteArray::number(first + 15) + ",0\n");
    EXPECT_EQ(verse->text(), u"John 3:16"_s);

    EXPECT_EQ(tree->MakeDragData(P(43)), nullptr);
}

TEST_F(BibleTree, GridOfChaptersOrVerses)
{
    tree->SetVolume(ONT_Type, false);
    // The first chapter of 40 verses.
    TBCV forty;
    // Both loops test forty, so the search stops at the first match instead of going on to
    // overwrite it. Because the chapter is found at run time, its label and last cell in the table
    // are computed from it.
    for (int b = 1; b <= BOOK_COUNT && forty.isZero(); ++b)
        for (int c = 1; c <= GlobalUtils::BkToChpCnt(b) && forty.isZero(); ++c)
            if (GlobalUtils::LstVsOfChp(b, c) == 40)
                forty = P(b, c);
    ASSERT_FALSE(forty.isZero());

    // The grid takes as many columns as its rows need: 150 cells in 10 rows fill 15 columns and 40
    // in 5 rows fill 8. With 14 cells in 5 rows the third column is needed but holds only 4, so
    // its last position stays empty.
    const struct {
        TBCV node;
        int count, rows, columns;
        QString label;
        TBCV lastCell;
    } cases[] = {
        {P(19), 150, 10, 15, u"  Psalms  "_s, P(19, 150)},
        {P(1), 50, 5, 10, u"  Genesis  "_s, P(1, 50)},
        {forty, 40, 5, 8, u"  %1 %2  "_s.arg(gc_Books[forty.bi()].aliases[1].name).arg(forty.ci()),
         P(forty.bi(), forty.ci(), 40)},
        {P(64, 1), 14, 5, 3, u"  3 John 1  "_s, P(64, 1, 14)},
    };
    TBibleTreePalette* palette = nullptr;
    for (const auto& c : cases) {
        ASSERT_TRUE(tree->ShowGridPopup(c.node, {10, 10}));
        // The palette is read after the first popup has opened and then compared by pointer, so a
        // second palette made for a later node would show up here.
        if (!palette)
            palette = tree->Palette();
        EXPECT_EQ(tree->Palette(), palette);  // made once
        EXPECT_TRUE(tree->popup->isVisible());
        EXPECT_EQ(tree->lblBookChapter->text(), c.label);
        EXPECT_EQ(palette->GetCount(), c.count);
        EXPECT_EQ(palette->RowCount(), c.rows);
        EXPECT_EQ(palette->ColumnCount(), c.columns);
        EXPECT_EQ(palette->CellText(0), u"1"_s);
        // Numbered down the columns: the first cell of the second column
        // follows the last of the first.
        auto* grid = qobject_cast<QGridLayout*>(palette->layout());
        ASSERT_TRUE(grid);
        // The layout's own item order does not matter, as each button is checked against the row
        // and column it really occupies.
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rs = 0, cs = 0;
            grid->getItemPosition(i, &row, &column, &rs, &cs);
            auto* cell = qobject_cast<QToolButton*>(grid->itemAt(i)->widget());
            ASSERT_TRUE(cell);
            // For Psalms, with 10 rows, the button in column 2, row 2 must read 2 * 10 + 2 + 1 =
            // 23.
            EXPECT_EQ(cell->text().toInt(), column * c.rows + row + 1);
        }
        EXPECT_EQ(palette->CellPlace(c.count - 1), c.lastCell);
        tree->popup->close();
    }

    // A cell click shows its place and closes the popup.
    tree->ShowGridPopup(P(19), {10, 10});
    // Cells are numbered from 0, so cell 22 is chapter 23.
    tree->Palette()->ClickCell(22);
    EXPECT_EQ(shown, QList<TBCV>{P(19, 23)});
    EXPECT_FALSE(tree->popup->isVisible());

    // Verse nodes have no grid.
    EXPECT_FALSE(tree->ShowGridPopup(P(19, 23, 1), {10, 10}));
}

TEST_F(BibleTree, ClicksAndEnterShowThePlace)
{
    tree->SetVolume(ONT_Type, false);
    // An item view receives its mouse events on the viewport, so clicks go there, while the key
    // press below goes to the view itself.
    QWidget* vp = tree->vt->viewport();

    // A left click on the text of a book node gives the book alone.
    QTest::mouseClick(vp, Qt::LeftButton, {}, Centre(Node(P(2)), 4));
    EXPECT_EQ(shown, QList<TBCV>{P(2)});
    // Beside the text nothing is shown.
    QTest::mouseClick(vp, Qt::LeftButton, {}, Centre(Node(P(2)), 250));
    EXPECT_EQ(shown.size(), 1);

    // Enter on the focused node.
    tree->SetBCV(P(43, 3, 16));
    QTest::keyClick(tree->vt, Qt::Key_Return);
    EXPECT_EQ(shown.last(), P(43, 3, 16));

    // A right click on a chapter opens its verse grid, on a verse nothing.
    QTest::mouseClick(vp, Qt::RightButton, {}, Centre(Node(P(43, 3)), 4));
    EXPECT_TRUE(tree->popup->isVisible());
    // John 3 has 36 verses. Both right-clicked rows are laid out because SetBCV above opened the
    // book and the chapter.
    EXPECT_EQ(tree->Palette()->GetCount(), 36);
    tree->popup->close();
    QTest::mouseClick(vp, Qt::RightButton, {}, Centre(Node(P(43, 3, 16)), 4));
    EXPECT_FALSE(tree->popup->isVisible());
    // One place came from the left click and one from Enter, so neither right click reported
    // anything.
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(BibleTree, ColoursFromTheSkinOrTheCustomSettings)
{
    // A pale background, a dark blue text colour and a nearly black background, chosen to fall on
    // both sides of the dark test.
    const TColor back = RGB(233, 232, 192), font = RGB(0, 34, 75), dark = RGB(20, 20, 30);

    // The skin's colours by default, whatever is given.
    tree->SetFormColors(dark, font);
    EXPECT_EQ(tree->BackGroundColor(), g_clSknListNormal);
    EXPECT_EQ(tree->FontColor(), g_clSknListNormalText);

    // With this switch off the colours passed to SetFormColors take effect. It is read during that
    // call, so it must be written first.
    iniFile->WriteBool(u"general"_s, u"Bible.tree.background.skin"_s, false);
    tree->SetFormColors(back, font);
    EXPECT_EQ(tree->BackGroundColor(), back);
    EXPECT_EQ(tree->FontColor(), font);
    EXPECT_FALSE(tree->IsDarkBackground());
    EXPECT_EQ(tree->vt->palette().color(QPalette::Base), ToQColor(back));
    // Old Testament nodes are green and New Testament nodes red at every level. The dark
    // background further down gets a lighter pair, since these two would hardly show on it.
    EXPECT_EQ(tree->NodeTextColor(P(1), false), RGB(0, 102, 0));
    EXPECT_EQ(tree->NodeTextColor(P(40, 1), false), RGB(128, 0, 0));
    // On a selected row the same testament colour is brightened by 50.
    EXPECT_EQ(tree->NodeTextColor(P(40, 1), true), GlobalSkins::AdjustBrightness(RGB(128, 0, 0), 50));

    tree->SetFormColors(dark, font);
    EXPECT_TRUE(tree->IsDarkBackground());
    EXPECT_EQ(tree->NodeTextColor(P(39, 1, 1), false), RGB(100, 200, 100));
    EXPECT_EQ(tree->NodeTextColor(P(66), false), RGB(234, 128, 128));

    // A new tree takes the configured colours.
    iniFile->WriteInteger(u"general"_s, u"Bible.tree.background.color"_s, dark);
    // The skin switch is still off, so the constructor reads the background just stored. No text
    // colour was stored, so the tree falls back to its default dark blue.
    TfmBibleTree other;
    EXPECT_EQ(other.BackGroundColor(), dark);
    EXPECT_EQ(other.FontColor(), RGB(0, 34, 75));
}

namespace {

// The contrast ratio of two colours as WCAG 2 defines it (1 to 21).
double Contrast(const QColor& a, const QColor& b)
{
    // Turns a channel of 0 to 255 into linear light of 0 to 1, because stored values are not
    // proportional to brightness. Very dark values use the straight part of the curve, the rest
    // the power part; 255 gives 1.
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The three weights add up to 1, so black has luminance 0 and white 1. Green counts most
    // because the eye is most sensitive to it.
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    };
    double x = luminance(a), y = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1.
    if (x < y)
        std::swap(x, y);
    // The added 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 =
    // 21, and two equal colours give 1.
    return (x + 0.05) / (y + 0.05);
}

}  // namespace

// The selected row showed green text on the blue selection, a contrast of
// about 1:1: the testament colour was lightened without a look at the
// selection it is drawn on.
TEST_F(BibleTree, SelectedRowTextReadsOnTheSelection)
{
    // The first case ignores its two colours, as the skin supplies them. The image case is
    // separate because nodes with images have no testament colour of their own.
    const struct {
        const char* what;
        bool skin;
        TColor back, font;
        bool images;
    } cases[] = {
        {"the skin's colours", true, 0, 0, false},
        {"custom light colours", false, RGB(233, 232, 192), RGB(0, 34, 75), false},
        {"custom dark colours", false, RGB(20, 20, 30), RGB(220, 220, 200), false},
        {"custom colours over a mid-grey", false, RGB(128, 128, 128), RGB(0, 0, 0), false},
        {"custom light colours with images", false, RGB(233, 232, 192), RGB(0, 34, 75), true},
    };
    QList<QIcon> icons;
    for (int i = 0; i < 6; ++i) {
        QPixmap pm(16, 16);
        pm.fill(Qt::gray);
        icons.push_back(QIcon(pm));
    }
    tree->SetVolume(ONT_Type, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The switch has to be stored before SetFormColors, which decides by it whether to use the
        // given colours.
        iniFile->WriteBool(u"general"_s, u"Bible.tree.background.skin"_s, c.skin);
        tree->SetFormColors(c.back, c.font);
        tree->vt->SetImages(c.images ? icons : QList<QIcon>{});
        // Books, chapters and verses from both testaments, since the text colour depends on the
        // testament.
        for (const TBCV node : {P(1), P(19, 119), P(39, 4, 6), P(40), P(43, 3, 16)}) {
            SCOPED_TRACE(tree->NodeText(node).toStdString());
            tree->SetBCV(node);
            const QModelIndex index = Node(node);
            // SetBCV selects nothing for a place without a verse, so the book and chapter nodes
            // must be selected here.
            tree->vt->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            const QStyleOptionViewItem option = tree->vt->ItemOption(index);
            ASSERT_TRUE(option.state & QStyle::State_Selected);
            // Qt draws the selection with the Inactive colours once the window loses focus, so the
            // text must be readable in both groups.
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                const QColor text = option.palette.color(group, QPalette::HighlightedText);
                const QColor selection = option.palette.color(group, QPalette::Highlight);
                // 4.5 is the least contrast WCAG asks for in text of normal size at level AA.
                EXPECT_GE(Contrast(text, selection), 4.5)
                    << text.name().toStdString() << " on " << selection.name().toStdString();
            }
        }
    }
    tree->vt->SetImages({});
}

TEST_F(BibleTree, ImagesByLevelAndTestament)
{
    tree->SetVolume(ONT_Type, false);
    // Without images the text colour tells the testaments apart. Once images are set they take
    // over that task, and the model stops giving a text colour.
    EXPECT_TRUE(Node(P(1)).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(Node(P(1)).data(Qt::DecorationRole).isValid());

    QList<QIcon> icons;
    for (int i = 0; i < 6; ++i) {
        QPixmap pm(16, 16);
        // The red value carries the icon's position in the list: 0, 40, 80 up to 200. imageOf
        // divides it by 40 to learn which icon a node received.
        pm.fill(QColor(i * 40, 0, 0));
        icons.push_back(QIcon(pm));
    }
    tree->vt->SetImages(icons);
    const auto imageOf = [&](TBCV bcv) {
        const QIcon icon = Node(bcv).data(Qt::DecorationRole).value<QIcon>();
        return icon.pixmap(16, 16).toImage().pixelColor(0, 0).red() / 40;
    };
    // The position is the level, 0 to 2, plus 3 in the New Testament: Malachi 1:1 gives 2 and
    // Revelation 22:21 gives 2 + 3 = 5.
    EXPECT_EQ(imageOf(P(1)), 0);
    EXPECT_EQ(imageOf(P(39, 1)), 1);
    EXPECT_EQ(imageOf(P(39, 1, 1)), 2);
    EXPECT_EQ(imageOf(P(40)), 3);
    EXPECT_EQ(imageOf(P(66, 22, 21)), 5);
    EXPECT_FALSE(Node(P(1)).data(Qt::ForegroundRole).isValid());

    tree->vt->SetImages({});
    EXPECT_FALSE(Node(P(1)).data(Qt::DecorationRole).isValid());
}

}  // namespace

namespace {

// A tip window that keeps what it showed.
class TTreeTip : public ITipWindow {
public:
    bool GetCanRender() const override { return canRender; }
    bool IsActiveWindow() const override { return false; }
    bool IsVisible() const override { return shown; }
    QRect Geometry() const override { return {}; }
    // Each tip starts with an empty document, so text from the tip before it cannot leak into the
    // next check.
    void PrepareFor(TTipsContentType) override { doc = std::make_unique<TRichDoc>(NewBibleStyleSheet()); }
    TRichDoc& Content() override { return *doc; }
    // Takes the text at the moment of display, so the length of texts is the number of tips really
    // shown, and tips prepared but not displayed do not count.
    void DisplayMe(QWidget* control) override
    {
        shown = true;
        over = control;
        texts << doc->toPlainText();
    }
    void HideMe(int) override { shown = false; }
    void ActivateWindow() override {}
    void BindLinkClick(TfmBibleView*) override {}
    void SetCacheTID(qint64) override {}
    qint64 CacheTID() const override { return -1; }
    void SetAnchor(const QString&) override {}

    // Made at once as well as in PrepareFor, so Content has a document to return even before the
    // first tip is prepared.
    std::unique_ptr<TRichDoc> doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
    bool canRender = true;
    bool shown = false;
    QWidget* over = nullptr;
    QStringList texts;
};

}  // namespace

TEST_F(BibleTree, HoveringAVerseShowsItsTextOnce)
{
    auto tip = std::make_shared<TTreeTip>();
    // Puts the test's tip window in place of the program's for this scope. The test keeps its own
    // shared pointer to read back what was shown.
    TScopedReaderLinkServices binding(TReaderLinkServices{tip, {}, {}});
    tree->SetVolume(ONT_Type, false);
    // No Bible: no popup.
    EXPECT_FALSE(tree->ShowVerseTip(P(43, 3, 16)));
    tree->SetVolume(vols[0]);
    EXPECT_FALSE(tree->ShowVerseTip(P(43, 3)));  // a chapter
    EXPECT_FALSE(tree->ShowVerseTip(P(43)));     // a book
    EXPECT_TRUE(tip->texts.isEmpty());

    ASSERT_TRUE(tree->ShowVerseTip(P(43, 3, 16)));
    ASSERT_EQ(tip->texts.size(), 1);
    EXPECT_TRUE(tip->texts[0].contains(u"For God so loved the world (AAA)"_s)) << tip->texts[0].toStdString();
    EXPECT_EQ(tip->over, tree->vt);
    // The same verse again is not rendered twice; another one is.
    EXPECT_FALSE(tree->ShowVerseTip(P(43, 3, 16)));
    // A refused tip must not be remembered as shown: once rendering is possible again, the same
    // verse 17 has to appear. Were it remembered, the later call would treat it as a repeat and
    // return false.
    tip->canRender = false;
    EXPECT_FALSE(tree->ShowVerseTip(P(43, 3, 17)));
    tip->canRender = true;
    EXPECT_TRUE(tree->ShowVerseTip(P(43, 3, 17)));
    EXPECT_EQ(tip->texts.size(), 2);

    // The pointer over a verse's text in the tree does the same.
    tree->SetBCV(P(1, 1, 3));
    const QModelIndex node = Node(P(1, 1, 3));
    const QPoint at = Centre(node, 8);
    QMouseEvent move(QEvent::MouseMove, at, tree->vt->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers the move before it returns, so no waiting is needed. The new tip brings
    // the count to 3, and the assertion on it guards the access to the third text.
    QApplication::sendEvent(tree->vt->viewport(), &move);
    ASSERT_EQ(tip->texts.size(), 3);
    EXPECT_TRUE(tip->texts[2].contains(u"Verse 3"_s)) << tip->texts[2].toStdString();
}
