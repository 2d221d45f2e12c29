// The query parser, word location, hit positions and statistics.
//
// Parsing is a recursive descent over tokens that spGetNextWordW reads one
// at a time: on entry to each Parse* routine FCurWord holds its first token,
// on return the token after what it read. Every binary operator groups to
// the right, so a long query nests as deep as it has operators; the descent
// counts its depth and refuses a query deeper than kMaxDepth with a parse
// error long before the stack could run out (the evaluator and the tree
// builder recurse over the same depth).
//
// Nodes are owned by the parser (FNodes) and linked twice: FNext makes the
// RPN list in which the evaluator's highlight pass walks them, FLeft/FRight
// the tree the evaluator walks. Nothing is shared with other parsers: each
// wildcard word compiles its own expression, and the morphology caches of
// TMorphLocator are kept per thread.
//
// Word fold. Query words and verse texts are folded by one routine,
// AdjustDPC, so that they compare. Lower-casing there is the per-unit simple
// mapping: it keeps positions, and the highlight pass maps positions of the
// folded text back onto the verse with the Foldings position maps. A
// wildcard word keeps its "?" and "*" through the fold (they are punctuation
// and would otherwise vanish under the punctuation option, turning "l?ve"
// into the plain word "lve").

#include "uSearchBnfParser.h"

#include "qvConst.h"
#include "qvFilters.h"
#include "qvFoldings.h"
#include "qvTextFormats.h"

#include <QFont>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Only 0 to 9 count here, whereas QChar::isDigit would also take the digits of other scripts.
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Patterns of the NEAR operators, searched in a token in operator position.
// Fixed texts, compiled once for the process and only read after that.
const TLazyRegEx reNearVDefault(u"^(#(\\d+)?)|^(near(?!w)(v)?(\\d+)?)", roIgnoreCase);
// The doubled parentheses round the last digits keep the group numbers equal to those of
// reNearVDefault: in both patterns the distance stands in group 2 after "#" and in group 5 after
// the word form. OperatorNode relies on that.
const TLazyRegEx reNearV(u"(\\#(\\d+)?)|(nearv((\\d+))?)", roIgnoreCase);
// The group numbers are shared with reNearW: 2 is "@", 3 its digits, 6 the mode and 7 the digits
// after the word form. The mode reads "wsplit", "wgrp" or "w" here, but "split" or "grp" in
// reNearW, where the "w" is part of the fixed word.
const TLazyRegEx reNearWDefault(u"^((\\@)(\\d+)?)|^((near)(?!v)(wsplit|wgrp|w)?(\\d+)?)", roIgnoreCase);
const TLazyRegEx reNearW(u"((\\@)(\\d+)?)|((nearw)(split|grp)?(\\d+)?)", roIgnoreCase);

// A NEAR distance: the digits, or the default; far distances are cut to
// what a Bible can hold, so a typed "#99999999999" cannot make the
// evaluator walk billions of verses.
int NearDistance(const QString& digits, int def, int limit)
{
    // No digits typed means the caller's default, which the constructor has already clamped to the
    // same limit.
    if (digits.isEmpty())
        return def;
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok);
    // A number too long for 64 bits makes toLongLong fail and is treated like one that is merely
    // too large: "#40000" and a "#" with thirty nines both give 31102.
    if (!ok || v > limit)
        return limit;
    return int(v);
}

// These two limits bound typed distances in OperatorNode as well as the default distances passed
// to the constructor.
constexpr int kMaxVerseDistance = 31102;
constexpr int kMaxWordDistance = 1000000;

// Puts a backslash before each character that is neither letter nor digit. Letters and digits must
// stay bare, because a backslash would give some of them a meaning of their own, as in "\d" or
// "\b".
QString EscapeForRegEx(const QString& s)
{
    QString out;
    out.reserve(s.size() * 2);
    for (const QChar c : s) {
        if (!c.isLetterOrNumber())
            out += u'\\';
        out += c;
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

void TaaRPNNode::Append(TaaRPNNode* aNode)
{
    // Walks to the end of the list first, so the cost grows with its length. The argument may
    // itself head a list, which is then hooked on whole; a node already in this list must not be
    // passed, since that would close a loop.
    TaaRPNNode* n = this;
    while (n->FNext)
        n = n->FNext;
    n->FNext = aNode;
}

namespace {

// Takes the RPN list from its end, where the topmost operator stands. The right operand lies
// directly before its operator, so it must be taken before the left one. For "a b c OR AND" the
// AND is popped first, its right side becomes OR over b and c, and its left side a.
TaaRPNNode* FillTree(std::vector<TaaRPNNode*>& stack)
{
    // An operator that lacks an operand gets a null child instead of reading past the stack.
    if (stack.empty())
        return nullptr;
    TaaRPNNode* n = stack.back();
    stack.pop_back();
    n->FLeft = n->FRight = nullptr;
    if (TaaRPNNode::NodeIsOperator(n)) {
        n->FRight = FillTree(stack);
        // NOT has one operand, kept in FRight; taking a second would steal the left operand of an
        // operator further up.
        if (n->Kind() != TNodeKind::Not)
            n->FLeft = FillTree(stack);
    }
    return n;
}

}  // namespace

// Must be called on the head of the list. The result is the root, which is the last node of the
// list; the FNext links stay as they are, so list and tree can be used side by side.
TaaRPNNode* TaaRPNNode::ConvertToTree()
{
    std::vector<TaaRPNNode*> stack;
    for (TaaRPNNode* n = this; n; n = n->FNext)
        stack.push_back(n);
    return FillTree(stack);
}

TaaRPNWord::TaaRPNWord(const QString& word, TNodeKind kind) : TaaRPNNode(kind), FWord(word)
{
    // Strong and morphology tags also come through this constructor; a "?" or "*" in them is plain
    // text and gets no expression.
    if (kind != TNodeKind::Word)
        return;
    FWild = word.contains(u'?') || word.contains(u'*');
    if (!FWild)
        return;
    QString body;
    body.reserve(word.size() * 4);
    for (const QChar c : word) {
        switch (c.unicode()) {
        // Exactly one letter or combining mark. Marks are included because the fold may have left
        // the diacritics in place.
        case u'?':
            body += u"[\\pL\\pM]"_s;
            break;
        // Any run of letters and marks, also an empty one. It is lazy, but the lookahead at the
        // end of the expression makes it grow until the word is complete.
        case u'*':
            body += u"([\\pL\\pM]*?)"_s;
            break;
        case u'[': case u'\\': case u'^': case u'$': case u'.': case u'|': case u'+':
        case u'(': case u')': case u']': case u'{': case u'}':
            body += u'\\';
            body += c;
            break;
        default:
            body += c;
        }
    }
    try {
        // The character before the word is consumed outside the "match" group, while the one after
        // it is only looked at. So in "love live" the pattern "l?ve" leaves the space after the
        // first hit to serve as the boundary in front of the second. Case is not ignored here,
        // since word and text have been folded alike beforehand.
        FRe = TRegExx::Create(u"(\\p{^L}|\\A)(?P<match>"_s + body + u")(?=(\\p{^L}|\\Z))"_s, roUntrusted);
    } catch (const ERegularExpressionError&) {
        // Cannot happen for the escaped text; a word without an expression
        // finds nothing.
    }
    // The same word as a plain wildcard pattern for a whole text: the stars at both ends let the
    // word stand anywhere in it, so "l?ve" becomes "*l?ve*".
    FWildWord = word;
    if (!FWildWord.startsWith(u'*'))
        FWildWord.prepend(u'*');
    // A lone "*" is its own first and last star; the size test still adds the second, giving "**".
    if (!FWildWord.endsWith(u'*') || FWildWord.size() == 1)
        FWildWord.append(u'*');
}

TaaRPNTag_Strong::TaaRPNTag_Strong(const QString& number)
    : TaaRPNTag(number.toUpper(), TNodeKind::Strong)
{
    // The number as typed is the reader's text: its other characters are
    // matched literally.
    try {
        // For "G25" this finds "<WG25>", "<WG25x>" and "<WG25s>" but not "<WG251>", because the
        // closing bracket must follow at once.
        FReStrongSearch = TRegExx::Create(u"<W"_s + EscapeForRegEx(number) + u"[xs]?>"_s, roIgnoreCase | roUntrusted);
    } catch (const ERegularExpressionError&) {
    }
}

// ---------------------------------------------------------------------------
// Word location

bool IsWholeWordAt(const QString& t, qsizetype p, qsizetype n)
{
    // The position p is 1-based and n is the length of the hit; a hit that does not lie wholly
    // inside the text is no word.
    if (p < 1 || p - 1 + n > t.size())
        return false;
    // Walks outward from the hit until a character decides. Space or punctuation ends the word, a
    // letter or digit continues it, and others, such as combining marks, are stepped over.
    // Reaching either end of the text counts as a word end.
    const auto sideEnds = [&t](qsizetype i, qsizetype step) {
        for (; i >= 0 && i < t.size(); i += step) {
            const QChar c = t.at(i);
            if (c.isSpace() || c.isPunct() || c == u'\r' || c == u'\n')
                return true;
            if (c.isLetterOrNumber())
                return false;
        }
        return true;
    };
    // In 0-based terms p - 2 is the character before the hit and p - 1 + n the one after it. In
    // "love, lovely" the "love" at p = 1 passes, while the one at p = 7 fails on the "l" that
    // follows.
    return sideEnds(p - 2, -1) && sideEnds(p - 1 + n, +1);
}

// Works in one of three modes. With setIdxs it collects positions, with matchBool alone it counts
// hits and, if statBool is set, records their texts, and with neither it only answers yes or no.
// The text must already be folded with the options that were used for the word.
bool LocateWFolded(const QString& what, const QString& folded, bool WholeWord, QList<int>& idxs, QList<int>& idxsType,
                   QStringList& idxsWs, TMatchRec& matchr, bool matchBool, bool statBool, bool grpBool,
                   const TRegExx& ReWild, bool setIdxs, const QString& WildWhat)
{
    // The lists are emptied before the first early return, so a caller never reads the hits of a
    // previous text as those of this one.
    if (setIdxs) {
        idxs.clear();
        idxsType.clear();
        idxsWs.clear();
    }
    if (folded.isEmpty())
        return false;
    // Collecting positions wins over counting: a call with both flags leaves matchr untouched.
    const bool counting = matchBool && !setIdxs;

    // A wildcard pattern selects this branch, in which what and WholeWord play no part; the
    // expression carries its own word boundaries.
    if (!WildWhat.isEmpty()) {
        // The plain pattern is tested first, and the expression runs only on texts that pass it.
        if (!ReWild.IsInit() || !GlobalUtils::StrMatchWildU(folded, WildWhat))
            return false;
        if (!counting && !setIdxs)
            return ReWild.IsMatch(folded);
        const QList<TMatch> hits = ReWild.Matches(folded);
        if (hits.isEmpty())
            return false;
        if (counting)
            matchr.matchCount += int(hits.size());
        for (const TMatch& m : hits) {
            const TSafeGroupInfo g = m.GetSafeGroupInfo(u"match"_s);
            if (counting && statBool)
                StatStrArrUpdateW(g.Value, matchr.match, grpBool, QString(), -1);
            if (setIdxs) {
                // The group index is already 1-based, like the at + 1 of the plain branch, so
                // callers can treat both alike.
                idxs.append(g.Index);
                idxsType.append(hkWord);
                idxsWs.append(g.Value);
            }
        }
        return true;
    }

    // An empty word must stop here: indexOf would find it at every position and the loop below
    // would never advance.
    if (what.isEmpty())
        return false;
    bool found = false;
    for (qsizetype from = 0;;) {
        const qsizetype at = folded.indexOf(what, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        // Advanced before the whole-word test, so that a rejected hit cannot be found again.
        // Searching "aa" in "aaaa" gives hits at 1 and 3.
        from = at + what.size();  // occurrences never overlap
        if (WholeWord && !IsWholeWordAt(folded, at + 1, what.size()))
            continue;
        found = true;
        // A yes or no answer needs only the first valid hit.
        if (!counting && !setIdxs)
            break;
        if (counting) {
            ++matchr.matchCount;
            if (statBool)
                StatStrArrUpdateW(folded.mid(at, what.size()), matchr.match, grpBool, QString(), -1);
        }
        if (setIdxs) {
            idxs.append(int(at + 1));
            idxsType.append(hkWord);
            idxsWs.append(folded.mid(at, what.size()));
        }
    }
    return found;
}

bool LocateW(const QString& what, const QString& src, bool IgnoreCase, bool IgnoreDiacritics, bool IgnorePunctuation,
             bool WholeWord, QList<int>& idxs, QList<int>& idxsType, QStringList& idxsWs, TMatchRec& matchr,
             bool matchBool, bool statBool, bool grpBool, const TRegExx& ReWild, bool setIdxs,
             const QString& WildWhat)
{
    // Only the text is folded here; the word must come folded with the same options. Positions
    // returned in idxs count in the folded text, not in src.
    return LocateWFolded(what, TaaSearchParser::AdjustDPC(src, IgnoreDiacritics, IgnorePunctuation, IgnoreCase),
                         WholeWord, idxs, idxsType, idxsWs, matchr, matchBool, statBool, grpBool, ReWild, setIdxs,
                         WildWhat);
}

// ---------------------------------------------------------------------------
// The parser

TaaSearchParser::TaaSearchParser(const QString& aPhrase, TTextIdxWCB tiwCB, bool wholeWord, bool ignoreCase,
                                 bool ignoreDiacritics, bool ignorePunctuation, int DefOP, int DefNearVDist,
                                 int DefNearWDist, bool DefNearForVerses, bool DefNearForWords,
                                 bool DefWordsSplitBool, bool DefWordsGrpBool)
    : FWholeWord(wholeWord), FIgnoreCase(ignoreCase), FIgnoreDiacritics(ignoreDiacritics),
      FIgnorePunctuation(ignorePunctuation), FDefaultOP(DefOP),
      FDefaultNearVDistance(std::clamp(DefNearVDist, 0, kMaxVerseDistance)),
      FDefaultNearWDistance(std::clamp(DefNearWDist, 0, kMaxWordDistance)), FDefNearForVerses(DefNearForVerses),
      FDefNearForWords(DefNearForWords), FDefWordsSplitBool(DefWordsSplitBool), FDefWordsGrpBool(DefWordsGrpBool),
      FTextIdxWCB(std::move(tiwCB)), FPhrase(aPhrase)
{
    // Splitting and grouping are modes of the word NEAR. If one is preset while a bare "near" has
    // no meaning yet, "near" is made to mean words, or the preset would have nothing to act on.
    if (!FDefNearForVerses && !FDefNearForWords && (FDefWordsSplitBool || FDefWordsGrpBool))
        FDefNearForWords = true;
    // These flags hold the mode in force for the query and start from the defaults; OperatorNode
    // sets them again at each word NEAR.
    FWordsGrpBool = FDefWordsGrpBool;
    FWordsSplitGrpBool = FDefWordsSplitBool;
    FWordsOrgBool = !FDefWordsGrpBool && !FDefWordsSplitBool;

    // Tests for the same space character that the tokenizer skips. A blank or empty phrase returns
    // without parsing, where ParseTerm would report a missing search word.
    bool blank = true;
    for (const QChar c : FPhrase)
        blank = blank && c == u' ';
    if (blank)
        return;
    // The descent expects its first token to be loaded. A parse error thrown from here on leaves
    // the constructor, and the nodes made so far are released with FNodes.
    FCurWord = spGetNextWordW();
    TaaRPNNode* list = nullptr;
    ParseExpression(list, 0);
    FRPN = list;
    FRoot = FRPN ? FRPN->ConvertToTree() : nullptr;
}

TaaSearchParser::~TaaSearchParser() = default;

void TaaSearchParser::ResetParser()
{
    // FRPN and FRoot point into FNodes, so they must be cleared together with it. The phrase and
    // the NEAR modes are kept.
    FNodes.clear();
    FRPN = FRoot = nullptr;
    FPosn = 1;
    FCurWord.clear();
    FInQuote = false;
    FInCBraces = false;
}

// Creates a node and leaves its ownership with FNodes; the raw pointer is for linking only. It
// stays valid while FNodes grows, since only the owning pointers move, and ends with ResetParser
// or the parser itself.
template <class T, class... Args>
T* TaaSearchParser::Make(Args&&... args)
{
    auto node = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = node.get();
    FNodes.push_back(std::move(node));
    return raw;
}

// Appends a node or a whole list. An empty list simply becomes the node, and a null node changes
// nothing.
void TaaSearchParser::Join(TaaRPNNode*& list, TaaRPNNode* node)
{
    if (!list)
        list = node;
    else if (node)
        list->Append(node);
}

// Returns the next token, or an empty string at the end of the phrase. FPosn is the 1-based start
// of the current token's text, and FCurWord must still hold that token unchanged when this is
// called, because its length tells how far to move on.
QString TaaSearchParser::spGetNextWordW()
{
    // A quoted token also has its closing quote to step over. In the phrase "a b" c, with the
    // quotes typed, the first token starts at 2 and is 3 long, so the next search starts at 2 + 3
    // + 1 = 6.
    FPosn += int(FCurWord.size()) + (FInQuote ? 1 : 0);
    FInQuote = false;
    const qsizetype n = FPhrase.size();
    qsizetype i = FPosn - 1;
    while (i < n && FPhrase.at(i) == u' ')
        ++i;
    FPosn = int(i + 1);
    if (i >= n)
        return QString();
    const QChar c = FPhrase.at(i);
    static constexpr QStringView kSingles = u"&()+>^{|}~";
    if (kSingles.contains(c)) {
        if (c == u'{')
            FInCBraces = true;
        return QString(c);
    }
    if (c == u'"') {
        // Without a closing quote the quoted text runs to the end of the phrase.
        qsizetype end = FPhrase.indexOf(u'"', i + 1);
        if (end < 0)
            end = n;
        // Points behind the opening quote, so that the length of the token leads exactly to the
        // closing one. FInQuote tells the parser that this text is no operator or bracket,
        // whatever it says.
        FPosn = int(i + 2);
        FInQuote = true;
        return FPhrase.mid(i + 1, end - i - 1);
    }
    qsizetype j = i + 1;
    // Takes digits only, so "#5love" splits into "#5" and "love".
    if (c == u'#' || c == u'@') {
        while (j < n && IsAsciiDigit(FPhrase.at(j)))
            ++j;
        return FPhrase.mid(i, j - i);
    }
    // In a tag that starts with "m/" the characters of the second set below belong to the tag;
    // only a space, parenthesis or brace ends it.
    const bool morph = c == u'm' && i + 1 < n && FPhrase.at(i + 1) == u'/';
    static constexpr QStringView kAlwaysEnd = u" (){}";
    static constexpr QStringView kEndUnlessEscaped = u"#&>@^|}~";
    for (; j < n; ++j) {
        const QChar d = FPhrase.at(j);
        if (kAlwaysEnd.contains(d))
            break;
        // A backslash keeps the operator character in the word and stays in the token itself.
        // "a&b" gives three tokens, "a\&b" one.
        if (kEndUnlessEscaped.contains(d) && !morph && FPhrase.at(j - 1) != u'\\')
            break;
    }
    return FPhrase.mid(i, j - i);
}

// Uses the same choice of patterns as OperatorNode, so that a token accepted there as an operator
// is refused by ParseTerm as a search word.
bool TaaSearchParser::IsNearToken(const QString& token) const
{
    if (token.isEmpty())
        return false;
    return (FDefNearForVerses ? *reNearVDefault : *reNearV).IsMatch(token)
        || (FDefNearForWords ? *reNearWDefault : *reNearW).IsMatch(token);
}

// Tells whether the token is a binary operator and makes its node, without reading on. For a word
// NEAR it also sets the mode flags of the parser.
bool TaaSearchParser::OperatorNode(const QString& token, TaaRPNNode*& node)
{
    node = nullptr;
    if (token.isEmpty() || FInQuote)
        return false;
    const auto is = [&token](const char16_t* word, char16_t symbol) {
        return token.compare(QStringView(word), Qt::CaseInsensitive) == 0 || (token.size() == 1 && token[0] == symbol);
    };
    if (is(u"and", u'&'))
        node = Make<TaaRPN_AND>();
    else if (is(u"or", u'|'))
        node = Make<TaaRPN_OR>();
    else if (is(u"xor", u'^'))
        node = Make<TaaRPN_XOR>();
    else if (is(u"tr", u'>'))
        node = Make<TaaRPN_XLAT>();
    else if (is(u"nxt", u'+'))
        node = Make<TaaRPN_NXT>();
    if (node)
        return true;

    // The verse NEAR is tried first, so a bare "near" means verses when both defaults are on.
    const TMatch v = (FDefNearForVerses ? *reNearVDefault : *reNearV).Match(token);
    if (v.Success()) {
        QString digits = v.GetSafeGroupInfo(2).Value;
        if (digits.isEmpty())
            digits = v.GetSafeGroupInfo(5).Value;
        const int d = NearDistance(digits, FDefaultNearVDistance, kMaxVerseDistance);
        // Distance 0 is raised to 1 for verses, while the word NEAR below keeps a 0.
        node = Make<TaaRPN_NEAR>(d <= 0 ? 1 : d);
        return true;
    }
    const TMatch w = (FDefNearForWords ? *reNearWDefault : *reNearW).Match(token);
    if (w.Success()) {
        QString digits = w.GetSafeGroupInfo(3).Value;
        if (digits.isEmpty())
            digits = w.GetSafeGroupInfo(7).Value;
        node = Make<TaaRPN_NEARW>(NearDistance(digits, FDefaultNearWDistance, kMaxWordDistance));
        const QString mode = w.GetSafeGroupInfo(6).Value.toLower();
        // The mode is stored in the parser and not in the node, so the last word NEAR of the query
        // decides for all of them.
        if (mode == u"grp" || mode == u"wgrp") {
            FWordsGrpBool = true;
            FWordsSplitGrpBool = false;
            FWordsOrgBool = false;
        } else if (mode == u"split" || mode == u"wsplit") {
            FWordsGrpBool = false;
            FWordsSplitGrpBool = true;
            FWordsOrgBool = false;
        } else if (mode == u"w" || !w.GetSafeGroupInfo(2).Value.isEmpty()) {
            // "@" and, where a bare "near" means words, an explicit "nearw" ask for the plain mode
            // whatever the defaults are.
            FWordsGrpBool = false;
            FWordsSplitGrpBool = false;
            FWordsOrgBool = true;
        } else {
            // Reached by a bare "near", and by "nearw" under the stricter pattern, which does not
            // capture the "w" as a mode.
            FWordsGrpBool = FDefWordsGrpBool;
            FWordsSplitGrpBool = FDefWordsSplitBool;
            FWordsOrgBool = !FDefWordsGrpBool && !FDefWordsSplitBool;
        }
        return true;
    }
    return false;
}

// Reads a factor and, after an operator or directly beside it, the rest as another expression. No
// operator binds tighter than another: "a and b or c" is read as a and (b or c).
void TaaSearchParser::ParseExpression(TaaRPNNode*& list, int depth)
{
    if (depth > kMaxDepth)
        throw BooleanSearchParseException(u"TaaSearchParser: query nested too deeply"_s);
    TaaRPNNode* left = nullptr;
    ParseFactor(left, depth + 1);
    TaaRPNNode* op = nullptr;
    if (OperatorNode(FCurWord, op)) {
        FCurWord = spGetNextWordW();
        TaaRPNNode* right = nullptr;
        ParseExpression(right, depth + 1);
        // The right side goes in before the operator, which yields RPN: "a or b and c" becomes a,
        // b, c, AND, OR. FillTree depends on this order.
        Join(left, right);
        Join(left, op);
    } else if (!FInQuote && (FCurWord.isEmpty() || FCurWord == u")" || FCurWord == u"}")) {
        // The factor alone.
    } else {
        // Two terms side by side.
        TaaRPNNode* joiner = FInCBraces ? static_cast<TaaRPNNode*>(Make<TaaRPN_NXT>())
                           : FDefaultOP == 1 ? static_cast<TaaRPNNode*>(Make<TaaRPN_AND>())
                                             : static_cast<TaaRPNNode*>(Make<TaaRPN_OR>());
        // No token is read here: FCurWord is already the first word of the right side, as no
        // operator stood between the terms.
        TaaRPNNode* right = nullptr;
        ParseExpression(right, depth + 1);
        Join(left, right);
        Join(left, joiner);
    }
    list = left;
}

// NOT takes only the factor after it, so it binds tighter than the binary operators: "not a and b"
// is (not a) and b.
void TaaSearchParser::ParseFactor(TaaRPNNode*& list, int depth)
{
    // Checked here as well, because a row of NOTs recurses without passing through
    // ParseExpression.
    if (depth > kMaxDepth)
        throw BooleanSearchParseException(u"TaaSearchParser: query nested too deeply"_s);
    if (!FInQuote && (FCurWord.compare(u"not"_s, Qt::CaseInsensitive) == 0 || FCurWord == u"~")) {
        FCurWord = spGetNextWordW();
        TaaRPNNode* sub = nullptr;
        ParseFactor(sub, depth + 1);
        Join(sub, Make<TaaRPN_NOT>());
        list = sub;
        return;
    }
    ParseTerm(list, depth);
}

void TaaSearchParser::ParseTerm(TaaRPNNode*& list, int depth)
{
    // A copy is needed, since reading on overwrites FCurWord while the kind of bracket must still
    // be known.
    const QString token = FCurWord;
    if (!FInQuote && (token == u"(" || token == u"{")) {
        const bool paren = token == u"(";
        FCurWord = spGetNextWordW();
        ParseExpression(list, depth + 1);
        // ParseExpression stops at either closing bracket, so a mismatched pair such as "(a}" is
        // noticed only here. A quoted bracket is text and closes nothing.
        if (FInQuote || FCurWord != (paren ? u")"_s : u"}"_s))
            throw BooleanSearchParseException(paren ? u"TaaSearchParser: missing close parenthesis in phrase"_s
                                                    : u"TaaSearchParser: missing close curly brace in phrase"_s);
        FCurWord = spGetNextWordW();
        return;
    }
    // Met when the phrase ends after an operator or an opening bracket, and also for an empty pair
    // of quotes.
    if (token.isEmpty())
        throw BooleanSearchParseException(u"TaaSearchParser: missing final search word"_s);
    TaaRPNNode* node = nullptr;
    // The prefix is dropped and the rest kept as typed. It must have at least one character, so
    // "m/" alone goes on as an ordinary word. Tags skip the check for reserved words.
    if (token.size() >= 3 && (token.startsWith(u"m/") || token.startsWith(u"M/"))) {
        node = Make<TaaRPNTag_Morph>(token.mid(2));
    } else {
        static const QStringList kWords = {u"and"_s, u"or"_s, u"xor"_s, u"not"_s, u"tr"_s, u"nxt"_s};
        static constexpr QStringView kSymbols = u"&|^~>+";
        bool reserved = (token.size() == 1 && kSymbols.contains(token[0])) || IsNearToken(token);
        for (const QString& w : kWords)
            reserved = reserved || token.compare(w, Qt::CaseInsensitive) == 0;
        if (reserved)
            throw BooleanSearchParseException(u"TaaSearchParser: operator used as search word"_s);
        const QChar c0 = token[0];
        // A digit must follow the letter: "g25" becomes a Strong number, while "God" stays a word.
        if (token.size() >= 2 && (c0 == u'G' || c0 == u'H' || c0 == u'g' || c0 == u'h') && IsAsciiDigit(token[1]))
            node = Make<TaaRPNTag_Strong>(token);
        else
            node = MakeWord(token);
    }
    list = node;
    FCurWord = spGetNextWordW();
}

TaaRPNNode* TaaSearchParser::MakeWord(const QString& token)
{
    QString word;
    if (token.contains(u'?') || token.contains(u'*')) {
        // The wildcards survive the fold; the pieces between them are folded.
        qsizetype from = 0;
        // Runs one step past the end so that the piece after the last wildcard is folded too. With
        // case ignored "L?VE*" is folded as "L", "VE" and an empty piece, giving "l?ve*".
        for (qsizetype i = 0; i <= token.size(); ++i) {
            if (i == token.size() || token[i] == u'?' || token[i] == u'*') {
                word += AdjustDPC(token.mid(from, i - from), FIgnoreDiacritics, FIgnorePunctuation, FIgnoreCase);
                if (i < token.size())
                    word += token[i];
                from = i + 1;
            }
        }
    } else {
        word = AdjustDPC(token, FIgnoreDiacritics, FIgnorePunctuation, FIgnoreCase);
    }
    // Drops the backslash that kept a leading operator character in the word, unless the fold has
    // removed it already. The word may end up empty; LocateWFolded then finds nothing.
    if (word.startsWith(u'\\'))
        word.remove(0, 1);
    return Make<TaaRPNWord>(word);
}

// Compares whole words without regard to case. Operator symbols and a NEAR with a distance, such
// as "near5", are not covered.
bool TaaSearchParser::IsReservedWord(const QString& ws)
{
    static const QStringList kWords = {u"and"_s, u"or"_s,   u"xor"_s,   u"not"_s, u"nxt"_s,
                                       u"near"_s, u"nearw"_s, u"nearv"_s, u"tr"_s};
    for (const QString& w : kWords)
        if (ws.compare(w, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Word and text must go through here with the same three flags, or equal words will not compare
// equal. With all flags off the string comes back unchanged.
QString TaaSearchParser::AdjustDPC(const QString& s, bool IgnoreDiacriticsB, bool IgnorePunctuationB, bool IgnoreCaseB)
{
    QString r;
    // Punctuation alone has its own routine, and getHLPosW chooses its position map by the same
    // distinction; the two must be changed together.
    if (IgnorePunctuationB && !IgnoreDiacriticsB)
        r = Foldings::RemovePunctuation(s, true, false);
    else if (IgnorePunctuationB || IgnoreDiacriticsB)
        r = Foldings::RemoveDiacriticsPunc(s, true, true, false, false, IgnorePunctuationB, IgnorePunctuationB, false);
    else
        r = s;
    return IgnoreCaseB ? Foldings::LowerCaseSimple(r) : r;
}

// ---------------------------------------------------------------------------
// The parsed query as RTF

namespace {

// Writes the tree in infix form into out. The depth counts the operators being written and decides
// about brackets and their colour.
struct TRtfWriter {
    const TaaSearchParser& p;
    bool larger;
    QString out;
    int depth = 0;

    QString OperatorText(const TaaRPNNode* n) const
    {
        switch (n->Kind()) {
        case TNodeKind::And: return u"{\\x\\fs18\\cf2 AND}"_s;
        case TNodeKind::Or: return u"{\\x\\fs18\\cf2 OR}"_s;
        case TNodeKind::Xor: return u"{\\x\\fs18\\cf2 XOR}"_s;
        case TNodeKind::Xlat: return u"{\\x\\fs18\\cf2 TRANSLATED}"_s;
        case TNodeKind::Not: return u"{\\x\\fs18\\cf2 NOT}"_s;
        case TNodeKind::Nxt: return u"{\\x\\fs18\\cf2 NEXT}"_s;
        case TNodeKind::Near:
            return u"{\\x\\fs18\\cf2 NEARv"_s + QString::number(static_cast<const TaaRPN_NEAR*>(n)->FDistance) + u'}';
        case TNodeKind::NearW: {
            const QString d = QString::number(static_cast<const TaaRPN_NEARW*>(n)->FDistance);
            // The mode comes from the parser, as the node knows only its distance.
            if (p.FWordsGrpBool)
                return u"{\\x\\fs18\\cf2 NEARwGrp"_s + d + u'}';
            if (p.FWordsSplitGrpBool)
                return u"{\\x\\fs18\\cf2 NEARwSplit"_s + d + u'}';
            return u"{\\x\\fs18\\cf2 NEARw"_s + d + u'}';
        }
        default: return QString();
        }
    }

    void Operand(const TaaRPNNode* n)
    {
        // Valid for each non-operator kind, since tags derive from the word node.
        const auto* w = static_cast<const TaaRPNWord*>(n);
        QString text = GlobalUtils::EscapeRTFSpecialChars(w->FWord);
        bool white = false;
        for (const QChar c : text)
            white = white || c.isSpace();
        // A term with white space is shown in quotes, so that it reads as one term.
        if (white)
            text = u'"' + text + u'"';
        const bool morph = TaaRPNNode::NodeIsMor(n);
        if (morph)
            text.prepend(u"morph:"_s);
        if (w->FWild) {
            // The wildcards are the reader's syntax, not punctuation of the
            // word: they stay, only the letters between them are folded.
            static const QRegularExpression wild(u"([*?])"_s);
            QString shown;
            qsizetype from = 0;
            for (auto it = wild.globalMatch(text); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                shown += TaaSearchParser::AdjustDPC(text.mid(from, m.capturedStart() - from), p.FIgnoreDiacritics,
                                                    p.FIgnorePunctuation, false)
                         + m.captured();
                from = m.capturedEnd();
            }
            text = shown + TaaSearchParser::AdjustDPC(text.mid(from), p.FIgnoreDiacritics, p.FIgnorePunctuation, false);
        } else {
            // A morphology tag keeps its punctuation, including the colon of the prefix just
            // added.
            text = TaaSearchParser::AdjustDPC(text, p.FIgnoreDiacritics, p.FIgnorePunctuation && !morph, false);
        }
        if (p.FIgnoreCase)
            text = Foldings::LowerCaseSimple(text);
        // RTF counts font sizes in half points, so the terms appear in 15 or 10 points.
        QString item = (larger ? u"{\\fs30\\b0 "_s : u"{\\fs20\\b0 "_s) + GlobalUtils::UnicodeToRTF(text) + u'}';
        if (TaaRPNNode::NodeIsStrMor(n))
            item = u"{\\cf4 "_s + item + u'}';
        out += item;
    }

    void Write(const TaaRPNNode* n)
    {
        if (!n)
            return;
        if (!TaaRPNNode::NodeIsOperator(n)) {
            Operand(n);
            return;
        }
        ++depth;
        // Taken before the operands are written, so both brackets of a pair share a colour. The
        // index cycles through 1 to 6: depth 2 gives 3, depth 5 gives 6 and depth 6 gives 1.
        const QString k = QString::number(depth % 6 + 1);
        // The outermost operator gets no brackets: "a and b or c" shows as a AND (b OR c).
        if (depth >= 2)
            out += u"{\\fs20\\cf"_s + k + u" (}"_s;
        // For NOT the left side is null and writes nothing.
        Write(n->FLeft);
        if (n->Kind() != TNodeKind::Not)
            out += u' ';
        out += OperatorText(n) + u' ';
        Write(n->FRight);
        if (depth >= 2)
            out += u"{\\fs20\\cf"_s + k + u")}"_s;
        --depth;
    }
};

QString ColorEntry(unsigned rgb)
{
    // Expects red in the high byte and blue in the low one: 0x102030 gives \red16\green32\blue48.
    return u"\\red%1\\green%2\\blue%3;"_s.arg((rgb >> 16) & 0xFF).arg((rgb >> 8) & 0xFF).arg(rgb & 0xFF);
}

}  // namespace

QString TaaSearchParser::GetRTFTextEx(const QString& prefixRTF, const QString& phraseFont, const QString& fastHelp,
                                      bool LargerFont, unsigned cf0, unsigned cf1, unsigned cf2, unsigned cf3,
                                      unsigned cf4, unsigned cf5, unsigned cf6, unsigned cf7) const
{
    TRtfWriter w{*this, LargerFont, QString()};
    w.Write(FRoot);
    // The order of the entries fixes what the \cf numbers in the text mean: operators use cf2 and
    // tags cf4.
    QString colors;
    for (const unsigned c : {cf0, cf1, cf2, cf3, cf4, cf5, cf6, cf7})
        colors += ColorEntry(c);
    // The user-interface font of a program without a screen is Qt's default
    // family; the ANSI character set stands for the system's code page.
    const QString uiFont = QFont().defaultFamily();
    // Prefix, help text and font names go in unescaped, so they must be valid RTF with balanced
    // braces. An empty query leaves the middle part empty.
    return u"{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang0{\\fonttbl{\\f0\\fcharset0 "_s + uiFont
         + u";}{\\f1\\fcharset0 "_s + phraseFont + u";}{\\f2\\fcharset0 Arial;}}"_s + u"{\\colortbl "_s + colors
         + u'}' + u"\\uc1\\f0\\fs18{"_s + prefixRTF + u"\\f1\\fs18\\qc "_s + w.out + u'}' + fastHelp + u'}';
}

// ---------------------------------------------------------------------------
// Hit positions

void TaaSearchParser::getHLPosW(const QString& ws, TVsRef& vs)
{
    // The search runs on the folded text and the hits are mapped back to ws. Results are appended
    // to vs, so the caller has to pass it empty if it wants only this verse.
    const QString folded = AdjustDPC(ws, FIgnoreDiacritics, FIgnorePunctuation, FIgnoreCase);
    const bool mapped = FIgnoreDiacritics || FIgnorePunctuation;
    // A folded position back in ws (1-based); folds only remove characters.
    const auto P = [&](qsizetype pos) -> qsizetype {
        if (!mapped)
            return pos;
        // Must follow the branches of AdjustDPC: the map has to belong to the fold that removed
        // the characters, or the positions drift.
        if (FIgnorePunctuation && !FIgnoreDiacritics)
            return Foldings::FindPosWithPunctuation(pos, ws, true);
        return Foldings::FindPosWithDiacriticsPunc(pos, ws, FIgnorePunctuation, FIgnorePunctuation, true);
    };
    struct TRange {
        // The range is 0-based with its end exclusive, and grp numbers the query word it belongs
        // to. For "love" in "In love" it is 3 to 7.
        int b, e, grp;
    };
    QList<TRange> ranges;
    int wordNo = 0;
    // Walks the list and not the tree, so words below a NOT are searched for too.
    for (TaaRPNNode* n = FRPN; n; n = n->FNext) {
        if (TaaRPNNode::NodeIsStr(n)) {
            vs.strongs.append(static_cast<TaaRPNWord*>(n)->FWord);
            continue;
        }
        if (TaaRPNNode::NodeIsMor(n)) {
            vs.morphs.append(static_cast<TaaRPNWord*>(n)->FWord);
            vs.IgnoreCase = FIgnoreCase;
            vs.IgnoreDiacritics = FIgnoreDiacritics;
            vs.IgnorePunctuation = FIgnorePunctuation;
            continue;
        }
        if (!TaaRPNNode::NodeIsWord(n))
            continue;
        const auto* w = static_cast<TaaRPNWord*>(n);
        bool seen = false;
        // Looks only at nodes before this one. A repeated word is marked once and uses up no group
        // number.
        for (TaaRPNNode* e = FRPN; e != n && !seen; e = e->FNext)
            seen = !TaaRPNNode::NodeIsOperator(e) && static_cast<TaaRPNWord*>(e)->FWord == w->FWord;
        if (seen)
            continue;
        if (w->FWild) {
            if (w->FRe.IsInit()) {
                for (const TMatch& m : w->FRe.Matches(folded)) {
                    const TSafeGroupInfo g = m.GetSafeGroupInfo(u"match"_s);
                    if (g.Index < 1)
                        continue;
                    if (!mapped)
                        ranges.append({g.Index - 1, g.Index + g.Length - 1, wordNo});
                    else
                        ranges.append({int(P(g.Index) - 1), int(P(g.Index + g.Length - 1)), wordNo});
                }
            }
        } else if (!w->FWord.isEmpty()) {
            const qsizetype n_ = w->FWord.size();
            for (qsizetype from = 0;;) {
                const qsizetype at = folded.indexOf(w->FWord, from, Qt::CaseSensitive);
                if (at < 0)
                    break;
                // Moved on before the whole-word test, so that the continue below cannot meet the
                // same hit again.
                from = at + n_;
                if (FWholeWord) {
                    const bool before = at > 0 && folded[at - 1].isLetterOrNumber();
                    const bool after = at + n_ < folded.size() && folded[at + n_].isLetterOrNumber();
                    if (before || after)
                        continue;
                }
                const qsizetype p = at + 1;
                if (!mapped)
                    ranges.append({int(p - 1), int(p + n_ - 1), wordNo});
                else
                    ranges.append({int(P(p) - 1), int(P(p + n_) - 1), wordNo});
            }
        }
        // Counts words without a hit as well, so a word has the same group number in each verse.
        ++wordNo;
    }
    // Ranges were gathered word by word and are now put in text order; those with the same start
    // keep the order of the query.
    std::stable_sort(ranges.begin(), ranges.end(), [](const TRange& a, const TRange& b) { return a.b < b.b; });
    for (const TRange& r : ranges) {
        vs.b.append(r.b);
        vs.e.append(r.e);
        vs.grpIdx.append(r.grp);
    }
}

// ---------------------------------------------------------------------------
// Statistics

void TaaSearchParser::matchAdd(const TArrCntMRec& inm, TArrCntMRec& outm)
{
    // Equal words are not merged here and remain separate entries.
    outm.cntm.append(inm.cntm);  // QList copies are deep as soon as either side changes
}

// Adds the counts of one verse to the running result. With grouping, "love" twice in verse 10 and
// once in verse 12 becomes one entry with count 3 and two references; without it each record
// becomes an entry of its own.
void TaaSearchParser::StatArrRefUpdate(int vidx, const TArrCntMRec& inCntM, TArrCntMRec& outCntM, bool grpBool)
{
    for (const TCntMRec& k : inCntM.cntm) {
        if (k.cnt <= 0)
            continue;
        TCntMRec* l = nullptr;
        if (grpBool) {
            for (TCntMRec& item : outCntM.cntm) {
                if (item.m_ws == k.m_ws) {
                    l = &item;
                    break;
                }
            }
        }
        if (l) {
            l->cnt += k.cnt;
            auto ref = std::find_if(l->refr.begin(), l->refr.end(), [vidx](const TCntMRefRec& r) { return r.vidx == vidx; });
            if (ref != l->refr.end()) {
                // The verse was already noted for this word: the count adds up, but positions and
                // words are replaced by the latest ones.
                ref->cnt += k.cnt;
                ref->outePos = k.inePos;
                ref->outwsM = k.inwsM;
            } else {
                l->refr.append({k.cnt, vidx, k.inePos, k.inwsM});
            }
            continue;
        }
        TCntMRec item;
        item.cnt = k.cnt;
        item.m_ws = k.m_ws;
        item.refr.append({k.cnt, vidx, k.inePos, k.inwsM});
        outCntM.cntm.append(std::move(item));
    }
}

void TaaSearchParser::addOriginalWords(int vidx, const QString& ws_in, const QString& id_ws, const QList<int>& ePos,
                                       const QStringList& wsM, int& matchCount, TArrCntMRec& match,
                                       QList<int>& Matches, QList<int>& BookMatches, TArrCntMRec& MatchesCntM) const
{
    const int book = GlobalUtils::bookFromVerseIndex(vidx);
    // The positions in ePos are 1-based and must have been measured in this reduced text, which
    // keeps only the Strong and morphology tags.
    const QString reduced = Filters::stripAllTagsExceptStrongMorphs(ws_in, true);
    for (const int p : ePos) {
        // The hit counts even if its position turns out to lie outside the text and yields no
        // words.
        ++matchCount;
        if (p < 1 || p > reduced.size())
            continue;
        // Back from the tag over the tags right before it, then the words up
        // to the end of the previous tag or the start of the verse.
        qsizetype i = p - 1;
        while (i > 0 && reduced[i - 1] == u'>') {
            // Jumps over one tag at a time. In "In love<WG25><WTN>" with p = 14 the index goes
            // from 13 to 7, so the words found are "In love".
            const qsizetype open = reduced.lastIndexOf(u'<', i - 1);
            if (open < 0)
                break;
            i = open;
        }
        // The test for 0 matters, because lastIndexOf takes a start of -1 as the end of the
        // string.
        const qsizetype prevEnd = i > 0 ? reduced.lastIndexOf(u'>', i - 1) : -1;
        QString words = reduced.mid(prevEnd + 1, i - prevEnd - 1).trimmed();
        if (FIgnorePunctuation)
            words = Foldings::RemovePunctuation(words, true, false).trimmed();
        StatStrArrUpdateW(words + u" ("_s + id_ws + u')', match, GrpBool, QString(), -1);
    }
    // These words come ready from the caller and need no search in the verse.
    for (const QString& w : wsM) {
        ++matchCount;
        StatStrArrUpdateW(w + u" ("_s + id_ws + u')', match, GrpBool, QString(), -1);
    }
    // matchCount and match are added to the totals as a whole, so they should hold nothing from an
    // earlier verse on entry. A verse without hits leaves the totals alone.
    if (matchCount > 0) {
        Matches.append(matchCount);
        // Books are numbered from 1; a number outside the list is left out of the book totals
        // only.
        if (book >= 1 && book <= BookMatches.size())
            BookMatches[book - 1] += matchCount;
        StatArrRefUpdate(vidx, match, MatchesCntM, GrpBool);
    }
}
