#pragma once
// Paragraph and list formatting of a selection, as the reader's paragraph
// and list dialogs show and apply it.
//
// Paragraph look: alignment, left, right and first-line indents, space
// before and after (points; the document measures in pixels at 96 per
// inch, so one point is 4/3 pixel) and line spacing in percent (100 =
// single). The look shown is that of the paragraph at the selection's
// start; applying gives every paragraph the selection touches that look,
// in one undo step.
//
// List look: the list style (none takes the paragraphs out of their list)
// and the nesting level (1 = outermost).

#include <QTextCursor>
#include <QTextListFormat>

struct TParaLook {
    Qt::Alignment align = Qt::AlignLeft;
    double leftIndent = 0;    // points
    double rightIndent = 0;
    double firstIndent = 0;   // the first line's extra indent; negative hangs
    double spaceBefore = 0;
    double spaceAfter = 0;
    int lineSpacing = 100;    // percent of a single line
    friend bool operator==(const TParaLook&, const TParaLook&) = default;
};

TParaLook ParaLookAt(const QTextCursor& c);
void ApplyParaLook(QTextCursor c, const TParaLook& look);

struct TListLook {
    // QTextListFormat::ListStyleUndefined: no list.
    QTextListFormat::Style style = QTextListFormat::ListStyleUndefined;
    int level = 1;
    friend bool operator==(const TListLook&, const TListLook&) = default;
};

TListLook ListLookAt(const QTextCursor& c);
void ApplyListLook(QTextCursor c, const TListLook& look);
