#pragma once
// The base class of the program's dialogs, and the helpers that place
// controls beside each other after translation has changed their texts.
//
// A TQVForm is a QDialog whose window belongs to the main window (it stays
// above it, shares its task-bar entry and is centred on it) unless it is
// made with ownedByMainForm false; then it is a window of its own. The
// owner passed in is the object whose lifetime the dialog shares: the
// dialog is deleted with it even when it is not its parent widget. Its font
// is the interface font chosen at start (g_DefaultFontName, "Default"
// in the forms' own words); scaling with the screen's DPI is Qt's. Each
// dialog translates itself after building its controls (a translator named
// "polTr", bsPolyglotUn.h).
//
// The main window is the program's QMainWindow, found when a dialog is made,
// so no start-up wiring is needed and the skin editor's main window serves
// it as well.

#include <QDialog>

class TQVForm : public QDialog {
    Q_OBJECT

public:
    // Owned by the main window.
    explicit TQVForm(QObject* owner = nullptr);
    TQVForm(QObject* owner, bool ownedByMainForm);

    // Whether the dialog's window belongs to the main window.
    bool SetWndParentToMainForm() const { return FSetWndParentToMainForm; }

private:
    void Init(QObject* owner);

    bool FSetWndParentToMainForm = true;
};

// The program's main window: the top-level QMainWindow (the one named
// "MainReaderForm" when there are several), or nullptr.
QWidget* ApplicationMainForm();

// Layout helpers. "Right edge" is left + width, as the form files count.
// When the control's right edge lies beyond its parent's width, its width
// becomes the parent's width minus its left minus 10.
void ASInParentW(QWidget* control);
// The right control starts 10 pixels after the left control's right edge.
void ASPutAfter(const QWidget* left, QWidget* right);
// The control starts 10 pixels after the position.
void ASPutAfter(int leftPos, QWidget* control);
// The control is at least width wide.
void ASMinWidth(QWidget* control, int width);
// The control (a label, button or edit: anything with a "text" property)
// becomes as wide as its text plus 20; with noShrink only when that is
// wider than now.
void ASAutoWidth(QWidget* control, bool noShrink = false);
// The left control ends 6 pixels before the right control starts.
void ASPutBefore(QWidget* left, const QWidget* right);
// The control's right edge is aligned with the guide's.
void ASAlightRight(const QWidget* guide, QWidget* control);
// The bottom control starts 6 pixels below the top control's bottom.
void ASPutBelow(const QWidget* top, QWidget* bottom);
