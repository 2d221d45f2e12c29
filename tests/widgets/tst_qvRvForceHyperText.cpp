#include "qvRvForceHyperText.h"

#include "qvTestRich.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A view with one line: plain text, a link with a target, plain text, a
// link style run without any target.
struct TLinkView {
    std::unique_ptr<QTextEdit> edit;
    TRichDoc* doc = nullptr;

    explicit TLinkView(QTextEdit* view) : edit(view)
    {
        doc = new TRichDoc(nullptr, view);
        view->setDocument(doc);
        view->resize(500, 120);
        const int link = qvtest::AddStyle(*doc, [](QTextCharFormat& f) {
            f.setAnchor(true);
            f.setForeground(Qt::blue);
        });
        const TRichPart root = doc->root();
        doc->appendText(root, u"plain "_s, 0);
        doc->appendText(root, u"targetlink"_s, link, -1, TRichStart::Continue, u"qv://x"_s);
        doc->appendText(root, u" words "_s, 0, -1, TRichStart::Continue);
        doc->appendText(root, u"bare"_s, link, -1, TRichStart::Continue);
        RVForceHyperText(view);
        view->viewport()->grab();  // lays the document out
    }

    // The viewport point in the middle of the document's characters from..to.
    QPoint Middle(int from, int to) const
    {
        const QTextBlock b = doc->firstBlock();
        const QTextLine line = b.layout()->lineAt(0);
        const QPointF origin = doc->documentLayout()->blockBoundingRect(b).topLeft();
        const qreal x = (line.cursorToX(from) + line.cursorToX(to)) / 2;
        return (origin + QPointF(x, line.y() + line.height() / 2)).toPoint();
    }
    Qt::CursorShape MoveTo(const QPoint& p) const
    {
        QMouseEvent move(QEvent::MouseMove, p, edit->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(edit->viewport(), &move);
        return edit->viewport()->cursor().shape();
    }
};

}  // namespace

TEST(TRVTextItemInfoEx, LinkItemsShowTheHypertextCursor)
{
    for (const bool browser : {false, true}) {
        SCOPED_TRACE(browser ? "reader" : "editor");
        TLinkView v(browser ? new QTextBrowser : new QTextEdit);
        v.edit->viewport()->setCursor(Qt::IBeamCursor);
        const struct {
            const char* name;
            QPoint at;
            bool link;
        } cases[] = {
            {"plain text", v.Middle(0, 5), false},
            {"a link with a target", v.Middle(6, 16), true},
            {"plain text between", v.Middle(17, 22), false},
            {"a link without a target", v.Middle(23, 27), true},
            {"past the line's end", v.Middle(27, 27) + QPoint(60, 0), false},
            {"below the text", QPoint(20, 100), false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(TRVTextItemInfoEx::IsLinkAt(v.doc, c.at), c.link);
            EXPECT_EQ(v.MoveTo(c.at), c.link ? Qt::PointingHandCursor : Qt::IBeamCursor);
        }
    }
}

TEST(TRVTextItemInfoEx, TheStyleSheetNamesTheCursorAndTheViewKeepsItsOwn)
{
    TLinkView v(new QTextEdit);
    v.doc->styles().setHypertextCursor(Qt::CrossCursor);
    v.edit->viewport()->setCursor(Qt::WaitCursor);
    EXPECT_EQ(v.MoveTo(v.Middle(6, 16)), Qt::CrossCursor);
    EXPECT_EQ(v.MoveTo(v.Middle(23, 27)), Qt::CrossCursor);
    EXPECT_EQ(v.MoveTo(v.Middle(0, 5)), Qt::WaitCursor) << "the view's own cursor comes back";
    EXPECT_TRUE(v.edit->viewport()->hasMouseTracking());
    EXPECT_EQ(RVForceHyperText(v.edit.get()), v.edit->findChild<TRVTextItemInfoEx*>()) << "one per view";
}

// A hand-tool drag that ends on a link: the view shows its closed hand while
// dragging across the link and its open hand after the release there. On
// leaving the link the open hand stays; the closed hand of the drag, which
// the view had when the mouse came onto the link, once came back instead.
TEST(TRVTextItemInfoEx, ACursorTheViewSetsOverALinkStaysWhenTheMouseLeaves)
{
    TLinkView v(new QTextBrowser);
    QWidget* vp = v.edit->viewport();
    const QPoint link = v.Middle(6, 16), plain = v.Middle(0, 5);
    vp->setCursor(Qt::ClosedHandCursor);
    EXPECT_EQ(v.MoveTo(link), Qt::PointingHandCursor);
    vp->setCursor(Qt::ClosedHandCursor);  // the view's drag, after the link's move
    EXPECT_EQ(v.MoveTo(link), Qt::PointingHandCursor);
    vp->setCursor(Qt::ClosedHandCursor);
    vp->setCursor(Qt::OpenHandCursor);  // the release
    EXPECT_EQ(v.MoveTo(plain), Qt::OpenHandCursor);
    EXPECT_EQ(v.MoveTo(v.Middle(23, 27)), Qt::PointingHandCursor);
    EXPECT_EQ(v.MoveTo(plain), Qt::OpenHandCursor) << "the view's cursor comes back, not the drag's";
}
