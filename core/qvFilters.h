#pragma once
// The scanner of module markup and the tag strippers.
//
// Module text carries inline tags between "<" and ">": Strong's numbers
// (<WG3056>, <WH7225>), morphology (<WTN-NSM>), paragraph marks (<CM>, <CL>,
// <CI>), titles (<TS>..<Ts>, <TS1>..<Ts1> to <TS6>..<Ts6>), footnotes
// (<RF q=a>..<Rf>), note blocks (<NB ..>..<Nb>) and HTML-like tags. A begin
// tag is written in upper case and its end tag has the second letter in lower
// case, so every name comparison here counts case, except the HTML test.
//
// Filters::tags2rtf is the one scanner of that markup: it walks a text, hands
// each tag to a callback and builds the output from the answers (as one
// text, or piece by piece to a sink with tags2pieces). The markup
// converter is such a callback, and so are the keep-only callbacks of TFacade.
// The rules that matter for malformed text:
//   * A "<" while a tag is already open means the earlier "<" had no ">": the
//     characters since it are written back as plain text.
//   * A ">" while no tag is open is plain text ("x > y" keeps its ">").
//   * An answer TAG_REMOVE_AND_TEXT_BETWEEN_START raises a depth; plain text
//     read while the depth is above 0 is dropped when the next tag closes.
//     The end of the text and a broken tag write what is pending at any depth,
//     so "A<RF>note" gives "Anote": unbalanced markup loses no text.
//   * A broken tag that begins "a href=" sets a per-thread flag
//     (GetIn_ahrefTag): a link whose target holds tags is whole only after
//     the scan, and the converter then runs a second scan over its result.
//
// Muting folds titles, footnotes and note blocks of a verse into placeholders
// of the same length ("<RF q=1>xy<Rf>" -> "<RF q=1~..~Rf>") so that code that
// inserts formatting at character positions (highlights, search hits) cannot
// land inside them; UnMuteNonVerseParts puts the kept texts back. The two are
// written as hand scanners with exactly the meaning of the patterns
//     <(TS[1-6]?)>(.*?)<(Ts[1-6]?)>  |  <(RF[^>]*)>(.*?)<(Rf)>  |  <(NB[^>]*)>(.*?)<(Nb)>
//     <(TS[1-6]?|RF[^>]*|NB[^>]*?)~\.*~(Ts[1-6]?|Rf|Nb)>
// ("." not matching CR or LF), which the tests check them against. A regular
// expression with a lazy ".*?" rescans the rest of the line for every begin
// tag that has no end tag; the scanners remember the next end tag of each
// kind instead, so every operation here is linear in the length of the text.
//
// Invariants
//   * No routine reads outside its text: truncated tags, "<" without ">" and
//     unbalanced begin and end tags are ordinary input.
//   * Tags may be of any length; callbacks get a view of the tag text that is
//     valid only during the call.
//   * Nothing keeps state between calls except the "a href" flag, which is
//     thread-local; every routine may run on any thread (the Bible search
//     strips and mutes on its worker thread while views convert).

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The answer of a tag callback for one tag.
enum TagCallbackAction : int {
    TAG_REMOVE,                         // drop the tag
    TAG_LEAVE_AS_IS,                    // keep the tag as it was written
    TAG_REPLACE,                        // write the replacement instead
    TAG_REMOVE_AND_TEXT_BETWEEN_START,  // drop the tag and the text up to the matching stop tag
    TAG_REMOVE_AND_TEXT_BETWEEN_STOP,   // drop the tag; ends such a dropped stretch
};

// Called with the characters between "<" and ">" (untrimmed) and the scan's
// replacement variable, which keeps its last value from tag to tag; an answer
// TAG_REPLACE writes it.
using TagCallbackFunction = std::function<TagCallbackAction(QStringView tag, QString& replacement)>;

// The callback of Filters::findTags: 0 drops the tag, 1 keeps it, 2 writes
// the replacement; any other answer writes nothing.
using TFindTagsFunction = quint8 (*)(void* userValue, QStringView tag, QString& replacement);

// Carries the keep-only callbacks. Each looks at the first three characters
// of a tag (a blank third character dropped): a tag shorter than two
// characters is removed; titles TS..TS3, footnotes and note blocks are
// dropped with their text; TS4..TS6 lose only their tags.
class TFacade {
public:
    // The paragraph tags CI, CL and CM become a blank (LeaveOnlyStrongMorphsCB only).
    bool FCtoSpace = false;

    // Keeps <WG..> and <WH..>.
    TagCallbackAction LeaveOnlyStrongsCB(QStringView tag, QString& replacement) const;
    // Keeps <WT..>.
    TagCallbackAction LeaveOnlyMorphsCB(QStringView tag, QString& replacement) const;
    // Keeps <WG..>, <WH..> and <WT..>.
    TagCallbackAction LeaveOnlyStrongMorphsCB(QStringView tag, QString& replacement) const;
};

namespace Filters {

// The scanner (see the top of this file). TextExistsOutsideOfTags is set, never
// cleared, as soon as a character outside tags (other than "<" and ">") is
// read, so a callback sees whether plain text came before its tag. An empty
// text is returned unchanged.
QString tags2rtf(const QString& text, bool& TextExistsOutsideOfTags, const TagCallbackFunction& callback);

// Where tags2pieces writes its output, piece by piece, in order: text that
// stands in the output as it stood in the input (plain text, a tag kept as
// it was written, a broken tag; never empty) and each non-empty
// replacement a callback gave. Joined, the pieces are what tags2rtf
// returns.
class TTagScanSink {
public:
    virtual ~TTagScanSink() = default;
    // A view into the scanned text, valid during the call only.
    virtual void text(QStringView text) = 0;
    // A tag the callback kept as it was written ("<", the tag, ">"): text
    // like the rest unless the sink tells the two apart.
    virtual void kept(QStringView tag) { text(tag); }
    virtual void replacement(const QString& replacement) = 0;
};

// The scanner of tags2rtf writing its output to a sink instead of a string.
void tags2pieces(QStringView text, bool& TextExistsOutsideOfTags, const TagCallbackFunction& callback,
                 TTagScanSink& sink);

// The calling thread's flag: its last scan met a broken tag beginning "a href=".
void SetIn_ahrefTag(bool value);
bool GetIn_ahrefTag();

// tags2rtf with a plain function and a user value and without dropped stretches.
QString findTags(const QString& text, TFindTagsFunction callback, void* userValue);

// Every character from a "<" to the next ">" inclusive removed, in place; a
// ">" outside a tag is removed too and a "<" without ">" removes the rest.
// The two are the same operation.
void stripAllTags5(QString& s);
void stripAllTags5W(QString& s);

// Every tag removed, in place, together with the text of titles, footnotes and
// note blocks (begin TS, TS1..TS6, RF, NB; end Ts, Ts1..Ts6, Rf, Nb). Where a
// paragraph tag (CI, CL, CM) or a title stood, one blank separates the text
// around it unless a blank is already there (none at the end of the text);
// the 1-based position of each such blank in the result is appended to
// positions when given, so that offsets found in the stripped text can be
// moved back to the text without those blanks. A tag's name is the run after
// "<" and leading blanks up to the next blank. A ">" outside a tag is kept;
// a "<" without ">" drops the rest of the text.
void stripAllTags6(QString& s, QList<int>* positions = nullptr);

// Every U+200B removed.
QString stripZEROWidthSpace(const QString& s);

// Going back from the end over blanks, each trailing "<br>" (lower case) is
// overwritten with four blanks; the length does not change.
void stripEndingBRs(QString& s);

// Skips leading non-word characters and returns the run of word characters
// (ASCII letters, digits, "-", ".", "/", "_") that follows: "RF" for "RF q=a",
// "/b" for "/b".
QString extractFirstWord(QStringView tag);

// True when a complete tag of the text has as first word one of html, meta,
// body, head, title, table, br, p, div, span, class, b, i, u, font, center,
// a, in any case.
bool isHtml(QStringView s);

// The text with every tag removed but Strong's numbers (WG, WH), morphology
// (WT), or both; titles TS..TS3, footnotes and note blocks lose their text.
QString stripAllTagsExceptStrongs(const QString& s);
QString stripAllTagsExceptMorphs(const QString& s);
// With CtoSpace, the paragraph tags CI, CL and CM become blanks.
QString stripAllTagsExceptStrongMorphs(const QString& s, bool CtoSpace);

// Each title, footnote and note block is replaced, in place, by the
// placeholder "<" begin tag "~" one "." per character of its content "~" end
// tag ">" (a footnote's or note block's begin tag with its attributes); the
// contents are put in parts, which is emptied first. The length of the text
// and the position of every character outside the blocks do not change. A
// block whose content holds a line break is not folded.
void MuteNonVerseParts(QString& s, QStringList& parts);
// Puts the contents back, in order, in place of the placeholders. The
// placeholders must come back with their dots unaltered; a placeholder for
// which parts holds no further content is left as it is.
void UnMuteNonVerseParts(QString& s, const QStringList& parts);

}  // namespace Filters

// The word delimiters of the rich-text readers (what ends a word for selection
// and double-click): U+0000..U+001F and every code point of U+0020..U+FFFD
// that Unicode 4.0.0 classes as punctuation, symbol or separator, except
// U+FFFC; ascending, without repeats. Built once, shared.
const QString& GetDelimiters();
