/*
 * Lays out a range of verses as one table, with Bibles side by side or one below the other and
 * inline commentaries beside or under them, and compares the wording of the Bibles shown. Build
 * resets the shared state g and must return true before BeginBible, VerseCell and VerseRow use its
 * table. ReadyCompBibles takes the compared Bibles from the settings; ReadyCompVerses appends
 * figures and marks to the verse references, from which the name cells of the stacked layout are
 * filled. The remaining functions keep the choice of compared Bibles and the table's column widths
 * in text form.
 */
#include "qvParallel.h"

#include "qvChapterRender.h"
#include "qvColors.h"
#include "qvCompareVerse.h"
#include "qvConst.h"
#include "qvDocVocabulary.h"
#include "qvFilters.h"
#include "qvFolders.h"
#include "qvFoldings.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvQtColors.h"
#include "qvRenderPrep.h"
#include "qvVerseKeys.h"
#include "qvVolume.h"
#include "qvSystem.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Default for a title key that is absent from the store. Unlike an empty string it is unlikely to
// equal a volume's title, so a missing entry does not match a Bible by accident.
const QString kNoTitle = u"THERE_WAS_NO_VOL_TITLE"_s;
const QString kCountKey = u"dbv.par.vol.title.cnt"_s;
const QString kTitleKey = u"dbv.par.vol.title."_s;
// A saved count beyond this is a damaged setting, not a comparison.
constexpr int kMaxSavedCompBibles = 1000;

// The background darkened by 30 in each of red, green and blue.
QColor RuleColor(TColor back)
{
    // Each channel stops at 0 instead of going negative, which QColor would reject as invalid: a
    // background of 250, 20, 255 gives a rule of 220, 0, 225.
    const QColor c = ToQColor(back);
    return QColor(std::max(c.red() - 30, 0), std::max(c.green() - 30, 0), std::max(c.blue() - 30, 0));
}

// A null store means the global one. The result can still be null when there is no global store
// either, so callers test it before reading.
const TMemIniFile* StoreOr(const TMemIniFile* ini)
{
    return ini ? ini : _getGlobalIni();
}

TMemIniFile* StoreOr(TMemIniFile* ini)
{
    return ini ? ini : _getGlobalIni();
}

// ---- Cells ----

// The cell at (row, column) when it is a cell of its own or the top-left
// cell of a merge; nothing for a cell hidden by a merge.
std::optional<QTextTableCell> OwnCell(QTextTable* t, int row, int column)
{
    // For a position covered by a merge, Qt returns the merged cell, whose row and column are
    // those of its top-left corner. Comparing them with the requested position tells an own cell
    // from a hidden one.
    const QTextTableCell cell = t->cellAt(row, column);
    if (!cell.isValid() || cell.row() != row || cell.column() != column)
        return std::nullopt;
    return cell;
}

// Sets the background, or removes it when no colour is given. A position hidden by a merge is left
// alone, because formatting it would recolour the merged cell that covers it.
void SetCellColor(QTextTable* t, int row, int column, const std::optional<QColor>& color)
{
    std::optional<QTextTableCell> cell = OwnCell(t, row, column);
    if (!cell)
        return;
    QTextTableCellFormat f = cell->format().toTableCellFormat();
    if (color) {
        // A cell that already has the wanted background is not formatted again, which spares the
        // document a change and a new layout.
        if (f.background().style() == Qt::SolidPattern && f.background().color() == *color)
            return;
        f.setBackground(*color);
    } else {
        if (!f.hasProperty(QTextFormat::BackgroundBrush))
            return;
        f.clearBackground();
    }
    cell->setFormat(f);
}

// Empties a cell of items and background and returns its part, ready for new content. Clearing
// first lets a verse be written again into the same table without doubling its text.
TRichPart ClearCell(TRichDoc& rv, QTextTable* t, int row, int column)
{
    const TRichPart part(t, row, column);
    if (const int count = part.itemCount(); count > 0)
        rv.removeItems(part, 0, count);
    SetCellColor(t, row, column, std::nullopt);
    return part;
}

// An empty cell about one pixel high: no padding, and its one empty line
// one pixel high. The line is no item of the cell (it carries no paragraph
// style), so the cell stays empty for the document model.
void ThinCell(QTextTable* t, int row, int column, const std::optional<QColor>& color)
{
    std::optional<QTextTableCell> cell = OwnCell(t, row, column);
    if (!cell)
        return;
    QTextTableCellFormat f = cell->format().toTableCellFormat();
    f.setPadding(0);
    if (color)
        f.setBackground(*color);
    else
        f.clearBackground();
    cell->setFormat(f);
    // A Qt table cell holds at least one text block even when empty, so its height has to be
    // shrunk through that block's format. The cell padding alone would leave a full line of text.
    QTextCursor c = cell->firstCursorPosition();
    QTextBlockFormat bf = c.blockFormat();
    bf.setLineHeight(1, QTextBlockFormat::FixedHeight);
    bf.setTopMargin(0);
    bf.setBottomMargin(0);
    c.setBlockFormat(bf);
}

// ---- The render in progress ----

struct TLayout {
    // Null until Build has added a table. The table belongs to the rich document; g just points to
    // it.
    QTextTable* table = nullptr;
    int nv = 0;            // Bibles
    int nc = 0;            // inline commentaries
    bool vertical = false; // one below the other
    // Counts the separator row in the stacked layout: two Bibles and one commentary make 2 + 1 + 1
    // = 4 rows per verse. Side by side it is 1.
    int block = 1;         // rows per verse
    QColor rule;           // rules and separator rows
    TModules cmts;
    // Keys of entry number and commentary title. An entry that covers several verses is written at
    // the first of them, and later verses find its key here and leave their cell empty.
    QStringList tids;      // commentary entries shown so far
    bool compOn = false;
    TCompBibles compBibles;
    // Index into compBibles, not into the volumes shown; -1 when the base Bible is not on display.
    int compBase = -1;
    TCompLabels labels;
};
// One instance serves all the steps, so a second render must not start its Build between the steps
// of the first.
TLayout g;

// The table row of verse vi for Bible h. Stacked with 4 rows per verse, the third verse (k = 2) of
// the second Bible (h = 1) stands in row 2 * 4 + 1 = 9; side by side it stands in row 2 whatever
// the Bible.
int VerseRowOf(const TChapterRender& R, int vi, int h)
{
    const int k = vi - R.fromVi;
    return g.vertical ? k * g.block + h : k;
}

int VerseColumnOf(int h)
{
    return g.vertical ? 1 : h;
}

// Counted from the first verse of the range, not by verse number, so the first row is plain
// whatever verse the range starts with.
bool EverySecond(const TChapterRender& R, int vi)
{
    return (vi - R.fromVi) % 2 != 0;
}

QString Decoded(const QString& label)
{
    return QUrl::fromPercentEncoding(label.toUtf8());
}

void Text(TRichDoc& rv, const TRichPart& part, const QString& text, int style, int para, TRichStart start,
          const QString& tag = {})
{
    rv.appendText(part, text, style, para, start, tag);
}

// The comparison figures under a Bible's name (one below the other).
void ComparisonLabels(TChapterRender& R, const TRichPart& cell, TVolume* vol, int vi)
{
    // Without a comparison, or for an empty place in the list of volumes, the name stands alone.
    if (!g.compOn || !vol)
        return;
    TRichDoc& rv = R.rv;
    const TCompLabels& L = g.labels;
    // The base is looked up once for the popup texts of the other Bibles; the index is tested
    // because it is -1 when no base is shown.
    const QString baseDescr = g.compBase >= 0 ? g.compBibles.at(g.compBase).VolDescr : QString();
    const auto figure = [&](const QString& shown, const QString& popup, const QString& title, TRichStart start) {
        Text(rv, cell, shown, TS_COMPARE_PERCENT, start == TRichStart::NewParagraph ? PS_NORMAL : -1, start,
             DocVocab::PopupTextLinkTag({popup, title}));
    };
    const auto sep = [&] { Text(rv, cell, u" | "_s, TS_COMPARE_PERCENT, -1, TRichStart::Continue); };
    // A percentage and a character count, each a link to its sentence.
    const auto figures = [&](const TVsRef& r, int per, int chars, TRichStart start) {
        const QString descr = vol->Description + u' ';
        figure(QString::number(per) + L.p, descr + QString::number(per) + Decoded(L.percentage) + r.OppCompBibleDescrWS,
               r.OppCompBibleTitleWS, start);
        sep();
        figure(QString::number(chars) + L.c,
               descr + QString::number(chars) + Decoded(L.characters) + r.OppCompBibleDescrWS,
               r.OppCompBibleTitleWS, TRichStart::Continue);
    };
    // A compared Bible gets one line with its figures against the base, while the base gets one
    // line for each Bible compared with it. With a base and two others, the base's cell shows two
    // lines and each of the others one.
    for (const TCompBible& k : g.compBibles) {
        if (!k.InParallel || k.Vol != vol)
            continue;
        if (!k.Base) {
            figure(L.b, L.base + baseDescr, vol->Title, TRichStart::NewParagraph);
            sep();
            for (const TVsRef& r : R.vss)
                if (r.vindex == vi && r.vol == vol && r.CompPerOn2) {
                    // One reference is enough here: ReadyCompVerses appends one with CompPerOn2
                    // for each verse of a compared Bible, so the search ends at the first match.
                    figures(r, r.CompPer2, r.CompCharCnt2, TRichStart::Continue);
                    break;
                }
        } else {
            // One line per compared Bible.
            for (const TVsRef& r : R.vss)
                if (r.vindex == vi && r.vol == vol && r.CompPerOn1)
                    figures(r, r.CompPer1, r.CompCharCnt1, TRichStart::NewParagraph);
        }
    }
}

}  // namespace

// ---- The layout's steps ----

namespace ParallelLayout {

bool Build(TChapterRender& R)
{
    // Reset before the test below, so that after a refusal the table pointer is null and
    // ClearLastRow does nothing, rather than reaching into the table of an earlier render.
    g = TLayout{};
    TBibleFormatOptions& BFO = R.PH.BFO;
    const int nv = int(R.vols.size());
    const TModules cmts = BFO.showInlineCmts ? BFO.inlineCmts : TModules{};
    const int nc = int(cmts.size());
    // A table needs at least two Bibles, or one Bible with commentaries that are to stand beside
    // it. False tells the caller that no table was made and that the layout steps must not be run.
    if (nv < 2 && !(nv == 1 && BFO.showInlineCmts && !BFO.inlineCmtsAfter && nc > 0))
        return false;

    g.nv = nv;
    g.nc = nc;
    g.cmts = cmts;
    g.vertical = R.multiVertical;
    g.block = g.vertical ? nv + nc + 1 : 1;
    g.rule = RuleColor(R.PH.BackColor);

    // The word comparison, before any verse is written.
    if (nv >= 2 && R.fromVi > 0) {
        int base = -1, parCnt = 0, cnt = 0;
        TCompBibles cb;
        // True here means just that the comparison is switched on in the settings. Whether there
        // is enough to compare is decided by ReadyCompVerses, whose res.on goes into compOn.
        if (ReadyCompBibles(cb, R.vols, nv, R.PH, R.fromVi, base, parCnt, cnt)) {
            const TCompVersesResult res = ReadyCompVerses(R.vss, cb, R.PH, base, parCnt, cnt, 2, R.fromVi, R.toVi);
            g.compOn = res.on;
            g.labels = res.labels;
            g.compBibles = cb;
            g.compBase = base;
        }
    }

    const int n = std::max(R.toVi - R.fromVi + 1, 1);
    // One row is added after the verses, and ClearLastRow thins it. Three verses with two Bibles
    // and one commentary take 4 * 3 + 1 = 13 rows of 2 columns when stacked, or 4 rows of 3
    // columns side by side.
    const int rows = g.vertical ? g.block * n + 1 : n + 1;
    const int columns = g.vertical ? 2 : nv + nc;

    QTextTableFormat f;
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    f.setMargin(0);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    f.setBorderBrush(g.rule);
    f.setCellPadding(3);
    f.setCellSpacing(1);
    QList<QTextLength> widths;
    if (g.vertical) {
        f.setBorder(2);
        // Stacked, a narrow column of fixed width holds the names and the text takes what is left.
        // Side by side, the columns start with equal shares.
        widths = {QTextLength(QTextLength::FixedLength, 35), QTextLength(QTextLength::VariableLength, 0)};
    } else {
        f.setBorder(1);
        for (int c = 0; c < columns; ++c)
            widths << QTextLength(QTextLength::PercentageLength, 100.0 / columns);
    }
    f.setColumnWidthConstraints(widths);

    TRichDoc& rv = R.rv;
    const TRichPart root = rv.root();
    // Taken before the table is appended, so the count equals the index the table will have among
    // the root's items. Read afterwards it would point one past the table.
    const int itemNo = root.itemCount();
    g.table = rv.appendTable(root, rows, columns, f, DocVocab::VIEW_TABLE_NAME.toString());
    R.PH.BVTableItemNo = itemNo;
    return true;
}

// Empties and thins the extra row that Build puts below the verses. It can be called after a
// refused Build, since it returns when there is no table.
void ClearLastRow(TChapterRender& R)
{
    if (!g.table)
        return;
    const int last = g.table->rows() - 1;
    for (int c = 0; c < g.table->columns(); ++c) {
        ClearCell(R.rv, g.table, last, c);
        ThinCell(g.table, last, c, std::nullopt);
    }
}

// Prepares the parsing state for Bible h and returns the cell of its first verse. It belongs
// before that Bible's verses, because VerseCell and VerseRow read the options set here.
TRichPart BeginBible(TChapterRender& R, int h)
{
    TParsingHelper& PH = R.PH;
    // Each Bible's column or rows take that Bible's own fonts, rules and
    // dictionaries.
    PreparePH(PH, R.vols.at(h), nullptr, QString());
    TBibleFormatOptions& BFO = PH.BFO;
    if (BFO.fnStyle == FNS_BOTTOM)
        BFO.fnStyle = FNS_AFTER;
    // With several Bibles the place of the commentaries follows the layout, and their alternate
    // colour falls back to that of the parallel rows. With a single Bible both options stay as
    // prepared.
    if (g.nv >= 2) {
        BFO.inlineCmtsAfter = R.multiVertical;
        if (BFO.parUseAltClr && !BFO.useInlineCmtsAltLineColor)
            BFO.inlineCmtsAltLineColor = BFO.parAltClr;
    }
    // The commentaries are written along with the first Bible, so the list of shown entries starts
    // afresh there. Without this a repeated pass would take each entry for already shown and leave
    // its cell empty.
    if (h == 0)
        g.tids.clear();
    return TRichPart(g.table, VerseRowOf(R, R.fromVi, h), VerseColumnOf(h));
}

// Empties the cell of verse vi for Bible h, colours it when it falls on an alternate row, and
// returns it for the verse text. In the stacked layout it also fills the name cell at the left
// with the Bible's name and its comparison figures.
TRichPart VerseCell(TChapterRender& R, int h, int vi)
{
    TRichDoc& rv = R.rv;
    const TBibleFormatOptions& BFO = R.PH.BFO;
    const int row = VerseRowOf(R, vi, h);
    const TRichPart cell = ClearCell(rv, g.table, row, VerseColumnOf(h));
    const std::optional<QColor> alt =
        BFO.parUseAltClr && EverySecond(R, vi) ? std::optional<QColor>(ToQColor(BFO.parAltClr)) : std::nullopt;
    if (alt)
        SetCellColor(g.table, row, VerseColumnOf(h), alt);
    if (g.vertical) {
        TVolume* vol = R.vols.at(h);
        const TRichPart name = ClearCell(rv, g.table, row, 0);
        if (alt)
            SetCellColor(g.table, row, 0, alt);
        if (vol) {
            const QString tag = DocVocab::BibleNameLinkTag({vol->Title, vi > 0 ? _BCVR(vi) : TBCVR()});
            Text(rv, name, vol->Description, tag.isEmpty() ? TS_NORMAL_FONT : TS_CHAPTER_LINKS, PS_NORMAL,
                 TRichStart::NewParagraph, tag);
        }
        ComparisonLabels(R, name, vol, vi);
        // The separator row is shared by the whole verse, so it is drawn once, with the first
        // Bible. It is the last row of the block: with two Bibles and one commentary, the fourth.
        if (h == 0) {
            const int sep = VerseRowOf(R, vi, 0) + g.nv + g.nc;
            for (int c = 0; c < 2; ++c) {
                ClearCell(rv, g.table, sep, c);
                ThinCell(g.table, sep, c, g.rule);
            }
        }
    }
    return cell;
}

// The commentary cells of verse vi, their merging and colours (first Bible).
void VerseRow(TChapterRender& R, int h, int vi)
{
    // Commentaries belong to the verse and not to a Bible; repeating this for the others would
    // clear and refill the same cells.
    if (h != 0 || g.nc == 0)
        return;
    TRichDoc& rv = R.rv;
    TRichStyleSheet& sheet = rv.styles();
    const TBibleFormatOptions& BFO = R.PH.BFO;
    const TBCV bcv = vi > 0 ? _BCV(vi) : BCV0;
    const int first = VerseRowOf(R, vi, 0);
    // Counts the cells without a new entry at the left, then freezes as a negative number once an
    // entry is shown. Empty, empty, shown gives 1, 2, -2; an entry in the very first cell gives
    // -INT_MAX, which rules out a merge below.
    int u = 0;
    for (int c = 0; c < g.nc; ++c) {
        TModule* md = g.cmts.at(c);
        const int row = g.vertical ? first + g.nv + c : first;
        const int column = g.vertical ? 1 : g.nv + c;
        const TRichPart cell = ClearCell(rv, g.table, row, column);
        std::optional<TRichPart> titleCell;
        if (g.vertical)
            titleCell = ClearCell(rv, g.table, row, 0);

        TBCVR matched;
        const int tid = vi > 0 ? InlineCommentaryEntry(md, bcv, matched) : 0;
        // The commentary's title is part of the key because two commentaries can use the same
        // entry number.
        const QString key =
            GlobalUtils::FormatSafe(u"_%d_%s"_s, {QString::number(tid), md ? md->Title() : QString()});
        // When an entry was found the title names the passage it matched, which may be wider than
        // the verse; otherwise it names the verse itself.
        const QString title = (md ? md->Abbrev() : QString()) + u" - "_s +
                              GlobalUtils::VerseTextRefFromBCV(tid != 0 ? matched : _BCVR(bcv), 1);
        if (titleCell)
            Text(rv, *titleCell, title, TS_VERSE_NUMBERS, PS_NORMAL, TRichStart::NewParagraph);

        // The cell stays empty both when the commentary has nothing for the verse and when the
        // entry was already written at an earlier one. Either way it counts as free space for the
        // merge, as long as no entry has been shown further left.
        if (tid == 0 || g.tids.contains(key)) {
            if (u >= 0)
                ++u;
            continue;
        }
        g.tids.append(key);
        if (u >= 0)
            u = u == 0 ? -INT_MAX : -u;
        if (!g.vertical && BFO.inlineCmtsTitle) {
            // The style is shared by the document, so it is written back just when something
            // differs, and the change reaches every paragraph that uses it.
            TRichParaStyle ps = sheet.paraStyle(PS_INLINE_CMTS);
            if (ps.look.leftMargin() != 0 || ps.look.rightMargin() != 0 ||
                ps.look.layoutDirection() != Qt::LeftToRight) {
                ps.look.setLeftMargin(0);
                ps.look.setRightMargin(0);
                ps.look.setLayoutDirection(Qt::LeftToRight);
                rv.setParaStyle(PS_INLINE_CMTS, ps);
            }
            Text(rv, cell, title, TS_INLINE_NOTES, PS_INLINE_CMTS, TRichStart::NewParagraph);
        }
        // The distinct paragraph styles of the new items, collected so that each is examined once
        // however many items share it.
        QSet<int> paras;
        for (const TRichItem& it : AddInlineCommentaryEntry(R, cell, md, tid))
            paras.insert(it.paraNo());
        // Read after the entry was added, so the first item is the title if one was written and
        // otherwise the start of the entry. The checkpoint that carries the module's identity is
        // set on it.
        const QList<TRichItem> items = cell.items();
        for (const int p : paras) {
            if (p < 0 || p >= sheet.paraStyleCount())
                continue;
            TRichParaStyle ps = sheet.paraStyle(p);
            if (ps.look.layoutDirection() == Qt::LeftToRight)
                continue;
            ps.look.setLayoutDirection(Qt::LeftToRight);
            rv.setParaStyle(p, ps);
        }
        if (!items.isEmpty() && md)
            rv.setCheckpoint(items.first(), TRichCheckpoint{QString(), DocVocab::ModuleCheckpointTag(md->ModuleID())});
    }

    // With one Bible side by side, the verse's cell widens over the empty
    // commentary cells up to the first one that shows a new entry.
    const int span = u < 0 ? -u : u;
    // Done after the loop, when the count is final and the cells to be absorbed are known to be
    // empty. Two free cells give span 2, so the verse takes columns 0 to 2 and a commentary in
    // column 3 stays apart. INT_MAX is excluded because it marks an entry in the first cell, and
    // adding 1 to it would overflow.
    if (g.nv == 1 && BFO.inlineCmtsMergeCells && !g.vertical && span >= 1 && span <= INT_MAX - 1)
        g.table->mergeCells(first, 0, 1, std::min(span + 1, g.table->columns()));

    // With a colour of their own the commentaries are coloured at each verse, unless the verses
    // alternate side by side; then they follow the same alternate rows.
    bool colour = false;
    if (BFO.useInlineCmtsAltLineColor)
        colour = g.vertical || !BFO.parUseAltClr || EverySecond(R, vi);
    else if (BFO.parUseAltClr)
        colour = EverySecond(R, vi);
    if (!colour)
        return;
    const QColor clr = ToQColor(BFO.inlineCmtsAltLineColor);
    for (int c = 0; c < g.nc; ++c) {
        if (g.vertical) {
            SetCellColor(g.table, first + g.nv + c, 0, clr);
            SetCellColor(g.table, first + g.nv + c, 1, clr);
        } else {
            // Cells absorbed by the merge above are skipped by SetCellColor, so the widened verse
            // cell keeps its own colour.
            SetCellColor(g.table, first, g.nv + c, clr);
        }
    }
}

}  // namespace ParallelLayout

// ---- Comparison ----

namespace {

// Brings a text into the form in which it is compared. Normalising and reordering the diacritics
// always happen, so that the same word encoded in two ways does not count as a difference; the
// other steps follow the reader's settings.
QString Fold(const QString& text, bool diacritics, bool lowerCase, bool punctuation)
{
    QString s = Foldings::NormalizeCStr(text);
    s = Foldings::ReOrientDiacriticsW(s, true);
    if (diacritics)
        s = Foldings::RemoveDiacriticsPunc(s, false, false, false, false, false, false, false);
    if (lowerCase)
        s = s.toLower();
    if (punctuation)
        s = vComp::swapNotLetNumMrk(s, u' ');
    return s;
}

// The caller must make sure that whole is not 0. In the usual rounding mode a half goes to the
// even neighbour, so 1 of 8, which is 12.5, becomes 12.
int Percent(int part, int whole)
{
    return int(std::nearbyint(double(part) * 100.0 / double(whole)));
}

void WriteTrace(const QStringList& lines)
{
    const QByteArray bytes = lines.join(u"\r\n"_s).toUtf8();
    // The first folder that accepts the whole trace ends the loop; the cache folder serves when
    // the current one cannot be written. If both fail, the trace is dropped without a message.
    for (const QString& folder : {QDir::currentPath(), GetAppCacheFolder()}) {
        if (folder.isEmpty())
            continue;
        QSaveFile f(QDir(folder).filePath(u"CompareDebug.txt"_s));
        if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && GlobalUtils::CommitWhole(f))
            return;
    }
}

}  // namespace

// Builds the ending of the settings keys under which a choice of compared Bibles is saved. The
// side-by-side set has precedence over the stacked one, and each testament has its own choice: set
// "A" and a verse in book 40 or later give ".A.nt", and no set with an earlier book gives ".ot".
QString GetBibleSet(const QString& Section, int verseIndex, const TMemIniFile* ini)
{
    ini = StoreOr(ini);
    QString set;
    if (ini) {
        set = ini->ReadString(Section, u"dbv.parallel.last.set.hor"_s, QString());
        if (set.isEmpty())
            set = ini->ReadString(Section, u"dbv.parallel.last.set.ver"_s, QString());
    }
    QString suffix = set.isEmpty() ? QString() : u"."_s + set;
    // The index is brought into the valid range first, so 0, which stands for no verse, is treated
    // like the first verse.
    const int vi = std::clamp(verseIndex, 1, VERSE_COUNT);
    suffix += GlobalUtils::bookFromVerseIndex(vi) >= 40 ? u".nt"_s : u".ot"_s;
    return suffix;
}

// Keeps the saved base if it is among the Bibles shown; otherwise the one at position BaseNum
// becomes the base and is saved. The second Bible is then settled by
// SetCompareSecondaryBibleAsNeeded, whose answer replaces the count. The result is 0 when there is
// no store, or neither a saved nor a new base.
int SetCompareBiblesAsNeeded(const QString& Section, const QString& Ident, int BaseNum, const TVolumes& Vols,
                             int verseIndex, TMemIniFile* ini)
{
    ini = StoreOr(ini);
    if (!ini)
        return 0;
    const QString suffix = GetBibleSet(Section, verseIndex, ini);
    const int cnt = ini->ReadInteger(Section, kCountKey + suffix, 0);
    const QString baseKey = Ident + QString::number(BaseNum) + suffix;
    QString base = ini->ReadString(Section, baseKey, kNoTitle);
    const bool shown = std::any_of(Vols.begin(), Vols.end(), [&](TVolume* v) { return v && v->Title == base; });
    int count = 0;
    if (shown) {
        count = cnt == 0 ? 1 : cnt;
    } else if (BaseNum >= 0 && BaseNum < Vols.size() && Vols.at(BaseNum)) {
        base = Vols.at(BaseNum)->Title;
        ini->WriteString(Section, baseKey, base);
        if (cnt != 1)
            ini->WriteInteger(Section, kCountKey + suffix, 1);
        count = 1;
    }
    if (count > 0)
        count = SetCompareSecondaryBibleAsNeeded(base, Section, verseIndex, Vols, 1, Ident, ini);
    return count;
}

int SetCompareSecondaryBibleAsNeeded(const QString& BaseTitle, const QString& Section, int verseIndex,
                                     const TVolumes& Vols, int SecNewNum, const QString& Ident, TMemIniFile* ini)
{
    ini = StoreOr(ini);
    if (!ini)
        return 1;
    const QString suffix = GetBibleSet(Section, verseIndex, ini);
    const int stored = ini->ReadInteger(Section, kCountKey + suffix, 0);
    const QString title = ini->ReadString(Section, Ident + QString::number(SecNewNum) + suffix, QString());
    // The saved second Bible is kept while it is on display and differs from the base, since a
    // Bible compared with itself would show nothing.
    if (!title.isEmpty() && title != BaseTitle &&
        std::any_of(Vols.begin(), Vols.end(), [&](TVolume* v) { return v && v->Title == title; }))
        return 2;
    int answer = 1;
    // Otherwise the Bibles from position SecNewNum on, except the base, are saved under their own
    // positions. With A, B, C shown, A as base and SecNewNum 1, B goes under 1 and C under 2, and
    // the answer is 3.
    for (int p = std::max(SecNewNum, 0); p < Vols.size(); ++p) {
        TVolume* v = Vols.at(p);
        if (!v || v->Title == BaseTitle)
            continue;
        ini->WriteString(Section, Ident + QString::number(p) + suffix, v->Title);
        if (stored != p + 1)
            ini->WriteInteger(Section, kCountKey + suffix, p + 1);
        answer = p + 1;
    }
    return answer;
}

int CheckForCompareBible(const QString& Title, const QString& Section, int CompStartBible, int verseIndex,
                         const QString& Ident, const TMemIniFile* ini)
{
    ini = StoreOr(ini);
    if (!ini)
        return 0;
    const QString suffix = GetBibleSet(Section, verseIndex, ini);
    // The limit keeps a damaged count from turning into a very long run of lookups.
    const int cnt = std::min(ini->ReadInteger(Section, kCountKey + suffix, 0), kMaxSavedCompBibles);
    for (int k = std::max(CompStartBible, 0); k < cnt; ++k)
        if (ini->ReadString(Section, Ident + QString::number(k) + suffix, kNoTitle) == Title)
            return 1;
    return 0;
}

// Fills CompBibles from the settings and links its entries to the volumes on display. The return
// value is the saved on/off switch alone: it can be true while nothing can be compared, so callers
// must also look at the base index and the count.
bool ReadyCompBibles(TCompBibles& CompBibles, const TVolumes& vols, int nvols, const TParsingHelper& PH,
                     int verseIndex, int& CompBaseVolNum, int& CompBiblesParCnt, int& CompBiblesCnt)
{
    CompBibles.clear();
    CompBiblesParCnt = 0;
    CompBaseVolNum = -1;
    CompBiblesCnt = 0;
    const TMemIniFile* ini = StoreOr(PH.ini);
    if (!ini)
        return false;
    const QString& section = PH.iniSection;
    const QString suffix = GetBibleSet(section, verseIndex, ini);
    const bool result = ini->ReadBool(section, u"dbv.par.compare"_s, false);
    if (result)
        CompBiblesCnt = std::clamp(ini->ReadInteger(section, kCountKey + suffix, 0), 0, kMaxSavedCompBibles);
    for (int k = 0; k < CompBiblesCnt; ++k) {
        TCompBible cb;
        cb.VolTitle = ini->ReadString(section, kTitleKey + QString::number(k) + suffix, kNoTitle);
        // The first saved title is the base, so CompBaseVolNum comes out as 0 or -1.
        cb.Base = k == 0;
        CompBibles.append(cb);
    }
    for (int v = 0; v < nvols && v < vols.size(); ++v) {
        TVolume* vol = vols.at(v);
        if (!vol)
            continue;
        for (int k = 0; k < CompBibles.size(); ++k) {
            TCompBible& cb = CompBibles[k];
            // An entry is bound to one volume and a volume to one entry, so a Bible shown twice
            // does not count twice unless its title is also saved twice.
            if (cb.InParallel || cb.VolTitle != vol->Title)
                continue;
            cb.InParallel = true;
            cb.Vol = vol;
            cb.VolDescr = vol->Description;
            ++CompBiblesParCnt;
            if (cb.Base)
                CompBaseVolNum = k;
            break;
        }
    }
    // Without the base there is nothing to compare against; a count of 0 makes ReadyCompVerses
    // return at once even if other saved Bibles are on display.
    if (CompBaseVolNum == -1)
        CompBiblesParCnt = 0;
    return result;
}

// Compares the base with each other Bible on display, verse by verse, and appends two references
// per pair and verse to vss: first the base's, then the other's. They carry the figures and,
// through the vComp calls, the marked places. If it returns with on false, vss is unchanged.
TCompVersesResult ReadyCompVerses(TVsRefArray& vss, const TCompBibles& CompBibles, TParsingHelper& PH,
                                  int CompBaseVolNum, int CompBiblesParCnt, int CompBiblesCnt,
                                  int CompBibleParMin, int fromVi, int toVi)
{
    Q_UNUSED(CompBiblesCnt);
    TCompVersesResult res;
    if (CompBiblesParCnt <= 1 || CompBaseVolNum < 0 || CompBaseVolNum >= CompBibles.size())
        return res;
    const TCompBible& base = CompBibles.at(CompBaseVolNum);
    if (!base.Vol)
        return res;
    res.on = true;

    const TMemIniFile* ini = StoreOr(PH.ini);
    const QString& section = PH.iniSection;
    const auto flag = [&](const QString& key) { return ini && ini->ReadBool(section, key, false); };
    if (ini) {
        PH.CompBaseColor = ini->ReadInteger(section, u"dbv.par.base.clr"_s, 15780518);
        PH.CompSecColor = ini->ReadInteger(section, u"dbv.par.sec.clr"_s, 12639424);
    }
    // These switches affect the comparison and not the displayed text: they steer Fold, which
    // works on copies.
    const bool noDiacritics = flag(u"dbv.par.ignore.diacritics"_s);
    const bool noCase = flag(u"dbv.par.ignore.case"_s);
    const bool noPunctuation = flag(u"dbv.par.ignore.punctuation"_s);
    res.labels = {_rcw(u"rc_bible_view_par_compb"_s),          _rcw(u"rc_bible_view_par_compbase"_s),
                  _rcw(u"rc_bible_view_par_compp"_s),          _rcw(u"rc_bible_view_par_comppercentage"_s),
                  _rcw(u"rc_bible_view_par_compc"_s),          _rcw(u"rc_bible_view_par_compcharacters"_s)};
    res.CompareDebugBool = _confInt(u"compare.debug"_s, QString(), 0) == 1;
    QStringList& trace = res.CompareDebugList;
    const QString rule = QString(50, u'=');
    const TToggleActiveCallback toggles = PH.ToggleCallback();

    for (int k = 0; k < CompBibles.size(); ++k) {
        const TCompBible& other = CompBibles.at(k);
        if (k == CompBaseVolNum || !other.InParallel || !other.Vol)
            continue;
        // Starts at 1 because index 0 stands for no verse, and stops at the last verse there is,
        // whatever range was passed.
        for (int vi = std::max(fromVi, 1); vi <= toVi && vi <= VERSE_COUNT; ++vi) {
            QString t1 = base.Vol->verseTextFromIndex_UTF8(vi, nullptr, praOnSearch, nullptr, toggles, false);
            QString t2 = other.Vol->verseTextFromIndex_UTF8(vi, nullptr, praOnSearch, nullptr, toggles, false);
            QList<int> blanks1, blanks2;
            // Strips the tags from the text in place and notes the blanks met on the way; the list
            // is needed again by AdjustExtraSpaces, together with the stripped text.
            Filters::stripAllTags6(t1, &blanks1);
            Filters::stripAllTags6(t2, &blanks2);
            const QString f1 = Fold(t1, noDiacritics, noCase, noPunctuation);
            const QString f2 = Fold(t2, noDiacritics, noCase, noPunctuation);
            TPosVals runs1, runs2;
            // The comparison runs on texts with their runs of blanks collapsed, so its positions
            // do not fit the folded text. The recorded runs are handed to AdjustOffsetANDReverse
            // to correct them.
            const QString c1 = vComp::SpaceTabPosVal(f1, runs1);
            const QString c2 = vComp::SpaceTabPosVal(f2, runs2);
            const TCompareVerseResult cmp = vComp::CompareVerse(c1, c2, -1);

            int g1 = cmp.gapCnt1, g2 = cmp.gapCnt2;
            // The difference in length stands in for a gap count of 0. With lengths 40 and 36 and
            // gap counts 0 and 4, both become 4, giving 4 of 40 = 10 percent for the base and 4 of
            // 36 = 11 for the other. Equal lengths without gaps leave both at 0.
            const int d = std::abs(cmp.len1 - cmp.len2);
            if (g1 == 0)
                g1 = d;
            if (g2 == 0)
                g2 = d;
            // Each side is measured by the other side's gaps against its own length. The length
            // test keeps an empty verse from dividing by zero. These two fields of the result end
            // up with the last verse compared; the figures of each verse are in vss.
            res.CompPer1 = g1 != 0 && cmp.len1 >= 1 ? Percent(g2, cmp.len1) : 0;
            res.CompPer2 = g2 != 0 && cmp.len2 >= 1 ? Percent(g1, cmp.len2) : 0;

            TVsRef r1;
            r1.vindex = int16_t(vi);
            r1.vol = base.Vol;
            r1.OppCompBibleTitleWS = other.Vol->Title;
            r1.OppCompBibleDescrWS = other.VolDescr;
            r1.CompOn = true;
            r1.CompColor = PH.CompBaseColor;
            r1.CompPerOn1 = true;
            r1.CompPer1 = res.CompPer1;
            // The same number the percentage was made from, so the two figures shown side by side
            // agree.
            r1.CompCharCnt1 = g2;
            TVsRef r2;
            r2.vindex = int16_t(vi);
            r2.vol = other.Vol;
            r2.OppCompBibleTitleWS = base.Vol->Title;
            r2.OppCompBibleDescrWS = base.VolDescr;
            r2.CompOn = true;
            r2.CompColor = PH.CompSecColor;
            r2.CompPerOn2 = true;
            r2.CompPer2 = res.CompPer2;
            r2.CompCharCnt2 = g1;
            vss.append(r1);
            vss.append(r2);
            // Taken right after both references were appended, so the pair occupies the last two
            // places: the base at size - 2, the other after it.
            const int i1 = int(vss.size()) - 2;
            const int i2 = i1 + 1;

            // The last index that both position lists have, or -1 when one of them is empty, so a
            // start without an end is not used.
            const int n2 = int(std::min(cmp.b2.size(), cmp.e2.size())) - 1;
            vComp::SetLenGrpIdxBE(vss, i2 + 1, n2);
            vComp::AdjustOffsetANDReverse(vss, n2, cmp.e2, cmp.b2, runs2, i2 + 1);
            vss[i2].AdjustedExtraSpaces = false;
            vComp::AdjustExtraSpaces(vss, t2, blanks2, i2);
            // With more than two Bibles the base is not marked: its
            // differences would mix those of several comparisons.
            if (CompBiblesParCnt == CompBibleParMin) {
                const int n1 = int(std::min(cmp.b.size(), cmp.e.size())) - 1;
                vComp::SetLenGrpIdxBE(vss, i1 + 1, n1);
                vComp::AdjustOffsetANDReverse(vss, n1, cmp.e, cmp.b, runs1, i1 + 1);
                vss[i1].AdjustedExtraSpaces = false;
                vComp::AdjustExtraSpaces(vss, t1, blanks1, i1);
            }

            if (res.CompareDebugBool) {
                const TBCV bcv = _BCV(vi);
                trace << rule
                      << u"%1 %2:%3 (%4)"_s.arg(bcv.bi()).arg(bcv.ci()).arg(bcv.vi()).arg(vi)
                      << base.Vol->Title + u" / "_s + other.Vol->Title << rule << u"Stripped 1: "_s + t1
                      << u"Stripped 2: "_s + t2 << u"Folded 1: "_s + f1 << u"Folded 2: "_s + f2
                      << u"Collapsed 1: "_s + c1 << u"Collapsed 2: "_s + c2 << u"Aligned 1: "_s + cmp.aligned1
                      << u"Aligned 2: "_s + cmp.aligned2
                      << u"Bible 1 percentage difference: "_s + QString::number(res.CompPer1)
                      << u"Bible 2 percentage difference: "_s + QString::number(res.CompPer2);
                if (!cmp.debug.isEmpty())
                    trace << cmp.debug;
                trace << rule;
            }
        }
    }
    // Written once after all pairs and verses, so one file holds the whole run.
    if (res.CompareDebugBool)
        WriteTrace(trace);
    return res;
}

// Finds the first row in which no cell is merged in either direction, or -1 for no table and for
// one without such a row. The width functions below do nothing without one.
int GetNonMergedCellsRowIndex(const QTextTable* table)
{
    if (!table)
        return -1;
    for (int r = 0; r < table->rows(); ++r) {
        bool own = true;
        for (int c = 0; c < table->columns() && own; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            own = cell.row() == r && cell.column() == c && cell.rowSpan() == 1 && cell.columnSpan() == 1;
        }
        if (own)
            return r;
    }
    return -1;
}

namespace {

// Finds the table by its index among the root's items, as Build stored it in BVTableItemNo. A
// negative or outdated index, or an item that is no table, gives null.
QTextTable* TableItem(const TRichDoc& reader, int tableItemNo)
{
    if (tableItemNo < 0)
        return nullptr;
    const QList<TRichItem> items = reader.root().items();
    if (tableItemNo >= items.size() || items.at(tableItemNo).kind() != TRichItemKind::Table)
        return nullptr;
    QTextTable* t = items.at(tableItemNo).table();
    return t && t->rows() > 0 ? t : nullptr;
}

// The cells of row 0 (a cell merged over several columns counts once).
int FirstRowCellCount(const QTextTable* t)
{
    int count = 0;
    for (int c = 0; c < t->columns(); ++c) {
        const QTextTableCell cell = t->cellAt(0, c);
        if (cell.row() == 0 && cell.column() == c)
            ++count;
    }
    return count;
}

}  // namespace

namespace {

// The pixel widths a Bible table was given (QVariantList of int, one per
// column, 0 for a column without one). They are laid out as shares of the
// reader's width (see AsSharesOfTheWidth) and saved as given.
constexpr int BibleTableGivenWidths = QTextFormat::UserProperty + 0x5190;

// Widths in pixels follow the reader's width as the shares they make of it:
// the columns given in percent keep their share, and those given in pixels
// divide the rest among them in the proportion of their pixels, so the table
// fills the reader however wide it is. Columns left to the layout keep the
// pixels as they are.
void AsSharesOfTheWidth(QTextTableFormat& f, QList<QTextLength>& widths)
{
    // Example: 200 pixels, 100 pixels and 25 percent. The rest is 75 percent, shared over 300
    // pixels, so the columns get 50, 25 and 25 percent, and 200, 100, 0 are kept as the given
    // widths.
    qreal percent = 0, pixels = 0;
    QVariantList given;
    for (const QTextLength& w : widths) {
        if (w.type() == QTextLength::VariableLength)
            return;
        if (w.type() == QTextLength::PercentageLength)
            percent += w.rawValue();
        else
            pixels += w.rawValue();
        given << (w.type() == QTextLength::FixedLength ? int(std::nearbyint(w.rawValue())) : 0);
    }
    // Without pixel widths there is nothing to convert, and with 100 percent already taken the
    // pixel columns would shrink to nothing; in both cases the widths stay as they are.
    if (pixels <= 0 || percent >= 100)
        return;
    for (QTextLength& w : widths)
        if (w.type() == QTextLength::FixedLength)
            w = QTextLength(QTextLength::PercentageLength, (100 - percent) * w.rawValue() / pixels);
    f.setProperty(BibleTableGivenWidths, given);
}

}  // namespace

// Writes one number per cell of the first row, joined by a bar: positive for pixels, negative for
// a percentage, 0 for a column left to the layout. Three equal columns give "-33|-33|-33", and the
// stacked layout as built gives "35|0".
QString SaveBVTableColWidths(const TRichDoc& reader, int tableItemNo)
{
    const QTextTable* t = TableItem(reader, tableItemNo);
    if (!t || GetNonMergedCellsRowIndex(t) < 0)
        return {};
    const QList<QTextLength> widths = t->format().columnWidthConstraints();
    // The pixels once given are preferred to the shares made from them, so saving and loading
    // again does not drift with rounding.
    const QVariantList given = t->format().property(BibleTableGivenWidths).toList();
    QStringList out;
    const int cells = FirstRowCellCount(t);
    for (int c = 0; c < cells; ++c) {
        const QTextLength w = widths.value(c);
        int v = 0;
        if (w.type() == QTextLength::FixedLength)
            v = int(std::nearbyint(w.rawValue()));
        else if (w.type() == QTextLength::PercentageLength)
            v = given.value(c).toInt() > 0 ? given.value(c).toInt() : -int(std::nearbyint(w.rawValue()));
        out << QString::number(v);
    }
    return out.join(u'|');
}

// Applies widths saved by SaveBVTableColWidths. Positive entries set pixels, which then become
// shares where possible; 0 and negative entries keep the column's present width, so the rounded
// "-33" does not replace the exact third. Fewer entries than columns leave the table untouched.
void LoadBVTableColWidths(TRichDoc& reader, int tableItemNo, const QString& colWidths)
{
    QTextTable* t = TableItem(reader, tableItemNo);
    if (!t || GetNonMergedCellsRowIndex(t) < 0)
        return;
    const QStringList entries = colWidths.split(u'|');
    const int columns = t->columns();
    if (entries.size() < columns)
        return;
    QTextTableFormat f = t->format();
    QList<QTextLength> widths = f.columnWidthConstraints();
    while (widths.size() < columns)
        widths << QTextLength(QTextLength::VariableLength, 0);
    const int cells = FirstRowCellCount(t);
    bool damaged = false;
    for (int i = 0; i < cells && i < entries.size(); ++i) {
        bool ok = false;
        const int v = entries.at(i).trimmed().toInt(&ok);
        // One entry that is no number discredits the whole text: the widths read so far are thrown
        // away and the columns become equal.
        if (!ok) {
            damaged = true;
            break;
        }
        if (v > 0)
            widths[i] = QTextLength(QTextLength::FixedLength, v);
    }
    // The format is a copy of the table's and may carry pixels from an earlier load. They are
    // removed first because AsSharesOfTheWidth can return without setting new ones, and the old
    // values would then be saved again.
    f.clearProperty(BibleTableGivenWidths);
    if (damaged) {
        widths.clear();
        for (int c = 0; c < columns; ++c)
            widths << QTextLength(QTextLength::PercentageLength, 100.0 / columns);
    } else {
        AsSharesOfTheWidth(f, widths);
    }
    f.setColumnWidthConstraints(widths);
    t->setFormat(f);
}
