// The program's SQL functions.
//
// Everything here runs inside sqlite3_step, on whatever thread steps the
// statement (the book search runs on a background task), so two rules hold
// throughout:
//
//   * No exception leaves a function body. SQLite is C; an exception unwinding
//     through it would skip its clean-up and leave the connection in an
//     undefined state. Every body runs under Guarded(), which turns
//     exceptions into sqlite3_result_error (out of memory into
//     sqlite3_result_error_nomem). The collation cannot report errors at all,
//     so it catches and falls back to comparing bytes.
//
//   * No state is shared between threads. REGEXP keeps its compiled patterns
//     in a small per-thread cache keyed by the pattern text: a pattern given
//     as a constant or bound parameter is compiled once per thread and reused
//     for every row, and a pattern that changes from row to row (a column)
//     still finds its compiled form when the values repeat. sqlite3_get_auxdata
//     would serve only the constant case and recompile for every row
//     otherwise, so the cache is used instead. compress and decompress reuse
//     one zlib stream of each kind per thread. Locate builds its state per call.
//
// Inputs come from module files, which we do not trust: compressed values are
// inflated under a size bound, and REGEXP patterns run under the match limits
// of untrusted patterns, where a runaway pattern ends as "no match".
//
// Locate(source, query)
//   query = five flag characters, then the term (the word or phrase to find):
//     1 whole word, 2 ignore case, 3 ignore diacritics, 4 ignore punctuation,
//     5 the source is UTF-8 ("1") or UTF-16 little-endian (anything else);
//   each flag is on when its character is "1". A text source is read as
//   the text it is (SQLite knows its encoding); a blob source, usually
//   decompress(data), is decoded by flag 5, an odd last byte of UTF-16 being
//   dropped. The source is folded as the flags say; the term is not: the book
//   search folds it the same way before it binds the query, so a term with
//   capitals never matches under "ignore case". Occurrences are searched
//   ordinally, left to right, without overlap; with "whole word" the first
//   one that stands as a word counts.

#include "qvSQLFunctions.h"

#include "qvConst.h"
#include "qvFoldings.h"
#include "qvRegExHelper.h"

#include <QString>
#include <QtEndian>

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// zlib counts in 32-bit units; input and output are handed to it in blocks of
// this size, which also keeps the first output buffer of a large value modest.
constexpr qsizetype kZlibBlock = qsizetype(1) << 20;

constexpr qsizetype kMagicSize = qsizetype(COMPRESS_MAGIC.size());

// ---- Error reporting into SQLite ----

template <class Body>
void Guarded(sqlite3_context* ctx, Body&& body) noexcept
{
    try {
        body();
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::exception& e) {
        // what() is UTF-8 for our exceptions and plain ASCII for the library's.
        sqlite3_result_error(ctx, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "internal error in an SQL function", -1);
    }
}

QString ValueText(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    return QString::fromUtf8(p, p ? n : 0);
}

// ---- REGEXP ----

class TPatternCache {
public:
    // The compiled pattern (a shared handle, cheap to copy); raises
    // ERegularExpressionError when it does not compile.
    TRegExx Get(const QString& pattern, TRegOptions extra = {})
    {
        auto it = std::find_if(FEntries.begin(), FEntries.end(),
                               [&](const Entry& e) { return e.pattern == pattern; });
        if (it == FEntries.end()) {
            Entry e{pattern, TRegExx::Create(pattern, roNotEmpty | roUntrusted | extra)};
            if (FEntries.size() == kCapacity)
                FEntries.pop_back();
            FEntries.insert(FEntries.begin(), std::move(e));
            return FEntries.front().re;
        }
        std::rotate(FEntries.begin(), it, it + 1);  // most recently used first
        return FEntries.front().re;
    }

private:
    static constexpr std::size_t kCapacity = 16;
    struct Entry {
        QString pattern;
        TRegExx re;
    };
    std::vector<Entry> FEntries;
};

void SqlRegexp(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) noexcept
{
    Guarded(ctx, [&] {
        thread_local TPatternCache cache;
        const QString pattern = ValueText(argv[0]);
        const QString text = ValueText(argv[1]);
        TRegExx re;
        try {
            re = cache.Get(pattern);
        } catch (const ERegularExpressionError& e) {
            throw ERegularExpressionError(QStringLiteral("REGEXP: ") + e.Message());
        }
        // An empty pattern gives an uninitialised TRegExx, which matches nothing.
        sqlite3_result_int(ctx, re.IsMatch(text) ? 1 : 0);
    });
}

// ---- compress, decompress, compressed ----

QByteArray ValueBytes(sqlite3_value* v)
{
    // Blob first, then its length: the order SQLite documents for a value
    // that may need converting.
    const void* p = sqlite3_value_blob(v);
    const int n = sqlite3_value_bytes(v);
    return p ? QByteArray::fromRawData(static_cast<const char*>(p), n) : QByteArray();
}

void ResultBlob(sqlite3_context* ctx, const QByteArray& bytes)
{
    if (bytes.size() > INT_MAX) {
        sqlite3_result_error_toobig(ctx);
        return;
    }
    // Never a null pointer: that would make the result NULL instead of an
    // empty blob.
    sqlite3_result_blob(ctx, bytes.isNull() ? "" : bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void SqlCompress(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) noexcept
{
    Guarded(ctx, [&] { ResultBlob(ctx, CompressBlob(ValueBytes(argv[0]))); });
}

void SqlDecompress(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) noexcept
{
    Guarded(ctx, [&] {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const QByteArray value = ValueBytes(argv[0]);
        if (!IsCompressedBlob(value.constData(), value.size())) {
            ResultBlob(ctx, value);  // copied once, by SQLite
            return;
        }
        const QByteArray plain = DecompressBuf(value.constData(), value.size() - kMagicSize);
        if (plain.isEmpty())
            sqlite3_result_null(ctx);
        else
            ResultBlob(ctx, plain);
    });
}

void SqlCompressed(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) noexcept
{
    Guarded(ctx, [&] {
        const QByteArray value = ValueBytes(argv[0]);
        sqlite3_result_int(ctx, IsCompressedBlob(value.constData(), value.size()) ? 1 : 0);
    });
}

// ---- Locate ----

bool IsWordSeparator(QChar c)
{
    return c.isSpace() || GlobalUtils::CharIsPunctuationU(c) || c == u'\r' || c == u'\n';
}

// From i in direction step: the start or end of the text, or a separator,
// reached before any letter or digit. Marks and symbols are stepped over, so
// a word followed by a combining accent still stands as a word.
bool SideEndsWord(const QString& t, qsizetype i, qsizetype step)
{
    for (; i >= 0 && i < t.size(); i += step) {
        const QChar c = t.at(i);
        if (IsWordSeparator(c))
            return true;
        if (GlobalUtils::CharIsLetterOrNumberU(c))
            return false;
    }
    return true;
}

// The occurrence at p (0-based) of length n stands as a whole word in t.
bool IsWholeWord(const QString& t, qsizetype p, qsizetype n)
{
    if (p < 0 || p + n > t.size())
        return false;
    return SideEndsWord(t, p - 1, -1) && SideEndsWord(t, p + n, +1);
}

// The word search of the book search, as far as Locate uses it: only the
// answer, no wildcards, no hit positions or counts.
bool LocateW(const QString& what, const QString& src, bool ignoreCase, bool ignoreDiacritics,
             bool ignorePunctuation, bool wholeWord)
{
    if (what.isEmpty() || src.isEmpty())
        return false;
    QString text;
    if (ignorePunctuation && !ignoreDiacritics)
        text = Foldings::RemovePunctuation(src, /*dashToSpace*/ true, /*markRmvPunc*/ false);
    else if (ignoreDiacritics)
        text = Foldings::RemoveDiacriticsPunc(src, /*normalizeApostrophes*/ true, /*normalizeSpaces*/ true,
                                              /*changeFinalSigma*/ false, /*lowerCase*/ false,
                                              /*removePunctuation*/ ignorePunctuation,
                                              /*dashToSpace*/ ignorePunctuation, /*keepWC_X*/ false);
    else
        text = src;
    // Simple lower-casing, as the query engine folds: one unit stays one
    // unit, so a term folded by either side compares with the other.
    if (ignoreCase)
        text = Foldings::LowerCaseSimple(text);

    for (qsizetype from = 0;;) {
        const qsizetype p = text.indexOf(what, from, Qt::CaseSensitive);
        if (p < 0)
            return false;
        if (!wholeWord || IsWholeWord(text, p, what.size()))
            return true;
        from = p + what.size();  // occurrences never overlap
    }
}

QString LocateSource(sqlite3_value* v, bool sourceIsUtf8)
{
    if (sqlite3_value_type(v) == SQLITE_TEXT) {
        const auto* p = static_cast<const char16_t*>(sqlite3_value_text16(v));
        const int n = sqlite3_value_bytes16(v);
        return p ? QString::fromUtf16(p, n / 2) : QString();
    }
    const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
    const int n = sqlite3_value_bytes(v);
    if (!p || n <= 0)
        return QString();
    if (sourceIsUtf8)
        return QString::fromUtf8(p, n);
    QString s(n / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(p, n / 2, s.data());  // the blob need not be 2-aligned
    return s;
}

void SqlLocate(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) noexcept
{
    Guarded(ctx, [&] {
        const QString query = ValueText(argv[1]);
        const auto flag = [&](qsizetype i) { return query.size() > i && query.at(i) == u'1'; };
        const bool wholeWord = flag(0);
        const bool ignoreCase = flag(1);
        const bool ignoreDiacritics = flag(2);
        const bool ignorePunctuation = flag(3);
        const bool sourceIsUtf8 = flag(4);
        const QString term = query.mid(5);
        const QString source = LocateSource(argv[0], sourceIsUtf8);
        const bool found = LocateW(term, source, ignoreCase, ignoreDiacritics, ignorePunctuation, wholeWord);
        sqlite3_result_int(ctx, found ? 1 : 0);
    });
}

// LocateRegEx(source, query): the query's five flags as for Locate, then a
// PCRE2 pattern. The source is folded by the diacritics and punctuation
// flags; "ignore case" matches caselessly; "whole word" is left to the
// pattern. The pattern runs under the limits of untrusted patterns; one
// that does not compile is an error of the statement.
void SqlLocateRegEx(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) noexcept
{
    Guarded(ctx, [&] {
        thread_local TPatternCache plainCache, caselessCache;
        const QString query = ValueText(argv[1]);
        const auto flag = [&](qsizetype i) { return query.size() > i && query.at(i) == u'1'; };
        const bool ignoreCase = flag(1);
        const bool ignoreDiacritics = flag(2);
        const bool ignorePunctuation = flag(3);
        const QString pattern = query.mid(5);
        TRegExx re;
        try {
            re = (ignoreCase ? caselessCache : plainCache).Get(pattern, ignoreCase ? roIgnoreCase : TRegOptions{});
        } catch (const ERegularExpressionError& e) {
            throw ERegularExpressionError(QStringLiteral("LocateRegEx: ") + e.Message());
        }
        QString text = LocateSource(argv[0], flag(4));
        if (ignorePunctuation && !ignoreDiacritics)
            text = Foldings::RemovePunctuation(text, true, false);
        else if (ignoreDiacritics)
            text = Foldings::RemoveDiacriticsPunc(text, true, true, false, false, ignorePunctuation,
                                                  ignorePunctuation, false);
        sqlite3_result_int(ctx, re.IsMatch(text) ? 1 : 0);
    });
}

// ---- Collation unicode_no_case ----

int CompareNoCase(const QString& a, const QString& b)
{
    const auto fold = [](char16_t c) { return char16_t(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c); };
    for (qsizetype i = 0;; ++i) {
        const char16_t c1 = fold(i < a.size() ? a.at(i).unicode() : u'\0');
        const char16_t c2 = fold(i < b.size() ? b.at(i).unicode() : u'\0');
        if (c1 != c2)
            return int(c1) - int(c2);
        if (c1 == u'\0')
            return 0;
    }
}

int CollateUnicodeNoCase(void* /*user*/, int n1, const void* k1, int n2, const void* k2) noexcept
{
    try {
        return CompareNoCase(QString::fromUtf8(static_cast<const char*>(k1), k1 ? n1 : 0),
                             QString::fromUtf8(static_cast<const char*>(k2), k2 ? n2 : 0));
    } catch (...) {
        // Out of memory: an order of some kind is all SQLite can still use.
        const int n = std::min(n1, n2);
        const int c = n > 0 ? std::memcmp(k1, k2, std::size_t(n)) : 0;
        return c != 0 ? c : n1 - n2;
    }
}

// ---- zlib ----

QString ZlibMessage(const z_stream& zs, int rc)
{
    return QString::fromLatin1(zs.msg ? zs.msg : zError(rc));
}

// One deflate and one inflate stream per thread, reset for each value
// instead of set up anew: setting up a deflate stream allocates about 270 KB,
// which costs far more than compressing a 2 KB topic. A reset stream behaves
// exactly like a new one, so the output is the same. Neither routine calls
// itself, so a thread never needs two streams of a kind at once.
template <bool Deflate>
class TZStream {
public:
    ~TZStream()
    {
        if (!FReady)
            return;
        if constexpr (Deflate)
            deflateEnd(&FZs);
        else
            inflateEnd(&FZs);
    }
    // The stream, ready for a new value.
    z_stream& Start(const char* who)
    {
        int rc = Z_OK;
        if (FReady) {
            if constexpr (Deflate)
                rc = deflateReset(&FZs);
            else
                rc = inflateReset(&FZs);
        } else {
            FZs = z_stream{};
            if constexpr (Deflate)
                rc = deflateInit(&FZs, Z_DEFAULT_COMPRESSION);
            else
                rc = inflateInit(&FZs);
            FReady = rc == Z_OK;
        }
        if (rc == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (rc != Z_OK)
            throw ECompressionError(QString::fromLatin1(who) + QStringLiteral(": ") + ZlibMessage(FZs, rc));
        // A reset leaves the buffer fields alone; a value that failed half-way
        // would otherwise hand its unread input to the next one.
        FZs.next_in = nullptr;
        FZs.avail_in = 0;
        FZs.next_out = nullptr;
        FZs.avail_out = 0;
        return FZs;
    }

private:
    z_stream FZs{};
    bool FReady = false;
};

}  // namespace

// ---- Registration ----

int RegisterSQLFunctions(sqlite3* db)
{
    struct Function {
        const char* name;
        int args;
        int encoding;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    static constexpr Function kFunctions[] = {
        {"REGEXP", 2, SQLITE_UTF8, SqlRegexp},
        {"compress", 1, SQLITE_ANY, SqlCompress},
        {"decompress", 1, SQLITE_ANY, SqlDecompress},
        {"compressed", 1, SQLITE_ANY, SqlCompressed},
    };
    for (const Function& f : kFunctions) {
        const int rc = sqlite3_create_function(db, f.name, f.args, f.encoding, nullptr, f.fn, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    int rc = sqlite3_create_collation(db, "unicode_no_case", SQLITE_UTF8, nullptr, CollateUnicodeNoCase);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_create_function(db, "Locate", 2, SQLITE_UTF16LE, nullptr, SqlLocate, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_create_function(db, "LocateRegEx", 2, SQLITE_UTF16LE, nullptr, SqlLocateRegEx, nullptr, nullptr);
}

// ---- Codec ----

QByteArray CompressBuf(const void* data, qsizetype length)
{
    Q_ASSERT(length >= 0 && (data || length == 0));
    thread_local TZStream<true> stream;
    z_stream& zs = stream.Start("compress");

    QByteArray out(qsizetype(deflateBound(&zs, uLong(length))), Qt::Uninitialized);
    const auto* in = static_cast<const Bytef*>(data);
    qsizetype inLeft = length;
    qsizetype produced = 0;
    int rc = Z_OK;
    // Output never needs more than deflateBound; the growth below is only a
    // guard should a zlib ever need more.
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && inLeft > 0) {
            const qsizetype chunk = std::min(inLeft, kZlibBlock);
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = uInt(chunk);
            in += chunk;
            inLeft -= chunk;
        }
        if (produced == out.size())
            out.resize(out.size() + kZlibBlock);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = uInt(std::min(out.size() - produced, kZlibBlock));
        const uInt room = zs.avail_out;
        rc = deflate(&zs, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw ECompressionError(QStringLiteral("compress: ") + ZlibMessage(zs, rc));
    }
    out.resize(produced);
    return out;
}

namespace {

// Inflates at most maxSize bytes. Past that: raises, or with cut stops and
// answers what it has, *whole telling whether the stream ended there.
QByteArray Inflate(const void* data, qsizetype length, qsizetype sizeEstimate, qsizetype maxSize, bool cut,
                   bool* whole)
{
    Q_ASSERT(length >= 0 && (data || length == 0) && maxSize >= 0);
    thread_local TZStream<false> stream;
    z_stream& zs = stream.Start("decompress");

    // The buffer may reach maxSize + 1: producing that extra byte is how a
    // value beyond the bound is recognised.
    const qsizetype cap = maxSize + 1;
    const qsizetype first = sizeEstimate > 0 ? sizeEstimate : std::max<qsizetype>(length * 4, 4096);
    QByteArray out(std::min({first, cap, kZlibBlock * 4}), Qt::Uninitialized);
    const auto* in = static_cast<const Bytef*>(data);
    qsizetype inLeft = length;
    qsizetype produced = 0;
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            const qsizetype chunk = std::min(inLeft, kZlibBlock);
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = uInt(chunk);
            in += chunk;
            inLeft -= chunk;
        }
        if (produced == out.size())
            out.resize(std::min(out.size() * 2, cap));
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = uInt(std::min(out.size() - produced, kZlibBlock));
        const uInt room = zs.avail_out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (produced > maxSize) {
            if (!cut)
                throw ECompressionError(
                    QStringLiteral("decompress: the value inflates to more than %1 bytes").arg(maxSize));
            out.resize(maxSize);
            if (whole)
                *whole = false;
            return out;
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0)
            throw ECompressionError(QStringLiteral("decompress: the compressed data ends early"));
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw ECompressionError(QStringLiteral("decompress: the compressed data is damaged (%1)")
                                        .arg(ZlibMessage(zs, rc)));
    }
    out.resize(produced);
    if (whole)
        *whole = true;
    return out;
}

}  // namespace

QByteArray DecompressBuf(const void* data, qsizetype length, qsizetype sizeEstimate, qsizetype maxSize)
{
    return Inflate(data, length, sizeEstimate, maxSize, false, nullptr);
}

QByteArray DecompressPrefix(const void* data, qsizetype length, qsizetype maxSize, bool* whole)
{
    return Inflate(data, length, 0, maxSize, true, whole);
}

bool IsCompressedBlob(const void* data, qsizetype length)
{
    return length > kMagicSize && data
        && std::memcmp(static_cast<const char*>(data) + (length - kMagicSize), COMPRESS_MAGIC.data(),
                       std::size_t(kMagicSize)) == 0;
}

QByteArray CompressBlob(const QByteArray& plain)
{
    QByteArray out = CompressBuf(plain.constData(), plain.size());
    if (out.size() > INT_MAX - kMagicSize)
        throw ECompressionError(QStringLiteral("compress: the compressed value is too large"));
    out.append(reinterpret_cast<const char*>(COMPRESS_MAGIC.data()), kMagicSize);
    return out;
}

QByteArray DecompressBlob(const QByteArray& value, qsizetype maxSize)
{
    if (!IsCompressedBlob(value.constData(), value.size()))
        return value;
    return DecompressBuf(value.constData(), value.size() - kMagicSize, 0, maxSize);
}

// ---- Hash ----

uint32_t HashBytes(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    uint32_t h = 0;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h << 4) + p[i];
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

uint32_t HashBytes(const QByteArray& bytes) { return HashBytes(bytes.constData(), std::size_t(bytes.size())); }
