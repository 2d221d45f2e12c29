#pragma once
// Cross-reference sets.

#include "qvSQLTable.h"

// A cross-reference set: table tableName (id, vi1, vi2), indexes
// t_idx_vi1 and t_idx_vi2, view t_bcv (id, fbi, fci, fvi, fspan, tbi, tci,
// tvi, tspan). Its schema also creates `config` when missing and adds the
// row ("table.xrefs", t).
class TBXrefs : public TSQLTable {
public:
    TBXrefs(const QString& filePath, const QString& description, bool OwnDb, const QString& tableName,
            sqlite3* db = nullptr);
};

