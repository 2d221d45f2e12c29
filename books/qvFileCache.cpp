/*
 * Stores properties of files as INI-style text and decides whether a stored set may still be used.
 * AppendSection stamps a section with the file's age and size, and FreshSection later compares
 * those stamps with the file on disk. The two line functions move such text to and from disk. No
 * state is kept here, so a path must be spelled alike when its section is written and looked up.
 */
#include "qvFileCache.h"

#include "qVIniFiles.h"
#include "qvBibleModule.h"
#include "qvSystem.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

const QString kCacheAge = u"_cache.file.age"_s;
const QString kCacheSize = u"_cache.file.size"_s;

}  // namespace

namespace FileCache {

QStringList FreshSection(TqVMemIniFileAccess& cache, const QString& path)
{
    if (!cache.SectionExists(path))
        return {};
    const qint64 age = TBibleModule::WideFileAgeUTC(path);
    const qint64 size = GlobalUtils::WideGetFileSize(path);
    bool okAge = false, okSize = false;
    // A missing stamp reads as -1, which parses; text that is no number clears the flag instead
    // and also discards the section.
    const qint64 cachedAge = cache.ReadString(path, kCacheAge, u"-1"_s).toLongLong(&okAge);
    const qint64 cachedSize = cache.ReadString(path, kCacheSize, u"-1"_s).toLongLong(&okSize);
    if (!okAge || !okSize || cachedAge != age || cachedSize != size) {
        cache.EraseSection(path);
        return {};
    }
    return cache.ReadSectionValues(path);
}

void AppendSection(QStringList& lines, const QString& path, const QStringList& props)
{
    lines.append(u'[' + path + u']');
    lines.append(kCacheAge + u'=' + QString::number(TBibleModule::WideFileAgeUTC(path)));
    lines.append(kCacheSize + u'=' + QString::number(GlobalUtils::WideGetFileSize(path)));
    for (const QString& line : props) {
        if (!line.startsWith(u"_cache."_s))
            continue;
        // Stamps already in props are dropped, or the section would hold each key twice, once with
        // an outdated value.
        const QString name = line.section(u'=', 0, 0);
        if (name != kCacheAge && name != kCacheSize)
            lines.append(line);
    }
}

bool ReadUtf8Lines(const QString& path, QStringList& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    // Cleared only after a complete read, so a failure leaves the caller's list untouched.
    lines.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF counts as one break: in "a\r\nb" the CR at 1 ends "a", the LF is skipped and the
        // next line starts at 3.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return true;
}

bool WriteUtf8Lines(const QString& path, const QStringList& lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Single writes go unchecked because QSaveFile remembers a failed one and then refuses to
    // commit.
    f.write("\xEF\xBB\xBF");
    for (const QString& l : lines)
        f.write(l.toUtf8() + "\r\n");
    return GlobalUtils::CommitWhole(f);
}

}  // namespace FileCache
