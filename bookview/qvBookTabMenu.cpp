// The module menu of a book view's tabs and the module commands: properties,
// abbreviation, deletion, the original of a shared id, following a
// devotional, the day's reading; the devotional calendar; the refresh of a
// module's tabs; and what the view lets go of when a module is deleted.
//
// A right-click on a tab names the module the commands act on
// (RightClickModule); every press on the bar first names the shown module
// there, so a command never acts on a module picked long ago. A folder tab
// stands for its checked module.
//
// Deletion. The module manager takes the module out of its lists, every view
// lets go of it (tabs, the display, and the view's own traces of it: the
// history, the last topic shown from it, the tab marks and the marking
// thread's request and open file), and only then is the object freed and its
// file deleted. Nothing of the view may name the module after that: the
// traces are keyed by pointer or by an id another module may take.

#include "qvBookView.h"

#include "qvBookEditing.h"
#include "qvBookViewServices.h"
#include "qvConst.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleBar.h"
#include "qvModuleManager.h"
#include "qvReadingPlan.h"
#include "uDataMod.h"
#include "uFrmDevCalendar.h"
#include "uFrmModuleProperties.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kDailyReading = u"DailyReading"_s;
const QString kTodayAnchor = u"bkm-today"_s;

QString DevReadKey(const TModule* md)
{
    return md->ModuleID() + u".dev.read"_s;
}

QString Doubled(QString s)
{
    return s.replace(u"&"_s, u"&&"_s);
}

// The tab pictures: 0 the reader's own module, 1 a devotional.
QIcon DrawnTabIcon(int index)
{
    QPixmap pm(8, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (index == 0) {
        // a pencil
        p.setBrush(QColor(230, 160, 40));
        p.drawRect(QRectF(2.5, 2, 3, 9));
        p.setBrush(QColor(90, 60, 30));
        p.drawPolygon(QPolygonF{{2.5, 11}, {5.5, 11}, {4, 14}});
    } else {
        // a sun
        p.setBrush(QColor(240, 180, 0));
        p.drawEllipse(QRectF(1, 5, 6, 6));
    }
    return QIcon(pm);
}

QIcon TabIcon(int index)
{
    TImageList* list = dataMod ? dataMod->ImageList(u"imgListTabs8x16"_s) : nullptr;
    if (!list)
        return DrawnTabIcon(index);
    if (list->Count() < 2) {
        list->AddLazy(u"user"_s, [] { return DrawnTabIcon(0); });
        list->AddLazy(u"devotional"_s, [] { return DrawnTabIcon(1); });
    }
    return list->Icon(index);
}

QIcon CalendarIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(200, 40, 40));
    p.setPen(QColor(90, 90, 90));
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3)
            p.drawPoint(x, y);
    return QIcon(pm);
}

// The first checked item without sub-items below a folder, depth first.
QAction* CheckedLeaf(QAction* folder)
{
    if (!folder || !folder->menu())
        return nullptr;
    for (QAction* a : folder->menu()->actions()) {
        if (a->menu()) {
            if (QAction* found = CheckedLeaf(a))
                return found;
        } else if (a->isChecked()) {
            return a;
        }
    }
    return nullptr;
}

}  // namespace

void TFmBookView::CreateTabMenu()
{
    popupModule = new QMenu(this);
    popupModule->setObjectName(u"popupModule"_s);
    lblBookInfo = popupModule->addSection(QString());
    lblBookInfo->setObjectName(u"lblBookInfo"_s);
    cmdTodayReadings = popupModule->addAction(u"Today's Reading"_s);
    cmdTodayReadings->setObjectName(u"cmdTodayReadings"_s);
    sepTodayReading = popupModule->addSeparator();
    sepTodayReading->setObjectName(u"sepTodayReading"_s);
    actBookProperties = popupModule->addAction(u"Properties..."_s);
    actBookProperties->setObjectName(u"actBookProperties"_s);
    auto* abbrevItem = new QWidgetAction(popupModule);
    abbrevItem->setObjectName(u"edtBookAbbrevItem"_s);
    edtBookAbbrev = new QLineEdit(popupModule);
    edtBookAbbrev->setObjectName(u"edtBookAbbrev"_s);
    edtBookAbbrev->setToolTip(u"Abbreviation"_s);
    abbrevItem->setDefaultWidget(edtBookAbbrev);
    popupModule->addAction(abbrevItem);
    cmdDevotionalChoose = popupModule->addAction(u"Follow devotional readings on a calendar basis"_s);
    cmdDevotionalChoose->setObjectName(u"cmdDevotionalChoose"_s);
    cmdDevotionalChoose->setCheckable(true);
    popupModule->addSeparator();
    actDeleteModule = popupModule->addAction(u"Delete module..."_s);
    actDeleteModule->setObjectName(u"actDeleteModule"_s);
    actOriginalModule = popupModule->addAction(u"Set id as Original Module..."_s);
    actOriginalModule->setObjectName(u"actOriginalModule"_s);
    popupModule->addSeparator();
    cmdModuleTabs = popupModule->addMenu(u"Module tabs"_s);
    cmdModuleTabs->setObjectName(u"cmdModuleTabs"_s);
    cmdModuleTabs->menuAction()->setObjectName(u"cmdModuleTabsItem"_s);

    cmdCalendar = new QAction(CalendarIcon(), u"Calendar readings for devotional "_s, this);
    cmdCalendar->setObjectName(u"cmdCalendar"_s);
    cmdCalendar->setToolTip(u"Calendar readings for devotional "_s);
    cmdCalendar->setVisible(false);
    tlbxMain->addAction(cmdCalendar);

    connect(tlbxModules, &TModuleBar::ItemMouseDown, this, &TFmBookView::tlbxModulesMouseDown);
    connect(cmdTodayReadings, &QAction::triggered, this, &TFmBookView::cmdTodayReadingsClick);
    connect(actBookProperties, &QAction::triggered, this, &TFmBookView::actBookPropertiesExecute);
    connect(edtBookAbbrev, &QLineEdit::returnPressed, this, [this] {
        if (edtBookAbbrevAcceptText(edtBookAbbrev->text()))
            popupModule->close();
    });
    connect(cmdDevotionalChoose, &QAction::triggered, this, &TFmBookView::cmdDevotionalChooseClick);
    connect(actDeleteModule, &QAction::triggered, this, &TFmBookView::actDeleteModuleExecute);
    connect(actOriginalModule, &QAction::triggered, this, &TFmBookView::actOriginalModuleExecute);
    // The bar's options menu, as it is on opening.
    connect(cmdModuleTabs, &QMenu::aboutToShow, this, [this] {
        cmdModuleTabs->clear();
        FillModuleSetsMenu();
        cmdModuleTabs->addActions(tlbxModules->cmdOptionsMenu->actions());
    });
    connect(cmdCalendar, &QAction::triggered, this, &TFmBookView::cmdCalendarClick);
    // The switch is told before the view takes the new module.
    connect(this, &TFmBookView::OnModuleViewChanged, this,
            [this](TFmBookView*, TModule*, TModule* md) { UpdateCalendarButton(md); });
}

// ---- A plan's session of the day ----

bool PlanHasSessionOn(TModule* plan, const QDate& day)
{
    auto* rp = plan && plan->GetModType() == mtPlan ? dynamic_cast<TReadingPlan*>(plan) : nullptr;
    if (!rp || !day.isValid())
        return false;
    // Read again: the held sessions of a plan stay as they were when the
    // plan is filled anew.
    const TReadingPlanSessions& sessions = rp->GetSessions(true);
    return std::any_of(sessions.begin(), sessions.end(),
                       [&](const TReadingPlanSession& s) { return s.sid != 0 && s.day == day; });
}

bool PlanHasSessionToday(TModule* plan)
{
    return PlanHasSessionOn(plan, ReadingPlanToday());
}

// ---- The module menu ----

void TFmBookView::tlbxModulesMouseDown(QAction* item, Qt::MouseButton button, QPoint globalPos)
{
    FRightClickModule = FCurModule;
    FRightClickTBItem = nullptr;
    if (button != Qt::RightButton || !PrepareModuleMenu(item))
        return;
    popupModule->popup(globalPos + QPoint(0, 5));
}

bool TFmBookView::PrepareModuleMenu(QAction* item)
{
    if (item && item->menu())
        item = CheckedLeaf(item);
    TModule* md = TModuleBar::ModuleOf(item);
    if (!md)
        return false;
    const bool devotional = md->GetHasDevotionRecs();
    const bool plan = md->GetModType() == mtPlan;
    cmdDevotionalChoose->setVisible(devotional);
    if (devotional)
        cmdDevotionalChoose->setChecked(Ini() && Ini()->ReadBool(kDailyReading, DevReadKey(md), false));
    cmdTodayReadings->setVisible(devotional || plan);
    sepTodayReading->setVisible(devotional || plan);
    if (plan) {
        const auto services = BookViewServices();
        cmdTodayReadings->setEnabled(services && services->PlanHasTodaysSession &&
                                     services->PlanHasTodaysSession(md));
    } else if (devotional) {
        cmdTodayReadings->setEnabled(DevotionalTopicFor(md, QDate::currentDate(), true) != 0);
    }
    FRightClickTBItem = item;
    FRightClickModule = md;
    lblBookInfo->setText(GlobalUtils::FormatSafe(_rcw(u"rc_bookview_optionsfor"_s), {Doubled(md->Abbrev())}));
    edtBookAbbrev->setText(md->Abbrev());
    actBookProperties->setEnabled(true);
    actDeleteModule->setEnabled(true);
    actOriginalModule->setVisible(md->Abbrev().contains(u"_DUPLICATE_ID_"_s));
    return true;
}

// ---- Module commands ----

void TFmBookView::actBookPropertiesExecute()
{
    TModule* md = FRightClickModule;
    if (!md)
        return;
    if (!SaveReaderContent())
        return;  // the changed topic stays, with the message why
    const bool hidden = md->ShowHiddenTopics();
    const QString font = md->GetCustomSubjectsFont();
    const int fontSize = md->GetCustomSubjectsFontSize();
    const bool user = md->GetIsUserModule();
    const int result = TfrmModuleProperties::ShowModalCheckReOpen(md, rvsDyna);
    const bool reopen = frmModuleProperties && frmModuleProperties->ReOpenDialog;
    // Switching the user flag stores the dialog at once and shows it again:
    // cancelled the second time, the module has changed all the same.
    if (result != QDialog::Accepted && !reopen && user == md->GetIsUserModule())
        return;
    Q_EMIT OnModulePropertiesChanged(this, md);
    if (FCurModule && FCurTopicID)
        DisplayTopic(FCurTopicID, FCurModule, true, true);
    if (font != md->GetCustomSubjectsFont() || fontSize != md->GetCustomSubjectsFontSize() ||
        hidden != md->ShowHiddenTopics())
        Q_EMIT OnShowHiddenTopicsChanged(this, md);
}

bool TFmBookView::edtBookAbbrevAcceptText(const QString& text)
{
    TModule* md = FRightClickModule;
    if (!md || text.isEmpty())
        return false;
    if (!md->SetAbbrev(text))
        return false;
    Q_EMIT OnModulePropertiesChanged(this, md);
    return true;
}

void TFmBookView::actDeleteModuleExecute()
{
    TModule* md = FRightClickModule;
    if (!md || !gModules)
        return;
    const QString confirm = GlobalUtils::FormatSafe(_rcw(u"rc_bookview_deletemod_confirm"_s), {md->GetFriendlyTitle()});
    if (ShowMessageW(confirm, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this) != IDYES)
        return;
    const QString path = md->DbPath();
    gModules->WillDeleteModule(md);
    // Every view lets go of the module before it is freed: the program
    // tells them all; this view makes sure of itself (letting go twice
    // changes nothing).
    Q_EMIT OnModuleWillBeDeleted(this, md);
    ModuleWillBeDeleted(md);
    if (!gModules->DeleteModule(md))
        ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_bookview_deletemod_failed"_s), {path}), MB_OK | MB_ICONERROR,
                     this);
    if (const auto services = BookViewServices(); services && services->DailyReadingsChanged)
        services->DailyReadingsChanged();
}

void TFmBookView::actOriginalModuleExecute()
{
    TModule* md = FRightClickModule;
    if (!md || !gModules)
        return;
    const QString confirm = GlobalUtils::FormatSafe(_rcw(u"rc_bookview_setorigmodid_confirm"_s),
                                                    {md->GetFriendlyTitle(), md->DbPath()});
    if (ShowMessageW(confirm, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this) != IDYES)
        return;
    TModules changed;
    if (!gModules->OriginalModID(md, changed)) {
        ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_bookview_setorigmodid_failed"_s), {md->ModuleID()}),
                     MB_OK | MB_ICONERROR, this);
        return;
    }
    for (TModule* m : std::as_const(changed))
        Q_EMIT OnModulePropertiesChanged(this, m);
}

void TFmBookView::cmdDevotionalChooseClick()
{
    if (FRightClickModule && Ini())
        Ini()->WriteBool(kDailyReading, DevReadKey(FRightClickModule), cmdDevotionalChoose->isChecked());
}

int TFmBookView::DevotionalTopicFor(TModule* md, const QDate& date, bool strict)
{
    if (!md || !md->GetHasDevotionRecs())
        return 0;
    TTriState moe = tsNA;
    return md->GetTopicIDForDevotionalDate(date, strict, moe);
}

void TFmBookView::cmdTodayReadingsClick()
{
    TModule* md = FRightClickModule;
    if (!md)
        return;
    if (md->GetModType() == mtPlan) {
        // The calendar page of the plan is topic 1 or 2 or one below them:
        // there the day's mark is only scrolled to.
        const int tid = FCurTopicID;
        const int parent = md->GetTopicLoaded() ? md->Topics().TopicParent(tid) : 0;
        if (md == FCurModule && tid != 0 && (tid == 1 || tid == 2 || parent == 1 || parent == 2)) {
            ScrollToAnchor(kTodayAnchor, false);
            return;
        }
        DisplayBookTopic(md, 1, kTodayAnchor, nullptr, true, false);
        return;
    }
    const int tid = DevotionalTopicFor(md, QDate::currentDate(), true);
    if (tid)
        DisplayBookTopic(md, tid, QString(), nullptr, true, false);
}

// ---- The devotional calendar ----

void TFmBookView::UpdateCalendarButton(TModule* md)
{
    cmdCalendar->setVisible(md && md->GetHasDevotionRecs());
}

TfrmDevCalendar* TFmBookView::DevCalendar()
{
    // Made when first asked for: most books are no devotionals, and a
    // calendar is dear to build for every book view a layout opens.
    if (!FDevCalendar) {
        FDevCalendar = new TfrmDevCalendar(this);
        FDevCalendar->setWindowFlags(Qt::Popup);
        FDevCalendar->hide();
        connect(FDevCalendar, &TfrmDevCalendar::OnDateClick, this, &TFmBookView::DevCalendarDateClick);
    }
    return FDevCalendar;
}

void TFmBookView::popupCalendarBeforePopup()
{
    TfrmDevCalendar* calendar = DevCalendar();
    calendar->SetDevModule(FCurModule);
    calendar->adjustSize();
    calendar->resize(calendar->sizeHint());
}

void TFmBookView::cmdCalendarClick()
{
    if (!FCurModule)
        return;
    popupCalendarBeforePopup();
    QWidget* button = tlbxMain->widgetForAction(cmdCalendar);
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height() + 2)) : QCursor::pos();
    FDevCalendar->move(at);
    FDevCalendar->show();
}

void TFmBookView::DevCalendarDateClick(const QDate& date)
{
    FDevCalendar->hide();
    TModule* md = FDevCalendar->DevModule();
    if (!md || md != FCurModule)
        return;
    const int tid = DevotionalTopicFor(md, date, false);
    if (tid) {
        DisplayTopic(tid);
        return;
    }
    ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_bookview_dev_noexist"_s), {QLocale().toString(date, u"MMM d"_s)}),
                 MB_OK | MB_ICONINFORMATION, this);
}

// ---- Tab refresh ----

void TFmBookView::UpdateModuleTitleInTab(TModule* md)
{
    if (!md)
        return;
    const QString caption = Doubled(md->Abbrev()) + u"  "_s;
    const int picture = md->GetIsUserModule() ? 0 : md->GetHasDevotionRecs() ? 1 : -1;
    for (QAction* a : GetAllModuleTabs(true)) {
        if (TModuleBar::ModuleOf(a) != md)
            continue;
        a->setText(caption);
        a->setToolTip(md->GetSummary());
        a->setIcon(picture >= 0 ? TabIcon(picture) : QIcon());
        if (QToolButton* b = tlbxModules->ButtonOf(a)) {
            b->setToolButtonStyle(picture >= 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
            b->update();
        }
    }
    tlbxModules->updateGeometry();
    if (md != FCurModule)
        return;
    if (FCurTopicID)
        DisplayTopic(FCurTopicID, md, true, true);
    if (QAction* edit = tlbxMain->findChild<QAction*>(u"cmdEditModuleItem"_s))
        edit->setVisible(IsWritableModule(md));
    UpdateCalendarButton(md);
}

// ---- Letting go of a deleted module ----

void TFmBookView::ForgetModule(TModule* md)
{
    const QString id = md->ModuleID();
    // The history: the module's entries go; the position stays on the entry
    // it was on, or the last one kept before it.
    QList<THistoryRec> kept;
    int index = -1;
    for (int i = 0; i < FViewHistory.size(); ++i) {
        if (FViewHistory.at(i).mdId == id)
            continue;
        kept.append(FViewHistory.at(i));
        if (i <= FViewHistoryIndex)
            index = int(kept.size()) - 1;
    }
    FViewHistory = kept;
    FViewHistoryIndex = index;
    HistoryChanged();
    FLastShownTopicIDs.remove(md);
    if (FMarkedModulesStyles.remove(md)) {
        tlbxModules->update();
        Q_EMIT OnMarksChanged(this);
    }
    if (FMarkThread)
        FMarkThread->Forget(md->Serial(), md->DbPath());
    if (FCurNonLinkedModule == md)
        ForgetResolvedTopic();
    if (FRightClickModule == md) {
        FRightClickModule = nullptr;
        FRightClickTBItem = nullptr;
    }
    if (FDevCalendar && FDevCalendar->DevModule() == md) {
        FDevCalendar->hide();
        FDevCalendar->SetDevModule(nullptr);
    }
}
