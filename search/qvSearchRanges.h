#pragma once
// Named search ranges: a list of verse ranges kept in the configuration
// store under a name, and the one-line storage form of such a list
// ("1.1.1-1.50.26|40.1.1-40.28.20") that the Bible search view also uses for
// its own range settings. The dialog that edits them lives above (searchview);
// these routines need no widgets.

#include "qvVersification.h"

#include <QString>

class TMemIniFile;

namespace SearchRanges {

// The section of the saved ranges in config.ini.
inline const QString kRangesSection = QStringLiteral("Search.Ranges");

// The pieces between "|", each stripped of one pair of surrounding quotes;
// a piece that cannot be read gives a zero range at its place.
TBCVRs RangeFromString(const QString& ws);
// The storage form; an empty list gives an empty text.
QString RangeToString(const TBCVRs& bcvrs);
// Key name of section; a missing or empty value gives an empty list, and so
// does a value that cannot be read at all.
TBCVRs LoadRangeFromIni(const TMemIniFile& ini, const QString& section, const QString& name);
void SaveRangeToIni(TMemIniFile& ini, const TBCVRs& bcvrs, const QString& section, const QString& name);
// The display texts of the ranges (short book names) joined by "; ", cut
// with "; ..." before the text plus five characters would pass maxlen.
QString CreateFriendlyName(const TBCVRs& bcvrs, int maxlen);
// A name a range may be saved under: not empty after trimming, no "=" or
// line break (the store would split the key), not starting with "[" or ";"
// (the store would read a section or a comment).
bool IsValidRangeName(const QString& name);

}  // namespace SearchRanges
