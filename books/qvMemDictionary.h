#pragma once
// The in-memory dictionary: a dictionary module without a file.
//
// Footnote and cross-reference texts of a rendered chapter become topics of
// such a dictionary so that the links of the document ("qv://" + id +
// "?tid=" + topic id) can open them in a popup through the ordinary module
// look-up and content path. The dictionary lives in an SQLite ":memory:"
// database with the tables of a dictionary file (topics, content and the
// subject word index), has no properties, and enters the module manager's
// in-memory list while it lives, which is how GetModule(id, mtNone, true)
// finds it.
//
// Content is RTF. Characters above 127 are stored as RTF "\u" escapes, so the
// stored bytes are plain ASCII: no code page can lose a character of a note
// written in Greek, Hebrew or any other script.
//
// Ids are "_mem_obj_" and a tick count in milliseconds; two dictionaries made
// within the same millisecond still get different ids (the later one takes
// the next free tick), so a link never opens another dictionary's topic.
//
// User-interface thread only, as every module object.

#include "qvModule.h"
#include "qvSQLite3.h"

class TMemDictionary : public TqVDictionary {
public:
    // Builds the database and enters the module manager's in-memory list
    // (when a manager exists).
    TMemDictionary();
    // Leaves the manager's list (when the manager still exists).
    ~TMemDictionary() override;

    // Removes every topic and its content.
    void Clear();
    // Adds a topic with its RTF content in one transaction; the new topic
    // id, or 0 when it could not be stored (nothing is kept then).
    int AddTopic(const QString& subj, const QString& content);

private:
    // The two inserts of AddTopic, prepared on first use and kept: a chapter
    // adds a topic per footnote. Members, so they are finalized before the
    // module closes the connection.
    TSqlStmt FInsertTopic, FInsertContent;
};
