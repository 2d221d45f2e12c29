#pragma once
// Section headings and paragraph marks of a Bible text.
//
// Both come from the tags of the verse lines - a heading is written
// "<TS>text<Ts>" (or "<TS2>text<Ts2>", the digit giving the level) anywhere in
// a verse, a paragraph mark is "<CM>", "<CL>", "<CI>", "<BR>" or "<p>" at the
// very end of a verse, followed at most by further tags - or from reader's
// files that add them to Bibles without any. The builder of a Bible's side
// database hands every verse line to ParseAndAddData of both tables; the
// renderer then asks, verse after verse, for the headings of a verse and for
// the mark that follows it.
//
// Storage (tables of fixed names, verse columns packed as in qvSQLTable.h)
//   headings   (id, vi, pos, level, content): one row per heading; pos is the
//              1-based position (UTF-16 units) of the heading in the verse
//              text with every earlier heading tag of that verse removed, so
//              the renderer can put it back into the plain text; rows of one
//              verse are returned in the order they were stored.
//   paragraphs (vi, typ): typ 1 paragraph, 2 line break, 3 paragraph without
//              space (see TParaType).
//
// Chapter caches. The renderer asks about every verse of a chapter in turn,
// so each object keeps the rows of the chapter asked about last and answers
// from them; one query serves one chapter, whether or not the chapter has any
// rows. The cache is dropped when this object writes a row.
//
// Invariants
//   * The paragraph cache has exactly one entry per verse of the chapter as
//     the versification counts them; rows naming verse 0, a verse beyond the
//     chapter, or a chapter the versification does not have are ignored, and
//     such a verse always answers ptNone. Nothing is ever indexed outside the
//     cache.
//   * The upper bound of a chapter query is computed in 64 bits, so the last
//     chapter number a TBCV can hold does not wrap around to chapter 0.
//   * Verse texts come from module files: the tag patterns are fixed texts of
//     ours, but they run under the match limits of untrusted input, and every
//     value is bound.
//   * The headings of one verse are written all together or not at all.
//
// User-interface thread only (or the task that builds a side database on its
// own connection).

#include "qvRegExHelper.h"
#include "qvSQLTable.h"

#include <QList>
#include <QString>

#include <vector>

// One heading: its text, the verse it belongs to, its position in the verse
// text (see above) and its level (1 when the tag gives none).
struct THeadingRec {
    QString ws;
    TBCV bcv;
    int pos = 0;
    int level = 1;
};

enum TParaType { ptNone, ptLine, ptParagraph, ptParagraphNoSpace };

// The typ values stored in the paragraphs table.
inline constexpr int PARA_TYP_PARAGRAPH = 1;
inline constexpr int PARA_TYP_LINE = 2;
inline constexpr int PARA_TYP_PARAGRAPH_NOSPACE = 3;

// Headings: table "headings" (id, vi, pos, level, content), index
// headings_vi_idx, view headings_bcv (id, bi, ci, vi, pos, level, content).
// Does not create `config`.
class TBHeadings : public TSQLTable {
public:
    TBHeadings(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db = nullptr);

    // Stores every heading tag of the verse text whose text is not blank. A
    // blank heading stores nothing but still counts for the positions of the
    // later ones. Raises "[code]: message" when a row cannot be written; the
    // verse then keeps none of its headings.
    void ParseAndAddData(TBCV bcv, const QString& text);

    // count := the number of headings of the verse (the whole packed value of
    // bcv, span included, must match). For the idx-th of them (1-based)
    // answers its text and sets pos and level; for idx 0, below 0 or beyond
    // count answers "" and leaves pos and level alone. A query that cannot be
    // prepared (no headings table) counts as a chapter without headings; an
    // error while reading rows is raised.
    QString GetHeading(TBCV bcv, int& count, int& pos, int& level, int idx);

private:
    void LoadChapter(TBCV bcv);

    QList<THeadingRec> FHCache;  // the headings of the cached chapter, by vi then id
    TBCV FHCacheBCV;             // the cached chapter (book and chapter count)
    bool FHCacheValid = false;
    TRegExx FReHD;
    QString FReHDPattern;  // empty until the first parse
};

// Paragraph marks: table "paragraphs" (vi, typ), index paragraphs_vi_idx,
// view paragraphs_bcv (bi, ci, vi, typ). Does not create `config`.
class TBParas : public TSQLTable {
public:
    TBParas(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db = nullptr);

    // Stores the mark that ends the verse text, if any: "CM" and "p" give a
    // paragraph, "CI" one without space, anything else the pattern accepts
    // ("CL", "BR", or a mark in another letter case such as "cm") a line
    // break. Raises "[code]: message" when the row cannot be written.
    void ParseAndAddData(TBCV bcv, const QString& text);

    // The mark after the verse; ptNone for a verse without one and for verse
    // 0, a verse beyond its chapter or a chapter outside the versification. A
    // query that cannot be prepared counts as a chapter without marks; an
    // error while reading rows is raised.
    TParaType GetParaType(TBCV bcv);

private:
    void LoadChapter(TBCV bcv);

    TRegExx FRe;
    QString FRePattern;  // empty until the first parse
    // Stored typ (or 0) of each verse of the cached chapter. Accessed with
    // at() only: the bounds checks in front of it are the real guard, the
    // checked access makes a mistake in them an exception, not a stray write.
    std::vector<int> FCache;
    TBCV FCacheBCV;      // the cached chapter (book and chapter count)
    bool FCacheValid = false;
};
