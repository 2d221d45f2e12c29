#pragma once
// Rich-text documents: the model behind every rendered chapter, popup, topic
// and editor of the program.
//
// A TRichDoc is a QTextDocument (views show it with QTextEdit::setDocument)
// read and written through an item model that the renderers, views and book
// modules share:
//
//   * A document is a tree of parts. The root part is the whole document;
//     every table cell is a part of its own (TRichPart), and cells hold
//     nested tables in turn.
//   * A part holds items in order (TRichItem): text runs, pictures, tables,
//     breaks (horizontal lines) and foreign inline objects. Items are numbered
//     from 0 inside their part. An item begins a paragraph, begins a new line
//     inside a paragraph (after a line break), or continues the line of the
//     item before it. A table and a break always begin a paragraph.
//   * Every item carries a string tag; pictures, tables and breaks a name as
//     well. Any item may carry one checkpoint (a name and a tag: a marker of
//     no width at the start of the item), and a part may carry one more
//     checkpoint at its end, after its last item.
//   * A text item may be the mark of a footnote: it carries the note's
//     text (plain text, paragraphs split by line feeds) and shows only the
//     mark; readers of the document get the note from the mark.
//   * Text items refer to a text style and paragraphs to a paragraph style of
//     a style sheet (TRichStyleSheet) by index. A link is a text item whose
//     text style is a link style; its target is the item's tag.
//
// How the tree maps onto QTextDocument (the invariants every change keeps):
//
//   * A text item is a maximal run of one character format inside a block,
//     ended by a line separator (U+2028, the line break), an object
//     character (U+FFFC) or the block end. An empty paragraph is an empty
//     block: one empty text item whose format is kept in the block format
//     (RichProp::ItemFormat; not in the block's character format, which in
//     the first block of a table cell is the cell's own format). An empty
//     line (two line breaks in a row, or one at the end of a paragraph) is an
//     empty text item whose format is that of the line separator before it.
//   * A picture is one U+FFFC with a QTextImageFormat. The image is a
//     resource of the document under the format's name ("qvimg:<n>"); an
//     explicit display size is the format's width and height. A picture
//     shown as a placeholder keeps what its source wrote (its bytes, its
//     RTF words) in the format, so that it travels with the picture
//     through copies, fragments and undo, and is written back.
//   * A table is a QTextTable; its tag, name and checkpoint are properties of
//     its table format. A break is an empty block carrying BreakWidth.
//   * Everything else of ours lives in user properties of the formats
//     (RichProp below): the style index of a text run, the paragraph style
//     index of a block, tags, names, checkpoints. The look of a style is
//     copied into every run that uses it; applyTextStyle/applyParaStyle copy
//     it again after the style sheet changed.
//   * QTextDocument needs blocks where the item model has none: a document or
//     cell always starts with a block, and a table always has a block before
//     and after it. Such a block is not an item when it is empty and carries
//     no paragraph style index (every paragraph made through this API
//     carries one) and it is the only block of its part or stands next to a
//     table. Appending to a part reuses such a block instead of adding
//     another. A table cell always has at least one item, as the renderers
//     expect: a cell without items shows its first block as an empty
//     paragraph.
//   * An item's checkpoint is stored in its run's format, so Qt copies it
//     into every piece when it splits the run (a link or a new look over
//     part of it, a paragraph break inside it). A piece whose item before it
//     in the part carries the same checkpoint is therefore that checkpoint
//     going on, not a second one (RichContinuesCheckpoint): the walks list
//     it once, at its first piece; setCheckpoint changes or removes all its
//     pieces; the RTF writer writes it once.
//   * The end checkpoint of a part is stored in the block format of the
//     part's last block and is read only from there (an editor that splits
//     that block copies the property into the new block, but only the last
//     copy counts). Appending an item moves it onto that item, so "add a
//     checkpoint, then the item" marks the item, and a checkpoint added last
//     stays at the end.
//
// TRichItem and TRichPart are snapshots: they hold document positions and
// are valid until the document changes. Every change goes through TRichDoc
// (or a QTextCursor of the editor); take fresh items after it.
//
// Everything here is widget-free and runs on the thread that owns the
// document.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextFrame;
class QTextTable;
class TRichItem;
struct TRichChild;

// Our properties inside Qt's text formats.
namespace RichProp {
enum : int {
    StyleNo = QTextFormat::UserProperty + 0x5100,  // char format of a text item: text style index
    ParaNo,             // block format: paragraph style index (its presence makes a block a paragraph)
    Tag,                // item tag (char format; table format of a table; block char format of a break)
    Name,               // item name (pictures, tables, breaks)
    CpPresent,          // bool: the item carries a checkpoint
    CpName,             // its name
    CpTag,              // its tag
    EndCpPresent,       // block format of a part's last block: checkpoint at the end of the part
    EndCpName,
    EndCpTag,
    Protected,          // char format, bool: protected text (the editor refuses to change it)
    ReadOnly,           // block format, bool: read-only paragraph
    Charset,            // char format, int: font character set of the text (for 8-bit writers)
    RightToLeft,        // char format, bool: right-to-left text run
    UnderlineKind,      // char format, int TRichUnderline: underline kinds Qt cannot draw
    BreakWidth,         // block format of a break: line width in pixels
    BreakColor,         // block format of a break: line colour (absent: the text colour)
    ItemFormat,         // block format, QTextCharFormat: the item format of an empty paragraph or break
    Footnote,           // char format, QString: the text of the note whose mark this run is
    ImageSource,        // char format of a picture or table cell, QString: the picture's location as
                        // the imported page wrote it (for pictures that arrive later)
    PictData,           // char format of a picture shown as a placeholder, QByteArray: its own bytes
    PictHeader,         // ... QString: the RTF control words of its picture group (kind, sizes, scales)
    PictSize,           // ... QSizeF: the display size those words gave when they were read
};
}

// Underline kinds of rich text. Qt draws the ones it knows; the others are
// drawn as the nearest Qt style and remembered in RichProp::UnderlineKind.
enum class TRichUnderline : int {
    None,
    Single,
    Double,
    Thick,
    Dotted,
    ThickDotted,
    Dash,
    ThickDash,
    DashDot,
    DashDotDot,
    Wave,
    Word,
};
// The kind of a character format: the remembered kind, else the kind of
// Qt's underline style.
TRichUnderline RichUnderlineOf(const QTextCharFormat& f);
// Sets both the remembered kind (for kinds Qt does not have) and Qt's style.
void RichSetUnderline(QTextCharFormat& f, TRichUnderline kind);

// A picture that cannot be drawn here (a metafile, a damaged or unknown
// picture) is shown as a placeholder image; what its source wrote is kept
// beside it, so that writing the document gives the picture back unchanged
// instead of the placeholder.
struct TRichPictureSource {
    QString header;   // the control words of its RTF picture group, "\pict" and the data left out
    QByteArray data;  // the picture's bytes
    QSizeF size;      // the display size in pixels that the header gave
    friend bool operator==(const TRichPictureSource&, const TRichPictureSource&) = default;
};

struct TRichCheckpoint {
    QString name;
    QString tag;
    friend bool operator==(const TRichCheckpoint&, const TRichCheckpoint&) = default;
};

// ---- Styles ----

// A text style: a name for people and the look its runs get. The look is a
// QTextCharFormat holding only look properties: font family and point size,
// weight, italic, underline, strike-out, colours, sub/superscript, the link
// flag (isAnchor: runs of this style are links), Protected, Charset,
// RightToLeft.
struct TRichTextStyle {
    QString name;
    bool standard = true;  // a fixed style of its sheet, not one made while reading or rendering
    int nextStyleNo = -1;
    QTextCharFormat look;
};

// A paragraph style: alignment, margins, first-line indent, spacing, line
// height, direction, background and ReadOnly, in a QTextBlockFormat.
struct TRichParaStyle {
    QString name;
    bool standard = true;
    QTextBlockFormat look;
};

class TRichStyleSheet {
public:
    // One text style (10 pt, no font family: the view's font) and one
    // paragraph style (no properties), both numbered 0.
    TRichStyleSheet();

    int textStyleCount() const { return int(text_.size()); }
    const TRichTextStyle& textStyle(int no) const;
    int addTextStyle(const TRichTextStyle& style);
    // Documents using the style keep their old look until
    // TRichDoc::applyTextStyle.
    void setTextStyle(int no, const TRichTextStyle& style);
    // The first style with exactly this look (after stripping item
    // properties), or -1.
    int findTextStyle(const QTextCharFormat& look) const;
    // That style, or a new non-standard one with this look.
    int findOrAddTextStyle(const QTextCharFormat& look);
    // Removes the text styles from no on (style 0 always stays). Items that
    // use them must be gone or moved to other styles first.
    void removeTextStylesFrom(int no);

    int paraStyleCount() const { return int(para_.size()); }
    const TRichParaStyle& paraStyle(int no) const;
    int addParaStyle(const TRichParaStyle& style);
    void setParaStyle(int no, const TRichParaStyle& style);
    int findParaStyle(const QTextBlockFormat& look) const;
    int findOrAddParaStyle(const QTextBlockFormat& look);
    // The same for paragraph styles.
    void removeParaStylesFrom(int no);

    // A format with the item and paragraph properties of RichProp removed:
    // what a style can hold.
    static QTextCharFormat textLook(const QTextCharFormat& format);
    static QTextBlockFormat paraLook(const QTextBlockFormat& format);

    // The mouse cursor a view shows over the links of documents of this
    // sheet (qvRvForceHyperText.h).
    Qt::CursorShape hypertextCursor() const { return hypertextCursor_; }
    void setHypertextCursor(Qt::CursorShape shape) { hypertextCursor_ = shape; }

private:
    QList<TRichTextStyle> text_;
    QList<TRichParaStyle> para_;
    Qt::CursorShape hypertextCursor_ = Qt::PointingHandCursor;
};

// ---- Parts and items ----

enum class TRichItemKind { Text, Picture, Table, Break, Object };

// How an appended item starts.
enum class TRichStart {
    Continue,      // on the line of the item before (a new paragraph when there is none, or after a table or break)
    NewLine,       // after a line break inside the paragraph
    NewParagraph,  // a new paragraph
};

// Where a checkpoint was found: item itemNo of part, or the part's end when
// itemNo equals the part's item count.
struct TRichCheckpointAt;

// The end of a part, taken before appending to it: its last child (block
// or table) that holds items and, in a paragraph, where its last item
// begins. Numbering the items of a part costs all of its blocks; a builder
// that appends item after item and wants to know what it just appended
// would pay that at every step, and its whole build would grow with the
// square of the part. The mark lets TRichPart::itemsSince and itemsFrom
// begin at the child's last item instead: the items before it are neither
// counted nor taken apart, even when everything is joined to one paragraph.
//
// A mark holds while the part changes only from its child on: appends,
// and changes of the items of the child and after it (their formats,
// paragraphs, tags, a merge of a new paragraph into the child). Items
// appended at the end never change what comes before the last paragraph,
// so a builder's marks hold as a matter of course.
struct TRichEndMark {
    QTextBlock block;             // the child: a block ...
    QTextTable* table = nullptr;  // ... or a table
    int start = -1;               // where the child began when the mark was taken
    int end = -1;                 // the part's last position then
    int tail = -1;                // a paragraph child: where its last item began
    int items = 0;                // items of the part from the child's last item on: 1, or 0 for a
                                  // part without items (not the empty paragraph of an empty cell)
    bool partStart = false;       // the child is the first of the part
};

enum class TRichWalk {
    Cells,          // a table is not visited itself; its cells are, where it stands
    TablesAndCells  // the table item first, then its cells
};

class TRichPart {
public:
    TRichPart() = default;
    // The whole document.
    explicit TRichPart(const QTextDocument* doc);
    // One cell of a table (the cell at row, column: a cell merged over
    // several is named by its top-left position).
    TRichPart(QTextTable* table, int row, int column);

    bool isValid() const { return doc_ != nullptr; }
    bool isCell() const { return table_ != nullptr; }
    const QTextDocument* document() const { return doc_; }
    QTextTable* table() const { return table_; }
    int row() const { return row_; }
    int column() const { return col_; }

    // First and last cursor position inside the part.
    int firstPosition() const;
    int lastPosition() const;
    // The block that holds the last cursor position.
    QTextBlock lastBlock() const;

    QList<TRichItem> items() const;
    // The items from the one that holds position on, numbered as in
    // items(): from the first item of the paragraph (or the table) of the
    // last item that begins at or before position, to the end of the part
    // (everything when no item begins there). Only the blocks from that one
    // on are taken apart; those before are merely counted. Without
    // numbered they are not even counted and every index() is -1, which
    // is what a caller that only changes the items (their tags, styles,
    // paragraphs) needs: the cost is then that of the items returned and
    // of one pass over the part's blocks (with an end mark, see below, not
    // even that).
    QList<TRichItem> itemsFrom(int position, bool numbered = true) const;
    // The first of those: the items of itemsFrom(position, false) up to
    // the end of the paragraph (or table) that holds position, at the cost
    // of that paragraph and of one pass over the part's blocks. What a
    // look at the caret needs, whatever the length of the part after it.
    QList<TRichItem> itemsAround(int position) const;
    // Counts without taking items apart.
    int itemCount() const;

    // The end of the part as it is now, for a builder that goes on
    // appending to it (see TRichEndMark).
    TRichEndMark endMark() const;
    // The items appended since the mark was taken, unnumbered (index() -1):
    // those numbered from the item count the part had then, found without
    // the items before the mark. The empty paragraph a cell without items
    // shows is counted by neither: all items of a cell that was empty are
    // new, and nothing is while it stays empty.
    QList<TRichItem> itemsSince(const TRichEndMark& mark) const;
    // Of those, the items that begin a paragraph (no tables), at the cost
    // of the paragraphs' first items: a paragraph begun before the mark
    // and joined since is not one of them.
    QList<TRichItem> paragraphsSince(const TRichEndMark& mark) const;
    // The items from the last one that begins at or before position on
    // (all of them when none does),
    // unnumbered, for a position at or after the start of the mark's
    // child. For a position at or after the mark's last item the cost is
    // that of the items from that one on: what a builder that just
    // appended needs, the item before its new ones and the new ones.
    QList<TRichItem> itemsFrom(int position, const TRichEndMark& mark) const;
    std::optional<TRichCheckpoint> endCheckpoint() const;

    // Visits the items in document order, entering table cells row by row,
    // column by column (cells merged away skipped), to any depth. The walk
    // stops when visit answers false; the result is then false.
    bool walk(const std::function<bool(const TRichItem&)>& visit, TRichWalk mode = TRichWalk::Cells) const;

    // Checkpoints in document order: an item's checkpoint, then (for a
    // table) those inside its cells, and each part's end checkpoint after
    // its items.
    QList<TRichCheckpointAt> checkpoints() const;
    std::optional<TRichCheckpointAt> findCheckpoint(const std::function<bool(const TRichCheckpoint&)>& match) const;
    std::optional<TRichCheckpointAt> findCheckpointByName(const QString& name) const;
    std::optional<TRichCheckpointAt> findCheckpointByTag(const QString& tag) const;

    friend bool operator==(const TRichPart&, const TRichPart&) = default;

private:
    QList<TRichItem> collectItems(const std::vector<TRichChild>& children, size_t from, int base,
                                  bool fromPartStart = true, bool emptyCellParagraph = true,
                                  int resumeAt = -1, bool firstOfEachBlock = false,
                                  size_t to = SIZE_MAX) const;
    bool markHolds(const TRichEndMark& mark) const;

    const QTextDocument* doc_ = nullptr;
    QTextTable* table_ = nullptr;
    int row_ = -1;
    int col_ = -1;
};

class TRichItem {
public:
    TRichItemKind kind() const { return kind_; }
    bool isText() const { return kind_ == TRichItemKind::Text; }
    const TRichPart& part() const { return part_; }
    int index() const { return index_; }

    // Document positions the item covers: [position, position + length).
    // Empty text items and breaks have length 0 at the start of their
    // content; a table covers its frame.
    int position() const { return pos_; }
    int length() const { return len_; }
    bool startsParagraph() const { return newPara_; }
    // Begins a new line: a paragraph, or after a line break.
    bool startsLine() const { return newLine_; }

    QString text() const { return textLen_ > 0 ? blockText_.mid(textFrom_, textLen_) : QString(); }
    int styleNo() const;  // text items (0 for a run made elsewhere); -1 for other items
    int paraNo() const;   // the paragraph style of the item's block; 0 when it has none
    QString tag() const;
    QString name() const;
    std::optional<TRichCheckpoint> checkpoint() const;
    // A link: a text item of a link style. Its target is its tag.
    bool isLink() const;
    // The note's text when the item is the mark of a footnote.
    std::optional<QString> footnote() const;

    // The format that carries the item's properties: the run's char format,
    // the block's ItemFormat (empty paragraphs, breaks) or the table format.
    const QTextFormat& format() const { return fmt_; }
    QTextCharFormat charFormat() const { return fmt_.toCharFormat(); }
    QTextBlock block() const { return block_; }

    // Pictures.
    QImage image() const;
    QSizeF explicitSize() const;  // width and height set for display; empty: the picture's own size
    // What the source wrote of a picture shown as a placeholder; none for a
    // picture drawn from its image.
    std::optional<TRichPictureSource> pictureSource() const;

    // Breaks.
    int breakWidth() const;
    QColor breakColor() const;

    // Tables.
    QTextTable* table() const { return table_; }
    QList<TRichPart> cells() const;  // row by row, cells merged away skipped

private:
    friend class TRichPart;
    friend class TRichDoc;
    TRichPart part_;
    int index_ = -1;
    TRichItemKind kind_ = TRichItemKind::Text;
    int pos_ = 0;
    int len_ = 0;
    int fmtPos_ = -1;  // the character holding the item's char format; -1: the block's ItemFormat
    bool newPara_ = false;
    bool newLine_ = false;
    // The text of a run: textLen_ characters of its block's text (shared by
    // the items of the block) from textFrom_, taken out when asked for;
    // most walks never ask.
    QString blockText_;
    int textFrom_ = 0;
    int textLen_ = 0;
    QTextFormat fmt_;
    QTextBlock block_;
    QTextTable* table_ = nullptr;
};

struct TRichCheckpointAt {
    TRichPart part;
    int itemNo = -1;
    TRichCheckpoint checkpoint;
};

// Whether item, the item right after before in their part, carries the
// checkpoint of before as a piece of one split run (see above). Tables keep
// theirs in the table format: never a piece.
bool RichContinuesCheckpoint(const TRichItem& before, const TRichItem& item);

// ---- The document ----

class TRichDoc : public QTextDocument {
    Q_OBJECT
public:
    // Without a style sheet the document makes its own.
    explicit TRichDoc(std::shared_ptr<TRichStyleSheet> styles = nullptr, QObject* parent = nullptr);
    ~TRichDoc() override;

    // The model of a view's document, or null.
    static TRichDoc* of(QTextDocument* doc) { return qobject_cast<TRichDoc*>(doc); }

    // Also forgets the pictures: their images go with the resources.
    void clear() override;

    TRichStyleSheet& styles() const { return *styles_; }
    std::shared_ptr<TRichStyleSheet> sharedStyles() const { return styles_; }
    // Takes sheet as the document's style sheet from now on. The sheet must
    // number the styles the document uses as its own did: a document built
    // on another thread with a copy of a view's sheet shares the view's
    // sheet again once the copy has been copied back into it.
    void setSharedStyles(std::shared_ptr<TRichStyleSheet> sheet);
    TRichPart root() const { return TRichPart(this); }

    // ---- Building: everything is appended at the end of a part ----
    //
    // A builder that appends many items does it inside one edit block
    // (QTextCursor(doc).beginEditBlock() ... endEditBlock()), so that the
    // document's bookkeeping runs once and not per item.

    // Text in text style styleNo. A new paragraph gets paragraph style
    // paraNo (-1: that of the paragraph before, 0 when there is none). Line
    // feeds, carriage returns and U+2029 in the text start further
    // paragraphs of the same style, U+2028 further lines; characters that
    // would break the document structure (U+FFFC, U+FDD0, U+FDD1, lone
    // surrogates) become U+FFFD and other control characters but tab are
    // dropped. Empty text with NewParagraph or NewLine makes an empty item.
    // When the style is a link style, the tag is the link's target.
    void appendText(const TRichPart& part, const QString& text, int styleNo, int paraNo = -1,
                    TRichStart start = TRichStart::NewParagraph, const QString& tag = {});
    // The mark of a footnote, continuing the line: mark is what the text
    // shows (one line; "*" when empty), note the note's text. The mark is an
    // item of its own even beside text of the same style.
    void appendFootnote(const TRichPart& part, const QString& mark, int styleNo, const QString& note,
                        int paraNo = -1, TRichStart start = TRichStart::Continue, const QString& tag = {});
    // A picture; size (when not empty) is its display size in pixels. A
    // picture shown as a placeholder gets the source it stands for.
    void appendPicture(const TRichPart& part, const QImage& image, int paraNo = -1,
                       TRichStart start = TRichStart::NewParagraph, const QString& name = {},
                       const QString& tag = {}, QSizeF size = {},
                       const std::optional<TRichPictureSource>& source = std::nullopt);
    // Bytes of the images the document holds for its pictures: those of
    // every picture appended since it was last cleared (a removed picture's
    // image stays a resource until then), an image shared by several
    // pictures counted once. Readers of untrusted content keep a document's
    // pictures within a bound by it.
    qint64 pictureMemory() const { return pictureMemory_; }
    // A horizontal line in a paragraph of its own.
    void appendBreak(const TRichPart& part, int width = 1, const QColor& color = {}, const QString& tag = {},
                     int paraNo = -1);
    // A table of rows x columns empty cells; fill the cells as parts.
    QTextTable* appendTable(const TRichPart& part, int rows, int columns, const QTextTableFormat& format,
                            const QString& name = {}, const QString& tag = {});
    // A checkpoint on the next item appended to the part, or at the part's
    // end when none follows (a later call replaces it).
    void appendCheckpoint(const TRichPart& part, const TRichCheckpoint& checkpoint);

    // ---- Changing items ----

    void setTag(const TRichItem& item, const QString& tag);
    void setName(const TRichItem& item, const QString& name);
    // The pieces of the item's checkpoint that follow it change with it
    // (the item must be numbered: from its part's items()).
    void setCheckpoint(const TRichItem& item, const std::optional<TRichCheckpoint>& checkpoint);
    void setEndCheckpoint(const TRichPart& part, const std::optional<TRichCheckpoint>& checkpoint);
    // Text items: the run gets the look of style styleNo.
    void setStyleNo(const TRichItem& item, int styleNo);
    // The format a run of format f gets from setStyleNo(styleNo): the
    // style's look with the run's tag, checkpoint and note.
    QTextCharFormat formatWithStyle(const QTextFormat& f, int styleNo) const;
    // The paragraph of the item gets the look of paragraph style paraNo.
    void setParaNo(const TRichItem& item, int paraNo);
    void setPictureSize(const TRichItem& item, QSizeF size);
    // Removes items first .. first + count - 1 of the part. Whole paragraphs
    // go with their paragraph; a part left without items is empty.
    void removeItems(const TRichPart& part, int first, int count);

    // Styles: change a style of the sheet and give every run or paragraph of
    // this document that uses it the new look.
    void setTextStyle(int no, const TRichTextStyle& style);
    void setParaStyle(int no, const TRichParaStyle& style);
    void applyTextStyle(int no);
    // The same for several styles at once, in one pass over the document.
    void applyTextStyles(const QList<int>& nos);
    void applyParaStyle(int no);

    // ---- Cropping ----

    // Keeps items first .. end - 1 of the part and removes everything else;
    // end = the part's item count keeps the rest of the part and its end
    // checkpoint. Items of a table cell become the whole document. The first
    // paragraph keeps its paragraph format. False (nothing changed) for a
    // range outside the part or an empty range.
    bool cropToItems(const TRichPart& part, int first, int end);
    // Keeps the items from the first checkpoint named first up to the item
    // before the next checkpoint named second (searched after the first in
    // document order); when second is empty or not found, up to the end of
    // the first one's part. False, and nothing changed, when first is not
    // found or the two lie in different parts.
    bool cropBetweenCheckpoints(const QString& first, const QString& second);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QTextCharFormat runFormat(int styleNo, const QString& tag, const std::optional<TRichCheckpoint>& cp) const;
    QTextBlockFormat blockFormat(int paraNo) const;
    std::optional<TRichCheckpoint> takeEndCheckpoint(const TRichPart& part);
    // The same for the part's last block, whose format is f.
    std::optional<TRichCheckpoint> takeEndCheckpoint(const QTextBlock& last, QTextBlockFormat f);
    // A cursor at the end of the part, in a block ready for an item that
    // starts as given; the block is a paragraph of style paraNo when a new
    // one was begun (or an unused one taken). last is the part's last block
    // and lf its format.
    QTextCursor prepareAppend(const TRichPart& part, const QTextBlock& last, const QTextBlockFormat& lf,
                              TRichStart start, int paraNo, bool ownParagraph, std::optional<TRichCheckpoint>& cp);
    // One line of appendText, its text cleaned.
    void appendLine(const TRichPart& part, const QString& run, int styleNo, int paraNo, TRichStart how,
                    const QString& tag);
    void setItemCharProperty(const TRichItem& item, const std::function<void(QTextFormat&)>& change);

    std::shared_ptr<TRichStyleSheet> styles_;
    // The formats runFormat made for runs without a checkpoint, by style
    // and tag.
    struct TRunFormat {
        QTextCharFormat look;  // of the style when the format was made
        QTextCharFormat format;
    };
    mutable QHash<std::pair<int, QString>, TRunFormat> runFormats_;
    // The styles, tags and formats of the last few runs runFormat served
    // from runFormats_, the oldest replaced first (style -1: an empty slot).
    struct TRecentRunFormat {
        int styleNo = -1;
        QString tag;
        TRunFormat kept;
    };
    void keepRecent(int styleNo, const QString& tag, const TRunFormat& kept) const;
    mutable std::array<TRecentRunFormat, 4> recentRuns_;
    mutable size_t recentNext_ = 0;
    int imageCounter_ = 0;
    qint64 pictureMemory_ = 0;
    QSet<qint64> pictureImages_;  // QImage::cacheKey of the images counted
};
