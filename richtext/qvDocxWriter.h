#pragma once
// The DOCX writer: a rich-text document (qvRichDoc.h) as a small
// WordprocessingML package that word processors open as the same text.
//
// The package is a zip (written with libarchive) of these parts:
//   [Content_Types].xml          the content types of the parts;
//   _rels/.rels                  the package's relationship to the document;
//   word/document.xml            the body;
//   word/styles.xml              "Normal", "Hyperlink" and "Heading 1" to
//                                "Heading 10";
//   word/_rels/document.xml.rels the styles part, one external target
//                                per written link and one per picture;
//   word/media/image<n>.png      the pictures.
//
// What is written, item by item:
//   * paragraphs with their alignment, indents and spacing (pixels at 96
//     dots per inch become twips) and their shading; a paragraph whose
//     format has a heading level N (1..10) takes style "HeadingN", whose
//     outline level is N - 1. Word processors know nine outline levels
//     (0..8), so levels 9 and 10 both get the deepest, 8: the heading style
//     still tells them apart;
//   * text runs with font, size, bold, italic, underline, strike-out,
//     colour and sub/superscript; tabs as tabs, line breaks as breaks;
//   * a link with a target as a hyperlink whose relationship is the target
//     (the item's tag, also for the program's own "qv://" links); a link
//     without a target as plain runs that keep their look;
//   * pictures as PNG, inline in their paragraph at their display size;
//   * breaks (horizontal lines) as an empty paragraph with a bottom border;
//   * tables row by row, cells spanning columns with a grid span, cells
//     spanning rows with vertical merges, nested tables inside their cells.
// Not written: foreign inline objects, item tags other than link targets,
// checkpoints, and the program's own properties; they have no place a
// word processor would read.
//
// The output is the same for the same document: entries carry a fixed
// time, so a package can be compared byte for byte.

#include "qvRichDoc.h"

#include <QByteArray>
#include <stdexcept>

class TDocxWriter {
public:
    // The package's bytes. Raises std::runtime_error when the archive
    // library fails (out of memory).
    static QByteArray write(const TRichDoc& doc);
};
