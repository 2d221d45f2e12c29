// Help, the maker's web pages and the page that posts the installed items'
// versions.
#include "qvMainReaderForm.h"
#include "qvWebPages.h"

#include "bsPolyglotUn.h"
#include "qvDebug.h"
#include "qvDownloadModules.h"
#include "qvFolders.h"
#include "qvForms.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvReaderLinks.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uFrmHtmlViewer.h"
#include "uUtils.h"
#include "qvSystem.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- Addresses ----

QString WebHostKey(TWebHost host)
{
    // The switch has no default branch, so a compiler can warn when a host is added without a key.
    // The empty result after it is reached only by a value outside the enumeration.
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
    // Home and Shop share a default but have separate keys, so either can be configured without
    // moving the other.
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

// Accepts just scheme, host and an optional port, with at most a single slash behind them. Page
// paths are appended to the text of the host, so a configured query, fragment or path would end up
// in the middle of the address.
bool IsPlainWebHost(const QString& text)
{
    // Strict mode refuses a malformed address where the tolerant mode would try to correct it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http"_s && scheme != u"https"_s)
        return false;
    // A lone slash is accepted because WebHost removes it, so a path that starts with a slash does
    // not produce two. A path such as /app is refused.
    return !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           (url.path().isEmpty() || url.path() == u"/"_s);
}

// Reads the configured host and falls back to the default when there is no ini, no value or an
// unacceptable one, so callers get a usable host for each known TWebHost.
QString WebHost(const TMemIniFile* ini, TWebHost host)
{
    QString value = ini ? ini->ReadString(u"general"_s, WebHostKey(host), QString()).trimmed() : QString();
    if (!value.isEmpty() && !IsPlainWebHost(value)) {
        debug(u"Configured web host not used (only a plain http or https address is): "_s + WebHostKey(host) +
              u"="_s + value.left(200));
        // Emptied so that the next test puts the default in its place, just as for a missing
        // value.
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
    // A path that already has a query is continued with an ampersand, any other starts one:
    // /app/x/ with de and 1.2 ends in ?lang=de&ver=1.2. Both values are percent-encoded so that a
    // character in them cannot begin another parameter.
    address += (path.contains(u'?') ? u"&lang="_s : u"?lang="_s) + QString::fromLatin1(QUrl::toPercentEncoding(lang)) +
               u"&ver="_s + QString::fromLatin1(QUrl::toPercentEncoding(ver));
    return address;
}

QString WebPageAddress(const TMemIniFile* ini, TWebHost host, const QString& path, bool langVer)
{
    // With langVer false the path is appended unchanged. Otherwise the current language and
    // program version are added; without a language manager the lang parameter is present but
    // empty.
    if (!langVer)
        return WebHost(ini, host) + path;
    return WebPageAddress(ini, host, path, g_polMgr ? g_polMgr->CurrentLang() : QString(), ProgramFileVersion());
}

// ---- The web items of the Help menu ----

namespace {

// The maker's pages: item, caption, host and fixed path.
struct TWebItemDef {
    // A pointer to the form's member, so that one table serves both to store the created action
    // and to find its row again from the action.
    QAction* TMainReaderForm::*item;
    const char* name;
    const char16_t* caption;
    TWebHost host;
    const char16_t* path;
};

// The order of the rows is the order in the menu. An empty path opens the host itself; any other
// must begin with a slash, since it is joined to the host as it stands.
const TWebItemDef kWebItems[] = {
    {&TMainReaderForm::cmdHomePage, "cmdHomePage", u"Quorvel Home Page...", TWebHost::Home, u""},
    {&TMainReaderForm::cmdForum, "cmdForum", u"Visit online forum...", TWebHost::Forum, u""},
    {&TMainReaderForm::cmdSurvey, "cmdSurvey", u"Survey a Resource for Quorvel", TWebHost::Shop,
     u"/index.php/survey-a-possible-resource-for-quorvel/"},
    {&TMainReaderForm::cmdRequest, "cmdRequest", u"Request a Resource for Quorvel", TWebHost::Shop,
     u"/index.php/request-a-resource-for-quorvel/"},
    {&TMainReaderForm::cmdSubmit, "cmdSubmit", u"Submit a Resource for Quorvel", TWebHost::Shop,
     u"/index.php/submit-a-resource-for-quorvel/"},
    {&TMainReaderForm::cmdSupport, "cmdSupport", u"Support Quorvel", TWebHost::Shop,
     u"/index.php/product-category/software/"},
    {&TMainReaderForm::cmdDonate, "cmdDonate", u"Donate...", TWebHost::Shop, u"/index.php/product/donate/"},
};

QAction* WebNamedAction(QObject* owner, const QString& name, const QString& caption)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(name);
    return a;
}

}  // namespace

// Creates the web actions and inserts them around items already in the Help menu. mnuHelp,
// actGiveAGift and, if there is to be one, cmdCheckForUpdatesOnModules must therefore exist before
// this runs.
void TMainReaderForm::BuildWebCommands()
{
    // Between the welcome screen and "Give a Gift": the online help, the
    // maker's pages, then (hidden) the Bibles page.
    actInternetHelp = WebNamedAction(this, u"actInternetHelp"_s, u"Help on the &Internet..."_s);
    connect(actInternetHelp, &QAction::triggered, this, &TMainReaderForm::actInternetHelpExecute);
    // Each insertion goes directly before actGiveAGift, so the items end up in the order of the
    // calls: the separator, the online help, then the table's rows.
    mnuHelp->insertSeparator(actGiveAGift)->setObjectName(u"sepWebPages"_s);
    mnuHelp->insertAction(actGiveAGift, actInternetHelp);
    for (const TWebItemDef& def : kWebItems) {
        QAction* item = WebNamedAction(this, QString::fromLatin1(def.name), QString::fromUtf16(def.caption));
        // Stored in the member the row names; WebItemAddress later compares against that member to
        // find the row.
        this->*def.item = item;
        // The address is put together at the click and not here, so a host configured later is
        // taken into account.
        connect(item, &QAction::triggered, this, [this, item] { OpenWebPage(WebItemAddress(item)); });
        mnuHelp->insertAction(actGiveAGift, item);
    }
    actInternetBibles = WebNamedAction(this, u"actInternetBibles"_s, u"Get more Bible translations"_s);
    actInternetBibles->setVisible(false);
    connect(actInternetBibles, &QAction::triggered, this, &TMainReaderForm::actInternetBiblesExecute);
    // Right after "Give a Gift".
    const QList<QAction*> items = mnuHelp->actions();
    // If actGiveAGift is the last item, value() gives null for the index behind it, and inserting
    // before null appends at the end.
    mnuHelp->insertAction(items.value(items.indexOf(actGiveAGift) + 1), actInternetBibles);

    cmdCheckForUpdateOnLngFiles =
        WebNamedAction(this, u"cmdCheckForUpdateOnLngFiles"_s, u"Check for updates on language files ..."_s);
    connect(cmdCheckForUpdateOnLngFiles, &QAction::triggered, this,
            &TMainReaderForm::cmdCheckForUpdateOnLngFilesClick);
    // Goes before the module update check where that exists, else before the Bible information
    // submenu.
    mnuHelp->insertAction(cmdCheckForUpdatesOnModules ? cmdCheckForUpdatesOnModules : mnuBibleInfo->menuAction(),
                          cmdCheckForUpdateOnLngFiles);
}

// Finds the address by the identity of the action, not by its name or caption. The online help and
// the Bibles page carry language and version; the pages of the table do not. An unknown action
// gives an empty address, which OpenWebPage refuses.
QString TMainReaderForm::WebItemAddress(const QAction* item) const
{
    // Tested first because a null item would match any action member that is still null.
    if (!item)
        return {};
    if (item == actInternetHelp)
        return WebPageAddress(m_ini, TWebHost::Site, u"/app/onlinehelp/"_s, true);
    if (item == actInternetBibles)
        return WebPageAddress(m_ini, TWebHost::Site, u"/app/getbibles/"_s, true);
    for (const TWebItemDef& def : kWebItems)
        if (this->*def.item == item)
            return WebPageAddress(m_ini, def.host, QString::fromUtf16(def.path));
    return {};
}

void TMainReaderForm::actInternetHelpExecute() { OpenWebPage(WebItemAddress(actInternetHelp)); }

void TMainReaderForm::actInternetBiblesExecute() { OpenWebPage(WebItemAddress(actInternetBibles)); }

// The gate for web addresses, including those clicked in the help window. A refused address is
// only logged, while a page that fails to open is also reported to the reader; both return false.
bool TMainReaderForm::OpenWebPage(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()) {
        debug(u"Page not opened (only http and https pages are): "_s + address.left(200));
        return false;
    }
    // The override takes the place of the real opener but comes after the check, so it too sees
    // only http and https addresses with a host.
    const bool opened = OpenUrlOverride ? OpenUrlOverride(url) : OpenExternalLink(url.toString(QUrl::FullyEncoded));
    if (!opened)
        ShowMessageW(_rcw(u"rc_webpage_open_failed"_s) + u"\n"_s + url.toDisplayString(),
                     MB_OK | MB_ICONWARNING, this);
    return opened;
}

// ---- The page that posts the installed items' versions ----

QString TMainReaderForm::InstalledItemsPage(const QString& action, const QList<TPostedItem>& bibles,
                                            const QList<TPostedItem>& books, const QList<TPostedItem>& langs)
{
    // Each value is a query text: its parts percent-encoded, so that no
    // title can bring a field of its own, and the whole escaped for the
    // attribute, so that no title can close it.
    const auto enc = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    // The field name ends in the item's position, as in bible0 or book4. An id of A&B becomes
    // A%26B, while the ampersands that join the three parts stay bare until the whole value is
    // escaped for the attribute; the browser undoes that second step before posting.
    const auto input = [&](const QString& name, const TPostedItem& it) {
        const QString value = u"id="_s + enc(it.id) + u"&ver="_s + enc(it.ver) + u"&title="_s + enc(it.title);
        return u"<input type=hidden name=\""_s + name + QString::number(it.position) + u"\" value=\""_s +
               value.toHtmlEscaped() + u"\">"_s;
    };
    QStringList lines;
    for (const TPostedItem& it : bibles)
        lines << input(u"bible"_s, it);
    for (const TPostedItem& it : books)
        lines << input(u"book"_s, it);
    for (const TPostedItem& it : langs)
        lines << input(u"lang"_s, it);
    // Sent with each page, whichever lists are filled.
    lines << u"<input type=hidden name=\"lngonly\" value=\"1\">"_s;
    // The onload script addresses the form by its name, so autopost must be the same in both
    // places.
    return u"<html><body onload=\"autopost.submit();\">"_s + u"<form name=autopost method=post action=\""_s +
           action.toHtmlEscaped() + u"\">"_s + lines.join(u"\r\n"_s) + u"</form>"_s + u"</body>"_s + u"</html>"_s;
}

// Collects the installed Bibles, books and language files, writes them into a local page and opens
// that in the browser, which posts the form. A manager that is not there just leaves its list
// empty.
void TMainReaderForm::cmdCheckForUpdateOnLngFilesClick()
{
    QList<TPostedItem> bibles, books, langs;
    const auto version = [](int major, int minor) { return u"%1.%2"_s.arg(major).arg(minor); };
    if (g_volMgr) {
        int position = 0;
        // The position counts skipped volumes too, so it stays the index in the manager's list. Of
        // three volumes with the second lacking an id, the fields are bible0 and bible2.
        for (const TVolume* vol : g_volMgr->allVolumes()) {
            // A volume without an id of its own is named after its file.
            if (!vol->ModuleID.isEmpty() && !vol->ModuleID.startsWith(u"no_id_use_filename:"_s))
                bibles.append({position, vol->ModuleID, version(vol->VersionMajor, vol->VersionMinor), vol->Title});
            ++position;
        }
    }
    if (gModules) {
        int position = 0;
        for (const TModule* md : gModules->Modules()) {
            if (md->GetHasModuleID() && !md->ModuleID().isEmpty())
                books.append({position, md->ModuleID(), version(md->VersionMajor(), md->VersionMinor()), md->Title()});
            // As with the volumes, a module without an id still uses up its position.
            ++position;
        }
    }
    if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot()) {
        int position = 0;
        for (const QString& name : core->Langs()) {
            const QString file = QDir(core->LangsDir()).filePath(name + u".lng"_s);
            // A missing or blank entry is sent as n/a, so version and title of a language are
            // never empty.
            const auto entry = [&file](const QString& key) {
                const QString v = Utils::readIniFileEntry(file, u"_main_"_s, key, QString()).trimmed();
                return v.isEmpty() ? u"n/a"_s : v;
            };
            // No language is skipped, so these positions run without gaps. The language's name
            // serves as its id.
            langs.append({position++, name, entry(u"version"_s), entry(u"name"_s)});
        }
    }
    const QString page = InstalledItemsPage(
        WebPageAddress(m_ini, TWebHost::Service, u"/app/updatemodules/index.php"_s), bibles, books, langs);

    // The file name is joined without a separator, so the folder's text must end in one. The name
    // is fixed, and each run replaces the page of the one before.
    const QString path = GetAppCacheFolder() + u"autopost.html"_s;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write does
    // not leave half a page under this name.
    QSaveFile f(path);
    // The three steps run in order and stop at the first failure. The page is handed to the
    // browser only when all have succeeded.
    if (!f.open(QIODevice::WriteOnly) || f.write(page.toUtf8()) < 0 || !GlobalUtils::CommitWhole(f)) {
        ShowMessageW(_rcw(u"rc_autopost_write_failed"_s) + u"\n"_s + QDir::toNativeSeparators(path) + u"\n"_s +
                         f.errorString(),
                     MB_OK | MB_ICONERROR, this);
        return;
    }
    // Our own page, just written, is the one local file handed to the
    // desktop: the browser loads it and its form posts itself. Nothing a
    // module or a configuration names ever takes this road.
    if (!OpenThroughDesktop(QUrl::fromLocalFile(path)))
        ShowMessageW(u"The page could not be opened in the browser:\n%1"_s.arg(QDir::toNativeSeparators(path)),
                     MB_OK | MB_ICONWARNING, this);
}

// ---- Help ----

// The shell library may be static: its resources are registered on first
// use. (Q_INIT_RESOURCE must be expanded outside any namespace.)
static void InitShellHelpResources()
{
    Q_INIT_RESOURCE(shellhelp);
}

namespace {

// The reader's guide in a window of its own. Links inside the page move to
// their anchors, web links go to the browser through the main window, and
// nothing else is followed or loaded.
class TQvHelpWindow : public TQVForm {
public:
    explicit TQvHelpWindow(TMainReaderForm* owner) : TQVForm(owner)
    {
        setObjectName(u"frmHelp"_s);
        setWindowTitle(u"Quorvel Help"_s);
        // Not modal, so the guide can stay open beside the main window while the reader works.
        setModal(false);
        resize(780, 640);
        auto* top = new QVBoxLayout(this);
        Browser = new TFolderBoundBrowser(this);
        Browser->setObjectName(u"helpBrowser"_s);
        Browser->setReadOnly(true);
        top->addWidget(Browser, 1);
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* close = buttons->addButton(u"Close"_s, QDialogButtonBox::RejectRole);
        close->setObjectName(u"cmdClose"_s);
        // Keeps the dialog from picking this button as its default, so Enter pressed while reading
        // does not close the window.
        close->setAutoDefault(false);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        top->addWidget(buttons);
        connect(Browser, &QTextBrowser::anchorClicked, this, [this, owner](const QUrl& url) {
            const QString scheme = url.scheme().toLower();
            // Three cases: a web address goes through OpenWebPage and its checks, a bare fragment
            // such as #index scrolls within the page, and the rest is only logged. A link like
            // other.html#index belongs to the last case because its path is not empty.
            if (scheme == u"http"_s || scheme == u"https"_s)
                owner->OpenWebPage(url.toString(QUrl::FullyEncoded));
            else if (scheme.isEmpty() && url.path().isEmpty() && url.hasFragment())
                Browser->scrollToAnchor(url.fragment());
            else
                debug(u"Help link not followed: "_s + url.toString().left(200));
        });
    }
    TFolderBoundBrowser* Browser = nullptr;
};

}  // namespace

// Returns the page and, through folder, where it came from: the run folder for a help file on
// disk, empty for the built-in page. The caller needs both, since the browser is bound to that
// folder.
QString TMainReaderForm::HelpPageText(QString& folder) const
{
    folder.clear();
    if (const QString name = GetCurrentHelpFileName(); !name.isEmpty()) {
        QFile f(QDir(_runDir()).filePath(name));
        if (f.open(QIODevice::ReadOnly)) {
            folder = _runDir();
            // Reads at most 32 MiB; whatever a larger file holds beyond that is left out.
            return QString::fromUtf8(f.read(32 * 1024 * 1024));
        }
        debug(u"Help file not readable, the built-in help is shown: "_s + f.fileName());
    }
    // Reached when no help file is named and also when the named one cannot be opened. The
    // registration must come before the resource path is opened.
    InitShellHelpResources();
    QFile f(u":/qv/help/quorvel.html"_s);
    // If even the resource cannot be opened the text is empty, and the window shows a blank page.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void TMainReaderForm::actQVHelpExecute()
{
    auto* window = static_cast<TQvHelpWindow*>(FHelpWindow.data());
    // The page is read only when the window is made. A window that still exists is shown again
    // with the text it already has, so a changed help file appears only in a new window.
    if (!window) {
        window = new TQvHelpWindow(this);
        QString folder;
        const QString text = HelpPageText(folder);
        // The folder is set before the text, so it is already in force when the browser begins to
        // load what the page refers to.
        window->Browser->SetFolder(folder);
        window->Browser->setHtml(text);
        FHelpWindow = window;
    }
    window->show();
    window->raise();
    window->activateWindow();
    // At its table of contents, which heads the page.
    window->Browser->verticalScrollBar()->setValue(0);
}

QDialog* TMainReaderForm::HelpWindow() const { return FHelpWindow; }
