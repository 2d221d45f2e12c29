// Help, the maker's web pages and the page that posts the installed items'
// versions.
#include "qvMainReaderForm.h"
#include "qvWebPages.h"

#include "bsPolyglotUn.h"
#include "qvDebug.h"
#include "qvDownloadModules.h"
#include "qvMemIniFile.h"

#include <QUrl>

using namespace Qt::StringLiterals;

// ---- Addresses ----

QString WebHostKey(TWebHost host)
{
    switch (host) {
    case TWebHost::Site:
        return u"web.site.url"_s;
    case TWebHost::Home:
        return u"web.home.url"_s;
    case TWebHost::Forum:
        return u"web.forum.url"_s;
    case TWebHost::Shop:
        return u"web.shop.url"_s;
    case TWebHost::Service:
        return u"web.service.url"_s;
    }
    return {};
}

QString WebHostDefault(TWebHost host)
{
    switch (host) {
    case TWebHost::Site:
        return u"https://quorvel.org"_s;
    case TWebHost::Home:
        return u"https://www.quorvel.org"_s;
    case TWebHost::Forum:
        return u"https://forum.quorvel.org"_s;
    case TWebHost::Shop:
        return u"https://www.quorvel.org"_s;
    case TWebHost::Service:
        // The module properties' attribute pages read the same key with
        // this default.
        return u"https://quorvel.app"_s;
    }
    return {};
}

bool IsPlainWebHost(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http"_s && scheme != u"https"_s)
        return false;
    return !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           (url.path().isEmpty() || url.path() == u"/"_s);
}

QString WebHost(const TMemIniFile* ini, TWebHost host)
{
    QString value = ini ? ini->ReadString(u"general"_s, WebHostKey(host), QString()).trimmed() : QString();
    if (!value.isEmpty() && !IsPlainWebHost(value)) {
        debug(u"Configured web host not used (only a plain http or https address is): "_s + WebHostKey(host) +
              u"="_s + value.left(200));
        value.clear();
    }
    if (value.isEmpty())
        value = WebHostDefault(host);
    // Scheme, host and port as the address names them, in their usual
    // letter case.
    return QUrl(value, QUrl::StrictMode).adjusted(QUrl::RemovePath).toString(QUrl::FullyEncoded);
}

QString WebPageAddress(const TMemIniFile* ini, TWebHost host, const QString& path, const QString& lang,
                       const QString& ver)
{
    QString address = WebHost(ini, host) + path;
    address += (path.contains(u'?') ? u"&lang="_s : u"?lang="_s) + QString::fromLatin1(QUrl::toPercentEncoding(lang)) +
               u"&ver="_s + QString::fromLatin1(QUrl::toPercentEncoding(ver));
    return address;
}

QString WebPageAddress(const TMemIniFile* ini, TWebHost host, const QString& path, bool langVer)
{
    if (!langVer)
        return WebHost(ini, host) + path;
    return WebPageAddress(ini, host, path, g_polMgr ? g_polMgr->CurrentLang() : QString(), ProgramFileVersion());
}
