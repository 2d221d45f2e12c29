#pragma once
// Headings and paragraph marks of a Bible text.

#include "qvSQLTable.h"

// Headings: table "headings" (id, vi, pos, level, content), index
// headings_vi_idx, view headings_bcv (id, bi, ci, vi, pos, level, content).
// Does not create `config`.
class TBHeadings : public TSQLTable {
public:
    TBHeadings(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db = nullptr);
};

// Paragraph marks: table "paragraphs" (vi, typ), index paragraphs_vi_idx,
// view paragraphs_bcv (bi, ci, vi, typ). Does not create `config`.
class TBParas : public TSQLTable {
public:
    TBParas(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db = nullptr);
};

