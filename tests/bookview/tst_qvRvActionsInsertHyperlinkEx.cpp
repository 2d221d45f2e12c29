/*
 * Tests the command that inserts or changes a hyperlink, run on a rich document in a QTextEdit
 * with a scripted form in place of a dialog. ExecuteTarget works out the text and target to offer,
 * calls OnHyperlinkForm, and changes the document if the form says to proceed. The script records
 * what it was offered and writes its answer into the same reference parameters. The tests then
 * read the document's items and checkpoints again to see where the link, its target, its look and
 * any bookmark ended up. The last two tests call the conversion and selection helpers directly,
 * without a form.
 */
#include "qvRvActionsInsertHyperlinkEx.h"

#include "qvRichDoc.h"
#include "qvRtfWriter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What the form was asked and what it answers.
struct THyperlinkFormScript {
    // The asked fields record the last call and "asked" counts the calls, so a test can tell a
    // form never shown from one that was cancelled.
    bool askedInsert = false;
    QString askedText, askedTarget;
    int asked = 0;
    QString text, target;  // the answer; a null text keeps the one offered
    bool proceed = true;
    void Bind(TrvActionInsertHyperlinkEx& action)
    {
        // The lambda holds a pointer to this struct, so the struct must stay alive and in place
        // while the action can still call it.
        action.OnHyperlinkForm = [this](QObject*, bool insertNew, QString& t, QString& tgt, bool& go) {
            ++asked;
            askedInsert = insertNew;
            // Copied before the answer is written, because t and tgt carry the offer in and the
            // answer out.
            askedText = t;
            askedTarget = tgt;
            // The test is for null, not empty: a script with an empty but non-null text would
            // clear the offered one.
            if (!text.isNull())
                t = text;
            // Written in each case, unlike the text, so a script with no target set answers with
            // an empty one.
            tgt = target;
            go = proceed;
        };
    }
};

// A topic in a rich document shown by an editor.
struct TLinkTopic {
    TRichDoc doc;
    QTextEdit edit;
    int linkStyle = -1;
    TLinkTopic()
    {
        edit.setDocument(&doc);
        TRichTextStyle s;
        s.look.setAnchor(true);
        // A colour of its own lets a test see whether a link kept its look after a new target was
        // set.
        s.look.setForeground(QColor(0, 128, 0));
        // The number returned is what appendText() takes as the text style.
        linkStyle = doc.styles().addTextStyle(s);
    }
    // The body runs before the members are destroyed, so the editor lets go of the document while
    // both still exist.
    ~TLinkTopic() { edit.setDocument(nullptr); }
    void Select(int anchor, int position)
    {
        QTextCursor c(&doc);
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
    }
    // Reads the document anew at each call and counts items, so a size of 1 also shows that the
    // link was not split.
    QList<TRichItem> Links() const
    {
        QList<TRichItem> out;
        for (const TRichItem& it : doc.root().items())
            if (it.isLink())
                out.append(it);
        return out;
    }
};

// A bookmark (checkpoint) on the place where a link goes in ends up on the
// link, once.
TEST(InsertHyperlinkEx, InsertingALinkKeepsTheBookmark)
{
    // In the row 10..12 the link replaces "pe" and "ace" is left over; the bookmark has to go to
    // the link and not stay with the rest of the word. In the row 6..15 the bookmarked character
    // is itself replaced, from the middle of the selection.
    const struct {
        const char* name;
        bool emptyParagraph;
        int anchor, position;  // in "Grace and peace", the bookmark on "peace" (10)
    } cases[] = {
        {"the caret at the bookmark", false, 10, 10},
        {"the bookmarked word selected", false, 10, 15},
        {"part of the bookmarked word selected", false, 10, 12},
        {"the bookmark inside the selection", false, 6, 15},
        {"an empty paragraph with the bookmark", true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkTopic t;
        const TRichPart root = t.doc.root();
        if (!c.emptyParagraph)
            t.doc.appendText(root, u"Grace and "_s, 0, -1, TRichStart::NewParagraph);
        t.doc.appendCheckpoint(root, {u"b1"_s, u"note"_s});
        // The first text appended has to open the paragraph. Without "Grace and " before it that
        // is this call, with an empty string; otherwise "peace" continues the paragraph already
        // begun.
        t.doc.appendText(root, c.emptyParagraph ? QString() : u"peace"_s, 0, -1,
                         c.emptyParagraph ? TRichStart::NewParagraph : TRichStart::Continue);
        // Makes sure there is one bookmark to begin with, so that a count of one afterwards means
        // neither lost nor doubled.
        ASSERT_EQ(root.checkpoints().size(), 1);
        t.Select(c.anchor, c.position);
        TrvActionInsertHyperlinkEx action;
        THyperlinkFormScript form;
        form.Bind(action);
        form.text = u"Romans 1:7"_s;
        form.target = u"qv://bible?ref=Rom.1.7"_s;
        action.ExecuteTarget(&t.edit);
        ASSERT_EQ(form.asked, 1);
        EXPECT_TRUE(form.askedInsert);

        const QList<TRichCheckpointAt> cps = t.doc.root().checkpoints();
        ASSERT_EQ(cps.size(), 1);
        // itemNo is an index into the items of the same root, so both lists are taken after the
        // change.
        const TRichItem at = t.doc.root().items().at(cps[0].itemNo);
        EXPECT_TRUE(at.isLink());
        EXPECT_EQ(at.text(), u"Romans 1:7"_s);
        EXPECT_EQ(at.tag(), u"qv://bible?ref=Rom.1.7"_s);
        EXPECT_EQ(cps[0].checkpoint, (TRichCheckpoint{u"b1"_s, u"note"_s}));
        // The target is what a stored topic keeps of the link.
        EXPECT_TRUE(TRtfWriter::write(t.doc).contains("HYPERLINK \"qv://bible?ref=Rom.1.7\""));
        // Typing goes on in the text's own style.
        EXPECT_FALSE(t.edit.currentCharFormat().isAnchor());
        // The typing format must not carry the checkpoint flag, or text typed after the link would
        // carry it too.
        EXPECT_FALSE(t.edit.currentCharFormat().boolProperty(RichProp::CpPresent));
    }
}

// Regression: a bookmark at the start of a run moved onto any link inserted
// later in that run (a paragraph of one look is one run), so "#bookmark"
// links to the paragraph's start landed on the new link instead.
TEST(InsertHyperlinkEx, ABookmarkBeforeTheLinkStaysWhereItIs)
{
    const struct {
        const char* name;
        int anchor, position;  // in "Grace and peace", bookmarked at 0
    } cases[] = {
        {"the caret at the end", 15, 15},
        {"the caret inside", 6, 6},
        {"a word selected inside", 10, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkTopic t;
        const TRichPart root = t.doc.root();
        // Appended before any text, so the bookmark sits at position 0, on the run the link will
        // later split.
        t.doc.appendCheckpoint(root, {u"b1"_s, u"note"_s});
        t.doc.appendText(root, u"Grace and peace"_s, 0, -1, TRichStart::NewParagraph);
        t.Select(c.anchor, c.position);
        TrvActionInsertHyperlinkEx action;
        THyperlinkFormScript form;
        form.Bind(action);
        form.text = u"Romans 1:7"_s;
        form.target = u"qv://bible?ref=Rom.1.7"_s;
        action.ExecuteTarget(&t.edit);
        ASSERT_EQ(form.asked, 1);

        const QList<TRichCheckpointAt> cps = t.doc.root().checkpoints();
        ASSERT_EQ(cps.size(), 1);
        const TRichItem at = t.doc.root().items().at(cps[0].itemNo);
        EXPECT_FALSE(at.isLink());
        // What is left in front of the link differs by row: the whole text for the caret at 15,
        // "Grace " for the caret at 6, "Grace and " for 10..15. They share the beginning, so that
        // is what is compared.
        EXPECT_TRUE(at.text().startsWith(u"Grace"_s)) << at.text().toStdString();
        EXPECT_EQ(t.Links().size(), 1);
    }
}

// An existing link whose text comes back unchanged gets the new target on
// its items, keeping its look; an empty target makes them plain text.
TEST(InsertHyperlinkEx, UnchangedTextOnlyRetargets)
{
    // The text is "see Genesis here", with the link at 4..11. A caret at 6 selects nothing, yet
    // the command must work on the whole link, just as when 4..11 is selected.
    const struct {
        const char* name;
        int anchor, position;
        QString target;
    } cases[] = {
        {"the caret in the link", 6, 6, u"qv://new"_s},
        {"the link selected", 4, 11, u"qv://new"_s},
        {"an empty target", 6, 6, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkTopic t;
        const TRichPart root = t.doc.root();
        t.doc.appendText(root, u"see "_s, 0, -1, TRichStart::NewParagraph);
        t.doc.appendText(root, u"Genesis"_s, t.linkStyle, -1, TRichStart::Continue, u"qv://old"_s);
        t.doc.appendText(root, u" here"_s, 0, -1, TRichStart::Continue);
        t.Select(c.anchor, c.position);
        TrvActionInsertHyperlinkEx action;
        THyperlinkFormScript form;
        form.Bind(action);
        // The script's text stays null, so the form hands back the offered text unchanged; that is
        // the case under test.
        form.target = c.target;
        action.ExecuteTarget(&t.edit);
        // The insert flag is true for an existing link as well, so a form cannot use it to tell a
        // new link from an old one.
        EXPECT_TRUE(form.askedInsert);
        EXPECT_EQ(form.askedText, u"Genesis"_s);
        EXPECT_EQ(form.askedTarget, u"qv://old"_s);
        EXPECT_EQ(t.doc.toPlainText(), u"see Genesis here"_s);
        const QList<TRichItem> links = t.Links();
        if (c.target.isEmpty()) {
            EXPECT_TRUE(links.isEmpty());
            // At 6 the cursor reads the character before it, inside what used to be the link. Both
            // the stored target and the link's colour must be gone, not just the anchor flag.
            QTextCursor in(&t.doc);
            in.setPosition(6);
            EXPECT_TRUE(in.charFormat().stringProperty(RichProp::Tag).isEmpty());
            EXPECT_FALSE(in.charFormat().hasProperty(QTextFormat::ForegroundBrush));
            continue;
        }
        ASSERT_EQ(links.size(), 1);
        EXPECT_EQ(links[0].text(), u"Genesis"_s);
        EXPECT_EQ(links[0].tag(), u"qv://new"_s);
        // Tag and href hold the same target and must change together.
        EXPECT_EQ(links[0].charFormat().anchorHref(), u"qv://new"_s);
        EXPECT_EQ(links[0].charFormat().foreground().color(), QColor(0, 128, 0));
    }
}

// A selection over two lines offers the form no text; the text it gives
// comes in its place as a link (as plain text when no target was given).
TEST(InsertHyperlinkEx, SelectionOverTwoLinesOffersNoText)
{
    const struct {
        const char* name;
        bool lineBreak;
        QString target;
    } cases[] = {
        {"two paragraphs", false, u"https://example.org/"_s},
        {"a line break", true, u"https://example.org/"_s},
        {"no target given", false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkTopic t;
        const TRichPart root = t.doc.root();
        t.doc.appendText(root, u"first"_s, 0, -1, TRichStart::NewParagraph);
        // A line break and a paragraph end each take one position, so the selection below means
        // the same in all the rows.
        t.doc.appendText(root, u"second"_s, 0, -1, c.lineBreak ? TRichStart::NewLine : TRichStart::NewParagraph);
        // Takes "rst", the break at 5 and "sec" (6..9). "fi" and "ond" remain, and with "link"
        // between them the result is "filinkond" on a single line.
        t.Select(2, 9);
        TrvActionInsertHyperlinkEx action;
        THyperlinkFormScript form;
        form.Bind(action);
        form.text = u"link"_s;
        form.target = c.target;
        action.ExecuteTarget(&t.edit);
        EXPECT_TRUE(form.askedInsert);
        EXPECT_EQ(form.askedText, QString());
        EXPECT_EQ(t.doc.toPlainText(), u"filinkond"_s);
        // Without a target the text is still inserted, but no item may count as a link.
        ASSERT_EQ(t.Links().size(), c.target.isEmpty() ? 0 : 1);
        if (!c.target.isEmpty()) {
            EXPECT_EQ(t.Links()[0].text(), u"link"_s);
        }
    }
}

// Cancelled, disabled or hidden: nothing changes.
TEST(InsertHyperlinkEx, NothingChangesWithoutProceed)
{
    const struct {
        const char* name;
        bool proceed, enabled, visible;
        int asked;
    } cases[] = {
        {"the form cancelled", false, true, true, 1},
        {"the command disabled", true, false, true, 0},
        {"the command hidden", true, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkTopic t;
        t.doc.appendText(t.doc.root(), u"Grace and peace"_s, 0, -1, TRichStart::NewParagraph);
        // Clears the steps left by building the text, so that any step found later comes from the
        // command.
        t.doc.clearUndoRedoStacks();
        t.Select(0, 5);
        const QString before = t.doc.toHtml();
        TrvActionInsertHyperlinkEx action;
        action.setEnabled(c.enabled);
        action.setVisible(c.visible);
        THyperlinkFormScript form;
        form.Bind(action);
        form.text = u"other"_s;
        form.target = u"qv://x"_s;
        // The script fills in its text and target even when it cancels, so the command has to
        // ignore both once proceed is false.
        form.proceed = c.proceed;
        action.ExecuteTarget(&t.edit);
        EXPECT_EQ(form.asked, c.asked);
        EXPECT_EQ(t.doc.toHtml(), before);
        EXPECT_EQ(t.doc.availableUndoSteps(), 0);
        // The reader's selection must survive too, not just the document.
        EXPECT_EQ(t.edit.textCursor().selectedText(), u"Grace"_s);
    }
}

// New links take the command's colours; Underline decides their underline.
TEST(InsertHyperlinkEx, ConversionToALinkFollowsUnderline)
{
    for (const bool underline : {true, false}) {
        SCOPED_TRACE(underline ? "underlined" : "not underlined");
        TrvActionInsertHyperlinkEx action;
        // The look is given the opposite underline and SetUnderline() is called after it, so the
        // expected value can come from the later call alone.
        action.SetLook(TLinkLook{RGB(255, 0, 0), clNone, RGB(0, 0, 255), clNone, !underline});
        action.SetUnderline(underline);
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        // The format also starts with the wrong underline, so a conversion that left it untouched
        // would fail; the bold weight must come through unchanged.
        f.setFontUnderline(!underline);
        action.ApplyConversion(f, TrvActionInsertHyperlinkEx::rvccMakeHyperlink);
        EXPECT_TRUE(f.isAnchor());
        EXPECT_EQ(f.fontUnderline(), underline);
        EXPECT_EQ(f.fontWeight(), QFont::Bold);
        // Reads the look back out of the converted format: the colours as they were set, the
        // underline as SetUnderline() left it.
        EXPECT_EQ(TrvActionInsertHyperlinkEx::LinkLookOf(f),
                  (TLinkLook{RGB(255, 0, 0), clNone, RGB(0, 0, 255), clNone, underline}));
    }
}

// Only a selection of text may take new text: a picture, a table or a line
// in it keeps the form's text as it is.
TEST(InsertHyperlinkEx, TextOnlySelections)
{
    TLinkTopic t;
    const TRichPart root = t.doc.root();
    t.doc.appendText(root, u"one two"_s, 0, -1, TRichStart::NewParagraph);           // 0..7
    t.doc.appendText(root, u"three"_s, 0, -1, TRichStart::NewParagraph);             // 8..13
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    t.doc.appendPicture(root, img, -1, TRichStart::Continue);                        // 13
    t.doc.appendBreak(root);                                                          // 15
    t.doc.appendText(root, u"four"_s, 0, -1, TRichStart::NewParagraph);
    // toPlainText() gives one character for each document position, so the index found can be used
    // as a cursor position.
    const int four = t.doc.toPlainText().indexOf(u"four"_s);
    const struct {
        const char* name;
        int from, to;
        // An empty selection counts as text only, and so does one across a paragraph end: 4..11 is
        // "two", the break and "thr". In 10..14 the picture at 13 follows "ree" and makes the
        // answer false.
        bool textOnly;
    } cases[] = {
        {"no selection", 2, 2, true},
        {"a word", 0, 3, true},
        {"two paragraphs of text", 4, 11, true},
        {"text and a picture", 10, 14, false},
        {"across a line", four - 2, four + 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper is given a plain cursor on the document, so no editor selection is involved.
        QTextCursor cur(&t.doc);
        cur.setPosition(c.from);
        cur.setPosition(c.to, QTextCursor::KeepAnchor);
        EXPECT_EQ(TrvActionInsertHyperlinkEx::SelectionIsTextOnly(cur), c.textOnly);
    }
}

}  // namespace
