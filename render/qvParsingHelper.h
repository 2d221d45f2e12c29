#pragma once
// The parsing state of one conversion of Bible text into rich text, and the
// display options it converts under.
//
// Every conversion of verse text (a chapter, a parallel table, a popup, a
// verse list, a copy, a search view's statistics) runs against one
// TParsingHelper. It holds
//   * the display options (BFO, a TBibleFormatOptions record);
//   * what the conversion needs of the Bible being converted: its font, tag
//     rules, Strong's formats, dictionaries, size and direction (the Vol*
//     fields);
//   * the RTF colour and font tables of the document being built;
//   * the regular expressions the converter and the verse inserter use;
//   * the running state of one chapter and one verse: footnote and
//     cross-reference counters, collected footnote and cross-reference texts,
//     the heading state.
//
// Life of a state: created empty by its owner (a view, a copy operation, a
// popup or verse-list rendering, a search), filled by the render preparation
// (qvRenderPrep.h) from a view's settings and refilled whenever they change,
// ChapterReset before each chapter or range and VerseReset before each verse
// (both called by the renderers), freed by its owner.
//
// The colour table. The preparation lays down entries 0..14 (their meaning is
// fixed: "\cf3" is always the Strong's colour, see AddDefaultColors); a
// conversion appends further entries as it meets colours (search-hit
// highlights, font and span colours) and the verse inserter cuts the list
// back to its length before the verse, so entries never move while a
// document is built. The font table is built the same way: entries 0..5 come
// from the options (BuildRTF), names met in font tags are appended to fonts
// and become entries 6 onward.
//
// The regular expressions. All are fixed patterns of ours, compiled once per
// run and shared by every state (a compiled pattern is immutable; copies of
// a TRegExx share it). They are matched against module text, so they run
// under the limits of untrusted input: a verse built to make one of them
// backtrack without end gives "no match" instead of a frozen view. Four of
// them are the lazy forms (every quantifier but a final one made lazy) of
// greedy originals; they are written out in qvParsingHelper.cpp, and the tests
// check each against GlobalUtils::RegexMakeUnGreedy of its original.
//
// Threads: a state belongs to one owner and one thread at a time. The Bible
// search uses its own state on its worker thread; views use theirs on the
// user-interface thread.

#include "qvColors.h"
#include "qvFilters.h"
#include "qvModule.h"
#include "qvRegExHelper.h"
#include "qvURLs.h"
#include "qvVersification.h"
#include "qvVolume.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TMemIniFile;
class TBHeadings;
class TBibleHL;
class TBParas;
class TBXrefs;
class TStrongDictionary;
class TRtfPieceReader;
struct TRtfSubSupStyles;

// Where footnotes appear: a superscript mark that opens the note in a popup;
// the note inline at its place; the notes after the verse on the same line;
// after the verse on a new line; collected for the bottom of the chapter; in
// a second table column beside the verse.
enum TFootnotesStyle { FNS_LINK, FNS_INLINE, FNS_AFTER, FNS_AFTER_NL, FNS_BOTTOM, FNS_SIDE };

// How the cross references of the text appear: a superscript mark linking to
// the verses; the reference written inline; a mark in the text and the
// references after the verse; dropped.
enum TXRefsStyle { XRS_LINK, XRS_INLINE, XRS_AFTER, XRS_AFTER_NO_LINKS };

// Marks of cross references: "*"; letters restarting per verse; letters
// running through the chapter; numbers restarting per verse; numbers running
// through the chapter.
enum TXRefsNumbering { XRN_DEFAULT, XRN_ALPHA_VERSE, XRN_ALPHA_CHAPTER, XRN_NUM_VERSE, XRN_NUM_CHAPTER };

// The display options of one conversion. A plain record copied by value.
// Font sizes are RTF half-points (as written after "\fs"); colours TColor
// values; module ids are ids of book modules (ids that name no loaded module,
// such as the placeholders "[strong]" or "[morph]", are resolved when a link
// is followed). The objects it points to are borrowed from their managers and
// never freed through it.
struct TBibleFormatOptions {
    // Interlinear mode: word stacks; the ".int" variants of the Strong's,
    // morphology and lemma options apply.
    bool Interlinear = false;
    bool InterlVer = false;       // interlinear limited to the current verse and its neighbours
    int InterlVerRangePlus = 0;   // verses before and after the current one with InterlVer

    bool strong = false;          // Strong's numbers shown
    bool strongCTRL = false;      // their popups only with Ctrl held
    QString strongInstead;        // shown in place of each number; empty: the number
    int strongFontSize = 0;
    QString strongFormat;         // one "%s"; empty: the default format
    bool morph = false;
    bool morphCTRL = false;
    QString morphInstead;
    int morphFontSize = 0;
    int morphCase = 0;            // 0 as written, 1 lower case, 2 upper case
    QString morphFormat;
    bool lemma = false;
    bool lemmaCTRL = false;
    QString lemmaInstead;
    int lemmaFontSize = 0;
    QString lemmaFormat;
    bool lemtransl = false;       // transliterated lemmas
    bool lemtranslCTRL = false;
    int lemtranslFontSize = 0;
    QString lemtranslFormat;
    bool origgloss = false;       // glosses of the original-language words
    bool origglossCTRL = false;
    int origglossFontSize = 0;
    QString origglossFormat;
    bool origtransl = false;      // transliterations of the original-language words
    bool origtranslCTRL = false;
    int origtranslFontSize = 0;
    QString origtranslFormat;

    bool footnotes = false;
    bool xrefs = false;           // the text's own cross references
    bool addedItalics = false;    // added words (FI) in italics
    bool addedBrackets = false;   // added words between "[" and "]"
    bool headerFooter = false;
    bool paragraphMode = false;   // verses run on as paragraphs
    bool OTQuotes = false;        // Old Testament quotations (FO) in bold
    bool nbeFontStandard = false; // non-biblical elements (font 4) use the "others" font

    TColor defClr = 0;
    TColor hoverClr = 0;
    TColor linkClr = 0;
    TColor headerClr = 0;
    TColor strongClr = 0;
    TColor footnotesClr = 0;
    TColor xrefsClr = 0;
    TColor morphClr = 0;
    TColor lemmaClr = 0;
    TColor lemtranslClr = 0;
    TColor origtranslClr = 0;
    TColor origglossClr = 0;
    bool woj = false;             // words of Jesus (FR) in their colour
    TColor wojClr = 0;
    TColor addedClr = 0;
    TColor relCmtsClr = 0;
    TColor OTQuotesColor = 0;
    bool ThickUnderline = false;  // underlines from span styles drawn thick

    bool showHeadings = false;
    TBHeadings* headings = nullptr;     // the reader's alternative headings, or none
    TColor headingsClr = 0;
    bool headingsHideOriginal = false;  // the Bible's own headings are replaced
    TBibleHL* UF = nullptr;             // the reader's highlights, or none
    bool showUserFormatting = false;
    bool showParas = false;
    TBParas* paras = nullptr;           // the paragraph marks to apply, or none
    bool parUseAltClr = false;
    TColor parAltClr = 0;
    TColor compPerCharClr = 0;
    int defFontSize = 0;          // points
    QString defFont;              // the view's font (font table entry 5)
    QString othersFont;           // non-biblical elements (entry 1)
    QString greekFont;            // entry 2
    QString hebrewFont;           // entry 3
    bool noHighlightInGrabMode = false;

    TFootnotesStyle fnStyle = FNS_LINK;
    TXRefsStyle xrefsStyle = XRS_LINK;
    TXRefsNumbering xrefsNumbering = XRN_DEFAULT;
    bool xrefsBidi = false;       // references that point to the verse are shown too
    bool xrefsMerge = false;      // adjacent references merge into one mark
    QString xrefsBidiPattern;     // one "%s" for such references; fill with GlobalUtils::FormatSafe
    QList<TBXrefs*> xrefsOverlay; // the reader's sets shown with the text
    bool xrefsHideOriginal = false;

    bool showInlineCmts = false;
    bool inlineCmtsAfter = false;       // entries follow their verse (else precede it)
    bool inlineCmtsMergeCells = false;
    TModules inlineCmts;
    bool useInlineCmtsAltLineColor = false;
    TColor inlineCmtsAltLineColor = 0;
    int inlineCmtsIndent = 0;
    bool inlineCmtsTitle = false;
    TColor inlineCmtsTitleBackClr = 0;
    TColor inlineCmtsTitleClr = 0;
    int inlineCmtsLightenPerc = 0;      // step 0..8 (10 % .. 90 %); -1: not lightened
    bool showRelCmts = false;           // links to commentaries that cover the verse
    TLinkStyle relCmtsLinkStyle = LS_NEVER;
    TModules relCmts;

    QString strongHModuleID;
    QString strongGModuleID;
    // When set, Strong's numbers are shown as the original word from these.
    TStrongDictionary* strongHDCT = nullptr;
    TStrongDictionary* strongGDCT = nullptr;
    bool strongUseOrigFont = false;
    QStringList strongToHL;             // search hits: "G" or "H" and the digits
    QString morphModuleID;
    QStringList morphToHL;              // search hits: morphology queries
    bool morphToHLIgnoreCase = false;
    bool morphToHLIgnoreDiacritics = false;
    QString lemmaHModuleID;
    QString lemmaGModuleID;
    bool lemmaUseOrigFont = false;
    bool lemtranslUseNBFont = false;    // the view's font (entry 5) instead of entry 1
    bool origtranslUseNBFont = false;
    bool origglossUseNBFont = false;
    QString origglossHModuleId;
    QString origglossGModuleId;
    bool origglossFirstOnly = false;

    // Conversion state: the text of the current toggle block is being
    // dropped, and how many toggle and note blocks are open inside that
    // stretch (a note block inside a hidden toggle block must not end it).
    bool NBRemoveBetween = false;
    int NBRemoveDepth = 0;
    // The one-letter toggles the reader switched on for the Bible.
    QString SwitchableKeysActive;
    bool showVerseNumbers = false;
    // Untagged Greek or Hebrew text is split into clickable words.
    bool AutoSplitWords = false;
};

// A stack of texts: push appends, pop takes the last one off. Popping an
// empty stack is a programming error and raises.
class TStringStack {
public:
    void push(const QString& s) { FItems.append(s); }
    QString pop();
    int count() const { return int(FItems.size()); }
    bool isEmpty() const { return FItems.isEmpty(); }
    void clear() { FItems.clear(); }

private:
    QStringList FItems;
};

// The in-memory dictionary that holds the texts of footnotes shown as popup
// links. A link "qv://" + ModuleID() + "?tid=" + topic id opens the note.
// By default it is an in-memory dictionary (qvMemDictionary.h) registered
// with the module manager, which resolves such links by id; the render
// services (NewFootnoteDictionary, qvRenderServices.h) may make another kind
// (tests).
class TFootnoteDictionary {
public:
    virtual ~TFootnoteDictionary() = default;
    virtual QString ModuleID() const = 0;
    // The id of the new topic.
    virtual int AddTopic(const QString& subject, const QString& content) = 0;
    // Removes every topic.
    virtual void Clear() = 0;
};

class TParsingHelper {
public:
    // An empty state: empty colour and font tables, the compiled patterns,
    // no footnote dictionary, TestAncientDataOnStartup set, everything else
    // zero, empty, false or null.
    TParsingHelper();
    ~TParsingHelper();
    TParsingHelper(const TParsingHelper&) = delete;
    TParsingHelper& operator=(const TParsingHelper&) = delete;

    // Before each chapter or range: the collected footnote and
    // cross-reference texts and the stack emptied, both counters 0, the
    // footnote dictionary emptied when there is one.
    void ChapterReset();
    // Before each verse: XRefsInline emptied, HasFootnotes and HasXRefs
    // cleared, the cross-reference counter restarted for the per-verse
    // numberings, IgnoreFirstHeadingsForVerse 0, TextFoundOutsideOfTags set.
    void VerseReset();

    // Whether the named display toggle is on. Empty: true. A leading "^"
    // negates the answer (a lone "^" is the one-letter key "^"). The names
    // "footnotes", "xrefs", "cmts", "strong", "morph", "lemma", "lemtransl",
    // "origgloss", "origtransl", "interlinear", "woj", "added", "headings",
    // "paragraphs" and "verse.number" (any case) answer their option; a
    // one-letter name answers whether its lower-case form occurs in
    // BFO.SwitchableKeysActive; any other name is a toggle nobody switched
    // on: false (true with "^").
    bool IsToggleActive(const QString& toggle) const;
    // IsToggleActive of this state, in the form the Bible store takes. The
    // state must outlive the callback's use.
    TToggleActiveCallback ToggleCallback() const;

    // The footnote dictionary, made on first need.
    TFootnoteDictionary* EnsureFDct();

    // The entry of the colour in the colour table: the first equal entry, or
    // a new one appended.
    int FindOrAddColor(TColor color);
    // The index in fonts of the name (compared without case), appended when
    // missing. The font table entry is the index + 6.
    int FindOrAddFont(const QString& name);

    // ---- Conversion (qvMarkupRtf.cpp) ----

    // Converts the markup of a verse, heading or note with the callback
    // (none: gbf2rtfCB_0 of this state); with allow, footnotes and cross
    // references met are collected.
    QString tags2rtfPH(const QString& text, bool allow, const TagCallbackFunction& callback = {});
    TagCallbackAction gbf2rtfCB_0(QStringView tag, QString& replacement);
    // An RTF document around the converted body, with this state's font and
    // colour tables; size in points.
    QString BuildRTF(const QString& body, int size);
    // The same document handed to a piece reader: the tables as values and
    // the body as it is, nothing joined into one text and read again.
    void FeedRTF(TRtfPieceReader& reader, const QString& body, int size);
    // The markup of a verse converted and handed to a piece reader as it is
    // converted: its text as text (neither escaped nor read as RTF), each
    // tag's replacement as RTF; the document is the one FeedRTF makes of
    // TrimLeftZWNBSP(tags2rtfPH(EscapeRTFSpecialChars(markup), true)).
    // Footnotes and cross references are reworked stretch by stretch. A
    // verse with notes beside its text, or that needs a second scan for a
    // link, is put together as that RTF text and fed with FeedRTF.
    void FeedMarkup(TRtfPieceReader& reader, const QString& markup, int size);
    // The header and tables of FeedRTF's document and the body's opening
    // group, up to where the body begins.
    void FeedHeader(TRtfPieceReader& reader, int size);
    QString HeadingToRTF(const QString& text, int level, bool r2l);
    QString AddSplitTagsToWords(const QString& text);

    // ---- Footnotes and cross references (qvFootnotes.cpp) ----

    QString ParseFootnotes(const QString& text);
    QString ParseXRefs(const QString& text);
    QString FootnotesEval(const TMatch& m);
    QString XRefsEval(const TMatch& m);
    QString XRefsMergedEval(const TMatch& m);
    QString XRefsGetNextIndexQuote();

    // ---- Chapter state ----

    int FnCount = 0;     // footnotes numbered so far in the chapter
    int XRefsCount = 0;  // cross-reference marks given (per verse or chapter)
    // Made on first need (EnsureFDct), emptied per chapter.
    std::unique_ptr<TFootnoteDictionary> FDct;

    // ---- Where the options came from ----

    TMemIniFile* ini = nullptr;  // borrowed
    QString iniSection;          // the view's settings section

    // ---- Document ----

    TColor BackColor = 0;
    bool DarkBackground = false;   // selects the dark highlight palette
    TColor CompBaseColor = 0;      // comparison colour of the base translation
    TColor CompSecColor = 0;       // comparison colour of the others
    bool ShowHeaderInParallel = false;
    bool MultiVertical = false;    // parallel translations stacked vertically
    bool ShowHeaderWithCmts = false;

    // Footnote texts collected for after the verse or the chapter, saved on
    // the stack around nested conversions.
    QString FootnotesSideText;
    TStringStack FootnotesSideTextStack;
    QString XRefsSideText;         // cross references collected for XRS_AFTER
    QList<TBCV> XRefsInline;       // first location of each cross reference of the verse

    TBibleFormatOptions BFO;

    // The RTF colour table ("\cf" n is entry n) and the extra font names
    // (font table entry n + 6 is fonts[n]).
    QList<TColor> colors;
    QStringList fonts;

    bool HasFootnotes = false;  // the conversion kept a footnote tag
    bool HasXRefs = false;      // the conversion kept a cross-reference tag

    // One footnote: group 1 the attributes, group 2 the note text.
    TRegExx RegExFn;
    // One cross-reference tag: groups 2..4 book, chapter, verse; 6 the range
    // separator; 7 the end number; "tags" the attributes.
    TRegExx RegExXRefs;
    // A run of cross-reference tags.
    TRegExx RegExXRefsMerged;

    // ---- The Bible being converted ----

    QString VolFont;
    TParseRules VolTagRules;  // applied to each tag before conversion
    QString VolUntranslatedStrongFormat;    // one "%s"; fill with GlobalUtils::FormatSafe
    QString VolSameWordAsPrevStrongFormat;  // one "%s"; fill with GlobalUtils::FormatSafe
    bool VolNoTags = false;   // the text carries no markup: unknown tags are text
    QString VolStrongsHDct, VolStrongsGDct, VolMorphDct, VolLemmaHDct, VolLemmaGDct;
    bool VolMorphCaseSensitive = false;
    int VolRelativeFontSize = 0;  // points added to sizes in this Bible
    bool VolR2L = false;

    // ---- Conversion state ----

    bool ParsingFootnotes = false;          // between a footnote's start and end tag
    bool TestAncientDataOnStartup = true;   // word-database readiness still to be tested once
    bool AncientDataNeedsCheck = false;     // glosses shown while a word database was not ready
    int IgnoreFirstHeadingsForVerse = 0;    // the Bible's own headings still to drop in the verse
    bool TextFoundOutsideOfTags = false;    // decides the paragraph break before a heading

    // ---- Patterns of the verse inserter ----

    TRegExx RegExNLs;            // a run of paragraph and line tags
    TRegExx RegExNL2s;           // paragraph tags at the end of a verse
    TRegExx RegExSpaces;         // white space after white space
    TRegExx RegExTSs;            // titles inside a verse
    TRegExx RegExEndingNBs;      // an empty note block at the end
    TRegExx RegExNLsFirstNBFix;  // an empty note block at the start or after a title

    // How a verse's converted text reaches the document. The verse inserter
    // hands the converted pieces to the RTF reader as they are converted
    // (FeedMarkup: text as text, replacements as RTF); with
    // VerseThroughRtfText the verse is converted into one RTF document that
    // is written out and read back instead (the older road, kept to prove
    // both give the same document).
    bool VerseThroughRtfText = false;
    // While a render draws sub- and superscripts larger (set by the
    // renderer for its run, null otherwise): the styles the verses' text
    // gets them from, made at the larger size (qvRtfReader.h).
    TRtfSubSupStyles* SubSupStyles = nullptr;
    // While a chapter render runs (set by the renderer for its run, null
    // otherwise): the RTF of each Strong's number tag made so far. Its
    // options do not change during a run, and a chapter names the same
    // numbers again and again.
    QHash<QString, QString>* StrongRtfCache = nullptr;

    int VerseIndex = 0;           // global index of the verse being converted
    int BVTableItemNo = 0;        // item number of the Bible table in the document
    int BVHeaderTableItemNo = 0;  // item number of the header table
    // Verse texts are trimmed and a trailing empty note block removed.
    bool AlwaysTrimVerses = false;

    // The RTF header (font and colour tables) BuildRTF wrote last, with the
    // names and colours it was made from: every verse of a chapter gets the
    // same header, so it is made again only when one of them changed.
    struct TRtfHeaderCache {
        bool valid = false;
        QString volFont, othersFont, greekFont, hebrewFont, defFont;
        bool nbeFontStandard = false;
        QStringList fonts;
        QList<TColor> colors;
        QString header;  // with RTF escapes
    };
    TRtfHeaderCache RtfHeaderCache;
};
