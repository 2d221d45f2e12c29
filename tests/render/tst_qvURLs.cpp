#include "qvURLs.h"

#include "qvBookServices.h"
#include "qvConst.h"
#include "qvDocVocabulary.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvRenderServices.h"
#include "qvRichDoc.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"
#include "qvSubjectIndex.h"
#include "qvSystem.h"
#include "qvTestUtil.h"
#include "qvTextFormats.h"
#include "qvTopicContent.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

// The key events a window system delivers, as the toolkit's own test library
// sends them; used to hold Ctrl down while a link is parsed.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

// A range written out in full, so that a single location and a range of one
// verse read differently: "b.c.v-b.c.v".
QString Full(const TBCVR& r)
{
    return u"%1.%2.%3-%4.%5.%6"_s.arg(r.fbi()).arg(r.fci()).arg(r.fvi()).arg(r.tbi()).arg(r.tci()).arg(r.tvi());
}

// Keeps the order and the zero ranges, so that a piece that could not be read can be told from one
// that was dropped.
QStringList FullAll(const TBCVRs& ranges)
{
    QStringList out;
    for (const TBCVR& r : ranges)
        out.append(Full(r));
    return out;
}

// How a range reads when nothing was parsed into it. The tables use it both for links without a
// range and for unreadable pieces.
const QString kZero = u"0.0.0-0.0.0"_s;

// ---------------------------------------------------------------------------
// Bible links

struct BibleCase {
    // One link and what it must parse to. A row that ends after its ranges expects the defaults:
    // popup shown, LS_ALWAYS, no session id, no anchors and no further links. Rows are filled by
    // position, so a new member belongs at the end.
    QString link;
    bool valid;
    QString module;
    QStringList ranges;  // every range, in full
    bool popup = true;
    TLinkStyle style = LS_ALWAYS;
    int rpsid = 0;
    QString anchor = {};
    QString anchor2 = {};
    QString extra = {};
};

TEST(QvUrlBibleLinks, FormsTable)
{
    // The end of a range may leave out leading numbers, which are then taken from its start:
    // 43.3.18-20 ends at 43.3.20, and 1.1.1-2.3 ends at 1.2.3. Two numbers normally mean book and
    // chapter with verse 0 (43.3.0), but in a one-chapter book they mean book and verse, so 65.5
    // becomes 65.1.5.
    const std::vector<BibleCase> cases = {
        {u"qv://bible.*?id=43.3.16"_s, true, u"*"_s, {u"43.3.16-43.3.16"_s}},
        {u"qv://bible.*?id=43.3.16,43.3.18-20&popup=0"_s, true, u"*"_s,
         {u"43.3.16-43.3.16"_s, u"43.3.18-43.3.20"_s}, false, LS_NEVER},
        {u"qv://bible.*?id=43.3.16|_AUTODETECT_|"_s, true, u"*"_s, {u"43.3.16-43.3.16"_s}},
        // No kind, module "*": a Bible link as well.
        {u"qv://*?id=1.1.1"_s, true, u"*"_s, {u"1.1.1-1.1.1"_s}},
        {u"qv://*?1.1.1-2.3"_s, true, u"*"_s, {u"1.1.1-1.2.3"_s}},
        {u"qv://bible.*?id=1.2.3;4.5.6-4.6.1"_s, true, u"*"_s, {u"1.2.3-1.2.3"_s, u"4.5.6-4.6.1"_s}},
        // Empty pieces inside give zero ranges; an empty piece at the end is dropped.
        {u"qv://bible.*?id=1.1.1,,2.2.2,"_s, true, u"*"_s, {u"1.1.1-1.1.1"_s, kZero, u"2.2.2-2.2.2"_s}},
        // Only the first range decides validity.
        {u"qv://bible.*?id=x,2.2.2"_s, false, u"*"_s, {kZero, u"2.2.2-2.2.2"_s}},
        {u"qv://bible.*?id=43.3"_s, true, u"*"_s, {u"43.3.0-43.3.0"_s}},
        {u"qv://bible.*?id=65.5"_s, true, u"*"_s, {u"65.1.5-65.1.5"_s}},  // one-chapter book
        // Underscores anywhere switch the whole piece to the underscore form.
        {u"qv://bible.*?id=1.2.3&x=a_b"_s, false, u"*"_s, {kZero}},
        {u"qv://bible.*?id=1_2_3"_s, true, u"*"_s, {u"1.2.3-1.2.3"_s}},
        {u"qv://bible.*?popup=2"_s, false, u"*"_s, {kZero}, false, LS_CTRL_PRESSED},
        {u"qv://bible.*"_s, false, u"*"_s, {kZero}},
        // Popup values other than 0..2 leave the defaults.
        {u"qv://bible.*?id=1.1.1&popup=7"_s, true, u"*"_s, {u"1.1.1-1.1.1"_s}},
        {u"qv://bible.*?id=1.1.1&popup=1"_s, true, u"*"_s, {u"1.1.1-1.1.1"_s}, true, LS_ALWAYS},
        {u"qv://bible.*?id=1.1.1&Popup=0"_s, true, u"*"_s, {u"1.1.1-1.1.1"_s}},  // case counts here
        // Reading plans.
        {u"qv://bible.KJV?id=1.1.1-1.1.5&popup=2&rpsid=77&rpmodid=plan1"_s, true, u"KJV"_s,
         {u"1.1.1-1.1.5"_s}, false, LS_CTRL_PRESSED, 77},
        {u"qv://bible.*?id=1.1.1&rpsid=2147483647"_s, true, u"*"_s, {u"1.1.1-1.1.1"_s}, true, LS_ALWAYS,
         2147483647},
        {u"qv://bible.*?id=43.3.16#v16"_s, true, u"*"_s, {u"43.3.16-43.3.16"_s}, true, LS_ALWAYS, 0, u"v16"_s},
        {u"qv://bible.*?id=1.1.1|qv://bible.*?id=2.2.2|_XREF_1:2"_s, true, u"*"_s, {u"1.1.1-1.1.1"_s}, true,
         LS_ALWAYS, 0, {}, {}, u"qv://bible.*?id=2.2.2"_s},
    };
    for (const BibleCase& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const IURLData u = ParseQvUrl(c.link);
        // A null result would crash the checks below, so it ends the whole test and not just this
        // row.
        ASSERT_TRUE(u);
        EXPECT_EQ(u->GetValid(), c.valid);
        EXPECT_FALSE(u->GetIsBookLink());
        EXPECT_FALSE(u->GetIsTextLink());
        EXPECT_EQ(u->GetModuleTestID(), c.module);
        // No volume is open in this test, so the links that name KJV give none either; the name is
        // still kept as the module id.
        EXPECT_EQ(u->GetVolume(), nullptr);
        EXPECT_EQ(u->GetModule(), nullptr);
        EXPECT_EQ(FullAll(u->GetBCVRs()), c.ranges);
        // The single range is the first of the list, and it decides validity: "x,2.2.2" has a zero
        // range in front and is invalid although its second range is readable.
        EXPECT_EQ(Full(u->GetBCVR()), c.ranges.value(0, kZero));
        EXPECT_EQ(u->GetPopup(), c.popup);
        EXPECT_EQ(u->GetPopupValue(), c.style);
        EXPECT_EQ(u->GetRPSID(), c.rpsid);
        EXPECT_EQ(u->GetAnchor(), c.anchor);
        EXPECT_EQ(u->GetAnchor2(), c.anchor2);
        EXPECT_EQ(u->GetExtraURLs(), c.extra);
        EXPECT_TRUE(u->GetTopic().isEmpty());
        EXPECT_EQ(u->GetTopicID(), 0);
        EXPECT_TRUE(u->GetCommand().isEmpty());
    }
}

// A session id beyond 32 bits names no session; it must neither throw out of
// the parser nor spoil the rest of the link.
TEST(QvUrlBibleLinks, OversizedSessionIdIsIgnored)
{
    // The first value is one more than 2147483647, which the table above accepts; the second needs
    // more than 32 bits and the third more than 64, so a wider integer type alone would not be
    // enough to read them.
    for (const QString& sid : {u"2147483648"_s, u"99999999999"_s, u"123456789012345678901234567890"_s}) {
        SCOPED_TRACE(sid.toStdString());
        // Declared outside the macro so that the parsed link is still in scope for the checks
        // after the no-throw assertion.
        IURLData u;
        ASSERT_NO_THROW(u = ParseQvUrl(u"qv://bible.*?id=19.23.1-6&popup=0&rpsid="_s + sid));
        EXPECT_TRUE(u->GetValid());
        EXPECT_EQ(u->GetRPSID(), 0);
        EXPECT_EQ(Full(u->GetBCVR()), u"19.23.1-19.23.6"_s);
        EXPECT_EQ(u->GetPopupValue(), LS_NEVER);
        // The same id must not break off a tag with several links either, where the parser still
        // has a second link to read.
        ASSERT_NO_THROW(ParseQvURLs(u"qv://bible.*?id=1.1.1&rpsid="_s + sid + u"|qv://bible.*?id=2.2.2"_s));
    }
}

// Kinds are matched with case: "Bible" is no kind, so the module part is
// "Bible.*" and the link is a book link. The book view's own "qv://bible?"
// form is, by this grammar, a link to a module with the id "bible".
TEST(QvUrlBibleLinks, OnlyTheExactKindMakesABibleLink)
{
    for (const QString& link : {u"qv://Bible.*?id=1.1.1"_s, u"qv://bible?1.2.3"_s, u"qv://bibles.*?id=1.1.1"_s}) {
        SCOPED_TRACE(link.toStdString());
        const IURLData u = ParseQvUrl(link);
        EXPECT_TRUE(u->GetIsBookLink());
        EXPECT_FALSE(u->GetValid());
        // The id value is not read as verses here, since the list of ranges is filled for Bible
        // links only.
        EXPECT_TRUE(u->GetBCVRs().isEmpty());
        // With the basic flag the missing module no longer counts against the link, which shows
        // that its form was acceptable and only the lookup had failed.
        EXPECT_TRUE(ParseQvUrl(link, nullptr, {}, true)->GetValid());
    }
    EXPECT_EQ(ParseQvUrl(u"qv://bible?1.2.3"_s)->GetModuleTestID(), u"bible"_s);
    EXPECT_EQ(ParseQvUrl(u"qv://bible?1.2.3"_s)->GetTopic(), u"1.2.3"_s);
}

TEST(QvUrlBibleLinks, CtrlStyleFollowsTheKeyAtParseTime)
{
    const QString link = u"qv://bible.*?id=1.1.1&popup=2"_s;
    EXPECT_FALSE(ParseQvUrl(link)->GetPopup());

    // The simulated key events need a window to be delivered to.
    QWindow window;
    window.show();
    qt_handleKeyEvent(&window, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    // Skipping leaves the test at once, so the key is released first; otherwise Ctrl could still
    // count as held in the tests that follow.
    if (!GlobalUtils::IsCtrlPressed()) {
        qt_handleKeyEvent(&window, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        GTEST_SKIP() << "this platform does not report the simulated Ctrl key";
    }
    // The three links are parsed while the key is down and checked only after its release. That
    // way the checks also show that a parsed link does not ask for the key state again. With
    // popup=0 the key makes no difference.
    const IURLData held = ParseQvUrl(link);
    const IURLData heldBook = ParseQvUrl(u"qv://x?t=a&popup=2"_s, nullptr, {}, true);
    const IURLData never = ParseQvUrl(u"qv://bible.*?id=1.1.1&popup=0"_s);
    qt_handleKeyEvent(&window, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);

    EXPECT_TRUE(held->GetPopup());
    EXPECT_EQ(held->GetPopupValue(), LS_CTRL_PRESSED);
    EXPECT_TRUE(heldBook->GetPopup());
    EXPECT_FALSE(never->GetPopup());
    // Sampled once: the parsed link keeps the state it was parsed in.
    EXPECT_FALSE(GlobalUtils::IsCtrlPressed());
    EXPECT_TRUE(held->GetPopup());
    EXPECT_FALSE(ParseQvUrl(link)->GetPopup());
}

// ---------------------------------------------------------------------------
// Parts of a tag

TEST(QvUrlParts, WhichPartIsTheLink)
{
    struct Case {
        QString tag;
        bool valid;
        QString range;
        QString extra;
    };
    const std::vector<Case> cases = {
        // Markers before the link are skipped.
        {u"_IGNORE_|qv://bible.*?id=1.1.1"_s, true, u"1.1.1-1.1.1"_s, {}},
        {u"|qv://bible.*?id=1.1.1|"_s, true, u"1.1.1-1.1.1"_s, {}},
        // Markers between further links are dropped from ExtraURLs.
        {u"qv://bible.*?id=1.1.1|_M_|qv://bible.*?id=2.2.2||qv://x?t=3|"_s, true, u"1.1.1-1.1.1"_s,
         u"qv://bible.*?id=2.2.2|qv://x?t=3"_s},
        // No part begins with the scheme: the whole text is searched.
        {u"see qv://bible.*?id=1.2.3 here"_s, true, u"1.2.3-1.2.3"_s, {}},
        {u"_XREF_1:2 qv://bible.*?id=4.5.6|_X_"_s, true, u"4.5.6-4.5.6"_s, {}},
        // Nothing to parse.
        {QString(), false, kZero, {}},
        {u"_IGNORE_|_STRONG_H12"_s, false, kZero, {}},
        {u"QV://bible.*?id=1.1.1"_s, false, kZero, {}},
        {u"qv:/bible.*?id=1.1.1"_s, false, kZero, {}},
        {u"qv://?id=1.1.1"_s, false, kZero, {}},
        {u"qv://#a"_s, false, kZero, {}},
        {u"http://example.org/?id=1.1.1"_s, false, kZero, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        // A tag without a link still gives an object, with GetValid() false and a zero range, so
        // the getters can be called for these rows as well.
        const IURLData u = ParseQvUrl(c.tag);
        EXPECT_EQ(u->GetValid(), c.valid);
        EXPECT_EQ(Full(u->GetBCVR()), c.range);
        EXPECT_EQ(u->GetExtraURLs(), c.extra);
    }
}

TEST(QvUrlParts, ParseQvURLsReturnsEveryLinkInOrder)
{
    // An entry lists as its extra URLs only the links that follow it, so the first names the
    // second and the last names none.
    const IURLsData two = ParseQvURLs(u"qv://bible.*?id=1.1.1|qv://bible.*?id=2.2.2|_XREF_1:2"_s);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(Full(two[0]->GetBCVR()), u"1.1.1-1.1.1"_s);
    EXPECT_EQ(two[0]->GetExtraURLs(), u"qv://bible.*?id=2.2.2"_s);
    EXPECT_EQ(Full(two[1]->GetBCVR()), u"2.2.2-2.2.2"_s);
    EXPECT_TRUE(two[1]->GetExtraURLs().isEmpty());

    // A word found in several dictionaries, as the statistics write it.
    const IURLsData three =
        ParseQvURLs(u"_IGNORE_|qv://a?t=w1|_M_|qv://b?t=w2|qv://*.*?txt=x%2By|"_s, nullptr, {}, true);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0]->GetModuleTestID(), u"a"_s);
    EXPECT_EQ(three[1]->GetModuleTestID(), u"b"_s);
    EXPECT_EQ(three[1]->GetTopic(), u"w2"_s);
    EXPECT_TRUE(three[2]->GetIsTextLink());
    EXPECT_EQ(three[2]->GetTextRTF(), u"x+y"_s);

    // Text without a link gives one invalid entry, not an empty list.
    const IURLsData none = ParseQvURLs(u"plain text"_s);
    ASSERT_EQ(none.size(), 1);
    EXPECT_FALSE(none[0]->GetValid());
}

// ---------------------------------------------------------------------------
// Anchors

TEST(QvUrlAnchors, FirstAndSecondAnchor)
{
    struct Case {
        QString anchor;  // the text after the first "#"
        QString first;
        QString second;
    };
    // The text is split once, at the strongest separator it contains: "a#b-c" gives "a" and "b-c",
    // not three names. If nothing follows a "-" or ":", the second anchor becomes "_NEXT_"; if
    // nothing precedes it, the first stays empty. Escapes are decoded only after the split, so in
    // "a%2Db-c%3Ad" just the bare "-" separates, giving "a-b" and "c:d".
    const std::vector<Case> cases = {
        {u"a-"_s, u"a"_s, u"_NEXT_"_s},
        {u"a"_s, u"a"_s, {}},
        {u"a:b"_s, u"a"_s, u"b"_s},
        {u"a-b"_s, u"a"_s, u"b"_s},
        // "#" wins over "-", and "-" over ":".
        {u"a#b-c"_s, u"a"_s, u"b-c"_s},
        {u"a:b-c"_s, u"a:b"_s, u"c"_s},
        {u"a:"_s, u"a"_s, u"_NEXT_"_s},
        {u"-b"_s, {}, u"b"_s},
        {QString(), {}, {}},
        // The anchor ends at the first character outside letters, digits,
        // "_", "#", "-", ":" and "%".
        {u"sec_2.1"_s, u"sec_2"_s, {}},
        {u"a b"_s, u"a"_s, {}},
        // Names are decoded after the split: escaped "-", ":", blanks and
        // the like belong to the name; a "%" without two digits stays.
        {u"a%2Db-c%3Ad"_s, u"a-b"_s, u"c:d"_s},
        {u"my%20mark%2E1-"_s, u"my mark.1"_s, u"_NEXT_"_s},
        {u"x%25y%3Dz%26w%23v"_s, u"x%y=z&w#v"_s, {}},
        {u"%CE%BB%20b"_s, u"\u03BB b"_s, {}},
        {u"50%-b"_s, u"50%"_s, u"b"_s},
        {u"\u03BB\u03CC\u03B3\u03BF\u03C2-"_s, u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s, u"_NEXT_"_s},
    };
    for (const Case& c : cases) {
        // The same anchors are tried behind a Bible link, a book link with a topic and a bare
        // module id, because the anchor rules must not depend on what comes before the "#".
        for (const QString& prefix : {u"qv://bible.*?id=1.1.1#"_s, u"qv://dct.X?t=word#"_s, u"qv://X#"_s}) {
            SCOPED_TRACE((prefix + c.anchor).toStdString());
            const IURLData u = ParseQvUrl(prefix + c.anchor, nullptr, {}, true);
            EXPECT_EQ(u->GetAnchor(), c.first);
            EXPECT_EQ(u->GetAnchor2(), c.second);
        }
    }
}

// ---------------------------------------------------------------------------
// Parameters of other links (module not loaded, shape only)

TEST(QvUrlParameters, BookLinkParametersTable)
{
    // A row that ends after its topic expects topic id 0, no range, no command and a popup that is
    // shown.
    struct Case {
        QString params;
        QString topic;
        int topicId = 0;
        QString range = kZero;
        QString command = {};
        bool popup = true;
        TLinkStyle style = LS_ALWAYS;
    };
    // Topics decode only a small set of escapes, in either letter case: "a%3db%23c%7Cd%25" gives
    // "a=b#c|d%", while "%20" and "+" stay as written. Numbers are read from their leading digits,
    // so "12abc" gives 12; a negative number or one too large for an int gives 0.
    const std::vector<Case> cases = {
        {u"t=word"_s, u"word"_s},
        {u"word"_s, u"word"_s},                 // neither "&" nor "=": the whole text
        {u"a%26b"_s, u"a&b"_s},                 // bare topics are decoded too
        {u"t=a%26b"_s, u"a&b"_s},
        {u"t=a%3Db"_s, u"a=b"_s},
        {u"t=a%3db%23c%7Cd%25"_s, u"a=b#c|d%"_s},
        {u"t=a+b%20c"_s, u"a+b%20c"_s},         // topics are not URL-decoded
        {u"T=Word&TID=5"_s, u"Word"_s, 5},      // names without case
        {u"t=first&t=second"_s, u"first"_s},    // the first pair of a name counts
        {u"tid=12abc"_s, {}, 12},
        {u"tid=abc"_s, {}, 0},
        {u"tid=-3"_s, {}, 0},
        {u"tid=99999999999"_s, {}, 0},
        {u"tid=7&tid=8"_s, {}, 7},
        {u"t=x&vid=43.3.16-18"_s, u"x"_s, 0, u"43.3.16-43.3.18"_s},
        {u"t=x&unknown=1&=2&t"_s, u"x"_s},
        {u"t&t=x"_s, {}},                       // a name without "=" has an empty value
        {u"t=x&popup=0"_s, u"x"_s, 0, kZero, {}, false, LS_NEVER},
        {u"t=x&popup=2"_s, u"x"_s, 0, kZero, {}, false, LS_CTRL_PRESSED},
        {u"t=x&popup=12"_s, u"x"_s},
        {u"t=x&popup=a"_s, u"x"_s},
        {u"t=x&cmd=ListTopics"_s, u"x"_s, 0, kZero, u"ListTopics"_s},
        {u"t=x&cmd=DeleteAll"_s, u"x"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.toStdString());
        // The kind is cut off the module part, so the id reads "Unloaded". The module does not
        // exist, and only the basic flag keeps the link valid.
        const IURLData u = ParseQvUrl(u"qv://dct.Unloaded?"_s + c.params, nullptr, {}, true);
        EXPECT_TRUE(u->GetValid());
        EXPECT_TRUE(u->GetIsBookLink());
        EXPECT_EQ(u->GetModule(), nullptr);
        EXPECT_EQ(u->GetModuleTestID(), u"Unloaded"_s);
        EXPECT_EQ(u->GetTopic(), c.topic);
        EXPECT_EQ(u->GetTopicID(), c.topicId);
        EXPECT_EQ(Full(u->GetBCVR()), c.range);
        // "vid" fills the single range and leaves the list empty, unlike the id of a Bible link,
        // which fills both.
        EXPECT_TRUE(u->GetBCVRs().isEmpty());
        EXPECT_EQ(u->GetCommand(), c.command);
        EXPECT_EQ(u->GetPopup(), c.popup);
        EXPECT_EQ(u->GetPopupValue(), c.style);
        EXPECT_FALSE(u->GetIsSelf());

        // Without basic parsing a module that is not loaded makes the link invalid.
        EXPECT_FALSE(ParseQvUrl(u"qv://dct.Unloaded?"_s + c.params)->GetValid());
    }
}

TEST(QvUrlTextLinks, TextIsUrlDecodedAndGivenAsRtf)
{
    struct Case {
        QString value;
        QString text;  // decoded
    };
    // Unlike topics, texts are fully URL-decoded, with "+" as a blank. A doubled percent sign
    // gives a single one, so "%%41" becomes "%41" and not "A". "%C3%28" holds valid escapes whose
    // bytes are not valid UTF-8, and then the whole value is taken as written.
    const std::vector<Case> cases = {
        {u"a+b%20c"_s, u"a b c"_s},
        {u"%E2%80%9Cq%E2%80%9D"_s, u"\u201Cq\u201D"_s},
        {u"50%%"_s, u"50%"_s},
        {u"%%41"_s, u"%41"_s},
        {u"x%2By%26z"_s, u"x+y&z"_s},
        // Values that do not decode are taken as written.
        {u"%ZZ"_s, u"%ZZ"_s},
        {u"100%"_s, u"100%"_s},
        {u"%C3%28"_s, u"%C3%28"_s},
        // What the markup writes unencoded.
        {u"{\\b\\fs20 Greek:} \\fs28\\f4  \u03BB\u03CC\u03B3\u03BF\u03C2"_s,
         u"{\\b\\fs20 Greek:} \\fs28\\f4  \u03BB\u03CC\u03B3\u03BF\u03C2"_s},
        {u"_THICK_LINE_"_s, u"_THICK_LINE_"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // The popup parameter after the text checks that a bare "&" ends the value, while an
        // escaped "%26" stays part of it.
        const IURLData u = ParseQvUrl(u"qv://*.*?txt="_s + c.value + u"&popup=1"_s);
        EXPECT_TRUE(u->GetValid());
        EXPECT_TRUE(u->GetIsTextLink());
        EXPECT_TRUE(u->GetIsBookLink());
        EXPECT_EQ(u->GetModule(), nullptr);
        EXPECT_EQ(u->GetTextRTF(), GlobalUtils::UnicodeToRTF(c.text));
    }
    EXPECT_EQ(ParseQvUrl(u"qv://*.*?txt=%E2%80%9Cq%E2%80%9D"_s)->GetTextRTF(), u"\\u8220?q\\u8221?"_s);

    // An empty text is no text link, and "*" names no module.
    const IURLData empty = ParseQvUrl(u"qv://*.*?txt="_s);
    EXPECT_FALSE(empty->GetIsTextLink());
    EXPECT_FALSE(empty->GetValid());
}

// ---------------------------------------------------------------------------
// Round trips through the forms the program writes

TEST(QvUrlRoundTrip, DocumentVocabularyLinks)
{
    const TBCVR r = _BCVR(_BCV(43, 3, 16), _BCV(43, 3, 18));

    const QString cmt = DocVocab::CommentaryLinkTag({u"MHC.cmt"_s, 42, LS_CTRL_PRESSED, u"v16"_s});
    ASSERT_FALSE(cmt.isEmpty());
    // This module is not loaded, hence the basic flag. Its id contains a dot itself, and only a
    // kind in front of the id may be split off, so "MHC.cmt" must come back whole.
    const IURLData c = ParseQvUrl(cmt, nullptr, {}, true);
    EXPECT_TRUE(c->GetIsBookLink());
    EXPECT_EQ(c->GetModuleTestID(), u"MHC.cmt"_s);
    EXPECT_EQ(c->GetTopicID(), 42);
    EXPECT_EQ(c->GetPopupValue(), LS_CTRL_PRESSED);
    EXPECT_EQ(c->GetAnchor(), u"v16"_s);
    // The tag is given one anchor, yet the second reads "_NEXT_": the link marks a passage that
    // runs from v16 to the next anchor.
    EXPECT_EQ(c->GetAnchor2(), u"_NEXT_"_s);
    EXPECT_TRUE(c->GetExtraURLs().isEmpty());

    // A Bible link needs no loaded volume to be valid, so this one is parsed without the basic
    // flag.
    const IURLData b = ParseQvUrl(DocVocab::BibleNameLinkTag({u"KJV"_s, r}));
    EXPECT_TRUE(b->GetValid());
    EXPECT_FALSE(b->GetIsBookLink());
    EXPECT_EQ(b->GetModuleTestID(), u"KJV"_s);
    EXPECT_EQ(Full(b->GetBCVR()), u"43.3.16-43.3.18"_s);
    EXPECT_FALSE(b->GetPopup());

    // The text contains "%", "&", "#", "|" and "+", each of which has a meaning of its own in a
    // tag. Any of them left unescaped would cut the text short or change it.
    const QString text = u"97% \u2013 a&b #1 | c+d"_s;
    const IURLData t = ParseQvUrl(DocVocab::PopupTextLinkTag({text, u"KJV"_s}));
    EXPECT_TRUE(t->GetValid());
    EXPECT_TRUE(t->GetIsTextLink());
    EXPECT_EQ(t->GetTextRTF(), GlobalUtils::UnicodeToRTF(text));
    EXPECT_EQ(t->GetPopupValue(), LS_ALWAYS);

    // Of the locations handed in, the link must lead to the range 43.1.1-43.1.3 and not to one of
    // the single verses.
    const QString xref =
        DocVocab::XrefItemTag({_BCV(1, 1, 1), _BCV(43, 1, 1), _BCVR(_BCV(43, 1, 1), _BCV(43, 1, 3)), _BCV(1, 1, 1),
                               u"KJV"_s});
    const IURLData x = ParseQvUrl(xref);
    EXPECT_TRUE(x->GetValid());
    EXPECT_EQ(Full(x->GetBCVR()), u"43.1.1-43.1.3"_s);
}

TEST(QvUrlRoundTrip, EncodedValuesComeBackUnchanged)
{
    // "%3D literally" guards against decoding twice: its own "%" is escaped on writing, and a
    // second decoding would turn the result into "= literally". "tid=5&cmd=x" must stay one topic
    // and not become further parameters.
    const QStringList values = {u"Aaron"_s,        u"a&b=c"_s,     u"50% off"_s,        u"x#y"_s,
                                u"p|q"_s,          u"a+b"_s,       u"%3D literally"_s,  u"\u05D0\u05D1"_s,
                                u"\u03BB\u1F79\u03B3\u03BF\u03C2"_s, u"tid=5&cmd=x"_s, u"?"_s};
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        // Topics as the hyperlink dialog writes them.
        const IURLData topic =
            ParseQvUrl(u"qv://dct.D?t="_s + GlobalUtils::EncodeUrlValW_QV(v) + u"#top"_s, nullptr, {}, true);
        // The link continues with "#top", so a "#" inside the value has to be told from the one
        // that starts the anchor.
        EXPECT_EQ(topic->GetTopic(), v);
        EXPECT_EQ(topic->GetAnchor(), u"top"_s);
        EXPECT_TRUE(topic->GetCommand().isEmpty());
        // Texts of text links, URL-encoded.
        const IURLData text = ParseQvUrl(u"qv://*.*?txt="_s + GlobalUtils::StrEncodeUrlU(v) + u"|_IGNORE_"_s);
        EXPECT_EQ(text->GetTextRTF(), GlobalUtils::UnicodeToRTF(v));
    }

    // Ranges in storage form, as reading plans and searches write them.
    const TBCVRs ranges = {_BCVR(_BCV(1, 1, 1), _BCV(1, 1, 1)), _BCVR(_BCV(19, 119, 1), _BCV(19, 119, 176)),
                           _BCVR(_BCV(40, 1, 1), _BCV(43, 21, 25)), _BCVR(_BCV(66, 22, 21), _BCV(66, 22, 21))};
    // The ranges are a single verse, a whole chapter, a span over several books and another single
    // verse. They are compared as values, so both ends must survive the trip through text.
    for (const TBCVR& r : ranges) {
        SCOPED_TRACE(_BCVR2Str(r).toStdString());
        const IURLData u = ParseQvUrl(u"qv://bible.KJV?id="_s + _BCVR2Str(r) + u"&popup=2&rpsid=31"_s);
        EXPECT_EQ(u->GetBCVR(), r);
        EXPECT_EQ(u->GetRPSID(), 31);
        EXPECT_EQ(u->GetPopupValue(), LS_CTRL_PRESSED);
    }
}

TEST(QvUrlRoundTrip, EscapedModulePartsComeBackUnchanged)
{
    // Module ids and Bible titles as the hyperlink dialog escapes them.
    const QStringList names = {u"plain"_s, u"my?mod"_s, u"a#b"_s, u"a&b=c"_s, u"%3F literally"_s, u"50%"_s};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // A bare "?" would end the module part, so it is escaped in addition to what the encoder
        // does. It has to be replaced afterwards: done first, the "%" of "%3F" would itself be
        // escaped, and the name would come back with "%3F" in it.
        const QString part = GlobalUtils::EncodeUrlValW_QV(name).replace(u'?', u"%3F"_s);
        const IURLData topic = ParseQvUrl(u"qv://dct."_s + part + u"?tid=7&popup=0#top-end"_s, nullptr, {}, true);
        EXPECT_EQ(topic->GetModuleTestID(), name);
        EXPECT_EQ(topic->GetTopicID(), 7);
        EXPECT_EQ(topic->GetPopupValue(), LS_NEVER);
        EXPECT_EQ(topic->GetAnchor(), u"top"_s);
        EXPECT_EQ(topic->GetAnchor2(), u"end"_s);
        const IURLData bible = ParseQvUrl(u"qv://bible."_s + part + u"?id=43.3.16"_s);
        EXPECT_EQ(bible->GetModuleTestID(), name);
        // Only the start of the range is compared; the point of this link is that the escaped name
        // does not disturb the id that follows.
        EXPECT_EQ(bible->GetBCVR().fBCV, _BCV(43, 3, 16));
    }
}

// ---------------------------------------------------------------------------
// Link items of a document

TEST(QvUrlIsQvUrl, TextsAndDocumentItems)
{
    // For plain text the scheme may stand anywhere, also behind a marker, but it is matched with
    // case.
    EXPECT_TRUE(TURLData::IsQvURL(u"qv://bible.*?id=1.1.1"_s));
    EXPECT_TRUE(TURLData::IsQvURL(u"_IGNORE_|see qv://x"_s));
    EXPECT_FALSE(TURLData::IsQvURL(u"QV://bible"_s));
    EXPECT_FALSE(TURLData::IsQvURL(u"http://example.org"_s));
    EXPECT_FALSE(TURLData::IsQvURL(QString()));

    TRichDoc doc;
    TRichTextStyle linkStyle;
    linkStyle.name = u"link"_s;
    linkStyle.look.setAnchor(true);
    const int link = doc.styles().addTextStyle(linkStyle);
    // The link address is the last argument and is stored with the text item. The item appended
    // after it has no address, and the third has an address of another scheme.
    doc.appendText(doc.root(), u"John 3:16"_s, link, 0, TRichStart::NewParagraph, u"qv://bible.*?id=43.3.16"_s);
    doc.appendText(doc.root(), u" and "_s, 0, 0, TRichStart::Continue);
    doc.appendText(doc.root(), u"web"_s, link, 0, TRichStart::Continue, u"https://example.org"_s);
    // Stops the test if items were merged or split, since the indexes below would then mean other
    // items.
    ASSERT_EQ(doc.root().itemCount(), 3);
    EXPECT_TRUE(TURLData::IsQvURL(doc.root(), 0));
    EXPECT_FALSE(TURLData::IsQvURL(doc.root(), 1));
    EXPECT_FALSE(TURLData::IsQvURL(doc.root(), 2));
    // An index past the last item or below zero is answered with false, so a caller may ask about
    // a position that holds no item.
    EXPECT_FALSE(TURLData::IsQvURL(doc.root(), 3));
    EXPECT_FALSE(TURLData::IsQvURL(doc.root(), -1));
}

// ---------------------------------------------------------------------------
// With book modules

// The module manager as links see it: the test's modules by id and kind, and
// one module per dictionary choice; every call is recorded.
class FakeModules : public ILinkModules {
public:
    // Not owned; the fixture keeps the modules alive for the whole suite and deletes them at its
    // end.
    QList<TModule*> modules;
    TModule* hebrew = nullptr;  // answers the Hebrew choices
    TModule* greek = nullptr;   // answers the Greek and morphology choices
    // Mutable because the lookups are const in the interface and still have to record themselves.
    mutable QStringList calls;

    // A kind of mtNone matches a module of any kind. Ids are compared with case, and nullptr
    // stands for a module that was not found.
    TModule* GetModule(const QString& id, TModType kind, bool hiddenAlso) const override
    {
        // Recorded before the search, so failed lookups appear as well. The hidden flag is written
        // as 0 or 1, giving for instance "GetModule <id> <kind> 1".
        calls.append(u"GetModule %1 %2 %3"_s.arg(id).arg(int(kind)).arg(hiddenAlso));
        for (TModule* m : modules)
            if (m->ModuleID() == id && (kind == mtNone || m->GetModType() == kind))
                return m;
        return nullptr;
    }
    TModule* GetAStrongsHModule(const QString& s) const override { return Choice(u"StrongsH"_s, s, hebrew); }
    TModule* GetAStrongsGModule(const QString& s) const override { return Choice(u"StrongsG"_s, s, greek); }
    TModule* GetALemmaHModule(const QString& s) const override { return Choice(u"LemmaH"_s, s, hebrew); }
    TModule* GetALemmaGModule(const QString& s) const override { return Choice(u"LemmaG"_s, s, greek); }
    TModule* GetAGlossHModule(const QString& s) const override { return Choice(u"GlossH"_s, s, hebrew); }
    TModule* GetAGlossGModule(const QString& s) const override { return Choice(u"GlossG"_s, s, greek); }
    TModule* GetAMorphModule(const QString& s) const override { return Choice(u"Morph"_s, s, greek); }

private:
    // Records which choice was asked for and the section passed with it, then returns the module
    // set for that language, which may be null.
    TModule* Choice(const QString& name, const QString& section, TModule* m) const
    {
        calls.append(name + u' ' + section);
        return m;
    }
};

// Services whose link questions the fake answers.
TRenderServices AnsweredBy(std::shared_ptr<const FakeModules> fake)
{
    // Only the link modules are set. The services share ownership of the fake, so it lives as long
    // as they do.
    TRenderServices services;
    services.LinkModules = std::move(fake);
    return services;
}

const QString kHebAb = u"\u05D0\u05D1"_s;

// The modules are created and opened once and only read by the tests. The fake and its binding
// belong to the single test, so its recorded calls and a choice set to null do not reach the next
// one.
class LinkModulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir->isValid());
        iniFile = std::make_unique<TqVMemIniFileEx>(dir->filePath(u"config.ini"_s));
        // Answers a question from the module code with OK, so that no test waits for a user.
        prompt.emplace(TPromptService{.ask = [](const TPromptRequest&) { return IDOK; }});

        // The topic ids are given explicitly because the tables below refer to them by number.
        dct = Dictionary(TModuleKind::Dictionary, {{1, u"Aaron"_s}, {2, u"a&b=c"_s}, {3, u"\u03BB\u03CC\u03B3\u03BF\u03C2"_s}});
        heb = Dictionary(TModuleKind::Dictionary, {{1, u"H1234"_s}, {2, kHebAb}});
        grk = Dictionary(TModuleKind::Dictionary, {{1, u"G1234"_s}, {2, u"logos"_s}, {3, u"V-PAI-3S"_s}});
        book = Dictionary(TModuleKind::GeneralBook, {{4, u"Preface"_s}});
        media = Dictionary(TModuleKind::Media, {{5, u"Map of Canaan"_s}});

        // Commentary topics are found through verse references rather than subjects, so this
        // module gets rows in bible_refs and no subject index.
        const QString path = dir->filePath(u"c.cmt.qvm"_s);
        CreateModuleFile(path, TModuleKind::Commentary, {u"Cmt"_s, {}, {}, {}, u"rtf"_s});
        sqlite3* db = sql_open(path);
        // Topic 5 belongs to 43.3.16 alone, with an end verse of 0 for a single verse; topic 6
        // belongs to 43.3.18-20.
        SQLExecBound(db, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(5, 43, 3, 16, 0)"_s);
        SQLExecBound(db, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(6, 43, 3, 18, 20)"_s);
        sqlite3_close(db);
        cmt = OpenModule(path).release();
    }
    static void TearDownTestSuite()
    {
        // The modules go first, while their files and the settings still exist; the temporary
        // folder goes last because removing it deletes the files. If the set-up stopped early,
        // pointers that are still null are skipped by delete.
        for (TModule* m : {dct, heb, grk, book, media, cmt})
            delete m;
        prompt.reset();
        iniFile.reset();
        dir.reset();
    }
    void SetUp() override
    {
        fake.modules = {dct, heb, grk, book, media, cmt};
        fake.hebrew = heb;
        fake.greek = grk;
        bound.emplace(AnsweredBy(shared));
    }

    // Writes a module file with the given topics, opens it and hands ownership to the caller. The
    // counter gives each file its own name and title.
    static TModule* Dictionary(TModuleKind kind, const QList<std::pair<int, QString>>& subjects)
    {
        const QString path = dir->filePath(u"m%1.qvm"_s.arg(++count));
        CreateModuleFile(path, kind, {u"Links %1"_s.arg(count), {}, {}, {}, u"rtf"_s});
        sqlite3* db = sql_open(path);
        // ?1 stands twice in the statement, so the topic id also serves as the order of the topic.
        for (const auto& [id, subject] : subjects)
            SQLExecBound(db, u"insert into topics(id, pid, subject, rel_order) values(?1, 0, ?2, ?1)"_s, {id, subject});
        // The connection used for writing is closed before the module opens the same file.
        sqlite3_close(db);
        std::unique_ptr<TModule> m = OpenModule(path);
        // Links find a topic by its subject through this index, so it has to be built after the
        // topics are in the file.
        CreateSubjectWordIndex(*m);
        return m.release();
    }

    static inline std::unique_ptr<QTemporaryDir> dir;
    static inline int count = 0;
    static inline std::optional<TScopedPromptService> prompt;
    static inline TModule *dct = nullptr, *heb = nullptr, *grk = nullptr, *book = nullptr, *media = nullptr,
                          *cmt = nullptr;
    // Members are set up in the order they are declared: the pointer must come before the
    // reference to its target. The binding is declared last and is therefore undone first.
    const std::shared_ptr<FakeModules> shared = std::make_shared<FakeModules>();
    FakeModules& fake = *shared;
    std::optional<TScopedRenderServices> bound;
};

TEST_F(LinkModulesTest, KindChoosesTheModuleKind)
{
    struct Case {
        QString kind;  // with the dot
        TModule* module;
        TModType looked;
        bool found;
    };
    // "bk." and "book." mean the same kind, as do "map." and "media."; a link without a kind is
    // looked up as mtNone and takes a module of any kind. A wrong kind finds nothing even though
    // the id exists.
    const std::vector<Case> cases = {
        {u"dct."_s, dct, mtDct, true},      {QString(), dct, mtNone, true},    {u"cmt."_s, dct, mtCmt, false},
        {u"bk."_s, book, mtBook, true},     {u"book."_s, book, mtBook, true},  {u"dct."_s, book, mtDct, false},
        {u"map."_s, media, mtMedia, true},  {u"media."_s, media, mtMedia, true}, {u"cmt."_s, cmt, mtCmt, true},
    };
    for (const Case& c : cases) {
        // A topic id is taken without checking that the topic exists, so the validity of these
        // links depends on the module lookup alone.
        const QString link = u"qv://"_s + c.kind + c.module->ModuleID() + u"?tid=4"_s;
        SCOPED_TRACE(link.toStdString());
        fake.calls.clear();
        const IURLData u = ParseQvUrl(link);
        ASSERT_FALSE(fake.calls.isEmpty());
        // The final 1 is the hidden flag: links ask for hidden modules too.
        EXPECT_EQ(fake.calls.first(), u"GetModule %1 %2 1"_s.arg(c.module->ModuleID()).arg(int(c.looked)));
        EXPECT_EQ(u->GetModule(), c.found ? c.module : nullptr);
        EXPECT_EQ(u->GetValid(), c.found);
        EXPECT_TRUE(u->GetIsBookLink());
    }
    // "*" looks nothing up.
    fake.calls.clear();
    EXPECT_TRUE(ParseQvUrl(u"qv://*.*?txt=hello"_s)->GetValid());
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(LinkModulesTest, TopicsAreLookedUpInDictionaries)
{
    struct Case {
        QString params;
        bool valid;
        int topicId;
        QString topic;
    };
    // The topic keeps the spelling of the link even where the match ignored case, so "aaron" finds
    // topic 1 and stays "aaron". If both parameters are present, tid decides the topic id and the
    // text is left as it is.
    const std::vector<Case> cases = {
        {u"t=Aaron"_s, true, 1, u"Aaron"_s},
        {u"t=aaron"_s, true, 1, u"aaron"_s},  // the subject index folds case
        {u"Aaron"_s, true, 1, u"Aaron"_s},
        {u"t=a%26b%3Dc"_s, true, 2, u"a&b=c"_s},
        {u"t=\u03BB\u1F79\u03B3\u03BF\u03C2"_s, true, 3, u"\u03BB\u1F79\u03B3\u03BF\u03C2"_s},  // oxia re-oriented
        {u"t=Nobody"_s, false, 0, u"Nobody"_s},
        // An id fills the subject in; a given id is not checked.
        {u"tid=1"_s, true, 1, u"Aaron"_s},
        {u"tid=2&t=Aaron"_s, true, 2, u"Aaron"_s},
        {u"tid=0"_s, false, 0, {}},
        // Without parameters no topic is looked up.
        {QString(), false, 0, {}},
        // A text link is valid without a topic.
        {u"txt=hi&t=Aaron"_s, true, 0, u"Aaron"_s},
    };
    for (const Case& c : cases) {
        const QString link = u"qv://dct."_s + dct->ModuleID() + (c.params.isEmpty() ? QString() : u"?"_s + c.params);
        SCOPED_TRACE(link.toStdString());
        // The basic flag excuses a missing module, not a missing topic. Since this module is
        // found, both ways of parsing must agree, and "Nobody" stays invalid in both.
        for (const bool basic : {false, true}) {
            const IURLData u = ParseQvUrl(link, nullptr, {}, basic);
            EXPECT_EQ(u->GetValid(), c.valid);
            EXPECT_EQ(u->GetModule(), dct);
            EXPECT_EQ(u->GetTopicID(), c.topicId);
            EXPECT_EQ(u->GetTopic(), c.topic);
        }
    }
    const IURLData inBook = ParseQvUrl(u"qv://book."_s + book->ModuleID() + u"?t=preface"_s);
    EXPECT_EQ(inBook->GetTopicID(), 4);
    const IURLData inMedia = ParseQvUrl(u"qv://media."_s + media->ModuleID() + u"?tid=5#pin-"_s);
    // The media link gives only an id, so its topic text must have been filled in from the module.
    EXPECT_EQ(inMedia->GetTopic(), u"Map of Canaan"_s);
    EXPECT_EQ(inMedia->GetAnchor2(), u"_NEXT_"_s);
}

TEST_F(LinkModulesTest, CommentaryTopicsAreVerseRanges)
{
    const QString base = u"qv://cmt."_s + cmt->ModuleID() + u"?"_s;
    struct Case {
        QString params;
        bool valid;
        int topicId;
        QString range;
    };
    // A topic is found when its range equals that of an entry. 43.3.18-20 is topic 6, but 43.3.18
    // alone finds nothing, although the range itself is still reported. In the last row there is
    // no topic text, so the range from "vid" stays.
    const std::vector<Case> cases = {
        {u"t=43.3.16"_s, true, 5, u"43.3.16-43.3.16"_s},
        {u"t=43.3.18-20"_s, true, 6, u"43.3.18-43.3.20"_s},
        {u"t=43.3.18"_s, false, 0, u"43.3.18-43.3.18"_s},  // inside an entry, but not keyed to it
        {u"t=word"_s, false, 0, kZero},
        // The topic's range replaces "vid".
        {u"vid=1.1.1&t=43.3.16"_s, true, 5, u"43.3.16-43.3.16"_s},
        {u"vid=1.1.1&tid=6"_s, true, 6, u"1.1.1-1.1.1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.toStdString());
        const IURLData u = ParseQvUrl(base + c.params);
        EXPECT_EQ(u->GetValid(), c.valid);
        EXPECT_EQ(u->GetTopicID(), c.topicId);
        EXPECT_EQ(Full(u->GetBCVR()), c.range);
        EXPECT_TRUE(u->GetBCVRs().isEmpty());
    }
    // A commentary topic keeps no subject filled in from its id.
    EXPECT_TRUE(ParseQvUrl(base + u"tid=5"_s)->GetTopic().isEmpty());
}

TEST_F(LinkModulesTest, SpecialModulePartsChooseDictionaries)
{
    struct Case {
        QString link;
        QString choice;
        TModule* module;
        int topicId;
    };
    // For [strong] a capital H or a Hebrew letter selects the Hebrew dictionary, and anything else
    // the Greek one: "h1234" is looked up in Greek and finds no topic. [lemma] and [origgloss] go
    // by Hebrew letters only, and [morph] has a single choice. A kind in front of the bracket
    // changes nothing.
    const std::vector<Case> cases = {
        {u"qv://[strong]?t=H1234"_s, u"StrongsH"_s, heb, 1},
        {u"qv://[strong]?t="_s + kHebAb, u"StrongsH"_s, heb, 2},
        {u"qv://[strong]?t=G1234"_s, u"StrongsG"_s, grk, 1},
        {u"qv://[strong]?t=h1234"_s, u"StrongsG"_s, grk, 0},
        {u"qv://[strong]?t="_s, u"StrongsG"_s, grk, 0},
        {u"qv://[strong]"_s, u"StrongsG"_s, grk, 0},
        {u"qv://[lemma]?t="_s + kHebAb, u"LemmaH"_s, heb, 2},
        {u"qv://[lemma]?t=H1234"_s, u"LemmaG"_s, grk, 0},  // only a Hebrew letter makes it Hebrew
        {u"qv://[lemma]?t=logos"_s, u"LemmaG"_s, grk, 2},
        {u"qv://[origgloss]?t="_s + kHebAb, u"GlossH"_s, heb, 2},
        {u"qv://[origgloss]?t=logos"_s, u"GlossG"_s, grk, 2},
        {u"qv://[morph]?t=V-PAI-3S"_s, u"Morph"_s, grk, 3},
        {u"qv://dct.[morph]?t=V-PAI-3S"_s, u"Morph"_s, grk, 3},
    };
    // Handed through unchanged to the dictionary choice, as the recorded calls show.
    const QString section = u"tlbx.frmBible1"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        fake.calls.clear();
        const IURLData u = ParseQvUrl(c.link, dct, section);
        // Two questions are expected: first an ordinary lookup of the bracketed name as a module
        // id, then the dictionary choice. The size is asserted because both entries are indexed
        // next.
        ASSERT_EQ(fake.calls.size(), 2);
        EXPECT_TRUE(fake.calls[0].startsWith(u"GetModule "_s));
        EXPECT_EQ(fake.calls[1], c.choice + u' ' + section);
        EXPECT_EQ(u->GetModule(), c.module);
        EXPECT_EQ(u->GetTopicID(), c.topicId);
        EXPECT_EQ(u->GetValid(), c.topicId != 0);
        EXPECT_TRUE(u->GetIsBookLink());
        // The module of the topic is passed in here as well, but only [self] may make use of it.
        EXPECT_FALSE(u->GetIsSelf());
    }
    // No dictionary of the kind: the link names no module.
    fake.greek = nullptr;
    EXPECT_FALSE(ParseQvUrl(u"qv://[strong]?t=G1"_s)->GetValid());
    EXPECT_TRUE(ParseQvUrl(u"qv://[strong]?t=G1"_s, nullptr, {}, true)->GetValid());
}

TEST_F(LinkModulesTest, SelfLinksUseTheModuleOfTheTopic)
{
    const IURLData u = ParseQvUrl(u"qv://[self]?t=Aaron#a:b"_s, dct);
    EXPECT_TRUE(u->GetValid());
    EXPECT_TRUE(u->GetIsSelf());
    EXPECT_TRUE(u->GetIsBookLink());
    EXPECT_EQ(u->GetModule(), dct);
    EXPECT_EQ(u->GetTopicID(), 1);
    EXPECT_EQ(u->GetAnchor(), u"a"_s);
    EXPECT_EQ(u->GetAnchor2(), u"b"_s);

    // The kind of the module decides how the topic is read: in a commentary it is a verse range,
    // here the one of topic 5.
    const IURLData inCmt = ParseQvUrl(u"qv://[self]?t=43.3.16"_s, cmt);
    EXPECT_EQ(inCmt->GetTopicID(), 5);

    // The link still reports that it is a self link, so a caller can tell this case from an
    // unknown module id.
    const IURLData noSelf = ParseQvUrl(u"qv://[self]?t=Aaron"_s);
    EXPECT_FALSE(noSelf->GetValid());
    EXPECT_TRUE(noSelf->GetIsSelf());
    EXPECT_EQ(noSelf->GetModule(), nullptr);

    // Without a module manager no module is found, not even the self module.
    bound.reset();
    EXPECT_FALSE(ParseQvUrl(u"qv://[self]?t=Aaron"_s, dct)->GetValid());
    EXPECT_FALSE(ParseQvUrl(u"qv://dct."_s + dct->ModuleID() + u"?t=Aaron"_s)->GetValid());
}

TEST_F(LinkModulesTest, CommandLinksCarryOnlyTheListedCommands)
{
    struct Listed {
        QString link;
        QString command;
        TModule* self;
        int topicId;
        QString range;
    };
    // The command alone makes these links valid: "t=43.3" matches no entry and leaves topic id 0,
    // and a missing module is accepted too. Parameter names are read without case, so "CMD" works,
    // whereas the command itself must match with case.
    const std::vector<Listed> listed = {
        {u"qv://[cmd]?cmd=ListTopics"_s, u"ListTopics"_s, dct, 0, kZero},
        {u"qv://[cmd]?cmd=AddNewTopic"_s, u"AddNewTopic"_s, dct, 0, kZero},
        {u"qv://[cmd]?CMD=AddNewTopic"_s, u"AddNewTopic"_s, dct, 0, kZero},
        {u"qv://[cmd]?tid=6&cmd=AddNewComment"_s, u"AddNewComment"_s, cmt, 6, kZero},
        {u"qv://[cmd]?t=43.3.16&cmd=AddNewComment"_s, u"AddNewComment"_s, cmt, 5, u"43.3.16-43.3.16"_s},
        {u"qv://[cmd]?t=43.3&cmd=AddNewComment"_s, u"AddNewComment"_s, cmt, 0, u"43.3.0-43.3.0"_s},
        {u"qv://[cmd]?cmd=ListTopics"_s, u"ListTopics"_s, nullptr, 0, kZero},
        {u"qv://[cmd]?cmd=newrdp"_s, u"newrdp"_s, nullptr, 0, kZero},
    };
    for (const Listed& c : listed) {
        SCOPED_TRACE(c.link.toStdString());
        fake.calls.clear();
        // The module passed in is reported back as the module of the link without a lookup,
        // including when it is null.
        const IURLData u = ParseQvUrl(c.link, c.self);
        EXPECT_TRUE(u->GetValid());
        EXPECT_FALSE(u->GetIsBookLink());
        EXPECT_EQ(u->GetCommand(), c.command);
        EXPECT_EQ(u->GetModule(), c.self);
        EXPECT_EQ(u->GetTopicID(), c.topicId);
        EXPECT_EQ(Full(u->GetBCVR()), c.range);
        EXPECT_TRUE(fake.calls.isEmpty());  // the manager is not asked
    }

    // The whole value has to equal a listed command. "ListTopics;rm" and "ListTopics%20" therefore
    // fail, and a bare "ListTopics" without "cmd=" is no command at all.
    const QStringList unlisted = {
        u"qv://[cmd]?cmd=DeleteAll"_s,
        u"qv://[cmd]?cmd=listtopics"_s,
        u"qv://[cmd]?cmd=NewRdp"_s,
        u"qv://[cmd]?cmd=ListTopics;rm"_s,
        u"qv://[cmd]?cmd=ListTopics%20"_s,
        u"qv://[cmd]?cmd=DeleteAll&cmd=ListTopics"_s,  // the first "cmd" counts
        u"qv://[cmd]?cmd="_s,
        u"qv://[cmd]?tid=6"_s,
        u"qv://[cmd]?ListTopics"_s,
        u"qv://[cmd]"_s,
        u"qv://[cmd]#ListTopics"_s,
    };
    for (const QString& link : unlisted) {
        SCOPED_TRACE(link.toStdString());
        // The basic flag does not loosen this rule. An unlisted command also leaves the module
        // empty, although one was passed in.
        for (const bool basic : {false, true}) {
            const IURLData u = ParseQvUrl(link, cmt, {}, basic);
            EXPECT_FALSE(u->GetValid());
            EXPECT_TRUE(u->GetCommand().isEmpty());
            EXPECT_EQ(u->GetModule(), nullptr);
            EXPECT_FALSE(u->GetIsBookLink());
        }
    }

    // On a book link the parameter is kept only for a listed command, too.
    const QString bookLink = u"qv://dct."_s + dct->ModuleID() + u"?t=Aaron&cmd="_s;
    EXPECT_EQ(ParseQvUrl(bookLink + u"ListTopics"_s)->GetCommand(), u"ListTopics"_s);
    // An unlisted command is dropped from a book link without making it invalid, because here the
    // topic decides.
    EXPECT_TRUE(ParseQvUrl(bookLink + u"Format"_s)->GetCommand().isEmpty());
    EXPECT_TRUE(ParseQvUrl(bookLink + u"Format"_s)->GetValid());
}

// ---------------------------------------------------------------------------
// With the program's managers

// A scratch program folder holding Bible texts and a dictionary, opened by
// the volume and module managers as at start-up.
class LinkManagersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The scratch folders must be in place before files are written to them, and the files
        // before the managers are created at the end, which are expected to find them.
        qvtest::UseScratchProgram(root.path(), {u"prog/Bibles"_s, u"prog/Books"_s});
        iniFile = std::make_unique<TqVMemIniFileEx>(path(u"config.ini"_s));
        qvFileManagerFinalize();
        // The low four bits of the type hold the button set. A box with only an OK button is
        // answered with OK, any other with Yes, so that opening the files never waits for a user.
        prompt.emplace(TPromptService{.ask = [](const TPromptRequest& r) { return (r.type & 0xF) == MB_OK ? IDOK : IDYES; }});
        WriteBible(u"Bibles/KJV.nt"_s, "id=kjv1769\r\n");
        // A file may be named "*"; a link's "*" still names no Bible.
        WriteBible(u"Bibles/*.nt"_s, "id=star\r\n");

        const QString dct = path(u"prog/Books/Names.dct.qvm"_s);
        dctId = CreateModuleFile(dct, TModuleKind::Dictionary, {u"Names"_s, {}, {}, {}, u"rtf"_s});
        sqlite3* db = sql_open(dct);
        SQLExecBound(db, u"insert into topics(id, pid, subject, rel_order) values(1, 0, 'Aaron', 1)"_s);
        sqlite3_close(db);

        TFileManager::AddPathToKnownFilePaths(path(u"prog"_s));
        gModules = std::make_unique<TModuleManager>();
        gModules->dupModuleIDs();
        g_volMgr = std::make_unique<TVolumeManager>();
    }
    void TearDown() override
    {
        // The managers go in the reverse order of their creation, while the prompt and the
        // settings they may still need exist. The file manager and the folder cache are cleared
        // afterwards, so that the next test does not see paths of this scratch folder.
        g_volMgr.reset();
        gModules.reset();
        prompt.reset();
        qvFileManagerFinalize();
        iniFile.reset();
        g_NoBiblesFound = true;
        ResetFolderCache();
    }

    QString path(const QString& rel) const { return QDir::cleanPath(root.filePath(rel)); }

    // Writes a Bible text file: a UTF-8 byte order mark, one line for each verse, then the
    // properties such as the id.
    void WriteBible(const QString& rel, const QByteArray& props)
    {
        QByteArray bytes("\xEF\xBB\xBF");
        // Both ends are included, so this gives 31102 - 23146 + 1 = 7957 lines, each with its own
        // number as text.
        for (int vi = 23146; vi <= 31102; ++vi)
            bytes += "Verse " + QByteArray::number(vi) + "\r\n";
        qvtest::WriteAll(path(u"prog/"_s + rel), bytes + props);
    }

    QTemporaryDir root;
    QString dctId;
    std::optional<TScopedPromptService> prompt;
};

TEST_F(LinkManagersTest, BibleIsFoundByTitleThenById)
{
    TVolume* kjv = g_volMgr->volumeFromTitle(u"KJV"_s);
    // The manager itself does find this volume by its title. When a link with "*" gives no volume
    // below, the refusal therefore comes from the link parser.
    TVolume* star = g_volMgr->volumeFromTitle(u"*"_s);
    ASSERT_NE(kjv, nullptr);
    ASSERT_NE(star, nullptr);
    struct Case {
        QString module;
        TVolume* volume;
    };
    // The title and the file name are tried before the id. "kjv.nt" matches the file KJV.nt
    // despite its case, but the id must match exactly, so "KJV1769" finds nothing.
    const std::vector<Case> cases = {
        {u"KJV"_s, kjv},      {u"kjv.nt"_s, kjv},    {u"kjv1769"_s, kjv}, {u"KJV1769"_s, nullptr},
        {u"*"_s, nullptr},    {u"Other"_s, nullptr}, {u"star"_s, star},
    };
    for (const Case& c : cases) {
        const QString link = u"qv://bible."_s + c.module + u"?id=43.3.16&popup=0"_s;
        SCOPED_TRACE(link.toStdString());
        const IURLData u = ParseQvUrl(link);
        EXPECT_EQ(u->GetVolume(), c.volume);
        EXPECT_TRUE(u->GetValid());  // an unknown Bible does not spoil the range
        EXPECT_EQ(u->GetModuleTestID(), c.module);
    }
    EXPECT_EQ(ParseQvUrl(u"qv://*?id=1.1.1"_s)->GetVolume(), nullptr);

    // Without a volume manager the link gives no volume, and parsing must still go through.
    g_volMgr.reset();
    EXPECT_EQ(ParseQvUrl(u"qv://bible.KJV?id=1.1.1"_s)->GetVolume(), nullptr);
}

TEST_F(LinkManagersTest, ModulesComeFromTheModuleManager)
{
    TModule* names = gModules->GetModule(dctId);
    ASSERT_NE(names, nullptr);
    // The second link has no kind and writes the id in capitals; both must lead to the same module
    // and topic.
    for (const QString& link : {u"qv://dct."_s + dctId + u"?t=aaron"_s, u"qv://"_s + dctId.toUpper() + u"?Aaron"_s}) {
        SCOPED_TRACE(link.toStdString());
        const IURLData u = ParseQvUrl(link);
        EXPECT_TRUE(u->GetValid());
        EXPECT_EQ(u->GetModule(), names);
        EXPECT_EQ(u->GetTopicID(), 1);
    }
    EXPECT_FALSE(ParseQvUrl(u"qv://cmt."_s + dctId + u"?t=Aaron"_s)->GetValid());
    EXPECT_FALSE(ParseQvUrl(u"qv://[strong]?t=G1"_s)->GetValid());  // no Strong's dictionary loaded
    EXPECT_EQ(ParseQvUrl(u"qv://[self]?t=Aaron"_s, names)->GetTopicID(), 1);

    // A test's answerer stands in for the manager while it is bound; the
    // renderer's other module questions are no answer to a link's.
    {
        // This fake knows no modules. The null result shows that a bound answerer replaces the
        // manager completely and the manager is not asked as a fallback.
        const TScopedRenderServices bound(AnsweredBy(std::make_shared<FakeModules>()));
        EXPECT_EQ(ParseQvUrl(u"qv://dct."_s + dctId + u"?t=Aaron"_s)->GetModule(), nullptr);
    }
    {
        TRenderServices others;
        others.GetModule = [](const QString&, TModType) -> TModule* { return nullptr; };
        const TScopedRenderServices bound(std::move(others));
        EXPECT_EQ(ParseQvUrl(u"qv://dct."_s + dctId + u"?t=Aaron"_s)->GetModule(), names);
    }
    // Both bindings ended with their blocks, so the manager answers again.
    EXPECT_EQ(ParseQvUrl(u"qv://dct."_s + dctId + u"?t=Aaron"_s)->GetModule(), names);

    // Before start-up has made the manager, links name no module.
    gModules.reset();
    const IURLData none = ParseQvUrl(u"qv://dct."_s + dctId + u"?t=Aaron"_s);
    EXPECT_FALSE(none->GetValid());
    EXPECT_EQ(none->GetModule(), nullptr);
    EXPECT_TRUE(ParseQvUrl(u"qv://dct."_s + dctId + u"?t=Aaron"_s, nullptr, {}, true)->GetValid());
}

// ---------------------------------------------------------------------------
// The parser the book modules get

TEST(QvUrlInstall, BookModulesReadBibleLinksThroughIt)
{
    // Taken before the service is bound: a list of references stays empty as long as nothing can
    // read the link.
    QStringList before;
    RefStrToList(u"qv://bible.*?id=1.1.1"_s, u",1"_s, before);
    EXPECT_TRUE(before.isEmpty()) << "no parser bound";

    TBookServices services;
    services.BibleLinkRange = QvBibleLinkRange;
    const TScopedBookServices bound(services);
    struct Case {
        QString link;
        QStringList lines;
    };
    // A range is written as one line for each verse, with the given tail after it: 43.3.16-18
    // gives three lines. Only the first range counts, so "2.2.2,3.3.3" gives one line and an
    // unreadable first range gives none. A "vid" on a command or book link is not used.
    const std::vector<Case> cases = {
        {u"qv://bible.*?id=1.1.1"_s, {u",1.1.1,7"_s}},
        {u"qv://bible.KJV?id=43.3.16-18&popup=0|_AUTODETECT_|"_s, {u",43.3.16,7"_s, u",43.3.17,7"_s, u",43.3.18,7"_s}},
        {u"qv://bible.*?id=x,2.2.2"_s, {}},   // the main range is the first one
        {u"qv://bible.*?id=2.2.2,3.3.3"_s, {u",2.2.2,7"_s}},
        {u"qv://bible?1.1.1"_s, {}},           // a book link by this grammar
        {u"qv://Bible.*?id=1.1.1"_s, {}},
        {u"qv://bible.*?id="_s, {}},
        {u"qv://[cmd]?cmd=AddNewComment&vid=1.1.1"_s, {}},
        {u"qv://dct.X?vid=1.1.1"_s, {}},
    };
    // The parser looks up no module and no volume, so it may run on the book
    // modules' index threads.
    const auto fake = std::make_shared<FakeModules>();
    // Bound only to record calls; the list must still be empty after the rows have run.
    const TScopedRenderServices boundLinks(AnsweredBy(fake));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // A new list for each row, because RefStrToList appends to the one it is given.
        QStringList lines;
        RefStrToList(c.link, u",7"_s, lines);
        EXPECT_EQ(lines, c.lines);
    }
    EXPECT_TRUE(fake->calls.isEmpty());

    // The first link gives a line for each of its two verses. The second is no Bible link and adds
    // no line, but it is still counted in the total of 2.
    const QString refs =
        MakeRefDataStr({{u"qv://bible.*?id=19.23.1-2|_AUTODETECT_|"_s, u"Ps 23:1-2"_s}, {u"qv://dct.X?t=y"_s, u"y"_s}});
    EXPECT_EQ(refs, u",19.23.1,1\r\n,19.23.2,1\r\nTotal_LINK_Count:2"_s);

    // Several threads at once share the one compiled pattern.
    std::vector<QStringList> results(4);
    // Declared after the results and the binding, both of which the threads use. They are joined
    // below before any result is read.
    std::vector<std::thread> threads;
    // The vector has its full size from the start and does not grow, so the references stay valid,
    // and each thread writes only to its own element.
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&out = results[t]] {
            // The verses run from 1-2 up to 20-21 and then start again. Each call appends two
            // lines, so 200 rounds give the 400 expected below.
            for (int i = 0; i < 200; ++i)
                RefStrToList(u"qv://bible.*?id=40.1.%1-40.1.%2"_s.arg(i % 20 + 1).arg(i % 20 + 2), u",x"_s, out);
        });
    for (std::thread& t : threads)
        t.join();
    for (const QStringList& r : results) {
        EXPECT_EQ(r.size(), 400);
        // The threads do the same work, so a match mixed up between them would show as a
        // difference even where the number of lines is right.
        EXPECT_EQ(r, results.front());
    }
}

}  // namespace
