/*
 * Holds the topics of a module in memory, as a flat list that owns them and a tree of plain
 * pointers hung from FRoot, and answers navigation, date and editing calls on both.
 * LoadGeneralTopics fills the tree row by row through AddLoaded and must end with FinishLoading,
 * which links sub-topics to their parents. A commentary goes from ReadBibleRefRows to
 * BuildCommentaryTree instead. FAlphaTree steers the readers: with atsNone several of them use the
 * list and ignore the links. DeleteTopicRows and DevotionTopicForDate work on the database alone
 * and leave a loaded tree as it is.
 */
#include "qvTopics.h"

#include "qvDebug.h"
#include "qvSQLTable.h"
#include "qvSQLite3.h"

#include <QCollator>
#include <QLocale>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Made-up commentary nodes: book nodes below this, chapter nodes below the next.
constexpr int kMadeUpBookIdBase = 300000;
constexpr int kMadeUpChapterIdBase = 400000;

// A 64-bit id that an int cannot hold is treated as no id at all.
int ClampId(qint64 v)
{
    // The smallest int is negative, so the row loops below drop such an id with their id < 0 test
    // and do not report it through invalidId.
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(v);
}

// Saturates instead of wrapping, so a number out of range cannot spill into the neighbouring field
// of a packed reference: 300 becomes 255 and -1 becomes 0.
uint8_t Byte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

TBCV PackBCV(int bi, int ci, int vi)
{
    // Book, chapter and verse take the three upper bytes and the lowest stays zero: 40, 5, 3 gives
    // 0x28050300. Packed values therefore compare in reading order.
    return TBCV((uint32_t(Byte(bi)) << 24) | (uint32_t(Byte(ci)) << 16) | (uint32_t(Byte(vi)) << 8));
}

TBCVR RowRange(const TBibleRefRow& r)
{
    TBCVR range;
    range.fBCV = PackBCV(r.bi, r.ci, r.fvi);
    // The end is set only for a real span. A last verse of 0 or equal to the first means a single
    // verse and leaves tBCV at its default.
    if (r.tvi != 0 && r.tvi != r.fvi)
        range.tBCV = PackBCV(r.bi, r.ci, r.tvi);
    return range;
}

bool SameRange(const TBibleRefRow& a, const TBibleRefRow& b)
{
    // The topic id and the content type are left out on purpose of the comparison: two different
    // topics on the same verses count as the same range.
    return a.bi == b.bi && a.ci == b.ci && a.fvi == b.fvi && a.tvi == b.tvi;
}

bool TableExists(sqlite3* db, const QString& name)
{
    // The name is compared without case, as SQLite itself does for table names; a view of that
    // name does not count.
    TSQLStatement st(db, u"select 1 from sqlite_master where type='table' and name=?1 collate nocase"_s);
    st.Bind(1, name);
    return st.Next();
}

// "%s" becomes the argument and "%%" a single "%"; any other "%" stays as it
// is, so a format from a module file can never ask for arguments that are
// not there.
QString InsertSubject(const QString& format, const QString& subject)
{
    QString out;
    out.reserve(format.size() + subject.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A "%" at the very end has no partner and is copied. The subject is appended and not
        // scanned again, so a "%s" inside it stays: "100%% %s" with "Grace" gives "100% Grace".
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u's') {
                out += subject;
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// The picture with every "ampm" (any case) replaced by the word as literal
// text: outside quotes the word is quoted, inside a quoted run its quotes
// are doubled.
QString QuoteTimeOfDay(const QString& picture, const QString& word)
{
    QString escaped = word;
    escaped.replace(u'\'', u"''"_s);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < picture.size();) {
        if (picture[i] == u'\'') {
            // A doubled quote flips the flag twice and so leaves the state as it was, which is
            // what an escaped quote inside a quoted run needs.
            quoted = !quoted;
            out += picture[i++];
            continue;
        }
        if (QStringView(picture).mid(i, 4).compare(u"ampm", Qt::CaseInsensitive) == 0) {
            // With the word "o'clock", the picture "d ampm" becomes "d 'o''clock'", while "'at
            // ampm'" becomes "'at o''clock'". Near the end of the picture the compared piece is
            // shorter than four characters and cannot match.
            out += quoted ? escaped : u'\'' + escaped + u'\'';
            i += 4;
            continue;
        }
        out += picture[i++];
    }
    return out;
}

}  // namespace

// ---- TTopicList ----

TTopic* TTopicList::At(int index) const
{
    // An index outside the list gives null, which NextTopicID and PrevTopicID rely on when they
    // step past either end.
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[size_t(index)].get();
}

// The hash holds raw pointers. They stay good when the list is reordered or grows, because only
// the unique_ptrs move and the topics keep their addresses.
TTopic* TTopicList::Find(int id) const { return FHash.value(id, nullptr); }

int TTopicList::IndexOf(int id) const
{
    // Positions are worked out on demand: Delete, Move and RemoveIf only mark the map as stale, so
    // a run of edits costs one rebuild at the next look-up. An unknown id gives -1.
    if (!FIndexValid) {
        FIndex.clear();
        FIndex.reserve(Count());
        for (int i = 0; i < Count(); ++i)
            FIndex.insert(FItems[size_t(i)]->id, i);
        FIndexValid = true;
    }
    return FIndex.value(id, -1);
}

TTopic* TTopicList::Add(std::unique_ptr<TTopic> topic)
{
    Q_ASSERT(topic);
    // A duplicate id is refused with null, and the topic passed in is destroyed on return; the
    // first topic with an id keeps it.
    if (FHash.contains(topic->id))
        return nullptr;
    TTopic* t = topic.get();
    FHash.insert(t->id, t);
    // Must come before push_back: Count() is still the old size here, which is the position the
    // new topic is about to take.
    if (FIndexValid)
        FIndex.insert(t->id, Count());
    FItems.push_back(std::move(topic));
    return t;
}

void TTopicList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // The id is read before erase destroys the topic. The list knows nothing of tree links, so
    // pointers to the topic in a Children list are the caller's concern.
    FHash.remove(FItems[size_t(index)]->id);
    FItems.erase(FItems.begin() + index);
    FIndexValid = false;
}

void TTopicList::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // The value of to is the position the topic has afterwards. In A B C D E, moving 1 to 3 gives
    // A C D B E, and moving 3 to 1 gives A D B C E; the others keep their order.
    if (from < to)
        std::rotate(FItems.begin() + from, FItems.begin() + from + 1, FItems.begin() + to + 1);
    else
        std::rotate(FItems.begin() + to, FItems.begin() + from, FItems.begin() + from + 1);
    FIndexValid = false;
}

void TTopicList::Clear()
{
    FHash.clear();
    FIndex.clear();
    // An empty map is right for an empty list, so the Adds of the next load keep it up to date
    // without a rebuild.
    FIndexValid = true;
    FItems.clear();
}

void TTopicList::RemoveIf(const std::function<bool(const TTopic&)>& pred)
{
    // The partition keeps the order of the topics that stay and, unlike std::remove_if, leaves the
    // rejected ones intact behind them, so that their ids can still be read for the hash before
    // they are erased.
    const auto firstRemoved = std::stable_partition(FItems.begin(), FItems.end(),
                                                    [&](const std::unique_ptr<TTopic>& t) { return !pred(*t); });
    for (auto it = firstRemoved; it != FItems.end(); ++it)
        FHash.remove((*it)->id);
    FItems.erase(firstRemoved, FItems.end());
    FIndexValid = false;
}

// ---- Devotional subjects ----

TDevotionSubjectFormat MakeDevotionSubjectFormat(const QString& format, const std::optional<QString>& amWord,
                                                 const std::optional<QString>& pmWord)
{
    // One millisecond past midnight and past noon, formatted with "tt", yield the system's own
    // words for the two halves of the day.
    QString am = GlobalUtils::FormatTimeWin(QTime(0, 0, 0, 1), u"tt"_s);
    QString pm = GlobalUtils::FormatTimeWin(QTime(12, 0, 0, 1), u"tt"_s);
    // The search minds case: "AMPM" asks for capitals and "ampm" for small letters, while a mixed
    // spelling leaves the system's words alone. If both occur, the small letters win, being
    // applied last.
    if (format.contains(u"AMPM"_s)) {
        am = am.toUpper();
        pm = pm.toUpper();
    }
    if (format.contains(u"ampm"_s)) {
        am = am.toLower();
        pm = pm.toLower();
    }
    TDevotionSubjectFormat fmt;
    fmt.format = format;
    // A word that is given, even an empty one, is used as it stands; the change of case above
    // touches only the system's words.
    fmt.morningWord = amWord ? *amWord : am;
    fmt.eveningWord = pmWord ? *pmWord : pm;
    return fmt;
}

QDateTime DevotionalDate(const TTopicDevRec& dev)
{
    // Values out of range fall back to 1. The fixed year 2012 is a leap year, so 29 February is
    // kept and 30 February becomes the 29th.
    const int month = dev.MonthOfYear >= 1 && dev.MonthOfYear <= 12 ? dev.MonthOfYear : 1;
    int day = dev.DayOfMonth >= 1 && dev.DayOfMonth <= 31 ? dev.DayOfMonth : 1;
    // 30 February and 31 April exist in no year; the subject shows the
    // month's last day instead of failing the whole load.
    day = std::min(day, QDate(2012, month, 1).daysInMonth());
    // Only a morning reading gets midnight; an evening one and one with no time of day both get
    // noon.
    return QDateTime(QDate(2012, month, day), dev.MorningOrEvening == tsYes ? QTime(0, 0) : QTime(12, 0));
}

QString DefaultDevotionPicture(const TTopicDevRec& dev)
{
    // Each part is padded on both sides and the surplus goes at the end: day, month and time of
    // day give " d  MMM  ampm " and then "d MMM ampm". With none of the three the result is empty.
    QString p;
    if (dev.DayOfMonth >= 1 && dev.DayOfMonth <= 31)
        p += u" d "_s;
    if (dev.MonthOfYear >= 1 && dev.MonthOfYear <= 12)
        p += u" MMM "_s;
    if (dev.MorningOrEvening != tsNA)
        p += u" ampm "_s;
    while (p.contains(u"  "_s))
        p.replace(u"  "_s, u" "_s);
    return p.trimmed();
}

QString DevotionalSubject(const TTopicDevRec& dev, const QString& storedSubject, const QString& topicFormat,
                          const TDevotionSubjectFormat& fmt)
{
    // The topic's own format comes first, then the module's, then one made from the fields the
    // record has.
    QString picture = topicFormat;
    if (picture.isEmpty())
        picture = fmt.format;
    if (picture.isEmpty())
        picture = DefaultDevotionPicture(dev);
    // The time-of-day word goes into the picture as quoted text: the "M" of
    // "AMPM" would otherwise be read as the month, and a word or a subject
    // holding picture letters or the letters "ampm" is shown as it is.
    const QString word = dev.MorningOrEvening == tsYes ? fmt.morningWord : fmt.eveningWord;
    QString text = GlobalUtils::FormatDateWin(DevotionalDate(dev).date(), QuoteTimeOfDay(picture, word));
    // The stored subject goes in after the date is formatted, so its letters are never read as
    // picture letters. A picture without "%s" shows the date text alone, and its "%%" is not
    // reduced.
    if (picture.contains(u"%s"_s))
        text = InsertSubject(text, storedSubject);
    return text;
}

// ---- Commentary subjects ----

QString ShortBookName(int bi)
{
    // Books are numbered from 1. A number outside the table, or a book without this alias, is
    // shown as the bare number, so the result is never empty.
    if (bi >= 1 && bi <= BOOK_COUNT) {
        const QString& name = gc_Books[bi].aliases[3].name;
        if (!name.isEmpty())
            return name;
    }
    return QString::number(bi);
}

QString CommentarySubject(int bi, int ci, int fvi, int tvi)
{
    // The subject grows with the precision of the reference: chapter 0 gives the name alone, verse
    // 0 adds the chapter and one space, and a verse reference ends in two spaces. Verses 3 to 5
    // end in "3-5", verses 3 to 3 in "3".
    const QString name = ShortBookName(bi);
    if (ci == 0)
        return name;
    if (fvi == 0)
        return name + u' ' + QString::number(ci) + u' ';
    QString s = name + u' ' + QString::number(ci) + CH_VS_SEP + QString::number(fvi);
    if (tvi != 0 && tvi != fvi)
        s += u'-' + QString::number(tvi);
    return s + u"  "_s;
}

// ---- TTopicTree ----

TTopicTree::TTopicTree()
{
    // Id 0 matches the pid of a top-level topic. The root is a member and is not in FTopics, so
    // looking up 0 finds nothing and the methods treat it as a case of its own.
    FRoot.id = 0;
    FRoot.subject = u"ROOT"_s;
    FRoot.pid = 0;
}

void TTopicTree::Unload()
{
    // The root outlives the topics, so its pointers to them have to go together with the list that
    // owns them.
    FRoot.Children.clear();
    FTopics.Clear();
    FAlphaTree = atsNone;
    FHasMultipleLevels = false;
}

void TTopicTree::Link(TTopic* child, TTopic* parent)
{
    Q_ASSERT(child && parent && child != parent);
    // Only adds the link: a child that already has a parent must be taken from that parent's
    // Children first, or it is listed twice. The pid is left to the caller.
    parent->Children.append(child);
    child->Parent = parent;
}

void TTopicTree::ClearLinks()
{
    FRoot.Children.clear();
    for (int i = 0; i < FTopics.Count(); ++i) {
        TTopic* t = FTopics.At(i);
        t->Children.clear();
        t->Parent = nullptr;
    }
}

bool TTopicTree::AddLoaded(std::unique_ptr<TTopic> topic)
{
    if (!topic || topic->id <= 0)
        return false;
    // Grouping by letters overwrites pid; FilePid keeps the parent as stored, so that the grouping
    // can be undone.
    topic->FilePid = topic->pid;
    TTopic* t = FTopics.Add(std::move(topic));
    if (!t)
        return false;
    // A parent may come later in the rows than its child, so a sub-topic is only noted here and
    // linked by FinishLoading. If no topic has a parent, the style stays atsNone and the list
    // itself serves as the tree.
    if (t->pid != 0) {
        FAlphaTree = atsInternal;
        FHasMultipleLevels = true;
    } else {
        Link(t, &FRoot);
    }
    return true;
}

void TTopicTree::FinishLoading()
{
    // Each topic has at most one parent, so the pid links form chains that
    // either end (at the top level or at a topic that is not loaded) or run
    // into a loop. One walk per chain, marking topics as it goes, finds the
    // loops in linear time; topics on a loop stay out of the tree.
    const int n = FTopics.Count();
    std::vector<uint8_t> state(size_t(n), 0);  // 0 new, 1 on the current walk, 2 done
    std::vector<bool> onLoop(size_t(n), false);
    std::vector<int> path;
    for (int start = 0; start < n; ++start) {
        if (state[size_t(start)] != 0)
            continue;
        path.clear();
        int cur = start;
        // The walk also stops at a topic marked 2, whose further chain an earlier walk has already
        // judged; that keeps the whole search linear.
        while (cur >= 0 && state[size_t(cur)] == 0) {
            state[size_t(cur)] = 1;
            path.push_back(cur);
            const TTopic* t = FTopics.At(cur);
            cur = t->pid > 0 ? FTopics.IndexOf(t->pid) : -1;
        }
        // State 1 exists only on the current walk, so meeting it means the walk has bitten its own
        // tail. For A to B to C to B, the path is A, B, C and the loop runs from B on: B and C are
        // marked, A is not.
        if (cur >= 0 && state[size_t(cur)] == 1) {
            for (auto it = std::find(path.begin(), path.end(), cur); it != path.end(); ++it)
                onLoop[size_t(*it)] = true;
        }
        for (int i : path)
            state[size_t(i)] = 2;
    }

    for (int i = 0; i < n; ++i) {
        TTopic* t = FTopics.At(i);
        // Negative parent ids and loops are passed over. A topic whose parent is not loaded stays
        // without a link as well: it can be found by id but does not show in the tree.
        if (t->pid <= 0 || onLoop[size_t(i)] || t->Parent)
            continue;
        if (TTopic* parent = FTopics.Find(t->pid))
            Link(t, parent);
    }

    const auto byOrder = [](const TTopic* a, const TTopic* b) { return a->order < b->order; };
    // The sort is stable, so topics with equal order keep the order in which they were linked. The
    // root needs its own sort because the loop below only visits the list.
    std::stable_sort(FRoot.Children.begin(), FRoot.Children.end(), byOrder);
    for (int i = 0; i < n; ++i) {
        TTopic* t = FTopics.At(i);
        if (t->Children.size() > 1)
            std::stable_sort(t->Children.begin(), t->Children.end(), byOrder);
    }
}

TTopic* TTopicTree::AddMadeUp(int id, const QString& subject, int order)
{
    // The commentary id ranges of book and chapter nodes would meet only in
    // a tree of more than 100000 nodes; an id already taken moves further down.
    while (FTopics.Contains(id))
        --id;
    auto t = std::make_unique<TTopic>();
    t->id = id;
    t->subject = subject;
    t->order = order;
    t->MemOnly = true;
    // The loop above has made the id free, so Add cannot refuse it and the pointer is not null.
    // MemOnly marks the node as one without a row, which is how SetAlphaTreeGeneral finds and
    // removes it.
    return FTopics.Add(std::move(t));
}

void TTopicTree::SetAlphaTreeGeneral(TAlphaTreeStyle style)
{
    // The stored nesting is no grouping that could be built here: it comes from loading, so a
    // request for atsInternal changes nothing.
    if (style == FAlphaTree || style == atsInternal)
        return;
    FAlphaTree = style;
    // A grouping lists every topic once, directly under its letter group;
    // keeping the stored parent links as well would show sub-topics twice.
    ClearLinks();
    // Group nodes of an earlier style are destroyed here, which is why all links had to be cleared
    // first: topics would otherwise keep a Parent that is gone.
    FTopics.RemoveIf([](const TTopic& t) { return t.MemOnly; });
    for (int i = 0; i < FTopics.Count(); ++i) {
        TTopic* t = FTopics.At(i);
        // Undoes the group ids an earlier grouping wrote into pid.
        t->pid = t->FilePid;
    }
    if (style != ats1 && style != ats2 && style != ats3)
        return;

    const int n = style == ats1 ? 1 : style == ats2 ? 2 : 3;
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto less = [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; };
    // The collator decides which keys are equal, so case does not split a group, and the group
    // bears the spelling met first: "apple" and then "Ant" share the group "a" under ats1.
    // Iterating the map gives the groups in the language's order.
    std::map<QString, QList<TTopic*>, decltype(less)> groups(less);
    const int count = FTopics.Count();
    for (int i = 0; i < count; ++i) {
        TTopic* t = FTopics.At(i);
        // A subject shorter than n is its own key, and topics with an empty subject share one
        // group with an empty name.
        groups[t->subject.left(n)].append(t);
    }
    int i = 0;
    for (auto& [key, members] : groups) {
        // Groups get the ids -1, -2, -3 and so on, which cannot meet those of loaded topics, since
        // AddLoaded takes only positive ones. The topics were collected before this loop, so the
        // new nodes are not grouped themselves.
        TTopic* group = AddMadeUp(-(i + 1), key, i);
        Link(group, &FRoot);
        for (TTopic* m : members) {
            m->pid = group->id;
            Link(m, group);
        }
        ++i;
    }
}

void TTopicTree::BuildCommentaryTree(const std::vector<TBibleRefRow>& rows, TAlphaTreeStyle style)
{
    // The rows must come in the order of ReadBibleRefRows: by book, chapter and first verse. Only
    // one current book and one current chapter are remembered, so a parent has to come before its
    // children and equal ranges have to be neighbours.
    Unload();
    // One counter numbers stored entries and made-up nodes alike, so order follows the sequence in
    // which they are built.
    int running = 0;
    const auto makeEntry = [&](const TBibleRefRow& r) {
        auto t = std::make_unique<TTopic>();
        t->id = r.id;
        t->subject = CommentarySubject(r.bi, r.ci, r.fvi, r.tvi);
        t->ContentType = r.contentType;
        t->bcvr = RowRange(r);
        t->order = running++;
        return t;
    };
    const auto place = [&](TTopic* t, TTopic* parent) {
        // FilePid is set as well, so the parent found here counts as the stored one.
        t->pid = parent == &FRoot ? 0 : parent->id;
        t->FilePid = t->pid;
        Link(t, parent);
    };

    // The flat list keeps rows that repeat a range, which the tree below drops; only a repeated id
    // is refused, by Add.
    if (style == atsNone) {
        for (const TBibleRefRow& r : rows)
            if (r.id > 0)
                FTopics.Add(makeEntry(r));
        FAlphaTree = atsNone;
        return;
    }

    // With ats1 entries nest only under stored rows; the other styles make up the books and
    // chapters that are missing. Given only a row for chapter 1 and one for verse 3 of it, ats1
    // puts the chapter at the top level, while ats2 first makes a book node above it. The verse
    // goes under the chapter in both.
    const bool verseTree = style != ats1;
    TTopic* book = nullptr;
    int bookBi = 0;
    TTopic* chapter = nullptr;
    int chapterBi = 0, chapterCi = 0;
    const TBibleRefRow* prev = nullptr;
    for (const TBibleRefRow& r : rows) {
        if (r.id <= 0)
            continue;
        // Of neighbouring rows with the same range only the first gets an entry.
        if (prev && SameRange(*prev, r))
            continue;
        prev = &r;

        if (verseTree && r.ci != 0 && !(book && bookBi == r.bi)) {
            // With running at 5 the book node gets id -300005, and a chapter node made for the
            // same row then gets -400006.
            TTopic* node = AddMadeUp(-running - kMadeUpBookIdBase, ShortBookName(r.bi), running);
            ++running;
            node->bcvr.fBCV = PackBCV(r.bi, 0, 0);
            place(node, &FRoot);
            book = node;
            bookBi = r.bi;
            // The remembered chapter belongs to the previous book and must not collect entries of
            // this one.
            chapter = nullptr;
        }
        if (verseTree && r.ci != 0 && r.fvi != 0 && !(chapter && chapterBi == r.bi && chapterCi == r.ci)) {
            TTopic* node = AddMadeUp(-running - kMadeUpChapterIdBase, CommentarySubject(r.bi, r.ci, 0, 0), running);
            ++running;
            node->bcvr.fBCV = PackBCV(r.bi, r.ci, 0);
            // The book is never null here: a row that reaches this point has a chapter, so the
            // block above has made sure of a node for its book.
            place(node, book);
            chapter = node;
            chapterBi = r.bi;
            chapterCi = r.ci;
        }

        // A topic with several references is entered once, at the first of them; for the later
        // ones Add gives null.
        TTopic* t = FTopics.Add(makeEntry(r));
        if (!t)
            continue;
        // A row for a whole book becomes the current book, and one for a whole chapter the current
        // chapter. Any other row goes under the closest of the two that matches it, or to the top
        // level if neither does.
        if (r.ci == 0) {
            place(t, &FRoot);
            book = t;
            bookBi = r.bi;
            chapter = nullptr;
        } else if (r.fvi == 0) {
            place(t, book && bookBi == r.bi ? book : &FRoot);
            chapter = t;
            chapterBi = r.bi;
            chapterCi = r.ci;
        } else if (chapter && chapterBi == r.bi && chapterCi == r.ci) {
            place(t, chapter);
        } else if (book && bookBi == r.bi) {
            place(t, book);
        } else {
            place(t, &FRoot);
        }
    }
    // Every style that makes up nodes is recorded as ats2, whichever was asked for.
    FAlphaTree = verseTree ? ats2 : ats1;
}

// ---- Editing ----

bool TTopicTree::MoveTopic(int id, int relId, bool before)
{
    TTopic* t = FTopics.Find(id);
    // Moves only happen among siblings: a topic without a parent link, or a relId under another
    // parent, is refused before anything changes. With relId 0 the topic goes to the front or the
    // end of its siblings. Neither the order fields nor the database are touched.
    if (!t || !t->Parent || id == relId)
        return false;
    QList<TTopic*>& siblings = t->Parent->Children;
    TTopic* rel = relId != 0 ? FTopics.Find(relId) : nullptr;
    if (relId != 0 && (!rel || rel->Parent != t->Parent))
        return false;

    siblings.removeOne(t);
    qsizetype at = before ? 0 : siblings.size();
    // The position of rel is looked up after t was removed, so it needs no correction here, unlike
    // in the list below.
    if (rel)
        at = siblings.indexOf(rel) + (before ? 0 : 1);
    siblings.insert(at, t);

    // Load order is rel_order order: the same move keeps it so.
    const int from = FTopics.IndexOf(id);
    int to = 0;
    if (rel) {
        const int relIndex = FTopics.IndexOf(relId);
        to = relIndex + (before ? 0 : 1);
        // The topic is still in the list, and taking it out shifts everything behind it down by
        // one. Moving A after C in A B C D gives 3 at first, then 2, and the list becomes B C A D.
        if (from < to)
            --to;
    } else {
        to = before ? 0 : FTopics.Count() - 1;
    }
    FTopics.Move(from, to);
    return true;
}

void TTopicTree::SetTopicParent(int id, int pid)
{
    TTopic* t = FTopics.Find(id);
    if (!t)
        return;
    // The old link goes first, since Link does not remove it. The topic's own children stay
    // attached and move along with it.
    if (t->Parent) {
        t->Parent->Children.removeOne(t);
        t->Parent = nullptr;
    }
    // Both ids are stored even if no link follows: when the new parent is not loaded or lies below
    // the topic itself, the topic keeps the pid but is out of the tree.
    t->pid = pid;
    t->FilePid = pid;
    if (pid == 0) {
        Link(t, &FRoot);
        return;
    }
    FHasMultipleLevels = true;
    TTopic* parent = FTopics.Find(pid);
    // An ancestor chain of parent through t would be a loop.
    for (const TTopic* p = parent; p && p != &FRoot; p = p->Parent)
        if (p == t)
            return;
    if (parent)
        Link(t, parent);
}

void TTopicTree::SetSubject(int id, const QString& subject)
{
    if (TTopic* t = FTopics.Find(id))
        t->subject = subject;
}

int TTopicTree::ChildCount(int id) const
{
    // The flat list has one level, so the id is not looked at and every topic counts.
    if (FAlphaTree == atsNone)
        return FTopics.Count();
    if (id == 0)
        return int(FRoot.Children.size());
    const TTopic* t = FTopics.Find(id);
    return t ? int(t->Children.size()) : 0;
}

int TTopicTree::ChildTopicId(int parentId, int offset) const
{
    if (FAlphaTree == atsNone) {
        const TTopic* t = FTopics.At(offset);
        return t ? t->id : 0;
    }
    // An id that is not loaded is answered like 0, with the top level.
    const TTopic* parent = parentId != 0 ? FTopics.Find(parentId) : nullptr;
    if (!parent)
        parent = &FRoot;
    if (offset < 0 || offset >= parent->Children.size())
        return 0;
    return parent->Children[offset]->id;
}

bool TTopicTree::TopicHasChildren(int id) const
{
    if (FAlphaTree == atsNone)
        return false;
    const TTopic* t = FTopics.Find(id);
    return t && !t->Children.isEmpty();
}

int TTopicTree::TopicParent(int id) const
{
    const TTopic* t = FTopics.Find(id);
    // Answers with pid and not with the link, so a parent that is not loaded is still named, and a
    // grouped topic names its group's negative id. 0 stands for the top level and for an unknown
    // topic alike.
    return t ? t->pid : 0;
}

QString TTopicTree::Subject(int id) const
{
    const TTopic* t = FTopics.Find(id);
    return t ? t->subject : QString();
}

bool TTopicTree::IsMemoryNodeOnly(int id) const
{
    const TTopic* t = FTopics.Find(id);
    // An unknown id counts as memory only, as there is no loaded topic to vouch for a row.
    return t ? t->MemOnly : true;
}

const TTopic* TTopicTree::ParentOf(const TTopic* t) const
{
    // Hides the root, so a climb through parents ends with null at the top level and the root's id
    // 0 is never handed out as a topic.
    return t->Parent && t->Parent != &FRoot ? t->Parent : nullptr;
}

const QList<TTopic*>* TTopicTree::SiblingsOf(const TTopic* t) const
{
    // The root's children count as siblings, so top-level topics have neighbours too. Null means
    // the topic is not linked into the tree.
    return t->Parent ? &t->Parent->Children : nullptr;
}

const TTopic* TTopicTree::LastDescendant(const TTopic* t)
{
    while (!t->Children.isEmpty())
        t = t->Children.last();
    return t;
}

int TTopicTree::NextTopicID(int id, bool checkChildren, bool flatOrder) const
{
    const TTopic* t = FTopics.Find(id);
    if (!t)
        return 0;
    if (flatOrder) {
        const TTopic* next = FTopics.At(FTopics.IndexOf(id) + 1);
        return next ? next->id : 0;
    }
    if (checkChildren && !t->Children.isEmpty())
        return t->Children.first()->id;
    // With no child to enter, the next topic is the following sibling of the topic or of its
    // closest ancestor that has one. In a tree A(B, C), D the topic after C is found by climbing
    // to A, whose next sibling is D. After the last topic the answer is 0.
    for (const TTopic* cur = t; cur; cur = ParentOf(cur)) {
        if (const QList<TTopic*>* sibs = SiblingsOf(cur)) {
            const qsizetype pos = sibs->indexOf(cur);
            if (pos >= 0 && pos + 1 < sibs->size())
                return sibs->at(pos + 1)->id;
        }
    }
    return 0;
}

int TTopicTree::PrevTopicID(int id, bool checkChildren, bool flatOrder) const
{
    const TTopic* t = FTopics.Find(id);
    if (!t)
        return 0;
    if (flatOrder) {
        const TTopic* prev = FTopics.At(FTopics.IndexOf(id) - 1);
        return prev ? prev->id : 0;
    }
    // Without checkChildren the answer is the end of the topic's own subtree, which for a topic
    // without children is the topic itself.
    if (!checkChildren)
        return LastDescendant(t)->id;
    // The exact reverse of the order in NextTopicID: in A(B, C), D the topic before D is C, the
    // last one below A, and the one before B is its parent A.
    if (const QList<TTopic*>* sibs = SiblingsOf(t)) {
        const qsizetype pos = sibs->indexOf(t);
        if (pos > 0)
            return LastDescendant(sibs->at(pos - 1))->id;
    }
    const TTopic* parent = ParentOf(t);
    return parent ? parent->id : 0;
}

QList<int> TTopicTree::AllTopicIDsInTreeOrder() const
{
    QList<int> ids;
    if (!Loaded())
        return ids;
    ids.reserve(FTopics.Count());
    if (FAlphaTree == atsNone) {
        for (int i = 0; i < FTopics.Count(); ++i)
            ids.append(FTopics.At(i)->id);
        return ids;
    }
    // Pre-order without recursion: deep trees stay off the call stack.
    std::vector<const TTopic*> stack;
    // Children are pushed last to first, so the first is popped first and its whole subtree comes
    // out before the next sibling. Topics that are not linked into the tree are missing from the
    // result.
    for (auto it = FRoot.Children.crbegin(); it != FRoot.Children.crend(); ++it)
        stack.push_back(*it);
    while (!stack.empty()) {
        const TTopic* t = stack.back();
        stack.pop_back();
        ids.append(t->id);
        for (auto it = t->Children.crbegin(); it != t->Children.crend(); ++it)
            stack.push_back(*it);
    }
    return ids;
}

QList<QDateTime> TTopicTree::DevotionalDates() const
{
    QList<QDateTime> dates;
    for (int i = 0; i < FTopics.Count(); ++i) {
        const TTopic* t = FTopics.At(i);
        if (!t->dev.HasDate())
            continue;
        const QTime time = t->dev.MorningOrEvening == tsYes ? QTime(0, 0) : QTime(12, 0);
        const int day = t->dev.DayOfMonth >= 1 && t->dev.DayOfMonth <= 31 ? t->dev.DayOfMonth : 1;
        // Only days that exist: the look-up by date finds a record by its
        // day number, so a date it could never answer is not offered.
        if (t->dev.DayOfMonthOnly) {
            // A reading for a day of any month yields one date for each month that has the day:
            // day 31 gives seven dates, day 29 all twelve, 2012 being a leap year.
            for (int m = 1; m <= 12; ++m) {
                const QDate d(2012, m, day);
                if (d.isValid())
                    dates.append(QDateTime(d, time));
            }
        } else {
            const int month = t->dev.MonthOfYear >= 1 && t->dev.MonthOfYear <= 12 ? t->dev.MonthOfYear : 1;
            const QDate d(2012, month, day);
            if (d.isValid())
                dates.append(QDateTime(d, time));
        }
    }
    return dates;
}

int TTopicTree::TopicIDForDevotionalDate(const QDate& date, bool strict, bool morning, TTriState& moe) const
{
    int result = 0;
    for (int i = 0; i < FTopics.Count(); ++i) {
        const TTopic* t = FTopics.At(i);
        // The day must match, and the month too unless the reading is for every month.
        if (t->dev.DayOfMonth != date.day() || !(t->dev.MonthOfYear == date.month() || t->dev.DayOfMonthOnly))
            continue;
        const TTriState m = t->dev.MorningOrEvening;
        // Set at every match of the date, so it describes the topic returned. It can also change
        // when the answer is 0, as when strict rules out an evening reading for a morning; without
        // any match it keeps its value.
        moe = m;
        // The fallback is the last topic of that date, used only if none fits the time of day; the
        // first that fits is returned at once.
        if (!strict)
            result = t->id;
        if (m == tsNA || (m == tsYes && morning) || (m == tsNo && !morning))
            return t->id;
    }
    return result;
}

// ---- SQL readers ----

QString TopicsSelectSql(const TTopicQueryOptions& o)
{
    // LoadGeneralTopics reads these columns by number: five fixed ones, then three for devotions,
    // then the format. A column added or moved here has to be changed there too.
    QString sql = u"select a.id, a.pid, a.rel_order, a.subject, a.content_type"_s;
    if (o.withDevotion)
        sql += u", d.monthOfYear, d.dayOfMonth, d.morningOrEvening"_s;
    if (o.withDynaSubject)
        sql += u", c.dev_dyna_subject"_s;
    sql += u" from topics a"_s;
    if (o.withDevotion)
        sql += u" left outer join devotion d on a.id = d.topic_id"_s;
    if (o.withDynaSubject)
        sql += u" left outer join topics_flags c on a.id = c.id"_s;
    // A topic without a flags row gives null for hidden and is kept; testing only for <>1 would
    // lose it, because a comparison with null is not true in SQL.
    if (o.hideHidden)
        sql += u" left outer join topics_flags b on a.id = b.id where b.hidden is null or b.hidden<>1"_s;
    return sql + u" order by a.rel_order"_s;
}

void LoadGeneralTopics(sqlite3* db, const TTopicQueryOptions& options, const TDevotionSubjectFormat& fmt,
                       TTopicTree& tree, const std::function<void(int id)>& invalidId)
{
    tree.Unload();
    try {
        TSQLStatement st(db, TopicsSelectSql(options));
        // The format follows the three devotion columns if they were selected, and otherwise takes
        // the place of the first of them.
        const int formatCol = options.withDevotion ? 8 : 5;
        while (st.Next()) {
            const int id = ClampId(st.Int64(0));
            // Ids 0 and -1 are reported to the caller; other negative ids are skipped without a
            // word.
            if (id == 0 || id == -1) {
                if (invalidId)
                    invalidId(id);
                continue;
            }
            if (id < 0)
                continue;
            auto t = std::make_unique<TTopic>();
            t->id = id;
            const qint64 pid = st.Int64(1);
            // A parent id no int can hold names no loaded topic.
            t->pid = pid > std::numeric_limits<int>::max() ? -2 : ClampId(pid);
            // Saturating keeps a huge order at its end of the sequence, where a plain cast could
            // turn it round.
            t->order = int(std::clamp<qint64>(st.Int64(2), std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
            t->subject = st.Text(3);
            t->ContentType = st.Text(4);
            if (options.withDevotion) {
                t->dev.MonthOfYear = st.Int(5);
                t->dev.DayOfMonth = st.Int(6);
                t->dev.MorningOrEvening = st.IsNull(7) ? tsNA : (st.Int64(7) != 0 ? tsYes : tsNo);
                t->dev.DayOfMonthOnly = t->dev.MonthOfYear == 0;
            }
            if (options.withDynaSubject)
                t->DevFormat = st.Text(formatCol);
            // The subject built from the date replaces the stored one in memory only, so a later
            // change of the format needs a new load.
            if (t->dev.HasDate())
                t->subject = DevotionalSubject(t->dev, t->subject, t->DevFormat, fmt);
            // A topic with two devotion or flag rows comes twice from the
            // joins; the first row is the topic, the second is skipped.
            tree.AddLoaded(std::move(t));
        }
    } catch (...) {
        // What was read before the error is linked and sorted all the same, so the caller gets the
        // error together with a usable part of the tree.
        tree.FinishLoading();
        throw;
    }
    tree.FinishLoading();
}

void ReadBibleRefRows(sqlite3* db, bool hideHidden, std::vector<TBibleRefRow>& rows,
                      const std::function<void(int id)>& invalidId)
{
    QString sql = u"select r.topic_id, r.bi, r.ci, r.fvi, r.tvi, r.content_type from bible_refs r"_s;
    if (hideHidden)
        sql += u" left outer join topics_flags f on r.topic_id = f.id where f.hidden is null or f.hidden<>1"_s;
    // This order is what BuildCommentaryTree depends on: a 0 for chapter or verse sorts the whole
    // book or chapter ahead of its parts, and the descending last verse puts 3-8 before 3-5. Rows
    // are appended; the vector is not cleared first.
    sql += u" order by r.bi, r.ci, r.fvi, r.tvi desc"_s;
    TSQLStatement st(db, sql);
    while (st.Next()) {
        const int id = ClampId(st.Int64(0));
        if (id == 0 || id == -1) {
            if (invalidId)
                invalidId(id);
            continue;
        }
        if (id < 0)
            continue;
        TBibleRefRow r;
        r.id = id;
        r.bi = st.Int(1);
        r.ci = st.Int(2);
        r.fvi = st.Int(3);
        r.tvi = st.Int(4);
        r.contentType = st.Text(5);
        rows.push_back(std::move(r));
    }
}

bool DeleteTopicRows(sqlite3* db, int topicId)
{
    static const std::pair<const char16_t*, const char16_t*> kStatements[] = {
        {u"content", u"delete from content where topic_id=?1"},
        {u"bible_refs", u"delete from bible_refs where topic_id=?1"},
        {u"content_search", u"delete from content_search where topic_id=?1"},
        {u"bible_link_search", u"delete from bible_link_search where topic_id=?1"},
        {u"topics", u"delete from topics where id=?1"},
        {u"topics_wordindex", u"delete from topics_wordindex where id=?1"},
    };
    if (!db)
        return false;
    try {
        // A failed statement leaves through the guard, which rolls the
        // deletion back; a failed commit is rolled back by commit() itself,
        // so a deletion reported as failed never stays pending.
        TSqlTransaction transaction(db);
        for (const auto& [table, sql] : kStatements) {
            // A module need not have every one of these tables, and a missing one is no failure.
            // Deleting no row is none either, so an unknown topic id gives true.
            if (TableExists(db, QString::fromUtf16(table)))
                SQLExecBound(db, QString::fromUtf16(sql), {topicId});
        }
        transaction.commit();
    } catch (const std::exception& e) {
        // The documented answer is false with nothing deleted; no caller
        // has more to tell the reader than that, so the message goes to the
        // trace.
        debug(u"DeleteTopicRows(%1): %2"_s.arg(topicId).arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

int DevotionTopicForDate(sqlite3* db, const QDate& date, bool strict, bool morning, TTriState& moe)
{
    if (!db || !date.isValid() || !TableExists(db, u"devotion"_s))
        return 0;
    // A null month means a reading for every month.
    QString sql =
        u"select topic_id, morningOrEvening from devotion where (monthOfYear=?1 or monthOfYear is null) AND dayOfMonth=?2"_s;
    // The null test lets readings for any time of day pass for mornings and evenings alike.
    if (strict)
        sql += morning ? u" AND (morningOrEvening is null OR morningOrEvening)"_s
                       : u" AND (morningOrEvening is null OR NOT morningOrEvening)"_s;
    // SQLite sorts null below every number, so descending order puts morning readings first and
    // those for any time last. The descending month likewise prefers a reading for this very month
    // to one for every month.
    if (morning)
        sql += u" order by morningOrEvening desc, monthOfYear desc limit 1"_s;
    else
        // Evening readings first, then readings for any time, then morning ones.
        sql += u" order by (case when morningOrEvening is null then 100 when morningOrEvening = 0 then 99 else 101 end)"
               u" asc, monthOfYear desc limit 1"_s;
    TSQLStatement st(db, sql);
    st.Bind(1, date.month()).Bind(2, date.day());
    if (!st.Next())
        return 0;
    // Written only when a row was found; on a return of 0 above, moe keeps the caller's value.
    moe = st.IsNull(1) ? tsNA : (st.Int64(1) != 0 ? tsYes : tsNo);
    return ClampId(st.Int64(0)) > 0 ? int(st.Int64(0)) : 0;
}
