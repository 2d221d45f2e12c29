/*
 * Turns parts of rich-text documents into short strings that a test can compare with one literal,
 * and adds text styles to a document. Describe makes one token of each item in a part and calls
 * itself for the table cells, so a table inside a cell comes out nested in the string. The
 * file-local helpers return an empty string when there is nothing to tell, so their results are
 * appended without a check.
 */
#include "qvTestRich.h"

#include <QTextTable>

namespace qvtest {
namespace {

QString ColorText(const QColor& c) { return c.name(); }

// The marks come in a fixed order, whatever order the properties were set in: bold 12 pt text with
// nothing else set reads [fs=12 b].
QString LookText(const QTextCharFormat& f)
{
    QStringList l;
    const QStringList fam = f.fontFamilies().toStringList();
    if (!fam.isEmpty())
        l << "f=" + fam.join(",");
    if (f.hasProperty(RichProp::Charset))
        l << QString("cs=%1").arg(f.intProperty(RichProp::Charset));
    // An unset size reads as 0 and is left out like the usual 10, so the two look the same here.
    if (f.fontPointSize() != 10 && f.fontPointSize() != 0)
        l << QString("fs=%1").arg(f.fontPointSize());
    if (f.fontWeight() == QFont::Bold)
        l << "b";
    if (f.fontItalic())
        l << "i";
    // Indexed by the value of TRichUnderline: the order must follow the enumerators, and a new one
    // needs an entry here.
    static const char* const kUl[] = {"", "u", "uDouble", "uThick", "uDotted", "uThickDotted", "uDash", "uThickDash",
                                      "uDashDot", "uDashDotDot", "uWave", "uWord"};
    if (const TRichUnderline u = RichUnderlineOf(f); u != TRichUnderline::None)
        l << kUl[int(u)];
    if (f.hasProperty(QTextFormat::TextUnderlineColor))
        l << "ulc=" + ColorText(f.underlineColor());
    if (f.fontStrikeOut())
        l << "s";
    // The property is tested, not the colour, so black set explicitly shows as fg=#000000 while an
    // unset colour shows nothing.
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        l << "fg=" + ColorText(f.foreground().color());
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        l << "bg=" + ColorText(f.background().color());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        l << "sup";
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        l << "sub";
    if (f.isAnchor())
        l << "link";
    if (f.boolProperty(RichProp::Protected))
        l << "prot";
    if (f.boolProperty(RichProp::RightToLeft))
        l << "rtl";
    return l.isEmpty() ? QString() : "[" + l.join(" ") + "]";
}

QString ParaText(const QTextBlockFormat& f)
{
    QStringList l;
    if (f.hasProperty(QTextFormat::BlockAlignment)) {
        // AlignAbsolute is a flag beside the direction; left in, a right alignment carrying it
        // would match none of the comparisons and come out as ql.
        const Qt::Alignment a = f.alignment() & ~Qt::AlignAbsolute;
        l << (a == Qt::AlignRight ? "qr" : a == Qt::AlignHCenter ? "qc" : a == Qt::AlignJustify ? "qj" : "ql");
    }
    // Zero is skipped, so a margin set to 0 reads like one never set; 12.5 for li gives li=12.5.
    auto px = [&](const char* n, double v) {
        if (v != 0)
            l << QString("%1=%2").arg(n).arg(v);
    };
    px("li", f.leftMargin());
    px("ri", f.rightMargin());
    px("fi", f.textIndent());
    px("sb", f.topMargin());
    px("sa", f.bottomMargin());
    if (f.hasProperty(QTextFormat::LineHeightType) && f.lineHeightType() != QTextBlockFormat::SingleHeight)
        l << QString("lh%1=%2").arg(f.lineHeightType()).arg(f.lineHeight());
    if (f.hasProperty(QTextFormat::LayoutDirection))
        l << (f.layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr");
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        l << "bg=" + ColorText(f.background().color());
    return l.isEmpty() ? QString() : "{" + l.join(" ") + "}";
}

// "!name" and "#tag" of a picture or table, as far as it has them.
QString NameAndTag(const TRichItem& it)
{
    QString s;
    if (!it.name().isEmpty())
        s += "!" + it.name();
    if (!it.tag().isEmpty())
        s += "#" + it.tag();
    return s;
}

}  // namespace

// Stays on the top level: a table gives one entry with the number of its kind, and its cells are
// not entered.
QStringList Texts(const TRichPart& part)
{
    QStringList out;
    for (const TRichItem& item : part.items())
        out << (item.isText() ? item.text() : QStringLiteral("<%1>").arg(int(item.kind())));
    return out;
}

int AddStyle(TRichDoc& doc, const std::function<void(QTextCharFormat&)>& look)
{
    TRichTextStyle s;
    look(s.look);
    return doc.styles().addTextStyle(s);
}

QString Describe(const TRichPart& part, TRichDetail detail)
{
    const bool looks = detail == TRichDetail::Looks;
    QStringList out;
    for (const TRichItem& it : part.items()) {
        QString s;
        if (const auto cp = it.checkpoint())
            s += "@" + cp->name + ":" + cp->tag + " ";
        switch (it.kind()) {
        case TRichItemKind::Text:
            if (it.startsParagraph())
                s += "P" + (looks ? ParaText(it.block().blockFormat()) : QString());
            else
                s += it.startsLine() ? "L" : "+";
            s += "\"" + it.text() + "\"" + (looks ? LookText(it.charFormat()) : QString());
            if (!it.tag().isEmpty())
                s += "#" + it.tag();
            break;
        case TRichItemKind::Picture: {
            s += "pic";
            if (looks) {
                const QImage img = it.image();
                s += QString("%1x%2").arg(img.width()).arg(img.height());
                if (!it.explicitSize().isEmpty())
                    s += QString("=%1x%2").arg(it.explicitSize().width()).arg(it.explicitSize().height());
                s += NameAndTag(it);
            }
            break;
        }
        case TRichItemKind::Break:
            s += looks ? QString("hr%1").arg(it.breakWidth()) : QString("hr");
            break;
        case TRichItemKind::Object: s += "obj"; break;
        case TRichItemKind::Table: {
            QTextTable* t = it.table();
            QStringList rows;
            for (int r = 0; r < t->rows(); ++r) {
                QStringList cells;
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCell cell = t->cellAt(r, c);
                    // cellAt returns the same merged cell for every position it covers, so it is
                    // described only at its top left one. In a 2x2 table whose first column is
                    // merged, row 0 gives a and b and row 1 only c: T[P"a"/P"b"//P"c"], with <2x1>
                    // before the first cell under Looks.
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    QString span;
                    if (looks && (cell.rowSpan() > 1 || cell.columnSpan() > 1))
                        span = QString("<%1x%2>").arg(cell.rowSpan()).arg(cell.columnSpan());
                    cells << span + Describe(TRichPart(t, r, c), detail);
                }
                rows << cells.join("/");
            }
            s += "T[" + rows.join("//") + "]";
            if (looks)
                s += NameAndTag(it);
            break;
        }
        }
        out << s;
    }
    // A token of its own, so it shows even when the part has no items.
    if (const auto cp = part.endCheckpoint())
        out << "@" + cp->name + ":" + cp->tag;
    return out.join(" ");
}

}  // namespace qvtest
