// The factory steps every kind of view shares, and the factory of the kinds
// other than Bible views (book views, Bible search views, book search
// views). A kind is described by a small table (names, counter, looks,
// template sections) and by the hooks its view gives (make, save, load);
// Bible views have their own factory (qvMainBibleViews.cpp) built from the
// same steps.

#include "qvMainReaderForm.h"

#include "qvConst.h"
#include "qvDockManager.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvSpTBXDkPanelsEx.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;

struct TKindInfo {
    const char16_t* panelPrefix;
    const char16_t* viewPrefix;
    const char16_t* name;  // of the template sections
    TTitleColor titleColor;
    int groupIndex;
    const char16_t* colorKey;
    TColor captionColor;
    TColor captionColor2;
};

const TKindInfo& Info(TViewKind kind)
{
    static const TKindInfo infos[] = {
        {u"_bible_view_dock_", u"_bible_view_", u"bibleview", tcBlue, 2, u"use.dock.colors.bible", 0x00EDE0BA, clNone},
        {u"_book_view_dock_", u"_book_view_", u"bookview", tcOrange, 3, u"use.dock.colors.book", 0x00327BE6, clNone},
        {u"_search_view_dock_", u"_search_view_", u"searchview", tcGreen, 1, u"use.dock.colors.search", 0x00B8EFD3,
         0x00EDE0BA},
        {u"_book_search_view_dock_", u"_book_search_view_", u"booksearchview", tcPurple, 4, u"use.dock.colors.book",
         0x007657A8, 0x00B8EFD3},
    };
    return infos[int(kind)];
}

struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

QString TMainReaderForm::PanelPrefix(TViewKind kind)
{
    return QString::fromUtf16(Info(kind).panelPrefix);
}

QString TMainReaderForm::ViewPrefix(TViewKind kind)
{
    return QString::fromUtf16(Info(kind).viewPrefix);
}

QString TMainReaderForm::ViewTemplateSection(TViewKind kind)
{
    return u"tlbx.%1.template"_s.arg(QString::fromUtf16(Info(kind).name));
}

QString TMainReaderForm::DockTemplateSection(TViewKind kind)
{
    return u"tlbx.%1_dock.template"_s.arg(QString::fromUtf16(Info(kind).name));
}

int& TMainReaderForm::Counter(TViewKind kind)
{
    switch (kind) {
    case TViewKind::Bible: return m_bibleViewUniqueId;
    case TViewKind::Book: return m_bookViewUniqueId;
    case TViewKind::Search: return m_searchViewUniqueId;
    case TViewKind::BookSearch: break;
    }
    return m_bookSearchViewUniqueId;
}

QString TMainReaderForm::ViewCaption(TViewKind kind, int number) const
{
    switch (kind) {
    case TViewKind::Bible: return _rcw(u"rc_bibleview_title"_s);
    case TViewKind::Book: return _rcw(u"rc_bookview_title"_s) + u" ["_s + QString::number(number) + u"]"_s;
    case TViewKind::Search:
        return GlobalUtils::FormatSafe(_rcw(u"rc_searchview_title"_s), {QString::number(number)});
    case TViewKind::BookSearch: break;
    }
    return _rcw(u"rc_booksearchview_title"_s) + u" ["_s + QString::number(number) + u"]"_s;
}

void TMainReaderForm::PlaceByRule(TViewKind kind, TSpTbxDockablePanelEx* dp, TSpTBXMultiDock* parent)
{
    TSpTBXMultiDock* mdckMain = FDocks->MultiDock(TDockArea::Main);
    TSpTBXMultiDock* mdckLeft = FDocks->MultiDock(TDockArea::Left);
    TSpTBXMultiDock* mdckRight = FDocks->MultiDock(TDockArea::Right);
    TSpTBXMultiDock* mdckBottom = FDocks->MultiDock(TDockArea::Bottom);
    const int halfWidth = pnlBibleMain->width() / 2;
    const int halfHeight = pnlBibleMain->height() / 2;

    if (kind == TViewKind::Bible || kind == TViewKind::Book) {
        if (kind == TViewKind::Book && parent) {
            FDocks->DockPanel(dp, parent, 0, -1);
        } else if (mdckMain->PanelCount() == 0) {
            FDocks->DockPanel(dp, mdckMain, 0, -1);
        } else if (mdckRight->PanelCount() < mdckBottom->PanelCount() - 1) {
            FDocks->DockPanel(dp, mdckRight, 0, -1);
            if (mdckRight->PanelCount() == 1)
                mdckRight->SetMultiDockSize(QSize(std::min(halfWidth, 300), mdckRight->MultiDockHeight()));
        } else {
            FDocks->DockPanel(dp, mdckBottom, 0, -1);
            if (kind == TViewKind::Book && mdckBottom->PanelCount() == 1)
                mdckBottom->SetMultiDockSize(QSize(mdckBottom->MultiDockWidth(), std::min(halfHeight, 300)));
        }
        return;
    }

    // Search kinds alternate between the side docks, below what is there.
    TSpTBXMultiDock* dock = mdckRight->PanelCount() < mdckLeft->PanelCount() ? mdckRight : mdckLeft;
    FDocks->DockPanel(dp, dock, 0, 1);
    const int n = dock->PanelCount();
    if (n == 1)
        dock->SetMultiDockSize(QSize(std::min(halfWidth, 250), dock->MultiDockHeight()));
    // The panels share the dock's height evenly.
    const int h = std::max(1, dock->height() > 0 ? dock->height() : dock->MultiDockHeight());
    for (TSpTBXDockablePanel* p : dock->Panels())
        p->SetDockedClientSize(QSize(p->DockedClientSize().width(), h / n));
    dock->Arrange();
}

QWidget* TMainReaderForm::CreateView(TViewKind kind, const QString& dockName, bool activate, const TViewHooks& hooks,
                                     TSpTBXMultiDock* parent)
{
    Q_ASSERT(kind != TViewKind::Bible && hooks.make);
    TWaitCursor wait;
    struct TFloatLeftovers {
        TMainReaderForm* f;
        ~TFloatLeftovers() { f->FloatDpInTmpDock(); }
    } leftovers{this};
    if (actMaximizeView->isChecked() && FLastActivatedDP && FLastActivatedDP->Maximized)
        actMaximizeViewExecute(FLastActivatedDP);

    const TKindInfo& info = Info(kind);
    const bool floatShift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    auto* dp = new TSpTbxDockablePanelEx(FDocks, this, FCustomizeDockSystemMenu);
    bool recent = false;
    bool alwaysFloat = false;
    if (!NewViewInitialize(dp, floatShift, recent, alwaysFloat))
        return nullptr;  // cancelled: the panel is gone, the active view stays

    const int n = ViewNumber(dockName, PanelPrefix(kind), Counter(kind));
    const QString caption = ViewCaption(kind, n);
    dp->SetTitleColor(info.titleColor);
    dp->SetGroupIndex(info.groupIndex);
    dp->SetCaption(caption);
    dp->setToolTip(caption);
    dp->setObjectName(PanelPrefix(kind) + QString::number(n));
    dp->SetShowCaptionWhenDocked(actShowHideDockCaptions->isChecked());
    dp->SetLoadingNewDP(true);
    if (m_ini->ReadBool(kGeneral, QString::fromUtf16(info.colorKey), m_ini->ReadBool(kGeneral, u"use.dock.colors"_s, true))) {
        dp->SetCaptionColor(info.captionColor);
        if (info.captionColor2 != clNone)
            dp->SetCaptionColor2(info.captionColor2);
    }
    QPointer<TSpTbxDockablePanelEx> guard(dp);
    connect(dp, &TSpTBXDockablePanel::Closed, this, [this, guard, kind] {
        if (guard)
            ViewPanelClose(kind, guard);
    });
    dp->OnActivated = [this, kind](TSpTbxDockablePanelEx* p) { ViewPanelActivated(kind, p); };
    dp->SetOnMaximize([this](TSpTbxDockablePanelEx* p) { actMaximizeViewExecute(p); });
    dp->SetOnMinimize([this](TSpTbxDockablePanelEx* p) { actMinimizeViewExecute(p); });
    QWidget* lastActive = m_activeViews[int(kind)];

    QWidget* view = hooks.make(dp);
    view->setObjectName(ViewPrefix(kind) + QString::number(n));
    view->setProperty("Tag", n);
    view->setFocusPolicy(Qt::NoFocus);
    m_views[int(kind)].append(view);
    m_viewHooks[view] = hooks;
    dp->SetClientWidget(view);
    dp->AppObject = view;
    for (TSpTBXDockablePanel* p : FDocks->Panels())
        if (auto* other = qobject_cast<TSpTbxDockablePanelEx*>(p); other && other != dp && other->GroupIndex() == info.groupIndex)
            other->SetActive(false);
    dp->SetActive(true);

    const QString section = u"tlbx."_s + view->objectName();
    QString sourceSection;
    if (!FRestoringLayout) {
        if (!activate || m_initializing) {
            PlaceByRule(kind, dp, parent);
        } else {
            if (m_ini->SectionExists(ViewTemplateSection(kind))) {
                sourceSection = ViewTemplateSection(kind);
            } else if (lastActive && m_viewHooks.count(lastActive) && m_viewHooks[lastActive].save) {
                sourceSection = u"tlbx."_s + lastActive->objectName();
                m_viewHooks[lastActive].save(lastActive, m_ini, sourceSection);
            }
            if (!sourceSection.isEmpty())
                GlobalUtils::IniCopySection(m_ini, sourceSection, section);
            if (recent && m_ini->SectionExists(DockTemplateSection(kind))) {
                TMemIniFile tmp{QString()};
                const QString panelSection = u"tlbx."_s + dp->objectName();
                GlobalUtils::IniCopySection(&tmp, DockTemplateSection(kind), panelSection, m_ini);
                tmp.WriteInteger(panelSection, u"Visible"_s, 1);
                FDocks->LoadPositions(tmp, u"tlbx."_s);
            } else {
                recent = false;
            }
            if (kind != TViewKind::Search && hooks.load)
                hooks.load(view, m_ini, section);
            m_ini->EraseSection(ViewTemplateSection(kind));
            m_ini->EraseSection(DockTemplateSection(kind));
        }
    }
    // A Bible search view always reads its own section.
    if (kind == TViewKind::Search && hooks.load)
        hooks.load(view, m_ini, section);

    m_activeViews[int(kind)] = view;
    if (ActiveWindowNow() && !recent)
        NewViewFinalize(floatShift, alwaysFloat, dp, sourceSection);
    if (dp->CurrentDock() != FDocks->TmpDock())
        dp->SetPanelVisible(true);
    dp->SetLoadingNewDP(false);
    return view;
}

void TMainReaderForm::ViewPanelActivated(TViewKind kind, TSpTbxDockablePanelEx* dp)
{
    if (kind == TViewKind::Book && FRestoringLayout)
        return;
    FLastActivatedDP = dp;
    MinimizeIconUpdate(dp);
    MaximizeIconUpdate(dp);
    if (QWidget* view = qobject_cast<QWidget*>(dp->AppObject); view && m_views[int(kind)].contains(view))
        m_activeViews[int(kind)] = view;
}

void TMainReaderForm::ViewPanelClose(TViewKind kind, TSpTbxDockablePanelEx* dp)
{
    QWidget* view = qobject_cast<QWidget*>(dp->AppObject);
    QList<QWidget*>& views = m_views[int(kind)];
    if (!view || !views.contains(view))
        return;
    if (!FRestoringLayout) {
        if (dp->Maximized)
            actMaximizeViewExecute(dp);
        if (dp->Minimized)
            actMinimizeViewExecute(dp);
    }

    // Another view of the kind becomes active: the one now at the closed
    // view's place, or the last one.
    const qsizetype i = views.indexOf(view);
    views.removeAt(i);
    if (views.isEmpty()) {
        m_activeViews[int(kind)] = nullptr;
    } else {
        QWidget* next = views.at(std::min(i, views.size() - 1));
        m_activeViews[int(kind)] = next;
        if (TSpTbxDockablePanelEx* np = PanelOf(next))
            np->SetActive(true);
    }

    const QString section = u"tlbx."_s + view->objectName();
    const QString panelSection = u"tlbx."_s + dp->objectName();
    const TViewHooks hooks = m_viewHooks[view];
    m_viewHooks.erase(view);
    if (!FRestoringLayout) {
        if (hooks.save)
            hooks.save(view, m_ini, section);
        SaveClosingViewTemplates(section, panelSection, ViewTemplateSection(kind), DockTemplateSection(kind));
    }
    m_ini->EraseSection(panelSection);
    m_ini->EraseSection(section);
    DiscardPanel(dp, view);
}

void TMainReaderForm::SaveClosingViewTemplates(const QString& viewSection, const QString& panelSection,
                                               const QString& viewTemplate, const QString& dockTemplate)
{
    GlobalUtils::IniCopySection(m_ini, viewSection, viewTemplate);
    TMemIniFile tmp{QString()};
    FDocks->SavePositions(tmp, u"tlbx."_s);
    GlobalUtils::IniCopySection(m_ini, panelSection, dockTemplate, &tmp);
}

void TMainReaderForm::DiscardPanel(TSpTbxDockablePanelEx* dp, QWidget* view)
{
    dp->OnActivated = nullptr;
    dp->setObjectName(QString());
    view->setObjectName(QString());
    FDocks->RemovePanel(dp);
    dp->hide();
    dp->deleteLater();
    FLastActivatedDP = nullptr;
}
