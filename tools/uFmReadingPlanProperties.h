#pragma once
// The "Stats & Actions" frame of a reading plan: how much of the plan is
// read (a summary table and a pie), and its two actions, catching up (the
// first unread session moves to the next planned day, the later ones
// follow) and restarting. Shown on a plan's third topic in a book view and
// on the "Reading Plan" tab of the module properties; made through the
// factory of qvNeighbourForms.h, which RegisterReadingPlanProperties fills.

#include "qvModule.h"
#include "qvNeighbourForms.h"

#include <QDate>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;
class QChartView;
class QPieSeries;

// The plan's figures, counted over its sessions.
struct TReadingPlanFigures {
    int sessions = 0;
    int sessionsDone = 0;
    int verses = 0;
    int versesDone = 0;
    int chapters = 0;
    int chaptersDone = 0;
    QDate first;  // the earliest session date; null when none is dated
    QDate last;
    double completedShare() const { return sessions ? sessionsDone * 100.0 / sessions : 0; }
};
TReadingPlanFigures ReadingPlanFiguresOf(const TReadingPlanSessions& sessions);
// The summary table; created is shown as the start when no session is dated.
QString ReadingPlanSummaryHtml(const TReadingPlanFigures& f, const QDate& created);

class TfmReadingPlanPropertiesFrame : public TfmReadingPlanProperties {
    Q_OBJECT
public:
    explicit TfmReadingPlanPropertiesFrame(QWidget* parent = nullptr);
    void Init(TReadingPlan* RP) override;
    // Refreshes the summary, the pie and the catch-up button.
    void UpdateQuickInfo();
    void cmdCatchUpClick();
    void cmdRestartClick();

    QTextEdit* reader = nullptr;
    QChartView* chartRPProgress = nullptr;
    QPieSeries* series = nullptr;
    QPushButton* cmdCatchUp = nullptr;
    QPushButton* cmdRestart = nullptr;

private:
    bool AskUpdate();
    // Says once, with the plan's file, that an action could not be stored.
    void TellNotStored(const char* key);
    TReadingPlan* FPlan = nullptr;
};

// Makes the frame the one the book views and the module properties show.
void RegisterReadingPlanProperties();
