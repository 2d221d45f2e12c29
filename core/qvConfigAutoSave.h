#pragma once
// Keeps config.ini on the disk as the store changes while the program runs.
//
// The store lives in memory; without this it reached the disk only at the
// end of a run, so a crash or a kill lost every setting changed since the
// start. A timer on the user-interface thread looks at the store every
// interval: first the owner of state kept outside the store (the main
// window's layout and views) writes it in through the collector, then, when
// the store's change count moved since the last copy, a copy of its bytes is
// taken and handed to a writer thread of its own. The writer writes the copy
// whole (temporary file, then rename: TqVMemIniFileEx::WriteSnapshot), so
// neither the copy nor the disk is on the path of typing or drawing, and a
// kill at any moment leaves either the previous file or the new one.
//
// Copies are written in the order they were taken (one writer thread), and
// the store drops a copy older than the one it wrote last, so the final save
// at the end of the run, made after Stop, is never overwritten by an earlier
// copy still on its way.
//
// A copy that cannot be written (a full disk, a read-only folder) is tried
// again at the next look; the reader is told once per run, with the file's
// name and the reason, by a notice the owner shows (one that takes no keys:
// a failure comes at any moment, also while the reader types).

#include "qvGlobals.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>

class TConfigAutoSave : public QObject {
public:
    // The store must outlive this object (or Stop must run first).
    TConfigAutoSave(TqVMemIniFileEx* ini, int intervalMs, QObject* parent = nullptr);
    ~TConfigAutoSave() override;

    // Run on this object's thread before each look: writes into the store
    // what is kept elsewhere. Empty: nothing to collect.
    void SetCollector(std::function<void()> collect) { FCollect = std::move(collect); }
    // Whether this run may write the file at all (a run that must leave the
    // file alone answers false). Empty: always.
    void SetAllowed(std::function<bool()> allowed) { FAllowed = std::move(allowed); }
    // Whether a notice may open now (not over another window's message);
    // a notice that may not waits for a later look. Empty: always.
    void SetCanTell(std::function<bool()> canTell) { FCanTell = std::move(canTell); }
    // Where the notice goes: a notice in the window, which takes no keys
    // and may show at any moment. Empty: a message box (NotifyUser), which
    // waits for a moment CanTell allows. An empty text: the failure it told
    // is over (a later write succeeded); a shown notice of it may close.
    void SetTell(std::function<void(const QString& text)> tell) { FTell = std::move(tell); }

    void Start();
    // Stops looking and waits for the copy being written; nothing is lost,
    // what changed since is the final save's.
    void Stop();
    // One look, as the timer makes it; returns whether a copy was queued.
    bool Look();
    // Waits until every queued copy is written (tests, Stop).
    void WaitForWrites();

    // The message told once when a copy could not be written.
    static QString FailureText(const QString& fileName, const QString& reason);

private:
    void Failed(quint64 generation, const QString& reason);
    void Succeeded();
    void TellIfPending();

    TqVMemIniFileEx* FIni;
    QTimer FTimer;
    QThreadPool FWriter;
    std::function<void()> FCollect;
    std::function<bool()> FAllowed;
    std::function<bool()> FCanTell;
    std::function<void(const QString&)> FTell;
    // The notice of a failed write, waiting for a moment to be shown.
    QString FPendingNotice;
    // The change count of the last copy handed to the writer.
    quint64 FQueued = 0;
    // A failure was told and no write has succeeded since.
    bool FToldFailure = false;
};

// The program's one saver of iniFile, started by the shell once the main
// window is up and stopped before the final save.
void StartConfigAutoSave(std::function<void()> collect, std::function<void(const QString&)> tell);
void StopConfigAutoSave();
TConfigAutoSave* ConfigAutoSave();
