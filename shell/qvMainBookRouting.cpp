// The main window's answers to its book views, and what the Bible views ask
// of the book views: a topic to show somewhere (the cascade of
// qvBookRouting.h), a word looked up, the status bar's dictionary and
// commentary items, the panel caption after a topic, a module that may be
// unloaded, and the verse and word that linked book views follow.
//
// A module that travels through the event queue travels as its id: it may
// have been deleted before the event is handled, and is then ignored.

#include "qvMainReaderForm.h"

#include "qvBibleView.h"
#include "qvBookRouting.h"
#include "qvBookSearchView.h"
#include "qvBookView.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvDockGuide.h"
#include "qvLang.h"
#include "qvMainBookFormatting.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvRichViewEditEx.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTabsLayout.h"
#include "qvVolumeRefs.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A book view as the routing sees it. The view may go while a question is
// open; every call then finds nothing.
class TBookViewRoute final : public IRoutedBookView {
public:
    TBookViewRoute(TFmBookView* v, const TSearchMarks* marks) : FView(v), FMarks(marks) {}
    TFmBookView* View() const { return FView; }

    // The view decides: the link toggles, the question when it is forced
    // to change its module, the anchor and the hits of a search (marks,
    // null when the topic comes from no search).
    bool DisplayBookTopic(TModule* md, int tid, const QString& anchor, bool warn, bool force) override
    {
        return FView && md && FView->DisplayBookTopic(md, tid, anchor, FMarks, force, warn);
    }
    bool CanDisplayBookTopic(TModule* md, bool isActive) const override
    {
        return FView && FView->HasTab(md) && FView->CanDisplayBookTopic(md, isActive);
    }
    bool CanAppendTab(TModule* md) const override { return FView && FView->CanAppendTab(md); }
    bool AppendTab(TModule* md) override { return FView && FView->AppendTab(md); }
    void CreateNewLayoutWithModule(TModule* md) override
    {
        if (FView)
            FView->CreateNewLayoutWithModule(md);
    }
    void CurrentDctPhraseChanged(const QString& word, bool noJump) override
    {
        if (FView)
            FView->CurrentDctPhraseChanged(word, noJump);
    }
    void RemoveMarkSearchTags() override
    {
        if (FView)
            FView->RemoveMarkSearchTags();
    }
    TModule* CurModule() const override { return FView ? FView->CurModule() : nullptr; }

private:
    QPointer<TFmBookView> FView;
    const TSearchMarks* FMarks;
};

// The routes of one request: made for the views there are, and for each
// new view made on the way.
struct TRoutes {
    const TSearchMarks* marks = nullptr;  // the hits every view marks
    std::vector<std::unique_ptr<TBookViewRoute>> all;
    IRoutedBookView* Of(TFmBookView* v)
    {
        if (!v)
            return nullptr;
        for (auto& r : all)
            if (r->View() == v)
                return r.get();
        all.push_back(std::make_unique<TBookViewRoute>(v, marks));
        return all.back().get();
    }
};

}  // namespace

TFmBookView* TMainReaderForm::GetActiveBookViewNoCreate() const
{
    return static_cast<TFmBookView*>(FBookViews.Active());
}

TFmBookView* TMainReaderForm::DisplayTopicBookView() const
{
    return static_cast<TFmBookView*>(m_DisplayTopicBookView.data());
}

QList<TFmBookView*> TMainReaderForm::BookViews() const
{
    QList<TFmBookView*> out;
    for (QWidget* w : FBookViews.Views())
        out << static_cast<TFmBookView*>(w);
    return out;
}

void TMainReaderForm::UpdateBookViewsColors()
{
    for (TFmBookView* v : BookViews())
        v->UpdateVTReaderColors();
}

bool TMainReaderForm::AskOverView(const QString& key, TModule* md, QWidget* shaded)
{
    if (shaded)
        if (TSpTbxDockablePanelEx* dp = PanelOf(shaded))
            DockGuide()->Display(QRect(dp->mapToGlobal(QPoint(0, 0)), dp->size()));
    const auto hide = qScopeGuard([] {
        if (frmDockGuide)
            frmDockGuide->HideIt();
    });
    const QString text = GlobalUtils::FormatSafe(_rcw(key), {md ? md->Title() : QString()});
    FLastRoutingQuestion = key;
    return MessageBoxW(this, text, _rcw(u"rc_app_message_title"_s), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
           IDYES;
}

// The routing's view of this window, over the routes of one request.
static TBookRoutingHost HostOver(TMainReaderForm* f, TRoutes& routes)
{
    TBookRoutingHost host;
    host.views = [f, &routes] {
        QList<IRoutedBookView*> l;
        for (TFmBookView* v : f->BookViews())
            l << routes.Of(v);
        return l;
    };
    host.active = [f, &routes] { return routes.Of(f->GetActiveBookViewNoCreate()); };
    host.newBookView = [f, &routes] { return routes.Of(f->actNewBookViewExecute()); };
    host.ask = [f](const QString& key, TModule* md, IRoutedBookView* shaded) {
        return f->AskOverView(key, md, shaded ? static_cast<TBookViewRoute*>(shaded)->View() : nullptr);
    };
    return host;
}

bool TMainReaderForm::BSV_TopicDisplay(QObject* sender, TModule* md, int topicid, const QString& anchor,
                                       const TSearchMarks* marks)
{
    TRoutes routes;
    routes.marks = marks;
    TTopicSender kind = TTopicSender::Other;
    if (qobject_cast<TfmBibleView*>(sender))
        kind = TTopicSender::BibleView;
    else if (qobject_cast<TFmBookView*>(sender))
        kind = TTopicSender::BookView;
    else if (qobject_cast<TfmBookSearch*>(sender) ||
             (sender && sender->objectName().startsWith(ViewPrefix(TViewKind::BookSearch))))
        kind = TTopicSender::BookSearchView;
    return RouteTopicDisplay(HostOver(this, routes), routes.Of(qobject_cast<TFmBookView*>(sender)), kind, md, topicid,
                             anchor);
}

bool TMainReaderForm::BKV_LookupWord(TFmBookView* sender, TModule* md, int topicid, const QString& word,
                                     bool checkSenderFirst)
{
    TRoutes routes;
    return RouteLookupWord(HostOver(this, routes), routes.Of(sender), md, topicid, word, checkSenderFirst);
}

void TMainReaderForm::BKV_OnCmtBCVRChanged(TFmBookView*, const TBCVR& bcvr)
{
    stBarCmt->setText(GlobalUtils::FormatSafe(_rcw(u"rc_stbar_cmt"_s), {GlobalUtils::VerseTextRefFromBCV(bcvr, 3)}));
}

void TMainReaderForm::BKV_OnDctSubjChanged(TFmBookView*, const QString& subj)
{
    const QString s = subj == u"_LANG_CHANGE_"_s ? FPrevSubj : ShortDctSubject(subj);
    stBarDct->setText(GlobalUtils::FormatSafe(_rcw(u"rc_stbar_dct"_s), {s}));
    FPrevSubj = s;
}

// The panel caption of a book view showing topic tid of md (either may be
// none).
static void SetBookViewCaption(TFmBookView* view, TModule* md, int tid)
{
    TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(view);
    if (!dp)
        return;
    const QString layout = view->TabsLayout() ? view->GetCurModulesSetName() : QString();
    const QString caption =
        BookViewPanelCaption(_rcw(u"rc_bookview_title"_s), view->property("Tag").toInt(), layout,
                             md ? md->Abbrev() : QString(), md && tid ? md->GetTopicSubject(tid) : QString(), md, tid);
    dp->SetCaption(caption);
    dp->setToolTip(caption);
}

void TMainReaderForm::BKV_DisplayedTopic(TFmBookView* sender, TModule* md, int tid)
{
    m_DisplayTopicBookView = sender;
    SetBookViewCaption(sender, md, tid);
}

void TMainReaderForm::BKV_AlphaTreeChanged(TFmBookView* sender, TModule* md)
{
    for (TFmBookView* v : BookViews())
        if (v != sender && v->CurModule() == md)
            v->ResetAlphaTree();
}

bool TMainReaderForm::ModuleShownByOtherBookView(TModule* md, const TFmBookView* except) const
{
    for (TFmBookView* v : BookViews())
        if (v != except && v->CurModule() == md)
            return true;
    return false;
}

void TMainReaderForm::BKV_ModuleViewChange(TFmBookView* sender, TModule* oldModule, TModule*)
{
    if (oldModule && ModuleShownByOtherBookView(oldModule, sender))
        return;
    // The unload waits in the queue and travels as the module's id: the
    // sender has taken its new module by then, and a module deleted
    // meanwhile is not touched.
    if (oldModule)
        PostUnloadModuleTopics(oldModule->ModuleID());
    ++FBookViewActionUpdates;  // the formatting actions follow the view
}

void TMainReaderForm::PostUnloadModuleTopics(const QString& moduleId)
{
    QTimer::singleShot(0, this, [this, moduleId] { WMUnloadModuleTopics(moduleId); });
}

void TMainReaderForm::WMUnloadModuleTopics(const QString& moduleId)
{
    if (moduleId.isEmpty() || !gModules)
        return;
    TModule* md = gModules->GetModule(moduleId, mtNone, true);
    if (!md) {
        debug(u"Main window: topics of module %1 not unloaded, it is gone"_s.arg(moduleId));
        return;
    }
    if (ModuleShownByOtherBookView(md, nullptr))
        return;
    if (md->GetTopicLoaded())
        ++FTopicListsUnloaded;
    md->UnloadTopics();
}

void TMainReaderForm::BKV_LayoutUpdated(TFmBookView* sender, const QString& layoutName)
{
    for (TFmBookView* v : BookViews())
        if (v != sender)
            v->LayoutUpdated(layoutName);
    m_ini->UpdateFile();
}

void TMainReaderForm::BKV_ModulePropertiesChanged(TFmBookView*, TModule* md)
{
    for (TFmBookView* v : BookViews()) {
        v->UpdateModuleTab(md);
        // A new abbreviation shows in the caption at once, not with the
        // next topic.
        if (md && v->CurModule() == md)
            SetBookViewCaption(v, md, v->CurTopicID());
    }
}

void TMainReaderForm::BKV_ShowHiddenTopicsChanged(TFmBookView*, TModule* md)
{
    for (TFmBookView* v : BookViews())
        v->UpdateTopicsTree(md);
}

void TMainReaderForm::BookViewsFollowVerse(int vindex)
{
    if (vindex < 1 || vindex > VERSE_COUNT)
        return;
    const TBCVR range = _BCVR(_BCV(vindex));
    TFmBookView* active = GetActiveBookViewNoCreate();
    for (TFmBookView* v : BookViews())
        if (v == active || v->GetLinkAlways())
            v->CurrentVerseChanged(range);
}

namespace {

// Tells when the widget it watches is about to paint.
class TFollowPaintWatch : public QObject {
public:
    TFollowPaintWatch(QObject* parent, std::function<void()> onPaint) : QObject(parent), FOnPaint(std::move(onPaint)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            FOnPaint();
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> FOnPaint;
};

}  // namespace

void TMainReaderForm::BookViewsFollowVerseAfterFrame(TfmBibleView* sender, int vindex)
{
    // A verse outside the Bible moves no book view; a follow still waiting
    // runs as it would have.
    if (vindex < 1 || vindex > VERSE_COUNT)
        return;
    // Without book views there is nothing to follow nor to wait for.
    if (BookViews().isEmpty()) {
        FFollowVerse = 0;
        return;
    }
    FFollowVerse = vindex;
    // A follow queued behind the paint of an older chapter waits for the
    // paint of this one.
    ++FFollowMoves;
    FFollowQueued = false;
    if (!FFollowPaintWatch) {
        FFollowPaintWatch = new TFollowPaintWatch(this, [this] {
            // The paint is under way: the follow runs when it is done and
            // the frame is out, behind it in the queue.
            if (FFollowQueued || !FFollowVerse)
                return;
            FFollowQueued = true;
            QTimer::singleShot(0, this, [this, move = FFollowMoves] {
                if (move == FFollowMoves)
                    RunPendingFollow();
            });
        });
        FFollowFallback = new QTimer(this);
        FFollowFallback->setSingleShot(true);
        FFollowFallback->setInterval(kFollowFallbackMs);
        connect(FFollowFallback, &QTimer::timeout, this, [this] { RunPendingFollow(); });
    }
    QWidget* viewport = sender && sender->Reader() ? sender->Reader()->viewport() : nullptr;
    if (viewport != FFollowViewport) {
        if (FFollowViewport)
            FFollowViewport->removeEventFilter(FFollowPaintWatch);
        FFollowViewport = viewport;
        if (viewport)
            viewport->installEventFilter(FFollowPaintWatch);
    }
    // The wait counts from the first move not yet followed: moves in a
    // quick row do not put the follow off for ever.
    if (!FFollowFallback->isActive())
        FFollowFallback->start();
}

void TMainReaderForm::RunPendingFollow()
{
    FFollowQueued = false;
    FFollowFallback->stop();
    if (FFollowViewport)
        FFollowViewport->removeEventFilter(FFollowPaintWatch);
    FFollowViewport = nullptr;
    const int vindex = std::exchange(FFollowVerse, 0);
    if (!vindex)
        return;
    ++FFollowsRun;
    BookViewsFollowVerse(vindex);
}

void TMainReaderForm::BV_OnWordClick(QObject*, const QString& word)
{
    TFmBookView* active = GetActiveBookViewNoCreate();
    for (TFmBookView* v : BookViews())
        if (v == active || v->GetLinkAlways())
            v->CurrentDctPhraseChanged(word, false);
}

void TMainReaderForm::BindBookViewEvents(TFmBookView* view)
{
    connect(view, &TFmBookView::OnCmtBCVRChanged, this, &TMainReaderForm::BKV_OnCmtBCVRChanged);
    connect(view, &TFmBookView::OnDctSubjChanged, this, &TMainReaderForm::BKV_OnDctSubjChanged);
    connect(view, &TFmBookView::OnDisplayedTopic, this, &TMainReaderForm::BKV_DisplayedTopic);
    connect(view, &TFmBookView::OnAlphaTreeChanged, this, &TMainReaderForm::BKV_AlphaTreeChanged);
    connect(view, &TFmBookView::OnModuleViewChanged, this, &TMainReaderForm::BKV_ModuleViewChange);
    connect(view, &TFmBookView::OnLayoutUpdated, this, &TMainReaderForm::BKV_LayoutUpdated);
    connect(view, &TFmBookView::OnCmtTopicUpdated, this, &TMainReaderForm::BKV_CmtTopicUpdated);
    connect(view, &TFmBookView::OnTopicStored, this, [this](TFmBookView* sender, TModule* md, int tid) {
        for (TFmBookView* v : BookViews())
            if (v != sender)
                v->TopicStoredElsewhere(md, tid);
    });
    connect(view, &TFmBookView::OnModulePropertiesChanged, this, &TMainReaderForm::BKV_ModulePropertiesChanged);
    connect(view, &TFmBookView::OnShowHiddenTopicsChanged, this, &TMainReaderForm::BKV_ShowHiddenTopicsChanged);
    connect(view, &TFmBookView::OnBookViewGlobalSets, this, &TMainReaderForm::BKV_BookViewGlobalSets);
    connect(view, &TFmBookView::OnModuleWillBeDeleted, this, [this](TFmBookView*, TModule* md) {
        // The views that showed the module name it no more in their captions.
        QList<QPointer<TFmBookView>> showing;
        for (TFmBookView* v : BookViews())
            if (v->CurModule() == md)
                showing << v;
        BKV_ModuleWillBeDeleted(md);
        for (const QPointer<TFmBookView>& v : std::as_const(showing))
            if (v)
                SetBookViewCaption(v, v->CurModule(), v->CurTopicID());
    });
    // "Hypertext Link..." of the reader menu: the formatting toolbar's link
    // dialog, on this view's reader whichever book view is active.
    connect(view, &TFmBookView::OnInsertHyperlink, this, [this](TFmBookView* v) {
        if (FBookFormatting)
            FBookFormatting->InsertHyperlink(v->reader);
    });
    connect(view, &TFmBookView::OnDisplayModuleTopic, this,
            [this](TFmBookView* s, TModule* md, int tid, const QString& anchor) { BSV_TopicDisplay(s, md, tid, anchor); });
    // A web page pasted into the reader goes through the formatting
    // toolbar's paste action when that action is aimed at this reader.
    view->OnHtmlPaste = [this](TFmBookView* v) {
        if (FBookFormatting && FBookFormatting->Target() == v->reader)
            FBookFormatting->rvActionPaste2->trigger();
        else
            v->reader->paste();
    };
    // The reader's and the tree's Find, Lookup and "Find in Bible".
    connect(view, &TFmBookView::OnBookSearch, this, &TMainReaderForm::BKV_BookSearch);
    connect(view, &TFmBookView::OnBibleSearch, this,
            [this](TFmBookView*, const QString& text) { BKV_BibleSearch(text); });
    connect(view, &TFmBookView::OnLookupWord, this,
            [this](TFmBookView* s, TModule* md, int tid, const QString& word, bool checkSenderFirst) {
                BKV_LookupWord(s, md, tid, word, checkSenderFirst);
            });
    // The margins dialog made its margins global: every book view takes them.
    connect(view, &TFmBookView::OnUpdateGlobalMargins, this, [this](TFmBookView*) { ApplyGlobalBookMargins(); });
}

void TMainReaderForm::BindBibleViewBookEvents(TfmBibleView* view)
{
    view->OnWordClick = [this](TfmBibleView* s, const QString& word) { BV_OnWordClick(s, word); };
    view->OnBookTopic = [this](TfmBibleView* s, TModule* md, const QString& id, const QString& anchor) {
        BSV_TopicDisplay(s, md, id.toInt(), anchor);
    };
    view->OnReadingPlanSessionChanged = [this](TfmBibleView* s, TReadingPlan* plan, int sid) {
        WMReadingPlanSidUpdate(plan, sid, s);
    };
}
