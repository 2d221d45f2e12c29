/*
 * Checks that with no brand package loaded the lookups give empty strings and write nothing.
 */
#include "qvBranding.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

TEST(Branding, WithoutAPackageEveryItemIsEmpty)
{
    EXPECT_FALSE(BrandPackageLoaded());
    for (TBrandedItems item : {biCodePage, biMainCaption, biSplashLine1, biSplashLine2, biOrganizationID})
        EXPECT_TRUE(GetBrandedString(item).isEmpty()) << item;

    QByteArray bytes("kept");
    QBuffer target(&bytes);
    ASSERT_TRUE(target.open(QIODevice::Append));
    for (const char* name : {"SPLASH_ICON", "ABOUT_TEXT"})
        GetBrandedResource(QString::fromLatin1(name), target);
    // The buffer is open for appending, so stray output would have lengthened "kept".
    EXPECT_EQ(bytes, QByteArray("kept"));
}

}  // namespace
