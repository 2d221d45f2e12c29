/*
 * Checks the system helpers of GlobalUtils: command line, versions, files and folders, special
 * folders, memory figures, stopwatch, hashes and the file-backed registry. Tests that touch the
 * disk work in a temporary folder of their own and compare both the returned value and what is on
 * disk afterwards, since many of these helpers promise to leave something alone. Several helpers
 * read state shared by the whole process, such as environment variables, the working directory,
 * the file size limit, iniFile, the registry file names and the memory counters. Tests that change
 * such state put it back or clear it, so the order of the tests does not matter to them.
 */
#include "qvSystem.h"

#include "qvCoreServices.h"
#include "qvExceptions.h"
#include "qvGlobals.h"
#include "qvMessages.h"
#include "qvTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace GlobalUtils;

namespace {


// Gives each test its own folder and short ways to name, fill and list what is in it. Paths are
// given relative to that folder.
class Scratch : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so no test works on
    // paths below an invalid root.
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString path(const char* rel) const { return root.filePath(QString::fromUtf8(rel)); }
    // Creates the missing parent folders first, so a test can name a deep path at once. Returns
    // the full path for use in tables.
    QString touch(const char* rel, const QByteArray& data = "x") const
    {
        const QString p = path(rel);
        QDir().mkpath(QFileInfo(p).absolutePath());
        qvtest::WriteAll(p, data);
        return p;
    }
    // Lists hidden entries too, and with QDir::System also dangling links, which Qt would
    // otherwise leave out. Leftover temporary files therefore show up. The order is by name, so
    // results can be compared with a fixed list.
    QStringList entries(const char* rel) const
    {
        return QDir(path(rel)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name);
    }
    QTemporaryDir root;
};

// ---- Command line ----

TEST(CommandLine, SwitchesMatchWholeArgumentsAsciiCaseOnly)
{
    // Positions are counted from 1 in this list, because 0 means that the switch is absent:
    // "-Compact" at index 0 is reported as 1.
    const QStringList args = {QStringLiteral("-Compact"), QStringLiteral("-lang"), QStringLiteral("de"),
                              QStringLiteral("-exit"), QStringLiteral("-\u00C9t\u00E9")};
    // The value is simply the next argument, even when that is a switch itself, so "-compact"
    // yields "-lang". "-comp" finds nothing, because the beginning of an argument is no match.
    const struct { const char* sw; int pos; const char* value; } cases[] = {
        {"-compact", 1, "-lang"},
        {"-COMPACT", 1, "-lang"},
        {"-lang", 2, "de"},
        {"-exit", 4, "-\xC3\x89t\xC3\xA9"},
        {"-comp", 0, ""},
        {"-\xC3\xA9t\xC3\xA9", 0, ""},  // only ASCII letters fold
        {"-\xC3\x89t\xC3\xA9", 5, ""},  // last: no value follows
    };
    for (const auto& c : cases) {
        const QString sw = QString::fromUtf8(c.sw);
        EXPECT_EQ(isParamPresent(sw, args), c.pos) << c.sw;
        EXPECT_EQ(ParamValue(sw, args), QString::fromUtf8(c.value)) << c.sw;
    }
}

// ---- Versions ----

TEST(Versions, ComparedPartByPartWithoutOverflow)
{
    // Missing parts count as 0, so 7.0 is older than 7.0.0.1. Parts are compared as numbers, not
    // as text: 99 is less than 100. A part too large for 64 bits makes the answer false in both
    // directions, so false does not prove that the first version is the newer or equal one.
    const struct { const char* first; const char* second; bool older; } cases[] = {
        {"7.0", "7.0.0.1", true},
        {"7.0.0.1", "7.0", false},
        {"no digits", "1", true},  // counts 0.0.0.0
        {"no digits", "", false},
        {"7.99", "7.100", true},  // the combined-number form judged these equal
        {"7.100", "7.99", false},
        {"7.100", "8.0", true},
        {"8.0", "7.100", false},
        {"1.2.3.4", "1.2.3.4", false},
        {"1.2.3.4.9", "1.2.3.4", false},  // a fifth part is not read
        {"version 2.5 beta", "2.10", true},
        {"007.1", "7.01", false},
        {"7.01", "007.1", false},
        {"0000000000000000000000001", "2", true},  // leading zeros are no overflow
        {"4294967296.0", "4294967297", true},  // beyond 32 bits
        {"1", "18446744073709551615", true},  // the largest 64-bit part
        {"18446744073709551615", "1", false},
        {"1", "18446744073709551616", false},  // one too many: no answer
        {"18446744073709551616", "1", false},
        {"1.99999999999999999999", "2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFileVersionOlderThanSecondVer(QString::fromUtf8(c.first), QString::fromUtf8(c.second)), c.older)
            << c.first << " < " << c.second;
}

// Splits the running program's version into at least four parts, filling up with zeros: a text of
// "7.1" would give 7, 1, 0, 0. Callers index up to part 3 and depend on this.
QStringList ProgramVersionParts()
{
    QStringList parts = QString::fromLatin1(QV_VERSION_TEXT).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts;
}

TEST(Versions, NewerThanRunningProgram)
{
    const QStringList p = ProgramVersionParts();
    // The first three parts go in with one call and the raised build number with a second, giving
    // the smallest version that is newer than the program's own.
    const QString bumpedBuild = QStringLiteral("%1.%2.%3.%4").arg(p[0], p[1], p[2]).arg(p[3].toULongLong() + 1);
    // The padded form of the own version is equal to it and so not newer. A part with too many
    // digits is not newer either, although it looks like a huge number.
    const struct { QString version; bool newer; } cases[] = {
        {QString(), false},
        {QStringLiteral("no digits"), false},
        {QString::fromLatin1(QV_VERSION_TEXT), false},
        {p.join(QLatin1Char('.')), false},
        {bumpedBuild, true},
        {QStringLiteral("999999"), true},
        {QStringLiteral("0"), false},
        {QStringLiteral("99999999999999999999999"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFileVersionNewerFromRunningExe(c.version), c.newer) << c.version.toStdString();
}

TEST_F(Scratch, FileInfoKnowsOnlyTheRunningProgram)
{
    const QString exe = QCoreApplication::applicationFilePath();
    const QString link = path("program-link");
    ASSERT_TRUE(QFile::link(exe, link));
    const QString own = ProgramVersionParts().join(QLatin1Char('.'));
    // Only the running executable gets real version numbers, and it is recognised through a link
    // as well. Any other path in the table, existing or not, gets the placeholder X.X.X.X.
    const struct { QString file; QString info; } cases[] = {
        {exe, own},
        {link, own},  // the same file by another name
        {QString(), QStringLiteral("X.X.X.X")},
        {path("missing"), QStringLiteral("X.X.X.X")},
        {touch("plain.bin"), QStringLiteral("X.X.X.X")},
        {QStringLiteral("/bin/sh"), QStringLiteral("X.X.X.X")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileInfo(c.file), c.info) << c.file.toStdString();
    // The build number is the fourth part, which is 0 when the version text has fewer parts.
    EXPECT_EQ(GetAppBuildNumber(), ProgramVersionParts()[3].toInt());
}

// ---- File sizes ----

TEST_F(Scratch, FileSizesOfFilesOnly)
{
    touch("three.txt", "abc");
    QDir().mkpath(path("folder"));
    // A size of 0 is also the answer for a missing file, a folder and an empty name, so it cannot
    // be used to tell whether a file exists.
    const struct { QString file; qint64 size; } cases[] = {
        {path("three.txt"), 3},
        {path("missing.txt"), 0},
        {path("folder"), 0},
        {QString(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideGetFileSize(c.file), c.size) << c.file.toStdString();
        EXPECT_EQ(FileSizeW(c.file), quint32(c.size)) << c.file.toStdString();
    }
}

TEST_F(Scratch, FileSizeWKeepsTheLow32BitsOfALargeFile)
{
    QFile f(path("sparse.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2^32 + 7 is 4294967303 bytes. Its low 32 bits are 7, which is what FileSizeW is left with.
    const qint64 big = (qint64(1) << 32) + 7;
    // Resizing sets the length without writing the data, so a sparse file takes hardly any disk
    // space. A file system that cannot do it skips the test.
    if (!f.resize(big))
        GTEST_SKIP() << "no sparse files on this file system";
    f.close();
    EXPECT_EQ(WideGetFileSize(path("sparse.bin")), big);
    EXPECT_EQ(FileSizeW(path("sparse.bin")), 7u);
}

// ---- Copying ----

QByteArray Pattern(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

TEST_F(Scratch, FileCopyCopiesAndHonoursOverwrite)
{
    // The odd 13 bytes leave a last chunk that is not full, where a copy loop could cut off data
    // or write too much.
    const QByteArray data = Pattern(200 * 1024 + 13);  // several read chunks
    const QString src = touch("src.bin", data);
    FileCopy(src, path("dst.bin"), false);
    EXPECT_EQ(qvtest::ReadAll(path("dst.bin")), data);

    touch("old.bin", "old");
    // An existing destination without overwrite is no error: the call returns without an exception
    // and changes nothing.
    FileCopy(src, path("old.bin"), false);
    EXPECT_EQ(qvtest::ReadAll(path("old.bin")), QByteArray("old"));
    FileCopy(src, path("old.bin"), true);
    EXPECT_EQ(qvtest::ReadAll(path("old.bin")), data);

    // Onto itself: the content survives.
    FileCopy(src, src, true);
    EXPECT_EQ(qvtest::ReadAll(src), data);
}

TEST_F(Scratch, FileCopyDoesNotWriteThroughADanglingLinkWithoutOverwrite)
{
    const QString src = touch("src.txt", "new");
    // The link exists but its target does not, so an existence check that follows links calls the
    // name free. Writing to it would create target.txt.
    ASSERT_TRUE(QFile::link(path("target.txt"), path("link.txt")));
    FileCopy(src, path("link.txt"), false);
    EXPECT_FALSE(QFileInfo::exists(path("target.txt")));
}

TEST_F(Scratch, FileCopyErrorsRaiseAndLeaveTheDestinationAlone)
{
    const QString dst = touch("out/dst.txt", "precious");
    const QString src = touch("src.txt", "new");

    EXPECT_THROW(FileCopy(path("missing.txt"), dst, true), EFOpenError);
    // A folder as the source counts as a file that cannot be opened.
    EXPECT_THROW(FileCopy(path("out"), dst, true), EFOpenError);
    // Missing parent folders are not created on the way; the next check makes sure that not even
    // the first of them appeared.
    EXPECT_THROW(FileCopy(src, path("no/such/folder/dst.txt"), true), EFCreateError);
    EXPECT_FALSE(QFileInfo::exists(path("no")));

    // A source that opens but fails to read: the kernel refuses reads of the
    // unmapped first page of our own memory.
    QFile mem(QStringLiteral("/proc/self/mem"));
    // Only tries whether this system offers the file and permits opening it; otherwise the read
    // error cannot be provoked and this part is left out.
    if (mem.open(QIODevice::ReadOnly)) {
        mem.close();
        try {
            FileCopy(mem.fileName(), dst, true);
            ADD_FAILURE() << "no exception";
        } catch (const EInOutError& e) {
            // A catch by reference also accepts derived classes, so the exact class name is
            // compared.
            EXPECT_STREQ(e.ClassName(), "EInOutError");  // a read error, not an open error
        }
    }
    EXPECT_EQ(qvtest::ReadAll(dst), QByteArray("precious"));
    EXPECT_EQ(entries("out"), QStringList{QStringLiteral("dst.txt")});  // no temporary file left behind
}

// The disk takes only part of the new file (a size limit here stands for a
// full disk): QSaveFile::commit() would rename the cut file over the old
// one and say it succeeded. CommitWhole keeps the old file, whether the
// rest was lost in the last buffered flush or in a text stream's flush.
TEST_F(Scratch, CommitWholeKeepsTheOldFileWhenTheDiskTakesOnlyPart)
{
    const QString dst = touch("kept.txt", "precious");
    struct TCase {
        const char* what;
        std::function<void(QSaveFile&)> write;
    };
    // Both writes exceed the limit of 4096 bytes set below: 6000 bytes in one, 40 times 200
    // characters, or 8000 bytes, in the other.
    const std::vector<TCase> cases{
        {"a small buffered write", [](QSaveFile& f) { f.write(QByteArray(6000, 'x')); }},
        {"a text stream", [](QSaveFile& f) {
             // The stream is destroyed when the lambda ends, which flushes its text into the file
             // before CommitWhole is called.
             QTextStream out(&f);
             for (int i = 0; i < 40; ++i)
                 out << QString(200, u'y');
         }},
    };
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an ordinary error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QSaveFile f(dst);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without privileges.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        c.write(f);
        const bool committed = CommitWhole(f);
        // The limit applies to each file the process writes, so it is lifted before the result is
        // checked and anything is reported.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        EXPECT_FALSE(committed);
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(qvtest::ReadAll(dst), QByteArray("precious"));
    EXPECT_EQ(entries(""), QStringList{QStringLiteral("kept.txt")});  // no temporary file left behind

    // The same 6000 bytes go through without the limit, so the refusals above came from the cut
    // write and not from the size.
    QSaveFile whole(dst);
    ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
    whole.write(QByteArray(6000, 'w'));
    EXPECT_TRUE(CommitWhole(whole));
    EXPECT_EQ(qvtest::ReadAll(dst), QByteArray(6000, 'w'));
}

TEST_F(Scratch, DirCopyCopiesTheFilesTheMaskMatches)
{
    touch("from/a.txt", "a");
    touch("from/b.txt", "b");
    touch("from/.h.txt", "h");
    touch("from/c.ini", "c");
    touch("from/ab.ini", "ab");
    touch("from/A.TXT", "A");
    QDir().mkpath(path("from/d.txt"));  // a folder, not copied
    QDir().mkpath(path("to"));
    // This file also exists in the source with the content "b", which shows whether overwrite was
    // respected.
    touch("to/b.txt", "kept");

    // Hidden files match the mask as well. A.TXT does not, because the mask is case-sensitive, and
    // d.txt is passed over as a folder.
    DirCopy(path("from/*.txt"), path("to/"), false);
    EXPECT_EQ(entries("to"), (QStringList{QStringLiteral(".h.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(qvtest::ReadAll(path("to/b.txt")), QByteArray("kept"));

    // The question mark stands for exactly one character: c.ini matches and ab.ini does not. The
    // destination works without its closing slash too.
    DirCopy(path("from/?.ini"), path("to"), true);
    EXPECT_TRUE(QFileInfo::exists(path("to/c.ini")));
    EXPECT_FALSE(QFileInfo::exists(path("to/ab.ini")));

    DirCopy(path("from/*.txt"), path("to/"), true);
    EXPECT_EQ(qvtest::ReadAll(path("to/b.txt")), QByteArray("b"));

    // Only into a folder that exists.
    DirCopy(path("from/*"), path("nowhere/"), true);
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
}

// ---- Access ----

TEST_F(Scratch, CanWriteToFileNeverCreates)
{
    touch("file.txt", "keep");
    QDir().mkpath(path("folder"));
    // A missing file is answered with false even though its folder would allow creating it. The
    // checks after the loop make sure that asking neither created it nor changed the existing one.
    const struct { QString file; bool writable; } cases[] = {
        {path("file.txt"), true},
        {path("missing.txt"), false},
        {path("folder"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanWriteToFile(c.file), c.writable) << c.file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("missing.txt")));
    EXPECT_EQ(qvtest::ReadAll(path("file.txt")), QByteArray("keep"));
    EXPECT_FALSE(IsFileInUse(path("file.txt")));
}

TEST_F(Scratch, DirReadOnlyProbesTheFolderPart)
{
    touch("w/existing.txt", "keep");
    touch("plain", "not a folder");
    // A path that ends in a slash names the folder itself; otherwise the last part is taken as a
    // file name and dropped. "plain/x" therefore asks about "plain", which is a file.
    const struct { QString path; bool readOnly; } cases[] = {
        {path("w/"), false},
        {path("w/existing.txt"), false},  // its folder
        {path("w/not-yet-there.dat"), false},
        {path("missing/"), true},  // a folder that is not there counts as read-only
        {path("plain/sub/"), true},  // below a file: nobody, root included, can create here
        {path("plain/x"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDirReadOnly(c.path), c.readOnly) << c.path.toStdString();
    // The probe leaves nothing behind and touches no existing file.
    EXPECT_EQ(entries("w"), QStringList{QStringLiteral("existing.txt")});
    EXPECT_EQ(qvtest::ReadAll(path("w/existing.txt")), QByteArray("keep"));
    // Unlike IsDirReadOnly, this one takes the folder itself, without a closing slash, and answers
    // the other way round.
    EXPECT_TRUE(IsFolderWritable(path("w")));
    EXPECT_FALSE(IsFolderWritable(path("plain/sub")));
}

// The first answer for a folder is remembered, so later changes on disk are not noticed. A test
// therefore needs folder names not asked about before, which the temporary root provides.
TEST_F(Scratch, DirReadOnlyAnswerIsKeptForTheRun)
{
    QDir().mkpath(path("gone"));
    QDir().mkpath(path("late"));
    EXPECT_FALSE(IsDirReadOnly(path("gone/")));
    EXPECT_TRUE(IsDirReadOnly(path("late/later/")));
    // The two folders swap their state on disk: one goes away, the other appears. Both answers
    // must stay as first given.
    QDir(path("gone")).removeRecursively();
    QDir().mkpath(path("late/later"));
    EXPECT_FALSE(IsDirReadOnly(path("gone/")));
    // Asked with a file name this time, which still leads to the answer kept for "late/later/".
    EXPECT_TRUE(IsDirReadOnly(path("late/later/file")));
}

TEST_F(Scratch, DirReadOnlyFromManyThreads)
{
    constexpr int kFolders = 40;
    // Only even numbers get a folder, so the right answer for each path follows from its number:
    // odd means missing and so read-only.
    for (int i = 0; i < kFolders; i += 2)
        QDir().mkpath(path("t") + QStringLiteral("/%1").arg(i));
    // The threads only count wrong answers; the check itself is made once, after they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kFolders; ++k) {
                // Each thread starts five folders further on, thread 1 at 5 and thread 7 at 35,
                // and wraps around at 40. First questions and repeated ones for the same folders
                // thus overlap.
                const int i = (k + t * 5) % kFolders;
                const bool readOnly = IsDirReadOnly(path("t") + QStringLiteral("/%1/").arg(i));
                if (readOnly != (i % 2 == 1))
                    ++wrong;
            }
        });
    // All threads must be joined before the count is read and before the folder and the locals
    // they refer to go away.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Scratch, DirEmptyOnlyForAReadableEmptyFolder)
{
    QDir().mkpath(path("empty"));
    touch("hidden/.dot");
    QDir().mkpath(path("dangling"));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling/link")));
    touch("file");
    // False covers two situations, a folder that holds something and a path that cannot be listed
    // as a folder. A hidden file or a dangling link is enough to make a folder count as filled.
    const struct { QString folder; bool empty; } cases[] = {
        {path("empty"), true},
        {path("empty/"), true},
        {path("hidden"), false},
        {path("dangling"), false},
        {path("missing"), false},
        {path("file"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDirEmpty(c.folder), c.empty) << c.folder.toStdString();
}

// ---- Deleting folders ----

TEST_F(Scratch, DeleteDirectoryRefusesDangerousFolders)
{
    // The home folder is redirected so that a broken guard cannot do harm there.
    touch("home/notes.txt");
    const qvtest::TEnvGuard home("HOME", path("home"));
    const QString cwdFile = QStringLiteral("qvsystem-delete-probe");
    const QString oldCwd = QDir::currentPath();
    // With the home folder as the working directory, "." means the home folder too and has to be
    // refused in that form.
    ASSERT_TRUE(QDir::setCurrent(path("home")));

    // The names are refused for three reasons: they are empty or relative, they resolve to the
    // home folder ("home/../home/." does), or they contain it.
    const QString refused[] = {
        QString(),
        QStringLiteral("."),
        QStringLiteral("home-relative"),
        path("home"),
        path("home/"),
        path("home/../home/."),
        root.path(),  // above the home folder
    };
    // The assertion ends the test at the first call that reports success, so the remaining folders
    // are not tried after a guard has failed.
    for (const QString& f : refused)
        for (bool itself : {false, true})
            ASSERT_FALSE(DeleteDirectoryU(f, itself)) << f.toStdString() << " " << itself;
    EXPECT_TRUE(QFileInfo::exists(path("home/notes.txt")));
    // Leaves the scratch folder before it is removed, and gives later tests their old working
    // directory back.
    QDir::setCurrent(oldCwd);

    // Different spellings of the root folder; "/tmp/.." only becomes "/" once it is resolved, so
    // comparing the raw text would not catch it.
    for (const char* f : {"/", "//", "/.", "/..", "/tmp/.."})
        for (bool itself : {false, true})
            ASSERT_FALSE(DeleteDirectoryU(QString::fromLatin1(f), itself)) << f << " " << itself;
}

TEST_F(Scratch, DeleteDirectoryContentsOrAll)
{
    touch("d/a.txt");
    touch("d/.hidden");
    touch("d/sub/deeper/b.txt");
    // With false the folder itself stays and everything in it goes, hidden files and nested
    // folders included.
    EXPECT_TRUE(DeleteDirectoryU(path("d/"), false));
    EXPECT_TRUE(QFileInfo(path("d")).isDir());
    EXPECT_TRUE(entries("d").isEmpty());

    touch("d/again.txt");
    EXPECT_TRUE(DeleteDirectoryU(path("d"), true));
    EXPECT_FALSE(QFileInfo::exists(path("d")));
    EXPECT_FALSE(DeleteDirectoryU(path("d"), true));  // nothing there to delete
    // A plain file is refused as well, and must still be there afterwards.
    EXPECT_FALSE(DeleteDirectoryU(touch("file.txt"), true));
    EXPECT_TRUE(QFileInfo::exists(path("file.txt")));
}

TEST_F(Scratch, DeleteDirectoryNeverFollowsLinks)
{
    touch("outside/keep.txt");
    touch("d/own.txt");
    ASSERT_TRUE(QFile::link(path("outside"), path("d/folder-link")));
    ASSERT_TRUE(QFile::link(path("outside/keep.txt"), path("d/file-link")));
    touch("e/own.txt");
    ASSERT_TRUE(QFile::link(path("outside"), path("e/folder-link")));

    // The links inside are removed as entries of the folder, while what they point to stays.
    // Descending through folder-link would have emptied "outside".
    EXPECT_TRUE(DeleteDirectoryU(path("d"), false));
    EXPECT_TRUE(entries("d").isEmpty());
    EXPECT_TRUE(DeleteDirectoryU(path("e"), true));
    EXPECT_FALSE(QFileInfo::exists(path("e")));
    EXPECT_EQ(entries("outside"), QStringList{QStringLiteral("keep.txt")});

    // A link given as the folder itself is refused: neither it nor its target goes.
    ASSERT_TRUE(QFile::link(path("outside"), path("top-link")));
    for (bool itself : {false, true})
        EXPECT_FALSE(DeleteDirectoryU(path("top-link"), itself));
    EXPECT_TRUE(QFileInfo(path("top-link")).isSymLink());
    EXPECT_EQ(entries("outside"), QStringList{QStringLiteral("keep.txt")});
}

// ---- Names ----

TEST_F(Scratch, UniqueFileNameTakesTheFirstFreeNumber)
{
    // The %s in the name is filled with nothing at first. Only if that name is taken is it filled
    // with the second format, in which %s is the number, counted from 1.
    const QString fmt = path("notes%s.txt");
    EXPECT_EQ(EnsureUniqueFileName(fmt, QStringLiteral(" (%s)")), path("notes.txt"));
    touch("notes.txt");
    touch("notes (1).txt");
    EXPECT_EQ(EnsureUniqueFileName(fmt, QStringLiteral(" (%s)")), path("notes (2).txt"));
    // A dangling link occupies its name.
    ASSERT_TRUE(QFile::link(path("nowhere"), path("notes (2).txt")));
    EXPECT_EQ(EnsureUniqueFileName(fmt, QStringLiteral(" (%s)")), path("notes (3).txt"));
    // A doubled percent sign in the number format comes out as one. notes.txt is taken, so the
    // first number tried is 1.
    EXPECT_EQ(EnsureUniqueFileName(fmt, QStringLiteral("_%s%%")), path("notes_1%.txt"));
}

TEST(Names, InvalidFilenameCharsReplaced)
{
    // If the replacement is itself forbidden in file names, each forbidden character becomes a
    // percent sign and its decimal code: the colon is 58, so "1:1" turns into "1%581". A percent
    // sign already in the name is left as it is.
    const struct { const char* name; char16_t repl; const char* out; } cases[] = {
        {"a\\b/c:d*e?f\"g<h>i|j", u'_', "a_b_c_d_e_f_g_h_i_j"},
        {"Gen 1:1", u':', "Gen 1%581"},
        {"\\/:*?\"<>|", u':', "%92%47%58%42%63%34%60%62%124"},
        {"100% sure?", u'-', "100% sure-"},
        {"plain.txt", u'_', "plain.txt"},
        {"", u'_', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceInvalidFilenameChars(QString::fromUtf8(c.name), QChar(c.repl)), QString::fromUtf8(c.out))
            << c.name;
}

TEST_F(Scratch, ExtractFileFromExeWritesTheResourceOrNothing)
{
    ExtractFileFromExe(QStringLiteral("default_lng"), path("english.lng"));
    QFile res(QStringLiteral(":/qv/default_lng"));
    ASSERT_TRUE(res.open(QIODevice::ReadOnly));
    const QByteArray expected = res.readAll();
    // Without this check an empty or wrongly built resource would match an empty output file and
    // the comparison below would prove nothing.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(qvtest::ReadAll(path("english.lng")), expected);

    touch("kept.bin", "old");
    // An unknown resource name raises nothing. It must neither empty an existing file nor create a
    // new one.
    ExtractFileFromExe(QStringLiteral("no-such-resource"), path("kept.bin"));
    ExtractFileFromExe(QStringLiteral("no-such-resource"), path("none.bin"));
    ExtractFileFromExe(QStringLiteral("default_lng"), path("no/folder/x.lng"));
    EXPECT_EQ(qvtest::ReadAll(path("kept.bin")), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(path("none.bin")));
    EXPECT_FALSE(QFileInfo::exists(path("no")));
}

// ---- System folders ----

TEST_F(Scratch, SpecialFoldersFollowTheXdgFolders)
{
    const qvtest::TEnvGuard data("XDG_DATA_HOME", path("data"));
    const qvtest::TEnvGuard state("XDG_STATE_HOME", path("state"));
    const qvtest::TEnvGuard tmp("TMPDIR", path("tmp"));
    QDir().mkpath(path("tmp"));  // the temporary folder is only named when it exists
    // The results end in a slash, so a file name can be appended directly. The common and the
    // personal application data share one folder.
    const struct { TSpecialFolder id; QString folder; } cases[] = {
        {TSpecialFolder::AppData, path("data/")},
        {TSpecialFolder::CommonAppData, path("data/")},
        {TSpecialFolder::LocalAppData, path("state/")},
        {TSpecialFolder::Temp, path("tmp/")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSpecialFolderPath(c.id), c.folder) << int(c.id);
    // These folders depend on the machine and its settings, so only the form is checked: empty, or
    // absolute with a closing slash.
    for (auto id : {TSpecialFolder::Personal, TSpecialFolder::Desktop, TSpecialFolder::Fonts}) {
        const QString f = GetSpecialFolderPath(id);
        EXPECT_TRUE(f.isEmpty() || (QDir::isAbsolutePath(f) && f.endsWith(QLatin1Char('/')))) << int(id);
    }
    // The XDG rules say that relative paths are to be ignored, so the default below the home
    // folder is used instead.
    const qvtest::TEnvGuard relative("XDG_STATE_HOME", QStringLiteral("relative/state"));
    EXPECT_EQ(GetSpecialFolderPath(TSpecialFolder::LocalAppData), QDir::homePath() + QStringLiteral("/.local/state/"));
}

TEST_F(Scratch, OpenExplorerSelectsAFileAndOpensAFolder)
{
    const QString file = touch("docs/file.txt");
    QStringList calls;
    TCoreServices fake;
    // The folder is cleaned before it is recorded, so a closing slash makes no difference to the
    // comparison.
    fake.openFolder = [&calls](const QString& folder) { calls << QStringLiteral("open ") + QDir::cleanPath(folder); };
    fake.showFile = [&calls](const QString& f) { calls << QStringLiteral("show ") + f; };
    // An existing file is shown, an existing folder is opened, and a missing file leads to its
    // folder. If that is missing as well, or the name is empty, nothing is called.
    const struct {
        QString path;
        QStringList calls;
    } cases[] = {
        {file, {QStringLiteral("show ") + file}},
        {path("docs"), {QStringLiteral("open ") + path("docs")}},
        // Nothing to select: the folder that would hold it.
        {path("docs/gone.txt"), {QStringLiteral("open ") + path("docs")}},
        {path("missing/file.txt"), {}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        calls.clear();
        const TScopedCoreServices bound{fake};
        OpenExplorer(c.path);
        EXPECT_EQ(calls, c.calls);
    }

    // A desktop that can only open folders shows the file's folder.
    fake.showFile = {};
    // The loop's last row expects no calls, but the list is cleared anyway, so this part does not
    // depend on the table's order.
    calls.clear();
    const TScopedCoreServices bound{fake};
    OpenExplorer(file);
    EXPECT_EQ(calls, QStringList{QStringLiteral("open ") + path("docs")});
}

// ---- Process memory ----

TEST(ProcessMemory, RefreshMeasuresTheProcess)
{
    // Starting from 0 makes a positive value afterwards proof that the call has measured
    // something.
    g_ProcessMemoryUsageMB = 0;
    g_ProcessMemoryUsageGB = 0;
    RefreshProcessMemoryUsage();
    const int mb = g_ProcessMemoryUsageMB.load();
    EXPECT_GT(mb, 0);
    // Both figures must come from the same measurement; one megabyte of tolerance allows for
    // rounding to whole megabytes.
    EXPECT_NEAR(g_ProcessMemoryUsageGB * 1024, mb, 1.0);
    g_ProcessMemoryUsageMB = 0;
    g_ProcessMemoryUsageGB = 0;
}

TEST(ProcessMemory, CheckRunsAtTheConfiguredIntervalWhileActive)
{
    QTemporaryDir dir;
    iniFile = std::make_unique<TqVMemIniFileEx>(dir.filePath(QStringLiteral("config.ini")));
    // The setting is in seconds and is held between 2 and 120: "1" gives 2000 ms and "500" gives
    // 120000. A missing or unreadable value gives 5 seconds. The unset row must come first,
    // because a written value stays in iniFile for the rows after it.
    const struct {
        const char* value;  // nullptr: not set
        int ms;
    } cases[] = {{nullptr, 5000}, {"30", 30000}, {"1", 2000}, {"500", 120000}, {"x", 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            iniFile->WriteString(QStringLiteral("general"), QStringLiteral("memory.check.interval"), QString::fromLatin1(c.value));
        // A new object is made for each row, after the value is written, so that it starts from
        // the current setting.
        const TMemoryCheck check([] { return false; });
        EXPECT_EQ(check.IntervalMs(), c.ms);
    }
    // iniFile is global, so it is cleared here. The check created below therefore has to work
    // without any settings.
    iniFile.reset();

    // In the background nothing is measured.
    bool active = false;
    // The lambda refers to the local flag, so changing the flag changes what the next Tick sees.
    TMemoryCheck check([&active] { return active; });
    g_ProcessMemoryUsageMB = 0;
    check.Tick();
    EXPECT_EQ(g_ProcessMemoryUsageMB.load(), 0);
    active = true;
    check.Tick();
    EXPECT_GT(g_ProcessMemoryUsageMB.load(), 0);
    g_ProcessMemoryUsageMB = 0;
    g_ProcessMemoryUsageGB = 0;
}

// ---- Stopwatch ----

TEST(Stopwatch, TextSwitchesToMillisecondsAt10ms)
{
    // Up to 9999 the time is shown in microseconds. From 10000 on it is divided by 1000 and the
    // rest dropped: 15999 becomes 15 and not 16.
    const struct { qint64 us; const char* tail; } cases[] = {
        {0, "0 microsec"},
        {9000, "9000 microsec"},
        {9999, "9999 microsec"},
        {10000, "10 millisecs"},
        {15000, "15 millisecs"},
        {15999, "15 millisecs"},
        {123456789, "123456 millisecs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tEndText(QStringLiteral("load"), c.us), QStringLiteral("[load]: Timer\r  ") + QLatin1String(c.tail))
            << c.us;
}

TEST(Stopwatch, EndShowsTheTimeInAMessage)
{
    QStringList shown;
    {
        const TScopedPromptService prompts(MessageBoxPromptService());
        // Answers each message box with OK and records its text, so the test neither waits for a
        // user nor shows a window.
        TScopedMessageBoxHook boxes([&](const QString& text, const QString&, unsigned) {
            shown << text;
            return IDOK;
        });
        tBegin();
        // tEnds shows nothing and does not use up the start time: tEnd can still report
        // afterwards, and its message is the only one.
        tEnds(QStringLiteral("silent"));
        tEnd(QStringLiteral("step"));
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("[step]: Timer\r  "))) << shown[0].toStdString();
    // The time taken varies from run to run, so either unit is accepted.
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" microsec")) || shown[0].endsWith(QStringLiteral(" millisecs")));
}

// ---- Identifiers and hashes ----

TEST(Identifiers, GuidIsHexInWindowsMemoryOrder)
{
    // A random GUID has version 4 in the high nibble of the third field. In
    // memory order that field is little-endian, so the nibble is hex digit 14
    // (it would be digit 12 in the text order).
    QSet<QString> seen;
    int fourAtTwelve = 0;
    for (int i = 0; i < 32; ++i) {
        const QString g = CreateGUID();
        ASSERT_EQ(g.size(), 32);
        for (QChar c : g)
            ASSERT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << g.toStdString();
        // A third field written 4xyz in text is stored as the bytes yz 4x. Digits 12 and 13 are
        // then yz, and the 4 lands at digit 14.
        EXPECT_EQ(g[14], u'4') << g.toStdString();
        // The fourth field keeps its byte order. Its two top bits are 1 and 0, which leaves 8, 9,
        // A or B as its first digit.
        EXPECT_TRUE(QStringLiteral("89AB").contains(g[16])) << g.toStdString();  // the variant
        // Digit 12 is random in memory order, so it is sometimes 4 by chance. Only a 4 in all 32
        // identifiers would point to the text order.
        fourAtTwelve += g[12] == u'4';
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 32);
    EXPECT_LT(fourAtTwelve, 32);
}

TEST(Hashes, HashStringRotatesAndXors)
{
    // Each step rotates the value left by two bits and XORs in the next UTF-16 code unit: "a" is
    // 0x61, rotated 0x184, and with "b" (0x62) it becomes 0x1E6. At two bits a step, the 26
    // letters go well past 32 bits, so a plain shift would lose the top bits.
    const struct { const char* text; quint32 hash; } cases[] = {
        {"", 0},
        {"a", 0x61},
        {"ab", 0x1E6},
        {"Hello", 0x565F},
        {"\xCE\xA9\xCF\x89", 0xD6D},
        {"abcdefghijklmnopqrstuvwxyz", 0xC695554D},  // bits wrap around
    };
    for (const auto& c : cases)
        EXPECT_EQ(HashString(QString::fromUtf8(c.text)), c.hash) << c.text;
}

// Values from an independent implementation of lookup2.
TEST(Hashes, HashBufIsLookup2)
{
    // Bytes of 0x80 and above are included, so reading them as signed values would give other
    // hashes.
    QByteArray seq(512, Qt::Uninitialized);
    for (int i = 0; i < 512; ++i)
        seq[i] = char(i & 0xFF);
    const QByteArray four = QByteArrayLiteral("Four score and seven years ago");
    // lookup2 works through blocks of 12 bytes and then the rest, hence the lengths 11, 12 and 24;
    // 512 bytes leave a rest of 8. Empty input is mixed as well and does not return the start
    // value: 0 gives 0xBD49D10D.
    const struct { QByteArray data; quint32 init; quint32 hash; } cases[] = {
        {QByteArray(), 0, 0xBD49D10D},
        {QByteArray(), 1, 0x6DDFB8C9},
        {QByteArray("a"), 0, 0x29EEC818},
        {QByteArray("abc"), 0, 0x251E4793},
        {four, 0, 0x50F2424B},
        {four, 1, 0x89DEAE7E},
        {seq.left(12), 0, 0x99BDD9EF},  // one whole block, empty tail
        {seq.left(11), 7, 0xAC2B2B35},  // the longest tail
        {seq.left(24), 0xDEADBEEF, 0xFF8FCF6E},
        {seq, 0, 0x3FDDC8A6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HashBuf(c.data.constData(), c.data.size(), c.init), c.hash) << c.data.size() << " " << c.init;
    // Unaligned data hashes the same.
    const QByteArray shifted = "x" + four;
    // Skipping the added "x" moves the same text to an address one byte further on.
    EXPECT_EQ(HashBuf(shifted.constData() + 1, four.size(), 0), 0x50F2424Bu);
}

TEST(Hashes, HashStrChainsOverUtf16)
{
    // The previous hash is the start value for the next text, so several strings can be chained
    // into one hash. An empty text returns it unchanged, 5 for 5, where HashBuf would mix it.
    const struct { const char* text; quint32 previous; quint32 hash; } cases[] = {
        {"", 5, 5},
        {"", 0, 0},
        {"Genesis 1:1", 0, 0xE018EAC1},
        {"In the beginning", 5, 0xE456C5B0},
        {"\xD7\x91\xD7\xA8\xD7\x90\xD7\xA9\xD7\x99\xD7\xAA", 0, 0x2C246284},
        {"\xF0\x9F\x98\x80x", 0, 0xB51F3045},  // a surrogate pair is two code units
    };
    for (const auto& c : cases)
        EXPECT_EQ(HashStr(QString::fromUtf8(c.text), c.previous), c.hash) << c.text;
}

// ---- Registry ----

TEST_F(Scratch, RegistryValuesRoundTripForTheUserOnly)
{
    // The folder cfg/user does not exist yet, so the first write has to create it.
    const QString user = path("cfg/user/registry.ini"), machine = path("machine/registry.ini");
    SetRegistryFiles(user, machine);
    EXPECT_EQ(GetRegistryValue(QStringLiteral("Dir"), TRegRoot::CurrentUser), QString());

    const QString dir = QStringLiteral("/opt/Quorvel \u00FC\u05D0/");
    SetRegistryValue(QStringLiteral("Dir"), dir, TRegRoot::CurrentUser);
    // Writing for the machine raises nothing here, but it must have no effect: the value stays
    // empty and no file appears.
    SetRegistryValue(QStringLiteral("Dir"), QStringLiteral("/nope"), TRegRoot::LocalMachine);
    EXPECT_EQ(GetRegistryValue(QStringLiteral("Dir"), TRegRoot::CurrentUser), dir);
    EXPECT_EQ(GetRegistryValue(QStringLiteral("Dir"), TRegRoot::LocalMachine), QString());
    EXPECT_FALSE(QFileInfo::exists(machine));
    EXPECT_EQ(GetRegistryValue(QStringLiteral("Other"), TRegRoot::CurrentUser), QString());

    // A machine value written by the installer is read.
    touch("machine/registry.ini", "[Software]\nQuorvel\\Dir=/usr/lib/quorvel/\n");
    // The same value was read as empty a moment ago, so a missing machine file must not be
    // remembered as such.
    EXPECT_EQ(GetRegistryValue(QStringLiteral("Dir"), TRegRoot::LocalMachine), QStringLiteral("/usr/lib/quorvel/"));
    // The file names are global and outlast the test, so they are cleared before the scratch
    // folder they point into is deleted.
    SetRegistryFiles(QString(), QString());
}

TEST_F(Scratch, RegistryKeysHoldDefaultAndNamedValuesAndSubkeys)
{
    SetRegistryFiles(path("cfg/registry.ini"), path("machine/registry.ini"));
    const QString cls = QStringLiteral("Software\\Classes\\App");
    const QString loc = cls + QStringLiteral("\\Location");
    EXPECT_FALSE(RegistryKeyExists(cls, TRegRoot::CurrentUser));
    // An empty value name stands for the key's default value.
    EXPECT_EQ(ReadRegistryString(cls, QString(), TRegRoot::CurrentUser), QString());

    // A subkey and a named value of the same name are two things.
    ASSERT_TRUE(WriteRegistryString(cls, QString(), QStringLiteral("default"), TRegRoot::CurrentUser));
    ASSERT_TRUE(WriteRegistryString(cls, QStringLiteral("Location"), QStringLiteral("named"), TRegRoot::CurrentUser));
    ASSERT_TRUE(WriteRegistryString(loc, QString(), QStringLiteral("sub default"), TRegRoot::CurrentUser));
    ASSERT_TRUE(WriteRegistryString(loc, QStringLiteral("Mode"), QStringLiteral("UFD"), TRegRoot::CurrentUser));
    ASSERT_TRUE(WriteRegistryString(cls + QStringLiteral("\\shell\\open\\command"), QString(), QStringLiteral("x"),
                                    TRegRoot::CurrentUser));
    EXPECT_EQ(ReadRegistryString(cls, QString(), TRegRoot::CurrentUser), QStringLiteral("default"));
    EXPECT_EQ(ReadRegistryString(cls, QStringLiteral("Location"), TRegRoot::CurrentUser), QStringLiteral("named"));
    EXPECT_EQ(ReadRegistryString(loc, QString(), TRegRoot::CurrentUser), QStringLiteral("sub default"));
    EXPECT_EQ(ReadRegistryString(loc, QStringLiteral("Mode"), TRegRoot::CurrentUser), QStringLiteral("UFD"));
    // Value names are case-sensitive here: "mode" does not find "Mode".
    EXPECT_EQ(ReadRegistryString(loc, QStringLiteral("mode"), TRegRoot::CurrentUser), QString());
    // This key was never given a value of its own. It exists because a deeper key below it holds
    // one.
    EXPECT_TRUE(RegistryKeyExists(cls + QStringLiteral("\\shell"), TRegRoot::CurrentUser));
    // Only direct children are listed, so "shell" appears and "open" below it does not.
    EXPECT_EQ(RegistrySubKeys(cls, TRegRoot::CurrentUser), (QStringList{QStringLiteral("Location"), QStringLiteral("shell")}));
    EXPECT_EQ(RegistrySubKeys(QStringLiteral("Software\\Classes"), TRegRoot::CurrentUser), QStringList{QStringLiteral("App")});

    // Deleting the subkey takes its values and leaves the parent's value of the same name.
    EXPECT_TRUE(DeleteRegistryKey(loc, TRegRoot::CurrentUser));
    EXPECT_FALSE(RegistryKeyExists(loc, TRegRoot::CurrentUser));
    EXPECT_EQ(ReadRegistryString(loc, QStringLiteral("Mode"), TRegRoot::CurrentUser), QString());
    EXPECT_EQ(ReadRegistryString(cls, QStringLiteral("Location"), TRegRoot::CurrentUser), QStringLiteral("named"));
    // Deleting a key that is not there counts as success, so callers need not check for it first.
    EXPECT_TRUE(DeleteRegistryKey(loc, TRegRoot::CurrentUser));  // already gone

    // Deleting a key takes the whole tree below it and nothing beside it.
    SetRegistryValue(QStringLiteral("Dir"), QStringLiteral("/opt/q/"), TRegRoot::CurrentUser);
    // "Apple" starts with the text "App" but is a key beside it. Deleting by the bare beginning of
    // the name would take it along.
    ASSERT_TRUE(WriteRegistryString(QStringLiteral("Software\\Classes\\Apple"), QString(), QStringLiteral("kept"),
                                    TRegRoot::CurrentUser));
    EXPECT_TRUE(DeleteRegistryKey(cls, TRegRoot::CurrentUser));
    EXPECT_FALSE(RegistryKeyExists(cls, TRegRoot::CurrentUser));
    EXPECT_EQ(ReadRegistryString(cls + QStringLiteral("\\shell\\open\\command"), QString(), TRegRoot::CurrentUser), QString());
    EXPECT_EQ(ReadRegistryString(QStringLiteral("Software\\Classes\\Apple"), QString(), TRegRoot::CurrentUser),
              QStringLiteral("kept"));
    // The program's own values are named values of "Software\Quorvel".
    EXPECT_EQ(ReadRegistryString(QStringLiteral("Software\\Quorvel"), QStringLiteral("Dir"), TRegRoot::CurrentUser),
              QStringLiteral("/opt/q/"));
    SetRegistryFiles(QString(), QString());
}

TEST_F(Scratch, RegistryStringsRoundTripWhateverTheyHold)
{
    SetRegistryFiles(path("cfg/registry.ini"), path("machine/registry.ini"));
    // The dot, blank, equals sign, semicolon, hash and brackets can have a meaning in an INI file,
    // so the key name must be escaped there.
    const QString key = QStringLiteral("Software\\Classes\\.odd key=;#[x]");
    // Each value holds something an INI reader could interpret: quotes, commas as list separators,
    // a leading @, outer blanks, line breaks, backslashes, and characters outside ASCII.
    const QString values[] = {
        QStringLiteral("\"/opt/My \\\"Q\\\"/quorvel\" -install \"%1\""),
        QStringLiteral("a,b,c"),
        QStringLiteral("@String(x)"),
        QStringLiteral("  padded  "),
        QStringLiteral("line\nbreak\ttab"),
        QStringLiteral("C:\\Program Files\\Quorvel\\quorvel.exe"),
        QStringLiteral("\u05D0\u00FC\U0001F600"),
    };
    // The same value name is written each time, so every round also shows that the new text
    // replaces the previous one completely.
    for (const QString& v : values) {
        ASSERT_TRUE(WriteRegistryString(key, QStringLiteral("v"), v, TRegRoot::CurrentUser));
        EXPECT_EQ(ReadRegistryString(key, QStringLiteral("v"), TRegRoot::CurrentUser), v);
    }
    EXPECT_EQ(RegistrySubKeys(QStringLiteral("Software\\Classes"), TRegRoot::CurrentUser), QStringList{QStringLiteral(".odd key=;#[x]")});
    SetRegistryFiles(QString(), QString());
}

TEST_F(Scratch, RegistryWritesFailVisiblyAndNeverReachTheMachine)
{
    touch("notafolder", "x");
    // The parent of the user's file is a plain file here, so the registry file cannot be created,
    // not even by root.
    SetRegistryFiles(path("notafolder/registry.ini"), path("machine/registry.ini"));
    EXPECT_FALSE(WriteRegistryString(QStringLiteral("Software\\Classes\\.qvm"), QString(), QStringLiteral("x"),
                                     TRegRoot::CurrentUser));
    // The refused value must not linger in memory and be read back as though it had been stored.
    EXPECT_EQ(ReadRegistryString(QStringLiteral("Software\\Classes\\.qvm"), QString(), TRegRoot::CurrentUser), QString());

    touch("machine/registry.ini", "[Software]\nClasses\\.qvm\\.=Machine\n");
    const QByteArray before = qvtest::ReadAll(path("machine/registry.ini"));
    // In the file a key's default value is stored under the name "." below the key, which is how
    // the line written above is found with an empty value name.
    EXPECT_EQ(ReadRegistryString(QStringLiteral("Software\\Classes\\.qvm"), QString(), TRegRoot::LocalMachine),
              QStringLiteral("Machine"));
    EXPECT_TRUE(RegistryKeyExists(QStringLiteral("Software\\Classes\\.qvm"), TRegRoot::LocalMachine));
    // A write to the machine's part reports false even though the file itself could be written.
    EXPECT_FALSE(WriteRegistryString(QStringLiteral("Software\\Classes\\.qvm"), QString(), QStringLiteral("y"),
                                     TRegRoot::LocalMachine));
    EXPECT_FALSE(DeleteRegistryKey(QStringLiteral("Software\\Classes\\.qvm"), TRegRoot::LocalMachine));
    // Compares the whole content, so a rewrite that only changed the order or the escaping would
    // be noticed too.
    EXPECT_EQ(qvtest::ReadAll(path("machine/registry.ini")), before);
    SetRegistryFiles(QString(), QString());
}

}  // namespace

