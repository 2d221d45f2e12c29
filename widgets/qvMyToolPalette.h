#pragma once
// Two small helpers of the drop-down menus.
//
// TMyToolPalette: a grid of text cells, with optional icons, shown inside a
// menu (MakeMenuAction puts it into a QWidgetAction). The caller adds
// strings, each with an optional value and icon; the palette lays them out
// in columns (about the square root of the count, fewer columns than rows,
// at least MinColumnCount), numbers the cells down the columns or along the
// rows, measures one cell size for all from the texts, draws them and
// reports a click with the cell's text, index and value.
//
// Measuring: the last cell's text and every text with more characters than
// it are measured (the widest and the highest win), then the margins and
// the minimum and maximum sizes apply. The size is kept until the next
// change of texts or sizes.
//
// TMyColorSet: the colours of a "last used" palette: built from a comma list
// of decimal colour values it answers each cell of an 8-column palette with
// the list's colour ("Custom") or white ("White"); built without a list it
// answers a fixed table of 24 named colours in three rows.

#include "qvColors.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QMenu;
class QPainter;
class QWidgetAction;

class TMyToolPalette : public QWidget {
    Q_OBJECT
public:
    explicit TMyToolPalette(QWidget* parent = nullptr);

    // ---- Cells ----
    void AddString(const QString& text, const QVariant& object = {}, int iconIndex = -1);
    // Replaces the texts and values (the icon records stay).
    void AssignStrings(const QStringList& texts, const QList<QVariant>& objects = {});
    void ClearStrings();
    int Count() const { return int(FItems.size()); }
    QString GetString(int index) const { return FItems.at(index); }
    void SetString(int index, const QString& text);
    QVariant GetObject(int index) const { return FObjects.at(index); }
    void SetObject(int index, const QVariant& object) { FObjects[index] = object; }
    // The icons the cells' icon indexes name (the image list).
    void SetImages(const QList<QIcon>& images, QSize size = QSize(16, 16));

    // ---- Layout ----
    int ColumnCount() const { return FColumns; }
    int RowCount() const { return FRows; }
    // rows := min(Count, n), columns := (Count - 1) div n + 1; ERangeError
    // unless rows come out within 1..100 and columns below 100 (so an empty
    // palette refuses it: call it after filling).
    void SetMaxRowCount(int n);
    // The index of a cell, or -1 beyond the last one.
    int CellIndex(int column, int row) const;
    // Cell width and height, icons included; 0 x 0 without cells.
    QSize CellSize() const;
    QRect CellRect(int index) const;
    int CellAt(const QPoint& pos) const;

    bool TopToBottom() const { return FTopToBottom; }
    void SetTopToBottom(bool v);
    bool CalcTextAsBold() const { return FCalcTextAsBold; }
    void SetCalcTextAsBold(bool v);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment a) { FAlignment = a; }
    int MarginWidth() const { return FMarginWidth; }
    void SetMarginWidth(int v);
    int MarginHeight() const { return FMarginHeight; }
    void SetMarginHeight(int v);
    int MaxCellWidth() const { return FMaxCellWidth; }
    void SetMaxCellWidth(int v);
    int MaxCellHeight() const { return FMaxCellHeight; }
    void SetMaxCellHeight(int v);
    int MinCellWidth() const { return FMinCellWidth; }
    void SetMinCellWidth(int v);
    int MinCellHeight() const { return FMinCellHeight; }
    void SetMinCellHeight(int v);
    int MinColumnCount() const { return FMinColumnCount; }
    void SetMinColumnCount(int v);

    // A click on a filled cell (as the mouse does).
    void ClickCell(int index);

    // A menu entry holding the palette (the menu closes after a click).
    static QWidgetAction* MakeMenuAction(TMyToolPalette* palette, QMenu* menu);

    QSize sizeHint() const override;

    std::function<void(TMyToolPalette* sender, const QString& text, int index, const QVariant& object)> OnItemClick;
    // Lets the caller change the font of one cell (bold for the current one).
    std::function<void(TMyToolPalette* sender, int index, QFont& font)> OnPaintText;
    // Kept for callers that want to say how a cell looks (pushed, enabled,
    // hot, selected). The palette itself never asks: its cells are never
    // selected, and hot follows the pointer.
    std::function<void(TMyToolPalette* sender, int index, bool& pushed, bool& enabled, bool& hot, bool& selected)>
        OnGetItemState;
    // Declared only: every cell is drawn by the palette (text, then icon).
    std::function<void(TMyToolPalette* sender, int index, QPainter& painter, const QRect& rect)> OnDrawCell;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void InvalidatePalette();

    bool FTopToBottom = true;
    bool FCalcTextAsBold = false;
    QStringList FItems;
    QList<QVariant> FObjects;
    QHash<int, int> FImages;  // cell index -> icon index
    QList<QIcon> FIcons;
    QSize FIconSize{16, 16};
    mutable bool FPaletteSizeCalculated = false;
    mutable QSize FCachedSize;
    int FMarginHeight = 2;
    int FMaxCellHeight = 30;
    int FMarginWidth = 8;
    int FMaxCellWidth = 200;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    int FMinCellWidth = 5;
    int FMinCellHeight = 12;
    int FMinColumnCount = 3;
    int FColumns = 0;
    int FRows = 0;
    int FHot = -1;
};

class TMyColorSet {
public:
    // The fixed table; 8 columns, 2 rows.
    TMyColorSet();
    // A comma list of decimal colour values; 8 columns, (count - 1) div 8 + 1
    // rows (1 for an empty list).
    explicit TMyColorSet(const QString& clrs);

    int ColumnCount() const { return 8; }
    int RowCount() const { return FRows; }
    // The colour and name of a cell (clNone and "" outside the table).
    void GetColorInfo(int column, int row, TColor& color, QString& name) const;
    // The cells of a palette of 8 columns and that many rows, row by row.
    QList<TColor> Colors(int rows) const;

private:
    bool FHasList = false;
    QList<TColor> FColors;
    int FRows = 2;
};
