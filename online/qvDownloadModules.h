#pragma once
// The repository list, the module catalogues and the stored repositories of
// the reader.
//
// The official repository list names repositories; each repository answers
// with a catalogue of its modules and packages. Both are small XML-like
// texts read with patterns (not as XML). Nothing here shows a message or
// keeps state between calls; junk gives empty results.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TMemIniFile;

// One module (or package) of a catalogue.
struct TDLModuleInfo {
    QString Identifier;
    QString Typ;
    QString Abbrev;
    QString Title;
    QString Author = QStringLiteral("[n/a]");
    QString Lang;  // without a "-all_lng" suffix
    QString URL;   // joined to the base address (GetURL)
    QString DescrURL;
    QString Descr;
    qint32 VerMajor = 0;
    qint32 VerMinor = 0;
    // VerMajor in the high half, VerMinor in the low half; compared as one
    // signed number with the versions of installed modules.
    qint32 Version = 0;
    QDateTime VerDate;  // invalid when absent or not a date
    qint32 DlSizeKB = 0;
    QString ProductURL;
    double Price = 0;
    bool Appreciation = false;
    QString Currency;
    QString BaseURL;
};
using TDLModuleInfos = QList<TDLModuleInfo>;

struct TDLPackage {
    TDLModuleInfo PackInfo;
    TDLModuleInfos ModulesInfo;
};
using TDLPackages = QList<TDLPackage>;

struct TDLRepository {
    QString URL;
    QString Descr;
    bool Main = false;
    bool Official = false;  // from the official list; never stored
    qint32 Version = 0;
};
using TDLRepositories = QList<TDLRepository>;

// The repositories of an official list, each marked Official.
TDLRepositories ParseRepositories(const QString& text);
// The modules of a catalogue; with allLng false only those in the
// languages of "check.for.new.titles.langs" (or marked "-all_lng").
TDLModuleInfos ParseDLModuleInfoXML(const QString& text, bool allLng);
// The same with the language list given ("" = every language).
TDLModuleInfos ParseDLModuleInfoXMLForLanguages(const QString& text, const QString& languages);
// The packages of a catalogue that have at least one member.
TDLPackages ParsePackages(const QString& text);

// What is wrong with an answer to a catalogue request, seen before it is
// read: the readers above take what they can and say nothing.
enum class TDLCatalogueFault {
    None,
    NotCatalogue,  // no "<modules" element at all
    CutShort,      // ends inside a tag, or "modules"/"packages" never closed
    Unreadable,    // module elements, none of which can be read
};
TDLCatalogueFault CheckCatalogue(const QString& text);
// One module from the text of its attributes; false when a version number
// lies outside 0..65535 (the module is then to be dropped).
bool CreateDLModuleInfo(const QString& attributes, const QString& baseURL, TDLModuleInfo& info);
// An address joined to a base address: absolute ones ("http://",
// "https://") as they stand, others after the base with one leading "/"
// removed; empty stays empty.
QString GetURL(const QString& address, const QString& baseURL);

// url + "?" (or "&" when it already holds "?") + query.
QString AppendURLQuery(const QString& url, const QString& query);
// The request of the official repository list ("supportssl=1").
QString RepositoryListRequestURL(const QString& listURL);
// The request of a repository's catalogue: language id, its ISO 639 code,
// the current language's name and the program's file version,
// form-encoded.
QString CatalogueRequestURL(const QString& repositoryURL);
// The program's file version as its four numbers joined by "." ("X.X.X.X"
// when it cannot be read): the text every request to the program's own
// servers names itself by.
QString ProgramFileVersion();

// The reader's own repositories, section "DownloadRepositories":
// "r.<n>.url" and "r.<n>.descr" for n from 1 without gaps, at most 99.
TDLRepositories LoadRepositoriesFromIni(const TMemIniFile& ini);
// Erases the section and writes the repositories that are not official,
// numbered from 1 in order.
void SaveRepositoriesToIni(TMemIniFile& ini, const TDLRepositories& repositories);
