/*
 * Builds a waitable event from a flag, a mutex and a condition; the flag keeps a signal set before
 * anyone waits.
 */
#include "qvSync.h"

#include <QDeadlineTimer>

TEvent::TEvent(bool manualReset, bool initiallySignalled) : FManual(manualReset), FSignalled(initiallySignalled) {}

void TEvent::SetEvent()
{
    QMutexLocker lock(&FLock);
    FSignalled = true;
    if (FManual)
        FCond.wakeAll();
    else
        FCond.wakeOne();
}

void TEvent::ResetEvent()
{
    QMutexLocker lock(&FLock);
    FSignalled = false;
}

bool TEvent::WaitFor(int timeoutMs)
{
    QMutexLocker lock(&FLock);
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    // A wake may be spurious, so the flag is tested again; the fixed deadline keeps repeated wakes
    // from lengthening the wait.
    while (!FSignalled && FCond.wait(&FLock, deadline)) {
    }
    if (!FSignalled)
        return false;
    // Cleared under the lock that saw it set, so no second waiter takes the same signal.
    if (!FManual)
        FSignalled = false;
    return true;
}

bool TEvent::IsSet() const
{
    QMutexLocker lock(&FLock);
    return FSignalled;
}
