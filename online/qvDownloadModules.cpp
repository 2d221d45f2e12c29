#include "qvDownloadModules.h"

#include "bsPolyglotUn.h"
#include "qvBookNames.h"
#include "qvConst.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvSystem.h"
#include "qvTextFormats.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;
using GlobalUtils::ParseDate;
using GlobalUtils::SplitStringW;
using GlobalUtils::UnEscapeHTMLSpecialChars;

// The texts come from servers: the readers look at one tag at a time (a
// "<" up to the next ">" with no "<" between), found in one pass, and match
// each pattern against a tag only, so no pattern searches the whole rest of
// the text from every "<". The patterns are kept free of adjacent runs of
// blanks that could each take the same characters: a tag as long as the
// whole text (a hostile one) is still read in one pass.

namespace {

const QString kDLRepositoriesSection = u"DownloadRepositories"_s;
constexpr int kDLMaxStoredRepositories = 99;

// Calls f(start, end) for each tag from "from" on, in text order, end
// just past its ">"; stops when f returns false.
template <class F>
void DLForEachTag(QStringView text, qsizetype from, F f)
{
    qsizetype p = text.indexOf(u'<', from);
    while (p >= 0) {
        qsizetype q = p + 1;
        while (q < text.size() && text[q] != u'<' && text[q] != u'>')
            ++q;
        if (q >= text.size())
            return;
        if (text[q] == u'<') {
            p = q;
            continue;
        }
        if (!f(p, q + 1))
            return;
        p = text.indexOf(u'<', q + 1);
    }
}

QRegularExpression DLTagPattern(const QString& pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::DotMatchesEverythingOption);
}

// One whole number in the C locale (blanks around it allowed).
bool DLWholeNumber(const QString& s, qint64& value)
{
    bool ok = false;
    value = s.trimmed().toLongLong(&ok, 10);
    return ok;
}

// A version number as DLWholeNumber reads it; digits (with an optional
// sign) too many for any integer give -1, which lies outside every range.
bool DLVersionNumber(const QString& s, qint64& value)
{
    if (DLWholeNumber(s, value))
        return true;
    const QString t = s.trimmed();
    const qsizetype from = t.startsWith(u'+') || t.startsWith(u'-') ? 1 : 0;
    if (t.size() <= from)
        return false;
    for (qsizetype i = from; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9')
            return false;
    value = -1;
    return true;
}

qint32 DLVersion(qint32 major, qint32 minor)
{
    return qint32((quint32(major) << 16) | quint32(minor));
}

// Reads the attributes of one module, package or member into info.
// With languageTest, "lang" must equal one of languages (none = every
// language) unless it is marked "-all_lng", which is cut off; without, it is
// kept as it stands.
// Returns false when the element is to be dropped: its language is not
// wanted or a version number does not fit.
bool DLReadModule(QStringView attributes, const QString& baseURL, bool languageTest,
                  const QStringList& languages, TDLModuleInfo& info)
{
    static const QRegularExpression attribute(u"(\\w+)=\"(.*?)\""_s);
    info = TDLModuleInfo();
    info.BaseURL = baseURL;
    qint64 major = 0;
    qint64 minor = 0;
    QRegularExpressionMatchIterator it = attribute.globalMatch(attributes);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).toLower();
        const QString value = UnEscapeHTMLSpecialChars(m.captured(2));
        if (name == u"identifier") {
            info.Identifier = value;
        } else if (name == u"type") {
            info.Typ = value;
        } else if (name == u"abbr") {
            info.Abbrev = value;
        } else if (name == u"title") {
            info.Title = value;
        } else if (name == u"author") {
            info.Author = value.isEmpty() ? u"[n/a]"_s : value;
        } else if (name == u"lang" && !languageTest) {
            info.Lang = value;
        } else if (name == u"lang") {
            QString lang = value;
            bool wanted = true;
            if (!languages.isEmpty()) {
                wanted = false;
                for (const QString& l : languages)
                    if (l.trimmed() == lang)
                        wanted = true;
            }
            if (const qsizetype all = lang.indexOf(u"-all_lng"_s); all >= 0) {
                wanted = true;
                lang.truncate(all);
            }
            info.Lang = lang;
            if (!wanted)
                return false;
        } else if (name == u"url") {
            info.URL = GetURL(value, baseURL);
        } else if (name == u"descrurl") {
            info.DescrURL = GetURL(value, baseURL);
        } else if (name == u"produrl") {
            info.ProductURL = GetURL(value, baseURL);
        } else if (name == u"vermajor") {
            // "7.2" gives 2: the part after the last "." when that is a number.
            if (!DLVersionNumber(value, major)) {
                const qsizetype dot = value.lastIndexOf(u'.');
                if (dot < 0 || !DLVersionNumber(value.mid(dot + 1), major))
                    major = 0;
            }
        } else if (name == u"verminor") {
            if (!DLVersionNumber(value, minor))
                minor = 0;
        } else if (name == u"verdate") {
            info.VerDate = ParseDate(value);
        } else if (name == u"dlsizekb") {
            qint64 size = 0;
            info.DlSizeKB = DLWholeNumber(value, size) && size >= 0 && size <= INT_MAX ? qint32(size) : 0;
        } else if (name == u"price") {
            bool ok = false;
            const double price = value.trimmed().toDouble(&ok);
            info.Price = ok && qIsFinite(price) ? price : 0;
        } else if (name == u"appreciation") {
            if (info.Price > 0.1)
                info.Appreciation = value == u"1";
        } else if (name == u"cur") {
            info.Currency = value;
        }
    }
    if (major < 0 || major > 65535 || minor < 0 || minor > 65535)
        return false;
    info.VerMajor = qint32(major);
    info.VerMinor = qint32(minor);
    info.Version = DLVersion(info.VerMajor, info.VerMinor);
    return true;
}

QString DLBlankLines(const QString& text)
{
    QString s = text;
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

}  // namespace

QString GetURL(const QString& address, const QString& baseURL)
{
    QString url = address.trimmed();
    // Control characters too, as blanks are.
    qsizetype start = 0;
    qsizetype end = url.size();
    while (start < end && url[start] <= u' ')
        ++start;
    while (end > start && url[end - 1] <= u' ')
        --end;
    url = url.mid(start, end - start);
    if (url.startsWith(u'/'))
        url.remove(0, 1);
    if (url.isEmpty() || url.startsWith(u"http://"_s, Qt::CaseInsensitive) ||
        url.startsWith(u"https://"_s, Qt::CaseInsensitive))
        return url;
    return baseURL + url;
}

TDLRepositories ParseRepositories(const QString& text)
{
    static const QRegularExpression attribute(u"(\\w+)=\"(.+?)\""_s, QRegularExpression::DotMatchesEverythingOption);
    static const QString kElement = u"repository"_s;
    TDLRepositories result;
    const QString s = DLBlankLines(text);
    DLForEachTag(s, 0, [&](qsizetype start, qsizetype end) {
        // "<", blanks, "repository", its attributes and "/>": only an
        // element that closes itself counts.
        QStringView tag = QStringView(s).mid(start + 1, end - start - 2);
        if (!tag.endsWith(u'/'))
            return true;
        tag.chop(1);
        tag = tag.trimmed();
        if (!tag.startsWith(kElement))
            return true;
        const QStringView attributes = tag.mid(kElement.size());
        if (attributes.trimmed().isEmpty())
            return true;
        TDLRepository r;
        r.Official = true;
        QRegularExpressionMatchIterator it = attribute.globalMatch(attributes);
        while (it.hasNext()) {
            const QRegularExpressionMatch a = it.next();
            const QString name = a.captured(1);
            const QString value = a.captured(2);
            if (name == u"url") {
                r.URL = value;
            } else if (name == u"descr") {
                r.Descr = value;
            } else if (name == u"main") {
                r.Main = value == u"1" || value == u"true";
            } else if (name == u"version") {
                qint64 v = 0;
                r.Version = DLWholeNumber(value, v) && v >= INT_MIN && v <= INT_MAX ? qint32(v) : 0;
            }
        }
        if (!r.URL.isEmpty() && !r.Descr.isEmpty())
            result.append(r);
        return true;
    });
    return result;
}

TDLModuleInfos ParseDLModuleInfoXML(const QString& text, bool allLng)
{
    const QString languages =
        allLng || !iniFile ? QString() : iniFile->ReadString(u"general"_s, u"check.for.new.titles.langs"_s, QString());
    return ParseDLModuleInfoXMLForLanguages(text, languages);
}

TDLModuleInfos ParseDLModuleInfoXMLForLanguages(const QString& text, const QString& languages)
{
    static const QRegularExpression modules = DLTagPattern(u"<modules[^>]+baseurl\\s*=\\s*\"(.*?)\">"_s);
    static const QRegularExpression module = DLTagPattern(u"<\\s*module\\s[^>]+>"_s);
    QStringList langs;
    SplitStringW(languages, u',', langs, true);
    if (langs.isEmpty() && !languages.isEmpty())
        langs.append(languages);

    QString baseURL;
    DLForEachTag(text, 0, [&](qsizetype start, qsizetype end) {
        const QRegularExpressionMatch m = modules.match(QStringView(text).mid(start, end - start));
        if (!m.hasMatch())
            return true;
        baseURL = m.captured(1);
        return false;
    });
    if (!baseURL.isEmpty() && !baseURL.endsWith(u'/'))
        baseURL += u'/';

    TDLModuleInfos result;
    DLForEachTag(text, 0, [&](qsizetype start, qsizetype end) {
        const QStringView tag = QStringView(text).mid(start, end - start);
        if (!module.match(tag).hasMatch())
            return true;
        TDLModuleInfo info;
        if (DLReadModule(tag, baseURL, true, langs, info))
            result.append(info);
        return true;
    });
    return result;
}

TDLPackages ParsePackages(const QString& text)
{
    static const QRegularExpression open = DLTagPattern(u"<\\s*package\\s([^>]+?)>"_s);
    static const QRegularExpression close = DLTagPattern(u"<\\s*/package\\s*>"_s);
    static const QRegularExpression member = DLTagPattern(u"<\\s*pmodule\\s([^>]+?)>"_s);
    const QString s = DLBlankLines(text);
    const QStringView view(s);
    const qsizetype from = qMax<qsizetype>(0, s.indexOf(u"<packages>"_s));

    TDLPackages result;
    // The package being read: its attribute text and members so far.
    QStringView packAttributes;
    bool inPackage = false;
    bool dropped = false;  // a member that cannot be read
    TDLPackage package;
    DLForEachTag(s, from, [&](qsizetype start, qsizetype end) {
        const QStringView tag = view.mid(start, end - start);
        if (!inPackage) {
            const QRegularExpressionMatch m = open.match(tag);
            if (m.hasMatch()) {
                inPackage = true;
                dropped = false;
                packAttributes = m.capturedView(1);
                package = TDLPackage();
            }
            return true;
        }
        if (close.match(tag).hasMatch()) {
            inPackage = false;
            // A package whose own version does not fit is dropped whole;
            // one without members too.
            if (CreateDLModuleInfo(packAttributes.toString(), QString(), package.PackInfo) &&
                !package.ModulesInfo.isEmpty())
                result.append(package);
            return true;
        }
        if (const QRegularExpressionMatch m = member.match(tag); m.hasMatch()) {
            TDLModuleInfo info;
            if (CreateDLModuleInfo(m.captured(1), QString(), info))
                package.ModulesInfo.append(info);
        }
        return true;
    });
    return result;
}

TDLCatalogueFault CheckCatalogue(const QString& text)
{
    static const QRegularExpression open = DLTagPattern(u"<\\s*(modules|packages)(\\s[^>]*)?>"_s);
    static const QRegularExpression close = DLTagPattern(u"<\\s*/\\s*(modules|packages)\\s*>"_s);
    static const QRegularExpression module = DLTagPattern(u"<\\s*module\\s[^>]+>"_s);
    bool catalogue = false;
    bool modules = false;
    // Elements opened and not yet closed, by name.
    QHash<QString, int> unclosed;
    DLForEachTag(text, 0, [&](qsizetype start, qsizetype end) {
        const QStringView tag = QStringView(text).mid(start, end - start);
        if (const QRegularExpressionMatch m = open.match(tag); m.hasMatch()) {
            catalogue = catalogue || m.captured(1) == u"modules";
            if (!tag.endsWith(u"/>"))
                ++unclosed[m.captured(1)];
        } else if (const QRegularExpressionMatch c = close.match(tag); c.hasMatch()) {
            --unclosed[c.captured(1)];
        } else if (!modules && module.match(tag).hasMatch()) {
            modules = true;
        }
        return true;
    });
    if (!catalogue)
        return TDLCatalogueFault::NotCatalogue;
    // A catalogue ends with the close of its last element; text that stops
    // inside a tag or before an element's close was cut in transit.
    const qsizetype last = text.lastIndexOf(u'>');
    if (last < 0 || text.indexOf(u'<', last) >= 0)
        return TDLCatalogueFault::CutShort;
    for (const int n : std::as_const(unclosed))
        if (n > 0)
            return TDLCatalogueFault::CutShort;
    if (modules && ParseDLModuleInfoXMLForLanguages(text, QString()).isEmpty())
        return TDLCatalogueFault::Unreadable;
    return TDLCatalogueFault::None;
}

bool CreateDLModuleInfo(const QString& attributes, const QString& baseURL, TDLModuleInfo& info)
{
    return DLReadModule(attributes, baseURL, false, {}, info);
}

QString AppendURLQuery(const QString& url, const QString& query)
{
    return url + (url.contains(u'?') ? u'&' : u'?') + query;
}

QString RepositoryListRequestURL(const QString& listURL)
{
    return AppendURLQuery(listURL, u"supportssl=1"_s);
}

QString CatalogueRequestURL(const QString& repositoryURL)
{
    int lcid = 0;
    bool ok = false;
    if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot())
        lcid = core->GetString(u"_main_"_s, u"langid"_s, QString()).trimmed().toInt(&ok);
    if (!ok)
        lcid = UserDefaultLangID();
    QString langName;
    if (g_polMgr)
        langName = g_polMgr->CurrentLang();
    const auto encode = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    return AppendURLQuery(repositoryURL, u"lcid=%1&lngiso639=%2&langname=%3&ver=%4&supportssl=1"_s
                                             .arg(lcid)
                                             .arg(encode(LangNameISO639FromLangID(lcid)), encode(langName),
                                                  encode(ProgramFileVersion())));
}

QString ProgramFileVersion() { return GlobalUtils::GetFileInfo(QCoreApplication::applicationFilePath()); }

TDLRepositories LoadRepositoriesFromIni(const TMemIniFile& ini)
{
    TDLRepositories result;
    for (int n = 1; n <= kDLMaxStoredRepositories; ++n) {
        TDLRepository r;
        r.URL = ini.ReadString(kDLRepositoriesSection, u"r.%1.url"_s.arg(n), QString());
        r.Descr = ini.ReadString(kDLRepositoriesSection, u"r.%1.descr"_s.arg(n), QString());
        if (r.URL.isEmpty() || r.Descr.isEmpty())
            break;
        result.append(r);
    }
    return result;
}

void SaveRepositoriesToIni(TMemIniFile& ini, const TDLRepositories& repositories)
{
    ini.EraseSection(kDLRepositoriesSection);
    int n = 0;
    for (const TDLRepository& r : repositories) {
        if (r.Official)
            continue;
        // What could not be read back is not written.
        if (++n > kDLMaxStoredRepositories)
            break;
        ini.WriteString(kDLRepositoriesSection, u"r.%1.descr"_s.arg(n), r.Descr);
        ini.WriteString(kDLRepositoriesSection, u"r.%1.url"_s.arg(n), r.URL);
    }
}
