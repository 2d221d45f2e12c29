#pragma once
// The new reading-plan wizard: a custom plan cut from passages of the
// Bible, or a copy of an installed plan or template laid on the reader's
// calendar.
//
// Pages, switched by Next and Previous:
//   pg1   the kind of plan;
//   pg2   custom: the Bible to read in and the passages (one passage per
//         line, ranges of a line separated by ";"; a set of passages may be
//         picked from the list);
//   pg2A  predefined: the plan or template to copy;
//   pg3   the schedule: start date, weekdays, and either an end date or an
//         amount per day (or no calendar at all);
//   pg4   abbreviation, title, description and file.
// The reading days and daily portions are computed by the schedule of
// qvReadingPlanSchedule.h from Choices(); the quick info, the preview and
// the creation all use that one computation.
//
// The wizard closes with OK only after the plan file was made and filled;
// TakeNewReadingPlan then hands the open plan to the caller (the main
// window places it in a book view).

#include "qvForms.h"
#include "qvReadingPlanSchedule.h"
#include "qvVolume.h"

#include <QPointer>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTextBrowser;
class TfrmMultiPassages;
class TfrmRPPreview;
class TReadingPlan;
using TVolumes = QList<TVolume*>;

// The title as a file name: \ / : * ? " < > | and each pair of blanks
// become one blank; run twice.
QString ReadingPlanFileName(const QString& title);
// The proposed file of a plan with that title: in the user-data folder's
// "Reading Plans" (or the folder itself when that does not exist), named
// after the title with ".rdp.qvm"; a number before ".rdp.qvm" (1, 2, ...)
// while that file exists. Empty for an empty title.
QString DefaultReadingPlanPath(const QString& title);

// The passages box's text as passages: one per non-empty line, its ranges
// separated by ";" (one pair of quotes around a piece removed). error: a
// piece named no place.
TBCVRsArray ParsePassagesText(const QString& text, bool& error, qsizetype* lines = nullptr);

class TfrmNewReadingPlan : public TQVForm {
    Q_OBJECT

public:
    explicit TfrmNewReadingPlan(QObject* owner = nullptr);
    ~TfrmNewReadingPlan() override;

    // ---- Seams (tests replace them) ----
    // The Bibles offered and the one preselected; by default the volume
    // manager's visible Bibles and its default Bible.
    std::function<TVolumes()> VisibleBibles;
    std::function<TVolume*()> DefaultBible;
    // The save dialog: the first folder and file name in, the chosen path
    // out (empty for Cancel).
    std::function<QString(const QString& folder, const QString& name)> SaveDialog;

    // The plan made by the last OK; the caller owns it.
    std::unique_ptr<TReadingPlan> TakeNewReadingPlan();

    // ---- The schedule ----
    TRPScheduleChoices Choices() const;
    QList<QDate> GetDays(int S) const;
    TBCVRsArray GetBAs(const QList<QDate>& days) const;
    void GetBAsAndDays(QList<QDate>& days, TBCVRsArray& bas) const;

    // ---- State ----
    TBCVRsArray FPassages;
    bool FPassagesParseError = false;
    TPassageReadParams FMultiPassagesReadParams;
    QString FProposedTitle;
    bool FUserBrowsed = false;

    // ---- Controls ----
    QStackedWidget* pgc = nullptr;
    QWidget *pg1 = nullptr, *pg2 = nullptr, *pg2A = nullptr, *pg3 = nullptr, *pg4 = nullptr;
    QLabel* lblHeader = nullptr;
    // pg1
    QRadioButton *optCustom = nullptr, *optPredefined = nullptr;
    // pg2
    QRadioButton *optNoBible = nullptr, *optBible = nullptr;
    QComboBox* cmbBibles = nullptr;
    QLabel* lblReadWhat = nullptr;
    QComboBox* cmbPassageSets = nullptr;
    QCheckBox* chkActual = nullptr;
    QLabel *lblCombineHint = nullptr, *lblEnterPassages = nullptr;
    QPlainTextEdit* memPassages = nullptr;
    QPlainTextEdit* memParsed = nullptr;
    // pg2A
    QListWidget* lstPlans = nullptr;
    QCheckBox* chkTemplatesOnly = nullptr;
    QTextBrowser* rvPlanInfo = nullptr;
    // pg3
    QLabel* lblStart = nullptr;
    QDateEdit* dtStart = nullptr;
    QRadioButton *optEveryDay = nullptr, *optWeekdays = nullptr, *optLetMeChoose = nullptr;
    QButtonGroup* grpWeekDays = nullptr;  // the three weekday choices, one of them
    QListWidget* lstWeekDays = nullptr;
    QCheckBox* chkNoCalendar = nullptr;
    QLabel* lblHowMuch = nullptr;
    QRadioButton *optFinishOn = nullptr, *optFinishIn = nullptr, *optReadEach = nullptr;
    QButtonGroup* grpAmount = nullptr;  // the three amount options, one of them
    QDateEdit* dtFinish = nullptr;
    QSpinBox *spnFinishIn = nullptr, *spnReadEach = nullptr;
    QComboBox *cmbFinishInUnit = nullptr, *cmbReadEachUnit = nullptr;
    QLabel* lnkMultiRanges = nullptr;
    QCheckBox* chkBreakOnChapters = nullptr;
    QLabel* lblQuickInfo = nullptr;
    QLabel *lnkPreview = nullptr, *lnkPreview2 = nullptr;
    // pg4
    QLineEdit *txtAbbrev = nullptr, *txtTitle = nullptr, *txtDescr = nullptr, *txtPath = nullptr;
    QLabel *lblPath = nullptr, *lblPathTip = nullptr;
    QPushButton* cmdBrowse = nullptr;
    // buttons
    QPushButton *cmdPrevious = nullptr, *cmdNext = nullptr, *cmdCreate = nullptr, *cmdCancel = nullptr;
    // the popups, while open; they close with the wizard and, as a
    // drop-down does, on a click elsewhere in it
    QPointer<TfrmMultiPassages> frmMultiPassages;
    QPointer<TfrmRPPreview> frmRPPreview;

    // ---- Handlers (public: the tests press them) ----
    void cmdNextClick();
    void cmdPreviousClick();
    void cmdCreateClick();
    void cmbPassageSetsChange();
    void ParsePassages();
    void UpdateButtons();
    void UpdateQuickInfo();
    void ApplyScheduleState();
    void WeekDaysChanged();
    void ProposeNames();
    void ProposePath();
    void cmdBrowseClick();
    void lblPathClick();
    void FillPredefinedPlans();
    void ShowPlanInfo();
    void ShowRangesPopup();
    void ShowPreview(QWidget* below);
    bool PageValid(QWidget* page) const;
    // The passage-set item lines ("Gen-Mal", "Mat-Rev") of the item, empty
    // for "Custom".
    QStringList PassageSetLines(int index) const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPage1();
    void BuildPage2();
    void BuildPage2A();
    void BuildPage3();
    void BuildPage4();
    void AfterTranslate();
    void ShowPage(QWidget* page);
    void SetWeekDays(int mask);
    int WeekDayMask() const;
    void ShowAmountControls();
    void PlaceBreakOnChapters();
    bool TakeBrowsedPath(const QString& chosen, QString& startName);
    TReadingPlan* SelectedPlan() const;
    void CloseRangesPopup();
    void ClosePreview();
    void WatchClicksForPopups();

    std::unique_ptr<TReadingPlan> FNewReadingPlan;
    bool FSettingWeekDays = false;
    bool FTogglingActual = false;
};

extern QPointer<TfrmNewReadingPlan> frmNewReadingPlan;
