// Topic management in the reader's own modules: new topics (a commentary
// entry keyed to a verse range, a dictionary or book topic placed beside or
// under the current one), renaming, re-keying and deleting, and bringing
// this and other views up to date after topics changed.
//
// Deleting several topics runs in one module transaction: each deletion
// nests inside it (a SAVEPOINT of the connection), and the first one that
// fails rolls everything back, so the module is either without all of them
// or exactly as it was.
//
// Every command reports a failure of the module with one localized message
// and tells the other views through OnTopicsAddedOrDeleted.

#include "qvBookEditing.h"
#include "qvWaitBox.h"
#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvDebug.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvRichViewEditEx.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "uFrmEntryDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A null module gives false: the cast of null stays null and && stops before GetModType. Modules
// of type mtPlan are left out even when their object is a TqVDictionary.
bool IsDictionaryKind(const TModule* md)
{
    return dynamic_cast<const TqVDictionary*>(md) != nullptr && md->GetModType() != mtPlan;
}

bool IsWritable(const TModule* md)
{
    return IsWritableModule(md);
}

// Replaces just the first %s. The value goes in after the search, so a %s inside the value stays
// as it is; a pattern without the mark comes back unchanged.
QString Fill(QString pattern, const QString& value)
{
    const qsizetype at = pattern.indexOf(u"%s"_s);
    if (at >= 0)
        pattern.replace(at, 2, value);
    return pattern;
}

// The rows from the root down to index: tree order is their order.
QList<int> PathOf(QModelIndex index)
{
    QList<int> rows;
    for (; index.isValid(); index = index.parent())
        rows.prepend(index.row());
    return rows;
}

// A topic of the module's file, not a node made only for the tree.
bool IsStoredTopic(const TModule* md, int tid)
{
    return md && tid != 0 && !md->IsMemoryNodeOnly(tid);
}

}  // namespace

// Reloads the topics with the module's present AlphaTree setting. A failed reload is logged and
// the tree is assigned all the same, so the commands below call this without a handler of their
// own.
void TFmBookView::RebuildTopicsTree(TModule* md)
{
    try {
        md->LoadTopics(true, md->AlphaTree());
    } catch (const std::exception& e) {
        debug(u"Book view: topics of \"%1\" not reloaded: %2"_s.arg(md->ModuleID(), QString::fromUtf8(e.what())));
    }
    if (md == FCurModule)
        AssignTopicsTree(md);
}

// Visibility follows the kind of module and whether it may be written, the enabled state whether a
// stored topic is shown. A node made just for the tree counts as no topic, because IsStoredTopic
// refuses it.
void TFmBookView::cmdEditModulePopup()
{
    TModule* M = FCurModule;
    const bool valid = IsStoredTopic(M, FCurTopicID);
    const bool writable = IsWritable(M);
    actNewTopic->setEnabled(M != nullptr);
    actNewTopic->setVisible(writable);
    actNewTopicCmt->setVisible(M && M->GetIsUserModule());
    actDeleteSelTopics->setEnabled(M && valid);
    actDeleteSelTopics->setVisible(writable);
    actUpdateTopicSubject->setEnabled(IsDictionaryKind(M) && valid);
    actUpdateTopicSubject->setVisible(IsDictionaryKind(M) && writable);
    actUpdateTopicVREF->setEnabled(M && M->GetModType() == mtCmt && valid);
    actUpdateTopicVREF->setVisible(M && M->GetModType() == mtCmt && M->GetIsUserModule());
    // Goes last, since it hides actNewTopicCmt and shows it again only when the current range has
    // no entry yet; its answer replaces the visibility set above.
    actNewTopicCmtUpdate();
}

// Offers a new commentary entry for the range the view stands at. The action is hidden first, so
// each early return, a failed look-up among them, leaves it hidden; it comes back when no entry
// has exactly this range.
void TFmBookView::actNewTopicCmtUpdate()
{
    actNewTopicCmt->setVisible(false);
    TModule* M = FCurModule;
    if (!M || M->GetModType() != mtCmt || FCurBV_BCVR.fBCV.isZero())
        return;
    int exact = 0;
    try {
        exact = TVerseKeys(*M).CommentExistExact(FCurBV_BCVR);
    } catch (const std::exception& e) {
        debug(u"Book view: entry look-up: "_s + QString::fromUtf8(e.what()));
        return;
    }
    if (exact)
        return;
    actNewTopicCmt->setVisible(M->GetIsUserModule());
    actNewTopicCmt->setText(Fill(_rcw(u"rc_bookview_newtopic"_s), GlobalUtils::VerseTextRefFromBCV(FCurBV_BCVR, 1)));
}

// Asks for a verse range in a commentary, or for a subject and a place in a dictionary or book.
// The changed text of the shown topic is stored before the dialog opens, as a successful add ends
// by displaying another topic.
void TFmBookView::actNewTopicExecute()
{
    TModule* M = FCurModule;
    if (!M) {
        ShowMessageW(_rcw(u"rc_bookview_newtopicchoose"_s), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    if (!IsWritable(M))
        return;
    if (!SaveReaderContent())
        return;  // the changed topic stays, with the message why
    TBusyCursor busy;
    if (auto* cmt = dynamic_cast<TCommentary*>(M)) {
        TfrmNewComment* dlg = TfrmNewComment::Instance(window());
        if (ExecEditDialog(*dlg) == QDialog::Accepted && !dlg->BCVR.fBCV.isZero()) {
            const TBCVR R = dlg->BCVR;
            int existing = 0;
            try {
                existing = TVerseKeys(*M).CommentExistExact(R);
            } catch (const std::exception& e) {
                debug(u"Book view: entry look-up: "_s + QString::fromUtf8(e.what()));
            }
            if (existing) {
                DisplayTopic(existing, M, true);
                reader->setFocus();
            } else {
                int id = 0;
                try {
                    id = cmt->AddEntry(R);
                } catch (const std::exception& e) {
                    debug(u"Book view: entry not added: "_s + QString::fromUtf8(e.what()));
                }
                if (id) {
                    RebuildTopicsTree(M);
                    Q_EMIT OnCmtTopicUpdated(this, M, R);
                    DisplayTopic(id, M, true);
                    reader->setReadOnly(false);
                    reader->document()->setModified(true);
                    reader->setFocus();
                } else {
                    ShowMessageW(_rcw(u"rc_bookview_addtopicerr"_s), MB_OK | MB_ICONERROR, this);
                }
            }
        }
    } else if (auto* dct = dynamic_cast<TqVDictionary*>(M)) {
        TfrmNewDctEntry* dlg = TfrmNewDctEntry::Instance(window());
        // Zero when no stored topic is shown. Before, after and child are relative to this topic,
        // so without it the three choices are disabled.
        const int cur = IsStoredTopic(M, FCurTopicID) ? FCurTopicID : 0;
        const bool book = dynamic_cast<TBook*>(M) != nullptr;
        dlg->optBefore->setEnabled(cur != 0);
        dlg->optAfter->setEnabled(cur != 0);
        dlg->optChild->setEnabled(cur != 0 && book);
        // The dialog comes from Instance and may still have the child choice checked from an
        // earlier use. When the current module or topic doesn't allow it, the choice falls back to
        // after.
        if (!dlg->optChild->isEnabled() && dlg->optChild->isChecked())
            dlg->optAfter->setChecked(true);
        dlg->lblCurTopic->setEnabled(cur != 0);
        dlg->lblCurTopicDescr->setEnabled(cur != 0);
        dlg->lblCurTopicDescr->setText(cur ? M->GetTopicSubject(cur) : u"[ - ]"_s);
        if (ExecEditDialog(*dlg) == QDialog::Accepted) {
            const bool asChild = book && dlg->optChild->isChecked() && cur != 0;
            const int id = dct->AddEntry(dlg->txtSubject->text(), QByteArray(), QString(), QString(), cur,
                                         dlg->optBefore->isChecked(), asChild, QString(), true);
            if (id) {
                RebuildTopicsTree(M);
                DisplayTopic(id, M, true);
                reader->setFocus();
            } else {
                ShowMessageW(_rcw(u"rc_bookview_addtopicerr"_s), MB_OK | MB_ICONERROR, this);
            }
        }
    }
    // Reached after a cancelled dialog and after a failed add too, so receivers can't take the
    // signal as proof of a new topic.
    Q_EMIT OnTopicsAddedOrDeleted(this, nullptr, nullptr, M);
}

void TFmBookView::OpenEntryForWriting()
{
    // A big entry is still being read: the reader holds the wait, which is
    // nothing to write in, and the entry comes editable by itself.
    if (!TopicLoading()) {
        reader->setReadOnly(false);
        reader->document()->setModified(true);
    }
    reader->setFocus();
}

// Adds an entry for the view's own range without a dialog. It makes no look-up for an existing
// entry: actNewTopicCmtUpdate does that when it decides whether to show the action.
void TFmBookView::actNewTopicCmtExecute()
{
    auto* cmt = dynamic_cast<TCommentary*>(FCurModule);
    if (!cmt || FCurBV_BCVR.fBCV.isZero())
        return;
    if (!SaveReaderContent())
        return;  // the changed topic stays, with the message why
    const TBCVR R = FCurBV_BCVR;
    int id = 0;
    try {
        id = cmt->AddEntry(R);
    } catch (const std::exception& e) {
        debug(u"Book view: entry not added: "_s + QString::fromUtf8(e.what()));
    }
    if (!id) {
        ShowMessageW(_rcw(u"rc_bookview_addtopicerr"_s), MB_OK | MB_ICONERROR, this);
        return;
    }
    RebuildTopicsTree(cmt);
    Q_EMIT OnCmtTopicUpdated(this, cmt, R);
    DisplayTopic(id, cmt, true);
    OpenEntryForWriting();
}

// Renames the shown topic through a dialog filled with its present subject. Without a module there
// is a message; a module of another kind or a topic that isn't stored ends the command silently.
void TFmBookView::actUpdateTopicSubjectExecute()
{
    TModule* M = FCurModule;
    if (!M) {
        ShowMessageW(_rcw(u"rc_bookview_updtopicchoose"_s), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    auto* dct = dynamic_cast<TqVDictionary*>(M);
    if (!dct || !IsDictionaryKind(M) || !IsStoredTopic(M, FCurTopicID))
        return;
    if (!SaveReaderContent())
        return;  // the changed topic stays, with the message why
    TfrmUpdateSubject* dlg = TfrmUpdateSubject::Instance(window());
    dlg->txtSubject->setText(M->GetTopicSubject(FCurTopicID));
    if (ExecEditDialog(*dlg) != QDialog::Accepted)
        return;
    const QString subject = dlg->txtSubject->text();
    if (dct->UpdateEntry(FCurTopicID, subject, QByteArray(), QString(), QString(), true, false)) {
        edtTopics->setEditText(subject);
        // Repainting is enough for the tree: its model asks the module for the subject at each
        // paint, and the nodes keep no subjects.
        if (dckPnlBookContents->isVisible())
            fmTopics->vt->viewport()->update();
        Q_EMIT OnDisplayedTopic(this, M, FCurTopicID);
    } else {
        ShowMessageW(_rcw(u"rc_bookview_updtopicerr"_s), MB_OK | MB_ICONERROR, this);
    }
}

// Gives the shown entry another verse range, with the dialog for new entries filled with the
// present one. If that range can't be read, the failure is logged and the dialog still opens.
void TFmBookView::actUpdateTopicVREFExecute()
{
    auto* cmt = dynamic_cast<TCommentary*>(FCurModule);
    if (!cmt || !IsStoredTopic(cmt, FCurTopicID))
        return;
    if (!SaveReaderContent())
        return;  // the changed topic stays, with the message why
    const int tid = FCurTopicID;
    TfrmNewComment* dlg = TfrmNewComment::Instance(window());
    try {
        dlg->InitialText = GlobalUtils::VerseTextRefFromBCV(TVerseKeys(*cmt).GetBCV(tid), 1);
    } catch (const std::exception& e) {
        debug(u"Book view: range of entry not read: "_s + QString::fromUtf8(e.what()));
    }
    if (ExecEditDialog(*dlg) != QDialog::Accepted || dlg->BCVR.fBCV.isZero())
        return;
    const TBCVR R = dlg->BCVR;
    int existing = 0;
    try {
        existing = TVerseKeys(*cmt).CommentExistExact(R);
    } catch (const std::exception& e) {
        debug(u"Book view: entry look-up: "_s + QString::fromUtf8(e.what()));
    }
    // The entry found isn't compared with tid, so confirming the range the topic already has also
    // ends with this message and no change.
    if (existing) {
        ShowMessageW(Fill(_rcw(u"rc_bookview_updvref"_s), GlobalUtils::VerseTextRefFromBCV(R, 1)),
                     MB_OK | MB_ICONWARNING, this);
        return;
    }
    if (!cmt->UpdateEntry(tid, R)) {
        ShowMessageW(_rcw(u"rc_bookview_updvreferr"_s), MB_OK | MB_ICONERROR, this);
        return;
    }
    RebuildTopicsTree(cmt);
    DisplayTopic(tid, cmt, true);
    SyncTopicTree(tid);
    reader->setFocus();
    Q_EMIT OnCmtTopicUpdated(this, cmt, R);
    Q_EMIT OnDisplayedTopic(this, cmt, tid);
}

// Chooses the edit by the kind of module: the subject for dictionaries and books, the verse range
// otherwise. It sets the enabled state itself, because cmdEditModulePopup may not have run for
// this topic.
void TFmBookView::UpdateCurrentTopicSubject()
{
    if (!FCurModule || !FCurTopicID)
        return;
    if (IsDictionaryKind(FCurModule)) {
        actUpdateTopicSubject->setEnabled(true);
        actUpdateTopicSubjectExecute();
    } else {
        actUpdateTopicVREF->setEnabled(IsStoredTopic(FCurModule, FCurTopicID));
        if (actUpdateTopicVREF->isEnabled())
            actUpdateTopicVREFExecute();
    }
}

// Deletes the topics selected in the visible tree, or else the current one. Questions come first,
// then the neighbour to show afterwards is chosen, then the deletions run, and last the tree and
// the reader follow the result.
void TFmBookView::DeleteSelTopics(Qt::KeyboardModifiers mods)
{
    TModule* M = FCurModule;
    if (!M) {
        ShowMessageW(_rcw(u"rc_bookview_deltopicselmod"_s), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    if (!IsWritable(M))
        return;
    if (!FCurTopicID) {
        ShowMessageW(_rcw(u"rc_bookview_deltopicchoose"_s), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    // Ctrl, Shift and Alt held together skip the last confirmation; the question about subtopics
    // in a book is asked regardless.
    const bool noQuestion = (mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier) && (mods & Qt::AltModifier);

    QList<int> ids;
    if (dckPnlBookContents->isVisible() && fmTopics->vt->selectionModel()) {
        QModelIndexList rows = fmTopics->vt->selectionModel()->selectedRows();
        // Selected rows come in no set order. Row paths compare element by element, so 1 comes
        // before 1,0 and that before 2: a parent precedes its children, and first and last below
        // mean the ends in the tree.
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return PathOf(a) < PathOf(b); });
        for (const QModelIndex& i : std::as_const(rows))
            ids.append(fmTopics->Model()->TopicId(i));
    }
    if (ids.isEmpty())
        ids.append(FCurTopicID);
    if (ids.size() == 1 && ids.first() == 0)
        return;
    // The changed topic, unless it goes itself, is stored first; when it
    // cannot be, nothing is deleted.
    if (!ids.contains(FCurTopicID) && !SaveReaderContent())
        return;

    bool subTopicsAlso = true;
    if (dynamic_cast<TBook*>(M)) {
        const bool anyChildren =
            std::any_of(ids.cbegin(), ids.cend(), [M](int id) { return M->GetTopicHasChildren(id); });
        if (anyChildren) {
            const int answer = ShowMessageW(_rcw(u"rc_bookview_deltopic_subtopic"_s),
                                            MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, this);
            if (answer == IDCANCEL)
                return;
            subTopicsAlso = answer == IDYES;
        }
    }
    if (!noQuestion) {
        QString text = _rcw(u"rc_bookview_deltopic_ask"_s).replace(u"%d"_s, QString::number(ids.size()));
        if (ids.size() == 1)
            text = u"["_s + M->GetTopicSubject(ids.first()).trimmed() + u"]\n\n"_s + text;
        if (ShowMessageW(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this) != IDYES)
            return;
    }

    TBusyCursor busy;
    // Nothing of the deleted topics may be written back afterwards.
    reader->document()->setModified(false);
    // Chosen while the topics still exist, since a deleted one has no neighbours to ask for. With
    // 4 to 8 in order and 5, 6, 7 going, 4 is shown; if 5 were the first topic, it would be 8.
    // Zero in the end means that no neighbour remains.
    int show = M->GetPrevTopicID(ids.first(), true);
    if (!show || ids.contains(show))
        show = M->GetNextTopicID(ids.last(), true);
    if (ids.contains(show))
        show = 0;

    auto* cmt = dynamic_cast<TCommentary*>(M);
    auto* dct = dynamic_cast<TqVDictionary*>(M);
    QList<TBCVR> ranges;
    bool ok = true;
    // The depth before BeginTransaction tells the handler whether a level is still open. From 0 it
    // rises to 1; if a deletion raises, 1 is above 0 and the rollback runs, but after a Commit
    // that has already rolled back it doesn't run twice.
    const int level = M->TransactionLevel();
    try {
        M->BeginTransaction();
        for (int id : std::as_const(ids)) {
            if (cmt) {
                // Read before the entry goes, because the signals sent after the commit need its
                // range.
                const TBCVR r = TVerseKeys(*M).GetBCV(id);
                if (!cmt->DeleteEntry(id)) {
                    ok = false;
                    break;
                }
                ranges.append(r);
            } else if (dct && !dct->DeleteEntry(id, subTopicsAlso)) {
                ok = false;
                break;
            }
        }
        if (ok)
            M->Commit();  // raises, rolled back, when a nested level failed
        else
            M->Rollback();
    } catch (const std::exception& e) {
        debug(u"Book view: topics not deleted: "_s + QString::fromUtf8(e.what()));
        ok = false;
        if (M->TransactionLevel() > level)
            M->Rollback();
    }
    // The topics in memory may no longer match the rolled back module, so they are loaded again
    // even though nothing was deleted.
    if (!ok) {
        RebuildTopicsTree(M);
        ShowMessageW(_rcw(cmt ? u"rc_bookview_deltopicerr"_s : u"rc_bookview_deltopicerr2"_s), MB_OK | MB_ICONERROR,
                     this);
    } else if (cmt) {
        for (const TBCVR& r : std::as_const(ranges))
            Q_EMIT OnCmtTopicUpdated(this, M, r);
        RebuildTopicsTree(M);
        reader->Clear();
        EndReaderDrawing();
        edtTopics->setEditText(QString());
        // Stays zero when there is no neighbour or its range can't be read; then the view shows
        // its state for no comments instead of a topic.
        TBCVR showRange{};
        if (show) {
            try {
                showRange = TVerseKeys(*M).GetBCV(show);
            } catch (const std::exception& e) {
                debug(u"Book view: range not read: "_s + QString::fromUtf8(e.what()));
            }
        }
        if (show && !showRange.fBCV.isZero()) {
            DisplayTopic(show, M, true);
        } else {
            FCurTopicID = 0;
            DisplayNoUserCommentsExist(0, BCVR0);
        }
    } else {
        RebuildTopicsTree(M);
        if (show) {
            DisplayTopic(show, M, true);
        } else {
            FCurTopicID = 0;
            reader->Clear();
            EndReaderDrawing();
            edtTopics->setEditText(QString());
        }
        reader->setFocus();
    }
    Q_EMIT OnTopicsAddedOrDeleted(this, nullptr, nullptr, M);
}

// Reloads topics and text for dictionaries and books; for other modules just the signal is sent.
void TFmBookView::ReloadTopicsTree()
{
    TModule* M = FCurModule;
    if (M && IsDictionaryKind(M)) {
        RebuildTopicsTree(M);
        if (FCurTopicID)
            DisplayTopic(FCurTopicID, M, true);
        reader->setFocus();
    }
    Q_EMIT OnTopicsAddedOrDeleted(this, nullptr, nullptr, M);
}

// Brings this view up to date after md changed elsewhere, and does nothing if another module is
// shown. The shown topic is checked first; the tree is assigned again unless CheckCurTopicOnly is
// set or its panel is hidden.
void TFmBookView::RefreshIfNeeded(TModule* md, bool CheckCurTopicOnly)
{
    if (!md || md != FCurModule)
        return;
    if (FCurTopicID && !md->TopicIdExists(FCurTopicID)) {
        // The topic went (deleted, or moved into another module): what is
        // shown is no topic's any more, and words typed into it would be
        // stored nowhere. A note says so, read-only.
        reader->document()->setModified(false);
        DisplayTopicGone();
    }
    if (CheckCurTopicOnly || !dckPnlBookContents->isVisible())
        return;
    // Assigning the tree again may lose the scroll position, so it is put back. SetTopicID then
    // selects the current topic silently, and may still scroll to bring it into view.
    const int offset = fmTopics->vt->verticalScrollBar()->value();
    AssignTopicsTree(md);
    fmTopics->vt->verticalScrollBar()->setValue(offset);
    if (FCurTopicID)
        fmTopics->SetTopicID(FCurTopicID);
}

// A drop within one module but between two views changes the tree of both, so both are refreshed
// in full. After the signal the source checks just its shown topic, which may have moved to
// another module.
void TFmBookView::fmTopicsDndOccured(TFmBookView* src, TFmBookView* dst, TModule* srcMd, TModule* dstMd)
{
    if (srcMd == dstMd && src != dst) {
        if (src)
            src->RefreshIfNeeded(srcMd, false);
        if (dst)
            dst->RefreshIfNeeded(dstMd, false);
    }
    Q_EMIT OnTopicsAddedOrDeleted(src, dst, dstMd, srcMd);
    if (src)
        src->RefreshIfNeeded(srcMd, true);
}
