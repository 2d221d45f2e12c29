#pragma once
// Stored colours (TColor, see qvColors.h) as Qt paints them.

#include "qvColors.h"

#include <QColor>

// The colour as Qt draws it (a system colour resolved first), and a Qt
// colour as a stored value (its alpha dropped).
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
