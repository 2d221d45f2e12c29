#include "qvRichWalk.h"

#include "qvScripts.h"

#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>

#include <algorithm>
#include <vector>

namespace {

bool IterateItems(const TRichPart& part, const TRVIterateCBFunc& callback, int itemStart, int itemEnd,
                  bool includeNonTextItems)
{
    const QList<TRichItem> items = part.items();
    if (itemEnd < 0 || itemEnd >= items.size())
        itemEnd = int(items.size()) - 1;
    for (int i = std::max(0, itemStart); i <= itemEnd; ++i) {
        const TRichItem& item = items[i];
        switch (item.kind()) {
        case TRichItemKind::Table:
            for (const TRichPart& cell : item.cells())
                if (!IterateItems(cell, callback, 0, -1, includeNonTextItems))
                    return false;
            break;
        case TRichItemKind::Text:
            if (!callback(part, i))
                return false;
            break;
        default:
            if (includeNonTextItems && !callback(part, i))
                return false;
            break;
        }
    }
    return true;
}

QString CopyName(int styleNo)
{
    return QStringLiteral("_dyna_style_%1").arg(styleNo);
}

bool SameStyle(const TRichTextStyle& a, const TRichTextStyle& b)
{
    return a.standard == b.standard && a.nextStyleNo == b.nextStyleNo && a.name == b.name && a.look == b.look;
}

}  // namespace

int CopyTextStyle(TRichDoc& doc, int styleNo)
{
    TRichStyleSheet& sheet = doc.styles();
    Q_ASSERT(styleNo >= 0 && styleNo < sheet.textStyleCount());
    TRichTextStyle copy = sheet.textStyle(styleNo);
    copy.standard = false;
    copy.name = CopyName(styleNo);
    return sheet.addTextStyle(copy);
}

void RVDeleteUnusedStyles(TRichDoc& doc)
{
    TRichStyleSheet& sheet = doc.styles();
    int keepText = 0, keepPara = 0;  // counts that keep what must stay
    for (int i = 0; i < sheet.textStyleCount(); ++i)
        if (sheet.textStyle(i).standard)
            keepText = i + 1;
    for (int i = 0; i < sheet.paraStyleCount(); ++i)
        if (sheet.paraStyle(i).standard)
            keepPara = i + 1;
    doc.root().walk([&](const TRichItem& item) {
        keepText = std::max(keepText, item.styleNo() + 1);
        keepPara = std::max(keepPara, item.paraNo() + 1);
        return true;
    });
    sheet.removeTextStylesFrom(keepText);
    sheet.removeParaStylesFrom(keepPara);
}

bool RVIterateAllItems(const TRichPart& part, const TRVIterateCBFunc& callback, int itemStart, int itemEnd,
                       bool includeNonTextItems)
{
    if (!part.isValid() || !callback)
        return true;
    return IterateItems(part, callback, itemStart, itemEnd, includeNonTextItems);
}

namespace {

const QString& NoLinkMark()
{
    static const QString mark = QStringLiteral("_NOLINK_");
    return mark;
}

bool IsNoLinkFormat(const QTextFormat& f)
{
    // Asked of every format of a chapter (thousands of links): the tag,
    // which rarely carries the mark, is looked at first.
    return f.isCharFormat() && f.stringProperty(RichProp::Tag).contains(NoLinkMark()) &&
           f.boolProperty(QTextFormat::IsAnchor) && !f.isImageFormat();
}

// The plain copies of the given text styles: each the style without the
// link property, found among the copies made before or added.
QHash<int, int> PlainCopies(TRichDoc& doc, const QList<int>& styles)
{
    TRichStyleSheet& sheet = doc.styles();
    QHash<int, int> plain;
    for (int s : styles) {
        TRichTextStyle style = sheet.textStyle(s);
        style.standard = false;
        style.name = CopyName(s);
        style.look.setAnchor(false);
        style.look.clearProperty(QTextFormat::AnchorHref);
        style.look.clearProperty(QTextFormat::AnchorName);
        style.look = TRichStyleSheet::textLook(style.look);
        int copy = -1;
        for (int i = sheet.textStyleCount() - 1; i >= 0 && copy < 0; --i)
            if (SameStyle(sheet.textStyle(i), style))
                copy = i;
        plain.insert(s, copy >= 0 ? copy : sheet.addTextStyle(style));
    }
    return plain;
}

}  // namespace

void RVDataRemove_NOLINK_LinkItems(TRichDoc& doc, const TRichPart& part)
{
    QList<TRichItem> marked;
    QList<int> styles;
    part.walk([&](const TRichItem& item) {
        if (item.isText() && IsNoLinkFormat(item.charFormat())) {
            marked.append(item);
            if (!styles.contains(item.styleNo()))
                styles.append(item.styleNo());
        }
        return true;
    });
    const QHash<int, int> plain = PlainCopies(doc, styles);
    // Only formats change, so the positions of the items taken above stay
    // right while they are changed one by one.
    for (const TRichItem& item : marked)
        doc.setStyleNo(item, plain.value(item.styleNo()));
}

void RVRemove_NOLINK_LinkItems(TRichDoc& doc)
{
    // The formats of a document are few next to its items, and most
    // chapters have no such link: nothing is walked unless a format (or
    // the item format an empty paragraph keeps in its block format) is
    // one. A format no longer in use only costs a look at the fragments.
    const QList<QTextFormat> formats = doc.allFormats();
    QSet<int> markedFormats;
    bool emptyParagraphs = false;
    for (qsizetype i = 0; i < formats.size(); ++i) {
        const QTextFormat& f = formats.at(i);
        if (IsNoLinkFormat(f))
            markedFormats.insert(int(i));
        const QVariant item = f.isBlockFormat() ? f.property(RichProp::ItemFormat) : QVariant();
        if (item.isValid() && IsNoLinkFormat(item.value<QTextFormat>()))
            emptyParagraphs = true;
    }
    if (emptyParagraphs) {
        RVDataRemove_NOLINK_LinkItems(doc, doc.root());
        return;
    }
    if (markedFormats.isEmpty())
        return;
    // Every other item is a run of a fragment, all of whose characters share
    // the fragment's format: the runs to change are found by the number of
    // their format, without taking items apart (a chapter with headings has
    // thousands of items and a few such runs). Each gets what setStyleNo
    // gives an item: the format of its style's plain copy with its tag,
    // checkpoint and note.
    struct TRange {
        int from, to, format;
    };
    std::vector<TRange> ranges;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const int index = fr.charFormatIndex();
            if (!markedFormats.contains(index))
                continue;
            if (!ranges.empty() && ranges.back().to == fr.position() && ranges.back().format == index)
                ranges.back().to += fr.length();
            else
                ranges.push_back({fr.position(), fr.position() + fr.length(), index});
        }
    if (ranges.empty())
        return;
    // The style of each format in use, the plain copies of those styles and
    // the format each run gets.
    QHash<int, int> styleOfFormat;
    QList<int> styles;
    for (const TRange& r : ranges) {
        if (styleOfFormat.contains(r.format))
            continue;
        const QTextFormat& f = formats.at(r.format);
        const int s = f.hasProperty(RichProp::StyleNo) ? f.intProperty(RichProp::StyleNo) : 0;
        styleOfFormat.insert(r.format, s);
        if (!styles.contains(s))
            styles.append(s);
    }
    const QHash<int, int> plain = PlainCopies(doc, styles);
    QHash<int, QTextCharFormat> made;
    for (auto it = styleOfFormat.cbegin(); it != styleOfFormat.cend(); ++it)
        made.insert(it.key(), doc.formatWithStyle(formats.at(it.key()), plain.value(it.value())));
    QTextCursor c(&doc);
    for (const TRange& r : ranges) {
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
        c.setCharFormat(made.value(r.format));
    }
}

bool RVShouldUserComplexRendering(const TRichDoc& doc)
{
    const TRichStyleSheet& sheet = doc.styles();
    const bool bidiStyles = !doc.root().walk([&](const TRichItem& item) {
        if (!item.isText())
            return true;
        const int s = item.styleNo();
        const int p = item.paraNo();
        const bool rtlText = (s >= 0 && s < sheet.textStyleCount() &&
                              sheet.textStyle(s).look.boolProperty(RichProp::RightToLeft)) ||
                             item.charFormat().boolProperty(RichProp::RightToLeft);
        const bool bidiPara =
            p >= 0 && p < sheet.paraStyleCount() && sheet.paraStyle(p).look.layoutDirection() != Qt::LayoutDirectionAuto;
        return !(rtlText || bidiPara);
    });
    if (bidiStyles)
        return true;
    for (const TRichItem& item : doc.root().items()) {
        bool mixed = false;
        if (item.isText() && GlobalUtils::IsRightToLeftString(item.text(), mixed))
            return true;
    }
    return false;
}
