#pragma once
// The query box of the Bible search view and the small rules around it:
// which words are marked as operators, what the operator buttons insert,
// how a history item is captioned.
//
// The box is a one-line plain-text editor rather than a line edit so that
// the operator words can be drawn bold in a colour of their own while the
// reader types. It never holds more than one line: Enter is reported and
// swallowed, pasted text loses its line breaks.

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

class QSyntaxHighlighter;

// The operator words marked in the box.
extern const QStringList RESERVED_WORDS;
// Fonts in which the box never grows its font on its own.
extern const QStringList COMMON_FONTS;

struct TInputMark {
    int start = 0;
    int length = 0;
    bool operator==(const TInputMark&) const = default;
};
// Where the operator words stand in text: whole words, compared case- and
// diacritics-folded as asked; "m/" anywhere. A word right after "\" is an
// escaped word and is not marked.
QList<TInputMark> MarkReservedWords(const QString& text, bool ignoreCase, bool ignoreDiacritics);

// What an operator button leaves in the box: text with op inserted at the
// selection (selStart, selLength; a negative length counts back). Word
// operators are followed by a blank ("m/" not); the pairs "(", "\"" and "{"
// enclose the selection (then a blank) or stand empty with the caret inside.
struct TInsertResult {
    QString text;
    int caret = 0;
};
TInsertResult InsertOperator(const QString& text, int selStart, int selLength, const QString& op);

// A history item's menu caption: phrase (descriptions); 50 characters or
// more are cut to 50 and followed by "...".
QString HistoryCaption(const QString& phrase, const QStringList& descriptions);

class TSearchInputBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TSearchInputBox(QWidget* parent = nullptr);

    QString Text() const { return toPlainText(); }
    // Replaces the text (one paragraph), caret at the end.
    void SetText(const QString& text);
    // The marks to draw and their colour; empty marks draw nothing.
    void SetMarks(const QList<TInputMark>& marks, const QColor& color);
    const QList<TInputMark>& Marks() const { return FMarks; }
    // The prompt is drawn grey.
    void SetPrompt(const QString& prompt) { FPrompt = prompt; }
    // Font point size of the text.
    void SetPointSize(int size);
    int PointSize() const { return font().pointSize(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void returnPressed();
    void focusEntered();
    void focusLeft();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    friend class TInputHighlighter;
    QSyntaxHighlighter* FHighlighter;
    QList<TInputMark> FMarks;
    QColor FMarkColor;
    QString FPrompt;
};
