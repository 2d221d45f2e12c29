#include "qvProcessWait.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

TProcessLook LookAtProcess(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return {};
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // "pid (name) state ...": the name may hold blanks and parentheses, so
    // the fields are counted from the last ")". The state is field 3, the
    // start time field 22.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20)
        return {};
    TProcessLook look;
    look.running = fields[0] != "Z" && fields[0] != "X";
    look.startTime = fields[19].toULongLong();
    return look;
}

namespace {

// The wait through a process descriptor; false when the kernel offers none
// (the caller then looks at /proc).
bool WaitThroughDescriptor(qint64 pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid_t(pid), 0);
    if (fd < 0)
        return false;
    pollfd p{int(fd), POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, -1);
    } while (rc < 0 && errno == EINTR);
    ::close(int(fd));
    return rc > 0;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

void WaitByLooking(qint64 pid, const TProcessChecker& checker)
{
    const TProcessLook first = checker(pid);
    if (!first.running)
        return;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const TProcessLook now = checker(pid);
        if (!now.running || now.startTime != first.startTime)
            return;
    }
}

}  // namespace

void WaitForProcessEnd(qint64 pid, const TProcessChecker& checker)
{
    if (checker) {
        WaitByLooking(pid, checker);
        return;
    }
    if (pid <= 0 || pid > INT_MAX)
        return;
    if (WaitThroughDescriptor(pid))
        return;
    WaitByLooking(pid, LookAtProcess);
}

bool ParseProcessId(const QString& text, qint64& pid)
{
    pid = -1;
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return false;
    pid = value;
    return true;
}
