#pragma once
// Finding a morphology mask among the morphology tags of a tagged verse.
//
// A morphology code follows the word it belongs to as "<WT" + code, with
// optional attributes after a blank ("<WTV-PAI-3S l="λέγω">"). A mask is a
// wildcard pattern of codes ("V-P?I-3*": "?" one character, "*" any run), a
// regular expression when it holds "[" ("V-PAI-[13]S"), and may begin with a
// lemma pattern before its first "@" (or, without one, its first "%"):
// "λεγ*@V*" fits a tag whose lemma fits "λεγ*" and whose code fits "@V*".
// Codes of some modules carry a leading "@" or "%" and masks of the reader
// may or may not: a missing one is put in front before comparing.
//
// Masks come from the reader (search queries, the search-hit lists of the
// views): the regular-expression form runs under the limits of untrusted
// input, and one that does not compile fits nothing.
//
// Threads: the Bible search calls this on its worker thread while views
// call it on the user-interface thread. The one compiled-expression cache
// (the last mask in its regular-expression form) is guarded by a lock.

#include <QList>
#include <QString>

struct TMorphTag {
    QString content;  // the text between "<WT" and ">"
    int pos = 0;      // 1-based position of its "<" in the text
};

class TaaSearchParser {
public:
    TaaSearchParser() = delete;

    // True when some morphology tag of src fits the mask morph (without
    // "m/"). IgnoreCase and IgnoreDiacritics fold the lemma pattern and the
    // lemmas (codes are compared as written). MorphCaseSensitive has no
    // effect; it is there for callers that hold it.
    static bool LocateMorph(const QString& src, const QString& morph, bool IgnoreCase, bool IgnoreDiacritics,
                            bool MorphCaseSensitive = false);
    // Appends every "<WT" tag of s, in text order.
    static void FindMorphTags(const QString& s, QList<TMorphTag>& tags);
};
