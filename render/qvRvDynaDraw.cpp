#include "qvRvDynaDraw.h"

#include "qvDocVocabulary.h"
#include "qvQtColors.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

namespace {

// How far marks reach beyond their text rectangle or point: the zigzags
// three pixels below a line, the circles a pixel above and left of their
// point and two below and right.
constexpr int kMarkReach = 4;

QPoint Rounded(const QPointF& p) { return p.toPoint(); }

}  // namespace

TRVDynaDraw::TRVDynaDraw(QTextEdit* editor) : QObject(editor), m_editor(editor)
{
    Q_ASSERT(editor);
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
}

// Qt drops the filters of an object that is deleted.
TRVDynaDraw::~TRVDynaDraw() = default;

bool TRVDynaDraw::ReadOnly() const
{
    if (!m_editor || m_editor->isReadOnly())
        return true;
    const TRichDoc* rich = TRichDoc::of(m_editor->document());
    return rich && rich->styles().paraStyle(0).look.boolProperty(RichProp::ReadOnly);
}

void TRVDynaDraw::Sync(bool checkpoints)
{
    if (!m_editor)
        return;
    if (m_dirty || m_doc != m_editor->document()) {
        m_dirty = false;
        m_hits.clear();
        m_checkpoints.clear();
        m_checkpointsKnown = false;
        QTextDocument* doc = m_editor->document();
        if (m_doc != doc) {
            disconnect(m_docConn);
            m_doc = doc;
            // Tags and checkpoints live in formats: a change of formats is a
            // change of contents as well.
            if (doc)
                m_docConn = connect(doc, &QTextDocument::contentsChanged, this, [this] { m_dirty = true; });
        }
        // A document's formats are few next to its items: without a format
        // that marks a hit there is no hit to walk for. A format no longer in
        // use can only make the walk happen.
        const QList<QTextFormat> formats = doc ? doc->allFormats() : QList<QTextFormat>();
        const bool hits = std::any_of(formats.cbegin(), formats.cend(), [](const QTextFormat& f) {
            if (!f.isCharFormat() || !f.hasProperty(RichProp::Tag))
                return false;
            const QString tag = f.stringProperty(RichProp::Tag);
            return DocVocab::HasMarker(tag, DocVocab::MARKSEARCH) || DocVocab::HasMarker(tag, DocVocab::REFMARKSEARCH);
        });
        if (hits)
            Collect(true);
    }
    if (checkpoints && !m_checkpointsKnown)
        Collect(true);
}

void TRVDynaDraw::Collect(bool checkpoints)
{
    m_hits.clear();
    m_checkpoints.clear();
    m_checkpointsKnown = checkpoints;
    const TRichDoc* rich = TRichDoc::of(m_editor->document());
    if (!rich)
        return;
    // A run split by a link or a new look carries its checkpoint in every
    // piece: one bookmark, one circle at its start.
    std::optional<TRichItem> before;
    rich->root().walk(
        [&](const TRichItem& item) {
            const bool piece = before && before->part() == item.part() && RichContinuesCheckpoint(*before, item);
            before = item;
            if (checkpoints && item.checkpoint() && !piece)
                m_checkpoints.append({item.position(), item.kind() == TRichItemKind::Table ? item.table() : nullptr});
            if (!item.isText() || item.length() <= 0)
                return true;
            const QString tag = item.tag();
            if (!DocVocab::HasMarker(tag, DocVocab::MARKSEARCH) && !DocVocab::HasMarker(tag, DocVocab::REFMARKSEARCH))
                return true;
            THit hit{item.position(), item.length(), tag, std::nullopt};
            if (const TRichPart& part = item.part(); part.isCell()) {
                const QBrush bg = part.table()->cellAt(part.row(), part.column()).format().background();
                if (bg.style() != Qt::NoBrush)
                    hit.cellColor = bg.color();
            }
            m_hits.append(hit);
            return true;
        },
        TRichWalk::TablesAndCells);
}

bool TRVDynaDraw::CheckpointsVisible() const { return RVEHelperForm.rvsDynaDrawCheckpoint(ReadOnly(), m_ctrl).visible; }

bool TRVDynaDraw::DarkBackground(const THit& hit) const
{
    QColor back;
    if (hit.cellColor) {
        back = *hit.cellColor;
    } else {
        const QBrush frame = m_editor->document()->rootFrame()->frameFormat().background();
        const QWidget* vp = m_editor->viewport();
        back = frame.style() != Qt::NoBrush ? frame.color() : vp->palette().color(vp->backgroundRole());
    }
    return IsDarkColor(FromQColor(back));
}

QList<TRVDynaDraw::THitLine> TRVDynaDraw::LinesOf(const THit& hit, const QRectF& area) const
{
    QList<THitLine> out;
    const QTextDocument* doc = m_editor->document();
    const QTextBlock block = doc->findBlock(hit.pos);
    if (!block.isValid() || !block.isVisible())
        return out;
    // Lays the document out up to the block, when it is not yet.
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || !blockRect.intersects(area.adjusted(0, -kMarkReach, 0, kMarkReach)))
        return out;
    const QPointF origin = blockRect.topLeft();
    const int bpos = block.position();
    const int end = hit.pos + hit.len;

    const QTextCursor sel = m_editor->textCursor();
    const int selStart = sel.hasSelection() ? sel.selectionStart() : 0;
    const int selEnd = sel.hasSelection() ? sel.selectionEnd() : 0;
    const bool dark = DarkBackground(hit);

    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int from = std::max(hit.pos, bpos + line.textStart());
        const int to = std::min(end, bpos + line.textStart() + line.textLength());
        if (from >= to)
            continue;
        const auto span = [&](int a, int b) {
            const qreal x1 = line.cursorToX(a - bpos);
            const qreal x2 = line.cursorToX(b - bpos);
            return QRectF(QPointF(std::min(x1, x2), line.y()), QPointF(std::max(x1, x2), line.y() + line.height()))
                .translated(origin);
        };
        THitLine l;
        l.rect = span(from, to);
        if (!l.rect.adjusted(-kMarkReach, -kMarkReach, kMarkReach, kMarkReach).intersects(area))
            continue;
        l.tag = hit.tag;
        l.darkBackground = dark;
        // The parts before and after the selection.
        if (selStart >= to || selEnd <= from) {
            l.unselected << l.rect;
        } else {
            if (from < selStart)
                l.unselected << span(from, selStart);
            if (selEnd < to)
                l.unselected << span(selEnd, to);
        }
        out << l;
    }
    return out;
}

QList<TRVDynaDraw::THitLine> TRVDynaDraw::HitLines()
{
    Sync(false);
    QList<THitLine> out;
    if (!m_editor)
        return out;
    const QRectF all(QPointF(-1e9, -1e9), QPointF(1e9, 1e9));
    for (const THit& hit : std::as_const(m_hits))
        out << LinesOf(hit, all);
    return out;
}

std::optional<QPointF> TRVDynaDraw::PointOf(const TCheckpoint& cp) const
{
    const QTextDocument* doc = m_editor->document();
    QAbstractTextDocumentLayout* dl = doc->documentLayout();
    if (cp.table)
        return dl->frameBoundingRect(cp.table).topLeft();
    const QTextBlock block = doc->findBlock(cp.pos);
    if (!block.isValid() || !block.isVisible())
        return std::nullopt;
    const QRectF blockRect = dl->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return std::nullopt;
    const int rel = cp.pos - block.position();
    QTextLine line = layout->lineForTextPosition(rel);
    if (!line.isValid())
        line = layout->lineAt(0);
    return blockRect.topLeft() + QPointF(line.cursorToX(rel), line.y());
}

QList<QPointF> TRVDynaDraw::CheckpointPoints()
{
    Sync(true);
    QList<QPointF> out;
    if (!m_editor)
        return out;
    for (const TCheckpoint& cp : std::as_const(m_checkpoints))
        if (const auto pt = PointOf(cp))
            out << *pt;
    return out;
}

void TRVDynaDraw::Paint(QPainter& p, const QRect& area)
{
    const bool checkpoints = CheckpointsVisible();
    Sync(checkpoints);
    if (m_hits.isEmpty() && (!checkpoints || m_checkpoints.isEmpty()))
        return;
    QTextEdit* ed = m_editor;
    const QPointF offset(ed->horizontalScrollBar()->value(), ed->verticalScrollBar()->value());
    const QRectF visible = QRectF(area).translated(offset);
    p.translate(-offset);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor text = ed->palette().color(QPalette::Text);

    // The colours first, then the zigzags: a zigzag reaches below its line,
    // where the next line's hit would paint over it.
    QList<std::pair<QRectF, TRVSearchHitLook>> zigzags;
    for (const THit& hit : std::as_const(m_hits)) {
        const QList<THitLine> lines = LinesOf(hit, visible);
        if (lines.isEmpty())
            continue;
        const QTextBlock block = ed->document()->findBlock(hit.pos);
        const QTextLayout* layout = block.layout();
        // QTextLayout::draw adds the layout's own position within its frame.
        const QPointF frameOrigin =
            ed->document()->documentLayout()->blockBoundingRect(block).topLeft() - layout->position();
        for (const THitLine& line : lines) {
            const TRVSearchHitLook look = RVEHelperForm.rvsDynaDrawStyleText(hit.tag, false, line.darkBackground);
            if (look.underline)
                zigzags.append({line.rect, look});
            if (!look.paintBackground)
                continue;
            const QColor bg = ToQColor(look.background);
            // The hit's text again, on its colour: the line drawn clipped to
            // the part, with the hit as a selection of that colour (the run
            // keeps its own text colour).
            QTextLayout::FormatRange range;
            range.start = hit.pos - block.position();
            range.length = hit.len;
            range.format.setBackground(bg);
            for (const QRectF& r : line.unselected) {
                p.save();
                p.setClipRect(r, Qt::IntersectClip);
                p.fillRect(r, bg);
                p.setPen(text);
                layout->draw(&p, frameOrigin, {range}, r);
                p.restore();
            }
        }
    }
    for (const auto& [rect, look] : std::as_const(zigzags)) {
        const QPoint tl = Rounded(rect.topLeft());
        const QPoint br = Rounded(rect.bottomRight());
        p.setPen(QPen(ToQColor(look.underline1), 0));
        p.drawPolyline(RVZigzag(tl.x(), br.x(), br.y()));
        p.setPen(QPen(ToQColor(look.underline2), 0));
        p.drawPolyline(RVZigzag(tl.x(), br.x(), br.y() + 1));
    }

    if (!checkpoints || m_checkpoints.isEmpty())
        return;
    const TRVCheckpointLook look = RVEHelperForm.rvsDynaDrawCheckpoint(ReadOnly(), m_ctrl);
    p.setPen(QPen(ToQColor(look.pen), 0));
    p.setBrush(ToQColor(look.fill));
    const QRectF reach = visible.adjusted(-kMarkReach, -kMarkReach, kMarkReach, kMarkReach);
    for (const TCheckpoint& cp : std::as_const(m_checkpoints)) {
        const std::optional<QPointF> pt = PointOf(cp);
        if (!pt || !reach.contains(*pt))
            continue;
        // The outline covers the box: Qt draws a rectangle of w x h one
        // pixel wider and higher.
        const QRect box = RVCheckpointCircle(Rounded(*pt));
        p.drawEllipse(box.adjusted(0, 0, -1, -1));
    }
}

void TRVDynaDraw::SetCtrl(bool held)
{
    if (held == m_ctrl)
        return;
    m_ctrl = held;
    // Checkpoints not collected yet may be there: the paint finds out.
    if (m_editor && ReadOnly() && (!m_checkpointsKnown || m_dirty || !m_checkpoints.isEmpty()))
        m_editor->viewport()->update();
}

bool TRVDynaDraw::eventFilter(QObject* watched, QEvent* event)
{
    // The editor's viewport still sends events (QEvent::Destroy among them)
    // while the editor's base destructors run and delete it: the editor is
    // no longer a QTextEdit then, nothing is drawn or followed. qobject_cast
    // asks the parent for its type as it is now; m_editor would assume it.
    QTextEdit* editor = qobject_cast<QTextEdit*>(parent());
    if (!editor || editor != m_editor)
        return QObject::eventFilter(watched, event);
    if (watched == editor->viewport()) {
        switch (event->type()) {
        case QEvent::Paint: {
            if (m_inPaint)
                break;
            // Everything else first: the filters installed before this one
            // and the editor itself; then the marks on top.
            {
                const QScopedValueRollback<bool> inPaint(m_inPaint, true);
                QCoreApplication::sendEvent(watched, event);
            }
            QPainter p(editor->viewport());
            Paint(p, static_cast<QPaintEvent*>(event)->rect());
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            SetCtrl(static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier);
            break;
        default:
            break;
        }
    } else if (watched == editor) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* ke = static_cast<QKeyEvent*>(event);
            // The Ctrl key's own release still carries the modifier.
            if (ke->key() == Qt::Key_Control)
                SetCtrl(event->type() == QEvent::KeyPress);
            else
                SetCtrl(ke->modifiers() & Qt::ControlModifier);
            break;
        }
        case QEvent::FocusOut:
            SetCtrl(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
