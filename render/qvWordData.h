#pragma once
// Word data links: the rules of the markup converter for Strong's numbers
// ("WG", "WH"), morphology codes with lemmas ("WT") and links ("a" .. "/a")
// whose targets carry an original-language word, its lemma, Strong's numbers
// and morphology. Each becomes an RTF hyperlink field whose link text is a
// "qv://" link (qvURLs.h) with markers after "|" (qvDocVocabulary.h), so that
// the Bible view can open popups and word studies; search hits among them are
// underlined and highlighted.
//
// What goes into a link text comes from module text, dictionaries and word
// databases. A HYPERLINK instruction ends at its closing quote, and RTF
// groups at braces, so link values never carry a double quote, a backslash
// or a brace as they are: those (and control characters) are written as
// percent escapes. Shown texts taken from module data are RTF-escaped.
// Formats from the configuration or the Bible ("%s" patterns) are filled
// with GlobalUtils::FormatSafe; one that takes no text falls back to the
// default format.
//
// The pending transliteration and gloss fields of a link live from its "a"
// tag to its "/a" tag, per thread. A "/a" closes a field only when an "a"
// tag opened one, so an anchor without a target ("<a name=x>..</a>") cannot
// close groups of the verse around it.

#include "qvColors.h"

#include <QString>

class TParsingHelper;

// ---- Search-hit colours ----

// The search-hit highlight colour of a palette index (1..15, any other as 1)
// for a light or a dark background: the skin's (TRenderServices) or else the
// default palettes.
TColor GetHLClr(int index, bool darkBackground);

// ---- The converter's rules ----

// The codes written for a search hit: the underline codes unless the
// setting "suppress.search.results.underline" of section "general" is on,
// then the highlight codes unless "suppress.search.results.highlight" is
// on. The settings are read once per run.
QString MakeRtfHilightCodes(const QString& underline, const QString& highlight);

// Each sets the replacement of a tag; T is the whole tag, RTF escapes undone
// and trimmed; word its first word.
void StrongToRtf(TParsingHelper& PH, const QString& word, QString& replacement);
void MorphToRtf(TParsingHelper& PH, const QString& T, QString& replacement);
void LinkToRtf(TParsingHelper& PH, const QString& T, QString& replacement);
// False when no link is open: the tag is then dropped.
bool LinkEndToRtf(QString& replacement);
// Forgets open links and pending fields (a conversion starts).
void ResetWordDataLinks();

// A value made safe for a HYPERLINK instruction: double quotes, backslashes,
// braces and control characters as percent escapes of their UTF-8 bytes; with
// forDecoding, "%" and "+" too (link parts that are URL-decoded when read).
QString EncodeLinkText(const QString& s, bool forDecoding = false);
// An RTF hyperlink field.
QString RtfLinkField(const QString& link, const QString& result);
