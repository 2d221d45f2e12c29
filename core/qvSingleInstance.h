#pragma once
// One running copy of the program per program folder.
//
// A lock file named after the program folder is held for the whole run. It
// lives in the user's private runtime folder, so another user cannot block a
// start, and the lock is released by the system when the process ends in any
// way: a crashed run never blocks the next start.
//
// A running main window is found through its local socket: each one listens
// (readable by this user only) on MainWindowServerName of its process id in
// the same private runtime folder, so another copy of the program, or a
// second start that hands a file over, can tell whether one runs and reach
// it.

#include <QString>
#include <memory>

class QLockFile;

class TSingleInstance {
public:
    explicit TSingleInstance(const QString& programDir);
    ~TSingleInstance();
    // false when another process holds the lock for this folder.
    bool TryAcquire();
    void Release();
    QString LockFilePath() const { return FPath; }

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
    std::unique_ptr<QLockFile> FLock;
};
