#pragma once
// Render preparation: what happens before verses are turned into a document.
//
//   * PreparePH fills a parsing state (qvParsingHelper.h) for one Bible from
//     a Bible view's settings section and section "general" of a settings
//     store. It is the one place that knows every display key ("dbv." ...),
//     its section and the default for a missing key; the options dialog
//     writes these keys.
//   * PrepareRV adjusts the editor's style sheet (a copy of the Bible style
//     sheet below) to the options and the Bible's fonts.
//   * AddDefaultColors lays down the fixed entries 0..14 of the RTF colour
//     table that the markup converter's "\cf" numbers mean.
//   * The switchable keys: the settings keys under which a view keeps, per
//     Bible, the one-letter toggles the reader switched on and those the
//     Bible offers.
//
// Strings from the settings store: a key that is missing or stored empty
// takes its default (font names, formats and dictionary ids are never taken
// as empty text by accident). Booleans and numbers that cannot be read take
// their default too. Enumerations stored out of range take their default.
//
// What the preparation asks of the book modules, the reader's own data sets
// and the original-language word databases goes through the render services
// (qvRenderServices.h); an unbound service answers as that file says.
// Bibles are found through g_volMgr.
//
// Everything here runs on the user-interface thread and keeps no state
// between calls.

#include "qvModule.h"
#include "qvParsingHelper.h"
#include "qvRenderServices.h"
#include "qvRichDoc.h"

#include <QString>
#include <QTextFormat>

#include <functional>
#include <memory>

class TMemIniFile;
class TVolume;
class TBHeadings;
class TBParas;
class TBXrefs;

// ---- The Bible style sheet ----
//
// Every Bible view, the copy window and every renderer works on a copy of
// this sheet and addresses its styles by these numbers. Fonts are Tahoma
// until PrepareRV sets the Bible's fonts; sizes in points; indents and
// spacing in pixels at 96 dots per inch.
//
// Text styles:
//   0  "Normal text"                        10 pt: plain lines, paragraph starts
//   1  "Verse numbers"                      maroon, bold, 9 pt, raised 25 %, left to right
//   2  "Book name header"                   maroon, bold, 12 pt, protected
//   3  "Chapter links (header)"             green, underlined, hover maroon, 8 pt, link
//   4  "Normal font style"                  10 pt: blanks and separators between links
//   5  "user inline notes"                  colour 2656545, 9 pt, letter spacing 1
//   6  "Chapter headings R2L"               bold, 12 pt, right to left    TS_HEADINGS1_R2L
//   7  "Chapter headings"                   bold, 12 pt                   TS_HEADINGS1
//   8  "XRefs"                              colour 16744448, 8 pt, link
//   9  "Relative Commentaries"              colour 6619338, 8 pt, link
//   10 "Bible Text"                         10 pt                         TS_BIBLE_TEXT
//   11 "Bible Text R2L"                     10 pt, right to left          TS_BIBLE_TEXT_R2L
//   12 "Chapter headings 2"                 bold, 11 pt                   TS_HEADINGS2
//   13 "Chapter headings 2 R2L"             bold, 11 pt, right to left    TS_HEADINGS2_R2L
//   14 "Chapter headings 3"                 11 pt                         TS_HEADINGS3
//   15 "Chapter headings 3 R2L"             11 pt, right to left          TS_HEADINGS3_R2L
//   16 "Chapter links (hearer) with no link" maroon, bold, 8 pt: the current chapter in the header
//   17 "CM-header Bold"                     bold, 10 pt
//   18 "CM-header Gray"                     grey, 10 pt
//   19 "CM-verse ref"                       maroon, 10 pt: clipboard-monitor references
//   20 "Reading Plan Header"                maroon, 11 pt, protected
//   21 "Compare Percent and Character Number" navy, hover blue, 9 pt, link
// Paragraph styles:
//   0  "Normal Text"                        indents 3 and 3, 5 before, 2 between lines
//   1  "Header"                             right aligned: chapter numbers of the header
//   2  "Footer"                             centred
//   3  "Inline commentaries"                5 before
//   4  "Chapter headings R2L"               12 before, right aligned, right to left   PS_HEADINGS_R2L
//   5  "Chapter headings"                   12 before                                 PS_HEADINGS
//   6  "Bible Text"                         right indent 3, 2 before and after, 2 between lines   PS_BIBLE_TEXT
//   7  "Used for new lines (<CM>)"          12 before and after
//   8  "Bible Text R2L"                     as 6, right aligned, right to left        PS_BIBLE_TEXT_R2L
//   9  "Header book name"                   no wrapping
//   10 "Used for new lnes (<CM>) R2L"       as 7, right aligned, right to left
//   11 "CM-header"                          5 before, background 16510691
//   12 "Reading plan marker - start"        right indent 5, no wrapping               PS_READINGPLAN_START
//   13 "Reading plan marker - stop"         indents 5, 6 before, 5 after, no wrapping, right tab at 500   PS_READINGPLAN_STOP
// Paragraph borders of the original sheet (the inline-commentary border
// offsets, the grey line under "CM-header", the frame of reading-plan
// markers) are not part of this document model.

// Text styles.
inline constexpr int TS_NORMAL = 0;
inline constexpr int TS_VERSE_NUMBERS = 1;
inline constexpr int TS_BOOK_NAME_HEADER = 2;
inline constexpr int TS_CHAPTER_LINKS = 3;
inline constexpr int TS_NORMAL_FONT = 4;
inline constexpr int TS_INLINE_NOTES = 5;
inline constexpr int TS_HEADINGS1_R2L = 6;
inline constexpr int TS_HEADINGS1 = 7;
inline constexpr int TS_XREFS = 8;
inline constexpr int TS_REL_CMTS = 9;
inline constexpr int TS_BIBLE_TEXT = 10;
inline constexpr int TS_BIBLE_TEXT_R2L = 11;
inline constexpr int TS_HEADINGS2 = 12;
inline constexpr int TS_HEADINGS2_R2L = 13;
inline constexpr int TS_HEADINGS3 = 14;
inline constexpr int TS_HEADINGS3_R2L = 15;
inline constexpr int TS_CHAPTER_NO_LINK = 16;
inline constexpr int TS_CM_HEADER_BOLD = 17;
inline constexpr int TS_CM_HEADER_GRAY = 18;
inline constexpr int TS_CM_VERSE_REF = 19;
inline constexpr int TS_READINGPLAN_HEADER = 20;
inline constexpr int TS_COMPARE_PERCENT = 21;
// Paragraph styles.
inline constexpr int PS_NORMAL = 0;
inline constexpr int PS_HEADER = 1;
inline constexpr int PS_FOOTER = 2;
inline constexpr int PS_INLINE_CMTS = 3;
inline constexpr int PS_HEADINGS_R2L = 4;
inline constexpr int PS_HEADINGS = 5;
inline constexpr int PS_BIBLE_TEXT = 6;
inline constexpr int PS_NEW_LINES = 7;
inline constexpr int PS_BIBLE_TEXT_R2L = 8;
inline constexpr int PS_HEADER_BOOK_NAME = 9;
inline constexpr int PS_NEW_LINES_R2L = 10;
inline constexpr int PS_CM_HEADER = 11;
inline constexpr int PS_READINGPLAN_START = 12;
inline constexpr int PS_READINGPLAN_STOP = 13;

// The leading text and paragraph styles the engine treats as fixed; styles
// from these indices on are the ones the RTF reader and the engine add while
// rendering.
inline constexpr int DEF_TEXT_STYLES = 16;
inline constexpr int DEF_PARA_STYLES = 11;

// A link style's colour under the mouse (a QColor in the style's look). Link
// styles without one, such as those the RTF reader makes for hyperlink
// fields, take the options' hoverClr.
inline constexpr int BibleHoverColorProperty = QTextFormat::UserProperty + 0x5180;

// A new sheet holding the fixed styles above.
std::shared_ptr<TRichStyleSheet> NewBibleStyleSheet();

// ---- Preparation ----

// Fills PH for the Bible vol (may be null). With a store, ini and section
// become PH's store and section and the colour table is emptied; without,
// PH's stored ones are read again and the colour table is kept. Without any
// store only the Bible's part is filled.
void PreparePH(TParsingHelper& PH, TVolume* vol, TMemIniFile* ini, const QString& section);
// The original-language part of PreparePH (Strong's numbers, morphology,
// lemmas, transliterations, glosses and their dictionaries); the popup
// renderers call it again with another section.
void PreparePH_SetStrongAndMorph(TParsingHelper& PH, TMemIniFile* ini, const QString& section, TVolume* vol);
// Clears the document and adjusts its style sheet to PH's options and the
// Bible's fonts. The verse-number size comes from PH's store (8 pt without
// one).
void PrepareRV(TRichDoc& rv, TVolume* vol, const TParsingHelper& PH);
// Appends colour table entries 0..14: defClr, addedClr, wojClr, strongClr,
// morphClr, footnotesClr, xrefsClr, headingsClr, OTQuotesColor, linkClr,
// headerClr, lemmaClr, lemtranslClr, origtranslClr, origglossClr (system
// colours resolved), then makes the whole table free of repeats, since RTF
// readers merge equal entries: a later entry equal to an earlier one moves
// one step in its blue part (up below 127, else down); at most 10,000
// comparisons.
void AddDefaultColors(TParsingHelper& PH);
// The options used without settings (copies of verses made without a view).
void DefaultFormatOptions(TBibleFormatOptions& BFO);

// ---- Switchable keys ----

// The Bible's module id; "NO_MODULEID" without a Bible.
QString GetModuleID(const TVolume* vol);
// The settings key (in the view's section) of the toggles switched on for a
// Bible: "dbv.switchable.keys." + module id, or "dbv.switchable.keys.int." +
// module id in interlinear mode. Empty without a Bible ("NO_MODULEID").
QString SwitchAbleKeysModuleID(bool Interlinear, const TVolume* vol);
QString SwitchAbleKeysModuleID(bool Interlinear, const QString& ModuleID);
// The key of the toggles the Bible offers: "dbv.user.switchable.keys.inmodule."
// + module id; empty without a Bible.
QString SwitchAbleKeysInModuleID(const TVolume* vol);
QString SwitchAbleKeysInModuleID(const QString& ModuleID);
