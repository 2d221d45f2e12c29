#pragma once
// The daily readings: one window that lists what the reader has to read
// today, and its two small dialogs.
//
// The list has three sections:
//   * plans with a calendar: the session dated today of each (left out
//     while "Show unread only" is ticked and it is read), with a warning
//     mark when an earlier session was missed;
//   * plans without a calendar: the next unread session of each, marked
//     read when a session of the plan was ticked today;
//   * the devotionals the reader chose: today's entry of each (morning
//     before 12:00, evening after, or one for the whole day).
// Every plan, range and devotional is a link. A plan opens its calendar or
// list in a book view, a devotional its entry of today (and counts as read
// for this half of the day), a range starts reading it in a Bible view
// with its session. The main window binds the three events.
//
// What is kept, in [DailyReading] of the configuration: "startup.mode"
// (1 once a day, 2 when something is unread, 3 always, anything else
// never), "startup.consider.plan.no.cal", "ontop", "show.unread.only",
// "last.displayed", and per module id ".last.done" (the day a session of
// the plan was last ticked; the main window writes it), ".dev.read" (a
// chosen devotional) and ".dev.date" (when it was last opened from here,
// "yyyy-MM-dd hh:mm:ss"), and the window's place.
//
// Dates of plans come from the plans' clock (qvReadingPlan.h); the time of
// day of devotionals from DailyReadingClock, so that tests can fix both.
//
// User-interface thread only.

#include "qvModule.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QVBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class TMemIniFile;
class TRichViewEditEx;
class TVolume;
class TbsPolyglotTranslator;

// The moment the daily readings take as now; replaced in tests (an empty
// function gives the system clock back).
QDateTime DailyReadingNow();
void SetDailyReadingClock(std::function<QDateTime()> clock);

// The 16 x 16 pictures of the list: 0 not read, 1 read, 3 missed reading.
QImage DailyReadingIcon(int index);

class TfrmDailyReading : public QDialog {
    Q_OBJECT
public:
    static inline const QString INI_SECTION = QStringLiteral("DailyReading");

    // modules: the loaded modules, asked at every rebuild (unbound: none).
    TfrmDailyReading(TMemIniFile* ini, std::function<TModules()> modules, QWidget* parent = nullptr);
    ~TfrmDailyReading() override;

    // Rebuilds the list.
    void Init();
    // Whether the window is due at program start, by "startup.mode".
    static bool NeedToDisplay(TMemIniFile* ini, const TModules& modules);
    // Whether today's entry of a devotional is unread at this time of day;
    // TopicID is that entry (0 when there is none).
    static bool HasUnreadDevReadingForNow(TMemIniFile* ini, TModule* md, int& TopicID);

    // A range link: the first and last verse of the range, the link's
    // Bible (null: the reader's current one) and its plan session (null
    // when the plan is not loaded: the range is read without one).
    std::function<void(TfrmDailyReading* sender, int fvi, int tvi, TVolume* volume,
                       const TReadingPlanSession* RPS)>
        OnBookVerseClick;
    // A plan or devotional link: its topic, at the checkpoint of today.
    std::function<void(TfrmDailyReading* sender, TModule* md, int tid, const QString& anchor)> OnBookTopicClick;
    // "Create a new Bible Reading Plan": the main window runs its wizard.
    std::function<void()> OnNewReadingPlan;

    // What a click on a link with this tag does.
    void readerJump(const QString& tag);
    // The missed-reading tip over the warning mark at a viewport point.
    void readerMouseMove(const QPoint& viewportPos);

    void chkUnreadOnlyClick();
    void cmdOptionsClick();
    void cmdChooseDevClick();
    void cmdNewPlanClick();

    QLabel* lblTitle = nullptr;
    QLabel* lblDate = nullptr;
    TRichViewEditEx* reader = nullptr;
    QCheckBox* chkUnreadOnly = nullptr;
    QPushButton* cmdOptions = nullptr;
    QPushButton* cmdChooseDev = nullptr;
    QPushButton* cmdNewPlan = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void polTrAfterTranslate();
    void LayOutButtons();
    void ApplyOnTop();
    void SetHovered(int position, int length);
    TMemIniFile* FIni = nullptr;
    std::function<TModules()> FModules;
    TbsPolyglotTranslator* polTr = nullptr;
    QVBoxLayout* FButtons = nullptr;
    int FButtonsWide = -1;  // the rows laid out: 1 two a row, 0 one a row
    // The link under the mouse, underlined while it is there.
    int FHoverPos = -1, FHoverLen = 0;
    bool FTipShown = false;
};

// "Daily Reading startup options".
class TfrmDROptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDROptions(QWidget* parent = nullptr);
    // Shows the choices stored in section of ini.
    void Init(TMemIniFile* ini, const QString& IniSection);
    // Stores them (OK); Cancel stores nothing.
    void cmdOKClick();

    QRadioButton* rbOnceADay = nullptr;
    QRadioButton* rbUnread = nullptr;
    QRadioButton* rbEveryStart = nullptr;
    QRadioButton* rbNever = nullptr;
    QCheckBox* chkConsiderNoCal = nullptr;
    QCheckBox* chkOnTop = nullptr;

private:
    TMemIniFile* FIni = nullptr;
    QString FSection;
};

// "Choose Devotionals": every module with devotional readings, ticked when
// it is read daily.
class TfrmChooseDevotionals : public QDialog {
    Q_OBJECT
public:
    TfrmChooseDevotionals(TMemIniFile* ini, const TModules& modules, QWidget* parent = nullptr);
    // Stores the ticks (OK).
    void cmdOKClick();

    QListWidget* lstDevotionals = nullptr;

private:
    TMemIniFile* FIni = nullptr;
    TModules FModules;
};
