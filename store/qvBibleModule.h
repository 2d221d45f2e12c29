#pragma once
// A Bible text file and its binary verse index.
//
// A Bible text is plain text: one verse per line in the order of the fixed
// versification, then "key=value" property lines up to the end of the file.
// The file's extension says which verses it holds: ".ont" all 31102, ".ot"
// the 23145 of the Old Testament, anything else (".nt") the 7957 of the New.
// Line i of a New Testament file is therefore verse index 23145 + i.
//
// To reach a verse without scanning the text, the cache folder keeps beside
// every text an index (".idx") of a 22-byte header and one 6-byte entry
// (offset, length) per verse line; every integer is little endian and the
// layout is a stored format shared with earlier installations and with
// prepared ".pre.idx" files shipped in module archives, so it must not change:
//
//   0  9  magic "QVIDXBMOD"          12 4  size of the text file
//   9  1  version 5                  16 4  its UTC write time, DOS date-time
//   10 1  1 = text begins with a     20 2  largest verse length below
//         UTF-8 byte order mark      22 6N entries: offset (4), length (2)
//   11 1  volume type 0/1/2
//
// An entry's offset is absolute (a byte order mark counts) and its length
// excludes the line end, so a verse is one read. Lengths are capped at 32767
// minus the line-end bytes; the rest of an over-long line is unreachable.
//
// Invariants the reader relies on:
//   * An index is trusted only when its magic, version, volume type and file
//     length are those of this build and the text's size and time stamp
//     still match what it recorded (time within one DOS unit of 2 seconds).
//     Anything else is stale or foreign and is rebuilt silently. So is an
//     index whose header matches but whose entries do not describe the text
//     (opening checks every entry and a bounded sample of line ends).
//   * A UTF-16 text is converted to UTF-8 (with byte order mark) before it is
//     indexed, once and for good, because every reader expects 8-bit text.
//     The conversion writes a temporary file beside the text and renames it
//     over the text, so the Bible file is whole at every moment; a text that
//     cannot be converted is never indexed.
//   * Entries grow strictly: each line starts after the end of the one
//     before. Reading a book checks that before it trusts the offsets.
//
// Reading goes a book at a time: the first verse of a book reads that book's
// entries and then all of its text in one block, later verses of the same
// book cost no file access. By default only the book read last is kept, so
// a reader that moves between books (verse lists, cross references, the
// parallel and compare views, searches) reads a whole book again at every
// change. A module told to keep its books (SetKeepBooks) holds every book
// it has read instead - at most the text file's size - and a verse of any
// book read before costs no file access; its volume allows that while the
// process has memory to spare and takes it back under memory pressure. A
// module is not safe for concurrent use; its volume serialises readers.

#include "qvExceptions.h"
#include "qvVersification.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// A misuse of an object in its current state.
QV_DECLARE_EXCEPTION(EInvalidOperation, EQvException)

inline constexpr char IDX_VPL_MAGIC[] = "QVIDXBMOD";  // stored without the terminator
inline constexpr int IDX_MAGIC_SIZE = 9;
inline constexpr uint8_t IDX_FILE_VERSION = 5;
inline constexpr int IDX_HEADER_SIZE = 22;
inline constexpr int IDX_ENTRY_SIZE = 6;
// Longest stored line, line-end bytes included.
inline constexpr int IDX_MAX_LINE_SIZE = 32767;

// The index header in host byte order; Read/Write convert the stored form.
struct TIdxHeader {
    char magic[IDX_MAGIC_SIZE] = {};
    uint8_t ver = 0;
    uint8_t isUTF8 = 0;
    uint8_t volumeType = 0;
    uint32_t sizeOnDisk = 0;
    int32_t fileAge = 0;
    uint16_t maxLineSize = 0;

    static TIdxHeader Read(const char* bytes);  // IDX_HEADER_SIZE bytes
    void Write(char* bytes) const;
};

// A forward byte reader over a file with a 4096-byte read-ahead buffer.
class TBufFileStream : public QFile {
public:
    static constexpr int BUF_SIZE = 4096;

    // Raises EFOpenError when the file cannot be opened.
    TBufFileStream(const QString& fileName, QIODevice::OpenMode mode = QIODevice::ReadOnly);

    // The next byte; false at the end of the data (c unchanged). With
    // peekOnly the position stays.
    bool ReadChar(char& c, bool peekOnly = false)
    {
        if (FBufPos >= FBufLen && !Fill())
            return false;
        c = FBuf[FBufPos];
        if (!peekOnly) {
            ++FBufPos;
            ++FCurPos;
        }
        return true;
    }
    // Moves back by n bytes already read from the current buffer; raises
    // EInvalidOperation when the buffer does not hold that many.
    void pushBack(int n);
    // Bytes consumed so far.
    qint64 curPos() const { return FCurPos; }

private:
    bool Fill();

    char FBuf[BUF_SIZE];
    int FBufPos = 0;
    int FBufLen = 0;
    bool FEof = false;
    qint64 FCurPos = 0;
};

class TBibleModule {
public:
    // Raised (sender = the module) just before an index is built.
    using TIndexEvent = std::function<void(TBibleModule* sender)>;

    // With doInit the index is checked (and built) and the text opened at
    // once; a subclass that overrides CreateIndex passes false and calls
    // Init itself, since a constructor does not reach overrides.
    explicit TBibleModule(const QString& fileName, TIndexEvent idxCB = {}, bool doInit = true);
    virtual ~TBibleModule();
    TBibleModule(const TBibleModule&) = delete;
    TBibleModule& operator=(const TBibleModule&) = delete;

    // Opens the index, rebuilds it when missing or stale, opens the text.
    // Does nothing once initialised.
    void Init();

    virtual TVolumeType GetVolumeType() const;
    virtual bool GetIsUTF8() const;
    // Builds the index into idxFileName, or into the cache file when empty.
    // Raises when the text has fewer verse lines than its testament, when a
    // UTF-16 text cannot be converted, and when a file cannot be read or the
    // index written; nothing is written then.
    virtual void CreateIndex(const QString& idxFileName = QString());
    // Every byte after the last verse line; empty when there is none.
    virtual QByteArray GetBookConf();
    // Makes book 1..66 the cached book and returns its bytes (from its first
    // verse's first byte to its last verse's last byte); nullptr for a book
    // outside the file's testament.
    virtual const char* GetBookData(int book);
    // The bytes of a verse inside the book cache and their count; nullptr and
    // 0 outside the file's verses. Valid until a verse of another book is
    // asked for.
    virtual const char* verseBufFromIndex(int vsindex, int& size);

    // With keep, every book read stays cached until the module goes or keep
    // is switched off; without (the default) only the book read last stays,
    // and switching keep off frees the others at once.
    void SetKeepBooks(bool keep);
    bool KeepBooks() const { return FKeepBooks; }
    // Off, a book read now is not added to the kept ones (those kept are
    // still used): for reads that pass through every verse once, whose
    // reader keeps what it needs itself. On by default.
    void SetKeepNewBooks(bool keepNew) { FKeepNewBooks = keepNew; }
    // Books whose text is held now (the cached book among them).
    int CachedBooks() const;

    // The value of the first property line with this key (case ignored),
    // trimmed; empty when there is none. Decoded from UTF-8 for a UTF-8 text,
    // else with the code page of the "charset" property (a font charset
    // number; the system code page when absent or no number).
    QString GetPropertyValue(const QString& name);

    const QString& FileName() const { return FFileName; }
    const QString& IdxFilename() const { return FIdxFileName; }
    // The header of the index in use (valid once initialised).
    const TIdxHeader& IdxHeader() const { return FIdxHeader; }
    TVolumeType VolumeType() const { return GetVolumeType(); }
    bool Initialized() const { return FInitialized; }
    bool RebuiltIndex() const { return FRebuiltIndex; }
    int BookDataSize() const { return int(FCacheData.size()); }
    int IdxDataSize() const { return int(FCacheDataIdx.size()); }

    // Builds the index of a text file into idxFileName without opening the
    // text as a module.
    static void CreateIndexFile(const QString& fileName, const QString& idxFileName);
    // Converts a UTF-16 text (byte order mark FF FE or FE FF) to UTF-8 with
    // byte order mark; in place when outFileName is empty or inFileName.
    // True when converted, and when converting in place a file that is not
    // UTF-16 (left untouched); a copy of such a file is made unchanged. False
    // for a file shorter than 2 bytes and on any failure; the input is then
    // as it was and no temporary file remains. A file that is not writable is
    // never converted in place.
    static bool UnicodeToUTF8_File(const QString& inFileName, const QString& outFileName = QString());
    // The file's last-write time (UTC) as a DOS date-time (date in the high
    // 16 bits); -1 for a missing file, a folder, or a time outside 1980..2107.
    static int32_t WideFileAgeUTC(const QString& fileName);
    // The low 32 bits of the file's size; 0 when there is no such file.
    static quint32 GetFileSize(const QString& fileName);

private:
    bool HeaderIsCurrent(QFile& idx);
    bool EntriesFitText(QFile& idx, const TIdxHeader& h) const;
    void ReadHeader(QFile& idx);
    void OpenDataStream();
    // First verse index and line count of this file's testament.
    int FirstVerse() const;
    int LineCount() const;

    QString FFileName;
    QString FIdxFileName;
    TIdxHeader FIdxHeader;
    QFile FDataStream;
    QFile FIdxStream;
    bool FInitialized = false;
    bool FRebuiltIndex = false;
    TVolumeType FFileType = NT_Type;  // from the extension
    int FCacheBookIndex = 0;
    QByteArray FCacheData;     // the cached book's verse bytes
    QByteArray FCacheDataIdx;  // the cached book's index entries
    // With FKeepBooks, every book read (the cached one too, sharing its
    // bytes), indexed by book; a book not held has no entries.
    struct TKeptBook {
        QByteArray data;
        QByteArray entries;
    };
    std::array<TKeptBook, BOOK_COUNT + 1> FKeptBooks;
    bool FKeepBooks = false;
    bool FKeepNewBooks = true;
    TIndexEvent FOnBeforeCreateIndexEvent;
};

