#include "qvDetectVerseRefs.h"

#include "qvRichDoc.h"
#include "qvTestUtil.h"

#include "qvRichViewEditEx.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DetectVerseRefsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FDir = new QTemporaryDir;
        qvtest::UseEnglishLocalization(FDir->filePath(u"langs"_s));
    }
    static void TearDownTestSuite() { delete FDir; }

    // The links of the document: "text -> target" in order.
    static QStringList Links(const TRichDoc& doc)
    {
        QStringList out;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    out.append(it.fragment().text() + u" -> "_s +
                               it.fragment().charFormat().property(RichProp::Tag).toString());
        return out;
    }
    static void Fill(TRichDoc& doc, const QString& text) { doc.appendText(doc.root(), text, 0); }

    static inline QTemporaryDir* FDir = nullptr;
};

TEST_F(DetectVerseRefsTest, WholeDocumentPass)
{
    struct Case {
        const char* text;
        QStringList links;
        int book = 0, chapter = 0;
    };
    const Case cases[] = {
        {"See John 3:16 today.", {u"John 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s}},
        {"Read Gen 1:1; 2:3 now", {u"Gen 1:1 -> qv://bible.*?id=1.1.1|_AUTODETECT_|"_s,
                                   u"2:3 -> qv://bible.*?id=1.2.3|_AUTODETECT_|"_s}},
        {"Jn 3\xEF\xBC\x9A" "16\xE2\x80\x93" "18", {u"Jn 3\uFF1A16\u201318 -> qv://bible.*?id=43.3.16-43.3.18|_AUTODETECT_|"_s}},
        {"in 3:16 alone", {}},
        {"in 3:16 alone", {u"3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s}, 43, 1},
        {"Strong G3056 here", {u"G3056 -> qv://[strong]?t=G3056|_AUTODETECT_|"_s}},
        {"no numbers at all", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TRichDoc doc;
        Fill(doc, QString::fromUtf8(c.text));
        DetectAllVerseRefsInDocument(doc, true, c.book, c.chapter, false);
        EXPECT_EQ(Links(doc), c.links);
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.text));  // only formats changed
    }
}

TEST_F(DetectVerseRefsTest, LinksTakeTheLinkVariantOfTheirStyle)
{
    TRichDoc doc;
    Fill(doc, u"See John 3:16 today."_s);
    const int before = doc.styles().textStyleCount();
    DetectAllVerseRefsInDocument(doc, true, 0, 0, false);
    ASSERT_EQ(doc.styles().textStyleCount(), before + 1);
    const TRichTextStyle& link = doc.styles().textStyle(before);
    EXPECT_TRUE(link.look.isAnchor());
    EXPECT_EQ(link.nextStyleNo, 0);
    // A second pass finds the links it made and adds no style.
    DetectAllVerseRefsInDocument(doc, true, 0, 0, false);
    EXPECT_EQ(doc.styles().textStyleCount(), before + 1);
    EXPECT_EQ(Links(doc).size(), 1);
}

TEST_F(DetectVerseRefsTest, LinksMadeByHandAreKept)
{
    TRichDoc doc;
    TRichTextStyle linkStyle;
    linkStyle.look.setAnchor(true);
    const int style = doc.styles().addTextStyle(linkStyle);
    doc.appendText(doc.root(), u"See "_s, 0);
    doc.appendText(doc.root(), u"John 3:16"_s, style, -1, TRichStart::Continue, u"qv://bible.*?id=43.3.17"_s);
    DetectAllVerseRefsInDocument(doc, true, 0, 0, false);
    EXPECT_EQ(Links(doc), QStringList{u"John 3:16 -> qv://bible.*?id=43.3.17"_s});
}

TEST_F(DetectVerseRefsTest, CommonCharacters)
{
    EXPECT_EQ(DetectVRefs_FixCommonCharsBeforeParsing(u"a\u00B4<\u2018\u2019\u00AD\u2013\u00A0\u2011\u2012\u2014\u2015\uFF1Az"_s),
              u"a''''-- ----:z"_s);
}

}  // namespace

TEST_F(DetectVerseRefsTest, TypingThenBackspaceRevertsOnlyAutoLinks)
{
    // "John 3:16 " typed: the detection runs with the caret before the blank.
    TRichDoc doc;
    Fill(doc, u"John 3:16 "_s);
    const int caret = int(u"John 3:16"_s.size());
    const TBCVRs found = DetectVerseRefAt(doc, caret, 0, 0);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(Links(doc), QStringList{u"John 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s});
    // "G3056*" typed: the number and the star.
    TRichDoc strongs;
    Fill(strongs, u"G3056* "_s);
    int atMinus = 0;
    EXPECT_TRUE(DetectStrongsAt(strongs, 6, atMinus));
    EXPECT_EQ(Links(strongs), (QStringList{u"G3056 -> qv://[strong]?t=G3056|_AUTODETECT_|"_s,
                                           u"* -> qv://[self]?G3056|_AUTODETECT_|"_s}));

    const struct {
        const char* name;
        int caret;
        int expectedKey;
    } cases[] = {
        {"inside the link: a plain Backspace", caret - 2, Qt::Key_Backspace},
        {"at its end: reverted, nothing deleted", caret, 0},
        {"after the revert: a plain Backspace", caret, Qt::Key_Backspace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int key = Qt::Key_Backspace;
        HandleBackspaceKey(doc, c.caret, key);
        EXPECT_EQ(key, c.expectedKey);
    }
    EXPECT_TRUE(Links(doc).isEmpty());
    EXPECT_EQ(doc.toPlainText(), u"John 3:16 "_s);

    // A link made by hand stays.
    TRichDoc hand;
    hand.appendText(hand.root(), u"see "_s, 0);
    QTextCursor c(&hand);
    c.movePosition(QTextCursor::End);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(u"qv://bible.*?id=43.3.16"_s);
    link.setProperty(RichProp::Tag, u"qv://bible.*?id=43.3.16"_s);
    c.insertText(u"here"_s, link);
    int key = Qt::Key_Backspace;
    HandleBackspaceKey(hand, hand.characterCount() - 1, key);
    EXPECT_EQ(key, Qt::Key_Backspace);
}

TEST_F(DetectVerseRefsTest, ALinkStyleWithoutNextStyleIsNotTakenForTheLinkVariant)
{
    // Regression: a topic's own link style of the same look (no next style)
    // was taken, and Backspace could no longer revert the link.
    TRichDoc first;
    Fill(first, u"John 3:16 "_s);
    ASSERT_EQ(DetectVerseRefAt(first, 9, 0, 0).size(), 1);
    TRichTextStyle topicLink = first.styles().textStyle(first.styles().textStyleCount() - 1);
    ASSERT_TRUE(topicLink.look.isAnchor());
    topicLink.nextStyleNo = -1;

    TRichDoc doc;
    doc.styles().addTextStyle(topicLink);
    Fill(doc, u"John 3:16 "_s);
    ASSERT_EQ(DetectVerseRefAt(doc, 9, 0, 0).size(), 1);
    int key = Qt::Key_Backspace;
    HandleBackspaceKey(doc, 9, key);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(Links(doc).isEmpty());
}

TEST_F(DetectVerseRefsTest, ARevertedLinkLooksLikeTheTextAroundIt)
{
    // Regression: the link colour stayed on the reverted text when its
    // plain style named no colour of its own.
    TRichDoc doc;
    Fill(doc, u"John 3:16 "_s);
    ASSERT_EQ(DetectVerseRefAt(doc, 9, 0, 0).size(), 1);
    int key = Qt::Key_Backspace;
    HandleBackspaceKey(doc, 9, key);
    ASSERT_EQ(key, 0);
    const auto formatAt = [&doc](int pos) {
        QTextCursor c(&doc);
        c.setPosition(pos);
        return c.charFormat();
    };
    for (const int pos : {1, 9}) {
        SCOPED_TRACE(pos);
        const QTextCharFormat f = formatAt(pos);
        const QTextCharFormat plain = formatAt(10);  // the blank after it
        EXPECT_EQ(f.hasProperty(QTextFormat::ForegroundBrush), plain.hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_EQ(f.foreground(), plain.foreground());
        EXPECT_EQ(f.underlineStyle(), plain.underlineStyle());
        EXPECT_FALSE(f.isAnchor());
    }
}

// The reference pass and the Strong's pass are one undo step each.
TEST_F(DetectVerseRefsTest, APassIsOneUndoStepPerKind)
{
    TRichDoc doc;
    Fill(doc, u"John 3:16 and Gen 1:1 and G3056"_s);
    doc.setUndoRedoEnabled(true);
    doc.clearUndoRedoStacks();
    DetectAllVerseRefsInDocument(doc, true, 0, 0, false);
    ASSERT_EQ(Links(doc).size(), 3);
    doc.undo();
    EXPECT_EQ(Links(doc).size(), 2);  // the Strong's number went
    doc.undo();
    EXPECT_TRUE(Links(doc).isEmpty());
    EXPECT_FALSE(doc.isUndoAvailable());
}

namespace {

// A user-module editor as the book view makes it: the typing hook on it.
struct TTypingEditor {
    TRichViewEditEx editor;
    TDetectVerseRefsKeyHook* hook = new TDetectVerseRefsKeyHook(&editor);
    TTypingEditor()
    {
        editor.resize(400, 200);
        editor.Document()->setUndoRedoEnabled(true);
    }
    TRichDoc& doc() { return *editor.Document(); }
    // Types key by key; letters outside ASCII as the keyboard sends them,
    // a key without a code of its own carrying its text.
    void Type(const QString& text)
    {
        for (const QChar ch : text) {
            if (ch.unicode() < 128)
                QTest::keyClick(&editor, char(ch.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, &editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
};

}  // namespace

TEST_F(DetectVerseRefsTest, TypingOnAnEditorLinksWhatWasTyped)
{
    const struct {
        const char* name;
        QString typed;
        QStringList links;
        QString text;  // the text afterwards
    } cases[] = {
        {"a reference and a blank", u"John 3:16 "_s, {u"John 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s},
         u"John 3:16 "_s},
        {"a reference in brackets", u"(Rom 8:28)"_s, {u"Rom 8:28 -> qv://bible.*?id=45.8.28|_AUTODETECT_|"_s},
         u"(Rom 8:28)"_s},
        {"a Strong's number with its star", u"G3056* "_s,
         {u"G3056 -> qv://[strong]?t=G3056|_AUTODETECT_|"_s, u"* -> qv://[self]?G3056|_AUTODETECT_|"_s},
         u"G3056* "_s},
        {"a Greek word with \"@\"", u"\u03bb\u03cc\u03b3\u03bf\u03c2@ "_s,
         {u"\u03bb\u03cc\u03b3\u03bf\u03c2 -> qv://[strong]?t=\u03bb\u03cc\u03b3\u03bf\u03c2|_AUTODETECT_|"_s},
         u"\u03bb\u03cc\u03b3\u03bf\u03c2 "_s},
        {"no reference", u"hello world "_s, {}, u"hello world "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTypingEditor e;
        e.Type(c.typed);
        EXPECT_EQ(Links(e.doc()), c.links);
        EXPECT_EQ(e.doc().toPlainText(), c.text);
        // The caret stays at the end and typing goes on in the plain style.
        EXPECT_EQ(e.editor.textCursor().position(), c.text.size());
        EXPECT_FALSE(e.editor.currentCharFormat().isAnchor());
    }
}

TEST_F(DetectVerseRefsTest, EditorDetectionReadsCaretAltAndContext)
{
    TTypingEditor e;
    e.doc().appendText(e.doc().root(), u"see 3:16"_s, 0);
    QTextCursor c = e.editor.textCursor();
    c.movePosition(QTextCursor::End);
    e.editor.setTextCursor(c);
    EXPECT_TRUE(DetectVerseRef(e.editor, 0, 0).isEmpty());  // no book: nothing
    EXPECT_EQ(DetectVerseRef(e.editor, 43, 1).size(), 1);   // the current book
    EXPECT_EQ(Links(e.doc()), QStringList{u"3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s});
    // With a selection nothing is detected.
    c.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
    e.editor.setTextCursor(c);
    EXPECT_TRUE(DetectVerseRef(e.editor, 43, 1).isEmpty());

    // A Bible link made by hand under the caret: detected again only with Alt.
    TTypingEditor hand;
    QTextCursor h(&hand.doc());
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(u"qv://bible.*?id=43.3.17"_s);
    link.setProperty(RichProp::Tag, u"qv://bible.*?id=43.3.17"_s);
    h.insertText(u"John 3:16"_s, link);
    hand.editor.setTextCursor(h);
    const auto restore = qScopeGuard([] { DetectVerseRefs_AltHeld = nullptr; });
    for (const bool alt : {false, true}) {
        SCOPED_TRACE(alt);
        DetectVerseRefs_AltHeld = [alt] { return alt; };
        EXPECT_EQ(DetectVerseRef(hand.editor, 0, 0).size(), alt ? 1 : 0);
    }
    EXPECT_EQ(Links(hand.doc()), QStringList{u"John 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s});
}

TEST_F(DetectVerseRefsTest, BackspaceOnAnEditorRevertsTheAutoLinkInOneStep)
{
    TTypingEditor e;
    e.Type(u"John 3:16 "_s);
    ASSERT_EQ(Links(e.doc()).size(), 1);
    QTest::keyClick(&e.editor, Qt::Key_Backspace);  // the blank goes
    EXPECT_EQ(e.doc().toPlainText(), u"John 3:16"_s);
    QTest::keyClick(&e.editor, Qt::Key_Backspace);  // the link goes, the text stays
    EXPECT_EQ(e.doc().toPlainText(), u"John 3:16"_s);
    EXPECT_TRUE(Links(e.doc()).isEmpty());
    QTest::keyClick(&e.editor, Qt::Key_Backspace);  // now a character
    EXPECT_EQ(e.doc().toPlainText(), u"John 3:1"_s);
}

TEST_F(DetectVerseRefsTest, EditorPassesVisitTheSelectionOrTheSelectedCells)
{
    // A selection: only what it covers; caret and selection come back.
    {
        TTypingEditor e;
        e.doc().appendText(e.doc().root(), u"Gen 1:1 and John 3:16 and Rom 8:28"_s, 0);
        QTextCursor c(&e.doc());
        c.setPosition(8);
        c.setPosition(21, QTextCursor::KeepAnchor);  // "and John 3:16"
        e.editor.setTextCursor(c);
        e.doc().clearUndoRedoStacks();
        DetectAllVerseRefsInDocument(e.editor, true, 0, 0, false);
        EXPECT_EQ(Links(e.doc()), QStringList{u"John 3:16 -> qv://bible.*?id=43.3.16|_AUTODETECT_|"_s});
        EXPECT_EQ(e.editor.textCursor().anchor(), 8);
        EXPECT_EQ(e.editor.textCursor().position(), 21);
        EXPECT_TRUE(DoLock);
        EXPECT_TRUE(e.editor.updatesEnabled());
        e.doc().undo();
        EXPECT_TRUE(Links(e.doc()).isEmpty());
    }
    // Selected cells: the first column, then the rest of the first row.
    TTypingEditor e;
    QTextCursor c(&e.doc());
    QTextTable* table = c.insertTable(2, 2);
    const QString texts[2][2] = {{u"Gen 1:1"_s, u"Exod 2:2"_s}, {u"Lev 3:3"_s, u"Num 4:4"_s}};
    for (int r = 0; r < 2; ++r)
        for (int col = 0; col < 2; ++col)
            table->cellAt(r, col).firstCursorPosition().insertText(texts[r][col]);
    QTextCursor sel(&e.doc());
    sel.setPosition(table->cellAt(0, 0).firstPosition());
    sel.setPosition(table->cellAt(1, 1).firstPosition(), QTextCursor::KeepAnchor);
    e.editor.setTextCursor(sel);
    TBCVRs ranges;
    DetectAllVerseRefsInDocumentBCVRs(e.editor, true, 0, 0, false, ranges);
    QStringList found;
    for (const TBCVR& r : ranges)
        found << _BCVR2Str(r);
    EXPECT_EQ(found, (QStringList{u"1.1.1"_s, u"3.3.3"_s, u"2.2.2"_s}));
    EXPECT_EQ(Links(e.doc()).size(), 3);  // the last cell is not visited
}

namespace {

// "position: text -> target" of every link of the document, in order.
QStringList PlacedLinks(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                out.append(QString::number(it.fragment().position()) + u": "_s + it.fragment().text() + u" -> "_s +
                           it.fragment().charFormat().property(RichProp::Tag).toString());
    return out;
}

}  // namespace

// A pass over the lines of a range (what the book view runs after a Shift
// paste) makes exactly the links a pass over the whole document makes in
// those lines, also for a reference or Strong's number the range cuts, and
// reads nothing outside them.
TEST_F(DetectVerseRefsTest, APassOverTheLinesOfARangeLinksThemAsTheWholePassDoes)
{
    // "[" and "]" mark the range; "\n" ends a paragraph.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"a reference cut by the start", u"Gen 1:1\nsee John 3:[16 and Rom 8:28]\nExod 2:2"_s},
        {"a reference cut by the end", u"Gen 1:1\nsee [John 3:1]6 today\nExod 2:2"_s},
        {"a range cut in its second verse", u"Lev 3:3\nread [Rom 8:28-3]0 now\nNum 4:4"_s},
        {"a Strong's number cut", u"Gen 1:1\nthe word G30[56 here]\nG25"_s},
        {"several paragraphs", u"Gen 1:1\n[Rom 8:28\nJohn 3:16 and G3056\nJn 3:1]6\nExod 2:2"_s},
        {"a line break within the paragraph", u"Gen 1:1\nExod 2:2\u2028see [John 3:16] and\u2028Lev 3:3"_s},
        {"an empty range in a reference", u"Gen 1:1\nsee John 3:1[]6\nExod 2:2"_s},
        {"the whole document", u"[Gen 1:1\nsee John 3:16]"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int from = int(c.text.indexOf(u'[')), to = int(c.text.indexOf(u']')) - 1;
        const QString text = QString(c.text).remove(u'[').remove(u']');
        const auto fill = [&](TRichDoc& doc) {
            QTextCursor(&doc).insertText(text);
            doc.clearUndoRedoStacks();
        };
        TRichDoc whole;
        fill(whole);
        DetectAllVerseRefsInDocument(whole, true, 0, 0, false);
        // The lines the range touches, as positions.
        int lineFrom = from, lineTo = to;
        const auto boundary = [&](int i) { return text[i] == u'\n' || text[i] == QChar(0x2028); };
        while (lineFrom > 0 && !boundary(lineFrom - 1))
            --lineFrom;
        while (lineTo < text.size() && !boundary(lineTo))
            ++lineTo;
        QStringList expected;
        for (const QString& link : PlacedLinks(whole)) {
            const int at = link.section(u':', 0, 0).toInt();
            if (at >= lineFrom && at < lineTo)
                expected.append(link);
        }
        ASSERT_FALSE(expected.isEmpty()) << "the case shows nothing";

        TTypingEditor e;
        fill(e.doc());
        QTextCursor caret(&e.doc());
        caret.setPosition(2);
        caret.setPosition(4, QTextCursor::KeepAnchor);  // a selection elsewhere is no part of it
        e.editor.setTextCursor(caret);
        DetectAllVerseRefsInLines(e.editor, from, to, true, 0, 0, false);
        EXPECT_EQ(PlacedLinks(e.doc()), expected);
        EXPECT_EQ(e.doc().toPlainText(), whole.toPlainText());
        EXPECT_EQ(e.editor.textCursor().anchor(), 2);
        EXPECT_EQ(e.editor.textCursor().position(), 4);
    }
}
