#pragma once
// Footnotes and cross references of converted verse text.
//
// The markup converter (qvMarkupRtf.h) leaves footnote tags (<RF ..>note<Rf>)
// and cross-reference tags (<RX b.c.v>, <RX b.c.v-v>, <RX b.c.v+n>) in place
// when they are shown and flags them in the parsing state; the methods of
// TParsingHelper defined in qvFootnotes.cpp (ParseFootnotes, ParseXRefs and
// their Eval helpers, XRefsGetNextIndexQuote) then replace each by a mark, a
// link or its text, and collect what goes after the verse or the chapter.
//
// Footnotes shown as popup links are kept as topics of the state's in-memory
// dictionary (FDct), so that "qv://" + its id + "?tid=" + topic id opens
// them; the topics live until the next chapter.
//
// Marks and texts taken from module attributes ("q") are RTF-escaped, so a
// mark cannot open or close groups of the document.

#include "qvVersification.h"

#include <QString>

class TMatch;

// The range of one cross-reference tag: start book, chapter and verse, and
// an optional separator ("-" or ".": the end verse in the same chapter; "+"
// or ":": so many verses on in the global verse order) with its number. The
// start's span is the distance to a real end. The empty range for numbers
// that cannot be read.
TBCVR XRefRange(const QString& book, const QString& chapter, const QString& verse, const QString& separator,
                const QString& number);
