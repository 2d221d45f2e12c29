#pragma once
// Find and replace in the topic a reader shows: a small non-modal dialog
// over one QTextEdit, searching with QTextDocument::find from the caret and
// going round the document once when the end (or the start) is reached.
//
// A replacement changes only a selection that is the searched text itself
// (with the dialog's case and whole-word choices), so "Replace" never
// overwrites what the reader selected by hand. "Replace all" is one undo
// step. Nothing is replaced in a read-only reader.
//
// "Replace all" over a long topic runs in slices: every edit block makes the
// layout lay out the whole range it changed before the block returns, so
// one block over a topic of megabytes holds the window for most of a
// second. A slice replaces until it has changed kReplaceSpan characters or
// run kReplaceSliceMs, closes its block (the next one joins it, so the
// whole run stays one undo step) and lets the event loop run. When the
// first slice does not reach the end, a progress box over the dialog shows
// how far the run has come and keeps the reader out of the topic; Cancel
// stops after the slice in hand and keeps what was replaced. A document
// changed by anyone else between slices (another topic shown) ends the
// run.
//
// User-interface thread only.

#include <QDialog>
#include <QPointer>
#include <QTextDocument>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTextEdit;

// One "Replace all" pass over a document: from the top to the end, in as
// many slices as it is given.
class TReplaceAllPass {
public:
    TReplaceAllPass(QTextDocument* doc, const QString& text, const QString& with, QTextDocument::FindFlags flags);
    // Replaces on from where the last slice stopped, until the end or until
    // span characters have been changed or ms have passed (span 0: to the
    // end). True when the end is reached (or the document is gone or was
    // changed by someone else since the last slice).
    bool Slice(int span, int ms);
    int Count() const { return FCount; }
    // How far the pass has come, a document position.
    int Position() const { return FPos; }
    QTextDocument* Document() const { return FDoc; }

private:
    QPointer<QTextDocument> FDoc;
    QString FText, FWith;
    QTextDocument::FindFlags FFlags;
    int FPos = 0;
    int FCount = 0;
    int FRevision = -1;  // the document's after the last slice; -1 before the first
};

class TfrmReaderFind : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReaderFind(QWidget* owner);

    // Aims the dialog at a reader and shows it: with replace the second
    // field and its buttons show too. The caret's word (or the selection,
    // when it holds one line) becomes the text to find.
    void Open(QTextEdit* editor, bool replace);
    QTextEdit* Editor() const { return FEditor; }

    // Selects the next (previous) match after (before) the caret, going
    // round the document once; false when there is none.
    static bool FindNext(QTextEdit* editor, const QString& text, QTextDocument::FindFlags flags);
    // Replaces the selection when it is a match of text, then finds the
    // next one; false when nothing was replaced.
    static bool ReplaceSelection(QTextEdit* editor, const QString& text, const QString& with,
                                 QTextDocument::FindFlags flags);
    // Every match of text in the document, in one undo step; the count.
    static int ReplaceAll(QTextEdit* editor, const QString& text, const QString& with,
                          QTextDocument::FindFlags flags);

    QTextDocument::FindFlags Flags() const;
    void cmdFindNextClick();
    void cmdReplaceClick();
    void cmdReplaceAllClick();
    // A "Replace all" running in slices (its progress box shows).
    bool ReplaceAllRunning() const { return FPass != nullptr; }
    QProgressDialog* ReplaceAllProgress() const { return FProgress; }

    // The longest a slice of "Replace all" runs, and the most characters it
    // changes (each slice's layout covers what it changed).
    static constexpr int kReplaceSliceMs = 8;
    static constexpr int kReplaceSpan = 16 * 1024;

    QLineEdit* edtFind = nullptr;
    QLineEdit* edtReplace = nullptr;
    QLabel* lblReplace = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QCheckBox* chkWholeWord = nullptr;
    QCheckBox* chkBackwards = nullptr;
    QPushButton* cmdFindNext = nullptr;
    QPushButton* cmdReplace = nullptr;
    QPushButton* cmdReplaceAll = nullptr;
    QLabel* lblStatus = nullptr;  // "not found" or the count replaced

Q_SIGNALS:
    // A "Replace all" has ended (also when cancelled), with the count.
    void ReplaceAllFinished(int count);

private:
    void UpdateButtons();
    void ReplaceAllSlice();
    void EndReplaceAll();
    QPointer<QTextEdit> FEditor;
    bool FReplaceMode = false;
    std::unique_ptr<TReplaceAllPass> FPass;
    QPointer<QProgressDialog> FProgress;
    bool FCancelled = false;
};
