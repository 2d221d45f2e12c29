/*
 * Builds the popup menus around a Bible view's tab bar and carries out what is picked in them. A
 * click leads to BuildTabMenu or BuildTabOptionsMenu, whose entries call the OnTabPopupHandler
 * methods; these change m_tabData and m_keptState, write to the view's ini section where the
 * choice is kept, and update tlbxBibles. Icons and colours come from image lists that are drawn on
 * first use and shown as clickable grids by TImagePalette. tlbxBiblesResize then decides which
 * tabs stay in the bar and which move to the chevron menu, so it has to run after a change to the
 * tab options or the current tab.
 */
#include "qvBibleTabMenu.h"

#include "qvBibleView.h"
#include "qvConst.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvLangCodes.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvSelectBibles.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uDataMod.h"
#include "uUtils.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A title as a menu caption: "&" is a letter there, not a mark.
QString ItemCaption(const QString& title) { return QString(title).replace(u'&', u"&&"_s); }

QString Fmt(const QString& key, const QString& arg) { return GlobalUtils::FormatSafe(_rc(key), {arg}); }

// Closes every open menu (the palette's menu and the menus above it).
void CloseAllMenus()
{
    // Closing one popup makes the one beneath it active, so the loop works from the innermost menu
    // outwards. It stops at a popup that is not a QMenu, and also when close() leaves the same
    // popup active, which would otherwise loop forever.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!qobject_cast<QMenu*>(popup))
            break;
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
}

QIcon DrawnIcon(const std::function<void(QPainter&)>& draw)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    // The painter must end before the pixmap is handed to QIcon, hence the explicit end() below.
    // Callers' lambdas may capture by reference because draw runs before this function returns.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return QIcon(pm);
}

// The flag of a Bible's language: its "lang" is mostly a code, but many
// modules write the language's English name there.
int BibleFlagIndex(const QString& lang)
{
    // The code lookup goes first and the name lookup serves only when it yields a negative index.
    // The result can still be out of range for the flag list, so callers check it against 0 and
    // Count().
    const int byCode = DataMod_ImageIndexFromLangID(lang);
    return byCode >= 0 ? byCode : DataMod_ImageIndexFromLangName(lang);
}

}  // namespace

// ---- Pictures ----

TImageList* BibleTabColoredIcons()
{
    // Returns null without the data module; callers then leave out the palette and its caption.
    if (!dataMod)
        return nullptr;
    TImageList* list = dataMod->ImageList(u"imgListPNGColorsIcons"_s);
    // The list is filled once, while it is still empty, and later calls return the same pointer.
    // SetTabIcon relies on that identity to recognise a coloured icon.
    if (list && list->Count() == 0) {
        // Row 1: a round mark, row 2: a bookmark, each in the eight tab
        // colours.
        for (int shape = 0; shape < 2; ++shape)
            for (int c = 0; c < 8; ++c) {
                const QColor color = ToQColor(BibleTabColors[c]);
                // The index is shape * 8 + colour, so the bookmark in colour 3 is entry 11.
                // SetTabIcon gets the colour back as 11 % 8 = 3, and the palette shows the same
                // order as 2 rows of 8.
                list->Add(u"color%1"_s.arg(shape * 8 + c), DrawnIcon([&](QPainter& p) {
                              p.setPen(QPen(color.darker(140), 1));
                              p.setBrush(color);
                              if (shape == 0) {
                                  p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
                              } else {
                                  const QPointF mark[] = {{4.5, 1.5}, {11.5, 1.5}, {11.5, 14.5}, {8, 11}, {4.5, 14.5}};
                                  p.drawPolygon(mark, 5);
                              }
                          }));
            }
    }
    return list;
}

TImageList* BibleTabBarColors()
{
    if (!dataMod)
        return nullptr;
    // Filled once like the coloured icons. An entry's position is the column number that
    // BibleTabBarColor takes, so the palette can pass on the clicked column unchanged.
    TImageList* list = dataMod->ImageList(u"imgListPNGColors"_s);
    if (list && list->Count() == 0) {
        for (int c = 0; c < BibleTabBarColorCount; ++c) {
            // The swatches use a fixed luma of 210, whereas the bar itself is coloured with
            // m_backColorLuma, so the two shades may differ.
            const TColor color = BibleTabBarColor(c, 210);
            list->Add(u"barcolor%1"_s.arg(c), DrawnIcon([&](QPainter& p) {
                          // DrawnIcon turns antialiasing on; a one-pixel square frame needs it off
                          // to stay sharp.
                          p.setRenderHint(QPainter::Antialiasing, false);
                          p.setPen(QColor(96, 96, 96));
                          p.setBrush(color == clNone ? QColor(Qt::white) : ToQColor(color));
                          p.drawRect(1, 1, 13, 13);
                          if (color == clNone) {
                              // No colour of its own: struck through.
                              p.setPen(QPen(QColor(200, 0, 0), 2));
                              p.drawLine(3, 12, 12, 3);
                          }
                      }));
        }
    }
    return list;
}

TColor BibleTabBarColor(int column, int luma)
{
    // The last column, BibleTabBarColorCount - 1, stands for no colour, and so does a column out
    // of range. The caller has to expect clNone.
    if (column < 0 || column >= BibleTabBarColorCount - 1)
        return clNone;
    return Utils::SetLuma(BibleTabColors[column % 8], luma);
}

QColor LightenColor(const QColor& color, int amount)
{
    // Each channel is shifted by the same amount and held within 0..255: 250 + 20 gives 255. A
    // negative amount darkens. The alpha of the source colour is not carried over.
    auto ch = [amount](int v) { return std::clamp(v + amount, 0, 255); };
    return QColor(ch(color.red()), ch(color.green()), ch(color.blue()));
}

TTabIconFile LoadTabIconFile(const QString& path, QImage& icon)
{
    // The suffix alone decides, in any letter case, whether the file is considered. Ignored means
    // a kind not handled here, Unreadable means the right suffix but no usable image. The icon
    // argument is written only when Loaded is returned.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != u"png"_s && ext != u"bmp"_s && ext != u"ico"_s)
        return TTabIconFile::Ignored;
    QImage image;
    // Read as the kind its name says, nothing else.
    if (!image.load(path, ext.toLatin1().constData()) || image.isNull())
        return TTabIconFile::Unreadable;
    // A PNG brings its own transparency, so it skips the colour keying below and keeps its size.
    if (ext == u"png"_s) {
        icon = image;
        return TTabIconFile::Loaded;
    }
    if (ext == u"ico"_s) {
        // On a white 16 x 16 square; a larger icon shrinks to fit.
        QImage square(16, 16, QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so the square must be filled before anything is drawn
        // on it.
        square.fill(Qt::white);
        QPainter p(&square);
        // Only a larger icon is scaled, and in proportion: 48 x 24 becomes 16 x 8. It is drawn at
        // the top left, so the bottom row stays white there and white becomes the key colour
        // below.
        const QImage drawn = image.width() > 16 || image.height() > 16
                                 ? image.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 : image;
        p.drawImage(0, 0, drawn);
        p.end();
        image = square;
    }
    // The colour of the bottom-left pixel is the transparent one.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The conversion to ARGB32 has to come first: the loop reads each scan line as an array of
    // QRgb, which holds only for a 32-bit format. The key is taken before the loop, as the loop
    // overwrites that very pixel.
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The comparison is exact, alpha included, and covers the whole picture, so pixels of the
        // key colour inside the drawing become transparent too.
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    icon = image;
    return TTabIconFile::Loaded;
}

// ---- Menu pieces ----

TMenuCaptionLabel::TMenuCaptionLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setContentsMargins(10, 0, 10, 0);
}

QSize TMenuCaptionLabel::sizeHint() const
{
    // The caption is at least 23 pixels high at 96 dpi, growing with the resolution: at 144 dpi 23
    // * 144 / 96 gives 34. A lower dpi counts as 96.
    const QSize s = QLabel::sizeHint();
    return {s.width(), std::max(s.height(), 23 * std::max(96, logicalDpiY()) / 96)};
}

void TMenuCaptionLabel::paintEvent(QPaintEvent*)
{
    // The base class is not called, since both passes draw the text themselves. The glow has to be
    // drawn first so that the real caption lies on top. Without the mnemonic flag drawText shows
    // "&" as a letter, so titles come here without ItemCaption.
    QPainter p(this);
    const QRect r = contentsRect();
    // The glow: the caption in light sky blue, a pixel down and right.
    p.setPen(QColor(135, 206, 250, 160));
    p.drawText(r.translated(1, 1), Qt::AlignCenter, text());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, Qt::AlignCenter, text());
}

void AddMenuCaption(QMenu* menu, const QString& text, const QString& name)
{
    // A QMenu takes plain actions, so the label is wrapped in a QWidgetAction, which becomes the
    // label's owner. The label bears the given name and the action the name + "Item", so both can
    // be found by object name.
    auto* action = new QWidgetAction(menu);
    auto* label = new TMenuCaptionLabel(text);
    label->setObjectName(name);
    action->setDefaultWidget(label);
    action->setObjectName(name + u"Item"_s);
    menu->addAction(action);
}

// A grid of icon buttons over an image list. The images pointer is used at once, so it must not be
// null; it is also kept in m_images, so the list has to outlive the palette.
TImagePalette::TImagePalette(TImageList* images, int columns, int rows, QWidget* parent)
    : QWidget(parent), m_images(images), m_columns(columns)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setSpacing(1);
    const QSize iconSize = images->IconSize();
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col) {
            // Cells run row by row: with 8 columns, column 2 of row 1 is image 10. Click handlers
            // undo this with c + r * Columns(), so both sides must keep the same formula.
            const int index = col + row * columns;
            // The grid may be larger than the list; the first missing image ends the filling. No
            // index is skipped before that, so a cell's place in m_cells equals its image index.
            if (index >= images->Count())
                return;
            auto* cell = new QToolButton(this);
            cell->setObjectName(u"cell%1"_s.arg(index));
            cell->setAutoRaise(true);
            // Keeps a click on a cell from taking the keyboard focus out of the menu.
            cell->setFocusPolicy(Qt::NoFocus);
            cell->setIconSize(iconSize);
            cell->setIcon(images->Icon(index));
            connect(cell, &QToolButton::clicked, this, [this, col, row] {
                if (OnCellClick)
                    OnCellClick(this, col, row);
            });
            grid->addWidget(cell, row, col);
            m_cells << cell;
        }
}

QToolButton* TImagePalette::Cell(int index) const
{
    // Null past the end is part of the contract: the loop that sets the flag tool tips runs until
    // it gets it.
    return index >= 0 && index < m_cells.size() ? m_cells[index] : nullptr;
}

TImagePalette* AddImagePalette(QMenu* menu, TImageList* images, int columns, int rows, const QString& name,
                               std::function<void(TImagePalette*, int column, int row)> onClick)
{
    auto* action = new QWidgetAction(menu);
    auto* palette = new TImagePalette(images, columns, rows);
    palette->setObjectName(name);
    // Clicking a widget inside a QWidgetAction does not close the menu as a normal entry would, so
    // this is done here, before the caller's handler runs. onClick is copied into the lambda, as
    // the palette outlives this call.
    palette->OnCellClick = [onClick](TImagePalette* sender, int col, int row) {
        CloseAllMenus();
        onClick(sender, col, row);
    };
    action->setDefaultWidget(palette);
    action->setObjectName(name + u"Item"_s);
    menu->addAction(action);
    return palette;
}

// ---- The view's tab menu ----

void TfmBibleView::tlbxBiblesMouseUp(QPoint pos)
{
    // The view becomes the active one even if the point turns out to lie on no tab.
    SetActive(true);
    const int tabIndex = TabAtPoint(pos);
    if (!TabData(tabIndex))
        return;
    // The popup is deleted at the next opening rather than when it closes, so the widgets and
    // lambdas of a menu that is just closing stay valid while their handlers run.
    // tlbxBibleMouseDown shares the same member.
    delete m_tbxPopup;
    m_tbxPopup = new QMenu(this);
    m_tbxPopup->setObjectName(u"tbxPopup"_s);
    BuildTabMenu(m_tbxPopup, tabIndex);
    m_tbxPopup->popup(tlbxBibles->mapToGlobal(pos + QPoint(0, 5)));
}

void TfmBibleView::BuildTabMenu(QMenu* menu, int tabIndex)
{
    // TabData must not be null for tabIndex; both callers check this first. The entry is copied,
    // so the menu describes the tab as it was when the menu was built.
    const TTlbxTabData data = *TabData(tabIndex);
    // vol stays null for the special views, which skips the part on a single Bible. The general
    // options further down are added for every kind of tab.
    TVolume* vol = data.typ == vtSingle ? data.vol : nullptr;
    if (vol) {
        const QString title = vol->Description;
        AddMenuCaption(menu, Fmt(u"rc_tabvolume_mnu_optionsfor"_s, title), u"lblOptionsFor"_s);
        QAction* def = menu->addAction(Fmt(u"rc_tabvolume_make_default"_s, ItemCaption(title)));
        def->setObjectName(u"mnuMakeDefault"_s);
        connect(def, &QAction::triggered, this, [this, vol] { OnTabPopupHandler_SetDefaultVolume(vol); });
        {
            // The title field: taken on Enter or when the field is left.
            auto* field = new QWidgetAction(menu);
            auto* box = new QWidget;
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(8, 2, 8, 2);
            auto* caption = new QLabel(_rc(u"rc_tabvolume_mnu_title"_s), box);
            auto* edit = new QLineEdit(title, box);
            edit->setObjectName(u"txtTabTitle"_s);
            edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 20);
            row->addWidget(caption);
            row->addWidget(edit, 1);
            field->setDefaultWidget(box);
            menu->addAction(field);
            connect(edit, &QLineEdit::editingFinished, this, [this, vol, edit] {
                // On Enter the field still has the focus, when it is left it has not. Only Enter
                // closes the menus; otherwise moving on to another entry would shut the menu under
                // the reader. The state is read before the rename can run other handlers.
                const bool enter = edit->hasFocus();
                OnTabPopupHandler_Rename(vol, edit->text());
                if (enter)
                    CloseAllMenus();
            });
        }
        if (OnVolumeInfo) {
            QAction* info = menu->addAction(Fmt(u"rc_tabvolume_info"_s, ItemCaption(title)));
            info->setObjectName(u"mnuVolumeInfo"_s);
            connect(info, &QAction::triggered, this, [this, vol] { OnTabPopupHandler_VolumeInfo(vol); });
        }
        if (title.contains(DUPLICATE_TITLE_MARKER)) {
            QAction* orig = menu->addAction(Fmt(u"rc_tabvolume_origvol"_s, ItemCaption(title)));
            orig->setObjectName(u"mnuVolumeOriginal"_s);
            connect(orig, &QAction::triggered, this, [this, vol] { OnTabPopupHandler_VolumeOriginal(vol); });
        }
        QMenu* icons = menu->addMenu(_rc(u"rc_tabvolume_mnu_seticon"_s));
        icons->setObjectName(u"mnuSetIcon"_s);
        icons->menuAction()->setObjectName(u"mnuSetIconItem"_s);
        if (TImageList* colored = BibleTabColoredIcons()) {
            AddMenuCaption(icons, _rc(u"rc_tabvolume_mnu_setcoloredicon"_s), u"lblColoredIcons"_s);
            AddImagePalette(icons, colored, 8, 2, u"palColoredIcons"_s, [this, vol](TImagePalette* p, int c, int r) {
                // The tab is looked up again by its Bible at click time instead of using tabIndex,
                // which may no longer fit if the tabs changed while the menu was open. A Bible
                // without a tab gives a negative index and nothing happens.
                if (const int i = TabItemFromVolume(vol); i >= 0)
                    SetTabIcon(i, p->Images(), c + r * p->Columns());
            });
        }
        if (TImageList* flags = dataMod ? dataMod->imgListPNGFlags : nullptr) {
            AddMenuCaption(icons, _rc(u"rc_tabvolume_mnu_setflag"_s), u"lblFlags"_s);
            const int flag = BibleFlagIndex(vol->Lang);
            QAction* own = icons->addAction(_rc(u"rc_tabvolume_mnu_setbibleflag"_s));
            own->setObjectName(u"mnuBibleFlag"_s);
            // The entry stays visible but disabled when no flag belongs to the language, so its
            // handler can pass flag on without a further check.
            own->setEnabled(flag >= 0 && flag < flags->Count());
            if (own->isEnabled())
                own->setIcon(flags->Icon(flag));
            connect(own, &QAction::triggered, this, [this, vol, flags, flag] {
                if (const int i = TabItemFromVolume(vol); i >= 0)
                    SetTabIcon(i, flags, flag);
            });
            QMenu* others = icons->addMenu(_rc(u"rc_tabvolume_mnu_setotherflag"_s));
            others->setObjectName(u"mnuOtherFlags"_s);
            others->menuAction()->setObjectName(u"mnuOtherFlagsItem"_s);
            // The 77 flags are drawn only when the reader opens this.
            connect(others, &QMenu::aboutToShow, this, [this, others, flags, vol] {
                // A submenu can be opened several times while its parent menu lives; the palette
                // is built the first time only.
                if (!others->actions().isEmpty())
                    return;
                // The smallest square that holds all languages: for 77, the root is 8.77 and the
                // side 9, giving room for 81. The palette leaves the spare places empty.
                const int side = int(std::ceil(std::sqrt(double(gc_LangCodes.size()))));
                TImagePalette* palette = AddImagePalette(
                    others, flags, side, side, u"palFlags"_s, [this, vol](TImagePalette* p, int c, int r) {
                        if (const int i = TabItemFromVolume(vol); i >= 0)
                            SetTabIcon(i, p->Images(), c + r * p->Columns());
                    });
                // The tool tip takes n as an index into gc_LangCodes, so flags and language codes
                // have to be in the same order.
                for (int n = 0; QToolButton* cell = palette->Cell(n); ++n)
                    cell->setToolTip(OnImagesPaletteHint(n));
            });
        }
        AddMenuCaption(icons, _rc(u"rc_tabvolume_mnu_setothericon"_s), u"lblOtherIcons"_s);
        QAction* browse = icons->addAction(_rc(u"rc_tabvolume_mnu_browseforicon"_s));
        browse->setObjectName(u"mnuBrowseForIcon"_s);
        connect(browse, &QAction::triggered, this, [this, vol] { OnTabPopupHandler_BrowseForIcon(vol); });
        AddMenuCaption(icons, _rc(u"rc_tabvolume_mnu_noicontitle"_s), u"lblNoIcon"_s);
        QAction* none = icons->addAction(_rc(u"rc_tabvolume_mnu_noicon"_s));
        none->setObjectName(u"mnuNoIcon"_s);
        none->setEnabled(!data.icon.isNull());
        connect(none, &QAction::triggered, this, [this, vol] {
            if (const int i = TabItemFromVolume(vol); i >= 0)
                SetTabIcon(i, nullptr, -1);
        });
    } else if (data.typ == vtParallel) {
        // Run before the arrangement actions are added, so that they are up to date when the menu
        // shows. These actions belong to the view: the menu merely lists them, and deleting or
        // clearing it leaves them alive.
        actParArrangeUpdate();
        menu->addAction(actParHorizontal);
        menu->addAction(actParVertical);
        menu->addAction(actParCompare);
        menu->addSeparator();
        menu->addAction(actParallelSelect);
        menu->addSeparator();
        // The comparison roles of the column the reader clicked last.
        if (m_compareViewClickedVolume) {
            menu->addAction(actParBase);
            menu->addAction(actParSecondary);
            menu->addSeparator();
        }
    }

    AddMenuCaption(menu, _rc(u"rc_tabvolume_mnu_generaloptions"_s), u"lblGeneralOptions"_s);
    if (actOptions)
        menu->addAction(actOptions);
    // The main window's Bible order, when it offers one.
    if (OnReorderVolumes) {
        QAction* order = menu->addAction(_rc(u"rc_tabvolume_selbibles"_s));
        order->setObjectName(u"mnuReorderVolumes"_s);
        connect(order, &QAction::triggered, this, [this] { OnTabPopupHandler(1); });
    }
    {
        QMenu* all = menu->addMenu(_rc(u"rc_tabvolume_mnu_iconactions"_s));
        all->setObjectName(u"mnuIconActions"_s);
        all->menuAction()->setObjectName(u"mnuIconActionsItem"_s);
        QAction* assign = all->addAction(_rc(u"rc_tabvolume_mnu_assignflags"_s));
        assign->setObjectName(u"mnuAssignFlags"_s);
        connect(assign, &QAction::triggered, this, [this] { OnTabPopupHandler_AssignIcons(1); });
        QAction* remove = all->addAction(_rc(u"rc_tabvolume_mnu_removeallicons"_s));
        remove->setObjectName(u"mnuRemoveAllIcons"_s);
        connect(remove, &QAction::triggered, this, [this] { OnTabPopupHandler_AssignIcons(2); });
    }
    // The navigation toolbar has no place in the list kind.
    if (actShowHideViewerIcons && m_currentViewType != vtList) {
        // isHidden() tells whether the toolbar itself was hidden, while isVisible() would also be
        // false when a parent widget is not showing.
        actShowHideViewerIcons->setChecked(!tlbxBible->isHidden());
        menu->addAction(actShowHideViewerIcons);
    }
    if (TImageList* colors = BibleTabBarColors()) {
        AddMenuCaption(menu, _rc(u"rc_tabvolume_mnu_tlbcolor"_s), u"lblBarColor"_s);
        // The palette has a single row, so the column alone names the colour and the row argument
        // is dropped.
        AddImagePalette(menu, colors, BibleTabBarColorCount, 1, u"palBarColors"_s,
                        [this](TImagePalette*, int c, int) { OnTabPopupHandler_BackColor(c); });
    }
}

void TfmBibleView::OnTabPopupHandler(int tag)
{
    // The tags are the ones given when the menu entries are connected: 1 is the Bible order, 2 to
    // 9 are the tab options set in BuildTabOptionsMenu. An unknown tag does nothing.
    switch (tag) {
    case 1:
        if (OnReorderVolumes)
            OnReorderVolumes(this);
        break;
    case 11: CloseViewCommand(); break;
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: {
        // Each option flips and is kept in the view's section at once, so
        // that tabs rebuilt before the next save read it back.
        const struct {
            bool* value;
            const QString& key;
        } options[] = {{&m_keptState.tabMultiline, BVKey::TabMultiline},
                       {&m_keptState.tabIcons, BVKey::TabIcons},
                       {nullptr, BVKey::TabMultiline},
                       {&m_keptState.tabMoveItems, BVKey::TabMoveItems},
                       {&m_keptState.tabInterlinearSticky, BVKey::TabInterlinearSticky},
                       {&m_keptState.tabParallelSticky, BVKey::TabParallelSticky},
                       {&m_keptState.tabListSticky, BVKey::TabListSticky},
                       {&m_keptState.tabVerticalPopup, BVKey::TabVerticalPopup}};
        // The table is indexed by tag - 2, so tag 5 reaches the fourth row, tabMoveItems. The row
        // with the null pointer only fills the place of tag 4, which is not among the case labels;
        // removing it would shift every later option by one.
        const auto& option = options[tag - 2];
        *option.value = !*option.value;
        // Without an ini or a section name the option still changes for this view, but is not
        // stored.
        if (TMemIniFile* ini = Ini(); ini && !m_iniSection.isEmpty())
            ini->WriteBool(m_iniSection, option.key, *option.value);
        if (tag == 3)
            ApplyTabIcons();
        // Any of these options can change the tabs' widths, their order of priority or the
        // wrapping, so the layout is redone each time, after the icons are in place.
        tlbxBiblesResize();
        break;
    }
    default: break;
    }
}

void TfmBibleView::tbitemTabContextPopup(QToolButton* button)
{
    // Buttons handled here keep one menu of their own, which is emptied and filled anew at each
    // opening, so it reflects the present state of the options and tabs.
    QMenu* menu = button ? button->menu() : nullptr;
    if (!menu)
        return;
    SetActive(true);
    menu->clear();
    // The submenus and the widgets of the last opening go with it.
    for (QObject* child : menu->children())
        if (qobject_cast<QMenu*>(child) || qobject_cast<QWidgetAction*>(child))
            delete child;
    // The options button gets the settings of the bar as a whole; any other button gets the same
    // menu as a click on the current tab.
    if (button == tbitemTabs) {
        BuildTabOptionsMenu(menu);
        return;
    }
    // The tab-context button: the menu of the current tab.
    if (TabData(tlbxBibles->currentIndex()))
        BuildTabMenu(menu, tlbxBibles->currentIndex());
}

void TfmBibleView::BuildTabOptionsMenu(QMenu* menu)
{
    // The check mark is set from the stored option, and the click flips that option through
    // OnTabPopupHandler instead of reading the action's state. The action is returned so that the
    // caller can disable it.
    const auto add = [this](QMenu* to, const QString& key, const QString& name, int tag, bool checked) {
        QAction* a = to->addAction(_rc(key));
        a->setObjectName(name);
        a->setCheckable(true);
        a->setChecked(checked);
        connect(a, &QAction::triggered, this, [this, tag] { OnTabPopupHandler(tag); });
        return a;
    };
    const TBibleViewState& o = m_keptState;
    add(menu, u"rc_tabvolume_multiline"_s, u"mnuTabsWrap"_s, 2, o.tabMultiline);
    QMenu* oneRow = menu->addMenu(_rc(u"rc_tabvolume_tabsinsinglerow"_s));
    oneRow->setObjectName(u"mnuTabsOneRow"_s);
    oneRow->menuAction()->setObjectName(u"mnuTabsOneRowItem"_s);
    // What concerns a single row is out of reach while the tabs wrap.
    oneRow->menuAction()->setEnabled(!o.tabMultiline);
    add(oneRow, u"rc_tabvolume_moveuseditems"_s, u"mnuTabsMoveUsed"_s, 5, o.tabMoveItems);
    const struct {
        const char* key;
        const char* name;
        int tag;
        bool sticky;
    } stickies[] = {{"rc_tabvolume_interlinear_sticky", "mnuTabsInterlinearSticky", 6, o.tabInterlinearSticky},
                    {"rc_tabvolume_parallel_sticky", "mnuTabsParallelSticky", 7, o.tabParallelSticky},
                    {"rc_tabvolume_list_sticky", "mnuTabsListSticky", 8, o.tabListSticky}};
    // The sticky entries can be changed only while used tabs move to the front. This limits the
    // menu alone: tlbxBiblesResize goes by the stored sticky options even when the entries are
    // disabled.
    for (const auto& st : stickies)
        add(oneRow, QString::fromLatin1(st.key), QString::fromLatin1(st.name), st.tag, st.sticky)
            ->setEnabled(o.tabMoveItems);
    oneRow->addSeparator();
    add(oneRow, u"rc_tabvolume_vertical_popup"_s, u"mnuTabsVerticalPopup"_s, 9, o.tabVerticalPopup);
    add(menu, u"rc_tabvolume_useicons"_s, u"mnuTabsIcons"_s, 3, o.tabIcons);
}

void TfmBibleView::ApplyTabIcons()
{
    const bool shown = m_keptState.tabIcons;
    // Bounded by both the tab data and the bar, as their lengths may differ for a moment.
    // Switching icons off clears only the bar; the images stay in m_tabData, so switching them on
    // again needs no reading from the ini.
    for (int i = 0; i < int(m_tabData.size()) && i < tlbxBibles->count(); ++i) {
        const QImage& icon = m_tabData[std::size_t(i)].icon;
        tlbxBibles->setTabIcon(i, shown && !icon.isNull() ? QIcon(QPixmap::fromImage(icon)) : QIcon());
    }
}

QList<int> TfmBibleView::TabsInChevron() const
{
    // A hidden tab is by definition one listed in the chevron, so no separate list is kept.
    QList<int> out;
    for (int i = 0; i < tlbxBibles->count(); ++i)
        if (!tlbxBibles->isTabVisible(i))
            out << i;
    return out;
}

void TfmBibleView::tlbxBiblesResize()
{
    // Hiding tabs, wrapping and showing the chevron can resize the bar and lead back here; the
    // flag ends such a nested call at once. Both flags return to their former values on every way
    // out.
    if (m_tabsLayingOut || !tlbxBibles)
        return;
    const QScopedValueRollback<bool> busy(m_tabsLayingOut, true);
    const QScopedValueRollback<bool> building(m_tabsBuilding, true);
    const int n = tlbxBibles->count();
    // The sticky flags follow the options (the tabs read them when built).
    for (TTlbxTabData& d : m_tabData)
        d.sticky = (d.typ == vtInterlinear && m_keptState.tabInterlinearSticky) ||
                   (d.typ == vtParallel && m_keptState.tabParallelSticky) ||
                   (d.typ == vtList && m_keptState.tabListSticky);
    // All tabs are kept unless the single-row case below finds too little room. That is also how
    // tabs come back from the chevron after a switch to several rows.
    QList<bool> keep(n, true);
    if (m_keptState.tabMultiline) {
        // Every caption whole (a short title cut to a few letters tells the
        // reader nothing): the tabs go on in further rows.
        tlbxBibles->setElideMode(Qt::ElideNone);
        SetTabsWrapping(true);
    } else {
        tlbxBibles->setElideMode(Qt::ElideNone);
        SetTabsWrapping(false);
        tlbxBibles->setUsesScrollButtons(false);
        // The room of the bar and of the chevron beside it.
        const int room = tlbxBibles->width() + (tbitemChevron->isVisibleTo(tbxdc) ? tbitemChevron->width() : 0);
        QList<int> widths(n, 0);
        int all = 0;
        for (int i = 0; i < n; ++i)
            all += widths[i] = TabWidthOf(i);
        if (all > room) {
            // Priority, highest first: each giving of priority puts a tab
            // ahead of those given it before.
            QList<int> order;
            const auto give = [&order](int i) {
                if (i >= 0) {
                    // Removing the tab before putting it in front keeps each index in the list
                    // once, so no width is counted twice. A negative index, as for a missing tab,
                    // is passed over.
                    order.removeAll(i);
                    order.prepend(i);
                }
            };
            // Going from the last tab to the first leaves tab 0 in front. The list kind, given
            // last in the loop after this, ends up ahead of the parallel and the interlinear one.
            for (int i = n - 1; i >= 0; --i)
                give(i);  // the bar's order
            // The sticky special tabs come before the others in any case;
            // moving used tabs to the front concerns only the checked tab.
            for (const TViewType typ : {vtInterlinear, vtParallel, vtList}) {
                const int i = TabItemFromType(typ);
                if (i >= 0 && m_tabData[std::size_t(i)].sticky)
                    give(i);
            }
            // The tab of what is shown never leaves the bar (with used tabs
            // moved to the front it would come first anyway).
            give(tlbxBibles->currentIndex());
            // From here on the chevron is sure to be needed, so its width is set aside. Its size
            // hint is used because it may not be showing yet.
            const int avail = room - tbitemChevron->sizeHint().width();
            int used = 0;
            keep.fill(false);
            // Tabs leave the bar from the lowest priority up.
            for (int k = 0; k < order.size(); ++k) {
                // With room 500, a chevron of 20 and three tabs of 200, avail is 480. If tab 2 is
                // current the order is 2, 0, 1: two tabs make 400, the third would make 600 and
                // leaves. The k > 0 test keeps the current tab even if it alone is too wide. After
                // the first tab that does not fit, narrower ones are not tried.
                const int i = order[k];
                if (k > 0 && used + widths[i] > avail)
                    break;
                keep[i] = true;
                used += widths[i];
            }
        }
    }
    bool anyOut = false;
    for (int i = 0; i < n; ++i) {
        // Only real changes are passed on, which spares the bar needless layouts.
        if (tlbxBibles->isTabVisible(i) != keep[i])
            tlbxBibles->setTabVisible(i, keep[i]);
        anyOut = anyOut || !keep[i];
    }
    tbitemChevron->setVisible(anyOut);
}

void TfmBibleView::tbitemChevronPopup()
{
    QMenu* menu = tbitemChevron->menu();
    menu->clear();
    const auto pick = [this](int i) {
        // As a click on the tab: it comes into the bar, is checked and shown.
        CloseAllMenus();
        // The order matters. A tab must be visible before it becomes current, and it must be
        // current before the layout runs, since that is what puts it first in priority; otherwise
        // it could go straight back into the chevron and not another tab in its place.
        tlbxBibles->setTabVisible(i, true);
        tlbxBibles->setCurrentIndex(i);
        OnTabClick(i);
        tlbxBiblesResize();
    };
    // The indices are taken when the menu is built and captured by the entries, so they hold only
    // for the tabs as they are at this opening.
    const QList<int> out = TabsInChevron();
    if (m_keptState.tabVerticalPopup) {
        for (const int i : out) {
            QAction* a = menu->addAction(tlbxBibles->tabIcon(i), ItemCaption(tlbxBibles->tabText(i)));
            a->setToolTip(tlbxBibles->tabToolTip(i));
            // pick is copied into each handler, since it is a local of this method and the click
            // comes after it has returned.
            connect(a, &QAction::triggered, this, [pick, i] { pick(i); });
        }
        return;
    }
    // One row of buttons.
    auto* action = new QWidgetAction(menu);
    auto* row = new QWidget;
    row->setObjectName(u"rowChevronTabs"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    for (const int i : out) {
        auto* b = new QToolButton(row);
        b->setAutoRaise(true);
        b->setText(ItemCaption(tlbxBibles->tabText(i)));
        b->setIcon(tlbxBibles->tabIcon(i));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setToolTip(tlbxBibles->tabToolTip(i));
        connect(b, &QToolButton::clicked, this, [pick, i] { pick(i); });
        layout->addWidget(b);
    }
    action->setDefaultWidget(row);
    menu->addAction(action);
}

void TfmBibleView::tlbxBibleMouseDown(QWidget* sender, QPoint pos, Qt::MouseButton button)
{
    SetActive(true);
    // Any button makes the view active, but only the right one opens the menu. The sender is
    // needed to turn pos into a screen position.
    if (button != Qt::RightButton || !sender)
        return;
    delete m_tbxPopup;
    m_tbxPopup = new QMenu(this);
    m_tbxPopup->setObjectName(u"tbxPopup"_s);
    if (actShowHideViewerIcons) {
        actShowHideViewerIcons->setChecked(!tlbxBible->isHidden());
        m_tbxPopup->addAction(actShowHideViewerIcons);
    }
    m_tbxPopup->popup(sender->mapToGlobal(pos + QPoint(0, 5)));
}

void TfmBibleView::OnTabPopupHandler_SetDefaultVolume(TVolume* vol)
{
    // The view takes the new default first, then its owner is told through the optional callback.
    SetDefaultVolume(vol);
    if (OnSetDefaultVolume)
        OnSetDefaultVolume(this, vol);
}

void TfmBibleView::OnTabPopupHandler_Rename(TVolume* vol, const QString& title)
{
    // Spaces around the title do not count. An empty title leaves the old one in place, and an
    // unchanged one stops here, so a repeated editingFinished with the same text does not notify
    // anyone twice.
    const QString text = title.trimmed();
    // A tab without a caption could not be told from the others.
    if (!vol || text.isEmpty() || text == vol->Description)
        return;
    // Description is what the reader sees on the tab. The ini keys for icons use Title instead,
    // which is not assigned here.
    vol->Description = text;
    SetVolumeTitle(vol);
    if (OnVolumeRenamed)
        OnVolumeRenamed(this, vol);
}

void TfmBibleView::OnTabPopupHandler_VolumeInfo(TVolume* vol)
{
    if (OnVolumeInfo)
        OnVolumeInfo(this, vol);
}

void TfmBibleView::OnTabPopupHandler_VolumeOriginal(TVolume* vol)
{
    if (!vol || !g_volMgr)
        return;
    const QString question =
        GlobalUtils::FormatSafe(_rc(u"rc_bibleview_setorigvoltitle_confirm"_s), {vol->Title, vol->GetPath()});
    // "No" is the default button, so pressing Enter by habit changes nothing.
    if (ShowMessageW(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this) != IDYES)
        return;
    TVolumes changed;
    // On success the program is restarted instead of bringing the open tabs up to date one by one;
    // on failure it stays open and the reader is told.
    if (g_volMgr->OriginalVolTitle(vol, changed))
        Utils::Restart();
    else
        ShowMessageW(Fmt(u"rc_bibleview_setorigvoltitle_failed"_s, vol->Title), MB_OK | MB_ICONERROR, this);
}

void TfmBibleView::OnTabPopupHandler_BrowseForIcon(TVolume* vol)
{
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), QString(), u"PNG images (*.png);;Bitmap images (*.bmp);;Icon images (*.ico)"_s);
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty())
        SetTabIconFromFile(vol, file);
}

void TfmBibleView::SetTabIconFromFile(TVolume* vol, const QString& path)
{
    // The tab is found before the file is read; without a tab for this Bible nothing is loaded or
    // stored.
    const int i = TabItemFromVolume(vol);
    if (i < 0)
        return;
    QImage icon;
    switch (LoadTabIconFile(path, icon)) {
    // A file of another kind is passed over without a message; only one that should have been
    // readable is reported.
    case TTabIconFile::Ignored: return;
    case TTabIconFile::Unreadable:
        ShowMessageW(Fmt(u"rc_tabvolume_icon_unreadable"_s, QDir::toNativeSeparators(path)), MB_OK | MB_ICONERROR, this);
        return;
    case TTabIconFile::Loaded: break;
    }
    QByteArray png;
    {
        // The picture is stored as PNG whatever its source was, which keeps the transparency made
        // from the key colour. The inner block closes the buffer before png is used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
    }
    if (TMemIniFile* ini = Ini(); ini && !m_iniSection.isEmpty()) {
        WriteIniBinary(*ini, m_iniSection, BVKey::IconPngPrefix + vol->Title, png);
        // The colour index belongs to the built-in coloured icons. It has to go, in the ini and in
        // the tab data, or the tab would keep a colour that no longer matches its picture.
        ini->DeleteKey(m_iniSection, BVKey::ColorIdxPrefix + vol->Title);
    }
    TTlbxTabData& d = m_tabData[std::size_t(i)];
    d.icon = icon;
    d.colorIdx = -1;
    // An invalid QColor gives the caption back the bar's normal text colour.
    tlbxBibles->setTabTextColor(i, QColor());
    tlbxBibles->setTabIcon(i, m_keptState.tabIcons ? QIcon(QPixmap::fromImage(icon)) : QIcon());
}

void TfmBibleView::SetTabIcon(int tabIndex, TImageList* images, int idx)
{
    if (tabIndex < 0 || tabIndex >= int(m_tabData.size()))
        return;
    TTlbxTabData& d = m_tabData[std::size_t(tabIndex)];
    TMemIniFile* ini = Ini();
    // Only the tab of a single Bible is stored, since the keys are built from its title. For other
    // tabs the change lasts as long as their tab data.
    const bool store = ini && !m_iniSection.isEmpty() && d.vol && d.typ == vtSingle;
    const QString title = d.vol ? d.vol->Title : QString();
    // One way to clear an icon, used on purpose with a null list and -1. The interlinear tab lands
    // here too and so cannot be given an icon. Both stored keys are deleted, so neither the colour
    // nor the picture comes back.
    if (idx < 0 || d.typ == vtInterlinear || !images || idx >= images->Count()) {
        d.colorIdx = -1;
        d.icon = QImage();
        if (store) {
            ini->DeleteKey(m_iniSection, BVKey::ColorIdxPrefix + title);
            ini->DeleteKey(m_iniSection, BVKey::IconPngPrefix + title);
        }
        tlbxBibles->setTabIcon(tabIndex, QIcon());
        tlbxBibles->setTabTextColor(tabIndex, QColor());
        return;
    }
    // The list's identity decides whether idx means a colour: the same number in the flag list is
    // just a flag, which sets no text colour and removes a stored one.
    d.colorIdx = images == BibleTabColoredIcons() ? idx : -1;
    if (d.colorIdx >= 0 && d.colorIdx < BibleTabColoredIconCount) {
        if (store)
            ini->WriteInteger(m_iniSection, BVKey::ColorIdxPrefix + title, d.colorIdx);
        tlbxBibles->setTabTextColor(tabIndex, ToQColor(BibleTabColors[d.colorIdx % 8]));
    } else {
        tlbxBibles->setTabTextColor(tabIndex, QColor());
        if (store)
            ini->DeleteKey(m_iniSection, BVKey::ColorIdxPrefix + title);
    }
    const QSize size = images->IconSize();
    // A device pixel ratio of 1.0 is asked for so that the stored picture has the list's own icon
    // size whatever the screen's scaling.
    const QImage icon = images->Icon(idx).pixmap(size, 1.0).toImage();
    // The picture is stored for coloured icons as well, next to their colour index.
    if (store) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
        WriteIniBinary(*ini, m_iniSection, BVKey::IconPngPrefix + title, png);
    }
    // The image is remembered even while icons are switched off, so that ApplyTabIcons can show it
    // later.
    d.icon = icon;
    tlbxBibles->setTabIcon(tabIndex, m_keptState.tabIcons ? QIcon(QPixmap::fromImage(icon)) : QIcon());
}

QString TfmBibleView::OnImagesPaletteHint(int index)
{
    // An index beyond the language table gives an empty text, so a surplus flag simply has no tool
    // tip. Otherwise the text is the English name followed by the code in brackets.
    if (index < 0 || index >= int(gc_LangCodes.size()))
        return {};
    const TLangCodeRec& rec = gc_LangCodes[std::size_t(index)];
    return rec.nameEn.toString() + u" ("_s + rec.code.toString() + u")"_s;
}

void TfmBibleView::OnTabPopupHandler_AssignIcons(int tag)
{
    // Tag 1 assigns flags, any other tag removes the icons. Cancel is the default button, as the
    // step touches all single Bibles at once.
    const QString question = _rc(tag == 1 ? u"rc_tabvolume_assignflags_confirm"_s : u"rc_tabvolume_removeallicons_confirm"_s);
    if (ShowMessageW(question, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, this) != IDOK)
        return;
    TImageList* flags = dataMod ? dataMod->imgListPNGFlags : nullptr;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Repainting is held back while many tabs change. It and the wait cursor are restored after
    // the loop, so no return may be added in between.
    tlbxBibles->setUpdatesEnabled(false);
    for (int i = 0; i < int(m_tabData.size()); ++i) {
        const TTlbxTabData& d = m_tabData[std::size_t(i)];
        // The special views have no Bible of their own and keep what they have.
        if (d.typ != vtSingle || !d.vol)
            continue;
        if (tag != 1) {
            SetTabIcon(i, nullptr, -1);
        } else if (flags) {
            const int flag = BibleFlagIndex(d.vol->Lang);
            // A Bible whose language has no flag keeps its present icon; it is not cleared.
            if (flag >= 0 && flag < flags->Count())
                SetTabIcon(i, flags, flag);
        }
    }
    tlbxBibles->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TfmBibleView::OnTabPopupHandler_BackColor(int column)
{
    // The last column yields clNone, which takes the bar's own colour away. The member is set
    // first because the call after it takes no argument and has to find the new colour there.
    m_biblesToolbarBackColor = BibleTabBarColor(column, m_backColorLuma);
    ApplyBiblesToolbarBackColor();
}
