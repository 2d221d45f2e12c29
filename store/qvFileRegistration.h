#pragma once
// Registration of the module file types with the desktop, so that opening a
// module file starts the program with "-install" and the file.
//
// Two layers hold a registration:
//
//   * The registry (our settings file, see GlobalUtils in qvSystem.h) keeps
//     the program's own record under the current user, in the key paths the
//     program has always used:
//       "Software\Classes\.<ext>"                          default "QuorvelModule"
//       "Software\Classes\QuorvelModule"                   default FILE_TYPE_DESCRIPTION
//       "...\QuorvelModule\DefaultIcon"                    default the program path
//       "...\QuorvelModule\RegisteredLocation"             default the program path,
//                                                          "Mode" = "UFD" for a portable run
//       "...\QuorvelModule\shell\open\command"             default the open command
//     Every question about the registration (is it there, which extensions,
//     made by whom, to be removed) is answered from these keys alone.
//
//   * The desktop reads associations from XDG files in the user's data
//     folder ($XDG_DATA_HOME, by default ~/.local/share):
//       "mime/packages/quorvel-modules.xml"  one MIME type per registered
//           extension, named MODULE_MIME_PREFIX + the extension in lower case
//           ("application/x-quorvel-module-qvm" with the glob "*.qvm");
//       "applications/quorvel-module.desktop"  a hidden application entry
//           that opens those types with: "<program>" -install %f, and
//           carries the registry's record as the keys
//           "X-Quorvel-RegisteredLocation" (the program path) and
//           "X-Quorvel-Mode" ("UFD" for a portable run's registration)
//     They are written again from the registry after every registration and
//     deleted when the registration is removed, then the desktop's caches
//     are refreshed (update-mime-database, update-desktop-database; skipped
//     when the environment variable QV_NO_XDG_REFRESH is "1").
//
// The program path goes into command lines in two places. In both it is
// quoted as the Desktop Entry format asks (double quotes, a backslash
// before ", `, $ and \, "%" doubled), so no path can add arguments or
// expand into anything; an ordinary path reads as it is, between quotes.
//
// An extension the desktop's MIME database already maps to a type of
// another program (Debian maps "*.nt" to N-Triples) counts as taken: a
// registration without overwrite leaves it alone, as it leaves an extension
// key of another program.
//
// The install hand-over. A start with "-install" and a file, while a main
// window of the program runs, hands the file to that window and ends. The
// window listens on its local socket (TSingleInstance::MainWindowServerName,
// in the user's private runtime folder). A request is one connection that
// carries
//     operation code   4 bytes, little endian (COPYDATA_INSTALL_DWDATA ...)
//     length           4 bytes, little endian: the bytes that follow
//     payload          `length` bytes; for an install, the file's absolute
//                      path in UTF-8
// The receiving end (THandOverReceiver) takes only connections of its own
// user (the peer's uid, SO_PEERCRED) and reads at most HANDOVER_MAX_PAYLOAD
// bytes of payload within a time limit. A request is whole once `length`
// bytes followed the header; the window then answers with 4 bytes, little
// endian: HANDOVER_HANDLED or HANDOVER_NOT_HANDLED, and closes. A length
// above the bound, bytes beyond the length, a request cut short by the time
// limit, or one the window does not take (an unknown operation, a bad
// payload) are answered "not handled" with a trace line; a sender that
// closes before its request is whole gets nothing and reaches nobody. An
// install path must name an existing file of an installable kind
// (InstallPathFromRequest). A sender that does not wait for the answer
// (the early "-install" forwarding) may close at once; the window handles
// the request all the same, once the socket's signal has returned.
//
// Everything is written below the user's own config and data folders.
// Called on the main thread only.

#include "qvExceptions.h"
#include "qvSystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

// A registry write failed.
QV_DECLARE_EXCEPTION(ERegistryException, EQvException)

// The extensions registered when the caller names none, without the dot.
extern const QStringList SHELLEXTS;
// The program identifier the extension keys point to.
extern const QString SHELLEXT_PROGID;  // "QuorvelModule"
// Its description, also the name of the desktop entry.
extern const QString FILE_TYPE_DESCRIPTION;  // "Module for Quorvel Bible Software"
// The MIME types of the registered extensions begin with this.
extern const QString MODULE_MIME_PREFIX;  // "application/x-quorvel-module-"

// When the key does not exist, or overwrite is set, writes the named string
// value (the default value when name is empty) creating the key; otherwise
// does nothing. Raises ERegistryException when the write fails.
void WriteString(GlobalUtils::TRegRoot root, const QString& subKey, const QString& name, bool overwrite,
                 const QString& value);
// The same for the key's default value.
void WriteString(GlobalUtils::TRegRoot root, const QString& subKey, const QString& value, bool overwrite);
// The named string value; empty when the key or the value is missing.
QString ReadString(GlobalUtils::TRegRoot root, const QString& subKey, const QString& name);
// Writes, always overwriting, subKey + "\DefaultIcon", "\RegisteredLocation"
// and "\shell\open\command" for the program. Raises as WriteString.
void WriteAssoc(GlobalUtils::TRegRoot root, const QString& subKey, const QString& programPath);

// The open command of the program: the quoted program path, " -install ",
// and "%1" between double quotes.
QString ShellOpenCommand(const QString& programPath);
// The program path as one quoted argument of a desktop entry's Exec line.
QString DesktopExecQuote(const QString& programPath);
// A text as the value of a desktop entry's string key: a backslash doubled,
// line breaks and tabs as "\n", "\r", "\t".
QString DesktopValue(const QString& text);

// Registers the extensions (SHELLEXTS when the list is empty) for the
// program. Without overwrite an extension key that exists already is left
// as it is. Raises ERegistryException, or EFCreateError when a desktop file
// cannot be written.
void SetupShellExt(const QString& programPath, const QStringList& extensions, bool overwrite);
// Removes the registration: the extension keys of SHELLEXTS that point to
// the program identifier, the identifier's key and the desktop files.
void RemoveShellExt();
// Whether a registration records where its program is.
bool IsShellExtRegistered();
// The extensions of SHELLEXTS registered for the program, when the
// registration records this program path (letter case not counted); empty
// otherwise.
QStringList GetExtsAssocWithInstance(const QString& programPath);
// Marks the registration as made by a portable run, to be removed later.
void SetDeleteShellExtOnExitFlag();
// Removes a portable run's registration whose program is no longer there.
void CheckAndClearLeftOverUFDRegistration();

// The MIME type the desktop's database (the "mime/globs2" files of the
// user's and the system's data folders) gives "*.<ext>" when it is not one
// of ours; empty when it gives none.
QString ForeignMimeTypeOf(const QString& ext);

// The data folder the desktop files go to, with no trailing "/".
QString XdgDataFolder();
// The desktop files of the registration.
QString XdgMimePackageFile();
QString XdgDesktopFile();

// Tests see the cache refreshes instead of running them: while the guard
// lives its hook is called with each program and its arguments, and nothing
// runs (an empty hook runs them again); the hook before comes back after.
using TXdgRefreshHook = std::function<void(const QString& program, const QStringList& arguments)>;
class TScopedXdgRefreshHook {
public:
    explicit TScopedXdgRefreshHook(TXdgRefreshHook hook);
    ~TScopedXdgRefreshHook();
    TScopedXdgRefreshHook(const TScopedXdgRefreshHook&) = delete;
    TScopedXdgRefreshHook& operator=(const TScopedXdgRefreshHook&) = delete;

private:
    TXdgRefreshHook FPrevious;
};

// ---- The install hand-over ----

// The operation code of a file to install.
inline constexpr quint32 COPYDATA_INSTALL_DWDATA = 0x7C88542F;
// The bytes before the payload, and the most payload a receiver takes.
inline constexpr int HANDOVER_HEADER_SIZE = 8;
inline constexpr int HANDOVER_MAX_PAYLOAD = 64 * 1024;
// The receiver's answer to a whole request.
inline constexpr quint32 HANDOVER_NOT_HANDLED = 0;
inline constexpr quint32 HANDOVER_HANDLED = 1;

struct THandOverRequest {
    quint32 op = 0;
    QByteArray payload;
    friend bool operator==(const THandOverRequest&, const THandOverRequest&) = default;
};
// The bytes of a request on the wire.
QByteArray EncodeHandOverRequest(const THandOverRequest& request);
// The request of all the bytes one connection carried; none when they are
// shorter than a header, when the length is above the bound, or when it is
// not the number of bytes that follow.
std::optional<THandOverRequest> DecodeHandOverRequest(const QByteArray& message);
// A file the program can install or open when handed over: a module, Bible
// text, word database, language, skin, picture, text or help file (the
// file registry's installable kinds), one of the registered extensions, or
// an archive of a kind the install window lists modules from.
bool IsInstallableFile(const QString& path);
// The path of an install request when it is valid UTF-8 without NUL and
// names an existing installable file; empty otherwise.
QString InstallPathFromRequest(const THandOverRequest& request);

// Sends one request to the main window listening on serverName (a full
// socket path). True when the receiver is of this user and took every byte.
// With `handled`, waits (within the same time) for the answer: true for
// "handled", false for "not handled", none when no answer came.
bool SendHandOverRequest(const QString& serverName, const THandOverRequest& request, int timeoutMs = 5000,
                         std::optional<bool>* handled = nullptr);

// The receiving end of the hand-over: listens on a socket that only this
// user may open and calls the handler with a copy of each whole request,
// on the thread that made it, from its event loop: a queued call after the
// request was taken off its connection, never inside a socket's signal, so
// the handler may ask the reader something (a loop of its own) while the
// sender closes. The handler's result is the answer (true: handled) to a
// sender still connected then.
class THandOverReceiver {
public:
    using THandler = std::function<bool(const THandOverRequest& request)>;
    explicit THandOverReceiver(THandler handler);
    ~THandOverReceiver();
    THandOverReceiver(const THandOverReceiver&) = delete;
    THandOverReceiver& operator=(const THandOverReceiver&) = delete;
    // Listens on serverName (a stale socket there is replaced); false when
    // it cannot, ErrorString() then telling why.
    bool Listen(const QString& serverName);
    QString ServerName() const;
    QString ErrorString() const { return FError; }

private:
    void Accept();

    THandler FHandler;
    QString FError;
    std::unique_ptr<QLocalServer> FServer;
};

// "-install" followed by an existing file, and a main window of the program
// runs (Utils::UniqueInstance2): the file's absolute path is sent to it.
// True when it was handed over (the caller then ends the program).
bool CheckAndHandleInstallCommandLineParamEarly();
