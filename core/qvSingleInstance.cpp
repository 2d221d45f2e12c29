#include "qvSingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {
QString LockFolder()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        // No private runtime folder: make one of our own in the temporary
        // folder, readable by this user only.
        dir = QDir::tempPath() + QStringLiteral("/quorvel-%1").arg(::getuid());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return dir;
}
}  // namespace

QString TSingleInstance::MappingName(const QString& programDir)
{
    QString folder = QDir::cleanPath(QDir(programDir).absolutePath()) + QLatin1Char('/');
    QString name = QStringLiteral("Quorvel_") + QString(folder).replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.toUtf8().size() > 200)
        name = QStringLiteral("Quorvel_") + QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex());
    return name;
}

QString TSingleInstance::RuntimeFolder()
{
    return LockFolder();
}

QString TSingleInstance::MainWindowServerPrefix()
{
    // A local socket's path holds at most 107 bytes (sockaddr_un), the pid
    // that follows the prefix up to ten digits. A runtime folder too long for
    // that (from about 40 characters) gives way to a short private folder
    // named after a hash of it, so that every process of this user with the
    // same runtime folder finds the same one.
    static const QString kName = QStringLiteral("Quorvel.0f2ba8a0-906d-11e1-b0c4-0800200c9a66.UnicodeClass.");
    constexpr qsizetype kSocketPathMax = 107, kPidDigits = 10;
    const QString folder = LockFolder();
    if (QFile::encodeName(folder).size() + 1 + kName.size() + kPidDigits <= kSocketPathMax)
        return folder + QLatin1Char('/') + kName;
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha1).toHex().left(16));
    const QString base = QStringLiteral("/tmp/qv-%1-%2").arg(::getuid()).arg(hash);
    QDir().mkdir(base);
    QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only a folder of this user that no one else may enter; another one
    // leaves the long name, which cannot be listened on: the main window
    // then tells the reader.
    const QFileInfo fi(base);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!fi.isDir() || fi.isSymLink() || fi.ownerId() != ::getuid() || (fi.permissions() & others))
        return folder + QLatin1Char('/') + kName;
    return base + QLatin1Char('/') + kName;
}

QString TSingleInstance::MainWindowServerName(qint64 pid)
{
    return MainWindowServerPrefix() + QString::number(pid);
}

QString TSingleInstance::DataLockName()
{
    return QStringLiteral("quorvel.running.lock");
}

TSingleInstance::TSingleInstance(const QString& programDir, const QString& dataDir)
    : FPath(LockFolder() + QLatin1Char('/') + MappingName(programDir) + QStringLiteral(".lock")),
      FDataPath(dataDir.isEmpty() ? QString()
                                  : QDir::cleanPath(QDir(dataDir).absolutePath()) + QLatin1Char('/') + DataLockName())
{
}

TSingleInstance::~TSingleInstance()
{
    Release();
}

namespace {
// Takes the lock at path into lock; false only when a live process holds it.
bool TakeLock(std::unique_ptr<QLockFile>& lock, const QString& path)
{
    if (lock && lock->isLocked())
        return true;
    lock = std::make_unique<QLockFile>(path);
    // Only a dead owner makes a lock stale, never its age: a program that
    // runs for days keeps its folder.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return true;
    // A lock we cannot even create (no writable runtime folder, a read-only
    // data folder) must not keep the program from starting.
    return lock->error() != QLockFile::LockFailedError;
}
}  // namespace

TInstanceLock TSingleInstance::Acquire()
{
    if (!TakeLock(FLock, FPath))
        return TInstanceLock::ProgramFolderInUse;
    if (!FDataPath.isEmpty() && !TakeLock(FDataLock, FDataPath)) {
        // The program folder is not kept from a copy that could run.
        FLock->unlock();
        FLock.reset();
        return TInstanceLock::DataFolderInUse;
    }
    return TInstanceLock::Acquired;
}

QString TSingleInstance::DataLockHostElsewhere() const
{
    if (FDataPath.isEmpty() || (FDataLock && FDataLock->isLocked()))
        return {};
    QLockFile probe(FDataPath);
    qint64 pid = 0;
    QString host, app;
    if (!probe.getLockInfo(&pid, &host, &app) || host.isEmpty() || host == QSysInfo::machineHostName())
        return {};
    return host;
}

void TSingleInstance::Release()
{
    for (std::unique_ptr<QLockFile>* lock : {&FDataLock, &FLock}) {
        if (*lock && (*lock)->isLocked())
            (*lock)->unlock();
        lock->reset();
    }
}

bool TSingleInstance::OtherInstanceRunning(const QString& programDir)
{
    const QString own = MappingName(programDir) + QStringLiteral(".lock");
    const QDir dir(LockFolder());
    for (const QString& name : dir.entryList({QStringLiteral("Quorvel_*.lock")}, QDir::Files)) {
        if (name == own)
            continue;
        // A lock whose owner is gone is taken over and given back at once; a
        // live owner keeps it.
        QLockFile probe(dir.filePath(name));
        probe.setStaleLockTime(0);
        if (probe.tryLock(0))
            probe.unlock();
        else if (probe.error() == QLockFile::LockFailedError)
            return true;
    }
    return false;
}
