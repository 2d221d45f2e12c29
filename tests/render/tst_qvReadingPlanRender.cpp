// Reading plans drawn into a document: the session list of a plan without
// dates, day lists and calendars of dated plans, their done boxes, links and
// checkpoints, and a box brought into step with a session's new state.
#include "qvReadingPlanRender.h"

#include "qvRichDoc.h"
#include "qvTestRich.h"
#include "qvTestUtil.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QTextTable>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace ReadingPlanUtils;

namespace {

TBCVR Chapter(int b, int c) { return {_BCV(uint8_t(b), uint8_t(c), 0), TBCV{}}; }

QDate D(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

class ReadingPlanRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Monday first, day/month/year dates.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // A plan of one session per entry of bas (dated by days when given).
    TReadingPlan& Plan(const TBCVRsArray& bas, const QList<QDate>& days, const QString& bible = QString())
    {
        plans.push_back(TReadingPlan::Create(dir.filePath(u"p%1.rdp.qvm"_s.arg(plans.size())), u"P"_s, u"Plan"_s,
                                             QString(), u"rvf"_s));
        TReadingPlan& p = *plans.back();
        p.Populate(bas, days);
        if (!bible.isEmpty())
            p.SetDefModuleID(bible);
        p.GetSessions(true);
        return p;
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<TReadingPlan>> plans;
};

// The table items of a part, in order (nested tables included).
QList<QTextTable*> Tables(const TRichPart& part)
{
    QList<QTextTable*> out;
    part.walk(
        [&](const TRichItem& item) {
            if (item.kind() == TRichItemKind::Table)
                out << item.table();
            return true;
        },
        TRichWalk::TablesAndCells);
    return out;
}

// A cell's background: a colour name, "hatch", "gradient" or "-".
QString Fill(QTextTable* t, int row, int column)
{
    const QBrush b = t->cellAt(row, column).format().background();
    switch (b.style()) {
    case Qt::SolidPattern: return b.color().name();
    case Qt::TexturePattern: return u"hatch"_s;
    case Qt::LinearGradientPattern: return u"gradient"_s;
    case Qt::NoBrush: return u"-"_s;
    default: return u"?"_s;
    }
}

// The names of the part's checkpoints in document order.
QStringList Checkpoints(const TRichPart& part)
{
    QStringList out;
    for (const TRichCheckpointAt& cp : part.checkpoints())
        out << cp.checkpoint.name;
    return out;
}

// Marks a session read in the file, as a view's box would.
void MarkRead(TReadingPlan& p, int sid)
{
    ASSERT_EQ(sqlite3_exec(p.Db(), u"insert into instance(sid, status) values(%1, '1')"_s.arg(sid).toUtf8().constData(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    p.GetSessions(true);
}

// The text with {G1} and the like replaced by the display text of ranges.
QString Refs(QString text)
{
    const std::pair<const char*, const char*> refs[] = {
        {"{G1}", "1.1.0"}, {"{G2}", "1.2.0"}, {"{G3}", "1.3.0"}, {"{M1}", "40.1.0"}};
    for (const auto& [key, url] : refs)
        text.replace(QString::fromLatin1(key), RangeText(QString::fromLatin1(url)));
    return text;
}

// A done box as the tests write it: its state as a box glyph (U+2611 read,
// U+2610 not); an empty text for any other item.
QString BoxGlyph(const TRichItem& item)
{
    if (item.kind() != TRichItemKind::Object || !IsDoneBox(item.format()))
        return {};
    return DoneBoxDone(item.format()) ? u"\u2611"_s : u"\u2610"_s;
}

// qvtest::Describe with each done box written as a text item of its glyph
// and tag.
QString PlanDescribe(const TRichPart& part)
{
    QString s = qvtest::Describe(part);
    qsizetype from = 0;
    part.walk([&](const TRichItem& item) {
        if (BoxGlyph(item).isEmpty())
            return true;
        const qsizetype at = s.indexOf(u"obj"_s, from);
        if (at < 0)
            return false;
        const QString box = (item.startsParagraph() ? u"P\""_s : u"+\""_s) + BoxGlyph(item) + u"\"#"_s + item.tag();
        s.replace(at, 3, box);
        from = at + box.size();
        return true;
    });
    return s;
}

}  // namespace

const QDate kToday = D("2025-03-31");

// A plan without dates: the list view is the table of its sessions, with a
// done session's row green; the calendar view says there is no calendar.
TEST_F(ReadingPlanRender, UndatedPlan)
{
    TReadingPlan& p = Plan({{Chapter(1, 1)}, {Chapter(1, 2), Chapter(40, 1)}, {Chapter(1, 3)}}, {});
    MarkRead(p, 2);
    struct Case {
        bool AsList;
        const char* picture;
    };
    const Case cases[] = {
        {true, "T[P\"Sessions\"/P\"Passages\"//"
               "P\"Session 1\"/P\" \" +\"\u2610\"#_RPDONE_1 +\" \" +\"{G1}\"#qv://bible.*?id=1.1.0&popup=2&rpsid=1//"
               "P\"Session 2\"/P\" \" +\"\u2611\"#_RPDONE_2 +\" \" +\"{G2}\"#qv://bible.*?id=1.2.0&popup=2&rpsid=2"
               " +\"; \" +\"{M1}\"#qv://bible.*?id=40.1.0&popup=2&rpsid=2//"
               "P\"Session 3\"/P\" \" +\"\u2610\"#_RPDONE_4 +\" \" +\"{G3}\"#qv://bible.*?id=1.3.0&popup=2&rpsid=4]"},
        {false, "P\"No Calendar days found in Reading Plan\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.AsList);
        TRichDoc doc;
        RenderPlanAsCalendar(doc, doc.root(), p, c.AsList, kToday);
        EXPECT_EQ(PlanDescribe(doc.root()), Refs(QString::fromUtf8(c.picture)));
        EXPECT_TRUE(Checkpoints(doc.root()).isEmpty());
        const QList<QTextTable*> tables = Tables(doc.root());
        if (!c.AsList) {
            EXPECT_TRUE(tables.isEmpty());
            continue;
        }
        ASSERT_EQ(tables.size(), 1);
        QStringList fills;
        for (int row = 0; row < 4; ++row)
            fills << Fill(tables[0], row, 0) + u"|"_s + Fill(tables[0], row, 1);
        EXPECT_EQ(fills.join(u' '), u"gradient|gradient -|- #e0edcb|#e0edcb -|-"_s);
    }
}

// A dated plan from 30 March to 1 April 2025, today the 31st and the 30th
// read: two months, each after its checkpoint, today's checkpoint in
// today's row or cell, the boxes and links of every session in date order.
TEST_F(ReadingPlanRender, DatedPlanListAndCalendar)
{
    TReadingPlan& p = Plan({{Chapter(1, 1)}, {Chapter(1, 2), Chapter(40, 1)}, {Chapter(1, 3)}},
                           {D("2025-03-30"), D("2025-03-31"), D("2025-04-01")}, u"KJV"_s);
    MarkRead(p, 1);
    for (const bool AsList : {true, false}) {
        SCOPED_TRACE(AsList);
        TRichDoc doc;
        RenderPlanAsCalendar(doc, doc.root(), p, AsList, kToday);
        EXPECT_EQ(Checkpoints(doc.root()), (QStringList{u"bkm-2025-03"_s, u"bkm-today"_s, u"bkm-2025-04"_s}));
        QStringList marks;
        doc.root().walk([&](const TRichItem& item) {
            if (item.isLink() || !BoxGlyph(item).isEmpty())
                marks << item.text() + BoxGlyph(item) + u"#"_s + item.tag();
            return true;
        });
        EXPECT_EQ(marks.join(u' '),
                  Refs(u"\u2611#_RPDONE_1 {G1}#qv://bible.KJV?id=1.1.0&popup=2&rpsid=1 "
                       "\u2610#_RPDONE_2_T {G2}#qv://bible.KJV?id=1.2.0&popup=2&rpsid=2 "
                       "{M1}#qv://bible.KJV?id=40.1.0&popup=2&rpsid=2 "
                       "\u2610#_RPDONE_4 {G3}#qv://bible.KJV?id=1.3.0&popup=2&rpsid=4"_s));
        const QList<QTextTable*> tables = Tables(doc.root());
        if (AsList) {
            // Two day lists: a header row and one row per day.
            ASSERT_EQ(tables.size(), 2);
            EXPECT_EQ(tables[0]->rows(), 32);
            EXPECT_EQ(tables[1]->rows(), 31);
            QStringList fills;
            for (int row : {29, 30, 31})
                fills << Fill(tables[0], row, 0) + u"|"_s + Fill(tables[0], row, 1);
            EXPECT_EQ(fills.join(u' '), u"hatch|hatch #e0edcb|#e0edcb #ffe776|-"_s);
            // Both ranges of a session in one line.
            EXPECT_EQ(PlanDescribe(TRichPart(tables[0], 31, 1)),
                      Refs(u"P\" \" +\"\u2610\"#_RPDONE_2_T +\" \" +\"{G2}\"#qv://bible.KJV?id=1.2.0&popup=2&rpsid=2"
                           " +\"; \" +\"{M1}\"#qv://bible.KJV?id=40.1.0&popup=2&rpsid=2"_s));
        } else {
            // Each month table, then one day table per day.
            ASSERT_EQ(tables.size(), 1 + 31 + 1 + 30);
            QTextTable* march = tables[0];
            EXPECT_EQ(march->rows(), 7);
            // The 30th (read) and the 31st (today), and their inner cells.
            EXPECT_EQ(Fill(march, 5, 6), u"#e0edcb"_s);
            EXPECT_EQ(Fill(march, 6, 0), u"#fefde0"_s);
            QTextTable* day30 = tables[30];
            QTextTable* day31 = tables[31];
            EXPECT_EQ(Fill(day30, 0, 0) + u"|"_s + Fill(day30, 1, 0), u"gradient|#e0edcb"_s);
            EXPECT_EQ(Fill(day31, 0, 0) + u"|"_s + Fill(day31, 1, 0), u"gradient|#fefde0"_s);
            // The second range of a session starts a paragraph.
            EXPECT_EQ(PlanDescribe(TRichPart(day31, 1, 0)),
                      Refs(u"P\"\u2610\"#_RPDONE_2_T +\"{G2}\"#qv://bible.KJV?id=1.2.0&popup=2&rpsid=2 "
                           "P\"{M1}\"#qv://bible.KJV?id=40.1.0&popup=2&rpsid=2 P\"\""_s));
            EXPECT_EQ(PlanDescribe(TRichPart(day31, 0, 0)), u"P\"31\"#1"_s);
        }
    }
}

// The shape of a month calendar with Monday first: week rows as the month
// needs them and hatched cells before the 1st and after the last day.
TEST_F(ReadingPlanRender, MonthCalendarShape)
{
    struct Case {
        const char* day;  // a session in the month
        int rows;
        const char* hatched;  // "row.column" of the hatched cells
    };
    const Case cases[] = {
        {"2021-02-10", 5, ""},  // starts on a Monday, 28 days
        {"2025-03-05", 7, "1.0 1.1 1.2 1.3 1.4 6.1 6.2 6.3 6.4 6.5 6.6"},  // starts on a Saturday, 31 days
        {"2025-06-15", 7, "1.0 1.1 1.2 1.3 1.4 1.5 6.1 6.2 6.3 6.4 6.5 6.6"},  // starts on a Sunday
        {"2024-09-01", 7, "1.0 1.1 1.2 1.3 1.4 1.5 6.1 6.2 6.3 6.4 6.5 6.6"},
        {"2025-12-01", 6, "5.3 5.4 5.5 5.6"},  // Monday the 1st, ends on a Wednesday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        TReadingPlan& p = Plan({{Chapter(1, 1)}}, {D(c.day)});
        TRichDoc doc;
        RenderPlanAsCalendar(doc, doc.root(), p, false, kToday);
        QTextTable* month = Tables(doc.root()).first();
        EXPECT_EQ(month->rows(), c.rows);
        QStringList hatched;
        for (int row = 0; row < month->rows(); ++row)
            for (int col = 0; col < 7; ++col)
                if (Fill(month, row, col) == u"hatch"_s)
                    hatched << u"%1.%2"_s.arg(row).arg(col);
        EXPECT_EQ(hatched.join(u' '), QString::fromLatin1(c.hatched));
        EXPECT_EQ(PlanDescribe(TRichPart(month, 0, 0)), u"P\"Mon\""_s);
    }
}

// A session's new state reaches the box of another drawing: the glyph and
// the cells it colours change; a session without a box changes nothing.
TEST_F(ReadingPlanRender, SessionUpdateSetsTheBox)
{
    TReadingPlan& p = Plan({{Chapter(1, 1)}, {Chapter(1, 2)}}, {D("2025-03-30"), D("2025-03-31")});
    struct Case {
        bool AsList;
        int sid;
        bool done;
        const char* glyph;
        const char* fills;  // list: date|passages of the row; calendar: day cell|lower cell
    };
    const Case cases[] = {
        {true, 1, true, "\u2611", "#e0edcb|#e0edcb"},  {true, 1, false, "\u2610", "-|-"},
        {true, 2, true, "\u2611", "#ffe776|#e0edcb"},  {true, 2, false, "\u2610", "#ffe776|#fefde0"},
        {false, 1, true, "\u2611", "#e0edcb|#e0edcb"}, {false, 1, false, "\u2610", "-|-"},
        {false, 2, true, "\u2611", "#e0edcb|#e0edcb"}, {false, 2, false, "\u2610", "#fefde0|#fefde0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.AsList << " " << c.sid << " " << c.done);
        TRichDoc doc;
        RenderPlanAsCalendar(doc, doc.root(), p, c.AsList, kToday);
        // Drawn in the other state first.
        TReadingPlanSession s = p.GetSessions(false)[c.sid - 1];
        s.done = !c.done;
        ASSERT_TRUE(ReadingPlanSessionUpdate(doc, s));
        s.done = c.done;
        ASSERT_TRUE(ReadingPlanSessionUpdate(doc, s));
        QString glyph;
        doc.root().walk([&](const TRichItem& item) {
            if (item.tag().startsWith(DoneBoxTag(c.sid)))
                glyph = BoxGlyph(item);
            return glyph.isEmpty();
        });
        EXPECT_EQ(glyph, QString::fromUtf8(c.glyph));
        const QList<QTextTable*> tables = Tables(doc.root());
        const int day = 29 + c.sid;
        QString fills;
        if (c.AsList)
            fills = Fill(tables[0], day, 0) + u"|"_s + Fill(tables[0], day, 1);
        else
            fills = Fill(tables[0], day == 30 ? 5 : 6, day == 30 ? 6 : 0) + u"|"_s + Fill(tables[day], 1, 0);
        EXPECT_EQ(fills, QString::fromLatin1(c.fills));
    }
    TRichDoc doc;
    RenderPlanAsCalendar(doc, doc.root(), p, true, kToday);
    TReadingPlanSession none;
    none.sid = 99;
    EXPECT_FALSE(ReadingPlanSessionUpdate(doc, none));
}

// A box's tag gives its session back; other tags give none.
TEST(ReadingPlanDoneBox, TagGivesTheSession)
{
    struct Case {
        const char* tag;
        int sid;
    };
    const Case cases[] = {{"_RPDONE_7", 7},  {"_RPDONE_12_T", 12}, {"_RPDONE_", 0}, {"_RPDONE_x", 0},
                          {"_RPDONE_0", 0},  {"_RPDONE_-3", 0},    {"1", 0},        {"", 0},
                          {"_RPDONE_5_X", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(DoneBoxSid(QString::fromLatin1(c.tag)), c.sid);
    }
    EXPECT_EQ(DoneBoxSid(DoneBoxTag(31)), 31);
}

namespace {

// Where the layout put the object character at pos, in document coordinates.
QRectF ObjectRect(QTextDocument& doc, int pos)
{
    const QTextBlock block = doc.findBlock(pos);
    const QRectF blockRect = doc.documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(pos - block.position());
    const qreal x1 = line.cursorToX(pos - block.position()), x2 = line.cursorToX(pos - block.position() + 1);
    return QRectF(blockRect.left() + std::min(x1, x2), blockRect.top() + line.y(), std::abs(x2 - x1), line.height());
}

// Pixels of the box colour inside a rectangle of an image.
int BoxPixels(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - clCheckText.red()) < 40 && std::abs(c.green() - clCheckText.green()) < 40 &&
                std::abs(c.blue() - clCheckText.blue()) < 40)
                ++n;
        }
    return n;
}

QImage Paint(QTextDocument& doc)
{
    QImage img(doc.size().toSize(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    doc.drawContents(&p);
    return img;
}

}  // namespace

// The done box is an object of the document: it has a size, is drawn (a
// frame; a tick only when read) in the view's document and in a copy made
// for printing, and a point maps to its session only on the box itself.
TEST_F(ReadingPlanRender, DoneBoxIsDrawnAndHitOnItsSquare)
{
    TReadingPlan& p = Plan({{Chapter(1, 1)}, {Chapter(1, 2)}}, {});
    MarkRead(p, 1);
    TRichDoc doc;
    RenderPlanAsCalendar(doc, doc.root(), p, true, kToday);
    doc.setTextWidth(500);
    TRichDoc copy;
    RegisterDoneBoxes(&copy);
    QTextCursor(&copy).insertFragment(QTextDocumentFragment(&doc));
    copy.setTextWidth(500);
    for (TRichDoc* d : {&doc, &copy}) {
        SCOPED_TRACE(d == &doc ? "drawing" : "copy");
        const QImage img = Paint(*d);
        QList<std::pair<int, int>> boxes;  // position, sid
        d->root().walk([&](const TRichItem& item) {
            if (IsDoneBox(item.format()))
                boxes.append({item.position(), DoneBoxSid(item.tag())});
            return true;
        });
        ASSERT_EQ(boxes.size(), 2);
        for (const auto& [pos, sid] : boxes) {
            SCOPED_TRACE(sid);
            const QRectF r = ObjectRect(*d, pos);
            ASSERT_GE(r.width(), 6);
            EXPECT_EQ(DoneBoxSidAt(d, r.center()), sid);
            EXPECT_EQ(DoneBoxSidAt(d, QPointF(r.left() - 2, r.center().y())), 0);
            EXPECT_EQ(DoneBoxSidAt(d, QPointF(r.right() + 2, r.center().y())), 0);
            const QRect inner = r.toAlignedRect().adjusted(int(r.width() / 3), int(r.height() / 3),
                                                            -int(r.width() / 3), -int(r.height() / 3));
            EXPECT_GT(BoxPixels(img, r.toAlignedRect()), 8);
            EXPECT_EQ(BoxPixels(img, inner) > 0, sid == 1);  // the tick
        }
    }
}

// Dates from 28 January to 3 March: three months, each after its
// checkpoint, in both views.
TEST_F(ReadingPlanRender, ThreeMonthsEachAfterItsCheckpoint)
{
    TReadingPlan& p =
        Plan({{Chapter(1, 1)}, {Chapter(1, 2)}, {Chapter(1, 3)}}, {D("2024-01-28"), D("2024-02-15"), D("2024-03-03")});
    for (const bool AsList : {true, false}) {
        SCOPED_TRACE(AsList);
        TRichDoc doc;
        RenderPlanAsCalendar(doc, doc.root(), p, AsList, kToday);
        EXPECT_EQ(Checkpoints(doc.root()), (QStringList{u"bkm-2024-01"_s, u"bkm-2024-02"_s, u"bkm-2024-03"_s}));
        const QList<QTextTable*> tables = Tables(doc.root());
        // Month tables only (the calendar adds one day table per day).
        EXPECT_EQ(tables.size(), AsList ? 3 : 3 + 31 + 29 + 31);
    }
}

// A damaged plan file is drawn without what it lacks: a session without a
// usable date is not in the calendar, a range that does not parse is no
// link, and without its calendar table the plan is drawn undated.
TEST_F(ReadingPlanRender, DamagedPlanIsDrawnWithoutWhatItLacks)
{
    struct Case {
        const char* name;
        const char* sql;
        const char* calendar;  // box sids, then link count
        const char* list;
    };
    const Case cases[] = {
        {"dates that are no dates", "update calendar set wDate = 'soon' where sid = 1;", "2 3 / 2", "2 3 / 2"},
        {"a range that does not parse", "insert into sessions(sid, itemorder, url) values (1, 2, 'nonsense');",
         "1 2 3 / 3", "1 2 3 / 3"},
        {"no calendar table", "drop table calendar;", " / 0", "1 2 3 / 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReadingPlan& p =
            Plan({{Chapter(1, 1)}, {Chapter(1, 2)}, {Chapter(1, 3)}}, {D("2025-03-10"), D("2025-03-11"), D("2025-03-12")});
        ASSERT_EQ(sqlite3_exec(p.Db(), c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        p.GetSessions(true);
        for (const bool AsList : {false, true}) {
            TRichDoc doc;
            RenderPlanAsCalendar(doc, doc.root(), p, AsList, kToday);
            QStringList boxes;
            int links = 0;
            doc.root().walk([&](const TRichItem& item) {
                if (IsDoneBox(item.format()))
                    boxes << QString::number(DoneBoxSid(item.tag()));
                links += item.isLink();
                return true;
            });
            EXPECT_EQ(boxes.join(u' ') + u" / "_s + QString::number(links),
                      QString::fromLatin1(AsList ? c.list : c.calendar))
                << AsList;
        }
    }
}

// Each drawing keeps the looks of its own styles: a later drawing into a
// document whose sheet has more styles leaves the first one's day cells
// and paragraph styles as they were.
TEST_F(ReadingPlanRender, EachDrawingKeepsItsOwnStyleOffsets)
{
    TReadingPlan& p = Plan({{Chapter(1, 1)}}, {D("2025-03-10")});
    TRichDoc first;
    RenderPlanAsCalendar(first, first.root(), p, false, kToday);
    const int firstPara = StdParaStyles;
    TRichDoc second;
    for (int i = 0; i < 5; ++i) {
        second.styles().addTextStyle({u"extra"_s, true, -1, QTextCharFormat()});
        second.styles().addParaStyle({u"extra"_s, true, QTextBlockFormat()});
    }
    RenderPlanAsCalendar(second, second.root(), p, false, kToday);
    ASSERT_NE(StdParaStyles, firstPara);
    QTextTable* day10 = Tables(first.root()).at(10);
    EXPECT_EQ(Fill(day10, 0, 0), u"gradient"_s);
    const QList<TRichItem> items = TRichPart(day10, 0, 0).items();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.first().paraNo(), firstPara + psDayNumber);
}

// In a calendar, narrow or wide, each box is hit where it is drawn: the
// point the layout gives for it lies on the drawn square and maps back to
// its session.
TEST_F(ReadingPlanRender, CalendarBoxesAreHitWhereTheyAreDrawn)
{
    TReadingPlan& p = Plan({{Chapter(1, 1)}, {Chapter(1, 2)}, {Chapter(1, 3)}},
                           {D("2024-01-16"), D("2024-01-17"), D("2024-01-18")});
    for (const int width : {190, 360, 900}) {
        SCOPED_TRACE(width);
        TRichDoc doc;
        RenderPlanAsCalendar(doc, doc.root(), p, false, D("2024-01-16"));
        doc.setTextWidth(width);
        const QImage img = Paint(doc);
        QList<std::pair<int, int>> boxes;
        doc.root().walk([&](const TRichItem& item) {
            if (IsDoneBox(item.format()))
                boxes.append({item.position(), DoneBoxSid(item.tag())});
            return true;
        });
        ASSERT_EQ(boxes.size(), 3);
        for (const auto& [pos, sid] : boxes) {
            SCOPED_TRACE(sid);
            const QRectF r = DoneBoxRect(&doc, pos);
            EXPECT_GT(BoxPixels(img, r.toAlignedRect()), 8) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            EXPECT_EQ(DoneBoxSidAt(&doc, r.center()), sid);
        }
    }
}
