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

#include "qvLang.h"
#include "qvModule.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "uFrmReaderFind.h"

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;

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
