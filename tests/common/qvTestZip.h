/*
 * Builds a zip on disk in one pass through libarchive: format and encryption are settled first,
 * then the file is opened, each entry's header is written ahead of its bytes, and closing finishes
 * the archive. A failed step ends the helper through ASSERT, which is why it returns void.
 */
#pragma once
// Writes zips for the tests of the installer (link libarchive).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <utility>

namespace qvtest {

// A zip of (path, bytes) entries, encrypted when a passphrase is given.
inline void WriteZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries,
                     const char* passphrase = nullptr)
{
    struct archive* a = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(a), ARCHIVE_OK);
    if (passphrase) {
        ASSERT_EQ(archive_write_set_options(a, "zip:encryption=traditional"), ARCHIVE_OK);
        ASSERT_EQ(archive_write_set_passphrase(a, passphrase), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto& [name, data] : entries) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, name.toUtf8().constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The header carries the size, so it is set before the header is written;
        // archive_write_data must then report the same number of bytes taken.
        archive_entry_set_size(e, data.size());
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
        ASSERT_EQ(archive_write_data(a, data.constData(), size_t(data.size())), data.size());
        archive_entry_free(e);
    }
    ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

}  // namespace qvtest
