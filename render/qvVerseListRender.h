#pragma once
// The renderers of Bible documents that are not chapters: verse lists, the
// list of stored verse lists, the hover popup of verse references and the
// verses the clipboard monitor found.
//
// Each makes its own parsing state for the call: prepared for the Bible it
// starts with from the given configuration section of the program's store
// (PreparePH), given a fresh colour table, overridden with the fixed options
// of its kind (no headings, footnotes or cross references in any of them;
// verse numbers always on), used and dropped before it returns. Verses go in
// through the verse inserter (qvVerseInsert.h) at 10 points.
//
// What each draws, and the numbers the views read back:
//   * a verse list: per entry a checkpoint "_QV_VLIDX:" + i, the entry's
//     reference as a link tagged "VLIDX:" + i + "|_VLVREF_", its verses
//     (numbered when the entry holds several, counted from the entry's first
//     chapter; a later chapter's verses as "chapter:verse") tagged
//     "VLIDX:" + i, and the Bible's name; with two or more columns the
//     entries fill a table "bible_view_table" row by row;
//   * the list of lists: one line per list, tagged "vl:" + its id;
//   * a popup: every range in the popup's Bible and, when asked, in the
//     extra Bibles of "popup.extra.bibles" (each Bible once, the popup's own
//     first), each range optionally under a title line that links to it;
//   * the clipboard monitor: per range a checkpoint "_QV_CMBCVR:" ...
//     (DocVocab::ClipRefCheckpointTag), the reference in parentheses and the
//     verses.
//
// The extra Bibles of a popup are drawn with the parsing state prepared for
// the popup's own Bible (its tag rules and dictionaries); only the font
// changes per Bible. Their verses carry their own Bible's title in their
// tags all the same.
//
// User-interface thread only; one render at a time (the verse inserter's
// callback objects are shared).

#include "qvRichDoc.h"
#include "qvVersification.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

class QTextTable;
class TVolume;
using TVolumes = QList<TVolume*>;

// The verse-list view's style sheet. Text styles: 0 "Verse References Links"
// (green, bold, 9 pt, link), 1 "Verse numbers" (maroon, bold, 7 pt, raised),
// 2 "Module Name" (grey, italic, 8 pt), 3 "Simple Text" (10 pt). Paragraph
// styles: 0 "VerseListText" (indents 3 and 3, 2 before and after, line
// spacing 2), 1 "VerseListTextR2L" (the same, right aligned, right to left).
std::shared_ptr<TRichStyleSheet> NewVerseListStyleSheet();
inline constexpr int VL_TS_REF_LINK = 0;
inline constexpr int VL_TS_VERSE_NUMBERS = 1;
inline constexpr int VL_TS_MODULE_NAME = 2;
inline constexpr int VL_TS_SIMPLE_TEXT = 3;
inline constexpr int VL_PS_TEXT = 0;
inline constexpr int VL_PS_TEXT_R2L = 1;

// A verse list into rv (a document of the verse-list sheet). VLRecs[i].volIdx
// names an element of vols; an entry naming none is drawn without verses.
// No entries: the localized help text "rc_html_verse_list_default" alone.
void RenderVerseList(TRichDoc& rv, const TVLRecs& VLRecs, const TVolumes& vols, const QString& iniSection,
                     int columns, bool userFormatting);

// RenderVerseList in steps: each Step draws the next entries (entries < 0:
// all that are left) and is true once the last one is in; the document is
// then the same, but for the numbering of the styles the verses added
// (each step gives its own sub- and superscript styles their larger size).
// With from > 0 (one column only) rv holds entries 0 .. from-1 as drawn
// for this list and nothing after them, and the drawing goes on from
// there. Nothing else may change rv meanwhile.
class TVerseListRender {
public:
    TVerseListRender(TRichDoc& rv, const TVLRecs& VLRecs, const TVolumes& vols, const QString& iniSection,
                     int columns, bool userFormatting, int from = 0);
    ~TVerseListRender();
    TVerseListRender(const TVerseListRender&) = delete;
    TVerseListRender& operator=(const TVerseListRender&) = delete;
    bool Step(int entries);
    // The next entry to draw, and the entries in all.
    int Next() const;
    int Count() const;
    bool Finished() const;
    // The table of two or more columns; null with one.
    QTextTable* Table() const;

private:
    struct TState;
    std::unique_ptr<TState> d;
};

// Cuts a list drawn in one column back to its entries before entry: from
// the paragraph that starts entry on. False (nothing cut) when no paragraph
// starts with it.
bool CutVerseListFrom(TRichDoc& rv, int entry);

// The list of stored verse lists: (title, list id) per line. An empty list
// leaves the document as it was.
void RenderVerseListContents(TRichDoc& rv, const QList<std::pair<QString, int>>& VLs);

// The hover popup of verse references into rv (a document of the Bible style
// sheet; cleared first). bvIniSection is the view's section (empty: the
// popup options of "general" alone); dsvIniSection the search view's section
// when BibleSearch. A whole-chapter range (verse 0, no end) shows the whole
// chapter.
void RenderVersesForPopup_Multi(TRichDoc& rv, TVolume* vol, TBCVRs bcvrs, const TVsRefArray& vss,
                                const QString& bvIniSection, bool addHeader, bool AllowExtraVols, bool BibleSearch,
                                const QString& dsvIniSection, bool IgnoreGlobalVerRefPopSet);
// The Bibles a popup of vol shows, in order (see RenderVersesForPopup_Multi):
// vol, then with AllowExtraVols the Bibles named in "popup.extra.bibles" of
// "general" (unless "popup.extra.bibles.shift" is on and shiftHeld is not),
// each once.
TVolumes PopupVolumes(TVolume* vol, bool AllowExtraVols, bool shiftHeld);

// The clipboard monitor's verses: appended to rv (a document of the Bible
// style sheet). An empty iniSection is "general". Initialize: every text
// style gets the section's font for other texts first.
void RenderVersesForCM(TRichDoc& rv, TVolume* vol, const TBCVRs& bcvrs, bool Initialize, QString iniSection,
                       int BRefIdx);

// The same for many references into one document, one Add per reference.
// A copied text may hold thousands of them: what concerns the whole
// document (its unused styles dropped, its direction, the fonts of its
// styles) is done once, when the drawing starts, and each Bible's parsing
// state is prepared once, so the cost grows with the references, never
// with the document drawn before them. The document has no page while the
// object lives, so that its layout leaves the edits alone (laid out once,
// when the object ends); with oneEdit, all of it is one edit, else the
// caller makes its own. Nothing else may change it meanwhile but appends at
// its end.
class TCMVerseRender {
public:
    TCMVerseRender(TRichDoc& rv, QString iniSection, bool Initialize, bool oneEdit = true);
    ~TCMVerseRender();
    TCMVerseRender(const TCMVerseRender&) = delete;
    TCMVerseRender& operator=(const TCMVerseRender&) = delete;
    // The ranges of reference BRefIdx in vol (none: the ranges without
    // their verses) after what the document holds.
    void Add(TVolume* vol, const TBCVRs& bcvrs, int BRefIdx);

private:
    struct TState;
    std::unique_ptr<TState> d;
};
