#include "qvDisposal.h"

#include <QObject>
#include <QThread>

namespace Disposal {

namespace {

// A thread of its own with an event loop: an object moved there takes its
// timers along (a document's layout has some) and is deleted by its loop.
// It lives as long as the process; objects still waiting when the process
// ends go with it.
QThread* Reaper()
{
    static QThread* const reaper = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("qvReaper"));
        t->start(QThread::LowPriority);
        return t;
    }();
    return reaper;
}

}  // namespace

void DeleteElsewhere(QObject* obj)
{
    if (!obj)
        return;
    Q_ASSERT(obj->thread() == QThread::currentThread());
    obj->setParent(nullptr);
    obj->moveToThread(Reaper());
    obj->deleteLater();
}

}  // namespace Disposal
