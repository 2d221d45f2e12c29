/*
 * Puts a resize grip into a widget's bottom-right corner. TSizeGrip2 is not a widget itself:
 * Attach makes a small QSizeGrip child inside the target, and Detach deletes it again. Changing
 * the target or the enabled flag runs Detach, stores the new value, then runs Attach, so the two
 * stay paired. An event filter on the target calls Place at each resize, and the child paints
 * itself through the static PaintIt with its owner's style. TSizeGrip is independent of this and
 * positions itself in its parent.
 */
#include "qvSizeGrip2.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>

namespace {

constexpr int kGrip = 15;

// The child that stands for the grip corner: it paints through its owner
// and resizes the window as any size grip does.
class TGripCorner : public QSizeGrip {
public:
    TGripCorner(TSizeGrip2* owner, QWidget* target) : QSizeGrip(target), FOwner(owner)
    {
        setObjectName(QStringLiteral("SizeGripCorner"));
        setCursor(Qt::SizeFDiagCursor);
        setFixedSize(kGrip, kGrip);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette pal = parentWidget() ? parentWidget()->palette() : palette();
        TSizeGrip2::PaintIt(p, rect(), FOwner->Style(), pal.color(QPalette::Window), pal.color(QPalette::Light),
                            pal.color(QPalette::Dark));
    }

private:
    // Not owned. The grip is a child of the target, so TSizeGrip2's destructor must delete it
    // through Detach before this pointer goes stale.
    TSizeGrip2* FOwner;
};

}  // namespace

TSizeGrip2::TSizeGrip2(QObject* owner) : QObject(owner)
{
    if (auto* w = qobject_cast<QWidget*>(owner))
        SetTargetControl(w);
}

TSizeGrip2::~TSizeGrip2()
{
    Detach();
}

void TSizeGrip2::SetTargetControl(QWidget* target)
{
    Detach();
    // Detach returns early when the grip is already gone and then leaves the filter installed, so
    // it is removed here as well.
    if (FTargetControl)
        FTargetControl->removeEventFilter(this);
    FTargetControl = target;
    Attach();
}

void TSizeGrip2::SetEnabled(bool value)
{
    Detach();
    FEnabled = value;
    Attach();
}

void TSizeGrip2::SetStyle(TGripStyle value)
{
    FStyle = value;
    if (FGrip)
        FGrip->update();
}

QRect TSizeGrip2::GetGripRect(const QRect& client)
{
    if (client.isEmpty())
        return {};
    // QRect::right() is the last pixel inside, hence the + 1. A client of 200 x 100 at the origin
    // gives x = 199 + 1 - 15 = 185 and y = 85.
    return QRect(client.right() + 1 - kGrip, client.bottom() + 1 - kGrip, kGrip, kGrip);
}

void TSizeGrip2::Attach()
{
    if (FGrip || !FTargetControl || !FEnabled)
        return;
    FTargetControl->installEventFilter(this);
    FGrip = new TGripCorner(this, FTargetControl);
    Place();
    FGrip->show();
}

void TSizeGrip2::Detach()
{
    if (!FGrip) {
        FSizeGripRect = QRect();
        return;
    }
    delete FGrip.data();
    if (FTargetControl) {
        FTargetControl->removeEventFilter(this);
        // The old square is repainted before FSizeGripRect is cleared below, which would lose the
        // area to update.
        FTargetControl->update(FSizeGripRect);
    }
    FSizeGripRect = QRect();
}

void TSizeGrip2::Place()
{
    if (!FGrip || !FTargetControl)
        return;
    FSizeGripRect = GetGripRect(FTargetControl->rect());
    FGrip->setGeometry(FSizeGripRect);
    FGrip->raise();
}

bool TSizeGrip2::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FTargetControl && e->type() == QEvent::Resize)
        Place();
    return QObject::eventFilter(watched, e);
}

void TSizeGrip2::PaintIt(QPainter& p, const QRect& r, TGripStyle style, const QColor& back, const QColor& highlight,
                         const QColor& shadow)
{
    const QColor mid((back.red() + shadow.red()) / 2, (back.green() + shadow.green()) / 2, (back.blue() + shadow.blue()) / 2);
    const int R = r.right() + 1, B = r.bottom() + 1;  // the edges, one past the last pixel
    p.save();
    if (style == gsClassic) {
        // Three groups of lines from (R - k, B - 1) to (R, B - k - 1).
        const std::pair<int, QColor> groups[] = {{2, shadow}, {3, mid}, {4, highlight}};
        for (const auto& [d, c] : groups) {
            p.setPen(c);
            // Each colour draws three diagonals four pixels apart: shadow at k = 2, 6, 10, mid at
            // 3, 7, 11, highlight at 4, 8, 12. Every fourth diagonal stays background.
            for (int k = d; k <= d + 8; k += 4)
                p.drawLine(R - k, B - 1, R - 1, B - k);  // the end pixel (R, B - k - 1) lies outside
        }
    } else {
        // Six dots form a triangle of one, two and three per row. In a 15 x 15 square the first
        // starts at (11, 3) and reaches pixel 13, which leaves a margin of one pixel.
        const QPoint dots[] = {{R - 4, B - 12}, {R - 8, B - 8}, {R - 4, B - 8}, {R - 12, B - 4}, {R - 8, B - 4}, {R - 4, B - 4}};
        for (const QPoint& d : dots) {
            const int x = d.x(), y = d.y();
            p.setPen(shadow);
            p.drawPoint(x, y);
            p.drawPoint(x + 1, y);
            p.drawPoint(x, y + 1);
            p.setPen(mid);
            p.drawPoint(x + 1, y + 1);
            p.setPen(highlight);
            p.drawPoint(x + 2, y + 1);
            p.drawPoint(x + 1, y + 2);
            p.drawPoint(x + 2, y + 2);
        }
    }
    p.restore();
}

TSizeGripXP::TSizeGripXP(QObject* owner) : TSizeGrip2(nullptr)
{
    // The base was given no owner, so it has attached nothing yet; the style is set before the
    // target brings the grip up.
    setParent(owner);
    SetStyle(gsXP);
    if (auto* w = qobject_cast<QWidget*>(owner))
        SetTargetControl(w);
}

TSizeGrip::TSizeGrip(QWidget* parent) : QSizeGrip(parent)
{
    setObjectName(QStringLiteral("SizeGrip1"));
    setFixedSize(17, 17);
    setCursor(Qt::SizeFDiagCursor);
    if (parent)
        parent->installEventFilter(this);
    Place();
}

void TSizeGrip::Place()
{
    if (QWidget* p = parentWidget()) {
        move(p->width() - width() - 1, p->height() - height() - 1);
        lower();
    }
}

bool TSizeGrip::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        Place();
    // QSizeGrip has an event filter of its own, so events go on to it and not straight to QObject.
    return QSizeGrip::eventFilter(watched, e);
}
