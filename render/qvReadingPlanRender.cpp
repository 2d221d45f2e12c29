// Reading plans drawn as calendars and lists (see the header).
//
// Cells carry the state of a session in their background: done sessions
// green, today yellow, days without a session hatched. The day-number and
// heading paragraphs inside cells get a vertical gradient as their cell
// background (the heading colour between two luminances, or the warm one
// for today), so a painter needs no hook of its own.
//
// A drawing is built inside one edit block, appended at the end of the part
// it is given; the caller has cleared the document when it wants a fresh one.

#include "qvReadingPlanRender.h"

#include "qvConst.h"
#include "qvLang.h"
#include "qvQtColors.h"
#include "qvRichDoc.h"
#include "qvVersification.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QLocale>
#include <QMap>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>

#include <cmath>

using namespace Qt::StringLiterals;

namespace ReadingPlanUtils {

// Base numbers that T() and P() add to. They are globals rewritten by AddPlanStyles on each
// rendering, so they fit the style sheet of the document drawn last.
int StdTextStyles = 0;
int StdParaStyles = 0;

namespace {

// Repacks the colour for SetLuma with red in the low byte and blue in the third: (104, 141, 204)
// becomes 0xCC8D68. Swapping the shifts would exchange red and blue before the luminance is set.
QColor Luma(const QColor& c, int luma)
{
    return ToQColor(GlobalUtils::SetLuma(TColor(c.red() | (c.green() << 8) | (c.blue() << 16)), luma));
}

QTextCharFormat Font(int points, const QColor& color, bool bold = false)
{
    QTextCharFormat f;
    f.setFontFamilies({u"Tahoma"_s});
    f.setFontPointSize(points);
    f.setForeground(color);
    if (bold)
        f.setFontWeight(QFont::Bold);
    return f;
}

// Appends the plan's styles; their first numbers become the base offsets.
void AddPlanStyles(TRichStyleSheet& sheet)
{
    // The count before anything is added is the number the first new style will get. On a sheet
    // with 10 text styles the base becomes 10, so the link style is 10 and the heading 11. Both
    // counts have to be read before the loops below.
    StdTextStyles = sheet.textStyleCount();
    StdParaStyles = sheet.paraStyleCount();
    QTextCharFormat link = Font(8, clHeadingBase);
    link.setAnchor(true);
    QTextCharFormat box = Font(7, clCheckText);
    // The order of the rows matters: T() reaches a style by its distance from the first row, so a
    // row inserted in the middle shifts every style after it. New styles belong at the end. The
    // same holds for the paragraph table and P().
    const std::pair<const char*, QTextCharFormat> text[] = {
        {"Normal Text Link", link},
        {"Heading", Font(12, Qt::white)},
        {"DayNames", Font(8, clHeadingBase)},
        {"DayNumbers", Font(8, clHeadingBase, true)},
        {"List-Dates", Font(8, clHeadingBase, true)},
        {"List-NormalText", Font(8, clHeadingBase)},
        {"Done Box", box},
    };
    for (const auto& [name, look] : text)
        sheet.addTextStyle({QString::fromLatin1(name), true, -1, look});

    QTextBlockFormat heading;
    heading.setAlignment(Qt::AlignHCenter);
    heading.setTopMargin(3);
    heading.setBottomMargin(3);
    heading.setBackground(QColor(104, 141, 204));
    QTextBlockFormat dayNumber;
    dayNumber.setLeftMargin(5);
    dayNumber.setTopMargin(2);
    dayNumber.setBottomMargin(3);
    QTextBlockFormat normal;
    normal.setLeftMargin(2);
    normal.setTextIndent(2);
    normal.setLineHeight(110, QTextBlockFormat::ProportionalHeight);
    QTextBlockFormat days;
    days.setAlignment(Qt::AlignHCenter);
    days.setTopMargin(2);
    days.setBottomMargin(2);
    QTextBlockFormat listDates;
    listDates.setLeftMargin(3);
    listDates.setRightMargin(3);
    listDates.setTopMargin(4);
    listDates.setBottomMargin(4);
    listDates.setNonBreakableLines(true);
    const std::pair<const char*, QTextBlockFormat> para[] = {
        {"Default, don't change", QTextBlockFormat()},
        {"Heading", heading},
        {"DayNumber", dayNumber},
        {"Text normal style", normal},
        {"Days of week", days},
        {"List-Dates", listDates},
    };
    for (const auto& [name, look] : para)
        sheet.addParaStyle({QString::fromLatin1(name), true, look});
}

// Turn an offset into the plan's styles into a number in the whole sheet. They give useful numbers
// once AddPlanStyles has run; a plain 0 passed to appendText means the sheet's own first style
// instead.
int T(int offset) { return StdTextStyles + offset; }
int P(int offset) { return StdParaStyles + offset; }

// Key of a session in the map: 5 March 2024 gives "20240305". All undated sessions share the zero
// key, which no valid day looked up by the month drawings produces.
QString DayKey(const QDate& d) { return d.isValid() ? d.toString(u"yyyyMMdd"_s) : u"00000000"_s; }

// Starts from the cell's present format and changes just the background, so other cell properties
// survive. A later call for the same cell replaces the earlier brush, which the drawing methods
// rely on when done overrides today.
void SetCellBrush(QTextTable* table, int row, int column, const QBrush& brush)
{
    QTextTableCell cell = table->cellAt(row, column);
    QTextTableCellFormat f = cell.format().toTableCellFormat();
    f.setBackground(brush);
    cell.setFormat(f);
}

// Removes the background property rather than painting white, so whatever lies beneath the cell
// shows again.
void ClearCellBrush(QTextTableCell cell)
{
    QTextTableCellFormat f = cell.format().toTableCellFormat();
    f.clearBackground();
    cell.setFormat(f);
}

// The gradient of a day-number or heading cell.
QBrush HeadingBrush(bool today)
{
    QLinearGradient g(0, 0, 0, 1);
    // Coordinates from 0 to 1 then refer to the painted area itself, so the gradient runs from top
    // to bottom whatever height the cell gets.
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, today ? clTodayDate : Luma(clHeadingBase, 190));
    g.setColorAt(1, today ? clTodayEnd : Luma(clHeadingBase, 230));
    return QBrush(g);
}

QBrush Hatch() { return QBrush(BackBmp()); }

QTextTableFormat TableFormat(const QColor& rules, const QList<QTextLength>& widths)
{
    QTextTableFormat f;
    f.setBorder(1);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    f.setBorderBrush(rules);
    // Collapsed borders would make the layout disregard the cell spacing set next.
    f.setBorderCollapse(false);
    f.setCellSpacing(1);
    f.setCellPadding(0);
    f.setMargin(0);
    f.setColumnWidthConstraints(widths);
    return f;
}

// One drawing of one plan, meant for a single Draw. It keeps references to the document, part and
// plan, which must outlive it, and its map points into its own session list. That list must
// therefore not grow, shrink or be reassigned once the constructor has run, and a copy of the
// object would still point into the original.
class TPlanDrawing {
public:
    TPlanDrawing(TRichDoc& doc, const TRichPart& part, TReadingPlan& RP, const QDate& today)
        : doc(doc), part(part), RP(RP), today(today)
    {
        sessions = RP.GetSessions(false);
        // Taken by reference, since the map stores the addresses of the list's own elements.
        // Undated sessions enter the map too but leave the date range alone, so minDate and
        // maxDate stay invalid when no session has a day.
        for (const TReadingPlanSession& s : sessions) {
            map.insert(DayKey(s.day), &s);
            if (s.day.isValid()) {
                if (!minDate.isValid() || s.day < minDate)
                    minDate = s.day;
                if (!maxDate.isValid() || s.day > maxDate)
                    maxDate = s.day;
            }
        }
    }

    void Draw(bool AsList)
    {
        // Without a single dated session there are no months to walk. The list form then numbers
        // the sessions instead of dating them, and the calendar form leaves just a message.
        if (!minDate.isValid()) {
            if (AsList)
                AddSessionList();
            else
                doc.appendText(part, _rcw(u"rc_rdpc_no_calendar"_s), 0, 0);
            return;
        }
        // Stepping from the first of the month keeps the last month in. For sessions from 20
        // January to 3 March, m takes 1 January, 1 February and 1 March; stepping from 20 January
        // would reach 20 March, past maxDate, and lose March. Months without sessions in between
        // are drawn as well.
        for (QDate m(minDate.year(), minDate.month(), 1); m <= maxDate; m = m.addMonths(1)) {
            // The month's bookmark is padded to a fixed width: March 2024 becomes "bkm-2024-03".
            doc.appendCheckpoint(
                part, {u"bkm-%1-%2"_s.arg(m.year(), 4, 10, QChar(u'0')).arg(m.month(), 2, 10, QChar(u'0')), {}});
            if (AsList)
                AddMonthAsList(m);
            else
                AddMonth(m);
            doc.appendText(part, QString(), 0, 0);
            doc.appendBreak(part, 3, clDayNumber);
        }
    }

private:
    void AddTitle(const QDate& month)
    {
        doc.appendText(part, u"%1 %2"_s.arg(QLocale().monthName(month.month()), QString::number(month.year())),
                       T(tsHeading), P(psHeading));
    }

    // The done box of a session, continuing the cell's first paragraph: an
    // object character in the box style, carrying the session's state.
    void AddBox(const TRichPart& cell, const TReadingPlanSession& s, bool isToday, int paraNo)
    {
        // The "#" is a placeholder. Writing it through appendText gives it the box style and
        // paragraph, and the object character then takes its place with that same format.
        doc.appendText(cell, u"#"_s, T(tsDoneBox), paraNo, TRichStart::Continue);
        const int pos = cell.lastPosition() - 1;
        QTextCursor c(&doc);
        c.setPosition(pos);
        // The cursor has to end behind the placeholder, because charFormat() reports the character
        // before the cursor position. With the "#" selected, insertText also replaces it instead
        // of adding to it.
        c.setPosition(pos + 1, QTextCursor::KeepAnchor);
        QTextCharFormat f = c.charFormat();
        f.setObjectType(DoneBoxObjectType);
        f.setProperty(DoneBoxDoneProperty, s.done);
        c.insertText(QString(QChar::ObjectReplacementCharacter), f);
        // Tagged after the replacement, so the tag lands on the object character. Session 12 gets
        // "_RPDONE_12", or "_RPDONE_12_T" when drawn as today; ReadingPlanSessionUpdate searches
        // for both forms and reads the suffix back.
        doc.setTag(cell.items().last(), DoneBoxTag(s.sid) + (isToday ? u"_T"_s : QString()));
    }

    // A blank, the box, a blank, then the range links separated by "; ",
    // all in one paragraph.
    void AddPassages(const TRichPart& cell, const TReadingPlanSession& s, bool isToday)
    {
        doc.appendText(cell, u" "_s, T(tsListDates), P(psListDates), TRichStart::Continue);
        AddBox(cell, s, isToday, P(psListDates));
        doc.appendText(cell, u" "_s, T(tsListDates), -1, TRichStart::Continue);
        for (qsizetype i = 0; i < s.URLs.size(); ++i) {
            if (i > 0)
                doc.appendText(cell, u"; "_s, T(tsListText), -1, TRichStart::Continue);
            doc.appendText(cell, RangeText(s.URLs[i]), T(tsLink), -1, TRichStart::Continue,
                           RangeLink(RP, s.URLs[i], s.sid));
        }
    }

    QTextTable* ListTable(int rows)
    {
        // The first column is sized by its content, while the second asks for the full width and
        // so takes what remains.
        const QList<QTextLength> widths{QTextLength(QTextLength::VariableLength, 0),
                                        QTextLength(QTextLength::PercentageLength, 100)};
        QTextTableFormat f = TableFormat(Luma(clRule, 200), widths);
        f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        f.setBorderBrush(clRule);
        return doc.appendTable(part, rows, 2, f);
    }

    // Fills row 0, so the entries of both list forms begin at row 1.
    void Header(QTextTable* t, const QString& first)
    {
        const QString texts[2] = {first, _rcw(u"rc_rdpc_list_passages"_s)};
        for (int c = 0; c < 2; ++c) {
            doc.appendText(TRichPart(t, 0, c), texts[c], T(tsDayNumbers), P(psDayNumber), TRichStart::Continue);
            SetCellBrush(t, 0, c, HeadingBrush(false));
        }
    }

    void AddSessionList()
    {
        // One row more than there are sessions, for the header. Session i of the list goes to row
        // i + 1 and is also shown with the number i + 1. No row counts as today here, so the box
        // tags have no "_T".
        QTextTable* t = ListTable(int(sessions.size()) + 1);
        Header(t, _rcw(u"rc_rdpc_list_sessions"_s));
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            const TReadingPlanSession& s = sessions[i];
            const int row = int(i) + 1;
            doc.appendText(TRichPart(t, row, 0), _rcw(u"rc_rdpc_list_session"_s).replace(u"%d"_s, QString::number(i + 1)),
                           T(tsListDates), P(psListDates), TRichStart::Continue);
            AddPassages(TRichPart(t, row, 1), s, false);
            if (s.done) {
                SetCellBrush(t, row, 0, clDone);
                SetCellBrush(t, row, 1, clDone);
            }
        }
    }

    void AddMonthAsList(const QDate& month)
    {
        AddTitle(month);
        const int days = month.daysInMonth();
        // With the header in row 0, day d sits in row d, which is why the loop uses d directly as
        // row number.
        QTextTable* t = ListTable(days + 1);
        Header(t, _rcw(u"rc_rdpc_list_date"_s));
        const QLocale loc;
        for (int d = 1; d <= days; ++d) {
            const QDate day(month.year(), month.month(), d);
            const bool isToday = day == today;
            if (isToday)
                SetCellBrush(t, d, 0, clTodayDate);
            doc.appendText(TRichPart(t, d, 0),
                           u"%1, %2"_s.arg(loc.dayName(day.dayOfWeek(), QLocale::ShortFormat),
                                           loc.toString(day, QLocale::ShortFormat)),
                           T(tsListDates), P(psListDates), TRichStart::Continue);
            const TReadingPlanSession* s = map.value(DayKey(day));
            if (!s) {
                // On a today without a session this replaces the today colour set a few lines
                // above, so the hatch wins.
                SetCellBrush(t, d, 0, Hatch());
                SetCellBrush(t, d, 1, Hatch());
            } else {
                if (s->done) {
                    SetCellBrush(t, d, 1, clDone);
                    // Today's date cell keeps its own colour even when the session is done; the
                    // green then shows in the passages cell alone. ReadingPlanSessionUpdate makes
                    // the same exception.
                    if (!isToday)
                        SetCellBrush(t, d, 0, clDone);
                }
                AddPassages(TRichPart(t, d, 1), *s, isToday);
            }
            // A date occurs once in the whole drawing, so this bookmark is set at most once.
            if (isToday) {
                const TRichPart cell(t, d, 0);
                doc.appendCheckpoint(cell, {QString::fromLatin1(TRP_BKM_TODAY), {}});
                doc.appendText(cell, u" "_s, T(tsListDates), -1, TRichStart::Continue);
            }
        }
    }

    void AddMonth(const QDate& month)
    {
        AddTitle(month);
        // Column of the month's first day. Qt counts Monday as 1, GetFirstDayOfWeek() counts it as
        // 0. 1 March 2024, a Friday, gives (5 - 1 + 7 - 0) % 7 = 4 in a week starting on Monday
        // and (5 - 1 + 7 - 6) % 7 = 5 in one starting on Sunday. The added 7 keeps the left side
        // of % from going negative.
        const int firstCol = (month.dayOfWeek() - 1 + 7 - GlobalUtils::GetFirstDayOfWeek()) % 7;
        const int days = month.daysInMonth();
        // Week row of the last day, counted from 0, plus one to make it a count and one for the
        // day names. March 2024 with firstCol 4 gives 34 / 7 + 2 = 6 rows.
        const int rows = (days + firstCol - 1) / 7 + 2;
        QList<QTextLength> widths;
        for (int c = 0; c < 7; ++c)
            widths << QTextLength(QTextLength::PercentageLength, 100.0 / 7);
        QTextTableFormat f = TableFormat(clRule, widths);
        f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable* t = doc.appendTable(part, rows, 7, f);
        const QStringList names = DaysOfWeek();
        for (int c = 0; c < 7; ++c)
            doc.appendText(TRichPart(t, 0, c), names[c], T(tsDayNames), P(psDaysOfWeek), TRichStart::Continue);
        // Hatches the cells of the first week that lie before day 1; the loop runs zero times when
        // the month starts in column 0.
        for (int c = 0; c < firstCol; ++c)
            SetCellBrush(t, 1, c, Hatch());
        // Starts one column after the last day. April 2024 with firstCol 0 and 30 days gives 29 %
        // 7 + 1 = 2, so columns 2 to 6 are hatched. March 2024 with firstCol 4 gives 7, and
        // nothing is.
        for (int c = (days + firstCol - 1) % 7 + 1; c < 7; ++c)
            SetCellBrush(t, rows - 1, c, Hatch());
        for (int d = 1; d <= days; ++d) {
            // Shifting by firstCol turns the day into a running cell index from 0; the quotient is
            // the week, moved down one row for the day names, and the remainder the column. 31
            // March 2024 with firstCol 4 has index 34, so row 5, column 6.
            const int row = (d + firstCol - 1) / 7 + 1, col = (d + firstCol - 1) % 7;
            const QDate day(month.year(), month.month(), d);
            const bool isToday = day == today;
            const TRichPart outer(t, row, col);
            if (isToday) {
                // Has to come before BuildDayCell, whose DayText repaints the cell green when
                // today's session is done.
                SetCellBrush(t, row, col, clToday);
                doc.appendCheckpoint(outer, {QString::fromLatin1(TRP_BKM_TODAY), {}});
            }
            BuildDayCell(outer, t, row, col, day, isToday);
        }
    }

    // Nests a table of two rows in the month's cell: the day number above, the session below. The
    // nested table is white and covers the outer cell, so a state colour must be set on the inner
    // lower cell as well as on the outer one.
    void BuildDayCell(const TRichPart& outer, QTextTable* outerTable, int row, int col, const QDate& day, bool isToday)
    {
        QTextTableFormat f;
        f.setBorder(0);
        f.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        f.setCellSpacing(0);
        f.setCellPadding(0);
        f.setMargin(0);
        f.setBackground(Qt::white);
        f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable* inner = doc.appendTable(outer, 2, 1, f);
        SetCellBrush(inner, 0, 0, HeadingBrush(isToday));
        doc.appendText(TRichPart(inner, 0, 0), QString::number(day.day()), T(tsDayNumbers), P(psDayNumber),
                       TRichStart::Continue, isToday ? u"1"_s : u"0"_s);
        if (isToday)
            SetCellBrush(inner, 1, 0, clToday);
        DayText(TRichPart(inner, 1, 0), inner, outerTable, row, col, day, isToday);
    }

    void DayText(const TRichPart& cell, QTextTable* inner, QTextTable* outer, int row, int col, const QDate& day,
                 bool isToday)
    {
        // sessionIdx counts the sessions drawn so far. Once it equals the number of sessions, none
        // is left to find and the lookup is skipped. This just saves work, as the map would find
        // nothing for those days either.
        const TReadingPlanSession* s = sessionIdx < sessions.size() ? map.value(DayKey(day)) : nullptr;
        if (!s) {
            // The first empty text uses the paragraph the cell already has and the other two add
            // one each, so a day without a session is three lines high.
            for (int i = 0; i < 3; ++i)
                doc.appendText(cell, QString(), 0, 0, i == 0 ? TRichStart::Continue : TRichStart::NewParagraph);
            return;
        }
        // Runs after the today colour was set, so green replaces yellow on both cells when today's
        // session is done.
        if (s->done) {
            SetCellBrush(outer, row, col, clDone);
            SetCellBrush(inner, 1, 0, clDone);
        }
        AddBox(cell, *s, isToday, P(psTextNormal));
        // The first range follows the box on its line, and each further one starts a paragraph of
        // its own. With the empty paragraph added below, two ranges make three paragraphs, as many
        // as a day without a session has.
        for (qsizetype i = 0; i < s->URLs.size(); ++i)
            doc.appendText(cell, RangeText(s->URLs[i]), T(tsLink), P(psTextNormal),
                           i == 0 ? TRichStart::Continue : TRichStart::NewParagraph, RangeLink(RP, s->URLs[i], s->sid));
        doc.appendText(cell, QString(), 0, 0);
        ++sessionIdx;
    }

    TRichDoc& doc;
    const TRichPart& part;
    TReadingPlan& RP;
    const QDate today;
    TReadingPlanSessions sessions;
    // Sessions by DayKey, pointing into the list above. When several share a day, value() returns
    // the one inserted last.
    QMultiMap<QString, const TReadingPlanSession*> map;
    QDate minDate, maxDate;
    qsizetype sessionIdx = 0;
};

}  // namespace

QStringList DaysOfWeek()
{
    // 14 February 2011 was a Monday.
    QStringList names;
    const QLocale loc;
    // With a first day of 0, j runs over 14 to 20 February, Monday to Sunday; with 6 it runs over
    // 20 to 26 February, Sunday to Saturday. AddMonth derives its columns from the same setting,
    // so names and days line up.
    for (int j = 1; j <= 7; ++j)
        names << loc.dayName(QDate(2011, 2, GlobalUtils::GetFirstDayOfWeek() + j + 13).dayOfWeek(), QLocale::ShortFormat);
    return names;
}

QImage BackBmp()
{
    // Painted on the first call and shared by later ones. The lines satisfy x + y = 8j - 1 and the
    // tile's side of 24 is a multiple of 8, so they continue without a break from tile to tile.
    static const QImage tile = [] {
        QImage img(24, 24, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Luma(clDayNumber, 210));
        for (int j = 1; j <= 10; ++j)
            p.drawLine(-1, 8 * j, 8 * j, -1);
        return img;
    }();
    return tile;
}

QString DoneBoxTag(int sid) { return u"_RPDONE_"_s + QString::number(sid); }

// Inverse of DoneBoxTag, with or without the today suffix: "_RPDONE_12_T" gives 12. Anything else,
// including a number that is zero or negative, gives 0, which callers read as "no session". A
// session therefore needs a positive sid to be found by a click.
int DoneBoxSid(const QString& tag)
{
    static const QLatin1StringView prefix("_RPDONE_");
    if (!tag.startsWith(prefix))
        return 0;
    QStringView rest = QStringView(tag).mid(prefix.size());
    if (rest.endsWith(u"_T"))
        rest.chop(2);
    bool ok = false;
    const int sid = rest.toInt(&ok);
    return ok && sid > 0 ? sid : 0;
}

bool IsDoneBox(const QTextFormat& format) { return format.objectType() == DoneBoxObjectType; }

// False for formats that are not done boxes, whatever properties they carry.
bool DoneBoxDone(const QTextFormat& format) { return IsDoneBox(format) && format.boolProperty(DoneBoxDoneProperty); }

// May be called repeatedly, as a layout that already has a handler is left alone. The handler
// belongs to the layout, not the document, so a document given another layout needs the call
// again.
void RegisterDoneBoxes(QTextDocument* doc)
{
    if (!doc)
        return;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    if (layout->handlerForObject(DoneBoxObjectType))
        return;
    // Owned by the layout.
    layout->registerHandler(DoneBoxObjectType, new TDoneBoxHandler(layout));
    // Boxes laid out before had no size.
    if (doc->characterCount() > 1)
        doc->markContentsDirty(0, doc->characterCount());
}

// Rectangle of the one character at position, in document coordinates. It is empty when the
// position lies in no block or its line has not been laid out. The document must not be null;
// DoneBoxSidAt checks that before calling.
QRectF DoneBoxRect(QTextDocument* doc, int position)
{
    const QTextBlock block = doc->findBlock(position);
    const QTextLayout* text = block.layout();
    if (!text)
        return {};
    const int rel = position - block.position();
    const QTextLine line = text->lineForTextPosition(rel);
    if (!line.isValid())
        return {};
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    // In right-to-left text the second x can be the smaller one, hence the minimum and the
    // absolute difference below.
    const qreal x1 = line.cursorToX(rel), x2 = line.cursorToX(rel + 1);
    return QRectF(blockRect.left() + std::min(x1, x2), blockRect.top() + line.y(), std::abs(x2 - x1), line.height());
}

int DoneBoxSidAt(QTextDocument* doc, const QPointF& point)
{
    if (!doc)
        return 0;
    // The blocks under the point are looked at themselves, and a box counts
    // only where it is drawn: a point beside it, in the blank before it or
    // in a neighbouring day cell, is no click on it. A drawing has a few
    // blocks per day.
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        // A cheap filter that spares blocks without an object character the walk through their
        // fragments.
        if (!blockRect.contains(point) || !block.text().contains(QChar::ObjectReplacementCharacter))
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // The box differs in format from the text around it, so it forms a fragment of its
            // own, and the fragment's position is the box's position.
            const int sid = DoneBoxSid(f.charFormat().stringProperty(RichProp::Tag));
            if (!IsDoneBox(f.charFormat()) || !sid)
                continue;
            if (DoneBoxRect(doc, f.position()).contains(point))
                return sid;
        }
    }
    return 0;
}

namespace {

// The box's own font settings win; what they leave open comes from the document's default font.
QFont BoxFont(QTextDocument* doc, const QTextFormat& format)
{
    return format.toCharFormat().font().resolve(doc->defaultFont());
}

}  // namespace

QSizeF TDoneBoxHandler::intrinsicSize(QTextDocument* doc, int /*posInDocument*/, const QTextFormat& format)
{
    // A square as high as the font's ascent, with a margin on either side.
    const QFontMetricsF fm(BoxFont(doc, format), doc->documentLayout()->paintDevice());
    // An ascent of 8.4 and an average character width of 5 give a side of 9 and a margin of 2, so
    // the object takes 13 by 9.
    const qreal side = std::ceil(fm.ascent());
    const qreal margin = std::ceil(fm.averageCharWidth() / 4);
    return {side + 2 * margin, side};
}

void TDoneBoxHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int /*posInDocument*/,
                                 const QTextFormat& format)
{
    // Recovers the square from the size intrinsicSize reserved: of 13 by 9 the smaller value, 9,
    // is the side, and centring leaves the margin of 2 on the left and right.
    const qreal side = std::min(rect.width(), rect.height());
    QRectF box(0, 0, side, side);
    box.moveCenter(rect.center());
    const qreal pen = std::max<qreal>(1, side / 10);
    // A pen is drawn centred on the outline, so moving in by half its width keeps the whole stroke
    // inside the square.
    box.adjust(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A foreground that is not a plain colour offers no usable pen colour, so the check colour
    // stands in.
    const QColor color = format.toCharFormat().foreground().style() == Qt::SolidPattern
                             ? format.toCharFormat().foreground().color()
                             : clCheckText;
    painter->setPen(QPen(color, pen));
    painter->setBrush(Qt::white);
    painter->drawRect(box);
    // The state is read from the format at each painting, so changing the property in the document
    // is enough to show or remove the tick. For a side of 9 the tick is 1.5 wide.
    if (DoneBoxDone(format)) {
        QPen tick(color, std::max<qreal>(1.5, side / 6));
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter->setPen(tick);
        const QPointF points[3] = {box.topLeft() + QPointF(box.width() * 0.2, box.height() * 0.5),
                                   box.topLeft() + QPointF(box.width() * 0.42, box.height() * 0.75),
                                   box.topLeft() + QPointF(box.width() * 0.8, box.height() * 0.25)};
        painter->drawPolyline(points, 3);
    }
    Q_UNUSED(doc);
    painter->restore();
}

QString RangeLink(const TReadingPlan& RP, const QString& url, int sid)
{
    const QString bible = RP.GetDefModuleID();
    // All three values go into one arg() call, which replaces the markers in a single pass.
    // Chained calls could mistake a percent sign with a digit inside url for a marker. Without a
    // default module "*" takes its place, and the sid ties the link to its session.
    return u"qv://bible.%1?id=%2&popup=2&rpsid=%3"_s.arg(bible.isEmpty() ? u"*"_s : bible, url, QString::number(sid));
}

QString RangeText(const QString& url)
{
    TBCVR range = _BCVRFromStr(url);
    _BCVRCollapseChapters(range);
    const QString text = GlobalUtils::VerseTextRefFromBCV(range, 3);
    // A range that yields no reference text shows the raw string instead, so its link still has
    // something to click on.
    return text.isEmpty() ? url : text;
}

// The order counts: the styles come first because the drawing reads their base numbers, and the
// box handler precedes the content so that boxes have a size when they are laid out. Edit blocks
// apply to the document, so the insertions made through other cursors join this one and form a
// single undo step.
void RenderPlanAsCalendar(TRichDoc& doc, const TRichPart& part, TReadingPlan& RP, bool AsList, const QDate& today)
{
    AddPlanStyles(doc.styles());
    RegisterDoneBoxes(&doc);
    QTextCursor block(&doc);
    block.beginEditBlock();
    TPlanDrawing(doc, part, RP, today).Draw(AsList);
    block.endEditBlock();
}

// Changes the state of a session in an existing drawing without rebuilding it. Returns false when
// the document holds no box for the session, so nothing was changed, and true once the box has
// been updated.
bool ReadingPlanSessionUpdate(TRichDoc& doc, const TReadingPlanSession& RPS, const QDate& /*today*/)
{
    const QString tag = DoneBoxTag(RPS.sid);
    std::optional<TRichItem> box;
    doc.root().walk([&](const TRichItem& item) {
        if (item.kind() == TRichItemKind::Object && IsDoneBox(item.format()) &&
            (item.tag() == tag || item.tag() == tag + u"_T"_s)) {
            box = item;
            return false;
        }
        return true;
    });
    if (!box)
        return false;
    // Whether the day is today comes from the tag, so it is the today of the time of drawing.
    const bool isToday = box->tag().endsWith(u"_T"_s);
    QTextCursor c(&doc);
    c.setPosition(box->position());
    c.setPosition(box->position() + box->length(), QTextCursor::KeepAnchor);
    // Holds just the one property, so merging leaves the box's object type, tag and colours as
    // they are.
    QTextCharFormat state;
    state.setProperty(DoneBoxDoneProperty, RPS.done);
    c.mergeCharFormat(state);

    // The cells the box colours: in a list its row's passages cell and,
    // unless it is today, the date cell; in a calendar the day's lower cell
    // and the day's cell of the month table.
    QTextTable* t = box->part().table();
    if (!t)
        return true;
    const int row = box->part().row();
    // Done takes precedence over today, and a cell that is neither loses its background.
    const auto paint = [&](QTextTableCell cell) {
        if (RPS.done) {
            QTextTableCellFormat f = cell.format().toTableCellFormat();
            f.setBackground(clDone);
            cell.setFormat(f);
        } else if (isToday) {
            QTextTableCellFormat f = cell.format().toTableCellFormat();
            f.setBackground(clToday);
            cell.setFormat(f);
        } else {
            ClearCellBrush(cell);
        }
    };
    // The column count tells the two kinds of drawing apart: lists have two columns, the table
    // nested in a calendar day has one. Giving either another number of columns breaks this
    // choice.
    if (t->columns() == 2) {
        paint(t->cellAt(row, 1));
        if (!isToday)
            paint(t->cellAt(row, 0));
    } else {
        paint(t->cellAt(row, box->part().column()));
        // The position just before the nested table's first one is its opening marker, which still
        // lies in the month table. Looking that position up there finds the surrounding day cell
        // without knowing its row or column.
        if (auto* outer = qobject_cast<QTextTable*>(t->parentFrame()))
            paint(outer->cellAt(t->firstPosition() - 1));
    }
    return true;
}

}  // namespace ReadingPlanUtils
