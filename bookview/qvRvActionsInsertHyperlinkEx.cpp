#include "qvRvActionsInsertHyperlinkEx.h"

#include "qvQtColors.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A piece of a run inside a range: the run's format and where the piece
// lies.
struct TPiece {
    int from = 0;
    int to = 0;
    QTextCharFormat format;
};

// The runs of the document that lie (partly) in [from, to), cut to it.
QList<TPiece> PiecesIn(QTextDocument* doc, int from, int to)
{
    QList<TPiece> out;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            if (!fr.isValid())
                continue;
            const int s = std::max(fr.position(), from);
            const int e = std::min(fr.position() + fr.length(), to);
            if (s < e)
                out.append({s, e, fr.charFormat()});
        }
    }
    return out;
}

std::optional<TRichCheckpoint> CheckpointOf(const QTextFormat& f)
{
    if (!f.boolProperty(RichProp::CpPresent))
        return std::nullopt;
    return TRichCheckpoint{f.stringProperty(RichProp::CpName), f.stringProperty(RichProp::CpTag)};
}

void ClearCheckpoint(QTextFormat& f)
{
    f.clearProperty(RichProp::CpPresent);
    f.clearProperty(RichProp::CpName);
    f.clearProperty(RichProp::CpTag);
}

void SetCheckpoint(QTextFormat& f, const TRichCheckpoint& cp)
{
    f.setProperty(RichProp::CpPresent, true);
    if (!cp.name.isEmpty())
        f.setProperty(RichProp::CpName, cp.name);
    if (!cp.tag.isEmpty())
        f.setProperty(RichProp::CpTag, cp.tag);
}

// The format of the character at pos.
QTextCharFormat CharFormatAt(QTextDocument* doc, int pos)
{
    QTextCursor c(doc);
    c.setPosition(pos + 1);
    return c.charFormat();
}

// Where the current item of a cursor is: its first selected character, or
// the character after the caret (before it at the end of a paragraph); -1
// in an empty paragraph.
int CurrentCharPosition(const QTextCursor& c)
{
    if (c.hasSelection())
        return c.selectionStart();
    const QTextBlock b = c.block();
    if (b.length() <= 1)
        return -1;
    const int pos = c.position();
    return pos < b.position() + b.length() - 1 ? pos : pos - 1;
}

// Takes the checkpoint off one piece of text, keeping its look.
void ClearCheckpointOf(QTextDocument* doc, const TPiece& p)
{
    QTextCharFormat g = p.format;
    ClearCheckpoint(g);
    QTextCursor r(doc);
    r.setPosition(p.from);
    r.setPosition(p.to, QTextCursor::KeepAnchor);
    r.setCharFormat(g);
}

// Where the checkpoint of the run at pos begins: the first character of the
// pieces before it in its paragraph that carry the same checkpoint.
int CheckpointStart(QTextDocument* doc, int pos)
{
    const QTextBlock b = doc->findBlock(pos);
    const std::optional<TRichCheckpoint> cp = CheckpointOf(CharFormatAt(doc, pos));
    int start = pos;
    const QList<TPiece> pieces = PiecesIn(doc, b.position(), pos + 1);
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        if (CheckpointOf(it->format) != cp)
            break;
        start = it->from;
    }
    return start;
}

// The text style of the document for a run's look: the run refers to it,
// so that a later change of another style does not restyle the run.
void ReferToStyle(QTextDocument* doc, QTextCharFormat& f)
{
    if (TRichDoc* rich = TRichDoc::of(doc))
        f.setProperty(RichProp::StyleNo, rich->styles().findOrAddTextStyle(TRichStyleSheet::textLook(f)));
}

void SetLinkColours(QTextCharFormat& f, const TLinkLook& look)
{
    const auto set = [&](TColor c, int property, bool brush) {
        if (c == clNone)
            f.clearProperty(property);
        else if (brush)
            f.setProperty(property, QBrush(ToQColor(c)));
        else
            f.setProperty(property, ToQColor(c));
    };
    set(look.color, QTextFormat::ForegroundBrush, true);
    set(look.backColor, QTextFormat::BackgroundBrush, true);
    set(look.hoverColor, BibleHoverColorProperty, false);
    set(look.hoverBackColor, LinkHoverBackColorProperty, false);
}

bool IsLineBreak(QChar ch)
{
    return ch == u'\r' || ch == u'\n' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator;
}

}  // namespace

TrvActionInsertHyperlinkEx::TrvActionInsertHyperlinkEx(QObject* parent) : QAction(parent) {}

// ---- Rules ----

TLinkLook TrvActionInsertHyperlinkEx::LinkLookOf(const QTextCharFormat& f)
{
    const auto colorOf = [&](int property) {
        const QBrush b = f.brushProperty(property);
        return b.style() == Qt::NoBrush ? clNone : FromQColor(b.color());
    };
    const auto propertyColor = [&](int property) {
        const QColor c = f.colorProperty(property);
        return c.isValid() ? FromQColor(c) : clNone;
    };
    TLinkLook look;
    look.color = colorOf(QTextFormat::ForegroundBrush);
    look.backColor = colorOf(QTextFormat::BackgroundBrush);
    look.hoverColor = propertyColor(BibleHoverColorProperty);
    look.hoverBackColor = propertyColor(LinkHoverBackColorProperty);
    look.underline = f.fontUnderline();
    return look;
}

void TrvActionInsertHyperlinkEx::ApplyLinkLook(QTextCharFormat& f, const TLinkLook& look, const QString& target)
{
    f.setAnchor(!target.isEmpty());
    if (target.isEmpty()) {
        // Plain text again: the link's target, colours and underline go
        // with it.
        f.clearProperty(QTextFormat::AnchorHref);
        f.clearProperty(RichProp::Tag);
        f.clearForeground();
        f.clearBackground();
        f.clearProperty(BibleHoverColorProperty);
        f.clearProperty(LinkHoverBackColorProperty);
        f.setFontUnderline(false);
        return;
    }
    f.setAnchorHref(target);
    f.setProperty(RichProp::Tag, target);
    SetLinkColours(f, look);
    f.setFontUnderline(look.underline);
}

QTextCursor TrvActionInsertHyperlinkEx::SelectLinkAtCaret(const QTextCursor& c)
{
    if (c.hasSelection() || c.isNull())
        return c;
    const QTextBlock b = c.block();
    const int pos = c.position();
    // The runs of the block, in order; the caret's link is the run of one
    // target it is in, or ends at the caret, or begins there.
    QList<QTextFragment> runs;
    for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid())
            runs.append(it.fragment());
    qsizetype at = -1;
    for (qsizetype i = 0; i < runs.size() && at < 0; ++i) {
        const int s = runs[i].position();
        const int e = s + runs[i].length();
        if (runs[i].charFormat().isAnchor() && s < pos && pos <= e)
            at = i;
    }
    for (qsizetype i = 0; i < runs.size() && at < 0; ++i)
        if (runs[i].charFormat().isAnchor() && runs[i].position() == pos)
            at = i;
    if (at < 0)
        return c;
    const QString href = runs[at].charFormat().anchorHref();
    const auto sameLink = [&](qsizetype i) {
        return runs[i].charFormat().isAnchor() && runs[i].charFormat().anchorHref() == href;
    };
    qsizetype first = at;
    qsizetype last = at;
    while (first > 0 && sameLink(first - 1))
        --first;
    while (last + 1 < runs.size() && sameLink(last + 1))
        ++last;
    QTextCursor out = c;
    out.setPosition(runs[first].position());
    out.setPosition(runs[last].position() + runs[last].length(), QTextCursor::KeepAnchor);
    return out;
}

QString TrvActionInsertHyperlinkEx::TextOfSelection(const QTextCursor& c)
{
    QString text = c.selectedText();
    if (std::any_of(text.cbegin(), text.cend(), IsLineBreak))
        return {};
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

bool TrvActionInsertHyperlinkEx::SelectionIsTextOnly(const QTextCursor& c)
{
    if (!c.hasSelection())
        return true;
    if (c.selectedText().contains(QChar::ObjectReplacementCharacter))
        return false;  // a picture or an object
    QTextDocument* doc = c.document();
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    QTextCursor start(doc);
    start.setPosition(from);
    const QTextTable* table = start.currentTable();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.blockFormat().hasProperty(RichProp::BreakWidth) ||
            b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            return false;  // a line
        if (QTextCursor(b).currentTable() != table)
            return false;  // a table
    }
    return true;
}

// ---- The command ----

void TrvActionInsertHyperlinkEx::ApplyConversion(QTextCharFormat& style, int command) const
{
    if (command != rvccMakeHyperlink)
        return;
    style.setAnchor(true);
    SetLinkColours(style, FLook);
    style.setFontUnderline(Underline());
}

void TrvActionInsertHyperlinkEx::ExecuteTarget(QTextEdit* target)
{
    if (!isEnabled() || !isVisible())
        return;
    InsertOrEdit(target);
}

void TrvActionInsertHyperlinkEx::InsertOrEdit(QTextEdit* target)
{
    if (!target || target->isReadOnly() || !OnHyperlinkForm)
        return;
    QTextDocument* doc = target->document();
    // Without a selection the link at the caret is the one edited.
    QTextCursor c = SelectLinkAtCaret(target->textCursor());
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    bool hasLinks = false;
    QString currentTarget;
    for (const TPiece& p : PiecesIn(doc, from, to)) {
        if (!p.format.isAnchor())
            continue;
        if (!hasLinks) {
            const QString tag = p.format.stringProperty(RichProp::Tag);
            currentTarget = tag.isEmpty() ? p.format.anchorHref() : tag;
        }
        hasLinks = true;
    }
    const bool isNew = !hasLinks;
    const QString oldText = TextOfSelection(c);
    const bool textOnly = SelectionIsTextOnly(c);
    const bool mayTakeText = isNew || textOnly;

    QString text = oldText;
    QString newTarget = currentTarget;
    bool proceed = true;
    OnHyperlinkForm(this, mayTakeText, text, newTarget, proceed);
    if (!proceed)
        return;

    // The style typing goes on with after a new link (not its item's
    // checkpoint or note: those belong to one place).
    QTextCharFormat remembered = target->currentCharFormat();
    ClearCheckpoint(remembered);
    remembered.clearProperty(RichProp::Footnote);

    if (mayTakeText && text != oldText && !text.isEmpty()) {
        // The checkpoint of the current item goes onto the new link.
        const int cur = CurrentCharPosition(c);
        std::optional<TRichCheckpoint> cp;
        // The checkpoint of a run the link splits, left at its start.
        std::optional<TRichCheckpoint> keptBefore;
        QTextCharFormat base;
        if (cur >= 0) {
            base = CharFormatAt(doc, cur);
            cp = CheckpointOf(base);
            // A checkpoint marks the start of its run. It moves onto the
            // link only when that start is where the link goes (or inside
            // the text it replaces); a run that begins before the link
            // keeps it where it is, so links to it still land there.
            if (cp && CheckpointStart(doc, cur) < from) {
                keptBefore = cp;
                cp.reset();
            }
        } else {
            const QVariant v = c.block().blockFormat().property(RichProp::ItemFormat);
            if (v.isValid())
                base = v.value<QTextFormat>().toCharFormat();
            cp = CheckpointOf(base);
            if (!cp)
                base = c.charFormat();
        }
        // A bookmark inside the text replaced is not lost with it either.
        if (!cp)
            for (const TPiece& p : PiecesIn(doc, from, to))
                if (CheckpointOf(p.format) && CheckpointStart(doc, p.from) >= from) {
                    cp = CheckpointOf(p.format);
                    break;
                }
        QTextCharFormat f = TRichStyleSheet::textLook(base);
        f.clearProperty(RichProp::Footnote);
        // Text without a target comes as plain text, not as a link to
        // nowhere.
        if (newTarget.isEmpty()) {
            f.setAnchor(false);
        } else {
            ApplyConversion(f, rvccMakeHyperlink);
            f.setAnchorHref(newTarget);
            f.setProperty(RichProp::Tag, newTarget);
        }
        ReferToStyle(doc, f);
        if (cp)
            SetCheckpoint(f, *cp);
        const QTextBlock block = c.block();
        c.beginEditBlock();
        if (cur < 0 && cp) {
            // An empty paragraph kept its item's checkpoint in its format.
            QTextBlockFormat bf = block.blockFormat();
            QTextFormat item = bf.property(RichProp::ItemFormat).value<QTextFormat>();
            ClearCheckpoint(item);
            bf.setProperty(RichProp::ItemFormat, QVariant::fromValue<QTextFormat>(item));
            c.setBlockFormat(bf);
        }
        const int linkStart = c.selectionStart();
        c.insertText(text, f);
        const int linkEnd = c.position();
        if (cp) {
            // The rest of the item it marked keeps no second copy of it.
            const QTextBlock b = doc->findBlock(linkStart);
            for (const TPiece& p : PiecesIn(doc, b.position(), b.position() + b.length() - 1)) {
                if ((p.from >= linkStart && p.to <= linkEnd) || CheckpointOf(p.format) != cp)
                    continue;
                ClearCheckpointOf(doc, p);
            }
        }
        if (keptBefore) {
            // The part of the split run after the link is no second copy
            // of the checkpoint.
            const QTextBlock b = doc->findBlock(linkEnd);
            for (const TPiece& p : PiecesIn(doc, linkEnd, b.position() + b.length() - 1)) {
                if (CheckpointOf(p.format) != keptBefore)
                    break;
                ClearCheckpointOf(doc, p);
            }
        }
        c.endEditBlock();
        target->setTextCursor(c);
        // Typing after the link goes on in the style it had before.
        target->setCurrentCharFormat(remembered);
    } else if (c.hasSelection()) {
        // The target goes onto the selected items; an empty target makes
        // links plain text again. Links keep their look.
        c.beginEditBlock();
        for (const TPiece& p : PiecesIn(doc, from, to)) {
            QTextCharFormat g = p.format;
            if (g.isImageFormat()) {
                g.setAnchor(!newTarget.isEmpty());
                if (newTarget.isEmpty()) {
                    g.clearProperty(QTextFormat::AnchorHref);
                    g.clearProperty(RichProp::Tag);
                } else {
                    g.setAnchorHref(newTarget);
                    g.setProperty(RichProp::Tag, newTarget);
                }
            } else if (newTarget.isEmpty()) {
                if (!g.isAnchor())
                    continue;
                ApplyLinkLook(g, FLook, QString());
                ReferToStyle(doc, g);
            } else if (g.isAnchor()) {
                g.setAnchorHref(newTarget);
                g.setProperty(RichProp::Tag, newTarget);
            } else {
                ApplyConversion(g, rvccMakeHyperlink);
                g.setAnchorHref(newTarget);
                g.setProperty(RichProp::Tag, newTarget);
                ReferToStyle(doc, g);
            }
            QTextCursor r(doc);
            r.setPosition(p.from);
            r.setPosition(p.to, QTextCursor::KeepAnchor);
            r.setCharFormat(g);
        }
        c.endEditBlock();
    }
}
