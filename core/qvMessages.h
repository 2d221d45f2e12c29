#pragma once
// The one message box of the program.
//
// Box types and answers keep the values of the classic message-box flags,
// since they are stored in settings and passed around as plain integers.
// Without a screen (tests, scripts: the environment variable
// QV_HEADLESS_MESSAGES is set, or no QApplication exists) the text goes to
// the standard error output and the box answers with its default button.

#include <QString>
#include <functional>

class QWidget;

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    // Yes, No and Yes to all (answers IDYES, IDNO, IDYESTOALL).
    MB_YESNOYESTOALL = 0x7,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7, IDYESTOALL = 14, IDTIMEOUT = 32000 };

// A plain box with the given caption; time-out in ms (0 = none) closes it
// with IDTIMEOUT.
int MessageBoxW(QWidget* owner, const QString& text, const QString& caption, unsigned type, int timeoutMs = 0);

// The program's box: captioned with the localized program title, owned by the
// given window or else the main window, restoring the active window after.
int ShowMessageW(const QString& text, unsigned type = MB_OK, QWidget* owner = nullptr, int timeoutMs = 0);

// The main window, which owns boxes that name no owner (none: the active
// window).
void SetMainFormWidget(QWidget* mainForm);

// Replaces every box by a function (tests); an empty function restores boxes.
using TMessageBoxHook = std::function<int(const QString& text, const QString& caption, unsigned type)>;
void SetMessageBoxHook(TMessageBoxHook hook);
