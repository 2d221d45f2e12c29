#include "qvBibleMenu.h"

#include "qvQtColors.h"
#include "qvVersification.h"

#include <QAction>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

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

// Sizes of the items as the menu measures them, and columns rather than
// scrolling for menus taller than the screen (all verses of a long chapter
// stay in view).
class TBibleMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Menu_Scrollable)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* menu = qobject_cast<const TBibleMenuLevel*>(widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !menu || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        if (StandardMenuItemHeight <= 0)
            StandardMenuItemHeight = MeasureStandardItemHeight(menu->font());
        QFont f = menu->font();
        if (menu->Level() == TBibleMenuLevel::Books)
            f.setBold(true);  // the wider of the two looks a book may take
        return {QFontMetrics(f).horizontalAdvance(item->text) + 12, ItemHeight(menu->Level())};
    }
};

// One style for every Bible menu, living as long as the application.
QStyle* BibleMenuStyle()
{
    static QPointer<TBibleMenuStyle> style;
    if (!style) {
        style = new TBibleMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

// Deletes items of the menu and their submenus. Submenus go later: one of
// them may be the menu Qt is about to close.
void DeleteItems(QMenu* menu, const QList<QAction*>& items)
{
    for (QAction* a : items) {
        if (QMenu* sub = a->menu())
            sub->deleteLater();
        menu->removeAction(a);
        if (a->parent() == menu)
            delete a;
    }
}

void DeleteItems(QMenu* menu)
{
    DeleteItems(menu, menu->actions());
}

void AddPlaceholder(QMenu* menu)
{
    menu->addAction(new QAction(menu));
}

}  // namespace

// ---- TBibleMenuLevel ----

TBibleMenuLevel::TBibleMenuLevel(TLevel level, TBibleMenu* root, QWidget* parent)
    : QMenu(parent), m_level(level), m_root(root)
{
    setStyle(BibleMenuStyle());
    setSeparatorsCollapsible(false);
    if (level == Chapters)
        connect(this, &QMenu::aboutToShow, this, [this] { Root()->bk_itemClick(menuAction()); });
    else if (level == Verses)
        connect(this, &QMenu::aboutToShow, this, [this] { Root()->ch_itemClick(menuAction()); });
}

TBibleMenu* TBibleMenuLevel::Root() const
{
    // The root is only a TBibleMenu once its own constructor has run, so
    // it is not taken as one while its base is being built.
    return m_root ? m_root : static_cast<TBibleMenu*>(const_cast<TBibleMenuLevel*>(this));
}

void TBibleMenuLevel::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(clMenu));
    p.setPen(ToQColor(clBtnShadow));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QList<QAction*> items = actions();
    for (QAction* a : items) {
        const QRect r = actionGeometry(a);
        if (!r.isValid() || !e->rect().intersects(r) || !a->isVisible())
            continue;
        if (a->isSeparator()) {
            p.setPen(ToQColor(clBtnShadow));
            p.drawLine(r.left() + 2, r.center().y(), r.right() - 2, r.center().y());
            continue;
        }
        p.save();
        DrawItem(p, a, r);
        p.restore();
    }
}

void TBibleMenuLevel::DrawItem(QPainter& p, QAction* a, const QRect& r) const
{
    const bool hot = a == activeAction();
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
        if (m_level == Books)
            text = ToQColor(a->data().toInt() <= OT_BOOK_COUNT ? Root()->m_otColor : Root()->m_ntColor);
        p.setPen(text);
        p.drawText(r.adjusted(indent, 0, 0, 0), flags | Qt::AlignLeft, caption);
        const int strip = m_level == Books ? 16 : 12;
        p.setPen(highlight);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.fillRect(QRect(r.right() + 1 - strip, r.top(), strip, r.height()), highlight);
        break;
    }
    case Verses: {
        p.fillRect(r, menuColor);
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
    connect(this, &QMenu::aboutToShow, this, &TBibleMenu::beforePopup);
    CancelRange();
}

TBibleMenu::~TBibleMenu() = default;

void TBibleMenu::CancelRange()
{
    m_fromVi = 0;
    m_toVi = 0;
}

QAction* TBibleMenu::BookItem(int book) const
{
    return book >= 1 && book <= m_books.size() ? m_books[book - 1] : nullptr;
}

void TBibleMenu::beforePopup()
{
    StandardMenuItemHeight = MeasureStandardItemHeight(font());
    m_prevBkMenu = nullptr;
    m_prevChMenu = nullptr;
    m_books.clear();
    DeleteItems(this);

    for (int b = 1; b <= BOOK_COUNT; ++b) {
        if (b == OT_BOOK_COUNT + 1)
            addSeparator();
        auto* item = new QAction(gc_Books[b].name, this);
        item->setData(b);
        const bool enabled =
            m_fromVi < gc_firstVerseOfBook[b + 1] && (m_toVi == 0 || m_toVi >= gc_firstVerseOfBook[b]);
        item->setEnabled(enabled);
        if (enabled) {
            auto* chapters = new TBibleMenuLevel(Chapters, this, this);
            AddPlaceholder(chapters);
            item->setMenu(chapters);
        }
        addAction(item);
        m_books.append(item);
    }
}

void TBibleMenu::ShrinkToPlaceholder(QAction* item)
{
    QMenu* sub = item ? item->menu() : nullptr;
    if (!sub)
        return;
    DeleteItems(sub);
    AddPlaceholder(sub);
}

void TBibleMenu::bk_itemClick(QAction* bookItem)
{
    if (!bookItem || !bookItem->menu() || bookItem == m_prevBkMenu)
        return;
    ShrinkToPlaceholder(m_prevBkMenu);
    m_prevChMenu = nullptr;

    QMenu* sub = bookItem->menu();
    const QList<QAction*> placeholder = sub->actions();
    const int book = bookItem->data().toInt();
    const int first = gc_firstChapterOfBook[book];
    for (int c = 1; c <= gc_Books[book].nbCh; ++c) {
        const int ci = first + c - 1;
        auto* item = new QAction(QString::number(c), sub);
        item->setData(ci);
        const bool enabled = m_fromVi < gc_firstVerseOfChapter[std::min(ci + 1, CHAPTER_COUNT + 1)] &&
                             (m_toVi == 0 || m_toVi >= gc_firstVerseOfChapter[ci]);
        item->setEnabled(enabled);
        if (enabled) {
            auto* verses = new TBibleMenuLevel(Verses, this, sub);
            AddPlaceholder(verses);
            item->setMenu(verses);
        }
        sub->addAction(item);
    }
    DeleteItems(sub, placeholder);
    m_prevBkMenu = bookItem;
}

void TBibleMenu::ch_itemClick(QAction* chapterItem)
{
    if (!chapterItem || !chapterItem->menu() || chapterItem == m_prevChMenu)
        return;
    ShrinkToPlaceholder(m_prevChMenu);

    QMenu* sub = chapterItem->menu();
    const QList<QAction*> placeholder = sub->actions();
    const int ci = chapterItem->data().toInt();
    const int first = gc_firstVerseOfChapter[ci];
    for (int v = 1; v <= gc_VsPerCh[ci]; ++v) {
        const int vi = first + v - 1;
        auto* item = new QAction(QString::number(v), sub);
        item->setData(vi);
        item->setEnabled(vi >= m_fromVi && (m_toVi == 0 || m_toVi >= vi));
        connect(item, &QAction::triggered, this, [this, item] { vs_itemClick(item); });
        sub->addAction(item);
    }
    DeleteItems(sub, placeholder);
    m_prevChMenu = chapterItem;
}

void TBibleMenu::vs_itemClick(QAction* verseItem)
{
    uint8_t bi = 0, ci = 0, vi = 0;
    GlobalUtils::bciFromVerseIndex(verseItem->data().toInt(), bi, ci, vi);
    if (OnVerseClick)
        OnVerseClick(this, bi, ci, vi);
}
