/*
 * Saves and restores where a window's toolbars sit, through named values in an INI. ToolbarsOf
 * lists the toolbars in layout order, PlacesOf turns that order into edge, row and position
 * numbers, and SavePositions writes them. LoadPositions overlays the saved numbers on the present
 * ones, sorts, and adds the toolbars to the window again in that order. Both go through the same
 * section and key helpers, so they must be called with the same prefix and mode to find each
 * other's values.
 */
#include "qvToolbarPositions.h"

#include "qvMemIniFile.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ToolbarPositions {

namespace {

// These names are the stored keys; a changed one no longer finds the values in an INI already
// written.
const QString kVisible = u"Visible"_s;
const QString kDockedTo = u"DockedTo"_s;
const QString kLastDock = u"LastDock"_s;
const QString kDockRow = u"DockRow"_s;
const QString kDockPos = u"DockPos"_s;
const QString kFloatLeft = u"FloatLeft"_s;
const QString kFloatTop = u"FloatTop"_s;
const QString kFloating = u"+"_s;

struct TEdge {
    Qt::ToolBarArea area;
    const char16_t* name;
};
// The first entry doubles as the fallback of EdgeName, so the order matters.
constexpr TEdge kEdges[] = {{Qt::TopToolBarArea, u"dckTop"},
                            {Qt::BottomToolBarArea, u"dckBottom"},
                            {Qt::LeftToolBarArea, u"dckLeft"},
                            {Qt::RightToolBarArea, u"dckRight"}};

// An area outside the table, such as NoToolBarArea, is named "dckTop", so a saved edge is never
// empty.
QString EdgeName(Qt::ToolBarArea area)
{
    for (const TEdge& e : kEdges)
        if (e.area == area)
            return QString::fromUtf16(e.name);
    return QString::fromUtf16(kEdges[0].name);
}

// Unlike EdgeName this has no fallback edge: NoToolBarArea tells LoadPositions to ignore the saved
// place.
Qt::ToolBarArea EdgeArea(const QString& name)
{
    for (const TEdge& e : kEdges)
        if (name == QString::fromUtf16(e.name))
            return e.area;
    return Qt::NoToolBarArea;
}

// A toolbar's place: its edge, row and place in the row.
struct TPlace {
    QToolBar* bar = nullptr;
    Qt::ToolBarArea area = Qt::TopToolBarArea;
    int row = 0;
    int pos = 0;
    int order = 0;  // in the window's order, to keep ties as they were
};

// Rows and positions are counted, not asked of Qt, so this relies on ToolbarsOf listing each edge
// in order. Top toolbars A, B and, after a break, C become (row 0, pos 0), (0, 1) and (1, 0).
QList<TPlace> PlacesOf(QMainWindow* owner)
{
    QList<TPlace> places;
    QHash<int, int> rowOfArea, posOfArea;
    int order = 0;
    for (QToolBar* bar : ToolbarsOf(owner)) {
        const Qt::ToolBarArea area = owner->toolBarArea(bar);
        // A break before the first toolbar of an edge opens no new row, which keeps the first row
        // at 0.
        const bool first = !posOfArea.contains(area);
        if (!first && owner->toolBarBreak(bar)) {
            ++rowOfArea[area];
            posOfArea[area] = 0;
        }
        TPlace p;
        p.bar = bar;
        p.area = area;
        p.row = rowOfArea.value(area);
        p.pos = posOfArea.value(area);
        p.order = order++;
        posOfArea[area] = p.pos + 1;
        places << p;
    }
    return places;
}

// A float position on no screen comes back onto the primary one.
QPoint OnScreen(const QPoint& at, const QSize& size)
{
    // Either top corner on a screen is enough, so a toolbar partly off the side stays where it was
    // put.
    if (QGuiApplication::screenAt(at) || QGuiApplication::screenAt(at + QPoint(size.width() - 1, 0)))
        return at;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return at;
    const QRect area = primary->availableGeometry();
    QPoint p = at;
    // The limit keeps about 50 pixels reachable: on an area 1920 wide starting at 0, right() is
    // 1919 and x = 5000 becomes 1869. The inner max keeps the upper bound from falling below the
    // lower one on a tiny area, which std::clamp requires.
    p.setX(std::clamp(p.x(), area.left(), std::max(area.left(), area.right() - 50)));
    p.setY(std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() - 50)));
    return p;
}

}  // namespace

QString SectionOf(const TIniReadWriteData& data, const QString& toolbar)
{
    switch (data.mode) {
    case TIniWriteMode::SeparateSection: return data.sectionPrefix + toolbar;
    case TIniWriteMode::ExistingSection: return data.sectionPrefix;
    }
    return QString();
}

QString KeyOf(const TIniReadWriteData& data, const QString& toolbar, const QString& value)
{
    switch (data.mode) {
    case TIniWriteMode::SeparateSection: return value;
    case TIniWriteMode::ExistingSection: return toolbar + u'.' + value;
    }
    return QString();
}

int IniReadInt(const QString& toolbar, const QString& value, int def, const TIniReadWriteData& data)
{
    const QString section = SectionOf(data, toolbar);
    if (!data.ini || section.isEmpty())
        return 0;
    return data.ini->ReadInteger(section, KeyOf(data, toolbar, value), def);
}

QString IniReadString(const QString& toolbar, const QString& value, const QString& def, const TIniReadWriteData& data)
{
    const QString section = SectionOf(data, toolbar);
    if (!data.ini || section.isEmpty())
        return def;
    return data.ini->ReadString(section, KeyOf(data, toolbar, value), def);
}

void IniWriteInt(const QString& toolbar, const QString& value, int number, const TIniReadWriteData& data)
{
    const QString section = SectionOf(data, toolbar);
    if (data.ini && !section.isEmpty())
        data.ini->WriteInteger(section, KeyOf(data, toolbar, value), number);
}

void IniWriteString(const QString& toolbar, const QString& value, const QString& text, const TIniReadWriteData& data)
{
    const QString section = SectionOf(data, toolbar);
    if (data.ini && !section.isEmpty())
        data.ini->WriteString(section, KeyOf(data, toolbar, value), text);
}

// The search starts at the parent, so a floating toolbar, a window itself, still finds the main
// window it belongs to.
QWidget* FrameOf(const QWidget* control)
{
    for (QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

bool AllowDock(const QWidget* window, const QWidget* dockHost, const QWidget* defaultDockHost)
{
    if (!window || !dockHost)
        return false;
    // A dock host lays out docks of its own: it is the docks' frame.
    const QWidget* dockFrame = dockHost;
    const QWidget* own = FrameOf(window);
    if (own && own == dockFrame)
        return true;
    return defaultDockHost && defaultDockHost == dockFrame;
}

// The findChildren pass also reaches toolbars of main windows nested inside this one; AllowDock
// drops those, because their nearest frame is the nested window.
QList<QToolBar*> ToolbarsOf(QMainWindow* owner)
{
    QList<QToolBar*> bars;
    if (!owner)
        return bars;
    // The window's layout lists its toolbars edge by edge, row by row, in
    // their order in the row (hidden and floating ones included).
    if (QLayout* layout = owner->layout())
        for (int i = 0; QLayoutItem* item = layout->itemAt(i); ++i)
            if (auto* bar = qobject_cast<QToolBar*>(item->widget()); bar && AllowDock(bar, owner))
                bars << bar;
    // Any the layout did not name (none in practice) follow in creation order.
    for (QToolBar* bar : owner->findChildren<QToolBar*>())
        if (!bars.contains(bar) && AllowDock(bar, owner) && owner->toolBarArea(bar) != Qt::NoToolBarArea)
            bars << bar;
    return bars;
}

void SetFloating(QToolBar* bar, bool floating, const QPoint& at)
{
    if (!bar)
        return;
    // Read before the flags change, since setWindowFlags hides the widget; the last line puts the
    // state back.
    const bool shown = !bar->isHidden();
    if (floating) {
        // A toolbar that already floats is only resized and moved, and no signal is sent.
        if (!bar->isWindow()) {
            bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
            // The flags are changed directly here, so listeners are told by hand.
            Q_EMIT bar->topLevelChanged(true);
        }
        // The size must be settled before the move, because OnScreen uses the width to test the
        // right corner.
        bar->adjustSize();
        bar->move(OnScreen(at, bar->size()));
    } else if (bar->isWindow()) {
        bar->setWindowFlags(Qt::Widget);
        Q_EMIT bar->topLevelChanged(false);
    }
    bar->setVisible(shown);
}

void SavePositions(QMainWindow* owner, TMemIniFile& ini, const QString& prefix, TIniWriteMode mode)
{
    const TIniReadWriteData data{&ini, prefix, mode};
    for (const TPlace& p : PlacesOf(owner)) {
        // The object name is the toolbar's identity in the INI; without one, unnamed toolbars
        // would overwrite each other's values.
        const QString name = p.bar->objectName();
        if (name.isEmpty())
            continue;
        // Whether the reader shows it, not whether the window is on screen
        // (the window is already hidden when it saves at its close).
        IniWriteInt(name, kVisible, p.bar->isHidden() ? 0 : 1, data);
        IniWriteString(name, kDockedTo, p.bar->isFloating() ? kFloating : EdgeName(p.area), data);
        IniWriteString(name, kLastDock, EdgeName(p.area), data);
        IniWriteInt(name, kDockRow, p.row, data);
        IniWriteInt(name, kDockPos, p.pos, data);
        // A docked toolbar writes no coordinates, so those from an earlier float stay in the INI.
        if (p.bar->isFloating()) {
            IniWriteInt(name, kFloatLeft, p.bar->x(), data);
            IniWriteInt(name, kFloatTop, p.bar->y(), data);
        }
    }
}

void LoadPositions(QMainWindow* owner, TMemIniFile& ini, const QString& prefix, TIniWriteMode mode)
{
    const TIniReadWriteData data{&ini, prefix, mode};
    // Starting from the present places lets toolbars without saved values take part in the sort
    // where they are now.
    QList<TPlace> places = PlacesOf(owner);
    struct TSaved {
        bool visible = true;
        bool floating = false;
        QPoint at;
    };
    QHash<QToolBar*, TSaved> saved;
    for (TPlace& p : places) {
        const QString name = p.bar->objectName();
        const QString section = SectionOf(data, name);
        // LastDock marks a saved place: without it the other values of this toolbar are not read.
        if (name.isEmpty() || !ini.ValueExists(section, KeyOf(data, name, kLastDock)))
            continue;
        const Qt::ToolBarArea area = EdgeArea(IniReadString(name, kLastDock, QString(), data));
        // Only the window's own edges: an unknown name keeps the toolbar
        // where it is.
        if (area == Qt::NoToolBarArea || !(p.bar->allowedAreas() & area))
            continue;
        p.area = area;
        // Negative numbers count as 0. Gaps do no harm, as rows are only compared: saved rows 0
        // and 2 become two adjacent rows.
        p.row = std::max(0, IniReadInt(name, kDockRow, 0, data));
        p.pos = std::max(0, IniReadInt(name, kDockPos, 0, data));
        TSaved s;
        s.visible = IniReadInt(name, kVisible, 1, data) != 0;
        s.floating = IniReadString(name, kDockedTo, QString(), data) == kFloating;
        s.at = QPoint(IniReadInt(name, kFloatLeft, 0, data), IniReadInt(name, kFloatTop, 0, data));
        saved.insert(p.bar, s);
    }
    // With nothing usable read, the window's layout is left untouched.
    if (saved.isEmpty())
        return;

    // Each edge is laid out again, row by row, in the order read.
    std::stable_sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
        // Sorting by edge only groups the toolbars; the edges' own sequence has no meaning.
        if (a.area != b.area)
            return a.area < b.area;
        if (a.row != b.row)
            return a.row < b.row;
        if (a.pos != b.pos)
            return a.pos < b.pos;
        // A saved toolbar may claim the place of one that stayed; the two then keep their present
        // order.
        return a.order < b.order;
    });
    // Old breaks go first, or they would split the rows rebuilt below.
    for (const TPlace& p : places)
        if (owner->toolBarBreak(p.bar))
            owner->removeToolBarBreak(p.bar);
    for (int i = 0; i < places.size(); ++i) {
        const TPlace& p = places[i];
        // A floating toolbar must be an ordinary child again before it is added to its edge.
        if (saved.contains(p.bar) && !saved[p.bar].floating)
            SetFloating(p.bar, false);
        // Rows 0, 0, 1 on one edge give a single break, before the third toolbar. It must come
        // before addToolBar, which appends to the edge's last row.
        if (i > 0 && places[i - 1].area == p.area && places[i - 1].row != p.row)
            owner->addToolBarBreak(p.area);
        // Keeps the move from changing whether the toolbar is shown, which matters for those
        // without saved values.
        const bool hidden = p.bar->isHidden();
        owner->addToolBar(p.area, p.bar);
        p.bar->setHidden(hidden);
    }
    // Floating comes last, so a floating toolbar has already been given its place on the edge it
    // returns to. Visibility is set before SetFloating, which preserves the state it finds.
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
        QToolBar* bar = it.key();
        bar->setVisible(it->visible);
        if (it->floating)
            SetFloating(bar, true, it->at);
    }
}

}  // namespace ToolbarPositions
