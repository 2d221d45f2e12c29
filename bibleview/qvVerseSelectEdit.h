#pragma once
// An edit box with a drop-down list of candidates and a button that opens
// the book/chapter/verse menu.
//
// As the user types, the owner fills the candidates (OnPopulate: book names
// for a reference, Bible names for a module box); the candidates drop down in
// a TPopupForm below the box, which never takes the keyboard focus, so the
// caret stays in the box. Up, Down, Page Up and Page Down move through the
// list; Enter or a click commits a candidate: the box takes its text and
// OnSelectedItem is raised after the current event (never from inside the
// key or mouse handling). Escape closes an open list and goes no further; with
// the list closed it reaches the owner like any other key.
//
// Keys act when they are released, after the box has applied the press to
// its text; the presses of keys the list takes are kept from the owner while
// the list is open, so a dialog's default or cancel button does not fire as
// well.
//
// The prompt (SetTextWhenEmpty) shows in an empty box that does not have the
// focus, in the normal text colour; it is never the box's text.
//
// User-interface thread only.

#include "qvVolumeRefs.h"

#include <QLineEdit>
#include <QListWidget>

#include <functional>

class QToolButton;
class TBibleMenu;
class TPopupForm;
class TVerseSelectEdit;

using TVerseClickEvent = std::function<void(TBibleMenu* sender, int book, int chapter, int verse)>;

// The candidate list: fixed-height rows, no frame; the row under the mouse
// is the selected one.
class TVSEListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TVSEListBox(QWidget* parent = nullptr);
    void SetItemHeight(int h);
    int ItemHeight() const { return m_itemHeight; }
    // Width the list needs for its widest candidate, a scroll bar and frame.
    int NeededWidth() const;

    // A left-button release over the list with a row selected.
    std::function<void()> OnPick;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int m_itemHeight = 20;
};

class TVerseSelectEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TVerseSelectEdit(QWidget* parent = nullptr);
    ~TVerseSelectEdit() override;

    // The prompt shown while the box is empty and unfocused.
    void SetTextWhenEmpty(const QString& value);
    QString TextWhenEmpty() const { return FTextWhenEmpty; }
    // Empties the candidates and sets the text without dropping the list.
    void SetTextEx(const QString& value);
    // Closes the candidate list when it is open.
    void ClosePopup();
    bool GetPopupVisible() const;
    // Selects the whole text after the current event (so the selection
    // survives the focus handling that is running).
    void SelectAllText();

    TBibleMenu* BibleMenu() const { return FBibleMenu; }
    TPopupForm* PopupForm() const { return FPopup; }
    TVSEListBox* List() const { return FList; }
    QToolButton* Button() const { return FButton; }
    // The button's width: -1 (the default) as wide as the box is high; 0
    // hides it and gives its room to the text.
    void SetButtonWidth(int width);
    const TRefPickLines& Items() const { return FItems; }
    int DefaultItemHeight() const { return FDefaultItemHeight; }

    // Read and written through to the menu.
    void SetOnVerseClick(TVerseClickEvent handler);
    TVerseClickEvent OnVerseClick() const;

    // Fill items with the candidates for text.
    std::function<void(TVerseSelectEdit* sender, const QString& text, TRefPickLines& items)> OnPopulate;
    // A candidate was committed.
    std::function<void(TVerseSelectEdit* sender, const TRefPickLines& items, int itemIndex)> OnSelectedItem;
    // After every paint.
    std::function<void(TVerseSelectEdit* sender)> OnAfterPaint;

    // Rows the candidate list shows before it scrolls.
    static constexpr int MaxShownRows = 12;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void CommitSelected();
    void PostSelectedItem(int index);
    void ShowCandidates();
    void FillList();
    int PopupWidth() const;
    int PopupHeight() const;
    void NoteMousePress();
    void PlaceButton();

    int FDefaultItemHeight = 25;
    TBibleMenu* FBibleMenu = nullptr;
    TPopupForm* FPopup = nullptr;
    TVSEListBox* FList = nullptr;
    QToolButton* FButton = nullptr;
    int FButtonWidth = -1;
    QString FTextWhenEmpty;
    TRefPickLines FItems;
};
