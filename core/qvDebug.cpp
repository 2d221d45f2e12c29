#include "qvDebug.h"

#include "qvAppendFile.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvPrompt.h"
#include "qvSystem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <atomic>
#include <mutex>

QString g_debug_file;

namespace {
// Guards g_debug_file against a unit that ends while another thread traces,
// and keeps lines of different threads whole.
std::mutex g_traceLock;

// The skin editor's trace (qvDebugInitializeAlwaysOn). The depth and the
// time of the previous line are kept under g_traceLock.
std::atomic<bool> g_traceAlwaysOn{false};
int g_traceDepth = 0;
QElapsedTimer g_tracePreviousLine;

void AppendUtf16(const QString& text)
{
    QStringEncoder utf16(QStringConverter::Utf16LE);
    const QByteArray bytes = utf16.encode(text);
    AppendToFile(QFile::encodeName(g_debug_file).constData(), bytes.constData(), size_t(bytes.size()));
}

void EditorTraceLine(const QString& text, bool enter, bool leave)
{
    std::lock_guard lock(g_traceLock);
    if (!g_traceAlwaysOn || g_debug_file.isEmpty())
        return;
    const qint64 ms = g_tracePreviousLine.isValid() ? g_tracePreviousLine.restart() : 0;
    if (!g_tracePreviousLine.isValid())
        g_tracePreviousLine.start();
    QString line = QLatin1Char('[') + QString::number(ms) + QStringLiteral("ms] ") + text;
    if (enter) {
        line += QStringLiteral(" (%1)").arg(++g_traceDepth);
    } else if (leave) {
        line += QStringLiteral(" (%1)").arg(g_traceDepth);
        if (g_traceDepth > 0)
            --g_traceDepth;
    }
    AppendUtf16(line + QStringLiteral("\r\n"));
}
}  // namespace

void debug(const QString& text, bool enter, bool leave) noexcept
{
    if (!g_debug && !g_traceAlwaysOn)
        return;
    try {
        if (g_traceAlwaysOn) {
            EditorTraceLine(text, enter, leave);
            return;
        }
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
    // The skin editor's trace stays for the reader to send; the trace ends
    // with the unit.
    if (g_traceAlwaysOn.exchange(false))
        return;
    if (!g_debug)
        debug_delete();
}

void qvDebugInitializeAlwaysOn(const QString& programFolder, const QString& fallbackFolder)
{
    const auto withSlash = [](const QString& f) {
        return f.isEmpty() || f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
    };
    QString dir = withSlash(programFolder);
    if (dir.isEmpty() || !GlobalUtils::IsFolderWritable(dir)) {
        dir = withSlash(fallbackFolder);
        if (!dir.isEmpty())
            QDir().mkpath(dir);
    }
    {
        std::lock_guard lock(g_traceLock);
        g_debug_file = dir.isEmpty() ? QString() : dir + QStringLiteral("qv.debug.log");
        g_traceDepth = 0;
        g_tracePreviousLine.invalidate();
        g_traceAlwaysOn = true;
        if (!g_debug_file.isEmpty()) {
            QFile::remove(g_debug_file);
            AppendUtf16(QString(QChar(0xFEFF)));
        }
    }
    debug(QStringLiteral("qvDebug"), true, false);
}
