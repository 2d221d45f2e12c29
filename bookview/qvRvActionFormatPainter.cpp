/*
 * Copies the look of the text at an editor's caret or selection and paints it wherever the mouse
 * is released in that editor. ExecuteTarget stores the styles, swaps the cursor and installs the
 * event filters; eventFilter then sends mouse releases to RVMouseUp and key presses to RVKeyDown.
 * The two stored styles are the on/off state, so Reset must empty them before the tick is updated.
 * Painting starts from the stored look and puts back the properties that belong to each item.
 */
#include "qvRvActionFormatPainter.h"

#include "qvRichDoc.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The first and last paragraph of a selection (or of the caret). A
// selection that ends right after a paragraph's end (at the start of the
// next) ends in that paragraph.
std::pair<QTextBlock, QTextBlock> ParagraphsOf(const QTextCursor& c)
{
    QTextDocument* doc = c.document();
    const int s = c.selectionStart();
    const int e = c.selectionEnd();
    const QTextBlock first = doc->findBlock(s);
    QTextBlock last = doc->findBlock(e);
    // With "abc" at 0 and the next paragraph at 4, a selection 0 to 4 touches nothing of the
    // second paragraph, so the first is the last. A bare caret at 4 stays in the second, because e
    // > s fails.
    if (e > s && e == last.position() && last != first)
        last = last.previous();
    return {first, last};
}

// The properties of a run that belong to the item, not to its look.
constexpr int kItemCharProps[] = {RichProp::Tag,     RichProp::Name,           RichProp::CpPresent,
                                  RichProp::CpName,  RichProp::CpTag,          RichProp::Footnote,
                                  QTextFormat::IsAnchor, QTextFormat::AnchorHref};
// ... and of a paragraph: its place in a list, its end checkpoint, a line.
constexpr int kItemBlockProps[] = {QTextFormat::ObjectIndex, RichProp::EndCpPresent, RichProp::EndCpName,
                                   RichProp::EndCpTag,       RichProp::BreakWidth,   RichProp::BreakColor,
                                   RichProp::ItemFormat,     QTextFormat::BlockTrailingHorizontalRulerWidth};

// Makes the listed properties of the target equal to the source's. One the source lacks is
// cleared, so a value carried by the stored style cannot reach the painted item.
template <typename Format, size_t N>
void CopyProps(Format& to, const QTextFormat& from, const int (&props)[N])
{
    for (const int p : props) {
        if (from.hasProperty(p))
            to.setProperty(p, from.property(p));
        else
            to.clearProperty(p);
    }
}

}  // namespace

TRvActionFormatPainter::TRvActionFormatPainter(QObject* parent) : QAction(parent)
{
    // setChecked has no effect on an action that is not checkable, so UpdateTarget depends on
    // this.
    setCheckable(true);
}

TRvActionFormatPainter::~TRvActionFormatPainter() { Reset(); }

QCursor TRvActionFormatPainter::PainterCursor()
{
    // A small brush standing upright, its bristles' tip at the hot spot.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(150, 90, 40));
    p.drawRoundedRect(QRectF(13.5, 1.5, 5, 13), 2, 2);  // handle
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(11.5, 14.5, 9, 4));  // ferrule
    QPainterPath bristles;
    bristles.moveTo(11.5, 18.5);
    bristles.lineTo(20.5, 18.5);
    bristles.lineTo(19.5, 26.5);
    bristles.lineTo(16, 30.5);
    bristles.lineTo(12.5, 26.5);
    bristles.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bristles);
    p.end();
    // The hot spot matches the bristles' tip, drawn at (16, 30.5).
    return QCursor(pm, 16, 30);
}

bool TRvActionFormatPainter::CoversWholeParagraphs(const QTextEdit* editor)
{
    if (!editor)
        return false;
    const QTextCursor c = editor->textCursor();
    if (!c.hasSelection())
        return false;
    const auto [first, last] = ParagraphsOf(c);
    // A block's length counts its separator: "abc" at 0 has length 4, so lastEnd is 3. A selection
    // ending at 3 or, with the separator, at 4 covers the paragraph.
    const int lastEnd = last.position() + last.length() - 1;
    const int e = c.selectionEnd();
    return c.selectionStart() == first.position() && (e == lastEnd || e == lastEnd + 1);
}

void TRvActionFormatPainter::UpdateTarget() { setChecked(Painting()); }

void TRvActionFormatPainter::ExecuteTarget(QTextEdit* target)
{
    // Running it while on only switches off, even if another editor is passed; a further run is
    // needed to copy from that one.
    if (Painting() || !target) {
        Reset();
        return;
    }
    FRVE = target;
    const QTextCursor c = target->textCursor();
    const bool selected = c.hasSelection();
    QWidget* vp = target->viewport();
    FOldCursor.reset();
    // Only a cursor set on the viewport itself is saved; without one, Reset unsets the brush so
    // that the inherited cursor shows again.
    if (vp->testAttribute(Qt::WA_SetCursor))
        FOldCursor = vp->cursor();
    vp->setCursor(PainterCursor());
    // The text style: that of the first selected character, else the one
    // typing would use at the caret. Only the look is kept.
    QTextCharFormat text;
    if (selected) {
        QTextCursor first(c.document());
        // charFormat describes the character before the cursor, so for a selection 5 to 9 position
        // 6 yields the format of the character at 5.
        first.setPosition(c.selectionStart() + 1);
        text = first.charFormat();
    } else {
        text = c.charFormat();
    }
    text = TRichStyleSheet::textLook(text);
    text.clearProperty(QTextFormat::IsAnchor);
    FStoredTextStyle = text;
    if (!selected || CoversWholeParagraphs(target))
        FStoredParaStyle = TRichStyleSheet::paraLook(ParagraphsOf(c).first.blockFormat());
    // Keys arrive at the editor and mouse events at its viewport, so both are watched.
    target->installEventFilter(this);
    vp->installEventFilter(this);
    UpdateTarget();
}

void TRvActionFormatPainter::Reset()
{
    // The guarded pointer is null once the editor is destroyed; then only the stored state is left
    // to clear.
    if (FRVE) {
        FRVE->removeEventFilter(this);
        QWidget* vp = FRVE->viewport();
        vp->removeEventFilter(this);
        if (FOldCursor)
            vp->setCursor(*FOldCursor);
        else
            vp->unsetCursor();
    }
    FRVE = nullptr;
    FOldCursor.reset();
    FStoredTextStyle.reset();
    FStoredParaStyle.reset();
    UpdateTarget();
}

void TRvActionFormatPainter::RVMouseUp()
{
    if (!FRVE || FRVE->isReadOnly())
        return;
    QTextDocument* doc = FRVE->document();
    TRichDoc* rich = TRichDoc::of(doc);
    const QTextCursor sel = FRVE->textCursor();
    QTextCursor group(doc);
    // This cursor edits nothing itself; its edit block joins the changes made through the other
    // cursors into one undo step.
    group.beginEditBlock();
    if (FStoredTextStyle && sel.hasSelection()) {
        const int from = sel.selectionStart();
        const int to = sel.selectionEnd();
        struct TRun {
            int from, to;
            QTextCharFormat format;
        };
        // Runs are collected before any is changed, since setting a format can split or merge the
        // fragments being walked. Their positions stay valid because formatting moves no text.
        QList<TRun> runs;
        for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fr = it.fragment();
                // Clips the fragment to the selection: 10 to 20 against a selection 15 to 30 gives
                // 15 to 20. Images are skipped, as setCharFormat replaces the whole format,
                // including the picture's name.
                const int s = std::max(fr.position(), from);
                const int e = std::min(fr.position() + fr.length(), to);
                if (fr.isValid() && s < e && !fr.charFormat().isImageFormat())
                    runs.append({s, e, fr.charFormat()});
            }
        for (const TRun& run : runs) {
            QTextCharFormat f = *FStoredTextStyle;
            CopyProps(f, run.format, kItemCharProps);
            // The style number is looked up after the item's properties are back, from the look
            // the run will really have.
            if (rich)
                f.setProperty(RichProp::StyleNo, rich->styles().findOrAddTextStyle(TRichStyleSheet::textLook(f)));
            if (f == run.format)
                continue;
            QTextCursor r(doc);
            r.setPosition(run.from);
            r.setPosition(run.to, QTextCursor::KeepAnchor);
            r.setCharFormat(f);
        }
    }
    // Needs no selection: a plain click paints the caret's paragraph.
    if (FStoredParaStyle) {
        const auto [first, last] = ParagraphsOf(sel);
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            QTextBlockFormat f = *FStoredParaStyle;
            // setBlockFormat also replaces everything, so without this a list item would lose its
            // ObjectIndex and leave its list.
            CopyProps(f, b.blockFormat(), kItemBlockProps);
            if (rich)
                f.setProperty(RichProp::ParaNo, rich->styles().findOrAddParaStyle(TRichStyleSheet::paraLook(f)));
            if (f != b.blockFormat()) {
                QTextCursor r(b);
                r.setBlockFormat(f);
            }
            if (b == last)
                break;
        }
    }
    group.endEditBlock();
}

bool TRvActionFormatPainter::RVKeyDown(int key)
{
    if (key != Qt::Key_Escape)
        return false;
    Reset();
    return true;
}

bool TRvActionFormatPainter::eventFilter(QObject* watched, QEvent* e)
{
    if (!FRVE)
        return QAction::eventFilter(watched, e);
    if (watched == FRVE->viewport() && e->type() == QEvent::MouseButtonRelease) {
        // Painted first; the editor then takes the release as always.
        RVMouseUp();
    } else if (watched == FRVE.data()) {
        // Accepting the override makes Qt deliver Esc as an ordinary key press, which the next
        // test hands to RVKeyDown.
        if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            // Esc is the painter's while it paints, not a window's shortcut.
            e->accept();
            return true;
        }
        if (e->type() == QEvent::KeyPress && RVKeyDown(static_cast<QKeyEvent*>(e)->key()))
            return true;
    }
    return QAction::eventFilter(watched, e);
}
