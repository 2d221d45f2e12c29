#pragma once
// Branding items: texts and pictures that a distributor's package could put
// in place of the program's own (the main window's caption, two lines and a
// small picture on the start-up splash, the About text, an organisation
// identifier sent with the update check).
//
// This build carries no branding package and loads none, so every item is
// empty and the program shows its own texts. Callers still ask, so that a
// package could be supported here later without touching them.

#include <QString>

class QIODevice;

// Numbered text items (the number is the item's id in a package).
enum TBrandedItems {
    biCodePage = 1,
    biMainCaption = 2,
    biSplashLine1 = 3,
    biSplashLine2 = 4,
    biOrganizationID = 5,
};

// Whether a branding package is loaded: never in this build.
bool BrandPackageLoaded();
// The text of the item; empty without a package.
QString GetBrandedString(TBrandedItems item);
// Appends the bytes of the named binary item ("SPLASH_ICON", "ABOUT_TEXT")
// to target; writes nothing without a package.
void GetBrandedResource(const QString& name, QIODevice& target);
