// Verse lists, highlights and layouts over their verse-keyed tables.
//
// Each write runs in one TSQLWriteTransaction and raises after its rollback:
// a verse list is replaced by deleting and re-inserting it, a verse's
// formatting likewise, so a failure between the two halves must not leave
// the list or the verse empty, and the caller must learn that the reader's
// work was not stored. Volume order and colour lists are small texts read
// and rewritten inside the same transaction as the rows they go with.

#include "qvVerseLists.h"

#include "qvConst.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

// GetVerseList and AppendToVerseList share this text, so a missing list reads the same from
// either, such as "Could not locate vlid 7".
QString VlidNotFound(int vlid) { return QStringLiteral("Could not locate vlid %1").arg(vlid); }

}  // namespace

// ---- TVerseLists ----

TVerseLists::TVerseLists(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db)
    : TSQLTable(TSQLTableKind::VerseLists, filePath, description, OwnDb, SQLTableFixedName(TSQLTableKind::VerseLists),
                db)
{
}

// SaveVerseList gives a new list the largest vlid plus one and keeps the vlid of a list it
// replaces, so ordering by vlid leaves a re-saved list in its old place.
void TVerseLists::PopulateVLStrings(TTitleAndIds& list) const
{
    TSQLStatement st(
            DB(),
            QStringLiteral("select title, vlid from %1 order by vlid").arg(TableIdent(QStringLiteral("_master"))));
    while (st.Next())
        list.append({st.Text(0), st.Int(1)});
}

// The master row is read first because it decides whether the list exists. When it is missing the
// exception leaves before columns, colWidths and VolOrder are assigned, so the caller's variables
// stay as they were. A list with a master row but no entries returns empty recs without an error.
TVLRecs TVerseLists::GetVerseList(int vlid, int& columns, QString& colWidths, QString& VolOrder) const
{
    {
        TSQLStatement st(DB(), QStringLiteral("select columns, colwidths, volorder from %1 where vlid=?")
                                       .arg(TableIdent(QStringLiteral("_master"))));
        st.Bind(1, vlid);
        if (!st.Next())
            throw EQvException(VlidNotFound(vlid));
        columns = st.Int(0);
        colWidths = st.Text(1);
        VolOrder = st.Text(2);
    }
    TVLRecs recs;
    // InsertItems never writes id, so the order of the list rests on the ids the table hands out
    // as rows go in. Without the order by, SQLite may return the rows in another order.
    TSQLStatement st(DB(), QStringLiteral("select fvi, tvi, vol from %1 where vlid=? order by id").arg(TableIdent()));
    st.Bind(1, vlid);
    while (st.Next()) {
        TVLRec rec;
        rec.bcvr.fBCV = SQLBCV::FromDb(st.Int64(0));
        rec.bcvr.tBCV = SQLBCV::FromDb(st.Int64(1));
        rec.volIdx = st.Int(2);
        recs.append(rec);
    }
    return recs;
}

// Opens no transaction of its own: SaveVerseList and AppendToVerseList call it inside theirs, so a
// failure halfway through the entries also undoes the master row change. VLRecs must be in list
// order, because the insertion order is what GetVerseList later sorts by.
void TVerseLists::InsertItems(int vlid, const TVLRecs& VLRecs)
{
    TSQLStatement st(DB(), QStringLiteral("insert into %1(vlid, fvi, tvi, vol) values(?, ?, ?, ?)").arg(TableIdent()));
    for (const TVLRec& rec : VLRecs) {
        st.Bind(1, vlid).Bind(2, SQLBCV::ToDb(rec.bcvr.fBCV)).Bind(3, SQLBCV::ToDb(rec.bcvr.tBCV)).Bind(4, rec.volIdx);
        st.Exec();
        // One prepared statement serves every entry; it has to be reset before it can take the
        // next entry's values and run again.
        st.Reset();
    }
}

int TVerseLists::SaveVerseList(int vlid, const QString& title, int columns, const QString& ColWidths,
                               const QString& VolOrder, const TVLRecs& VLRecs)
{
    const QString master = TableIdent(QStringLiteral("_master"));
    TSQLWriteTransaction tr(DB());
    // Any vlid from 0 up takes the replacing branch. If no such list is stored, the deletes match
    // nothing and the list is inserted under the number given.
    if (vlid < 0) {
        // max() over an empty table still yields one row, holding NULL, hence the IsNull test: no
        // lists gives 0 + 1 = 1, while vlids 1, 2 and 5 give 6. Once the list with the highest
        // vlid is deleted, its number is handed out again. Reading inside the transaction keeps
        // another connection from storing a list under the same number before the insert.
        TSQLStatement st(DB(), QStringLiteral("select max(vlid) from %1").arg(master));
        vlid = (st.Next() && !st.IsNull(0) ? st.Int(0) : 0) + 1;
    } else {
        Exec(QStringLiteral("delete from %1 where vlid=?").arg(master), {vlid});
        Exec(QStringLiteral("delete from %1 where vlid=?").arg(TableIdent()), {vlid});
    }
    Exec(QStringLiteral("insert into %1(vlid, title, columns, colwidths, volorder) values(?, ?, ?, ?, ?)").arg(master),
         {vlid, title, columns, ColWidths, VolOrder});
    InsertItems(vlid, VLRecs);
    tr.Commit();
    return vlid;
}

void TVerseLists::AppendToVerseList(int vlid, const QString& VolumeTitle, const TVLRecs& VLRecs)
{
    const QString master = TableIdent(QStringLiteral("_master"));
    TSQLWriteTransaction tr(DB());
    QString volOrder;
    {
        TSQLStatement st(DB(), QStringLiteral("select volorder from %1 where vlid=?").arg(master));
        st.Bind(1, vlid);
        // Entries of a list that does not exist would be stored where no
        // view ever finds them.
        if (!st.Next())
            throw EQvException(VlidNotFound(vlid));
        volOrder = st.Text(0);
    }
    QStringList titles;
    GlobalUtils::SplitStringW(volOrder, QLatin1Char('|'), titles, true);
    // With "KJV|ASV" stored, a VolumeTitle of "kjv" counts as known and the text is left alone,
    // whereas "WEB" makes it "KJV|ASV|WEB". A new title goes at the end, so the earlier titles
    // keep their positions.
    const bool known = std::any_of(titles.cbegin(), titles.cend(), [&VolumeTitle](const QString& t) {
        return t.compare(VolumeTitle, Qt::CaseInsensitive) == 0;
    });
    if (!known) {
        volOrder += QLatin1Char('|') + VolumeTitle;
        Exec(QStringLiteral("update %1 set volorder=? where vlid=?").arg(master), {volOrder, vlid});
    }
    InsertItems(vlid, VLRecs);
    tr.Commit();
}

// A single update is atomic in SQLite by itself, so no explicit transaction is opened. A vlid that
// no list has matches no row and raises nothing.
void TVerseLists::RenameVerseList(int vlid, const QString& title)
{
    Exec(QStringLiteral("update %1 set title=? where vlid=?").arg(TableIdent(QStringLiteral("_master"))),
         {title, vlid});
}

// Titles need not be unique. If lists 2 and 7 share a title, the first call deletes list 2 with
// its entries and a second call deletes list 7. The vlid is looked up first because the entries
// table holds no titles.
void TVerseLists::DeleteVerseList(const QString& title)
{
    const QString master = TableIdent(QStringLiteral("_master"));
    TSQLWriteTransaction tr(DB());
    int vlid = 0;
    {
        TSQLStatement st(DB(), QStringLiteral("select vlid from %1 where title=? order by vlid limit 1").arg(master));
        st.Bind(1, title);
        if (!st.Next())
            return;  // nothing written: the transaction ends empty
        vlid = st.Int(0);
    }
    Exec(QStringLiteral("delete from %1 where vlid=?").arg(master), {vlid});
    Exec(QStringLiteral("delete from %1 where vlid=?").arg(TableIdent()), {vlid});
    tr.Commit();
}

// ---- TBibleHL ----

TBibleHL::TBibleHL(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db)
    : TSQLTable(TSQLTableKind::BibleHL, filePath, description, OwnDb, SQLTableFixedName(TSQLTableKind::BibleHL), db)
{
}

// Every read and write of runs finds its volumeid here, and taking the lowest id makes them agree
// on one master row even if a title is stored twice. The value 0 can mean "none" because SQLite
// numbers new rows from 1.
int TBibleHL::VolumeId(const QString& title) const
{
    TSQLStatement st(DB(), QStringLiteral("select volumeid from %1 where descr=? order by volumeid limit 1")
                                   .arg(TableIdent(QStringLiteral("_master"))));
    st.Bind(1, title);
    return st.Next() ? st.Int(0) : 0;
}

// The verse is matched by its whole packed value, so a row stored for the same verse with a
// different span is not returned. The select's column order differs from the fields of
// THighlightRun, which is why the columns are picked as 3, 2, 0, 1.
void TBibleHL::getHighlightTags(const QString& title, TBCV vi, THighlightRuns& tags) const
{
    const int volumeId = VolumeId(title);
    if (volumeId == 0)
        return;
    TSQLStatement st(DB(), QStringLiteral("select pos1, pos2, typ, value from %1 where volumeid=? and vi=? order by id")
                                   .arg(TableIdent()));
    st.Bind(1, volumeId).Bind(2, SQLBCV::ToDb(vi));
    while (st.Next())
        tags.append({st.Text(3), st.Int(2), st.Int(0), st.Int(1)});
}

int TBibleHL::SetHighlightVerses(const QString& title, QBitArray& bits) const
{
    const int volumeId = VolumeId(title);
    if (volumeId == 0)
        return 0;
    // Verse indexes start at 1 and are used directly as bit numbers, so the last verse needs
    // VERSE_COUNT + 1 bits. Growing keeps the bits already set. For a text without a master row
    // the function has returned by now and bits keeps its size.
    if (bits.size() <= VERSE_COUNT)
        bits.resize(VERSE_COUNT + 1);
    TSQLStatement st(DB(), QStringLiteral("select vi from %1 where volumeid=?").arg(TableIdent()));
    st.Bind(1, volumeId);
    int rows = 0;
    while (st.Next()) {
        // Counts rows, not verses: three runs on one verse add 3 but set a single bit, and a row
        // whose verse has no index is counted too.
        ++rows;
        const TBCV bcv = SQLBCV::FromDb(st.Int64(0));
        const int index = GlobalUtils::getVerseIndex(bcv.bi(), bcv.ci(), bcv.vi());
        if (index > 0)
            bits.setBit(index);
    }
    return rows;
}

int TBibleHL::GetVolumeHighlights(const QString& title, QBitArray& bits, QHash<int, THighlightRuns>& runs) const
{
    const int volumeId = VolumeId(title);
    if (volumeId == 0)
        return 0;
    if (bits.size() <= VERSE_COUNT)
        bits.resize(VERSE_COUNT + 1);
    // Rows of different verses may be interleaved in the table. Ordering by id still leaves each
    // verse's own runs in the order getHighlightTags would return them.
    TSQLStatement st(DB(), QStringLiteral("select vi, pos1, pos2, typ, value from %1 where volumeid=? order by id")
                                   .arg(TableIdent()));
    st.Bind(1, volumeId);
    int rows = 0;
    while (st.Next()) {
        ++rows;
        const qint64 stored = st.Int64(0);
        const TBCV bcv = SQLBCV::FromDb(stored);
        const int index = GlobalUtils::getVerseIndex(bcv.bi(), bcv.ci(), bcv.vi());
        if (index <= 0)
            continue;
        // Set before the exact-location test, so a row whose stored value differs from the verse's
        // own location marks the verse but adds no run.
        bits.setBit(index);
        // getHighlightTags asks for the verse's location exactly.
        if (stored == SQLBCV::ToDb(_BCV(index)))
            runs[index].append({st.Text(4), st.Int(3), st.Int(1), st.Int(2)});
    }
    return rows;
}

void TBibleHL::UpdateHighlightTags(const QString& title, TBCV bcv, const THighlightRuns& tags)
{
    if (tags.isEmpty() && VolumeId(title) == 0)
        return;
    TSQLWriteTransaction tr(DB());
    // Looked up again because the check above ran outside the transaction, and another connection
    // may have added the title since. With empty tags and a known text, the delete clears the
    // verse, the loop below does nothing, and the master row stays.
    qint64 volumeId = VolumeId(title);
    if (volumeId != 0) {
        Exec(QStringLiteral("delete from %1 where volumeid=? and vi=?").arg(TableIdent()),
             {volumeId, SQLBCV::ToDb(bcv)});
    } else {
        Exec(QStringLiteral("insert into %1(descr) values(?)").arg(TableIdent(QStringLiteral("_master"))), {title});
        // Must be read straight after the master insert, since each run inserted below changes the
        // connection's last rowid.
        volumeId = sqlite3_last_insert_rowid(DB());
    }
    TSQLStatement st(DB(),
                     QStringLiteral("insert into %1(volumeid, typ, vi, pos1, pos2, value) values(?, ?, ?, ?, ?, ?)")
                             .arg(TableIdent()));
    for (const THighlightRun& tag : tags) {
        st.Bind(1, volumeId).Bind(2, tag.typ).Bind(3, SQLBCV::ToDb(bcv)).Bind(4, tag.pos1).Bind(5, tag.pos2);
        st.Bind(6, tag.value);
        st.Exec();
        st.Reset();
    }
    tr.Commit();
}

QString TBibleHL::ColorsKey(const QString& AttrName) const { return TableName() + QLatin1Char('.') + AttrName; }

QString TBibleHL::GetUsedColors(const QString& AttrName) const
{
    TSQLStatement st(DB(), QStringLiteral("select value from config where name=? limit 1"));
    st.Bind(1, ColorsKey(AttrName));
    return st.Next() ? st.Text(0) : QString();
}

// Moves the colour to the front instead of listing it twice: "red,blue,green" with "green" saved
// becomes "green,red,blue". The comparison heeds letter case, so "#FF0000" and "#ff0000" are kept
// as two entries. The old list is read inside the transaction, so no other connection can change
// it between the read and the rewrite.
void TBibleHL::SaveUsedColors(const QString& AttrName, const QString& newcolor)
{
    const QString key = ColorsKey(AttrName);
    TSQLWriteTransaction tr(DB());
    QStringList colors = GetUsedColors(AttrName).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const qsizetype at = colors.indexOf(newcolor);
    if (at >= 0)
        colors.removeAt(at);
    colors.prepend(newcolor);
    // Delete followed by insert works whether or not the key has a row yet, and leaves exactly one
    // row for it.
    Exec(QStringLiteral("delete from config where name=?"), {key});
    Exec(QStringLiteral("insert into config(name, value) values(?, ?)"), {key, colors.join(QLatin1Char(','))});
    tr.Commit();
}

void TBibleHL::ClearUsedColors(const QString& AttrName)
{
    Exec(QStringLiteral("delete from config where name=?"), {ColorsKey(AttrName)});
}

// ---- TLayouts ----

TLayouts::TLayouts(const QString& filePath, const QString& description, bool OwnDb, sqlite3* db)
    : TSQLTable(TSQLTableKind::Layouts, filePath, description, OwnDb, SQLTableFixedName(TSQLTableKind::Layouts), db)
{
}

void TLayouts::Descriptions(TTitleAndIds& lst) const
{
    TSQLStatement st(DB(), QStringLiteral("select id, descr from layouts order by id"));
    while (st.Next())
        lst.append({st.Text(1), st.Int(0)});
}

// An id that no layout has changes nothing and raises nothing; SetData behaves the same way.
void TLayouts::SetDescription(int id, const QString& newDescr)
{
    Exec(QStringLiteral("update layouts set descr=? where id=?"), {newDescr, id});
}

void TLayouts::DeleteLayout(int id) { Exec(QStringLiteral("delete from layouts where id=?"), {id}); }

// The def flag is written for the new row only; layouts already marked as default keep their mark.
int TLayouts::Add(const QString& descr, const QString& data, bool isDefault)
{
    TSQLWriteTransaction tr(DB());
    Exec(QStringLiteral("insert into layouts(descr, data, def) values(?, ?, ?)"), {descr, data, isDefault ? 1 : 0});
    // SQLite keeps this value per connection, so inserts made through other connections cannot
    // alter it. Throwing below skips the commit, and the new row is rolled back.
    const qint64 id = sqlite3_last_insert_rowid(DB());
    // Checked before the commit, so a layout the caller cannot address is
    // not left behind.
    if (id > std::numeric_limits<int>::max() || id < std::numeric_limits<int>::min())
        throw ESqlite3Exception(QStringLiteral("Layout id %1 does not fit in 32 bits").arg(id));
    tr.Commit();
    return int(id);
}

// An empty result can also come from a layout whose stored data is empty, so it does not prove
// that the id is missing.
QString TLayouts::GetData(int id) const
{
    TSQLStatement st(DB(), QStringLiteral("select data from layouts where id=?"));
    st.Bind(1, id);
    return st.Next() ? st.Text(0) : QString();
}

void TLayouts::SetData(int id, const QString& data)
{
    Exec(QStringLiteral("update layouts set data=? where id=?"), {data, id});
}

bool TLayouts::IsDefault(int id) const
{
    TSQLStatement st(DB(), QStringLiteral("select def from layouts where id=?"));
    st.Bind(1, id);
    return st.Next() && st.Int64(0) != 0;
}
