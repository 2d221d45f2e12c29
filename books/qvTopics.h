#pragma once
// The topics of a book module and the tree the book views show them in.
//
// A module's topics (dictionary entries, book chapters, commentary entries)
// are loaded into a TTopicTree: an owning list in load order with a hash from
// topic id to topic, and an invisible root (id 0, "ROOT") whose child list
// holds the top-level nodes. Nothing here knows a widget; a view reads the
// tree through ChildCount / ChildTopicId and walks it with Next/PrevTopicID.
//
// Tree styles (TAlphaTreeStyle):
//   atsNone      no tree: every query works on the flat list in load order;
//   ats1..ats3   a tree the program makes: for general modules groups by the
//                first 1, 2 or 3 characters of the subject; for commentaries
//                ats1 is the tree of real entries, ats2 the verse tree with
//                made-up book and chapter nodes;
//   atsInternal  the tree the file stores through topics.pid.
//
// Invariants
//   * The list owns every topic; child lists only point at topics of the
//     same list. Every topic of a child list has its Parent pointing at the
//     owner of that list, and following Parent from any topic ends at the
//     root or at a topic that is out of the tree (Parent == nullptr) after
//     finitely many steps: a pid chain that loops back on itself in the file
//     is never linked, so no walk up or down the tree can run forever.
//   * Made-up nodes (group letters, commentary book and chapter nodes) have
//     negative ids and MemOnly set; real topics have ids above 0. Ids 0 and
//     -1 from a file are never loaded.
//   * pid is what the tree answers as parent: the file's pid, or the group
//     node's id while a letter grouping is built. The file's value is kept
//     apart, so taking the grouping down gives every topic its own pid back.
//
// Commentaries have no `topics` table; their trees are built from the verse
// ranges of `bible_refs` (BuildCommentaryTree).
//
// The SQL readers at the end take a connection and bind every value; they
// are used by the module classes (qvModule.h).

#include "qvConst.h"
#include "qvVersification.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

enum TAlphaTreeStyle { atsNone, ats1, ats2, ats3, atsInternal };

// The devotional date of a topic (table `devotion`).
struct TTopicDevRec {
    int MonthOfYear = 0;  // 0 = none
    int DayOfMonth = 0;
    TTriState MorningOrEvening = tsNA;  // tsYes morning, tsNo evening, tsNA any time
    bool DayOfMonthOnly = false;        // no month: the day of every month

    bool HasDate() const { return MonthOfYear != 0 || DayOfMonth != 0 || MorningOrEvening != tsNA; }
};

struct TTopic {
    int id = 0;
    QString subject;
    QString ContentType;  // empty: the module's content.type
    int pid = 0;          // 0 = top level
    int order = 0;        // sort key among siblings
    bool MemOnly = false; // made up by the program, no row in the file
    TTriState HasContent = tsNA;
    TBCVR bcvr{};         // commentary nodes: the entry's verse range
    QList<TTopic*> Children;  // not owned
    TTopicDevRec dev;
    QString DevFormat;        // the topic's own devotional date format (dev_dyna_subject)

    // The node whose child list holds this topic (the root for top-level
    // topics); nullptr while the topic is out of the tree.
    TTopic* Parent = nullptr;
    // pid as the file has it.
    int FilePid = 0;
};

// An owning list of topics in load order, hashed by id. Ids are unique in
// the list; Add refuses a second topic of an id that is already there.
class TTopicList {
public:
    int Count() const { return int(FItems.size()); }
    TTopic* At(int index) const;  // nullptr outside 0..Count-1
    TTopic* Find(int id) const;
    bool Contains(int id) const { return FHash.contains(id); }
    // Position in load order, -1 when not in the list.
    int IndexOf(int id) const;

    // The added topic, or nullptr (and the topic freed) when its id is taken.
    TTopic* Add(std::unique_ptr<TTopic> topic);
    void Delete(int index);
    // Moves the topic at from to position to (both 0..Count-1); the others
    // keep their order.
    void Move(int from, int to);
    void Clear();
    // Removes every topic the predicate picks, keeping the others' order.
    void RemoveIf(const std::function<bool(const TTopic&)>& pred);

private:
    std::vector<std::unique_ptr<TTopic>> FItems;
    QHash<int, TTopic*> FHash;
    mutable QHash<int, int> FIndex;  // id -> position, rebuilt after removals
    mutable bool FIndexValid = true;
};

// One row of `bible_refs`.
struct TBibleRefRow {
    int id = 0;
    int bi = 0, ci = 0, fvi = 0, tvi = 0;
    QString contentType;
};

// How devotional subjects are written (the module's devotion.* keys).
struct TDevotionSubjectFormat {
    QString format;         // devotion.subject.format; empty: the default picture
    QString morningWord;    // put for "ampm" in a morning reading
    QString eveningWord;    // and in any other
};

// The format from the config values: the morning and evening designators of
// the locale stand in for missing words, upper-cased when the format holds
// "AMPM" and lower-cased when it holds "ampm".
TDevotionSubjectFormat MakeDevotionSubjectFormat(const QString& format, const std::optional<QString>& amWord,
                                                 const std::optional<QString>& pmWord);
// The date of a devotional record: 2012-MM-DD (a month or day out of range
// taken as 1, a day beyond the month's end as its last day) at 00:00 for a
// morning reading, 12:00 otherwise.
QDateTime DevotionalDate(const TTopicDevRec& dev);
// The default picture of a record: "d", "MMM" and "ampm" for the parts it has.
QString DefaultDevotionPicture(const TTopicDevRec& dev);
// The subject of a devotional topic: its date by the topic's own format, else
// the module's, else the default picture; then, when that format holds "%s",
// the stored subject put in its place ("%%" gives "%"); then "ampm" (any
// case) replaced by the morning or evening word.
QString DevotionalSubject(const TTopicDevRec& dev, const QString& storedSubject, const QString& topicFormat,
                          const TDevotionSubjectFormat& fmt);

// The subject of a commentary entry: the short book name, then " <chapter> "
// for a chapter entry, or " <chapter>:<verse>  " / " <chapter>:<first>-<last>  "
// for a verse entry (the chapter-verse separator is CH_VS_SEP). A book outside
// 1..66 is named by its number.
QString CommentarySubject(int bi, int ci, int fvi, int tvi);
QString ShortBookName(int bi);

class TTopicTree {
public:
    TTopicTree();
    TTopicTree(const TTopicTree&) = delete;
    TTopicTree& operator=(const TTopicTree&) = delete;

    const TTopicList& Topics() const { return FTopics; }
    const TTopic& Root() const { return FRoot; }
    TTopic* Find(int id) const { return FTopics.Find(id); }
    TAlphaTreeStyle AlphaTree() const { return FAlphaTree; }
    // Sets the style value alone, no rebuilding (for the module's rules after
    // a load).
    void SetAlphaTreeValue(TAlphaTreeStyle style) { FAlphaTree = style; }
    bool HasMultipleLevels() const { return FHasMultipleLevels; }
    bool Loaded() const { return FTopics.Count() > 0; }
    bool HasToc() const { return FAlphaTree != atsNone; }

    // Empties the list and the root's child list; the style becomes atsNone.
    void Unload();

    // ---- Loading a general module (rows in rel_order order) ----
    // A topic with an id above 0 is added (false for any other id, or when
    // the id is already loaded: the first row wins). A pid other than 0
    // makes the style atsInternal and the module multi-level; a pid of 0
    // puts the topic under the root.
    bool AddLoaded(std::unique_ptr<TTopic> topic);
    // After the last row: every topic whose pid names a loaded topic goes
    // under it, except where that would close a loop; child lists are sorted
    // by order.
    void FinishLoading();

    // The letter grouping of a general module (ats1..ats3), or the flat list
    // (atsNone). Nothing when the style is the current one or atsInternal.
    void SetAlphaTreeGeneral(TAlphaTreeStyle style);

    // ---- Commentaries ----
    // Loads the rows (ordered by bi, ci, fvi, tvi desc) as the flat list
    // (atsNone), the entry tree (ats1) or the verse tree (any other style,
    // which becomes ats2). Rows with ids of 0 or below are skipped.
    void BuildCommentaryTree(const std::vector<TBibleRefRow>& rows, TAlphaTreeStyle style);

    // ---- Editing (the file changes first; these follow it) ----
    // Moves a loaded topic just before or after relId among its siblings and
    // in load order; relId 0 puts it first or last. Nothing (false) when the
    // topic is not loaded, has no place in the tree, or relId is not one of
    // its siblings.
    bool MoveTopic(int id, int relId, bool before);
    // Hangs a loaded topic under the loaded topic pid, at the end of its
    // child list (0: the root). A parent that is not loaded leaves the
    // topic out of the tree, as loading would. The caller makes sure pid is
    // not the topic or one of its sub-topics.
    void SetTopicParent(int id, int pid);
    // The topic's subject, as a rename stored it.
    void SetSubject(int id, const QString& subject);

    // ---- Queries ----
    int ChildCount(int id) const;
    int ChildTopicId(int parentId, int offset) const;  // 0 for an offset out of range
    bool TopicHasChildren(int id) const;
    int TopicParent(int id) const;  // 0 when not loaded
    QString Subject(int id) const;  // empty when not loaded
    bool IsMemoryNodeOnly(int id) const;

    // Reading order. flatOrder: the neighbours in load order (commentaries,
    // and any module while no tree is built). 0 when there is none.
    int NextTopicID(int id, bool checkChildren, bool flatOrder) const;
    int PrevTopicID(int id, bool checkChildren, bool flatOrder) const;

    // Ids in tree order (pre-order from the root), or load order without a tree.
    QList<int> AllTopicIDsInTreeOrder() const;

    // The dates of the loaded devotional topics; a day-only record gives
    // the day in each month of 2012 that has it.
    QList<QDateTime> DevotionalDates() const;
    // The loaded topic for a date (Algorithms of the devotional look-up);
    // morning: the reading asked is a morning one. moe gets the time of day
    // of the last candidate looked at (unchanged when there was none).
    int TopicIDForDevotionalDate(const QDate& date, bool strict, bool morning, TTriState& moe) const;

private:
    const TTopic* ParentOf(const TTopic* t) const;  // linked parent, never the root
    const QList<TTopic*>* SiblingsOf(const TTopic* t) const;
    static const TTopic* LastDescendant(const TTopic* t);
    TTopic* AddMadeUp(int id, const QString& subject, int order);
    void Link(TTopic* child, TTopic* parent);
    void ClearLinks();

    TTopicList FTopics;
    TTopic FRoot;
    TAlphaTreeStyle FAlphaTree = atsNone;
    bool FHasMultipleLevels = false;
};

// ---- SQL readers ----

struct TTopicQueryOptions {
    bool hideHidden = false;      // leave out topics flagged hidden in topics_flags
    bool withDevotion = false;    // join `devotion`
    bool withDynaSubject = false; // join topics_flags.dev_dyna_subject
};

// The statement that loads a general module's topics, ordered by rel_order.
QString TopicsSelectSql(const TTopicQueryOptions& options);

// Loads the topics of a general module into the tree (Unload first, then
// AddLoaded per row, FinishLoading). Devotional subjects are written by fmt
// when withDevotion is set. invalidId is called for each row with id 0 or -1.
// Raises ESqlite3Exception when the statement fails; what was read stays.
void LoadGeneralTopics(sqlite3* db, const TTopicQueryOptions& options, const TDevotionSubjectFormat& fmt,
                       TTopicTree& tree, const std::function<void(int id)>& invalidId);

// The rows of `bible_refs` in tree order. Rows are appended to rows as they
// are read, so the caller keeps them when a later row fails (the exception is
// raised). invalidId as above; such rows are not appended.
void ReadBibleRefRows(sqlite3* db, bool hideHidden, std::vector<TBibleRefRow>& rows,
                      const std::function<void(int id)>& invalidId);

// Deletes a topic's rows from content, bible_refs, content_search,
// bible_link_search, topics and topics_wordindex (each when the table is
// there) in one transaction: all of them or, on failure, none (false).
// Nested inside the caller's transaction when one is open.
bool DeleteTopicRows(sqlite3* db, int topicId);

// The devotional topic of a date read from `devotion` (when no topics are
// loaded); 0 when there is none. moe as for the loaded look-up.
int DevotionTopicForDate(sqlite3* db, const QDate& date, bool strict, bool morning, TTriState& moe);
