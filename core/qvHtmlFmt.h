#pragma once
// Formatting ranges written into a verse text as HTML-like tags.
//
// The reader's highlights and the marks of search hits are kept as ranges of
// the verse text without its tags: a TTagData covers the characters after
// the first pos1 tag-free characters up to the first pos2 ([pos1, pos2)).
// Before the verse goes to the markup converter the ranges become tags
// ("b", "i", "font color", "span style") that the converter understands.
//
// Two jobs, two steps:
//   * mergeTagU folds one new range into the caller's list of ranges. Ranges
//     of one kind never overlap afterwards: the list is repainted per kind,
//     and runs of one value come back as one range. Bold and italic toggle:
//     a range that is wholly bold loses its bold, a range that is wholly
//     plain gets it, a mixed range takes the state of its first character.
//   * addTagsU writes the list into a text. The text is split into its
//     tag-free characters and its existing tags (findTagsU, each tag with the
//     count of tag-free characters in front of it); every range is inserted
//     as an opening and a closing tag, closed before and reopened after each
//     existing tag it would otherwise cross (addTagU of the tag list), so the
//     result nests properly whatever was in the text before.
//
// Invariants
//   * A tag list is ordered by position; addTagU of the tag list inserts
//     every tag after all tags of the same position, so an opening written
//     at an existing tag's position follows that tag, and the list stays
//     ordered. formatStringWithTagsU relies on that order.
//   * A range that is empty or reversed, or has a negative end, is never
//     written, and positions beyond the text put their tags at its end.
//     Ranges come from the reader's data files, so a damaged row cannot
//     make the writer loop, index outside the text or allocate per
//     character of a huge position: ranges are repainted as runs between
//     their boundaries, never one cell per character.
//   * Values come from data files too. A value is written inside a quoted
//     attribute, so the characters '"', '<' and '>' are dropped from it; a
//     value can therefore never end the attribute or the tag early.
//
// Titles, footnotes and note blocks of a verse are muted by the caller
// (Filters::MuteNonVerseParts) so that their content is one tag here and no
// range is ever written inside them.
//
// Stateless; every routine may run on any thread.

#include "qvTextFormats.h"

#include <QList>
#include <QString>
#include <QStringView>

// One tag of a text: its text between "<" and ">" and the number of
// tag-free characters in front of it.
struct THtmlTag {
    QString text;
    int pos = 0;
    friend bool operator==(const THtmlTag&, const THtmlTag&) = default;
};
using THtmlTags = QList<THtmlTag>;

using TTagDataList = QList<TTagData>;

class HtmlFmt {
public:
    HtmlFmt() = delete;

    // A value that removes the formatting of its kind from a range.
    static constexpr QStringView TAG_NO_VALUE = u"_tag_no_value_";

    // Merges the range [pos1, pos2) of kind typ with the value into tags
    // (bold and italic toggle, see above) and returns the text with the whole
    // list written into it; an empty text is returned as it is. A negative
    // position changes nothing and returns the text. TAG_NO_VALUE clears the
    // kind over the range; an empty value stands for "present" (bold,
    // italic). The list ends ordered by kind, the merged kind last.
    static QString addTagU(const QString& text, int pos1, TTagDataList& tags, TTagType typ, const QString& value,
                           int pos2);

    // The text with the ranges of the list written into it as tags, kinds in
    // the order underline, background, font colour, bold, italic (ranges of
    // ttUnknown are not written).
    static QString addTagsU(const QString& text, const TTagDataList& tags);

    // The text split and written again; the same text for any input.
    static QString addHighlightU(const QString& text);

    // Every occurrence of the tag openTag, with the first closeTag after it,
    // taken out and inserted again without crossing other tags. An opening
    // tag without a closing tag after it stays where it was; a pair around
    // no text is dropped.
    static QString EnsureTagsDoNotOverlapU(const QString& text, const QString& openTag, const QString& closeTag);

    // ---- The steps, public for their tests ----

    // The tag-free text; tags receives every complete tag with its position.
    // A "<" inside an open tag makes what was read since the earlier "<" plain
    // text, except in a tag that begins "a href=" and is longer than that:
    // such a tag goes on across "<" and, once it holds one, ends only at a
    // ">" that directly follows a double quote. An unclosed tag at the end is
    // plain text.
    static QString findTagsU(const QString& text, THtmlTags& tags);

    // Inserts the pair openTag at p1 and closeTag at p2 into the ordered tag
    // list, split at every existing tag that lies after p1 and not after p2.
    // A range with p2 <= p1 or a negative p1 inserts nothing.
    static void addTagU(const QString& openTag, const QString& closeTag, int p1, THtmlTags& tags, int p2);

    // The tag-free text with each tag of the ordered list written as
    // "<" + text + ">" after pos characters (at the end for a pos beyond it).
    static QString formatStringWithTagsU(const QString& plain, const THtmlTags& tags);

    // Merges the range [first, end) with the value into the ranges of kind
    // typ (see the top of this file); toggle for bold and italic. The ranges
    // of that kind are replaced by the merged runs, appended at the end of
    // the list in position order. An empty or reversed range changes nothing.
    static void mergeTagU(const QString& value, int first, int end, bool toggle, TTagDataList& tags, TTagType typ);

    // Orders ranges by kind (for a stable sort).
    static bool CompareTagCallback(const TTagData& a, const TTagData& b) { return a.typ < b.typ; }

    // The tag texts written for a kind ("b", "/b", "font color=\"red\"" ...);
    // empty for ttUnknown.
    static QString OpeningTag(TTagType typ, const QString& value);
    static QString ClosingTag(TTagType typ);
};
