/*
 * Paints skin entries with a QPainter and wraps a platform style so that widgets are drawn from a
 * skin. PaintSkinElement fills an element's body, then its borders, and returns false when the
 * skin has neither. TSkinStyle uses that result in drawPrimitive and drawControl to choose between
 * the skin and the base style, and lets the base style draw most labels with the skin's text
 * colour put into the option's palette. ApplyCurrentSkin builds a new style from the manager's
 * choice and installs it together with its palette.
 */
#include "qvSkinStyle.h"

#include "qvQtColors.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A skin entry's colours with the unset ones filled from their neighbours:
// a gradient given one colour is drawn as that colour.
struct TSknFourColors {
    QColor c[4];
    // Expects at least one colour to be set, so callers test IsEmpty first. With A and C given as
    // colours 1 and 3, the result is A, A, C, C.
    explicit TSknFourColors(const TSkinOptionEntry& e)
    {
        TColor v[4] = {e.Colors[0], e.Colors[1], e.Colors[2], e.Colors[3]};
        if (v[0] == clNone)
            for (const TColor x : e.Colors)
                if (x != clNone) {
                    // The first slot needs a value because the loop below copies forward only:
                    // {none, none, R, none} becomes R in all four places.
                    v[0] = x;
                    break;
                }
        // Ascending order matters, since a slot filled here is the source for the next one.
        for (int i = 1; i < 4; ++i)
            if (v[i] == clNone)
                v[i] = v[i - 1];
        for (int i = 0; i < 4; ++i)
            c[i] = ToQColor(v[i]);
    }
};

void SknFillBody(QPainter* p, const QRect& r, const TSkinOptionEntry& body)
{
    // Besides skipping needless work, this keeps an entry without colours away from
    // TSknFourColors, which would have nothing to fill from.
    if (body.IsEmpty() || r.isEmpty())
        return;
    const TSknFourColors col(body);
    const int type = body.SkinType;
    if (type <= sknbSolid) {
        p->fillRect(r, col.c[0]);
        return;
    }
    // Odd types run top to bottom, even ones left to right.
    const bool horizontal = type % 2 == 0;
    // QRect::right() and bottom() name the last pixel, so 1 is added to reach the edge: a
    // rectangle at 10 with width 100 has right() 109 and its gradient ends at 110.
    const QPointF end = horizontal ? QPointF(r.right() + 1, r.top()) : QPointF(r.left(), r.bottom() + 1);
    QLinearGradient g(QPointF(r.topLeft()), end);
    if (type <= 2) {
        g.setColorAt(0, col.c[0]);
        g.setColorAt(1, col.c[1]);
    } else {
        // Two-tone: colour 1 to 2 over the first part, 3 to 4 over the
        // rest; the first part is a third for the "1/3" kinds, else a half.
        const qreal split = (type == 7 || type == 8) ? 1.0 / 3.0 : 0.5;
        g.setColorAt(0, col.c[0]);
        g.setColorAt(split, col.c[1]);
        // A second stop at the same position would replace colour 2, so colour 3 sits just after
        // it, at 0.5001 for a split of 0.5. The tiny gap shows as a sharp edge between the two
        // tones.
        g.setColorAt(std::min(1.0, split + 0.0001), col.c[2]);
        g.setColorAt(1, col.c[3]);
    }
    p->fillRect(r, g);
}

// Draws four one-pixel lines inside the rectangle. Rounding leaves out the corner pixels: for
// columns 0 to 9 the top line runs from 1 to 8. With square corners the bottom-right colour is
// drawn last and so takes the top-right and bottom-left pixels. An unset colour leaves its two
// lines undrawn.
void SknDrawFrame(QPainter* p, const QRect& r, TColor topLeft, TColor bottomRight, bool rounded)
{
    if (r.width() < 2 || r.height() < 2)
        return;
    const int cut = rounded ? 1 : 0;
    if (topLeft != clNone) {
        p->setPen(ToQColor(topLeft));
        p->drawLine(r.left() + cut, r.top(), r.right() - cut, r.top());
        p->drawLine(r.left(), r.top() + cut, r.left(), r.bottom() - cut);
    }
    if (bottomRight != clNone) {
        p->setPen(ToQColor(bottomRight));
        p->drawLine(r.left() + cut, r.bottom(), r.right() - cut, r.bottom());
        p->drawLine(r.right(), r.top() + cut, r.right(), r.bottom() - cut);
    }
}

// Colour 1 and 2 the outer top-left and bottom-right lines, 3 and 4 the
// inner ones.
void SknDrawBorders(QPainter* p, const QRect& r, const TSkinOptionEntry& borders)
{
    if (borders.IsEmpty())
        return;
    p->save();
    // Keeps the one-pixel lines sharp; the save and restore around it give the caller back its own
    // hint and pen.
    p->setRenderHint(QPainter::Antialiasing, false);
    const auto& c = borders.Colors;
    // Type 1 cuts the corners of the outer frame only, type 2 those of both frames. The inner
    // frame lies one pixel further in on each side.
    SknDrawFrame(p, r, c[0], c[1], borders.SkinType >= sknbRounded);
    SknDrawFrame(p, r.adjusted(1, 1, -1, -1), c[2], c[3], borders.SkinType >= sknbDoubleRounded);
    p->restore();
}

// Maps the option's flags to one skin state, and the order of the tests decides when several are
// set. Disabled wins over everything and pushed wins over checked, so an enabled, checked, hovered
// and sunken button is sknsPushed.
TSpTBXSkinStatesType SknStateOf(const QStyleOption* o, bool hotFromSelected = false)
{
    const QStyle::State s = o->state;
    if (!(s & QStyle::State_Enabled))
        return sknsDisabled;
    const bool hot = (s & QStyle::State_MouseOver) || (hotFromSelected && (s & QStyle::State_Selected));
    if (s & QStyle::State_Sunken)
        return sknsPushed;
    if ((s & QStyle::State_On) && hot)
        return sknsCheckedAndHotTrack;
    if (s & QStyle::State_On)
        return sknsChecked;
    return hot ? sknsHotTrack : sknsNormal;
}

// An unset colour leaves the palette's role as it was. The default group reaches Active and
// Inactive but not Disabled, which has to be asked for by name.
void SknSetRole(QPalette& pal, QPalette::ColorRole role, TColor c, QPalette::ColorGroup group = QPalette::All)
{
    if (c == clNone)
        return;
    if (group == QPalette::All) {
        pal.setColor(QPalette::Active, role, ToQColor(c));
        pal.setColor(QPalette::Inactive, role, ToQColor(c));
    } else {
        pal.setColor(group, role, ToQColor(c));
    }
}

// The option with its text roles set to the skin's text colour.
template <class Opt>
Opt SknWithText(const Opt& o, TColor text)
{
    // The caller's option is const and shared with the widget's painting, so the colour goes into
    // a copy that must live until the base style has drawn with it.
    Opt copy(o);
    if (text != clNone) {
        const QColor c = ToQColor(text);
        // An enabled option is changed in its palette's current group, a disabled one in the
        // Disabled group. Four roles are set because the base style may read a different one for
        // different controls.
        const QPalette::ColorGroup g = (o.state & QStyle::State_Enabled) ? QPalette::Current : QPalette::Disabled;
        for (const auto role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text, QPalette::HighlightedText})
            copy.palette.setColor(g, role, c);
    }
    return copy;
}

}  // namespace

void PaintSkinEntry(QPainter* painter, const QRect& rect, const TSkinOptionEntry& body,
                    const TSkinOptionEntry& borders)
{
    // The body goes first, as the border lines lie within the same rectangle and would be covered
    // by it.
    SknFillBody(painter, rect, body);
    SknDrawBorders(painter, rect, borders);
}

bool PaintSkinElement(QPainter* painter, const QRect& rect, const TSkinOptions& skin,
                      TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state)
{
    const TSkinOptionCategory& cat = skin.Options(component, state);
    // A category with only a text colour counts as unpainted and gives false, so the caller still
    // draws a background. Borders alone are enough for true, and the body is then left undrawn.
    if (cat.Body.IsEmpty() && cat.Borders.IsEmpty())
        return false;
    PaintSkinEntry(painter, rect, cat.Body, cat.Borders);
    return true;
}

// Starts from the base palette and replaces only the roles the skin has a colour for, so a sparse
// skin keeps the platform's colours elsewhere.
QPalette SkinPalette(const TSkinOptions& skin, const QPalette& base)
{
    QPalette pal = base;
    SknSetRole(pal, QPalette::Window, skin.GetFillColor(skncWindow, sknsNormal));
    SknSetRole(pal, QPalette::WindowText, skin.GetTextColor(skncWindow, sknsNormal));
    SknSetRole(pal, QPalette::Button, skin.GetFillColor(skncButton, sknsNormal));
    SknSetRole(pal, QPalette::ButtonText, skin.GetTextColor(skncButton, sknsNormal));
    SknSetRole(pal, QPalette::Highlight, skin.GetFillColor(skncListItem, sknsChecked));
    SknSetRole(pal, QPalette::HighlightedText, skin.GetTextColor(skncListItem, sknsChecked));
    // The button's disabled text colour serves for three text roles. GetTextColor falls back to
    // the normal state, so a skin without a disabled colour gives these roles its normal button
    // text colour.
    const TColor disabled = skin.GetTextColor(skncButton, sknsDisabled);
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        SknSetRole(pal, role, disabled, QPalette::Disabled);
    // Set again for the Disabled group, which the earlier call for the same role did not touch;
    // without it disabled widgets would keep the base style's window colour.
    SknSetRole(pal, QPalette::Window, skin.GetFillColor(skncWindow, sknsNormal), QPalette::Disabled);
    SknSetRole(pal, QPalette::Button, skin.GetFillColor(skncButton, sknsDisabled), QPalette::Disabled);
    return pal;
}

// ---- TSkinStyle ----

namespace {

// QStyleFactory::create gives null for a name it does not know, in which case Fusion is used. The
// result is a new object that the caller must hand to an owner, here QProxyStyle or QApplication.
QStyle* SknCreateBaseStyle(const QString& name)
{
    QStyle* style = QStyleFactory::create(name);
    return style ? style : QStyleFactory::create(u"Fusion"_s);
}

}  // namespace

TSkinStyle::TSkinStyle(const TSkinOptions& skin, const QString& baseStyle)
    : QProxyStyle(SknCreateBaseStyle(baseStyle)), FSkin(skin)
{
}

QPalette TSkinStyle::standardPalette() const
{
    return SkinPalette(FSkin, baseStyle()->standardPalette());
}

void TSkinStyle::polish(QPalette& palette)
{
    // The base style goes first so that its changes cannot overwrite the skin's colours.
    QProxyStyle::polish(palette);
    palette = SkinPalette(FSkin, palette);
}

bool TSkinStyle::Paint(QPainter* painter, const QRect& rect, TSpTBXSkinComponentsType component,
                       TSpTBXSkinStatesType state) const
{
    return PaintSkinElement(painter, rect, FSkin, component, state);
}

// Bars (menu bar, tool bar) without their own body take the dock's.
void TSkinStyle::PaintBar(QPainter* painter, const QRect& rect, TSpTBXSkinComponentsType component) const
{
    // Borders alone also count as the bar's own look, because Paint reports true for them; the
    // dock is then not drawn.
    if (!Paint(painter, rect, component, sknsNormal))
        Paint(painter, rect, skncDock, sknsNormal);
}

void TSkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    // A case that returns has dealt with the element; one that breaks reaches the call at the end,
    // where the base style draws it.
    switch (element) {
    case PE_PanelButtonCommand:
        if (Paint(painter, option->rect, skncButton, SknStateOf(option)))
            return;
        break;
    case PE_FrameDefaultButton:
        // The skin's button borders stand for the default button's frame.
        if (!FSkin.Options(skncButton, sknsNormal).Borders.IsEmpty())
            return;
        break;
    case PE_PanelButtonTool: {
        const TSpTBXSkinStatesType state = SknStateOf(option);
        if (Paint(painter, option->rect, skncToolbarItem, state))
            return;
        // A flat tool button in a state the skin leaves empty is the bar.
        if (const auto* tb = qobject_cast<const QToolButton*>(widget); tb && tb->autoRaise())
            return;
        break;
    }
    case PE_PanelMenu:
        // The menu's frame is drawn here too: not every platform style asks
        // for PE_FrameMenu.
        if (Paint(painter, option->rect, skncPopup, sknsNormal))
            return;
        break;
    case PE_FrameMenu:
        // Draws nothing: the popup's borders were already painted with its body under
        // PE_PanelMenu, and the base style's frame would go over them.
        if (!FSkin.Options(skncPopup, sknsNormal).Borders.IsEmpty())
            return;
        break;
    case PE_PanelMenuBar:
        PaintBar(painter, option->rect, skncMenuBar);
        return;
    case PE_PanelToolBar:
        PaintBar(painter, option->rect, skncToolbar);
        return;
    case PE_PanelStatusBar:
        if (Paint(painter, option->rect, skncStatusBar, sknsNormal))
            return;
        break;
    case PE_FrameTabWidget:
        if (Paint(painter, option->rect, skncTabBackground, sknsNormal))
            return;
        break;
    case PE_FrameGroupBox:
        // Only the panel's borders are used, so the background behind the group box stays as it
        // is.
        if (!FSkin.Options(skncPanel, sknsNormal).Borders.IsEmpty()) {
            SknDrawBorders(painter, option->rect, FSkin.Options(skncPanel, sknsNormal).Borders);
            return;
        }
        break;
    case PE_PanelItemViewItem: {
        const bool selected = option->state & State_Selected;
        const bool hot = option->state & State_MouseOver;
        // Disabled items and items neither selected nor hovered go to the base style. Otherwise
        // selected and hovered gives sknsCheckedAndHotTrack, selected alone sknsChecked, hovered
        // alone sknsHotTrack.
        if ((selected || hot) && (option->state & State_Enabled) &&
            Paint(painter, option->rect, skncListItem,
                  selected ? (hot ? sknsCheckedAndHotTrack : sknsChecked) : sknsHotTrack))
            return;
        break;
    }
    case PE_IndicatorToolBarSeparator: {
        // The separator's body is not filled as an area: its first two colours become two
        // adjoining lines, which is why the entry is read directly instead of through Paint.
        const TSkinOptionEntry& sep = FSkin.Options(skncSeparator, sknsNormal).Body;
        if (sep.IsEmpty())
            break;
        const TSknFourColors col(sep);
        const QRect r = option->rect;
        painter->save();
        if (option->state & State_Horizontal) {  // the bar runs across: a vertical line
            // For a rectangle 6 pixels wide starting at 0 the centre is 2, so the lines stand at 2
            // and 3. With a single colour in the entry both lines look alike.
            const int x = r.center().x();
            painter->setPen(col.c[0]);
            painter->drawLine(x, r.top() + 2, x, r.bottom() - 2);
            painter->setPen(col.c[1]);
            painter->drawLine(x + 1, r.top() + 2, x + 1, r.bottom() - 2);
        } else {
            const int y = r.center().y();
            painter->setPen(col.c[0]);
            painter->drawLine(r.left() + 2, y, r.right() - 2, y);
            painter->setPen(col.c[1]);
            painter->drawLine(r.left() + 2, y + 1, r.right() - 2, y + 1);
        }
        painter->restore();
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TSkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    switch (element) {
    case CE_MenuItem:
        // The cast gives null for an option of another type; the break below then passes it on
        // unchanged. The other casts in this method work the same way.
        if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            const bool hot = (mi->state & State_Selected) && (mi->state & State_Enabled) &&
                             mi->menuItemType != QStyleOptionMenuItem::Separator;
            if (hot && Paint(painter, mi->rect, skncMenuItem, sknsHotTrack)) {
                QStyleOptionMenuItem rest = SknWithText(*mi, FSkin.GetTextColor(skncMenuItem, sknsHotTrack));
                // With the flag left in, the base style would paint its own highlight over the
                // skin's. The hot text colour stays, as it is already in the copied palette.
                rest.state &= ~State_Selected;
                QProxyStyle::drawControl(element, &rest, painter, widget);
                return;
            }
            // Also reached for a hot item whose skin element is empty: the selected flag is kept
            // here, so the base style can draw its own highlight.
            const QStyleOptionMenuItem rest = SknWithText(
                *mi, FSkin.GetTextColor(skncMenuItem, (mi->state & State_Enabled) ? sknsNormal : sknsDisabled));
            QProxyStyle::drawControl(element, &rest, painter, widget);
            return;
        }
        break;
    case CE_MenuBarItem:
        if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            // Painting over the whole bar's rectangle, when it is known, lets a gradient run
            // across the bar instead of starting again in every item.
            PaintBar(painter, mi->menuRect.isValid() ? mi->menuRect : mi->rect, skncMenuBar);
            TSpTBXSkinStatesType state = sknsNormal;
            if (!(mi->state & State_Enabled))
                state = sknsDisabled;
            else if (mi->state & State_Sunken)
                state = sknsPushed;
            else if (mi->state & State_Selected)
                state = sknsHotTrack;
            // The result can be ignored, because the bar is already painted underneath and shows
            // through for an empty item.
            Paint(painter, mi->rect, skncMenuBarItem, state);
            QPalette pal = mi->palette;
            const TColor text = FSkin.GetTextColor(skncMenuBarItem, state);
            if (text != clNone)
                pal.setColor(QPalette::ButtonText, ToQColor(text));
            int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
            // Qt::TextHideMnemonic still removes the "&" from the text but leaves out the
            // underline, following the style's hint for shortcuts.
            if (!styleHint(SH_UnderlineShortcut, mi, widget))
                flags |= Qt::TextHideMnemonic;
            drawItemText(painter, mi->rect, flags, pal, mi->state & State_Enabled, mi->text, QPalette::ButtonText);
            return;
        }
        break;
    case CE_MenuBarEmptyArea:
        PaintBar(painter, option->rect, skncMenuBar);
        return;
    case CE_ToolBar:
        PaintBar(painter, option->rect, skncToolbar);
        return;
    case CE_TabBarTabShape:
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            // Disabled tabs are left to the base style before any skin state is chosen.
            if (!(tab->state & State_Enabled))
                break;
            const bool selected = tab->state & State_Selected;
            const bool hot = tab->state & State_MouseOver;
            const TSpTBXSkinStatesType state =
                selected ? (hot ? sknsCheckedAndHotTrack : sknsChecked) : (hot ? sknsHotTrack : sknsNormal);
            if (Paint(painter, tab->rect, skncTab, state))
                return;
            // An unselected tab the skin leaves empty lies flat on its bar.
            if (!selected && !FSkin.Options(skncTab, sknsChecked).Body.IsEmpty())
                return;
        }
        break;
    case CE_TabBarTabLabel:
        if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
            const bool selected = tab->state & State_Selected;
            // Selected is tested before hover, so the label of a hovered selected tab takes the
            // sknsChecked colour.
            const TSpTBXSkinStatesType state = !(tab->state & State_Enabled) ? sknsDisabled
                                               : selected                     ? sknsChecked
                                               : (tab->state & State_MouseOver) ? sknsHotTrack
                                                                                : sknsNormal;
            const QStyleOptionTab rest = SknWithText(*tab, FSkin.GetTextColor(skncTab, state));
            QProxyStyle::drawControl(element, &rest, painter, widget);
            return;
        }
        break;
    case CE_HeaderSection:
        // The section's background and its label are separate elements; both use SknStateOf, so
        // they agree on the state for the same flags.
        if (Paint(painter, option->rect, skncHeader, SknStateOf(option)))
            return;
        break;
    case CE_HeaderLabel:
        if (const auto* h = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
            const QStyleOptionHeader rest = SknWithText(*h, FSkin.GetTextColor(skncHeader, SknStateOf(option)));
            QProxyStyle::drawControl(element, &rest, painter, widget);
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // The base style keeps the layout of icon and text and only the colour comes from the
            // skin. When the skin has no text colour the copy equals the original option.
            const QStyleOptionButton rest = SknWithText(*b, FSkin.GetTextColor(skncButton, SknStateOf(option)));
            QProxyStyle::drawControl(element, &rest, painter, widget);
            return;
        }
        break;
    case CE_ToolButtonLabel:
        if (const auto* b = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            const QStyleOptionToolButton rest =
                SknWithText(*b, FSkin.GetTextColor(skncToolbarItem, SknStateOf(option)));
            QProxyStyle::drawControl(element, &rest, painter, widget);
            return;
        }
        break;
    case CE_CheckBoxLabel:
    case CE_RadioButtonLabel:
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            const auto comp = element == CE_CheckBoxLabel ? skncCheckBox : skncRadioButton;
            const QStyleOptionButton rest = SknWithText(*b, FSkin.GetTextColor(comp, SknStateOf(option)));
            QProxyStyle::drawControl(element, &rest, painter, widget);
            return;
        }
        break;
    case CE_ProgressBarGroove:
        if (Paint(painter, option->rect, skncProgressBar, sknsNormal))
            return;
        break;
    case CE_ProgressBarContents:
        if (const auto* pb = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
            // Widened to 64 bits because the difference of two int limits can exceed int, for
            // example from -2000000000 to 2000000000.
            const qint64 range = qint64(pb->maximum) - pb->minimum;
            // A range of 0 is how a busy indicator is shown; leaving it to the base style also
            // avoids a division by zero below.
            if (range <= 0 || FSkin.Options(skncProgressBar, sknsHotTrack).Body.IsEmpty())
                break;
            // Progress 30 in 0 to 120 gives 0.25. A value below the minimum, such as -1 for a bar
            // that was reset, is held at 0.
            const qreal part = qBound<qreal>(0, qreal(qint64(pb->progress) - pb->minimum) / range, 1);
            const bool vertical = !(pb->state & State_Horizontal);
            // Stays one pixel inside so that the outer border line of the groove remains visible.
            QRect r = pb->rect.adjusted(1, 1, -1, -1);
            if (vertical) {
                // Grows from the bottom unless inverted: with rows 0 to 99 and part 0.25, h is 25
                // and the filled rows are 75 to 99.
                const int h = int(r.height() * part);
                r = pb->invertedAppearance ? QRect(r.left(), r.top(), r.width(), h)
                                           : QRect(r.left(), r.bottom() - h + 1, r.width(), h);
            } else {
                // Grows from the left unless inverted: with columns 0 to 199 and part 0.25, w is
                // 50, and the inverted bar starts at column 150.
                const int w = int(r.width() * part);
                r = pb->invertedAppearance ? QRect(r.right() - w + 1, r.top(), w, r.height())
                                           : QRect(r.left(), r.top(), w, r.height());
            }
            // At part 0 the rectangle is empty, and the fill and frame helpers then draw nothing.
            Paint(painter, r, skncProgressBar, sknsHotTrack);
            return;
        }
        break;
    case CE_Splitter:
        if (Paint(painter, option->rect, skncSplitter, sknsNormal))
            return;
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// ---- applying ----

void ApplyCurrentSkin(const TSkinManager& manager)
{
    // The style the application started with stands for "no skin"; it is
    // taken before the first change.
    static const QString startStyle = QApplication::style() ? QApplication::style()->name() : u"Fusion"_s;
    QStyle* style = nullptr;
    if (manager.IsSkinActive()) {
        // A new style is built on every call, so changes made in place to CurrentSkin() take
        // effect when this runs again.
        style = new TSkinStyle(manager.CurrentSkin());
    } else {
        style = SknCreateBaseStyle(manager.IsStyleActive() ? manager.CurrentSkinName() : startStyle);
    }
    // QApplication takes ownership of the new style and deletes the one it replaces, so the
    // pointer stays usable for the next line.
    QApplication::setStyle(style);
    // Set in every case, also without a skin, because a palette set for the previous choice would
    // otherwise remain in force.
    QApplication::setPalette(style->standardPalette());
}
