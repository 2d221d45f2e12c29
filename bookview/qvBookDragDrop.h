#pragma once
// Moving and copying topics by drag and drop between topic trees.
//
// A drag carries, inside this program only, the module and the topic ids of
// the source tree's selection (TTopicDragPayload as the MIME type
// kTopicsMimeType; another process reading it finds a different process id
// and refuses it). The target tree's frame decides whether it accepts the
// drop (TopicDropAccepted) and runs it (TTopicDrop::Run).
//
// A drop
//   * within one tree with no modifier moves topics: their parent and their
//     order among their new siblings are stored in the module;
//   * between trees copies each topic with its whole subtree into the
//     target module as new topics (a commentary entry keyed to the range
//     read from the subject when the target is a commentary) and, on a
//     move (a modifier between trees) from a module of the reader's own,
//     deletes the source topics;
//   * never changes a published module, never gives or takes reading-plan
//     topics, and never places topics into a dictionary whose tree groups
//     them by initials.
//
// All or nothing: one transaction on the target module and, nested inside
// it or beside it, one on the source module. A step that fails asks whether
// to undo the whole drop; Yes rolls both back. The reader's questions (the
// subjects that are not verse references, comments to be overwritten, the
// error) are asked through ShowMessageW.
//
// User-interface thread only; one drop at a time.

#include "qvVersification.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;
class TFmBookView;
class TModule;

inline constexpr char kTopicsMimeType[] = "application/x-quorvel-topics";

// The dragged topics: the source module (by its run serial) and the
// selected topic ids in tree order.
struct TTopicDragPayload {
    qint64 pid = 0;  // the process that made it
    quint64 serial = 0;
    QList<int> ids;
    QByteArray encode() const;
    // Empty (serial 0) for bytes of another process or of no payload.
    static TTopicDragPayload decode(const QByteArray& bytes);
};

enum class TTopicAttach { Before, FirstChild, After, None };

// Move when no modifier and the same tree, or a modifier and another tree.
bool TopicDropMoves(bool modifierHeld, bool sameTree);

// Whether the target accepts the drop: a module that is the reader's own
// (or the word-study dictionary), not a reading plan; a dictionary only
// between nodes; a commentary never from its own tree; never onto a node
// inside the dragged selection.
bool TopicDropAccepted(const TModule* target, TTopicAttach attach, bool sameTree, bool targetInsideSelection);

// The one range a subject names: references, or a book name alone for the
// whole book; nothing when it names none or more than one.
bool SubjectRange(const QString& subject, TBCVR& range);

struct TTopicDropResult {
    bool ran = false;      // got past the checks
    bool aborted = false;  // undone as a whole
    bool moved = false;
    QList<int> newIds;     // new topics of the target, in the order made
    int steps = 0;
};

class TTopicDrop {
public:
    TModule* source = nullptr;
    QList<int> selection;  // the source tree's selected ids, in tree order
    TModule* target = nullptr;
    int targetTopic = 0;  // the node dropped at; 0: the tree's root
    TTopicAttach attach = TTopicAttach::None;
    bool sameTree = false;
    bool modifierHeld = false;
    QWidget* owner = nullptr;  // of the questions

    TTopicDropResult Run();

private:
    QList<int> WithDescendants(const QList<int>& ids) const;
    QList<int> Roots(const QList<int>& ids) const;
    int CopyTopic(int srcId, int relId, bool before, bool asChild);
    void CopySubtree(int srcId, int newId);
    bool MoveWithinTree(const QList<int>& roots);

    bool FMove = false;
    QList<int> FNewIds;
};

// What the views do after a drop that got past its checks: the target
// view's tree made again with its first new topic selected, the source
// view's tree made again after a move out of it, and the views showing
// either module told (TFmBookView::fmTopicsDndOccured).
void TopicDropDone(TFmBookView* target, TFmBookView* source, const TTopicDrop& drop, const TTopicDropResult& r);

// Lets the reader drag topics out of the view's topics tree and drop them
// on it: several nodes may be selected, and a drop runs TTopicDrop, rebuilds
// the trees and tells the views (TFmBookView::fmTopicsDndOccured).
void SetReorganization(TFmBookView* view, bool Enable);
