// The topics tree's context menu and keys: a right-click selects and shows
// the topic under the mouse and offers the topic commands for it; Shift+Del
// (or Ctrl+Shift+Del) deletes the selected topics.

#include "qvBookView.h"

#include "qvBookTopics.h"
#include "qvModule.h"

#include <QAction>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs onDelete for Shift+Del and Ctrl+Shift+Del in the watched tree.
class TTreeDeleteKeys : public QObject {
public:
    TTreeDeleteKeys(QObject* parent, std::function<void()> onDelete) : QObject(parent), FOnDelete(std::move(onDelete))
    {
    }

protected:
    // Sees the tree's events before the tree does. Other events go on to the base class, which
    // lets them through.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            // Keeps just Shift, Ctrl and Alt, so the exact comparison below ignores other flags
            // such as the keypad one: Shift+Del on the keypad still matches, while Alt+Shift+Del
            // does not.
            const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            if (k->key() == Qt::Key_Delete &&
                (mods == Qt::ShiftModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))) {
                FOnDelete();
                // Consumes the key even when the callback deletes nothing, so the tree never
                // handles it.
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> FOnDelete;
};

}  // namespace

void TFmBookView::CreateTopicsTreeMenu()
{
    popupCtxTopicsTree = new QMenu(this);
    popupCtxTopicsTree->setObjectName(u"popupCtxTopicsTree"_s);
    // A disabled entry serving as a heading; its text stays empty until PrepareTopicsTreeMenu
    // fills it in for the current topic.
    lblHitTopic = popupCtxTopicsTree->addAction(QString());
    lblHitTopic->setObjectName(u"lblHitTopic"_s);
    lblHitTopic->setEnabled(false);
    popupCtxTopicsTree->addSeparator();
    for (QAction* a : {actNewTopic, actNewTopicCmt, actUpdateTopicSubject, actUpdateTopicVREF, actDeleteSelTopics})
        popupCtxTopicsTree->addAction(a);
    popupCtxTopicsTree->addSeparator();
    popupCtxTopicsTree->addAction(actJumpToVerse);
    connect(popupCtxTopicsTree, &QMenu::aboutToShow, this, &TFmBookView::actJumpToVerseUpdate);

    QTreeView* vt = fmTopics->vt;
    vt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(vt, &QWidget::customContextMenuRequested, this, [this, vt](const QPoint& at) {
        // The position is in viewport coordinates, as indexAt expects, so it is mapped to the
        // screen through the viewport and not the tree itself.
        if (PrepareTopicsTreeMenu(at))
            popupCtxTopicsTree->popup(vt->viewport()->mapToGlobal(at) + QPoint(3, 3));
    });
    // Delete with Shift, or with Ctrl+Shift, deletes the selected topics.
    vt->installEventFilter(new TTreeDeleteKeys(vt, [this] {
        // The key can arrive without the menu ever having been opened, so this makes the same call
        // as the menu path before the action's state is tested.
        cmdEditModulePopup();
        if (actDeleteSelTopics->isVisible() && actDeleteSelTopics->isEnabled())
            actDeleteSelTopicsExecute();
    }));
}

// Returns whether the menu may be shown. Selecting and displaying the clicked topic happen even
// when the answer is false for a plan.
bool TFmBookView::PrepareTopicsTreeMenu(const QPoint& at)
{
    if (!FCurModule)
        return false;
    QTreeView* vt = fmTopics->vt;
    const QModelIndex index = vt->indexAt(at);
    if (index.isValid()) {
        // A row already selected leaves the selection alone: with three rows selected, a
        // right-click on one of them keeps all three for the delete command.
        if (!vt->selectionModel()->isSelected(index)) {
            vt->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            const int tid = index.data(TopicIdRole).toInt();
            // Skips nodes without a topic (id 0) and the topic already current.
            if (tid != 0 && tid != FCurTopicID)
                DisplayTopic(tid);
        }
        // NoUpdate moves the current row without touching the selection.
        vt->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    cmdEditModulePopup();
    // Goes by the current topic, not the clicked index, so a click below the rows still gets a
    // menu.
    const bool valid = FCurTopicID != 0 && !FCurModule->IsMemoryNodeOnly(FCurTopicID);
    lblHitTopic->setVisible(valid);
    if (valid)
        lblHitTopic->setText(u"["_s + FCurModule->GetTopicSubject(FCurTopicID) + u"]"_s);
    PrepareTopicsTreeFindLookup(valid);
    // A reading plan's tree has no menu.
    return FCurModule->GetModType() != mtPlan;
}
