#pragma once
// The book search: what the reader typed becomes SQL that runs inside each
// book module's own database, over the search tables the module's index
// builder keeps (content_search: each topic's plain text; bible_link_search:
// the verses its Bible links point at; qvSearchIndex.h).
//
// Nothing the reader typed is ever part of the SQL text. A term reaches
// SQLite only as a bound parameter of the SQL function Locate (its five
// flag characters, then the folded term), a verse as bound numbers or a
// bound LIKE pattern; the statement texts are fixed shapes that differ only
// in how many "?" conditions they join. So quotes, "%" or NUL in the input
// are matched as the characters they are.
//
// Terms are folded here exactly as Locate folds the searched text (the
// query engine's AdjustDPC rule), so the two compare. The "Regular
// expression" type searches with the expression itself, through
// LocateRegEx (PCRE2 under the match limits of untrusted patterns).
//
// A search that asks for words and verses at once collects both into a
// TEMP table of the connection: nothing is ever written into a module file,
// so read-only modules are searched as well and stay byte for byte as they
// were.
//
// Topic-tree order: dictionaries and books list their found topics as their
// tree does. Each topic gets a key, the rel_order values of its ancestors
// and itself from the top down (a cycle in stored parents is cut where it
// closes), and the records are sorted stably by it. A pairwise comparison
// that walks parents per call is no strict weak ordering once depths or
// ancestors are missing, and std::sort may then read out of bounds.
//
// Everything here runs on whatever thread owns the connection given.

#include "qvSQLite3.h"
#include "qvVersification.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QSet>
#include <QVariant>

#include <cstdint>
#include <vector>

class TModule;

namespace BookSearch {

enum TSearchType : uint8_t { stAny, stAll, stPhrase, stRegEx };
enum TArrangeByType : uint8_t { stBook, stTopic };
enum TSortOrder : uint8_t { soAscending, soDescending };
enum TPopupType : uint8_t { stPopupOff, stPopupAlways, stPopupCtrlOn };

// The options of one search.
struct TSearchParamsRec {
    TModule* Module = nullptr;  // the module a result list came from (user-interface thread only)
    TSearchType SearchType = stAll;
    bool IgnoreCase = true;
    bool IgnoreDiacritics = true;
    bool IgnorePunctuation = true;
    bool WholeWords = false;
    bool AutoSizeFont = false;
    bool BibleRefSearch = false;
    bool OnlyBibleRefSearch = false;
    bool Subjects = false;
    bool Content = true;
    bool PreviewOptions = true;
    TPopupType PopupType = stPopupAlways;
    TArrangeByType ArrangeByType = stBook;
};

// What travels with a found topic to the book view that marks it.
struct TSearchParams {
    TSearchParamsRec rec;
    quint64 ModuleSerial = 0;  // rec.Module's serial (TModule::FromSerial)
    QStringList HighlightWords;
    QStringList RefsFromBookSearch;
};

// One found topic.
struct TSearchRec {
    int TopicID = 0;
    int RefTopLinkTCnt = 0;  // -1: no link count or no link matched; 0: references not searched
    QStringList RefLinkNos;
};

// A statement and its bound values, in order; empty sql: nothing to search.
struct TBookQuery {
    QString sql;
    QList<QVariant> params;
    bool isEmpty() const { return sql.isEmpty(); }
};

// The terms of the input: the whole text for a phrase or a regular
// expression, else the pieces between blanks (one pair of enclosing quotes
// removed from each; empty pieces kept, as typed); composed (NFC).
QStringList SplitTerms(const QString& input, TSearchType type);

// The term folded as Locate folds its source under the options.
QString FoldTerm(const QString& term, const TSearchParamsRec& rec);

// The flag prefix of a Locate argument.
QString LocateFlags(const TSearchParamsRec& rec, bool sourceIsUtf8);

// The condition over the terms on source; empty terms never count (a
// search for "a  b" is one for "a b"); empty when no term is left.
TBookQuery BuildWhere(const QString& source, bool sourceIsUtf8, const QStringList& terms,
                      const TSearchParamsRec& rec);

// The content/subject query of a module (commentaries: content only, in
// verse order).
TBookQuery PrepareSQL(bool isCommentary, const QStringList& terms, const TSearchParamsRec& rec);

// One ",b.c.v" entry per verse of the ranges (whole chapters expanded).
QStringList RefEntries(const TBCVRs& ranges);

// The verse query of a module; empty without entries or without Content.
TBookQuery PrepareRefSQL(bool isCommentary, bool hasRelRefs, const QStringList& refs,
                         const TSearchParamsRec& rec);

// The statement for one module, with the TEMP table made first when both
// queries are asked (setup is run on the same connection before sql).
struct TModuleQuery {
    QStringList setup;                // run first, in order (no parameters)
    QList<TBookQuery> setupQueries;   // then these, with their parameters
    TBookQuery query;
    bool isEmpty() const { return query.isEmpty(); }
};
TModuleQuery ChooseQuery(const TBookQuery& q, const TBookQuery& qr, bool isCommentary);

// The rows of the query as records; with refs, each topic's link numbers
// from its bible_link_search row (when the table exists). Raises
// ESqlite3Exception when SQLite refuses the statement.
std::vector<TSearchRec> RunQuery(sqlite3* db, const TModuleQuery& mq, const QStringList& refs);

// The verse-link text of a topic ("" when none).
QString RefDataOf(sqlite3* db, int topicID);

// Sorts the records into topic-tree order (stable; the query's order when
// every parent is 0). Raises when the topics cannot be read.
void SortResults(sqlite3* db, std::vector<TSearchRec>& records);

}  // namespace BookSearch
