#pragma once
// The spelling dialog of a book view's reader: it walks the reader's text
// from the top, shows each misspelt word in its sentence with the engine's
// suggestions, and lets the reader ignore it (here only, or in the whole
// run), add it to the dictionary or change it (here, or wherever it comes
// again in this run). Each run starts with empty ignore and change lists.
//
// The walk to the next misspelt word runs in slices of kSliceMs: over a
// topic of a megabyte without a wrong word it would hold the window for
// a quarter of a second or more, before the dialog even shows. While it
// goes on the dialog says it is checking, its buttons but Close wait, and
// Close ends the run.

#include "qvBookViewServices.h"

#include <QDialog>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

class TfrmSpelling final : public QDialog {
    Q_OBJECT
public:
    // misspelt: whether the word at [start, end) of the reader's document
    // counts as misspelt (the view's rules on top of the engine's answer).
    TfrmSpelling(QWidget* parent, QTextEdit* reader, std::shared_ptr<IBookSpelling> engine,
                 std::function<bool(const QString& word, int start, int end)> misspelt);

    // Starts a run at the top of the reader; false when no word is
    // misspelt (true also while the walk goes on past its first slice).
    bool Start();
    // The misspelt word shown; empty while checking and once the run is
    // complete.
    QString CurrentWord() const { return FWord; }
    bool Complete() const { return FWord.isEmpty() && !FChecking; }
    // The walk to the next misspelt word goes on in slices.
    bool Checking() const { return FChecking; }

    static constexpr int kSliceMs = 10;

    void IgnoreOnce();
    void IgnoreAll();
    void AddToDictionary();
    // Changes the word to the text of "Change to"; ChangeAll also changes
    // it wherever it comes again in this run.
    void Change();
    void ChangeAll();

    // Called after a word was ignored in the whole run or added to the
    // dictionary: the view clears its marks.
    std::function<void()> OnWordAccepted;

Q_SIGNALS:
    // A walk that went on in slices has stopped at a word or at the end.
    void CheckPaused();

protected:
    // Closing ends a walk still going on.
    void done(int r) override;

private:
    // Finds the next misspelt word from FPos on (changing those of the
    // change list on the way) and shows it; false at the end. Past its
    // first slice it shows that it is checking and goes on later.
    bool FindNext();
    // Walks on from FPos for up to ms (0: no limit): 1 at a misspelt word,
    // 0 at the end, -1 out of time.
    int Scan(int ms);
    void ShowChecking();
    void ContinueCheck();
    void ShowWord();
    void Replace(const QString& with);

    QTextEdit* FReader;
    std::shared_ptr<IBookSpelling> FEngine;
    std::function<bool(const QString&, int, int)> FMisspelt;
    QSet<QString> FIgnored;
    QHash<QString, QString> FChanges;
    int FPos = 0;
    int FStart = 0;
    QString FWord;
    bool FChecking = false;

    QLabel* lblSentence;
    QListWidget* lstSuggestions;
    QLineEdit* edtChangeTo;
    QPushButton* btnIgnoreOnce;
    QPushButton* btnIgnoreAll;
    QPushButton* btnAdd;
    QPushButton* btnChange;
    QPushButton* btnChangeAll;
    QPushButton* btnClose;
};
