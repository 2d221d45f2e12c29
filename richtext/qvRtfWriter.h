#pragma once
// The RTF writer: a rich-text document (qvRichDoc.h) as RTF that the reader
// (qvRtfReader.h) reads back to the same items, and that word processors
// read as the same text and layout.
//
// What is written, item by item:
//   * text runs: "\plain", then the run's own character formatting (font
//     from the font table, "\fs", "\b", "\i", the underline kinds, "\ulc",
//     "\strike", "\cf", "\chcbpat", "\super"/"\sub", "\protect", "\rtlch"),
//     then the text with "\", "{", "}" escaped, tabs as "\tab" and every
//     character above 127 as "\uN?" (so the output is plain ASCII and no code
//     page is needed); links as HYPERLINK fields whose instruction holds the
//     target (the item's tag) in quotes, '"' and '\' escaped for the field;
//   * paragraphs: "\pard", "\intbl" and "\itapN" inside tables, alignment,
//     indents, spacing, line height, direction and shading from the block
//     format, ended by "\par" ("\cell" or "\nestcell" for the last
//     paragraph of a cell; the last paragraph of a document that has text
//     is not ended, so that word processors add no empty paragraph);
//     line breaks as "\line";
//   * pictures as PNG ("\pngblip", hex), with "\picw"/"\pich" in pixels and
//     the display size as "\picwgoal"/"\pichgoal" in twips (a display size
//     equal to the picture's own size reads back as "own size"); a picture
//     shown as a placeholder (TRichItem::pictureSource) as its source wrote
//     it, its words and bytes unchanged, only a display size changed since
//     written anew;
//   * breaks as an empty paragraph with a bottom border of their width and
//     colour;
//   * tables row by row ("\trowd", cell definitions with merges, shading,
//     vertical alignment, borders and widths, "\row"); nested tables with
//     "\itapN", "\nestcell" and "{\*\nesttableprops ... \nestrow}" after
//     their cells, followed by "{\nonesttables\par}" for readers without
//     nesting. Column widths: fixed as written, percentages as
//     "\clftsWidth2", others as "\clftsWidth1", the "\cellx" edges then
//     laid out over 6.25 inches.
// The mark of a footnote (TRichItem::footnote) goes with its note as
// "{<format> mark{\footnote note}}", the note's lines as paragraphs.
// Item tags and names, checkpoints and table properties go into our own
// starred destinations ("\*\qvtag", "\*\qvname", "\*\qvcp", "\*\qvendcp",
// "\*\qvtbl", "\*\qvpar"; see qvRtfReader.h), which other readers skip.
// A link's tag is its target and needs no destination of its own. The
// search-hit markers "_MARKSEARCH_" and "_REFMARKSEARCH_" are taken out of
// every item tag: they mark hits on screen and are never stored.
//
// Not carried: line heights of the kind "distance between lines", table
// cell spacing (read back as 0) and the styles' names (styles are found
// again by their look when the RTF is read).

#include "qvRichDoc.h"

#include <QByteArray>

class TRtfWriter {
public:
    // The whole document.
    static QByteArray write(const TRichDoc& doc);
    // One part (a table cell's content, or the whole document) as a
    // document of its own.
    static QByteArray write(const TRichPart& part);
};
