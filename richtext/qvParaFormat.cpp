/*
 * Reads paragraph and list settings from a text selection and writes them back to its blocks. Both
 * readers look only at the block where the selection starts, while both writers go through
 * ForEachBlock and cover each block from start to end. Each writer wraps its changes in one edit
 * block, so a single undo reverts them. Lengths pass through ToPx on the way in and ToPt on the
 * way out.
 */
#include "qvParaFormat.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPxPerPt = 96.0 / 72.0;

// 6 pt become 8 px here, and ToPt(8) gives 6.0 again.
double ToPx(double pt) { return pt * kPxPerPt; }
// Points to the tenth, so that a value shown comes back as it was typed.
double ToPt(double px) { return std::round(px / kPxPerPt * 10.0) / 10.0; }

// Every block the selection touches, first to last.
template <class F>
void ForEachBlock(QTextCursor& c, F&& f)
{
    QTextDocument* doc = c.document();
    QTextBlock b = doc->findBlock(c.selectionStart());
    // A selection ending right at the start of a paragraph still includes that paragraph; with no
    // selection, both lookups find the caret's block.
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    for (; b.isValid(); b = b.next()) {
        f(b);
        if (b == last)
            break;
    }
}

}  // namespace

TParaLook ParaLookAt(const QTextCursor& c)
{
    // A cursor reports the format at its position, which may be the selection's far end, so a
    // second one is placed at the start.
    QTextCursor first(c.document());
    first.setPosition(c.selectionStart());
    const QTextBlockFormat f = first.blockFormat();
    TParaLook look;
    // Dropping the absolute flag lets the left or right alignment written by ApplyParaLook compare
    // equal here.
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
    look.align = a == Qt::AlignRight || a == Qt::AlignHCenter || a == Qt::AlignJustify ? a : Qt::AlignLeft;
    look.leftIndent = ToPt(f.leftMargin());
    look.rightIndent = ToPt(f.rightMargin());
    look.firstIndent = ToPt(f.textIndent());
    look.spaceBefore = ToPt(f.topMargin());
    look.spaceAfter = ToPt(f.bottomMargin());
    // Other line height types are not percentages, so the look keeps its default of 100.
    if (f.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        look.lineSpacing = int(std::lround(f.lineHeight()));
    return look;
}

void ApplyParaLook(QTextCursor c, const TParaLook& look)
{
    c.beginEditBlock();
    ForEachBlock(c, [&](const QTextBlock& b) {
        QTextCursor at(b);
        // Starting from the block's own format preserves the properties that the look does not
        // cover.
        QTextBlockFormat f = b.blockFormat();
        // Left and right are meant on the page, whatever the direction.
        f.setAlignment(look.align == Qt::AlignLeft || look.align == Qt::AlignRight ? look.align | Qt::AlignAbsolute
                                                                                  : look.align);
        f.setLeftMargin(ToPx(look.leftIndent));
        f.setRightMargin(ToPx(look.rightIndent));
        f.setTextIndent(ToPx(look.firstIndent));
        f.setTopMargin(ToPx(look.spaceBefore));
        f.setBottomMargin(ToPx(look.spaceAfter));
        if (look.lineSpacing == 100) {
            f.clearProperty(QTextFormat::LineHeight);
            f.clearProperty(QTextFormat::LineHeightType);
        } else {
            // A spacing of 30 is stored as 50, and 600 as 500.
            f.setLineHeight(std::clamp(look.lineSpacing, 50, 500), QTextBlockFormat::ProportionalHeight);
        }
        at.setBlockFormat(f);
    });
    c.endEditBlock();
}

TListLook ListLookAt(const QTextCursor& c)
{
    QTextCursor first(c.document());
    first.setPosition(c.selectionStart());
    TListLook look;
    if (const QTextList* l = first.currentList()) {
        const QTextListFormat f = l->format();
        look.style = f.style();
        look.level = std::max(1, f.indent());
    }
    return look;
}

void ApplyListLook(QTextCursor c, const TListLook& look)
{
    c.beginEditBlock();
    QList<QTextBlock> blocks;
    ForEachBlock(c, [&](const QTextBlock& b) { blocks.append(b); });
    // Only the selected blocks leave their old lists; unselected neighbours stay in theirs.
    for (const QTextBlock& b : blocks)
        if (QTextList* l = b.textList())
            l->remove(b);
    if (look.style != QTextListFormat::ListStyleUndefined && !blocks.isEmpty()) {
        QTextListFormat f;
        f.setStyle(look.style);
        f.setIndent(std::clamp(look.level, 1, 9));
        // One list takes in all the blocks, so numbering runs through them.
        QTextList* list = QTextCursor(blocks.first()).createList(f);
        for (qsizetype i = 1; i < blocks.size(); ++i)
            list->add(blocks[i]);
    } else {
        // Out of the list: the list's indent goes with it.
        for (const QTextBlock& b : blocks) {
            QTextCursor at(b);
            QTextBlockFormat f = b.blockFormat();
            // This also resets the indent of selected paragraphs that were in no list.
            f.setIndent(0);
            at.setBlockFormat(f);
        }
    }
    c.endEditBlock();
}
