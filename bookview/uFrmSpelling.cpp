/*
 * Walks the document of a QTextEdit word by word and stops at a misspelt one for the reader's
 * decision. FPos is where the walk goes on, FStart and FWord are the word on show; Scan sets them,
 * and the button methods act on them and then call FindNext. FindNext runs one slice itself. If
 * time runs out, ShowChecking hands the rest to ContinueCheck, which zero timers call until Scan
 * meets a word or the end. FChecking is true during that stretch, and the button methods then do
 * nothing. Start comes first, as it resets the lists and the position.
 */
#include "uFrmSpelling.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Words as live spelling splits them.
const QRegularExpression& WordPattern()
{
    // Apostrophes count inside a word but not at its edges: "don't" is one word, while "dogs'"
    // gives "dogs", because the closing \b cannot stand between an apostrophe and a space. The
    // Unicode option makes \w take letters beyond ASCII.
    static const QRegularExpression word(u"\\b\\w[\\w']*\\b"_s, QRegularExpression::UseUnicodePropertiesOption);
    return word;
}

bool EndsSentence(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?';
}

}  // namespace

// The reader is a plain pointer used without a test, so it must outlive the dialog's use. The
// engine may be null; misspelt may not be empty, as Scan calls it unasked.
TfrmSpelling::TfrmSpelling(QWidget* parent, QTextEdit* reader, std::shared_ptr<IBookSpelling> engine,
                           std::function<bool(const QString&, int, int)> misspelt)
    : QDialog(parent), FReader(reader), FEngine(std::move(engine)), FMisspelt(std::move(misspelt))
{
    setObjectName(u"frmSpelling"_s);
    setWindowTitle(u"Spelling"_s);
    auto* grid = new QGridLayout(this);

    grid->addWidget(new QLabel(u"Not in dictionary:"_s, this), 0, 0);
    lblSentence = new QLabel(this);
    lblSentence->setObjectName(u"lblSentence"_s);
    lblSentence->setTextFormat(Qt::RichText);
    lblSentence->setWordWrap(true);
    lblSentence->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSentence->setFrameShape(QFrame::StyledPanel);
    lblSentence->setAutoFillBackground(true);
    lblSentence->setBackgroundRole(QPalette::Base);
    lblSentence->setMinimumSize(320, 70);
    lblSentence->setMargin(4);
    grid->addWidget(lblSentence, 1, 0, 3, 1);

    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Otherwise Enter in the "Change to" field would press one of these buttons.
        b->setAutoDefault(false);
        return b;
    };
    btnIgnoreOnce = button("btnIgnoreOnce", u"Ignore once"_s);
    btnIgnoreAll = button("btnIgnoreAll", u"Ignore all"_s);
    btnAdd = button("btnAdd", u"Add to dictionary"_s);
    grid->addWidget(btnIgnoreOnce, 1, 1);
    grid->addWidget(btnIgnoreAll, 2, 1);
    grid->addWidget(btnAdd, 3, 1);

    grid->addWidget(new QLabel(u"Suggestions:"_s, this), 4, 0);
    lstSuggestions = new QListWidget(this);
    lstSuggestions->setObjectName(u"lstSuggestions"_s);
    lstSuggestions->setMinimumHeight(90);
    grid->addWidget(lstSuggestions, 5, 0, 3, 1);
    btnChange = button("btnChange", u"Change"_s);
    btnChangeAll = button("btnChangeAll", u"Change all"_s);
    grid->addWidget(btnChange, 5, 1);
    grid->addWidget(btnChangeAll, 6, 1);

    auto* changeLabel = new QLabel(u"Change &to:"_s, this);
    edtChangeTo = new QLineEdit(this);
    edtChangeTo->setObjectName(u"edtChangeTo"_s);
    changeLabel->setBuddy(edtChangeTo);
    grid->addWidget(changeLabel, 8, 0);
    grid->addWidget(edtChangeTo, 9, 0);
    btnClose = button("btnClose", u"Close"_s);
    grid->addWidget(btnClose, 9, 1);
    // The suggestion list spans rows 5 to 7; spare height goes to row 7, which has no button, so
    // the two change buttons stay together.
    grid->setRowStretch(7, 1);

    connect(lstSuggestions, &QListWidget::currentTextChanged, edtChangeTo, &QLineEdit::setText);
    connect(lstSuggestions, &QListWidget::itemDoubleClicked, this, [this] { Change(); });
    // FWord is empty during a walk, so typing then cannot enable the change buttons.
    connect(edtChangeTo, &QLineEdit::textChanged, this, [this](const QString& t) {
        btnChange->setEnabled(!FWord.isEmpty() && !t.isEmpty());
        btnChangeAll->setEnabled(!FWord.isEmpty() && !t.isEmpty());
    });
    connect(btnIgnoreOnce, &QPushButton::clicked, this, &TfrmSpelling::IgnoreOnce);
    connect(btnIgnoreAll, &QPushButton::clicked, this, &TfrmSpelling::IgnoreAll);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmSpelling::AddToDictionary);
    connect(btnChange, &QPushButton::clicked, this, &TfrmSpelling::Change);
    connect(btnChangeAll, &QPushButton::clicked, this, &TfrmSpelling::ChangeAll);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmSpelling::Start()
{
    FIgnored.clear();
    FChanges.clear();
    FPos = 0;
    return FindNext();
}

bool TfrmSpelling::FindNext()
{
    FWord.clear();
    FChecking = false;
    // The first slice runs directly, so a word close by is shown without the checking message in
    // between.
    const int found = Scan(kSliceMs);
    if (found < 0) {
        ShowChecking();
        return true;
    }
    ShowWord();
    return found > 0;
}

void TfrmSpelling::ContinueCheck()
{
    // A timer may still be due after done has cleared the flag; the walk stops here then.
    if (!FChecking)
        return;
    const int found = Scan(kSliceMs);
    if (found < 0) {
        QTimer::singleShot(0, this, &TfrmSpelling::ContinueCheck);
        return;
    }
    // Cleared before the word is shown and the signal sent, so listeners get the right answer from
    // Complete and may call the button methods.
    FChecking = false;
    ShowWord();
    Q_EMIT CheckPaused();
}

int TfrmSpelling::Scan(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Counts tries for a word. The clock is read only at every 32nd, so a slice may overrun its
    // time until the next such mark.
    int words = 0;
    QTextDocument* doc = FReader->document();
    for (;;) {
        bool again = false;  // a word of the change list was changed: its block's text is new
        // The block is looked up again from FPos after each change, since the text fetched before
        // it is stale.
        for (QTextBlock block = doc->findBlock(FPos); block.isValid() && !again; block = block.next()) {
            const QString text = block.text();
            qsizetype from = std::max(0, FPos - block.position());
            while (from <= text.size()) {
                // Out of time between two words: the next slice goes on
                // from here.
                if (ms > 0 && ++words % 32 == 0 && clock.elapsed() >= ms) {
                    // Here from is a block's start, the offset the slice began at or the end of a
                    // word, so no word is cut. In a block at 500 with from 40, the walk resumes at
                    // 540.
                    FPos = block.position() + int(from);
                    return -1;
                }
                // Matching with an offset, not on a shortened string, lets \b still see the
                // character before it.
                const QRegularExpressionMatch m = WordPattern().match(text, from);
                if (!m.hasMatch())
                    break;
                const QString word = m.captured();
                const int start = block.position() + int(m.capturedStart());
                const int end = start + int(m.capturedLength());
                // Moved past the word before the tests below, so that continue goes on to the next
                // one.
                from = m.capturedEnd();
                // The comparison is exact, so ignoring "teh" does not cover "Teh". The ignore list
                // is asked first, which spares the call to FMisspelt.
                if (FIgnored.contains(word) || !FMisspelt(word, start, end))
                    continue;
                FStart = start;
                // Replace works on FStart and FWord, so both are set before the change list is
                // consulted. FWord is emptied again after an automatic change, as no word is on
                // show.
                FWord = word;
                if (const auto change = FChanges.constFind(word); change != FChanges.cend()) {
                    Replace(*change);
                    FWord.clear();
                    again = true;
                    break;
                }
                // The walk already stands behind the word, so ignoring it once takes nothing but
                // another FindNext.
                FPos = end;
                return 1;
            }
            // The length includes the paragraph's separator: ten characters in a block at 100 give
            // 111, the first position of the next block.
            if (!again)
                FPos = block.position() + block.length();
        }
        if (!again)
            return 0;
    }
}

// Close goes through reject to here; with the flag cleared, a ContinueCheck still due does
// nothing.
void TfrmSpelling::done(int r)
{
    FChecking = false;
    QDialog::done(r);
}

void TfrmSpelling::ShowChecking()
{
    FChecking = true;
    lstSuggestions->clear();
    for (QPushButton* b : {btnIgnoreOnce, btnIgnoreAll, btnAdd, btnChange, btnChangeAll})
        b->setEnabled(false);
    lblSentence->setText(u"Checking the spelling..."_s);
    btnClose->setFocus();
    QTimer::singleShot(0, this, &TfrmSpelling::ContinueCheck);
}

void TfrmSpelling::ShowWord()
{
    lstSuggestions->clear();
    const bool found = !FWord.isEmpty();
    for (QPushButton* b : {btnIgnoreOnce, btnIgnoreAll, btnAdd})
        b->setEnabled(found);
    if (!found) {
        lblSentence->setText(u"The spelling check is complete."_s);
        edtChangeTo->clear();
        btnClose->setDefault(true);
        btnClose->setFocus();
        return;
    }
    // The word in the reader, selected and in sight.
    QTextCursor c(FReader->document());
    c.setPosition(FStart);
    c.setPosition(FStart + int(FWord.size()), QTextCursor::KeepAnchor);
    FReader->setTextCursor(c);
    FReader->ensureCursorVisible();

    // Its sentence, the word in red.
    const QTextBlock block = c.block();
    const QString text = block.text();
    const int at = FStart - block.position();
    // In "One. Teh cat!" the word is at 5. from stops at 4, just after the full stop, and to stops
    // at the "!" at 12, then takes it in. That leaves before empty once trimmed, and after as "
    // cat!".
    int from = at;
    while (from > 0 && !EndsSentence(text.at(from - 1)))
        --from;
    int to = at + int(FWord.size());
    while (to < text.size() && !EndsSentence(text.at(to)))
        ++to;
    if (to < text.size())
        ++to;
    const QString before = text.mid(from, at - from).trimmed();
    const QString after = text.mid(at + FWord.size(), to - at - FWord.size());
    // The label shows rich text, so the document's own "<" and "&" are escaped. One space replaces
    // those trimmed off before the word.
    lblSentence->setText(before.toHtmlEscaped() + (before.isEmpty() ? QString() : u" "_s) +
                         u"<b><font color=\"#c00000\">"_s + FWord.toHtmlEscaped() + u"</font></b>"_s +
                         after.toHtmlEscaped());

    const QStringList suggestions = FEngine ? FEngine->Suggest(FWord) : QStringList();
    lstSuggestions->addItems(suggestions);
    // Selecting the first row fills "Change to" through currentTextChanged. Without suggestions
    // the word itself is put there to be edited.
    if (!suggestions.isEmpty())
        lstSuggestions->setCurrentRow(0);
    else
        edtChangeTo->setText(FWord);
    // Set outright, because textChanged does not fire when the field already holds this text, and
    // ShowChecking may have disabled the buttons.
    btnChange->setEnabled(!edtChangeTo->text().isEmpty());
    btnChangeAll->setEnabled(!edtChangeTo->text().isEmpty());
    (suggestions.isEmpty() ? btnIgnoreOnce : btnChange)->setFocus();
}

void TfrmSpelling::Replace(const QString& with)
{
    QTextCursor c(FReader->document());
    c.setPosition(FStart);
    c.setPosition(FStart + int(FWord.size()), QTextCursor::KeepAnchor);
    // Only the word shown: the text may have changed under the dialog.
    if (c.selectedText() == FWord) {
        c.insertText(with);
        // Behind the new text, so a replacement is not checked itself: "alot" at 200 changed to "a
        // lot" goes on from 205.
        FPos = FStart + int(with.size());
    } else {
        // Nothing is changed, and the walk looks at this place again with the text now there.
        FPos = FStart;
    }
}

void TfrmSpelling::IgnoreOnce()
{
    if (!FWord.isEmpty() && !FChecking)
        FindNext();
}

void TfrmSpelling::IgnoreAll()
{
    if (FWord.isEmpty() || FChecking)
        return;
    // Done before FindNext, which empties FWord. The dialog's own list works without an engine
    // too.
    FIgnored.insert(FWord);
    if (FEngine)
        FEngine->IgnoreAll(FWord);
    if (OnWordAccepted)
        OnWordAccepted();
    FindNext();
}

void TfrmSpelling::AddToDictionary()
{
    if (FWord.isEmpty() || FChecking)
        return;
    // The dialog itself keeps no note of the word; later occurrences are put to FMisspelt as
    // before.
    if (FEngine)
        FEngine->AddToUserDictionary(FWord);
    if (OnWordAccepted)
        OnWordAccepted();
    FindNext();
}

void TfrmSpelling::Change()
{
    const QString with = edtChangeTo->text();
    if (FWord.isEmpty() || with.isEmpty() || FChecking)
        return;
    // Replace needs FWord and sets FPos, so it has to come before FindNext, which clears the one
    // and starts from the other.
    Replace(with);
    FindNext();
}

void TfrmSpelling::ChangeAll()
{
    const QString with = edtChangeTo->text();
    if (FWord.isEmpty() || with.isEmpty() || FChecking)
        return;
    // Entered before Change, whose walk already consults the list. Occurrences behind the current
    // word, such as those ignored once, stay as they are.
    FChanges.insert(FWord, with);
    Change();
}
