/*
 * Four small dialogs that ask for a folder name and position, a verse reference, a new topic with
 * its place, and a changed subject. Each is built once, kept in a static QPointer and handed out
 * again, so the widgets keep their state between showings unless a show handler resets it. The
 * constructors share the helpers below for the button row, the translation and the rule that
 * enables OK. The comment dialog has the longest path: typed text becomes candidates, a chosen
 * candidate becomes BCVR, and only then is OK enabled.
 */
#include "uFrmEntryDialogs.h"

#include "bsPolyglotUn.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvVerseSelectEdit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Returns the widget it names, with its own type kept, so that creating, naming and assigning fit
// in one expression.
template <typename T>
T* Named(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// Sets the caller's ok and cancel pointers through the references, so code that uses those buttons
// has to come after this call. The parentless row must be added to a layout of dlg.
QHBoxLayout* Buttons(QDialog* dlg, QPushButton*& ok, QPushButton*& cancel, const QString& okText,
                     const QString& cancelText)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = Named(new QPushButton(okText, dlg), u"cmdOK"_s);
    ok->setDefault(true);
    cancel = Named(new QPushButton(cancelText, dlg), u"cmdCancel"_s);
    row->addWidget(ok);
    row->addWidget(cancel);
    // accept is virtual, so a dialog that overrides it, as TfrmNewFolder does, gets its own check
    // run by this connection.
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    return row;
}

// Called once the labels and buttons of a dialog exist, since Translate runs here and now, not
// when a widget is added later.
void Translate(QDialog* dlg)
{
    auto* tr = new TbsPolyglotTranslator(dlg);
    tr->SetManager(g_polMgr);
    tr->Translate();
}

// OK is offered exactly while the trimmed subject is not empty.
void OkFollowsSubject(QLineEdit* subject, QPushButton* ok)
{
    // Using ok as the context object ends the connection when the button is destroyed. A subject
    // of blanks only trims to nothing and leaves OK disabled.
    QObject::connect(subject, &QLineEdit::textChanged, ok,
                     [subject, ok] { ok->setEnabled(!subject->text().trimmed().isEmpty()); });
    // textChanged reports changes only, so the state for the still empty field has to be set by
    // hand.
    ok->setEnabled(false);
}

}  // namespace

// ---- New folder ----

TfrmNewFolder* TfrmNewFolder::CreateIfNeeded(QWidget* owner)
{
    // The QPointer turns null when the dialog is destroyed, for instance together with its owner,
    // and the next call then builds a new one. While the dialog lives, the owner passed by later
    // calls is ignored.
    static QPointer<TfrmNewFolder> dlg;
    if (!dlg) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        dlg = new TfrmNewFolder(owner);
        QApplication::restoreOverrideCursor();
    }
    return dlg;
}

TfrmNewFolder::TfrmNewFolder(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"frmNewFolder"_s);
    setWindowTitle(u"Add a new grouping node (new folder)"_s);
    auto* box = new QVBoxLayout(this);
    auto* grp = Named(new QGroupBox(u"Enter a name and select the position"_s, this), u"grp"_s);
    auto* g = new QVBoxLayout(grp);
    auto* lblName = Named(new QLabel(u"&Name of new folder:"_s, grp), u"lblName"_s);
    g->addWidget(lblName);
    edtAdd = Named(new QLineEdit(grp), u"edtAdd"_s);
    lblName->setBuddy(edtAdd);
    g->addWidget(edtAdd);
    optFirstChild = Named(new QRadioButton(u"add as the &first child of selected node"_s, grp), u"optFirstChild"_s);
    optLastChild = Named(new QRadioButton(u"add as the &last child of selected node"_s, grp), u"optLastChild"_s);
    optSiblingBefore =
        Named(new QRadioButton(u"add as a &sibling, before selected node"_s, grp), u"optSiblingBefore"_s);
    optSiblingAfter = Named(new QRadioButton(u"add as a sibling, &after selected node"_s, grp), u"optSiblingAfter"_s);
    // The four buttons share grp as parent, which makes them exclude one another without a
    // QButtonGroup.
    for (QRadioButton* r : {optFirstChild, optLastChild, optSiblingBefore, optSiblingAfter})
        g->addWidget(r);
    optFirstChild->setChecked(true);
    box->addWidget(grp);
    box->addLayout(Buttons(this, cmdOK, cmdCancel, u"&OK"_s, u"&Cancel"_s));
    Translate(this);
}

// Checks the name before closing: if it is empty or blank, the base accept is not reached, so the
// dialog stays open with the focus back in the field.
void TfrmNewFolder::accept()
{
    if (edtAdd->text().trimmed().isEmpty()) {
        ShowMessageW(_rcw(u"rc_newfolder_entername"_s), MB_OK | MB_ICONWARNING, this);
        edtAdd->setFocus();
        return;
    }
    QDialog::accept();
}

// ---- New comment ----

TfrmNewComment* TfrmNewComment::Instance(QWidget* owner)
{
    static QPointer<TfrmNewComment> dlg;
    if (!dlg)
        dlg = new TfrmNewComment(owner);
    return dlg;
}

TfrmNewComment::TfrmNewComment(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"frmNewComment"_s);
    setWindowTitle(u"Select verse reference for comment"_s);
    auto* box = new QVBoxLayout(this);
    auto* lblVRef = Named(new QLabel(u"Verse reference:"_s, this), u"lblVRef"_s);
    box->addWidget(lblVRef);
    txtRef = Named(new TVerseSelectEdit(this), u"txtRef"_s);
    lblVRef->setBuddy(txtRef);
    txtRef->setToolTip(u"Enter the verse reference or passage that your new comment will refer to.\n"
                       u"Consult the 'TIP' below for examples."_s);
    box->addWidget(txtRef);
    lblHelp = Named(new QLabel(u"(type a verse ref and press ENTER to verify)"_s, this), u"lblHelp"_s);
    box->addWidget(lblHelp);
    // This label is never put in the layout and stays hidden. It only carries the help text
    // through Translate, after which the reader takes it over.
    auto* tip = Named(new QLabel(this), u"lblTIP"_s);
    tip->setText(
        u"<font size=+1><b>TIP</b></font>: You can add a comment on one of the following ranges:<ul>"
        u"<li>a whole book, e.g. <b>Luke</b></li><li>a single chapter, e.g. <b>Luke 5</b></li>"
        u"<li>a single verse, e.g. <b>Luke 5:3</b></li>"
        u"<li>a continuous range of verses within one chapter, e.g. <b>Luke 5:3-12</b> (a dash between the first "
        u"and the last verse)</li></ul>"_s);
    tip->hide();
    reader = Named(new QTextBrowser(this), u"reader"_s);
    box->addWidget(reader, 1);
    lblRef = Named(new QLabel(u"[Continue with verse?]"_s, this), u"lblRef"_s);
    QFont bold = lblRef->font();
    bold.setBold(true);
    lblRef->setFont(bold);
    box->addWidget(lblRef);
    box->addLayout(Buttons(this, cmdOK, cmdCancel, u"OK"_s, u"Cancel"_s));
    // Undoes the default set by Buttons. With auto-default off as well, neither button takes Enter
    // for itself, and the key is left to keyPressEvent.
    cmdOK->setDefault(false);
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    Translate(this);
    // Has to follow Translate, or the reader would show the text as it was before translation.
    reader->setHtml(tip->text());
    // The field calls back into the dialog: this handler supplies the candidates for the typed
    // text, the next one receives the index of the one picked.
    txtRef->OnPopulate = [this](TVerseSelectEdit*, const QString& text, TRefPickLines& items) {
        Populate(text, items);
    };
    txtRef->OnSelectedItem = [this](TVerseSelectEdit*, const TRefPickLines& items, int index) {
        SelectCandidate(items, index);
    };
    InitialText.clear();
    resize(460, 340);
}

// Only items matters to the caller. The range, verse and chapter that the parser also wants are
// locals and are dropped, so typing alone never changes BCVR.
void TfrmNewComment::Populate(const QString& text, TRefPickLines& items) const
{
    TBCVR range{};
    int vs = 0, ch = 0;
    VolumeRefs::ParseVerseStringRangeW_BookNames(text, nullptr, range, false, vs, ch, items);
}

// Resolves the picked line to a range. If that fails, BCVR, the confirmation label and the OK
// button stay as they were.
void TfrmNewComment::SelectCandidate(const TRefPickLines& items, int itemIndex)
{
    TBCVR range{};
    if (!VolumeRefs::ParseVerseStringRangeW_BookNames_GET(items, itemIndex, range, false, nullptr))
        return;
    // Assigned before OK is enabled, so the dialog cannot be accepted through OK without a range
    // to read.
    BCVR = range;
    lblRef->setText(_rcw(u"rc_newcmt_addconfirm"_s).replace(u"%s"_s, GlobalUtils::VerseTextRefFromBCV(range, 1)));
    cmdOK->setEnabled(true);
}

// Puts the reused dialog back to its starting state: OK disabled, no confirmation text, and the
// field filled from InitialText.
void TfrmNewComment::PrepareShow()
{
    cmdOK->setEnabled(false);
    lblRef->clear();
    txtRef->SetTextEx(InitialText);
    if (!InitialText.isEmpty())
        txtRef->SelectAllText();
    // InitialText serves one showing only. A caller that wants a preset reference must set it
    // before each show, otherwise the field starts empty.
    InitialText.clear();
    txtRef->setFocus();
    // Drops the range left from the previous showing, so that a cancelled dialog does not return
    // an old reference.
    BCVR = BCVR0;
}

void TfrmNewComment::showEvent(QShowEvent* e)
{
    PrepareShow();
    QDialog::showEvent(e);
}

void TfrmNewComment::hideEvent(QHideEvent* e)
{
    // Closes the candidate list along with the dialog, so it is not left open on its own.
    txtRef->ClosePopup();
    QDialog::hideEvent(e);
}

void TfrmNewComment::keyPressEvent(QKeyEvent* e)
{
    // While the candidate list is open, keys that reach the dialog are swallowed, so Escape or
    // Enter meant for the list does not close the dialog too.
    if (txtRef->GetPopupVisible())
        return;
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter accepts only after a candidate has been resolved. Before that it is consumed
        // without effect and does not reach the base class.
        if (cmdOK->isEnabled())
            accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---- New dictionary entry ----

TfrmNewDctEntry* TfrmNewDctEntry::Instance(QWidget* owner)
{
    static QPointer<TfrmNewDctEntry> dlg;
    if (!dlg)
        dlg = new TfrmNewDctEntry(owner);
    return dlg;
}

TfrmNewDctEntry::TfrmNewDctEntry(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"frmNewDctEntry"_s);
    setWindowTitle(u"Add new entry"_s);
    auto* box = new QVBoxLayout(this);
    box->addWidget(Named(new QLabel(u"Add a new topic for the current module"_s, this), u"lblTop"_s));
    auto* lblName = Named(new QLabel(u"1. What is the &subject (title) of your new topic?"_s, this), u"lblName"_s);
    box->addWidget(lblName);
    txtSubject = Named(new QLineEdit(this), u"txtSubject"_s);
    lblName->setBuddy(txtSubject);
    txtSubject->setToolTip(u"Enter here the subject of the new topic."_s);
    box->addWidget(txtSubject);
    box->addWidget(
        Named(new QLabel(u"2. Where exactly do you want to add this new topic?"_s, this), u"lblEmptyOrCopy"_s));
    optBefore = Named(new QRadioButton(u"Add it &before the current one"_s, this), u"optBefore"_s);
    optBefore->setToolTip(u"The new topic is placed just before the current topic."_s);
    optAfter = Named(new QRadioButton(u"Add it &after the current one"_s, this), u"optAfter"_s);
    optAfter->setToolTip(u"The new topic is placed just after the current topic."_s);
    optChild = Named(new QRadioButton(u"Add it as a c&hild of the current one"_s, this), u"optChild"_s);
    optChild->setToolTip(u"The new topic becomes a sub-topic of the current topic."_s);
    for (QRadioButton* r : {optBefore, optAfter, optChild})
        box->addWidget(r);
    // Set on construction only. PrepareShow does not touch the position, so the last choice is
    // offered again at the next showing.
    optAfter->setChecked(true);
    auto* cur = new QHBoxLayout;
    lblCurTopic = Named(new QLabel(u"Current topic:"_s, this), u"lblCurTopic"_s);
    lblCurTopicDescr = Named(new QLabel(u"[ - ]"_s, this), u"lblCurTopicDescr"_s);
    cur->addWidget(lblCurTopic);
    cur->addSpacing(5);
    cur->addWidget(lblCurTopicDescr, 1);
    box->addLayout(cur);
    box->addLayout(Buttons(this, cmdOK, cmdCancel, u"&OK"_s, u"&Cancel"_s));
    // Needs cmdOK, which the Buttons call above has just set.
    OkFollowsSubject(txtSubject, cmdOK);
    Translate(this);
    resize(400, 260);
}

// Clearing a filled field emits textChanged, which also disables OK, so no separate reset of the
// button is needed.
void TfrmNewDctEntry::PrepareShow()
{
    txtSubject->clear();
    txtSubject->setFocus();
}

void TfrmNewDctEntry::showEvent(QShowEvent* e)
{
    PrepareShow();
    QDialog::showEvent(e);
}

// ---- Update subject ----

TfrmUpdateSubject* TfrmUpdateSubject::Instance(QWidget* owner)
{
    static QPointer<TfrmUpdateSubject> dlg;
    if (!dlg)
        dlg = new TfrmUpdateSubject(owner);
    return dlg;
}

TfrmUpdateSubject::TfrmUpdateSubject(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"frmUpdateSubject"_s);
    setWindowTitle(u"Update subject"_s);
    auto* box = new QVBoxLayout(this);
    box->addWidget(Named(new QLabel(u"Update the subject of this topic"_s, this), u"lblTop"_s));
    auto* lblSubj = Named(new QLabel(u"&New subject:"_s, this), u"lblSubj"_s);
    box->addWidget(lblSubj);
    txtSubject = Named(new QLineEdit(this), u"txtSubject"_s);
    lblSubj->setBuddy(txtSubject);
    txtSubject->setToolTip(u"Enter here the new subject for the topic."_s);
    box->addWidget(txtSubject);
    box->addLayout(Buttons(this, cmdOK, cmdCancel, u"OK"_s, u"Cancel"_s));
    OkFollowsSubject(txtSubject, cmdOK);
    Translate(this);
    resize(360, 140);
}

// Unlike the new-topic dialog, this one keeps the text already in the field and selects it, so
// typing replaces it while OK stays enabled for a subject that is not blank.
void TfrmUpdateSubject::showEvent(QShowEvent* e)
{
    txtSubject->setFocus();
    txtSubject->selectAll();
    QDialog::showEvent(e);
}
