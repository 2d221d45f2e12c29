/*
 * Builds the daily reading window and its two settings dialogs. TfrmDailyReading::Init reads the
 * loaded modules and the ini section INI_SECTION and writes today's plan sessions, the next
 * sessions of plans without a calendar and the chosen devotionals into the reader as links. A
 * click travels from eventFilter to readerJump, which hands the topic or verse range to the
 * window's callbacks. The dialogs change nothing by themselves: the caller runs exec and, when
 * accepted, cmdOKClick, which writes the ini keys that Init, ApplyOnTop and NeedToDisplay read
 * later. NeedToDisplay needs no window, so the start of the program can ask it first.
 */
#include "uFrmDailyReading.h"

#include "bsPolyglotUn.h"
#include "qvBookViewServices.h"
#include "qvFormPlacement.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvReaderLinks.h"
#include "qvReadingPlan.h"
#include "qvReadingPlanRender.h"
#include "qvRichViewEditEx.h"
#include "qvRvBookUtil.h"
#include "qvRvForceHyperText.h"
#include "qvSizeGrip2.h"
#include "qvURLs.h"
#include "qvVersification.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Holds the replacement clock in a function-local static, made at the first call, so it can be
// used whatever the order in which static objects are built. An empty function means the system
// clock.
std::function<QDateTime()>& ClockSlot()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// The window's own styles.
enum { tsHeading = 0, tsJump = 1, tsNormal = 2, tsSeparator = 3, tsJumpVRef = 4 };
// These numbers are positions in the sheet that DailyReadingStyles fills; a new style needs the
// same place in both.
enum { psHeading = 0, psNormalIndented = 1 };

// The picture of the title, 48 x 48: a page of a calendar with a tick.
QPixmap TitlePicture(qreal dpr)
{
    // The pixmap is made in device pixels and then told its ratio, so the drawing below keeps to
    // 48 x 48 units on any screen. At a ratio of 1.5 it holds 72 x 72 pixels.
    QPixmap pm(QSize(48, 48) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 80, 150), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5, 8, 38, 35), 4, 4);
    p.setBrush(QColor(60, 110, 190));
    p.drawRoundedRect(QRectF(5, 8, 38, 10), 4, 4);
    p.setPen(QPen(QColor(40, 80, 150), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 4), QPointF(15, 12));
    p.drawLine(QPointF(33, 4), QPointF(33, 12));
    p.setPen(QPen(QColor(18, 130, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[3] = {{14, 30}, {21, 37}, {34, 23}};
    p.drawPolyline(tick, 3);
    return pm;
}

// Makes the reader's style sheet. Style 0 is set and the others are appended, so the order of the
// calls must follow the enums above: Jump becomes 1, Normal 2, Separator 3 and Jump-VRef 4.
std::shared_ptr<TRichStyleSheet> DailyReadingStyles()
{
    auto sheet = std::make_shared<TRichStyleSheet>();
    const auto font = [](int points, const QColor& color, bool link) {
        QTextCharFormat f;
        f.setFontPointSize(points);
        // An invalid colour leaves the foreground unset, so normal text keeps the reader's default
        // colour.
        if (color.isValid())
            f.setForeground(color);
        if (link)
            f.setAnchor(true);
        return f;
    };
    sheet->setTextStyle(tsHeading, {u"Heading"_s, true, -1, font(11, QColor(18, 110, 0), false)});
    sheet->addTextStyle({u"Jump"_s, true, -1, font(8, QColor(0, 94, 203), true)});
    sheet->addTextStyle({u"Normal"_s, true, -1, font(8, QColor(), false)});
    sheet->addTextStyle({u"Separator"_s, true, -1, font(10, QColor(219, 91, 36), false)});
    sheet->addTextStyle({u"Jump-VRef"_s, true, -1, font(8, QColor(66, 156, 255), true)});
    QTextBlockFormat heading;
    heading.setTopMargin(15);
    sheet->setParaStyle(psHeading, {u"Heading"_s, true, heading});
    QTextBlockFormat normal;
    // The negative indent makes a hanging paragraph: the first line, with the mark, starts at 25 -
    // 20 = 5 and the wrapped lines at 25.
    normal.setLeftMargin(25);
    normal.setTextIndent(-20);
    normal.setTopMargin(4);
    normal.setLineHeight(110, QTextBlockFormat::ProportionalHeight);
    sheet->addParaStyle({u"Normal-Idented"_s, true, normal});
    return sheet;
}

// Orders modules by title without regard to case, for std::sort. Equal titles count as equivalent,
// and their order among themselves is not fixed.
bool TitleBefore(TModule* a, TModule* b)
{
    return a->GetFriendlyTitle().compare(b->GetFriendlyTitle(), Qt::CaseInsensitive) < 0;
}

// Writes the form that StoredDay reads back; the two must keep the same pattern.
QString DayText(const QDate& d) { return d.toString(u"yyyy-MM-dd"_s); }

// Takes just the first ten characters, so a value with a time after the day is read too. A missing
// or unreadable value gives an invalid date, which equals no real day and so counts as "not
// today".
QDate StoredDay(TMemIniFile* ini, const QString& key)
{
    return QDate::fromString(ini->ReadString(TfrmDailyReading::INI_SECTION, key, QString()).left(10), u"yyyy-MM-dd"_s);
}

// The stored moment a devotional was opened; invalid when none.
QDateTime StoredMoment(TMemIniFile* ini, const QString& key)
{
    // Three forms are tried in turn: the one readerJump writes, ISO, and a bare day. A bare day
    // becomes midnight, which counts as a morning opening where the halves of the day are
    // compared.
    const QString text = ini->ReadString(TfrmDailyReading::INI_SECTION, key, QString()).trimmed();
    QDateTime at = QDateTime::fromString(text, u"yyyy-MM-dd hh:mm:ss"_s);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        if (const QDate d = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s); d.isValid())
            at = QDateTime(d, QTime(0, 0));
    return at;
}

// The session's ranges have at least one passage to read.
bool HasRanges(const TReadingPlanSession& s) { return s.sid != 0 && !s.URLs.isEmpty(); }

// Picks the reading plans out of the modules, in the same order. The pointers are borrowed from
// the list given, so they are used only while those modules stay loaded.
QList<TReadingPlan*> Plans(const TModules& modules)
{
    QList<TReadingPlan*> plans;
    for (TModule* md : modules)
        if (auto* plan = dynamic_cast<TReadingPlan*>(md))
            plans.append(plan);
    return plans;
}

}  // namespace

// The present moment for devotionals, from the replacement clock when one is set. Plans take their
// day from ReadingPlanToday instead.
QDateTime DailyReadingNow()
{
    const auto& clock = ClockSlot();
    return clock ? clock() : QDateTime::currentDateTime();
}

// Passing an empty function brings the system clock back.
void SetDailyReadingClock(std::function<QDateTime()> clock) { ClockSlot() = std::move(clock); }

// Draws the 16 x 16 mark for an entry. 1 and 3 have pictures of their own; any other index, such
// as the 0 that Init passes for unread, gives the open circle.
QImage DailyReadingIcon(int index)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 1:  // read: a green disc with a white tick
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 150, 40));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        {
            const QPointF tick[3] = {{4.5, 8.5}, {7, 11}, {11.5, 5.5}};
            p.drawPolyline(tick, 3);
        }
        break;
    case 3: {  // missed reading: an amber triangle with "!"
        QPainterPath tri;
        tri.moveTo(8, 1);
        tri.lineTo(15, 14.5);
        tri.lineTo(1, 14.5);
        tri.closeSubpath();
        p.setPen(QPen(QColor(170, 100, 0), 1));
        p.setBrush(QColor(255, 190, 30));
        p.drawPath(tri);
        p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
        // A single point with the round cap of this pen shows as the dot of the "!".
        p.drawPoint(QPointF(8, 12.2));
        break;
    }
    default:  // not read: an open circle
        p.setPen(QPen(QColor(0, 94, 203), 1.6));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        break;
    }
    return img;
}

// ---- TfrmDailyReading ----

TfrmDailyReading::TfrmDailyReading(TMemIniFile* ini, std::function<TModules()> modules, QWidget* parent)
    : QDialog(parent), FIni(ini), FModules(std::move(modules))
{
    setObjectName(u"frmDailyReading"_s);
    setWindowTitle(u"Daily Readings"_s);
    // Its own window on the task bar, not a dialog of the main window.
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setModal(false);
    resize(460, 420);
    setMinimumSize(320, 260);

    auto* box = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setObjectName(u"imgTitle"_s);
    picture->setPixmap(TitlePicture(devicePixelRatioF()));
    picture->setFixedSize(48, 48);
    head->addWidget(picture);
    auto* titles = new QVBoxLayout;
    lblTitle = new QLabel(u"Today's Reading"_s, this);
    lblTitle->setObjectName(u"lblTitle"_s);
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblTitle->setFont(big);
    lblDate = new QLabel(this);
    lblDate->setObjectName(u"lblDate"_s);
    titles->addWidget(lblTitle);
    titles->addWidget(lblDate);
    head->addLayout(titles, 1);
    box->addLayout(head);

    reader = new TRichViewEditEx(this, DailyReadingStyles());
    reader->setObjectName(u"reader"_s);
    reader->setReadOnly(true);
    // Links are not left to the text control: eventFilter finds the item under the mouse and opens
    // it, so only selecting is allowed here.
    reader->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Mouse events of a scrolling text widget arrive at its viewport, so the filter must sit there
    // and not on the reader.
    reader->viewport()->installEventFilter(this);
    // Without tracking, moves would come only while a button is held, and neither the hover
    // underline nor the warning tip would work.
    reader->viewport()->setMouseTracking(true);
    RVForceHyperText(reader);
    box->addWidget(reader, 1);

    chkUnreadOnly = new QCheckBox(u"Show unread only"_s, this);
    chkUnreadOnly->setObjectName(u"chkUnreadOnly"_s);
    // As wide as its text: a click beside it is no click on it.
    box->addWidget(chkUnreadOnly, 0, Qt::AlignLeft);

    const auto button = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default, so Enter could press one of them; this turns
        // that off.
        b->setAutoDefault(false);
        return b;
    };
    cmdOptions = button(u"cmdOptions"_s, u"Startup options..."_s);
    cmdChooseDev = button(u"cmdChooseDev"_s, u"Choose Devotionals to read daily"_s);
    cmdNewPlan = button(u"cmdNewPlan"_s, u"Create a new Bible Reading Plan"_s);
    cmdClose = button(u"cmdClose"_s, u"Close"_s);
    // The buttons' rows follow the window's width (LayOutButtons).
    FButtons = new QVBoxLayout;
    FButtons->setContentsMargins(0, 0, 0, 0);
    box->addLayout(FButtons);
    // The grip in the bottom-right corner.
    new TSizeGripXP(this);

    polTr = new TbsPolyglotTranslator(this);
    // The callback uses the check box, the date label and the button rows, so all of these must
    // exist by now. The direct call below fills them in whether or not Translate has run the
    // callback.
    polTr->AfterTranslate = [this] { polTrAfterTranslate(); };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    polTrAfterTranslate();
    // The window has not been shown yet, so the flag can be set directly; later changes go through
    // ApplyOnTop, which has to show the window again.
    if (FIni && FIni->ReadBool(INI_SECTION, u"ontop"_s, false))
        setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // clicked comes from a click and not from setChecked, so restoring the stored state does not
    // rebuild the list.
    connect(chkUnreadOnly, &QCheckBox::clicked, this, &TfrmDailyReading::chkUnreadOnlyClick);
    connect(cmdOptions, &QPushButton::clicked, this, &TfrmDailyReading::cmdOptionsClick);
    connect(cmdChooseDev, &QPushButton::clicked, this, &TfrmDailyReading::cmdChooseDevClick);
    connect(cmdNewPlan, &QPushButton::clicked, this, &TfrmDailyReading::cmdNewPlanClick);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    // A plan caught up: its session of today may be another one now.
    connect(&ReadingPlanNotifier(), &TReadingPlanNotifier::CaughtUp, this, [this] {
        // A hidden window can wait, since showEvent runs Init at the next showing.
        if (isVisible())
            Init();
    });
}

TfrmDailyReading::~TfrmDailyReading() = default;

// Chooses between the wide and the narrow arrangement of the four buttons and rebuilds the rows
// only when the choice changes. FButtonsWide keeps the arrangement in place: 1 wide, 0 narrow, -1
// not known.
void TfrmDailyReading::LayOutButtons()
{
    // Two to a row while both fit beside each other, else one a row; no
    // text is ever cut.
    const int spacing = 6;
    const QMargins m = layout()->contentsMargins();
    const int room = width() - m.left() - m.right();
    // Both pairs must fit for the wide form. With room for 440, hints of 230 and 200 need 230 + 6
    // + 200 = 436 and fit; with room for 430 they do not, and every text gets its full width in a
    // narrower arrangement.
    const bool wide = cmdChooseDev->sizeHint().width() + spacing + cmdNewPlan->sizeHint().width() <= room &&
                      cmdOptions->sizeHint().width() + spacing + cmdClose->sizeHint().width() <= room;
    // Runs at each resize, so an unchanged arrangement must leave at once.
    if (FButtonsWide == int(wide))
        return;
    FButtonsWide = int(wide);
    // The rows are made anew; the buttons stay.
    while (QLayoutItem* item = FButtons->takeAt(0)) {
        // A row is itself a layout item. Its inner items are deleted first, which frees the
        // wrappers but not the buttons, since those belong to the window; the row then goes with
        // the outer delete.
        if (QLayout* row = item->layout())
            while (QLayoutItem* inner = row->takeAt(0))
                delete inner;
        delete item;
    }
    const auto row = [this](std::initializer_list<QWidget*> left, QWidget* right) {
        auto* r = new QHBoxLayout;
        r->setSpacing(spacing);
        for (QWidget* w : left)
            r->addWidget(w);
        // The stretch keeps the left buttons at the left edge and pushes the right one, if given,
        // to the right edge.
        r->addStretch(1);
        if (right)
            r->addWidget(right);
        FButtons->addLayout(r);
    };
    if (wide) {
        row({cmdChooseDev, cmdNewPlan}, nullptr);
    } else {
        row({cmdChooseDev}, nullptr);
        row({cmdNewPlan}, nullptr);
    }
    row({cmdOptions}, cmdClose);
}

void TfrmDailyReading::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    LayOutButtons();
}

// Runs after each translation and once from the constructor. It forgets the button arrangement so
// that LayOutButtons measures the new texts, and writes the date in the current default locale.
void TfrmDailyReading::polTrAfterTranslate()
{
    // The buttons' texts may have changed their widths.
    FButtonsWide = -1;
    LayOutButtons();
    lblDate->setText(QLocale().toString(ReadingPlanToday(), QLocale::LongFormat));
    {
        const QSignalBlocker quiet(chkUnreadOnly);
        // Without an ini or a stored value, the list starts with unread entries only.
        chkUnreadOnly->setChecked(FIni ? FIni->ReadBool(INI_SECTION, u"show.unread.only"_s, true) : true);
    }
    // During construction the window is not visible, so the list is first filled by showEvent.
    if (isVisible())
        Init();
}

// Rebuilds the whole list from the modules and the ini: a heading for each of the three groups,
// then its entries or a line saying there are none. Nothing is kept from the previous content, so
// it may be called whenever a state has changed, but text positions and items taken from the
// reader before the call no longer hold.
void TfrmDailyReading::Init()
{
    // The remembered link belongs to the old text. Were it kept, the next SetHovered would take
    // the underline off whatever now stands at that position.
    FHoverPos = -1;
    FHoverLen = 0;
    reader->Clear();
    TRichDoc* doc = reader->Document();
    if (!doc)
        return;
    // The check box decides, not the ini, which gets the choice only when the window is hidden.
    const bool unreadOnly = chkUnreadOnly->isChecked();
    const TModules modules = FModules ? FModules() : TModules();
    const TRichPart root = doc->root();
    QTextCursor block(doc);
    // Joins all insertions into one edit, so the document is not laid out again for each piece.
    // The early return stands before this line, so begin and end stay paired.
    block.beginEditBlock();

    // Appends a session's passages to the entry's line, with a separator before each one: "Title |
    // first | second".
    const auto ranges = [&](const TReadingPlanSession& s, TReadingPlan* plan) {
        doc->appendText(root, u" | "_s, tsSeparator, -1, TRichStart::Continue);
        for (qsizetype i = 0; i < s.URLs.size(); ++i) {
            if (i > 0)
                doc->appendText(root, u" | "_s, tsSeparator, -1, TRichStart::Continue);
            // The plan's id is added to the link because readerJump needs it to find the plan
            // again; it looks for exactly "rpmodid=" in the tag.
            const QString target =
                ReadingPlanUtils::RangeLink(*plan, s.URLs[i], s.sid) + u"&rpmodid="_s + plan->ModuleID();
            doc->appendText(root, ReadingPlanUtils::RangeText(s.URLs[i]), tsJumpVRef, -1, TRichStart::Continue,
                            target);
        }
    };
    // Starts an entry: the picture opens a new paragraph and everything after it uses Continue, so
    // the mark, title and passages share one paragraph.
    const auto mark = [&](bool read) {
        doc->appendPicture(root, DailyReadingIcon(read ? 1 : 0), psNormalIndented, TRichStart::NewParagraph);
        doc->appendText(root, u" "_s, tsNormal, -1, TRichStart::Continue);
    };

    // Plans with a calendar: the session of today.
    doc->appendText(root, _rcw(u"rc_dr_rdp_for_today"_s), tsHeading, psHeading);
    // Keeps a plan together with the session fetched for it, so the filter, the mark and the links
    // of an entry all rest on the same state.
    struct TDue {
        TReadingPlan* plan;
        TReadingPlanSession session;
    };
    QList<TDue> due;
    for (TReadingPlan* plan : Plans(modules)) {
        if (!plan->GetHasCalendar())
            continue;
        TReadingPlanSession s = plan->GetTodaysSession();
        // A day without passages is left out even when all entries are shown; a finished session
        // is left out only when unread ones alone are wanted.
        if (HasRanges(s) && !(unreadOnly && s.done))
            due.append({plan, s});
    }
    std::sort(due.begin(), due.end(), [](const TDue& a, const TDue& b) { return TitleBefore(a.plan, b.plan); });
    if (due.isEmpty())
        doc->appendText(root, _rcw(u"rc_dr_no_readings"_s), tsNormal, psNormalIndented);
    for (const TDue& d : std::as_const(due)) {
        mark(d.session.done);
        if (d.plan->HasMissedReading()) {
            // The tag "rdp.warn" is how readerMouseMove recognises this picture and shows the
            // missed-day tip.
            doc->appendPicture(root, DailyReadingIcon(3), -1, TRichStart::Continue, QString(), u"rdp.warn"_s);
            doc->appendText(root, u" "_s, tsNormal, -1, TRichStart::Continue, u"-1"_s);
        }
        doc->appendText(root, d.plan->GetFriendlyTitle(), tsJump, -1, TRichStart::Continue,
                        u"qv://%1?tid=%2&popup=2&rpsid=%3"_s.arg(d.plan->ModuleID())
                            .arg(TRP_TopicID_Cal)
                            .arg(d.session.sid));
        ranges(d.session, d.plan);
    }

    // Plans without a calendar: the next unread session.
    doc->appendText(root, _rcw(u"rc_dr_rdp_no_cal"_s), tsHeading, psHeading);
    due.clear();
    for (TReadingPlan* plan : Plans(modules)) {
        if (plan->GetHasCalendar())
            continue;
        // This session is unread by definition, so the unread filter is not applied in this group;
        // sid 0 means there is no session to offer.
        TReadingPlanSession s = plan->GetNextUnreadSession();
        if (s.sid != 0)
            due.append({plan, s});
    }
    std::sort(due.begin(), due.end(), [](const TDue& a, const TDue& b) { return TitleBefore(a.plan, b.plan); });
    if (due.isEmpty())
        doc->appendText(root, _rcw(u"rc_dr_no_more"_s), tsNormal, psNormalIndented);
    const QDate today = ReadingPlanToday();
    for (const TDue& d : std::as_const(due)) {
        // The mark tells whether a reading was done today, not whether the linked session is done.
        // After today's reading the entry shows the tick while its links already lead to the next
        // session.
        mark(FIni && StoredDay(FIni, d.plan->ModuleID() + u".last.done"_s) == today);
        doc->appendText(root, d.plan->GetFriendlyTitle(), tsJump, -1, TRichStart::Continue,
                        u"qv://%1?tid=%2&popup=2&rpsid=%3"_s.arg(d.plan->ModuleID())
                            .arg(TRP_TopicID_Lst)
                            .arg(d.session.sid));
        ranges(d.session, d.plan);
    }

    // The devotionals the reader chose.
    doc->appendText(root, _rcw(u"rc_dr_dev"_s), tsHeading, psHeading);
    TModules devotionals;
    // A reading plan is kept out of this group even when it has devotional records, so it is not
    // listed twice.
    for (TModule* md : modules)
        if (!dynamic_cast<TReadingPlan*>(md) && md->GetHasDevotionRecs())
            devotionals.append(md);
    std::sort(devotionals.begin(), devotionals.end(), TitleBefore);
    bool shown = false;
    for (TModule* md : std::as_const(devotionals)) {
        // Devotionals are opt-in: one without a stored choice counts as not chosen, and without an
        // ini none is listed.
        if (!FIni || !FIni->ReadBool(INI_SECTION, md->ModuleID() + u".dev.read"_s, false))
            continue;
        int tid = 0;
        const bool unread = HasUnreadDevReadingForNow(FIni, md, tid);
        if (!unread && unreadOnly)
            continue;
        // No topic came from the first lookup, so another is made with the second argument false
        // to give the link a target. This is reached only when read entries are shown too, because
        // HasUnreadDevReadingForNow returns false whenever it leaves 0.
        if (tid == 0) {
            TTriState half = tsNA;
            const QDateTime now = DailyReadingNow();
            tid = md->GetTopicIDForDevotionalDate(now.date(), false, half, now.time().hour() < 12);
        }
        mark(!unread);
        doc->appendText(root, md->GetFriendlyTitle(), tsJump, -1, TRichStart::Continue,
                        u"qv://%1?tid=%2&popup=2"_s.arg(md->ModuleID()).arg(tid));
        shown = true;
    }
    if (!shown)
        doc->appendText(root, _rcw(u"rc_dr_no_dev"_s), tsNormal, psNormalIndented);
    block.endEditBlock();
}

// Tells whether the devotional still has something to read at this moment. TopicID is set whenever
// a topic for now is found, also when the answer is false because it was read; Init uses it for
// the link in both cases.
bool TfrmDailyReading::HasUnreadDevReadingForNow(TMemIniFile* ini, TModule* md, int& TopicID)
{
    TopicID = 0;
    if (!md || md->GetModType() == mtCmt)
        return false;
    const QDateTime now = DailyReadingNow();
    const bool morning = now.time().hour() < 12;
    TTriState half = tsNA;
    TopicID = md->GetTopicIDForDevotionalDate(now.date(), true, half, morning);
    if (TopicID == 0)
        return false;
    const QDateTime last = ini ? StoredMoment(ini, md->ModuleID() + u".dev.date"_s) : QDateTime();
    // Never opened, opened on another day, or no ini to ask: the topic counts as unread.
    if (!last.isValid() || last.date() != now.date())
        return true;
    // With tsNA one opening serves the whole day. Otherwise the halves count apart: opened at
    // 08:00 and asked at 14:00, morning is false and the stored half is true, so it is unread
    // again; asked at 11:00 both are true and it is read.
    return half != tsNA && morning != (last.time().hour() < 12);
}

// Decides at program start whether the window should open, by the mode that TfrmDROptions stores:
// 1 once a day, 2 when something is unread, 3 at every start. Any other number, such as the stored
// 4, means no. Without an ini the answer is no, and without a stored mode it is 2.
bool TfrmDailyReading::NeedToDisplay(TMemIniFile* ini, const TModules& modules)
{
    if (!ini)
        return false;
    const QDate today = ReadingPlanToday();
    switch (ini->ReadInteger(INI_SECTION, u"startup.mode"_s, 2)) {
    case 1:
        // The day is written by showEvent, so any opening of the window today, not just the one at
        // the start, answers no here.
        return StoredDay(ini, u"last.displayed"_s) != today;
    case 2: {
        // When off, plans without a calendar do not open the window, though Init still lists them.
        // When on, such a plan asks for one reading a day, however many sessions are left.
        const bool noCal = ini->ReadBool(INI_SECTION, u"startup.consider.plan.no.cal"_s, true);
        for (TModule* md : modules) {
            if (auto* plan = dynamic_cast<TReadingPlan*>(md)) {
                if (plan->GetHasCalendar()) {
                    const TReadingPlanSession s = plan->GetTodaysSession();
                    if (HasRanges(s) && !s.done)
                        return true;
                } else if (noCal && plan->GetNextUnreadSession().sid != 0 &&
                           StoredDay(ini, plan->ModuleID() + u".last.done"_s) != today) {
                    return true;
                }
                // A plan ends here, so it is never tested as a devotional as well.
                continue;
            }
            int tid = 0;
            // Only chosen devotionals count, by the same key that Init uses, so the window does
            // not open for an entry it would not list.
            if (ini->ReadBool(INI_SECTION, md->ModuleID() + u".dev.read"_s, false) && md->GetHasDevotionRecs() &&
                HasUnreadDevReadingForNow(ini, md, tid))
                return true;
        }
        return false;
    }
    case 3:
        return true;
    default:
        return false;
    }
}

// Carries out a clicked link, which has one of three forms: the "newrdp" command, a topic of a
// module, or a verse range of a plan's session. An empty or unusable tag does nothing.
void TfrmDailyReading::readerJump(const QString& tag)
{
    if (tag.isEmpty())
        return;
    const IURLData ud = ParseQvUrl(tag);
    if (ud->GetCommand().compare(u"newrdp"_s, Qt::CaseInsensitive) == 0) {
        cmdNewPlanClick();
        return;
    }
    const TModules modules = FModules ? FModules() : TModules();
    if (ud->GetIsBookLink()) {
        // The module of the link, among those loaded now.
        TModule* md = nullptr;
        const QString id = ud->GetModuleTestID();
        for (TModule* m : modules)
            if (m->ModuleID().compare(id, Qt::CaseInsensitive) == 0) {
                md = m;
                break;
            }
        if (!md)
            md = ud->GetModule();
        // GetModule may name a module outside the current list; such a link is dropped, so the
        // callback gets only modules that are in the list.
        if (!md || !modules.contains(md))
            return;
        if (md->GetHasDevotionRecs() && FIni) {
            // This moment is what HasUnreadDevReadingForNow compares later. It is stored before
            // Init so that the rebuilt list already shows the entry as read, or drops it when only
            // unread ones are shown.
            FIni->WriteString(INI_SECTION, md->ModuleID() + u".dev.date"_s,
                              DailyReadingNow().toString(u"yyyy-MM-dd hh:mm:ss"_s));
            Init();
        }
        if (OnBookTopicClick)
            OnBookTopicClick(this, md, ud->GetTopicID(), QString::fromLatin1(TRP_BKM_TODAY));
        return;
    }
    // A range of a plan's session.
    TBCVR range = ud->GetBCVR();
    // The link names no verse, so there is nothing to open.
    if (range.fBCV.isZero())
        return;
    // Whole chapters ("1.1.0", "1.1.0-1.3.0") are read from their first
    // verse to their last.
    try {
        _BCVRExpand(range);
    } catch (const std::exception&) {
        return;  // a range no Bible has
    }
    // The session keeps sid 0 unless the plan is found below. Its address goes to
    // OnBookVerseClick, so the receiver may use it only during that call and must copy what it
    // wants to keep.
    TReadingPlanSession session;
    static const QRegularExpression rpmodid(u"rpmodid=([^&]+)"_s);
    if (const QRegularExpressionMatch m = rpmodid.match(tag); m.hasMatch()) {
        for (TReadingPlan* plan : Plans(modules))
            if (plan->ModuleID() == m.captured(1)) {
                // The session is fetched now, by the link's session id, so the callback gets its
                // present state and not the one at the time the list was built.
                session = plan->GetSession(ud->GetRPSID());
                break;
            }
    }
    const int fvi = _VerseFromBCV(range.fBCV);
    // A range without an end is a single verse, so both ends get the same index.
    const int tvi = range.tBCV.isZero() ? fvi : _VerseFromBCV(range.tBCV);
    // A plan that is gone (deleted or not loaded) leaves the range to read
    // without a session.
    if (OnBookVerseClick)
        OnBookVerseClick(this, fvi, tvi, ud->GetVolume(), session.sid ? &session : nullptr);
}

// Follows the mouse over the reader: underlines the link beneath it and shows or hides the tip for
// a missed reading. The point is moved by the scroll offsets into document coordinates: y 30 in a
// view scrolled by 200 is 230.
void TfrmDailyReading::readerMouseMove(const QPoint& viewportPos)
{
    const QPointF docPos =
        viewportPos + QPointF(reader->horizontalScrollBar()->value(), reader->verticalScrollBar()->value());
    const std::optional<TRichItem> item = ReaderItemAt(reader, docPos);
    // The link under the mouse is underlined while it is there.
    if (item && item->isLink())
        SetHovered(item->position(), item->length());
    else
        SetHovered(-1, 0);

    const std::shared_ptr<ITipWindow> tip = ReaderLinkServices()->TipWindow;
    if (!tip)
        return;
    const bool overWarning =
        item && item->kind() == TRichItemKind::Picture && item->tag() == u"rdp.warn"_s;
    if (!overWarning) {
        // The tip window comes from the shared reader services, so it is hidden only if this
        // window put it up.
        if (FTipShown) {
            tip->HideMe(0);
            FTipShown = false;
        }
        return;
    }
    if (!tip->GetCanRender())
        return;
    // The warning is already on show, so it is not rendered again for every small move. Topic 1
    // with no module is the mark set below for this text.
    if (FTipShown && tip->IsVisible() && tip->CacheTID() == 1 && !tip->CacheMD)
        return;
    tip->PrepareFor(TCT_BOOK);
    TRenderTopicOptions opts;
    opts.ExtraTopMsg = _rcw(u"rc_dr_missed_day_warning"_s);
    RvBookUtil::RenderTopic(tip->Content(), tip->Content().root(), 0, nullptr, opts);
    tip->CacheMD = nullptr;
    tip->CacheVol = nullptr;
    tip->SetCacheTID(1);
    tip->DisplayMe(reader);
    FTipShown = true;
}

// Moves the underline from the old link to the new one; position -1 with length 0 means none. The
// same link again returns at once, as this runs at every mouse move.
void TfrmDailyReading::SetHovered(int position, int length)
{
    if (position == FHoverPos && length == FHoverLen)
        return;
    TRichDoc* doc = reader->Document();
    const auto underline = [doc](int from, int len, bool on) {
        // Skips "none" and any range that would run past the end of the document, where a cursor
        // position would be invalid.
        if (!doc || from < 0 || len <= 0 || from + len > doc->characterCount())
            return;
        QTextCursor c(doc);
        c.setPosition(from);
        c.setPosition(from + len, QTextCursor::KeepAnchor);
        // Only the underline is set in this format, and merging leaves the link's colour, size and
        // target alone.
        QTextCharFormat f;
        f.setFontUnderline(on);
        c.mergeCharFormat(f);
    };
    underline(FHoverPos, FHoverLen, false);
    FHoverPos = position;
    FHoverLen = length;
    underline(FHoverPos, FHoverLen, true);
}

bool TfrmDailyReading::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == reader->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            readerMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            // The event still goes on to the reader, which needs the moves for selecting text with
            // the mouse.
            break;
        case QEvent::Leave:
            // No further move arrives once the mouse has left, so the underline and the tip must
            // be cleared here.
            SetHovered(-1, 0);
            if (FTipShown)
                if (const auto tip = ReaderLinkServices()->TipWindow) {
                    tip->HideMe(0);
                    FTipShown = false;
                }
            break;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            // A release that ends a selection is not a click on a link, even when it falls on one.
            if (me->button() != Qt::LeftButton || reader->textCursor().hasSelection())
                break;
            const QPointF docPos = me->position() + QPointF(reader->horizontalScrollBar()->value(),
                                                            reader->verticalScrollBar()->value());
            if (const std::optional<TRichItem> item = ReaderItemAt(reader, docPos); item && item->isLink()) {
                if (FTipShown)
                    if (const auto tip = ReaderLinkServices()->TipWindow) {
                        tip->HideMe(300);
                        FTipShown = false;
                    }
                // The document may be rebuilt by the jump: the tag is copied.
                const QString tag = item->tag();
                readerJump(tag);
                // The release stops here and does not reach the reader, whose text the jump may
                // just have replaced.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmDailyReading::showEvent(QShowEvent* e)
{
    // A spontaneous event comes from the window system, as when a minimised window is restored.
    // The position, the date and the list are then left as they are.
    if (!e->spontaneous()) {
        if (FIni) {
            LoadFormPosition(this, FIni, INI_SECTION, false);
            // NeedToDisplay compares this day in mode 1.
            FIni->WriteString(INI_SECTION, u"last.displayed"_s, DayText(ReadingPlanToday()));
        }
        lblDate->setText(QLocale().toString(ReadingPlanToday(), QLocale::LongFormat));
        Init();
    }
    QDialog::showEvent(e);
}

void TfrmDailyReading::hideEvent(QHideEvent* e)
{
    // Minimising is spontaneous and saves nothing; closing or hiding the window stores the filter
    // choice and the position that the next showing loads.
    if (!e->spontaneous() && FIni) {
        FIni->WriteBool(INI_SECTION, u"show.unread.only"_s, chkUnreadOnly->isChecked());
        SaveFormPosition(this, FIni, INI_SECTION);
    }
    SetHovered(-1, 0);
    QDialog::hideEvent(e);
}

void TfrmDailyReading::chkUnreadOnlyClick() { Init(); }

// The dialog saves nothing on accept, so cmdOKClick is called here once exec has returned.
// ApplyOnTop runs after Cancel as well, where it finds the flag unchanged and does nothing.
void TfrmDailyReading::cmdOptionsClick()
{
    TfrmDROptions dlg(this);
    dlg.Init(FIni, INI_SECTION);
    if (dlg.exec() == QDialog::Accepted)
        dlg.cmdOKClick();
    ApplyOnTop();
}

// Brings the window's flag in line with the stored choice. An equal flag returns early, which
// spares the window from being hidden and shown for nothing.
void TfrmDailyReading::ApplyOnTop()
{
    const bool onTop = FIni && FIni->ReadBool(INI_SECTION, u"ontop"_s, false);
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Both values must be taken before the flag changes, because afterwards the window is hidden
    // and would count as not shown.
    const bool shown = isVisible();
    const QRect place = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing the flags hides a window; it comes back where it was.
    if (shown) {
        setGeometry(place);
        show();
    }
}

void TfrmDailyReading::cmdChooseDevClick()
{
    TfrmChooseDevotionals dlg(FIni, FModules ? FModules() : TModules(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The choices must be in the ini before Init runs, since it reads them from there.
    dlg.cmdOKClick();
    Init();
}

void TfrmDailyReading::cmdNewPlanClick()
{
    // The call is queued, so the click handling, which may come from readerJump inside the event
    // filter, has returned before the callback opens anything. If the window is destroyed
    // meanwhile, the queued call is dropped.
    if (OnNewReadingPlan)
        QMetaObject::invokeMethod(this, [this] {
            // Tested again because the callback may have been cleared between the click and this
            // call.
            if (OnNewReadingPlan)
                OnNewReadingPlan();
        }, Qt::QueuedConnection);
}

// ---- TfrmDROptions ----

TfrmDROptions::TfrmDROptions(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmDROptions"_s);
    setWindowTitle(u"Daily Reading startup options"_s);
    auto* box = new QVBoxLayout(this);
    // The four radio buttons have this group as their parent, which makes them exclude each other
    // without a button group.
    auto* group = new QGroupBox(this);
    group->setObjectName(u"grpStartup"_s);
    auto* modes = new QVBoxLayout(group);
    rbOnceADay = new QRadioButton(u"Show once a day"_s, group);
    rbOnceADay->setObjectName(u"rbOnceADay"_s);
    rbUnread = new QRadioButton(u"Show if there is an unread scheduled reading"_s, group);
    rbUnread->setObjectName(u"rbUnread"_s);
    chkConsiderNoCal = new QCheckBox(u"Consider a single reading per day for plans with no calendar"_s, group);
    chkConsiderNoCal->setObjectName(u"chkConsiderNoCal"_s);
    rbEveryStart = new QRadioButton(u"Show every time the program starts"_s, group);
    rbEveryStart->setObjectName(u"rbEveryStart"_s);
    rbNever = new QRadioButton(u"Never show on program startup"_s, group);
    rbNever->setObjectName(u"rbNever"_s);
    modes->addWidget(rbOnceADay);
    modes->addWidget(rbUnread);
    auto* indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(chkConsiderNoCal);
    modes->addLayout(indent);
    modes->addWidget(rbEveryStart);
    modes->addWidget(rbNever);
    box->addWidget(group);
    chkOnTop = new QCheckBox(u"Keep the 'Daily Readings' dialog above other windows"_s, this);
    chkOnTop->setObjectName(u"chkOnTop"_s);
    box->addWidget(chkOnTop);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(u"buttons"_s);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"cmdOK"_s);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"cmdCancel"_s);
    box->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The extra option belongs to the unread mode only, so it can be changed just while that
    // button is chosen.
    connect(rbUnread, &QRadioButton::toggled, chkConsiderNoCal, &QWidget::setEnabled);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();
}

// Fills the controls from the ini and remembers where cmdOKClick writes; it must run before the
// dialog is shown. Without an ini the defaults appear, and a mode other than 1, 2 or 3 selects
// "never".
void TfrmDROptions::Init(TMemIniFile* ini, const QString& IniSection)
{
    FIni = ini;
    FSection = IniSection;
    const int mode = ini ? ini->ReadInteger(IniSection, u"startup.mode"_s, 2) : 2;
    QRadioButton* chosen = mode == 1 ? rbOnceADay : mode == 2 ? rbUnread : mode == 3 ? rbEveryStart : rbNever;
    chosen->setChecked(true);
    chkConsiderNoCal->setChecked(ini ? ini->ReadBool(IniSection, u"startup.consider.plan.no.cal"_s, true) : true);
    chkOnTop->setChecked(ini ? ini->ReadBool(IniSection, u"ontop"_s, false) : false);
    // Needed beside the toggled connection: if mode 1 is stored, rbUnread goes from unchecked to
    // unchecked, no signal comes, and the box would stay enabled.
    chkConsiderNoCal->setEnabled(rbUnread->isChecked());
}

// Writes all three settings, the extra option also while it is greyed out, so it is kept for a
// return to the unread mode. Without an ini nothing is saved.
void TfrmDROptions::cmdOKClick()
{
    if (!FIni)
        return;
    const int mode = rbOnceADay->isChecked() ? 1 : rbUnread->isChecked() ? 2 : rbEveryStart->isChecked() ? 3 : 4;
    FIni->WriteInteger(FSection, u"startup.mode"_s, mode);
    FIni->WriteBool(FSection, u"startup.consider.plan.no.cal"_s, chkConsiderNoCal->isChecked());
    FIni->WriteBool(FSection, u"ontop"_s, chkOnTop->isChecked());
}

// ---- TfrmChooseDevotionals ----

TfrmChooseDevotionals::TfrmChooseDevotionals(TMemIniFile* ini, const TModules& modules, QWidget* parent)
    : QDialog(parent), FIni(ini)
{
    setObjectName(u"frmChooseDevotionals"_s);
    setWindowTitle(u"Choose Devotionals"_s);
    resize(420, 320);
    auto* box = new QVBoxLayout(this);
    lstDevotionals = new QListWidget(this);
    lstDevotionals->setObjectName(u"lstDevotionals"_s);
    box->addWidget(lstDevotionals, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(u"buttons"_s);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"cmdOK"_s);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(u"cmdCancel"_s);
    box->addWidget(buttons);
    new TSizeGripXP(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();

    // The same test as in Init, so the dialog offers exactly the kind of module that the window
    // can list.
    for (TModule* md : modules)
        if (!dynamic_cast<TReadingPlan*>(md) && md->GetHasDevotionRecs())
            FModules.append(md);
    // Sorting must come before the rows are made: row i stands for FModules[i], and cmdOKClick
    // relies on that.
    std::sort(FModules.begin(), FModules.end(), TitleBefore);
    const int rowHeight = QFontMetrics(lstDevotionals->font()).height() + 4;
    for (TModule* md : std::as_const(FModules)) {
        // Giving the list as parent appends the item and hands it over to the list, which deletes
        // it.
        auto* item = new QListWidgetItem(md->GetFriendlyTitleWithAuthor(), lstDevotionals);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        const bool chosen = ini && ini->ReadBool(TfrmDailyReading::INI_SECTION, md->ModuleID() + u".dev.read"_s, false);
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(QSize(0, rowHeight));
    }
}

// Stores the tick of each row under its module's id, false as well as true, so that clearing a
// tick removes the devotional from the window. Modules that are not in the list keep their stored
// choice.
void TfrmChooseDevotionals::cmdOKClick()
{
    if (!FIni)
        return;
    for (int i = 0; i < lstDevotionals->count() && i < FModules.size(); ++i)
        FIni->WriteBool(TfrmDailyReading::INI_SECTION, FModules[i]->ModuleID() + u".dev.read"_s,
                        lstDevotionals->item(i)->checkState() == Qt::Checked);
}
