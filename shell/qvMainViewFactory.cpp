// The factory of the kinds other than Bible views (book views, Bible search
// views, book search views) and the placement rule of every kind. A kind's
// names, looks, counter, views and templates are kept by its controller
// (qvViewKinds.h); a view gives its hooks (make, save, load). Bible views
// have their own factory (qvMainBibleViews.cpp) built from the same steps.

#include "qvMainReaderForm.h"

#include "qvMainBookFormatting.h"

#include "qvBibleSearchView.h"
#include "qvBibleView.h"
#include "qvBookView.h"
#include "qvTipWindow.h"
#include "qvConst.h"
#include "qvDockManager.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvTabsLayout.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;

// Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair to a
// scope keeps the stack balanced on the early return of a cancelled view and when something
// throws.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

QString TMainReaderForm::PanelPrefix(TViewKind kind)
{
    return ViewKindInfo(kind).panelPrefix;
}

QString TMainReaderForm::ViewPrefix(TViewKind kind)
{
    return ViewKindInfo(kind).viewPrefix;
}

QString TMainReaderForm::ViewTemplateSection(TViewKind kind)
{
    return TViewKindBase::ViewTemplateSection(kind);
}

QString TMainReaderForm::DockTemplateSection(TViewKind kind)
{
    return TViewKindBase::DockTemplateSection(kind);
}

QString TMainReaderForm::ViewCaption(TViewKind kind, int number) const
{
    return ViewKindCaption(kind, number);
}

// The choice of controller is written once, in the const overload. Casting the const away again is
// legitimate because this overload is only reachable through a non-const form, whose members are
// not const.
TViewKindController<QWidget>& TMainReaderForm::OtherKind(TViewKind kind)
{
    return const_cast<TViewKindController<QWidget>&>(std::as_const(*this).OtherKind(kind));
}

// Maps a kind to the member that keeps its views. Bible has no controller of this type, so a
// caller must sort it out first, as Views and ActiveView do.
const TViewKindController<QWidget>& TMainReaderForm::OtherKind(TViewKind kind) const
{
    // The assertion works in debug builds only. Without it, Bible would take the same way out of
    // the switch as BookSearch and get the book search controller.
    Q_ASSERT(kind != TViewKind::Bible);
    switch (kind) {
    case TViewKind::Book: return FBookViews;
    case TViewKind::Search: return FSearchViews;
    case TViewKind::Bible:
    case TViewKind::BookSearch: break;
    }
    return FBookSearchViews;
}

const QList<QWidget*>& TMainReaderForm::Views(TViewKind kind) const
{
    // The result is a reference, so the empty list for Bible has to outlive the call, hence the
    // static.
    static const QList<QWidget*> none;
    return kind == TViewKind::Bible ? none : OtherKind(kind).Views();
}

QWidget* TMainReaderForm::ActiveView(TViewKind kind) const
{
    // The test for Bible comes before OtherKind, which must not be asked for that kind.
    return kind == TViewKind::Bible ? nullptr : OtherKind(kind).Active();
}

// Docks a new panel without asking the reader, going by how many panels each dock holds. Book and
// Bible panels fill the main dock first and then share the right and bottom docks; the search
// kinds use the left and right docks. The parent dock is honoured for book views only.
void TMainReaderForm::PlaceByRule(TViewKind kind, TSpTbxDockablePanelEx* dp, TSpTBXMultiDock* parent)
{
    TSpTBXMultiDock* mdckMain = FDocks->MultiDock(TDockArea::Main);
    TSpTBXMultiDock* mdckLeft = FDocks->MultiDock(TDockArea::Left);
    TSpTBXMultiDock* mdckRight = FDocks->MultiDock(TDockArea::Right);
    TSpTBXMultiDock* mdckBottom = FDocks->MultiDock(TDockArea::Bottom);
    // Half of the main area caps the first size of a side dock, so that in a small window a new
    // dock does not take more than half of it.
    const int halfWidth = pnlBibleMain->width() / 2;
    const int halfHeight = pnlBibleMain->height() / 2;

    if (kind == TViewKind::Bible || kind == TViewKind::Book) {
        if (kind == TViewKind::Book && parent) {
            FDocks->DockPanel(dp, parent, 0, -1);
        } else if (mdckMain->PanelCount() == 0) {
            // An empty main dock is filled before any other is considered.
            FDocks->DockPanel(dp, mdckMain, 0, -1);
        } else if (mdckRight->PanelCount() < mdckBottom->PanelCount() - 1) {
            // The right dock gets a panel only when it is at least two behind the bottom one. With
            // the main dock filled and the other two empty, the next panels go bottom, bottom,
            // right, bottom, right: at 0 right and 1 bottom the test is 0 < 0, at 0 and 2 it is 0
            // < 1.
            FDocks->DockPanel(dp, mdckRight, 0, -1);
            // The count is taken after docking, so 1 means this panel has just opened the dock.
            // Only then is a width set; later panels leave the reader's own width alone. A main
            // area 500 wide gives 250, one 1000 wide gives 300.
            if (mdckRight->PanelCount() == 1)
                mdckRight->SetMultiDockSize(QSize(std::min(halfWidth, 300), mdckRight->MultiDockHeight()));
        } else {
            FDocks->DockPanel(dp, mdckBottom, 0, -1);
            // Only a book view that opens the bottom dock sets its height. A Bible view there
            // leaves the dock's height as it is.
            if (kind == TViewKind::Book && mdckBottom->PanelCount() == 1)
                mdckBottom->SetMultiDockSize(QSize(mdckBottom->MultiDockWidth(), std::min(halfHeight, 300)));
        }
        return;
    }

    // Search kinds alternate between the side docks, below what is there.
    TSpTBXMultiDock* dock = mdckRight->PanelCount() < mdckLeft->PanelCount() ? mdckRight : mdckLeft;
    // On equal counts the left dock is taken, so from two empty docks the panels go left, right,
    // left. The right one is chosen only while it holds fewer.
    FDocks->DockPanel(dp, dock, 0, 1);
    // Counted after docking, so the new panel has its part in the shared height below.
    const int n = dock->PanelCount();
    if (n == 1)
        dock->SetMultiDockSize(QSize(std::min(halfWidth, 250), dock->MultiDockHeight()));
    // The panels share the dock's height evenly.
    const int h = std::max(1, dock->height() > 0 ? dock->height() : dock->MultiDockHeight());
    // Whole-number division: a height of 500 with three panels gives 166 each and leaves 2 over.
    // The widths stay as they are.
    for (TSpTBXDockablePanel* p : dock->Panels())
        p->SetDockedClientSize(QSize(p->DockedClientSize().width(), h / n));
    dock->Arrange();
}

// Builds the panel, lets hooks.make create the view inside it, registers the view with its
// controller, then places and activates it. Returns null when the reader cancels, so callers must
// test the result. The parent dock matters only when the view is placed by rule, that is when
// activate is false or the program is still initializing.
QWidget* TMainReaderForm::CreateView(TViewKind kind, const QString& dockName, bool activate, const TViewHooks& hooks,
                                     TSpTBXMultiDock* parent)
{
    // hooks.make is called without a test further down, so it must be set; hooks.load may be
    // empty.
    Q_ASSERT(kind != TViewKind::Bible && hooks.make);
    TWaitCursor wait;
    // The destructor runs FloatDpInTmpDock on every way out, the cancelled one included. Being
    // declared after the wait cursor, it is destroyed first and so still runs under that cursor.
    struct TFloatLeftovers {
        TMainReaderForm* f;
        ~TFloatLeftovers() { f->FloatDpInTmpDock(); }
    } leftovers{this};
    if (actMaximizeView->isChecked() && FLastActivatedDP && FLastActivatedDP->Maximized)
        actMaximizeViewExecute(FLastActivatedDP);

    TViewKindController<QWidget>& viewKind = OtherKind(kind);
    const TViewKindInfo& info = viewKind.Info();
    // Shift is read once at the start, so that NewViewInitialize and NewViewFinalize act on the
    // same answer even if the key is let go in between.
    const bool floatShift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    auto* dp = new TSpTbxDockablePanelEx(FDocks, this, FCustomizeDockSystemMenu);
    bool recent = false;
    bool alwaysFloat = false;
    // This comes before the number is taken, so a cancelled view uses none up. After a false
    // result dp must not be touched again.
    if (!NewViewInitialize(dp, floatShift, recent, alwaysFloat))
        return nullptr;  // cancelled: the panel is gone, the active view stays

    // One number serves both halves of the pair: with n = 3 the panel is named panelPrefix plus 3,
    // the view viewPrefix plus 3, and the view's Tag is 3. The callback lets the controller ask
    // whether a panel name is in use.
    const int n = viewKind.NewNumber(dockName, [this](const QString& name) { return PanelNameTaken(name); });
    const QString caption = ViewCaption(kind, n);
    dp->SetTitleColor(info.titleColor);
    dp->SetGroupIndex(info.groupIndex);
    dp->SetCaption(caption);
    dp->setToolTip(caption);
    dp->setObjectName(info.panelPrefix + QString::number(n));
    dp->SetShowCaptionWhenDocked(actShowHideDockCaptions->isChecked());
    // Stays set until the placement, the settings and the activation are done; it is cleared just
    // before the view is returned.
    dp->SetLoadingNewDP(true);
    // The setting of the kind itself wins; without it the general use.dock.colors decides, and
    // without that the colours are on. So use.dock.colors set to false with no key for the kind
    // leaves the caption uncoloured.
    if (m_ini->ReadBool(kGeneral, info.colorKey, m_ini->ReadBool(kGeneral, u"use.dock.colors"_s, true))) {
        dp->SetCaptionColor(info.captionColor);
        if (info.captionColor2 != clNone)
            dp->SetCaptionColor2(info.captionColor2);
    }
    // The handler holds a guarded pointer, which turns null once the panel is destroyed, so a late
    // Closed signal does not reach ViewPanelClose with a dead panel.
    QPointer<TSpTbxDockablePanelEx> guard(dp);
    connect(dp, &TSpTBXDockablePanel::Closed, this, [this, guard, kind] {
        if (guard)
            ViewPanelClose(kind, guard);
    });
    dp->OnActivated = [this, kind](TSpTbxDockablePanelEx* p) { ViewPanelActivated(kind, p); };
    dp->SetOnMaximize([this](TSpTbxDockablePanelEx* p) { actMaximizeViewExecute(p); });
    dp->SetOnMinimize([this](TSpTbxDockablePanelEx* p) { actMinimizeViewExecute(p); });
    // Read before the new view takes over as the active one, because the new view's settings may
    // be seeded from the view used last.
    QWidget* lastActive = viewKind.Active();

    QWidget* view = hooks.make(dp);
    view->setObjectName(info.viewPrefix + QString::number(n));
    view->setProperty("Tag", n);
    view->setFocusPolicy(Qt::NoFocus);
    // Registered before the panel is activated: ViewPanelActivated passes over a view its
    // controller does not contain.
    viewKind.Add(view, hooks);
    dp->SetClientWidget(view);
    // ViewPanelActivated and ViewPanelClose find the view through AppObject, so it too must be set
    // before the activation below.
    dp->AppObject = view;
    // The other panels of the same group are switched off first, so that one panel of the group is
    // active at a time.
    for (TSpTBXDockablePanel* p : FDocks->Panels())
        if (auto* other = qobject_cast<TSpTbxDockablePanelEx*>(p); other && other != dp && other->GroupIndex() == info.groupIndex)
            other->SetActive(false);
    dp->SetActive(true);

    const QString section = ViewSection(view);
    QString sourceSection;
    // While a layout is being restored, no placement is made and no template is used or erased
    // here.
    if (!FRestoringLayout) {
        // A view made in the background or during start-up is placed by rule and reads no settings
        // here, except for a search view, which reads its section further down.
        if (!activate || m_initializing) {
            PlaceByRule(kind, dp, parent);
        } else {
            // Fills the new view's section before hooks.load reads it. The section it came from is
            // kept for NewViewFinalize.
            sourceSection = viewKind.SeedNewViewSection(section, lastActive);
            TMemIniFile place{QString()};
            // With recent set, the panel takes its place from the stored dock template. If there
            // is no usable template, recent is reset, which lets NewViewFinalize run below instead
            // of leaving the panel without a place.
            if (recent && viewKind.DockTemplateAsPlace(ViewSection(dp), place))
                FDocks->LoadPositions(place, u"tlbx."_s);
            else
                recent = false;
            // Search views are left out here because they are loaded after this block in every
            // case; otherwise they would read their section twice.
            if (kind != TViewKind::Search && hooks.load)
                hooks.load(view, m_ini, section);
            // The templates serve one new view. Left in place, they would also shape the next one.
            viewKind.EraseTemplates();
        }
    }
    // A Bible search view always reads its own section.
    if (kind == TViewKind::Search && hooks.load)
        hooks.load(view, m_ini, section);

    // Set directly and not left to the panel's activation, because ViewPanelActivated returns
    // early for a book view while a layout is being restored.
    viewKind.SetActive(view);
    if (ActiveWindowNow() && !recent)
        NewViewFinalize(floatShift, alwaysFloat, dp, sourceSection);
    // A panel still in the temporary dock is not shown here; FloatDpInTmpDock runs as the method
    // is left.
    if (dp->CurrentDock() != FDocks->TmpDock())
        dp->SetPanelVisible(true);
    dp->SetLoadingNewDP(false);
    return view;
}

// Called through the panel's OnActivated. Records the panel as the last activated one, which
// CreateView consults, and makes its view the active one of its kind.
void TMainReaderForm::ViewPanelActivated(TViewKind kind, TSpTbxDockablePanelEx* dp)
{
    // During a restore, book panels change neither the last activated panel nor the formatting
    // actions.
    if (kind == TViewKind::Book && FRestoringLayout)
        return;
    FLastActivatedDP = dp;
    MinimizeIconUpdate(dp);
    MaximizeIconUpdate(dp);
    TViewKindController<QWidget>& viewKind = OtherKind(kind);
    // A view already taken out of its controller, as happens during a close, cannot become the
    // active one again.
    if (QWidget* view = qobject_cast<QWidget*>(dp->AppObject); viewKind.Contains(view))
        viewKind.SetActive(view);
    if (kind == TViewKind::Book && FBookFormatting) {
        FBookFormatting->UpdateBookViewActions(true);
        FBookFormatting->BookViewActivated(dp);
    }
}

// Closes in a fixed order: store the book content, undo maximizing and minimizing, hand the
// activity to another view, save the templates, retire the view, and discard the panel last
// because the earlier steps still need its name and place.
void TMainReaderForm::ViewPanelClose(TViewKind kind, TSpTbxDockablePanelEx* dp)
{
    TViewKindController<QWidget>& viewKind = OtherKind(kind);
    QWidget* view = qobject_cast<QWidget*>(dp->AppObject);
    // Once Remove has taken the view out, a second close request for the same panel ends here.
    if (!viewKind.Contains(view))
        return;
    // A book view whose changed topic cannot be stored stays open with it.
    auto* bookView = kind == TViewKind::Book ? qobject_cast<TFmBookView*>(view) : nullptr;
    // This stands before any change to the controller or the docks, so a refused close only has to
    // show the panel again.
    if (bookView && !bookView->SaveReaderContentNow()) {
        dp->SetPanelVisible(true);
        return;
    }
    if (!FRestoringLayout) {
        if (dp->Maximized)
            actMaximizeViewExecute(dp);
        if (dp->Minimized)
            actMinimizeViewExecute(dp);
    }

    // Another view of the kind becomes active: the one now at the closed
    // view's place, or the last one.
    if (QWidget* next = viewKind.Remove(view))
        if (TSpTbxDockablePanelEx* np = PanelOf(next))
            np->SetActive(true);

    // The positions are saved while the panel is still docked, so they include the place a new
    // view may take over.
    if (!FRestoringLayout)
        SaveClosingViewTemplates(viewKind, view, dp);
    // The section is asked for before DiscardPanel empties the object names.
    viewKind.Retire(view, ViewSection(dp));
    DiscardPanel(dp, view);
}

// Takes the positions of the whole dock layout under the same prefix with which CreateView loads
// them again; the two must stay equal.
void TMainReaderForm::SaveClosingViewTemplates(TViewKindBase& kind, QWidget* view, TSpTbxDockablePanelEx* dp)
{
    TMemIniFile positions{QString()};
    FDocks->SavePositions(positions, u"tlbx."_s);
    kind.SaveClosingViewTemplates(view, ViewSection(dp), positions);
}

// Takes the panel out of use now but leaves its deletion to the event loop, since the close may
// have been started by a signal of the panel or its view that is still running.
void TMainReaderForm::DiscardPanel(TSpTbxDockablePanelEx* dp, QWidget* view)
{
    // Cleared first, so that removing or hiding the panel cannot report it as activated again.
    dp->OnActivated = nullptr;
    // The objects live on until the event loop deletes them. Without names they no longer answer a
    // search by name, which leaves the name to a new view.
    dp->setObjectName(QString());
    view->setObjectName(QString());
    FDocks->RemovePanel(dp);
    dp->hide();
    dp->deleteLater();
    // CreateView reads the Maximized field through this pointer, so it must not keep pointing at a
    // panel about to be deleted.
    FLastActivatedDP = nullptr;
}

// Supplies the steps in which a book view differs from the other kinds. The make hook also wires
// the view's signals, so each book view built through these hooks is connected in the same way,
// whoever asks for it.
TViewHooks TMainReaderForm::BookViewHooks()
{
    TViewHooks hooks;
    hooks.make = [this](QWidget* parent) {
        auto* view = new TFmBookView(parent);
        view->SetIni(m_ini);
        view->SetTipWindow(tips2);  // the topic previews (none before the tip is made)
        BindBookViewEvents(view);
        connect(view, &TFmBookView::OnCloseView, this, [this](TFmBookView* v) {
            if (TSpTbxDockablePanelEx* dp = PanelOf(v))
                ViewPanelClose(TViewKind::Book, dp);
        });
        // "Create new window": the new view is the sender's twin (tabs,
        // module, topic, options). The sender writes its settings into its
        // own section and the new view reads them from there, whatever
        // template a closed view left.
        connect(view, &TFmBookView::OnNewWindow, this, [this](TFmBookView* sender) {
            // Making the twin may be cancelled, which gives null, and the sender is checked again
            // afterwards because its settings are about to be read.
            TFmBookView* twin = actNewBookViewExecute();
            if (!twin || !FBookViews.Contains(sender))
                return;
            const QString section = ViewSection(sender);
            // Saved first, so that the twin gets the sender's present state and not the one last
            // written. This load comes after whatever CreateView has already loaded into the twin.
            sender->SaveSettings(m_ini, section);
            twin->LoadSettings(m_ini, section);
        });
        // Topics added, deleted or dragged in one view: every other view
        // showing those modules catches up.
        connect(view, &TFmBookView::OnTopicsAddedOrDeleted, this,
                [this](TFmBookView* bv1, TFmBookView* bv2, TModule* md1, TModule* md2) {
                    for (TFmBookView* other : findChildren<TFmBookView*>()) {
                        // The two views named by the signal are passed over; the rest are asked
                        // once for each module. Either module pointer may be null and is then
                        // skipped.
                        if (other == bv1 || other == bv2)
                            continue;
                        for (TModule* md : {md1, md2})
                            if (md)
                                other->RefreshIfNeeded(md, false);
                    }
                });
        connect(view, &TFmBookView::OnBookVerseClick, this,
                [this](TFmBookView* sender, int fvi, int, const QString& bible, int rpsid) {
                    BKV_OnVerseClick(sender, fvi, bible, rpsid);
                });
        connect(view, &TFmBookView::OnReadingPlanSessionChanged, this,
                [this](TFmBookView* sender, TReadingPlan* plan, int sid) { WMReadingPlanSidUpdate(plan, sid, sender); });
        return view;
    };
    // The static casts in save and load rely on these hooks being used only with views their own
    // make hook created.
    hooks.save = [](QWidget* view, TMemIniFile* ini, const QString& section) {
        static_cast<TFmBookView*>(view)->SaveSettings(ini, section);
    };
    hooks.load = [](QWidget* view, TMemIniFile* ini, const QString& section) {
        static_cast<TFmBookView*>(view)->LoadSettings(ini, section);
    };
    return hooks;
}

// Opens an activated book view numbered by its controller. The result is null when the reader
// cancels.
TFmBookView* TMainReaderForm::actNewBookViewExecute()
{
    auto* view = static_cast<TFmBookView*>(CreateView(TViewKind::Book, QString(), true, BookViewHooks()));
    // A view that read no settings shows every module, the first one open.
    if (view && !view->TabsLayout()) {
        view->CreateTabs(nullptr);
        if (!view->GetAllModules().isEmpty())
            view->SelectTab(view->GetAllModules().first());
    }
    return view;
}

// The verse-rule switches of a Bible view as a copy any thread may ask: the
// named options and the one-letter switches, with and without "^"; any
// other name is a switch nobody turned on.
std::pair<std::function<bool(const QString&)>, QString> TMainReaderForm::BibleViewToggles(TfmBibleView* bv)
{
    // Built once: 15 named options and the letters a to z, 41 names in all, each asked below in
    // two forms.
    static const QStringList names = [] {
        QStringList n{u"footnotes"_s, u"xrefs"_s, u"cmts"_s, u"strong"_s, u"morph"_s, u"lemma"_s,
                      u"lemtransl"_s, u"origgloss"_s, u"origtransl"_s, u"interlinear"_s, u"woj"_s,
                      u"added"_s, u"headings"_s, u"paragraphs"_s, u"verse.number"_s};
        for (char16_t c = u'a'; c <= u'z'; ++c)
            n.append(QString(QChar(c)));
        return n;
    }();
    // The set is shared, so copies of the returned function stay cheap and keep it alive. It is
    // filled before the function is handed out and not changed afterwards, which is what allows
    // other threads to read it.
    auto on = std::make_shared<QSet<QString>>();
    QString key;
    if (bv) {
        // The order of names is fixed, plain form before the negated one, so equal switches give
        // equal keys. With footnotes and ^a active the key reads footnotes,^a, with the closing
        // comma. Without a view the set and the key stay empty.
        for (const QString& n : names) {
            for (const QString& form : {n, u"^"_s + n}) {
                if (bv->ParsingHelper().IsToggleActive(form)) {
                    on->insert(form);
                    key += form + u',';
                }
            }
        }
    }
    return {[on](const QString& name) {
                const QString n = name.toLower();
                if (on->contains(n))
                    return true;
                // A known name is answered by the set alone, in both forms. For an unknown one the
                // plain form is off and the negated form on: foo gives false, ^foo gives true.
                const bool known = names.contains(n.startsWith(u'^') ? n.mid(1) : n);
                return !known && n.startsWith(u'^');
            },
            key};
}

TfmBibleSearch* TMainReaderForm::GetActiveSearchViewNoCreate() const
{
    return static_cast<TfmBibleSearch*>(FSearchViews.Active());
}

TViewHooks TMainReaderForm::SearchViewHooks()
{
    TViewHooks hooks;
    hooks.make = [this](QWidget* parent) {
        auto* view = new TfmBibleSearch(parent, m_ini);
        // The view does not look for the Bible to search by itself; it asks the main form through
        // this callback.
        view->OnGetSearchVolume = [this] { return DSV_GetSearchVolume(); };
        connect(view, &TfmBibleSearch::OnSearchResultClick, this,
                [this](int vi, int, const TVolumes& vols, bool changeVolume, const TVsRefArray& vref,
                       const QString& setName) { DSV_SearchResultClick(vi, vref, vols, changeVolume, setName); });
        // A word clicked in the statistics goes to the word lookup.
        connect(view, &TfmBibleSearch::OnWordClick, this,
                [this, view](const QString& word) { BV_OnWordClick(view, word); });
        connect(view, &TfmBibleSearch::OnPasteVersesToList, this,
                [this](const TVolumes& vols, const QList<quint32>& verses) {
                    // Without an active Bible view the verses go nowhere and no view is made for
                    // them.
                    if (TfmBibleView* bv = GetActiveBibleView())
                        bv->AddVersesToList(verses, vols);
                });
        connect(view, &TfmBibleSearch::OnCloseView, this, [this](TfmBibleSearch* v) {
            if (TSpTbxDockablePanelEx* dp = PanelOf(v))
                ViewPanelClose(TViewKind::Search, dp);
        });
        // A new search window starts as a copy of the sender's section.
        connect(view, &TfmBibleSearch::OnNewWindow, this, [this](TfmBibleSearch* sender) {
            TfmBibleSearch* twin = actNewSearchViewExecute();
            if (!twin || !FSearchViews.Contains(sender))
                return;
            const QString section = ViewSection(twin);
            // Three steps whose order matters: the sender writes its present state, its section is
            // copied over the twin's, and the twin reads its own section. Copying before saving
            // would give the twin an older state.
            sender->SaveSettings(m_ini, ViewSection(sender));
            GlobalUtils::IniCopySection(m_ini, ViewSection(sender), section);
            twin->LoadSettings(m_ini, section);
        });
        return view;
    };
    hooks.save = [](QWidget* view, TMemIniFile* ini, const QString& section) {
        static_cast<TfmBibleSearch*>(view)->SaveSettings(ini, section);
    };
    hooks.load = [](QWidget* view, TMemIniFile* ini, const QString& section) {
        static_cast<TfmBibleSearch*>(view)->LoadSettings(ini, section);
    };
    return hooks;
}

TfmBibleSearch* TMainReaderForm::actNewSearchViewExecute()
{
    return static_cast<TfmBibleSearch*>(CreateView(TViewKind::Search, QString(), true, SearchViewHooks()));
}

// Brings up the search view: the active one, else the first one, else a new one. May return null
// when a new view was cancelled.
TfmBibleSearch* TMainReaderForm::actSearchExecute()
{
    // Ctrl asks for a new view; without one a new view is made either way.
    TfmBibleSearch* sv = nullptr;
    // The override, when set, replaces the keyboard's real state, so the choice can be driven
    // without pressing keys.
    const Qt::KeyboardModifiers mods =
        KeyboardModifiersOverride ? KeyboardModifiersOverride() : QGuiApplication::queryKeyboardModifiers();
    if (!(mods & Qt::ControlModifier) && !FSearchViews.Views().isEmpty()) {
        sv = GetActiveSearchViewNoCreate();
        if (!sv)
            sv = static_cast<TfmBibleSearch*>(FSearchViews.Views().first());
        if (TSpTbxDockablePanelEx* dp = PanelOf(sv))
            dp->SetActive(true);
        // Set even if the view has no panel, so the controller and the returned view agree.
        FSearchViews.SetActive(sv);
    } else {
        sv = actNewSearchViewExecute();
    }
    if (sv)
        sv->Activate();
    return sv;
}
