/*
 * Tells whether a text with inline "<WT...>" tags holds at least one tag that fits a search made
 * of an optional lemma pattern and a code mask. The search is split once; each tag is then tested
 * by lemma first and by code second, and the first tag to pass ends the scan. Masks containing "["
 * are matched by a regular expression from a one-entry cache that threads share under a lock;
 * other masks go to the plain wildcard matcher.
 */
#include "qvMorphLocate.h"

#include "qvConst.h"
#include "qvFoldings.h"
#include "qvRegExHelper.h"
#include "qvTextFormats.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The last mask in its regular-expression form and what it compiled to (an
// uninitialised expression when it did not compile).
struct TMaskCache {
    std::mutex lock;
    QString mask;
    TRegExx re;
    bool set = false;
};
TMaskCache& MaskCache()
{
    static TMaskCache cache;
    return cache;
}

// Returns a copy, so the caller's expression is unaffected when another thread replaces the cached
// one after the lock is released. "[NV]-?S*" becomes "[NV]-.S.*"; braces are escaped to match
// literally, while brackets pass through.
TRegExx MaskRegEx(const QString& mask)
{
    TMaskCache& cache = MaskCache();
    std::lock_guard guard(cache.lock);
    if (cache.set && cache.mask == mask)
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
    TRegExx re;
    try {
        re = TRegExx::Create(pattern, roUntrusted);
    } catch (const ERegularExpressionError&) {
        // Fits nothing.
    }
    // A failed compile is stored as well, so a bad mask is not compiled again for every tag.
    cache.mask = mask;
    cache.re = re;
    cache.set = true;
    return re;
}

QString FoldLemma(const QString& s, bool IgnoreCase, bool IgnoreDiacritics)
{
    QString r = IgnoreDiacritics ? Foldings::RemoveDiacriticsPunc(s, true, true, false, false, false, false, false) : s;
    return IgnoreCase ? GlobalUtils::StrToLowerU(r) : r;
}

bool IsPrefixChar(QChar c) { return c == u'@' || c == u'%'; }

}  // namespace

void TaaSearchParser::FindMorphTags(const QString& s, QList<TMorphTag>& tags)
{
    qsizetype at = 0;
    while ((at = s.indexOf(u"<WT"_s, at)) >= 0) {
        const qsizetype end = s.indexOf(u'>', at + 3);
        if (end < 0)
            break;
        // In "ab<WTN>" the tag starts at index 2, which gives content "N" and position 3, counted
        // from 1.
        tags.append({s.mid(at + 3, end - at - 3), int(at + 1)});
        at = end + 1;
    }
}

bool TaaSearchParser::LocateMorph(const QString& src, const QString& morph, bool IgnoreCase, bool IgnoreDiacritics,
                                  bool MorphCaseSensitive)
{
    Q_UNUSED(MorphCaseSensitive);
    if (src.isEmpty() || morph.isEmpty())
        return false;

    // The lemma pattern is what stands before the first "@" (or "%").
    qsizetype split = morph.indexOf(u'@');
    if (split < 0)
        split = morph.indexOf(u'%');
    QString lemmaPattern;
    QString mask = morph;
    // The mask keeps its sign: "abc*@N*" splits into "abc*" and "@N*". A sign in first place
    // leaves no lemma pattern.
    if (split > 0) {
        lemmaPattern = FoldLemma(morph.left(split), IgnoreCase, IgnoreDiacritics);
        mask = morph.mid(split);
    }

    QList<TMorphTag> tags;
    FindMorphTags(src, tags);
    for (const TMorphTag& tag : tags) {
        const qsizetype blank = tag.content.indexOf(u' ');
        QString code = blank < 0 ? tag.content : tag.content.left(blank);
        if (code.isEmpty())
            continue;
        if (!lemmaPattern.isEmpty()) {
            const QString lemma = GlobalUtils::extractTagValueW(tag.content, u"l"_s);
            if (lemma.isEmpty())
                continue;
            if (!GlobalUtils::StrMatchWildU(FoldLemma(lemma, IgnoreCase, IgnoreDiacritics), lemmaPattern))
                continue;
        }
        // Works on a copy because the sign added below depends on this tag's code and must not
        // carry over to the next tag.
        QString tagMask = mask;
        if (!tagMask.isEmpty() && IsPrefixChar(code.front()) && !IsPrefixChar(tagMask.front()))
            tagMask.prepend(code.front());
        else if (!tagMask.isEmpty() && IsPrefixChar(tagMask.front()) && !IsPrefixChar(code.front()))
            code.prepend(tagMask.front());

        bool fits;
        if (!tagMask.contains(u'['))
            fits = GlobalUtils::StrMatchWildU(code, tagMask);
        else {
            const TRegExx re = MaskRegEx(tagMask);
            fits = re.IsInit() && re.IsMatch(code);
        }
        if (fits)
            return true;
    }
    return false;
}
