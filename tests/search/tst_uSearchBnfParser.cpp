// The query parser, word location, hit positions and statistics merges.
#include "qvFoldings.h"
#include "uSearchBnfParser.h"

#include <gtest/gtest.h>

#include <QString>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// These defaults hold for every row that names no options, so changing one of them changes the
// expected result of many cases at once.
struct TOpts {
    bool ww = false, ic = true, id = true, ip = true;
    // 1 puts AND between neighbouring words and 2 puts OR: "love god" becomes "love god AND" with
    // the first and "love god OR" with the second.
    int defOp = 1;
    // The distances used when an operator carries no number: "a near b" comes out as NEARv3 and "a
    // @ b" as NEARw30.
    int nearV = 3, nearW = 30;
    bool nearVerses = true, nearWords = false, split = false, grp = false;
};

// Lets BooleanSearchParseException pass to the caller when the query cannot be read. Keep the
// returned parser alive while following node pointers taken from it.
std::unique_ptr<TaaSearchParser> Parse(const QString& q, const TOpts& o = {})
{
    // The options are matched by position and most are bools, so two swapped arguments would still
    // compile and show up only as wrong results.
    return std::make_unique<TaaSearchParser>(q, TTextIdxWCB(), o.ww, o.ic, o.id, o.ip, o.defOp, o.nearV, o.nearW,
                                             o.nearVerses, o.nearWords, o.split, o.grp);
}

// Picks the cast from Kind(), since the base node has no text of its own to show here. The
// prefixes keep a Strong's number such as "str:G3056" apart from a plain word with the same
// letters.
QString NodeText(const TaaSearchParser& p, const TaaRPNNode* n)
{
    switch (n->Kind()) {
    case TNodeKind::Word: return static_cast<const TaaRPNWord*>(n)->FWord;
    case TNodeKind::Strong: return u"str:"_s + static_cast<const TaaRPNWord*>(n)->FWord;
    case TNodeKind::Morph: return u"mor:"_s + static_cast<const TaaRPNWord*>(n)->FWord;
    case TNodeKind::And: return u"AND"_s;
    case TNodeKind::Or: return u"OR"_s;
    case TNodeKind::Xor: return u"XOR"_s;
    case TNodeKind::Not: return u"NOT"_s;
    case TNodeKind::Xlat: return u"TR"_s;
    case TNodeKind::Nxt: return u"NEXT"_s;
    case TNodeKind::Near: return u"NEARv"_s + QString::number(static_cast<const TaaRPN_NEAR*>(n)->FDistance);
    case TNodeKind::NearW:
        // The grouping is read from the parser and not from the node, so all word-distance
        // operators of one query print with the same name. When both flags are set, the group form
        // wins over the split form.
        return (p.FWordsGrpBool ? u"NEARwGrp"_s : p.FWordsSplitGrpBool ? u"NEARwSplit"_s : u"NEARw"_s)
             + QString::number(static_cast<const TaaRPN_NEARW*>(n)->FDistance);
    }
    // Reached only for a kind that has no case above. Leaving out a default label lets the
    // compiler warn when a kind is added.
    return QString();
}

// Follows FNext from the head of the list, where operands stand before their operator: "a or b and
// c" gives "a b c AND OR". An empty list gives an empty string, which is what the blank queries
// expect.
QString Rpn(const TaaSearchParser& p)
{
    QStringList out;
    for (const TaaRPNNode* n = p.RPN(); n; n = n->FNext)
        out << NodeText(p, n);
    return out.join(u' ');
}

// The tree written in infix, to check that it matches the list.
QString Infix(const TaaSearchParser& p, const TaaRPNNode* n)
{
    // An empty tree or an absent child adds nothing, so callers need not test for null.
    if (!n)
        return QString();
    // Words, Strong's numbers and morphology codes are leaves and end the recursion.
    if (!TaaRPNNode::NodeIsOperator(n))
        return NodeText(p, n);
    // NOT has a single operand and keeps it on the right; the left side is not looked at.
    if (n->Kind() == TNodeKind::Not)
        return u"(NOT "_s + Infix(p, n->FRight) + u')';
    // Brackets go around every binary operator, so "(a OR (b AND c))" and "((a OR b) AND c)" stay
    // different strings.
    return u'(' + Infix(p, n->FLeft) + u' ' + NodeText(p, n) + u' ' + Infix(p, n->FRight) + u')';
}

struct TParseCase {
    const char16_t* query;
    const char16_t* rpn;  // or the error message
    TOpts opts = {};
};

}  // namespace

// One table serves good and bad queries: a successful parse yields the list and a failed one
// yields the message, both in the same string. A row that expects an error therefore also fails
// when its query parses.
TEST(TaaSearchParser, QueriesParseToRpn)
{
    TOpts orDefault;
    orDefault.defOp = 2;
    TOpts keepPunct;
    // Needed to see the escaped "&" survive: "a\&b" stays whole with punctuation kept, but folds
    // to "ab" under the defaults.
    keepPunct.ip = false;
    TOpts keepCase;
    keepCase.ic = false;
    // Some rows pin edge rules. A stray ")" ends the query, so "a ) b" is just "a". A verse
    // distance of 0 is raised to 1, while a word distance of 0 stays 0. A number too large for an
    // int ends as 31102 instead of wrapping round. "nearly" is read as a near operator, which is
    // why it fails as a search word.
    const TParseCase cases[] = {
        {u"love", u"love"},
        {u"love god", u"love god AND"},
        {u"love god", u"love god OR", orDefault},
        {u"{love god}", u"love god NEXT"},
        {u"{a b} c", u"a b NEXT c NEXT"},
        {u"a or b and c", u"a b c AND OR"},
        {u"not a and b", u"a NOT b AND"},
        {u"not not a", u"a NOT NOT"},
        {u"~a | b ^ c", u"a NOT b c XOR OR"},
        {u"a ) b", u"a"},
        {u"a near b", u"a b NEARv3"},
        {u"a # b", u"a b NEARv3"},
        {u"a nearv b", u"a b NEARv3"},
        {u"a #0 b", u"a b NEARv1"},
        {u"a #12 b", u"a b NEARv12"},
        {u"a nearby b", u"a b NEARv3"},
        {u"a @ b", u"a b NEARw30"},
        {u"a @0 b", u"a b NEARw0"},
        {u"a nearwgrp2 b", u"a b NEARwGrp2"},
        {u"a nearwsplit b", u"a b NEARwSplit30"},
        {u"a #99999999999 b", u"a b NEARv31102"},
        {u"G3056", u"str:G3056"},
        {u"h7225", u"str:H7225"},
        {u"G", u"g"},
        {u"Gx1", u"gx1"},
        {u"m/V-PAI-3S", u"mor:V-PAI-3S"},
        {u"G26 tr love", u"str:G26 love TR"},
        {u"G26 > love", u"str:G26 love TR"},
        {u"a + b", u"a b NEXT"},
        {u"a nxt b", u"a b NEXT"},
        {u"\"in the beginning\" God", u"in the beginning god AND"},
        {u"\"a(b\"", u"ab"},
        {u"a\\&b", u"a\\&b", keepPunct},
        {u"a\\&b c", u"ab c AND"},
        {u"\\not", u"not"},
        {u"l?ve lov*", u"l?ve lov* AND"},
        {u"Love", u"Love", keepCase},
        {u"caf\u00E9", u"cafe"},
        {u"   ", u""},
        {u"", u""},
        {u"a and", u"TaaSearchParser: missing final search word"},
        {u"(a", u"TaaSearchParser: missing close parenthesis in phrase"},
        {u"{a b", u"TaaSearchParser: missing close curly brace in phrase"},
        {u"near", u"TaaSearchParser: operator used as search word"},
        {u"nearly", u"TaaSearchParser: operator used as search word"},
        {u"\"near\"", u"TaaSearchParser: operator used as search word"},
        {u"a and or", u"TaaSearchParser: operator used as search word"},
        {u"+", u"TaaSearchParser: operator used as search word"},
        {u"()", u"TaaSearchParser: missing close parenthesis in phrase"},  // ")" is a word
        {u"\"", u"TaaSearchParser: missing final search word"},
        {u"not", u"TaaSearchParser: missing final search word"},
    };
    for (const TParseCase& c : cases) {
        // Names the query in a failure message; the loop would otherwise report the same source
        // line for each row.
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        QString got;
        try {
            const auto p = Parse(QString::fromUtf16(c.query), c.opts);
            // Taken before the tree is checked, so the list is compared below whatever the tree
            // looks like.
            got = Rpn(*p);
            // The tree holds every node of the list.
            if (p->Root()) {
                // This checks only that each node's text occurs in the tree. How the nodes are
                // grouped is the matter of the next test.
                const QString infix = Infix(*p, p->Root());
                for (const TaaRPNNode* n = p->RPN(); n; n = n->FNext)
                    EXPECT_TRUE(infix.contains(NodeText(*p, n)));
            }
        } catch (const BooleanSearchParseException& e) {
            // The message is compared whole, with its "TaaSearchParser: " prefix, so rewording an
            // error means changing the table too.
            got = e.Message();
        }
        EXPECT_EQ(got, QString::fromUtf16(c.rpn));
    }
}

TEST(TaaSearchParser, OperatorsGroupToTheRight)
{
    // Two parsers are built from the same text. Both temporaries live until the whole statement
    // ends, so the tree of the second can be walked with the first as the source of the grouping
    // flags.
    EXPECT_EQ(Infix(*Parse(u"a or b and c"_s), Parse(u"a or b and c"_s)->Root()), u"(a OR (b AND c))"_s);
    const auto p = Parse(u"not a and b"_s);
    // NOT takes only the operand next to it: the result is not "NOT (a AND b)".
    EXPECT_EQ(Infix(*p, p->Root()), u"((NOT a) AND b)"_s);
}

// Plain "near" follows the defaults for unit and grouping, while "nearw" and "nearv" state their
// own unit and take no grouping from the defaults.
TEST(TaaSearchParser, NearWithWordsAsDefault)
{
    TOpts o;
    o.nearVerses = false;
    o.nearWords = true;
    o.grp = true;
    EXPECT_EQ(Rpn(*Parse(u"a near b"_s, o)), u"a b NEARwGrp30"_s);
    // The grouping default is on here, yet an explicit "nearw" stays ungrouped; only its distance
    // of 30 comes from the defaults.
    EXPECT_EQ(Rpn(*Parse(u"a nearw b"_s, o)), u"a b NEARw30"_s);
    EXPECT_EQ(Rpn(*Parse(u"a nearv2 b"_s, o)), u"a b NEARv2"_s);
    // Neither default given: a grouping default makes "near" mean words.
    o.nearWords = false;
    EXPECT_EQ(Rpn(*Parse(u"a near b"_s, o)), u"a b NEARwGrp30"_s);
}

TEST(TaaSearchParser, HostileQueriesGiveAnErrorOrAParse)
{
    // Deep nesting is refused long before the stack runs out.
    for (const QString& q : {QString(100000, u'('), QString(100000, u'{'), u"not "_s.repeated(50000) + u"a"_s,
                             u"a "_s.repeated(50000), u"a and "_s.repeated(50000) + u"b"_s}) {
        // The list of plain words nests as well: an AND is put between each pair and operators
        // group to the right, so 50000 words would make a tree about that deep.
        EXPECT_THROW(Parse(q), BooleanSearchParseException);
    }
    // Random text from the query alphabet never crashes.
    const QString alphabet = u"ab GHm/\"(){}&|^~>+#@0123456789 \\*?[]\u0301\u00E9nearwvtr"_s + QChar(0xD800);
    // A fixed seed, and a modulo instead of a library distribution, give the same 3000 queries on
    // every platform, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        QString q;
        // Lengths run from 0 to 23, so the empty query is among them.
        const int n = int(rng() % 24);
        for (int k = 0; k < n; ++k)
            q += alphabet[int(rng() % alphabet.size())];
        // A query that parses is also rendered, because writing the RTF walks the tree and meets
        // the same odd text, lone surrogates included.
        try {
            const auto p = Parse(q);
            (void)p->GetRTFTextEx(QString(), u"Arial"_s, QString(), false, 0, 1, 2, 3, 4, 5, 6, 7);
        } catch (const BooleanSearchParseException& e) {
            // Any parse error is fine here, as long as it comes from the parser itself. An
            // exception of another type would leave the try block and fail the test.
            EXPECT_TRUE(e.Message().startsWith(u"TaaSearchParser: "_s)) << q.toStdString();
        }
    }
}

TEST(TaaSearchParser, StrongNumberIsMatchedLiterally)
{
    // A typed number with regular-expression characters compiles and
    // matches only itself.
    const auto p = Parse(u"G1.*"_s);
    // The cast relies on "G" followed by a digit being read as a Strong's number; "Gx1" would give
    // a plain word.
    const auto* s = static_cast<TaaRPNTag_Strong*>(p->Root());
    // Without a compiled expression the "no match" expected next would prove nothing.
    ASSERT_TRUE(s->FReStrongSearch.IsInit());
    // Read as a pattern, "G1.*" would match this tag; taken literally it must not.
    EXPECT_FALSE(s->FReStrongSearch.IsMatch(u"<WG12>"_s));
    EXPECT_TRUE(s->FReStrongSearch.IsMatch(u"<WG1.*>"_s));
    // A number typed in lower case finds the upper-case tag, and neither the text before the tag
    // nor the "s" after the number gets in the way.
    EXPECT_TRUE(Parse(u"g26"_s)->Root() && static_cast<TaaRPNTag_Strong*>(Parse(u"g26"_s)->Root())
                                                ->FReStrongSearch.IsMatch(u"x<WG26s>"_s));
}

TEST(TaaSearchParser, IsReservedWord)
{
    // Case does not matter, but the whole word must be the operator's name.
    for (const QString& w : {u"and"_s, u"OR"_s, u"Xor"_s, u"not"_s, u"nxt"_s, u"near"_s, u"NearV"_s, u"nearw"_s, u"tr"_s})
        EXPECT_TRUE(TaaSearchParser::IsReservedWord(w)) << w.toStdString();
    // Being reserved is narrower than being read as an operator: the parser rejects "nearly" as a
    // search word, yet it is not reserved, and neither are the symbols.
    for (const QString& w : {u"#"_s, u"&"_s, u"nearly"_s, u""_s, u"andy"_s})
        EXPECT_FALSE(TaaSearchParser::IsReservedWord(w)) << w.toStdString();
}

TEST(TaaSearchParser, RtfShowsOperatorsBracketsAndTags)
{
    const auto p = Parse(u"love and (G26 or m/N-NSF)"_s);
    // Colours are given with red in the high byte: 0x112233 appears in the colour table as red 17,
    // green 34, blue 51.
    const QString rtf = p->GetRTFTextEx(u"PRE"_s, u"Gentium"_s, u"HELP"_s, false, 0x000000, 0x112233, 0x445566,
                                        0, 0, 0, 0, 0xFFFFFF);
    EXPECT_TRUE(rtf.startsWith(u"{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang0{\\fonttbl{\\f0\\fcharset0 "_s));
    EXPECT_TRUE(rtf.contains(u"{\\f1\\fcharset0 Gentium;}"_s));
    EXPECT_TRUE(rtf.contains(u"{\\colortbl \\red0\\green0\\blue0;\\red17\\green34\\blue51;\\red68\\green85\\blue102;"_s));
    // The prefix text follows the font settings and the help text stands just before the last
    // brace. Words appear folded, so "G26" is shown as "g26" and the morphology code in lower
    // case.
    EXPECT_TRUE(rtf.contains(u"\\uc1\\f0\\fs18{PRE\\f1\\fs18\\qc {\\fs20\\b0 love} {\\x\\fs18\\cf2 AND} "
                             u"{\\fs20\\cf3 (}{\\cf4 {\\fs20\\b0 g26}} {\\x\\fs18\\cf2 OR} "
                             u"{\\cf4 {\\fs20\\b0 morph:n-nsf}}{\\fs20\\cf3)}}HELP}"_s))
        << rtf.toStdString();
    // A phrase keeps its quotes unless punctuation is ignored.
    TOpts keep;
    keep.ip = keep.id = false;
    // The fourth argument selects the larger type: fs30 here against fs20 above, in RTF's half
    // points.
    EXPECT_TRUE(Parse(u"\"in him\""_s, keep)
                    ->GetRTFTextEx({}, {}, {}, true, 0, 0, 0, 0, 0, 0, 0, 0)
                    .contains(u"{\\fs30\\b0 \"in him\"}"_s));
}

// ---------------------------------------------------------------------------
// Word location

namespace {

struct TLocateCase {
    const char16_t* what;
    const char16_t* src;
    // In the same order as the arguments of LocateW, so that a row reads like the call.
    bool ic, id, ip, ww;
    QList<int> hits;  // 1-based positions in the folded text
};

}  // namespace

TEST(LocateW, Cases)
{
    // In "Beloved, let us love" the word starts at 17, and a search inside words also finds
    // position 3. Hits do not overlap: "aa" in "aaaa" is found at 1 and 3, not at 2. An apostrophe
    // ends a whole word when punctuation is kept, so "don" is found in "don’t" but not in "donut".
    // An empty word finds nothing.
    const TLocateCase cases[] = {
        {u"love", u"Beloved, let us love", false, false, false, true, {17}},
        {u"love", u"Beloved, let us love", false, false, false, false, {3, 17}},
        {u"love", u"LOVE love", true, false, false, true, {1, 6}},
        {u"love", u"LOVE love", false, false, false, true, {6}},
        {u"don", u"don\u2019t", false, false, false, true, {1}},
        {u"don", u"donut", false, false, false, true, {}},
        {u"b", u"a-b", false, false, true, true, {3}},
        {u"dont", u"don\u2019t", true, true, true, true, {1}},
        {u"cafe", u"caf\u00E9 cafe\u0301", true, true, false, true, {1, 6}},
        {u"aa", u"aaaa", false, false, false, false, {1, 3}},
        {u"x", u"", false, false, false, false, {}},
        {u"", u"abc", false, false, false, false, {}},
        {u"\u03B1\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2", u"\u1F04\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2", false,
         true, false, true, {1}},
    };
    for (const TLocateCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.src).toStdString());
        QList<int> idxs, types;
        QStringList texts;
        TMatchRec m;
        // The expression and the wildcard word are both left empty, so these rows test the
        // plain-text search alone.
        const bool found = LocateW(QString::fromUtf16(c.what), QString::fromUtf16(c.src), c.ic, c.id, c.ip, c.ww, idxs,
                                   types, texts, m, false, false, true, TRegExx(), true, QString());
        EXPECT_EQ(found, !c.hits.isEmpty());
        EXPECT_EQ(idxs, c.hits);
        // Counting finds the same hits.
        TMatchRec counted;
        // Fresh lists for the second call, so nothing found by the first can be taken for its
        // result.
        QList<int> a, b;
        QStringList t;
        LocateW(QString::fromUtf16(c.what), QString::fromUtf16(c.src), c.ic, c.id, c.ip, c.ww, a, b, t, counted, true,
                true, true, TRegExx(), false, QString());
        EXPECT_EQ(counted.matchCount, c.hits.size());
    }
}

TEST(LocateW, WildcardWordsMatchWholeWords)
{
    struct TCase {
        const char16_t* query;
        const char16_t* text;
        QStringList found;
    };
    // "lov*" must start at a word, so "glove" is left out. "?" stands for exactly one character of
    // a word, which rules out "bee" and "l-ve". The found texts carry no commas or brackets.
    const TCase cases[] = {
        {u"lov*", u"love loved, loving glove", {u"love"_s, u"loved"_s, u"loving"_s}},
        {u"l?ve", u"love live leave l-ve", {u"love"_s, u"live"_s}},
        {u"*eth", u"He sayeth, goeth (and) seth.", {u"sayeth"_s, u"goeth"_s, u"seth"_s}},
        {u"b?", u"by be bee", {u"by"_s, u"be"_s}},
        {u"z*", u"nothing here", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        // Under the default options (punctuation ignored) the wildcards
        // survive the fold.
        const auto p = Parse(QString::fromUtf16(c.query));
        const auto* w = static_cast<TaaRPNWord*>(p->Root());
        // A word not marked as wild would be searched for literally, and the row would say nothing
        // about the expression.
        ASSERT_TRUE(w->FWild);
        QList<int> idxs, types;
        QStringList texts;
        TMatchRec m;
        // Whole-word matching is off in this call; the wildcard expression keeps to whole words by
        // itself.
        const bool found = LocateW(w->FWord, QString::fromUtf16(c.text), true, true, true, false, idxs, types, texts,
                                   m, false, false, true, w->FRe, true, w->FWildWord);
        EXPECT_EQ(found, !c.found.isEmpty());
        EXPECT_EQ(texts, c.found);
    }
}

TEST(LocateW, WildcardCountsAddToEarlierCounts)
{
    // Regression: a wildcard word replaced the count of earlier operands.
    const auto p = Parse(u"lov*"_s);
    const auto* w = static_cast<TaaRPNWord*>(p->Root());
    TMatchRec m;
    // Stands for five hits of operands counted before: the two words found here must bring it to 7
    // and not set it to 2.
    m.matchCount = 5;
    QList<int> a, b;
    QStringList t;
    LocateW(w->FWord, u"love loved"_s, true, true, true, false, a, b, t, m, true, true, true, w->FRe, false,
            w->FWildWord);
    EXPECT_EQ(m.matchCount, 7);
    // One entry for each different text, since "love" and "loved" are two words matched by one
    // pattern.
    ASSERT_EQ(m.match.cntm.size(), 2);
    EXPECT_EQ(m.match.cntm[0].m_ws, u"love"_s);
}

TEST(LocateW, WildcardRunsUnderMatchLimits)
{
    // A pattern that backtracks heavily ends as "no match", not as a hang.
    const auto p = Parse(u"*a*a*a*a*a*a*a*a*a*a*a*a*a*b"_s);
    const auto* w = static_cast<TaaRPNWord*>(p->Root());
    QList<int> a, b;
    QStringList t;
    TMatchRec m;
    // The text has no "b", so every way of sharing 5000 letters among the stars fails in the end.
    // Trying them all would not finish in any useful time.
    EXPECT_FALSE(LocateW(w->FWord, QString(5000, u'a'), true, true, true, false, a, b, t, m, true, false, true, w->FRe,
                         false, w->FWildWord));
}

TEST(StatStrArrUpdateW, GroupsEqualTexts)
{
    TArrCntMRec grouped, single;
    for (const QString& w : {u"love"_s, u"love"_s, u"loved"_s}) {
        // The same words go into two lists. One groups equal texts and records a context and a
        // position for each; the other gets an empty context and -1 for the position.
        StatStrArrUpdateW(w, grouped, true, u"x"_s, 4);
        StatStrArrUpdateW(w, single, false, QString(), -1);
    }
    ASSERT_EQ(grouped.cntm.size(), 2);
    EXPECT_EQ(grouped.cntm[0].cnt, 2);
    // Each occurrence adds its own entry, even when the position repeats, so this list stays as
    // long as the count.
    EXPECT_EQ(grouped.cntm[0].inePos, (QList<int>{4, 4}));
    EXPECT_EQ(grouped.cntm[0].inwsM, (QStringList{u"x"_s, u"x"_s}));
    EXPECT_EQ(grouped.cntm[1].cnt, 1);
    EXPECT_EQ(single.cntm.size(), 3);
    // A position of -1 means there is none and is not stored.
    EXPECT_TRUE(single.cntm[0].inePos.isEmpty());
}

// ---------------------------------------------------------------------------
// Hit positions

namespace {

struct THlCase {
    const char16_t* query;
    const char16_t* verse;
    TOpts opts;
    // Offsets into the verse as written, not as folded: 0-based, with the end just past the hit.
    // The group tells which operand was found, and equal words share one: both hits of "love and
    // love" are in group 0.
    QList<int> b, e, grp;
};

}  // namespace

TEST(getHLPosW, Cases)
{
    TOpts plain;
    plain.ic = plain.id = plain.ip = false;
    TOpts ww;
    ww.ww = true;
    TOpts punctOnly;
    punctOnly.id = false;
    const THlCase cases[] = {
        {u"love and love", u"love is love", {}, {0, 8}, {4, 12}, {0, 0}},
        {u"love and G26", u"I love", {}, {2}, {6}, {0}},
        // A removed character right after a hit is covered.
        {u"hate or love", u"love, not hate", {}, {0, 10}, {5, 14}, {1, 0}},
        {u"dont", u"I don't know", punctOnly, {2}, {7}, {0}},
        {u"dont", u"I don't know", {}, {2}, {7}, {0}},
        {u"lov*", u"Loved ones", {}, {0}, {5}, {0}},
        {u"lov*", u"x, loved ones", {}, {3}, {8}, {0}},
        {u"love", u"beloved love", ww, {8}, {12}, {0}},
        {u"love", u"beloved love", plain, {2, 8}, {6, 12}, {0, 0}},
        // Regression: a highlight after an acute accent or a grave accent
        // used as apostrophe lands on the hit.
        {u"pass", u"Lord\u00B4s pass", {}, {7}, {11}, {0}},
        {u"pass", u"Lord`s pass", {}, {7}, {11}, {0}},
        {u"cafe", u"un cafe\u0301 noir", {}, {3}, {8}, {0}},
    };
    for (const THlCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString() + " / " + QString::fromUtf16(c.verse).toStdString());
        const auto p = Parse(QString::fromUtf16(c.query), c.opts);
        TVsRef vs;
        p->getHLPosW(QString::fromUtf16(c.verse), vs);
        EXPECT_EQ(vs.b, c.b);
        EXPECT_EQ(vs.e, c.e);
        EXPECT_EQ(vs.grpIdx, c.grp);
    }
    const auto p = Parse(u"love and G26 and m/N-NSF"_s);
    TVsRef vs;
    p->getHLPosW(u"love"_s, vs);
    // Numbers and codes cannot be found in the bare text, so they are handed over in lists of
    // their own, without the "m/" prefix.
    EXPECT_EQ(vs.strongs, QStringList{u"G26"_s});
    EXPECT_EQ(vs.morphs, QStringList{u"N-NSF"_s});
    EXPECT_TRUE(vs.IgnoreCase && vs.IgnoreDiacritics && vs.IgnorePunctuation);
}

// Every position of a verse folded as the search folds it maps back onto a
// character of the verse that folds to the same character, under every
// combination of the fold options.
TEST(getHLPosW, EveryFoldedPositionMapsBackToItsOwnCharacter)
{
    // Mixes characters that folding drops, replaces or keeps: composed and separate accents,
    // Hebrew points, several apostrophes, zero-width characters, a null and surrogate halves. They
    // are picked one code unit at a time, so surrogates turn up alone as well as in pairs.
    const QString pool = u"aBc \u00E9e\u0301\u1F04\u03C2\u05D1\u05BC\u05B0'\u2019\u00B4`\"\u2014-,.;!?\u00A0\u2009"
                         u"\u200B\u200D\uE000\u0130\u0000\u0374\u0384\u2032(){}"_s + QChar(0xD800) + QChar(0xDC00) + QChar(0xDC01);
    std::mt19937 rng(2024);
    for (int round = 0; round < 400; ++round) {
        QString s;
        const int n = 1 + int(rng() % 40);
        for (int k = 0; k < n; ++k)
            s += pool[int(rng() % pool.size())];
        for (int flags = 0; flags < 8; ++flags) {
            const bool id = flags & 1, ip = flags & 2, ic = flags & 4;
            const QString folded = TaaSearchParser::AdjustDPC(s, id, ip, ic);
            // Positions are 1-based, so the first one mapped must already be greater than 0.
            qsizetype last = 0;
            for (qsizetype k = 1; k <= folded.size(); ++k) {
                // With neither accents nor punctuation folded, only case changes and each position
                // maps to itself.
                qsizetype p = k;
                if (ip && !id)
                    p = Foldings::FindPosWithPunctuation(k, s, true);
                else if (ip || id)
                    p = Foldings::FindPosWithDiacriticsPunc(k, s, ip, ip, true);
                // Strictly rising: two characters of the folded text must not map to one character
                // of the verse.
                ASSERT_GT(p, last);
                ASSERT_LE(p, s.size());
                ASSERT_EQ(TaaSearchParser::AdjustDPC(s.mid(p - 1, 1), id, ip, ic), folded.mid(k - 1, 1))
                    << "flags " << flags << " at " << k;
                last = p;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Statistics merges

TEST(StatArrRefUpdate, MergesPerVerse)
{
    TArrCntMRec v10, v12, out;
    v10.cntm.append({2, u"love"_s, {3, 9}, {}, {}});
    v12.cntm.append({1, u"love"_s, {5}, {}, {}});
    // An entry with a count of 0 must not reach the merged list, which is why the list has one
    // entry after both merges.
    v12.cntm.append({0, u"zero"_s, {}, {}, {}});
    TaaSearchParser::StatArrRefUpdate(10, v10, out, true);
    TaaSearchParser::StatArrRefUpdate(12, v12, out, true);
    ASSERT_EQ(out.cntm.size(), 1);
    EXPECT_EQ(out.cntm[0].cnt, 3);
    ASSERT_EQ(out.cntm[0].refr.size(), 2);
    EXPECT_EQ(out.cntm[0].refr[0].vidx, 10);
    EXPECT_EQ(out.cntm[0].refr[0].outePos, (QList<int>{3, 9}));
    // A second merge for verse 10 adds to its count and replaces its places.
    TArrCntMRec again;
    again.cntm.append({1, u"love"_s, {7}, {}, {}});
    TaaSearchParser::StatArrRefUpdate(10, again, out, true);
    // The total goes from 3 to 4 and verse 10 from 2 to 3, while its places become just the new
    // one.
    EXPECT_EQ(out.cntm[0].cnt, 4);
    EXPECT_EQ(out.cntm[0].refr[0].cnt, 3);
    EXPECT_EQ(out.cntm[0].refr[0].outePos, (QList<int>{7}));
    // Without grouping every item is new.
    TaaSearchParser::StatArrRefUpdate(12, v12, out, false);
    // The ungrouped merge adds a second "love" next to the first; the entry with count 0 is
    // dropped here too.
    EXPECT_EQ(out.cntm.size(), 2);
    // matchAdd copies.
    TArrCntMRec copy;
    TaaSearchParser::matchAdd(out, copy);
    // Changed deep inside the copy, so that even a nested list shared with the source would be
    // noticed.
    copy.cntm[0].refr[0].cnt = 99;
    EXPECT_EQ(out.cntm[0].refr[0].cnt, 3);
}

TEST(addOriginalWords, WordsInFrontOfTheTag)
{
    const auto p = Parse(u"H7225"_s);
    const QString gen11 = u"In the beginning<WH7225> God<WH430> created<WH1254><WH853> the heaven<WH8064>"_s;
    const QString reduced = u"In the beginning<WH7225> God<WH430> created<WH1254><WH853> the heaven<WH8064>"_s;
    // indexOf counts from 0 and the positions expected here from 1.
    const int tag = int(reduced.indexOf(u"<WH7225>"_s)) + 1;
    const int tag853 = int(reduced.indexOf(u"<WH853>"_s)) + 1;
    int matchCount = 0;
    TArrCntMRec match, all;
    QList<int> matches, books(66, 0);
    // Verse 1 lies in the first book, so its count goes to books[0]. Two tags and one extra word
    // make 3 matches.
    p->addOriginalWords(1, gen11, u"H7225"_s, {tag, tag853}, {u"extra"_s}, matchCount, match, matches, books, all);
    EXPECT_EQ(matchCount, 3);
    ASSERT_EQ(match.cntm.size(), 3);
    EXPECT_EQ(match.cntm[0].m_ws, u"In the beginning (H7225)"_s);
    // The second tag directly follows another one, so its words are found in front of both. The
    // label is the number passed in, not the number in the tag.
    EXPECT_EQ(match.cntm[1].m_ws, u"created (H7225)"_s);
    EXPECT_EQ(match.cntm[2].m_ws, u"extra (H7225)"_s);
    EXPECT_EQ(matches, QList<int>{3});
    EXPECT_EQ(books[0], 3);
    EXPECT_EQ(all.cntm.size(), 3);
}

TEST(TaaSearchParser, RtfShowsWildcardsAsTyped)
{
    // The wildcards are not punctuation: the reader sees the word as the
    // search reads it, letters folded, "*" and "?" kept.
    const struct {
        const char16_t* query;
        const char16_t* shown;
    } cases[] = {{u"lov*", u"lov*"}, {u"*", u"*"}, {u"L?ve", u"l?ve"}, {u"*ÉL*", u"*el*"}, {u"love", u"love"}};
    for (const auto& c : cases) {
        const QString rtf = Parse(QString::fromUtf16(c.query))->GetRTFTextEx({}, {}, {}, false, 0, 0, 0, 0, 0, 0, 0, 0);
        // The closing brace belongs to the text looked for: a word that lost its final "*" would
        // not pass.
        EXPECT_TRUE(rtf.contains(u"{\\fs20\\b0 "_s + QString::fromUtf16(c.shown) + u'}'))
            << QString::fromUtf16(c.query).toStdString() << " -> " << rtf.toStdString();
    }
}
