#pragma once
// Helpers of the Bible view options pages that stand on their own (tested
// directly): digit orders, the entries of the size and level lists, and the
// word-lookup dictionary sets.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// A digit order over items 1..count: the digits of text that name an item,
// in their order and each once, then every item missing from it in
// increasing order.
QString NormalizeDigitOrder(const QString& text, int count);

// "-9".."-1", "0", "+1".."+20": the relative sizes of the original-language
// pages.
QStringList RelativeSizeEntries();
// "6".."22", "24", "25", "26", "28", "32": verse number sizes.
QStringList VerseNumberSizeEntries();
// "0".."50" by 5, "60".."100" by 10, "125".."250" by 25, "255".
QStringList HighlightLevelEntries();

// The word-lookup dictionary sets of a view section: owner ("_all_volumes_"
// or a Bible's title) and its bar list of dictionary ids, read from
// "dbv.lookup.mods.1", ".2", ... up to the first empty or missing value.
// Values with fewer than two pieces are skipped; a later set for the same
// owner replaces the earlier one and goes to the end. Owners that are not
// installed Bibles are kept (isKnown only tells them apart for the caller).
class TMemIniFile;
using TDctSets = std::vector<std::pair<QString, QString>>;
TDctSets ReadDctSets(const TMemIniFile& ini, const QString& section);
// Deletes "dbv.lookup.mods.N" for N = 1, 2, ... while such a key holds a
// value, then writes the sets numbered from 1.
void WriteDctSets(TMemIniFile& ini, const QString& section, const TDctSets& sets);
