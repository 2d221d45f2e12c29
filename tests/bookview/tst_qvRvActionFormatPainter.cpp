/*
 * Checks the format painter against a real QTextEdit: what it takes from the selection, where it
 * paints and how it is switched off. A test sets a source selection and calls ExecuteTarget, which
 * stores the look and starts painting; it then sets a second selection and sends a mouse release,
 * which applies that look. The order matters, because the source is read at ExecuteTarget and the
 * place to paint at the release. Results are read back from the document's formats, its undo steps
 * and the painter's checked state.
 */
#include "qvRvActionFormatPainter.h"

#include "qvRichDoc.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// "Grace" bold and red in a centred first paragraph; a plain second one.
//   0..5 "Grace", 5..15 " and peace" | 16..31 "to you from God"
struct TPainterDoc {
    QTextEdit edit;
    TPainterDoc()
    {
        QTextCursor c(edit.document());
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        c.setBlockFormat(centred);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setForeground(QColor(Qt::red));
        c.insertText(u"Grace"_s, bold);
        c.insertText(u" and peace"_s, QTextCharFormat());
        // Both formats are given explicitly, since a plain insertBlock() would carry the centring
        // over into the second paragraph.
        c.insertBlock(QTextBlockFormat(), QTextCharFormat());
        c.insertText(u"to you from God"_s);
        // Building the document leaves undo steps of its own; with them cleared,
        // availableUndoSteps() counts just what the painter adds.
        edit.document()->clearUndoRedoStacks();
    }
    void Select(int anchor, int position)
    {
        QTextCursor c(edit.document());
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
    }
    // The mouse let go over the editor (after a click or a drag that made
    // the selection).
    void Release()
    {
        // No press is sent first, so the selection made by Select() is still there when the
        // release arrives. It goes to the viewport, where a QTextEdit gets its mouse events, while
        // Key() sends to the editor itself.
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &e);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&edit, &e);
    }
    bool BoldAt(int pos) const
    {
        // charFormat() describes the character before the cursor, hence the step of one:
        // BoldAt(20) puts the cursor at 21 and reads the "o" of "you" (19..22).
        QTextCursor c(edit.document());
        c.setPosition(pos + 1);
        return c.charFormat().fontWeight() == QFont::Bold;
    }
    bool Centred(int pos) const
    {
        // Alignment is a set of flags, so the horizontal bit is tested instead of comparing the
        // whole value.
        return (edit.document()->findBlock(pos).blockFormat().alignment() & Qt::AlignHCenter) != 0;
    }
};

TEST(FormatPainter, WhatIsStoredAndWhereItPaints)
{
    // With no selection or a whole paragraph as the source, both styles are stored; part of a
    // paragraph gives the text style alone. A drag then applies what was stored, while a click
    // without a drag can apply the paragraph style only. So "Grace" (0..5) followed by a click at
    // 20 changes nothing.
    const struct {
        const char* name;
        int fromAnchor, fromPos;  // where the painter is switched on
        bool text, para;          // what it stores
        int toAnchor, toPos;      // where the mouse is let go
        bool boldThere, centredThere;
    } cases[] = {
        {"no selection, then a click without drag", 2, 2, true, true, 20, 20, false, true},
        {"no selection, then a drag", 2, 2, true, true, 19, 22, true, true},
        {"a word, then a drag", 0, 5, true, false, 19, 22, true, false},
        {"a word, then a click without drag", 0, 5, true, false, 20, 20, false, false},
        {"the whole paragraph, then a drag", 0, 15, true, true, 19, 22, true, true},
        {"the paragraph with its end, then a drag", 0, 16, true, true, 19, 22, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPainterDoc d;
        // Declared after the document holder, so the painter is destroyed first, while its editor
        // still exists.
        TRvActionFormatPainter painter;
        d.Select(c.fromAnchor, c.fromPos);
        painter.ExecuteTarget(&d.edit);
        EXPECT_EQ(painter.StoredTextStyle().has_value(), c.text);
        EXPECT_EQ(painter.StoredParaStyle().has_value(), c.para);
        EXPECT_TRUE(painter.isChecked());
        const QString before = d.edit.document()->toHtml();

        d.Select(c.toAnchor, c.toPos);
        d.Release();
        // Position 20 lies inside the dragged range 19..22 and is also the place clicked, so one
        // probe serves all the rows.
        EXPECT_EQ(d.BoldAt(20), c.boldThere);
        EXPECT_EQ(d.Centred(20), c.centredThere);
        EXPECT_FALSE(d.BoldAt(17)) << "painted outside the selection";
        // Just the row with a stored word and a plain click gets here. Painting nothing must not
        // leave an empty undo step either.
        if (!c.boldThere && !c.centredThere) {
            EXPECT_EQ(d.edit.document()->toHtml(), before);
            EXPECT_EQ(d.edit.document()->availableUndoSteps(), 0);
        }
        EXPECT_TRUE(painter.isChecked()) << "painting goes on until switched off";
    }
}

// Each application is one undo step of both styles; the painter goes on
// painting after an undo.
TEST(FormatPainter, OneCtrlZUndoesOneApplication)
{
    TPainterDoc d;
    TRvActionFormatPainter painter;
    d.Select(2, 2);
    painter.ExecuteTarget(&d.edit);
    d.Select(19, 22);  // "you"
    d.Release();
    d.Select(28, 31);  // "God"
    d.Release();
    // Stops here if either application failed, as the undo checks below would then prove nothing.
    ASSERT_TRUE(d.BoldAt(20) && d.BoldAt(29) && d.Centred(20));

    d.Key(Qt::Key_Z, Qt::ControlModifier);
    // The first undo takes back "God" alone. The centring came with the first application, so it
    // has to survive this step.
    EXPECT_FALSE(d.BoldAt(29));
    EXPECT_TRUE(d.BoldAt(20));
    EXPECT_TRUE(d.Centred(20));
    d.Key(Qt::Key_Z, Qt::ControlModifier);
    // Bold and centring must go with a single key press, which needs both changes to be in one
    // undo step.
    EXPECT_FALSE(d.BoldAt(20));
    EXPECT_FALSE(d.Centred(20));
    EXPECT_TRUE(painter.isChecked());
}

// Esc ends painting and is used up; other keys reach the editor. Running
// the painter again also ends it. The editor gets its cursor back.
TEST(FormatPainter, EscOrRunningAgainSwitchesOff)
{
    for (const bool byEsc : {true, false}) {
        SCOPED_TRACE(byEsc ? "Esc" : "run again");
        TPainterDoc d;
        // Read before the painter runs, because afterwards the viewport shows the painter's
        // cursor.
        const Qt::CursorShape own = d.edit.viewport()->cursor().shape();
        TRvActionFormatPainter painter;
        d.Select(0, 5);
        painter.ExecuteTarget(&d.edit);
        EXPECT_NE(d.edit.viewport()->cursor().shape(), own);
        d.Select(16, 16);
        d.Key(Qt::Key_X, Qt::NoModifier, u"x"_s);
        EXPECT_TRUE(d.edit.toPlainText().endsWith(u"\nxto you from God"_s));
        EXPECT_TRUE(painter.isChecked());

        if (byEsc) {
            // Qt sends ShortcutOverride ahead of the key press. Accepting it makes Qt deliver the
            // key to the widget instead of running a shortcut bound to it.
            QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d.edit, &over);
            EXPECT_TRUE(over.isAccepted()) << "a window shortcut would take Esc";
            d.Key(Qt::Key_Escape);
        } else {
            painter.ExecuteTarget(&d.edit);
        }
        EXPECT_FALSE(painter.isChecked());
        EXPECT_FALSE(painter.Painting());
        EXPECT_EQ(d.edit.viewport()->cursor().shape(), own);
        // The typed "x" moved the second paragraph's text on by one, so 19..22 is now " yo" and
        // position 20 the "y", still inside the selection.
        d.Select(19, 22);
        d.Release();
        EXPECT_FALSE(d.BoldAt(20)) << "painted after it was switched off";
    }
}

// Painting changes the look only: a link keeps its target and a bookmark
// stays where it was.
TEST(FormatPainter, PaintedItemsKeepTargetsAndBookmarks)
{
    TRichDoc doc;
    const TRichPart root = doc.root();
    doc.appendText(root, u"plain "_s, 0, -1, TRichStart::NewParagraph);
    TRichTextStyle linkStyle;
    linkStyle.look.setAnchor(true);
    linkStyle.look.setFontUnderline(true);
    const int link = doc.styles().addTextStyle(linkStyle);
    // The checkpoint is appended before the text it belongs to: it ends up on the next item,
    // "target".
    doc.appendCheckpoint(root, {u"mark"_s, u"t"_s});
    doc.appendText(root, u"target"_s, link, -1, TRichStart::Continue, u"qv://x"_s);
    QTextEdit edit;
    edit.setDocument(&doc);
    QTextCursor c(&doc);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    // Italic covers 0..5 and leaves the space at 5 upright, which is why the items later number
    // three and not two.
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    c.mergeCharFormat(italic);
    // Part of a word is the source, so no paragraph style is stored.
    c.setPosition(1);
    c.setPosition(3, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    TRvActionFormatPainter painter;
    painter.ExecuteTarget(&edit);
    c.setPosition(6);
    c.setPosition(12, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &up);

    const QList<TRichItem> items = doc.root().items();
    ASSERT_EQ(items.size(), 3);  // "plain", " ", "target"
    const TRichItem& painted = items[2];
    EXPECT_EQ(painted.text(), u"target"_s);
    EXPECT_TRUE(painted.charFormat().fontItalic());
    EXPECT_TRUE(painted.isLink());
    EXPECT_EQ(painted.tag(), u"qv://x"_s);
    // The target is held twice, as the item's tag and as the format's href; painting has to keep
    // both.
    EXPECT_EQ(painted.charFormat().anchorHref(), u"qv://x"_s);
    EXPECT_EQ(painted.checkpoint(), (TRichCheckpoint{u"mark"_s, u"t"_s}));
    edit.setDocument(nullptr);
}

// The Bible view's item does nothing when run.
TEST(FormatPainter, BibleViewPlaceholderDoesNothing)
{
    TPainterDoc d;
    TRvActionFormatPainter_BibleView placeholder;
    d.Select(0, 5);
    placeholder.ExecuteTarget(&d.edit);
    EXPECT_FALSE(placeholder.Painting());
    EXPECT_FALSE(placeholder.isChecked());
    // With the real painter these steps would make "you" bold, as in the row "a word, then a drag"
    // above.
    d.Select(19, 22);
    d.Release();
    EXPECT_FALSE(d.BoldAt(20));
}

}  // namespace
