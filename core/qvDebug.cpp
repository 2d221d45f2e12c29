#include "qvDebug.h"

#include "qvAppendFile.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvPrompt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <mutex>

QString g_debug_file;

namespace {
// Guards g_debug_file against a unit that ends while another thread traces,
// and keeps lines of different threads whole.
std::mutex g_traceLock;
}  // namespace

void debug(const QString& text, bool enter, bool leave) noexcept
{
    if (!g_debug)
        return;
    try {
        const char* mark = enter ? "start " : leave ? "end " : "";
        const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toUtf8()
                                + mark + text.toUtf8() + '\n';
        std::lock_guard lock(g_traceLock);
        if (g_debug_file.isEmpty())
            return;
        AppendToFile(QFile::encodeName(g_debug_file).constData(), line.constData(), size_t(line.size()));
    } catch (...) {
        // A trace line that cannot be built is dropped.
    }
}

void debug_delete() noexcept
{
    try {
        std::lock_guard lock(g_traceLock);
        if (!g_debug_file.isEmpty() && QFile::exists(g_debug_file))
            QFile::remove(g_debug_file);
    } catch (...) {
        // Only the trace file is at stake, and the trace cannot report on
        // itself; the next run starts a new one anyway.
    }
}

QString DebugModeNoticeText()
{
    return QStringLiteral("Running in debug mode. Speed is extremely low. Debug info is written in: ") + g_debug_file;
}

void ShowDebugModeNotice()
{
    NotifyUser(DebugModeNoticeText());
}

void qvDebugInitialize()
{
    // This unit starts before the configuration unit fixes the program
    // folder; the folder of the binary is the same place.
    QString dir = _runDir();
    if (dir.isEmpty() && QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    {
        std::lock_guard lock(g_traceLock);
        g_debug_file = dir.isEmpty() ? QString() : dir + QStringLiteral("qv.debug.log");
    }
    debug(QStringLiteral("qvDebug"), true, false);
}

void qvDebugFinalize()
{
    debug(QStringLiteral("qvDebug"), false, true);
    if (!g_debug)
        debug_delete();
}
