#include "qvFormPlacement.h"

#include "qvDebug.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kWs = u"pos.ws"_s;
const QString kLeft = u"pos.Left"_s;
const QString kTop = u"pos.Top"_s;
const QString kWidth = u"pos.Width"_s;
const QString kHeight = u"pos.Height"_s;

struct TFakeDesktop {
    QList<TMonitorInfo> monitors;
    bool positionsHonoured = true;
};
std::optional<TFakeDesktop>& FakeDesktop()
{
    static std::optional<TFakeDesktop> fake;
    return fake;
}

bool HaveGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Saved numbers may be anything a file can hold, so the placement works on
// 64-bit edges and only the result is brought back to int.
struct TRect64 {
    qint64 left, top, width, height;
    qint64 Right() const { return left + width; }   // exclusive
    qint64 Bottom() const { return top + height; }  // exclusive
};

bool OnMonitor(const TMonitorInfo& m, qint64 x, qint64 y)
{
    const QRect& b = m.Bounds;
    return x >= b.x() && x < qint64(b.x()) + b.width() && y >= b.y() && y < qint64(b.y()) + b.height();
}

bool OnAnyMonitor(const QList<TMonitorInfo>& monitors, qint64 x, qint64 y)
{
    return std::any_of(monitors.begin(), monitors.end(), [&](const TMonitorInfo& m) { return OnMonitor(m, x, y); });
}

// The monitor whose bounds are closest to the point (0 inside); on a tie the
// earlier one, so the primary wins. -1 without monitors.
qsizetype NearestMonitor(const QList<TMonitorInfo>& monitors, qint64 x, qint64 y)
{
    qsizetype best = -1;
    double bestDist = 0;
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        const QRect& b = monitors[i].Bounds;
        const qint64 right = qint64(b.x()) + b.width() - 1;
        const qint64 bottom = qint64(b.y()) + b.height() - 1;
        const double dx = x < b.x() ? double(b.x() - x) : (x > right ? double(x - right) : 0.0);
        const double dy = y < b.y() ? double(b.y() - y) : (y > bottom ? double(y - bottom) : 0.0);
        const double dist = dx * dx + dy * dy;
        if (best < 0 || dist < bestDist) {
            best = i;
            bestDist = dist;
        }
    }
    return best;
}

// A rectangle whose top-left and bottom-right pixels both lie on monitors
// stays as it is (it may span two). Any other is made no larger than the
// work area of the monitor nearest to its top-left corner and moved inside
// it, so the whole window can be seen and reached.
TRect64 FitOnMonitors(TRect64 r, const QList<TMonitorInfo>& monitors)
{
    if (monitors.isEmpty())
        return r;
    if (OnAnyMonitor(monitors, r.left, r.top) && OnAnyMonitor(monitors, r.Right() - 1, r.Bottom() - 1))
        return r;
    const QRect wa = monitors[NearestMonitor(monitors, r.left, r.top)].WorkArea;
    const qint64 waRight = qint64(wa.x()) + wa.width();
    const qint64 waBottom = qint64(wa.y()) + wa.height();
    r.width = std::min<qint64>(r.width, wa.width());
    r.height = std::min<qint64>(r.height, wa.height());
    if (r.left < wa.x())
        r.left = wa.x();
    if (r.top < wa.y())
        r.top = wa.y();
    if (r.Right() > waRight)
        r.left = waRight - r.width;
    if (r.Bottom() > waBottom)
        r.top = waBottom - r.height;
    return r;
}

int ToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A window the reader can resize: not fixed by its size limits or its flags.
// Frameless windows count, as they size themselves.
bool IsSizeable(const QWidget* form)
{
    if (form->windowFlags() & Qt::MSWindowsFixedSizeDialogHint)
        return false;
    return form->minimumSize() != form->maximumSize();
}

// The place a window returns to when it is neither maximised nor full screen.
QRect NormalGeometry(const QWidget* form)
{
    if (form->isMaximized() || form->isFullScreen()) {
        const QRect g = form->normalGeometry();
        if (g.isValid())
            return g;
    }
    return form->geometry();
}

}  // namespace

QList<TMonitorInfo> Monitors()
{
    if (FakeDesktop())
        return FakeDesktop()->monitors;
    QList<TMonitorInfo> out;
    if (!HaveGuiApp())
        return out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        out.append({primary->geometry(), primary->availableGeometry()});
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary)
            out.append({s->geometry(), s->availableGeometry()});
    return out;
}

bool WindowPositionsHonoured()
{
    if (FakeDesktop())
        return FakeDesktop()->positionsHonoured;
    return !QGuiApplication::platformName().startsWith(u"wayland"_s, Qt::CaseInsensitive);
}

TScopedMonitors::TScopedMonitors(QList<TMonitorInfo> monitors, bool positionsHonoured)
    : FHadMonitors(FakeDesktop().has_value()), FPositionsHonoured(true)
{
    if (FHadMonitors) {
        FMonitors = FakeDesktop()->monitors;
        FPositionsHonoured = FakeDesktop()->positionsHonoured;
    }
    FakeDesktop() = TFakeDesktop{std::move(monitors), positionsHonoured};
}

TScopedMonitors::~TScopedMonitors()
{
    if (FHadMonitors)
        FakeDesktop() = TFakeDesktop{FMonitors, FPositionsHonoured};
    else
        FakeDesktop().reset();
}

namespace GlobalUtils {

bool IsRectPartiallyOnAnyMonitor(const QRect& r)
{
    const QList<TMonitorInfo> monitors = Monitors();
    return std::any_of(monitors.begin(), monitors.end(), [&](const TMonitorInfo& m) { return m.WorkArea.intersects(r); });
}

bool IsRectFullyOnAnyMonitor(const QRect& r)
{
    const QList<TMonitorInfo> monitors = Monitors();
    return std::any_of(monitors.begin(), monitors.end(), [&](const TMonitorInfo& m) { return m.WorkArea.contains(r); });
}

QRect GetMonitorWorkAreaForRect(const QRect& r)
{
    const QList<TMonitorInfo> monitors = Monitors();
    const qint64 cx = (qint64(r.left()) + r.left() + r.width()) / 2;
    const qint64 cy = (qint64(r.top()) + r.top() + r.height()) / 2;
    const qsizetype i = NearestMonitor(monitors, cx, cy);
    return i < 0 ? r : monitors[i].WorkArea;
}

QRect GetMonitorWorkAreaForPoint(const QPoint& pt)
{
    const QList<TMonitorInfo> monitors = Monitors();
    const qsizetype i = NearestMonitor(monitors, pt.x(), pt.y());
    return i < 0 ? QRect(pt, QSize(0, 0)) : monitors[i].WorkArea;
}

}  // namespace GlobalUtils

void SaveFormPosition(QWidget* form, TMemIniFile* ini, const QString& section)
{
    if (!form || !ini || form->isMinimized())
        return;
    const QRect g = NormalGeometry(form);
    ini->WriteInteger(section, kWs, form->isMaximized() ? 2 : 0);
    // Where the window system places windows, the position a window reports
    // is not where it is; the one saved before stays for a later session.
    if (WindowPositionsHonoured()) {
        ini->WriteInteger(section, kLeft, g.x());
        ini->WriteInteger(section, kTop, g.y());
    }
    ini->WriteInteger(section, kWidth, g.width());
    ini->WriteInteger(section, kHeight, g.height());
}

void LoadFormPosition(QWidget* form, TMemIniFile* ini, const QString& section, bool adjustToScreen)
{
    if (!form || !ini)
        return;
    try {
        const bool sizeable = IsSizeable(form);
        const QList<TMonitorInfo> monitors = Monitors();
        int state = ini->ReadInteger(section, kWs, -1);
        const QRect current = NormalGeometry(form);
        TRect64 r{current.x(), current.y(), current.width(), current.height()};
        if (state == -1 && adjustToScreen && !monitors.isEmpty()) {
            const QRect wa = monitors.first().WorkArea;
            r.left = qint64(wa.x()) + 50;
            r.top = qint64(wa.y()) + 50;
            if (sizeable) {
                r.width = qint64(wa.x()) + wa.width() - r.left - 50;
                r.height = qint64(wa.y()) + wa.height() - r.top - 50;
            }
            state = 0;
        } else if (state == -1 && !ini->ValueExists(section, kLeft) && !ini->ValueExists(section, kTop) &&
                   !ini->ValueExists(section, kWidth) && !ini->ValueExists(section, kHeight)) {
            // Never saved and nothing to adjust: the window keeps the place Qt
            // gives it (a dialog centred on its owner), which setting its
            // current geometry again would take away.
            return;
        }
        r.left = ini->ReadInteger(section, kLeft, ToInt(r.left));
        r.top = ini->ReadInteger(section, kTop, ToInt(r.top));
        if (sizeable) {
            // A size of 0 or less is no size: the window keeps the one it has.
            const int w = ini->ReadInteger(section, kWidth, ToInt(r.width));
            const int h = ini->ReadInteger(section, kHeight, ToInt(r.height));
            if (w > 0)
                r.width = w;
            if (h > 0)
                r.height = h;
        }
        r.width = std::max<qint64>(r.width, 1);
        r.height = std::max<qint64>(r.height, 1);
        r = FitOnMonitors(r, monitors);
        const QRect g(ToInt(r.left), ToInt(r.top), ToInt(r.width), ToInt(r.height));

        // The normal place first, so that a maximised window is restored to it.
        form->setWindowState(form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        if (WindowPositionsHonoured())
            form->setGeometry(g);
        else
            form->resize(g.size());
        if (state == 2)
            form->setWindowState(form->windowState() | Qt::WindowMaximized);
    } catch (const std::exception& e) {
        // Placing a window is never worth losing the window over: it stays
        // where the steps before left it, and the reader is told.
        debug(u"LoadFormPosition "_s + section + u": "_s + QString::fromUtf8(e.what()));
        MessageBoxW(nullptr, u"Form resize issue"_s, QString(), MB_OK);
    }
}
