#pragma once
// Markup to rich text: the converter of the inline tags of module text into
// RTF under the display options of a parsing state (qvParsingHelper.h), and
// the RTF document around converted text.
//
// The converter is one callback of the tag scanner (Filters::tags2rtf): for
// each tag it decides whether the tag is dropped, kept, replaced by RTF, or
// opens or closes a stretch whose text is dropped. Strong's numbers,
// morphology and word-data links are the rules of qvWordData.h; footnote and
// cross-reference tags stay in place for qvFootnotes.cpp. The methods of
// TParsingHelper that drive it (tags2rtfPH, gbf2rtfCB_0, BuildRTF, FeedRTF,
// FeedMarkup, HeadingToRTF, AddSplitTagsToWords) are defined in
// qvMarkupRtf.cpp.
//
// Module text is not trusted: a raw "rtf" tag passes its RTF on as written,
// and texts from attributes go into the document; the RTF reader refuses
// objects, fields other than HYPERLINK and includes, so such text can change
// the look of a verse but cannot bring anything active with it. Font names
// written into the font table are RTF-escaped so that a name cannot close
// the table.
//
// The converter runs on the thread of its parsing state; the span-style
// pattern is compiled once and shared.

#include "qvFilters.h"

#include <QString>
#include <QStringView>

class TParsingHelper;

// The converter of one tag; the replacement is set for TAG_REPLACE.
TagCallbackAction gbf2rtfCB(QStringView tag, QString& replacement, TParsingHelper& PH);

// The replacement of a tag of the fixed tag table ("PI", "CM", "b", "font",
// "span", ...); false when the first word is not in it.
bool gbf2rtfTableEntry(const QString& firstWord, QString& replacement);
