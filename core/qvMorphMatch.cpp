/*
 * Finds the "<WT...>" tags of a text that fit a lemma pattern and code mask, and can also count
 * the hits or list their positions. The short LocateMorph only asks for a yes or no and runs the
 * long one with collecting switched off, which lets it stop at the first hit. The long one walks
 * the tags found by FindMorphTags, tests lemma before code, and feeds either the counters or the
 * three index lists, not both in one call. Counters and the overall flag are added to and not
 * reset here, so a caller can gather results over several texts.
 */
#include "qvMorphMatch.h"

#include "qvConst.h"
#include "qvFoldings.h"
#include "qvRegExHelper.h"
#include "qvTextFormats.h"

using namespace Qt::StringLiterals;

namespace {

// The last mask and what it compiled to (an uninitialised expression when
// it did not compile), one per thread: the search tasks and the
// user-interface thread each keep their own, so no lock is needed and one
// thread's pattern never replaces another's under its feet.
struct TPatternCache {
    QString source;
    TRegExx re;
    bool set = false;

    // The entry is looked up by src alone, so pattern and options must follow from src. The
    // returned reference stays valid for the thread, but its content changes at the next call with
    // another src.
    const TRegExx& Get(const QString& src, const QString& pattern, TRegOptions options)
    {
        if (set && source == src)
            return re;
        // Cleared first, so that a failed compile leaves an uninitialised expression and not the
        // previous mask's.
        re = TRegExx();
        try {
            re = TRegExx::Create(pattern, options | roUntrusted);
        } catch (const ERegularExpressionError&) {
            // Fits nothing.
        }
        source = src;
        set = true;
        return re;
    }
};

const TRegExx& MaskRegEx(const QString& mask)
{
    thread_local TPatternCache cache;
    // Checked here as well as in Get, to spare rebuilding the pattern for each tag while the mask
    // stays the same.
    if (cache.set && cache.source == mask)
        return cache.re;
    QString pattern;
    pattern.reserve(mask.size() + 8);
    for (const QChar c : mask) {
        if (c == u'?')
            pattern += u'.';
        else if (c == u'*')
            pattern += u".*"_s;
        else if (c == u'{' || c == u'}')
            pattern += u'\\' + QString(c);
        else
            pattern += c;
    }
    return cache.Get(mask, pattern, roNone);
}

// Must be applied to the lemma pattern and the tag's lemma with the same flags, or the two would
// not compare equal.
QString FoldLemma(const QString& s, bool IgnoreCase, bool IgnoreDiacritics)
{
    QString r = IgnoreDiacritics ? Foldings::RemoveDiacriticsPunc(s, true, true, false, false, false, false, false) : s;
    return IgnoreCase ? Foldings::LowerCaseSimple(r) : r;
}

bool IsPrefixChar(QChar c) { return c == u'@' || c == u'%'; }

}  // namespace

// With grpBool, equal texts share one record: "N" at positions 3 and 20 gives count 2 with both
// positions, where ungrouped calls give two records of count 1. A bPos of -1 or an empty wsM is
// counted but not stored, so those lists can be shorter than the count.
void StatStrArrUpdateW(const QString& ws, TArrCntMRec& outCntM, bool grpBool, const QString& wsM, int bPos)
{
    if (grpBool) {
        for (TCntMRec& item : outCntM.cntm) {
            if (item.m_ws == ws) {
                ++item.cnt;
                if (bPos != -1)
                    item.inePos.append(bPos);
                if (!wsM.isEmpty())
                    item.inwsM.append(wsM);
                return;
            }
        }
    }
    TCntMRec item;
    item.cnt = 1;
    item.m_ws = ws;
    if (bPos != -1)
        item.inePos.append(bPos);
    if (!wsM.isEmpty())
        item.inwsM.append(wsM);
    outCntM.cntm.append(std::move(item));
}

void TMorphLocator::FindMorphTags(const QString& s, QList<TMorphTag>& tags)
{
    qsizetype at = 0;
    while ((at = s.indexOf(u"<WT"_s, at)) >= 0) {
        // The search for ">" starts after "<WT"; a tag that is never closed ends the scan, and the
        // tags before it are kept.
        const qsizetype end = s.indexOf(u'>', at + 3);
        if (end < 0)
            break;
        tags.append({s.mid(at + 3, end - at - 3), int(at + 1)});
        at = end + 1;
    }
}

bool TMorphLocator::LocateMorph(const QString& src, const QString& morph, bool IgnoreCase, bool IgnoreDiacritics,
                                bool MorphCaseSensitive)
{
    QList<int> idxs, idxsType;
    QStringList idxsWs;
    TMatchRec unused;
    bool overall = false;
    return LocateMorph(src, morph, IgnoreCase, IgnoreDiacritics, idxs, idxsType, idxsWs, unused, false, false, true,
                       overall, false, MorphCaseSensitive);
}

bool TMorphLocator::LocateMorph(const QString& src, const QString& morph, bool IgnoreCase, bool IgnoreDiacritics,
                                QList<int>& idxs, QList<int>& idxsType, QStringList& idxsWs, TMatchRec& matchr,
                                bool mormatchBool, bool statBool, bool grpBool, bool& MorphOverallResultBool,
                                bool setIdxs, bool MorphCaseSensitive)
{
    Q_UNUSED(MorphCaseSensitive);
    // Cleared before the early return, so empty input does not leave a former call's hits in the
    // lists.
    if (setIdxs) {
        idxs.clear();
        idxsType.clear();
        idxsWs.clear();
    }
    if (src.isEmpty() || morph.isEmpty())
        return false;
    // A call that fills the index lists leaves the counters alone, so running both kinds of call
    // over a text does not count it twice.
    const bool counting = mormatchBool && !setIdxs;

    // The lemma pattern is what stands before the first "@" (or "%").
    qsizetype split = morph.indexOf(u'@');
    // "%" splits only when there is no "@" anywhere: "a%b@c" gives the lemma pattern "a%b" and the
    // mask "@c".
    if (split < 0)
        split = morph.indexOf(u'%');
    QString lemmaPattern;
    QString mask = morph;
    if (split > 0) {
        lemmaPattern = FoldLemma(morph.left(split), IgnoreCase, IgnoreDiacritics);
        mask = morph.mid(split);
    }

    bool result = false;
    QList<TMorphTag> tags;
    FindMorphTags(src, tags);
    for (const TMorphTag& tag : tags) {
        const qsizetype blank = tag.content.indexOf(u' ');
        QString code = blank < 0 ? tag.content : tag.content.left(blank);
        if (code.isEmpty())
            continue;
        bool lemmaAppended = false;
        if (!lemmaPattern.isEmpty()) {
            const QString lemma = GlobalUtils::extractTagValueW(tag.content, u"l"_s);
            if (lemma.isEmpty())
                continue;
            const QString folded = FoldLemma(lemma, IgnoreCase, IgnoreDiacritics);
            if (!GlobalUtils::StrMatchWildU(folded, lemmaPattern))
                continue;
            // The lemma fits the pattern as a whole: one lemma hit, its text
            // as written.
            if (counting) {
                // Counted before the code is tested, so a tag whose code then fails still adds a
                // lemma hit, and lemmatchCount can exceed mormatchCount.
                ++matchr.lemmatchCount;
                if (statBool)
                    StatStrArrUpdateW(lemma, matchr.lemmatch, grpBool, QString(), tag.pos);
            }
            if (setIdxs) {
                // The three lists grow together, one entry per tag. As this also precedes the code
                // test, they can hold entries although the result is false.
                idxs.append(tag.pos);
                idxsType.append(hkLemma);
                idxsWs.append(lemma);
                lemmaAppended = true;
            }
        }
        // A sign present on one side only is added to the other: code "@N" with mask "N*" is
        // tested against "@N*", and code "N" with mask "@N*" becomes "@N". When both have a sign,
        // neither is changed.
        QString tagMask = mask;
        if (!tagMask.isEmpty() && IsPrefixChar(code.front()) && !IsPrefixChar(tagMask.front()))
            tagMask.prepend(code.front());
        else if (!tagMask.isEmpty() && IsPrefixChar(tagMask.front()) && !IsPrefixChar(code.front()))
            code.prepend(tagMask.front());

        bool fits;
        if (!tagMask.contains(u'['))
            fits = GlobalUtils::StrMatchWildU(code, tagMask);
        else {
            const TRegExx& re = MaskRegEx(tagMask);
            fits = re.IsInit() && re.IsMatch(code);
        }
        if (!fits)
            continue;
        MorphOverallResultBool = true;
        result = true;
        if (counting) {
            ++matchr.mormatchCount;
            matchr.morresultBool = true;
            if (statBool)
                StatStrArrUpdateW(code, matchr.mormatch, grpBool, QString(), tag.pos);
        }
        // A tag already listed for its lemma gets no second entry for its code.
        if (setIdxs && !lemmaAppended) {
            idxs.append(tag.pos);
            idxsType.append(hkMorph);
            idxsWs.append(code);
        }
        // With nothing to collect, the first fitting tag settles the answer; otherwise the
        // remaining tags must be visited too.
        if (!counting && !setIdxs)
            break;
    }
    return result;
}
