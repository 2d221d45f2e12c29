/*
 * Checks the rich text editor: which document and style sheet it holds, and when it calls its two
 * handlers. Clear empties the document and then calls OnClear; LoadRTF calls OnReadHyperlink for
 * each link it reads, and the handler may change the link's tag on the spot. Both work on the one
 * document the editor keeps, so content from before a load stays in it.
 */
#include "qvRichViewEditEx.h"

#include "qvRvForceHyperText.h"
#include "qvTestRich.h"

#include <QTextTable>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

TEST(TRichViewEditEx, HoldsARichDocumentWithTheGivenSheet)
{
    // Shared ownership: the test and the document hold the same sheet, and an editor made without
    // one must not end up with it.
    auto sheet = std::make_shared<TRichStyleSheet>();
    TRichViewEditEx a(nullptr, sheet);
    TRichViewEditEx b;
    ASSERT_TRUE(a.Document());
    ASSERT_TRUE(b.Document());
    EXPECT_EQ(a.Document()->sharedStyles(), sheet);
    EXPECT_NE(b.Document()->sharedStyles(), sheet);
    // The editor is the document's parent, so Qt deletes the document along with it.
    EXPECT_EQ(a.Document()->parent(), &a);
}

TEST(TRichViewEditEx, ShowsTheLinkCursor)
{
    TRichViewEditEx edit;
    // The helper that shows the link cursor is a direct child of the editor. The next line
    // searches the whole tree, so a second one deeper down would be found as well.
    EXPECT_NE(edit.findChild<TRVTextItemInfoEx*>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    EXPECT_EQ(edit.findChildren<TRVTextItemInfoEx*>().size(), 1);
}

TEST(TRichViewEditEx, ClearRaisesOnClearOnceTheDocumentIsEmpty)
{
    TRichViewEditEx edit;
    TRichDoc* doc = edit.Document();
    doc->appendText(doc->root(), u"some text"_s, 0);
    doc->appendPicture(doc->root(), QImage(4, 4, QImage::Format_RGB32));
    int raised = 0;
    edit.OnClear = [&](TRichViewEditEx* sender) {
        ++raised;
        EXPECT_EQ(sender, &edit);
        // The handler may rely on the document being empty already, pictures included.
        EXPECT_TRUE(sender->document()->isEmpty()) << "raised after the clearing";
        EXPECT_EQ(sender->Document()->pictureMemory(), 0) << "pictures went as well";
    };
    edit.Clear();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(edit.Document(), doc) << "the same document, emptied";

    // QTextEdit's own clear says nothing.
    doc->appendText(doc->root(), u"again"_s, 0);
    // Differs from Clear only in case: this is QTextEdit's own slot, and it does not go through
    // OnClear.
    edit.clear();
    EXPECT_EQ(raised, 1);

    // Without a handler it only clears.
    edit.OnClear = nullptr;
    doc->appendText(doc->root(), u"again"_s, 0);
    edit.Clear();
    EXPECT_TRUE(edit.document()->isEmpty());
}

TEST(TRichViewEditEx, LoadRtfHandsEachLinkReadToOnReadHyperlink)
{
    TRichViewEditEx edit;
    TRichDoc* doc = edit.Document();
    const int link = qvtest::AddStyle(*doc, [](QTextCharFormat& f) { f.setAnchor(true); });
    // A link that is in the document before the load. It must neither be handed to the handler nor
    // lose its tag.
    doc->appendText(doc->root(), u"before"_s, link, -1, TRichStart::NewParagraph, u"qv://old"_s);
    struct Seen {
        QString text, target;
        TRVLoadFormat format;
    };
    QList<Seen> seen;
    edit.OnReadHyperlink = [&](TRichDoc& d, const TRichItem& item, const QString& target, TRVLoadFormat format) {
        EXPECT_EQ(&d, doc);
        seen.append({item.text(), target, format});
        // Changes the tag while the load is still running; the walk at the end shows that the load
        // does not overwrite it.
        d.setTag(item, target + u"#seen"_s);
    };
    // Two links, one in a plain paragraph and one in a table cell, since cell content is nested
    // deeper in the document.
    const QByteArray rtf = "{\\rtf1 plain {\\field{\\*\\fldinst HYPERLINK \"http://a.example/\"}{\\fldrslt one}}\\par"
                           "\\trowd\\cellx2000 \\intbl {\\field{\\*\\fldinst HYPERLINK \"qv://cell\"}{\\fldrslt two}}"
                           "\\cell\\row\\pard end\\par}";
    const TRtfReadReport report = edit.LoadRTF(rtf);
    EXPECT_TRUE(report.header);
    ASSERT_EQ(seen.size(), 2) << "the link that was there before is not read";
    EXPECT_EQ(seen[0].text, u"one"_s);
    EXPECT_EQ(seen[0].target, u"http://a.example/"_s);
    EXPECT_EQ(seen[0].format, TRVLoadFormat::RTF);
    EXPECT_EQ(seen[1].text, u"two"_s) << "links in table cells too";
    EXPECT_EQ(seen[1].target, u"qv://cell"_s);

    QStringList tags;
    doc->root().walk([&](const TRichItem& item) {
        if (item.isLink())
            tags << item.tag();
        return true;
    });
    // In document order: the old link untouched, then the two read ones with the handler's ending.
    EXPECT_EQ(tags, (QStringList{u"qv://old"_s, u"http://a.example/#seen"_s, u"qv://cell#seen"_s}));
}
