/*
 * Hands out one mutex, created thread-safely on first call.
 */
#include "qvSpelling.h"

QMutex& SpellingCriticalSection()
{
    // Not recursive: relocking on the same thread deadlocks.
    static QMutex lock;
    return lock;
}
