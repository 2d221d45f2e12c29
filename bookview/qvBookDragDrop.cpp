#include "qvBookDragDrop.h"

#include "qvBookEditing.h"
#include "qvBookNames.h"
#include "qvDebug.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "qvVerseParsers.h"

#include "qvBookTopics.h"
#include "qvBookView.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QIODevice>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QTreeView>

#include <functional>
#include <optional>

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

bool IsDictionaryFamily(const TModule* md)
{
    return dynamic_cast<const TqVDictionary*>(md) != nullptr && md->GetModType() != mtPlan;
}

QString Fill(QString pattern, const QString& value)
{
    const qsizetype at = pattern.indexOf(u"%s"_s);
    if (at >= 0)
        pattern.replace(at, 2, value);
    return pattern;
}

// The children of a topic as the tree shows them: a flat list has them only
// under its root.
QList<int> ChildrenOf(const TModule* md, int id)
{
    QList<int> out;
    if (md->AlphaTree() == atsNone && id != 0)
        return out;
    const int n = md->GetChildCount(id);
    for (int i = 0; i < n; ++i)
        out.append(md->GetChildTopicId(id, i));
    return out;
}

// A step that cannot be done; its text goes into the undo question.
class EDropStep : public std::runtime_error {
public:
    explicit EDropStep(const QString& text) : std::runtime_error(text.toStdString()) {}
};

}  // namespace

// ---- Payload ----

QByteArray TTopicDragPayload::encode() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << pid << serial << ids;
    return bytes;
}

TTopicDragPayload TTopicDragPayload::decode(const QByteArray& bytes)
{
    TTopicDragPayload p;
    QDataStream in(bytes);
    in >> p.pid >> p.serial >> p.ids;
    if (in.status() != QDataStream::Ok || p.pid != QCoreApplication::applicationPid())
        return {};
    return p;
}

// ---- Rules ----

bool TopicDropMoves(bool modifierHeld, bool sameTree)
{
    return modifierHeld != sameTree;
}

bool TopicDropAccepted(const TModule* target, TTopicAttach attach, bool sameTree, bool targetInsideSelection)
{
    if (!target || target->GetModType() == mtPlan || targetInsideSelection)
        return false;
    if (!target->GetIsUserModule() && !target->IsWordStudy())
        return false;
    if (target->GetModType() == mtDct)
        return attach != TTopicAttach::FirstChild;
    if (target->GetModType() == mtCmt && sameTree)
        return false;
    return true;
}

bool SubjectRange(const QString& subject, TBCVR& range)
{
    TBCVRs found;
    QList<int> b, e;
    Utils::ParseVerseList5(subject, found, b, e, 0, 0);
    if (found.isEmpty()) {
        const int book = Utils::parseBookNameW(subject.trimmed());
        if (book >= 1 && book <= 66)
            found.append(TBCVR{_BCV(uint8_t(book), 0, 0), BCV0});
    }
    if (found.size() != 1)
        return false;
    range = found.first();
    return true;
}

// ---- The drop ----

QList<int> TTopicDrop::WithDescendants(const QList<int>& ids) const
{
    QList<int> out;
    std::function<void(int)> add = [&](int id) {
        out.append(id);
        for (int child : ChildrenOf(source, id))
            add(child);
    };
    for (int id : ids)
        add(id);
    return out;
}

QList<int> TTopicDrop::Roots(const QList<int>& ids) const
{
    const QSet<int> chosen(ids.cbegin(), ids.cend());
    QList<int> roots;
    for (int id : ids) {
        bool inside = false;
        for (int p = source->GetTopicParent(id); p && !inside; p = source->GetTopicParent(p))
            inside = chosen.contains(p);
        if (!inside)
            roots.append(id);
    }
    return roots;
}

int TTopicDrop::CopyTopic(int srcId, int relId, bool before, bool asChild)
{
    const QString subject = source->GetTopicSubject(srcId);
    TTopicContent from(*source);
    QByteArray raw;
    // A topic whose content is there but cannot be read is never copied as
    // an empty one, nor deleted by a move: the step fails before anything
    // of it is written, so the drop's undo question follows.
    if (from.ReadContentRaw(srcId, raw, true) == TTopicContent::TRead::Unreadable)
        throw EDropStep(u"The content of topic [%1] cannot be read"_s.arg(subject));
    const QString type = from.GetContentType(srcId, true);
    const QString text = TTopicContent::GetSearchText(raw, type);
    const QString refs = TTopicContent::GetSearchRefText(raw, type);
    int id = 0;
    if (auto* cmt = dynamic_cast<TCommentary*>(target)) {
        TBCVR range{};
        if (source->GetModType() == mtCmt)
            range = TVerseKeys(*source).GetBCV(srcId);
        else if (!SubjectRange(subject, range))
            throw EDropStep(u"Cannot convert [%1] to a valid verse reference."_s.arg(subject));
        id = cmt->AddEntry(range);
        if (id && !cmt->UpdateEntry(id, raw, text, refs))
            id = 0;
    } else if (auto* dct = dynamic_cast<TqVDictionary*>(target)) {
        id = dct->AddEntry(subject, raw, text, refs, relId, before, asChild, QString(), false);
    }
    if (!id)
        throw EDropStep(u"Failed to add topic"_s);
    if (!type.isEmpty() && !TTopicContent(*target).SetTopicContentType(id, type))
        throw EDropStep(u"Failed to add topic"_s);
    FNewIds.append(id);
    return id;
}

void TTopicDrop::CopySubtree(int srcId, int newId)
{
    // A general book keeps the subtree; a dictionary gets the copies as
    // siblings, each after the one before.
    const bool tree = dynamic_cast<TBook*>(target) != nullptr;
    int last = newId;
    for (int child : ChildrenOf(source, srcId)) {
        int made = 0;
        if (tree) {
            made = CopyTopic(child, newId, false, true);
        } else if (target->GetModType() == mtCmt) {
            made = CopyTopic(child, 0, false, false);
        } else {
            made = CopyTopic(child, last, false, false);
            last = made;
        }
        CopySubtree(child, made);
    }
}

bool TTopicDrop::MoveWithinTree(const QList<int>& roots)
{
    auto* dct = dynamic_cast<TqVDictionary*>(target);
    auto* book = dynamic_cast<TBook*>(target);
    if (!dct)
        return false;
    const bool inside = attach == TTopicAttach::FirstChild && book && targetTopic;
    const int parent = inside ? targetTopic : (targetTopic ? target->GetTopicParent(targetTopic) : 0);
    // Before: each goes before the target in tree order; after or as a first
    // child: in reverse, each just after the target (or first).
    QList<int> order = roots;
    if (attach != TTopicAttach::Before)
        std::reverse(order.begin(), order.end());
    for (int id : std::as_const(order)) {
        if (id == targetTopic)
            continue;
        if (book && !book->SetTopicParent(id, parent))
            throw EDropStep(u"Failed to move topic"_s);
        bool ok = true;
        if (inside) {
            const int first = ChildrenOf(target, parent).value(0);
            ok = first == id || first == 0 || dct->SetTopicOrder(id, first, true);
        } else if (targetTopic) {
            ok = dct->SetTopicOrder(id, targetTopic, attach == TTopicAttach::Before);
        } else {
            ok = dct->SetTopicOrder(id, 0, false);
        }
        if (!ok)
            throw EDropStep(u"Failed to move topic"_s);
    }
    return true;
}

TTopicDropResult TTopicDrop::Run()
{
    TTopicDropResult r;
    if (!source || !target || selection.isEmpty())
        return r;
    if (source->GetModType() == mtPlan || target->GetModType() == mtPlan)
        return r;
    if (target->GetModType() == mtDct && target->AlphaTree() >= ats1 && target->AlphaTree() <= ats3) {
        ShowMessageW(_rcw(u"rc_bookview_dnd_dct_groupinitials"_s), MB_OK | MB_ICONWARNING, owner);
        return r;
    }
    QList<int> chosen = selection;
    const bool toCmt = target->GetModType() == mtCmt;
    if (toCmt && IsDictionaryFamily(source)) {
        bool asked = false;
        QSet<int> excluded;
        for (int id : WithDescendants(selection)) {
            TBCVR range{};
            if (SubjectRange(source->GetTopicSubject(id), range))
                continue;
            if (!asked) {
                asked = true;
                if (ShowMessageW(_rcw(u"rc_bookview_dnd_cannot_convert"_s), MB_YESNO | MB_ICONQUESTION, owner) != IDYES)
                    return r;
            }
            for (int p = id; p; p = source->GetTopicParent(p))
                excluded.insert(p);
        }
        chosen.removeIf([&](int id) { return excluded.contains(id); });
    }
    if (toCmt) {
        QStringList refs;
        for (int id : WithDescendants(selection)) {
            TBCVR range{};
            if (source->GetModType() == mtCmt)
                range = TVerseKeys(*source).GetBCV(id);
            else if (!SubjectRange(source->GetTopicSubject(id), range))
                continue;
            if (TVerseKeys(*target).CommentExistExact(range))
                refs.append(GlobalUtils::VerseTextRefFromBCV(range, 3));
        }
        if (!refs.isEmpty()) {
            QString list = refs.join(u", "_s);
            if (list.size() > 500)
                list = list.left(500) + u"..."_s;
            QString text = _rcw(u"rc_bookview_dnd_cmt_exist"_s);
            text.replace(text.indexOf(u"%d"_s), 2, QString::number(refs.size()));
            text = Fill(text, list);
            if (ShowMessageW(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, owner) != IDYES)
                return r;
        }
    }
    const QList<int> roots = Roots(chosen);
    if (roots.isEmpty())
        return r;
    target->CheckSearchIndexExists(true, false, false, false);

    r.ran = true;
    FMove = TopicDropMoves(modifierHeld, sameTree);
    if (!source->GetIsUserModule() && !source->IsWordStudy())
        FMove = false;
    r.moved = FMove;
    FNewIds.clear();

    const int targetLevel = target->TransactionLevel();
    const int sourceLevel = source->TransactionLevel();
    target->BeginTransaction();
    source->BeginTransaction();
    const auto runStep = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& e) {
            const QString text = _rcw(u"rc_bookview_dnd_err"_s).replace(u"%s"_s, QString::fromUtf8(e.what()));
            if (ShowMessageW(text, MB_YESNO | MB_ICONQUESTION, owner) == IDYES)
                r.aborted = true;
        }
        ++r.steps;
    };
    if (sameTree && FMove && source == target) {
        runStep([&] { MoveWithinTree(roots); });
    } else {
        // Before: in tree order, each before the target; otherwise in
        // reverse, each at the same place, which keeps their order.
        QList<int> order = roots;
        if (attach != TTopicAttach::Before)
            std::reverse(order.begin(), order.end());
        const bool book = dynamic_cast<TBook*>(target) != nullptr;
        const bool asChild = attach == TTopicAttach::FirstChild && book && targetTopic;
        for (int id : std::as_const(order)) {
            runStep([&] {
                int made = 0;
                if (toCmt)
                    made = CopyTopic(id, 0, false, false);
                else if (asChild)
                    made = CopyTopic(id, targetTopic, false, true);
                else if (targetTopic)
                    made = CopyTopic(id, targetTopic, attach == TTopicAttach::Before, false);
                else
                    made = CopyTopic(id, 0, false, false);
                if (asChild) {
                    // the first child: before the child that was first
                    const int first = ChildrenOf(target, targetTopic).value(0);
                    if (first && first != made)
                        static_cast<TqVDictionary*>(target)->SetTopicOrder(made, first, true);
                }
                CopySubtree(id, made);
                if (FMove) {
                    // Exactly the topics copied go, deepest first. A sub-topic
                    // the tree did not show under this one (a tree grouped on
                    // initials shows every topic under its letter) was not
                    // copied: it stays, moved up to the deleted one's parent.
                    const QList<int> copied = WithDescendants({id});
                    for (auto it = copied.crbegin(); it != copied.crend(); ++it) {
                        bool gone = false;
                        if (auto* d = dynamic_cast<TqVDictionary*>(source))
                            gone = d->DeleteEntry(*it, false);
                        else
                            gone = source->DeleteEntry(*it);
                        if (!gone)
                            throw EDropStep(u"Failed to delete the source topic"_s);
                    }
                }
            });
            if (r.aborted)
                break;
        }
    }
    const auto end = [&](TModule* md, int level) {
        if (md->TransactionLevel() <= level)
            return;
        if (r.aborted) {
            md->Rollback();
            return;
        }
        try {
            md->Commit();
        } catch (const std::exception& e) {
            // A step that failed inside a nested level aborted the whole
            // transaction: nothing of the drop was kept.
            debug(u"Topic drop rolled back: "_s + QString::fromUtf8(e.what()));
            r.aborted = true;
        }
    };
    end(source, sourceLevel);
    if (r.aborted && target->TransactionLevel() > targetLevel)
        target->Rollback();
    else
        end(target, targetLevel);
    for (TModule* md : {target, source}) {
        try {
            md->LoadTopics(true, md->AlphaTree());
        } catch (const std::exception& e) {
            debug(u"Topic drop: topics not reloaded: "_s + QString::fromUtf8(e.what()));
        }
        if (source == target)
            break;
    }
    r.newIds = r.aborted ? QList<int>() : FNewIds;
    return r;
}

// ---- The topics tree's drag and drop ----

namespace {

// The attach mode at a point of a row: its top quarter above the node, its
// bottom quarter below it, the rest on it; below the last row: none.
TTopicAttach AttachAt(QTreeView* vt, QPoint pos, QModelIndex& at)
{
    at = vt->indexAt(pos);
    if (!at.isValid())
        return TTopicAttach::None;
    const QRect r = vt->visualRect(at);
    if (pos.y() < r.top() + r.height() / 4)
        return TTopicAttach::Before;
    if (pos.y() >= r.bottom() - r.height() / 4)
        return TTopicAttach::After;
    return TTopicAttach::FirstChild;
}

class TTopicsDragDrop : public TBookViewFilter {
public:
    explicit TTopicsDragDrop(TFmBookView* view) : TBookViewFilter(view) { setObjectName(u"qvTopicsDnD"_s); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QTreeView* vt = FView->fmTopics->vt;
        if (watched != vt->viewport())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton)
                FPressAt = me->position().toPoint();
            break;
        }
        // No reset on a release: a press that follows a click within the
        // double-click time comes with a release of its own right after it
        // (seen with X), while the button is still down and the drag goes
        // on. Moves with the button down reach the viewport only after a
        // press on it (the press grabs the mouse), so a press is never
        // stale.
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if ((me->buttons() & Qt::LeftButton) && FPressAt &&
                (me->position().toPoint() - *FPressAt).manhattanLength() >= QApplication::startDragDistance()) {
                FPressAt.reset();
                StartDrag();
                return true;
            }
            break;
        }
        case QEvent::DragEnter: {
            // Entering takes any drag of topics: a refused enter would keep
            // the moves that follow from the tree, and the place decides.
            auto* de = static_cast<QDragEnterEvent*>(event);
            if (Payload(de).serial != 0)
                de->acceptProposedAction();
            else
                de->ignore();
            return true;
        }
        case QEvent::DragMove: {
            auto* de = static_cast<QDragMoveEvent*>(event);
            if (Accepts(de))
                de->acceptProposedAction();
            else
                de->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(event);
            if (Accepts(de)) {
                de->acceptProposedAction();
                Drop(de);
            }
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    void StartDrag()
    {
        TModule* md = FView->fmTopics->Module();
        if (!md || md->GetModType() == mtPlan)
            return;
        const QList<int> ids = FView->fmTopics->TakeDragSelection();
        if (ids.isEmpty())
            return;
        TTopicDragPayload p{QCoreApplication::applicationPid(), md->Serial(), ids};
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kTopicsMimeType), p.encode());
        auto* drag = new QDrag(FView->fmTopics->vt->viewport());
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }

    static TTopicDragPayload Payload(QDropEvent* de)
    {
        if (!de->mimeData()->hasFormat(QString::fromLatin1(kTopicsMimeType)))
            return {};
        TTopicDragPayload p = TTopicDragPayload::decode(de->mimeData()->data(QString::fromLatin1(kTopicsMimeType)));
        return TModule::FromSerial(p.serial) ? p : TTopicDragPayload{};
    }

    bool Accepts(QDropEvent* de) const
    {
        const TTopicDragPayload p = Payload(de);
        TModule* src = TModule::FromSerial(p.serial);
        if (!src || src->GetModType() == mtPlan)
            return false;
        QTreeView* vt = FView->fmTopics->vt;
        QModelIndex at;
        const TTopicAttach attach = AttachAt(vt, de->position().toPoint(), at);
        const bool same = de->source() == vt->viewport();
        bool inside = false;
        if (same && at.isValid()) {
            const QSet<int> chosen(p.ids.cbegin(), p.ids.cend());
            for (QModelIndex i = at; i.isValid() && !inside; i = i.parent())
                inside = chosen.contains(FView->fmTopics->Model()->TopicId(i));
        }
        return TopicDropAccepted(FView->fmTopics->Module(), attach, same, inside);
    }

    void Drop(QDropEvent* de)
    {
        const TTopicDragPayload p =
            TTopicDragPayload::decode(de->mimeData()->data(QString::fromLatin1(kTopicsMimeType)));
        QTreeView* vt = FView->fmTopics->vt;
        QModelIndex at;
        TTopicDrop drop;
        drop.source = TModule::FromSerial(p.serial);
        drop.selection = p.ids;
        drop.target = FView->fmTopics->Module();
        drop.attach = AttachAt(vt, de->position().toPoint(), at);
        drop.targetTopic = at.isValid() ? FView->fmTopics->Model()->TopicId(at) : 0;
        drop.sameTree = de->source() == vt->viewport();
        drop.modifierHeld = de->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        drop.owner = FView;
        TFmBookView* srcView = nullptr;
        for (QObject* o = de->source(); o && !srcView; o = o->parent())
            srcView = qobject_cast<TFmBookView*>(o);
        // The words of both readers go to their topics first: a move copies
        // what is stored and deletes the rest. Where one cannot be stored
        // (the store said why), nothing is dropped and the words stay.
        if (!FView->SaveReaderContent() || (srcView && srcView != FView && !srcView->SaveReaderContent()))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const TTopicDropResult r = drop.Run();
        QApplication::restoreOverrideCursor();
        if (r.ran)
            TopicDropDone(FView, srcView, drop, r);
    }

    std::optional<QPoint> FPressAt;
};

}  // namespace

void TopicDropDone(TFmBookView* target, TFmBookView* source, const TTopicDrop& drop, const TTopicDropResult& r)
{
    target->RefreshIfNeeded(drop.target, false);
    // A move took the topics out of the source module: the view they came
    // from makes its tree again, or their rows stay behind empty.
    if (source && source != target && r.moved && !r.aborted)
        source->RefreshIfNeeded(drop.source, false);
    if (!r.newIds.isEmpty())
        target->fmTopics->SetTopicID(r.newIds.first());
    target->fmTopicsDndOccured(source, target, drop.source, drop.target);
}

void SetReorganization(TFmBookView* view, bool Enable)
{
    QTreeView* vt = view->fmTopics->vt;
    vt->setSelectionMode(Enable ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    vt->viewport()->setAcceptDrops(Enable);
    QObject* dnd = view->findChild<QObject*>(u"qvTopicsDnD"_s, Qt::FindDirectChildrenOnly);
    if (Enable && !dnd)
        vt->viewport()->installEventFilter(new TTopicsDragDrop(view));
    else if (!Enable && dnd)
        delete dnd;
}
