#pragma once
// Chapter rendering: a chapter, or any range of verses, of one or several
// Bibles turned into the document of a Bible view or popup.
//
// The document, top to bottom:
//   * the header (with headerFooter): between two checkpoints named
//     "_HEADER_SECTION_", a table "bible_view_header_table" with the book
//     and chapter on the left and links to every chapter of the book;
//   * per verse: reading-plan start marker, the Bible's headings, a
//     paragraph start (or the paragraph runs on), an unnamed checkpoint
//     "_QV_VLIDX:" + the verse's number counted from the first verse of the
//     chapter where the range starts, the verse number, the verse itself
//     (qvVerseInsert.h), the cross references listed after it, links to the
//     commentaries that cover it, inline commentary entries, the
//     reading-plan stop marker and the paragraph mark that follows it;
//   * the checkpoint "_QV_VLIDX:-1" after the last verse, footnotes
//     collected for the bottom, and the footer (with headerFooter): links to
//     the previous chapter, the top and the next chapter between two
//     checkpoints named "_FOOTER_SECTION_".
// Names and tags come from the rendered-document vocabulary
// (qvDocVocabulary.h); views find verses by them.
//
// Layouts. One Bible without commentaries beside the verses runs down the
// document (the flow layout, rendered here in full). Several Bibles, or
// commentary entries beside the verses, go into a table instead; that
// layout belongs to the parallel renderer (qvParallel.h), which the renderer
// calls at the steps that differ.
//
// At most 1,001 verses are rendered: a longer range is cut after the first
// verse + 1000.
//
// User-interface thread only; one render at a time (the verse inserter's
// callback objects are shared).

#include "qvParsingHelper.h"
#include "qvRichDoc.h"
#include "qvVersification.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TModule;
class TVolume;
using TVolumes = QList<TVolume*>;

// What the renderer reads of one day of a reading plan: the plan module,
// the session id, its reading items (ranges in storage form), whether it
// is done, and its day (null when none). The book modules keep the
// sessions themselves; a view hands the first one of the day here.
struct TRenderReadingSession {
    TModule* RP = nullptr;
    int sid = 0;
    QStringList URLs;
    bool done = false;
    QDate day;
};
using TRenderReadingSessions = QList<TRenderReadingSession>;

// The working values of one render, shared with the table layout.
struct TChapterRender {
    TRichDoc& rv;
    const TVolumes& vols;
    TParsingHelper& PH;
    // The caller's verse references (a shared copy): the table layout
    // appends the records of the word comparison before the verses go in.
    TVsRefArray vss;
    int fromVi = 0;
    int toVi = 0;
    int ci = 0;      // global chapter index of the range start
    int bi = 0;      // its book
    int offset = 0;  // global index of chapter ci's first verse, minus 1
    bool multiVertical = false;
    int StandardTextStylesCount = 0;
    int StandardParaStylesCount = 0;
};

// ---- Inline commentary entries, in either layout ----

// The entry of commentary md for verse bcv shown inline (its range in
// matched), 0 for none and for a commentary that cannot be read now (another
// program holds the file, or it is damaged): the chapter comes without it.
int InlineCommentaryEntry(TModule* md, const TBCV& bcv, TBCVR& matched);

// Draws entry tid of commentary md at the end of part the way both layouts
// show an inline commentary: the topic with the reader's default fonts and
// its "[self]" links pointing at md; when BFO.inlineCmtsLightenPerc is 0 or
// more, its items on private copies of the styles the sheet held before the
// render (so the Bible text keeps its look), lightened by
// LightenInlineCommentary. The entry's items (unnumbered).
QList<TRichItem> AddInlineCommentaryEntry(TChapterRender& R, const TRichPart& part, TModule* md, int tid);

// The text colours of an entry's items take the luminance
// (lightenPerc + 1) x 15 + 80 on the 0..240 HLS scale, hue and saturation
// kept (GlobalUtils::SetLuma); nothing with a negative lightenPerc.
//
// A text style is lightened once. The mark is its next-style number, which
// nothing else in the renderer sets: -1 until the style is lightened, 0
// after. A style met again, shared with an earlier entry or found again by
// its look in a later render (the sheet keeps its styles), already has the
// step's luminance, and a second pass is not harmless: the HLS round trip
// rounds hue and saturation, so about one colour in twelve moves by a unit
// each time. Link styles are lightened whenever an entry uses them, marked
// or not.
void LightenInlineCommentary(TRichDoc& rv, const QList<TRichItem>& items, int lightenPerc);

// The whole chapter of vss's first verse of one Bible.
void RenderChapter(TRichDoc& rv, TVolume* vol, const TVsRefArray& vss, TParsingHelper& PH,
                   const TRenderReadingSessions& RPSs = {});
// The whole chapter of vss's first verse (in interlinear verse mode the
// verse and InterlVerRangePlus verses on either side), after PrepareRV for
// the first Bible. vss must not be empty. The document's text option wraps,
// except in interlinear verse mode without "dbv.interl.wordwrap" of the
// view's section; an editor showing it must take that wrap mode over.
void RenderChapter(TRichDoc& rv, const TVolumes& vols, const TVsRefArray& vss, TParsingHelper& PH,
                   const TRenderReadingSessions& RPSs = {});

// The chapter RenderChapter renders, in two steps: its beginning, which a
// view shows at once, and the rest, appended to the same document a moment
// later. The beginning is the document of the whole chapter down to the
// verse it is cut after, without what ends a chapter (the end checkpoint,
// the footnotes, the footer); the rest makes the document the whole
// chapter's, as RenderChapter makes it. Every line before the one where the
// last verse of the beginning starts keeps its text and its place, whether
// verses run on in paragraphs or stand one per line: nothing a reader sees
// above that verse moves when the rest comes.
//
// Between the two steps the render keeps the document, the parsing state
// and the Bibles by reference: nothing else renders with that state, the
// document stays, and nobody but Rest appends to it.
class TChapterSteps {
public:
    TChapterSteps(TRichDoc& rv, const TVolumes& vols, const TVsRefArray& vss, TParsingHelper& PH,
                  const TRenderReadingSessions& RPSs = {});
    ~TChapterSteps();
    TChapterSteps(const TChapterSteps&) = delete;
    TChapterSteps& operator=(const TChapterSteps&) = delete;

    // Renders the chapter down to verse lastVi (a global verse index),
    // never before vss's first verse nor after fewer than two verses. The
    // whole chapter, and true, when lastVi is 0 or at or past the chapter's
    // last verse, and where a render cannot be cut: interlinear verse mode,
    // several Bibles or commentary entries beside or among the verses.
    bool Begin(int lastVi);
    // The same, cut after the first verse, from the one moved to on and
    // never after a single verse, past which the document holds an amount
    // of text (TextAmount with lineChars) of chars from where the verse
    // moved to begins: a beginning that fills a reader whatever the length
    // of the chapter's verses. The whole chapter, and true, when chars is
    // 0, when no verse before the last gets there, and where Begin renders
    // whole.
    bool BeginFilling(int chars, int lineChars = 0);
    // Whether the document holds the whole chapter.
    bool Whole() const;
    // The last verse (a global index) of the beginning; 0 when whole.
    int LastVerse() const;
    // The document position where verse vi (a global index) of the
    // beginning starts, at the item its checkpoint marks; -1 for a verse not
    // rendered, and in a layout that cannot be cut. Found without walking
    // the document's items.
    int VerseStart(int vi) const;
    // Appends the rest of the chapter (nothing when it is whole).
    void Rest();

private:
    struct TData;
    std::unique_ptr<TData> d;
};
// The amount of text of a document from position from on, a measure of the
// room it takes: its characters, each paragraph rounded up to whole lines of
// lineChars characters (none when lineChars is 0).
int TextAmount(const QTextDocument& doc, int from, int lineChars);

// One Bible, no reading-plan markers.
void RenderVersesAsChapter(TRichDoc& rv, TVolume* vol, const TBCVR& range, const TVsRefArray& vss,
                           TParsingHelper& PH, bool AdjustSubSupFontSize);
// The renderer. Besides the document the caller gets PH.BVHeaderTableItemNo
// and PH.BVTableItemNo (-1 when absent), the collected footnotes and
// PH.AncientDataNeedsCheck.
void RenderVersesAsChapter(TRichDoc& rv, const TVolumes& vols, const TBCVR& range, const TVsRefArray& vss,
                           TParsingHelper& PH, bool AdjustSubSupFontSize, const TRenderReadingSessions& RPSs);

// The verse number of vi in a document of chapter ci: its number within the
// chapter, or "chapter:verse" for a verse of a later chapter (with the
// book's short name first for chapter 1, verse 1 when asked); empty when
// numbers are not shown.
QString GetVerseNumberString(int vi, int ci, bool addBookForCh1Vs1, bool ShowVerseNumbers);
