#pragma once
// The spelling dialog of a book view's reader: it walks the reader's text
// from the top, shows each misspelt word in its sentence with the engine's
// suggestions, and lets the reader ignore it (here only, or in the whole
// run), add it to the dictionary or change it (here, or wherever it comes
// again in this run). Each run starts with empty ignore and change lists.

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
    // misspelt.
    bool Start();
    // The misspelt word shown; empty once the run is complete.
    QString CurrentWord() const { return FWord; }
    bool Complete() const { return FWord.isEmpty(); }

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

private:
    // Finds the next misspelt word from FPos on (changing those of the
    // change list on the way) and shows it; false at the end.
    bool FindNext();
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
