#include "qvInspection.h"

#include "qvPacedLayout.h"
#include "qvRichViewEditEx.h"
#include "qvCopyVerses.h"
#include "uDataModPopupVerses.h"
#include "uFrmCopyVerses.h"
#include "uFrmDailyReading.h"

#include "qvDockGuide.h"
#include "qvDockManager.h"
#include "qvGlobalHotKeys.h"
#include "qvInspectionAnswers.h"
#include "qvSpTBXDkPanelsEx.h"

#include "qvBibleMenu.h"
#include "qvClipboardViewer.h"
#include "qvMainBookFormatting.h"
#include "qvMainFormatting.h"
#include "qvVerseLists.h"
#include "qvMainClipboard.h"
#include "qvBookTopics.h"
#include "qvBookView.h"
#include "qvModuleBar.h"
#include "qvRichViewEditEx.h"
#include "qvBibleSearchView.h"
#include "qvSearchInput.h"
#include "qvBookSearchView.h"
#include "qvBibleTree.h"
#include "qvBibleView.h"
#include "qvFlashHeader.h"
#include "qvDocUtils.h"
#include "qvInterlinear.h"
#include "qvSkin.h"
#include "qvMainReaderForm.h"
#include "qvParsingHelper.h"
#include "qvRichDoc.h"
#include "qvTipWindow.h"
#include "qvToolbarPositions.h"
#include "qvVerseMarks.h"
#include "qvVerseListView.h"
#include "qvVerseSelectEdit.h"
#include "qvVolume.h"
#include "qvColorButton.h"
#include "qvFontCombos.h"
#include "qvReaderBackground.h"
#include "qvReadingPlanRender.h"
#include "qvVirtualStringTreeEx.h"
#include "uFrmOptions.h"
#include "uFmMapView.h"
#include "uFmMapViewThumb.h"
#include "uFrmMapView.h"

#include <algorithm>

#include <QAbstractButton>
#include <QBitArray>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStyle>
#include <QStyleOptionToolBar>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QTreeView>
#include <QTreeWidget>
#include <QLineEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QTextCursor>
#include <QTextBlock>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A request line longer than this is not from the test; the connection ends.
constexpr qsizetype kMaxRequestBytes = 4096;
// The reader's text in an answer is cut after this many characters.
constexpr qsizetype kMaxReaderText = 20000;
// The interlinear word stacks in an answer: at most this many.
constexpr qsizetype kMaxStacks = 500;

std::unique_ptr<QLocalServer> gServer;

// The key presses the program has been given, so that a test can tell a key
// has been taken (and what it did) before it reads the state again. One
// press reaches several objects as it propagates; it is counted once, by
// its time stamp.
class TKeyPressCounter : public QObject {
public:
    using QObject::QObject;
    int presses = 0;
    QString last;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A key bound to a shortcut never arrives as a press; the question
        // whether a widget wants it first does, with the press's time stamp.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (!key->isAutoRepeat() && key->timestamp() != lastStamp_) {
                lastStamp_ = key->timestamp();
                ++presses;
                last = QKeySequence(key->key()).toString();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    quint64 lastStamp_ = 0;
};
TKeyPressCounter* gKeys = nullptr;  // child of the server

QJsonObject Geometry(const QWidget* w)
{
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return {{u"x"_s, at.x()}, {u"y"_s, at.y()}, {u"w"_s, w->width()}, {u"h"_s, w->height()}};
}

// The text a reader sees on the widget, or nothing.
QString WidgetText(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    // The verse list's reader: its entries as text (the first 2000
    // characters).
    if (auto* vl = qobject_cast<const QTextBrowser*>(w); vl && vl->objectName() == u"vlReader"_s)
        return vl->toPlainText().left(2000);
    // The reader of the About box and of the donation notice, the Bible
    // information window's page.
    if (auto* r = qobject_cast<const QTextBrowser*>(w); r && r->objectName() == u"reader"_s &&
        (r->window()->objectName() == u"frmSplash"_s || r->window()->objectName() == u"frmDonate"_s ||
         r->window()->objectName() == u"frmHtmlViewer"_s))
        return r->toPlainText().left(4000);
    // The floating header: its titles as drawn, one per column.
    if (auto* h = qobject_cast<const TFlashHeader*>(w))
        return h->ShownTitles().join(u'|');
    // A reading plan's "Stats & Actions" frame: its summary, and its pie as
    // the figures it tells a screen reader.
    if (auto* r = qobject_cast<const QTextEdit*>(w); r && r->objectName() == u"reader"_s && r->parentWidget() &&
        r->parentWidget()->objectName() == u"fmReadingPlanProperties"_s)
        return r->toPlainText().left(2000);
    if (w->objectName() == u"chartRPProgress"_s)
        return w->accessibleDescription();
    return {};
}

QJsonArray ActionsOf(const QWidget* w)
{
    QJsonArray actions;
    const auto add = [&](const QAction* a, const QRect& r) {
        if (!a->isVisible() || a->isSeparator() || r.isEmpty())
            return;
        const QPoint at = w->mapToGlobal(r.topLeft());
        // A menu's own item carries the menu's name.
        const QString name = a->menu() && a->objectName().isEmpty() ? a->menu()->objectName() : a->objectName();
        actions.append(QJsonObject{{u"name"_s, name},
                                   {u"text"_s, a->text()},
                                   {u"enabled"_s, a->isEnabled()},
                                   {u"checked"_s, a->isChecked()},
                                   {u"submenu"_s, a->menu() != nullptr},
                                   {u"x"_s, at.x()},
                                   {u"y"_s, at.y()},
                                   {u"w"_s, r.width()},
                                   {u"h"_s, r.height()}});
    };
    if (auto* bar = qobject_cast<const QMenuBar*>(w))
        for (const QAction* a : bar->actions())
            add(a, bar->actionGeometry(const_cast<QAction*>(a)));
    else if (auto* menu = qobject_cast<const QMenu*>(w))
        for (const QAction* a : menu->actions())
            add(a, menu->actionGeometry(const_cast<QAction*>(a)));
    else if (auto* grid = qobject_cast<const TBibleMenuLevel*>(w))
        for (const QAction* a : grid->actions())
            add(a, grid->actionGeometry(const_cast<QAction*>(a)));
    return actions;
}

// The names of the widget's ancestors inside its window and its own,
// joined by "/" (unnamed ones left out): tells apart the same control of
// two views.
QJsonObject WidgetInfo(const QWidget* w, int window)
{
    QJsonObject o = Geometry(w);
    o.insert(u"name"_s, w->objectName());
    o.insert(u"path"_s, InspectionPathOf(w));
    o.insert(u"class"_s, QString::fromLatin1(w->metaObject()->className()));
    o.insert(u"window"_s, window);
    o.insert(u"enabled"_s, w->isEnabled());
    o.insert(u"focus"_s, w->hasFocus());
    const QString text = WidgetText(w);
    if (!text.isEmpty())
        o.insert(u"text"_s, text);
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && b->isCheckable())
        o.insert(u"checked"_s, b->isChecked());
    if (auto* tabs = qobject_cast<const QTabBar*>(w)) {
        QJsonArray list;
        // A bar that places its tabs in several rows itself names where.
        const QVariantList own = tabs->property("qvTabRects").toList();
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect r = i < own.size() ? own[i].toRect() : tabs->tabRect(i);
            const QPoint at = tabs->mapToGlobal(r.topLeft());
            list.append(QJsonObject{{u"text"_s, tabs->tabText(i)},
                                    {u"x"_s, at.x()},
                                    {u"y"_s, at.y()},
                                    {u"w"_s, r.width()},
                                    {u"h"_s, r.height()}});
        }
        o.insert(u"tabs"_s, list);
        o.insert(u"current"_s, tabs->currentIndex());
    }
    if (auto* tw = qobject_cast<const QTreeWidget*>(w)) {
        // The widths of its columns, in column order.
        QJsonArray widths;
        for (int i = 0; i < tw->columnCount(); ++i)
            widths.append(tw->columnWidth(i));
        o.insert(u"columnWidths"_s, widths);
        // Its first rows: the columns' texts joined by "|"; and where each
        // row's first column is seen (absent when out of sight), and
        // whether it is selected.
        QJsonArray rows, places;
        for (int i = 0; i < std::min(tw->topLevelItemCount(), 200); ++i) {
            QTreeWidgetItem* item = tw->topLevelItem(i);
            QStringList texts;
            for (int c = 0; c < tw->columnCount(); ++c)
                texts << item->text(c);
            rows.append(texts.join(u'|'));
            QJsonObject place{{u"selected"_s, item->isSelected()}};
            if (const QRect r = tw->visualItemRect(item); r.isValid() && tw->viewport()->rect().intersects(r)) {
                const QPoint g = tw->viewport()->mapToGlobal(QPoint(r.left() + 10, r.center().y()));
                place.insert(u"x"_s, g.x());
                place.insert(u"y"_s, g.y());
            }
            places.append(place);
        }
        o.insert(u"treeRows"_s, rows);
        o.insert(u"treeRowPlaces"_s, places);
    }
    if (auto* items = qobject_cast<const QListWidget*>(w)) {
        // The rows of a list, with their check marks, where they are seen.
        QJsonArray list;
        for (int i = 0; i < items->count(); ++i) {
            const QListWidgetItem* item = items->item(i);
            const QRect r = items->visualItemRect(item);
            const QPoint at = items->viewport()->mapToGlobal(r.topLeft());
            list.append(QJsonObject{{u"text"_s, item->text()},
                                    {u"checked"_s, item->checkState() == Qt::Checked},
                                    {u"x"_s, at.x()},
                                    {u"y"_s, at.y()},
                                    {u"w"_s, r.width()},
                                    {u"h"_s, r.height()}});
        }
        o.insert(u"items"_s, list);
    }
    if (auto* hl = qobject_cast<const QTreeView*>(w); hl && hl->objectName() == u"vtHLCLRs"_s && hl->model()) {
        // The Preferences' highlight colour list: its caption, and each
        // row's colour ("$00BBGGRR", the row's accessible description)
        // where it is seen.
        QJsonArray rows;
        for (int r = 0; r < hl->model()->rowCount(); ++r) {
            const QModelIndex i = hl->model()->index(r, 0);
            const QRect rect = hl->visualRect(i);
            const QPoint at = hl->viewport()->mapToGlobal(rect.topLeft());
            rows.append(QJsonObject{{u"color"_s, i.data(Qt::AccessibleDescriptionRole).toString()},
                                    {u"x"_s, at.x()},
                                    {u"y"_s, at.y()},
                                    {u"w"_s, rect.width()},
                                    {u"h"_s, rect.height()}});
        }
        o.insert(u"hlRows"_s, rows);
        o.insert(u"header"_s, hl->model()->headerData(0, Qt::Horizontal).toString());
    }
    if (auto* cat = qobject_cast<const QTreeView*>(w);
        cat && cat->objectName() == u"vt"_s && cat->window()->objectName() == u"frmDownloadModules"_s) {
        // The catalogue's rows in sight: the columns' texts joined by "|",
        // the tick (absent without a tick box) and the row's rectangle.
        QJsonArray rows;
        const QWidget* vp = cat->viewport();
        for (QModelIndex i = cat->indexAt(QPoint(1, 1)); i.isValid(); i = cat->indexBelow(i)) {
            const QRect r = cat->visualRect(i);
            if (r.top() > vp->height())
                break;
            QStringList texts;
            for (int c = 0; c < cat->model()->columnCount(i.parent()); ++c)
                texts << i.siblingAtColumn(c).data().toString();
            const QPoint at = vp->mapToGlobal(r.topLeft());
            QJsonObject row{{u"text"_s, texts.join(u'|')}, {u"x"_s, at.x()}, {u"y"_s, at.y()},
                            {u"w"_s, vp->width()}, {u"h"_s, r.height()}};
            const QVariant tick = i.siblingAtColumn(0).data(Qt::CheckStateRole);
            if (tick.isValid())
                row.insert(u"checked"_s, tick.toInt() == Qt::Checked);
            rows.append(row);
        }
        o.insert(u"catalogueRows"_s, rows);
        o.insert(u"descrURL"_s, cat->window()->property("descrURL").toString());
    }
    if (auto* bibles = qobject_cast<const QTreeView*>(w);
        bibles && InspectionPathOf(bibles).contains(u"/fmBibles/"_s)) {
        // The Preferences' Bible texts list: the current row's short and
        // long titles, and how many rows are checked.
        const QModelIndex cur = bibles->currentIndex();
        if (cur.isValid())
            o.insert(u"currentRow"_s, cur.siblingAtColumn(1).data().toString() + u'|' +
                                          cur.siblingAtColumn(2).data().toString());
        int checked = 0;
        for (int r = 0; r < bibles->model()->rowCount(); ++r)
            checked += bibles->model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        o.insert(u"checkedRows"_s, checked);
    }
    if (auto* b = qobject_cast<const QToolButton*>(w); b && b->defaultAction())
        o.insert(u"action"_s, b->defaultAction()->objectName());
    const QJsonArray actions = ActionsOf(w);
    if (!actions.isEmpty())
        o.insert(u"actions"_s, actions);
    if (auto* tree = qobject_cast<const TBibleTreeControl*>(w)) {
        // The rows in sight: text, place and the text's rectangle.
        QJsonArray rows;
        const QWidget* vp = tree->viewport();
        for (QModelIndex i = tree->indexAt(QPoint(1, 1)); i.isValid(); i = tree->indexBelow(i)) {
            const QRect r = tree->visualRect(i);
            if (r.top() > vp->height())
                break;
            const QPoint at = vp->mapToGlobal(r.topLeft());
            const TBCV bcv = TBibleTreeModel::BCVOf(i);
            rows.append(QJsonObject{{u"text"_s, i.data().toString()},
                                    {u"place"_s, QJsonArray{bcv.bi(), bcv.ci(), bcv.vi()}},
                                    {u"expanded"_s, tree->isExpanded(i)},
                                    {u"selected"_s, tree->selectionModel()->isSelected(i)},
                                    {u"x"_s, at.x()},
                                    {u"y"_s, at.y()},
                                    {u"w"_s, r.width()},
                                    {u"h"_s, r.height()}});
        }
        o.insert(u"rows"_s, rows);
    }
    if (auto* help = qobject_cast<const QTextBrowser*>(w); help && help->objectName() == u"helpBrowser"_s) {
        // The help page: how far it is scrolled, and its links in sight
        // with their targets and rectangles.
        const QPoint scroll(help->horizontalScrollBar()->value(), help->verticalScrollBar()->value());
        QJsonArray links;
        for (QTextBlock b = help->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.isValid() || f.charFormat().anchorHref().isEmpty() || !b.layout())
                    continue;
                const int rel = f.position() - b.position();
                const QTextLine line = b.layout()->lineForTextPosition(rel);
                if (!line.isValid())
                    continue;
                const QRectF block = help->document()->documentLayout()->blockBoundingRect(b);
                const qreal x1 = line.cursorToX(rel), x2 = line.cursorToX(rel + f.length());
                const QRect local = QRectF(block.left() + x1, block.top() + line.y(), x2 - x1, line.height())
                                        .toRect()
                                        .translated(-scroll);
                if (!help->viewport()->rect().contains(local.center()))
                    continue;
                const QPoint at = help->viewport()->mapToGlobal(local.topLeft());
                links.append(QJsonObject{{u"href"_s, f.charFormat().anchorHref()},
                                         {u"text"_s, f.text()},
                                         {u"x"_s, at.x()},
                                         {u"y"_s, at.y()},
                                         {u"w"_s, local.width()},
                                         {u"h"_s, local.height()}});
            }
        o.insert(u"scroll"_s, scroll.y());
        o.insert(u"links"_s, links);
    }
    if (w->isWindow()) {
        o.insert(u"title"_s, w->windowTitle());
        o.insert(u"wid"_s, QString::number(w->winId()));
        o.insert(u"active"_s, w->isActiveWindow());
    }
    return o;
}

QJsonArray Widgets()
{
    QJsonArray list;
    int window = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        list.append(WidgetInfo(top, window));
        for (const QWidget* w : top->findChildren<QWidget*>())
            if (w->isVisible() && !w->isWindow())
                list.append(WidgetInfo(w, window));
        ++window;
    }
    return list;
}

// A cursor shape by name, as a test asks for it.
QString CursorName(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::ArrowCursor: return u"arrow"_s;
    case Qt::IBeamCursor: return u"ibeam"_s;
    case Qt::PointingHandCursor: return u"pointingHand"_s;
    case Qt::SplitHCursor: return u"splitH"_s;
    case Qt::OpenHandCursor: return u"openHand"_s;
    case Qt::ClosedHandCursor: return u"closedHand"_s;
    case Qt::WaitCursor: return u"wait"_s;
    default: return QString::number(int(shape));
    }
}

QJsonObject GlobalRect(const QWidget* w, const QRectF& local)
{
    const QRect r = local.toAlignedRect();
    const QPoint at = w->mapToGlobal(r.topLeft());
    return {{u"x"_s, at.x()}, {u"y"_s, at.y()}, {u"w"_s, r.width()}, {u"h"_s, r.height()}};
}

// The columns of the view's Bible table (Compare, Column Text) on the
// screen: each column's left edge and width, with the table's top and
// bottom; empty when the shown text has no such table.
QJsonObject BibleTableColumns(TfmBibleView* v, QTextBrowser* reader)
{
    const TRichDoc* doc = v->Document();
    const int itemNo = v->ParsingHelper().BVTableItemNo;
    if (!doc || reader->document() != doc || itemNo < 0)
        return {};
    const QList<TRichItem> items = doc->root().items();
    const QTextTable* table = itemNo < items.size() ? items[itemNo].table() : nullptr;
    if (!table)
        return {};
    const TTableColumns cols = RvBibleUtil::TableColumns(table);
    if (cols.isEmpty())
        return {};
    const QPointF scrolled(reader->horizontalScrollBar()->value(), reader->verticalScrollBar()->value());
    QJsonArray lefts, widths;
    for (qsizetype c = 0; c < cols.widths.size(); ++c) {
        lefts.append(reader->viewport()->mapToGlobal(QPointF(cols.lefts[c], 0) - scrolled).x());
        widths.append(cols.widths[c]);
    }
    return {{u"lefts"_s, lefts},
            {u"widths"_s, widths},
            {u"top"_s, reader->viewport()->mapToGlobal(QPointF(0, cols.top) - scrolled).y()},
            {u"bottom"_s, reader->viewport()->mapToGlobal(QPointF(0, cols.bottom) - scrolled).y()}};
}

QJsonArray LinksInSight(const QTextEdit* reader);

// The view's verse list: the list shown (its title and id; -1 a new list,
// -2 the contents page), its entries with their Bibles and where each is
// on the screen, the current entry, whether Save is on, the columns, the
// zoom (pixels per inch), the titles of the stored lists, the reader's
// text and whether the list is still being drawn.
constexpr int kMaxPlacedEntries = 200;

QJsonObject VerseListState(const TfmVerseList* vl)
{
    QJsonObject o;
    o.insert(u"shown"_s, vl->isVisible());
    o.insert(u"title"_s, vl->CurrentTitle());
    o.insert(u"id"_s, vl->VerseListID());
    o.insert(u"saveEnabled"_s, vl->SaveEnabled());
    o.insert(u"columns"_s, vl->Columns());
    o.insert(u"zoom"_s, vl->Zoom());
    o.insert(u"current"_s, vl->CurrentIndex());
    o.insert(u"lists"_s, QJsonArray::fromStringList(vl->ListTitles()));
    const TVolumes vols = vl->Volumes();
    const QStringList titles = vl->VolumeTitles();
    o.insert(u"entryCount"_s, int(vl->Entries().size()));
    o.insert(u"drawing"_s, vl->Drawing());
    QJsonArray entries;
    const QTextBrowser* reader = vl->Reader();
    // A look at a list of thousands takes no longer than at a short one:
    // the places of its first entries only, and no width of its text
    // (which lays all of it out).
    const bool longList = vl->Entries().size() > kMaxPlacedEntries;
    for (int i = 0; i < vl->Entries().size(); ++i) {
        const TVLRec& rec = vl->Entries().at(i);
        QJsonObject e{{u"ref"_s, GlobalUtils::VerseTextRefFromBCV(rec.bcvr, 3)},
                      {u"bible"_s, rec.volIdx >= 0 && rec.volIdx < titles.size() ? titles.at(rec.volIdx) : QString()},
                      {u"shownIn"_s, rec.volIdx >= 0 && rec.volIdx < vols.size() && vols.at(rec.volIdx)
                                         ? vols.at(rec.volIdx)->Title
                                         : QString()}};
        const QRect r = i < kMaxPlacedEntries ? vl->EntryRect(i) : QRect();
        if (!r.isEmpty() && reader)
            e.insert(u"place"_s, GlobalRect(reader->viewport(), r));
        entries.append(e);
    }
    o.insert(u"entries"_s, entries);
    if (reader)
        o.insert(u"links"_s, LinksInSight(reader));
    if (reader) {
        o.insert(u"reader"_s, Geometry(reader));
        o.insert(u"text"_s, reader->toPlainText().left(kMaxReaderText));
        o.insert(u"scrollY"_s, reader->verticalScrollBar()->value());
        o.insert(u"hScroll"_s, reader->horizontalScrollBar()->isVisible());
        if (!longList)
            o.insert(u"textWidth"_s, qRound(reader->document()->size().width()));
        o.insert(u"readerWidth"_s, reader->viewport()->width());
    }
    return o;
}

QJsonObject ViewState(TfmBibleView* v, bool active)
{
    QJsonObject o;
    o.insert(u"name"_s, v->objectName());
    o.insert(u"active"_s, active);
    if (const TVolume* vol = v->ActiveVolume()) {
        o.insert(u"bible"_s, vol->Title);
        o.insert(u"bibleShort"_s, vol->Description);
        // Two Bibles may share a title, never a file.
        o.insert(u"bibleFile"_s, QFileInfo(vol->GetPath()).fileName());
        // What the Bible's side database gave it in this run.
        o.insert(u"bibleHeadings"_s, vol->HasHeadings());
        o.insert(u"bibleXrefs"_s, vol->HasXRefs());
    }
    o.insert(u"viewType"_s, int(v->ViewType()));
    // Whether the reader held the whole chapter when asked: what follows
    // reads the whole document and completes a chapter shown in sight
    // first.
    o.insert(u"chapterComplete"_s, v->ChapterComplete());
    // The floating header over the reader and where the page's first line
    // (the chapter's title) is, both on the screen.
    if (const QWidget* header = v->FlashHeader(); header && header->isVisible()) {
        const QPoint at = header->mapToGlobal(QPoint(0, 0));
        o.insert(u"flashHeader"_s, QJsonObject{{u"x"_s, at.x()}, {u"y"_s, at.y()},
                                               {u"w"_s, header->width()}, {u"h"_s, header->height()}});
    }
    if (QTextEdit* reader = v->Reader()) {
        QTextDocument* doc = reader->document();
        const qreal top = doc->documentLayout()->blockBoundingRect(doc->firstBlock()).top()
                          - reader->verticalScrollBar()->value();
        o.insert(u"firstLineTop"_s, reader->viewport()->mapToGlobal(QPoint(0, qRound(top))).y());
    }
    o.insert(u"verseIndex"_s, v->VsRef().isEmpty() ? 0 : v->GetVerseAbsolute());
    o.insert(u"book"_s, v->Book());
    o.insert(u"chapter"_s, v->VsRef().isEmpty() ? 0 : v->GetChapter());
    o.insert(u"verse"_s, v->VsRef().isEmpty() ? 0 : v->GetVerse());
    o.insert(u"ppi"_s, v->Ppi());
    // The steps the navigation offers now, wherever their buttons are (the
    // toolbar may have moved some into its overflow menu).
    QJsonObject steps;
    for (QAction* a : {v->actBiblePrevBook, v->actBibleNextBook, v->actBiblePrevChapter, v->actBibleNextChapter,
                       v->actBiblePrevVerse, v->actBibleNextVerse})
        if (a)
            steps.insert(a->objectName(), a->isEnabled());
    o.insert(u"steps"_s, steps);
    o.insert(u"historyPos"_s, v->History().Pos());
    o.insert(u"historyCount"_s, v->History().Count());
    if (QTabBar* tabs = v->BibleTabs()) {
        o.insert(u"tab"_s, tabs->currentIndex());
        QJsonArray texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts.append(tabs->tabText(i));
        o.insert(u"tabs"_s, texts);
        // Which tabs show an icon, and the caption colours ("" for the
        // style's own).
        QJsonArray icons, colors;
        for (int i = 0; i < tabs->count(); ++i) {
            icons.append(!tabs->tabIcon(i).isNull());
            colors.append(tabs->tabTextColor(i).isValid() ? tabs->tabTextColor(i).name() : QString());
        }
        o.insert(u"tabIcons"_s, icons);
        o.insert(u"tabColors"_s, colors);
    }
    // The tab bar's own colour (-1: the style's) and the Bibles compared.
    o.insert(u"barColor"_s, v->BiblesToolbarBackColor() == clNone ? -1 : qint64(v->BiblesToolbarBackColor()));
    {
        QJsonArray compared;
        for (const TVolume* p : v->ParallelVolumes())
            compared.append(p->Title);
        o.insert(u"parallelBibles"_s, compared);
    }
    // The Compare column clicked last and whether it is the comparison's base.
    if (const TVolume* clicked = v->CompareViewClickedVolume()) {
        o.insert(u"compareClicked"_s, clicked->Title);
        o.insert(u"compareClickedIsBase"_s, v->IsParBase());
    }
    if (QTextBrowser* reader = v->Reader()) {
        o.insert(u"readerWidth"_s, reader->viewport()->width());
        o.insert(u"textWidth"_s, qRound(reader->document()->size().width()));
        o.insert(u"hScroll"_s, reader->horizontalScrollBar()->isVisible());
        // The verses the reader shows now: hit tests down the viewport.
        int first = 0, last = 0;
        const QPoint scrolled(reader->horizontalScrollBar()->value(), reader->verticalScrollBar()->value());
        for (int y = 2; y < reader->viewport()->height(); y += 8) {
            const int n = v->GetVerseNumber(scrolled.x() + reader->viewport()->width() / 3, scrolled.y() + y, reader);
            if (n <= 0)
                continue;
            first = first ? std::min(first, n) : n;
            last = std::max(last, n);
        }
        o.insert(u"firstVisibleVerse"_s, first);
        o.insert(u"lastVisibleVerse"_s, last);
        o.insert(u"text"_s, reader->toPlainText().left(kMaxReaderText));
        // The word stacks of Column Text are objects in the text; their
        // lines as drawn, top to bottom.
        QJsonArray stacks;
        for (const TSubInterlinearAt& at : Interl::SubInterlinears(reader->document())) {
            if (stacks.size() >= kMaxStacks)
                break;
            stacks.append(QJsonArray::fromStringList(at.stack.lineTexts()));
        }
        o.insert(u"stacks"_s, stacks);
        o.insert(u"reader"_s, Geometry(reader));
        // What the mouse does in the reader: the hand tool, the cursor it
        // shows, the selection, how far the text is scrolled, the verse
        // under the mouse with the paragraphs its mark brackets (on the
        // screen), and the columns of the Bible table.
        o.insert(u"grabMode"_s, v->actGrabMode && v->actGrabMode->isChecked());
        o.insert(u"readerCursor"_s, CursorName(reader->viewport()->cursor().shape()));
        o.insert(u"selection"_s, reader->textCursor().selectedText().size());
        // What is selected (its start), and how often the view has handed
        // the reader a new document: a refresh renders again where it
        // stands, and only this tells that it ran.
        o.insert(u"selectedText"_s, reader->textCursor().selectedText().left(200));
        o.insert(u"renderCount"_s, v->RenderCount());
        o.insert(u"scrollX"_s, reader->horizontalScrollBar()->value());
        o.insert(u"scrollY"_s, reader->verticalScrollBar()->value());
        o.insert(u"hoverVerse"_s, v->CurrentHoverVerse());
        // A word popup is asked for when this timer ends.
        o.insert(u"hoverTimer"_s, v->HoverTimerActive());
        QJsonArray hoverMarks;
        if (const TVerseMarks* marks = v->Marks())
            for (const QRectF& r : marks->HoverParagraphs())
                hoverMarks.append(GlobalRect(reader->viewport(), r.translated(-scrolled)));
        o.insert(u"hoverMarks"_s, hoverMarks);
        o.insert(u"columns"_s, BibleTableColumns(v, reader));
        o.insert(u"links"_s, LinksInSight(reader));
        if (const TReaderBackground* bg = v->Background())
            o.insert(u"background"_s, QJsonObject{{u"picture"_s, bg->HasPicture()}, {u"style"_s, bg->Style()}});
    }
    if (const TfmVerseList* vl = v->VerseList())
        o.insert(u"verseList"_s, VerseListState(vl));
    return o;
}

// The links the reader shows in sight: their text, the start of their
// target and where they are on the screen (the first line of each), so a
// check can rest the pointer on one.
QJsonArray LinksInSight(const QTextEdit* reader)
{
    QJsonArray links;
    const TRichDoc* doc = TRichDoc::of(reader->document());
    if (!doc)
        return links;
    const QRect sight = reader->viewport()->rect();
    // The items from the first position in sight to the end of the
    // paragraph of the last: a look at a long document costs what it shows,
    // not its length (every item asked for its place would lay all of it
    // out, and the window would stand still for the look).
    const int first = reader->cursorForPosition(sight.topLeft()).block().position();
    const QTextBlock lastBlock = reader->cursorForPosition(sight.bottomRight()).block();
    const int last = lastBlock.position() + lastBlock.length();
    const auto visit = [&](const TRichItem& it) {
        if (it.position() > last)
            return false;
        if (!it.isLink() || it.length() <= 0)
            return true;
        QTextCursor from(reader->document()), to(reader->document());
        from.setPosition(it.position());
        to.setPosition(it.position() + 1);
        const QRect a = reader->cursorRect(from), b = reader->cursorRect(to);
        const QRect r(QPoint(a.left(), a.top()), QPoint(std::max(b.left(), a.left() + 2), a.bottom()));
        if (!sight.intersects(r))
            return true;
        const QPoint at = reader->viewport()->mapToGlobal(r.topLeft());
        links.append(QJsonObject{{u"text"_s, it.text().left(40)},
                                 {u"tag"_s, it.tag().left(120)},
                                 {u"x"_s, at.x()},
                                 {u"y"_s, at.y()},
                                 {u"w"_s, r.width()},
                                 {u"h"_s, r.height()}});
        return links.size() < 400;
    };
    for (const TRichItem& it : doc->root().itemsFrom(first, false)) {
        if (!visit(it))
            break;
        if (it.kind() == TRichItemKind::Table) {
            bool past = false;
            for (const TRichPart& cell : it.cells())
                if (!cell.walk(visit)) {
                    past = true;
                    break;
                }
            if (past)
                break;
        }
    }
    return links;
}

QJsonObject WindowText(const QWidget* w)
{
    if (!w)
        return {};
    QJsonObject o{{u"name"_s, w->objectName()},
                  {u"class"_s, QString::fromLatin1(w->metaObject()->className())},
                  {u"title"_s, w->windowTitle()}};
    if (auto* box = qobject_cast<const QMessageBox*>(w))
        o.insert(u"text"_s, box->text());
    if (auto* menu = qobject_cast<const QMenu*>(w)) {
        QJsonArray items;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                items.append(a->text());
        o.insert(u"items"_s, items);
    }
    return o;
}

// The shared tip window: shown or not, where, and its text.
QJsonObject TipState()
{
    QJsonObject o{{u"visible"_s, tips2 && tips2->isVisible()},
                  {u"waiting"_s, tips2 && tips2->Waiting()},
                  // Still holding the id of what it showed last, so the same
                  // content is not shown again yet.
                  {u"remembers"_s, tips2 && tips2->CacheTID() >= 0}};
    if (!tips2 || !tips2->isVisible())
        return o;
    const QRect r = tips2->frameGeometry();
    o.insert(u"x"_s, r.x());
    o.insert(u"y"_s, r.y());
    o.insert(u"w"_s, r.width());
    o.insert(u"h"_s, r.height());
    o.insert(u"text"_s, tips2->Reader2()->toPlainText().left(4000));
    if (const QScreen* screen = QGuiApplication::screenAt(r.center())) {
        const QRect a = screen->geometry();
        o.insert(u"screen"_s, QJsonObject{{u"x"_s, a.x()}, {u"y"_s, a.y()}, {u"w"_s, a.width()}, {u"h"_s, a.height()}});
    }
    return o;
}

// The docks: every view panel with its place, marks and caption looks, the
// caption scheme, the current panel, the tray and the global hot keys.
QJsonObject DockState(TMainReaderForm* form)
{
    QJsonObject o;
    QJsonArray panels;
    const QList<TSpTbxDockablePanelEx*>& group = TSpTbxDockablePanelEx::GroupList();
    const int current = TSpTbxDockablePanelEx::CurrentView();
    for (TSpTBXDockablePanel* p : form->Docks()->Panels()) {
        auto* dp = qobject_cast<TSpTbxDockablePanelEx*>(p);
        if (!dp)
            continue;
        const QRect r(dp->mapToGlobal(QPoint(0, 0)), dp->size());
        QString place = dp->Floating() ? u"floating"_s : QString();
        if (TSpTBXMultiDock* d = dp->CurrentDock())
            place = d->objectName();
        else if (!dp->Floating() && dp->parentWidget())
            place = dp->parentWidget()->objectName();
        panels.append(QJsonObject{{u"name"_s, dp->objectName()},
                                  {u"caption"_s, dp->Caption()},
                                  {u"dock"_s, place},
                                  {u"row"_s, dp->DockRow()},
                                  {u"pos"_s, dp->DockPos()},
                                  {u"visible"_s, dp->isVisible()},
                                  {u"maximized"_s, dp->Maximized},
                                  {u"minimized"_s, dp->Minimized},
                                  {u"active"_s, dp->Active()},
                                  {u"current"_s, current >= 0 && current < group.size() && group[current] == dp},
                                  {u"captionShown"_s, dp->CaptionDock()->isVisible()},
                                  // Where the caption bar is painted on the screen.
                                  {u"captionRect"_s, [dp] {
                                       const QWidget* c = dp->CaptionDock();
                                       const QPoint g = c->mapToGlobal(QPoint(0, 0));
                                       return QJsonObject{{u"x"_s, g.x()}, {u"y"_s, g.y()}, {u"w"_s, c->width()},
                                                          {u"h"_s, c->height()}};
                                   }()},
                                  {u"drawColor"_s, QString::number(dp->DrawColor(), 16)},
                                  {u"localButtons"_s, dp->LocalMinimizeButton()->isVisible()},
                                  {u"x"_s, r.x()},
                                  {u"y"_s, r.y()},
                                  {u"w"_s, r.width()},
                                  {u"h"_s, r.height()}});
    }
    o.insert(u"panels"_s, panels);
    o.insert(u"scheme"_s, int(TSpTbxDockablePanelEx::GetCaptionColorScheme()));
    // The window's toolbars in its order (edge, row, place in the row) and
    // the check marks of View > Toolbars.
    QJsonArray toolbars;
    for (QToolBar* bar : ToolbarPositions::ToolbarsOf(form)) {
        const QRect r(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        // The handle a drag starts from, where the style puts it (none on a
        // toolbar that cannot be moved).
        QStyleOptionToolBar opt;
        opt.initFrom(bar);
        if (bar->orientation() == Qt::Horizontal)
            opt.state |= QStyle::State_Horizontal;
        opt.features = bar->isMovable() ? QStyleOptionToolBar::Movable : QStyleOptionToolBar::None;
        const QRect handle = bar->style()->subElementRect(QStyle::SE_ToolBarHandle, &opt, bar)
                                 .translated(r.topLeft());
        toolbars.append(QJsonObject{{u"name"_s, bar->objectName()},
                                    {u"area"_s, int(form->toolBarArea(bar))},
                                    {u"rowBreak"_s, form->toolBarBreak(bar)},
                                    {u"shown"_s, !bar->isHidden()},
                                    {u"floating"_s, bar->isFloating()},
                                    {u"x"_s, r.x()},
                                    {u"y"_s, r.y()},
                                    {u"w"_s, r.width()},
                                    {u"h"_s, r.height()},
                                    {u"handle"_s, QJsonObject{{u"x"_s, handle.x()},
                                                              {u"y"_s, handle.y()},
                                                              {u"w"_s, handle.width()},
                                                              {u"h"_s, handle.height()}}}});
    }
    o.insert(u"toolbars"_s, toolbars);
    QJsonObject toolbarItems;
    if (form->cmdViewToolbars)
        for (const QAction* a : form->cmdViewToolbars->actions())
            if (!a->objectName().isEmpty())
                toolbarItems.insert(a->objectName(), a->isChecked());
    o.insert(u"toolbarItems"_s, toolbarItems);
    // Where the tray shows the icon (on the screen; empty when it does not).
    const QRect icon = form->trayIcon ? form->trayIcon->geometry() : QRect();
    o.insert(u"tray"_s, QJsonObject{{u"available"_s, QSystemTrayIcon::isSystemTrayAvailable()},
                                    {u"shown"_s, form->trayIcon && form->trayIcon->isVisible()},
                                    {u"inTray"_s, form->InTray()},
                                    {u"x"_s, icon.x()},
                                    {u"y"_s, icon.y()},
                                    {u"w"_s, icon.width()},
                                    {u"h"_s, icon.height()}});
    o.insert(u"hotKeys"_s, TGlobalHotKeys::UnavailableReason());
    o.insert(u"guideVisible"_s, frmDockGuide && frmDockGuide->isVisible());
    return o;
}

// The copy of verses: the copy window when it exists (its range, format
// and preview), the program's copy on the clipboard (its formats, how many
// were rendered), a long copy being composed (its verses done and in all)
// and the verse popup menu's caption.
QJsonObject CopyState()
{
    QJsonObject o;
    if (TVersesMimeData* d = CurrentVersesMimeData())
        o.insert(u"clipboard"_s, QJsonObject{{u"formats"_s, QJsonArray::fromStringList(d->formats())},
                                             {u"rendered"_s, d->RenderCount()},
                                             {u"pending"_s, d->Pending() != nullptr}});
    int done = 0, total = 0;
    if (LongCopyRunning(&done, &total))
        o.insert(u"composing"_s, QJsonObject{{u"done"_s, done}, {u"total"_s, total}});
    if (QWidget* w = QApplication::activeModalWidget(); auto* f = qobject_cast<TfrmCopyVerses*>(w)) {
        o.insert(u"window"_s, QJsonObject{{u"from"_s, f->sbFrom->text()},
                                          {u"to"_s, f->sbTo->text()},
                                          {u"fromVi"_s, f->FromVi()},
                                          {u"toVi"_s, f->ToVi()},
                                          {u"count"_s, f->lblRangeCount->text()},
                                          {u"format"_s, f->cmbFormats->currentIndex()},
                                          {u"formatName"_s, f->cmbFormats->currentText()},
                                          {u"before"_s, f->txtBefore->text()},
                                          {u"preset"_s, f->PresetMode()},
                                          {u"preview"_s, f->PreviewText()}});
    }
    if (dataModPopupVerses)
        o.insert(u"popupCaption"_s, dataModPopupVerses->lblVerses->text());
    return o;
}

// What a book view's editing shows: whether the reader is editable, turns
// typed references into links and holds unstored edits, the bold runs of its text, the Edit menu's button
// and the selected tree rows.
// A look at a big topic (tens of thousands of paragraphs) takes no longer
// than at a small one: the walks over the whole text stop after this many
// paragraphs.
constexpr int kMaxBlocksLookedAt = 2000;
// The format painter's words: each word's place shapes its line again, so
// the words of 2,000 paragraphs of verses (some 50,000) held the window for
// seconds at every look, longer than anything the look was timing.
constexpr int kMaxWordsLookedAt = 500;

QJsonObject BookEditingState(TFmBookView* v)
{
    QStringList bold;
    QTextDocument* doc = v->reader->document();
    int looked = 0;
    for (QTextBlock b = doc->begin(); b.isValid() && looked++ < kMaxBlocksLookedAt; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold && !it.fragment().text().trimmed().isEmpty())
                bold.append(it.fragment().text());
    QJsonObject edit;
    if (QAction* a = v->tlbxMain->findChild<QAction*>(u"cmdEditModuleItem"_s); a && a->isVisible()) {
        if (QWidget* b = v->tlbxMain->widgetForAction(a); b && b->isVisible()) {
            const QPoint g = b->mapToGlobal(b->rect().center());
            edit = QJsonObject{{u"x"_s, g.x()}, {u"y"_s, g.y()}};
        }
    }
    QJsonArray selected;
    for (const QModelIndex& i : v->fmTopics->vt->selectionModel()->selectedRows())
        selected.append(i.data(TopicIdRole).toInt());
    return QJsonObject{{u"readOnly"_s, v->reader->isReadOnly()},
                       {u"detects"_s, v->DetectsVerseRefs()},
                       // Changes not yet in the module file: a long topic's
                       // content made ready for its store counts as well.
                       {u"modified"_s, doc->isModified() || v->BackgroundStorePending()},
                       {u"bold"_s, QJsonArray::fromStringList(bold)},
                       {u"editButton"_s, edit},
                       {u"selected"_s, selected}};
}

// A book view: its tabs (with marks), the module and topic shown, the
// topic box, the history, the zoom, the reader's text and its links.
QJsonObject BookViewState(TFmBookView* v)
{
    QJsonArray tabs;
    for (QAction* a : v->tlbxModules->AllItems()) {
        TModule* md = TModuleBar::ModuleOf(a);
        QJsonObject t{{u"text"_s, a->text()}, {u"checked"_s, a->isChecked()},
                      {u"inChevron"_s, v->tlbxModules->HiddenItems().contains(a)},
                      {u"folder"_s, a->menu() != nullptr}, {u"top"_s, TModuleBar::FolderOf(a) == nullptr}};
        // The hint the mouse resting on the tab shows.
        t.insert(u"hint"_s, v->tlbxModules->ItemHint(a));
        if (md) {
            t.insert(u"module"_s, md->ModuleID());
            t.insert(u"mark"_s, int(v->MarkedStyleOf(md)));
            t.insert(u"kind"_s, int(md->GetModType()));
        }
        if (QToolButton* b = v->tlbxModules->ButtonOf(a); b && b->isVisible()) {
            const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
            t.insert(u"geometry"_s, QJsonObject{{u"x"_s, r.x()}, {u"y"_s, r.y()}, {u"w"_s, r.width()},
                                                {u"h"_s, r.height()}});
        }
        tabs.append(t);
    }
    QJsonArray history;
    for (const THistoryRec& e : v->History())
        history.append(QJsonObject{{u"module"_s, e.mdId}, {u"tid"_s, e.tid}});
    QJsonArray links;
    // The done boxes of a drawn reading plan on the screen: session, state
    // and centre.
    QJsonArray doneBoxes;
    QTextDocument* doc = v->reader->document();
    const int top = v->reader->verticalScrollBar()->value();
    // Only the paragraphs in sight: finding where a link is lays the text out
    // up to it, and a look must not lay out a whole big topic.
    QTextBlock from = v->reader->cursorForPosition(QPoint(0, 0)).block();
    if (from.previous().isValid())
        from = from.previous();
    for (QTextBlock b = from.isValid() ? from : doc->begin(); b.isValid(); b = b.next()) {
        if (doc->documentLayout()->blockBoundingRect(b).top() - top > v->reader->viewport()->height())
            break;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (ReadingPlanUtils::IsDoneBox(f.charFormat())) {
                const QPoint mid = (ReadingPlanUtils::DoneBoxRect(doc, f.position()).center() -
                                    QPointF(v->reader->horizontalScrollBar()->value(), top))
                                       .toPoint();
                if (mid.y() < 0 || mid.y() > v->reader->viewport()->height())
                    continue;
                const QPoint g = v->reader->viewport()->mapToGlobal(mid);
                doneBoxes.append(QJsonObject{
                    {u"sid"_s, ReadingPlanUtils::DoneBoxSid(f.charFormat().stringProperty(RichProp::Tag))},
                    {u"done"_s, ReadingPlanUtils::DoneBoxDone(f.charFormat())}, {u"x"_s, g.x()}, {u"y"_s, g.y()}});
                continue;
            }
            if (!f.charFormat().isAnchor())
                continue;
            QTextCursor c(doc);
            c.setPosition(f.position() + std::min(1, f.length() - 1));
            const QRect r = v->reader->cursorRect(c);
            if (r.bottom() < 0 || r.top() > v->reader->viewport()->height())
                continue;
            const QPoint g = v->reader->viewport()->mapToGlobal(r.center());
            links.append(QJsonObject{{u"text"_s, f.text()}, {u"target"_s, f.charFormat().anchorHref()},
                                     {u"x"_s, g.x()}, {u"y"_s, g.y()}});
        }
    }
    QJsonArray rows;
    QTreeView* vt = v->fmTopics->vt;
    for (QModelIndex i = vt->indexAt(QPoint(2, 2)); i.isValid(); i = vt->indexBelow(i)) {
        const QRect r = vt->visualRect(i);
        if (r.top() > vt->viewport()->height())
            break;
        // A row wider than the tree is clicked in its shown part.
        const QPoint g = vt->viewport()->mapToGlobal(r.intersected(vt->viewport()->rect()).center());
        // The row's place on the screen (w, h, left), its child count and
        // whether it is selected, for the tree-style and colour checks.
        const QRect shown = r.intersected(vt->viewport()->rect());
        rows.append(QJsonObject{{u"text"_s, i.data().toString()}, {u"tid"_s, i.data(TopicIdRole).toInt()},
                                {u"x"_s, g.x()}, {u"y"_s, g.y()},
                                {u"left"_s, vt->viewport()->mapToGlobal(shown.topLeft()).x()},
                                {u"w"_s, shown.width()}, {u"h"_s, shown.height()},
                                {u"count"_s, i.data(StaticTextRole).toString()},
                                {u"selected"_s, vt->selectionModel()->isSelected(i)}});
    }
    // The view's parts as the reader sees them: shown or not, and where.
    QJsonObject parts;
    for (QWidget* w : std::initializer_list<QWidget*>{v, v->tlbxMain, v->tlbxModules, vt, v->reader}) {
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        parts.insert(w->objectName(), QJsonObject{{u"visible"_s, w->isVisible()}, {u"x"_s, r.x()}, {u"y"_s, r.y()},
                                                   {u"w"_s, r.width()}, {u"h"_s, r.height()}});
    }
    TModule* md = v->CurModule();
    return QJsonObject{{u"name"_s, v->objectName()},
                       {u"parts"_s, parts},
                       {u"rows"_s, rows},
                       // The topic the pointer rests on in the topics tree (0: none).
                       {u"hoverTopic"_s, v->fmTopics->HoverTopicID()},
                       // "Show popup when mouse hovers over a topic" and the
                       // hover-popup modes of the tree and of the topic box's
                       // drop-down tree (1 always, 2 with Ctrl).
                       {u"treePopups"_s, QJsonObject{{u"checked"_s, v->cmdShowTreePopup->isChecked()},
                                                     {u"mode"_s, v->fmTopics->ShowPopups},
                                                     {u"dropDownMode"_s, v->FFrmBookTopics->ShowPopups}}},
                       {u"tabs"_s, tabs},
                       {u"moduleSet"_s, v->GetCurModulesSetName()},
                       {u"module"_s, md ? md->ModuleID() : QString()},
                       {u"topic"_s, v->CurTopicID()},
                       {u"subject"_s, v->edtTopics->currentText()},
                       {u"history"_s, history},
                       {u"historyIndex"_s, v->HistoryIndex()},
                       {u"backEnabled"_s, v->cmdHistoryPrev->isEnabled()},
                       {u"forwardEnabled"_s, v->cmdHistoryNext->isEnabled()},
                       {u"ppi"_s, v->Ppi()},
                       {u"chevronVisible"_s, v->tlbxModules->Chevron()->isVisible()},
                       {u"readerText"_s, v->reader->toPlainText().left(4000)},
                       // A topic too big to draw at once is being read.
                       {u"topicLoading"_s, v->TopicLoading()},
                       // A big paste goes in (behind the "Pasting…" bar).
                       {u"pasting"_s, v->BigPasteRunning()},
                       {u"paragraphs"_s, v->reader->document()->blockCount()},
                       // The bar over the reader: the wait, or the note on a topic
                       // shown in part.
                       {u"topicBar"_s, [v] {
                            auto* bar = v->findChild<QWidget*>(u"pnlTopicBar"_s);
                            auto* label = v->findChild<QLabel*>(u"lblTopicBar"_s);
                            return bar && bar->isVisible() && label ? label->text() : QString();
                        }()},
                       // Counting the marks walks every item: a big topic (a paste
                       // of thousands of verses) reports none rather than hold
                       // the window at every look.
                       {u"searchHits"_s, doc->blockCount() <= kMaxBlocksLookedAt ? v->SearchHitCount() : 0},
                       {u"currentHit"_s, v->CurrentSearchHitText()},
                       {u"hitPos"_s, v->reader->textCursor().selectionStart()},
                       {u"caretAtEnd"_s, v->reader->textCursor().atEnd()},
                       {u"readerFocused"_s, v->reader->hasFocus()},
                       {u"readerScroll"_s, top},
                       {u"readerScrollMax"_s, v->reader->verticalScrollBar()->maximum()},
                       // Grows with every change of the reader's text (a topic drawn anew).
                       {u"readerRevision"_s, v->reader->document()->revision()},
                       {u"caption"_s, TMainReaderForm::PanelOf(v) ? TMainReaderForm::PanelOf(v)->Caption() : QString()},
                       {u"links"_s, links},
                       {u"doneBoxes"_s, doneBoxes},
                       {u"editing"_s, BookEditingState(v)},
                       // Live spelling: on or not, and the words it underlines
                       // (their text and screen centre).
                       {u"spelling"_s, [v] {
                            QJsonArray misspelt;
                            QTextDocument* d = v->reader->document();
                            int looked = 0;
                            for (QTextBlock b = d->begin(); b.isValid() && looked++ < kMaxBlocksLookedAt;
                                 b = b.next())
                                for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
                                    if (r.format.underlineStyle() != QTextCharFormat::SpellCheckUnderline)
                                        continue;
                                    QTextCursor c(d);
                                    c.setPosition(b.position() + r.start + r.length / 2);
                                    const QPoint g = v->reader->viewport()->mapToGlobal(v->reader->cursorRect(c).center());
                                    misspelt.append(QJsonObject{{u"text"_s, b.text().mid(r.start, r.length)},
                                                                {u"x"_s, g.x()}, {u"y"_s, g.y()}});
                                }
                            return QJsonObject{{u"live"_s, v->LiveSpellingOn()}, {u"misspelt"_s, misspelt}};
                        }()}};
}

// A Bible search view: its query, whether a run goes on, the verses found,
// the match counter and the tree's first rows in display order (text,
// static text, level, expanded, screen place).
// The first n characters of a document's text, read block by block (a
// long document is not turned into one string at every look).
QString LeadingText(const QTextDocument* doc, int n)
{
    QString out;
    for (QTextBlock b = doc->begin(); b.isValid() && out.size() < n; b = b.next()) {
        if (b != doc->begin())
            out += u'\n';
        out += b.text();
    }
    return out.left(n);
}

QJsonObject SearchViewState(TfmBibleSearch* sv, bool active)
{
    QJsonObject o{{u"name"_s, sv->objectName()},
                  {u"active"_s, active},
                  {u"query"_s, sv->Query()},
                  {u"running"_s, sv->IsBusy()},
                  {u"versesFound"_s, sv->VersesFound()},
                  {u"matchCount"_s, sv->MatchCountText()},
                  {u"range"_s, sv->RangeBox()->currentText()},
                  {u"tab"_s, sv->Tabs()->currentIndex()},
                  {u"scope"_s, int(sv->SearchWhichVolume())},
                  {u"scopeText"_s, sv->GetSearchVolumesDescription()},
                  {u"parsedInvalid"_s, sv->ParsedInvalid()},
                  {u"parsed"_s, sv->ParsedBox()->isVisible() ? sv->ParsedBox()->toPlainText() : QString()},
                  {u"stats"_s, LeadingText(sv->StatsPane()->document(), 2000)},
                  // Whether the report is still being laid out.
                  {u"statsLayingOut"_s, TPacedLayout::Of(sv->StatsPane()->document())->Pending()},
                  {u"wordClick"_s, sv->LastWordClick().join(u'|')},
                  {u"pixelsPerInch"_s, sv->PixelsPerInch()},
                  {u"showText"_s, sv->ShowText()}};
    // The Bibles read ahead for the next search: how many were asked, how
    // many are ready, whether it still reads, and how long it took (-1
    // while it reads).
    o.insert(u"readAhead"_s, QJsonObject{{u"asked"_s, sv->ReadAhead().BiblesAsked()},
                                          {u"ready"_s, sv->ReadAhead().BiblesReady()},
                                          {u"running"_s, sv->ReadAhead().IsRunning()},
                                          {u"ms"_s, qint64(sv->ReadAhead().LastElapsedMs())}});
    if (auto* boolean = sv->findChild<QRadioButton*>(u"optBoolean"_s))
        o.insert(u"boolean"_s, boolean->isChecked());
    if (auto* detailed = sv->findChild<QWidget*>(u"DetailBckPnl"_s))
        o.insert(u"optionsEnabled"_s, detailed->isEnabled());
    QJsonArray marks;
    for (const TInputMark& m : sv->InputBox()->Marks())
        marks.append(sv->InputText().mid(m.start, m.length));
    o.insert(u"marks"_s, marks);
    QJsonObject notes;
    for (const QString& n : {u"lblESC"_s, u"lblMatchCount"_s, u"lblResults"_s}) {
        auto* l = sv->findChild<QLabel*>(n);
        if (l && l->isVisible())
            notes.insert(n, QJsonObject{{u"text"_s, l->text()}, {u"tip"_s, l->toolTip()}});
    }
    o.insert(u"notes"_s, notes);
    // The statistics pane's first links in sight: text, link, screen place.
    QJsonArray links;
    QTextBrowser* pane = sv->StatsPane();
    if (pane->isVisible()) {
        // From the first block in sight: a long report is not walked from
        // its start at every look.
        for (QTextBlock b = pane->cursorForPosition(QPoint(0, 0)).block(); b.isValid() && links.size() < 12
                                                                          && pane->cursorRect(QTextCursor(b)).top()
                                                                                 <= pane->viewport()->height();
             b = b.next())
            for (auto it = b.begin(); !it.atEnd() && links.size() < 12; ++it) {
                const QTextFragment f = it.fragment();
                if (!f.isValid() || !f.charFormat().isAnchor())
                    continue;
                QTextCursor c(pane->document());
                c.setPosition(f.position() + std::min(1, f.length() - 1));
                const QRect r = pane->cursorRect(c);
                if (!pane->viewport()->rect().contains(r.center()))
                    continue;
                const QPoint g = pane->viewport()->mapToGlobal(r.center());
                links.append(QJsonObject{{u"text"_s, f.text()},
                                         {u"href"_s, f.charFormat().anchorHref()},
                                         {u"x"_s, g.x()},
                                         {u"y"_s, g.y()}});
            }
    }
    o.insert(u"statsLinks"_s, links);
    QTreeView* vt = sv->Tree();
    QJsonArray rows;
    QModelIndex idx = vt->model()->index(0, 0);
    for (int n = 0; idx.isValid() && n < 40; ++n, idx = vt->indexBelow(idx)) {
        QJsonObject row{{u"text"_s, idx.data().toString()},
                        {u"static"_s, idx.data(TSearchResultModel::StaticTextRole).toString()},
                        {u"count"_s, idx.siblingAtColumn(1).data().toString()},
                        {u"level"_s, idx.data(TSearchResultModel::LevelRole).toInt()},
                        {u"expanded"_s, vt->isExpanded(idx)},
                        // What the text needs in the row's font.
                        {u"textWidth"_s, vt->fontMetrics().horizontalAdvance(idx.data().toString())}};
        const QRect r = vt->visualRect(idx);
        if (r.isValid() && vt->viewport()->rect().intersects(r))
            row.insert(u"geometry"_s, GlobalRect(vt->viewport(), QRectF(r)));
        rows.append(row);
    }
    o.insert(u"rows"_s, rows);
    o.insert(u"tree"_s, Geometry(vt));
    return o;
}

// The Bible view options dialog: shown, the page and the section it
// edits, the categories with their places, and the named controls of the
// page shown with their values (check marks, colours, texts, enabled).
QJsonObject OptionsState()
{
    const TfrmOptions* dlg = TfrmOptions::Instance();
    QJsonObject o{{u"shown"_s, dlg && dlg->isVisible()}};
    if (!dlg || !dlg->isVisible())
        return o;
    o.insert(u"section"_s, dlg->IniSection);
    o.insert(u"interlinear"_s, dlg->InterlinearMode);
    o.insert(u"pageIndex"_s, dlg->ActivePageIndex());
    const TOptionsPage* page = dlg->ActivePage();
    o.insert(u"page"_s, page ? page->objectName() : QString());
    QJsonArray categories;
    if (const TVirtualStringTreeEx* vt = dlg->CategoryTree(); vt && vt->model())
        for (int i = 0; i < vt->model()->rowCount(); ++i) {
            const QModelIndex ix = vt->model()->index(i, 0);
            QJsonObject c = GlobalRect(vt->viewport(), vt->visualRect(ix));
            c.insert(u"text"_s, ix.data().toString());
            c.insert(u"current"_s, vt->currentIndex() == ix);
            categories.append(c);
        }
    o.insert(u"categories"_s, categories);
    if (const TVirtualStringTreeEx* vt = dlg->CategoryTree())
        o.insert(u"categoryArea"_s, GlobalRect(vt->viewport(), vt->viewport()->rect()));
    QJsonObject controls;
    if (page)
        for (const QWidget* w : page->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith(u"qt_"_s))
                continue;
            QJsonObject c{{u"enabled"_s, w->isEnabled()}, {u"visible"_s, w->isVisible()}};
            if (auto* clr = qobject_cast<const TQvColorButton*>(w))
                c.insert(u"color"_s, qint64(clr->Color()));
            else if (auto* f = qobject_cast<const TSpTbxFontComboBoxEx*>(w))
                c.insert(u"text"_s, f->Text());
            else if (auto* b = qobject_cast<const QAbstractButton*>(w); b && b->isCheckable())
                c.insert(u"checked"_s, b->isChecked());
            else if (!qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QComboBox*>(w) &&
                     !qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QLabel*>(w))
                continue;
            if (!c.contains(u"text"_s) && !WidgetText(w).isEmpty())
                c.insert(u"text"_s, WidgetText(w));
            controls.insert(w->objectName(), c);
        }
    o.insert(u"controls"_s, controls);
    return o;
}

// A book search view: its input and options line, whether a run goes on,
// the progress or summary text, the places of its controls and the tree's
// rows in display order (text, level, expanded, current, screen place).
QJsonObject BookSearchViewState(TfmBookSearch* sv, bool active)
{
    QJsonObject o{{u"name"_s, sv->objectName()},
                  {u"active"_s, active},
                  {u"input"_s, sv->GetInputText()},
                  {u"running"_s, sv->IsBusy()},
                  {u"info"_s, sv->InfoText()},
                  {u"options"_s, sv->OptionsText()},
                  {u"matches"_s, sv->TotalMatches()},
                  {u"modulesWithResults"_s, sv->ResultModules()}};
    if (auto* input = sv->findChild<QLineEdit*>(u"rvInput"_s))
        o.insert(u"inputBox"_s, Geometry(input));
    if (auto* scope = sv->findChild<QWidget*>(u"cmdSearchWhat"_s))
        o.insert(u"scopeButton"_s, Geometry(scope));
    if (auto* esc = sv->findChild<QWidget*>(u"pnlESC"_s))
        o.insert(u"escVisible"_s, esc->isVisible());
    QTreeWidget* vt = sv->Tree();
    QJsonArray rows;
    QTreeWidgetItem* it = vt->topLevelItemCount() ? vt->topLevelItem(0) : nullptr;
    for (int n = 0; it && n < 60; ++n, it = vt->itemBelow(it)) {
        int level = 0;
        for (QTreeWidgetItem* p = it->parent(); p; p = p->parent())
            ++level;
        QJsonObject row{{u"text"_s, it->text(0)},
                        {u"level"_s, level},
                        {u"expanded"_s, it->isExpanded()},
                        {u"current"_s, vt->currentItem() == it}};
        const QRect r = vt->visualItemRect(it);
        if (r.isValid() && vt->viewport()->rect().intersects(r))
            row.insert(u"geometry"_s, GlobalRect(vt->viewport(), QRectF(r)));
        rows.append(row);
    }
    o.insert(u"rows"_s, rows);
    o.insert(u"tree"_s, Geometry(vt));
    return o;
}

// The Bible text formatting toolbar (its commands on or off, the colour of
// each split button as "#rrggbb" or "none") and the marks of the active
// view's highlight set in the Bible it shows (the first 50 verses).
QJsonObject FormattingState(TMainReaderForm* form)
{
    QJsonObject o;
    TBibleTextFormatting* fmt = form->Formatting();
    if (!fmt)
        return o;
    o.insert(u"enabled"_s, fmt->CommandsEnabled());
    o.insert(u"showUser"_s, fmt->actFmtToggle->isChecked());
    QJsonObject colors;
    for (int k = 0; k < TBibleTextFormatting::fkCount; ++k) {
        const auto kind = TBibleTextFormatting::TKind(k);
        const TColor c = fmt->CurrentColor(kind);
        colors.insert(TBibleTextFormatting::KeyOf(kind), c == clNone ? u"none"_s : TBibleTextFormatting::ColorText(c));
    }
    o.insert(u"colors"_s, colors);
    QJsonArray marks;
    TfmBibleView* v = form->GetActiveBibleViewNoCreate();
    TBibleHL* hl = v ? v->GetBibleHL() : nullptr;
    if (hl && v->ActiveVolume()) {
        QBitArray bits;
        QHash<int, THighlightRuns> runs;
        try {
            hl->GetVolumeHighlights(v->ActiveVolume()->Title, bits, runs);
        } catch (const std::exception&) {
            // A set that cannot be read shows no marks here.
        }
        QList<int> verses = runs.keys();
        std::sort(verses.begin(), verses.end());
        for (int vi : verses.mid(0, 50))
            for (const THighlightRun& r : runs.value(vi))
                marks.append(QJsonObject{{u"verse"_s, vi}, {u"value"_s, r.value}, {u"type"_s, r.typ},
                                         {u"from"_s, r.pos1}, {u"to"_s, r.pos2}});
    }
    o.insert(u"marks"_s, marks);
    // The book view formatting toolbar and the text style at its reader's
    // caret.
    if (TBookViewFormatting* bf = form->BookFormatting()) {
        QJsonObject b{{u"shown"_s, bf->tlbxFormat->isVisible()},
                      {u"target"_s, bf->Target() != nullptr},
                      {u"editing"_s, bf->rvActionPaste2->isVisible()},
                      {u"boldEnabled"_s, bf->rvActionFontBold2->isEnabled()},
                      {u"font"_s, bf->cmbFonts->Text()},
                      {u"size"_s, bf->cmbFontsSize->currentText()}};
        // The toolbar's commands a reader can use now: shown and enabled,
        // by the name of the action or of the widget that stands for it.
        QJsonArray usable;
        for (QAction* a : bf->tlbxFormat->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            QWidget* w = bf->tlbxFormat->widgetForAction(a);
            const QString name = w && a->objectName().isEmpty() ? w->objectName() : a->objectName();
            if (!name.isEmpty() && a->isEnabled() && (!w || w->isEnabled()))
                usable.append(name);
        }
        b.insert(u"usable"_s, usable);
        // The format painter: on or not, and the words of the reader aimed
        // at with their weight, text colour and place on the screen (what
        // it paints, and where to select them).
        {
            QJsonArray words;
            if (QTextEdit* t = bf->Target()) {
                // The words of the first paragraphs: each word's place lays
                // the text out up to it, and a look must not lay out, word by
                // word, a whole big topic.
                QString text;
                int looked = 0;
                for (QTextBlock b = t->document()->begin(); b.isValid() && looked++ < kMaxBlocksLookedAt; b = b.next())
                    text += b.text() + u'\n';
                for (int from = 0, to = 0; from < text.size() && words.size() < kMaxWordsLookedAt; from = to + 1) {
                    to = from;
                    while (to < text.size() && text.at(to).isLetterOrNumber())
                        ++to;
                    if (to == from)
                        continue;
                    QTextCursor c(t->document());
                    c.setPosition(from + 1);
                    const QTextCharFormat f = c.charFormat();
                    c.setPosition(from + (to - from) / 2);
                    const QPoint at = t->viewport()->mapToGlobal(t->cursorRect(c).center());
                    words.append(QJsonObject{
                        {u"text"_s, text.mid(from, to - from)},
                        {u"bold"_s, f.fontWeight() >= QFont::Bold},
                        {u"color"_s, f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name()
                                                                                  : QString()},
                        {u"x"_s, at.x()},
                        {u"y"_s, at.y()}});
                }
            }
            b.insert(u"painter"_s, QJsonObject{{u"on"_s, bf->rvActionFormatPainter->isChecked()}, {u"words"_s, words}});
        }
        // Where the two formatting toolbars stand (they share one place),
        // whether a floating book view holds this one, and the font box's
        // recent fonts and drop-down size.
        const auto rectOf = [](const QWidget* w) {
            const QPoint g = w->mapToGlobal(QPoint(0, 0));
            return QJsonObject{{u"x"_s, g.x()}, {u"y"_s, g.y()}, {u"w"_s, w->width()}, {u"h"_s, w->height()}};
        };
        b.insert(u"rect"_s, rectOf(bf->tlbxFormat));
        b.insert(u"inBookView"_s, bf->tlbxFormat->parentWidget() != form);
        b.insert(u"movable"_s, bf->tlbxFormat->isMovable());
        if (TBibleTextFormatting* fm = form->Formatting()) {
            b.insert(u"bibleShown"_s, fm->tlbxFmt->isVisible());
            b.insert(u"bibleRect"_s, rectOf(fm->tlbxFmt));
        }
        b.insert(u"recentFonts"_s, QJsonArray::fromStringList(bf->cmbFonts->RecentFonts()));
        b.insert(u"popupW"_s, bf->cmbFonts->PopupW);
        b.insert(u"popupH"_s, bf->cmbFonts->PopupH);
        b.insert(u"popupShown"_s, bf->cmbFonts->PopupVisible());
        if (bf->cmbFonts->PopupVisible())
            b.insert(u"popupRect"_s, rectOf(bf->cmbFonts->PopupForm()));
        if (QTextEdit* r = bf->Target()) {
            const QTextCharFormat f = r->textCursor().charFormat();
            b.insert(u"caretBold"_s, f.fontWeight() > QFont::Normal);
            b.insert(u"caretSize"_s, qRound(f.fontPointSize() > 0 ? f.fontPointSize() : f.font().pointSizeF()));
            b.insert(u"readOnly"_s, r->isReadOnly());
            b.insert(u"selLength"_s, r->textCursor().selectedText().size());
            // The paragraph at the caret: space before in points.
            b.insert(u"paraSpaceBefore"_s, qRound(r->textCursor().blockFormat().topMargin() * 72.0 / 96.0));
            b.insert(u"text"_s, r->toPlainText().left(kMaxReaderText));
        }
        o.insert(u"book"_s, b);
    }
    return o;
}

// The clipboard monitor: its window, pause, label, Bible and the
// references of the last text.
QJsonObject ClipMonitorState()
{
    QJsonObject o;
    TfrmClipboardViewer* cm = frmClipboardViewer.data();
    o.insert(u"exists"_s, cm != nullptr);
    o.insert(u"backgroundNotices"_s, TfrmClipboardViewer::BackgroundClipboardNotices());
    if (!cm)
        return o;
    o.insert(u"visible"_s, cm->isVisible());
    o.insert(u"geometry"_s, Geometry(cm));
    o.insert(u"hooked"_s, cm->Core().Hooked());
    o.insert(u"label"_s, cm->lblTop->text());
    o.insert(u"translation"_s, cm->lblTranslation->text());
    o.insert(u"text"_s, cm->ReaderText().left(kMaxReaderText));
    o.insert(u"curRef"_s, cm->curRef);
    o.insert(u"totRef"_s, cm->totRef);
    o.insert(u"ppi"_s, cm->Ppi());
    o.insert(u"countingDown"_s, cm->CountingDown());
    // Clipboard changes noticed, let pass while paused or off, and
    // examinations ended; whether a reading is still out.
    o.insert(u"changesSeen"_s, cm->ChangesSeen());
    o.insert(u"changesIgnored"_s, cm->ChangesIgnored());
    o.insert(u"examinationsEnded"_s, cm->ExaminationsEnded());
    o.insert(u"examining"_s, cm->Examining());
    // Whether the popup's document is still being laid out.
    const TPacedLayout* pacing = cm->reader ? TPacedLayout::Of(cm->reader->document()) : nullptr;
    o.insert(u"layingOut"_s, pacing && pacing->Pending());
    QJsonArray refs;
    for (const TBRef& r : ClipboardMonitorRefs())
        refs.append(r.parsedText);
    o.insert(u"refs"_s, refs);
    return o;
}

// The daily-readings window: shown, where, its list as text with the
// pictures of its lines, the links in sight, the unread filter and whether
// it stays on top.
QJsonObject DailyReadingState(TMainReaderForm* form)
{
    const TfrmDailyReading* w = form->frmDailyReading.data();
    if (!w)
        return {};
    QJsonObject o{{u"shown"_s, w->isVisible()},
                  {u"geometry"_s, QJsonObject{{u"x"_s, w->frameGeometry().x()}, {u"y"_s, w->frameGeometry().y()},
                                              {u"w"_s, w->frameGeometry().width()},
                                              {u"h"_s, w->frameGeometry().height()}}},
                  {u"text"_s, w->reader->toPlainText().left(4000)},
                  {u"unreadOnly"_s, w->chkUnreadOnly->isChecked()},
                  {u"onTop"_s, w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)},
                  {u"date"_s, w->lblDate->text()}};
    QJsonArray pictures;
    if (const TRichDoc* doc = w->reader->Document())
        doc->root().walk([&](const TRichItem& it) {
            if (it.kind() == TRichItemKind::Picture) {
                const QImage img = it.image();
                pictures.append(img == DailyReadingIcon(1) ? u"read"_s
                                : img == DailyReadingIcon(3) ? u"warn"_s
                                                             : u"unread"_s);
            }
            return true;
        });
    o.insert(u"pictures"_s, pictures);
    if (w->isVisible())
        o.insert(u"links"_s, LinksInSight(w->reader));
    return o;
}

// The graphics viewer (when made): what it shows and how, its controls;
// and where the pictures of the book views are on the screen, to be
// double-clicked.
QJsonObject MapViewInspectionState()
{
    QJsonObject o;
    QJsonArray pictures;
    if (MainReaderForm)
        for (TFmBookView* v : MainReaderForm->findChildren<TFmBookView*>()) {
            QTextEdit* r = v->reader;
            if (!r || !r->isVisible())
                continue;
            const QPoint scroll(r->horizontalScrollBar()->value(), r->verticalScrollBar()->value());
            for (QTextBlock b = r->document()->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextFragment f = it.fragment();
                    if (!f.isValid() || !f.charFormat().isImageFormat() || !b.layout())
                        continue;
                    const int rel = f.position() - b.position();
                    const QTextLine line = b.layout()->lineForTextPosition(rel);
                    if (!line.isValid())
                        continue;
                    const QRectF block = r->document()->documentLayout()->blockBoundingRect(b);
                    const qreal x1 = line.cursorToX(rel), x2 = line.cursorToX(rel + 1);
                    const QRect local = QRectF(block.left() + x1, block.top() + line.y(), x2 - x1, line.height())
                                            .toRect()
                                            .translated(-scroll);
                    if (!r->viewport()->rect().contains(local.center()))
                        continue;
                    pictures.append(QJsonObject{{u"x"_s, r->viewport()->mapToGlobal(local.topLeft()).x()},
                                                {u"y"_s, r->viewport()->mapToGlobal(local.topLeft()).y()},
                                                {u"w"_s, local.width()},
                                                {u"h"_s, local.height()}});
                }
        }
    o.insert(u"bookPictures"_s, pictures);
    TfrmMapView* w = frmMapView;
    if (!w)
        return o;
    TfmMapView* view = w->fmMapView;
    QString mod;
    int tid = 0, idx = 0;
    w->GetGraphicModuleContext(mod, tid, idx);
    o.insert(u"visible"_s, w->isVisible());
    o.insert(u"title"_s, w->windowTitle());
    o.insert(u"status"_s, w->StatusText());
    o.insert(u"module"_s, mod);
    o.insert(u"topic"_s, tid);
    o.insert(u"index"_s, idx);
    o.insert(u"scale"_s, view->Scale());
    o.insert(u"mode"_s, int(view->ZoomMode()));
    o.insert(u"zoomBox"_s, w->cmbZoom->currentText());
    o.insert(u"prevEnabled"_s, w->cmdPrevImage->isEnabled());
    o.insert(u"nextEnabled"_s, w->cmdNextImage->isEnabled());
    o.insert(u"pictureWidth"_s, view->Graphic().width());
    o.insert(u"pictureHeight"_s, view->Graphic().height());
    o.insert(u"placeholder"_s, view->ShowsPlaceholder());
    o.insert(u"thumbLayer"_s, view->ThumbLayerVisible());
    o.insert(u"thumbShown"_s, view->Thumb()->isVisible());
    o.insert(u"thumbSize"_s, view->ThumbSize());
    o.insert(u"thumbAlpha"_s, view->ThumbAlpha());
    o.insert(u"quality"_s, int(view->Quality()));
    o.insert(u"pattern"_s, view->PatternBackground());
    o.insert(u"onTop"_s, w->cmdOnTop->isChecked());
    o.insert(u"barsOff"_s, view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff);
    const QRect vp(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    o.insert(u"viewport"_s, QJsonObject{{u"x"_s, vp.x()}, {u"y"_s, vp.y()}, {u"w"_s, vp.width()}, {u"h"_s, vp.height()}});
    return o;
}

QJsonObject State()
{
    QJsonObject o;
    o.insert(u"mapView"_s, MapViewInspectionState());
    o.insert(u"copy"_s, CopyState());
    o.insert(u"tip"_s, TipState());
    o.insert(u"activePopup"_s, WindowText(QApplication::activePopupWidget()));
    o.insert(u"activeModal"_s, WindowText(QApplication::activeModalWidget()));
    o.insert(u"activeWindow"_s, WindowText(QApplication::activeWindow()));
    if (QWidget* f = QApplication::focusWidget())
        o.insert(u"focus"_s, f->objectName());
    if (gKeys) {
        o.insert(u"keyPresses"_s, gKeys->presses);
        o.insert(u"lastKey"_s, gKeys->last);
    }
    TMainReaderForm* form = MainReaderForm;
    if (!form)
        return o;
    QJsonObject main{{u"title"_s, form->windowTitle()}, {u"visible"_s, form->isVisible()}};
    if (form->stBarCurVerse)
        main.insert(u"status"_s, form->stBarCurVerse->text());
    if (form->stBarMain)
        main.insert(u"statusMain"_s, form->stBarMain->text());
    // Routing between the views, the start-up chain and hand-overs.
    if (form->stBarCmt)
        main.insert(u"statusCmt"_s, form->stBarCmt->text());
    if (form->stBarDct)
        main.insert(u"statusDct"_s, form->stBarDct->text());
    main.insert(u"lastRoutingQuestion"_s, form->LastRoutingQuestion());
    // The verse the book views are still to follow (0: none), the follows run.
    main.insert(u"followPending"_s, form->PendingFollowVerse());
    main.insert(u"followsRun"_s, form->FollowsRun());
    main.insert(u"bibleReloads"_s, form->BibleReloads());
    main.insert(u"startupSteps"_s, QJsonArray::fromStringList(form->StartupSteps()));
    main.insert(u"handOverCalls"_s, form->HandOverCalls());
    main.insert(u"lastNewModuleText"_s, form->LastNewModuleText());
    main.insert(u"lastWordStudy"_s, form->LastWordStudy());
    main.insert(u"minimized"_s, form->isMinimized());
    main.insert(u"handOverListening"_s, form->HandOverListening());
    // The skin or style in force (View > Skin).
    if (form->SkinManager())
        main.insert(u"skin"_s, form->SkinManager()->CurrentSkinName());
    if (form->txtVRef)
        main.insert(u"reference"_s, form->txtVRef->text());
    o.insert(u"main"_s, main);
    QJsonArray views;
    const TfmBibleView* activeView = form->GetActiveBibleViewNoCreate();
    for (TfmBibleView* v : form->BibleViews())
        views.append(ViewState(v, v == activeView));
    o.insert(u"views"_s, views);
    o.insert(u"docks"_s, DockState(form));
    QJsonArray books;
    for (TFmBookView* v : form->findChildren<TFmBookView*>())
        books.append(BookViewState(v));
    o.insert(u"bookViews"_s, books);
    o.insert(u"dailyReading"_s, DailyReadingState(form));
    // The tooltip on the screen ("" when none).
    o.insert(u"toolTip"_s, QToolTip::isVisible() ? QToolTip::text() : QString());
    QJsonArray searchViews;
    for (QWidget* w : form->Views(TViewKind::Search))
        if (auto* sv = qobject_cast<TfmBibleSearch*>(w))
            searchViews.append(SearchViewState(sv, sv == form->GetActiveSearchViewNoCreate()));
    o.insert(u"searchViews"_s, searchViews);
    o.insert(u"options"_s, OptionsState());
    QJsonArray bookSearchViews;
    for (QWidget* w : form->Views(TViewKind::BookSearch))
        if (auto* sv = qobject_cast<TfmBookSearch*>(w))
            bookSearchViews.append(BookSearchViewState(sv, sv == form->GetActiveBookSearchViewNoCreate()));
    o.insert(u"bookSearchViews"_s, bookSearchViews);
    o.insert(u"clipMonitor"_s, ClipMonitorState());
    o.insert(u"formatting"_s, FormattingState(form));
    return o;
}

// The whole screen as the window system shows it (popups and message boxes
// included); on a platform without screen grabs, the main window alone.
bool Shot(const QString& path)
{
    QPixmap pixmap;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        pixmap = screen->grabWindow(0);
    if (pixmap.isNull() && MainReaderForm)
        pixmap = MainReaderForm->grab();
    return !pixmap.isNull() && pixmap.save(path, "PNG");
}

QJsonObject Answer(const QByteArray& line)
{
    return InspectionAnswer(line, {Widgets, State, Shot});
}

bool gStartingUp = false;

// During the start, outside an event loop (see the header): what the test
// asks, and its connection itself, wait for the next round of events.
bool WaitForALoop() { return gStartingUp && QThread::currentThread()->loopLevel() == 0; }

// Answers the whole lines the test has sent.
void AnswerLines(QLocalSocket* socket)
{
    if (WaitForALoop()) {
        QMetaObject::invokeMethod(socket, [socket] { AnswerLines(socket); }, Qt::QueuedConnection);
        return;
    }
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        socket->write(AnswerInspectionRequest(line) + '\n');
    }
    if (socket->bytesAvailable() > kMaxRequestBytes)
        socket->abort();
}

void Serve(QLocalSocket* socket)
{
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { AnswerLines(socket); });
    // What came while the connection waited to be taken was read into the
    // socket already, without a readyRead anyone heard: answered once the
    // loop has nothing else to do (a timer of 0 ms), as it would be had the
    // connection come then.
    if (socket->bytesAvailable() > 0) {
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        QObject::connect(idle, &QTimer::timeout, socket, [socket, idle] {
            idle->deleteLater();
            AnswerLines(socket);
        });
        idle->start(0);
    }
}

// Takes the waiting connections; during the start, from an event loop only,
// so that a test that connected early is served as it would be once the
// program runs.
void Accept(QLocalServer* server)
{
    if (WaitForALoop()) {
        QMetaObject::invokeMethod(server, [server] { Accept(server); }, Qt::QueuedConnection);
        return;
    }
    while (QLocalSocket* socket = server->nextPendingConnection())
        Serve(socket);
}

}  // namespace

QByteArray AnswerInspectionRequest(const QByteArray& line)
{
    return QJsonDocument(Answer(line)).toJson(QJsonDocument::Compact);
}

bool StartInspectionChannel()
{
    const QString path = qEnvironmentVariable(kInspectionSocketVariable);
    if (path.isEmpty() || gServer)
        return bool(gServer);
    auto server = std::make_unique<QLocalServer>();
    // Only this user may connect: the socket file gets owner-only rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("inspection channel: cannot listen on %s: %s", qPrintable(path), qPrintable(server->errorString()));
        return false;
    }
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [s = server.get()] { Accept(s); });
    gKeys = new TKeyPressCounter(server.get());
    qApp->installEventFilter(gKeys);
    gServer = std::move(server);
    return true;
}

void StopInspectionChannel()
{
    if (!gServer)
        return;
    const QString path = gServer->fullServerName();
    gKeys = nullptr;  // deleted with the server; Qt drops a deleted filter
    gServer.reset();
    QLocalServer::removeServer(path);
}

bool InspectionChannelActive() { return bool(gServer); }

void SetInspectionStartingUp(bool startingUp) { gStartingUp = startingUp; }

QString InspectionChannelPath() { return gServer ? gServer->fullServerName() : QString(); }
