// The start-up chain of the main window (see qvStartChain.h), the placing of
// new modules in book views, the "New user module..." command and the "New
// Bible Reading Plan..." command.
//
// "Posted" steps are queued (QTimer::singleShot with 0): each starts only
// after the window has been shown and painted. "Sent" steps are direct calls
// that end before the next one starts.

#include "qvMainReaderForm.h"

#include "qvBookIndexer.h"
#include "qvBookView.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvDockGuide.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleFormat.h"
#include "qvModuleManager.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvStartChain.h"
#include "qvSubjectIndex.h"
#include "qvSystem.h"
#include "uFrmDonate.h"
#include "uFrmNewModule.h"
#include "uFrmDailyReading.h"
#include "uFrmNewReadingPlan.h"
#include "uBiblicalLngModel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {
const QString kGeneral = u"general"_s;
}

// Only queues the first step and returns. With the window as context, the call is dropped if the
// window is destroyed before the event loop gets to it.
void TMainReaderForm::PostStartupChain()
{
    QTimer::singleShot(0, this, [this] { WMCheckForWelcomeScreen(); });
}

void TMainReaderForm::WMCheckForWelcomeScreen()
{
    // A close that came before this step ends the start here: a dialog or
    // window shown now would hold the program open without its window.
    if (ApplicationIsClosing())
        return;
    // FStartupSteps records the steps reached, in their order; a step left out because the program
    // is closing leaves no name.
    FStartupSteps << u"welcome"_s;
    try {
        const bool due = WelcomeDialogDue(DefLayouts() != nullptr, g_IniFileExists, g_justUpdateFromVer2,
                                          m_ini->ReadBool(kGeneral, u"first.run"_s, false),
                                          m_ini->ReadBool(kGeneral, u"welcome.screen.displayed"_s, false));
        if (due) {
            ShowWelcomeDialog(true);
            // Written only after the dialog has returned. If showing it throws, the flag keeps its
            // old value and the check is made afresh at the next start.
            m_ini->WriteBool(kGeneral, u"welcome.screen.displayed"_s, true);
        }
    } catch (const EQvException& e) {
        // The start goes on without the welcome.
        debug(u"Start-up: welcome check failed: "_s + e.Message());
    }
    // The window may have closed over the welcome dialog.
    if (ApplicationIsClosing())
        return;
    // A try of its own, so that a failed welcome check does not keep the custom screen from being
    // tried.
    try {
        CreateCustomWelcomeForm(false);
    } catch (const EQvException& e) {
        debug(u"Start-up: custom welcome screen failed: "_s + e.Message());
    }
    // Queued rather than called, so events already waiting, a close among them, are handled before
    // the next part begins.
    QTimer::singleShot(0, this, [this] { WMContinueStartup(); });
}

void TMainReaderForm::WMContinueStartup()
{
    // Each step may ask the reader something, and the window may close over
    // the question: the steps after it are left out then.
    const std::initializer_list<std::function<void()>> steps = {
        [this] { FStartupSteps << u"continue"_s; },
        [this] { WMCheckForModuleErrors(); },
        [this] { WMCheckForNewModules(); },
        [this] { WMCheckForDonateDialog(); },
        [this] { CheckForInstallParam(); },
        [this] {
            if (miniStatToolbar)
                miniStatToolbar->hide();
            StartBookSearchIndexing();
            // Noted after the call, unlike the other steps, which record their name first: if
            // starting the index throws, no "indexing" entry appears.
            FStartupSteps << u"indexing"_s;
        },
        [this] { CheckForDailyReadingsDialog(); },
    };
    for (const auto& step : steps) {
        // Tested before each step, not during one. A step that asks several questions has to watch
        // for the close itself, as OfferNewModules does in its loop.
        if (ApplicationIsClosing())
            return;
        step();
    }
}

// Reports modules that failed to load, unless the reader has silenced this same list. The
// comparison is of the whole text: if only A was silenced and now A and B fail, the question comes
// again. Yes stores the present list; any other answer deletes the stored one, so the report
// returns at the next start.
void TMainReaderForm::WMCheckForModuleErrors()
{
    FStartupSteps << u"module-errors"_s;
    if (!gModules || gModules->FailedModulesPaths().isEmpty())
        return;
    try {
        const QString failed = FailedModulesText(gModules->FailedModulesPaths());
        if (failed == m_ini->ReadString(kGeneral, u"failed.modules.paths"_s, QString()))
            return;  // the reader suppressed exactly this list
        const QString msg = ModuleErrorsMessage(failed, FailedModulesText(gModules->FailedModulesErrors()));
        if (MessageBoxW(this, msg, _rcw(u"rc_app_message_title"_s), MB_YESNO | MB_ICONWARNING) == IDYES)
            m_ini->WriteString(kGeneral, u"failed.modules.paths"_s, failed);
        else
            m_ini->DeleteKey(kGeneral, u"failed.modules.paths"_s);
    } catch (const EQvException& e) {
        // The start goes on without the report.
        debug(u"Start-up: module errors not reported: "_s + e.Message());
    }
}

// Runs the offer, then the two checks that do not depend on it. FNewModulesChecked is set last,
// and stays as it was when there is no module manager.
void TMainReaderForm::WMCheckForNewModules()
{
    FStartupSteps << u"new-modules"_s;
    if (!gModules)
        return;
    OfferNewModules();
    // Whether or not modules were new or placed: the default Bible may be
    // among them, and reading-plan templates are checked apart.
    RecheckForDefaultVolume();
    CheckForNewReadingPlanTemplates();
    FNewModulesChecked = true;
}

// If the active view already has a tab for every new module, it just selects the last one and asks
// nothing. Otherwise one question covers them all, with No as the default button, and AddNewModule
// then places them one by one.
void TMainReaderForm::OfferNewModules()
{
    const TModules fresh = gModules->GetNewModules();
    if (fresh.isEmpty())
        return;
    // Without an active book view no module counts as having a tab.
    TFmBookView* active = GetActiveBookViewNoCreate();
    const bool allShown = active && std::all_of(fresh.begin(), fresh.end(), [active](TModule* md) {
                              return active->HasTab(md);
                          });
    if (allShown) {
        active->SelectTab(fresh.last());
        return;
    }
    QStringList titles;
    for (TModule* md : fresh)
        titles << md->GetFriendlyTitle();
    if (MessageBoxW(this, NewModulesQuestion(titles), _rcw(u"rc_app_message_title"_s),
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    // "Yes to all" holds for one round of placing; a value left from an earlier round would
    // suppress the questions of this one.
    FNewModuleYesToAll = false;
    for (qsizetype i = 0; i < fresh.size() && !ApplicationIsClosing(); ++i) {
        // A module may go while a question is open.
        if (!gModules->Modules().contains(fresh[i]))
            continue;
        // The second argument asks whether to go on, true for all but the last: with three modules
        // it is true, true, false. A false result ends the loop and leaves the remaining modules
        // unplaced.
        if (!AddNewModule(fresh[i], i + 1 < fresh.size(), false))
            break;
    }
}

void TMainReaderForm::CheckForNewReadingPlanTemplates()
{
    FStartupSteps << u"new-rp-templates"_s;
    // The closing test is repeated here because the program may have been closed over the
    // questions of OfferNewModules, which ran just before within the same step.
    if (!gModules || gModules->GetNewRPTplModules().isEmpty() || ApplicationIsClosing())
        return;
    if (MessageBoxW(this, _rcw(u"rc_new_rptpl"_s), _rcw(u"rc_app_message_title"_s),
                    MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES)
        actNewReadingPlanExecute();
}

void TMainReaderForm::CheckForDailyReadingsDialog()
{
    FStartupSteps << u"daily-readings"_s;
    // Made now, whether or not it shows: the links and refreshes reach it
    // from here on.
    DailyReadingWindow();
    bool due = false;
    try {
        // A set hook replaces the built-in test, and ShowDailyReadings below likewise replaces the
        // command. Without a module manager the test gets an empty list.
        due = DailyReadingsDueAtStart ? DailyReadingsDueAtStart()
                                      : TfrmDailyReading::NeedToDisplay(m_ini, gModules ? gModules->Modules() : TModules());
    } catch (const EQvException& e) {
        // A plan that cannot be read keeps the window closed; the start goes on.
        debug(u"Start-up: daily readings not checked: "_s + e.Message());
    }
    if (!due)
        return;
    if (ShowDailyReadings)
        ShowDailyReadings();
    else
        actDailyReadingExecute();
}

// Decides whether the donate dialog is due. A "1" in the registry value ends the step at once. The
// order after that matters: the stored machine data is compared, and perhaps reset, before
// "info.dialog" is read.
void TMainReaderForm::WMCheckForDonateDialog()
{
    FStartupSteps << u"donate"_s;
    const QDateTime now = DonateNowOverride ? DonateNowOverride() : QDateTime::currentDateTime();
    if (!TfrmDonate::ForceOldDonateLogic(m_ini, now))
        return;
    if (GlobalUtils::GetRegistryValue(u"DDS"_s, GlobalUtils::TRegRoot::CurrentUser) == u"1"_s)
        return;
    // A configuration moved to another computer starts the schedule again.
    const QString mac = TfrmDonate::GetMACAddress();
    const QString serial = TfrmDonate::MachineSerial();
    // Both values must differ before the schedule is reset. A replaced network card changes the
    // MAC address alone, and the schedule goes on.
    if (mac != m_ini->ReadString(kGeneral, u"info.serialm"_s, QString()) &&
        serial != m_ini->ReadString(kGeneral, u"info.serial"_s, QString())) {
        for (const QString& key : {u"info.dialog"_s, u"info.run.times"_s, u"info.first.run"_s, u"info.last.display"_s})
            m_ini->DeleteKey(kGeneral, key);
        m_ini->DeleteKey(kGeneral, u"inst.id"_s);
        m_ini->WriteString(kGeneral, u"info.serialm"_s, mac);
        m_ini->WriteString(kGeneral, u"info.serial"_s, serial);
    }
    // Read after the reset above, which deletes the key: on another computer this gives the
    // default, false, even if the copied configuration said true.
    const bool read = m_ini->ReadBool(kGeneral, u"info.dialog"_s, false);
    if (Global_CanWriteToRegistry() && read) {
        // Carries the flag from the settings into the registry, so that later starts stop at the
        // registry test. If the registry cannot be written, a true flag still keeps the dialog
        // away.
        GlobalUtils::SetRegistryValue(u"DDS"_s, u"1"_s, GlobalUtils::TRegRoot::CurrentUser);
    } else if (!read && TfrmDonate::CheckForDonateDialog(m_ini, now)) {
        ++FDonateNoticesPosted;
        // Queued, so this step returns and the chain goes on without waiting for the dialog.
        QTimer::singleShot(0, this, [this] { WMShowDonateDialog(); });
    }
}

void TMainReaderForm::CheckForInstallParam()
{
    const QStringList args = QCoreApplication::arguments();
    // Starts at 1 to pass over the program name and stops one short of the end, because the option
    // needs a path after it. For {prog, -install, a.x} the size is 3 and i = 1 passes, as 2 < 3;
    // an "-install" standing last is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i].compare(u"-install"_s, Qt::CaseInsensitive) != 0)
            continue;
        // Anything that is there goes to the install window, which names
        // what it cannot install (a folder, a pipe, a device) unopened.
        const QFileInfo fi(args[i + 1]);
        // exists() follows links and is false for one whose target is missing; isSymLink() lets
        // such a link through too, so that the install window can report it.
        if (fi.exists() || fi.isSymLink())
            HandleFileFromInstallParm(fi.absoluteFilePath());
        // Only the first "-install" counts, whether or not its path was there.
        return;
    }
}

// Finds a view for the module and tells the reader where it went. The result says whether a series
// may go on: false only when the reader did not agree to continue. The view that took the module
// goes out through "taken", null if there is none.
bool TMainReaderForm::AddNewModule(TModule* md, bool askContinue, bool silent, TFmBookView** taken)
{
    if (taken)
        *taken = nullptr;
    // True, so that a missing module does not end a caller's series.
    if (!md)
        return true;
    bool result = true;
    TFmBookView* taker = nullptr;
    TFmBookView* active = GetActiveBookViewNoCreate();
    if (!active)
        active = actNewBookViewExecute();
    // The active view comes first, made now if there is none. Next come views whose virtual layout
    // picks the module up, and last any other view that accepts a tab.
    if (active && active->AppendTab(md))
        taker = active;
    if (!taker) {
        for (TFmBookView* v : BookViews())
            if (v != active && v->RefreshLayoutIfVirtual(md) && !taker)
                taker = v;
    }
    if (!taker) {
        for (TFmBookView* v : BookViews())
            if (v != active && v->AppendTab(md)) {
                taker = v;
                break;
            }
    }
    QString text = NewModuleDetails(md->Abbrev(), md->Title(), md->DbPath());
    FLastNewModuleText.clear();
    if (taker) {
        if (TSpTbxDockablePanelEx* dp = PanelOf(taker))
            DockGuide()->Display(QRect(dp->mapToGlobal(QPoint(0, 0)), dp->size()));
        // Hides the guide on leaving this block, by an exception too. The message boxes below run
        // inside the block, so the guide marks the panel for as long as the question is open.
        const auto hide = qScopeGuard([] {
            if (frmDockGuide)
                frmDockGuide->HideIt();
        });
        text += u"\n\n"_s + _rcw(u"rc_new_mod_view"_s);
        if (!silent) {
            if (askContinue) {
                text += u"\n\n"_s + _rcw(u"rc_new_mod_continue"_s);
                FLastNewModuleText = text;
                // After "yes to all" the box is skipped and the result stays true, so the rest of
                // the series is placed without questions.
                if (!FNewModuleYesToAll) {
                    const int answer = MessageBoxW(this, text, _rcw(u"rc_app_message_title"_s),
                                                   MB_YESNOYESTOALL | MB_ICONINFORMATION);
                    if (answer == IDYESTOALL)
                        FNewModuleYesToAll = true;
                    result = answer == IDYES || answer == IDYESTOALL;
                }
            } else {
                FLastNewModuleText = text;
                MessageBoxW(this, text, _rcw(u"rc_app_message_title"_s), MB_OK | MB_ICONINFORMATION);
            }
        }
    } else {
        text += u"\n\n"_s + _rcw(u"rc_new_mod_noview"_s);
        FLastNewModuleText = text;
        // No view took the module. In silent mode a new view is made without asking; otherwise the
        // reader decides. Declining leaves "taken" null but still returns true, so the series goes
        // on.
        if (silent || MessageBoxW(this, text, _rcw(u"rc_app_message_title"_s), MB_YESNO | MB_ICONQUESTION) == IDYES) {
            if (TFmBookView* made = actNewBookViewExecute()) {
                taker = made;
                made->CreateNewLayoutWithModule(md);
                made->SelectTab(md);
            }
        }
    }
    if (taken)
        *taken = taker;
    return result;
}

// Prepares a dictionary just created: font, the attributes for each chosen language, then topics
// and the word index. The lemma lists are taken by value because they are sorted and thinned out
// here. With neither language chosen it stops after the font.
void TMainReaderForm::SetUpNewDictionary(TqVDictionary& md, bool hebrew, bool greek, bool glosses,
                                         QStringList hebrewLemmas, QStringList greekLemmas)
{
    md.SetCustomSubjectsFont(u"Accordance"_s);
    md.SetCustomSubjectsFontSize(14);
    // Sets the attributes for one language by its suffix: "h" gives "strong.h" and "lemma.h", and
    // "gloss.h" too when glosses are wanted.
    const auto language = [&md, glosses](const QString& suffix) {
        md.SetAttribute(u"strong."_s + suffix, u"1"_s);
        md.SetAttribute(u"lemma."_s + suffix, u"1"_s);
        if (glosses)
            md.SetAttribute(u"gloss."_s + suffix, u"1"_s);
    };
    if (hebrew)
        language(u"h"_s);
    if (greek)
        language(u"g"_s);
    if (!hebrew && !greek)
        return;
    try {
        // One empty topic per lemma, each with its Strong's numbers as
        // aliases: the Hebrew ones, then the Greek ones after them.
        for (auto [on, lemmas, isHebrew] : {std::tuple{hebrew, &hebrewLemmas, true},
                                            std::tuple{greek, &greekLemmas, false}}) {
            if (!on || lemmas->isEmpty())
                continue;
            lemmas->sort();
            lemmas->removeDuplicates();
            md.AddTopicsNoContent(*lemmas, isHebrew, !isHebrew, true, 0, false, false, false);
        }
    } catch (const std::exception& e) {
        debug(u"New dictionary: topics not added: "_s + QString::fromUtf8(e.what()));
    }
    // Also after an error: the subjects found so far are indexed.
    try {
        CreateSubjectWordIndex(md);
    } catch (const std::exception& e) {
        debug(u"New dictionary: subject word index not built: "_s + QString::fromUtf8(e.what()));
    }
}

// Asks for the details, creates the file, opens it as a module, hands it to the manager and then
// finds it a view. The dialog is made once and kept for later calls.
void TMainReaderForm::cmdNewCmtClick()
{
    if (!frmNewModule)
        frmNewModule = new TfrmNewModule(this);
    TfrmNewModule& dlg = *frmNewModule;
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString path = dlg.Path();
    TModuleKind kind = TModuleKind::None;
    switch (dlg.Kind()) {
    case TNewModuleKind::Commentary: kind = TModuleKind::Commentary; break;
    case TNewModuleKind::Dictionary: kind = TModuleKind::Dictionary; break;
    case TNewModuleKind::Book: kind = TModuleKind::GeneralBook; break;
    case TNewModuleKind::Map: kind = TModuleKind::Media; break;
    case TNewModuleKind::None: return;
    }
    const QString descr = dlg.txtDescr->text();
    try {
        TFileManager::AddFileToKnownFiles(path);
        // The editor of this program writes RTF.
        CreateModuleFile(path, kind, {dlg.txtTitle->text(), descr, descr, dlg.txtAbbrev->text(), u"rtf"_s});
        std::unique_ptr<TModule> opened = OpenModule(path);
        // If the new file does not open, or there is no manager, this ends without a message; the
        // file already created stays on disk.
        if (!opened || !gModules)
            return;
        opened->SetAbbrev(dlg.txtAbbrev->text());
        if (auto* dct = dynamic_cast<TqVDictionary*>(opened.get()); dct && kind == TModuleKind::Dictionary) {
            const bool hebrew = dlg.chkHeb->isChecked(), greek = dlg.chkGrk->isChecked();
            if (hebrew || greek)
                stBarMain->setText(QString());
            const auto lemmas = [](TBLng* db) {
                QStringList keys;
                // A lexicon that is absent or not ready yields an empty list. The dictionary still
                // gets its language attributes, but no topics for that language.
                if (db && db->ReadyBool())
                    db->GetDicKeys(D_LEMMA, keys, false, true);
                return keys;
            };
            SetUpNewDictionary(*dct, hebrew, greek, dlg.chkGloss->isChecked(),
                               hebrew ? lemmas(g_Hebrew.get()) : QStringList(),
                               greek ? lemmas(g_Greek.get()) : QStringList());
        }
        // The plain pointer is taken before the move, which leaves "opened" empty. From the next
        // line on the manager owns the module.
        TModule* md = opened.get();
        gModules->AddNewModule(std::move(opened));
        AddNewModule(md, false, false);
    } catch (const EQvException& e) {
        ShowMessageW(e.Message(), MB_ICONERROR, this);
    }
}

// Lets the reader make a plan, gives it to the module manager and places it like any new module.
// An accepted dialog may still yield no plan, and nothing changes then.
void TMainReaderForm::actNewReadingPlanExecute()
{
    if (!frmNewReadingPlan)
        frmNewReadingPlan = new TfrmNewReadingPlan(this);
    if (frmNewReadingPlan->exec() != QDialog::Accepted)
        return;
    std::unique_ptr<TReadingPlan> plan = frmNewReadingPlan->TakeNewReadingPlan();
    if (!plan || !gModules)
        return;
    FNewModuleYesToAll = false;
    TReadingPlan* md = plan.get();
    gModules->AddNewModule(std::move(plan));
    TFmBookView* taken = nullptr;
    AddNewModule(md, false, false, &taken);
    // The first topic is shown only if the plan is the view's current module; a view can take the
    // tab while another module stays in front.
    if (taken && taken->CurModule() == md)
        taken->DisplayBookTopic(md, 1, QString(), nullptr, true, false);
    // Done even if no view took the plan, since the manager already holds it and the daily
    // readings have to take account of it.
    ReloadDailyReadings();
}

void TMainReaderForm::WMNewReadingPlan()
{
    // Queued, so the caller returns at once and the modal dialog opens from the event loop, not
    // inside the caller's own code.
    QMetaObject::invokeMethod(this, [this] { actNewReadingPlanExecute(); }, Qt::QueuedConnection);
}
