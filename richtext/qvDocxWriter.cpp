/*
 * Writes a rich text document as a DOCX package held in memory. DocumentXml lets TBodyWriter walk
 * the document, with part and table calling each other for nested tables, and collects link
 * targets and PNG pictures on the way. Their positions in these lists become the relationship ids
 * in the body, so the body has to be written before DocumentRelsXml and the media files, which
 * count through the same lists. write then packs the parts into a zip with libarchive, which
 * appends its output to a byte array. Failures in packing are thrown as std::runtime_error.
 */
#include "qvDocxWriter.h"

#include <QBuffer>
#include <QImage>
#include <QTextTable>
#include <QXmlStreamWriter>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Bounds both the styles defined in StylesXml and the levels used in openPara, so no paragraph
// refers to a heading style that does not exist.
constexpr int kMaxHeadingLevel = 10;
// Word processors read outline levels 0..8 only.
constexpr int kMaxOutlineLevel = 8;

// Elements and attributes are written with these namespace addresses, and the stream writer puts
// in the prefixes declared on the root element. Readers compare the addresses literally, so they
// must stay exactly as they are.
const QString kW = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main"_s;
const QString kR = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships"_s;
const QString kRelsNs = u"http://schemas.openxmlformats.org/package/2006/relationships"_s;
const QString kHyperlinkRel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink"_s;
const QString kImageRel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"_s;
const QString kWp = u"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"_s;
const QString kA = u"http://schemas.openxmlformats.org/drawingml/2006/main"_s;
const QString kPic = u"http://schemas.openxmlformats.org/drawingml/2006/picture"_s;
// English Metric Units per pixel at 96 dots per inch.
constexpr qint64 kEmuPerPx = 9525;

int Whole(double v)
{
    // Only NaN differs from itself; it becomes 0. The clamp below keeps infinite and huge values
    // within the range of int, where the conversion would otherwise be undefined.
    if (!(v == v))
        return 0;
    return int(std::lround(std::clamp(v, -1e9, 1e9)));
}

// A twip is a twentieth of a point and a pixel at 96 dots per inch is three quarters of a point,
// which makes 15 twips: 20 pixels give 300.
int Twips(double px) { return Whole(px * 15.0); }

// Gives six capital hex digits without the "#", as the format wants them; transparency is lost.
QString Hex(const QColor& c) { return c.name(QColor::HexRgb).mid(1).toUpper(); }

// The body of word/document.xml and the link targets it refers to.
class TBodyWriter {
public:
    // Only a reference is kept, so the stream writer must outlive this object.
    explicit TBodyWriter(QXmlStreamWriter& x) : x_(x) {}

    QStringList targets;    // relationship "rIdL<n>" is targets[n - 1]
    QList<QByteArray> pngs;  // relationship "rIdImg<n>", word/media/image<n>.png, is pngs[n - 1]

    // Writes the items of the document body or of one table cell. Paragraphs have no item of their
    // own for their end, so an open one is closed when the next paragraph, a table or a line
    // begins, or when the items run out.
    void part(const TRichPart& part)
    {
        const QList<TRichItem> items = part.items();
        // True while a "p" element is open. Tables and rules are not allowed inside a paragraph,
        // so both close it first.
        bool open = false;
        bool lastWasTable = false;
        for (const TRichItem& it : items) {
            if (it.kind() == TRichItemKind::Table) {
                closePara(open);
                table(it);
                lastWasTable = true;
                continue;
            }
            lastWasTable = false;
            if (it.kind() == TRichItemKind::Break) {
                closePara(open);
                horizontalLine(it);
                continue;
            }
            // The test for an open paragraph matters after a table or a rule: the next item may
            // not start a paragraph itself, but its run still needs one around it. The paragraph
            // is opened before the kind of item is looked at, so an item that writes nothing still
            // leaves a valid, empty one.
            if (!open || it.startsParagraph()) {
                closePara(open);
                openPara(it.block().blockFormat());
                open = true;
            } else if (it.startsLine()) {
                // A line break within a paragraph is a run of its own, placed before the run of
                // the item that starts the new line.
                x_.writeStartElement(kW, u"r"_s);
                x_.writeEmptyElement(kW, u"br"_s);
                x_.writeEndElement();
            }
            if (it.isText())
                textRun(it);
            else if (it.kind() == TRichItemKind::Picture)
                picture(it);
            // Foreign objects are not written (see the header).
        }
        closePara(open);
        // A cell ends with a paragraph, also after a nested table.
        if (part.isCell() && (items.isEmpty() || lastWasTable)) {
            // A cell without any paragraph makes word processors report the file as damaged.
            x_.writeEmptyElement(kW, u"p"_s);
        }
    }

private:
    void closePara(bool& open)
    {
        if (open)
            x_.writeEndElement();
        open = false;
    }

    // Opens the paragraph and writes its complete properties; the "p" element stays open for the
    // runs until closePara. The schema fixes the order of the properties, here pStyle, shd,
    // spacing, ind, jc, so a new one has to go in at its proper place.
    void openPara(const QTextBlockFormat& f)
    {
        x_.writeStartElement(kW, u"p"_s);
        x_.writeStartElement(kW, u"pPr"_s);
        const int level = std::clamp(f.headingLevel(), 0, kMaxHeadingLevel);
        if (level > 0) {
            // An empty element takes attributes until the next element is written, and it closes
            // itself. It must not get a writeEndElement, which would close its parent instead.
            x_.writeEmptyElement(kW, u"pStyle"_s);
            x_.writeAttribute(kW, u"val"_s, u"Heading%1"_s.arg(level));
        }
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush) {
            x_.writeEmptyElement(kW, u"shd"_s);
            x_.writeAttribute(kW, u"val"_s, u"clear"_s);
            x_.writeAttribute(kW, u"color"_s, u"auto"_s);
            x_.writeAttribute(kW, u"fill"_s, Hex(f.background().color()));
        }
        spacing(f);
        const int left = Twips(f.leftMargin()), right = Twips(f.rightMargin()), first = Twips(f.textIndent());
        if (left || right || first) {
            x_.writeEmptyElement(kW, u"ind"_s);
            x_.writeAttribute(kW, u"left"_s, QString::number(left));
            x_.writeAttribute(kW, u"right"_s, QString::number(right));
            // The format has no negative first-line indent. An indent of -18 pixels, or -270
            // twips, is written as hanging="270".
            if (first >= 0)
                x_.writeAttribute(kW, u"firstLine"_s, QString::number(first));
            else
                x_.writeAttribute(kW, u"hanging"_s, QString::number(-first));
        }
        if (f.hasProperty(QTextFormat::BlockAlignment)) {
            // Removes the flag for absolute alignment, which would otherwise make the comparisons
            // below fail for a paragraph that has it set.
            const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
            QString v = u"left"_s;
            if (a == Qt::AlignRight)
                v = u"right"_s;
            else if (a == Qt::AlignHCenter)
                v = u"center"_s;
            else if (a == Qt::AlignJustify)
                v = u"both"_s;
            x_.writeEmptyElement(kW, u"jc"_s);
            x_.writeAttribute(kW, u"val"_s, v);
        }
        x_.writeEndElement();  // pPr
    }

    void spacing(const QTextBlockFormat& f)
    {
        const int before = Twips(f.topMargin()), after = Twips(f.bottomMargin());
        QString line, rule;
        if (f.hasProperty(QTextFormat::LineHeightType)) {
            switch (f.lineHeightType()) {
            case QTextBlockFormat::ProportionalHeight:
                // Automatic line spacing is counted in 240ths of a line, so 150 percent gives 360.
                // The fixed and minimum heights are lengths and are given in twips.
                line = QString::number(Whole(f.lineHeight() * 240 / 100));
                rule = u"auto"_s;
                break;
            case QTextBlockFormat::FixedHeight:
                line = QString::number(Twips(f.lineHeight()));
                rule = u"exact"_s;
                break;
            case QTextBlockFormat::MinimumHeight:
                line = QString::number(Twips(f.lineHeight()));
                rule = u"atLeast"_s;
                break;
            // Other line height types write no line value, which leaves the spacing to the word
            // processor.
            default: break;
            }
        }
        if (!before && !after && line.isEmpty())
            return;
        x_.writeEmptyElement(kW, u"spacing"_s);
        // Paragraph distances cannot be negative in the format, so a negative margin is written as
        // 0.
        x_.writeAttribute(kW, u"before"_s, QString::number(std::max(before, 0)));
        x_.writeAttribute(kW, u"after"_s, QString::number(std::max(after, 0)));
        if (!line.isEmpty()) {
            x_.writeAttribute(kW, u"line"_s, line);
            x_.writeAttribute(kW, u"lineRule"_s, rule);
        }
    }

    // Writes the properties of one run. As with paragraphs, the schema fixes their order: rFonts,
    // b, i, strike, color, sz, u, shd, vertAlign, rtl.
    void runProps(const QTextCharFormat& f)
    {
        x_.writeStartElement(kW, u"rPr"_s);
        // Only the first family is used, as the format has no list of substitutes. It is set for
        // all four character classes below, or else the word processor would choose its own font
        // for some scripts.
        const QString family = f.fontFamilies().toStringList().value(0);
        if (!family.isEmpty()) {
            x_.writeEmptyElement(kW, u"rFonts"_s);
            for (const QString& a : {u"ascii"_s, u"hAnsi"_s, u"cs"_s, u"eastAsia"_s})
                x_.writeAttribute(kW, a, family);
        }
        if (f.fontWeight() >= QFont::DemiBold)
            x_.writeEmptyElement(kW, u"b"_s);
        if (f.fontItalic())
            x_.writeEmptyElement(kW, u"i"_s);
        if (f.fontStrikeOut())
            x_.writeEmptyElement(kW, u"strike"_s);
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
            x_.writeEmptyElement(kW, u"color"_s);
            x_.writeAttribute(kW, u"val"_s, Hex(f.foreground().color()));
        }
        // Sizes are in half points, so 10.5 points give 21. A format without a point size reports
        // 0 and writes nothing; the others are kept between 1 and 1638 points.
        if (f.fontPointSize() > 0) {
            x_.writeEmptyElement(kW, u"sz"_s);
            x_.writeAttribute(kW, u"val"_s, QString::number(std::clamp(Whole(f.fontPointSize() * 2), 2, 3276)));
        }
        if (f.fontUnderline() || f.underlineStyle() != QTextCharFormat::NoUnderline) {
            x_.writeEmptyElement(kW, u"u"_s);
            x_.writeAttribute(kW, u"val"_s, RichUnderlineOf(f) == TRichUnderline::Double ? u"double"_s : u"single"_s);
        }
        // Shading is used because the format's highlight property knows only a few named colours,
        // while shading takes any.
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush) {
            x_.writeEmptyElement(kW, u"shd"_s);
            x_.writeAttribute(kW, u"val"_s, u"clear"_s);
            x_.writeAttribute(kW, u"color"_s, u"auto"_s);
            x_.writeAttribute(kW, u"fill"_s, Hex(f.background().color()));
        }
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript ||
            f.verticalAlignment() == QTextCharFormat::AlignSubScript) {
            x_.writeEmptyElement(kW, u"vertAlign"_s);
            x_.writeAttribute(kW, u"val"_s, f.verticalAlignment() == QTextCharFormat::AlignSuperScript
                                                ? u"superscript"_s
                                                : u"subscript"_s);
        }
        if (f.boolProperty(RichProp::RightToLeft))
            x_.writeEmptyElement(kW, u"rtl"_s);
        x_.writeEndElement();  // rPr
    }

    void textRun(const TRichItem& it)
    {
        const QString text = it.text();
        // Leaves before a target is added, so an empty link uses up no relationship number.
        if (text.isEmpty())
            return;
        const QTextCharFormat f = it.charFormat();
        const QString target = it.isLink() ? it.tag() : QString();
        if (!target.isEmpty()) {
            // The id is taken from the list after appending, so the first link is rIdL1. Equal
            // targets are not merged: each linked item gets a number and a relationship of its
            // own.
            targets.append(target);
            x_.writeStartElement(kW, u"hyperlink"_s);
            x_.writeAttribute(kR, u"id"_s, u"rIdL%1"_s.arg(targets.size()));
        }
        x_.writeStartElement(kW, u"r"_s);
        runProps(f);
        // Tabs are elements of their own between the pieces of text.
        const QStringList pieces = text.split(u'\t');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                x_.writeEmptyElement(kW, u"tab"_s);
            if (pieces[i].isEmpty())
                continue;
            x_.writeStartElement(kW, u"t"_s);
            // Without this, blanks at the start and end of a piece may be dropped, and words in
            // neighbouring runs would grow together.
            x_.writeAttribute(u"xml:space"_s, u"preserve"_s);
            x_.writeCharacters(pieces[i]);
            x_.writeEndElement();
        }
        x_.writeEndElement();  // r
        if (!target.isEmpty())
            x_.writeEndElement();  // hyperlink
    }

    void picture(const TRichItem& it)
    {
        const QImage img = it.image();
        if (img.isNull())
            return;
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        // Pictures are stored as PNG whatever their source. The list grows only after successful
        // encoding, so its numbers match the media files; a picture that fails leaves nothing in
        // the body.
        if (!img.save(&buf, "PNG"))
            return;
        pngs.append(png);
        const QString n = QString::number(pngs.size());
        // A missing or empty explicit size falls back to the picture's own pixels, each counted as
        // a 96th of an inch.
        const QSizeF shown = it.explicitSize().isEmpty() ? QSizeF(img.size()) : it.explicitSize();
        // A width of 100 pixels gives 952500. A size that rounds to 0 pixels is raised to 1 unit,
        // so the extent stays positive.
        const QString cx = QString::number(std::max<qint64>(1, qint64(std::lround(shown.width())) * kEmuPerPx));
        const QString cy = QString::number(std::max<qint64>(1, qint64(std::lround(shown.height())) * kEmuPerPx));
        x_.writeStartElement(kW, u"r"_s);
        x_.writeStartElement(kW, u"drawing"_s);
        x_.writeStartElement(kWp, u"inline"_s);
        for (const QString& d : {u"distT"_s, u"distB"_s, u"distL"_s, u"distR"_s})
            x_.writeAttribute(d, u"0"_s);
        // The extent gives the room the picture takes in the line, and the xfrm further down gives
        // the size of its shape. Both get the same values, so the two have to be changed together.
        x_.writeEmptyElement(kWp, u"extent"_s);
        x_.writeAttribute(u"cx"_s, cx);
        x_.writeAttribute(u"cy"_s, cy);
        x_.writeEmptyElement(kWp, u"docPr"_s);
        x_.writeAttribute(u"id"_s, n);
        x_.writeAttribute(u"name"_s, u"Picture "_s + n);
        x_.writeStartElement(kA, u"graphic"_s);
        x_.writeStartElement(kA, u"graphicData"_s);
        x_.writeAttribute(u"uri"_s, kPic);
        x_.writeStartElement(kPic, u"pic"_s);
        x_.writeStartElement(kPic, u"nvPicPr"_s);
        x_.writeEmptyElement(kPic, u"cNvPr"_s);
        x_.writeAttribute(u"id"_s, n);
        x_.writeAttribute(u"name"_s, u"image"_s + n + u".png"_s);
        x_.writeEmptyElement(kPic, u"cNvPicPr"_s);
        x_.writeEndElement();  // nvPicPr
        x_.writeStartElement(kPic, u"blipFill"_s);
        x_.writeEmptyElement(kA, u"blip"_s);
        // Must have the same form as the ids in DocumentRelsXml, which lead to the media file.
        x_.writeAttribute(kR, u"embed"_s, u"rIdImg"_s + n);
        x_.writeStartElement(kA, u"stretch"_s);
        x_.writeEmptyElement(kA, u"fillRect"_s);
        x_.writeEndElement();  // stretch
        x_.writeEndElement();  // blipFill
        x_.writeStartElement(kPic, u"spPr"_s);
        x_.writeStartElement(kA, u"xfrm"_s);
        x_.writeEmptyElement(kA, u"off"_s);
        x_.writeAttribute(u"x"_s, u"0"_s);
        x_.writeAttribute(u"y"_s, u"0"_s);
        x_.writeEmptyElement(kA, u"ext"_s);
        x_.writeAttribute(u"cx"_s, cx);
        x_.writeAttribute(u"cy"_s, cy);
        x_.writeEndElement();  // xfrm
        x_.writeStartElement(kA, u"prstGeom"_s);
        x_.writeAttribute(u"prst"_s, u"rect"_s);
        x_.writeEmptyElement(kA, u"avLst"_s);
        x_.writeEndElement();  // prstGeom
        x_.writeEndElement();  // spPr
        x_.writeEndElement();  // pic
        x_.writeEndElement();  // graphicData
        x_.writeEndElement();  // graphic
        x_.writeEndElement();  // inline
        x_.writeEndElement();  // drawing
        x_.writeEndElement();  // r
    }

    // The format has no rule element, so an empty paragraph with a bottom border stands in for it.
    void horizontalLine(const TRichItem& it)
    {
        x_.writeStartElement(kW, u"p"_s);
        x_.writeStartElement(kW, u"pPr"_s);
        x_.writeStartElement(kW, u"pBdr"_s);
        x_.writeEmptyElement(kW, u"bottom"_s);
        x_.writeAttribute(kW, u"val"_s, u"single"_s);
        // Border widths are eighths of a point; a pixel is three quarters.
        x_.writeAttribute(kW, u"sz"_s, QString::number(std::clamp(it.breakWidth() * 6, 2, 96)));
        x_.writeAttribute(kW, u"space"_s, u"1"_s);
        const QColor c = it.breakColor();
        x_.writeAttribute(kW, u"color"_s, c.isValid() ? Hex(c) : u"auto"_s);
        x_.writeEndElement();  // pBdr
        x_.writeEndElement();  // pPr
        x_.writeEndElement();  // p
    }

    void table(const TRichItem& it)
    {
        QTextTable* t = it.table();
        if (!t)
            return;
        x_.writeStartElement(kW, u"tbl"_s);
        x_.writeStartElement(kW, u"tblPr"_s);
        // Width type "auto" and grid columns without widths leave the column sizes to the word
        // processor.
        x_.writeEmptyElement(kW, u"tblW"_s);
        x_.writeAttribute(kW, u"w"_s, u"0"_s);
        x_.writeAttribute(kW, u"type"_s, u"auto"_s);
        x_.writeStartElement(kW, u"tblBorders"_s);
        for (const QString& side : {u"top"_s, u"left"_s, u"bottom"_s, u"right"_s, u"insideH"_s, u"insideV"_s}) {
            x_.writeEmptyElement(kW, side);
            x_.writeAttribute(kW, u"val"_s, u"single"_s);
            x_.writeAttribute(kW, u"sz"_s, u"4"_s);
            x_.writeAttribute(kW, u"space"_s, u"0"_s);
            x_.writeAttribute(kW, u"color"_s, u"auto"_s);
        }
        x_.writeEndElement();  // tblBorders
        x_.writeEndElement();  // tblPr
        x_.writeStartElement(kW, u"tblGrid"_s);
        for (int c = 0; c < t->columns(); ++c)
            x_.writeEmptyElement(kW, u"gridCol"_s);
        x_.writeEndElement();
        for (int r = 0; r < t->rows(); ++r) {
            x_.writeStartElement(kW, u"tr"_s);
            for (int c = 0; c < t->columns(); ++c) {
                // For a position inside a merged area this returns the cell covering it, whose own
                // row and column are those of its top left corner. The tests below rely on that.
                const QTextTableCell cell = t->cellAt(r, c);
                if (!cell.isValid() || cell.column() != c)
                    continue;  // covered by a cell to the left
                // Merging differs by direction. Columns to the right of a merged cell are left
                // out, since gridSpan counts them, but every row below needs a cell that continues
                // the merge. With the left cell of a 2 by 2 table spanning both rows, row 0 writes
                // a "restart" cell and row 1 an empty "vMerge" cell before its right one.
                const bool covered = cell.row() != r;
                x_.writeStartElement(kW, u"tc"_s);
                x_.writeStartElement(kW, u"tcPr"_s);
                if (cell.columnSpan() > 1) {
                    x_.writeEmptyElement(kW, u"gridSpan"_s);
                    x_.writeAttribute(kW, u"val"_s, QString::number(cell.columnSpan()));
                }
                if (cell.rowSpan() > 1) {
                    x_.writeEmptyElement(kW, u"vMerge"_s);
                    if (!covered)
                        x_.writeAttribute(kW, u"val"_s, u"restart"_s);
                }
                x_.writeEndElement();  // tcPr
                // A continued cell gets just the paragraph each cell must have; its content was
                // written in the row where the merge starts. Other cells go back through part,
                // which also handles tables nested in them.
                if (covered)
                    x_.writeEmptyElement(kW, u"p"_s);
                else
                    part(TRichPart(t, r, c));
                x_.writeEndElement();  // tc
            }
            x_.writeEndElement();  // tr
        }
        x_.writeEndElement();  // tbl
    }

    QXmlStreamWriter& x_;
};

// Returns the XML of the main part and hands back the targets and pictures it refers to, in the
// order of their numbers.
QByteArray DocumentXml(const TRichDoc& doc, QStringList& targets, QList<QByteArray>& pngs)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(u"1.0"_s, true);
    // Declared before the first element, the namespaces land on the root, and everything below
    // uses the short prefixes.
    x.writeNamespace(kW, u"w"_s);
    x.writeNamespace(kR, u"r"_s);
    x.writeNamespace(kWp, u"wp"_s);
    x.writeNamespace(kA, u"a"_s);
    x.writeNamespace(kPic, u"pic"_s);
    x.writeStartElement(kW, u"document"_s);
    x.writeStartElement(kW, u"body"_s);
    TBodyWriter body(x);
    body.part(doc.root());
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    targets = body.targets;
    pngs = body.pngs;
    return out;
}

// Defines the default paragraph style and the heading styles. The style ids "Heading1" and so on
// must match what openPara writes, or headings would lose their style.
QByteArray StylesXml()
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(u"1.0"_s, true);
    x.writeNamespace(kW, u"w"_s);
    x.writeStartElement(kW, u"styles"_s);

    x.writeStartElement(kW, u"style"_s);
    x.writeAttribute(kW, u"type"_s, u"paragraph"_s);
    x.writeAttribute(kW, u"default"_s, u"1"_s);
    x.writeAttribute(kW, u"styleId"_s, u"Normal"_s);
    x.writeEmptyElement(kW, u"name"_s);
    x.writeAttribute(kW, u"val"_s, u"Normal"_s);
    x.writeEmptyElement(kW, u"qFormat"_s);
    x.writeEndElement();

    x.writeStartElement(kW, u"style"_s);
    x.writeAttribute(kW, u"type"_s, u"character"_s);
    x.writeAttribute(kW, u"styleId"_s, u"Hyperlink"_s);
    x.writeEmptyElement(kW, u"name"_s);
    x.writeAttribute(kW, u"val"_s, u"Hyperlink"_s);
    x.writeEndElement();

    for (int level = 1; level <= kMaxHeadingLevel; ++level) {
        x.writeStartElement(kW, u"style"_s);
        x.writeAttribute(kW, u"type"_s, u"paragraph"_s);
        x.writeAttribute(kW, u"styleId"_s, u"Heading%1"_s.arg(level));
        x.writeEmptyElement(kW, u"name"_s);
        x.writeAttribute(kW, u"val"_s, u"heading %1"_s.arg(level));
        x.writeEmptyElement(kW, u"basedOn"_s);
        x.writeAttribute(kW, u"val"_s, u"Normal"_s);
        x.writeEmptyElement(kW, u"next"_s);
        x.writeAttribute(kW, u"val"_s, u"Normal"_s);
        x.writeEmptyElement(kW, u"qFormat"_s);
        x.writeStartElement(kW, u"pPr"_s);
        x.writeEmptyElement(kW, u"keepNext"_s);
        x.writeEmptyElement(kW, u"keepLines"_s);
        x.writeEmptyElement(kW, u"outlineLvl"_s);
        // Outline levels count from 0, so heading 1 gets 0 and heading 9 gets 8. Heading 10 has to
        // share level 8.
        x.writeAttribute(kW, u"val"_s, QString::number(std::min(level - 1, kMaxOutlineLevel)));
        x.writeEndElement();  // pPr
        x.writeEndElement();  // style
    }
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

QByteArray DocumentRelsXml(const QStringList& targets, qsizetype pictures)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(u"1.0"_s, true);
    x.writeDefaultNamespace(kRelsNs);
    x.writeStartElement(kRelsNs, u"Relationships"_s);
    x.writeEmptyElement(kRelsNs, u"Relationship"_s);
    x.writeAttribute(u"Id"_s, u"rIdStyles"_s);
    x.writeAttribute(u"Type"_s, u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"_s);
    x.writeAttribute(u"Target"_s, u"styles.xml"_s);
    // Gives each link target its id in the form textRun used, counting from 1 while the list
    // counts from 0.
    for (qsizetype i = 0; i < targets.size(); ++i) {
        x.writeEmptyElement(kRelsNs, u"Relationship"_s);
        x.writeAttribute(u"Id"_s, u"rIdL%1"_s.arg(i + 1));
        x.writeAttribute(u"Type"_s, kHyperlinkRel);
        x.writeAttribute(u"Target"_s, targets[i]);
        // Marks the target as an address outside the package. Otherwise it would be looked for as
        // a part inside it, as the pictures below are.
        x.writeAttribute(u"TargetMode"_s, u"External"_s);
    }
    for (qsizetype i = 1; i <= pictures; ++i) {
        x.writeEmptyElement(kRelsNs, u"Relationship"_s);
        x.writeAttribute(u"Id"_s, u"rIdImg%1"_s.arg(i));
        x.writeAttribute(u"Type"_s, kImageRel);
        // Relative to the "word" folder, so this is the entry that write stores as
        // word/media/image<n>.png.
        x.writeAttribute(u"Target"_s, u"media/image%1.png"_s.arg(i));
    }
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

// Each part in the package needs a content type. Pictures and relationship files get theirs by
// extension, while the document and the styles need entries by name, because the type for "xml" is
// only the general one.
const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Default Extension="png" ContentType="image/png"/>)"
    R"(<Override PartName="/word/document.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

// The entry point of the package: readers follow this relationship to find the main document, so
// its target has to match the entry name in write.
const char kPackageRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="word/document.xml"/>)"
    R"(</Relationships>)";

// ---- The zip ----

la_ssize_t AppendToBuffer(struct archive*, void* buffer, const void* data, size_t size)
{
    // The write callback of libarchive; the pointer is the byte array given to archive_write_open.
    // Returning the full size reports that everything was taken.
    static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(size));
    return la_ssize_t(size);
}

struct TArchiveDeleter {
    // Freeing an archive that is still open also closes it, which can call AppendToBuffer once
    // more.
    void operator()(struct archive* a) const { archive_write_free(a); }
};
struct TEntryDeleter {
    void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};

void Check(struct archive* a, int rc, const char* step)
{
    // The codes of libarchive fall below zero with their severity, so success and warnings pass,
    // while failed and fatal results throw. The message may be null and then gets a plain
    // substitute.
    if (rc < ARCHIVE_WARN) {
        const char* msg = archive_error_string(a);
        throw std::runtime_error(std::string("DOCX package, ") + step + ": " + (msg ? msg : "failed"));
    }
}

// Writes one complete file into the zip. The size has to be known in the header, so the data is
// passed whole.
void AddEntry(struct archive* a, const char* name, const QByteArray& data)
{
    std::unique_ptr<struct archive_entry, TEntryDeleter> e(archive_entry_new());
    if (!e)
        throw std::runtime_error("DOCX package: out of memory");
    archive_entry_set_pathname(e.get(), name);
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    archive_entry_set_size(e.get(), data.size());
    // A fixed time: the same document gives the same bytes.
    archive_entry_set_mtime(e.get(), 315532800, 0);  // 1980-01-01, the zip format's first day
    Check(a, archive_write_header(a, e.get()), name);
    // A negative count means the write failed. The fatal code makes Check throw in any such case,
    // with the entry's name in the message.
    if (!data.isEmpty() && archive_write_data(a, data.constData(), size_t(data.size())) < 0)
        Check(a, ARCHIVE_FATAL, name);
}

}  // namespace

QByteArray TDocxWriter::write(const TRichDoc& doc)
{
    QStringList targets;
    QList<QByteArray> pngs;
    // Has to come first, because it fills the lists that the relationships and the media entries
    // below are made from.
    const QByteArray document = DocumentXml(doc, targets, pngs);

    // Declared before the archive so that it is destroyed after it: when an exception unwinds,
    // freeing the archive may still append to this buffer.
    QByteArray out;
    std::unique_ptr<struct archive, TArchiveDeleter> a(archive_write_new());
    if (!a)
        throw std::runtime_error("DOCX package: out of memory");
    Check(a.get(), archive_write_set_format_zip(a.get()), "format");
    // Deflate; the zip's central directory is what word processors read.
    Check(a.get(), archive_write_set_options(a.get(), "zip:compression=deflate"), "options");
    // Writes go straight into the buffer, not in blocks padded with zeros.
    Check(a.get(), archive_write_set_bytes_per_block(a.get(), 0), "block size");
    // Format and options have to be set before this call. There is nothing to open or close for a
    // byte array, so those callbacks are null.
    Check(a.get(), archive_write_open(a.get(), &out, nullptr, AppendToBuffer, nullptr), "open");
    // [Content_Types].xml comes first, as readers of the format expect.
    AddEntry(a.get(), "[Content_Types].xml", QByteArray(kContentTypes));
    AddEntry(a.get(), "_rels/.rels", QByteArray(kPackageRels));
    AddEntry(a.get(), "word/document.xml", document);
    AddEntry(a.get(), "word/styles.xml", StylesXml());
    AddEntry(a.get(), "word/_rels/document.xml.rels", DocumentRelsXml(targets, pngs.size()));
    // Entry names count from 1, like the ids written by picture. The temporary name lives until
    // the call returns, which is as long as AddEntry needs it.
    for (qsizetype i = 0; i < pngs.size(); ++i)
        AddEntry(a.get(), QByteArray("word/media/image" + QByteArray::number(i + 1) + ".png").constData(), pngs[i]);
    // Closing writes the central directory, without which the zip is unreadable. It is done
    // explicitly so that errors are reported and the buffer is complete before it is returned.
    Check(a.get(), archive_write_close(a.get()), "close");
    return out;
}
