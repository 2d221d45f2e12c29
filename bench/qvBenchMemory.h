#pragma once
// A process's resident memory, as the benchmarks that report memory read it.
#include <QByteArray>
#include <QFile>
#include <QString>

// The resident memory (VmRSS) in MB of the process pid, of this process
// when pid is 0; -1 when it cannot be read.
inline double ResidentMB(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}
