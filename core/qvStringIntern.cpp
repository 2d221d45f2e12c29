/*
 * Counts texts in one hash; reading a count takes the same lock as raising it.
 */
#include "qvStringIntern.h"

#include <QMutexLocker>

TStringIntern& TStringIntern::GetInstance()
{
    static TStringIntern instance;
    return instance;
}

QString TStringIntern::Intern(const QString& AString)
{
    if (AString.isEmpty())
        return AString;
    QMutexLocker lock(&FLock);
    // A text not yet in the hash is inserted with 0 first, so its first call leaves 1.
    ++FStringPool[AString];
    return AString;
}

int TStringIntern::Count(const QString& AString) const
{
    QMutexLocker lock(&FLock);
    return FStringPool.value(AString, 0);
}
