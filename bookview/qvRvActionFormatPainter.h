#pragma once
// The format painter of the rich-text editors: run once it copies the text
// style and, where the selection allows, the paragraph style at the caret;
// then every mouse button release in that editor paints them onto the
// selection (the text style) and its paragraphs (the paragraph style), each
// application one undo step, until it is run again, Esc is pressed in the
// editor or Reset is called.
//
// What is copied:
//   * with no selection, or a selection of whole paragraphs: the text style
//     and the paragraph style;
//   * with a selection inside paragraphs: the text style only.
// A style is a look: the items painted keep their tags, checkpoints, notes
// and link targets, and the painter makes no links.
//
// While on, the painter watches the editor (an event filter on the editor
// and its viewport) and shows a brush cursor over it; Reset takes both away.
//
// TRvActionFormatPainter_BibleView is a placeholder of the Bible text
// formatting toolbar that does nothing when run.
//
// User-interface thread only.

#include <QAction>
#include <QCursor>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <optional>

class QTextEdit;

class TRvActionFormatPainter : public QAction {
    Q_OBJECT
public:
    explicit TRvActionFormatPainter(QObject* parent = nullptr);
    ~TRvActionFormatPainter() override;

    // Switches painting on for the editor, or off when it is on.
    virtual void ExecuteTarget(QTextEdit* target);
    // Switches painting off: the editor gets its cursor back and is no
    // longer watched; nothing stays stored.
    void Reset();
    // Ticked while a style is stored.
    void UpdateTarget();

    // What is stored (nothing while off).
    const std::optional<QTextCharFormat>& StoredTextStyle() const { return FStoredTextStyle; }
    const std::optional<QTextBlockFormat>& StoredParaStyle() const { return FStoredParaStyle; }
    bool Painting() const { return FStoredTextStyle || FStoredParaStyle; }
    QTextEdit* Editor() const { return FRVE; }

    // The brush the mouse shows over an editor while painting.
    static QCursor PainterCursor();

    // ---- Rules ----
    // The selection (bounds in either order) covers whole paragraphs: from
    // the start of its first to the end of its last.
    static bool CoversWholeParagraphs(const QTextEdit* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Paints the stored styles where the editor's selection or caret is, as
    // one undo step.
    void RVMouseUp();
    // Esc: off, and the key is used up.
    bool RVKeyDown(int key);

    QPointer<QTextEdit> FRVE;
    std::optional<QTextCharFormat> FStoredTextStyle;
    std::optional<QTextBlockFormat> FStoredParaStyle;
    // The cursor the editor's viewport had of its own (none: unset).
    std::optional<QCursor> FOldCursor;
};

class TRvActionFormatPainter_BibleView : public TRvActionFormatPainter {
    Q_OBJECT
public:
    using TRvActionFormatPainter::TRvActionFormatPainter;
    void ExecuteTarget(QTextEdit*) override {}
};
