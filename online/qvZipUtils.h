#pragma once
// Listing and extracting the entries of archives for the module installer,
// over libarchive.
//
// The format is found by libarchive's own detection, whatever the file's
// extension (a zip renamed ".dat" opens as a zip). Only these formats are
// read: zip (also a self-extracting ".exe" that is a zip), 7z, RAR, RAR5,
// tar, cab, ISO 9660, cpio, ar, with the gzip, bzip2, xz, lzma, zstd and
// rpm filters. A lone compressed file that is no archive (a module packed
// with gzip alone) is not read.
//
// A format is named by a class id, libarchive's format code of the
// archive; QVZ_CLSID0 means "no format".
//
// Unreadable files: when QVZ_GetFileList returns QVZ_CLSID0 the caller
// reports the file as "rc_instmod_unknowntype". That covers a missing file,
// a file that is no archive (random bytes, an installer ".exe", MSI, CHM),
// a damaged archive, an archive whose entries are encrypted in a way that
// cannot be read (encrypted 7z and RAR) and an encrypted zip whose
// password was not given (no callback, or it gave up) or is wrong.
//
// Safety: entries whose path is absolute or holds "..", links (symbolic
// or hard) and other special entries are never listed and never written.
// Nothing is written outside the output folder. One extraction stops at a
// size bound (TQvzLimits). The output file is written under a temporary
// name beside it and put in place only once the entry is fully and
// correctly extracted: a failed extraction leaves no file and keeps an
// existing file of that name as it was. Files get mode 0644.
#include <QString>
#include <QStringList>

#include <functional>

// libarchive's format code of an opened archive; 0 is no format.
using TQvzClassId = int;
constexpr TQvzClassId QVZ_CLSID0 = 0;

// Results of the callbacks: go on, or give up.
constexpr int QVZ_S_OK = 0;
constexpr int QVZ_E_ABORT = int(0x80004004u);

// Asked for the password of an encrypted archive (sender: the archive's
// path). It is asked at most once per opening of the archive; an answer
// other than QVZ_S_OK gives up.
using TQvzPasswordCallback = std::function<int(const QString& archivePath, QString& password)>;

// Progress of an extraction: with total true the value is the whole amount
// (the entry's size, when the archive names it), else the amount done so
// far. An answer other than QVZ_S_OK stops the extraction (it fails).
using TQvzProgressCallback = std::function<int(bool total, qint64 value)>;

// Bounds of one extraction, against damaged archives and archives built to
// fill the disk. An entry may be at most MaxEntrySize bytes; beyond
// RatioFreeSize bytes it may be at most MaxRatio times the archive file's
// size.
struct TQvzLimits {
    qint64 MaxEntrySize;
    qint64 RatioFreeSize;
    qint64 MaxRatio;
};
constexpr TQvzLimits QVZ_DEFAULT_LIMITS{4LL * 1024 * 1024 * 1024, 256LL * 1024 * 1024, 1000};

inline bool QVZ_SUCCESS(TQvzClassId cls) { return cls != QVZ_CLSID0; }

// The most one entry of an archive of archiveSize bytes may unpack to
// under these limits.
qint64 QVZ_SizeBound(const TQvzLimits& limits, qint64 archiveSize);

// The class id of the format that opened the archive, QVZ_CLSID0 on any
// failure (see above); list then receives, in archive order, the path of
// every regular file entry that is safe to write (folders are not listed).
// An archive holding only folders, or nothing, lists nothing and still
// returns its class id.
TQvzClassId QVZ_GetFileList(const QString& archivePath, QStringList& list,
                            const TQvzPasswordCallback& password = {});

// Extracts the first entry whose path equals entryPath (case sensitive)
// from an archive of the class id (another format is refused) into outputFolder (made
// when missing): under its path in the archive when keepFolders, else under
// its file name alone. The file gets the entry's modification time when the
// archive has one. True only when the whole entry was written and, when the
// archive names the entry's size, the file has exactly that size.
bool QVZ_ExtractFileFromArchive(const QString& archivePath, TQvzClassId cls, const QString& entryPath,
                                const QString& outputFolder, bool keepFolders,
                                const TQvzProgressCallback& progress = {},
                                const TQvzPasswordCallback& password = {},
                                const TQvzLimits& limits = QVZ_DEFAULT_LIMITS);
