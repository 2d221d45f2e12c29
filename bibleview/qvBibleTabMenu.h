#pragma once
// Pieces of the Bible tab menu: the menu a right click on a Bible tab
// builds on the spot (TfmBibleView::tlbxBiblesMouseUp, qvBibleTabMenu.cpp),
// and what the tab icons and the bar colour are made of.
//
// The menu is made anew at every right click, so it always shows the tab's
// present state (its caption, whether it has an icon, the Bible's language)
// and never holds an item of a tab that is gone. Labels, the title field and
// the picture palettes are widgets inside the menu (QWidgetAction); a click
// on a palette cell acts like a menu item and closes the menu.
//
// Pictures come from the program's data module (uDataMod.h): the coloured
// icons ("imgListPNGColorsIcons", 16 cells: 8 colours x 2 shapes, cell n
// of the tab colour n mod 8), the bar colours ("imgListPNGColors", 9 cells,
// the ninth meaning no colour of its own) and the flags
// ("imgListPNGFlags", one per row of gc_LangCodes). The first two are drawn
// here when first asked for.
//
// A tab icon is stored per Bible as PNG data ("icon.png." + Title in the
// view's section); a picture file chosen by the reader is read completely
// before anything is stored, so a file that cannot be read leaves the tab
// and the settings as they were.

#include "qvColors.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;
class TImageList;

// The coloured icons and the bar colours of the data module, drawn on first
// use; null while there is no data module.
TImageList* BibleTabColoredIcons();
TImageList* BibleTabBarColors();
inline constexpr int BibleTabBarColorCount = 9;

// The colour of the tab bar for cell column of the bar colours: clNone for
// the ninth cell, else the tab colour column mod 8 at the given luma
// (0..240).
TColor BibleTabBarColor(int column, int luma);

// Each channel plus amount, clamped to 0..255 (a negative amount darkens).
QColor LightenColor(const QColor& color, int amount);

// Reading a picture file the reader chose as a tab icon. The kind follows
// the extension (in lower case): ".png" is taken as it is; ".bmp" and ".ico"
// become a picture whose bottom-left pixel's colour is transparent (an icon
// first drawn at the top left of a 16 x 16 white square). Any other
// extension is ignored.
enum class TTabIconFile { Loaded, Ignored, Unreadable };
TTabIconFile LoadTabIconFile(const QString& path, QImage& icon);

// A label inside a menu: centred, 23 pixels high (at 96 dots per inch),
// bold, with a light sky-blue glow below and to the right of its text.
class TMenuCaptionLabel : public QLabel {
public:
    explicit TMenuCaptionLabel(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};
void AddMenuCaption(QMenu* menu, const QString& text, const QString& name);

// A grid of the pictures of an image list (cell index = column + row x
// columns; cells past the list's end stay empty) inside a menu.
class TImagePalette : public QWidget {
public:
    TImagePalette(TImageList* images, int columns, int rows, QWidget* parent = nullptr);
    TImageList* Images() const { return m_images; }
    int Columns() const { return m_columns; }
    // The button of a cell; null outside the grid or past the list.
    QToolButton* Cell(int index) const;

    std::function<void(TImagePalette* sender, int column, int row)> OnCellClick;

private:
    TImageList* m_images;
    int m_columns;
    QList<QToolButton*> m_cells;
};
// Adds a palette to the menu; a click on a cell closes every open menu and
// then raises onClick.
TImagePalette* AddImagePalette(QMenu* menu, TImageList* images, int columns, int rows, const QString& name,
                               std::function<void(TImagePalette*, int column, int row)> onClick);
