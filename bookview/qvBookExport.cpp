// The book view's topic export: the selected topics of the topics tree, or
// every topic of the module, through the export dialog (uFrmTopicExport.h).
#include "qvBookTopics.h"
#include "qvBookView.h"
#include "uFrmTopicExport.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The rows from the root down to index: tree order is their order.
QList<int> TreePath(QModelIndex index)
{
    QList<int> rows;
    for (; index.isValid(); index = index.parent())
        rows.prepend(index.row());
    return rows;
}

}  // namespace

void TFmBookView::CreateExportAction()
{
    actExportTopics = new QAction(u"Export topics..."_s, this);
    actExportTopics->setObjectName(u"actExportTopics"_s);
    actExportTopics->setToolTip(u"Export one or more topics to Word, RTF or HTML"_s);
    actExportTopics->setStatusTip(actExportTopics->toolTip());
    connect(actExportTopics, &QAction::triggered, this, &TFmBookView::actExportTopicsExecute);
    // Offered where topics are chosen and where they are read.
    popupCtxTopicsTree->addSeparator();
    popupCtxTopicsTree->addAction(actExportTopics);
    popupReader->insertAction(actClose, actExportTopics);
    auto enable = [this] { actExportTopics->setEnabled(FCurModule != nullptr); };
    connect(popupCtxTopicsTree, &QMenu::aboutToShow, this, enable);
    connect(popupReader, &QMenu::aboutToShow, this, enable);
}

QList<int> TFmBookView::SelectedTopicIDsInTreeOrder() const
{
    QList<int> ids;
    if (!fmTopics || !fmTopics->vt->selectionModel())
        return ids;
    QModelIndexList rows = fmTopics->vt->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return TreePath(a) < TreePath(b); });
    for (const QModelIndex& i : std::as_const(rows))
        ids.append(fmTopics->Model()->TopicId(i));  // 0 for a node without a topic
    return ids;
}

void TFmBookView::actExportTopicsExecute()
{
    if (!FCurModule)
        return;
    // A new dialog for every export, owned by the view while it is open.
    auto* dlg = new TFrmExportTopics(this);
    dlg->InitAndShowModal({FCurModule}, {SelectedTopicIDsInTreeOrder()}, true);
    delete dlg;
}
