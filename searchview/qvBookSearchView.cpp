/*
 * Drives a dockable search panel: it takes a phrase and options, picks the modules to search,
 * hands a request to FRunner and shows what comes back as a tree. Control runs from cmdSearchClick
 * through FRunner's signals to OnFinished, which fills FResults and FNonIndexed and calls
 * RefreshTree. Tree items hold no pointers, just indexes into FResults, so the lists and the tree
 * have to change together. Modules are kept by serial number and looked up again at each use,
 * because one may be gone by then. FTreeRefreshing mutes selection handling while the tree is
 * rebuilt, and the busy state of FRunner blocks a second search, previews, the options popup and
 * the context menu.
 */
#include "qvBookSearchView.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvLang.h"
#include "qvMarkSearch.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvPrompt.h"
#include "qvRvBookUtil.h"
#include "qvScripts.h"
#include "qvTabsLayout.h"
#include "qvTipWindow.h"
#include "uFrmTopicExport.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace BookSearch;

namespace {

const QString kGeneral = u"general"_s;
constexpr int kListRole = Qt::UserRole;     // index into the result lists; see below
// Topic items hold 0 or more here and a module root holds -1. A subject group and the non-indexed
// nodes leave it unset, which ListOf tells apart with isValid(), since an unset value would
// otherwise read as 0 and pass for the first record.
constexpr int kRecRole = Qt::UserRole + 1;  // index of the record in its list
// Set on a module root by RefreshTree and cleared by FillChildren, so a root is filled at most
// once. ExpandPass reads it too, because a root with pending topics has no children to count yet.
constexpr int kPendingRole = Qt::UserRole + 2;  // a module root whose topics are not made yet
// kListRole values that are no list.
constexpr int kGroupRoot = -2;    // a subject group of several records
// Negative list values fail the range check in ListOf, so choosing or previewing such a node does
// nothing. A new special node needs a negative value of its own, as SelectedTopicGroups tells
// these two apart by value.
constexpr int kNonIndexed = -3;   // "Non-indexed Modules" and its children

// Qt reads a single ampersand in a menu text as the mark of a shortcut letter. Doubling keeps it
// visible: "A & B" becomes "A && B".
QString Amp(QString s) { return s.replace(u'&', u"&&"_s); }

// Delimited text as the options line shows it: parts holding a blank or
// less, the delimiter or a double quote are quoted, inner quotes doubled.
QString DelimitedText(const QStringList& parts, QChar delim)
{
    // With a comma as delimiter, the parts Any word and Subjects give "Any word",Subjects, as the
    // blank forces quotes on the first part alone. A part that reads say "x" comes out as "say
    // ""x""".
    QString out;
    for (const QString& p : parts) {
        bool quote = false;
        for (QChar c : p)
            quote = quote || c.unicode() <= 0x20 || c == delim || c == u'"';
        if (!out.isEmpty())
            out += delim;
        out += quote ? u'"' + QString(p).replace(u"\""_s, u"\"\""_s) + u'"' : p;
    }
    return out;
}

// FitInput looks up the lower-cased family name of the input font here and needs an exact match,
// so entries have to be in lower case. A family in this list is not enlarged for a complex script
// unless automatic sizing is on.
const QStringList kCommonFonts = {u"tahoma"_s,        u"arial"_s,      u"verdana"_s,         u"segoe ui"_s,
                                  u"trebuchet"_s,     u"ms sans"_s,    u"ms serif"_s,        u"times new roman"_s,
                                  u"linotype"_s,      u"calibri"_s,    u"courier"_s,         u"georgia"_s,
                                  u"comic sans ms"_s, u"lucida console"_s, u"cambria"_s,     u"candara"_s,
                                  u"consolas"_s,      u"constantia"_s, u"corbel"_s};

}  // namespace

// Builds the one-line summary of a search: the kind of match first, then each option that is on,
// in a fixed order. With onlyRefs the four text matching options are left out even when set, just
// as the options popup greys them out in that case.
QString BookSearchOptionsCaption(const TSearchParamsRec& rec, bool onlyRefs)
{
    QStringList parts;
    // The order has to follow the numeric values of TSearchType, which is the index used below.
    // The radio buttons in ShowOptions and the stored setting rely on the same numbers 0 to 3.
    static const char16_t* const types[] = {u"rc_booksearch_options_any", u"rc_booksearch_options_all",
                                            u"rc_booksearch_options_phrase", u"rc_booksearch_options_regex"};
    parts.append(_rcw(QString::fromUtf16(types[std::min<int>(rec.SearchType, 3)])));
    if (rec.Subjects)
        parts.append(_rcw(u"rc_booksearch_options_subjects"_s));
    if (rec.Content)
        parts.append(_rcw(u"rc_booksearch_options_content"_s));
    if (!onlyRefs) {
        if (rec.IgnoreCase)
            parts.append(_rcw(u"rc_booksearch_options_ignore_case"_s));
        if (rec.WholeWords)
            parts.append(_rcw(u"rc_booksearch_options_whole_words"_s));
        if (rec.IgnoreDiacritics)
            parts.append(_rcw(u"rc_booksearch_options_ignore_diacritics"_s));
        if (rec.IgnorePunctuation)
            parts.append(_rcw(u"rc_booksearch_options_ignore_punctuation"_s));
    }
    if (rec.OnlyBibleRefSearch)
        parts.append(_rcw(u"rc_booksearch_options_only_bible_refs"_s));
    if (rec.BibleRefSearch)
        parts.append(_rcw(u"rc_booksearch_options_bible_refs"_s));
    // The separator comes from the language text and only its first character is used. An empty
    // text falls back to a comma, which also avoids reading a character that does not exist.
    const QString sep = _rcw(u"rc_booksearch_options_sep"_s);
    return _rcw(u"rc_booksearch_options"_s) + DelimitedText(parts, sep.isEmpty() ? u',' : sep.at(0));
}

TfmBookSearch::TfmBookSearch(QWidget* parent, TMemIniFile* ini) : QWidget(parent), FIni(ini)
{
    // The prompt is needed before BuildControls, which sets it as the placeholder of the input.
    // The colours come after it, since SetFormColors works on the tree that BuildControls makes.
    FQuickSearchMsg = _rcw(u"rc_booksearch_quick"_s);
    BuildControls();
    const int back = FIni ? FIni->ReadInteger(kGeneral, u"Book.search.background.color"_s, 0x00E8E4F0) : 0x00E8E4F0;
    const int font = FIni ? FIni->ReadInteger(kGeneral, u"Book.search.font.color"_s, 0x00401060) : 0x00401060;
    // The stored number has red in its lowest byte and blue in its third, the reverse of the usual
    // RGB order. The default 0x00E8E4F0 therefore gives red 0xF0, green 0xE4 and blue 0xE8.
    const auto fromWin = [](int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    SetFormColors(fromWin(back), fromWin(font));
    connect(&FRunner, &TBookSearchRunner::Progress, this, &TfmBookSearch::OnProgress);
    connect(&FRunner, &TBookSearchRunner::IndexGuide, this, &TfmBookSearch::OnIndexGuide);
    connect(&FRunner, &TBookSearchRunner::Finished, this, &TfmBookSearch::OnFinished);
    UpdateOptionsCaption(false);
}

TfmBookSearch::~TfmBookSearch()
{
    // The search is told to stop and then waited for before the members go, so that it does not
    // run on against a half destroyed view.
    FRunner.Cancel();
    FRunner.Wait();
    // tips2 is used by this view but not owned by it, and can outlive it. A non-empty FPreviewKey
    // shows that PreviewItem has installed a link handler, which is then taken out.
    if (tips2 && tips2->OnLinkClick && FPreviewKey.size())
        tips2->OnLinkClick = nullptr;
}

void TfmBookSearch::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(u"pnlTop"_s);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(3);
    cmdSearchWhat = new QToolButton(pnlTop);
    cmdSearchWhat->setObjectName(u"cmdSearchWhat"_s);
    cmdSearchWhat->setText(u"\u25BE"_s);
    cmdSearchWhat->setToolTip(u"Which modules do you want to search?"_s);
    popupSearchWhat = new QMenu(cmdSearchWhat);
    popupSearchWhat->setObjectName(u"popupSearchWhat"_s);
    // The scope menu is filled anew each time it opens, so the current module, the saved sets and
    // the check marks match the state at that moment.
    connect(popupSearchWhat, &QMenu::aboutToShow, this, &TfmBookSearch::BuildScopeMenu);
    cmdSearchWhat->setMenu(popupSearchWhat);
    cmdSearchWhat->setPopupMode(QToolButton::InstantPopup);
    rvInput = new QLineEdit(pnlTop);
    rvInput->setObjectName(u"rvInput"_s);
    rvInput->setPlaceholderText(FQuickSearchMsg);
    rvInput->setMinimumWidth(40);
    // The filter lets eventFilter see the loss of focus and empty an input that holds nothing but
    // blanks.
    rvInput->installEventFilter(this);
    connect(rvInput, &QLineEdit::returnPressed, this, &TfmBookSearch::cmdSearchClick);
    // FitInput is queued instead of called, so the font changes after the edit that sent
    // textChanged has been completed. LoadSettings profits as well: its text is fitted when all
    // options have been read.
    connect(rvInput, &QLineEdit::textChanged, this, [this] { QTimer::singleShot(0, this, &TfmBookSearch::FitInput); });
    cmdSearch = new QPushButton(u"Search"_s, pnlTop);
    cmdSearch->setObjectName(u"cmdSearch"_s);
    connect(cmdSearch, &QPushButton::clicked, this, &TfmBookSearch::cmdSearchClick);
    top->addWidget(cmdSearchWhat);
    top->addWidget(rvInput, 1);
    top->addWidget(cmdSearch);
    root->addWidget(pnlTop);

    // A tool bar: in a narrow panel what does not fit goes to its
    // extension menu.
    auto* tlbx = new QToolBar(this);
    tlbx->setObjectName(u"tlbxSearch"_s);
    tlbx->setIconSize(QSize(16, 16));
    const auto button = [&](const QString& name, const QString& text, bool checkable) {
        auto* b = new QToolButton(tlbx);
        b->setObjectName(name);
        b->setText(text);
        b->setCheckable(checkable);
        b->setAutoRaise(true);
        tlbx->addWidget(b);
        return b;
    };
    cmdOptions = button(u"cmdOptions"_s, u"Options"_s, false);
    connect(cmdOptions, &QToolButton::clicked, this, &TfmBookSearch::ShowOptions);
    cmdExpandAll = button(u"cmdExpandAll"_s, u"Expand"_s, true);
    cmdExpandAll->setToolTip(u"Expand/Collapse tree"_s);
    connect(cmdExpandAll, &QToolButton::toggled, this, [this] { RefreshTree(); });
    cmdArrangeBy = button(u"cmdArrangeBy"_s, u"By subject"_s, true);
    cmdArrangeBy->setToolTip(u"Arrange By"_s);
    // The toggled signal comes on a change of state only, whether by click or by setChecked.
    // LoadSettings and SetArrangeBy therefore also set ArrangeByType themselves, for the case that
    // the button already stood right.
    connect(cmdArrangeBy, &QToolButton::toggled, this, [this](bool on) {
        FCurSearchParams.ArrangeByType = on ? stTopic : stBook;
        RefreshTree();
    });
    cmdSortOrder = button(u"cmdSortOrder"_s, u"Sort \u2191"_s, false);
    cmdSortOrder->setToolTip(u"Sort Order"_s);
    connect(cmdSortOrder, &QToolButton::clicked, this, [this] {
        FTopicSortOrder = FTopicSortOrder == soAscending ? soDescending : soAscending;
        cmdSortOrder->setText(FTopicSortOrder == soAscending ? u"Sort \u2191"_s : u"Sort \u2193"_s);
        RefreshTree();
    });
    auto* cmdClear = button(u"cmdClear"_s, u"Clear"_s, false);
    connect(cmdClear, &QToolButton::clicked, this, [this] { cmdClearClick(true); });
    auto* cmdNewWindow = button(u"cmdNewWindow"_s, u"+"_s, false);
    cmdNewWindow->setToolTip(u"New window"_s);
    connect(cmdNewWindow, &QToolButton::clicked, this, [this] { Q_EMIT OnNewWindow(this); });
    root->addWidget(tlbx);
    lblInfo = new QLabel(u"0 matches "_s, this);
    lblInfo->setObjectName(u"lblInfo"_s);
    lblInfo->setMinimumWidth(20);
    lblInfo->setWordWrap(true);
    root->addWidget(lblInfo);

    lblOptions = new QLabel(this);
    lblOptions->setObjectName(u"lblOptions"_s);
    lblOptions->setWordWrap(true);
    root->addWidget(lblOptions);
    pnlESC = new QLabel(u"Press ESC to cancel searching"_s, this);
    pnlESC->setObjectName(u"pnlESC"_s);
    pnlESC->hide();
    root->addWidget(pnlESC);
    lblGuide = new QLabel(this);
    lblGuide->setObjectName(u"lblGuide"_s);
    lblGuide->setWordWrap(true);
    lblGuide->hide();
    root->addWidget(lblGuide);

    vt = new QTreeWidget(this);
    vt->setObjectName(u"vt"_s);
    vt->setHeaderHidden(true);
    vt->setColumnCount(1);
    vt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Without mouse tracking Qt sends move events just while a button is held down, and the
    // preview on hovering in eventFilter would not come up.
    vt->setMouseTracking(true);
    vt->viewport()->installEventFilter(this);
    vt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vt, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { OnCurrentItemChanged(item); });
    connect(vt, &QTreeWidget::customContextMenuRequested, this, &TfmBookSearch::ShowContextMenu);
    // Opening a node, by the reader or by ExpandPass, is what creates the topics of a module root.
    // FillChildren returns at once for nodes that have nothing pending.
    connect(vt, &QTreeWidget::itemExpanded, this, &TfmBookSearch::FillChildren);
    // Scrolling carries the lazy expansion on. The walk starts at the first selected item if that
    // is in view; otherwise nullptr lets ExpandPass find its own starting point.
    connect(vt->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        QTreeWidgetItem* from = vt->selectedItems().value(0);
        ExpandPass(from && vt->visualItemRect(from).isValid() && vt->viewport()->rect().intersects(vt->visualItemRect(from)) ? from : nullptr);
    });
    root->addWidget(vt, 1);

    actCancel = new QAction(u"Cancel search"_s, this);
    actCancel->setObjectName(u"actCancelBookSearch"_s);
    actCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape works while the focus is in this view or one of its children, so several open views
    // do not compete for the key. The shortcut takes effect through the addAction call below.
    actCancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actCancel, &QAction::triggered, this, &TfmBookSearch::CancelSearchAsked);
    addAction(actCancel);
}

// ---- Input ----

QString TfmBookSearch::GetInputText() const
{
    QString t = rvInput->text();
    t.remove(u'\r');
    t.remove(u'\n');
    return t;
}

void TfmBookSearch::SetInputText(const QString& text)
{
    rvInput->setText(text);
}

void TfmBookSearch::FitInput()
{
    // The size goes back to 10 points unless the text is to be enlarged. That happens for a
    // non-empty text when automatic sizing is on, or when the script is a demanding one and the
    // font is not in kCommonFonts.
    QFont f = rvInput->font();
    const QString text = GetInputText();
    int size = 10;
    const bool common = kCommonFonts.contains(f.family().toLower());
    const bool hard = GlobalUtils::IsComplexScriptOrRightToLeftString(text) || GlobalUtils::IsGreek(text)
                      || GlobalUtils::IsEastAsianString(text) || GlobalUtils::IsHebrew(text);
    if (!text.isEmpty() && (FCurSearchParams.AutoSizeFont || (!common && hard))) {
        // The largest size whose text still fits 30 pixels, from 10 on.
        for (; size < 30; ++size) {
            // The next size up is measured before it is accepted. If 17 points give a height of 30
            // and 18 points give 32, the loop stops with 17; if 11 points are already too high,
            // the size stays 10.
            QFont g = f;
            g.setPointSize(size + 1);
            if (QFontMetrics(g).height() > 30)
                break;
        }
        // Reaching 30 means that no tried size was too high, so there is no real limit to go by
        // and the size falls back to 10.
        if (size >= 30)
            size = 10;
    }
    // The font is set only on a real change, which spares the input a new layout on each
    // keystroke.
    if (f.pointSize() != size) {
        f.setPointSize(size);
        rvInput->setFont(f);
    }
}

void TfmBookSearch::Activate()
{
    rvInput->selectAll();
    if (rvInput->isVisible())
        rvInput->setFocus();
}

QString TfmBookSearch::InfoText() const { return lblInfo->text(); }
// A child counts as invisible while the view itself is hidden, so the label's own state says
// nothing then and the text is returned. An empty string means that the view is shown and the
// options line is switched off.
QString TfmBookSearch::OptionsText() const { return lblOptions->isVisible() || !isVisible() ? lblOptions->text() : QString(); }

QString TfmBookSearch::ViewTitle() const
{
    // The number in brackets is the dynamic property "Tag" of this widget, which tells several
    // search views apart in messages. If the property was not set, the title ends in [0].
    return _rcw(u"rc_booksearchview_title"_s) + u" ["_s + QString::number(property("Tag").toInt()) + u"]"_s;
}

int TfmBookSearch::TotalMatches() const
{
    int c = 0;
    for (const TResultList& l : FResults)
        c += int(l.recs.size());
    return c;
}

void TfmBookSearch::UpdateOptionsCaption(bool onlyRefs)
{
    lblOptions->setText(BookSearchOptionsCaption(FCurSearchParams, onlyRefs));
    lblOptions->setVisible(FCurSearchParams.PreviewOptions);
}

// With the skin setting on, which is also the default, the two given colours are ignored and those
// of the tree's palette are used. The background kept here is passed on to the topic preview; with
// the skin off the tree gets both colours as well.
void TfmBookSearch::SetFormColors(const QColor& back, const QColor& font)
{
    const bool skin = FIni ? FIni->ReadBool(kGeneral, u"Book.search.background.skin"_s, true) : true;
    FBackGroundColor = skin ? vt->palette().color(QPalette::Base) : back;
    FFontColor = skin ? vt->palette().color(QPalette::Text) : font;
    if (!skin) {
        QPalette p = vt->palette();
        p.setColor(QPalette::Base, back);
        p.setColor(QPalette::Text, font);
        vt->setPalette(p);
    }
    vt->viewport()->update();
}

// ---- Options popup ----

void TfmBookSearch::ShowOptions()
{
    // The options are locked during a search. The popup writes straight into FCurSearchParams when
    // it closes, so a change now would make the options line disagree with the search that is
    // running.
    if (IsBusy()) {
        ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_search_locked"_s), {ViewTitle()}), MB_OK, this);
        return;
    }
    auto* form = new QFrame(this, Qt::Popup);
    form->setObjectName(u"frmBookSearchOptions"_s);
    // The popup deletes itself on closing, and its controls go with it. Their values therefore
    // have to be read while the close event is being handled, which is what the event filter below
    // is for.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setFrameShape(QFrame::StyledPanel);
    FOptionsForm = form;
    auto* lay = new QVBoxLayout(form);
    const auto label = [&](const QString& t) { lay->addWidget(new QLabel(u"<b>"_s + t + u"</b>"_s, form)); };
    const auto check = [&](const QString& name, const QString& text, bool on) {
        auto* c = new QCheckBox(text, form);
        c->setObjectName(name);
        c->setChecked(on);
        lay->addWidget(c);
        return c;
    };
    const TSearchParamsRec& o = FCurSearchParams;
    label(u"Search for"_s);
    auto* types = new QButtonGroup(form);
    // Button ids count up from 0 and are cast to TSearchType on closing, so the order of the
    // entries has to match the enum. The fourth button, id 3, is the regular expression.
    int id = 0;
    for (const auto& [name, text] : {std::pair{u"optAny"_s, u"Any word"_s}, std::pair{u"optAll"_s, u"All words"_s},
                                     std::pair{u"optPhrase"_s, u"Exact phrase"_s},
                                     std::pair{u"optRegEx"_s, u"Regular expression"_s}}) {
        auto* r = new QRadioButton(text, form);
        r->setObjectName(name);
        r->setChecked(id == o.SearchType);
        types->addButton(r, id++);
        lay->addWidget(r);
    }
    label(u"Search in"_s);
    auto* chkContent = check(u"chkContent"_s, u"Topic content"_s, o.Content);
    auto* chkSubjects = check(u"chkSubjects"_s, u"Subjects"_s, o.Subjects);
    label(u"Search options"_s);
    auto* chkCase = check(u"chkIgnoreCase"_s, u"Ignore case"_s, o.IgnoreCase);
    auto* chkWhole = check(u"chkWholeWords"_s, u"Whole words only"_s, o.WholeWords);
    auto* chkDiacr = check(u"chkIgnoreDiacritics"_s, u"Ignore diacritics"_s, o.IgnoreDiacritics);
    auto* chkPunct = check(u"chkIgnorePunctuation"_s, u"Ignore punctuation"_s, o.IgnorePunctuation);
    auto* chkAuto = check(u"chkAutoSizeFont"_s, u"Always auto resize font "_s, o.AutoSizeFont);
    auto* chkRefs = check(u"chkBibleRefs"_s, u"Search for Bible References"_s, o.BibleRefSearch);
    chkRefs->setToolTip(u"If you check this option then Bible references will be searched inside of links. "
                        u"Note results are highlighted in blue with green underline."_s);
    auto* chkOnly = check(u"chkOnlyBibleRefs"_s, u"Only Search for Bible References"_s, o.OnlyBibleRefSearch);
    auto* chkPreview = check(u"chkPreviewOptions"_s, u"Preview Options Selected"_s, o.PreviewOptions);
    chkPreview->setToolTip(u"Show Options"_s);
    label(u"Popup"_s);
    auto* popups = new QButtonGroup(form);
    // The count starts again for the second group, whose ids are cast to TPopupType: 0 for off, 1
    // for always, 2 for Ctrl.
    id = 0;
    for (const auto& [name, text] : {std::pair{u"optPopupOff"_s, u"Off"_s}, std::pair{u"optPopupAlways"_s, u"Always Show"_s},
                                     std::pair{u"optPopupCtrl"_s, u"Ctrl Show"_s}}) {
        auto* r = new QRadioButton(text, form);
        r->setObjectName(name);
        r->setChecked(id == o.PopupType);
        popups->addButton(r, id++);
        lay->addWidget(r);
    }
    auto* close = new QPushButton(u"Close"_s, form);
    close->setObjectName(u"cmdCloseOptions"_s);
    lay->addWidget(close);
    // The four boxes are greyed out but keep their check marks, so their values are still stored
    // and apply again once the search is no longer limited to references.
    const auto syncEnabled = [=] {
        for (QCheckBox* c : {chkCase, chkWhole, chkDiacr, chkPunct})
            c->setEnabled(!chkOnly->isChecked());
    };
    syncEnabled();
    connect(chkOnly, &QCheckBox::toggled, form, syncEnabled);
    connect(close, &QPushButton::clicked, form, &QWidget::close);
    connect(form, &QObject::destroyed, this, [] {});
    // Reading back on close (the popup also closes on a click outside).
    struct TCloser : QObject {
        std::function<void()> fn;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The function is swapped out before it is called, so a second close event does not
            // store the options twice. Returning false lets the form go on and close.
            if (e->type() == QEvent::Close && fn)
                std::exchange(fn, nullptr)();
            return false;
        }
    };
    auto* closer = new TCloser;
    // As a child of the form the filter lives just as long as the controls its function reads, and
    // is deleted with them.
    closer->setParent(form);
    closer->fn = [=, this] {
        TSearchParamsRec& p = FCurSearchParams;
        // checkedId() gives -1 when no button is checked, which the lower limit of 0 turns into
        // the first entry.
        p.SearchType = TSearchType(std::max(0, types->checkedId()));
        p.PopupType = TPopupType(std::max(0, popups->checkedId()));
        p.Content = chkContent->isChecked();
        p.Subjects = chkSubjects->isChecked();
        p.IgnoreCase = chkCase->isChecked();
        p.WholeWords = chkWhole->isChecked();
        p.IgnoreDiacritics = chkDiacr->isChecked();
        p.IgnorePunctuation = chkPunct->isChecked();
        p.AutoSizeFont = chkAuto->isChecked();
        p.BibleRefSearch = chkRefs->isChecked();
        p.OnlyBibleRefSearch = chkOnly->isChecked();
        p.PreviewOptions = chkPreview->isChecked();
        // A search needs at least one place to look in. With neither chosen the values are already
        // stored, but the message and a new popup follow from the event loop, after this popup has
        // finished closing. The options line is not updated until a valid choice is made.
        if (!p.Content && !p.Subjects) {
            QTimer::singleShot(0, this, [this] {
                ShowMessageW(_rcw(u"rc_booksearch_what"_s), MB_OK, this);
                rvInput->setFocus();
                ShowOptions();
            });
            return;
        }
        UpdateOptionsCaption(p.OnlyBibleRefSearch);
        QTimer::singleShot(0, this, &TfmBookSearch::FitInput);
    };
    form->installEventFilter(closer);
    form->adjustSize();
    // The final size has to be known before the position is worked out, because the limits below
    // subtract the form's width and height.
    form->resize(250, form->sizeHint().height());
    QPoint at = cmdOptions->mapToGlobal(QPoint(0, cmdOptions->height()));
    // The popup is moved left or up when it would leave the screen. With a right edge at 1919 and
    // a width of 250, x is at most 1669. If the point lies on no screen, it is used as it is.
    if (const QScreen* s = QApplication::screenAt(at)) {
        const QRect area = s->availableGeometry();
        at.setX(std::min(at.x(), area.right() - form->width()));
        at.setY(std::min(at.y(), area.bottom() - form->height()));
    }
    form->move(at);
    form->show();
}

// ---- Scope ----

void TfmBookSearch::BuildScopeMenu()
{
    QMenu* m = popupSearchWhat;
    m->clear();
    auto* title = m->addAction(u"Which modules do you want to search?"_s);
    title->setEnabled(false);
    // The callback is optional, and without it, or with no module from it, the entry is shown
    // disabled with a text that says so.
    TModule* cur = OnGetSearchModule ? OnGetSearchModule() : nullptr;
    QAction* curMod = m->addAction(cur ? _rcw(u"rc_booksearch_curmod"_s) + Amp(cur->Abbrev())
                                       : _rcw(u"rc_booksearch_nocurmod"_s));
    curMod->setObjectName(u"mnuCurMod"_s);
    curMod->setEnabled(cur != nullptr);
    curMod->setCheckable(true);
    curMod->setChecked(FSearchWhat == swCurMod);
    connect(curMod, &QAction::triggered, this, [this] { FSearchWhat = swCurMod; });
    QAction* user = m->addAction(u"Select manually the modules to search..."_s);
    user->setObjectName(u"mnuUserSet"_s);
    user->setCheckable(true);
    user->setChecked(FSearchWhat == swUserSet);
    connect(user, &QAction::triggered, this, [this] {
        // A connected library window takes over the choice completely. The scope is switched
        // before the call, so it stays on the manual set whatever happens there.
        if (OnSelectModules) {
            FSearchWhat = swUserSet;
            OnSelectModules(this, cmdSearchWhat->mapToGlobal(QPoint(0, cmdSearchWhat->height())));
            return;
        }
        // The manual choice without the library: a list of every module to
        // tick, kept as a tab layout in the view's section.
        QDialog dlg(this);
        dlg.setObjectName(u"frmLibrary"_s);
        dlg.setWindowTitle(u"Select manually the modules to search..."_s);
        auto* lay = new QVBoxLayout(&dlg);
        auto* list = new QListWidget(&dlg);
        lay->addWidget(list);
        QSet<QString> chosen;
        // The earlier choice is read back to tick the list. Records whose module is not present,
        // or that are not visible, are left unticked and so drop out when the new choice is saved.
        if (FIni && !FIniSection.isEmpty()) {
            TTabsLayout l;
            l.LoadFromIni(FIni, FIniSection, u"BTL."_s);
            for (int i = 0; i < l.Count(); ++i)
                if (l.Rec(i)->md && l.Rec(i)->visible)
                    chosen.insert(l.Rec(i)->md->ModuleID());
        }
        for (int i = 0; gModules && i < gModules->GetCount(); ++i) {
            TModule* md = gModules->Get(i);
            auto* it = new QListWidgetItem(md->Abbrev(), list);
            it->setData(Qt::UserRole, md->ModuleID());
            it->setCheckState(chosen.contains(md->ModuleID()) ? Qt::Checked : Qt::Unchecked);
        }
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
        connect(box, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
        lay->addWidget(box);
        // The scope changes before the dialog runs. Closing it without OK thus still selects the
        // manual set, with the modules that were stored before. Without an ini file or a section
        // name nothing is saved.
        FSearchWhat = swUserSet;
        if (dlg.exec() != QDialog::Accepted || !FIni || FIniSection.isEmpty())
            return;
        TTabsLayout l;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() != Qt::Checked)
                continue;
            const QString id = list->item(i)->data(Qt::UserRole).toString();
            l.Append(TTabsLayout::CreateTabLayoutRec(id, QString(), gModules ? gModules->GetModule(id) : nullptr,
                                                     list->item(i)->text(), true, false, id));
        }
        l.SaveToIni(FIni, FIniSection);
    });
    m->addSeparator();
    QAction* all = m->addAction(u"All modules"_s);
    all->setObjectName(u"mnuAllMods"_s);
    all->setCheckable(true);
    all->setChecked(FSearchWhat == swAllMods);
    connect(all, &QAction::triggered, this, [this] { FSearchWhat = swAllMods; });
    QAction* bkv = m->addAction(u"All modules of active study view"_s);
    bkv->setObjectName(u"mnuCurModsOfBKV"_s);
    bkv->setCheckable(true);
    bkv->setChecked(FSearchWhat == swCurModsOfBKV);
    connect(bkv, &QAction::triggered, this, [this] { FSearchWhat = swCurModsOfBKV; });
    // Adds one submenu of saved names. The name parameter is a reference to a member, FSWSet or
    // FSWLayout, and the click handler captures it that way, so a click writes to the member
    // itself. The loop's name is copied for the handler, as the list is gone by then.
    const auto savedMenu = [&](const QString& caption, const QString& prefix, TSearchWhat what, QString& name,
                               int tagBase) {
        QMenu* sub = m->addMenu(caption);
        TSavedSetNames names;
        if (FIni)
            TTabsLayout::LoadSavedNames(names, FIni, prefix, false);
        sub->setEnabled(!names.isEmpty());
        for (int i = 0; i < names.size(); ++i) {
            QAction* a = sub->addAction(Amp(names[i].name));
            // The base keeps the numbers of the two submenus apart: the third saved set gets 10002
            // and the third layout 20002.
            a->setData(tagBase + i);
            a->setCheckable(true);
            // A name is checked only if its kind of scope is the active one too, because a set and
            // a layout may share a name.
            a->setChecked(FSearchWhat == what && names[i].name == name);
            const QString n = names[i].name;
            connect(a, &QAction::triggered, this, [this, what, n, &name] {
                FSearchWhat = what;
                name = n;
            });
        }
    };
    savedMenu(u"All modules of a previously saved set"_s, u"SETS."_s, swSavedSet, FSWSet, 10000);
    savedMenu(u"All modules of this layout"_s, u"BTL."_s, swSavedLayout, FSWLayout, 20000);
}

// Turns the chosen scope into a list of modules. An absent callback, ini file or section leaves
// the list empty, and cmdSearchClick answers that with a message and the scope menu.
QList<TModule*> TfmBookSearch::GetModulesToSearch()
{
    QList<TModule*> mods;
    // Reads a stored layout and keeps its visible records that have a module, in stored order. A
    // module that occurs twice in the layout is taken once, so it is not searched twice.
    const auto fromLayout = [&](const QString& section, const QString& prefix) {
        if (!FIni)
            return;
        TTabsLayout l;
        l.LoadFromIni(FIni, section, prefix);
        for (int i = 0; i < l.Count(); ++i)
            if (TModule* md = l.Rec(i)->md; md && l.Rec(i)->visible && !mods.contains(md))
                mods.append(md);
    };
    switch (FSearchWhat) {
    case swCurMod:
        if (TModule* md = OnGetSearchModule ? OnGetSearchModule() : nullptr)
            mods.append(md);
        break;
    case swUserSet: fromLayout(FIniSection, u"BTL."_s); break;
    case swAllMods:
        for (int i = 0; gModules && i < gModules->GetCount(); ++i)
            mods.append(gModules->Get(i));
        break;
    case swCurModsOfBKV:
        if (OnGetAllModulesOfActiveBookView)
            mods = OnGetAllModulesOfActiveBookView();
        break;
    case swSavedSet:
        // The section name is the prefix plus the saved name, so a set called Mine is read from
        // SETS.Mine. A set deleted since it was chosen has no section and gives no modules.
        if (FIni && FIni->SectionExists(u"SETS."_s + FSWSet))
            fromLayout(u"SETS."_s + FSWSet, u"SETS."_s);
        break;
    case swSavedLayout:
        if (FIni && FIni->SectionExists(u"BTL."_s + FSWLayout))
            fromLayout(u"BTL."_s + FSWLayout, u"BTL."_s);
        break;
    }
    // The callback of the study view supplies its own list, so null entries are dropped here once
    // for all scopes. The callers use the pointers without a check.
    mods.removeAll(nullptr);
    return mods;
}

// Same search as SearchForFromBook, with the set name and the layout name in swapped places. Both
// are strings, so the compiler does not notice when they are mixed up.
void TfmBookSearch::SearchForFromBible(const QString& text, const QString& setName, TSearchWhat scope, bool refs,
                                       const QString& layoutName)
{
    SearchForFromBook(text, scope, refs, layoutName, setName);
}

void TfmBookSearch::SearchForFromBook(const QString& text, TSearchWhat scope, bool refs, const QString& layoutName,
                                      const QString& setName)
{
    SetInputText(text);
    // Both flags are overwritten in the view's own options, not for this one search alone. They
    // stay in force for later searches and are written by SaveSettings.
    FCurSearchParams.BibleRefSearch = refs;
    FCurSearchParams.OnlyBibleRefSearch = refs;
    FSearchWhat = scope;
    // A name is stored only for the scope that uses it, so a call with another scope leaves the
    // remembered set and layout alone.
    if (scope == swSavedSet)
        FSWSet = setName;
    if (scope == swSavedLayout)
        FSWLayout = layoutName;
    cmdSearchClick();
}

// ---- The run ----

void TfmBookSearch::cmdSearchClick()
{
    const QString text = GetInputText();
    // The prompt text counts as no input, just like blanks, so it is not searched for if it ends
    // up in the field as real text.
    if (text.trimmed().isEmpty() || text == FQuickSearchMsg)
        return;
    // This claims the runner, so from here on each early return has to call ResetBusy, or the view
    // would stay locked. The old results are cleared only after the claim succeeded and remain
    // when another search is running.
    if (!FRunner.TryStartBusy()) {
        ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_search_locked"_s), {ViewTitle()}), MB_OK, this);
        return;
    }
    cmdClearClick(false);
    QList<TModule*> mods = GetModulesToSearch();
    UpdateOptionsCaption(FCurSearchParams.OnlyBibleRefSearch);
    if (mods.isEmpty()) {
        FRunner.ResetBusy();
        ShowMessageW(_rcw(u"rc_booksearch_choosebooks"_s), MB_OK, this);
        rvInput->setFocus();
        // The menu is opened from the event loop after this handler has returned, to lead the
        // reader straight to the choice that is missing.
        QTimer::singleShot(0, cmdSearchWhat, &QToolButton::showMenu);
        return;
    }
    // Reading plans are dropped without a word if other modules remain. The second test is
    // separate so that a scope of nothing but plans gets its own message instead of the one about
    // choosing books.
    mods.removeIf([](TModule* md) { return md->GetModType() == mtPlan; });
    if (mods.isEmpty()) {
        FRunner.ResetBusy();
        ShowMessageW(_rcw(u"rc_booksearch_readingplansonly"_s), MB_OK, this);
        return;
    }
    TBookSearchRequest req;
    req.rec = FCurSearchParams;
    req.input = text;
    // References are looked for in the input only when one of the two options asks for them and a
    // detector is connected. Otherwise req.refs stays as it was created.
    if ((FCurSearchParams.BibleRefSearch || FCurSearchParams.OnlyBibleRefSearch) && OnDetectVerseRefs)
        req.refs = RefEntries(OnDetectVerseRefs(text));
    // The request takes plain values such as serial, name and path rather than the module
    // pointers, so the list of modules need not outlive this function.
    for (TModule* md : mods)
        req.modules.push_back({md->Serial(), md->Abbrev(), md->DbPath(), dynamic_cast<TCommentary*>(md) != nullptr,
                               dynamic_cast<TqVDictionary*>(md) != nullptr, md->GetSearchable()});
    // Both settings have to be on; without an ini file the result is false.
    req.bckIndexingOnly = FIni && FIni->ReadBool(kGeneral, u"background.book.indexing.only.v2"_s, false)
                          && FIni->ReadBool(kGeneral, u"book_search_indexing_on_startup"_s, true);
    QPointer<TfmBookSearch> self(this);
    // The question is shown in the view's thread while the caller waits for the answer, which
    // makes the reference to the local variable sound. The call must come from another thread, as
    // a blocking queued call into the own thread deadlocks in Qt. If the view is gone, the answer
    // is yes.
    req.askBusy = [self](const QString& abbrev) {
        int answer = IDYES;
        if (self)
            QMetaObject::invokeMethod(
                self,
                [&] {
                    answer = ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_busy"_s), {abbrev}),
                                          MB_YESNOCANCEL | MB_ICONQUESTION, self->window(), 10000);
                },
                Qt::BlockingQueuedConnection);
        // Anything other than Cancel or No counts as Yes.
        return answer == IDCANCEL ? TBusyAnswer::Cancel : answer == IDNO ? TBusyAnswer::No : TBusyAnswer::Yes;
    };
    req.askCancel = [self] {
        int answer = IDYES;
        if (self)
            QMetaObject::invokeMethod(
                self, [&] { answer = ShowMessageW(_rcw(u"rc_booksearch_cancelsearch"_s), MB_YESNO | MB_ICONQUESTION, self); },
                Qt::BlockingQueuedConnection);
        return answer == IDYES;
    };
    pnlESC->show();
    // The tree stays disabled and the Escape hint visible until OnFinished undoes both.
    vt->setEnabled(false);
    FRunner.Start(std::move(req));
}

// Nothing is stopped here. The runner is asked to raise the cancel question, for which
// cmdSearchClick has given it the askCancel function, and the view stays busy in the meantime.
void TfmBookSearch::CancelSearchAsked()
{
    if (IsBusy())
        FRunner.RequestCancelQuestion();
}

void TfmBookSearch::ThrottledInfo(const QString& text)
{
    lblInfo->setText(text);
}

void TfmBookSearch::OnProgress(quint64 gen, const QString& text)
{
    // A signal of an earlier run may still arrive after a new one has started. The generation
    // number filters it out, so that old progress text does not overwrite the new.
    if (gen == FRunner.Generation())
        ThrottledInfo(text);
}

void TfmBookSearch::OnIndexGuide(quint64 gen, const QString& abbrev, bool show)
{
    if (gen != FRunner.Generation())
        return;
    lblGuide->setText(GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_createindex"_s), {abbrev}));
    lblGuide->setVisible(show);
}

void TfmBookSearch::OnFinished(quint64 gen)
{
    // Taking the outcome hands its ownership to this function. A null result means there is
    // nothing to show for this generation, and the view is left as it is.
    std::unique_ptr<TBookSearchOutcome> out = FRunner.TakeOutcome(gen);
    if (!out)
        return;
    const int c = out->TotalMatches();
    FResults.clear();
    FNonIndexed.clear();
    // Parameters and records are moved out of the outcome, which is why the total was counted
    // before this loop.
    for (TModuleResults& r : out->results)
        FResults.push_back({std::move(r.params), std::move(r.recs), r.abbrev});
    // Names and parameters are two parallel lists, joined here by index. These entries have no
    // records; they only feed the grey nodes at the end of the tree.
    for (qsizetype i = 0; i < out->nonIndexedAbbrevs.size(); ++i)
        FNonIndexed.push_back({out->nonIndexed[size_t(i)], {}, out->nonIndexedAbbrevs[i]});
    FFailed = out->failed;
    QString info;
    // With several modules searched, 40 hits in 2 result lists give a text with 40 and the module
    // count 2. A single searched module is named instead. "No matches" appears only if that module
    // neither failed nor lacked an index, since otherwise the parts added below explain the empty
    // result.
    if (out->searchedModules > 1) {
        info = GlobalUtils::FormatSafe(
            _rcw(u"rc_booksearch_found"_s),
            {QString::number(c), GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_found_num_modules"_s),
                                                         {QString::number(FResults.size())})});
    } else if (!FResults.empty()) {
        info = GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_found"_s), {QString::number(c), Amp(FResults[0].abbrev)});
    } else if (out->searchedModules == 1 && FFailed.isEmpty() && FNonIndexed.empty()) {
        info = _rcw(u"rc_booksearch_nomatches"_s);
    }
    if (!FNonIndexed.empty())
        info += GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_notindexed_ignored"_s), {QString::number(FNonIndexed.size())});
    if (!FFailed.isEmpty())
        info += GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_failed"_s), {Amp(FFailed.join(u", "_s))});
    // An empty text leaves the last progress message standing.
    if (!info.isEmpty())
        lblInfo->setText(info);
    // The flag covers the rebuild and is dropped before setCurrentItem below. That call is meant
    // to reach OnCurrentItemChanged, so that a first node that is a topic is displayed right away.
    FTreeRefreshing = true;
    RefreshTree();
    rvInput->selectAll();
    const bool keepFocus = FIni && FIni->ReadBool(kGeneral, u"keep.focus.on.inputbox"_s, false);
    FTreeRefreshing = false;
    // The tree has to be enabled before it is given the focus, because a disabled widget does not
    // accept it.
    vt->setEnabled(true);
    pnlESC->hide();
    lblGuide->hide();
    if (vt->topLevelItemCount() > 0 && !keepFocus) {
        vt->setFocus();
        vt->setCurrentItem(vt->topLevelItem(0));
    }
    Q_EMIT SearchFinished();
}

// ---- Results ----

void TfmBookSearch::cmdClearClick(bool fromButton)
{
    FTreeRefreshing = true;
    // The tree is emptied before the lists, as its items are indexes into them.
    vt->clear();
    FResults.clear();
    FNonIndexed.clear();
    FFailed.clear();
    // Without a key the next hover renders the preview again, even if the same topic is found by
    // the next search.
    FPreviewKey.clear();
    // The null module tells listeners that no found topic is on display any more.
    Q_EMIT OnTopicDisplay(this, nullptr, 0, QString(), TSearchParams{}, 0, {});
    // Only the button empties the input and resets the count. A new search passes false, since it
    // still needs the phrase.
    if (fromButton) {
        rvInput->clear();
        rvInput->setFocus();
        lblInfo->setText(u"0 matches "_s);
    }
    FTreeRefreshing = false;
}

void TfmBookSearch::ModuleWillBeDeleted(TModule* md)
{
    if (!md)
        return;
    // One hit list of the module is enough to clear the whole view, including the phrase, so no
    // list is left that refers to it. Modules without a result list do not disturb the view.
    for (const TResultList& l : FResults)
        if (l.params.ModuleSerial == md->Serial()) {
            cmdClearClick(true);
            return;
        }
}

void TfmBookSearch::SetArrangeBy(TArrangeByType by)
{
    cmdArrangeBy->setChecked(by == stTopic);
    FCurSearchParams.ArrangeByType = by;
    // Needed although the button's handler refreshes too, because that handler does not run if the
    // button's state was already right.
    RefreshTree();
}

// Rebuilds all nodes from FResults and FNonIndexed in the current arrangement and order. By book,
// topics are left pending for FillChildren; by subject, each record's subject has to be read now,
// since grouping and sorting depend on it.
void TfmBookSearch::RefreshTree()
{
    // The old value is restored at the end instead of false, because OnFinished calls this with
    // the flag already set and still needs it afterwards.
    const bool was = FTreeRefreshing;
    FTreeRefreshing = true;
    vt->clear();
    const bool asc = FTopicSortOrder == soAscending;
    const QColor grey = vt->palette().color(QPalette::Disabled, QPalette::Text);
    const auto nonIndexedNode = [&] {
        auto* n = new QTreeWidgetItem(QStringList{_rcw(u"rc_booksearch_notindexed_parent"_s)});
        n->setData(0, kListRole, kNonIndexed);
        QFont f = n->font(0);
        f.setItalic(true);
        n->setFont(0, f);
        n->setForeground(0, grey);
        for (const TResultList& l : FNonIndexed) {
            auto* c = new QTreeWidgetItem(n, QStringList{l.abbrev + _rcw(u"rc_booksearch_notindexed"_s)});
            c->setData(0, kListRole, kNonIndexed);
            c->setFont(0, f);
            c->setForeground(0, grey);
        }
        return n;
    };
    const auto colourOf = [&](const TResultList& l) {
        TModule* md = TModule::FromSerial(l.params.ModuleSerial);
        const TColor c = md ? md->GetTextColor() : TColor(0);
        // Red is the lowest byte of the module colour, as in the constructor. A module that no
        // longer exists gives 0, which is black.
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    const auto subjectOf = [&](const TResultList& l, int rec) {
        TModule* md = TModule::FromSerial(l.params.ModuleSerial);
        return md ? md->GetTopicSubject(l.recs[size_t(rec)].TopicID) : QString();
    };
    QList<QTreeWidgetItem*> roots;
    if (FCurSearchParams.ArrangeByType == stBook) {
        // Positions are sorted first and the lists are then moved once into that order. FResults
        // itself is reordered so that the index stored under kListRole is also the place of the
        // root in the tree. Items made before this point would refer to the wrong list, hence the
        // clear at the top.
        std::vector<size_t> order(FResults.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const int c = FResults[a].abbrev.localeAwareCompare(FResults[b].abbrev);
            const int ci = QString::compare(FResults[a].abbrev, FResults[b].abbrev, Qt::CaseInsensitive);
            return asc ? (c != 0 ? c < 0 : false) : ci > 0;
        });
        std::vector<TResultList> sorted;
        for (size_t i : order)
            sorted.push_back(std::move(FResults[i]));
        FResults = std::move(sorted);
        for (size_t li = 0; li < FResults.size(); ++li) {
            const TResultList& l = FResults[li];
            auto* r = new QTreeWidgetItem(QStringList{
                l.abbrev + GlobalUtils::FormatSafe(_rcw(u"rc_booksearch_matchcount"_s), {QString::number(l.recs.size())})});
            r->setData(0, kListRole, int(li));
            r->setData(0, kRecRole, -1);
            QFont f = r->font(0);
            f.setBold(true);
            r->setFont(0, f);
            r->setForeground(0, colourOf(l));
            // The topics of a module are made when it is opened: a search
            // with thousands of found topics reads no subject before the
            // reader asks for them.
            if (!l.recs.empty()) {
                // The root has no children yet, so the tree would draw no arrow and the reader
                // could not open it. This policy shows the arrow regardless.
                r->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
                r->setData(0, kPendingRole, true);
            }
            roots.append(r);
        }
        if (!FNonIndexed.empty())
            roots.append(nonIndexedNode());
    } else {
        // Subject groups: each module adds at most one record to a subject.
        struct TGroup {
            QString subject;
            QList<std::pair<int, int>> recs;
        };
        QList<TGroup> groups;
        QHash<QString, int> bySubject;
        for (size_t li = 0; li < FResults.size(); ++li) {
            for (size_t ri = 0; ri < FResults[li].recs.size(); ++ri) {
                const QString s = subjectOf(FResults[li], int(ri));
                // Subjects that differ in case share a group, which keeps the spelling met first.
                // If list 0 has "Grace" twice and list 1 has "grace", the group "Grace" holds one
                // record of each list.
                const QString key = s.toLower();
                const auto it = bySubject.constFind(key);
                if (it == bySubject.constEnd()) {
                    bySubject.insert(key, int(groups.size()));
                    groups.append({s, {{int(li), int(ri)}}});
                } else if (groups[*it].recs.last().first != int(li)) {
                    groups[*it].recs.append({int(li), int(ri)});
                }
            }
        }
        std::stable_sort(groups.begin(), groups.end(), [&](const TGroup& a, const TGroup& b) {
            const int c = QString::compare(a.subject, b.subject, Qt::CaseInsensitive);
            return asc ? c < 0 : c > 0;
        });
        for (const TGroup& g : groups) {
            QTreeWidgetItem* r = nullptr;
            // A subject found in one module becomes a topic node of its own, with the module name
            // in brackets, and can be chosen directly. Only a shared subject gets a group with one
            // child per module.
            if (g.recs.size() == 1) {
                const auto [li, ri] = g.recs.first();
                r = new QTreeWidgetItem(QStringList{u"%1 (%2)"_s.arg(g.subject, FResults[size_t(li)].abbrev)});
                r->setData(0, kListRole, li);
                r->setData(0, kRecRole, ri);
                r->setForeground(0, colourOf(FResults[size_t(li)]));
            } else {
                r = new QTreeWidgetItem(QStringList{g.subject});
                r->setData(0, kListRole, kGroupRoot);
                QFont f = r->font(0);
                f.setBold(true);
                r->setFont(0, f);
                for (const auto& [li, ri] : g.recs) {
                    auto* c = new QTreeWidgetItem(r, QStringList{FResults[size_t(li)].abbrev});
                    c->setData(0, kListRole, li);
                    c->setData(0, kRecRole, ri);
                    c->setForeground(0, colourOf(FResults[size_t(li)]));
                }
            }
            roots.append(r);
        }
        // The node stands at the index of the number of modules with
        // results; with fewer groups than that, after the last group.
        if (!FNonIndexed.empty())
            roots.insert(std::min<qsizetype>(qsizetype(FResults.size()), roots.size()), nonIndexedNode());
    }
    vt->addTopLevelItems(roots);
    vt->collapseAll();
    // The remembered position belongs to the old nodes and means nothing for the new ones.
    FExpandFrom = 0;
    FTreeRefreshing = was;
    // "Expand/Collapse tree" on: the nodes in view open now, the others as
    // they scroll into view.
    if (cmdExpandAll->isChecked())
        ExpandPass(nullptr);
}

// Creates the topic nodes of a module root when it is opened for the first time. Subjects are read
// from the module at this point; if the module is gone, the nodes are still made, with empty
// texts, so their number agrees with the records.
void TfmBookSearch::FillChildren(QTreeWidgetItem* root)
{
    if (!root || !root->data(0, kPendingRole).toBool())
        return;
    // Cleared before anything else, so that another expand signal for the same root does not add
    // the topics twice.
    root->setData(0, kPendingRole, QVariant());
    const int li = root->data(0, kListRole).toInt();
    if (li < 0 || li >= int(FResults.size()))
        return;
    const TResultList& l = FResults[size_t(li)];
    TModule* md = TModule::FromSerial(l.params.ModuleSerial);
    const TColor tc = md ? md->GetTextColor() : TColor(0);
    const QColor colour(tc & 0xFF, (tc >> 8) & 0xFF, (tc >> 16) & 0xFF);
    QList<QTreeWidgetItem*> children;
    children.reserve(qsizetype(l.recs.size()));
    for (size_t ri = 0; ri < l.recs.size(); ++ri) {
        auto* c = new QTreeWidgetItem(QStringList{md ? md->GetTopicSubject(l.recs[ri].TopicID) : QString()});
        c->setData(0, kListRole, li);
        c->setData(0, kRecRole, int(ri));
        c->setForeground(0, colour);
        children.append(c);
    }
    // From now on the arrow depends on real children again.
    root->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    root->addChildren(children);
}

void TfmBookSearch::ExpandPass(QTreeWidgetItem* start)
{
    // One step of the lazy expansion: from start (else where the last step
    // stopped, else the first node in view) the visible nodes are walked
    // and each closed one with children inside the view is opened; the step
    // ends below the view, at the last node, or after 1000 nodes.
    if (!cmdExpandAll->isChecked() || IsBusy() || vt->topLevelItemCount() == 0)
        return;
    // The item at the top left corner of the viewport is tried when no start is given. FExpandFrom
    // serves when there is none, limited to the last root.
    QTreeWidgetItem* it = start ? start : vt->itemAt(0, 0);
    if (!it)
        it = vt->topLevelItem(std::min(FExpandFrom, vt->topLevelItemCount() - 1));
    const QRect view = vt->viewport()->rect();
    for (int tested = 0; it && tested < 1000; ++tested, it = vt->itemBelow(it)) {
        const QRect r = vt->visualItemRect(it);
        if (r.isValid() && r.top() > view.bottom())
            break;
        // Opening a pending root runs FillChildren through the itemExpanded signal, so the new
        // topics are already there when the loop asks for the next item below.
        if (!it->isExpanded() && (it->childCount() > 0 || it->data(0, kPendingRole).toBool()))
            it->setExpanded(true);
        if (!it->parent())
            FExpandFrom = vt->indexOfTopLevelItem(it);
    }
}

// Translates a tree item into its result list and record number, and returns null for anything
// that is not a topic: module roots, subject groups and non-indexed nodes. The pointer leads into
// FResults and holds until that is sorted, refilled or cleared.
const TfmBookSearch::TResultList* TfmBookSearch::ListOf(const QTreeWidgetItem* item, int* recIndex) const
{
    if (!item)
        return nullptr;
    const int li = item->data(0, kListRole).toInt();
    const QVariant rv = item->data(0, kRecRole);
    if (li < 0 || li >= int(FResults.size()) || !rv.isValid() || rv.toInt() < 0)
        return nullptr;
    const int ri = rv.toInt();
    if (ri >= int(FResults[size_t(li)].recs.size()))
        return nullptr;
    if (recIndex)
        *recIndex = ri;
    return &FResults[size_t(li)];
}

void TfmBookSearch::ChooseItem(QTreeWidgetItem* item)
{
    int ri = -1;
    const TResultList* l = ListOf(item, &ri);
    if (!l)
        return;
    TModule* md = TModule::FromSerial(l->params.ModuleSerial);
    if (!md)
        return;
    // The live module pointer is put into a copy, so the stored parameters go on identifying the
    // module by serial alone.
    TSearchParams params = l->params;
    params.rec.Module = md;
    const TSearchRec& r = l->recs[size_t(ri)];
    Q_EMIT OnTopicDisplay(this, md, r.TopicID, QString(), params, r.RefTopLinkTCnt, r.RefLinkNos);
}

void TfmBookSearch::OnCurrentItemChanged(QTreeWidgetItem* item)
{
    // Clearing and filling the tree also changes the current item. Without this test a rebuild
    // would display topics nobody has chosen.
    if (FTreeRefreshing || !item)
        return;
    ChooseItem(item);
}

// Renders the topic under the pointer into the tip window, marks the hits and scrolls to the first
// one. It returns true if the preview is on screen, and false if the item is no topic, the view is
// busy, the module is gone or rendering did not succeed.
bool TfmBookSearch::PreviewItem(QTreeWidgetItem* item)
{
    int ri = -1;
    const TResultList* l = ListOf(item, &ri);
    if (!l || !tips2 || IsBusy())
        return false;
    TModule* md = TModule::FromSerial(l->params.ModuleSerial);
    if (!md)
        return false;
    const TSearchRec& r = l->recs[size_t(ri)];
    // Mouse moves come in quick succession, so a topic already on display is recognised by module
    // serial and topic number, for example 12:345, and not rendered again.
    const QString key = QString::number(l->params.ModuleSerial) + u':' + QString::number(r.TopicID);
    if (key == FPreviewKey && tips2->isVisible())
        return true;
    if (!tips2->GetCanRender())
        return false;
    tips2->PrepareFor(TCT_BOOK);
    TRenderTopicOptions opts;
    opts.title = true;
    opts.ReplaceSELFlinks = true;
    opts.ApplyDefaultFontsIfApply = true;
    opts.Normalize = true;
    opts.background = FBackGroundColor;
    bool ok = false;
    try {
        ok = RvBookUtil::RenderTopic(tips2->Content(), tips2->Content().root(), r.TopicID, md, opts);
    } catch (const std::exception& e) {
        debug(u"Book search: preview failed: "_s + QString::fromUtf8(e.what()));
        return false;
    }
    if (!ok)
        return false;
    TRichDoc& doc = tips2->Content();
    // Marking works on the rendered content, so it comes after RenderTopic and before DisplayMe.
    // Reference links are marked by number, then the search words with the same options the search
    // used.
    if (!r.RefLinkNos.isEmpty())
        MarkRefLinkNo(doc, r.RefLinkNos, r.RefTopLinkTCnt, TitleLinkCnt);
    const TSearchParamsRec& o = l->params.rec;
    for (const QString& w : l->params.HighlightWords)
        MarkSubStringW(w, o.IgnoreCase, o.IgnoreDiacritics, o.IgnorePunctuation, o.WholeWords, doc);
    // Set only after a successful rendering; after a failure the next move over the item tries
    // again.
    FPreviewKey = key;
    // The tip window can outlive this view, so the handler holds a guarded pointer that turns null
    // when the view is deleted.
    QPointer<TfmBookSearch> self(this);
    tips2->OnLinkClick = [self](QTextBrowser* reader2, QPointF docPos) {
        const int pos = reader2->document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
        if (pos < 0)
            return;
        QTextCursor c(reader2->document());
        // A text cursor reports the format of the character before it. For a click on character 12
        // the cursor goes to 13, which gives the format, and with it the link tag, of character
        // 12.
        c.setPosition(pos + 1);
        // The marks set for highlighting can be part of the tag and are removed, so that the link
        // reads as it did before marking.
        const QString tag = RemoveSearchMarkers(c.charFormat().stringProperty(RichProp::Tag));
        if (tag.isEmpty())
            return;
        if (self && self->OnTipLink) {
            self->OnTipLink(tag);
            return;
        }
        // Without a book view only web and mail addresses leave the program.
        const QUrl url(tag);
        if (url.scheme() == u"http"_s || url.scheme() == u"https"_s || url.scheme() == u"mailto"_s)
            QDesktopServices::openUrl(url);
    };
    // Display comes first, because the marks are then looked up in the document the reader widget
    // actually shows.
    tips2->DisplayMe(vt);
    // The first hit in view.
    if (TRichDoc* shown = TRichDoc::of(tips2->Reader2()->document())) {
        const QList<TRichMarkPos> marks = MarkedItems(*shown);
        if (!marks.isEmpty()) {
            const TRichItem it = marks.first().part.items().at(marks.first().itemNo);
            QTextCursor c(shown);
            c.setPosition(it.position());
            // KeepAnchor selects the hit from its start to its end, which highlights it as well as
            // bringing it into view.
            c.setPosition(it.position() + it.length(), QTextCursor::KeepAnchor);
            tips2->Reader2()->setTextCursor(c);
            tips2->Reader2()->ensureCursorVisible();
        }
    }
    return true;
}

// Collects the selected topics as two parallel lists: ids at position i holds the topic numbers
// for mods at position i. Both are emptied first, and an empty mods means there is nothing to
// export.
void TfmBookSearch::SelectedTopicGroups(QList<TModule*>& mods, QList<QList<int>>& ids) const
{
    mods.clear();
    ids.clear();
    // Only the last module is compared, so topics that follow each other in the tree share an
    // entry. A selection running module A, B, A gives three entries. The returned reference is
    // good until the next call, which may enlarge the list.
    auto group = [&](TModule* md) -> QList<int>& {
        if (mods.isEmpty() || mods.last() != md) {
            mods.append(md);
            ids.append(QList<int>());
        }
        return ids.last();
    };
    auto add = [&](const QTreeWidgetItem* item) {
        int ri = -1;
        const TResultList* l = ListOf(item, &ri);
        if (TModule* md = l ? TModule::FromSerial(l->params.ModuleSerial) : nullptr) {
            QList<int>& g = group(md);
            if (const int tid = l->recs[size_t(ri)].TopicID; !g.contains(tid))
                g.append(tid);
        }
    };
    for (QTreeWidgetItemIterator it(vt, QTreeWidgetItemIterator::Selected); *it; ++it) {
        const QTreeWidgetItem* item = *it;
        const int li = item->data(0, kListRole).toInt();
        if (li == kNonIndexed)
            continue;
        if (li == kGroupRoot) {
            // A subject shared by several modules: each module's record.
            for (int i = 0; i < item->childCount(); ++i)
                add(item->child(i));
        } else if (item->data(0, kRecRole).toInt() < 0 && li >= 0 && li < int(FResults.size())) {
            // A module root: all its found topics.
            const TResultList& l = FResults[size_t(li)];
            if (TModule* md = TModule::FromSerial(l.params.ModuleSerial)) {
                QList<int>& g = group(md);
                // The root stands for all its topics, so the entry is filled afresh. Topics
                // selected below the same root come later in tree order and are then skipped by
                // the duplicate test in add.
                g.clear();
                for (const TSearchRec& r : l.recs)
                    g.append(r.TopicID);
            }
        } else {
            add(item);
        }
    }
}

void TfmBookSearch::cmdExportTopicsClick()
{
    TModules mods;
    QList<QList<int>> ids;
    SelectedTopicGroups(mods, ids);
    if (mods.isEmpty())
        return;
    TFrmExportTopics dlg(this);
    dlg.InitAndShowModal(mods, ids, false);
}

void TfmBookSearch::PrepareContextMenu(QMenu* menu)
{
    menu->setObjectName(u"popupContext"_s);
    QAction* exportTopics = menu->addAction(_rcw(u"rc_booksearch_export_topics"_s));
    exportTopics->setObjectName(u"cmdExportTopics"_s);
    exportTopics->setToolTip(u"Export one or more topics to Word, RTF or HTML"_s);
    exportTopics->setStatusTip(exportTopics->toolTip());
    // The selection is collected here just to see whether there is something to export.
    // cmdExportTopicsClick collects it again when the entry is chosen.
    TModules mods;
    QList<QList<int>> ids;
    SelectedTopicGroups(mods, ids);
    exportTopics->setEnabled(!mods.isEmpty());
    connect(exportTopics, &QAction::triggered, this, &TfmBookSearch::cmdExportTopicsClick);
    QAction* close = menu->addAction(_rcw(u"rc_main_mnu_closeview"_s));
    connect(close, &QAction::triggered, this, [this] { Q_EMIT OnCloseView(this); });
}

void TfmBookSearch::ShowContextMenu(const QPoint& pos)
{
    if (IsBusy())
        return;
    QMenu menu(this);
    PrepareContextMenu(&menu);
    // The position is relative to the tree's viewport, not to the tree, and is mapped from there.
    // The menu lives on the stack, and exec() blocks until it is closed.
    menu.exec(vt->viewport()->mapToGlobal(pos) + QPoint(3, 3));
}

// Watches the tree's viewport for hovering and the input for loss of focus. Events are only
// observed: the result comes from the base class, so the widgets go on handling them as usual.
bool TfmBookSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == vt->viewport() && event->type() == QEvent::MouseMove && !IsBusy()) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const TPopupType pt = FCurSearchParams.PopupType;
        // In Ctrl mode the key has to be down while the mouse moves; pressing it over a resting
        // pointer brings no preview.
        const bool want = pt == stPopupAlways || (pt == stPopupCtrlOn && (me->modifiers() & Qt::ControlModifier));
        const bool tips = !FIni || FIni->ReadBool(kGeneral, u"show.tips.on.book.search.tree"_s, true);
        if (want && tips)
            if (QTreeWidgetItem* it = vt->itemAt(me->position().toPoint());
                it && vt->visualItemRect(it).contains(me->position().toPoint()))
                PreviewItem(it);
    } else if (watched == rvInput && event->type() == QEvent::FocusOut) {
        if (rvInput->text().trimmed().isEmpty())
            rvInput->clear();  // the placeholder shows again
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Settings ----

void TfmBookSearch::LoadSettings(TMemIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    // Kept for later, because the manually chosen modules are stored in this same section and read
    // by GetModulesToSearch.
    FIniSection = section;
    // A change of either button sends toggled and rebuilds the tree. The arrangement is also set
    // directly below, as no signal comes when the stored value equals the current one.
    cmdExpandAll->setChecked(ini->ReadBool(section, u"dbsv.expandall"_s, false));
    cmdArrangeBy->setChecked(ini->ReadBool(section, u"dbsv.arrangeby"_s, false));
    FCurSearchParams.ArrangeByType = cmdArrangeBy->isChecked() ? stTopic : stBook;
    FTopicSortOrder = ini->ReadBool(section, u"dbsv.sortorder"_s, false) ? soDescending : soAscending;
    cmdSortOrder->setText(FTopicSortOrder == soAscending ? u"Sort \u2191"_s : u"Sort \u2193"_s);
    // Enums are stored as numbers, so their order must not change or old settings take on another
    // meaning. Values out of range are pulled in: -1 becomes 0, and a search type of 9 becomes 3.
    FSearchWhat = TSearchWhat(std::clamp(ini->ReadInteger(section, u"dbsv.search.what"_s, 0), 0, int(swSavedLayout)));
    FSWSet = ini->ReadString(section, u"dbsv.sw.set"_s, QString());
    FSWLayout = ini->ReadString(section, u"dbsv.sw.layout"_s, QString());
    const QString phrase = ini->ReadString(section, u"dsv.phrase"_s, QString());
    QFont f = rvInput->font();
    // The family is set before the text, so that FitInput already sees the right font when it
    // decides on the size.
    f.setFamily(ini->ReadString(section, u"dsv.phrase.font"_s, u"Segoe UI"_s));
    rvInput->setFont(f);
    if (!phrase.isEmpty())
        SetInputText(phrase);
    TSearchParamsRec& o = FCurSearchParams;
    o.SearchType = TSearchType(std::clamp(ini->ReadInteger(section, u"dbsv.search.type"_s, 0), 0, 3));
    o.IgnoreCase = ini->ReadBool(section, u"dbsv.ignore.case"_s, true);
    o.IgnoreDiacritics = ini->ReadBool(section, u"dbsv.ignore.diacritics"_s, true);
    o.IgnorePunctuation = ini->ReadBool(section, u"dbsv.ignore.punctuation"_s, true);
    o.WholeWords = ini->ReadBool(section, u"dbsv.whole.words"_s, false);
    o.AutoSizeFont = ini->ReadBool(section, u"dbsv.autosize.font"_s, false);
    o.BibleRefSearch = ini->ReadBool(section, u"dbsv.bibleref.search"_s, false);
    o.OnlyBibleRefSearch = ini->ReadBool(section, u"dbsv.only.bibleref.search"_s, false);
    o.Subjects = ini->ReadBool(section, u"dbsv.search.subjects"_s, false);
    o.Content = ini->ReadBool(section, u"dbsv.search.content"_s, true);
    o.PopupType = TPopupType(std::clamp(ini->ReadInteger(section, u"dbsv.popup.type"_s, 1), 0, 2));
    o.PreviewOptions = ini->ReadBool(section, u"dbsv.preview.options"_s, true);
    // Needed when no phrase was stored, since then no text change asks for the fitting. It is
    // queued like the other calls.
    if (o.AutoSizeFont)
        QTimer::singleShot(0, this, &TfmBookSearch::FitInput);
    UpdateOptionsCaption(o.OnlyBibleRefSearch);
}

// Writes the keys that LoadSettings reads, so a key or a default has to be changed in both. The
// sort order is stored as a flag that is true for descending.
void TfmBookSearch::SaveSettings(TMemIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    ini->WriteBool(section, u"dbsv.expandall"_s, cmdExpandAll->isChecked());
    ini->WriteBool(section, u"dbsv.arrangeby"_s, cmdArrangeBy->isChecked());
    ini->WriteBool(section, u"dbsv.sortorder"_s, FTopicSortOrder == soDescending);
    ini->WriteInteger(section, u"dbsv.search.what"_s, int(FSearchWhat));
    ini->WriteString(section, u"dbsv.sw.set"_s, FSWSet);
    ini->WriteString(section, u"dbsv.sw.layout"_s, FSWLayout);
    const QString text = GetInputText();
    ini->WriteString(section, u"dbsv.phrase"_s, text.isEmpty() ? FQuickSearchMsg : text);
    // This is the key LoadSettings takes the phrase from, and it is blanked first so that an empty
    // input does not bring back an old phrase. The stored font family is left alone in that case.
    ini->WriteString(section, u"dsv.phrase"_s, QString());
    if (!text.isEmpty()) {
        ini->WriteString(section, u"dsv.phrase"_s, text);
        ini->WriteString(section, u"dsv.phrase.font"_s, rvInput->font().family());
    }
    const TSearchParamsRec& o = FCurSearchParams;
    ini->WriteInteger(section, u"dbsv.search.type"_s, int(o.SearchType));
    ini->WriteBool(section, u"dbsv.ignore.case"_s, o.IgnoreCase);
    ini->WriteBool(section, u"dbsv.ignore.diacritics"_s, o.IgnoreDiacritics);
    ini->WriteBool(section, u"dbsv.ignore.punctuation"_s, o.IgnorePunctuation);
    ini->WriteBool(section, u"dbsv.whole.words"_s, o.WholeWords);
    ini->WriteBool(section, u"dbsv.autosize.font"_s, o.AutoSizeFont);
    ini->WriteBool(section, u"dbsv.bibleref.search"_s, o.BibleRefSearch);
    ini->WriteBool(section, u"dbsv.only.bibleref.search"_s, o.OnlyBibleRefSearch);
    ini->WriteBool(section, u"dbsv.search.subjects"_s, o.Subjects);
    ini->WriteBool(section, u"dbsv.search.content"_s, o.Content);
    ini->WriteInteger(section, u"dbsv.popup.type"_s, int(o.PopupType));
    ini->WriteBool(section, u"dbsv.preview.options"_s, o.PreviewOptions);
}
