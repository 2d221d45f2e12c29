/*
 * Builds the toolbar that writes the reader's marks into the verse text and keeps each item's
 * colour between runs. The colour commands meet in actFormatBibleText, while bold and italic go
 * through ApplyNoValue. Both turn the display of user formatting on if it is off, hand the write
 * to AddMark, and then refresh the views similar to the active one. An item's colour lives in its
 * tag, its palette and the settings, and the three have to be updated together. FGuard is shared
 * by the palette callbacks and the commands: while it is set, a colour set by the program marks
 * nothing.
 */
#include "qvMainFormatting.h"

#include "qvBibleView.h"
#include "qvColorButton.h"
#include "qvDocVocabulary.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvHtmlFmt.h"
#include "qvLang.h"
#include "qvMainReaderForm.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvMyToolPalette.h"
#include "qvQtColors.h"
#include "qvStorageFailure.h"
#include "qvUserDataManager.h"
#include "qvVerseLists.h"
#include "qvVolume.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;

// Disables the program's other windows while a mark is written; enables
// them again on every way out.
class TWindowsDisabled {
public:
    // Windows that are hidden or already disabled are left out of the list, so the destructor does
    // not enable a window that something else had disabled.
    explicit TWindowsDisabled(QWidget* keep) : FKeep(keep)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != keep && w->isVisible() && w->isEnabled()) {
                w->setEnabled(false);
                FDisabled << w;
            }
    }
    ~TWindowsDisabled()
    {
        for (const QPointer<QWidget>& w : FDisabled)
            if (w)
                w->setEnabled(true);
    }

private:
    QWidget* FKeep;
    // Guarded pointers, because a window may be destroyed while the mark is written; its entry
    // then reads as null and the destructor skips it.
    QList<QPointer<QWidget>> FDisabled;
};

// Whether the reader's selection lies in the text of one verse: the verse
// tags of the runs it touches name one verse at most.
bool SelectionInOneVerse(QTextBrowser* reader)
{
    const QTextCursor c = reader->textCursor();
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    std::optional<TBCV> seen;
    // Starts at the block holding the selection's start and stops at the first block that begins
    // at or after its end, so a selection over several paragraphs is checked in full.
    for (QTextBlock b = reader->document()->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // The selection is the half-open range from..to. With 10..20, a run at 5 of length 5
            // ends at 10 and is skipped, as is a run that begins at 20; a run at 19 counts.
            if (!f.isValid() || f.position() + f.length() <= from || f.position() >= to)
                continue;
            const auto tag = DocVocab::ParseVerseItemTag(f.charFormat().property(RichProp::Tag).toString());
            // Runs without a verse tag belong to no verse, so they neither set nor contradict the
            // verse seen so far.
            if (!tag)
                continue;
            if (seen && *seen != tag->verse)
                return false;
            seen = tag->verse;
        }
    }
    // Also reached when no touched run had a verse tag, so true means that no second verse was
    // found, not that a verse was found.
    return true;
}

// The active view's selection inside one verse: verse index, start and
// length in the verse's text.
bool SelectedVerseText(TfmBibleView* view, int& vi, int& start, int& length)
{
    // The outputs are meaningful to the caller only when the whole function returns true; they may
    // already be filled in when the check below refuses the selection.
    if (!view || !view->GetSelectedBibleText_RV(vi, start, length))
        return false;
    // The view cuts a selection that runs into the next verse at the end of
    // the first; such a selection is refused here, so that a mark never
    // covers less than the reader selected.
    return !view->Reader() || SelectionInOneVerse(view->Reader());
}

}  // namespace

// ---- The rules ----

QString TBibleTextFormatting::ColorText(TColor color)
{
    const TColor c = ColorToRGB(color);
    // Two lowercase hex digits for each channel, zero-padded: RGB(255, 128, 0) gives "#ff8000".
    return QString::asprintf("#%.2x%.2x%.2x", GetRValue(c), GetGValue(c), GetBValue(c));
}

QString TBibleTextFormatting::FormatValue(TKind kind, TColor color)
{
    // clNone is tested first because it is a marker and not a colour, and must not be turned into
    // red, green and blue parts.
    const QString clr = color == clNone ? HtmlFmt::TAG_NO_VALUE.toString() : ColorText(color);
    switch (kind) {
    case fkBack:
    case fkFore:
        return clr;
    case fkUnderline:
        return u"2px"_s + u" solid "_s + clr;
    case fkDashed:
        return u"2px"_s + u" dashed "_s + clr;
    case fkDotted:
        return u"3px"_s + u" dotted "_s + clr;
    case fkCount:
        break;
    }
    return clr;
}

// The three underlines share one tag type and differ only in the value's width and style. That is
// why a single "None" command can serve all of them.
TTagType TBibleTextFormatting::TagTypeOf(TKind kind)
{
    switch (kind) {
    case fkBack:
        return ttBackColor;
    case fkFore:
        return ttForeColor;
    default:
        return ttUnderline;
    }
}

// The same key names the item's current colour in the settings and its list of recent colours in
// the highlight set. The array follows the order of TKind, and fkCount is not a valid argument.
QString TBibleTextFormatting::KeyOf(TKind kind)
{
    static const QString keys[fkCount] = {u"fmt.backclr"_s, u"fmt.foreclr"_s, u"fmt.uclr"_s, u"fmt.udashedclr"_s,
                                          u"fmt.udottedclr"_s};
    return keys[kind];
}

// Used by BuildColorItem when the settings hold no colour for the kind: yellow highlight, red
// text, black underlines.
TColor TBibleTextFormatting::DefaultColor(TKind kind)
{
    switch (kind) {
    case fkBack:
        return RGB(255, 255, 0);
    case fkFore:
        return RGB(255, 0, 0);
    default:
        return RGB(0, 0, 0);
    }
}

QIcon TBibleTextFormatting::FaceIcon(TKind kind, TColor color, bool enabled)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    static const char* symbols[fkCount] = {"H", "A", "U", "U", "U"};
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    f.setUnderline(false);
    p.setFont(f);
    p.setPen(enabled ? QColor(Qt::black) : QColor(Qt::gray));
    // The symbol is centred in the top 12 of the 16 pixel rows, which leaves the bottom four for
    // the colour bar.
    p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, QString::fromLatin1(symbols[kind]));
    // A disabled face is the grey symbol alone, so the colour shows again only once the item is
    // enabled and redrawn.
    if (!enabled)
        return QIcon(pm);
    const QRect r(0, 0, 16, 16);
    const QColor c = color == clNone ? QColor(Qt::black) : ToQColor(color);
    switch (kind) {
    case fkBack:
    case fkFore:
        if (color == clNone) {
            // QRect::bottom() of a 16-pixel square is 15, so the bar starts at row 12 and its
            // height of 4 fills rows 12 to 15.
            const QRect bar(r.left(), r.bottom() - 3, r.width(), 4);
            p.fillRect(bar, QBrush(QApplication::palette().color(QPalette::Dark), Qt::Dense4Pattern));
            p.setPen(QApplication::palette().color(QPalette::Dark));
            // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so
            // the rectangle is shrunk by one to keep the outline inside the icon.
            p.drawRect(bar.adjusted(0, 0, -1, -1));
        } else {
            p.fillRect(QRect(r.left(), r.bottom() - 3, r.width(), 4), c);
        }
        break;
    case fkUnderline:
        p.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), c);
        break;
    case fkDashed:
        // Dashes 5 pixels wide start at columns 0, 6 and 12; the last would end at column 16 and
        // is cut at the icon's edge.
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRect(r.left() + i * 6, r.bottom() - 1, 5, 2), c);
        break;
    case fkDotted:
        // Dots 2 pixels wide start at columns 1, 4, 7, 10 and 13, leaving a gap of one pixel
        // between them.
        for (int i = 0; i < 5; ++i)
            p.fillRect(QRect(r.left() + 1 + i * 3, r.bottom() - 1, 2, 2), c);
        break;
    case fkCount:
        break;
    }
    return QIcon(pm);
}

// ---- Building ----

TBibleTextFormatting::TBibleTextFormatting(TMainReaderForm* form, TMemIniFile* ini)
    : QObject(form), FForm(form), FIni(ini)
{
    setObjectName(u"BibleTextFormatting"_s);
    RunColorDialog = [](QColorDialog* d) { return TQvColorButton::RunColorDialog(d); };
    // "No" is the default button, so pressing Enter without reading the question keeps the
    // colours.
    ConfirmClear = [] {
        return ShowMessageW(_rcw(u"rc_msg_clear_used_colors"_s), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2)
               == IDYES;
    };
    Build();
    // Has to follow Build, since it walks the finished items and their buttons. False leaves the
    // view's display of user formatting alone and only sets which commands are on.
    actFmtToggleExecute(false);
}

void TBibleTextFormatting::Build()
{
    tlbxFmt = new QToolBar(u"Bible text formatting"_s, FForm);
    tlbxFmt->setObjectName(u"tlbxFmt"_s);
    tlbxFmt->setIconSize(QSize(16, 16));

    FGuard = true;
    actFmtToggle = tlbxFmt->addAction(u"\u00B6"_s);
    actFmtToggle->setObjectName(u"actFmtToggle"_s);
    actFmtToggle->setToolTip(u"Show/hide user highlighting"_s);
    actFmtToggle->setCheckable(true);
    actFmtToggle->setChecked(true);
    // Connected to triggered, which setChecked does not emit. Code that checks this action itself
    // therefore has to call actFmtToggleExecute as well.
    connect(actFmtToggle, &QAction::triggered, this, [this] { actFmtToggleExecute(true); });

    BuildColorItem(fkBack, u"cmdFmtBackColor"_s, u"Highlight"_s);
    BuildColorItem(fkFore, u"cmdFmtForeColor"_s, u"Text color"_s);
    actFmtBold = tlbxFmt->addAction(u"B"_s);
    actFmtBold->setObjectName(u"actFmtBold"_s);
    actFmtBold->setToolTip(u"Bold"_s);
    connect(actFmtBold, &QAction::triggered, this, &TBibleTextFormatting::actFmtBoldExecute);
    actFmtItalic = tlbxFmt->addAction(u"I"_s);
    actFmtItalic->setObjectName(u"actFmtItalic"_s);
    actFmtItalic->setToolTip(u"Italic"_s);
    connect(actFmtItalic, &QAction::triggered, this, &TBibleTextFormatting::actFmtItalicExecute);
    {
        QFont b = actFmtBold->font();
        b.setBold(true);
        actFmtBold->setFont(b);
        QFont i = actFmtItalic->font();
        i.setItalic(true);
        actFmtItalic->setFont(i);
    }
    // The plain underline comes before the dashed and dotted ones because its item creates and
    // connects the "None" action that the other two put in their menus.
    BuildColorItem(fkUnderline, u"cmdFmtUnderline"_s, u"Underline"_s);
    BuildColorItem(fkDashed, u"cmdFmtUnderlineDashed"_s, u"Dashed underline"_s);
    BuildColorItem(fkDotted, u"cmdFmtUnderlineDotted"_s, u"Dotted underline"_s);
    // Left set, this flag would make both marking commands return at once.
    FGuard = false;
}

void TBibleTextFormatting::BuildColorItem(TKind kind, const QString& name, const QString& caption)
{
    static const char* actionNames[fkCount] = {"actFmtBackColor", "actFmtForeColor", "actFmtUnderline",
                                               "actFmtUnderlineDashed", "actFmtUnderlineDotted"};
    static const char* paletteNames[fkCount] = {"clrPalBackColor", "clrPalForeColor", "clrPalUnderline",
                                                "clrPalUnderlineDashed", "clrPalUnderlineDotted"};
    const QString base = QString::fromLatin1(actionNames[kind]);
    TItem& it = FItems[kind];
    // The tag is the colour the button applies. It starts from the settings, or from the kind's
    // default when the key is absent.
    it.tag = TColor(FIni->ReadInteger(kGeneral, KeyOf(kind), DefaultColor(kind)));

    it.action = new QAction(FaceIcon(kind, it.tag), caption, this);
    it.action->setObjectName(base);
    connect(it.action, &QAction::triggered, this, [this, kind] { actFormatBibleText(kind, fsButton); });

    it.menu = new QMenu(FForm);
    it.menu->setObjectName(name + u"Menu"_s);
    // "None" of the three underlines is one command.
    if (kind <= fkUnderline || !actFmtUnderlineNone) {
        it.none = it.menu->addAction(u"None"_s);
        it.none->setObjectName(kind == fkBack ? u"actFmtBackColorNone"_s
                               : kind == fkFore ? u"actFmtForeColorNone"_s
                                                : u"actFmtUnderlineNone"_s);
        if (kind >= fkUnderline)
            actFmtUnderlineNone = it.none;
    } else {
        it.none = actFmtUnderlineNone;
        it.menu->addAction(actFmtUnderlineNone);
    }
    // The dashed and dotted items reuse an action that is already connected. Connecting it again
    // would run the command several times for one click.
    if (kind <= fkUnderline)
        connect(it.none, &QAction::triggered, this, [this, kind] { actFormatBibleText(kind, fsNone); });

    it.menu->addSection(u"Predefined colors"_s);
    it.palette = new TColorPaletteGrid(TQvColorButton::PredefinedColors(), 8, it.menu);
    it.palette->setObjectName(QString::fromLatin1(paletteNames[kind]));
    // The saved colour is set before OnChange is assigned, so loading it cannot mark any text.
    it.palette->SetColor(it.tag);
    it.palette->OnChange = [this, kind](TColorPaletteGrid*) {
        if (!FGuard)
            actFormatBibleText(kind, fsPalette);
    };
    auto* palItem = new QWidgetAction(it.menu);
    palItem->setDefaultWidget(it.palette);
    it.menu->addAction(palItem);

    it.usedLabel = it.menu->addSection(u"Last used colors"_s);
    // These colours are placeholders until the menu opens; cmdFmtUnderlinePopup then fills the
    // grid from the active view's highlight set.
    it.usedPalette = new TColorPaletteGrid(TMyColorSet(QString()).Colors(3), 8, it.menu);
    it.usedPalette->setObjectName(QString::fromLatin1(paletteNames[kind]) + u"Used"_s);
    it.usedPalette->OnChange = [this, kind](TColorPaletteGrid*) {
        if (!FGuard)
            actFormatBibleText(kind, fsUsedPalette);
    };
    it.usedItem = new QWidgetAction(it.menu);
    it.usedItem->setDefaultWidget(it.usedPalette);
    it.menu->addAction(it.usedItem);
    it.menu->addSeparator();
    it.other = it.menu->addAction(u"Other color..."_s);
    it.other->setObjectName(base + u"Other"_s);
    connect(it.other, &QAction::triggered, this, [this, kind] { actFormatBibleText(kind, fsOther); });
    it.clear = it.menu->addAction(u"Clear 'last used colors'..."_s);
    it.clear->setObjectName(base + u"Clear"_s);
    connect(it.clear, &QAction::triggered, this, [this, kind] { actFmtForeColorClearExecute(kind); });
    connect(it.menu, &QMenu::aboutToShow, this, [this, kind] { cmdFmtUnderlinePopup(kind); });

    it.button = new QToolButton(tlbxFmt);
    it.button->setObjectName(name);
    // A click on the button's face triggers this action, which applies the tag; the arrow opens
    // the menu instead.
    it.button->setDefaultAction(it.action);
    it.button->setMenu(it.menu);
    it.button->setPopupMode(QToolButton::MenuButtonPopup);
    it.button->setToolTip(caption);
    tlbxFmt->addWidget(it.button);
}

void TBibleTextFormatting::Redraw(TKind kind)
{
    TItem& it = FItems[kind];
    // The icon is set on the action, and the tool button takes it over because this is its default
    // action.
    it.action->setIcon(FaceIcon(kind, it.tag, it.action->isEnabled()));
}

// ---- Commands ----

bool TBibleTextFormatting::CommandsEnabled() const
{
    return FForm->CurrentViewType() == vtSingle && FForm->GetActiveBibleViewNoCreate() != nullptr;
}

void TBibleTextFormatting::actFmtToggleExecute(bool fromSender)
{
    TfmBibleView* view = FForm->GetActiveBibleViewNoCreate();
    // The view is told only when the reader, or a command acting for the reader, changed the
    // toggle; a plain update of the commands skips this.
    if (fromSender && view)
        view->SetShowUserFormatting(actFmtToggle->isChecked());
    const bool on = CommandsEnabled();
    for (TItem& it : FItems)
        it.action->setEnabled(on);
    actFmtBold->setEnabled(on);
    actFmtItalic->setEnabled(on);
    for (int k = 0; k < fkCount; ++k) {
        FItems[k].button->setEnabled(on);
        // Comes after the action is enabled or disabled, because Redraw reads that state to choose
        // between the grey face and the coloured one.
        Redraw(TKind(k));
    }
}

void TBibleTextFormatting::AddMark(TTagType type, const QString& value)
{
    TfmBibleView* view = FForm->GetActiveBibleViewNoCreate();
    int vi = 0, start = 0, length = 0;
    // Without a view or a selection inside one verse nothing is written, and the caller gets no
    // sign of it.
    if (!SelectedVerseText(view, vi, start, length))
        return;
    TBibleHL* hl = view->GetBibleHL();
    // The Bible the view shows: a view given another Bible than the main
    // window's current one keeps its marks in that Bible.
    TVolume* vol = view->ActiveVolume();
    if (!vol)
        return;
    // A failure says which verse's mark could not be kept, in which file
    // (or folder, when no file could be made) and why.
    try {
        // No highlights file could be opened or made at start (a read-only
        // data folder): one is made now, or the reader learns why not.
        if (!hl && g_UserDataManager)
            hl = g_UserDataManager->CreateBibleHLFile();
        if (!hl)
            return;
        // The end offset is passed before the start: a selection at 5 of length 3 passes 8, then
        // 5.
        vol->addHighlightTag(hl, vi, type, value, start + length, start);
    } catch (const EQvException& e) {
        throw EInOutError(StorageFailureText(u"rc_storage_highlight_failed"_s,
                                             u"The highlight of %s could not be kept in \"%s\":"_s,
                                             GlobalUtils::verseTextRefFromIndex(int16_t(vi), 1, 0),
                                             hl ? hl->Path() : GetUserDataFolder(), e.Message()));
    }
    // Reached only after the write succeeded, since the handler above throws in place of the
    // caught exception.
    if (OnMarkWritten)
        OnMarkWritten(vi, type, value);
}

void TBibleTextFormatting::ApplyNoValue(TTagType type)
{
    if (FGuard)
        return;
    // A mark made while user formatting is hidden would not be seen, so the display is turned on
    // first.
    if (!actFmtToggle->isChecked()) {
        actFmtToggle->setChecked(true);
        actFmtToggleExecute(true);
    }
    TfmBibleView* view = FForm->GetActiveBibleViewNoCreate();
    if (!view)
        return;
    try {
        TWindowsDisabled disabled(FForm);
        // Bold and italic have no colour or style to carry, so the tag type alone says what to do
        // and the value is empty.
        AddMark(type, QString());
    } catch (const EQvException& e) {
        // The other windows are enabled again by now: leaving the try block destroyed the guard
        // before this handler runs.
        ShowMessageW(e.Message(), MB_ICONERROR);
    }
    for (TfmBibleView* v : FForm->BibleViews())
        v->RefreshIfSimilarView(view);
}

void TBibleTextFormatting::actFormatBibleText(TKind kind, TSource source)
{
    if (FGuard)
        return;
    if (!actFmtToggle->isChecked()) {
        actFmtToggle->setChecked(true);
        actFmtToggleExecute(true);
    }
    TfmBibleView* view = FForm->GetActiveBibleViewNoCreate();
    if (!view)
        return;
    // Pending events are handled before the selection is read, so the check below sees the
    // selection as they leave it.
    QCoreApplication::processEvents();
    int vi = 0, start = 0, length = 0;
    // Checked here although AddMark checks again, so that without a usable selection no colour
    // dialog opens and no colour is remembered.
    if (!SelectedVerseText(view, vi, start, length))
        return;
    TItem& it = FItems[kind];
    TBibleHL* hl = view->GetBibleHL();
    try {
        if (source == fsNone) {
            TWindowsDisabled disabled(FForm);
            // The bare marker is written for every kind; FormatValue would put a width and style
            // in front of it for an underline.
            AddMark(TagTypeOf(kind), HtmlFmt::TAG_NO_VALUE.toString());
            // Highlight and text colour remember "none", so their button then removes marks until
            // another colour is chosen. The underlines keep their colour, and their button still
            // draws a line.
            if (kind <= fkFore) {
                it.palette->SetColor(clNone);
                FIni->WriteInteger(kGeneral, KeyOf(kind), it.palette->Color());
                it.tag = clNone;
            }
        } else if (source == fsOther) {
            QColorDialog dialog(FForm);
            dialog.setOption(QColorDialog::DontUseNativeDialog);
            const QList<QColor> custom = TQvColorButton::CustomColorsFromText(
                FIni->ReadString(kGeneral, u"custom.colors"_s, TQvColorButton::DefaultCustomColors));
            // Qt keeps the custom colours in one set for all its colour dialogs, with a fixed
            // number of slots; stored colours beyond that number are dropped.
            for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
                QColorDialog::setCustomColor(i, custom.at(i));
            if (it.palette->Color() != clNone)
                dialog.setCurrentColor(ToQColor(it.palette->Color()));
            // Cancelling leaves everything as it was: no custom colours are saved, no mark is
            // written and no view is refreshed.
            if (!RunColorDialog || !RunColorDialog(&dialog))
                return;
            QList<QColor> chosenCustom;
            for (int i = 0; i < QColorDialog::customCount(); ++i)
                chosenCustom << QColorDialog::customColor(i);
            FIni->WriteString(kGeneral, u"custom.colors"_s, TQvColorButton::CustomColorsToText(chosenCustom));
            // selectedColor is valid only after the dialog itself was accepted. A replacement
            // RunColorDialog may return true without that, and then the current colour is taken.
            const TColor color = FromQColor(dialog.selectedColor().isValid() ? dialog.selectedColor()
                                                                              : dialog.currentColor());
            TWindowsDisabled disabled(FForm);
            // The mark is written before the colour is remembered, so a failed write skips the
            // lines below and the item keeps its former colour.
            AddMark(TagTypeOf(kind), FormatValue(kind, color));
            it.palette->SetColor(color);
            FIni->WriteInteger(kGeneral, KeyOf(kind), color);
            if (hl)
                hl->SaveUsedColors(KeyOf(kind), QString::number(color));
            it.tag = color;
        } else {
            const TColor color = source == fsPalette       ? it.palette->Color()
                                 : source == fsUsedPalette ? it.usedPalette->Color()
                                                           : it.tag;
            TWindowsDisabled disabled(FForm);
            AddMark(TagTypeOf(kind), FormatValue(kind, color));
            // The highlight remembers its predefined palette's colour; the
            // others the colour chosen.
            FIni->WriteInteger(kGeneral, KeyOf(kind), kind == fkBack ? it.palette->Color() : color);
            // "None" is not a colour to offer again, so it stays out of the recent list.
            if (color != clNone && hl)
                hl->SaveUsedColors(KeyOf(kind), QString::number(color));
            it.tag = color;
        }
    } catch (const EQvException& e) {
        ShowMessageW(e.Message(), MB_ICONERROR);
    }
    // Runs after a failure too, so the icon and the views again show what is actually held.
    Redraw(kind);
    for (TfmBibleView* v : FForm->BibleViews())
        v->RefreshIfSimilarView(view);
    tlbxFmt->update();
}

void TBibleTextFormatting::cmdFmtUnderlinePopup(TKind kind)
{
    TItem& it = FItems[kind];
    TfmBibleView* view = FForm->GetActiveBibleViewNoCreate();
    TBibleHL* hl = view ? view->GetBibleHL() : nullptr;
    QString list;
    try {
        list = hl ? hl->GetUsedColors(KeyOf(kind)) : QString();
    } catch (const EQvException& e) {
        // An unreadable list shows as none; the marks still work.
        qWarning("last used colours: %s", qPrintable(e.Message()));
    }
    // One test decides the heading, the grid and the "Clear" command together, so none of them
    // appears without the others.
    const bool any = !list.trimmed().isEmpty();
    it.usedLabel->setVisible(any);
    it.usedItem->setVisible(any);
    it.clear->setVisible(any);
    // Filling the grid and selecting its colour may call OnChange; with the flag set, opening the
    // menu does not mark the selected text.
    FGuard = true;
    it.usedPalette->SetColors(TMyColorSet(list).Colors(3), 8);
    it.usedPalette->SetColor(it.tag);
    FGuard = false;
}

void TBibleTextFormatting::actFmtForeColorClearExecute(TKind kind)
{
    if (!ConfirmClear || !ConfirmClear())
        return;
    TfmBibleView* view = FForm->GetActiveBibleViewNoCreate();
    if (TBibleHL* hl = view ? view->GetBibleHL() : nullptr) {
        try {
            // Only the recent list is cleared. The item's tag and its saved colour stay, and the
            // menu rereads the list the next time it opens.
            hl->ClearUsedColors(KeyOf(kind));
        } catch (const EQvException& e) {
            ShowMessageW(e.Message(), MB_ICONERROR);
        }
    }
}
