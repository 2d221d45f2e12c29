/*
 * Draws references and their verse text into a rich-text document: as a list that grows in steps
 * or fills a table, as a popup, or range by range between a constructor and a destructor that open
 * and close the work. The list and the range renderer write the reference and verse numbers
 * themselves and then call AddVerse, which joins the text to the line already there. A parsing
 * state holds the options, colours and font, and is reset between verses. The list puts entry
 * numbers into the item tags, so CutVerseListFrom can find an entry again, remove the tail and let
 * a new renderer go on from there.
 */
#include "qvVerseListRender.h"

#include "qvChapterRender.h"
#include "qvColors.h"
#include "qvConst.h"
#include "qvDocUtils.h"
#include "qvDocVocabulary.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvParsingHelper.h"
#include "qvQtColors.h"
#include "qvRenderPrep.h"
#include "qvRichHelpers.h"
#include "qvRichWalk.h"
#include "qvRtfReader.h"
#include "qvSystem.h"
#include "qvVerseInsert.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Stands in for an empty section name when fonts are read, and holds the popup settings.
const QString kGeneral = u"general"_s;

// Can be null: SectionFonts and PopupVolumes test for that and fall back to defaults.
TMemIniFile* Store() { return _getGlobalIni(); }

// A parsing state of one render: prepared for vol from section of the
// program's store, with a colour table of its own.
std::unique_ptr<TParsingHelper> NewState(TVolume* vol, const QString& section)
{
    auto PH = std::make_unique<TParsingHelper>();
    PreparePH(*PH, vol, Store(), section);
    AddDefaultColors(*PH);
    return PH;
}

// defFont of the section and the font of the others.
struct TFonts {
    QString def;
    QString others;
};

// With font.name.others.user switched off, the second font is simply the first one.
TFonts SectionFonts(const QString& section)
{
    const TMemIniFile* ini = Store();
    const auto str = [&](const QString& key, const QString& def) {
        const QString v = ini ? ini->ReadString(section, key, def) : def;
        // A key that is present but empty counts as missing, so no style ends up with an empty
        // font family.
        return v.isEmpty() ? def : v;
    };
    TFonts f;
    f.def = str(u"font.name"_s, u"Segoe UI"_s);
    const bool user = ini ? ini->ReadBool(section, u"font.name.others.user"_s, true) : true;
    f.others = user ? str(u"font.name.others"_s, u"Segoe UI"_s) : f.def;
    return f;
}

// The Bible's own font wins over the section's. Where one state serves several Bibles this must be
// called again at each change of Bible, or the text would keep the font of the one before.
void UseBibleFont(TParsingHelper& PH, const TVolume* vol, const QString& defFont)
{
    const QString font = vol ? vol->GetFont() : QString();
    PH.VolFont = font.isEmpty() ? defFont : font;
}

// Every text style gets the font family.
void SetAllTextStyleFonts(TRichDoc& rv, const QString& family)
{
    TRichStyleSheet& sheet = rv.styles();
    // The style numbers are gathered so that the document is updated in one call for all of them,
    // not once for each style.
    QList<int> changed;
    for (int s = 0; s < sheet.textStyleCount(); ++s) {
        TRichTextStyle ts = sheet.textStyle(s);
        ts.look.setFontFamilies({family});
        sheet.setTextStyle(s, ts);
        changed << s;
    }
    rv.applyTextStyles(changed);
}

// The verse indexes of a range (an end of 0 is the start); empty for a
// range without verse indexes.
QList<int> RangeVerses(const TBCVR& r)
{
    TBCV from = r.fBCV, to = r.tBCV.isZero() ? r.fBCV : r.tBCV;
    // Spans are cleared on both ends before they are turned into indexes, so that only the plain
    // verse positions count.
    from.setSpan(0);
    to.setSpan(0);
    const int a = _VerseFromBCV(from), b = _VerseFromBCV(to);
    QList<int> out;
    if (a < 1)
        return out;
    // An end that lies before the start, or has no index, gives the start alone: 100 to 103 gives
    // four indexes, 100 to 0 gives just 100.
    for (int vi = a; vi <= std::max(a, b); ++vi)
        out << vi;
    return out;
}

// Callers pass paragraph style -1 together with TRichStart::Continue, and a real style number when
// they start a new paragraph.
void Append(TRichDoc& rv, const TRichPart& part, const QString& text, int styleNo, int paraNo, TRichStart start,
            const QString& tag = {})
{
    rv.appendText(part, text, styleNo, paraNo, start, tag);
}

// Red is the lowest byte of a TColor and blue the third. Each part stops at 0 instead of wrapping
// round: with 30 taken off, 255 becomes 225 and 16 becomes 0.
TColor Darken(TColor c, int by)
{
    const int r = std::max(0, int(c & 0xFF) - by);
    const int g = std::max(0, int((c >> 8) & 0xFF) - by);
    const int b = std::max(0, int((c >> 16) & 0xFF) - by);
    return TColor(r | (g << 8) | (b << 16));
}

}  // namespace

// The order of the calls fixes the style numbers: number 0 is overwritten and the others are
// appended, giving text styles 0 to 3 and paragraph styles 0 and 1. The renderer refers to them by
// number, so a new style belongs at the end, and the 4 in Step must follow the count of text
// styles.
std::shared_ptr<TRichStyleSheet> NewVerseListStyleSheet()
{
    auto sheet = std::make_shared<TRichStyleSheet>();
    const auto text = [](const QString& name, const QColor& color, qreal size, bool bold, bool italic) {
        TRichTextStyle s;
        s.name = name;
        s.look.setForeground(color);
        s.look.setFontPointSize(size);
        if (bold)
            s.look.setFontWeight(QFont::Bold);
        s.look.setFontItalic(italic);
        return s;
    };
    TRichTextStyle link = text(u"Verse References Links"_s, QColor(0, 128, 0), 9, true, false);
    link.look.setAnchor(true);
    sheet->setTextStyle(0, link);
    TRichTextStyle numbers = text(u"Verse numbers"_s, QColor(128, 0, 0), 7, true, false);
    // Step starts enlarging at style 4 at the earliest, so this superscript keeps its 7 points.
    numbers.look.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    sheet->addTextStyle(numbers);
    sheet->addTextStyle(text(u"Module Name"_s, QColor(128, 128, 128), 8, false, true));
    sheet->addTextStyle(text(u"Simple Text"_s, QColor(0, 0, 0), 10, false, false));

    TRichParaStyle p;
    p.name = u"VerseListText"_s;
    p.look.setLeftMargin(3);
    p.look.setRightMargin(3);
    p.look.setTopMargin(2);
    p.look.setBottomMargin(2);
    p.look.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    sheet->setParaStyle(0, p);
    TRichParaStyle r2l = p;
    r2l.name = u"VerseListTextR2L"_s;
    // Without AlignAbsolute, Qt mirrors the alignment in a right-to-left paragraph and AlignRight
    // would put the text on the left.
    r2l.look.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    r2l.look.setLayoutDirection(Qt::RightToLeft);
    sheet->addParaStyle(r2l);
    return sheet;
}

// Everything that must survive from one Step to the next. The document is held by reference and
// the Bibles by pointer, so both must outlive the renderer; the records are copied.
struct TVerseListRender::TState {
    TRichDoc& rv;
    TVLRecs recs;
    TVolumes vols;
    int columns = 1;
    // Null until there is something to draw, and released again with the last entry.
    std::unique_ptr<TParsingHelper> PH;
    TFonts fonts;
    // Belongs to the document; null while entries are drawn straight into its root.
    QTextTable* table = nullptr;
    // The first entry not drawn yet.
    int next = 0;
    bool finished = false;
    // Sub- and superscript styles made at their larger size as the verses
    // are read, so that no step passes over the whole list to enlarge them.
    TRtfSubSupStyles subSup;

    // A record whose index falls outside the list has no Bible; its entry then shows the reference
    // alone.
    TVolume* VolOf(const TVLRec& r) const
    {
        return r.volIdx >= 0 && r.volIdx < vols.size() ? vols.at(r.volIdx) : nullptr;
    }
    // Draws one entry as checkpoint, reference, verses and the Bible's description. The reference
    // starts the paragraph and the rest continues it.
    void Entry(int i)
    {
        const TVLRec& rec = recs.at(i);
        TVolume* vol = VolOf(rec);
        // Cells are filled row by row: with 3 columns, entry 7 goes to row 2, column 1, both
        // counted from 0.
        const TRichPart part = table ? TRichPart(table, i / columns, i % columns) : rv.root();
        const bool r2l = vol && vol->r2l;
        rv.appendCheckpoint(part, {QString(), DocVocab::VerseCheckpointTag(i)});
        // Must come before the verses: AddVerse needs an item in the part to join, and in a table
        // the cell has none of its own yet.
        Append(rv, part, GlobalUtils::VerseTextRefFromBCV(rec.bcvr, 3) + u' ', VL_TS_REF_LINK,
               r2l ? VL_PS_TEXT_R2L : VL_PS_TEXT, TRichStart::NewParagraph, DocVocab::VerseListEntryRefTag(i));
        if (!vol)
            return;
        // Set for each entry, because one parsing state serves all Bibles of the list.
        UseBibleFont(*PH, vol, fonts.def);
        const QList<int> verses = RangeVerses(rec.bcvr);
        const int ci = verses.isEmpty() ? 0 : GlobalUtils::chapterFromVerseIndex(verses.first());
        for (int k = 0; k < verses.size(); ++k) {
            const int vi = verses.at(k);
            PH->VerseReset();
            PH->VerseIndex = vi;
            // A single verse gets no number, since the reference in front already names it.
            if (verses.size() > 1)
                Append(rv, part, u' ' + GetVerseNumberString(vi, ci, k > 0, true) + u' ', VL_TS_VERSE_NUMBERS, -1,
                       TRichStart::Continue);
            // No search hits are passed. The entry's tag is added to every item the verse brings,
            // and 10 is the base size in points.
            AddVerse(rv, part, _BCV(vi), {}, vol, *PH, i, DocVocab::VerseListEntryTag(i), 10);
        }
        Append(rv, part, u' ' + vol->Description, VL_TS_MODULE_NAME, -1, TRichStart::Continue,
               DocVocab::VerseListEntryTag(i));
    }
};

// Prepares the document but draws no entries; that is left to Step. With from above 0 the document
// is taken to hold the earlier entries already, and its text and styles stay as they are.
TVerseListRender::TVerseListRender(TRichDoc& rv, const TVLRecs& VLRecs, const TVolumes& vols,
                                   const QString& iniSection, int columns, bool userFormatting, int from)
    : d(std::make_unique<TState>(TState{rv, VLRecs, vols, std::max(1, columns), {}, {}, nullptr, 0, false, {}}))
{
    // A list in columns cannot be continued, because the table is made and remembered only when
    // drawing starts at entry 0.
    Q_ASSERT(from == 0 || columns < 2);
    from = std::clamp(from, 0, int(VLRecs.size()));
    if (from == 0) {
        RVDeleteUnusedStyles(rv);
        // An empty list shows a default page and is finished at once.
        if (VLRecs.isEmpty()) {
            rv.clear();
            RVAddHtmlUtf8(rv, _rcw(u"rc_html_verse_list_default"_s), QString());
            TRichTextStyle s = rv.styles().textStyle(0);
            s.look.setFontFamilies({u"Segoe UI"_s});
            rv.setTextStyle(0, s);
            d->finished = true;
            return;
        }
    }
    d->next = from;
    // All entries are there already. The list must be marked finished here, because no parsing
    // state is made and Step would use it.
    if (from >= VLRecs.size()) {
        d->finished = true;
        return;
    }
    // Prepared for the first record's Bible even when drawing goes on further down; for later
    // Bibles just the font is changed.
    d->PH = NewState(d->VolOf(VLRecs.first()), iniSection);
    TBibleFormatOptions& BFO = d->PH->BFO;
    // These settings override whatever the section asked for, so that an entry reads as running
    // text without notes or headings.
    BFO.showParas = false;
    BFO.xrefs = false;
    BFO.footnotes = false;
    BFO.headerFooter = false;
    BFO.showHeadings = false;
    BFO.paragraphMode = true;
    BFO.showVerseNumbers = true;
    BFO.showUserFormatting = userFormatting;
    d->fonts = SectionFonts(iniSection);
    d->PH->BVTableItemNo = -1;
    d->PH->ChapterReset();
    // A continued list stops here, since the steps below clear the document.
    if (from > 0)
        return;

    // Clearing the document also resets the root frame, so its format is kept aside and put back.
    QTextFrameFormat root = rv.rootFrame()->frameFormat();
    rv.clear();
    rv.rootFrame()->setFrameFormat(root);
    QTextOption option = rv.defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    rv.setDefaultTextOption(option);
    SetAllTextStyleFonts(rv, d->fonts.others);

    if (d->columns >= 2) {
        QTextCursor edit(&rv);
        // One edit block lets the layout see the table and all its cell borders as a single
        // change.
        edit.beginEditBlock();
        const int n = int(VLRecs.size());
        QTextTableFormat f;
        f.setBorder(0);
        f.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        f.setCellSpacing(1);
        f.setCellPadding(4);
        f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Read before the table is appended: the count of items so far is the number the table
        // will get.
        d->PH->BVTableItemNo = rv.root().itemCount();
        // There is a row for the last entry whatever the remainder: 7 entries in 3 columns give 7
        // / 3 + 1 = 3 rows, and entry 6 lands in row 2.
        QTextTable* table = d->table =
            rv.appendTable(rv.root(), n / d->columns + 1, d->columns, f, DocVocab::VIEW_TABLE_NAME.toString());
        // Rules between the columns, in the background darkened by 30.
        const QColor rule = ToQColor(Darken(d->PH->BackColor, 30));
        // The last column is left out, so three columns get two rules.
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c + 1 < d->columns; ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                QTextTableCellFormat cf = cell.format().toTableCellFormat();
                cf.setRightBorder(1);
                cf.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                cf.setRightBorderBrush(rule);
                cell.setFormat(cf);
            }
        edit.endEditBlock();
    }
}

// Defined here because the unique_ptr needs the complete TState to delete it.
TVerseListRender::~TVerseListRender() = default;

// Draws up to the given number of further entries, or all that remain when it is negative, and
// returns true once the list is complete. Calling it again after that does nothing.
bool TVerseListRender::Step(int entries)
{
    if (d->finished)
        return true;
    const int n = int(d->recs.size());
    // Added in 64 bits, since a very large count on top of next would overflow an int.
    const int end = entries < 0 ? n : int(std::min<qint64>(n, qint64(d->next) + entries));
    // Styles the verses add are drawn larger when sub- or superscript: made
    // so (subSup), or enlarged after this step (the earlier ones are so
    // already).
    const int stylesBefore = std::max(4, d->rv.styles().textStyleCount());
    // Set by the first step alone; later steps keep it, so that styles made in earlier steps stay
    // covered.
    if (d->subSup.from == 0)
        d->subSup.from = stylesBefore;
    // The state borrows the style record for this step. The old pointer is put back before the
    // state may be released below.
    TRtfSubSupStyles* const oldSubSup = std::exchange(d->PH->SubSupStyles, &d->subSup);
    QTextCursor edit(&d->rv);
    edit.beginEditBlock();
    while (d->next < end)
        d->Entry(d->next++);
    edit.endEditBlock();
    d->PH->SubSupStyles = oldSubSup;
    if (d->next >= n) {
        d->finished = true;
        d->PH.reset();
    }
    if (d->rv.styles().textStyleCount() > stylesBefore)
        EnlargeSubSup(d->rv, stylesBefore, d->subSup.styles());
    return d->finished;
}

// Equals Count() once everything is drawn.
int TVerseListRender::Next() const { return d->next; }
int TVerseListRender::Count() const { return int(d->recs.size()); }
bool TVerseListRender::Finished() const { return d->finished; }
// Null for a single column and for an empty list.
QTextTable* TVerseListRender::Table() const { return d->table; }

// Removes the given entry and everything after it, so that a new renderer can go on with from set
// to the same number. False means that nothing was cut and the list has to be drawn afresh.
bool CutVerseListFrom(TRichDoc& rv, int entry)
{
    // Entry 0 is refused, as nothing would be left to continue.
    if (entry < 1)
        return false;
    // The first block is skipped: it belongs to entry 0, and the cut below needs a paragraph end
    // in front of the block.
    for (QTextBlock b = rv.begin().next(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const auto n = DocVocab::ParseVerseListEntryTag(it.fragment().charFormat().property(RichProp::Tag).toString());
            if (!n)
                continue;
            if (*n < entry)
                break;  // an earlier entry's paragraph
            // When cutting at 5, meeting a 6 first means that 5 is absent, and a 5 in the middle
            // of a paragraph means that the cut would split a line.
            if (*n > entry || it != b.begin())
                return false;  // not drawn as this renderer draws
            QTextCursor cut(&rv);
            // Starts one character early to take the preceding paragraph end too; otherwise an
            // empty paragraph would stay behind.
            cut.setPosition(b.position() - 1);
            cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cut.removeSelectedText();
            return true;
        }
    return false;
}

void RenderVerseList(TRichDoc& rv, const TVLRecs& VLRecs, const TVolumes& vols, const QString& iniSection,
                     int columns, bool userFormatting)
{
    // The renderer is a temporary, and -1 makes its single Step draw the whole list.
    TVerseListRender(rv, VLRecs, vols, iniSection, columns, userFormatting).Step(-1);
}

void RenderVerseListContents(TRichDoc& rv, const QList<std::pair<QString, int>>& VLs)
{
    // Returns before clearing, so an empty list leaves the document as it was.
    if (VLs.isEmpty())
        return;
    rv.clear();
    RVDeleteUnusedStyles(rv);
    // The edit block belongs to the document and not to the cursor, so another temporary cursor
    // can close it below.
    QTextCursor(&rv).beginEditBlock();
    for (const auto& [title, id] : VLs)
        Append(rv, rv.root(), title, 0, 0, TRichStart::NewParagraph, DocVocab::VerseListLineTag(id));
    QTextCursor(&rv).endEditBlock();
}

// The popup's own Bible comes first, then the extra ones in the order of the setting, without
// repeats. The setting can also demand that Shift is held.
TVolumes PopupVolumes(TVolume* vol, bool AllowExtraVols, bool shiftHeld)
{
    TVolumes vols;
    if (vol)
        vols << vol;
    const TMemIniFile* ini = Store();
    if (!AllowExtraVols || !ini || !g_volMgr)
        return vols;
    if (ini->ReadBool(kGeneral, u"popup.extra.bibles.shift"_s, false) && !shiftHeld)
        return vols;
    // Blank parts are skipped: "A, ,B" gives two titles, and an empty setting, which splits into
    // one empty part, gives none.
    for (const QString& title : ini->ReadString(kGeneral, u"popup.extra.bibles"_s, QString()).split(u',')) {
        const QString t = title.trimmed();
        if (t.isEmpty())
            continue;
        // The popup's own Bible already stands for its title; of several
        // other texts of one title, the whole Bible.
        if (vol && vol->Title.compare(t, Qt::CaseInsensitive) == 0)
            continue;
        TVolume* extra = g_volMgr->VolumeForTitle(t);
        if (extra && !vols.contains(extra))
            vols << extra;
    }
    return vols;
}

// Draws every range for one Bible before going on to the next. The ranges are taken by value
// because whole chapters are expanded in place.
void RenderVersesForPopup_Multi(TRichDoc& rv, TVolume* vol, TBCVRs bcvrs, const TVsRefArray& vss,
                                const QString& bvIniSection, bool addHeader, bool AllowExtraVols, bool BibleSearch,
                                const QString& dsvIniSection, bool IgnoreGlobalVerRefPopSet)
{
    // A whole chapter: verse 0 and no end of its own.
    for (TBCVR& r : bcvrs)
        if (r.fBCV.vi() == 0 && (r.tBCV.isZero() || r.tBCV == r.fBCV)) {
            // An end equal to the start is cleared first, so both ways of writing a whole chapter
            // reach the expansion in the same form.
            r.tBCV = BCV0;
            _BCVRExpandChapter(r);
        }

    TMemIniFile* ini = Store();
    std::unique_ptr<TParsingHelper> PH = NewState(vol, bvIniSection);
    if (!bvIniSection.isEmpty() && ini)
        PreparePH_SetStrongAndMorph(*PH, ini, bvIniSection, vol);
    TBibleFormatOptions& BFO = PH->BFO;

    // The general popup switches apply unless this is a Bible search with a section of its own;
    // there they must be asked for, and a missing key means no.
    const bool useGlobal = BibleSearch && !dsvIniSection.isEmpty()
                               ? (ini && ini->ReadBool(dsvIniSection, u"dsv.global.ver.ref.pop"_s, false))
                               : true;
    if (useGlobal && !IgnoreGlobalVerRefPopSet && ini) {
        // A missing key counts as on. The switches can turn an option off but never turn on what
        // the section left off.
        const auto off = [&](const QString& key) { return !ini->ReadBool(kGeneral, key, true); };
        if (off(u"popup.strong"_s))
            BFO.strong = false;
        if (off(u"popup.morph"_s))
            BFO.morph = false;
        if (off(u"popup.lemma"_s))
            BFO.lemma = false;
        if (off(u"popup.lemtransl"_s))
            BFO.lemtransl = false;
        if (off(u"popup.orgtransl"_s))
            BFO.origtransl = false;
        if (off(u"popup.orggloss"_s))
            BFO.origgloss = false;
    }
    BFO.xrefs = false;
    BFO.footnotes = false;
    BFO.headerFooter = false;
    BFO.showHeadings = false;
    BFO.showInlineCmts = false;
    BFO.inlineCmts.clear();
    BFO.showRelCmts = false;
    BFO.relCmts.clear();
    BFO.showVerseNumbers = true;
    // The reader's first highlight set has no service to come from here;
    // the popup shows the text without highlights.
    BFO.UF = nullptr;

    PrepareRV(rv, vol, *PH);
    const TFonts fonts = SectionFonts(bvIniSection.isEmpty() ? kGeneral : bvIniSection);

    const TVolumes vols = PopupVolumes(vol, AllowExtraVols, GlobalUtils::IsShiftPressed());
    // With one range in one Bible the header is centred; otherwise it follows the Bible's reading
    // direction.
    const bool single = bcvrs.size() == 1 && vols.size() == 1;
    QTextCursor(&rv).beginEditBlock();
    for (int v = 0; v < vols.size(); ++v) {
        TVolume* bible = vols.at(v);
        UseBibleFont(*PH, bible, fonts.def);
        for (int k = 0; k < bcvrs.size(); ++k) {
            const TBCVR& range = bcvrs.at(k);
            if (addHeader) {
                const QString link = GlobalUtils::FormatSafe(
                    u"{\\b }{\\field{\\*\\fldinst HYPERLINK \"qv://bible.*?id=%s\"}{\\fldrslt%s %s}}"_s,
                    {_BCVR2Str(range), u"\\cf9"_s, GlobalUtils::VerseTextRefFromBCV(range, 1)});
                // In RTF, \sb100 is 100 twips, so these headers get 5 points of space above them.
                const QString align = single ? u"\\qc"_s : (bible->r2l ? u"\\qr\\sb100"_s : u"\\ql\\sb100"_s);
                // RTF font sizes are half points: \fs20 is 10 points for the reference and \fs16
                // is 8 for the description.
                const QString line = GlobalUtils::FormatSafe(u"{%s\\fs20\\b0 %s {\\fs16\\cf10  (%s)}}\\par"_s,
                                                             {align, link, bible->Description});
                // Latin-1 cannot hold most scripts, so the line goes through UnicodeToRTF before
                // it is turned into bytes.
                TRtfReader().read(PH->BuildRTF(GlobalUtils::UnicodeToRTF(line), 10).toLatin1(), rv, rv.root());
            }
            TBCV from = range.fBCV, to = range.tBCV.isZero() ? range.fBCV : range.tBCV;
            from.setSpan(0);
            to.setSpan(0);
            // A range is passed over when neither end exists in this Bible; one valid end is
            // enough to draw it. Its header is written by then and stays.
            if (!bible->isVerseValid(_VerseFromBCV(from)) && !bible->isVerseValid(_VerseFromBCV(to)))
                continue;
            const bool last = v + 1 == vols.size() && k + 1 == bcvrs.size();
            RenderVersesAsChapter(rv, bible, range, vss, *PH, last);
            // Done after each range, so that the next header or Bible follows without a gap.
            RvBibleUtil::DeleteBlankLinesFromEnd(rv, rv.root());
        }
    }
    QTextCursor(&rv).endEditBlock();

    QTextFrameFormat ff = rv.rootFrame()->frameFormat();
    ff.setBackground(ToQColor(PH->BackColor));
    rv.rootFrame()->setFrameFormat(ff);
    // The state can go only now, because its background colour was needed just above.
    PH.reset();
    // Links keep their colour under the mouse.
    TRichStyleSheet& sheet = rv.styles();
    for (int s = 0; s < sheet.textStyleCount(); ++s) {
        TRichTextStyle ts = sheet.textStyle(s);
        ts.look.setProperty(BibleHoverColorProperty, ts.look.foreground().color());
        sheet.setTextStyle(s, ts);
    }
}

struct TCMVerseRender::TState {
    TRichDoc& rv;
    QString section;
    TFonts fonts;
    QSizeF pageSize;  // the document's, put back at the end
    bool oneEdit = true;
    // One parsing state per Bible, prepared when its first range comes.
    std::vector<std::pair<TVolume*, std::unique_ptr<TParsingHelper>>> states;
    // States are held through unique_ptr, so a returned reference stays valid when the vector
    // grows. A null Bible gets an entry of its own like any other.
    TParsingHelper& StateFor(TVolume* vol)
    {
        for (auto& [v, PH] : states)
            if (v == vol)
                return *PH;
        std::unique_ptr<TParsingHelper> PH = NewState(vol, section);
        TBibleFormatOptions& BFO = PH->BFO;
        BFO.showParas = false;
        BFO.xrefs = false;
        BFO.footnotes = false;
        BFO.headerFooter = false;
        BFO.showHeadings = false;
        BFO.showUserFormatting = false;
        BFO.UF = nullptr;
        BFO.strong = false;
        BFO.morph = false;
        BFO.lemma = false;
        BFO.lemtransl = false;
        BFO.paragraphMode = true;
        BFO.showVerseNumbers = true;
        // Once is enough here, as each state serves a single Bible.
        UseBibleFont(*PH, vol, fonts.def);
        states.emplace_back(vol, std::move(PH));
        return *states.back().second;
    }
};

// Opens the work that the destructor closes; Add may be called any number of times in between. The
// page size is saved before it is set to nothing below.
TCMVerseRender::TCMVerseRender(TRichDoc& rv, QString iniSection, bool Initialize, bool oneEdit)
    : d(std::make_unique<TState>(
          TState{rv, iniSection.isEmpty() ? kGeneral : iniSection, {}, rv.pageSize(), oneEdit, {}}))
{
    d->fonts = SectionFonts(d->section);
    RVDeleteUnusedStyles(rv);
    QTextOption option = rv.defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    rv.setDefaultTextOption(option);
    if (Initialize)
        SetAllTextStyleFonts(rv, d->fonts.others);
    // Without a page the document's layout leaves the edit alone. Given its
    // page back at the end, it takes the whole document as new and lays it
    // out in steps as it is shown; told of the edit with its page, it would
    // lay all of it out at once, here, on the window's thread.
    rv.setPageSize(QSizeF(0, 0));
    // Without oneEdit, grouping the changes is left to the caller.
    if (oneEdit)
        QTextCursor(&rv).beginEditBlock();
}

TCMVerseRender::~TCMVerseRender()
{
    // The edit has to end while the document still has no page, so this comes before the size is
    // put back.
    if (d->oneEdit)
        QTextCursor(&d->rv).endEditBlock();
    d->rv.setPageSize(d->pageSize);
}

// Appends the ranges of one Bible after what earlier calls wrote. BRefIdx goes into each
// checkpoint tag beside the range and its index.
void TCMVerseRender::Add(TVolume* vol, const TBCVRs& bcvrs, int BRefIdx)
{
    TRichDoc& rv = d->rv;
    TParsingHelper& PH = d->StateFor(vol);
    const bool r2l = vol && vol->r2l;
    // The state may come from an earlier call for the same Bible, so it is reset first.
    PH.ChapterReset();
    for (int i = 0; i < bcvrs.size(); ++i) {
        const TBCVR& range = bcvrs.at(i);
        const TRichPart root = rv.root();
        rv.appendCheckpoint(root, {QString(), DocVocab::ClipRefCheckpointTag({range, i, BRefIdx})});
        Append(rv, root, u'(' + GlobalUtils::VerseTextRefFromBCV(range, 0) + u") "_s, TS_CM_VERSE_REF,
               r2l ? PS_BIBLE_TEXT_R2L : PS_BIBLE_TEXT, TRichStart::NewParagraph);
        // Without a Bible the references are still written, each on its own line.
        if (!vol)
            continue;
        const QList<int> verses = RangeVerses(range);
        for (const int vi : verses) {
            PH.VerseReset();
            PH.VerseIndex = vi;
            if (verses.size() > 1)
                Append(rv, root, u' ' + GlobalUtils::IntToStrL(GlobalUtils::verseFromVerseIndex(vi)),
                       TS_VERSE_NUMBERS, -1, TRichStart::Continue);
            AddVerse(rv, root, _BCV(vi), {}, vol, PH, i, QString(), 10);
        }
    }
}

void RenderVersesForCM(TRichDoc& rv, TVolume* vol, const TBCVRs& bcvrs, bool Initialize, QString iniSection,
                       int BRefIdx)
{
    // The temporary is destroyed at the end of this statement, which puts the page size back
    // before the function returns.
    TCMVerseRender(rv, iniSection, Initialize).Add(vol, bcvrs, BRefIdx);
}
