/*
 * Shows the current skin on a picture of a small application window made of live Qt widgets. The
 * constructor builds the samples, and ApplySkin gives them one shared TPreviewSkinStyle made from
 * the manager's current skin, again whenever SkinChanged arrives. That style paints the parts it
 * covers from the skin's entries and leaves the rest to TSkinStyle, while the small panel, title
 * and header widgets read the current skin at each paint. Since the style is shared and owned by
 * the frame, it must outlive the samples. SaveScreenshot brings the samples into a fixed state and
 * writes them as a PNG file.
 */
#include "frmPreviewFrame.h"

#include "qvDebug.h"
#include "qvDockManager.h"
#include "qvEditorSkins.h"
#include "qvQtColors.h"
#include "qvSkin.h"
#include "qvSkinStyle.h"
#include "qvVirtualStringTreeEx.h"
#include "qvSystem.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSlider>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The skin state a style option stands for.
TSpTBXSkinStatesType PvStateOf(const QStyleOption* o)
{
    // The tests run from strongest to weakest: disabled beats all else, pressed beats checked, and
    // hover only refines what is left. A ticked box held down with the mouse is sknsPushed; the
    // same box merely hovered is sknsCheckedAndHotTrack.
    const QStyle::State s = o->state;
    if (!(s & QStyle::State_Enabled))
        return sknsDisabled;
    const bool hot = s & QStyle::State_MouseOver;
    if (s & QStyle::State_Sunken)
        return sknsPushed;
    // A half-ticked box carries State_NoChange and shares the checked colours; Glyph tells the two
    // marks apart later.
    if (s & (QStyle::State_On | QStyle::State_NoChange))
        return hot ? sknsCheckedAndHotTrack : sknsChecked;
    return hot ? sknsHotTrack : sknsNormal;
}

// A state the component has: the nearest one it allows.
TSpTBXSkinStatesType PvAllowed(TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s)
{
    if (TSkinOptions::StateAllowed(c, s))
        return s;
    // Both stronger states step down to hot track first, so the sample still reacts to the mouse
    // when the component has no such state. Anything else, such as a disabled state the component
    // lacks, ends at sknsNormal, which is returned without asking.
    if (s == sknsCheckedAndHotTrack && TSkinOptions::StateAllowed(c, sknsHotTrack))
        return sknsHotTrack;
    if (s == sknsPushed && TSkinOptions::StateAllowed(c, sknsHotTrack))
        return sknsHotTrack;
    return sknsNormal;
}

QColor PvColor(TColor c, const QColor& fallback)
{
    // clNone means that the skin sets no colour, so it is caught before the conversion and the
    // caller's own colour is used.
    return c == clNone ? fallback : ToQColor(c);
}

}  // namespace

// The style of the samples: the skin style, plus the parts the program's
// own windows do not need painted from a skin (check and radio glyphs,
// edit frames, combo box, track bar, grips, the menu gutter, the dockable
// panel's caption).
class TPreviewSkinStyle : public TSkinStyle {
public:
    explicit TPreviewSkinStyle(const TSkinOptions& skin) : TSkinStyle(skin) {}

    // A case that has painted its part returns; a break leads to TSkinStyle at the end. The break
    // is also the way out when the skin has no entry for the part, so an incomplete skin still
    // shows a usable control. A new case has to keep to this, or its part is painted twice or not
    // at all.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override
    {
        switch (element) {
        case PE_IndicatorCheckBox:
        case PE_IndicatorItemViewItemCheck:
            if (Glyph(painter, option, skncCheckBox))
                return;
            break;
        case PE_IndicatorRadioButton:
            if (Glyph(painter, option, skncRadioButton))
                return;
            break;
        case PE_PanelLineEdit:
            // This element is the inside and the frame together. An edit with a lineWidth of 0
            // gets its Base fill but no frame. If the cast fails, the base style paints it.
            if (const auto* f = qstyleoption_cast<const QStyleOptionFrame*>(option);
                f && EditFrame(painter, option->rect, option, option->palette.brush(QPalette::Base), f->lineWidth > 0))
                return;
            break;
        case PE_FrameLineEdit:
            // Only the frame is wanted here. A fill would cover whatever the control has already
            // painted inside it, hence Qt::NoBrush.
            if (EditFrame(painter, option->rect, option, Qt::NoBrush, true))
                return;
            break;
        case PE_IndicatorToolBarHandle: {
            const TSkinOptionEntry& grip = Skin().Options(skncToolbarGrip, sknsNormal).Body;
            if (grip.IsEmpty())
                break;
            const QRect r = option->rect;
            const bool across = option->state & State_Horizontal;  // the bar runs across: a vertical stripe
            painter->save();
            // The dots are 3 pixels apart and keep 3 pixels clear at both ends: a handle 20 pixels
            // long gets them at 3, 6, 9, 12 and 15. The loop runs along the stripe, which is the
            // height when the bar runs across and the width otherwise.
            for (int i = 3; i < (across ? r.height() : r.width()) - 3; i += 3) {
                const QPoint at = across ? QPoint(r.center().x() - 1, r.top() + i) : QPoint(r.left() + i, r.center().y() - 1);
                // The light dot goes first, one pixel down and right, so that the darker one
                // painted over it leaves just an edge of it showing.
                painter->fillRect(QRect(at + QPoint(1, 1), QSize(2, 2)), PvColor(grip.Colors[1], Qt::white));
                painter->fillRect(QRect(at, QSize(2, 2)), PvColor(grip.Colors[0], Qt::gray));
            }
            painter->restore();
            return;
        }
        case PE_FrameMenu: {
            // Over the items, so that no item covers the popup's frame.
            const TSkinOptionEntry& frame = Skin().Options(skncPopup, sknsNormal).Borders;
            if (frame.IsEmpty())
                break;
            PaintSkinEntry(painter, option->rect, {}, frame);
            return;
        }
        case PE_PanelToolBar:
            // A panel caption can be asked for as this primitive and as CE_ToolBar in drawControl.
            // Both paint the same title bar element; changing one alone could make the caption
            // look different depending on the way it is drawn.
            if (IsPanelCaption(widget) && PaintSkinElement(painter, option->rect, Skin(), skncDockablePanelTitleBar, sknsNormal))
                return;
            break;
        default:
            break;
        }
        TSkinStyle::drawPrimitive(element, option, painter, widget);
    }

    // Works like drawPrimitive: return when the part is done, break to let TSkinStyle paint it.
    // The menu item is the exception, as it paints its gutter and then breaks on purpose so that
    // the item itself goes on top.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override
    {
        switch (element) {
        case CE_ToolBar:
            if (IsPanelCaption(widget) && PaintSkinElement(painter, option->rect, Skin(), skncDockablePanelTitleBar, sknsNormal))
                return;
            break;
        case CE_MenuItem:
            // The gutter: the stripe under the check marks and images.
            if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                // At least 16 pixels are kept for check marks even when the menu has no icons,
                // plus 6 for spacing: no icons give a gutter of 22, icons of 24 pixels give 30.
                const int w = std::max(mi->maxIconWidth, 16) + 6;
                PaintSkinElement(painter, QRect(mi->rect.left(), mi->rect.top(), w, mi->rect.height()), Skin(),
                                 skncGutter, sknsNormal);
            }
            break;
        case CE_SizeGrip: {
            const TSkinOptionEntry& grip = Skin().Options(skncStatusBarGrip, sknsNormal).Body;
            if (grip.IsEmpty())
                break;
            const QRect r = option->rect;
            painter->save();
            // Builds a triangle in the lower right corner: the inner loop starts at column 2, 1
            // and 0, so the rows hold one, two and three dots, 4 pixels apart.
            for (int row = 0; row < 3; ++row)
                for (int col = 2 - row; col < 3; ++col) {
                    const QPoint at(r.right() - 3 - (2 - col) * 4, r.bottom() - 3 - (2 - row) * 4);
                    painter->fillRect(QRect(at + QPoint(1, 1), QSize(2, 2)), PvColor(grip.Colors[1], Qt::white));
                    painter->fillRect(QRect(at, QSize(2, 2)), PvColor(grip.Colors[0], Qt::gray));
                }
            painter->restore();
            return;
        }
        default:
            break;
        }
        TSkinStyle::drawControl(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override
    {
        // Both controls are taken over only when the skin has the entry that carries their look,
        // the edit frame here and the track bar's body below. Otherwise the whole control stays
        // with TSkinStyle, so that the two looks are not mixed within one control.
        if (control == CC_ComboBox && !Skin().Options(skncEditFrame, sknsNormal).Borders.IsEmpty()) {
            const QRect arrow = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
            // The frame also fills the inside, so it has to come before the button and the arrow.
            EditFrame(painter, option->rect, option, option->palette.brush(QPalette::Base), true);
            // PvStateOf is used only to find out whether the box is disabled. The state is then
            // chosen again without State_On, because a checked state has no place on the drop-down
            // button.
            TSpTBXSkinStatesType state = PvStateOf(option);
            if (state != sknsDisabled)
                state = (option->state & State_Sunken) ? sknsPushed
                        : (option->state & State_MouseOver) ? sknsHotTrack
                                                            : sknsNormal;
            // Two pixels are left free at the top, right and bottom so that the button does not
            // cover the edit frame. The left side has no frame line to spare.
            const QRect button = arrow.adjusted(0, 2, -2, -2);
            PaintSkinElement(painter, button, Skin(), skncEditButton, state);
            // Copies just the QStyleOption part of the option, which is enough for an arrow, so
            // that its rectangle and colours can be changed without touching the caller's option.
            QStyleOption arrowOpt(*option);
            arrowOpt.rect = button.adjusted(3, 3, -3, -3);
            arrowOpt.palette.setColor(QPalette::ButtonText,
                                      PvColor(Skin().GetTextColor(skncEditButton, state),
                                              option->palette.color(QPalette::ButtonText)));
            // Both roles get the same colour, so the arrow comes out alike whichever of them the
            // painting code reads.
            arrowOpt.palette.setColor(QPalette::WindowText, arrowOpt.palette.color(QPalette::ButtonText));
            proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrowOpt, painter, widget);
            return;
        }
        if (control == CC_Slider && !Skin().Options(skncTrackBar, sknsNormal).Body.IsEmpty()) {
            if (const auto* s = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                const QRect groove = subControlRect(CC_Slider, s, SC_SliderGroove, widget);
                const QRect handle = subControlRect(CC_Slider, s, SC_SliderHandle, widget);
                const bool horizontal = s->orientation == Qt::Horizontal;
                // The channel is 5 pixels thick and centred on the groove, whatever height or
                // width the groove has: with the centre at y 10 it covers the rows 8 to 12.
                const QRect channel = horizontal
                                          ? QRect(groove.left(), groove.center().y() - 2, groove.width(), 5)
                                          : QRect(groove.center().x() - 2, groove.top(), 5, groove.height());
                PaintSkinElement(painter, channel, Skin(), skncTrackBar, sknsNormal);
                // The part already passed runs from the left end to the middle of the handle, or
                // from the middle of the handle down to the bottom on a vertical bar. It is drawn
                // in the track bar's hot track entry and pulled in by one pixel, so the channel's
                // edge stays visible around it.
                const QRect done = horizontal ? QRect(channel.topLeft(), QPoint(handle.center().x(), channel.bottom()))
                                              : QRect(QPoint(channel.left(), handle.center().y()), channel.bottomRight());
                PaintSkinElement(painter, done.adjusted(1, 1, -1, -1), Skin(), skncTrackBar, sknsHotTrack);
                // The mouse may also be held down on the groove; the handle looks pressed only
                // when it is itself the active part.
                const bool pushed = (s->state & State_Sunken) && (s->activeSubControls & SC_SliderHandle);
                // A skin without a track bar button entry gets an ordinary button as its handle,
                // so the position can still be seen.
                if (!PaintSkinElement(painter, handle, Skin(), skncTrackBarButton, pushed ? sknsPushed : sknsNormal))
                    PaintSkinElement(painter, handle, Skin(), skncButton, PvStateOf(option));
                return;
            }
        }
        TSkinStyle::drawComplexControl(control, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override
    {
        // Room for the popup's frame: one line, two when it has inner lines.
        if (metric == PM_MenuPanelWidth) {
            // The width has to agree with the frame painted for PE_FrameMenu, or the items would
            // lie under its lines. The colours 2 and 3 are the inner lines; one of them being set
            // is enough for a width of 2. Without a frame the base style's width holds.
            const TSkinOptionEntry& frame = Skin().Options(skncPopup, sknsNormal).Borders;
            if (!frame.IsEmpty())
                return frame.Colors[2] != clNone || frame.Colors[3] != clNone ? 2 : 1;
        }
        return TSkinStyle::pixelMetric(metric, option, widget);
    }

private:
    static bool IsPanelCaption(const QWidget* w)
    {
        // The caption is known by its object name alone, so a caption with another name is painted
        // as an ordinary tool bar. The style may be called without a widget, hence the test for
        // null.
        return w && w->objectName() == QLatin1String("CaptionToolbar");
    }

    // A check box or radio button glyph: the element's body and borders,
    // then the mark in its text colour.
    bool Glyph(QPainter* p, const QStyleOption* option, TSpTBXSkinComponentsType component) const
    {
        // The option may ask for a state that the component does not have, so it goes through
        // PvAllowed before any entry is looked up. The mark's colour is then read for the same
        // state as the body.
        const TSpTBXSkinStatesType state = PvAllowed(component, PvStateOf(option));
        const TSkinOptionCategory& cat = Skin().Options(component, state);
        if (cat.Body.IsEmpty() && cat.Borders.IsEmpty())
            return false;
        // The glyph is a square of at most 13 pixels and shrinks with the smaller side: an area of
        // 20 by 11 gives 11. It is centred in the area it was given.
        const int side = std::min({option->rect.width(), option->rect.height(), 13});
        QRect r(0, 0, side, side);
        r.moveCenter(option->rect.center());
        const QColor mark = PvColor(Skin().GetTextColor(component, state), option->palette.color(QPalette::Text));
        const bool on = option->state & (State_On | State_NoChange);
        p->save();
        p->setRenderHint(QPainter::Antialiasing, component == skncRadioButton);
        if (component == skncRadioButton) {
            // The skin's body is painted as a rectangle, so a round clip cuts it to the button's
            // shape. The clip is switched off before the ring is drawn, as it would cut away the
            // outer half of the line.
            QPainterPath round;
            round.addEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
            p->setClipPath(round);
            PaintSkinEntry(p, r, cat.Body, {});
            p->setClipping(false);
            // A ring has no light and dark sides, so one border colour has to do: the first, or
            // the second if the first is not set, or else the palette's Mid.
            const TColor edge = cat.Borders.Colors[0] != clNone ? cat.Borders.Colors[0] : cat.Borders.Colors[1];
            p->setPen(PvColor(edge, option->palette.color(QPalette::Mid)));
            p->setBrush(Qt::NoBrush);
            // The half pixel puts the one pixel line on the middle of the pixels, which keeps it
            // sharp under antialiasing. A 13 pixel glyph gets a ring 12 across, and the dot below,
            // set in by 3.5, is 6 across.
            p->drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
            if (on) {
                p->setPen(Qt::NoPen);
                p->setBrush(mark);
                p->drawEllipse(QRectF(r).adjusted(3.5, 3.5, -3.5, -3.5));
            }
        } else {
            PaintSkinEntry(p, r, cat.Body, cat.Borders);
            // Has to be tested before the tick, because on is also true for State_NoChange. In a
            // 13 pixel box the bar is 7 wide and 3 high.
            if (option->state & State_NoChange) {
                p->fillRect(r.adjusted(3, 5, -3, -5), mark);
            } else if (on) {
                p->setRenderHint(QPainter::Antialiasing, true);
                p->setPen(QPen(mark, 2));
                // The tick is laid out in the inner square. For a 13 pixel box that is 7 by 7, and
                // the line goes from (0, 3.5) down to (2.8, 6.5) and up to (7, 0.5), so it scales
                // with smaller boxes.
                const QRectF m = QRectF(r).adjusted(3, 3, -3, -3);
                p->drawPolyline(QPolygonF({QPointF(m.left(), m.center().y()),
                                           QPointF(m.left() + m.width() * 0.4, m.bottom() - 0.5),
                                           QPointF(m.right(), m.top() + 0.5)}));
            }
        }
        p->restore();
        return true;
    }

    // An edit box's frame from EditFrame (disabled, hot while the mouse is
    // over it or it has the focus), its inside filled with fill.
    bool EditFrame(QPainter* p, const QRect& r, const QStyleOption* option, const QBrush& fill, bool frame) const
    {
        // Focus and hover share the hot track look, and neither counts on a disabled box, as that
        // test comes first.
        TSpTBXSkinStatesType state = sknsNormal;
        if (!(option->state & State_Enabled))
            state = sknsDisabled;
        else if (option->state & (State_MouseOver | State_HasFocus))
            state = sknsHotTrack;
        const TSkinOptionEntry& borders = Skin().Options(skncEditFrame, state).Borders;
        // Nothing has been painted up to here, not even the fill, so a false result lets the
        // caller pass the whole job to the base style.
        if (borders.IsEmpty())
            return false;
        // The fill covers the full rectangle, edge included, so the frame has to follow it.
        if (fill.style() != Qt::NoBrush)
            p->fillRect(r, fill);
        if (frame)
            PaintSkinEntry(p, r, {}, borders);
        return true;
    }
};

namespace {

// A widget that shows one skin element as its background: the dock behind
// the bars, panels, the dockable panel's client.
class TPvSkinPanel : public QWidget {
public:
    TPvSkinPanel(const TSkinManager& skins, TSpTBXSkinComponentsType component, QWidget* parent)
        : QWidget(parent), FSkins(skins), FComponent(component)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The element is looked up at each paint and not kept, so a repaint is enough after a
        // change of skin. When the skin has nothing to paint for it, the palette's window colour
        // fills the area.
        QPainter p(this);
        if (!PaintSkinElement(&p, rect(), FSkins.CurrentSkin(), FComponent, sknsNormal))
            p.fillRect(rect(), palette().window());
    }

private:
    // Held by reference, here and in the other sample widgets, so the skin manager must outlive
    // them.
    const TSkinManager& FSkins;
    TSpTBXSkinComponentsType FComponent;
};

// The skinned window the samples live in: the window frame and its title
// bar. It is a picture of a window, so it takes no part in the mouse.
class TPvTitleBarWindow : public QWidget {
public:
    // The frame's layout takes its margins from these two values as well. Changing them moves the
    // samples along with the title bar, so nothing slides under it.
    static constexpr int kBorder = 4;
    static constexpr int kTitle = 22;

    TPvTitleBarWindow(const TSkinManager& skins, QWidget* parent) : QWidget(parent), FSkins(skins)
    {
        setObjectName(u"SpTBXTitleBar1"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TSkinOptions& skin = FSkins.CurrentSkin();
        QPainter p(this);
        const QRect all = rect();
        // The plain colour is laid down first, so that a skin whose window body is empty or
        // incomplete does not leave parts of the picture unpainted.
        p.fillRect(all, PvColor(skin.GetFillColor(skncWindow, sknsNormal), palette().color(QPalette::Window)));
        const TSkinOptionCategory& window = skin.Options(skncWindow, sknsNormal);
        PaintSkinEntry(&p, all, window.Body, {});
        const QRect title(kBorder, kBorder, width() - 2 * kBorder, kTitle);
        if (!PaintSkinElement(&p, title, skin, skncWindowTitleBar, sknsNormal))
            p.fillRect(title, palette().color(QPalette::Highlight));
        // The borders wait until the body and the title bar are done, so neither can cover them.
        PaintSkinEntry(&p, all, {}, window.Borders);
        const QColor text = PvColor(skin.GetTextColor(skncWindowTitleBar, sknsNormal),
                                    palette().color(QPalette::WindowText));
        p.setPen(text);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        // The caption stops 24 pixels before the right end to keep clear of the close glyph, which
        // starts 16 pixels before it and is 10 wide.
        p.drawText(title.adjusted(6, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, u"Preview"_s);
        // The close glyph of the title bar.
        const QRect close(title.right() - 16, title.center().y() - 5, 10, 10);
        p.setPen(QPen(text, 1.6));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawLine(close.topLeft(), close.bottomRight());
        p.drawLine(close.topRight(), close.bottomLeft());
    }

private:
    const TSkinManager& FSkins;
};

// A button drawn as a list header in the skin's header colours; its
// caption takes the Header text colour of the button's state.
class TPvHeaderButton : public QPushButton {
public:
    TPvHeaderButton(const TSkinManager& skins, const QString& caption, QWidget* parent)
        : QPushButton(caption, parent), FSkins(skins)
    {
        // Hover repaints the button when the mouse enters or leaves; State() is read only while
        // painting, so without a repaint the hot track look would lag behind.
        setAttribute(Qt::WA_Hover, true);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(20);
    }

    // Pressed goes before hover, since the mouse is normally over a button that is held down.
    // There is no checked state, as a header section has none here.
    TSpTBXSkinStatesType State() const
    {
        if (!isEnabled())
            return sknsDisabled;
        if (isDown())
            return sknsPushed;
        return underMouse() ? sknsHotTrack : sknsNormal;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = rect();
        // The style gets no text because the caption is drawn below in the skin's Header colour;
        // otherwise it could appear twice.
        opt.text = QString();
        // initFrom may have set these flags by its own rules. They are cleared and set again from
        // State(), so that the section and its caption cannot show different states.
        opt.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken);
        const TSpTBXSkinStatesType state = State();
        if (state == sknsPushed)
            opt.state |= QStyle::State_Sunken;
        else if (state == sknsHotTrack)
            opt.state |= QStyle::State_MouseOver;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
        p.setPen(PvColor(FSkins.CurrentSkin().GetTextColor(skncHeader, state), palette().color(QPalette::ButtonText)));
        p.drawText(HeaderCaptionRect(rect(), false, state == sknsPushed), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    const TSkinManager& FSkins;
};

// The sample tree's rows are 19 pixels high.
class TPvRowHeight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the height is fixed; the width still follows the text.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 19};
    }
};

// The dockable panel of the sample: it stays where it is and refuses to
// close.
class TPvDockablePanel : public TSpTBXDockablePanel {
public:
    using TSpTBXDockablePanel::TSpTBXDockablePanel;
    // Does nothing, so the panel stays in the preview and the frame need not handle a missing one.
    void Close() override {}
};

// A check box or radio button whose clicks leave it as it was: the samples
// show their states, they do not change them.
void PvKeepState(QAbstractButton* b)
{
    // The state is remembered at the time of the call, so this has to run after the sample has
    // been given its final check mark.
    const bool checked = b->isChecked();
    // Setting the mark back sends toggled once more, this time with the remembered value, so the
    // test ends the chain after one round. The button itself is the context object, so the
    // connection goes when it does.
    QObject::connect(b, &QAbstractButton::toggled, b, [b, checked](bool on) {
        if (on != checked)
            b->setChecked(checked);
    });
}

}  // namespace

// ---- TPreviewFrame ----

TPreviewFrame::TPreviewFrame(TSkinManager& skins, QWidget* parent) : QWidget(parent), FSkins(skins)
{
    debug(u"TPreviewFrame.Create"_s, true);
    setObjectName(u"PreviewFrame"_s);
    setFixedSize(404, 459);

    FTitleBar = new TPvTitleBarWindow(FSkins, this);
    FTitleBar->setFixedSize(354, 404);
    // Centres the window in the frame: (404 - 354) / 2 leaves 25 pixels on the left, and (459 -
    // 404) / 2 leaves 27 at the top.
    FTitleBar->move((width() - FTitleBar->width()) / 2, (height() - FTitleBar->height()) / 2);
    // The samples inside the window inherit this font from it. The popup menu is a child of the
    // frame and not of the window, so it is given the same font separately further down.
    QFont small = FTitleBar->font();
    small.setPixelSize(11);
    FTitleBar->setFont(small);

    auto* lay = new QVBoxLayout(FTitleBar);
    // Keeps the samples off the border and the title bar that the window paints itself: 4 pixels
    // at the sides and the bottom, 4 + 22 = 26 at the top.
    lay->setContentsMargins(TPvTitleBarWindow::kBorder, TPvTitleBarWindow::kBorder + TPvTitleBarWindow::kTitle,
                            TPvTitleBarWindow::kBorder, TPvTitleBarWindow::kBorder);
    lay->setSpacing(0);

    // The dock with its two bars, one row each.
    FDock = new TPvSkinPanel(FSkins, skncDock, FTitleBar);
    FDock->setObjectName(u"Dock"_s);
    FDockRows = new QVBoxLayout(FDock);
    FDockRows->setContentsMargins(0, 0, 0, 0);
    FDockRows->setSpacing(0);
    FMenuBar = new QMenuBar(FDock);
    FMenuBar->setObjectName(u"MenuBar"_s);
    // On platforms with a global menu bar the native one would leave the preview, and the skin
    // could not be seen on it.
    FMenuBar->setNativeMenuBar(false);
    FillMenu(FMenuBar->addMenu(u"MenuBar Item"_s));
    FToolbar = new QToolBar(u"Toolbar"_s, FDock);
    FToolbar->setObjectName(u"Toolbar1"_s);
    FToolbar->setIconSize(QSize(16, 16));
    FToolbar->setMovable(false);
    FToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FToolbar->addAction(style()->standardIcon(QStyle::SP_FileIcon), u"Toolbar Item"_s);
    FToolbar->addSeparator();
    FToolbar->addAction(u"Disabled Item"_s)->setEnabled(false);
    FDockRows->addWidget(FMenuBar);
    FDockRows->addWidget(FToolbar);
    lay->addWidget(FDock);

    FTabs = new QTabWidget(FTitleBar);
    FTabs->setObjectName(u"TabControl"_s);
    FTabs->setDocumentMode(false);
    // These three calls also set FList, FTrackBar and FTree, which the refill of the tree and the
    // screenshot rely on. The Controls page has to stay first, because SaveScreenshot selects page
    // 0.
    FTabs->addTab(BuildControlsTab(), u"Controls"_s);
    FTabs->addTab(BuildPanelsTab(), u"Panels"_s);
    FTabs->addTab(BuildTreeTab(), u"Virtual Tree"_s);
    lay->addWidget(FTabs, 1);

    auto* status = new QStatusBar(FTitleBar);
    status->setObjectName(u"StatusBar"_s);
    status->setSizeGripEnabled(true);
    auto* panel = new QLabel(u"Status Panel"_s, status);
    panel->setObjectName(u"StatusPanel"_s);
    auto* sep = new QFrame(status);
    sep->setFrameShape(QFrame::VLine);
    sep->setFixedWidth(2);
    auto* disabledPanel = new QLabel(u"Disabled Status Panel"_s, status);
    disabledPanel->setObjectName(u"DisabledStatusPanel"_s);
    status->addWidget(panel);
    status->addWidget(sep);
    status->addWidget(disabledPanel);
    // This disables both labels along with the bar. ApplySkin sets their text colours for all
    // palette groups, so each label still shows the colour of its own element.
    status->setEnabled(false);
    lay->addWidget(status);

    FPopup = new QMenu(this);
    FPopup->setObjectName(u"SpTBXPopupMenu1"_s);
    FPopup->setFont(small);
    FillMenu(FPopup);

    // Connected and run only once all samples exist, because ApplySkin collects the widgets it
    // finds at that moment; one added later would not get the style.
    connect(&FSkins, &TSkinManager::SkinChanged, this, &TPreviewFrame::ApplySkin);
    ApplySkin();
    // Fills the tree, which has no rows until now. The ApplySkin inside it returns at once, as the
    // style already matches the skin.
    UpdateGlobalColors();
    debug(u"TPreviewFrame.Create"_s, false, true);
}

TPreviewFrame::~TPreviewFrame()
{
    debug(u"TPreviewFrame.Destroy"_s, true);
    // The samples go before the style they are painted with.
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
    debug(u"TPreviewFrame.Destroy"_s, false, true);
}

// Fills both the menu bar's menu and the popup, so the two show the same items. The menu owns the
// actions and groups.
void TPreviewFrame::FillMenu(QMenu* menu)
{
    menu->addAction(u"Item"_s);
    auto* checked = menu->addAction(u"Checked Item"_s);
    checked->setCheckable(true);
    checked->setChecked(true);
    // An action in an exclusive group gets a radio mark instead of a tick. Being alone in its
    // group, it also cannot be clicked off.
    auto* radios = new QActionGroup(menu);
    auto* radio = menu->addAction(u"Radio Item"_s);
    radio->setCheckable(true);
    radio->setChecked(true);
    radios->addAction(radio);
    menu->addSeparator();
    menu->addAction(u"Disabled Item"_s)->setEnabled(false);
    auto* disabledChecked = menu->addAction(u"Disabled Checked Item"_s);
    disabledChecked->setCheckable(true);
    disabledChecked->setChecked(true);
    disabledChecked->setEnabled(false);
    // A group of its own: in the first one the two radio items would exclude each other and only
    // one could show its mark.
    auto* disabledRadios = new QActionGroup(menu);
    auto* disabledRadio = menu->addAction(u"Disabled Radio Item"_s);
    disabledRadio->setCheckable(true);
    disabledRadio->setChecked(true);
    disabledRadio->setEnabled(false);
    disabledRadios->addAction(disabledRadio);
    // The samples keep their marks.
    for (QAction* a : menu->actions())
        if (a->isCheckable()) {
            // Read after all marks have been set, so it holds the state to go back to. As in
            // PvKeepState, setting it back sends toggled again with the right value, which ends
            // the chain.
            const bool on = a->isChecked();
            connect(a, &QAction::toggled, a, [a, on](bool now) {
                if (now != on)
                    a->setChecked(on);
            });
        }
}

QWidget* TPreviewFrame::BuildControlsTab()
{
    // Made without a parent, like the other pages; the tab widget takes it over in addTab.
    auto* page = new TPvSkinPanel(FSkins, skncTabBackground, nullptr);
    page->setObjectName(u"tabControls"_s);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(5, 3, 5, 5);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(2);

    auto* label = new QLabel(u"Label"_s, page);
    label->setObjectName(u"GlobalSknColorLbl"_s);
    auto* bar = new QToolBar(u"Floating Toolbar1"_s, page);
    bar->setObjectName(u"Toolbar2"_s);
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(false);
    auto* toggle = bar->addAction(style()->standardIcon(QStyle::SP_DialogYesButton), u"Checked"_s);
    toggle->setCheckable(true);
    toggle->setChecked(true);
    bar->addAction(style()->standardIcon(QStyle::SP_DialogHelpButton), u"Normal"_s);
    bar->addSeparator();
    bar->addAction(style()->standardIcon(QStyle::SP_DialogNoButton), u"Disabled"_s)->setEnabled(false);
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addStretch(1);
    top->addWidget(bar);
    grid->addLayout(top, 0, 0, 1, 2);

    // Buttons, check boxes and radio buttons: Normal, Checked, Disabled.
    auto* buttons = new QGroupBox(u"Buttons"_s, page);
    auto* bl = new QGridLayout(buttons);
    bl->setContentsMargins(6, 2, 6, 4);
    bl->setHorizontalSpacing(4);
    bl->setVerticalSpacing(0);
    const QString captions[3] = {u"Normal"_s, u"Checked"_s, u"Disabled"_s};
    // One column for each caption, one row for each kind of button. Column 0 is left as created,
    // column 1 is checked and column 2 is disabled.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(captions[i], buttons);
        b->setFixedHeight(22);
        auto* c = new QCheckBox(captions[i], buttons);
        auto* r = new QRadioButton(captions[i], buttons);
        // Radio buttons with the same parent exclude each other by default, and the checked one of
        // such a group refuses to be unchecked. PvKeepState could not undo a click then.
        r->setAutoExclusive(false);
        b->setObjectName(u"btn"_s + captions[i]);
        c->setObjectName(u"chk"_s + captions[i]);
        r->setObjectName(u"rb"_s + captions[i]);
        // Replaces the name set just above, so this button is not found as btnNormal.
        if (i == 0)
            b->setObjectName(u"GlobalSknColorBut"_s);
        if (i == 1) {
            b->setCheckable(true);
            b->setChecked(true);
            c->setChecked(true);
            r->setChecked(true);
        }
        if (i == 2) {
            b->setEnabled(false);
            c->setEnabled(false);
            r->setEnabled(false);
        }
        // Comes after the marks and the disabling, because PvKeepState remembers the present
        // state. Push buttons are checkable only in column 1 and are skipped otherwise, as a plain
        // click leaves no mark on them.
        for (QAbstractButton* keep : {static_cast<QAbstractButton*>(b), static_cast<QAbstractButton*>(c),
                                      static_cast<QAbstractButton*>(r)})
            if (keep->isCheckable())
                PvKeepState(keep);
        bl->addWidget(b, 0, i);
        bl->addWidget(c, 1, i);
        bl->addWidget(r, 2, i);
    }
    grid->addWidget(buttons, 1, 0, 1, 2);

    // Editors: an edit, a drop-down list, headers over a list box.
    auto* editors = new QGroupBox(u"Editors"_s, page);
    auto* el = new QVBoxLayout(editors);
    el->setContentsMargins(6, 2, 6, 4);
    el->setSpacing(3);
    auto* edit = new QLineEdit(u"Edit"_s, editors);
    edit->setObjectName(u"GlobalSknColorEd"_s);
    edit->setReadOnly(true);
    auto* combo = new QComboBox(editors);
    combo->setObjectName(u"ComboBox"_s);
    combo->addItem(u"ComboBox"_s);
    edit->setFixedHeight(21);
    combo->setFixedHeight(21);
    el->addWidget(edit);
    el->addWidget(combo);
    auto* hot = new QFrame(editors);
    hot->setObjectName(u"HotTrackPanel"_s);
    hot->setAttribute(Qt::WA_Hover, true);
    auto* hl = new QVBoxLayout(hot);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    // No spacing and no margins between the two headers and the list below them, so that together
    // they look like one list with columns.
    auto* headers = new QHBoxLayout;
    headers->setSpacing(0);
    headers->addWidget(new TPvHeaderButton(FSkins, u"Column 1"_s, hot));
    headers->addWidget(new TPvHeaderButton(FSkins, u"Column 2"_s, hot));
    hl->addLayout(headers);
    FList = new QListWidget(hot);
    FList->setObjectName(u"GlobalSknColorList"_s);
    FList->addItems({u"List Item 1"_s, u"List Item 2"_s});
    FList->setAttribute(Qt::WA_Hover, true);
    FList->setMinimumHeight(34);
    hl->addWidget(FList, 1);
    el->addWidget(hot, 1);
    grid->addWidget(editors, 2, 0);

    // Progress bar, track bar, check list box.
    auto* misc = new QGroupBox(u"Misc controls"_s, page);
    auto* ml = new QVBoxLayout(misc);
    ml->setContentsMargins(6, 2, 6, 4);
    ml->setSpacing(3);
    auto* progress = new QProgressBar(misc);
    progress->setObjectName(u"ProgressBar"_s);
    progress->setRange(0, 100);
    progress->setValue(30);
    // %p stands for the percentage and the second percent sign is plain text, so the value 30 of 0
    // to 100 reads 30%.
    progress->setFormat(u"%p%"_s);
    progress->setTextVisible(true);
    progress->setAlignment(Qt::AlignCenter);
    FTrackBar = new QSlider(Qt::Horizontal, misc);
    FTrackBar->setObjectName(u"TrackBar"_s);
    FTrackBar->setRange(0, 10);
    FTrackBar->setValue(3);
    auto* checks = new QListWidget(misc);
    checks->setObjectName(u"CheckListBox"_s);
    for (const QString& text : {u"Item1"_s, u"Item2"_s}) {
        auto* it = new QListWidgetItem(text, checks);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // An item shows a box only once a check state is set, so Unchecked has to be given even
        // though nothing is ticked. PvKeepState does not cover these items; a click does tick
        // them.
        it->setCheckState(Qt::Unchecked);
    }
    checks->setMinimumHeight(34);
    ml->addWidget(progress);
    ml->addWidget(FTrackBar);
    ml->addWidget(checks, 1);
    grid->addWidget(misc, 2, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TPreviewFrame::BuildPanelsTab()
{
    auto* page = new TPvSkinPanel(FSkins, skncTabBackground, nullptr);
    page->setObjectName(u"tabPanels"_s);
    auto* host = new QWidget(page);
    auto* pageLay = new QVBoxLayout(page);
    pageLay->setContentsMargins(4, 4, 4, 4);
    pageLay->addWidget(host);

    // The dock manager works on a host widget inside the page, which leaves the page itself free
    // to paint the tab background around the docks.
    auto* docks = new TqvDockManager(host);
    docks->setObjectName(u"PreviewDocks"_s);

    // The panels in the middle area, without a caption: the page itself.
    auto* contentPanel = new TPvDockablePanel(host);
    contentPanel->setObjectName(u"PanelsContent"_s);
    contentPanel->SetShowCaptionWhenDocked(false);
    auto* content = new TPvSkinPanel(FSkins, skncTabBackground, contentPanel);
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(2, 2, 2, 2);
    cl->setSpacing(4);
    auto* group = new QGroupBox(u"GroupBox"_s, content);
    auto* gl = new QVBoxLayout(group);
    gl->setContentsMargins(6, 4, 6, 6);
    gl->addWidget(new QLabel(u"Label"_s, group));
    cl->addWidget(group);
    auto* split = new QSplitter(Qt::Horizontal, content);
    split->setObjectName(u"Splitter"_s);
    split->setHandleWidth(5);
    auto* plain = new TPvSkinPanel(FSkins, skncPanel, split);
    plain->setObjectName(u"Panel"_s);
    (new QVBoxLayout(plain))->addWidget(new QLabel(u"Panel"_s, plain), 0, Qt::AlignCenter);
    auto* withBack = new TPvSkinPanel(FSkins, skncDockablePanel, split);
    withBack->setObjectName(u"PanelWithBackground"_s);
    (new QVBoxLayout(withBack))->addWidget(new QLabel(u"Panel with background"_s, withBack), 0, Qt::AlignCenter);
    // Fixes the order in the splitter: the plain panel on the left, the one with a background on
    // the right.
    split->addWidget(plain);
    split->addWidget(withBack);
    cl->addWidget(split, 1);
    contentPanel->SetClientWidget(content);

    auto* dockable = new TPvDockablePanel(host);
    dockable->setObjectName(u"DockablePanel"_s);
    dockable->SetCaption(u"Dockable Panel"_s);
    auto* client = new TPvSkinPanel(FSkins, skncDockablePanel, dockable);
    (new QVBoxLayout(client))->addWidget(new QLabel(u"Dockable Panel"_s, client), 0, Qt::AlignCenter);
    dockable->SetClientWidget(client);

    // Both panels are made known to the manager before either is docked. The content goes to the
    // main area, and the dockable panel to the bottom one, whose size is set beforehand.
    docks->AddPanel(contentPanel);
    docks->AddPanel(dockable);
    docks->DockPanel(contentPanel, docks->MultiDock(TDockArea::Main), 0, 0);
    docks->MultiDock(TDockArea::Bottom)->SetMultiDockSize(QSize(300, 64));
    dockable->SetDockedClientSize(QSize(300, 44));
    docks->DockPanel(dockable, docks->MultiDock(TDockArea::Bottom), 0, 0);
    // Neither floats nor moves to another dock.
    contentPanel->SetPanelVisible(true);
    dockable->SetPanelVisible(true);
    contentPanel->SetDockLocked(true);
    dockable->SetDockLocked(true);
    docks->UpdateHostVisibility();
    return page;
}

QWidget* TPreviewFrame::BuildTreeTab()
{
    auto* page = new TPvSkinPanel(FSkins, skncTabBackground, nullptr);
    page->setObjectName(u"tabVirtualTree"_s);
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(4, 4, 4, 4);
    FTree = new TVirtualStringTreeEx(page);
    FTree->setObjectName(u"vt"_s);
    FTree->setToolTip(u"ListItem and Header colors are used for Virtual Tree"_s);
    // Starts with headers and no rows; FillVirtualTreeSample adds those. Being a child of the
    // tree, the model goes when the tree does.
    auto* model = new QStandardItemModel(0, 2, FTree);
    model->setHorizontalHeaderLabels({u"Column 1"_s, u"Column 2"_s});
    FTree->setModel(model);
    FTree->setItemDelegate(new TPvRowHeight(FTree));
    // Lets the tree measure one row and use that height for all of them, which is right because
    // TPvRowHeight gives each row 19 pixels.
    FTree->setUniformRowHeights(true);
    FTree->setRootIsDecorated(true);
    FTree->setHeaderHidden(false);
    FTree->header()->setFixedHeight(20);
    // With stretching on, the last column would grow to the edge; so the widths stay at 176 and
    // 124, 300 in all.
    FTree->header()->setStretchLastSection(false);
    FTree->header()->resizeSection(0, 176);
    FTree->header()->resizeSection(1, 124);
    QFont f = FTree->font();
    // The former family comes second, so it is still used where Segoe UI is not installed.
    f.setFamilies({u"Segoe UI"_s, f.family()});
    FTree->setFont(f);
    lay->addWidget(FTree);
    return page;
}

// Moves the samples to a new style in a fixed order: make the style, hand it to each widget, set
// the palettes, and only then let the old style go.
void TPreviewFrame::ApplySkin()
{
    const TSkinOptions& skin = FSkins.CurrentSkin();
    // Nothing is done when the skin equals the one the style was made from. This makes repeated
    // calls cheap, so UpdateGlobalColors and SaveScreenshot can call it without a check of their
    // own.
    if (FStyle && FStyle->Skin() == skin)
        return;
    auto style = std::make_unique<TPreviewSkinStyle>(skin);
    const QPalette palette = style->standardPalette();
    // A style set on a widget does not pass to its children, so it has to be set on each
    // descendant. The popup lies outside the window and is added with its own children.
    QList<QWidget*> samples = FTitleBar->findChildren<QWidget*>();
    samples << FTitleBar << FPopup << FPopup->findChildren<QWidget*>();
    for (QWidget* w : samples)
        w->setStyle(style.get());
    // Unlike the style, a palette is inherited, so setting it on the two top widgets is enough for
    // those without a palette of their own.
    FTitleBar->setPalette(palette);
    FPopup->setPalette(palette);

    // Texts with colours of their own element.
    const auto textRole = [&](QWidget* w, TSpTBXSkinComponentsType c, TSpTBXSkinStatesType s,
                              QPalette::ColorGroup group = QPalette::All) {
        if (!w)
            return;
        // Starts from the new skin's palette each time and not from the widget's, so no text
        // colour of the skin before can remain. If the skin sets no colour for the element, the
        // ordinary window text stays.
        QPalette pal = palette;
        const TColor t = skin.GetTextColor(c, s);
        if (t != clNone) {
            if (group == QPalette::All)
                pal.setColor(QPalette::WindowText, ToQColor(t));
            else
                pal.setColor(group, QPalette::WindowText, ToQColor(t));
        }
        w->setPalette(pal);
    };
    textRole(FTitleBar->findChild<QLabel*>(u"GlobalSknColorLbl"_s), skncLabel, sknsNormal);
    textRole(FTitleBar->findChild<QLabel*>(u"StatusPanel"_s), skncStatusBar, sknsNormal);
    // Disabled text on the bar: the bars' own disabled colour.
    textRole(FTitleBar->findChild<QLabel*>(u"DisabledStatusPanel"_s), skncToolbarItem, sknsDisabled);
    // Covers both panels on the Panels page, even though the one in the middle shows no caption
    // while it is docked.
    for (auto* panel : FTitleBar->findChildren<TSpTBXDockablePanel*>())
        textRole(panel->CaptionDock(), skncDockablePanelTitleBar, sknsNormal);
    // The two names are told apart by their sixth character: Panel ends there, which gives zero
    // and skncPanel, while the longer name has a W there and gives skncDockablePanel. The labels
    // inside inherit the colour. Another name added to this list needs a look at that test.
    for (const char* name : {"Panel", "PanelWithBackground"})
        if (auto* w = FTitleBar->findChild<QWidget*>(QLatin1String(name)))
            textRole(w, name[5] ? skncDockablePanel : skncPanel, sknsNormal);

    FStyle = std::move(style);  // the old style goes only now that no sample uses it
    // The title bar and the panels paint straight from the skin, so they are asked to repaint
    // along with the styled samples.
    FTitleBar->update();
    for (QWidget* w : samples)
        w->update();
}

// Does the wider refresh that ApplySkin leaves out: the editor's global colours, the sample tree's
// rows, and then the update of all TVirtualStringTreeEx trees, not just the one here.
void TPreviewFrame::UpdateGlobalColors()
{
    ApplySkin();
    UpdateEditorGlobalColors(FSkins.CurrentSkin());
    FillVirtualTreeSample();
    TVirtualStringTreeEx::UpdateAllInstances();
}

void TPreviewFrame::FillVirtualTreeSample()
{
    // Without a standard item model there is nothing to fill, and the tree is left as it is.
    auto* model = qobject_cast<QStandardItemModel*>(FTree->model());
    if (!model)
        return;
    // Painting is held back while the rows are replaced, so the tree does not flicker or show a
    // half-filled list. There is no early return between here and the call that turns it on again,
    // and none should be added.
    FTree->setUpdatesEnabled(false);
    model->removeRows(0, model->rowCount());
    // Restores the columns if the model has lost them; a model as built has two and keeps its
    // widths of 176 and 124.
    if (model->columnCount() < 2) {
        model->setColumnCount(2);
        model->setHorizontalHeaderLabels({u"Column 1"_s, u"Column 2"_s});
        FTree->header()->resizeSection(0, 150);
        FTree->header()->resizeSection(1, 150);
    }
    FTree->setHeaderHidden(false);
    for (int i = 1; i <= 20; ++i) {
        QList<QStandardItem*> row{new QStandardItem(u"Node %1"_s.arg(i)),
                                  new QStandardItem(u"Column 2 - Node %1"_s.arg(i))};
        // Only Node 3 and Node 7 get children, three each, so the tree holds 26 rows in all. The
        // children hang on the first column's item, where the tree looks for them.
        if (i == 3 || i == 7)
            for (int j = 1; j <= 3; ++j)
                row[0]->appendRow({new QStandardItem(u"Child %1 of Node %2"_s.arg(j).arg(i)),
                                   new QStandardItem(u"Column 2 - Child %1 of Node %2"_s.arg(j).arg(i))});
        for (QStandardItem* it : row)
            it->setEditable(false);
        // The model takes over the items here and deletes them when the rows are removed at the
        // next refill.
        model->appendRow(row);
    }
    // Rows count from 0, so 2 and 6 are Node 3 and Node 7. The expanded state went with the old
    // rows, so it is set again after each refill, once the new rows exist.
    FTree->expand(model->index(2, 0));
    FTree->expand(model->index(6, 0));
    FTree->setUpdatesEnabled(true);
}

// Returns true when the file has been written. On failure it returns false with the reason in
// error, which may be null and is left alone on success.
bool TPreviewFrame::SaveScreenshot(const QString& fileName, QString* error)
{
    // The samples as the picture shows them.
    FTabs->setCurrentIndex(0);
    FList->setCurrentRow(0);
    FTrackBar->setValue(3);
    // Taking both bars out and putting them back makes the menu bar row 0 and the tool bar row 1,
    // whatever order they had. removeWidget takes a bar out of the layout without deleting it.
    FDockRows->removeWidget(FMenuBar);
    FDockRows->removeWidget(FToolbar);
    FDockRows->insertWidget(0, FMenuBar);
    FDockRows->insertWidget(1, FToolbar);
    // No focus frame in the picture.
    if (QWidget* focus = QApplication::focusWidget(); focus && FTitleBar->isAncestorOf(focus))
        focus->clearFocus();
    ApplySkin();
    // The preview may never have been shown. Polishing and running the layout now give the samples
    // their final look and places before they are drawn.
    FTitleBar->ensurePolished();
    if (FTitleBar->layout())
        FTitleBar->layout()->activate();

    // The window as it paints itself, and the popup menu painted in at the
    // place it would open: no pixels read from the screen, so nothing that
    // lies over the window can get into the picture.
    QPixmap picture = FTitleBar->grab();
    // A menu that has not been opened may still lack its final look and size, so both are settled
    // before it is drawn.
    FPopup->ensurePolished();
    FPopup->resize(FPopup->sizeHint());
    {
        // The block ends the painter before the picture is saved; a pixmap should not be read
        // while a painter is still at work on it.
        QPainter p(&picture);
        FPopup->render(&p, QPoint(FTitleBar->width() - kPopupFromRight, kPopupFromTop), QRegion(),
                       QWidget::DrawChildren);
    }

    // QSaveFile writes to a temporary file and puts it in place of the target only on commit, so a
    // failure on the way leaves an older picture as it was.
    QSaveFile file(fileName);
    QString why;
    // Each step runs only if the ones before it succeeded, so why holds the first failure. A save
    // that fails without an error on the file means that the encoding went wrong, and it gets its
    // own text.
    if (picture.isNull())
        why = u"the preview could not be drawn"_s;
    else if (!file.open(QIODevice::WriteOnly))
        why = file.errorString();
    else if (!picture.save(&file, "PNG"))
        why = file.error() != QFileDevice::NoError ? file.errorString() : u"the picture could not be encoded"_s;
    else if (!GlobalUtils::CommitWhole(file))
        why = file.errorString();
    if (why.isEmpty()) {
        debug(u"Preview picture written: "_s + fileName);
        return true;
    }
    // Discards what was written so far, so no partial picture takes the target's place.
    file.cancelWriting();
    debug(u"Cannot write the preview picture \"%1\": %2"_s.arg(fileName, why));
    if (error)
        *error = why;
    return false;
}
