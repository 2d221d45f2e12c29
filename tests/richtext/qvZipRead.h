#pragma once
// Reading a zip in memory back (tests of the DOCX writer and of exports):
// the entries' names in archive order and their contents.
#include <QByteArray>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <utility>

namespace qvtest {

// Empty when the bytes are no readable zip.
inline QList<std::pair<QString, QByteArray>> ReadZip(const QByteArray& zip)
{
    QList<std::pair<QString, QByteArray>> out;
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_memory(a, zip.constData(), size_t(zip.size())) != ARCHIVE_OK) {
        archive_read_free(a);
        return {};
    }
    struct archive_entry* e = nullptr;
    int rc = ARCHIVE_OK;
    while ((rc = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
        QByteArray data;
        char buf[8192];
        la_ssize_t n = 0;
        while ((n = archive_read_data(a, buf, sizeof buf)) > 0)
            data.append(buf, qsizetype(n));
        if (n < 0) {
            rc = ARCHIVE_FATAL;
            break;
        }
        out.append({QString::fromUtf8(archive_entry_pathname(e)), data});
    }
    archive_read_free(a);
    if (rc != ARCHIVE_EOF)
        return {};
    return out;
}

// One entry's content; empty when it is missing.
inline QByteArray ZipEntry(const QByteArray& zip, const QString& name)
{
    for (const auto& [n, data] : ReadZip(zip))
        if (n == name)
            return data;
    return {};
}

}  // namespace qvtest
