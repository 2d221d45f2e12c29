/*
 * Provides the query box and the text rules around it. MarkReservedWords computes where operators
 * stand, SetMarks hands those positions to the box, and the highlighter, a friend of the box,
 * reads them from there whenever it redraws. The box does not compute marks itself, so its user
 * has to supply new ones after the text changes. Positions are offsets into the whole text and are
 * applied to a block unchanged, which works because SetText and pasting turn line breaks into
 * blanks and Enter is swallowed.
 */
#include "qvSearchInput.h"

#include "uSearchBnfParser.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

using namespace Qt::StringLiterals;

// Kept in lower case, because MarkReservedWords looks up lower-case words. Its word pass collects
// letters and digits, so "m/" cannot match there and is searched for separately.
const QStringList RESERVED_WORDS = {u"and"_s, u"or"_s, u"not"_s, u"near"_s, u"nearv"_s, u"nearw"_s,
                                    u"nearwsplit"_s, u"nearwgrp"_s, u"xor"_s, u"tr"_s, u"m/"_s, u"nxt"_s};
const QStringList COMMON_FONTS = {u"tahoma"_s, u"arial"_s, u"verdana"_s, u"segoe ui"_s, u"trebuchet"_s,
                                  u"ms sans"_s, u"ms serif"_s, u"times new roman"_s, u"linotype"_s,
                                  u"calibri"_s, u"courier"_s, u"georgia"_s, u"comic sans ms"_s,
                                  u"lucida console"_s, u"cambria"_s, u"candara"_s, u"consolas"_s,
                                  u"constantia"_s, u"corbel"_s};

QList<TInputMark> MarkReservedWords(const QString& text, bool ignoreCase, bool ignoreDiacritics)
{
    QList<TInputMark> marks;
    // Folds keep the length (no punctuation is removed), so positions hold.
    const QString folded = TaaSearchParser::AdjustDPC(text, ignoreDiacritics, false, ignoreCase);
    // If the lengths differ after all, offsets in the folded text would not fit the original, so
    // the search runs on the unfolded text.
    const bool sameLength = folded.size() == text.size();
    const QString& t = sameLength ? folded : text;
    const auto escaped = [&](qsizetype at) { return at > 0 && text[at - 1] == u'\\'; };
    for (qsizetype i = 0; i < t.size();) {
        if (!t[i].isLetterOrNumber()) {
            ++i;
            continue;
        }
        qsizetype j = i;
        // The whole run of letters and digits is taken before the lookup, so "or" inside "order"
        // or "or2" is not marked.
        while (j < t.size() && t[j].isLetterOrNumber())
            ++j;
        QString w = t.mid(i, j - i);
        if (!ignoreCase)
            w = w.toLower();  // operators are words in any case
        if (w != u"m"_s && RESERVED_WORDS.contains(w) && !escaped(i))
            marks.append({int(i), int(j - i)});
        i = j;
    }
    for (qsizetype at = t.indexOf(u"m/"_s, 0, Qt::CaseInsensitive); at >= 0;
         at = t.indexOf(u"m/"_s, at + 2, Qt::CaseInsensitive))
        if (!escaped(at))
            marks.append({int(at), 2});
    // The "m/" marks were appended after the words. For "near m/ x or y" the list is {0,4},
    // {10,2}, {5,2} before sorting and in text order after it.
    std::sort(marks.begin(), marks.end(), [](const TInputMark& a, const TInputMark& b) { return a.start < b.start; });
    return marks;
}

TInsertResult InsertOperator(const QString& text, int selStart, int selLength, const QString& op)
{
    // A selection made backwards is turned round: start 8 with length -3 becomes start 5 with
    // length 3.
    if (selLength < 0) {
        selStart += selLength;
        selLength = -selLength;
    }
    selStart = std::clamp(selStart, 0, int(text.size()));
    selLength = std::clamp(selLength, 0, int(text.size()) - selStart);
    QString s = text;
    int pos = selStart;
    // A blank separates the operator from the text before it. The selection moves along with pos,
    // so pos + selLength is still its end.
    if (pos > 0 && s[pos - 1] != u' ') {
        s.insert(pos, u' ');
        ++pos;
    }
    static const QHash<QString, QString> pairs = {{u"("_s, u")"_s}, {u"\""_s, u"\""_s}, {u"{"_s, u"}"_s}};
    if (pairs.contains(op)) {
        const QString close = pairs.value(op);
        if (selLength > 0) {
            // The closing part goes in first, so that the opening one cannot shift its position.
            // With "bc" selected in "a bc", "(" gives "a (bc) " and the caret lands at 2 + 2 + 1 +
            // 1 + 1 = 7, behind the blank.
            s.insert(pos + selLength, close + u' ');
            s.insert(pos, op);
            return {s, pos + selLength + 1 + int(close.size()) + 1};
        }
        s.insert(pos, op + close);
        return {s, pos + int(op.size())};
    }
    if (op == u"m/"_s) {
        s.insert(pos, op);
        return {s, pos + 2};
    }
    // A selection is not replaced; the operator goes in front of it. "and" at the end of "cat"
    // gives "cat and " with the caret at 8.
    s.insert(pos, op + u' ');
    return {s, pos + int(op.size()) + 1};
}

QString HistoryCaption(const QString& phrase, const QStringList& descriptions)
{
    const QString caption = phrase + u" ("_s + descriptions.join(u", "_s) + u')';
    if (caption.size() >= 50)
        return caption.left(50) + u"..."_s;
    return caption;
}

// ---- The box ----

class TInputHighlighter : public QSyntaxHighlighter {
public:
    // The box owns it, not the box's document: a document given to the box
    // later frees the first one, and the box's pointer would dangle.
    TInputHighlighter(TSearchInputBox* box) : QSyntaxHighlighter(static_cast<QObject*>(box)), FBox(box)
    {
        // The base constructor was given a plain parent object, so the document has to be attached
        // here.
        setDocument(box->document());
    }

protected:
    void highlightBlock(const QString& text) override
    {
        // The prompt is recognised by comparing the text, so the same words typed by the reader
        // turn grey too.
        if (!FBox->FPrompt.isEmpty() && text == FBox->FPrompt) {
            QTextCharFormat f;
            f.setForeground(QColor(128, 128, 128));
            setFormat(0, int(text.size()), f);
            return;
        }
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        f.setForeground(FBox->FMarkColor);
        for (const TInputMark& m : FBox->FMarks)
            if (m.start + m.length <= text.size())
                setFormat(m.start, m.length, f);
    }

private:
    TSearchInputBox* FBox;
};

TSearchInputBox::TSearchInputBox(QWidget* parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setWordWrapMode(QTextOption::NoWrap);
    document()->setDocumentMargin(3);
    FHighlighter = new TInputHighlighter(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SetPointSize(10);
}

void TSearchInputBox::SetText(const QString& text)
{
    QString t = text;
    // Dropping "\r" first makes "\r\n" a single blank instead of two.
    t.remove(u'\r').replace(u'\n', u' ').remove(QChar(0xFEFF));
    setPlainText(t);
    moveCursor(QTextCursor::End);
}

void TSearchInputBox::SetMarks(const QList<TInputMark>& marks, const QColor& color)
{
    // Unchanged marks cost no redraw, so this can be called after each keystroke.
    if (marks == FMarks && color == FMarkColor)
        return;
    FMarks = marks;
    FMarkColor = color;
    // Recolouring is not an edit: the document's signals are held back so that listeners do not
    // take it for a text change.
    const QSignalBlocker block(document());
    // The box may have been given another document since; the highlighter has to follow it.
    if (FHighlighter->document() != document())
        FHighlighter->setDocument(document());
    FHighlighter->rehighlight();
}

void TSearchInputBox::SetPointSize(int size)
{
    if (font().pointSize() == size)
        return;
    QFont f = font();
    f.setPointSize(size);
    setFont(f);
    // The height depends on the font, so it is fixed anew with each change of size.
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

QSize TSearchInputBox::sizeHint() const
{
    // One line of text plus margins and frame: a font height of 16, a margin of 3 and a frame of 1
    // give 16 + 6 + 2 + 2 = 26.
    const int h = fontMetrics().height() + 2 * int(document()->documentMargin()) + 2 * frameWidth() + 2;
    return QSize(200, h);
}

QSize TSearchInputBox::minimumSizeHint() const { return QSize(40, sizeHint().height()); }

void TSearchInputBox::keyPressEvent(QKeyEvent* e)
{
    // Caught before the base class, which would start a second paragraph.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        Q_EMIT returnPressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TSearchInputBox::focusInEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusInEvent(e);
    Q_EMIT focusEntered();
}

void TSearchInputBox::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    Q_EMIT focusLeft();
}

// Accepted without scrolling, so the line stays in place and the event does not travel on to a
// parent.
void TSearchInputBox::wheelEvent(QWheelEvent* e) { e->accept(); }

bool TSearchInputBox::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void TSearchInputBox::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    QString t = source->text();
    t.remove(u'\r').replace(u'\n', u' ').remove(QChar(0xFEFF));
    // Inserting at the cursor replaces the selection and can be undone, unlike setPlainText, which
    // resets the undo history.
    insertPlainText(t);
}
