#pragma once
// The RTF reader: RTF (the exchange format of the render pipeline, module
// content and the clipboard) into a rich-text document (qvRichDoc.h).
//
// RTF reaches the reader from three kinds of writers: the program's own
// renderers and writer, word processors, and module files of unknown
// origin. The reader is therefore tolerant and defensive at once:
//
// Tolerated: a fragment without the "{\rtf1" header (read as the body of a
// document); groups left open at the end (closed, as their closing braces
// would close them, and counted: TRtfReadReport); surplus closing braces
// (ignored); input cut off inside a control word or a "\'" escape; unknown
// control words and "\*" destinations (skipped); "\'hh" in the code page of
// the current font ("\fcharset", "\cpg") or of the document ("\ansicpg",
// "\ansi", "\mac", "\pc", "\pca"), multi-byte code pages included; "\uN" with
// negative N and any "\ucN"; rows of different cell counts; a default font
// size of 10 pt when the RTF sets none; control bytes among the text, which
// no RTF writer writes (binary junk: dropped, and counted).
// The report (TRtfReadReport::readWhole) tells a caller that keeps what it
// reads whether anything of the input was lost on the way.
//
// Kept: text with its character formatting (font, size, bold, italic, the
// underline kinds, strike-out, colours, highlight and shading, sub- and
// superscript, protection, right-to-left runs); paragraphs with alignment,
// indents, spacing, line height, direction and shading; line breaks and
// tabs; tables, nested to any depth the paragraphs name ("\itap",
// "\nestcell", "\nestrow", "\nesttableprops"), with column widths, merged
// cells, cell shading and vertical alignment; HYPERLINK fields (also with
// "\l" anchors) as links; bookmarks as checkpoints; PNG and JPEG pictures;
// EMF, WMF, bitmaps, other picture kinds and pictures that do not decode as
// a placeholder picture of their size that keeps the picture's own words
// and bytes, which the writer gives back unchanged; an empty paragraph with a bottom border as a break
// (horizontal line); footnotes ("\footnote") as the plain text of the
// note kept on its mark (TRichItem::footnote; the mark is the "\chftn"
// number or the short text written just before the note, else the note's
// number); our own destinations (below).
//
// Not read: the style sheet ("\s", "\cs" and what they define). Writers
// repeat a style's formatting on each run, as RTF asks; text that relies on
// a style alone gets the default formatting.
//
// Refused, and why:
//   * "\object" (embedded OLE objects): the object data is never looked at,
//     let alone run; only the "\result" a writer stored for readers like us
//     (ordinary RTF, usually a picture) is read. Shapes ("\shp") likewise
//     give only their "\shprslt".
//   * Fields other than HYPERLINK (INCLUDETEXT, INCLUDEPICTURE, DDE, macros
//     and all others): the instruction is not acted on; only the result text
//     the writer stored is kept, as plain text. Nothing is fetched from a
//     file or the network.
//   * Hidden text ("\v"), headers, footers, annotations, the style sheet
//     and the document information: not shown, so not read. Of a footnote
//     only the text is kept: its pictures and fields are not.
//   * Groups nested deeper than maxGroupDepth are skipped with their content
//     (so malicious nesting costs neither stack nor memory), pictures whose
//     data passes maxPictureBytes for the whole document are dropped,
//     pictures whose decoded size would pass the image allocation limit are
//     not decoded (they show as a placeholder, their bytes kept), and
//     tables stop growing at maxTableCells cells.
//   * Pictures are costly in memory however little RTF they take: a
//     metafile group of a few bytes asks for a placeholder of its stated
//     size (up to 2048 x 2048 pixels), a small PNG can decode to a large
//     image. The images of a document's pictures, decoded pictures and
//     placeholders alike, stay within maxImageMemory, counting the pictures
//     it already holds (TRichDoc::pictureMemory), so a chapter read verse by
//     verse has one bound; a picture that would pass it becomes one small
//     placeholder shared by all such pictures.
// A raw "rtf" value in module text passes through this reader like all other
// RTF, so it cannot bring objects, active fields or files with it either.
//
// Our own destinations, all starred so that other readers skip them (the
// writer in qvRtfWriter.h writes them):
//   {\*\qvtag T}     the tag of the items that follow in the group: text runs
//                    and pictures (until the group ends or "\plain")
//   {\*\qvname N}    the name of the pictures that follow, likewise
//   {\*\qvcp{\*\qvname N}{\*\qvtag T}}
//                    a checkpoint on the next item of the same part, or at
//                    the end of the part when no item follows
//   {\*\qvendcp{\*\qvname N}{\*\qvtag T}}
//                    a checkpoint after the items of its paragraph: the
//                    end of the part (after an empty last line, a \qvcp
//                    would mark that line instead)
//   {\*\qvtbl{\*\qvname N}{\*\qvtag T}{\*\qvcp ...}}
//                    name, tag and checkpoint of the next table that begins
//                    (written in the first paragraph of the table's first
//                    cell; several of them belong to tables opened there
//                    in order, outermost first)
//   {\*\qvpar}       this empty paragraph is an item of its cell even though
//                    a nested table comes right before the cell's end
// Link targets need nothing of ours: a link's target is its tag.

#include "qvRichDoc.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextCharFormat>

#include <atomic>
#include <functional>
#include <memory>

// Sub- and superscript text drawn larger than RTF sizes it: a reader given
// this makes the styles of such text at the larger size as it makes them,
// so a render need not resize the finished document (which re-formats every
// run of those styles). One record serves every read of one render, so all
// its reads share the styles; the render's last step resizes the other
// sub- and superscript styles and passes over these (styles()).
struct TRtfSubSupStyles {
    // Styles below this keep their size; text of their look uses them as
    // it is.
    int from = 0;
    // The look as read (textLook) and the style of the larger size made for
    // it.
    QList<QPair<QTextCharFormat, int>> made;
    // The larger size of a look: a third more than its size (10 pt when it
    // has none), in whole points.
    static qreal size(const QTextCharFormat& look);
    QList<int> styles() const;
};

struct TRtfReadOptions {
    int maxGroupDepth = 256;                   // deeper groups are skipped with their content
    qint64 maxPictureBytes = 64 * 1024 * 1024;  // decoded picture data of one document
    int imageAllocationLimitMB = 128;          // per decoded image
    qint64 maxImageMemory = 256 * 1024 * 1024;  // images of all pictures of the document, in bytes
    int maxTableCells = 100000;                // of one document
    int maxTableDepth = 32;                    // nesting of tables
    double defaultFontSize = 10;               // points, for text the RTF gives no size
    // When set, the items read into the part itself (not those in the cells
    // of tables read) get the tag it makes of the tag the RTF gives them.
    std::function<QString(const QString&)> itemTag;
    // Paragraphs are given no style numbered below this one, even one of
    // the same look (a new style is added instead).
    int firstParaStyle = 0;
    // When set, sub- and superscript styles are made at their larger size
    // (TRtfSubSupStyles); not owned.
    TRtfSubSupStyles* subSupStyles = nullptr;
    // When set and it turns true (from another thread), reading stops where
    // it looks next (every few thousand tokens or paragraphs) and nothing is
    // added to the document; not owned.
    const std::atomic<bool>* cancel = nullptr;
    // Text of more characters than this (0: no bound) ends the reading at
    // the end of the paragraph that passes it, or a quarter further on in a
    // paragraph that does not end; the rest is not read. For a reader that
    // can show only so much.
    qint64 maxTextChars = 0;
};

// What the reader met besides what it kept; nothing here stops reading.
struct TRtfReadReport {
    bool header = false;         // the input began with "{\rtf"
    int unclosedGroups = 0;      // groups still open at the end
    int groupsTooDeep = 0;       // groups skipped for their depth
    int objectsRefused = 0;      // "\object" groups
    int fieldsFlattened = 0;     // fields other than HYPERLINK, reduced to their result
    int picturesDropped = 0;     // pictures whose data passed maxPictureBytes
    int placeholderPictures = 0; // pictures not drawn: kinds not drawn here, damaged or too large
    int picturesOverMemoryBound = 0;  // pictures shown as the small placeholder for maxImageMemory
    int tableCellsDropped = 0;   // table cells over maxTableCells
    int binaryBytes = 0;         // control bytes (below 32: not tab, line feed, form feed, carriage
                                 // return) among the text: binary data, not RTF; dropped
    bool cut = false;            // reading ended at maxTextChars: the rest of the input was not read
    bool cancelled = false;      // reading was cancelled: nothing was added

    // The document holds all that the input holds, as far as the reader can
    // tell: no group was left open (the input was cut short, or its end
    // lost), none was skipped for its depth, no binary junk was dropped from
    // the text, no picture or table cell was dropped for a bound, and the
    // reading was neither cut nor cancelled. Refusals (objects, fields
    // flattened) are the reader's rule, not a loss: they do not count. A
    // document not read whole must never be written back over its source,
    // since whatever the reader could not read would be gone.
    //
    // One group open is no loss when it is the document's own: writers of
    // old drop the final brace of a document they write whole. With the
    // header, every other group lies inside that one, so a single group
    // open at the end can only be it; any group open inside it means the
    // input ended before its text did.
    bool readWhole() const
    {
        const bool closed = unclosedGroups == 0 || (header && unclosedGroups == 1);
        return closed && groupsTooDeep == 0 && binaryBytes == 0 && picturesDropped == 0 && tableCellsDropped == 0 &&
               !cut && !cancelled;
    }
};

class TRtfReader {
public:
    explicit TRtfReader(const TRtfReadOptions& options = {}) : options_(options) {}

    // Appends the content of rtf at the end of the part. Text and paragraph
    // styles the document's style sheet lacks are added to it.
    TRtfReadReport read(const QByteArray& rtf, TRichDoc& doc, const TRichPart& part) const;
    TRtfReadReport read(const QByteArray& rtf, TRichDoc& doc) const { return read(rtf, doc, doc.root()); }
    // RTF held in a string: characters above 127 outside escapes are text
    // as they are (not bytes of a code page).
    TRtfReadReport read(const QString& rtf, TRichDoc& doc, const TRichPart& part) const;

private:
    TRtfReadReport readBytes(const QByteArray& rtf, bool utf8Text, TRichDoc& doc, const TRichPart& part) const;
    TRtfReadOptions options_;
};

// The reader fed in pieces, for a writer that makes its RTF as it goes (the
// verse renderer): the document's header and tables are given as values
// rather than as text, and each piece is read on from where the one before
// stopped, so nothing is joined into one text and read again. What the
// pieces make is the same as what the reader makes of the header, the
// tables and the pieces written one after another into one text.
struct TRtfFontEntry {
    int number = 0;
    QString name;     // as it would stand in the table, unescaped
    int charset = 0;  // "\fcharset"
};

class TRtfPieceReader {
public:
    // Reads for doc (whose pictures count against the image bound).
    explicit TRtfPieceReader(TRichDoc& doc, const TRtfReadOptions& options = {});
    ~TRtfPieceReader();
    TRtfPieceReader(const TRtfPieceReader&) = delete;
    TRtfPieceReader& operator=(const TRtfPieceReader&) = delete;

    // The font table and colour table as if read from the header; an
    // invalid colour is an empty entry (the automatic colour).
    void setFonts(const QList<TRtfFontEntry>& fonts);
    void setColors(const QList<QColor>& colors);
    // The next piece of RTF: whole tokens (a piece never ends inside a
    // control word); characters above 127 are text as they are. The first
    // piece decides whether the input is a document ("{\rtf").
    void feed(QStringView rtf);
    // Text at the current state, as if it were written escaped into the
    // RTF: nothing in it is read as RTF ("\\", "{" and "}" are characters;
    // line breaks are dropped as in RTF text). A piece before it must not
    // end inside a control word.
    void text(QStringView text);
    // Appends what the pieces hold at the end of the part (the document
    // itself when it is invalid), as TRtfReader::read does; the reader is
    // spent.
    TRtfReadReport finish(const TRichPart& part);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The picture shown in place of one that cannot be drawn here (metafiles,
// device-dependent bitmaps, unknown kinds, damaged or oversized pictures):
// a light box with a cross and, where they fit, the words of
// RtfPlaceholderText, of the given size (176 x 56 when none; kept between
// 8 x 8 and 2048 x 2048). Such a picture keeps what its source wrote
// (TRichItem::pictureSource), and the writer writes that back.
QImage RtfPlaceholderPicture(QSize size = {});
// Whether image is one that RtfPlaceholderPicture made.
bool IsRtfPlaceholderPicture(const QImage& image);
// The words of the placeholder, in the interface language.
QString RtfPlaceholderText();
