#include "uFrmReaderFind.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Whether the cursor's selection is exactly one match of text.
bool SelectionMatches(const QTextCursor& sel, const QString& text, QTextDocument::FindFlags flags)
{
    if (!sel.hasSelection() || text.isEmpty())
        return false;
    QTextCursor from(sel.document());
    from.setPosition(sel.selectionStart());
    const QTextCursor hit = sel.document()->find(text, from, flags & ~QTextDocument::FindBackward);
    return !hit.isNull() && hit.selectionStart() == sel.selectionStart() && hit.selectionEnd() == sel.selectionEnd();
}

}  // namespace

TfrmReaderFind::TfrmReaderFind(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"frmReaderFind"_s);
    setWindowTitle(u"Find"_s);
    setModal(false);
    auto* box = new QVBoxLayout(this);
    box->setSizeConstraint(QLayout::SetFixedSize);
    auto* form = new QFormLayout;
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(u"edtFind"_s);
    edtFind->setMinimumWidth(240);
    edtReplace = new QLineEdit(this);
    edtReplace->setObjectName(u"edtReplace"_s);
    form->addRow(u"Fi&nd what:"_s, edtFind);
    lblReplace = new QLabel(u"Re&place with:"_s, this);
    lblReplace->setBuddy(edtReplace);
    form->addRow(lblReplace, edtReplace);
    box->addLayout(form);
    chkMatchCase = new QCheckBox(u"Match &case"_s, this);
    chkMatchCase->setObjectName(u"chkMatchCase"_s);
    chkWholeWord = new QCheckBox(u"&Whole word only"_s, this);
    chkWholeWord->setObjectName(u"chkWholeWord"_s);
    chkBackwards = new QCheckBox(u"Search &backwards"_s, this);
    chkBackwards->setObjectName(u"chkBackwards"_s);
    for (QCheckBox* c : {chkMatchCase, chkWholeWord, chkBackwards})
        box->addWidget(c);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_s);
    box->addWidget(lblStatus);
    auto* buttons = new QHBoxLayout;
    cmdFindNext = new QPushButton(u"&Find Next"_s, this);
    cmdFindNext->setObjectName(u"cmdFindNext"_s);
    cmdFindNext->setDefault(true);
    cmdReplace = new QPushButton(u"&Replace"_s, this);
    cmdReplace->setObjectName(u"cmdReplace"_s);
    cmdReplaceAll = new QPushButton(u"Replace &All"_s, this);
    cmdReplaceAll->setObjectName(u"cmdReplaceAll"_s);
    auto* close = new QPushButton(u"Close"_s, this);
    close->setObjectName(u"cmdClose"_s);
    for (QPushButton* b : {cmdFindNext, cmdReplace, cmdReplaceAll, close})
        buttons->addWidget(b);
    box->addLayout(buttons);
    connect(cmdFindNext, &QPushButton::clicked, this, &TfrmReaderFind::cmdFindNextClick);
    connect(cmdReplace, &QPushButton::clicked, this, &TfrmReaderFind::cmdReplaceClick);
    connect(cmdReplaceAll, &QPushButton::clicked, this, &TfrmReaderFind::cmdReplaceAllClick);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(edtFind, &QLineEdit::textChanged, this, &TfrmReaderFind::UpdateButtons);
    UpdateButtons();
}

void TfrmReaderFind::Open(QTextEdit* editor, bool replace)
{
    FEditor = editor;
    FReplaceMode = replace;
    setWindowTitle(replace ? u"Replace"_s : u"Find"_s);
    for (QWidget* w : {static_cast<QWidget*>(lblReplace), static_cast<QWidget*>(edtReplace),
                       static_cast<QWidget*>(cmdReplace), static_cast<QWidget*>(cmdReplaceAll)})
        w->setVisible(replace);
    if (editor) {
        QTextCursor c = editor->textCursor();
        if (!c.hasSelection())
            c.select(QTextCursor::WordUnderCursor);
        const QString seed = c.selectedText();
        if (!seed.isEmpty() && !seed.contains(QChar::ParagraphSeparator))
            edtFind->setText(seed);
    }
    lblStatus->clear();
    UpdateButtons();
    show();
    raise();
    activateWindow();
    edtFind->setFocus();
    edtFind->selectAll();
}

QTextDocument::FindFlags TfrmReaderFind::Flags() const
{
    QTextDocument::FindFlags f;
    if (chkMatchCase->isChecked())
        f |= QTextDocument::FindCaseSensitively;
    if (chkWholeWord->isChecked())
        f |= QTextDocument::FindWholeWords;
    if (chkBackwards->isChecked())
        f |= QTextDocument::FindBackward;
    return f;
}

bool TfrmReaderFind::FindNext(QTextEdit* editor, const QString& text, QTextDocument::FindFlags flags)
{
    if (!editor || text.isEmpty())
        return false;
    QTextDocument* doc = editor->document();
    QTextCursor hit = doc->find(text, editor->textCursor(), flags);
    if (hit.isNull()) {
        // Round once: from the start (or, backwards, from the end).
        QTextCursor from(doc);
        from.movePosition(flags & QTextDocument::FindBackward ? QTextCursor::End : QTextCursor::Start);
        hit = doc->find(text, from, flags);
    }
    if (hit.isNull())
        return false;
    editor->setTextCursor(hit);
    editor->ensureCursorVisible();
    return true;
}

bool TfrmReaderFind::ReplaceSelection(QTextEdit* editor, const QString& text, const QString& with,
                                      QTextDocument::FindFlags flags)
{
    if (!editor || editor->isReadOnly())
        return false;
    QTextCursor sel = editor->textCursor();
    const bool replaced = SelectionMatches(sel, text, flags);
    if (replaced) {
        sel.insertText(with);
        editor->setTextCursor(sel);
    }
    FindNext(editor, text, flags);
    return replaced;
}

int TfrmReaderFind::ReplaceAll(QTextEdit* editor, const QString& text, const QString& with,
                               QTextDocument::FindFlags flags)
{
    if (!editor || editor->isReadOnly() || text.isEmpty())
        return 0;
    flags &= ~QTextDocument::FindBackward;
    QTextDocument* doc = editor->document();
    QTextCursor edit(doc);
    edit.beginEditBlock();
    int count = 0;
    QTextCursor hit = doc->find(text, 0, flags);
    while (!hit.isNull()) {
        hit.insertText(with);
        ++count;
        // On after the replacement: a replacement holding the text is not
        // searched again.
        hit = doc->find(text, hit.position(), flags);
    }
    edit.endEditBlock();
    return count;
}

void TfrmReaderFind::cmdFindNextClick()
{
    const bool found = FindNext(FEditor, edtFind->text(), Flags());
    lblStatus->setText(found ? QString() : u"Search string not found"_s);
}

void TfrmReaderFind::cmdReplaceClick()
{
    ReplaceSelection(FEditor, edtFind->text(), edtReplace->text(), Flags());
    lblStatus->setText(FEditor && FEditor->textCursor().hasSelection() ? QString() : u"Search string not found"_s);
}

void TfrmReaderFind::cmdReplaceAllClick()
{
    const int n = ReplaceAll(FEditor, edtFind->text(), edtReplace->text(), Flags());
    lblStatus->setText(n ? u"%1 replaced"_s.arg(n) : u"Search string not found"_s);
}

void TfrmReaderFind::UpdateButtons()
{
    const bool any = !edtFind->text().isEmpty();
    const bool editable = FEditor && !FEditor->isReadOnly();
    cmdFindNext->setEnabled(any);
    cmdReplace->setEnabled(any && FReplaceMode && editable);
    cmdReplaceAll->setEnabled(any && FReplaceMode && editable);
}
