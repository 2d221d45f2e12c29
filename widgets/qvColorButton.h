#pragma once
// The colour chooser of the option pages: a one-button toolbar whose button
// shows the current colour as a swatch and drops down a menu with a
// "Default" entry, a palette of predefined colours, an optional palette of
// the colours the reader chose last, and "Other..." for the colour dialog.
//
// The current colour belongs to one of the two palettes, the one last
// chosen in; Color() reads it from there. Colours are stored values
// (TColor, $00BBGGRR); clNone means no colour and shows a hatched swatch.
//
// All buttons share one colour dialog and its 16 custom colours, which are
// kept in "custom.colors" of section "general" as "ColorA=BBGGRR,...": the
// hexadecimal stored value of each colour, letters A to P.
//
// Callers that show last-used colours call LoadLastUsedColors when the mouse
// goes down on Button(), and SaveLastUsedColors in OnChange.

#include "qvColors.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QToolBar>

#include <functional>

class QColorDialog;
class QMenu;
class QToolButton;
class QWidgetAction;

// A grid of colour cells inside a drop-down menu; a click chooses a cell's
// colour and closes the menu.
class TColorPaletteGrid : public QWidget {
    Q_OBJECT

public:
    TColorPaletteGrid(QList<TColor> colors, int columns, QWidget* parent = nullptr);

    void SetColors(QList<TColor> colors, int columns);
    const QList<TColor>& Colors() const { return FColors; }
    int ColumnCount() const { return FColumns; }
    int RowCount() const;

    // The chosen colour; it need not be one of the cells.
    TColor Color() const { return FColor; }
    void SetColor(TColor color);

    // The cell under a point of the widget, -1 for none.
    int CellAt(const QPoint& pos) const;
    QRect CellRect(int cell) const;
    // Chooses a cell as a click does.
    void ChooseCell(int cell);

    QSize sizeHint() const override;

    std::function<void(TColorPaletteGrid* sender)> OnChange;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QList<TColor> FColors;
    int FColumns = 8;
    TColor FColor = clNone;
    int FHot = -1;
};

class TQvColorButton : public QToolBar {
    Q_OBJECT

public:
    explicit TQvColorButton(QWidget* parent = nullptr);
    ~TQvColorButton() override;

    // The 40 colours of the predefined palette, 8 to a row.
    static const QList<TColor>& PredefinedColors();

    TColor Color() const;
    // Sets the colour of the palette the current colour comes from.
    void SetColor(TColor color);
    TColor ColorDefault() const { return FDefClr; }
    void SetColorDefault(TColor color) { FDefClr = color; }

    QString Caption() const;
    void SetCaption(const QString& caption);
    QString CaptionDefault() const;
    void SetCaptionDefault(const QString& caption);
    QString CaptionOther() const;
    void SetCaptionOther(const QString& caption);
    QString Hint() const;
    void SetHint(const QString& hint);

    // The last-used palette shows the colours of the list (decimal stored
    // values), 3 rows of 8, white beyond the list's end; it and its label
    // become visible.
    void LoadLastUsedColors(const QStringList& colors);
    // Moves the current colour, as decimal text, to the front of the list.
    void SaveLastUsedColors(QStringList& colors) const;

    QToolButton* Button() const { return FButton; }
    TColorPaletteGrid* ColorPaletter() const { return FClrPal; }
    TColorPaletteGrid* ColorCustomPaletter() const { return FClrCustomPal; }
    QAction* DefaultItem() const { return FDefault; }
    QAction* OtherItem() const { return FOther; }
    QMenu* DropDown() const { return FMenu; }
    // Whether the "Last Used Colors" section is offered.
    bool LastUsedVisible() const;
    // The rectangle of the button the swatch fills.
    QRect SwatchRect() const;

    // "Other...": runs the shared colour dialog on the current colour and
    // its custom colours from "custom.colors".
    void ChooseOther();

    // The shared colour dialog (made on first use) and its custom colours;
    // nullptr before the first "Other...".
    static QColorDialog* ColorDialog();
    static QList<QColor> CustomColorsAccess();
    // How the dialog is run: true for OK. Tests replace it.
    static std::function<bool(QColorDialog* dialog)> RunColorDialog;

    // "custom.colors" text and the dialog's 16 custom colours.
    static QList<QColor> CustomColorsFromText(const QString& text);
    static QString CustomColorsToText(const QList<QColor>& colors);
    static const QString DefaultCustomColors;

    std::function<void(TQvColorButton* sender)> OnChange;
    std::function<void(TQvColorButton* sender)> OnCustomColorsChanged;
    std::function<void(TQvColorButton* sender)> OnPopuplateCustomColors;

private:
    void PaletteChosen(TColorPaletteGrid* palette);
    void SetLastUsedVisible(bool visible);

    QToolButton* FButton = nullptr;
    QMenu* FMenu = nullptr;
    TColorPaletteGrid* FClrPal = nullptr;
    TColorPaletteGrid* FClrCustomPal = nullptr;
    QWidgetAction* FClrPalItem = nullptr;
    QWidgetAction* FClrCustomPalItem = nullptr;
    QAction* FOther = nullptr;
    QAction* FDefault = nullptr;
    QAction* FPredefinedLabel = nullptr;
    QAction* FCustomLabel = nullptr;
    QAction* FCustomSeparator = nullptr;
    TColor FDefClr = clNone;
    bool FCustomClrBool = false;
    bool FLastUsedOn = false;
};
