// Listing and extracting module archives that the tests write with
// libarchive: the formats, hostile entries, unreadable files, passwords,
// the size bound and replacing an existing file only after success.
#include "qvZipUtils.h"

#include "qvTestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Entry times carry no fraction of a second, so the whole-second comparison after extraction can
// be exact.
constexpr time_t kMTime = 1700000000;

// One entry for WriteArchive. With the defaults, a path and data make a regular file. A folder or
// symbolic link passes its AE_ type, and 0, which is no libarchive file type, marks a hard link.
struct TEntry {
    TEntry(QString path, QByteArray data = {}, int type = AE_IFREG, QString link = {})
        : Path(std::move(path)), Data(std::move(data)), Type(type), Link(std::move(link))
    {
    }
    QString Path;
    QByteArray Data;
    int Type;
    QString Link;  // symbolic link target, or hard link source with Type 0
};

// Writes an archive of the given libarchive format (and filter) to path.
void WriteArchive(const QString& path, const char* format, const char* filter, const QList<TEntry>& entries,
                  const char* passphrase = nullptr)
{
    // A failed ASSERT below returns from this helper alone: the calling test is marked as failed
    // but goes on with whatever is on disk.
    struct archive* a = archive_write_new();
    ASSERT_EQ(archive_write_set_format_by_name(a, format), ARCHIVE_OK);
    // zip and 7zip compress inside the format and pass no filter. "ustar" needs "gzip" here to
    // become a .tar.gz, and "pax" without a filter gives a plain tar.
    if (filter) {
        ASSERT_EQ(archive_write_add_filter_by_name(a, filter), ARCHIVE_OK);
    }
    if (passphrase) {
        // Option and passphrase must be set before the first header is written. The option
        // addresses libarchive's zip writer, so a passphrase goes with the format "zip".
        ASSERT_EQ(archive_write_set_options(a, "zip:encryption=traditional"), ARCHIVE_OK);
        ASSERT_EQ(archive_write_set_passphrase(a, passphrase), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const TEntry& t : entries) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, t.Path.toUtf8().constData());
        archive_entry_set_mtime(e, kMTime, 0);
        // A hard link is a regular entry of size 0 that names an earlier entry, whose data it
        // shares. So its source has to stand before it in the list.
        if (t.Type == 0) {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, t.Link.toUtf8().constData());
            archive_entry_set_size(e, 0);
        } else {
            archive_entry_set_filetype(e, unsigned(t.Type));
            archive_entry_set_perm(e, t.Type == AE_IFDIR ? 0755 : 0644);
            // The size is fixed before the header goes out, because a tar header stores it ahead
            // of the data. Folders and links have none.
            archive_entry_set_size(e, t.Type == AE_IFREG ? t.Data.size() : 0);
            if (t.Type == AE_IFLNK)
                archive_entry_set_symlink(e, t.Link.toUtf8().constData());
        }
        // libarchive's error codes are negative and fall with severity, so this accepts OK and
        // warnings but not FAILED or FATAL.
        ASSERT_GE(archive_write_header(a, e), ARCHIVE_WARN) << archive_error_string(a);
        if (t.Type == AE_IFREG && !t.Data.isEmpty()) {
            // archive_write_data returns the number of bytes taken, so a short write fails here as
            // well as an error.
            ASSERT_EQ(archive_write_data(a, t.Data.constData(), size_t(t.Data.size())), t.Data.size());
        }
        archive_entry_free(e);
    }
    // Closing writes what belongs at the end, such as the central directory of a zip. Before this
    // the file cannot be read back as a whole archive.
    ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

// Random bytes hardly compress, so an archive of them stays about as long as the data and a cut at
// half its length falls inside the packed data. The content differs from run to run.
QByteArray RandomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b)
        c = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// Returns the files below folder as relative paths with "/", by recursion, sorted by name within
// each folder. Hidden and system entries count too, so a leftover temporary file would show up. An
// empty or missing folder gives an empty list.
QStringList FilesBelow(const QString& folder)
{
    QStringList out;
    QDir dir(folder);
    for (const QFileInfo& fi :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // A link to a folder is listed by its own name and not entered, so the result does not
        // include files from outside the tree.
        if (fi.isDir() && !fi.isSymLink())
            for (const QString& f : FilesBelow(fi.filePath()))
                out.append(fi.fileName() + u'/' + f);
        else
            out.append(fi.fileName());
    }
    return out;
}

// Each test gets a new fixture object and with it an empty temporary folder, which is deleted with
// the object. If SetUp fails, googletest does not run the test body.
class ZipUtils : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The _ba literal takes its length from the compiler, so the zero byte inside is kept: 29 bytes,
// where a C string would end after 15. A copy that stops at a zero byte fails the comparison.
const QByteArray kBible = "SQLite format 3\0 a bible text"_ba;

TEST_F(ZipUtils, EveryFormatListsItsFilesAndExtractsThemWithTheirTime)
{
    const struct {
        const char* format;
        const char* filter;
        const char* name;  // the zip is named ".dat": detection does not look at names
        // The format family without its variant, to be compared with the masked result of
        // QVZ_GetFileList.
        int cls;
    } cases[] = {
        {"zip", nullptr, "mods.dat", ARCHIVE_FORMAT_ZIP},
        {"zip", nullptr, "mods.qvzip", ARCHIVE_FORMAT_ZIP},
        {"7zip", nullptr, "mods.7z", ARCHIVE_FORMAT_7ZIP},
        {"ustar", "gzip", "mods.tar.gz", ARCHIVE_FORMAT_TAR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = Path(QString::fromLatin1(c.name));
        WriteArchive(archive, c.format, c.filter,
                     {{u"Bibles"_s, {}, AE_IFDIR},
                      {u"Bibles/kjv.bbl"_s, kBible},
                      {u"readme.txt"_s, "read me"},
                      {u"empty.cmt"_s, {}}});
        // The old content shows that the list is replaced and not appended to.
        QStringList list{u"stale"_s};
        const TQvzClassId cls = QVZ_GetFileList(archive, list);
        EXPECT_TRUE(QVZ_SUCCESS(cls));
        // libarchive puts the family in the high bits and the variant in the low ones. A ustar
        // archive reports ARCHIVE_FORMAT_TAR_USTAR, which the mask reduces to ARCHIVE_FORMAT_TAR.
        EXPECT_EQ(cls & ARCHIVE_FORMAT_BASE_MASK, c.cls);
        // The folder entry is left out, the empty file is kept, and the order is that of the
        // archive.
        EXPECT_EQ(list, QStringList({u"Bibles/kjv.bbl"_s, u"readme.txt"_s, u"empty.cmt"_s}));

        const QString kept = Path(QString::fromLatin1(c.name) + u".kept"_s);
        // Starting at -1 tells "not reported" from a reported 0. The callback keeps the last value
        // of each kind, so done must end at the full size.
        qint64 total = -1, done = -1;
        auto progress = [&](bool isTotal, qint64 value) {
            (isTotal ? total : done) = value;
            return QVZ_S_OK;
        };
        ASSERT_TRUE(QVZ_ExtractFileFromArchive(archive, cls, u"Bibles/kjv.bbl"_s, kept, true, progress));
        const QFileInfo bible(kept + u"/Bibles/kjv.bbl"_s);
        EXPECT_EQ(qvtest::ReadAll(bible.filePath()), kBible);
        EXPECT_EQ(bible.lastModified().toSecsSinceEpoch(), kMTime);
        // The mask drops Qt's User bits, which describe the user running the test. What remains
        // must equal the 0644 that WriteArchive stored.
        EXPECT_EQ(bible.permissions() & QFileDevice::Permissions(0x7077),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Both values are the unpacked size of the one entry asked for, 29 bytes, not the size of
        // the archive.
        EXPECT_EQ(total, kBible.size());
        EXPECT_EQ(done, kBible.size());

        const QString flat = Path(QString::fromLatin1(c.name) + u".flat"_s);
        ASSERT_TRUE(QVZ_ExtractFileFromArchive(archive, cls, u"Bibles/kjv.bbl"_s, flat, false));
        ASSERT_TRUE(QVZ_ExtractFileFromArchive(archive, cls, u"empty.cmt"_s, flat, false));
        // Without kept paths "Bibles/kjv.bbl" lands as "kjv.bbl" directly in the folder, next to
        // the file of the second call.
        EXPECT_EQ(FilesBelow(flat), QStringList({u"empty.cmt"_s, u"kjv.bbl"_s}));
        EXPECT_EQ(QFileInfo(flat + u"/empty.cmt"_s).size(), 0);

        // The path is compared exactly; a missing entry fails.
        EXPECT_FALSE(QVZ_ExtractFileFromArchive(archive, cls, u"bibles/KJV.bbl"_s, flat, false));
    }
}

TEST_F(ZipUtils, ArchivesWithoutFilesListNothingAndStillOpen)
{
    WriteArchive(Path(u"folders.zip"_s), "zip", nullptr, {{u"a"_s, {}, AE_IFDIR}, {u"a/b"_s, {}, AE_IFDIR}});
    WriteArchive(Path(u"nothing.zip"_s), "zip", nullptr, {});
    for (const QString& name : {u"folders.zip"_s, u"nothing.zip"_s}) {
        SCOPED_TRACE(name.toStdString());
        QStringList list;
        // An archive without files still yields its format. That keeps it apart from an unreadable
        // one, which gives QVZ_CLSID0 with the same empty list.
        EXPECT_EQ(QVZ_GetFileList(Path(name), list), ARCHIVE_FORMAT_ZIP);
        EXPECT_TRUE(list.isEmpty());
    }
}

TEST_F(ZipUtils, EntriesThatWouldEscapeOrLinkAreNeverListedNorWritten)
{
    // The harmless ok.txt shows that the bad entries are passed over one by one and do not make
    // the whole archive unreadable.
    const QList<TEntry> hostile = {
        {u"../x"_s, "escaped"},
        {u"a/../../y"_s, "escaped"},
        {u"/abs"_s, "absolute"},
        {u"link"_s, {}, AE_IFLNK, u"/etc/passwd"_s},
        {u"ok.txt"_s, "fine"},
    };
    // A zip cannot hold a hard link: only the tar gets one.
    const struct {
        const char* format;
        const char* name;
        bool hardLink;
    } cases[] = {{"zip", "hostile.zip", false}, {"pax", "hostile.tar", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = Path(QString::fromLatin1(c.name));
        QList<TEntry> entries = hostile;
        if (c.hardLink)
            entries.append({u"hard"_s, {}, 0, u"ok.txt"_s});
        WriteArchive(archive, c.format, nullptr, entries);
        QStringList list;
        const TQvzClassId cls = QVZ_GetFileList(archive, list);
        ASSERT_TRUE(QVZ_SUCCESS(cls));
        EXPECT_EQ(list, QStringList{u"ok.txt"_s});

        // Two levels deep and not created yet: "../x" would land in out/x and "a/../../y" in
        // out/y. Both are caught by the test below that "out" does not exist, which also shows
        // that a refused entry creates no folder.
        const QString out = Path(u"out/inner"_s);
        // The zip has no "hard" entry, so there the call fails because the entry is missing; in
        // the tar it fails on the link itself.
        for (const QString& entry : {u"../x"_s, u"a/../../y"_s, u"/abs"_s, u"link"_s, u"hard"_s})
            for (bool keep : {true, false})
                EXPECT_FALSE(QVZ_ExtractFileFromArchive(archive, cls, entry, out, keep)) << entry.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path(u"out"_s)));
        EXPECT_FALSE(QFileInfo::exists(u"/abs"_s));
        EXPECT_FALSE(QFileInfo::exists(Path(u"x"_s)));
        EXPECT_FALSE(QFileInfo::exists(Path(u"y"_s)));
    }

    // A link inside the output folder does not lead the file outside.
    WriteArchive(Path(u"sub.zip"_s), "zip", nullptr, {{u"Bibles/kjv.bbl"_s, kBible}});
    const QString out = Path(u"linked"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(Path(u"elsewhere"_s)));
    // "Bibles" in the output folder now points to "elsewhere". Extracting "Bibles/kjv.bbl" with
    // its path kept would write through the link, so the call must fail and leave "elsewhere"
    // empty.
    ASSERT_TRUE(QFile::link(Path(u"elsewhere"_s), out + u"/Bibles"_s));
    EXPECT_FALSE(QVZ_ExtractFileFromArchive(Path(u"sub.zip"_s), ARCHIVE_FORMAT_ZIP, u"Bibles/kjv.bbl"_s, out, true));
    EXPECT_TRUE(FilesBelow(Path(u"elsewhere"_s)).isEmpty());
}

TEST_F(ZipUtils, UnreadableFilesGiveNoFormat)
{
    WriteArchive(Path(u"locked.zip"_s), "zip", nullptr, {{u"kjv.bbl"_s, kBible}}, "secret");
    WriteArchive(Path(u"whole.zip"_s), "zip", nullptr, {{u"kjv.bbl"_s, RandomBytes(20000)}});
    const QByteArray whole = qvtest::ReadAll(Path(u"whole.zip"_s));
    // Half of a zip holding 20000 random bytes ends within the entry's data and lacks the central
    // directory at the end.
    qvtest::WriteAll(Path(u"truncated.zip"_s), whole.left(whole.size() / 2));
    qvtest::WriteAll(Path(u"random.zip"_s), RandomBytes(5000));
    qvtest::WriteAll(Path(u"setup.exe"_s), "MZ\x90\0"_ba + RandomBytes(5000));
    qvtest::WriteAll(Path(u"empty.zip"_s), {});

    // Shared by reference among the callbacks that answer() makes, so it has to be set back to 0
    // before each count.
    int asked = 0;
    auto answer = [&asked](int rc, const QString& typed) {
        // rc and typed are captured by value because the callback outlives the call of answer().
        return TQvzPasswordCallback([&asked, rc, typed](const QString&, QString& password) {
            ++asked;
            password = typed;
            return rc;
        });
    };
    const struct {
        const char* name;
        TQvzPasswordCallback password;
        // Expected number of password questions: none for files that are no readable archive, and
        // one for the locked zip even if the answer is wrong, so the question is not repeated.
        int asks;
    } cases[] = {
        {"missing.zip", {}, 0},
        {"random.zip", {}, 0},
        {"setup.exe", {}, 0},
        {"empty.zip", {}, 0},
        {"truncated.zip", {}, 0},
        {"locked.zip", {}, 0},
        {"locked.zip", answer(QVZ_E_ABORT, {}), 1},
        {"locked.zip", answer(QVZ_S_OK, u"wrong"_s), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked = 0;
        QStringList list{u"stale"_s};
        EXPECT_EQ(QVZ_GetFileList(Path(QString::fromLatin1(c.name)), list, c.password), QVZ_CLSID0);
        // A failed listing also empties the list, so the caller does not go on with old names.
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(asked, c.asks);
    }

    // The right password opens it, asked once per opening; a wrong one
    // writes nothing.
    asked = 0;
    QStringList list;
    const TQvzClassId cls = QVZ_GetFileList(Path(u"locked.zip"_s), list, answer(QVZ_S_OK, u"secret"_s));
    EXPECT_EQ(cls, ARCHIVE_FORMAT_ZIP);
    EXPECT_EQ(list, QStringList{u"kjv.bbl"_s});
    const QString out = Path(u"out"_s);
    EXPECT_FALSE(QVZ_ExtractFileFromArchive(Path(u"locked.zip"_s), cls, u"kjv.bbl"_s, out, true, {},
                                            answer(QVZ_S_OK, u"wrong"_s)));
    EXPECT_TRUE(FilesBelow(out).isEmpty());
    EXPECT_TRUE(QVZ_ExtractFileFromArchive(Path(u"locked.zip"_s), cls, u"kjv.bbl"_s, out, true, {},
                                           answer(QVZ_S_OK, u"secret"_s)));
    EXPECT_EQ(qvtest::ReadAll(out + u"/kjv.bbl"_s), kBible);
    // Three openings with a callback: the listing, the extraction with the wrong password and the
    // one with the right password.
    EXPECT_EQ(asked, 3);
}

TEST_F(ZipUtils, AFailedExtractionKeepsTheFileItWouldReplace)
{
    const QByteArray big = RandomBytes(200000);
    WriteArchive(Path(u"whole.tar.gz"_s), "ustar", "gzip", {{u"big.bin"_s, big}});
    const QByteArray whole = qvtest::ReadAll(Path(u"whole.tar.gz"_s));
    // The tar header at the start survives the cut, while the stream breaks off within the 200000
    // bytes. The extraction thus fails after the entry has been found.
    qvtest::WriteAll(Path(u"truncated.tar.gz"_s), whole.left(whole.size() / 2));
    WriteArchive(Path(u"zeros.zip"_s), "zip", nullptr, {{u"big.bin"_s, QByteArray(200000, '\0')}});

    const struct {
        const char* name;
        int cls;
        // Both whole archives appear twice, refused under tight limits and accepted under the
        // default ones, so the refusal comes from the limits and not from the archive.
        TQvzLimits limits;
        bool ok;
    } cases[] = {
        {"truncated.tar.gz", ARCHIVE_FORMAT_TAR_USTAR, QVZ_DEFAULT_LIMITS, false},
        {"whole.tar.gz", ARCHIVE_FORMAT_TAR_USTAR, {1000, 0, 1000000}, false},  // bigger than an entry may be
        {"zeros.zip", ARCHIVE_FORMAT_ZIP, {1LL << 40, 1000, 10}, false},      // unpacks far beyond its size
        {"zeros.zip", ARCHIVE_FORMAT_ZIP, QVZ_DEFAULT_LIMITS, true},
        {"whole.tar.gz", ARCHIVE_FORMAT_TAR_USTAR, QVZ_DEFAULT_LIMITS, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = Path(u"out"_s);
        ASSERT_TRUE(QDir().mkpath(out));
        // The cases share one folder, so the old file is written anew each time; otherwise a case
        // would start from the result of the one before.
        qvtest::WriteAll(out + u"/big.bin"_s, "old module");
        EXPECT_EQ(QVZ_ExtractFileFromArchive(Path(QString::fromLatin1(c.name)), c.cls, u"big.bin"_s, out, false, {},
                                             {}, c.limits),
                  c.ok);
        // One file after success and after failure: no partial or temporary file may stay beside
        // it.
        EXPECT_EQ(FilesBelow(out), QStringList{u"big.bin"_s});
        const QByteArray now = qvtest::ReadAll(out + u"/big.bin"_s);
        if (c.ok)
            EXPECT_EQ(now.size(), 200000);
        else
            EXPECT_EQ(now, "old module");
    }
}

}  // namespace
