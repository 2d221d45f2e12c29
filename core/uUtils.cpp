#include "uUtils.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvFolders.h"
#include "qvSingleInstance.h"
#include "qvSystem.h"
#include "qvTextFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Characters

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString digitsOnly(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (isDigit(c))
            out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Services and the long-operation receiver

TServiceSlot<TFrameServices>& FrameServicesSlot()
{
    static TServiceSlot<TFrameServices> slot;
    return slot;
}

void BindFrameServices(TFrameServices services)
{
    FrameServicesSlot().Bind(std::move(services));
}

namespace {

// The receiver of the long-operation notices. Workers read it under the lock
// and post while holding it; the receiver's destruction clears it under the
// same lock (a direct connection to its destroyed signal), so no notice is
// posted to an object that is going away.
struct TLongOperationReceiver {
    QMutex lock;
    QObject* context = nullptr;
    TLongOperationHandler handler;
    QMetaObject::Connection onDestroyed;
};

TLongOperationReceiver& Receiver()
{
    static TLongOperationReceiver r;
    return r;
}

void ClearReceiverLocked(TLongOperationReceiver& r)
{
    QObject::disconnect(r.onDestroyed);
    r.context = nullptr;
    r.handler = nullptr;
}

void Notify(TLongOperationNotice notice)
{
    TLongOperationReceiver& r = Receiver();
    TLongOperationHandler direct;
    {
        QMutexLocker locker(&r.lock);
        if (!r.context || !r.handler)
            return;
        if (r.context->thread() != QThread::currentThread()) {
            // Posting never waits for the receiver's thread, which may itself
            // be waiting for this one.
            QMetaObject::invokeMethod(
                r.context, [handler = r.handler, notice = std::move(notice)] { handler(notice); },
                Qt::QueuedConnection);
            return;
        }
        direct = r.handler;
    }
    // On the receiver's own thread the notice is shown at once, as a sent
    // message was; outside the lock, so the handler may send notices itself.
    direct(notice);
}

// Whether the program is on its way out.
bool CloseProgram()
{
    const auto services = FrameServicesSlot().Get();
    if (services->closeProgram)
        return services->closeProgram();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

}  // namespace

void BindLongOperationReceiver(QObject* context, TLongOperationHandler handler)
{
    TLongOperationReceiver& r = Receiver();
    QMutexLocker locker(&r.lock);
    ClearReceiverLocked(r);
    if (!context || !handler)
        return;
    r.context = context;
    r.handler = std::move(handler);
    // Without a context object the slot runs directly, in the destructor.
    r.onDestroyed = QObject::connect(context, &QObject::destroyed, [context] {
        TLongOperationReceiver& rr = Receiver();
        QMutexLocker l(&rr.lock);
        if (rr.context == context)
            ClearReceiverLocked(rr);
    });
}

void UnbindLongOperationReceiver(QObject* context)
{
    TLongOperationReceiver& r = Receiver();
    QMutexLocker locker(&r.lock);
    if (r.context && r.context == context)
        ClearReceiverLocked(r);
}

namespace Utils {

// ---------------------------------------------------------------------------
// Running main windows

namespace {

// Whether a process listens on the local socket now. A socket file whose
// owner has gone refuses the connection.
bool SocketAnswers(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    if (name.isEmpty() || size_t(name.size()) >= sizeof(addr.sun_path))
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    // A listener whose queue of connections is full still runs.
    const bool answers = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers;
}

QString FindMainWindow(qint64 skipPid)
{
    const QFileInfo prefix(TSingleInstance::MainWindowServerPrefix());
    const QDir dir(prefix.absolutePath());
    const QStringList names = dir.entryList({prefix.fileName() + u'*'}, QDir::System | QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString pidText = name.mid(prefix.fileName().size());
        if (pidText.isEmpty() || digitsOnly(pidText) != pidText)
            continue;
        bool ok = false;
        const qint64 pid = pidText.toLongLong(&ok);
        if (!ok || pid == skipPid)
            continue;
        const QString path = dir.filePath(name);
        if (SocketAnswers(path))
            return path;
    }
    return {};
}

}  // namespace

QString UniqueInstance()
{
    return FindMainWindow(QCoreApplication::applicationPid());
}

QString UniqueInstance2()
{
    return FindMainWindow(-1);
}

// ---------------------------------------------------------------------------
// Processes

bool FileExec(const QString& program, const QStringList& arguments, bool /*hide*/, bool waitForIdle,
              bool waitForExit)
{
    if (program.isEmpty())
        return false;
    if (!(waitForIdle && waitForExit))
        return QProcess::startDetached(program, arguments);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return true;
}

bool RunAsAdmin(const QString& program, const QStringList& arguments, bool hide)
{
    return FileExec(program, arguments, hide, false, false);
}

namespace {

// The helper's copy in the cache folder, made afresh from the one installed
// beside the program: written under another name, made owner-only and then
// renamed over the old copy, so the copy that runs is always whole and no
// other user can change it. When the copy cannot be made the old copy, if
// any, stays (and the start may then fail, quietly).
QString PlaceHelper(const QString& name)
{
    const QString cache = GetAppCacheFolder();
    QDir().mkpath(cache);
    const QString target = cache + name;
    const QString source = _runDir() + name;
    if (!QFileInfo(source).isFile())
        return target;
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    const bool placed = QFile::copy(source, part)
                        && QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ExeOwner)
                        && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) == 0;
    if (!placed) {
        debug(QStringLiteral("Utils: cannot place %1 in %2").arg(name, cache));
        QFile::remove(part);
    }
    return target;
}

}  // namespace

bool StartRestartHelper(qint64 pid, const QString& command)
{
    const QString helper = PlaceHelper(QStringLiteral("qvrestart"));
    return FileExec(helper, {QString::number(pid), command}, true, false, false);
}

bool StartUpdater(qint64 pid, const QString& command, const QString& installListPath, bool restart)
{
    const QString updater = PlaceHelper(QStringLiteral("QuorvelUpdater"));
    const QString flag = restart ? QStringLiteral("true") : QStringLiteral("false");
    return RunAsAdmin(updater, {QString::number(pid), command, installListPath, flag}, false);
}

QString RestartCommandLine(const QString& programPath, const QStringList& arguments)
{
    QString quoted = programPath;
    quoted.replace(u'"', QStringLiteral("\"\"\""));
    QString command = u'"' + quoted + u'"';
    if (GlobalUtils::isParamPresent(QStringLiteral("-compact"), arguments) > 0)
        command += QStringLiteral(" -compact");
    return command;
}

namespace {
QString OwnRestartCommandLine()
{
    return RestartCommandLine(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}
}  // namespace

void Restart()
{
    // A helper started before a refused close would wait for the reader's
    // later exit and bring the program back unasked.
    if (!CloseProgram()) {
        debug(QStringLiteral("Utils: the restart was called off: the main window stays open"));
        return;
    }
    StartRestartHelper(QCoreApplication::applicationPid(), OwnRestartCommandLine());
}

bool UpdateRestartApp(const QString& installListPath, bool restart)
{
    if (restart && !CloseProgram()) {
        debug(QStringLiteral("Utils: the restart was called off: the files are placed when the program ends"));
        restart = false;
    }
    return StartUpdater(QCoreApplication::applicationPid(), OwnRestartCommandLine(), installListPath, restart);
}

// ---------------------------------------------------------------------------
// readIniFileEntry

namespace {

// Blanks and control characters off both ends.
QString TrimControl(const QString& s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s[from].unicode() <= 0x20)
        ++from;
    while (to > from && s[to - 1].unicode() <= 0x20)
        --to;
    return s.mid(from, to - from);
}

bool IsSectionHeader(const QString& line)
{
    return line.size() >= 3 && line.front() == u'[' && line.back() == u']';
}

// Lines as the search sees them. A very long line (a binary file without
// line ends) comes in pieces, so memory stays bounded.
class TLineReader {
public:
    explicit TLineReader(QFile& file) : FStream(&file) { FStream.setEncoding(QStringConverter::Utf8); }
    bool Next(QString& line)
    {
        if (FStream.atEnd())
            return false;
        line = GlobalUtils::RemoveUTFBOM(TrimControl(FStream.readLine(kMaxPiece)));
        return FStream.status() == QTextStream::Ok;
    }
    // The next line that is no comment.
    bool NextContent(QString& line)
    {
        while (Next(line)) {
            if (!line.startsWith(u'#'))
                return true;
        }
        return false;
    }

private:
    static constexpr qint64 kMaxPiece = 1 << 20;
    QTextStream FStream;
};

}  // namespace

QString readIniFileEntry(const QString& fileName, const QString& section, const QString& key, const QString& def)
{
    QString result = def;
    try {
        QFile file(fileName);
        if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
            return result;
        TLineReader reader(file);
        bool inSection = false;
        QString line;
        while (reader.NextContent(line)) {
            if (IsSectionHeader(line)) {
                if (inSection)
                    break;
                inSection = GlobalUtils::StrSameIU(QStringView(line).mid(1, line.size() - 2), section);
                continue;
            }
            if (!inSection)
                continue;
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0 || !GlobalUtils::StrSameIU(TrimControl(line.left(eq)), key))
                continue;
            result = TrimControl(line.mid(eq + 1));
            while (result.endsWith(u'\\')) {
                result.chop(1);
                QString next;
                if (!reader.NextContent(next) || IsSectionHeader(next))
                    break;
                result += next;
            }
            break;
        }
    } catch (...) {
        // A read that fails (out of memory on a damaged file) leaves what
        // was found; callers fall back to their default for the rest.
        debug(QStringLiteral("readIniFileEntry: reading %1 failed").arg(fileName));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Long operations

void StartLongOperation(const QString& text)
{
    Notify({TLongOperationNotice::Long, TLongOperationNotice::Text, text, 0});
}

void EndLongOperation()
{
    Notify({TLongOperationNotice::Long, TLongOperationNotice::End, {}, 0});
}

void StartminiLongOperation(const QString& text)
{
    Notify({TLongOperationNotice::Mini, TLongOperationNotice::Text, text, 0});
}

void ProgressminiLongOperation(int progress)
{
    Notify({TLongOperationNotice::Mini, TLongOperationNotice::Progress, {}, progress});
}

void EndminiLongOperation()
{
    Notify({TLongOperationNotice::Mini, TLongOperationNotice::End, {}, 0});
}

// ---------------------------------------------------------------------------
// Colours and system

TColor SetLuma(TColor color, int luma)
{
    return GlobalUtils::SetLuma(color, luma);
}

int GetLuma(TColor color)
{
    return GlobalUtils::GetLuma(color);
}

TWindowsVersion GetWindowsVersion()
{
    return wvUnknown;
}

}  // namespace Utils

void uUtilsInitialize()
{
    debug(QStringLiteral("uUtils Initialize------------------------"));
}

void uUtilsFinalize()
{
    debug(QStringLiteral("uUtils Finalize----------------------"));
}
