// The main window's reactions to program-wide changes: the Preferences
// dialog and the places that open it, options applied to every open view,
// status-bar hints, re-translation, the tray menu.
//
// Hints. The whole application's hints pass one application event filter
// (TOptionsHintFilter, installed at construction):
//   * a status tip (QEvent::StatusTip, sent by Qt for menu items and widgets
//     with a status tip) and the tooltip of a widget the mouse enters that
//     has no status tip of its own are shown in stBarMain, on one line and
//     cut to 150 characters; the event is eaten so that the status bar does
//     not cover its items with a temporary message;
//   * a tooltip (QEvent::ToolTip) shows only with "show.hints"; without it
//     the one exception is "New Titles..." on the menu bar;
//   * Qt's tooltip window ("qtooltip_label") is kept on its monitor's work
//     area when it shows or moves (Qt places it on the whole screen, under a
//     panel at the bottom or the side).
#include "qvMainReaderForm.h"

#include "bsPolyglotUn.h"
#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvBookSearchView.h"
#include "qvBookView.h"
#include "qvGlobalHotKeys.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMainBookFormatting.h"
#include "qvMemIniFile.h"
#include "qvVerseSelectEdit.h"
#include "qvVolumeManager.h"
#include "uFrmClipViewOptions.h"
#include "uInternetUtils.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kOptGeneral = u"general"_s;
const QString kOptClipView = u"clipview"_s;

QColor OptionsColor(TColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The application's hint filter: status texts to the main status bar,
// tooltips by "show.hints", Qt's tooltip window kept on the work area.
class TOptionsHintFilter : public QObject {
public:
    explicit TOptionsHintFilter(TMainReaderForm* form) : QObject(form), FForm(form) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        switch (e->type()) {
        case QEvent::StatusTip:
            if (!Ours(w))
                return false;
            FForm->DisplayHint(static_cast<QStatusTipEvent*>(e)->tip());
            return true;
        case QEvent::Enter:
            // A widget with a status tip sends it itself (above).
            if (Ours(w) && w->statusTip().isEmpty() && !w->toolTip().isEmpty())
                FForm->DisplayHint(w->toolTip());
            return false;
        case QEvent::Leave:
            if (Ours(w) && w->statusTip().isEmpty() && !w->toolTip().isEmpty())
                FForm->DisplayHint(QString());
            return false;
        case QEvent::ToolTip:
            if (FForm->AppShowHint(w, static_cast<QHelpEvent*>(e)->pos()))
                return false;
            QToolTip::hideText();
            return true;
        case QEvent::Show:
        case QEvent::Move:
            if (w->objectName() == QLatin1String("qtooltip_label") && w->isWindow())
                KeepOnWorkArea(w);
            return false;
        default:
            return false;
        }
    }

private:
    // The main window's widgets, those of the windows it owns (floating
    // panels, its dialogs) and the menus it opens.
    bool Ours(const QWidget* w) const
    {
        if (qobject_cast<const QMenu*>(w->window()))
            return true;
        for (const QWidget* top = w->window(); top; top = top->parentWidget() ? top->parentWidget()->window() : nullptr)
            if (top == FForm)
                return true;
        return false;
    }

    static void KeepOnWorkArea(QWidget* tip)
    {
        const QRect r = tip->frameGeometry();
        QScreen* screen = QGuiApplication::screenAt(r.topLeft());
        if (!screen)
            screen = tip->screen();
        if (!screen)
            return;
        const QRect placed = TMainReaderForm::HintRectInWorkArea(r, screen->availableGeometry());
        if (placed.topLeft() != r.topLeft())
            tip->move(placed.topLeft());
    }

    TMainReaderForm* FForm;
};

// Editor actions the form translator does not reach: caption and hint from
// the main window's section of the language file, the present ones kept
// where it has none.
void TranslateOptionsMiscActions(std::initializer_list<QAction*> actions)
{
    TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
    if (!core)
        return;
    for (QAction* a : actions) {
        if (!a)
            continue;
        const QString section = u"TMainReaderForm"_s;
        a->setText(core->GetString(section, a->objectName() + u".Caption"_s, a->text()));
        a->setToolTip(core->GetString(section, a->objectName() + u".Hint"_s, a->toolTip()));
    }
}

}  // namespace

// ---- Hints ----

QString TMainReaderForm::StatusHintText(const QString& hint)
{
    QString s = hint;
    s.replace(u'\r', u' ').replace(u'\n', u' ');
    if (s.size() > 150)
        s = s.left(150) + u"..."_s;
    return s;
}

QRect TMainReaderForm::HintRectInWorkArea(const QRect& r, const QRect& area)
{
    // Right and bottom as the first pixel beyond (the area's too).
    const int areaRight = area.x() + area.width();
    const int areaBottom = area.y() + area.height();
    QRect out = r;
    if (r.x() < areaRight && r.x() + r.width() > areaRight)
        out.moveLeft(r.x() - (r.x() + r.width() - areaRight));
    if (r.y() < areaBottom && r.y() + r.height() > areaBottom)
        out.moveTop(r.y() - (r.y() + r.height() - areaBottom));
    return out;
}

void TMainReaderForm::DisplayHint(const QString& hint)
{
    if (!stBarMain)
        return;
    const QString s = StatusHintText(hint);
    if (s != stBarMain->text())
        stBarMain->setText(s);
}

bool TMainReaderForm::AppShowHint(const QWidget* w, const QPoint& pos) const
{
    if (!m_ini || m_ini->ReadBool(kOptGeneral, u"show.hints"_s, true))
        return true;
    // "New Titles..." tells of new downloads: its hint shows anyway, on the
    // bar and in the menu the bar moves it into when it does not fit.
    const QAction* a = nullptr;
    if (w && w == tlbxMainMenu)
        a = tlbxMainMenu->actionAt(pos);
    else if (auto* menu = qobject_cast<const QMenu*>(w))
        a = menu->actionAt(pos);
    return a && a->objectName() == u"cmdNewTitles"_s;
}

void TMainReaderForm::SetChevronHint(QWidget* wc, const QString& hint)
{
    if (!wc)
        return;
    for (QToolBar* tb : wc->findChildren<QToolBar*>())
        for (QToolButton* b : tb->findChildren<QToolButton*>(u"qt_toolbar_ext_button"_s, Qt::FindDirectChildrenOnly))
            b->setToolTip(hint);
}

// ---- Preferences and its openers ----

bool TMainReaderForm::ShowPreferences(const QString& tab, TVolume* selectVol)
{
    TfrmClipViewOptions::CreateIfNeeded();
    TfrmClipViewOptions* dlg = frmClipViewOptions;
    if (!dlg)
        return false;
    if (!tab.isEmpty())
        dlg->SetActiveTab(tab);
    if (selectVol)
        dlg->SelectVolume(selectVol);
    return dlg->exec() == QDialog::Accepted;
}

void TMainReaderForm::actOptionsExecute()
{
    // Before the window was ever shown (a start to the tray or minimised)
    // the dialog needs its owner on the screen.
    const bool restored = !m_ini->ReadBool(kOptGeneral, u"main.shown"_s, false) && (isMinimized() || !isVisible());
    if (restored)
        TrayRestore();
    ShowPreferences(QString());
    RestartBackgroundUpdateCheck();
    if (restored)
        showMinimized();
}

void TMainReaderForm::RestartBackgroundUpdateCheck()
{
    if (actAddTitles && (m_ini->ReadBool(kOptGeneral, u"check.for.updates"_s, true) ||
                         m_ini->ReadBool(kOptGeneral, u"check.for.new.titles"_s, true)))
        actAddTitles->setEnabled(false);
    CheckForBibleAndAppUpdatesAsync();
    // No check started (both switched off, or no update service): no
    // answer will enable the command again.
    if (actAddTitles && !AutoUpdateCheckPending())
        actAddTitles->setEnabled(true);
}

void TMainReaderForm::BV_OnReorderVolumes(TfmBibleView* sender)
{
    ShowPreferences(u"tabGlobalBibleView"_s, sender ? sender->ActiveVolume() : m_currentVolume);
    RestartBackgroundUpdateCheck();
}

void TMainReaderForm::BKV_BookViewGlobalSets(TFmBookView*) { ShowPreferences(u"tabGlobalBookView"_s); }

// ---- Options ----

int TMainReaderForm::SplitterThickness(int value, int dpi)
{
    return qRound(std::clamp(value, 1, 100) * dpi / 96.0);
}

void TMainReaderForm::ApplyOptionsIfNeeded()
{
    UpdateViewsFromOptions();
    FDocks->SetSplitterSize(SplitterThickness(m_ini->ReadInteger(kOptGeneral, u"splitter.size"_s, 2), logicalDpiY()));
    if (!m_ini->ReadBool(kOptClipView, u"hotkey"_s, true) || m_ini->ReadBool(kOptClipView, u"disable"_s, false))
        UnregisterCMHotKey();
    else
        RegisterCMHotKey();
    if (m_ini->ReadBool(kOptClipView, u"hotkey.parse"_s, false))
        RegisterCMForceParseHotKey();
    else
        UnregisterCMForceParseHotKey();
    // After the changes above have taken effect.
    QMetaObject::invokeMethod(this, [this] { WMDoLiveSpelling(); }, Qt::QueuedConnection);
}

void TMainReaderForm::UpdateViewsFromOptions()
{
    // The book text colour follows the skin: every book view's module tab
    // takes it.
    if (m_ini->ReadBool(kOptGeneral, u"font.color.study.skin"_s, false)) {
        m_ini->WriteInteger(kOptGeneral, u"font.study.color"_s, g_clSknWindowText);
        CF_BookViewOptionsChanged();
    }
    for (TFmBookView* v : BookViews())
        v->UpdateWantTabsSetting(false);
    UpdateBookViewsColors();
    for (TfmBibleView* v : BibleViews())
        v->RefreshView();
    if (fmBibleTree)
        fmBibleTree->SetFormColors(TColor(m_ini->ReadInteger(kOptGeneral, u"Bible.tree.background.color"_s, 0x00C0E8E9)),
                                   TColor(m_ini->ReadInteger(kOptGeneral, u"Bible.tree.font.color"_s, 0x004B2200)));
    for (QWidget* w : Views(TViewKind::Search))
        if (auto* sv = qobject_cast<TfmBibleSearch*>(w))
            sv->SetFormColors(OptionsColor(m_ini->ReadInteger(kOptGeneral, u"Bible.search.background.color"_s, 13364700)),
                              OptionsColor(m_ini->ReadInteger(kOptGeneral, u"Bible.search.font.color"_s, 16432)));
    for (QWidget* w : Views(TViewKind::BookSearch))
        if (auto* sv = qobject_cast<TfmBookSearch*>(w))
            sv->SetFormColors(OptionsColor(m_ini->ReadInteger(kOptGeneral, u"Book.search.background.color"_s, 0x00E8E4F0)),
                              OptionsColor(m_ini->ReadInteger(kOptGeneral, u"Book.search.font.color"_s, 0x00401060)));
}

void TMainReaderForm::WMDoLiveSpelling()
{
    for (TFmBookView* v : BookViews())
        v->DoLiveSpelling();
}

// ---- Language ----

void TMainReaderForm::polTrAfterTranslate()
{
    setWindowTitle(u"Quorvel"_s);
    // A translation during start-up: the views are not there yet.
    if (!g_volMgr)
        return;
    QToolTip::hideText();
    if (txtVRef) {
        txtVRef->clear();
        txtVRef->SetTextWhenEmpty(_rcw(u"rc_verse_ref_text"_s));
    }
    if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot(); core && fmBibleTree)
        fmBibleTree->SetShowGreekAbbrevForChapters(core->CurrentLang().compare(u"greek"_s, Qt::CaseInsensitive) == 0);
    // The search views' panels: caption and hint by their number.
    for (TViewKind kind : {TViewKind::Search, TViewKind::BookSearch})
        for (QWidget* w : Views(kind))
            if (TSpTbxDockablePanelEx* dp = PanelOf(w)) {
                const QString caption = ViewKindCaption(kind, w->property("Tag").toInt());
                dp->SetCaption(caption);
                dp->setToolTip(caption);
            }
    for (TSpTBXDockablePanel* p : FDocks->Panels())
        if (auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p))
            dp->DoTranslate();
    for (TFmBookView* v : BookViews())
        BKV_DisplayedTopic(v, v->CurModule(), v->CurTopicID());
    BKV_OnDctSubjChanged(nullptr, u"_LANG_CHANGE_"_s);
    for (TfmBibleView* v : BibleViews())
        v->Hint = u"%1 [%2]"_s.arg(_rcw(u"rc_bibleview_title"_s)).arg(v->ViewID);
    if (FDckPnlBibleTree)
        FDckPnlBibleTree->SetCaption(_rcw(u"rc_bibletreeview_title"_s));
    // The reference separator and the digits follow the language before
    // the forms translate (g_polMgr->BeforeAllTranslate).
    // The Skin menu needs no emptying: it is built afresh at each opening.
    InitializeDefaultLayouts();
    SetChevronHint(this, _rcw(u"rc_morebuttons_hint"_s));
    if (FBookFormatting)
        TranslateOptionsMiscActions({FBookFormatting->rvActionInsertHyperlink, FBookFormatting->rvActionFormatPainter});
}

// ---- Tray menu, View menu ----

void TMainReaderForm::mnuTrayPopup()
{
    if (mnuTrayClipMon)
        mnuTrayClipMon->setChecked(!m_ini->ReadBool(kOptClipView, u"Disable"_s, false));
}

void TMainReaderForm::mnuTrayClipMonClick(bool checked)
{
    m_ini->WriteBool(kOptClipView, u"Disable"_s, !checked);
    ApplyOptionsIfNeeded();
}

void TMainReaderForm::mnuRestoreClick()
{
    QMetaObject::invokeMethod(this, [this] { TrayRestore(); }, Qt::QueuedConnection);
}

void TMainReaderForm::mnuViewPopup()
{
    actSearch->setChecked(!Views(TViewKind::Search).isEmpty());
    actBookSearch->setChecked(!Views(TViewKind::BookSearch).isEmpty());
}

void TMainReaderForm::InstallOptionsHandling()
{
    qApp->installEventFilter(new TOptionsHintFilter(this));

    mnuRestore = new QAction(u"Restore"_s, this);
    mnuRestore->setObjectName(u"mnuRestore"_s);
    connect(mnuRestore, &QAction::triggered, this, &TMainReaderForm::mnuRestoreClick);
    mnuTrayClipMon = new QAction(u"Enable clipboard monitor"_s, this);
    mnuTrayClipMon->setObjectName(u"mnuTrayClipMon"_s);
    mnuTrayClipMon->setCheckable(true);
    connect(mnuTrayClipMon, &QAction::triggered, this, &TMainReaderForm::mnuTrayClipMonClick);
    if (mnuTray) {
        // "Parse clipboard contents now..." follows once the clipboard
        // monitor is made.
        mnuTray->insertActions(mnuTray->actions().value(0), {mnuRestore, mnuTrayClipMon});
        connect(mnuTray, &QMenu::aboutToShow, this, &TMainReaderForm::mnuTrayPopup);
    }

    if (mnuView && actSearch && actBookSearch) {
        actSearch->setCheckable(true);
        actBookSearch->setCheckable(true);
        connect(mnuView, &QMenu::aboutToShow, this, &TMainReaderForm::mnuViewPopup);
    }
    SetChevronHint(this, _rcw(u"rc_morebuttons_hint"_s));
}
