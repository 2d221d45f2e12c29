#include "qvModuleBar.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

const char* const kModuleProp = "qvModule";
const char* const kFolderProp = "qvFolder";
constexpr int kGap = 2;

}  // namespace

TModuleBar::TModuleBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"tlbxModules"_s);
    cmdOptions = new QToolButton(this);
    cmdOptions->setObjectName(u"cmdOptions"_s);
    cmdOptions->setText(u"\u2630"_s);
    cmdOptions->setAutoRaise(true);
    cmdOptionsMenu = new QMenu(cmdOptions);
    cmdOptions->setMenu(cmdOptionsMenu);
    cmdOptions->setPopupMode(QToolButton::InstantPopup);
    cmdTabsInMultipleRows = new QToolButton(this);
    cmdTabsInMultipleRows->setObjectName(u"cmdTabsInMultipleRows"_s);
    cmdTabsInMultipleRows->setAutoRaise(true);
    cmdTabsInMultipleRows->setText(u"\u2261"_s);
    connect(cmdTabsInMultipleRows, &QToolButton::clicked, this, [this] { SetWrap(!FWrap); });
    edtVol = new QLineEdit(this);
    edtVol->setObjectName(u"edtVol"_s);
    edtVol->setFixedWidth(90);
    FChevron = new QToolButton(this);
    FChevron->setObjectName(u"chevron"_s);
    FChevron->setText(u"\u00BB"_s);
    FChevron->setAutoRaise(true);
    FChevron->setPopupMode(QToolButton::InstantPopup);
    FChevron->setMenu(new QMenu(FChevron));
    connect(FChevron->menu(), &QMenu::aboutToShow, this, &TModuleBar::FillChevronMenu);
    FChevron->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy sp = sizePolicy();
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

TModuleBar::~TModuleBar() = default;

void TModuleBar::ClearItems()
{
    qDeleteAll(FButtons);
    FButtons.clear();
    for (QAction* a : std::as_const(FTop))
        a->deleteLater();
    FTop.clear();
    FHidden.clear();
    FPriority = nullptr;
    Arrange(width(), true);
}

QAction* TModuleBar::AddTab(QAction* folder, const QString& caption, TModule* md, bool bold, bool hidden)
{
    auto* a = new QAction(caption, folder ? static_cast<QObject*>(folder) : this);
    a->setCheckable(true);
    a->setProperty(kModuleProp, QVariant::fromValue(static_cast<void*>(md)));
    a->setProperty(kFolderProp, QVariant::fromValue(static_cast<QObject*>(folder)));
    if (bold) {
        QFont f = a->font();
        f.setBold(true);
        a->setFont(f);
    }
    a->setVisible(!hidden);
    a->setEnabled(!hidden);
    connect(a, &QAction::triggered, this, [this, a] { Q_EMIT TabClicked(a); });
    if (folder) {
        folder->menu()->addAction(a);
        return a;
    }
    FTop.append(a);
    auto* b = new QToolButton(this);
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FButtons.append(b);
    b->show();
    return a;
}

QAction* TModuleBar::AddFolder(QAction* folder, const QString& caption)
{
    auto* a = new QAction(caption, folder ? static_cast<QObject*>(folder) : this);
    a->setCheckable(true);
    a->setProperty(kFolderProp, QVariant::fromValue(static_cast<QObject*>(folder)));
    QFont f = a->font();
    f.setBold(true);
    a->setFont(f);
    auto* menu = new QMenu(caption);
    connect(a, &QObject::destroyed, menu, &QObject::deleteLater);
    a->setMenu(menu);
    if (folder) {
        folder->menu()->addAction(a);
        return a;
    }
    FTop.append(a);
    auto* b = new QToolButton(this);
    b->setDefaultAction(a);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FButtons.append(b);
    b->show();
    return a;
}

QList<QAction*> TModuleBar::AllItems() const
{
    QList<QAction*> out;
    std::function<void(QAction*)> walk = [&](QAction* a) {
        out.append(a);
        if (a->menu())
            for (QAction* c : a->menu()->actions())
                walk(c);
    };
    for (QAction* a : FTop)
        walk(a);
    return out;
}

TModule* TModuleBar::ModuleOf(const QAction* item)
{
    return item ? static_cast<TModule*>(item->property(kModuleProp).value<void*>()) : nullptr;
}

QAction* TModuleBar::FolderOf(const QAction* item)
{
    return item ? qobject_cast<QAction*>(item->property(kFolderProp).value<QObject*>()) : nullptr;
}

QToolButton* TModuleBar::ButtonOf(const QAction* topItem) const
{
    const qsizetype i = FTop.indexOf(const_cast<QAction*>(topItem));
    return i < 0 ? nullptr : FButtons.at(i);
}

void TModuleBar::SetWrap(bool wrap)
{
    FWrap = wrap;
    cmdTabsInMultipleRows->setText(wrap ? u"\u2263"_s : u"\u2261"_s);
    updateGeometry();
    Arrange(width(), true);
}

void TModuleBar::SetPriority(QAction* topItem)
{
    FPriority = topItem;
    Arrange(width(), true);
}

int TModuleBar::Arrange(int width, bool apply)
{
    const QList<QWidget*> fixed{cmdOptions, cmdTabsInMultipleRows, edtVol};
    int rowH = 0;
    for (QWidget* w : fixed)
        rowH = std::max(rowH, w->sizeHint().height());
    for (QToolButton* b : FButtons)
        rowH = std::max(rowH, b->sizeHint().height());
    int x = 0;
    int y = 0;
    auto place = [&](QWidget* w) {
        const QSize s = w->sizeHint();
        if (apply) {
            w->setGeometry(x, y + (rowH - s.height()) / 2, s.width(), s.height());
            w->show();
        }
        x += s.width() + kGap;
    };
    for (QWidget* w : fixed)
        place(w);

    QList<int> shown;  // indexes of FButtons shown
    for (int i = 0; i < FButtons.size(); ++i)
        if (FTop.at(i)->isVisible())
            shown.append(i);
    if (apply)
        FHidden.clear();

    if (FWrap) {
        for (int i : std::as_const(shown)) {
            const int w = FButtons.at(i)->sizeHint().width();
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowH + kGap;
            }
            place(FButtons.at(i));
        }
        if (apply)
            FChevron->hide();
        return y + rowH;
    }

    // One row: keep what fits (the priority item first), the rest goes to
    // the chevron.
    const int chevronW = FChevron->sizeHint().width();
    int total = x;
    for (int i : std::as_const(shown))
        total += FButtons.at(i)->sizeHint().width() + kGap;
    QList<int> kept = shown;
    if (total > width) {
        const int prio = FPriority ? int(FTop.indexOf(FPriority)) : -1;
        int used = x + chevronW;
        if (prio >= 0 && shown.contains(prio))
            used += FButtons.at(prio)->sizeHint().width() + kGap;
        kept.clear();
        for (int i : std::as_const(shown)) {
            if (i == prio) {
                kept.append(i);
                continue;
            }
            const int w = FButtons.at(i)->sizeHint().width() + kGap;
            if (used + w <= width) {
                kept.append(i);
                used += w;
            } else {
                used = width + 1;  // keep the order: nothing after a gap
            }
        }
    }
    for (int i = 0; i < FButtons.size(); ++i) {
        if (kept.contains(i)) {
            place(FButtons.at(i));
        } else if (apply) {
            FButtons.at(i)->hide();
            if (shown.contains(i))
                FHidden.append(FTop.at(i));
        }
    }
    if (apply) {
        FChevron->setVisible(!FHidden.isEmpty());
        if (!FHidden.isEmpty()) {
            const QSize s = FChevron->sizeHint();
            FChevron->setGeometry(std::max(x, width - s.width()), (rowH - s.height()) / 2, s.width(), s.height());
        }
    }
    return rowH;
}

void TModuleBar::FillChevronMenu()
{
    QMenu* m = FChevron->menu();
    m->clear();
    for (QAction* a : std::as_const(FHidden))
        m->addAction(a);
}

int TModuleBar::heightForWidth(int width) const
{
    return const_cast<TModuleBar*>(this)->Arrange(width, false);
}

QSize TModuleBar::sizeHint() const
{
    return {400, heightForWidth(std::max(width(), 100))};
}

QSize TModuleBar::minimumSizeHint() const
{
    return {100, heightForWidth(std::max(width(), 100))};
}

void TModuleBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Arrange(e->size().width(), true);
    if (FWrap && heightForWidth(e->size().width()) != e->size().height())
        updateGeometry();
}
