#pragma once
// The Bible query language: a query parsed once into nodes, evaluated verse
// by verse, and mapped back onto verse text for highlighting.
//
// A query is a Boolean expression over operands (words, quoted phrases,
// wildcard words, Strong's numbers "G3056", morphology masks "m/V-PAI-3S")
// joined by AND, OR, XOR, NOT, NEXT ("+", or terms side by side inside
// braces), TRANSLATED ("tr", ">"), NEAR in verses ("#3", "near3") and NEAR
// in words ("@5", "nearwgrp2"). Every binary operator has the same
// precedence and groups to the right: "a or b and c" is a OR (b AND c).
//
// TaaSearchParser reads the query in its constructor into a list of nodes
// in reverse Polish order (RPN) and a tree over the same nodes (Root). The
// nodes belong to the parser and die with it; nothing is pooled or shared
// between parsers, so a parser on the user-interface thread and several
// search tasks may run side by side. One parser is used by one thread at a
// time: evaluation keeps per-verse state in it.
//
// Malformed queries raise BooleanSearchParseException, whose message begins
// "TaaSearchParser: "; so does a query nested too deeply to be evaluated
// safely. No query crashes the parser.

#include "qvExceptions.h"
#include "qvMorphMatch.h"
#include "qvRegExHelper.h"
#include "qvVersification.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

QV_DECLARE_EXCEPTION(BooleanSearchParseException, EQvException)

// What the verse-text callback is asked to include.
enum TSearchTag : unsigned { STAG_STRONG = 1u };
using TSearchTags = unsigned;  // a set of TSearchTag

// The text of verse idx + offset of the Bible searched: with all its inline
// tags when includeTags holds STAG_STRONG, without tags otherwise. Outside
// the Bible (or beyond the book or chapter the search may not leave) it is
// empty and OutOfBounds is set.
using TTextIdxWCB = std::function<QString(int idx, int offset, TSearchTags includeTags, bool& OutOfBounds)>;

// Positions that operands record while a NEAR-in-words node is evaluated.
struct TNearWData {
    int evalForNearW = 0;  // nesting depth; above 0 operands record instead of counting
    QList<int> bType;      // THitKind of each hit
    QStringList bWs;       // text of each hit
    QList<int> bPos;       // 1-based position of each hit in the text searched
};

enum class TNodeKind { Word, Strong, Morph, And, Or, Xor, Not, Xlat, Nxt, Near, NearW };

class TaaRPNNode {
public:
    explicit TaaRPNNode(TNodeKind kind) : FKind(kind) {}
    virtual ~TaaRPNNode() = default;
    TaaRPNNode(const TaaRPNNode&) = delete;
    TaaRPNNode& operator=(const TaaRPNNode&) = delete;

    TNodeKind Kind() const { return FKind; }
    // Appends aNode at the end of the list that starts here.
    void Append(TaaRPNNode* aNode);
    void Reset() { FNext = FLeft = FRight = nullptr; }
    // Builds the tree of the list that starts here; returns its root. NOT
    // has only a right child.
    TaaRPNNode* ConvertToTree();

    static bool NodeIsWord(const TaaRPNNode* n) { return n && n->FKind == TNodeKind::Word; }
    static bool NodeIsStr(const TaaRPNNode* n) { return n && n->FKind == TNodeKind::Strong; }
    static bool NodeIsMor(const TaaRPNNode* n) { return n && n->FKind == TNodeKind::Morph; }
    static bool NodeIsStrMor(const TaaRPNNode* n) { return NodeIsStr(n) || NodeIsMor(n); }
    static bool NodeIsOperator(const TaaRPNNode* n) { return n && !NodeIsWord(n) && !NodeIsStrMor(n); }

    TaaRPNNode* FNext = nullptr;
    TaaRPNNode* FLeft = nullptr;
    TaaRPNNode* FRight = nullptr;

private:
    TNodeKind FKind;
};

// A word or quoted phrase, folded as the parser's options say. A wildcard
// word ("?" one letter, "*" any run of letters) also has its expression,
// which matches at word boundaries with the word found in group "match",
// and FWildWord, the word between "*"s for a quick test of a whole text.
class TaaRPNWord : public TaaRPNNode {
public:
    TaaRPNWord(const QString& word, TNodeKind kind = TNodeKind::Word);
    QString FWord;
    bool FWild = false;
    TRegExx FRe;
    QString FWildWord;
};

class TaaRPNTag : public TaaRPNWord {
public:
    using TaaRPNWord::TaaRPNWord;
};

// A Strong's number; FWord holds it in upper case.
class TaaRPNTag_Strong : public TaaRPNTag {
public:
    explicit TaaRPNTag_Strong(const QString& number);
    TRegExx FReStrongSearch;  // "<W" + number + "[xs]?>", case-insensitive
};

// A morphology mask without its "m/".
class TaaRPNTag_Morph : public TaaRPNTag {
public:
    explicit TaaRPNTag_Morph(const QString& mask) : TaaRPNTag(mask, TNodeKind::Morph) {}
};

class TaaRPN_AND : public TaaRPNNode {
public:
    TaaRPN_AND() : TaaRPNNode(TNodeKind::And) {}
};
class TaaRPN_OR : public TaaRPNNode {
public:
    TaaRPN_OR() : TaaRPNNode(TNodeKind::Or) {}
};
class TaaRPN_XOR : public TaaRPNNode {
public:
    TaaRPN_XOR() : TaaRPNNode(TNodeKind::Xor) {}
};
class TaaRPN_NOT : public TaaRPNNode {
public:
    TaaRPN_NOT() : TaaRPNNode(TNodeKind::Not) {}
};
class TaaRPN_XLAT : public TaaRPNNode {
public:
    TaaRPN_XLAT() : TaaRPNNode(TNodeKind::Xlat) {}
};
// NEXT; the evaluator sets where a chained node looks for its left operand
// (piece, word within it; -1 anywhere).
class TaaRPN_NXT : public TaaRPNNode {
public:
    TaaRPN_NXT() : TaaRPNNode(TNodeKind::Nxt) {}
    int FLwidx = -1;
    int FLwidx_in = -1;
    int FRwidx_in = -1;
};
class TaaRPN_NEAR : public TaaRPNNode {
public:
    explicit TaaRPN_NEAR(int distance) : TaaRPNNode(TNodeKind::Near), FDistance(distance) {}
    int FDistance;
};
class TaaRPN_NEARW : public TaaRPNNode {
public:
    explicit TaaRPN_NEARW(int distance) : TaaRPNNode(TNodeKind::NearW), FDistance(distance) {}
    int FDistance;
};

// Finds the folded word what in src (folded here under the same options),
// or, for a wildcard word, the matches of ReWild. Returns whether it was
// found. With setIdxs the position arrays are emptied and then hold every
// hit (1-based position in the folded text, hkWord, its text); with matchBool
// every hit adds to matchr.matchCount and, with statBool, its text to
// matchr.match; with neither the search stops at the first hit.
bool LocateW(const QString& what, const QString& src, bool IgnoreCase, bool IgnoreDiacritics, bool IgnorePunctuation,
             bool WholeWord, QList<int>& idxs, QList<int>& idxsType, QStringList& idxsWs, TMatchRec& matchr,
             bool matchBool, bool statBool, bool grpBool, const TRegExx& ReWild, bool setIdxs,
             const QString& WildWhat);

// The same on a text that is folded already (AdjustDPC with the options).
bool LocateWFolded(const QString& what, const QString& folded, bool WholeWord, QList<int>& idxs, QList<int>& idxsType,
                   QStringList& idxsWs, TMatchRec& matchr, bool matchBool, bool statBool, bool grpBool,
                   const TRegExx& ReWild, bool setIdxs, const QString& WildWhat);

// The whole-word test of the search: the occurrence at p (1-based) of length
// n in t has a separator, or the end of the text, on both sides before any
// letter or digit (marks and symbols are stepped over).
bool IsWholeWordAt(const QString& t, qsizetype p, qsizetype n);

class TaaSearchParser : public TMorphLocator {
public:
    // Parses aPhrase at once; a malformed query raises
    // BooleanSearchParseException. DefOP 1 joins terms side by side by AND,
    // any other value by OR.
    TaaSearchParser(const QString& aPhrase, TTextIdxWCB tiwCB, bool wholeWord, bool ignoreCase,
                    bool ignoreDiacritics, bool ignorePunctuation, int DefOP, int DefNearVDist, int DefNearWDist,
                    bool DefNearForVerses, bool DefNearForWords, bool DefWordsSplitBool, bool DefWordsGrpBool);
    ~TaaSearchParser();
    TaaSearchParser(const TaaSearchParser&) = delete;
    TaaSearchParser& operator=(const TaaSearchParser&) = delete;

    const QString& Phrase() const { return FPhrase; }
    TaaRPNNode* RPN() const { return FRPN; }
    TaaRPNNode* Root() const { return FRoot; }

    // Drops the nodes and the parse state.
    void ResetParser();

    // True for the operator words and, or, xor, not, nxt, near, nearw, nearv
    // and tr, in any case.
    static bool IsReservedWord(const QString& ws);

    // The one fold of query words and verse texts.
    static QString AdjustDPC(const QString& s, bool IgnoreDiacriticsB, bool IgnorePunctuationB, bool IgnoreCaseB);

    // The parsed query as an RTF document: operators in colour 2, tags in
    // colour 4, brackets by depth in colours 1 to 6 (cf0..cf7 are RGB
    // values 0xRRGGBB).
    QString GetRTFTextEx(const QString& prefixRTF, const QString& phraseFont, const QString& fastHelp, bool LargerFont,
                         unsigned cf0, unsigned cf1, unsigned cf2, unsigned cf3, unsigned cf4, unsigned cf5,
                         unsigned cf6, unsigned cf7) const;

    // ---- Evaluation (one verse at a time) ----

    // Before each verse: GrpBool as wanted, NXTPiecesBool true, NXTResult
    // false, nearwData and (when counting) matchr emptied.
    void BeginVerse(bool grpBool)
    {
        GrpBool = grpBool;
        NXTPiecesBool = true;
        NXTResult = false;
    }

    // Whether verse idx, whose plain text is src, satisfies the subtree n.
    // vfSpan/vtSpan (start at 0) receive the verse offsets of the passage
    // that satisfied a NEAR operator. With matchBool hits are counted into
    // matchr, with statBool their texts kept as well. Raises
    // BooleanSearchParseException when a NEAR-in-verses node needs the
    // callback and there is none.
    bool EvalW(const QString& src, TaaRPNNode* n, int idx, int& vfSpan, int& vtSpan, TNearWData& nearwData,
               TMatchRec& matchr, bool matchBool, bool statBool);

    // The verse text src folded as the options say (AdjustDPC), remembered
    // so that word operands of the same verse do not fold it again. A search
    // that keeps folded texts of a Bible hands them in here.
    void SetFoldedText(const QString& src, const QString& folded)
    {
        FFoldSrc = src;
        FFolded = folded;
    }

    // ---- Hit positions and statistics ----

    // The hit ranges of the query words in ws (a verse without tags), the
    // Strong's numbers and morphology masks to mark, into vs.
    void getHLPosW(const QString& ws, TVsRef& vs);
    static void matchAdd(const TArrCntMRec& inm, TArrCntMRec& outm);
    static void StatArrRefUpdate(int vidx, const TArrCntMRec& inCntM, TArrCntMRec& outCntM, bool grpBool);
    // Statistics of the words that render found Strong's numbers or
    // morphology codes. ws_in is the verse's tagged text; ePos the 1-based
    // positions of the tags' "<" in its Strong's-and-morphology reduction.
    void addOriginalWords(int vidx, const QString& ws_in, const QString& id_ws, const QList<int>& ePos,
                          const QStringList& wsM, int& matchCount, TArrCntMRec& match, QList<int>& Matches,
                          QList<int>& BookMatches, TArrCntMRec& MatchesCntM) const;

    // Options.
    bool FWholeWord;
    bool FIgnoreCase;
    bool FIgnoreDiacritics;
    bool FIgnorePunctuation;
    int FDefaultOP;
    int FDefaultNearVDistance;
    int FDefaultNearWDistance;
    bool FDefNearForVerses;
    bool FDefNearForWords;
    bool FDefWordsSplitBool;
    bool FDefWordsGrpBool;
    TTextIdxWCB FTextIdxWCB;

    // NEAR-in-words mode, set by the NEAR-in-words operator read last.
    bool FWordsOrgBool = true;
    bool FWordsSplitGrpBool = false;
    bool FWordsGrpBool = false;

    // Evaluation state of the current verse.
    bool GrpBool = true;
    bool NXTPiecesBool = true;
    bool NXTResult = false;
    QStringList NXTphrpieces, NXTstrpieces, NXTmorpieces;

    // Deepest nesting of operators a query may have.
    static constexpr int kMaxDepth = 400;

private:
    // Parsing.
    QString spGetNextWordW();
    void ParseExpression(TaaRPNNode*& list, int depth);
    void ParseFactor(TaaRPNNode*& list, int depth);
    void ParseTerm(TaaRPNNode*& list, int depth);
    bool OperatorNode(const QString& token, TaaRPNNode*& node);
    bool IsNearToken(const QString& token) const;
    TaaRPNNode* MakeWord(const QString& token);
    template <class T, class... Args>
    T* Make(Args&&... args);
    static void Join(TaaRPNNode*& list, TaaRPNNode* node);

    // Evaluation helpers.
    const QString& FoldedOf(const QString& src);
    QString TaggedText(const QString& src, int idx);
    bool MayHold(const QString& src, const TaaRPNNode* op);
    bool EvalWord(const QString& src, TaaRPNWord* w, TNearWData& nearwData, TMatchRec& matchr, bool matchBool,
                  bool statBool);
    bool EvalStrong(const QString& src, TaaRPNTag_Strong* s, int idx, TNearWData& nearwData, TMatchRec& matchr,
                    bool matchBool, bool statBool);
    bool EvalMorph(const QString& src, TaaRPNTag_Morph* m, int idx, TNearWData& nearwData, TMatchRec& matchr,
                   bool matchBool, bool statBool);
    bool EvalNear(const QString& src, TaaRPN_NEAR* n, int idx, int& vfSpan, int& vtSpan, TNearWData& nearwData,
                  TMatchRec& matchr, bool matchBool, bool statBool);
    bool EvalNearW(const QString& src, TaaRPN_NEARW* n, int idx, int& vfSpan, int& vtSpan, TNearWData& nearwData,
                   TMatchRec& matchr, bool matchBool, bool statBool);
    bool EvalXlat(TaaRPNNode* n, int idx, int& vfSpan, int& vtSpan, TMatchRec& matchr, bool matchBool,
                  bool statBool);
    bool EvalNxt(TaaRPN_NXT* n, int idx, int& vfSpan, int& vtSpan, TMatchRec& matchr, bool matchBool, bool statBool);
    bool OperandOnText(TaaRPNNode* op, const QString& text, int idx);
    void BuildNxtPieces(int idx);
    QString NearWModeText(const QString& plain, const QString& tagged, bool current) const;
    static void Harvest(TMatchRec& m);

    QString FPhrase;
    int FPosn = 1;
    QString FCurWord;
    bool FInQuote = false;
    bool FInCBraces = false;
    TaaRPNNode* FRPN = nullptr;
    TaaRPNNode* FRoot = nullptr;
    std::vector<std::unique_ptr<TaaRPNNode>> FNodes;

    // The last verse folded for word operands.
    QString FFoldSrc, FFolded;
    // What NEAR in words has read and found around earlier verses (defined
    // with the evaluator).
    struct TNearWCache;
    std::shared_ptr<TNearWCache> FNearW;
    // NEXT pieces: per piece its words (tags removed) and its tags.
    QList<QStringList> NXTwords;
};
