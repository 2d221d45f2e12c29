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
// User-interface thread only.

#include <QDialog>
#include <QPointer>
#include <QTextDocument>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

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

private:
    void UpdateButtons();
    QPointer<QTextEdit> FEditor;
    bool FReplaceMode = false;
};
