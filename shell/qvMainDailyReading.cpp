// The daily-readings window as the main window holds it: made once, shown
// from "Daily Readings..." and at start when due, refreshed when what it
// lists changed, and its links handed to the Bible and book views.

#include "qvMainReaderForm.h"

#include "qvChapterRender.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvVersification.h"
#include "uFrmDailyReading.h"

using namespace Qt::StringLiterals;

TfrmDailyReading* TMainReaderForm::DailyReadingWindow()
{
    if (frmDailyReading)
        return frmDailyReading;
    // A window of its own, with its own task-bar button: no parent, so the
    // window manager does not tie it to this one. It does not keep the
    // program running, and this window frees it (FreeDailyReadingWindow).
    frmDailyReading = new TfrmDailyReading(m_ini, [] { return gModules ? gModules->Modules() : TModules(); });
    frmDailyReading->setAttribute(Qt::WA_QuitOnClose, false);
    frmDailyReading->OnBookVerseClick = [this](TfrmDailyReading*, int fvi, int tvi, TVolume* volume,
                                               const TReadingPlanSession* RPS) {
        DR_OnBookVerseClick(fvi, tvi, volume, RPS);
    };
    frmDailyReading->OnBookTopicClick = [this](TfrmDailyReading*, TModule* md, int tid, const QString& anchor) {
        DR_OnBookTopic(md, tid, anchor);
    };
    frmDailyReading->OnNewReadingPlan = [this] { WMNewReadingPlan(); };
    return frmDailyReading;
}

void TMainReaderForm::actDailyReadingExecute()
{
    TfrmDailyReading* w = DailyReadingWindow();
    if (w->isMinimized())
        w->showNormal();
    else if (w->isVisible())
        w->Init();
    w->show();
    w->raise();
    w->activateWindow();
}

void TMainReaderForm::ReloadDailyReadings()
{
    if (frmDailyReading && frmDailyReading->isVisible())
        frmDailyReading->Init();
}

void TMainReaderForm::DR_OnBookVerseClick(int fvi, int /*tvi*/, TVolume* volume, const TReadingPlanSession* RPS)
{
    if (fvi < 1)
        return;
    TRenderReadingSessions sessions;
    if (RPS && RPS->sid)
        sessions.append(TRenderReadingSession{RPS->RP, RPS->sid, RPS->URLs, RPS->done, RPS->day});
    displayVerse(_VsRefArray(fvi), true, volume, sessions);
}

void TMainReaderForm::DR_OnBookTopic(TModule* md, int tid, const QString& anchor)
{
    if (!md || !gModules || !gModules->Modules().contains(md))
        return;
    BSV_TopicDisplay(static_cast<QObject*>(frmDailyReading.data()), md, tid, anchor);
}

void TMainReaderForm::FreeDailyReadingWindow()
{
    // Hidden first, so that it keeps its place and filter.
    if (frmDailyReading)
        frmDailyReading->hide();
    delete frmDailyReading.data();
}
