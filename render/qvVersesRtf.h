#pragma once
// Verses as the reader copies them: a range of one Bible, or single verses
// each from its own Bible, decorated with patterns before and after each
// verse, before each chapter and as a header and footer, written as RTF,
// Unicode text or text in the system code page (UTF-8 here).
//
// Patterns. "%b" the book's name in the chosen form, "%c" the chapter, "%v"
// the verse (in localized digits; both unknown in the footer, the book name
// empty there), "%r" the reference of the whole range (header and footer),
// "%t" the Bible's description, "%n" a new paragraph, "%%" a "%". Any other
// character after "%" goes with it; a "%" at the end is dropped. A line of an
// expanded pattern (the text between two "%n") holds at most 1000
// characters; a longer one fails the copy (EPatternLineTooLong) before
// anything is written.
//
// Only links to outside addresses ("http:", "file:", "ftp://", "file://")
// stay links in the copy; every other item loses its tag.
//
// A long copy can be composed a few verses at a time (TVersesRtfRender),
// between which the window goes on; the document is then the same as the
// one RenderVersesAsRTF makes in one go.
//
// User-interface thread only (the verse inserter is not re-entrant); a
// finished document may be written (WriteVersesDocument) on another thread
// once nothing else touches it.

#include "qvExceptions.h"
#include "qvVersification.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QIODevice;
class TParsingHelper;
class TRichDoc;
class TVolume;
using TVolumes = QList<TVolume*>;

// A pattern line over the limit; the message is localized.
QV_DECLARE_EXCEPTION(EPatternLineTooLong, EQvException)

inline constexpr int kMaxPatternLine = 1000;

// What RenderVersesAsRTF writes to its stream.
enum TVersesOutFormat : int { vofRTF = 1, vofUnicodeText = 2, vofSystemText = 3 };

struct TVersesRtfPatterns {
    QString bvPat, avPat, chPat, headerPat, footerPat;
};

// Range mode (bcvrs empty): the verses of bcvr in vols[0]; list mode: the
// first verse of entry i of bcvrs in vols[i] (vols[0] when vols is shorter).
// rv: the document to render into (null: a private one). stream: where the
// document goes in outFormat (null: nowhere; any other format writes
// nothing). maxRenderedVerses > 0 keeps the first verse and that many
// further ones. PH: the caller's prepared parsing state (null: one with the
// default options). No Bible: nothing is written.
void RenderVersesAsRTF(TRichDoc* rv, const TVolumes& vols, const TBCVR& bcvr, const TBCVRs& bcvrs, int bookAlias,
                       const TVersesRtfPatterns& pats, QIODevice* stream, int maxRenderedVerses, int outFormat,
                       int FontSize, int HeaderRelFontSize, int FooterRelFontSize, bool BoldForNonVerseElements,
                       bool OnlyVerseRefs, TParsingHelper* PH);

// RenderVersesAsRTF in steps. The constructor prepares the document and
// draws the header; each Step draws the next verses (count < 0: all that
// are left) and the last one adds the footer and finishes the document
// (true from then on). Nothing else may change the document meanwhile.
// The arguments are those of RenderVersesAsRTF; PH must outlive the object.
class TVersesRtfRender {
public:
    TVersesRtfRender(TRichDoc* rv, const TVolumes& vols, const TBCVR& bcvr, const TBCVRs& bcvrs, int bookAlias,
                     const TVersesRtfPatterns& pats, int maxRenderedVerses, int FontSize, int HeaderRelFontSize,
                     int FooterRelFontSize, bool BoldForNonVerseElements, bool OnlyVerseRefs, TParsingHelper* PH);
    ~TVersesRtfRender();
    TVersesRtfRender(const TVersesRtfRender&) = delete;
    TVersesRtfRender& operator=(const TVersesRtfRender&) = delete;
    bool Step(int count);
    int VersesDone() const;
    int VersesTotal() const;
    bool Finished() const;
    // False when there was no Bible: nothing is drawn, nothing to write.
    bool HasBible() const;
    TRichDoc& Document() const;
    // The document made when rv was null (null after the first call).
    std::unique_ptr<TRichDoc> TakeDocument();

private:
    struct TState;
    std::unique_ptr<TState> d;
};

// For tests: the most items one pass of composing took apart at once since
// the last call. Each step passes over its own verses only, so a copy twice
// as long gives the same figure.
int TakeLargestVersesRtfPass();

// A finished copy's document to stream in outFormat (as RenderVersesAsRTF
// writes it). Reads the document only.
void WriteVersesDocument(const TRichDoc& rv, QIODevice* stream, int outFormat);

// One pattern expanded into its lines (split at "%n"), as AddPattern lays
// them out; for tests and previews. Raises EPatternLineTooLong.
QStringList ExpandCopyPattern(const QString& pat, const QString& bk, int vi, int ci, const QString& range,
                              const QString& trans);
