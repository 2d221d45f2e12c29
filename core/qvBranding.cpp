/*
 * Answers each branding query with nothing: no package, empty text, no bytes.
 */
#include "qvBranding.h"

#include <QIODevice>

bool BrandPackageLoaded()
{
    return false;
}

QString GetBrandedString(TBrandedItems)
{
    return {};
}

void GetBrandedResource(const QString&, QIODevice&)
{
}
