#pragma once
// Linear character positions over a rich-text document: the document tree
// (parts, items, table cells holding parts) seen as one plain text, so that
// code written for a plain-text box (a caret number, a start and a length, the
// text of a range) can work on rich documents.
//
// The linear model, walking the items of a part in order:
//   * an item that begins a new line counts one line break before it; the
//     first item of every part (a table cell, or the whole document) counts
//     as beginning a line;
//   * a text item counts its characters (UTF-16 code units);
//   * a picture, break or other item without parts counts 1;
//   * a table counts its own line break, then its cells row by row (cells
//     merged away skipped), each starting with the line break of its first
//     item, and one line break after the last cell.
// Positions are counted from the first character of the part searched from:
// its first item's line break is not counted, so position 0 is the start of
// the document.
//
// Offsets inside items follow the rich-text convention of the views: in a
// text item offset 1 is before its first character and length + 1 after its
// last; a picture or table has offset 0 before it and 1 after it.
//
// A line break counts charsPerLineBreak characters: 1 (the text "\r") or 2
// ("\r\n"); any other value counts as 2. The width is a parameter of every
// call rather than program state, so one caller's choice (reference
// detection counts two) never changes the positions another caller sees.
//
// The view operations at the end (caret and selection) work on the cursor of
// a QTextEdit and accept any document it shows; items are those of
// TRichPart. A document position becomes a place by the part that holds it
// (the cell of the innermost table at the cursor) and the item of the
// cursor's block that covers it, the earlier of two that meet there, so that
// the end of a paragraph just before a table is the end of its text and not
// the place before the table. A QTextCursor selecting several cells of one
// table has its two ends in different cells; as one range it covers the
// whole table (the innermost part holding both ends), and the cells
// themselves are kept by the Ex pair as the rectangle QTextCursor reports.
//
// Everything here reads a snapshot of the document; take fresh parts after a
// change. Runs on the thread that owns the document.

#include "qvRichDoc.h"

#include <QChar>
#include <QString>

#include <optional>

class QTextEdit;

// A place in the document tree: offset inside item itemNo of part.
struct TRichLinearAt {
    TRichPart part;
    int itemNo = -1;
    int offset = 0;
    friend bool operator==(const TRichLinearAt&, const TRichLinearAt&) = default;
};

// What a non-text item gives in range texts.
inline constexpr QChar RVNonTextCharacter = u' ';

// "\r" for a width of 1, else "\r\n".
QString RVLineBreakText(int charsPerLineBreak = 1);

// The linear position of the offset in item itemNo of target, counted from
// the start of from (the target itself, or a part that holds it inside one
// of its tables, to any depth). Empty when target is not found there, the
// item does not exist or the offset lies outside the item.
std::optional<int> RichViewToLinear(const TRichPart& from, const TRichPart& target, int itemNo, int offset,
                                    int charsPerLineBreak = 1);

// The item and offset at the linear position, searched in from and the cells
// of its tables. A position on a line break that begins a table is before
// the table (offset 0), on the break after its last cell after it (offset
// 1); a position between two items of one line belongs to the first. Empty
// for a negative position or one beyond the end.
std::optional<TRichLinearAt> LinearToRichView(const TRichPart& from, int position, int charsPerLineBreak = 1);

// Linear length of the part; 0 for an empty document.
int RVGetTextLength(const TRichPart& part, int charsPerLineBreak = 1);

// The plain text of the linear range: line breaks as RVLineBreakText, other
// non-text items as RVNonTextCharacter, tabs and other characters of text
// items as they are. Empty for length 0 or a start outside the part; a
// negative length runs to the end of the part.
QString RVGetTextRange(const TRichPart& part, int start, int length, int charsPerLineBreak = 1);

// A selection in linear positions. With MultiCell (several cells of one
// table selected) the cells are StartRow .. StartRow + RowOffs and StartCol
// .. StartCol + ColOffs, SelStart is the position just before the table and
// SelLength 0; without it the cell fields mean nothing.
struct TRVSelection {
    int SelStart = 0;
    int SelLength = 0;  // negative for a selection made backwards
    bool MultiCell = false;
    int StartRow = 0;
    int StartCol = 0;
    int RowOffs = 0;
    int ColOffs = 0;
    friend bool operator==(const TRVSelection&, const TRVSelection&) = default;
};

// The linear position of the editor's caret (inside a table cell too); 0
// when the document has no item.
int RVGetLinearCaretPos(const QTextEdit& editor, int charsPerLineBreak = 1);
// Puts the caret (no selection) at the linear position; a position beyond
// the document changes nothing.
void RVSetLinearCaretPos(QTextEdit& editor, int position, int charsPerLineBreak = 1);

// The selection of the view: the linear start and the length (negative when
// made backwards) in the innermost part that holds both ends; a table whose
// cells hold an end counts whole there. 0 and 0 without a selection.
void RVGetSelection(const QTextEdit& view, int& selStart, int& selLength, int charsPerLineBreak = 1);
// Selects from selStart to selStart + selLength (the anchor at selStart)
// when both ends lie in the document and in the same part; otherwise nothing
// changes. A length of 0 leaves the caret at selStart.
void RVSetSelection(QTextEdit& view, int selStart, int selLength, int charsPerLineBreak = 1);

// As RVGetSelection, or the cells of a selection of several table cells.
void RVGetSelectionEx(const QTextEdit& view, TRVSelection& selection, int charsPerLineBreak = 1);
// Selects the cells again when MultiCell is set, the item at SelStart is a
// table and the cells lie in it; otherwise as RVSetSelection.
void RVSetSelectionEx(QTextEdit& view, const TRVSelection& selection, int charsPerLineBreak = 1);
