#pragma once
// The vocabulary of rendered documents: every checkpoint, item tag, marker,
// item name and style name that the renderer writes into a rich-text document
// and that the views read back out of it.
//
// Each form has one builder and one parser here, and nothing else in the
// program spells these texts by hand, so writers and readers cannot drift
// apart. The parsers are strict: a text is accepted only in exactly the form
// its builder writes (numbers as plain ASCII decimal digits that fit their
// field, no blanks, nothing before or after), and anything else answers
// "not this form" (an empty optional or false). That matters because tags
// also arrive from module content: a topic's RTF may carry any hyperlink
// target, and a reader that took "cmd:viewCh:x9" or "cmd:rpDone;rm" as a
// command would act on text the module author controls.
//
// Tags made of several parts join them with "|". Marker words are found as
// substrings of a tag (a tag may carry several, and markup writers glue them
// onto other parts), and never parsed further.
//
// A location in storage form is "b.c.v" and a range "b.c.v-b.c.v", or "b.c.v"
// for one location (_BCV2Str, _BCVR2Str). The parsers here read exactly those
// texts, each number 0..255.
//
// Everything is stateless and thread-safe.

#include "qvVersification.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace DocVocab {

// ---- Checkpoints ----

// Named checkpoints that open and, a second time, close the chapter header
// and the footer links; printing removes the sections so named.
inline constexpr QStringView HEADER_SECTION = u"_HEADER_SECTION_";
inline constexpr QStringView FOOTER_SECTION = u"_FOOTER_SECTION_";
bool IsHeaderSectionName(QStringView name);
bool IsFooterSectionName(QStringView name);

// Checkpoint tag at the start of verse n of a chapter, parallel or popup
// document (n counted on from the chapter where the range starts, 1-based),
// or of entry n of a verse list (0-based). n must not be negative.
QString VerseCheckpointTag(int n);
// The end of the last verse of a rendered range.
inline constexpr QStringView VERSE_END_CHECKPOINT_TAG = u"_QV_VLIDX:-1";
QString VerseEndCheckpointTag();
// n >= 0, or -1 for the end checkpoint.
std::optional<int> ParseVerseCheckpointTag(QStringView tag);

// Checkpoint tag on the first item of an inline commentary entry.
QString ModuleCheckpointTag(const QString& moduleId);
// The module id; empty optional for another tag or an empty id.
std::optional<QString> ParseModuleCheckpointTag(QStringView tag);

// Checkpoint tag at the start of one reference rendered for the clipboard
// monitor: the range, its 0-based index and the caller's reference index.
struct TClipRefCheckpoint {
    TBCVR range;
    int rangeIndex = 0;
    int refIndex = 0;
    friend bool operator==(const TClipRefCheckpoint&, const TClipRefCheckpoint&) = default;
};
QString ClipRefCheckpointTag(const TClipRefCheckpoint& cp);
std::optional<TClipRefCheckpoint> ParseClipRefCheckpointTag(QStringView tag);

// ---- Item tags ----

// Tag of every item made from the text of one verse: the item's previous
// tag, the caller's extra tag (when not empty) after "|", then
// "|verse:" + location + "|modid:" + Bible title.
QString VerseItemTag(const QString& previousTag, const QString& extraTag, TBCV verse, const QString& bibleTitle);
// What VerseItemTag puts after the previous tag: the same for every item of
// a verse, so a verse's items need it made once.
QString VerseItemTagSuffix(const QString& extraTag, TBCV verse, const QString& bibleTitle);
struct TVerseItemTag {
    QString previousTag;  // with the extra tag, when there was one
    TBCV verse;
    QString bibleTitle;
    friend bool operator==(const TVerseItemTag&, const TVerseItemTag&) = default;
};
// Reads the verse part that was appended last (the one after the last
// "|verse:"); an earlier one belongs to the previous tag.
std::optional<TVerseItemTag> ParseVerseItemTag(QStringView tag);

// "VLIDX:" + i: the extra tag of the verses of verse-list entry i and the tag
// of the entry's Bible name.
QString VerseListEntryTag(int entry);
// The entry of a tag holding a part "VLIDX:<i>" (it may be one of several
// parts, as in a verse item tag).
std::optional<int> ParseVerseListEntryTag(QStringView tag);
// "VLIDX:" + i + "|_VLVREF_": the reference text that opens entry i.
QString VerseListEntryRefTag(int entry);
std::optional<int> ParseVerseListEntryRefTag(QStringView tag);

// "vl:" + list id: one line of the list of stored verse lists.
QString VerseListLineTag(int listId);
std::optional<int> ParseVerseListLineTag(QStringView tag);

// Commands of the chapter header, footer and reading-plan markers. Only
// these forms are commands; "cmd:viewCh:" takes a chapter index 1..1189.
enum class TDocCommandKind { None, ViewChapter, ScrollToTop, ReadingDone, ReadingClose };
struct TDocCommand {
    TDocCommandKind kind = TDocCommandKind::None;
    int chapterIndex = 0;  // ViewChapter only
    friend bool operator==(const TDocCommand&, const TDocCommand&) = default;
};
inline constexpr QStringView COMMAND_PREFIX = u"cmd:";
QString ViewChapterCommandTag(int chapterIndex);  // empty for an index outside 1..1189
QString ScrollToTopCommandTag();
QString ReadingDoneCommandTag();
QString ReadingCloseCommandTag();
QString CommandTag(const TDocCommand& command);  // empty for None or a bad index
// Kind None for anything that is not exactly one of the forms above: other
// names, arguments that are not a chapter index, extra parts.
TDocCommand ParseCommandTag(QStringView tag);

// A cross reference listed after a verse: the pair's two packed locations
// (written as signed 32-bit decimals), the referenced location or range, and
// the verse and Bible it stands under.
struct TXrefItemTag {
    TBCV from;
    TBCV to;
    TBCVR target;
    TBCV verse;
    QString bibleTitle;
    friend bool operator==(const TXrefItemTag&, const TXrefItemTag&) = default;
};
QString XrefItemTag(const TXrefItemTag& xref);
std::optional<TXrefItemTag> ParseXrefItemTag(QStringView tag);

// The link to a commentary entry that covers the verse:
// "qv://cmt.<module>?tid=<topic>&popup=<style>[#<anchor>-]|_CMTLINK_".
struct TCommentaryLinkTag {
    QString moduleId;
    int topicId = 0;
    int linkStyle = 0;  // TLinkStyle: 0 never, 1 always, 2 with Ctrl
    QString anchor;     // empty: none
    friend bool operator==(const TCommentaryLinkTag&, const TCommentaryLinkTag&) = default;
};
// Empty when the module id or anchor holds a character that would end its
// part of the link ("?", "#", "&", "|", or "-" in the anchor), or when the
// topic id is negative or the style is not 0..2.
QString CommentaryLinkTag(const TCommentaryLinkTag& link);
std::optional<TCommentaryLinkTag> ParseCommentaryLinkTag(QStringView tag);

// The Bible name in the row header of the vertical parallel layout:
// "qv://bible.<title>?id=<range>&popup=0|modid:<title>".
struct TBibleNameLinkTag {
    QString bibleTitle;
    TBCVR range;
    friend bool operator==(const TBibleNameLinkTag&, const TBibleNameLinkTag&) = default;
};
// Empty for a title holding "?", "#" or "|".
QString BibleNameLinkTag(const TBibleNameLinkTag& link);
std::optional<TBibleNameLinkTag> ParseBibleNameLinkTag(QStringView tag);

// A comparison figure of the parallel layout: a text shown as a popup,
// "qv://*.*?txt=<text, URL-encoded>&popup=1|modid:<title>".
struct TPopupTextLinkTag {
    QString text;
    QString bibleTitle;
    friend bool operator==(const TPopupTextLinkTag&, const TPopupTextLinkTag&) = default;
};
QString PopupTextLinkTag(const TPopupTextLinkTag& link);  // empty for a title holding "|"
std::optional<TPopupTextLinkTag> ParsePopupTextLinkTag(QStringView tag);

// ---- Markers inside tags ----

inline constexpr QStringView NOLINK = u"_NOLINK_";
inline constexpr QStringView IGNORE = u"_IGNORE_";
inline constexpr QStringView XREFMULTI = u"_XREFMULTI_";
inline constexpr QStringView ACTIVATEONCLICK = u"_ACTIVATEONCLICK_";
inline constexpr QStringView STRONG = u"_STRONG_";
inline constexpr QStringView MORPH = u"_MORPH_";
inline constexpr QStringView LEMMA = u"_LEMMA_";
inline constexpr QStringView AUTODETECT = u"_AUTODETECT_";
inline constexpr QStringView MARKSEARCH = u"_MARKSEARCH_";
inline constexpr QStringView REFMARKSEARCH = u"_REFMARKSEARCH_";
inline constexpr QStringView NEXT_ANCHOR = u"_NEXT_";
inline constexpr QStringView CMTLINK = u"_CMTLINK_";
inline constexpr QStringView VLVREF = u"_VLVREF_";

// The tag with the marker added as a further "|" part (the marker alone for
// an empty tag).
QString AddMarker(const QString& tag, QStringView marker);
// The marker anywhere in the tag. "_MARKSEARCH_" is not found inside
// "_REFMARKSEARCH_".
bool HasMarker(QStringView tag, QStringView marker);

// ---- Names of non-text items ----

inline constexpr QStringView HEADER_TABLE_NAME = u"bible_view_header_table";
inline constexpr QStringView VIEW_TABLE_NAME = u"bible_view_table";
inline constexpr QStringView READING_START_TABLE_NAME = u"reading_plan_tbl_start";
inline constexpr QStringView READING_STOP_TABLE_NAME = u"reading_plan_tbl_stop";
inline constexpr QStringView READING_START_IMAGE_NAME = u"start_reading_img";
inline constexpr QStringView READING_STOP_IMAGE_NAME = u"stop_reading_img";

// Item name of one interlinear word stack.
struct TInterlinearName {
    int row = 0;
    int group = 0;
    friend bool operator==(const TInterlinearName&, const TInterlinearName&) = default;
};
QString InterlinearName(const TInterlinearName& name);
std::optional<TInterlinearName> ParseInterlinearName(QStringView name);

// ---- Style names made while rendering ----

// Copy of text style n; copy of paragraph style n; a paragraph style made
// for given indents (n its own index).
QString DynaTextStyleName(int n);
std::optional<int> ParseDynaTextStyleName(QStringView name);
QString DynaParaStyleName(int n);
std::optional<int> ParseDynaParaStyleName(QStringView name);
QString IndentParaStyleName(int n);
std::optional<int> ParseIndentParaStyleName(QStringView name);
// The paragraph styles of an inserted verse: style index and a number below
// 100000000 that keeps the names of different insertions apart.
struct TVerseParaStyleName {
    int styleNo = 0;
    int salt = 0;
    friend bool operator==(const TVerseParaStyleName&, const TVerseParaStyleName&) = default;
};
QString VerseParaStyleName(const TVerseParaStyleName& name);
std::optional<TVerseParaStyleName> ParseVerseParaStyleName(QStringView name);
// The prefix the chapter renderer looks for when it tidies line spacing.
inline constexpr QStringView BIBLE_TEXT_STYLE_PREFIX = u"Bible Text";
bool IsBibleTextStyleName(QStringView name);

}  // namespace DocVocab
