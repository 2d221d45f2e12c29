#pragma once
// The addresses of the maker's web pages. Their hosts are configuration
// values (section "general" of config.ini); the paths are fixed by the
// callers.
//
// A configured host is taken only when it is a plain web address: "http" or
// "https", a host name, at most a port and a closing "/". Anything else (a
// file, another scheme, a path, a query, a user name) falls back to the
// built-in host, with a trace line, so that no configuration text can turn a
// menu item into a local file or program.

#include <QString>

class TMemIniFile;

enum class TWebHost {
    Site,     // the maker's site: update, online help, Bible and attribute pages
    Home,     // the home page
    Forum,    // the forum
    Shop,     // the shop: resources, support, donations
    Service,  // the web service that takes the installed items' versions
};

// The key of section "general" that names the host.
QString WebHostKey(TWebHost host);
// The host used when none is configured, or the configured one is refused.
QString WebHostDefault(TWebHost host);
// Whether text may serve as a host (see above).
bool IsPlainWebHost(const QString& text);
// The host in force, without a closing "/".
QString WebHost(const TMemIniFile* ini, TWebHost host);
// The host followed by path (which may bring its own query). With langVer,
// "lang" (the current language's name) and "ver" (the program's file
// version) are added to the query, both percent-encoded.
QString WebPageAddress(const TMemIniFile* ini, TWebHost host, const QString& path, bool langVer = false);
// The same for a given language and version.
QString WebPageAddress(const TMemIniFile* ini, TWebHost host, const QString& path, const QString& lang,
                       const QString& ver);
