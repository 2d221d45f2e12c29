/*
 * Lays out a bar of module tabs and folders behind three fixed controls, either in wrapped rows or
 * in one row with a chevron menu for what does not fit. Each item is an action that carries its
 * module and folder as properties; top-level items also get a button, held in FButtons at the same
 * index as the action in FTop. Items are added first and then placed by Arrange, which also
 * measures the height the layout asks for. Tabs paint their own mark, asking the bar's MarkOf
 * callback at each paint, and presses on buttons or bar leave as ItemMouseDown.
 */
#include "qvModuleBar.h"

#include "qvFastBlur.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvVerseSelectEdit.h"
#include "uDataMod.h"

#include <QPainter>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The values are read back by the type they were stored with: a void* for the module, a QObject*
// for the folder. Change writer and reader together, or the lookups return null.
const char* const kModuleProp = "qvModule";
const char* const kFolderProp = "qvFolder";
constexpr int kGap = 2;

}  // namespace

TModuleBar::TModuleBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"tlbxModules"_s);
    cmdOptions = new QToolButton(this);
    cmdOptions->setObjectName(u"cmdOptions"_s);
    cmdOptions->setText(u"\u2630"_s);
    cmdOptions->setAutoRaise(true);
    cmdOptionsMenu = new QMenu(cmdOptions);
    cmdOptions->setMenu(cmdOptionsMenu);
    cmdOptions->setPopupMode(QToolButton::InstantPopup);
    cmdTabsInMultipleRows = new QToolButton(this);
    cmdTabsInMultipleRows->setObjectName(u"cmdTabsInMultipleRows"_s);
    cmdTabsInMultipleRows->setAutoRaise(true);
    cmdTabsInMultipleRows->setText(u"\u2261"_s);
    connect(cmdTabsInMultipleRows, &QToolButton::clicked, this, [this] { SetWrap(!FWrap); });
    edtVol = new TVerseSelectEdit(this);
    edtVol->setObjectName(u"edtVol"_s);
    // Equal minimum and maximum widths are what Arrange recognises as a fixed box, so this width
    // wins over the size hint.
    edtVol->setFixedWidth(90);
    FChevron = new QToolButton(this);
    FChevron->setObjectName(u"chevron"_s);
    FChevron->setText(u"\u00BB"_s);
    FChevron->setAutoRaise(true);
    FChevron->setPopupMode(QToolButton::InstantPopup);
    FChevron->setMenu(new QMenu(FChevron));
    // Filled only when it is about to open, so the menu shows what the last applied Arrange left
    // out.
    connect(FChevron->menu(), &QMenu::aboutToShow, this, &TModuleBar::FillChevronMenu);
    FChevron->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy sp = sizePolicy();
    // Without this flag a layout would not call heightForWidth, and wrapped rows would not get
    // their height.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

TModuleBar::~TModuleBar() = default;

void TModuleBar::ClearItems()
{
    // Buttons go at once, while the actions wait for the event loop, so an action whose signal is
    // still being delivered is not destroyed under it. Tabs inside a folder are children of the
    // folder's action and go with it.
    qDeleteAll(FButtons);
    FButtons.clear();
    for (QAction* a : std::as_const(FTop))
        a->deleteLater();
    FTop.clear();
    FHidden.clear();
    // The priority item is one of the actions just given up, so the pointer must not outlive this
    // call.
    FPriority = nullptr;
    Arrange(width(), true);
}

namespace {

// The arrays are indexed by MarkSlot. Only red, green and blue of the colours are used; the
// opacity comes from alpha, so the top byte of a colour has no effect.
struct TGlowSettings {
    int alpha[3] = {140, 130, 60};  // exact, re-orient, fuzzy
    QRgb light[3] = {0xFFFFFF00u, 0x00F88104u, 0xFFFFFF00u};
    QRgb dark[3] = {0xFF000000u, 0x00783F04u, 0x001C3700u};
};

const TGlowSettings& GlowSettings()
{
    // Read once, at the first call, and kept for the life of the program: later changes to the ini
    // file have no effect, and a missing ini file at that moment fixes the defaults.
    static const TGlowSettings settings = [] {
        TGlowSettings s;
        TMemIniFile* ini = iniFile.get();
        if (!ini)
            return s;
        const QString g = u"general"_s;
        const char* names[] = {"normal", "reorient", "fuzzy"};
        for (int i = 0; i < 3; ++i) {
            const QString n = QLatin1String(names[i]);
            s.alpha[i] = std::clamp(ini->ReadInteger(g, u"bkv.highlight.alpha."_s + n, s.alpha[i]), 0, 255);
            // ARGB: alpha in the top byte, then red, green and blue.
            s.light[i] = QRgb(ini->ReadInteger(g, u"bkv.highlight.color.light."_s + n, int(s.light[i])));
            // The colour passes through a signed int and back without losing bits: 0xFF000000 is
            // handed over as -16777216 and returns as the same value.
            s.dark[i] = QRgb(ini->ReadInteger(g, u"bkv.highlight.color.dark."_s + n, int(s.dark[i])));
        }
        return s;
    }();
    return settings;
}

// Turns a mark into an index of the settings arrays: 1 gives 0, 2 gives 1 and 3 gives 2. Any other
// value falls back to slot 0, so the index stays in range.
int MarkSlot(int mark)
{
    return mark == 2 ? 1 : mark == 3 ? 2 : 0;
}

// The pictures of the module tabs (TModuleBar::TabImageIndex).
TImageList& TabImages()
{
    // The application object owns the list. When that object goes, the guarded pointer turns null
    // and the next call builds a new list instead of using a dead one.
    static QPointer<TImageList> list;
    if (!list) {
        list = new TImageList(u"imgListBookTabs"_s, QSize(16, 16), qApp);
        list->AddThemeIcon(u"document-edit"_s);      // 0: a user module
        list->AddThemeIcon(u"x-office-calendar"_s);  // 1: a devotional
    }
    return *list;
}

bool SkinTextIsDark(const QWidget* w)
{
    return w->palette().color(QPalette::ButtonText).lightness() < 128;
}

// A module tab paints its mark: the glow behind the caption, the dot in
// its corner; the caption takes its kind's colour while the tab rests.
class TModuleTabButton : public QToolButton {
public:
    // Both pointers are plain and not owned. The module is read at every paint, so the tab must be
    // removed before its module is deleted.
    TModuleTabButton(TModuleBar* bar, TModule* md) : QToolButton(bar), FBar(bar), FModule(md) {}

protected:
    void paintEvent(QPaintEvent* e) override
    {
        const int mark = FModule && FBar->MarkOf ? FBar->MarkOf(FModule) : 0;
        if (mark > 0 && (!FBar->HighlightMarks || FBar->HighlightMarks())) {
            // Drawn before the base class paints, so that icon and caption lie on top of the glow.
            QPainter p(this);
            const bool lightSkin = SkinTextIsDark(this);
            p.drawImage(0, 0, TabGlowImage(size(), TabGlowColor(mark, lightSkin), TabGlowAlpha(mark)));
        }
        if (FModule) {
            // Skin darkness is taken from the bar, because this button's own palette may already
            // hold a caption colour set by an earlier paint.
            const QColor c = TabCaptionColor(FModule->GetModType(), SkinTextIsDark(FBar));
            QPalette pal = FBar->palette();
            if (c.isValid() && !isChecked() && !isDown() && !underMouse() && isEnabled())
                pal.setColor(QPalette::ButtonText, c);
            // A palette change causes another paint, so it is made only when something differs.
            if (palette() != pal)
                setPalette(pal);
        }
        QToolButton::paintEvent(e);
        if (mark > 0) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // FModule cannot be null here, since a tab without a module has mark 0.
            const int kind = FModule->GetModType();
            QColor dot = kind == mtDct ? QColor(130, 72, 57) : kind == mtCmt ? QColor(0, 0, 206) : QColor(0, 128, 0);
            if (mark == 3)
                dot = dot.lighter(170);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QRect(width() - 6 - 3, 1, 6, 6));
        }
    }

private:
    TModuleBar* FBar;
    TModule* FModule;
};

}  // namespace

QColor TabCaptionColor(int kind, bool darkText)
{
    static const QColor normal[] = {QColor(0, 128, 0), QColor(130, 72, 57), QColor(0, 0, 206), QColor(128, 0, 0),
                                    QColor(107, 23, 210)};
    static const QColor light[] = {QColor(53, 230, 68), QColor(247, 170, 170), QColor(98, 204, 255),
                                   QColor(255, 198, 255), QColor(160, 96, 224)};
    // Outside the table the colour is invalid, and the tab then keeps the bar's normal text
    // colour.
    if (kind < 0 || kind > 4)
        return {};
    return darkText ? normal[kind] : light[kind];
}

QColor TabGlowColor(int mark, bool lightSkin)
{
    const TGlowSettings& s = GlowSettings();
    const QRgb v = (lightSkin ? s.light : s.dark)[MarkSlot(mark)];
    return QColor(qRed(v), qGreen(v), qBlue(v));
}

int TabGlowAlpha(int mark)
{
    return GlowSettings().alpha[MarkSlot(mark)];
}

// Draws a white ellipse on black, blurs it, and uses the resulting grey as coverage for one flat
// colour. With opacity 140, a white pixel gets alpha 140, a grey of 128 gets 128 * 140 / 255 = 70,
// and black stays transparent.
QImage TabGlowImage(QSize size, const QColor& color, int opacity)
{
    QImage shape(size, QImage::Format_ARGB32);
    shape.fill(Qt::black);
    {
        QPainter p(&shape);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(1, 1, size.width() - 2, size.height() - 2));
    }
    FastBlur(shape, 2, 2);
    QImage glow(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(glow.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = qRgba(color.red(), color.green(), color.blue(), qGray(in[x]) * opacity / 255);
    }
    return glow;
}

// Does not lay out the bar: after a series of additions the caller needs Rearrange to give new
// buttons their place. A tab in a folder gets no button, only a menu entry.
QAction* TModuleBar::AddTab(QAction* folder, const QString& caption, TModule* md, bool bold, bool hidden)
{
    auto* a = new QAction(caption, folder ? static_cast<QObject*>(folder) : this);
    a->setCheckable(true);
    a->setProperty(kModuleProp, QVariant::fromValue(static_cast<void*>(md)));
    a->setProperty(kFolderProp, QVariant::fromValue(static_cast<QObject*>(folder)));
    if (bold) {
        QFont f = a->font();
        f.setBold(true);
        a->setFont(f);
    }
    // A hidden top-level tab is still listed by AllItems, but Arrange leaves it out of both the
    // row and the chevron menu.
    a->setVisible(!hidden);
    a->setEnabled(!hidden);
    connect(a, &QAction::triggered, this, [this, a] { Q_EMIT TabClicked(a); });
    const int image = TabImageIndex(md);
    if (image >= 0)
        a->setIcon(TabImages().Icon(image));
    if (folder) {
        // The folder must come from AddFolder, which gives it the menu used here.
        folder->menu()->addAction(a);
        return a;
    }
    FTop.append(a);
    auto* b = new TModuleTabButton(this, md);
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    b->setIconSize(TabImages().IconSize());
    b->setToolButtonStyle(image >= 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    // Must stay in step with the append to FTop above, as buttons and actions are matched by index
    // throughout.
    FButtons.append(b);
    b->installEventFilter(this);
    b->show();
    return a;
}

QAction* TModuleBar::AddFolder(QAction* folder, const QString& caption)
{
    auto* a = new QAction(caption, folder ? static_cast<QObject*>(folder) : this);
    a->setCheckable(true);
    a->setProperty(kFolderProp, QVariant::fromValue(static_cast<QObject*>(folder)));
    QFont f = a->font();
    f.setBold(true);
    a->setFont(f);
    auto* menu = new QMenu(caption);
    // An action does not own its menu, and this one has no parent, so it is tied to the action's
    // end here.
    connect(a, &QObject::destroyed, menu, &QObject::deleteLater);
    a->setMenu(menu);
    if (folder) {
        folder->menu()->addAction(a);
        return a;
    }
    FTop.append(a);
    auto* b = new QToolButton(this);
    b->setDefaultAction(a);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FButtons.append(b);
    b->installEventFilter(this);
    b->show();
    return a;
}

// Walks depth first, each folder before its contents, and includes hidden items.
QList<QAction*> TModuleBar::AllItems() const
{
    QList<QAction*> out;
    std::function<void(QAction*)> walk = [&](QAction* a) {
        out.append(a);
        if (a->menu())
            for (QAction* c : a->menu()->actions())
                walk(c);
    };
    for (QAction* a : FTop)
        walk(a);
    return out;
}

TModule* TModuleBar::ModuleOf(const QAction* item)
{
    return item ? static_cast<TModule*>(item->property(kModuleProp).value<void*>()) : nullptr;
}

QAction* TModuleBar::FolderOf(const QAction* item)
{
    return item ? qobject_cast<QAction*>(item->property(kFolderProp).value<QObject*>()) : nullptr;
}

// Null for an item inside a folder, since only top-level items have buttons.
QToolButton* TModuleBar::ButtonOf(const QAction* topItem) const
{
    const qsizetype i = FTop.indexOf(const_cast<QAction*>(topItem));
    return i < 0 ? nullptr : FButtons.at(i);
}

void TModuleBar::SetWrap(bool wrap)
{
    FWrap = wrap;
    cmdTabsInMultipleRows->setText(wrap ? u"\u2263"_s : u"\u2261"_s);
    updateGeometry();
    Arrange(width(), true);
}

void TModuleBar::Rearrange()
{
    updateGeometry();
    Arrange(width(), true);
}

// An item that is not top-level is not found by Arrange and counts as no priority.
void TModuleBar::SetPriority(QAction* topItem)
{
    FPriority = topItem;
    Arrange(width(), true);
}

// Returns the height needed at the given width. With apply false it only measures and changes no
// widget or member, which heightForWidth relies on; with apply true it also moves, shows and hides
// widgets and rebuilds FHidden.
int TModuleBar::Arrange(int width, bool apply)
{
    const QList<QWidget*> fixed{cmdOptions, cmdTabsInMultipleRows, edtVol};
    int rowH = 0;
    for (QWidget* w : fixed)
        rowH = std::max(rowH, w->sizeHint().height());
    for (QToolButton* b : FButtons)
        rowH = std::max(rowH, b->sizeHint().height());
    int x = 0;
    int y = 0;
    auto place = [&](QWidget* w, int maxWidth = std::numeric_limits<int>::max()) {
        QSize s = w->sizeHint();
        // A box of fixed width keeps it.
        if (w->minimumWidth() == w->maximumWidth())
            s.setWidth(w->maximumWidth());
        const int wd = std::max(0, std::min(s.width(), maxWidth));
        if (apply) {
            w->setGeometry(x, y + (rowH - s.height()) / 2, wd, s.height());
            w->show();
        }
        // Advances when only measuring too, so both modes break rows at the same points.
        x += wd + kGap;
    };
    for (QWidget* w : fixed)
        place(w);

    QList<int> shown;  // indexes of FButtons shown
    for (int i = 0; i < FButtons.size(); ++i)
        if (FTop.at(i)->isVisible())
            shown.append(i);
    if (apply)
        FHidden.clear();

    if (FWrap) {
        for (int i : std::as_const(shown)) {
            const int w = FButtons.at(i)->sizeHint().width();
            // Example: at width 200 with x at 150, a tab of 60 would end at 210 and starts a new
            // row. The test for x > 0 keeps a tab wider than the bar from leaving an empty row
            // before it.
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowH + kGap;
            }
            place(FButtons.at(i));
        }
        if (apply)
            FChevron->hide();
        return y + rowH;
    }

    // One row: keep what fits (the priority item first), the rest goes to
    // the chevron.
    const int chevronW = FChevron->sizeHint().width();
    int total = x;
    for (int i : std::as_const(shown))
        total += FButtons.at(i)->sizeHint().width() + kGap;
    QList<int> kept = shown;
    if (total > width) {
        const int prio = FPriority ? int(FTop.indexOf(FPriority)) : -1;
        // Room for the chevron and the priority tab is set aside first. Example: width 320, x 130,
        // chevron 20, three tabs of 80 with gap, the last one priority. The total of 370 is too
        // wide, so used starts at 230; the first tab brings it to 310, the second does not fit,
        // and the last is kept in its own position.
        int used = x + chevronW;
        if (prio >= 0 && shown.contains(prio))
            used += FButtons.at(prio)->sizeHint().width() + kGap;
        kept.clear();
        for (int i : std::as_const(shown)) {
            if (i == prio) {
                kept.append(i);
                continue;
            }
            const int w = FButtons.at(i)->sizeHint().width() + kGap;
            if (used + w <= width) {
                kept.append(i);
                used += w;
            } else {
                used = width + 1;  // keep the order: nothing after a gap
            }
        }
    }
    // With a chevron, the tabs end before it: a selected tab too wide for
    // the bar is cut rather than pushing the chevron out of reach.
    const int room = total > width ? width - chevronW - kGap : std::numeric_limits<int>::max();
    for (int i = 0; i < FButtons.size(); ++i) {
        if (kept.contains(i)) {
            place(FButtons.at(i), room == std::numeric_limits<int>::max() ? room : room - x);
        } else if (apply) {
            // Buttons of hidden items are put away too, but only items that lacked room go to the
            // chevron menu.
            FButtons.at(i)->hide();
            if (shown.contains(i))
                FHidden.append(FTop.at(i));
        }
    }
    if (apply) {
        FChevron->setVisible(!FHidden.isEmpty());
        if (!FHidden.isEmpty()) {
            const QSize s = FChevron->sizeHint();
            FChevron->setGeometry(std::max(0, width - s.width()), (rowH - s.height()) / 2, s.width(), s.height());
        }
    }
    return rowH;
}

void TModuleBar::FillChevronMenu()
{
    QMenu* m = FChevron->menu();
    m->clear();
    for (QAction* a : std::as_const(FHidden))
        m->addAction(a);
}

int TModuleBar::heightForWidth(int width) const
{
    return const_cast<TModuleBar*>(this)->Arrange(width, false);
}

QSize TModuleBar::sizeHint() const
{
    // The floor of 100 keeps a bar that is still very narrow from asking for a tall stack of
    // wrapped rows.
    return {400, heightForWidth(std::max(width(), 100))};
}

QSize TModuleBar::minimumSizeHint() const
{
    return {100, heightForWidth(std::max(width(), 100))};
}

void TModuleBar::mousePressEvent(QMouseEvent* e)
{
    // A null item means the press hit the bar itself; presses on buttons are reported by
    // eventFilter.
    Q_EMIT ItemMouseDown(nullptr, e->button(), e->globalPosition().toPoint());
    QWidget::mousePressEvent(e);
}

// The numbers follow the order in which TabImages adds its icons, and -1 means no picture. A user
// module takes its icon even if it has devotional records.
int TModuleBar::TabImageIndex(TModule* md)
{
    if (!md)
        return -1;
    if (md->GetIsUserModule())
        return 0;
    return md->GetHasDevotionRecs() ? 1 : -1;
}

QString TModuleBar::ItemHint(QAction* item) const
{
    if (!item)
        return {};
    // When HintOf is set its answer is final: an empty one shows no hint and does not fall back to
    // the action's tool tip.
    return HintOf ? HintOf(item) : item->toolTip();
}

bool TModuleBar::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        if (const qsizetype i = FButtons.indexOf(static_cast<QToolButton*>(watched)); i >= 0) {
            const QString hint = ItemHint(FTop.at(i));
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), hint, FButtons.at(i));
            // Handled here, so the button does not show its default tool tip as well.
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonPress) {
        const qsizetype i = FButtons.indexOf(static_cast<QToolButton*>(watched));
        if (i >= 0) {
            const auto* me = static_cast<QMouseEvent*>(e);
            Q_EMIT ItemMouseDown(FTop.at(i), me->button(), me->globalPosition().toPoint());
            // A button ignores other buttons than the left one, and the
            // press would reach the bar as one over no item.
            if (me->button() != Qt::LeftButton)
                return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TModuleBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Arrange(e->size().width(), true);
    // Only wrapped rows make the height depend on the width. The layout is asked again just when
    // the height it gave differs from the one needed.
    if (FWrap && heightForWidth(e->size().width()) != e->size().height())
        updateGeometry();
}
