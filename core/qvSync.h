#pragma once
// Synchronisation objects shared between the user-interface thread and the
// background tasks.

#include <QMutex>
#include <QWaitCondition>

// An event in the Windows sense: signalled until reset (manual reset) or
// until one waiter has been released (auto reset).
class TEvent {
public:
    explicit TEvent(bool manualReset, bool initiallySignalled = false);
    void SetEvent();
    void ResetEvent();
    // true when signalled within the time (-1 waits for ever).
    bool WaitFor(int timeoutMs);
    bool IsSet() const;

private:
    mutable QMutex FLock;
    QWaitCondition FCond;
    const bool FManual;
    bool FSignalled;
};
