// The panning window: a small round marker window that holds the mouse
// while a reader auto-scrolls. Every 120 ms the pointer's offset from the
// marker is looked at (PanStep): halved, with small offsets dropped, then
// divided by the drag threshold into lines (PanLines), which go to the
// control's scroll bars as single steps. With these numbers the pointer
// must be 10 pixels or more from the marker before anything scrolls, and
// 20 pixels below it scrolls 2 lines a tick.
//
// The cursors and the marker are drawn here: a dot with an arrow head for
// every direction shown.

#include "qvPanningWindow.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

constexpr int kNeutral = 8;       // inside this, the cursor shows every way
constexpr int kSmallOffset = 5;   // a halved offset below this scrolls nothing
constexpr int kInterval = 120;    // ms between two scroll steps
constexpr int kMarkerSize = 28;
// Pixels of halved offset per line: the classic drag threshold, which the
// program never changes (Qt's own start-drag distance differs by platform).
constexpr int kLineStep = 5;

int NeutralSet(int options)
{
    int dirs = pdNone;
    if (options & poVertical)
        dirs |= pdUp | pdDown;
    if (options & poHorizontal)
        dirs |= pdLeft | pdRight;
    return dirs;
}

// Arrow heads for the directions around a dot, in a square of size s.
QPixmap DirectionsPixmap(int directions, int s, bool dot)
{
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::black);
    const qreal c = s / 2.0, a = s * 0.16, far = s / 2.0 - 1.5, near = far - a * 1.3;
    const auto arrow = [&](qreal dx, qreal dy) {
        // tip at far along (dx, dy), base at near, half-width a
        const QPointF tip(c + dx * far, c + dy * far);
        const QPointF base(c + dx * near, c + dy * near);
        const QPointF side(-dy * a, dx * a);
        QPainterPath path;
        path.moveTo(tip);
        path.lineTo(base + side);
        path.lineTo(base - side);
        path.closeSubpath();
        p.drawPath(path);
    };
    if (directions & pdUp)
        arrow(0, -1);
    if (directions & pdDown)
        arrow(0, 1);
    if (directions & pdLeft)
        arrow(-1, 0);
    if (directions & pdRight)
        arrow(1, 0);
    if (dot)
        p.drawEllipse(QPointF(c, c), s * 0.09, s * 0.09);
    return pm;
}

QCursor PanCursor(int directions)
{
    static QHash<int, QCursor> cursors;
    auto it = cursors.find(directions);
    if (it == cursors.end())
        it = cursors.insert(directions, QCursor(DirectionsPixmap(directions, 32, true), 16, 16));
    return *it;
}

}  // namespace

TPanStep PanStep(QPoint d, int options)
{
    if (!(options & poVertical))
        d.setY(0);
    if (!(options & poHorizontal))
        d.setX(0);
    int dirs = pdNone;
    if (std::abs(d.x()) < kNeutral && std::abs(d.y()) < kNeutral) {
        dirs = NeutralSet(options);
    } else {
        if (options & poHorizontal) {
            if (d.x() < -kNeutral)
                dirs |= pdLeft;
            if (d.x() > kNeutral)
                dirs |= pdRight;
        }
        if (options & poVertical) {
            if (d.y() < -kNeutral)
                dirs |= pdUp;
            if (d.y() > kNeutral)
                dirs |= pdDown;
        }
    }
    // Halved, truncating toward zero as integer division does.
    QPoint off(d.x() / 2, d.y() / 2);
    if (std::abs(off.x()) < kSmallOffset)
        off.setX(0);
    if (std::abs(off.y()) < kSmallOffset)
        off.setY(0);
    return {off, dirs};
}

QPoint PanLines(QPoint offset, int dragThreshold)
{
    Q_ASSERT(dragThreshold > 0);
    return {offset.x() / dragThreshold, offset.y() / dragThreshold};
}

QString PanCursorName(int directions)
{
    const bool up = directions & pdUp, down = directions & pdDown;
    const bool left = directions & pdLeft, right = directions & pdRight;
    if (up && down && left && right)
        return u"PAN_ALL"_s;
    if (right) {
        if (up)
            return u"PAN_UPRIGHT"_s;
        if (down)
            return u"PAN_DOWNRIGHT"_s;
        if (left)
            return u"PAN_LEFTRIGHT"_s;
        return u"PAN_RIGHT"_s;
    }
    if (left) {
        if (up)
            return u"PAN_UPLEFT"_s;
        if (down)
            return u"PAN_DOWNLEFT"_s;
        return u"PAN_LEFT"_s;
    }
    if (up && down)
        return u"PAN_UPDOWN"_s;
    if (up)
        return u"PAN_UP"_s;
    if (down)
        return u"PAN_DOWN"_s;
    return {};
}

TPanningWindow::TPanningWindow(QAbstractScrollArea* control)
    : QWidget(control, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), FPanControl(control)
{
    setObjectName(u"PanningWindow"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    FTimer = new QTimer(this);
    FTimer->setInterval(kInterval);
    connect(FTimer, &QTimer::timeout, this, [this] { UpdateCursor(QCursor::pos(), true); });
    resize(kMarkerSize, kMarkerSize);
}

TPanningWindow::~TPanningWindow()
{
    StopPanning();
}

int TPanningWindow::PanInterval() const
{
    return FTimer->interval();
}

void TPanningWindow::SetPanInterval(int ms)
{
    FTimer->setInterval(ms);
}

int TPanningWindow::GetPanOptions(const QAbstractScrollArea* control)
{
    int options = poNone;
    if (!control)
        return options;
    const QScrollBar* v = control->verticalScrollBar();
    const QScrollBar* h = control->horizontalScrollBar();
    if (v && v->maximum() > v->minimum())
        options |= poVertical;
    if (h && h->maximum() > h->minimum())
        options |= poHorizontal;
    return options;
}

bool TPanningWindow::StartPanning(QPoint globalPos)
{
    if (FPanning || !FPanControl)
        return false;
    FPanOptions = GetPanOptions(FPanControl);
    if (FPanOptions == poNone)
        return false;
    FOrg = globalPos;
    FLastPos = QPoint();
    FDirection = pdNone;
    FTimer->start();
    setGeometry(QRect(FOrg - QPoint(kMarkerSize / 2, kMarkerSize / 2), QSize(kMarkerSize, kMarkerSize)));
    setMask(QRegion(2, 2, kMarkerSize - 3, kMarkerSize - 3, QRegion::Ellipse));
    SetPanCursor(NeutralSet(FPanOptions));
    FPanning = true;
    FPanControl->installEventFilter(this);
    FPanControl->viewport()->installEventFilter(this);
    show();
    grabMouse();
    return true;
}

void TPanningWindow::StopPanning()
{
    if (!FPanning)
        return;
    FPanning = false;
    FTimer->stop();
    releaseMouse();
    if (FOverride) {
        QApplication::restoreOverrideCursor();
        FOverride = false;
    }
    FDirection = pdNone;
    hide();
    if (FPanControl) {
        FPanControl->removeEventFilter(this);
        FPanControl->viewport()->removeEventFilter(this);
    }
    Q_EMIT PanningStopped();
}

void TPanningWindow::UpdateAt(QPoint globalPos)
{
    UpdateCursor(globalPos, true);
}

void TPanningWindow::UpdateCursor(QPoint globalPos, bool scroll)
{
    if (!FPanning)
        return;
    FLastPos = globalPos - FOrg;
    const TPanStep step = PanStep(FLastPos, FPanOptions);
    SetPanCursor(step.directions);
    if (scroll)
        UpdateScroll(step.offset);
}

void TPanningWindow::SetPanCursor(int directions)
{
    if (directions == FDirection)
        return;
    FDirection = directions;
    if (directions == pdNone)
        return;  // the cursor stays as it is
    if (FOverride) {
        QApplication::changeOverrideCursor(PanCursor(directions));
    } else {
        QApplication::setOverrideCursor(PanCursor(directions));
        FOverride = true;
    }
}

void TPanningWindow::UpdateScroll(QPoint offset)
{
    if (!FPanControl)
        return;
    const QPoint lines = PanLines(offset, kLineStep);
    const auto steps = [](QScrollBar* bar, int n) {
        const auto action = n > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub;
        for (int i = 0; i < std::abs(n); ++i)
            bar->triggerAction(action);
    };
    if ((FPanOptions & poHorizontal) && lines.x() != 0)
        steps(FPanControl->horizontalScrollBar(), lines.x());
    if ((FPanOptions & poVertical) && lines.y() != 0)
        steps(FPanControl->verticalScrollBar(), lines.y());
}

void TPanningWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    int marker = pdNone;
    if (FPanOptions & poVertical)
        marker |= pdUp | pdDown;
    if (FPanOptions & poHorizontal)
        marker |= pdLeft | pdRight;
    p.drawPixmap(0, 0, DirectionsPixmap(marker, kMarkerSize, true));
}

void TPanningWindow::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    StopPanning();
}

void TPanningWindow::mouseMoveEvent(QMouseEvent* e)
{
    UpdateCursor(e->globalPosition().toPoint(), false);
}

void TPanningWindow::wheelEvent(QWheelEvent* e)
{
    e->accept();
    StopPanning();
}

bool TPanningWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (FPanning) {
        switch (e->type()) {
        case QEvent::FocusOut:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            StopPanning();
            // The click or wheel that ended panning does nothing else.
            return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::Wheel;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

TPanningWindow* PanningWindowOf(QAbstractScrollArea* control)
{
    if (!control)
        return nullptr;
    if (auto* w = control->findChild<TPanningWindow*>(u"PanningWindow"_s, Qt::FindDirectChildrenOnly))
        return w;
    return new TPanningWindow(control);
}

bool StartPan(QAbstractScrollArea* control, QPoint globalPos)
{
    TPanningWindow* w = PanningWindowOf(control);
    return w && w->StartPanning(globalPos);
}
