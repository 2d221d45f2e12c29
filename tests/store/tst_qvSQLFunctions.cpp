/*
 * Checks the SQL functions and the collation that a connection from sql_open offers, along with
 * the C++ functions for the same work: compressed blobs, REGEXP, term search, case-folding
 * comparison and a hash. A compressed value is a zlib stream followed by a fixed 30-byte trailer,
 * and the trailer is what marks it as compressed. The fixture opens a fresh in-memory database for
 * each test and turns result columns, or the error raised, into short typed strings that the case
 * tables can list. Expected streams mostly come from calling zlib directly.
 */
#include "qvSQLFunctions.h"
#include "qvSQLite3.h"
#include "qvTestUtil.h"

#include <QList>
#include <QVariant>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using qvtest::Raised;

// A second copy of the trailer, independent of COMPRESS_MAGIC. Values already stored are
// recognised by these bytes, so a change to the constant alone makes the tests fail.
const QByteArray kMagic = QByteArray::fromHex("3751A0647817A5170109C10418C9CA0017436DDE09A7E94D306A666309F0");

// The reference the compress function is measured against: one call of zlib at its default level,
// without the trailer.
QByteArray ZlibDefault(const QByteArray& in)
{
    // compressBound gives the worst case, which sizes the buffer. compress2 then replaces n with
    // the length really written, and the buffer is cut to that.
    uLongf n = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.constData()),
                        uLong(in.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(qsizetype(n));
    return out;
}

// A zlib stream of `size` zero bytes, made without holding them.
QByteArray ZlibOfZeros(qsizetype size)
{
    // Zeroed because deflateInit reads the allocator fields, and null there selects zlib's own
    // allocator.
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_BEST_COMPRESSION), Z_OK);
    // One block of 1 MiB is fed again and again, so the memory needed for input does not grow with
    // size.
    static const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buf[1 << 16];
    qsizetype left = size;
    int rc = Z_OK;
    // The outer loop feeds input and the inner one drains output. Both test at the end, so a size
    // of 0 still makes the one call that finishes the stream.
    do {
        const qsizetype chunk = std::min<qsizetype>(left, zeros.size());
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        zs.avail_in = uInt(chunk);
        // Subtracted before deflate is called, so the last chunk already sees 0 left and is sent
        // with Z_FINISH. Done later, the stream would never be ended.
        left -= chunk;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            rc = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            // Only the used part of the buffer is taken. A buffer filled to the brim may mean that
            // more output is waiting, so the inner loop then calls again with the same input.
            out.append(buf, qsizetype(sizeof buf - zs.avail_out));
        } while (zs.avail_out == 0);
    } while (left > 0);
    EXPECT_EQ(rc, Z_STREAM_END);
    deflateEnd(&zs);
    return out;
}

// Writes each UTF-16 unit with its low byte first, whatever the byte order of the machine. "a"
// becomes 61 00, and a character outside the basic plane takes two units, hence four bytes.
QByteArray Utf16LE(const QString& s)
{
    QByteArray b;
    for (const QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

// The seed is fixed and the generator's sequence is set by the C++ standard, so equal sizes give
// equal text. The tests rely on this when they call Prose again for the expected value. A shorter
// result is the beginning of a longer one.
QByteArray Prose(qsizetype size)
{
    static const char* const words[] = {"and", "the", "word", "was", "with", "God", "in", "beginning", "light"};
    std::mt19937 rng(7);
    QByteArray s;
    while (s.size() < size) {
        s += words[rng() % std::size(words)];
        s += ' ';
    }
    // The loop stops only after passing the size, so the surplus is cut off, possibly in the
    // middle of a word.
    s.truncate(size);
    return s;
}

class FnTest : public ::testing::Test {
protected:
    void SetUp() override { FDb = sql_open(u":memory:"_s); }
    // Closing succeeds only when no statement is left open, which is why the helpers close theirs
    // before they return.
    void TearDown() override { sqlite3_close(FDb); }

    // One row of the query with the values bound to ?1, ?2, ...; each column
    // as typeof ":" value (bytes as hex for blobs), or the error raised.
    QStringList Row(const QString& sql, const QList<QVariant>& values = {})
    {
        sqlite3_stmt* st = sql_prepare(FDb, sql);
        EXPECT_NE(st, nullptr) << sql.toStdString() << ": " << sqlite3_errmsg(FDb);
        Bind(st, values);
        QStringList cols;
        // An error becomes one more entry of the list instead of ending the test. If it comes
        // before any column was read, it is the first entry, and that is how One hands it to the
        // error cases.
        try {
            if (sql_next(st)) {
                for (int i = 0; i < sqlite3_column_count(st); ++i) {
                    // The type is asked before the value is read, because reading a column as text
                    // may convert it and leave its type undefined.
                    switch (sqlite3_column_type(st, i)) {
                    case SQLITE_NULL: cols << u"null"_s; break;
                    case SQLITE_INTEGER: cols << u"int:"_s + QString::number(sqlite3_column_int64(st, i)); break;
                    // In hex an empty blob shows as "blob:" and stays distinct from "null", a
                    // difference the decompress cases depend on.
                    case SQLITE_BLOB: cols << u"blob:"_s + QString::fromLatin1(sql_bytes(st, i).toHex()); break;
                    default: cols << u"text:"_s + sql_UnicodeString(st, i); break;
                    }
                }
            }
        } catch (const EQvException& e) {
            cols << u"error:"_s + e.Message();
        }
        // Reached after an error too, since the catch above does not leave the function.
        sql_close(FDb, st);
        return cols;
    }
    QString One(const QString& sql, const QList<QVariant>& values = {})
    {
        const QStringList r = Row(sql, values);
        return r.isEmpty() ? u"<no row>"_s : r.first();
    }
    // For values of several megabytes, which are compared as bytes without the detour through hex.
    // Unlike Row it lets errors through to the test, and a result that is not a blob, NULL
    // included, fails the type check.
    QByteArray Blob(const QString& sql, const QList<QVariant>& values = {})
    {
        sqlite3_stmt* st = sql_prepare(FDb, sql);
        Bind(st, values);
        QByteArray b;
        if (sql_next(st)) {
            EXPECT_EQ(sqlite3_column_type(st, 0), SQLITE_BLOB);
            b = sql_bytes(st, 0);
        }
        sql_close(FDb, st);
        return b;
    }
    static void Bind(sqlite3_stmt* st, const QList<QVariant>& values)
    {
        // The list counts from 0 but SQLite's parameters from 1, hence i + 1 throughout.
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values.at(i);
            if (v.isNull())
                sqlite3_bind_null(st, i + 1);
            else if (v.typeId() == QMetaType::QByteArray)
                sql_set_bytes(st, i + 1, v.toByteArray());
            else if (v.typeId() == QMetaType::Int)
                sql_set_int(st, i + 1, v.toInt());
            else {
                // Text bound whole, an embedded NUL included.
                const QByteArray u = v.toString().toUtf8();
                // With the length given, "a\0x" arrives as three bytes; a length of -1 would stop
                // at the NUL. SQLITE_TRANSIENT makes SQLite copy the bytes, as u is gone when this
                // branch ends.
                sqlite3_bind_text(st, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            }
        }
    }

    sqlite3* FDb = nullptr;
};

// ---- Compressed blobs ----

TEST(CompressMagic, IsTheFixedTrailer)
{
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), 30), kMagic);
}

TEST_F(FnTest, CompressOfNothingIsTheFixed38Bytes)
{
    // Eight bytes of zlib stream for empty input and the 30 of the trailer make the 38.
    const QByteArray expected = QByteArray::fromHex("789C030000000001") + kMagic;
    // NULL, empty text and an empty blob compress to the same bytes, so the difference is lost:
    // decompress answers NULL for all three.
    for (const QString& arg : {u"NULL"_s, u"''"_s, u"x''"_s}) {
        SCOPED_TRACE(arg.toStdString());
        const QByteArray b = Blob(u"select compress("_s + arg + u")"_s);
        EXPECT_EQ(b.size(), 38);
        EXPECT_EQ(b, expected);
        EXPECT_EQ(One(u"select decompress(compress("_s + arg + u"))"_s), u"null"_s);
    }
}

TEST_F(FnTest, CompressIsTheDefaultLevelZlibStreamFollowedByTheTrailer)
{
    // The one case with its stream spelled out. The others take theirs from the zlib linked in, so
    // they would follow along if that library's output changed.
    EXPECT_EQ(Blob(u"select compress('hello')"_s), QByteArray::fromHex("789CCB48CDC9C90700062C0215") + kMagic);
    // The literal is split before "e" because a hex escape takes in every hex digit after it. The
    // input with NULs needs its length stated, as the constructor would otherwise stop at the
    // first one.
    const QByteArray inputs[] = {
        QByteArray("Gr\xC3\xBC\xC3\x9F" "e"),
        QByteArray("\0\0\x01\xFF\0", 5),
        Prose(2048),
        Prose(3 * 1024 * 1024 + 17),  // several zlib blocks
    };
    for (const QByteArray& in : inputs) {
        SCOPED_TRACE(in.size());
        const QByteArray expected = ZlibDefault(in) + kMagic;
        EXPECT_EQ(Blob(u"select compress(?1)"_s, {in}), expected);
        EXPECT_EQ(CompressBlob(in), expected);
    }
    // Text is compressed as its UTF-8 bytes.
    EXPECT_EQ(Blob(u"select compress(?1)"_s, {u"Grüße"_s}), ZlibDefault("Gr\xC3\xBC\xC3\x9F" "e") + kMagic);
}

TEST_F(FnTest, DecompressGivesBackEveryValueByteForByte)
{
    // Random bytes hardly compress, so this input covers streams about as long as their value.
    std::mt19937 rng(11);
    QByteArray noise(200000, Qt::Uninitialized);
    for (char& c : noise)
        c = char(rng());
    // Text comes back as a blob of its UTF-8 bytes, so the caller has to know that it was text.
    // The last case still ends with the trailer after unpacking, and decompress must stop after
    // one round.
    const struct {
        const char* name;
        QVariant value;
        QByteArray bytes;
    } cases[] = {
        {"ASCII text", u"In the beginning"_s, "In the beginning"},
        {"UTF-8 text", u"λόγος 𝔊"_s, u"λόγος 𝔊"_s.toUtf8()},
        {"UTF-16 text as a blob", Utf16LE(u"λόγος 𝔊"_s), Utf16LE(u"λόγος 𝔊"_s)},
        {"one byte", QByteArray("x"), "x"},
        {"NUL bytes", QByteArray(5000, '\0'), QByteArray(5000, '\0')},
        {"noise", noise, noise},
        {"a large topic", Prose(5 * 1024 * 1024), Prose(5 * 1024 * 1024)},
        {"a value ending with the trailer", QByteArray("abc") + kMagic, QByteArray("abc") + kMagic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Blob(u"select decompress(compress(?1))"_s, {c.value}), c.bytes);
        EXPECT_EQ(DecompressBlob(CompressBlob(c.bytes)), c.bytes);
    }
}

TEST_F(FnTest, DecompressReturnsValuesWithoutTheTrailerAsTheyAre)
{
    // The number 42 comes back as the bytes of its text, 34 32. An empty blob stays an empty blob
    // here, while a compressed empty value gives NULL.
    const struct {
        const char* name;
        QString sql;
        QString result;
    } cases[] = {
        {"plain text", u"select decompress('plain text')"_s, u"blob:"_s + QString::fromLatin1(QByteArray("plain text").toHex())},
        {"a blob", u"select decompress(x'00ff10')"_s, u"blob:00ff10"_s},
        {"an integer", u"select decompress(42)"_s, u"blob:3432"_s},
        {"an empty blob", u"select decompress(x'')"_s, u"blob:"_s},
        {"NULL", u"select decompress(NULL)"_s, u"null"_s},
        {"the trailer alone", u"select decompress(x'"_s + QString::fromLatin1(kMagic.toHex()) + u"')"_s,
         u"blob:"_s + QString::fromLatin1(kMagic.toHex())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(One(c.sql), c.result);
    }
    const QByteArray plain("plain text");
    EXPECT_EQ(DecompressBlob(plain), plain);
}

TEST_F(FnTest, CompressedNeedsMoreThanTheTrailer)
{
    // Two things decide: more than 30 bytes, and the trailer at the very end. What stands before
    // it is not examined, so "x" and the trailer count as compressed. "xx" with 29 trailer bytes
    // is long enough at 31 and fails on its content alone.
    const struct {
        const char* name;
        QVariant value;
        int compressed;
    } cases[] = {
        {"the trailer alone (30 bytes)", kMagic, 0},
        {"one byte and the trailer", QByteArray("x") + kMagic, 1},
        {"a compressed value", CompressBlob("abc"), 1},
        {"the trailer, then a byte", kMagic + QByteArray("x"), 0},
        {"the trailer but its last byte", QByteArray("xx") + kMagic.left(29), 0},
        {"plain text", u"abc"_s, 0},
        {"NULL", QVariant(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(One(u"select compressed(?1)"_s, {c.value}), u"int:%1"_s.arg(c.compressed));
        // The C++ function has to agree with the SQL one on the same bytes; for NULL it is given a
        // size of 0.
        const QByteArray b = c.value.toByteArray();
        EXPECT_EQ(IsCompressedBlob(b.constData(), b.size()), c.compressed == 1);
    }
}

TEST_F(FnTest, DamagedCompressedValuesAreErrorsOfTheStatement)
{
    const QByteArray stream = ZlibDefault(Prose(10000));
    QByteArray flipped = stream;
    // Changes one byte in the middle, inside the compressed data itself.
    flipped[stream.size() / 2] = char(flipped[stream.size() / 2] ^ 0x5A);
    QByteArray badChecksum = stream;
    // The last byte belongs to the check sum. Everything before it inflates without complaint, so
    // the error can only appear at the very end.
    badChecksum[stream.size() - 1] = char(badChecksum[stream.size() - 1] ^ 1);
    const struct {
        const char* name;
        QByteArray stream;
        QString error;
    } cases[] = {
        {"flipped byte", flipped, u"error:[1]: decompress: the compressed data is damaged"_s},
        {"wrong checksum", badChecksum, u"error:[1]: decompress: the compressed data is damaged (incorrect data check)"_s},
        {"cut in half", stream.left(stream.size() / 2), u"error:[1]: decompress: the compressed data ends early"_s},
        {"not zlib", QByteArray("this is not a zlib stream"), u"error:[1]: decompress: the compressed data is damaged (incorrect header check)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the beginning is compared, because for the flipped byte the reason given after it
        // depends on where zlib notices the damage.
        EXPECT_TRUE(One(u"select decompress(?1)"_s, {c.stream + kMagic}).startsWith(c.error))
            << One(u"select decompress(?1)"_s, {c.stream + kMagic}).toStdString();
        EXPECT_NE(Raised([&] { DecompressBlob(c.stream + kMagic); }), u"<none>"_s);
        // A value that failed half-way leaves nothing behind for the next one.
        EXPECT_EQ(DecompressBlob(stream + kMagic), Prose(10000));
        EXPECT_EQ(Blob(u"select decompress(?1)"_s, {stream + kMagic}), Prose(10000));
    }
    // The connection goes on working.
    EXPECT_EQ(One(u"select 1"_s), u"int:1"_s);
}

TEST_F(FnTest, DecompressRefusesOutputBeyondTheBound)
{
    // Inflates to 1 MiB more than allowed, while the line below makes sure that the input itself
    // is under 1 MiB. The limit therefore has to act on the output and cannot be judged from the
    // size of the stored value.
    const QByteArray bomb = ZlibOfZeros(kMaxDecompressedSize + 1024 * 1024) + kMagic;
    ASSERT_LT(bomb.size(), 1024 * 1024);
    EXPECT_EQ(One(u"select length(decompress(?1))"_s, {bomb}),
              u"error:[1]: decompress: the value inflates to more than %1 bytes"_s.arg(kMaxDecompressedSize));
}

TEST(DecompressBuf, StopsAtTheGivenBoundWhateverTheEstimate)
{
    const QByteArray plain = Prose(100000);
    const QByteArray stream = ZlibDefault(plain);
    // The estimate is a mere hint: 0 or 1 is far too small and the buffer must grow, and 5000000
    // is above the limit and still fine for a value that fits. Only maxSize decides, and a value
    // of exactly 100000 bytes passes a limit of 100000 but not one of 99999.
    const struct {
        qsizetype estimate;
        qsizetype maxSize;
        bool fits;
    } cases[] = {
        {0, 100000, true},      {0, 99999, false},       {1, 100000, true},       {100000, 100000, true},
        {100000, 99999, false}, {5000000, 100000, true}, {5000000, 99999, false}, {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.estimate << " " << c.maxSize);
        if (c.fits)
            EXPECT_EQ(DecompressBuf(stream.constData(), stream.size(), c.estimate, c.maxSize), plain);
        else
            EXPECT_THROW(DecompressBuf(stream.constData(), stream.size(), c.estimate, c.maxSize), ECompressionError);
    }
    // Bytes after the end of the stream are ignored; an empty input is no stream.
    EXPECT_EQ(DecompressBuf((stream + "tail").constData(), stream.size() + 4), plain);
    // Raises even though nothing was to be inflated, because a valid stream has to have its own
    // beginning and end.
    EXPECT_THROW(DecompressBuf("", 0), ECompressionError);
}

// A reader that shows only the beginning of a big value inflates only that
// much: the prefix is the value's beginning, whole tells whether more
// follows, and a damaged stream still raises.
TEST(DecompressPrefix, GivesTheBeginningAndTellsWhetherItIsAll)
{
    const QByteArray plain = Prose(100000);
    const QByteArray stream = ZlibDefault(plain);
    // A maximum equal to the value's length counts as the whole value, and one byte less does not.
    // A maximum of 0 gives an empty prefix with more to follow.
    const struct {
        qsizetype maxSize;
        bool whole;
    } cases[] = {{200000, true}, {100000, true}, {99999, false}, {1, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxSize);
        // Starts as the opposite of the expected answer, so a call that never writes it is
        // noticed.
        bool whole = !c.whole;
        const QByteArray got = DecompressPrefix(stream.constData(), stream.size(), c.maxSize, &whole);
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(got, plain.left(c.maxSize));
    }
    // A bomb costs no more than the prefix asked for.
    const QByteArray bomb = ZlibOfZeros(kMaxDecompressedSize + 1024 * 1024);
    bool whole = true;
    EXPECT_EQ(DecompressPrefix(bomb.constData(), bomb.size(), 4096, &whole), QByteArray(4096, '\0'));
    EXPECT_FALSE(whole);
    QByteArray damaged = stream;  // its check sum is wrong
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x55);
    // The maximum of 200000 is above the value's 100000 bytes, so the stream is read to its end,
    // where the check sum stands.
    EXPECT_THROW(DecompressPrefix(damaged.constData(), damaged.size(), 200000, &whole), ECompressionError);
}

// ---- REGEXP ----

TEST_F(FnTest, RegexpMatchesAnywhereCaseSensitivelyAndIgnoresEmptyMatches)
{
    // A match counts only if it has at least one character. "a*" matches nothing at the start of
    // "baa" but finds "aa" further on, so the search has to go on after an empty match. A NULL
    // text answers 0 and not NULL.
    const struct {
        QString pattern;
        QVariant text;
        int match;
    } cases[] = {
        {u"b"_s, u"abc"_s, 1},
        {u"B"_s, u"abc"_s, 0},
        {u"(?i)B"_s, u"abc"_s, 1},
        {u"^abc$"_s, u"abc"_s, 1},
        {u"^b"_s, u"abc"_s, 0},
        {u"x*"_s, u"abc"_s, 0},   // only an empty match
        {u"a*"_s, u"baa"_s, 1},   // a non-empty match later on
        {u"^$"_s, u""_s, 0},
        {u"\\bλόγος\\b"_s, u"ἐν ἀρχῇ ἦν ὁ λόγος"_s, 1},
        {u"(?i)ΛΌΓΟΣ"_s, u"ὁ λόγος"_s, 1},
        {u"\\d{3}"_s, u"Gen 1:1"_s, 0},
        {u""_s, u"abc"_s, 0},
        {u"a"_s, QVariant(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        // SQLite turns "X regexp Y" into regexp(Y, X). The pattern is thus the first argument of
        // the function though it stands on the right of the operator, and both forms here take it
        // from ?1.
        EXPECT_EQ(One(u"select ?2 regexp ?1"_s, {c.pattern, c.text}), u"int:%1"_s.arg(c.match));
        EXPECT_EQ(One(u"select regexp(?1, ?2)"_s, {c.pattern, c.text}), u"int:%1"_s.arg(c.match));
    }
}

TEST_F(FnTest, RegexpPatternThatDoesNotCompileIsAnErrorOfTheStatement)
{
    for (const QString& pattern : {u"("_s, u"a{2,1}"_s, u"[z-a]"_s}) {
        SCOPED_TRACE(pattern.toStdString());
        EXPECT_TRUE(One(u"select 'abc' regexp ?1"_s, {pattern}).startsWith(u"error:[1]: REGEXP: Regular expression error"_s));
        EXPECT_TRUE(Raised([&] { sql_exec(FDb, u"select 'abc' regexp '"_s + pattern + u"'"_s); }).startsWith(u"[1]: REGEXP:"_s));
    }
    // A pattern that failed to compile must not affect the next one on the same connection.
    EXPECT_EQ(One(u"select 'abc' regexp 'c'"_s), u"int:1"_s);
}

TEST_F(FnTest, RegexpRunawayPatternEndsAsNoMatch)
{
    // The "!" keeps "$" from matching right after the letters, so a backtracking matcher tries the
    // many ways to split 40 letters among the groups, a number that grows exponentially. The
    // search has to be given up and reported as 0, without an error.
    const QString text = QString(40, u'a') + u"!"_s;
    for (const QString& pattern : {u"(a+)+$"_s, u"(a|aa)+$"_s, u"(\\w*)*$"_s}) {
        SCOPED_TRACE(pattern.toStdString());
        EXPECT_EQ(One(u"select ?2 regexp ?1"_s, {pattern, text}), u"int:0"_s);
    }
    // The same text and the same kind of group, but with an end that does match, so the zeros
    // above are not due to the text.
    EXPECT_EQ(One(u"select ?2 regexp ?1"_s, {u"(a+)+!"_s, text}), u"int:1"_s);
}

TEST_F(FnTest, RegexpUsesEachRowsOwnPattern)
{
    // More distinct patterns than the per-thread cache holds, each row
    // alternating with others, so entries are evicted and compiled again.
    sql_exec(FDb, u"create table cases(pattern, text, expected)"_s);
    int rows = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) {
            const QString pattern = u"^w%1\\b"_s.arg(i);
            // Each pattern gets one row that matches and one that does not: for "^w1\b" the text
            // "w1 x" has a word end after the 1, and "w1x" has none. 3 rounds of 40 patterns make
            // 240 rows.
            sql_exec_params(FDb, u"insert into cases values(?, ?, 1), (?, ?, 0)"_s,
                            {pattern, u"w%1 x"_s.arg(i), pattern, u"w%1x"_s.arg(i)});
            rows += 2;
        }
    }
    // A single statement goes through all rows, so the pattern changes from one call to the next.
    // A compiled pattern kept for the whole statement would give wrong answers.
    EXPECT_EQ(sql_select_int(FDb, u"select count(*) from cases where (text regexp pattern) = expected"_s, -1), rows);
}

TEST(Regexp, ThreadsRunTheirOwnPatternsAtOnce)
{
    constexpr int kThreads = 4;
    // Begins at -1, so a thread that never reports is told from one without errors. Each thread
    // writes only its own element, and the vector is read after the joins, so no lock is needed.
    std::vector<int> wrong(kThreads, -1);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads are running.
        threads.emplace_back([&, t] {
            sqlite3* db = sql_open(u":memory:"_s);
            sqlite3_stmt* st = sql_prepare(db, u"select (?2 regexp ?1) = ?3"_s);
            // The threads wait for each other here, so that their matching overlaps and does not
            // run one after the other.
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            int bad = 0;
            for (int i = 0; i < 500; ++i) {
                // Same pattern text in every thread, different meaning of the answer per row.
                const int k = (i + t) % 7;
                // SQLite refuses to bind values to a statement that is still in the middle of a
                // run.
                sqlite3_reset(st);
                sql_set_string(st, 1, u"^t%1$"_s.arg(k));
                // With k = 3 the pattern is "^t3$". An even i gives the text "t3" and expects 1,
                // an odd i gives "t4" and expects 0. The query compares with ?3 itself, so 1 means
                // a right answer in both cases.
                sql_set_string(st, 2, u"t%1"_s.arg(i % 2 == 0 ? k : k + 1));
                sql_set_int(st, 3, i % 2 == 0 ? 1 : 0);
                if (!sql_next(st) || sql_int(st, 0) != 1)
                    ++bad;
            }
            sql_close(db, st);
            sqlite3_close(db);
            wrong[size_t(t)] = bad;
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

// ---- Locate ----

TEST_F(FnTest, LocateFindsTheTermUnderTheFlagsOfItsQuery)
{
    // The query is five flag digits followed by the term: "10001love" looks for the whole word
    // "love" and reads bytes as UTF-8. A query with no term after the flags, or too short to hold
    // them, finds nothing. Folding and the removal of accents touch only the source, so a term
    // still carrying its accents is not found under flag 3. Ignoring punctuation drops an
    // apostrophe but turns a dash into a blank, so "don’t" is searched as "dont" and "X-ABC!"
    // contains "x abc".
    const struct {
        QVariant source;
        QString query;  // flags: whole word, ignore case, ignore diacritics, ignore punctuation, UTF-8
        int found;
    } cases[] = {
        // Whole words.
        {u"Beloved, let us love"_s, u"10001love"_s, 1},
        {u"Beloved"_s, u"10001love"_s, 0},
        {u"Beloved"_s, u"00001love"_s, 1},
        {u"lovely, loves, love."_s, u"10001love"_s, 1},   // the third occurrence
        {u"x1love"_s, u"10001love"_s, 0},                 // a digit joins the word
        {u"love2"_s, u"10001love"_s, 0},
        {u"don\u2019t"_s, u"10001don"_s, 1},              // an apostrophe is punctuation
        {u"dont"_s, u"10001don"_s, 0},
        {u"cafe\u0301 noir"_s, u"10001cafe"_s, 1},        // a combining mark is stepped over
        {u"In the beginning God"_s, u"10001the beginning"_s, 1},
        // Case: the source is folded, the term is taken as the caller folded it.
        {u"Grace and peace"_s, u"01001grace"_s, 1},
        {u"Grace and peace"_s, u"00001grace"_s, 0},
        {u"grace"_s, u"01001Grace"_s, 0},
        // Punctuation.
        {u"don\u2019t"_s, u"00011dont"_s, 1},
        {u"don\u2019t"_s, u"00001dont"_s, 0},
        {u"a-b"_s, u"10011b"_s, 1},                       // a dash becomes a blank
        {u"X-ABC!"_s, u"01011abc"_s, 1},
        {u"X-ABC!"_s, u"01001x abc"_s, 0},
        {u"X-ABC!"_s, u"01011x abc"_s, 1},
        // Diacritics.
        {u"café"_s, u"00101cafe"_s, 1},
        {u"café"_s, u"00001cafe"_s, 0},
        {u"Καὶ ἐγένετο φῶς"_s, u"01101εγενετο"_s, 1},
        {u"Καὶ ἐγένετο φῶς"_s, u"01101ἐγένετο"_s, 0},
        {u"Καὶ ἐγένετο φῶς"_s, u"00001ἐγένετο"_s, 1},
        {u"naïve, isn\u2019t it"_s, u"11111isnt"_s, 1},
        // Sources as bytes: flag 5 says how to read a blob.
        {u"Grüße"_s.toUtf8(), u"01001grüße"_s, 1},
        {Utf16LE(u"Abc, def"_s), u"01010abc"_s, 1},
        {Utf16LE(u"Abc, def"_s), u"01011abc"_s, 0},       // the UTF-16 bytes read as UTF-8
        {Utf16LE(u"abc"_s) + "x", u"00000abc"_s, 1},      // an odd last byte is dropped
        {Utf16LE(u"abc"_s) + "x", u"00000abcx"_s, 0},
        // A text source is read as the text it is, whatever flag 5 says.
        {u"ἐν ἀρχῇ"_s, u"00000ἀρχῇ"_s, 1},
        // Nothing to find, or nothing to search.
        {u""_s, u"00001a"_s, 0},
        {QVariant(), u"00001a"_s, 0},
        {QByteArray(""), u"00000a"_s, 0},
        {u"abc"_s, u"00001"_s, 0},
        {u"abc"_s, u"1"_s, 0},
        {u"abc"_s, u""_s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        SCOPED_TRACE(c.source.toString().toStdString());
        // The answer is 1 or 0, not the place where the term was found.
        EXPECT_EQ(One(u"select Locate(?1, ?2)"_s, {c.source, c.query}), u"int:%1"_s.arg(c.found));
    }
}

TEST_F(FnTest, LocateSearchesDecompressedTopics)
{
    sql_exec(FDb, u"create table topics(id integer primary key, data blob)"_s);
    const QString texts[] = {u"In the beginning was the Word"_s, u"And the Word was made flesh"_s,
                             u"Grace and truth came by Jesus"_s};
    // The ids follow the order of insertion, so the texts are 1, 2 and 3 in the results below.
    for (const QString& t : texts)
        sql_exec_params(FDb, u"insert into topics(data) values(compress(?))"_s, {t});
    // decompress returns a blob, so flag 5 matters here and has to be 1, the texts having been
    // compressed as UTF-8. With case ignored, "word" finds "Word" in the first two.
    EXPECT_EQ(One(u"select group_concat(id) from topics where Locate(decompress(data), ?1)"_s, {u"11001word"_s}),
              u"text:1,2"_s);
    EXPECT_EQ(One(u"select group_concat(id) from topics where Locate(decompress(data), ?1)"_s, {u"10001Grace"_s}),
              u"text:3"_s);
}

// ---- Collation ----

TEST_F(FnTest, UnicodeNoCaseFoldsOnlyAsciiLettersAndComparesUtf16Units)
{
    const struct {
        QString a;
        QString b;
        int sign;
    } cases[] = {
        {u"apple"_s, u"APPLE"_s, 0},
        {u"Apple"_s, u"apPLE"_s, 0},
        {u"é"_s, u"É"_s, 1},         // only a..z fold
        {u"a"_s, u"b"_s, -1},
        {u"B"_s, u"a"_s, 1},
        {u"ab"_s, u"abc"_s, -1},
        {u"_"_s, u"a"_s, 1},         // "a" compares as "A" (65) below "_" (95)
        {u"ä"_s, u"z"_s, 1},
        {u"𝔊"_s, u"\uFFFF"_s, -1},   // a surrogate unit is below U+FFFF
        {u"a\0x"_s, u"A\0y"_s, 0},    // the comparison ends at NUL
        {u""_s, u""_s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.toStdString() + " " + c.b.toStdString());
        // The difference of the two comparisons is 1, 0 or -1, which checks the order in both
        // directions. Naming the collation after the right operand makes it apply to the whole
        // comparison.
        EXPECT_EQ(One(u"select (?1 > ?2 collate unicode_no_case) - (?1 < ?2 collate unicode_no_case)"_s, {c.a, c.b}),
                  u"int:%1"_s.arg(c.sign));
    }
}

TEST_F(FnTest, UnicodeNoCaseServesSchemasAndOrdering)
{
    // Declared on the column, the collation serves both the unique index and the ORDER BY below,
    // which does not name it.
    sql_exec(FDb, u"create table words(w text collate unicode_no_case unique)"_s);
    for (const QString& w : {u"banana"_s, u"Apple"_s, u"cherry"_s, u"Éclair"_s, u"_x"_s})
        sql_exec_params(FDb, u"insert into words values(?)"_s, {w});
    // "APPLE" equals the stored "Apple" under the collation, so the unique index refuses it with
    // SQLite's constraint code 19.
    EXPECT_EQ(Raised([&] { sql_exec_params(FDb, u"insert into words values(?)"_s, {u"APPLE"_s}); }),
              u"[19]: UNIQUE constraint failed: words.w"_s);
    // Folded letters compare as 65 to 90, so "_" at 95 comes after "cherry", and "É" at 201, which
    // is not folded with "E", comes last.
    EXPECT_EQ(One(u"select group_concat(w, ' ') from (select w from words order by w)"_s),
              u"text:Apple banana cherry _x Éclair"_s);
}

// ---- Hash ----

TEST(HashBytes, IsTheElfHash)
{
    // Includes the bytes above 127, which have to be added as unsigned values; taken as signed
    // characters they would change the sum.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // Each step shifts the hash left by four bits and adds the next byte. For "abc" that is 97,
    // then 97 * 16 + 98 = 1650, then 1650 * 16 + 99 = 26499. In longer inputs the top four bits
    // are folded back in and cleared, so a result stays below 2^28.
    const struct {
        QByteArray bytes;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"a", 97},
        {"abc", 26499},
        {"hello world", 18131988},
        {"In the beginning God created", 81851476},
        {all, 205724447},
        {QByteArray(16, '\xFF'), 1114095},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.left(16).toHex().toStdString());
        // Both overloads have to agree, the one taking a QByteArray and the one taking a pointer
        // and a length.
        EXPECT_EQ(HashBytes(c.bytes), c.hash);
        EXPECT_EQ(HashBytes(c.bytes.constData(), std::size_t(c.bytes.size())), c.hash);
    }
}

}  // namespace
