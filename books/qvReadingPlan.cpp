// Reading-plan files: creating one, writing its sessions, reading them back.
// The tables are described in qvModuleFormat.h: one `sessions` row per
// range, the session id being the row id of its first range; `calendar`
// holds the date of a dated session; `instance` the read marks. A plan's
// topic tree is made from its calendar (qvModule.h).

#include "qvDebug.h"
#include "qvModule.h"
#include "qvSQLTable.h"
#include "qvTopicContent.h"

#include <QDate>
#include <QLocale>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

std::unique_ptr<TReadingPlan> TReadingPlan::Create(const QString& dbPath, const QString& abbrev, const QString& title,
                                                   const QString& description, const QString& ContentType)
{
    CreateModuleFile(dbPath, TModuleKind::ReadingPlan, {title, description, QString(), abbrev, ContentType});
    std::unique_ptr<TModule> module = OpenModule(dbPath);
    auto* plan = dynamic_cast<TReadingPlan*>(module.get());
    if (!plan)  // CreateModuleFile wrote type 5; anything else is a broken build
        throw EModuleFormatError(u"Not a reading plan: %1"_s.arg(dbPath));
    module.release();
    return std::unique_ptr<TReadingPlan>(plan);
}

void TReadingPlan::Populate(const TBCVRsArray& BA, const QList<QDate>& days)
{
    if (!days.isEmpty() && days.size() != BA.size())
        throw EModuleError(u"Length of ranges cannot be different from number of days"_s);
    if (!Db())
        return;
    try {
        TSQLWriteTransaction tr(Db());
        sql_exec(Db(), u"delete from sessions; delete from instance; delete from calendar;"_s);
        TSQLStatement first(Db(), u"insert into sessions(itemorder, url) values(?, ?)"_s);
        TSQLStatement setSid(Db(), u"update sessions set sid=? where id=?"_s);
        TSQLStatement more(Db(), u"insert into sessions(sid, itemorder, url) values(?,?,?)"_s);
        TSQLStatement date(Db(), u"insert into calendar(sid, wdate) values(?,?)"_s);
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
            if (!days.isEmpty()) {
                date.Reset();
                date.Bind(1, sid).Bind(2, days[k].toString(u"yyyy-MM-dd"_s)).Exec();
            }
        }
        tr.Commit();
    } catch (const std::exception& e) {
        // Rolled back by the guard; the plan keeps its old sessions (a new
        // plan none) and the caller goes on with it.
        debug(u"%1: sessions not written: %2"_s.arg(DbPath(), QString::fromUtf8(e.what())));
    }
}

const TReadingPlanSessions& TReadingPlan::GetSessions(bool FromFile)
{
    if (!FromFile && FSessionsRead)
        return FSessions;
    FSessions.clear();
    FSessionsRead = true;
    if (!Db())
        return FSessions;
    try {
        TSQLStatement q(Db(), u"select s.sid, s.url, ifnull(i.status,0) status, c.wdate from sessions s "
                              u"left outer join instance i on s.sid = i.sid "
                              u"left outer join calendar c on s.sid = c.sid order by s.sid, s.itemorder"_s);
        while (q.Next()) {
            const int sid = q.Int(0);
            if (FSessions.isEmpty() || FSessions.last().sid != sid) {
                TReadingPlanSession s;
                s.RP = this;
                s.sid = sid;
                s.done = q.Text(2) == u"1"_s;
                s.day = QDate::fromString(q.Text(3), u"yyyy-MM-dd"_s);
                FSessions.append(s);
            }
            FSessions.last().URLs.append(q.Text(1));
        }
    } catch (const std::exception& e) {
        // The sessions read so far stand; a damaged table shows as a shorter plan.
        debug(u"%1: sessions not read: %2"_s.arg(DbPath(), QString::fromUtf8(e.what())));
    }
    return FSessions;
}

TReadingPlanSession TReadingPlan::GetSession(int sid)
{
    for (const TReadingPlanSession& s : GetSessions(false))
        if (s.sid == sid)
            return s;
    return {};
}

bool TReadingPlan::SetStatus(int sid, bool Read)
{
    if (!Db())
        return false;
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
        // and in the held session.
        debug(u"%1: read mark of session %2 not stored: %3"_s.arg(DbPath()).arg(sid).arg(QString::fromUtf8(e.what())));
        return false;
    }
    for (TReadingPlanSession& s : FSessions)
        if (s.sid == sid)
            s.done = Read;
    return true;
}

bool TReadingPlan::SetDefModuleID(const QString& value)
{
    if (value.isEmpty())
        return DeleteConfigValue(u"def.module.id"_s);
    return SetAttribute(u"def.module.id"_s, value);
}

bool TReadingPlan::SetDaysOfWeek(const QString& value) { return SetAttribute(u"days.of.week"_s, value); }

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
    if (Db()) {
        try {
            TSQLStatement q(Db(), u"select distinct(substr(wDate, 1, 7)) from calendar order by 1"_s);
            while (q.Next()) {
                const QDate first = QDate::fromString(q.Text(0) + u"-01"_s, u"yyyy-MM-dd"_s);
                if (first.isValid())  // a month that is no date makes no topic
                    months.append(first);
            }
        } catch (const std::exception& e) {
            // The three views stay; only the month shortcuts are missing.
            debug(u"%1: calendar not read: %2"_s.arg(DbPath(), QString::fromUtf8(e.what())));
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
