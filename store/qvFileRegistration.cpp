#include "qvFileRegistration.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include <utility>

using GlobalUtils::TRegRoot;

const QStringList SHELLEXTS = {QStringLiteral("qvm"),   QStringLiteral("ont"),   QStringLiteral("ot"),
                               QStringLiteral("nt"),    QStringLiteral("qvzip"), QStringLiteral("qvdb")};
const QString SHELLEXT_PROGID = QStringLiteral("QuorvelModule");
const QString FILE_TYPE_DESCRIPTION = QStringLiteral("Module for Quorvel Bible Software");
const QString MODULE_MIME_PREFIX = QStringLiteral("application/x-quorvel-module-");

namespace {
const QString kClassesKey = QStringLiteral("Software\\Classes");
const QString kProgIdKey = kClassesKey + u'\\' + SHELLEXT_PROGID;
const QString kLocationKey = kProgIdKey + QStringLiteral("\\RegisteredLocation");
const QString kModeName = QStringLiteral("Mode");
const QString kPortableMode = QStringLiteral("UFD");

// Both refreshes together never hold the caller up longer than this.
constexpr int kRefreshBudgetMs = 4000;

TXdgRefreshHook g_refreshHook;

QString ExtKey(const QString& ext)
{
    return kClassesKey + QStringLiteral("\\.") + ext;
}

// The MIME type name of an extension; empty when the extension holds
// characters a MIME subtype may not, so it gets no type of its own.
QString MimeTypeOf(const QString& ext)
{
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

// A value of a desktop entry: backslashes and control characters escaped.
QString DesktopValue(const QString& text)
{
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

void SaveFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
}

// The extensions whose key points to the program identifier, any of them,
// not only SHELLEXTS: the preferences may register others.
QStringList RegisteredExtensions()
{
    QStringList exts;
    for (const QString& key : GlobalUtils::RegistrySubKeys(kClassesKey, TRegRoot::CurrentUser))
        if (key.size() > 1 && key.startsWith(u'.') && ReadString(TRegRoot::CurrentUser, kClassesKey + u'\\' + key, {}) == SHELLEXT_PROGID)
            exts += key.mid(1);
    return exts;
}

QByteArray MimePackage(const QStringList& mimeTypes, const QStringList& exts)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    w.writeStartElement(QStringLiteral("mime-info"));
    for (qsizetype i = 0; i < mimeTypes.size(); ++i) {
        w.writeStartElement(QStringLiteral("mime-type"));
        w.writeAttribute(QStringLiteral("type"), mimeTypes[i]);
        w.writeTextElement(QStringLiteral("comment"), FILE_TYPE_DESCRIPTION);
        w.writeEmptyElement(QStringLiteral("glob"));
        w.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + exts[i]);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

QByteArray DesktopEntry(const QString& programPath, const QStringList& mimeTypes)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n");
    text += QStringLiteral("Name=") + DesktopValue(FILE_TYPE_DESCRIPTION) + u'\n';
    text += QStringLiteral("Exec=") + DesktopValue(DesktopExecQuote(programPath) + QStringLiteral(" -install %f")) + u'\n';
    text += QStringLiteral("NoDisplay=true\n");
    text += QStringLiteral("MimeType=");
    for (const QString& type : mimeTypes)
        text += type + u';';
    text += u'\n';
    return text.toUtf8();
}

// Writes the desktop files from what the registry now holds.
void WriteXdgFiles()
{
    if (XdgDataFolder().isEmpty())
        return;
    QStringList exts, mimeTypes;
    for (const QString& ext : RegisteredExtensions()) {
        const QString type = MimeTypeOf(ext);
        if (!type.isEmpty() && !mimeTypes.contains(type)) {
            exts += ext.toLower();
            mimeTypes += type;
        }
    }
    SaveFile(XdgMimePackageFile(), MimePackage(mimeTypes, exts));
    SaveFile(XdgDesktopFile(), DesktopEntry(ReadString(TRegRoot::CurrentUser, kLocationKey, {}), mimeTypes));
}

void RunRefresh(const QString& program, const QStringList& arguments, const QDeadlineTimer& deadline)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return;
    QProcess p;
    p.setProgram(exe);
    p.setArguments(arguments);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(int(deadline.remainingTime())))
        return;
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
    return GlobalUtils::ReadRegistryString(subKey, name, root);
}

void WriteAssoc(TRegRoot root, const QString& subKey, const QString& programPath)
{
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
    return DesktopExecQuote(programPath) + QStringLiteral(" -install \"%1\"");
}

// ---- Registration ----

void SetupShellExt(const QString& programPath, const QStringList& extensions, bool overwrite)
{
    const QStringList& exts = extensions.isEmpty() ? SHELLEXTS : extensions;
    for (const QString& ext : exts)
        WriteString(TRegRoot::CurrentUser, ExtKey(ext), SHELLEXT_PROGID, overwrite);
    WriteString(TRegRoot::CurrentUser, kProgIdKey, FILE_TYPE_DESCRIPTION, true);
    WriteAssoc(TRegRoot::CurrentUser, kProgIdKey, programPath);
    WriteXdgFiles();
    NotifyAssociationsChanged();
}

void RemoveShellExt()
{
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
    return !ReadString(TRegRoot::CurrentUser, kLocationKey, {}).isEmpty();
}

QStringList GetExtsAssocWithInstance(const QString& programPath)
{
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
    WriteString(TRegRoot::CurrentUser, kLocationKey, kModeName, true, kPortableMode);
}

void CheckAndClearLeftOverUFDRegistration()
{
    if (ReadString(TRegRoot::CurrentUser, kLocationKey, kModeName) != kPortableMode)
        return;
    const QString location = ReadString(TRegRoot::CurrentUser, kLocationKey, {});
    if (location.isEmpty() || !QFileInfo(location).isFile())
        RemoveShellExt();
}

// ---- Desktop files ----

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

TScopedXdgRefreshHook::TScopedXdgRefreshHook(TXdgRefreshHook hook)
    : FPrevious(std::exchange(g_refreshHook, std::move(hook)))
{
}

TScopedXdgRefreshHook::~TScopedXdgRefreshHook()
{
    g_refreshHook = std::move(FPrevious);
}
