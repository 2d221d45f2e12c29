#pragma once
// The add-verse popup and the virtual keyboard: two small popups built on
// the popup form.
//
// The add-verse popup asks for one verse reference or range, typed with
// candidates (the book names of its Bible) or picked from the book menu of
// the box's button, and hands it to its caller through OnClose: OK tells
// whether a reference was chosen, BCVR holds it. Unlike the drop-downs it
// takes the keyboard, since the reader types into it; it closes when it
// loses the activation, on Escape, on a commit and on a pick.
//
// The virtual keyboard shows every distinct character a Bible uses as a
// link, so that a search input can receive letters of a script the reader's
// keyboard lacks: OnKey gets the character's code, -1 for Backspace/Delete
// and -2 for Close. Combining marks are drawn large and padded with blanks so
// that they can be seen and hit on their own.
//
// Both are made once and reused (frmAddVerse, frmVirtualKeyboard).
// User-interface thread only.

#include "qvPopupForm.h"
#include "qvVersification.h"
#include "qvVolumeRefs.h"

#include <QString>

#include <functional>

class QLabel;
class QTextBrowser;
class QUrl;
class TbsPolyglotTranslator;
class TVerseSelectEdit;
class TVolume;

class TfrmAddVerse : public TPopupForm {
    Q_OBJECT

public:
    explicit TfrmAddVerse(QWidget* parent = nullptr);
    ~TfrmAddVerse() override;

    // Makes the global instance when there is none.
    static TfrmAddVerse* CreateIfNeeded();
    // Shows the popup at the cursor for the owner parentForm; OK starts
    // false and the box's text is selected, so typing replaces it.
    void DoPopup(QWidget* parentForm);

    QLabel* lblVerse = nullptr;
    QLabel* lblTip = nullptr;
    TVerseSelectEdit* vse = nullptr;
    TbsPolyglotTranslator* polTr = nullptr;
    QWidget* bkPnl = nullptr;

    TBCVR BCVR{};      // the chosen reference or range
    bool OK = false;   // a reference was chosen
    TVolume* Volume = nullptr;  // its book names are read (borrowed)

    // The popup's size (client).
    static constexpr int kWidth = 332;
    static constexpr int kHeight = 78;

protected:
    void DoClose() override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void vsePopulate(const QString& text, TRefPickLines& items);
    void vseSelectedItem(const TRefPickLines& items, int index);
    void vseVerseClick(int book, int chapter, int verse);
};

extern TfrmAddVerse* frmAddVerse;

class TfrmVirtualKeyboard : public TPopupForm {
    Q_OBJECT

public:
    explicit TfrmVirtualKeyboard(QWidget* parent = nullptr);
    ~TfrmVirtualKeyboard() override;

    // Fills the keys with the characters of vol and sizes the form; fontname
    // is the font of the caller's input, used when the Bible names none.
    void LoadKeybRV(TVolume* vol, const QString& fontname);
    // The same from a string of characters (NUL starts a new row), a title
    // and a font: what LoadKeybRV does once it has read the Bible.
    void LoadKeys(const QString& letters, const QString& title, const QString& fontname);

    QTextBrowser* rv = nullptr;
    QLabel* lblTop = nullptr;

    // A key was clicked: a character code, -1 delete, -2 close.
    std::function<void(int key)> OnKey;

private:
    void rvJump(const QUrl& link);
};

extern TfrmVirtualKeyboard* frmVirtualKeyboard;
