/*
 * Builds the main window of the skin editor: a list of skin elements, an inspector with the values
 * of one element and of the skin as a whole, and a preview. Picking an element tells the editor
 * object which one is current, and LoadInspector then fills the controls from it. Changes go back
 * through StoreInspector, or StoreProperties for name, author and version, while FLoadingInspector
 * keeps a load from being taken for an edit. The form hands itself to the editor as its host and
 * answers its questions with message boxes and file dialogs. The constructor relies on a fixed
 * order: editor object, actions, menus, panels, skin, then the first load.
 */
#include "frmMain.h"

#include "frmNewSkin.h"
#include "frmPreviewFrame.h"
#include "qvColorButton.h"
#include "qvDebug.h"
#include "qvEditorInspection.h"
#include "qvEditorSkins.h"
#include "qvGlobalsSkin.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvSkinStyle.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

const QString TForm1::HelpHost = u"https://www.quorvel.org"_s;
// A replaceable function, so the program can be run without starting a browser. OpenUrl checks the
// address before it comes here and copes with an empty handler by returning false.
std::function<bool(const QUrl&)> TForm1::OpenUrlHandler = [](const QUrl& url) {
    return QDesktopServices::openUrl(url);
};

namespace {

constexpr int kItemHeight = 42;
constexpr int kSampleInset = 6;
constexpr int kGlyphSize = 13;
// MarkFocus gives this colour to the label and the edit field of the row that has the keyboard
// focus.
constexpr TColor kFocusMark = 0x00E7E7E7;
// The two roles under which each list entry keeps its component and state as integers.
// FillElementList writes them; the delegate and SelectedItemChanged cast them back to the enums.
constexpr int kRoleComponent = Qt::UserRole;
constexpr int kRoleState = Qt::UserRole + 1;

// Resolves the colour through ColorToRGB before the conversion, so named system colours such as
// clBtnFace can be passed as well as plain values. PaintElementSample tests for clNone beforehand,
// because "no colour" must lead to a fallback or to nothing being drawn.
QColor Q(TColor c)
{
    return ToQColor(ColorToRGB(c));
}

// Text that stays readable on a background of the edited skin's choosing.
QColor TextOn(TColor background)
{
    return IsDarkColor(background) ? Qt::white : Qt::black;
}

// The look of a skin element that the skin leaves empty.
void PaintEmptyPattern(QPainter* p, const QRect& r)
{
    // The hatch brush paints just its lines, so the white fill must come first or whatever was
    // there before would show between them.
    p->fillRect(r, Qt::white);
    p->fillRect(r, QBrush(QColor(0xB0, 0xB0, 0xB0), Qt::BDiagPattern));
    p->setPen(QColor(0xB0, 0xB0, 0xB0));
    // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's width and height;
    // shrinking by 1 keeps the frame inside r.
    p->drawRect(r.adjusted(0, 0, -1, -1));
}

// A grip of dots: each dot in colour 1 with a light shadow in colour 2.
void PaintGripDots(QPainter* p, const QRect& r, const QColor& dot, const QColor& shadow, bool triangle)
{
    // Dots are 2 by 2 pixels on a grid of 4. The bound y + 2 <= bottom leaves room for the shadow,
    // which lies one pixel further right and down, so nothing is painted outside r. A rectangle
    // less than 3 pixels wide or high gets no dots.
    for (int y = r.top(); y + 2 <= r.bottom(); y += 4)
        for (int x = r.left(); x + 2 <= r.right(); x += 4) {
            // Leaves out the upper left half, so the dots fill the lower right corner like a size
            // grip. With a width and height of 14 the offsets are 0, 4 and 8 and the limit is 11:
            // only (4, 8), (8, 4) and (8, 8) reach it, which gives three dots.
            if (triangle && (x - r.left()) + (y - r.top()) < r.width() - 3)
                continue;
            // The shadow goes first because it overlaps the dot by one pixel, and the dot must
            // stay whole. An invalid colour means the skin has none, and the shadow is left out.
            if (shadow.isValid())
                p->fillRect(QRect(x + 1, y + 1, 2, 2), shadow);
            p->fillRect(QRect(x, y, 2, 2), dot);
        }
}

// The category buttons' look: a gradient bar with an arrow and the caption,
// the item samples through PaintElementSample.
class TElementDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the skin manager, which must therefore outlive the delegate. The skin
    // is asked for anew at each paint, so a replaced skin shows after a simple repaint of the
    // list.
    TElementDelegate(TSkinManager& skins, std::function<bool(const QModelIndex&)> isSelected, QObject* parent)
        : QStyledItemDelegate(parent), FSkins(skins), FIsSelected(std::move(isSelected))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // An entry without a parent is a category and gets a height that follows the font; the
        // samples under it have a fixed height, 42 pixels, of which 30 remain for the element
        // after the inset of 6 at top and bottom.
        if (!index.parent().isValid())
            return {option.rect.width(), option.fontMetrics.height() + 10};
        return {option.rect.width(), kItemHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view uses one painter for many rows, so pen, font and brush must be put back, or one
        // row's settings would carry over to the next.
        p->save();
        if (!index.parent().isValid()) {
            PaintCategory(p, option, index);
        } else {
            TForm1::PaintElementSample(p, option.rect, FSkins.CurrentSkin(),
                                       TSpTBXSkinComponentsType(index.data(kRoleComponent).toInt()),
                                       TSpTBXSkinStatesType(index.data(kRoleState).toInt()),
                                       FIsSelected(index));
        }
        p->restore();
    }

private:
    static void PaintCategory(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        // The last pixel row is kept free of the gradient for the dividing line, which is drawn at
        // r's bottom plus 1 and so still lies inside option.rect.
        const QRect r = option.rect.adjusted(0, 0, 0, -1);
        const TColor face = ColorToRGB(clBtnFace);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, Q(GlobalSkins::Lighten(face, 25)));
        g.setColorAt(1, Q(GlobalSkins::Lighten(face, -25)));
        p->fillRect(r, g);
        p->setPen(Q(GlobalSkins::Lighten(face, -60)));
        p->drawLine(r.bottomLeft() + QPoint(0, 1), r.bottomRight() + QPoint(0, 1));
        // The tree draws no branch marks of its own, as indentation and root decoration are
        // switched off, so the arrow painted here is the sign of an open or closed category. If
        // the option carries no tree view, the category is drawn as closed.
        const auto* tree = qobject_cast<const QTreeView*>(option.widget);
        const bool open = tree && tree->isExpanded(index);
        QStyleOption arrow;
        arrow.rect = QRect(r.left() + 4, r.top(), 12, r.height());
        arrow.palette = option.palette;
        arrow.palette.setColor(QPalette::ButtonText, Qt::black);
        arrow.state = QStyle::State_Enabled;
        QApplication::style()->drawPrimitive(open ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight,
                                             &arrow, p);
        p->setFont(option.font);
        p->setPen(Qt::black);
        p->drawText(r.adjusted(20, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    }

    TSkinManager& FSkins;
    std::function<bool(const QModelIndex&)> FIsSelected;
};

// The blue title bars of the three panels.
class TTitleLabel : public QLabel {
public:
    TTitleLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        QFont f = font();
        f.setBold(true);
        setFont(f);
        setFixedHeight(fontMetrics().height() + 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A two-part vertical gradient in a one-pixel frame (left, top,
        // right, bottom).
        PaintSkinEntry(&p, rect(), {5, {0x00BEA77F, 0x00A28842, 0x00734A03, 0x009E7C3F}}, {});
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.setPen(Q(0x00BBA76A));
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(Q(0x00CCBA9E));
        p.drawLine(r.topLeft(), r.topRight());
        p.setPen(Q(0x00402701));
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(Q(0x009D744A));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// An inspector label: a click focuses its editor.
class TInspectorLabel : public QLabel {
public:
    TInspectorLabel(const QString& text, QWidget* target, QWidget* parent) : QLabel(text, parent), FTarget(target)
    {
        setAutoFillBackground(true);
        setIndent(4);
        setMinimumWidth(0);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // A disabled editor is passed over, so a click on its label leaves the focus where it is.
        if (FTarget && FTarget->isEnabled())
            FTarget->setFocus(Qt::MouseFocusReason);
        QLabel::mousePressEvent(e);
    }

private:
    QWidget* FTarget;
};

// Holds the preview frame centred: new left = (left + right - width) / 2,
// likewise the top. The frame's margins around its window may be cut off;
// below the window's own size the scroll area around takes over.
class TPreviewHolder : public QWidget {
public:
    using QWidget::QWidget;
    // Sets the frame to be centred and the holder's least size, but does not move the frame; that
    // happens at the next resize. The holder keeps a plain pointer, so the frame must live as long
    // as the holder is being resized.
    void SetFrame(QWidget* frame, const QSize& least)
    {
        FFrame = frame;
        setMinimumSize(least);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // The result may be negative, which is how the margins get cut off evenly: a frame 420
        // wide in a holder 400 wide is moved to -10 and loses 10 pixels on both sides.
        if (FFrame)
            FFrame->move((width() - FFrame->width()) / 2, (height() - FFrame->height()) / 2);
    }

private:
    QWidget* FFrame = nullptr;
};

// A type box: its drop-down as wide as the longest type; the closed box
// ends a name it has no room for with "..." and shows it whole as its tip.
class TTypeComboBox : public QComboBox {
public:
    explicit TTypeComboBox(const QStringList& items, QWidget* parent) : QComboBox(parent)
    {
        addItems(items);
        connect(this, &QComboBox::currentTextChanged, this, [this](const QString& t) { setToolTip(t); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The box is painted by hand in two steps, frame first and label second, because the text
        // has to be shortened in between to the width the style leaves for it. Only the option's
        // copy is changed; currentText() still returns the full name.
        QStylePainter p(this);
        QStyleOptionComboBox o;
        initStyleOption(&o);
        p.drawComplexControl(QStyle::CC_ComboBox, o);
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this);
        o.currentText = fontMetrics().elidedText(o.currentText, Qt::ElideRight, text.width());
        p.drawControl(QStyle::CE_ComboBoxLabel, o);
    }
};

int RowHeight(const QWidget* w)
{
    // Labels and editors stand in two separate columns and line up only because both take their
    // height from here. A font height of 17 gives 23 pixels; one of 12 would give 18 and is raised
    // to 20.
    return std::max(20, w->fontMetrics().height() + 6);
}

}  // namespace

// ---- painting of the element list ----

void TForm1::PaintElementSample(QPainter* p, const QRect& rect, const TSkinOptions& skin,
                                TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state, bool selected)
{
    // Every way out of this method must restore the painter, the early return for an empty element
    // included. The background is g_clSknWindow, the skin's window colour, so that elements are
    // seen on the ground they are meant for.
    p->save();
    p->fillRect(rect, Q(g_clSknWindow));
    // Two nested one-pixel frames in contrasting system colours, so that the mark stands out
    // whatever the skin's window colour is. They lie within the 6-pixel inset and never cover the
    // sample itself.
    if (selected) {
        p->setPen(Q(clHighlight));
        p->drawRect(rect.adjusted(0, 0, -1, -1));
        p->setPen(Q(clHighlightText));
        p->drawRect(rect.adjusted(1, 1, -2, -2));
    }
    const QRect area = rect.adjusted(kSampleInset, kSampleInset, -kSampleInset, -kSampleInset);
    const TSkinOptionCategory& element = skin.Options(component, state);
    if (element.IsEmpty()) {
        PaintEmptyPattern(p, area);
        p->restore();
        return;
    }

    bool caption = true;
    // Stays at -1 for elements whose caption is centred over the whole sample. Check boxes and
    // radio buttons set it to the place right of their glyph.
    int captionLeft = -1;
    // Turns a missing colour into an invalid QColor, which the cases below test before painting,
    // so clNone is never painted as if it were a real colour.
    const auto colors = [](const TSkinOptionEntry& e, int i) {
        return e.Colors[i] == clNone ? QColor() : Q(e.Colors[i]);
    };
    switch (component) {
    case skncSeparator: {
        // The separator uses the first two body colours as two lines one below the other. A
        // missing colour leaves out its line.
        const QColor c1 = colors(element.Body, 0), c2 = colors(element.Body, 1);
        const int y = area.center().y();
        if (c1.isValid())
            p->fillRect(QRect(area.left(), y, area.width(), 1), c1);
        if (c2.isValid())
            p->fillRect(QRect(area.left(), y + 1, area.width(), 1), c2);
        caption = false;
        break;
    }
    case skncStatusBarGrip: {
        // The square follows the width of the platform's scroll bars, not the size of the sample,
        // and is centred in it.
        const int side = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
        const QRect square(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
        PaintSkinEntry(p, square, element.Body, {});
        QColor dot = colors(element.Body, 0), shadow = colors(element.Body, 3);
        if (!dot.isValid())
            dot = Qt::darkGray;
        // darker(150) divides the brightness by 1.5, so a value of 150 becomes 100. This sets the
        // dots apart from the body, which was just painted from the same entry the dot colour is
        // taken from.
        PaintGripDots(p, square.adjusted(2, 2, -2, -2), dot.darker(150), shadow, true);
        caption = false;
        break;
    }
    case skncToolbarGrip: {
        // A stripe 4 pixels wide has room for one column of dots. In a sample 30 pixels high the
        // stripe is 26 high, which gives dots at the offsets 0, 4, 8, 12, 16 and 20.
        const QRect stripe(area.center().x() - 2, area.top() + 2, 4, area.height() - 4);
        QColor dot = colors(element.Body, 0), shadow = colors(element.Body, 1);
        // Without a first colour the second serves for the dots as well, and dark gray stands in
        // when both are missing, so the grip is never invisible for want of a colour.
        if (!dot.isValid())
            dot = shadow.isValid() ? shadow : QColor(Qt::darkGray);
        PaintGripDots(p, stripe, dot.darker(150), shadow, false);
        caption = false;
        break;
    }
    case skncWindow:
        PaintSkinEntry(p, area, element.Body, element.Borders);
        // An element can have passed the test for emptiness above and still have neither body nor
        // borders. The pattern then shows that there is nothing of a window to see.
        if (element.Borders.IsEmpty() && element.Body.IsEmpty())
            PaintEmptyPattern(p, area);
        caption = false;
        break;
    case skncCheckBox:
    case skncRadioButton: {
        // The glyph is 13 pixels square, 2 pixels in from the left and centred vertically. Its
        // caption starts 4 pixels after it, at area.left() + 19.
        const QRect glyph(area.left() + 2, area.center().y() - kGlyphSize / 2, kGlyphSize, kGlyphSize);
        const bool radio = component == skncRadioButton;
        const bool checked = state == sknsChecked || state == sknsCheckedAndHotTrack;
        if (element.Body.IsEmpty() && element.Borders.IsEmpty()) {
            // Only the text is the skin's: the platform's glyph.
            QStyleOptionButton o;
            o.rect = glyph;
            o.state = QStyle::State_Enabled;
            // This assignment replaces the whole state and must stay before the lines that add
            // flags with |=, or it would wipe them out.
            if (state == sknsDisabled)
                o.state = QStyle::State_None;
            if (state == sknsPushed)
                o.state |= QStyle::State_Sunken;
            if (state == sknsHotTrack || state == sknsCheckedAndHotTrack)
                o.state |= QStyle::State_MouseOver;
            o.state |= checked ? QStyle::State_On : QStyle::State_Off;
            QApplication::style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton
                                                       : QStyle::PE_IndicatorCheckBox,
                                                 &o, p);
        } else {
            // The skin's body and borders draw just the box. The mark inside is added below in the
            // skin's text colour for this state, or in black if it has none.
            PaintSkinEntry(p, glyph, element.Body, element.Borders);
            if (checked) {
                const TColor t = skin.GetTextColor(component, state);
                const QColor mark = t == clNone ? QColor(Qt::black) : Q(t);
                p->setRenderHint(QPainter::Antialiasing, true);
                if (radio) {
                    p->setPen(Qt::NoPen);
                    p->setBrush(mark);
                    // An inset of 3.5 on all sides turns the 13-pixel glyph into a dot 6 pixels
                    // across.
                    p->drawEllipse(QRectF(glyph).adjusted(3.5, 3.5, -3.5, -3.5));
                } else {
                    p->setPen(QPen(mark, 2));
                    const QRectF g(glyph);
                    // QRectF counts right and bottom as left or top plus the full 13, unlike
                    // QRect. Measured from the glyph's corner the tick runs from (3, 6.5) down to
                    // (5.5, 9.5) and up to (10, 3.5).
                    p->drawPolyline(QPolygonF{{g.left() + 3, g.center().y()},
                                              {g.left() + 5.5, g.bottom() - 3.5},
                                              {g.right() - 3, g.top() + 3.5}});
                }
                // Switched off again so that later drawing with this painter has sharp edges as
                // before.
                p->setRenderHint(QPainter::Antialiasing, false);
            }
        }
        captionLeft = glyph.right() + 1 + 4;
        break;
    }
    default:
        PaintSkinElement(p, area, skin, component, state);
        break;
    }

    if (caption) {
        // The caption is the name of the state, in the colour the skin gives to text in that
        // state, so the sample also shows whether such text can be read. Without a colour the
        // system's window text colour is used.
        const TColor text = skin.GetTextColor(component, state);
        p->setPen(text == clNone ? Q(clWindowText) : Q(text));
        const QString name = TSkinOptions::StateName(state);
        if (captionLeft >= 0)
            p->drawText(QRect(captionLeft, area.top(), area.right() - captionLeft, area.height()),
                        Qt::AlignVCenter | Qt::AlignLeft, name);
        else
            p->drawText(area, Qt::AlignCenter, name);
    }
    p->restore();
}

// ---- the window ----

TForm1::TForm1(TSkinManager& skins, QWidget* parent) : QMainWindow(parent), FSkins(skins)
{
    debug(u"TForm1.FormCreate"_s, true, false);
    setObjectName(u"Form1"_s);
    // The editor object comes first, since the caption, the list's delegate and the loading of the
    // inspector ask it. It receives the form as host before the panels exist; ApplySkinChanges
    // works only once the list and the preview frame have been created.
    FEditor = std::make_unique<TSkinEditor>(skins, *this);
    setWindowTitle(FEditor->Caption());

    // CreateMenus puts the actions into the menus, the tool bar and the pop-up menu, so they must
    // have been made before it runs.
    CreateActions();
    CreateMenus();

    auto* main = new QSplitter(Qt::Horizontal, this);
    main->setObjectName(u"splMain"_s);
    main->setChildrenCollapsible(false);
    // The list must be created before the inspector: the inspector's rows install the form as
    // event filter, and eventFilter uses CategoryButtons1 for every event it sees.
    main->addWidget(CreateElementPanel());
    main->addWidget(CreateInspector());
    main->addWidget(CreatePreviewPanel());
    main->setStretchFactor(0, 0);
    main->setStretchFactor(1, 0);
    main->setStretchFactor(2, 1);
    setCentralWidget(main);
    statusBar()->setObjectName(u"StatusBar"_s);

    // Starts from the skin named by kEditorSkinName, then clears name and author and sets version
    // 1.0 directly in the current skin. This has to happen before SetupInspector, which loads
    // these values into the controls.
    FSkins.SetSkin(kEditorSkinName);
    TSkinOptions& skin = FSkins.CurrentSkin();
    skin.SkinName.clear();
    skin.SkinAuthor.clear();
    skin.VerMaj = 1;
    skin.VerMin = 0;
    // Comes before SetupInspector here, as in ApplySkinChanges, because UpdateInspectorColors
    // reads the shared g_clSkn colours.
    FPreviewFrame->UpdateGlobalColors();
    SetupInspector();

    // The list as wide as its longest caption, the inspector's label column
    // as its longest label, the rest for the preview.
    int caption = 0;
    for (const TElementEntry& e : TSkinEditor::ElementList())
        caption = std::max(caption, CategoryButtons1->fontMetrics().horizontalAdvance(e.Caption));
    // The margin of 26 covers the 20 pixels before the caption, where the arrow stands, and some
    // room after it. A longest caption of 110 with a scroll bar of 16 gives 152; anything shorter
    // than 150 is raised to it.
    const int listWidth = std::max(150, caption + 26 + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    const int labelWidth = fontMetrics().horizontalAdvance(u"Internal Bottom-Right Color"_s) + 12;
    const int inspectorWidth = labelWidth + 120;
    for (QSplitter* s : {splSkinProperties, splElementProperties})
        s->setSizes({labelWidth, inspectorWidth - labelWidth});
    // The preview takes what is left of 866 pixels, but not less than 200. With a list of 160 and
    // an inspector of 300 it gets 406.
    main->setSizes({listWidth, inspectorWidth, std::max(200, 866 - listWidth - inspectorWidth)});
    resize(866, 605 + menuBar()->sizeHint().height());  // the client area below the menu
    // Registers a function that describes the editor's state as JSON. It captures this form and
    // runs at some later time, which is why the destructor has to take it back.
    SetEditorStateProvider([this] {
        QJsonObject o;
        o[u"caption"_s] = windowTitle();
        o[u"file"_s] = FEditor->FilePath();
        o[u"modified"_s] = FEditor->Modified();
        o[u"skinName"_s] = FEditor->Skin().SkinName;
        o[u"component"_s] = TSkinOptions::ComponentName(FEditor->SelectedComponent());
        o[u"state"_s] = TSkinOptions::StateName(FEditor->SelectedState());
        return o;
    });
    debug(u"TForm1.FormCreate"_s, false, true);
}

TForm1::~TForm1()
{
    // The provider points to this form. Clearing it here, while FEditor and the widgets still
    // exist, keeps a later query from reaching a destroyed window.
    SetEditorStateProvider({});
}

void TForm1::CreateActions()
{
    // Creates an action, stores it in the member passed by reference and connects it. An empty key
    // sequence means no shortcut. The form is the parent and deletes the action.
    const auto make = [this](QAction*& a, const QString& name, const QString& text, const QKeySequence& keys,
                             auto slot) {
        a = new QAction(text, this);
        a->setObjectName(name);
        if (!keys.isEmpty())
            a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
    };
    // A name, author or version typed but not yet left counts before the
    // save question, as it does for Save and closing.
    make(actNew, u"actNew"_s, u"&New"_s, QKeySequence(u"Ctrl+N"_s), [this] {
        StoreProperties();
        // A false result leaves the list and the inspector untouched; only a skin that was really
        // replaced makes the view start over at the first element.
        if (FEditor->New())
            AfterSkinReplaced();
    });
    make(actOpen, u"actOpen"_s, u"&Open..."_s, QKeySequence(u"Ctrl+O"_s), [this] {
        StoreProperties();
        if (FEditor->Open())
            AfterSkinReplaced();
    });
    make(actSave, u"actSave"_s, u"&Save"_s, QKeySequence(u"Ctrl+S"_s), [this] {
        StoreProperties();
        FEditor->SaveSkin(false);
        UpdateCaption();
    });
    make(actSaveAs, u"actSaveAs"_s, u"Save &As..."_s, QKeySequence(), [this] {
        StoreProperties();
        FEditor->SaveSkin(true);
        UpdateCaption();
    });
    // Goes through close(), so closeEvent asks about unsaved changes here just as it does for the
    // window's close button.
    make(actExit, u"actExit"_s, u"E&xit"_s, QKeySequence(), [this] { close(); });
    // The shortcuts with Shift leave plain Ctrl+C and Ctrl+V to the text boxes. After the first
    // Copy the four paste actions are enabled and stay so.
    make(actCopy, u"actCopy"_s, u"&Copy"_s, QKeySequence(u"Ctrl+Shift+C"_s), [this] {
        FEditor->Copy();
        for (QAction* a : {actPaste, actPasteBody, actPasteBorders, actPasteText})
            a->setEnabled(true);
    });
    // Makes the slot for one kind of paste. The kind is captured by value, since the slot runs
    // long after this call has ended.
    const auto paste = [this](TPasteKind kind) {
        return [this, kind] {
            FEditor->Paste(kind);
            // The controls must follow the paste at once. StoreInspector writes the values of all
            // controls together, so old ones left standing would undo the paste at the next change
            // of any colour.
            LoadInspector();
        };
    };
    make(actPaste, u"actPaste"_s, u"&Paste"_s, QKeySequence(u"Ctrl+Shift+V"_s), paste(TPasteKind::All));
    make(actPasteBody, u"actPasteBody"_s, u"Paste &Body"_s, QKeySequence(), paste(TPasteKind::Body));
    make(actPasteBorders, u"actPasteBorders"_s, u"Paste B&orders"_s, QKeySequence(), paste(TPasteKind::Borders));
    make(actPasteText, u"actPasteText"_s, u"Paste &Text"_s, QKeySequence(), paste(TPasteKind::Text));
    // Nothing to paste before the first Copy.
    for (QAction* a : {actPaste, actPasteBody, actPasteBorders, actPasteText})
        a->setEnabled(false);
    make(actHelp, u"actHelp"_s, u"&Help"_s, QKeySequence(),
         [] { OpenUrl(HelpUrl(HelpHost)); });
    make(actCheckForUpdates, u"actCheckForUpdates"_s, u"Check for &Updates..."_s, QKeySequence(),
         [] { OpenUrl(HelpUrl(HelpHost, u"downloads"_s)); });
    make(actAbout, u"actAbout"_s, u"&About Hueloomery"_s, QKeySequence(), [this] { ShowAbout(); });

    QStyle* s = style();
    actNew->setIcon(s->standardIcon(QStyle::SP_FileIcon));
    actOpen->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
    actSave->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    actCopy->setIcon(QIcon::fromTheme(u"edit-copy"_s));
    actPaste->setIcon(QIcon::fromTheme(u"edit-paste"_s));
    actHelp->setIcon(s->standardIcon(QStyle::SP_DialogHelpButton));
}

void TForm1::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(u"&File"_s);
    file->setObjectName(u"mnuFile"_s);
    file->addActions({actNew, actOpen, actSave, actSaveAs});
    file->addSeparator();
    file->addAction(actExit);

    QMenu* edit = menuBar()->addMenu(u"&Edit"_s);
    edit->setObjectName(u"mnuEdit"_s);
    edit->addActions({actCopy, actPaste});
    QMenu* special = edit->addMenu(u"Paste &Special"_s);
    special->setObjectName(u"mnuPasteSpecial"_s);
    special->addActions({actPasteBody, actPasteBorders, actPasteText});

    QMenu* help = menuBar()->addMenu(u"&Help"_s);
    help->setObjectName(u"mnuHelp"_s);
    help->addActions({actHelp, actCheckForUpdates});
    help->addSeparator();
    help->addAction(actAbout);

    QToolBar* bar = addToolBar(u"Tools"_s);
    bar->setObjectName(u"ToolBar"_s);
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addActions({actNew, actOpen, actSave});
    bar->addSeparator();
    bar->addActions({actCopy, actPaste});

    // The context menu of the list shares its actions with the Edit menu, so enabling Paste once
    // takes effect in both. ElementContextMenu selects the element before the menu opens, and so
    // the actions apply to the one clicked.
    ElementPopup = new QMenu(this);
    ElementPopup->setObjectName(u"ElementPopup"_s);
    ElementPopup->addActions({actCopy, actPaste});
    QMenu* special2 = ElementPopup->addMenu(u"Paste &Special"_s);
    special2->addActions({actPasteBody, actPasteBorders, actPasteText});
}

QWidget* TForm1::CreateElementPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(u"pnlElements"_s);
    panel->setMinimumWidth(150);
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(new TTitleLabel(u"  Elements"_s, panel));

    CategoryButtons1 = new QTreeWidget(panel);
    CategoryButtons1->setObjectName(u"CategoryButtons1"_s);
    CategoryButtons1->setHeaderHidden(true);
    // No indentation and no decoration: samples use the full width, and the delegate paints the
    // arrows of the categories.
    CategoryButtons1->setRootIsDecorated(false);
    CategoryButtons1->setIndentation(0);
    CategoryButtons1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The item of the element being edited is the selected one, also while
    // the keyboard rests on a category.
    CategoryButtons1->setItemDelegate(new TElementDelegate(
        FSkins,
        [this](const QModelIndex& index) {
            return index.data(kRoleComponent).toInt() == FEditor->SelectedComponent() &&
                   index.data(kRoleState).toInt() == FEditor->SelectedState();
        },
        CategoryButtons1));
    // Item views get their mouse events on the viewport, not on the tree itself, so the filter has
    // to be installed there to see clicks on categories.
    CategoryButtons1->viewport()->installEventFilter(this);
    CategoryButtons1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Opening and closing is left to eventFilter, which acts on a single click.
    CategoryButtons1->setExpandsOnDoubleClick(false);
    CategoryButtons1->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette pal = CategoryButtons1->palette();
    pal.setColor(QPalette::Base, Qt::white);
    CategoryButtons1->setPalette(pal);
    connect(CategoryButtons1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { SelectedItemChanged(item); });
    connect(CategoryButtons1, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ElementContextMenu(pos); });
    lay->addWidget(CategoryButtons1, 1);
    return panel;
}

void TForm1::AddInspectorSection(QWidget* labels, QWidget* editors, const QString& caption)
{
    auto* label = new QLabel(caption, labels);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setIndent(4);
    label->setAutoFillBackground(true);
    label->setFixedHeight(RowHeight(this));
    labels->layout()->addWidget(label);
    // An empty band fills the same row in the editors' column. Without it the editors below would
    // stand one row higher than their labels.
    auto* band = new QLabel(editors);
    band->setAutoFillBackground(true);
    band->setFixedHeight(RowHeight(this));
    editors->layout()->addWidget(band);
    FSectionLabels << label << band;
}

void TForm1::AddInspectorRow(QWidget* labels, QWidget* editors, const QString& caption, QWidget* editor,
                             QWidget* focusTarget)
{
    // The target is the widget that really takes the focus. For a colour editor this is its inner
    // button, and the row must hold that one, because focus events arrive for it and LabelOf looks
    // it up.
    QWidget* target = focusTarget ? focusTarget : editor;
    auto* label = new TInspectorLabel(caption, target, labels);
    // Derives the label's name by replacing the two-letter prefix: edName gives lblName, clBody1
    // gives lblBody1. The editor must therefore have its object name before this call.
    label->setObjectName(u"lbl"_s + editor->objectName().mid(2));
    label->setFixedHeight(RowHeight(this));
    labels->layout()->addWidget(label);
    editor->setFixedHeight(RowHeight(this));
    editors->layout()->addWidget(editor);
    // Lets eventFilter see the focus changes and the Return key of this editor.
    target->installEventFilter(this);
    FRows.append({label, target});
}

TQvColorButton* TForm1::NewColorButton()
{
    auto* b = new TQvColorButton(this);
    b->SetColorDefault(clNone);
    b->SetCaptionDefault(u"None"_s);
    b->Button()->setFocusPolicy(Qt::StrongFocus);
    // A chosen colour is stored at once. If a change is reported while the inspector is being
    // loaded, StoreInspector ignores it through FLoadingInspector.
    b->OnChange = [this](TQvColorButton*) { StoreInspector(); };
    return b;
}

QWidget* TForm1::CreateInspector()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(u"pnlInspector"_s);
    panel->setMinimumWidth(150);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(u"sbInspector"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* lay = new QVBoxLayout(content);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Builds one titled section and returns its two columns, the labels on the left and the
    // editors on the right. The splitter is passed as a reference to a pointer, so that the call
    // sets the member itself.
    const auto section = [&](const QString& title, QSplitter*& splitter, const QString& name) {
        lay->addWidget(new TTitleLabel(title, content));
        splitter = new QSplitter(Qt::Horizontal, content);
        splitter->setObjectName(name);
        splitter->setChildrenCollapsible(false);
        splitter->setHandleWidth(3);
        auto* labels = new QWidget(splitter);
        auto* editors = new QWidget(splitter);
        for (QWidget* w : {labels, editors}) {
            auto* l = new QVBoxLayout(w);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(0);
        }
        // The editors stay usable; the labels give way first.
        labels->setMinimumWidth(40);
        editors->setMinimumWidth(100);
        splitter->addWidget(labels);
        splitter->addWidget(editors);
        splitter->setStretchFactor(1, 1);
        lay->addWidget(splitter);
        return std::pair{labels, editors};
    };
    const auto named = [](QWidget* w, const QString& name) {
        w->setObjectName(name);
        return w;
    };

    auto [pl, pe] = section(u"  Skin Properties"_s, splSkinProperties, u"splSkinProperties"_s);
    edName = new QLineEdit(pe);
    edAuthor = new QLineEdit(pe);
    seVerMaj = new QSpinBox(pe);
    seVerMin = new QSpinBox(pe);
    AddInspectorRow(pl, pe, u"Name"_s, named(edName, u"edName"_s));
    AddInspectorRow(pl, pe, u"Author"_s, named(edAuthor, u"edAuthor"_s));
    AddInspectorRow(pl, pe, u"Version Major"_s, named(seVerMaj, u"seVerMaj"_s));
    AddInspectorRow(pl, pe, u"Version Minor"_s, named(seVerMin, u"seVerMin"_s));
    const QString officeNames[] = {u"Office Icons"_s, u"Office Menu"_s, u"Office Statusbar"_s};
    const QString officeObjects[] = {u"cbOfficeIcons"_s, u"cbOfficeMenu"_s, u"cbOfficeStatusbar"_s};
    for (int i = 0; i < 3; ++i) {
        cbOffice[i] = new QComboBox(pe);
        cbOffice[i]->addItems({u"False"_s, u"True"_s});
        AddInspectorRow(pl, pe, officeNames[i], named(cbOffice[i], officeObjects[i]));
    }
    // Both columns end in a stretch, so spare height collects at the bottom and the rows stay
    // opposite each other.
    static_cast<QVBoxLayout*>(pl->layout())->addStretch();
    static_cast<QVBoxLayout*>(pe->layout())->addStretch();

    auto [el, ee] = section(u"  Element Properties"_s, splElementProperties, u"splElementProperties"_s);
    AddInspectorSection(el, ee, u"Body"_s);
    cbBodyType = new TTypeComboBox(TSkinOptions::BodyTypeNames(), ee);
    AddInspectorRow(el, ee, u"Type"_s, named(cbBodyType, u"cbBodyType"_s));
    for (int i = 0; i < 4; ++i) {
        clBody[i] = NewColorButton();
        AddInspectorRow(el, ee, u"Gradient Color %1"_s.arg(i + 1), named(clBody[i], u"clBody%1"_s.arg(i + 1)),
                        clBody[i]->Button());
    }
    AddInspectorSection(el, ee, u"Borders"_s);
    cbBorderType = new TTypeComboBox(TSkinOptions::BorderTypeNames(), ee);
    AddInspectorRow(el, ee, u"Type"_s, named(cbBorderType, u"cbBorderType"_s));
    const QString borderNames[] = {u"Top-Left Color"_s, u"Bottom-Right Color"_s, u"Internal Top-Left Color"_s,
                                   u"Internal Bottom-Right Color"_s};
    for (int i = 0; i < 4; ++i) {
        clBorders[i] = NewColorButton();
        AddInspectorRow(el, ee, borderNames[i], named(clBorders[i], u"clBorders%1"_s.arg(i + 1)),
                        clBorders[i]->Button());
    }
    AddInspectorSection(el, ee, u"Text"_s);
    clText = NewColorButton();
    AddInspectorRow(el, ee, u"Text Color"_s, named(clText, u"clText"_s), clText->Button());
    static_cast<QVBoxLayout*>(el->layout())->addStretch();
    static_cast<QVBoxLayout*>(ee->layout())->addStretch();
    lay->addStretch();

    // Both label columns stay equally wide.
    const auto follow = [](QSplitter* from, QSplitter* to) {
        connect(from, &QSplitter::splitterMoved, to, [to](int pos) {
            const QList<int> sizes = to->sizes();
            const int total = sizes.value(0) + sizes.value(1);
            // Skips the call when the other splitter already stands there or has no width yet.
            // Otherwise its total is kept and divided anew: sizes of 180 and 120 with a new
            // position of 150 become 150 and 150.
            if (total > 0 && sizes.value(0) != pos)
                to->setSizes({pos, std::max(0, total - pos)});
        });
    };
    follow(splSkinProperties, splElementProperties);
    follow(splElementProperties, splSkinProperties);
    return panel;
}

QWidget* TForm1::CreatePreviewPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(u"pnlPreviewPanel"_s);
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(new TTitleLabel(u"  Preview"_s, panel));
    pnlPreview = new QScrollArea(panel);
    pnlPreview->setObjectName(u"pnlPreview"_s);
    pnlPreview->setWidgetResizable(true);
    pnlPreview->setFrameShape(QFrame::NoFrame);
    auto* holder = new TPreviewHolder(pnlPreview);
    holder->setObjectName(u"pnlPreviewHolder"_s);
    FPreviewFrame = new TPreviewFrame(FSkins, holder);
    // The least size is that of the title bar plus 8 pixels each way. Below it the scroll area
    // shows scroll bars instead of shrinking the holder further.
    holder->SetFrame(FPreviewFrame, FPreviewFrame->TitleBar()->size() + QSize(8, 8));
    pnlPreview->setWidget(holder);
    lay->addWidget(pnlPreview, 1);
    return panel;
}

void TForm1::SetupInspector()
{
    // Selecting the first element already runs SelectedItemChanged and through it LoadInspector,
    // so all the controls must exist before this call.
    FillElementList();
    for (QComboBox* box : {cbBodyType, cbBorderType}) {
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        // Widens just the drop-down list, with room for a scroll bar and some margin: a longest
        // name of 140 with a scroll bar of 16 gives 172. The closed box may stay narrower, as it
        // shortens its text.
        box->view()->setMinimumWidth(widest + 2 * box->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    }
    for (QSpinBox* spin : {seVerMaj, seVerMin}) {
        // A spin box holds 0 to 99 unless told otherwise. A skin with version 150 would be shown
        // as 99, and the next store would write the 99 into it; the full range of int prevents
        // that.
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            // valueChanged also fires when LoadInspector sets a value, and that must not count as
            // an edit.
            if (!FLoadingInspector)
                StoreProperties();
        });
    }
    // activated fires only when the user chooses an entry, not on setCurrentIndex, so loading an
    // element does not store it back.
    for (QComboBox* box : {cbOffice[0], cbOffice[1], cbOffice[2], cbBodyType, cbBorderType})
        connect(box, &QComboBox::activated, this, [this] { StoreInspector(); });
    UpdateInspectorColors();
    LoadInspector();
}

void TForm1::FillElementList()
{
    // The entries depend on the fixed element list and not on the skin, so they are created once.
    // Later calls just go back to the first element.
    if (CategoryButtons1->topLevelItemCount() == 0) {
        for (const TElementEntry& e : TSkinEditor::ElementList()) {
            auto* category = new QTreeWidgetItem(CategoryButtons1, {e.Caption});
            category->setData(0, kRoleComponent, int(e.Component));
            // No state belongs to a category, and -1 marks that. Being enabled but not selectable,
            // it can be the current entry but never the selected one.
            category->setData(0, kRoleState, -1);
            category->setFlags(Qt::ItemIsEnabled);
            for (const TSpTBXSkinStatesType s : e.States) {
                auto* item = new QTreeWidgetItem(category, {TSkinOptions::StateName(s)});
                item->setData(0, kRoleComponent, int(e.Component));
                item->setData(0, kRoleState, int(s));
            }
        }
    }
    // Needs at least one entry in the element list, since the first category is used without a
    // test.
    QTreeWidgetItem* first = CategoryButtons1->topLevelItem(0);
    first->setExpanded(true);
    CategoryButtons1->clearSelection();
    // Reports a change only if another entry was current. After a new skin the first element may
    // already be the current one, so AfterSkinReplaced calls LoadInspector itself.
    CategoryButtons1->setCurrentItem(first->child(0));
    CategoryButtons1->viewport()->update();
}

void TForm1::SelectedItemChanged(QTreeWidgetItem* item)
{
    // Nothing current, or a category reached by keyboard: the editor keeps the element it had, and
    // the inspector goes on showing that one.
    if (!item || !item->parent())
        return;
    // The editor must know the new element before LoadInspector asks it for values.
    FEditor->SelectElement(TSpTBXSkinComponentsType(item->data(0, kRoleComponent).toInt()),
                           TSpTBXSkinStatesType(item->data(0, kRoleState).toInt()));
    LoadInspector();
}

void TForm1::ElementContextMenu(const QPoint& pos)
{
    QTreeWidgetItem* item = CategoryButtons1->itemAt(pos);
    if (!item || !item->parent())
        return;  // beside the items
    // Makes the element under the mouse the current one before the menu opens, which also loads it
    // into the inspector.
    CategoryButtons1->setCurrentItem(item);
    ElementPopup->popup(CategoryButtons1->viewport()->mapToGlobal(pos));
}

void TForm1::RepaintSelectedItem()
{
    // The frame may have moved from another item.
    CategoryButtons1->viewport()->update();
}

void TForm1::LoadInspector()
{
    // Setting the controls one after another leaves them mixed for a moment. Loading version 2.5
    // over 1.0 sets the major number first, and without this flag its signal would store 2.0 in
    // between.
    FLoadingInspector = true;
    const TInspectorValues v = FEditor->LoadInspector();
    edName->setText(v.Name);
    edAuthor->setText(v.Author);
    seVerMaj->setValue(v.VerMaj);
    seVerMin->setValue(v.VerMin);
    // The Office boxes hold False and True in this order, so the index serves as the value;
    // StoreInspector reads it back the same way.
    cbOffice[0]->setCurrentIndex(v.OfficeIcons ? 1 : 0);
    cbOffice[1]->setCurrentIndex(v.OfficeMenu ? 1 : 0);
    cbOffice[2]->setCurrentIndex(v.OfficeStatusBar ? 1 : 0);
    // The type's number is its position in the list of names the box was filled with, so the order
    // of those names must match the numbering.
    cbBodyType->setCurrentIndex(v.BodyType);
    cbBorderType->setCurrentIndex(v.BorderType);
    for (int i = 0; i < 4; ++i) {
        clBody[i]->SetColor(v.BodyColors[i]);
        clBorders[i]->SetColor(v.BorderColors[i]);
    }
    clText->SetColor(v.TextColor);
    FLoadingInspector = false;
    RepaintSelectedItem();
}

void TForm1::StoreInspector()
{
    if (FLoadingInspector)
        return;
    // Collects every control, not just the one that changed. The controls must therefore always
    // show the current element, which is why everything that changes the element or its values
    // calls LoadInspector afterwards.
    TInspectorValues v;
    v.Name = edName->text();
    v.Author = edAuthor->text();
    v.VerMaj = seVerMaj->value();
    v.VerMin = seVerMin->value();
    v.OfficeIcons = cbOffice[0]->currentIndex() == 1;
    v.OfficeMenu = cbOffice[1]->currentIndex() == 1;
    v.OfficeStatusBar = cbOffice[2]->currentIndex() == 1;
    v.BodyType = cbBodyType->currentIndex();
    v.BorderType = cbBorderType->currentIndex();
    for (int i = 0; i < 4; ++i) {
        v.BodyColors[i] = clBody[i]->Color();
        v.BorderColors[i] = clBorders[i]->Color();
    }
    v.TextColor = clText->Color();
    FEditor->StoreInspector(v);
}

void TForm1::StoreProperties()
{
    if (FLoadingInspector)
        return;
    // Stores only the four values of the skin as a whole and leaves the element alone. Called
    // often and in advance, before New, Open, Save, on leaving a field and on closing, so that
    // typed text is not lost.
    FEditor->StoreProperties(edName->text(), edAuthor->text(), seVerMaj->value(), seVerMin->value());
    // A pasted line break was stored as a blank: the box shows what the
    // skin holds.
    const QScopedValueRollback loading(FLoadingInspector, true);
    // Compared first, because setText moves the cursor to the end and drops the undo history,
    // which would disturb typing when nothing differs.
    if (edName->text() != FEditor->Skin().SkinName)
        edName->setText(FEditor->Skin().SkinName);
    if (edAuthor->text() != FEditor->Skin().SkinAuthor)
        edAuthor->setText(FEditor->Skin().SkinAuthor);
}

void TForm1::ApplySkinChanges()
{
    // The skin's users are told first, then the shared colours are renewed, and only after that
    // are the labels and the list painted, as both use those shared colours.
    FSkins.BroadcastSkinNotification();
    FPreviewFrame->UpdateGlobalColors();
    UpdateInspectorColors();
    CategoryButtons1->viewport()->update();
    UpdateCaption();
}

void TForm1::AfterSkinReplaced()
{
    // The list goes back to its first element before the inspector is loaded, so the values shown
    // belong to the entry that is marked.
    FillElementList();
    LoadInspector();
    UpdateCaption();
}

void TForm1::UpdateCaption()
{
    setWindowTitle(FEditor->Caption());
}

void TForm1::UpdateInspectorColors()
{
    const auto paint = [](QWidget* w, TColor back) {
        QPalette pal = w->palette();
        pal.setColor(w->backgroundRole(), Q(back));
        pal.setColor(w->foregroundRole(), TextOn(back));
        w->setPalette(pal);
    };
    // The row with the focus is left out, or a change of colour made in it would wipe away its
    // focus mark.
    for (const TInspectorRow& row : FRows)
        if (!row.editor->hasFocus())
            paint(row.label, g_clSknLblNormal);
    for (QLabel* l : std::as_const(FSectionLabels))
        paint(l, g_clSknMenuBarNormal);
    // Combo boxes take their colours from the skin here, whether focused or not; MarkFocus
    // therefore changes only their label.
    for (QComboBox* box : {cbOffice[0], cbOffice[1], cbOffice[2], cbBodyType, cbBorderType}) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Button, Q(g_clSknEdNormal));
        pal.setColor(QPalette::ButtonText, TextOn(g_clSknEdNormal));
        box->setPalette(pal);
    }
}

void TForm1::MarkFocus(QWidget* editor, bool focused)
{
    // Widgets without a row in the inspector have no label, and their focus changes end here.
    QLabel* label = LabelOf(editor);
    if (!label)
        return;
    const TColor back = focused ? kFocusMark : clWindow;
    QPalette pal = label->palette();
    pal.setColor(label->backgroundRole(), Q(back));
    pal.setColor(label->foregroundRole(), Qt::black);
    label->setPalette(pal);
    if (!qobject_cast<QComboBox*>(editor)) {
        QPalette ep = editor->palette();
        ep.setColor(QPalette::Base, Q(back));
        ep.setColor(QPalette::Button, Q(focused ? kFocusMark : clBtnFace));
        editor->setPalette(ep);
    }
    // The plain colours set above are for the moment only. The editor has lost the focus by now,
    // so this call paints its label in the skin's colour again.
    if (!focused)
        UpdateInspectorColors();
}

QLabel* TForm1::LabelOf(const QWidget* editor) const
{
    for (const TInspectorRow& row : FRows)
        if (row.editor == editor)
            return row.label;
    return nullptr;
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    // A click on a category opens or closes it and leaves the selection.
    if (watched == CategoryButtons1->viewport() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        const auto* me = static_cast<QMouseEvent*>(e);
        QTreeWidgetItem* item = CategoryButtons1->itemAt(me->position().toPoint());
        if (item && !item->parent()) {
            // Only the left button's first press toggles. The second press of a double click
            // arrives as its own event type and is swallowed, so a double click toggles once.
            if (me->button() == Qt::LeftButton && e->type() == QEvent::MouseButtonPress)
                item->setExpanded(!item->isExpanded());
            // Swallowed for all buttons, so the tree never sees the press and cannot make the
            // category its current entry.
            return true;
        }
    }
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        const bool in = e->type() == QEvent::FocusIn;
        MarkFocus(w, in);
        // Leaving an edit box (not a combo box) stores name, author and
        // versions.
        if (!in && !qobject_cast<QComboBox*>(w))
            StoreProperties();
    }
    if (e->type() == QEvent::KeyPress && (watched == edName || watched == edAuthor || watched == seVerMaj ||
                                          watched == seVerMin)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Turns the text typed so far into the spin box's value, which StoreProperties then
            // reads.
            if (auto* spin = qobject_cast<QSpinBox*>(watched))
                spin->interpretText();
            StoreProperties();
            // The key is used up here and goes no further to the edit box or the window.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TForm1::closeEvent(QCloseEvent* e)
{
    // Text still being typed has to reach the skin before the question, or closing could lose it
    // without asking.
    StoreProperties();
    // A false answer keeps the window open, and the caption is brought up to date since storing
    // may have changed the skin.
    if (!FEditor->ConfirmSaveChanges()) {
        UpdateCaption();
        e->ignore();
        return;
    }
    e->accept();
}

// ---- the host's answers ----

int TForm1::AskYesNoCancel(const QString& text, const QString& caption)
{
    return MessageBoxW(this, text, caption, MB_YESNOCANCEL | MB_ICONWARNING);
}

void TForm1::Warn(const QString& text, const QString& caption)
{
    MessageBoxW(this, text, caption, MB_OK | MB_ICONWARNING);
}

namespace {
// Serves both opening and saving; an empty string means that the user cancelled. Opening accepts
// existing files only, saving any name, and a name typed without an extension gets the suffix:
// "dark" becomes "dark.skn".
QString RunFileDialog(QWidget* owner, QFileDialog::AcceptMode mode, const QString& current)
{
    QFileDialog dlg(owner);
    dlg.setObjectName(mode == QFileDialog::AcceptSave ? u"SaveDialog"_s : u"OpenDialog"_s);
    dlg.setAcceptMode(mode);
    dlg.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setNameFilter(u"Skin Files (*.skn)"_s);
    dlg.setDefaultSuffix(u"skn"_s);
    if (!current.isEmpty())
        dlg.selectFile(current);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}
}  // namespace

QString TForm1::ChooseSaveFile(const QString& current)
{
    return RunFileDialog(this, QFileDialog::AcceptSave, current);
}

QString TForm1::ChooseOpenFile(const QString& current)
{
    return RunFileDialog(this, QFileDialog::AcceptOpen, current);
}

bool TForm1::RunNewSkinDialog()
{
    TNewSkinForm dlg(FSkins, this);
    return dlg.exec() == QDialog::Accepted;
}

bool TForm1::WriteScreenshot(const QString& pngFile, QString* error)
{
    return FPreviewFrame->SaveScreenshot(pngFile, error);
}

// ---- help and About ----

QString TForm1::HelpUrl(const QString& host, const QString& anchor)
{
    QString base = host.trimmed();
    // All trailing slashes are removed before the path is added, since the path brings its own. A
    // scheme already given is kept and https is put before a bare host. An empty host leads to an
    // address without a host, which OpenUrl refuses.
    while (base.endsWith(u'/'))
        base.chop(1);
    if (!base.contains(u"://"_s))
        base.prepend(u"https://"_s);
    QString url = base + u"/hueloomery/index.htm"_s;
    if (!anchor.isEmpty())
        url += u'#' + anchor;
    return url;
}

bool TForm1::OpenUrl(const QString& url)
{
    if (url.trimmed().isEmpty())
        return false;
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    // Only http and https addresses with a host go on, so a file path or another scheme never
    // reaches the handler. Strict parsing makes malformed text invalid instead of repairing it.
    // Refusals are logged, except for an empty address, which returns false quietly.
    if (!u.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || u.host().isEmpty()) {
        debug(u"OpenUrl refused: "_s + url);
        return false;
    }
    return OpenUrlHandler && OpenUrlHandler(u);
}

void TForm1::ShowAbout()
{
    // The dialog lives on the stack and owns its labels and buttons. exec() blocks until it is
    // closed, and everything goes away when the method returns.
    QDialog dlg(this);
    dlg.setObjectName(u"AboutBox"_s);
    dlg.setWindowTitle(u"About"_s);
    auto* lay = new QVBoxLayout(&dlg);
    auto* name = new QLabel(TSkinEditor::ProgramName, &dlg);
    QFont f = name->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    name->setFont(f);
    lay->addWidget(name);
    auto* version = new QLabel(u"Version "_s + TSkinEditor::FileVersionString(), &dlg);
    version->setObjectName(u"lblVersion"_s);
    lay->addWidget(version);
    auto* notice = new QLabel(u"The skin editor of Quorvel. Skins made here are chosen in Quorvel's Skin menu."_s,
                              &dlg);
    notice->setWordWrap(true);
    lay->addWidget(notice);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    lay->addWidget(buttons);
    dlg.setMinimumWidth(320);
    dlg.exec();
}
