// The query evaluator: does one verse satisfy the parsed query?
//
// There is no index. The search calls EvalW once per verse with the verse's
// plain text and walks the tree from the root. Operands that need more than
// that text ask the parser's verse-text callback: Strong's numbers and
// morphology codes the tagged text of the verse, NEAR the verses around it,
// NEXT and TRANSLATED the tagged text to cut into pieces.
//
// Counting. With matchBool, operands add their hits to the working counters
// and lists of the TMatchRec; an operator node that comes out true harvests
// them into the verse totals (Harvest). A false node, and NOT, leave them to
// the parent, so the hits of a false branch never reach the totals unless a
// true ancestor harvests them. A root that is a lone operand is harvested by
// the caller.
//
// Invariants and choices:
//  - AND and OR do not evaluate their right operand when the left decides.
//  - The verse's fold is done once: word operands of the same text share it
//    (FoldedOf), and a search that keeps folded texts hands them in.
//  - NEXT pieces are built once per verse (NXTPiecesBool). A NEXT node is
//    true only when its own pair matched in this verse: an earlier pair of
//    another NEXT node does not make a lone left operand true.
//  - A NEXT chain "a + b + c" groups to the right: the top node finds a and
//    anchors its right child, a NEXT node, right after it; the child tests
//    only that place. After two tag operands in a row ("G1 + G2 + x") the
//    child is anchored at the next piece, like after any tag.
//  - The right side of NEXT that is an operator other than NEXT ("{a (b or
//    c)}") is tested on the next word, as a word operand would be.
//  - A word followed by a tag operand ("{beginning H7225}") fits when the
//    word is the last of its piece and the piece's tag fits: the tag stands
//    right after the word.
//  - NEAR in verses reads the verses around the hit outward and stops in a
//    direction at the first verse the callback reports out of bounds, since
//    every verse beyond it is out of bounds too.
//  - NEAR in words records hit positions in the text an operand was given;
//    word operands find them in the folded text and map them back, so that
//    word counts are taken on the text as written. In group mode the words
//    are counted with the tags turned into letters, in the verse and in the
//    window alike: a whole group is one word, also when the tag sought is
//    not the first of its group.
//  - NEAR in words reads the verses around a verse once, as far as its
//    position that wants the most words, and tests the other operand once
//    per window; word counts in a window are differences of one table of
//    word starts. So a verse costs no more than the text it can reach,
//    whatever the distance.
//  - Inside NEAR in words (tag modes) Strong's and morphology operands are
//    tested on the mode text they are given, so that their positions are
//    positions in the window; in group mode the blanks inside a tag are not
//    glued, so a tag's attributes stay readable.

#include "uSearchBnfParser.h"

#include "qvConst.h"
#include "qvFilters.h"
#include "qvFoldings.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

bool IsStrongTagAt(const QString& s, qsizetype i)
{
    return i + 3 < s.size() && s[i] == u'<' && s[i + 1] == u'W' && (s[i + 2] == u'G' || s[i + 2] == u'H')
        && s[i + 3].isDigit();
}

bool IsMorphTagAt(const QString& s, qsizetype i)
{
    return i + 2 < s.size() && s[i] == u'<' && s[i + 1] == u'W' && s[i + 2] == u'T';
}

// Every run of non-letters becomes one blank; trimmed.
QString LettersOnly(const QString& s)
{
    QString out;
    out.reserve(s.size());
    bool gap = false;
    for (const QChar c : s) {
        if (c.isLetter() || c.isMark()) {
            if (gap && !out.isEmpty())
                out += u' ';
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    return out;
}

// One piece of a tagged verse: the words in front of a tag, and the tag.
struct TPiece {
    QString words;  // other tags removed, trimmed
    QString tag;    // the cutting tag, "<...>"; empty for text after the last one
    qsizetype tagPos = -1;
};

// The verse cut after every tag of one kind (Strong's when strong, else
// morphology). An empty piece repeats the words of the previous one. Text
// after the last cutting tag makes a last piece without a tag when
// withTail is set.
QList<TPiece> CutPieces(const QString& tagged, bool strong, bool withTail)
{
    QList<TPiece> pieces;
    QString text;
    const qsizetype n = tagged.size();
    for (qsizetype i = 0; i < n;) {
        if (tagged[i] == u'<') {
            const qsizetype end = tagged.indexOf(u'>', i);
            if (end < 0)
                break;
            if (strong ? IsStrongTagAt(tagged, i) : IsMorphTagAt(tagged, i)) {
                TPiece p;
                p.words = text.trimmed();
                if (p.words.isEmpty() && !pieces.isEmpty())
                    p.words = pieces.back().words;
                p.tag = tagged.mid(i, end - i + 1);
                p.tagPos = i;
                pieces.append(p);
                text.clear();
            }
            i = end + 1;
            continue;
        }
        text += tagged[i];
        ++i;
    }
    if (withTail && !text.trimmed().isEmpty())
        pieces.append({text.trimmed(), QString(), -1});
    return pieces;
}

// The morphology tag that stands next to the Strong's tag at pos: directly
// before it, else directly after it, with only blanks and other tags
// between.
QString MorphNextTo(const QString& tagged, qsizetype pos)
{
    // Backwards.
    for (qsizetype i = pos - 1; i >= 0;) {
        if (tagged[i] == u' ') {
            --i;
            continue;
        }
        if (tagged[i] != u'>')
            break;
        const qsizetype open = tagged.lastIndexOf(u'<', i);
        if (open < 0)
            break;
        if (IsMorphTagAt(tagged, open))
            return tagged.mid(open, i - open + 1);
        i = open - 1;
    }
    // Forwards, past the Strong's tag itself.
    qsizetype i = tagged.indexOf(u'>', pos);
    if (i < 0)
        return QString();
    for (++i; i < tagged.size();) {
        if (tagged[i] == u' ') {
            ++i;
            continue;
        }
        if (tagged[i] != u'<')
            break;
        const qsizetype close = tagged.indexOf(u'>', i);
        if (close < 0)
            break;
        if (IsMorphTagAt(tagged, i))
            return tagged.mid(i, close - i + 1);
        i = close + 1;
    }
    return QString();
}

// A tag without its markup: "<WG26>" to "G26", "<WTV-PAI-3S l="x">" to
// "V-PAI-3S x".
QString TagText(const QString& tag)
{
    QString t = tag;
    if (t.startsWith(u"<WT"))
        t = t.mid(3);
    else if (t.startsWith(u"<W"))
        t = t.mid(2);
    if (t.endsWith(u'>'))
        t.chop(1);
    t.replace(u"l="_s, QString());
    t.remove(u'"');
    return t;
}

// Words from s to e (1-based, either order): places where a letter follows a
// non-letter after the lower one.
int WordsBetween(const QString& t, qsizetype s, qsizetype e)
{
    if (s > e)
        std::swap(s, e);
    int count = 0;
    for (qsizetype i = std::max<qsizetype>(s + 1, 2); i <= e && i <= t.size(); ++i)
        if (t[i - 1].isLetter() && !t[i - 2].isLetter())
            ++count;
    return count;
}

// Words that start in t before position m (a letter at the start counts).
int WordsBefore(const QString& t, qsizetype m)
{
    int count = 0;
    for (qsizetype i = 1; i < m && i <= t.size(); ++i)
        if (t[i - 1].isLetter() && (i == 1 || !t[i - 2].isLetter()))
            ++count;
    return count;
}

int WordsAfter(const QString& t, qsizetype m) { return WordsBetween(t, m, t.size()); }
int WordsIn(const QString& t) { return WordsBefore(t, t.size() + 1); }

// The glue of group mode: a word group (the words in front of a tag and the
// tags behind them) becomes one word. Blanks become "s", except a blank
// right after a tag that does not stand before another tag (it ends the
// group) and blanks inside a tag (its attributes stay readable).
QString GlueGroups(const QString& t)
{
    QString out = t;
    bool inTag = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        else if (c == u' ' && !inTag) {
            const bool endsGroup = i > 0 && t[i - 1] == u'>' && (i + 1 >= t.size() || t[i + 1] != u'<');
            if (!endsGroup)
                out[i] = u's';
        }
    }
    return out;
}

// For counting in group mode: the characters of the tags become letters, so
// a whole group counts as one word.
QString TagsToLetters(const QString& t)
{
    QString out = t;
    bool inTag = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c == u'<') {
            inTag = true;
            out[i] = u'o';
            continue;
        }
        if (!inTag)
            continue;
        if (c == u'>') {
            inTag = false;
            out[i] = u'o';
        } else if (c == u' ') {
            out[i] = u's';
        } else if (c.isDigit()) {
            out[i] = u'n';
        } else if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            out[i] = u'o';
        }
    }
    return out;
}

}  // namespace

void TaaSearchParser::Harvest(TMatchRec& m)
{
    m.resultBool = true;
    m.resmatchCount += m.matchCount;
    m.resstrmatchCount += m.strmatchCount;
    m.resmormatchCount += m.mormatchCount;
    m.reslemmatchCount += m.lemmatchCount;
    matchAdd(m.match, m.resmatch);
    matchAdd(m.strmatch, m.resstrmatch);
    matchAdd(m.mormatch, m.resmormatch);
    matchAdd(m.lemmatch, m.reslemmatch);
    m.matchCount = m.strmatchCount = m.mormatchCount = m.lemmatchCount = 0;
    m.match.cntm.clear();
    m.strmatch.cntm.clear();
    m.mormatch.cntm.clear();
    m.lemmatch.cntm.clear();
}

const QString& TaaSearchParser::FoldedOf(const QString& src)
{
    const bool same = (src.constData() == FFoldSrc.constData() && src.size() == FFoldSrc.size()) || src == FFoldSrc;
    if (!same || (FFoldSrc.isNull() && FFolded.isNull())) {
        FFoldSrc = src;
        FFolded = AdjustDPC(src, FIgnoreDiacritics, FIgnorePunctuation, FIgnoreCase);
    }
    return FFolded;
}

bool TaaSearchParser::MayHold(const QString& src, const TaaRPNNode* op)
{
    // A plain word of NEXT or TRANSLATED is a word of the verse's pieces, so
    // it stands in the folded verse text: without it, the pieces need not be
    // cut. Anything else may fit.
    if (src.isEmpty() || (src.size() >= 2 && src[0] == u'<'))
        return true;
    if (op && op->Kind() == TNodeKind::Nxt)
        return MayHold(src, op->FLeft) && MayHold(src, op->FRight);
    if (!TaaRPNNode::NodeIsWord(op))
        return true;
    const auto* w = static_cast<const TaaRPNWord*>(op);
    return w->FWild || w->FWord.isEmpty() || FoldedOf(src).contains(w->FWord);
}

QString TaaSearchParser::TaggedText(const QString& src, int idx)
{
    if (src.size() >= 2 && src[0] == u'<')
        return src;
    if (!FTextIdxWCB)
        return QString();
    bool oob = false;
    return FTextIdxWCB(idx, 0, STAG_STRONG, oob);
}

bool TaaSearchParser::EvalW(const QString& src, TaaRPNNode* n, int idx, int& vfSpan, int& vtSpan,
                            TNearWData& nearwData, TMatchRec& matchr, bool matchBool, bool statBool)
{
    if (!n)
        return false;
    switch (n->Kind()) {
    case TNodeKind::Word:
        return EvalWord(src, static_cast<TaaRPNWord*>(n), nearwData, matchr, matchBool, statBool);
    case TNodeKind::Strong:
        return EvalStrong(src, static_cast<TaaRPNTag_Strong*>(n), idx, nearwData, matchr, matchBool, statBool);
    case TNodeKind::Morph:
        return EvalMorph(src, static_cast<TaaRPNTag_Morph*>(n), idx, nearwData, matchr, matchBool, statBool);
    case TNodeKind::Not:
        return !EvalW(src, n->FRight, idx, vfSpan, vtSpan, nearwData, matchr, matchBool, statBool);
    case TNodeKind::Near:
        return EvalNear(src, static_cast<TaaRPN_NEAR*>(n), idx, vfSpan, vtSpan, nearwData, matchr, matchBool,
                        statBool);
    case TNodeKind::NearW:
        return EvalNearW(src, static_cast<TaaRPN_NEARW*>(n), idx, vfSpan, vtSpan, nearwData, matchr, matchBool,
                         statBool);
    case TNodeKind::Xlat:
        if (!MayHold(src, n->FRight))
            return false;
        return EvalXlat(n, idx, vfSpan, vtSpan, matchr, matchBool, statBool);
    case TNodeKind::Nxt:
        if (static_cast<TaaRPN_NXT*>(n)->FLwidx < 0 && (!MayHold(src, n->FLeft) || !MayHold(src, n->FRight)))
            return false;
        return EvalNxt(static_cast<TaaRPN_NXT*>(n), idx, vfSpan, vtSpan, matchr, matchBool, statBool);
    default:
        break;
    }
    bool r;
    if (n->Kind() == TNodeKind::And) {
        r = EvalW(src, n->FLeft, idx, vfSpan, vtSpan, nearwData, matchr, matchBool, statBool)
         && EvalW(src, n->FRight, idx, vfSpan, vtSpan, nearwData, matchr, matchBool, statBool);
    } else if (n->Kind() == TNodeKind::Or) {
        r = EvalW(src, n->FLeft, idx, vfSpan, vtSpan, nearwData, matchr, matchBool, statBool)
         || EvalW(src, n->FRight, idx, vfSpan, vtSpan, nearwData, matchr, matchBool, statBool);
    } else {
        const bool a = EvalW(src, n->FLeft, idx, vfSpan, vtSpan, nearwData, matchr, matchBool, statBool);
        const bool b = EvalW(src, n->FRight, idx, vfSpan, vtSpan, nearwData, matchr, matchBool, statBool);
        r = a != b;
    }
    if (r && matchBool)
        Harvest(matchr);
    return r;
}

bool TaaSearchParser::EvalWord(const QString& src, TaaRPNWord* w, TNearWData& nearwData, TMatchRec& matchr,
                               bool matchBool, bool statBool)
{
    const bool setIdxs = nearwData.evalForNearW > 0;
    QList<int> idxs, types;
    QStringList texts;
    const bool found = LocateWFolded(w->FWord, FoldedOf(src), FWholeWord, idxs, types, texts, matchr, matchBool,
                                     statBool, GrpBool, w->FRe, setIdxs, w->FWild ? w->FWildWord : QString());
    if (found && setIdxs) {
        // Positions in the folded text back to the text as written. The fold
        // drops or keeps each character on its own, so a later position is
        // found by going on from the one before (a window of a whole book
        // holds many hits).
        const auto map = [&](qsizetype p, const QString& text) {
            if (FIgnorePunctuation && !FIgnoreDiacritics)
                return Foldings::FindPosWithPunctuation(p, text, true);
            return Foldings::FindPosWithDiacriticsPunc(p, text, FIgnorePunctuation, FIgnorePunctuation, true);
        };
        const bool folds = FIgnorePunctuation || FIgnoreDiacritics;
        qsizetype lastFolded = 0, lastPos = 0;  // the last position mapped, 1-based in each text
        for (qsizetype i = 0; i < idxs.size(); ++i) {
            qsizetype p = idxs[i];
            if (folds) {
                if (lastFolded > 0 && p >= lastFolded && lastPos <= src.size()) {
                    const QString rest = QString::fromRawData(src.constData() + lastPos, src.size() - lastPos);
                    const qsizetype q = p == lastFolded ? lastPos : lastPos + map(p - lastFolded, rest);
                    lastFolded = p;
                    p = q;
                } else {
                    lastFolded = p;
                    p = map(p, src);
                }
                lastPos = p;
            }
            nearwData.bPos.append(int(p));
            nearwData.bType.append(types[i]);
            nearwData.bWs.append(texts[i]);
        }
    }
    return found;
}

bool TaaSearchParser::EvalStrong(const QString& src, TaaRPNTag_Strong* s, int idx, TNearWData& nearwData,
                                 TMatchRec& matchr, bool matchBool, bool statBool)
{
    // Inside NEAR in words (tag modes) src is the mode text, tags and all.
    const bool nearTags = nearwData.evalForNearW > 0 && !FWordsOrgBool;
    const QString tagged = nearTags ? src : TaggedText(src, idx);
    if (tagged.isEmpty() || !s->FReStrongSearch.IsInit() || !s->FReStrongSearch.IsMatch(tagged))
        return false;
    if (nearwData.evalForNearW > 0) {
        if (FWordsOrgBool)
            return true;
        for (const TMatch& m : s->FReStrongSearch.Matches(tagged)) {
            nearwData.bType.append(hkStrong);
            nearwData.bPos.append(m.Index());
            nearwData.bWs.append(TagText(m.Value()));
        }
        return true;
    }
    if (matchBool) {
        const QString reduced = statBool ? Filters::stripAllTagsExceptStrongMorphs(tagged, true) : tagged;
        const QList<TMatch> hits = s->FReStrongSearch.Matches(reduced);
        matchr.strmatchCount += int(hits.size());
        if (statBool)
            for (const TMatch& m : hits)
                StatStrArrUpdateW(TagText(m.Value()), matchr.strmatch, GrpBool, QString(), m.Index());
    }
    return true;
}

bool TaaSearchParser::EvalMorph(const QString& src, TaaRPNTag_Morph* m, int idx, TNearWData& nearwData,
                                TMatchRec& matchr, bool matchBool, bool statBool)
{
    const bool nearTags = nearwData.evalForNearW > 0 && !FWordsOrgBool;
    QString tagged;
    if (nearTags || (src.size() > 1 && src[0] == u'<')) {
        tagged = src;
    } else {
        tagged = TaggedText(src, idx);
        if (statBool || nearwData.evalForNearW > 0)
            tagged = Filters::stripAllTagsExceptStrongMorphs(tagged, true);
    }
    if (nearwData.evalForNearW > 0 && FWordsOrgBool)
        return false;  // word mode counts words only
    matchr.morresultBool = false;
    bool overall = false;
    QList<int> idxs, types;
    QStringList texts;
    const bool setIdxs = nearwData.evalForNearW > 0;
    const bool r = LocateMorph(tagged, m->FWord, FIgnoreCase, FIgnoreDiacritics, idxs, types, texts, matchr,
                               matchBool, statBool, GrpBool, overall, setIdxs);
    if (setIdxs) {
        nearwData.bPos.append(idxs);
        nearwData.bType.append(types);
        nearwData.bWs.append(texts);
    }
    return r || matchr.morresultBool || overall;
}

bool TaaSearchParser::EvalNear(const QString& src, TaaRPN_NEAR* n, int idx, int& vfSpan, int& vtSpan,
                               TNearWData& nearwData, TMatchRec& matchr, bool matchBool, bool statBool)
{
    TMatchRec scratch;
    TNearWData nw;
    nw.evalForNearW = nearwData.evalForNearW;
    int f = 0, t = 0;
    const bool lHere = EvalW(src, n->FLeft, idx, f, t, nw, scratch, false, false);
    const bool rHere = EvalW(src, n->FRight, idx, f, t, nw, scratch, false, false);
    if (!lHere && !rHere)
        return false;
    if (!FTextIdxWCB)
        throw BooleanSearchParseException(
            u"TaaSearchParser: missing callback function to evaluate NEAR operatand"_s);

    bool any = false;
    int from = 0, to = 0;
    const auto tryOffset = [&](int o, bool& outOfBounds) {
        outOfBounds = false;
        const QString text = o == 0 ? src : FTextIdxWCB(idx, o, 0, outOfBounds);
        if (outOfBounds)
            return;
        int f2 = 0, t2 = 0;
        TNearWData nw2;
        nw2.evalForNearW = nearwData.evalForNearW;
        TMatchRec m2;
        const bool hit = (lHere && EvalW(text, n->FRight, idx + o, f2, t2, nw2, m2, false, false))
                      || (rHere && EvalW(text, n->FLeft, idx + o, f2, t2, nw2, m2, false, false));
        if (hit) {
            if (!any) {
                from = std::min(0, o + f2);
                to = std::max(0, o + t2);
            } else {
                from = std::min(from, o + f2);
                to = std::max(to, o + t2);
            }
            any = true;
        }
    };
    bool oob = false;
    tryOffset(0, oob);
    for (int o = 1; o <= n->FDistance; ++o) {
        tryOffset(o, oob);
        if (oob)
            break;
    }
    for (int o = -1; o >= -n->FDistance; --o) {
        tryOffset(o, oob);
        if (oob)
            break;
    }
    if (!any)
        return false;
    vfSpan = std::min(vfSpan, from);
    vtSpan = std::max(vtSpan, to);
    if (matchBool) {
        // The hits counted are those of the verse itself.
        int f3 = 0, t3 = 0;
        TNearWData nw3;
        EvalW(src, n->FLeft, idx, f3, t3, nw3, matchr, true, statBool);
        EvalW(src, n->FRight, idx, f3, t3, nw3, matchr, true, statBool);
        Harvest(matchr);
    }
    return true;
}

QString TaaSearchParser::NearWModeText(const QString& plain, const QString& tagged, bool current) const
{
    if (FWordsOrgBool)
        return plain;
    const QString reduced = Filters::stripAllTagsExceptStrongMorphs(tagged, true);
    if (!FWordsGrpBool)
        return reduced;
    Q_UNUSED(current);
    return GlueGroups(reduced);
}

namespace {

bool SameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The words of a text counted once for all its positions: starts[i] is the
// number of places 2..i where a letter follows a non-letter, so the words
// between positions s and e are a difference of two entries (as
// WordsBetween counts them).
QList<int> WordStarts(const QString& t)
{
    QList<int> starts(t.size() + 1, 0);
    for (qsizetype i = 2; i <= t.size(); ++i)
        starts[i] = starts[i - 1] + (t[i - 1].isLetter() && !t[i - 2].isLetter() ? 1 : 0);
    return starts;
}

int WordsBetween(const QList<int>& starts, qsizetype s, qsizetype e)
{
    if (s > e)
        std::swap(s, e);
    const qsizetype n = starts.size() - 1;
    return starts[std::clamp<qsizetype>(e, 0, n)] - starts[std::clamp<qsizetype>(s, 0, n)];
}

}  // namespace

// NEAR in words reads the verses around a hit and tests the other operand on
// them. With a large distance that is the whole book (or Bible), for every
// verse that holds one operand; so the mode texts of the verses read, and
// the hits of an operand in a window of verses, are kept for the verses
// after. Both are used again only when the callback gives the very same
// texts.
struct TaaSearchParser::TNearWCache {
    struct TVerse {
        QString raw;   // the callback's text
        QString text;  // its mode text
        int words = 0;
        bool set = false;
    };
    // Neighbour verses by verse index.
    std::vector<TVerse> verses;

    // An operand tested on the window of verses first..last.
    struct TWindow {
        const TaaRPNNode* node = nullptr;
        bool grp = false;
        int first = 0, last = 0;
        QList<QString> texts;      // mode text of each verse
        QList<qsizetype> starts;   // 1-based start of each verse in the window
        bool found = false;
        TNearWData hits;
        QList<int> wordStarts;     // of the window as words are counted
    };
    // The last windows of lone operands, newest last.
    QList<std::shared_ptr<const TWindow>> windows;
    static constexpr qsizetype kWindows = 4;
};

bool TaaSearchParser::EvalNearW(const QString& src, TaaRPN_NEARW* n, int idx, int& vfSpan, int& vtSpan,
                                TNearWData& nearwData, TMatchRec& matchr, bool matchBool, bool statBool)
{
    const int d = n->FDistance;
    const auto textAt = [&](int o, TSearchTags tags, bool& oob) -> QString {
        oob = false;
        if (!FTextIdxWCB) {
            oob = o != 0;
            return o == 0 && !tags ? src : QString();
        }
        return FTextIdxWCB(idx, o, tags, oob);
    };
    const auto modeTextAt = [&](int o, bool& oob) -> QString {
        if (FWordsOrgBool)
            return o == 0 ? src : textAt(o, 0, oob);
        const QString tagged = textAt(o, STAG_STRONG, oob);
        return oob ? QString() : NearWModeText(QString(), tagged, o == 0);
    };

    bool oob = false;
    const QString current = modeTextAt(0, oob);
    // Word counts in the current verse: in group mode a whole group is one
    // word.
    const QString currentCount = FWordsGrpBool ? TagsToLetters(current) : current;

    TaaRPNNode* first = n->FLeft;
    TaaRPNNode* other = n->FRight;
    TNearWData found;
    found.evalForNearW = nearwData.evalForNearW + 1;
    TMatchRec scratch;
    int f = 0, t = 0;
    if (!EvalW(current, first, idx, f, t, found, scratch, false, false)) {
        found.bPos.clear();
        found.bType.clear();
        found.bWs.clear();
        std::swap(first, other);
        if (!EvalW(current, first, idx, f, t, found, scratch, false, false))
            return false;
    }
    const qsizetype positions = found.bPos.size();
    if (positions == 0)
        return false;

    if (!FNearW)
        FNearW = std::make_shared<TNearWCache>();
    // A neighbour's mode text and words, made once for each text the
    // callback gives.
    struct TNeighbour {
        QString text;
        int words = 0;
    };
    const auto neighbourAt = [&](int o, bool& out) -> TNeighbour {
        const QString raw = textAt(o, FWordsOrgBool ? TSearchTags(0) : TSearchTags(STAG_STRONG), out);
        if (out)
            return {};
        const int v = idx + o;
        std::vector<TNearWCache::TVerse>& verses = FNearW->verses;
        const bool keep = v >= 0 && v <= VERSE_COUNT;
        if (keep && verses.empty())
            verses.resize(VERSE_COUNT + 1);
        if (keep && verses[v].set && SameText(verses[v].raw, raw))
            return {verses[v].text, verses[v].words};
        TNeighbour nb;
        nb.text = FWordsOrgBool ? raw : NearWModeText(QString(), raw, false);
        nb.words = WordsIn(nb.text);
        if (keep)
            verses[v] = {raw, nb.text, nb.words, true};
        return nb;
    };

    // Each position wants d words on either side. The verses around are read
    // once, nearest first, as far as the position that wants the most; the
    // window of a position is then as many of them as it needs itself.
    QList<int> ownBefore(positions), ownAfter(positions);
    int leastBefore = std::numeric_limits<int>::max(), leastAfter = leastBefore;
    for (qsizetype k = 0; k < positions; ++k) {
        ownBefore[k] = WordsBefore(currentCount, found.bPos[k]);
        ownAfter[k] = WordsAfter(currentCount, found.bPos[k]);
        leastBefore = std::min(leastBefore, ownBefore[k]);
        leastAfter = std::min(leastAfter, ownAfter[k]);
    }
    // sums[k]: the words of the k nearest verses on that side.
    QList<TNeighbour> before, after;
    QList<int> sumsBefore{0}, sumsAfter{0};
    for (int o = -1; leastBefore + sumsBefore.back() < d; --o) {
        bool out = false;
        TNeighbour v = neighbourAt(o, out);
        if (out)
            break;
        sumsBefore.append(sumsBefore.back() + v.words);
        before.append(std::move(v));
    }
    for (int o = 1; leastAfter + sumsAfter.back() < d; ++o) {
        bool out = false;
        TNeighbour v = neighbourAt(o, out);
        if (out)
            break;
        sumsAfter.append(sumsAfter.back() + v.words);
        after.append(std::move(v));
    }
    // The fewest verses that give own + sums[k] >= d, else all there are.
    const auto versesFor = [d](int own, const QList<int>& sums) {
        const auto at = std::lower_bound(sums.begin(), sums.end(), d - own);
        return int(at == sums.end() ? sums.size() - 1 : at - sums.begin());
    };

    // The other operand is tested once on each window: a lone operand finds
    // the same in the same text whichever verse asks, so its windows are
    // kept for the verses after.
    const bool lone = other
                   && (other->Kind() == TNodeKind::Word
                       || (!FWordsOrgBool && (other->Kind() == TNodeKind::Strong || other->Kind() == TNodeKind::Morph)));
    QList<std::shared_ptr<const TNearWCache::TWindow>> mine;
    const auto windowOf = [&](int nb, int na) -> std::shared_ptr<const TNearWCache::TWindow> {
        const int firstV = idx - nb, lastV = idx + na;
        for (const auto& w : mine)
            if (w->first == firstV && w->last == lastV)
                return w;
        const auto fits = [&](const TNearWCache::TWindow& w) {
            if (w.node != other || w.grp != GrpBool || w.first != firstV || w.last != lastV)
                return false;
            for (int i = 0; i < nb; ++i)
                if (!SameText(w.texts[i], before[nb - 1 - i].text))
                    return false;
            if (!SameText(w.texts[nb], current))
                return false;
            for (int i = 0; i < na; ++i)
                if (!SameText(w.texts[nb + 1 + i], after[i].text))
                    return false;
            return true;
        };
        if (lone)
            for (const auto& w : FNearW->windows)
                if (fits(*w)) {
                    mine.append(w);
                    return w;
                }
        // The window text: the earlier verses, the current verse and the
        // later verses joined by blanks.
        auto w = std::make_shared<TNearWCache::TWindow>();
        w->node = other;
        w->grp = GrpBool;
        w->first = firstV;
        w->last = lastV;
        QString window;
        for (int i = nb - 1; i >= 0; --i) {
            w->starts.append(window.size() + 1);
            w->texts.append(before[i].text);
            window += before[i].text + u' ';
        }
        w->starts.append(window.size() + 1);
        w->texts.append(current);
        window += current;
        for (int i = 0; i < na; ++i) {
            window += u' ';
            w->starts.append(window.size() + 1);
            w->texts.append(after[i].text);
            window += after[i].text;
        }
        w->hits.evalForNearW = nearwData.evalForNearW + 1;
        TMatchRec scratch2;
        int f2 = 0, t2 = 0;
        w->found = EvalW(window, other, idx, f2, t2, w->hits, scratch2, false, false);
        // In group mode the tag characters count as letters here too, but
        // unglued: the letters of a tag are a word of their own.
        if (w->found)
            w->wordStarts = WordStarts(FWordsGrpBool ? TagsToLetters(window) : window);
        mine.append(w);
        if (lone) {
            if (FNearW->windows.size() >= TNearWCache::kWindows)
                FNearW->windows.removeFirst();
            FNearW->windows.append(w);
        }
        return w;
    };

    const int dmin = d > 0 ? 0 : -1;
    for (qsizetype k = 0; k < positions; ++k) {
        const int m = found.bPos[k];
        const int nb = versesFor(ownBefore[k], sumsBefore);
        const int na = versesFor(ownAfter[k], sumsAfter);
        const std::shared_ptr<const TNearWCache::TWindow> w = windowOf(nb, na);
        if (!w->found)
            continue;
        const TNearWData& others = w->hits;
        const qsizetype shift = w->starts[nb] - 1;
        bool hit = false;
        for (qsizetype j = 0; j < others.bPos.size(); ++j) {
            const int m2 = others.bPos[j];
            const int c = WordsBetween(w->wordStarts, m + shift, m2);
            if (c > d || c <= dmin)
                continue;
            hit = true;
            const auto at = std::upper_bound(w->starts.begin(), w->starts.end(), qsizetype(m2));
            const int off = int(std::max<qsizetype>(0, (at - w->starts.begin()) - 1)) - nb;
            if (off >= 0)
                vtSpan = std::max(vtSpan, off);
            else
                vfSpan = std::min(vfSpan, off);
            if (matchBool) {
                const auto count = [&](int kind, const QString& text, int pos) {
                    TArrCntMRec* list = &matchr.match;
                    switch (kind) {
                    case hkStrong: ++matchr.strmatchCount; list = &matchr.strmatch; break;
                    case hkMorph: ++matchr.mormatchCount; list = &matchr.mormatch; break;
                    case hkLemma: ++matchr.lemmatchCount; list = &matchr.lemmatch; break;
                    default: ++matchr.matchCount; break;
                    }
                    if (statBool)
                        StatStrArrUpdateW(text, *list, GrpBool, QString(), pos);
                };
                count(others.bType[j], others.bWs[j], m2);
                count(found.bType[k], found.bWs[k], m);
            }
        }
        if (hit) {
            if (matchBool)
                Harvest(matchr);
            return true;
        }
    }
    return false;
}

bool TaaSearchParser::OperandOnText(TaaRPNNode* op, const QString& text, int idx)
{
    if (TaaRPNNode::NodeIsWord(op)) {
        const auto* w = static_cast<TaaRPNWord*>(op);
        QList<int> a, b;
        QStringList c;
        TMatchRec m;
        return LocateW(w->FWord, text, FIgnoreCase, FIgnoreDiacritics, FIgnorePunctuation, FWholeWord, a, b, c, m,
                       false, false, true, w->FRe, false, w->FWild ? w->FWildWord : QString());
    }
    if (TaaRPNNode::NodeIsStr(op)) {
        const auto* s = static_cast<TaaRPNTag_Strong*>(op);
        return !text.isEmpty() && s->FReStrongSearch.IsInit() && s->FReStrongSearch.IsMatch(text);
    }
    if (TaaRPNNode::NodeIsMor(op))
        return !text.isEmpty() && LocateMorph(text, static_cast<TaaRPNWord*>(op)->FWord, FIgnoreCase, FIgnoreDiacritics);
    int f = 0, t = 0;
    TNearWData nw;
    TMatchRec m;
    return EvalW(text, op, idx, f, t, nw, m, false, false);
}

bool TaaSearchParser::EvalXlat(TaaRPNNode* n, int idx, int& vfSpan, int& vtSpan, TMatchRec& matchr, bool matchBool,
                               bool statBool)
{
    Q_UNUSED(vfSpan);
    Q_UNUSED(vtSpan);
    TaaRPNNode* l = n->FLeft;
    TaaRPNNode* r = n->FRight;
    if (TaaRPNNode::NodeIsStr(r) || !TaaRPNNode::NodeIsStrMor(l))
        return false;
    // Titles and notes are no verse text.
    const QString tagged = Filters::stripAllTagsExceptStrongMorphs(TaggedText(QString(), idx), true);
    if (tagged.isEmpty())
        return false;
    const bool strong = TaaRPNNode::NodeIsStr(l);
    const QList<TPiece> pieces = CutPieces(tagged, strong, false);
    // For a morphology right side: the Strong's tags of the verse in order.
    QList<qsizetype> strongTags;
    if (TaaRPNNode::NodeIsMor(r))
        for (const TPiece& p : CutPieces(tagged, true, false))
            strongTags.append(p.tagPos);

    bool any = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const TPiece& p = pieces[i];
        QString right;
        if (TaaRPNNode::NodeIsMor(r))
            right = i < strongTags.size() ? MorphNextTo(tagged, strongTags[i]) : QString();
        else
            right = p.words;
        if (right.isEmpty() || !OperandOnText(l, p.tag, idx) || !OperandOnText(r, right, idx))
            continue;
        any = true;
        if (!matchBool)
            return true;
        matchr.resultBool = true;
        if (strong)
            matchr.resstrmatchCount += 1;
        else
            matchr.resmormatchCount += 1;
        if (statBool) {
            TArrCntMRec items;
            StatStrArrUpdateW(TagText(p.tag), items, GrpBool, Foldings::RemovePunctuation(right, true, false).trimmed(),
                              -1);
            matchAdd(items, strong ? matchr.resstrmatch : matchr.resmormatch);
        }
    }
    if (any && matchBool) {
        // Working counters of the operands are not this node's hits.
        matchr.matchCount = matchr.strmatchCount = matchr.mormatchCount = matchr.lemmatchCount = 0;
        matchr.match.cntm.clear();
        matchr.strmatch.cntm.clear();
        matchr.mormatch.cntm.clear();
        matchr.lemmatch.cntm.clear();
    }
    return any;
}

void TaaSearchParser::BuildNxtPieces(int idx)
{
    NXTphrpieces.clear();
    NXTstrpieces.clear();
    NXTmorpieces.clear();
    NXTwords.clear();
    const QString tagged = Filters::stripAllTagsExceptStrongMorphs(TaggedText(QString(), idx), true);
    const bool hasStrong = tagged.contains(u"<WG") || tagged.contains(u"<WH");
    const bool hasMorph = tagged.contains(u"<WT");
    if (hasStrong || hasMorph) {
        for (const TPiece& p : CutPieces(tagged, hasStrong, true)) {
            NXTphrpieces.append(LettersOnly(p.words));
            NXTstrpieces.append(hasStrong ? p.tag : QString());
            NXTmorpieces.append(hasStrong ? (p.tagPos >= 0 ? MorphNextTo(tagged, p.tagPos) : QString()) : p.tag);
        }
    } else {
        QString plain = tagged;
        Filters::stripAllTags6(plain);
        for (const QString& w : LettersOnly(plain).split(u' ', Qt::SkipEmptyParts)) {
            NXTphrpieces.append(w);
            NXTstrpieces.append(QString());
            NXTmorpieces.append(QString());
        }
    }
    for (const QString& p : NXTphrpieces)
        NXTwords.append(p.split(u' ', Qt::SkipEmptyParts));
}

bool TaaSearchParser::EvalNxt(TaaRPN_NXT* n, int idx, int& vfSpan, int& vtSpan, TMatchRec& matchr, bool matchBool,
                              bool statBool)
{
    if (NXTPiecesBool) {
        BuildNxtPieces(idx);
        NXTPiecesBool = false;
    }
    TaaRPNNode* l = n->FLeft;
    TaaRPNNode* r = n->FRight;
    const bool chained = n->FLwidx >= 0;
    const qsizetype P = NXTwords.size();
    const auto tagOf = [&](TaaRPNNode* op, qsizetype p) -> QString {
        if (p < 0 || p >= P)
            return QString();
        return TaaRPNNode::NodeIsStr(op) ? NXTstrpieces[p] : NXTmorpieces[p];
    };
    const auto count = [&](TaaRPNNode* op, const QString& text, qsizetype p) {
        QString tagText = text;
        TArrCntMRec* list = &matchr.match;
        if (TaaRPNNode::NodeIsStr(op)) {
            ++matchr.strmatchCount;
            list = &matchr.strmatch;
            tagText = TagText(text);
        } else if (TaaRPNNode::NodeIsMor(op)) {
            ++matchr.mormatchCount;
            list = &matchr.mormatch;
            tagText = TagText(text);
        } else {
            ++matchr.matchCount;
        }
        if (statBool)
            StatStrArrUpdateW(tagText, *list, GrpBool, NXTphrpieces.value(p), -1);
    };

    bool result = false;
    const qsizetype startPiece = std::max(0, n->FLwidx);
    for (qsizetype p = startPiece; p < P; ++p) {
        const QStringList& words = NXTwords[p];
        // Places of the left operand in this piece: a word index, or -1 for
        // the piece's tag.
        QList<qsizetype> places;
        if (TaaRPNNode::NodeIsStrMor(l)) {
            places.append(-1);
        } else {
            const qsizetype w0 = (chained && p == startPiece) ? std::max(0, n->FLwidx_in) : 0;
            for (qsizetype w = w0; w < words.size(); ++w)
                places.append(w);
        }
        for (const qsizetype w : places) {
            const bool lOk = w < 0 ? OperandOnText(l, tagOf(l, p), idx) : OperandOnText(l, words[w], idx);
            if (!lOk) {
                if (chained)
                    return result;
                continue;
            }
            // Where the right operand must stand.
            const bool lastWord = w >= 0 && w == words.size() - 1;
            qsizetype rp = p, rw = -1;  // piece and word (-1: the piece's tag)
            bool rHas = true;
            const bool rTag = TaaRPNNode::NodeIsStrMor(r) || (r && r->Kind() == TNodeKind::Nxt && TaaRPNNode::NodeIsStrMor(r->FLeft));
            if (w < 0) {
                rp = p + 1;
                rw = rTag ? -1 : 0;
            } else if (rTag) {
                rHas = lastWord;  // the tag right after the word is the piece's own
                rw = -1;
            } else if (lastWord) {
                rp = p + 1;
                rw = 0;
            } else {
                rw = w + 1;
            }
            if (!rHas || rp >= P)
                continue;
            bool rOk = false;
            if (r && r->Kind() == TNodeKind::Nxt) {
                auto* chain = static_cast<TaaRPN_NXT*>(r);
                chain->FLwidx = int(rp);
                chain->FLwidx_in = int(std::max<qsizetype>(rw, 0));
                rOk = EvalNxt(chain, idx, vfSpan, vtSpan, matchr, matchBool, statBool);
                chain->FLwidx = chain->FLwidx_in = -1;
            } else if (rw < 0) {
                rOk = OperandOnText(r, tagOf(r, rp), idx);
            } else {
                rOk = rw < NXTwords[rp].size() && OperandOnText(r, NXTwords[rp][rw], idx);
            }
            if (!rOk) {
                if (chained)
                    return result;
                continue;
            }
            result = true;
            NXTResult = true;
            if (!matchBool)
                return true;
            count(l, w < 0 ? tagOf(l, p) : words[w], p);
            if (!(r && r->Kind() == TNodeKind::Nxt))
                count(r, rw < 0 ? tagOf(r, rp) : NXTwords[rp][rw], rp);
            Harvest(matchr);
            if (chained)
                return true;
        }
        if (chained)
            break;
    }
    return result;
}
