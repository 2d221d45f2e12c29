/*
 * Shows one reusable modal dialog that previews a range or a ready list of verses and copies it to
 * the clipboard. The chosen ends live as verse indexes in the "Tag" property of two buttons, with
 * 0 for an unset end; a preset list, when there is one, takes the place of that range. Each change
 * of a control leads to resample(), which redraws the preview from Current(), while FApplying
 * holds this back during bulk changes. Init() must run before InitWithBCVRs(), because it clears
 * the preset. Options are written to the ini on a button press, named sets and the window position
 * when the dialog is done.
 */
#include "uFrmCopyVerses.h"

#include "bsPolyglotUn.h"
#include "qvBibleMenu.h"
#include "qvConst.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvParsingHelper.h"
#include "qvQtColors.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvVersesRtf.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace {

// The pointer turns null by itself when a parent window destroys the dialog, so the next
// frmCopyVerses() builds a new one instead of using a dead object.
QPointer<TfrmCopyVerses> g_window;

// Counts the verses after the first one, so a preview holds at most 51.
constexpr int kPreviewLimit = 50;

// A message of the language file as a box shows it: its quoted pieces and
// line-break codes joined, "%s" filled.
// A message with its "%s" filled; line breaks as the box shows them.
QString Msg(const QString& key, const QString& arg = QString())
{
    // Line breaks are changed before the argument goes in, so the argument itself is inserted
    // untouched. With no argument "%s" is replaced by nothing.
    QString text = _rcw(key);
    text.replace(u"\r\n"_s, u"\n"_s);
    return text.replace(u"%s"_s, arg);
}

// The index is narrowed to 16 bits, so it must not exceed 32767.
QString FullRef(int vi) { return GlobalUtils::verseTextRefFromIndex(int16_t(vi), 1, 0); }

QToolButton* SmallButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    return b;
}

}  // namespace

// The position in this list ties a name to its pattern in CopyFormatPatterns(), so both lists must
// keep the same order. The last name, the custom one, must stay last: it has no pattern, and
// CopyFormatIndexFor() falls back to it.
const QStringList& CopyFormatNames()
{
    static const QStringList names = {
        u"1. Verse reference before each verse"_s,
        u"2. Verse reference and translation before each verse with paragraph"_s,
        u"3. Verse reference after each verse"_s,
        u"4. Verse reference after each verse with paragraph"_s,
        u"5. Only chapter:verse before each verse"_s,
        u"6. Only chapter:verse before each verse with paragraphs"_s,
        u"7. Single block of text"_s,
        u"8. Single block of text with new lines"_s,
        u"9. Single block of text with paragraphs"_s,
        u"10. Single block of text with verse reference before each verse"_s,
        u"11. Verses on a new line with verse reference before each verse"_s,
        u"12. Verses as paragraphs with verse reference before each verse"_s,
        u"13. Verses on a new line with chapter/verse reference before each verse"_s,
        u"14. Verses as paragraphs with chapter/verse reference before each verse"_s,
        u"15. References only (check the \"Advanced->References only\" option)"_s,
        u"16. Custom (user defined)"_s,
    };
    return names;
}

// Each entry is "before|after" or "before|after|chapter start", split at the bar, so a bar can't
// be part of a pattern itself. There is one entry fewer than there are names; entry i belongs to
// name i.
const QStringList& CopyFormatPatterns()
{
    static const QStringList patterns = {
        u"(%b %c:%v) |%n%n"_s,      u"(%b %c:%v [%t])%n|%n%n"_s, u"| (%b %c:%v)%n"_s,
        u"| (%b %c:%v)%n%n"_s,      u"(%c:%v) | "_s,             u"(%c:%v) |%n%n"_s,
        u"| "_s,                    u"|%n"_s,                    u"|%n%n"_s,
        u"%v | |%n%b %c%n"_s,       u"%v) |%n|%n%b %c%n"_s,      u"%v. |%n%n|%n%b %c%n"_s,
        u"%c:%v |%n"_s,             u"%c:%v |%n%n"_s,            u"%b %c:%v; |"_s,
    };
    return patterns;
}

// Finds the named format that the three pattern lines amount to, ignoring case, or the last name
// when none fits. For example, before "(%b %c:%v) ", after "%n%n" and an empty chapter give the
// key "(%b %c:%v) |%n%n", which is entry 0. The same two lines with a chapter text get a third
// piece in the key, match nothing and end as the custom format.
int CopyFormatIndexFor(const QStringList& names, const QStringList& patterns, const QString& before,
                       const QString& after, const QString& chapter)
{
    QString key = before + u'|' + after;
    if (!chapter.isEmpty())
        key += u'|' + chapter;
    for (int i = 0; i < patterns.size(); ++i) {
        // A fourth piece (the references-only mark) is no part of the match.
        const QStringList pieces = patterns[i].split(u'|');
        QString p = pieces.mid(0, 3).join(u'|');
        // An empty third piece would leave a trailing bar that the key never has: "a|b||x" is
        // first joined to "a|b|" and has to become "a|b" to be comparable.
        if (pieces.size() == 2 || (pieces.size() >= 3 && pieces[2].isEmpty()))
            p = pieces.value(0) + u'|' + pieces.value(1);
        if (p.compare(key, Qt::CaseInsensitive) == 0 && i < names.size())
            return i;
    }
    // With the 16 names above this is 15.
    return int(names.size()) - 1;
}

// Builds the controls, fills them with defaults, and only then connects most of the signals, so
// that setting up starts no redraw. The range and the volumes come later through Init().
TfrmCopyVerses::TfrmCopyVerses(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmCopyVerses"_s);
    setWindowTitle(u"Verse Copy Management"_s);
    setMinimumSize(743, 498);
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top, 1);
    auto* left = new QVBoxLayout;
    top->addLayout(left, 0);

    // Step 1: the range.
    auto* step1 = new QGroupBox(u"Step 1: verses"_s, this);
    step1->setObjectName(u"grpStep1"_s);
    auto* g1 = new QGridLayout(step1);
    sbFrom = new QPushButton(step1);
    sbFrom->setObjectName(u"sbFrom"_s);
    sbTo = new QPushButton(step1);
    sbTo->setObjectName(u"sbTo"_s);
    cmdResetRange = new QPushButton(u"Reset"_s, step1);
    cmdResetRange->setObjectName(u"cmdResetRange"_s);
    lblRangeCount = new QLabel(step1);
    lblRangeCount->setObjectName(u"lblRangeCount"_s);
    lblRangeHint = new QLabel(u"Mouse wheel or Page Up/Down on a button moves it by one verse."_s, step1);
    lblRangeHint->setObjectName(u"lblRangeHint"_s);
    lblRangeHint->setWordWrap(true);
    g1->addWidget(sbFrom, 0, 0, 1, 2);
    g1->addWidget(sbTo, 1, 0, 1, 2);
    g1->addWidget(cmdResetRange, 2, 0);
    g1->addWidget(lblRangeCount, 2, 1);
    g1->addWidget(lblRangeHint, 3, 0, 1, 2);
    left->addWidget(step1);
    // The filter lets eventFilter() see the wheel and the page keys before the buttons do.
    for (QPushButton* b : {sbFrom, sbTo}) {
        b->installEventFilter(this);
        b->setMinimumWidth(240);
    }

    // Step 2: the Bible.
    auto* step2 = new QGroupBox(u"Step 2: Bible"_s, this);
    step2->setObjectName(u"grpStep2"_s);
    auto* g2 = new QHBoxLayout(step2);
    cmbVol = new QComboBox(step2);
    cmbVol->setObjectName(u"cmbVol"_s);
    cmbVol->setMaxVisibleItems(13);
    chkAlias = new QCheckBox(u"Short book names"_s, step2);
    chkAlias->setObjectName(u"chkAlias"_s);
    g2->addWidget(cmbVol, 1);
    g2->addWidget(chkAlias);
    left->addWidget(step2);

    // Step 3: header and footer.
    auto* step3 = new QGroupBox(u"Step 3: header and footer"_s, this);
    step3->setObjectName(u"grpStep3"_s);
    auto* g3 = new QGridLayout(step3);
    chkHeader = new QCheckBox(u"Show header"_s, step3);
    chkHeader->setObjectName(u"chkHeader"_s);
    txtHeaderFormat = new QLineEdit(step3);
    txtHeaderFormat->setObjectName(u"txtHeaderFormat"_s);
    cmdHeaderFormat = SmallButton(u"cmdHeaderFormat"_s, u"%"_s, step3);
    chkFooter = new QCheckBox(u"Show footer"_s, step3);
    chkFooter->setObjectName(u"chkFooter"_s);
    txtFooterFormat = new QLineEdit(step3);
    txtFooterFormat->setObjectName(u"txtFooterFormat"_s);
    cmdFooterFormat = SmallButton(u"cmdFooterFormat"_s, u"%"_s, step3);
    g3->addWidget(chkHeader, 0, 0);
    g3->addWidget(txtHeaderFormat, 0, 1);
    g3->addWidget(cmdHeaderFormat, 0, 2);
    g3->addWidget(chkFooter, 1, 0);
    g3->addWidget(txtFooterFormat, 1, 1);
    g3->addWidget(cmdFooterFormat, 1, 2);
    left->addWidget(step3);

    // Step 4: the verse patterns.
    auto* step4 = new QGroupBox(u"Step 4: format"_s, this);
    step4->setObjectName(u"grpStep4"_s);
    auto* g4 = new QGridLayout(step4);
    cmbFormats = new QComboBox(step4);
    cmbFormats->setObjectName(u"cmbFormats"_s);
    cmbFormats->addItems(CopyFormatNames());
    // Together with the minimum length this keeps the longest format name from widening the whole
    // left column.
    cmbFormats->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbFormats->setMinimumContentsLength(28);
    // A hidden box that serves as the pattern list beside cmbFormats: item i here is the pattern
    // of item i there. It is in no layout and is never shown.
    FormatPatterns = new QComboBox(this);
    FormatPatterns->setObjectName(u"FormatPatterns"_s);
    FormatPatterns->addItems(CopyFormatPatterns());
    FormatPatterns->hide();
    txtBefore = new QLineEdit(step4);
    txtBefore->setObjectName(u"txtBefore"_s);
    txtAfter = new QLineEdit(step4);
    txtAfter->setObjectName(u"txtAfter"_s);
    txtChapter = new QLineEdit(step4);
    txtChapter->setObjectName(u"txtChapter"_s);
    cmdFmtBefore = SmallButton(u"cmdFmtBefore"_s, u"%"_s, step4);
    cmdFmtAfter = SmallButton(u"cmdFmtAfter"_s, u"%"_s, step4);
    cmdFmtChapter = SmallButton(u"cmdFmtChapter"_s, u"%"_s, step4);
    g4->addWidget(cmbFormats, 0, 0, 1, 3);
    const auto row = [&](int r, const QString& caption, const QString& name, QLineEdit* e, QToolButton* b) {
        auto* l = new QLabel(caption, step4);
        l->setObjectName(name);
        g4->addWidget(l, r, 0);
        g4->addWidget(e, r, 1);
        g4->addWidget(b, r, 2);
    };
    row(1, u"Before verse:"_s, u"lblBefore"_s, txtBefore, cmdFmtBefore);
    row(2, u"After verse:"_s, u"lblAfter"_s, txtAfter, cmdFmtAfter);
    row(3, u"Chapter start:"_s, u"lblChapter"_s, txtChapter, cmdFmtChapter);
    left->addWidget(step4);
    left->addStretch(1);

    // The preview.
    auto* right = new QVBoxLayout;
    top->addLayout(right, 1);
    lblQuickHelpTitle = new QLabel(u"<a href=\"#\">Quick help on formatting</a>"_s, this);
    lblQuickHelpTitle->setObjectName(u"lblQuickHelpTitle"_s);
    right->addWidget(lblQuickHelpTitle);
    reader = new QTextEdit(this);
    reader->setObjectName(u"reader"_s);
    reader->setReadOnly(true);
    // The document is a child of the reader and so is deleted with it.
    FPreviewDoc = new TRichDoc(NewBibleStyleSheet(), reader);
    reader->setDocument(FPreviewDoc);
    right->addWidget(reader, 1);

    // The bottom: saved sets, advanced options, the copy buttons.
    auto* bottom = new QHBoxLayout;
    outer->addLayout(bottom);
    auto* lblSets = new QLabel(u"Custom Sets:"_s, this);
    lblSets->setObjectName(u"lblF5"_s);
    cbxF5 = new QComboBox(this);
    cbxF5->setObjectName(u"cbxF5"_s);
    cbxF5->setEditable(true);
    cbxF5->setCompleter(nullptr);
    // Pressing Enter in the edit line must not add an item, since the items have to stay in step
    // with FSets; FillSetList() is what fills the box.
    cbxF5->setInsertPolicy(QComboBox::NoInsert);
    cbxF5->setMinimumWidth(140);
    cmdF5StepLeft = SmallButton(u"cmdF5StepLeft"_s, u"<"_s, this);
    cmdF5StepRight = SmallButton(u"cmdF5StepRight"_s, u">"_s, this);
    cmdF5Save = SmallButton(u"cmdF5Save"_s, u"Save"_s, this);
    cmdF5Delete = SmallButton(u"cmdF5Delete"_s, u"Delete"_s, this);
    cmdAdvOptions = SmallButton(u"cmdAdvOptions"_s, u"Advanced options"_s, this);
    cmdAdvOptions->setPopupMode(QToolButton::InstantPopup);
    popupAdvOptions = new QMenu(cmdAdvOptions);
    popupAdvOptions->setObjectName(u"popupAdvOptions"_s);
    cmdAdvOptions->setMenu(popupAdvOptions);
    // Adds one captioned number row to the menu. The value is set before the signal is connected,
    // so the default triggers no redraw. The inner lambda captures only this, as it outlives the
    // constructor's locals.
    const auto spin = [&](const QString& name, const QString& caption, int lo, int hi, int def) {
        auto* w = new QWidget(popupAdvOptions);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(8, 2, 8, 2);
        auto* lab = new QLabel(caption, w);
        lab->setObjectName(name + u"Label"_s);
        auto* s = new QSpinBox(w);
        s->setObjectName(name);
        s->setRange(lo, hi);
        s->setValue(def);
        l->addWidget(lab, 1);
        l->addWidget(s);
        auto* a = new QWidgetAction(popupAdvOptions);
        a->setDefaultWidget(w);
        popupAdvOptions->addAction(a);
        connect(s, &QSpinBox::valueChanged, this, [this] { resample(); });
        return s;
    };
    optFontSize = spin(u"optFontSize"_s, u"Font size"_s, kCopyFontSizeMin, kCopyFontSizeMax, 10);
    optHeaderFontSize = spin(u"optHeaderFontSize"_s, u"Header font size (relative)"_s, kCopyRelFontSizeMin,
                             kCopyRelFontSizeMax, 1);
    optFooterFontSize = spin(u"optFooterFontSize"_s, u"Footer font size (relative)"_s, kCopyRelFontSizeMin,
                             kCopyRelFontSizeMax, -2);
    popupAdvOptions->addSeparator();
    // Same order as for the number rows: the initial tick comes before the connect.
    const auto check = [&](const QString& name, const QString& caption, bool on) {
        QAction* a = popupAdvOptions->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setChecked(on);
        connect(a, &QAction::toggled, this, [this] { resample(); });
        return a;
    };
    cmdBoldNonVerse = check(u"cmdBoldNonVerse"_s, u"Bold text for non-verse elements"_s, true);
    cmdAsTextOnly = check(u"cmdAsTextOnly"_s, u"Copy as text only"_s, false);
    cmdRefsOnly = check(u"cmdRefsOnly"_s, u"Copy only verse references"_s, false);
    cmdNoStep4ForSingleVerses = check(u"cmdNoStep4ForSingleVerses"_s, u"No verse reference for single verses"_s, false);
    // Font sizes and bold mean nothing for plain text, so they are greyed each time the menu
    // opens, by the current state of the text-only option.
    connect(popupAdvOptions, &QMenu::aboutToShow, this, [this] {
        const bool rich = !cmdAsTextOnly->isChecked();
        // The parent of a spin box is its menu row, so its caption is greyed along with it.
        for (QSpinBox* s : {optFontSize, optHeaderFontSize, optFooterFontSize})
            s->parentWidget()->setEnabled(rich);
        cmdBoldNonVerse->setEnabled(rich);
    });
    cmdCopy = new QPushButton(u"Copy"_s, this);
    cmdCopy->setObjectName(u"cmdCopy"_s);
    cmdCopyAndClose = new QPushButton(u"Copy and Close"_s, this);
    cmdCopyAndClose->setObjectName(u"cmdCopyAndClose"_s);
    cmdCopyAndClose->setDefault(true);
    cmdCancel = new QPushButton(u"Close"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    // Push buttons in a dialog are auto-default and would take over Enter when focused; switching
    // that off for these two leaves Enter to "Copy and Close".
    cmdCopy->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    bottom->addWidget(lblSets);
    bottom->addWidget(cbxF5);
    for (QToolButton* b : {cmdF5StepLeft, cmdF5StepRight, cmdF5Save, cmdF5Delete})
        bottom->addWidget(b);
    bottom->addStretch(1);
    bottom->addWidget(cmdAdvOptions);
    bottom->addWidget(cmdCopy);
    bottom->addWidget(cmdCopyAndClose);
    bottom->addWidget(cmdCancel);

    // Behaviour.
    connect(sbFrom, &QPushButton::clicked, this, [this] { PopupBibleMenu(true); });
    connect(sbTo, &QPushButton::clicked, this, [this] { PopupBibleMenu(false); });
    connect(cmdResetRange, &QPushButton::clicked, this, [this] { cmdResetRangeClick(); });
    // The activated signal comes from a user's choice only, so filling or selecting in code
    // doesn't change m_vol. The index is valid for m_allVols because Init() adds one item per
    // volume in the same order.
    connect(cmbVol, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < m_allVols.size())
            m_vol = m_allVols[i];
        resample();
    });
    connect(chkAlias, &QCheckBox::toggled, this, [this] { resample(); });
    connect(cmbFormats, &QComboBox::activated, this, [this] { cmbFormatsChange(); });
    // These fire on changes made in code too, which is why Apply() and cmbFormatsChange() raise
    // FApplying around their setText() calls.
    for (QLineEdit* e : {txtBefore, txtAfter, txtChapter, txtHeaderFormat, txtFooterFormat})
        connect(e, &QLineEdit::textChanged, this, [this] { PatternsChanged(); });
    for (QCheckBox* c : {chkHeader, chkFooter})
        connect(c, &QCheckBox::toggled, this, [this] { PatternsChanged(); });
    cmdFmtBefore->setMenu(PlaceholderMenu(txtBefore, false, false));
    cmdFmtAfter->setMenu(PlaceholderMenu(txtAfter, false, false));
    cmdFmtChapter->setMenu(PlaceholderMenu(txtChapter, false, false));
    cmdHeaderFormat->setMenu(PlaceholderMenu(txtHeaderFormat, true, true));
    cmdFooterFormat->setMenu(PlaceholderMenu(txtFooterFormat, true, false));
    for (QToolButton* b : {cmdFmtBefore, cmdFmtAfter, cmdFmtChapter, cmdHeaderFormat, cmdFooterFormat})
        b->setPopupMode(QToolButton::InstantPopup);
    connect(cmdCopy, &QPushButton::clicked, this, [this] { cmdCopyClick(cmdCopy); });
    connect(cmdCopyAndClose, &QPushButton::clicked, this, [this] { cmdCopyClick(cmdCopyAndClose); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCopyClick(cmdCancel); });
    connect(cmdF5Save, &QToolButton::clicked, this, [this] { cmdF5SaveClick(); });
    connect(cmdF5Delete, &QToolButton::clicked, this, [this] { cmdF5DeleteClick(); });
    connect(cmdF5StepLeft, &QToolButton::clicked, this, [this] { cmdF5Step(-1); });
    connect(cmdF5StepRight, &QToolButton::clicked, this, [this] { cmdF5Step(1); });
    connect(cbxF5, &QComboBox::activated, this, [this] { cbxF5Change(); });
    connect(lblQuickHelpTitle, &QLabel::linkActivated, this, [this] {
        ShowMessageW(_rcw_section(u"TfrmCopyVerses.QuickHelp"_s), MB_ICONINFORMATION, this);
    });

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    // Only an unset end gets its prompt here; the caption of a chosen verse comes from
    // SetEndCaption(). The tags don't exist yet on the first run, but a missing property reads as
    // 0, the same as an unset end.
    polTr->AfterTranslate = [this] {
        if (FromVi() == 0)
            sbFrom->setText(_rcw(u"rc_copy_verse_from"_s));
        if (ToVi() == 0)
            sbTo->setText(_rcw(u"rc_copy_verse_to"_s));
    };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    // Without a manager the callback is run by hand, so the two buttons still get their prompts.
    if (!g_polMgr)
        polTr->AfterTranslate();
    sbFrom->setProperty("Tag", 0);
    sbTo->setProperty("Tag", 0);
    sbFrom->setText(_rcw(u"rc_copy_verse_from"_s));
    sbTo->setText(_rcw(u"rc_copy_verse_to"_s));
    LoadSavedSets();
}

TfrmCopyVerses::~TfrmCopyVerses() = default;

// Verse index of the start, or 0 when it isn't chosen. The button's property is the only place
// where it is kept.
int TfrmCopyVerses::FromVi() const { return sbFrom->property("Tag").toInt(); }
int TfrmCopyVerses::ToVi() const { return sbTo->property("Tag").toInt(); }

// Builds the menu of codes for one pattern line. Verse lines offer book, chapter, verse,
// translation and new line; header and footer offer range, translation and new line, and the
// header also the starting book, chapter and verse.
QMenu* TfrmCopyVerses::PlaceholderMenu(QLineEdit* target, bool headerOrFooter, bool header)
{
    auto* menu = new QMenu(this);
    QList<std::pair<QString, QString>> items;
    if (!headerOrFooter)
        items = {{u"Book (%b)"_s, u"%b"_s},
                 {u"Chapter number (%c)"_s, u"%c"_s},
                 {u"Verse number (%v)"_s, u"%v"_s},
                 {u"Translation (%t)"_s, u"%t"_s},
                 {u"New line (%n)"_s, u"%n"_s}};
    else {
        items = {{u"Range (%r)"_s, u"%r"_s}, {u"Translation (%t)"_s, u"%t"_s}, {u"New line (%n)"_s, u"%n"_s}};
        if (header)
            items += {{u"Starting Book (%b)"_s, u"%b"_s},
                      {u"Starting Chapter number (%c)"_s, u"%c"_s},
                      {u"Starting Verse number (%v)"_s, u"%v"_s}};
    }
    for (const auto& [caption, code] : items) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [target, code] {
            // Inserted at the caret; a selection stays.
            const int at = target->cursorPosition();
            // The text is rebuilt around the caret: "ab" with the caret at 1 and the code "%c"
            // becomes "a%cb". Setting it fires textChanged, so the preview follows through
            // PatternsChanged().
            const QString t = target->text();
            target->setText(t.left(at) + code + t.mid(at));
            // setText() moves the caret to the end, so it is put back right behind the inserted
            // code, at 3 in that example. Several codes can then be picked in a row.
            target->setCursorPosition(at + int(code.size()));
        });
    }
    return menu;
}

// Redraws a button's caption from its tag. Whoever changes a tag has to call this, since setting
// the property alone changes nothing on screen.
void TfrmCopyVerses::SetEndCaption(bool from)
{
    QPushButton* b = from ? sbFrom : sbTo;
    const int vi = b->property("Tag").toInt();
    if (vi <= 0)
        b->setText(_rcw(from ? u"rc_copy_verse_from"_s : u"rc_copy_verse_to"_s));
    else
        b->setText(_rcw(from ? u"rc_copy_verse_from_with"_s : u"rc_copy_verse_to_with"_s).replace(u"%s"_s, FullRef(vi)));
}

void TfrmCopyVerses::UpdateCount()
{
    // Both ends are part of the range, hence the + 1: indexes 5 to 8 are 4 verses. While either
    // end is unset the label is empty.
    const int f = FromVi(), t = ToVi();
    lblRangeCount->setText(f > 0 && t > 0 ? u"("_s + QString::number(t - f + 1) + u' ' + _rcw(u"rc_copy_verse_verses"_s) + u')'
                                           : QString());
}

// Prepares the reused window for a new showing: drops an old preset, takes over the range, reads
// the stored options and refills the volume list. A zero start in bcvr leaves the two ends as they
// were.
void TfrmCopyVerses::Init(const TBCVR& bcvr, TVolume* curVolume, const TVolumes& allVolumes, const QString& iniSection)
{
    m_vol = curVolume;
    m_allVols = allVolumes;
    m_iniSection = iniSection;
    FPresetBCVRs.clear();
    FPresetVols.clear();
    if (!bcvr.fBCV.isZero()) {
        const int from = _VerseFromBCV(bcvr.fBCV);
        // A missing end means a single verse, and an end before the start is raised to it: start
        // 10 with end 5 becomes 10 to 10.
        int to = bcvr.tBCV.isZero() ? from : _VerseFromBCV(bcvr.tBCV);
        to = std::max(to, from);
        sbFrom->setProperty("Tag", from);
        sbTo->setProperty("Tag", to);
        SetEndCaption(true);
        SetEndCaption(false);
        UpdateCount();
    }
    const TMemIniFile* ini = _getGlobalIni();
    const QString section = QString::fromLatin1(kCopyVersesSection);
    const TCopyVersesSettings s = ReadCopyVersesSettings(ini, section, false, false);
    // Raised for the whole block, so the many control changes below cause no redraw; Apply() and
    // cmbFormatsChange() restore the value they found, which is true here. The single
    // PatternsChanged() at the end then does the work once.
    FApplying = true;
    Apply(s);
    // A stored named format overrides the stored pattern lines with its own. The last item, the
    // custom format, is left out because its patterns are the lines that Apply() has just set.
    if (s.style >= 0 && s.style < cmbFormats->count() - 1) {
        cmbFormats->setCurrentIndex(s.style);
        cmbFormatsChange();
    }
    cmbVol->clear();
    // A null volume still gets an item, with an empty text, so that box and list keep the same
    // indexes.
    for (TVolume* v : std::as_const(m_allVols))
        cmbVol->addItem(v ? v->Description : QString());
    // The current volume may be absent from the given list; it is then appended to both, so that
    // it can be selected below.
    if (!m_allVols.contains(m_vol) && m_vol) {
        m_allVols.append(m_vol);
        cmbVol->addItem(m_vol->Description);
    }
    // Without a current volume indexOf() gives -1 and nothing is selected, unless the list holds a
    // null itself.
    cmbVol->setCurrentIndex(int(m_allVols.indexOf(m_vol)));
    FApplying = false;
    EnableControls();
    PatternsChanged();
}

void TfrmCopyVerses::VolumesReloaded(const QHash<TVolume*, TVolume*>& reloaded)
{
    // The single bar is deliberate: it evaluates all three calls, whereas || would stop at the
    // first true one and leave the other members holding replaced volumes.
    const bool changed = TakeReloaded(m_vol, reloaded) | TakeReloaded(m_allVols, reloaded) |
                         TakeReloaded(FPresetVols, reloaded);
    // A hidden window can wait, because showEvent() redraws anyway.
    if (changed && isVisible())
        resample();
}

// Switches to a ready list of verses, which may have gaps. Must follow Init(), which would clear
// the list again.
void TfrmCopyVerses::InitWithBCVRs(const TVolumes& vols, const TBCVRs& bcvrs)
{
    FPresetVols = vols;
    FPresetBCVRs = bcvrs;
    if (!bcvrs.isEmpty()) {
        // The tags of the first and last entry serve for the captions and also let cmdCopyClick()
        // pass its test that both ends are set. The entries between them are not looked at.
        sbFrom->setProperty("Tag", _VerseFromBCV(bcvrs.first().fBCV));
        sbTo->setProperty("Tag", _VerseFromBCV(bcvrs.last().fBCV));
        SetEndCaption(true);
        SetEndCaption(false);
        // The count is the number of entries, not the distance between the ends as in
        // UpdateCount(), since the list needn't be contiguous.
        lblRangeCount->setText(u"("_s + QString::number(bcvrs.size()) + u' ' + _rcw(u"rc_copy_verse_verses"_s) + u')');
    }
    EnableControls();
    resample();
}

// With a preset list the range, the volume, the header and the footer are out of use. The reset
// button stays enabled, as it is the way back to a free range, and so do the verse patterns.
void TfrmCopyVerses::EnableControls()
{
    const bool range = !PresetMode();
    for (QWidget* w : QList<QWidget*>{sbFrom, sbTo, lblRangeHint, cmbVol, chkHeader, txtHeaderFormat, cmdHeaderFormat,
                                      chkFooter, txtFooterFormat, cmdFooterFormat})
        w->setEnabled(range);
    if (range) {
        // Runs after the loop has enabled everything, and narrows that: a header or footer line is
        // editable only while its box is ticked.
        txtHeaderFormat->setEnabled(chkHeader->isChecked());
        cmdHeaderFormat->setEnabled(chkHeader->isChecked());
        txtFooterFormat->setEnabled(chkFooter->isChecked());
        cmdFooterFormat->setEnabled(chkFooter->isChecked());
    }
}

// Reads the options from the controls, which are the only store for them while the window is open;
// preview, copying and saving all start from here.
TCopyVersesSettings TfrmCopyVerses::Current() const
{
    TCopyVersesSettings s;
    s.name = cbxF5->currentText();
    s.style = cmbFormats->currentIndex();
    s.headerOn = chkHeader->isChecked();
    s.footerOn = chkFooter->isChecked();
    s.headerPat = txtHeaderFormat->text();
    s.footerPat = txtFooterFormat->text();
    s.before = txtBefore->text();
    s.after = txtAfter->text();
    s.chapter = txtChapter->text();
    s.shortNames = chkAlias->isChecked();
    s.fontSize = optFontSize->value();
    s.headerRelFontSize = optHeaderFontSize->value();
    s.footerRelFontSize = optFooterFontSize->value();
    s.asTextOnly = cmdAsTextOnly->isChecked();
    s.refsOnly = cmdRefsOnly->isChecked();
    s.boldNonVerse = cmdBoldNonVerse->isChecked();
    s.noStep4ForSingleVerse = cmdNoStep4ForSingleVerses->isChecked();
    return s;
}

// Puts a set of options into the controls. The style is not applied here: PatternsChanged()
// derives it from the pattern lines, and Init() handles the stored one itself.
void TfrmCopyVerses::Apply(const TCopyVersesSettings& s)
{
    // The old value is kept rather than assuming false, because Init() calls this with the flag
    // already raised and relies on it staying so.
    const bool was = FApplying;
    FApplying = true;
    chkHeader->setChecked(s.headerOn);
    chkFooter->setChecked(s.footerOn);
    txtHeaderFormat->setText(s.headerPat);
    txtFooterFormat->setText(s.footerPat);
    txtBefore->setText(s.before);
    txtAfter->setText(s.after);
    txtChapter->setText(s.chapter);
    chkAlias->setChecked(s.shortNames);
    optFontSize->setValue(s.fontSize);
    optHeaderFontSize->setValue(s.headerRelFontSize);
    optFooterFontSize->setValue(s.footerRelFontSize);
    cmdAsTextOnly->setChecked(s.asTextOnly);
    cmdRefsOnly->setChecked(s.refsOnly);
    cmdBoldNonVerse->setChecked(s.boldNonVerse);
    cmdNoStep4ForSingleVerses->setChecked(s.noStep4ForSingleVerse);
    FApplying = was;
    if (!FApplying)
        PatternsChanged();
}

// Copies the chosen format's pattern into the three edit lines. The custom format has no pattern,
// so its index, 15, equals the pattern count and the lines stay as they are.
void TfrmCopyVerses::cmbFormatsChange()
{
    const int i = cmbFormats->currentIndex();
    if (i < 0 || i >= FormatPatterns->count())
        return;
    // Missing pieces read as empty strings, so a two-piece pattern clears the chapter line.
    const QStringList pieces = FormatPatterns->itemText(i).split(u'|');
    const bool was = FApplying;
    // Without the flag the first setText() would run PatternsChanged() on half-changed lines and
    // select a different format in the box.
    FApplying = true;
    txtBefore->setText(GlobalUtils::RemoveQuotes(pieces.value(0)));
    txtAfter->setText(GlobalUtils::RemoveQuotes(pieces.value(1)));
    txtChapter->setText(GlobalUtils::RemoveQuotes(pieces.value(2)));
    if (pieces.value(3).contains(u"refsonly=1"_s))
        cmdRefsOnly->setChecked(true);
    FApplying = was;
    if (!FApplying)
        resample();
}

// Follows an edit of a pattern line or a header or footer tick: updates the enabled states and the
// preview, then selects the format that the lines now match.
void TfrmCopyVerses::PatternsChanged()
{
    if (FApplying)
        return;
    EnableControls();
    resample();
    QStringList names, patterns;
    for (int i = 0; i < cmbFormats->count(); ++i)
        names << cmbFormats->itemText(i);
    for (int i = 0; i < FormatPatterns->count(); ++i)
        patterns << FormatPatterns->itemText(i);
    // setCurrentIndex() doesn't emit activated, so cmbFormatsChange() isn't called back and can't
    // overwrite what the user is typing.
    cmbFormats->setCurrentIndex(
        CopyFormatIndexFor(names, patterns, txtBefore->text(), txtAfter->text(), txtChapter->text()));
}

void TfrmCopyVerses::OnVerseClick(bool from, int book, int chapter, int verse)
{
    // An index outside 1 to VERSE_COUNT is dropped before it is stored; 0 in particular would read
    // as an unset end.
    const int vi = GlobalUtils::getVerseIndex(book, chapter, verse);
    if (vi < 1 || vi > VERSE_COUNT)
        return;
    (from ? sbFrom : sbTo)->setProperty("Tag", vi);
    SetEndCaption(from);
    // The first choice of a start also sets the end to the same verse, so there is at once a
    // one-verse range to preview.
    if (from && ToVi() == 0) {
        sbTo->setProperty("Tag", vi);
        SetEndCaption(false);
    }
    UpdateCount();
    resample();
}

// Moves one end by delta verses and drags the other along when they would cross, so a step never
// reverses the range. With 10 to 10, moving the start by +1 gives 11 to 11.
void TfrmCopyVerses::MoveEnd(bool from, int delta)
{
    if (PresetMode())
        return;
    int f = FromVi(), t = ToVi();
    // A reference to one of the two locals, so the lines below change f or t directly.
    int& end = from ? f : t;
    // An unset end starts at verse 1 whatever the direction; a set one stops at the first and last
    // verse.
    end = end <= 0 ? 1 : std::clamp(end + delta, 1, int(VERSE_COUNT));
    // An unset other end, 0, is left unset here and in the next test.
    if (from && t > 0 && f > t)
        t = f;
    if (!from && f > 0 && t < f)
        f = t;
    sbFrom->setProperty("Tag", f);
    sbTo->setProperty("Tag", t);
    SetEndCaption(true);
    SetEndCaption(false);
    UpdateCount();
    resample();
}

void TfrmCopyVerses::PopupBibleMenu(bool from)
{
    // One menu, built on first use, serves both buttons. Its "end" property, 1 for the start and 2
    // for the end, tells the callback which button it was opened for, so it must be set before
    // each popup.
    if (!bMenu) {
        bMenu = new TBibleMenu(this);
        bMenu->setObjectName(u"bMenu"_s);
        bMenu->OnVerseClick = [this](TBibleMenu* m, int b, int c, int v) {
            OnVerseClick(m->property("end").toInt() == 1, b, c, v);
        };
    }
    bMenu->setProperty("end", from ? 1 : 2);
    // The range left from the last use is cancelled, then the menu is given the index of the
    // opposite end if that is set.
    bMenu->CancelRange();
    if (from && ToVi() > 0)
        bMenu->m_toVi = ToVi();
    if (!from && FromVi() > 0)
        bMenu->m_fromVi = FromVi();
    QPushButton* b = from ? sbFrom : sbTo;
    bMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
}

// Clears the preset as well as both ends, so the range, header and footer controls become usable
// again.
void TfrmCopyVerses::cmdResetRangeClick()
{
    FPresetBCVRs.clear();
    FPresetVols.clear();
    sbFrom->setProperty("Tag", 0);
    sbTo->setProperty("Tag", 0);
    SetEndCaption(true);
    SetEndCaption(false);
    lblRangeCount->clear();
    EnableControls();
    resample();
}

// Renders the preview afresh from the current options. It returns with an empty document when
// there is neither a start verse nor a preset, or no volume to take the text from.
void TfrmCopyVerses::resample()
{
    // The document test covers a call that comes before the constructor has created it.
    if (FApplying || !FPreviewDoc)
        return;
    FPreviewDoc->clear();
    FPreviewVerses = 0;
    // An end that is unset or lies before the start is treated as the start: 20 with 5 previews
    // verse 20 alone. cmdCopyClick() applies the same rule when copying.
    const int f = FromVi(), t = std::max(ToVi(), FromVi());
    if (f == 0 && !PresetMode())
        return;
    // The volume that prepares the parsing; with a preset, the first of its volumes stands for all
    // of them here.
    TVolume* vol = PresetMode() ? FPresetVols.value(0) : m_vol;
    if (!vol)
        return;
    // Painting is held until the text and the background are both in place, to avoid flicker; the
    // last line of the method must switch it on again.
    reader->setUpdatesEnabled(false);
    const TCopyVersesSettings s = Current();
    // Empty patterns stand for no header and no footer, which is also how a preset list gets none.
    TVersesRtfPatterns pats{s.before, s.after, s.chapter, s.headerOn && !PresetMode() ? s.headerPat : QString(),
                            s.footerOn && !PresetMode() ? s.footerPat : QString()};
    const TBCVR range = _BCVR(f, t);
    // The preview shows the first verse and 50 more, of a list as of a range.
    const TBCVRs list = FPresetBCVRs.mid(0, kPreviewLimit + 1);
    // With this option on, a single verse loses its before, after and chapter patterns, but keeps
    // header and footer. The full preset list is tested here, not the shortened one.
    if (s.noStep4ForSingleVerse && IsOneVerseCopy(range, PresetMode() ? FPresetBCVRs : TBCVRs()))
        pats.bvPat = pats.avPat = pats.chPat = QString();
    try {
        TParsingHelper PH;
        PreparePH(PH, vol, _getGlobalIni(), m_iniSection);
        RenderVersesAsRTF(FPreviewDoc, PresetMode() ? FPresetVols : TVolumes{vol}, range, list, s.bookAlias(), pats,
                          nullptr, kPreviewLimit, vofRTF, s.fontSize, s.headerRelFontSize, s.footerRelFontSize,
                          s.boldNonVerse, s.refsOnly, &PH);
        // Set only after a successful rendering, so a message shown in place of the verses counts
        // as 0. For a range of 100 to 200 it is min(100, 50) + 1 = 51, for a single verse 1.
        FPreviewVerses = PresetMode() ? int(list.size()) : std::min(t - f, kPreviewLimit) + 1;
    } catch (const EQvException& e) {
        // A pattern line too long: the preview says why instead.
        FPreviewDoc->setPlainText(e.Message());
    }
    QPalette pal = reader->palette();
    if (s.asTextOnly) {
        // Writing the document's own plain text back drops all formatting, which shows what a
        // text-only copy looks like. The window colour behind it marks this mode.
        FPreviewDoc->setPlainText(FPreviewDoc->toPlainText());
        pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    } else {
        const TMemIniFile* ini = _getGlobalIni();
        // Without an ini, or with the setting missing, the application's own background is used.
        const bool skin = !ini || ini->ReadBool(m_iniSection, u"dbv.def.color.skin"_s, true);
        pal.setColor(QPalette::Base, skin ? QApplication::palette().color(QPalette::Base)
                                          : ToQColor(TColor(ini->ReadInteger(m_iniSection, u"dbv.def.back.color"_s,
                                                                             int(RGB(255, 255, 255))))));
    }
    reader->setPalette(pal);
    reader->setUpdatesEnabled(true);
}

QString TfrmCopyVerses::PreviewText() const { return FPreviewDoc ? FPreviewDoc->toPlainText() : QString(); }

// Serves all three bottom buttons. Close skips the copying but, like the others, still stores the
// options.
void TfrmCopyVerses::cmdCopyClick(QPushButton* button)
{
    const TCopyVersesSettings s = Current();
    if (button != cmdCancel && FromVi() > 0 && ToVi() > 0) {
        // A preset passes its own volumes and verse list and no header or footer; a range passes
        // the one selected volume and an empty list.
        if (PresetMode())
            CopyVersesToClipboard(FPresetVols, FPresetBCVRs.first(), FPresetBCVRs, s.bookAlias(), s.before, s.after,
                                  s.chapter, QString(), QString(), true, s.asTextOnly, s.refsOnly);
        else if (m_vol)
            CopyVersesToClipboard({m_vol}, _BCVR(FromVi(), std::max(FromVi(), ToVi())), {}, s.bookAlias(), s.before,
                                  s.after, s.chapter, s.headerOn ? s.headerPat : QString(),
                                  s.footerOn ? s.footerPat : QString(), true, s.asTextOnly, s.refsOnly);
    }
    TCopyVersesSettings saved = s;
    // A box with no selection gives -1, which is stored as the first format.
    saved.style = std::max(0, cmbFormats->currentIndex());
    WriteCopyVersesSettings(_getGlobalIni(), QString::fromLatin1(kCopyVersesSection), saved, false);
    // Closing a visible dialog goes through reject() to done(), where the sets and the window
    // position are stored.
    if (button == cmdCopyAndClose || button == cmdCancel)
        close();
}

// ---- Saved sets ----

int TfrmCopyVerses::SetIndexByName(const QString& name) const
{
    // Names are compared without regard to case; the result is an index into FSets, or -1.
    for (int i = 0; i < FSets.size(); ++i)
        if (FSets[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Sorts FSets by name and rebuilds the box from it, so box index and FSets index agree afterwards;
// cmdF5Step() depends on that.
void TfrmCopyVerses::FillSetList(const QString& select)
{
    std::stable_sort(FSets.begin(), FSets.end(), [](const TCopyVersesSettings& a, const TCopyVersesSettings& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    const QSignalBlocker block(cbxF5);
    cbxF5->clear();
    for (const TCopyVersesSettings& s : std::as_const(FSets))
        cbxF5->addItem(s.name);
    // Looked up only after the sort, which may have moved the set.
    const int at = SetIndexByName(select);
    cbxF5->setCurrentIndex(at);
    // A name that isn't in the list stays in the edit line as given, with nothing selected.
    cbxF5->setEditText(at >= 0 ? FSets[at].name : select);
}

void TfrmCopyVerses::LoadSavedSets()
{
    FSets.clear();
    const TMemIniFile* ini = _getGlobalIni();
    if (!ini)
        return;
    // The colon keeps the dialog's own section, which has the same beginning, from being read as a
    // saved set.
    const QString prefix = QString::fromLatin1(kCopyVersesSection) + u':';
    for (const QString& section : ini->ReadSections())
        if (section.startsWith(prefix, Qt::CaseInsensitive))
            FSets.append(ReadCopyVersesSettings(ini, section, false, false));
    FillSetList(QString());
}

// Writes the sets to the ini. All old set sections are erased first and the sets are then numbered
// from 0, since a deleted set would otherwise leave its section behind and come back with the next
// LoadSavedSets().
void TfrmCopyVerses::SaveSets()
{
    TMemIniFile* ini = _getGlobalIni();
    if (!ini)
        return;
    const QString prefix = QString::fromLatin1(kCopyVersesSection) + u':';
    for (const QString& section : ini->ReadSections())
        if (section.startsWith(prefix, Qt::CaseInsensitive))
            ini->EraseSection(section);
    for (int i = 0; i < FSets.size(); ++i)
        WriteCopyVersesSettings(ini, prefix + QString::number(i), FSets[i], true);
}

// Stores the current options under the typed name, in FSets only; the ini follows in done().
void TfrmCopyVerses::cmdF5SaveClick()
{
    const QString name = cbxF5->currentText();
    // Blanks at either end don't count towards the three characters, so "ab " is refused, but an
    // accepted name is kept as typed.
    if (name.trimmed().size() < 3) {
        ShowMessageW(Msg(u"rc_copy_verse_sets_save_name"_s), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    TCopyVersesSettings s = Current();
    s.name = name;
    const int at = SetIndexByName(name);
    if (at >= 0) {
        // Any answer but Yes leaves the old set untouched. With Yes the new spelling of the name
        // replaces the old one too, as the match ignores case.
        if (ShowMessageW(Msg(u"rc_copy_verse_sets_overwrite"_s, name), MB_YESNO | MB_ICONINFORMATION, this) != IDYES)
            return;
        FSets[at] = s;
    } else
        FSets.append(s);
    FillSetList(name);
}

void TfrmCopyVerses::cmdF5DeleteClick()
{
    const QString name = cbxF5->currentText();
    // A text this short only clears the edit line, without a message.
    if (name.size() <= 2) {
        cbxF5->setEditText(QString());
        return;
    }
    const int at = SetIndexByName(name);
    if (at < 0) {
        ShowMessageW(Msg(u"rc_copy_verse_sets_notexists"_s, name), MB_OK, this);
        return;
    }
    if (ShowMessageW(Msg(u"rc_copy_verse_sets_confirmdelete"_s, name), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                     this) != IDYES)
        return;
    // Removed in memory; the section in the ini disappears when SaveSets() rewrites them all.
    FSets.removeAt(at);
    FillSetList(QString());
    cbxF5->setEditText(QString());
}

// Loads the set whose name is in the edit line; an unknown name changes nothing.
void TfrmCopyVerses::cbxF5Change()
{
    const int at = SetIndexByName(cbxF5->currentText());
    if (FSets.isEmpty() || at < 0)
        return;
    TCopyVersesSettings s = FSets[at];
    Apply(s);
}

void TfrmCopyVerses::cmdF5Step(int direction)
{
    if (FSets.isEmpty())
        return;
    int at = SetIndexByName(cbxF5->currentText());
    // When the edit line names no set, either arrow begins with the first one.
    if (at < 0)
        at = 0;
    else
        at = (at + direction + int(FSets.size())) % int(FSets.size());
    // Selecting in code puts the name into the edit line but doesn't emit activated, so the set
    // has to be applied by the call below.
    cbxF5->setCurrentIndex(at);
    cbxF5Change();
}

// ---- Window events ----

void TfrmCopyVerses::showEvent(QShowEvent* e)
{
    // A spontaneous show comes from the window system, such as restoring a minimised window;
    // reloading the stored position then would undo a move by the user.
    if (!e->spontaneous())
        LoadFormPosition(this, _getGlobalIni(), QString::fromLatin1(kCopyVersesSection), false);
    QDialog::showEvent(e);
    EnableControls();
    resample();
}

void TfrmCopyVerses::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    // Minimising also arrives as a hide event, and the preset has to survive that.
    if (e->spontaneous())
        return;
    // Hiding ends preset mode.
    FPresetBCVRs.clear();
    FPresetVols.clear();
}

// Reached by accept, reject, Escape and closing alike, so position and sets are stored however the
// dialog ends. The position is taken before the base class hides the window.
void TfrmCopyVerses::done(int r)
{
    SaveFormPosition(this, _getGlobalIni(), QString::fromLatin1(kCopyVersesSection));
    SaveSets();
    QDialog::done(r);
}

bool TfrmCopyVerses::eventFilter(QObject* watched, QEvent* e)
{
    const bool from = watched == sbFrom;
    if (watched == sbFrom || watched == sbTo) {
        if (e->type() == QEvent::Wheel) {
            const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
            // Wheel up goes to the previous verse. Only the sign counts, so each event moves one
            // verse however far the wheel turned.
            if (dy != 0)
                MoveEnd(from, dy > 0 ? -1 : 1);
            // The event is swallowed even without vertical movement, so it never reaches the
            // button or its parents.
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
                // Other keys fall through to the base class and work as usual on the button.
                MoveEnd(from, key == Qt::Key_PageUp ? -1 : 1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ---- The one window ----

TfrmCopyVerses* frmCopyVerses()
{
    if (!g_window) {
        // The topmost ancestor becomes the parent, because a passing dialog that happens to be
        // active would take this window with it when deleted. With no active window the parent is
        // null.
        QWidget* parent = QApplication::activeWindow();
        while (parent && parent->parentWidget())
            parent = parent->parentWidget();
        g_window = new TfrmCopyVerses(parent);
    }
    return g_window;
}

// Deleting a null pointer does nothing, so this may be called without a window; afterwards
// g_window is null again.
void FreeCopyVersesWindow() { delete g_window.data(); }

void CopyVersesWindowVolumesReloaded(const QHash<TVolume*, TVolume*>& reloaded)
{
    // Doesn't use frmCopyVerses(), which would create a window just to tell it about volumes it
    // has never held.
    if (g_window)
        g_window->VolumesReloaded(reloaded);
}

// Blocks until the dialog is done. The window is then only hidden, so the next call finds the same
// object and its sets.
void ShowCopyVersesWindow(const TBCVR& bcvr, TVolume* vol, const QString& iniSection)
{
    TfrmCopyVerses* w = frmCopyVerses();
    w->Init(bcvr, vol, CopyAllVolumes(), iniSection);
    w->exec();
}

void ShowCopyVersesWindowPreset(const TVolumes& vols, const TBCVR& first, const TBCVRs& verses, const QString& iniSection)
{
    TfrmCopyVerses* w = frmCopyVerses();
    // Init() runs first for the options and the volume list; its range is then replaced by the
    // ends of the preset. An empty list of volumes gives a null current volume.
    w->Init(first, vols.value(0), CopyAllVolumes(), iniSection);
    w->InitWithBCVRs(vols, verses);
    w->exec();
}
