// The layout of a large document taken in slices: the same layout in the
// end as at once, reached in several slices with the size reported on the
// way, and taken up again after an edit.
#include "qvPacedLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// About a million characters in paragraphs of some lines each: far more
// than one slice lays out.
QString ManyParagraphs()
{
    QStringList paras;
    for (int i = 0; i < 6000; ++i)
        paras << u"Paragraph "_s + QString::number(i) + u": "_s
                     + u"and the lord said unto god, in the beginning was the word. "_s.repeated(3);
    return paras.join(u'\n');
}

// Counts the timer events that reach a layout while its pacing is on.
class TTimerSpy : public QObject {
public:
    const TPacedLayout* pacing = nullptr;
    int duringWalk = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Timer && pacing && pacing->Pending())
            ++duringWalk;
        return false;
    }
};

}  // namespace

TEST(PacedLayout, ALargeDocumentIsLaidOutInSlicesAsItWouldBeAtOnce)
{
    const QString text = ManyParagraphs();
    QTextDocument whole, paced;
    whole.setPlainText(text);
    whole.setTextWidth(300);
    const QSizeF expected = whole.size();  // all at once

    paced.setPlainText(text);
    paced.setTextWidth(300);
    // Installed first, the spy sees what the pacing lets through.
    TTimerSpy spy;
    paced.documentLayout()->installEventFilter(&spy);
    QList<qreal> heights;
    QObject::connect(paced.documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                     [&](const QSizeF& s) { heights << s.height(); });
    TPacedLayout* pacing = TPacedLayout::Of(&paced);
    ASSERT_TRUE(pacing);
    spy.pacing = pacing;
    EXPECT_EQ(TPacedLayout::Of(&paced), pacing);  // one for a document
    EXPECT_TRUE(pacing->Pending());
    QSignalSpy laidOut(pacing, &TPacedLayout::LaidOut);
    ASSERT_TRUE(laidOut.wait(120000));
    EXPECT_FALSE(pacing->Pending());
    // The layout's own steps, each twice the one before, never ran.
    EXPECT_EQ(spy.duringWalk, 0);
    // The layout is whole: the last block has its lines where the layout
    // made at once has them.
    EXPECT_GT(paced.lastBlock().layout()->lineCount(), 0);
    EXPECT_EQ(paced.documentLayout()->blockBoundingRect(paced.lastBlock()),
              whole.documentLayout()->blockBoundingRect(whole.lastBlock()));
    EXPECT_EQ(paced.size(), expected);
    // The view's size followed the layout on the way, slice by slice.
    ASSERT_GE(heights.size(), 3) << "laid out in one go";
    EXPECT_TRUE(std::is_sorted(heights.cbegin(), heights.cend()));
    EXPECT_LT(heights.first(), expected.height() / 2);
}

TEST(PacedLayout, AnEditOrANewWidthIsLaidOutAgainToTheEnd)
{
    QTextDocument doc;
    doc.setPlainText(ManyParagraphs());
    doc.setTextWidth(400);
    TPacedLayout* pacing = TPacedLayout::Of(&doc);
    QSignalSpy laidOut(pacing, &TPacedLayout::LaidOut);
    ASSERT_TRUE(laidOut.wait(120000));

    // A paragraph inserted near the top moves every one after it.
    QTextCursor(doc.findBlockByNumber(3)).insertText(u"inserted\n"_s.repeated(40));
    EXPECT_TRUE(pacing->Pending());
    ASSERT_TRUE(laidOut.wait(120000));
    QTextDocument whole;
    whole.setPlainText(doc.toPlainText());
    whole.setTextWidth(400);
    EXPECT_EQ(doc.size(), whole.size());

    // A narrower page: every line again.
    doc.setTextWidth(250);
    EXPECT_TRUE(pacing->Pending());
    ASSERT_TRUE(laidOut.wait(120000));
    whole.setTextWidth(250);
    EXPECT_EQ(doc.size(), whole.size());
    EXPECT_EQ(doc.documentLayout()->blockBoundingRect(doc.lastBlock()),
              whole.documentLayout()->blockBoundingRect(whole.lastBlock()));
}
