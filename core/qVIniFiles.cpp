/*
 * Loads an INI file into the in-memory store and copies its sections, with their lines, into a
 * separate index on construction. Lookups by section name go to that index without regard to case,
 * while writing and removing lines goes to the store. Only AddSection changes both, so after other
 * edits the index still shows the lines as loaded.
 */
#include "qVIniFiles.h"

#include <QFile>

TIniEncoding GetIniFileEncoding(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return TIniEncoding::UTF8;
    // Three bytes hold the longest mark tested; a file that cannot be opened, is empty or has no
    // mark counts as UTF-8.
    const QByteArray head = f.read(3);
    if (head.startsWith("\xEF\xBB\xBF"))
        return TIniEncoding::UTF8;
    if (head.startsWith("\xFF\xFE"))
        return TIniEncoding::UTF16LE;
    if (head.startsWith("\xFE\xFF"))
        return TIniEncoding::UTF16BE;
    return TIniEncoding::UTF8;
}

TqVMemIniFileAccess::TqVMemIniFileAccess(const QString& fileName) : TMemIniFile(fileName)
{
    LoadSections();
}

TqVMemIniFileAccess::~TqVMemIniFileAccess() = default;

void TqVMemIniFileAccess::LoadSections()
{
    QMutexLocker lock(&FLock);
    FSections.clear();
    for (const QString& name : ReadSections())
        FSections.push_back(TSectionEntry{name, ReadSectionValues(name)});
}

const QStringList* TqVMemIniFileAccess::GetSectionEntries(const QString& section) const
{
    const int i = IndexOfSection(section);
    return i < 0 ? nullptr : &FSections[size_t(i)].lines;
}

int TqVMemIniFileAccess::IndexOfSection(const QString& section) const
{
    for (size_t i = 0; i < FSections.size(); ++i)
        if (FSections[i].name.compare(section, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList* TqVMemIniFileAccess::AddSection(const QString& section)
{
    QMutexLocker lock(&FLock);
    WriteString(section, QString(), QString());
    FSections.push_back(TSectionEntry{section, {}});
    // The pointer reaches into the vector, so the next AddSection or LoadSections can leave it
    // dangling.
    return &FSections.back().lines;
}

void TqVMemIniFileAccess::WriteSectionValues(const QString& section, const QStringList& lines, bool clean)
{
    QMutexLocker lock(&FLock);
    if (clean)
        EraseSection(section);
    for (const QString& line : lines) {
        // Only the first '=' splits: "a=b=c" stores "b=c" under "a".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            WriteString(section, line, QString());
        else
            WriteString(section, line.left(eq), line.mid(eq + 1));
    }
}

void TqVMemIniFileAccess::RemoveEmptyKeys()
{
    RemoveLinesIf([](const QString& key, const QString&, bool) {
        const QString k = key.trimmed();
        return k.isEmpty() || k == QLatin1String("=");
    });
}
