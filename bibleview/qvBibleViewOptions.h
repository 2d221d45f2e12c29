#pragma once
// The Bible view's side of its display options: the part of a selection
// that lies in one verse (for the reader's own highlighting), and the
// helpers of the view-options menu that need no view.

#include <QString>

class TMemIniFile;
class TRichDoc;

// The selection [selStart, selEnd) of a rendered chapter as a place in one
// verse's text: the verse (global index) of the first item of the
// selection that belongs to a verse and is not ignored ("_IGNORE_": verse
// and Strong's numbers and other inserted text), the 0-based start in that
// verse's text and the length up to the end of the selection or of the
// verse, ignored items left out. The part examined is the one (document or
// table cell) that holds selStart. False when the selection holds no verse
// text.
bool SelectedVerseText(const TRichDoc& doc, int selStart, int selEnd, int& verseIndex, int& start, int& length);

// Whether a word-lookup dictionary set of the section applies to a Bible:
// "dbv.lookup.mods.1", ".2", ... up to the first empty value, each split at
// "|"; a value of at least two pieces applies when its first piece is
// "_all_volumes_" or title.
bool LookupSetApplies(const TMemIniFile& ini, const QString& section, const QString& title);
