#include "qvMainBookFormatting.h"

#include "qvBibleView.h"
#include "qvBookView.h"
#include "qvColorButton.h"
#include "qvFontCombos.h"
#include "qvLang.h"
#include "qvMainFormatting.h"
#include "qvMainReaderForm.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvMyToolPalette.h"
#include "qvQtColors.h"
#include "qvRichDoc.h"
#include "qvRenderPrep.h"
#include "qvRichViewEditEx.h"
#include "qvSpTBXDkPanelsEx.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QMainWindow>
#include <QMimeData>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

using namespace Qt::StringLiterals;

bool MuteStylChangeEvent = false;

namespace {

const QString kGeneral = u"general"_s;
constexpr int kMinSize = 1;
constexpr int kMaxSize = 1638;

QStringList ReadList(TMemIniFile* ini, const QString& key)
{
    return ini->ReadString(kGeneral, key, QString()).split(u',', Qt::SkipEmptyParts);
}

QIcon ColorFace(const QString& symbol, TColor color)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, symbol);
    p.fillRect(QRect(0, 12, 16, 4), color == clNone ? QColor(Qt::white) : ToQColor(color));
    return QIcon(pm);
}

}  // namespace

// ---- Rules ----

std::optional<int> TBookViewFormatting::SizeFromText(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return int(std::clamp<qlonglong>(v, kMinSize, kMaxSize));
}

QTextCharFormat TBookViewFormatting::FormatToToggle(const QTextCursor& c)
{
    // The range a command changes: the selection, else the word at the
    // caret. Its first character decides, whichever end the caret is at (a
    // selection made backwards has the caret before its first character).
    QTextCursor range = c;
    if (!range.hasSelection())
        range.select(QTextCursor::WordUnderCursor);
    if (!range.hasSelection())
        return c.charFormat();
    QTextCursor first(c.document());
    first.setPosition(range.selectionStart() + 1);
    return first.charFormat();
}

void TBookViewFormatting::PushRecent(QStringList& list, TColor color)
{
    const QString s = QString::number(color);
    list.removeAll(s);
    list.prepend(s);
}

TLinkLook TBookViewFormatting::LinkLookOf(const QTextCharFormat& f)
{
    return TrvActionInsertHyperlinkEx::LinkLookOf(f);
}

void TBookViewFormatting::ApplyLinkLook(QTextCharFormat& f, const TLinkLook& look, const QString& target)
{
    TrvActionInsertHyperlinkEx::ApplyLinkLook(f, look, target);
}

// ---- Building ----

TBookViewFormatting::TBookViewFormatting(TMainReaderForm* form, TMemIniFile* ini)
    : QObject(form), FForm(form), FIni(ini)
{
    setObjectName(u"BookViewFormatting"_s);
    FBack = TColor(FIni->ReadInteger(kGeneral, u"fmt.bkv.backcolor.selected"_s, 65535));
    FFore = TColor(FIni->ReadInteger(kGeneral, u"fmt.bkv.forecolor.selected"_s, 255));
    FBackLastUsedColors = ReadList(FIni, u"fmt.bkv.backcolor.recent"_s);
    FForeLastUsedColors = ReadList(FIni, u"fmt.bkv.forecolor.recent"_s);
    RunColorDialog = [](QColorDialog* d) { return TQvColorButton::RunColorDialog(d); };
    ConfirmClear = [] {
        return ShowMessageW(_rcw(u"rc_msg_clear_used_colors"_s), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    };
    HyperlinkForm = [this](bool insert, QString& text, QString& target, TLinkLook& look) {
        return RunHyperlinkForm(insert, text, target, look);
    };
    PictureFileDialog = [this] {
        return QFileDialog::getOpenFileName(FForm, u"Insert a picture from a file"_s, QString(),
                                            u"Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.svg);;All files (*)"_s);
    };
    FontDialog = [this](QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, FForm);
        if (ok)
            font = chosen;
        return ok;
    };
    Build();
    // The font box as the reader left it.
    cmbFonts->SetRecentFonts(RecentFontsFromText(FIni->ReadString(kGeneral, u"recent.fonts"_s, QString())));
    cmbFonts->PopupW = FIni->ReadInteger(kGeneral, u"fonts.combo.popup.width"_s, std::max(cmbFonts->PopupW, 30));
    cmbFonts->PopupH = FIni->ReadInteger(kGeneral, u"fonts.combo.popup.height"_s, std::max(cmbFonts->PopupH, 20));
    // The Bible text formatting toolbar is the one shown at first; this one
    // takes its place when a book view becomes active.
    tlbxFormat->hide();
    UpdateBookViewActions(false);
    // Their heights are known once the window is polished and shown.
    FForm->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w; w = w->parentWidget())
            if (qobject_cast<TFmBookView*>(w)) {
                UpdateBookViewActions(true);
                return;
            }
    });
}

TBookViewFormatting::~TBookViewFormatting() { SaveSettings(); }

void TBookViewFormatting::SaveSettings()
{
    FIni->WriteInteger(kGeneral, u"fmt.bkv.backcolor.selected"_s, FBack);
    FIni->WriteInteger(kGeneral, u"fmt.bkv.forecolor.selected"_s, FFore);
    FIni->WriteString(kGeneral, u"fmt.bkv.backcolor.recent"_s, FBackLastUsedColors.join(u','));
    FIni->WriteString(kGeneral, u"fmt.bkv.forecolor.recent"_s, FForeLastUsedColors.join(u','));
    FIni->WriteString(kGeneral, u"recent.fonts"_s, RecentFontsToText(cmbFonts->RecentFonts()));
    FIni->WriteInteger(kGeneral, u"fonts.combo.popup.width"_s, cmbFonts->PopupW);
    FIni->WriteInteger(kGeneral, u"fonts.combo.popup.height"_s, cmbFonts->PopupH);
}

QString TBookViewFormatting::RecentFontsToText(const QStringList& fonts)
{
    QStringList parts;
    for (const QString& f : fonts) {
        const bool quote = std::any_of(f.begin(), f.end(), [](QChar c) {
            return c.unicode() <= u' ' || c == u',' || c == u'"';
        });
        parts.append(quote ? u'"' + QString(f).replace(u"\""_s, u"\"\""_s) + u'"' : f);
    }
    return parts.join(u',');
}

QStringList TBookViewFormatting::RecentFontsFromText(const QString& text)
{
    // Names are separated by commas or blanks outside double quotes; inside
    // quotes a doubled quote is one quote character.
    QStringList out;
    int i = 0;
    const int n = int(text.size());
    const auto isGap = [](QChar c) { return c.unicode() <= u' ' || c == u','; };
    while (i < n) {
        while (i < n && isGap(text.at(i)))
            ++i;
        if (i >= n)
            break;
        QString name;
        if (text.at(i) == u'"') {
            ++i;
            while (i < n) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        name += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += text.at(i++);
            }
        } else {
            while (i < n && !isGap(text.at(i)))
                name += text.at(i++);
        }
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

QAction* TBookViewFormatting::AddAction(const char* name, const QString& caption, const QString& shortcut,
                                        const std::function<void(QTextEdit*)>& run, bool edits, QAction* made)
{
    QAction* a = made ? made : new QAction(this);
    a->setText(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(QKeySequence(shortcut));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    connect(a, &QAction::triggered, this, [this, run, edits] {
        // A QTextCursor changes a read-only editor's document all the same,
        // so the reader's read-only state is asked here, not left to it.
        if (edits ? Editable() : FTarget != nullptr)
            run(FTarget);
    });
    return a;
}

bool TBookViewFormatting::Editable() const
{
    return FTarget && !FTarget->isReadOnly();
}

void TBookViewFormatting::Build()
{
    tlbxFormat = new QToolBar(u"Book view formatting toolbar"_s, FForm);
    tlbxFormat->setObjectName(u"tlbxFormat"_s);
    tlbxFormat->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QToolBar* t = tlbxFormat;

    rvActionCut2 = AddAction("rvActionCut2", u"Cu&t"_s, u"Ctrl+X"_s, [](QTextEdit* e) { e->cut(); });
    rvActionCopy2 = AddAction("rvActionCopy2", u"&Copy"_s, u"Ctrl+C"_s, [](QTextEdit* e) { e->copy(); }, false);
    rvActionPaste2 = AddAction("rvActionPaste2", u"&Paste"_s, QString(), [](QTextEdit* e) { e->paste(); });
    // The format painter: on with a style copied from the reader, painting
    // at every mouse release there until run again or Esc.
    rvActionFormatPainter = new TRvActionFormatPainter(this);
    AddAction("rvActionFormatPainter", u"&Format Painter"_s, u"Ctrl+Alt+F"_s,
              [this](QTextEdit* e) { rvActionFormatPainter->ExecuteTarget(e); }, true, rvActionFormatPainter);
    connect(rvActionFormatPainter, &QAction::triggered, this, [this] {
        // A reader that takes no changes: run, it only switches painting
        // off. Either way the tick shows whether a style is stored.
        if (!Editable())
            rvActionFormatPainter->Reset();
        rvActionFormatPainter->UpdateTarget();
    });
    // Its twin of the Bible text formatting toolbar is a placeholder that
    // stays hidden.
    actFmtFormatPainter = new TRvActionFormatPainter_BibleView(this);
    actFmtFormatPainter->setObjectName(u"actFmtFormatPainter"_s);
    actFmtFormatPainter->setText(u"&Format Painter"_s);
    actFmtFormatPainter->setVisible(false);
    connect(actFmtFormatPainter, &QAction::triggered, this, [this] {
        actFmtFormatPainter->ExecuteTarget(nullptr);
        actFmtFormatPainter->UpdateTarget();
    });
    if (QToolBar* bible = FForm->Formatting() ? FForm->Formatting()->tlbxFmt : nullptr) {
        bible->addAction(actFmtFormatPainter);
        if (QWidget* button = bible->widgetForAction(actFmtFormatPainter))
            button->setObjectName(u"cmbFormatPainterBibleView"_s);
    }
    rvActionUndo2 = AddAction("rvActionUndo2", u"&Undo"_s, u"Ctrl+Z"_s, [](QTextEdit* e) { e->undo(); });
    rvActionRedo2 = AddAction("rvActionRedo2", u"&Redo"_s, u"Ctrl+Y"_s, [](QTextEdit* e) { e->redo(); });
    for (QAction* a : std::initializer_list<QAction*>{rvActionCut2, rvActionCopy2, rvActionPaste2, rvActionFormatPainter})
        t->addAction(a);
    t->addSeparator();
    t->addAction(rvActionUndo2);
    t->addAction(rvActionRedo2);
    t->addSeparator();

    cmbFonts = new TSpTbxFontComboBoxEx(t);
    cmbFonts->setObjectName(u"cmbFonts"_s);
    cmbFonts->setToolTip(u"Font (Ctrl + Shift + F)"_s);
    cmbFonts->setMinimumWidth(140);
    cmbFonts->OnFontChanged = [this](TSpTbxFontComboBoxEx*, const QString& family) { cmbFontsFontChanged(family); };
    t->addWidget(cmbFonts);
    cmbFontsSize = new QComboBox(t);
    cmbFontsSize->setObjectName(u"cmbFontsSize"_s);
    cmbFontsSize->setToolTip(u"Font size (Ctrl + Shift + P)"_s);
    cmbFontsSize->setEditable(true);
    cmbFontsSize->setInsertPolicy(QComboBox::NoInsert);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        cmbFontsSize->addItem(QString::number(s));
    cmbFontsSize->lineEdit()->installEventFilter(this);
    // A size picked from the list applies at once.
    connect(cmbFontsSize, &QComboBox::activated, this,
            [this](int index) { ApplySizeText(cmbFontsSize->itemText(index)); });
    t->addWidget(cmbFontsSize);

    rvActionFontBold2 = AddAction("rvActionFontBold2", u"&Bold"_s, u"Ctrl+B"_s, [this](QTextEdit* e) {
        QTextCharFormat f;
        f.setFontWeight(FormatToToggle(e->textCursor()).fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        MergeFormat(f);
    });
    rvActionFontItalic2 = AddAction("rvActionFontItalic2", u"&Italic"_s, u"Ctrl+I"_s, [this](QTextEdit* e) {
        QTextCharFormat f;
        f.setFontItalic(!FormatToToggle(e->textCursor()).fontItalic());
        MergeFormat(f);
    });
    rvActionFontUnderline2 = AddAction("rvActionFontUnderline2", u"&Underline"_s, u"Ctrl+U"_s, [this](QTextEdit* e) {
        QTextCharFormat f;
        f.setFontUnderline(!FormatToToggle(e->textCursor()).fontUnderline());
        MergeFormat(f);
    });
    for (QAction* a : {rvActionFontBold2, rvActionFontItalic2, rvActionFontUnderline2})
        t->addAction(a);
    cmdFmtBackColorBKV = BuildColorButton(true);
    cmdFmtForeColorBKV = BuildColorButton(false);
    t->addWidget(cmdFmtBackColorBKV);
    t->addWidget(cmdFmtForeColorBKV);

    const auto grow = [this](int step) {
        return [this, step](QTextEdit* e) {
            QTextCharFormat f;
            const QTextCharFormat at = FormatToToggle(e->textCursor());
            f.setFontPointSize(std::clamp(at.font().pointSizeF() + step, 1.0, 1638.0));
            MergeFormat(f);
        };
    };
    rvActionFontGrowOnePoint2 = AddAction("rvActionFontGrowOnePoint2", u"G&row Font By One Point"_s, u"Ctrl+."_s, grow(1));
    rvActionFontShrinkOnePoint2 =
        AddAction("rvActionFontShrinkOnePoint2", u"Shri&nk Font By One Point"_s, u"Ctrl+,"_s, grow(-1));
    const auto script = [this](QTextCharFormat::VerticalAlignment a) {
        return [this, a](QTextEdit* e) {
            QTextCharFormat f;
            const bool on = FormatToToggle(e->textCursor()).verticalAlignment() == a;
            f.setVerticalAlignment(on ? QTextCharFormat::AlignNormal : a);
            MergeFormat(f);
        };
    };
    rvActionSuperscript2 =
        AddAction("rvActionSuperscript2", u"Supercript"_s, u"Shift+Ctrl+="_s, script(QTextCharFormat::AlignSuperScript));
    rvActionSubscript2 = AddAction("rvActionSubscript2", u"Subcript"_s, u"Ctrl+="_s, script(QTextCharFormat::AlignSubScript));
    for (QAction* a : {rvActionFontGrowOnePoint2, rvActionFontShrinkOnePoint2, rvActionSuperscript2, rvActionSubscript2})
        t->addAction(a);
    t->addSeparator();

    const auto align = [](Qt::Alignment a) { return [a](QTextEdit* e) { e->setAlignment(a); }; };
    rvActionAlignLeft2 = AddAction("rvActionAlignLeft2", u"Align &Left"_s, QString(), align(Qt::AlignLeft | Qt::AlignAbsolute));
    rvActionAlignRight2 = AddAction("rvActionAlignRight2", u"Align &Right"_s, QString(), align(Qt::AlignRight | Qt::AlignAbsolute));
    rvActionAlignCenter2 = AddAction("rvActionAlignCenter2", u"Align &Center"_s, QString(), align(Qt::AlignHCenter));
    rvActionAlignJustify2 = AddAction("rvActionAlignJustify2", u"&Justify"_s, QString(), align(Qt::AlignJustify));
    const auto list = [](QTextListFormat::Style style) {
        return [style](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            if (QTextList* l = c.currentList(); l && l->format().style() == style) {
                for (int i = l->count() - 1; i >= 0; --i)
                    l->remove(l->item(i));
                return;
            }
            c.createList(style);
        };
    };
    rvActionParaNumbering2 = AddAction("rvActionParaNumbering2", u"&Numbering"_s, QString(), list(QTextListFormat::ListDecimal));
    rvActionParaBullets2 = AddAction("rvActionParaBullets2", u"&Bullets"_s, QString(), list(QTextListFormat::ListDisc));
    const auto indent = [](int step) {
        return [step](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            QTextBlockFormat b = c.blockFormat();
            b.setIndent(std::max(0, b.indent() + step));
            c.setBlockFormat(b);
        };
    };
    rvActionIndentDec2 = AddAction("rvActionIndentDec2", u"&Decrease Indent"_s, QString(), indent(-1));
    rvActionIndentInc2 = AddAction("rvActionIndentInc2", u"&Increase Indent"_s, QString(), indent(1));
    const auto direction = [](Qt::LayoutDirection d) {
        return [d](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            QTextBlockFormat b = c.blockFormat();
            b.setLayoutDirection(d);
            c.setBlockFormat(b);
        };
    };
    rvActionParaLTR1 = AddAction("rvActionParaLTR1", u"Left To Right"_s, u"Shift+Ctrl+O"_s, direction(Qt::LeftToRight));
    rvActionParaRTL1 = AddAction("rvActionParaRTL1", u"Right To Left"_s, u"Shift+Ctrl+P"_s, direction(Qt::RightToLeft));
    // The direction of the selected text (else the word at the caret):
    // wrapped in a directional isolate, so that the paragraph around it
    // keeps its own direction.
    const auto textDirection = [](QChar isolate) {
        return [isolate](QTextEdit* e) {
            QTextCursor c = e->textCursor();
            if (!c.hasSelection())
                c.select(QTextCursor::WordUnderCursor);
            if (!c.hasSelection())
                return;
            const int from = c.selectionStart();
            const int to = c.selectionEnd();
            c.beginEditBlock();
            QTextCursor end(c.document());
            end.setPosition(to);
            end.insertText(QString(QChar(0x2069)));  // pop directional isolate
            QTextCursor start(c.document());
            start.setPosition(from);
            start.insertText(QString(isolate));
            c.endEditBlock();
        };
    };
    rvActionTextLTR1 = AddAction("rvActionTextLTR1", u"Left To Right Text"_s, u"Shift+Ctrl+J"_s,
                                 textDirection(QChar(0x2066)));  // left-to-right isolate
    rvActionTextRTL1 = AddAction("rvActionTextRTL1", u"Right To Left Text"_s, u"Shift+Ctrl+K"_s,
                                 textDirection(QChar(0x2067)));  // right-to-left isolate
    for (QAction* a : {rvActionAlignLeft2, rvActionAlignRight2, rvActionAlignCenter2, rvActionAlignJustify2,
                       rvActionParaNumbering2, rvActionParaBullets2, rvActionIndentDec2, rvActionIndentInc2,
                       rvActionParaLTR1, rvActionParaRTL1, rvActionTextLTR1, rvActionTextRTL1})
        t->addAction(a);
    t->addSeparator();
    rvActionInsertHyperlink = new TrvActionInsertHyperlinkEx(this);
    AddAction("rvActionInsertHyperlink", u"Hypertext link..."_s, u"Ctrl+K"_s,
              [this](QTextEdit* e) {
                  FLinkEditor = e;
                  rvActionInsertHyperlink->ExecuteTarget(e);
                  FLinkEditor = nullptr;
              },
              true, rvActionInsertHyperlink);
    rvActionInsertHyperlink->OnHyperlinkForm = [this](QObject*, bool insertNew, QString& text, QString& target,
                                                      bool& proceed) {
        // The form opens on the colours of the link at the caret, else on
        // the ones the last link was given; OK makes its choice the look of
        // the next links.
        TLinkLook look = rvActionInsertHyperlink->Look();
        if (FLinkEditor) {
            const QTextCursor link = TrvActionInsertHyperlinkEx::SelectLinkAtCaret(FLinkEditor->textCursor());
            QTextCursor first(link.document());
            first.setPosition(link.selectionStart() + 1);
            if (link.hasSelection() && first.charFormat().isAnchor())
                look = LinkLookOf(first.charFormat());
        }
        proceed = HyperlinkForm && HyperlinkForm(insertNew, text, target, look);
        if (proceed)
            rvActionInsertHyperlink->SetLook(look);
    };
    t->addAction(rvActionInsertHyperlink);
    rvActionInsertPicture1 = AddAction("rvActionInsertPicture1", u"Insert a picture from a file"_s, QString(),
                                       [this](QTextEdit* e) { InsertPicture(e); });
    t->addAction(rvActionInsertPicture1);
    rvActionFontEx2 = AddAction("rvActionFontEx2", u"&Font..."_s, QString(), [this](QTextEdit* e) { FontExExecute(e); });
    rvActionSelectAll2 = new QAction(u"Select &All"_s, this);
    rvActionSelectAll2->setObjectName(u"rvActionSelectAll2"_s);
    connect(rvActionSelectAll2, &QAction::triggered, this, &TBookViewFormatting::rvActionSelectAll2Execute);

    FUserOnly = {rvActionCut2,           rvActionPaste2,         rvActionFormatPainter,      rvActionIndentDec2,
                 rvActionIndentInc2,     rvActionParaNumbering2, rvActionParaBullets2,       rvActionInsertHyperlink,
                 rvActionFontGrowOnePoint2, rvActionFontShrinkOnePoint2, rvActionSuperscript2, rvActionSubscript2,
                 rvActionParaLTR1,       rvActionParaRTL1,       rvActionTextLTR1,           rvActionTextRTL1,
                 rvActionInsertPicture1};
    FOffForPlans = {rvActionFontBold2,  rvActionFontUnderline2, rvActionFontItalic2,  rvActionAlignLeft2,
                    rvActionAlignRight2, rvActionAlignCenter2,  rvActionAlignJustify2};
}

QToolButton* TBookViewFormatting::BuildColorButton(bool back)
{
    auto* button = new QToolButton(tlbxFormat);
    button->setObjectName(back ? u"cmdFmtBackColorBKV"_s : u"cmdFmtForeColorBKV"_s);
    QAction*& action = back ? cmdBackColorAction : cmdForeColorAction;
    action = new QAction(back ? u"Highlight (Ctrl+Alt+H)"_s : u"Font color (Ctrl+Alt+C)"_s, this);
    action->setObjectName(back ? u"rvActionFontBackColor2"_s : u"rvActionFontColor2"_s);
    action->setShortcut(QKeySequence(back ? u"Ctrl+Alt+H"_s : u"Ctrl+Alt+C"_s));
    connect(action, &QAction::triggered, this, [this, back] { ApplyColor(back, back ? FBack : FFore); });
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setPopupMode(QToolButton::MenuButtonPopup);

    auto* menu = new QMenu(button);
    menu->setObjectName(button->objectName() + u"Menu"_s);
    QAction* none = menu->addAction(u"None"_s);
    none->setObjectName(back ? u"cmdFmtBackColorNoneBKV"_s : u"cmdFmtForeColorNoneBKV"_s);
    connect(none, &QAction::triggered, this, [this, back] { cmdFmtBackColorNoneBKVClick(back); });
    menu->addSection(u"Predefined colors"_s);
    auto* palette = new TColorPaletteGrid(TQvColorButton::PredefinedColors(), 8, menu);
    palette->setObjectName(back ? u"clrPalBackColorBKV"_s : u"clrPalForeColorBKV"_s);
    palette->OnChange = [this, back](TColorPaletteGrid* p) { ApplyColor(back, p->Color()); };
    auto* palItem = new QWidgetAction(menu);
    palItem->setDefaultWidget(palette);
    menu->addAction(palItem);
    menu->addSection(u"Last used colors"_s);
    auto* recent = new TColorPaletteGrid(TMyColorSet(QString()).Colors(3), 8, menu);
    recent->setObjectName(back ? u"clrPalBackColorUsedBKV"_s : u"clrPalForeColorUsedBKV"_s);
    recent->OnChange = [this, back](TColorPaletteGrid* p) { ApplyColor(back, p->Color()); };
    auto* recentItem = new QWidgetAction(menu);
    recentItem->setDefaultWidget(recent);
    menu->addAction(recentItem);
    menu->addSeparator();
    QAction* other = menu->addAction(u"Other color..."_s);
    connect(other, &QAction::triggered, this, [this, back] { cmdFmtColorOtherBKVClick(back); });
    QAction* clear = menu->addAction(u"Clear 'last used colors'..."_s);
    connect(clear, &QAction::triggered, this, [this, back] { cmdFmtColorClearBKVClick(back); });
    connect(menu, &QMenu::aboutToShow, this, [this, back] { OpenColorMenu(back); });
    button->setMenu(menu);
    (back ? FBackRecentPalette : FForeRecentPalette) = recent;
    (back ? FBackPalette : FForePalette) = palette;
    action->setIcon(ColorFace(back ? u"H"_s : u"A"_s, back ? FBack : FFore));
    return button;
}

void TBookViewFormatting::RedrawColorButtons()
{
    cmdBackColorAction->setIcon(ColorFace(u"H"_s, FBack));
    cmdForeColorAction->setIcon(ColorFace(u"A"_s, FFore));
}

// ---- Binding ----

void TBookViewFormatting::SetTarget(TFmBookView* view)
{
    QTextEdit* reader = view ? view->reader : nullptr;
    if (reader == FTarget)
        return;
    // The reader menu's clipboard items of the view aimed at run the
    // actions here; another view's work on their own reader.
    const auto bindMenu = [this](TFmBookView* v, bool bind) {
        if (!v || !v->popupReader)
            return;
        const std::pair<const char*, QAction*> items[] = {{"cmdSelectAll", rvActionSelectAll2},
                                                          {"cmdCopy", rvActionCopy2},
                                                          {"cmdCut", rvActionCut2},
                                                          {"cmdPaste", rvActionPaste2}};
        for (const auto& [name, action] : items)
            if (auto* item = v->popupReader->findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
                item->setProperty("boundAction", bind ? QVariant::fromValue<QObject*>(action) : QVariant());
    };
    if (FTarget) {
        FTarget->removeEventFilter(this);
        FTarget->removeAction(rvActionFormatPainter);
        FTarget->removeAction(rvActionInsertHyperlink);
        disconnect(FCaretConnection);
        disconnect(FTopicConnection);
    }
    bindMenu(FTargetView, false);
    FTarget = reader;
    FTargetView = view;
    bindMenu(view, true);
    if (FTarget) {
        FTarget->installEventFilter(this);  // its read-only changes
        // Ctrl+Alt+F works where the painting happens: in the reader.
        FTarget->addAction(rvActionFormatPainter);
        // So does Ctrl+K, which the editor would otherwise take for
        // "delete to the end of the line" (see the filter).
        FTarget->addAction(rvActionInsertHyperlink);
        FCaretConnection = connect(FTarget, &QTextEdit::currentCharFormatChanged, this,
                                   &TBookViewFormatting::BKV_CurTextStyleChanged);
        // Another module in the view: its commands change with it.
        FTopicConnection = connect(view, &TFmBookView::OnDisplayedTopic, this,
                                   [this] { UpdateBookViewActions(true); }, Qt::QueuedConnection);
    }
}

void TBookViewFormatting::UpdateBookViewActions(bool bookViewActivated)
{
    if (FForm->RestoringLayout())
        return;
    auto* view = qobject_cast<TFmBookView*>(FForm->ActiveView(TViewKind::Book));
    SetTarget(view);
    if (!bookViewActivated) {
        // "Select all" and "Copy" act on the focused control then.
        rvActionCopy2->setEnabled(true);
    }
    // Which formatting toolbar shows is the activation's business
    // (SwapFormattingToolbars): the row keeps its place whatever is active.
    TModule* md = view ? view->CurModule() : nullptr;
    const bool user = md && md->GetIsUserModule();
    const bool plan = md && md->GetModType() == mtPlan;
    // The reader's read-only state is the one decision of what may change
    // (DisplayTopic makes it): reading plans, the welcome screen, modules
    // whose file cannot be written and topics in another editor's format.
    const bool editable = view != nullptr && Editable() && !plan;
    // Unless the painter belongs to this view's reader, and the reader still
    // shows a topic it may paint (the view may have gone to another module,
    // where the painter's button is hidden), it stops.
    if (rvActionFormatPainter->Painting() &&
        (!view || rvActionFormatPainter->Editor() != view->reader || (md && !user) || !editable))
        rvActionFormatPainter->Reset();
    tlbxFormat->setUpdatesEnabled(false);
    for (QAction* a : FUserOnly) {
        a->setVisible(user);
        a->setEnabled(editable);
    }
    rvActionInsertHyperlink->setEnabled(user && editable);
    for (QAction* a : {rvActionUndo2, rvActionRedo2})
        a->setEnabled(editable);
    for (QWidget* w : {static_cast<QWidget*>(cmbFonts), static_cast<QWidget*>(cmbFontsSize)}) {
        w->setEnabled(editable);
        for (QAction* a : tlbxFormat->actions())
            if (tlbxFormat->widgetForAction(a) == w)
                a->setVisible(user);
    }
    for (QAction* a : FOffForPlans)
        a->setEnabled(editable);
    for (QAction* a : {cmdBackColorAction, cmdForeColorAction})
        a->setEnabled(editable);
    cmdFmtBackColorBKV->setEnabled(editable);
    cmdFmtForeColorBKV->setEnabled(editable);
    tlbxFormat->setUpdatesEnabled(true);
}

// ---- Commands ----

void TBookViewFormatting::MergeFormat(const QTextCharFormat& f)
{
    if (!Editable())
        return;
    QTextCursor c = FTarget->textCursor();
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    c.mergeCharFormat(f);
    FTarget->mergeCurrentCharFormat(f);
}

void TBookViewFormatting::cmbFontsFontChanged(const QString& family)
{
    if (FUpdatingFontCombos || !Editable() || family.isEmpty())
        return;
    MuteStylChangeEvent = true;
    FTarget->setFocus();
    QTextCharFormat f;
    f.setFontFamilies({family});
    MergeFormat(f);
    if (FTarget->document()->isEmpty()) {
        FIni->WriteString(kGeneral, u"default.bkv.user.font.name"_s, family);
        if (auto* doc = TRichDoc::of(FTarget->document()); doc && doc->styles().textStyleCount() > 0) {
            TRichTextStyle st = doc->styles().textStyle(0);
            st.look.setFontFamilies({family});
            doc->setTextStyle(0, st);
        }
    }
    FTarget->setFocus();
    MuteStylChangeEvent = false;
}

void TBookViewFormatting::SetFontSize(int size)
{
    if (!Editable())
        return;
    MuteStylChangeEvent = true;
    QTextCharFormat f;
    f.setFontPointSize(size);
    MergeFormat(f);
    MuteStylChangeEvent = false;
    if (FTarget->document()->isEmpty()) {
        FIni->WriteInteger(kGeneral, u"default.bkv.user.font.size"_s, size);
        if (auto* doc = TRichDoc::of(FTarget->document()); doc && doc->styles().textStyleCount() > 0) {
            TRichTextStyle st = doc->styles().textStyle(0);
            st.look.setFontPointSize(size);
            doc->setTextStyle(0, st);
        }
    }
}

bool TBookViewFormatting::ApplySizeText(const QString& text)
{
    if (!Editable())
        return false;
    const std::optional<int> size = SizeFromText(text);
    if (!size)
        return false;
    cmbFontsSize->setEditText(QString::number(*size));
    FTarget->setFocus();
    SetFontSize(*size);
    return true;
}

void TBookViewFormatting::BKV_CurTextStyleChanged(const QTextCharFormat& f)
{
    if (FForm->Destroying() || MuteStylChangeEvent)
        return;
    FUpdatingFontCombos = true;
    const QStringList families = f.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? f.font().family() : families.first();
    cmbFonts->SetText(family);
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : f.font().pointSizeF();
    cmbFontsSize->setEditText(QString::number(qRound(size)));
    FUpdatingFontCombos = false;
}

void TBookViewFormatting::ApplyColor(bool back, TColor color)
{
    if (!Editable())
        return;
    (back ? FBack : FFore) = color;
    QTextCharFormat f;
    if (back)
        f.setBackground(ToQColor(color));
    else
        f.setForeground(ToQColor(color));
    MergeFormat(f);
    PushRecent(back ? FBackLastUsedColors : FForeLastUsedColors, color);
    RedrawColorButtons();
}

void TBookViewFormatting::cmdFmtBackColorNoneBKVClick(bool back)
{
    if (!Editable())
        return;
    QTextCursor c = FTarget->textCursor();
    if (!c.hasSelection())
        return;
    QTextCharFormat f = c.charFormat();
    if (back)
        f.clearBackground();
    else
        f.clearForeground();
    c.setCharFormat(f);
}

void TBookViewFormatting::cmdFmtColorOtherBKVClick(bool back)
{
    if (!Editable())
        return;
    QColorDialog dialog(FForm);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    const QList<QColor> custom = TQvColorButton::CustomColorsFromText(
        FIni->ReadString(kGeneral, u"custom.colors"_s, TQvColorButton::DefaultCustomColors));
    for (int i = 0; i < custom.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, custom.at(i));
    // Opens on the Bible text formatting colour of the same kind.
    const TColor start = TColor(FIni->ReadInteger(kGeneral, back ? u"fmt.backclr"_s : u"fmt.foreclr"_s,
                                                  back ? RGB(255, 255, 0) : RGB(255, 0, 0)));
    if (start != clNone)
        dialog.setCurrentColor(ToQColor(start));
    if (!RunColorDialog || !RunColorDialog(&dialog))
        return;
    QList<QColor> chosen;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        chosen << QColorDialog::customColor(i);
    FIni->WriteString(kGeneral, u"custom.colors"_s, TQvColorButton::CustomColorsToText(chosen));
    ApplyColor(back, FromQColor(dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor()));
}

void TBookViewFormatting::cmdFmtColorClearBKVClick(bool back)
{
    if (!ConfirmClear || !ConfirmClear())
        return;
    (back ? FBackLastUsedColors : FForeLastUsedColors).clear();
}

void TBookViewFormatting::OpenColorMenu(bool back)
{
    TColorPaletteGrid* recent = back ? FBackRecentPalette : FForeRecentPalette;
    recent->SetColors(TMyColorSet((back ? FBackLastUsedColors : FForeLastUsedColors).join(u',')).Colors(3), 8);
}

void TBookViewFormatting::InsertHyperlink(QTextEdit* target)
{
    // The reader's menu reaches the command too, also for a view that is not
    // the active one: it acts only where the command would (a topic of the
    // reader's own module, not a reading plan), judged by that view.
    const TFmBookView* view = nullptr;
    for (QObject* o = target; o && !view; o = o->parent())
        view = qobject_cast<const TFmBookView*>(o);
    if (view) {
        const TModule* md = view->CurModule();
        if (!md || !md->GetIsUserModule() || md->GetModType() == mtPlan)
            return;
    } else if (!rvActionInsertHyperlink->isEnabled()) {
        return;
    }
    FLinkEditor = target;
    rvActionInsertHyperlink->InsertOrEdit(target);
    FLinkEditor = nullptr;
}

void TBookViewFormatting::rvActionSelectAll2Execute()
{
    if (!FForm->isActiveWindow()) {
        if (FTarget)
            FTarget->selectAll();
        return;
    }
    QWidget* w = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QTextEdit*>(w))
        edit->selectAll();
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        line->selectAll();
    else if (auto* tree = qobject_cast<QAbstractItemView*>(w))
        tree->selectAll();
}

bool TBookViewFormatting::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == FForm) {
        if (e->type() == QEvent::Show || e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange)
            EqualizeToolbarHeights();
        return QObject::eventFilter(watched, e);
    }
    if ((e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) && FTarget &&
        watched == FTarget &&
        static_cast<QKeyEvent*>(e)->keyCombination() == rvActionInsertHyperlink->shortcut()[0]) {
        // The editor claims Ctrl+K for deleting to the end of the line. In
        // a reader the key belongs to the link command: it runs it where it
        // may, and elsewhere (a module not the reader's own) the key does
        // nothing rather than silently eat the text.
        e->ignore();
        return true;
    }
    if (e->type() == QEvent::ReadOnlyChange && FTarget && watched == FTarget) {
        // The view made its reader read-only or editable (a topic shown,
        // a page generated): the commands follow once it is done.
        QMetaObject::invokeMethod(this, [this] { UpdateBookViewActions(true); }, Qt::QueuedConnection);
    } else if (e->type() == QEvent::KeyPress && watched == cmbFontsSize->lineEdit()) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // A number applies and the key is used up; other text leaves the
            // key alone, but it never reaches a dialog's default button.
            ApplySizeText(cmbFontsSize->currentText());
            return true;
        }
    } else if (e->type() == QEvent::Hide && !e->spontaneous() && watched == FFloatingHost.data()) {
        // The floating book view that holds the toolbar closes (or docks,
        // or minimises): the toolbar goes home before the view can take it
        // along.
        if (tlbxFormat->parentWidget() == FFloatingHost)
            BackToMainWindow(tlbxFormat);
    }
    return QObject::eventFilter(watched, e);
}

void TBookViewFormatting::InsertPicture(QTextEdit*)
{
    if (!FTargetView || !PictureFileDialog)
        return;
    const QString file = PictureFileDialog();
    if (file.isEmpty())
        return;
    const QImage image(file);
    if (image.isNull()) {
        ShowMessageW(u"The file is not a picture this program can read:\n"_s + file, MB_OK | MB_ICONWARNING);
        return;
    }
    // Through the reader's own paste road: the picture joins the document
    // the way a pasted one does.
    QMimeData data;
    data.setImageData(image);
    FTargetView->readerPaste(&data, false);
}

void TBookViewFormatting::FontExExecute(QTextEdit* e)
{
    if (!FontDialog)
        return;
    QFont font = FormatToToggle(e->textCursor()).font();
    if (!FontDialog(font))
        return;
    QTextCharFormat f;
    f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    MergeFormat(f);
}

// ---- Placement ----

namespace {

// The Bible views keep their place while the toolbars swap: a change of
// their size must not make them scroll back to their verse.
struct TMuteSelectVerseOnResize {
    bool was = BibleViewMuteSelectVerseOnResize;
    TMuteSelectVerseOnResize() { BibleViewMuteSelectVerseOnResize = true; }
    ~TMuteSelectVerseOnResize() { BibleViewMuteSelectVerseOnResize = was; }
};

}  // namespace

bool TBookViewFormatting::Shown(const QToolBar* bar)
{
    // Its own state, not its window's: a floating view may be out of sight
    // for a moment (being docked, minimised) while it holds the toolbar.
    return bar && !bar->isHidden();
}

void TBookViewFormatting::BookViewActivated(TSpTbxDockablePanelEx* dp)
{
    auto* view = qobject_cast<TFmBookView*>(FForm->ActiveView(TViewKind::Book));
    // The focus in another book view moves to this one's reader (a focus
    // change does not scroll a text edit).
    if (view && view->reader) {
        QWidget* focus = QApplication::focusWidget();
        for (QWidget* w = focus; w; w = w->parentWidget()) {
            if (auto* other = qobject_cast<TFmBookView*>(w)) {
                if (other != view)
                    view->reader->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    TMuteSelectVerseOnResize mute;
    SwapFormattingToolbars(true);
    MoveFormattingToolbarToFloatingWindow(dp);
}

void TBookViewFormatting::BibleViewActivated(TSpTbxDockablePanelEx* dp)
{
    QMetaObject::invokeMethod(this, [this] { UpdateBookViewActions(false); }, Qt::QueuedConnection);
    TMuteSelectVerseOnResize mute;
    // The book toolbar leaves a floating book view first, so that the Bible
    // one takes its place on the main window.
    if (tlbxFormat->parentWidget() != FForm)
        BackToMainWindow(tlbxFormat);
    SwapFormattingToolbars(false);
    MoveFormattingToolbarToFloatingWindow(dp);
}

void TBookViewFormatting::EqualizeToolbarHeights()
{
    // The two toolbars take turns in one row: both ask for the taller one's
    // height, so the row keeps its height whichever shows.
    QToolBar* bible = FForm->Formatting() ? FForm->Formatting()->tlbxFmt : nullptr;
    if (!bible)
        return;
    int h = 0;
    if (bible->orientation() == Qt::Horizontal && tlbxFormat->orientation() == Qt::Horizontal)
        h = std::max(bible->sizeHint().height(), tlbxFormat->sizeHint().height());
    for (QToolBar* bar : {bible, tlbxFormat})
        if (bar->minimumHeight() != h)
            bar->setMinimumHeight(h);
}

void TBookViewFormatting::SwapFormattingToolbars(bool bookView)
{
    QToolBar* bible = FForm->Formatting() ? FForm->Formatting()->tlbxFmt : nullptr;
    if (!bible)
        return;
    QToolBar* to = bookView ? tlbxFormat : bible;
    QToolBar* from = bookView ? bible : tlbxFormat;
    if (!Shown(to) && !Shown(from))
        return;  // "Formatting" is off
    if (!Shown(to)) {
        EqualizeToolbarHeights();
        auto* home = qobject_cast<QMainWindow*>(from->parentWidget());
        if (home) {
            FForm->setUpdatesEnabled(false);
            // Same area, same row, just before the other one; a floating
            // one leaves its place in the row to this one.
            if (from->isFloating())
                home->addToolBar(home->toolBarArea(from) == Qt::NoToolBarArea ? Qt::TopToolBarArea
                                                                              : home->toolBarArea(from),
                                 to);
            else
                home->insertToolBar(from, to);
        }
        // Shown before the other hides: "Formatting" keeps its check mark.
        to->show();
        from->hide();
        if (home)
            FForm->setUpdatesEnabled(true);
        return;
    }
    from->hide();
}

void TBookViewFormatting::BackToMainWindow(QToolBar* bar)
{
    QToolBar* bible = FForm->Formatting() ? FForm->Formatting()->tlbxFmt : nullptr;
    // Its own shown state: the closing view around it may be hidden already.
    const bool shown = !bar->isHidden();
    // The hidden Bible toolbar holds the place the book one came from.
    if (bible && bible != bar && bible->parentWidget() == FForm && !bible->isFloating())
        FForm->insertToolBar(bible, bar);
    else
        FForm->addToolBar(Qt::TopToolBarArea, bar);
    bar->setMovable(true);
    bar->setFloatable(true);
    bar->setVisible(shown);
    if (FFloatingHost)
        FFloatingHost->removeEventFilter(this);
    FFloatingHost = nullptr;
}

void TBookViewFormatting::MoveFormattingToolbarToFloatingWindow(TSpTbxDockablePanelEx* dp)
{
    auto* active = qobject_cast<TFmBookView*>(FForm->ActiveView(TViewKind::Book));
    if (!active)
        return;
    QToolBar* bible = FForm->Formatting() ? FForm->Formatting()->tlbxFmt : nullptr;
    QToolBar* bar = Shown(tlbxFormat) ? tlbxFormat : Shown(bible) ? bible : nullptr;
    if (!bar)
        return;
    const bool holdsBookView = dp && qobject_cast<TFmBookView*>(dp->AppObject);
    const bool toFloating = holdsBookView && bar == tlbxFormat && dp->Floating() && !dp->Minimized;
    if (toFloating) {
        QMainWindow* host = active->FToolHost;
        if (!host || bar->parentWidget() == host)
            return;
        if (FFloatingHost)
            FFloatingHost->removeEventFilter(this);
        host->addToolBar(Qt::TopToolBarArea, bar);
        // It cannot be dragged out of the view.
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->show();
        FFloatingHost = host;
        host->installEventFilter(this);
        return;
    }
    // A docked or minimised view (or another kind): the toolbar goes home
    // when a floating view holds it.
    if (bar->parentWidget() != FForm)
        BackToMainWindow(bar);
}
