#include "qvBibleModule.h"

#include "qvConst.h"
#include "qvFolders.h"
#include "qvSystem.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kOtLines = OT_VERSE_COUNT;
constexpr int kNtLines = VERSE_COUNT - OT_VERSE_COUNT;

TVolumeType TypeOfFile(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("ont"))
        return ONT_Type;
    if (ext == QLatin1String("ot"))
        return OT_Type;
    return NT_Type;
}

int LinesOfType(TVolumeType t)
{
    switch (t) {
    case OT_Type:
        return kOtLines;
    case NT_Type:
        return kNtLines;
    case ONT_Type:
        break;
    }
    return VERSE_COUNT;
}

int FirstVerseOfType(TVolumeType t)
{
    return t == NT_Type ? OT_VERSE_COUNT + 1 : 1;
}

qint64 IndexFileSize(TVolumeType t)
{
    return IDX_HEADER_SIZE + qint64(IDX_ENTRY_SIZE) * LinesOfType(t);
}

struct TIdxEntry {
    uint32_t offset;
    uint16_t length;
};

TIdxEntry EntryAt(const QByteArray& entries, int i)
{
    const char* p = entries.constData() + qsizetype(i) * IDX_ENTRY_SIZE;
    return {qFromLittleEndian<uint32_t>(p), qFromLittleEndian<uint16_t>(p + 4)};
}

void ReadExactly(QFile& f, qint64 pos, char* into, qint64 count)
{
    if (!f.seek(pos) || f.read(into, count) != count)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\": %2").arg(f.fileName(), f.errorString()));
}

// The byte order of a UTF-16 byte order mark; none for other bytes.
std::optional<QStringConverter::Encoding> Utf16EncodingOf(const char bom[2])
{
    if (uchar(bom[0]) == 0xFF && uchar(bom[1]) == 0xFE)
        return QStringConverter::Utf16LE;
    if (uchar(bom[0]) == 0xFE && uchar(bom[1]) == 0xFF)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

bool StartsWithUtf16Bom(const QString& fileName)
{
    QFile f(fileName);
    char bom[2];
    return f.open(QIODevice::ReadOnly) && f.read(bom, 2) == 2 && Utf16EncodingOf(bom).has_value();
}

// Writes a temporary file and, on Commit, renames it over the target. A
// temporary file that was not committed is removed.
class TReplaceFile {
public:
    explicit TReplaceFile(const QString& target) : FTarget(target)
    {
        // The first free "target.n.tmp": an older leftover (of a run that
        // died) is left alone rather than written through.
        for (int n = 0;; ++n) {
            FTemp = target + QLatin1Char('.') + QString::number(n) + QStringLiteral(".tmp");
            if (!QFileInfo::exists(FTemp) && !QFileInfo(FTemp).isSymLink())
                break;
        }
    }
    ~TReplaceFile()
    {
        FFile.close();
        if (!FCommitted)
            QFile::remove(FTemp);
    }

    bool Open()
    {
        FFile.setFileName(FTemp);
        return FFile.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    bool Write(const QByteArray& bytes) { return FFile.write(bytes) == bytes.size(); }
    // Flushes the data to disk before the rename, so a crash leaves either
    // the old file or the whole new one.
    bool Commit(std::optional<QFile::Permissions> permissions)
    {
        if (!FFile.flush() || ::fsync(FFile.handle()) != 0)
            return false;
        FFile.close();
        if (permissions)
            FFile.setPermissions(*permissions);
        if (std::rename(QFile::encodeName(FTemp).constData(), QFile::encodeName(FTarget).constData()) != 0)
            return false;
        FCommitted = true;
        return true;
    }

private:
    QString FTarget, FTemp;
    QFile FFile;
    bool FCommitted = false;
};

// UTF-16 blocks to UTF-8. The decoder carries a byte split between blocks;
// a high surrogate that ends a block is held back and joined to the low
// surrogate that starts the next one (converted apart, each half would
// become "?").
class TUtf16ToUtf8 {
public:
    explicit TUtf16ToUtf8(QStringConverter::Encoding e) : FDecoder(e) {}

    QByteArray Block(QByteArrayView bytes)
    {
        QString units = FHeld + FDecoder.decode(bytes);
        FHeld.clear();
        if (!units.isEmpty() && units.back().isHighSurrogate()) {
            FHeld = units.back();
            units.chop(1);
        }
        return units.toUtf8();
    }
    // A high surrogate left at the end has no partner and becomes "?" like
    // any lone surrogate; an odd last byte is dropped.
    QByteArray Finish()
    {
        QByteArray rest = FHeld.toUtf8();
        FHeld.clear();
        return rest;
    }

private:
    QStringDecoder FDecoder;
    QString FHeld;
};

// Property lines: "key=value", key compared without case (blanks belong to
// it), value trimmed, the first line of a key wins, empty lines skipped, a
// line ending in "\" continued on the next (the "\" becoming CR LF).
QString FindProperty(const QString& text, const QString& name)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString pending;
    bool continued = false;
    auto check = [&](const QString& line, QString& value) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).compare(name, Qt::CaseInsensitive) != 0)
            return false;
        value = line.mid(eq + 1).trimmed();
        return true;
    };
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (continued) {
            line = pending + line;
            continued = false;
        }
        if (line.endsWith(QLatin1Char('\\'))) {
            line.chop(1);
            pending = line + QStringLiteral("\r\n");
            continued = true;
            continue;
        }
        QString value;
        if (!line.isEmpty() && check(line, value))
            return value;
    }
    QString value;
    if (continued && check(pending, value))
        return value;
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// TIdxHeader

TIdxHeader TIdxHeader::Read(const char* p)
{
    TIdxHeader h;
    std::memcpy(h.magic, p, IDX_MAGIC_SIZE);
    h.ver = uint8_t(p[9]);
    h.isUTF8 = uint8_t(p[10]);
    h.volumeType = uint8_t(p[11]);
    h.sizeOnDisk = qFromLittleEndian<uint32_t>(p + 12);
    h.fileAge = qFromLittleEndian<int32_t>(p + 16);
    h.maxLineSize = qFromLittleEndian<uint16_t>(p + 20);
    return h;
}

void TIdxHeader::Write(char* p) const
{
    std::memcpy(p, magic, IDX_MAGIC_SIZE);
    p[9] = char(ver);
    p[10] = char(isUTF8);
    p[11] = char(volumeType);
    qToLittleEndian<uint32_t>(sizeOnDisk, p + 12);
    qToLittleEndian<int32_t>(fileAge, p + 16);
    qToLittleEndian<uint16_t>(maxLineSize, p + 20);
}

// ---------------------------------------------------------------------------
// TBufFileStream

TBufFileStream::TBufFileStream(const QString& fileName, QIODevice::OpenMode mode) : QFile(fileName)
{
    if (!open(mode))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, errorString()));
}

bool TBufFileStream::Fill()
{
    if (FEof)
        return false;
    const qint64 n = read(FBuf, BUF_SIZE);
    if (n < 0)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName(), errorString()));
    FEof = n < BUF_SIZE;
    FBufLen = int(n);
    FBufPos = 0;
    return n > 0;
}

void TBufFileStream::pushBack(int n)
{
    if (n < 0 || n > FBufPos)
        throw EInvalidOperation(QStringLiteral("Cannot push back %1 chars to stream").arg(n));
    FBufPos -= n;
    FCurPos -= n;
}

// ---------------------------------------------------------------------------
// TBibleModule

TBibleModule::TBibleModule(const QString& fileName, TIndexEvent idxCB, bool doInit)
    : FFileName(fileName), FFileType(TypeOfFile(fileName)), FOnBeforeCreateIndexEvent(std::move(idxCB))
{
    if (doInit)
        Init();
}

TBibleModule::~TBibleModule() = default;

int TBibleModule::FirstVerse() const
{
    return FirstVerseOfType(FFileType);
}

int TBibleModule::LineCount() const
{
    return LinesOfType(FFileType);
}

TVolumeType TBibleModule::GetVolumeType() const
{
    return TVolumeType(FIdxHeader.volumeType);
}

bool TBibleModule::GetIsUTF8() const
{
    return FIdxHeader.isUTF8 != 0;
}

bool TBibleModule::HeaderIsCurrent(QFile& idx)
{
    char bytes[IDX_HEADER_SIZE];
    if (!idx.open(QIODevice::ReadOnly) || idx.read(bytes, IDX_HEADER_SIZE) != IDX_HEADER_SIZE)
        return false;
    const TIdxHeader h = TIdxHeader::Read(bytes);
    // A truncated index or one of another testament can carry a header that
    // matches the text; its length and type give it away.
    const bool ok = std::memcmp(h.magic, IDX_VPL_MAGIC, IDX_MAGIC_SIZE) == 0 && h.ver == IDX_FILE_VERSION &&
                    h.volumeType == FFileType && idx.size() == IndexFileSize(FFileType) &&
                    h.sizeOnDisk == GetFileSize(FFileName) &&
                    std::abs(int64_t(h.fileAge) - int64_t(WideFileAgeUTC(FFileName))) < 2 && EntriesFitText(idx, h);
    if (ok)
        FIdxHeader = h;
    return ok;
}

// A header that matches says nothing of the entries: a disk error, a copy cut
// short and filled with zeros, or another program's write can spoil them
// while the header stays. A spoilt index would fail every time a book is
// read, at every start, so it is checked once here and rebuilt when it does
// not describe the text. The checks read the entries (6 bytes a verse) and a
// fixed number of sampled bytes of the text, never the whole text:
//   * the first line starts where the text does (after a byte order mark);
//   * every line starts one or two bytes (LF, CR LF) after the end of the
//     line before, unless that line was cut at the length cap;
//   * no line reaches past the text, and the longest is the header's;
//   * sampled lines really start after an LF and end before a line end.
bool TBibleModule::EntriesFitText(QFile& idx, const TIdxHeader& h) const
{
    const int lines = LineCount();
    QByteArray entries(qsizetype(lines) * IDX_ENTRY_SIZE, Qt::Uninitialized);
    if (!idx.seek(IDX_HEADER_SIZE) || idx.read(entries.data(), entries.size()) != entries.size())
        return false;
    const qint64 textSize = h.sizeOnDisk;
    const uint32_t textStart = h.isUTF8 ? 3 : 0;
    uint16_t longest = 0;
    for (int i = 0; i < lines; ++i) {
        const TIdxEntry e = EntryAt(entries, i);
        if (qint64(e.offset) + e.length > textSize)
            return false;
        longest = std::max(longest, e.length);
        if (i == 0) {
            if (e.offset != textStart)
                return false;
            continue;
        }
        const TIdxEntry before = EntryAt(entries, i - 1);
        const qint64 gap = qint64(e.offset) - (qint64(before.offset) + before.length);
        const bool capped = before.length >= IDX_MAX_LINE_SIZE - 2;
        if (gap < 1 || (!capped && gap > 2))
            return false;
    }
    if (longest != h.maxLineSize || h.isUTF8 > 1)
        return false;

    QFile text(FFileName);
    if (!text.open(QIODevice::ReadOnly))
        return true;  // the text's own open reports it, with its reason
    constexpr int kSamples = 64;
    for (int k = 0; k <= kSamples; ++k) {
        const int i = int(qint64(lines - 1) * k / kSamples);
        const TIdxEntry e = EntryAt(entries, i);
        char c = 0;
        if (i > 0 && (!text.seek(e.offset - 1) || !text.getChar(&c) || c != '\n'))
            return false;
        if (i + 1 < lines && e.length < IDX_MAX_LINE_SIZE - 2) {
            const qint64 gap = qint64(EntryAt(entries, i + 1).offset) - (qint64(e.offset) + e.length);
            if (!text.seek(qint64(e.offset) + e.length) || !text.getChar(&c) || c != (gap == 2 ? '\r' : '\n'))
                return false;
        }
    }
    return true;
}

void TBibleModule::ReadHeader(QFile& idx)
{
    if (!idx.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(idx.fileName(), idx.errorString()));
    char bytes[IDX_HEADER_SIZE];
    ReadExactly(idx, 0, bytes, IDX_HEADER_SIZE);
    FIdxHeader = TIdxHeader::Read(bytes);
}

void TBibleModule::OpenDataStream()
{
    FDataStream.setFileName(FFileName);
    if (!FDataStream.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(FFileName, FDataStream.errorString()));
}

void TBibleModule::Init()
{
    if (FInitialized)
        return;
    FIdxFileName = GetAssocFileName(FFileName, QStringLiteral(".idx"));
    FIdxStream.close();
    FIdxStream.setFileName(FIdxFileName);
    if (!HeaderIsCurrent(FIdxStream)) {
        FIdxStream.close();
        CreateIndex();
        ReadHeader(FIdxStream);
    }
    OpenDataStream();
    FCacheBookIndex = 0;
    FCacheData.clear();
    FCacheDataIdx.clear();
    FKeptBooks = {};
    FInitialized = true;
}

void TBibleModule::CreateIndex(const QString& idxFileName)
{
    if (FOnBeforeCreateIndexEvent)
        FOnBeforeCreateIndexEvent(this);

    // Indexing the bytes of a UTF-16 text would give offsets that no reader
    // can use, so a text that stays UTF-16 is refused.
    if (StartsWithUtf16Bom(FFileName) && !UnicodeToUTF8_File(FFileName))
        throw EFCreateError(
            QStringLiteral("Cannot convert the UTF-16 Bible file to UTF-8 in its folder [%1]").arg(FFileName));

    const QString target = !idxFileName.isEmpty()     ? idxFileName
                           : !FIdxFileName.isEmpty() ? FIdxFileName
                                                     : GetAssocFileName(FFileName, QStringLiteral(".idx"));

    TBufFileStream in(FFileName);
    char bom[3] = {};
    int got = 0;
    while (got < 3 && in.ReadChar(bom[got]))
        ++got;
    const bool utf8 = got == 3 && uchar(bom[0]) == 0xEF && uchar(bom[1]) == 0xBB && uchar(bom[2]) == 0xBF;
    if (!utf8)
        in.pushBack(got);

    TIdxHeader h;
    std::memcpy(h.magic, IDX_VPL_MAGIC, IDX_MAGIC_SIZE);
    h.ver = IDX_FILE_VERSION;
    h.isUTF8 = utf8 ? 1 : 0;
    h.fileAge = WideFileAgeUTC(FFileName);
    h.sizeOnDisk = GetFileSize(FFileName);
    h.volumeType = uint8_t(FFileType);
    h.maxLineSize = 0;

    const int lines = LineCount();
    QByteArray out(IndexFileSize(FFileType), Qt::Uninitialized);
    char* entry = out.data() + IDX_HEADER_SIZE;
    int found = 0;
    auto add = [&](qint64 start, qint64 count) {
        // A line never reaches past the bytes read, so the length needs no
        // clamp to the file's end.
        assert(count >= 0 && count <= IDX_MAX_LINE_SIZE);
        qToLittleEndian<uint32_t>(uint32_t(start), entry);
        qToLittleEndian<uint16_t>(uint16_t(count), entry + 4);
        entry += IDX_ENTRY_SIZE;
        h.maxLineSize = std::max<uint16_t>(h.maxLineSize, uint16_t(count));
        ++found;
    };

    qint64 start = in.curPos();  // first byte of the current line
    char c = 0, prev = 0;
    while (found < lines && in.ReadChar(c)) {
        if (c == '\n') {
            const qint64 end = in.curPos() - 1;
            qint64 count = std::min<qint64>(end - start + 1, IDX_MAX_LINE_SIZE) - 1;
            if (end > start && prev == '\r')
                --count;
            add(start, count);
            start = end + 1;
        }
        prev = c;
    }
    // The last line needs no line end. Only a CR before an LF is a line end:
    // a CR inside an unterminated last line is verse text.
    if (found < lines && in.curPos() > start)
        add(start, std::min<qint64>(in.curPos() - start, IDX_MAX_LINE_SIZE));
    if (found < lines)
        throw EQvException(QStringLiteral("Bible file contains less lines than expected [%1]").arg(FFileName));
    in.close();

    h.Write(out.data());
    QSaveFile idx(target);
    if (!idx.open(QIODevice::WriteOnly))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\": %2").arg(target, idx.errorString()));
    if (idx.write(out) != out.size() || !GlobalUtils::CommitWhole(idx))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(target, idx.errorString()));
    FIdxHeader = h;
    FRebuiltIndex = true;
}

const char* TBibleModule::GetBookData(int book)
{
    if (book < 1 || book > BOOK_COUNT)
        return nullptr;
    if (book == FCacheBookIndex)
        return FCacheData.constData();
    if (FKeepBooks && !FKeptBooks[size_t(book)].entries.isEmpty()) {
        // Shared, not copied: the bytes stay where they were read to.
        FCacheData = FKeptBooks[size_t(book)].data;
        FCacheDataIdx = FKeptBooks[size_t(book)].entries;
        FCacheBookIndex = book;
        return FCacheData.constData();
    }
    const int first = gc_firstVerseOfBook[book];
    const int last = gc_firstVerseOfBook[book + 1] - 1;
    if (first < FirstVerse() || last >= FirstVerse() + LineCount())
        return nullptr;

    const int count = last - first + 1;
    QByteArray entries(qsizetype(count) * IDX_ENTRY_SIZE, Qt::Uninitialized);
    ReadExactly(FIdxStream, IDX_HEADER_SIZE + qint64(first - FirstVerse()) * IDX_ENTRY_SIZE, entries.data(),
                entries.size());

    // The offsets decide what is read and where verses are cut out, so they
    // are checked before use: each line after the one before, none beyond
    // the text.
    const qint64 textSize = FDataStream.size();
    const qint64 from = EntryAt(entries, 0).offset;
    qint64 end = from;
    for (int i = 0; i < count; ++i) {
        const TIdxEntry e = EntryAt(entries, i);
        if (e.offset < end || qint64(e.offset) + e.length > textSize)
            throw EInOutError(QStringLiteral("The index file does not fit its Bible file [%1]").arg(FIdxFileName));
        end = qint64(e.offset) + e.length;
    }

    QByteArray data(end - from, Qt::Uninitialized);
    ReadExactly(FDataStream, from, data.data(), data.size());
    FCacheDataIdx = std::move(entries);
    FCacheData = std::move(data);
    FCacheBookIndex = book;
    if (FKeepBooks && FKeepNewBooks)
        FKeptBooks[size_t(book)] = {FCacheData, FCacheDataIdx};
    return FCacheData.constData();
}

void TBibleModule::SetKeepBooks(bool keep)
{
    if (keep == FKeepBooks)
        return;
    FKeepBooks = keep;
    if (keep) {
        if (FCacheBookIndex > 0)
            FKeptBooks[size_t(FCacheBookIndex)] = {FCacheData, FCacheDataIdx};
    } else {
        // The cached book's bytes live on in FCacheData.
        FKeptBooks = {};
    }
}

int TBibleModule::CachedBooks() const
{
    if (!FKeepBooks)
        return FCacheBookIndex > 0 ? 1 : 0;
    return int(std::count_if(FKeptBooks.cbegin(), FKeptBooks.cend(),
                             [](const TKeptBook& b) { return !b.entries.isEmpty(); }));
}

const char* TBibleModule::verseBufFromIndex(int vsindex, int& size)
{
    size = 0;
    if (vsindex < FirstVerse() || vsindex >= FirstVerse() + LineCount())
        return nullptr;
    const int book = GlobalUtils::bookFromVerseIndex(vsindex);
    const char* data = GetBookData(book);
    if (!data)
        return nullptr;
    const TIdxEntry e = EntryAt(FCacheDataIdx, vsindex - gc_firstVerseOfBook[book]);
    const uint32_t from = EntryAt(FCacheDataIdx, 0).offset;
    assert(e.offset >= from && e.offset - from + e.length <= uint32_t(FCacheData.size()));
    size = e.length;
    return data + (e.offset - from);
}

QByteArray TBibleModule::GetBookConf()
{
    char bytes[IDX_ENTRY_SIZE];
    ReadExactly(FIdxStream, IDX_HEADER_SIZE + qint64(LineCount() - 1) * IDX_ENTRY_SIZE, bytes, IDX_ENTRY_SIZE);
    const qint64 start = qint64(qFromLittleEndian<uint32_t>(bytes)) + qFromLittleEndian<uint16_t>(bytes + 4) + 1;
    const qint64 size = FDataStream.size();
    if (start >= size)
        return {};
    QByteArray conf(size - start, Qt::Uninitialized);
    ReadExactly(FDataStream, start, conf.data(), conf.size());
    return conf;
}

QString TBibleModule::GetPropertyValue(const QString& name)
{
    const QByteArray conf = GetBookConf();
    if (GetIsUTF8())
        return FindProperty(QString::fromUtf8(conf), name);
    int codePage = 0;
    bool isNumber = false;
    const int charset = FindProperty(GlobalUtils::StringToWideStringEx(conf, 0), QStringLiteral("charset")).toInt(&isNumber);
    if (isNumber)
        codePage = GlobalUtils::getCodePage(charset);
    QString text = GlobalUtils::StringToWideStringEx(conf, codePage);
    if (text.isEmpty())  // a code page this system cannot convert
        text = GlobalUtils::StringToWideStringEx(conf, 0);
    return FindProperty(text, name);
}

void TBibleModule::CreateIndexFile(const QString& fileName, const QString& idxFileName)
{
    TBibleModule module(fileName, {}, false);
    module.CreateIndex(idxFileName);
}

bool TBibleModule::UnicodeToUTF8_File(const QString& inFileName, const QString& outFileName)
{
    const bool inPlace = outFileName.isEmpty() || outFileName == inFileName;
    QFile in(inFileName);
    char bom[2];
    if (!in.open(QIODevice::ReadOnly) || in.read(bom, 2) != 2)
        return false;
    const auto encoding = Utf16EncodingOf(bom);
    if (!encoding && inPlace)
        return true;
    // Replacing a file its owner made read-only would defeat the protection.
    if (inPlace && !GlobalUtils::CanWriteToFile(inFileName))
        return false;

    // In place through a link, the file the link names is replaced.
    TReplaceFile out(inPlace ? QFileInfo(inFileName).canonicalFilePath() : outFileName);
    if (!out.Open())
        return false;
    QByteArray block(TBufFileStream::BUF_SIZE, Qt::Uninitialized);
    if (!encoding) {
        // A copy of a file that is not UTF-16, from its first byte.
        if (!in.seek(0))
            return false;
        for (;;) {
            const qint64 n = in.read(block.data(), block.size());
            if (n < 0 || !out.Write(block.left(n)))
                return false;
            if (n < block.size())
                break;
        }
    } else {
        TUtf16ToUtf8 conv(*encoding);
        if (!out.Write(QByteArrayLiteral("\xEF\xBB\xBF")))
            return false;
        for (;;) {
            const qint64 n = in.read(block.data(), block.size());
            if (n < 0 || !out.Write(conv.Block(QByteArrayView(block.constData(), n))))
                return false;
            if (n < block.size())
                break;
        }
        if (!out.Write(conv.Finish()))
            return false;
    }
    in.close();
    // Converted in place, the text keeps its permissions.
    return out.Commit(inPlace ? std::optional(QFile::permissions(inFileName)) : std::nullopt);
}

int32_t TBibleModule::WideFileAgeUTC(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (!fi.exists() || fi.isDir())
        return -1;
    const QDateTime t = fi.fileTime(QFileDevice::FileModificationTime).toUTC();
    if (!t.isValid())
        return -1;
    const QDate d = t.date();
    const QTime tm = t.time();
    if (d.year() < 1980 || d.year() > 2107)
        return -1;
    const uint32_t date = uint32_t(d.year() - 1980) << 9 | uint32_t(d.month()) << 5 | uint32_t(d.day());
    const uint32_t time = uint32_t(tm.hour()) << 11 | uint32_t(tm.minute()) << 5 | uint32_t(tm.second() / 2);
    return int32_t(date << 16 | time);
}

quint32 TBibleModule::GetFileSize(const QString& fileName)
{
    return GlobalUtils::FileSizeW(fileName);
}
