#pragma once
// The program's own SQL functions and collation, registered on every
// connection by sql_open, with the compressed-blob codec behind "compress" and
// "decompress" and the byte-block hash of the Bible views and search.
//
// Compressed blob (stored in module and user-data files; the layout is fixed):
//   [ zlib stream (RFC 1950) at zlib's default level ][ COMPRESS_MAGIC, 30 bytes ]
// A value counts as compressed when it is longer than 30 bytes and ends with
// COMPRESS_MAGIC. There is no length field; the original size is whatever the
// stream inflates to, and inflating stops with an error beyond
// kMaxDecompressedSize so that a hostile module cannot exhaust memory.
//
// SQL (registered by RegisterSQLFunctions):
//   REGEXP(pattern, text)  also "text REGEXP pattern": 1 when the PCRE2 pattern
//                          matches somewhere in the text (an empty match does
//                          not count), else 0; a pattern that does not compile
//                          is an error of the statement. Patterns run under the
//                          limits for untrusted patterns.
//   compress(x)            the bytes of x (text: its UTF-8 bytes) as a
//                          compressed blob; NULL compresses as empty.
//   decompress(x)          a compressed x inflated (NULL when that is empty);
//                          any other x returned as a blob of its bytes; NULL
//                          for NULL. A damaged stream is an error of the
//                          statement.
//   compressed(x)          1 when x is compressed, else 0.
//   Locate(source, query)  1 when the term is found in the source, else 0; see
//                          qvSQLFunctions.cpp for the query's five flags.
//                          It folds as the query engine's LocateW does
//                          (store sits below the engine, so it keeps its
//                          own copy; the search tests pin the two together).
//   LocateRegEx(source, query)
//                          the same flags, then a PCRE2 pattern matched on
//                          the folded source under untrusted-pattern limits.
//   COLLATE unicode_no_case
//                          UTF-16 code units compared with only a..z folded to
//                          A..Z, up to the first difference or NUL.
//
// Every function body catches every exception and reports it to SQLite as
// the statement's error; nothing is thrown through the library.

#include "qvExceptions.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>

struct sqlite3;

// Damaged compressed data, or output beyond the allowed size.
QV_DECLARE_EXCEPTION(ECompressionError, EQvException)

inline constexpr std::array<uint8_t, 30> COMPRESS_MAGIC = {
    0x37, 0x51, 0xA0, 0x64, 0x78, 0x17, 0xA5, 0x17, 0x01, 0x09, 0xC1, 0x04, 0x18, 0xC9, 0xCA,
    0x00, 0x17, 0x43, 0x6D, 0xDE, 0x09, 0xA7, 0xE9, 0x4D, 0x30, 0x6A, 0x66, 0x63, 0x09, 0xF0};

// The most a compressed value may inflate to. Topics are kilobytes; the
// largest legitimate content (a whole book as one topic, an embedded picture)
// stays far below this.
inline constexpr qsizetype kMaxDecompressedSize = qsizetype(256) * 1024 * 1024;

// Registers REGEXP, compress, decompress, compressed, the collation
// unicode_no_case, Locate and LocateRegEx on the connection; returns the first result code
// of the library that is not SQLITE_OK, else SQLITE_OK.
int RegisterSQLFunctions(sqlite3* db);

// A zlib stream (default level, zlib header) of the bytes.
QByteArray CompressBuf(const void* data, qsizetype length);
// The bytes the zlib stream inflates to; sizeEstimate > 0 is the expected
// size. Raises ECompressionError for a damaged or truncated stream and for
// output beyond maxSize. Bytes after the end of the stream are ignored.
QByteArray DecompressBuf(const void* data, qsizetype length, qsizetype sizeEstimate = 0,
                         qsizetype maxSize = kMaxDecompressedSize);
// The first maxSize bytes (at most) the stream inflates to, for a reader
// that shows only the beginning of what may be far more: *whole tells
// whether that is all of it. Raises ECompressionError for a damaged
// stream, as far as it is inflated.
QByteArray DecompressPrefix(const void* data, qsizetype length, qsizetype maxSize, bool* whole);

// The codec of compressed values, as "compress", "decompress" and
// "compressed" apply it.
bool IsCompressedBlob(const void* data, qsizetype length);
QByteArray CompressBlob(const QByteArray& plain);
// A compressed value inflated, any other value returned as it is.
QByteArray DecompressBlob(const QByteArray& value, qsizetype maxSize = kMaxDecompressedSize);

// The ELF hash (System V ABI) of a byte block; 0 for an empty block.
uint32_t HashBytes(const QByteArray& bytes);
uint32_t HashBytes(const void* data, std::size_t size);
