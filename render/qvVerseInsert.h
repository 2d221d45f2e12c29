#pragma once
// Verse insertion: the text of one verse of one Bible appended to a part of
// a rich-text document (the document itself or a table cell). Every
// renderer goes through AddVerse: chapters, parallel tables, verse lists,
// popups, the clipboard monitor and copies.
//
// The road of one verse:
//   1. the verse line is read through the Bible volume with the reader's
//      highlights and the search hits of the verse written in as HTML
//      formatting tags (qvHtmlFmt.h);
//   2. paragraph tags and titles are cleaned as the display options ask,
//      with titles, footnotes and note blocks folded away meanwhile
//      (Filters::MuteNonVerseParts), so that nothing inside them changes;
//   3. the markup is converted to RTF (qvMarkupRtf.h) and loaded after the
//      items already in the part: the converted text and the state's font
//      and colour tables go to the RTF reader as pieces, so the verse is
//      never written out as a whole RTF document and read back; while a
//      render draws sub- and superscripts larger, their styles are made at
//      that size here (TParsingHelper::SubSupStyles);
//   4. the loaded items join the line they continue (the verse number or
//      paragraph start the renderer wrote first), take its paragraph and
//      direction, and get the verse and the Bible in their tags.
//
// The converter's colour table grows while a verse is converted (colours of
// search hits, fonts and spans); those entries belong to the verse's own
// RTF only, so the table is cut back to its old length afterwards.
//
// Hidden toggle blocks. A toggle block ("ST" or "NB" with a "toggle" the
// reader did not switch on) is dropped with everything in it, note blocks
// included. The converter keeps a single flag for "dropping a toggle
// block", which the end tag of a nested note block clears early; the text
// after the block was then dropped too. The verse path therefore counts
// nesting itself (see ToggleDepthCallback in the .cpp), so a hidden block
// ends at its own end tag.
//
// User-interface thread only: CurrentCxPxText and the callback objects are
// shared by the unit and not protected.

#include "qvParsingHelper.h"
#include "qvRichDoc.h"
#include "qvVersification.h"

#include <QString>

#include <vector>

class TMatch;
class TVolume;

// The search-hit and comparison record of vss for verse vi of vol: the first
// one in array order; an empty record when there is none.
TVsRef HighlightInfoExists(int vi, const TVsRefArray& vss, const TVolume* vol);

// Appends verse bcv of vol to part rvd of rv.
//   vss        search hits and comparison data (may be empty)
//   viChp      the number the interlinear stacks use for the verse (in an
//              interlinear view the new items are regrouped into word
//              stacks, Interl::AddSubInterlinears)
//   xtraTag    when not empty, added to the tag of every new item
//   DefFontSize base size in points of the verse's RTF
// The part must already hold at least one item (a paragraph start, a verse
// number or a reference): the verse joins that item's line. A Bible that
// stays busy gives an empty verse. Conversion and loading errors pass to
// the caller.
void AddVerse(TRichDoc& rv, const TRichPart& rvd, TBCV bcv, const TVsRefArray& vss, TVolume* vol,
              TParsingHelper& PH, int viChp, const QString& xtraTag, int DefFontSize);

// The replacement of runs of paragraph tags of one verse. Runs are handled
// from the first to the last; each sees the text before it with the earlier
// runs already replaced.
//
// The blanks on either side are those of the text without its tags (as
// Filters::stripAllTags5 leaves it): the last character shown before the
// run, with the runs before it replaced, and the first one shown after it.
// Both are kept as the text is handled, so that a verse costs its length
// and not its length times its runs (an old sample Bible held the whole of
// Daniel, some hundred paragraphs, in one verse).
class TReCB {
public:
    // Starts a new text: the runs found in it are replaced in order.
    void Reset(const QString& text);
    // The replacement of one run (a match of TParsingHelper::RegExNLs in the
    // text given to Reset): the run without its tags; when that is empty and
    // no blank stands on either side, an empty note block "<NB> <Nb>" keeps
    // the words on both sides apart.
    QString CxPxCB(const TMatch& m);
    // The text with every run handled so far replaced.
    QString Text() const;

private:
    void Append(QStringView s);
    QChar FirstShownFrom(qsizetype pos);

    QString FOriginal;
    qsizetype FDone = 0;  // the original text up to here is handled
    QString FText;        // the handled text, its runs replaced
    bool FInTag = false;  // FText ends inside a tag
    QChar FLastShown;     // the last character of FText outside tags (null: none)
    // The first character shown in FOriginal from each position on, when
    // the text from there is read from outside a tag (FShownOut) or from
    // inside one (FShownIn); made with the first run.
    std::vector<char16_t> FShownOut, FShownIn;
};

// As many U+FEFF as group 1 of the match has characters.
QString RegExSpacesEval(const TMatch& m);

