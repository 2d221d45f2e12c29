#pragma once
// Cross-reference sets: tables of verse pairs "from this verse, see that
// passage". One class serves the set a Bible text's side database collects
// from the RX tags of its lines ("xrefs") and the reader's own sets in
// ".xrefs.qvm" files (one file may hold "xrefs", "xrefs_1", ...).
//
// A row is (id, vi1, vi2): vi1 the packed verse the reference leaves from,
// vi2 the packed start of the target passage, its span byte counting the
// further verses (0: one verse). A pair is handed around as a TBCVR with
// fBCV = vi1 and tBCV = vi2; as everywhere else, an end of 0 stands for the
// start itself, so a pair stored or asked for with vi2 = 0 is the same pair
// as (vi1, vi1). See qvXrefs.cpp for how queries treat spans and ends.

#include "qvSQLTable.h"

#include <QList>
#include <QString>

// Table tableName (id, vi1, vi2), indexes t_idx_vi1 and t_idx_vi2, view
// t_bcv (id, fbi, fci, fvi, fspan, tbi, tci, tvi, tspan). Its schema also
// creates `config` when missing and adds the row ("table.xrefs", t).
//
// Counts, statistics and the deletes by verse, chapter and book look at vi1
// only. Writes raise ESqlite3Exception "[code]: message" on failure and leave
// the set as it was.
class TBXrefs : public TSQLTable {
public:
    // See TSQLTable: db null opens or creates the file at filePath. IsUserSet
    // is false for the set of a Bible text's side database.
    TBXrefs(const QString& filePath, bool IsUserSet, const QString& description, bool OwnDb,
            const QString& tableName, sqlite3* db = nullptr);
    // A reader's own set (IsUserSet true).
    TBXrefs(const QString& filePath, const QString& description, bool OwnDb, const QString& tableName,
            sqlite3* db = nullptr);

    bool IsUserSet() const { return FIsUserSet; }

    // Stores every valid cross-reference tag of one processed Bible line,
    // "<RX b.c.v>", "<RX b.c.v-v>" (or "." for "-": to that verse of the same
    // chapter) and "<RX b.c.v+n>" (or ":" for "+": n verses on, across
    // chapters and books), optionally followed by a blank and text that is
    // ignored: one row (bcv, start with span) per tag. Bad tags - an unknown
    // place, an end before the start or beyond Revelation 22:21, an end part
    // after a location without a verse - are collected and reported in one
    // Yes/No question per line (qvPrompt.h; unattended: Yes), which the
    // reader may answer to silence the rest for this object.
    // Raises when an insert fails. The caller brackets a whole build with
    // BeginUpdate / EndUpdate.
    void ParseAndAddData(TBCV bcv, const QString& text);

    // The pairs whose vi1 lies in the verses of bcvr (both ends included;
    // an end of 0 means the start's verse alone), and with reverseAlso also,
    // after them in one ordering by vi1, vi2, the pairs whose target starts
    // in those verses (a pair that qualifies both ways comes twice). A query
    // that cannot be prepared gives no pairs; an error while reading is
    // traced and told to the reader (qvPrompt.h), and the pairs read so far
    // are returned.
    TBCVRs GetXRefs(const TBCVR& bcvr, bool reverseAlso) const;

    // Inserts the pair unless it is stored already; true when inserted.
    bool AddXRef(TBCV v1, TBCV v2);
    // The pair (bcvr.fBCV, bcvr.tBCV) is stored.
    bool Contains(const TBCVR& bcvr) const;

    // Each returns the number of rows deleted.
    int DeleteSingle(const TBCVR& bcvr);  // that pair
    int DeleteAllOfVerse(TBCV bcv);       // vi1 = bcv, span included
    int DeleteAllOfChapter(TBCV bcv);     // vi1 in bcv's book and chapter
    int DeleteAllOfBook(TBCV bcv);        // vi1 in bcv's book
    int DeleteAll();

    // Removes the set from its file: table, indexes, view, trigger and the
    // set's `config` rows ("table.xrefs" and its description rows), in one
    // transaction; pieces already missing are skipped. Other sets of the
    // file stay. The object is not to be used for the table afterwards.
    void DeleteSchema();
    // The file's `config` still names at least one set.
    bool MoreXRefsExistInFile() const;

    // Merges the other set (of this file, of another file, or this set
    // itself) into this one: afterwards this set holds every distinct pair
    // of both once, with new row ids, in the order of vi1, vi2. All of it
    // or, on failure, nothing: the error is raised and this set is as it
    // was. A set of another file is refused inside BeginUpdate (that file
    // is attached for the merge and could not be detached again before the
    // transaction ends).
    void CopyFrom(const TBXrefs& xrefs);

    // 66 counts: [book - 1] = rows whose vi1 lies in that book. Rows with a
    // book outside 1..66 are not counted.
    QList<int> GetBooksWithXRefs() const;
    // The n-th (0-based, ascending) chapter of book bi that has rows: its
    // row count, and ci := that chapter. 0, ci unchanged, when there is none.
    int GetNChapterXrefCount(int bi, int n, int& ci) const;
    // The n-th (0-based, ascending) verse of the chapter that has rows: its
    // row count, and vi := that verse. 0, vi unchanged, when there is none.
    int GetNVerseXrefCount(int bi, int ci, int& vi, int n) const;
    // Distinct chapters of the book, and distinct verses of the chapter,
    // that have rows.
    int GetBookChaptersXRefCount(int bi) const;
    int GetChapterVersesXRefCount(int bi, int ci) const;
    // The most rows sharing one vi1; 0 for an empty set.
    int GetMaxXrefsForSingleVerse() const;
    // Rows; distinct books, (book, chapter) and (book, chapter, verse) of vi1.
    void GetStats1(int& tot, int& bkTot, int& chTot, int& vsTot) const;
    // Rows whose vi1 lies in books 1..39 and in books 40..66.
    void GetStats2(int& totOT, int& totNT) const;

    // The pair a cross-reference link of a rendered document carries:
    // "..._XREF_<vi1>:<vi2>..." (decimal packed values, the last such part
    // of the text); the empty range when there is none or a number does not
    // fit in 32 bits.
    static TBCVR ParseXRefRvTag(const QString& text);

private:
    int CountOf(const QString& sql, const QList<QVariant>& values) const;

    bool FIsUserSet = true;
    bool FIgnoreMoreErrors = false;  // the reader asked to hear no more about bad tags
};
