#pragma once
// Questions and notices for the reader, put by code that has no windows.
//
// The data layers (Bible texts, book modules, rendering) meet situations
// only the reader can settle: no Bible text was found, a module has no id,
// a query failed. They never show a box themselves. They describe what to
// ask - a TPromptRequest - and hand it to the prompt service, which the
// program binds once at start, on its user-interface thread, to its message
// box and folder dialog. This file knows neither widgets nor a screen (Qt
// Core only), so it stays below every window.
//
// The rule that keeps a worker from hanging: a request is put to the bound
// service only on the thread that bound it. Unbound (tests, command-line
// runs) or asked from any other thread (background work), the request's
// default answer is taken at once. Either way the question and the answer
// go to the trace (qvDebug.h), so a question nobody saw can still be read
// there.
//
// Box types and answers keep the values of the classic message-box flags,
// since they are stored in settings and passed around as plain integers.

#include <QString>
#include <functional>
#include <memory>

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

// The answer of a box's default button (MB_DEFBUTTON2/3 pick the second or
// third button; the first otherwise).
int DefaultButtonAnswer(unsigned type);

// One question: the text, the buttons, icon and default button as MB_*
// flags, and the answer taken when nobody can be asked (an ID* value).
struct TPromptRequest {
    QString text;
    QString caption;  // empty: the program's title
    unsigned type = MB_OK;
    int defaultAnswer = IDOK;
    // When above 0, the box closes by itself after that many milliseconds
    // and the answer is IDTIMEOUT.
    int timeoutMs = 0;
};

// What the program binds: ask answers a request with an ID* value;
// pickFolder shows the prompt and returns the folder chosen, empty for
// none. A member left empty counts as unbound for its kind of request.
struct TPromptService {
    std::function<int(const TPromptRequest& request)> ask = {};
    std::function<QString(const QString& prompt)> pickFolder = {};
};

// Binds the service for requests made on the calling thread, replacing the
// binding before; an empty service unbinds. The program does this once at
// start; tests use TScopedPromptService.
void BindPromptService(TPromptService service);

// The entry points of the data layers. Each returns the bound service's
// answer, or the default one when the service is unbound or the caller is
// not on the thread that bound it.
int AskUser(const TPromptRequest& request);
int AskUser(const QString& text, unsigned type, int defaultAnswer);
// A notice: one OK button; type adds the icon.
void NotifyUser(const QString& text, unsigned type = MB_OK);
// A folder picked by the reader; empty when none was chosen (the default).
QString AskUserForFolder(const QString& prompt);

// Binds a service for the lifetime of the object, on the calling thread,
// and puts the binding before back afterwards (tests).
class TScopedPromptService {
public:
    explicit TScopedPromptService(TPromptService service);
    ~TScopedPromptService();
    TScopedPromptService(const TScopedPromptService&) = delete;
    TScopedPromptService& operator=(const TScopedPromptService&) = delete;

    struct TBinding;

private:
    std::unique_ptr<TBinding> FPrevious;
};
