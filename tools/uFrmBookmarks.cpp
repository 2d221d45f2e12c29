/*
 * Runs the modal window that lists a topic's checkpoints and lets the reader name, visit or remove
 * them. The caller fills it through Reset and the setters, calls Exec, and acts on the returned
 * code with the name, subject and selected positions read back; Insert, Update and Delete merely
 * close the window with such a code. Reset walks the document into FRows and FCheckPoints, and
 * each list row carries its index into FRows, through which the handlers reach the checkpoint's
 * part and item. The document itself is changed only by RemoveAllCheckpoints, while link topics go
 * into the module.
 */
#include "uFrmBookmarks.h"

#include "bsPolyglotUn.h"
#include "qvBookEditing.h"
#include "qvBookView.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvDocUtils.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "uFrmOptions.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A QPointer, because an owner widget deletes its child dialogs: it then turns null and
// frmBookmarks makes a new window.
QPointer<TfrmBookmarks> g_frmBookmarks;

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Keeps a focused button from taking over Enter, which belongs to cmdInsert, the one button
    // the constructor makes the default.
    b->setAutoDefault(false);
    return b;
}

// The position of a checkpoint: its item's start, or the end of its part.
int CheckpointPosition(const TRichCheckpointAt& at)
{
    const QList<TRichItem> items = at.part.items();
    // An item number outside the part's list stands for the checkpoint at the part's end. In a
    // part of three items, 0 to 2 name an item and any other number gives lastPosition.
    return at.itemNo >= 0 && at.itemNo < items.size() ? items.at(at.itemNo).position() : at.part.lastPosition();
}

}  // namespace

TfrmBookmarks::TfrmBookmarks(TMemIniFile* ini, QWidget* parent) : QDialog(parent), FIni(ini)
{
    setObjectName(u"frmBookmarks"_s);
    setWindowTitle(u"Bookmarks"_s);
    setMinimumSize(618, 375);
    auto* box = new QVBoxLayout(this);
    pgcBookmarks = new QTabWidget(this);
    pgcBookmarks->setObjectName(u"pgcBookmarks"_s);
    box->addWidget(pgcBookmarks, 1);

    tsCurrent = new QWidget(pgcBookmarks);
    tsCurrent->setObjectName(u"tsCurrent"_s);
    auto* current = new QVBoxLayout(tsCurrent);
    auto* form = new QFormLayout;
    edtName = new QLineEdit(tsCurrent);
    edtName->setObjectName(u"edtName"_s);
    edtSubject = new QLineEdit(tsCurrent);
    edtSubject->setObjectName(u"edtSubject"_s);
    form->addRow(u"Name:"_s, edtName);
    form->addRow(u"Subject:"_s, edtSubject);
    current->addLayout(form);
    auto* currentButtons = new QHBoxLayout;
    cmdInsert = NewButton(tsCurrent, u"cmdInsert"_s, u"Insert"_s);
    cmdInsert->setDefault(true);
    cmdUpdate = NewButton(tsCurrent, u"cmdUpdate"_s, u"Update"_s);
    cmdDelete = NewButton(tsCurrent, u"cmdDelete"_s, u"Delete"_s);
    currentButtons->addStretch(1);
    currentButtons->addWidget(cmdInsert);
    currentButtons->addWidget(cmdUpdate);
    currentButtons->addWidget(cmdDelete);
    current->addLayout(currentButtons);
    current->addStretch(1);
    pgcBookmarks->addTab(tsCurrent, u"Current bookmark"_s);

    tsAll = new QWidget(pgcBookmarks);
    tsAll->setObjectName(u"tsAll"_s);
    auto* all = new QVBoxLayout(tsAll);
    lvBookmarks = new QTreeWidget(tsAll);
    lvBookmarks->setObjectName(u"lvBookmarks"_s);
    lvBookmarks->setHeaderLabels({u"Name"_s, u"Subject"_s, u"Text"_s});
    lvBookmarks->setRootIsDecorated(false);
    lvBookmarks->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvBookmarks->setSelectionBehavior(QAbstractItemView::SelectRows);
    all->addWidget(lvBookmarks, 1);
    auto* allButtons = new QHBoxLayout;
    cmdGoto = NewButton(tsAll, u"cmdGoto"_s, u"Goto..."_s);
    cmdDeleteSelected = NewButton(tsAll, u"cmdDeleteSelected"_s, u"Delete selected"_s);
    cmdDeleteAll = NewButton(tsAll, u"cmdDeleteAll"_s, u"Delete all..."_s);
    cmdLinkTopics = NewButton(tsAll, u"cmdLinkTopics"_s, u"Create &topic-links from selected bookmarks..."_s);
    allButtons->addWidget(cmdGoto);
    allButtons->addWidget(cmdDeleteSelected);
    allButtons->addWidget(cmdDeleteAll);
    allButtons->addStretch(1);
    allButtons->addWidget(cmdLinkTopics);
    all->addLayout(allButtons);
    pgcBookmarks->addTab(tsAll, u"All bookmarks"_s);

    auto* bottom = new QHBoxLayout;
    cmdClose = NewButton(this, u"cmdClose"_s, u"Close"_s);
    bottom->addStretch(1);
    bottom->addWidget(cmdClose);
    box->addLayout(bottom);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();

    connect(cmdInsert, &QPushButton::clicked, this, &TfrmBookmarks::cmdInsertClick);
    connect(cmdUpdate, &QPushButton::clicked, this, &TfrmBookmarks::cmdUpdateClick);
    connect(cmdDelete, &QPushButton::clicked, this, &TfrmBookmarks::cmdDeleteClick);
    connect(cmdGoto, &QPushButton::clicked, this, &TfrmBookmarks::cmdGotoClick);
    connect(cmdDeleteSelected, &QPushButton::clicked, this, &TfrmBookmarks::cmdDeleteSelectedClick);
    connect(cmdDeleteAll, &QPushButton::clicked, this, &TfrmBookmarks::cmdDeleteAllClick);
    connect(cmdLinkTopics, &QPushButton::clicked, this, &TfrmBookmarks::cmdLinkTopicsClick);
    connect(cmdClose, &QPushButton::clicked, this, [this] { done(brCancel); });
    // The mouse press has already made the row current, and the current row is what cmdGotoClick
    // reads.
    connect(lvBookmarks, &QTreeWidget::itemDoubleClicked, this, [this] { cmdGotoClick(); });
    connect(lvBookmarks, &QTreeWidget::itemSelectionChanged, this, &TfrmBookmarks::UpdateLinkButton);
}

TfrmBookmarks::~TfrmBookmarks() = default;

bool TfrmBookmarks::IsNameValid(const QString& name)
{
    // Compares with ASCII ranges instead of QChar::isLetter, so accented and non-Latin letters are
    // refused. "bkm_2" passes, while "2bkm" and "_bkm" fail on their first character.
    const auto letter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (name.isEmpty() || !letter(name.front()))
        return false;
    for (QChar c : name)
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'_')
            return false;
    return true;
}

QString TfrmBookmarks::GetBkmSubject(const QString& tag)
{
    // The view reads its tags the same way.
    return TFmBookView::BookmarkSubjectOf(tag);
}

void TfrmBookmarks::Reset(QTextEdit* rve, bool readOnly, int tid, TModule* md)
{
    // Must come before SetName and SetSubject, whose texts it would wipe. The rows are emptied as
    // well, since EnumCheckpoints only appends and the old ones refer to the previous document.
    edtName->clear();
    edtSubject->clear();
    lvBookmarks->clear();
    FCheckPoints.clear();
    FRows.clear();
    FRVE = rve;
    FCurModule = md;
    FCurTopicId = tid;
    FReadOnly = readOnly;
    FAddedNewTopics = false;
    // Without an editor, or with a document that is no TRichDoc, the list simply stays empty.
    if (const TRichDoc* doc = rve ? TRichDoc::of(rve->document()) : nullptr)
        EnumCheckpoints(doc->root());
    // A topic that cannot change shows its bookmarks and nothing to edit.
    pgcBookmarks->setTabVisible(pgcBookmarks->indexOf(tsCurrent), !readOnly);
    cmdDeleteSelected->setEnabled(!readOnly);
    cmdDeleteAll->setEnabled(!readOnly);
    cmdLinkTopics->setVisible(md && md->GetSupportsMetaTopic() && !readOnly);
    // No row is selected yet; UpdateLinkButton enables the button once one is.
    cmdLinkTopics->setEnabled(false);
    pgcBookmarks->setCurrentWidget(readOnly ? tsAll : tsCurrent);
}

void TfrmBookmarks::EnumCheckpoints(const TRichPart& part)
{
    // The part's walk already gives a table's checkpoints where it stands,
    // cell by cell in row and column order.
    for (const TRichCheckpointAt& at : part.checkpoints()) {
        // The text stays empty for a checkpoint at a part's end, which has no item to take it
        // from.
        TRow row{at, QString()};
        const QList<TRichItem> items = at.part.items();
        if (at.itemNo >= 0 && at.itemNo < items.size())
            row.text = items.at(at.itemNo).text();
        // The list and FCheckPoints hold the decoded name, so that they compare with what the
        // reader types. The row keeps the encoded one, which cmdLinkTopicsClick passes on.
        const QString name = TFmBookView::DecodeCheckpointName(at.checkpoint.name);
        FCheckPoints.append(name);
        auto* item = new QTreeWidgetItem(lvBookmarks, {name, GetBkmSubject(at.checkpoint.tag), row.text});
        // Taken before the append, so the size is the index the row is about to get: 0 for the
        // first. Appending first would shift each list row to its neighbour's checkpoint.
        item->setData(0, Qt::UserRole, FRows.size());
        FRows.append(row);
    }
}

void TfrmBookmarks::SetButtons(bool insert, bool update, bool del)
{
    cmdInsert->setEnabled(insert);
    cmdUpdate->setEnabled(update);
    cmdDelete->setEnabled(del);
}

void TfrmBookmarks::SetName(const QString& name) { edtName->setText(name); }
QString TfrmBookmarks::Name() const { return edtName->text(); }
void TfrmBookmarks::SetSubject(const QString& subject) { edtSubject->setText(subject); }
QString TfrmBookmarks::Subject() const { return edtSubject->text(); }
QStringList TfrmBookmarks::CheckPoints() const { return FCheckPoints; }

int TfrmBookmarks::RowOf(const QTreeWidgetItem* item) const
{
    // Callers take -1 as "no row", so a null item, as from an empty list, needs no check of their
    // own.
    if (!item)
        return -1;
    const int r = item->data(0, Qt::UserRole).toInt();
    return r >= 0 && r < FRows.size() ? r : -1;
}

std::optional<TRichItem> TfrmBookmarks::ItemOf(const TRow& row) const
{
    const QList<TRichItem> items = row.at.part.items();
    if (row.at.itemNo >= 0 && row.at.itemNo < items.size())
        return items.at(row.at.itemNo);
    return std::nullopt;
}

int TfrmBookmarks::PositionOf(const TRow& row) const { return CheckpointPosition(row.at); }

QList<int> TfrmBookmarks::SelectedPositions() const
{
    QList<int> out;
    // Walks the list instead of using selectedItems, whose order Qt does not promise, so the
    // positions come in document order. They are worked out at the call and hold only until the
    // document is edited.
    for (int i = 0; i < lvBookmarks->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvBookmarks->topLevelItem(i);
        if (const int r = RowOf(item); item->isSelected() && r >= 0)
            out.append(PositionOf(FRows.at(r)));
    }
    return out;
}

QString TfrmBookmarks::ProposedName() const
{
    const QString pattern =
        FIni ? FIni->ReadString(u"general"_s, u"auto.bookmark.pattern"_s, u"bkm%d"_s) : u"bkm%d"_s;
    // The pattern is no format: only "%d" stands for the number, any other
    // percent sign is text. Among rows + 1 numbers one is free, unless the
    // pattern has no number: then no name is proposed rather than
    // searching forever.
    for (qsizetype k = 1; k <= FRows.size() + 1; ++k) {
        // With rows bkm1 and bkm3 and the pattern "bkm%d", 1 is taken and 2 gives "bkm2": gaps are
        // filled first. Three tries are enough for two rows. The text is not checked here; a
        // pattern that makes an invalid name is caught by IsNameValid on Insert.
        const QString name = QString(pattern).replace(u"%d"_s, QString::number(k));
        if (!FCheckPoints.contains(name))
            return name;
    }
    return QString();
}

void TfrmBookmarks::FormShow()
{
    LoadFormPosition(this, FIni, INI_SECTION, false);
    edtName->setFocus();
    // A name the caller set before Exec is kept. A proposed one is selected whole, so that typing
    // replaces it.
    if (edtName->text().isEmpty()) {
        edtName->setText(ProposedName());
        edtName->selectAll();
    }
}

int TfrmBookmarks::Exec()
{
    FormShow();
    raise();
    const int r = ExecEditDialog(*this);
    // Esc ends the dialog with QDialog::Rejected and "Close" with brCancel; the caller gets
    // brCancel for both.
    return r == QDialog::Rejected ? brCancel : r;
}

void TfrmBookmarks::done(int r)
{
    // The closing buttons call done directly and Esc comes here through QDialog::reject, so the
    // place is saved on each of these ways out, while the window is still showing.
    SaveFormPosition(this, FIni, INI_SECTION);
    QDialog::done(r);
}

void TfrmBookmarks::cmdInsertClick()
{
    // A refused name keeps the window open with the focus back in the field. Only the form of the
    // name is tested, so one that is already in the list passes.
    if (!IsNameValid(edtName->text())) {
        ShowMessageW(_rcw(u"rc_bkms_warn"_s), MB_OK | MB_ICONWARNING, this);
        edtName->setFocus();
        return;
    }
    done(brInsert);
}

void TfrmBookmarks::cmdUpdateClick()
{
    // The same test as for Insert, since the field may have been edited after cmdGotoClick filled
    // it.
    if (!IsNameValid(edtName->text())) {
        ShowMessageW(_rcw(u"rc_bkms_warn"_s), MB_OK | MB_ICONWARNING, this);
        edtName->setFocus();
        return;
    }
    done(brUpdate);
}

void TfrmBookmarks::cmdDeleteClick()
{
    // From the "Current bookmark" tab the name field says what to delete. The list selection is
    // replaced by the rows of exactly that name, case included, so that SelectedPositions reports
    // them to the caller; several rows of one name are all selected.
    if (pgcBookmarks->currentWidget() == tsCurrent)
        for (int i = 0; i < lvBookmarks->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lvBookmarks->topLevelItem(i);
            item->setSelected(item->text(0) == edtName->text());
        }
    done(brDelete);
}

void TfrmBookmarks::cmdGotoClick()
{
    QTreeWidgetItem* current = lvBookmarks->currentItem();
    if (!current && !lvBookmarks->selectedItems().isEmpty())
        current = lvBookmarks->selectedItems().constFirst();
    const int r = RowOf(current);
    // FRVE is a QPointer and turns null when the editor is destroyed, so a late click does
    // nothing.
    if (r < 0 || !FRVE)
        return;
    const TRow& row = FRows.at(r);
    // The row's own checkpoint: two of one name are two places.
    ScrollToCheckpoint(FRVE, row.at);
    edtName->setText(TFmBookView::DecodeCheckpointName(row.at.checkpoint.name));
    edtSubject->setText(GetBkmSubject(row.at.checkpoint.tag));
    // The fields now describe an existing bookmark, so Insert gives way to Update and Delete. The
    // window stays open.
    SetButtons(false, true, true);
    // The checkpoint's item selected in the editor: a text run whole, an
    // empty run or the end of a part at its one position, a table as a
    // whole.
    // A run split by a link or a new look is one bookmark: all its pieces.
    QTextCursor c(FRVE->document());
    if (const std::optional<TRichItem> item = ItemOf(row)) {
        const QList<TRichItem> items = row.at.part.items();
        // If items 4, 5 and 6 are pieces of one run and the checkpoint is on 4, the loop stops
        // with last at 6, and the selection runs from the start of 4 to the end of 6.
        int last = row.at.itemNo;
        while (last + 1 < items.size() && RichContinuesCheckpoint(items.at(last), items.at(last + 1)))
            ++last;
        // The first call sets anchor and caret together, the second moves only the caret. An item
        // of length 0 therefore leaves a plain caret and no selection.
        c.setPosition(item->position());
        c.setPosition(items.at(last).position() + items.at(last).length(), QTextCursor::KeepAnchor);
    } else {
        c.setPosition(PositionOf(row));
    }
    FRVE->setTextCursor(c);
    FRVE->viewport()->update();
}

void TfrmBookmarks::cmdDeleteSelectedClick()
{
    // Fills the name and subject from the current row before closing. The list selection is
    // untouched, so SelectedPositions still reports all the chosen rows.
    cmdGotoClick();
    done(brDelete);
}

void TfrmBookmarks::cmdDeleteAllClick()
{
    // The removal is done here, so the answer is brCancel and the caller has nothing left to carry
    // out.
    RemoveAllCheckpoints(FRVE);
    done(brCancel);
}

void TfrmBookmarks::UpdateLinkButton()
{
    cmdLinkTopics->setEnabled(!lvBookmarks->selectedItems().isEmpty() && FCurModule &&
                              FCurModule->GetSupportsMetaTopic());
}

void TfrmBookmarks::cmdLinkTopicsClick()
{
    // A null module, or one that is no dictionary, gives null here; then no topic is made and the
    // window just closes.
    auto* dct = dynamic_cast<TqVDictionary*>(FCurModule);
    if (dct && dct->GetSupportsMetaTopic()) {
        const bool asChild = dct->GetModType() == mtBook;
        for (int i = 0; i < lvBookmarks->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = lvBookmarks->topLevelItem(i);
            const int r = RowOf(item);
            if (!item->isSelected() || r < 0)
                continue;
            const TRow& row = FRows.at(r);
            // The subject becomes the topic's title, with the marked text in its place when there
            // is none.
            QString subject = GetBkmSubject(row.at.checkpoint.tag);
            if (subject.isEmpty())
                subject = row.text;
            // One bookmark that cannot become a topic does not stop the others.
            if (dct->AddEntry(subject, QByteArray(), QString(), QString(), FCurTopicId, false, asChild,
                              row.at.checkpoint.name, false) > 0)
                FAddedNewTopics = true;
            else
                debug(u"Bookmarks: no link topic for "_s + row.at.checkpoint.name);
        }
    }
    // This code is returned even when no topic could be made; AddedNewTopics tells whether one
    // was.
    done(brLinkTopicsCreated);
}

void RemoveAllCheckpoints(QTextEdit* rve)
{
    TRichDoc* doc = rve ? TRichDoc::of(rve->document()) : nullptr;
    if (!doc)
        return;
    // A copy of the cursor, put back after the edits to keep the reader's selection. Painting is
    // off meanwhile, so the editor does not redraw for each removal.
    const QTextCursor kept = rve->textCursor();
    rve->setUpdatesEnabled(false);
    const QList<TRichCheckpointAt> all = doc->root().checkpoints();
    // One undo step for the lot; from the last on, so that the parts and
    // item numbers of those before stay as they were found.
    QTextCursor block(doc);
    block.beginEditBlock();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        const TRichCheckpointAt& at = all.at(i);
        // Read anew for each checkpoint instead of once per part, because the removals already
        // made in this loop may have altered the part's items.
        const QList<TRichItem> items = at.part.items();
        if (at.itemNo >= 0 && at.itemNo < items.size())
            doc->setCheckpoint(items.at(at.itemNo), std::nullopt);
        else
            doc->setEndCheckpoint(at.part, std::nullopt);
    }
    // Ends the block before the cursor is restored and painting resumes, because the document
    // holds back its change signals until then and the layout has to catch up first.
    block.endEditBlock();
    rve->setTextCursor(kept);
    rve->setUpdatesEnabled(true);
    rve->viewport()->update();
}

bool ScrollToCheckpoint(QTextEdit* rve, const TRichCheckpoint& cp)
{
    const TRichDoc* doc = rve ? TRichDoc::of(rve->document()) : nullptr;
    if (!doc)
        return false;
    // Where several checkpoints share name and tag, this finds the first. A caller that means a
    // particular one passes its TRichCheckpointAt to the other overload, as cmdGotoClick does.
    const std::optional<TRichCheckpointAt> at =
        doc->root().findCheckpoint([&](const TRichCheckpoint& c) { return c == cp; });
    return at && ScrollToCheckpoint(rve, *at);
}

bool ScrollToCheckpoint(QTextEdit* rve, const TRichCheckpointAt& at)
{
    // The place is asked of the layout for the checkpoint's own part (a
    // cell's offset included), and the scroll copes with a document laid
    // out only in part.
    return RvBibleUtil::ScrollToCheckpoint(rve, at);
}

TfrmBookmarks* frmBookmarks(QWidget* owner, TMemIniFile* ini)
{
    // The owner and ini count only in the call that makes the window; later calls get the existing
    // one whatever they pass. Made without an ini, it proposes names from the built-in pattern.
    if (!g_frmBookmarks)
        g_frmBookmarks = new TfrmBookmarks(ini, owner);
    return g_frmBookmarks;
}

// Does nothing when there is no window. The QPointer clears itself on deletion, so a later
// frmBookmarks call starts afresh.
void FreeBookmarksDialog() { delete g_frmBookmarks.data(); }
