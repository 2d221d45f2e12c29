#include "qvTipWindow.h"

#include "qvGlobals.h"
#include "qvSystem.h"
#include "uDataMod.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

Ttips2* tips2 = nullptr;

namespace {

constexpr int kEdgeMargin = 20;
constexpr int kCacheMs = 500;
constexpr int kWatchMs = 250;
// The frame and the document margin, on each side.
constexpr int kFrame = 1;

qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

// Halves to the even integer.
int Snap5(int v) { return int(std::nearbyint((v + 5) / 5.0)) * 5; }

// One axis of TipPlacement: the start and the length on it.
void Place(int cursor, int lo, int hi, int& start, int& length)
{
    start = cursor + 10;
    if (start + length > hi - kEdgeMargin)
        start = std::max(cursor - length - 10, lo + kEdgeMargin);
    if (start + length > hi - kEdgeMargin) {
        start = hi - length - kEdgeMargin;
        if (start < lo + kEdgeMargin) {
            start = lo + kEdgeMargin;
            length = (hi - lo) - 2 * kEdgeMargin;
        }
    }
}

}  // namespace

QRect TipPlacement(QPoint cursor, QSize size, const QRect& area)
{
    int x = 0, y = 0, w = size.width(), h = size.height();
    // QRect's right and bottom are one short of the edge.
    Place(cursor.x(), area.left(), area.left() + area.width(), x, w);
    Place(cursor.y(), area.top(), area.top() + area.height(), y, h);
    // Snapped to 5 pixels, but never out of the area for it.
    const int sx = Snap5(x), sy = Snap5(y);
    if (sx >= area.left() && sx + w <= area.left() + area.width())
        x = sx;
    if (sy >= area.top() && sy + h <= area.top() + area.height())
        y = sy;
    return QRect(x, y, w, h);
}

Ttips2::Ttips2(QWidget* parent) : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"tips2"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(kFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    reader2 = new QTextBrowser(this);
    reader2->setObjectName(u"reader2"_s);
    reader2->setFrameStyle(QFrame::NoFrame);
    reader2->setOpenLinks(false);
    reader2->setReadOnly(true);
    reader2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reader2->viewport()->setMouseTracking(true);
    reader2->viewport()->installEventFilter(this);
    layout->addWidget(reader2);

    FContent = std::make_unique<TRichDoc>();
    FCacheTimer = new QTimer(this);
    FCacheTimer->setSingleShot(true);
    connect(FCacheTimer, &QTimer::timeout, this, [this] { ClearCache(); });
    FWatch = new QTimer(this);
    FWatch->setInterval(kWatchMs);
    connect(FWatch, &QTimer::timeout, this, [this] { WatchMouse(); });
    // Escape closes a shown tip wherever the keyboard focus is.
    qApp->installEventFilter(this);
}

Ttips2::~Ttips2()
{
    if (tips2 == this)
        tips2 = nullptr;
    // The reader goes before this object's own end: no event of its end may
    // reach the filter.
    qApp->removeEventFilter(this);
    // The shown document belongs to the reader; it goes with it.
}

bool Ttips2::Held() const { return GlobalUtils::IsShiftPressed() || GlobalUtils::IsRightMouseKeyPressed(); }

bool Ttips2::GetCanRender() const { return !FFocused && (!isVisible() || Held()); }

void Ttips2::PrepareFor(TTipsContentType kind)
{
    if (isVisible() && Held())
        return;
    std::shared_ptr<TRichStyleSheet> base = kind == TCT_BIBLE ? StyleBible : StyleBook;
    if (!base && dataMod)
        base = kind == TCT_BIBLE ? dataMod->rvsBibleDef : dataMod->rvsBookDef;
    FContent = std::make_unique<TRichDoc>(base ? std::make_shared<TRichStyleSheet>(*base) : nullptr);
}

void Ttips2::DisplayMe(QWidget* control)
{
    if (!GetCanRender() || Now() < FSnoozeUntil)
        return;
    FControl = control;
    FInitCursorPos = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(FInitCursorPos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int preferred = _confInt(u"tips2.width"_s, QString(), 450);
    if (preferred < 150)
        preferred = 200;

    // The staging document becomes the shown one; the old one goes.
    TRichDoc* doc = FContent.release();
    doc->setParent(reader2);
    // The reader frees a document of its own making itself.
    const QPointer<QTextDocument> old = reader2->document();
    reader2->setDocument(doc);
    if (old && old != doc && old->parent() == reader2)
        old->deleteLater();
    FContent = std::make_unique<TRichDoc>();

    const int chrome = 2 * kFrame + 2 * int(doc->documentMargin());
    const int maxWidth = std::min(preferred, area.width() - 2 * kEdgeMargin);
    doc->setTextWidth(maxWidth - 2 * kFrame);
    const int w = std::min(maxWidth, int(std::ceil(doc->idealWidth())) + chrome + 20);
    doc->setTextWidth(w - 2 * kFrame);
    const int h = std::min(int(std::ceil(doc->size().height())) + 2 * kFrame + 4, area.height() - 2 * kEdgeMargin);
    reader2->setVerticalScrollBarPolicy(doc->size().height() + 2 * kFrame > h ? Qt::ScrollBarAlwaysOn
                                                                               : Qt::ScrollBarAlwaysOff);
    setGeometry(TipPlacement(FInitCursorPos, QSize(w, h), area));
    show();
    raise();
    reader2->verticalScrollBar()->setValue(0);
    if (!Anchor.isEmpty()) {
        if (const auto cp = doc->root().findCheckpointByName(Anchor)) {
            const QList<TRichItem> items = cp->part.items();
            const int pos = cp->itemNo < items.size() ? items.at(cp->itemNo).position() : cp->part.lastPosition();
            QTextCursor c(doc);
            c.setPosition(pos);
            reader2->setTextCursor(c);
            reader2->ensureCursorVisible();
        }
        Anchor.clear();
    }
    FMouseOnceIn = false;
    FWatch->start();
}

void Ttips2::HideMe(int snoozeMs)
{
    ClearCache();
    if (!isVisible() || Held())
        return;
    FWatch->stop();
    if (snoozeMs > 0)
        FSnoozeUntil = Now() + snoozeMs;
    hide();
    FFocused = false;
    // Nothing of the last preview stays around.
    FContent = std::make_unique<TRichDoc>();
    reader2->document()->clear();
}

void Ttips2::ActivateWindow()
{
    if (!isVisible())
        return;
    FFocused = true;
    FMouseOnceIn = false;
    activateWindow();
    raise();
    FWatch->start();
}

void Ttips2::SetCacheTID(qint64 value)
{
    FCacheTID = value;
    FCacheTimer->start(kCacheMs);
}

void Ttips2::ClearCache()
{
    FCacheTimer->stop();
    FCacheTID = -1;
    if (OnCacheCleared)
        OnCacheCleared();
}

bool Ttips2::MouseStillThere() const
{
    if (!FControl)
        return false;
    const QPoint p = QCursor::pos();
    if (std::abs(p.y() - FInitCursorPos.y()) > 10 || std::abs(p.x() - FInitCursorPos.x()) > 24)
        return false;
    const QRect control(FControl->mapToGlobal(QPoint(0, 0)), FControl->size());
    if (!control.contains(p))
        return false;
    return !(isVisible() && frameGeometry().contains(p));
}

void Ttips2::WatchMouse()
{
    if (!isVisible()) {
        FWatch->stop();
        return;
    }
    if ((QGuiApplication::mouseButtons() & Qt::LeftButton) || Held())
        return;
    const QPoint p = QCursor::pos();
    if (FFocused) {
        if (frameGeometry().contains(p)) {
            FMouseOnceIn = true;
            return;
        }
        if (FMouseOnceIn && !frameGeometry().adjusted(-20, -20, 20, 20).contains(p)) {
            FFocused = false;
            HideMe(0);
        }
        return;
    }
    if (!MouseStillThere())
        HideMe(0);
}

bool Ttips2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && isVisible() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        FFocused = false;
        ClearCache();
        hide();
        FWatch->stop();
        return true;
    }
    if (watched == reader2->viewport()) {
        if (event->type() == QEvent::MouseMove && !FFocused && Held())
            ActivateWindow();
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && OnLinkClick && !reader2->anchorAt(me->position().toPoint()).isEmpty()) {
                const QPointF docPos = me->position() + QPointF(reader2->horizontalScrollBar()->value(),
                                                                reader2->verticalScrollBar()->value());
                OnLinkClick(reader2, docPos);
                return true;
            }
        }
    }
    if (watched == this && event->type() == QEvent::WindowDeactivate && FFocused) {
        FFocused = false;
        HideMe(0);
    }
    return QFrame::eventFilter(watched, event);
}
