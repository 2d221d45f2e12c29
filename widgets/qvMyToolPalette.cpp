/*
 * Lays out, measures, draws and hit-tests a grid of text cells for a menu, and separately supplies
 * the colours of an eight-column colour palette. Texts, values and icon records are tied together
 * by the cell index. Changes of texts, icons or size settings pass through InvalidatePalette,
 * which works out columns and rows anew and drops the measured cell size; CellSize measures again
 * when next asked. Painting uses CellRect and the mouse uses CellAt, both built on that one
 * layout, so the cell drawn under the pointer is the cell reported.
 */
#include "qvMyToolPalette.h"

#include "qvGlobalsSkin.h"
#include "qvQtColors.h"
#include "qvVersification.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

TMyToolPalette::TMyToolPalette(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setObjectName(u"TMyToolPalette"_s);
}

void TMyToolPalette::AddString(const QString& text, const QVariant& object, int iconIndex)
{
    FItems.append(text);
    FObjects.append(object);
    if (iconIndex >= 0)
        FImages.insert(int(FItems.size()) - 1, iconIndex);
    InvalidatePalette();
}

void TMyToolPalette::AssignStrings(const QStringList& texts, const QList<QVariant>& objects)
{
    FItems = texts;
    FObjects = objects;
    // Pads missing values with invalid QVariants and cuts surplus ones, so that each text has a
    // value; ClickCell reads both lists with the same index.
    FObjects.resize(FItems.size());
    InvalidatePalette();
}

void TMyToolPalette::ClearStrings()
{
    FItems.clear();
    FObjects.clear();
    FImages.clear();
    InvalidatePalette();
}

void TMyToolPalette::SetString(int index, const QString& text)
{
    FItems[index] = text;
    InvalidatePalette();
}

void TMyToolPalette::SetImages(const QList<QIcon>& images, QSize size)
{
    FIcons = images;
    FIconSize = size;
    InvalidatePalette();
}

void TMyToolPalette::InvalidatePalette()
{
    if (!FItems.isEmpty()) {
        const int count = int(FItems.size());
        // Takes the rounded-up square root and removes the whole part of 58 percent of it. For 50
        // texts, c is 8, 8 - 4 = 4 columns, and 50 / 4 leaves a remainder, so 13 rows. For 10
        // texts, c is 4 and 4 - 2 = 2 is raised to the default minimum of 3 columns, with 4 rows.
        const int c = int(std::ceil(std::sqrt(double(count))));
        FColumns = std::max(c - int(std::trunc(c * 0.58)), FMinColumnCount);
        FRows = count / FColumns + (count % FColumns ? 1 : 0);
    } else {
        FColumns = 0;
        FRows = 0;
    }
    FPaletteSizeCalculated = false;
    updateGeometry();
    update();
}

void TMyToolPalette::SetMaxRowCount(int n)
{
    const int count = int(FItems.size());
    if (n <= 0)
        throw ERangeError(u"Palette rows out of range"_s);
    // With 10 texts and n = 4 this gives 4 rows and 9 / 4 + 1 = 3 columns. The checks come before
    // the fields are written, so a throw leaves the old layout. The result lasts only until the
    // next InvalidatePalette, so call this after the texts and the size setters.
    const int rows = std::min(count, n);
    const int columns = (count - 1) / n + 1;
    if (rows < 1 || rows > 100 || columns < 1 || columns >= 100)
        throw ERangeError(u"Palette rows out of range"_s);
    FRows = rows;
    FColumns = columns;
    FPaletteSizeCalculated = false;
    updateGeometry();
    update();
}

int TMyToolPalette::CellIndex(int column, int row) const
{
    if (column < 0 || row < 0 || column >= FColumns || row >= FRows)
        return -1;
    // With 10 cells in 3 columns of 4 rows, numbered downwards, column 2, row 1 is 2 * 4 + 1 = 9,
    // the last cell; row 2 would be 10 and gives -1.
    const int index = FTopToBottom ? column * FRows + row : row * FColumns + column;
    return index < Count() ? index : -1;
}

QSize TMyToolPalette::CellSize() const
{
    if (FItems.isEmpty())
        return {0, 0};
    if (!FPaletteSizeCalculated) {
        QFont f = font();
        if (FCalcTextAsBold)
            f.setBold(true);
        const QFontMetrics fm(f);
        const QString& last = FItems.last();
        int widest = fm.horizontalAdvance(last);
        int highest = fm.height();
        for (const QString& s : FItems) {
            // The character count stands in for the width, so a text no longer than the last one
            // is not measured; if it is wider all the same, paintEvent elides it.
            if (s.size() > last.size()) {
                widest = std::max(widest, fm.horizontalAdvance(s));
                highest = std::max(highest, fm.height());
            }
        }
        // The minimum applies before the margin and the maximum after it, so the maximum wins:
        // with the defaults, a text 230 wide gives 238, cut to 200.
        FCachedSize = QSize(std::min(std::max(FMinCellWidth, widest) + FMarginWidth, FMaxCellWidth),
                            std::min(std::max(FMinCellHeight, highest) + FMarginHeight, FMaxCellHeight));
        FPaletteSizeCalculated = true;
    }
    QSize s = FCachedSize;
    // Icon room is added after the cached size and its limits, so a cell can exceed FMaxCellWidth.
    // The gap of 4 must match iconShift in paintEvent.
    if (!FIcons.isEmpty())
        s = QSize(s.width() + FIconSize.width() + 4, std::max(FIconSize.height(), s.height()));
    return s;
}

QRect TMyToolPalette::CellRect(int index) const
{
    if (index < 0 || index >= Count() || FRows <= 0 || FColumns <= 0)
        return {};
    // The inverse of CellIndex; the two must change together, or clicks would land on other cells
    // than those drawn.
    const int column = FTopToBottom ? index / FRows : index % FColumns;
    const int row = FTopToBottom ? index % FRows : index / FColumns;
    const QSize cs = CellSize();
    return QRect(QPoint(column * cs.width(), row * cs.height()), cs);
}

int TMyToolPalette::CellAt(const QPoint& pos) const
{
    const QSize cs = CellSize();
    if (cs.isEmpty() || pos.x() < 0 || pos.y() < 0)
        return -1;
    return CellIndex(pos.x() / cs.width(), pos.y() / cs.height());
}

QSize TMyToolPalette::sizeHint() const
{
    const QSize cs = CellSize();
    return QSize(cs.width() * FColumns, cs.height() * FRows);
}

// Each setter made here lays the grid out anew, which also discards rows set by SetMaxRowCount.
#define QV_PALETTE_SETTER(Name, Field)        \
    void TMyToolPalette::Set##Name(int v)     \
    {                                         \
        Field = v;                            \
        InvalidatePalette();                  \
    }
QV_PALETTE_SETTER(MarginWidth, FMarginWidth)
QV_PALETTE_SETTER(MarginHeight, FMarginHeight)
QV_PALETTE_SETTER(MaxCellWidth, FMaxCellWidth)
QV_PALETTE_SETTER(MaxCellHeight, FMaxCellHeight)
QV_PALETTE_SETTER(MinCellWidth, FMinCellWidth)
QV_PALETTE_SETTER(MinCellHeight, FMinCellHeight)
QV_PALETTE_SETTER(MinColumnCount, FMinColumnCount)
#undef QV_PALETTE_SETTER

void TMyToolPalette::SetTopToBottom(bool v)
{
    FTopToBottom = v;
    InvalidatePalette();
}

void TMyToolPalette::SetCalcTextAsBold(bool v)
{
    FCalcTextAsBold = v;
    InvalidatePalette();
}

void TMyToolPalette::ClickCell(int index)
{
    if (index < 0 || index >= Count())
        return;
    if (OnItemClick)
        OnItemClick(this, FItems.at(index), index, FObjects.at(index));
}

QWidgetAction* TMyToolPalette::MakeMenuAction(TMyToolPalette* palette, QMenu* menu)
{
    auto* action = new QWidgetAction(menu);
    // The action takes ownership of the palette and the menu owns the action, so the palette is
    // destroyed with the menu and must not be deleted by the caller.
    action->setDefaultWidget(palette);
    menu->addAction(action);
    return action;
}

void TMyToolPalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int iconShift = FIcons.isEmpty() ? 0 : FIconSize.width() + 4;
    for (int i = 0; i < Count(); ++i) {
        const QRect r = CellRect(i);
        if (i == FHot)
            p.fillRect(r, palette().highlight());
        // A fresh copy for each cell, so what OnPaintText changes does not carry over to the next.
        // A bold font needs SetCalcTextAsBold to be given room in the measured width.
        QFont f = font();
        if (OnPaintText)
            OnPaintText(this, i, f);
        p.setFont(f);
        p.setPen(i == FHot ? palette().highlightedText().color() : ToQColor(g_clSknListNormalText));
        const QRect tr = r.adjusted(iconShift + FMarginWidth / 2, 0, -FMarginWidth / 2, 0);
        const QString text = p.fontMetrics().elidedText(FItems.at(i), Qt::ElideRight, tr.width());
        p.drawText(tr, int(FAlignment | Qt::AlignVCenter) | Qt::TextDontClip, text);
        // An icon index outside the list draws nothing, so indexes may be recorded before
        // SetImages supplies the icons.
        if (const auto it = FImages.constFind(i); it != FImages.constEnd() && *it >= 0 && *it < FIcons.size())
            FIcons.at(*it).paint(&p, QRect(r.topLeft(), FIconSize));
    }
}

void TMyToolPalette::mouseMoveEvent(QMouseEvent* e)
{
    const int hot = CellAt(e->position().toPoint());
    if (hot != FHot) {
        FHot = hot;
        update();
    }
}

void TMyToolPalette::leaveEvent(QEvent*)
{
    FHot = -1;
    update();
}

void TMyToolPalette::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int index = CellAt(e->position().toPoint());
    // A release on an empty place of the grid leaves the menu open.
    if (index < 0)
        return;
    // The menu that holds the palette closes before the click is reported.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            menu->close();
            break;
        }
    ClickCell(index);
}

// ---- Colour set ----

namespace {

struct TNamedColor {
    const char* name;
    int r, g, b;
};

constexpr TNamedColor kFixed[3][8] = {
    {{"Pink", 191, 0, 191}, {"Gold", 191, 153, 0}, {"Yellow", 191, 191, 0}, {"Bright Green", 0, 191, 0},
     {"Turquoise", 0, 191, 191}, {"Sky Blue", 0, 153, 191}, {"Plum", 115, 38, 77}, {"Gray-25%", 192, 192, 192}},
    {{"Pink", 255, 0, 255}, {"Gold", 255, 204, 0}, {"Yellow", 255, 255, 0}, {"Bright Green", 0, 255, 0},
     {"Turquoise", 0, 255, 255}, {"Sky Blue", 0, 204, 255}, {"Plum", 153, 51, 102}, {"Light gray", 239, 239, 239}},
    {{"Rose", 255, 153, 204}, {"Tan", 255, 204, 153}, {"Light Yellow", 255, 255, 153}, {"Light Green", 204, 255, 204},
     {"Light Turquoise", 204, 255, 255}, {"Pale Blue", 153, 204, 255}, {"Lavender", 204, 153, 255},
     {"White", 255, 255, 255}},
};

}  // namespace

TMyColorSet::TMyColorSet() = default;

TMyColorSet::TMyColorSet(const QString& clrs) : FHasList(true)
{
    for (const QString& s : clrs.split(u',', Qt::SkipEmptyParts)) {
        // An entry that is not a number becomes white instead of being dropped, so later colours
        // keep their cells: "255,x,0" gives three colours. Empty entries are skipped and take no
        // cell.
        bool ok = false;
        const qlonglong v = s.trimmed().toLongLong(&ok);
        FColors.append(ok ? TColor(v) : RGB(255, 255, 255));
    }
    FRows = FColors.isEmpty() ? 1 : int((FColors.size() - 1) / 8 + 1);
}

void TMyColorSet::GetColorInfo(int column, int row, TColor& color, QString& name) const
{
    color = clNone;
    name.clear();
    if (FHasList) {
        const int index = row * 8 + column;
        // The column is checked on its own because a column of 8 or more would otherwise yield an
        // index in the next row.
        if (column >= 0 && column < 8 && index >= 0 && index < FColors.size()) {
            color = FColors.at(index);
            name = u"Custom"_s;
        } else {
            color = RGB(255, 255, 255);
            name = u"White"_s;
        }
        return;
    }
    if (row >= 0 && row < 3 && column >= 0 && column < 8) {
        const TNamedColor& c = kFixed[row][column];
        color = RGB(c.r, c.g, c.b);
        name = QString::fromLatin1(c.name);
    }
}

// Cells past the end of a list come out white, so 9 listed colours asked for 2 rows give 16
// entries, the last 7 white. Without a list, rows past the third give clNone.
QList<TColor> TMyColorSet::Colors(int rows) const
{
    QList<TColor> out;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 8; ++column) {
            TColor c = clNone;
            QString name;
            GetColorInfo(column, row, c, name);
            out.append(c);
        }
    return out;
}
