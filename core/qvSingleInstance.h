#pragma once
// One running copy of the program per program folder, and per data folder.
//
// A lock file named after the program folder is held for the whole run. It
// lives in the user's private runtime folder, so another user cannot block a
// start, and the lock is released by the system when the process ends in any
// way: a crashed run never blocks the next start.
//
// Two program folders (an installed and a portable copy) may share one data
// folder (the folder of config.ini and the reader's notes), and so may one
// program folder started from two login sessions, each with its own runtime
// folder. Two copies writing the same files would lose one copy's work, so
// a second lock is held in the data folder itself, where every copy that
// uses the folder sees it whatever its runtime folder.
//
// A running main window is found through its local socket: each one listens
// (readable by this user only) on MainWindowServerName of its process id in
// the same private runtime folder, so another copy of the program, or a
// second start that hands a file over, can tell whether one runs and reach
// it.

#include <QString>
#include <memory>

class QLockFile;

// What Acquire found.
enum class TInstanceLock { Acquired, ProgramFolderInUse, DataFolderInUse };

class TSingleInstance {
public:
    // dataDir: the folder that holds config.ini for this start; empty for
    // none (the program folder alone is locked).
    explicit TSingleInstance(const QString& programDir, const QString& dataDir = QString());
    ~TSingleInstance();
    // Takes the lock of the program folder, then that of the data folder;
    // holds neither when one is held by another live process.
    TInstanceLock Acquire();
    // false when another process holds one of the locks.
    bool TryAcquire() { return Acquire() == TInstanceLock::Acquired; }
    void Release();
    QString LockFilePath() const { return FPath; }
    // The lock file in the data folder; empty without a data folder.
    QString DataLockFilePath() const { return FDataPath; }
    // The machine whose copy holds the data folder's lock when that is not
    // this one (a folder on a stick or a shared home): its owner cannot be
    // seen to have ended, so the lock stays until removed. Empty otherwise.
    QString DataLockHostElsewhere() const;
    // The name of the lock file a running copy holds in its data folder.
    static QString DataLockName();

    // "Quorvel_" followed by the folder with every separator made "_"
    // (hashed when that would be too long for a file name).
    static QString MappingName(const QString& programDir);

    // Whether a copy of the program from another program folder runs now
    // (its lock is held by a live process).
    static bool OtherInstanceRunning(const QString& programDir);

    // The user's private runtime folder that holds the locks and the main
    // windows' sockets (no trailing "/").
    static QString RuntimeFolder();
    // The full local-socket name the main window of process pid listens on:
    // MainWindowServerPrefix() followed by the decimal pid.
    static QString MainWindowServerName(qint64 pid);
    // RuntimeFolder() + "/Quorvel.0f2ba8a0-906d-11e1-b0c4-0800200c9a66.UnicodeClass.";
    // for a runtime folder too long for the socket's path to fit the 107
    // bytes of a local socket, "/tmp/qv-<uid>-<hash of the runtime folder>"
    // (a folder of this user only, made when missing) in its place.
    static QString MainWindowServerPrefix();

private:
    QString FPath;
    QString FDataPath;
    std::unique_ptr<QLockFile> FLock;
    std::unique_ptr<QLockFile> FDataLock;
};
