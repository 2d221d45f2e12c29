// How a book view follows the Bible views and the clicked word, marks the
// tabs of modules that have something for them, tracks what is scrolled
// into view and steps between the book, chapter and verse comments of a
// commentary entry.

#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvDebug.h"
#include "qvDocUtils.h"
#include "qvLang.h"
#include "qvModuleBar.h"
#include "qvRichViewEditEx.h"
#include "qvSQLite3.h"
#include "qvSubjectIndex.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"

#include <QAction>
#include <QComboBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>

using namespace Qt::StringLiterals;

// ---- Following ----

void TFmBookView::CurrentVerseChanged(const TBCVR& R)
{
    if (R.fBCV.isZero())
        return;
    // A changed topic that cannot be stored keeps the view on it, with its
    // range: the verse is remembered, and re-linking catches up with it.
    // The reader was told when the focus left; a verse move elsewhere does
    // not tell it again.
    const bool stored = readerExit();
    FLastVerseChanged = R;
    if (!stored || !cmdLink->isChecked() || !cmdLinkCmt->isChecked())
        return;
    FCurBCVR = R;
    FCurBV_BCVR = R;
    Q_EMIT OnCmtBCVRChanged(this, R);
    MarkModulesWithSimilarSubject(QString(), R);
    TModule* md = FCurModule;
    if (!md || !md->IsVerseSync())
        return;
    TBCVR matched{};
    int id = 0;
    bool locked = false;
    {
        // Each verse move looks up the entry on the window's thread: a file
        // another program holds is waited for a moment only, and then told,
        // not taken for a verse without an entry.
        const TSqlLockWait lockWait(md->Db(), kShowLockWaitMs);
        try {
            id = TVerseKeys(*md).CommentExists(R, matched);
        } catch (const std::exception& e) {
            debug(u"Book view: entry look-up failed: "_s + QString::fromUtf8(e.what()));
        }
        locked = id == 0 && lockWait.MetLock();
    }
    if (locked) {
        DisplayFileInUse([this, R] { CurrentVerseChanged(R); });
        return;
    }
    FNoCheckOtherModules = true;
    if (id == 0 || (matched.fvi() == 0 && md->GetIsUserModule())) {
        DisplayTopicNotExists(FCurBV_BCVR, true);
    } else {
        // The entry shown already (a move within it) is not drawn again:
        // the reader only goes to the verse's place in it.
        if (md != FCurModule || id != FCurTopicID)
            DisplayTopic(id, nullptr, false, false, false, true);
        ScrollToRelRefBookmark(id, R);
    }
    FNoCheckOtherModules = false;
}

void TFmBookView::CurrentDctPhraseChanged(const QString& subj, bool ForceNoJump)
{
    FLastDctPhraseChanged = subj;
    if (ForceNoJump || !cmdLink->isChecked() || !cmdLinkDct->isChecked())
        return;
    FCurDctPhrase = subj;
    MarkModulesWithSimilarSubject(subj, BCVR0);
    TModule* md = FCurModule;
    if (md && md->GetModType() != mtCmt && !md->IsVerseSync() &&
        (!md->GetHasDevotionRecs() || md->HasDevotionForceSyncFlag())) {
        int id = 0;
        try {
            bool fuzzy = cmdFuzzyMatching->isChecked(), reorient = cmdReorientDiacritics->isChecked();
            id = TopicExists(*md, subj, fuzzy, reorient, true, true, false);
        } catch (const std::exception& e) {
            debug(u"Book view: topic look-up failed: "_s + QString::fromUtf8(e.what()));
        }
        if (id) {
            FNoCheckOtherModules = true;
            DisplayTopic(id, nullptr, false, false, false, true);
            FNoCheckOtherModules = false;
        }
    }
    FCurDctPhrase = subj;
    Q_EMIT OnDctSubjChanged(this, FCurDctPhrase);
}

bool TFmBookView::GetLinkAlways() const
{
    return cmdLinkEvenIfInactive->isChecked();
}

bool TFmBookView::CanDisplayBookTopic(TModule* md, bool isActive) const
{
    if (!md || !cmdLink->isChecked())
        return false;
    const bool kindLinked =
        md->GetModType() == mtCmt ? cmdLinkCmt->isChecked() : cmdLinkDct->isChecked();
    return kindLinked && (isActive || GetLinkAlways());
}

void TFmBookView::cmdLinkClick()
{
    if (!cmdLink->isChecked())
        return;
    if (cmdLinkCmt->isChecked() && !FLastVerseChanged.fBCV.isZero())
        CurrentVerseChanged(FLastVerseChanged);
    if (cmdLinkDct->isChecked() && !FLastDctPhraseChanged.isEmpty())
        CurrentDctPhraseChanged(FLastDctPhraseChanged, false);
}

void TFmBookView::MarkModulesWithSimilarSubject(const QString& subj, const TBCVR& bcvr)
{
    const bool was = FNoCheckOtherModules;
    FNoCheckOtherModules = true;
    QList<TMarkTarget> mods;
    for (TModule* md : GetAllModules())
        if (!md->GetHasDevotionRecs() || md->HasDevotionForceSyncFlag())
            mods.append(TMarkTarget::Of(md));
    FMarkThread->SetName(windowTitle());
    FMarkThread->MarkModules(mods, subj, bcvr, cmdFuzzyMatching->isChecked(), cmdReorientDiacritics->isChecked());
    FNoCheckOtherModules = was;
}

void TFmBookView::SetMarkLookup(std::unique_ptr<IMarkLookup> lookup)
{
    FMarkThread.reset();
    FMarkThread = std::make_unique<TMarkModulesThread>(
        this,
        [this](quint64 generation, const QList<quint64>& serials, const TMarkedStyles& styles) {
            UpdateMarkedModulesStateCB(generation, serials, styles);
        },
        std::move(lookup));
}

void TFmBookView::UpdateMarkedModulesStateCB(quint64 generation, const QList<quint64>& serials,
                                             const TMarkedStyles& styles)
{
    // An answer to an older request: the answer to the last one follows.
    if (!FMarkThread || generation != FMarkThread->Generation())
        return;
    FMarkedModulesStyles.clear();
    for (qsizetype i = 0; i < serials.size() && i < styles.size(); ++i)
        if (TModule* md = TModule::FromSerial(serials.at(i)))
            FMarkedModulesStyles.insert(md, styles.at(i));
    tlbxModules->update();
    for (QWidget* w : tlbxModules->findChildren<QWidget*>())
        w->update();
    Q_EMIT OnMarksChanged(this);
}

// ---- Scroll tracking ----

namespace {

struct TVisibleCheckpoint {
    int position = 0;  // where the item carrying it begins in the document
    QString name;      // decoded
};

// The checkpoints of the reader's items on screen, in document order.
QList<TVisibleCheckpoint> VisibleCheckpoints(TRichViewEditEx* reader)
{
    QList<TVisibleCheckpoint> out;
    TRichDoc* doc = reader->Document();
    if (!doc)
        return out;
    const int top = reader->verticalScrollBar()->value();
    const int bottom = top + reader->viewport()->height();
    TRichPart itemsOf;
    QList<TRichItem> items;
    for (const TRichCheckpointAt& cp : doc->root().checkpoints()) {
        const std::optional<qreal> y = RvBibleUtil::CheckpointY(cp);
        if (!y || *y < top - 1 || *y > bottom)
            continue;
        if (!(cp.part == itemsOf)) {
            itemsOf = cp.part;
            items = cp.part.items();
        }
        const int position = cp.itemNo >= 0 && cp.itemNo < items.size() ? items.at(cp.itemNo).position()
                                                                         : cp.part.lastPosition();
        out.append({position, TFmBookView::DecodeCheckpointName(cp.checkpoint.name)});
    }
    return out;
}

// Where the last item on screen begins (a position in the last line that
// shows), and whether the first item on screen is the document's first.
struct TVisibleSpan {
    int last = 0;
    bool startsAtFirstItem = false;
};

TVisibleSpan VisibleSpan(TRichViewEditEx* reader)
{
    TVisibleSpan span;
    const QSize room = reader->viewport()->size();
    span.last = reader->cursorForPosition(QPoint(room.width() - 1, room.height() - 1)).position();
    const int first = reader->cursorForPosition(QPoint(0, 0)).position();
    const QTextBlock block = reader->document()->firstBlock();
    // The first item: the first run of the first paragraph, or the empty
    // paragraph itself.
    int firstItemEnd = block.position() + std::max(0, block.length() - 1);
    if (auto it = block.begin(); !it.atEnd() && it.fragment().isValid())
        firstItemEnd = it.fragment().position() + it.fragment().length();
    span.startsAtFirstItem = first <= firstItemEnd;
    return span;
}

}  // namespace

void TFmBookView::FireRelRefSyncEvent()
{
    TModule* md = FCurModule;
    if (!md || !md->IsVerseSync() || md->GetModType() == mtCmt)
        return;
    TRelRefRecs recs;
    try {
        recs = TVerseKeys(*md).GetAllRefRefRecsForTopic(FCurTopicID, u"bkm:"_s);
    } catch (const std::exception& e) {
        debug(u"Book view: verse links of the topic failed: "_s + QString::fromUtf8(e.what()));
    }
    for (const TVisibleCheckpoint& cp : VisibleCheckpoints(reader)) {
        const QString& name = cp.name;
        TBCVR range{};
        if (name.startsWith(u"RELREF_"_s, Qt::CaseInsensitive)) {
            range = _BCVRFromStr(name.mid(7));
        } else {
            for (const TRelRefRec& r : std::as_const(recs))
                if (r.TopicPos.compare(name, Qt::CaseInsensitive) == 0) {
                    range = r.BCVR;
                    break;
                }
        }
        if (range.fBCV.isZero() || range == FPrevRelRefSyncBcvr)
            continue;
        FPrevRelRefSyncBcvr = range;
        FCurBCVR = range;
        if (!FNoCheckOtherModules)
            MarkModulesWithSimilarSubject(QString(), range);
        return;
    }
}

void TFmBookView::ShowMetaLinkSyncTopic(int TopicID, const QString& subject)
{
    SyncTopicTree(TopicID);
    edtTopics->setEditText(FCurModule && FCurModule->GetModType() == mtCmt ? subject.trimmed() : subject);
}

void TFmBookView::FireMetaLinkSyncEvent()
{
    // The scroll that a display makes is not the reader's.
    if (FDisplayTopicBool) {
        FDisplayTopicBool = false;
        return;
    }
    TModule* md = FCurModule;
    if (!md || !FCurTopicID || !md->HasTopicsTable())
        return;
    // The family: the main topic and its link topics, deeper levels too.
    TTopicContent content(*md);
    TMetaLinkRecs R;
    try {
        const int P = content.MainTopic(FCurTopicID, true);
        R = content.GetAllMetaLinkRecsForTopic(P, true, true);
    } catch (const std::exception& e) {
        debug(u"Book view: meta links of the topic failed: "_s + QString::fromUtf8(e.what()));
        return;
    }
    if (R.isEmpty())
        return;
    const int T = FCurTopicID;
    // A checkpoint on screen that belongs to a link topic: that topic is
    // where the reader is. A checkpoint of no link topic counts for the
    // link topic found last in this pass.
    int M = 0;
    QString S;
    for (const TVisibleCheckpoint& cp : VisibleCheckpoints(reader)) {
        qsizetype k = R.size();
        for (qsizetype i = 0; i < R.size(); ++i)
            if (R.at(i).BkmAnchor.compare(cp.name, Qt::CaseInsensitive) == 0) {
                k = i;
                M = R.at(i).MetaLinkID;
                S = R.at(i).Subject;
                break;
            }
        if (M != FPrevMetaLinkSyncID && M <= 0)
            continue;
        FCurCheckPointItem = cp.position;
        if (k == 0)
            FFirstCheckPointItem = cp.position;
        if (M != FPrevMetaLinkSyncID) {
            FCurTopicID = M;
            FPrevMetaLinkSyncID = M;
            ShowMetaLinkSyncTopic(M, S);
        }
        FHighlightPrevTopic = true;
        FHighlightPIDTopic = true;
        return;
    }
    // No checkpoint on screen. Scrolled up above the checkpoint matched
    // last: the reader is in the link topic before it.
    const TVisibleSpan span = VisibleSpan(reader);
    const int pid = R.first().MetaLinkPID;
    if (FHighlightPrevTopic && span.last < FCurCheckPointItem && T - 1 >= pid) {
        FHighlightPrevTopic = false;
        FCurCheckPointItem = span.last;
        FPrevMetaLinkSyncID = T - 1;
        ShowMetaLinkSyncTopic(T - 1, md->GetTopicSubject(T - 1));
        return;
    }
    // Above the family's first checkpoint, or at the top, from the second
    // link topic: the reader is in the main topic.
    if (FHighlightPIDTopic && (span.last < FFirstCheckPointItem || span.startsAtFirstItem) && T == pid + 2) {
        FHighlightPrevTopic = false;
        FCurCheckPointItem = span.last;
        FPrevMetaLinkSyncID = T - 2;
        ShowMetaLinkSyncTopic(T - 2, md->GetTopicSubject(T - 2));
    }
}

// ---- B/C/V buttons and the jump to the verse ----

void TFmBookView::SyncBCVTopicsButtons(int TopicID)
{
    TModule* md = FCurModule;
    if (!md || md->GetModType() != mtCmt || TopicID == 0)
        return;
    TVerseKeys keys(*md);
    TBCVR R = FCurBCVR_BCVRButtons;
    try {
        if (R.fBCV.isZero())
            R = keys.GetBCV(TopicID);
        TBCVR book{};
        book.fBCV.setBi(R.fbi());
        TBCVR chapter = book;
        chapter.fBCV.setCi(R.fci());
        btnB->setEnabled(R.fbi() != 0 && keys.CommentExistExact(book) != 0);
        btnC->setEnabled(R.fci() != 0 && keys.CommentExistExact(chapter) != 0);
        btnV->setEnabled(R.fvi() != 0);
    } catch (const std::exception& e) {
        debug(u"Book view: B/C/V look-up failed: "_s + QString::fromUtf8(e.what()));
    }
}

void TFmBookView::OnBCVButtonClick(int which)
{
    TModule* md = FCurModule;
    if (!md || md->GetModType() != mtCmt || !FCurTopicID)
        return;
    TVerseKeys keys(*md);
    TBCVR R = FCurBCVR_BCVRButtons;
    if (R.fBCV.isZero())
        R = keys.GetBCV(FCurTopicID);
    if (which == 1 || which == 2) {
        TBCVR target{};
        target.fBCV.setBi(R.fbi());
        if (which == 2)
            target.fBCV.setCi(R.fci());
        const int id = keys.CommentExistExact(target);
        if (!id)
            return;
        const TBCVR leaving = FCurBCVR_BCVRButtons.fBCV.isZero() ? FCurBCVR : FCurBCVR_BCVRButtons;
        DisplayTopic(id, nullptr, false, false, false, true);
        FCurBCVR_BCVRButtons = leaving;
        SyncBCVTopicsButtons(id);
    } else if (which == 3 && !FCurBCVR_BCVRButtons.fBCV.isZero()) {
        const TBCVR back = FCurBCVR_BCVRButtons;
        const int id = keys.CommentExists(back);
        if (id)
            DisplayTopic(id, nullptr, false, false, false, true);
    }
}

void TFmBookView::actJumpToVerseUpdate()
{
    UpdateJumpToVerse(FCurModule);
}

void TFmBookView::UpdateJumpToVerse(TModule* md)
{
    const bool cmt = md && md->GetModType() == mtCmt;
    actJumpToVerse->setVisible(cmt);
    if (!cmt)
        return;
    QString ref;
    try {
        ref = GlobalUtils::VerseTextRefFromBCV(FCurBCVR, 3);
    } catch (const std::exception& e) {
        debug(u"Book view: reference of the jump not made: "_s + QString::fromUtf8(e.what()));
    }
    actJumpToVerse->setText(_rcw(u"rc_bookview_goto"_s).replace(u"%s"_s, ref));
}

void TFmBookView::actJumpToVerseExecute()
{
    TBCV start = FCurBCVR.fBCV;
    if (start.bi() == 0)
        return;
    if (start.ci() == 0)
        start.setCi(1);
    if (start.vi() == 0)
        start.setVi(1);
    Q_EMIT OnBookVerseClick(this, _VerseFromBCV(start), 0, QString(), 0);
}

// ---- Pictures ----

QSize ZoomedPictureSize(QSize natural, QSize room, bool fitToPage)
{
    if (!fitToPage)
        return {0, 0};
    double ratio = 1;
    const int W = natural.width(), H = natural.height();
    if (W > room.width() && W > 0)
        ratio = double(room.width()) / W;
    if (room.height() < H * ratio && H > 0)
        ratio = double(room.height()) / H;
    return {int(std::lround(ratio * W)), int(std::lround(ratio * H))};
}

bool CanFitPictureToPage(QSize shown, QSize room)
{
    return room.width() < shown.width() || room.height() < shown.height();
}
