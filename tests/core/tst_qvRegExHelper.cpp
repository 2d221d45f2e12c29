/*
 * Checks the regular expression wrapper: the compiled record TRegExx, its matches and groups, the
 * lazily compiled TLazyRegEx and the one-shot routines. Positions count UTF-16 code units from 1.
 * A pattern that cannot be compiled raises an exception, while a record without a pattern, a text
 * without a match and an untrusted pattern that exceeds its limits all give the same neutral
 * results, which ExpectSafeResults gathers in one place. Tables of cases compare matches as short
 * texts built by Describe and Join.
 */
#include "qvRegExHelper.h"
#include "qvTestUtil.h"

#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A matched group as a compact text for table comparisons: "value@index+length".
QString Describe(const TSafeGroupInfo& g) { return u"%1@%2+%3"_s.arg(g.Value).arg(g.Index).arg(g.Length); }

// Taken from a default-constructed record, so the cases compare with whatever a missing group
// holds without spelling it out.
const QString kMissing = Describe(TSafeGroupInfo{});

// An empty match still shows as "@1", so it can be told from no match at all, which gives an empty
// string.
QString Join(const QList<TMatch>& ms)
{
    QStringList parts;
    for (const TMatch& m : ms)
        parts << u"%1@%2"_s.arg(m.Value()).arg(m.Index());
    return parts.join(u'|');
}

// Every operation of a record that cannot match must give the safe results.
void ExpectSafeResults(const TRegExx& re, const QString& input)
{
    EXPECT_FALSE(re.IsMatch(input));
    const TMatch m = re.Match(input);
    EXPECT_FALSE(m.Success());
    // Not even group 0 is counted when there is no match; a successful match has at least one.
    EXPECT_EQ(m.GetSafeGroupsCount(), 0);
    EXPECT_EQ(Describe(m.GetSafeGroupInfo(0)), kMissing);
    EXPECT_EQ(Describe(m.GetSafeGroupInfo(1)), kMissing);
    EXPECT_TRUE(re.Matches(input).isEmpty());
    EXPECT_EQ(re.Replace(input, u"X"_s), input);
    EXPECT_EQ(re.Replace(input, [](const TMatch&) { return u"X"_s; }), input);
    // The whole input comes back as the single piece, so a caller can take the first entry without
    // testing for an empty list.
    EXPECT_EQ(re.Split(input), QStringList{input});
}

}  // namespace

// ---------------------------------------------------------------------------
// Records that cannot match

TEST(RegExx, UninitialisedRecordsGiveSafeResults)
{
    const TRegExx fresh;
    EXPECT_FALSE(fresh.IsInit());
    ExpectSafeResults(fresh, u"some text"_s);

    // An empty pattern leaves the record uninitialised instead of matching at every position.
    // Tests that need an empty match write (?:) for that reason.
    const TRegExx empty = TRegExx::Create(QString(), roIgnoreCase);
    EXPECT_FALSE(empty.IsInit());
    EXPECT_TRUE(empty.Pattern().isEmpty());
    ExpectSafeResults(empty, u"some text"_s);
    ExpectSafeResults(empty, QString());

    TRegExx undone = TRegExx::Create(u"(\\w+)"_s);
    ASSERT_TRUE(undone.IsInit());
    const TRegExx copy = undone;
    undone.UnInit();
    EXPECT_FALSE(undone.IsInit());
    EXPECT_TRUE(undone.Pattern().isEmpty());
    ExpectSafeResults(undone, u"some text"_s);
    // A copy shares the compiled pattern and outlives the original's UnInit.
    EXPECT_EQ(copy.Match(u"some text"_s).Value(), u"some"_s);
}

// These patterns are compiled and valid, yet a failed match must look the same to callers as a
// record that was never set up.
TEST(RegExx, NoMatchIsReportedAsFailure)
{
    ExpectSafeResults(TRegExx::Create(u"(x)(y)?"_s), u"abc"_s);
    ExpectSafeResults(TRegExx::Create(u"^$"_s), u"abc"_s);
}

// ---------------------------------------------------------------------------
// Groups

TEST(RegExx, SafeGroupInfo)
{
    // Group 2 is optional and does not take part; group 4 takes part.
    const TRegExx re = TRegExx::Create(u"(?<book>[A-Za-z]+) (?<chap>\\d+)(?::(?<verse>\\d+))?( ff)?"_s);
    // "John" starts at 5, after "see" and a blank; the chapter is at 10, and the last group " ff"
    // at 11 includes its leading blank.
    const TMatch m = re.Match(u"see John 3 ff"_s);
    ASSERT_TRUE(m.Success());
    // Groups 0 to 4. The verse group took no part but is counted, because group 4 after it did.
    EXPECT_EQ(m.GetSafeGroupsCount(), 5);

    // Numbers out of range, unknown names and groups that took no part all give the missing group
    // without an exception. The name with a NUL must not be cut to "book" and find that group.
    const struct {
        QString name;
        TSafeGroupInfo info;
        QString expected;
    } cases[] = {
        {u"0"_s, m.GetSafeGroupInfo(0), u"John 3 ff@5+9"_s},
        {u"1"_s, m.GetSafeGroupInfo(1), u"John@5+4"_s},
        {u"book"_s, m.GetSafeGroupInfo(u"book"_s), u"John@5+4"_s},
        {u"chap"_s, m.GetSafeGroupInfo(u"chap"_s), u"3@10+1"_s},
        {u"4"_s, m.GetSafeGroupInfo(4), u" ff@11+3"_s},
        {u"3 (did not take part)"_s, m.GetSafeGroupInfo(3), kMissing},
        {u"verse (did not take part)"_s, m.GetSafeGroupInfo(u"verse"_s), kMissing},
        {u"5 (beyond the groups)"_s, m.GetSafeGroupInfo(5), kMissing},
        {u"-1"_s, m.GetSafeGroupInfo(-1), kMissing},
        {u"unknown name"_s, m.GetSafeGroupInfo(u"nosuch"_s), kMissing},
        {u"empty name"_s, m.GetSafeGroupInfo(QString()), kMissing},
        {u"name with NUL"_s, m.GetSafeGroupInfo(u"book\0x"_s), kMissing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(c.info), c.expected) << c.name.toStdString();

    // Inside the counted range a group without a part is still present in the list and is marked
    // by Success, not left out.
    EXPECT_FALSE(m.Groups().at(3).Success);
}

// The count is the highest group that took part plus one for group 0. "a" gives 2, while "ac"
// gives 4 although group 2 is missing in between.
TEST(RegExx, GroupsCountStopsAtTheLastGroupThatTookPart)
{
    const TRegExx re = TRegExx::Create(u"(a)(b)?(c)?"_s);
    const struct {
        QString input;
        int count;
    } cases[] = {{u"a"_s, 2}, {u"ab"_s, 3}, {u"ac"_s, 4}, {u"abc"_s, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(re.Match(c.input).GetSafeGroupsCount(), c.count) << c.input.toStdString();
}

TEST(RegExx, EmptyGroupDiffersFromMissingGroup)
{
    // The group matches nothing between "a" at 2 and "b" at 3, so it has a real position and
    // length 0, unlike a group that took no part.
    const TMatch m = TRegExx::Create(u"a(x*)b"_s).Match(u"zab"_s);
    EXPECT_EQ(Describe(m.GetSafeGroupInfo(1)), u"@3+0"_s);
}

// ---------------------------------------------------------------------------
// Positions, Unicode and options

TEST(RegExx, PositionsCountUtf16CodeUnits)
{
    // U+1D538 is outside the BMP: a surrogate pair, two code units.
    const QString text = u"\U0001D538\U0001D538 Gen 1:1 \U0001D538 Ex 2:3"_s;
    const TRegExx re = TRegExx::Create(u"(\\w+) (\\d+):(\\d+)"_s);
    // The two leading pairs take units 1 to 4 and the blank is 5, so "Gen" is at 6; counted in
    // characters it would be at 4. The third pair shifts "Ex" to 17 in the same way.
    EXPECT_EQ(Join(re.Matches(text)), u"Gen 1:1@6|Ex 2:3@17"_s);
    EXPECT_EQ(Describe(re.Match(text).GetSafeGroupInfo(3)), u"1@12+1"_s);
    // The dot takes a whole character, never half a pair.
    EXPECT_EQ(Describe(TRegExx::Create(u"x(.)y"_s).Match(u"ax\U0001D538y"_s).GetSafeGroupInfo(1)),
              u"\U0001D538@3+2"_s);
}

TEST(RegExx, UnicodeCaseAndProperties)
{
    // Case folding and \w have to work beyond ASCII: accented Greek matches its capitals, and the
    // quotation marks around the Greek word are not word characters.
    const struct {
        QString pattern;
        TRegOptions options;
        QString input;
        QString expected;  // first match, empty for none
    } cases[] = {
        {u"λόγος"_s, roIgnoreCase, u"ἐν ἀρχῇ ἦν ὁ ΛΌΓΟΣ"_s, u"ΛΌΓΟΣ"_s},
        {u"ΛΌΓΟΣ"_s, roIgnoreCase, u"καὶ ὁ λόγος ἦν"_s, u"λόγος"_s},
        {u"λόγος"_s, roNone, u"ΛΌΓΟΣ"_s, QString()},
        {u"straße"_s, roIgnoreCase, u"STRAẞE"_s, u"STRAẞE"_s},
        {u"\\b\\w+\\b"_s, roNone, u"«Ἰησοῦς»"_s, u"Ἰησοῦς"_s},
        {u"\\p{Hebrew}+"_s, roNone, u"Gen בראשית 1"_s, u"בראשית"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRegExx::Create(c.pattern, c.options).Match(c.input).Value(), c.expected) << c.pattern.toStdString();
}

TEST(RegExx, Options)
{
    const QString lines = u"one\r\ntwo\nthree"_s;
    // With roMultiLine the end of a line lies before the CR of a CR LF pair, so "one" matches
    // without it and "two" starts at 6. In "baa" the pattern a* gives an empty match at 1, "aa" at
    // 2 and another empty match at 4; roNotEmpty leaves only the middle one.
    const struct {
        QString pattern;
        TRegOptions options;
        QString input;
        QString expected;  // all matches joined
    } cases[] = {
        {u"^\\w+$"_s, roNone, lines, QString()},
        {u"^\\w+$"_s, roMultiLine, lines, u"one@1|two@6|three@10"_s},
        {u"one.two"_s, roNone, u"one\ntwo"_s, QString()},
        {u"one.two"_s, roSingleLine, u"one\ntwo"_s, u"one\ntwo@1"_s},
        {u"o n e  # a comment"_s, roIgnorePatternSpace, u"xone"_s, u"one@2"_s},
        {u"a*"_s, roNone, u"baa"_s, u"@1|aa@2|@4"_s},
        {u"a*"_s, roNotEmpty, u"baa"_s, u"aa@2"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Join(TRegExx::Create(c.pattern, c.options).Matches(c.input)), c.expected)
            << c.pattern.toStdString() << " / " << int(c.options);

    // Plain parentheses no longer capture under roExplicitCapture, so the named group becomes
    // number 1 and the count is 2 instead of 3.
    const TMatch m = TRegExx::Create(u"(a)(?<n>b)"_s, roExplicitCapture).Match(u"ab"_s);
    EXPECT_EQ(m.GetSafeGroupsCount(), 2);
    EXPECT_EQ(m.GetSafeGroupInfo(1).Value, u"b"_s);
    EXPECT_EQ(m.GetSafeGroupInfo(u"n"_s).Value, u"b"_s);
}

TEST(RegExx, StartPosition)
{
    const TRegExx re = TRegExx::Create(u"(?<=a)b"_s);
    const QString text = u"abxab"_s;
    EXPECT_EQ(re.Match(text, 2).Index(), 2);  // the look-behind still sees the text before
    // Searching from 3 skips the first "b" and finds the one at 5; the index still counts from the
    // start of the text.
    EXPECT_EQ(re.Match(text, 3).Index(), 5);
    // The text has 5 units, so 6 is its end: a permitted start, but no "b" is left there.
    EXPECT_FALSE(re.IsMatch(text, 6));
    // A start beyond the end is reported as no match and raises nothing.
    EXPECT_FALSE(re.Match(text, 99).Success());
    EXPECT_TRUE(re.Matches(text, 99).isEmpty());
    EXPECT_EQ(Join(re.Matches(text, 0)), u"b@2|b@5"_s);
    EXPECT_EQ(Join(re.Matches(text, 3)), u"b@5"_s);
    // A start below 1 counts as 1, as the 0 two lines above does.
    EXPECT_TRUE(re.IsMatch(text, -7));
    // Just past the end is a valid place for an empty match.
    EXPECT_EQ(TRegExx::Create(u"$"_s).Match(text, 6).Index(), 6);
}

TEST(RegExx, BrokenUtf16IsMatchedAroundTheBrokenUnit)
{
    // A lone surrogate must not make the whole text unsearchable.
    QString text = u"ab"_s;
    // Half of a surrogate pair without its partner, at position 3; the reference behind it starts
    // at 4.
    text.append(QChar(0xD800));
    text.append(u"Gen 1:1"_s);
    const TRegExx re = TRegExx::Create(u"\\w+ \\d+:\\d+"_s);
    EXPECT_EQ(re.Match(text).Index(), 4);
    // The replacement keeps the broken unit as it was, because text outside the matches is copied
    // unchanged.
    EXPECT_EQ(re.Replace(text, u"#"_s), text.left(3) + u"#"_s);
}

// ---------------------------------------------------------------------------
// Replace and Split

TEST(RegExx, ReplaceWithGroupReferences)
{
    // A group can be written as $1, \1, ${1} or ${name}, and $& or $0 stands for the whole match.
    // Two digits are read as one number only if the pattern has that many groups: $12 is group 12
    // with twelve groups, but group 1 and then "2" with one. A reference to an unknown group gives
    // nothing, while a sign that starts no reference stays as text. An empty match puts the
    // replacement between characters, and never inside a surrogate pair.
    const struct {
        QString pattern;
        QString input;
        QString replacement;
        QString expected;
    } cases[] = {
        {u"(\\w+) (\\d+)"_s, u"John 3, Mark 4"_s, u"$2 $1"_s, u"3 John, 4 Mark"_s},
        {u"(\\w+) (\\d+)"_s, u"John 3"_s, u"\\2-\\1"_s, u"3-John"_s},
        {u"(\\w+) (\\d+)"_s, u"John 3"_s, u"${2}0"_s, u"30"_s},
        {u"(?<b>\\w+) (?<c>\\d+)"_s, u"John 3"_s, u"${c}:${b}"_s, u"3:John"_s},
        {u"\\d+"_s, u"a1b22"_s, u"<$&|$0|\\0>"_s, u"a<1|1|1>b<22|22|22>"_s},
        {u"(\\d)"_s, u"a1"_s, u"$$1 \\\\1 $12"_s, u"a$1 \\1 12"_s},  // one group: $12 is $1 then "2"
        {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)"_s, u"abcdefghijkl"_s, u"$12$1"_s, u"la"_s},
        {u"(\\d)"_s, u"a1"_s, u"[$7|${nosuch}|${99}]"_s, u"a[||]"_s},
        {u"(x)?y"_s, u"y"_s, u"[$1]"_s, u"[]"_s},
        {u"\\d"_s, u"a1"_s, u"$ \\ ${ $x \\q"_s, u"a$ \\ ${ $x \\q"_s},
        {u"x*"_s, u"abc"_s, u"-"_s, u"-a-b-c-"_s},
        {u"x*"_s, u"\U0001D538"_s, u"-"_s, u"-\U0001D538-"_s},
        {u"$"_s, u"a\r\nb"_s, u"#"_s, u"a#\r\nb#"_s},
        {u"\\d"_s, u"none"_s, u"#"_s, u"none"_s},
    };
    for (const auto& c : cases) {
        // The case with the pattern $ needs roMultiLine to hit the end of each line; the others
        // run without options.
        const TRegExx re = TRegExx::Create(c.pattern, c.pattern == u"$"_s ? roMultiLine : roNone);
        EXPECT_EQ(re.Replace(c.input, c.replacement), c.expected)
            << c.pattern.toStdString() << " / " << c.replacement.toStdString();
    }
}

TEST(RegExx, ReplaceWithEvaluator)
{
    const TRegExx re = TRegExx::Create(u"(?<n>\\d+)"_s);
    // The index seen by the evaluator refers to the input, not to the text built so far: "22" is
    // at 6 there, and its value is doubled to 44.
    const QString out = re.Replace(u"v1, v22"_s, [](const TMatch& m) {
        return u"[%1@%2]"_s.arg(m.GetSafeGroupInfo(u"n"_s).Value.toInt() * 2).arg(m.Index());
    });
    EXPECT_EQ(out, u"v[2@2], v[44@6]"_s);

    // The caller's own failure must not leave a half-replaced text.
    const QString in = u"v1, v22"_s;
    // The first match is replaced before the second one throws. Replace keeps the exception to
    // itself and returns the input, dropping the "#" already made.
    EXPECT_EQ(re.Replace(in, [](const TMatch& m) -> QString {
        if (m.Value() == u"22"_s)
            throw std::runtime_error("evaluator failed");
        return u"#"_s;
    }), in);
    EXPECT_EQ(re.Replace(in, TMatchEvaluator()), in);
}

TEST(RegExx, BoundedReplaceGivesUpOnceTheResultOutgrowsItsBound)
{
    const TRegExx every = TRegExx::Create(u"(.)"_s);
    const TRegExx digit = TRegExx::Create(u"\\d"_s);
    const TRegExx none;
    // The bound is inclusive and applies to the result alone: "aabb" passes with 4 and gives
    // nothing with 3. The input "a12345" may be longer than its bound of 1, because only "a"
    // remains. An unchanged input is measured too, so "abc" fails with a bound of 2.
    const struct {
        const char* what;
        const TRegExx& re;
        QString input;
        QString replacement;
        qsizetype maxLength;
        std::optional<QString> expected;
    } cases[] = {
        {"within the bound", every, u"ab"_s, u"$1$1"_s, 4, u"aabb"_s},
        {"one character over", every, u"ab"_s, u"$1$1"_s, 3, std::nullopt},
        {"no match keeps the input", digit, u"abc"_s, u"#"_s, 3, u"abc"_s},
        {"no match, the input itself is over", digit, u"abc"_s, u"#"_s, 2, std::nullopt},
        {"shrinking below the bound", digit, u"a12345"_s, QString(), 1, u"a"_s},
        {"uninitialised record keeps the input", none, u"abc"_s, u"#"_s, 3, u"abc"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.re.ReplaceBounded(c.input, c.replacement, c.maxLength), c.expected);
    }

    // A huge replacement at every position: the work stops near the bound
    // instead of building gigabytes first.
    const QString huge(1 << 20, u'x');
    EXPECT_EQ(TRegExx::Create(u"(?:)"_s).ReplaceBounded(QString(4096, u'a'), huge, 4 << 20), std::nullopt);
}

TEST(RegExx, Split)
{
    // Empty pieces are kept, so separators at the edges or side by side give empty strings, and an
    // empty input gives one empty piece, not an empty list. The empty pattern matches at three
    // places in "ab" and so makes four pieces.
    const struct {
        QString pattern;
        QString input;
        QStringList expected;
    } cases[] = {
        {u",\\s*"_s, u"a, b,,c"_s, {u"a"_s, u"b"_s, QString(), u"c"_s}},
        {u","_s, u",a,"_s, {QString(), u"a"_s, QString()}},
        {u","_s, u"abc"_s, {u"abc"_s}},
        {u","_s, QString(), {QString()}},
        {u"(?:)"_s, u"ab"_s, {QString(), u"a"_s, u"b"_s, QString()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRegExx::Create(c.pattern).Split(c.input), c.expected) << c.input.toStdString();
}

// ---------------------------------------------------------------------------
// Failures

TEST(RegExx, CompileErrorRaises)
{
    // An open group, a stray parenthesis, a reversed range and a repeated group name are errors of
    // syntax. \C is refused as well; it would take a single code unit and could split a surrogate
    // pair.
    const QString bad[] = {u"(ab"_s, u"a)"_s, u"[z-a]"_s, u"(?<n>a)(?<n>b)"_s, u"\\C"_s};
    for (const QString& pattern : bad) {
        try {
            TRegExx::Create(pattern);
            // Reached only if Create returned, since a raised exception skips it.
            ADD_FAILURE() << "no exception for " << pattern.toStdString();
        } catch (const ERegularExpressionError& e) {
            EXPECT_TRUE(e.Message().contains(u"position"_s)) << e.what();
            EXPECT_TRUE(e.Message().contains(pattern)) << e.what();
        }
    }
    // The one-shot routines pass the compile error on to the caller; it must not be mistaken for a
    // text without a match.
    EXPECT_THROW(RegExMatch(u"x"_s, u"(x"_s), EQvException);
    EXPECT_THROW(CopyRE(u"x"_s, u"(x"_s), ERegularExpressionError);
    QStringList list;
    EXPECT_THROW(CopyRE_ALL(u"x"_s, u"(x"_s, list), ERegularExpressionError);
    EXPECT_THROW(ReplaceRE(u"x"_s, u"(x"_s, u"y"_s), ERegularExpressionError);
    EXPECT_THROW(ReplaceRECB(u"x"_s, u"(x"_s, [](const TMatch&) { return QString(); }), ERegularExpressionError);
}

TEST(RegExx, CatastrophicBacktrackingOfUntrustedPatternEndsWithoutMatch)
{
    // The "!" keeps $ from matching after the letters, so the nested repetition tries every way of
    // dividing 35 letters, which doubles with each letter and comes to some 17 thousand million.
    const QString input = QString(35, u'a') + u"!"_s;
    for (const TRegOptions options : {TRegOptions(roUntrusted), roUntrusted | roIgnoreCase}) {
        const TRegExx re = TRegExx::Create(u"(a+)+$"_s, options);
        ExpectSafeResults(re, input);
    }
    EXPECT_FALSE(RegExMatch(input, u"(a|aa)+$"_s, roUntrusted));  // interpreted, not JIT
    // An empty match would be possible at the very end of the text, but the search stops for good
    // once an attempt exceeds the limits, so nothing is replaced.
    EXPECT_EQ(ReplaceRE(input, u"(\\w*)*$"_s, u"x"_s, roUntrusted), input);
}

TEST(RegExx, UntrustedPatternsRunUnderLimits)
{
    // Work a program pattern may still do within the engine's own limits, but
    // which an untrusted pattern must not: a few million backtracking steps
    // from one start position, and tens of thousands of nested backtracking points.
    const struct {
        const char* limit;
        QString pattern;
        QString input;
    } cases[] = {
        {"match", u"(a+)+$"_s, QString(21, u'a') + u"!aa"_s},
        {"depth", u"^(?:a|b)*c"_s, QString(u"ab"_s).repeated(20000) + u"c"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        // Proves that a match exists, so the failure under roUntrusted comes from the limits
        // alone. In the first case it is the "aa" after the exclamation mark, reached only after
        // all attempts on the 21 letters before it have failed.
        EXPECT_TRUE(TRegExx::Create(c.pattern).IsMatch(c.input));
        ExpectSafeResults(TRegExx::Create(c.pattern, roUntrusted), c.input);
        EXPECT_FALSE(RegExMatch(c.input, c.pattern, roUntrusted));
    }
}

TEST(RegExx, UntrustedLimitsLeaveLongHonestScansAlone)
{
    // The limits bound the work per attempt, not per text: a long chapter with
    // many cheap attempts must still be searched to its end.
    QString text;
    // Every word has its own number, so no word is repeated before the end and the search has to
    // pass all 40000.
    for (int i = 0; i < 40000; ++i)
        text += u"word%1 "_s.arg(i);
    text += u"the the end"_s;
    const QString pattern = u"\\b(\\w+) \\1\\b"_s;
    const TRegOptions options = roUntrusted | roIgnoreCase;
    // "the the end" has 11 characters, so it starts at size - 11 + 1, which is size - 10.
    EXPECT_EQ(Join(TRegExx::Create(pattern, options).Matches(text)), u"the the@%1"_s.arg(text.size() - 10));
    EXPECT_EQ(CopyRE(text, pattern, 1, options), u"the"_s);  // interpreted
}

TEST(RegExx, DeepRepetitionOfTrustedPatternStillMatches)
{
    // Each repetition of the group is a backtracking point; far more of them
    // than the machine stack given to JIT code can hold.
    const QString text = QString(u"ab"_s).repeated(200000) + u"c"_s;
    const TMatch m = TRegExx::Create(u"^(?:a|b)*c"_s).Match(text);
    ASSERT_TRUE(m.Success());
    // A length equal to the whole text shows that the match ran through to the final "c".
    EXPECT_EQ(m.Length(), text.size());
}

// ---------------------------------------------------------------------------
// Global patterns and threads

namespace {
// constinit makes the compiler refuse a constructor that would have to run at program start. The
// pattern is compiled later, on first use, so the order in which global objects are set up does
// not matter.
constinit TLazyRegEx reGlobalRef(u"(?<book>[1-3]?[A-Za-z]+)\\.? (?<chap>\\d+):(?<verse>\\d+)", roIgnoreCase);
}

TEST(LazyRegEx, CompilesOnFirstUse)
{
    EXPECT_TRUE(reGlobalRef->IsInit());
    EXPECT_EQ(reGlobalRef->Options(), roIgnoreCase);
    EXPECT_EQ((*reGlobalRef).Match(u"cf. Jn. 3:16"_s).GetSafeGroupInfo(u"verse"_s).Value, u"16"_s);

    // Building the object with a broken pattern raises nothing; the error appears only when the
    // record is asked for.
    static const TLazyRegEx bad(u"(unclosed");
    EXPECT_THROW(bad.Get(), ERegularExpressionError);
    EXPECT_THROW(bad.Get(), ERegularExpressionError);  // tried again, not left half made

    // An empty pattern is no error here either and gives an uninitialised record, as Create does.
    static const TLazyRegEx empty(u"");
    ExpectSafeResults(*empty, u"text"_s);
}

TEST(LazyRegEx, ConcurrentFirstUseAndMatching)
{
    // Nothing touches this object before the threads start, so its first compilation takes place
    // under competition.
    static const TLazyRegEx re(u"(?<book>[1-3]?[A-Za-z]+)\\.? (?<chap>\\d+)(?::(?<verse>\\d+))?", roIgnoreCase);

    QString text;
    QString expected;
    for (int i = 1; i <= 300; ++i) {
        // Each round adds one reference with a verse and one without, 600 matches in 300 rounds.
        // The missing verse of "Ps" becomes an empty field, and the surrogate pair between them
        // shifts all later positions.
        text += u"see Gen %1:%2 and \U0001D538 Ps %1; "_s.arg(i).arg(i % 31 + 1);
        expected += u"see <Gen|%1|%2> and \U0001D538 <Ps|%1|>; "_s.arg(i).arg(i % 31 + 1);
    }
    const QString replacement = u"<${book}|${chap}|${verse}>"_s;

    constexpr int kThreads = 8;
    std::latch start(kThreads);
    // One counter for each thread, so they can be raised without a lock; they are read only after
    // the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes it while the threads
        // run.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();  // all threads reach the first use together
            for (int round = 0; round < 20; ++round) {
                if (re->Matches(text).size() != 600)
                    ++failures[t];
                if (re->Replace(text, replacement) != expected)
                    ++failures[t];
                // Starts at the "G" of "Gen 1:2", whose chapter is 1.
                if (re->Match(text, 5).GetSafeGroupInfo(u"chap"_s).Value != u"1"_s)
                    ++failures[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// ---------------------------------------------------------------------------
// One-shot routines

TEST(OneShot, CopyRE)
{
    // CopyRE returns the groups of the first match run together, "ab" and "12" as "ab12", and so
    // nothing for a pattern without groups. The start position cuts the text, unlike in Match,
    // where a look-behind still sees what comes before: ^ therefore fits at position 3. A start of
    // 0 counts as 1, and one beyond the end gives an empty string.
    const struct {
        QString s;
        QString pattern;
        int startPos;
        QString expected;
    } cases[] = {
        {u"ab12cd"_s, u"([a-z]+)(\\d+)"_s, 1, u"ab12"_s},
        {u"ab12cd"_s, u"([a-z]+)(\\d+)"_s, 3, QString()},  // only "12cd" is searched
        {u"ab12cd"_s, u"([a-z]+)(\\d+)"_s, 0, u"ab12"_s},
        {u"ab12cd"_s, u"(\\d)(x)?(\\d)"_s, 1, u"12"_s},    // a missing group adds nothing
        {u"ab12cd"_s, u"^(\\d+)"_s, 3, u"12"_s},           // the cut text starts at the position
        {u"ab12cd"_s, u"(\\d+)"_s, 20, QString()},
        {u"ab12cd"_s, u"\\d+"_s, 1, QString()},            // no groups
        {u"ab12cd"_s, QString(), 1, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyRE(c.s, c.pattern, c.startPos), c.expected)
            << c.pattern.toStdString() << " from " << c.startPos;
    EXPECT_EQ(CopyRE(u"AB12"_s, u"([a-z]+)"_s, 1, roIgnoreCase), u"AB"_s);
}

TEST(OneShot, CopyRE_ALL)
{
    // The entry already in the list must survive, since CopyRE_ALL appends and leaves clearing to
    // the caller.
    QStringList list{u"kept"_s};
    CopyRE_ALL(u"Gen 1:1; Ex 2; Lev 3:4"_s, u"(\\w+) (\\d+)(?::(\\d+))?"_s, list);
    // "Ex 2" has no verse and adds two entries instead of three, so the list cannot be read in
    // fixed steps of three.
    EXPECT_EQ(list, (QStringList{u"kept"_s, u"Gen"_s, u"1"_s, u"1"_s, u"Ex"_s, u"2"_s, u"Lev"_s, u"3"_s, u"4"_s}));

    list.clear();
    // The search starts at the "b" in position 4, so the groups of "a1" are left out.
    CopyRE_ALL(u"a1 b2 c3"_s, u"([a-z])(\\d)"_s, list, 4, roCompiled);
    EXPECT_EQ(list, (QStringList{u"b"_s, u"2"_s, u"c"_s, u"3"_s}));

    list.clear();
    CopyRE_ALL(u"a1"_s, u"(x)"_s, list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(OneShot, MatchAndReplace)
{
    EXPECT_TRUE(RegExMatch(u"In the BEGINNING"_s, u"beginning"_s, roIgnoreCase));
    EXPECT_FALSE(RegExMatch(u"In the BEGINNING"_s, u"beginning"_s));
    // An empty pattern matches nothing here, which is why ReplaceRE with one returns its text
    // unchanged below.
    EXPECT_FALSE(RegExMatch(u"text"_s, QString()));
    EXPECT_EQ(ReplaceRE(u"Gen 1:1"_s, u"(\\d+):(\\d+)"_s, u"$2.$1"_s), u"Gen 1.1"_s);
    EXPECT_EQ(ReplaceRE(u"text"_s, QString(), u"x"_s), u"text"_s);
    EXPECT_EQ(ReplaceRECB(u"a b c"_s, u"\\w"_s, [](const TMatch& m) { return m.Value().toUpper(); }, roCompiled),
              u"A B C"_s);
}
