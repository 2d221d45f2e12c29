#pragma once
// Helpers for tests that make book-module files. Header only: they need the
// book-module library, which the shared test library does not link.
#include "qvModuleFormat.h"
#include "qvSQLTable.h"
#include "qvTestDb.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace qvtest {

// A new module file of the kind at path: the title, no description, about
// text or abbreviation, RTF content, and the configuration values written.
inline void NewModuleFile(const QString& path, TModuleKind kind, const QString& title,
                          const QList<std::pair<QString, QString>>& config = {})
{
    CreateModuleFile(path, kind, {title, QString(), QString(), QString(), QStringLiteral("rtf")});
    TDb db(path);
    for (const auto& [k, v] : config)
        WriteConfigValue(db, k, v);
}

// Runs sql with the values bound, on a connection of its own to the file.
inline void ExecOnFile(const QString& path, const QString& sql, const QList<QVariant>& values = {})
{
    TDb db(path);
    SQLExecBound(db, sql, values);
}

}  // namespace qvtest
