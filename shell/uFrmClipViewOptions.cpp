/*
 * Builds the tabbed preferences dialog, fills its controls from the ini store and writes them back
 * on OK. The constructor creates the tabs once; each showing runs FormShow, which lists the
 * Bibles, loads the store into the controls and clears the change flags, while ApplyEnables keeps
 * dependent controls in step. OK runs its checks, then saveToIniFile, and then tells the main
 * window what changed, guided by flags raised on the way. Cancel loads the store into the controls
 * again. Some actions do not wait for OK, among them the recent colours, the reset of the index
 * error list and the manual save.
 */
#include "uFrmClipViewOptions.h"

#include "bsPolyglotUn.h"
#include "qvFolders.h"
#include "qvFontCombos.h"
#include "qvColorButton.h"
#include "qvExceptions.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMainReaderForm.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModuleManager.h"
#include "qvPreferencesLists.h"
#include "qvSizeGrip2.h"
#include "qvSpell.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvWaitBox.h"
#include "qvWebPages.h"
#include "uFmBibleTexts.h"
#include "uFrmOptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <type_traits>

using namespace Qt::StringLiterals;

// The one shared instance, null while none exists. CreateIfNeeded sets it, and the destructor
// clears it, so the pointer does not dangle when the form is deleted by some way other than
// FreeInstance.
TfrmClipViewOptions* frmClipViewOptions = nullptr;

namespace {

// The two sections of the store that loadFromIniFile and saveToIniFile work on. A key must be
// looked up in the same section on both sides, or a saved value would not come back.
const QString kGen = u"general"_s;
const QString kClip = u"clipview"_s;

// The colour buttons' defaults (stored values, $00BBGGRR).
constexpr TColor kGreekFontColor = 128;
constexpr TColor kHebrewFontColor = 128;
constexpr TColor kStudyFontColor = 0;
// 16711680 is $FF0000: in the $00BBGGRR order that is full blue with no green or red, not red as
// an RGB reading would give.
constexpr TColor kLinkFontColor = 16711680;
constexpr TColor kPageFontColor = 32768;
// 12642537 is $C0E8E9, so blue 192, green 232 and red 233. The same constant serves as the
// fallback of the missing key when loading and as the button's default in SetColorDefaults.
constexpr TColor kBibleTreeBack = 12642537;
constexpr TColor kBibleSearchBack = 13364700;
constexpr TColor kBookSearchBack = 15262960;
constexpr TColor kBibleTreeFont = 4923904;
constexpr TColor kBibleSearchFont = 16432;
constexpr TColor kBookSearchFont = 4198496;
constexpr TColor kSpellUnderline = 255;

// A check box or option button whose caption wraps onto further lines when
// the tab is narrower than it: the indicator beside the first line, the
// whole width a target for the mouse.
template <class TButton>
class TWrapButton : public TButton {
public:
    // Members of the base are reached through this-> throughout the class, because TButton is a
    // template parameter and the compiler does not look up unqualified names in a dependent base.
    TWrapButton(const QString& caption, QWidget* parent) : TButton(caption, parent)
    {
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Announces that the height depends on the width, in agreement with hasHeightForWidth.
        // Layouts then ask heightForWidth for the width they really give instead of settling for
        // the one-line size hint.
        p.setHeightForWidth(true);
        this->setSizePolicy(p);
    }

    QSize minimumSizeHint() const override
    {
        // One line high: the layout asks heightForWidth for the real height,
        // and a tall minimum would make the tab scroll where all fits.
        return {Indent() + this->fontMetrics().horizontalAdvance(u"Mmmmmmmmmmmm"_s), TButton::sizeHint().height()};
    }
    bool hasHeightForWidth() const override { return true; }
    // The height the wrapped caption needs at width w, but at least the stock button's height.
    // With a stock height of 20, a caption of three 16 pixel lines gives 48 + 4 = 52, while a
    // single line gives 16 + 4 = 20.
    int heightForWidth(int w) const override
    {
        // The height of 100000 is only room to spare: the caption is limited by the width alone,
        // and boundingRect then reports how much of that room the wrapped lines take.
        const QRect r = TextRect(QRect(0, 0, w, 100000));
        const int text = this->fontMetrics().boundingRect(r, Flags(), this->text()).height();
        return std::max(TButton::sizeHint().height(), text + 2 * kPad);
    }

protected:
    // Draws the indicator, the caption and the focus frame one by one instead of calling the base,
    // whose drawing would keep the caption on one line. TextRect and Flags are shared with
    // heightForWidth, so the lines break where they were measured.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionButton opt;
        // Copies the checked, hover, pressed and enabled states into the option; the indicator
        // drawn from its copy below shows them without further work here.
        this->initStyleOption(&opt);
        const int line = this->fontMetrics().height() + 2 * kPad;
        QStyleOptionButton ind = opt;
        ind.rect = QRect(0, 0, IndicatorWidth(), IndicatorHeight());
        // Centres the indicator on the first line of text, not on the whole widget. With a line of
        // 20 and an indicator of 13 the top is (20 - 13) / 2 = 3; an indicator taller than the
        // line starts at 0 instead of being cut off above.
        ind.rect.moveTop(std::max(0, (line - ind.rect.height()) / 2));
        this->style()->drawPrimitive(IsRadio() ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &ind,
                                     &p, this);
        const QRect text = TextRect(this->rect());
        this->style()->drawItemText(&p, text, Flags(), this->palette(), this->isEnabled(), this->text(),
                                    QPalette::WindowText);
        if (this->hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // The frame hugs the lines as they are really drawn, one pixel wider on each side,
            // rather than the whole text area, which may reach far beyond a short caption.
            focus.rect = this->fontMetrics().boundingRect(text, Flags(), this->text()).adjusted(-1, -1, 1, 1);
            this->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    // The stock classes leave the click area to the style. Taking the full rectangle lets the
    // reader click any wrapped line, and also the empty space to the right of the caption.
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }

private:
    static constexpr int kPad = 2;
    // Decided at compile time from the exact type: a class merely derived from QRadioButton would
    // be measured and drawn as a check box here.
    static bool IsRadio() { return std::is_same_v<TButton, QRadioButton>; }
    int IndicatorWidth() const
    {
        return this->style()->pixelMetric(IsRadio() ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                          nullptr, this);
    }
    int IndicatorHeight() const
    {
        return this->style()->pixelMetric(IsRadio() ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight,
                                          nullptr, this);
    }
    int Indent() const
    {
        // The distance from the left edge to the caption. The style supplies both parts, so the
        // value follows the current style and must not be cached across a style change.
        return IndicatorWidth() + this->style()->pixelMetric(IsRadio() ? QStyle::PM_RadioButtonLabelSpacing
                                                                       : QStyle::PM_CheckBoxLabelSpacing,
                                                             nullptr, this);
    }
    // Used for measuring as well as for drawing; different flags in the two places would make
    // lines break differently and cut text off. TextShowMnemonic hides the "&" of a caption and
    // underlines the letter after it.
    static int Flags() { return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic; }
    // The area left for the caption. With an indent of 19 and a width of 200 the text may take 200
    // - 19 - 2 = 179 pixels; heightForWidth adds the upper and lower padding back.
    QRect TextRect(const QRect& r) const { return r.adjusted(Indent(), kPad, -kPad, -kPad); }
};

// The New... helpers give each control its object name along with its parent. The parent owns the
// control, so the pointers kept in the form's members are not deleted by hand.
QCheckBox* NewCheck(QWidget* parent, const QString& name, const QString& caption)
{
    auto* c = new TWrapButton<QCheckBox>(caption, parent);
    c->setObjectName(name);
    return c;
}

QRadioButton* NewRadio(QWidget* parent, const QString& name, const QString& caption)
{
    auto* r = new TWrapButton<QRadioButton>(caption, parent);
    r->setObjectName(name);
    return r;
}

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& caption, bool wrap = false)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setWordWrap(wrap);
    return l;
}

// A label that acts as a link: its caption underlined in the link colour.
QLabel* NewLinkLabel(QWidget* parent, const QString& name, const QString& caption)
{
    // The caption is escaped because it becomes part of HTML: a "<" or "&" in it would otherwise
    // be read as markup. The target "#" only makes the text an anchor; the handlers of
    // linkActivated in this form ignore it.
    auto* l = NewLabel(parent, name, u"<a href=\"#\">%1</a>"_s.arg(caption.toHtmlEscaped()));
    l->setTextFormat(Qt::RichText);
    // The keyboard flag lets the link be reached with Tab and followed with Enter. External links
    // are not opened by the label itself, so linkActivated is raised and the form decides what
    // happens.
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// The range given here has to agree with the limits used when the same setting is loaded. The step
// counts for the arrows and the wheel; any whole number within lo and hi can be typed.
QSpinBox* NewSpin(QWidget* parent, const QString& name, int lo, int hi, int step = 1)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    // A number typed outside the range becomes the nearest bound when the
    // box is left, as when OK takes it without the box being left.
    s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return s;
}

TQvColorButton* NewColor(QWidget* parent, const QString& name)
{
    auto* b = new TQvColorButton(parent);
    b->setObjectName(name);
    return b;
}

QGroupBox* NewGroup(QWidget* parent, const QString& name, const QString& caption)
{
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

// Brings v into lo..hi, both included; lo must not exceed hi. ClampInt(500, 3, 200) gives 200 and
// ClampInt(1, 3, 200) gives 3.
int ClampInt(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// The book view font-size changes, in points: wide enough for any reader,
// small enough that a size never runs away.
constexpr int kFontPlusMin = -50;
constexpr int kFontPlusMax = 50;

// An integer from a spin box's text, as typed, within the box's range.
int SpinTextValue(const QSpinBox* s)
{
    // Reads the text rather than value(), because text still being edited may not have become the
    // value yet. In a box of 3 to 200 the text "2" gives 3; an empty text cannot be converted, so
    // the box's last value is returned.
    bool ok = false;
    const int v = s->cleanText().trimmed().toInt(&ok);
    return ok ? ClampInt(v, s->minimum(), s->maximum()) : s->value();
}

}  // namespace

// ---- Construction ----

TfrmClipViewOptions::TfrmClipViewOptions(QObject* owner) : TQVForm(owner)
{
    setObjectName(u"frmClipViewOptions"_s);
    setWindowTitle(u"Preferences"_s);
    setWindowFlag(Qt::Tool, true);
    setMinimumSize(640, 483);
    // Turns off the dialog's own grip, since SizeGrip1, made further down, takes its place in the
    // corner.
    setSizeGripEnabled(false);

    auto* outer = new QVBoxLayout(this);
    pgcOptions = new QTabWidget(this);
    pgcOptions->setObjectName(u"pgcOptions"_s);
    pgcOptions->setUsesScrollButtons(true);
    outer->addWidget(pgcOptions, 1);

    // Each Build method fills the member pointers of its tab. Nothing may be checked by program
    // before all of them have run: a toggled box can call ApplyEnables, which reaches for controls
    // on several tabs and would meet pointers not yet set.
    BuildGeneral(AddTab(u"tabGeneral"_s, u"General"_s));
    BuildClip(AddTab(u"tabClip"_s, u"Clipboard monitoring"_s));
    BuildBibleView(AddTab(u"tabGlobalBibleView"_s, u"Global Bibleview"_s));
    BuildBookView(AddTab(u"tabGlobalBookView"_s, u"Global Bookview"_s));
    BuildLayout(AddTab(u"tabGlobalLayout"_s, u"Global Layout/Colors"_s));
    BuildProofing(AddTab(u"tabProofing"_s, u"Proofing"_s));
    BuildAdvanced(AddTab(u"tabAdvanced"_s, u"Advanced"_s));
    BuildAssociations(AddTab(u"tabAssociations"_s, u"File Associations"_s));
    // Hides the tab added last, so the file associations must stay the last tab or this line must
    // change with it. The tab is hidden and not left out, because loading and OK use lstExts in
    // either case.
    pgcOptions->setTabVisible(pgcOptions->count() - 1, Global_CanWriteToRegistry());
    pgcOptions->setCurrentIndex(0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOK = new QPushButton(u"&OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(u"Cancel"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    // Room for the grip in the corner.
    buttons->addSpacing(12);
    outer->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOKClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancelClick(); });
    SizeGrip1 = new TSizeGrip(this);
    SizeGrip1->setObjectName(u"SizeGrip1"_s);

    resize(700, 520);
    // Needs the colour buttons, so it comes after the Build calls. FormShow gives the defaults
    // again at each showing.
    SetColorDefaults();

    polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    // The callback must be in place before Translate is called below, and it reads lblEmail,
    // txtEmail and cmdExtsSelectAll, which exist by now.
    polTr->AfterTranslate = [this] { polTrAfterTranslate(); };
    polTr->SetManager(g_polMgr);
    // Comes after all controls have been created and named, since a control made later would keep
    // its built-in caption.
    polTr->Translate();
    // Without a language manager the step after translation is run by hand: the e-mail hint and
    // the width of the "Select all" button have to be derived from the built-in captions as well.
    if (!g_polMgr)
        polTr->AfterTranslate();
}

TfrmClipViewOptions::~TfrmClipViewOptions()
{
    // Clears the shared pointer only if it means this very object; destroying another instance
    // must not make the program forget the shared one.
    if (frmClipViewOptions == this)
        frmClipViewOptions = nullptr;
}

void TfrmClipViewOptions::CreateIfNeeded()
{
    // An existing form is kept, together with its state, so callers may call this before each use.
    if (frmClipViewOptions)
        return;
    // The busy cursor lasts until the function returns, which covers the building of all the tabs.
    const TBusyCursor busy;
    frmClipViewOptions = new TfrmClipViewOptions(ApplicationMainForm());
}

void TfrmClipViewOptions::FreeInstance()
{
    // Deleting a null pointer does nothing, so the call is harmless when no form was made. The
    // destructor already clears the pointer of the shared instance.
    delete frmClipViewOptions;
    frmClipViewOptions = nullptr;
}

// The store the form works on: m_ini when one is set, otherwise the program-wide one. Loading,
// saving, the recent colours and the popup chooser all go through this method, so they cannot end
// up on different stores. Loading and saving return early when it gives null.
TMemIniFile* TfrmClipViewOptions::Ini() const { return m_ini ? m_ini : _getGlobalIni(); }

// The program path that the autostart entry and the file types are read and written for. Loading
// and saving must use the same path, or the boxes would show the state of another entry.
QString TfrmClipViewOptions::ProgramPath() const { return QCoreApplication::applicationFilePath(); }

QWidget* TfrmClipViewOptions::AddTab(const QString& name, const QString& caption)
{
    // Each tab scrolls, so that nothing is cut off at the smallest size or
    // with a longer translation.
    // The scroll area is the tab's page and bears its name, so that a
    // language file's caption for it reaches the tab.
    auto* scroll = new QScrollArea(pgcOptions);
    scroll->setObjectName(name);
    // Lets the page grow with the tab. Without it the page would keep its own size and the wrapped
    // captions would not follow the width of the dialog.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    // A name of its own for the inner page, so that a search by the tab's name does not find two
    // objects.
    page->setObjectName(name + u"Page"_s);
    scroll->setWidget(page);
    pgcOptions->addTab(scroll, caption);
    // The caller gets the inner page, not the scroll area: controls placed on the scroll area
    // itself would not scroll.
    return page;
}

void TfrmClipViewOptions::BuildGeneral(QWidget* page)
{
    auto* v = new QVBoxLayout(page);

    grpStartup = NewGroup(page, u"grpStartup"_s, u"Startup options"_s);
    auto* gs = new QVBoxLayout(grpStartup);
    auto* row = new QHBoxLayout;
    chkAutoStart = NewCheck(grpStartup, u"chkAutoStart"_s, u"Startup program with Windows"_s);
    chkAutoStartMinimized = NewCheck(grpStartup, u"chkAutoStartMinimized"_s, u"start minimized"_s);
    row->addWidget(chkAutoStart);
    row->addWidget(chkAutoStartMinimized);
    row->addStretch(1);
    gs->addLayout(row);
    chkTrayIcon = NewCheck(grpStartup, u"chkTrayIcon"_s, u"Minimize window to tray icon"_s);
    gs->addWidget(chkTrayIcon);
    v->addWidget(grpStartup);
    // toggled() comes for a click and for setChecked() alike, so the dependent boxes also follow
    // when loading changes this one. The handlers that ask or inform the reader are tied to
    // clicked() instead, which setChecked() does not raise.
    connect(chkAutoStart, &QCheckBox::toggled, this, [this] { ApplyEnables(); });

    grpAutoUpdate = NewGroup(page, u"grpAutoUpdate"_s, u"Auto-update options"_s);
    auto* ga = new QVBoxLayout(grpAutoUpdate);
    chkAutoUpdateApp = NewCheck(grpAutoUpdate, u"chkAutoUpdateApp"_s, u"Check for program updates"_s);
    ga->addWidget(chkAutoUpdateApp);
    row = new QHBoxLayout;
    chkForNewTitles = NewCheck(grpAutoUpdate, u"chkForNewTitles"_s, u"Check for New Titles in these Languages"_s);
    txtNewTitleLang = new QLineEdit(grpAutoUpdate);
    txtNewTitleLang->setObjectName(u"txtNewTitleLang"_s);
    txtNewTitleLang->setMinimumWidth(80);
    txtNewTitleLang->setMaximumWidth(200);
    lblCheckLang = NewLinkLabel(grpAutoUpdate, u"lblCheckLang"_s, u"Get Language codes here ISO 639-2"_s);
    lblCheckLang->setWordWrap(true);
    row->addWidget(chkForNewTitles);
    row->addWidget(txtNewTitleLang, 1);
    row->addWidget(lblCheckLang, 1);
    ga->addLayout(row);
    v->addWidget(grpAutoUpdate);
    // The next background check fetches the new titles at once.
    connect(chkForNewTitles, &QCheckBox::clicked, this, [this](bool on) {
        // The key goes at the click and does not wait for OK. A later Cancel resets the box from
        // the store but does not bring the key back. Turning the box off leaves the key alone.
        if (on && Ini())
            Ini()->DeleteKey(kGen, u"new.titles.last.check"_s);
    });
    connect(lblCheckLang, &QLabel::linkActivated, this, [this] { lblCheckLangClick(); });

    grpViewOptions = NewGroup(page, u"grpViewOptions"_s, u"View options"_s);
    auto* gv = new QVBoxLayout(grpViewOptions);
    chkMouseWheelActivate =
        NewCheck(grpViewOptions, u"chkMouseWheelActivate"_s, u"Mouse wheel scrolls and activates window under cursor"_s);
    gv->addWidget(chkMouseWheelActivate);
    v->addWidget(grpViewOptions);

    grpErrors = NewGroup(page, u"grpErrors"_s, u"Error handling:"_s);
    auto* ge = new QVBoxLayout(grpErrors);
    chkAutoSendBugReport = NewCheck(grpErrors, u"chkAutoSendBugReport"_s,
                                    u"When an error occurs, allow the program to automatically send an error report "
                                    "(requires Internet access)"_s);
    ge->addWidget(chkAutoSendBugReport);
    row = new QHBoxLayout;
    lblEmail = NewLabel(grpErrors, u"lblEmail"_s, u"Contact email (optional):"_s);
    txtEmail = new QLineEdit(grpErrors);
    txtEmail->setObjectName(u"txtEmail"_s);
    lblEmail->setBuddy(txtEmail);
    row->addWidget(lblEmail);
    row->addWidget(txtEmail, 1);
    ge->addLayout(row);
    chkErrorInfo = NewCheck(grpErrors, u"chkErrorInfo"_s,
                            u"Display dialog to enter what you were doing during the error to help fix it (recommended)"_s);
    ge->addWidget(chkErrorInfo);
    v->addWidget(grpErrors);
    connect(chkAutoSendBugReport, &QCheckBox::toggled, this, [this] { ApplyEnables(); });
    connect(chkAutoSendBugReport, &QCheckBox::clicked, this, [this](bool on) { chkAutoSendBugReportClick(on); });
    // Leads the focus changes of the box through eventFilter, which checks the address when the
    // reader moves on to another control.
    txtEmail->installEventFilter(this);

    grpOther = NewGroup(page, u"grpOther"_s, u"Other options"_s);
    auto* go = new QVBoxLayout(grpOther);
    chkUseAllModsInCompact =
        NewCheck(grpOther, u"chkUseAllModsInCompact"_s,
                 u"When running in compact mode, use also all modules installed in target computer"_s);
    go->addWidget(chkUseAllModsInCompact);
    // The Greek keyboard switch has no counterpart on this desktop: the box
    // stays hidden and only keeps its value.
    chkGrkKeyb = NewCheck(grpOther, u"chkGrkKeyb"_s, u"Greek keyboard"_s);
    chkGrkKeyb->hide();
    go->addWidget(chkGrkKeyb);
    v->addWidget(grpOther);
    v->addStretch(1);
}

void TfrmClipViewOptions::BuildClip(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    // The bounds 1 and 10000 appear again in loadFromIniFile; a change here has to be made there
    // too.
    edtMaxSize = NewSpin(page, u"edtMaxSize"_s, 1, 10000, 10);
    auto* lblMaxSize = NewLabel(page, u"lblMaxSize"_s, u"Maximum clipboard text size to parse (KB):"_s, true);
    lblMaxSize->setBuddy(edtMaxSize);
    grid->addWidget(lblMaxSize, 0, 0);
    grid->addWidget(edtMaxSize, 0, 1, Qt::AlignLeft);
    cmbVol = new QComboBox(page);
    cmbVol->setObjectName(u"cmbVol"_s);
    // The width follows the minimum length set below and not the longest entry, so a Bible with a
    // long description does not widen the tab.
    cmbVol->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbVol->setMinimumContentsLength(24);
    auto* lblVol = NewLabel(page, u"lblVol"_s, u"Bible text to show:"_s, true);
    lblVol->setBuddy(cmbVol);
    grid->addWidget(lblVol, 1, 0);
    grid->addWidget(cmbVol, 1, 1);
    cmbPlacement = new QComboBox(page);
    cmbPlacement->setObjectName(u"cmbPlacement"_s);
    // The position in this list is the stored value, so the order must stay as it is. A further
    // entry belongs at the end, and the upper bound 5 used in loadFromIniFile has to grow with it.
    cmbPlacement->addItems({u"Lower right corner"_s, u"Lower left corner"_s, u"Upper right corner"_s,
                            u"Upper left corner"_s, u"Current position of mouse"_s, u"Previous position"_s});
    auto* lblPlacement = NewLabel(page, u"lblPlacement"_s, u"Window placement:"_s, true);
    lblPlacement->setBuddy(cmbPlacement);
    grid->addWidget(lblPlacement, 2, 0);
    grid->addWidget(cmbPlacement, 2, 1);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);

    auto* row = new QHBoxLayout;
    chkAutoClose = NewCheck(page, u"chkAutoClose"_s, u"Auto close clipboard monitor window after "_s);
    edtSeconds = NewSpin(page, u"edtSeconds"_s, 3, 200);
    lblSeconds = NewLabel(page, u"lblSeconds"_s, u"seconds"_s);
    row->addWidget(chkAutoClose);
    row->addWidget(edtSeconds);
    row->addWidget(lblSeconds);
    row->addStretch(1);
    v->addLayout(row);
    chkCancelOnMouse = NewCheck(page, u"chkCancelOnMouse"_s, u"Cancel auto close if mouse hovers over window"_s);
    chkCloseOnMouse = NewCheck(page, u"chkCloseOnMouse"_s,
                               u"Auto close window on mouse movement (pressing the Ctrl key cancels closing)"_s);
    chkRegisterHotKey =
        NewCheck(page, u"chkRegisterHotKey"_s,
                 u"Register CTRL+SHIFT+V global hotkey to paste back to clipboard verse text"_s);
    chkDisable = NewCheck(page, u"chkDisable"_s, u"Disable clipboard monitoring"_s);
    chkDisableCMTemporarily =
        NewCheck(page, u"chkDisableCMTemporarily"_s,
                 u"Disable temporarily clipboard monitoring for content copied from within Quorvel "
                 "(revert behavior with SHIFT)"_s);
    chkRegisterForceCMHotKey = NewCheck(page, u"chkRegisterForceCMHotKey"_s,
                                        u"Register CTRL+SHIFT+P global hotkey to parse the clipboard on demand"_s);
    for (QCheckBox* c : {chkCancelOnMouse, chkCloseOnMouse, chkRegisterHotKey, chkDisable, chkDisableCMTemporarily,
                         chkRegisterForceCMHotKey})
        v->addWidget(c);
    v->addStretch(1);
    connect(chkAutoClose, &QCheckBox::toggled, this, [this] { ApplyEnables(); });
    // Only the reader's click asks; setting the box by program does not.
    connect(chkDisable, &QCheckBox::clicked, this, [this](bool on) { chkDisableClick(on); });
}

void TfrmClipViewOptions::BuildBibleView(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    fmBibles = new TfmBibleTexts(page);
    fmBibles->setObjectName(u"fmBibles"_s);
    fmBibles->setMinimumHeight(260);
    v->addWidget(fmBibles, 1);
    auto* row = new QHBoxLayout;
    chkSaveOrder = NewCheck(page, u"chkSaveOrder"_s, u"Save order of texts"_s);
    // Points up at the list's move buttons while they are enabled.
    arrowSaveOrder = NewLabel(page, u"arrowSaveOrder"_s, QString());
    arrowSaveOrder->setPixmap(style()->standardIcon(QStyle::SP_ArrowUp).pixmap(16, 16));
    // Starts hidden; ApplyEnables shows it together with enabling the move buttons.
    arrowSaveOrder->hide();
    row->addWidget(arrowSaveOrder);
    row->addWidget(chkSaveOrder);
    row->addStretch(1);
    v->addLayout(row);
    connect(chkSaveOrder, &QCheckBox::toggled, this, [this] { ApplyEnables(); });
}

void TfrmClipViewOptions::BuildBookView(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    // One row of the tab. The font, plus and color fields are references to the form's member
    // pointers, so assigning through a row in the loop sets the member itself, even though the
    // rows are const.
    struct TRow {
        const char* label;
        const char* caption;
        TSpTbxFontComboBoxEx*& font;
        const char* fontName;
        QSpinBox*& plus;
        const char* plusName;
        TQvColorButton*& color;
        const char* colorName;
    };
    // The place in this table is the row in the grid. The two check boxes added after the loop
    // name rows 2 and 4 by number, the book view font and the page number font, so a row inserted
    // before them shifts what they stand beside.
    const TRow rows[] = {
        {"lblGreekFont", "Default Greek font:", cmbGreekFont, "cmbGreekFont", defGRplus, "defGRplus", clrGreekFont,
         "clrGreekFont"},
        {"lblHebrewFont", "Default Hebrew font:", cmbHebrewFont, "cmbHebrewFont", defHEBplus, "defHEBplus",
         clrHebrewFont, "clrHebrewFont"},
        {"lblStudyFont", "Default book view font:", cmbStudyFont, "cmbStudyFont", defplus, "defplus", clrStudyFont,
         "clrStudyFont"},
        {"lblLinkFont", "Default book link font:", cmbLinkFont, "cmbLinkFont", defLinkplus, "defLinkplus", clrLinkFont,
         "clrLinkFont"},
        {"lblPageFont", "Default book page number font:", cmbPageFont, "cmbPageFont", defPageplus, "defPageplus",
         clrPageFont, "clrPageFont"},
    };
    int r = 0;
    for (const TRow& row : rows) {
        auto* lbl = NewLabel(page, QString::fromLatin1(row.label), QString::fromLatin1(row.caption));
        row.font = new TSpTbxFontComboBoxEx(page);
        row.font->setObjectName(QString::fromLatin1(row.fontName));
        // Narrow enough that the rows fit the smallest dialog without a
        // horizontal scroll bar; the column takes any further width.
        row.font->setMinimumWidth(120);
        row.plus = NewSpin(page, QString::fromLatin1(row.plusName), kFontPlusMin, kFontPlusMax);
        row.plus->setMaximumWidth(90);
        row.color = NewColor(page, QString::fromLatin1(row.colorName));
        grid->addWidget(lbl, r, 0);
        grid->addWidget(row.font, r, 1);
        grid->addWidget(row.plus, r, 2);
        grid->addWidget(row.color, r, 3);
        row.font->OnFontChanged = [this](TSpTbxFontComboBoxEx*, const QString&) { BookViewChanged(); };
        // Typing in the font box's edit field counts as a change too, not just a font reported
        // through OnFontChanged.
        connect(row.font->Edit(), &QLineEdit::textEdited, this, [this] { BookViewChanged(); });
        // valueChanged also comes when loading sets the box; BookViewChanged ignores it then,
        // because FLoading is set.
        connect(row.plus, &QSpinBox::valueChanged, this, [this] { BookViewChanged(); });
        row.color->OnChange = [this](TQvColorButton*) { BookViewChanged(); };
        ++r;
    }
    chkStudyFontSkin = NewCheck(page, u"chkStudyFontSkin"_s, u"Skin Color"_s);
    chkPageFont = NewCheck(page, u"chkPageFont"_s, u"Show"_s);
    grid->addWidget(chkStudyFontSkin, 2, 4);
    grid->addWidget(chkPageFont, 4, 4);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    chkBookIdxonStartup = NewCheck(page, u"chkBookIdxonStartup"_s, u"Book Indexing on Startup"_s);
    chkBckBookIndexing = NewCheck(page, u"chkBckBookIndexing"_s, u"Background Book Search Indexing Only"_s);
    v->addWidget(chkBookIdxonStartup);
    v->addWidget(chkBckBookIndexing);
    auto* row = new QHBoxLayout;
    cmdResetIdxErrList = new QPushButton(u"Reset Index Error List"_s, page);
    cmdResetIdxErrList->setObjectName(u"cmdResetIdxErrList"_s);
    row->addWidget(cmdResetIdxErrList);
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
    // These boxes raise the book view flag and may also switch other controls: the skin box turns
    // off the colour button beside it, and the startup box governs the background box.
    for (QCheckBox* c : {chkStudyFontSkin, chkPageFont, chkBookIdxonStartup, chkBckBookIndexing})
        connect(c, &QCheckBox::toggled, this, [this] {
            BookViewChanged();
            ApplyEnables();
        });
    connect(cmdResetIdxErrList, &QPushButton::clicked, this, [this] { cmdResetIdxErrListClick(); });
}

void TfrmClipViewOptions::BuildLayout(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* groups = new QHBoxLayout;
    // Works like the row table of the book view tab: the references let the loop fill the members,
    // so a group is added with one entry here, besides its loading, saving and enabling.
    struct TGroup {
        const char* name;
        const char* caption;
        TQvColorButton*& back;
        const char* backName;
        TQvColorButton*& font;
        const char* fontName;
        QCheckBox*& skin;
        const char* skinName;
    };
    const TGroup defs[] = {
        {"grpBibleTree", "Bible Tree", clrBibleTreeBack, "clrBibleTreeBack", clrBibleTreeFont, "clrBibleTreeFont",
         chkBibleTreeSkin, "chkBibleTreeSkin"},
        {"grpBibleSearch", "Bible Search", clrBibleSearchBack, "clrBibleSearchBack", clrBibleSearchFont,
         "clrBibleSearchFont", chkBibleSearchSkin, "chkBibleSearchSkin"},
        {"grpBookSearch", "Book Search", clrBookSearchBack, "clrBookSearchBack", clrBookSearchFont,
         "clrBookSearchFont", chkBookSearchSkin, "chkBookSearchSkin"},
    };
    for (const TGroup& d : defs) {
        QGroupBox* g = NewGroup(page, QString::fromLatin1(d.name), QString::fromLatin1(d.caption));
        auto* grid = new QGridLayout(g);
        d.back = NewColor(g, QString::fromLatin1(d.backName));
        d.font = NewColor(g, QString::fromLatin1(d.fontName));
        d.skin = NewCheck(g, QString::fromLatin1(d.skinName), u"Skin Color"_s);
        grid->addWidget(NewLabel(g, QString::fromLatin1(d.backName) + u"Label"_s, u"Background:"_s), 0, 0);
        grid->addWidget(d.back, 0, 1);
        grid->addWidget(NewLabel(g, QString::fromLatin1(d.fontName) + u"Label"_s, u"Font:"_s), 1, 0);
        grid->addWidget(d.font, 1, 1);
        grid->addWidget(d.skin, 2, 0, 1, 2);
        groups->addWidget(g);
        // The buttons are sorted into backgrounds and fonts because each kind shares one list of
        // recent colours. eventFilter and LayoutColorChanged use these two lists to tell the kinds
        // apart.
        FBackButtons.push_back(d.back);
        FFontButtons.push_back(d.font);
        connect(d.skin, &QCheckBox::toggled, this, [this] { ApplyEnables(); });
    }
    v->addLayout(groups);
    for (TQvColorButton* b : FBackButtons) {
        // The filter sits on the inner push button, since that is the widget that receives the
        // mouse press. It lets eventFilter hand over the recent colours before the press is acted
        // on.
        b->Button()->installEventFilter(this);
        b->OnChange = [this](TQvColorButton* s) { LayoutColorChanged(s); };
    }
    for (TQvColorButton* b : FFontButtons) {
        b->Button()->installEventFilter(this);
        b->OnChange = [this](TQvColorButton* s) { LayoutColorChanged(s); };
    }

    auto* grid = new QGridLayout;
    splitterSize = NewSpin(page, u"splitterSize"_s, 0, 100);
    auto* lblSplitter = NewLabel(page, u"lblSplitterSize"_s, u"Dock Splitter Size:"_s);
    lblSplitter->setBuddy(splitterSize);
    grid->addWidget(lblSplitter, 0, 0);
    grid->addWidget(splitterSize, 0, 1, Qt::AlignLeft);
    // Stays empty here. Its entries depend on a setting in the store, so loadFromIniFile fills it
    // each time.
    cmbHighDPI = new QComboBox(page);
    cmbHighDPI->setObjectName(u"cmbHighDPI"_s);
    auto* lblHighDPI = NewLabel(page, u"lblHighDPI"_s, u"High DPI Setting:"_s);
    lblHighDPI->setBuddy(cmbHighDPI);
    grid->addWidget(lblHighDPI, 1, 0);
    grid->addWidget(cmbHighDPI, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    chkPopupDarken = NewCheck(page, u"chkPopupDarken"_s, u"Gradient Background in Popup"_s);
    grid->addWidget(chkPopupDarken, 0, 2, Qt::AlignRight);
    v->addLayout(grid);

    vtHLCLRs = new THighlightColorsList(page);
    vtHLCLRs->setObjectName(u"vtHLCLRs"_s);
    vtHLCLRs->setMinimumHeight(150);
    v->addWidget(vtHLCLRs, 1);
    auto* row = new QHBoxLayout;
    chkHLUnderline = NewCheck(page, u"chkHLUnderline"_s, u"Suppress Underline highlights"_s);
    cmdManSaveConfig = new QPushButton(u"Save Config Manually"_s, page);
    cmdManSaveConfig->setObjectName(u"cmdManSaveConfig"_s);
    row->addWidget(chkHLUnderline);
    row->addStretch(1);
    row->addWidget(cmdManSaveConfig);
    v->addLayout(row);
    connect(cmdManSaveConfig, &QPushButton::clicked, this, [this] { cmdManSaveConfigClick(); });
}

void TfrmClipViewOptions::BuildProofing(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    chkLiveSpelling = NewCheck(page, u"chkLiveSpelling"_s, u"Check spelling as you type"_s);
    chkSpellIgnoreUppercase = NewCheck(page, u"chkSpellIgnoreUppercase"_s, u"Ignore words in UPPERCASE"_s);
    chkSpellIgnoreLinks = NewCheck(page, u"chkSpellIgnoreLinks"_s, u"Ignore links"_s);
    chkSpellIgnoreWordsWithNumber =
        NewCheck(page, u"chkSpellIgnoreWordsWithNumber"_s, u"Ignore words with numbers"_s);
    for (QCheckBox* c : {chkLiveSpelling, chkSpellIgnoreUppercase, chkSpellIgnoreLinks, chkSpellIgnoreWordsWithNumber})
        v->addWidget(c);
    auto* row = new QHBoxLayout;
    auto* lblUnderline = NewLabel(page, u"lblSpellUnderline"_s,
                                  u"Use this color for curly underline for mispelled words:"_s, true);
    clrSpellUnderline = NewColor(page, u"clrSpellUnderline"_s);
    row->addWidget(lblUnderline);
    row->addSpacing(5);
    row->addWidget(clrSpellUnderline);
    row->addStretch(1);
    v->addLayout(row);

    row = new QHBoxLayout;
    auto* lblCustom = NewLabel(page, u"lblCustomSpellDct"_s, u"Custom dictionary:"_s);
    txtCustomSpellDct = new QLineEdit(page);
    txtCustomSpellDct->setObjectName(u"txtCustomSpellDct"_s);
    lblCustom->setBuddy(txtCustomSpellDct);
    cmdOpenFolder = new QPushButton(u"Browse"_s, page);
    cmdOpenFolder->setObjectName(u"cmdOpenFolder"_s);
    row->addWidget(lblCustom);
    row->addWidget(txtCustomSpellDct, 1);
    row->addWidget(cmdOpenFolder);
    v->addLayout(row);
    connect(cmdOpenFolder, &QPushButton::clicked, this, [this] {
        const QString name = AskCustomDctPath(this);
        // An empty answer means no file was chosen, and the present text stays. The choice only
        // reaches the box here; it is checked and stored on OK.
        if (!name.isEmpty())
            txtCustomSpellDct->setText(name);
    });

    v->addWidget(NewLabel(page, u"lblSpellDcts"_s, u"Available dictionaries:"_s));
    lstSpellDcts = new TSpellDctsList(page);
    lstSpellDcts->setObjectName(u"lstSpellDcts"_s);
    lstSpellDcts->setMinimumHeight(100);
    v->addWidget(lstSpellDcts, 1);
    lblSpellDctsLink = NewLinkLabel(page, u"lblSpellDctsLink"_s, u"Click here to get dictionaries in more languages"_s);
    v->addWidget(lblSpellDctsLink);
    connect(lblSpellDctsLink, &QLabel::linkActivated, this,
            [this] { ShowMessageW(_rcw(u"rc_spell_more_dictionaries"_s), MB_OK | MB_ICONINFORMATION, this); });
    lblSpellDisabled = NewLabel(page, u"lblSpellDisabled"_s, u"Spelling is disabled!"_s);
    lblSpellDisabled->setStyleSheet(u"color: red; font-weight: bold;"_s);
    // Shown by loadFromIniFile when it finds that spelling is not active.
    lblSpellDisabled->hide();
    v->addWidget(lblSpellDisabled);
}

void TfrmClipViewOptions::BuildAdvanced(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    QGroupBox* gBook = NewGroup(page, u"grpBookViewSpecific"_s, u"Book view specific"_s);
    auto* gb = new QVBoxLayout(gBook);
    chkBkvWantTabs = NewCheck(gBook, u"chkBkvWantTabs"_s,
                              u"Use the TAB key to insert tabs instead of navigating through the program controls"_s);
    chkShowBookViewHints =
        NewCheck(gBook, u"chkShowBookViewHints"_s, u"Show hints when hovering over book view module tabs"_s);
    gb->addWidget(chkBkvWantTabs);
    gb->addWidget(chkShowBookViewHints);
    v->addWidget(gBook);

    QGroupBox* gBible = NewGroup(page, u"grpBibleViewSpecific"_s, u"Bible view specific"_s);
    auto* gbb = new QVBoxLayout(gBible);
    gbb->addWidget(NewLabel(gBible, u"lblVRefLogic"_s, u"Verse reference popups use"_s, true));
    // This button and the next have the same parent, which makes them exclude each other. One
    // stored value is therefore enough: saving looks at the reverse button alone.
    chkBVNormalVRefLogic =
        NewRadio(gBible, u"chkBVNormalVRefLogic"_s,
                 u"the Default Bible module to display the verse text, or the Active one if CTRL or ALT is pressed"_s);
    chkBVReverseVRefLogic =
        NewRadio(gBible, u"chkBVReverseVRefLogic"_s,
                 u"the Active Bible module to display the verse text, or the Default if CTRL or ALT is pressed"_s);
    gbb->addWidget(chkBVNormalVRefLogic);
    gbb->addWidget(chkBVReverseVRefLogic);
    auto* row = new QHBoxLayout;
    auto* lblExtra = NewLabel(gBible, u"lblVRefsExtraBibles"_s, u"Additional translations in verse popups:"_s);
    lblVRefsChooseBibles = NewLinkLabel(gBible, u"lblVRefsChooseBibles"_s, u"Choose Bibles..."_s);
    row->addWidget(lblExtra);
    row->addSpacing(5);
    row->addWidget(lblVRefsChooseBibles);
    row->addStretch(1);
    gbb->addLayout(row);
    chkExtraBiblesAltCtrl =
        NewCheck(gBible, u"chkExtraBiblesAltCtrl"_s, u"Only display additional translations when SHIFT is pressed"_s);
    chkShowBibleViewHints =
        NewCheck(gBible, u"chkShowBibleViewHints"_s, u"Show hints when hovering over Bible view module tabs"_s);
    gbb->addWidget(chkExtraBiblesAltCtrl);
    gbb->addWidget(chkShowBibleViewHints);
    v->addWidget(gBible);
    FPopupBibles = new TPopupBiblesChooser(lblVRefsChooseBibles, this);
    connect(lblVRefsChooseBibles, &QLabel::linkActivated, this, [this] {
        // The store is handed over before each opening, so the chooser works on the one in force
        // now. Its choices are saved with the other settings in saveToIniFile.
        FPopupBibles->SetIni(Ini());
        FPopupBibles->ShowPopup();
    });

    QGroupBox* gGlobal = NewGroup(page, u"grpGlobal"_s, u"Global"_s);
    auto* gg = new QVBoxLayout(gGlobal);
    chkKeepFocusOnInputbox = NewCheck(gGlobal, u"chkKeepFocusOnInputbox"_s,
                                      u"Keep the focus on the current input box after pressing 'Enter' to execute command"_s);
    chkShowHints = NewCheck(gGlobal, u"chkShowHints"_s, u"Show help tips"_s);
    chkPopupStrong = NewCheck(gGlobal, u"chkPopupStrong"_s, u"Turn off Strongs in Verse Reference Popups"_s);
    chkPopupMorph = NewCheck(gGlobal, u"chkPopupMorph"_s, u"Turn off Morphology in Verse Reference Popups"_s);
    chkPopupLemma = NewCheck(gGlobal, u"chkPopupLemma"_s, u"Turn off Lemma in Verse Reference Popups"_s);
    chkPopupLemmaTransl = NewCheck(gGlobal, u"chkPopupLemmaTransl"_s,
                                   u"Turn off Lemma Transliteration in Verse Reference Popups"_s);
    chkPopupOrgWordTransl = NewCheck(gGlobal, u"chkPopupOrgWordTransl"_s,
                                     u"Turn off Original Word Transliteration in Verse Reference Popups"_s);
    chkPopupGloss = NewCheck(gGlobal, u"chkPopupGloss"_s, u"Turn off Gloss in Verse Reference Popups"_s);
    for (QCheckBox* c : {chkKeepFocusOnInputbox, chkShowHints, chkPopupStrong, chkPopupMorph, chkPopupLemma,
                         chkPopupLemmaTransl, chkPopupOrgWordTransl, chkPopupGloss})
        gg->addWidget(c);
    v->addWidget(gGlobal);
    v->addStretch(1);
}

void TfrmClipViewOptions::BuildAssociations(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    QGroupBox* g = NewGroup(page, u"grpAssociations"_s, u"Assocations:"_s);
    auto* gv = new QVBoxLayout(g);
    lstExts = new TFileTypesList(g);
    lstExts->setObjectName(u"lstExts"_s);
    gv->addWidget(lstExts, 1);
    auto* row = new QHBoxLayout;
    cmdExtsSelectAll = new QPushButton(u"Select all"_s, g);
    cmdExtsSelectAll->setObjectName(u"cmdExtsSelectAll"_s);
    // The fixed size keeps the layout from stretching the button; polTrAfterTranslate sets the
    // minimum width that the translated caption needs.
    cmdExtsSelectAll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(cmdExtsSelectAll);
    row->addStretch(1);
    gv->addLayout(row);
    lblAssocTip = NewLabel(g, u"lblAssocTip"_s,
                           u"Checked file types open with this program. Unchecking a type does not remove its "
                           "registration."_s,
                           true);
    gv->addWidget(lblAssocTip);
    v->addWidget(g, 1);
    connect(cmdExtsSelectAll, &QPushButton::clicked, this, [this] { lstExts->SelectAll(); });
}

void TfrmClipViewOptions::polTrAfterTranslate()
{
    // The e-mail box shows what its label asks for.
    QString hint = lblEmail->text();
    // Turns the label's caption into a hint: the marks of shortcut letters go, and then one
    // closing colon. "Contact email (optional):" becomes "Contact email (optional)".
    hint.remove(u'&');
    if (hint.endsWith(u':'))
        hint.chop(1);
    txtEmail->setPlaceholderText(hint);
    txtEmail->setToolTip(lblEmail->toolTip());
    // The 20 pixels are room around the caption. The width is measured again after each
    // translation, because the caption's length changes with the language.
    cmdExtsSelectAll->setMinimumWidth(cmdExtsSelectAll->fontMetrics().horizontalAdvance(cmdExtsSelectAll->text()) + 20);
}

// ---- Showing ----

void TfrmClipViewOptions::SelectVolume(TVolume* vol) { FSelectedVol = vol; }

// Brings the tab with this object name to the front, ignoring case. Returns false, leaving the
// current tab as it is, when there is no such tab or when it is hidden, as the file associations
// may be.
bool TfrmClipViewOptions::SetActiveTab(const QString& name)
{
    for (int i = 0; i < pgcOptions->count(); ++i) {
        if (pgcOptions->widget(i)->objectName().compare(name, Qt::CaseInsensitive) == 0) {
            if (!pgcOptions->isTabVisible(i))
                return false;
            pgcOptions->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QString TfrmClipViewOptions::ActiveTabName() const
{
    // Gives the name in the form SetActiveTab takes, so a caller can note the tab and return to it
    // later.
    return pgcOptions->currentWidget() ? pgcOptions->currentWidget()->objectName() : QString();
}

void TfrmClipViewOptions::showEvent(QShowEvent* e)
{
    TQVForm::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Loading then would throw away what the reader has changed but not yet confirmed.
    if (!e->spontaneous())
        FormShow();
}

void TfrmClipViewOptions::FormShow()
{
    // Both flags describe one showing of the dialog. If they were not reset, a change cancelled
    // earlier would make the next OK refresh the views for nothing.
    m_bibleOrderOrVisibilityChanged = false;
    m_bookViewChanged = false;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor puts the cursor back on every way out of the block, an exception from
        // loading included.
        struct TRestore {
            ~TRestore() { QApplication::restoreOverrideCursor(); }
        } restore;
        // The Bible list is filled here and not in loadFromIniFile, so Cancel does not rebuild its
        // rows; the next showing does. It comes before loading, because the ApplyEnables at the
        // end of loading then has the last word on the move buttons.
        if (g_volMgr)
            fmBibles->populate(g_volMgr->allVolumes(), g_volMgr->DefaultVolume());
        loadFromIniFile();
    }
    // A volume chosen through SelectVolume before the dialog is shown. It can be selected only now
    // that the rows exist, and it is cleared after one use so that the next showing does not jump
    // to it again.
    if (FSelectedVol) {
        fmBibles->SelectVolume(FSelectedVol);
        FSelectedVol = nullptr;
    }
    if (TMemIniFile* ini = Ini()) {
        // The recent colours are kept as one comma-separated text for each kind. They are read
        // afresh at each showing; a missing key gives an empty text.
        FBackLastUsedColors = FromCommaText(ini->ReadString(kGen, u"layout.backcolor.recent"_s, QString()));
        FFontLastUsedColors = FromCommaText(ini->ReadString(kGen, u"layout.fontcolor.recent"_s, QString()));
    }
    // Loading ends with the same call, but returns early when there is no store; the marks are
    // then cleared here.
    lstExts->ClearChanged();
    SetColorDefaults();
    // The button can be pressed only while there are errors to forget; without a module manager it
    // stays disabled.
    cmdResetIdxErrList->setEnabled(gModules && gModules->GetIdxErrListCnt() > 0);
}

void TfrmClipViewOptions::SetColorDefaults()
{
    // Pairs each colour button with its default. loadFromIniFile falls back on the same constants,
    // so a colour missing from the store shows as the default colour.
    const std::pair<TQvColorButton*, TColor> defaults[] = {
        {clrGreekFont, kGreekFontColor},     {clrHebrewFont, kHebrewFontColor},     {clrStudyFont, kStudyFontColor},
        {clrLinkFont, kLinkFontColor},       {clrPageFont, kPageFontColor},         {clrBibleTreeBack, kBibleTreeBack},
        {clrBibleSearchBack, kBibleSearchBack}, {clrBookSearchBack, kBookSearchBack}, {clrBibleTreeFont, kBibleTreeFont},
        {clrBibleSearchFont, kBibleSearchFont}, {clrBookSearchFont, kBookSearchFont}, {clrSpellUnderline, kSpellUnderline},
    };
    for (const auto& [b, c] : defaults)
        b->SetColorDefault(c);
}

void TfrmClipViewOptions::ApplyEnables()
{
    // This method only reads check boxes and sets the state of other controls, so it can be run at
    // any time and as often as wanted. A dependent control keeps its value while it is disabled,
    // and saving still writes it.
    chkAutoStartMinimized->setEnabled(chkAutoStart->isChecked());
    edtSeconds->setEnabled(chkAutoClose->isChecked());
    lblSeconds->setEnabled(chkAutoClose->isChecked());
    chkCancelOnMouse->setEnabled(chkAutoClose->isChecked());
    const bool send = chkAutoSendBugReport->isChecked();
    lblEmail->setEnabled(send);
    txtEmail->setEnabled(send);
    chkErrorInfo->setEnabled(send);
    chkBckBookIndexing->setEnabled(chkBookIdxonStartup->isChecked());
    // With the skin's colour chosen, the reader's own colour has no say, so its button is
    // disabled. The same goes for the three pairs of colours below.
    clrStudyFont->setEnabled(!chkStudyFontSkin->isChecked());
    clrBibleTreeBack->setEnabled(!chkBibleTreeSkin->isChecked());
    clrBibleTreeFont->setEnabled(!chkBibleTreeSkin->isChecked());
    clrBibleSearchBack->setEnabled(!chkBibleSearchSkin->isChecked());
    clrBibleSearchFont->setEnabled(!chkBibleSearchSkin->isChecked());
    clrBookSearchBack->setEnabled(!chkBookSearchSkin->isChecked());
    clrBookSearchFont->setEnabled(!chkBookSearchSkin->isChecked());
    // Moving rows makes sense only while the order is going to be saved, so one box governs both
    // move actions and the arrow that points to them.
    const bool order = chkSaveOrder->isChecked();
    fmBibles->actUp->setEnabled(order);
    fmBibles->actDown->setEnabled(order);
    arrowSaveOrder->setVisible(order);
}

void TfrmClipViewOptions::FillClipVolumes()
{
    cmbVol->clear();
    // Holds the titles of the volumes in the order of the combo box, without its first two
    // entries: the entry at index i + 2 belongs to FClipVolTitles[i]. Loading and saving both
    // count on this offset of 2.
    FClipVolTitles.clear();
    cmbVol->addItem(u"Default"_s);
    cmbVol->addItem(u"Current Bible text"_s);
    if (!g_volMgr)
        return;
    for (TVolume* vol : g_volMgr->volumes()) {
        // The reader sees the description, while the title is what gets stored. Both lists must
        // grow in the same pass to stay aligned.
        cmbVol->addItem(vol->Description);
        FClipVolTitles << vol->Title;
    }
}

// ---- Loading and saving ----

void TfrmClipViewOptions::loadFromIniFile()
{
    // Copies each setting from the store into its control, with a default for a missing key. Used
    // at each showing and again by reject, so it must set a control whatever state it was left in.
    TMemIniFile* ini = Ini();
    if (!ini)
        return;
    // While this is set, BookViewChanged ignores the signals that the loading itself causes. The
    // guard below holds a reference to the flag and clears it on any way out.
    FLoading = true;
    struct TDone {
        bool& f;
        ~TDone() { f = false; }
    } done{FLoading};
    const QString programPath = ProgramPath();

    // Must come before the search below, which goes through the titles collected here. It also
    // picks up volumes added or removed since the last showing.
    FillClipVolumes();
    const QString text = ini->ReadString(kClip, u"text"_s, u"p:def"_s);
    int volIndex = 0;
    if (text == u"p:cur"_s) {
        volIndex = 1;
    } else if (text.size() > 2) {
        // A chosen Bible is stored as "b:" and its title, and mid(2) drops the two-character
        // prefix. If the title is found at position 3, entry 5 is selected. When no title matches,
        // as after a Bible was removed, the index stays 0, "Default".
        const QString title = text.mid(2);
        for (int i = 0; i < FClipVolTitles.size(); ++i)
            if (FClipVolTitles[i].compare(title, Qt::CaseInsensitive) == 0) {
                volIndex = i + 2;
                break;
            }
    }
    cmbVol->setCurrentIndex(volIndex);
    // Numbers from the store are clamped, since the file may hold anything. The bounds are those
    // of the box, so a stored 0 becomes 1.
    edtMaxSize->setValue(ClampInt(ini->ReadInteger(kClip, u"maxsize"_s, 100), 1, 10000));
    // The combo box has six entries, 0 to 5. A stored 9 becomes 5; passed on as it is, it would
    // leave the box without a selection.
    cmbPlacement->setCurrentIndex(ClampInt(ini->ReadInteger(kClip, u"placement"_s, 4), 0, 5));
    chkAutoClose->setChecked(ini->ReadBool(kClip, u"autoclose"_s, false));
    edtSeconds->setValue(ClampInt(ini->ReadInteger(kClip, u"seconds"_s, 20), 3, 200));
    chkCancelOnMouse->setChecked(ini->ReadBool(kClip, u"cancelonmouse"_s, true));
    chkCloseOnMouse->setChecked(ini->ReadBool(kClip, u"closeonmouse"_s, true));
    // clicked() is not raised by program: loading never asks.
    chkDisable->setChecked(ini->ReadBool(kClip, u"disable"_s, false));
    chkRegisterHotKey->setChecked(ini->ReadBool(kClip, u"hotkey"_s, true));
    chkRegisterForceCMHotKey->setChecked(ini->ReadBool(kClip, u"hotkey.parse"_s, false));
    chkDisableCMTemporarily->setChecked(ini->ReadBool(kClip, u"disable.temporarily"_s, true));
    chkAutoUpdateApp->setChecked(ini->ReadBool(kGen, u"check.for.updates"_s, true));
    chkForNewTitles->setChecked(ini->ReadBool(kGen, u"check.for.new.titles"_s, true));
    txtNewTitleLang->setText(ini->ReadString(kGen, u"check.for.new.titles.langs"_s, QString()));
    chkTrayIcon->setChecked(ini->ReadBool(kClip, u"trayicon"_s, false));
    chkGrkKeyb->setChecked(ini->ReadBool(kGen, u"grkeyb"_s, false));
    chkUseAllModsInCompact->setChecked(ini->ReadBool(kGen, u"use.all.mods.in.compact.mode"_s, false));
    chkMouseWheelActivate->setChecked(ini->ReadBool(kGen, u"wheel.scrolling.on.pointer"_s, true));
    FMuteInternetWarning = true;
    chkAutoSendBugReport->setChecked(ini->ReadBool(kGen, u"auto.send.bug.report"_s, false));
    chkErrorInfo->setChecked(ini->ReadBool(kGen, u"auto.send.bug.report.details"_s, false));
    txtEmail->setText(ini->ReadString(kGen, u"contact.email"_s, QString()));
    FMuteInternetWarning = false;

    // The font names are set as text; the defaults here apply to a missing key, not to a font that
    // is missing on this computer.
    cmbGreekFont->SetText(ini->ReadString(kGen, u"font.greek.name"_s, u"Gentium"_s));
    cmbHebrewFont->SetText(ini->ReadString(kGen, u"font.hebrew.name"_s, u"Cardo"_s));
    cmbStudyFont->SetText(ini->ReadString(kGen, u"font.study.name"_s, u"Tahoma"_s));
    cmbLinkFont->SetText(ini->ReadString(kGen, u"font.link.name"_s, u"Tahoma"_s));
    cmbPageFont->SetText(ini->ReadString(kGen, u"font.page.name"_s, u"Tahoma"_s));
    defGRplus->setValue(ClampInt(ini->ReadInteger(kGen, u"font.greek.plus"_s, 0), kFontPlusMin, kFontPlusMax));
    defHEBplus->setValue(ClampInt(ini->ReadInteger(kGen, u"font.hebrew.plus"_s, 0), kFontPlusMin, kFontPlusMax));
    defplus->setValue(ClampInt(ini->ReadInteger(kGen, u"font.study.plus"_s, 0), kFontPlusMin, kFontPlusMax));
    defLinkplus->setValue(ClampInt(ini->ReadInteger(kGen, u"font.link.plus"_s, 0), kFontPlusMin, kFontPlusMax));
    defPageplus->setValue(ClampInt(ini->ReadInteger(kGen, u"font.page.plus"_s, 0), kFontPlusMin, kFontPlusMax));
    clrGreekFont->SetColor(ini->ReadInteger(kGen, u"font.greek.color"_s, kGreekFontColor));
    clrHebrewFont->SetColor(ini->ReadInteger(kGen, u"font.hebrew.color"_s, kHebrewFontColor));
    clrStudyFont->SetColor(ini->ReadInteger(kGen, u"font.study.color"_s, kStudyFontColor));
    chkStudyFontSkin->setChecked(ini->ReadBool(kGen, u"font.color.study.skin"_s, false));
    clrLinkFont->SetColor(ini->ReadInteger(kGen, u"font.link.color"_s, kLinkFontColor));
    clrPageFont->SetColor(ini->ReadInteger(kGen, u"font.page.color"_s, kPageFontColor));
    chkPageFont->setChecked(ini->ReadBool(kGen, u"font.page.show"_s, true));
    clrBibleTreeBack->SetColor(ini->ReadInteger(kGen, u"Bible.tree.background.color"_s, kBibleTreeBack));
    clrBibleTreeFont->SetColor(ini->ReadInteger(kGen, u"Bible.tree.font.color"_s, kBibleTreeFont));
    chkBibleTreeSkin->setChecked(ini->ReadBool(kGen, u"Bible.tree.background.skin"_s, false));
    clrBibleSearchBack->SetColor(ini->ReadInteger(kGen, u"Bible.search.background.color"_s, kBibleSearchBack));
    clrBibleSearchFont->SetColor(ini->ReadInteger(kGen, u"Bible.search.font.color"_s, kBibleSearchFont));
    chkBibleSearchSkin->setChecked(ini->ReadBool(kGen, u"Bible.search.background.skin"_s, false));
    clrBookSearchBack->SetColor(ini->ReadInteger(kGen, u"Book.search.background.color"_s, kBookSearchBack));
    clrBookSearchFont->SetColor(ini->ReadInteger(kGen, u"Book.search.font.color"_s, kBookSearchFont));
    chkBookSearchSkin->setChecked(ini->ReadBool(kGen, u"Book.search.background.skin"_s, false));
    chkBookIdxonStartup->setChecked(ini->ReadBool(kGen, u"book_search_indexing_on_startup"_s, true));
    chkBckBookIndexing->setChecked(ini->ReadBool(kGen, u"background.book.indexing.only.v2"_s, false));
    splitterSize->setValue(ClampInt(ini->ReadInteger(kGen, u"splitter.size"_s, 2), 0, 100));
    chkPopupDarken->setChecked(ini->ReadBool(kGen, u"popup.darken"_s, false));

    // Refilled on each load, because the step below may have removed entries the last time.
    cmbHighDPI->clear();
    cmbHighDPI->addItems({u"Unaware"_s, u"System Aware"_s, u"Per Monitor Aware"_s, u"Per Monitor Aware v2"_s,
                          u"GDI Scaled"_s});
    int dpi = ini->ReadInteger(kGen, u"high.dpi.version"_s, 1);
    // Without this setting only the first two modes are offered, and a higher stored mode is shown
    // as 1: a stored 3 appears as "System Aware", and OK then stores 1. With the setting, 3
    // selects "Per Monitor Aware v2".
    if (!ini->ReadBool(kGen, u"high.dpi.all"_s, false)) {
        while (cmbHighDPI->count() > 2)
            cmbHighDPI->removeItem(cmbHighDPI->count() - 1);
        if (dpi >= 2)
            dpi = 1;
    }
    // Catches what is left: a negative number becomes 0, and with all five entries present a
    // stored 9 becomes 4.
    cmbHighDPI->setCurrentIndex(ClampInt(dpi, 0, cmbHighDPI->count() - 1));

    vtHLCLRs->Ini = ini;
    vtHLCLRs->LoadColors(ini);
    chkHLUnderline->setChecked(ini->ReadBool(kGen, u"suppress.search.results.underline"_s, true));

    // No entry: both boxes clear, so that a choice cancelled earlier is not
    // written by a later OK.
    const TAutoStartState autoStart = ReadAutoStart(programPath);
    chkAutoStart->setChecked(autoStart.exists && autoStart.start);
    chkAutoStartMinimized->setChecked(autoStart.exists && autoStart.minimized);

    chkBkvWantTabs->setChecked(ini->ReadBool(kGen, u"bookview.want.tabs"_s, true));
    // Each case checks its own button. Clearing the other one with setChecked(false) would not do,
    // as the checked button of an exclusive group cannot be unchecked that way.
    if (ini->ReadBool(kGen, u"reverse.bible.selection.logic"_s, false))
        chkBVReverseVRefLogic->setChecked(true);
    else
        chkBVNormalVRefLogic->setChecked(true);
    chkExtraBiblesAltCtrl->setChecked(ini->ReadBool(kGen, u"popup.extra.bibles.shift"_s, false));
    chkShowBibleViewHints->setChecked(ini->ReadBool(kGen, u"bibleview.show.tab.hints"_s, true));
    chkShowBookViewHints->setChecked(ini->ReadBool(kGen, u"bookview.show.tab.hints"_s, true));
    chkKeepFocusOnInputbox->setChecked(ini->ReadBool(kGen, u"keep.focus.on.inputbox"_s, false));
    chkShowHints->setChecked(ini->ReadBool(kGen, u"show.hints"_s, true));
    // Each box says the item is turned off.
    chkPopupLemma->setChecked(!ini->ReadBool(kGen, u"popup.lemma"_s, true));
    chkPopupLemmaTransl->setChecked(!ini->ReadBool(kGen, u"popup.lemtransl"_s, true));
    chkPopupMorph->setChecked(!ini->ReadBool(kGen, u"popup.morph"_s, true));
    chkPopupOrgWordTransl->setChecked(!ini->ReadBool(kGen, u"popup.orgtransl"_s, true));
    chkPopupStrong->setChecked(!ini->ReadBool(kGen, u"popup.strong"_s, true));
    chkPopupGloss->setChecked(!ini->ReadBool(kGen, u"popup.orggloss"_s, true));

    // The list is what the dictionary loader found; a run that has not
    // needed spelling yet looks now, for the next showing.
    WantSpell();
    // Comes after WantSpell, since the rows are taken from what the dictionary loader has found so
    // far.
    lstSpellDcts->Load(ini);
    lblSpellDisabled->setVisible(!SpellingActive());
    chkLiveSpelling->setChecked(ini->ReadBool(kGen, u"spell.live"_s, true));
    chkSpellIgnoreUppercase->setChecked(ini->ReadBool(kGen, u"spell.ignore.uppercase"_s, true));
    chkSpellIgnoreLinks->setChecked(ini->ReadBool(kGen, u"spell.ignore.links"_s, true));
    clrSpellUnderline->SetColor(ini->ReadInteger(kGen, u"spell.underline.color"_s, kSpellUnderline));
    chkSpellIgnoreWordsWithNumber->setChecked(ini->ReadBool(kGen, u"spell.ignore.words.with.numbers"_s, true));
    txtCustomSpellDct->setText(CustomDctPathShown(ini));

    lstExts->Load(programPath);
    // The check marks just loaded are not the reader's changes. Without this OK would find the
    // list changed and register the file types again.
    lstExts->ClearChanged();
    FPopupBibles->SetIni(ini);
    // One closing call brings all dependent controls in step. toggled() is not raised for a box
    // that already had the loaded value, so the signals alone would not be enough.
    ApplyEnables();
}

void TfrmClipViewOptions::saveToIniFile()
{
    // Writes each control back under the key it was loaded from. It makes no checks of its own;
    // cmdOKClick calls it after the Bible list, the address and the dictionary have passed.
    TMemIniFile* ini = Ini();
    if (!ini)
        return;
    // The reverse of the search in loadFromIniFile: 0 gives "p:def", 1 gives "p:cur", and 5 gives
    // "b:" with FClipVolTitles[3]. With no selection, or an index beyond the titles, "p:def" is
    // written.
    const int volIndex = cmbVol->currentIndex();
    QString text = u"p:def"_s;
    if (volIndex == 1)
        text = u"p:cur"_s;
    else if (volIndex >= 2 && volIndex - 2 < FClipVolTitles.size())
        text = u"b:"_s + FClipVolTitles[volIndex - 2];
    ini->WriteString(kClip, u"text"_s, text);
    ini->WriteInteger(kClip, u"maxsize"_s, SpinTextValue(edtMaxSize));
    // currentIndex() is -1 when nothing is selected; 0, the first entry, is stored then.
    ini->WriteInteger(kClip, u"Placement"_s, std::max(0, cmbPlacement->currentIndex()));
    ini->WriteBool(kClip, u"AutoClose"_s, chkAutoClose->isChecked());
    ini->WriteInteger(kClip, u"Seconds"_s, SpinTextValue(edtSeconds));
    ini->WriteBool(kClip, u"CancelOnMouse"_s, chkCancelOnMouse->isChecked());
    ini->WriteBool(kClip, u"CloseOnMouse"_s, chkCloseOnMouse->isChecked());
    ini->WriteBool(kClip, u"Disable"_s, chkDisable->isChecked());
    ini->WriteBool(kClip, u"hotkey"_s, chkRegisterHotKey->isChecked());
    ini->WriteBool(kClip, u"hotkey.parse"_s, chkRegisterForceCMHotKey->isChecked());
    ini->WriteBool(kClip, u"disable.temporarily"_s, chkDisableCMTemporarily->isChecked());
    ini->WriteBool(kGen, u"check.for.updates"_s, chkAutoUpdateApp->isChecked());
    ini->WriteBool(kGen, u"check.for.new.titles"_s, chkForNewTitles->isChecked());
    ini->WriteString(kGen, u"check.for.new.titles.langs"_s, txtNewTitleLang->text());
    ini->WriteBool(kClip, u"TrayIcon"_s, chkTrayIcon->isChecked());
    ini->WriteBool(kGen, u"grkeyb"_s, chkGrkKeyb->isChecked());
    ini->WriteBool(kGen, u"use.all.mods.in.compact.mode"_s, chkUseAllModsInCompact->isChecked());
    ini->WriteBool(kGen, u"wheel.scrolling.on.pointer"_s, chkMouseWheelActivate->isChecked());
    // The crash handler reads these when an error happens.
    ini->WriteBool(kGen, u"auto.send.bug.report"_s, chkAutoSendBugReport->isChecked());
    ini->WriteBool(kGen, u"auto.send.bug.report.details"_s, chkErrorInfo->isChecked());
    ini->WriteString(kGen, u"contact.email"_s, txtEmail->text());

    ini->WriteString(kGen, u"font.greek.name"_s, cmbGreekFont->Text());
    ini->WriteString(kGen, u"font.hebrew.name"_s, cmbHebrewFont->Text());
    ini->WriteString(kGen, u"font.study.name"_s, cmbStudyFont->Text());
    ini->WriteString(kGen, u"font.link.name"_s, cmbLinkFont->Text());
    ini->WriteString(kGen, u"font.page.name"_s, cmbPageFont->Text());
    ini->WriteInteger(kGen, u"font.greek.plus"_s, ClampInt(SpinTextValue(defGRplus), kFontPlusMin, kFontPlusMax));
    ini->WriteInteger(kGen, u"font.hebrew.plus"_s, ClampInt(SpinTextValue(defHEBplus), kFontPlusMin, kFontPlusMax));
    ini->WriteInteger(kGen, u"font.study.plus"_s, ClampInt(SpinTextValue(defplus), kFontPlusMin, kFontPlusMax));
    ini->WriteInteger(kGen, u"font.link.plus"_s, ClampInt(SpinTextValue(defLinkplus), kFontPlusMin, kFontPlusMax));
    ini->WriteInteger(kGen, u"font.page.plus"_s, ClampInt(SpinTextValue(defPageplus), kFontPlusMin, kFontPlusMax));
    ini->WriteInteger(kGen, u"font.greek.color"_s, clrGreekFont->Color());
    ini->WriteInteger(kGen, u"font.hebrew.color"_s, clrHebrewFont->Color());
    ini->WriteInteger(kGen, u"font.study.color"_s, clrStudyFont->Color());
    ini->WriteBool(kGen, u"font.color.study.skin"_s, chkStudyFontSkin->isChecked());
    ini->WriteInteger(kGen, u"font.link.color"_s, clrLinkFont->Color());
    ini->WriteInteger(kGen, u"font.page.color"_s, clrPageFont->Color());
    ini->WriteBool(kGen, u"font.page.show"_s, chkPageFont->isChecked());
    ini->WriteInteger(kGen, u"Bible.tree.background.color"_s, clrBibleTreeBack->Color());
    ini->WriteInteger(kGen, u"Bible.tree.font.color"_s, clrBibleTreeFont->Color());
    ini->WriteBool(kGen, u"Bible.tree.background.skin"_s, chkBibleTreeSkin->isChecked());
    ini->WriteInteger(kGen, u"Bible.search.background.color"_s, clrBibleSearchBack->Color());
    ini->WriteInteger(kGen, u"Bible.search.font.color"_s, clrBibleSearchFont->Color());
    ini->WriteBool(kGen, u"Bible.search.background.skin"_s, chkBibleSearchSkin->isChecked());
    ini->WriteInteger(kGen, u"Book.search.background.color"_s, clrBookSearchBack->Color());
    ini->WriteInteger(kGen, u"Book.search.font.color"_s, clrBookSearchFont->Color());
    ini->WriteBool(kGen, u"Book.search.background.skin"_s, chkBookSearchSkin->isChecked());
    ini->WriteBool(kGen, u"book_search_indexing_on_startup"_s, chkBookIdxonStartup->isChecked());
    ini->WriteBool(kGen, u"background.book.indexing.only.v2"_s, chkBckBookIndexing->isChecked());
    ini->WriteInteger(kGen, u"splitter.size"_s, splitterSize->value());
    ini->WriteBool(kGen, u"popup.darken"_s, chkPopupDarken->isChecked());
    // Stores the position in the list as shown. The shortened list drops entries from the end, so
    // the numbers 0 and 1 mean the same mode in both lists.
    ini->WriteInteger(kGen, u"high.dpi.version"_s, std::max(0, cmbHighDPI->currentIndex()));
    ini->WriteBool(kGen, u"suppress.search.results.underline"_s, chkHLUnderline->isChecked());
    ini->WriteBool(kGen, u"bookview.want.tabs"_s, chkBkvWantTabs->isChecked());
    ini->WriteBool(kGen, u"reverse.bible.selection.logic"_s, chkBVReverseVRefLogic->isChecked());
    ini->WriteBool(kGen, u"popup.extra.bibles.shift"_s, chkExtraBiblesAltCtrl->isChecked());
    ini->WriteBool(kGen, u"bibleview.show.tab.hints"_s, chkShowBibleViewHints->isChecked());
    ini->WriteBool(kGen, u"bookview.show.tab.hints"_s, chkShowBookViewHints->isChecked());
    ini->WriteBool(kGen, u"keep.focus.on.inputbox"_s, chkKeepFocusOnInputbox->isChecked());
    ini->WriteBool(kGen, u"show.hints"_s, chkShowHints->isChecked());

    // The lists, in this order.
    TMainReaderForm* mf = MainReaderForm;
    // Saves the names, fonts, visibility and order of the Bibles as the rows show them, and tells
    // the main window through the two callbacks about a renamed Bible or a changed font.
    const TBibleTextsSaved bibles = SaveBibleTexts(
        fmBibles->Rows(), chkSaveOrder->isChecked(), ini,
        [mf](TVolume* vol) {
            if (mf)
                mf->BV_OnVolumeRenamed(nullptr, vol);
        },
        [mf](TVolume* vol) {
            if (mf)
                mf->CF_BibleCustomFontChanged(vol);
        });
    // The flag is raised here but not lowered, and cmdOKClick reads it right after saving. The
    // reshuffle of the volumes is left to that method.
    if (bibles.orderOrVisibilityChanged)
        m_bibleOrderOrVisibilityChanged = true;
    vtHLCLRs->SaveColors(ini);
    // A failure here is told to the reader together with the path of the entry, and the remaining
    // settings are still written.
    if (!WriteAutoStart(ProgramPath(), chkAutoStart->isChecked(), chkAutoStartMinimized->isChecked()))
        ShowMessageW(_rcw(u"rc_autostart_failed"_s) + u"\n"_s + QDir::toNativeSeparators(AutoStartEntryPath()),
                     MB_OK | MB_ICONWARNING, this);
    // Turned round as in loading: the boxes say "turn off", the keys say "show". With the lemma
    // box checked, "popup.lemma" is stored as false.
    ini->WriteBool(kGen, u"popup.lemma"_s, !chkPopupLemma->isChecked());
    ini->WriteBool(kGen, u"popup.lemtransl"_s, !chkPopupLemmaTransl->isChecked());
    ini->WriteBool(kGen, u"popup.morph"_s, !chkPopupMorph->isChecked());
    ini->WriteBool(kGen, u"popup.orgtransl"_s, !chkPopupOrgWordTransl->isChecked());
    ini->WriteBool(kGen, u"popup.strong"_s, !chkPopupStrong->isChecked());
    ini->WriteBool(kGen, u"popup.orggloss"_s, !chkPopupGloss->isChecked());
    ini->WriteBool(kGen, u"spell.live"_s, chkLiveSpelling->isChecked());
    ini->WriteBool(kGen, u"spell.ignore.uppercase"_s, chkSpellIgnoreUppercase->isChecked());
    ini->WriteBool(kGen, u"spell.ignore.links"_s, chkSpellIgnoreLinks->isChecked());
    ini->WriteInteger(kGen, u"spell.underline.color"_s, clrSpellUnderline->Color());
    ini->WriteBool(kGen, u"spell.ignore.words.with.numbers"_s, chkSpellIgnoreWordsWithNumber->isChecked());
    SaveCustomDct(ini, txtCustomSpellDct->text());
    lstSpellDcts->Save(ini);
    FPopupBibles->Save(ini);

    // Comes last, so that the main window finds the whole set of new values in the store when it
    // applies them.
    if (mf)
        mf->ApplyOptionsIfNeeded();
}

// ---- OK and Cancel ----

bool TfrmClipViewOptions::IsValidEmail(const QString& text)
{
    // The address is optional, so an empty text counts as valid.
    if (text.isEmpty())
        return true;
    // Tests the whole text between ^ and $. The part after the "@" needs a dot with something on
    // both sides: mail.example.org passes there, localhost does not. The expression is static, so
    // it is compiled once and not at each check.
    static const QRegularExpression re(u"^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9_%+-]+\\.[a-zA-Z0-9_%+-.]+$"_s);
    return re.match(text).hasMatch();
}

bool TfrmClipViewOptions::CheckEmail()
{
    // Blanks around a pasted address are dropped, and the box gets the trimmed text, so that what
    // is checked is also what the reader sees and what is saved.
    const QString trimmed = txtEmail->text().trimmed();
    if (trimmed != txtEmail->text())
        txtEmail->setText(trimmed);
    if (IsValidEmail(trimmed))
        return true;
    // The box may be on another tab or scrolled out of sight: the reader
    // sees which box the message is about.
    SetActiveTab(u"tabGeneral"_s);
    // The current tab's page is the scroll area made by AddTab; asking for it works only after
    // SetActiveTab has brought the right tab forward.
    if (auto* scroll = qobject_cast<QScrollArea*>(pgcOptions->currentWidget()))
        scroll->ensureWidgetVisible(txtEmail);
    // The message takes the focus away from the box, and eventFilter would answer that with a
    // second check and a second message. The flag holds it back until the message is closed.
    FCheckingEmail = true;
    ShowMessageW(_rcw(u"rc_invalid_email"_s), MB_OK | MB_ICONWARNING, this);
    FCheckingEmail = false;
    // Given after the message is closed, so that the reader can correct the address straight away.
    txtEmail->setFocus();
    return false;
}

void TfrmClipViewOptions::cmdOKClick()
{
    // OK taken by its shortcut leaves the focus where it was: a number
    // typed into a box is taken (and brought into range) as leaving the box
    // would take it.
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        box->interpretText();
    // At least one Bible has to stay checked. Like the two checks that follow, this one returns
    // with the dialog open and before anything is written, so a refused OK leaves the store as it
    // was.
    if (fmBibles->getCheckCount() == 0) {
        ShowMessageW(_rcw(u"rc_sel_one_text"_s), MB_OK | MB_ICONWARNING, this);
        return;
    }
    // The address matters only while error reports may be sent; otherwise
    // the (disabled) box keeps what was stored and blocks nothing.
    if (chkAutoSendBugReport->isChecked() && !CheckEmail())
        return;
    // A custom dictionary that can hold no word list (a device that never
    // ends, a huge file) is refused with the reason, before anything is
    // saved, so the reader can choose another.
    if (const QString why = CustomDctBoxProblem(txtCustomSpellDct->text()); !why.isEmpty()) {
        SetActiveTab(u"tabProofing"_s);
        if (auto* scroll = qobject_cast<QScrollArea*>(pgcOptions->currentWidget()))
            scroll->ensureWidgetVisible(txtCustomSpellDct);
        ShowMessageW(why, MB_OK | MB_ICONWARNING, this);
        txtCustomSpellDct->setFocus();
        // Selects the whole path, so that typing or pasting replaces it.
        txtCustomSpellDct->selectAll();
        return;
    }
    // Registration is tried only when the reader has changed a mark in the list, not at every OK.
    if (lstExts->Changed()) {
        // A failed registration is told; the other settings are still saved.
        try {
            lstExts->RegisterIfChanged(ProgramPath());
        } catch (const EQvException& e) {
            ShowMessageW(e.Message(), MB_OK | MB_ICONWARNING, this);
        }
    }
    // Has to run before the tests below: it may raise m_bibleOrderOrVisibilityChanged, and the
    // main window reads the stored values when it is told of a change.
    saveToIniFile();
    TMainReaderForm* mf = MainReaderForm;
    if (m_bibleOrderOrVisibilityChanged) {
        // The volume manager takes over the new order first; the main window is told afterwards,
        // so that its views are refreshed from the reshuffled list.
        if (g_volMgr)
            g_volMgr->ReshuffleVolumes();
        if (mf)
            mf->CF_BibleOrderOrVisibilityChanged();
    }
    // Raised by the controls of the book view tab alone, so that book views are not refreshed when
    // other settings have changed.
    if (m_bookViewChanged && mf)
        mf->CF_BookViewOptionsChanged();
    if (mf && mf->trayIcon) {
        // With the setting turned off while the icon is showing, the window is restored before the
        // icon goes. A window minimised to the tray would otherwise lose the icon it is brought
        // back with.
        if (mf->trayIcon->isVisible() && !chkTrayIcon->isChecked())
            mf->TrayRestore();
        mf->trayIcon->setVisible(chkTrayIcon->isChecked());
    }
    // Acts only when a default was chosen and differs from the present one. With a main window the
    // change goes through its handler; without one the volume manager is set directly.
    if (g_volMgr && fmBibles->m_defaultVolume && fmBibles->m_defaultVolume != g_volMgr->DefaultVolume()) {
        if (mf)
            mf->BV_OnSetDefaultVolume(nullptr, fmBibles->m_defaultVolume);
        else
            g_volMgr->SetDefaultVolume(fmBibles->m_defaultVolume);
    }
    // Closes the dialog once everything has been stored and told. The hide event that follows
    // frees the popup chooser, whose choices saveToIniFile has saved by then.
    accept();
}

void TfrmClipViewOptions::cmdCancelClick() { reject(); }

void TfrmClipViewOptions::reject()
{
    // Escape and the window's close box too: the store's values back in
    // every control (and the highlight colours in force).
    loadFromIniFile();
    TQVForm::reject();
}

void TfrmClipViewOptions::hideEvent(QHideEvent* e)
{
    TQVForm::hideEvent(e);
    // Done when the dialog is really closed and not when the window system hides it, as in
    // minimising, where unsaved choices must survive. The pointer stays in use: the next
    // loadFromIniFile hands the same chooser its store.
    if (!e->spontaneous())
        FPopupBibles->Free();
}

// ---- Applied at once ----

void TfrmClipViewOptions::BookViewChanged()
{
    // Edits by the reader count, values set by loading do not; cmdOKClick looks at the flag later.
    if (!FLoading)
        m_bookViewChanged = true;
}

void TfrmClipViewOptions::LayoutColorChanged(TQvColorButton* button)
{
    TMemIniFile* ini = Ini();
    // A button not found among the backgrounds is taken for a font button, which holds because
    // this handler is set for the buttons of these two lists alone.
    const bool back = std::find(FBackButtons.begin(), FBackButtons.end(), button) != FBackButtons.end();
    QStringList& list = back ? FBackLastUsedColors : FFontLastUsedColors;
    // Brings the shared list up to date from the button just used. The other buttons of the same
    // kind receive it at their next mouse press, in eventFilter.
    button->SaveLastUsedColors(list);
    // Written at once and not on OK, so the recent colours are remembered even when the dialog is
    // cancelled. The colour setting itself still waits for OK.
    if (ini)
        ini->WriteString(kGen, back ? u"layout.backcolor.recent"_s : u"layout.fontcolor.recent"_s, ToCommaText(list));
}

bool TfrmClipViewOptions::eventFilter(QObject* watched, QEvent* e)
{
    // Gives the pressed button the shared recent colours before it acts on the press, as another
    // button of its kind may have added one since. The event is not swallowed; it goes on to the
    // base class and the button.
    if (e->type() == QEvent::MouseButtonPress) {
        for (TQvColorButton* b : FBackButtons)
            if (watched == b->Button())
                b->LoadLastUsedColors(FBackLastUsedColors);
        for (TQvColorButton* b : FFontButtons)
            if (watched == b->Button())
                b->LoadLastUsedColors(FFontLastUsedColors);
    } else if (watched == txtEmail && e->type() == QEvent::FocusOut && !FCheckingEmail) {
        // Only Tab, Shift+Tab and the mouse count as leaving the box. Switching to another program
        // or opening a menu gives other reasons and raises no complaint about a half-typed
        // address.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Leaving the box for another control of the dialog; Cancel and the
        // dialog's closing need no valid address.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            QTimer::singleShot(0, this, [this] {
                // Runs from the event loop after the focus has moved, because focusWidget() does
                // not name the new control while the old one is still losing the focus. Nothing is
                // checked if the dialog has been closed meanwhile, a check is already under way,
                // or the reader went to Cancel.
                if (isVisible() && !FCheckingEmail && QApplication::focusWidget() != cmdCancel)
                    CheckEmail();
            });
    }
    return TQVForm::eventFilter(watched, e);
}

void TfrmClipViewOptions::chkDisableClick(bool checked)
{
    // Turning monitoring on again needs no confirmation.
    if (!checked)
        return;
    // "No" is the default button, and any answer but "Yes" clears the box again. setChecked() does
    // not raise clicked(), so this does not lead back into the handler.
    if (ShowMessageW(_rcw(u"rc_confirm_disable_clip"_s), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this) != IDYES)
        chkDisable->setChecked(false);
}

void TfrmClipViewOptions::chkAutoSendBugReportClick(bool checked)
{
    // Explains what turning the reports on means; turning them off is silent, and so is the time
    // while loading sets the box.
    if (checked && !FMuteInternetWarning)
        ShowMessageW(_rcw(u"rc_senderrors_info"_s), MB_OK | MB_ICONINFORMATION, this);
}

void TfrmClipViewOptions::cmdManSaveConfigClick()
{
    // The main window first brings its own state into the configuration, and only then is the
    // configuration saved; the other way round the file would miss that state. saveToIniFile is
    // not called, so changes in this dialog still wait for OK.
    if (MainReaderForm)
        MainReaderForm->ConfigUpdate(false);
    Global_manuallySaveConfig();
}

void TfrmClipViewOptions::cmdResetIdxErrListClick()
{
    if (gModules)
        gModules->ResetIdxErrList();
    // Asks for the count again instead of assuming the list is empty, so the button stays usable
    // if entries remain.
    cmdResetIdxErrList->setEnabled(gModules && gModules->GetIdxErrListCnt() > 0);
}

void TfrmClipViewOptions::lblCheckLangClick()
{
    // The host comes from the configuration by way of WebPageAddress, and the path brings its own
    // query. The language and version are not added, as the last parameter keeps its default.
    const QUrl url(WebPageAddress(Ini(), TWebHost::Service, u"/app/checkattr?name=lang"_s));
    // Only a web address leaves the program.
    if (url.scheme() != u"http"_s && url.scheme() != u"https"_s)
        return;
    // When the main window has an override set, the address goes to it; otherwise the desktop's
    // own browser opens it.
    if (MainReaderForm && MainReaderForm->OpenUrlOverride)
        MainReaderForm->OpenUrlOverride(url);
    else
        QDesktopServices::openUrl(url);
}
