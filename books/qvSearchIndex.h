#pragma once
// The search tables of a book module: content_search (the plain text of
// each topic) and bible_link_search (the verse links of each topic), which
// the book search reads. The routines are members of TModule (qvModule.h);
// this file holds what goes with them.
//
// Validity
//   A table counts as valid when its version row (search.index.ver 12,
//   search.index.ref.ver 44) is current and it holds a row; a built table
//   without any topic text gets the placeholder row (0, ""). The verdict is
//   kept in memory per module (SearchIndexMem / SearchIndexRefMem), so that
//   after the first check a valid module costs no database access.
//
// Ownership
//   The busy flag of the module decides who may build: whoever won
//   TryStartBusy. A build never waits for another one; the loser answers
//   "not valid" and tries again later.
//
// The build
//   Topics are converted one by one: RTF through the RTF reader (a fragment
//   without its header gets one, missing closing braces are added), the
//   text composed (NFC) and stored as UTF-16; the verse links become the
//   verse-link text. A topic that does not convert is tried up to three
//   times, alternating between RTF and the other editor's format. Topics
//   stored in that format ("rvf") cannot be read here: they get no rows, do
//   not count as failures, and are named in the data-error log.
//
//   The rows are first collected in temporary tables of the build's
//   connection and then copied into the module in one short transaction,
//   together with the version rows. So the module file is locked only for
//   that copy, never for the whole build: the reader can open and save
//   topics while a large module is indexed. The topics are read in slices
//   for the same reason (a long read would hold off the saves). A build
//   that stops (shut-down, the reader's No, too many failures) leaves the
//   module's tables as they were before the copy.
//
// Threads
//   On the user-interface thread the routines use the module's connection
//   and report directly. Anywhere else (RunInThread, the background scan)
//   they open a connection of their own to the file, so nothing the
//   user-interface thread writes on the module's connection ever falls into
//   a build's transaction, and the module's property list is not touched:
//   what must change there is handed over by a queued call that finds the
//   module by its Serial. No background routine ever waits for the
//   user-interface thread.
//
// Failures of background builds are counted per file, computer and
// versions in the module manager's index-error list (IdxErrFiles.list).

#include "qvFaultSeam.h"
#include "qvModule.h"

#include <QString>

#include <functional>

// The long-operation notices of the search-table builds and of the
// background indexing (the frame utilities' notices, uUtils.h): handled at
// once on the user-interface thread, queued from any other, never waited
// for.
void IndexNoticeLongOperation(const QString& text);
void IndexNoticeEndLongOperation();
void IndexNoticeMiniLongOperation(const QString& text);
void IndexNoticeMiniProgress(int position);
void IndexNoticeEndMiniLongOperation();

// Runs f on the user-interface thread without waiting: at once when called
// there, else queued. Nothing runs when there is no application object.
void RunOnUiThread(std::function<void()> f);
// The calling thread is the user-interface thread (that of the application
// object; false without one).
bool IsUiThread();

// The text of a language-file message key filled with the arguments.
QString IndexMessage(const char* key, const QStringList& args = {});

// Modules whose background build was given up in this run (shown at the
// end of the background indexing).
int IndexSearchRebuildIndexErrorCount();
void ResetIndexSearchRebuildIndexErrorCount();

#ifdef QV_FAULT_INJECTION
// Called by every build before each topic with the number of topics done
// so far, on the build's thread; a test may hold a build there or make the
// topic fail by throwing (which fails the build like a damaged file).
TFaultSeam<int>& SearchIndexRowSeam();
#endif
