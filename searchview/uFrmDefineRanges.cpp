/*
 * A dialog in which the typed text is the single source: each change of it parses everything again
 * into BCVRs, the list of understood references and the state of the OK button. Ranges given from
 * outside are turned into text first and so pass through the same parsing. Saving happens only in
 * accept, before the dialog closes; afterwards the caller can read BCVRs and GetSavedName. Without
 * an ini file the dialog still works, but stores and deletes nothing.
 */
#include "uFrmDefineRanges.h"

#include "qvConst.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvPrompt.h"
#include "qvVersification.h"
#include "qvVolumeRefs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Removes one pair of equal quotes and the blanks on both sides of it, so "Gen 1" in quotes
// becomes Gen 1. Mixed quotes stay, and the length check keeps a lone quote from counting as both
// ends of a pair.
QString Unquote(QString s)
{
    s = s.trimmed();
    if (s.size() >= 2 && ((s.front() == u'"' && s.back() == u'"') || (s.front() == u'\'' && s.back() == u'\'')))
        s = s.mid(1, s.size() - 2).trimmed();
    return s;
}

}  // namespace

TfrmDefineRanges::TfrmDefineRanges(QWidget* parent, TMemIniFile* ini) : QDialog(parent), FIni(ini)
{
    setObjectName(u"frmDefineRanges"_s);
    setWindowTitle(u"Define custom range"_s);
    auto* root = new QVBoxLayout(this);
    auto* lblRanges = new QLabel(u"Enter the range of verses, one line per range:"_s, this);
    lblRanges->setObjectName(u"lblRanges"_s);
    memoRanges = new QPlainTextEdit(this);
    memoRanges->setObjectName(u"memoRanges"_s);
    auto* lblParsed = new QLabel(u"Are these the references you mean?"_s, this);
    lblParsed->setObjectName(u"lblParsed"_s);
    lstRanges = new QListWidget(this);
    lstRanges->setObjectName(u"lstRanges"_s);
    auto* help = new QLabel(u"Quick help on verse format: Gen 1-3; John 3:16-18; Matt - John"_s, this);
    help->setObjectName(u"lblQuickHelp"_s);
    help->setWordWrap(true);
    auto* saveRow = new QHBoxLayout;
    chkSave = new QCheckBox(u"Save this range as:"_s, this);
    chkSave->setObjectName(u"chkSave"_s);
    txtName = new QLineEdit(this);
    txtName->setObjectName(u"txtName"_s);
    txtName->setPlaceholderText(_rcw(u"rc_searchrange_entername"_s));
    txtName->setEnabled(false);
    saveRow->addWidget(chkSave);
    saveRow->addWidget(txtName, 1);
    auto* buttons = new QHBoxLayout;
    cmdDelete = new QPushButton(u"Delete a previously saved range..."_s, this);
    cmdDelete->setObjectName(u"cmdDelete"_s);
    mnuDelete = new QMenu(cmdDelete);
    cmdDelete->setMenu(mnuDelete);
    cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(u"Cancel"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    buttons->addWidget(cmdDelete);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    root->addWidget(lblRanges);
    root->addWidget(memoRanges, 1);
    root->addWidget(help);
    root->addWidget(lblParsed);
    root->addWidget(lstRanges, 1);
    root->addLayout(saveRow);
    root->addLayout(buttons);

    connect(memoRanges, &QPlainTextEdit::textChanged, this, &TfrmDefineRanges::memoRangesChange);
    // Runs for a tick set by code as well as by the reader, and replaces the name with one
    // proposed from the current ranges. Code that wants another name must set it after ticking the
    // box.
    connect(chkSave, &QCheckBox::toggled, this, [this](bool on) {
        txtName->setEnabled(on);
        if (on) {
            txtName->setText(CreateFriendlyName(BCVRs, 50));
            txtName->setFocus();
            txtName->selectAll();
        }
    });
    connect(cmdOK, &QPushButton::clicked, this, &TfrmDefineRanges::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmDefineRanges::reject);
    // Brings the colour and the OK button in line with the empty text. No text is no failure, so
    // OK starts enabled with BCVRs empty.
    memoRangesChange();
}

void TfrmDefineRanges::memoRangesChange()
{
    // Nothing is updated piecemeal: both results are emptied and rebuilt from the whole text, so
    // they cannot drift apart from it.
    BCVRs.clear();
    lstRanges->clear();
    bool failed = false;
    for (const QString& raw : memoRanges->toPlainText().split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        TBCVRs lineRanges;
        for (const QString& piece : line.split(u';')) {
            const QString p = Unquote(piece);
            if (p.isEmpty())
                continue;
            TBCVR r;
            VolumeRefs::ParseVerseRange(p, r);
            // A start that is still zero marks a piece that was not understood. It is left out
            // while the other pieces of the line are kept, so the list shows what did come
            // through.
            if (r.fBCV.isZero())
                failed = true;
            else
                lineRanges.append(r);
        }
        QString shown;
        try {
            // The whole line becomes one list item: "Gen 1-3; John 3:16" gives two ranges in BCVRs
            // but one entry here. The exception has to be caught because it must not leave a slot
            // called by Qt.
            shown = GlobalUtils::VerseTextRefFromBCVRs(lineRanges, 3);
        } catch (const std::exception&) {
            failed = true;  // a place the reference text cannot name
        }
        lstRanges->addItem(u" \u2022 "_s + shown);
        // The ranges are added even when the line could not be named, but failed then disables OK,
        // so such a list cannot be accepted through the button.
        BCVRs.append(lineRanges);
    }
    QPalette pal = memoRanges->palette();
    // The normal colour is taken from the dialog, not from the memo, whose own palette may still
    // be red from the previous pass.
    pal.setColor(QPalette::Text, failed ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    memoRanges->setPalette(pal);
    cmdOK->setEnabled(!failed);
}

// Writes one reference per line. Setting the text fires textChanged, so memoRangesChange has
// already refilled BCVRs when this returns; the ranges passed in are not copied there directly.
void TfrmDefineRanges::FillFromRanges(const TBCVRs& r)
{
    QStringList lines;
    for (const QString& s : GlobalUtils::VerseTextRefFromBCVRs(r, 3).split(u';', Qt::SkipEmptyParts))
        lines.append(s.trimmed());
    memoRanges->setPlainText(lines.join(u'\n'));
}

// A name takes precedence: with an ini file at hand, bcvrs is ignored even if nothing is stored
// under that name, and the dialog is then left as it was. Only without a name, or without an ini
// file, are the given ranges used.
void TfrmDefineRanges::InitWithSavedRange(const QString& name, const TBCVRs& bcvrs)
{
    if (!name.isEmpty() && FIni) {
        const TBCVRs saved = SearchRanges::LoadRangeFromIni(*FIni, SearchRanges::kRangesSection, name);
        if (!saved.isEmpty()) {
            // The tick must come before the name, since its handler would overwrite the name with
            // a proposal.
            chkSave->setChecked(true);
            txtName->setText(name);
            FillFromRanges(saved);
        }
        return;
    }
    if (!bcvrs.isEmpty()) {
        FillFromRanges(bcvrs);
        chkSave->setChecked(false);
        txtName->clear();
    }
}

QString TfrmDefineRanges::GetSavedName() const
{
    return chkSave->isChecked() ? txtName->text().trimmed() : QString();
}

void TfrmDefineRanges::RebuildDeleteMenu()
{
    mnuDelete->clear();
    const QStringList names = FIni ? FIni->ReadSection(SearchRanges::kRangesSection) : QStringList();
    for (const QString& name : names) {
        QAction* a = mnuDelete->addAction(name);
        // The name is captured by value because the list it comes from is gone by the time the
        // reader picks an entry.
        connect(a, &QAction::triggered, this, [this, name, a] {
            if (ShowMessageW(_rcw(u"rc_searchrange_confirm_delete"_s), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this)
                != IDYES)
                return;
            FIni->DeleteKey(SearchRanges::kRangesSection, name);
            mnuDelete->removeAction(a);
            // The action is still emitting its signal here, so deleting it at once would pull it
            // away under the caller. It leaves the menu first so that the next line counts only
            // what remains.
            a->deleteLater();
            cmdDelete->setEnabled(!mnuDelete->actions().isEmpty());
        });
    }
    cmdDelete->setEnabled(!names.isEmpty());
}

void TfrmDefineRanges::showEvent(QShowEvent* e)
{
    // Done at each showing, so ranges saved since the last one appear in the menu.
    RebuildDeleteMenu();
    QDialog::showEvent(e);
}

// The order matters: the name is checked, then a replacement is confirmed, then the range is
// stored and only then the dialog closes. Each early return leaves it open with the text
// untouched. Without the tick or the ini file none of this applies and it just closes.
void TfrmDefineRanges::accept()
{
    const QString name = txtName->text().trimmed();
    txtName->setText(name);
    if (chkSave->isChecked() && FIni) {
        if (!SearchRanges::IsValidRangeName(name) || name == _rcw(u"rc_searchrange_entername"_s)) {
            ShowMessageW(_rcw(u"rc_searchrange_invalidname"_s), MB_OK, this);
            txtName->setFocus();
            return;
        }
        // A name counts as taken when a non-empty value is stored under it. No is the default
        // button, so a hasty Return does not replace the old range.
        if (!FIni->ReadString(SearchRanges::kRangesSection, name, QString()).isEmpty()
            && ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_searchrange_confirm_duplicate"_s), {name}),
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this)
                   != IDYES) {
            txtName->selectAll();
            txtName->setFocus();
            return;
        }
        SearchRanges::SaveRangeToIni(*FIni, BCVRs, SearchRanges::kRangesSection, name);
    }
    QDialog::accept();
}
