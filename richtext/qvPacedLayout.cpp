#include "qvPacedLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>

TPacedLayout::TPacedLayout(QTextDocument* doc) : QObject(doc), FDoc(doc)
{
    Q_ASSERT(doc);
    setObjectName(QStringLiteral("qvPacedLayout"));
    connect(doc, &QTextDocument::documentLayoutChanged, this, &TPacedLayout::Attach);
    Attach();
}

TPacedLayout* TPacedLayout::Of(QTextDocument* doc)
{
    if (!doc)
        return nullptr;
    if (auto* p = doc->findChild<TPacedLayout*>(QString(), Qt::FindDirectChildrenOnly))
        return p;
    return new TPacedLayout(doc);
}

void TPacedLayout::Attach()
{
    if (FLayout)
        FLayout->removeEventFilter(this);
    // Asking for the layout makes Qt's own when there is none yet.
    FLayout = FDoc->documentLayout();
    if (!FLayout)
        return;
    FLayout->installEventFilter(this);
    connect(FLayout, &QAbstractTextDocumentLayout::update, this, &TPacedLayout::Wake, Qt::UniqueConnection);
    Wake();
}

void TPacedLayout::Wake()
{
    FPending = true;
    FNext = 0;
    if (FScheduled)
        return;
    FScheduled = true;
    QTimer::singleShot(0, this, &TPacedLayout::Slice);
}

bool TPacedLayout::eventFilter(QObject* watched, QEvent* e)
{
    // The layout's own steps wait while the walk is on; its timers stay
    // armed and fire again once the walk has ended.
    if (FPending && watched == FLayout && e->type() == QEvent::Timer)
        return true;
    return QObject::eventFilter(watched, e);
}

void TPacedLayout::Slice()
{
    FScheduled = false;
    if (!FPending || !FLayout || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    QElapsedTimer clock;
    clock.start();
    const int length = FDoc->characterCount();
    qreal bottom = 0;
    for (;;) {
        const QTextBlock block = FDoc->findBlock(std::clamp(FNext, 0, std::max(0, length - 1)));
        const int end = block.isValid() ? block.position() + block.length() : length;
        if (end >= length) {
            // The last piece; the size question finishes whatever the
            // block questions left (an invisible last block, say).
            FPending = false;
            FNext = 0;
            const QSizeF whole = FLayout->documentSize();
            Q_EMIT FLayout->documentSizeChanged(whole);
            Q_EMIT LaidOut();
            return;
        }
        bottom = std::max(bottom, FLayout->blockBoundingRect(block).bottom());
        FNext = std::max(end, FNext + kCharsPerQuestion);
        if (clock.elapsed() >= kSliceMs)
            break;
    }
    // A view sizes its scroll bars from what its layout has laid out so far
    // (not from the size given here).
    Q_EMIT FLayout->documentSizeChanged(QSizeF(FDoc->textWidth(), bottom));
    FScheduled = true;
    QTimer::singleShot(0, this, &TPacedLayout::Slice);
}
