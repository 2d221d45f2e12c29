#pragma once
// What writing in a book view's reader needs beside the view: the rules of
// an empty topic, the indent keys, search-hit marks, the spelling decision
// and the one place through which the editing dialogs are shown.
//
// The pieces are free functions over a document or an editor so that they
// are tested on their own, without a view or a module.
//
// User-interface thread only (the spelling decision may run on any thread;
// it holds the spelling lock).

#include <QString>

#include <functional>

class QDialog;
class QTextEdit;
class TMemIniFile;
class TModule;
class TRichDoc;

// The reader's own modules and the word-study dictionary: their topics are
// added, renamed and deleted in the view.
bool IsWritableModule(const TModule* md);

// The property of a document that shows only the beginning of a topic too
// big to show whole: it is never stored over the topic.
inline constexpr char kShownInPartProperty[] = "qvShownInPart";

// A document that holds nothing worth storing: no items, or a single text
// item whose text is empty or the placeholder "rc_bookview_entercomments".
bool IsEmptyTopicDocument(const TRichDoc& doc);

// Tab (Step +12) and Backspace (Step -12) as indent keys at the start of a
// paragraph or list item; true when the key was taken. max bounds the left
// indent. The paragraph gets a style of the document's sheet with the new
// indent (an equal one reused, else a new non-standard one).
bool ChangeIndent(QTextEdit* rve, int Step, int max);


// Whether a word counts as spelled right. active: spelling is on; accepts:
// the checker's answer. The [general] switches "spell.ignore.links",
// "spell.ignore.uppercase" and "spell.ignore.words.with.numbers" (all on
// by default) pass links, words in capitals and words with a digit.
bool ReaderSpellingAccepts(const QString& word, bool isLinkStyle, const TMemIniFile* ini,
                           const std::function<bool()>& active, const std::function<bool(const QString&)>& accepts);

// Shows a modal editing dialog and answers its result. Tests set a runner
// that fills the dialog and answers instead (TScopedEditDialogRunner).
using TEditDialogRunner = std::function<int(QDialog& dlg)>;
int ExecEditDialog(QDialog& dlg);
class TScopedEditDialogRunner {
public:
    explicit TScopedEditDialogRunner(TEditDialogRunner runner);
    ~TScopedEditDialogRunner();
    TScopedEditDialogRunner(const TScopedEditDialogRunner&) = delete;
    TScopedEditDialogRunner& operator=(const TScopedEditDialogRunner&) = delete;

private:
    TEditDialogRunner FPrevious;
};
