#include "qvPrompt.h"

#include "qvDebug.h"

#include <mutex>
#include <thread>

// The binding is read by every thread that asks (a worker has to learn that
// it may not ask), so it is copied out under a lock and the service is
// called outside it: a box that stays open holds no lock.
struct TScopedPromptService::TBinding {
    std::shared_ptr<const TPromptService> service;
    std::thread::id thread;
};

namespace {
using TBinding = TScopedPromptService::TBinding;

std::mutex g_lock;
TBinding g_binding;

TBinding Current()
{
    std::lock_guard lock(g_lock);
    return g_binding;
}

TBinding Exchange(TBinding binding)
{
    std::lock_guard lock(g_lock);
    std::swap(g_binding, binding);
    return binding;
}

TBinding BindingOf(TPromptService service)
{
    if (!service.ask && !service.pickFolder)
        return {};
    return {std::make_shared<const TPromptService>(std::move(service)), std::this_thread::get_id()};
}

// Why a request of this binding is not put to the service; empty when it is.
const char* NotAskedBecause(const TBinding& binding, bool kindBound)
{
    if (!binding.service || !kindBound)
        return "unbound";
    if (binding.thread != std::this_thread::get_id())
        return "not the thread that bound the prompt";
    return nullptr;
}

QString AnswerName(int id)
{
    switch (id) {
    case IDOK: return QStringLiteral("OK");
    case IDCANCEL: return QStringLiteral("Cancel");
    case IDABORT: return QStringLiteral("Abort");
    case IDRETRY: return QStringLiteral("Retry");
    case IDIGNORE: return QStringLiteral("Ignore");
    case IDYES: return QStringLiteral("Yes");
    case IDNO: return QStringLiteral("No");
    case IDYESTOALL: return QStringLiteral("Yes to all");
    case IDTIMEOUT: return QStringLiteral("time-out");
    default: return QString::number(id);
    }
}

// One trace line per request, whatever its text holds.
QString OneLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

void Trace(const QString& question, const QString& answer, const char* notAsked)
{
    debug(QStringLiteral("prompt: %1 -> %2%3")
              .arg(OneLine(question), answer,
                   notAsked ? QStringLiteral(" (default answer, %1)").arg(QLatin1String(notAsked)) : QString()));
}
}  // namespace

int DefaultButtonAnswer(unsigned type)
{
    static const int answers[8][3] = {
        {IDOK, IDOK, IDOK},
        {IDOK, IDCANCEL, IDCANCEL},
        {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, IDNO},
        {IDRETRY, IDCANCEL, IDCANCEL},
        {IDOK, IDOK, IDOK},
        {IDYES, IDNO, IDYESTOALL},
    };
    const unsigned kind = type & 0xF;
    const unsigned def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    return kind < 8 ? answers[kind][def] : IDOK;
}

void BindPromptService(TPromptService service)
{
    Exchange(BindingOf(std::move(service)));
}

int AskUser(const TPromptRequest& request)
{
    const TBinding binding = Current();
    const char* notAsked = NotAskedBecause(binding, binding.service && binding.service->ask);
    const int answer = notAsked ? request.defaultAnswer : binding.service->ask(request);
    const QString question = request.caption.isEmpty() ? request.text : request.caption + QStringLiteral(": ") + request.text;
    Trace(question, AnswerName(answer), notAsked);
    return answer;
}

int AskUser(const QString& text, unsigned type, int defaultAnswer)
{
    return AskUser(TPromptRequest{text, QString(), type, defaultAnswer});
}

void NotifyUser(const QString& text, unsigned type)
{
    // Only the icon is kept: a notice has the one OK button.
    AskUser(TPromptRequest{text, QString(), (type & 0xF0) | MB_OK, IDOK});
}

QString AskUserForFolder(const QString& prompt)
{
    const TBinding binding = Current();
    const char* notAsked = NotAskedBecause(binding, binding.service && binding.service->pickFolder);
    const QString folder = notAsked ? QString() : binding.service->pickFolder(prompt);
    Trace(QStringLiteral("[folder] ") + prompt, folder.isEmpty() ? QStringLiteral("none") : folder, notAsked);
    return folder;
}

TScopedPromptService::TScopedPromptService(TPromptService service)
    : FPrevious(std::make_unique<TBinding>(Exchange(BindingOf(std::move(service)))))
{
}

TScopedPromptService::~TScopedPromptService()
{
    Exchange(std::move(*FPrevious));
}
