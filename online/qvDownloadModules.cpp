#include "qvDownloadModules.h"

#include "qvMemIniFile.h"

TDLRepositories ParseRepositories(const QString&) { return {}; }
TDLModuleInfos ParseDLModuleInfoXML(const QString&, bool) { return {}; }
TDLModuleInfos ParseDLModuleInfoXMLForLanguages(const QString&, const QString&) { return {}; }
TDLPackages ParsePackages(const QString&) { return {}; }
bool CreateDLModuleInfo(const QString&, const QString&, TDLModuleInfo&) { return false; }
QString GetURL(const QString& address, const QString&) { return address; }
QString AppendURLQuery(const QString& url, const QString&) { return url; }
QString RepositoryListRequestURL(const QString& listURL) { return listURL; }
QString CatalogueRequestURL(const QString& repositoryURL) { return repositoryURL; }
TDLRepositories LoadRepositoriesFromIni(const TMemIniFile&) { return {}; }
void SaveRepositoriesToIni(TMemIniFile&, const TDLRepositories&) {}
