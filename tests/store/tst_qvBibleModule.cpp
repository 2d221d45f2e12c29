/*
 * Exercises the Bible module from three sides: the binary index it writes for a text, the verses,
 * books and properties it reads back through that index, and the conversion of UTF-16 texts to
 * UTF-8. Synthetic texts are laid down together with the index they must produce, so expected
 * bytes come from construction and not from a second scanner. Most tests write such a text with a
 * fixed time stamp, open a module on it or call its static operations, and compare files, verses
 * or exceptions. Some spoil the index, the text or the file rights in between to see whether the
 * module rebuilds, refuses or leaves things alone. The last group starts the real program with its
 * index switch and inspects the files and messages it leaves.
 */
#include "qvBibleModule.h"
#include "qvFolders.h"
#include "qvTestUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <numeric>
#include <random>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kOtLines = 23145;
constexpr int kNtLines = 7957;
constexpr int kAllLines = 31102;

// Every fixture carries this write time: 2021-03-14 15:09:26 UTC, whose DOS
// date-time is (41 << 9 | 3 << 5 | 14) << 16 | (15 << 11 | 9 << 5 | 26 / 2).
const QDateTime kFixedTime(QDate(2021, 3, 14), QTime(15, 9, 26), QTimeZone::utc());
// Worked out from the formula above: the date half is 20992 + 96 + 14 = 21102 and the time half
// 30720 + 288 + 13 = 31021, so the value is 21102 * 65536 + 31021.
constexpr int32_t kFixedAge = 1382971693;

// Appends the low bytes of v, least significant first, whatever the byte order of the machine.
// With bytes = 2 the value 32766 (0x7FFE) goes out as FE 7F, and higher bits of v are dropped.
void AppendLE(QByteArray& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves just this helper; the
// calling test is marked failed but runs on.
void SetWriteTime(const QString& path, const QDateTime& t)
{
    // ReadWrite opens the file without truncating it, which WriteOnly alone would do, so the
    // contents survive the change of time.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// How a synthetic text is laid out. Verse line i reads "v<i>" unless it is
// the long line.
struct TShape {
    // The initialisers in the tests are positional, so the order of these fields matters: a new
    // field belongs at the end, or the existing cases change their meaning without a compile
    // error.
    const char* ext = ".ont";
    bool bom = false;
    QByteArray eol = "\n";
    bool finalEol = true;
    int longLine = 0;   // 1-based line made of 40000 bytes, 0 for none
    QByteArray props{};  // bytes after the verse lines
    // Shortens the text from its end. With finalEol false it is the last remaining line that loses
    // its line end.
    int missing = 0;    // verse lines left out at the end
};

// Anything other than ".ont" or ".ot" counts as a New Testament, the same fallback MakeFixture
// uses for the type byte.
int LinesOf(const char* ext)
{
    const QByteArray e(ext);
    return e == ".ont" ? kAllLines : e == ".ot" ? kOtLines : kNtLines;
}

// The text with what its index must say, worked out while the bytes are laid
// down (not by scanning them).
struct TFixture {
    // The whole file as written to disk: byte order mark, verse lines, then the properties.
    QByteArray bytes;
    QList<QByteArray> verses;           // what each verse reads through the index
    // Offset and stored length of each line, counted in bytes from the start of the file, so that
    // behind a byte order mark the first offset is 3.
    QList<QPair<uint32_t, uint16_t>> entries;
    uint16_t maxLen = 0;
    uint8_t type = 0;
    bool utf8 = false;

    // Builds the file as a 22-byte header and 6 bytes for each entry. The magic fills bytes 0 to
    // 8, followed by the version at 9, the UTF-8 flag at 10, the type at 11, the text's size at
    // 12, its time stamp at 16 and the longest stored length at 20; entries start at 22. Tests
    // that patch an index rely on these positions. The fileAge argument serves texts whose write
    // time is no longer the fixed one.
    QByteArray ExpectedIndex(int32_t fileAge = kFixedAge) const
    {
        QByteArray out("QVIDXBMOD");
        out += char(5);
        out += char(utf8 ? 1 : 0);
        out += char(type);
        AppendLE(out, uint32_t(bytes.size()), 4);
        AppendLE(out, uint32_t(fileAge), 4);
        AppendLE(out, maxLen, 2);
        for (const auto& [offset, length] : entries) {
            AppendLE(out, offset, 4);
            AppendLE(out, length, 2);
        }
        return out;
    }
};

// Writes the lines one after the other and notes each offset before its text is appended.
// Properties after a last line without a line end would run into that verse while the entry still
// described the verse alone, so a test that compares against the entries must not combine finalEol
// = false with props.
TFixture MakeFixture(const TShape& s)
{
    TFixture f;
    const QByteArray ext(s.ext);
    f.type = ext == ".ont" ? 2 : ext == ".ot" ? 0 : 1;
    f.utf8 = s.bom;
    if (s.bom)
        f.bytes = "\xEF\xBB\xBF";
    const int lines = LinesOf(s.ext) - s.missing;
    for (int i = 1; i <= lines; ++i) {
        const QByteArray text = i == s.longLine ? QByteArray(40000, 'x') : "v" + QByteArray::number(i);
        const bool last = i == lines;
        // Zero just for a last line that is to stay unterminated; this feeds both the stored
        // length below and the bytes written.
        const int eolLen = last && !s.finalEol ? 0 : int(s.eol.size());
        // A stored line holds at most 32767 bytes, its line end included.
        const int len = std::min<int>(int(text.size()), 32767 - eolLen);
        // The offset is taken before the text goes in. For LF lines without a mark, "v1" gives {0,
        // 2} and "v2" gives {3, 2}.
        f.entries.append({uint32_t(f.bytes.size()), uint16_t(len)});
        f.verses.append(text.left(len));
        f.maxLen = std::max<uint16_t>(f.maxLen, uint16_t(len));
        // The full text is written even when the entry was cut: a 40000-byte line with LF is
        // stored as 32766 bytes, yet the next line starts 40001 bytes further on.
        f.bytes += text;
        if (eolLen)
            f.bytes += s.eol;
    }
    f.bytes += s.props;
    return f;
}

// Folders of the program in a scratch place.
class BibleModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qvtest::UseScratchProgram(root.path(), {QStringLiteral("Bibles")});
    }
    // Drops the remembered folders along with the scratch place, so that the next test, which has
    // another root, does not work with paths of this one.
    void TearDown() override { ResetFolderCache(); }

    QString path(const char* rel) const { return root.filePath(QString::fromUtf8(rel)); }
    QString bible(const QString& name) const { return path("Bibles") + QLatin1Char('/') + name; }
    // The time is set after the bytes, since writing them moves the file's write time. The fixed
    // stamp makes the index header predictable down to the last byte.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString p = bible(name);
        qvtest::WriteAll(p, bytes);
        SetWriteTime(p, kFixedTime);
        return p;
    }
    // Hands the fixture back through f, so that the caller can compare against the verses and
    // entries behind the bytes on disk.
    QString Write(const QString& stem, const TShape& s, TFixture& f)
    {
        f = MakeFixture(s);
        return Write(stem + QString::fromLatin1(s.ext), f.bytes);
    }
    static QString IdxOf(const QString& text) { return GetCacheFileName(text, QStringLiteral(".idx")); }
    // Temporary files a conversion left beside the texts. Hidden ones are included, so a name
    // starting with a dot would be noticed too.
    QStringList Leftovers() const
    {
        return QDir(path("Bibles")).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir root;
};

// ---- The index, byte for byte ----

struct TLayoutCase {
    const char* name;
    TShape shape;
    int longLineLen = 0;  // the stored length of the long line, when there is one
};

// For each shape the index is checked in three ways: its raw bytes, the verses it leads to, and
// the copy made by the static operation. The long-line cases show the cut at 32767 bytes including
// the line end, hence 32766 bytes of text with LF, 32765 with CR LF and 32767 without an end.
TEST_F(BibleModuleTest, IndexHoldsExactlyTheDescribedBytes)
{
    const TLayoutCase cases[] = {
        {"LF line ends, final LF", {".ont"}},
        {"byte order mark, CR LF line ends, properties", {".ont", true, "\r\n", true, 0, "title=T\r\nlang=en\r\n"}},
        {"last line without a line end", {".ot", false, "\n", false}},
        {"CR LF, last line without a line end", {".ot", true, "\r\n", false}},
        {"40000-byte line ending in LF", {".ont", false, "\n", true, 4000}, 32766},
        {"40000-byte line ending in CR LF", {".nt", false, "\r\n", true, 17}, 32765},
        {"40000-byte last line without a line end", {".nt", false, "\n", false, kNtLines}, 32767},
        {"New Testament numbering", {".nt", true, "\n", true, 0, "charset=0\n"}},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFixture f;
        const QString text = Write(QStringLiteral("case"), c.shape, f);
        {
            // No index exists yet for this text, so opening has to build one. The inner block
            // closes the module before its files are removed.
            TBibleModule m(text);
            EXPECT_TRUE(m.Initialized());
            EXPECT_TRUE(m.RebuiltIndex());
            EXPECT_EQ(m.IdxFilename(), IdxOf(text));
            EXPECT_EQ(m.GetIsUTF8(), c.shape.bom);
            EXPECT_EQ(int(m.GetVolumeType()), f.type);
            EXPECT_TRUE(qvtest::ReadAll(IdxOf(text)) == f.ExpectedIndex());

            // Every verse reads back through the index.
            const int first = f.type == 1 ? kOtLines + 1 : 1;
            for (int i = 0; i < f.verses.size(); ++i) {
                // Starts at -1 so that a call which left the size alone could not pass for an
                // empty verse.
                int size = -1;
                const char* p = m.verseBufFromIndex(first + i, size);
                // ASSERT rather than EXPECT: one wrong offset tends to spoil the verses after it,
                // and the first failure says enough where up to 31102 would follow.
                ASSERT_NE(p, nullptr) << i;
                ASSERT_EQ(QByteArray(p, size), f.verses[i]) << "line " << i + 1;
            }
            if (c.longLineLen) {
                int size = 0;
                m.verseBufFromIndex(first + c.shape.longLine - 1, size);
                EXPECT_EQ(size, c.longLineLen);
            }
        }
        // The class operation writes the same bytes to any file.
        const QString other = path("other.idx");
        TBibleModule::CreateIndexFile(text, other);
        EXPECT_TRUE(qvtest::ReadAll(other) == f.ExpectedIndex());
        QFile::remove(other);
        // Several cases share a file name. With the old index still in place the next case would
        // no longer show that a missing index is built.
        QFile::remove(text);
        QFile::remove(IdxOf(text));
    }
}

// Regression: a CR before the last byte of an unterminated last line was
// taken for a line end, cutting the verse's last character.
TEST_F(BibleModuleTest, OnlyACarriageReturnBeforeALineFeedEndsAVerse)
{
    const struct {
        QByteArray tail;  // the two last verse lines and what follows them
        QByteArray verse7956, verse7957;
    } cases[] = {
        {"a\rb\nc\r\n", "a\rb", "c"},
        {"a\r\nb\rc", "a", "b\rc"},
        {"a\r\nb\r", "a", "b\r"},
        {"\r\n\r\n", "", ""},
        {"\n\r", "", "\r"},
    };
    const QByteArray head = MakeFixture({".nt", false, "\n", true, 0, {}, 2}).bytes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail.toStdString());
        TBibleModule m(Write(QStringLiteral("cr.nt"), head + c.tail));
        int size = 0;
        const char* p = m.verseBufFromIndex(31101, size);
        EXPECT_EQ(QByteArray(p, size), c.verse7956);
        p = m.verseBufFromIndex(31102, size);
        EXPECT_EQ(QByteArray(p, size), c.verse7957);
        // The next case writes the same file name with the same time stamp, so it must not find
        // this case's index.
        QFile::remove(m.IdxFilename());
    }
}

// ---- When an index is trusted ----

TEST_F(BibleModuleTest, StaleOrForeignIndexIsRebuiltSilently)
{
    struct TCase {
        const char* name;
        std::function<void(const QString& text, const QString& idx)> change;
        bool rebuilt;
    };
    // Overwrites bytes in place, so the index keeps its length and just the patched field can give
    // it away. Positions follow the header layout: 9 is the version, 11 the type, 12 the text's
    // size.
    auto patchIdx = [](qint64 at, const QByteArray& bytes) {
        return [at, bytes](const QString&, const QString& idx) {
            QByteArray b = qvtest::ReadAll(idx);
            b.replace(at, bytes.size(), bytes);
            qvtest::WriteAll(idx, b);
        };
    };
    // Cuts bytes off the end for a negative count and appends zero bytes for a positive one. The
    // cases use 6, exactly one entry, so what remains is still made of whole entries.
    auto resizeIdx = [](qint64 by) {
        return [by](const QString&, const QString& idx) {
            QByteArray b = qvtest::ReadAll(idx);
            b = by < 0 ? b.left(b.size() + by) : b + QByteArray(by, '\0');
            qvtest::WriteAll(idx, b);
        };
    };
    auto keepIdx = [](qint64 n) {
        return [n](const QString&, const QString& idx) { qvtest::WriteAll(idx, qvtest::ReadAll(idx).left(n)); };
    };
    // Moves the text's write time and leaves the index alone. DOS time has 2-second steps: 2
    // seconds turn the stored 13 into 14, a difference of one that is tolerated, while 4 seconds
    // make it two and call for a rebuild.
    auto touch = [](int seconds) {
        return [seconds](const QString& text, const QString&) { SetWriteTime(text, kFixedTime.addSecs(seconds)); };
    };
    const TCase cases[] = {
        {"nothing changed", [](const QString&, const QString&) {}, false},
        {"time stamp one DOS unit later", touch(2), false},
        {"time stamp two DOS units later", touch(4), true},
        {"time stamp two DOS units earlier", touch(-4), true},
        {"time stamp a day later", touch(86400), true},
        {"text grew by a property line",
         [](const QString& text, const QString&) {
             qvtest::WriteAll(text, qvtest::ReadAll(text) + "lang=en\n");
             // Put back to the fixed time so that the size alone, 8 bytes more than recorded,
             // shows that the text has changed.
             SetWriteTime(text, kFixedTime);
         },
         true},
        {"version 4 header", patchIdx(9, QByteArray(1, '\x04')), true},
        {"foreign magic", patchIdx(0, "QVIDXBMOE"), true},
        {"header of another testament", patchIdx(11, QByteArray(1, '\x02')), true},
        {"recorded size differs", patchIdx(12, QByteArray("\x01\x00\x00\x00", 4)), true},
        {"last entry cut off", resizeIdx(-6), true},
        {"bytes after the last entry", resizeIdx(6), true},
        {"half a header", keepIdx(10), true},
        {"empty index file", keepIdx(0), true},
        {"index missing", [](const QString&, const QString& idx) { QFile::remove(idx); }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFixture f;
        const QString text = Write(QStringLiteral("stale"), TShape{".nt"}, f);
        const QString idx = IdxOf(text);
        TBibleModule::CreateIndexFile(text, idx);
        c.change(text, idx);

        int events = 0;
        TBibleModule* sender = nullptr;
        // The callback runs during construction, before m can be used by name here; the pointer it
        // receives is kept and compared with the finished object afterwards.
        TBibleModule m(text, [&](TBibleModule* s) {
            ++events;
            sender = s;
        });
        EXPECT_EQ(m.RebuiltIndex(), c.rebuilt);
        EXPECT_EQ(events, c.rebuilt ? 1 : 0);
        if (c.rebuilt) {
            EXPECT_EQ(sender, &m);
        }
        // Whatever was there, the index now describes the text as it is.
        const TFixture now = MakeFixture(TShape{".nt", false, "\n", true, 0, qvtest::ReadAll(text).mid(f.bytes.size())});
        // An accepted index is left as written and keeps the old stamp, even in the case where the
        // text is 2 seconds younger. A rebuilt one carries the text's present time.
        const int32_t age = c.rebuilt ? TBibleModule::WideFileAgeUTC(text) : kFixedAge;
        EXPECT_TRUE(qvtest::ReadAll(idx) == now.ExpectedIndex(age));
        int size = 0;
        // The last verse also shows that a property line added behind it does not become part of
        // it.
        const char* p = m.verseBufFromIndex(31102, size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(QByteArray(p, size), "v7957");
    }
}

// Both ways to an index, opening a module and calling the static operation, must raise the same
// message and leave no file behind, since a partial index could be picked up at the next start.
TEST_F(BibleModuleTest, TooFewLinesRaiseAndWriteNoIndex)
{
    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
    } cases[] = {
        {"one line short", QStringLiteral("short.ont"), MakeFixture({".ont", false, "\n", true, 0, {}, 1}).bytes},
        {"one line short behind a byte order mark", QStringLiteral("short.ot"),
         MakeFixture({".ot", true, "\n", true, 0, {}, 1}).bytes},
        {"one line short, CR LF, no final line end", QStringLiteral("short.nt"),
         MakeFixture({".nt", false, "\r\n", false, 0, {}, 1}).bytes},
        {"empty file", QStringLiteral("empty.nt"), QByteArray()},
        {"only a byte order mark", QStringLiteral("bom.nt"), QByteArray("\xEF\xBB\xBF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = Write(c.file, c.bytes);
        const QString expected = QStringLiteral("Bible file contains less lines than expected [%1]").arg(text);
        try {
            TBibleModule m(text);
            // Reached when nothing was thrown. Without it a constructor that accepted the short
            // text would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const EQvException& e) {
            EXPECT_EQ(e.Message(), expected);
        }
        EXPECT_FALSE(QFileInfo::exists(IdxOf(text)));
        try {
            TBibleModule::CreateIndexFile(text, path("target.idx"));
            ADD_FAILURE() << "no exception";
        } catch (const EQvException& e) {
            EXPECT_EQ(e.Message(), expected);
        }
        EXPECT_FALSE(QFileInfo::exists(path("target.idx")));
    }
}

TEST_F(BibleModuleTest, MissingTextRaisesOpenError)
{
    EXPECT_THROW(TBibleModule(bible(QStringLiteral("absent.ont"))), EFOpenError);
}

// ---- Reading ----

TEST_F(BibleModuleTest, VersesOutsideTheTestamentAreNothing)
{
    const struct {
        const char* ext;
        int vsindex;
        const char* text;  // nullptr: nothing
    } cases[] = {
        {".nt", 23146, "v1"},    {".nt", 31102, "v7957"}, {".nt", 1, nullptr},      {".nt", 23145, nullptr},
        {".nt", 31103, nullptr}, {".ot", 1, "v1"},        {".ot", 23145, "v23145"}, {".ot", 23146, nullptr},
        {".ont", 1, "v1"},       {".ont", 31102, "v31102"}, {".ont", 0, nullptr},   {".ont", -5, nullptr},
        {".ont", 31103, nullptr},
    };
    for (const char* ext : {".nt", ".ot", ".ont"}) {
        TFixture f;
        const QString text = Write(QStringLiteral("range"), TShape{ext}, f);
        TBibleModule m(text);
        for (const auto& c : cases) {
            if (QByteArray(c.ext) != ext)
                continue;
            SCOPED_TRACE(std::string(ext) + " verse " + std::to_string(c.vsindex));
            // The -1 makes sure that the size of 0 expected for a missing verse is really set by
            // the call.
            int size = -1;
            const char* p = m.verseBufFromIndex(c.vsindex, size);
            if (c.text) {
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(QByteArray(p, size), c.text);
            } else {
                EXPECT_EQ(p, nullptr);
                EXPECT_EQ(size, 0);
            }
        }
    }
}

TEST_F(BibleModuleTest, OneBookIsCachedAtATime)
{
    TFixture f;
    const QString text = Write(QStringLiteral("cache"), TShape{".ont", false, "\r\n"}, f);
    TBibleModule m(text);
    // Opening leaves both caches empty, even though the index was built just now; the first verse
    // asked for fills them.
    EXPECT_EQ(m.BookDataSize(), 0);
    EXPECT_EQ(m.IdxDataSize(), 0);

    // Genesis: verses 1..1533; its bytes run from "v1" to the end of "v1533".
    int size = 0;
    const char* v1 = m.verseBufFromIndex(1, size);
    const char* v2 = m.verseBufFromIndex(2, size);
    // The difference is meaningful because both verses lie in the one buffer holding Genesis. Such
    // pointers must not be used after another book has been read in this mode.
    EXPECT_EQ(v2 - v1, 4);  // "v1" CR LF
    EXPECT_EQ(m.IdxDataSize(), 1533 * 6);
    // The buffer ends with the text of the book's last verse and leaves out the CR LF behind it.
    // It starts at offset 0 here, as the text has no byte order mark, so the end offset is also
    // the size.
    const int genesisEnd = int(f.entries[1532].first + f.entries[1532].second);
    EXPECT_EQ(m.BookDataSize(), genesisEnd);
    EXPECT_EQ(QByteArray(m.GetBookData(1), 2), "v1");
    EXPECT_EQ(m.GetBookData(1), v1);  // still the same cache

    // Revelation: 30699..31102.
    m.verseBufFromIndex(31000, size);
    EXPECT_EQ(m.IdxDataSize(), (31102 - 30699 + 1) * 6);
    EXPECT_EQ(m.BookDataSize(), int(f.entries[31101].first + f.entries[31101].second - f.entries[30698].first));
    EXPECT_EQ(m.GetBookData(0), nullptr);
    EXPECT_EQ(m.GetBookData(67), nullptr);

    TFixture nt;
    TBibleModule ntm(Write(QStringLiteral("cache"), TShape{".nt"}, nt));
    EXPECT_EQ(ntm.GetBookData(39), nullptr);  // Malachi is not in a New Testament
    // Books keep their numbers from the whole Bible, so Matthew is 40 although it is the first
    // book of this file. The buffer is raw text, with the line ends between the verses still in
    // it.
    EXPECT_EQ(QByteArray(ntm.GetBookData(40), 3), "v1\n");
}

// The bytes of a verse through the module; empty for none.
QByteArray VerseBytes(TBibleModule& m, int vsindex)
{
    int size = 0;
    const char* p = m.verseBufFromIndex(vsindex, size);
    // Copies the bytes, so the result stays valid when a later read replaces the book's buffer. A
    // missing verse and an empty one look the same here; tests that need the difference call the
    // module directly.
    return p ? QByteArray(p, size) : QByteArray();
}

// A module that keeps its books reads every verse right in any order - the
// order of a verse list or of cross references - and after the first read
// of a book touches the file no more for it.
TEST_F(BibleModuleTest, KeptBooksReadTheSameVersesInAnyOrder)
{
    for (const char* ext : {".ont", ".nt"}) {
        SCOPED_TRACE(ext);
        TFixture f;
        const QString text = Write(QStringLiteral("kept"), TShape{ext, true, "\r\n"}, f);
        TBibleModule m(text);
        m.SetKeepBooks(true);
        const int first = QByteArray(ext) == ".nt" ? kOtLines + 1 : 1;
        // Holds the verse numbers of this text, starting at 23146 for a New Testament, which is
        // why they are turned back into list positions with vi - first.
        std::vector<int> order(size_t(f.verses.size()));
        std::iota(order.begin(), order.end(), first);
        // A fixed seed gives the same order at each run, so a failure can be repeated.
        std::shuffle(order.begin(), order.end(), std::mt19937(1611));
        for (const int vi : order)
            ASSERT_EQ(VerseBytes(m, vi), f.verses[vi - first]) << vi;
        const int books = QByteArray(ext) == ".nt" ? 27 : 66;
        EXPECT_EQ(m.CachedBooks(), books);

        // Every book stays where it was read to, so a second pass reads
        // nothing: the text may even be emptied under the open module (a
        // read of it would raise).
        const char* genesisOrMatthew = m.GetBookData(first == 1 ? 1 : 40);
        // Reads Revelation in between: a cache of one book would now have to drop or move the
        // first one.
        m.GetBookData(66);
        EXPECT_EQ(m.GetBookData(first == 1 ? 1 : 40), genesisOrMatthew);
        qvtest::WriteAll(text, QByteArray());
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (const int vi : order)
            ASSERT_EQ(VerseBytes(m, vi), f.verses[vi - first]) << vi;

        // Switched off, the module keeps the book read last only.
        m.SetKeepBooks(false);
        EXPECT_EQ(m.CachedBooks(), 1);
        // The last verse of the second pass belongs to the book that was kept, so it can still be
        // read although the file is empty by now. A verse of another book would need the file.
        EXPECT_EQ(VerseBytes(m, order.back()), f.verses[order.back() - first]);
        EXPECT_EQ(m.CachedBooks(), 1);
    }
}

// Kept or not, the offsets of each book are checked when the book is read.
TEST_F(BibleModuleTest, KeptBooksStillRefuseEntriesThatDoNotFitTheText)
{
    TFixture f;
    const QString text = Write(QStringLiteral("damagedkept"), TShape{".nt"}, f);
    const QString idx = IdxOf(text);
    TBibleModule::CreateIndexFile(text, idx);
    // Spoilt while the module has it open: opening would rebuild it.
    TBibleModule m(text);
    // The index must have been accepted as it is, so that what follows tests the check at reading
    // and not the one at opening.
    ASSERT_FALSE(m.RebuiltIndex());
    QByteArray b = qvtest::ReadAll(idx);
    b[22 + 6 * (kNtLines - 2) + 5] = char(0x7F);  // a verse of Revelation reaches past the text
    qvtest::WriteAll(idx, b);
    m.SetKeepBooks(true);
    EXPECT_EQ(VerseBytes(m, kOtLines + 1), "v1");
    // The verse asked for has an intact entry of its own; the book is refused as a whole because
    // of its neighbour. The verses of Matthew before and after this line remain readable, and the
    // refused book does not count as cached.
    EXPECT_THROW(VerseBytes(m, kAllLines), EInOutError);
    EXPECT_EQ(VerseBytes(m, kOtLines + 2), "v2");
    EXPECT_EQ(m.CachedBooks(), 1);
}

TEST_F(BibleModuleTest, EntriesThatDoNotFitTheTextRaiseInsteadOfReadingWild)
{
    TFixture f;
    const QString text = Write(QStringLiteral("damaged"), TShape{".nt"}, f);
    const QString idx = IdxOf(text);
    TBibleModule::CreateIndexFile(text, idx);
    // Spoilt while the module has it open: opening would rebuild it.
    TBibleModule m(text);
    ASSERT_FALSE(m.RebuiltIndex());
    QByteArray b = qvtest::ReadAll(idx);
    // Position 22 skips the header, 6 * 5 the first five entries and the last 5 leads to the high
    // byte of the length. "v6" thus grows from 2 bytes to 0x7F02 = 32514 and runs over the lines
    // that follow it.
    b[22 + 6 * 5 + 5] = char(0x7F);  // the 6th verse now reaches far past the text
    qvtest::WriteAll(idx, b);
    int size = 0;
    // Asks for the first verse, not the changed one: the entries of a book are checked together
    // when it is read.
    EXPECT_THROW(m.verseBufFromIndex(23146, size), EInOutError);
}

// A header that still matches the text with entries that do not: without
// the check every start read the first book, failed, and left the window
// empty, as long as the cache file stayed.
TEST_F(BibleModuleTest, IndexWhoseEntriesDoNotFitTheTextIsRebuiltAtOpening)
{
    auto entry = [](int line) { return 22 + 6 * qsizetype(line - 1); };
    const struct {
        const char* name;
        std::function<void(QByteArray&)> spoil;
        const char* ext;
    } cases[] = {
        {"a verse reaches past the text", [&](QByteArray& b) { b[entry(6) + 5] = char(0x7F); }, ".nt"},
        {"a run of entries zeroed", [&](QByteArray& b) { b.replace(entry(100), 6 * 50, QByteArray(6 * 50, '\0')); },
         ".nt"},
        {"two entries swapped",
         [&](QByteArray& b) {
             // The first entry is saved before it is overwritten. Both remain true descriptions of
             // a line; it is their order that is wrong.
             const QByteArray a = b.mid(entry(7), 6);
             b.replace(entry(7), 6, b.mid(entry(8), 6));
             b.replace(entry(8), 6, a);
         },
         ".nt"},
        {"a line starts one byte late", [&](QByteArray& b) { b[entry(3000)] = char(uchar(b[entry(3000)]) + 1); }, ".nt"},
        {"the first line starts late", [&](QByteArray& b) { b[entry(1)] = char(1); }, ".ot"},
        {"the longest length is not the header's", [](QByteArray& b) { b[20] = char(uchar(b[20]) + 1); }, ".ont"},
        {"the lines of a book start a byte late",
         [&](QByteArray& b) {
             // Every line still follows the one before by one or two bytes,
             // as CR LF lines do: only the text itself tells.
             for (int line = kNtLines - 404; line <= kNtLines; ++line) {
                 // Moves the start one byte on and shortens the length by one, so each line still
                 // ends where it did. The last line goes from offset 46629 and length 5 to 46630
                 // and 4 and would read "7957". The longest length in the header still holds,
                 // because earlier lines such as "v1000" keep their 5 bytes.
                 const qsizetype at = entry(line);
                 const uint32_t offset = qFromLittleEndian<uint32_t>(b.constData() + at) + 1;
                 const uint16_t length = qFromLittleEndian<uint16_t>(b.constData() + at + 4) - 1;
                 qToLittleEndian(offset, b.data() + at);
                 qToLittleEndian(length, b.data() + at + 4);
             }
         },
         ".nt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFixture f;
        // Just the ".ot" text gets a byte order mark. Its first entry therefore starts at 3, and
        // the spoilt value 1 points into the mark.
        const QString text = Write(QStringLiteral("spoilt"), TShape{c.ext, c.ext == QByteArrayView(".ot")}, f);
        const QString idx = IdxOf(text);
        TBibleModule::CreateIndexFile(text, idx);
        const QByteArray good = qvtest::ReadAll(idx);
        QByteArray b = good;
        c.spoil(b);
        // Makes sure the case really changed something; otherwise the rebuild expected below would
        // be asked of a sound index.
        ASSERT_NE(b, good);
        qvtest::WriteAll(idx, b);

        int events = 0;
        TBibleModule m(text, [&](TBibleModule*) { ++events; });
        EXPECT_TRUE(m.RebuiltIndex());
        EXPECT_EQ(events, 1);
        // Compares from byte 22 on, the entries without the header, with those of the index
        // written before the damage.
        EXPECT_EQ(qvtest::ReadAll(idx).mid(22), good.mid(22));
        // Besides the first and last line these are lines some of the cases damage: 6 gets a wrong
        // length and 100 begins the zeroed run.
        for (int i : {1, 6, 100, int(f.verses.size())}) {
            const int vs = (QByteArrayView(c.ext) == ".nt" ? kOtLines : 0) + i;
            EXPECT_EQ(VerseBytes(m, vs), f.verses.at(i - 1)) << i;
        }
    }
}

// The block starts one byte behind the last verse's text. With LF that byte is the line end
// itself; with CR LF it is the CR, so the LF stays at the front of the result. Code that splits
// the block into lines has to cope with this empty first line.
TEST_F(BibleModuleTest, BookConfIsEverythingAfterTheLastVerse)
{
    const struct {
        const char* name;
        TShape shape;
        QByteArray conf;
    } cases[] = {
        {"LF with properties", {".nt", false, "\n", true, 0, "title=T\nlang=en"}, "title=T\nlang=en"},
        {"CR LF with properties", {".nt", false, "\r\n", true, 0, "title=T\r\n"}, "\ntitle=T\r\n"},
        {"LF, nothing after", {".ot"}, ""},
        {"CR LF, nothing after", {".ot", false, "\r\n"}, "\n"},
        {"no final line end", {".ont", true, "\n", false}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFixture f;
        TBibleModule m(Write(QStringLiteral("conf"), c.shape, f));
        EXPECT_EQ(m.GetBookConf(), c.conf);
    }
}

// Shows the rules for "key=value" lines: the first "=" divides, keys match without regard to case,
// the first of two equal keys wins, and a backslash at the end joins the next line with CR LF in
// between. An absent key gives an empty string.
TEST_F(BibleModuleTest, PropertyLines)
{
    const QByteArray utf8Props = "\xEF\xBB\xBF"
                                 "Short.Title=\xCE\xA8\xCE\xB1\xCE\xBB\xCE\xBC\xCE\xBF\xCE\xAF  \n"
                                 "\n"
                                 " lang =el\n"
                                 "about=line one\\\n"
                                 "line two\n"
                                 "short.title=second\n"
                                 "font=A=B\n"
                                 "tail=last\\";
    TFixture f;
    // Drops the three bytes of the mark, because the fixture already writes one at the start of
    // the file and these bytes follow the verses.
    TShape s{".nt", true, "\n", true, 0, utf8Props.mid(3)};
    TBibleModule m(Write(QStringLiteral("props"), s, f));
    const struct {
        const char* key;
        QString value;
    } cases[] = {
        {"short.title", QStringLiteral("Ψαλμοί")},                    // case ignored, value trimmed, first wins
        {"lang", QString()},                                          // blanks belong to the key
        {" lang ", QStringLiteral("el")},
        {"about", QStringLiteral("line one\r\nline two")},           // continued line
        {"font", QStringLiteral("A=B")},
        {"tail", QStringLiteral("last\r\n").trimmed()},             // continued into nothing
        {"absent", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.GetPropertyValue(QString::fromUtf8(c.key)), c.value) << c.key;

    // 8-bit text: the "charset" property (161, Greek) picks the code page.
    TShape greek{".nt", false, "\n", true, 0, "charset=161\nshort.title=\xD8\xE1\xEB\xEC\xEF\xDF\n"};
    TBibleModule g(Write(QStringLiteral("greek"), greek, f));
    EXPECT_FALSE(g.GetIsUTF8());
    EXPECT_EQ(g.GetPropertyValue(QStringLiteral("short.title")), QStringLiteral("Ψαλμοί"));
    EXPECT_EQ(g.GetPropertyValue(QStringLiteral("charset")), QStringLiteral("161"));

    // Here the charset is a word and not a number. The title must still come out, and being plain
    // ASCII it does not depend on which code page is used instead.
    TShape plain{".nt", false, "\n", true, 0, "charset=greek\nshort.title=KJV\n"};
    TBibleModule p(Write(QStringLiteral("plain"), plain, f));
    EXPECT_EQ(p.GetPropertyValue(QStringLiteral("short.title")), QStringLiteral("KJV"));
}

// ---- UTF-16 texts ----

QByteArray Utf16(const QString& s, bool bigEndian, bool bom = true)
{
    QByteArray out;
    if (bom)
        out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Opening alone must do the whole work: convert the file, keep its access rights, index the new
// bytes and leave no temporary file. The expected text is the UTF-8 fixture from which the UTF-16
// input was derived.
TEST_F(BibleModuleTest, Utf16TextIsConvertedInPlaceThenIndexed)
{
    // A text with Greek letters and a character outside the basic plane.
    TShape s{".nt", true, "\r\n", true, 0, "title=\xF0\x9D\x94\x8A \xE1\xBC\x90\xCE\xBD\r\n"};
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        const TFixture f = MakeFixture(s);
        // The UTF-8 mark is cut off first; otherwise it would turn into a second byte order mark
        // behind the one Utf16 writes.
        const QString text = Write(QStringLiteral("wide.nt"), Utf16(QString::fromUtf8(f.bytes.mid(3)), bigEndian));
        QFile::setPermissions(text, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

        TBibleModule m(text);
        EXPECT_TRUE(m.GetIsUTF8());
        EXPECT_TRUE(qvtest::ReadAll(text) == f.bytes);
        // Qt's "User" flags describe what the current user may do and so depend on who runs the
        // test. They are masked out, and the rights stored with the file are compared.
        const QFile::Permissions forUser = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        EXPECT_EQ(QFile::permissions(text) & ~forUser, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        // The conversion writes the text anew, so its time is no longer the fixed one and the
        // expected stamp is read from the file.
        EXPECT_TRUE(qvtest::ReadAll(IdxOf(text)) == f.ExpectedIndex(TBibleModule::WideFileAgeUTC(text)));
        EXPECT_EQ(m.GetPropertyValue(QStringLiteral("title")), QStringLiteral("𝔊 ἐν"));
        EXPECT_TRUE(Leftovers().isEmpty());
        QFile::remove(IdxOf(text));
    }
}

TEST_F(BibleModuleTest, SurrogatePairAcrossBlockBoundaryConvertsWhole)
{
    // The blocks of 4096 bytes start after the 2-byte byte order mark; pairs
    // are placed to straddle and to touch each boundary.
    const QString pair = QString::fromUcs4(U"\U0001D50A");
    for (const bool bigEndian : {false, true}) {
        // The second block starts at byte 2 + 4096 = 4098 and the third at 8194. A pair at 4096 or
        // 8192 is split by a boundary, one at 4094 ends right before it, and those at 4098 and
        // 8194 begin a block.
        for (const int pairAt : {4094, 4096, 4098, 8192, 8194}) {
            SCOPED_TRACE(QStringLiteral("%1 pair at byte %2").arg(bigEndian ? u"BE" : u"LE").arg(pairAt).toStdString());
            // Each letter takes 2 bytes after the 2-byte mark, so (4096 - 2) / 2 = 2047 of them
            // put the pair at byte 4096.
            const QString before(( pairAt - 2) / 2, QLatin1Char('a'));
            const QString s = before + pair + QStringLiteral("b\n") + pair;
            const QString in = Write(QStringLiteral("pair.nt"), Utf16(s, bigEndian));
            // Checks the placement itself, so that a slip in the arithmetic above cannot leave the
            // boundaries untested.
            ASSERT_EQ(Utf16(s, bigEndian).mid(pairAt, 4), Utf16(pair, bigEndian, false));

            const QString out = bible(QStringLiteral("pair.out"));
            // The copy comes first because the call with one argument replaces the input, which
            // both checks need in UTF-16.
            ASSERT_TRUE(TBibleModule::UnicodeToUTF8_File(in, out));
            EXPECT_TRUE(qvtest::ReadAll(out) == "\xEF\xBB\xBF" + s.toUtf8());
            EXPECT_TRUE(qvtest::ReadAll(in) == Utf16(s, bigEndian));  // a copy leaves the input alone

            ASSERT_TRUE(TBibleModule::UnicodeToUTF8_File(in));
            EXPECT_TRUE(qvtest::ReadAll(in) == "\xEF\xBB\xBF" + s.toUtf8());
            EXPECT_TRUE(Leftovers().isEmpty());
        }
    }
}

// The result says whether the file can be used afterwards, not whether it was changed: texts that
// need no conversion give true and stay as they are. Files of fewer than two bytes give false. A
// surrogate without its partner becomes "?", and an odd byte at the end is dropped.
TEST_F(BibleModuleTest, Utf16ConversionResults)
{
    const QByteArray utf8Bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        // Built with explicit lengths where zero bytes occur, as a plain literal would end at the
        // first one. The literals are split after "\xFE" because a following "a" would be read as
        // another hex digit.
        QByteArray in;
        bool inPlace;
        bool result;
        QByteArray after;  // the file (in place) or the copy
    } cases[] = {
        {"odd last byte dropped", QByteArray("\xFF\xFE" "a\0b\0c", 7), true, true, utf8Bom + "ab"},
        {"big endian", QByteArray("\xFE\xFF\0a\0\xE9", 6), true, true, utf8Bom + "a\xC3\xA9"},
        {"high surrogate without partner at the end", QByteArray("\xFF\xFE" "a\0\x35\xD8", 6), true, true, utf8Bom + "a?"},
        {"low surrogate without partner", QByteArray("\xFF\xFE" "\x0A\xDC" "b\0", 6), true, true, utf8Bom + "?b"},
        {"only a byte order mark", QByteArray("\xFF\xFE"), true, true, utf8Bom},
        {"UTF-8 left untouched", utf8Bom + "v1\n", true, true, utf8Bom + "v1\n"},
        {"8-bit text left untouched", "v1\n", true, true, "v1\n"},
        {"one byte", "v", true, false, "v"},
        {"empty", "", true, false, ""},
        {"8-bit text copied unchanged", "v1\nv2", false, true, "v1\nv2"},
        {"UTF-16 copied converted", QByteArray("\xFF\xFE" "a\0", 4), false, true, utf8Bom + "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = Write(QStringLiteral("conv.nt"), c.in);
        const QString out = bible(QStringLiteral("conv.copy"));
        // Removes the previous case's copy so that it cannot be mistaken for this one's.
        QFile::remove(out);
        EXPECT_EQ(TBibleModule::UnicodeToUTF8_File(in, c.inPlace ? QString() : out), c.result);
        if (c.inPlace) {
            EXPECT_TRUE(qvtest::ReadAll(in) == c.after);
        } else {
            EXPECT_TRUE(qvtest::ReadAll(in) == c.in);
            EXPECT_TRUE(qvtest::ReadAll(out) == c.after);
        }
        EXPECT_TRUE(Leftovers().isEmpty());
    }
    EXPECT_FALSE(TBibleModule::UnicodeToUTF8_File(bible(QStringLiteral("absent.nt"))));
}

TEST_F(BibleModuleTest, Utf16ConversionSkipsALeftoverTemporaryName)
{
    const QString in = Write(QStringLiteral("left.nt"), QByteArray("\xFF\xFE" "a\0", 4));
    // Occupies a temporary name the conversion could want. It has to move on to another name, and
    // neither overwrite the old file nor delete it afterwards.
    qvtest::WriteAll(in + QStringLiteral(".0.tmp"), "older run");
    ASSERT_TRUE(TBibleModule::UnicodeToUTF8_File(in));
    EXPECT_TRUE(qvtest::ReadAll(in) == "\xEF\xBB\xBF" "a");
    EXPECT_TRUE(qvtest::ReadAll(in + QStringLiteral(".0.tmp")) == "older run");
    EXPECT_EQ(Leftovers(), QStringList{QStringLiteral("left.nt.0.tmp")});
}

TEST_F(BibleModuleTest, Utf16ConversionThroughALinkConvertsTheLinkedFile)
{
    const QString real = Write(QStringLiteral("real.nt"), QByteArray("\xFF\xFE" "a\0", 4));
    const QString link = bible(QStringLiteral("link.nt"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(TBibleModule::UnicodeToUTF8_File(link));
    // The link must still be a link. Putting the converted file in its place would leave the real
    // text in UTF-16 behind it.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(qvtest::ReadAll(real) == "\xEF\xBB\xBF" "a");
}

// Runs body without the right to write other users' files: as root in a
// child process that becomes "nobody", else here. Returns body's result.
int RunUnprivileged(const std::function<int()>& body)
{
    if (geteuid() != 0)
        return body();
    // Empties the output buffers before the fork; otherwise the child would hold a copy of pending
    // output that could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id has been given up, the process no longer has the
        // right to change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(90);
        // Leaves without running exit handlers or the test framework's own ending, which belong to
        // the parent. Just the low 8 bits of the result get through, and failures recorded in the
        // child would be lost, so body reports by small numbers other than 90 and 99.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, for example after an uncaught exception, gives 99 and cannot be
    // confused with success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Regression: a UTF-16 text that could not be converted was indexed as it
// stood, so every offset pointed into UTF-16 bytes.
TEST_F(BibleModuleTest, Utf16TextThatCannotBeConvertedIsNotIndexed)
{
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                   QFile::ExeOther;
    const QFile::Permissions readAll = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions readExecAll = readAll | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    const struct {
        const char* name;
        QFile::Permissions folder, file;
    } cases[] = {
        {"read-only folder", readExecAll, all & ~(QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)},
        {"read-only file", all, readAll},
    };
    // The scratch folder is private to its owner by default. The unprivileged child has to be able
    // to pass through it, or it would fail for the wrong reason.
    QFile::setPermissions(root.path(), readExecAll | QFile::WriteOwner);
    const QByteArray wide = Utf16(QString::fromLatin1(MakeFixture({".nt"}).bytes), false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = Write(QStringLiteral("locked.nt"), wide);
        QFile::setPermissions(text, c.file);
        QFile::setPermissions(path("Bibles"), c.folder);
        // The numbers tell which step went wrong: 1 for a conversion that claims success, 2 for a
        // module that opened all the same, 3 for an unfitting message.
        const int rc = RunUnprivileged([&] {
            if (TBibleModule::UnicodeToUTF8_File(text))
                return 1;
            try {
                TBibleModule m(text);
                return 2;
            } catch (const EQvException& e) {
                return e.Message().contains(text) && e.Message().contains(QStringLiteral("UTF-16")) ? 0 : 3;
            }
        });
        // The rights are given back before anything is checked, so that the next case can write
        // its text and the scratch folder can be removed.
        QFile::setPermissions(path("Bibles"), all);
        QFile::setPermissions(text, all);
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(qvtest::ReadAll(text) == wide);
        EXPECT_FALSE(QFileInfo::exists(IdxOf(text)));
        EXPECT_TRUE(Leftovers().isEmpty());
    }
}

// A disk that fills up during the conversion: the Bible file stays as it was.
TEST_F(BibleModuleTest, Utf16ConversionThatFailsHalfWayKeepsTheText)
{
    const QByteArray wide = Utf16(QString::fromLatin1(MakeFixture({".nt"}).bytes), true);
    const QString text = Write(QStringLiteral("full.nt"), wide);

    // Exceeding the file size limit raises this signal, which by default ends the process.
    // Ignored, it leaves the write to fail with an error, much as on a full disk.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Lowers just the soft limit, which may be raised again up to the unchanged hard one. This has
    // to come after the UTF-16 text was written, as that file is larger than 20000 bytes itself.
    small.rlim_cur = 20000;  // the converted text needs about 60000 bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Starts as true so that an exception before the assignment cannot pass for a refused
    // conversion.
    bool converted = true;
    QString message;
    try {
        converted = TBibleModule::UnicodeToUTF8_File(text);
        TBibleModule m(text);
    } catch (const EQvException& e) {
        message = e.Message();
    }
    // Both settings hold for the whole process and are put back before the checks, so that later
    // tests can write large files again.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(converted);
    EXPECT_EQ(message, QStringLiteral("Cannot convert the UTF-16 Bible file to UTF-8 in its folder [%1]").arg(text));
    EXPECT_TRUE(qvtest::ReadAll(text) == wide);
    EXPECT_FALSE(QFileInfo::exists(IdxOf(text)));
    EXPECT_TRUE(Leftovers().isEmpty());
}

// ---- File facts ----

TEST_F(BibleModuleTest, FileAgeIsTheUtcDosDateTime)
{
    const struct {
        QDateTime t;
        int32_t age;
    } cases[] = {
        {kFixedTime, kFixedAge},
        {kFixedTime.addSecs(1), kFixedAge},  // 2-second steps
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0), QTimeZone::utc()), 2162688},
        {QDateTime(QDate(2020, 2, 29), QTime(0, 0, 1), QTimeZone::utc()), 1348272128},
        {QDateTime(QDate(2050, 7, 1), QTime(23, 59, 59), QTimeZone::utc()), -1931362435},
        {QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58), QTimeZone::utc()), -6307971},
        {QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59), QTimeZone::utc()), -1},
        // The same instant written in another zone: no local-time conversion.
        {QDateTime(QDate(2021, 3, 14), QTime(17, 9, 26), QTimeZone(7200)), kFixedAge},
    };
    const QString file = Write(QStringLiteral("age.nt"), "x");
    for (const auto& c : cases) {
        SetWriteTime(file, c.t);
        EXPECT_EQ(TBibleModule::WideFileAgeUTC(file), c.age) << c.t.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(TBibleModule::WideFileAgeUTC(bible(QStringLiteral("absent.nt"))), -1);
    EXPECT_EQ(TBibleModule::WideFileAgeUTC(path("Bibles")), -1);

    EXPECT_EQ(TBibleModule::GetFileSize(Write(QStringLiteral("size.nt"), QByteArray(5000, 'x'))), 5000u);
    EXPECT_EQ(TBibleModule::GetFileSize(bible(QStringLiteral("absent.nt"))), 0u);
}

// The bytes are marked on both sides of the 4096-byte buffer: "x" and "y" open the first one, "z"
// is the first byte of the second, and three more follow it.
TEST_F(BibleModuleTest, BufferedStreamReadsPeeksAndPushesBack)
{
    QByteArray bytes(4100, 'a');
    bytes[0] = 'x';
    bytes[1] = 'y';
    bytes[4096] = 'z';
    TBufFileStream s(Write(QStringLiteral("buf.nt"), bytes));
    char c = 0;
    // With true as second argument the character is looked at but not taken, so the position stays
    // at 0 and the next read gives "x" again.
    ASSERT_TRUE(s.ReadChar(c, true));
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(s.curPos(), 0);
    ASSERT_TRUE(s.ReadChar(c));
    ASSERT_TRUE(s.ReadChar(c));
    EXPECT_EQ(c, 'y');
    s.pushBack(2);
    EXPECT_EQ(s.curPos(), 0);
    ASSERT_TRUE(s.ReadChar(c));
    EXPECT_EQ(c, 'x');
    try {
        // One character has been read at this point, so two cannot go back. The refused call must
        // leave the stream usable, as the reads below go on from here.
        s.pushBack(2);
        ADD_FAILURE() << "pushed back before the buffer";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot push back 2 chars to stream"));
    }
    EXPECT_THROW(s.pushBack(-1), EInvalidOperation);

    // Into the second buffer: only what that buffer gave can go back.
    while (s.curPos() < 4097)
        ASSERT_TRUE(s.ReadChar(c));
    EXPECT_EQ(c, 'z');
    // The position is 4097 and the file has earlier bytes, but the current buffer has given just
    // one. Callers cannot rely on going back over a buffer boundary.
    EXPECT_THROW(s.pushBack(2), EInvalidOperation);
    s.pushBack(1);
    ASSERT_TRUE(s.ReadChar(c));
    EXPECT_EQ(c, 'z');

    int rest = 0;
    while (s.ReadChar(c))
        ++rest;
    EXPECT_EQ(rest, 3);
    // At the end of the file the caller's variable must be left untouched, whether the character
    // is read or just looked at.
    c = '#';
    EXPECT_FALSE(s.ReadChar(c));
    EXPECT_FALSE(s.ReadChar(c, true));
    EXPECT_EQ(c, '#');
    EXPECT_EQ(s.curPos(), 4100);

    EXPECT_THROW(TBufFileStream(bible(QStringLiteral("absent.nt"))), EFOpenError);
}

// ---- The "-index" switch ----

// The real program, with its folders in a scratch place.
class IndexSwitch : public BibleModuleTest {
protected:
    // The code stays -1 when the program crashed or did not finish, so it cannot be taken for an
    // ordinary exit.
    struct TResult {
        int code = -1;
        QString err;
    };
    // Starts the program and waits up to two minutes for it. The XDG folders point into the
    // scratch place, which keeps the user's own settings and data out of the test, and the
    // offscreen platform lets it run without a display. What it says is collected from standard
    // error.
    TResult Run(const QStringList& args)
    {
        for (const char* d : {"home/data", "home/state", "home/config", "home/runtime"})
            QDir().mkpath(path(d));
        // The runtime folder is made private to its owner, as the XDG rules ask for
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(path("home/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("home/data"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path("home/state"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("home/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("home/runtime"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QV_HEADLESS_MESSAGES"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QV_PROGRAM_BINARY), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
    }
};

// Without a target the index goes beside the text under the added ending ".pre.idx"; with one it
// goes to exactly that path. The verses here hold no tags, and no side file ending in "3" may
// appear beside the index. With "-silent" a successful run prints nothing.
TEST_F(IndexSwitch, WritesTheIndexBesideTheTextOrToTheTarget)
{
    const TShape shapes[] = {{".ont", true, "\r\n", false}, {".nt", false, "\n", true, 9, "title=T\n"}};
    for (const TShape& s : shapes) {
        SCOPED_TRACE(s.ext);
        TFixture f;
        const QString text = Write(QStringLiteral("kjv"), s, f);

        TResult r = Run({QStringLiteral("-index"), text});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(qvtest::ReadAll(text + QStringLiteral(".pre.idx")) == f.ExpectedIndex());
        EXPECT_FALSE(QFileInfo::exists(text + QStringLiteral(".pre.idx3")));
        EXPECT_TRUE(r.err.contains(QStringLiteral("Wrote index file(s): ") + text + QStringLiteral(".pre.idx")))
            << r.err.toStdString();

        const QString target = path("target.idx");
        r = Run({QStringLiteral("-index"), text, target, QStringLiteral("-silent")});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(qvtest::ReadAll(target) == f.ExpectedIndex());
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        QFile::remove(target);
    }
}

TEST_F(IndexSwitch, WritesTheSideDatabaseBesideTheTargetIndex)
{
    // A text with a cross reference and a heading: its side database goes to
    // the target + "3", so that a Bible shipped with the prepared pair has
    // its headings and cross references from the first start.
    QByteArray bytes("\xEF\xBB\xBF");
    // Just the first line carries a heading and a cross reference, so both tables must end up with
    // exactly one row.
    for (int line = 1; line <= 7957; ++line)
        bytes += (line == 1 ? QByteArray("<TS>Heading<Ts>v1<RX 43.3.16>") : "v" + QByteArray::number(line)) + "\n";
    const QString text = Write(QStringLiteral("marked.nt"), bytes);
    const QString target = path("target.idx");
    // This is not a database. If it were left in place or appended to, the queries below would
    // fail.
    qvtest::WriteAll(target + QLatin1Char('3'), "an older side file");

    const TResult r = Run({QStringLiteral("-index"), text, target, QStringLiteral("-silent")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(target));
    ASSERT_TRUE(QFileInfo::exists(target + QLatin1Char('3')));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((target + QLatin1Char('3')).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    // Gives -1 for any failure, so a missing table or an unreadable file shows up as a wrong
    // count. The table name goes into the statement as it is, since names cannot be bound as
    // parameters; it must come from the test itself.
    const auto count = [db](const char* table) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QByteArray("select count(*) from ") + table;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            return -1;
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    EXPECT_EQ(count("xrefs"), 1);
    EXPECT_EQ(count("headings"), 1);
    sqlite3_close(db);
}

// The exit code is 0 even though no index was made, so a caller has to look at standard error or
// for the file. The message appears in spite of "-silent", which quiets the report of success.
TEST_F(IndexSwitch, ReportsATextWithTooFewLines)
{
    const QString text = Write(QStringLiteral("short.nt"), MakeFixture({".nt", false, "\n", true, 0, {}, 1}).bytes);
    const TResult r = Run({QStringLiteral("-index"), text, QStringLiteral("-silent")});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Bible file contains less lines than expected [%1]").arg(text)))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(text + QStringLiteral(".pre.idx")));
}

}  // namespace
// The check at opening must never take a sound index for a spoilt one: it
// would be built again at every start. Each shape of text an index can
// describe (line ends, byte order mark, over-long lines, properties, a last
// line without its end) is taken as it is when opened again.
TEST_F(BibleModuleTest, AnIndexThatFitsItsTextIsTakenAsItIs)
{
    const TShape shapes[] = {
        {".ont", true, "\r\n", true, 5},
        {".nt", false, "\r\n", false, 7957},
        {".ot", true, "\n", false, 100, "lang=en\r\n"},
        {".nt", false, "\n", true, 1},
        {".ont", false, "\r\n", true, 31102, "x=y"},
    };
    int n = 0;
    for (const TShape& s : shapes) {
        SCOPED_TRACE(n);
        TFixture f;
        // The running number gives each shape its own file name, so no shape can meet an index
        // left by another.
        const QString text = Write(QStringLiteral("shape") + QString::number(n++), s, f);
        {
            TBibleModule m(text);
            // The first opening builds the index and the inner block closes that module. The
            // second one then finds just the files on disk, as a new start of the program would.
            ASSERT_TRUE(m.RebuiltIndex());
        }
        TBibleModule m(text);
        EXPECT_FALSE(m.RebuiltIndex());
    }
}
