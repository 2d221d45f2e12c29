/*
 * Turns a rich-text part into RTF bytes. The body is made first: writeRoot and writeCell split a
 * part into blocks, paragraph, item and charFormat write those out, and table calls writeCell for
 * its cells, which may hold further tables. On the way, fonts and colours get their numbers in two
 * growing tables, and only then does document() put the header and these tables in front of the
 * body. The methods append straight to one shared buffer, so the order of calls is the order of
 * the output. A table's name, tag and checkpoint wait in a queue until the next paragraph format
 * is written.
 */
#include "qvRtfWriter.h"

#include "qvMarkSearch.h"

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace {

// Cell edges of columns without a fixed width are laid out over this width
// (6.25 inches, in twips).
constexpr int kTableWidth = 9000;
// 22 inches at 1440 twips each. It bounds one fixed column and, times 64, the right edge of a
// whole row.
constexpr int kMaxCellTwips = 31680;

// A whole number for RTF, whatever the double (formats may hold anything).
int Whole(double v)
{
    // NaN is the one value unequal to itself. It has to go before the clamp, which would let it
    // through to lround, whose result is then unspecified. Infinities are caught by the clamp, and
    // 1e9 still fits an int.
    if (!(v == v))
        return 0;
    return int(std::lround(std::clamp(v, -1e9, 1e9)));
}

// A pixel here is 1/96 inch, so 1440 / 96 = 15 twips: 10 px give 150.
int Twips(double px) { return Whole(px * 15.0); }

QByteArray Num(int n) { return QByteArray::number(n); }

// RTF text: ASCII as it is (with "\", "{", "}" escaped), tabs as \tab,
// every UTF-16 unit above 127 as \uN? with N signed.
void AppendText(QByteArray& out, QStringView s)
{
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c == u'\t') {
            // The space belongs to the control word and is swallowed by a reader. Without it a
            // following letter would become part of the word.
            out += "\\tab ";
        } else if (c < 0x20) {
            // control characters have no place in a run
        } else if (c < 0x80) {
            out += char(c);
        } else {
            out += "\\u";
            // The number is a signed 16-bit value: U+FB01 is 64257 and goes out as 64257 - 65536 =
            // -1279. A character outside the basic plane is two UTF-16 units and so becomes two
            // escapes.
            out += Num(int(int16_t(c)));
            out += '?';
        }
    }
}

// A HYPERLINK instruction's quoted argument: '"' and '\' escaped for the
// field, then for RTF.
QString FieldQuoted(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    for (const QChar c : s) {
        // Only the field's own level of escaping is done here; AppendText must still run over the
        // result. A single backslash thus becomes two here and four in the RTF.
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// A font table entry is a family together with its charset, so one family may stand in the table
// several times. A charset of -1 means the format names none, which is not the same entry as
// charset 0.
struct FontKey {
    QString family;
    int charset = -1;
    bool operator==(const FontKey&) const = default;
};

size_t qHash(const FontKey& k, size_t seed = 0) { return qHashMulti(seed, k.family, k.charset); }

// The family as a font table can hold it: no control characters, no
// blanks around it (a reader trims them).
QString FamilyOf(const QTextCharFormat& f)
{
    // Only the first family of a list is kept, as a font table entry holds one name. The older
    // single-family property is used when the list is empty, and the result may be an empty name.
    const QStringList fam = f.fontFamilies().toStringList();
    QString name = fam.isEmpty() ? f.property(QTextFormat::FontFamily).toString() : fam.first();
    name.removeIf([](QChar c) { return c.unicode() < 0x20; });
    return name.trimmed();
}

// What a table has to say about itself, copied when the table begins and written inside its first
// cell.
struct TableProps {
    QString name, tag;
    std::optional<TRichCheckpoint> cp;
};

// Good for one document: the buffer, the tables and their indexes only grow and are not reset.
class Writer {
public:
    QByteArray document(const TRichPart& part)
    {
        // Must run before the header is put together, since it is the body that fills the font and
        // colour tables.
        writeRoot(part);
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
        for (int i = 0; i < fonts_.size(); ++i) {
            out += "{\\f" + Num(i) + "\\fnil";
            if (fonts_[i].charset >= 0)
                out += "\\fcharset" + Num(fonts_[i].charset);
            out += ' ';
            // A ';' would end the name: it goes as an escape.
            QByteArray name;
            AppendText(name, fonts_[i].family);
            // Done after AppendText, which would otherwise double the backslash of this escape and
            // turn it into plain text.
            name.replace(";", "\\'3b");
            out += name;
            out += ";}";
        }
        // The lone ";" is entry 0, the automatic colour. The first colour collected is therefore
        // entry 1.
        out += "}\n{\\colortbl;";
        for (const QColor& c : colors_)
            out += "\\red" + Num(c.red()) + "\\green" + Num(c.green()) + "\\blue" + Num(c.blue()) + ';';
        out += "}\n";
        out += body_;
        out += "}\n";
        return out;
    }

private:
    // Gives the number of the format's font, adding it when it is new. The number is the position
    // in fonts_, so entries must not be reordered; the first font met is 0, the one "\deff0"
    // names.
    int font(const QTextCharFormat& f)
    {
        FontKey k{FamilyOf(f), f.hasProperty(RichProp::Charset) ? f.intProperty(RichProp::Charset) : -1};
        const auto it = fontIndex_.constFind(k);
        if (it != fontIndex_.constEnd())
            return *it;
        fonts_.append(k);
        fontIndex_.insert(k, int(fonts_.size()) - 1);
        return int(fonts_.size()) - 1;
    }

    int color(const QColor& c)
    {
        // RTF colours have no transparency. Forcing the alpha to opaque makes colours that differ
        // only in alpha share one entry.
        const QRgb rgb = c.rgb() | 0xFF000000u;
        const auto it = colorIndex_.constFind(rgb);
        if (it != colorIndex_.constEnd())
            return *it;
        colors_.append(QColor::fromRgb(rgb));
        // The size after appending is the right number because of entry 0: the first colour gives
        // size 1 and is used as \cf1.
        colorIndex_.insert(rgb, int(colors_.size()));  // entry 0 is "auto"
        return int(colors_.size());
    }

    // Writes one starred group at the current place in the body. The word is given without its
    // backslash, and the text is escaped here, so callers pass it raw.
    void destination(const char* word, const QString& text)
    {
        body_ += "{\\*\\";
        body_ += word;
        body_ += ' ';
        AppendText(body_, text);
        body_ += '}';
    }

    // The word chooses between a checkpoint on the next item (qvcp) and one at the end of the part
    // (qvendcp). The group is written even when name and tag are both empty, so that the
    // checkpoint itself is not lost.
    void checkpoint(const char* word, const TRichCheckpoint& cp)
    {
        body_ += "{\\*\\";
        body_ += word;
        if (!cp.name.isEmpty())
            destination("qvname", cp.name);
        if (!cp.tag.isEmpty())
            destination("qvtag", cp.tag);
        body_ += '}';
    }

    // "\plain", the tag (which "\plain" would clear), then the formatting:
    // text may follow after one space, the last word's delimiter.
    void charFormat(const QTextCharFormat& f, const QString& runTag)
    {
        // Search marks belong to the screen, never to written content.
        const QString tag = RemoveSearchMarkers(runTag);
        body_ += "\\plain";
        if (!tag.isEmpty())
            destination("qvtag", tag);
        body_ += "\\f" + Num(font(f));
        // RTF counts in half points: 10.5 pt becomes \fs21. A format without a point size gets no
        // word, which leaves the size to the reader's default.
        if (f.fontPointSize() > 0)
            body_ += "\\fs" + Num(std::clamp(Whole(f.fontPointSize() * 2), 1, 3276));
        // RTF knows only bold or not, so weights from DemiBold up become bold and the lighter ones
        // are dropped.
        if (f.fontWeight() >= QFont::DemiBold)
            body_ += "\\b";
        if (f.fontItalic())
            body_ += "\\i";
        // Indexed by the number of the TRichUnderline value, so the words must stay in the order
        // of that enum, with one for each value.
        static const char* const kUnderline[] = {"",        "\\ul",       "\\uldb",       "\\ulth",
                                                 "\\uld",   "\\ulthd",    "\\uldash",     "\\ulthdash",
                                                 "\\uldashd", "\\uldashdd", "\\ulwave", "\\ulw"};
        const TRichUnderline ul = RichUnderlineOf(f);
        if (ul != TRichUnderline::None) {
            body_ += kUnderline[int(ul)];
            if (f.hasProperty(QTextFormat::TextUnderlineColor) && f.underlineColor().isValid())
                body_ += "\\ulc" + Num(color(f.underlineColor()));
        }
        if (f.fontStrikeOut())
            body_ += "\\strike";
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            body_ += "\\cf" + Num(color(f.foreground().color()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            body_ += "\\chcbpat" + Num(color(f.background().color()));
        if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            body_ += "\\super";
        else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            body_ += "\\sub";
        if (f.boolProperty(RichProp::Protected))
            body_ += "\\protect";
        if (f.boolProperty(RichProp::RightToLeft))
            body_ += "\\rtlch";
    }

    // Starts from \pard, so nothing of the paragraph before carries over and only differences from
    // the defaults need writing. Level 0 is text outside tables, 1 a cell of an outer table, and
    // from 2 on the depth is named with \itap.
    void paraFormat(const QTextBlockFormat& f, int level)
    {
        body_ += "\\pard";
        if (level >= 1)
            body_ += "\\intbl";
        if (level >= 2)
            body_ += "\\itap" + Num(level);
        if (f.hasProperty(QTextFormat::BlockAlignment)) {
            // The vertical flags and AlignAbsolute are masked out because the comparisons below
            // are for equality: right with the absolute flag set would otherwise fall through to
            // \ql.
            const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
            if (a == Qt::AlignRight)
                body_ += "\\qr";
            else if (a == Qt::AlignHCenter)
                body_ += "\\qc";
            else if (a == Qt::AlignJustify)
                body_ += "\\qj";
            else
                body_ += "\\ql";
        }
        auto twips = [&](const char* word, double px) {
            const int t = Twips(px);
            if (t != 0) {
                body_ += word;
                body_ += Num(t);
            }
        };
        twips("\\li", f.leftMargin());
        twips("\\ri", f.rightMargin());
        twips("\\fi", f.textIndent());
        twips("\\sb", f.topMargin());
        twips("\\sa", f.bottomMargin());
        if (f.hasProperty(QTextFormat::LineHeightType)) {
            const double h = f.lineHeight();
            switch (f.lineHeightType()) {
            case QTextBlockFormat::ProportionalHeight:
                // With \slmult1 the unit is 240 for a single line: 150 percent gives 150 * 240 /
                // 100 = 360.
                body_ += "\\sl" + Num(Whole(h * 240 / 100)) + "\\slmult1";
                break;
            // The sign carries the meaning: a negative \sl is an exact height, a positive one a
            // minimum. A fixed height of 20 px becomes \sl-300, a minimum of 20 px \sl300.
            case QTextBlockFormat::FixedHeight: body_ += "\\sl-" + Num(Twips(h)) + "\\slmult0"; break;
            case QTextBlockFormat::MinimumHeight: body_ += "\\sl" + Num(Twips(h)) + "\\slmult0"; break;
            default: break;
            }
        }
        // A heading's outline level (word processors know nine, 0..8).
        if (f.headingLevel() > 0)
            body_ += "\\outlinelevel" + Num(std::min(f.headingLevel() - 1, 8));
        if (f.hasProperty(QTextFormat::LayoutDirection))
            body_ += f.layoutDirection() == Qt::RightToLeft ? "\\rtlpar" : "\\ltrpar";
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            body_ += "\\cbpat" + Num(color(f.background().color()));
        // Name, tag and checkpoint of the tables that begin here.
        while (!pendingTables_.empty()) {
            // Several tables can be waiting when the first cell of one begins with another. Each
            // queued itself before its cells were written, so taking them from the front gives the
            // outermost first. This is a reference into the queue, so the entry may be removed
            // only after its last use.
            const TableProps& t = pendingTables_.front();
            body_ += "{\\*\\qvtbl";
            if (!t.name.isEmpty())
                destination("qvname", t.name);
            if (!t.tag.isEmpty())
                destination("qvtag", t.tag);
            if (t.cp)
                checkpoint("qvcp", *t.cp);
            body_ += '}';
            pendingTables_.pop_front();
        }
    }

    void hexLines(const QByteArray& bytes)
    {
        const QByteArray hex = bytes.toHex();
        // 128 digits are 64 bytes of picture data to a line. Line breaks between hex digits mean
        // nothing to a reader.
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            body_ += hex.mid(i, 128);
            body_ += '\n';
        }
    }

    void picture(const TRichItem& it)
    {
        const QImage img = it.image();
        QSizeF goal = it.explicitSize();
        // Without a set size the picture is shown at one image pixel to one pixel. A size with
        // either side at zero or below counts as not set.
        if (goal.isEmpty())
            goal = QSizeF(img.size());
        if (const std::optional<TRichPictureSource> src = it.pictureSource()) {
            // What is shown is a placeholder: the picture goes back as its
            // source wrote it, its kind, sizes and scales included, unless
            // its display size was changed since.
            QByteArray header = src->header.toLatin1();
            // Half a pixel of tolerance keeps rounding between twips and pixels from passing for a
            // change of size.
            if (std::abs(goal.width() - src->size.width()) > 0.5 || std::abs(goal.height() - src->size.height()) > 0.5) {
                // The scales are removed along with the goals, as they would be applied on top of
                // the new size. The lookahead keeps a longer control word that merely begins with
                // one of these names from being cut.
                static const QRegularExpression display(
                    QStringLiteral("\\\\(picwgoal|pichgoal|picscalex|picscaley)(?![A-Za-z])-?[0-9]*"));
                header = QString::fromLatin1(header).remove(display).toLatin1() + "\\picwgoal" +
                         Num(Twips(goal.width())) + "\\pichgoal" + Num(Twips(goal.height()));
            }
            // The line break ends the header's last control word. Hex data directly behind a
            // number would be read as more of its digits.
            body_ += "{\\pict" + header + '\n';
            hexLines(src->data);
            body_ += '}';
            return;
        }
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        body_ += "{\\pict\\pngblip\\picw" + Num(img.width()) + "\\pich" + Num(img.height()) + "\\picwgoal" +
                 Num(Twips(goal.width())) + "\\pichgoal" + Num(Twips(goal.height())) + '\n';
        hexLines(png);
        body_ += '}';
    }

    // One item of a paragraph (not a table or break); a piece of the
    // checkpoint of the item before it does not write it again.
    void item(const TRichItem& it, bool piece)
    {
        if (const auto cp = it.checkpoint(); cp && !piece)
            checkpoint("qvcp", *cp);
        const QTextCharFormat f = it.charFormat();
        if (it.kind() == TRichItemKind::Picture) {
            // Clears the name and tag of a picture or run before, which would otherwise still hold
            // for this picture when it has none of its own.
            body_ += "\\plain";
            if (!it.name().isEmpty())
                destination("qvname", it.name());
            if (!it.tag().isEmpty())
                destination("qvtag", it.tag());
            picture(it);
            return;
        }
        if (it.kind() != TRichItemKind::Text)
            return;
        if (it.isLink() && it.length() > 0) {
            body_ += "{\\field{\\*\\fldinst HYPERLINK \"";
            AppendText(body_, FieldQuoted(RemoveSearchMarkers(it.tag())));
            body_ += "\"}{\\fldrslt ";
            // The tag already went out as the link's target, so no tag is passed. The field's
            // group also ends the formatting set inside it.
            charFormat(f, {});
            body_ += ' ';
            AppendText(body_, it.text());
            body_ += "}}";
            return;
        }
        if (const auto note = it.footnote(); note && it.length() > 0) {
            // The mark and its note in one group, the note last: the reader
            // takes the group's text before the note as the mark.
            body_ += '{';
            charFormat(f, it.tag());
            body_ += ' ';
            AppendText(body_, it.text());
            body_ += "{\\footnote\\pard\\plain ";
            const QStringList paras = note->split(u'\n');
            for (qsizetype i = 0; i < paras.size(); ++i) {
                if (i > 0)
                    body_ += "\\par ";
                AppendText(body_, paras[i]);
            }
            body_ += "}}";
            return;
        }
        // A link of no length lands here too, since a field without result text would show
        // nothing. The format is written even for an empty text, so an empty line keeps its font
        // and size.
        charFormat(f, it.isLink() ? QString() : it.tag());
        if (!it.text().isEmpty()) {
            // Without the space, text beginning with a digit would join the last word: "5" after
            // \fs20 would read as \fs205.
            body_ += ' ';
            AppendText(body_, it.text());
        }
    }

    // A paragraph: items of one block. terminator is written after it
    // (nothing for the unfinished last paragraph of a document).
    void paragraph(const QList<TRichItem>& items, qsizetype from, qsizetype to, int level, const char* terminator,
                   const std::optional<TRichCheckpoint>& endCp, bool keep)
    {
        const TRichItem& first = items[from];
        paraFormat(first.block().blockFormat(), level);
        // A break has no counterpart in RTF: it is written as an empty paragraph with a bottom
        // border, which the reader turns back into a break.
        if (first.kind() == TRichItemKind::Break) {
            body_ += "\\brdrb\\brdrs\\brdrw" + Num(Twips(first.breakWidth()));
            if (first.breakColor().isValid())
                body_ += "\\brdrcf" + Num(color(first.breakColor()));
            // The item before may lie in an earlier paragraph, hence the test against the start of
            // the list and not of this block.
            if (const auto cp = first.checkpoint(); cp && !(from > 0 && RichContinuesCheckpoint(items[from - 1], first)))
                checkpoint("qvcp", *cp);
            body_ += "\\plain";
            if (!first.tag().isEmpty())
                destination("qvtag", first.tag());
        } else {
            for (qsizetype i = from; i < to; ++i) {
                // No space is needed after \line, because what item() writes begins with a
                // backslash or a brace.
                if (i > from && items[i].startsLine())
                    body_ += "\\line";
                item(items[i], i > 0 && RichContinuesCheckpoint(items[i - 1], items[i]));
            }
        }
        if (endCp)
            checkpoint("qvendcp", *endCp);
        if (keep)
            body_ += "{\\*\\qvpar}";
        body_ += terminator;
        body_ += '\n';
    }

    // Whether a paragraph shows something when left unfinished at the end.
    static bool HasContent(const QList<TRichItem>& items, qsizetype from, qsizetype to)
    {
        // A break as the last block must still get its \par, as the bordered paragraph has no text
        // that would bring it into being.
        if (items[from].kind() == TRichItemKind::Break)
            return false;
        for (qsizetype i = from; i < to; ++i)
            if (items[i].length() > 0 || i > from)
                return true;
        return false;
    }

    // Blocks of a part: [from, to) item ranges, a table being one item.
    static std::vector<std::pair<qsizetype, qsizetype>> Blocks(const QList<TRichItem>& items)
    {
        std::vector<std::pair<qsizetype, qsizetype>> out;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // The second test lets the first item open a block whatever it says of itself, so
            // back() is never called on an empty list. Three items of which the first and third
            // start paragraphs give [0, 2) and [2, 3).
            if (items[i].startsParagraph() || out.empty())
                out.push_back({i, i + 1});
            else
                out.back().second = i + 1;
        }
        return out;
    }

    void writeRoot(const TRichPart& part)
    {
        const QList<TRichItem> items = part.items();
        const auto blocks = Blocks(items);
        const std::optional<TRichCheckpoint> endCp = part.endCheckpoint();
        for (size_t k = 0; k < blocks.size(); ++k) {
            const auto [from, to] = blocks[k];
            const bool last = k + 1 == blocks.size();
            if (items[from].kind() == TRichItemKind::Table) {
                table(items[from], 1);
                continue;
            }
            // A last paragraph with content is left without \par; ending it would announce
            // another, empty paragraph after it.
            const bool open = last && HasContent(items, from, to);
            paragraph(items, from, to, 0, open ? "" : "\\par", last ? endCp : std::nullopt, false);
        }
        // No paragraph was there to carry the end checkpoint: the part is empty or ends with a
        // table. The \pard leaves the table first, so that the checkpoint belongs to the part and
        // not to a cell.
        if ((blocks.empty() || items[blocks.back().first].kind() == TRichItemKind::Table) && endCp) {
            body_ += "\\pard";
            checkpoint("qvendcp", *endCp);
            body_ += '\n';
        }
    }

    // The content of a cell of a table at level (1: a table of the document).
    void writeCell(const TRichPart& part, int level)
    {
        const char* cellEnd = level == 1 ? "\\cell" : "\\nestcell";
        const QList<TRichItem> items = part.items();
        const auto blocks = Blocks(items);
        const std::optional<TRichCheckpoint> endCp = part.endCheckpoint();
        for (size_t k = 0; k < blocks.size(); ++k) {
            const auto [from, to] = blocks[k];
            const bool last = k + 1 == blocks.size();
            if (items[from].kind() == TRichItemKind::Table) {
                table(items[from], level + 1);
                // The cell end mark needs a paragraph of this level to stand in. After a nested
                // table there is none, so an empty one is begun just for it.
                if (last) {
                    paraFormat(QTextBlockFormat(), level);
                    if (endCp)
                        checkpoint("qvendcp", *endCp);
                    body_ += cellEnd;
                    body_ += '\n';
                }
                continue;
            }
            // An empty last paragraph right after a nested table would look
            // like the paragraph that only ends the cell.
            const bool keep = last && k > 0 && items[blocks[k - 1].first].kind() == TRichItemKind::Table &&
                              !HasContent(items, from, to) && items[from].kind() != TRichItemKind::Break;
            paragraph(items, from, to, level, last ? cellEnd : "\\par", last ? endCp : std::nullopt, keep);
        }
    }

    void table(const TRichItem& it, int level)
    {
        QTextTable* t = it.table();
        const QTextTableFormat tf = t->format();
        const int rows = t->rows();
        const int cols = t->columns();

        // Column widths and the cells' right edges.
        const QList<QTextLength> widths = tf.columnWidthConstraints();
        // Widths are clamped to what a page can hold (22 inches, 100 %).
        std::vector<int> kind(size_t(cols), 1);  // 1 other, 2 percentage, 3 fixed
        std::vector<int> value(size_t(cols), 0);
        std::vector<int> edge(size_t(cols), 0);
        double fixed = 0, pct = 0;
        int others = 0;
        for (int c = 0; c < cols; ++c) {
            const QTextLength l = c < widths.size() ? widths[c] : QTextLength();
            if (l.type() == QTextLength::FixedLength) {
                kind[size_t(c)] = 3;
                value[size_t(c)] = std::clamp(Twips(l.rawValue()), 1, kMaxCellTwips);
                fixed += value[size_t(c)];
            } else if (l.type() == QTextLength::PercentageLength) {
                kind[size_t(c)] = 2;
                // Percentages are kept in fiftieths of a percent, the unit of \clwWidth with width
                // type 2: 33.3 percent is 1665, and 5000 is the full width.
                value[size_t(c)] = std::clamp(Whole(l.rawValue() * 50), 1, 5000);
                pct += value[size_t(c)] / 50.0;
            } else {
                ++others;
            }
        }
        // What fixed and percentage columns leave is shared by the others. With one column of 3000
        // twips, one of 25 percent (2250) and one without a width, the last gets 9000 - 3000 -
        // 2250 = 3750. If nothing is left, the share is zero.
        const double rest = std::max(0.0, kTableWidth - fixed - kTableWidth * pct / 100);
        qint64 x = 0;
        for (int c = 0; c < cols; ++c) {
            double w = 0;
            switch (kind[size_t(c)]) {
            case 3: w = value[size_t(c)]; break;
            case 2: w = kTableWidth * value[size_t(c)] / 5000.0; break;
            default: w = others > 0 ? rest / others : 0; break;
            }
            // A column takes at least one twip, so that its edge does not fall on the one before.
            // The sum is 64-bit and is capped before it is narrowed to int.
            x += std::max(Whole(w), 1);
            edge[size_t(c)] = int(std::min<qint64>(x, kMaxCellTwips * qint64(64)));
        }

        // Written even when empty: it also tells the reader that a new table
        // begins where the rows of one table could otherwise go on.
        pendingTables_.push_back(TableProps{it.name(), it.tag(), it.checkpoint()});

        // A border thinner than half a twip would round to zero and vanish, so any positive width
        // gives at least 1.
        const int border = tf.border() > 0 ? std::max(1, Twips(tf.border())) : 0;
        // Builds the definition of one row without writing it, because its place differs: before
        // the cells for an outer table, after them for a nested one. It may add colours to the
        // table.
        auto rowDef = [&](int r) {
            QByteArray d = "\\trowd\\trgaph" + Num(Twips(tf.cellPadding()));
            for (int c = 0; c < cols; ++c) {
                // For a position inside a merged cell this gives the cell covering it, whose row
                // and column are those of its top left corner. The merge words below rest on that.
                const QTextTableCell cell = t->cellAt(r, c);
                const QTextCharFormat cf = cell.format();
                if (cf.verticalAlignment() == QTextCharFormat::AlignMiddle)
                    d += "\\clvertalc";
                else if (cf.verticalAlignment() == QTextCharFormat::AlignBottom)
                    d += "\\clvertalb";
                if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
                    d += "\\clcbpat" + Num(color(cf.background().color()));
                if (border > 0)
                    for (const char* side : {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"})
                        d += QByteArray(side) + "\\brdrs\\brdrw" + Num(border);
                // A cell over rows 0 and 1 begins the merge in row 0; in row 1 its own row is less
                // than r, so that position continues it. Columns work alike, and the lower right
                // corner of a 2 x 2 cell gets both continuation words.
                if (cell.rowSpan() > 1 && cell.row() == r)
                    d += "\\clvmgf";
                else if (cell.row() < r)
                    d += "\\clvmrg";
                if (cell.columnSpan() > 1 && cell.column() == c)
                    d += "\\clmgf";
                else if (cell.column() < c)
                    d += "\\clmrg";
                if (kind[size_t(c)] == 2)
                    d += "\\clftsWidth2\\clwWidth" + Num(value[size_t(c)]);
                else if (kind[size_t(c)] == 3)
                    d += "\\clftsWidth3\\clwWidth" + Num(value[size_t(c)]);
                else
                    d += "\\clftsWidth1";
                // Must come last: \cellx closes the definition of the cell, and properties after
                // it would belong to the next one.
                d += "\\cellx" + Num(edge[size_t(c)]);
            }
            return d;
        };

        for (int r = 0; r < rows; ++r) {
            if (level == 1) {
                body_ += rowDef(r);
                body_ += '\n';
            }
            for (int c = 0; c < cols; ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                // Only the top left position of a merged cell has content. The positions it covers
                // still get an empty cell, since a row needs as many cell ends as its definition
                // has \cellx words.
                if (cell.row() == r && cell.column() == c) {
                    writeCell(TRichPart(t, r, c), level);
                } else {
                    paraFormat(QTextBlockFormat(), level);
                    body_ += level == 1 ? "\\cell\n" : "\\nestcell\n";
                }
            }
            if (level == 1) {
                body_ += "\\row\n";
            } else {
                // A nested row is defined after its cells, in a starred group. The second group
                // gives readers that know no nested tables a paragraph end in place of the row.
                body_ += "{\\*\\nesttableprops" + rowDef(r) + "\\nestrow}{\\nonesttables\\par}\n";
            }
        }
    }

    QByteArray body_;
    QList<FontKey> fonts_;
    QHash<FontKey, int> fontIndex_;
    QList<QColor> colors_;
    QHash<QRgb, int> colorIndex_;
    std::deque<TableProps> pendingTables_;
};

}  // namespace

QByteArray TRtfWriter::write(const TRichDoc& doc) { return write(doc.root()); }

QByteArray TRtfWriter::write(const TRichPart& part)
{
    // A fresh writer for each call, so font and colour numbers start anew and nothing of an
    // earlier document can get in.
    Writer w;
    return w.document(part);
}
