/*
 * Gives tests a scratch environment: files, program folders, memory figures, English texts, a
 * captured debug trace and a hook for popup menus. Much of it works by setting process-wide
 * variables, and only TTraceCapture puts the former values back.
 */
#include "qvTestUtil.h"

#include "bsPolyglotUn.h"
#include "qvBookNames.h"
#include "qvDebug.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <stdexcept>

namespace qvtest {
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The folder must exist already, as QFile does not create it. A failed open or a short write
// throws, so the test stops there.
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write test file " + path.toStdString());
}

void UseScratchProgram(const QString& root, const QStringList& folders)
{
    const auto below = [&](const QString& rel) { return root + u'/' + rel; };
    qputenv("XDG_DATA_HOME", below(QStringLiteral("data")).toUtf8());
    qputenv("XDG_STATE_HOME", below(QStringLiteral("state")).toUtf8());
    // The user's registry file and desktop files stay out of reach too.
    qputenv("XDG_CONFIG_HOME", below(QStringLiteral("config")).toUtf8());
    const QString prog = below(QStringLiteral("prog"));
    QDir().mkpath(prog);
    for (const QString& folder : folders)
        QDir().mkpath(below(folder));
    SetRunDir(prog);
    g_CompactMode = false;
    ResetFolderCache();
    CreateKnownFolders(false);
}

void SetAmpleMemory()
{
    g_ProcessThresholdMB = 1000;
    g_ProcessMemoryUsageMB = 10;
}

void ClearMemoryFigures()
{
    g_ProcessMemoryUsageMB = 0;
    g_ProcessThresholdMB = 0;
}

// The language file is written before the manager is pointed at its folder and told to select
// "english".
void UseEnglishLocalization(const QString& langs)
{
    QDir().mkpath(langs);
    WriteAll(langs + QStringLiteral("/english.lng"), DefaultLanguageFileBytes());
    qvLocalizationFinalize();
    TbsCorePolyglot::CreateCore();
    g_polMgr = new TbsPolyglotManager();
    g_polMgr->SetLangsDir(langs);
    g_polMgr->SetCurrentLang(QStringLiteral("english"));
    _reset_lang();
}

// The old values are saved before either is changed, and the file is redirected before tracing
// goes on. Captures that overlap must end in reverse order.
TTraceCapture::TTraceCapture() : FDebug(g_debug), FFile(g_debug_file)
{
    g_debug_file = FDir.filePath(QStringLiteral("qv.debug.log"));
    g_debug = true;
}

TTraceCapture::~TTraceCapture()
{
    g_debug = FDebug;
    g_debug_file = FFile;
}

QString TTraceCapture::Text() const
{
    return QString::fromUtf8(ReadAll(FDir.filePath(QStringLiteral("qv.debug.log"))));
}
}  // namespace qvtest

void qvtest::WhenPopupOpens(std::function<void(QMenu*)> f)
{
    // Polling lets the caller go on to open a menu that blocks in its own event loop, where the
    // timer still fires. A popup that is not a QMenu is passed over.
    auto* t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, t, [t, f] {
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Stopped before f runs, so an event loop inside f cannot call it twice; deleteLater
            // because the timer is still emitting its signal.
            t->stop();
            t->deleteLater();
            f(m);
        }
    });
    t->start();
}
