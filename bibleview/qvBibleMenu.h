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
// Each level is a popup grid of our own, not a QMenu: a menu wraps into
// columns only when it runs out of screen, while here the columns are part of
// the look. Books stand in columns of 16 (Old and New Testament apart, a bar
// between them), chapters in columns of 15, verses in columns of 10. A level
// opens its submenu beside itself (left when there is no room), keeps
// itself on one monitor, and takes the mouse and keys while it is on top: a
// pointer over a level below moves the hot item there, a press outside every
// level closes them all, Escape or Left closes the top one.
//
// The items are drawn by the menu itself (testament colours for the hot
// book, every other book in bold, verse numbers in rounded cells, engraved
// captions for disabled items); their sizes come from the menu's own
// measuring.
//
// Chapter and verse counts come from the fixed versification.
// User-interface thread only.

#include "qvColors.h"

#include <QAction>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class TBibleMenu;

// A verse was picked: book 1..66, chapter and verse numbers.
using TVerseClickEvent = std::function<void(TBibleMenu* sender, int book, int chapter, int verse)>;

// Height in pixels of a book item, measured each time a Bible menu opens.
extern int StandardMenuItemHeight;

// One level of the menu: a grid of items in columns; the items' data hold
// their numbers.
class TBibleMenuLevel : public QWidget {
    Q_OBJECT

public:
    enum TLevel { Books, Chapters, Verses };

    TBibleMenuLevel(TLevel level, TBibleMenu* root, QWidget* parent);
    ~TBibleMenuLevel() override;
    TLevel Level() const { return m_level; }

    // Rows per column of this level: 16 books, 15 chapters, 10 verses.
    int RowsPerColumn() const;
    // Items are laid out when the level is shown or asked for a geometry.
    int ColumnCount() const;
    // The item that opens this level; null for the top level.
    QAction* menuAction() const { return m_menuAction; }
    // The level an item opens, null when it opens none.
    static TBibleMenuLevel* SubMenuOf(const QAction* item);
    // The item's rectangle in this level, empty for an item not in it.
    QRect actionGeometry(QAction* item) const;
    QAction* actionAt(const QPoint& pos) const;
    QAction* activeAction() const { return m_active; }
    void setActiveAction(QAction* item);
    // The submenu open now, if any.
    TBibleMenuLevel* OpenSubMenu() const { return m_openSub; }

    // Shows the level with its top left at pos (screen), kept on the monitor.
    void popup(const QPoint& pos);
    // Hides this level and every level it opened.
    void CloseChain();

    QSize sizeHint() const override;

Q_SIGNALS:
    // Before the level is laid out and shown.
    void aboutToShow();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

    // Appends an item; newColumn starts a column before it.
    void AddItem(QAction* item, bool newColumn);
    // Appends the separating bar (a column of its own).
    void AddBar();
    // An item with an empty caption: makes a level look openable.
    void AddPlaceholder();
    void SetSubMenu(QAction* item, TBibleMenuLevel* sub);
    // Removes items (and deletes their submenus later).
    void DeleteItems(const QList<QAction*>& items);
    void DeleteAllItems();

private:
    friend class TBibleMenu;
    void DrawItem(QPainter& p, QAction* a, const QRect& r) const;
    TBibleMenu* Root() const;
    TBibleMenuLevel* ParentLevel() const;
    void Relayout() const;
    // The pointer at a screen point, over this level or one below it.
    void HoverAt(const QPoint& global);
    // The level (this one or one below it) under a screen point.
    TBibleMenuLevel* LevelAt(const QPoint& global);
    void OpenSubMenuOf(QAction* item, bool selectFirst);
    void CloseSubMenu();
    void Activate(QAction* item);
    void MoveHot(int step);

    TLevel m_level;
    TBibleMenu* m_root;  // null in the root itself
    QPointer<QAction> m_menuAction;
    QPointer<QAction> m_active;
    QPointer<TBibleMenuLevel> m_openSub;
    QTimer m_subTimer;  // opens the hot item's submenu after a short rest
    QList<QAction*> m_columnStarts;
    // Laid out on demand.
    mutable bool m_dirty = true;
    mutable QHash<const QAction*, QRect> m_rects;
    mutable QSize m_size;
    mutable int m_columns = 0;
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
