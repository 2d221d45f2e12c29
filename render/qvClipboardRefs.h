#pragma once
// The references of a copied text and the document the clipboard monitor
// shows for them.
//
// Cutting a text into references. The copied text is searched for runs of
// chapter-and-verse numbers (a digit, then digits, blanks, the separators
// ",-;:./", dashes and the letters a, b, c, f, ending before anything that is
// not a letter). Each run closes one part of the text: the part starts just
// after the part before it (stepping back over blanks, full stops, "I" and
// the digits of a book number such as the "1" of "1 John"), and ends one
// character after the run. Each part goes to the single-reference parser;
// a part in which it finds nothing adds no reference, and the next part then
// starts where this one started, so "Genesis 1" followed by "2 and 3" still
// reads as one reference.
//
// A run of numbers may hold the book number of the next reference: in
// "John 3:16; 1 John 2:3" the first run is "3:16; 1". The first reference then
// ends in a passage that belongs to the next one; the overlap rule drops it
// when the document is built (ClipRefForRendering), by the offsets each
// TBRef keeps:
//   * BOff: where the part for the reference starts in the text (1-based);
//   * EOff: just after the end of its number run in the text;
//   * sBOff: start, inside parsedText, of the first number element (-1: none);
//   * ndeEOff: end, inside parsedText, of the next-to-last element (-1 when
//     there are fewer than two).
//
// Cost. The reference of a part can only lie at its end (the single-
// reference pattern is anchored there) and begins a bounded distance before
// the run of number characters that ends the part, so only that tail of a
// part is read, however far back the part starts after parts that found
// nothing. A text therefore costs time linear in its length (figures without
// references included); the caller cuts the text to its size limit before.
// Only a run of numbers joined by hyphens the number runs do not take
// (U+00AD, U+2011, U+2012, U+2015) is looked into no further back than a few
// hundred characters.

// Copied text never becomes markup: the headings quote it as plain text runs.
//
// The parsing is headless; the document is built on the user-interface
// thread (one render at a time, as every verse render).

#include "qvVerseParsers.h"
#include "qvVersification.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TCMVerseRender;
class TRichDoc;
class TVolume;

// The references of text, in order of the text (empty when none). With a
// budget, its stop is asked between parts and its work counts the characters
// examined (see TRefScanBudget). Needs no window, Bible or configuration, so
// it may run on a worker thread (as long as the book names are not being
// reloaded meanwhile).
QList<TBRef> ParseClipboardRefs(const QString& text, TRefScanBudget* budget = nullptr);

// The single-reference reading of one part (the book is required): false
// when it names no reference. parsedText, sBOff, ndeEOff and the passages
// are set; BOff and EOff are the caller's.
bool ParseClipboardRefPart(const QString& part, TBRef& ref);

// Reference i as it is shown: when the next reference's part begins inside
// this one's number run (EOff(i) - BOff(i + 1) >= 0 and >= sBOff(i + 1)), its
// parsedText is cut to ndeEOff characters and its last passage dropped.
TBRef ClipRefForRendering(const QList<TBRef>& refs, int i);

// "John 3:16; 18-20; 4:1": the book name, then per passage its chapter when it
// changes (with the chapter-verse separator when a verse follows), its first
// verse and "-" with the last verse when that differs.
QString formatRefHeader(const QString& bookName, const TBRef& ref);
// The book's display name (long alias) of the loaded language.
QString ClipBookName(int bi);

// The ranges of a reference, one per passage (vif..vit).
TBCVRs ClipRefRanges(const TBRef& ref);
// Every verse of every passage as a range of its own.
TBCVRs ClipRefSingleVerses(const QList<TBRef>& refs);
// Verse-list entries of the passages: the index alone for one verse, else
// vif in the low 16 bits and vit - vif in the high 16 bits.
QList<quint32> ClipRefListEntries(const TBRef& ref);

// The wheel over the heading of range rangeIdx of reference refIdx moves its
// passage one verse back (delta > 0) or on (delta <= 0); refused (false,
// nothing changed) when either end would leave 1..31102 or the indexes name
// no passage.
bool ShiftClipRange(QList<TBRef>& refs, int refIdx, int rangeIdx, int delta);

// The Bible of the verses by "text" of section "clipview": "p:def" (any case)
// the default Bible, "p:cur" the current one, else a title from the third
// character on. No Bible of that title: the default, and resetText is set so
// that the caller writes "p:def" back; a Bible of that title that is hidden
// now: the default, and the setting stays (the Bible may be shown again).
// With a location (not 0) that the chosen Bible lacks, the default Bible
// when it has it.
struct TClipBibleSources {
    TVolume* defaultVolume = nullptr;
    TVolume* currentVolume = nullptr;
    std::function<TVolume*(const QString& title)> byTitle;  // visible or not
    std::function<bool(TVolume* vol)> isVisible;
    std::function<bool(TVolume* vol, int vindex)> hasVerse;
};
TVolume* ChooseClipVolume(const QString& textSetting, const TClipBibleSources& sources, int vindex,
                          bool& resetText);

// Builds the monitor's document into rv (a document of the Bible style
// sheet; cleared first): per reference a checkpoint "v" + i, a heading line
// with the links "c"/"g"/"l" + i + "_0", then its verses. volumeFor picks the
// Bible of a reference from its first verse index; the last Bible used is
// returned. headerColor colours the "CM-verse ref" style (a TColor).
TVolume* RenderClipRefs(TRichDoc& rv, const QList<TBRef>& refs,
                        const std::function<TVolume*(int vindex)>& volumeFor, const QString& iniSection,
                        int headerColor);

// The same drawing in steps, for a window that answers between them: made,
// it clears rv and takes its page away (its layout then leaves it alone);
// each Step draws the next references, at least one, until the deadline has
// passed, as one edit of rv. Once the last reference is drawn (or when the
// drawing is dropped half-way) rv gets its page back, and its layout takes
// the document as new. rv must not be changed by others meanwhile.
class TClipRefsDrawing {
public:
    TClipRefsDrawing(TRichDoc& rv, QList<TBRef> refs, std::function<TVolume*(int vindex)> volumeFor,
                     const QString& iniSection, int headerColor);
    ~TClipRefsDrawing();
    TClipRefsDrawing(const TClipRefsDrawing&) = delete;
    TClipRefsDrawing& operator=(const TClipRefsDrawing&) = delete;
    // True once every reference is drawn (then at once on every call).
    bool Step(const QDeadlineTimer& until);
    bool Done() const { return FNext >= FRefs.size(); }
    // Where the drawing of the last step began (a document position).
    int StepStart() const { return FStepStart; }
    // The Bible of the reference drawn last.
    TVolume* LastVolume() const { return FLast; }

private:
    TRichDoc& FDoc;
    QList<TBRef> FRefs;
    std::function<TVolume*(int vindex)> FVolumeFor;
    std::unique_ptr<TCMVerseRender> FVerses;
    qsizetype FNext = 0;
    int FStepStart = 0;
    TVolume* FLast = nullptr;
};
