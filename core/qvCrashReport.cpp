// Crash and error reports.
//
// Fatal crashes. A fatal signal may arrive with the heap locked, the stack
// used up or another thread half-way through anything, so the signal
// handler may only use async-signal-safe calls: it formats into buffers on
// its own stack, opens the report file with open(), writes with write(), and
// lets backtrace_symbols_fd() print the frames (backtrace() is called once
// at installation so that its lazily loaded unwinder is in place before a
// crash). Everything that needs Qt or the heap (the report path, the version
// text) is converted to plain bytes at installation and published through an
// atomic pointer, so a crash during a second installation still reads a
// whole text. The handler runs on an alternate stack (installed for the
// thread that installs the handlers) so that a stack overflow there is still
// reported. The time is written in UTC, computed by hand: localtime() takes
// locks and is not safe here.
//
// Only one thread writes a crash report. A thread that crashes while another
// writes waits for it to end the process; a crash inside the handler itself
// (the same thread again) ends the process at once. After the report the
// default action is put back and the signal raised again, so the process
// still dies with the signal it got and the system sees a crash, not an
// exit. An exception that nobody caught goes through the terminate handler,
// which writes its report and then aborts with the abort handler already
// removed, so one crash gives one report.
//
// Caught exceptions. ReportException() writes the report on the calling
// thread, then the hook runs on the user-interface thread: dialogs are only
// ever shown there. The hook's state is atomic; the details dialog is
// claimed with a compare-and-swap, so a report that arrives while the dialog
// is open (through the dialog's own event loop or a queued report of a
// worker) does not open a second one.

#include "qvCrashReport.h"

#include "qvAppendFile.h"
#include "qvCoreServices.h"
#include "qvDebug.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvSystem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <mutex>
#include <typeinfo>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

std::atomic<qint64> LastError{0};
std::atomic<bool> ErrorDialogVisible{false};

namespace {

// ---- async-signal-safe pieces ----

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// Text prepared at installation for the signal handler.
struct TPrepared {
    char path[4096];
    char version[256];
};
TPrepared g_preparedSlots[2];
std::atomic<TPrepared*> g_prepared{nullptr};
std::atomic<pid_t> g_crashingThread{0};

// A fixed buffer that text is appended to without allocating; what does not
// fit is cut off.
template <size_t N>
struct TFixedText {
    char buf[N];
    size_t len = 0;

    void Add(const char* s)
    {
        while (s && *s && len < N)
            buf[len++] = *s++;
    }
    void AddDec(unsigned long long v, int minDigits = 1)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v != 0 && n < 24);
        while (n < minDigits && n < 24)
            digits[n++] = '0';
        while (n > 0 && len < N)
            buf[len++] = digits[--n];
    }
    void AddHex(uintptr_t v)
    {
        static const char hex[] = "0123456789abcdef";
        char digits[2 * sizeof(uintptr_t)];
        int n = 0;
        do {
            digits[n++] = hex[v & 0xF];
            v >>= 4;
        } while (v != 0);
        Add("0x");
        while (n > 0 && len < N)
            buf[len++] = digits[--n];
    }
};

// "yyyy-mm-dd hh:mm:ss UTC" from the real-time clock (days to civil date
// after H. Hinnant's algorithm).
template <size_t N>
void AddUtcTime(TFixedText<N>& t)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long long secs = ts.tv_sec;
    const long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    const long long rem = secs - days * 86400;
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    t.AddDec((unsigned long long)y, 4);
    t.Add("-");
    t.AddDec((unsigned long long)m, 2);
    t.Add("-");
    t.AddDec((unsigned long long)d, 2);
    t.Add(" ");
    t.AddDec((unsigned long long)(rem / 3600), 2);
    t.Add(":");
    t.AddDec((unsigned long long)(rem / 60 % 60), 2);
    t.Add(":");
    t.AddDec((unsigned long long)(rem % 60), 2);
    t.Add(" UTC");
}

// On Linux the main thread's id is the process id.
bool IsMainThread(pid_t tid)
{
    return tid == getpid();
}

// Whether this thread is to write the crash report.
bool ClaimCrash()
{
    const pid_t me = gettid();
    pid_t none = 0;
    if (g_crashingThread.compare_exchange_strong(none, me))
        return true;
    if (none == me)
        return false;  // a crash inside our own report: give up at once
    // Another thread writes its report and then ends the process; give it
    // time to finish rather than cut it off.
    for (int i = 0; i < 100; ++i) {
        timespec pause{0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

[[noreturn]] void DieWith(int sig)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// Writes one fatal report: the header lines, the error line and the frames.
void WriteFatalReport(const char* errorText)
{
    const TPrepared* prepared = g_prepared.load();
    int fd = -1;
    if (prepared && prepared->path[0])
        fd = OpenForAppend(prepared->path);
    // Without a report file the report goes to the error output.
    const int out = fd >= 0 ? fd : STDERR_FILENO;

    const pid_t tid = gettid();
    TFixedText<1024> head;
    head.Add("---- Quorvel crash report ----\ntime: ");
    AddUtcTime(head);
    head.Add("\nprogram: Quorvel ");
    head.Add(prepared ? prepared->version : "");
    head.Add("\nthread: ");
    head.AddDec((unsigned long long)tid);
    head.Add(IsMainThread(tid) ? " (main)" : " (worker)");
    head.Add("\nerror: ");
    WriteAllBytes(out, head.buf, head.len);
    WriteAllBytes(out, errorText, strlen(errorText));
    static const char stackTitle[] = "\nstack trace:\n";
    WriteAllBytes(out, stackTitle, sizeof(stackTitle) - 1);
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, out);
    WriteAllBytes(out, "\n", 1);
    if (fd >= 0)
        ::close(fd);
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "fatal signal";
    }
}

void CrashSignalHandler(int sig, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    if (ClaimCrash()) {
        TFixedText<256> error;
        error.Add("signal ");
        error.AddDec((unsigned long long)sig);
        error.Add(" ");
        error.Add(SignalName(sig));
        if (info && (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE)) {
            error.Add(" at address ");
            error.AddHex(reinterpret_cast<uintptr_t>(info->si_addr));
        }
        error.buf[std::min(error.len, sizeof(error.buf) - 1)] = '\0';
        WriteFatalReport(error.buf);
    }
    errno = savedErrno;
    DieWith(sig);
}

// Not a signal handler: the heap may be used here, but the report is still
// written the same way so that both kinds of crash read alike.
[[noreturn]] void CrashTerminateHandler()
{
    if (ClaimCrash()) {
        TFixedText<2048> error;
        if (std::type_info* type = abi::__cxa_current_exception_type()) {
            error.Add("uncaught exception ");
            int status = -1;
            char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            error.Add(status == 0 && demangled ? demangled : type->name());
            std::free(demangled);
            try {
                std::rethrow_exception(std::current_exception());
            } catch (const std::exception& e) {
                error.Add(": ");
                error.Add(e.what());
            } catch (...) {
                // Not a standard exception: its type name above is all
                // there is to report.
            }
        } else {
            error.Add("terminate called without an active exception");
        }
        error.buf[std::min(error.len, sizeof(error.buf) - 1)] = '\0';
        WriteFatalReport(error.buf);
    }
    // abort() without our handler: one crash, one report.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGABRT, &dfl, nullptr);
    std::abort();
}

void InstallAlternateStack()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;  // this thread has one already
    // Room for backtrace() and the formatting on top of the minimum; kept
    // for the life of the process.
    const size_t size = std::max<size_t>(size_t(SIGSTKSZ), 64 * 1024) + 64 * 1024;
    void* memory = std::malloc(size);
    if (!memory)
        return;
    stack_t alt{};
    alt.ss_sp = memory;
    alt.ss_size = size;
    alt.ss_flags = 0;
    if (sigaltstack(&alt, nullptr) != 0)
        std::free(memory);
}

void CopyText(char* target, size_t size, const QByteArray& text)
{
    const size_t n = std::min(size - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), n);
    target[n] = '\0';
}

// ---- reports of caught exceptions ----

std::mutex g_errorLogLock;

QString CurrentVersionText()
{
    const QString version = g_QV_FileInfo.isEmpty() ? QStringLiteral(QV_VERSION_TEXT) : g_QV_FileInfo;
    return version + g_QV_SNEAKPEEKstr;
}

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void AppendToErrorLog(const QByteArray& bytes)
{
    std::lock_guard lock(g_errorLogLock);
    const QString path = ErrorLogFileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    AppendToFile(QFile::encodeName(path).constData(), bytes.constData(), size_t(bytes.size()));
}

const QString kGeneral = QStringLiteral("general");

// The question and the details dialog. False when the user declined to
// give details (answered No or closed the question).
bool AskUserForDetails(TErrorReport& report)
{
    const int answer = AskUser({_rcw(QStringLiteral("rc_madexcept")), QStringLiteral("Quorvel"), MB_YESNO | MB_ICONERROR,
                                DefaultButtonAnswer(MB_YESNO)});
    if (answer != IDYES) {
        if (answer == IDNO && iniFile)
            iniFile->WriteBool(kGeneral, QStringLiteral("auto.send.bug.report.details"), false);
        return false;
    }

    const QString stored = _confString(QStringLiteral("contact.email"), QString(), QString());
    TErrorDetails io{stored, QString()};
    const auto& ask = CoreServices().askErrorDetails;
    const bool confirmed = ask && ask(io);
    if (!confirmed)
        return true;

    const QString email = io.email.trimmed();
    if (stored.isEmpty() && !email.isEmpty() && iniFile)
        iniFile->WriteString(kGeneral, QStringLiteral("contact.email"), email);
    for (auto& field : report.fields)
        if (field.first == QLatin1String("wContactEmail") && !email.isEmpty())
            field.second = email;

    if (io.details.trimmed().isEmpty())
        return true;
    const QString text = FrameUserDetails(report.version, email, io.details, report.Text());
    QSaveFile f(UserErrorLogFileName());
    if (f.open(QIODevice::WriteOnly)) {
        f.write(text.toUtf8());
        GlobalUtils::CommitWhole(f);
    }
    return true;
}

}  // namespace

// ---- fatal crashes ----

void InstallCrashHandler()
{
    QDir().mkpath(GetAppCacheFolder());
    InstallCrashHandler(ErrorLogFileName());
}

void InstallCrashHandler(const QString& reportFile)
{
    // Publish the prepared text in the slot the handler is not reading.
    TPrepared* current = g_prepared.load();
    TPrepared* next = current == &g_preparedSlots[0] ? &g_preparedSlots[1] : &g_preparedSlots[0];
    CopyText(next->path, sizeof(next->path), QFile::encodeName(reportFile));
    CopyText(next->version, sizeof(next->version), CurrentVersionText().toUtf8());
    g_prepared.store(next);

    // backtrace() loads its unwinder on first use, which allocates: do that
    // now, not inside a crash.
    void* frames[2];
    backtrace(frames, 2);

    InstallAlternateStack();
    struct sigaction sa {};
    sa.sa_sigaction = CrashSignalHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals)
        sigaddset(&sa.sa_mask, sig);
    for (int sig : kFatalSignals)
        sigaction(sig, &sa, nullptr);

    std::set_terminate(CrashTerminateHandler);
}

// ---- reports of caught exceptions ----

QString ErrorLogFileName()
{
    return GetAppCacheFolder() + QStringLiteral("errors.log");
}

QString UserErrorLogFileName()
{
    return GetAppCacheFolder() + QStringLiteral("qVerrors.log");
}

QString TErrorReport::Text() const
{
    QString t;
    t += QStringLiteral("---- Quorvel error report ----\n");
    t += QStringLiteral("time: ") + time + QLatin1Char('\n');
    t += QStringLiteral("program: Quorvel ") + version + QLatin1Char('\n');
    t += QStringLiteral("thread: ") + thread + QLatin1Char('\n');
    t += QStringLiteral("error: ") + error + QLatin1Char('\n');
    for (const auto& field : fields)
        t += field.first + QStringLiteral(": ") + field.second + QLatin1Char('\n');
    t += QStringLiteral("stack trace:\n");
    for (const QString& frame : stack)
        t += frame + QLatin1Char('\n');
    return t + QLatin1Char('\n');
}

__attribute__((noinline)) TErrorReport BuildErrorReport(const QString& message, const QString& className)
{
    TErrorReport r;
    r.time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral(" UTC");
    r.version = CurrentVersionText();
    const pid_t tid = gettid();
    r.thread = QString::number(tid) + (IsMainThread(tid) ? QStringLiteral(" (main)") : QStringLiteral(" (worker)"));
    r.error = className.isEmpty() ? message : className + QStringLiteral(": ") + message;

    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    if (char** symbols = backtrace_symbols(frames, count)) {
        // Frame 0 is this function.
        for (int i = 1; i < count; ++i)
            r.stack << QString::fromLocal8Bit(symbols[i]);
        std::free(symbols);
    }
    return r;
}

void ReportException(const QString& message, const QString& className) noexcept
{
    try {
        TErrorReport report = BuildErrorReport(message, className);
        // A clipboard held by another program is not our fault and is
        // common: such reports are dropped unseen.
        if (report.Text().contains(QLatin1String("Cannot open clipboard.")))
            return;
        AppendToErrorLog(report.Text().toUtf8());

        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;  // nobody to ask
        if (QThread::currentThread() == app->thread())
            MadExceptExceptionHandler(report);
        else
            QMetaObject::invokeMethod(
                app, [report]() mutable { MadExceptExceptionHandler(report); }, Qt::QueuedConnection);
    } catch (...) {
        // A failing report must not become a second error.
    }
}

void MadExceptExceptionHandler(TErrorReport& report) noexcept
{
    try {
        Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
        if (!_confBool(QStringLiteral("auto.send.bug.report"), QString(), false))
            return;
        report.fields.append({QStringLiteral("wContactEmail"), _confString(QStringLiteral("contact.email"), QString(), QString())});

        const qint64 last = LastError.load();
        if (last != 0 && SteadyMs() - last < 10000)
            return;

        bool closed = false;
        if (_confBool(QStringLiteral("auto.send.bug.report.details"), QString(), false)
            && ErrorDialogVisible.compare_exchange_strong(closed, true)) {
            struct TRelease {
                ~TRelease() { ErrorDialogVisible.store(false); }
            } release;
            if (!AskUserForDetails(report))
                return;
        }
        LastError.store(SteadyMs());
    } catch (...) {
        // The hook runs while an error is being reported; one of its own
        // must not become a second report or reach the caller. The report
        // itself is already in errors.log.
        debug(QStringLiteral("The error-report hook failed"));
    }
}

QString FrameUserDetails(const QString& version, const QString& email, const QString& details, const QString& report)
{
    const QString crlf = QStringLiteral("\r\n");
    return crlf + QString(76, QLatin1Char('=')) + crlf
           + QStringLiteral("Quorvel ") + version + crlf
           + QString(78, QLatin1Char('-')) + crlf
           + QStringLiteral("Error details from user (") + email + QStringLiteral("): ") + crlf
           + details + crlf + crlf
           + QString(76, QLatin1Char('=')) + crlf
           + report;
}

void ResetCrashHookState()
{
    LastError.store(0);
    ErrorDialogVisible.store(false);
}
