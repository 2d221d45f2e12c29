#include "qvHeadings.h"

TBHeadings::TBHeadings(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db)
    : TSQLTable(TSQLTableKind::Headings, filePath, description, OwnDb, SQLTableFixedName(TSQLTableKind::Headings), db)
{
}

TBParas::TBParas(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db)
    : TSQLTable(TSQLTableKind::Paras, filePath, description, OwnDb, SQLTableFixedName(TSQLTableKind::Paras), db)
{
}
