/*
 * Provides a button that shows a colour as a swatch and opens a menu for changing it: a default, a
 * grid of predefined colours, a grid of last used ones and a colour dialog. The current colour
 * lives in one of the two grids, and FCustomClrBool says in which. A click in a grid stores the
 * colour there and calls the grid's OnChange, by which the button sets that flag, repaints its
 * swatch and calls its own OnChange. SetColor by itself calls no handler. All buttons share one
 * dialog, whose custom colours are kept in the configuration as text.
 */
#include "qvColorButton.h"

#include "qvGlobals.h"
#include "qvQtColors.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QWidgetAction>

namespace {

constexpr int kCell = 16;  // a colour cell, with kGap around it
constexpr int kGap = 2;
constexpr int kCustomColumns = 8;
constexpr int kCustomRows = 3;
const QString kCustomColorsKey = QStringLiteral("custom.colors");

// The one colour dialog of all buttons; freed when the application ends.
QPointer<QColorDialog> UClrDlg;

QColorDialog* SharedDialog()
{
    if (!UClrDlg) {
        UClrDlg = new QColorDialog();
        // A widget has to go before the application object does, so the dialog is deleted by a
        // post routine and not left to the destruction of static objects.
        qAddPostRoutine([] { delete UClrDlg.data(); });
    }
    return UClrDlg;
}

}  // namespace

// ---- the palette grid ----

TColorPaletteGrid::TColorPaletteGrid(QList<TColor> colors, int columns, QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, move events come only while a mouse button is held, and the cell under the
    // pointer would not be marked.
    setMouseTracking(true);
    SetColors(std::move(colors), columns);
}

void TColorPaletteGrid::SetColors(QList<TColor> colors, int columns)
{
    // The column count is a divisor in RowCount and CellRect, so zero must not get in.
    Q_ASSERT(columns > 0);
    FColors = std::move(colors);
    FColumns = columns;
    // The old index may lie past the end of the new list. FColor is kept, so a grid that holds the
    // button's colour still answers it after its cells are replaced.
    FHot = -1;
    updateGeometry();
    update();
}

// Rounds up: 40 colours in 8 columns give 39 / 8 + 1 = 5 rows. An empty list is handled apart, as
// the formula would give it one row.
int TColorPaletteGrid::RowCount() const { return FColors.isEmpty() ? 0 : int((FColors.size() - 1) / FColumns + 1); }

// The colour need not be among the cells; if it is not, no cell is marked as chosen. Calls no
// OnChange, unlike ChooseCell.
void TColorPaletteGrid::SetColor(TColor color)
{
    FColor = color;
    update();
}

QRect TColorPaletteGrid::CellRect(int cell) const
{
    const int col = cell % FColumns, row = cell / FColumns;
    // Cells repeat every 18 pixels, the first at 4. With 8 columns, cell 9 is column 1 of row 1
    // and starts at (22, 22).
    return QRect(kGap + col * (kCell + kGap) + kGap, kGap + row * (kCell + kGap) + kGap, kCell, kCell);
}

int TColorPaletteGrid::CellAt(const QPoint& pos) const
{
    // Each cell is grown by one pixel on every side, half the gap between cells, so neighbours
    // meet without overlapping and a click between two cells still finds one.
    for (int i = 0; i < FColors.size(); ++i)
        if (CellRect(i).adjusted(-1, -1, 1, 1).contains(pos))
            return i;
    return -1;
}

void TColorPaletteGrid::ChooseCell(int cell)
{
    // CellAt gives -1 outside the cells, and a release there must change nothing and leave the
    // menu open.
    if (cell < 0 || cell >= FColors.size())
        return;
    // Stored before OnChange runs, because the button's handler reads the colour back from this
    // grid.
    FColor = FColors[cell];
    update();
    // The menu closes first, so a handler may open dialogs of its own.
    if (auto* menu = qobject_cast<QMenu*>(parentWidget()))
        menu->close();
    if (OnChange)
        OnChange(this);
}

QSize TColorPaletteGrid::sizeHint() const
{
    // The three extra gaps leave room for the mark around the outer cells: 8 columns take 6 + 8 *
    // 18 = 150 pixels, and the last cell's mark ends at pixel 147.
    return QSize(3 * kGap + FColumns * (kCell + kGap), 3 * kGap + RowCount() * (kCell + kGap));
}

void TColorPaletteGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Mid);
    const QColor mark = palette().color(QPalette::Highlight);
    for (int i = 0; i < FColors.size(); ++i) {
        const QRect r = CellRect(i);
        p.fillRect(r, ToQColor(FColors[i]));
        p.setPen(shadow);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, so the rectangle is made smaller to keep the outline inside the cell.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // Every cell equal to the current colour is marked, so a colour that occurs twice shows
        // two marks. The cell under the pointer takes the highlight colour even when it is also
        // the chosen one.
        if (i == FHot || FColors[i] == FColor) {
            p.setPen(i == FHot ? mark : palette().color(QPalette::WindowText));
            p.drawRect(r.adjusted(-2, -2, 1, 1));
        }
    }
}

void TColorPaletteGrid::mouseMoveEvent(QMouseEvent* e)
{
    const int cell = CellAt(e->position().toPoint());
    if (cell != FHot) {
        FHot = cell;
        update();
    }
}

void TColorPaletteGrid::mouseReleaseEvent(QMouseEvent* e)
{
    // The position of the release decides, not that of the press, so the pointer can be dragged to
    // another cell, or off the cells to choose nothing.
    if (e->button() == Qt::LeftButton)
        ChooseCell(CellAt(e->position().toPoint()));
}

void TColorPaletteGrid::leaveEvent(QEvent*)
{
    FHot = -1;
    update();
}

// ---- the button with its swatch ----

namespace {

// Asks its owner for the colour at each paint and keeps no copy, so the owner must call update()
// on it whenever the colour or the grid that holds it changes.
class TSwatchButton : public QToolButton {
public:
    explicit TSwatchButton(TQvColorButton* owner)
        : QToolButton(owner)
        , FOwner(owner)
    {
    }

    // Where the caption would be drawn: the swatch takes its size, so the
    // caption "....." sets the swatch's width.
    QRect SwatchRect() const
    {
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        QRect content = style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButton, this);
        content = content.adjusted(3, 3, -3, -3);
        // Space for the menu arrow is taken off the right side before centring, so that the swatch
        // does not cover it.
        content.setRight(content.right() - style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, this));
        QSize size = fontMetrics().size(Qt::TextSingleLine, text());
        // A caption wider or higher than the free space is cut to it, which keeps the swatch
        // inside the button.
        size = size.boundedTo(content.size());
        QRect r(QPoint(0, 0), size);
        r.moveCenter(content.center());
        return r;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        // The caption only gives the swatch its size; left in the option, it would be drawn as
        // text as well.
        opt.text.clear();
        p.drawComplexControl(QStyle::CC_ToolButton, opt);

        const TColor color = FOwner->Color();
        const QColor face = palette().color(QPalette::Button);
        const QColor shadow = ToQColor(clBtnShadow);
        const QRect r = SwatchRect();
        p.setPen(shadow);
        QColor brush;
        if (color == clNone) {
            p.setBrush(face);
            // The face colour goes first because a pattern brush paints only its lines and leaves
            // the space between them as it was.
            p.drawRect(r);
            p.setBrush(QBrush(shadow, Qt::DiagCrossPattern));
            p.drawRect(r);
            brush = shadow;
        } else {
            brush = ToQColor(color);
            p.setBrush(brush);
            p.drawRect(r);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(brush);
        // The button's outer edge repeats the chosen colour, or the shadow colour when there is
        // none.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    TQvColorButton* FOwner;
};

// A heading inside the menu: a disabled action, which shows its text but cannot be triggered.
QAction* LabelItem(QMenu* menu, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setEnabled(false);
    return a;
}

}  // namespace

// Must stay in the form CustomColorsFromText reads: the names ColorA to ColorP, each with a
// hexadecimal TColor number. It also fills in for entries that a stored text lacks.
const QString TQvColorButton::DefaultCustomColors = QStringLiteral(
    "ColorA=C0CBCA,ColorB=ADC9D1,ColorC=4E8394,ColorD=ACD0AE,ColorE=608C79,ColorF=AAB3A2,ColorG=EAE2CE,"
    "ColorH=CCB7AA,ColorI=C07E63,ColorJ=D2C9DE,ColorK=A894C9,ColorL=7958A0,ColorM=B4C7E2,ColorN=81A2C7,"
    "ColorO=4D678A,ColorP=C4CCCC");

// A replaceable function, so the dialog can be answered without a modal loop. It must return true
// only when the colour is to be taken, as ChooseOther then reads currentColor.
std::function<bool(QColorDialog*)> TQvColorButton::RunColorDialog = [](QColorDialog* dialog) {
    return dialog->exec() == QDialog::Accepted;
};

const QList<TColor>& TQvColorButton::PredefinedColors()
{
    // The grid shows these in kCustomColumns columns, so two lines of the table make one row on
    // screen, five rows in all.
    static const QList<TColor> colors = {
        RGB(0, 0, 0),       RGB(153, 51, 0),    RGB(51, 51, 0),     RGB(0, 51, 0),
        RGB(0, 51, 102),    RGB(0, 0, 128),     RGB(51, 51, 153),   RGB(51, 51, 51),
        RGB(128, 0, 0),     RGB(255, 102, 0),   RGB(128, 128, 0),   RGB(0, 128, 0),
        RGB(0, 128, 128),   RGB(0, 0, 255),     RGB(102, 102, 153), RGB(128, 128, 128),
        RGB(255, 0, 0),     RGB(255, 153, 0),   RGB(153, 204, 0),   RGB(51, 153, 102),
        RGB(51, 204, 204),  RGB(51, 102, 255),  RGB(128, 0, 128),   RGB(153, 153, 153),
        RGB(255, 0, 255),   RGB(255, 204, 0),   RGB(255, 255, 0),   RGB(0, 255, 0),
        RGB(0, 255, 255),   RGB(0, 204, 255),   RGB(153, 51, 102),  RGB(192, 192, 192),
        RGB(255, 153, 204), RGB(255, 204, 153), RGB(255, 255, 153), RGB(204, 255, 204),
        RGB(204, 255, 255), RGB(153, 204, 255), RGB(204, 153, 255), RGB(255, 255, 255),
    };
    return colors;
}

TQvColorButton::TQvColorButton(QWidget* parent)
    : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(1, 1));

    FButton = new TSwatchButton(this);
    FButton->setText(QStringLiteral("....."));
    FButton->setPopupMode(QToolButton::InstantPopup);
    FMenu = new QMenu(FButton);
    FButton->setMenu(FMenu);

    FDefault = FMenu->addAction(QStringLiteral("Default"));
    FDefault->setObjectName(QStringLiteral("FDefault"));
    connect(FDefault, &QAction::triggered, this, [this] {
        // The default goes into whichever grid holds the current colour; the flag does not change.
        SetColor(FDefClr);
        if (OnChange)
            OnChange(this);
    });
    FMenu->addSeparator();
    FPredefinedLabel = LabelItem(FMenu, QStringLiteral("Predefined Colors"));
    FClrPal = new TColorPaletteGrid(PredefinedColors(), kCustomColumns, FMenu);
    FClrPalItem = new QWidgetAction(FMenu);
    FClrPalItem->setDefaultWidget(FClrPal);
    FMenu->addAction(FClrPalItem);
    FMenu->addSeparator();
    FCustomLabel = LabelItem(FMenu, QStringLiteral("Last Used Colors"));
    FClrCustomPal = new TColorPaletteGrid({}, kCustomColumns, FMenu);
    FClrCustomPalItem = new QWidgetAction(FMenu);
    FClrCustomPalItem->setDefaultWidget(FClrCustomPal);
    FMenu->addAction(FClrCustomPalItem);
    FCustomSeparator = FMenu->addSeparator();
    FOther = FMenu->addAction(QStringLiteral("Other..."));
    FOther->setObjectName(QStringLiteral("FOther"));
    connect(FOther, &QAction::triggered, this, &TQvColorButton::ChooseOther);

    FClrPal->OnChange = [this](TColorPaletteGrid* p) { PaletteChosen(p); };
    FClrCustomPal->OnChange = [this](TColorPaletteGrid* p) { PaletteChosen(p); };
    addWidget(FButton);
    // Comes last, as it needs the label, the grid's action and the separator to exist. The section
    // stays hidden until LoadLastUsedColors or a caller shows it.
    SetLastUsedVisible(false);
}

TQvColorButton::~TQvColorButton() = default;

// The grid not in use may still hold an older colour, so its value must not be taken for the
// button's.
TColor TQvColorButton::Color() const { return (FCustomClrBool ? FClrCustomPal : FClrPal)->Color(); }

void TQvColorButton::SetColor(TColor color)
{
    (FCustomClrBool ? FClrCustomPal : FClrPal)->SetColor(color);
    FButton->update();
}

QString TQvColorButton::Caption() const { return FButton->text(); }
void TQvColorButton::SetCaption(const QString& caption) { FButton->setText(caption); }
QString TQvColorButton::CaptionDefault() const { return FDefault->text(); }
void TQvColorButton::SetCaptionDefault(const QString& caption) { FDefault->setText(caption); }
QString TQvColorButton::CaptionOther() const { return FOther->text(); }
void TQvColorButton::SetCaptionOther(const QString& caption) { FOther->setText(caption); }
QString TQvColorButton::Hint() const { return FButton->toolTip(); }
void TQvColorButton::SetHint(const QString& hint) { FButton->setToolTip(hint); }

bool TQvColorButton::LastUsedVisible() const { return FLastUsedOn; }

// The cast relies on the constructor making FButton a TSwatchButton.
QRect TQvColorButton::SwatchRect() const { return static_cast<TSwatchButton*>(FButton)->SwatchRect(); }

void TQvColorButton::SetLastUsedVisible(bool visible)
{
    FLastUsedOn = visible;
    FCustomLabel->setVisible(visible);
    FClrCustomPalItem->setVisible(visible);
    FCustomSeparator->setVisible(visible);
}

void TQvColorButton::LoadLastUsedColors(const QStringList& colors)
{
    QList<TColor> cells;
    // Always fills 24 cells: entries past that are ignored, and missing or unreadable ones become
    // white. For "255" and "abc", the first cell is 255 and the other 23 are white.
    for (int i = 0; i < kCustomColumns * kCustomRows; ++i) {
        bool ok = false;
        const TColor c = i < colors.size() ? TColor(colors[i].trimmed().toInt(&ok)) : 0;
        cells.append(ok ? c : TColor(0x00FFFFFF));
    }
    FClrCustomPal->SetColors(cells, kCustomColumns);
    SetLastUsedVisible(true);
}

void TQvColorButton::SaveLastUsedColors(QStringList& colors) const
{
    const QString current = QString::number(Color());
    // Moves the current colour to the front without leaving a second copy: with 2 current, "1",
    // "2", "3" becomes "2", "1", "3". The numbers are decimal, as LoadLastUsedColors expects. The
    // list is not shortened here.
    colors.removeAll(current);
    colors.prepend(current);
}

void TQvColorButton::PaletteChosen(TColorPaletteGrid* palette)
{
    // Set before OnChange, or a handler asking for Color() would get the other grid's colour.
    FCustomClrBool = palette == FClrCustomPal;
    FButton->update();
    if (OnChange)
        OnChange(this);
}

// Null until some button has opened the dialog through ChooseOther; asking does not create it.
QColorDialog* TQvColorButton::ColorDialog() { return UClrDlg; }

QList<QColor> TQvColorButton::CustomColorsAccess()
{
    QList<QColor> colors;
    // Before the dialog exists the stored colours have not been handed to QColorDialog, so the
    // answer is an empty list.
    if (!UClrDlg)
        return colors;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        colors.append(QColorDialog::customColor(i));
    return colors;
}

QList<QColor> TQvColorButton::CustomColorsFromText(const QString& text)
{
    // Entries missing from the text keep the default colours.
    QList<QColor> colors(16);
    const auto read = [&colors](const QString& t) {
        for (const QString& item : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = item.section(QLatin1Char('='), 0, 0).trimmed();
            const QString value = item.section(QLatin1Char('='), 1).trimmed();
            // The sixth letter gives the place: "ColorC=4E8394" sets index 2. Entries with another
            // name, a letter past P or a number that is unreadable or above FFFFFF are skipped one
            // by one, and the rest still count.
            if (name.size() != 6 || !name.startsWith(QLatin1String("Color"), Qt::CaseInsensitive))
                continue;
            const int index = name.at(5).toUpper().unicode() - u'A';
            bool ok = false;
            const uint bgr = value.toUInt(&ok, 16);
            if (index < 0 || index >= 16 || !ok || bgr > 0xFFFFFF)
                continue;
            colors[index] = ToQColor(TColor(bgr));
        }
    };
    // The defaults are read first and the text over them, so the result has 16 colours even for an
    // empty text.
    read(DefaultCustomColors);
    read(text);
    return colors;
}

QString TQvColorButton::CustomColorsToText(const QList<QColor>& colors)
{
    QStringList items;
    for (int i = 0; i < colors.size() && i < 16; ++i)
        items.append(QStringLiteral("Color%1=%2")
                         .arg(QChar(u'A' + i))
                         .arg(QString::number(uint(FromQColor(colors[i])) & 0xFFFFFFu, 16)
                                  .toUpper()
                                  .rightJustified(6, QLatin1Char('0'))));
    return items.join(QLatin1Char(','));
}

void TQvColorButton::ChooseOther()
{
    QColorDialog* dialog = SharedDialog();
    const TColor current = Color();
    // The dialog has no way to show "no colour", so it starts at white; accepting it unchanged
    // then sets white in place of clNone.
    dialog->setCurrentColor(current == clNone ? QColor(Qt::white) : ToQColor(current));
    if (OnPopuplateCustomColors)
        OnPopuplateCustomColors(this);
    const QList<QColor> custom =
        CustomColorsFromText(_confString(kCustomColorsKey, QString(), DefaultCustomColors));
    // The custom colours belong to QColorDialog as a whole and outlast a cancelled dialog, so they
    // are set from the stored text at each opening.
    for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, custom[i]);
    // Compared in one spelling, so that a stored text in lower case or in
    // another order does not count as a change.
    const QString kept = CustomColorsToText(custom);
    if (!RunColorDialog(dialog))
        return;
    SetColor(FromQColor(dialog->currentColor()));
    if (OnChange)
        OnChange(this);
    // Reached only after OK: custom colours edited in a cancelled dialog are not written.
    // OnCustomColorsChanged runs before the new text is stored.
    const QString now = CustomColorsToText(CustomColorsAccess());
    if (now != kept) {
        if (OnCustomColorsChanged)
            OnCustomColorsChanged(this);
        if (TqVMemIniFileEx* ini = _getGlobalIni())
            ini->WriteString(QStringLiteral("general"), kCustomColorsKey, now);
    }
}
