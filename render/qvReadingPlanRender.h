#pragma once
// Drawing a reading plan into a rich document: one month calendar per month
// of its dated sessions, one day list per month, or, for a plan without
// dates, one list of its sessions. Every session carries its done box and
// one link per verse range ("qv://bible.<Bible>?id=<range>&popup=2&rpsid=<sid>").
//
// The plan's styles (six text and six paragraph styles) are appended to the
// document's style sheet at each drawing; StdTextStyles and StdParaStyles
// hold where the last drawing put them. The done box is an inline object of
// the document (one object character in the box style, tagged with its
// session, DoneBoxTag, and carrying its state): the layout's handler draws
// and sizes it, so a view, a copy of the document and a printed page all
// show it, and a view maps a point to the box under it (DoneBoxSidAt). The
// views find and set a box by its tag.
//
// Checkpoints: "bkm-yyyy-mm" before each month and "bkm-today" in today's
// cell or row, which the plan's topics scroll to.

#include "qvModule.h"
#include "qvReadingPlan.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTextObjectInterface>

class TRichDoc;
class TRichPart;

namespace ReadingPlanUtils {

// Colours of the drawing.
inline const QColor clDone{224, 237, 203};
inline const QColor clToday{254, 253, 224};
inline const QColor clTodayDate{255, 231, 118};
inline const QColor clTodayEnd{254, 216, 107};
inline const QColor clHeadingBase{51, 95, 153};
inline const QColor clRule{141, 174, 217};
inline const QColor clDayNumber{165, 191, 225};
inline const QColor clCheckText{94, 153, 57};

// The base offsets of the plan styles of the latest drawing.
extern int StdTextStyles;
extern int StdParaStyles;

// Offsets of the plan's text styles; the box style follows the six named
// ones.
enum : int { tsLink, tsHeading, tsDayNames, tsDayNumbers, tsListDates, tsListText, tsDoneBox };
// Offsets of the plan's paragraph styles.
enum : int { psDefault, psHeading, psDayNumber, psTextNormal, psDaysOfWeek, psListDates };

// The seven short day names, from the locale's first day of the week.
QStringList DaysOfWeek();
// The hatched 24 x 24 tile of cells without a day.
QImage BackBmp();

// The tag of a session's done box.
QString DoneBoxTag(int sid);
// The session of a done box's tag; 0 for any other tag.
int DoneBoxSid(const QString& tag);
// The object type of a done box and the property that holds its state.
inline constexpr int DoneBoxObjectType = QTextFormat::UserObject + 0x123;
inline constexpr int DoneBoxDoneProperty = QTextFormat::UserProperty + 0x5230;
// Whether a format is that of a done box, and whether that box is ticked.
bool IsDoneBox(const QTextFormat& format);
bool DoneBoxDone(const QTextFormat& format);
// Registers the box handler on the document's layout (once; a document
// laid out without it gives its boxes no size). A drawing registers it on
// the document it draws into; a copy of a drawing made by inserting it into
// another document needs it there too. QTextDocument::print hands the
// layout's handlers to the copy it prints.
void RegisterDoneBoxes(QTextDocument* doc);
// Where the layout put the done box at a document position (document
// coordinates; empty when it is not laid out).
QRectF DoneBoxRect(QTextDocument* doc, int position);
// The session of the done box under a point of the document (document
// coordinates, exactly on the drawn box); 0 when there is none.
int DoneBoxSidAt(QTextDocument* doc, const QPointF& point);

// Draws and sizes the done boxes of a document's layout: a square as high
// as the box style's font, framed, with a tick when the session is read.
class TDoneBoxHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;
};
// The link of one range of a session: the plan's Bible, or "*".
QString RangeLink(const TReadingPlan& RP, const QString& url, int sid);
// The range as a reader reads it ("Gen 1", "Ps 1:1-6").
QString RangeText(const QString& url);

// Draws the plan at the end of part: calendars, or with AsList day lists
// (the session list for a plan without dates). today decides which day is
// drawn as today.
void RenderPlanAsCalendar(TRichDoc& doc, const TRichPart& part, TReadingPlan& RP, bool AsList,
                          const QDate& today = ReadingPlanToday());

// Sets the done box of the session in the document to the session's state,
// with the colours of its cells; false when the document has no box of that
// session.
bool ReadingPlanSessionUpdate(TRichDoc& doc, const TReadingPlanSession& RPS, const QDate& today = ReadingPlanToday());

}  // namespace ReadingPlanUtils
