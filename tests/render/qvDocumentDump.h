/*
 * Writes a document as lines of text: its blocks in order, then the style sheet, then the wrap
 * mode. Formats are not spelled out where they occur; each distinct format text gets a number in
 * order of first use, lines refer to it as F0, F1 and so on, and the texts are listed last. The
 * order in which formats are looked up is therefore part of the output, and reordering those steps
 * changes the dump.
 */
#pragma once
// A rich document written out whole, for tests that pin a renderer's output:
// every block, fragment and table with all its format properties, and the
// style sheet. Tests keep the SHA-256 of the dump; a change that only makes
// rendering faster must leave it as it is.
#include "qvDocVocabulary.h"
#include "qvRichDoc.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QPen>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextTable>

namespace qvtest {

using namespace Qt::StringLiterals;

// Declared ahead because the two functions call each other: a property may itself hold a format.
inline QString VariantText(const QVariant& v);

inline QString FormatText(const QTextFormat& f)
{
    QStringList props;
    // The map is sorted by key, so the order in which properties were set does not show.
    const QMap<int, QVariant> map = f.properties();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        props << u"%1=%2"_s.arg(it.key(), 0, 16).arg(VariantText(it.value()));
    return u"%1{%2}"_s.arg(f.type()).arg(props.join(u' '));
}

inline QString VariantText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QBrush: {
        // HexArgb keeps the alpha, so colours differing only in opacity stay distinct.
        const QBrush b = v.value<QBrush>();
        return u"brush(%1,%2)"_s.arg(int(b.style())).arg(b.color().name(QColor::HexArgb));
    }
    case QMetaType::QColor:
        return v.value<QColor>().name(QColor::HexArgb);
    case QMetaType::QPen: {
        const QPen p = v.value<QPen>();
        return u"pen(%1,%2,%3)"_s.arg(int(p.style())).arg(p.widthF()).arg(p.color().name(QColor::HexArgb));
    }
    case QMetaType::QStringList:
        return u"["_s + v.toStringList().join(u',') + u"]"_s;
    case QMetaType::Double:
        // Ten significant digits hide rounding noise: 0.1 + 0.2 gives 0.3.
        return QString::number(v.toDouble(), 'g', 10);
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<QTextLength>()) {
        const QTextLength l = v.value<QTextLength>();
        return u"len(%1,%2)"_s.arg(int(l.type())).arg(l.rawValue());
    }
    if (v.metaType() == QMetaType::fromType<QList<QTextLength>>()) {
        QStringList out;
        for (const QTextLength& l : v.value<QList<QTextLength>>())
            out << u"len(%1,%2)"_s.arg(int(l.type())).arg(l.rawValue());
        return u"["_s + out.join(u',') + u"]"_s;
    }
    if (v.metaType() == QMetaType::fromType<QTextFormat>())
        return FormatText(v.value<QTextFormat>());
    if (v.canConvert<QString>())
        return v.toString();
    // Only the type name is written; a type whose value matters needs a case above.
    return u"<%1>"_s.arg(QString::fromLatin1(v.typeName()));
}

// Text with the characters that do not show written as \uXXXX.
inline QString Visible(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\')
            out += c;
        else
            out += u"\\u%1"_s.arg(c.unicode(), 4, 16, QChar(u'0'));
    }
    return out;
}

// The random part of a verse paragraph style's name differs from render to
// render.
inline QString StyleName(const QString& name)
{
    if (const auto n = DocVocab::ParseVerseParaStyleName(name))
        return u"Bible Text_%1_*"_s.arg(n->styleNo);
    return name;
}

inline QString DocumentDump(const TRichDoc& doc)
{
    // The ids of modules held in memory differ from run to run.
    static const QRegularExpression memoryId(u"_mem_obj_[0-9]+"_s);
    QStringList formats;
    QHash<QString, int> ids;
    // Formats count as equal when their texts are equal. The number is the size before appending,
    // hence also the index in formats.
    const auto id = [&](const QTextFormat& f) {
        const QString text = FormatText(f);
        auto it = ids.find(text);
        if (it == ids.end()) {
            it = ids.insert(text, int(formats.size()));
            formats << text;
        }
        return u"F%1"_s.arg(*it);
    };
    QStringList lines;
    lines << u"root "_s + id(doc.rootFrame()->frameFormat());
    // Pointers serve only as keys; the dump shows the order of first meeting, from T0.
    QHash<QTextTable*, int> tables;
    // This walk enters table cells too, so tables are found through the blocks inside them.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString where;
        const QTextCursor c(b);
        if (QTextTable* t = c.currentTable()) {
            if (!tables.contains(t)) {
                tables.insert(t, int(tables.size()));
                lines << u"table T%1 %2x%3 %4"_s.arg(tables.value(t)).arg(t->rows()).arg(t->columns()).arg(
                    id(t->format()));
            }
            const QTextTableCell cell = t->cellAt(b.position());
            where = u" in T%1 (%2,%3 span %4x%5 %6)"_s.arg(tables.value(t))
                        .arg(cell.row())
                        .arg(cell.column())
                        .arg(cell.rowSpan())
                        .arg(cell.columnSpan())
                        .arg(id(cell.format()));
        }
        // The length counts the paragraph end: nine characters at the start give 0+10.
        lines << u"block %1+%2 %3 %4%5"_s.arg(b.position())
                     .arg(b.length())
                     .arg(id(b.blockFormat()))
                     .arg(id(b.charFormat()))
                     .arg(where);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            // The text goes in last, so a %1 within it is not taken for a placeholder.
            lines << u"  %1 %2 \"%3\""_s.arg(fr.position()).arg(id(fr.charFormat())).arg(Visible(fr.text()));
        }
    }
    const TRichStyleSheet& sheet = doc.styles();
    for (int i = 0; i < sheet.textStyleCount(); ++i) {
        const TRichTextStyle& s = sheet.textStyle(i);
        lines << u"text style %1 \"%2\" %3 next %4 %5"_s.arg(i)
                     .arg(StyleName(s.name))
                     .arg(s.standard ? u"standard"_s : u"added"_s)
                     .arg(s.nextStyleNo)
                     .arg(id(s.look));
    }
    for (int i = 0; i < sheet.paraStyleCount(); ++i) {
        const TRichParaStyle& s = sheet.paraStyle(i);
        lines << u"para style %1 \"%2\" %3 %4"_s.arg(i)
                     .arg(StyleName(s.name))
                     .arg(s.standard ? u"standard"_s : u"added"_s)
                     .arg(id(s.look));
    }
    lines << u"wrap %1"_s.arg(int(doc.defaultTextOption().wrapMode()));
    // No format may be looked up after this loop, or its number would have no entry.
    for (qsizetype i = 0; i < formats.size(); ++i)
        lines << u"F%1 %2"_s.arg(i).arg(formats.at(i));
    // Replaced after numbering: formats differing only in such an id keep separate numbers, though
    // their entries then read alike.
    return lines.join(u'\n').replace(memoryId, u"_mem_obj_*"_s) + u'\n';
}

}  // namespace qvtest
