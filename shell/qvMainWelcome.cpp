// The main window's side of the welcome dialog, the custom welcome screen
// and the donation notice.

#include "qvMainReaderForm.h"

#include "qvBookView.h"
#include "qvDebug.h"
#include "qvDockGuide.h"
#include "qvExceptions.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "uFrmCustomWelcome.h"
#include "uFrmDonate.h"
#include "uFrmWelcome.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {
// Section name used in both the welcome ini and the window's own `m_ini`.
const QString kWelcome = u"welcome"_s;
}

void TMainReaderForm::ShowLangsMenuAt(const QPoint& screenPos)
{
    if (mnuLanguages)
        mnuLanguages->exec(screenPos);
}

// With `OnWelcomeDialog` set, the dialog is shown without blocking and handed to the hook. It
// lives on this stack frame, so the hook must finish with the reference before it returns.
void TMainReaderForm::ShowWelcomeDialog(bool firstTime)
{
    TWelcomeHost host;
    host.ApplyDefaultLayout = [this](int id, bool preview) { ApplyDefaultLayout(id, preview); };
    host.GetCurrentLayoutAsSingleString = [this] { return GetCurrentLayoutAsSingleString(); };
    host.RestoreLayoutFromString = [this](const QString& text) { return RestoreLayoutFromString(text); };
    host.ShowLangsMenuAt = [this](const QPoint& at) { ShowLangsMenuAt(at); };
    host.ShowSkinMenuAt = [this](const QPoint& at) { ShowSkinMenuAt(at); };
    host.actInternetHelpExecute = [this] { actInternetHelpExecute(); };
    TfrmWelcome dlg(this, std::move(host));
    dlg.FirstTime = firstTime;
    if (OnWelcomeDialog) {
        dlg.show();
        OnWelcomeDialog(dlg);
        return;
    }
    dlg.exec();
}

void TMainReaderForm::mnuCustomWelcomeClick() { CreateCustomWelcomeForm(true); }

// Refreshes the menu entry first, so its text and visibility are updated even when no screen
// follows. `FromMenu` only overrides the reader's "hide" setting; a missing module or topic still
// ends the call quietly.
void TMainReaderForm::CreateCustomWelcomeForm(bool FromMenu)
{
    TMemIniFile* welcome = _GetWelcomeIni(m_ini);
    const QString menu = welcome ? welcome->ReadString(kWelcome, u"menu"_s, QString()) : QString();
    if (mnuCustomWelcome) {
        // A single ampersand would mark a shortcut key, so "Q&A" becomes "Q&&A" to display as
        // written.
        mnuCustomWelcome->setText(QString(menu).replace(u'&', u"&&"_s));
        mnuCustomWelcome->setVisible(!menu.isEmpty());
        sepCustomWelcome->setVisible(!menu.isEmpty());
    }
    if (!gModules)
        return;

    TModule* md = nullptr;
    int tid = 0;
    if (welcome && welcome->SectionExists(kWelcome)) {
        // The "hide" choice is read from `m_ini`, while the screen's content settings come from
        // the welcome ini.
        if (m_ini->ReadBool(kWelcome, u"hide"_s, false) && !FromMenu)
            return;
        const QString id = welcome->ReadString(kWelcome, u"module.id"_s, QString());
        if (!id.isEmpty())
            md = gModules->GetModule(id);
        tid = welcome->ReadInteger(kWelcome, u"topic.id"_s, 0);
    }
    // Reached when no module id is configured and also when the configured one is not found.
    if (!md)
        md = gModules->GetModule(u"welcome"_s);
    if (!md)
        return;
    if (tid == 0) {
        // The first topic that has something to show.
        for (int t = md->GetFirstTopic(); t != 0; t = md->GetNextTopicID(t, true))
            if (md->TopicHasContent(t)) {
                tid = t;
                break;
            }
    }
    // A configured topic that does not exist ends here; the search above runs only when the id is
    // 0.
    if (tid == 0 || !md->TopicIdExists(tid))
        return;

    // The form is created once and reused, whereas the book view below is new for each showing.
    if (!FCustomWelcome)
        FCustomWelcome = new TfrmCustomWelcome(this, m_ini);
    TfrmCustomWelcome* form = FCustomWelcome;
    // The welcome view is no view of the window's: it keeps no settings and
    // goes when the screen closes.
    auto* bv = new TFmBookView(form->mdck);
    bv->setObjectName(u"bkvWelcome"_s);
    bv->SetIni(m_ini);
    BindBookViewEvents(bv);
    bool shaded = false;
    // Runs on both ways out below. `shaded` is captured by reference because it is set only later,
    // once the guide is really displayed.
    const auto cleanUp = qScopeGuard([&shaded, bv] {
        if (shaded && frmDockGuide)
            frmDockGuide->HideIt();
        delete bv;
    });
    form->setGeometry(geometry());
    form->InitializeBookView(bv, md, tid);
    if (welcome->ReadBool(kWelcome, u"shade.main.window"_s, true)) {
        TfrmDockGuide* guide = DockGuide();
        guide->Reset();
        guide->SetColor(0x00808080);
        guide->Display(frameGeometry());
        shaded = true;
    }
    // The hook gets a non-modal form, hidden again before the guard deletes the view inside it.
    if (OnCustomWelcomeForm) {
        form->show();
        OnCustomWelcomeForm(*form);
        form->hide();
        return;
    }
    form->exec();
}

void TMainReaderForm::WMShowDonateDialog()
{
    // Posted at the start: a close that came first keeps it from showing.
    if (ApplicationIsClosing())
        return;
    if (!FDonate)
        FDonate = new TfrmDonate(this, m_ini);
    // An empty override leaves the dialog's present clock source untouched.
    if (DonateNowOverride)
        FDonate->NowOverride = DonateNowOverride;
    FDonate->show();
    FDonate->raise();
    FDonate->activateWindow();
}

// Null until the notice has been shown for the first time.
TfrmDonate* TMainReaderForm::DonateDialog() const { return FDonate; }
