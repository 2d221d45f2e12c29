/*
 * Decides whether a clipboard change reaches the popup, and computes the popup's position,
 * countdown and zoom. Unhook clears the armed flag, Hook starts a single-shot timer whose timeout
 * sets it again, and Examine tests that flag before it touches the text or the record of the last
 * change. The geometry, countdown and zoom functions are static and keep nothing between calls.
 * Processes see each other's monitors through empty files, where only the name, ending in the
 * process id, carries information.
 */
#include "qvClipMonitor.h"

#include "qvLang.h"
#include "qvSingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

const QString kMarkerPrefix = u"clipmonitor."_s;

QString MarkerPath(qint64 pid)
{
    return TSingleInstance::RuntimeFolder() + u'/' + kMarkerPrefix + QString::number(pid);
}

bool ProcessAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists but
    // belongs to another user. Zero and negative ids would address process groups, so they are
    // refused first.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

TClipMonitorCore::TClipMonitorCore(QObject* parent) : QObject(parent)
{
    FRearm = new QTimer(this);
    FRearm->setObjectName(u"FRearm"_s);
    FRearm->setSingleShot(true);
    FRearm->setInterval(kRearmMs);
    connect(FRearm, &QTimer::timeout, this, &TClipMonitorCore::RearmTimerFired);
    Clock = [] {
        static QElapsedTimer t;
        if (!t.isValid())
            t.start();
        return t.elapsed();
    };
}

bool TClipMonitorCore::Unhook(bool disableTemporarily, bool shiftHeld)
{
    if (disableTemporarily == shiftHeld)
        return false;
    FHooked = false;
    return true;
}

void TClipMonitorCore::Hook()
{
    FRearm->start();
}

std::optional<TClipMonitorCore::TExamined> TClipMonitorCore::Examine(const QString& clipboardText, bool forced,
                                                                     bool disabled, int maxSizeK)
{
    if (!forced && (!FHooked || disabled))
        return std::nullopt;
    // A negative maximum counts as 0, which cuts any text to nothing; the 64-bit product cannot
    // overflow.
    const qint64 limit = qint64(std::max(maxSizeK, 0)) * 1024;
    TExamined out;
    out.text = clipboardText.trimmed();
    if (out.text.size() > limit) {
        out.label = u"  "_s + _rcw(u"rc_clip_truncate"_s) + QString::number(std::lround(double(limit) / 1024.0))
                    + u"K"_s;
        out.text.truncate(limit);
    }
    out.text.replace(u"\r\n"_s, u" "_s);
    const qint64 now = Clock();
    // FSeenAny keeps an empty first text from matching the initial empty content while the clock
    // is still near 0. Forced calls pass this test too.
    const bool repeat = FSeenAny && now >= FPrevClipDraw && now - FPrevClipDraw <= kDuplicateMs
                        && out.text == FPrevClipContent;
    // The time moves on even for a repeat: the same text at 0, 100 and 200 ms is shown once, since
    // each is 100 ms after the one before.
    FPrevClipDraw = now;
    FSeenAny = true;
    if (repeat)
        return std::nullopt;
    FPrevClipContent = out.text;
    return out;
}

QPoint TClipMonitorCore::Place(int placement, const QRect& r, const QSize& size, const QPoint& pointer,
                               const QPoint& current)
{
    // QRect's right and bottom are the last pixels inside; the work area's
    // edges as the placement rules read them lie one further.
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    const int w = size.width();
    const int h = size.height();
    switch (placement) {
    case 0:
        return {right - w, bottom - h};
    case 1:
        return {r.left(), bottom - h};
    case 2:
        return {right - w, r.top()};
    case 3:
        return {r.left(), r.top()};
    case 4:
        return {std::min(pointer.x(), right - w), std::min(pointer.y() + 5, bottom - h)};
    // Moves the popup only as far as needed: with right 1920 and width 300, x 1700 becomes 1620.
    // The left and top edges are not checked.
    case 5: {
        QPoint p = current;
        if (p.y() + h > bottom)
            p.setY(bottom - h);
        if (p.x() + w > right)
            p.setX(right - w);
        return p;
    }
    default:
        return current;
    }
}

int TClipMonitorCore::AutoCloseSeconds(bool autoclose, int seconds, bool cancelOnMouse)
{
    const int n = autoclose ? seconds : 0;
    return cancelOnMouse ? -n : n;
}

std::optional<int> TClipMonitorCore::ZoomIn(int ppi, int dpi)
{
    // Tested before the step, so 999 still becomes 1003.
    if (ppi >= 1000)
        return std::nullopt;
    if (ppi == 0)
        ppi = dpi;
    return ppi + 4;
}

std::optional<int> TClipMonitorCore::ZoomOut(int ppi, int dpi)
{
    // 0 must become the real dpi first, or the lower limit below would refuse it. 11 still steps
    // to 7; 10 is refused.
    if (ppi == 0)
        ppi = dpi;
    if (ppi <= 10)
        return std::nullopt;
    return ppi - 4;
}

bool TClipMonitorCore::PointerLeft(const QPoint& shownAt, const QPoint& now, const QPoint& local, const QSize& size)
{
    // Either axis is enough, but exactly 20 pixels is not. Requiring movement keeps a popup that
    // opened away from a resting pointer from counting as left.
    const bool moved = std::abs(now.x() - shownAt.x()) > 20 || std::abs(now.y() - shownAt.y()) > 20;
    const bool outside = local.x() < -10 || local.x() > size.width() + 10 || local.y() < -10
                         || local.y() > size.height() + 10;
    return moved && outside;
}

void TClipMonitorCore::SetVisibleMarker(bool visible)
{
    const QString path = MarkerPath(QCoreApplication::applicationPid());
    if (visible) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    } else {
        QFile::remove(path);
    }
}

bool TClipMonitorCore::OtherMonitorVisible()
{
    const qint64 own = QCoreApplication::applicationPid();
    const QDir dir(TSingleInstance::RuntimeFolder());
    // The loop runs on after a hit, so that the remaining stale markers are removed too.
    bool found = false;
    for (const QString& name : dir.entryList({kMarkerPrefix + u'*'}, QDir::Files)) {
        bool ok = false;
        const qint64 pid = name.mid(kMarkerPrefix.size()).toLongLong(&ok);
        if (!ok || pid == own)
            continue;
        if (ProcessAlive(pid))
            found = true;
        else
            QFile::remove(dir.filePath(name));  // a run that ended without hiding its monitor
    }
    return found;
}
