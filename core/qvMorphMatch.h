#pragma once
// Counted hits and the morphology location of the search.
//
// TMatchRec is what one verse's evaluation counts: working counters and item
// lists that operands fill, and verse totals that operator nodes harvest
// from them. An item (TCntMRec) is one matched text with how often it was
// found, where, and an associated text per hit (the words a Strong's number
// renders, say); a statistics list built over a whole search keeps, per
// item, one entry per verse (TCntMRefRec).
//
// TMorphLocator finds a morphology mask among the morphology tags of a
// tagged verse. A morphology code follows the word it belongs to as "<WT" +
// code, with optional attributes after a blank ("<WTV-PAI-3S l="λέγω">"). A
// mask is a wildcard pattern of codes ("V-P?I-3*": "?" one character, "*"
// any run), a regular expression when it holds "[" ("V-PAI-[13]S"), and may
// begin with a lemma pattern before its first "@" (or, without one, its
// first "%"): "λεγ*@V*" fits a tag whose lemma fits "λεγ*" and whose code
// fits "@V*". Codes of some modules carry a leading "@" or "%" and masks of
// the reader may or may not: a missing one is put in front before comparing.
//
// Masks come from the reader (search queries, the search-hit lists of the
// views): the regular-expression forms run under the limits of untrusted
// input, hitting a limit is no match, and a pattern that does not compile
// fits nothing.
//
// Threads: the Bible search calls this on several worker threads while
// views call it on the user-interface thread. Nothing is shared between
// them: the compiled mask expression is kept per thread.

#include <QList>
#include <QString>
#include <QStringList>

// One verse of a statistics item: the count there, the hit positions and the
// associated texts.
struct TCntMRefRec {
    int cnt = 0;
    int vidx = 0;  // global verse index
    QList<int> outePos;
    QStringList outwsM;
};

// One counted item: a matched text, how often, where, and per hit an
// associated text.
struct TCntMRec {
    int cnt = 0;
    QString m_ws;
    QList<int> inePos;
    QStringList inwsM;
    QList<TCntMRefRec> refr;
};

struct TArrCntMRec {
    QList<TCntMRec> cntm;
};

// Kinds of hits in position arrays.
enum THitKind : int { hkWord = 0, hkStrong = 1, hkMorph = 2, hkLemma = 3 };

struct TMatchRec {
    // Working counters and items, filled by operands since the last harvest.
    int matchCount = 0, strmatchCount = 0, mormatchCount = 0, lemmatchCount = 0;
    TArrCntMRec match, strmatch, mormatch, lemmatch;
    bool resultBool = false;     // an operator node was true while counting
    bool morresultBool = false;  // a morphology code matched while counting
    // Totals of the verse, harvested by operator nodes.
    int resmatchCount = 0, resstrmatchCount = 0, resmormatchCount = 0, reslemmatchCount = 0;
    TArrCntMRec resmatch, resstrmatch, resmormatch, reslemmatch;
};

// Adds one hit of the text ws to outCntM: with grpBool to the first item of
// the same text (ordinal) when there is one, else as a new item. bPos (unless
// -1) and wsM (unless empty) are appended to the item's positions and texts.
void StatStrArrUpdateW(const QString& ws, TArrCntMRec& outCntM, bool grpBool, const QString& wsM, int bPos);

struct TMorphTag {
    QString content;  // the text between "<WT" and ">"
    int pos = 0;      // 1-based position of its "<" in the text
};

class TMorphLocator {
public:
    // True when some morphology tag of src fits the mask morph (without
    // "m/"). IgnoreCase and IgnoreDiacritics fold the lemma pattern and the
    // lemmas (codes are compared as written). MorphCaseSensitive has no
    // effect; it is there for callers that hold it.
    static bool LocateMorph(const QString& src, const QString& morph, bool IgnoreCase, bool IgnoreDiacritics,
                            bool MorphCaseSensitive = false);

    // The same, counting and recording what it finds. With mormatchBool (and
    // without setIdxs) every fitting code counts into matchr.mormatchCount,
    // every tag whose lemma fits the lemma pattern once into lemmatchCount, and with statBool their texts go to
    // mormatch and lemmatch (grouped by grpBool, at the tag's position).
    // With setIdxs idxs, idxsType and idxsWs are emptied and then hold one
    // entry per fitting tag: its position, its kind (hkMorph, or hkLemma
    // when its lemma was hit) and the code or lemma text. Without either the
    // search stops at the first fit. MorphOverallResultBool is set when a
    // tag fits.
    static bool LocateMorph(const QString& src, const QString& morph, bool IgnoreCase, bool IgnoreDiacritics,
                            QList<int>& idxs, QList<int>& idxsType, QStringList& idxsWs, TMatchRec& matchr,
                            bool mormatchBool, bool statBool, bool grpBool, bool& MorphOverallResultBool,
                            bool setIdxs, bool MorphCaseSensitive = false);

    // Appends every "<WT" tag of s, in text order.
    static void FindMorphTags(const QString& s, QList<TMorphTag>& tags);

protected:
    TMorphLocator() = default;
};
