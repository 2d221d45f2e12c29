#pragma once
// Making new module files and editing the entries of the reader's modules.
//
// The operations are members of the module classes (qvModule.h:
// TqVDictionary::Create and AddEntry & co., TBook::SetTopicParent,
// TCommentary::Create and its entry editing); this file holds what goes with
// them.
//
// Creation
//   CreateModuleFile (qvModuleFormat.h) makes the file complete or not at
//   all. The creating functions then open it, build its subject index (the
//   kinds with topics) and check its search tables. Should any of these
//   steps fail, the module is closed and its file deleted before the error
//   is raised: a caller never holds a module without its tables, and the
//   next start's scan finds no half-made file. A general book and a media
//   file are written with their final type and id ("ug_", "um_") at once;
//   they never pass through a dictionary's rows.
//
// Topic order
//   Every row of `topics` has a parent (pid, 0 = top level) and a rel_order
//   that is global to the file; siblings are shown by ascending rel_order. A
//   new topic first gets rel_order = its id. Placing a topic just after
//   another shifts every greater rel_order up by one and gives the topic
//   the other's value + 1; placing it before shifts the other's value and
//   every greater one and gives the topic the other's value. So the placed
//   topic lands between its neighbour and whatever followed it, on every
//   level at once. A first child is not placed: it keeps its id as its
//   rel_order, which may equal another topic's elsewhere in the file but no
//   sibling's, as it has none. The loaded tree follows a move only after
//   the file took it.
//
// Aliases
//   An alias entry has content type "meta" and, as its content, the
//   uncompressed meta record "meta=_qvmgc_", "type=link", "id=<target>" and
//   optionally "anchor=<bookmark>", joined by CR LF (qvTopicContent.h). An
//   alias is only ever made for a topic that exists. Writing an alias's
//   content writes its target's.
//
// All or nothing
//   Each editing operation runs in one module transaction; a failure rolls
//   it back and answers 0 or false. Inside a caller's own module
//   transaction the failure makes that transaction's commit roll back and
//   raise (TModule's transactions).
//
// Content
//   The program's editor stores RTF: content written through UpdateEntry
//   makes the topic's content type "rtf". While a search table is valid
//   (SearchIndexMem / SearchIndexRefMem 1) an edit writes the topic's row
//   in the same transaction, so the table stays valid without a rebuild.
//
// User-interface thread only, on the module's own connection.

#include <QByteArray>
#include <QString>

// The search-table bytes of a topic's plain text: its UTF-16 code units,
// two bytes each, as the book search reads content_search.
QByteArray SearchTextBytes(const QString& text);
