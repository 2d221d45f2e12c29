/*
 * Checks two ways of getting module files to the program: registering their extensions with the
 * desktop, and handing a file from a second start to the running window. Registration tests call
 * SetupShellExt or RemoveShellExt against a scratch home, then read back the registry file, the
 * MIME package and the desktop entry. Hand-over tests cover the wire format first, then send
 * requests over a local socket to a THandOverReceiver in the test process. That receiver works
 * from the event loop, so tests must keep the loop running, and a sender that waits for an answer
 * runs in another thread or process.
 */
#include "qvFileRegistration.h"

#include "qvSingleInstance.h"
#include "qvSystem.h"
#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLocalSocket>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

using GlobalUtils::TRegRoot;

namespace {

const TRegRoot HKCU = TRegRoot::CurrentUser;
// Ends in a backslash so that an extension or class name can be appended directly.
const QString kClasses = QStringLiteral("Software\\Classes\\");
const QString kProgId = kClasses + QStringLiteral("QuorvelModule");
const QString kLocation = kProgId + QStringLiteral("\\RegisteredLocation");

// Reads the unnamed value of a key. A missing key and an empty value both give an empty string, so
// tests that must tell them apart ask RegistryKeyExists.
QString Default(const QString& key)
{
    return ReadString(HKCU, key, QString());
}


// Files of the running user's real folders that a registration could touch,
// taken before any test moves the folders.
struct RealFile {
    QString path;
    bool existed;
    QDateTime modified;
};
// Asks for the generic locations, which depend on the environment and not on an application name,
// so this works before an application object exists.
std::vector<RealFile> RealFiles()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    std::vector<RealFile> files;
    for (const QString& p : {data + QStringLiteral("/mime/packages/quorvel-modules.xml"),
                             data + QStringLiteral("/applications/quorvel-module.desktop"),
                             config + QStringLiteral("/Quorvel/registry.ini")}) {
        const QFileInfo fi(p);
        files.push_back({p, fi.exists(), fi.lastModified()});
    }
    return files;
}
// Filled during static initialization, before main runs. Taken inside a test, the same calls would
// follow the redirected XDG variables and describe the scratch folder instead of the user's own.
const std::vector<RealFile> g_realFiles = RealFiles();

// A scratch home: registry file, config and data folders below it, the
// cache refreshes recorded by a hook instead of run.
class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path());
        home.emplace("HOME", path("home"));
        config.emplace("XDG_CONFIG_HOME", path("config"));
        // The system's MIME database is the test's own (empty unless filled).
        systemData.emplace("XDG_DATA_DIRS", path("system"));
        noRefresh.emplace("QV_NO_XDG_REFRESH", QStringLiteral("1"));
        // Two registry files are set, one for the user and one for the machine. The tests expect
        // writes in the user's file alone.
        GlobalUtils::SetRegistryFiles(path("config/Quorvel/registry.ini"), path("machine/registry.ini"));
        // The hook takes the place of starting the tools, and it records calls even while
        // QV_NO_XDG_REFRESH is "1", so tests can check which refreshes were requested.
        refreshHook.emplace([this](const QString& program, const QStringList& args) { refreshes.push_back({program, args}); });
    }
    // The hook's function holds a pointer to this fixture, and the registry file paths are
    // process-wide, so both are dropped before the object goes.
    void TearDown() override
    {
        refreshHook.reset();
        GlobalUtils::SetRegistryFiles(QString(), QString());
    }

    QString path(const char* rel) const { return root.filePath(QString::fromUtf8(rel)); }
    static void Write(const QString& key, const QString& value)
    {
        ASSERT_TRUE(GlobalUtils::WriteRegistryString(key, QString(), value, HKCU));
    }
    // The MIME types and globs of the package file, in file order.
    static std::vector<std::pair<QString, QString>> MimeTypes()
    {
        std::vector<std::pair<QString, QString>> types;
        QXmlStreamReader xml(qvtest::ReadAll(XdgMimePackageFile()));
        QString type;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("mime-type"))
                type = xml.attributes().value(QLatin1String("type")).toString();
            else if (xml.name() == QLatin1String("glob"))
                types.emplace_back(type, xml.attributes().value(QLatin1String("pattern")).toString());
        }
        // Reading also ends at a syntax error, which would look like a short list; this check
        // makes malformed XML fail the test.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return types;
    }
    // The file ends in a newline, so the split yields one empty string after the last line.
    // Expectations and line counts include it.
    static QStringList DesktopLines() { return QString::fromUtf8(qvtest::ReadAll(XdgDesktopFile())).split(u'\n'); }

    QTemporaryDir root;
    // Optional, because the guards can be built only once SetUp has a scratch folder to point the
    // variables at.
    std::optional<qvtest::TEnvGuard> home, config, systemData, noRefresh;
    std::vector<std::pair<QString, QStringList>> refreshes;
    std::optional<TScopedXdgRefreshHook> refreshHook;
};

TEST_F(Registration, FirstRegistrationWritesEveryKeyAndTheDesktopFiles)
{
    const QString prog = QStringLiteral("/opt/Quorvel Bible/quorvel");
    ASSERT_FALSE(IsShellExtRegistered());
    // The empty list stands for the default extensions in SHELLEXTS, and false means that
    // extensions claimed by others are kept.
    SetupShellExt(prog, {}, false);

    for (const char* ext : {"qvm", "ont", "ot", "nt", "qvzip", "qvdb"})
        EXPECT_EQ(Default(kClasses + u'.' + QLatin1String(ext)), QStringLiteral("QuorvelModule")) << ext;
    EXPECT_EQ(Default(kProgId), QStringLiteral("Module for Quorvel Bible Software"));
    EXPECT_EQ(Default(kProgId + QStringLiteral("\\DefaultIcon")), prog);
    EXPECT_EQ(Default(kLocation), prog);
    // The path holds a space, so it must be quoted to stay one argument; "%1" is the placeholder
    // for the file to open.
    EXPECT_EQ(Default(kProgId + QStringLiteral("\\shell\\open\\command")),
              QStringLiteral("\"/opt/Quorvel Bible/quorvel\" -install \"%1\""));
    EXPECT_EQ(ReadString(HKCU, kLocation, QStringLiteral("Mode")), QString());
    EXPECT_TRUE(IsShellExtRegistered());

    EXPECT_EQ(GetExtsAssocWithInstance(prog), SHELLEXTS);
    // Program paths are matched without regard to letter case, while a different path gets an
    // empty list.
    EXPECT_EQ(GetExtsAssocWithInstance(QStringLiteral("/OPT/quorvel bible/QUORVEL")), SHELLEXTS);
    EXPECT_EQ(GetExtsAssocWithInstance(QStringLiteral("/usr/bin/quorvel")), QStringList());

    // One MIME type per extension, all opened by the hidden entry.
    const std::vector<std::pair<QString, QString>> types = MimeTypes();
    ASSERT_EQ(types.size(), 6u);
    QStringList mimeTypes;
    for (const auto& [type, glob] : types) {
        // The type name is built from the extension: "*.nt" without its first two characters is
        // "nt", giving application/x-quorvel-module-nt.
        EXPECT_EQ(type, QStringLiteral("application/x-quorvel-module-") + glob.mid(2));
        mimeTypes += type;
    }
    EXPECT_EQ(types[0].second, QStringLiteral("*.nt"));  // keys are listed sorted
    EXPECT_EQ(DesktopLines(), (QStringList{
                                  QStringLiteral("[Desktop Entry]"),
                                  QStringLiteral("Type=Application"),
                                  QStringLiteral("Name=Module for Quorvel Bible Software"),
                                  QStringLiteral("Exec=\"/opt/Quorvel Bible/quorvel\" -install %f"),
                                  QStringLiteral("NoDisplay=true"),
                                  QStringLiteral("MimeType=") + mimeTypes.join(u';') + u';',
                                  QStringLiteral("X-Quorvel-RegisteredLocation=/opt/Quorvel Bible/quorvel"),
                                  QString(),
                              }));

    // The desktop is told, with each folder as one argument.
    const QString data = path("data");
    EXPECT_EQ(refreshes, (std::vector<std::pair<QString, QStringList>>{
                             {QStringLiteral("update-mime-database"), {data + QStringLiteral("/mime")}},
                             {QStringLiteral("update-desktop-database"), {data + QStringLiteral("/applications")}},
                         }));
}

TEST_F(Registration, AnExtensionOfAnotherProgramIsKeptUnlessOverwriting)
{
    Write(kClasses + QStringLiteral(".ont"), QStringLiteral("OtherBible.Text"));
    // A key with no default value but a subkey also belongs to someone.
    ASSERT_TRUE(GlobalUtils::WriteRegistryString(kClasses + QStringLiteral(".qvzip\\OpenWithProgids"),
                                                 QStringLiteral("Archiver"), QString(), HKCU));
    // Two of the six default extensions are taken at this point, ".ont" by its value and ".qvzip"
    // by its subkey alone, so four remain to be registered.
    SetupShellExt(QStringLiteral("/opt/q/quorvel"), {}, false);

    EXPECT_EQ(Default(kClasses + QStringLiteral(".ont")), QStringLiteral("OtherBible.Text"));
    EXPECT_EQ(Default(kClasses + QStringLiteral(".qvzip")), QString());
    // This list keeps the order of SHELLEXTS, whereas the globs below come in sorted key order.
    const QStringList mine = {QStringLiteral("qvm"), QStringLiteral("ot"), QStringLiteral("nt"), QStringLiteral("qvdb")};
    EXPECT_EQ(GetExtsAssocWithInstance(QStringLiteral("/opt/q/quorvel")), mine);
    QStringList globs;
    for (const auto& type : MimeTypes())
        globs += type.second;
    EXPECT_EQ(globs, (QStringList{QStringLiteral("*.nt"), QStringLiteral("*.ot"), QStringLiteral("*.qvdb"), QStringLiteral("*.qvm")}));

    // The preferences register a chosen list over the other program.
    SetupShellExt(QStringLiteral("/opt/q/quorvel"), {QStringLiteral("ont")}, true);
    EXPECT_EQ(Default(kClasses + QStringLiteral(".ont")), QStringLiteral("QuorvelModule"));
    EXPECT_EQ(Default(kClasses + QStringLiteral(".qvzip")), QString());
    EXPECT_EQ(MimeTypes().size(), 5u);

    // An extension of our own outside the default list gets its MIME type too.
    SetupShellExt(QStringLiteral("/opt/q/quorvel"), {QStringLiteral("QVLYT")}, false);
    // The registry key keeps the letter case it was given, while the glob is written in lower
    // case.
    EXPECT_EQ(Default(kClasses + QStringLiteral(".QVLYT")), QStringLiteral("QuorvelModule"));
    globs.clear();
    for (const auto& type : MimeTypes())
        globs += type.second;
    EXPECT_TRUE(globs.contains(QStringLiteral("*.qvlyt")));
}

TEST_F(Registration, RemovalTakesOnlyWhatPointsToTheProgram)
{
    Write(kClasses + QStringLiteral(".ont"), QStringLiteral("OtherBible.Text"));
    Write(kClasses + QStringLiteral("OtherBible.Text"), QStringLiteral("Other Bible text"));
    // A setting of the program itself, unrelated to file types; removal has to leave it in place.
    GlobalUtils::SetRegistryValue(QStringLiteral("Dir"), QStringLiteral("/opt/q/"), HKCU);
    SetupShellExt(QStringLiteral("/opt/q/quorvel"), {}, false);
    SetDeleteShellExtOnExitFlag();
    ASSERT_TRUE(QFileInfo::exists(XdgDesktopFile()));
    // Drops the calls recorded while registering, so that the count of two below belongs to the
    // removal alone.
    refreshes.clear();

    RemoveShellExt();
    EXPECT_FALSE(IsShellExtRegistered());
    // After removal an extension key may exist only where it belongs to the other program, which
    // is ".ont" in this setup.
    for (const QString& ext : SHELLEXTS)
        EXPECT_EQ(GlobalUtils::RegistryKeyExists(kClasses + u'.' + ext, HKCU), ext == QLatin1String("ont")) << ext.toStdString();
    EXPECT_FALSE(GlobalUtils::RegistryKeyExists(kProgId, HKCU));
    EXPECT_EQ(Default(kClasses + QStringLiteral(".ont")), QStringLiteral("OtherBible.Text"));
    EXPECT_EQ(Default(kClasses + QStringLiteral("OtherBible.Text")), QStringLiteral("Other Bible text"));
    EXPECT_EQ(GlobalUtils::GetRegistryValue(QStringLiteral("Dir"), HKCU), QStringLiteral("/opt/q/"));
    EXPECT_EQ(GetExtsAssocWithInstance(QStringLiteral("/opt/q/quorvel")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(XdgDesktopFile()));
    EXPECT_FALSE(QFileInfo::exists(XdgMimePackageFile()));
    EXPECT_EQ(refreshes.size(), 2u);

    // Removing nothing is harmless.
    RemoveShellExt();
    EXPECT_EQ(Default(kClasses + QStringLiteral(".ont")), QStringLiteral("OtherBible.Text"));
}

TEST_F(Registration, LeftOverPortableRegistrationIsClearedOnlyWhenItsProgramIsGone)
{
    const QString present = path("prog/quorvel");
    qvtest::WriteAll(present, "#!");
    // Clearing needs both conditions: the portable mark and a registered location that is no
    // longer a file. A folder at that path counts as gone, and an installed copy keeps its
    // registration even when its program is missing.
    const struct {
        const char* name;
        QString program;
        bool portable;
        bool cleared;
    } cases[] = {
        {"portable, program gone", path("gone/quorvel"), true, true},
        {"portable, program present", present, true, false},
        {"portable, location names a folder", path("prog"), true, true},
        {"installed, program gone", path("gone/quorvel"), false, false},
    };
    for (const auto& c : cases) {
        SetupShellExt(c.program, {}, false);
        if (c.portable)
            SetDeleteShellExtOnExitFlag();
        CheckAndClearLeftOverUFDRegistration();
        EXPECT_EQ(IsShellExtRegistered(), !c.cleared) << c.name;
        EXPECT_EQ(Default(kClasses + QStringLiteral(".qvm")), c.cleared ? QString() : QStringLiteral("QuorvelModule")) << c.name;
        EXPECT_EQ(QFileInfo::exists(XdgDesktopFile()), !c.cleared) << c.name;
        // Cases that were not cleared leave their keys and files behind; this gives the next case
        // an empty start.
        RemoveShellExt();
    }

    // A marker with no location left beside it.
    SetDeleteShellExtOnExitFlag();
    Write(kClasses + QStringLiteral(".qvm"), QStringLiteral("QuorvelModule"));
    EXPECT_EQ(ReadString(HKCU, kLocation, QStringLiteral("Mode")), QStringLiteral("UFD"));
    EXPECT_FALSE(IsShellExtRegistered());
    CheckAndClearLeftOverUFDRegistration();
    EXPECT_FALSE(GlobalUtils::RegistryKeyExists(kProgId, HKCU));
    EXPECT_FALSE(GlobalUtils::RegistryKeyExists(kClasses + QStringLiteral(".qvm"), HKCU));
}

TEST_F(Registration, WriteStringLeavesAnExistingKeyUnlessOverwriting)
{
    const QString key = kClasses + QStringLiteral("Sample");
    // With four arguments the third is the key's default value; with five it is a value's name and
    // the last one is its data.
    WriteString(HKCU, key, QStringLiteral("first"), false);
    EXPECT_EQ(Default(key), QStringLiteral("first"));
    WriteString(HKCU, key, QStringLiteral("second"), false);
    // The test is whether the key exists, not the value: "Mode" is new, yet it is not written
    // because the key is already there.
    WriteString(HKCU, key, QStringLiteral("Mode"), false, QStringLiteral("x"));
    EXPECT_EQ(Default(key), QStringLiteral("first"));
    EXPECT_EQ(ReadString(HKCU, key, QStringLiteral("Mode")), QString());
    WriteString(HKCU, key, QStringLiteral("Mode"), true, QStringLiteral("x"));
    WriteString(HKCU, key, QStringLiteral("third"), true);
    EXPECT_EQ(Default(key), QStringLiteral("third"));
    EXPECT_EQ(ReadString(HKCU, key, QStringLiteral("Mode")), QStringLiteral("x"));
    EXPECT_EQ(ReadString(HKCU, kClasses + QStringLiteral("Missing"), QStringLiteral("Mode")), QString());
}

TEST_F(Registration, AFailedRegistryWriteRaises)
{
    // A regular file stands where the registry's folder should be, so the store cannot be written
    // whoever runs the test.
    qvtest::WriteAll(path("blocker"), "x");
    GlobalUtils::SetRegistryFiles(path("blocker/registry.ini"), QString());
    // The message names the key when its default value fails, and the value's name otherwise.
    // Since ".qvm" is the first extension, it is the one reported.
    EXPECT_EQ(qvtest::Raised([] { SetupShellExt(QStringLiteral("/opt/q/quorvel"), {}, false); }),
              QStringLiteral("Failed to set data for 'Software\\Classes\\.qvm'"));
    EXPECT_EQ(qvtest::Raised([] { SetDeleteShellExtOnExitFlag(); }), QStringLiteral("Failed to set data for 'Mode'"));
    // The registry is written first, so its failure must stop the registration before a desktop
    // file is made or a refresh requested.
    EXPECT_FALSE(QFileInfo::exists(XdgDesktopFile()));
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(Registration, AFailedDesktopFileWriteRaises)
{
    qvtest::WriteAll(path("data/applications"), "not a folder");
    // Caught by hand rather than through Raised, because only part of the message, the file's
    // name, is fixed.
    try {
        SetupShellExt(QStringLiteral("/opt/q/quorvel"), {}, false);
        ADD_FAILURE() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("quorvel-module.desktop"))) << e.what();
    }
}

// The program path is one argument whatever it holds, in the desktop entry
// (whose value escapes backslashes once more) and in the open command.
TEST_F(Registration, ProgramPathIsQuotedSoItCannotChangeTheCommand)
{
    // Quote, dollar, backquote and backslash get a backslash, and "%" is doubled. The desktop
    // entry then doubles each backslash again and writes a newline as \n. So a path with one
    // backslash has two in the command and four in the Exec line.
    const struct {
        QString program;
        QString command;  // the open command in the registry
        QString exec;     // the Exec line as written in the file
    } cases[] = {
        {QStringLiteral("/usr/bin/quorvel"), QStringLiteral("\"/usr/bin/quorvel\" -install \"%1\""),
         QStringLiteral("Exec=\"/usr/bin/quorvel\" -install %f")},
        {QStringLiteral("/opt/My \"Q\" app/quorvel"), QStringLiteral("\"/opt/My \\\"Q\\\" app/quorvel\" -install \"%1\""),
         QStringLiteral("Exec=\"/opt/My \\\\\"Q\\\\\" app/quorvel\" -install %f")},
        {QStringLiteral("/opt/$HOME/`id`/quorvel"), QStringLiteral("\"/opt/\\$HOME/\\`id\\`/quorvel\" -install \"%1\""),
         QStringLiteral("Exec=\"/opt/\\\\$HOME/\\\\`id\\\\`/quorvel\" -install %f")},
        {QStringLiteral("/opt/100%f/%1/quorvel"), QStringLiteral("\"/opt/100%%f/%%1/quorvel\" -install \"%1\""),
         QStringLiteral("Exec=\"/opt/100%%f/%%1/quorvel\" -install %f")},
        {QStringLiteral("/opt/a\\b/quorvel"), QStringLiteral("\"/opt/a\\\\b/quorvel\" -install \"%1\""),
         QStringLiteral("Exec=\"/opt/a\\\\\\\\b/quorvel\" -install %f")},
        {QStringLiteral("/opt/a\nExec=evil\n/quorvel"), QStringLiteral("\"/opt/a\nExec=evil\n/quorvel\" -install \"%1\""),
         QStringLiteral("Exec=\"/opt/a\\nExec=evil\\n/quorvel\" -install %f")},
        {QStringLiteral("/opt/B\u00EDblia \u05EA\u05E0\u05DA/quorvel"),
         QStringLiteral("\"/opt/B\u00EDblia \u05EA\u05E0\u05DA/quorvel\" -install \"%1\""),
         QStringLiteral("Exec=\"/opt/B\u00EDblia \u05EA\u05E0\u05DA/quorvel\" -install %f")},
    };
    for (const auto& c : cases) {
        // Overwriting is on, so each program replaces the one registered by the case before it.
        SetupShellExt(c.program, {}, true);
        EXPECT_EQ(Default(kProgId + QStringLiteral("\\shell\\open\\command")), c.command) << c.program.toStdString();
        EXPECT_EQ(Default(kLocation), c.program);
        const QStringList lines = DesktopLines();
        // A newline in the path that reached the file unescaped would start a second line
        // beginning with "Exec=", which this filter would return as an extra entry.
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Exec="))), QStringList{c.exec}) << c.program.toStdString();
        // Seven lines of text and the empty string after the last newline; a path that broke a
        // line would raise the count.
        EXPECT_EQ(lines.size(), 8) << c.program.toStdString();
        // Finding the extensions again proves that the escaped registration still leads back to
        // the original path.
        EXPECT_EQ(GetExtsAssocWithInstance(c.program), SHELLEXTS);
    }
}

TEST_F(Registration, NothingIsWrittenOutsideTheUsersOwnFolders)
{
    // Runs the writing calls one after another, with and without overwriting and with the portable
    // mark, so that the file list below covers them together.
    SetupShellExt(path("prog/quorvel"), {}, false);
    SetDeleteShellExtOnExitFlag();
    SetupShellExt(path("prog/quorvel"), {QStringLiteral("qvm")}, true);

    QStringList written;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written += QDir(root.path()).relativeFilePath(it.next());
    written.sort();
    EXPECT_EQ(written, (QStringList{QStringLiteral("config/Quorvel/registry.ini"),
                                    QStringLiteral("data/applications/quorvel-module.desktop"),
                                    QStringLiteral("data/mime/packages/quorvel-modules.xml")}));
    // Done before the comparison with the real folders, so that removal is covered by it as well.
    RemoveShellExt();

    for (const RealFile& f : g_realFiles) {
        const QFileInfo fi(f.path);
        EXPECT_EQ(fi.exists(), f.existed) << f.path.toStdString();
        // A file that did not exist has no modification time worth comparing; for it the check of
        // existence is enough.
        if (f.existed) {
            EXPECT_EQ(fi.lastModified(), f.modified) << f.path.toStdString();
        }
    }
}

// The cache refreshes run the tools found on the path, with the folder as
// one argument, and come back even when a tool hangs.
TEST_F(Registration, RefreshRunsTheToolsUnlessSwitchedOff)
{
    // An empty hook replaces the recording one from SetUp, so the tools are really started within
    // this test.
    TScopedXdgRefreshHook run({});
    const QString bin = path("bin");
    QDir().mkpath(bin);
    // The tools are shell scripts, so they need the execute right before they can be started.
    const auto tool = [&](const char* name, const QByteArray& body) {
        const QString p = bin + u'/' + QString::fromUtf8(name);
        qvtest::WriteAll(p, "#!/bin/sh\n" + body);
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // Writes the number of arguments and then each argument, each followed by a bar. One folder
    // gives "1|folder|"; a path split at its space would start with "2|".
    tool("update-mime-database", "printf '%s|' \"$#\" \"$@\" > \"" + path("mime.args").toUtf8() + "\"\n");
    // exec lets sleep replace the shell, so that stopping the tool stops the sleeping process
    // itself. Its full path is needed because PATH holds just the scratch folder.
    tool("update-desktop-database", "exec /bin/sleep 60\n");
    const qvtest::TEnvGuard pathEnv("PATH", bin);
    // The space in this folder's name is what makes the check for a single argument meaningful.
    const qvtest::TEnvGuard dataEnv("XDG_DATA_HOME", path("my data"));

    // The switch from SetUp is still "1", so no tool may run here; the guard below turns refreshes
    // on.
    SetupShellExt(QStringLiteral("/opt/q/quorvel"), {}, false);
    EXPECT_FALSE(QFileInfo::exists(path("mime.args")));

    const qvtest::TEnvGuard on("QV_NO_XDG_REFRESH", QStringLiteral("0"));
    QElapsedTimer timer;
    timer.start();
    RemoveShellExt();
    // The limit lies well below the tool's 60 seconds of sleep and leaves room for a slow machine.
    EXPECT_LT(timer.elapsed(), 30000);  // the hanging tool was not waited for
    EXPECT_EQ(qvtest::ReadAll(path("mime.args")), "1|" + path("my data/mime").toUtf8() + '|');
}


// Debian's MIME database maps "*.nt" to N-Triples: a registration without
// overwrite leaves that extension to it, and removal never touches it.
TEST_F(Registration, AnExtensionTheDesktopMapsElsewhereIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(path("system/mime")));
    // Each line holds a weight, a type and a glob. The "ot" line carries a type of the program's
    // own, so it must not count as foreign, or an earlier registration would block the next one.
    qvtest::WriteAll(path("system/mime/globs2"), "# comment\n"
                                                 "50:application/n-triples:*.nt\n"
                                                 "50:text/plain:*.txt\n"
                                                 "50:application/x-quorvel-module-ot:*.ot\n");
    EXPECT_EQ(ForeignMimeTypeOf(QStringLiteral("nt")), QStringLiteral("application/n-triples"));
    EXPECT_EQ(ForeignMimeTypeOf(QStringLiteral("NT")), QStringLiteral("application/n-triples"));
    EXPECT_EQ(ForeignMimeTypeOf(QStringLiteral("ot")), QString());  // our own from an earlier run
    EXPECT_EQ(ForeignMimeTypeOf(QStringLiteral("qvm")), QString());

    SetupShellExt(QStringLiteral("/opt/q/quorvel"), {}, false);
    EXPECT_FALSE(GlobalUtils::RegistryKeyExists(kClasses + QStringLiteral(".nt"), HKCU));
    EXPECT_FALSE(GetExtsAssocWithInstance(QStringLiteral("/opt/q/quorvel")).contains(QStringLiteral("nt")));
    // Six default extensions less "nt" leave five.
    EXPECT_EQ(GetExtsAssocWithInstance(QStringLiteral("/opt/q/quorvel")).size(), 5);
    for (const auto& type : MimeTypes())
        EXPECT_NE(type.second, QStringLiteral("*.nt"));

    RemoveShellExt();
    EXPECT_EQ(qvtest::ReadAll(path("system/mime/globs2")).count("*.nt"), 1);

    // The reader may take it over on purpose (preferences: overwrite).
    SetupShellExt(QStringLiteral("/opt/q/quorvel"), {QStringLiteral("nt")}, true);
    EXPECT_EQ(Default(kClasses + QStringLiteral(".nt")), QStringLiteral("QuorvelModule"));
}

TEST_F(Registration, ThePortableMarkIsInTheDesktopEntryToo)
{
    SetupShellExt(QStringLiteral("/media/stick/quorvel"), {}, false);
    EXPECT_FALSE(DesktopLines().contains(QStringLiteral("X-Quorvel-Mode=UFD")));
    // Setting the mark after registration has to rewrite the desktop entry too, with the program
    // path kept in it.
    SetDeleteShellExtOnExitFlag();
    const QStringList lines = DesktopLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("X-Quorvel-RegisteredLocation=/media/stick/quorvel")));
    EXPECT_TRUE(lines.contains(QStringLiteral("X-Quorvel-Mode=UFD")));
    // A leftover of a portable run whose program is gone is removed at the
    // next start, desktop files and all.
    CheckAndClearLeftOverUFDRegistration();
    EXPECT_FALSE(IsShellExtRegistered());
    EXPECT_FALSE(QFileInfo::exists(XdgDesktopFile()));
    EXPECT_FALSE(QFileInfo::exists(XdgMimePackageFile()));
}

// ---- The install hand-over ----

QByteArray LE32(quint32 v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

TEST(HandOverRequest, EncodingAndDecoding)
{
    const THandOverRequest req{COPYDATA_INSTALL_DWDATA, QByteArray("/a/b\xC3\xA9.qvm")};
    const QByteArray wire = EncodeHandOverRequest(req);
    // Operation, length, payload. The length counts bytes, not characters: the accented letter
    // takes two, which makes ten.
    EXPECT_EQ(wire, LE32(0x7C88542F) + LE32(10) + QByteArray("/a/b\xC3\xA9.qvm"));
    EXPECT_EQ(DecodeHandOverRequest(wire), req);

    // One byte over the bound. The same buffer cut to HANDOVER_MAX_PAYLOAD serves as the largest
    // valid payload.
    const QByteArray big(HANDOVER_MAX_PAYLOAD + 1, 'x');
    const struct {
        const char* name;
        QByteArray message;
        // Decoding asks that the stated length equals the bytes present and stays within the
        // bound. It does not judge the operation, so the largest payload passes with operation 1.
        // For 0xFFFFFFFF, adding the eight header bytes in 32 bits would wrap around to 7.
        bool valid;
    } cases[] = {
        {"empty payload", LE32(COPYDATA_INSTALL_DWDATA) + LE32(0), true},
        {"nothing", QByteArray(), false},
        {"cut header", LE32(COPYDATA_INSTALL_DWDATA) + "\x01", false},
        {"length above what came", LE32(COPYDATA_INSTALL_DWDATA) + LE32(10) + "abcde", false},
        {"length below what came", LE32(COPYDATA_INSTALL_DWDATA) + LE32(2) + "abcde", false},
        {"length above the bound", LE32(COPYDATA_INSTALL_DWDATA) + LE32(quint32(big.size())) + big, false},
        {"length of 4 GB", LE32(COPYDATA_INSTALL_DWDATA) + LE32(0xFFFFFFFF), false},
        {"largest payload", LE32(1) + LE32(quint32(HANDOVER_MAX_PAYLOAD)) + big.left(HANDOVER_MAX_PAYLOAD), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeHandOverRequest(c.message).has_value(), c.valid) << c.name;
}

TEST(HandOverRequest, OnlyAnExistingInstallableFileIsAnInstallPath)
{
    QTemporaryDir dir;
    const QString bible = dir.filePath(QStringLiteral("Bíblia ברית.ont"));
    const QString module = dir.filePath(QStringLiteral("моё.cmt.qvm"));
    const QString package = dir.filePath(QStringLiteral("pack.QVZIP"));
    const QString archive = dir.filePath(QStringLiteral("modules.Zip"));
    const QString other = dir.filePath(QStringLiteral("run.sh"));
    for (const QString& p : {bible, module, package, archive, other})
        qvtest::WriteAll(p, "x");
    // Defaults to the install operation, so just the last case has to name another one.
    const auto req = [](const QByteArray& payload, quint32 op = COPYDATA_INSTALL_DWDATA) {
        return THandOverRequest{op, payload};
    };
    // path is the expected result, empty for a refusal. In the NUL case the part before the NUL is
    // an existing Bible text, so cutting the name there would wrongly accept it. A relative name
    // is refused, since the receiver's working folder need not be the sender's.
    const struct {
        const char* name;
        THandOverRequest request;
        QString path;
    } cases[] = {
        {"Bible text", req(bible.toUtf8()), bible},
        {"module", req(module.toUtf8()), module},
        {"package", req(package.toUtf8()), package},
        {"archive", req(archive.toUtf8()), archive},
        {"not installable", req(other.toUtf8()), QString()},
        {"missing", req(dir.filePath(QStringLiteral("gone.ont")).toUtf8()), QString()},
        {"a folder", req(dir.path().toUtf8()), QString()},
        {"relative", req("Bible.ont"), QString()},
        {"empty", req(QByteArray()), QString()},
        {"NUL inside", req(bible.toUtf8() + '\0' + "x"), QString()},
        {"not UTF-8", req(dir.path().toUtf8() + "/\xFF\xFE.ont"), QString()},
        {"another operation", req(bible.toUtf8(), 0xFFFF0001), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InstallPathFromRequest(c.request), c.path) << c.name;
}

// However long the runtime folder's path, the main window's socket has a
// name that fits a local socket's 107 bytes, and a later start reaches it.
TEST(HandOverRequest, ALongRuntimeFolderStillTakesTheHandOver)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The longest folder name alone exceeds the limit, so a name made by simply appending to the
    // runtime folder could not fit in that round.
    for (int length : {20, 60, 150}) {
        SCOPED_TRACE(length);
        const QString runtime = root.filePath(QString(length, u'r'));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const qvtest::TEnvGuard env("XDG_RUNTIME_DIR", runtime);
        // A seven-digit process number makes the name longer than the six-digit one used by the
        // fixture below.
        const QString name = TSingleInstance::MainWindowServerName(4194304);
        // Measured on the encoded name because the limit counts bytes.
        EXPECT_LE(QFile::encodeName(name).size(), 107) << name.toStdString();
        THandOverReceiver receiver([](const THandOverRequest&) { return true; });
        ASSERT_TRUE(receiver.Listen(name));
        QLocalSocket s;
        s.connectToServer(name);
        QElapsedTimer t;
        t.start();
        // Receiver and client share this thread, so the loop has to run for either to make
        // progress; a blocking wait would leave the receiver idle.
        while (s.state() != QLocalSocket::ConnectedState && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(s.state(), QLocalSocket::ConnectedState);
    }
}

// A private runtime folder with a receiver standing in for a main window,
// listening where a window of process kPid listens.
class HandOver : public ::testing::Test {
protected:
    // No such process is needed, since the number serves to form a server name. Tests use kPid + 1
    // for a name nobody listens on and kPid + 2 for a second receiver.
    static constexpr qint64 kPid = 987654;
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir().mkpath(root.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Must be set before the server name is formed, because the name lies inside the runtime
        // folder.
        runtime.emplace("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")));
        // Counts each request that passes decoding, even one without a usable path. The returned
        // value becomes the answer: true for "handled", false for "not handled".
        receiver = std::make_unique<THandOverReceiver>([this](const THandOverRequest& r) {
            ++requests;
            const QString p = InstallPathFromRequest(r);
            if (!p.isEmpty())
                paths += p;
            return !p.isEmpty();
        });
        ASSERT_TRUE(receiver->Listen(TSingleInstance::MainWindowServerName(kPid)));
    }
    // Lets the receiver work until pred holds or a limit passes.
    static bool Pump(const std::function<bool()>& pred, int limitMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }
    // Sends raw bytes as one connection and closes it.
    void SendRaw(const QByteArray& bytes)
    {
        QLocalSocket s;
        s.connectToServer(receiver->ServerName());
        ASSERT_TRUE(Pump([&] { return s.state() == QLocalSocket::ConnectedState; }));
        s.write(bytes);
        ASSERT_TRUE(Pump([&] { return s.bytesToWrite() == 0; }));
        s.disconnectFromServer();
        // The result is ignored, as the receiver may have closed its end first and either way the
        // connection is over.
        Pump([&] { return s.state() == QLocalSocket::UnconnectedState; });
    }

    // The scenario of a sender leaving during a question (below); empty
    // when all went as it should, else what did not.
    QString LeaveDuringAQuestion()
    {
        QStringList files;
        for (const char* name : {"asked.cmt.qvm", "meanwhile.cmt.qvm", "later.cmt.qvm"}) {
            files += root.filePath(QString::fromUtf8(name));
            qvtest::WriteAll(files.back(), "x");
        }
        // A name of its own, because the fixture's receiver already listens under kPid.
        const QString server = TSingleInstance::MainWindowServerName(kPid + 2);
        QStringList arrived;
        std::optional<quint32> answerDuringQuestion;
        // This window asks about the first file; its question ends once the
        // request sent meanwhile has been answered.
        THandOverReceiver asking([&](const THandOverRequest& r) {
            const QString path = InstallPathFromRequest(r);
            arrived += path;
            if (path == files[0]) {
                // Declared before the socket so that it is destroyed after it; a signal sent while
                // the socket goes away still finds the loop alive.
                QEventLoop question;
                QLocalSocket meanwhile;
                // Connected before connectToServer is called, since a local connection may be
                // established at once and its signal would be missed.
                QObject::connect(&meanwhile, &QLocalSocket::connected, &question, [&] {
                    meanwhile.write(EncodeHandOverRequest({COPYDATA_INSTALL_DWDATA, files[1].toUtf8()}));
                });
                QObject::connect(&meanwhile, &QLocalSocket::readyRead, &question, [&] {
                    // The four answer bytes may arrive in pieces; reading waits until they are all
                    // there.
                    if (meanwhile.bytesAvailable() < 4)
                        return;
                    const QByteArray a = meanwhile.read(4);
                    // Puts the lowest byte first again. The cast to quint8 keeps bytes of 0x80 and
                    // above from being extended with their sign.
                    answerDuringQuestion = quint32(quint8(a[0])) | quint32(quint8(a[1])) << 8 |
                                           quint32(quint8(a[2])) << 16 | quint32(quint8(a[3])) << 24;
                    question.quit();
                });
                // If the connection is dropped without an answer, the question still ends, and the
                // missing answer is reported instead of hanging.
                QObject::connect(&meanwhile, &QLocalSocket::disconnected, &question, &QEventLoop::quit);
                meanwhile.connectToServer(server);
                question.exec();
            }
            return !path.isEmpty();
        });
        if (!asking.Listen(server))
            return QStringLiteral("cannot listen");
        // Sends, closes and is gone before the receiver has read a byte.
        if (!SendHandOverRequest(server, {COPYDATA_INSTALL_DWDATA, files[0].toUtf8()}))
            return QStringLiteral("the first request not sent");
        // Both conditions are needed: the second file may be recorded as arrived before its answer
        // has travelled back.
        if (!Pump([&] { return arrived.size() >= 2 && answerDuringQuestion; }))
            return QStringLiteral("arrived during the question: ") + arrived.join(u',');
        if (answerDuringQuestion != HANDOVER_HANDLED)
            return QStringLiteral("the request sent during the question not answered \"handled\"");
        // The receiver takes the next request and answers it.
        std::optional<bool> handled;
        // This sender blocks until it is answered, and the answer comes from this thread's loop,
        // so sending from here would leave each waiting for the other.
        auto sent = std::async(std::launch::async, [&] {
            return SendHandOverRequest(server, {COPYDATA_INSTALL_DWDATA, files[2].toUtf8()}, 10000, &handled);
        });
        // A wait of zero only asks whether the sender is done, leaving this thread free to serve
        // the receiver.
        Pump([&] { return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
        // handled is still empty when no answer came, and comparing it with true treats that as a
        // failure too.
        if (!sent.get() || handled != true)
            return QStringLiteral("the later request not answered \"handled\"");
        if (arrived != files)
            return QStringLiteral("arrived: ") + arrived.join(u',');
        return {};
    }

    QTemporaryDir root;
    std::optional<qvtest::TEnvGuard> runtime;
    // Declared after runtime, so it is destroyed first, while XDG_RUNTIME_DIR still names the
    // folder it listens in.
    std::unique_ptr<THandOverReceiver> receiver;
    int requests = 0;
    QStringList paths;
};

TEST_F(HandOver, OnlyWholeRequestsOfValidFilesReachTheWindow)
{
    const QString module = root.filePath(QStringLiteral("Księga ψ.cmt.qvm"));
    qvtest::WriteAll(module, "x");
    EXPECT_EQ(receiver->ServerName(), TSingleInstance::MainWindowServerName(kPid));
    EXPECT_TRUE(receiver->ServerName().startsWith(root.filePath(QStringLiteral("runtime/"))));

    const QByteArray op = LE32(COPYDATA_INSTALL_DWDATA);
    const QByteArray path = module.toUtf8();
    const QByteArray big(HANDOVER_MAX_PAYLOAD + 100, 'a');
    // Of these six frames only the first is whole. It is decoded and counted, but its empty
    // payload gives no path.
    for (const QByteArray& bad : {op + LE32(0),                                     // empty
                                  op + LE32(quint32(big.size())) + big,             // oversized
                                  op + LE32(quint32(path.size() + 3)) + path,       // shorter than said
                                  op + LE32(quint32(path.size() - 1)) + path,       // longer than said
                                  op + LE32(27) + QByteArray("/nowhere/missing.ont"),  // wrong length, missing
                                  op.left(3)})
        SendRaw(bad);
    const THandOverRequest missing{COPYDATA_INSTALL_DWDATA, root.filePath(QStringLiteral("gone.ont")).toUtf8()};
    ASSERT_TRUE(SendHandOverRequest(receiver->ServerName(), missing));
    ASSERT_TRUE(SendHandOverRequest(receiver->ServerName(), THandOverRequest{COPYDATA_INSTALL_DWDATA, path}));
    ASSERT_TRUE(Pump([&] { return !paths.isEmpty(); }));
    // Whatever was still on its way.
    Pump([] { return false; }, 200);
    EXPECT_EQ(paths, QStringList{module});
    EXPECT_EQ(requests, 3);  // the empty one, the missing file, the module
}

// Every whole request is answered: "handled" when the window took it, "not
// handled" when it did not or when the frame was bad; the sender learns it.
TEST_F(HandOver, EachRequestIsAnsweredHandledOrNot)
{
    const QString module = root.filePath(QStringLiteral("ответ.cmt.qvm"));
    qvtest::WriteAll(module, "x");
    const QByteArray op = LE32(COPYDATA_INSTALL_DWDATA);
    const QByteArray path = module.toUtf8();
    const QByteArray missing = root.filePath(QStringLiteral("gone.ont")).toUtf8();
    // The answer to bytes sent on one connection kept open for it.
    const auto answerTo = [&](const QByteArray& bytes) -> std::optional<quint32> {
        QLocalSocket s;
        s.connectToServer(receiver->ServerName());
        if (!Pump([&] { return s.state() == QLocalSocket::ConnectedState; }))
            return std::nullopt;
        s.write(bytes);
        Pump([&] { return s.bytesAvailable() >= 4 || s.state() == QLocalSocket::UnconnectedState; });
        const QByteArray a = s.read(4);
        if (a.size() != 4)
            return std::nullopt;
        return quint32(quint8(a[0])) | quint32(quint8(a[1])) << 8 | quint32(quint8(a[2])) << 16 |
               quint32(quint8(a[3])) << 24;
    };
    // A whole frame reaches the window even if it then refuses it, as with the unknown operation.
    // A bad frame is answered without the window seeing it. The two excessive lengths must be
    // refused from the header, because the announced bytes are not sent.
    const struct {
        const char* name;
        QByteArray bytes;
        quint32 answer;
        int requests;  // how many reach the window
    } cases[] = {
        {"a module", op + LE32(quint32(path.size())) + path, HANDOVER_HANDLED, 1},
        {"a missing file", op + LE32(quint32(missing.size())) + missing, HANDOVER_NOT_HANDLED, 1},
        {"an unknown operation", LE32(0x12345678) + LE32(quint32(path.size())) + path, HANDOVER_NOT_HANDLED, 1},
        {"an empty payload", op + LE32(0), HANDOVER_NOT_HANDLED, 1},
        {"a length above the bound", op + LE32(quint32(HANDOVER_MAX_PAYLOAD + 1)), HANDOVER_NOT_HANDLED, 0},
        {"a length of 4 GB", op + LE32(0xFFFFFFFF) + path, HANDOVER_NOT_HANDLED, 0},
        {"bytes beyond the length", op + LE32(quint32(path.size() - 1)) + path, HANDOVER_NOT_HANDLED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        requests = 0;
        EXPECT_EQ(answerTo(c.bytes), c.answer);
        EXPECT_EQ(requests, c.requests);
    }

    // A sender that waits for the answer runs beside the receiver's loop.
    const auto send = [&](const QByteArray& payload) {
        std::optional<bool> handled;
        auto sent = std::async(std::launch::async, [&] {
            return SendHandOverRequest(receiver->ServerName(), {COPYDATA_INSTALL_DWDATA, payload}, 10000, &handled);
        });
        Pump([&] { return sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
        EXPECT_TRUE(sent.get());
        return handled;
    };
    EXPECT_EQ(send(path), true);
    EXPECT_EQ(send(missing), false);
    // The module was accepted twice, once from the table and once from the waiting sender; the
    // refused requests left no path.
    EXPECT_EQ(paths, (QStringList{module, module}));
}

// The window may ask the reader about a handed-over request (where to put
// a new book view), and a question runs an event loop of its own. A second
// start writes its request and leaves at once, so its connection ends (and
// goes) while the question is open, and another start hands a file over
// meanwhile. The window lives through it: every request arrives, the one
// sent during the question is answered, and later ones are taken as before.
//
// A use of a freed connection may read what was left in its memory and
// pass unseen, so the scenario runs in a child process whose freed memory
// is overwritten at once and not kept in per-thread caches: there such a
// use crashes.
TEST_F(HandOver, ASenderThatLeavesWhileTheWindowAsksDoesNotBringItDown)
{
    // This style starts the test program anew for the child instead of only forking. That matters
    // because the C library reads its tunables at process start, so a forked copy would keep the
    // parent's memory settings.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const qvtest::TEnvGuard poisoned("GLIBC_TUNABLES",
                                     QStringLiteral("glibc.malloc.tcache_count=0:glibc.malloc.perturb=165"));
    // The child repeats SetUp and runs the scenario. Exit code 0 is the one accepted outcome, so a
    // crash fails the test as well, and a reason for failing is printed to the error stream.
    EXPECT_EXIT(
        {
            const QString why = LeaveDuringAQuestion();
            if (!why.isEmpty())
                std::fprintf(stderr, "%s\n", qPrintable(why));
            std::exit(why.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HandOver, NoListenerNoHandOver)
{
    // Nobody listens under this name, so the call has to give up and return false within its
    // one-second limit.
    EXPECT_FALSE(SendHandOverRequest(TSingleInstance::MainWindowServerName(kPid + 1),
                                     THandOverRequest{COPYDATA_INSTALL_DWDATA, QByteArray("/x.ont")}, 1000));
}

// A second start of the program with "-install" and a module whose path is
// not ASCII, while a main window listens: the path arrives once and the
// second process ends at once.
TEST_F(HandOver, ASecondStartHandsItsFileOverAndEnds)
{
    const QString module = root.filePath(QStringLiteral("Ĉefa Βίβλος/注释.cmt.qvm"));
    QDir().mkpath(QFileInfo(module).absolutePath());
    qvtest::WriteAll(module, "x");
    // Starts the real program and returns its exit code, or -1 after a crash, which no expected
    // code equals.
    const auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* d : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            env.insert(QLatin1String(d), root.filePath(QStringLiteral("home/") + QLatin1String(d)));
        // Has to be the folder the receiver listens in, otherwise the second start would find no
        // main window.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QV_HEADLESS_MESSAGES"), QStringLiteral("1"));
        env.remove(QStringLiteral("QV_E2E_SOCKET"));
        p.setProcessEnvironment(env);
        // The relative name given below is resolved from here, so this must be the folder that
        // holds the module.
        p.setWorkingDirectory(QFileInfo(module).absolutePath());
        p.start(QStringLiteral(QV_PROGRAM_BINARY), args);
        EXPECT_TRUE(p.waitForStarted(20000));
        // The receiver answers from this event loop while the program runs.
        EXPECT_TRUE(Pump([&] { return p.state() == QProcess::NotRunning; }, 60000));
        p.waitForFinished(1000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // A relative name, as a file manager or a shell may give it: the
    // window gets the whole path.
    EXPECT_EQ(run({QStringLiteral("-install"), QStringLiteral("注释.cmt.qvm")}), 0);
    ASSERT_TRUE(Pump([&] { return !paths.isEmpty(); }));
    // Runs on after the first arrival, so that a second delivery of the same file would show in
    // paths and requests.
    Pump([] { return false; }, 200);
    EXPECT_EQ(paths, QStringList{module});
    EXPECT_EQ(requests, 1);
}

}  // namespace
