/*
 * Checks that the strings used as tags, links and style names in documents keep an exact spelling
 * and can be read back. One table compares builder output with literal text, the round-trip tests
 * hand builder output straight to the matching parser, and the refusal tests give parsers near
 * misses and builders values that do not fit. The tests share no state and can run in any order.
 * The literal table matters beside the round trips, because a builder and parser changed together
 * would still agree with each other while text in the earlier form stopped being readable.
 */
#include "qvDocVocabulary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DocVocab;

namespace {

// Builds the location that the tags print as three dotted numbers, so Loc(43, 3, 16) appears as
// 43.3.16. The arguments are narrowed to eight bits without a check: 256 would wrap to 0, so a
// number above 255 has to be tried as text, as the refusal table does with "256.1.1".
TBCV Loc(int b, int c, int v)
{
    TBCV x;
    x.setBi(uint8_t(b));
    x.setCi(uint8_t(c));
    x.setVi(uint8_t(v));
    return x;
}

// A parser that answers "accepted" or not, for the refusal table.
struct Refusal {
    // Printed when the expectation fails, so it has to identify the row by itself.
    const char* what;
    // True when the parser returned a value. The common signature lets parsers with different
    // result types share one table.
    std::function<bool(QStringView)> accepts;
    // Held as a QString so that the view passed to accepts has storage behind it during the call.
    QString text;
};

}  // namespace

// ---- Exact forms the readers of the documents rely on ----

TEST(DocVocabulary, BuildersWriteTheDocumentedForms)
{
    // The builders run while this table is initialised; the loop below only compares. A range
    // whose end is BCV0 is written as a single location without a dash. An empty extra part adds
    // no bar of its own, whereas an empty previous tag still leaves the leading bar.
    // Cross-reference keys are printed as signed 32-bit decimals: 0x01020300 gives 16909056, and
    // 0xFFFFFFFF gives -1.
    const struct {
        QString built;
        QString expected;
    } cases[] = {
        {HEADER_SECTION.toString(), "_HEADER_SECTION_"},
        {FOOTER_SECTION.toString(), "_FOOTER_SECTION_"},
        {VerseCheckpointTag(35), "_QV_VLIDX:35"},
        {VerseCheckpointTag(0), "_QV_VLIDX:0"},
        {VerseEndCheckpointTag(), "_QV_VLIDX:-1"},
        {ModuleCheckpointTag("mhc"), "_QV_MODID:mhc"},
        {ClipRefCheckpointTag({{Loc(43, 3, 16), Loc(43, 3, 18)}, 2, 7}),
         "_QV_CMBCVR:43.3.16-43.3.18|_QV_CMBCVRIDX:2|_QV_CMBREFIDX:7"},
        {ClipRefCheckpointTag({{Loc(1, 1, 1), BCV0}, 0, 0}), "_QV_CMBCVR:1.1.1|_QV_CMBCVRIDX:0|_QV_CMBREFIDX:0"},
        {VerseItemTag("T", "", Loc(43, 3, 16), "KJV"), "T|verse:43.3.16|modid:KJV"},
        {VerseItemTag("T", "E", Loc(43, 3, 16), "KJV"), "T|E|verse:43.3.16|modid:KJV"},
        {VerseItemTag("", "VLIDX:4", Loc(1, 2, 3), "My Bible"), "|VLIDX:4|verse:1.2.3|modid:My Bible"},
        {"T" + VerseItemTagSuffix("E", Loc(43, 3, 16), "KJV"), "T|E|verse:43.3.16|modid:KJV"},
        {VerseItemTagSuffix("", Loc(19, 119, 176), "KJV"), "|verse:19.119.176|modid:KJV"},
        {VerseListEntryTag(4), "VLIDX:4"},
        {VerseListEntryRefTag(4), "VLIDX:4|_VLVREF_"},
        {VerseListLineTag(12), "vl:12"},
        {ViewChapterCommandTag(1), "cmd:viewCh:1"},
        {ViewChapterCommandTag(1189), "cmd:viewCh:1189"},
        {ScrollToTopCommandTag(), "cmd:scrollToTop"},
        {ReadingDoneCommandTag(), "cmd:rpDone"},
        {ReadingCloseCommandTag(), "cmd:rpClose"},
        {XrefItemTag({TBCV(0x01020300u), TBCV(0x2B030F00u), {Loc(43, 3, 15), Loc(43, 3, 17)}, Loc(1, 2, 3), "KJV"}),
         "_XREF_16909056:721620736|qv://bible.*?id=43.3.15-43.3.17|verse:1.2.3|modid:KJV"},
        {XrefItemTag({TBCV(0xFFFFFFFFu), TBCV(0x80000000u), {Loc(1, 1, 1), BCV0}, Loc(1, 1, 1), "K"}),
         "_XREF_-1:-2147483648|qv://bible.*?id=1.1.1|verse:1.1.1|modid:K"},
        {CommentaryLinkTag({"mhc", 42, 1, ""}), "qv://cmt.mhc?tid=42&popup=1|_CMTLINK_"},
        {CommentaryLinkTag({"mhc", 42, 2, "v16"}), "qv://cmt.mhc?tid=42&popup=2#v16-|_CMTLINK_"},
        {BibleNameLinkTag({"KJV", {Loc(43, 3, 16), BCV0}}), "qv://bible.KJV?id=43.3.16&popup=0|modid:KJV"},
        {PopupTextLinkTag({"85%", "KJV"}), "qv://*.*?txt=85%25&popup=1|modid:KJV"},
        {PopupTextLinkTag({"a b&c", "KJV"}), "qv://*.*?txt=a%20b%26c&popup=1|modid:KJV"},
        {InterlinearName({3, 12}), "subInterlinear|row:3|grp:12"},
        {DynaTextStyleName(7), "_dyna_style_7"},
        {DynaParaStyleName(7), "dyna_para_style_7"},
        {IndentParaStyleName(31), "Bible Text_31"},
        {VerseParaStyleName({4, 99999999}), "Bible Text_4_99999999"},
        {AddMarker("", NOLINK), "_NOLINK_"},
        {AddMarker("qv://bible.*?id=1.1.1", NOLINK), "qv://bible.*?id=1.1.1|_NOLINK_"},
    };
    // Non-fatal expectations let the remaining forms be compared after one of them differs.
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

// ---- Round trips: what a builder writes, its parser reads back ----

TEST(DocVocabulary, VerseCheckpointRoundTrips)
{
    // The last value is the largest 32-bit int; the refusal table holds the next one, 2147483648,
    // as text that must not parse.
    for (const int n : {0, 1, 3, 38, 31102, 2147483647})
        EXPECT_EQ(ParseVerseCheckpointTag(VerseCheckpointTag(n)), n) << n;
    // -1 is the one negative number accepted here, as the end checkpoint; -2 is refused further
    // down.
    EXPECT_EQ(ParseVerseCheckpointTag(VerseEndCheckpointTag()), -1);
    EXPECT_TRUE(IsHeaderSectionName(HEADER_SECTION));
    EXPECT_FALSE(IsHeaderSectionName(FOOTER_SECTION));
    EXPECT_TRUE(IsFooterSectionName(u"_FOOTER_SECTION_"));
}

TEST(DocVocabulary, StructuredTagsRoundTrip)
{
    // Module ids pass through unchanged, including spaces and letters outside ASCII.
    for (const QString& id : {QString("mhc"), QString("Matthew Henry"), QString::fromUtf8("ελλ")})
        EXPECT_EQ(ParseModuleCheckpointTag(ModuleCheckpointTag(id)), id);

    // Covers both shapes of a range: one with a dash and an end, and one whose end is BCV0. The
    // latter must come back as BCV0 and not as a copy of the start, since the comparison covers
    // the whole struct.
    for (const TClipRefCheckpoint& cp : {TClipRefCheckpoint{{Loc(43, 3, 16), Loc(44, 1, 2)}, 3, 9},
                                         TClipRefCheckpoint{{Loc(66, 22, 21), BCV0}, 0, 0}})
        EXPECT_EQ(ParseClipRefCheckpointTag(ClipRefCheckpointTag(cp)), cp);

    // Previous tags that hold "|", an earlier verse part or a link survive.
    const struct {
        // Both previous and title may contain bars, so splitting at every bar cannot recover them.
        // In the third row the earlier "verse:1.1.1|modid:Old" has to stay in the previous text,
        // and the part appended last has to supply the location and title.
        QString previous, extra, title;
    } verseTags[] = {
        {"", "", "KJV"},
        {"qv://bible.*?id=1.1.1|_NOLINK_", "VLIDX:2", "King James|1611"},
        {"x|verse:1.1.1|modid:Old", "", "New"},
        {"", "", ""},
    };
    for (const auto& c : verseTags) {
        const auto got = ParseVerseItemTag(VerseItemTag(c.previous, c.extra, Loc(19, 119, 176), c.title));
        // Fatal on purpose: the optional is dereferenced below, which would be undefined if it
        // were empty.
        ASSERT_TRUE(got) << c.previous.toStdString();
        // The parser does not separate the extra part from what preceded it. With previous "a" and
        // extra "VLIDX:2" it returns "a|VLIDX:2" as one text.
        const QString previous = c.extra.isEmpty() ? c.previous : c.previous + "|" + c.extra;
        // The outer parentheses are needed because the preprocessor would otherwise treat the
        // commas inside the braces as separators between macro arguments.
        EXPECT_EQ(*got, (TVerseItemTag{previous, Loc(19, 119, 176), c.title}));
    }

    // The entry, its reference form and the line tag have separate parsers. The entry parser
    // searches the bar-separated parts, while the reference parser wants the marker directly after
    // the number and nothing behind it.
    for (const int i : {0, 5, 100000}) {
        EXPECT_EQ(ParseVerseListEntryTag(VerseListEntryTag(i)), i);
        EXPECT_EQ(ParseVerseListEntryRefTag(VerseListEntryRefTag(i)), i);
        EXPECT_EQ(ParseVerseListLineTag(VerseListLineTag(i)), i);
        // The entry is found among the parts of a verse item tag.
        EXPECT_EQ(ParseVerseListEntryTag(VerseItemTag("", VerseListEntryTag(i), Loc(1, 1, 1), "K")), i);
    }

    // The first key of the second row has its top bit set, so it is written as -1 and must be read
    // back to the same 32 bits. Its title also holds a bar, which the parser must keep as part of
    // the title.
    for (const TXrefItemTag& x :
         {TXrefItemTag{TBCV(0x01010100u), TBCV(0x2B031000u), {Loc(43, 3, 16), Loc(43, 3, 18)}, Loc(1, 1, 1), "KJV"},
          TXrefItemTag{TBCV(0xFFFFFFFFu), BCV0, {Loc(1, 1, 1), BCV0}, Loc(66, 22, 21), "A|B"}})
        EXPECT_EQ(ParseXrefItemTag(XrefItemTag(x)), x);

    // An empty anchor writes no "#" at all, while "v_16" is written as "#v_16-". The closing dash
    // ends the anchor, so an anchor may hold an underscore but not a dash.
    for (const TCommentaryLinkTag& c : {TCommentaryLinkTag{"mhc", 0, 0, ""}, TCommentaryLinkTag{"m h", 77, 2, "v_16"}})
        EXPECT_EQ(ParseCommentaryLinkTag(CommentaryLinkTag(c)), c);

    for (const TBibleNameLinkTag& b :
         {TBibleNameLinkTag{"KJV", {Loc(1, 1, 1), BCV0}}, TBibleNameLinkTag{"RST", {Loc(1, 1, 1), Loc(1, 2, 3)}}})
        EXPECT_EQ(ParseBibleNameLinkTag(BibleNameLinkTag(b)), b);

    // The text travels percent-encoded: "85%" becomes "85%25", and "&" becomes "%26" so that it
    // cannot be taken for the start of the popup parameter. The null string reads back as equal
    // because QString compares null and empty as the same.
    for (const QString& text : {QString("85%"), QString("12 of 30 words"), QString::fromUtf8("слово & #1 + ä"), QString()})
        EXPECT_EQ(ParsePopupTextLinkTag(PopupTextLinkTag({text, "KJV"})), (TPopupTextLinkTag{text, "KJV"}));

    EXPECT_EQ(ParseInterlinearName(InterlinearName({0, 0})), (TInterlinearName{0, 0}));
    EXPECT_EQ(ParseInterlinearName(InterlinearName({12, 345})), (TInterlinearName{12, 345}));
    // Indent and verse styles share the prefix "Bible Text_" and differ by how many numbers
    // follow: "Bible Text_9" against "Bible Text_9_12345678". Each parser must therefore insist on
    // its own count.
    for (const int n : {0, 9, 1234}) {
        EXPECT_EQ(ParseDynaTextStyleName(DynaTextStyleName(n)), n);
        EXPECT_EQ(ParseDynaParaStyleName(DynaParaStyleName(n)), n);
        EXPECT_EQ(ParseIndentParaStyleName(IndentParaStyleName(n)), n);
        EXPECT_EQ(ParseVerseParaStyleName(VerseParaStyleName({n, 12345678})), (TVerseParaStyleName{n, 12345678}));
        EXPECT_TRUE(IsBibleTextStyleName(IndentParaStyleName(n)));
    }
}

TEST(DocVocabulary, CommandsRoundTrip)
{
    // Chapter indexes run from 1 to 1189, and both ends are tried here. Commands without an
    // argument carry 0, which is also what the parser must return for them, since the whole struct
    // is compared.
    const TDocCommand commands[] = {
        {TDocCommandKind::ViewChapter, 1},       {TDocCommandKind::ViewChapter, 1189},
        {TDocCommandKind::ViewChapter, 930},     {TDocCommandKind::ScrollToTop, 0},
        {TDocCommandKind::ReadingDone, 0},       {TDocCommandKind::ReadingClose, 0},
    };
    for (const TDocCommand& c : commands)
        EXPECT_EQ(ParseCommandTag(CommandTag(c)), c) << CommandTag(c).toStdString();
    // A command that cannot be written has no tag.
    EXPECT_EQ(CommandTag({TDocCommandKind::None, 0}), "");
    // These are the first values outside the range on either side; the builder answers with an
    // empty string instead of a tag.
    EXPECT_EQ(ViewChapterCommandTag(0), "");
    EXPECT_EQ(ViewChapterCommandTag(1190), "");
}

// Module content may carry any "cmd:" link target; only the listed forms with
// a numeric chapter index are commands.
TEST(DocVocabulary, CommandTagsFromModuleContentAreOnlyTheListedForms)
{
    const char* refused[] = {
        "cmd:viewCh:",          "cmd:viewCh:x",        "cmd:viewCh:12a",      "cmd:viewCh:1.5",
        "cmd:viewCh:-3",        "cmd:viewCh:+3",       "cmd:viewCh: 3",       "cmd:viewCh:3 ",
        "cmd:viewCh:0",         "cmd:viewCh:1190",     "cmd:viewCh:99999999999", "cmd:viewCh:007",
        "cmd:viewCh:3|cmd:rpDone", "cmd:viewch:3",     "cmd:viewCh:\u0663",   "cmd:rpDone;rm -rf",
        "cmd:rpDone ",          "cmd:rpdone",          "cmd:scrollToTop:1",   "cmd:rpClose|_NOLINK_",
        "cmd:",                 "cmd:open:/etc/passwd", "cmd:exec:ls",        "CMD:rpDone",
        " cmd:rpDone",          "",                    "viewCh:3",            "qv://bible.*?id=1.1.1",
    };
    // Refusal shows as kind None here, since this parser returns a plain struct and not an
    // optional. The text is decoded as UTF-8 because one row holds a digit outside ASCII.
    for (const char* tag : refused)
        EXPECT_EQ(ParseCommandTag(QString::fromUtf8(tag)).kind, TDocCommandKind::None) << tag;
}

// ---- Refusals: texts near a form but not in it ----

TEST(DocVocabulary, ParsersRefuseTextsNotInTheirForm)
{
    // Turns a parser returning an optional of some type into a yes-or-no function. The inner
    // lambda captures the parser by value, so it remains usable after opt has returned.
    auto opt = [](auto parse) { return [parse](QStringView s) { return parse(s).has_value(); }; };
    const std::function<bool(QStringView)> verseCp = opt(ParseVerseCheckpointTag);
    const std::function<bool(QStringView)> moduleCp = opt(ParseModuleCheckpointTag);
    const std::function<bool(QStringView)> clip = opt(ParseClipRefCheckpointTag);
    const std::function<bool(QStringView)> verseTag = opt(ParseVerseItemTag);
    const std::function<bool(QStringView)> vlEntry = opt(ParseVerseListEntryTag);
    const std::function<bool(QStringView)> vlRef = opt(ParseVerseListEntryRefTag);
    const std::function<bool(QStringView)> vlLine = opt(ParseVerseListLineTag);
    const std::function<bool(QStringView)> xref = opt(ParseXrefItemTag);
    const std::function<bool(QStringView)> cmt = opt(ParseCommentaryLinkTag);
    const std::function<bool(QStringView)> bible = opt(ParseBibleNameLinkTag);
    const std::function<bool(QStringView)> popup = opt(ParsePopupTextLinkTag);
    const std::function<bool(QStringView)> inter = opt(ParseInterlinearName);
    const std::function<bool(QStringView)> verseStyle = opt(ParseVerseParaStyleName);
    const std::function<bool(QStringView)> indentStyle = opt(ParseIndentParaStyleName);

    // Rows stay close to a valid form, so that most differ from it in one respect. Several keep
    // neighbouring forms apart: "_QV_VLIDX:3" ends in the text of a list entry but must not be
    // read as one. Others leave one spelling per value: a range ending where it starts is refused
    // because 1.1.1 alone already says it, and "-0" is refused beside "0". Verse style numbers
    // stop at eight digits, so 99999999 is written above and 100000000 is refused.
    const Refusal cases[] = {
        {"verse number -2", verseCp, "_QV_VLIDX:-2"},
        {"verse number empty", verseCp, "_QV_VLIDX:"},
        {"verse number with text", verseCp, "_QV_VLIDX:3x"},
        {"verse number too large", verseCp, "_QV_VLIDX:2147483648"},
        {"verse checkpoint prefix only in the middle", verseCp, "a_QV_VLIDX:3"},
        {"verse checkpoint of another case", verseCp, "_qv_vlidx:3"},
        {"module id empty", moduleCp, "_QV_MODID:"},
        {"module prefix missing", moduleCp, "mhc"},
        {"clipboard range missing", clip, "_QV_CMBCVR:|_QV_CMBCVRIDX:0|_QV_CMBREFIDX:0"},
        {"clipboard range of two numbers", clip, "_QV_CMBCVR:1.1|_QV_CMBCVRIDX:0|_QV_CMBREFIDX:0"},
        {"clipboard book above 255", clip, "_QV_CMBCVR:256.1.1|_QV_CMBCVRIDX:0|_QV_CMBREFIDX:0"},
        {"clipboard range end equal to start", clip, "_QV_CMBCVR:1.1.1-1.1.1|_QV_CMBCVRIDX:0|_QV_CMBREFIDX:0"},
        {"clipboard indexes swapped", clip, "_QV_CMBCVR:1.1.1|_QV_CMBREFIDX:0|_QV_CMBCVRIDX:0"},
        {"clipboard index negative", clip, "_QV_CMBCVR:1.1.1|_QV_CMBCVRIDX:-1|_QV_CMBREFIDX:0"},
        {"clipboard trailing part", clip, "_QV_CMBCVR:1.1.1|_QV_CMBCVRIDX:0|_QV_CMBREFIDX:0|x"},
        {"verse tag without title part", verseTag, "T|verse:1.1.1"},
        {"verse tag of two numbers", verseTag, "T|verse:1.1|modid:K"},
        {"verse tag with a word", verseTag, "T|verse:1.1.a|modid:K"},
        {"verse tag chapter above 255", verseTag, "T|verse:1.256.1|modid:K"},
        {"verse tag without its bar", verseTag, "verse:1.1.1|modid:K"},
        {"entry of the checkpoint form", vlEntry, "_QV_VLIDX:3"},
        {"entry with a sign", vlEntry, "VLIDX:-3"},
        {"entry inside a longer part", vlEntry, "a|xVLIDX:3|b"},
        {"entry reference without marker", vlRef, "VLIDX:3"},
        {"entry reference with further parts", vlRef, "VLIDX:3|_VLVREF_|x"},
        {"list line without id", vlLine, "vl:"},
        {"list line with a word", vlLine, "vl:abc"},
        {"xref with a positive sign", xref, "_XREF_+1:2|qv://bible.*?id=1.1.1|verse:1.1.1|modid:K"},
        {"xref beyond 32 bits", xref, "_XREF_4294967295:2|qv://bible.*?id=1.1.1|verse:1.1.1|modid:K"},
        {"xref with minus zero", xref, "_XREF_-0:2|qv://bible.*?id=1.1.1|verse:1.1.1|modid:K"},
        {"xref without target", xref, "_XREF_1:2|verse:1.1.1|modid:K"},
        {"xref target not a range", xref, "_XREF_1:2|qv://bible.*?id=John 3:16|verse:1.1.1|modid:K"},
        {"xref without verse", xref, "_XREF_1:2|qv://bible.*?id=1.1.1|modid:K"},
        {"commentary link without marker", cmt, "qv://cmt.mhc?tid=1&popup=1"},
        {"commentary topic not numeric", cmt, "qv://cmt.mhc?tid=x&popup=1|_CMTLINK_"},
        {"commentary popup style 3", cmt, "qv://cmt.mhc?tid=1&popup=3|_CMTLINK_"},
        {"commentary anchor without dash", cmt, "qv://cmt.mhc?tid=1&popup=1#v16|_CMTLINK_"},
        {"commentary anchor empty", cmt, "qv://cmt.mhc?tid=1&popup=1#-|_CMTLINK_"},
        {"commentary module empty", cmt, "qv://cmt.?tid=1&popup=1|_CMTLINK_"},
        {"bible link titles differ", bible, "qv://bible.KJV?id=1.1.1&popup=0|modid:RST"},
        {"bible link popup 1", bible, "qv://bible.KJV?id=1.1.1&popup=1|modid:KJV"},
        {"bible link range of words", bible, "qv://bible.KJV?id=Gen 1&popup=0|modid:KJV"},
        {"popup text not encoded", popup, "qv://*.*?txt=a b&popup=1|modid:K"},
        {"popup text of bad UTF-8", popup, "qv://*.*?txt=%FF&popup=1|modid:K"},
        {"popup text style 0", popup, "qv://*.*?txt=a&popup=0|modid:K"},
        {"interlinear without group", inter, "subInterlinear|row:1"},
        {"interlinear row of a word", inter, "subInterlinear|row:a|grp:1"},
        {"verse style number too large", verseStyle, "Bible Text_4_100000000"},
        {"verse style of one number", verseStyle, "Bible Text_4"},
        {"indent style of two numbers", indentStyle, "Bible Text_4_1"},
        {"indent style without its underscore", indentStyle, "Bible Text4"},
    };
    for (const Refusal& c : cases)
        EXPECT_FALSE(c.accepts(c.text)) << c.what;
}

TEST(DocVocabulary, BuildersRefuseValuesThatWouldLeaveTheirPart)
{
    // A separator inside a value would shift the boundaries seen by the parser: "a?b" as a module
    // would end the name early at the question mark, and "a-b" as an anchor holds the dash that
    // closes anchors. The builder returns an empty string for such values, so callers must be
    // ready for a tag that is empty.
    const QString refused[] = {
        CommentaryLinkTag({"a?b", 1, 1, ""}),  CommentaryLinkTag({"a#b", 1, 1, ""}),
        CommentaryLinkTag({"a|b", 1, 1, ""}),  CommentaryLinkTag({"", 1, 1, ""}),
        CommentaryLinkTag({"m", -1, 1, ""}),   CommentaryLinkTag({"m", 1, 3, ""}),
        CommentaryLinkTag({"m", 1, 1, "a-b"}), CommentaryLinkTag({"m", 1, 1, "a|b"}),
        BibleNameLinkTag({"K?J", {}}),         BibleNameLinkTag({"", {}}),
        PopupTextLinkTag({"x", "K|J"}),
    };
    for (const QString& tag : refused)
        EXPECT_TRUE(tag.isEmpty()) << tag.toStdString();
}

TEST(DocVocabulary, MarkersAreFoundAsSubstrings)
{
    // The search ignores bars, so a marker is found even inside "x_IGNORE_y". The underscores at
    // both ends belong to the marker and keep similar names apart: "_REFMARKSEARCH_" does not
    // match MARKSEARCH because an F, not an underscore, stands before the M. For the same reason
    // "_NOLINK" without its closing underscore does not match.
    const struct {
        QString tag;
        QStringView marker;
        bool found;
    } cases[] = {
        {"qv://bible.*?id=1.1.1|_NOLINK_", NOLINK, true},
        {"x_IGNORE_y", IGNORE, true},
        {"_STRONG_H1234|_MORPH_V", MORPH, true},
        {"_REFMARKSEARCH_", MARKSEARCH, false},
        {"_REFMARKSEARCH_|_MARKSEARCH_", MARKSEARCH, true},
        {"_REFMARKSEARCH_", REFMARKSEARCH, true},
        {"_NOLINK", NOLINK, false},
        {"", NOLINK, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasMarker(c.tag, c.marker), c.found) << c.tag.toStdString();
    EXPECT_TRUE(HasMarker(AddMarker("t", ACTIVATEONCLICK), ACTIVATEONCLICK));
}
