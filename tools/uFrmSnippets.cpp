/*
 * Keeps a list of named text snippets in one section of the configuration and inserts them,
 * expanded, into a text editor. The grid mirrors that section: adding, updating and deleting write
 * to the configuration first or alongside and then reload the grid, sorted. On insertion the
 * stored text goes through ExpandSnippet, which resolves escapes and then hands each placeholder
 * to FormatDateTimeText. The same section also holds the window's bookkeeping and the recently
 * used names, so loading and name checks must tell those keys from snippets. The target editor has
 * to be set, by ShowManager or the two-argument SnippetInject, before anything can be inserted.
 */
#include "uFrmSnippets.h"

#include "bsPolyglotUn.h"
#include "qvBookEditing.h"
#include "qvConst.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvQtColors.h"

#include <QAction>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The pointer clears itself when the window is destroyed, for example together with its owner, so
// frmSnippets then makes a new window and FreeSnippetsManager has nothing to delete.
QPointer<TfrmSnippets> g_frmSnippets;

// The first character of a locale's picture that is not a letter: its
// date or time separator.
QString SeparatorOf(const QString& picture, const QString& fallback)
{
    // Apostrophes and spaces are passed over because they quote or space the picture: "dd.MM.yyyy"
    // gives "." and "HH:mm" gives ":". A picture with no separator gives the fallback.
    for (QChar c : picture)
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return QString(c);
    return fallback;
}

QString LongTimeFormat(const QLocale& locale)
{
    // Qt's long time names the time zone; the classic long time does not.
    QString f = locale.timeFormat(QLocale::LongFormat);
    // The run of "t" must stand as a word of its own, and the spaces before it go too: "h:mm:ss AP
    // t" becomes "h:mm:ss AP".
    static const QRegularExpression zone(u"\\s*\\bt+\\b"_s);
    return f.remove(zone).trimmed();
}

// Fills with zeros on the left and never shortens: 5 at width 2 gives "05", while 123 at width 2
// stays "123".
QString Pad(int n, int width) { return QString::number(n).rightJustified(width, u'0'); }

// The skin's header: its colour running down to that colour brightened,
// the text centred.
void PaintSkinHeader(QPainter* p, const QRect& rect, const QString& text)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, ToQColor(g_clSknHeaderNormal));
    g.setColorAt(1, ToQColor(GlobalSkins::Lighten(g_clSknHeaderNormal, 90)));
    p->fillRect(rect, g);
    p->setPen(ToQColor(g_clSknHeaderNormalText));
    p->drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// The grid's header row in the skin's header colours.
class TSnippetGridHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        // The painter is shared with the sections painted next, so the pen set for this one must
        // not leak out.
        p->save();
        PaintSkinHeader(p, rect, model()->headerData(logicalIndex, orientation()).toString());
        p->restore();
    }
};

// The cells: the "#" column as a header, the others in the skin's list
// colours (hot for the selected row), one line from 8 pixels in, centred
// in height.
class TSnippetGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        p->save();
        if (index.column() == 0) {
            PaintSkinHeader(p, option.rect, text);
        } else {
            // Everything in the cell is painted here without the base class, so the selection
            // shows only through these two colour pairs.
            const bool hot = option.state.testFlag(QStyle::State_Selected);
            p->fillRect(option.rect, ToQColor(hot ? g_clSknListHot : g_clSknListNormal));
            p->setPen(ToQColor(hot ? g_clSknListHotText : g_clSknListNormalText));
            const QRect r = option.rect.adjusted(8, 0, 0, 0);
            p->setFont(option.font);
            // The text is shortened to the width left after the indent: in a column of 200 pixels
            // it gets 192, and a longer text ends in an ellipsis.
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        option.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
        }
        p->restore();
    }
};

}  // namespace

// Walks the format once from left to right, ignoring case. A run of the same letter is one
// specifier whose length picks the form, quoted text is copied without its quotes, and characters
// that mean nothing here are copied as they stand. For 5 March 2024, "d mmm yy" gives the day as
// "5", the locale's short month name and "24".
QString FormatDateTimeText(const QString& format, const QDateTime& dt, const QLocale& locale)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    const QString lower = format.toLower();
    // Any am/pm specifier makes the hours those of a 12-hour clock.
    const bool twelve = lower.contains(u"am/pm"_s) || lower.contains(u"a/p"_s) || lower.contains(u"ampm"_s);
    const bool pm = t.hour() >= 12;
    QString out;
    // Holds the last letter specifier, which decides whether an "m" means minutes or a month.
    // Quoted text and separators leave it alone, so "h:mm" still finds the "h" behind the colon.
    QChar lastToken;
    qsizetype i = 0;
    // Counts how many characters from i onwards equal c when lowered. c must be the lowered
    // character at i, which makes the count at least 1 and so guarantees that the main loop moves
    // on.
    const auto run = [&](QChar c) {
        qsizetype n = 0;
        while (i + n < format.size() && format.at(i + n).toLower() == c)
            ++n;
        return n;
    };
    while (i < format.size()) {
        const QChar ch = format.at(i);
        const QChar c = ch.toLower();
        if (ch == u'"' || ch == u'\'') {
            const qsizetype end = format.indexOf(ch, i + 1);
            // A quote that is never closed takes the rest of the format as literal text, since a
            // length of -1 makes mid run to the end.
            out += format.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        // The longer markers are compared with the text ahead before the letter is treated as a
        // plain character, because a run of equal letters could not recognise "am/pm".
        if (c == u'a') {
            if (lower.mid(i, 5) == u"am/pm"_s) {
                // The marker is cut out of the format itself and so keeps its spelling: at 15:00
                // "AM/PM" gives "PM" and "am/pm" gives "pm". Only "ampm" takes the locale's own
                // words.
                out += format.mid(pm ? i + 3 : i, 2);
                i += 5;
            } else if (lower.mid(i, 3) == u"a/p"_s) {
                out += format.mid(pm ? i + 2 : i, 1);
                i += 3;
            } else if (lower.mid(i, 4) == u"ampm"_s) {
                out += pm ? locale.pmText() : locale.amText();
                i += 4;
            } else {
                out += ch;
                ++i;
            }
            lastToken = u'a';
            continue;
        }
        const qsizetype n = run(c);
        QChar token = c;
        switch (c.unicode()) {
        case u'y':
            // One or two letters give the last two digits, three or more the whole year: 2024
            // becomes "24" or "2024".
            out += n <= 2 ? Pad(d.year() % 100, 2) : Pad(d.year(), 4);
            break;
        case u'm':
            // An "m" whose preceding specifier is an hour means minutes. It is then remembered as
            // "n", so a further "m" is a month again: at 9:05 in March "h:mm m" gives 9, 05 and 3.
            if (lastToken == u'h') {
                out += n == 1 ? QString::number(t.minute()) : Pad(t.minute(), 2);
                token = u'n';
            } else if (n == 1) {
                out += QString::number(d.month());
            } else if (n == 2) {
                out += Pad(d.month(), 2);
            } else {
                out += locale.monthName(d.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            }
            break;
        // One and two letters give the day's number, three and four the weekday's name, five the
        // short date and six or more the long date.
        case u'd':
            if (n == 1)
                out += QString::number(d.day());
            else if (n == 2)
                out += Pad(d.day(), 2);
            else if (n == 3 || n == 4)
                out += locale.dayName(d.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            else if (n == 5)
                out += locale.toString(d, QLocale::ShortFormat);
            else
                out += locale.toString(d, QLocale::LongFormat);
            break;
        case u'h': {
            // On a 12-hour clock the remainder 0 is written as 12: 0:07 and 12:07 both have hour
            // 12, and 13:07 has hour 1. On a 24-hour clock the hour stays 0 to 23.
            const int h = twelve ? (t.hour() % 12 == 0 ? 12 : t.hour() % 12) : t.hour();
            out += n == 1 ? QString::number(h) : Pad(h, 2);
            break;
        }
        case u'n':
            out += n == 1 ? QString::number(t.minute()) : Pad(t.minute(), 2);
            break;
        case u's':
            out += n == 1 ? QString::number(t.second()) : Pad(t.second(), 2);
            break;
        case u'z':
            // Fewer than three letters leave the milliseconds unpadded: 7 gives "7" for "z" and
            // "007" for "zzz".
            out += n < 3 ? QString::number(t.msec()) : Pad(t.msec(), 3);
            break;
        case u't':
            out += n == 1 ? locale.toString(t, QLocale::ShortFormat) : locale.toString(t, LongTimeFormat(locale));
            break;
        case u'c':
            out += locale.toString(d, QLocale::ShortFormat) + u' ' + locale.toString(t, LongTimeFormat(locale));
            break;
        case u'/':
            // The slash stands for the locale's own date separator, so "d/m" comes out as "5.3"
            // where short dates are written with dots. A repeated slash repeats the separator.
            out += SeparatorOf(locale.dateFormat(QLocale::ShortFormat), u"/"_s).repeated(n);
            break;
        case u':':
            out += SeparatorOf(locale.timeFormat(QLocale::ShortFormat), u":"_s).repeated(n);
            break;
        default:
            out += format.mid(i, n);
            break;
        }
        // Only letters name the token before: "h:mm" is hours and minutes.
        if (c.isLetter())
            lastToken = token;
        // The whole run is consumed at once, whatever its length, so a long run is never read as
        // several shorter specifiers.
        i += n;
    }
    return out;
}

// Turns a stored snippet into the text to insert. The same moment is used for all its
// placeholders, so a date and a time in one snippet cannot disagree when midnight passes in
// between.
QString ExpandSnippet(const QString& vSnippet, const QDateTime& now, const QLocale& locale)
{
    QString text = vSnippet;
    // The escapes are resolved before the placeholders are looked for; only then does a line break
    // stand in the text and keep a percent sign on one line from pairing with one on the next.
    text.replace(u"\\n"_s, u"\r\n"_s);
    text.replace(u"\\r"_s, u"\n"_s);
    text.replace(u"\\t"_s, u"\t"_s);
    // One pass over the placeholders: what a placeholder becomes is never
    // read again as a placeholder or as a pattern.
    // A placeholder stays on its line: "50% off\nthen 20%" holds none.
    static const QRegularExpression placeholder(u"%(.*?)%"_s);
    QString out;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        // Two percent signs with nothing between them are kept as they are. For "On %d%!" on the
        // 5th, the text before the match gives "On ", the placeholder gives "5", and the rest
        // after the loop gives "!".
        out += m.capturedLength(1) > 0 ? FormatDateTimeText(m.captured(1), now, locale) : m.captured(0);
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

// ---- The window ----

TfrmSnippets::TfrmSnippets(TMemIniFile* ini, QWidget* parent) : QDialog(parent), FIni(ini)
{
    setObjectName(u"frmSnippets"_s);
    setWindowTitle(u"Insert Manager"_s);
    setMinimumSize(300, 400);
    auto* box = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    box->addLayout(top, 1);

    auto* left = new QVBoxLayout;
    top->addLayout(left, 1);
    grdSnippets = new QTableWidget(kMaxSnippets, 3, this);
    grdSnippets->setObjectName(u"grdSnippets"_s);
    grdSnippets->verticalHeader()->hide();
    grdSnippets->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdSnippets->setSelectionMode(QAbstractItemView::SingleSelection);
    grdSnippets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSnippets->setWordWrap(false);
    // The header must be replaced before the column widths and resize modes below are set, because
    // the header view holds them and a later replacement would lose them.
    grdSnippets->setHorizontalHeader(new TSnippetGridHeader(Qt::Horizontal, grdSnippets));
    grdSnippets->setItemDelegate(new TSnippetGridDelegate(grdSnippets));
    grdSnippets->verticalHeader()->setDefaultSectionSize(
        QFontMetrics(grdSnippets->font()).size(Qt::TextSingleLine, u"Wq"_s).height() + 8);
    // "#" keeps 28 pixels; the description and the value share the rest.
    grdSnippets->setColumnWidth(0, 28);
    grdSnippets->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    grdSnippets->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grdSnippets->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Every cell gets its item here, so the code that fills, clears and reads the grid can use
    // item() without checking for null.
    for (int r = 0; r < kMaxSnippets; ++r) {
        auto* number = new QTableWidgetItem(QString::number(r + 1));
        number->setTextAlignment(Qt::AlignCenter);
        grdSnippets->setItem(r, 0, number);
        grdSnippets->setItem(r, 1, new QTableWidgetItem);
        grdSnippets->setItem(r, 2, new QTableWidgetItem);
    }
    left->addWidget(grdSnippets, 1);
    auto* form = new QFormLayout;
    edtDescr = new QLineEdit(this);
    edtDescr->setObjectName(u"edtDescr"_s);
    edtValue = new QLineEdit(this);
    edtValue->setObjectName(u"edtValue"_s);
    form->addRow(u"Description:"_s, edtDescr);
    form->addRow(u"Insert Value:"_s, edtValue);
    left->addLayout(form);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    const auto button = [this](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // In a dialog, push buttons are automatic defaults unless told otherwise; without this,
        // Enter in one of the two text fields would press a button.
        b->setAutoDefault(false);
        return b;
    };
    cmdAdd = button(u"cmdAdd"_s, u"Add"_s);
    cmdUpdate = button(u"cmdUpdate"_s, u"Update"_s);
    cmdDelete = button(u"cmdDelete"_s, u"Delete..."_s);
    cmdSymbols = button(u"cmdSymbols"_s, u"Symbols"_s);
    cmdHelp = button(u"cmdHelp"_s, u"Help"_s);
    for (QPushButton* b : {cmdAdd, cmdUpdate, cmdDelete, cmdSymbols, cmdHelp})
        right->addWidget(b);
    right->addStretch(1);
    // Its text is the help; translations reach it by its name.
    auto* lblHelp = new QLabel(this);
    lblHelp->setObjectName(u"lblHelp"_s);
    lblHelp->setText(
        u"Placeholders between two percent signs become the moment of insertion:\n"
        "%dd% day, %mm% month, %yyyy% year, %dddd% weekday, %mmmm% month name,\n"
        "%ddddd% short date, %dddddd% long date, %hh% hour, %nn% minutes, %ss% seconds,\n"
        "%t% short time, %tt% long time, %h:nn am/pm% time with am or pm.\n"
        "\\n starts a new line, \\t inserts a tab."_s);
    // The label is never shown. It stays a child of the window so that cmdHelpClick can find it by
    // name and put its text in a message.
    lblHelp->hide();

    auto* bottom = new QHBoxLayout;
    cmdInsert = button(u"cmdInsert"_s, u"&Insert"_s);
    cmdClose = button(u"cmdClose"_s, u"Close"_s);
    bottom->addStretch(1);
    bottom->addWidget(cmdInsert);
    bottom->addWidget(cmdClose);
    box->addLayout(bottom);

    BuildSymbolsMenu();
    cmdSymbols->setMenu(popSymbols);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();
    // The grid's headers are messages, not names of the window's parts.
    grdSnippets->setHorizontalHeaderLabels({u"#"_s, _rcw(u"rc_snip_descr"_s), _rcw(u"rc_snip_value"_s)});

    connect(cmdAdd, &QPushButton::clicked, this, &TfrmSnippets::cmdAddClick);
    connect(cmdUpdate, &QPushButton::clicked, this, &TfrmSnippets::cmdUpdateClick);
    connect(cmdDelete, &QPushButton::clicked, this, &TfrmSnippets::cmdDeleteClick);
    connect(cmdInsert, &QPushButton::clicked, this, &TfrmSnippets::cmdInsertClick);
    connect(cmdHelp, &QPushButton::clicked, this, &TfrmSnippets::cmdHelpClick);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    // Both signals are needed: the first follows the keyboard and a change of row, the second also
    // answers a click on the cell that is already current, which puts the stored text back into
    // the fields.
    connect(grdSnippets, &QTableWidget::currentCellChanged, this, [this] { RowChosen(); });
    connect(grdSnippets, &QTableWidget::cellClicked, this, [this] { RowChosen(); });
    connect(grdSnippets, &QTableWidget::cellDoubleClicked, this, &TfrmSnippets::cmdInsertClick);
    connect(edtDescr, &QLineEdit::textChanged, this, &TfrmSnippets::UpdateButtons);
    connect(edtValue, &QLineEdit::textChanged, this, &TfrmSnippets::UpdateButtons);
    // No row or text has changed yet, so nothing else would have set the buttons' first state.
    UpdateButtons();
}

TfrmSnippets::~TfrmSnippets() = default;

// Builds the menu that helps to write a value. An entry does not insert into the target editor but
// into the value field, where it replaces the selected text or goes in at the cursor, and the
// field's change signal then refreshes the buttons.
void TfrmSnippets::BuildSymbolsMenu()
{
    popSymbols = new QMenu(this);
    popSymbols->setObjectName(u"popSymbols"_s);
    const auto add = [this](QMenu* menu, const QString& text, const QString& inserted) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, [this, inserted] { edtValue->insert(inserted); });
        return a;
    };
    QMenu* calendar = popSymbols->addMenu(u"Calendar"_s);
    QMenu* years = calendar->addMenu(u"Years"_s);
    add(years, u"Year As A Two-Digit Number (00-99)"_s, u"%yy%"_s);
    add(years, u"Year As A Four-Digit Number"_s, u"%yyyy%"_s);
    QMenu* months = calendar->addMenu(u"Months"_s);
    add(months, u"Month Without A Leading Zero (1-12)"_s, u"%m%"_s);
    add(months, u"Month With A Leading Zero (01-12)"_s, u"%mm%"_s);
    add(months, u"Month As An Abbreviation (Jan-Dec)"_s, u"%mmm%"_s);
    add(months, u"Month Full Name (January-December)"_s, u"%mmmm%"_s);
    QMenu* days = calendar->addMenu(u"Days"_s);
    add(days, u"Day Without A Leading Zero (1-31)"_s, u"%d%"_s);
    add(days, u"Day With A Leading Zero (01-31)"_s, u"%dd%"_s);
    add(days, u"Day As An Abbreviation (Sun-Sat)"_s, u"%ddd%"_s);
    add(days, u"Day As A Full Name (Sunday-Saturday)"_s, u"%dddd%"_s);
    add(calendar, u"System Date Short"_s, u"%ddddd%"_s);
    add(calendar, u"System Date Long"_s, u"%dddddd%"_s);
    QMenu* clock = popSymbols->addMenu(u"Clock"_s);
    QMenu* hours = clock->addMenu(u"Hours"_s);
    add(hours, u"Hour Without A Leading Zero (0-23)"_s, u"%h%"_s);
    add(hours, u"Hour With A Leading Zero (00-23)"_s, u"%hh%"_s);
    // "Minutes" and "Seconds" insert the two-digit form themselves and
    // offer both forms below.
    QMenu* minutes = clock->addMenu(u"Minutes"_s);
    add(minutes, u"Minutes"_s, u"%nn%"_s);
    add(minutes, u"Minute Without A Leading Zero (0-59)"_s, u"%n%"_s);
    add(minutes, u"Minute With A Leading Zero (00-59)"_s, u"%nn%"_s);
    QMenu* seconds = clock->addMenu(u"Seconds"_s);
    add(seconds, u"Seconds"_s, u"%ss%"_s);
    add(seconds, u"Second Without A Leading Zero (0-59)"_s, u"%s%"_s);
    add(seconds, u"Second With A Leading Zero (00-59)"_s, u"%ss%"_s);
    add(clock, u"System Time Short"_s, u"%t%"_s);
    add(clock, u"System Time Long"_s, u"%tt%"_s);
    add(clock, u"System Time  am/pm"_s, u"%h:nn am/pm%"_s);
    add(clock, u"am/pm"_s, u"%am/pm%"_s);
    add(clock, u"a/p"_s, u"%a/p%"_s);
    add(clock, u"ampm"_s, u"%ampm%"_s);
    QMenu* misc = popSymbols->addMenu(u"Misc."_s);
    // This inserts the two characters backslash and "n", not a real line break, which
    // IsSnippetValueValid would refuse. ExpandSnippet turns them into a break on insertion.
    add(misc, u"New Line"_s, u"\\n"_s);
    add(misc, u"Tab Char"_s, u"\\t"_s);
}

// Tells the keys that share the section with the snippets from the snippets themselves, by their
// first four characters in any case: "MRU.1" and "pos.x" are bookkeeping, "Position" is a snippet.
bool TfrmSnippets::IsBookkeepingKey(const QString& key)
{
    const QString head = key.left(4).toLower();
    return head == u"pos."_s || head == u"mru."_s;
}

// Keeps up to three names of recently used snippets, newest first. With "A", "B" and "C" stored,
// using "B" gives "B", "A", "C", and using "D" gives "D", "A", "B", so the oldest drops out. With
// an empty name nothing is reordered and only the entries without a snippet are removed.
void TfrmSnippets::MenuFavs(TMemIniFile* ini, const QString& name)
{
    if (!ini)
        return;
    QStringList list;
    if (!name.isEmpty())
        list.append(name);
    for (int i = 1; i <= 3; ++i) {
        const QString key = u"MRU."_s + QString::number(i);
        const QString mru = ini->ReadString(INI_SECTION, key, QString());
        // An entry counts as alive only while the section still has a value that is not empty
        // under the name it refers to, so a deleted or renamed snippet leaves the list here.
        const bool exists = !mru.isEmpty() && !ini->ReadString(INI_SECTION, mru, QString()).isEmpty();
        if (!exists)
            ini->DeleteKey(INI_SECTION, key);
        // Closing the manager (no name) only drops what is gone.
        else if (!list.contains(mru) && !name.isEmpty())
            list.append(mru);
    }
    for (int i = 0; i < std::min<qsizetype>(3, list.size()); ++i)
        ini->WriteString(INI_SECTION, u"MRU."_s + QString::number(i + 1), list.at(i));
}

// The editor given here also becomes the target for later insertions. The list of recent names is
// not touched on this path.
void TfrmSnippets::SnippetInject(QTextEdit* rve, const QString& vSnippet)
{
    FTarget = rve;
    SnippetInject(vSnippet, false);
}

void TfrmSnippets::SnippetInject(const QString& vSnippet, bool Local)
{
    // A snippet chosen in the window moves to the front of the recent names before the target is
    // checked, so this happens even when the editor is missing or read-only.
    if (Local)
        MenuFavs(FIni, RowName(CurrentRow()));
    if (!FTarget || FTarget->isReadOnly())
        return;
    // The editor's paragraphs end at a line feed; CR LF is one line break.
    QString text = ExpandSnippet(vSnippet, QDateTime::currentDateTime());
    text.replace(u"\r\n"_s, u"\n"_s);
    // The cursor is a copy but works on the editor's document. Text selected in the editor is
    // replaced.
    FTarget->textCursor().insertText(text);
}

// The target must be set before the dialog runs, since the Insert button and a double click in the
// grid use it while the dialog is open.
void TfrmSnippets::ShowManager(QTextEdit* rve)
{
    FTarget = rve;
    FormShow();
    ExecEditDialog(*this);
}

void TfrmSnippets::FormShow()
{
    LoadFormPosition(this, FIni, INI_SECTION, false);
    LoadSnippets(FIni, false);
    RowChosen();
}

void TfrmSnippets::done(int r)
{
    // The position is saved before the base class hides the window. The Close button and Escape
    // both arrive here through reject, so they save it as well.
    SaveFormPosition(this, FIni, INI_SECTION);
    MenuFavs(FIni, QString());
    QDialog::done(r);
}

// Empties the name and the value of each row; the numbers in the first column stay.
void TfrmSnippets::ClearGrid()
{
    for (int r = 0; r < kMaxSnippets; ++r) {
        grdSnippets->item(r, 1)->setText(QString());
        grdSnippets->item(r, 2)->setText(QString());
    }
}

// Fills the grid from the section and is called again after each change to it. Without a
// configuration the grid is left empty. Reset erases the whole section first, which takes the
// recent names with it as well as the snippets.
void TfrmSnippets::LoadSnippets(TMemIniFile* ini, bool reset)
{
    ClearGrid();
    if (!ini)
        return;
    if (reset)
        ini->EraseSection(INI_SECTION);
    QStringList lines;
    for (const QString& line : ini->ReadSectionValues(INI_SECTION))
        if (!IsBookkeepingKey(line.section(u'=', 0, 0)))
            lines.append(line);
    // Whole "name=value" lines are compared without regard to case, and the stable sort leaves
    // lines that compare equal in the order of the file.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Lines beyond the grid's capacity are not shown but stay in the configuration.
    for (int r = 0; r < std::min<qsizetype>(kMaxSnippets, lines.size()); ++r) {
        grdSnippets->item(r, 1)->setText(lines.at(r).section(u'=', 0, 0));
        // Only the first "=" separates name and value, so the value may contain more of them:
        // "sum=a=b" gives the name "sum" and the value "a=b".
        grdSnippets->item(r, 2)->setText(lines.at(r).section(u'=', 1));
    }
    // The message already appears when the last row is filled, not only when a snippet no longer
    // fits.
    if (lines.size() >= kMaxSnippets)
        ShowMessageW(_rcw(u"rc_snip_maxsnips"_s), MB_OK | MB_ICONINFORMATION, this);
    UpdateButtons();
}

// Rows are counted from 1 here, as in the "#" column, and the grid from 0. A row outside the
// range, including the 0 of CurrentRow, gives an empty name, which callers take as "no snippet
// here".
QString TfrmSnippets::RowName(int row) const
{
    return row >= 1 && row <= kMaxSnippets ? grdSnippets->item(row - 1, 1)->text() : QString();
}

QString TfrmSnippets::RowValue(int row) const
{
    return row >= 1 && row <= kMaxSnippets ? grdSnippets->item(row - 1, 2)->text() : QString();
}

// Qt reports -1 when no cell is current, so the result is then 0, which RowName and RowValue
// answer with an empty text.
int TfrmSnippets::CurrentRow() const { return grdSnippets->currentRow() + 1; }

void TfrmSnippets::SelectRow(int row)
{
    grdSnippets->setCurrentCell(row - 1, 1);
    // Called directly because the grid sends no signal when the cell was current already.
    RowChosen();
}

void TfrmSnippets::RowChosen()
{
    const int row = CurrentRow();
    // With no current row the fields keep what was typed. An empty row clears them, ready for a
    // new snippet.
    if (row >= 1) {
        edtDescr->setText(RowName(row));
        edtValue->setText(RowValue(row));
    }
    UpdateButtons();
}

bool TfrmSnippets::IsSnippetNameValid(const QString& name)
{
    // The name is a key of the configuration file: "=" would end it, a
    // line break or a leading "[" or ";" would make another line of the
    // file, and the bookkeeping keys are not snippets.
    return !name.isEmpty() && !name.contains(u'=') && !name.contains(u'\n') && !name.contains(u'\r') &&
           !name.startsWith(u'[') && !name.startsWith(u';') && !IsBookkeepingKey(name);
}

bool TfrmSnippets::IsSnippetValueValid(const QString& value)
{
    // A snippet holds a line break as the escape "\n"; a real one would
    // end the value in the file.
    return !value.contains(u'\n') && !value.contains(u'\r');
}

bool TfrmSnippets::FieldsStorable() const
{
    return IsSnippetNameValid(edtDescr->text()) && IsSnippetValueValid(edtValue->text());
}

// The current row decides what is possible: a row with a snippet allows Delete, and Update while
// the fields can be stored; an empty row, or none, allows Add, which also needs a value.
void TfrmSnippets::UpdateButtons()
{
    const bool held = !RowName(CurrentRow()).isEmpty();
    const bool storable = FieldsStorable();
    cmdUpdate->setEnabled(held && storable);
    cmdDelete->setEnabled(held);
    cmdAdd->setEnabled(!held && storable && !edtValue->text().isEmpty());
}

void TfrmSnippets::cmdAddClick()
{
    // The conditions of the button are checked again, so a direct call cannot write a line that
    // would break the section.
    if (!FIni || !FieldsStorable() || edtValue->text().isEmpty())
        return;
    FIni->WriteString(INI_SECTION, edtDescr->text(), edtValue->text());
    LoadSnippets(FIni, false);
}

void TfrmSnippets::cmdUpdateClick()
{
    const int row = CurrentRow();
    if (!FIni || RowName(row).isEmpty() || !FieldsStorable())
        return;
    // The old key goes first, because the name may have changed: renaming "Date" to "Today" would
    // otherwise leave both. Its name must be read from the grid before the next lines overwrite it
    // there.
    FIni->DeleteKey(INI_SECTION, RowName(row));
    grdSnippets->item(row - 1, 1)->setText(edtDescr->text());
    grdSnippets->item(row - 1, 2)->setText(edtValue->text());
    FIni->WriteString(INI_SECTION, edtDescr->text(), edtValue->text());
    LoadSnippets(FIni, false);
}

void TfrmSnippets::cmdDeleteClick()
{
    // The name is taken once, so the snippet named in the question is the one deleted after the
    // answer.
    const QString name = RowName(CurrentRow());
    if (!FIni || name.isEmpty())
        return;
    if (ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_snip_del_conf"_s), {name}), MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return;
    FIni->DeleteKey(INI_SECTION, name);
    ClearGrid();
    LoadSnippets(FIni, false);
}

void TfrmSnippets::cmdInsertClick() { SnippetInject(RowValue(CurrentRow()), true); }

void TfrmSnippets::cmdHelpClick()
{
    if (auto* help = findChild<QLabel*>(u"lblHelp"_s))
        ShowMessageW(help->text(), MB_OK | MB_ICONINFORMATION, this);
}

// The owner and the configuration count only on the call that makes the window; later calls return
// the existing one, which keeps those it was made with.
TfrmSnippets* frmSnippets(QWidget* owner, TMemIniFile* ini)
{
    if (!g_frmSnippets)
        g_frmSnippets = new TfrmSnippets(ini, owner);
    return g_frmSnippets;
}

// Deleting null does nothing, so this may be called when the window was never made or has already
// gone with its owner.
void FreeSnippetsManager() { delete g_frmSnippets.data(); }
