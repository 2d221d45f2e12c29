/*
 * Checks a popup menu that leads from books to chapters to verses, and the verse that a pick
 * reports. Some tests build the levels without showing them, by calling beforePopup, bk_itemClick
 * and ch_itemClick directly; others open real popups and send mouse and key events to them. Levels
 * are filled only when they are opened, so a test has to open a book before it can reach its
 * chapters, and a chapter before its verses. The range fields m_fromVi and m_toVi decide which
 * items are enabled. The book names come from the global table gc_Books, which the fixture changes
 * for each test and then restores.
 */
#include "qvBibleMenu.h"
#include "qvQtColors.h"
#include "qvVersification.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Gives the books neutral names such as "Book 8", so that expected texts do not depend on a loaded
// language. The names sit in a global table, so they have to be put back or they would leak into
// other tests of the same program.
class BibleMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int b = 1; b <= BOOK_COUNT; ++b) {
            saved[b] = gc_Books[b].name;
            gc_Books[b].name = QStringLiteral("Book %1").arg(b);
        }
    }
    // GoogleTest runs this after a failed ASSERT in the test body too, so the real names come back
    // in that case as well.
    void TearDown() override
    {
        for (int b = 1; b <= BOOK_COUNT; ++b)
            gc_Books[b].name = saved[b];
    }

    // Gives null for an item without a submenu; the range test relies on this to tell disabled
    // books from enabled ones.
    static TBibleMenuLevel* Sub(const QAction* item) { return TBibleMenuLevel::SubMenuOf(item); }

    // The items of a submenu that are not placeholders.
    static QList<QAction*> Items(QWidget* menu)
    {
        QList<QAction*> items;
        // An unopened level holds one item with an empty text. Leaving out such items and the
        // separator makes position n - 1 of the result the item of book, chapter or verse n.
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->text().isEmpty())
                items.append(a);
        return items;
    }

    // Runs the handler of a book item directly, which fills its chapter level without showing
    // anything on screen.
    QAction* OpenBook(TBibleMenu& menu, int book)
    {
        QAction* a = menu.BookItem(book);
        if (a)
            menu.bk_itemClick(a);
        return a;
    }
    // The book has to be opened first, because its chapter items do not exist before that. value()
    // yields null for a chapter outside the list instead of asserting, so callers check the
    // result.
    QAction* OpenChapter(TBibleMenu& menu, int book, int chapter)
    {
        QAction* bk = OpenBook(menu, book);
        if (!bk || !Sub(bk))
            return nullptr;
        QAction* ch = Items(Sub(bk)).value(chapter - 1);
        if (ch)
            menu.ch_itemClick(ch);
        return ch;
    }

    // Books are numbered from 1, so slot 0 stays unused and the extra element makes room for the
    // last book.
    QString saved[BOOK_COUNT + 1];
};

TEST_F(BibleMenu, WithoutRangeEveryBookChapterAndVerseIsEnabled)
{
    TBibleMenu menu;
    menu.beforePopup();
    const QList<QAction*> books = Items(&menu);
    ASSERT_EQ(books.size(), BOOK_COUNT);
    for (int b = 1; b <= BOOK_COUNT; ++b) {
        EXPECT_EQ(books[b - 1]->text(), QStringLiteral("Book %1").arg(b));
        EXPECT_TRUE(books[b - 1]->isEnabled()) << b;
        EXPECT_NE(Sub(books[b - 1]), nullptr) << b;
    }
    // The testaments are apart.
    const QList<QAction*> all = menu.actions();
    // The separator is one more action among the books. With the Old Testament books at positions
    // 0 to OT_BOOK_COUNT - 1, it falls exactly at OT_BOOK_COUNT.
    ASSERT_EQ(all.size(), BOOK_COUNT + 1);
    EXPECT_TRUE(all[OT_BOOK_COUNT]->isSeparator());

    // Psalms and its longest chapter.
    QAction* ps119 = OpenChapter(menu, 19, 119);
    ASSERT_NE(ps119, nullptr);
    const QList<QAction*> chapters = Items(Sub(menu.BookItem(19)));
    // all_of is true for an empty list, so the size has to be checked first for the next
    // expectation to mean anything.
    EXPECT_EQ(chapters.size(), 150);
    EXPECT_TRUE(std::all_of(chapters.begin(), chapters.end(), [](QAction* a) { return a->isEnabled(); }));
    const QList<QAction*> verses = Items(Sub(ps119));
    ASSERT_EQ(verses.size(), 176);
    EXPECT_EQ(verses.last()->text(), QStringLiteral("176"));
    EXPECT_TRUE(std::all_of(verses.begin(), verses.end(), [](QAction* a) { return a->isEnabled(); }));
}

// What a range leaves enabled: books, chapters of one book, verses of one
// chapter.
struct RangeCase {
    const char* name;
    // Verse indices of the first and last allowed verse, both inclusive; 0 leaves that end of the
    // range open.
    int fromVi, toVi;
    int book;                  // the book whose chapters are checked
    std::vector<int> booksOn;  // enabled books, as first..last pairs
    int chapter;               // the chapter whose verses are checked (0: none)
    // Chapter and verse bounds count from 1 and include both ends.
    int firstChapterOn, lastChapterOn;
    int firstVerseOn, lastVerseOn;
};

TEST_F(BibleMenu, RangeDisablesWhatLiesOutside)
{
    const int exod1_1 = GlobalUtils::getVerseIndex(2, 1, 1);
    const int exod3_5 = GlobalUtils::getVerseIndex(2, 3, 5);
    const int lev2_3 = GlobalUtils::getVerseIndex(3, 2, 3);
    // A bound cuts only the book and chapter it lies in. From Exodus 3:5 to Leviticus 2:3, Exodus
    // keeps chapters 3 to 40, and chapter 40 keeps all 38 verses because neither bound lies in it;
    // Leviticus keeps chapters 1 and 2, and chapter 2 keeps verses 1 to 3.
    const RangeCase cases[] = {
        {"from Exodus 1:1", exod1_1, 0, 2, {2, 66}, 1, 1, 40, 1, 22},
        {"from Exodus 3:5", exod3_5, 0, 2, {2, 66}, 3, 3, 40, 5, 22},
        {"Exodus 3:5 to Leviticus 2:3, in Exodus", exod3_5, lev2_3, 2, {2, 3}, 40, 3, 40, 1, 38},
        {"Exodus 3:5 to Leviticus 2:3, in Leviticus", exod3_5, lev2_3, 3, {2, 3}, 2, 1, 2, 1, 3},
        {"from the last verse", VERSE_COUNT, 0, 66, {66, 66}, 22, 22, 22, 21, 21},
        {"to the first verse", 0, 1, 1, {1, 1}, 1, 1, 1, 1, 1},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new menu for each case, so that no level built under the previous range is still
        // there.
        TBibleMenu menu;
        // The range has to be in place before beforePopup, which builds the book items with their
        // enabled state.
        menu.m_fromVi = c.fromVi;
        menu.m_toVi = c.toVi;
        menu.beforePopup();
        for (int b = 1; b <= BOOK_COUNT; ++b) {
            const bool on = b >= c.booksOn[0] && b <= c.booksOn[1];
            EXPECT_EQ(menu.BookItem(b)->isEnabled(), on) << "book " << b;
            // A book outside the range is not just greyed: it gets no submenu at all.
            EXPECT_EQ(Sub(menu.BookItem(b)) != nullptr, on) << "book " << b;
        }
        OpenBook(menu, c.book);
        const QList<QAction*> chapters = Items(Sub(menu.BookItem(c.book)));
        // Chapters outside the range stay in the list as disabled items, so the count is that of
        // the whole book.
        ASSERT_EQ(chapters.size(), gc_Books[c.book].nbCh);
        for (int ch = 1; ch <= chapters.size(); ++ch) {
            const bool on = ch >= c.firstChapterOn && ch <= c.lastChapterOn;
            EXPECT_EQ(chapters[ch - 1]->isEnabled(), on) << "chapter " << ch;
        }
        // This opens the same book a second time, which keeps the chapters already built.
        QAction* chapter = OpenChapter(menu, c.book, c.chapter);
        ASSERT_NE(chapter, nullptr);
        const QList<QAction*> verses = Items(Sub(chapter));
        for (int v = 1; v <= verses.size(); ++v) {
            const bool on = v >= c.firstVerseOn && v <= c.lastVerseOn;
            EXPECT_EQ(verses[v - 1]->isEnabled(), on) << "verse " << v;
        }
    }
}

TEST_F(BibleMenu, OnlyTheLastOpenedBookAndChapterKeepTheirItems)
{
    TBibleMenu menu;
    menu.beforePopup();
    // The submenu objects stay the same throughout this test; only the items inside them come and
    // go, so these two pointers can be used to the end.
    TBibleMenuLevel* genesis = Sub(menu.BookItem(1));
    TBibleMenuLevel* exodus = Sub(menu.BookItem(2));
    // Before opening, a book holds only the placeholder that makes it a submenu.
    EXPECT_EQ(genesis->actions().size(), 1);
    EXPECT_TRUE(Items(genesis).isEmpty());

    QAction* gen3 = OpenChapter(menu, 1, 3);
    EXPECT_EQ(Items(genesis).size(), 50);
    EXPECT_EQ(Items(Sub(gen3)).size(), 24);

    // The handler is called directly with the item at position 3, chapter 4, so that only the
    // chapter changes and the book is not opened again.
    QAction* gen4 = Items(genesis).value(3);
    menu.ch_itemClick(gen4);
    EXPECT_EQ(Items(Sub(gen4)).size(), 26);
    // The one action left is the empty placeholder, which keeps chapter 3 a submenu that can be
    // opened again.
    EXPECT_EQ(Sub(gen3)->actions().size(), 1);  // shrunk back
    EXPECT_TRUE(Items(Sub(gen3)).isEmpty());

    // Genesis loses its chapter items here, so gen3 and gen4 must not be used from this point on.
    OpenBook(menu, 2);
    EXPECT_EQ(Items(exodus).size(), 40);
    EXPECT_EQ(genesis->actions().size(), 1);
    EXPECT_TRUE(Items(genesis).isEmpty());

    OpenBook(menu, 1);
    EXPECT_EQ(Items(genesis).size(), 50);
    EXPECT_TRUE(Items(exodus).isEmpty());

    // Opening the same book again keeps what was built.
    QAction* firstChapter = Items(genesis).first();
    OpenBook(menu, 1);
    // Comparing the pointers shows that the items were not rebuilt; a rebuilt list would have the
    // same size and texts.
    EXPECT_EQ(Items(genesis).first(), firstChapter);
}

TEST_F(BibleMenu, EveryOpeningRebuildsTheBooks)
{
    TBibleMenu menu;
    // Unlike the tests that call beforePopup themselves, this one leaves the building to popup.
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_TRUE(menu.BookItem(1)->isEnabled());
    menu.hide();

    // Both the name and the range change between two openings of one menu, so the second opening
    // has to read them afresh. TearDown restores the name.
    gc_Books[43].name = QStringLiteral("Iohannes");
    menu.m_fromVi = GlobalUtils::getVerseIndex(2, 1, 1);
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_FALSE(menu.BookItem(1)->isEnabled());
    EXPECT_EQ(menu.BookItem(43)->text(), QStringLiteral("Iohannes"));
    // The count shows that the second build replaced the old items instead of adding to them.
    EXPECT_EQ(Items(&menu).size(), BOOK_COUNT);
    menu.hide();
}

TEST_F(BibleMenu, PickingAVerseThroughTheOpenedMenusNamesIt)
{
    TBibleMenu menu;
    struct Pick {
        TBibleMenu* sender = nullptr;
        int book = 0, chapter = 0, verse = 0, count = 0;
    } pick;
    menu.OnVerseClick = [&pick](TBibleMenu* sender, int b, int c, int v) {
        // The right side is complete before it is assigned, so pick.count still has its old value
        // here and the count goes up by one with each call.
        pick = {sender, b, c, v, pick.count + 1};
    };

    menu.popup(QPoint(0, 0));
    TBibleMenuLevel* john = Sub(menu.BookItem(43));
    ASSERT_NE(john, nullptr);
    // Showing the level is what fills it, so the chapters can be read only after this call.
    // Position 2 is then chapter 3, and after the next popup position 15 is verse 16.
    john->popup(QPoint(100, 0));
    TBibleMenuLevel* john3 = Sub(Items(john).value(2));
    ASSERT_NE(john3, nullptr);
    john3->popup(QPoint(200, 0));
    QApplication::processEvents();
    ASSERT_EQ(Items(john3).size(), 36);
    Items(john3).value(15)->trigger();

    EXPECT_EQ(pick.count, 1);
    EXPECT_EQ(pick.sender, &menu);
    EXPECT_EQ(pick.book, 43);
    EXPECT_EQ(pick.chapter, 3);
    EXPECT_EQ(pick.verse, 16);
    john3->hide();
    john->hide();
    menu.hide();
}

TEST_F(BibleMenu, ItemsAreMeasuredPerLevel)
{
    TBibleMenu menu;
    menu.popup(QPoint(0, 0));
    QAction* gen1 = OpenChapter(menu, 1, 1);
    TBibleMenuLevel* genesis = Sub(menu.BookItem(1));
    genesis->popup(QPoint(100, 0));
    Sub(gen1)->popup(QPoint(200, 0));
    QApplication::processEvents();

    // The height is read only after the popup. A value above 10 shows that it holds a text height
    // besides the fixed 10 pixels checked below.
    ASSERT_GT(StandardMenuItemHeight, 10);
    const QFontMetrics fm(menu.font());
    EXPECT_EQ(StandardMenuItemHeight, fm.size(Qt::TextSingleLine, QStringLiteral("Wq")).height() + 10);
    const QRect book = menu.actionGeometry(menu.BookItem(2));
    EXPECT_EQ(book.height(), StandardMenuItemHeight);
    EXPECT_GE(book.width(), fm.horizontalAdvance(menu.BookItem(2)->text()) + 12);
    // Deeper levels have taller rows: chapters get 3 pixels more than books, and verses 5 more.
    EXPECT_EQ(genesis->actionGeometry(gen1).height(), StandardMenuItemHeight + 3);
    QAction* verse = Items(Sub(gen1)).first();
    EXPECT_EQ(Sub(gen1)->actionGeometry(verse).height(), StandardMenuItemHeight + 5);

    // Long menus spread into columns instead of scrolling out of sight.
    QRect last = Sub(gen1)->actionGeometry(Items(Sub(gen1)).last());
    // The last verse stands at the far end of the grid, so if it fits inside the widget the other
    // columns do too.
    EXPECT_TRUE(Sub(gen1)->rect().contains(last));
    Sub(gen1)->hide();
    genesis->hide();
    menu.hide();
}

TEST_F(BibleMenu, HotItemsAreDrawnInTheHighlight)
{
    TBibleMenu menu;
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    QAction* hot = menu.BookItem(3);
    menu.setActiveAction(hot);
    const QImage img = menu.grab().toImage();
    // The grabbed image is in device pixels while item geometry is in logical ones, so each point
    // is multiplied by this ratio before its colour is read.
    const qreal dpr = img.devicePixelRatio();
    const QColor highlight = ToQColor(clHighlight);
    const QColor menuColor = ToQColor(clMenu);

    // The strip at the right end of the hot book, none on another book.
    const QRect hotRect = menu.actionGeometry(hot);
    const QRect other = menu.actionGeometry(menu.BookItem(4));
    // Four pixels in from the right edge and halfway down the item; the same spot on a book that
    // is not hot must show the plain menu colour.
    const QPoint inStrip(hotRect.right() - 4, hotRect.center().y());
    const QPoint inOther(other.right() - 4, other.center().y());
    EXPECT_EQ(img.pixelColor(inStrip * dpr), highlight);
    EXPECT_EQ(img.pixelColor(inOther * dpr), menuColor);
    menu.hide();
}

}  // namespace

namespace {

// The levels are grids: books in columns of 16 (the testaments apart),
// chapters in columns of 15, verses in columns of 10, numbered down each
// column.
TEST_F(BibleMenu, LevelsAreGridsOfFixedRows)
{
    TBibleMenu menu;
    menu.beforePopup();
    EXPECT_EQ(menu.ColumnCount(), 5);  // 16 + 16 + 7 | 16 + 11
    const QRect first = menu.actionGeometry(menu.BookItem(1));
    // These books each start a column: 17 and 33 follow full columns of 16, 40 begins the New
    // Testament, and 56 comes 16 books after it. Each has to be level with book 1 and to the right
    // of the book before it.
    for (int b : {17, 33, 40, 56}) {
        SCOPED_TRACE(b);
        const QRect r = menu.actionGeometry(menu.BookItem(b));
        EXPECT_EQ(r.top(), first.top());
        EXPECT_GT(r.left(), menu.actionGeometry(menu.BookItem(b - 1)).left());
    }
    // Book 16 is the last of the first column, so 15 rows lie above it.
    EXPECT_EQ(menu.actionGeometry(menu.BookItem(16)).top(), first.top() + 15 * first.height());
    EXPECT_EQ(menu.actionGeometry(menu.BookItem(39)).left(), menu.actionGeometry(menu.BookItem(33)).left());
    // The bar stands between Malachi and Matthew.
    const QRect bar = menu.actionGeometry(menu.actions().value(OT_BOOK_COUNT));
    EXPECT_GE(bar.left(), menu.actionGeometry(menu.BookItem(39)).right());
    EXPECT_LE(bar.right(), menu.actionGeometry(menu.BookItem(40)).left());

    struct Case {
        const char* name;
        int book, chapter;  // chapter 0: the book's chapter level
        int columns, rows;
    };
    // Columns are the item count divided by the rows of that level, rounded up: 50 chapters at 15
    // a column make 4, and 176 verses at 10 make 18. Rows are those of the fullest column, so the
    // 2 verses of Psalm 117 give 2 and not 10.
    const Case cases[] = {
        {"Psalms", 19, 0, 10, 15},
        {"Genesis", 1, 0, 4, 15},
        {"Obadiah", 31, 0, 1, 1},
        {"Psalm 119", 19, 119, 18, 10},
        {"John 3", 43, 3, 4, 10},
        {"Psalm 117", 19, 117, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* bk = OpenBook(menu, c.book);
        TBibleMenuLevel* level = Sub(bk);
        if (c.chapter)
            level = Sub(OpenChapter(menu, c.book, c.chapter));
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->ColumnCount(), c.columns);
        const QList<QAction*> items = Items(level);
        const int h = level->actionGeometry(items.first()).height();
        // The height follows the rows in use, plus 2 pixels: a short chapter gets a low menu and
        // not a full column of blank space.
        EXPECT_EQ(level->sizeHint().height(), c.rows * h + 2);
        // Item rows + 1 starts the second column at the top.
        if (items.size() > level->RowsPerColumn()) {
            // Positions count from 0, so the index RowsPerColumn is the first item of the second
            // column, for example chapter 16 in a level of 15 rows.
            const QRect next = level->actionGeometry(items[level->RowsPerColumn()]);
            EXPECT_EQ(next.top(), level->actionGeometry(items.first()).top());
            EXPECT_GT(next.left(), level->actionGeometry(items.first()).left());
        }
    }
}

// Sends the event straight to w, even when the global point lies outside it. This imitates an open
// popup that receives the mouse for the whole screen.
void SendMouse(QWidget* w, QEvent::Type type, QPoint global)
{
    const QPoint local = w->mapFromGlobal(global);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // In Qt the held buttons include the button on its press but no longer on its release, and the
    // event has to follow that.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, local, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The mouse goes to the topmost level, which hands the pointer to the level
// under it.
TEST_F(BibleMenu, TheMouseWalksTheLevelsAndAPressOutsideClosesThemAll)
{
    TBibleMenu menu;
    int picked = 0, verse = 0;
    menu.OnVerseClick = [&](TBibleMenu*, int b, int c, int v) {
        ++picked;
        verse = GlobalUtils::getVerseIndex(b, c, v);
    };
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    // Global coordinates let the centre of an item in one level be sent to the widget of another.
    auto centre = [](TBibleMenuLevel* level, QAction* a) {
        return level->mapToGlobal(level->actionGeometry(a).center());
    };
    // A click on Ruth opens its chapters at once.
    SendMouse(&menu, QEvent::MouseButtonPress, centre(&menu, menu.BookItem(8)));
    SendMouse(&menu, QEvent::MouseButtonRelease, centre(&menu, menu.BookItem(8)));
    TBibleMenuLevel* ruth = Sub(menu.BookItem(8));
    ASSERT_TRUE(ruth->isVisible());
    EXPECT_EQ(menu.OpenSubMenu(), ruth);
    // The chapter level must not cover the book it belongs to: it starts at or beyond the right
    // edge of that item.
    EXPECT_GE(ruth->x(), menu.mapToGlobal(menu.actionGeometry(menu.BookItem(8)).topRight()).x());

    // Chapter 2, then its verse 4.
    QAction* ch2 = Items(ruth).value(1);
    SendMouse(ruth, QEvent::MouseButtonRelease, centre(ruth, ch2));
    TBibleMenuLevel* verses = Sub(ch2);
    ASSERT_TRUE(verses->isVisible());
    // The pointer back over another book of the first level, as the top
    // level sees it: the book becomes hot and Ruth's levels close.
    SendMouse(verses, QEvent::MouseMove, centre(&menu, menu.BookItem(9)));
    EXPECT_EQ(menu.activeAction(), menu.BookItem(9));
    EXPECT_FALSE(ruth->isVisible());
    EXPECT_FALSE(verses->isVisible());

    menu.bk_itemClick(menu.BookItem(8));  // built last: stays as it is
    SendMouse(&menu, QEvent::MouseButtonRelease, centre(&menu, menu.BookItem(8)));
    ASSERT_TRUE(ruth->isVisible());
    // ch2 is still valid because Ruth was the last book built, and reopening it keeps its items.
    SendMouse(ruth, QEvent::MouseButtonRelease, centre(ruth, ch2));
    ASSERT_TRUE(verses->isVisible());
    SendMouse(verses, QEvent::MouseButtonRelease, centre(verses, Items(verses).value(3)));
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(verse, GlobalUtils::getVerseIndex(8, 2, 4));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(verses->isVisible());

    // A press outside every level closes them all and picks nothing.
    menu.popup(QPoint(10, 10));
    SendMouse(&menu, QEvent::MouseButtonRelease, centre(&menu, menu.BookItem(8)));
    // Fetched anew because each popup of the menu rebuilds the books, which can leave the earlier
    // pointer stale.
    TBibleMenuLevel* ruthAgain = Sub(menu.BookItem(8));
    ASSERT_TRUE(ruthAgain->isVisible());
    const QRect both = ruthAgain->geometry().united(menu.geometry());
    // Twenty pixels beyond the corner of the rectangle around both levels, so the point lies in
    // neither of them.
    const QPoint outside = both.bottomRight() + QPoint(20, 20);
    SendMouse(ruthAgain, QEvent::MouseButtonPress, outside);
    EXPECT_FALSE(ruthAgain->isVisible());
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(picked, 1);
}

TEST_F(BibleMenu, KeysMoveThroughTheLevels)
{
    TBibleMenu menu;
    int picked = 0;
    menu.OnVerseClick = [&](TBibleMenu*, int b, int c, int v) {
        ++picked;
        EXPECT_EQ(GlobalUtils::getVerseIndex(b, c, v), GlobalUtils::getVerseIndex(1, 1, 2));
    };
    // The range begins at Genesis 1:2, so Genesis and its chapter 1 stay enabled while verse 1
    // does not.
    menu.m_fromVi = GlobalUtils::getVerseIndex(1, 1, 2);
    menu.popup(QPoint(10, 10));
    auto key = [](QWidget* w, int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    key(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), menu.BookItem(1));
    key(&menu, Qt::Key_Right);
    TBibleMenuLevel* genesis = Sub(menu.BookItem(1));
    ASSERT_TRUE(genesis->isVisible());
    // Left closes only the level that receives it; the books stay open.
    key(genesis, Qt::Key_Left);
    EXPECT_FALSE(genesis->isVisible());
    EXPECT_TRUE(menu.isVisible());
    key(&menu, Qt::Key_Return);
    ASSERT_TRUE(genesis->isVisible());
    key(genesis, Qt::Key_Return);  // chapter 1 was made hot on opening
    TBibleMenuLevel* gen1 = Sub(Items(genesis).first());
    ASSERT_TRUE(gen1->isVisible());
    // Verse 1 lies before the range and is skipped.
    EXPECT_EQ(gen1->activeAction(), Items(gen1).value(1));
    // Return opens a level on a book or chapter, but on a verse it picks it and closes the whole
    // menu.
    key(gen1, Qt::Key_Return);
    EXPECT_EQ(picked, 1);
    EXPECT_FALSE(menu.isVisible());
    menu.popup(QPoint(10, 10));
    key(&menu, Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible());
}

}  // namespace
