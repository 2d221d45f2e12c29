#include "qvRvForceHyperText.h"

#include "qvRichDoc.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextEdit>

TRVTextItemInfoEx::TRVTextItemInfoEx(QTextEdit* view) : QObject(view), m_view(view)
{
    Q_ASSERT(view);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

// Qt drops the filter of an object that is deleted.
TRVTextItemInfoEx::~TRVTextItemInfoEx() = default;

bool TRVTextItemInfoEx::IsLinkAt(const QTextDocument* doc, const QPointF& docPos)
{
    if (!doc || !doc->documentLayout())
        return false;
    // An exact hit: only a point on a character has a format.
    const QTextFormat f = doc->documentLayout()->formatAt(docPos);
    return f.isCharFormat() && !f.isImageFormat() && f.toCharFormat().isAnchor();
}

bool TRVTextItemInfoEx::MouseMove(const QPoint& viewportPos)
{
    if (!m_view)
        return false;
    QWidget* vp = m_view->viewport();
    const QPointF docPos =
        QPointF(viewportPos) + QPointF(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
    QTextDocument* doc = m_view->document();
    const bool link = IsLinkAt(doc, docPos);
    const TRichDoc* rich = TRichDoc::of(doc);
    const Qt::CursorShape shape = rich ? rich->styles().hypertextCursor() : Qt::PointingHandCursor;
    // Another cursor than ours while the mouse is over a link: the view set
    // its own since (a drag began or ended there), and that one is its
    // cursor now. Given back on leaving the link, the one kept from before
    // would stay after the view had moved on from it.
    const bool ours = m_overLink && vp->cursor().shape() == shape;
    if (link) {
        if (!ours)
            m_normal = vp->cursor();
        if (vp->cursor().shape() != shape)
            vp->setCursor(shape);
    } else if (ours) {
        vp->setCursor(m_normal);
    }
    m_overLink = link;
    return link;
}

bool TRVTextItemInfoEx::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && m_view && watched == m_view->viewport())
        MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QObject::eventFilter(watched, event);
}

TRVTextItemInfoEx* RVForceHyperText(QTextEdit* view)
{
    if (!view)
        return nullptr;
    // Only a direct child counts: a view may hold editors of its own
    // (interlinear word stacks) with objects of their own.
    if (auto* existing = view->findChild<TRVTextItemInfoEx*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TRVTextItemInfoEx(view);
}
