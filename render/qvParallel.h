#pragma once
// Parallel layout and word comparison.
//
// When a Bible view shows several Bibles, or one Bible with commentary
// entries in columns beside its verses, the chapter renderer
// (qvChapterRender.h) writes the verses into one table, "bible_view_table",
// instead of letting them flow. This unit is that table layout: the chapter
// renderer calls its steps (ParallelLayout) where the two layouts differ.
//
// Two arrangements, for nv Bibles, nc inline commentaries and n verses:
//
//   side by side          n + 1 rows, nv + nc columns: verse vi of Bible h
//                         in row vi - fromVi, column h; commentary c in
//                         column nv + c of the same row.
//   one below the other   (nv + nc + 1) x n + 1 rows, 2 columns: each verse
//                         has a block of rows, one per Bible (column 0 the
//                         Bible's name and comparison figures, column 1 the
//                         verse), one per commentary (column 0 its title),
//                         and a thin separator row.
//
// The last row of the table is always empty and thin. Cells of every second
// verse take the alternate colour; commentary cells take the commentaries'
// colour. With one Bible side by side, commentary cells left empty before
// the first one that shows a new entry may be merged into the verse's cell.
//
// The word comparison. A Bible view keeps, per Bible set and testament, a
// saved comparison: a base Bible and compared Bibles, by title. Before the
// verses are written, every verse of every shown compared Bible is aligned
// word by word with the base (qvCompareVerse.h) and the result appended to
// the render's verse references: the difference ranges, which verse
// insertion colours, and the percentages and counts that the one-below-the-
// other arrangement shows as links beside each Bible's name.
//
// The settings helpers read and write a settings store: the one given, or
// the program's configuration when none is.
//
// User-interface thread only; one render at a time (the layout keeps the
// state of the render in progress).

#include "qvParsingHelper.h"
#include "qvRichDoc.h"
#include "qvVersification.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTextTable;
class TMemIniFile;
struct TChapterRender;
class TVolume;
using TVolumes = QList<TVolume*>;

// One Bible of the saved comparison.
struct TCompBible {
    QString VolTitle;          // the Bible's title
    bool Base = false;         // entry 0: the base the others are compared with
    bool InParallel = false;   // the Bible is among those shown
    TVolume* BaseVol = nullptr;  // not used by the layout
    TVolume* Vol = nullptr;    // the shown Bible
    QString VolDescr;          // its description
};
using TCompBibles = QList<TCompBible>;

// The texts of the comparison figures (from the language file).
struct TCompLabels {
    QString b;            // "rc_bible_view_par_compb"
    QString base;         // "rc_bible_view_par_compbase"
    QString p;            // "rc_bible_view_par_compp"
    QString percentage;   // "rc_bible_view_par_comppercentage"
    QString c;            // "rc_bible_view_par_compc"
    QString characters;   // "rc_bible_view_par_compcharacters"
};

// The steps of the table layout, in the order the chapter renderer takes
// them. Build decides whether the table is used at all; the others are only
// called after it said yes.
namespace ParallelLayout {
// Decides the table layout, builds the table and sets PH.BVTableItemNo;
// false: the flow layout.
bool Build(TChapterRender& R);
// Empties the cells of the last row (height 1, no colour).
void ClearLastRow(TChapterRender& R);
// Prepares the parsing state for Bible volIndex and names the part its
// verses start in.
TRichPart BeginBible(TChapterRender& R, int volIndex);
// The (cleared) cell of verse vi of Bible volIndex.
TRichPart VerseCell(TChapterRender& R, int volIndex, int vi);
// The commentary cells and row colours of verse vi (first Bible only).
void VerseRow(TChapterRender& R, int volIndex, int vi);
}  // namespace ParallelLayout

// The set suffix of the saved comparison in the view's section: "." + the
// Bible set last used side by side ("dbv.parallel.last.set.hor"), or else
// the one last used one below the other ("dbv.parallel.last.set.ver"), or
// nothing; then ".nt" for a verse of book 40 or later, else ".ot".
QString GetBibleSet(const QString& Section, int verseIndex, const TMemIniFile* ini = nullptr);

// Makes the saved comparison name a shown base Bible (the one at BaseNum
// when the saved base is not shown) and shown compared Bibles; the number
// of compared Bibles, 0 when there is none.
int SetCompareBiblesAsNeeded(const QString& Section, const QString& Ident, int BaseNum, const TVolumes& Vols,
                             int verseIndex, TMemIniFile* ini = nullptr);
// Its second half: 2 when the title saved at SecNewNum is a shown Bible
// other than the base; otherwise every shown Bible from SecNewNum on that is
// not the base is saved at its own position and the answer is the last such
// position + 1 (1 when there is none).
int SetCompareSecondaryBibleAsNeeded(const QString& BaseTitle, const QString& Section, int verseIndex,
                                     const TVolumes& Vols, int SecNewNum, const QString& Ident,
                                     TMemIniFile* ini = nullptr);
// 1 when the saved comparison names Title at a position from CompStartBible
// on, else 0.
int CheckForCompareBible(const QString& Title, const QString& Section, int CompStartBible, int verseIndex,
                         const QString& Ident, const TMemIniFile* ini = nullptr);

// Loads the saved comparison of PH's view section (PH.ini, PH.iniSection)
// and matches it with the shown Bibles. True when the comparison is
// switched on ("dbv.par.compare"). CompBaseVolNum is the index of the base
// entry when it is shown, else -1; CompBiblesParCnt the number of entries
// shown (0 when the base is not); CompBiblesCnt the number of entries.
bool ReadyCompBibles(TCompBibles& CompBibles, const TVolumes& vols, int nvols, const TParsingHelper& PH,
                     int verseIndex, int& CompBaseVolNum, int& CompBiblesParCnt, int& CompBiblesCnt);

// What ReadyCompVerses hands back besides the verse references.
struct TCompVersesResult {
    bool on = false;           // at least two saved Bibles shown: comparison made
    int CompPer1 = 0;          // figures of the last pair compared
    int CompPer2 = 0;
    TCompLabels labels;
    bool CompareDebugBool = false;
    QStringList CompareDebugList;  // the trace ("compare.debug" = 1)
};

// Compares every verse fromVi..toVi of each shown compared Bible with the
// base and appends two records per pair to vss (base first). PH's comparison
// colours are set from its view section. The trace, when switched on, is
// written as "CompareDebug.txt" to the current folder (to the cache folder
// when that cannot be written).
TCompVersesResult ReadyCompVerses(TVsRefArray& vss, const TCompBibles& CompBibles, TParsingHelper& PH,
                                  int CompBaseVolNum, int CompBiblesParCnt, int CompBiblesCnt,
                                  int CompBibleParMin, int fromVi, int toVi);

// The column widths of the table item tableItemNo of the reader's document:
// the widths of the first row without merged cells, one per cell of the
// first row, joined by "|" (pixels; 0 for a width left to the layout, minus
// the percentage for a share of the width). Empty when there is no such
// table or row.
QString SaveBVTableColWidths(const TRichDoc& reader, int tableItemNo);
// Applies a string of SaveBVTableColWidths: with at least as many entries as
// the table has columns, each positive entry becomes the width in pixels of
// its column; other entries leave their column. The pixels are laid out as
// the shares they make of the table, which fills the reader at any width
// (SaveBVTableColWidths gives them back as pixels). A string with an entry
// that is not a whole number gives every column an equal share instead (a
// damaged setting must not spoil the view).
void LoadBVTableColWidths(TRichDoc& reader, int tableItemNo, const QString& colWidths);

// The first row of the table in which every column has a cell of its own;
// -1 when none.
int GetNonMergedCellsRowIndex(const QTextTable* table);
