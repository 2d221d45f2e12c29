// Reading-plan files: creating one, writing its sessions, reading them back,
// answering the daily questions and re-dating a plan that fell behind.
//
// The tables are described in qvModuleFormat.h: one `sessions` row per
// range, the session id being the row id of its first range; `calendar`
// holds the date of a dated session ("yyyy-MM-dd"); `instance` the read
// marks (status "1" read, anything else or no row unread). A plan's topic
// tree is made from its calendar (qvModule.h).
//
// Files come from other programs and older versions too, so reading is
// forgiving: a row without a positive integer sid or without a range that
// parses is passed over, a date that is no date makes the session undated,
// and a file without a `calendar` table is a plan without dates.
//
// Writing is all or nothing: each write runs in one transaction
// (TSQLWriteTransaction, a savepoint inside a caller's), and the sessions
// held in memory change only after the commit. A failure is reported to the
// caller, never dropped: the plan wizard must not present a plan that was
// not stored, and a view must not show a mark the file does not have.

#include "qvReadingPlan.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvModule.h"
#include "qvSQLTable.h"
#include "qvTopicContent.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <sqlite3.h>

#include <climits>
#include <optional>

using namespace Qt::StringLiterals;

// ---- The plans' clock ----

namespace {

std::function<QDate()>& PlanClock()
{
    static std::function<QDate()> clock;
    return clock;
}

}  // namespace

QDate ReadingPlanToday()
{
    const std::function<QDate()>& clock = PlanClock();
    return clock ? clock() : QDate::currentDate();
}

void SetReadingPlanClock(std::function<QDate()> clock) { PlanClock() = std::move(clock); }

int DayOfWeek(const QDate& d) { return d.isValid() ? d.dayOfWeek() % 7 + 1 : 0; }

// ---- Helpers ----

namespace {

QString PlanDateText(const QDate& d) { return d.toString(u"yyyy-MM-dd"_s); }

// A stored date, or a null date for a text that is none.
QDate ParsePlanDate(const QString& text)
{
    if (text.isEmpty())
        return {};
    try {
        return GlobalUtils::ParseDateYYYYMMDD(text).date();
    } catch (const std::exception&) {
        // A date that cannot be read leaves the session undated (counted as
        // no date); the rest of the plan is read as usual.
        return {};
    }
}

QString ErrorMessage(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Reads rows (sid, url, status, wdate), ordered by sid and itemorder, into
// sessions. Rows without a usable sid or range are passed over. With
// firstOnly, reading stops when a second session begins.
void ReadSessionRows(TSQLStatement& q, TReadingPlan* plan, TReadingPlanSessions& out, bool firstOnly)
{
    while (q.Next()) {
        if (sqlite3_column_type(q.Handle(), 0) != SQLITE_INTEGER)
            continue;
        const qint64 sid = q.Int64(0);
        if (sid <= 0 || sid > INT_MAX)
            continue;
        const QString url = q.Text(1);
        // A damaged row: no place, or one outside the versification (a
        // link to "Prov 246:197" leads nowhere).
        const TBCVR range = _BCVRFromStr(url);
        if (range.fBCV.isZero() || !_BCVValid(range.fBCV) || (!range.tBCV.isZero() && !_BCVValid(range.tBCV)))
            continue;
        if (out.isEmpty() || out.last().sid != int(sid)) {
            if (firstOnly && !out.isEmpty())
                break;
            TReadingPlanSession s;
            s.RP = plan;
            s.sid = int(sid);
            s.done = q.Text(2) == u"1"_s;
            s.day = ParsePlanDate(q.Text(3));
            out.append(std::move(s));
        }
        out.last().URLs.append(url);
    }
}

// The first session of the query's rows; sid 0 when none.
TReadingPlanSession FirstSession(TReadingPlan* plan, const QString& sql, const QList<QVariant>& values)
{
    TReadingPlanSessions found;
    try {
        TSQLStatement q(plan->Db(), sql);
        q.BindAll(values);
        ReadSessionRows(q, plan, found, true);
    } catch (const std::exception& e) {
        // A plan that cannot be read has no session to offer; the caller
        // shows none.
        debug(u"%1: session not read: %2"_s.arg(plan->DbPath(), ErrorMessage(e)));
        return {};
    }
    return found.isEmpty() ? TReadingPlanSession{} : found.first();
}

// Whether the day's weekday digit is one of days.of.week.
bool AllowedDay(const QString& daysOfWeek, const QDate& d)
{
    return daysOfWeek.contains(QChar(u'0' + DayOfWeek(d)));
}

bool HasAnyWeekday(const QString& daysOfWeek)
{
    for (const QChar c : daysOfWeek)
        if (c >= u'1' && c <= u'7')
            return true;
    return false;
}

void RemovePlanFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The format gives `instance` no index on sid, and a damaged or older file
// may lack the calendar's: a lookup per session would read the whole table
// for each of thousands of sessions. For all sessions each table is read
// once instead, the first row of a session (the smallest id) standing for
// it, as a lookup finds it.
constexpr char kFirstMarkJoinSql[] =
    "left join (select sid, min(id) id from instance group by sid) fi on fi.sid = s.sid "
    "left join instance i on i.id = fi.id";
constexpr char kFirstDateJoinSql[] =
    "left join (select sid, min(id) id from calendar group by sid) fc on fc.sid = s.sid "
    "left join calendar c on c.id = fc.id";
// Sessions s without a read mark: the marked ones are read once.
constexpr char kSessionUnreadSql[] =
    "(s.sid is null or s.sid not in (select sid from instance where status = '1' and sid is not null))";

}  // namespace

// ---- Creating ----

std::unique_ptr<TReadingPlan> TReadingPlan::Create(const QString& dbPath, const QString& abbrev, const QString& title,
                                                   const QString& description, const QString& ContentType)
{
    CreateModuleFile(dbPath, TModuleKind::ReadingPlan, {title, description, QString(), abbrev, ContentType});
    // The file is ours from here: any failure removes it again.
    std::unique_ptr<TModule> module;
    try {
        module = OpenModule(dbPath);
        auto* plan = dynamic_cast<TReadingPlan*>(module.get());
        if (!plan)  // CreateModuleFile wrote type 5; anything else is a broken build
            throw EModuleFormatError(u"not a reading plan"_s);
        // The creation date is the plans' today, which a test may have fixed.
        const QString today = PlanDateText(ReadingPlanToday());
        if (plan->GetAttribute(u"create.date"_s) != today && !plan->SetAttribute(u"create.date"_s, today))
            throw EModuleFormatError(u"the creation date could not be stored"_s);
        module.release();
        return std::unique_ptr<TReadingPlan>(plan);
    } catch (const std::exception& e) {
        module.reset();
        RemovePlanFiles(dbPath);
        throw EModuleFormatError(
            u"Cannot create the module file %1: %2"_s.arg(QDir::toNativeSeparators(dbPath), ErrorMessage(e)));
    } catch (...) {
        module.reset();
        RemovePlanFiles(dbPath);
        throw;
    }
}

// ---- Sessions ----

void TReadingPlan::Populate(const TBCVRsArray& BA, const QList<QDate>& days)
{
    if (!days.isEmpty() && days.size() != BA.size())
        throw EModuleError(u"Length of ranges cannot be different from number of days"_s);
    const auto fail = [this](const QString& why) {
        debug(u"%1: sessions not written: %2"_s.arg(DbPath(), why));
        throw EModuleError(u"The sessions of the reading plan %1 could not be stored: %2"_s.arg(
            QDir::toNativeSeparators(DbPath()), why));
    };
    if (!IsWritableFile())
        fail(u"the file is read-only"_s);
    try {
        TSQLWriteTransaction tr(Db());
        sql_exec(Db(), u"delete from sessions; delete from instance;"_s);
        // A file without the table has no dates to delete (and takes none:
        // the insert below fails then).
        if (sql_object_exists(Db(), u"calendar"_s))
            sql_exec(Db(), u"delete from calendar;"_s);
        TSQLStatement first(Db(), u"insert into sessions(itemorder, url) values(?, ?)"_s);
        TSQLStatement setSid(Db(), u"update sessions set sid=? where id=?"_s);
        TSQLStatement more(Db(), u"insert into sessions(sid, itemorder, url) values(?,?,?)"_s);
        std::optional<TSQLStatement> date;
        if (!days.isEmpty())
            date.emplace(Db(), u"insert into calendar(sid, wdate) values(?,?)"_s);
        for (qsizetype k = 0; k < BA.size(); ++k) {
            const TBCVRs& ranges = BA[k];
            if (ranges.isEmpty())
                continue;  // no session, and the day's date goes unused
            first.Reset();
            first.Bind(1, 1).Bind(2, _BCVR2Str(ranges[0])).Exec();
            const qint64 sid = sqlite3_last_insert_rowid(Db());
            setSid.Reset();
            setSid.Bind(1, sid).Bind(2, sid).Exec();
            for (qsizetype j = 1; j < ranges.size(); ++j) {
                more.Reset();
                more.Bind(1, sid).Bind(2, int(j + 1)).Bind(3, _BCVR2Str(ranges[j])).Exec();
            }
            if (date) {
                date->Reset();
                date->Bind(1, sid).Bind(2, PlanDateText(days[k])).Exec();
            }
        }
        tr.Commit();
    } catch (const std::exception& e) {
        // Rolled back by the guard: the file keeps its old sessions.
        fail(ErrorMessage(e));
    }
    // The calendar may have changed from empty to filled or back, and the
    // held sessions are the old ones: both are read again when asked for.
    FHasCalendar = tsNA;
    FSessions.clear();
    FSessIdMap.clear();
    FSessionsRead = false;
}

void TReadingPlan::IndexSessions()
{
    FSessIdMap.clear();
    for (qsizetype i = 0; i < FSessions.size(); ++i)
        FSessIdMap.insert(FSessions[i].sid, i);
}

const TReadingPlanSessions& TReadingPlan::GetSessions(bool FromFile)
{
    if (!FromFile && FSessionsRead)
        return FSessions;
    FSessions.clear();
    FSessionsRead = true;
    if (Db()) {
        // A file without the calendar table is read as a plan without dates.
        const bool dated = sql_object_exists(Db(), u"calendar"_s);
        try {
            TSQLStatement q(Db(), u"select s.sid, s.url, ifnull(i.status, 0), %1 from sessions s %2 %3 "
                                  u"order by s.sid, s.itemorder"_s
                                      .arg(dated ? u"c.wdate"_s : u"null"_s, QLatin1String(kFirstMarkJoinSql),
                                           dated ? QLatin1String(kFirstDateJoinSql) : QLatin1String("")));
            ReadSessionRows(q, this, FSessions, false);
        } catch (const std::exception& e) {
            // The sessions read so far stand; a damaged table shows as a shorter plan.
            debug(u"%1: sessions not read: %2"_s.arg(DbPath(), ErrorMessage(e)));
        }
    }
    IndexSessions();
    return FSessions;
}

TReadingPlanSession TReadingPlan::GetSession(int sid)
{
    GetSessions(false);
    const auto it = FSessIdMap.constFind(sid);
    return it == FSessIdMap.cend() ? TReadingPlanSession{} : FSessions.at(*it);
}

bool TReadingPlan::SetStatus(int sid, bool Read)
{
    // A mark for a session the plan does not have would be a row no view
    // ever shows.
    GetSessions(false);
    if (!FSessIdMap.contains(sid)) {
        debug(u"%1: read mark of session %2 not stored: no such session"_s.arg(DbPath()).arg(sid));
        return false;
    }
    if (!IsWritableFile()) {
        debug(u"%1: read mark of session %2 not stored: the file is read-only"_s.arg(DbPath()).arg(sid));
        return false;
    }
    try {
        TSQLWriteTransaction tr(Db());
        TSQLStatement find(Db(), u"select id from instance where sid=?"_s);
        find.Bind(1, sid);
        const bool exists = find.Next();
        TSQLStatement write(Db(), exists ? u"update instance set status=? where sid=?"_s
                                         : u"insert into instance(status, sid) values(?, ?)"_s);
        write.Bind(1, Read ? 1 : 0).Bind(2, sid).Exec();
        tr.Commit();
    } catch (const std::exception& e) {
        // Rolled back by the guard: the mark stays as it was, in the file
        // and in the held session; false tells the caller.
        debug(u"%1: read mark of session %2 not stored: %3"_s.arg(DbPath()).arg(sid).arg(ErrorMessage(e)));
        return false;
    }
    if (const auto it = FSessIdMap.constFind(sid); it != FSessIdMap.cend())
        FSessions[*it].done = Read;
    return true;
}

// ---- Daily questions ----

TReadingPlanSession TReadingPlan::GetTodaysSession()
{
    if (!Db() || !sql_object_exists(Db(), u"calendar"_s))
        return {};
    return FirstSession(this,
                        u"select s.sid, s.url, ifnull(i.status, 0), c.wdate from sessions s join calendar c "
                        u"on c.sid = s.sid %1 where c.wdate = ? order by s.sid, s.itemorder"_s.arg(
                            QLatin1String(kFirstMarkJoinSql)),
                        {PlanDateText(ReadingPlanToday())});
}

TReadingPlanSession TReadingPlan::GetNextUnreadSession()
{
    if (!Db())
        return {};
    return FirstSession(this,
                        u"select s.sid, s.url, 0, null from sessions s where %1 order by s.sid, s.itemorder"_s.arg(
                            QLatin1String(kSessionUnreadSql)),
                        {});
}

bool TReadingPlan::HasMissedReading()
{
    if (!Db() || !sql_object_exists(Db(), u"calendar"_s))
        return false;
    const QDate today = ReadingPlanToday();
    try {
        // The dates are compared as dates, not as text, so that a row whose
        // date is no date never counts as missed.
        TSQLStatement q(Db(), u"select c.wdate from calendar c where c.sid in (select s.sid from sessions s "
                              u"where %1)"_s.arg(QLatin1String(kSessionUnreadSql)));
        while (q.Next()) {
            const QDate day = ParsePlanDate(q.Text(0));
            if (day.isValid() && day < today)
                return true;
        }
    } catch (const std::exception& e) {
        // An unreadable calendar misses nothing that could be shown.
        debug(u"%1: calendar not read: %2"_s.arg(DbPath(), ErrorMessage(e)));
    }
    return false;
}

bool TReadingPlan::GetHasCalendar()
{
    if (FHasCalendar == tsNA)
        FHasCalendar =
            sql_select_int(Db(), u"select count(*) from (select id from calendar limit 1)"_s, 0) > 0 ? tsYes : tsNo;
    return FHasCalendar == tsYes;
}

// ---- Re-dating ----

qsizetype TReadingPlan::FirstBehind(bool allUnread)
{
    // Without an allowed weekday no day could ever be found.
    if (!HasAnyWeekday(GetDaysOfWeek()))
        return -1;
    const TReadingPlanSessions& sessions = GetSessions(false);
    qsizetype from = 0;
    while (from < sessions.size() && (!sessions[from].day.isValid() || (!allUnread && sessions[from].done)))
        ++from;
    // A session dated today is today's reading, not a missed one: a plan
    // whose first unread session is today's is not behind.
    if (from == sessions.size() || sessions[from].day >= ReadingPlanToday())
        return -1;
    return from;
}

void TReadingPlan::RedateSessions(qsizetype from)
{
    const QString daysOfWeek = GetDaysOfWeek();
    QDate day = ReadingPlanToday();
    while (!AllowedDay(daysOfWeek, day))
        day = day.addDays(1);
    // The calendar's rows by session, read once: a file without the index
    // on sid would be read whole for every session moved.
    QHash<qint64, QList<qint64>> rows;
    {
        TSQLStatement q(Db(), u"select id, sid from calendar where sid is not null"_s);
        while (q.Next())
            if (sqlite3_column_type(q.Handle(), 1) == SQLITE_INTEGER)
                rows[q.Int64(1)].append(q.Int64(0));
    }
    TSQLStatement update(Db(), u"update calendar set wDate=? where id=?"_s);
    for (qsizetype i = from; i < FSessions.size(); ++i) {
        for (const qint64 id : rows.value(FSessions[i].sid)) {
            update.Reset();
            update.Bind(1, PlanDateText(day)).Bind(2, id).Exec();
        }
        do
            day = day.addDays(1);
        while (!AllowedDay(daysOfWeek, day));
    }
}

bool TReadingPlan::CatchUp(bool ReloadSessions)
{
    const qsizetype from = FirstBehind(false);
    if (from < 0)
        return true;  // not behind, or no day to lay the sessions on
    try {
        if (!IsWritableFile())
            throw EModuleError(u"the file is read-only"_s);
        TSQLWriteTransaction tr(Db());
        RedateSessions(from);
        tr.Commit();
    } catch (const std::exception& e) {
        // Rolled back by the guard: the old dates stand in file and memory.
        debug(u"%1: plan not caught up: %2"_s.arg(DbPath(), ErrorMessage(e)));
        return false;
    }
    // The held dates are stale now: read again at once, or at the next ask.
    if (ReloadSessions)
        GetSessions(true);
    else
        FSessionsRead = false;
    return true;
}

bool TReadingPlan::Restart()
{
    const QString today = PlanDateText(ReadingPlanToday());
    try {
        if (!IsWritableFile())
            throw EModuleError(u"the file is read-only"_s);
        const qsizetype from = FirstBehind(true);
        TSQLWriteTransaction tr(Db());
        if (from >= 0)
            RedateSessions(from);
        sql_exec(Db(), u"delete from instance"_s);
        // The config row in this transaction (WriteConfigValue would open
        // one of its own, which cannot nest in this one).
        SQLExecBound(Db(), u"delete from config where name = ?"_s, {u"create.date"_s});
        SQLExecBound(Db(), u"insert into config(name, value) values(?, ?)"_s, {u"create.date"_s, today});
        tr.Commit();
    } catch (const std::exception& e) {
        // Rolled back by the guard: marks, dates and create date stay, and
        // so do the held sessions.
        debug(u"%1: plan not restarted: %2"_s.arg(DbPath(), ErrorMessage(e)));
        return false;
    }
    NoteCommittedProperty(u"create.date"_s, today);
    GetSessions(true);
    return true;
}

// ---- Properties ----

bool TReadingPlan::SetDefModuleID(const QString& value)
{
    if (!IsWritableFile())
        return false;
    if (value.isEmpty())
        return DeleteConfigValue(u"def.module.id"_s);
    return SetAttribute(u"def.module.id"_s, value);
}

bool TReadingPlan::SetDaysOfWeek(const QString& value)
{
    return IsWritableFile() && SetAttribute(u"days.of.week"_s, value);
}

QDate TReadingPlan::GetCreateDate() const { return ParsePlanDate(GetAttribute(u"create.date"_s)); }

// ---- Virtual books ----

QString TVirtualBook::GetTopicSubject(int id) const
{
    return GetTopicLoaded() ? TBook::GetTopicSubject(id) : QString();
}

QString TVirtualBook::GetContentType(int /*id*/) const { return u"rtf"_s; }

QByteArray TVirtualBook::GetContentRaw(int id) const
{
    return "Virtual Module, topic id:  " + QByteArray::number(id);
}

// ---- The made-up topic tree ----

namespace {

std::unique_ptr<TTopic> PlanTopic(int id, int pid, const QString& subject, const QString& type, int order)
{
    auto t = std::make_unique<TTopic>();
    t->id = id;
    t->pid = pid;
    t->subject = subject;
    t->ContentType = type;
    t->order = order;
    t->HasContent = tsYes;  // every topic of a plan draws something
    return t;
}

// The alias record of a month topic: CR-separated lines, as plans write them.
QByteArray MonthLink(int viewTopic, const QDate& month)
{
    return (QLatin1String(kMetaRecPrefix) + u"\rtype=link\rid=%1\ranchor=bkm-%2-%3"_s.arg(viewTopic)
                .arg(month.year(), 4, 10, QChar(u'0'))
                .arg(month.month(), 2, 10, QChar(u'0')))
        .toUtf8();
}

}  // namespace

void TReadingPlan::LoadTopics(bool /*NewTransaction*/, TAlphaTreeStyle /*AlphaTree*/)
{
    if (GetTopicLoaded())
        return;
    FMonthLinks.clear();
    FTopics.AddLoaded(PlanTopic(TRP_TopicID_Cal, 0, u"rc_Calendar_View"_s, u"rtf"_s, 1));
    FTopics.AddLoaded(PlanTopic(TRP_TopicID_Lst, 0, u"rc_List_View"_s, u"rtf"_s, 2));
    FTopics.AddLoaded(PlanTopic(TRP_TopicID_Cfg, 0, u"rc_Stats_&_Actions"_s, u"rtf"_s, 3));
    QList<QDate> months;
    // A file without the calendar table is a plan without dates.
    if (Db() && sql_object_exists(Db(), u"calendar"_s)) {
        try {
            TSQLStatement q(Db(), u"select distinct(substr(wDate, 1, 7)) from calendar order by 1"_s);
            while (q.Next()) {
                const QDate first = ParsePlanDate(q.Text(0) + u"-01"_s);
                if (first.isValid())  // a month that is no date makes no topic
                    months.append(first);
            }
        } catch (const std::exception& e) {
            // The three views stay; only the month shortcuts are missing.
            debug(u"%1: calendar not read: %2"_s.arg(DbPath(), ErrorMessage(e)));
        }
    }
    int id = TRP_TopicID_Cfg + 1;
    for (const QDate& month : months) {
        const QString subject = QLocale().toString(month, u"MMM yyyy"_s);
        for (const int view : {TRP_TopicID_Cal, TRP_TopicID_Lst}) {
            FMonthLinks.insert(id, MonthLink(view, month));
            FTopics.AddLoaded(PlanTopic(id, view, subject, u"meta"_s, id));
            ++id;
        }
    }
    FTopics.FinishLoading();
    FTopics.SetAlphaTreeValue(atsInternal);
}

void TReadingPlan::EnsureTopics() const
{
    // The tree is made, not read: making it is how a plan answers questions
    // about its topics, also from const callers.
    if (!GetTopicLoaded())
        const_cast<TReadingPlan*>(this)->LoadTopics(false, atsInternal);
}

bool TReadingPlan::TopicIdExists(int id) const
{
    EnsureTopics();
    return Topics().Find(id) != nullptr;
}

QString TReadingPlan::GetTopicSubject(int id) const
{
    EnsureTopics();
    return TVirtualBook::GetTopicSubject(id);
}

QString TReadingPlan::GetContentType(int id) const
{
    return id >= TRP_TopicID_Cal && id <= TRP_TopicID_Cfg ? u"rtf"_s : u"meta"_s;
}

QByteArray TReadingPlan::GetContentRaw(int id) const
{
    if (id == TRP_TopicID_Cfg && GetTopicLoaded())
        return "rtf";
    return FMonthLinks.value(id, "Reading Plan");
}

int TReadingPlan::GetLinkedTopicID(int id) const
{
    const auto it = FMonthLinks.constFind(id);
    if (it == FMonthLinks.cend())
        return id;
    const TMetaRec rec = ParseMetaRecord(QString::fromUtf8(*it));
    return rec.Valid ? rec.LinkTopicID : id;
}

QString TReadingPlan::GetMetaLinkAnchor(int id) const
{
    if (id == TRP_TopicID_Cal || id == TRP_TopicID_Lst)
        return QString::fromLatin1(TRP_BKM_TODAY);
    const auto it = FMonthLinks.constFind(id);
    return it == FMonthLinks.cend() ? QString() : ParseMetaRecord(QString::fromUtf8(*it)).LinkAnchor;
}

TReadingPlanNotifier& ReadingPlanNotifier()
{
    static TReadingPlanNotifier notifier;
    return notifier;
}
