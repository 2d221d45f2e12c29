#include "qvXrefs.h"

TBXrefs::TBXrefs(const QString& filePath, const QString& description, bool OwnDb, const QString& tableName, sqlite3* db)
    : TSQLTable(TSQLTableKind::Xrefs, filePath, description, OwnDb, tableName, db)
{
}

