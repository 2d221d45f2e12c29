#pragma once
// The reader's saved verse lists, Bible-text formatting (highlights) and
// window layouts: three kinds of verse-keyed data table (qvSQLTable.h).
//
//   TVerseLists  "verselists" (vlid, fvi, tvi, vol: one row per entry, in
//                list order) and "verselists_master" (vlid, title, columns,
//                colwidths, volorder: the Bible titles joined by "|")
//   TBibleHL     "highlight" (volumeid, typ, vi, pos1, pos2, value: one row
//                per formatting run of a verse) and "highlight_master"
//                (volumeid, descr: the Bible text's title); `config` rows
//                "highlight.<attribute>" keep recently used colours
//   TLayouts     "layouts" (id, def, descr, data)
//
// Every write is one transaction (TSQLWriteTransaction): it happens whole or
// not at all, and a failure - a read-only file, a full disk, a locked
// database - is raised to the caller after the rollback, so a view never
// believes the reader's list or formatting was saved when it was not. Reads
// raise on errors too, except where noted. What typ, value, vol and a
// layout's data mean belongs to the views that write them; they are stored
// unchanged.

#include "qvSQLTable.h"

#include <QBitArray>
#include <QHash>
#include <QList>
#include <QString>

// An entry of a list of names with ids (list titles, layout names).
struct TTitleAndId {
    QString title;
    int id = 0;
    friend bool operator==(const TTitleAndId&, const TTitleAndId&) = default;
};
using TTitleAndIds = QList<TTitleAndId>;

// One stored formatting run of a verse, in the order of the tag objects the
// text layer builds from it: value (a colour, ...), typ (the tag type's
// ordinal), pos1 and pos2 (character positions inside the verse text).
struct THighlightRun {
    QString value;
    int typ = 0;
    int pos1 = 0;
    int pos2 = 0;
    friend bool operator==(const THighlightRun&, const THighlightRun&) = default;
};
using THighlightRuns = QList<THighlightRun>;

class TVerseLists final : public TSQLTable {
public:
    // See TSQLTable: db null opens or creates the file at filePath.
    TVerseLists(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db = nullptr);

    // Appends the title and vlid of every saved list (list is not cleared).
    void PopulateVLStrings(TTitleAndIds& list) const;
    // The list's entries in stored order, with its master row's columns,
    // column widths and volume order. Raises "Could not locate vlid <n>" when
    // the list does not exist.
    TVLRecs GetVerseList(int vlid, int& columns, QString& colWidths, QString& VolOrder) const;
    // Writes the list whole and returns its vlid: a negative vlid makes a new
    // list (the largest vlid + 1, 1 for the first); an existing one has its
    // master row and entries replaced. Raises on failure; the file is then
    // unchanged.
    int SaveVerseList(int vlid, const QString& title, int columns, const QString& ColWidths, const QString& VolOrder,
                      const TVLRecs& VLRecs);
    // Adds entries to the end of a list, and VolumeTitle to its volume order
    // when it is not there yet (compared without letter case). Raises "Could
    // not locate vlid <n>" for a list that does not exist, and on failure; the
    // file is then unchanged.
    void AppendToVerseList(int vlid, const QString& VolumeTitle, const TVLRecs& VLRecs);
    // Raises on failure.
    void RenameVerseList(int vlid, const QString& title);
    // Deletes the first list of that title (lowest vlid) with its entries; a
    // title no list has does nothing. Raises on failure.
    void DeleteVerseList(const QString& title);

private:
    void InsertItems(int vlid, const TVLRecs& VLRecs);
};

class TBibleHL final : public TSQLTable {
public:
    TBibleHL(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db = nullptr);

    // Appends the runs stored for the verse (packed, span 0), in stored
    // order.
    void getHighlightTags(const QString& title, TBCV vi, THighlightRuns& tags) const;
    // Sets the bit of the global verse index of every verse that has a run
    // (bits is grown to hold index 31102 when smaller; rows whose verse has no
    // index are skipped) and returns the number of runs.
    int SetHighlightVerses(const QString& title, QBitArray& bits) const;
    // SetHighlightVerses and, in the same pass, the runs of every verse as
    // getHighlightTags gives them (runs gets the verses whose rows are
    // stored under the verse's own location, span 0; it is not cleared).
    int GetVolumeHighlights(const QString& title, QBitArray& bits, QHash<int, THighlightRuns>& runs) const;
    // Replaces the runs of one verse by tags, in list order; an empty list
    // clears the verse. A Bible text seen for the first time gets its master
    // row, unless tags is empty (then nothing is written). Raises on failure;
    // the file is then unchanged.
    void UpdateHighlightTags(const QString& title, TBCV bcv, const THighlightRuns& tags);

    // Recently used colours of a formatting attribute, a comma list kept in
    // `config` under "highlight.<AttrName>", newest first, without a length
    // limit. Writes raise on failure (the old list is then kept).
    void SaveUsedColors(const QString& AttrName, const QString& newcolor);
    QString GetUsedColors(const QString& AttrName) const;
    void ClearUsedColors(const QString& AttrName);

private:
    // The Bible text's volumeid (its title bound as a value, so any title
    // works); 0 when it has no highlights.
    int VolumeId(const QString& title) const;
    QString ColorsKey(const QString& AttrName) const;
};

class TLayouts final : public TSQLTable {
public:
    TLayouts(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db = nullptr);

    // Appends every layout's descr and id (lst is not cleared), by id.
    void Descriptions(TTitleAndIds& lst) const;
    // The table's own description stays reachable beside the layout's.
    using TSQLTable::SetDescription;
    void SetDescription(int id, const QString& newDescr);
    void DeleteLayout(int id);
    // Returns the new row's id; raises when it does not fit in 32 bits.
    int Add(const QString& descr, const QString& data, bool isDefault);
    // "" when there is no such layout.
    QString GetData(int id) const;
    void SetData(int id, const QString& data);
    // false when there is no such layout.
    bool IsDefault(int id) const;
};
