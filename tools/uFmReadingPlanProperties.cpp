/*
 * Counts how much of a reading plan is read and shows it as a table and a pie, with two buttons
 * that catch up or restart the plan. ReadingPlanFiguresOf reduces the sessions to plain figures,
 * ReadingPlanSummaryHtml turns those into text, and UpdateQuickInfo puts both the table and the
 * pie on screen. Init chooses the plan; until then both buttons stay disabled. Each action asks
 * first, changes the plan, redraws from it and then tells the reader if the change was not stored.
 */
#include "uFmReadingPlanProperties.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvInfoText.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvReadingPlan.h"
#include "qvVersification.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The first and last verse (as Bible-wide indexes) of a stored range; a
// chapter without a verse stands for the whole chapter. {-1, -1} when the
// range names no place.
std::pair<int, int> PlanRangeVerses(const TBCVR& r)
{
    const int b = r.fbi(), c = r.fci();
    // Verse 0 means the chapter as a whole, so the range begins at verse 1.
    const int from = GlobalUtils::getVerseIndex(b, c, std::max<int>(r.fvi(), 1));
    if (from < 0)
        return {-1, -1};
    int tb = b, tc = c, tv = r.fvi();
    // An end book of 0 means the range has no end of its own. The end then equals the start: a
    // single verse gives from equal to to, and a chapter without a verse runs to its last verse
    // below.
    if (r.tBCV.bi() != 0) {
        tb = r.tbi();
        tc = r.tci();
        tv = r.tvi();
    }
    if (tv == 0)
        tv = GlobalUtils::LstVsOfChp(tb, tc);
    const int to = GlobalUtils::getVerseIndex(tb, tc, tv);
    // An end that lies before the start, or that cannot be found (-1), shrinks the range to its
    // first verse, so the counts never become negative.
    return {from, to < from ? from : to};
}

QString PlanDateText(const QDate& d)
{
    // The order of the parts is fixed by the pattern, while the names of days and months come from
    // the default locale.
    return QLocale().toString(d, u"ddd, dd MMM yyyy"_s);
}

} // namespace

// Adds up the passages one by one, without merging them: two passages from the same chapter count
// that chapter twice. The done figures depend on the session's mark alone, so a session counts
// with all its passages or with none.
TReadingPlanFigures ReadingPlanFiguresOf(const TReadingPlanSessions& sessions)
{
    TReadingPlanFigures f;
    for (const TReadingPlanSession& s : sessions) {
        ++f.sessions;
        if (s.done)
            ++f.sessionsDone;
        for (const QString& url : s.URLs) {
            const auto [from, to] = PlanRangeVerses(_BCVRFromStr(url));
            // A passage that names no place adds no verses or chapters, though its session has
            // already been counted.
            if (from < 0)
                continue;
            // Both ends belong to the range: indexes 100 to 130 are 31 verses. Chapters are
            // counted the same way, and one touched only in part counts in full, so a range from
            // the end of one chapter into the next gives 2.
            const int verses = to - from + 1;
            const int chapters = GlobalUtils::chapterFromVerseIndex(to) - GlobalUtils::chapterFromVerseIndex(from) + 1;
            f.verses += verses;
            f.chapters += chapters;
            if (s.done) {
                f.versesDone += verses;
                f.chaptersDone += chapters;
            }
        }
        // The sessions need not be in date order, as the earliest and latest are searched for.
        // Both are set from the same dated sessions, so first and last are either both valid or
        // both null.
        if (s.day.isValid()) {
            if (!f.first.isValid() || s.day < f.first)
                f.first = s.day;
            if (!f.last.isValid() || s.day > f.last)
                f.last = s.day;
        }
    }
    return f;
}

QString ReadingPlanSummaryHtml(const TReadingPlanFigures& f, const QDate& created)
{
    // Per-day figures are rounded halves to even (the default rounding mode).
    const auto perDay = [&](int n) { return int(std::nearbyint(f.sessions ? double(n) / f.sessions : 0.0)); };
    const auto n = [](int v) { return QString::number(v); };
    // The messages come from the language file; their numbers are filled
    // in as text, never as printf arguments.
    const auto msg = [](const char* key, const QStringList& args) {
        return GlobalUtils::FormatSafe(_rcw(QString::fromLatin1(key)), args);
    };
    const double done = f.completedShare();
    const QString sessions = _rcw(u"rc_rdp_props_sessions"_s);
    QString h = u"<table>"_s;
    // The texts go into a single arg call, which fills the places in one pass; with chained calls,
    // a "%1" inside a translated text would be taken for a place to fill.
    h += u"<tr><td nowrap><b>%1</b></td><td width=90%>%2</td></tr>"_s.arg(
        _rcw(u"rc_rdp_prev_sessions"_s), msg("rc_rdp_props_sessions_msg", {n(f.sessionsDone), n(f.sessions)}));
    h += u"<tr><td nowrap><b>%1: </b></td><td>%2</td></tr>"_s.arg(
        _rcw(u"rc_rdp_props_verses"_s),
        msg("rc_rdp_props_verses_msg", {n(f.versesDone), n(f.verses), n(perDay(f.verses))}));
    h += u"<tr><td nowrap><b>%1: </b></td><td>%2</td></tr>"_s.arg(
        _rcw(u"rc_rdp_props_chapters"_s),
        msg("rc_rdp_props_chapters_msg", {n(f.chaptersDone), n(f.chapters), n(perDay(f.chapters))}));
    const QString startOn = _rcw(u"rc_rdp_prev_starton"_s);
    // Without a dated session there is no finish row, and the start row appears only if the
    // creation date is known.
    if (!f.first.isValid()) {
        if (created.isValid())
            h += u"<tr><td nowrap><b>%1</b></td><td>%2</td></tr>"_s.arg(startOn, PlanDateText(created));
    } else {
        h += u"<tr><td nowrap><b>%1</b></td><td>%2</td></tr>"_s.arg(startOn, PlanDateText(f.first));
        h += u"<tr><td nowrap><b>%1</b></td><td>%2</td></tr>"_s.arg(_rcw(u"rc_rdp_finishon"_s), PlanDateText(f.last));
    }
    // One session done out of 3 shows 33.3% here and 66.7% in the row below, which takes the rest
    // from 100 so that the two belong together.
    h += u"<tr><td nowrap><b><font color=\"green\">%1: </font></b></td><td><font color=\"green\"><b>%2</b> %3, %4</font></td></tr>"_s
             .arg(_rcw(u"rc_rdp_props_completed"_s), n(f.sessionsDone), sessions, QString::asprintf("%2.1f%%", done));
    h += u"<tr><td nowrap><b><font color=\"red\">%1: </font></b></td><td><font color=\"red\"><b>%2</b> %3, %4</font></td></tr>"_s
             .arg(_rcw(u"rc_rdp_props_remaining"_s), n(f.sessions - f.sessionsDone), sessions,
                  QString::asprintf("%2.1f%%", 100.0 - done));
    h += u"</table>"_s;
    return h;
}

TfmReadingPlanPropertiesFrame::TfmReadingPlanPropertiesFrame(QWidget* parent) : TfmReadingPlanProperties(parent)
{
    setObjectName(u"fmReadingPlanProperties"_s);
    resize(440, 440);
    auto* top = new QVBoxLayout(this);
    // The labels carry names, so that a language file reaches them; the
    // headings are bold by their font, not by markup in their text.
    const auto label = [this](const char* name, const QString& text, bool heading) {
        auto* l = new QLabel(text, this);
        // The name is the key for translation: renaming a label cuts it off from its entry in the
        // language files.
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        if (heading) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    top->addWidget(label("lblProgress", u"Current Progress"_s, true));
    auto* row = new QHBoxLayout;
    reader = new QTextEdit(this);
    reader->setObjectName(u"reader"_s);
    reader->setReadOnly(true);
    reader->setFrameShape(QFrame::NoFrame);
    // A narrow frame squeezes the label column; its labels wrap between
    // words, never inside one ("Co/mp/let/ed:").
    reader->setWordWrapMode(QTextOption::WordWrap);
    reader->viewport()->setAutoFillBackground(false);
    row->addWidget(reader, 3);
    series = new QPieSeries(this);
    auto* chart = new QChart;
    // The chart takes over the series and the view takes over the chart, so neither is deleted by
    // hand; the series pointer stays usable as long as the frame lives.
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins());
    chartRPProgress = new QChartView(chart, this);
    chartRPProgress->setObjectName(u"chartRPProgress"_s);
    chartRPProgress->setRenderHint(QPainter::Antialiasing);
    chartRPProgress->setMinimumSize(150, 150);
    row->addWidget(chartRPProgress, 2);
    top->addLayout(row, 1);
    top->addWidget(label("lblBehind", u"Falling behind on your schedule?"_s, true));
    top->addWidget(label("lblShift", u"Shift scheduled readings so that you start today with the first unread session. "_s,
                         false));
    top->addWidget(label("lblRescheduled",
                         u"Your plan will be re-scheduled by placing the first unread passage on the next planned day "
                         "of the week; all subsequent sessions will be moved accordingly."_s,
                         false));
    cmdCatchUp = new QPushButton(u"Catch Up..."_s, this);
    cmdCatchUp->setObjectName(u"cmdCatchUp"_s);
    top->addWidget(cmdCatchUp, 0, Qt::AlignLeft);
    top->addWidget(label("lblRestart", u"Want to restart?"_s, true));
    top->addWidget(label("lblRestartHint",
                         u"Restarting your plan will reset all reading history and will re-schedule the starting day "
                         "on the next planned day of the week."_s,
                         false));
    cmdRestart = new QPushButton(u"Restart Plan..."_s, this);
    cmdRestart->setObjectName(u"cmdRestart"_s);
    top->addWidget(cmdRestart, 0, Qt::AlignLeft);
    connect(cmdCatchUp, &QPushButton::clicked, this, &TfmReadingPlanPropertiesFrame::cmdCatchUpClick);
    connect(cmdRestart, &QPushButton::clicked, this, &TfmReadingPlanPropertiesFrame::cmdRestartClick);
    // Nothing can be done without a plan; UpdateQuickInfo enables the buttons once Init has given
    // one.
    cmdCatchUp->setEnabled(false);
    cmdRestart->setEnabled(false);
    // Its labels and buttons in the reader's language.
    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    // Comes last in the constructor, when the labels and buttons it is to translate exist and
    // carry their names.
    tr->Translate();
}

// The frame keeps the pointer without owning it, so the plan must stay alive until another Init
// replaces it. Null is accepted and empties the frame.
void TfmReadingPlanPropertiesFrame::Init(TReadingPlan* RP)
{
    FPlan = RP;
    UpdateQuickInfo();
}

void TfmReadingPlanPropertiesFrame::UpdateQuickInfo()
{
    // Restarting needs only a plan, even one without sessions; catching up also needs a dated
    // session, as decided at the end.
    cmdRestart->setEnabled(FPlan);
    const TReadingPlanSessions* sessions = FPlan ? &FPlan->GetSessions(false) : nullptr;
    if (!sessions || sessions->isEmpty()) {
        // A frame shows one plan after another: what it showed of the one
        // before goes.
        reader->clear();
        series->clear();
        chartRPProgress->setAccessibleDescription(QString());
        cmdCatchUp->setEnabled(false);
        return;
    }
    const TReadingPlanFigures f = ReadingPlanFiguresOf(*sessions);
    reader->clear();
    SetInfoText(reader, ReadingPlanSummaryHtml(f, FPlan->GetCreateDate()));
    // Clearing deletes the old slices, which is why the slices are made anew on each refresh and
    // no pointer to them is kept.
    series->clear();
    // The two slice labels stay in English, as in the pie of every language.
    QPieSlice* done = series->append(u"Completed"_s, f.sessionsDone);
    done->setColor(QColor(0x00, 0x80, 0x00));
    QPieSlice* left = series->append(u"Remaining"_s, f.sessions - f.sessionsDone);
    left->setColor(QColor(0xFF, 0x00, 0x00));
    // Puts the pie's figures into words for screen readers; it has to be renewed together with the
    // slices.
    chartRPProgress->setAccessibleDescription(
        u"Completed %1, Remaining %2"_s.arg(f.sessionsDone).arg(f.sessions - f.sessionsDone));
    // The first date is valid as soon as one session has a date; a plan without dates has no
    // schedule to move.
    cmdCatchUp->setEnabled(f.first.isValid());
}

bool TfmReadingPlanPropertiesFrame::AskUpdate()
{
    // "No" is the default button, so pressing Enter by habit changes nothing, and any answer other
    // than "Yes" counts as a refusal.
    return ShowMessageW(_rcw(u"rc_rdp_props_ask_update"_s),
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, window()) == IDYES;
}

void TfmReadingPlanPropertiesFrame::cmdCatchUpClick()
{
    // The plan is checked before the question, so the reader is not asked about an action that
    // cannot take place.
    if (!FPlan || !AskUpdate())
        return;
    const bool stored = FPlan->CatchUp(true);
    // Redrawn before the signal and the message, so the frame already shows the plan's present
    // state when others react or the message box opens.
    UpdateQuickInfo();
    if (stored)
        Q_EMIT ReadingPlanNotifier().CaughtUp(FPlan);
    else
        TellNotStored("rc_rdp_props_not_caught_up");
}

void TfmReadingPlanPropertiesFrame::cmdRestartClick()
{
    if (!FPlan || !AskUpdate())
        return;
    const bool stored = FPlan->Restart();
    UpdateQuickInfo();
    if (!stored)
        TellNotStored("rc_rdp_props_not_restarted");
}

// Needs a plan, as it names the plan's file; both callers have checked FPlan before they get here.
void TfmReadingPlanPropertiesFrame::TellNotStored(const char* key)
{
    // The plan stands as it was; without a word the reader would take the
    // summary for the new schedule.
    ShowMessageW(GlobalUtils::FormatSafe(_rcw(QString::fromLatin1(key)), {FPlan->DbPath()}), MB_OK | MB_ICONERROR,
                 window());
}

// Has to run before a frame is asked for through the factory. Each call of the factory makes a new
// frame, owned by the parent it is given.
void RegisterReadingPlanProperties()
{
    RegisterReadingPlanFrameFactory(
        [](QWidget* parent) -> TfmReadingPlanProperties* { return new TfmReadingPlanPropertiesFrame(parent); });
}
