#include "qvInstallModules.h"

QString FindBestPathForModule(const QString& path, const QString&, const QString&) { return path; }
QString MakeInstallTempFolder() { return {}; }
void SafeDeleteExtraceTempDir(const QString&) {}
QString InstallListPath() { return {}; }
void TModuleInstaller::ListFiles(const QStringList&, TInstallOrigin, QList<TInstallItem>&) {}
TInstallResult TModuleInstaller::InstallItems(const QList<TInstallItem>&, bool) { return {}; }
bool TModuleInstaller::InstallEntry(const TInstallItem&, QString&, bool&, QString&) { return false; }
void TModuleInstaller::Reset() {}
int TModuleInstaller::Password(const QString&, QString&) { return QVZ_E_ABORT; }
