/*
 * Guides the reader through the pages of a wizard and writes a new reading plan file at the end.
 * Page 1 leads either to the passages of a custom plan or to a list of existing plans; both join
 * at the schedule page, and the last page takes the names and the path. Choices gathers the
 * controls into one value, from which the schedule functions compute days and readings for the
 * quick info, the preview and the final plan alike. showEvent resets the wizard for each use, and
 * after acceptance the caller collects the plan with TakeNewReadingPlan.
 */
#include "uFrmNewReadingPlan.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvQtColors.h"
#include "qvInfoText.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvReadingPlan.h"
#include "qvVolumeManager.h"
#include "qvVolumeRefs.h"
#include "uFrmMultiPassages.h"
#include "uFrmNewModule.h"
#include "uFrmRPPreview.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

QPointer<TfrmNewReadingPlan> frmNewReadingPlan;

namespace {

const QString kGeneral = u"general"_s;
// TakeBrowsedPath stores the folder of the last accepted path under this key, and cmdBrowseClick
// reads it back.
const QString kDefDirKey = u"new.mod.def.dir"_s;
// More lines than this tick the "actual readings" box in ParsePassages; if the reader unticks it
// again, cmdNextClick refuses to go on. Exactly 20 passages are accepted.
constexpr int kMaxPassages = 20;

// The passage sets: caption, "|", the passage lines separated by "|".
const char* const kPassageSets[] = {
    "The Entire Bible, from Genesis to Revelation|Gen-Rev",
    "The Entire Bible, mixed OT & NT passages daily|Gen-Mal|Mat-Rev",
    "Old Testament only|Gen-Mal",
    "New Testament only|Mat-Rev",
    "The Law (Pentateuch)|Gen-Deu",
    "Historical Literature|Josh-Neh",
    "Poetry and Wisdom Literature|Job-Song",
    "Major Prophets|Isa-Dan",
    "Minor Prophets|Hos-Mal",
    "Gospel & Acts|Mat-Acts",
    "General Epistles|Heb-Rev",
    "Paul's Epistles|Rom-Heb",
    "Custom",
};

// A day's place here is its bit in the weekday masks and its row in lstWeekDays: Sunday is bit 0,
// Saturday bit 6. Another order would change the meaning of both constants below.
const char* const kWeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// All seven bits: 1 + 2 + 4 + 8 + 16 + 32 + 64.
constexpr int kAllDays = 127;
// Bits 1 to 5: 2 + 4 + 8 + 16 + 32, without Sunday (1) and Saturday (64).
constexpr int kWeekdaysOnly = 62;  // Monday to Friday

// The text becomes part of HTML, so it is escaped first. The "#" address leads nowhere; it only
// makes the label emit linkActivated.
QLabel* LinkLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(u"<a href=\"#\">"_s + text.toHtmlEscaped() + u"</a>"_s, parent);
    l->setObjectName(name);
    return l;
}

// The strip over the description area: the skin's title colour at
// luminance 230 fading to white.
class TGradientStrip : public QWidget {
public:
    explicit TGradientStrip(QWidget* parent) : QWidget(parent) { setFixedHeight(6); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, ToQColor(GlobalUtils::SetLuma(g_clSknWindowTitleBar, 230)));
        g.setColorAt(1, Qt::white);
        p.fillRect(rect(), g);
    }
};

QString LongDate(const QDate& d) { return QLocale().toString(d, u"ddd, dd MMM yyyy"_s); }

// The folder lies inside root (or is root). Both are compared as real
// paths, symbolic links resolved, so a link inside root that leads elsewhere
// is outside; the comparison ignores case, as the known module folders are
// stored as given, and stops at a separator ("Books2" is not in "Books").
// A folder that does not exist is inside nothing.
bool FolderIsWithin(const QString& folder, const QString& root)
{
    if (folder.isEmpty() || root.isEmpty())
        return false;
    // An empty canonical path means that the folder does not exist.
    QString f = QFileInfo(folder).canonicalFilePath();
    QString r = QFileInfo(root).canonicalFilePath();
    if (f.isEmpty() || r.isEmpty())
        return false;
    // The root of a drive or file system already ends with a slash; adding a second one there
    // would make the prefix test fail for the folders below it.
    if (!f.endsWith(u'/'))
        f += u'/';
    if (!r.endsWith(u'/'))
        r += u'/';
    return f.startsWith(r, Qt::CaseInsensitive);
}

// Keeps a popup of the size inside the monitor of the point: left inside
// its right edge by 2 px, its bottom 15 px above the monitor's.
QRect PopupRectBelow(QWidget* anchor, const QSize& size)
{
    const QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + 2));
    QRect r(at, size);
    // A point outside every monitor gives no screen, and the rectangle then stays where it was
    // placed.
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        // With an area from 0 to 1919 and a width of 400, left becomes 1919 - 2 - 400 = 1517. The
        // max gives the left edge priority when the popup is wider than the monitor; the same
        // holds for the top edge below.
        if (r.right() > area.right() - 2)
            r.moveLeft(std::max(area.left(), area.right() - 2 - r.width()));
        if (r.bottom() > area.bottom() - 15)
            r.moveTop(std::max(area.top(), area.bottom() - 15 - r.height()));
    }
    return r;
}

// Some passage holds a range: a line of separators alone holds none.
bool AnyRanges(const TBCVRsArray& passages)
{
    return std::any_of(passages.begin(), passages.end(), [](const TBCVRs& p) { return !p.isEmpty(); });
}

}  // namespace

// Turns a title into a file name: the nine characters that Windows does not allow become spaces,
// and double spaces are then joined. "Acts: 1/2" becomes "Acts  1 2" and then "Acts 1 2". One
// replacement only halves a run of spaces, so the second pass is needed for runs of three or four.
QString ReadingPlanFileName(const QString& title)
{
    QString s = title;
    for (int pass = 0; pass < 2; ++pass) {
        for (QChar c : u"\\/:*?\"<>|"_s)
            s.replace(c, u' ');
        s.replace(u"  "_s, u" "_s);
    }
    return s;
}

QString DefaultReadingPlanPath(const QString& title)
{
    // No title gives no path, which empties the path field and makes cmdCreateClick refuse to
    // create the plan.
    if (title.trimmed().isEmpty())
        return QString();
    const QString data = GetUserDataFolder();
    QString folder = data + u"Reading Plans/"_s;
    // The user data folder itself serves when it has no folder for reading plans; none is created
    // here.
    if (!QFileInfo(folder).isDir())
        folder = data;
    const QString name = ReadingPlanFileName(title);
    QString path = folder + name + u".rdp.qvm"_s;
    // Takes the first free name: for "Gospels" it tries Gospels.rdp.qvm, then Gospels1.rdp.qvm,
    // then Gospels2.rdp.qvm.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = folder + name + QString::number(n) + u".rdp.qvm"_s;
    return path;
}

// Each line that is not blank becomes one passage, and the pieces between its semicolons become
// that passage's ranges: "Gen-Deu; Mat" is one passage of two ranges. A piece that cannot be read
// sets error and is left out while the rest is still parsed, so the result can hold ranges
// although error is true. The line count is optional.
TBCVRsArray ParsePassagesText(const QString& text, bool& error, qsizetype* lines)
{
    error = false;
    if (lines)
        *lines = 0;
    TBCVRsArray passages;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (lines)
            ++*lines;
        QStringList pieces;
        GlobalUtils::SplitStringW(line, u';', pieces, true);
        TBCVRs ranges;
        for (const QString& p : std::as_const(pieces)) {
            const QString piece = p.trimmed();
            if (piece.isEmpty())
                continue;
            TBCVR r;
            VolumeRefs::ParseVerseRange(piece, r);
            // A first book of 0 is the sign that the piece named no place.
            if (r.fbi() == 0)
                error = true;
            else
                ranges.append(r);
        }
        // Appended even when no range was read, so the number of passages equals the number of
        // lines counted. That is why AnyRanges has to look inside the passages.
        passages.append(ranges);
    }
    return passages;
}

// ---------------------------------------------------------------------------

TfrmNewReadingPlan::TfrmNewReadingPlan(QObject* owner) : TQVForm(owner)
{
    setObjectName(u"frmNewReadingPlan"_s);
    setWindowTitle(u"Create a new Bible reading plan"_s);
    auto* top = new QVBoxLayout(this);
    lblHeader = new QLabel(u"Create a new Bible reading plan"_s, this);
    lblHeader->setObjectName(u"lblHeader"_s);
    QFont bold = font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    top->addWidget(lblHeader);
    pgc = new QStackedWidget(this);
    pgc->setObjectName(u"pgc"_s);
    top->addWidget(pgc, 1);
    // The pages are built before the navigation buttons exist. A page builder must therefore set
    // its starting states before it connects signals that lead to UpdateButtons, which uses those
    // buttons.
    BuildPage1();
    BuildPage2();
    BuildPage2A();
    BuildPage3();
    BuildPage4();

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](QPushButton*& b, const QString& name, const QString& text) {
        b = new QPushButton(text, this);
        b->setObjectName(name);
        buttons->addWidget(b);
    };
    buttons->addStretch(1);
    button(cmdPrevious, u"cmdPrevious"_s, u"Previous"_s);
    button(cmdNext, u"cmdNext"_s, u"Next"_s);
    button(cmdCreate, u"cmdCreate"_s, u"Create my Reading Plan"_s);
    button(cmdCancel, u"cmdCancel"_s, u"Cancel"_s);
    top->addLayout(buttons);
    connect(cmdPrevious, &QPushButton::clicked, this, &TfrmNewReadingPlan::cmdPreviousClick);
    connect(cmdNext, &QPushButton::clicked, this, &TfrmNewReadingPlan::cmdNextClick);
    connect(cmdCreate, &QPushButton::clicked, this, &TfrmNewReadingPlan::cmdCreateClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Three replaceable functions supply the Bibles, the default Bible and the save dialog. They
    // are called when needed, not here, so each showing of the wizard gets the current volumes;
    // the callers also allow for an empty function.
    VisibleBibles = [] { return g_volMgr ? g_volMgr->GetVolumesSorted() : TVolumes(); };
    DefaultBible = []() -> TVolume* { return g_volMgr ? g_volMgr->DefaultVolume() : nullptr; };
    SaveDialog = [this](const QString& folder, const QString& name) { return AskNewModulePath(this, folder, name); };

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    // Set before Translate, so the hook is in place when the texts are put in.
    polTr->AfterTranslate = [this] { AfterTranslate(); };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    resize(640, 520);
}

TfrmNewReadingPlan::~TfrmNewReadingPlan() = default;

void TfrmNewReadingPlan::BuildPage1()
{
    pg1 = new QWidget;
    pg1->setObjectName(u"pg1"_s);
    auto* l = new QVBoxLayout(pg1);
    optCustom = new QRadioButton(u"Create a customized reading plan by yourself"_s, pg1);
    optCustom->setObjectName(u"optCustom"_s);
    optPredefined = new QRadioButton(u"Choose a pre-defined reading plan"_s, pg1);
    optPredefined->setObjectName(u"optPredefined"_s);
    optPredefined->setChecked(true);
    l->addWidget(optPredefined);
    l->addWidget(optCustom);
    l->addStretch(1);
    pgc->addWidget(pg1);
}

void TfrmNewReadingPlan::BuildPage2()
{
    pg2 = new QWidget;
    pg2->setObjectName(u"pg2"_s);
    auto* l = new QVBoxLayout(pg2);
    auto* bible = new QHBoxLayout;
    optNoBible = new QRadioButton(u"I don't want to define a specific translation"_s, pg2);
    optNoBible->setObjectName(u"optNoBible"_s);
    optNoBible->setChecked(true);
    optBible = new QRadioButton(u"Use this one:"_s, pg2);
    optBible->setObjectName(u"optBible"_s);
    cmbBibles = new QComboBox(pg2);
    cmbBibles->setObjectName(u"cmbBibles"_s);
    cmbBibles->setEnabled(false);
    l->addWidget(optNoBible);
    bible->addWidget(optBible);
    bible->addWidget(cmbBibles, 1);
    l->addLayout(bible);
    connect(optBible, &QRadioButton::toggled, cmbBibles, &QWidget::setEnabled);

    auto* sets = new QHBoxLayout;
    lblReadWhat = new QLabel(u"I want to read:"_s, pg2);
    lblReadWhat->setObjectName(u"lblReadWhat"_s);
    cmbPassageSets = new QComboBox(pg2);
    cmbPassageSets->setObjectName(u"cmbPassageSets"_s);
    cmbPassageSets->setMinimumWidth(330);
    for (const char* item : kPassageSets)
        cmbPassageSets->addItem(QString::fromUtf8(item));
    sets->addWidget(lblReadWhat);
    sets->addWidget(cmbPassageSets, 1);
    l->addLayout(sets);
    // activated fires for the reader's own choice only. When eventFilter switches the list to
    // "Custom" from code, this handler stays silent and the typed passages are not cleared.
    connect(cmbPassageSets, &QComboBox::activated, this, [this] { cmbPassageSetsChange(); });

    chkActual = new QCheckBox(u"Passages are the actual readings per session (advanced)"_s, pg2);
    chkActual->setObjectName(u"chkActual"_s);
    l->addWidget(chkActual);
    lblCombineHint = new QLabel(u"Add in a separate line passages to combine for each day"_s, pg2);
    lblCombineHint->setObjectName(u"lblCombineHint"_s);
    l->addWidget(lblCombineHint);
    lblEnterPassages = new QLabel(pg2);
    lblEnterPassages->setObjectName(u"lblEnterPassages"_s);
    lblEnterPassages->hide();
    l->addWidget(lblEnterPassages);
    auto* boxes = new QHBoxLayout;
    memPassages = new QPlainTextEdit(pg2);
    memPassages->setObjectName(u"memPassages"_s);
    memParsed = new QPlainTextEdit(pg2);
    memParsed->setObjectName(u"memParsed"_s);
    memParsed->setReadOnly(true);
    boxes->addWidget(memPassages, 1);
    boxes->addWidget(memParsed, 1);
    l->addLayout(boxes, 1);
    connect(memPassages, &QPlainTextEdit::textChanged, this, &TfrmNewReadingPlan::ParsePassages);
    connect(chkActual, &QCheckBox::toggled, this, [this](bool on) {
        lblReadWhat->setEnabled(!on);
        cmbPassageSets->setEnabled(!on);
        lblCombineHint->setVisible(!on);
        // Parsed again for the completed ranges, without ticking the box
        // again for many lines: the reader may untick it.
        FTogglingActual = true;
        ParsePassages();
        FTogglingActual = false;
    });
    // Lets eventFilter see the keys typed in the passage box.
    memPassages->installEventFilter(this);
    pgc->addWidget(pg2);
}

void TfrmNewReadingPlan::BuildPage2A()
{
    pg2A = new QWidget;
    pg2A->setObjectName(u"pg2A"_s);
    auto* l = new QVBoxLayout(pg2A);
    auto* lists = new QHBoxLayout;
    lstPlans = new QListWidget(pg2A);
    lstPlans->setObjectName(u"lstPlans"_s);
    // The description area: framed, under a 6 px strip that fades from the
    // skin's title colour to white.
    auto* infoArea = new QFrame(pg2A);
    infoArea->setObjectName(u"pnlPlanInfo"_s);
    infoArea->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* infoBox = new QVBoxLayout(infoArea);
    infoBox->setContentsMargins(1, 1, 1, 1);
    infoBox->setSpacing(0);
    infoBox->addWidget(new TGradientStrip(infoArea));
    rvPlanInfo = new QTextBrowser(infoArea);
    rvPlanInfo->setObjectName(u"rvPlanInfo"_s);
    rvPlanInfo->setOpenLinks(false);  // its links open outside, or not at all
    rvPlanInfo->setFrameShape(QFrame::NoFrame);
    infoBox->addWidget(rvPlanInfo, 1);
    lists->addWidget(lstPlans, 1);
    lists->addWidget(infoArea, 1);
    l->addLayout(lists, 1);
    chkTemplatesOnly = new QCheckBox(u"show templates only"_s, pg2A);
    chkTemplatesOnly->setObjectName(u"chkTemplatesOnly"_s);
    chkTemplatesOnly->setChecked(true);
    l->addWidget(chkTemplatesOnly);
    // clicked, not toggled: FillPredefinedPlans may untick this box itself and must not be started
    // again by that.
    connect(chkTemplatesOnly, &QCheckBox::clicked, this, [this] { FillPredefinedPlans(); });
    connect(lstPlans, &QListWidget::currentRowChanged, this, [this] {
        ShowPlanInfo();
        UpdateButtons();
    });
    pgc->addWidget(pg2A);
}

void TfrmNewReadingPlan::BuildPage3()
{
    pg3 = new QWidget;
    pg3->setObjectName(u"pg3"_s);
    auto* l = new QGridLayout(pg3);
    int row = 0;
    lblStart = new QLabel(u"Start on:"_s, pg3);
    lblStart->setObjectName(u"lblStart"_s);
    dtStart = new QDateEdit(pg3);
    dtStart->setObjectName(u"dtStart"_s);
    dtStart->setCalendarPopup(true);
    l->addWidget(lblStart, row, 0);
    l->addWidget(dtStart, row++, 1);

    optEveryDay = new QRadioButton(u"Every day"_s, pg3);
    optEveryDay->setObjectName(u"optEveryDay"_s);
    optEveryDay->setChecked(true);
    optWeekdays = new QRadioButton(u"Every weekday"_s, pg3);
    optWeekdays->setObjectName(u"optWeekdays"_s);
    optLetMeChoose = new QRadioButton(u"Let me choose"_s, pg3);
    optLetMeChoose->setObjectName(u"optLetMeChoose"_s);
    // The weekday choices and the amount options share the page; each set
    // is a group of its own.
    grpWeekDays = new QButtonGroup(pg3);
    for (QRadioButton* o : {optEveryDay, optWeekdays, optLetMeChoose})
        grpWeekDays->addButton(o);
    lstWeekDays = new QListWidget(pg3);
    lstWeekDays->setObjectName(u"lstWeekDays"_s);
    lstWeekDays->setFlow(QListView::LeftToRight);
    lstWeekDays->setMaximumHeight(lstWeekDays->fontMetrics().height() * 2 + 8);
    for (const char* day : kWeekDays) {
        auto* item = new QListWidgetItem(QString::fromLatin1(day), lstWeekDays);
        // Without the selectable flag a day can be ticked but not highlighted, so the tick is the
        // only state a row shows.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    auto* days = new QHBoxLayout;
    days->addWidget(optEveryDay);
    days->addWidget(optWeekdays);
    days->addWidget(optLetMeChoose);
    days->addStretch(1);
    l->addLayout(days, row++, 0, 1, 4);
    l->addWidget(lstWeekDays, row++, 0, 1, 4);
    // clicked does not fire when WeekDaysChanged ticks an option from code, so ticking single days
    // never makes the option write the list back.
    connect(optEveryDay, &QRadioButton::clicked, this, [this] { SetWeekDays(kAllDays); });
    connect(optWeekdays, &QRadioButton::clicked, this, [this] { SetWeekDays(kWeekdaysOnly); });
    connect(lstWeekDays, &QListWidget::itemChanged, this, [this] { WeekDaysChanged(); });

    chkNoCalendar = new QCheckBox(u"I don't want to bind this plan to calendar days"_s, pg3);
    chkNoCalendar->setObjectName(u"chkNoCalendar"_s);
    l->addWidget(chkNoCalendar, row++, 0, 1, 4);

    lblHowMuch = new QLabel(u"How much do you want to read each time?"_s, pg3);
    lblHowMuch->setObjectName(u"lblHowMuch"_s);
    l->addWidget(lblHowMuch, row++, 0, 1, 4);
    optFinishOn = new QRadioButton(u"I want to finish on:"_s, pg3);
    optFinishOn->setObjectName(u"optFinishOn"_s);
    dtFinish = new QDateEdit(pg3);
    dtFinish->setObjectName(u"dtFinish"_s);
    dtFinish->setCalendarPopup(true);
    l->addWidget(optFinishOn, row, 0, Qt::AlignVCenter);
    l->addWidget(dtFinish, row++, 1);
    optFinishIn = new QRadioButton(u"I plan to finish in:"_s, pg3);
    optFinishIn->setObjectName(u"optFinishIn"_s);
    optFinishIn->setChecked(true);
    spnFinishIn = new QSpinBox(pg3);
    spnFinishIn->setObjectName(u"spnFinishIn"_s);
    spnFinishIn->setRange(1, 9999);
    spnFinishIn->setValue(1);
    cmbFinishInUnit = new QComboBox(pg3);
    cmbFinishInUnit->setObjectName(u"cmbFinishInUnit"_s);
    // The index of this list is cast to TRPFinishInUnit in Choices and picks the maximum in
    // UpdateQuickInfo, so the order of the three units must agree with both.
    cmbFinishInUnit->addItems({u"year(s)"_s, u"month(s)"_s, u"week(s)"_s});
    l->addWidget(optFinishIn, row, 0, Qt::AlignVCenter);
    l->addWidget(spnFinishIn, row, 1);
    l->addWidget(cmbFinishInUnit, row++, 2);
    optReadEach = new QRadioButton(u"I prefer to read each time:"_s, pg3);
    optReadEach->setObjectName(u"optReadEach"_s);
    spnReadEach = new QSpinBox(pg3);
    spnReadEach->setObjectName(u"spnReadEach"_s);
    spnReadEach->setRange(1, 9999);
    spnReadEach->setValue(3);
    cmbReadEachUnit = new QComboBox(pg3);
    cmbReadEachUnit->setObjectName(u"cmbReadEachUnit"_s);
    // Index 1 means verses in Choices, so the order matters here too.
    cmbReadEachUnit->addItems({u"chapter(s)"_s, u"verse(s)"_s});
    lnkMultiRanges = LinkLabel(pg3, u"lnkMultiRanges"_s, u"Select ranges for each passage..."_s);
    l->addWidget(optReadEach, row, 0);
    l->addWidget(spnReadEach, row, 1);
    l->addWidget(cmbReadEachUnit, row, 2);
    l->addWidget(lnkMultiRanges, row++, 3);
    grpAmount = new QButtonGroup(pg3);
    for (QRadioButton* o : {optFinishOn, optFinishIn, optReadEach})
        grpAmount->addButton(o);
    // Beside the finish option in effect (PlaceBreakOnChapters).
    chkBreakOnChapters = new QCheckBox(u"break on chapters"_s, pg3);
    chkBreakOnChapters->setObjectName(u"chkBreakOnChapters"_s);
    // Row 0 is only a first place; the call at the end of this method moves the box beside the
    // finish option that is checked.
    l->addWidget(chkBreakOnChapters, 0, 3, Qt::AlignVCenter);
    lblQuickInfo = new QLabel(pg3);
    lblQuickInfo->setObjectName(u"lblQuickInfo"_s);
    l->addWidget(lblQuickInfo, row++, 0, 1, 4);
    lnkPreview = LinkLabel(pg3, u"lnkPreview"_s, u"Preview plan"_s);
    l->addWidget(lnkPreview, row++, 0);
    l->setRowStretch(row, 1);
    l->setColumnStretch(3, 1);

    // Each change of option signals twice, once for the option left and once for the one entered.
    // Only the second acts, so the state is applied once.
    for (QRadioButton* o : {optFinishOn, optFinishIn, optReadEach})
        connect(o, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ApplyScheduleState();
        });
    // A click by the reader opens the ranges at once when there are several passages. Ticking the
    // option from code does not come here, so cmdNextClick opens the popup itself where it is
    // wanted.
    connect(optReadEach, &QRadioButton::clicked, this, [this] {
        if (FPassages.size() > 1 && !chkActual->isChecked() && pgc->currentWidget() == pg3)
            ShowRangesPopup();
    });
    connect(chkNoCalendar, &QCheckBox::toggled, this, [this] { ApplyScheduleState(); });
    connect(chkBreakOnChapters, &QCheckBox::toggled, this, [this] { UpdateQuickInfo(); });
    connect(dtStart, &QDateEdit::dateChanged, this, [this] {
        UpdateQuickInfo();
        UpdateButtons();
    });
    connect(dtFinish, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (d < dtStart->date()) {
            ShowMessageW(_rcw(u"rc_rdp_invaliddate"_s), MB_OK | MB_ICONWARNING, this);
            // The replacement date would signal dateChanged again; blocked, this handler runs only
            // once, and the two updates below then use the corrected date. A finish equal to the
            // start passes here, but PageValid keeps Next disabled for it.
            const QSignalBlocker block(dtFinish);
            dtFinish->setDate(dtStart->date().addMonths(12));
        }
        UpdateQuickInfo();
        UpdateButtons();
    });
    for (QSpinBox* s : {spnFinishIn, spnReadEach})
        connect(s, &QSpinBox::valueChanged, this, [this] { UpdateQuickInfo(); });
    for (QComboBox* c : {cmbFinishInUnit, cmbReadEachUnit})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { UpdateQuickInfo(); });
    connect(lnkMultiRanges, &QLabel::linkActivated, this, [this] {
        if (!chkActual->isChecked())
            ShowRangesPopup();
    });
    connect(lnkPreview, &QLabel::linkActivated, this, [this] { ShowPreview(lnkPreview); });
    pgc->addWidget(pg3);
    PlaceBreakOnChapters();
}

void TfrmNewReadingPlan::BuildPage4()
{
    pg4 = new QWidget;
    pg4->setObjectName(u"pg4"_s);
    auto* l = new QGridLayout(pg4);
    const auto field = [this, l](QLineEdit*& e, const QString& name, const QString& caption, const QString& label,
                                 int row) {
        auto* lbl = new QLabel(caption, pg4);
        lbl->setObjectName(label);
        e = new QLineEdit(pg4);
        e->setObjectName(name);
        l->addWidget(lbl, row, 0);
        l->addWidget(e, row, 1, 1, 2);
    };
    field(txtAbbrev, u"txtAbbrev"_s, u"Abbreviation:"_s, u"lblAbbrev"_s, 0);
    field(txtTitle, u"txtTitle"_s, u"Title:"_s, u"lblTitle"_s, 1);
    field(txtDescr, u"txtDescr"_s, u"Description:"_s, u"lblDescr"_s, 2);
    lblPath = LinkLabel(pg4, u"lblPath"_s, u"Path:"_s);
    txtPath = new QLineEdit(pg4);
    txtPath->setObjectName(u"txtPath"_s);
    // Read-only, so a path can come only from the title's proposal or from the browse dialog,
    // whose choice TakeBrowsedPath checks.
    txtPath->setReadOnly(true);
    cmdBrowse = new QPushButton(u"..."_s, pg4);
    cmdBrowse->setObjectName(u"cmdBrowse"_s);
    l->addWidget(lblPath, 3, 0);
    l->addWidget(txtPath, 3, 1);
    l->addWidget(cmdBrowse, 3, 2);
    lblPathTip = new QLabel(u"(click on Path to reset to default path)"_s, pg4);
    lblPathTip->setObjectName(u"lblPathTip"_s);
    lblPathTip->setEnabled(false);
    l->addWidget(lblPathTip, 4, 1);
    lnkPreview2 = LinkLabel(pg4, u"lnkPreview2"_s, u"Preview plan"_s);
    l->addWidget(lnkPreview2, 5, 0);
    l->setRowStretch(6, 1);
    l->setColumnStretch(1, 1);
    // Also runs when code sets the title, so ProposeNames gets a matching path without asking for
    // one.
    connect(txtTitle, &QLineEdit::textChanged, this, [this] { ProposePath(); });
    connect(lblPath, &QLabel::linkActivated, this, [this] { lblPathClick(); });
    connect(cmdBrowse, &QPushButton::clicked, this, &TfrmNewReadingPlan::cmdBrowseClick);
    connect(lnkPreview2, &QLabel::linkActivated, this, [this] { ShowPreview(lnkPreview2); });
    pgc->addWidget(pg4);
}

void TfrmNewReadingPlan::AfterTranslate()
{
    // An item still carrying its lines (in code, or from a language file)
    // keeps them as its data and shows its caption alone.
    for (int i = 0; i < cmbPassageSets->count(); ++i) {
        // "The Law (Pentateuch)|Gen-Deu" keeps the caption before the bar and stores the list
        // "Gen-Deu" as its data. "Custom" has no bar and so gets no data, which is how the other
        // methods tell it from a ready-made set. An item already split has no bar left and is
        // passed over, so this can run after each translation.
        const QString text = cmbPassageSets->itemText(i);
        const qsizetype bar = text.indexOf(u'|');
        if (bar >= 0) {
            cmbPassageSets->setItemData(i, text.mid(bar + 1).split(u'|', Qt::SkipEmptyParts));
            cmbPassageSets->setItemText(i, text.left(bar));
        }
    }
    cmbPassageSets->setCurrentIndex(0);
    lnkPreview2->setText(lnkPreview->text());
    // A combo without a current item has index -1. The first unit is taken then, because the
    // schedule reads the unit from the index.
    if (cmbFinishInUnit->currentIndex() < 0)
        cmbFinishInUnit->setCurrentIndex(0);
    if (cmbReadEachUnit->currentIndex() < 0)
        cmbReadEachUnit->setCurrentIndex(0);
}

// Empty for "Custom", and also for an index of -1, which has no item data.
QStringList TfrmNewReadingPlan::PassageSetLines(int index) const { return cmbPassageSets->itemData(index).toStringList(); }

// Resets the wizard each time it is shown: names, path, Bibles, dates, weekdays and the plan list.
// The passage box is not touched here; cmdNextClick fills it when the reader goes on to the custom
// page.
void TfrmNewReadingPlan::showEvent(QShowEvent* e)
{
    // A plan made last time that no one took is freed here.
    FNewReadingPlan.reset();
    txtAbbrev->clear();
    txtTitle->clear();
    txtDescr->clear();
    txtPath->clear();
    // The items carry plain TVolume pointers that the combo does not own, so the list is built
    // again from the current volumes instead of being kept between showings.
    cmbBibles->clear();
    const TVolumes bibles = VisibleBibles ? VisibleBibles() : TVolumes();
    TVolume* def = DefaultBible ? DefaultBible() : nullptr;
    for (TVolume* v : bibles) {
        cmbBibles->addItem(v->Description, QVariant::fromValue(static_cast<void*>(v)));
        if (v == def)
            cmbBibles->setCurrentIndex(cmbBibles->count() - 1);
    }
    FPassagesParseError = false;
    {
        // Blocked so that no schedule is computed from the new start date together with the old
        // finish date.
        const QSignalBlocker b1(dtStart), b2(dtFinish);
        const QDate today = ReadingPlanToday();
        dtStart->setDate(today);
        dtFinish->setDate(today.addMonths(12));
    }
    SetWeekDays(kAllDays);
    optEveryDay->setChecked(true);
    FUserBrowsed = false;
    lblPathTip->setEnabled(false);
    FillPredefinedPlans();
    // Without a plan to choose from, the reader is sent the custom way.
    optPredefined->setEnabled(lstPlans->count() > 0);
    if (!optPredefined->isEnabled())
        optCustom->setChecked(true);
    TQVForm::showEvent(e);
    ApplyScheduleState();
    ShowPage(pg1);
}

void TfrmNewReadingPlan::ShowPage(QWidget* page)
{
    pgc->setCurrentWidget(page);
    // What page 3 offers depends on the way taken and the passages given, so its amount controls
    // are set when either page before it is shown.
    if (page == pg2 || page == pg2A)
        ShowAmountControls();
    UpdateButtons();
    if (page == pg4 && !focusWidget())
        txtAbbrev->setFocus();
}

// The condition for leaving a page with Next. UpdateButtons uses it to enable the button, and
// cmdNextClick asks it again before it acts. Page 1 and the last page have no condition.
bool TfrmNewReadingPlan::PageValid(QWidget* page) const
{
    if (page == pg2)
        return AnyRanges(FPassages) && !FPassagesParseError;
    if (page == pg2A)
        return SelectedPlan() != nullptr;
    // Both dates are compared whichever amount option is checked, even when the finish date is not
    // used or not shown. Equal dates are refused.
    if (page == pg3)
        return WeekDayMask() != 0 && dtFinish->date() > dtStart->date();
    return true;
}

void TfrmNewReadingPlan::UpdateButtons()
{
    QWidget* page = pgc->currentWidget();
    cmdNext->setEnabled(page != pg4 && PageValid(page));
    cmdPrevious->setEnabled(page != pg1);
    cmdCreate->setEnabled(page == pg4);
}

// ---- Pages ----

void TfrmNewReadingPlan::cmdNextClick()
{
    QWidget* page = pgc->currentWidget();
    if (!PageValid(page))
        return;
    if (page == pg1) {
        if (optCustom->isChecked()) {
            ShowPage(pg2);
            // Called directly because activated has not fired for the set that the list shows from
            // the start.
            cmbPassageSetsChange();
        } else {
            ShowPage(pg2A);
        }
    } else if (page == pg2) {
        if (optBible->isChecked()) {
            // Without any Bible the combo has no data and the pointer is null; inside then starts
            // false and the reader is told so below.
            auto* vol = static_cast<TVolume*>(cmbBibles->currentData().value<void*>());
            bool inside = vol != nullptr;
            for (const TBCVRs& passage : std::as_const(FPassages))
                for (TBCVR r : passage) {
                    try {
                        // Works on a copy of the range, so FPassages keeps the ranges as they were
                        // typed. Expanding completes a range such as a whole book to its first and
                        // last verse, which the next test needs.
                        _BCVRExpand(r);
                    } catch (const ERangeError&) {
                        inside = false;  // a range that names no place is in no Bible
                        continue;
                    }
                    // Only the two ends of each range are looked up; one end that the Bible does
                    // not have is enough to refuse the whole choice.
                    inside = inside && vol->isVerseValid(_VerseFromBCV(r.fBCV)) && vol->isVerseValid(_VerseFromBCV(r.tBCV));
                }
            if (!inside) {
                ShowMessageW(_rcw(u"rc_rdp_nopassages"_s), MB_OK | MB_ICONINFORMATION, this);
                return;
            }
        }
        if (FPassages.size() > kMaxPassages && !chkActual->isChecked()) {
            ShowMessageW(_rcw(u"rc_rdp_toomanypassages"_s), MB_OK | MB_ICONINFORMATION, this);
            return;
        }
        // Passages taken as the actual readings leave nothing to spread over a period, so the two
        // finish options do not apply.
        if (chkActual->isChecked())
            optReadEach->setChecked(true);
        UpdateQuickInfo();
        if (optEveryDay->isChecked())
            SetWeekDays(kAllDays);
        else if (optWeekdays->isChecked())
            SetWeekDays(kWeekdaysOnly);
        ShowAmountControls();
        ShowPage(pg3);
        // Comes after ShowPage because the popup is placed below a link on page 3. Closing it
        // stores one parameter per passage, so it does not open by itself again until the number
        // of passages changes.
        if (FPassages.size() > 1 && FMultiPassagesReadParams.size() != FPassages.size() && optReadEach->isChecked()
            && !chkActual->isChecked())
            ShowRangesPopup();
    } else if (page == pg2A) {
        // The amount controls are hidden for a predefined plan. With this option the quick info
        // works out the finish from the number of sessions, not from a date or period the reader
        // cannot see.
        optReadEach->setChecked(true);
        ShowPage(pg3);
    } else if (page == pg3) {
        ShowPage(pg4);
        // The names are proposed only while the abbreviation is blank, so a reader who went back
        // and returns keeps what was entered.
        if (txtAbbrev->text().trimmed().isEmpty())
            ProposeNames();
    }
    UpdateQuickInfo();
}

void TfrmNewReadingPlan::cmdPreviousClick()
{
    QWidget* page = pgc->currentWidget();
    if (page == pg4) {
        if (txtTitle->text() == FProposedTitle)
            txtTitle->clear();
        ShowPage(pg3);
    } else if (page == pg3) {
        ShowPage(optPredefined->isChecked() ? pg2A : pg2);
    } else if (page == pg2 || page == pg2A) {
        ShowPage(pg1);
    }
}

// The amount controls belong to custom plans whose passages are still to
// be cut; the amount field and unit serve one passage, the ranges link
// several.
void TfrmNewReadingPlan::ShowAmountControls()
{
    const bool shown = optCustom->isChecked() && !chkActual->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblHowMuch, optFinishOn, dtFinish, optFinishIn, spnFinishIn,
                                                      cmbFinishInUnit, optReadEach})
        w->setVisible(shown);
    // An empty list counts as one passage too, so the single amount field is shown and not the
    // link.
    const bool one = FPassages.size() <= 1;
    spnReadEach->setVisible(shown && one);
    cmbReadEachUnit->setVisible(shown && one);
    lnkMultiRanges->setVisible(shown && !one);
    chkBreakOnChapters->setVisible(shown && !optReadEach->isChecked());
}

// ---- Passages ----

void TfrmNewReadingPlan::cmbPassageSetsChange()
{
    const QStringList lines = PassageSetLines(cmbPassageSets->currentIndex());
    if (lines.isEmpty()) {
        memPassages->clear();
        lblEnterPassages->setText(_rcw(u"rc_rdp_enterpassages"_s));
        lblEnterPassages->show();
        memPassages->setFocus();
    } else {
        lblEnterPassages->hide();
        // Putting the text in signals textChanged, and through it ParsePassages fills FPassages.
        memPassages->setPlainText(lines.join(u'\n'));
    }
}

// Serves two watches: the keys of the passage box at all times, and the mouse presses of the whole
// application while a popup is open. A key press in the passage box, whichever key it is, selects
// the last set, "Custom"; the text stays, since a change of index from code does not run
// cmbPassageSetsChange.
bool TfrmNewReadingPlan::eventFilter(QObject* watched, QEvent* e)
{
    // A click elsewhere in the wizard closes the popups, as it closes a
    // drop-down list; a click on the link that opened one only closes it.
    if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType() && (frmMultiPassages || frmRPPreview)
        && static_cast<QWidget*>(watched)->window() == this) {
        // Worked out before the popups close, because closing sets the two pointers it tests to
        // null.
        const bool opener = (frmMultiPassages && watched == lnkMultiRanges)
                            || (frmRPPreview && (watched == lnkPreview || watched == lnkPreview2));
        CloseRangesPopup();
        ClosePreview();
        // The press is swallowed here; otherwise the link would be activated and open the popup
        // that was just closed.
        if (opener)
            return true;
    }
    // Typing passages makes them the reader's own: "Custom".
    if (watched == memPassages && e->type() == QEvent::KeyPress)
        cmbPassageSets->setCurrentIndex(cmbPassageSets->count() - 1);
    return TQVForm::eventFilter(watched, e);
}

void TfrmNewReadingPlan::ParsePassages()
{
    qsizetype lines = 0;
    // An error does not empty the result: the readable ranges are kept and shown, while the red
    // text and the error flag keep Next disabled.
    FPassages = ParsePassagesText(memPassages->toPlainText(), FPassagesParseError, &lines);
    QStringList view{_rcw(u"rc_rdp_parsed"_s) + u" (%1)"_s.arg(lines)};
    for (const TBCVRs& passage : std::as_const(FPassages))
        view.append(u" %1 %2"_s.arg(QChar(0x2022), GlobalUtils::VerseTextRefFromBCVRs(passage, 3)));
    memParsed->setPlainText(view.join(u'\n'));
    // Ticking the box signals toggled, whose handler runs this method again before setChecked
    // returns. That inner run has done the whole job, so this one stops. FTogglingActual keeps the
    // box from being ticked once more when the reader has just unticked it.
    if (lines > kMaxPassages && !chkActual->isChecked() && !FTogglingActual) {
        chkActual->setChecked(true);  // parses again
        return;
    }
    memPassages->setStyleSheet(FPassagesParseError ? u"color: red"_s : QString());
    // Actual readings are used as they stand, so here the ranges in FPassages itself are
    // completed. The text shown in memParsed was made before this and keeps the short form.
    if (!FPassagesParseError && chkActual->isChecked()) {
        for (TBCVRs& passage : FPassages)
            for (TBCVR& r : passage) {
                try {
                    _BCVRExpand(r);
                } catch (const ERangeError&) {
                    // ParseVerseRange gave a book; nothing to complete here
                }
            }
    }
    UpdateButtons();
}

// ---- Predefined plans ----

TReadingPlan* TfrmNewReadingPlan::SelectedPlan() const
{
    // The row holds a plain pointer to a plan that it does not own. No current row gives null,
    // which callers must expect.
    const QListWidgetItem* item = lstPlans->currentItem();
    return item ? static_cast<TReadingPlan*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

void TfrmNewReadingPlan::FillPredefinedPlans()
{
    // Read before the list is cleared. It is only compared by address afterwards and never
    // followed, so it does no harm if that plan no longer exists.
    TReadingPlan* previous = SelectedPlan();
    const TModules templates = gModules ? gModules->RPTplModules() : TModules();
    chkTemplatesOnly->setEnabled(!templates.isEmpty());
    if (templates.isEmpty()) {
        const QSignalBlocker block(chkTemplatesOnly);
        chkTemplatesOnly->setChecked(false);
    }
    // Clearing and selecting would each signal a change of row; blocked, the description and the
    // buttons are updated just once, at the end.
    const QSignalBlocker block(lstPlans);
    lstPlans->clear();
    const auto add = [this](TModule* md, bool tpl) {
        // Modules that are not reading plans are passed over. Templates appear in bold, the other
        // plans in italics.
        auto* plan = dynamic_cast<TReadingPlan*>(md);
        if (!plan)
            return;
        auto* item = new QListWidgetItem(md->GetFriendlyTitle(), lstPlans);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(plan)));
        QFont f = lstPlans->font();
        f.setBold(tpl);
        f.setItalic(!tpl);
        item->setFont(f);
    };
    for (TModule* md : templates)
        add(md, true);
    if (!chkTemplatesOnly->isChecked() && gModules)
        for (TModule* md : gModules->GetModules(QString(), mtPlan))
            add(md, false);
    // The earlier choice is found again by its pointer. If it is no longer listed, no row is
    // current and Next stays disabled until the reader picks a plan.
    for (int i = 0; i < lstPlans->count(); ++i)
        if (lstPlans->item(i)->data(Qt::UserRole).value<void*>() == previous)
            lstPlans->setCurrentRow(i);
    ShowPlanInfo();
    UpdateButtons();
}

void TfrmNewReadingPlan::ShowPlanInfo()
{
    const TReadingPlan* plan = SelectedPlan();
    if (!plan) {
        rvPlanInfo->clear();
        return;
    }
    // The about text is shown as every information text is (HTML in its
    // code page, RTF or plain text); the plan's title, its description and a
    // dotted rule go before it.
    SetInfoText(rvPlanInfo, plan->About());
    // The title and the description are plain text placed into HTML, so both are escaped.
    QString head = u"<h3>%1</h3>"_s.arg(plan->Title().toHtmlEscaped());
    if (!plan->Description().isEmpty())
        head += u"<p><i>%1</i></p>"_s.arg(plan->Description().toHtmlEscaped());
    head += u"<hr style=\"border-style: dotted; color: #044ab3\"/>"_s;
    QTextCursor c(rvPlanInfo->document());
    c.movePosition(QTextCursor::Start);
    // Opens an empty paragraph before the about text and goes back into it. Without it the end of
    // the heading part would run into the first paragraph of the text.
    c.insertBlock();
    c.movePosition(QTextCursor::Start);
    c.insertFragment(QTextDocumentFragment::fromHtml(head));
}

// ---- Schedule ----

void TfrmNewReadingPlan::SetWeekDays(int mask)
{
    // Each tick below signals itemChanged, and WeekDaysChanged must not act on a half-written
    // week. Going from every day (127) to weekdays (62), the first step removes Sunday and leaves
    // 126, which would select "Let me choose".
    FSettingWeekDays = true;
    for (int i = 0; i < 7; ++i)
        lstWeekDays->item(i)->setCheckState(mask & (1 << i) ? Qt::Checked : Qt::Unchecked);
    FSettingWeekDays = false;
    UpdateQuickInfo();
    UpdateButtons();
}

// Adds one bit per ticked day: Monday, Wednesday and Friday give 2 + 8 + 32 = 42.
int TfrmNewReadingPlan::WeekDayMask() const
{
    int mask = 0;
    for (int i = 0; i < 7; ++i)
        if (lstWeekDays->item(i)->checkState() == Qt::Checked)
            mask |= 1 << i;
    return mask;
}

void TfrmNewReadingPlan::WeekDaysChanged()
{
    if (FSettingWeekDays)
        return;
    const int mask = WeekDayMask();
    // Unticking the last day ends here, so a week without any day does not remain.
    if (mask == 0) {
        SetWeekDays(1);  // Sunday again: a plan needs a reading day
        return;
    }
    if (mask == kAllDays)
        optEveryDay->setChecked(true);
    else if (mask == kWeekdaysOnly)
        optWeekdays->setChecked(true);
    else
        optLetMeChoose->setChecked(true);
    UpdateQuickInfo();
    UpdateButtons();
}

void TfrmNewReadingPlan::ApplyScheduleState()
{
    const bool noCal = chkNoCalendar->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblStart, dtStart, optEveryDay, optWeekdays, optLetMeChoose,
                                                      lstWeekDays, optFinishOn, optFinishIn})
        w->setEnabled(!noCal);
    // A plan without calendar days has no finish date, so only the amount per session is left to
    // choose. The inner run sets all the states, and the lines below then set the same ones again.
    if (noCal && !optReadEach->isChecked())
        optReadEach->setChecked(true);  // runs this again
    dtFinish->setEnabled(!noCal && optFinishOn->isChecked());
    spnFinishIn->setEnabled(!noCal && optFinishIn->isChecked());
    cmbFinishInUnit->setEnabled(!noCal && optFinishIn->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{spnReadEach, cmbReadEachUnit, lnkMultiRanges})
        w->setEnabled(optReadEach->isChecked());
    PlaceBreakOnChapters();
    // isVisibleTo asks whether the option is shown within page 3, even while another page is in
    // front. isVisible would say no then, and the box would be hidden wrongly.
    chkBreakOnChapters->setVisible(optFinishOn->isVisibleTo(pg3) && !optReadEach->isChecked());
    UpdateQuickInfo();
    UpdateButtons();
}

// "break on chapters" sits right of the finish option in effect, vertically
// centred on it.
void TfrmNewReadingPlan::PlaceBreakOnChapters()
{
    QRadioButton* option = optFinishOn->isChecked() ? optFinishOn : optFinishIn->isChecked() ? optFinishIn : nullptr;
    if (!option)
        return;  // hidden while reading so much each time
    auto* grid = static_cast<QGridLayout*>(pg3->layout());
    int row = 0, col = 0, rows = 0, cols = 0, at = -1;
    // Only the rows are of interest; the column and the spans are taken because the call returns
    // them as well.
    grid->getItemPosition(grid->indexOf(option), &row, &col, &rows, &cols);
    grid->getItemPosition(grid->indexOf(chkBreakOnChapters), &at, &col, &rows, &cols);
    // Each finish option has a grid row of its own, so the same row means that the box is already
    // in place.
    if (at == row)
        return;
    grid->removeWidget(chkBreakOnChapters);
    // The finish date takes one column, the finish-in number and unit two.
    if (option == optFinishOn)
        grid->addWidget(chkBreakOnChapters, row, 2, 1, 2, Qt::AlignVCenter);
    else
        grid->addWidget(chkBreakOnChapters, row, 3, Qt::AlignVCenter);
}

// Copies the state of the controls into one value for the schedule functions. Quick info, preview
// and creation all go through it, so they compute the same plan from the same choices. The plan
// pointer is null when no row is selected.
TRPScheduleChoices TfrmNewReadingPlan::Choices() const
{
    TRPScheduleChoices c;
    c.Predefined = optPredefined->isChecked();
    c.Plan = SelectedPlan();
    c.Passages = FPassages;
    c.ActualReadings = chkActual->isChecked();
    c.Amount = optFinishOn->isChecked()   ? TRPAmountOption::FinishOn
               : optFinishIn->isChecked() ? TRPAmountOption::FinishIn
                                          : TRPAmountOption::ReadEachTime;
    c.FinishOn = dtFinish->date();
    c.FinishInNum = spnFinishIn->value();
    // The clamp turns an index of -1 into 0, so the cast stays within the three units.
    c.FinishInUnit = TRPFinishInUnit(std::clamp(cmbFinishInUnit->currentIndex(), 0, 2));
    c.ReadEachNum = spnReadEach->value();
    c.ReadEachVerses = cmbReadEachUnit->currentIndex() == 1;
    c.MultiPassagesReadParams = FMultiPassagesReadParams;
    c.BreakOnChapters = chkBreakOnChapters->isChecked();
    c.NoCalendar = chkNoCalendar->isChecked();
    c.StartDate = dtStart->date();
    const int mask = WeekDayMask();
    // Entry 0 is Sunday, as in the mask.
    for (int i = 0; i < 7; ++i)
        c.WeekDays[i] = mask & (1 << i);
    return c;
}

// The leading :: picks the free function; the method's own name would hide it here, as in the two
// methods below.
QList<QDate> TfrmNewReadingPlan::GetDays(int S) const { return ::GetDays(Choices(), S); }

TBCVRsArray TfrmNewReadingPlan::GetBAs(const QList<QDate>& days) const { return ::GetBAs(Choices(), days); }

void TfrmNewReadingPlan::GetBAsAndDays(QList<QDate>& days, TBCVRsArray& bas) const
{
    ::GetBAsAndDays(Choices(), days, bas);
}

void TfrmNewReadingPlan::UpdateQuickInfo()
{
    // Many signals lead here, also while the wizard is being set up, and computing a schedule for
    // a hidden window would be wasted.
    if (!isVisible())
        return;
    static constexpr int kFinishInMax[] = {5, 60, 260};
    // Each unit is limited to five years: 5 years, 60 months or 260 weeks. A larger value is
    // lowered, so 24 months switched to years becomes 5; that change signals and runs this method
    // once more inside the call.
    spnFinishIn->setMaximum(kFinishInMax[std::clamp(cmbFinishInUnit->currentIndex(), 0, 2)]);
    QList<QDate> days;
    TBCVRsArray bas;
    GetBAsAndDays(days, bas);
    // The label keeps its last text here. The return also protects the divisions below from a
    // count of zero.
    if (bas.isEmpty())
        return;
    qint64 verses = 0;
    double chapters = 0;
    for (const TBCVRs& day : std::as_const(bas)) {
        verses += ReadingPlanUtils::PassageElements(day, rpseVerse).size();
        chapters += double(ReadingPlanUtils::PassageElements(day, rpseChapter).size());
    }
    const double n = double(bas.size());
    QStringList lines;
    lines.append(_rcw(u"rc_rdp_prev_sessions"_s) + QString::number(bas.size()));
    // The averages are per session. Verses are rounded to a whole number and chapters keep two
    // decimals: 1189 chapters in 365 sessions show as 3.26.
    lines.append(_rcw(u"rc_rdp_prev_verseperday"_s) + QString::number(qint64(std::nearbyint(double(verses) / n))) + u' ');
    lines.append(_rcw(u"rc_rdp_prev_chapperday"_s) + QString::asprintf("%.2f", chapters / n) + u' ');
    if (!chkNoCalendar->isChecked()) {
        lines.append(_rcw(u"rc_rdp_prev_starton"_s) + LongDate(dtStart->date()));
        QDate finish;
        // The finish is the date chosen, the last computed day, or, for a fixed amount per
        // session, the day on which the last session falls when counted from the start over the
        // ticked weekdays. An invalid date leaves the line out.
        if (optFinishOn->isChecked())
            finish = dtFinish->date();
        else if (optFinishIn->isChecked())
            finish = days.isEmpty() ? QDate() : days.last();
        else
            finish = CalcEndDate(dtStart->date(), int(bas.size()), Choices().WeekDays);
        if (finish.isValid())
            lines.append(_rcw(u"rc_rdp_finishon"_s) + LongDate(finish));
    }
    lblQuickInfo->setText(lines.join(u'\n'));
}

// ---- Popups ----

void TfrmNewReadingPlan::ShowRangesPopup()
{
    if (frmMultiPassages)
        return;
    frmMultiPassages = new TfrmMultiPassages(this);
    frmMultiPassages->Init(FPassages, FMultiPassagesReadParams);
    // The call comes from the popup itself, so the closing is queued and runs after the popup's
    // own code has returned. If the popup has been closed another way by then, CloseRangesPopup
    // finds no pointer and does nothing.
    frmMultiPassages->OnClose = [this](TPopupForm*) {
        QMetaObject::invokeMethod(this, [this] { CloseRangesPopup(); }, Qt::QueuedConnection);
    };
    // The rows made by Init decide the size, so it is asked for only after that call.
    const QRect r = PopupRectBelow(lnkMultiRanges, frmMultiPassages->sizeHint());
    frmMultiPassages->Popup(this, r.left(), r.top(), r.width(), r.height());
    WatchClicksForPopups();
}

void TfrmNewReadingPlan::CloseRangesPopup()
{
    if (!frmMultiPassages)
        return;
    // The amounts are kept however the popup closes, and must be read while its rows still exist.
    FMultiPassagesReadParams = frmMultiPassages->GetParams();
    frmMultiPassages->hide();
    frmMultiPassages->deleteLater();
    // Cleared before the next call, which looks at both pointers to decide whether clicks are
    // still to be watched.
    frmMultiPassages = nullptr;
    WatchClicksForPopups();
    UpdateQuickInfo();
}

void TfrmNewReadingPlan::ShowPreview(QWidget* below)
{
    if (frmRPPreview)
        return;
    QList<QDate> days;
    TBCVRsArray bas;
    // The preview holds the schedule of this moment and is not updated while it is open.
    GetBAsAndDays(days, bas);
    frmRPPreview = new TfrmRPPreview(this);
    frmRPPreview->Init(days, bas);
    frmRPPreview->OnClose = [this](TPopupForm*) {
        QMetaObject::invokeMethod(this, [this] { ClosePreview(); }, Qt::QueuedConnection);
    };
    const QRect r = PopupRectBelow(below, frmRPPreview->size());
    frmRPPreview->Popup(this, r.left(), r.top(), r.width(), r.height());
    WatchClicksForPopups();
}

void TfrmNewReadingPlan::ClosePreview()
{
    if (!frmRPPreview)
        return;
    frmRPPreview->hide();
    frmRPPreview->lv->clear();
    frmRPPreview->deleteLater();
    frmRPPreview = nullptr;
    WatchClicksForPopups();
}

// The popups are tool windows that never take the focus, so the wizard sees
// no deactivation when the reader clicks in it: the clicks are watched
// application-wide while a popup is open.
void TfrmNewReadingPlan::WatchClicksForPopups()
{
    // Installing the same filter again does not double it in Qt, so this can be called for each
    // popup. It is removed only when neither popup is open.
    if (frmMultiPassages || frmRPPreview)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void TfrmNewReadingPlan::hideEvent(QHideEvent* e)
{
    // Cancel, Esc, OK and closing all end here: the popups go with the
    // wizard, and open afresh next time.
    CloseRangesPopup();
    ClosePreview();
    TQVForm::hideEvent(e);
}

// ---- Name and file ----

void TfrmNewReadingPlan::ProposeNames()
{
    if (optPredefined->isChecked()) {
        if (const TReadingPlan* plan = SelectedPlan()) {
            txtAbbrev->setText(plan->Abbrev());
            txtTitle->setText(plan->Title());
            txtDescr->setText(plan->Description());
        }
    } else {
        txtAbbrev->setText(_rcw(u"rc_rdp_defabbrev"_s));
        if (txtTitle->text().trimmed().isEmpty()) {
            QString what;
            // A set with no lines is "Custom", so the title is made of the passages themselves,
            // joined by semicolons. Otherwise the set's caption is used.
            if (PassageSetLines(cmbPassageSets->currentIndex()).isEmpty()) {
                QStringList refs;
                for (const TBCVRs& passage : std::as_const(FPassages))
                    if (!passage.isEmpty())
                        refs.append(GlobalUtils::VerseTextRefFromBCVRs(passage, 3));
                what = refs.join(u"; "_s);
            } else {
                what = cmbPassageSets->currentText();
            }
            // Remembered so that cmdPreviousClick can tell an untouched proposal from a title the
            // reader wrote.
            FProposedTitle = _rcw(u"rc_rdp_deftitle_prefix"_s) + u" - "_s + what;
            txtTitle->setText(FProposedTitle);
        }
    }
    // Runs after both branches, as the abbreviation of a predefined plan is the one its source
    // already has.
    if (gModules && !txtAbbrev->text().isEmpty())
        txtAbbrev->setText(gModules->GetUniqueAbbrev(txtAbbrev->text()));
}

// Follows the title with each change until the reader has browsed to a path; from then on the
// chosen path stays.
void TfrmNewReadingPlan::ProposePath()
{
    if (!FUserBrowsed)
        txtPath->setText(DefaultReadingPlanPath(txtTitle->text()));
}

void TfrmNewReadingPlan::lblPathClick()
{
    // Cleared first, since ProposePath does nothing while the flag is set.
    FUserBrowsed = false;
    ProposePath();
    lblPathTip->setEnabled(false);
}

// Checks a path from the save dialog and takes it if it fits. False means that the dialog should
// open again with startName, which then holds the refused file name. Nothing but startName is
// changed on a refusal.
bool TfrmNewReadingPlan::TakeBrowsedPath(const QString& chosen, QString& startName)
{
    const QFileInfo fi(chosen);
    if (fi.exists()) {
        ShowMessageW(_rcw(u"rc_newmod_fileexists"_s), MB_OK | MB_ICONWARNING, this);
        startName = fi.fileName();
        return false;
    }
    const QStringList known = TFileManager::GetKnownDirectories();
    bool inside = false;
    // The file is new: its folder is what must lie inside a known folder.
    for (const QString& folder : known)
        inside = inside || FolderIsWithin(fi.absolutePath(), folder);
    if (!inside) {
        QString list;
        for (const QString& folder : known)
            list += u"  - "_s + folder + u'\r';
        // The message carries a %s that the list of known folders replaces, one folder to a line.
        ShowMessageW(_rcw(u"rc_newmod_wrongdir"_s).replace(u"%s"_s, list), MB_OK | MB_ICONWARNING, this);
        startName = fi.fileName();
        if (startName.isEmpty())
            startName = txtTitle->text().isEmpty() ? _rcw(u"rc_rdp_deffilename"_s) : txtTitle->text();
        return false;
    }
    FUserBrowsed = true;
    lblPathTip->setEnabled(true);
    QString name = fi.fileName();
    // Gives the name its double extension: "Gospels.qvm" becomes "Gospels.rdp.qvm".
    // "Gospels.rdp.qvm" already has a suffix before the last one and stays, and so does a name
    // with some other suffix there. A name that does not end in .qvm is left as it is.
    if (name.endsWith(u".qvm"_s, Qt::CaseInsensitive)) {
        name.chop(4);
        if (QFileInfo(name).suffix().isEmpty())
            name += u".rdp"_s;
        name += u".qvm"_s;
    }
    txtPath->setText(QDir(fi.absolutePath()).filePath(name));
    if (iniFile)
        iniFile->WriteString(kGeneral, kDefDirKey, fi.absolutePath() + u'/');
    return true;
}

void TfrmNewReadingPlan::cmdBrowseClick()
{
    const QString data = GetUserDataFolder();
    QString folder = data;
    const QString stored = iniFile ? iniFile->ReadString(kGeneral, kDefDirKey, QString()) : QString();
    // The stored folder is used only while it still exists within the user data folder; otherwise
    // the dialog opens in the user data folder itself.
    if (!stored.isEmpty() && FolderIsWithin(stored, data))
        folder = stored;
    // A path already in the field supplies the starting name, then the title, then a general
    // default.
    QString name = QFileInfo(txtPath->text()).fileName();
    if (name.isEmpty())
        name = txtTitle->text().isEmpty() ? _rcw(u"rc_rdp_deffilename"_s) : ReadingPlanFileName(txtTitle->text());
    // Ends when the reader cancels, which gives an empty path, or when a path is accepted. After a
    // refusal it asks again in the user data folder, with the name that TakeBrowsedPath left in
    // name.
    for (;;) {
        const QString chosen = SaveDialog ? SaveDialog(folder, name) : QString();
        if (chosen.isEmpty())
            return;
        if (TakeBrowsedPath(chosen, name))
            return;
        folder = data;
    }
}

// ---- Creating ----

void TfrmNewReadingPlan::cmdCreateClick()
{
    const QString abbrev = txtAbbrev->text().trimmed();
    const QString title = txtTitle->text().trimmed();
    const QString path = txtPath->text().trimmed();
    // Shows why the plan cannot be created and puts the focus where the reader can mend it. The
    // wizard stays open.
    const auto refuse = [this](const char* key, QWidget* field) {
        ShowMessageW(_rcw(QString::fromLatin1(key)), MB_OK | MB_ICONINFORMATION, this);
        field->setFocus();
    };
    if (abbrev.isEmpty())
        return refuse("rc_rdp_noabbrev", txtAbbrev);
    if (title.isEmpty())
        return refuse("rc_rdp_notitle", txtTitle);
    // The path field is read-only, so the focus goes to the browse button.
    if (path.isEmpty())
        return refuse("rc_rdp_nopath", cmdBrowse);

    QList<QDate> days;
    TBCVRsArray bas;
    // Computed again from the current controls, so the plan does not depend on what a preview or
    // the quick info showed.
    GetBAsAndDays(days, bas);
    // A plan without a session is no plan.
    if (!AnyRanges(bas)) {
        ShowMessageW(_rcw(u"rc_rdp_nothing_to_read"_s), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    // Declared outside the try so that the handler can see whether a file was made. When Create
    // itself throws, the pointer is still empty and no file is removed, so one that was already at
    // that path is left alone.
    std::unique_ptr<TReadingPlan> plan;
    try {
        // The program's editor writes RTF; a plan's topics are drawn, not stored.
        plan = TReadingPlan::Create(path, abbrev, title, txtDescr->text(), u"rtf"_s);
        if (optPredefined->isChecked())
            if (const TReadingPlan* source = SelectedPlan())
                plan->SetAbout(source->About());
        plan->Populate(bas, days);
        // Each setting is stored only if the ones before it were. One failure makes the exception
        // below, so it ends in the same clean-up as an error thrown while the plan is being
        // filled.
        bool stored = true;
        if (optBible->isChecked())
            if (const auto* vol = static_cast<TVolume*>(cmbBibles->currentData().value<void*>()))
                stored = plan->SetDefModuleID(vol->Title);
        // Without its weekdays the plan could never catch up.
        stored = stored && plan->SetDaysOfWeek(DaysOfWeekDigits(Choices().WeekDays));
        // The reader's own plan, which no installed file may replace even
        // before a session is ticked. A plan stays no user module whatever
        // this row says; only the installer reads it.
        stored = stored && plan->SetAttribute(u"user"_s, u"1"_s);
        if (!stored)
            throw EQvException(u"The settings of the reading plan %1 could not be stored."_s.arg(
                QDir::toNativeSeparators(path)));
    } catch (const EQvException& e) {
        // A plan that was not stored whole is no plan: its file goes, and the
        // reader stays in the wizard with what they chose.
        if (plan) {
            // Releases the plan before its file is deleted, since an open file cannot be removed
            // on Windows.
            plan.reset();
            // The empty suffix is the plan file itself; the others are the side files SQLite keeps
            // next to a database.
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(path + QLatin1String(suffix));
        }
        ShowMessageW(e.Message(), MB_OK | MB_ICONERROR, this);
        return;
    }
    // Reached only when everything was stored, so an unfinished plan never gets among the known
    // files.
    TFileManager::AddFileToKnownFiles(path);
    // Stored before accept, so the plan is ready for TakeNewReadingPlan as soon as the dialog
    // reports success.
    FNewReadingPlan = std::move(plan);
    accept();
}

// Hands the plan over to the caller. A second call gives null until another plan has been created.
std::unique_ptr<TReadingPlan> TfrmNewReadingPlan::TakeNewReadingPlan() { return std::move(FNewReadingPlan); }
