#include "qvConfigAutoSave.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvExceptions.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvStorageFailure.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

TConfigAutoSave::TConfigAutoSave(TqVMemIniFileEx* ini, int intervalMs, QObject* parent) : QObject(parent), FIni(ini)
{
    Q_ASSERT(ini);
    FTimer.setInterval(intervalMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Look(); });
    // One thread: copies reach the disk in the order they were taken.
    FWriter.setMaxThreadCount(1);
    FWriter.setExpiryTimeout(-1);
}

TConfigAutoSave::~TConfigAutoSave()
{
    Stop();
}

void TConfigAutoSave::Start()
{
    FTimer.start();
}

void TConfigAutoSave::Stop()
{
    FTimer.stop();
    WaitForWrites();
}

void TConfigAutoSave::WaitForWrites()
{
    FWriter.waitForDone();
}

bool TConfigAutoSave::Look()
{
    if (FAllowed && !FAllowed())
        return false;
    TellIfPending();
    if (FCollect) {
        try {
            FCollect();
        } catch (const EQvException& e) {
            // What could be collected is in the store; the rest is
            // collected again at the next look and at the end of the run.
            debug(QStringLiteral("config.ini: settings not collected: ") + e.Message());
        }
    }
    if (FIni->Generation() == FQueued)
        return false;
    TqVMemIniFileEx::TSnapshot copy = FIni->Snapshot();
    FQueued = copy.generation;
    QPointer<TConfigAutoSave> self(this);
    TqVMemIniFileEx* ini = FIni;
    FWriter.start([ini, copy = std::move(copy), self] {
        try {
            ini->WriteSnapshot(copy);
            // A write that succeeds after a failure ends it: the notice
            // goes, and the next failure (the disk filling again) is told
            // anew instead of losing the place without a word.
            if (self)
                QMetaObject::invokeMethod(
                    self.data(), [self] {
                        if (self)
                            self->Succeeded();
                    },
                    Qt::QueuedConnection);
        } catch (const EQvException& e) {
            const QString reason = e.Message();
            const quint64 generation = copy.generation;
            // The saver lives on the user-interface thread: the failure is
            // handled there, after this write (Stop waits for it, so the
            // object is still there when the call is made).
            if (self)
                QMetaObject::invokeMethod(
                    self.data(), [self, generation, reason] {
                        if (self)
                            self->Failed(generation, reason);
                    },
                    Qt::QueuedConnection);
        }
    });
    return true;
}

QString TConfigAutoSave::FailureText(const QString& fileName, const QString& reason)
{
    return GlobalUtils::FormatSafe(
        _rcw_key(QStringLiteral("Messages"), QStringLiteral("rc_config_autosave_failed"),
                 QStringLiteral("Your settings could not be saved to \"%s\":\n%s\n\nQuorvel keeps them and tries again.")),
        {fileName, StorageFailureReason(reason)});
}

void TConfigAutoSave::Failed(quint64 generation, const QString& reason)
{
    debug(QStringLiteral("config.ini: not saved: ") + reason);
    // The same state is written again at the next look, unless a newer copy
    // is on its way already.
    if (FQueued == generation)
        FQueued = 0;
    if (FToldFailure)
        return;
    FToldFailure = true;
    FPendingNotice = FailureText(FIni->FileName(), reason);
    TellIfPending();
}

void TConfigAutoSave::Succeeded()
{
    FPendingNotice.clear();
    if (!std::exchange(FToldFailure, false))
        return;
    if (FTell)
        FTell(QString());
}

void TConfigAutoSave::TellIfPending()
{
    if (FPendingNotice.isEmpty() || (!FTell && FCanTell && !FCanTell()))
        return;
    const QString text = std::exchange(FPendingNotice, QString());
    if (FTell)
        FTell(text);
    else
        NotifyUser(text, MB_ICONWARNING);
}

namespace {
std::unique_ptr<TConfigAutoSave> g_configAutoSave;
}

void StartConfigAutoSave(std::function<void()> collect, std::function<void(const QString&)> tell)
{
    if (!iniFile)
        return;
    TqVMemIniFileEx* ini = iniFile.get();
    g_configAutoSave = std::make_unique<TConfigAutoSave>(ini, 1500);
    g_configAutoSave->SetCollector(std::move(collect));
    g_configAutoSave->SetTell(std::move(tell));
    // A store replaced meanwhile (tests do) is not this saver's any more.
    g_configAutoSave->SetAllowed(
        [ini] { return iniFile.get() == ini && !ApplicationIsClosing() && ShouldSaveConfigAtExit(); });
    g_configAutoSave->Start();
}

void StopConfigAutoSave()
{
    if (g_configAutoSave)
        g_configAutoSave->Stop();
    g_configAutoSave.reset();
}

TConfigAutoSave* ConfigAutoSave()
{
    return g_configAutoSave.get();
}
