#pragma once
// The book, chapter and verse menu: a cascading menu that picks a verse in
// three clicks.
//
// The top level lists the 66 books (Old and New Testament apart, a separator
// between them); a book opens its chapters, a chapter its verses. Submenus
// are filled only when they open, and only the book and the chapter opened
// last keep their items: opening another one shrinks the previous one back
// to a single placeholder, which is what makes Qt show it as a submenu. The
// whole book list is rebuilt each time the menu opens, so a change of
// language or of the range shows at once.
//
// Further work before the menu shows goes into a connection to
// aboutToShow: the menu's own builder is connected first, so later
// connections see the finished book list.
//
// Range: m_fromVi and m_toVi (global verse indexes, 0 = no limit) disable
// everything that lies wholly before the start or after the end. Users set
// them directly before the menu opens.
//
// The items are drawn by the menu itself (testament colours for the hot
// book, every other book in bold, verse numbers in rounded cells, engraved
// captions for disabled items); their sizes come from the menu's own
// measuring. Long menus wrap into columns at the screen's height.
//
// Chapter and verse counts come from the fixed versification.
// User-interface thread only.

#include "qvColors.h"

#include <QMenu>
#include <QPointer>

#include <functional>

class TBibleMenu;

// A verse was picked: book 1..66, chapter and verse numbers.
using TVerseClickEvent = std::function<void(TBibleMenu* sender, int book, int chapter, int verse)>;

// Height in pixels of a book item, measured each time a Bible menu opens.
extern int StandardMenuItemHeight;

// One level of the menu; the items' data hold their numbers.
class TBibleMenuLevel : public QMenu {
    Q_OBJECT

public:
    enum TLevel { Books, Chapters, Verses };

    TBibleMenuLevel(TLevel level, TBibleMenu* root, QWidget* parent);
    TLevel Level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void DrawItem(QPainter& p, QAction* a, const QRect& r) const;
    TBibleMenu* Root() const;

    TLevel m_level;
    TBibleMenu* m_root;  // null in the root itself
};

class TBibleMenu : public TBibleMenuLevel {
    Q_OBJECT

public:
    explicit TBibleMenu(QWidget* parent = nullptr);
    ~TBibleMenu() override;

    // No range: every item enabled.
    void CancelRange();

    // The menu's building steps, run when the menu, a book or a chapter
    // opens; callers normally never need them.
    void beforePopup();
    void bk_itemClick(QAction* bookItem);
    void ch_itemClick(QAction* chapterItem);

    // The action of a book (1..66), nullptr before the menu was built.
    QAction* BookItem(int book) const;

    TColor m_otColor = RGB(0, 102, 0);   // hot Old Testament book
    TColor m_ntColor = RGB(128, 0, 0);   // hot New Testament book
    int m_rowsPerCol = 16;
    int m_fromVi = 0;  // range start, 0 = no limit
    int m_toVi = 0;    // range end, 0 = no limit

    TVerseClickEvent OnVerseClick;

private:
    void vs_itemClick(QAction* verseItem);
    static void ShrinkToPlaceholder(QAction* item);

    QPointer<QAction> m_prevBkMenu;  // book whose chapters were built last
    QPointer<QAction> m_prevChMenu;  // chapter whose verses were built last
    QList<QAction*> m_books;         // [0..65]
};
