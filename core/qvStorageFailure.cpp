/*
 * Turns the raw error text of a failed write into a translatable reason by searching a small table
 * of causes, and puts that reason on a second line below a message naming the data and the file.
 */
#include "qvStorageFailure.h"

#include "qvConst.h"
#include "qvLang.h"

#include <QRegularExpression>

namespace {
// SQLite's result codes as its messages start them ("[8]: ..."), and the
// system's own words for the same causes.
struct TCause {
    QStringList codes;
    QStringList words;
    const char* key;
    const char* english;
};

// Searched from the top and the first hit wins, so a text that fits two rows gets the earlier
// reason.
const TCause kCauses[] = {
    {{QStringLiteral("8")}, {QStringLiteral("readonly"), QStringLiteral("read-only"), QStringLiteral("Permission denied")},
     "rc_storage_readonly", "the file or its folder is read-only"},
    {{QStringLiteral("13")}, {QStringLiteral("No space left"), QStringLiteral("disk is full"), QStringLiteral("quota")},
     "rc_storage_full", "the disk is full"},
    {{QStringLiteral("5"), QStringLiteral("6")}, {QStringLiteral("database is locked"), QStringLiteral("busy")},
     "rc_storage_busy", "another program is using the file"},
    {{QStringLiteral("10")}, {QStringLiteral("disk I/O error")}, "rc_storage_ioerror", "the disk could not be written"},
    {{QStringLiteral("14")}, {QStringLiteral("unable to open")}, "rc_storage_cantopen", "the file could not be opened"},
};
}  // namespace

QString StorageFailureReason(const QString& errorText)
{
    // Anchored at the start, so a bracketed number further on in the text is not taken for a code.
    static const QRegularExpression sqliteCode(QStringLiteral("^\\s*\\[(\\d+)\\]"));
    // "[1032]: ..." captures 1032, and 1032 & 0xFF is 8, which picks the read-only row. Without a
    // leading number the code stays empty and the words alone decide.
    const QRegularExpressionMatch m = sqliteCode.match(errorText);
    // Extended result codes keep the primary code in their low byte.
    const QString code = m.hasMatch() ? QString::number(m.captured(1).toInt() & 0xFF) : QString();
    for (const TCause& c : kCauses) {
        // The words are tried even when a code was found but is not in this row.
        bool hit = !code.isEmpty() && c.codes.contains(code);
        for (const QString& w : c.words)
            hit = hit || errorText.contains(w, Qt::CaseInsensitive);
        if (hit)
            return _rcw_key(QStringLiteral("Messages"), QString::fromLatin1(c.key), QString::fromLatin1(c.english));
    }
    return errorText;
}

QString StorageFailureText(const QString& key, const QString& defaultText, const QString& what, const QString& file,
                           const QString& errorText)
{
    return GlobalUtils::FormatSafe(_rcw_key(QStringLiteral("Messages"), key, defaultText), {what, file}) +
           QStringLiteral("\n") + StorageFailureReason(errorText);
}
