// The reader menu's writing items and the reader keys that reach the
// tools: a hypertext link (the main window owns the link dialog and the
// view only asks for it), saving now, find and replace in the topic, and
// the bookmark item's caption by the checkpoint at the caret.
//
// The menu is prepared in two steps. A right click first runs
// PrepareReaderPopup (qvBookReaderMouse.cpp), which finds the item under
// the mouse, puts the caret there and takes the word; then the menu opens
// and its aboutToShow handlers run in the order they were connected: the
// tools' (snippets, tables, the bookmark item's defaults), the export's,
// and last PrepareReaderMenuItems here, which has the final word on the
// bookmark caption.
//
// cmdSave is the Edit menu's own action, shown in the reader menu too: the
// reader menu hides or disables it only while it is open.

#include "qvBookView.h"

#include "qvBookEditing.h"
#include "qvBookViewServices.h"
#include "qvLang.h"
#include "qvModule.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "uFrmReaderFind.h"
#include "uFrmSpelling.h"

#include "qvParaFormat.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QSyntaxHighlighter>

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// The reader's clipboard and paragraph items, found by name: the main
// window binds the clipboard ones to its own actions.
QAction* ReaderItem(const QMenu* menu, const QString& name)
{
    return menu->findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

QDialog* NewFormDialog(QWidget* parent, const QString& name, const QString& title, QFormLayout*& form)
{
    auto* d = new QDialog(parent);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->setObjectName(name);
    d->setWindowTitle(title);
    form = new QFormLayout(d);
    return d;
}

void AddButtons(QDialog* d, QFormLayout* form)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    form->addRow(buttons);
}

QDoubleSpinBox* PointsBox(QDialog* d, const char* name, double value, double min)
{
    auto* b = new QDoubleSpinBox(d);
    b->setObjectName(QString::fromLatin1(name));
    b->setRange(min, 1000);
    b->setDecimals(1);
    b->setSuffix(u" pt"_s);
    b->setValue(value);
    return b;
}

// The paragraph dialog: alignment, indents, spacing and line spacing of the
// paragraphs of the selection. True when it closed with OK.
bool RunParagraphDialog(QWidget* owner, QTextEdit* reader)
{
    const TParaLook look = ParaLookAt(reader->textCursor());
    QFormLayout* form = nullptr;
    // The view may go while the dialog is open, and the dialog with it.
    QPointer<QDialog> d = NewFormDialog(owner, u"frmParagraph"_s, u"Paragraph"_s, form);
    const auto drop = qScopeGuard([&d] { delete d.data(); });
    auto* align = new QComboBox(d.data());
    align->setObjectName(u"cmbAlignment"_s);
    const std::pair<QString, Qt::Alignment> aligns[] = {{u"Left"_s, Qt::AlignLeft},
                                                         {u"Right"_s, Qt::AlignRight},
                                                         {u"Center"_s, Qt::AlignHCenter},
                                                         {u"Justify"_s, Qt::AlignJustify}};
    for (const auto& [caption, a] : aligns) {
        align->addItem(caption, int(a));
        if (a == look.align)
            align->setCurrentIndex(align->count() - 1);
    }
    form->addRow(u"&Alignment:"_s, align);
    QDoubleSpinBox* left = PointsBox(d.data(), "seLeftIndent", look.leftIndent, 0);
    QDoubleSpinBox* right = PointsBox(d.data(), "seRightIndent", look.rightIndent, 0);
    QDoubleSpinBox* first = PointsBox(d.data(), "seFirstIndent", look.firstIndent, -1000);
    QDoubleSpinBox* before = PointsBox(d.data(), "seSpaceBefore", look.spaceBefore, 0);
    QDoubleSpinBox* after = PointsBox(d.data(), "seSpaceAfter", look.spaceAfter, 0);
    form->addRow(u"&Left indent:"_s, left);
    form->addRow(u"&Right indent:"_s, right);
    form->addRow(u"&First line:"_s, first);
    form->addRow(u"Space &before:"_s, before);
    form->addRow(u"Space a&fter:"_s, after);
    auto* spacing = new QSpinBox(d.data());
    spacing->setObjectName(u"seLineSpacing"_s);
    spacing->setRange(50, 500);
    spacing->setSingleStep(10);
    spacing->setSuffix(u" %"_s);
    spacing->setValue(look.lineSpacing);
    form->addRow(u"Line &spacing:"_s, spacing);
    AddButtons(d, form);
    QPointer<QTextEdit> self(reader);
    if (d->exec() != QDialog::Accepted || !d || !self || reader->isReadOnly())
        return false;
    TParaLook chosen{Qt::Alignment(align->currentData().toInt()), left->value(), right->value(), first->value(),
                     before->value(), after->value(), spacing->value()};
    ApplyParaLook(reader->textCursor(), chosen);
    return true;
}

// The list dialog: the list style and level of the
// paragraphs of the selection.
bool RunParaListDialog(QWidget* owner, QTextEdit* reader)
{
    const TListLook look = ListLookAt(reader->textCursor());
    QFormLayout* form = nullptr;
    // The view may go while the dialog is open, and the dialog with it.
    QPointer<QDialog> d = NewFormDialog(owner, u"frmParaList"_s, u"Bullets and Numbering"_s, form);
    const auto drop = qScopeGuard([&d] { delete d.data(); });
    auto* style = new QComboBox(d.data());
    style->setObjectName(u"cmbListStyle"_s);
    const std::pair<QString, QTextListFormat::Style> styles[] = {
        {u"None"_s, QTextListFormat::ListStyleUndefined},  {u"Bullet"_s, QTextListFormat::ListDisc},
        {u"Circle"_s, QTextListFormat::ListCircle},        {u"Square"_s, QTextListFormat::ListSquare},
        {u"1, 2, 3"_s, QTextListFormat::ListDecimal},      {u"a, b, c"_s, QTextListFormat::ListLowerAlpha},
        {u"A, B, C"_s, QTextListFormat::ListUpperAlpha},   {u"i, ii, iii"_s, QTextListFormat::ListLowerRoman},
        {u"I, II, III"_s, QTextListFormat::ListUpperRoman}};
    for (const auto& [caption, st] : styles) {
        style->addItem(caption, int(st));
        if (st == look.style)
            style->setCurrentIndex(style->count() - 1);
    }
    form->addRow(u"&Style:"_s, style);
    auto* level = new QSpinBox(d.data());
    level->setObjectName(u"seListLevel"_s);
    level->setRange(1, 9);
    level->setValue(look.level);
    form->addRow(u"&Level:"_s, level);
    AddButtons(d, form);
    QPointer<QTextEdit> self(reader);
    if (d->exec() != QDialog::Accepted || !d || !self || reader->isReadOnly())
        return false;
    ApplyListLook(reader->textCursor(),
                  TListLook{QTextListFormat::Style(style->currentData().toInt()), level->value()});
    return true;
}

}  // namespace

void TFmBookView::CreateReaderMenuActions()
{
    actFind = new QAction(u"Find in topic..."_s, this);
    actFind->setObjectName(u"actFind"_s);
    actReplace = new QAction(u"Replace in topic..."_s, this);
    actReplace->setObjectName(u"actReplace"_s);
    cmdHyperlink = new QAction(u"Hypertext &Link..."_s, this);
    cmdHyperlink->setObjectName(u"cmdHyperlink"_s);
    // After the searches for the word, before the verse detection.
    QAction* before = cmdAutoDetectVREFs;
    popupReader->insertActions(before, {actFind, actReplace, cmdSave, cmdHyperlink});
    popupReader->insertSeparator(before);
    cmdSpelling = new QAction(u"Spelling..."_s, this);
    cmdSpelling->setObjectName(u"cmdSpelling"_s);
    popupReader->insertAction(cmdLiveSpelling, cmdSpelling);
    connect(cmdSpelling, &QAction::triggered, this, &TFmBookView::cmdSpellingClick);

    // The clipboard: the main window binds these to its own editing
    // actions (property "boundAction"); unbound they work on this reader,
    // pasting through its paste road.
    const auto clip = [this](const char* name, const QString& caption, void (QTextEdit::*run)()) {
        auto* a = new QAction(caption, popupReader);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, a, run] {
            if (auto* bound = qobject_cast<QAction*>(a->property("boundAction").value<QObject*>())) {
                reader->setFocus();
                bound->trigger();
            } else {
                (reader->*run)();
            }
        });
        return a;
    };
    QAction* cmdSelectAll = clip("cmdSelectAll", u"Select &All"_s, &QTextEdit::selectAll);
    QAction* cmdCopy = clip("cmdCopy", u"&Copy"_s, &QTextEdit::copy);
    QAction* cmdCut = clip("cmdCut", u"Cu&t"_s, &QTextEdit::cut);
    QAction* cmdPaste = clip("cmdPaste", u"&Paste"_s, &QTextEdit::paste);
    // The paragraph dialogs, for the reader's own modules.
    auto* actParagraph = new QAction(u"&Paragraph..."_s, popupReader);
    actParagraph->setObjectName(u"actParagraph"_s);
    connect(actParagraph, &QAction::triggered, this, [this] { RunParagraphDialog(this, reader); });
    auto* actParaList = new QAction(u"Bullets and &Numbering..."_s, popupReader);
    actParaList->setObjectName(u"actParaList"_s);
    connect(actParaList, &QAction::triggered, this, [this] { RunParaListDialog(this, reader); });
    QAction* first = actFind;
    popupReader->insertActions(first, {cmdSelectAll, cmdCopy, cmdCut, cmdPaste});
    popupReader->insertSeparator(first);
    popupReader->insertActions(first, {actParagraph, actParaList});
    popupReader->insertSeparator(first);

    connect(actFind, &QAction::triggered, this, &TFmBookView::actFindExecute);
    connect(actReplace, &QAction::triggered, this, &TFmBookView::actReplaceExecute);
    connect(cmdHyperlink, &QAction::triggered, this, [this] { Q_EMIT OnInsertHyperlink(this); });
    connect(popupReader, &QMenu::aboutToShow, this, &TFmBookView::PrepareReaderMenuItems);
    // The Edit menu and Ctrl+S find the save action as they left it.
    connect(popupReader, &QMenu::aboutToHide, this, [this] {
        cmdSave->setVisible(true);
        cmdSave->setEnabled(true);
    });
}

void TFmBookView::PrepareReaderMenuItems()
{
    TModule* M = FCurModule;
    const bool user = M && M->GetIsUserModule();
    const bool editable = !reader->isReadOnly();
    // A read-only topic cannot take a link: the dialog would change a
    // published text.
    cmdHyperlink->setEnabled(M && editable);
    cmdSave->setVisible(user);
    cmdSave->setEnabled(reader->document()->isModified());
    actFind->setEnabled(!reader->document()->isEmpty());
    actReplace->setEnabled(user && editable);
    // Cut and Paste show where the reader edits (as the toolbar's do); Cut,
    // like Copy, needs a selection; the paragraph dialogs work on the
    // reader's own modules.
    const bool selection = reader->textCursor().hasSelection();
    for (const QString& name : {u"cmdCut"_s, u"cmdPaste"_s}) {
        if (QAction* a = ReaderItem(popupReader, name)) {
            a->setVisible(user);
            a->setEnabled(editable && (name != u"cmdCut"_s || selection));
        }
    }
    if (QAction* a = ReaderItem(popupReader, u"cmdCopy"_s))
        a->setEnabled(selection);
    for (const QString& name : {u"actParagraph"_s, u"actParaList"_s})
        if (QAction* a = ReaderItem(popupReader, name))
            a->setEnabled(user && editable);
    const auto spelling = BookViewServices()->Spelling;
    // Asked only of an editor: the ask starts the dictionaries loading.
    cmdSpelling->setVisible(user && editable && spelling && spelling->Ready());

    // The item under the mouse put the caret: a checkpoint there is edited,
    // elsewhere one is inserted.
    if (FContextPos >= 0) {
        if (const std::optional<TRichCheckpointAt> cp = CheckpointAtCaret()) {
            cmdBookmark->setText(_rcw(u"rc_bookview_editbkm"_s));
            cmdBookmark->setData(cp->itemNo);
        } else {
            cmdBookmark->setText(_rcw(u"rc_bookview_insertbkm"_s));
            cmdBookmark->setData(0);
        }
    }
    if (!user || !editable) {
        cmdBookmark->setText(_rcw(u"rc_bookview_bookmarks"_s));
        cmdBookmark->setData(0);
    }
}

void TFmBookView::cmdSpellingClick()
{
    const auto spelling = BookViewServices()->Spelling;
    if (!spelling || !spelling->Ready() || !FCurModule || !FCurModule->GetIsUserModule() || reader->isReadOnly())
        return;
    TfrmSpelling dlg(this, reader, spelling,
                     [this](const QString& word, int start, int end) { return IsMisspeltAt(word, start, end); });
    dlg.OnWordAccepted = [this] {
        if (FLiveSpell)
            FLiveSpell->rehighlight();
    };
    dlg.Start();
    ExecEditDialog(dlg);
}

void TFmBookView::actFindExecute()
{
    if (!FFindDialog)
        FFindDialog = new TfrmReaderFind(this);
    FFindDialog->Open(reader, false);
}

TfrmReaderFind* TFmBookView::ReaderFindDialog() const
{
    return FFindDialog;
}

void TFmBookView::actReplaceExecute()
{
    if (!FCurModule || !FCurModule->GetIsUserModule() || reader->isReadOnly())
        return;
    if (!FFindDialog)
        FFindDialog = new TfrmReaderFind(this);
    FFindDialog->Open(reader, true);
}

TFmBookView::TReaderMenuKey TFmBookView::ReaderMenuKeyCommand(int key, Qt::KeyboardModifiers mods)
{
    mods &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if (mods != Qt::ControlModifier)
        return rmkNone;
    switch (key) {
    case Qt::Key_R: return rmkBookmarks;
    case Qt::Key_P:
    case Qt::Key_F1: return rmkPrint;
    case Qt::Key_F: return rmkFind;
    case Qt::Key_H: return rmkReplace;
    default: return rmkNone;
    }
}

bool TFmBookView::ReaderMenuKeyDown(TReaderMenuKey cmd)
{
    switch (cmd) {
    case rmkBookmarks:
        if (FCurModule && FCurTopicID)
            cmdBookmarkClick();
        return true;
    case rmkPrint: cmdPrintClick(); return true;
    case rmkFind: actFindExecute(); return true;
    case rmkReplace:
        // Only where the replace item would be enabled; the key goes on
        // otherwise.
        if (!FCurModule || !FCurModule->GetIsUserModule() || reader->isReadOnly())
            return false;
        actReplaceExecute();
        return true;
    case rmkNone: break;
    }
    return false;
}
