/*
 * Places and shows a frameless popup for an owner window, then takes it down once that window or
 * the application moves on. Popup hooks the owner and the application state, fits the left edge to
 * a monitor and shows the window. Triggers for closing meet in ClosePopup, which only sets
 * m_closePending and queues CloseMe; that hides, unhooks, hands the focus back and ends in
 * DoClose. m_closePending ties the two halves together: a new showing clears it, so a queued
 * CloseMe that arrives late finds nothing to do.
 */
#include "qvPopupForm.h"

#include "qvColors.h"
#include "qvQtColors.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cstdlib>
#include <limits>

// With a work area from 0 to 1000 and a width of 200, a left of -50 becomes 0, 700 stays, and 900
// becomes 800, its right edge being 100 away against 900 for the left.
int AdjustLeftWithinWorkArea(const QRect& rect, const QRect& workArea)
{
    const int waLeft = workArea.x();
    const int waRight = workArea.x() + workArea.width();  // exclusive, like the rectangle's right
    const int requested = rect.x();
    const int w = rect.width();
    int x = requested;
    if (x < waLeft && x + w >= waLeft && x + w <= waRight)
        x = waLeft;
    if (x >= waLeft && x + w <= waRight)
        return x;
    // Neither fits: the work-area edge nearer to the requested place wins.
    const int a = std::abs(requested - waLeft);
    const int b = std::abs(requested + w - waRight);
    return a < b ? waLeft : waRight - w;
}

namespace {

// screenAt gives null for a point in no monitor, such as a gap between two of unequal height. The
// squared distance to each screen's rectangle then decides, in 64 bits because the square of a
// large pixel distance overflows an int. On a tie the earlier screen stays. Null comes back only
// when there is no screen at all.
QScreen* ScreenFor(const QPoint& pt)
{
    if (QScreen* s = QGuiApplication::screenAt(pt))
        return s;
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestDist = std::numeric_limits<qint64>::max();
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const qint64 dx = pt.x() < g.left() ? g.left() - pt.x() : (pt.x() > g.right() ? pt.x() - g.right() : 0);
        const qint64 dy = pt.y() < g.top() ? g.top() - pt.y() : (pt.y() > g.bottom() ? pt.y() - g.bottom() : 0);
        const qint64 d = dx * dx + dy * dy;
        if (d < bestDist) {
            bestDist = d;
            best = s;
        }
    }
    return best;
}

}  // namespace

int AdjustRectLeftWithinSingleMonitor(const QRect& rect)
{
    QScreen* screen = ScreenFor(rect.topLeft());
    if (!screen)
        return rect.x();
    return AdjustLeftWithinWorkArea(rect, screen->availableGeometry());
}

bool PopupFormPlacesItself()
{
    // Wayland lets no client place a top-level window of its own; only a
    // popup is placed, relative to the window it belongs to.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

TPopupForm::TPopupForm(QWidget* parent) : TPopupForm(parent, false) {}

TPopupForm::TPopupForm(QWidget* parent, bool takesFocus)
    : QWidget(parent, takesFocus ? (PopupFormPlacesItself() ? Qt::Tool : Qt::Popup) | Qt::FramelessWindowHint
                                 : (PopupFormPlacesItself() ? Qt::ToolTip : Qt::Popup) | Qt::FramelessWindowHint |
                                       Qt::WindowDoesNotAcceptFocus),
      m_takesFocus(takesFocus)
{
    if (!takesFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
    }
    // The one-pixel frame drawn in paintEvent.
    setContentsMargins(1, 1, 1, 1);
    setAutoFillBackground(true);
}

TPopupForm::~TPopupForm()
{
    // Destroying an open popup does not raise OnClose, and Qt drops a CloseMe still queued for it.
    Unhook();
}

void TPopupForm::Popup(QWidget* activeForm, int _left, int _top, int _width, int _height)
{
    // A second showing without a close in between would otherwise leave the filter on the former
    // owner and add another state connection.
    Unhook();
    m_activeForm = activeForm;
    // Read before the popup is shown, because a popup that takes the focus may change it. Without
    // an owner there is no control to return to.
    m_activeControl = activeForm ? activeForm->focusWidget() : nullptr;
    if (activeForm)
        activeForm->installEventFilter(this);
    m_appStateHook = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            ClosePopup();
    });

    // Only the left is fitted; the top and the size are used as given.
    const int left = AdjustRectLeftWithinSingleMonitor(QRect(_left, _top, _width, _height));
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) != TopMost)
        setWindowFlag(Qt::WindowStaysOnTopHint, TopMost);  // hides the window; shown again below
    setGeometry(left, _top, _width, _height);
    m_closePending = false;
    show();
    raise();
    if (m_takesFocus)
        activateWindow();
    // Lets DoClose fire again for this showing.
    FFiredOnClose = false;
}

void TPopupForm::Popup(QWidget* activeForm)
{
    // On a screen 1920 wide starting at 0, a popup of width 300 asked for at x = 1800 moves to
    // 1620.
    QPoint pt = QCursor::pos();
    const QScreen* screen = ScreenFor(pt);
    if (screen) {
        const QRect g = screen->geometry();
        if (pt.x() + width() > g.x() + g.width())
            pt.setX(g.x() + g.width() - width());
        if (pt.y() + height() > g.y() + g.height())
            pt.setY(g.y() + g.height() - height());
    }
    Popup(activeForm, pt.x(), pt.y(), width(), height());
}

void TPopupForm::SetNewHeight(int h)
{
    resize(width(), h);
    update();
}

void TPopupForm::ClosePopup()
{
    // An owner being dragged sends many moves; the first queues the close and the rest stop here.
    if (!isVisible() || m_closePending)
        return;
    m_closePending = true;
    QMetaObject::invokeMethod(this, &TPopupForm::CloseMe, Qt::QueuedConnection);
}

void TPopupForm::CloseMe()
{
    if (!m_closePending)
        return;  // a new showing started since the close was asked for
    m_closePending = false;
    hide();
    Unhook();
    // The control that had the focus gets it back, unless the user has
    // meanwhile put the focus somewhere else (the close may be the result).
    const QWidget* focus = QApplication::focusWidget();
    if (m_activeControl && m_activeControl->isVisible() && (!focus || focus == this || isAncestorOf(focus))) {
        // This popup held the activation, so the owner's window needs it back before its control
        // can receive keys.
        if (m_takesFocus)
            m_activeControl->activateWindow();
        m_activeControl->setFocus(Qt::OtherFocusReason);
    }
    DoClose();
}

void TPopupForm::DoClose()
{
    if (FFiredOnClose)
        return;
    // Set before the call, so that a handler may show the popup again: Popup clears the flag, and
    // setting it afterwards would silence the next close.
    FFiredOnClose = true;
    if (OnClose)
        OnClose(this);
}

void TPopupForm::Unhook()
{
    // Safe to repeat: the pointer is null once the owner is destroyed, and disconnecting a dead
    // connection does nothing.
    if (m_activeForm)
        m_activeForm->removeEventFilter(this);
    disconnect(m_appStateHook);
}

bool TPopupForm::event(QEvent* e)
{
    // A grabbing popup gets the keys the owner's control should have: they
    // go on to it, so typing goes on where it was.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && windowType() == Qt::Popup &&
        !m_takesFocus && m_activeControl) {
        QCoreApplication::sendEvent(m_activeControl, e);
        return true;
    }
    if (e->type() == QEvent::WindowDeactivate && CloseOnLostFocus)
        ClosePopup();
    return QWidget::event(e);
}

bool TPopupForm::eventFilter(QObject* watched, QEvent* e)
{
    // The filter sees the event before the owner does and passes it on, so the popup closes even
    // when the owner then refuses to close.
    if (watched == m_activeForm) {
        switch (e->type()) {
        case QEvent::Move:
            ClosePopup();
            break;
        case QEvent::Close:
            if (isVisible())
                ClosePopup();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TPopupForm::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter p(this);
    p.setPen(ToQColor(clBtnShadow));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the width and height, so both shrink by 1 to keep the
    // right and bottom lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
