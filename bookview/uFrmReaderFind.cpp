/*
 * Searches and replaces text in a QTextEdit on behalf of a dialog. Find Next and Replace work
 * through the editor's own cursor: a hit becomes its selection, and the next call judges that
 * selection and searches on from it. Replace All uses a TReplaceAllPass instead, which keeps its
 * own position and leaves the caret out of the search. The static ReplaceAll drives such a pass to
 * the end in one call, while the button runs it in slices started by zero timers, until
 * EndReplaceAll drops the pass and reports the count. Open comes first, as it supplies the editor.
 */
#include "uFrmReaderFind.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Whether the cursor's selection is exactly one match of text.
bool SelectionMatches(const QTextCursor& sel, const QString& text, QTextDocument::FindFlags flags)
{
    if (!sel.hasSelection() || text.isEmpty())
        return false;
    // The search starts without a selection at the very place the selection begins, and always
    // forwards, so a true match is hit again at once. With "cat" selected at 10 to 13 the hit is
    // 10 to 13 and counts; with "cats" selected, 10 to 14, the hit still ends at 13 and does not.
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
    // The dialog keeps to its layout's size, so it shrinks and grows when Open hides or shows the
    // replace row and buttons.
    box->setSizeConstraint(QLayout::SetFixedSize);
    auto* form = new QFormLayout;
    edtFind = new QLineEdit(this);
    edtFind->setObjectName(u"edtFind"_s);
    edtFind->setMinimumWidth(240);
    edtReplace = new QLineEdit(this);
    edtReplace->setObjectName(u"edtReplace"_s);
    form->addRow(u"Fi&nd what:"_s, edtFind);
    // Made by hand, not by addRow, because Open has to hide the label together with its field.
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
    // Held in a QPointer, which turns null when the editor is destroyed; the methods below test
    // for that.
    FEditor = editor;
    FReplaceMode = replace;
    setWindowTitle(replace ? u"Replace"_s : u"Find"_s);
    for (QWidget* w : {static_cast<QWidget*>(lblReplace), static_cast<QWidget*>(edtReplace),
                       static_cast<QWidget*>(cmdReplace), static_cast<QWidget*>(cmdReplaceAll)})
        w->setVisible(replace);
    if (editor) {
        // A copy of the editor's cursor: selecting the word in it leaves the reader's own
        // selection alone.
        QTextCursor c = editor->textCursor();
        if (!c.hasSelection())
            c.select(QTextCursor::WordUnderCursor);
        // selectedText marks a paragraph break with U+2029. A selection holding one is not taken,
        // and the field keeps its earlier text.
        const QString seed = c.selectedText();
        if (!seed.isEmpty() && !seed.contains(QChar::ParagraphSeparator))
            edtFind->setText(seed);
    }
    lblStatus->clear();
    // Needed although setText may already have led here: textChanged stays silent when the text is
    // the same, yet the editor or the mode may be new.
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
    // From a cursor with a selection, find goes on after its end, or backwards before its start.
    // That is why repeated calls move from hit to hit.
    QTextCursor hit = doc->find(text, editor->textCursor(), flags);
    if (hit.isNull()) {
        // Round once: from the start (or, backwards, from the end).
        QTextCursor from(doc);
        from.movePosition(flags & QTextDocument::FindBackward ? QTextCursor::End : QTextCursor::Start);
        hit = doc->find(text, from, flags);
    }
    if (hit.isNull())
        return false;
    // The selection set here is what ReplaceSelection later tests and what the next search starts
    // from.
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
        // insertText takes the place of the selection and leaves the cursor behind the new text; a
        // forward search then starts after the replacement.
        sel.insertText(with);
        editor->setTextCursor(sel);
    }
    // Runs also when nothing was replaced, so a first Replace merely selects a match and the
    // second one changes it.
    FindNext(editor, text, flags);
    return replaced;
}

// The texts are copies, so typing in the dialog's fields cannot alter a run. The backward flag is
// dropped because Slice only moves FPos towards the end.
TReplaceAllPass::TReplaceAllPass(QTextDocument* doc, const QString& text, const QString& with,
                                 QTextDocument::FindFlags flags)
    : FDoc(doc), FText(text), FWith(with), FFlags(flags & ~QTextDocument::FindBackward)
{
}

bool TReplaceAllPass::Slice(int span, int ms)
{
    // The revision is compared only once a slice has run. After that, a difference means the text
    // has changed since, and FPos may no longer fit it.
    if (!FDoc || FText.isEmpty() || (FRevision >= 0 && FDoc->revision() != FRevision))
        return true;
    QElapsedTimer clock;
    clock.start();
    QTextCursor edit(FDoc);
    // The first slice opens the run's undo step; every later one joins it.
    // A slice always replaces something unless it reaches the end, so the
    // join never reaches back into an edit of the reader's own.
    if (FRevision < 0)
        edit.beginEditBlock();
    else
        edit.joinPreviousEditBlock();
    // The span is measured from here in document positions, unchanged text between matches
    // included: a slice starting at 1000 with span 16384 stops after the first replacement ending
    // at 17384 or later.
    const int from = FPos;
    bool end = false;
    for (;;) {
        // Replacing "a" by "aa" in "aba": the hit at 0 gives "aaba" and FPos 2, the hit at 3 gives
        // "aabaa" and FPos 5, then nothing more is found and FCount is 2.
        QTextCursor hit = FDoc->find(FText, FPos, FFlags);
        if (hit.isNull()) {
            end = true;
            break;
        }
        // Another cursor than edit, but edit blocks belong to the document, so this change still
        // falls into the open one.
        hit.insertText(FWith);
        ++FCount;
        // On after the replacement: a replacement holding the text is not
        // searched again.
        FPos = hit.position();
        // Both limits are looked at only after a replacement; a long stretch without a match is
        // searched in one go. A span of 0 switches off the time limit too.
        if (span > 0 && (FPos - from >= span || clock.elapsed() >= ms))
            break;
    }
    edit.endEditBlock();
    // Read after the slice's own edits, so that these do not count as a foreign change next time.
    FRevision = FDoc->revision();
    return end;
}

int TfrmReaderFind::ReplaceAll(QTextEdit* editor, const QString& text, const QString& with,
                               QTextDocument::FindFlags flags)
{
    if (!editor || editor->isReadOnly() || text.isEmpty())
        return 0;
    TReplaceAllPass pass(editor->document(), text, with, flags);
    pass.Slice(0, 0);
    return pass.Count();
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
    if (FPass)
        return;
    const QString text = edtFind->text();
    // Tested here as well as in UpdateButtons, since the method is public. The signal goes out
    // even so, for a listener waiting for the end.
    if (!FEditor || FEditor->isReadOnly() || text.isEmpty()) {
        lblStatus->setText(u"Search string not found"_s);
        Q_EMIT ReplaceAllFinished(0);
        return;
    }
    FPass = std::make_unique<TReplaceAllPass>(FEditor->document(), text, edtReplace->text(), Flags());
    FCancelled = false;
    // A short topic is done in the first slice, as at once.
    if (FPass->Slice(kReplaceSpan, kReplaceSliceMs)) {
        EndReplaceAll();
        return;
    }
    // The box is modal to the dialog and its window: the topic is not
    // typed into between slices.
    FProgress = new QProgressDialog(u"Replacing..."_s, u"Cancel"_s, 0, 1000, this);
    FProgress->setObjectName(u"prgReplaceAll"_s);
    FProgress->setWindowModality(Qt::WindowModal);
    // Reaching the maximum must not hide the box; EndReplaceAll alone takes it away.
    FProgress->setAutoReset(false);
    FProgress->setAutoClose(false);
    FProgress->setMinimumDuration(0);
    // Only a flag is set: ending the run here would delete the box inside its own signal.
    connect(FProgress, &QProgressDialog::canceled, this, [this] { FCancelled = true; });
    FProgress->show();
    // A zero timer returns to the event loop first, so the box can paint and Cancel can be handled
    // between slices.
    QTimer::singleShot(0, this, &TfrmReaderFind::ReplaceAllSlice);
}

void TfrmReaderFind::ReplaceAllSlice()
{
    if (!FPass)
        return;
    // Another topic in the reader: the run ends with what it replaced.
    if (!FEditor || FEditor->document() != FPass->Document())
        FCancelled = true;
    if (FProgress && FProgress->wasCanceled())
        FCancelled = true;
    // The flag is tested first, so a cancelled run does not change anything more.
    if (FCancelled || FPass->Slice(kReplaceSpan, kReplaceSliceMs)) {
        EndReplaceAll();
        return;
    }
    if (FProgress && FEditor) {
        const int length = std::max(1, FEditor->document()->characterCount());
        // Thousandths of the document, in 64 bits because position times 1000 passes the range of
        // int beyond about 2.1 million characters: 3,000,000 of 4,000,000 gives 750. The length is
        // read anew each time, as replacements change it.
        FProgress->setValue(int(qint64(FPass->Position()) * 1000 / length));
    }
    QTimer::singleShot(0, this, &TfrmReaderFind::ReplaceAllSlice);
}

void TfrmReaderFind::EndReplaceAll()
{
    const int n = FPass ? FPass->Count() : 0;
    // The count is taken before this, and the signal comes last: its listeners find
    // ReplaceAllRunning false and may start another run.
    FPass.reset();
    delete FProgress.data();
    lblStatus->setText(n ? u"%1 replaced"_s.arg(n) : u"Search string not found"_s);
    Q_EMIT ReplaceAllFinished(n);
}

void TfrmReaderFind::UpdateButtons()
{
    const bool any = !edtFind->text().isEmpty();
    // Evaluated only at construction, in Open and when the search text changes, so the replacing
    // methods test read-only again for themselves.
    const bool editable = FEditor && !FEditor->isReadOnly();
    cmdFindNext->setEnabled(any);
    cmdReplace->setEnabled(any && FReplaceMode && editable);
    cmdReplaceAll->setEnabled(any && FReplaceMode && editable);
}
