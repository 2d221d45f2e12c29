#include "qvBibleMenu.h"
#include "qvQtColors.h"
#include "qvVersification.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

class BibleMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int b = 1; b <= BOOK_COUNT; ++b) {
            saved[b] = gc_Books[b].name;
            gc_Books[b].name = QStringLiteral("Book %1").arg(b);
        }
    }
    void TearDown() override
    {
        for (int b = 1; b <= BOOK_COUNT; ++b)
            gc_Books[b].name = saved[b];
    }

    // The items of a submenu that are not placeholders.
    static QList<QAction*> Items(QMenu* menu)
    {
        QList<QAction*> items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->text().isEmpty())
                items.append(a);
        return items;
    }

    QAction* OpenBook(TBibleMenu& menu, int book)
    {
        QAction* a = menu.BookItem(book);
        if (a)
            menu.bk_itemClick(a);
        return a;
    }
    QAction* OpenChapter(TBibleMenu& menu, int book, int chapter)
    {
        QAction* bk = OpenBook(menu, book);
        if (!bk || !bk->menu())
            return nullptr;
        QAction* ch = Items(bk->menu()).value(chapter - 1);
        if (ch)
            menu.ch_itemClick(ch);
        return ch;
    }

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
        EXPECT_NE(books[b - 1]->menu(), nullptr) << b;
    }
    // The testaments are apart.
    const QList<QAction*> all = menu.actions();
    ASSERT_EQ(all.size(), BOOK_COUNT + 1);
    EXPECT_TRUE(all[OT_BOOK_COUNT]->isSeparator());

    // Psalms and its longest chapter.
    QAction* ps119 = OpenChapter(menu, 19, 119);
    ASSERT_NE(ps119, nullptr);
    const QList<QAction*> chapters = Items(menu.BookItem(19)->menu());
    EXPECT_EQ(chapters.size(), 150);
    EXPECT_TRUE(std::all_of(chapters.begin(), chapters.end(), [](QAction* a) { return a->isEnabled(); }));
    const QList<QAction*> verses = Items(ps119->menu());
    ASSERT_EQ(verses.size(), 176);
    EXPECT_EQ(verses.last()->text(), QStringLiteral("176"));
    EXPECT_TRUE(std::all_of(verses.begin(), verses.end(), [](QAction* a) { return a->isEnabled(); }));
}

// What a range leaves enabled: books, chapters of one book, verses of one
// chapter.
struct RangeCase {
    const char* name;
    int fromVi, toVi;
    int book;                  // the book whose chapters are checked
    std::vector<int> booksOn;  // enabled books, as first..last pairs
    int chapter;               // the chapter whose verses are checked (0: none)
    int firstChapterOn, lastChapterOn;
    int firstVerseOn, lastVerseOn;
};

TEST_F(BibleMenu, RangeDisablesWhatLiesOutside)
{
    const int exod1_1 = GlobalUtils::getVerseIndex(2, 1, 1);
    const int exod3_5 = GlobalUtils::getVerseIndex(2, 3, 5);
    const int lev2_3 = GlobalUtils::getVerseIndex(3, 2, 3);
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
        TBibleMenu menu;
        menu.m_fromVi = c.fromVi;
        menu.m_toVi = c.toVi;
        menu.beforePopup();
        for (int b = 1; b <= BOOK_COUNT; ++b) {
            const bool on = b >= c.booksOn[0] && b <= c.booksOn[1];
            EXPECT_EQ(menu.BookItem(b)->isEnabled(), on) << "book " << b;
            EXPECT_EQ(menu.BookItem(b)->menu() != nullptr, on) << "book " << b;
        }
        OpenBook(menu, c.book);
        const QList<QAction*> chapters = Items(menu.BookItem(c.book)->menu());
        ASSERT_EQ(chapters.size(), gc_Books[c.book].nbCh);
        for (int ch = 1; ch <= chapters.size(); ++ch) {
            const bool on = ch >= c.firstChapterOn && ch <= c.lastChapterOn;
            EXPECT_EQ(chapters[ch - 1]->isEnabled(), on) << "chapter " << ch;
        }
        QAction* chapter = OpenChapter(menu, c.book, c.chapter);
        ASSERT_NE(chapter, nullptr);
        const QList<QAction*> verses = Items(chapter->menu());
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
    QMenu* genesis = menu.BookItem(1)->menu();
    QMenu* exodus = menu.BookItem(2)->menu();
    // Before opening, a book holds only the placeholder that makes it a submenu.
    EXPECT_EQ(genesis->actions().size(), 1);
    EXPECT_TRUE(Items(genesis).isEmpty());

    QAction* gen3 = OpenChapter(menu, 1, 3);
    EXPECT_EQ(Items(genesis).size(), 50);
    EXPECT_EQ(Items(gen3->menu()).size(), 24);

    QAction* gen4 = Items(genesis).value(3);
    menu.ch_itemClick(gen4);
    EXPECT_EQ(Items(gen4->menu()).size(), 26);
    EXPECT_EQ(gen3->menu()->actions().size(), 1);  // shrunk back
    EXPECT_TRUE(Items(gen3->menu()).isEmpty());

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
    EXPECT_EQ(Items(genesis).first(), firstChapter);
}

TEST_F(BibleMenu, EveryOpeningRebuildsTheBooks)
{
    TBibleMenu menu;
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_TRUE(menu.BookItem(1)->isEnabled());
    menu.hide();

    gc_Books[43].name = QStringLiteral("Iohannes");
    menu.m_fromVi = GlobalUtils::getVerseIndex(2, 1, 1);
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_FALSE(menu.BookItem(1)->isEnabled());
    EXPECT_EQ(menu.BookItem(43)->text(), QStringLiteral("Iohannes"));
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
        pick = {sender, b, c, v, pick.count + 1};
    };

    menu.popup(QPoint(0, 0));
    QMenu* john = menu.BookItem(43)->menu();
    ASSERT_NE(john, nullptr);
    john->popup(QPoint(100, 0));
    QMenu* john3 = Items(john).value(2)->menu();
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
    QMenu* genesis = menu.BookItem(1)->menu();
    genesis->popup(QPoint(100, 0));
    gen1->menu()->popup(QPoint(200, 0));
    QApplication::processEvents();

    ASSERT_GT(StandardMenuItemHeight, 10);
    const QFontMetrics fm(menu.font());
    EXPECT_EQ(StandardMenuItemHeight, fm.size(Qt::TextSingleLine, QStringLiteral("Wq")).height() + 10);
    const QRect book = menu.actionGeometry(menu.BookItem(2));
    EXPECT_EQ(book.height(), StandardMenuItemHeight);
    EXPECT_GE(book.width(), fm.horizontalAdvance(menu.BookItem(2)->text()) + 12);
    EXPECT_EQ(genesis->actionGeometry(gen1).height(), StandardMenuItemHeight + 3);
    QAction* verse = Items(gen1->menu()).first();
    EXPECT_EQ(gen1->menu()->actionGeometry(verse).height(), StandardMenuItemHeight + 5);

    // Long menus spread into columns instead of scrolling out of sight.
    QRect last = gen1->menu()->actionGeometry(Items(gen1->menu()).last());
    EXPECT_TRUE(gen1->menu()->rect().contains(last));
    gen1->menu()->hide();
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
    const qreal dpr = img.devicePixelRatio();
    const QColor highlight = ToQColor(clHighlight);
    const QColor menuColor = ToQColor(clMenu);

    // The strip at the right end of the hot book, none on another book.
    const QRect hotRect = menu.actionGeometry(hot);
    const QRect other = menu.actionGeometry(menu.BookItem(4));
    const QPoint inStrip(hotRect.right() - 4, hotRect.center().y());
    const QPoint inOther(other.right() - 4, other.center().y());
    EXPECT_EQ(img.pixelColor(inStrip * dpr), highlight);
    EXPECT_EQ(img.pixelColor(inOther * dpr), menuColor);
    menu.hide();
}

}  // namespace
