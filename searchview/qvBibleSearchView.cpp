/*
 * Builds and drives a search pane: a query box with a live reading of the parsed query, pages of
 * options, a tree of hits and a statistics report. A click gathers the options into one request
 * and hands it to FRunner, whose signals, stamped with a generation number, bring progress and at
 * last the outcome that fills FModel and the report. Settings go to and from the ini section
 * FSection. Handlers that would disturb a run test IsBusy first, and what a search leaves behind
 * (FSearchParams, FResultDicts, the model) feeds the tips, menus and report until the next one.
 */
#include "qvBibleSearchView.h"

#include "qvDisposal.h"

#include <QThreadPool>

#include "bsPolyglotUn.h"
#include "qvAddVersePopup.h"
#include "qvCompareVerse.h"
#include "qvConst.h"
#include "qvPacedLayout.h"
#include "qvCopyVerses.h"
#include "qvDebug.h"
#include "qvDraggedVerses.h"
#include "qvFilters.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvPrompt.h"
#include "qvReaderLinks.h"
#include "qvRenderPrep.h"
#include "qvRangeBoxDelegate.h"
#include "qvRegExHelper.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRtfReader.h"
#include "qvRvBookUtil.h"
#include "qvSQLFunctions.h"
#include "qvSearchInput.h"
#include "qvSearchRanges.h"
#include "qvSearchResultDelegate.h"
#include "qvSelectBibles.h"
#include "qvSystem.h"
#include "qvURLs.h"
#include "qvVerseListRender.h"
#include "qvVolume.h"
#include "qvVerseParsers.h"
#include "qvVolumeManager.h"
#include "uDataModPopupVerses.h"
#include "uFrmDefineRanges.h"
#include "uSearchBnfParser.h"
#include "uUtils2.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDrag>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QSet>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The ini section shared by the views: colours, popup sizes and the debug switch are read from it.
// DictsOf and StatsLinkClicked also fall back to it when no section of a Bible view is known.
const QString kGeneral = u"general"_s;

// The names of the range box's first fifteen items.
const char16_t* const kRangeNames[CUSTOM_RANGES_FIRST_INDEX + 1] = {
    u"Entire Bible", u"Old Testament", u"  Pentateuch (OT)", u"  Historical (OT)", u"  Wisdom (OT)",
    u"  Major Prophets (OT)", u"  Minor Prophets (OT)", u"New Testament", u"  Gospels & Acts (NT)",
    u"  Paul's Epistles (NT)", u"  General Epistles & Revelation (NT)", u"  Synoptic Gospels (NT)",
    u"  Johannine Writings (NT)", u"  Luke's Writings: Gospel & Acts (NT)", u"Just current book",
};

// The integer holds red in its lowest byte and blue in its third, the order of a Windows COLORREF.
// The default background 13364700 is 0xCBEDDC, so it gives red 220, green 237 and blue 203.
QColor FromWin(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// The opposite byte order of FromWin: red stands highest, as GetRTFTextEx wants its colours
// (0xRRGGBB). Pure red gives 0xFF0000; the alpha part is dropped.
unsigned ToRgb(const QColor& c) { return (unsigned(c.red()) << 16) | (unsigned(c.green()) << 8) | unsigned(c.blue()); }

QString Fmt(const QString& key, const QStringList& args) { return GlobalUtils::FormatSafe(_rcw(key), args); }

// A caption with an accelerator ("&x") as the text of a link: the letter
// underlined, "&&" a plain "&".
QString LinkHtml(const QString& caption)
{
    // The caption is walked one character at a time so that each can be escaped on its own: a sign
    // in a translated caption that means something in HTML stays text. The range link's caption,
    // "(define &custom range)", comes out with its c underlined.
    QString inner;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The bound test leaves an ampersand at the very end as it stands, since no letter follows
        // it to underline. For a doubled ampersand the index is moved to the second one, which
        // falls through to the line after the block and is added once.
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != u'&') {
                inner += u"<u>"_s + QString(caption[i]).toHtmlEscaped() + u"</u>"_s;
                continue;
            }
        }
        inner += QString(caption[i]).toHtmlEscaped();
    }
    return u"<a href=\"#\">"_s + inner + u"</a>"_s;
}

// The label's text is markup from here on, so the plain caption is kept beside it in the "caption"
// property. polTrAfterTranslate reads it back there when the text was not replaced by a
// translation.
QLabel* Link(QWidget* parent, const QString& name, const QString& caption)
{
    auto* l = new QLabel(LinkHtml(caption), parent);
    l->setObjectName(name);
    l->setProperty("caption", caption);
    l->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return l;
}

// Used in three places that must agree: the label's text, the shortcut of cmdRange, and the
// comparison in polTrAfterTranslate that recognises the untranslated link by building its markup
// again from this caption.
const QString kRangeLinkCaption = u"(define &custom range)"_s;

// A number field of at most digits digits.
QLineEdit* NumberField(QWidget* parent, const QString& name, int digits, int value)
{
    auto* e = new QLineEdit(QString::number(value), parent);
    e->setObjectName(name);
    e->setMaxLength(digits);
    // The upper bound follows the field's length: 9999 for four digits or more, 999 for three, 99
    // otherwise. An empty field is only "intermediate" to the validator, so it can still be met
    // while the reader edits; the code that reads these fields bounds what toInt gives, which is 0
    // for an empty text.
    e->setValidator(new QIntValidator(0, digits >= 4 ? 9999 : digits == 3 ? 999 : 99, e));
    e->setMaximumWidth(60);
    return e;
}

// A label that shows its whole text as a tooltip when it is cut.
class TElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The way to give this label its text: FFull is what Refresh cuts from, so a text set with a
    // plain setText would be replaced at the next resize. Read it back with FullText, because
    // text() may hold the shortened form.
    void SetFullText(const QString& t)
    {
        FFull = t;
        Refresh();
    }
    QString FullText() const { return FFull; }
    // A plain label's minimum width follows its text, and a long text would then keep the panel
    // from becoming narrow. With 20 pixels the layout may shrink the label, and the resize that
    // follows cuts the text.
    QSize minimumSizeHint() const override { return QSize(20, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        Refresh();
    }

private:
    void Refresh()
    {
        // The floor of 10 pixels covers a label that has no width from a layout yet. The text is
        // set only when the cut form differs from the one shown, as setText asks the layout for a
        // new geometry and could bring another resize.
        const QString shown = fontMetrics().elidedText(FFull, Qt::ElideRight, std::max(10, width()));
        if (shown != text())
            setText(shown);
        setToolTip(shown == FFull ? QString() : FFull);
    }
    QString FFull;
};

// The width a result column starts at. The first one holds a hit's whole
// reference ("Deuteronomy 34:12") at the hit rows' indentation (two levels
// plus the branch mark); the others start at 100.
int SearchResultColumnDefaultWidth(const QTreeView* tree, int column)
{
    // With an indentation of 20 and a reference 120 pixels wide, the first column starts at 3 * 20
    // + 120 + 12 = 192. A small font cannot bring it below the 100 that the other columns get.
    if (column != 0)
        return 100;
    const int reference = QFontMetrics(tree->font()).horizontalAdvance(QStringLiteral("Deuteronomy 34:12"));
    return std::max(100, 3 * tree->indentation() + reference + 12);
}

}  // namespace

// Says how many of the held pictures the caller erases from the front, where the oldest stand.
// With memory to spare nothing goes up to 100 held, and then all go: 100 gives 0, 101 gives 101.
// Over the memory limit the newest ten stay once more than 20 are held: 20 gives 0, 25 gives 15.
int RenderedCacheDropCount(int held, bool overMemoryLimit)
{
    if (!overMemoryLimit)
        return held > 100 ? held : 0;
    return held > 20 ? held - 10 : 0;
}

TfmBibleSearch::TfmBibleSearch(QWidget* parent, TMemIniFile* ini) : QWidget(parent), FIni(ini)
{
    // Read before BuildControls, which hands the prompt to the query box and compares the box's
    // text with it from the first focus change on.
    FQuickSearchMsg = _rcw(u"rc_search_quick"_s);
    BuildControls();
    // The shared history is rebuilt only while it is missing or empty, so views made later do not
    // replace what the first one filled. Both the ini file and the volume manager are needed to
    // turn stored entries into Bibles.
    if (FIni && (!BibleSearch::USearchHistory() || BibleSearch::USearchHistory()->isEmpty()) && g_volMgr)
        BibleSearch::RemakeUSearchHistory(*FIni, *g_volMgr);
    FillRanges();
    const int back = FIni ? FIni->ReadInteger(kGeneral, u"Bible.search.background.color"_s, 13364700) : 13364700;
    const int font = FIni ? FIni->ReadInteger(kGeneral, u"Bible.search.font.color"_s, 16432) : 16432;
    SetFormColors(FromWin(back), FromWin(font));
    // Both hooks are set before Translate is called, so that they are there for the first
    // translation as well. The prompt is put into the box only afterwards, because
    // polTrAfterTranslate may have replaced FQuickSearchMsg.
    polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    polTr->BeforeTranslate = [this] { polTrBeforeTranslate(); };
    polTr->AfterTranslate = [this] { polTrAfterTranslate(); };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    rvInput->SetText(FQuickSearchMsg);
    tabsActiveTabChange(0);
    connect(&FRunner, &TBibleSearchRunner::BibleStarted, this, &TfmBibleSearch::OnBibleStarted);
    connect(&FRunner, &TBibleSearchRunner::Progress, this, &TfmBibleSearch::OnProgress);
    connect(&FRunner, &TBibleSearchRunner::Finished, this, &TfmBibleSearch::OnFinished);
    FReadAheadTimer = new QTimer(this);
    FReadAheadTimer->setSingleShot(true);
    connect(FReadAheadTimer, &QTimer::timeout, this, &TfmBibleSearch::StartReadAhead);
    // These four switches decide whether and how verse texts are folded for a search, and they are
    // part of the key StartReadAhead compares. A toggle therefore arms the timer; if the key turns
    // out the same when it fires, nothing is read again.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{chkIgnoreCase, chkIgnoreDiacritics,
                                                                      chkIgnorePunctuation, optBoolean})
        connect(b, &QAbstractButton::toggled, this, &TfmBibleSearch::ScheduleReadAhead);
    ScheduleReadAhead();
}

TfmBibleSearch::~TfmBibleSearch()
{
    FReadAhead.Cancel();
    // The popup is made without a parent in cmdSearchSelectClick, so no widget frees it with the
    // view. If it was never opened the pointer is null, and deleting null does nothing.
    delete FBiblesPopup.data();
    // The view's widgets still signal while QWidget's destructor hides and
    // frees them (the tree's header resizes its sections): the view's
    // handlers would run on a view that is no more.
    for (QObject* o : findChildren<QObject*>())
        disconnect(o, nullptr, this, nullptr);
}

// The state is set before the caller connects a handler, so the starting value does not run one
// while the controls it would reach are still being made.
QCheckBox* TfmBibleSearch::Check(QWidget* parent, const QString& name, const QString& caption, bool on)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
}

QWidget* TfmBibleSearch::Option(const QString& name) const { return findChild<QWidget*>(name); }

// The order of building matters. BuildDetailedPage reads the tooltip of cmdSearchWhat, the page
// builders need pages as their parent, and handlers connected early can run while later controls
// do not exist. rvInputChange guards itself for that reason, and the enabled states are settled at
// the very end.
void TfmBibleSearch::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);

    tabs = new QTabBar(this);
    tabs->setObjectName(u"tabs"_s);
    // The tabs are added before the signal is connected: the first one added becomes current at
    // once, and the handler would reach for pages, which is made further down. The order here must
    // stay that of the pages added below, because tab numbers 0 to 4 are used as page numbers
    // throughout.
    for (const QString& t : {u"Fast"_s, u"Detailed"_s, u"Options"_s, u"Statistics"_s, u"Debug"_s})
        tabs->addTab(t);
    tabs->setExpanding(false);
    tabs->setUsesScrollButtons(true);
    tabs->setElideMode(Qt::ElideNone);
    connect(tabs, &QTabBar::currentChanged, this, &TfmBibleSearch::tabsActiveTabChange);
    root->addWidget(tabs);

    // The header: scope button, query box (the results label and progress
    // take its place during a run), search button.
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(u"pnlHeader"_s);
    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(3);
    cmdSearchWhat = new QToolButton(pnlHeader);
    cmdSearchWhat->setObjectName(u"cmdSearchWhat"_s);
    cmdSearchWhat->setText(u"\u25BE"_s);
    cmdSearchWhat->setToolTip(u"Which Bibles do you want to search?"_s);
    cmdSearchWhat->setPopupMode(QToolButton::InstantPopup);
    popupSearchWhat = new QMenu(cmdSearchWhat);
    popupSearchWhat->setObjectName(u"popupSearchWhat"_s);
    cmdSearchWhat->setMenu(popupSearchWhat);
    connect(popupSearchWhat, &QMenu::aboutToShow, this, &TfmBibleSearch::PrepareScopeMenu);
    rvInput = new TSearchInputBox(pnlHeader);
    rvInput->setObjectName(u"rvInput"_s);
    rvInput->SetPrompt(FQuickSearchMsg);
    connect(rvInput, &TSearchInputBox::returnPressed, this, [this] { cmdDetailedSearchClick(true, false); });
    connect(rvInput, &QPlainTextEdit::textChanged, this, &TfmBibleSearch::rvInputChange);
    connect(rvInput, &TSearchInputBox::focusEntered, this, [this] {
        // A reader heading for a search: the texts are read now, not after
        // the start.
        if (FReadAheadTimer && FReadAheadTimer->isActive() && FReadAheadTimer->remainingTime() > kReadAheadIdleMs)
            FReadAheadTimer->start(kReadAheadIdleMs);
        // The prompt is real text in the box, taken out when the focus comes and put back when it
        // leaves an empty box. That is why Query has to treat a text equal to the prompt as no
        // query.
        if (rvInput->Text() == FQuickSearchMsg)
            rvInput->SetText(QString());
        else
            rvInput->selectAll();
    });
    connect(rvInput, &TSearchInputBox::focusLeft, this, [this] {
        if (rvInput->Text().trimmed().isEmpty())
            rvInput->SetText(FQuickSearchMsg);
        // The keyboard never takes the focus (a click on a key leaves it in
        // the box): the box losing it to another control is the keyboard
        // losing it.
        if (frmVirtualKeyboard && frmVirtualKeyboard->isVisible() && FKeyboardOpen && QApplication::focusWidget()
            && QApplication::focusWidget() != rvInput)
            frmVirtualKeyboard->ClosePopup();
    });
    prg = new QProgressBar(pnlHeader);
    prg->setObjectName(u"prg"_s);
    prg->setRange(1, 100);
    prg->setMinimumWidth(30);
    prg->setTextVisible(false);
    prg->hide();
    auto* results = new TElidedLabel(pnlHeader);
    lblResults = results;
    lblResults->setObjectName(u"lblResults"_s);
    lblResults->hide();
    cmdDetailedSearch = new QPushButton(u"Search"_s, pnlHeader);
    cmdDetailedSearch->setObjectName(u"cmdDetailedSearch"_s);
    connect(cmdDetailedSearch, &QPushButton::clicked, this, [this] {
        cmdDetailedSearchClick(true, QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    });
    header->addWidget(cmdSearchWhat);
    header->addWidget(rvInput, 1);
    header->addWidget(lblResults, 2);
    header->addWidget(prg, 1);
    header->addWidget(cmdDetailedSearch);
    root->addWidget(pnlHeader);

    // The parsed query.
    pnlFooter = new QWidget(this);
    pnlFooter->setObjectName(u"pnlFooter"_s);
    auto* fl = new QVBoxLayout(pnlFooter);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(1);
    lblParsed = new QLabel(u"Is this what you are looking for?"_s, pnlFooter);
    lblParsed->setObjectName(u"lblParsed"_s);
    rvParsed = new QTextBrowser(pnlFooter);
    rvParsed->setObjectName(u"rvParsed"_s);
    rvParsed->setFrameShape(QFrame::NoFrame);
    rvParsed->setMaximumHeight(90);
    fl->addWidget(lblParsed);
    fl->addWidget(rvParsed);
    root->addWidget(pnlFooter);

    pages = new QStackedWidget(this);
    pages->setObjectName(u"pages"_s);
    root->addWidget(pages, 1);

    // ---- Fast: the toolbar and the tree ----
    auto* pnlFast = new QWidget(pages);
    pnlFast->setObjectName(u"pnlFast"_s);
    auto* fast = new QVBoxLayout(pnlFast);
    fast->setContentsMargins(0, 0, 0, 0);
    fast->setSpacing(1);
    auto* tlbx = new QWidget(pnlFast);
    tlbx->setObjectName(u"tlbxSearch"_s);
    auto* tl = new QHBoxLayout(tlbx);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    cmdHistory = new QToolButton(tlbx);
    cmdHistory->setObjectName(u"cmdHistory"_s);
    cmdHistory->setText(u"History"_s);
    cmdHistory->setToolTip(u"Search history"_s);
    cmdHistory->setPopupMode(QToolButton::InstantPopup);
    FHistoryMenu = new QMenu(cmdHistory);
    FHistoryMenu->setObjectName(u"mnuHistory"_s);
    cmdHistory->setMenu(FHistoryMenu);
    connect(FHistoryMenu, &QMenu::aboutToShow, this, &TfmBibleSearch::FillHistoryMenu);
    cmdExpandAll = new QToolButton(tlbx);
    cmdExpandAll->setObjectName(u"cmdExpandAll"_s);
    cmdExpandAll->setText(u"Expand"_s);
    cmdExpandAll->setToolTip(u"Expand/Collapse tree nodes"_s);
    cmdExpandAll->setCheckable(true);
    cmdExpandAll->setChecked(true);
    // The clicked signal comes from the reader's own click. LoadSettings sets the button with
    // setChecked, which does not come through here, so loading a setting neither opens nor closes
    // nodes. The same holds for the text button below.
    connect(cmdExpandAll, &QToolButton::clicked, this, [this](bool on) {
        if (IsBusy())
            return;
        // On: the nodes in view open, a pass per scroll; off: all close.
        FExpandFrom = QModelIndex();
        if (on)
            ExpandPass();
        else
            vt->collapseAll();
    });
    cmdShowText = new QToolButton(tlbx);
    cmdShowText->setObjectName(u"cmdShowText"_s);
    cmdShowText->setText(u"Text"_s);
    cmdShowText->setToolTip(u"Show verse text inline"_s);
    cmdShowText->setCheckable(true);
    connect(cmdShowText, &QToolButton::clicked, this, [this](bool on) { SetShowText(on); });
    auto* cmdMore = new QToolButton(tlbx);
    cmdMore->setObjectName(u"cmdMore"_s);
    cmdMore->setText(u"More"_s);
    cmdMore->setPopupMode(QToolButton::InstantPopup);
    auto* more = new QMenu(cmdMore);
    more->addAction(u"New search window..."_s, this, [this] { Q_EMIT OnNewWindow(this); });
    // The zoom changes only the verse pictures, so it would have no visible effect while the text
    // is off. The size is changed first and the text then switched on, so that the pictures are
    // drawn once, at the new size.
    more->addAction(u"Increase font size (Ctrl+mouse wheel up)"_s, this, [this] {
        ZoomBy(1);
        if (!FShowText)
            SetShowText(true);
    });
    more->addAction(u"Decrease font size (Ctrl+mouse wheel down)"_s, this, [this] {
        ZoomBy(-1);
        if (!FShowText)
            SetShowText(true);
    });
    actVirtualKeyboard = more->addAction(u"Virtual keyboard..."_s, this, &TfmBibleSearch::cmdVirtualKeyboardClick);
    actVirtualKeyboard->setObjectName(u"cmdVirtualKeyboard"_s);
    actVirtualKeyboard->setToolTip(u"Virtual keyboard..."_s);
    more->addAction(u"Clear search results"_s, this, &TfmBibleSearch::ClearAll);
    cmdMore->setMenu(more);
    tl->addWidget(cmdHistory);
    tl->addWidget(cmdExpandAll);
    tl->addWidget(cmdShowText);
    tl->addWidget(cmdMore);
    tl->addStretch(1);
    fast->addWidget(tlbx);
    // The run's notes get a row of their own, so that a narrow panel cuts
    // neither; each shows its whole text as a tooltip when it is cut.
    auto* notes = new QWidget(pnlFast);
    notes->setObjectName(u"pnlNotes"_s);
    auto* nl = new QHBoxLayout(notes);
    nl->setContentsMargins(2, 0, 2, 0);
    nl->setSpacing(6);
    auto* esc = new TElidedLabel(notes);
    esc->SetFullText(u"Press ESC to cancel"_s);
    lblESC = esc;
    lblESC->setObjectName(u"lblESC"_s);
    lblESC->hide();
    auto* count = new TElidedLabel(notes);
    lblMatchCount = count;
    lblMatchCount->setObjectName(u"lblMatchCount"_s);
    count->SetFullText(Fmt(u"rc_searchview_matches"_s, {u"0"_s}));
    lblMatchCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nl->addWidget(lblESC, 1);
    nl->addWidget(lblMatchCount, 1);
    fast->addWidget(notes);

    vt = new QTreeView(pnlFast);
    vt->setObjectName(u"vt"_s);
    FModel = new TSearchResultModel(this);
    FDelegate = new TSearchResultDelegate(vt);
    FDelegate->Picture = [this](const QModelIndex& hit) -> const QImage* {
        if (!FShowText)
            return nullptr;
        // The pointer reaches into FRenderedVerses. The next call for another hit may erase
        // entries from the front of that container, and ClearRenderedCache empties it, so the
        // delegate may use the picture for the painting at hand but not keep it.
        return &GetRenderedVersesBitmap(hit).picture;
    };
    vt->setModel(FModel);
    vt->setItemDelegate(FDelegate);
    // Right while each row is one line of text, and cheap for long results since the view need not
    // measure every row. SetShowText turns it off when rows carry verse pictures of different
    // heights.
    vt->setUniformRowHeights(true);
    vt->setMouseTracking(true);
    vt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vt->setContextMenuPolicy(Qt::CustomContextMenu);
    vt->setSortingEnabled(false);
    vt->header()->setSectionsClickable(true);
    vt->header()->setStretchLastSection(true);
    vt->header()->setMinimumSectionSize(30);
    for (int c = 0; c < 3; ++c)
        vt->setColumnWidth(c, SearchResultColumnDefaultWidth(vt, c));
    // Mouse and wheel events of a scrolling view go to its viewport, while key presses go to the
    // view itself. eventFilter therefore has to be installed on both and tells them apart by the
    // object it is given.
    vt->viewport()->installEventFilter(this);
    // A drag of a column edge is written when the button comes up.
    vt->header()->viewport()->installEventFilter(this);
    vt->installEventFilter(this);
    connect(vt->header(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (IsBusy() || QGuiApplication::mouseButtons() & Qt::RightButton)
            return;
        // Another column sorts descending; the same column again reverses.
        QHeaderView* h = vt->header();
        // Column and order are remembered as properties of the header, because the header may turn
        // its own indicator at the click before this handler runs. Clicking column 0 three times
        // gives descending, ascending, descending; a click on column 1 after that starts with
        // descending again.
        const bool same = h->isSortIndicatorShown() && h->property("sortCol").toInt() == col;
        const Qt::SortOrder o = same && h->property("sortOrder").toInt() == Qt::DescendingOrder ? Qt::AscendingOrder
                                                                                              : Qt::DescendingOrder;
        h->setProperty("sortCol", col);
        h->setProperty("sortOrder", int(o));
        FModel->sort(col, o);
        h->setSortIndicatorShown(true);
        h->setSortIndicator(col, o);
        // That a Bible's row spans the columns is kept by the view and not by the model, so it is
        // set again once the rows have been put in a new order. A lone Bible is also opened again,
        // as its books would otherwise be out of sight.
        for (int r = 0; r < FModel->rowCount(); ++r)
            vt->setFirstColumnSpanned(r, QModelIndex(), true);
        if (FModel->rowCount() == 1)
            vt->expand(FModel->index(0, 0));
    });
    // The pictures were drawn to the joint width of columns 1 and 2. After a change of a column
    // they no longer fit and are drawn anew as the rows are painted.
    connect(vt->header(), &QHeaderView::sectionResized, this, [this] {
        if (!IsBusy())
            ClearRenderedCache();
    });
    connect(vt, &QTreeView::doubleClicked, this, [this](const QModelIndex& idx) {
        if (!IsBusy() && FModel->Level(idx) == 2)
            ExecuteOnSearchResultClick(idx, false);
    });
    connect(vt->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& idx, const QModelIndex& prev) {
                // Auto expand/collapse: the focused book opens; the book the
                // focus left for a node outside it closes.
                if (chkAutoExpand->isChecked()) {
                    // Level 2 is a hit and level 1 a book. Both ends of the move are brought to
                    // their book's first column, so that the two can be compared, and anything
                    // else gives an invalid index. Going from one hit to another in the same book
                    // yields equal books, so nothing closes.
                    const QModelIndex prevBook = FModel->Level(prev) == 2 ? prev.parent().siblingAtColumn(0)
                                                 : FModel->Level(prev) == 1 ? prev.siblingAtColumn(0)
                                                                             : QModelIndex();
                    const QModelIndex book = FModel->Level(idx) == 2 ? idx.parent().siblingAtColumn(0)
                                             : FModel->Level(idx) == 1 ? idx.siblingAtColumn(0)
                                                                        : QModelIndex();
                    if (prevBook.isValid() && prevBook != book)
                        vt->collapse(prevBook);
                    if (FModel->Level(idx) == 1)
                        vt->expand(book);
                }
                // The focus test separates the reader's own moves in the tree from changes of the
                // current row made while the focus is elsewhere, for instance when the results are
                // replaced. Those must not make the Bible view jump.
                if (!IsBusy() && FModel->Level(idx) == 2 && vt->hasFocus())
                    ExecuteOnSearchResultClick(idx, false);
            });
    // With "Expand" on, nodes are opened as they come into view rather than all at once. Each
    // scroll starts a pass from the topmost visible row, which is the index found at point (1, 1).
    connect(vt->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!IsBusy() && cmdExpandAll->isChecked())
            ExpandPass(vt->indexAt(QPoint(1, 1)));
    });
    connect(vt, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (IsBusy())
            return;
        QMenu* m = BuildTreeMenu(pos);
        m->popup(vt->viewport()->mapToGlobal(pos) + QPoint(3, 3));
    });
    fast->addWidget(vt, 1);
    pages->addWidget(pnlFast);
    pages->addWidget(BuildDetailedPage());
    pages->addWidget(BuildOptionsPage());
    pages->addWidget(BuildStatsPage());
    auto* pnlDebug = new QWidget(pages);
    pnlDebug->setObjectName(u"pnlDebug"_s);
    auto* dl = new QVBoxLayout(pnlDebug);
    dl->setContentsMargins(0, 0, 0, 0);
    memoDebug = new QPlainTextEdit(pnlDebug);
    memoDebug->setObjectName(u"memoDebug"_s);
    memoDebug->setReadOnly(true);
    dl->addWidget(memoDebug);
    pages->addWidget(pnlDebug);

    // Esc cancels a run: an action of this view, live while the focus is in it.
    actCancel = new QAction(u"Cancel search"_s, this);
    actCancel->setObjectName(u"actCancelSearch"_s);
    actCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    actCancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actCancel, &QAction::triggered, this, &TfmBibleSearch::CancelSearchAsked);
    addAction(actCancel);

    // The pages exist now, so the states that depend on other options can be settled: the
    // Boolean-only controls first, then the statistics options and their tab. The last line hides
    // the Debug tab, which the "Debug on" option shows.
    optBooleanClick();
    chkMatchesClick();
    tabs->setTabVisible(4, false);
}

QWidget* TfmBibleSearch::BuildDetailedPage()
{
    auto* scroll = new QScrollArea(pages);
    scroll->setObjectName(u"tbScrDetailed"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* p = new QWidget(scroll);
    p->setObjectName(u"DetailBckPnl"_s);
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(3);

    // The label with the link beside it, the box under them as wide as
    // the page.
    auto* rangeRow = new QHBoxLayout;
    lblRange = new QLabel(u"&Ranges:"_s, p);
    lblRange->setObjectName(u"lblRange"_s);
    // The names of the first fifteen items, translated with the view.
    RangeItems = new QLabel(p);
    RangeItems->setObjectName(u"RangeItems"_s);
    {
        // One hidden label carries the range names as a comma-separated list, so that a single
        // translated text can replace all of them. No name may hold a comma, as RangeNames splits
        // there. Ampersands are doubled as captions need it and made single again in RangeNames.
        QStringList names;
        for (const char16_t* n : kRangeNames)
            names.append(QString::fromUtf16(n).replace(u"&"_s, u"&&"_s));
        RangeItems->setText(names.join(u','));
    }
    RangeItems->hide();
    cmbRange = new QComboBox(p);
    cmbRange->setObjectName(u"cmbRange"_s);
    cmbRange->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbRange->setMinimumContentsLength(8);
    FRangeDelegate = new TRangeBoxDelegate(cmbRange);
    cmbRange->setItemDelegate(FRangeDelegate);
    lblRange->setBuddy(cmbRange);
    connect(cmbRange, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0)
            cmbRange->setCurrentIndex(0);
        UpdateRangeBoxLook();
        rvInputChange();
    });
    lnkRange = Link(p, u"lnkRange"_s, kRangeLinkCaption);
    connect(lnkRange, &QLabel::linkActivated, this, &TfmBibleSearch::ShowDefineRanges);
    // The link's accelerator: a link takes none of its own.
    cmdRange = new QAction(kRangeLinkCaption, p);
    cmdRange->setObjectName(u"cmdRange"_s);
    // mnemonic takes the letter behind the ampersand, which makes Alt+C of "(define &custom
    // range)". polTrAfterTranslate sets the shortcut again from the translated caption, since the
    // letter may change with the language.
    cmdRange->setShortcut(QKeySequence::mnemonic(kRangeLinkCaption));
    cmdRange->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(cmdRange, &QAction::triggered, this, &TfmBibleSearch::ShowDefineRanges);
    p->addAction(cmdRange);
    lblSelectBibles = Link(p, u"lblSelectBibles"_s, u"Select Bibles to search"_s);
    lblSelectBibles->setToolTip(cmdSearchWhat->toolTip());
    // Opens the scope menu under the scope button, as a click on it would.
    connect(lblSelectBibles, &QLabel::linkActivated, this,
            [this] { popupSearchWhat->popup(cmdSearchWhat->mapToGlobal(QPoint(0, cmdSearchWhat->height() + 1))); });
    rangeRow->addWidget(lblRange);
    rangeRow->addSpacing(10);
    rangeRow->addWidget(lnkRange);
    rangeRow->addStretch(1);
    rangeRow->addWidget(lblSelectBibles);
    l->addLayout(rangeRow);
    l->addWidget(cmbRange);

    auto* mode = new QHBoxLayout;
    optBoolean = new QRadioButton(u"Boolean"_s, p);
    optBoolean->setObjectName(u"optBoolean"_s);
    optBoolean->setChecked(true);
    optRegEx = new QRadioButton(u"Regular expression"_s, p);
    optRegEx->setObjectName(u"optRegEx"_s);
    // Radio buttons of one parent exclude one another unless they are grouped. This page holds
    // three independent pairs under the same parent, so each gets a button group; without them,
    // choosing OR would switch off the Boolean mode.
    auto* gMode = new QButtonGroup(p);
    gMode->addButton(optBoolean);
    gMode->addButton(optRegEx);
    connect(optBoolean, &QRadioButton::toggled, this, &TfmBibleSearch::optBooleanClick);
    mode->addWidget(optBoolean);
    mode->addWidget(optRegEx);
    mode->addStretch(1);
    l->addLayout(mode);

    auto* def = new QHBoxLayout;
    optDefAND = new QRadioButton(u"AND"_s, p);
    optDefAND->setObjectName(u"optDefAND"_s);
    optDefAND->setChecked(true);
    optDefOR = new QRadioButton(u"OR"_s, p);
    optDefOR->setObjectName(u"optDefOR"_s);
    auto* gDef = new QButtonGroup(p);
    gDef->addButton(optDefAND);
    gDef->addButton(optDefOR);
    // One connection serves the pair: in an exclusive group optDefOR toggles whichever of the two
    // is chosen. The mode buttons above are handled through optBoolean in the same way.
    connect(optDefOR, &QRadioButton::toggled, this, &TfmBibleSearch::rvInputChange);
    def->addWidget(new QLabel(u"Default operator:"_s, p));
    def->addWidget(optDefAND);
    def->addWidget(optDefOR);
    def->addStretch(1);
    l->addLayout(def);

    auto* brk = new QHBoxLayout;
    chkBreakNEAR = Check(p, u"chkBreakNEAR"_s, u"\"NEAR\" operator breaks on:"_s, true);
    optBreakBKs = new QRadioButton(u"books"_s, p);
    optBreakBKs->setObjectName(u"optBreakBKs"_s);
    optBreakBKs->setChecked(true);
    optBreakCHs = new QRadioButton(u"chapters"_s, p);
    optBreakCHs->setObjectName(u"optBreakCHs"_s);
    auto* gBrk = new QButtonGroup(p);
    gBrk->addButton(optBreakBKs);
    gBrk->addButton(optBreakCHs);
    connect(chkBreakNEAR, &QCheckBox::toggled, this, &TfmBibleSearch::optBooleanClick);
    brk->addWidget(chkBreakNEAR);
    brk->addWidget(optBreakBKs);
    brk->addWidget(optBreakCHs);
    brk->addStretch(1);
    l->addLayout(brk);

    auto* grid = new QGridLayout;
    chkWholeWord = Check(p, u"chkWholeWord"_s, u"Whole words only"_s, false);
    chkIgnoreCase = Check(p, u"chkIgnoreCase"_s, u"Ignore case"_s, true);
    chkIgnoreDiacritics = Check(p, u"chkIgnoreDiacritics"_s, u"Ignore diacritics"_s, true);
    chkIgnorePunctuation = Check(p, u"chkIgnorePunctuation"_s, u"Ignore punctuation"_s, true);
    chkMatches = Check(p, u"chkMatches"_s, u"Matches"_s, true);
    chkStats = Check(p, u"chkStats"_s, u"Statistics"_s, true);
    chkPuncs = Check(p, u"chkPuncs"_s, u"Stats Punctuation"_s, false);
    for (QCheckBox* c : {chkWholeWord, chkIgnoreCase, chkIgnoreDiacritics})
        connect(c, &QCheckBox::toggled, this, &TfmBibleSearch::rvInputChange);
    // The punctuation box has a second effect: statistics can count punctuation only while the
    // search does not ignore it. So the state of chkPuncs is settled before the reading of the
    // query is renewed.
    connect(chkIgnorePunctuation, &QCheckBox::toggled, this, [this] {
        chkStatsClick();
        rvInputChange();
    });
    connect(chkMatches, &QCheckBox::toggled, this, [this](bool on) {
        FModel->SetShowMatches(on);
        chkMatchesClick();
    });
    connect(chkStats, &QCheckBox::toggled, this, &TfmBibleSearch::chkStatsClick);
    grid->addWidget(chkWholeWord, 0, 0);
    grid->addWidget(chkIgnoreCase, 0, 1);
    grid->addWidget(chkIgnoreDiacritics, 1, 0);
    grid->addWidget(chkIgnorePunctuation, 1, 1);
    grid->addWidget(chkMatches, 2, 0);
    grid->addWidget(chkStats, 2, 1);
    grid->addWidget(chkPuncs, 3, 0);
    l->addLayout(grid);

    // The operator buttons.
    tbxOps = new QToolBar(p);
    tbxOps->setObjectName(u"tbxOps"_s);
    tbxOps->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const std::pair<const char16_t*, const char16_t*> ops[] = {
        {u"cmdOpAND", u"AND"},         {u"cmdOpOR", u"OR"},         {u"cmdOpNOT", u"NOT"},
        {u"cmdOpNXT", u"NXT"},         {u"cmdOpNear", u"NEARv"},    {u"cmdOpNearW", u"NEARw"},
        {u"cmdOpNearWGrp", u"NEARwGrp"}, {u"cmdOpNearWSplit", u"NEARwSplit"}, {u"cmdOpXOR", u"XOR"},
        {u"cmdOpTR", u"TR"},           {u"cmdOpMorph", u"m/"},      {u"cmdOpPar", u"("},
        {u"cmdOpPhrase", u"\""},       {u"cmdOpCBraces", u"{"}};
    // The three paired signs show both halves on their button, but InsertOperatorText is given the
    // opening half alone. An operator that is not listed here is shown by its own text.
    const QHash<QString, QString> captions = {{u"("_s, u"( )"_s}, {u"\""_s, u"\" \""_s}, {u"{"_s, u"{ }"_s}};
    for (const auto& [name, op] : ops) {
        const QString o = QString::fromUtf16(op);
        QAction* a = tbxOps->addAction(captions.value(o, o));
        a->setObjectName(QString::fromUtf16(name));
        connect(a, &QAction::triggered, this, [this, o] { InsertOperatorText(o); });
    }
    cmdOpKeyboard = tbxOps->addAction(u"Virtual keyboard..."_s);
    cmdOpKeyboard->setObjectName(u"cmdOpKeyboard"_s);
    cmdOpKeyboard->setToolTip(u"Virtual keyboard..."_s);
    connect(cmdOpKeyboard, &QAction::triggered, this, &TfmBibleSearch::cmdVirtualKeyboardClick);
    QAction* clear = tbxOps->addAction(u"Clear all"_s);
    clear->setObjectName(u"cmdOpCLEAR"_s);
    connect(clear, &QAction::triggered, this, &TfmBibleSearch::ClearAll);
    l->addWidget(tbxOps);
    l->addStretch(1);
    scroll->setWidget(p);
    return scroll;
}

QWidget* TfmBibleSearch::BuildOptionsPage()
{
    auto* scroll = new QScrollArea(pages);
    scroll->setObjectName(u"tbScrOptions"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* p = new QWidget(scroll);
    p->setObjectName(u"GenBckPnl"_s);
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(2);
    chkAutoExpand = Check(p, u"chkAutoExpand"_s, u"Auto expand/collapse tree nodes on results"_s, false);
    chkAutoSizeFont = Check(p, u"chkAutoSizeFont"_s, u"Always auto resize font of search input box"_s, false);
    chkTooltips = Check(p, u"chkTooltips"_s, u"Show verses as tooltips on results tree"_s, true);
    chkNoTooltipsInTextMode =
        Check(p, u"chkNoTooltipsInTextMode"_s, u"No tooltips in results if verse text is visible"_s, true);
    chkShortBookNames = Check(p, u"chkShortBookNames"_s, u"Short book names in results"_s, true);
    chkCopyAllVersesFromRanges =
        Check(p, u"chkCopyAllVersesFromRanges"_s, u"Copy all verses from ranges, not only the first one"_s, false);
    chkSyncVerseText =
        Check(p, u"chkSyncVerseText"_s, u"Synchronize verses' text and tooltips with Bible view"_s, false);
    chkGlobalVerRefPop = Check(p, u"chkGlobalVerRefPop"_s, u"Use Global Verse Reference popups settings"_s, false);
    chkJumpToOrig =
        Check(p, u"chkJumpToOrig"_s, u"Jump to searched Bible when clicking on a verse (CTRL = off)"_s, false);
    chkShowParsedBox = Check(p, u"chkShowParsedBox"_s, u"Show the 'Is this what you are looking for?' box"_s, true);
    chkShowParsedBoxAlways = Check(p, u"chkShowParsedBoxAlways"_s, u"Keep it visible all the time"_s, false);
    for (QCheckBox* c : {chkAutoExpand, chkAutoSizeFont, chkTooltips, chkNoTooltipsInTextMode, chkShortBookNames,
                         chkCopyAllVersesFromRanges, chkSyncVerseText, chkGlobalVerRefPop, chkJumpToOrig,
                         chkShowParsedBox})
        l->addWidget(c);
    auto* always = new QHBoxLayout;
    always->addSpacing(18);
    always->addWidget(chkShowParsedBoxAlways);
    l->addLayout(always);
    // Alias 3 stands for the short book names and 1 for the full ones. The number goes to the
    // model for the tree and is also kept in FBookAlias, from which StatsOptions takes it for the
    // report.
    connect(chkShortBookNames, &QCheckBox::toggled, this, [this](bool on) {
        FBookAlias = on ? 3 : 1;
        FModel->SetBookAlias(FBookAlias);
    });
    connect(chkAutoExpand, &QCheckBox::toggled, this, [this](bool on) { vt->setAutoExpandDelay(on ? 0 : -1); });
    connect(chkSyncVerseText, &QCheckBox::toggled, this, [this] {
        ClearRenderedCache();
        SearchVolumeChanged();
    });
    // This option is written to the ini file at the moment it changes, and again by SaveSettings.
    // LoadSettings blocks the signal while it sets the box, so that reading the value does not
    // write it.
    connect(chkGlobalVerRefPop, &QCheckBox::toggled, this, [this](bool on) {
        if (FIni && !FSection.isEmpty())
            FIni->WriteBool(FSection, u"dsv.global.ver.ref.pop"_s, on);
    });
    connect(chkAutoSizeFont, &QCheckBox::toggled, this, &TfmBibleSearch::WMInputSearchChange);
    for (QCheckBox* c : {chkShowParsedBox, chkShowParsedBoxAlways})
        connect(c, &QCheckBox::toggled, this, [this] {
            chkShowParsedBoxAlways->setEnabled(chkShowParsedBox->isChecked());
            rvInputChange();
        });

    auto* nearGrid = new QGridLayout;
    txtNearRange = NumberField(p, u"txtNearRange"_s, 3, 3);
    txtNearWRange = NumberField(p, u"txtNearWRange"_s, 4, 30);
    // Each field right after its label, whatever the label's length in the
    // language of the moment.
    const auto fieldLabel = [p](const QString& name, const QString& caption, QLineEdit* field) {
        auto* lbl = new QLabel(caption, p);
        lbl->setObjectName(name);
        lbl->setBuddy(field);
        return lbl;
    };
    nearGrid->addWidget(fieldLabel(u"lblNearRange"_s, u"Default range for NEARv (verses) operator"_s, txtNearRange), 0, 0);
    nearGrid->addWidget(txtNearRange, 0, 1);
    nearGrid->addWidget(fieldLabel(u"lblNearWRange"_s, u"Default range for NEARw (words) operator"_s, txtNearWRange), 1, 0);
    nearGrid->addWidget(txtNearWRange, 1, 1);
    nearGrid->setColumnStretch(2, 1);
    l->addLayout(nearGrid);
    connect(txtNearRange, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int v = txtNearRange->text().toInt(&ok);
        // A text that is no number becomes the default 3, and a number below 1 becomes 1, since a
        // distance in verses of 0 is not offered. The word distance below has the default 30 and
        // may be 0; the history length has the default 10 and at least 3.
        txtNearRange->setText(!ok ? u"3"_s : QString::number(std::max(1, v)));
        rvInputChange();
    });
    connect(txtNearWRange, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int v = txtNearWRange->text().toInt(&ok);
        txtNearWRange->setText(!ok ? u"30"_s : QString::number(std::max(0, v)));
        rvInputChange();
    });
    auto* nearDef = new QHBoxLayout;
    nearDef->addWidget(new QLabel(u"NEAR applies to:"_s, p));
    optNearDefVerses = new QRadioButton(u"verses"_s, p);
    optNearDefVerses->setObjectName(u"optNearDefVerses"_s);
    optNearDefVerses->setChecked(true);
    optNearDefWords = new QRadioButton(u"words"_s, p);
    optNearDefWords->setObjectName(u"optNearDefWords"_s);
    optNearDefWordsSplit = new QRadioButton(u"words (split)."_s, p);
    optNearDefWordsSplit->setObjectName(u"optNearDefWordsSplit"_s);
    optNearDefWordsGroup = new QRadioButton(u"words (group)"_s, p);
    optNearDefWordsGroup->setObjectName(u"optNearDefWordsGroup"_s);
    auto* gNear = new QButtonGroup(p);
    for (QRadioButton* r : {optNearDefVerses, optNearDefWords, optNearDefWordsSplit, optNearDefWordsGroup}) {
        gNear->addButton(r);
        nearDef->addWidget(r);
        connect(r, &QRadioButton::toggled, this, &TfmBibleSearch::rvInputChange);
    }
    nearDef->addStretch(1);
    l->addLayout(nearDef);

    auto* hist = new QHBoxLayout;
    txtSearchHistoryItems = NumberField(p, u"txtSearchHistoryItems"_s, 2, BibleSearch::kDefaultHistoryMax);
    hist->addWidget(fieldLabel(u"lblSearchHistoryItems"_s, u"Maximum history items"_s, txtSearchHistoryItems));
    hist->addWidget(txtSearchHistoryItems);
    hist->addStretch(1);
    l->addLayout(hist);
    connect(txtSearchHistoryItems, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const int v = txtSearchHistoryItems->text().toInt(&ok);
        txtSearchHistoryItems->setText(!ok ? u"10"_s : QString::number(std::max(3, v)));
    });
    cmdSearchHistorySeparate = Check(p, u"cmdSearchHistorySeparate"_s, u"Separate history for each window"_s, true);
    cmdDeleteSearchHistoryOnExit = Check(p, u"cmdDeleteSearchHistoryOnExit"_s, u"Delete history on exit"_s, false);
    chkDebug = Check(p, u"chkDebug"_s, u"Debug on"_s, false);
    // The Debug tab exists in every view from the start and is only shown or hidden here, so what
    // was written into memoDebug while it was hidden is still there when it appears.
    connect(chkDebug, &QCheckBox::toggled, this, [this](bool on) { tabs->setTabVisible(4, on); });
    for (QCheckBox* c : {cmdSearchHistorySeparate, cmdDeleteSearchHistoryOnExit, chkDebug})
        l->addWidget(c);
    l->addStretch(1);
    scroll->setWidget(p);
    return scroll;
}

QWidget* TfmBibleSearch::BuildStatsPage()
{
    auto* p = new QWidget(pages);
    p->setObjectName(u"pnlStats"_s);
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(2);
    auto* row = new QHBoxLayout;
    chkRefs = Check(p, u"chkRefs"_s, u"References"_s, true);
    chkGrp = Check(p, u"chkGrp"_s, u"Group"_s, true);
    chkGrp->setToolTip(u"Sort preferences for search (update on next search)"_s);
    optNum = new QRadioButton(u"Number"_s, p);
    optNum->setObjectName(u"optNum"_s);
    optNum->setChecked(true);
    optText = new QRadioButton(u"Text"_s, p);
    optText->setObjectName(u"optText"_s);
    optOrg = new QRadioButton(u"Original"_s, p);
    optOrg->setObjectName(u"optOrg"_s);
    grpSort = new QButtonGroup(p);
    // The ids 1, 2 and 3 are the numbers that ApplySortMethod and SortMethod use for the stored
    // setting.
    grpSort->addButton(optNum, 1);
    grpSort->addButton(optText, 2);
    grpSort->addButton(optOrg, 3);
    // idClicked comes from clicks and not from setChecked, so the settings can be loaded without
    // the report being written each time. chkGrp has no such connection: it counts from the next
    // search on, as its tooltip says.
    connect(grpSort, &QButtonGroup::idClicked, this, [this] { UpdateStats(); });
    connect(chkRefs, &QCheckBox::clicked, this, [this] { UpdateStats(); });
    for (QWidget* w : std::initializer_list<QWidget*>{chkRefs, chkGrp, optNum, optText, optOrg})
        row->addWidget(w);
    row->addStretch(1);
    l->addLayout(row);
    rveStats = new QTextBrowser(p);
    rveStats->setObjectName(u"rveStats"_s);
    // With its own link handling on, the browser would try to load a clicked link as a new
    // document and so replace the report. Both kinds of opening are off; eventFilter finds the
    // link at the mouse release and passes it to StatsLinkClicked.
    rveStats->setOpenLinks(false);
    rveStats->setOpenExternalLinks(false);
    rveStats->setContextMenuPolicy(Qt::CustomContextMenu);
    rveStats->viewport()->installEventFilter(this);
    // Ctrl+C and Ctrl+Insert in the pane are the program's own copies.
    PauseClipboardMonitorOnCopyKeys(rveStats);
    rveStats->viewport()->setMouseTracking(true);
    connect(rveStats, &QTextBrowser::customContextMenuRequested, this, [this](const QPoint& pos) {
        auto* m = new QMenu(this);
        // The menu is shown with popup, which returns at once, so it cannot live on the stack; it
        // deletes itself when it closes. FStatsMenu refers to it for StatsMenu.
        m->setAttribute(Qt::WA_DeleteOnClose);
        if (FModel->ResultCount() == 1) {
            m->addAction(Fmt(u"rc_searchview_ctxmenu_stats_pastecustomrange"_s,
                             {QString::number(FModel->Result(0)->Size())}),
                         this, [this] { StatsRefsToCustomRange(); })
                ->setObjectName(u"actStatsRefsToCustom"_s);
            m->addSeparator();
        }
        QAction* copyAll = m->addAction(_rcw(u"rc_searchview_ctxmenu_stats_selectallcopy"_s), this,
                                        [this] { CopyStatsPane(); });
        copyAll->setObjectName(u"actStatsCopyAll"_s);
        m->addSeparator();
        // The pane goes to the clipboard when the submenu opens, and the
        // submenu offers the book views' editors to paste it into.
        QMenu* pasteAll = m->addMenu(_rcw(u"rc_searchview_ctxmenu_stats_pasteeditorall"_s));
        pasteAll->setObjectName(u"mnuStatsPasteEditorAll"_s);
        pasteAll->addAction(QString())->setEnabled(false);  // keeps the submenu's arrow until it is filled
        pasteAll->menuAction()->setEnabled(HasBookViewsWithEditor());
        connect(pasteAll, &QMenu::aboutToShow, this, [this, pasteAll] {
            CopyStatsPane();
            pasteAll->clear();
            if (dataModPopupVerses)
                dataModPopupVerses->PopulateWithPasteToUserEditorSubItems(pasteAll);
        });
        m->addSeparator();
        QAction* clear = m->addAction(_rcw(u"rc_searchview_ctxmenu_clear"_s), this, &TfmBibleSearch::ClearAll);
        clear->setProperty("Tag", 2727);
        m->addSeparator();
        m->addAction(_rcw(u"rc_main_mnu_closeview"_s), this, [this] { Q_EMIT OnCloseView(this); });
        FStatsMenu = m;
        if (ReaderLinkServices()->TipWindow)
            ReaderLinkServices()->TipWindow->HideMe(0);
        m->popup(rveStats->viewport()->mapToGlobal(pos) + QPoint(3, 3));
    });
    l->addWidget(rveStats, 1);
    return p;
}

// ---- Pages ----

void TfmBibleSearch::tabsActiveTabChange(int index)
{
    if (index < 0)
        return;
    // The method is both the tab bar's handler and a call for other code. When called with another
    // index, setCurrentIndex emits the change and runs this method once inside itself; the outer
    // call then finds the tab right and sets the same page again, which changes nothing.
    if (tabs->currentIndex() != index)
        tabs->setCurrentIndex(index);
    pages->setCurrentIndex(index);
    pnlHeader->setVisible(index != 4);
    rvInputChange();
}

void TfmBibleSearch::UpdateParsedPanel(bool hasText)
{
    const int tab = tabs->currentIndex();
    const bool show = chkShowParsedBox->isChecked();
    const bool always = chkShowParsedBoxAlways->isChecked();
    // Page 1, Detailed, shows the box whenever the option is on. Page 0, Fast, also needs
    // something to read or the "all the time" option. The remaining pages show it only under that
    // second option.
    bool visible;
    if (tab == 1)
        visible = show;
    else if (tab == 0)
        visible = show && (always || hasText);
    else
        visible = show && always;
    if (visible) {
        // The height of wrapped text depends on its width, so the width is given to the document
        // before its height is asked for. A document 30 pixels high gives a box of 34. The result
        // is kept between 20 and 90, or 200 on the Detailed page, beyond which the box scrolls.
        rvParsed->document()->setTextWidth(std::max(60, rvParsed->viewport()->width()));
        const int h = int(rvParsed->document()->size().height()) + 4;
        rvParsed->setFixedHeight(std::clamp(h, 20, tab == 1 ? 200 : 90));
    }
    pnlFooter->setVisible(visible);
}

// ---- The query box ----

QString TfmBibleSearch::InputText() const
{
    // A query is one line, so line breaks and the zero-width mark U+FEFF, which pasted text may
    // bring along, are taken out. The result can be shorter than the box's own text, so positions
    // taken from the box's cursor have to be bounded before they are used on it. The prompt is
    // still included; Query removes it.
    QString t = rvInput->Text();
    t.remove(u'\r').remove(u'\n').remove(QChar(0xFEFF));
    return t;
}

QString TfmBibleSearch::Query() const
{
    // A text equal to the prompt counts as no query. The comparison uses the prompt in the present
    // language, which is why polTrBeforeTranslate empties the box before the wording changes.
    const QString t = InputText();
    return t == FQuickSearchMsg ? QString() : t;
}

void TfmBibleSearch::SetQuery(const QString& q) { rvInput->SetText(q.isEmpty() ? FQuickSearchMsg : q); }

void TfmBibleSearch::rvInputChange()
{
    // Controls connected early in BuildControls can call this before the options page is made.
    // chkShowParsedBox is on that page, so once it exists the mode and ignore options read below
    // exist as well.
    if (!rvInput || !chkShowParsedBox)
        return;
    const QString text = InputText();
    // Several changes in one event, such as a setting being loaded, post a single queued call: the
    // flag stays up until WMInputSearchChange takes it down.
    if (!FInputChangePosted) {
        // Marks and font size follow once the box has finished its change.
        FInputChangePosted = true;
        QMetaObject::invokeMethod(this, &TfmBibleSearch::WMInputSearchChange, Qt::QueuedConnection);
    }
    if (text.startsWith(FQuickSearchMsg) && text.size() > FQuickSearchMsg.size()) {
        // Typed into the prompt: the typed part alone, once the box has
        // finished its own change (it must not be rebuilt inside it).
        QMetaObject::invokeMethod(this, [this] {
            // The text is read again when the queued call runs and both tests are repeated,
            // because the box may have been emptied or filled anew in the meantime.
            const QString t = InputText();
            if (t.startsWith(FQuickSearchMsg) && t.size() > FQuickSearchMsg.size())
                rvInput->SetText(t.mid(FQuickSearchMsg.size()));
        }, Qt::QueuedConnection);
        return;
    }
    const bool empty = text.isEmpty() || text == FQuickSearchMsg;
    if (empty) {
        // A reading still being made on a pool thread carries an older number from now on and is
        // thrown away when it arrives, so it cannot fill the box that was just emptied.
        ++FParsedGeneration;
        rvParsed->clear();
        FParsedInvalid = false;
        // If the parsed box is to stay visible all the time, the method goes on with an empty
        // query. The box then shows the line that tells which Bibles and range would be searched.
        if (!(chkShowParsedBox->isChecked() && chkShowParsedBoxAlways->isChecked())) {
            UpdateParsedPanel(false);
            return;
        }
    }
    const QString query = empty ? QString() : text;
    // Asked before the scope is described: GetSearchVolumes, which this calls, may set
    // FSearchWhichVolume back to the current Bible when the scope names none that is installed,
    // and the lines below have to see the scope after that.
    TVolume* vol = GetSearchVolume(false);
    QString scope = FSearchWhichVolume == swvAll ? u"All Bibles"_s : GetSearchVolumesDescription();
    if (FSearchWhichVolume == swvSavedSet && FIni)
        scope = u"{\\b "_s + FIni->ReadString(FSection, u"dsv.search.bibles.user.set.name"_s, QString()) + u"}: "_s
                + scope;
    const QString range = cmbRange->currentText().trimmed();
    if (!range.isEmpty())
        scope += u"{\\cf0\\fs16  ["_s + range + u"]}"_s;
    const QString prefix = Fmt(u"rc_searchview_parsed_expr_prefix"_s, {scope}) + u"\\par "_s;
    const QString phraseFont = vol && !vol->GetFont().isEmpty() ? vol->GetFont() : u"Segoe UI"_s;
    const QColor cf0 = FFontColor;
    const bool d = FIsDarkBackground;
    // The places in this array are the colour numbers of GetRTFTextEx: 2 for operators, 4 for
    // tags, 1 to 6 for brackets by depth. On a dark background lighter tones are taken, so that
    // they stand out from it.
    const QColor cf[8] = {cf0,
                          d ? QColor(255, 192, 192) : QColor(255, 0, 0),
                          d ? QColor(202, 202, 255) : QColor(0, 0, 255),
                          d ? QColor(100, 204, 20) : QColor(50, 120, 8),
                          d ? QColor(102, 255, 54) : QColor(51, 128, 26),
                          d ? QColor(103, 180, 51) : QColor(52, 90, 26),
                          d ? QColor(18, 192, 192) : QColor(9, 96, 96),
                          d ? QColor(130, 130, 130) : QColor(65, 65, 65)};
    // The reading is made from these values alone, so that a long query's
    // can be made on a pool thread.
    TParsedInput in;
    in.query = query;
    in.boolean = optBoolean->isChecked();
    in.near = NearSet();
    in.wholeWord = chkWholeWord->isChecked();
    in.ignoreCase = chkIgnoreCase->isChecked();
    in.ignoreDiacritics = chkIgnoreDiacritics->isChecked();
    in.ignorePunctuation = chkIgnorePunctuation->isChecked();
    in.defOR = optDefOR->isChecked();
    in.prefix = prefix;
    in.phraseFont = phraseFont;
    in.largerFont = rvInput->height() > 25;
    std::copy(std::begin(cf), std::end(cf), std::begin(in.cf));
    // Taken for the short query too, so that a pool thread's result for an earlier, longer text is
    // recognised as out of date when it comes in after this one was shown.
    const quint64 generation = ++FParsedGeneration;
    if (query.size() <= kParsedInPlaceChars) {
        TParsedReading r = MakeParsedReading(in);
        // As a child of the box, the document is deleted by the box when the next one replaces it.
        r.doc->setParent(rvParsed);
        ShowParsedReading(r.doc, r.invalid);
        return;
    }
    // A pasted query of many kilobytes: parsing it and reading its display
    // held the window for a third of a second. The reading is made on a
    // pool thread and shown when it comes, unless the text changed again.
    FParsedInvalid = false;
    QPointer<TfmBibleSearch> self(this);
    QThread* ui = thread();
    QThreadPool::globalInstance()->start([in, self, ui, generation] {
        TParsedReading r = MakeParsedReading(in);
        // An object can be handed to another thread only by the thread it belongs to. The document
        // was made on the pool thread, so it is moved here, before the window's thread gets hold
        // of it.
        r.doc->moveToThread(ui);
        // The result is sent to the application object rather than to the view, as the view may be
        // gone by then and the document would be left without an owner. The guarded pointer is
        // tested on the window's own thread, where views are also destroyed; an unwanted document
        // is deleted there.
        QMetaObject::invokeMethod(qApp, [self, generation, doc = r.doc, invalid = r.invalid] {
            if (!self || self->FParsedGeneration != generation) {
                delete doc;
                return;
            }
            doc->setParent(self->rvParsed);
            self->ShowParsedReading(doc, invalid);
        }, Qt::QueuedConnection);
    });
}

TfmBibleSearch::TParsedReading TfmBibleSearch::MakeParsedReading(const TParsedInput& in)
{
    TParsedReading out;
    QString rtf;
    const QColor* cf = in.cf;
    if (in.boolean) {
        try {
            const TNearType& n = in.near;
            // The text callback is null because the parser is used here to read and display the
            // query, and it needs verse texts only to evaluate one. The default operator is passed
            // as 1 for AND and 2 for OR.
            TaaSearchParser parser(in.query, nullptr, in.wholeWord, in.ignoreCase, in.ignoreDiacritics,
                                   in.ignorePunctuation, in.defOR ? 2 : 1, n.Rng, n.WRng, n.DefVerses, n.DefWords,
                                   n.DefWordsSplit, n.DefWordsGroup);
            rtf = parser.GetRTFTextEx(in.prefix, in.phraseFont, QString(), in.largerFont, ToRgb(cf[0]), ToRgb(cf[1]),
                                      ToRgb(cf[2]), ToRgb(cf[3]), ToRgb(cf[4]), ToRgb(cf[5]), ToRgb(cf[6]),
                                      ToRgb(cf[7]));
        } catch (const std::exception&) {
            // An invalid query only tints the parsed box.
            out.invalid = true;
        }
    } else {
        QString shown = in.query;
        // The backslash has to be doubled first. Were the braces escaped before it, the
        // backslashes put in front of them would be doubled as well, and the braces would act as
        // RTF groups again.
        shown.replace(u"\\"_s, u"\\\\"_s).replace(u"{"_s, u"\\{"_s).replace(u"}"_s, u"\\}"_s);
        const auto entry = [](const QColor& c) {
            return u"\\red%1\\green%2\\blue%3;"_s.arg(c.red()).arg(c.green()).arg(c.blue());
        };
        rtf = u"{\\rtf1\\ansi\\ansicpg0\\deff0\\deflang0{\\fonttbl{\\f0\\fcharset0 Segoe UI;}{\\f1\\fcharset0 "_s
              + in.phraseFont + u";}}{\\colortbl "_s + entry(cf[0]) + entry(cf[1]) + u"}\\uc1\\f0\\fs18{"_s + in.prefix
              + u"\\f1\\fs18\\qc\\b "_s + shown + u"}}"_s;
        // The expression is compiled only to learn whether it is valid; nothing is searched with
        // it. An empty query is not tried, so it does not tint the box.
        if (!in.query.isEmpty()) {
            TRegExx re;
            try {
                re = TRegExx::Create(in.query, TRegOptions(roUntrusted));
            } catch (const std::exception&) {
                re.UnInit();
            }
            out.invalid = !re.IsInit();
        }
    }
    // An invalid Boolean query has no reading to show: the box is emptied,
    // never left with the reading of the text before the last keystroke.
    out.doc = new TRichDoc(nullptr, nullptr);
    if (!rtf.isEmpty())
        TRtfReader().read(rtf, *out.doc, out.doc->root());
    return out;
}

void TfmBibleSearch::ShowParsedReading(TRichDoc* doc, bool invalid)
{
    // Runs on the window's thread, either straight from rvInputChange or through the queued call,
    // with a document that already belongs to rvParsed.
    FParsedInvalid = invalid;
    if (FParsedInvalid) {
        // The background blended with a faint red.
        const QColor tint((FBackGroundColor.red() + 255) / 2, (FBackGroundColor.green() + 249) / 2,
                          (FBackGroundColor.blue() + 249) / 2);
        rvParsed->setStyleSheet(u"QTextBrowser { background: %1; }"_s.arg(tint.name()));
    } else {
        rvParsed->setStyleSheet(u"QTextBrowser { background: %1; }"_s.arg(FBackGroundColor.name()));
    }
    // The box deletes the document it showed when that was its child.
    rvParsed->setDocument(doc);
    // An invalid query leaves an empty document, so its flag counts as content here; otherwise the
    // tint that reports the mistake would be hidden on the Fast page.
    UpdateParsedPanel(!rvParsed->document()->isEmpty() || FParsedInvalid);
}

void TfmBibleSearch::WMInputSearchChange()
{
    // Taken down before the work and not after it, so that a change of the text caused while this
    // runs posts a further pass.
    FInputChangePosted = false;
    const QString text = InputText();
    if (text.isEmpty() || text == FQuickSearchMsg) {
        rvInput->SetMarks({}, FMorphColor);
        rvInput->SetPointSize(10);
        return;
    }
    // The font grows for scripts whose letters are small in the interface
    // font, unless the box's font is a common one.
    bool autoSize = chkAutoSizeFont->isChecked();
    if (!autoSize) {
        autoSize = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            // The tests look at UTF-16 units: Greek and its extended block, Hebrew to Arabic, the
            // Indic blocks, and everything from 0x2E80 up. Surrogates start at 0xD800 and so count
            // too, which means that a single letter outside the basic plane also makes the font
            // grow.
            const ushort u = c.unicode();
            return (u >= 0x0370 && u <= 0x03FF) || (u >= 0x1F00 && u <= 0x1FFF) || (u >= 0x0590 && u <= 0x08FF)
                || (u >= 0x0900 && u <= 0x0DFF) || u >= 0x2E80;
        });
        if (autoSize && COMMON_FONTS.contains(rvInput->font().family().toLower()))
            autoSize = false;
    }
    int size = 10;
    if (autoSize) {
        QFont f = rvInput->font();
        // The first size whose line is higher than 30 pixels is taken. If 17 points is the first
        // to measure 31 pixels, the box gets 17. If no size up to 29 is that high, the loop ends
        // at 30 and the size falls back to 10.
        for (; size <= 29; ++size) {
            f.setPointSize(size);
            if (QFontMetrics(f).height() > 30)
                break;
        }
        if (size >= 30)
            size = 10;
    }
    rvInput->SetPointSize(size);
    // The marked part ends with a whole word: a cut "order" is no "or".
    qsizetype marked = std::min<qsizetype>(kMarkedChars, text.size());
    while (marked < text.size() && text[marked].isLetterOrNumber())
        ++marked;
    // Operators mean nothing in a regular expression, so the marks are taken away in that mode.
    // For a long query only the leading part chosen above is examined, which keeps typing quick.
    if (optBoolean->isChecked())
        rvInput->SetMarks(MarkReservedWords(text.left(marked), chkIgnoreCase->isChecked(),
                                            chkIgnoreDiacritics->isChecked()),
                          FMorphColor);
    else
        rvInput->SetMarks({}, FMorphColor);
}

// Also the handler of chkBreakNEAR, since the two buttons for books and chapters need both the
// Boolean mode and that box. It ends with rvInputChange because the mode decides how the query is
// read.
void TfmBibleSearch::optBooleanClick()
{
    const bool b = optBoolean->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{optDefAND, optDefOR, chkBreakNEAR, chkWholeWord})
        w->setEnabled(b);
    optBreakBKs->setEnabled(b && chkBreakNEAR->isChecked());
    optBreakCHs->setEnabled(b && chkBreakNEAR->isChecked());
    // The operators need the Boolean language; the keyboard and "Clear all" do not.
    for (QAction* a : tbxOps->actions())
        if (a != cmdOpKeyboard && a->objectName() != u"cmdOpCLEAR"_s)
            a->setEnabled(b);
    rvInputChange();
}

// The options form a chain: statistics need the matches, and counting punctuation needs the
// statistics as well as a search that does not ignore punctuation. A link missing early in the
// chain disables what comes after it and hides the Statistics tab.
void TfmBibleSearch::chkMatchesClick()
{
    const bool m = chkMatches->isChecked();
    chkStats->setEnabled(m);
    chkPuncs->setEnabled(m && chkStats->isChecked() && !chkIgnorePunctuation->isChecked());
    tabs->setTabVisible(3, m && chkStats->isChecked());
}

void TfmBibleSearch::chkStatsClick()
{
    // isEnabled stands for the matches option here, because chkMatchesClick enables chkStats only
    // while matches are on.
    tabs->setTabVisible(3, chkStats->isChecked() && chkStats->isEnabled());
    chkPuncs->setEnabled(chkStats->isChecked() && !chkIgnorePunctuation->isChecked());
}

void TfmBibleSearch::InsertOperatorText(const QString& op)
{
    QTextCursor c = rvInput->textCursor();
    const QString text = Query();
    int start = c.selectionStart(), len = c.selectionEnd() - c.selectionStart();
    // Query gives an empty text for the prompt, but the cursor still holds positions within the
    // prompt. They mean nothing for the empty query and are set to 0 before the operator is
    // placed.
    if (text.isEmpty())
        start = len = 0;
    const TInsertResult r = InsertOperator(text, start, len, op);
    rvInput->SetText(r.text);
    QTextCursor nc = rvInput->textCursor();
    // Setting the text resets the cursor, so the place that InsertOperator chose is set on a fresh
    // cursor afterwards, bounded by the new text's length.
    nc.setPosition(std::clamp(r.caret, 0, int(r.text.size())));
    rvInput->setTextCursor(nc);
    if (rvInput->isVisible())
        rvInput->setFocus();
}

void TfmBibleSearch::ClearAll()
{
    rvInput->SetText(QString());
    ClearRenderedCache();
    DisplaySearchResults(true);
    // An empty tree takes the focus by a click only, so the Tab key passes it by. OnFinished gives
    // it back its place in the Tab order when there are results.
    vt->setFocusPolicy(Qt::ClickFocus);
    // Replacing the pane's document also raises FStatsTicket, so a report that is waiting to be
    // installed is dropped and does not reappear after the clearing.
    ClearStatsPane();
    tabsActiveTabChange(0);
    if (rvInput->isVisible())
        rvInput->setFocus();
}

// ---- The on-screen keyboard ----

void TfmBibleSearch::cmdVirtualKeyboardClick()
{
    // The wait cursor is given back by the destructor of the small struct below, on every way out
    // of the method, an exception included.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // One keyboard for the program's run, made by its first user.
    if (!frmVirtualKeyboard)
        frmVirtualKeyboard = new TfrmVirtualKeyboard(nullptr);
    TfrmVirtualKeyboard* kb = frmVirtualKeyboard;
    TVolume* vol = OnGetSearchVolume ? OnGetSearchVolume().vol : nullptr;
    if (rvInput->isVisible())
        rvInput->setFocus();
    kb->resize(std::max(120, rvInput->width()), kb->height());
    // The keys are laid out at the width of their pane: the pane takes the
    // new width now, before it is first shown, so the form is as tall as
    // the keys are at that width.
    if (kb->layout())
        kb->layout()->activate();
    kb->LoadKeybRV(vol, rvInput->font().family());
    // The keyboard outlives the view: a key reaches this view only while it lives.
    QPointer<TfmBibleSearch> self(this);
    // The one keyboard is shared by the views, so both handlers are set at each opening: its keys
    // go to the view that opened it last.
    kb->OnKey = [self](int key) {
        if (self)
            self->OnVirtualKeyboard(key);
    };
    kb->OnClose = [self](TPopupForm*) {
        if (self)
            self->FKeyboardOpen = false;
    };
    kb->CloseOnLostFocus = true;
    const QPoint at = rvInput->mapToGlobal(QPoint(0, rvInput->height()));
    // Tells that the shared keyboard is open for this very view. The focus handler of the query
    // box needs it, so that one view losing the focus does not close the keyboard another one is
    // using. It is set before the popup appears and taken back by OnClose.
    FKeyboardOpen = true;
    kb->Popup(window(), at.x(), at.y(), kb->width(), kb->height());
}

void TfmBibleSearch::OnVirtualKeyboard(int key)
{
    // A key arrives as a number: -2 closes the keyboard, -1 deletes backwards, a positive value is
    // the code point to insert, and 0 or any other negative value does nothing.
    if (key == -2) {
        if (frmVirtualKeyboard)
            frmVirtualKeyboard->ClosePopup();
        if (rvInput->isVisible())
            rvInput->setFocus();
        return;
    }
    QString text = InputText();
    QTextCursor c = rvInput->textCursor();
    // While the prompt is shown, the text counts as empty and the place is 0. Otherwise the
    // cursor's place is bounded, because InputText has dropped line breaks that the box still
    // counts.
    int at = text == FQuickSearchMsg ? 0 : std::min(c.selectionStart(), int(text.size()));
    if (text == FQuickSearchMsg)
        text.clear();
    if (key == -1) {
        // The character before the selection; nothing at the very start.
        if (at <= 0)
            return;
        // A character outside the basic plane takes two units in the string, and both have to go;
        // removing one would leave half a character. For such a character just before place 5, n
        // is 2, units 3 and 4 are removed and the place becomes 3.
        const int n = at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? 2 : 1;
        text.remove(at - n, n);
        at -= n;
    } else if (key > 0) {
        // Inserted before the selection, which stays.
        const char32_t code = char32_t(key);
        const QString ch = QString::fromUcs4(&code, 1);
        text.insert(at, ch);
        at += int(ch.size());
    } else {
        return;
    }
    rvInput->SetText(text);
    QTextCursor nc = rvInput->textCursor();
    nc.setPosition(std::clamp(at, 0, int(text.size())));
    rvInput->setTextCursor(nc);
}

// ---- Ranges ----

QStringList TfmBibleSearch::RangeNames() const
{
    // A translation that gives fewer names keeps the English ones for the rest.
    const QStringList given = RangeItems->text().split(u',');
    QStringList names;
    // The bound is included: CUSTOM_RANGES_FIRST_INDEX is the place of the last fixed item, "Just
    // current book", and ranges from the ini file start one after it. StartRun depends on that
    // when it tells a named range from a fixed one.
    for (int i = 0; i <= CUSTOM_RANGES_FIRST_INDEX; ++i) {
        const QString t = i < given.size() && !given[i].trimmed().isEmpty() ? given[i] : QString::fromUtf16(kRangeNames[i]).replace(u"&"_s, u"&&"_s);
        names.append(QString(t).replace(u"&&"_s, u"&"_s));
    }
    return names;
}

void TfmBibleSearch::FillRanges()
{
    const int keep = cmbRange->currentIndex();
    // The order of the items is fixed ranges, named ranges from the ini file, then the view's own
    // range. Signals are held while the box is emptied and refilled, since each step would run the
    // change handler on a half-filled list; the box's look is therefore brought up to date by hand
    // at the end.
    const QSignalBlocker block(cmbRange);
    cmbRange->clear();
    QStringList items = RangeNames();
    if (FIni)
        items += FIni->ReadSection(SearchRanges::kRangesSection);
    const bool own = !FSearchRange.isEmpty();
    if (own)
        items.append(TfrmDefineRanges::CreateFriendlyName(FSearchRange, 50));
    FRangeDelegate->OwnRangeLast = own;
    for (int i = 0; i < items.size(); ++i)
        cmbRange->addItem(RangeItemIcon(i, int(items.size()), own), items[i]);
    // The choice is kept by its place in the list, not by its name. A place that no longer exists
    // becomes 0, the entire Bible; TakeRanges chooses again afterwards by name.
    cmbRange->setCurrentIndex(keep >= 0 && keep < cmbRange->count() ? keep : 0);
    UpdateRangeBoxLook();
}

void TfmBibleSearch::UpdateRangeBoxLook()
{
    // The closed box: the chosen item's colour, in normal type but for the
    // view's own range.
    const int i = cmbRange->currentIndex();
    const TRangeItemLook look =
        RangeItemLook(i, cmbRange->count(), cmbRange->currentText(), FRangeDelegate->OwnRangeLast, false);
    QPalette p = cmbRange->palette();
    const QColor text = look.blue ? QColor(0, 0, 255) : palette().color(QPalette::WindowText);
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        p.setColor(role, text);
    cmbRange->setPalette(p);
    QFont f = cmbRange->font();
    f.setBold(look.bold);
    cmbRange->setFont(f);
    // The list keeps the view's font: the delegate makes its own bold.
    cmbRange->view()->setFont(font());
}

void TfmBibleSearch::ShowDefineRanges()
{
    if (!FIni)
        return;
    // The dialog works on the ini file itself, so it may have saved or changed named ranges even
    // when it is left without OK. The reading of the query is renewed in either case.
    TfrmDefineRanges dlg(this, FIni);
    ShowRangeInDialog(dlg);
    if (dlg.exec() == QDialog::Accepted)
        TakeRanges(dlg);
    rvInputChange();
}

void TfmBibleSearch::ShowRangeInDialog(TfrmDefineRanges& dlg) const
{
    // A custom range shown in the box opens in the dialog: the view's own
    // (the last item) or a named one; a predefined range gives none.
    const int i = cmbRange->currentIndex();
    const bool own = !FSearchRange.isEmpty() && i == cmbRange->count() - 1;
    if (i >= CUSTOM_RANGES_FIRST_INDEX)
        dlg.InitWithSavedRange(own ? QString() : cmbRange->currentText(), FSearchRange);
}

void TfmBibleSearch::TakeRanges(const TfrmDefineRanges& dlg)
{
    // A range saved under a name is chosen by it; an unnamed one becomes
    // the view's own range, the last item.
    const QString saved = dlg.GetSavedName();
    if (saved.isEmpty())
        FSearchRange = dlg.BCVRs;
    FillRanges();
    // The box has been refilled by now, so the new range has an item that can be chosen: the last
    // one for the view's own range, otherwise the one with the saved name. A name that is not
    // found falls back to the first item.
    const int at = saved.isEmpty() ? cmbRange->count() - 1 : cmbRange->findText(saved);
    cmbRange->setCurrentIndex(at >= 0 ? at : 0);
}

// Asks for the whole text, since the label itself may show a shortened one in a narrow panel.
QString TfmBibleSearch::MatchCountText() const { return static_cast<TElidedLabel*>(lblMatchCount)->FullText(); }

QString TfmBibleSearch::ViewTitle() const { return Fmt(u"rc_searchview_title"_s, {QString::number(property("Tag").toInt())}); }

BibleSearch::TSearchHistory& TfmBibleSearch::SearchHistory()
{
    // Chosen anew at each call, because the option can change while a menu is open. Callers take
    // the reference for one piece of work and ask again later. Without a shared history the view's
    // own serves in both cases.
    if (!cmdSearchHistorySeparate->isChecked() && BibleSearch::USearchHistory())
        return *BibleSearch::USearchHistory();
    return FSearchHistory;
}

void TfmBibleSearch::SetFormColors(const QColor& back, const QColor& font)
{
    // With the skin option on, which is the default, the two colours passed in are ignored and the
    // tree's palette decides. The other colours, such as those of the parsed reading and the
    // report, follow from whether the resulting background has a lightness below 128.
    const bool skin = FIni ? FIni->ReadBool(kGeneral, u"Bible.search.background.skin"_s, true) : true;
    FBackGroundColor = skin ? vt->palette().color(QPalette::Base) : back;
    FFontColor = skin ? vt->palette().color(QPalette::Text) : font;
    FIsDarkBackground = FBackGroundColor.lightness() < 128;
    FMorphColor = FIsDarkBackground ? QColor(100, 204, 20) : QColor(0, 128, 0);
    FDelegate->SetDarkBackground(FIsDarkBackground);
    FDelegate->SetColors(FBackGroundColor, FFontColor, !skin);
    if (!skin) {
        QPalette p = vt->palette();
        p.setColor(QPalette::Base, back);
        p.setColor(QPalette::Text, font);
        vt->setPalette(p);
        rveStats->setPalette(p);
    }
    vt->viewport()->update();
    rvInputChange();
}

// ---- Scope ----

void TfmBibleSearch::SetSearchWhichVolume(TSearchWhichVolume w)
{
    FSearchWhichVolume = w;
    rvInputChange();
    ScheduleReadAhead();
}

// Turns the scope into the Bibles to search. It is more than a query: it stores the host's current
// book and ini section, and it sets the scope back to the current Bible when the chosen one yields
// nothing. StartReadAhead restores the scope after calling it for that reason.
TVolumes TfmBibleSearch::GetSearchVolumes()
{
    const TSearchVolumeInfo info = OnGetSearchVolume ? OnGetSearchVolume() : TSearchVolumeInfo{};
    FCurrentBookIndex = info.curBookIndex;
    FBvIniSection = info.iniSection;
    // The list starts with the Bible at hand, so the scope of the current Bible needs no work in
    // the switch. Default and single replace the first entry; the sets replace the whole list.
    TVolumes r{info.vol};
    const QString section = FSection;
    switch (FSearchWhichVolume) {
    case swvCurrent: break;
    case swvDefault: r[0] = g_volMgr ? g_volMgr->DefaultVolume() : nullptr; break;
    case swvSingle: {
        // A stored title: the Bible at hand when it is of that title, else
        // of the texts sharing it the whole Bible.
        const QString title = FIni ? FIni->ReadString(section, u"dsv.search.bibles.single"_s, {}) : QString();
        if (!info.vol || info.vol->Title.compare(title, Qt::CaseInsensitive) != 0)
            r[0] = g_volMgr && FIni ? g_volMgr->VolumeForTitle(title) : nullptr;
        break;
    }
    case swvAll:
        if (g_volMgr)
            r = g_volMgr->volumes();
        break;
    case swvSavedSet:
        if (g_volMgr && FIni) {
            const QString name = FIni->ReadString(section, u"dsv.search.bibles.user.set.name"_s, {});
            r = g_volMgr->volumesFromTitles(FIni->ReadString(u"Bibles.Sets"_s, name, {}), u',');
        }
        break;
    case swvUserSet:
        if (g_volMgr && FIni)
            r = g_volMgr->volumesFromTitles(FIni->ReadString(section, u"dsv.search.bibles.set"_s, {}), u',');
        break;
    }
    if (r.isEmpty() || !r.first()) {
        // A scope that names no installed Bible falls back to the current one.
        r = TVolumes{info.vol};
        FSearchWhichVolume = swvCurrent;
    }
    // The Bible at hand can itself be null when the host has none. Null entries are removed, so
    // callers get either usable Bibles or an empty list, which they test for.
    r.removeAll(nullptr);
    return r;
}

TVolume* TfmBibleSearch::GetSearchVolume(bool ReturnNilForCurrent)
{
    if (ReturnNilForCurrent && FSearchWhichVolume == swvCurrent)
        return nullptr;
    const TVolumes v = GetSearchVolumes();
    // value(0) gives null for an empty list, where indexing would not be allowed.
    return v.value(0);
}

QString TfmBibleSearch::GetSearchVolumesDescription()
{
    if (FSearchWhichVolume == swvAll)
        return u"All Bibles"_s;
    QStringList d;
    for (TVolume* v : GetSearchVolumes())
        d.append(v->Description);
    return d.join(u", "_s);
}

void TfmBibleSearch::PrepareScopeMenu()
{
    QMenu* m = popupSearchWhat;
    // The menu is built anew each time it opens, so Bibles and saved sets that came or went since,
    // and the present scope, show without any further bookkeeping.
    m->clear();
    auto* group = new QActionGroup(m);
    const auto item = [&](const QString& name, const QString& caption, TSearchWhichVolume w) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setChecked(FSearchWhichVolume == w);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, w] { SetSearchWhichVolume(w); });
        return a;
    };
    item(u"cmdSearchCurrent"_s, u"Current Bible"_s, swvCurrent);
    item(u"cmdSearchDefault"_s, u"Default Bible"_s, swvDefault);
    QMenu* single = m->addMenu(u"This Bible"_s);
    single->setObjectName(u"cmdSearchSingle"_s);
    single->menuAction()->setCheckable(true);
    single->menuAction()->setChecked(FSearchWhichVolume == swvSingle);
    const QString singleTitle = FIni ? FIni->ReadString(FSection, u"dsv.search.bibles.single"_s, {}) : QString();
    if (g_volMgr)
        for (TVolume* v : g_volMgr->volumes()) {
            QAction* a = single->addAction(v->Description);
            a->setToolTip(v->LongDescription);
            a->setCheckable(true);
            a->setChecked(FSearchWhichVolume == swvSingle && v->Title.compare(singleTitle, Qt::CaseInsensitive) == 0);
            // The title is kept rather than the pointer to the volume: it is what the ini file
            // stores, and GetSearchVolumes finds the volume by it at the time of the search.
            const QString title = v->Title;
            connect(a, &QAction::triggered, this, [this, title] {
                // The title has to be in the ini file before the scope changes, because
                // SetSearchWhichVolume renews the reading of the query at once, and that looks up
                // the Bible by the stored title. The saved sets below keep to the same order.
                if (FIni)
                    FIni->WriteString(FSection, u"dsv.search.bibles.single"_s, title);
                SetSearchWhichVolume(swvSingle);
            });
        }
    QAction* select = item(u"cmdSearchSelect"_s, u"Select the Bibles to search..."_s, swvUserSet);
    // item has already connected the plain change of scope. Here the command should open the check
    // list instead, so that connection is taken off and replaced; with both, the reading would be
    // renewed for the old set before the reader has chosen.
    disconnect(select, &QAction::triggered, this, nullptr);
    connect(select, &QAction::triggered, this, &TfmBibleSearch::cmdSearchSelectClick);
    item(u"cmdSearchAll"_s, u"All Bibles"_s, swvAll);
    QMenu* sets = m->addMenu(u"Saved set"_s);
    sets->setObjectName(u"cmdSearchSavedSet"_s);
    sets->menuAction()->setCheckable(true);
    sets->menuAction()->setChecked(FSearchWhichVolume == swvSavedSet);
    QStringList names;
    if (FIni)
        for (const QString& k : FIni->ReadSection(u"Bibles.Sets"_s))
            if (TfrmSelectBibles::IsSetName(k))
                names.append(k);
    names.sort(Qt::CaseInsensitive);
    const QString setName = FIni ? FIni->ReadString(FSection, u"dsv.search.bibles.user.set.name"_s, {}) : QString();
    for (const QString& n : names) {
        QAction* a = sets->addAction(n);
        a->setCheckable(true);
        a->setChecked(FSearchWhichVolume == swvSavedSet && n == setName);
        connect(a, &QAction::triggered, this, [this, n] {
            if (FIni)
                FIni->WriteString(FSection, u"dsv.search.bibles.user.set.name"_s, n);
            SetSearchWhichVolume(swvSavedSet);
        });
    }
    // Without a saved set there is nothing to open, so the submenu's entry is greyed rather than
    // left with an empty menu.
    sets->menuAction()->setEnabled(!names.isEmpty());
}

void TfmBibleSearch::cmdSearchSelectClick()
{
    if (!FBiblesPopup) {
        // The Bible check list in a popup of its own, kept for the view's life.
        auto* pop = new QWidget(nullptr, Qt::Popup);
        pop->setObjectName(u"fpBibles"_s);
        auto* l = new QVBoxLayout(pop);
        l->setContentsMargins(2, 2, 2, 2);
        FSelectBibles = new TfrmSelectBibles(pop);
        FSelectBibles->SetIni(FIni);
        FSelectBibles->SetAllowReorder(true);
        l->addWidget(FSelectBibles);
        auto* ok = new QPushButton(u"OK"_s, pop);
        ok->setObjectName(u"cmdClose"_s);
        l->addWidget(ok);
        connect(ok, &QPushButton::clicked, pop, &QWidget::close);
        // The view learns through its event filter that the popup has been hidden, by the button
        // or by a click outside, and stores the chosen Bibles and the popup's size at that moment.
        pop->installEventFilter(this);
        FBiblesPopup = pop;
    }
    if (g_volMgr && FIni)
        FSelectBibles->SetSelectedVolumes(
            g_volMgr->volumesFromTitles(FIni->ReadString(FSection, u"dsv.search.bibles.set"_s, {}), u','));
    // Set directly and not through SetSearchWhichVolume: the set is still to be chosen, and the
    // reading and the read-ahead are renewed when the popup is hidden.
    FSearchWhichVolume = swvUserSet;
    const int w = FIni ? FIni->ReadInteger(kGeneral, u"search.bibles.popup.width"_s, 320) : 320;
    const int h = FIni ? FIni->ReadInteger(kGeneral, u"search.bibles.popup.height"_s, 360) : 360;
    FBiblesPopup->resize(w, h);
    QPoint at = cmdSearchWhat->mapToGlobal(QPoint(0, cmdSearchWhat->height()));
    // The popup is shifted left and up when it would leave the screen. On a screen whose right
    // edge is at 1919, a popup 320 wide starts at 1599 at most.
    if (QScreen* s = QGuiApplication::screenAt(at)) {
        const QRect g = s->availableGeometry();
        at.setX(std::min(at.x(), g.right() - w));
        at.setY(std::min(at.y(), g.bottom() - 15 - h));
    }
    FBiblesPopup->move(at);
    FBiblesPopup->show();
}

// ---- Settings ----

void TfmBibleSearch::ApplySortMethod(int method)
{
    if (method == 1)
        optNum->setChecked(true);
    else if (method == 2)
        optText->setChecked(true);
    else if (method == 3)
        optOrg->setChecked(true);
}

int TfmBibleSearch::SortMethod() const
{
    // The counterpart of ApplySortMethod, which ignores numbers other than 1 to 3 and so leaves
    // the buttons as they were.
    return optNum->isChecked() ? 1 : optText->isChecked() ? 2 : optOrg->isChecked() ? 3 : 0;
}

void TfmBibleSearch::LoadSettings(TMemIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // Kept first, since handlers run while the settings are applied, and they read and write under
    // this section.
    FSection = section;
    const auto b = [&](const QString& key, bool def) { return ini->ReadBool(section, key, def); };
    const auto n = [&](const QString& key, int def) { return ini->ReadInteger(section, key, def); };
    // The box is quiet while settings are applied, so putting in the stored phrase does not start
    // its handler. The reading is renewed at the end, by tabsActiveTabChange and optBooleanClick,
    // when all options hold their values.
    const QSignalBlocker block(rvInput);
    cmdExpandAll->setChecked(b(u"dsv.expandall"_s, true));
    FShowText = b(u"dsv.showtext"_s, false);
    cmdShowText->setChecked(FShowText);
    (b(u"dsv.boolean"_s, true) ? optBoolean : optRegEx)->setChecked(true);
    (b(u"dsv.defOR"_s, false) ? optDefOR : optDefAND)->setChecked(true);
    chkBreakNEAR->setChecked(b(u"dsv.breaknear"_s, true));
    (b(u"dsv.breakBKs"_s, true) ? optBreakBKs : optBreakCHs)->setChecked(true);
    chkWholeWord->setChecked(b(u"dsv.wholewords"_s, false));
    chkIgnoreCase->setChecked(b(u"dsv.ignorecase"_s, true));
    chkIgnoreDiacritics->setChecked(b(u"dsv.ignorediacritics"_s, true));
    chkIgnorePunctuation->setChecked(b(u"dsv.ignorepunctuation"_s, true));
    chkMatches->setChecked(b(u"dsv.matches"_s, true));
    chkStats->setChecked(b(u"dsv.stats"_s, true));
    chkPuncs->setChecked(b(u"dsv.puncs"_s, false));
    chkRefs->setChecked(b(u"dsv.stats.refs"_s, true));
    chkGrp->setChecked(b(u"dsv.stats.group"_s, true));
    ApplySortMethod(n(u"dsv.stats.sortmethod"_s, 1));
    // Debug is read from the common section: one switch for every view.
    chkDebug->setChecked(ini->ReadBool(kGeneral, u"dsv.debug"_s, false));
    // chkMatchesClick comes second on purpose: for the punctuation box it takes the matches option
    // into account, which chkStatsClick does not test there, so its result has to be the one that
    // stands.
    chkStatsClick();
    chkMatchesClick();
    tabs->setTabVisible(4, chkDebug->isChecked());
    // The own range is read before the box is filled, as it gets the last item, and the stored
    // place is applied after that. In the opposite order a stored choice of the own range would
    // lie beyond the list and become 0.
    FSearchRange = SearchRanges::LoadRangeFromIni(*ini, section, u"dsv.user.range"_s);
    FillRanges();
    const int range = n(u"dsv.range"_s, 0);
    cmbRange->setCurrentIndex(range >= 0 && range < cmbRange->count() ? range : 0);
    chkAutoExpand->setChecked(b(u"dsv.autoexpand"_s, false));
    chkAutoSizeFont->setChecked(b(u"dsv.autosize.font"_s, false));
    chkTooltips->setChecked(b(u"dsv.tooltips"_s, true));
    chkNoTooltipsInTextMode->setChecked(b(u"dsv.notooltips.text"_s, true));
    chkShortBookNames->setChecked(b(u"dsv.short.booknames"_s, true));
    FBookAlias = chkShortBookNames->isChecked() ? 3 : 1;
    FModel->SetBookAlias(FBookAlias);
    chkCopyAllVersesFromRanges->setChecked(b(u"dsv.copyall.ranges"_s, false));
    chkSyncVerseText->setChecked(b(u"dsv.sync.text"_s, false));
    {
        // The handler of this box writes its value to the ini file, so it is held back while the
        // value that was just read from there is set.
        const QSignalBlocker noWrite(chkGlobalVerRefPop);
        chkGlobalVerRefPop->setChecked(b(u"dsv.global.ver.ref.pop"_s, false));
    }
    chkJumpToOrig->setChecked(b(u"dsv.jump.to.orig"_s, false));
    chkShowParsedBox->setChecked(b(u"dsv.show.parsed.box"_s, true));
    chkShowParsedBoxAlways->setChecked(b(u"dsv.show.parsed.box.always"_s, false));
    chkShowParsedBoxAlways->setEnabled(chkShowParsedBox->isChecked());
    txtNearRange->setText(QString::number(std::max(1, n(u"dsv.near.range"_s, 3))));
    txtNearWRange->setText(QString::number(std::max(0, n(u"dsv.near.range.word"_s, 30))));
    (b(u"dsv.near.def.verses"_s, true) ? optNearDefVerses : optNearDefWords)->setChecked(true);
    // The two refinements are applied after the plain choice and win over it. For "words (split)"
    // the file holds verses false, splitgroup true and group false: the line above picks "words",
    // this one moves on to the split button, and the group line leaves it there.
    if (b(u"dsv.near.splitgroup"_s, false))
        optNearDefWordsSplit->setChecked(true);
    if (b(u"dsv.near.group"_s, false))
        optNearDefWordsGroup->setChecked(true);
    // The zoom is kept as dots per inch within the same bounds as in ZoomBy. With nothing stored
    // it starts at the screen's own value, or at 96 if the screen gives none.
    FPixelsPerInch = std::clamp(n(u"dsv.pixelsperinch"_s, logicalDpiY() > 0 ? logicalDpiY() : 96), 56, 400);
    // A number outside the known scopes, as an edited file might hold, leaves the scope as it is
    // instead of making an invalid enumeration value.
    const int which = n(u"dsv.search.bibles.which"_s, 0);
    if (which >= swvCurrent && which <= swvUserSet)
        FSearchWhichVolume = TSearchWhichVolume(which);
    const QString phrase = ini->ReadString(section, u"dsv.phrase"_s, QString());
    QFont f = rvInput->font();
    f.setFamily(ini->ReadString(section, u"dsv.phrase.font"_s, u"Segoe UI"_s));
    rvInput->setFont(f);
    rvInput->SetText(phrase.isEmpty() ? FQuickSearchMsg : phrase);
    {
        bool ok = false;
        const int v = ini->ReadString(section, u"dsv.history.maxitems"_s, u"10"_s).toInt(&ok);
        txtSearchHistoryItems->setText(QString::number(ok ? std::clamp(v, 3, 99) : 10));
    }
    cmdSearchHistorySeparate->setChecked(b(u"dsv.history.separate"_s, true));
    // The file stores the opposite sense, "save on exit", so the value is turned round here and
    // again in SaveSettings.
    cmdDeleteSearchHistoryOnExit->setChecked(!b(u"dsv.history.saveonexit"_s, true));
    // The view's own list is read only if it is to be kept and if views have separate histories; a
    // view on the shared history has no use for it.
    if (!cmdDeleteSearchHistoryOnExit->isChecked() && cmdSearchHistorySeparate->isChecked() && g_volMgr)
        BibleSearch::LoadSearchHistory(*ini, section, FSearchHistory, *g_volMgr);
    // A width below 30, the header's smallest section, could make a column impossible to find, so
    // stored values are raised to that. A column without a stored width gets its starting width.
    for (int c = 0; c < 3; ++c)
        vt->setColumnWidth(c, std::max(30, n(u"dsv.column."_s + QString::number(c) + u".width"_s,
                                             SearchResultColumnDefaultWidth(vt, c))));
    // Comes after the Statistics and Debug tabs were shown or hidden: a stored tab that is now
    // hidden, or a number out of range, opens the Fast page.
    const int tab = n(u"dsv.tab"_s, 0);
    tabsActiveTabChange(tab >= 0 && tab <= 4 && tabs->isTabVisible(tab) ? tab : 0);
    optBooleanClick();
    ScheduleReadAhead();
}

void TfmBibleSearch::SaveSettings(TMemIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    const auto b = [&](const QString& key, bool v) { ini->WriteBool(section, key, v); };
    const auto n = [&](const QString& key, int v) { ini->WriteInteger(section, key, v); };
    b(u"dsv.expandall"_s, cmdExpandAll->isChecked());
    b(u"dsv.showtext"_s, cmdShowText->isChecked());
    b(u"dsv.boolean"_s, optBoolean->isChecked());
    b(u"dsv.defOR"_s, optDefOR->isChecked());
    b(u"dsv.breaknear"_s, chkBreakNEAR->isChecked());
    b(u"dsv.breakBKs"_s, optBreakBKs->isChecked());
    b(u"dsv.wholewords"_s, chkWholeWord->isChecked());
    b(u"dsv.ignorecase"_s, chkIgnoreCase->isChecked());
    b(u"dsv.ignorediacritics"_s, chkIgnoreDiacritics->isChecked());
    b(u"dsv.ignorepunctuation"_s, chkIgnorePunctuation->isChecked());
    b(u"dsv.matches"_s, chkMatches->isChecked());
    b(u"dsv.stats"_s, chkStats->isChecked());
    b(u"dsv.puncs"_s, chkPuncs->isChecked());
    b(u"dsv.stats.refs"_s, chkRefs->isChecked());
    b(u"dsv.stats.group"_s, chkGrp->isChecked());
    n(u"dsv.stats.sortmethod"_s, SortMethod());
    b(u"dsv.debug"_s, chkDebug->isChecked());
    n(u"dsv.range"_s, cmbRange->currentIndex());
    // The range is written only when there is one; without an own range nothing is written under
    // its key.
    if (!FSearchRange.isEmpty())
        SearchRanges::SaveRangeToIni(*ini, FSearchRange, section, u"dsv.user.range"_s);
    n(u"dsv.tab"_s, tabs->currentIndex());
    b(u"dsv.autoexpand"_s, chkAutoExpand->isChecked());
    b(u"dsv.autosize.font"_s, chkAutoSizeFont->isChecked());
    b(u"dsv.tooltips"_s, chkTooltips->isChecked());
    b(u"dsv.notooltips.text"_s, chkNoTooltipsInTextMode->isChecked());
    b(u"dsv.short.booknames"_s, chkShortBookNames->isChecked());
    b(u"dsv.copyall.ranges"_s, chkCopyAllVersesFromRanges->isChecked());
    b(u"dsv.sync.text"_s, chkSyncVerseText->isChecked());
    b(u"dsv.global.ver.ref.pop"_s, chkGlobalVerRefPop->isChecked());
    b(u"dsv.jump.to.orig"_s, chkJumpToOrig->isChecked());
    b(u"dsv.show.parsed.box"_s, chkShowParsedBox->isChecked());
    b(u"dsv.show.parsed.box.always"_s, chkShowParsedBoxAlways->isChecked());
    n(u"dsv.near.range"_s, txtNearRange->text().toInt());
    n(u"dsv.near.range.word"_s, txtNearWRange->text().toInt());
    b(u"dsv.near.def.verses"_s, optNearDefVerses->isChecked());
    b(u"dsv.near.splitgroup"_s, optNearDefWordsSplit->isChecked());
    b(u"dsv.near.group"_s, optNearDefWordsGroup->isChecked());
    // An empty box leaves the phrase and font that were stored earlier in place, so the next start
    // offers the last real query.
    if (!Query().isEmpty()) {
        ini->WriteString(section, u"dsv.phrase"_s, Query());
        ini->WriteString(section, u"dsv.phrase.font"_s, rvInput->font().family());
    }
    n(u"dsv.pixelsperinch"_s, FPixelsPerInch);
    n(u"dsv.history.maxitems"_s, txtSearchHistoryItems->text().toInt());
    b(u"dsv.history.separate"_s, cmdSearchHistorySeparate->isChecked());
    b(u"dsv.history.saveonexit"_s, !cmdDeleteSearchHistoryOnExit->isChecked());
    n(u"dsv.search.bibles.which"_s, int(FSearchWhichVolume));
    // The lists are emptied before they are saved, so that the saving below writes empty ones and
    // nothing from an earlier session stays in the file.
    if (cmdDeleteSearchHistoryOnExit->isChecked()) {
        FSearchHistory.clear();
        if (BibleSearch::USearchHistory())
            BibleSearch::USearchHistory()->clear();
    }
    // On a shared history the view's own list is emptied, and the shared one goes to its common
    // section. The last line then writes the own list, empty in this case, so that no stale
    // entries remain under the view's section.
    if (!cmdSearchHistorySeparate->isChecked()) {
        FSearchHistory.clear();
        if (BibleSearch::USearchHistory())
            BibleSearch::SaveSearchHistory(*ini, BibleSearch::kGlobalHistorySection, *BibleSearch::USearchHistory());
    }
    BibleSearch::SaveSearchHistory(*ini, section, FSearchHistory);
}

// ---- History ----

void TfmBibleSearch::FillHistoryMenu()
{
    FHistoryMenu->clear();
    BibleSearch::TSearchHistory& h = SearchHistory();
    // The list itself is cut to the permitted length, oldest entries first, since new ones are put
    // at the front. An empty or very small number counts as 3.
    const int max = std::clamp(txtSearchHistoryItems->text().toInt(), 3, 99);
    while (h.size() > max)
        h.removeLast();
    for (qsizetype i = 0; i < h.size(); ++i) {
        const auto& item = h[i];
        if (!item || item->phrase.isEmpty())
            continue;
        QStringList d;
        for (TVolume* v : item->vols)
            if (v)
                d.append(v->Description);
        QAction* a = FHistoryMenu->addAction(HistoryCaption(item->phrase, d));
        // The place in the list is kept, not the place in the menu: entries without a phrase are
        // skipped in the menu, so the two can differ. The menu is rebuilt at each opening, which
        // keeps the numbers in step with the list.
        const int index = int(i);
        connect(a, &QAction::triggered, this, [this, index] { OnHistoryItemClick(index); });
    }
    FHistoryMenu->addSeparator();
    QAction* clear = FHistoryMenu->addAction(u"Clear search history"_s);
    clear->setObjectName(u"cmdSearchHistoryClear"_s);
    clear->setEnabled(!h.isEmpty());
    connect(clear, &QAction::triggered, this, [this] { SearchHistory().clear(); });
}

void TfmBibleSearch::OnHistoryItemClick(int index)
{
    BibleSearch::TSearchHistory& h = SearchHistory();
    if (index < 0 || index >= h.size())
        return;
    // Taken by value: moving the entry below, and the search that records itself in the same list,
    // would change what a reference points at.
    const auto item = h[index];
    SetQuery(item->phrase);
    // The entry's Bibles become the user-chosen set, so the scope that GetSearchVolumes works out
    // for the new run is the one the earlier search had. If they cannot be written, the set stored
    // before is used and the search still runs.
    FSearchWhichVolume = swvUserSet;
    if (FIni && !FSection.isEmpty()) {
        try {
            FIni->WriteString(FSection, u"dsv.search.bibles.set"_s, TVolumeManager::VolumesToString(item->vols));
        } catch (const std::exception& e) {
            debug(u"search view: history Bibles not written: "_s + QString::fromUtf8(e.what()));
        }
    }
    h.move(index, 0);
    cmdDetailedSearchClick(true, false);
}

// ---- Entry points of the host ----

void TfmBibleSearch::SearchForW(const QString& word, TVolume* vol, bool exactquotes)
{
    // A Bible given by the caller makes the scope the current Bible; which one that is comes from
    // the host through GetSearchVolumes.
    if (vol)
        FSearchWhichVolume = swvCurrent;
    TVolume* first = GetSearchVolume(false);
    QFont f = rvInput->font();
    f.setFamily(first && !first->GetFont().isEmpty() ? first->GetFont() : u"Segoe UI"_s);
    rvInput->setFont(f);
    if (tabs->currentIndex() >= 2)
        tabsActiveTabChange(0);
    QString w = word;
    if (optBoolean->isChecked()) {
        // A word the language reads as an operator is escaped; so are the
        // words that the NEAR operators would take as theirs.
        const QString lw = w.toLower();
        // "and" becomes "\and", and "nearby" becomes "\nearby" because the parser reads words that
        // begin with "near" as operators with a distance. A text with a blank in it is a phrase of
        // several words and is left as it is by the second test.
        if (TaaSearchParser::IsReservedWord(w) || (lw.startsWith(u"near"_s) && !w.contains(u' ')))
            w = u'\\' + w;
        // Built from the word as it was given, so that an escaping backslash does not end up
        // inside the quotation marks.
        if (exactquotes && word.contains(u' '))
            w = u'"' + word + u'"';
    }
    SetQuery(w);
    cmdDetailedSearchClick(false, false);
}

void TfmBibleSearch::Activate()
{
    if (tabs->currentIndex() >= 2)
        tabsActiveTabChange(0);
    if (Query().isEmpty())
        rvInput->SetText(FQuickSearchMsg);
    else
        rvInput->selectAll();
    if (rvInput->isVisible())
        rvInput->setFocus();
}

void TfmBibleSearch::SearchVolumeChanged()
{
    if (OnGetSearchVolume)
        FBvIniSection = OnGetSearchVolume().iniSection;
    // The reading names the Bibles to be searched, so it is renewed when the host's Bible changes,
    // but only while it can be seen; the next change of the text or tab renews it anyway.
    if (pnlFooter->isVisible())
        rvInputChange();
    ClearRenderedCache();
    // The inline text is drawn again at the same size.
    if (FShowText)
        ZoomBy(0);
    ScheduleReadAhead();
}

void TfmBibleSearch::ScheduleReadAhead()
{
    // Armed once: a reader moving from verse to verse does not put the read
    // off again and again; what it reads is decided when it fires.
    if (FReadAheadTimer && !FReadAheadTimer->isActive())
        FReadAheadTimer->start(ReadAheadDelayMs());
}

int TfmBibleSearch::ReadAheadDelayMs()
{
    // The texts of a Bible take about 10 MB and a processor for a while;
    // the first screen needs neither, and a search made before they are
    // read reads its Bibles itself (it never waits for a read ahead). So
    // the views the start makes read once the start is over.
    static QElapsedTimer sinceFirstView;
    if (!sinceFirstView.isValid())
        sinceFirstView.start();
    // The clock starts with the first view and is shared by all. At the start the wait is close to
    // kStartQuietMs; it shrinks as time passes, and once that is used up it stays at
    // kReadAheadIdleMs.
    return int(std::max<qint64>(kReadAheadIdleMs, kStartQuietMs - sinceFirstView.elapsed()));
}

void TfmBibleSearch::StopReadingBibles()
{
    // The timer is stopped first, so that no new read begins while the others are being stopped.
    // With the key forgotten, StartReadAhead reads the Bibles again later even if their names and
    // options are the same.
    if (FReadAheadTimer)
        FReadAheadTimer->stop();
    FReadAheadKey.clear();
    FReadAhead.Cancel();
    // A run still going has not handed over its outcome yet (its end is a
    // queued call): that outcome is of the Bibles about to be freed, some
    // of it only, and is not shown as if it were the search's answer.
    if (FRunner.IsBusy())
        FRunStoppedByReload = FRunner.Generation();
    // The order is run, waiting caller, reads: the search threads are waited for, then the caller
    // of a statistics run is told that no report will come, and last the reads are waited for,
    // which other views may have started as well.
    FRunner.CancelAndWait();
    EndNonInteractiveRun();
    TSearchReadAhead::WaitForAllReads();
}

void TfmBibleSearch::VolumesReloaded(const QHash<TVolume*, TVolume*>& reloaded)
{
    // reloaded maps each old volume to the one that replaced it. Every place where the view keeps
    // such a pointer beyond a single call has to be changed here: the last search's Bibles and the
    // volume of each result.
    TakeReloaded(FSearchParams.vols, reloaded);
    for (int i = 0; i < FModel->ResultCount(); ++i) {
        TSearchResults* sr = FModel->Result(i);
        TVolume* vol = sr->Volume();
        if (TakeReloaded(vol, reloaded))
            sr->SetVolume(vol);
    }
    // The pictures are looked up by volume pointer, so those drawn for the old volumes are dropped
    // and painted again from the new ones.
    ClearRenderedCache();
    vt->viewport()->update();
}

void TfmBibleSearch::StartReadAhead()
{
    if (!OnGetSearchVolume || g_ShutdownRequested.load())
        return;
    // Asking for the Bibles must not change the scope (a scope that names
    // no installed Bible falls back to the current one only at a search).
    const TSearchWhichVolume which = FSearchWhichVolume;
    const TVolumes vols = GetSearchVolumes();
    FSearchWhichVolume = which;
    if (vols.isEmpty())
        return;
    const TSearchVolumeInfo info = OnGetSearchVolume();
    QList<TSearchSource> sources = SearchSources(vols, info);
    // A Boolean search compares folded texts; a regular expression folds
    // each verse itself.
    const bool fold = !optRegEx->isChecked();
    const TIgnoreType ig = IgSet();
    QStringList keys;
    for (const TSearchSource& src : sources)
        keys.append(src.cacheKey);
    // The three options are packed into one number: case 1, diacritics 2, punctuation 4, so all
    // three give 7, and case with punctuation gives 5. The dash stands for texts that are read
    // without folding. Together with the sources' keys this tells whether the same read was
    // already asked for.
    keys.append(fold ? QString::number(int(ig.IgCase) | int(ig.IgDiacr) << 1 | int(ig.IgPunct) << 2) : u"-"_s);
    const QString key = keys.join(u'\n');
    if (key == FReadAheadKey)
        return;
    FReadAheadKey = key;
    FReadAhead.Start(std::move(sources), fold, ig);
}

// ---- The run ----

TNearType TfmBibleSearch::NearSet() const
{
    TNearType n;
    // The bounds are applied again here, as the field may be read while the reader is still typing
    // in it, before its own handler has corrected the text. An empty field counts as 0 and so
    // gives 1.
    n.Rng = std::max(1, txtNearRange->text().toInt());
    n.WRng = std::max(0, txtNearWRange->text().toInt());
    n.DefVerses = optNearDefVerses->isChecked();
    n.DefWords = optNearDefWords->isChecked();
    n.DefWordsSplit = optNearDefWordsSplit->isChecked();
    n.DefWordsGroup = optNearDefWordsGroup->isChecked();
    return n;
}

TStatGrpType TfmBibleSearch::StatsGrp() const
{
    return TStatGrpType{chkGrp->isChecked(), optNum->isChecked(), optText->isChecked(), optOrg->isChecked()};
}

TIgnoreType TfmBibleSearch::IgSet() const
{
    return TIgnoreType{chkIgnoreCase->isChecked(), chkIgnoreDiacritics->isChecked(), chkIgnorePunctuation->isChecked()};
}

SearchStats::TStatsOptions TfmBibleSearch::StatsOptions() const
{
    // Gathers in one value all that a report takes from the controls, the translated texts
    // included. The request carries it along, so the report can be written without touching a
    // widget; UpdateStats asks for a fresh one when the sort order or the references option
    // changes.
    SearchStats::TStatsOptions o;
    o.ntidx = optText->isChecked() ? SearchStats::soText : optOrg->isChecked() ? SearchStats::soOriginal
                                                                                 : SearchStats::soNumber;
    o.refs = chkRefs->isChecked();
    o.puncs = chkPuncs->isChecked();
    o.grp = chkGrp->isChecked();
    o.bookAlias = FBookAlias;
    o.dark = FIsDarkBackground;
    o.font = FFontColor;
    o.fmtOrig = _rcw(u"rc_stat_abbrev_orig"_s);
    o.fmtStrong = _rcw(u"rc_stat_abbrev_strong"_s);
    o.fmtMorph = _rcw(u"rc_stat_abbrev_morph"_s);
    o.fmtLemma = _rcw(u"rc_stat_abbrev_lemma"_s);
    o.hHighlight = _rcw(u"rc_stat_highlight_orig_count"_s);
    o.hSearch = _rcw(u"rc_stat_search_count"_s);
    o.hStrong = _rcw(u"rc_stat_strong_count"_s);
    o.hLemma = _rcw(u"rc_stat_lemma_count"_s);
    o.hMorph = _rcw(u"rc_stat_morph_count"_s);
    o.moreRefs = _rcw(u"rc_stat_more_refs"_s);
    o.moreEntries = _rcw(u"rc_stat_more_entries"_s);
    return o;
}

void StatsVerseFont(TVolume* vol, const QString& dsvSection, const QString& bvSection, SearchStats::TStatsDicts& d)
{
    if (!vol)
        return;
    TRichDoc doc(NewBibleStyleSheet());
    try {
        // The first verse is rendered into a document that is thrown away. The purpose is the
        // style sheet it leaves behind, which shows the font and size verses have under this
        // section's settings. If the rendering fails, the sheet as it stands is used.
        RenderVersesForPopup_Multi(doc, vol, {_BCVR(vol->GetFirstVerse())}, {}, bvSection, false, false, true,
                                   dsvSection, false);
    } catch (const std::exception& e) {
        debug(u"search view: no report font from the first verse: "_s + QString::fromUtf8(e.what()));
    }
    const TRichStyleSheet& sheet = doc.styles();
    // The style for verse text is taken if the sheet has that many styles, otherwise the one for
    // the book name header, so that the lookup stays inside the sheet.
    const QTextCharFormat look = sheet.textStyle(sheet.textStyleCount() > TS_BIBLE_TEXT ? TS_BIBLE_TEXT
                                                                                          : TS_BOOK_NAME_HEADER).look;
    d.verseFont = vol->GetFont();
    if (d.verseFont.isEmpty())
        d.verseFont = look.fontFamilies().toStringList().value(0);
    d.verseFontSize = look.fontPointSize();
}

SearchStats::TStatsDicts TfmBibleSearch::DictsOf(TVolume* v, const QString& lookupSection) const
{
    SearchStats::TStatsDicts d;
    if (!v)
        return d;
    StatsVerseFont(v, FSection, lookupSection, d);
    // Keeps the preset name from TStatsDicts for a kind of dictionary that the Bible leaves empty.
    const auto pick = [](const QString& s, const QString& def) { return s.isEmpty() ? def : s; };
    d.strH = pick(v->GetStrongsHDct(), d.strH);
    d.strG = pick(v->GetStrongsGDct(), d.strG);
    d.lemH = pick(v->GetLemmaHDct(), d.lemH);
    d.lemG = pick(v->GetLemmaGDct(), d.lemG);
    d.morph = pick(v->GetMorphDct(), d.morph);
    if (FIni) {
        const QString sec = lookupSection.isEmpty() ? kGeneral : lookupSection;
        const QString key = FIni->ReadBool(sec, u"dbv.lookup.same"_s, true) ? u"_all_volumes_"_s : v->Title;
        for (int i = 1; i <= 100; ++i) {
            // The entries are numbered from 1 without gaps: the default returned for a missing
            // number doubles as the end mark, and the loop stops there, or after 100. Within an
            // entry the text after the key and one separating character is taken; "_all_volumes_"
            // is 13 characters long, so at the start of an entry the rest begins at 14.
            const QString val = FIni->ReadString(sec, u"dbv.lookup.mods."_s + QString::number(i), u"_no_dcts_selected_"_s);
            const qsizetype at = val.indexOf(key);
            if (at >= 0) {
                d.org = val.mid(at + key.size() + 1);
                break;
            }
            if (val == u"_no_dcts_selected_"_s)
                break;
        }
    }
    return d;
}

void TfmBibleSearch::cmdDetailedSearchClick(bool fromButton, bool ctrlClick)
{
    if (IsBusy()) {
        // The flag stays with the run that holds it; it frees it when it ends.
        ShowMessageW(Fmt(u"rc_biblesearch_search_locked"_s, {ViewTitle()}), MB_OK, this);
        return;
    }
    const QString query = Query().trimmed();
    if (query.isEmpty())
        return;
    // Comes after the test for an empty query, so Ctrl with a click opens a new window only when
    // there is something to search for. Searches started by other code pass fromButton as false
    // and are not affected by a held key.
    if (fromButton && ctrlClick) {
        Q_EMIT OnNewWindow(this);
        return;
    }
    // A Strong's number or a morphology code means nothing to a regular
    // expression: such a query is searched in the Boolean language.
    if (optRegEx->isChecked() && QueryNeedsBoolean(query)) {
        optBoolean->setChecked(true);
        optBooleanClick();
        ShowMessageW(_rcw(u"rc_searchview_switched_to_boolean"_s), MB_OK | MB_ICONINFORMATION, nullptr);
    }
    TVolumes vols = GetSearchVolumes();
    if (vols.isEmpty())
        return;
    StartRun(query, vols, true, cmbRange->currentIndex(), NearSet(), StatsGrp());
}

// Copies every option into one request, so the run works on values that cannot change under it. If
// the runner refuses to start, false is returned and the tree, the history and the last search's
// data stay as they were. Only an interactive run changes those; a statistics run for a caller
// leaves them alone.
bool TfmBibleSearch::StartRun(const QString& query, TVolumes vols, bool interactive, int rangeIDX,
                              const TNearType& near, const TStatGrpType& grp)
{
    const TSearchVolumeInfo info = OnGetSearchVolume ? OnGetSearchVolume() : TSearchVolumeInfo{};
    TBibleSearchRequest req;
    req.searchWhat = query;
    req.NearSet = near;
    req.StatsGrp = grp;
    req.IgSet = IgSet();
    req.WholeWord = chkWholeWord->isChecked();
    req.RegexBool = optRegEx->isChecked();
    req.DefORBool = optDefOR->isChecked();
    req.matchBool = chkMatches->isChecked();
    // Statistics are made from the matches, so they are asked for only together with them,
    // whatever the hidden state of the box says.
    req.statBool = req.matchBool && chkStats->isChecked();
    req.statsOptions = StatsOptions();
    req.interactive = interactive;
    req.ungreedy = FIni && FIni->ReadBool(kGeneral, u"bible.search.regex.ungreedy"_s, false);
    req.nearBreak = !chkBreakNEAR->isChecked() ? TNearBreak::None
                    : optBreakBKs->isChecked() ? TNearBreak::Books
                                               : TNearBreak::Chapters;
    // A search of the reader's replaces a statistics run still waited for.
    if (interactive)
        EndNonInteractiveRun();
    if (!interactive) {
        // The word-study statistics: its own fixed options, not the view's.
        req.IgSet = TIgnoreType{true, false, true};
        req.WholeWord = false;
        req.RegexBool = false;
        req.DefORBool = false;
        req.matchBool = req.statBool = true;
        req.nearBreak = TNearBreak::None;
        req.statsOptions.grp = grp.GrpOn;
        req.statsOptions.ntidx = grp.Txt ? SearchStats::soText : grp.Org ? SearchStats::soOriginal : SearchStats::soNumber;
    }
    TBCVRs named;
    // The own range has the last item, and only if there is one. A named range is loaded by the
    // item's text, which is its key in the ini section; the fixed ranges need only their number,
    // and ResolveSearchRange gets all three forms.
    const bool own = !FSearchRange.isEmpty() && rangeIDX == cmbRange->count() - 1;
    if (rangeIDX > CUSTOM_RANGES_FIRST_INDEX && FIni && !own)
        named = SearchRanges::LoadRangeFromIni(*FIni, SearchRanges::kRangesSection, cmbRange->itemText(rangeIDX));
    req.range = ResolveSearchRange(rangeIDX, info.curBookIndex, named, FSearchRange);
    QList<SearchStats::TStatsDicts> dicts;
    req.sources = SearchSources(vols, info);
    for (TSearchSource& s : req.sources) {
        // The dictionaries are kept in the order of the sources. UpdateStats pairs them with the
        // results by place, so this order must not differ from that of the Bibles searched.
        s.dicts = DictsOf(s.vol, info.iniSection);
        dicts.append(s.dicts);
    }
    // Filled from the request after the fixed options of a statistics run were applied and before
    // the request is moved away by Start; nothing may read req after that.
    BibleSearch::TSearchParams params;
    params.typ = req.RegexBool ? BibleSearch::spRegEx : BibleSearch::spBoolean;
    params.boolDefType = req.DefORBool ? BibleSearch::bdtOR : BibleSearch::bdtAND;
    params.wholeWords = req.WholeWord;
    params.ignoreCase = req.IgSet.IgCase;
    params.ignoreDiacritics = req.IgSet.IgDiacr;
    params.ignorePunctuation = req.IgSet.IgPunct;
    params.vols = vols;
    params.phrase = query;
    params.activeBibleViewIniSection = info.iniSection;
    if (!FRunner.Start(std::move(req)))
        return false;
    FRunInteractive = interactive;
    if (interactive) {
        // These values outlive the start: the counter tells OnFinished whether a newer search has
        // begun, FRunAsked lets the same search be run again after the Bibles were reloaded, and
        // the parameters serve the tips and the history.
        ++FSearchesStarted;
        FRunAsked = {rangeIDX, near, grp};
        FRunStarted = QDateTime::currentDateTime();
        FSearchParams = params;
        FResultDicts = dicts;
        FStatsSection = info.iniSection;
        BibleSearch::RecordSearch(SearchHistory(), FSearchParams, std::clamp(txtSearchHistoryItems->text().toInt(), 3, 99));
        ClearRenderedCache();
        DisplaySearchResults(true);
        ClearStatsPane();
        ShowRunning(true);
        static_cast<TElidedLabel*>(lblMatchCount)->SetFullText(_rcw(u"rc_searchview_searching"_s));
    }
    return true;
}

QList<TSearchSource> TfmBibleSearch::SearchSources(const TVolumes& vols, const TSearchVolumeInfo& info)
{
    // The search keeps the texts it reads (TSearchTexts): the volume's verse
    // and book caches would hold them a second time, so it reads past them.
    QList<TSearchSource> sources;
    for (TVolume* v : vols) {
        TSearchSource s;
        s.vol = v;
        s.title = v->Title;
        s.description = v->Description;
        s.first = v->GetFirstVerse();
        s.last = v->GetLastVerse();
        s.morphCaseSensitive = v->MorphCaseSensitive;
        const QString path = v->GetPath();
        // The key holds the file's path, its time of change to the millisecond, and the host's
        // text options. A changed file or another setting gives another key, so texts kept under
        // the old one are not taken for it.
        s.cacheKey = path + u'|' + QFileInfo(path).lastModified().toString(Qt::ISODateWithMs) + u'|' + info.togglesKey;
        auto toggles = info.toggles;
        // The volume is held by a plain pointer and the text options by a copy, since the function
        // is called later by a reading thread. The volume must therefore outlive each run and
        // read, which is why StopReadingBibles waits for them before volumes are freed.
        s.fetch = [v, toggles](int i) {
            return v->verseTextFromIndex_UTF8(i, nullptr, praOnSearch, nullptr, toggles, true);
        };
        sources.append(std::move(s));
    }
    return sources;
}

namespace {

// The caller of a search run for it hears back exactly once: with the
// report, or empty when the run never ends for it (cancelled, replaced by
// another run, the view closed, the wait given up), so that what it holds
// for the run (the word-study guard) is always let go.
struct TDoneOnce {
    std::function<void(const QString&)> fn;
    TDoneOnce() = default;
    // A copy would hold the same function and call it a second time from its own destructor, so
    // copying is ruled out; the object is shared through a pointer instead.
    TDoneOnce(const TDoneOnce&) = delete;
    TDoneOnce& operator=(const TDoneOnce&) = delete;
    ~TDoneOnce()
    {
        // The function is taken out of its place before it is called. If the call leads back here,
        // the place is empty and nothing runs twice. BibleSearchNonInteractive and
        // EndNonInteractiveRun use the same step.
        if (fn)
            std::exchange(fn, nullptr)(QString());
    }
};

}  // namespace

void TfmBibleSearch::EndNonInteractiveRun()
{
    if (FOnNonInteractiveDone)
        std::exchange(FOnNonInteractiveDone, nullptr)(QString());
}

void TfmBibleSearch::BibleSearchNonInteractive(const QString& query, const TVolumes& vols, const TNearType& near,
                                               const TStatGrpType& grp,
                                               std::function<void(const QString& statsHtml)> onDone)
{
    if (onDone) {
        // The wrapper goes into FOnNonInteractiveDone or into the timer's handler. Whichever way
        // the last copy of it disappears without having been called, the destructor of TDoneOnce
        // tells the caller with an empty text.
        auto once = std::make_shared<TDoneOnce>();
        once->fn = std::move(onDone);
        onDone = [once](const QString& html) {
            if (once->fn)
                std::exchange(once->fn, nullptr)(html);
        };
    }
    if (!IsBusy()) {
        FOnNonInteractiveDone = std::move(onDone);
        // A refused start would otherwise leave the function waiting for a run that does not
        // exist, so the caller is told here and then.
        if (!StartRun(query, vols, false, 0, near, grp) && FOnNonInteractiveDone)
            std::exchange(FOnNonInteractiveDone, nullptr)(QString());
        return;
    }
    ShowMessageW(Fmt(u"rc_biblesearch_search_stats_locked"_s, {ViewTitle(), u"10"_s, u"1"_s, u"10"_s}), MB_OK, this,
                 10000);
    // Waits on a timer, never by sleeping: up to ten checks a second apart;
    // then the request is run or dropped and its caller told.
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    auto tries = std::make_shared<int>(0);
    // The timer is a child of the view and the handler holds done. If the view closes while
    // waiting, both go, and the caller hears through TDoneOnce. With the view busy throughout, the
    // tenth check, some ten seconds on, gives up.
    connect(timer, &QTimer::timeout, this,
            [this, timer, tries, query, vols, near, grp, done = std::move(onDone)]() mutable {
                if (!IsBusy()) {
                    timer->deleteLater();
                    FOnNonInteractiveDone = std::move(done);
                    if (!StartRun(query, vols, false, 0, near, grp) && FOnNonInteractiveDone)
                        std::exchange(FOnNonInteractiveDone, nullptr)(QString());
                } else if (++*tries >= 10) {
                    timer->deleteLater();
                    if (done)
                        done(QString());
                }
            });
    timer->start();
}

void TfmBibleSearch::CancelSearchAsked()
{
    if (!IsBusy())
        return;
    // The question runs an event loop of its own, in which the search can finish and another one
    // start. The number is compared afterwards, so that a late "Yes" stops only the run that was
    // asked about.
    const quint64 gen = FRunner.Generation();
    if (ShowMessageW(_rcw(u"rc_booksearch_cancelsearch"_s), MB_YESNO | MB_ICONQUESTION, this) == IDYES
        && FRunner.Generation() == gen) {
        FRunner.Cancel();
        EndNonInteractiveRun();
    }
}

void TfmBibleSearch::ShowRunning(bool running)
{
    // The focus stays inside the view while the query box hides, so that
    // Esc reaches the view's cancel action.
    if (running && rvInput->hasFocus())
        vt->setFocus();
    rvInput->setVisible(!running);
    cmdSearchWhat->setVisible(!running);
    // The options cannot change under a running search: the option pages,
    // the toolbar's commands, the operator buttons and the statistics
    // options are off until it ends. Only what the run turned off is turned
    // on again, so that options disabled for their own reasons stay so.
    for (const char16_t* name : {u"DetailBckPnl", u"GenBckPnl"})
        if (QWidget* w = findChild<QWidget*>(QString::fromUtf16(name)))
            w->setEnabled(!running);
    QList<QWidget*> controls;
    if (QWidget* tlbx = findChild<QWidget*>(u"tlbxSearch"_s))
        for (QToolButton* b : tlbx->findChildren<QToolButton*>())
            controls.append(b);
    controls << chkRefs << chkGrp << optNum << optText << optOrg;
    for (QWidget* w : controls) {
        if (running && w->isEnabled()) {
            w->setEnabled(false);
            w->setProperty("qvOffWhileSearching", true);
        } else if (!running && w->property("qvOffWhileSearching").toBool()) {
            w->setEnabled(true);
            w->setProperty("qvOffWhileSearching", QVariant());
        }
    }
    prg->setVisible(running);
    lblResults->setVisible(running);
    lblESC->setVisible(running);
    if (running)
        prg->setValue(1);
}

void TfmBibleSearch::OnBibleStarted(quint64 gen, int, const QString& description, int)
{
    // The runner's signals can arrive after a newer run has begun; their older number gives them
    // away. A statistics run for a caller is not shown in the header either, as the query box was
    // not hidden for it.
    if (gen != FRunner.Generation() || !FRunInteractive)
        return;
    FCurDescription = description;
    static_cast<TElidedLabel*>(lblResults)
        ->SetFullText(FCurDescription + u": "_s + Fmt(u"rc_searching_verses"_s, {u"0"_s}));
    prg->setValue(1);
}

void TfmBibleSearch::OnProgress(quint64 gen, int percent, int found)
{
    if (gen != FRunner.Generation() || !FRunInteractive)
        return;
    // The bar's range begins at 1, so a progress of 0 per cent is raised to it.
    prg->setValue(std::clamp(percent, 1, 100));
    static_cast<TElidedLabel*>(lblResults)
        ->SetFullText(FCurDescription + u": "_s + Fmt(u"rc_searching_verses"_s, {QString::number(found)}));
}

TVolume* TfmBibleSearch::VolumeOf(const TSearchResults* sr) const
{
    return sr ? sr->Volume() : nullptr;
}

void TfmBibleSearch::OnFinished(quint64 gen)
{
    // The outcome passes to this method and is freed with it, apart from the results and the
    // report, which are moved on below. Null means that the runner has nothing to hand over for
    // this number.
    std::unique_ptr<TBibleSearchOutcome> out = FRunner.TakeOutcome(gen);
    if (!out)
        return;
    // The mark is read and cleared in one step, so it cannot be applied to a later run.
    if (gen == std::exchange(FRunStoppedByReload, 0)) {
        // The Bibles were read again under the run: its results point at
        // freed volumes (whose addresses a new one may take) and stop part
        // way. The reader's search runs again on the Bibles read again; the
        // caller of a statistics run was told it ended without a report.
        out.reset();
        // The outcome is dropped before the search is repeated. FSearchParams.vols has been
        // brought up to date by VolumesReloaded, so the repeated run works on the new volumes with
        // the range, distances and grouping first asked for.
        if (FRunInteractive) {
            ShowRunning(false);
            if (!g_ShutdownRequested.load()
                && !StartRun(FSearchParams.phrase, FSearchParams.vols, true, FRunAsked.rangeIDX, FRunAsked.near,
                             FRunAsked.grp))
                DisplaySearchResults(true);
        }
        return;
    }
    if (!FRunInteractive) {
        // The report goes as HTML into a document of the caller, where
        // nothing writes more: its "more" lines stay as plain text, and what
        // it hands over stays as bounded as the pane's report.
        if (out->statsDoc)
            SearchStats::DropMoreLinks(*out->statsDoc);
        if (FOnNonInteractiveDone)
            std::exchange(FOnNonInteractiveDone, nullptr)(out->statsDoc ? out->statsDoc->toHtml() : QString());
        return;
    }
    ShowRunning(false);
    // The model takes the results over before anything else refers to them; the count, the focus
    // and the choice of page below all rest on the model.
    FModel->SetResults(std::move(out->results));
    DisplaySearchResults(false);
    if (chkDebug->isChecked())
        memoDebug->appendPlainText(FSearchParams.phrase + u": "_s + QString::number(out->verseSearchCnt)
                                   + u" verses, "_s + QString::number(out->elapsedMs) + u" ms"_s);
    if (!out->error.isEmpty())
        ShowMessageW(out->error, MB_OK | MB_ICONERROR, this);
    // The results are on the Fast page: a search started elsewhere goes
    // there; one that found nothing says so on the Detailed page.
    if (FModel->TotalHits() > 0) {
        if (tabs->currentIndex() != 0)
            tabsActiveTabChange(0);
    } else if (tabs->currentIndex() == 1) {
        rvParsed->setPlainText(_rcw(u"rc_searchview_noverses"_s));
        pnlFooter->setVisible(chkShowParsedBox->isChecked());
    }
    if (FIni && FIni->ReadBool(kGeneral, u"Biblesearch_time"_s, false))
        CopyTimingReport(out->verseSearchCnt);
    // The query box is visible again and its text selected, so that typing replaces it. The focus
    // goes to the tree if there are hits, unless the ini option keeps it in the box.
    rvInput->selectAll();
    vt->setFocusPolicy(Qt::StrongFocus);
    if (FModel->TotalHits() > 0 && !(FIni && FIni->ReadBool(kGeneral, u"keep.focus.on.inputbox"_s, false)))
        vt->setFocus();
    else
        rvInput->setFocus();
    if (!out->statsDoc) {
        Q_EMIT SearchFinished();
        return;
    }
    // The report is installed in an event-loop pass of its own: the new
    // tree and the pane's first layout, one after the other in one pass,
    // held the window some tens of milliseconds. A report whose place
    // something else took in between (the pane cleared or redrawn, a new
    // search) is dropped; a new search says itself when it has finished.
    auto doc = std::make_shared<SearchStats::TReportDoc>(std::move(out->statsDoc));
    // ticket and search are copied now and compared when the timer fires. ReplaceStatsDoc raises
    // FStatsTicket at each change of the pane, and StartRun raises FSearchesStarted, so either
    // change since is noticed. The report is held by a shared pointer, which frees it if the view
    // goes before the timer fires.
    QTimer::singleShot(0, this, [this, doc, ticket = FStatsTicket, search = FSearchesStarted] {
        if (ticket == FStatsTicket)
            ShowStatsDoc(std::move(*doc));
        else
            Disposal::DeleteElsewhere(doc->release());
        if (search == FSearchesStarted)
            Q_EMIT SearchFinished();
    });
}

void TfmBibleSearch::CopyTimingReport(int verseSearchCnt)
{
    BibleSearch::TTimingFacts f;
    for (TVolume* v : FSearchParams.vols)
        if (v)
            f.bibles.append(v->Description);
    f.verseSearchCnt = verseSearchCnt;
    f.matches = chkMatches->isChecked();
    f.stats = chkStats->isChecked();
    f.group = chkGrp->isChecked();
    f.program = GlobalUtils::GetFileInfo(QCoreApplication::applicationFilePath());
    f.start = FRunStarted;
    // The end is taken here, after the tree was filled, so the reported time covers the display as
    // well as the search. The number of milliseconds in the debug page comes from the run's own
    // count.
    f.end = QDateTime::currentDateTime();
    // The program's own copy: the clipboard monitor is paused around it.
    TClipboardMonitorPause pause;
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(BibleSearch::TimingReport(FSearchParams, f));
}

void TfmBibleSearch::UpdateStats()
{
    // Rewrites the report from the results at hand, without a new search. With the matches or
    // statistics off, or with no results, the pane is left as it is.
    if (!chkMatches->isChecked() || !chkStats->isChecked() || FModel->ResultCount() == 0)
        return;
    const SearchStats::TStatsOptions o = StatsOptions();
    SearchStats::TReportDoc doc = SearchStats::NewReportDoc(o);
    for (int i = 0; i < FModel->ResultCount(); ++i) {
        TSearchResults* sr = FModel->Result(i);
        if (!SearchStats::HasStats(*sr))
            continue;
        // Results and dictionaries belong together by their place; StartRun filled FResultDicts in
        // the order of the Bibles. For a missing place value gives a default set.
        SearchStats::WriteReport(*doc, *sr, sr->Title, FResultDicts.value(i), o);
    }
    ShowStatsDoc(std::move(doc));
}

void TfmBibleSearch::ShowStatsDoc(SearchStats::TReportDoc doc)
{
    // The finished report replaces the pane's document in one step; the
    // one shown before goes with it (the pane owns its documents).
    Q_ASSERT(doc && doc->thread() == thread());
    // A new document starts at its top, so the place in the old one is read before the change and
    // set after it. In a shorter report the scroll bar bounds it.
    const int pos = rveStats->verticalScrollBar()->value();
    TRichDoc* d = doc.release();
    d->setDefaultFont(rveStats->font());
    // Ownership passes to the pane before the change; ReplaceStatsDoc relies on this parent to
    // tell the view's documents from the pane's own when it is their turn to be freed.
    d->setParent(rveStats);
    ReplaceStatsDoc(d);
    rveStats->verticalScrollBar()->setValue(pos);
}

void TfmBibleSearch::ReplaceStatsDoc(QTextDocument* d)
{
    Q_ASSERT(d && d->parent() == rveStats);
    // The pane deletes a document of its own making; one shown before is
    // the view's. A report over several Bibles is hundreds of thousands of
    // paragraphs and records: freeing it here held the window for most of a
    // second, so it is freed on a pool thread once the pane has let go.
    const QPointer<QTextDocument> before = rveStats->document();
    // Every change of the pane's document passes through here, so raising the number at this one
    // point is enough to make OnFinished drop a report that is still waiting.
    ++FStatsTicket;
    rveStats->setDocument(d);
    // Its layout goes on in slices with the event loop between them, not in
    // the layout's own ever larger steps.
    TPacedLayout::Of(d);
    if (before && before->parent() == rveStats)
        Disposal::DeleteElsewhere(before);
}

void TfmBibleSearch::ClearStatsPane()
{
    // Not the pane's clear(): that empties the report's document in place,
    // block by block, on this thread.
    auto* empty = new QTextDocument(rveStats);
    empty->setDefaultFont(rveStats->font());
    ReplaceStatsDoc(empty);
}

QMenu* TfmBibleSearch::StatsMenu() const { return qobject_cast<QMenu*>(FStatsMenu.data()); }

void TfmBibleSearch::CopyStatsPane()
{
    // The program's own copy: the clipboard monitor is paused around it.
    const TClipboardMonitorPause pause;
    // The text edit copies only what is selected, so everything is selected for a moment. The
    // selection is then cleared and the scroll position put back, so that the pane does not seem
    // to move.
    const int scroll = rveStats->verticalScrollBar()->value();
    rveStats->selectAll();
    rveStats->copy();
    QTextCursor c = rveStats->textCursor();
    c.clearSelection();
    rveStats->setTextCursor(c);
    rveStats->verticalScrollBar()->setValue(scroll);
}

void TfmBibleSearch::StatsRefsToCustomRange()
{
    if (!FIni || FModel->ResultCount() == 0)
        return;
    TfrmDefineRanges dlg(this, FIni);
    ShowRangeInDialog(dlg);
    dlg.memoRanges->clear();
    dlg.lstRanges->clear();
    dlg.BCVRs.clear();
    if (FModel->ResultCount() == 1) {
        // The memo's change would parse every line again: the lines, the
        // list and the ranges are given at once.
        const QSignalBlocker quiet(dlg.memoRanges);
        TSearchResults* sr = FModel->Result(0);
        QStringList lines, items;
        for (qsizetype k = 0; k < sr->Size(); ++k) {
            // A hit enters as its first verse alone; the span of a NEAR match is not taken over.
            // Indexes outside 1 to VERSE_COUNT have no reference and are left out.
            const int vi = sr->Hit(k).vi;
            if (vi < 1 || vi > VERSE_COUNT)
                continue;
            const TBCVR r = _BCVR(vi);
            // The memo's line, the list's item and the range are added together for each hit, so
            // the three stay in the same order, which the held-back signal would otherwise have
            // ensured by parsing the lines.
            lines.append(GlobalUtils::VerseTextRefFromBCV(r, 1));
            items.append(GlobalUtils::FormatSafe(u" %s %s"_s, {QString(QChar(0x2022)), GlobalUtils::VerseTextRefFromBCV(r, 3)}));
            dlg.BCVRs.append(r);
        }
        dlg.memoRanges->setPlainText(lines.join(u'\n'));
        dlg.lstRanges->addItems(items);
    }
    dlg.cmdOK->setEnabled(true);
    // The dialog lives on the stack, so this pointer is good only while exec runs and is cleared
    // directly after it.
    FRangesDialog = &dlg;
    const bool ok = dlg.exec() == QDialog::Accepted;
    FRangesDialog = nullptr;
    if (ok)
        TakeRanges(dlg);
    rvInputChange();
}

void TfmBibleSearch::StatsLinkClicked(const QString& link, int at)
{
    // The tests go from the special to the general: links inside the page are ignored, then come
    // "more" lines, outside links, verse references, and last the word lookups, which take
    // whatever is left.
    if (link.isEmpty() || link.startsWith(u'#'))
        return;
    // A "more" line: the next piece of the report in its place.
    if (SearchStats::IsMoreLink(link)) {
        if (TRichDoc* doc = TRichDoc::of(rveStats->document()))
            SearchStats::WriteMore(*doc, link, at);
        return;
    }
    const QString external = SearchStats::ExternalLinkTarget(link);
    if (!external.isEmpty()) {
        QDesktopServices::openUrl(QUrl(external));
        return;
    }
    // A verse reference opens like a hit.
    const int vi = GlobalUtils::ExtractvidxFromURL(link);
    if (link.contains(u"bible."_s) && vi >= 1) {
        // Finds the Bible's title after "modid:", up to the next bar or the end of the link:
        // "modid:ABC|x" gives "ABC". Without such a part, or if no installed Bible fits, an empty
        // list is sent and the receiver gets no Bible named.
        static const QRegularExpression modid(u"(modid:(.+?))(\\||$)"_s);
        const QRegularExpressionMatch m = modid.match(link);
        TVolume* v = m.hasMatch() && g_volMgr ? g_volMgr->VolumeForTitle(m.captured(2), vi) : nullptr;
        ExecuteOnSearchResultClick(v ? TVolumes{v} : TVolumes{}, vi);
        return;
    }
    // An entry: the word-click lookups in the order the Bible view sets.
    const QString sec = FStatsSection.isEmpty() ? kGeneral : FStatsSection;
    const bool all = FIni ? FIni->ReadBool(sec, u"dbv.lookupoptions.all"_s, true) : true;
    const QString order = FIni ? FIni->ReadString(sec, u"dbv.lookupoptions.order"_s, u"1234"_s) : u"1234"_s;
    QList<bool> checked;
    // Each of the four kinds of lookup has its own switch, on by default; order is the sequence of
    // their digits. WordClickValues turns the link into the values that are sent out one by one.
    for (int d = 1; d <= 4; ++d)
        checked.append(FIni ? FIni->ReadBool(sec, u"dbv.lookupoptions.checked."_s + QString::number(d), true) : true);
    if (link.contains(u"_CMTLINK_"_s))
        return;
    FLastWordClick = SearchStats::WordClickValues(link, order, checked, all);
    for (const QString& w : FLastWordClick)
        Q_EMIT OnWordClick(w);
}

void TfmBibleSearch::DisplaySearchResults(bool clear)
{
    auto* count = static_cast<TElidedLabel*>(lblMatchCount);
    if (clear) {
        FModel->Clear();
        count->SetFullText(Fmt(u"rc_searchview_matches"_s, {u"0"_s}));
        return;
    }
    // A Bible row spans the columns, so that its name and count both show;
    // the count column fits its widest text.
    for (int r = 0; r < FModel->rowCount(); ++r)
        vt->setFirstColumnSpanned(r, QModelIndex(), true);
    // The remembered row belongs to the old tree, so the pass starts afresh from the top of the
    // view.
    FExpandFrom = QModelIndex();
    if (cmdExpandAll->isChecked())
        ExpandPass();
    else if (FModel->rowCount() == 1)
        vt->expand(FModel->index(0, 0));
    count->SetFullText(Fmt(u"rc_searchview_matches"_s, {QString::number(FModel->TotalHits())}));
    if (FModel->rowCount() > 0)
        vt->resizeColumnToContents(1);
}

// ---- The result tree ----

void TfmBibleSearch::ExecuteOnSearchResultClick(const QModelIndex& hit, bool compare)
{
    TVolumes vols;
    // For a comparison all Bibles of the last search are passed on, otherwise only the one the hit
    // belongs to.
    if (compare)
        vols = FSearchParams.vols;
    else if (TVolume* v = VolumeOf(FModel->ResultOf(hit)))
        vols.append(v);
    ExecuteOnSearchResultClick(vols, hit.data(TSearchResultModel::VerseIndexRole).toInt(),
                               hit.data(TSearchResultModel::SpanRole).toInt());
}

void TfmBibleSearch::ExecuteOnSearchResultClick(const TVolumes& vols, int vi, int span)
{
    // Every searched Bible with a hit at vi marks its own words there.
    TVsRefArray vref;
    for (int i = 0; i < FModel->ResultCount(); ++i) {
        TSearchResults* sr = FModel->Result(i);
        const qsizetype at = sr->HasHitFor(vi);
        if (at < 0)
            continue;
        // Only the first entry is taken, which holds the marks for the first verse of that hit;
        // further verses of a span are not marked in the Bible view by this.
        const TVsRefArray positions = HitPositions(sr, at);
        if (!positions.isEmpty())
            vref.append(positions.first());
    }
    const QString setName = FSearchWhichVolume == swvSavedSet && FIni
                                ? FIni->ReadString(FSection, u"dsv.search.bibles.user.set.name"_s, QString())
                                : QString();
    // Ctrl or Alt keeps the Bible view's Bible, whatever the option says.
    const bool held = QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier);
    Q_EMIT OnSearchResultClick(vi, span, vols, !held && chkJumpToOrig->isChecked(), vref, setName);
}

TBCVRs TfmBibleSearch::NodeRanges(const QModelIndex& idx, bool withSpan) const
{
    // A hit gives one range and a book one for each of its hits. A Bible's node gives none, so
    // commands on it alone copy and paste nothing. Without withSpan each range is a single verse.
    TBCVRs out;
    const QModelIndex i0 = idx.siblingAtColumn(0);
    const auto one = [&](const QModelIndex& h) {
        const int vi = h.data(TSearchResultModel::VerseIndexRole).toInt();
        const int span = withSpan ? h.data(TSearchResultModel::SpanRole).toInt() : 0;
        if (vi >= 1)
            out.append(_BCVR(vi, vi + span));
    };
    switch (FModel->Level(i0)) {
    case 1:
        for (int r = 0; r < FModel->rowCount(i0); ++r)
            one(FModel->index(r, 0, i0));
        break;
    case 2: one(i0); break;
    default: break;
    }
    return out;
}

void TfmBibleSearch::CopySelected(bool copy, bool noWindow)
{
    // One index per row, taken in the first column, as the others are only further cells of the
    // same node. With nothing selected the row that has the focus stands in.
    QModelIndexList sel = vt->selectionModel()->selectedRows(0);
    if (sel.isEmpty() && vt->currentIndex().isValid())
        sel.append(vt->currentIndex().siblingAtColumn(0));
    TBCVRs ranges;
    TVolumes vols;
    QList<quint32> entries;
    // A book's ranges hold those of its hits: a hit whose book is selected
    // too is taken once, with the book. (A Bible's node brings nothing of
    // its own; its books and hits count as they are.)
    const QSet<QModelIndex> selected(sel.cbegin(), sel.cend());
    const auto underSelectedBook = [this, &selected](const QModelIndex& idx) {
        const QModelIndex book = idx.parent().siblingAtColumn(0);
        return FModel->Level(idx.siblingAtColumn(0)) == 2 && book.isValid() && FModel->Level(book) == 1 &&
               selected.contains(book);
    };
    for (const QModelIndex& idx : sel) {
        if (underSelectedBook(idx))
            continue;
        TVolume* v = VolumeOf(FModel->ResultOf(idx));
        for (const TBCVR& r : NodeRanges(idx, true)) {
            const int from = _VerseFromBCV(r.fBCV), to = _VerseFromBCV(r.tBCV);
            // ranges or entries grow together with vols, one volume for each item, since a
            // selection may reach over several Bibles.
            if (copy) {
                const int last = chkCopyAllVersesFromRanges->isChecked() ? to : from;
                for (int i = from; i <= last; ++i) {
                    ranges.append(_BCVR(i));
                    vols.append(v);
                }
            } else {
                // A list entry packs the span into the upper 16 bits and the verse index into the
                // lower 16. A hit from verse 100 to 102 gives 2 * 65536 + 100 = 131172. The span
                // is kept from going below 0, which would otherwise turn into a huge unsigned
                // number.
                entries.append((quint32(std::max(0, to - from)) << 16) | quint32(from));
                vols.append(v);
            }
        }
    }
    if (copy && !ranges.isEmpty()) {
        if (noWindow)
            VerseCopy::CopyVersesListOrOpenWindow(vols, ranges, false);
        else
            VerseCopy::CopyVersesToClipboardDefaults(vols, ranges);
    } else if (!copy && !entries.isEmpty()) {
        Q_EMIT OnPasteVersesToList(vols, entries);
    }
}

QMenu* TfmBibleSearch::BuildTreeMenu(const QPoint& viewportPos)
{
    auto* m = new QMenu(this);
    m->setObjectName(u"FTbxPopup"_s);
    // Both callers show the menu with popup and forget it, so it deletes itself on closing. Its
    // actions run after this method has returned and must hold copies of what they need, not
    // references.
    m->setAttribute(Qt::WA_DeleteOnClose);
    const QModelIndex idx = vt->indexAt(viewportPos).siblingAtColumn(0);
    const int level = idx.isValid() ? FModel->Level(idx) : -1;
    if (idx.isValid()) {
        TSearchResults* sr = FModel->ResultOf(idx);
        TVolume* v = VolumeOf(sr);
        const int vi = idx.data(TSearchResultModel::VerseIndexRole).toInt();
        const QString ref = level == 2 ? GlobalUtils::verseTextRefFromIndex(int16_t(vi), 1, int16_t(vi)) : QString();
        const int book = idx.data(TSearchResultModel::BookRole).toInt();
        const QString bookCount = level == 1 && sr ? QString::number(sr->GetBookCount(book)) : QString();
        // The last word of the reference is cut off to get the book's name: "1 John 1:1" gives "1
        // John", with the blank inside the name kept.
        const QString bookName = level == 1 ? GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(uint8_t(book), 1, 1)), 1)
                                                  .section(u' ', 0, -2)
                                            : QString();
        // Results may be replaced while the menu is open. A persistent index becomes invalid then,
        // and the actions test for this before they use it; a plain index would point at a row
        // that is gone.
        const QPersistentModelIndex node(idx);
        if (level == 2) {
            QAction* view = m->addAction(Fmt(u"rc_searchview_ctxmenu_view"_s, {ref}), this, [this, node] {
                if (node.isValid())
                    ExecuteOnSearchResultClick(node, false);
            });
            QFont f = view->font();
            f.setBold(true);
            view->setFont(f);
            if (GetSearchVolumes().size() > 1)
                m->addAction(Fmt(u"rc_searchview_ctxmenu_viewcompare"_s,
                                 {ref, GlobalUtils::ShortenString(GetSearchVolumesDescription(), 50)}),
                             this, [this, node] {
                                 if (node.isValid())
                                     ExecuteOnSearchResultClick(node, true);
                             });
        }
        if (level >= 1) {
            m->addAction(_rcw(u"rc_searchview_ctxmenu_selectall"_s), this, [this, node] {
                if (!node.isValid())
                    return;
                vt->clearSelection();
                // Every row of the clicked row's level.
                QItemSelection s;
                const QModelIndex parent = node.parent();
                const auto rows = [&](const QModelIndex& p) {
                    // One rectangle per parent, from its first row to its last over the three
                    // columns. They are collected and selected in one call, so that the view
                    // reports a single change and not one for each parent.
                    if (FModel->rowCount(p) > 0)
                        s.select(FModel->index(0, 0, p), FModel->index(FModel->rowCount(p) - 1, 2, p));
                };
                if (FModel->Level(node) == 1) {
                    for (int r = 0; r < FModel->rowCount(); ++r)
                        rows(FModel->index(r, 0));
                } else {
                    for (int r = 0; r < FModel->rowCount(); ++r)
                        for (int b = 0; b < FModel->rowCount(FModel->index(r, 0)); ++b)
                            rows(FModel->index(b, 0, FModel->index(r, 0)));
                }
                Q_UNUSED(parent);
                vt->selectionModel()->select(s, QItemSelectionModel::Select);
            });
            m->addSeparator();
        }
        if (FModel->ResultCount() == 1) {
            // The same command as the statistics pane's: the range dialog
            // opens with the hits.
            m->addAction(Fmt(u"rc_searchview_ctxmenu_stats_pastecustomrange"_s,
                             {QString::number(FModel->Result(0)->Size())}),
                         this, [this] { StatsRefsToCustomRange(); })
                ->setObjectName(u"actTreeRefsToCustom"_s);
            m->addSeparator();
        }
        if (level >= 1) {
            const auto copyOne = [this, node, v](bool paste) {
                if (!node.isValid())
                    return;
                if (paste) {
                    QList<quint32> entries;
                    for (const TBCVR& r : NodeRanges(node, true)) {
                        const int from = _VerseFromBCV(r.fBCV), to = _VerseFromBCV(r.tBCV);
                        entries.append((quint32(to - from) << 16) | quint32(from));
                    }
                    Q_EMIT OnPasteVersesToList(TVolumes{v}, entries);
                    return;
                }
                TBCVRs ranges;
                for (const TBCVR& r : NodeRanges(node, true)) {
                    const int from = _VerseFromBCV(r.fBCV), to = _VerseFromBCV(r.tBCV);
                    const int last = chkCopyAllVersesFromRanges->isChecked() ? to : from;
                    for (int i = from; i <= last; ++i)
                        ranges.append(_BCVR(i));
                }
                VerseCopy::CopyVersesToClipboardDefaults(TVolumes{v}, ranges);
            };
            QAction* c = m->addAction(level == 2 ? Fmt(u"rc_searchview_ctxmenu_copyone"_s, {ref})
                                                 : Fmt(u"rc_searchview_ctxmenu_copyall"_s, {bookCount, bookName}),
                                      this, [copyOne] { copyOne(false); });
            c->setObjectName(u"mnuCopyOne"_s);
            c->setToolTip(u"COPY-THIS"_s);
        }
        const QModelIndexList sel = vt->selectionModel()->selectedRows(0);
        int selCount = 0, selBooks = 0;
        // The first selected row decides whether the captions speak of books or of hits. The count
        // adds a book's hits by its number of rows and a single hit as one.
        const bool selIsBook = !sel.isEmpty() && FModel->Level(sel.first()) == 1;
        for (const QModelIndex& s : sel) {
            if (FModel->Level(s) == 1) {
                ++selBooks;
                selCount += FModel->rowCount(s);
            } else if (FModel->Level(s) == 2) {
                ++selCount;
            }
        }
        if (!sel.isEmpty()) {
            QAction* c = m->addAction(
                selIsBook ? Fmt(u"rc_searchview_ctxmenu_copy_selbooks"_s, {QString::number(selCount), QString::number(selBooks)})
                          : Fmt(u"rc_searchview_ctxmenu_copy_selected"_s, {QString::number(selCount)}),
                this, [this] { CopySelected(true, false); });
            c->setObjectName(u"mnuCopySelected"_s);
            c->setShortcut(QKeySequence(u"Ctrl+C"_s));
            c->setProperty("Tag", 1);
        }
        QAction* hint = m->addAction(_rcw(u"rc_searchview_ctxmenu_copy_hint"_s));
        hint->setEnabled(false);
        QFont hf = hint->font();
        hf.setItalic(true);
        // A font set in pixels reports a point size of -1, which the floor of 6 points catches. A
        // menu font of 9 points gives a hint of 8.1.
        hf.setPointSizeF(std::max(6.0, m->font().pointSizeF() * 0.9));
        hint->setFont(hf);
        m->addSeparator();
        if (level >= 1) {
            QAction* a = m->addAction(level == 2 ? Fmt(u"rc_searchview_ctxmenu_pasteone"_s, {ref})
                                                 : Fmt(u"rc_searchview_ctxmenu_pasteall"_s, {bookCount, bookName}),
                                      this, [this, node, v] {
                                          if (!node.isValid())
                                              return;
                                          QList<quint32> entries;
                                          for (const TBCVR& r : NodeRanges(node, true)) {
                                              const int from = _VerseFromBCV(r.fBCV), to = _VerseFromBCV(r.tBCV);
                                              entries.append((quint32(to - from) << 16) | quint32(from));
                                          }
                                          Q_EMIT OnPasteVersesToList(TVolumes{v}, entries);
                                      });
            a->setObjectName(u"mnuPasteOne"_s);
            a->setToolTip(u"PASTE-TO-LIST"_s);
            // Shown in the menu beside the caption. While the tree has the focus, the key is
            // handled by eventFilter, where it takes the whole selection.
            a->setShortcut(QKeySequence(u"Ctrl+L"_s));
        }
        if (!sel.isEmpty()) {
            QAction* a = m->addAction(
                selIsBook ? Fmt(u"rc_searchview_ctxmenu_paste_selbooks"_s, {QString::number(selCount), QString::number(selBooks)})
                          : Fmt(u"rc_searchview_ctxmenu_paste_selected"_s, {QString::number(selCount)}),
                this, [this] { CopySelected(false, false); });
            a->setObjectName(u"mnuPasteSelected"_s);
            a->setProperty("Tag", 2);
            m->addSeparator();
        }
        // Paste to an editor: the verse popup menu fills these submenus.
        if (level >= 1 && dataModPopupVerses) {
            QMenu* sub = m->addMenu(level == 2 ? Fmt(u"rc_searchview_ctxmenu_pasteeditorone"_s, {ref})
                                               : Fmt(u"rc_searchview_ctxmenu_pasteeditorall"_s, {bookCount, bookName}));
            sub->setObjectName(u"mnuPasteEditorOne"_s);
            // One hit pastes its first verse; a book every hit with its span.
            const TBCVRs ranges = level == 2 ? NodeRanges(node, false) : NodeRanges(node, true);
            // The receiver expects one volume for each range, so the hit's Bible is repeated as
            // often as there are ranges.
            TVolumes rv(ranges.size(), v);
            dataModPopupVerses->PopulateWithPasteToEditorSubItems(ranges, sub, rv);
        }
        if (!sel.isEmpty() && dataModPopupVerses) {
            QMenu* sub = m->addMenu(
                selIsBook ? Fmt(u"rc_searchview_ctxmenu_pasteeditor_selbooks"_s, {QString::number(selCount), QString::number(selBooks)})
                          : Fmt(u"rc_searchview_ctxmenu_pasteeditor_selected"_s, {QString::number(selCount)}));
            sub->setObjectName(u"mnuPasteEditorSelected"_s);
            TBCVRs ranges;
            TVolumes rv;
            for (const QModelIndex& s : sel)
                for (const TBCVR& r : NodeRanges(s, true)) {
                    ranges.append(r);
                    rv.append(VolumeOf(FModel->ResultOf(s)));
                }
            dataModPopupVerses->PopulateWithPasteToEditorSubItems(ranges, sub, rv);
            m->addSeparator();
        }
        QAction* clear = m->addAction(_rcw(u"rc_searchview_ctxmenu_clear"_s), this, &TfmBibleSearch::ClearAll);
        clear->setObjectName(u"mnuClear"_s);
        clear->setProperty("Tag", 2727);
        m->addSeparator();
    }
    QAction* close = m->addAction(_rcw(u"rc_main_mnu_closeview"_s), this, [this] { Q_EMIT OnCloseView(this); });
    close->setObjectName(u"mnuCloseView"_s);
    return m;
}

void TfmBibleSearch::ZoomBy(int delta)
{
    // Only the sign of delta counts, so a wheel step of 120 zooms as far as a 1 from the menu: 96
    // goes to 104 or 88. The bounds are 56 and 400. With 0 the size stays and the pictures are
    // only drawn again, which SearchVolumeChanged uses.
    if (delta < 0 && FPixelsPerInch > 56)
        FPixelsPerInch = std::max(56, FPixelsPerInch - 8);
    else if (delta > 0 && FPixelsPerInch < 400)
        FPixelsPerInch = std::min(400, FPixelsPerInch + 8);
    if (FShowText) {
        ClearRenderedCache();
        vt->doItemsLayout();
    }
}

void TfmBibleSearch::SetShowText(bool on)
{
    FShowText = on;
    cmdShowText->setChecked(on);
    if (!on)
        ClearRenderedCache();
    // Pictures of verses differ in height, so each row has to be measured while they are shown.
    // The layout is then done again, because the view keeps the heights it measured before.
    vt->setUniformRowHeights(!on);
    vt->doItemsLayout();
    vt->viewport()->update();
}

void TfmBibleSearch::ClearRenderedCache()
{
    FRenderedVerses.clear();
}

bool TfmBibleSearch::eventFilter(QObject* o, QEvent* e)
{
    if (o == vt->header()->viewport()) {
        // After the reader dragged a column edge, all three widths are
        // written at once.
        const auto widths = [this] {
            return QList<int>{vt->columnWidth(0), vt->columnWidth(1), vt->columnWidth(2)};
        };
        // The widths at the press are the base for comparison: a mere click on the header, which
        // sorts, changes none of them and writes nothing. An empty list means that no press is
        // open.
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            FColumnWidthsAtPress = widths();
        else if (e->type() == QEvent::MouseButtonRelease && !FColumnWidthsAtPress.isEmpty()) {
            const QList<int> now = widths();
            // The stored widths are compared and cleared in one step, and this happens before the
            // other tests, so that the press counts as finished even when nothing may be written.
            if (now != std::exchange(FColumnWidthsAtPress, {}) && FIni && !FSection.isEmpty() && !IsBusy())
                for (int c = 0; c < 3; ++c)
                    FIni->WriteInteger(FSection, u"dsv.column."_s + QString::number(c) + u".width"_s, now[c]);
        }
        return QWidget::eventFilter(o, e);
    }
    if (o == vt->viewport()) {
        if (e->type() == QEvent::Wheel && (static_cast<QWheelEvent*>(e)->modifiers() & Qt::ControlModifier)) {
            ZoomBy(static_cast<QWheelEvent*>(e)->angleDelta().y());
            return true;
        }
        // While a search runs, presses and moves go on to the tree without starting a drag or a
        // tip, as the results are about to be replaced.
        if (IsBusy() && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove))
            return false;
        // A null point stands for "no press to drag from". It is set by a left press and cleared
        // by the release or by the start of a drag.
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            FMouseDownPt = static_cast<QMouseEvent*>(e)->position().toPoint();
        else if (e->type() == QEvent::MouseButtonRelease)
            FMouseDownPt = QPoint();
        else if (e->type() == QEvent::MouseMove && !(static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton)) {
            // A verse tip over a hit's label.
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            const QModelIndex idx = vt->indexAt(p).siblingAtColumn(0);
            if (idx.isValid() && vt->visualRect(idx).contains(p))
                ShowHitTip(idx);
        } else if (e->type() == QEvent::MouseMove && !FMouseDownPt.isNull()
                 && (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton)) {
            const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
            // A drag begins once the pointer is 10 pixels away in either direction, so that a
            // click with a slightly moving hand stays a click. The press point is cleared first,
            // which keeps one press from starting a second drag.
            if (std::abs(p.x() - FMouseDownPt.x()) >= 10 || std::abs(p.y() - FMouseDownPt.y()) >= 10) {
                FMouseDownPt = QPoint();
                // A drag of the selected hits, all with the first one's Bible.
                const QModelIndexList sel = vt->selectionModel()->selectedRows(0);
                if (!sel.isEmpty() && FModel->Level(sel.first()) >= 1) {
                    TDraggedVerses dv;
                    TVolume* v = VolumeOf(FModel->ResultOf(sel.first()));
                    for (const QModelIndex& s : sel)
                        for (const TBCVR& r : NodeRanges(s, true))
                            dv.items.append({_VerseFromBCV(r.fBCV), _VerseFromBCV(r.tBCV) - _VerseFromBCV(r.fBCV), v});
                    auto* drag = new QDrag(vt);
                    drag->setMimeData(NewDraggedVersesMimeData(dv));
                    drag->exec(Qt::CopyAction);
                    return true;
                }
            }
        }
    } else if (o == vt && e->type() == QEvent::KeyPress && !IsBusy()) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->modifiers() == Qt::ControlModifier) {
            if (k->key() == Qt::Key_C || k->key() == Qt::Key_Insert) {
                CopySelected(true, true);
                return true;
            }
            if (k->key() == Qt::Key_L) {
                CopySelected(false, false);
                return true;
            }
            if (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Equal) {
                ZoomBy(1);
                return true;
            }
            if (k->key() == Qt::Key_Minus) {
                ZoomBy(-1);
                return true;
            }
        }
        // The Menu key opens the menu at the row that has the focus, or at the top left corner
        // when that row is not visible or there is none.
        if (k->key() == Qt::Key_Menu) {
            const QRect r = vt->visualRect(vt->currentIndex());
            const QPoint at = r.isValid() ? r.topLeft() : QPoint(0, 0);
            BuildTreeMenu(at)->popup(vt->viewport()->mapToGlobal(at));
            return true;
        }
    } else if (rveStats && o == rveStats->viewport() && e->type() == QEvent::MouseMove) {
        // The preview of the link under the pointer; none off the links.
        const QPoint p = static_cast<QMouseEvent*>(e)->position().toPoint();
        const QString link = rveStats->anchorAt(p);
        if (link.isEmpty()) {
            if (const auto tip = ReaderLinkServices()->TipWindow; tip && tip->IsVisible())
                tip->HideMe(0);
        } else if (p != FStatsMousePos) {
            // Moves reported for the same point are ignored, so the preview is not rendered over
            // and over while the pointer rests on a link.
            FStatsMousePos = p;
            ShowStatsLinkTip(link);
        }
    } else if (rveStats && o == rveStats->viewport() && e->type() == QEvent::MouseButtonRelease
               && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The link is opened at the release, as buttons do. The place in the text goes along,
        // because a "more" line has to be replaced where it stands.
        const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
        const QString link = rveStats->anchorAt(at);
        if (!link.isEmpty())
            StatsLinkClicked(link, rveStats->cursorForPosition(at).position());
    } else if (o == FBiblesPopup.data() && e->type() == QEvent::Hide && FSelectBibles) {
        // The chosen set is written before the reading is renewed, since rvInputChange looks the
        // Bibles up in the ini file.
        if (FIni) {
            FIni->WriteInteger(kGeneral, u"search.bibles.popup.width"_s, FBiblesPopup->width());
            FIni->WriteInteger(kGeneral, u"search.bibles.popup.height"_s, FBiblesPopup->height());
            FIni->WriteString(FSection, u"dsv.search.bibles.set"_s, FSelectBibles->GetSelectedVolumesString());
        }
        rvInputChange();
        ScheduleReadAhead();
    }
    return QWidget::eventFilter(o, e);
}

void TfmBibleSearch::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange && polTr) {
        polTrBeforeTranslate();
        polTrAfterTranslate();
    }
}

void TfmBibleSearch::polTrBeforeTranslate()
{
    // The prompt of the new language takes its place afterwards.
    if (rvInput && InputText() == FQuickSearchMsg) {
        // Once FQuickSearchMsg holds the new wording, the old prompt in the box would pass for a
        // query. It is taken out here, while it can still be recognised, and silently, so that no
        // reading is made of the empty box in between.
        const QSignalBlocker block(rvInput);
        rvInput->SetText(QString());
    }
}

void TfmBibleSearch::polTrAfterTranslate()
{
    // The number fields follow their labels through the layouts.
    FQuickSearchMsg = _rcw(u"rc_search_quick"_s);
    rvInput->SetPrompt(FQuickSearchMsg);
    vt->viewport()->update();
    // The host sets this callback after the view is made, so during the constructor's own
    // translation this part is skipped; the constructor fills in the prompt itself.
    if (OnGetSearchVolume) {
        if (InputText().trimmed().isEmpty() && !rvInput->hasFocus())
            rvInput->SetText(FQuickSearchMsg);
        rvInputChange();
    }
    cmdOpKeyboard->setText(actVirtualKeyboard->text());
    cmdOpKeyboard->setToolTip(actVirtualKeyboard->toolTip());
    FillRanges();
    // The closed box is kept narrow on the page, but its list may be wider. It gets the width of
    // the longest name, the icon, and 40 pixels for margins and a scroll bar.
    int widest = 0;
    for (int i = 0; i < cmbRange->count(); ++i)
        widest = std::max(widest, cmbRange->fontMetrics().horizontalAdvance(cmbRange->itemText(i)));
    cmbRange->view()->setMinimumWidth(widest + cmbRange->iconSize().width() + 40);
    rvInput->setToolTip(QString());
    // A translated caption arrives as plain text: it becomes the link again.
    QString caption = lnkRange->text();
    // A text that is still link markup was not translated. It is then either the original caption,
    // recognised by building its markup again, or an earlier translation, whose plain form is in
    // the property. The caption has to be plain here, since the action's text and shortcut are
    // made from it.
    if (caption.startsWith(u"<a "_s))
        caption = caption == LinkHtml(kRangeLinkCaption) ? kRangeLinkCaption : lnkRange->property("caption").toString();
    else
        lnkRange->setText(LinkHtml(caption));
    lnkRange->setProperty("caption", caption);
    cmdRange->setText(caption);
    cmdRange->setShortcut(QKeySequence::mnemonic(caption));
    lblSelectBibles->setToolTip(cmdSearchWhat->toolTip());
    if (QWidget* page = lblRange->parentWidget())
        page->updateGeometry();
}

const TRenderedVerseCache& TfmBibleSearch::GetRenderedVersesBitmap(const QModelIndex& hit)
{
    const int idx = hit.data(TSearchResultModel::HitIndexRole).toInt();
    TSearchResults* sr = FModel->ResultOf(hit);
    TVolume* vol = VolumeOf(sr);
    const bool over = g_ProcessThresholdMB > 0 && g_ProcessMemoryUsageMB.load() > g_ProcessThresholdMB;
    const int drop = RenderedCacheDropCount(int(FRenderedVerses.size()), over);
    // Old pictures go before the lookup and before a new one is added, so the reference returned
    // is not touched by this call. It may be lost at the next call, and callers must not keep it.
    FRenderedVerses.erase(FRenderedVerses.begin(), FRenderedVerses.begin() + drop);
    for (const TRenderedVerseCache& c : FRenderedVerses)
        if (c.Idx == idx && c.Vol == vol)
            return c;
    TRenderedVerseCache c;
    c.Idx = idx;
    c.Vol = vol;
    QTextDocument doc;
    QFont f = vt->font();
    // 96 dots per inch is the normal size: at 120 a font of 9 points is drawn with 9 * 120 / 96 =
    // 11.25. Very small results are raised to 4 points so that the text keeps a size.
    f.setPointSizeF(std::max(4.0, f.pointSizeF() * FPixelsPerInch / 96.0));
    doc.setDefaultFont(f);
    const int vi = hit.data(TSearchResultModel::VerseIndexRole).toInt();
    const int span = hit.data(TSearchResultModel::SpanRole).toInt();
    QTextCursor cur(&doc);
    QTextCharFormat plainFmt, markFmt;
    markFmt.setFontWeight(QFont::Bold);
    markFmt.setForeground(QColor(200, 0, 0));
    // The hit's words marked, as the search found them (offsets into the
    // stripped text).
    const TVsRefArray hits = HitPositions(hit);
    for (int v = vi; vol && v <= vi + span; ++v) {
        QString text;
        try {
            text = vol->verseTextFromIndex_UTF8(v, nullptr, praOnSearch);
        } catch (const std::exception& e) {
            debug(u"search view: verse not rendered: "_s + QString::fromUtf8(e.what()));
        }
        Filters::stripAllTags6(text);
        TVsRef vs;
        for (const TVsRef& h : hits)
            if (h.vindex == v) {
                // bOrg and eOrg are offsets into the stripped text before its removed blanks are
                // counted in, and that is the text drawn here. The corrected b and e would be
                // shifted against it.
                vs.b = h.bOrg;
                vs.e = h.eOrg;
            }
        if (v > vi)
            cur.insertText(u" "_s, plainFmt);
        int at = 0;
        for (qsizetype k = 0; k < vs.b.size() && k < vs.e.size(); ++k) {
            // Ranges are cut so that they neither overlap nor run past the text. With marks from 0
            // to 5 and from 3 to 8, the second begins at 5 and ends at 8, and no letter is drawn
            // twice.
            const int b = std::clamp(vs.b[k], at, int(text.size())), e = std::clamp(vs.e[k], b, int(text.size()));
            cur.insertText(text.mid(at, b - at), plainFmt);
            cur.insertText(text.mid(b, e - b), markFmt);
            at = e;
        }
        cur.insertText(text.mid(at), plainFmt);
    }
    doc.setTextWidth(std::max(50, vt->columnWidth(1) + vt->columnWidth(2)));
    // An image without width or height is a null image that cannot be painted on, so it is at
    // least one pixel each way.
    c.picture = QImage(doc.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    const bool nt = hit.data(TSearchResultModel::NewTestamentRole).toBool();
    // Even rows are white and odd ones lightly tinted, reddish for the New Testament and greenish
    // for the Old, so the picture continues the striping of the tree.
    c.picture.fill(hit.row() % 2 == 0 ? QColor(Qt::white) : nt ? QColor(255, 249, 249) : QColor(245, 255, 245));
    QPainter p(&c.picture);
    doc.drawContents(&p);
    // The painter has to let go of the image before it is moved into the cache.
    p.end();
    FRenderedVerses.push_back(std::move(c));
    return FRenderedVerses.back();
}

// ---- Previews in the shared tip window ----

namespace {

// The hash of the 4 bytes of an integer and of the UTF-16 bytes of a text,
// the parts of a preview's cache id.
quint32 HashInt(quint32 v) { return HashBytes(&v, sizeof v); }
quint32 HashWStr(const QString& s) { return HashBytes(s.constData(), std::size_t(s.size()) * sizeof(QChar)); }

}  // namespace

TVolume* TfmBibleSearch::GetVolumeToUseForPopup(const QModelIndex& hit)
{
    // With one Bible searched and the texts kept in step with the Bible
    // view, the tip shows the Bible view's translation.
    if (chkSyncVerseText->isChecked() && FSearchParams.vols.size() == 1 && OnGetSearchVolume)
        if (TVolume* v = OnGetSearchVolume().vol)
            return v;
    return VolumeOf(FModel->ResultOf(hit));
}

TVsRefArray TfmBibleSearch::HitPositions(const QModelIndex& hit) const
{
    TSearchResults* sr = FModel->ResultOf(hit);
    if (!sr || FModel->Level(hit) != 2)
        return {};
    return HitPositions(sr, hit.data(TSearchResultModel::HitIndexRole).toInt());
}

TVsRefArray TfmBibleSearch::HitPositions(TSearchResults* sr, qsizetype idx) const
{
    TVsRefArray out;
    TVolume* vol = VolumeOf(sr);
    if (!vol || idx < 0 || idx >= sr->Size())
        return out;
    const TBSearchRec& rec = sr->Hit(idx);
    // Gives the verse without tags and fills in where blanks were taken out. A verse that cannot
    // be read yields an empty text and so no marks, and the caller still gets its entry.
    const auto stripped = [vol](int v, QList<int>& blanks) {
        QString text;
        try {
            text = vol->verseTextFromIndex_UTF8(v, nullptr, praOnSearch);
        } catch (const std::exception& e) {
            debug(u"search view: no hit positions: "_s + QString::fromUtf8(e.what()));
        }
        Filters::stripAllTags6(text, &blanks);
        return text;
    };
    // A result without a parser comes from a regular expression, whose offsets were recorded
    // during the search. The Boolean branch further down records none and finds the words again by
    // asking the parser.
    if (!sr->Parser()) {
        // A regular expression ran on the folded text of the hit's verse:
        // its offsets are mapped back into the verse as shown, each once.
        TVsRef vs;
        vs.vindex = int16_t(rec.vi);
        vs.vol = vol;
        if (!rec.vss.isEmpty()) {
            QList<int> blanks;
            const QString text = stripped(rec.vi, blanks);
            vs.b = rec.vss.first().b;
            vs.e = rec.vss.first().e;
            vs.grpIdx = rec.vss.first().grpIdx;
            SearchStats::MapRegexOffsets(text, vs.b, vs.e, sr->FIgnoreDiacritics, sr->FIgnorePunctuation);
            // Copied before the correction: bOrg and eOrg fit the stripped text, which
            // GetRenderedVersesBitmap draws, while b and e are shifted to a text that still has
            // its extra blanks. The flag tells later code that this has been done.
            vs.bOrg = vs.b;
            vs.eOrg = vs.e;
            vComp::CorrectOffsetsForExtraSpaces(blanks, vs);
            vs.AdjustedExtraSpaces = true;
        }
        out.append(vs);
        return out;
    }
    // A NEAR match can reach over several verses, and each gets an entry of its own, even one
    // without marks. The entries stand in verse order, with the first verse of the hit in front.
    for (int v = rec.vi; v <= rec.vi + rec.span; ++v) {
        TVsRef vs;
        vs.vindex = int16_t(v);
        vs.vol = vol;
        QList<int> blanks;
        const QString text = stripped(v, blanks);
        sr->Parser()->getHLPosW(text, vs);
        vs.bOrg = vs.b;
        vs.eOrg = vs.e;
        vComp::CorrectOffsetsForExtraSpaces(blanks, vs);
        vs.AdjustedExtraSpaces = true;
        out.append(vs);
    }
    return out;
}

bool TfmBibleSearch::ShowHitTip(const QModelIndex& hit)
{
    const auto tip = ReaderLinkServices()->TipWindow;
    if (!tip || IsBusy() || FModel->Level(hit) != 2 || !chkTooltips->isChecked()
        || (FShowText && chkNoTooltipsInTextMode->isChecked()))
        return false;
    const int vi = hit.data(TSearchResultModel::VerseIndexRole).toInt();
    const int span = hit.data(TSearchResultModel::SpanRole).toInt();
    if (vi < 1)
        return false;
    const TBCVR range = _BCVR(vi, vi + span);
    TVolume* vol = GetVolumeToUseForPopup(hit);
    // If the tip already holds these verses of this Bible, moving the pointer along the same row
    // does not render them again.
    if (!vol || !tip->GetCanRender() || (tip->CacheVol == vol && _BCVRsSame(tip->CacheBCVR, range)))
        return false;
    // Words are marked only in the Bible that was searched.
    const bool searched = vol == VolumeOf(FModel->ResultOf(hit));
    const TVsRefArray vss = searched ? HitPositions(hit) : TVsRefArray();
    // The verses are styled by the ini section of the Bible view they belong to: the one the
    // search was started from for a searched Bible, the present one for the translation shown in
    // its place.
    const QString bvSection = searched ? FSearchParams.activeBibleViewIniSection : FBvIniSection;
    try {
        tip->CacheVol = vol;
        tip->CacheBCVR = range;
        tip->CacheMD = nullptr;
        tip->PrepareFor(TCT_BIBLE);
        RenderVersesForPopup_Multi(tip->Content(), vol, {range}, vss, bvSection, true, false, true, FSection, false);
    } catch (const std::exception& e) {
        debug(u"search view: no verse tip: "_s + QString::fromUtf8(e.what()));
        return false;
    }
    tip->DisplayMe(vt);
    return true;
}

bool TfmBibleSearch::ShowStatsLinkTip(const QString& link)
{
    const auto tip = ReaderLinkServices()->TipWindow;
    // The pane writes only its own links; a "more" line has nothing to show.
    if (!tip || !tip->GetCanRender() || !link.contains(u"qv://"_s) || SearchStats::IsMoreLink(link))
        return false;
    static const QRegularExpression modid(u"(modid:(.+?))(\\||$)"_s);
    const QRegularExpressionMatch mm = modid.match(link);
    TVolume* clicked = mm.hasMatch() && g_volMgr ? g_volMgr->VolumeForTitle(mm.captured(2)) : nullptr;
    const IURLsData links = ParseQvURLs(link, nullptr, FStatsSection);
    if (links.isEmpty() || !links.first()->GetPopup())
        return false;
    const IURLData first = links.first();

    if (!first->GetIsBookLink()) {
        // A verse reference: its verses.
        TBCVRs ranges = first->GetBCVRs();
        if (ranges.isEmpty())
            return false;
        const bool xrefsCtrl = FIni && FIni->ReadBool(FStatsSection.isEmpty() ? kGeneral : FStatsSection,
                                                      u"dbv.xrefs.ctrl"_s, false);
        // "bible.*" names no Bible of its own: the pane's link names it.
        TVolume* vol = first->GetModuleTestID() == u"*"_s ? nullptr : first->GetVolume();
        // The Bible is settled in steps: the one the link names, then the one from its "modid:"
        // part, and last the choice of ChooseVolume, which also looks at the keys held.
        if (!vol && clicked)
            vol = clicked;
        if (!vol)
            vol = TVolume::ChooseVolume(clicked, g_volMgr ? g_volMgr->DefaultVolume() : nullptr, xrefsCtrl,
                                        ranges.first().fBCV, QGuiApplication::keyboardModifiers());
        TBCVR r0 = ranges.first();
        // A reference with a verse of 0 and no other end stands for a chapter. It is expanded
        // here, so that the validity test and the comparison with the tip's content work on the
        // real verses.
        if (r0.fBCV.vi() == 0 && (r0.tBCV.isZero() || r0.tBCV == r0.fBCV)) {
            r0.tBCV = BCV0;
            _BCVRExpandChapter(r0);
        }
        if (!vol || !_BCVRValid(r0) || (tip->CacheVol == vol && _BCVRsSame(tip->CacheBCVR, r0)))
            return false;
        // With the option for cross references on, their previews open only while Ctrl is held, as
        // elsewhere with that option of the Bible view.
        if ((link.contains(u"_XREF_"_s) || link.contains(u"_XREFMULTI_"_s)) && xrefsCtrl
            && !(QGuiApplication::keyboardModifiers() & Qt::ControlModifier))
            return false;
        try {
            tip->CacheVol = vol;
            tip->CacheBCVR = r0;
            tip->CacheMD = nullptr;
            tip->PrepareFor(TCT_BIBLE);
            RenderVersesForPopup_Multi(tip->Content(), vol, ranges, {}, FStatsSection, true, false, true, FSection,
                                       false);
        } catch (const std::exception& e) {
            debug(u"search view: no verse tip: "_s + QString::fromUtf8(e.what()));
            return false;
        }
        tip->DisplayMe(rveStats);
        return true;
    }

    // An entry: the topics of its dictionaries, under one cache id.
    QList<int> tids;
    QList<TModule*> mds;
    QStringList extras;
    quint32 cacheId = 0;
    for (const IURLData& u : links) {
        if (u->GetTopicID() == 0)
            continue;
        QString extra;
        if (link.contains(u"_STRONG_IN_ORIG_"_s))
            extra = _rcw(u"rc_strong_in_orig"_s);
        else if (link.contains(u"_STRONG_SAME_AS_PREV_"_s))
            extra = _rcw(u"rc_strong_same_as_prev"_s);
        else if (u->GetIsTextLink())
            extra = u->GetTextRTF();
        tids.append(u->GetTopicID());
        mds.append(u->GetModule());
        extras.append(extra);
        // The id so far is hashed again before the next topic is mixed in, so the same topics in
        // another order give another id. A heading text that changes what the tip shows is part of
        // it too.
        cacheId = HashInt(quint32(u->GetTopicID())) ^ HashInt(cacheId)
                  ^ HashInt(quint32(quintptr(u->GetModule()))) ^ (extra.isEmpty() ? 0 : HashWStr(extra));
    }
    // Without a topic the tip tells why; that text is cached by the link.
    const qint64 key = tids.isEmpty() ? qint64(GlobalUtils::HashString(link)) : qint64(cacheId);
    TModule* md = mds.value(0);
    // Same key, same module and no Bible left in the tip: the entry is already there. The last
    // test is needed because a verse tip shown in between leaves the old topic key behind only if
    // it did not replace it.
    if (tip->CacheTID() == key && tip->CacheMD == md && !tip->CacheVol)
        return false;
    // The verse identity is cleared, so that a later visit to the verse shown before is not
    // mistaken for content that is still in the tip.
    tip->CacheVol = nullptr;
    tip->CacheBCVR = TBCVR{};
    tip->PrepareFor(link.contains(u"_BIBLEVIEWPOPUP_"_s) ? TCT_BIBLE : TCT_BOOK);
    TRichDoc& doc = tip->Content();
    bool rendered = false;
    try {
        if (!tids.isEmpty())
            rendered = RvBookUtil::RenderTopics(doc, doc.root(), tids, mds, extras);
    } catch (const std::exception& e) {
        debug(u"search view: no topic tip: "_s + QString::fromUtf8(e.what()));
    }
    if (!rendered) {
        // No topic could be shown, so the tip names the dictionaries that were asked. A link
        // without a found module is named by the id it carries, and the mark for "no dictionaries
        // chosen" is replaced by a readable text.
        QStringList abbrevs;
        for (const IURLData& u : links)
            abbrevs.append(u->GetModule() ? u->GetModule()->Abbrev() : u->GetModuleTestID());
        QString names = abbrevs.join(u" | "_s);
        if (names.contains(u"_no_dcts_selected_"_s))
            names = _rcw(u"rc_searchview_dctsel"_s);
        const QString test = first->GetModuleTestID();
        const QString kind = test == u"[lemma]"_s    ? _rcw(u"rc_dctnot_lemma"_s)
                             : test == u"[strong]"_s ? _rcw(u"rc_dctnot_strong"_s)
                             : test == u"[morph]"_s  ? _rcw(u"rc_dctnot_morph"_s)
                                                     : _rcw(u"rc_dctnot_wordlookup"_s);
        // Module and search texts are text here, never markup.
        RVAddHtmlUtf8(doc,
                      GlobalUtils::FormatSafe(_rcw(u"rc_html_searchview_dctnotfound"_s),
                                              {first->GetTopic().toHtmlEscaped(), names.toHtmlEscaped(), kind, kind}),
                      QString());
    }
    tip->SetCacheTID(key);
    tip->CacheMD = md;
    tip->DisplayMe(rveStats);
    return true;
}

// ---- Lazy expansion ----

void TfmBibleSearch::ExpandPass(const QModelIndex& start)
{
    // Rows have positions only after a layout, and the pass decides by position what is on screen.
    vt->doItemsLayout();
    // The pass begins at the given row, else where the last pass stopped, else at the top of the
    // view, else at the first Bible. In an empty tree no index is valid and the loop does not run.
    QModelIndex i = start.isValid() ? start.siblingAtColumn(0) : QModelIndex(FExpandFrom);
    if (!i.isValid())
        i = vt->indexAt(QPoint(1, 1));
    if (!i.isValid())
        i = FModel->index(0, 0);
    const int h = vt->viewport()->height();
    bool onScreenSeen = false;
    for (int n = 0; i.isValid() && n < 1000; ++n) {
        const QRect r = vt->visualRect(i);
        // A row counts as on screen if any part of it lies in the viewport. Rows above it are
        // walked over, and the first row outside after one inside ends the pass, since all that
        // follow lie lower still.
        const bool onScreen = r.bottom() >= 0 && r.top() < h;
        if (!onScreen && onScreenSeen)
            break;
        if (onScreen) {
            onScreenSeen = true;
            // Opening a node puts its children directly below it, so the next step goes to its
            // first child: a Bible opens, then the books that come into view. The limit of 1000
            // steps keeps a single pass short, and a later scroll continues.
            if (FModel->hasChildren(i) && !vt->isExpanded(i))
                vt->expand(i);
        }
        FExpandFrom = i;
        i = vt->indexBelow(i);
    }
}
