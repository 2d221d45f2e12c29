#pragma once
// Helpers over rich-text documents (qvRichDoc.h) that every view uses: the
// word at a document position, checkpoint subjects and the searches and cuts
// built on them, and importing an HTML fragment. The generic walks (all
// items including table cells, marked links made plain, the choice of
// complex-script rendering) live beside the model in core/qvRichWalk.h and
// come with this header.
//
// Checkpoint subjects. A checkpoint's tag is a comma-separated list of
// name=value pairs; its subject is the value of "subject" (so a topic's
// bookmark "Intro" may be tagged "subject=Intro,level=1"). Searches by name
// try the names first and subjects in a second pass.
//
// HTML fragments come from module files. They are imported through a
// QTextDocument whose resource loading is ours: pictures (and style sheets)
// are read only from local files inside the module's folder, never from the
// network, from absolute paths elsewhere, through ".." or through a link
// that leads out of the folder. Links are kept as link items whose tag is
// the target; nothing is opened while importing.
//
// Widget-free except RVGoToCheckpoint, which scrolls a QTextEdit. All of it
// runs on the thread that owns the document.

#include "qvRichDoc.h"
#include "qvRichWalk.h"

#include <QString>

#include <functional>
#include <optional>

class QTextEdit;

// The word at a document position: letters, digits, combining marks and
// "-", continued across items of the same line and the same
// sub/superscript kind. Empty for a position outside text.
QString RvGetWordAt(const QTextDocument* doc, int position);
// The same for a view's cursor: its selected text when it has a selection.
QString RvGetWordAt(const QTextCursor& viewCursor, int position);

// The value of "subject" in a checkpoint tag of name=value pairs.
QString RVCheckpointSubject(const QString& tag);

struct TRvBookmark {
    QString name;     // the checkpoint's name
    QString subject;  // the subject of its tag
    TRichPart part;   // where it stands
    int itemNo = -1;  // its item (the part's item count: at the end of the part)
};
// Every checkpoint of the part, cells entered where they stand.
QList<TRvBookmark> RVEnumerateAllBookmarks(const TRichPart& part);

// The first checkpoint named name, else the first whose subject is name.
std::optional<TRichCheckpointAt> RVFindCheckpoint(const TRichPart& part, const QString& name);

// New bottom margin that lets a checkpoint at y reach the top of the view:
// D document height, C client height, B current and B0 original bottom
// margin.
qreal RVBottomMarginToReach(qreal y, qreal D, qreal C, qreal B, qreal B0);
// Scrolls the view to the checkpoint named name (names first, subjects in a
// second pass), centred when asked, growing the bottom margin of the
// document's root frame when the end of the document would stop the
// checkpoint short of the top and giving back orgBottomMargin otherwise.
// False when there is no such checkpoint or the view has no rich document.
bool RVGoToCheckpoint(QTextEdit* view, const QString& name, qreal orgBottomMargin, bool centre);

// Cuts the document down to the items from the checkpoint named first up to
// the item before the next checkpoint named second ("_NEXT_": any
// checkpoint; when none follows, to the end of the first one's part). False,
// and nothing changed, when first or second is not found, or when the two
// lie in different parts.
bool RVCropBetweenCheckpoints(TRichDoc& doc, const QString& first, const QString& second);

// Replaces the document's content with the HTML fragment. Pictures (and
// style sheets) load only from files inside serverRoot (none when it is
// empty). The text style 0 of the document gives the default font.
void RVAddHtmlUtf8(TRichDoc& doc, const QString& html, const QString& serverRoot);

// The local file a resource reference of module HTML may read, or an empty
// string when it must not be read.
QString RVResolveModuleResource(const QString& serverRoot, const QUrl& url);
