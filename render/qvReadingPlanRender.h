#pragma once
// Drawing a reading plan into a rich document: one month calendar per month
// of its dated sessions, one day list per month, or, for a plan without
// dates, one list of its sessions. Every session carries its done box and
// one link per verse range ("qv://bible.<Bible>?id=<range>&popup=2&rpsid=<sid>").
//
// The plan's styles (six text and six paragraph styles) are appended to the
// document's style sheet at each drawing; StdTextStyles and StdParaStyles
// hold where the last drawing put them. The done box is a text item of its
// own, a box glyph in the box style, tagged with its session (DoneBoxTag):
// a document has no controls, and the views find and set a box by its tag.
//
// Checkpoints: "bkm-yyyy-mm" before each month and "bkm-today" in today's
// cell or row, which the plan's topics scroll to.

#include "qvModule.h"
#include "qvReadingPlan.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QString>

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
// The glyph a box shows.
QString DoneBoxText(bool done);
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
