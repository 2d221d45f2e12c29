/*
 * Shows the program's message boxes, or answers them without a window when none can be shown.
 * MessageBoxW decides in a fixed order: a call off the user-interface thread gets the default
 * answer, then a hook replaces the box, then a headless run gets the default answer, and only then
 * is a real box built. ShowMessageW adds the program's title, an owner and the return of
 * activation. MessageBoxPromptService offers the same paths as callbacks, plus a folder dialog.
 */
#include "qvMessages.h"

#include "qvDebug.h"
#include "qvLang.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace {
TMessageBoxHook g_hook;
// A QPointer turns null when the main window is destroyed, so ShowMessageW then falls back to the
// active window instead of using a dead owner.
QPointer<QWidget> g_mainForm;

bool Headless()
{
    // The variable counts as soon as it is set, even to an empty value. A plain QCoreApplication,
    // or no application object, is headless too, because widgets need a QApplication.
    return qEnvironmentVariableIsSet("QV_HEADLESS_MESSAGES") || !qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Widgets live on the thread of the application object; without one there
// is no box anyway (Headless).
bool OffUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

int AnswerUnasked(const QString& text, const QString& caption, unsigned type)
{
    std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
    std::fflush(stderr);
    return DefaultButtonAnswer(type);
}
}  // namespace

void SetMainFormWidget(QWidget* mainForm)
{
    g_mainForm = mainForm;
}

// The previous hook is kept in the object, so scopes can nest; they must end in reverse order of
// creation, or an outer hook would be put back at the wrong time.
TScopedMessageBoxHook::TScopedMessageBoxHook(TMessageBoxHook hook) : FPrevious(std::exchange(g_hook, std::move(hook))) {}

TScopedMessageBoxHook::~TScopedMessageBoxHook()
{
    g_hook = std::move(FPrevious);
}

int MessageBoxW(QWidget* owner, const QString& text, const QString& caption, unsigned type, int timeoutMs)
{
    // Checked before the hook: the hook stands for the box, which is never
    // reached from a worker.
    if (OffUiThread()) {
        debug(QStringLiteral("message box off the user-interface thread, default answer taken: [%1] %2").arg(caption, text));
        return AnswerUnasked(text, caption, type);
    }
    // Asked before Headless, so a hook also answers where there is no screen.
    if (g_hook)
        return g_hook(text, caption, type);
    if (Headless())
        return AnswerUnasked(text, caption, type);

    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Btn { QMessageBox::StandardButton b; int id; };
    static const std::vector<Btn> kinds[8] = {
        {{QMessageBox::Ok, IDOK}},
        {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}},
        {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}},
        {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}},
        {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}},
        {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}},
        {{QMessageBox::Ok, IDOK}},
        {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::YesToAll, IDYESTOALL}},
    };
    // The low four bits of type pick the row: 4 gives Yes and No. Values of 8 and above fall back
    // to the single OK of row 0, which keeps the index inside the array.
    const std::vector<Btn>& btns = kinds[(type & 0xF) < 8 ? (type & 0xF) : 0];
    const size_t def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    for (size_t i = 0; i < btns.size(); ++i) {
        QPushButton* b = box.addButton(btns[i].b);
        // The default is clamped to the last button: the third button asked of a Yes/No box gives
        // min(2, 1) = 1, so No.
        if (i == std::min(def, btns.size() - 1))
            box.setDefaultButton(b);
    }
    bool timedOut = false;
    // With the box as context object, the timer call is dropped once the box is destroyed, so the
    // captured references cannot outlive their variables. The flag tells a time-out from a closing
    // by the user.
    if (timeoutMs > 0)
        QTimer::singleShot(timeoutMs, &box, [&box, &timedOut] { timedOut = true; box.done(0); });
    box.exec();
    if (timedOut)
        return IDTIMEOUT;
    const auto pressed = box.standardButton(box.clickedButton());
    for (const Btn& b : btns)
        if (b.b == pressed)
            return b.id;
    // Closed with Escape or the title bar: the box's cancel answer.
    for (const Btn& b : btns)
        if (b.id == IDCANCEL || b.id == IDNO)
            return b.id;
    // Reached by rows with neither Cancel nor No, such as Abort, Retry, Ignore, which answers
    // IDABORT.
    return btns.front().id;
}

int ShowMessageW(const QString& text, unsigned type, QWidget* owner, int timeoutMs)
{
    // No window may be touched from a worker: the plain box answers there.
    if (OffUiThread())
        return MessageBoxW(nullptr, text, _rcw(QStringLiteral("rc_app_message_title")), type, timeoutMs);
    // Held by QPointer because the window may be destroyed while the box runs its event loop.
    QPointer<QWidget> active = QApplication::activeWindow();
    if (!owner)
        owner = g_mainForm ? g_mainForm.data() : QApplication::activeWindow();
    const int r = MessageBoxW(owner, text, _rcw(QStringLiteral("rc_app_message_title")), type, timeoutMs);
    if (active)
        active->activateWindow();
    return r;
}

TPromptService MessageBoxPromptService()
{
    TPromptService service;
    service.ask = [](const TPromptRequest& request) {
        return request.caption.isEmpty()
                   ? ShowMessageW(request.text, request.type, nullptr, request.timeoutMs)
                   : MessageBoxW(nullptr, request.text, request.caption, request.type, request.timeoutMs);
    };
    service.pickFolder = [](const QString& prompt) -> QString {
        const bool screen = qEnvironmentVariableIsEmpty("QV_HEADLESS_MESSAGES")
                            && qobject_cast<QApplication*>(QCoreApplication::instance())
                            && QGuiApplication::primaryScreen();
        // A cancelled dialog also gives an empty string, so the caller cannot tell it from a run
        // without a screen.
        return screen ? QFileDialog::getExistingDirectory(QApplication::activeWindow(), prompt) : QString();
    };
    return service;
}
