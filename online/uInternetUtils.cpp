#include "uInternetUtils.h"

#include "HTTPGet.h"
#include "qvBranding.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvDownloadModules.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvPrompt.h"
#include "qvSystem.h"
#include "uUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kAutoUpdGeneral = u"general"_s;

TMemIniFile* AutoUpdConfig() { return iniFile.get(); }

bool AutoUpdBool(const QString& key, bool def)
{
    TMemIniFile* ini = AutoUpdConfig();
    return ini ? ini->ReadBool(kAutoUpdGeneral, key, def) : def;
}

QString AutoUpdString(const QString& key, const QString& def)
{
    TMemIniFile* ini = AutoUpdConfig();
    return ini ? ini->ReadString(kAutoUpdGeneral, key, def) : def;
}

QDateTime AutoUpdNow(const TAutoUpdateHost& host)
{
    return host.Now ? host.Now() : QDateTime::currentDateTime();
}

// Days since 30 December 1899, the time of day as the fraction: the form in
// which the donation notice reads its dates.
double AutoUpdDayNumber(const QDateTime& t)
{
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(t.date())) + double(t.time().msecsSinceStartOfDay()) / 86400000.0;
}

// The value of the first "name=value" line of that name (the name without
// regard to case), and whether there is one.
bool AutoUpdReplyValue(const QStringList& lines, const QString& name, QString& value)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            value = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

bool AutoUpdBlankOrControl(QChar c) { return c.unicode() <= 32; }

QString AutoUpdTrim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && AutoUpdBlankOrControl(s[b]))
        ++b;
    while (e > b && AutoUpdBlankOrControl(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QStringList g_ModInfosList;

class TAutoUpdateCheck;
QPointer<TAutoUpdateCheck> g_autoUpdateCheck;

// One check, from its start to the reply handled (see the header). Steps
// run from timers and HTTP events only; every step first asks whether the
// check was stopped, since a stop may come while a box of the scan is open.
class TAutoUpdateCheck : public QObject {
public:
    explicit TAutoUpdateCheck(bool interactive)
        : FInteractive(interactive), FAllRepos(AutoUpdBool(u"check.for.new.titles.allrepos"_s, true)),
          FUpdateURL(AutoUpdString(u"check.for.updates.url"_s, QString::fromUtf16(kDefaultUpdateURL))),
          FInstID(AutoUpdateInstallationID())
    {
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, [this] { TestInstanceAndRun(); });
    }
    ~TAutoUpdateCheck() override { Stop(); }

    void Start()
    {
        const auto host = AutoUpdateHostSlot().Get();
        if (FInteractive) {
            CheckForUpdates();
            return;
        }
        FTimer.start(std::max(0, host->StartDelayMs));
    }

    // No step runs and no message goes out after this.
    void Stop()
    {
        if (!FStopped)
            EndLoading();
        FStopped = true;
        FTimer.stop();
        for (THTTPGet* http : {FHttp, FListHttp, FRepoHttp})
            if (http) {
                http->OnDoneString = nullptr;
                http->OnError = nullptr;
                http->Abort();
                http->deleteLater();
            }
        FHttp = FListHttp = FRepoHttp = nullptr;
        FChecking = false;
    }

    bool Pending() const { return !FStopped && !FTerminated; }

private:
    // A background check shows "Loading..." from its start until its reply
    // reaches the main window; any other end takes the caption away again.
    void EndLoading()
    {
        if (!FLoadingShown)
            return;
        FLoadingShown = false;
        const auto host = AutoUpdateHostSlot().Get();
        if (host->HideNewTitlesLoading)
            host->HideNewTitlesLoading();
    }

    // The background loop: run when no other main window listens and no
    // request is on its way, else wait and test again.
    void TestInstanceAndRun()
    {
        if (FStopped || FTerminated)
            return;
        const auto host = AutoUpdateHostSlot().Get();
        bool other = false;
        try {
            other = host->OtherInstanceRunning ? host->OtherInstanceRunning() : !Utils::UniqueInstance().isEmpty();
        } catch (...) {
            // The test is only a courtesy to the other instance; a failed one
            // counts as none.
            debug(u"auto update: the single-instance test failed"_s);
        }
        if (!other && !FChecking) {
            CheckForUpdates();
            return;
        }
        FTimer.start(std::max(0, host->InstanceWaitMs));
    }

    // Dial-up values of the request have no counterpart here: the
    // connection is the desktop's business.
    void CheckForUpdates()
    {
        FChecking = true;
        FHttp = NewRequest(this);
        FHttp->URL = FUpdateURL;
        FHttp->PostQuery =
            CreatePostData(FInstID, ProgramFileVersion(), FInteractive, GetBrandedString(biOrganizationID));
        FHttp->OnDoneString = [this](QObject*, const QString& result) { HttpDoneString(result); };
        FHttp->OnError = [this](QObject*) { HttpError(); };
        FHttp->GetString();
    }

    static THTTPGet* NewRequest(QObject* owner)
    {
        auto* http = new THTTPGet(owner);
        http->BinaryData = false;
        http->UseCache = false;
        http->WaitThread = false;
        http->AcceptTypes = u"*/*"_s;
        http->Agent = AutoUpdateAgent();
        return http;
    }

    // The component that raised the event is freed after it.
    static void Release(THTTPGet*& http)
    {
        if (http) {
            http->OnDoneString = nullptr;
            http->OnError = nullptr;
            http->deleteLater();
            http = nullptr;
        }
    }

    void HttpDoneString(const QString& result)
    {
        Release(FHttp);
        if (FStopped)
            return;
        FReply = result;
        if (AutoUpdBool(u"check.for.new.titles"_s, true))
            InitRepositoriesModInfos();
        else
            HandleReply();
    }

    void HttpError()
    {
        Release(FHttp);
        if (FStopped)
            return;
        if (FInteractive)
            Post(false);
        else
            EndLoading();
        // The request is over: the check has nothing more to do.
        FTerminated = true;
        FChecking = false;
    }

    // ---- The new-titles scan ----

    void InitRepositoriesModInfos()
    {
        const auto host = AutoUpdateHostSlot().Get();
        const bool due = FAllRepos && g_ModInfosList.isEmpty() && AutoUpdBool(u"check.for.new.titles"_s, true) &&
                         NewTitlesScanDue(AutoUpdNow(*host));
        if (!due) {
            HandleReply();
            return;
        }
        FListHttp = NewRequest(this);
        FListHttp->URL = RepositoryListRequestURL(
            AutoUpdString(u"official.repositories.url"_s, QString::fromUtf16(kDefaultOfficialRepositoriesURL)));
        FListHttp->OnDoneString = [this](QObject*, const QString& text) { OfficialListDone(text); };
        FListHttp->OnError = [this](QObject*) { OfficialListDone(QString()); };
        FListHttp->GetString();
    }

    static bool NewTitlesScanDue(const QDateTime& now)
    {
        const auto* ini = dynamic_cast<const TqVMemIniFileEx*>(AutoUpdConfig());
        const QDateTime last = ini ? ini->ReadDateYYYYMMDD(kAutoUpdGeneral, u"new.titles.last.check"_s, QDateTime())
                                   : QDateTime();
        return !last.isValid() || WholeDaysBetween(now, last) > 6;
    }

    void OfficialListDone(const QString& text)
    {
        Release(FListHttp);
        if (FStopped)
            return;
        TDLRepositories repos = text.isEmpty() ? TDLRepositories() : ParseRepositories(text);
        // The head of the official list is the maker's own repository,
        // whose titles the reply carries; only it is left out. When the list
        // could not be had, every repository of the reader is scanned.
        const qsizetype official = repos.size();
        for (TDLRepository& r : repos) {
            QString key = u"rc_"_s + r.Descr;
            key.replace(u' ', u'_');
            const QString localized = _rcw(key);
            if (localized != u"..."_s)
                r.Descr = localized;
            if (IsOutsideRepository(r.URL))
                r.URL.clear();
        }
        if (TMemIniFile* ini = AutoUpdConfig())
            for (TDLRepository& r : LoadRepositoriesFromIni(*ini)) {
                r.Main = false;
                r.Official = false;
                r.Version = 0;
                repos.append(r);
            }
        if (repos.isEmpty()) {
            NotifyUser(_rcw(u"rc_dlm_repinfofail"_s), MB_ICONWARNING);
            if (!FStopped)
                HandleReply();
            return;
        }
        FScan = repos;
        FScanNext = official > 0 ? 1 : 0;
        ScanNextRepository();
    }

    void ScanNextRepository()
    {
        while (FScanNext < FScan.size() && FScan[FScanNext].URL.isEmpty())
            ++FScanNext;
        if (FScanNext >= FScan.size()) {
            FScan.clear();
            // Only a scan that went through every repository counts: a
            // stopped one leaves nothing, and the next check scans again.
            g_ModInfosList += FFoundTitles;
            FFoundTitles.clear();
            HandleReply();
            return;
        }
        FRepoHttp = NewRequest(this);
        FRepoHttp->URL = CatalogueRequestURL(FScan[FScanNext].URL);
        FRepoHttp->OnDoneString = [this](QObject*, const QString& text) { CatalogueDone(text); };
        FRepoHttp->OnError = [this](QObject*) { CatalogueDone(QString()); };
        FRepoHttp->GetString();
    }

    void CatalogueDone(QString text)
    {
        Release(FRepoHttp);
        if (FStopped)
            return;
        const TDLRepository repo = FScan.value(FScanNext);
        ++FScanNext;
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        else if (text.startsWith(u"\u00EF\u00BB\u00BF"_s))
            text.remove(0, 3);
        if (text.isEmpty()) {
            QPointer<TAutoUpdateCheck> self(this);
            NotifyUser(_rcw(u"rc_dlm_modinfofail"_s), MB_ICONWARNING);
            if (!self || FStopped)
                return;
        } else {
            // A catalogue that breaks the version limits loses those modules
            // in the reader; the scan goes on either way.
            const QDateTime now = AutoUpdNow(*AutoUpdateHostSlot().Get());
            const QString label = _rcw(u"rc_dlm_modinforepo"_s) + u": "_s + repo.Descr;
            for (const TDLModuleInfo& m : ParseDLModuleInfoXML(text, true))
                if (IsNewTitleDate(m.VerDate, now))
                    FFoundTitles.append(NewTitleLine(m.Identifier, m.VerDate.date(), m.Title, m.Lang, label));
        }
        ScanNextRepository();
    }

    // ---- The reply ----

    void HandleReply()
    {
        const QPointer<TAutoUpdateCheck> self(this);
        const auto host = AutoUpdateHostSlot().Get();
        bool valid = false;
        try {
            if (!AutoUpdTrim(FReply).isEmpty()) {
                QStringList lines = FReply.split(QRegularExpression(u"\r\n|\r|\n"_s));
                if (FReply.endsWith(u'\n') || FReply.endsWith(u'\r'))
                    lines.removeLast();
                // The new-title lines belong to "titles.updates"; a reply
                // that ends in another section (or in none) gets its line.
                if (!g_ModInfosList.isEmpty() && LastSection(lines) != u"titles.updates"_s)
                    lines += u"[titles.updates]"_s;
                lines += g_ModInfosList;
                QString value;
                if (AutoUpdReplyValue(lines, u"info.force.old.donate.logic"_s, value) && value == u"1"_s)
                    if (TMemIniFile* ini = AutoUpdConfig())
                        ini->WriteFloat(kAutoUpdGeneral, u"info.force.old.donate.logic"_s,
                                        AutoUpdDayNumber(AutoUpdNow(*host)));
                if (AutoUpdReplyValue(lines, u"valid"_s, value) && value == u"true"_s) {
                    if (FInteractive && host->WriteCheckForUpdate)
                        host->WriteCheckForUpdate();
                    if (!self || FStopped)
                        return;
                    valid = WriteReplyFile(lines);
                }
            }
        } catch (const std::exception& e) {
            // The check must end whatever the reply held; the reader is not
            // troubled with a background failure.
            debug(u"auto update: the reply could not be handled: "_s + QString::fromLocal8Bit(e.what()));
        }
        // The reader hears of every end of a check of theirs; a reply that
        // is not valid (an error page, "True") is a failed check, never
        // "the latest version". The background check tells only of a
        // valid reply.
        if (valid)
            Post(true);
        else if (FInteractive && !FStopped)
            Post(false);
        else
            EndLoading();
        FTerminated = true;
        FChecking = false;
    }

    // The name of the reply's last section, empty when it has none.
    static QString LastSection(const QStringList& lines)
    {
        QString section;
        for (const QString& line : lines) {
            const QString t = AutoUpdTrim(line);
            if (t.startsWith(u'[') && t.endsWith(u']'))
                section = t.mid(1, t.size() - 2).trimmed();
        }
        return section;
    }

    // The lines as UTF-8 with a byte-order mark, each ended by CR LF,
    // written whole or not at all.
    static bool WriteReplyFile(const QStringList& lines)
    {
        QDir().mkpath(QFileInfo(AutoUpdateFileName()).absolutePath());
        QSaveFile f(AutoUpdateFileName());
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray bytes("\xEF\xBB\xBF");
        for (const QString& line : lines)
            bytes += line.toUtf8() + "\r\n";
        f.write(bytes);
        if (!GlobalUtils::CommitWhole(f)) {
            debug(u"auto update: "_s + AutoUpdateFileName() + u" could not be written"_s);
            return false;
        }
        return true;
    }

    // WM_CHECK_FOR_UPDATE is posted: it runs after the current event, and
    // not at all once the check was stopped (the window closes). While the
    // main window asks whether it may close, the message waits for the
    // answer: a close that goes ahead stops the check, a refused one lets
    // the message through.
    void Post(bool success)
    {
        const bool interactive = FInteractive;
        QPointer<TAutoUpdateCheck> self(this);
        QTimer::singleShot(0, qApp, [self, success, interactive] {
            if (self)
                self->Deliver(success, interactive);
        });
    }

    void Deliver(bool success, bool interactive)
    {
        if (FStopped)
            return;
        const auto host = AutoUpdateHostSlot().Get();
        if (host->MainWindowAlive && !host->MainWindowAlive()) {
            QPointer<TAutoUpdateCheck> self(this);
            QTimer::singleShot(kHeldMessageRetryMs, qApp, [self, success, interactive] {
                if (self)
                    self->Deliver(success, interactive);
            });
            return;
        }
        FLoadingShown = false;
        if (host->CheckForUpdate)
            host->CheckForUpdate(success, interactive);
    }

    static constexpr int kHeldMessageRetryMs = 200;

    const bool FInteractive;
    const bool FAllRepos;
    const QString FUpdateURL;
    const QString FInstID;
    QTimer FTimer;
    THTTPGet* FHttp = nullptr;
    THTTPGet* FListHttp = nullptr;
    THTTPGet* FRepoHttp = nullptr;
    QString FReply;
    TDLRepositories FScan;
    qsizetype FScanNext = 0;
    QStringList FFoundTitles;  // of this scan, until it has gone through
    bool FLoadingShown = !FInteractive;
    bool FChecking = false;
    bool FStopped = false;     // stopped by a start or the close
    bool FTerminated = false;  // the reply or the failure was handled
};

void StartAutoUpdateCheck(bool interactive)
{
    AutoUpdateThreadCleanup();
    g_autoUpdateCheck = new TAutoUpdateCheck(interactive);
    g_autoUpdateCheck->setParent(qApp);
    g_autoUpdateCheck->Start();
}

}  // namespace

TServiceSlot<TAutoUpdateHost>& AutoUpdateHostSlot()
{
    static TServiceSlot<TAutoUpdateHost> slot;
    return slot;
}

void BindAutoUpdateHost(TAutoUpdateHost host) { AutoUpdateHostSlot().Bind(std::move(host)); }

bool AutoUpdateHostBound() { return bool(AutoUpdateHostSlot().Get()->CheckForUpdate); }

void CheckForBibleAndAppUpdatesAsync()
{
    const auto host = AutoUpdateHostSlot().Get();
    if (!host->CheckForUpdate || !AutoUpdConfig())
        return;
    // The pending check takes its loading caption away before the new one
    // shows it.
    AutoUpdateThreadCleanup();
    const bool titles = AutoUpdBool(u"check.for.new.titles"_s, true);
    if (titles && host->ShowNewTitlesLoading)
        host->ShowNewTitlesLoading(_rcw(u"rc_autoupdate_loading"_s));
    if (titles || AutoUpdBool(u"check.for.updates"_s, true))
        StartAutoUpdateCheck(false);
}

void CheckForBibleAndAppUpdates_Interactive()
{
    if (!AutoUpdateHostBound() || !AutoUpdConfig())
        return;
    StartAutoUpdateCheck(true);
}

void TerminatePendingAutoUpdates()
{
    try {
        if (g_autoUpdateCheck)
            g_autoUpdateCheck->Stop();
    } catch (...) {
        // Closing the window is never stopped by the check.
        debug(u"auto update: the stop at close failed"_s);
    }
}

void AutoUpdateThreadCleanup()
{
    if (TAutoUpdateCheck* check = g_autoUpdateCheck.data()) {
        g_autoUpdateCheck.clear();
        check->Stop();
        // A stop may come from inside one of the check's own events.
        check->deleteLater();
    }
}

bool AutoUpdateCheckPending() { return g_autoUpdateCheck && g_autoUpdateCheck->Pending(); }

QString AutoUpdateInstallationID()
{
    TMemIniFile* ini = AutoUpdConfig();
    QString id = ini ? ini->ReadString(kAutoUpdGeneral, u"inst.id"_s, QString()) : QString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (ini)
            ini->WriteString(kAutoUpdGeneral, u"inst.id"_s, id);
    }
    return id;
}

QString CreatePostData(const QString& instID, const QString& version, bool interactive, const QString& brandID)
{
    const auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    QString body = u"inst="_s + enc(instID) + u"&ver="_s + enc(version) + (interactive ? u"&intr=1"_s : u"&intr=0"_s);
    if (!brandID.isEmpty())
        body += u"&brandid="_s + enc(brandID);
    return body;
}

QString AutoUpdateAgent() { return u"Quorvel AutoUpdateX "_s + ProgramFileVersion(); }

QString NewTitleLine(const QString& identifier, const QDate& date, const QString& title, const QString& lang,
                     const QString& repositoryLabel)
{
    static const QString sep = u" \u2011 "_s;
    return identifier + u'=' + date.toString(u"yyyy-MM-dd"_s) + u'|' + title + sep + lang + sep + repositoryLabel;
}

qint64 WholeDaysBetween(const QDateTime& a, const QDateTime& b)
{
    return qint64(std::floor(std::abs(double(a.msecsTo(b))) / 86400000.0));
}

bool IsNewTitleDate(const QDateTime& verDate, const QDateTime& now)
{
    return verDate.isValid() && WholeDaysBetween(now, verDate) <= 30;
}

QString AutoUpdateFileName() { return GetAppCacheFolder() + u"autoupd.dat"_s; }

QStringList AutoUpdateNewTitleLines() { return g_ModInfosList; }

void ClearAutoUpdateNewTitleLines() { g_ModInfosList.clear(); }

bool IsOutsideRepository(const QString& url)
{
    const QString rest = QString::fromUtf16(kOutsideRepositoryHostPath);
    return url.compare(u"http:"_s + rest, Qt::CaseInsensitive) == 0 ||
           url.compare(u"https:"_s + rest, Qt::CaseInsensitive) == 0;
}
