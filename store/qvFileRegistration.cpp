/*
 * Ties module files to the program for the current user, and passes a file to install from a newly
 * started process to a running one. The registry holds the associations, and the desktop entry and
 * MIME package are written out of it, so registry values are written first, then the files, then
 * the desktop caches are refreshed. The hand-over is one length-prefixed message over a local
 * socket: the sender connects, checks who listens, writes and may wait for a four-byte answer. The
 * receiver collects bytes per connection under a time limit and calls its handler later from the
 * event loop. Both ends compare user ids before any request bytes are sent or read.
 */
#include "qvFileRegistration.h"

#include "qvDebug.h"
#include "qvFileManager.h"
#include "uUtils.h"
#include "qvSystem.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QXmlStreamWriter>

#include <utility>

#include <sys/socket.h>
#include <unistd.h>

using GlobalUtils::TRegRoot;

// Written without the dot, unlike the extensions TFileManager's tests take. ExtKey adds the dot
// itself, so an entry given as ".qvm" would produce the key "..qvm".
const QStringList SHELLEXTS = {QStringLiteral("qvm"),   QStringLiteral("ont"),   QStringLiteral("ot"),
                               QStringLiteral("nt"),    QStringLiteral("qvzip"), QStringLiteral("qvdb")};
// Ownership is decided by comparing an extension key's value with this text. Changing it would
// make existing registrations look like another program's, and RemoveShellExt would no longer
// delete them.
const QString SHELLEXT_PROGID = QStringLiteral("QuorvelModule");
const QString FILE_TYPE_DESCRIPTION = QStringLiteral("Module for Quorvel Bible Software");
// Also the mark by which ForeignMimeTypeOf tells this program's types from others, so a type built
// without this prefix would count as foreign.
const QString MODULE_MIME_PREFIX = QStringLiteral("application/x-quorvel-module-");

namespace {
const QString kClassesKey = QStringLiteral("Software\\Classes");
// Built from SHELLEXT_PROGID, which must stay defined above it: constants of one source file are
// initialized from top to bottom.
const QString kProgIdKey = kClassesKey + u'\\' + SHELLEXT_PROGID;
const QString kLocationKey = kProgIdKey + QStringLiteral("\\RegisteredLocation");
// A named value beside the unnamed one of RegisteredLocation, which holds the program path. The
// two can therefore be written separately.
const QString kModeName = QStringLiteral("Mode");
const QString kPortableMode = QStringLiteral("UFD");

// Both refreshes together never hold the caller up longer than this.
constexpr int kRefreshBudgetMs = 4000;

// Set only through TScopedXdgRefreshHook and shared by the whole process without a lock.
TXdgRefreshHook g_refreshHook;

QString ExtKey(const QString& ext)
{
    return kClassesKey + QStringLiteral("\\.") + ext;
}

// The MIME type name of an extension; empty when the extension holds
// characters a MIME subtype may not, so it gets no type of its own.
QString MimeTypeOf(const QString& ext)
{
    // Lower-casing comes first, so the check below needs only the small letters and "QVM" and
    // "qvm" give the same type, application/x-quorvel-module-qvm. An extension such as "a b" fails
    // on the blank and gets no type.
    const QString lower = ext.toLower();
    if (lower.isEmpty())
        return {};
    for (const QChar c : lower) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' ||
                        c == u'_';
        if (!ok)
            return {};
    }
    return MODULE_MIME_PREFIX + lower;
}

}  // namespace

// A value of a desktop entry: backslashes and control characters escaped.
QString DesktopValue(const QString& text)
{
    // A raw line feed would end the value and let the rest of the text be read as another line of
    // the entry. A tab in a path becomes the two characters \t.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

void SaveFile(const QString& path, const QByteArray& data)
{
    // QSaveFile writes to a temporary file in the target's own folder, so that folder has to exist
    // before open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    // The steps run in this order and stop at the first failure. Until the commit the earlier file
    // is still in place, so a failed open or write leaves the desktop with the old contents. The
    // caller gets an exception, not a result to test.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !GlobalUtils::CommitWhole(f))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
}

// The extensions whose key points to the program identifier, any of them,
// not only SHELLEXTS: the preferences may register others.
QStringList RegisteredExtensions()
{
    // Reads the unnamed value of each subkey that begins with a dot; a key that is only "." is
    // passed over. An extension whose key names another program is left out, and WriteXdgFiles
    // then declares no type for it.
    QStringList exts;
    for (const QString& key : GlobalUtils::RegistrySubKeys(kClassesKey, TRegRoot::CurrentUser))
        if (key.size() > 1 && key.startsWith(u'.') && ReadString(TRegRoot::CurrentUser, kClassesKey + u'\\' + key, {}) == SHELLEXT_PROGID)
            exts += key.mid(1);
    return exts;
}

// The two lists run in parallel: exts[i] is the extension of mimeTypes[i]. WriteXdgFiles appends
// to both in the same step to keep them so.
QByteArray MimePackage(const QStringList& mimeTypes, const QStringList& exts)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // Called before any element is open, so the declaration lands on the next one started,
    // mime-info, and covers everything inside it.
    w.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    w.writeStartElement(QStringLiteral("mime-info"));
    for (qsizetype i = 0; i < mimeTypes.size(); ++i) {
        w.writeStartElement(QStringLiteral("mime-type"));
        w.writeAttribute(QStringLiteral("type"), mimeTypes[i]);
        w.writeTextElement(QStringLiteral("comment"), FILE_TYPE_DESCRIPTION);
        // The attribute written next still belongs to this empty element, giving for "qvm" a glob
        // with the pattern "*.qvm". The end call after it closes mime-type, as an empty element
        // needs none.
        w.writeEmptyElement(QStringLiteral("glob"));
        w.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + exts[i]);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

QByteArray DesktopEntry(const QString& programPath, const QStringList& mimeTypes, const QString& mode)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n");
    text += QStringLiteral("Name=") + DesktopValue(FILE_TYPE_DESCRIPTION) + u'\n';
    // Two layers of escaping, undone by the desktop in reverse order. For /opt/a$b the quoting
    // gives "/opt/a\$b", and DesktopValue then doubles the backslash to "/opt/a\\$b". The %f is
    // added after the quoting, so its percent sign stays single and is replaced by the file's
    // path.
    text += QStringLiteral("Exec=") + DesktopValue(DesktopExecQuote(programPath) + QStringLiteral(" -install %f")) + u'\n';
    text += QStringLiteral("NoDisplay=true\n");
    text += QStringLiteral("MimeType=");
    for (const QString& type : mimeTypes)
        text += type + u';';
    text += u'\n';
    text += QStringLiteral("X-Quorvel-RegisteredLocation=") + DesktopValue(programPath) + u'\n';
    // Without a mode the line is left out altogether, so an ordinary registration carries no mark.
    if (!mode.isEmpty())
        text += QStringLiteral("X-Quorvel-Mode=") + DesktopValue(mode) + u'\n';
    return text.toUtf8();
}

// Writes the desktop files from what the registry now holds.
void WriteXdgFiles()
{
    // With an empty data folder the two paths would begin at the root of the file system, as
    // "/mime/packages/...".
    if (XdgDataFolder().isEmpty())
        return;
    QStringList exts, mimeTypes;
    for (const QString& ext : RegisteredExtensions()) {
        const QString type = MimeTypeOf(ext);
        // Keys that differ only in case, such as ".qvm" and ".QVM", lead to one type. The first is
        // kept, so a type is not declared twice.
        if (!type.isEmpty() && !mimeTypes.contains(type)) {
            exts += ext.toLower();
            mimeTypes += type;
        }
    }
    SaveFile(XdgMimePackageFile(), MimePackage(mimeTypes, exts));
    SaveFile(XdgDesktopFile(), DesktopEntry(ReadString(TRegRoot::CurrentUser, kLocationKey, {}), mimeTypes,
                                            ReadString(TRegRoot::CurrentUser, kLocationKey, kModeName)));
}

void RunRefresh(const QString& program, const QStringList& arguments, const QDeadlineTimer& deadline)
{
    // A desktop without the tool is an ordinary case and passes silently.
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return;
    QProcess p;
    p.setProgram(exe);
    p.setArguments(arguments);
    // With the null device as input, a tool that tries to read gets an end of file at once and
    // does not wait for the terminal; its output and messages are dropped.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(int(deadline.remainingTime())))
        return;
    // The deadline is shared by the calls: if the first tool used 3000 of the 4000 ms, the second
    // has 1000 left. A tool that overruns is killed, and the short wait lets it be collected
    // before p is destroyed.
    if (!p.waitForFinished(int(deadline.remainingTime()))) {
        p.kill();
        p.waitForFinished(500);
    }
}

// Tells the desktop that associations changed: its MIME and application
// caches are rebuilt. Failures do not matter; the desktop rescans later.
void NotifyAssociationsChanged()
{
    const QString data = XdgDataFolder();
    if (data.isEmpty())
        return;
    const QList<std::pair<QString, QStringList>> refreshes = {
        {QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")}},
        {QStringLiteral("update-desktop-database"), {data + QStringLiteral("/applications")}},
    };
    // Tested before the environment variable, so a hook receives both calls even where
    // QV_NO_XDG_REFRESH is "1". With a hook set, no process is started.
    if (g_refreshHook) {
        for (const auto& [program, arguments] : refreshes)
            g_refreshHook(program, arguments);
        return;
    }
    if (qgetenv("QV_NO_XDG_REFRESH") == "1")
        return;
    const QDeadlineTimer deadline(kRefreshBudgetMs);
    for (const auto& [program, arguments] : refreshes)
        RunRefresh(program, arguments, deadline);
}
}  // namespace

// ---- Registry values ----

void WriteString(TRegRoot root, const QString& subKey, const QString& name, bool overwrite, const QString& value)
{
    // The test is for the key, not for the named value. Without overwrite an existing key keeps
    // everything it has, and a value it lacks is not added either.
    if (!overwrite && GlobalUtils::RegistryKeyExists(subKey, root))
        return;
    if (!GlobalUtils::WriteRegistryString(subKey, name, value, root))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name.isEmpty() ? subKey : name));
}

void WriteString(TRegRoot root, const QString& subKey, const QString& value, bool overwrite)
{
    WriteString(root, subKey, QString(), overwrite, value);
}

QString ReadString(TRegRoot root, const QString& subKey, const QString& name)
{
    // An empty name reads the key's own unnamed value, the counterpart of writing with an empty
    // name.
    return GlobalUtils::ReadRegistryString(subKey, name, root);
}

void WriteAssoc(TRegRoot root, const QString& subKey, const QString& programPath)
{
    // All three values are overwritten each time, so icon, location and command name the same
    // program after a program has moved or another copy has registered.
    WriteString(root, subKey + QStringLiteral("\\DefaultIcon"), programPath, true);
    WriteString(root, subKey + QStringLiteral("\\RegisteredLocation"), programPath, true);
    WriteString(root, subKey + QStringLiteral("\\shell\\open\\command"), ShellOpenCommand(programPath), true);
}

QString DesktopExecQuote(const QString& programPath)
{
    QString out;
    out.reserve(programPath.size() + 2);
    out += u'"';
    for (const QChar c : programPath) {
        // Inside double quotes these four characters need a backslash, while a percent sign would
        // start a field code and is doubled. /opt/a$b%c becomes "/opt/a\$b%%c", quotes included.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    out += u'"';
    return out;
}

QString ShellOpenCommand(const QString& programPath)
{
    // The %1 is appended after the quoting; passed through DesktopExecQuote it would become %%1
    // and stand for a literal percent sign.
    return DesktopExecQuote(programPath) + QStringLiteral(" -install \"%1\"");
}

// ---- Registration ----

void SetupShellExt(const QString& programPath, const QStringList& extensions, bool overwrite)
{
    const QStringList& exts = extensions.isEmpty() ? SHELLEXTS : extensions;
    for (const QString& ext : exts) {
        // Without overwrite an extension has two protections: a type that another package declares
        // for it stops it here, and an existing registry key stops it inside WriteString. With
        // overwrite both are passed over.
        if (!overwrite) {
            const QString foreign = ForeignMimeTypeOf(ext);
            if (!foreign.isEmpty()) {
                debug(QStringLiteral("File types: \"*.%1\" is left to %2").arg(ext, foreign));
                continue;
            }
        }
        WriteString(TRegRoot::CurrentUser, ExtKey(ext), SHELLEXT_PROGID, overwrite);
    }
    // The identifier and its program path come before WriteXdgFiles, which reads the path back
    // from the registry for the Exec line.
    WriteString(TRegRoot::CurrentUser, kProgIdKey, FILE_TYPE_DESCRIPTION, true);
    WriteAssoc(TRegRoot::CurrentUser, kProgIdKey, programPath);
    WriteXdgFiles();
    NotifyAssociationsChanged();
}

void RemoveShellExt()
{
    // The value is compared first, so an extension that has since been given to another program
    // keeps its key.
    for (const QString& ext : SHELLEXTS)
        if (ReadString(TRegRoot::CurrentUser, ExtKey(ext), {}) == SHELLEXT_PROGID)
            GlobalUtils::DeleteRegistryKey(ExtKey(ext), TRegRoot::CurrentUser);
    GlobalUtils::DeleteRegistryKey(kProgIdKey, TRegRoot::CurrentUser);
    if (!XdgDataFolder().isEmpty()) {
        QFile::remove(XdgMimePackageFile());
        QFile::remove(XdgDesktopFile());
    }
    NotifyAssociationsChanged();
}

bool IsShellExtRegistered()
{
    // Says that some copy of the program is registered, not which one; GetExtsAssocWithInstance
    // compares the path.
    return !ReadString(TRegRoot::CurrentUser, kLocationKey, {}).isEmpty();
}

QStringList GetExtsAssocWithInstance(const QString& programPath)
{
    // The identifier has a single location, so another copy's registration gives an empty list
    // even though the extension keys point to the same identifier.
    const QString location = ReadString(TRegRoot::CurrentUser, kLocationKey, {});
    if (location.compare(programPath, Qt::CaseInsensitive) != 0)
        return {};
    QStringList exts;
    for (const QString& ext : SHELLEXTS)
        if (ReadString(TRegRoot::CurrentUser, ExtKey(ext), {}) == SHELLEXT_PROGID)
            exts += ext;
    return exts;
}

void SetDeleteShellExtOnExitFlag()
{
    // The write can create the key where nothing was registered. The files are therefore rewritten
    // only when a program path is present too; otherwise a desktop entry with an empty program
    // would appear.
    WriteString(TRegRoot::CurrentUser, kLocationKey, kModeName, true, kPortableMode);
    // The desktop entry carries the mark too.
    if (IsShellExtRegistered())
        WriteXdgFiles();
}

void CheckAndClearLeftOverUFDRegistration()
{
    if (ReadString(TRegRoot::CurrentUser, kLocationKey, kModeName) != kPortableMode)
        return;
    // Two conditions must hold before anything is removed: the registration carries the portable
    // mark, and its program file is no longer there. A marked registration whose program can still
    // be found stays.
    const QString location = ReadString(TRegRoot::CurrentUser, kLocationKey, {});
    if (location.isEmpty() || !QFileInfo(location).isFile())
        RemoveShellExt();
}

// ---- Desktop files ----

QString ForeignMimeTypeOf(const QString& ext)
{
    if (ext.isEmpty())
        return {};
    const QString glob = QStringLiteral("*.") + ext;
    // The user's own data folder is put in front if the standard list lacks it, so its
    // declarations are looked at before those of the system folders.
    QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const QString home = XdgDataFolder();
    if (!home.isEmpty() && !dirs.contains(home))
        dirs.prepend(home);
    for (const QString& dir : std::as_const(dirs)) {
        QFile f(dir + QStringLiteral("/mime/globs2"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "weight:type:glob[:flags]" lines; "#" begins a comment.
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // For the extension "nt", the line "50:text/x-sample:*.nt" splits into weight, type
            // and glob and returns "text/x-sample". The weight is not compared: the first foreign
            // match wins.
            const QStringList parts = line.split(u':');
            if (parts.size() < 3 || parts[2].compare(glob, Qt::CaseInsensitive) != 0)
                continue;
            // A match of this program's own is passed over and the search goes on. Otherwise an
            // earlier registration would make its own extensions look taken.
            if (!parts[1].startsWith(MODULE_MIME_PREFIX))
                return parts[1];
        }
    }
    return {};
}

QString XdgDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString XdgMimePackageFile()
{
    return XdgDataFolder() + QStringLiteral("/mime/packages/quorvel-modules.xml");
}

QString XdgDesktopFile()
{
    return XdgDataFolder() + QStringLiteral("/applications/quorvel-module.desktop");
}

// Takes the place of the current hook and keeps it for the destructor to put back. Nested objects
// must therefore end in the reverse order of their creation, as local variables do.
TScopedXdgRefreshHook::TScopedXdgRefreshHook(TXdgRefreshHook hook)
    : FPrevious(std::exchange(g_refreshHook, std::move(hook)))
{
}

TScopedXdgRefreshHook::~TScopedXdgRefreshHook()
{
    g_refreshHook = std::move(FPrevious);
}

// ---- The install hand-over ----

namespace {

// Limits of one incoming request: a sender that stalls or streams on is cut.
constexpr int kReceiveLimitMs = 5000;

// Lowest byte first whatever the machine's own order: 0x01020304 is appended as 04 03 02 01.
void PutLE32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

quint32 GetLE32(const QByteArray& in, int at)
{
    // The caller makes sure that four bytes exist from at on. The step through quint8 matters
    // where char is signed: a byte FF would otherwise widen to FFFFFFFF and overwrite the higher
    // bytes.
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(in[at + i])) << (8 * i);
    return v;
}

// The user the other end of a connected local socket runs as.
std::optional<uid_t> PeerUid(qintptr fd)
{
    // The kernel supplies these credentials, so the other end cannot state a user id of its own
    // choosing. No answer, or one of another size, gives no user, and SameUser then says no.
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return std::nullopt;
    return cred.uid;
}

bool SameUser(qintptr fd)
{
    const std::optional<uid_t> uid = PeerUid(fd);
    return uid && *uid == ::getuid();
}

}  // namespace

QByteArray EncodeHandOverRequest(const THandOverRequest& request)
{
    // The layout is the operation at offset 0, the payload length at offset 4, then the payload.
    // The size limit is not checked here; senders check it before they encode.
    QByteArray out;
    out.reserve(HANDOVER_HEADER_SIZE + request.payload.size());
    PutLE32(out, request.op);
    PutLE32(out, quint32(request.payload.size()));
    out += request.payload;
    return out;
}

std::optional<THandOverRequest> DecodeHandOverRequest(const QByteArray& message)
{
    if (message.size() < HANDOVER_HEADER_SIZE)
        return std::nullopt;
    // The length must match exactly: a field saying 20 needs 20 bytes after the header, and
    // neither 19 nor 21 will do. The upper limit is tested before the value is converted and
    // compared.
    const quint32 length = GetLE32(message, 4);
    if (length > quint32(HANDOVER_MAX_PAYLOAD) || qsizetype(length) != message.size() - HANDOVER_HEADER_SIZE)
        return std::nullopt;
    return THandOverRequest{GetLE32(message, 0), message.mid(HANDOVER_HEADER_SIZE)};
}

bool IsInstallableFile(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return false;
    // Archives go to the install window, which lists the modules inside.
    static const QStringList archives{QStringLiteral("zip"), QStringLiteral("7z"),  QStringLiteral("rar"),
                                      QStringLiteral("gz"),  QStringLiteral("bz2"), QStringLiteral("tar"),
                                      QStringLiteral("iso"), QStringLiteral("rpm"), QStringLiteral("deb"),
                                      QStringLiteral("cab"), QStringLiteral("exe")};
    // The suffix is what follows the last dot, so "a.tar.gz" is tested as "gz". SHELLEXTS
    // contributes "qvzip", which the file manager's test does not know.
    return TFileManager::IsQVModuleFileFromExt(path) || SHELLEXTS.contains(fi.suffix(), Qt::CaseInsensitive) ||
           archives.contains(fi.suffix(), Qt::CaseInsensitive);
}

QString InstallPathFromRequest(const THandOverRequest& request)
{
    // A NUL is refused because the system's file functions end a path there, so the file opened
    // could differ from the one checked.
    if (request.op != COPYDATA_INSTALL_DWDATA || request.payload.isEmpty() || request.payload.contains('\0'))
        return {};
    // Stateless makes a character cut off at the end of the payload an error too. Bad bytes are
    // refused and not replaced, since a replaced character would name a different file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = utf8(request.payload);
    if (utf8.hasError() || !QFileInfo(path).isAbsolute() || !IsInstallableFile(path))
        return {};
    return path;
}

bool SendHandOverRequest(const QString& serverName, const THandOverRequest& request, int timeoutMs,
                         std::optional<bool>* handled)
{
    // Cleared before anything can fail, so an empty value afterwards means that no complete answer
    // came. The return value says only that the request was written.
    if (handled)
        handled->reset();
    if (request.payload.size() > HANDOVER_MAX_PAYLOAD)
        return false;
    // One deadline covers connecting, writing, the answer and the closing; each step gets what the
    // earlier ones left over.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    // Only a main window of this user gets the path.
    if (!SameUser(socket.socketDescriptor())) {
        debug(QStringLiteral("Install hand-over: the listener is another user's: ") + serverName);
        socket.abort();
        return false;
    }
    socket.write(EncodeHandOverRequest(request));
    // write only fills the socket's buffer. Without an event loop running, these waits are what
    // moves the bytes out.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    if (handled) {
        // The answer may come together with the close: what is buffered
        // stays readable after it.
        QByteArray answer = socket.read(4);
        while (answer.size() < 4 && socket.waitForReadyRead(int(deadline.remainingTime())))
            answer += socket.read(4 - answer.size());
        answer += socket.read(4 - answer.size());
        if (answer.size() == 4)
            *handled = GetLE32(answer, 0) == HANDOVER_HANDLED;
    }
    socket.disconnectFromServer();
    // Closing may finish at once when nothing is pending, and waiting on an unconnected socket is
    // an error in Qt.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(int(deadline.remainingTime()));
    return true;
}

THandOverReceiver::THandOverReceiver(THandler handler) : FHandler(std::move(handler)) {}

THandOverReceiver::~THandOverReceiver()
{
    if (FServer) {
        // Read before close, which clears the server's name.
        const QString name = FServer->fullServerName();
        FServer->close();
        QLocalServer::removeServer(name);
    }
}

bool THandOverReceiver::Listen(const QString& serverName)
{
    auto server = std::make_unique<QLocalServer>();
    // Owner-only socket; the folder it lives in is the user's private one.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // On Unix a socket file left by a process that ended abruptly would make listen fail with the
    // address in use.
    QLocalServer::removeServer(serverName);
    if (!server->listen(serverName)) {
        FError = server->errorString();
        debug(QStringLiteral("Install hand-over: cannot listen on ") + serverName + QStringLiteral(": ") + FError);
        return false;
    }
    FError.clear();
    // The server is the context object, so the connection ends with it. The signal comes from the
    // event loop, by which time FServer is set for Accept to use.
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { Accept(); });
    FServer = std::move(server);
    return true;
}

QString THandOverReceiver::ServerName() const
{
    return FServer ? FServer->fullServerName() : QString();
}

void THandOverReceiver::Accept()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        if (!SameUser(socket->socketDescriptor())) {
            debug(QStringLiteral("Install hand-over: a connection of another user refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // What came so far, and whether the request was answered (or gone).
        auto received = std::make_shared<QByteArray>();
        // Shared by the closures below, which are copied into several connections and outlive this
        // loop. Once set, neither the time limit nor later bytes can start a second answer.
        auto done = std::make_shared<bool>(false);
        const QPointer<QLocalSocket> guard(socket);
        // A child of the socket and deleted with it, which is why answer tests the guard before it
        // touches the timer.
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        // Answers once and closes; the handler may run an event loop of its
        // own (a question), in which the sender may go and the socket with it.
        const auto answer = [guard, done, limit](bool handled) {
            *done = true;
            if (!guard)
                return;
            limit->stop();
            if (guard->state() != QLocalSocket::ConnectedState)
                return;
            QByteArray bytes;
            PutLE32(bytes, handled ? HANDOVER_HANDLED : HANDOVER_NOT_HANDLED);
            guard->write(bytes);
            // Bytes still waiting to be written are sent before the connection closes, so the
            // answer is not lost.
            guard->disconnectFromServer();
        };
        const auto drop = [answer](const QString& why) {
            debug(QStringLiteral("Install hand-over: ") + why);
            answer(false);
        };
        // The limit applies to receiving only. A whole request sets done before its handler is
        // queued, so a handler that waits long for the reader is not cut off here.
        QObject::connect(limit, &QTimer::timeout, socket, [done, drop] {
            if (!*done)
                drop(QStringLiteral("a request took too long; not handled"));
        });
        limit->start(kReceiveLimitMs);
        // Reads what came (never more than one whole request and a byte) and
        // answers once the request is whole or cannot become so.
        const auto step = [this, socket, received, done, answer, drop](bool closing) {
            if (*done)
                return;
            *received += socket->read(HANDOVER_HEADER_SIZE + HANDOVER_MAX_PAYLOAD + 1 - received->size());
            if (received->size() < HANDOVER_HEADER_SIZE) {
                // The sender has gone and nothing can be answered. A connection that brought no
                // bytes at all ends without a log line.
                if (closing) {
                    *done = true;
                    if (!received->isEmpty())
                        debug(QStringLiteral("Install hand-over: a request cut short dropped"));
                }
                return;
            }
            // The length is judged as soon as the header is there, so an oversized request is
            // refused without waiting for its payload.
            const quint32 length = GetLE32(*received, 4);
            if (length > quint32(HANDOVER_MAX_PAYLOAD))
                return drop(QStringLiteral("an oversized request; not handled"));
            const qsizetype whole = HANDOVER_HEADER_SIZE + qsizetype(length);
            if (received->size() > whole)
                return drop(QStringLiteral("bytes beyond the request's length; not handled"));
            if (received->size() < whole) {
                if (closing) {
                    *done = true;
                    debug(QStringLiteral("Install hand-over: a request cut short dropped"));
                }
                return;
            }
            std::optional<THandOverRequest> request = DecodeHandOverRequest(*received);
            Q_ASSERT(request);
            *done = true;
            if (!request)
                return answer(false);
            // The request is a copy, taken off the connection; the handler
            // runs from the event loop once this signal has returned. It may
            // run a loop of its own (a question), in which the sender may
            // close and its socket be deleted: inside the socket's signal
            // that would return into a deleted object. Dropped with the
            // server when the receiver goes first.
            QMetaObject::invokeMethod(
                FServer.get(),
                [handler = FHandler, request = std::move(*request), answer] {
                    // A receiver without a handler answers "not handled". The handler runs first,
                    // and its result goes out only if the sender is still connected.
                    answer(handler && handler(request));
                },
                Qt::QueuedConnection);
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [step] { step(false); });
        // The last bytes can arrive together with the close, so they are read and judged before
        // the socket is released.
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, step] {
            step(true);
            socket->deleteLater();
        });
        // Bytes may have come before the connections were made.
        if (socket->bytesAvailable() > 0)
            step(false);
    }
}

bool CheckAndHandleInstallCommandLineParamEarly()
{
    // True only when a running instance has been sent the whole request; a missing parameter, a
    // path that is no file, no instance or a failed sending give false. No answer is asked for, so
    // true does not mean that the file was installed.
    if (GlobalUtils::isParamPresent(QStringLiteral("-install")) <= 0)
        return false;
    const QFileInfo file(GlobalUtils::ParamValue(QStringLiteral("-install")));
    if (!file.isFile())
        return false;
    const QString server = Utils::UniqueInstance2();
    if (server.isEmpty())
        return false;
    // The running window has another current folder: the path goes whole.
    const THandOverRequest request{COPYDATA_INSTALL_DWDATA, file.absoluteFilePath().toUtf8()};
    // A relative "mods/a.qvm" given in /srv/x travels as /srv/x/mods/a.qvm; InstallPathFromRequest
    // refuses a path that is not absolute.
    if (request.payload.size() > HANDOVER_MAX_PAYLOAD || !SendHandOverRequest(server, request))
        return false;
    debug(QStringLiteral("Install hand-over: sent to ") + server);
    return true;
}
