#pragma once
// The check for a newer program version and for new titles.
//
// The program asks the maker's update service, by a form POST, whether a
// newer version exists; in the same run it looks through the online
// repositories for titles added or updated in the last 30 days. The reply
// and the new-title lines go into "autoupd.dat" in the cache folder, and the
// main window is told (WM_CHECK_FOR_UPDATE): it reads the file, offers the
// new version and shows the new titles.
//
// The check is a state machine on the user-interface thread, not a thread:
// every step is a timer or an HTTP event (THTTPGet without waiting), so no
// event loop is ever nested inside it and closing the program never waits
// for the network.
//
//   background start -> 100 ms -> [another instance's main window listens:
//   60 s, test again]* -> POST -> reply -> [new-titles scan: the official
//   repository list, then each repository's catalogue in turn] -> the reply
//   is handled -> done
//
// One check exists at a time: each start stops the one before (no event of
// it is delivered afterwards), and so does TerminatePendingAutoUpdates when
// the main window closes. The online library knows no window: what the main
// window does for the check comes through TAutoUpdateHost, bound at start.
// Unbound (tests that do not bind one, command-line runs) no check starts.
//
// The warnings of the scan go through the prompt service (qvPrompt.h); the
// box comes from an HTTP event, never from inside a wait of ours.
//
// User-interface thread only.

#include "qvServiceSlot.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// What the main window does for the check.
struct TAutoUpdateHost {
    // WM_CHECK_FOR_UPDATE, posted: a valid reply was written to the file
    // (success) for a check the reader asked for (interactive) or a
    // background one. A background check tells only of a success; while
    // the main window cannot take it (MainWindowAlive false: it is asking
    // whether it may close) the message waits.
    std::function<void(bool success, bool interactive)> CheckForUpdate;
    // WM_WRITE_CHECK_FOR_UPDATE, sent: record the time of the last check.
    std::function<void()> WriteCheckForUpdate;
    // The new-titles item takes this caption ("Loading..."), shows and the
    // menu bar repaints.
    std::function<void(const QString& caption)> ShowNewTitlesLoading;
    // A background check ended without a valid reply, or was stopped: the
    // loading caption goes, since nothing is loading any more.
    std::function<void()> HideNewTitlesLoading;
    // Whether the main window can still take messages (it exists and the
    // program is not ending). Empty: it can.
    std::function<bool()> MainWindowAlive;
    // Whether another instance of the program has its main window open.
    // Empty: Utils::UniqueInstance() is asked.
    std::function<bool()> OtherInstanceRunning;
    // The clock (tests). Empty: the current local time.
    std::function<QDateTime()> Now;
    // The wait before a background check starts and the wait while another
    // instance runs, in milliseconds.
    int StartDelayMs = 100;
    int InstanceWaitMs = 60000;
};
TServiceSlot<TAutoUpdateHost>& AutoUpdateHostSlot();
// Binds the host; an empty (default-made) one unbinds.
void BindAutoUpdateHost(TAutoUpdateHost host);
bool AutoUpdateHostBound();
using TScopedAutoUpdateHost = TScopedServices<TAutoUpdateHost>;

// The background start (first show of the main window, after the
// Preferences, after the Bibles were reordered): with "check.for.new.titles"
// the new-titles item shows its loading caption; with it or
// "check.for.updates" a check starts after 100 ms (the pending one
// stopped first).
void CheckForBibleAndAppUpdatesAsync();
// The reader's start: the pending check is stopped and a check starts at
// once; the main window always hears of its end.
void CheckForBibleAndAppUpdates_Interactive();
// The main window closes: the pending check stops; nothing of it is
// delivered afterwards. Never raises.
void TerminatePendingAutoUpdates();
// Stops and frees the pending check (the starts, the end of the program).
void AutoUpdateThreadCleanup();
// Whether a check exists and has not ended (tests, the inspection).
bool AutoUpdateCheckPending();

// The installation identifier, "inst.id" of "general": a random UUID made
// once and written back.
QString AutoUpdateInstallationID();
// The POST body: "inst=", "&ver=", "&intr=1" or "&intr=0", and "&brandid="
// when brandID is not empty; every value form-encoded.
QString CreatePostData(const QString& instID, const QString& version, bool interactive, const QString& brandID);
// The "Agent" of the update requests.
QString AutoUpdateAgent();
// The new-title line of a catalogue module: id=yyyy-mm-dd|title - lang -
// "Repository: " + the repository's label (the dashes are U+2011).
QString NewTitleLine(const QString& identifier, const QDate& date, const QString& title, const QString& lang,
                     const QString& repositoryLabel);
// Whether verDate lies 30 whole days or less from now (either way).
bool IsNewTitleDate(const QDateTime& verDate, const QDateTime& now);
// Whole days between two times, either way (a fraction is dropped).
qint64 WholeDaysBetween(const QDateTime& a, const QDateTime& b);
// The file the reply goes to.
QString AutoUpdateFileName();
// The new-title lines found in this run by a scan that went through every
// repository (appended to every later valid reply, under a
// "[titles.updates]" line when the reply ends in another section); the
// clear is for tests.
QStringList AutoUpdateNewTitleLines();
void ClearAutoUpdateNewTitleLines();

// The update service and the official repository list unless the
// configuration names others.
inline constexpr char16_t kDefaultUpdateURL[] = u"https://quorvel.org/webupdate/check.php";
inline constexpr char16_t kDefaultOfficialRepositoriesURL[] = u"https://quorvel.org/app/downloadmodules/";
// An outside publisher's repository the official list names: its titles
// are not the maker's news, the scan skips it (http or https).
inline constexpr char16_t kOutsideRepositoryHostPath[] = u"//repository.quorvel-partners.org/api/quorvel-repo.xml";
bool IsOutsideRepository(const QString& url);
