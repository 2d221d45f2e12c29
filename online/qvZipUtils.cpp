/*
 * Lists the files of an archive and unpacks one of them through libarchive, refusing links,
 * escaping paths and oversized data. Listing and extraction each open the archive afresh through a
 * TReader, which owns the libarchive handle and passes on the caller's password. The listing
 * returns a format id and entry paths; extraction takes both back and walks the headers again
 * until the path matches. The data goes to a temporary file beside the target and is renamed over
 * it last, so a failure on the way leaves an existing target as it was.
 */
#include "qvZipUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

// The format families we read. Never "mtree" (its entries name local files
// to read) nor "raw" (it takes any bytes for an archive).
bool IsReadableFormat(TQvzClassId cls)
{
    // The mask drops the variant bits: a ustar archive (0x30001) counts as ARCHIVE_FORMAT_TAR
    // (0x30000).
    switch (cls & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
    case ARCHIVE_FORMAT_TAR:
    case ARCHIVE_FORMAT_CAB:
    case ARCHIVE_FORMAT_ISO9660:
    case ARCHIVE_FORMAT_CPIO:
    case ARCHIVE_FORMAT_AR:
        return true;
    default:
        return false;
    }
}

// Filters undo compression around the whole archive, such as the gzip of a tar.gz. libarchive
// chooses among the enabled filters and formats while opening and reading, so both Enable
// functions must run before Open.
void EnableFilters(struct archive* a)
{
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_zstd(a);
    archive_read_support_filter_rpm(a);
}

void EnableFormats(struct archive* a)
{
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_ar(a);
}

// One opened archive with its password state: the caller's callback is
// asked once per opening (libarchive asks again until it gets no answer).
class TReader {
public:
    TReader(const QString& path, const TQvzPasswordCallback& password)
        : FArchive(archive_read_new()), FPath(path), FPassword(password)
    {
    }
    ~TReader() { archive_read_free(FArchive); }
    // A copy would free the handle twice, and libarchive keeps this object's address for the
    // password callback.
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    struct archive* A() const { return FArchive; }

    bool Open()
    {
        archive_read_set_passphrase_callback(FArchive, this, &TReader::Passphrase);
        return archive_read_open_filename(FArchive, QFile::encodeName(FPath).constData(), 64 * 1024) == ARCHIVE_OK;
    }

private:
    static const char* Passphrase(struct archive*, void* data)
    {
        auto* self = static_cast<TReader*>(data);
        if (self->FAsked || !self->FPassword)
            return nullptr;
        // Set before the callback runs, so a cancelled or empty answer is not asked for again
        // either.
        self->FAsked = true;
        QString typed;
        if (self->FPassword(self->FPath, typed) != QVZ_S_OK || typed.isEmpty())
            return nullptr;
        // Kept in a member because libarchive reads the returned pointer after this function has
        // ended.
        self->FPass = typed.toUtf8();
        return self->FPass.constData();
    }

    struct archive* FArchive;
    QString FPath;
    // Only a reference: the caller's callback must outlive the reader.
    const TQvzPasswordCallback& FPassword;
    QByteArray FPass;
    bool FAsked = false;
};

// Falls back to the raw bytes in the local encoding when the name has no UTF-8 form. Extraction
// finds an entry by comparing this result with the listed path, so both must go on using the same
// conversion.
QString EntryPath(struct archive_entry* e)
{
    if (const char* utf8 = archive_entry_pathname_utf8(e))
        return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(e))
        return QString::fromLocal8Bit(raw);
    return {};
}

// The entry's path with "/" between its parts, empty when it may not be
// written: absolute, climbing with "..", or empty.
QString SafeRelativePath(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    if (p.isEmpty() || p.startsWith(u'/') || (p.size() >= 2 && p[1] == u':' && p[0].isLetter()))
        return {};
    // Empty parts vanish and only a whole ".." part is refused: "a\b//c..txt" becomes
    // "a/b/c..txt", while "a/../b" gives an empty path.
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")))
        return {};
    return parts.join(u'/');
}

// A regular file that is no link and whose path may be written.
bool IsWritableFileEntry(struct archive_entry* e, const QString& path)
{
    return archive_entry_filetype(e) == AE_IFREG && !archive_entry_hardlink(e) && !archive_entry_symlink(e) &&
           !SafeRelativePath(path).isEmpty();
}

bool IsInside(const QString& path, const QString& folder)
{
    // The closing slash keeps "/tmp/ab" from counting as inside "/tmp/a". The folder itself is not
    // inside either.
    return path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

}  // namespace

qint64 QVZ_SizeBound(const TQvzLimits& limits, qint64 archiveSize)
{
    qint64 byRatio = std::numeric_limits<qint64>::max();
    // The division tests for overflow before multiplying. With a negative ratio or a product too
    // large, byRatio stays at the maximum and MaxEntrySize alone decides. For a ratio of 100, a
    // free size of 1000 and an entry maximum of 5000, archives of 5, 20 and 80 bytes get bounds of
    // 1000, 2000 and 5000.
    if (limits.MaxRatio >= 0 && archiveSize <= std::numeric_limits<qint64>::max() / std::max<qint64>(limits.MaxRatio, 1))
        byRatio = archiveSize * limits.MaxRatio;
    return std::min(limits.MaxEntrySize, std::max(limits.RatioFreeSize, byRatio));
}

TQvzClassId QVZ_GetFileList(const QString& archivePath, QStringList& list, const TQvzPasswordCallback& password)
{
    list.clear();
    if (!QFileInfo(archivePath).isFile())
        return QVZ_CLSID0;
    TReader reader(archivePath, password);
    EnableFilters(reader.A());
    EnableFormats(reader.A());
    if (!reader.Open())
        return QVZ_CLSID0;
    QStringList found;
    bool passwordChecked = false;
    struct archive_entry* e = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(reader.A(), &e);
        if (rc == ARCHIVE_EOF)
            break;
        // Result codes fall with severity: after ARCHIVE_WARN the entry is still usable, anything
        // lower discards the whole listing.
        if (rc < ARCHIVE_WARN)
            return QVZ_CLSID0;
        const QString path = EntryPath(e);
        if (!IsWritableFileEntry(e, path))
            continue;
        // Encrypted data that cannot be read, or whose password is missing
        // or wrong, makes the whole archive unreadable: try the first such
        // entry.
        if (archive_entry_is_data_encrypted(e) && !passwordChecked) {
            char buf[4096];
            if (archive_read_data(reader.A(), buf, sizeof buf) < 0)
                return QVZ_CLSID0;
            passwordChecked = true;
        }
        found.append(path);
    }
    // Asked after the loop, since libarchive settles the format only when it reads a header.
    const TQvzClassId cls = archive_format(reader.A());
    if (!IsReadableFormat(cls))
        return QVZ_CLSID0;
    // Filled only on success; after any failure the caller's list is empty.
    list = found;
    return cls;
}

bool QVZ_ExtractFileFromArchive(const QString& archivePath, TQvzClassId cls, const QString& entryPath,
                                const QString& outputFolder, bool keepFolders, const TQvzProgressCallback& progress,
                                const TQvzPasswordCallback& password, const TQvzLimits& limits)
{
    const QFileInfo archiveInfo(archivePath);
    if (!archiveInfo.isFile() || !IsReadableFormat(cls) || outputFolder.isEmpty())
        return false;
    TReader reader(archivePath, password);
    EnableFilters(reader.A());
    EnableFormats(reader.A());
    if (!reader.Open())
        return false;

    // The same detection as the listing (it picks zip's reader of the
    // central directory, which knows links), held to the given format.
    struct archive_entry* e = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(reader.A(), &e);
        if (rc < ARCHIVE_WARN || rc == ARCHIVE_EOF)
            return false;
        // Only the family is compared, because a tar can change its variant from one entry to the
        // next.
        if ((archive_format(reader.A()) & ARCHIVE_FORMAT_BASE_MASK) != (cls & ARCHIVE_FORMAT_BASE_MASK))
            return false;
        // The first entry with this path wins when the archive holds duplicates.
        if (EntryPath(e) == entryPath)
            break;
    }
    if (!IsWritableFileEntry(e, entryPath))
        return false;

    // Where the file goes: inside the output folder, also once links on
    // the way are followed.
    const QString relative = SafeRelativePath(entryPath);
    const QString name = keepFolders ? relative : relative.section(u'/', -1);
    const QString folder = QDir::cleanPath(QDir(outputFolder).absolutePath());
    const QString target = QDir::cleanPath(folder + u'/' + name);
    // An entry named "." passes SafeRelativePath but cleans to the folder itself, and is refused
    // here.
    if (!IsInside(target, folder))
        return false;
    const QString targetFolder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(targetFolder))
        return false;
    // Canonical paths exist only for what is on disk, so this must follow mkpath.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realTargetFolder = QFileInfo(targetFolder).canonicalFilePath();
    if (realFolder.isEmpty() || (realTargetFolder != realFolder && !IsInside(realTargetFolder, realFolder)))
        return false;
    if (QFileInfo(target).isDir())
        return false;

    const qint64 bound = QVZ_SizeBound(limits, archiveInfo.size());
    // -1 stands for an archive that states no size; then only the running count below enforces the
    // bound.
    const qint64 declared = archive_entry_size_is_set(e) ? qint64(archive_entry_size(e)) : -1;
    if (declared > bound)
        return false;
    if (progress && declared >= 0 && progress(true, declared) != QVZ_S_OK)
        return false;

    // Being in the target's own folder keeps the rename within one file system. Every early return
    // below removes the file automatically.
    QTemporaryFile out(realTargetFolder + QStringLiteral("/.qvz_XXXXXX"));
    if (!out.open())
        return false;
    qint64 written = 0;
    QByteArray buf(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const la_ssize_t n = archive_read_data(reader.A(), buf.data(), size_t(buf.size()));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        written += n;
        // Checked before writing, so the file never grows past the bound even when the declared
        // size is false.
        if (written > bound)
            return false;
        if (out.write(buf.constData(), n) != n)
            return false;
        if (progress && progress(false, written) != QVZ_S_OK)
            return false;
    }
    if (declared >= 0 && written != declared)
        return false;
    // Brings out a late write error, such as a full disk, before the target is replaced.
    if (!out.flush())
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    if (archive_entry_mtime_is_set(e)) {
        // Seconds and nanoseconds become milliseconds: 5 s and 250000000 ns give 5250. The time is
        // set after the flush, as a later write would change it again, and before close, as it
        // needs the open file.
        const QDateTime mtime = QDateTime::fromMSecsSinceEpoch(
            qint64(archive_entry_mtime(e)) * 1000 + archive_entry_mtime_nsec(e) / 1000000, Qt::UTC);
        out.setFileTime(mtime, QFileDevice::FileModificationTime);
    }
    out.close();
    // rename() replaces an existing file at once and never follows a link
    // standing at the target.
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(out.fileName()).toStdString(),
                            QFile::encodeName(realTargetFolder + u'/' + QFileInfo(target).fileName()).toStdString(),
                            ec);
    if (ec)
        return false;
    // Only now has the temporary name gone; until here a failed rename still gets the file cleaned
    // up.
    out.setAutoRemove(false);
    return true;
}
