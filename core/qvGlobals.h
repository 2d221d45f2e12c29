#pragma once
// The configuration store and the start-up values every subsystem reads.
//
// config.ini is read into memory once, changed in memory and written back at
// exit or on request. A save first moves the previous file aside as
// "config.ini.$$$"; the new file replaces it and only then is the backup
// removed. A save that fails puts the backup back, and a start that finds a
// backup (the previous save was cut off) restores it before reading.
//
// The file is also written while the program runs (TConfigAutoSave): every
// change reaches the disk within a few seconds, so a crash or a kill loses
// no more than that. Those saves and the final one write a temporary file
// and rename it over config.ini, so a save cut off at any moment leaves the
// previous file whole.
//
// A config.ini damaged some other way (cut short, junk or binary bytes in
// it, lines that hold no setting) is read for what it holds: the program
// starts on the readable settings, keeps the file as found beside it
// ("config.ini.damaged", then ".damaged.2", ...) and tells the reader once.

#include "qVIniFiles.h"
#include "qvLang.h"
#include "qvSync.h"

#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class TqVMemIniFileEx : public TqVMemIniFileAccess {
public:
    // Restores an interrupted save, then reads the file.
    explicit TqVMemIniFileEx(const QString& fileName);

    // NUL characters in section, key or value become U+0001.
    void WriteString(const QString& section, const QString& key, const QString& value) override;
    // The crash-safe save; raises on failure with the previous file restored.
    void UpdateFile() override;
    void WriteDateYYYYMMDD(const QString& section, const QString& key, bool includeTime, const QDateTime& value);
    QDateTime ReadDateYYYYMMDD(const QString& section, const QString& key, const QDateTime& def) const;

    static QString BackupName(const QString& fileName) { return fileName + QStringLiteral(".$$$"); }
    // Where a save writes the new file before it takes the file's name.
    static QString TempName(const QString& fileName) { return fileName + QStringLiteral(".new"); }

    // The store as the bytes a save writes, with the change count they
    // stand for. Taken on the thread that changes the store; written from
    // any thread by WriteSnapshot.
    struct TSnapshot {
        quint64 generation = 0;
        QByteArray bytes;
    };
    TSnapshot Snapshot() const;
    // Writes a snapshot whole: the bytes go to TempName, reach the disk and
    // then replace the file in one rename, so the file is at every moment
    // either the old one or the new one. A snapshot older than the one last
    // written is dropped (saves from two threads never put an old state
    // back). Raises EFCreateError with the file as it was.
    void WriteSnapshot(const TSnapshot& snapshot);
    // The change count of the last snapshot written (0 before any).
    quint64 WrittenGeneration() const;

private:
    static QString RestoreInterruptedSave(const QString& fileName);

    // Orders the writes of snapshots; never held while the store's own lock
    // is wanted, so a slow disk does not hold up the store's readers.
    mutable QMutex FSaveLock;
    quint64 FWrittenGeneration = 0;
};

// Opens a store, retrying a file that cannot be opened (11 attempts, 100 ms
// apart); after the last failure the error is shown and raised.
std::unique_ptr<TqVMemIniFileEx> CreateTqVMemIniFileExSafe(const QString& fileName);

extern std::unique_ptr<TqVMemIniFileEx> iniFile;
extern const QString IniFileName;  // "config.ini"

TqVMemIniFileEx* _getGlobalIni();
// Argument order: key, section (empty = "general"), default.
QString _confString(const QString& key, const QString& section, const QString& def);
int _confInt(const QString& key, const QString& section, int def);
bool _confBool(const QString& key, const QString& section, bool def);

// Adds the source file's missing keys to the target file; existing keys are
// never changed.
void MergeIniFile(const QString& targetFile, const QString& sourceFile);
void RemoveEmptyIniKeys(TMemIniFile* ini);
void CheckAndRecreateDefaultModuleSets(TMemIniFile* ini);
void UpdateTemplateConfigToqV7();
// The save-now command: up to 9 attempts, then a report either way.
void Global_manuallySaveConfig();
// Sets UTF-8 and saves, up to `attempts` times 100 ms apart; the last error
// text on failure, empty on success.
QString SaveGlobalIniWithRetries(int attempts);

// Opens iniFile at start: folder by mode, template migration, a damaged
// file kept aside and reported, first-run copy of the common templates and
// merge of the template.
void OpenGlobalIniAtStart();

// ---- Start-up values ----
extern qint64 g_AppLoadTime;
extern bool g_IniFileExists;
extern bool g_justUpdateFromVer2;
extern bool g_debug;
extern int g_CodePage;
extern int g_Charset;
extern QString VS_SPAN_SEP;
extern QString g_DefaultFontName;
extern QString g_QV_FileInfo;
extern int g_QV_BuildNum;
extern QString g_QV_SNEAKPEEKstr;
extern int g_highDPIver;
extern double g_IconSize;
extern QString gWelcomeIniFileName;
// "-minimized": the main window starts minimised and no splash is shown.
extern bool g_StartMinimized;
extern std::atomic<bool> g_NoBiblesFound;

// Closing flag read by background work.
extern QMutex g_ApplicationIsClosingCS;
extern bool g_ApplicationIsClosing;
bool ApplicationIsClosing();
void SetApplicationIsClosing(bool closing);

// Progress counters and flags of the background index builders, guarded by
// g_CriticalSection.
extern QRecursiveMutex g_CriticalSection;
extern std::unique_ptr<TEvent> g_RdytoIndexEvent;
extern std::atomic<int> g_miniProgTotal, g_bookProg, g_bookTotal, g_IndexThreadNum;
extern std::atomic<bool> g_IndexSearchRebuildIndexError, g_IndexSearchErrorBool, g_IndexSearchDataErrorBool,
    g_TwoThreadSearchIdx, g_ShutdownRequested, g_ShowCaptionWhenDockedGlobal, g_TopicHyperlinkFlag;
extern std::atomic<qint64> g_BibleSearchTime;

// Background work runs as tasks on the shared thread pool and stops at its
// next check once g_ShutdownRequested (or the closing flag) is set. Sets
// both flags: the program is closing. Then wakes the work registered below
// out of its pauses.
void RequestShutdown();
// Waits until every task of the shared thread pool, and the work registered
// below, has ended, at most boundMs in all. False (and a trace) when some
// task was still running at the bound: the caller goes on regardless, since
// a task that ignores the flags must not keep the program open.
bool WaitForBackgroundWork(int boundMs);

// Background work that runs on a pool of its own (the book index builders)
// tells the shut-down how to wake it (called once the flags are set; must
// not block) and how to wait for it (at most the given ms; true when it has
// ended). Registered once, for the rest of the run.
struct TBackgroundWork {
    std::function<void()> wake;
    std::function<bool(int boundMs)> waitForDone;
};
void RegisterBackgroundWork(TBackgroundWork work);

// Memory limits and the last measured use.
extern bool g_ProcessMemoryStatus;
extern double g_MaxMemoryGB, g_ProcessThresholdGB, g_ProcessMemoryUsageGB;
extern int g_MaxMemoryMB, g_ProcessThresholdMB;
extern std::atomic<int> g_ProcessMemoryUsageMB;

extern QStringList g_OfficialCreatorList;

// Warns once about scripts the system cannot show (here every script can be
// shown, so the first call settles it).
void CheckStringForNonInstalledLanguages(const QString& text, const QString& alternative);
bool CheckStringForNonInstalledLanguages_AlreadyWarned();
// Whether a module's creator is one of the official module makers listed in
// [general] "official.module.creator.list".
bool IsOfficialMod(const QString& creator);
// The RTF header with the per-script font table used when book content is
// exported or converted; an empty study font comes from the settings.
QString _GenESWORDHeader(const QString& studyFontName);

// Start and end of the unit that owns these values.
void qvGlobalsInitialize();
void qvGlobalsFinalize();
// Whether the end of this run saves config.ini.
bool ShouldSaveConfigAtExit();
