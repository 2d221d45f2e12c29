/*
 * Draws and runs a cascading menu of books, chapters and verses, each level being a popup widget
 * of its own that lays out its actions in columns. The root fills in the books each time it is
 * about to show; a chapter or verse level holds a placeholder until it is about to open, and only
 * one book and one chapter stay filled at a time. Mouse events are passed to whichever level lies
 * under the pointer, found by walking up the parents. A picked verse closes the whole chain, then
 * triggers its action, which ends in OnVerseClick. m_fromVi and m_toVi limit the items that are
 * enabled.
 */
#include "qvBibleMenu.h"

#include "qvPopupForm.h"
#include "qvQtColors.h"
#include "qvVersification.h"

#include <QAction>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

// Shared by the levels as the base of their row heights. Zero means not measured yet; Relayout
// then measures it itself.
int StandardMenuItemHeight = 0;

namespace {

// Items' data: a book's number, a chapter's chapter index (1..1189), a
// verse's global verse index; each gives everything above it too.

bool BoldBook(int book)
{
    return (book - 1) % 2 == 0;  // every other book, the first one included
}

int MeasureStandardItemHeight(const QFont& menuFont)
{
    return QFontMetrics(menuFont).size(Qt::TextSingleLine, QStringLiteral("Wq")).height() + 10;
}

int ItemHeight(TBibleMenuLevel::TLevel level)
{
    switch (level) {
    case TBibleMenuLevel::Books:
        return StandardMenuItemHeight;
    case TBibleMenuLevel::Chapters:
        return StandardMenuItemHeight + 3;
    case TBibleMenuLevel::Verses:
        break;
    }
    return StandardMenuItemHeight + 5;
}

QFont ItemFont(const QFont& menuFont, TBibleMenuLevel::TLevel level, const QAction* a)
{
    QFont f = menuFont;
    if (level == TBibleMenuLevel::Books && a->isEnabled() && BoldBook(a->data().toInt()))
        f.setBold(true);
    return f;
}

// Width of an item: its caption in the menu font plus 12 pixels. A book is
// measured bold, the wider of the two looks it may take.
int ItemWidth(const QFont& menuFont, TBibleMenuLevel::TLevel level, const QString& caption)
{
    QFont f = menuFont;
    if (level == TBibleMenuLevel::Books)
        f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(caption) + 12;
}

constexpr int kBarWidth = 7;  // the bar between the testaments
constexpr int kFrame = 1;     // the level's frame
constexpr int kSubMenuDelayMs = 150;

const char kSubMenuProperty[] = "qvBibleSubMenu";

}  // namespace

// ---- TBibleMenuLevel ----

TBibleMenuLevel::TBibleMenuLevel(TLevel level, TBibleMenu* root, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_level(level), m_root(root)
{
    // Without tracking, moves would arrive only while a button is held, and the highlight would
    // not follow the pointer.
    setMouseTracking(true);
    setFont(QApplication::font("QMenu"));
    m_subTimer.setSingleShot(true);
    m_subTimer.setInterval(kSubMenuDelayMs);
    connect(&m_subTimer, &QTimer::timeout, this, [this] {
        // Things may have changed during the delay: the pointer may have left, the level may be
        // hidden, or a click may already have opened the same level.
        if (m_active && isVisible() && SubMenuOf(m_active) != m_openSub)
            OpenSubMenuOf(m_active, false);
    });
    // The item is asked for when the signal comes, not now: SetSubMenu sets it only after this
    // constructor has finished.
    if (level == Chapters)
        connect(this, &TBibleMenuLevel::aboutToShow, this, [this] { Root()->bk_itemClick(menuAction()); });
    else if (level == Verses)
        connect(this, &TBibleMenuLevel::aboutToShow, this, [this] { Root()->ch_itemClick(menuAction()); });
}

TBibleMenuLevel::~TBibleMenuLevel() = default;

// Only the root may be made with a null root pointer, because null is taken here to mean that this
// object is the TBibleMenu.
TBibleMenu* TBibleMenuLevel::Root() const
{
    // The root is only a TBibleMenu once its own constructor has run, so
    // it is not taken as one while its base is being built.
    return m_root ? m_root : static_cast<TBibleMenu*>(const_cast<TBibleMenuLevel*>(this));
}

TBibleMenuLevel* TBibleMenuLevel::ParentLevel() const
{
    // The root belongs to no item, so it gives null even when its own parent is a widget; this
    // ends the upward walk in LevelAt.
    return m_menuAction ? qobject_cast<TBibleMenuLevel*>(parentWidget()) : nullptr;
}

int TBibleMenuLevel::RowsPerColumn() const
{
    switch (m_level) {
    case Books:
        return Root()->m_rowsPerCol;
    case Chapters:
        // A book of 150 chapters thus fills ten columns.
        return 15;
    case Verses:
        break;
    }
    // A chapter of 176 verses takes 18 columns, the last holding six.
    return 10;
}

TBibleMenuLevel* TBibleMenuLevel::SubMenuOf(const QAction* item)
{
    // An item whose property was never set yields an empty variant, and so null, as does a null
    // item.
    return item ? qobject_cast<TBibleMenuLevel*>(item->property(kSubMenuProperty).value<QObject*>()) : nullptr;
}

void TBibleMenuLevel::SetSubMenu(QAction* item, TBibleMenuLevel* sub)
{
    // The link runs both ways: the property leads from the item to its level, m_menuAction from
    // the level back to its item. Neither side owns the other through it.
    item->setProperty(kSubMenuProperty, QVariant::fromValue<QObject*>(sub));
    if (sub)
        sub->m_menuAction = item;
}

void TBibleMenuLevel::AddItem(QAction* item, bool newColumn)
{
    if (newColumn)
        m_columnStarts.append(item);
    addAction(item);
    m_dirty = true;
}

void TBibleMenuLevel::AddBar()
{
    auto* bar = new QAction(this);
    bar->setSeparator(true);
    addAction(bar);
    m_dirty = true;
}

void TBibleMenuLevel::AddPlaceholder()
{
    // An item without text stands for content not built yet. Painting, hovering, the arrow keys
    // and Activate pass over it.
    addAction(new QAction(this));
    m_dirty = true;
}

void TBibleMenuLevel::DeleteItems(const QList<QAction*>& items)
{
    // The pointers to the active item and the open level are cleared before what they point at
    // goes. The list is separate from the widget's own, so removing actions does not disturb the
    // loop.
    for (QAction* a : items) {
        if (a == m_active)
            m_active = nullptr;
        if (TBibleMenuLevel* sub = SubMenuOf(a)) {
            // Later: the level may be in the middle of handling an event.
            sub->CloseChain();
            if (sub == m_openSub)
                m_openSub = nullptr;
            sub->deleteLater();
        }
        m_columnStarts.removeAll(a);
        removeAction(a);
        // removeAction only detaches; an action that belongs to another object is left to its
        // owner.
        if (a->parent() == this)
            delete a;
    }
    m_dirty = true;
    update();
}

void TBibleMenuLevel::DeleteAllItems()
{
    DeleteItems(actions());
}

void TBibleMenuLevel::Relayout() const
{
    // The layout is worked out only when something asks for a size or a position, so adding many
    // items in a row costs one pass.
    if (!m_dirty)
        return;
    m_dirty = false;
    m_rects.clear();
    if (StandardMenuItemHeight <= 0)
        StandardMenuItemHeight = MeasureStandardItemHeight(font());
    const int h = ItemHeight(m_level);
    const int rowsPerColumn = RowsPerColumn();

    // Columns of items, each as wide as its widest item; a bar is a column
    // of its own.
    struct TColumn {
        QList<const QAction*> items;
        bool bar = false;
        int width = 0;
    };
    QList<TColumn> columns;
    for (const QAction* a : actions()) {
        if (a->isSeparator()) {
            columns.append(TColumn{{a}, true, kBarWidth});
            continue;
        }
        // A new column starts at the first item, after a bar, at a marked item, or when the last
        // column is full.
        if (columns.isEmpty() || columns.last().bar || m_columnStarts.contains(a) ||
            columns.last().items.size() >= rowsPerColumn)
            columns.append(TColumn{});
        TColumn& c = columns.last();
        c.items.append(a);
        c.width = std::max(c.width, ItemWidth(font(), m_level, a->text()));
    }
    // The rows of the tallest column must be known before any rectangle is made, because a bar is
    // as high as that column. Hence two passes.
    int x = kFrame, rows = 0;
    m_columns = 0;
    for (const TColumn& c : std::as_const(columns)) {
        if (!c.bar) {
            ++m_columns;
            rows = std::max(rows, int(c.items.size()));
        }
    }
    for (const TColumn& c : std::as_const(columns)) {
        // In a chapter level with 15 rows per column, chapter 17 is the second item of the second
        // column: it starts one item height below the frame, right of the widest caption of the
        // first 15.
        for (int i = 0; i < c.items.size(); ++i)
            m_rects.insert(c.items[i], c.bar ? QRect(x, kFrame, c.width, rows * h)
                                             : QRect(x, kFrame + i * h, c.width, h));
        x += c.width;
    }
    m_size = QSize(x + kFrame, rows * h + 2 * kFrame);
}

int TBibleMenuLevel::ColumnCount() const
{
    Relayout();
    return m_columns;
}

QSize TBibleMenuLevel::sizeHint() const
{
    Relayout();
    return m_size;
}

QRect TBibleMenuLevel::actionGeometry(QAction* item) const
{
    Relayout();
    // An item this level does not hold gives an empty rectangle.
    return m_rects.value(item);
}

QAction* TBibleMenuLevel::actionAt(const QPoint& pos) const
{
    Relayout();
    // Disabled items and placeholders are returned too; HoverAt and Activate make those checks
    // themselves.
    for (QAction* a : actions())
        if (!a->isSeparator() && m_rects.value(a).contains(pos))
            return a;
    return nullptr;
}

void TBibleMenuLevel::setActiveAction(QAction* item)
{
    if (item == m_active)
        return;
    m_active = item;
    update();
}

void TBibleMenuLevel::popup(const QPoint& pos)
{
    // Must come before the size is asked for, as the connected handlers fill the level.
    Q_EMIT aboutToShow();
    m_dirty = true;
    QRect r(pos, sizeHint());
    r.moveLeft(AdjustRectLeftWithinSingleMonitor(r));
    if (const QScreen* s = QGuiApplication::screenAt(QPoint(r.x(), pos.y()))) {
        const QRect wa = s->availableGeometry();
        // Bottom first, then top: a level taller than the work area keeps its top in view.
        if (r.bottom() > wa.bottom())
            r.moveBottom(wa.bottom());
        if (r.top() < wa.top())
            r.moveTop(wa.top());
    }
    // A level opens with nothing highlighted, so a first item can be chosen only after this call.
    m_active = nullptr;
    setGeometry(r);
    show();
    raise();
}

void TBibleMenuLevel::CloseChain()
{
    // The levels below go first, so the deepest one is hidden before the ones that opened it.
    CloseSubMenu();
    m_subTimer.stop();
    hide();
}

void TBibleMenuLevel::CloseSubMenu()
{
    if (m_openSub)
        m_openSub->CloseChain();
    m_openSub = nullptr;
}

void TBibleMenuLevel::OpenSubMenuOf(QAction* item, bool selectFirst)
{
    // A disabled item counts as having no level: whatever was open closes and nothing else opens.
    TBibleMenuLevel* sub = item && item->isEnabled() ? SubMenuOf(item) : nullptr;
    // Asking again for the level already shown keeps it, without a flicker or a lost highlight.
    if (sub && sub == m_openSub && sub->isVisible())
        return;
    CloseSubMenu();
    if (!sub)
        return;
    m_openSub = sub;
    setActiveAction(item);
    // Beside the whole level at the item's height, so that the grid below
    // stays readable: right of it, else left of it, else over it at the
    // item's right (kept on the monitor). The level is built first, so its
    // size is known.
    Q_EMIT sub->aboutToShow();
    sub->m_dirty = true;
    const QSize size = sub->sizeHint();
    const QRect r = actionGeometry(item);
    const QRect level = geometry();
    QPoint at(level.right() + 1, mapToGlobal(r.topLeft()).y());
    if (const QScreen* s = QGuiApplication::screenAt(mapToGlobal(r.center()))) {
        const QRect wa = s->availableGeometry();
        // Say the level spans 600 to 899, the new one is 400 wide and the area ends at 1279.
        // Starting at 900 it would reach past 1280, so it goes to the left, at 200.
        if (at.x() + size.width() > wa.right() + 1) {
            if (level.left() - size.width() >= wa.left())
                at.setX(level.left() - size.width());
            else
                at.setX(mapToGlobal(r.topRight()).x() + 1);
        }
    }
    // The second build that popup() asks for finds the level built last and
    // does nothing.
    sub->popup(at);
    if (selectFirst)
        sub->MoveHot(1);
}

TBibleMenuLevel* TBibleMenuLevel::LevelAt(const QPoint& global)
{
    // Starts at the level that got the event and goes up, so where levels overlap the inner one,
    // drawn on top, wins.
    for (TBibleMenuLevel* l = this; l; l = l->ParentLevel())
        if (l->isVisible() && l->geometry().contains(global))
            return l;
    return nullptr;
}

void TBibleMenuLevel::HoverAt(const QPoint& global)
{
    TBibleMenuLevel* level = LevelAt(global);
    if (!level)
        return;
    QAction* a = level->actionAt(level->mapFromGlobal(global));
    // Staying on the same item does nothing, so small movements do not restart the delay.
    if (!a || a->text().isEmpty() || a == level->m_active)
        return;
    level->setActiveAction(a);
    // Another item of a level below: what that level opened closes.
    if (level->m_openSub && SubMenuOf(a) != level->m_openSub)
        level->CloseSubMenu();
    // Starting a running timer begins it anew: a quick sweep over several items opens only the one
    // where the pointer rests.
    if (a->isEnabled() && SubMenuOf(a))
        level->m_subTimer.start();
}

void TBibleMenuLevel::Activate(QAction* item)
{
    if (!item || !item->isEnabled() || item->isSeparator() || item->text().isEmpty())
        return;
    if (SubMenuOf(item)) {
        // A click opens the level at once, so the pending delayed opening is no longer needed.
        m_subTimer.stop();
        OpenSubMenuOf(item, false);
        return;
    }
    // A verse: the whole menu closes, then the pick is reported.
    Root()->CloseChain();
    // Closing only hides the levels, so the item still exists here; it is deleted when its level
    // is next rebuilt.
    item->trigger();
}

void TBibleMenuLevel::mouseMoveEvent(QMouseEvent* e)
{
    HoverAt(e->globalPosition().toPoint());
    e->accept();
}

void TBibleMenuLevel::mousePressEvent(QMouseEvent* e)
{
    const QPoint global = e->globalPosition().toPoint();
    e->accept();
    TBibleMenuLevel* level = LevelAt(global);
    // The root hides its open levels along with itself, wherever in the chain the press arrived.
    if (!level) {
        // A press outside every level closes them all.
        Root()->CloseChain();
        return;
    }
    // A press only moves the highlight. The choice falls on release, so the reader can press, drag
    // to another item and let go there.
    level->HoverAt(global);
}

void TBibleMenuLevel::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint global = e->globalPosition().toPoint();
    if (TBibleMenuLevel* level = LevelAt(global))
        level->Activate(level->actionAt(level->mapFromGlobal(global)));
}

void TBibleMenuLevel::MoveHot(int step)
{
    const QList<QAction*> items = actions();
    const int n = int(items.size());
    // With nothing highlighted the search starts just outside the list, so the first step lands on
    // the first item going down or the last going up.
    int i = m_active ? int(items.indexOf(m_active)) : (step > 0 ? -1 : n);
    // At most one full round, so a level where nothing can be chosen ends the loop and keeps its
    // highlight.
    for (int k = 0; k < n; ++k) {
        // The remainder of a negative number is negative in C++, hence the added n. From 0 with
        // step -1 and 66 items: -1, plus 66, gives 65, the last item.
        i = ((i + step) % n + n) % n;
        QAction* a = items[i];
        if (a->isEnabled() && !a->isSeparator() && !a->text().isEmpty()) {
            setActiveAction(a);
            return;
        }
    }
}

void TBibleMenuLevel::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Left:
        // A lower level is closed through its parent, which then also forgets it as its open
        // level. On the root, Escape closes the menu and Left does nothing.
        if (TBibleMenuLevel* parent = ParentLevel())
            parent->CloseSubMenu();
        else if (e->key() == Qt::Key_Escape)
            CloseChain();
        break;
    case Qt::Key_Up:
        MoveHot(-1);
        break;
    case Qt::Key_Down:
        MoveHot(1);
        break;
    case Qt::Key_Right:
        if (m_active && SubMenuOf(m_active))
            OpenSubMenuOf(m_active, true);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // On a book or chapter these keys act like Right and highlight the first item; on a verse
        // they pick it.
        if (m_active && SubMenuOf(m_active))
            OpenSubMenuOf(m_active, true);
        else
            Activate(m_active);
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

void TBibleMenuLevel::hideEvent(QHideEvent* e)
{
    // The level can also be hidden by other means than CloseChain; the levels below must not stay
    // behind, nor a pending opening fire.
    CloseSubMenu();
    m_subTimer.stop();
    QWidget::hideEvent(e);
}

bool TBibleMenuLevel::event(QEvent* e)
{
    // While a lower level is open the highlight stays, so the reader still sees which item it
    // belongs to.
    if (e->type() == QEvent::Leave && !m_openSub)
        setActiveAction(nullptr);
    return QWidget::event(e);
}

void TBibleMenuLevel::paintEvent(QPaintEvent* e)
{
    Relayout();
    QPainter p(this);
    p.fillRect(rect(), ToQColor(clMenu));
    p.setPen(ToQColor(clBtnShadow));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QList<QAction*> items = actions();
    for (QAction* a : items) {
        const QRect r = m_rects.value(a);
        if (!r.isValid() || !e->rect().intersects(r))
            continue;
        if (a->isSeparator()) {
            p.setPen(ToQColor(clBtnShadow));
            p.drawLine(r.center().x(), r.top() + 2, r.center().x(), r.bottom() - 2);
            continue;
        }
        if (a->text().isEmpty())
            continue;
        // DrawItem changes the font, pen, brush and antialiasing; saving the state keeps one
        // item's settings from reaching the next.
        p.save();
        DrawItem(p, a, r);
        p.restore();
    }
}

void TBibleMenuLevel::DrawItem(QPainter& p, QAction* a, const QRect& r) const
{
    const bool hot = a == m_active;
    const QColor menuColor = ToQColor(clMenu);
    const QColor highlight = ToQColor(clHighlight);
    const QString caption = a->text();
    p.setFont(ItemFont(font(), m_level, a));
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;

    if (!a->isEnabled()) {
        // Engraved: a light copy one pixel down and right under the shadow.
        const QRect tr = r.adjusted(5, 0, 0, 0);
        p.setPen(ToQColor(MakeSysColor(COLOR_BTNHIGHLIGHT)));
        p.drawText(tr.translated(1, 1), flags | Qt::AlignLeft, caption);
        p.setPen(ToQColor(clBtnShadow));
        p.drawText(tr, flags | Qt::AlignLeft, caption);
        return;
    }

    switch (m_level) {
    case Books:
    case Chapters: {
        const int indent = m_level == Books ? 5 : 2;
        p.fillRect(r, menuColor);
        if (!hot) {
            p.setPen(ToQColor(clMenuText));
            p.drawText(r.adjusted(indent, 0, 0, 0), flags | Qt::AlignLeft, caption);
            break;
        }
        QColor text = highlight;
        // A highlighted book keeps the menu background and takes its testament's colour as text
        // colour; a chapter uses the highlight colour.
        if (m_level == Books)
            text = ToQColor(a->data().toInt() <= OT_BOOK_COUNT ? Root()->m_otColor : Root()->m_ntColor);
        p.setPen(text);
        p.drawText(r.adjusted(indent, 0, 0, 0), flags | Qt::AlignLeft, caption);
        const int strip = m_level == Books ? 16 : 12;
        p.setPen(highlight);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // right() is the last column inside the rectangle, hence the 1. For an item covering 1 to
        // 100, a strip of 16 starts at 85 and ends flush at 100.
        p.fillRect(QRect(r.right() + 1 - strip, r.top(), strip, r.height()), highlight);
        break;
    }
    case Verses: {
        p.fillRect(r, menuColor);
        // Drawn slightly inside the item's rectangle, so the rounded boxes of neighbouring verses
        // do not touch.
        const QRectF cell = QRectF(r).adjusted(1, 2, -1, -1);
        p.setRenderHint(QPainter::Antialiasing);
        if (hot) {
            p.setPen(highlight);
            p.setBrush(highlight);
        } else {
            p.setPen(ToQColor(clMenuText));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(cell, 2.5, 2.5);
        p.setPen(ToQColor(hot ? clHighlightText : clMenuText));
        p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, caption);
        break;
    }
    }
}

// ---- TBibleMenu ----

TBibleMenu::TBibleMenu(QWidget* parent) : TBibleMenuLevel(Books, nullptr, parent)
{
    setObjectName(QStringLiteral("BibleMenu"));
    connect(this, &TBibleMenuLevel::aboutToShow, this, &TBibleMenu::beforePopup);
    CancelRange();
}

TBibleMenu::~TBibleMenu() = default;

void TBibleMenu::CancelRange()
{
    // Global verse indexes start at 1, so 0 as the lower limit lets everything through, and 0 as
    // the upper limit means none.
    m_fromVi = 0;
    m_toVi = 0;
}

QAction* TBibleMenu::BookItem(int book) const
{
    // Null as well before the first opening, since the books are made only then.
    return book >= 1 && book <= m_books.size() ? m_books[book - 1] : nullptr;
}

void TBibleMenu::beforePopup()
{
    // Measured again at each opening, so that a changed menu font takes effect.
    StandardMenuItemHeight = MeasureStandardItemHeight(font());
    // These pointers name items that DeleteAllItems is about to delete. Kept, they would be used
    // by ShrinkToPlaceholder at the next click.
    m_prevBkMenu = nullptr;
    m_prevChMenu = nullptr;
    m_books.clear();
    DeleteAllItems();

    for (int b = 1; b <= BOOK_COUNT; ++b) {
        // Columns of m_rowsPerCol books, the New Testament in columns of
        // its own behind a bar.
        const bool newColumn =
            b <= OT_BOOK_COUNT ? (b - 1) % m_rowsPerCol == 0 : (b - OT_BOOK_COUNT - 1) % m_rowsPerCol == 0;
        // Items are laid out in the order they are added, so the bar has to go in just before the
        // first New Testament book.
        if (b == OT_BOOK_COUNT + 1)
            AddBar();
        auto* item = new QAction(gc_Books[b].name, this);
        item->setData(b);
        // Tests whether the book overlaps the range. A book holding verses 101 to 200 is enabled
        // for 150 to 160, since 150 is below 201 and 160 is not below 101. The last book reads one
        // table entry past it.
        const bool enabled =
            m_fromVi < gc_firstVerseOfBook[b + 1] && (m_toVi == 0 || m_toVi >= gc_firstVerseOfBook[b]);
        item->setEnabled(enabled);
        if (enabled) {
            // Only an enabled book gets a level, with a placeholder in it until bk_itemClick fills
            // it.
            auto* chapters = new TBibleMenuLevel(Chapters, this, this);
            chapters->setObjectName(QStringLiteral("BibleMenuChapters"));
            chapters->AddPlaceholder();
            SetSubMenu(item, chapters);
        }
        AddItem(item, newColumn);
        m_books.append(item);
    }
}

void TBibleMenu::ShrinkToPlaceholder(QAction* item)
{
    // Null for the first book or chapter opened, when there is no previous one to empty.
    TBibleMenuLevel* sub = SubMenuOf(item);
    if (!sub)
        return;
    sub->DeleteAllItems();
    sub->AddPlaceholder();
}

void TBibleMenu::bk_itemClick(QAction* bookItem)
{
    TBibleMenuLevel* sub = SubMenuOf(bookItem);
    // The book built last is still filled. This makes it harmless that opening a level announces
    // it twice.
    if (!sub || bookItem == m_prevBkMenu)
        return;
    ShrinkToPlaceholder(m_prevBkMenu);
    // Emptying the previous book deleted its chapter items, and m_prevChMenu may have been one of
    // them.
    m_prevChMenu = nullptr;

    // Taken before the chapters are added, so that the deletion at the end removes only what was
    // there before.
    const QList<QAction*> placeholder = sub->actions();
    const int book = bookItem->data().toInt();
    const int first = gc_firstChapterOfBook[book];
    for (int c = 1; c <= gc_Books[book].nbCh; ++c) {
        // Chapters are numbered through the whole Bible: with 50 chapters in the first book, the
        // third chapter of the second is 51 + 3 - 1 = 53.
        const int ci = first + c - 1;
        auto* item = new QAction(QString::number(c), sub);
        item->setData(ci);
        // The same overlap test as for books, with the next chapter's first verse as the end. For
        // the last chapter this reads the table's closing entry.
        const bool enabled = m_fromVi < gc_firstVerseOfChapter[std::min(ci + 1, CHAPTER_COUNT + 1)] &&
                             (m_toVi == 0 || m_toVi >= gc_firstVerseOfChapter[ci]);
        item->setEnabled(enabled);
        if (enabled) {
            auto* verses = new TBibleMenuLevel(Verses, this, sub);
            verses->setObjectName(QStringLiteral("BibleMenuVerses"));
            verses->AddPlaceholder();
            SetSubMenu(item, verses);
        }
        sub->AddItem(item, false);
    }
    sub->DeleteItems(placeholder);
    m_prevBkMenu = bookItem;
}

void TBibleMenu::ch_itemClick(QAction* chapterItem)
{
    TBibleMenuLevel* sub = SubMenuOf(chapterItem);
    if (!sub || chapterItem == m_prevChMenu)
        return;
    ShrinkToPlaceholder(m_prevChMenu);

    const QList<QAction*> placeholder = sub->actions();
    const int ci = chapterItem->data().toInt();
    const int first = gc_firstVerseOfChapter[ci];
    for (int v = 1; v <= gc_VsPerCh[ci]; ++v) {
        const int vi = first + v - 1;
        auto* item = new QAction(QString::number(v), sub);
        item->setData(vi);
        // Both limits belong to the range, so a range from 150 to 150 leaves one verse enabled.
        item->setEnabled(vi >= m_fromVi && (m_toVi == 0 || m_toVi >= vi));
        // The item is both sender and captured pointer, so the connection goes with it and the
        // pointer cannot outlast it.
        connect(item, &QAction::triggered, this, [this, item] { vs_itemClick(item); });
        sub->AddItem(item, false);
    }
    sub->DeleteItems(placeholder);
    m_prevChMenu = chapterItem;
}

void TBibleMenu::vs_itemClick(QAction* verseItem)
{
    uint8_t bi = 0, ci = 0, vi = 0;
    // The item holds only the global verse index; book, chapter and verse are all derived from it,
    // so the levels above need not be asked.
    GlobalUtils::bciFromVerseIndex(verseItem->data().toInt(), bi, ci, vi);
    if (OnVerseClick)
        OnVerseClick(this, bi, ci, vi);
}
