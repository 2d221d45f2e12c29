#pragma once
// Verse references and Strong's numbers written as plain text become links
// of the internal scheme ("qv://bible.*?id=43.3.16|_AUTODETECT_|"), here over
// a whole document: the module properties dialog runs it over every topic of
// a user module.
//
// How a pass works. Every run of chapter-and-verse digits in the document
// stands for a caret just after it. For each such caret the text of its line
// up to the caret (from the line's first character; a picture or table ends
// the walk back) is read, normalised one character for one (so positions in
// it stay positions in the document) and matched against the pattern of a
// single reference at the end of a line. The reference text is read by the
// shared reference parser; each valid range it reports becomes a link over
// exactly the characters the parser says it came from. The Strong's pass
// does the same for Strong's numbers and original-language words ending in
// "@" (the "@" is removed).
//
// Links made here carry the marker "_AUTODETECT_", so that they can be told
// from links made by hand. A link's run gets the "link variant" of its text
// style: a style equal to it but for the link look (colours and underline
// from the configuration store, [general] "bookview.link.*"), whose next
// style is the style it was made from; a style of that look already in the
// sheet with that next style is used again.
//
// Existing links: a caret inside a link to a book module never detects; one
// inside a link made by hand (no "_AUTODETECT_") neither; with
// DetecteVerseRefs_IgnoreExistingLinks a caret inside any link does not
// detect references. A range whose text lies in a link to a book module is
// left alone.
//
// The document's text never changes in the reference pass, only formats,
// so the positions found at the start stay valid; the Strong's pass shifts
// its later carets by one for every "@" it removes.
//
// User-interface thread (the document's thread) only.

#include "qvVersification.h"

#include <QObject>
#include <QString>

#include <functional>

class QTextEdit;
class TRichDoc;

// The switches of the detection (false at start). IgnoreExistingLinks: a
// caret inside any existing link does not detect.
extern bool DetecteVerseRefs_IgnoreExistingLinks;
extern bool DetecteStrongs_IgnoreExistingLinks;

// The text with look-alike characters replaced one for one (acute accent,
// "<" and typographic single quotes by "'", soft hyphen and dashes by "-",
// no-break space by a blank, the full-width colon by ":").
QString DetectVRefs_FixCommonCharsBeforeParsing(const QString& text);

// The pattern of one reference at the end of a line; with a current book
// (not 0) the book name may be left out; with greek the book-number group
// also offers Greek numeral letters.
QString DetectVRefs_GetSingleBookVrefPattern(int CurrentBook, bool greek);

// The references just before document position caret become links; the
// ranges found (also those that were left alone). Empty when the text
// before the caret ends in no reference or the caret stands in a link that
// stops detection.
// altHeld: a valid Bible link made by hand under the caret is detected
// again (without it such a link stops detection).
TBCVRs DetectVerseRefAt(TRichDoc& doc, int caret, int CurrentBook, int CurrentChapter, bool altHeld = false);

// The Strong's references just before the caret become links; each "@"
// removed lowers AtMinusPos by one. True when anything became a link.
bool DetectStrongsAt(TRichDoc& doc, int caret, int& AtMinusPos);

// Both passes over the whole document. With UseLastMatchContext the book
// and chapter of the last range found become the context of the following
// references. NoFeedback: no busy texts. Errors pass on to the caller after
// the document's edit block was closed.
void DetectAllVerseRefsInDocument(TRichDoc& doc, bool NoFeedback, int CurrentBook, int CurrentChapter,
                                  bool UseLastMatchContext);

// The run of auto-detected link text that ends at document position end
// (its last character at end - 1) becomes plain text again in the style it
// was made from (its style's next style). False, and nothing changed, for
// a link made by hand or a run without such a style.
bool RevertHyperlinkStyle(TRichDoc& doc, int end);

// Backspace with the caret at the very end of a link: the auto-detected
// runs before the caret are reverted, in one undo step, and key becomes 0
// (the Backspace reverts instead of deleting). Other keys and places leave
// key alone.
void HandleBackspaceKey(TRichDoc& doc, int caret, int& key);

// ---- On an editor (the editor shows a TRichDoc; anything else is left alone) ----
//
// Single detections work at the editor's caret: nothing happens with a
// selection or when the caret follows a picture or other object. While one
// works the editor's redrawing is locked (when DoLock), and afterwards the
// caret stands where it stood (less the "@" removed before it) with the
// current text style it had, so typing goes on in the plain style.
//
// The passes read the selection: several selected table cells are visited
// one by one (the first selected column top down, then the rest of the first
// selected row), a plain selection once, no selection the whole document.
// The reference pass and the Strong's pass are one undo step each; the
// caret, the selection and the scroll position come back afterwards.

// Single detections lock the editor's redrawing while true (at start); the
// passes clear it for their run and lock once.
extern bool DoLock;
// Whether Alt is held; the keyboard's state unless a test sets it.
extern std::function<bool()> DetectVerseRefs_AltHeld;

TBCVRs DetectVerseRef(QTextEdit& editor, int CurrentBook, int CurrentChapter);
bool DetectStrongs(QTextEdit& editor, int& AtMinusPos);
void HandleBackspaceKey(QTextEdit& editor, int& key);
// Whether a key ends what may be a reference: Enter, a blank, ")", "]", "}".
bool IsDetectVerseRefsKey(int key, const QString& text);
// After such a key was typed: the detection runs with the caret one
// character back (before the key's character), a reference first, else
// Strong's numbers; one undo step. True when anything became a link.
bool DetectVerseRefsAfterKey(QTextEdit& editor);
void DetectAllVerseRefsInDocument(QTextEdit& editor, bool NoFeedback, int CurrentBook, int CurrentChapter,
                                  bool UseLastMatchContext);
// Both passes over the lines that [from, to) touches, whatever is selected
// (a paste's range: a reference cut by either end of it is read whole). The
// same links come there as from a pass over the whole document, when
// UseLastMatchContext is off; nothing outside those lines is read.
void DetectAllVerseRefsInLines(QTextEdit& editor, int from, int to, bool NoFeedback, int CurrentBook,
                               int CurrentChapter, bool UseLastMatchContext);
// The reference pass only; the ranges found are appended in document order.
void DetectAllVerseRefsInDocumentBCVRs(QTextEdit& editor, bool NoFeedback, int CurrentBook, int CurrentChapter,
                                       bool UseLastMatchContext, TBCVRs& ranges);

// The typing hook of an editor of the reader's own texts: Backspace first
// reverts auto-detected links, and after Enter, a blank, ")", "]" or "}"
// the reference or Strong's number just typed becomes a link. Made with the
// editor as parent, it lives as long as the editor.
class TDetectVerseRefsKeyHook : public QObject {
public:
    explicit TDetectVerseRefsKeyHook(QTextEdit* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextEdit* m_editor;
    bool m_inside = false;
};
