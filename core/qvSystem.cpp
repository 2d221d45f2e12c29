#include "qvSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace GlobalUtils {

namespace {
QStringList ProgramArgs()
{
    QStringList a = QCoreApplication::arguments();
    if (!a.isEmpty())
        a.removeFirst();
    return a;
}

bool SameAsciiNoCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

QMutex g_regLock;
QString g_regUserFile;
QString g_regMachineFile;

QString RegistryFile(TRegRoot root)
{
    if (root == TRegRoot::CurrentUser) {
        if (!g_regUserFile.isEmpty())
            return g_regUserFile;
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quorvel/registry.ini");
    }
    if (!g_regMachineFile.isEmpty())
        return g_regMachineFile;
    return QStringLiteral("/etc/xdg/Quorvel/registry.ini");
}

const QString kProgramKey = QStringLiteral("Software/Quorvel/");
}  // namespace

int isParamPresent(const QString& sw, const QStringList& args)
{
    for (qsizetype i = 0; i < args.size(); ++i)
        if (SameAsciiNoCase(args[i], sw))
            return int(i + 1);
    return 0;
}

int isParamPresent(const QString& sw)
{
    return isParamPresent(sw, ProgramArgs());
}

QString ParamValue(const QString& sw, const QStringList& args)
{
    const int i = isParamPresent(sw, args);
    return (i > 0 && i < args.size()) ? args[i] : QString();
}

QString ParamValue(const QString& sw)
{
    return ParamValue(sw, ProgramArgs());
}

bool IsFolderWritable(const QString& folder)
{
    // Asking the file system beats reading permission bits: it also sees
    // read-only mounts and access-control lists.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".qvwrite.XXXXXX")));
    return probe.open();
}

QString GetRegistryValue(const QString& name, TRegRoot root)
{
    QMutexLocker lock(&g_regLock);
    const QString file = RegistryFile(root);
    if (!QFileInfo::exists(file))
        return {};
    QSettings s(file, QSettings::IniFormat);
    return s.value(kProgramKey + name).toString();
}

void SetRegistryValue(const QString& name, const QString& value, TRegRoot root)
{
    if (root != TRegRoot::CurrentUser)
        return;
    QMutexLocker lock(&g_regLock);
    const QString file = RegistryFile(root);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings s(file, QSettings::IniFormat);
    s.setValue(kProgramKey + name, value);
    s.sync();
}

void SetRegistryFiles(const QString& currentUserFile, const QString& localMachineFile)
{
    QMutexLocker lock(&g_regLock);
    g_regUserFile = currentUserFile;
    g_regMachineFile = localMachineFile;
}

}  // namespace GlobalUtils
