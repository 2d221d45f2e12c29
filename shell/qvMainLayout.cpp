// Layout text: the window's whole arrangement as one INI text. The same
// form lives in the configuration store (its "tlbx." sections, written when
// the window closes and read back at the first show), in the layout stores
// and in layout files. It holds "tlbx." + panel name for every panel's place
// and settings, "tlbx." + view name for every view's settings, "tlbx." +
// dock name for the multi-dock sizes, the shared Bible search history and a
// few "general" keys (window position, captions, the active view of each
// kind, the Bible tree options).
//
// A view is recognised by its panel section alone; its settings come from
// the section of its frame, which is copied into the configuration store
// before the view reads it there (the views always read and write the
// store). A Bible view or Bible search view panel whose "Visible" is false
// or missing builds no view; book views and book search views are built
// whatever "Visible" says. The docking keys are read and written by the
// dock manager only, so they pass through unchanged.
//
// A layout may come from a file the reader was given: a panel name counts
// only with a plain number after its last "_", a number given twice builds
// one view, and no kind builds more than MaxLayoutViewsPerKind views.
//
// A restore runs with the restoring and initialising flags set; scoped
// guards end both, the redraw lock, the wait cursor and the busy text on
// every path. Panel sections it skips (no plain number, a number given
// twice, more than MaxLayoutViewsPerKind of a kind) are counted and told in
// one message once the window is rebuilt.
//
// Progress: writing shows "Saving layout: n%" at every view and panel it
// writes; restoring shows "Loading layout: n%" at fixed steps, most of them
// only when 1.5 s went by since the text was last shown (LytStatusDue), so
// a fast restore never repaints the status bar through the redraw lock.

#include "qvMainReaderForm.h"
#include "uFrmDailyReading.h"

#include "qvBibleSearchParams.h"
#include "qvBibleSearchView.h"
#include "qvBookSearchView.h"
#include "qvBookView.h"
#include "qvTabsLayout.h"

#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvBibleViewSettings.h"
#include "qvVerseListView.h"
#include "qvConfigAutoSave.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvDockManager.h"
#include "qvExceptions.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvFileRegistration.h"
#include "qvLang.h"
#include "qvLayoutFiles.h"
#include "qvMainBookFormatting.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvSplash.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvToolbarPositions.h"
#include "uInternetUtils.h"
#include "uUtils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QToolBar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kGeneral = u"general"_s;

QString PanelSectionPrefix(TViewKind kind)
{
    return u"tlbx."_s + ViewKindInfo(kind).panelPrefix;
}

// The key of "general" that names the active view of a kind.
QString ActiveViewKey(TViewKind kind)
{
    switch (kind) {
    case TViewKind::Bible: return u"active.bible.view"_s;
    case TViewKind::Search: return u"active.search.view"_s;
    case TViewKind::Book: return u"active.book.view"_s;
    case TViewKind::BookSearch: break;
    }
    return u"active.booksearch.view"_s;
}

// Whether a section is the panel section of a kind. The prefixes of the
// kinds never begin one another ("_search_view_dock_" and
// "_book_search_view_dock_" differ from the first letter).
bool IsPanelSectionOf(const QString& section, TViewKind kind)
{
    return section.startsWith(PanelSectionPrefix(kind));
}

// The reader's display options of the Bible views: every key of a view's
// section that is not part of the view's state (fonts, colours, Strong's
// numbers and the like). A layout closes the views and so erases their
// sections; a view it builds keeps these options wherever the layout's own
// section carries none (the layout templates carry only the views' state).
// By view section; the active view's serve a view the reader had not.
using TIniPairs = QList<std::pair<QString, QString>>;
struct TReaderViewOptions {
    QHash<QString, TIniPairs> bySection;
    TIniPairs active;
};
// Set while a layout is restored.
const TReaderViewOptions* g_readerViewOptions = nullptr;

TIniPairs DisplayOptionsOf(const TMemIniFile& ini, const QString& section)
{
    TIniPairs out;
    for (const QString& key : ini.ReadSection(section))
        if (!FindBibleViewStateKey(key))
            out.append({key, ini.ReadString(section, key, QString())});
    return out;
}

void KeepReaderViewOptions(TMemIniFile& ini, const QString& section)
{
    if (!g_readerViewOptions)
        return;
    const auto own = g_readerViewOptions->bySection.constFind(section);
    const TIniPairs& options = own != g_readerViewOptions->bySection.cend() ? *own : g_readerViewOptions->active;
    for (const auto& [key, value] : options)
        if (!ini.ValueExists(section, key))
            ini.WriteString(section, key, value);
}
}  // namespace

int TMainReaderForm::LayoutViewNumber(const QString& digits)
{
    if (digits.isEmpty() || digits.size() > 6)
        return -1;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return -1;
    const int n = digits.toInt();
    return n > 0 ? n : -1;
}

qint64 TMainReaderForm::LytNow() const
{
    return LytClockOverride ? LytClockOverride() : QDateTime::currentMSecsSinceEpoch();
}

void TMainReaderForm::SaveLytStatus(int percent)
{
    const QString text = GlobalUtils::FormatSafe(_rcw(u"rc_lyt_saving"_s), {QString::number(percent)});
    Utils::StartLongOperation(text);
    if (OnLytStatus)
        OnLytStatus(text);
}

void TMainReaderForm::LoadLytStatus(int percent, TLytProgress& progress, bool timeTest, bool unlock)
{
    progress.endMs = LytNow();
    const qint64 step = progress.endMs - progress.startMs;
    progress.sumMs += step;
    if (!timeTest || LayoutFiles::LytStatusDue(progress.sumMs, step)) {
        progress.sumMs = 0;
        const QString text = GlobalUtils::FormatSafe(_rcw(u"rc_lyt_loading"_s), {QString::number(percent)});
        // The status bar repaints through the window's redraw lock.
        const bool relock = unlock && !updatesEnabled();
        if (relock)
            setUpdatesEnabled(true);
        Utils::StartLongOperation(text);
        if (OnLytStatus)
            OnLytStatus(text);
        if (relock)
            setUpdatesEnabled(false);
    }
    progress.startMs = LytNow();
}

void TMainReaderForm::BuildViews(TMemIniFile* ini, TLytProgress* progress)
{
    FLayoutSkippedPanels = 0;
    TSpTbxDockablePanelEx::ClearAllActionListShortcuts();
    const QStringList sections = ini->ReadSections();

    // Dock sizes the INI gives; without a section a dock keeps the size the
    // window gave it (the Bible tree's column on a first run).
    for (TDockArea a : {TDockArea::Left, TDockArea::Top, TDockArea::Right, TDockArea::Bottom, TDockArea::Main}) {
        TSpTBXMultiDock* d = FDocks->MultiDock(a);
        const QString sec = u"tlbx."_s + d->objectName();
        if (!ini->SectionExists(sec))
            continue;
        d->SetMultiDockSize(QSize(ini->ReadInteger(sec, u"MultiDockWidth"_s, 100),
                                  ini->ReadInteger(sec, u"MultiDockHeight"_s, 100)));
    }

    // The views wait in the temporary dock until their places are read
    // below; the view factories would float each one there and then.
    FDocks->BeginViewsBuild();
    auto viewsBuilt = qScopeGuard([this] { FDocks->EndViewsBuild(); });

    // Bible views, by their panel sections.
    int built = 0;
    for (const QString& sec : sections) {
        if (!IsPanelSectionOf(sec, TViewKind::Bible) || !ini->ReadBool(sec, u"Visible"_s, false))
            continue;
        const int n = LayoutViewNumber(sec.mid(PanelSectionPrefix(TViewKind::Bible).size()));
        const QString dockName = PanelPrefix(TViewKind::Bible) + QString::number(n);
        // A name without a number, one already built, one too many.
        if (n < 0 || FDocks->FindPanel(dockName) || built >= MaxLayoutViewsPerKind) {
            ++FLayoutSkippedPanels;
            continue;
        }
        TfmBibleView* view = CreateBibleView(dockName, false);
        if (!view)
            continue;
        ++built;
        // The view shows its chapter once, in the state these steps leave:
        // its settings, its Bibles and their arrangement would each show it.
        TfmBibleView::TDisplayDeferral show(view);
        const QString viewSec = u"tlbx."_s + view->objectName();
        if (ini != m_ini) {
            GlobalUtils::IniCopySection(m_ini, viewSec, viewSec, ini);
            KeepReaderViewOptions(*m_ini, viewSec);
        }
        view->LoadSettings(m_ini, viewSec);
        view->LoadVolumes();
        view->VolumesRearranged();
        show.End();
    }

    // Links between them, by their unique ids.
    for (TfmBibleView* v : FBibleViews.Views()) {
        const QStringList ids =
            m_ini->ReadString(u"tlbx."_s + v->objectName(), u"dbv.linked.views.ids"_s, QString()).split(u',', Qt::SkipEmptyParts);
        for (TfmBibleView* other : FBibleViews.Views())
            if (ids.contains(other->UniqueViewID) && !v->LinkedViews.contains(other))
                v->LinkedViews.append(other);
    }

    if (progress)
        LoadLytStatus(60, *progress, false, true);

    // The shared search history before the search views read theirs.
    if (ini != m_ini)
        GlobalUtils::IniCopySection(m_ini, BibleSearch::kGlobalHistorySection, BibleSearch::kGlobalHistorySection, ini);
    BuildOtherViews(ini, sections, TViewKind::Search);
    if (progress)
        LoadLytStatus(70, *progress, true, true);
    BuildOtherViews(ini, sections, TViewKind::BookSearch);
    if (progress)
        LoadLytStatus(80, *progress, true, true);
    BuildOtherViews(ini, sections, TViewKind::Book);

    QList<QWidget*> views;
    for (TfmBibleView* v : FBibleViews.Views())
        views << v;
    ActivateView(views, ini->ReadString(kGeneral, ActiveViewKey(TViewKind::Bible), QString()));
    for (TViewKind kind : {TViewKind::Book, TViewKind::Search, TViewKind::BookSearch}) {
        TViewKindController<QWidget>& viewKind = OtherKind(kind);
        if (viewKind.Views().isEmpty())
            continue;
        const QString name = ini->ReadString(kGeneral, ActiveViewKey(kind), QString());
        QWidget* active = viewKind.Views().first();
        for (QWidget* v : viewKind.Views())
            if (v->objectName() == name)
                active = v;
        viewKind.SetActive(active);
        if (TSpTbxDockablePanelEx* dp = PanelOf(active))
            dp->SetActive(true);
    }

    viewsBuilt.dismiss();
    FDocks->EndViewsBuild();
    // The places of all panels (saved in their normal arrangement), then
    // every panel's own settings, which maximise or minimise a panel saved
    // so from that arrangement.
    FDocks->LoadPositions(*ini, u"tlbx."_s);
    for (TSpTBXDockablePanel* p : FDocks->Panels())
        if (auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p); dp && !dp->objectName().isEmpty())
            dp->LoadSettings(*ini, u"tlbx."_s + dp->objectName());
    LoadToolbarPositions(*ini);
    if (progress)
        LoadLytStatus(90, *progress, true, true);
    if (FDckPnlBibleTree)
        actBibleTreeShow->setChecked(FDckPnlBibleTree->PanelVisible());
    FloatDpInTmpDock();
}

void TMainReaderForm::BuildOtherViews(TMemIniFile* ini, const QStringList& sections, TViewKind kind)
{
    // Only Bible search views ask whether their panel was visible.
    const bool visibleRule = kind == TViewKind::Search;
    TViewHooks hooks = kind == TViewKind::Book     ? BookViewHooks()
                       : kind == TViewKind::Search ? SearchViewHooks()
                                                   : BookSearchViewHooks();
    int built = 0;
    for (const QString& sec : sections) {
        if (!IsPanelSectionOf(sec, kind) || (visibleRule && !ini->ReadBool(sec, u"Visible"_s, false)))
            continue;
        const int n = LayoutViewNumber(sec.mid(PanelSectionPrefix(kind).size()));
        const QString dockName = PanelPrefix(kind) + QString::number(n);
        // A name without a number, one already built, one too many.
        if (n < 0 || FDocks->FindPanel(dockName) || built >= MaxLayoutViewsPerKind) {
            ++FLayoutSkippedPanels;
            continue;
        }
        // The view reads its section from the configuration store, a Bible
        // search view while it is made.
        const QString viewSec = u"tlbx."_s + ViewPrefix(kind) + QString::number(n);
        if (ini != m_ini)
            GlobalUtils::IniCopySection(m_ini, viewSec, viewSec, ini);
        QWidget* view = CreateView(kind, dockName, false, hooks);
        if (!view)
            continue;
        ++built;
        if (kind != TViewKind::Search && hooks.load)
            hooks.load(view, m_ini, ViewSection(view));
        if (kind == TViewKind::Book) {
            // A view that read no tab layout shows every module.
            auto* bv = static_cast<TFmBookView*>(view);
            if (!bv->TabsLayout())
                bv->CreateTabs(nullptr);
        }
    }
}

void TMainReaderForm::WriteLayout(TMemIniFile* out)
{
    TMemIniFile* ini = m_ini;
    // A layout of its own (not the store at exit) shows its progress.
    const bool status = out != ini;
    if (status)
        SaveLytStatus(0);
    const auto endStatus = qScopeGuard([status] {
        if (status)
            Utils::EndLongOperation();
    });
    SaveFormPosition(this, out, kGeneral);

    // Sections of views that no longer exist would be rebuilt next time.
    if (out == m_ini)
        for (const QString& sec : ini->ReadSections())
            for (TViewKind kind : {TViewKind::Bible, TViewKind::Search, TViewKind::BookSearch, TViewKind::Book})
                if (IsPanelSectionOf(sec, kind) && !FDocks->FindPanel(sec.mid(5)))
                    ini->EraseSection(sec);

    // While a view is maximised the running saver takes the views' own
    // state only: the arrangement under the maximised view was taken when
    // it was maximised.
    const bool arrangement = !(FCollectViewsOnly && out == m_ini);
    // A maximised view is saved in its normal place (with every view it hid
    // shown) and keeps its mark; it is maximised again afterwards.
    QList<TSpTbxDockablePanelEx*> maximized;
    for (TSpTBXDockablePanel* p : arrangement ? FDocks->Panels() : QList<TSpTBXDockablePanel*>())
        if (auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p); dp && dp->Maximized) {
            VIEW_Maximize(dp);
            maximized << dp;
        }
    const auto remaximize = qScopeGuard([this, &maximized] {
        for (TSpTbxDockablePanelEx* dp : maximized)
            VIEW_Maximize(dp);
    });

    // Every view and panel written advances the progress.
    const int components = int(FBibleViews.Views().size() + Views(TViewKind::Search).size() +
                                Views(TViewKind::BookSearch).size() + Views(TViewKind::Book).size() +
                                FDocks->Panels().size());
    int written = 0;
    auto advance = [&] {
        if (status && written < components)
            SaveLytStatus(LayoutFiles::SavePercent(written, components));
        ++written;
    };
    // Every view writes its settings into the configuration store; a layout
    // of its own takes a copy.
    auto saveView = [&](QWidget* v, const std::function<void(const QString&)>& save) {
        const QString sec = u"tlbx."_s + v->objectName();
        save(sec);
        if (out != ini)
            GlobalUtils::IniCopySection(out, sec, sec, ini);
        advance();
    };
    for (TfmBibleView* v : FBibleViews.Views())
        saveView(v, [&](const QString& sec) { v->SaveSettings(ini, sec); });
    for (QWidget* v : Views(TViewKind::Search))
        saveView(v, [&](const QString& sec) { static_cast<TfmBibleSearch*>(v)->SaveSettings(ini, sec); });
    for (QWidget* v : Views(TViewKind::BookSearch))
        saveView(v, [&](const QString& sec) { static_cast<TfmBookSearch*>(v)->SaveSettings(ini, sec); });
    for (QWidget* v : Views(TViewKind::Book))
        saveView(v, [&](const QString& sec) { static_cast<TFmBookView*>(v)->SaveSettings(ini, sec); });
    for (TSpTBXDockablePanel* p : FDocks->Panels()) {
        auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p);
        advance();
        if (!dp || dp->objectName().isEmpty() || !arrangement)
            continue;
        const bool mark = maximized.contains(dp);
        dp->Maximized = dp->Maximized || mark;
        dp->SaveSettings(*out, u"tlbx."_s + dp->objectName());
        if (mark)
            dp->Maximized = false;
    }

    out->WriteBool(kGeneral, u"dbv.dock.captions"_s, actShowHideDockCaptions->isChecked());
    for (TViewKind kind : {TViewKind::Bible, TViewKind::Search, TViewKind::Book, TViewKind::BookSearch}) {
        const QWidget* active = kind == TViewKind::Bible ? FBibleViews.Active() : ActiveView(kind);
        if (active)
            out->WriteString(kGeneral, ActiveViewKey(kind), active->objectName());
        else if (out == ini)
            out->DeleteKey(kGeneral, ActiveViewKey(kind));
    }
    out->WriteBool(kGeneral, u"bible.tree.icons"_s, cmdBibleTreeShowIcons->isChecked());
    out->WriteBool(kGeneral, u"bible.tree.full.booknames"_s, cmdBibleTreeNamesDefault->isChecked());
    out->WriteBool(kGeneral, u"bible.tree.numbering.active"_s, cmdBibleTreeNumberingActive->isChecked());
    out->WriteString(kGeneral, u"bible.tree.numbering.format"_s, edtBibleTreeNumberingFormat->text());
    if (out != ini && ini->SectionExists(BibleSearch::kGlobalHistorySection))
        GlobalUtils::IniCopySection(out, BibleSearch::kGlobalHistorySection, BibleSearch::kGlobalHistorySection, ini);
    if (arrangement)
        FDocks->SavePositions(*out, u"tlbx."_s);
    SaveToolbarPositions(*out);
}

void TMainReaderForm::SaveToolbarPositions(TMemIniFile& ini)
{
    ToolbarPositions::SavePositions(this, ini, u"tlbx."_s, ToolbarPositions::TIniWriteMode::SeparateSection);
    // The "Views" toolbar hides itself while no view is minimised: what
    // comes back is whether the reader wants it.
    if (tlbxMinViews && cmdViewTlbMinViews)
        ToolbarPositions::IniWriteInt(tlbxMinViews->objectName(), u"Visible"_s, cmdViewTlbMinViews->isChecked() ? 1 : 0,
                                      {&ini, u"tlbx."_s, ToolbarPositions::TIniWriteMode::SeparateSection});
}

void TMainReaderForm::LoadToolbarPositions(TMemIniFile& ini)
{
    const ToolbarPositions::TIniReadWriteData data{&ini, u"tlbx."_s, ToolbarPositions::TIniWriteMode::SeparateSection};
    const QString minViews = tlbxMinViews ? tlbxMinViews->objectName() : QString();
    const bool hasMinViews = !minViews.isEmpty() && ini.ValueExists(ToolbarPositions::SectionOf(data, minViews), u"Visible"_s);
    const bool wantMinViews = hasMinViews && ToolbarPositions::IniReadInt(minViews, u"Visible"_s, 1, data) != 0;
    try {
        ToolbarPositions::LoadPositions(this, ini, data.sectionPrefix, data.mode);
    } catch (const EQvException& e) {
        // The toolbars stay where they are; the views are in place.
        debug(u"Main window: toolbar places not read: "_s + e.Message());
    }
    if (hasMinViews && cmdViewTlbMinViews)
        cmdViewTlbMinViews->setChecked(wantMinViews);
    SyncToolbarItems();
    UpdateMinViewsBar();
}

void TMainReaderForm::SaveLayoutToConfig()
{
    WriteLayout(m_ini);
    m_ini->WriteBool(kGeneral, u"first.run"_s, false);
}

QString TMainReaderForm::GetCurrentLayoutAsSingleString()
{
    TMemIniFile layout{QString()};
    WriteLayout(&layout);
    return layout.GetStrings().join(u"\r\n"_s);
}

bool TMainReaderForm::CloseAllViews(TLytProgress& progress)
{
    // Each book view's changed topic first: one that cannot be stored keeps
    // the whole window as it is, not half torn down around that view.
    for (TFmBookView* v : BookViews())
        if (!v->SaveReaderContentNow())
            return false;
    // The docks are laid out once the views are gone, not again after
    // each one.
    FDocks->HoldArranging();
    const auto arrange = qScopeGuard([this] { FDocks->ReleaseArranging(); });
    // Always the last view of a kind; a view that stays (its verse list
    // kept it, or its close failed half-way) ends the loop.
    while (!FBibleViews.Views().isEmpty()) {
        TfmBibleView* last = FBibleViews.Views().last();
        try {
            if (TSpTbxDockablePanelEx* dp = PanelOf(last))
                DBV_Close(dp);
        } catch (const EQvException& e) {
            debug(u"Main window: a Bible view failed while closing for a layout: "_s + e.Message());
        }
        if (FBibleViews.Contains(last))
            return false;
    }
    LoadLytStatus(30, progress, true, true);
    for (TViewKind kind : {TViewKind::Search, TViewKind::BookSearch, TViewKind::Book}) {
        TViewKindController<QWidget>& viewKind = OtherKind(kind);
        while (!viewKind.Views().isEmpty()) {
            QWidget* last = viewKind.Views().last();
            try {
                if (TSpTbxDockablePanelEx* dp = PanelOf(last))
                    ViewPanelClose(kind, dp);
            } catch (const EQvException& e) {
                debug(u"Main window: a view failed while closing for a layout: "_s + e.Message());
            }
            if (viewKind.Contains(last))
                return false;
        }
        if (kind != TViewKind::Search)
            LoadLytStatus(kind == TViewKind::BookSearch ? 40 : 50, progress, true, true);
    }
    return true;
}

void TMainReaderForm::ApplyBibleTreeOptions(TMemIniFile* ini)
{
    const bool icons = ini->ReadBool(kGeneral, u"bible.tree.icons"_s, false);
    cmdBibleTreeShowIcons->setChecked(icons);
    cmdBibleTreeShowIconsClick();
    const bool full = ini->ReadBool(kGeneral, u"bible.tree.full.booknames"_s, false);
    cmdBibleTreeNamesDefault->setChecked(full);
    cmdBibleTreeNamesShort->setChecked(!full);
    fmBibleTree->SetBookAlias(full ? 1 : 3);
    const bool numbering = ini->ReadBool(kGeneral, u"bible.tree.numbering.active"_s, false);
    cmdBibleTreeNumberingActive->setChecked(numbering);
    fmBibleTree->SetUseNumbersForBooks(numbering);
    fmBibleTree->SetBookNumberingFormat(ini->ReadString(kGeneral, u"bible.tree.numbering.format"_s, u"%d. %s"_s));
    edtBibleTreeNumberingFormat->setText(fmBibleTree->BookNumberingFormat());
}

bool TMainReaderForm::RestoreLayoutFromString(const QString& text, bool keepReaderPlace)
{
    TLytProgress progress;
    progress.startMs = progress.endMs = LytNow();
    LoadLytStatus(5, progress, false, false);
    int skipped = 0;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool updates = updatesEnabled();
        setUpdatesEnabled(false);
        FRestoringLayout = true;
        const auto end = qScopeGuard([this, updates] {
            FRestoringLayout = false;
            m_initializing = false;
            setUpdatesEnabled(updates);
            QApplication::restoreOverrideCursor();
            Utils::EndLongOperation();
        });

        TMemIniFile layout{QString()};
        layout.SetStrings(text.split(QRegularExpression(u"\r\n|\n|\r"_s)));
        LoadLytStatus(10, progress, true, true);
        // Lines without a key name are dropped.
        layout.RemoveLinesIf([](const QString& key, const QString&, bool) {
            const QString k = key.trimmed();
            return k.isEmpty() || k == u"="_s;
        });
        if (text.contains(u"DPDockedWidth"_s))
            GlobalUtils::UpdatetoqV7Layout(&layout);
        if (keepReaderPlace && m_currentVerse.vindex >= 1 && m_currentVerse.vindex <= VERSE_COUNT) {
            const QString viewPrefix = u"tlbx."_s + ViewKindInfo(TViewKind::Bible).viewPrefix;
            for (const QString& sec : layout.ReadSections())
                if (sec.startsWith(viewPrefix) && LayoutViewNumber(sec.mid(viewPrefix.size())) > 0)
                    layout.WriteInteger(sec, u"dbv.current.verse"_s, m_currentVerse.vindex);
        }
        LoadLytStatus(20, progress, true, true);

        TReaderViewOptions readerOptions;
        for (TfmBibleView* v : FBibleViews.Views()) {
            const QString sec = u"tlbx."_s + v->objectName();
            readerOptions.bySection.insert(sec, DisplayOptionsOf(*m_ini, sec));
        }
        if (TfmBibleView* a = FBibleViews.Active() ? FBibleViews.Active()
                                                   : (FBibleViews.Views().isEmpty() ? nullptr : FBibleViews.Views().first()))
            readerOptions.active = readerOptions.bySection.value(u"tlbx."_s + a->objectName());
        g_readerViewOptions = &readerOptions;
        const auto forgetOptions = qScopeGuard([] { g_readerViewOptions = nullptr; });

        if (!CloseAllViews(progress)) {
            ShowMessageW(_rcw(u"rc_lyt_view_close_error"_s), MB_OK | MB_ICONWARNING, this);
            return false;
        }

        const bool captions = layout.ReadBool(kGeneral, u"dbv.dock.captions"_s, true);
        if (captions != actShowHideDockCaptions->isChecked())
            actShowHideDockCaptions->setChecked(captions);
        g_ShowCaptionWhenDockedGlobal = actShowHideDockCaptions->isChecked();

        BuildViews(&layout, &progress);
        skipped = FLayoutSkippedPanels;
        try {
            ApplyBibleTreeOptions(&layout);
        } catch (const EQvException& e) {
            // The tree's look is a convenience; the views are in place.
            debug(u"Main window: Bible tree options of a layout not applied: "_s + e.Message());
        }
        FDocks->UpdateHostVisibility();
        LoadLytStatus(100, progress, true, false);
    }
    // Told once the window is whole again.
    if (skipped > 0)
        ShowMessageW(GlobalUtils::FormatSafe(
                         _rcw_key(u"Messages"_s, u"rc_lyt_skipped_panels"_s,
                                  u"%d view panels of the layout were skipped: each view needs a number of its own, "
                                  u"and a layout holds at most 99 views of a kind."_s),
                         {QString::number(skipped)}),
                     MB_OK | MB_ICONWARNING, this);
    return true;
}

int TMainReaderForm::NextRunTimes(int runTimes, qint64 startMs, qint64 nowMs, bool overrideDelay)
{
    // Whole minutes: a run of 1 min 59 s does not count.
    const qint64 minutes = (nowMs - startMs) / 60000;
    return minutes >= 2 || overrideDelay ? runTimes + 1 : runTimes;
}

void TMainReaderForm::ConfigUpdate(bool shutdown)
{
    if (!shutdown)
        m_initializing = true;
    // A manual save leaves the window as it was; the close keeps it set
    // while the window goes.
    const auto end = qScopeGuard([this, shutdown] {
        if (!shutdown)
            m_initializing = false;
    });
    if (!m_ini || !FConstructed || !m_currentVolume)
        return;
    auto advance = [shutdown] {
        if (shutdown && frmStartup)
            frmStartup->AddProgress(10);
    };
    SaveLayoutToConfig();
    advance();
    advance();  // the captions and the active views are part of the layout
    // The view panels' program-wide looks.
    m_ini->WriteInteger(kGeneral, u"caption.color.scheme3"_s, int(TSpTbxDockablePanelEx::GetCaptionColorScheme()) & 0x7F);
    m_ini->WriteBool(kGeneral, u"minmaxbuttons"_s, TSpTbxDockablePanelEx::GetShowMinMaxButtons());
    m_ini->WriteBool(kGeneral, u"overlay.color.on.border.icons"_s, TSpTbxDockablePanelEx::GetOverlayColorOnBorderItems());
    if (FBookFormatting)
        FBookFormatting->SaveSettings();
    if (shutdown) {
        m_ini->WriteInteger(kGeneral, u"info.run.times"_s,
                            NextRunTimes(m_ini->ReadInteger(kGeneral, u"info.run.times"_s, 0), FProgramStartTime,
                                         QDateTime::currentMSecsSinceEpoch(),
                                         m_ini->ReadBool(kGeneral, u"info.override.delay"_s, false)));
        advance();
    }
    // The picture window: its picture's keys only while it shows one, so
    // that a closed window leaves the last picture's keys as they were.
    QString modId;
    int tid = 0, gridx = 0;
    const bool viewer = GraphicsViewerState && GraphicsViewerState(modId, tid, gridx) && !modId.isEmpty() && tid > 0;
    m_ini->WriteBool(kGeneral, u"graphics.viewer"_s, viewer);
    if (viewer) {
        m_ini->WriteString(kGeneral, u"graphics.viewer.modid"_s, modId);
        m_ini->WriteInteger(kGeneral, u"graphics.viewer.tid"_s, tid);
        m_ini->WriteInteger(kGeneral, u"graphics.viewer.gridx"_s, gridx);
    }
    advance();
}

bool TMainReaderForm::StateCollectable()
{
    if (!FShown || FDestroying || m_initializing || FRestoringLayout || ApplicationIsClosing())
        return false;
    // Words the reader is typing, or that another program's lock holds
    // back, come first: writing the views' state meanwhile reached into the
    // book view and brought up the store's box in the middle of the typing.
    // The layout is taken once the words are stored.
    for (TFmBookView* v : BookViews())
        if (v->AutoStorePending() || v->StoreRetryPending())
            return false;
    return true;
}

void TMainReaderForm::CollectStateForSaving()
{
    if (!StateCollectable())
        return;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        QApplication::mouseButtons() != Qt::NoButton)
        return;
    // Writing the layout shows a maximised view in its place for a moment;
    // the reader would see it flicker at every look. While a view is
    // maximised the arrangement stays as it was taken when the view was
    // maximised (CollectLayoutAroundMaximize); the views' own state (the
    // place, what each shows) is taken as always.
    const bool maximized = std::any_of(FDocks->Panels().cbegin(), FDocks->Panels().cend(), [](TSpTBXDockablePanel* p) {
        auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p);
        return dp && dp->Maximized;
    });
    const QScopedValueRollback<bool> viewsOnly(FCollectViewsOnly, maximized);
    ConfigUpdate(false);
    // The modules of this run, once the start has told the new ones: a kill
    // after that must not find them new again at the next start.
    if (gModules && FNewModulesChecked) {
        const QStringList ids = gModules->ModuleListIds();
        if (ids != FModuleListSaved) {
            gModules->SaveModuleListToCacheFile();
            FModuleListSaved = ids;
        }
    }
}

void TMainReaderForm::CollectLayoutAroundMaximize(TSpTbxDockablePanelEx* dp, const std::function<void()>& maximize)
{
    // Only the running saver's store, and only at the reader's own
    // maximise (not while a layout is being built).
    const bool collect = !dp->Maximized && ConfigAutoSave() && m_ini == iniFile.get() && StateCollectable();
    if (collect)
        ConfigUpdate(false);  // the arrangement the view leaves, which the next start rebuilds
    maximize();
    // The view's mark and the place it returns to, written as the close
    // writes them.
    if (collect && dp->Maximized && !dp->objectName().isEmpty())
        dp->SaveSettings(*m_ini, u"tlbx."_s + dp->objectName());
}

void TMainReaderForm::closeEvent(QCloseEvent* e)
{
    // A verse the book views are still to follow is followed now, so that
    // they are saved where the reader left the Bible view.
    if (PendingFollowVerse())
        RunPendingFollow();
    // The skin inspector ends with the window (its filter and cursor go).
    if (SkinInspectorOn())
        ToggleSkinInspector();
    SetApplicationIsClosing(true);
    if (frmStartup) {
        frmStartup->lblStatus->setText(_rcw(u"rc_shutdown_lblStatus"_s));
        frmStartup->SetProgress(0);
        frmStartup->Splash();
    }
    m_initializing = true;

    // Each Bible view's verse list in turn, its view active meanwhile; the
    // first refusal keeps the program open as it was before the attempt.
    TfmBibleView* wasActive = FBibleViews.Active();
    auto reactivate = [this, wasActive] {
        if (wasActive && FBibleViews.Contains(wasActive) && FBibleViews.Active() != wasActive)
            wasActive->SetActive(true);
    };
    // Only a view that asks becomes active: activating a view moves the views
    // linked to it, which would change what the others save.
    for (TfmBibleView* v : FBibleViews.Views()) {
        if (v->VerseList() && v->VerseList()->SaveEnabled() && !v->Active())
            v->SetActive(true);
        if (!v->CheckAndSaveVL()) {
            SetApplicationIsClosing(false);
            if (frmStartup)
                frmStartup->hide();
            reactivate();
            m_initializing = false;
            e->ignore();
            return;
        }
    }
    // Each book view's changed topic: one that cannot be stored keeps the
    // program open with it on screen.
    for (TFmBookView* v : BookViews()) {
        if (!v->SaveReaderContentNow()) {
            SetApplicationIsClosing(false);
            if (frmStartup)
                frmStartup->hide();
            reactivate();
            m_initializing = false;
            e->ignore();
            return;
        }
    }
    m_ini->DeleteKey(kGeneral, u"maximized.dp"_s);
    if (frmStartup)
        frmStartup->AddProgress(10);
    reactivate();

    // From here the close goes ahead: background work stops at its next
    // check while the window saves. A pending update check ends here, once
    // no question can keep the window open; nothing of it reaches the
    // window (until here its answer waits for the close to be decided).
    TerminatePendingAutoUpdates();
    hide();
    // The daily readings go with it, keeping their place and filter.
    if (frmDailyReading)
        frmDailyReading->hide();
    RequestShutdown();
    SpellingClosing();
    ConfigUpdate(true);
    // The modules of this run: the next start tells the new ones from them.
    if (gModules)
        gModules->SaveModuleListToCacheFile();
    // File types registered for this run only go with it.
    if (FShellExtAction == u"delete-on-exit"_s) {
        try {
            RemoveShellExt();
        } catch (const EQvException& ex) {
            // The registration is a service to the desktop: the program
            // closes whether or not its files could be taken back (the
            // reader's data is saved already).
            debug(u"Main window: file types of this run not unregistered: "_s + ex.Message());
        }
    }
    e->accept();
}
