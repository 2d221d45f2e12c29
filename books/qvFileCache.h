#pragma once
// The start-up caches of the module and word-database managers
// ("modules.cache.dat", "blng.cache.dat"): one section per file, named by its
// path, holding the "_cache." properties read from it last time together
// with the file's age and size then. A section whose file has changed since
// is not used.

#include <QString>
#include <QStringList>

class TqVMemIniFileAccess;

namespace FileCache {

// The cached lines of path ("name=value"), when its section was written for
// the file as it is now; a section of a changed file is erased and nothing
// is returned.
QStringList FreshSection(TqVMemIniFileAccess& cache, const QString& path);

// Appends path's section: its header, the file's age and size now, and the
// "_cache." lines of props (other than those two).
void AppendSection(QStringList& lines, const QString& path, const QStringList& props);

// A text file as lines: UTF-8 with or without a byte-order mark, any line
// end; a last line ended by its line break gives no empty line after it.
// False when the file cannot be read.
bool ReadUtf8Lines(const QString& path, QStringList& lines);

// Writes the lines as UTF-8 with a byte-order mark and CR LF line ends; the
// old file stays as it was when the new one cannot be written whole.
bool WriteUtf8Lines(const QString& path, const QStringList& lines);

}  // namespace FileCache
