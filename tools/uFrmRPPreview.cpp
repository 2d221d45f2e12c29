/*
 * Rebuilds a list widget from scratch at each Init, which can be called again for another plan.
 * The portion with the most ranges decides how many columns there are, and shorter portions leave
 * their last cells blank. The rows are built apart from the widget and handed over together.
 */
#include "uFrmRPPreview.h"

#include "qvLang.h"

#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmRPPreview::TfrmRPPreview(QWidget* parent) : TPopupForm(parent)
{
    setObjectName(u"frmRPPreview"_s);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(1, 1, 1, 1);
    lv = new QTreeWidget(this);
    lv->setObjectName(u"lv"_s);
    lv->setRootIsDecorated(false);
    lv->setUniformRowHeights(true);
    top->addWidget(lv);
    resize(520, 360);
}

void TfrmRPPreview::Init(const QList<QDate>& days, const TBCVRsArray& bas)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lv->clear();
    qsizetype columns = 0;
    for (const TBCVRs& day : bas)
        columns = std::max(columns, day.size());
    // Dates are used only when there is exactly one for each portion: 30 dates for 30 portions
    // give dated rows, while 29 dates or none give numbered ones. This keeps days[i] below within
    // range.
    const bool dated = days.size() == bas.size() && !days.isEmpty();
    QStringList header{_rcw(dated ? u"rc_rdpc_list_date"_s : u"rc_rdpc_list_sessions"_s)};
    for (qsizetype c = 0; c < columns; ++c)
        header.append(_rcw(u"rc_rdpc_list_passage"_s).replace(u"%d"_s, QString::number(c + 1)));
    lv->setColumnCount(int(header.size()));
    lv->setHeaderLabels(header);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(bas.size());
    for (qsizetype i = 0; i < bas.size(); ++i) {
        QStringList cells{dated ? QLocale().toString(days[i], QLocale::ShortFormat)
                                : _rcw(u"rc_rdpc_list_session"_s).replace(u"%d"_s, QString::number(i + 1))};
        // The range is copied on purpose, because collapsing changes it and the caller's array
        // must stay as it was.
        for (TBCVR r : bas[i]) {
            _BCVRCollapseChapters(r);
            cells.append(GlobalUtils::VerseTextRefFromBCV(r, 3));
        }
        rows.append(new QTreeWidgetItem(cells));
    }
    lv->addTopLevelItems(rows);
    for (int c = 0; c < lv->columnCount(); ++c) {
        lv->resizeColumnToContents(c);
        lv->setColumnWidth(c, std::max(lv->columnWidth(c), 100));
    }
    QApplication::restoreOverrideCursor();
}
