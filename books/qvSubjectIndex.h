#pragma once
// Looking topics up by subject: the subject word index of dictionaries,
// general books and media modules, and the incremental subject filter of
// the topic list.
//
// The index
//   Every module of those kinds keeps, in its own file, the table
//   topics_wordindex(id, word, priority): for each topic a handful of folded
//   forms of its subject and of the words in it. A look-up (a word clicked in
//   a Bible view, a Strong's number, a typed subject) is one indexed query
//   "word = ? order by priority limit 1", so it stays cheap enough to run on
//   every hover. Lower priorities are better:
//     whole subject S (priority P; 1 for subjects, 2 for the original word of
//     a Strong's entry):   N(S) P,  S P*100,  F(N(S)) P*500,  F(S) P*600
//     a word W of S ending at 1-based position e of S + " ": the same four
//     forms with h = P + e in place of P (later words rank lower); a word
//     holding "." gives its parts those forms with h and itself h + 1000.
//   N composes the text (NFC) and turns Greek oxia/varia letters into tonos
//   letters; F is SubjectFold below. A form offered twice for one topic keeps
//   the priority it was first offered with.
//
// Invariants
//   * The index is rebuilt whole and atomically: the old table, its index and
//     the version row stay exactly as they were until the new ones are
//     committed together, so a failed or interrupted build leaves the old
//     index usable and is simply tried again at the next start.
//   * search.topics.index.ver holds kSubjectIndexVersion only when the
//     index in the file was built by this code's folding. The folding is
//     part of the stored data's meaning: change it, raise the version.
//   * Keys are folded by the same routines at build and look-up time; unless
//     the module's index is case-sensitive, both sides are lower-cased.
//
// Everything here runs on the module's connection, in the module's thread.

#include "qvFaultSeam.h"
#include "qvModule.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The version of topics_wordindex this code builds.
inline constexpr int kSubjectIndexVersion = 8;

// The search folding of subjects and look-up words: diacritics dropped,
// lower-cased, apostrophe and space variants normalised; punctuation and
// final sigma kept.
QString SubjectFold(const QString& s);

// One row of the index.
struct TSubjectWordForm {
    QString word;
    qint64 priority = 0;
    bool operator==(const TSubjectWordForm&) const = default;
};

// The forms AddToSubjectWordIndex stores for one subject, ordered by word
// (code-unit order). Empty for a blank subject; forms that fold to nothing
// are left out.
QList<TSubjectWordForm> SubjectWordForms(const QString& subj, int XtraPriority, bool caseSensitive);

// Appends up to MaxWords (counting what list already holds) folded words of
// s: runs of letters (with their marks), digits and "-" of more than one
// character.
void BreakInWords(const QString& s, QStringList& list, int MaxWords);

// Inserts the forms of one subject for topic id. Raises ESqlite3Exception
// when the rows cannot be stored.
void AddToSubjectWordIndex(TModule& module, int id, const QString& subj, int XtraPriority);

// The best topic for s, 0 when none. The look-up grades down step by step:
// s as given; with ReOrientDiacritics, s with Greek oxia/varia re-oriented;
// with Normalize, s composed; with RemoveDiacritics, s folded; and when
// nothing was found and fuzzyMatch is set, the words of s and their shorter
// stems in one query. Exact01Priority accepts whole subjects only
// (priority 1) in the first four steps. On return fuzzyMatch is true only
// for a result of the last step (or when that step found nothing), and
// ReOrientDiacritics is true only when the re-oriented form found the topic.
// Raises ESqlite3Exception with " - module: <title>" appended to the
// message on a database error.
int TopicExists(TModule& module, const QString& s, bool& fuzzyMatch, bool& ReOrientDiacritics, bool Normalize,
                bool RemoveDiacritics, bool Exact01Priority);
// The same look-up on another connection to the module's file (a worker
// thread's own); only the module's fixed settings are read.
int TopicExists(const TModule& module, sqlite3* db, const QString& s, bool& fuzzyMatch, bool& ReOrientDiacritics,
                bool Normalize, bool RemoveDiacritics, bool Exact01Priority);

// The index is missing or older than kSubjectIndexVersion and may be built
// automatically. Never for a module without a topics table, for "nd4" while
// its version is 3 or less, or with search.topics.no.autobuild "1".
bool ShouldCreateSubjectWordIndex(const TModule& module);

// The properties dialog may offer a rebuild.
bool GetAllowedRebuildSubjectWordIndex(const TModule& module);

// The text shown while the index of a module of that title is built.
QString SubjectIndexBuildCaption(const QString& title);

// What a long operation shows and hides; both may be empty.
struct TLongOperationDisplay {
    std::function<void(const QString& text)> start;
    std::function<void()> end;
};

// Rebuilds the whole index of the module (hidden topics are never indexed;
// a Strong's dictionary also indexes topics.strong_orig_word at priority 2)
// and stores the version, all in one module transaction. On failure the
// transaction is rolled back, leaving the old index and version, and the
// error is raised again. The display's end runs in either case.
void CreateSubjectWordIndex(TModule& module, const TLongOperationDisplay& display = {});

// One line of the filtered topic list; id 0 for the separator lines.
struct TTopicMatch {
    QString subject;
    int id = 0;
    bool operator==(const TTopicMatch&) const = default;
};

// Limits of the incremental filter.
inline constexpr int kMaxPrefixMatches = 200;

// The loaded topics (made-up tree nodes left out) whose folded subject holds
// the folded Search: first the subjects that begin with it in load order
// (at most kMaxPrefixMatches + 1, then the scan stops), then the line
// rc_bookview_inline_matches and the subjects that hold it further in, then
// "..." when the list was cut. Appended to list.
void LoadTopics_Match(const TModule& module, const QString& Search, QList<TTopicMatch>& list);

#ifdef QV_FAULT_INJECTION
// The build's fault seam (qvFaultSeam.h): called inside the build's
// transaction after each subject is added (with the number added so far) and
// once more with -1 just before the commit; an exception it raises fails the
// build there.
TFaultSeam<int>& SubjectIndexFaultSeam();
#endif
