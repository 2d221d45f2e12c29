#pragma once
// Which entry of a module belongs to a verse.
//
// A commentary keys each entry by a verse range in `bible_refs` (ci 0 a book
// comment, fvi 0 a chapter comment, tvi 0 a single verse); a general book
// with `verse.sync` keys passages inside its topics by ranges in `rel_refs`,
// with an anchor ("bkm:" + bookmark) in topic_pos. When a Bible view moves,
// the book views, the inline-comment renderer and the searches ask here.
//
// Commentary look-ups let the most specific entry win: among the entries of
// the book that may concern the range, the one with the highest
// fvi + ci*1000 + bi*1000000 (an entry of the chapter beats the chapter
// comment, which beats the book comment; among verse entries the latest
// start). A verse without its own entry so gets the nearest earlier entry of
// its chapter. Look-ups in `rel_refs` take the record whose ends lie nearest
// the range's ends and fall back to chapter, then book records unless the
// module's config forbids it.
//
// A module that is not verse-synchronised answers every rel_refs look-up
// with 0 or empty without touching the file. Every value is bound.

#include "qvExceptions.h"
#include "qvModule.h"
#include "qvVersification.h"

#include <QList>
#include <QString>
#include <QStringList>

// A database error inside a look-up, re-raised with the operation and the
// module named: "\"<method>\" method for module \"<title>\" raised
// exception: <class>: <message>".
QV_DECLARE_EXCEPTION(EVerseKeyError, EQvException)

struct TRelRefRec {
    int ID = 0;
    int TopicID = 0;
    QString TopicPos;
    TBCVR BCVR{};  // from fbi, fci, fvi; to fbi, tci, tvi (each clamped to 0..255)
};
using TRelRefRecs = QList<TRelRefRec>;

class TVerseKeys {
public:
    explicit TVerseKeys(TModule& module) : FModule(module) {}
    // Look-ups on another connection to the module's file (a worker
    // thread's own); only the module's fixed settings are read then.
    TVerseKeys(TModule& module, sqlite3* db) : FModule(module), FDb(db) {}

    // The best entry (commentary) or topic (verse-synchronised book) for the
    // range, 0 when none; matched is the found record's range.
    int CommentExists(const TBCVR& range, TBCVR& matched);
    int CommentExists(const TBCVR& range);
    // Per verse of the range (one element when the to verse is 0) the id of
    // the entry covering it (only entries lying wholly inside the range
    // count); Anchors the bookmark of each verse (books only).
    QList<int> CommentsExist(const TBCVR& range, QStringList& Anchors);
    // The range of an entry or of a topic's first rel_refs record.
    TBCVR GetBCV(int id);
    // Books: the topic_pos of the record CommentExists finds for that topic.
    QString GetTopicPos(int id, const TBCVR& range);
    // Books: every rel_refs record of a topic, optionally only those whose
    // topic_pos begins with the filter (stored without it). Cached by topic
    // and filter.
    TRelRefRecs GetAllRefRefRecsForTopic(int TopicID, const QString& TopicPosPrefixFilter = QString());

    // ---- Commentaries ----
    // The entry whose range is exactly the range; 0 when none, when from is
    // empty or when the to part lies in another book or chapter.
    int CommentExistExact(const TBCVR& range);
    // The narrowest entry for the from verse: its single-verse entry, else
    // the smallest range containing it.
    int CommentExistsForVerse(const TBCVR& range, TBCVR& matched);

    // The id of the rel_refs record the last book look-up found (0 none).
    int LastRecordID() const { return FLastRecordID; }

private:
    bool IsCommentary() const { return FModule.GetModType() == mtCmt; }
    sqlite3* Db() const { return FDb ? FDb : FModule.Db(); }
    [[noreturn]] void Reraise(const char* method, const std::exception& e) const;
    int BookLookup(const TBCVR& range, int topicId, TBCVR& matched, int& recordId);

    TModule& FModule;
    sqlite3* FDb = nullptr;
    int FLastRecordID = 0;
    bool FRecsCached = false;
    QString FRecsKey;
    TRelRefRecs FRecs;
};
