// The hits of a book search in the book view: the found topic shown with
// its search words and verse links marked, and stepping from hit to hit.
// The marks live only in the reader's document (qvMarkSearch.h); the next
// topic shown, or the search view's Clear, takes them away.

#include "qvBookView.h"

#include "qvRichViewEditEx.h"
#include "qvRvDynaDraw.h"

#include <QAction>
#include <QTextCursor>

using namespace Qt::StringLiterals;

void TFmBookView::CreateSearchHitActions()
{
    actNextSearchHit = new QAction(u"Next search hit"_s, this);
    actNextSearchHit->setObjectName(u"actNextSearchHit"_s);
    actNextSearchHit->setShortcut(QKeySequence(Qt::Key_F3));
    actNextSearchHit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actNextSearchHit, &QAction::triggered, this, [this] { GoToSearchHit(true, true); });
    actPrevSearchHit = new QAction(u"Previous search hit"_s, this);
    actPrevSearchHit->setObjectName(u"actPrevSearchHit"_s);
    actPrevSearchHit->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    actPrevSearchHit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actPrevSearchHit, &QAction::triggered, this, [this] { GoToSearchHit(false, true); });
    addAction(actNextSearchHit);
    addAction(actPrevSearchHit);
    actPrevSearchHit->setText(u"\u25B2"_s);
    actPrevSearchHit->setToolTip(u"Previous search hit (Shift+F3)"_s);
    actNextSearchHit->setText(u"\u25BC"_s);
    actNextSearchHit->setToolTip(u"Next search hit (F3)"_s);
    tlbxMain->addAction(actPrevSearchHit);
    tlbxMain->addAction(actNextSearchHit);
    // Live only while the shown topic carries hits.
    const auto enable = [this](bool on) {
        actNextSearchHit->setEnabled(on);
        actPrevSearchHit->setEnabled(on);
    };
    enable(false);
    connect(this, &TFmBookView::OnDisplayedTopic, this, [enable] { enable(false); });
    FEnableSearchHits = enable;
}

bool TFmBookView::DisplayBookTopic(TModule* md, int topicID, const TSearchMarks& marks, const QString& anchor)
{
    if (!md || topicID == 0)
        return false;
    // Shown afresh, so that no marks of an earlier search stay.
    if (!DisplayTopic(topicID, md, true) || FCurModule != md || FCurTopicID != topicID)
        return false;
    // The book view draws the topic without a title: links count from 1.
    // The painter of marks over the reader: made now, so that it is the
    // last paint filter of the viewport, as it must be.
    if (!FSearchHitPainter)
        FSearchHitPainter = new TRVDynaDraw(reader);
    const bool any = ApplySearchMarks(*reader->Document(), marks, 0) > 0;
    FEnableSearchHits(any);
    reader->document()->setModified(false);
    EndReaderDrawing();  // the marks are part of the drawing, not an edit to undo
    if (!anchor.isEmpty())
        ScrollToAnchor(anchor, true);
    QTextCursor c(reader->document());
    reader->setTextCursor(c);
    GoToSearchHit(true);
    return true;
}

void TFmBookView::RemoveSearchMarks()
{
    const bool modified = reader->document()->isModified();
    ClearSearchMarks(*reader->Document());
    reader->document()->setModified(modified);
    FEnableSearchHits(false);
}

bool TFmBookView::GoToSearchHit(bool next, bool wrap)
{
    const QList<TRichMarkPos> marks = MarkedItems(*reader->Document());
    const QTextCursor cur = reader->textCursor();
    const auto select = [&](const TRichItem& it) {
        QTextCursor c(reader->document());
        c.setPosition(it.position());
        c.setPosition(it.position() + it.length(), QTextCursor::KeepAnchor);
        reader->setTextCursor(c);
        reader->ensureCursorVisible();
        return true;
    };
    if (next) {
        for (const TRichMarkPos& m : marks) {
            const TRichItem it = m.part.items().at(m.itemNo);
            if (it.position() >= cur.selectionEnd() || (!cur.hasSelection() && it.position() >= cur.position()))
                return select(it);
        }
    } else {
        for (qsizetype i = marks.size() - 1; i >= 0; --i) {
            const TRichItem it = marks[i].part.items().at(marks[i].itemNo);
            if (it.position() + it.length() <= cur.selectionStart())
                return select(it);
        }
    }
    // Nothing that way: from the other end, so one mark is found again.
    if (!wrap || marks.isEmpty())
        return false;
    const TRichMarkPos& m = next ? marks.first() : marks.last();
    return select(m.part.items().at(m.itemNo));
}

int TFmBookView::SearchHitCount() const
{
    return int(MarkedItems(*reader->Document()).size());
}

QString TFmBookView::CurrentSearchHitText() const
{
    return reader->textCursor().selectedText();
}
