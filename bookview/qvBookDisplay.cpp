// The road by which a book view comes to show a topic: the tab click and the
// module switch, DisplayTopic, the two generated pages, the tree style, the
// previous and next topic and the browse history.
//
// Every step of a tab click and of a module switch catches its own errors,
// traces them and goes on, so that one broken module never leaves the view
// half switched. DisplayTopic is the only place that draws a topic into the
// reader; it ends the reader's update and restores the cursor on every way
// out.
//
// Leaving a changed topic stores it first; when that store fails nothing
// moves: the reader keeps the topic and its text, and the tree, the tab
// and the history go back to it. Every drawing of the reader (a topic, a
// generated page) ends with an empty undo history, so that the reader's
// undo stops at the topic as it was drawn and never takes the drawing
// itself back (which would empty the topic, and store it empty).

#include "qvBookView.h"
#include "qvBookEditing.h"
#include "qvWaitBox.h"

#include "qvBookTopics.h"
#include "qvDebug.h"
#include "qvQtColors.h"
#include "qvDocUtils.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvModuleBar.h"
#include "qvModuleManager.h"
#include "qvNeighbourForms.h"
#include "qvRichViewEditEx.h"
#include "qvSQLite3.h"
#include "qvRvBookUtil.h"
#include "qvSubjectIndex.h"
#include "qvTopicContent.h"
#include "qvTopicLoad.h"
#include "qvVerseKeys.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QFontMetrics>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// Runs one step; an error is traced and the next step runs all the same.
template <typename F>
void Step(const char* what, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        debug(u"Book view: %1 failed: %2"_s.arg(QLatin1String(what), QString::fromUtf8(e.what())));
    }
}

QString Fill(const QString& pattern, const QString& value)
{
    QString s = pattern;
    const qsizetype at = s.indexOf(u"%s"_s);
    if (at >= 0)
        s.replace(at, 2, value);
    return s;
}

bool IsGeneralBook(const TModule* md)
{
    const TModType k = md->GetModType();
    return k == mtBook || k == mtMedia || k == mtVirtual || k == mtPlan;
}

bool IsDevotional(TModule* md)
{
    return md->GetHasDevotionRecs();
}

const QString kGeneralSection = u"general"_s;

// A plan's "Stats & Actions" topic is a frame of controls, not text: the
// view hosts it over its reader, below the topic's title, while that topic
// shows. The host "frm" (made once per view, hidden otherwise) fills the
// rest of the reader and scrolls the frame when the view is smaller.
class TPlanFrameHost : public QScrollArea {
public:
    explicit TPlanFrameHost(QTextEdit* reader) : QScrollArea(reader->viewport()), FReader(reader)
    {
        setObjectName(u"frm"_s);
        setFrameShape(QFrame::NoFrame);
        reader->viewport()->installEventFilter(this);
    }
    void Place()
    {
        const int top = int(FReader->document()->documentLayout()->documentSize().height());
        const QSize room = FReader->viewport()->size();
        setGeometry(0, top, room.width(), std::max(0, room.height() - top));
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == FReader->viewport() && isVisible())
            Place();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QTextEdit* FReader;
};

void FollowPlanFrame(QTextEdit* reader, TReadingPlan* plan)
{
    auto* host = reader->viewport()->findChild<TPlanFrameHost*>(u"frm"_s, Qt::FindDirectChildrenOnly);
    if (!plan) {
        // The hidden frame lets go of the plan, which may be closed meanwhile.
        if (host && host->isVisible()) {
            host->hide();
            static_cast<TfmReadingPlanProperties*>(host->widget())->Init(nullptr);
        }
        return;
    }
    if (!host) {
        TfmReadingPlanProperties* frm = CreateReadingPlanFrame(nullptr);
        if (!frm)
            return;
        host = new TPlanFrameHost(reader);
        frm->setMinimumSize(440, 440);
        host->setWidget(frm);
    }
    static_cast<TfmReadingPlanProperties*>(host->widget())->Init(plan);
    host->Place();
    host->show();
}

}  // namespace

// ---- Tab click and module switch ----

bool TFmBookView::OnTabClick(QAction* item)
{
    TModule* md = TModuleBar::ModuleOf(item);
    if (!md || md->ModuleID().isEmpty())
        return true;
    const bool switching = FForceRedisplay || md != FCurModule;
    // Pending edits are stored on every tab click, also on the current tab.
    if (!SaveReaderContent()) {
        // The changed topic stays: so does the check of its tab.
        if (FCurTabItem)
            CheckAlongPath(FCurTabItem);
        else
            item->setChecked(false);
        return false;
    }
    TBusyCursor busy;
    Step("tab priority", [&] {
        QAction* top = TopItemOf(item);
        if (top && tlbxModules->isVisible())
            tlbxModules->SetPriority(top);
    });
    Step("tab", [&] { FCurTabItem = item; });
    Step("tab checks", [&] { CheckAlongPath(item); });
    if (switching) {
        try {
            SwitchModule(md);
        } catch (const std::exception& e) {
            debug(u"Book view: module switch failed: "_s + QString::fromUtf8(e.what()));
            FCurModule = md;
        }
    }
    return true;
}

void TFmBookView::SetView(TModule* md)
{
    const bool cmt = md && md->GetModType() == mtCmt;
    // A commentary chooses list, tree or full tree; other modules the
    // number of initials to group on.
    for (QAction* a : {cmdShowAsList, cmdShowAsTree, cmdShowAsTreeFull})
        a->setVisible(cmt);
    cmdDctAsTree->setVisible(!cmt);
    for (QToolButton* b : {btnB, btnC, btnV})
        if (auto* host = qobject_cast<QAction*>(b->property("host").value<QObject*>()))
            host->setVisible(cmt && cmdShowBCVButtons->isChecked());
    UpdateJumpToVerse(md);
}

bool TFmBookView::SwitchModule(TModule* md)
{
    struct TClearFlag {
        bool& flag;
        ~TClearFlag() { flag = false; }
    } clearFlag{FNoCheckOtherModules};

    if (!SaveReaderContent())
        return false;
    TModule* old = FCurModule;
    Step("view", [&] { SetView(md); });
    Step("module event", [&] { Q_EMIT OnModuleViewChanged(this, old, md); });
    Step("tree", [&] {
        FNoCheckOtherModules = old && typeid(*old) == typeid(*md);
        FCurModule = md;
        AssignTopicsTree(md);
    });

    try {
        int style = StoredAlpha(md);
        if (IsGeneralBook(md))
            style = atsInternal;
        try {
            md->LoadTopics(true, TAlphaTreeStyle(style));
        } catch (const std::exception& e) {
            debug(u"Book view: topics of \"%1\" in style %2 failed: %3"_s.arg(md->ModuleID()).arg(style).arg(
                QString::fromUtf8(e.what())));
            Step("flat topics", [&] { md->LoadTopics(true, atsNone); });
        }
        if (md->HasMultipleLevels())
            style = atsInternal;
        SetCurrentModuleAlpha(style, false);
    } catch (const std::exception& e) {
        debug(u"Book view: topics of \"%1\" cannot be loaded: %2"_s.arg(md->ModuleID(), QString::fromUtf8(e.what())));
        return true;
    }

    if (md->IsVerseSync()) {
        if (FCurBCVR.fbi() != 0) {
            TBCVR matched{};
            int id = 0;
            Step("entry look-up", [&] { id = TVerseKeys(*md).CommentExists(FCurBCVR, matched); });
            if (id) {
                const TBCVR kept = FCurBCVR;
                try {
                    edtTopics->setEditText(md->GetTopicSubject(id).trimmed());
                    FNoCheckOtherModules = true;
                    DisplayTopic(id, nullptr, true, false, false, true);
                    ScrollToRelRefBookmark(id, kept);
                } catch (const std::exception& e) {
                    debug(u"Book view: entry display failed: "_s + QString::fromUtf8(e.what()));
                    DisplayTopicNotExists(kept, true);
                }
                FCurBCVR = kept;
            } else {
                DisplayTopicNotExists(FCurBCVR, true);
            }
        } else {
            DisplayTopicNotExists(BCVR0, true);
        }
        return true;
    }

    FNoCheckOtherModules = true;
    int id = 0;
    if (!(IsDevotional(md) && !md->HasDevotionForceSyncFlag()) && !FCurDctPhrase.isEmpty()) {
        Step("topic look-up", [&] {
            bool fuzzy = cmdFuzzyMatching->isChecked(), reorient = cmdReorientDiacritics->isChecked();
            id = TopicExists(*md, FCurDctPhrase, fuzzy, reorient, true, true, false);
        });
    }
    const bool subjectChanged = id == 0;
    FNoCheckOtherModules = id != 0;
    if (id == 0)
        id = FLastShownTopicIDs.value(md, 0);
    if (id && !md->TopicIdExists(id))
        id = 0;
    if (id) {
        try {
            edtTopics->setEditText(md->GetTopicSubject(id));
            DisplayTopic(id, nullptr, true, false, false, subjectChanged);
        } catch (const std::exception& e) {
            debug(u"Book view: topic display failed: "_s + QString::fromUtf8(e.what()));
            DisplayTopicNotExists(BCVR0, true);
        }
    } else {
        DisplayTopicNotExists(BCVR0, true);
    }
    return true;
}

// ---- DisplayTopic ----

void TFmBookView::UseSheet(const std::shared_ptr<TRichStyleSheet>& sheet)
{
    // Whatever is drawn now takes the place of a topic being read.
    CancelTopicLoad();
    if (reader->Document() && reader->Document()->sharedStyles() == sheet)
        return;
    // The editor deletes the document it made itself inside setDocument;
    // ours it leaves to us: ask whose it is before, never after.
    QTextDocument* old = reader->document();
    const bool ours = old && old->parent() == reader;
    reader->setDocument(new TRichDoc(sheet, reader));
    if (ours) {
        // Laid out no more: taking the underlines off it below costs no
        // layout of a page nobody sees.
        old->setPageSize(QSizeF(0, 0));
    }
    // Live spelling was the old page's; the display that fills the new one
    // starts it again where the new page takes writing.
    DropLiveSpelling();
    if (ours)
        old->deleteLater();
    ApplyReaderMargins();
}

void TFmBookView::EndReaderDrawing()
{
    // Switching undo off drops both stacks; an editable topic undoes the
    // reader's own changes from here on.
    QTextDocument* doc = reader->document();
    doc->setUndoRedoEnabled(false);
    doc->setUndoRedoEnabled(!reader->isReadOnly());
    // The drawing is no change of the reader's to store, at rest or when
    // the reader next leaves: a generated page drawn over a topic that is
    // not there would otherwise be stored under that topic's id.
    doc->setModified(false);
    // Nor is it one to store at rest.
    if (FAutoStoreTimer)
        FAutoStoreTimer->stop();
}

void TFmBookView::PutTreeBackLater()
{
    // Queued: a press on the tree moves its current node before the view
    // hears of it, and goes on selecting after; the tree goes back once the
    // press is over.
    QMetaObject::invokeMethod(this, [this] {
        if (FCurTopicID)
            fmTopics->SetTopicID(FCurTopicID);
    }, Qt::QueuedConnection);
}

void TFmBookView::ForgetResolvedTopic()
{
    FCurNonLinkedTopicID = 0;
    FCurNonLinkedModule = nullptr;
}

void TFmBookView::ForgetTopicInBoxAndTree()
{
    // A page that stands for no topic: a subject left in the box and a node
    // left selected would look as if the old topic were still the one shown.
    edtTopics->setEditText(QString());
    fmTopics->ClearTopicSelection();
}

void TFmBookView::RenderNote(const QString& text)
{
    UseSheet(rvsDefault);
    reader->Clear();
    TRichDoc* doc = reader->Document();
    doc->appendText(doc->root(), text, rvsDefaultNormal, rvsDefaultPara);
}

void TFmBookView::DisplayFileInUse(std::function<void()> again)
{
    // Not the topic: a note, read-only so nothing is stored over it, and
    // no topic current, so choosing it again shows it once the file is
    // free. The lock may be short (this program's own index builder
    // commits into the file on a busy machine): the show is tried again by
    // itself, 0.5 s doubling to 5 s, while the note is still what is shown.
    DisplayNoTopicNote(_rcw_key(u"Messages"_s, u"rc_bookview_topic_locked"_s,
                                u"This topic cannot be shown now: the module file is in use by another program. "
                                u"Choose the topic again once the file is free."_s));
    if (!again)
        return;
    if (!FInUseRetryTimer) {
        FInUseRetryTimer = new QTimer(this);
        FInUseRetryTimer->setSingleShot(true);
        connect(FInUseRetryTimer, &QTimer::timeout, this, [this] {
            const std::function<void()> show = std::exchange(FInUseAgain, {});
            // Anything drawn since (another topic, a generated page, a
            // closed module) means the reader has moved on.
            if (!show || FInUsePage != reader->document() || FInUsePageRevision != reader->document()->revision())
                return;
            const QScopedValueRollback<bool> retrying(FInUseRetrying, true);
            show();
        });
    }
    FInUseRetryMs = FInUseRetrying ? std::min(FInUseRetryMs * 2, 5000) : 500;
    FInUseAgain = std::move(again);
    FInUsePage = reader->document();
    FInUsePageRevision = reader->document()->revision();
    FInUseRetryTimer->start(FInUseRetryMs);
}

void TFmBookView::DisplayNoTopicNote(const QString& text)
{
    ForgetResolvedTopic();
    FCurTopicID = 0;
    ForgetTopicInBoxAndTree();
    RenderNote(text);
    reader->setReadOnly(true);
    reader->document()->setModified(false);
    EndReaderDrawing();
    DoLiveSpelling();
    Q_EMIT OnDisplayedTopic(this, FCurModule, 0);
}

void TFmBookView::DisplayTopicGone()
{
    DisplayNoTopicNote(_rcw_key(u"Messages"_s, u"rc_bookview_topic_gone"_s,
                                u"This topic is no longer in this module: it was moved or deleted. "
                                u"Choose another topic."_s));
}

bool TFmBookView::DisplayTopic(int topicID, TModule* md, bool ForceRedisplay, bool NoHistory, bool NoSave,
                               bool RaiseDctSubjChanged)
{
    md = md ? md : FCurModule;
    if (!md || topicID == 0 || (!ForceRedisplay && md == FCurModule && topicID == FCurTopicID))
        return true;
    if (!NoSave && !SaveReaderContent()) {
        PutTreeBackLater();
        return false;
    }
    // NoSave: the caller has done with the reader's changes (the published
    // text is back); nothing of them is stored under the next topic.
    if (NoSave)
        reader->document()->setModified(false);

    HideImageButton();
    FollowPlanFrame(reader, nullptr);
    FImagePos = -1;
    TBusyCursor busy;
    reader->setUpdatesEnabled(false);
    struct TEndUpdate {
        QWidget* w;
        ~TEndUpdate() { w->setUpdatesEnabled(true); }
    } endUpdate{reader};
    reader->setTabChangesFocus(true);
    // Every topic takes the reader's writing: a published one as the
    // reader's own formatting of it (its original is kept on the first
    // store). Read-only stay reading plans, the welcome screen's view and a
    // module whose file cannot be written.
    reader->setReadOnly(md->GetModType() == mtPlan || objectName() == u"bkvWelcome"_s || !md->IsWritableFile());

    if (md != FCurModule)
        AssignTopicsTree(md);
    FDisplayTopicBool = true;
    FPrevRelRefSyncBcvr = BCVR0;
    FCurBCVR_BCVRButtons = BCVR0;
    FCurModule = md;
    FCurTopicID = topicID;

    // The reads below run on the window's thread: another program that
    // holds the module file holds them only so long, and the reader is
    // told why the topic does not come instead of finding it damaged or
    // empty.
    std::optional<TSqlLockWait> lockWait(std::in_place, md->Db(), kShowLockWaitMs);
    TTopicContent content(*md);
    // A plan's topics are made by the plan, which answers for them itself.
    auto* plan = dynamic_cast<TReadingPlan*>(md);
    QByteArray raw;
    bool exists = false;
    bool unreadable = false;
    // A big content is not read here: it is drawn by a load (below).
    TTopicContent::TProbe probe;
    Step("content", [&] {
        if (plan) {
            exists = plan->TopicIdExists(topicID);
            return;
        }
        if (!md->IsMemoryOnly() && QFileInfo(md->DbPath()).isFile()) {
            probe = content.ProbeContent(topicID, FShowAtOnceBytes);
            if (probe.read == TTopicContent::TRead::Found && probe.large) {
                exists = true;
                return;
            }
            probe.large = false;
        }
        const TTopicContent::TRead read = content.ReadContentRaw(topicID, raw, true);
        exists = read == TTopicContent::TRead::Found;
        unreadable = read == TTopicContent::TRead::Unreadable;
    });
    // A topic of the reader's own without content may be one not written
    // yet, or one no longer there (moved away or deleted, reached through
    // the history or a link): the page that offers writing would take words
    // stored nowhere. Plans and virtual books make their topics, and a node
    // the tree fills in has no row of its own. Asked under the wait for a
    // lock, which tells a lock from a missing row.
    bool gone = false;
    const TTopic* node = md->Topics().Find(topicID);
    if (!exists && !unreadable && md->GetIsUserModule() && !plan && md->GetModType() != mtVirtual &&
        !(node && node->MemOnly))
        Step("topic row", [&] { gone = !md->TopicIdExists(topicID); });
    const QString subject = md->GetTopicSubject(topicID);

    if (md->IsVerseSync()) {
        Step("range", [&] { FCurBCVR = TVerseKeys(*md).GetBCV(topicID); });
    } else if (RaiseDctSubjChanged && md->GetModType() != mtCmt) {
        FCurDctPhrase = subject;
        Q_EMIT OnDctSubjChanged(this, FCurDctPhrase);
    }
    edtTopics->setEditText(md->GetModType() == mtCmt ? subject.trimmed() : subject);
    SyncTopicTree(topicID);

    if (cmdExpandAll->isChecked() && cmdExpandAll->isEnabled()) {
        LazyExpand(false, 100);
        LazyExpand(true, 100);
        const QModelIndex sel = fmTopics->vt->currentIndex();
        if (sel.isValid())
            fmTopics->vt->scrollTo(sel);
    }

    if (!exists && lockWait->MetLock()) {
        lockWait.reset();
        DisplayFileInUse([this, topicID, md, NoHistory, RaiseDctSubjChanged] {
            // The module may have gone meanwhile (closed, reloaded). The note
            // has nothing to store.
            if (gModules && gModules->Exists(md) && md == FCurModule)
                DisplayTopic(topicID, md, true, NoHistory, true, RaiseDctSubjChanged);
        });
        return true;
    }
    if (gone) {
        lockWait.reset();
        DisplayTopicGone();
        return true;
    }
    if (!exists) {
        lockWait.reset();
        ForgetResolvedTopic();
        if (unreadable) {
            // Content that is there but cannot be read: a note in a read-only
            // reader, never the page that offers writing, whose empty text
            // would be stored over the topic's bytes.
            RenderNote(_rcw(u"rc_bookview_damaged_topic"_s));
            reader->setReadOnly(true);
        } else if (md->GetIsUserModule() && !plan && !md->Topics().Find(topicID) && !md->TopicIdExists(topicID)) {
            // An id the module does not have (a saved place, a history entry
            // or a link from before the topic went): no page that takes
            // writing, whose words would be stored under a topic that is
            // not there.
            DisplayTopicNotExists(BCVR0, true);
        } else if (md->GetIsUserModule())
            DisplayNoUserCommentsExist(topicID, BCVR0);
        else
            DisplayTopicNotExists(BCVR0, false);
        DoLiveSpelling();  // a new note is spelled as it is first written
        Q_EMIT OnDisplayedTopic(this, md, 0);
        return true;
    }

    if (!FDoNotAddToHistory && !NoHistory) {
        AddCurrentViewToHistory();
        FWasLastTopicAddedToHistory = true;
    }
    FLastShownTopicIDs[md] = topicID;

    int linked = topicID;
    Step("linked topic", [&] {
        linked = plan          ? plan->GetLinkedTopicID(topicID)
                 : probe.large ? probe.linkedID
                               : content.GetLinkedTopicID(topicID);
    });
    if (linked == 0)
        linked = topicID;
    QString anchor;
    Step("anchor", [&] {
        anchor = plan          ? plan->GetMetaLinkAnchor(topicID)
                 : probe.large ? probe.anchor
                               : content.GetMetaLinkAnchor(topicID);
    });
    const bool redraw = ForceRedisplay || linked != FCurNonLinkedTopicID || md != FCurNonLinkedModule;
    if (redraw && probe.large) {
        // Scrolled to the anchor once it is shown.
        StartTopicLoad(topicID, md, probe.contentID, anchor, reader->isReadOnly());
        anchor.clear();
    } else if (redraw) {
        UseSheet(rvsDyna);
        reader->setLayoutDirection(Qt::LeftToRight);
        reader->Clear();
        TRichStyleSheet& sheet = reader->Document()->styles();
        sheet.removeTextStylesFrom(FDynaTextStyles);
        sheet.removeParaStylesFrom(FDynaParaStyles);
        TRenderTopicOptions opts;
        opts.Normalize = true;
        opts.ApplyDefaultFontsIfApply = true;
        if (FReaderColor != clNone)
            opts.background = ToQColor(FReaderColor);
        RvBookUtil::TDrawReport drawn;
        try {
            RvBookUtil::RenderTopic(*reader->Document(), reader->Document()->root(), topicID, md, opts, &drawn);
            ShowNotReadWhole(drawn.notWhole);
        } catch (const std::exception& e) {
            // Stored content that cannot be drawn (a picture that does not
            // load, a store that fails) is damaged, not of a format this
            // program does not know: "rvf" gets its own note from RenderTopic.
            debug(u"Book view: topic %1 of \"%2\" cannot be drawn: %3"_s.arg(topicID).arg(md->ModuleID(),
                                                                                   QString::fromUtf8(e.what())));
            RenderNote(_rcw(u"rc_bookview_damaged_topic"_s));
            reader->setReadOnly(true);  // the note is no content to store over the topic
        }
        UpdateImageResizingButton();
        AutoSizeImages(false);  // the reader lays itself out afterwards
        ApplyZoom();
        reader->verticalScrollBar()->setValue(0);
        reader->document()->setModified(false);
        // Another editor's format shows as a note and is never written over.
        Step("content type", [&] {
            if (IsUnsupportedRichText(content.GetContentType(topicID, true)))
                reader->setReadOnly(true);
        });
        // An editable topic's changes can be undone, back to the drawn topic.
        EndReaderDrawing();
        CalculateReaderWheelStep();
    }
    // What stays on screen (an alias into the content shown only jumps to
    // its anchor) keeps its own state: a topic shown in part is never
    // written, though the display above made the reader editable.
    if (!redraw && reader->document()->property(kShownInPartProperty).toBool())
        reader->setReadOnly(true);
    FCurNonLinkedTopicID = linked;
    FCurNonLinkedModule = md;

    lockWait.reset();
    if (anchor.isEmpty() || !ScrollToAnchor(anchor, false))
        reader->verticalScrollBar()->setValue(0);

    DoLiveSpelling();
    FollowPlanFrame(reader, plan && linked == TRP_TopicID_Cfg ? plan : nullptr);
    Q_EMIT OnDisplayedTopic(this, md, topicID);

    if (!FNoCheckOtherModules) {
        if (md->IsVerseSync())
            MarkModulesWithSimilarSubject(QString(), FCurBCVR);
        else
            MarkModulesWithSimilarSubject(subject, BCVR0);
    }
    FireRelRefSyncEvent();
    return true;
}

// ---- A topic too big to draw while the reader waits ----

void TFmBookView::ShowTopicBar(const QString& text, bool waiting)
{
    if (!pnlTopicBar)
        return;
    lblTopicBar->setText(text);
    pbTopicBar->setVisible(waiting);
    btnTopicCancel->setVisible(waiting);
    pnlTopicBar->setVisible(!text.isEmpty());
}

void TFmBookView::CancelTopicLoad()
{
    if (FTopicLoad) {
        FTopicLoad->Cancel();
        FTopicLoad.reset();
        FPendingTopic = {};
    }
    ShowTopicBar({}, false);
}

void TFmBookView::StartTopicLoad(int topicID, TModule* md, int contentID, const QString& anchor, bool readOnly)
{
    const QString wait = _rcw_key(u"Messages"_s, u"rc_bookview_topic_reading"_s, u"Reading the topic..."_s);
    RenderNote(wait);
    reader->setReadOnly(true);  // the wait is nothing to store
    reader->document()->setModified(false);
    EndReaderDrawing();

    TTopicLoadRequest r;
    r.dbPath = md->DbPath();
    r.contentID = contentID;
    Step("content type", [&] { r.type = TTopicContent(*md).GetContentType(topicID, true).trimmed().toLower(); });
    r.options.Normalize = true;
    r.options.ApplyDefaultFontsIfApply = true;
    if (FReaderColor != clNone)
        r.options.background = ToQColor(FReaderColor);
    r.env = TTopicDrawEnv::Take(md, topicID, r.options.title);
    // The load draws with a sheet of its own, which comes back into the
    // view's once the topic is shown.
    auto sheet = std::make_shared<TRichStyleSheet>(*rvsDyna);
    sheet->removeTextStylesFrom(FDynaTextStyles);
    sheet->removeParaStylesFrom(FDynaParaStyles);
    r.sheet = sheet;
    r.maxRtfBytes = kMaxReadTopicBytes;
    r.maxTextChars = FMaxShownTopicChars;
    FPendingTopic = {topicID, md, anchor, r.type, readOnly, sheet};
    const quint64 serial = ++FTopicLoadSerial;
    FTopicLoad = TTopicLoad::Start(std::move(r), this, [this, serial](TTopicLoadResult& result) {
        TopicLoaded(serial, result);
    });
    ShowTopicBar(wait, true);
}

void TFmBookView::cmdCancelTopicLoadClick()
{
    // The bar's Cancel also serves a paste under way.
    if (FBigPaste) {
        CancelBigPaste();
        return;
    }
    if (!FTopicLoad)
        return;
    CancelTopicLoad();
    // Nothing of the topic is current: choosing it again reads it again.
    ForgetResolvedTopic();
    FCurTopicID = 0;
    RenderNote(_rcw_key(u"Messages"_s, u"rc_bookview_topic_cancelled"_s,
                        u"Reading the topic was cancelled. Choose it again to read it."_s));
    reader->setReadOnly(true);
    reader->document()->setModified(false);
    EndReaderDrawing();
    Q_EMIT OnDisplayedTopic(this, FCurModule, 0);
}

void TFmBookView::InstallReaderDocument(TRichDoc* doc)
{
    // Margins and zoom go into the document before the reader gives it a
    // page size: after that each would lay the whole document out at once.
    QTextFrameFormat ff = doc->rootFrame()->frameFormat();
    ff.setLeftMargin(FReaderMargins.left());
    ff.setTopMargin(FReaderMargins.top());
    ff.setRightMargin(FReaderMargins.right());
    ff.setBottomMargin(FReaderMargins.bottom());
    doc->rootFrame()->setFrameFormat(ff);
    ApplyDocumentZoom(doc, FPpi, logicalDpiY(), FZoomDevice);
    // A big topic is laid out in steps of up to 200,000 characters between
    // the reader's paints; shaping (kerning, ligatures) takes most of a step
    // and adds nothing to Latin text, so scripts that need it keep it alone.
    QFont font = doc->defaultFont();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    doc->setDefaultFont(font);
    doc->setModified(false);
    // Laid out in steps from here, at the reader's width.
    doc->setPageSize(QSizeF(reader->viewport()->width(), -1));
    QTextDocument* old = reader->document();
    const bool ours = old && old->parent() == reader;
    doc->setParent(reader);
    reader->setDocument(doc);
    if (ours)
        old->setPageSize(QSizeF(0, 0));
    DropLiveSpelling();
    if (ours)
        old->deleteLater();
}

void TFmBookView::TopicLoaded(quint64 serial, TTopicLoadResult& result)
{
    if (serial != FTopicLoadSerial || !FTopicLoad)
        return;
    FTopicLoad.reset();
    const TPendingTopic pending = std::exchange(FPendingTopic, {});
    ShowTopicBar({}, false);
    TModule* md = pending.md;
    if (md != FCurModule || pending.topicID != FCurTopicID)
        return;
    if (!result.doc) {
        // Gone or damaged since it was measured: as DisplayTopic tells it.
        debug(u"Book view: topic %1 of \"%2\" cannot be drawn: %3"_s.arg(pending.topicID)
                  .arg(md->ModuleID(), result.error));
        ForgetResolvedTopic();
        RenderNote(_rcw(u"rc_bookview_damaged_topic"_s));
        reader->setReadOnly(true);
        reader->document()->setModified(false);
        EndReaderDrawing();
        return;
    }
    TRichDoc* doc = result.doc.release();
    // The styles the drawing added, under the numbers its runs carry.
    *rvsDyna = *pending.sheet;
    doc->setSharedStyles(rvsDyna);
    reader->setUpdatesEnabled(false);
    InstallReaderDocument(doc);
    reader->setLayoutDirection(Qt::LeftToRight);
    // A topic shown in part is never stored: what is not shown would go.
    // Read-only, and marked so for the store too.
    reader->setReadOnly(pending.readOnly || result.cut || IsUnsupportedRichText(pending.type));
    if (result.cut)
        doc->setProperty(kShownInPartProperty, true);
    else
        ShowNotReadWhole(result.notWhole);
    TitleLinkCnt = result.titleLinks;
    if (doc->pictureMemory() > 0) {
        UpdateImageResizingButton();
        AutoSizeImages(false);
    } else {
        cmdAutoResizeImages->setVisible(false);
    }
    reader->verticalScrollBar()->setValue(0);
    doc->setModified(false);
    EndReaderDrawing();
    CalculateReaderWheelStep();
    reader->setUpdatesEnabled(true);
    if (!pending.anchor.isEmpty())
        ScrollToAnchor(pending.anchor, false);
    if (result.cut)
        ShowTopicBar(_rcw_key(u"Messages"_s, u"rc_bookview_topic_cut"_s,
                              u"This topic is too large to be shown whole: only its first %1 characters are "
                              u"shown, and it cannot be edited here, so that the rest of it is kept as it is."_s)
                         .arg(QLocale().toString(doc->characterCount())),
                     false);
    DoLiveSpelling();
    Q_EMIT OnDisplayedTopic(this, md, pending.topicID);
}

void TFmBookView::ShowNotReadWhole(bool notWhole)
{
    // What the reader shows of a damaged topic is what could be read of it:
    // storing that would replace the stored text, the rest of which may
    // still be recovered from the file. Read-only, marked so for the store
    // as a topic shown in part is, and told in the topic bar.
    reader->document()->setProperty(kShownInPartProperty, notWhole);
    if (!notWhole)
        return;
    reader->setReadOnly(true);
    ShowTopicBar(_rcw_key(u"Messages"_s, u"rc_bookview_topic_damaged_part"_s,
                          u"The stored text of this topic is damaged: only what could be read of it is shown. "
                          u"It cannot be edited here, so that the stored text is kept as it is."_s),
                 false);
}

bool TFmBookView::ScrollToAnchor(const QString& anchor, bool centred)
{
    TRichDoc* doc = reader->Document();
    if (!doc || anchor.isEmpty())
        return false;
    std::optional<TRichCheckpointAt> found;
    for (const TRichCheckpointAt& cp : doc->root().checkpoints()) {
        const QString name = DecodeCheckpointName(cp.checkpoint.name);
        if (name == anchor || cp.checkpoint.name == anchor) {
            found = cp;
            break;
        }
    }
    if (!found)
        return false;
    reader->document()->size();  // lays the document out
    if (!RvBibleUtil::ScrollToCheckpoint(reader, *found))
        return false;
    QScrollBar* bar = reader->verticalScrollBar();
    if (centred)
        bar->setValue(std::max(0, bar->value() - reader->viewport()->height() / 2));
    FHeldAnchor = {anchor, centred, reader->document(), reader->document()->revision()};
    return true;
}

void TFmBookView::KeepHeldAnchorInSight()
{
    // A reader that grows or shrinks wraps the text above the anchor anew:
    // the anchor comes back to where it was put, unless the reader has
    // scrolled or clicked (which lets go of it) or the text changed since.
    const THeldAnchor held = FHeldAnchor;
    if (held.anchor.isEmpty() || held.doc != reader->document() || held.revision != reader->document()->revision())
        return;
    ScrollToAnchor(held.anchor, held.centred);
}

QString TFmBookView::DecodeCheckpointName(const QString& name)
{
    for (QChar c : name)
        if (c.unicode() > 0xFF)
            return name;
    const QString decoded = QString::fromUtf8(name.toLatin1());
    return decoded.contains(QChar::ReplacementCharacter) ? name : decoded;
}

// ---- The generated pages ----

void TFmBookView::DisplayTopicNotExists(const TBCVR& SelectedRange, bool ResetCurTopicID)
{
    // A changed topic that cannot be stored stays in the reader.
    if (!SaveReaderContent())
        return;
    const auto endDrawing = qScopeGuard([this] { EndReaderDrawing(); });
    ForgetResolvedTopic();
    FollowPlanFrame(reader, nullptr);
    reader->setLayoutDirection(Qt::LeftToRight);
    Q_EMIT OnDisplayedTopic(this, FCurModule, 0);
    if (ResetCurTopicID)
        FCurTopicID = 0;
    if (!FCurTopicID)
        ForgetTopicInBoxAndTree();
    TModule* md = FCurModule;
    if (md && md->GetModType() == mtCmt && FCurBCVR.fbi() != 0) {
        if (md->GetIsUserModule()) {
            DisplayNoUserCommentsExist(0, SelectedRange);
            return;
        }
        UseSheet(rvsDefault);
        reader->Clear();
        TRichDoc* doc = reader->Document();
        const TRichPart root = doc->root();
        doc->appendText(root, md->GetFriendlyTitle() + u":"_s, rvsDefaultJump, rvsDefaultPara);
        doc->appendText(root, _rcw(u"rc_bookview_nocmtentry"_s), rvsDefaultNormal, rvsDefaultPara);
        doc->appendText(root, GlobalUtils::VerseTextRefFromBCV(SelectedRange, 1), rvsDefaultJump, -1, TRichStart::Continue);
        // The other commentaries of the view that have an entry for the
        // range; the invitation to check them only when there is one.
        QList<std::pair<TModule*, int>> others;
        for (TModule* other : GetAllAvailableModules()) {
            if (!other->IsVerseSync() || other->GetModType() != mtCmt)
                continue;
            int tid = 0;
            Step("other commentary", [&] { tid = TVerseKeys(*other).CommentExists(SelectedRange); });
            if (tid)
                others.append({other, tid});
        }
        if (!others.isEmpty())
            doc->appendText(root, _rcw(u"rc_bookview_seeothercmts"_s), rvsDefaultNormal, rvsDefaultPara);
        for (const auto& [other, tid] : others) {
            doc->appendText(root, u"  - "_s, rvsDefaultNormal, rvsDefaultPara);
            doc->appendText(root, other->Title(), rvsDefaultJump, -1, TRichStart::Continue,
                            u"qv://cmt."_s + other->ModuleID() + u"?tid="_s + QString::number(tid));
        }
    } else {
        UseSheet(rvsDefault);
        reader->Clear();
        TRichDoc* doc = reader->Document();
        const TRichPart root = doc->root();
        doc->appendText(root, _rcw(u"rc_bookview_selecttopic"_s), rvsDefaultNormal, rvsDefaultPara);
        doc->appendText(root, Fill(_rcw(u"rc_bookview_topicslist"_s), md ? md->Title() : QString()), rvsDefaultJump,
                        rvsDefaultPara, TRichStart::NewParagraph, u"qv://[cmd]?cmd=ListTopics"_s);
        if (md && md->GetIsUserModule()) {
            doc->appendText(root, _rcw(u"rc_bookview_addtopic_or"_s), rvsDefaultNormal, rvsDefaultPara);
            doc->appendText(root, _rcw(u"rc_bookview_addtopic"_s), rvsDefaultJump, rvsDefaultPara,
                            TRichStart::NewParagraph, u"qv://[cmd]?cmd=AddNewTopic"_s);
        }
    }
    ApplyZoom();
    reader->setReadOnly(true);
}

void TFmBookView::DisplayNoUserCommentsExist(int TopicID, const TBCVR& bcvr)
{
    // A changed topic that cannot be stored stays in the reader.
    if (!SaveReaderContent())
        return;
    const auto endDrawing = qScopeGuard([this] { EndReaderDrawing(); });
    ForgetResolvedTopic();
    if (!TopicID)
        ForgetTopicInBoxAndTree();
    UseSheet(rvsDefault);
    reader->Clear();
    TModule* md = FCurModule;
    if (!md)
        return;
    Q_EMIT OnDisplayedTopic(this, md, 0);
    // A whole book's reference keeps a blank after the name; the page's
    // brackets and links do not want it.
    const auto RefText = [](const TBCVR& r) { return GlobalUtils::VerseTextRefFromBCV(r, 1).trimmed(); };
    const bool empty = TopicID != 0 && (md->IsMemoryNodeOnly(TopicID) || !md->TopicHasContent(TopicID));
    TRichDoc* doc = reader->Document();
    const TRichPart root = doc->root();
    if (md->GetModType() == mtCmt && (TopicID == 0 || empty)) {
        auto* cmt = static_cast<TCommentary*>(md);
        TVerseKeys keys(*cmt);
        TBCVR R = bcvr;
        if (empty) {
            R = keys.GetBCV(TopicID);
            if (R.fbi() == 0)
                return;
        }
        const QString C = empty ? u"qv://[cmd]?tid=%1&cmd=AddNewComment"_s.arg(TopicID)
                                : u"qv://[cmd]?t=%1&cmd=AddNewComment"_s.arg(_BCVR2Str(bcvr));
        doc->appendText(root, _rcw(u"rc_bookview_nocommentsfor"_s), rvsDefaultNormal, rvsDefaultPara);
        doc->appendText(root, RefText(R), rvsDefaultJump, -1, TRichStart::Continue,
                        u"qv://bible?"_s + _BCVR2Str(R));
        doc->appendText(root, Fill(_rcw(u"rc_bookview_addcomments"_s), RefText(R)), rvsDefaultJump,
                        rvsDefaultPara, TRichStart::NewParagraph, C);
        doc->appendText(root, QString(), rvsDefaultNormal, rvsDefaultPara);

        TBCVR B = R;
        if (B.tBCV == B.fBCV)
            B.tBCV = BCV0;
        bool alternatively = false, chapterOffered = false, bookOffered = false;
        if (R.fvi() != 0) {
            B.fBCV.setVi(0);
            B.tBCV = BCV0;
            if (keys.CommentExistExact(B) == 0) {
                doc->appendText(root, _rcw(u"rc_bookview_alternatively"_s), rvsDefaultNormal, rvsDefaultPara);
                alternatively = true;
                chapterOffered = true;
                doc->appendText(root, Fill(_rcw(u"rc_bookview_addchaptercomments"_s), RefText(B)),
                                rvsDefaultJump, rvsDefaultPara, TRichStart::NewParagraph,
                                u"qv://[cmd]?t="_s + _BCVR2Str(B) + u"&cmd=AddNewComment"_s);
            }
        }
        if (R.fci() != 0) {
            B.fBCV.setCi(0);
            B.fBCV.setVi(0);
            B.tBCV = BCV0;
            if (keys.CommentExistExact(B) == 0) {
                if (!alternatively)
                    doc->appendText(root, _rcw(u"rc_bookview_alternatively"_s), rvsDefaultNormal, rvsDefaultPara);
                bookOffered = true;
                doc->appendText(root, Fill(_rcw(u"rc_bookview_addbookcomments"_s), RefText(B)),
                                rvsDefaultJump, rvsDefaultPara, TRichStart::NewParagraph,
                                u"qv://[cmd]?t="_s + _BCVR2Str(B) + u"&cmd=AddNewComment"_s);
            }
        }
        if (!(chapterOffered && bookOffered)) {
            doc->appendText(root, QString(), rvsDefaultNormal, rvsDefaultPara);
            B = TBCVR{R.fBCV, BCV0};
            if (!chapterOffered && B.fvi() != 0) {
                B.fBCV.setVi(0);
                doc->appendText(root, Fill(_rcw(u"rc_bookview_existingchapter"_s), RefText(B)),
                                rvsDefaultJump, rvsDefaultPara, TRichStart::NewParagraph,
                                u"qv://[self]?t="_s + _BCVR2Str(B));
            }
            if (!bookOffered && B.fci() != 0) {
                B.fBCV.setVi(0);
                B.fBCV.setCi(0);
                doc->appendText(root, Fill(_rcw(u"rc_bookview_existingbook"_s), RefText(B)),
                                rvsDefaultJump, rvsDefaultPara, TRichStart::NewParagraph,
                                u"qv://[self]?t="_s + _BCVR2Str(B));
            }
        }
        ApplyZoom();
        reader->setReadOnly(true);
        return;
    }
    if (TopicID && md->IsMemoryNodeOnly(TopicID))
        return;
    doc->appendText(root, _rcw(u"rc_bookview_entercomments"_s), rvsDefaultNormal, rvsDefaultPara);
    const bool r2l = md->GetR2L();
    reader->setLayoutDirection(r2l ? Qt::RightToLeft : Qt::LeftToRight);
    reader->setReadOnly(false);
    reader->selectAll();
    ApplyZoom();
}

// ---- Tree style ----

int TFmBookView::StoredAlpha(TModule* md) const
{
    if (!md || !Ini())
        return 0;
    return Ini()->ReadInteger(u"module:"_s + md->ModuleID(), u"alpha"_s, 0);
}

void TFmBookView::PrepareViewForModule(TModule* md)
{
    if (!md)
        return;
    int style = IsGeneralBook(md) ? int(atsInternal) : StoredAlpha(md);
    Step("topics", [&] {
        if (!md->GetTopicLoaded())
            md->LoadTopics(true, TAlphaTreeStyle(style));
        if (md->AlphaTree() != style)
            md->SetAlphaTree(TAlphaTreeStyle(style));
    });
}

void TFmBookView::AssignTopicsTree(TModule* md)
{
    if (!FCurModule) {
        fmTopics->SetModule(nullptr);
        return;
    }
    fmTopics->SetModule(md);
    FLastNodeTestedDownUp = QPersistentModelIndex();
    if (cmdExpandAll->isChecked())
        LazyExpand(false, 1000);
    else
        fmTopics->vt->collapseAll();
}

void TFmBookView::SetCurrentModuleAlpha(int alpha, bool ForceRefresh)
{
    TModule* md = FCurModule;
    if (!md)
        return;
    if (!ForceRefresh && alpha == md->AlphaTree() && fmTopics->Model()->rowCount() > 0 &&
        fmTopics->Module() == md)
        return;
    TBusyCursor busy;
    Step("tree style", [&] {
        md->SetAlphaTree(TAlphaTreeStyle(alpha));
        FCurModuleAlpha = alpha;
        fmTopics->SetModule(nullptr);
        AssignTopicsTree(md);
        // The drop-down tree knew the module's nodes in the old style.
        if (FFrmBookTopics && FFrmBookTopics->Module() == md)
            FFrmBookTopics->SetModule(md);
        if (Ini() && !IsGeneralBook(md))
            Ini()->WriteInteger(u"module:"_s + md->ModuleID(), u"alpha"_s, alpha);
    });
}

void TFmBookView::ResetAlphaTree()
{
    // The module is shared: its style is the one another view just set,
    // and this view's tree is built again in it.
    if (FCurModule && FCurModule->AlphaTree() != FCurModuleAlpha)
        SetCurrentModuleAlpha(FCurModule->AlphaTree(), true);
}

void TFmBookView::cmdAlphaTreeClick()
{
    TModule* md = FCurModule;
    if (!md)
        return;
    int style = 0;
    if (md->GetModType() == mtCmt) {
        style = cmdShowAsTreeFull->isChecked() ? 2 : cmdShowAsTree->isChecked() ? 1 : 0;
    } else {
        style = spnDctAsTree->value();
        if (style < 0 || style > 3)
            style = 0;
    }
    if (style == md->AlphaTree())
        return;
    SetCurrentModuleAlpha(style, false);
    Q_EMIT OnAlphaTreeChanged(this, md);
}

void TFmBookView::cmdTreeOptionsPopup()
{
    TModule* md = FCurModule;
    const int style = md ? int(md->AlphaTree()) : 0;
    cmdExpandAll->setEnabled(style != atsNone);
    cmdCollapseAll->setEnabled(style != atsNone);
    if (!md)
        return;
    if (md->GetModType() == mtCmt) {
        QAction* checked = style == 2 ? cmdShowAsTreeFull : style == 1 ? cmdShowAsTree : cmdShowAsList;
        checked->setChecked(true);
    } else {
        {
            const QSignalBlocker quiet(spnDctAsTree);
            spnDctAsTree->setValue(style);
        }
        cmdDctAsTree->setVisible(!md->HasMultipleLevels() && (md->GetModType() == mtDct || !md->GetHasToc()));
    }
}

void TFmBookView::ReloadModuleIfActive(TModule* md)
{
    if (!md || md != FCurModule)
        return;
    FForceRedisplay = true;
    SelectTab(md);
    FForceRedisplay = false;
}

void TFmBookView::TopicStoredElsewhere(TModule* md, int tid)
{
    // A copy changed here as well is this view's to store; the two cannot
    // be merged. So is one whose newer words are on their way to the store.
    if (!md || md != FCurModule || tid == 0 || tid != FCurTopicID || reader->document()->isModified() ||
        NewerCopyOnItsWay(md, tid))
        return;
    RedrawTopicAsStored();
}

void TFmBookView::RedrawTopicAsStored()
{
    if (!FCurModule || !FCurTopicID)
        return;
    const int v = reader->verticalScrollBar()->value();
    const TBCVR range = FCurBCVR;  // the verse the view follows, not the entry's whole range
    DisplayTopic(FCurTopicID, FCurModule, true, true, true, false);
    FCurBCVR = range;
    reader->verticalScrollBar()->setValue(v);
}

void TFmBookView::SyncTopicTree(int TopicID)
{
    SyncBCVTopicsButtons(TopicID);
    if (dckPnlBookContents->isVisible() || cmdToggleEntries->isChecked())
        fmTopics->SetTopicID(TopicID);
}

void TFmBookView::LazyExpand(bool up, int maxTestCnt)
{
    // Expands the collapsed nodes on screen that have children, walking
    // from where the last pass stopped (else from the selected node, else
    // from the edge of the screen it walks away from). The walk ends at the
    // first node off screen, or after maxTestCnt nodes, remembering that
    // node so that the next pass goes on from there: a huge tree costs
    // what is shown.
    QTreeView* vt = fmTopics->vt;
    QAbstractItemModel* model = vt->model();
    if (!model || model->rowCount() == 0)
        return;
    const QRect screen = vt->viewport()->rect();
    const QModelIndex firstVisible = vt->indexAt(QPoint(1, 1));
    const QModelIndex lastVisible = vt->indexAt(QPoint(1, screen.height() - 1));
    QModelIndex node = FLastNodeTestedDownUp;
    if (!node.isValid()) {
        node = vt->currentIndex();
        if (node.isValid())
            FLastNodeTestedDownUp = node;
        else
            node = up ? lastVisible : firstVisible;
    }
    if (!node.isValid())
        node = model->index(0, 0);
    QModelIndex endNode = up ? firstVisible : lastVisible;
    bool seenOnScreen = false;
    for (int tested = 0; node.isValid(); ++tested) {
        if (tested > maxTestCnt) {
            FLastNodeTestedDownUp = node;
            break;
        }
        const QRect r = vt->visualRect(node);
        const bool onScreen = r.isValid() && r.intersects(screen);
        if (!onScreen && seenOnScreen)
            break;
        seenOnScreen = seenOnScreen || onScreen;
        if (onScreen && model->hasChildren(node) && !vt->isExpanded(node)) {
            vt->expand(node);
            FLastNodeTestedDownUp = node;
            endNode = up ? vt->indexAt(QPoint(1, 1)) : vt->indexAt(QPoint(1, screen.height() - 1));
        }
        if (node == endNode)
            break;
        node = up ? vt->indexAbove(node) : vt->indexBelow(node);
    }
}

bool TFmBookView::ScrollToRelRefBookmark(int TopicID, const TBCVR& bcvr)
{
    if (!FCurModule)
        return false;
    QString anchor;
    Step("topic position", [&] { anchor = TVerseKeys(*FCurModule).GetTopicPos(TopicID, bcvr); });
    if (anchor.startsWith(u"bkm:"_s, Qt::CaseInsensitive))
        anchor = anchor.mid(4);
    return !anchor.isEmpty() && ScrollToAnchor(anchor, false);
}

void TFmBookView::CalculateReaderWheelStep()
{
    const int ppi = FPpi ? FPpi : logicalDpiY();
    const int size = std::max(1, int(std::lround(ppi * 10.0 / 96 / 3)));
    QFont f(Ini() ? Ini()->ReadString(kGeneralSection, u"font.study.name"_s, u"Tahoma"_s) : u"Tahoma"_s);
    f.setPointSize(size);
    const int step = int(std::lround(1.5 * QFontMetrics(f).boundingRect(u"Wq"_s).height()));
    reader->verticalScrollBar()->setSingleStep(std::max(1, step));
}

// ---- Previous and next ----

void TFmBookView::cmdPrevTopicClick()
{
    if (!FCurModule)
        return;
    int id = FCurModule->GetPrevTopicID(FCurTopicID, true);
    while (FCurModule->GetModType() != mtCmt && id != 0 && FCurModule->IsMemoryNodeOnly(id))
        id = FCurModule->GetPrevTopicID(id, true);
    if (id)
        DisplayTopic(id, nullptr, false, false, false, true);
}

void TFmBookView::cmdNextTopicClick()
{
    if (!FCurModule)
        return;
    int id = FCurModule->GetNextTopicID(FCurTopicID, true);
    while (FCurModule->GetModType() != mtCmt && id != 0 && FCurModule->IsMemoryNodeOnly(id))
        id = FCurModule->GetNextTopicID(id, true);
    if (id)
        DisplayTopic(id, nullptr, false, false, false, true);
}

// ---- History ----

TModule* TFmBookView::ModuleById(const QString& id) const
{
    for (TModule* md : GetAllModules())
        if (md->ModuleID() == id)
            return md;
    return nullptr;
}

void TFmBookView::AddCurrentViewToHistory()
{
    if (!FCurModule)
        return;
    if (FViewHistoryIndex >= 0 && FViewHistoryIndex < FViewHistory.size())
        FViewHistory[FViewHistoryIndex].VScrollPos = FReaderCurrentVScrollPos;
    while (FViewHistory.size() > FViewHistoryIndex + 1)
        FViewHistory.removeLast();
    FViewHistory.append({FCurModule->ModuleID(), FCurTopicID, -1, FCurTabItem});
    FViewHistoryIndex = int(FViewHistory.size()) - 1;
    HistoryChanged();
}

void TFmBookView::HistoryChanged()
{
    const int n = int(FViewHistory.size());
    cmdHistoryNext->setEnabled(n >= 2 && FViewHistoryIndex < n - 1);
    cmdHistoryPrev->setEnabled(n >= 2 && FViewHistoryIndex > 0);
}

int TFmBookView::FindHistoryEntry(int from, int step) const
{
    for (int i = from; i >= 0 && i < FViewHistory.size(); i += step)
        if (ModuleById(FViewHistory.at(i).mdId))
            return i;
    return -1;
}

void TFmBookView::cmdHistoryPrevClick()
{
    if (FViewHistoryIndex <= 0)
        return;
    const int to = FindHistoryEntry(FViewHistoryIndex - 1, -1);
    if (to < 0)
        return;
    if (FViewHistory.last().VScrollPos == -1)
        FViewHistory.last().VScrollPos = reader->verticalScrollBar()->value();
    GoToHistoryEntry(to);
}

void TFmBookView::cmdHistoryNextClick()
{
    if (FViewHistoryIndex >= FViewHistory.size() - 1)
        return;
    const int to = FindHistoryEntry(FViewHistoryIndex + 1, 1);
    if (to >= 0)
        GoToHistoryEntry(to);
}

void TFmBookView::GoToHistoryEntry(int index)
{
    // A changed topic that cannot be stored keeps the view where it is,
    // the history's place with it.
    if (!SaveReaderContent())
        return;
    FViewHistoryIndex = index;
    const THistoryRec e = FViewHistory.at(index);
    TModule* md = ModuleById(e.mdId);
    if (!md)
        return;
    QAction* tab = e.TabItem;
    if (tab && !tlbxModules->AllItems().contains(tab))
        tab = nullptr;
    SelectTabWithModule(md, tab);
    PrepareViewForModule(md);
    SetView(md);
    DisplayTopic(e.tid, md, true, true, false, true);
    if (e.VScrollPos >= 0)
        reader->verticalScrollBar()->setValue(e.VScrollPos);
    HistoryChanged();
}
