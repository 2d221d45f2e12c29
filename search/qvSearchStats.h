#pragma once
// The statistics report of a Bible search: which words, Strong's numbers,
// lemmas and morphology codes matched, how often, and where.
//
// Two steps. Gathering runs once per result set (FDoStats), on the
// search's worker right after the set was searched, over the verse texts
// the search read: it counts the highlighted words of every hit and the
// original-text words behind matched Strong's numbers, morphology codes and
// lemmas into the set's highlight table. Writing turns the five tables of a
// set into the report's text: a heading per kind and one line per item,
// each a link ("qv://..." forms below), optionally followed by the verses
// of the item. Writing only reads the tables, so the sort order and the
// references can be changed and the report written again at once.
//
// Item strings carry one item between the two steps:
//   [cnt "|"] "qv://entry:" text "qvcnt:" cnt "qvmodid:" title
//   { "|qv://refvidx:" verse "qvcnt:" count "qvmodid:" title }
// The matched text is percent-encoded ("|", "%" and what a URL may not
// hold), so that a regular-expression match holding "|" or "qvcnt:" cannot
// split the item; statparse decodes it again.
//
// No widgets: the report is written into an off-screen rich-text document
// (our document model, its own style sheet below), which the view shows in
// one step. The search's worker writes it in its own thread and hands the
// finished document over to the user-interface thread; a redraw writes a
// new one there.
//
// Report styles (text style numbers): 5 a Bible's title, 6 the heading of
// the highlighted and search words, 8 Strong's, 10 lemmas, 12 morphology;
// 7, 9, 11 and 13 their entries (links), 14 the verse references (links),
// 15 the commas between references. 0 to 4 are plain. Paragraph styles: 1
// a title, 2 a heading, 3 an entry, 4 its references.

#include "qvSearchResults.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TRichDoc;
class TRichStyleSheet;
class TSearchTexts;

namespace SearchStats {

// Sort orders: 0 by count (descending), 1 by text, 2 as found.
enum TStatOrder : int { soNumber = 0, soText = 1, soOriginal = 2 };

// One item string (see the head); without refBool no references follow.
QString matchCntWRStr(int ntidx, const QString& ModId, const TCntMRec& cntm, bool refBool);

struct TStatRec {
    QString cnt_w, top_w, toph_w, topl_w, modid;  // modid: "|modid:" + title
    QStringList refr;     // display references
    QStringList refcntr;  // " (count)"
    QStringList reflr;    // "bible.*?id=" + range + "|modid:" + title
};
// The parts of an item string; bookAlias is the book-name form of refr.
TStatRec statparse(const QString& in_ws, int bookAlias);

// The order of items sorted by number: the leading numbers descending; when
// neither has one, the texts ascending. True when s1 goes first.
bool CompareIntDesc(const QString& s1, const QString& s2);
void SortItems(QStringList& items, int ntidx);

// "qv://" + dictionary + "?t=" + word for every dictionary of the list
// (split at "|") but "_all_volumes_", joined by "|".
QString orglemparse(const QString& in_ws, const QString& topl_w);

// What the report of one Bible takes from that Bible: the dictionaries an
// entry line links to (names in brackets when the Bible names none) and the
// font of its words and lemmas.
struct TStatsDicts {
    QString strH = QStringLiteral("[strong]"), strG = QStringLiteral("[strong]");
    QString lemH = QStringLiteral("[lemma]"), lemG = QStringLiteral("[lemma]");
    QString morph = QStringLiteral("[morph]");
    QString org = QStringLiteral("_no_dcts_selected_");
    // The Bible's font and the size of its text in points; words and lemmas
    // are written in it at that size plus 10. Empty: the general font.
    QString verseFont;
    qreal verseFontSize = 0;
};

// The link of an entry line of kind tidx (0 words, 1 Strong's, 2 lemmas,
// 3 morphology) for the parsed item rec; title is the Bible's.
QString EntryLink(int tidx, const TStatRec& rec, const TStatsDicts& d);
// The word of an entry: the item text without parenthesised parts.
QString EntryWord(const QString& topl_w);

struct TStatsOptions {
    int ntidx = soNumber;
    bool refs = true;       // "References"
    bool puncs = false;     // "Stats Punctuation"
    bool grp = true;        // "Group"
    int bookAlias = 3;
    bool dark = false;      // colours for a dark background
    QColor font = QColor(48, 64, 0);
    // Message texts, read on the user-interface thread.
    QString fmtOrig = QStringLiteral("O/H: %s"), fmtStrong = QStringLiteral("S: %s");
    QString fmtMorph = QStringLiteral("M: %s"), fmtLemma = QStringLiteral("L: %s");
    QString hHighlight = QStringLiteral("Original/Highlighted Match(es) (%d)");
    QString hSearch = QStringLiteral("Search Match(es) (%d)");
    QString hStrong = QStringLiteral("Strong Match(es) (%d)");
    QString hLemma = QStringLiteral("Lemma Match(es) (%d)");
    QString hMorph = QStringLiteral("Morphology Match(es) (%d)");
    // The "more" lines of a bounded report (%d: how many are left).
    QString moreRefs = QStringLiteral("%d more reference(s)...");
    QString moreEntries = QStringLiteral("%d more entries...");
};

// The 0-based offsets of a regular-expression hit (found in the folded
// text) as offsets of the unfolded text plain; each mapped once.
void MapRegexOffsets(const QString& plain, QList<int>& b, QList<int>& e, bool ignoreDiacritics,
                     bool ignorePunctuation);

// Gathers the highlight table of sr from the texts the search read; once:
// it clears FDoStats. False when sr holds no statistics at all (it is then
// left out of the report), or when stop answered true on the way (asked
// between hits and entries; the highlight table is then left empty).
bool GatherStats(TSearchResults& sr, const TSearchTexts& texts, const TStatsOptions& o,
                 const std::function<bool()>& stop = {});
bool HasStats(const TSearchResults& sr);

// A report document lives in the thread that made it until it is handed
// over; whoever drops it last deletes it in its own thread.
struct TReportDocDeleter {
    void operator()(TRichDoc* doc) const;
};
using TReportDoc = std::unique_ptr<TRichDoc, TReportDocDeleter>;

// A report is written in bounded pieces, so that the pane lays it out in
// steps the reader does not notice and a word found in 26,000 verses is no
// paragraph of 26,000 links: at most kEntriesPerBatch entries of a section,
// and at most kRefsPerBatch references of an entry (one paragraph of
// their own). What is left waits behind a "more" line, a link of the form
//   "qv://statsmore:" section ":" entry ":" first-reference
// (entry -1: the section's next entries from first-reference on); WriteMore
// writes the next piece in the link's place, on the user-interface thread,
// so a click writes fewer entries (kEntriesPerClick) than the report's first
// piece. The document keeps what the links need (the section's table and
// order, see TReportRest in the source).
constexpr int kEntriesPerBatch = 100;
constexpr int kEntriesPerClick = 25;
constexpr int kRefsPerBatch = 50;
bool IsMoreLink(const QString& link);
// Makes and keeps (TSearchResults::TextOrder) the text order of every table
// of sr with at least minEntries items, so that switching a report to text
// order later sorts nothing; for the search's worker.
void PrepareTextOrder(TSearchResults& sr, const QString& title, int minEntries);
// Writes the piece behind the "more" link into doc in place of the link's
// line (at: a document position in that line when known, which spares the
// search for it). False when doc has no such piece (a link of another
// document).
bool WriteMore(TRichDoc& doc, const QString& link, int at = -1);
// The "more" lines of doc become plain text, for a report that goes where
// nothing writes more (the word-study statistics' HTML).
void DropMoreLinks(TRichDoc& doc);

// The report's style sheet for these options (see the head).
std::shared_ptr<TRichStyleSheet> ReportStyles(const TStatsOptions& o);
// An empty report document with that style sheet, owned by the caller.
TReportDoc NewReportDoc(const TStatsOptions& o);
// Appends the report of one result set to doc (made by NewReportDoc): a
// title line, then the sections whose tables are not empty; title names
// the Bible in the links. Words and lemmas take d's font (styles added to
// doc's sheet after the fixed ones, one per font and kind).
void WriteReport(TRichDoc& doc, TSearchResults& sr, const QString& title, const TStatsDicts& d,
                 const TStatsOptions& o);
// The same report as HTML (for callers that append it to a document of
// their own).
QString ReportHtml(TSearchResults& sr, const QString& title, const TStatsDicts& d, const TStatsOptions& o);

// The values a click on an entry link looks up, in the order of
// lookupOrder ("1234": Strong's, morphology, lemma, topic) for the digits
// whose switch is on; whole numbers and empty values are left out and,
// without all, only the first value is given.
QStringList WordClickValues(const QString& tag, const QString& lookupOrder, const QList<bool>& checked, bool all);

// The external address of a clicked link, or empty: only http, https and
// mailto addresses leave the program.
QString ExternalLinkTarget(const QString& link);

}  // namespace SearchStats
