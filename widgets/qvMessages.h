#pragma once
// The one message box of the program.
//
// Box types and answers (MB_*, ID*) are those of qvPrompt.h, through which
// code without windows asks the reader. Without a screen (tests, scripts:
// the environment variable QV_HEADLESS_MESSAGES is set, or no QApplication
// exists) the text goes to the standard error output and the box answers
// with its default button. The same holds off the user-interface thread,
// where a box could neither be made nor be waited for: a worker that calls
// here is never blocked, and the text also goes to the trace.

#include "qvPrompt.h"

#include <QString>
#include <functional>

class QWidget;

// A plain box with the given caption; time-out in ms (0 = none) closes it
// with IDTIMEOUT.
int MessageBoxW(QWidget* owner, const QString& text, const QString& caption, unsigned type, int timeoutMs = 0);

// The program's box: captioned with the localized program title, owned by the
// given window or else the main window, restoring the active window after.
int ShowMessageW(const QString& text, unsigned type = MB_OK, QWidget* owner = nullptr, int timeoutMs = 0);

// The main window, which owns boxes that name no owner (none: the active
// window).
void SetMainFormWidget(QWidget* mainForm);

// The reader's side of the prompt service (qvPrompt.h): questions become
// this box (the program's title when the request names no caption), folder
// requests the system's folder dialog (none without a screen, like the box).
TPromptService MessageBoxPromptService();

// Replaces every box shown on the user-interface thread by a function for
// the lifetime of the object, and puts the hook before back afterwards
// (tests, benchmarks). An empty function shows boxes again meanwhile.
using TMessageBoxHook = std::function<int(const QString& text, const QString& caption, unsigned type)>;
class TScopedMessageBoxHook {
public:
    explicit TScopedMessageBoxHook(TMessageBoxHook hook);
    ~TScopedMessageBoxHook();
    TScopedMessageBoxHook(const TScopedMessageBoxHook&) = delete;
    TScopedMessageBoxHook& operator=(const TScopedMessageBoxHook&) = delete;

private:
    TMessageBoxHook FPrevious;
};
