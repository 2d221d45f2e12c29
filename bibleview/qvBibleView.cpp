#include "qvBibleView.h"

#include "qvUserDataManager.h"
#include "qvVerseLists.h"

#include "bsPolyglotUn.h"
#include "qvBibleTabMenu.h"
#include "qvChapterRender.h"
#include "qvConst.h"
#include "qvDocUtils.h"
#include "qvDocVocabulary.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvInterlinear.h"
#include "qvLang.h"
#include "qvLinearPos.h"
#include "qvMessages.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvFlashHeader.h"
#include "qvParallel.h"
#include "qvQtColors.h"
#include "qvReaderBackground.h"
#include "qvReaderLinks.h"
#include "qvRenderPrep.h"
#include "qvRenderServices.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRtfWriter.h"
#include "qvRvDynaDraw.h"
#include "qvRvForceHyperText.h"
#include "qvStudyToolServices.h"
#include "qvVerseListView.h"
#include "qvVerseMarks.h"
#include "qvVerseSelectEdit.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uUtils2.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QScrollBar>
#include <QToolTip>
#include <QShortcut>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

const TColor BibleTabColors[8] = {0x0000C2, 0xC60095, 0xB62B00, 0x1F7A00, 0x007C6E, 0x136FB0, 0x4F4F4F, 0x50775F};

bool BibleViewMuteSelectVerseOnResize = false;

namespace {

QString NoAmpersands(QString s) { return s.remove(u'&'); }

// A Bible's short title as a caption: an "&" in it is a letter, not a mark.
QString TitleCaption(const QString& title) { return QString(title).replace(u'&', u"&&"_s); }

// Hints stored with the Delphi-style line break codes of the language file.
QString LangText(const QString& key)
{
    QString s = _rc(key);
    s.replace(u"#13#10"_s, u"\n"_s);
    s.remove(u'\'');
    return s;
}

// The history drop-downs name a parallel entry by the parallel tab's caption,
// whose mnemonic means nothing there.
QString ParallelHistoryCaption() { return NoAmpersands(LangText(u"rc_tab_volumes_parallel"_s)); }

// Shows a menu's button only while the menu holds an entry.
class TShowWhileFilled : public QObject {
public:
    TShowWhileFilled(QWidget* button, QMenu* menu) : QObject(menu), m_button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::ActionAdded || e->type() == QEvent::ActionRemoved)
            m_button->setVisible(!static_cast<QMenu*>(watched)->actions().isEmpty());
        return false;
    }

private:
    QWidget* m_button;
};

// Runs a callback after the watched widget changed its size.
class TOnResize : public QObject {
public:
    TOnResize(QObject* watched, std::function<void()> callback) : QObject(watched), m_callback(std::move(callback))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            m_callback();
        return false;
    }

private:
    std::function<void()> m_callback;
};

// Runs a callback at every mouse press on the watched widget or on any
// widget inside it (buttons added later included); the press goes on.
class TOnMousePress : public QObject {
public:
    TOnMousePress(QWidget* watched, std::function<void()> callback) : QObject(watched), m_callback(std::move(callback))
    {
        Watch(watched);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            m_callback();
        else if (e->type() == QEvent::ChildPolished)
            if (QObject* child = static_cast<QChildEvent*>(e)->child(); child && child->isWidgetType())
                Watch(child);
        return false;
    }

private:
    void Watch(QObject* o)
    {
        // Installing again moves the filter to the front; it is never doubled.
        o->installEventFilter(this);
        for (QObject* child : o->children())
            if (child->isWidgetType())
                Watch(child);
    }
    std::function<void()> m_callback;
};

// The Bible tab bar. QTabBar keeps one font for all tabs, yet the default
// Bible's tab is told apart by underlined text, so the bar draws its tabs
// itself: the style draws each tab as it would, only with the painter's font
// underlined for that tab. The bar also fills its own background when the
// view was given a colour for it, and keeps its hints to itself while the
// reader switched tab hints off.
class TBibleTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;
    std::function<bool(int)> Underlined;
    std::function<bool()> HintsShown;
    // The caption of a tab with its mnemonic mark (TTlbxTabData::caption).
    std::function<QString(int)> Caption;
    QColor BackColor;  // invalid: the style's own
    // The width tab i asks for (also while it is out of the bar).
    int TabWidth(int i) const { return tabSizeHint(i).width(); }

    // Wrapping: the tabs flow left to right into as many rows as they need,
    // each with its whole caption, and the bar grows to hold the rows.
    // QTabBar lays its tabs out in one row only, so while wrapping the bar
    // places, draws and hit-tests its tabs itself.
    void SetWrapping(bool on)
    {
        if (m_wrap == on)
            return;
        m_wrap = on;
        setUsesScrollButtons(!on);
        Relayout();
    }
    bool Wrapping() const { return m_wrap; }
    // Where tab i is drawn and takes presses; empty for a tab out of the bar.
    QRect TabRect(int i) const
    {
        if (!m_wrap || m_rects.isEmpty())
            return tabRect(i);
        return i >= 0 && i < m_rects.size() ? m_rects[i] : QRect();
    }
    int TabAt(QPoint pos) const
    {
        if (!m_wrap || m_rects.isEmpty())
            return tabAt(pos);
        for (int i = 0; i < m_rects.size(); ++i)
            if (m_rects[i].contains(pos))
                return i;
        return -1;
    }
    int Rows() const { return m_rows; }

    QSize sizeHint() const override { return WithRowsHeight(QTabBar::sizeHint()); }
    QSize minimumSizeHint() const override { return WithRowsHeight(QTabBar::minimumSizeHint()); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip && HintsShown && !HintsShown()) {
            e->ignore();
            return true;
        }
        if (m_wrap) {
            switch (e->type()) {
            case QEvent::ToolTip: {
                const auto* he = static_cast<QHelpEvent*>(e);
                const int i = TabAt(he->pos());
                if (i >= 0 && !tabToolTip(i).isEmpty())
                    QToolTip::showText(he->globalPos(), tabToolTip(i), this, m_rects[i]);
                else
                    QToolTip::hideText();
                return true;
            }
            case QEvent::HoverEnter:
            case QEvent::HoverMove:
            case QEvent::HoverLeave: {
                const int hover =
                    e->type() == QEvent::HoverLeave ? -1 : TabAt(static_cast<QHoverEvent*>(e)->position().toPoint());
                if (hover != m_hover) {
                    m_hover = hover;
                    update();
                }
                return true;
            }
            default: break;
            }
        }
        return QTabBar::event(e);
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (!m_wrap)
            return QTabBar::mousePressEvent(e);
        // As the bar does in one row: a left press checks the tab under it
        // (and reports it); other buttons go on to the context menu.
        if (e->button() != Qt::LeftButton) {
            e->ignore();
            return;
        }
        const int i = TabAt(e->position().toPoint());
        if (i >= 0 && isTabEnabled(i)) {
            Q_EMIT tabBarClicked(i);
            setCurrentIndex(i);
        }
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_wrap)
            return QTabBar::mouseMoveEvent(e);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!m_wrap)
            return QTabBar::mouseReleaseEvent(e);
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (!m_wrap)
            return QTabBar::mouseDoubleClickEvent(e);
        mousePressEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QTabBar::resizeEvent(e);
        Relayout();
    }
    void showEvent(QShowEvent* e) override
    {
        QTabBar::showEvent(e);
        Relayout();
    }
    // Runs whenever the bar lays its tabs out again (tabs added, removed,
    // shown, hidden, renamed, the font or style changed).
    void tabLayoutChange() override
    {
        QTabBar::tabLayoutChange();
        Relayout();
    }

    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        if (BackColor.isValid()) {
            // Darker at the top, lighter at the bottom.
            QLinearGradient fill(0, 0, 0, height());
            fill.setColorAt(0, LightenColor(BackColor, -20));
            fill.setColorAt(1, LightenColor(BackColor, 25));
            p.fillRect(rect(), fill);
        }
        const QFont plain = font();
        QFont underlined = plain;
        underlined.setUnderline(true);
        auto drawTab = [&](int i) {
            QStyleOptionTab opt;
            initStyleOption(&opt, i);
            if (m_wrap && !m_rects.isEmpty()) {
                // The bar shortened the caption for its own one-row place.
                opt.text = tabText(i);
                opt.rect = TabRect(i);
                opt.state.setFlag(QStyle::State_MouseOver, i == m_hover && isTabEnabled(i));
            }
            if (!opt.rect.intersects(rect()))
                return;
            // The bar holds the caption without its mark; drawn with it, the
            // letter of the tab's Alt key is underlined. A caption the bar
            // had to shorten is drawn as shortened.
            if (Caption) {
                const QString caption = Caption(i);
                if (!caption.isEmpty() && opt.text == tabText(i))
                    opt.text = caption;
            }
            // In rows, the style's checked tab would reach down over the
            // row below: each tab stays in its own place.
            if (m_wrap && !m_rects.isEmpty())
                p.setClipRect(opt.rect.adjusted(-2, -2, 2, 0));
            p.drawControl(QStyle::CE_TabBarTabShape, opt);
            p.setFont(Underlined && Underlined(i) ? underlined : plain);
            p.drawControl(QStyle::CE_TabBarTabLabel, opt);
            p.setFont(plain);
            // A thin line after each tab keeps neighbours apart on a
            // coloured bar.
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(opt.rect.right() - 1, opt.rect.top() + 3, opt.rect.right() - 1, opt.rect.bottom() - 3);
            p.setClipping(false);
        };
        // The checked tab overlaps its neighbours, so it goes last.
        const int current = currentIndex();
        for (int i = 0; i < count(); ++i)
            if (i != current)
                drawTab(i);
        if (current >= 0)
            drawTab(current);
    }

private:
    QSize WithRowsHeight(QSize size) const
    {
        // One row is as high as the bar always was; each further row adds
        // the height of a tab.
        if (m_wrap && m_rows > 1)
            size.setHeight(size.height() + (m_rows - 1) * m_rowHeight);
        return size;
    }
    // Places the tabs in rows as wide as the bar; a tab wider than the bar
    // gets a row of its own.
    void Relayout()
    {
        const int oldRows = m_rows, oldHeight = m_rowHeight;
        m_rects.clear();
        m_rows = 1;
        m_rowHeight = 0;
        // A bar not on screen has no width of its own yet: it is not laid
        // out in rows (that would only shake the view's layout at its show).
        if (m_wrap && isVisible()) {
            const int n = count();
            m_rects.resize(n);
            for (int i = 0; i < n; ++i)
                if (isTabVisible(i))
                    m_rowHeight = std::max(m_rowHeight, tabSizeHint(i).height());
            const int room = std::max(1, width());
            int x = 0, y = 0;
            for (int i = 0; i < n; ++i) {
                if (!isTabVisible(i))
                    continue;
                const int w = tabSizeHint(i).width();
                if (x > 0 && x + w > room) {
                    x = 0;
                    y += m_rowHeight;
                    ++m_rows;
                }
                m_rects[i] = QRect(x, y, w, m_rowHeight);
                x += w;
            }
        }
        // The tabs' own buttons (the Compare tab's drop-down) go with them,
        // at the tab's left or right end, centred in its height, where the
        // style leaves them room beside the caption.
        for (int i = 0; i < m_rects.size(); ++i) {
            const QRect r = m_rects[i];
            const int margin = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, this) / 2;
            for (const ButtonPosition side : {LeftSide, RightSide}) {
                QWidget* button = tabButton(i, side);
                if (!button || r.isEmpty())
                    continue;
                const QSize size = button->sizeHint().boundedTo(QSize(r.width() / 2, r.height() - 4));
                const int x = side == LeftSide ? r.left() + margin : r.right() - margin - size.width() + 1;
                button->setGeometry(QRect(QPoint(x, r.top() + (r.height() - size.height()) / 2), size));
            }
        }
        // The rects, for whoever looks at the bar from outside (the
        // inspection channel): in bar coordinates, in tab order.
        QVariantList rects;
        for (const QRect& r : std::as_const(m_rects))
            rects.append(r);
        setProperty("qvTabRects", m_wrap ? QVariant(rects) : QVariant());
        if (m_rows != oldRows || m_rowHeight != oldHeight)
            updateGeometry();
        update();
    }

    bool m_wrap = false;
    QList<QRect> m_rects;
    int m_rows = 1;
    int m_rowHeight = 0;
    int m_hover = -1;
};

// The reader. Its copy (Ctrl+C, and a drag of the selection) offers what
// the text browser does plus what the view adds (CopyFormats).
class TBibleReader : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    std::function<void(QMimeData& data)> CopyFormats;

protected:
    QMimeData* createMimeDataFromSelection() const override
    {
        // The browser's data fills itself on first demand (and would then
        // bring back a format removed before): a plain copy of it instead.
        const std::unique_ptr<QMimeData> own(QTextBrowser::createMimeDataFromSelection());
        auto* data = new QMimeData;
        for (const QString& format : own->formats())
            data->setData(format, own->data(format));
        if (CopyFormats)
            CopyFormats(*data);
        return data;
    }
};

}  // namespace

QByteArray ReadIniBinary(const TMemIniFile& ini, const QString& section, const QString& key)
{
    const QString text = ini.ReadString(section, key, QString());
    if (text.size() % 2 != 0)
        return {};
    const auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        return -1;
    };
    QByteArray data;
    data.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        data.append(char(hi * 16 + lo));
    }
    return data;
}

void WriteIniBinary(TMemIniFile& ini, const QString& section, const QString& key, const QByteArray& data)
{
    ini.WriteString(section, key, QString::fromLatin1(data.toHex().toUpper()));
}

QString TabCaptionText(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&') {
            text += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == u'&') {
            text += u"&&"_s;
            ++i;
        }
        // A single "&" is the mark: it goes.
    }
    return text;
}

TfmBibleView::TfmBibleView(QWidget* owner) : QWidget(owner)
{
    setObjectName(u"fmBibleView"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* tabBar = new TBibleTabBar(this);
    tabBar->Underlined = [this](int i) { return i >= 0 && i < int(m_tabData.size()) && m_tabData[std::size_t(i)].underlined; };
    tabBar->HintsShown = [this] { return TabHintsShown(); };
    tabBar->Caption = [this](int i) {
        return i >= 0 && i < int(m_tabData.size()) ? m_tabData[std::size_t(i)].caption : QString();
    };
    tlbxBibles = tabBar;
    tlbxBibles->setObjectName(u"tlbxBibles"_s);
    tlbxBibles->setExpanding(false);
    tlbxBibles->setUsesScrollButtons(true);
    BuildTabRow();
    // The bar reports a press before it picks the pressed tab itself, and it
    // picks it from the mouse position again; leaving Column Text shortens
    // that tab's caption and moves the tabs after it, so a display run from
    // inside the press would have the bar check the neighbour of the tab
    // pressed (Compare pressed, Verse list checked over the parallel text).
    // Displaying once the press is over leaves the pressed tab checked.
    connect(
        tlbxBibles, &QTabBar::tabBarClicked, this,
        [this](int i) {
            if (!m_tabsBuilding)
                OnTabClick(i);
        },
        Qt::QueuedConnection);
    // The keys the tab hints advertise: Alt+1..9 for the Bible tabs in tab
    // order, Alt+I, Alt+P and Alt+L for Column Text, Compare and the verse
    // list. They act in the view that holds the focus, as a click on the tab
    // would. (The captions' own marks give the bar no keys: TabCaptionText.)
    auto addTabKey = [this](const QKeySequence& keys, std::function<int()> tab) {
        auto* sc = new QShortcut(keys, this);
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        connect(sc, &QShortcut::activated, this, [this, tab] { SwitchToTab(tab()); });
    };
    for (int p = 1; p <= 9; ++p)
        addTabKey(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + p)), [this, p] {
            return p <= m_vols.size() ? TabItemFromVolume(m_vols[p - 1]) : -1;
        });
    addTabKey(QKeySequence(Qt::ALT | Qt::Key_I), [this] { return TabItemFromType(vtInterlinear); });
    addTabKey(QKeySequence(Qt::ALT | Qt::Key_P), [this] { return TabItemFromType(vtParallel); });
    addTabKey(QKeySequence(Qt::ALT | Qt::Key_L), [this] { return TabItemFromType(vtList); });
    // Ctrl+L: the current verse, or the selected verses, into the verse list.
    auto* addToList = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    addToList->setContext(Qt::WidgetWithChildrenShortcut);
    connect(addToList, &QShortcut::activated, this, [this] { AddCurrentVersesToList(); });

    tlbxBible = new QToolBar(this);
    tlbxBible->setObjectName(u"tlbxBible"_s);
    tlbxBible->setWindowTitle(u"Bible view"_s);
    // A right click anywhere on the toolbar, its buttons included, offers
    // to hide the toolbar's icons.
    tlbxBible->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlbxBible, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { tlbxBibleMouseDown(tlbxBible, pos, Qt::RightButton); });
    // Any press on the toolbar, on a button or beside them, makes the view
    // the active one (the right button's menu comes above).
    new TOnMousePress(tlbxBible, [this] { SetActive(true); });
    auto newAction = [this](const QString& text, const QString& name, void (TfmBibleView::*execute)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, execute] { (this->*execute)(); });
        return a;
    };

    // History back and next, each with a drop-down of the entries on its
    // side; like the book buttons below, the entries come twice (button and
    // overflow submenu).
    actBibleHistoryBack = newAction(u"Back"_s, u"actBibleHistoryBack"_s, &TfmBibleView::actBibleHistoryBackExecute);
    actBibleHistoryNext = newAction(u"Next"_s, u"actBibleHistoryNext"_s, &TfmBibleView::actBibleHistoryNextExecute);
    m_historyBackMenu = new QMenu(this);
    m_historyNextMenu = new QMenu(this);
    actBibleHistoryBack->setMenu(new QMenu(this));
    actBibleHistoryNext->setMenu(new QMenu(this));
    connect(m_historyBackMenu, &QMenu::aboutToShow, this, [this] { cmdBibleHistoryBackPopup(); });
    connect(m_historyNextMenu, &QMenu::aboutToShow, this, [this] { cmdBibleHistoryNextPopup(); });
    connect(actBibleHistoryBack->menu(), &QMenu::aboutToShow, this, [this] {
        FillHistoryMenu(actBibleHistoryBack->menu(), m_history.BackItems(ParallelHistoryCaption()));
    });
    connect(actBibleHistoryNext->menu(), &QMenu::aboutToShow, this, [this] {
        FillHistoryMenu(actBibleHistoryNext->menu(), m_history.NextItems(ParallelHistoryCaption()));
    });
    for (QMenu* menu :
         {m_historyBackMenu, m_historyNextMenu, actBibleHistoryBack->menu(), actBibleHistoryNext->menu()})
        connect(menu, &QMenu::triggered, this, [this](QAction* item) {
            if (item && item->data().isValid())
                OnBibleHistoryClick(item->data().toInt());
        });
    AddToolButton(actBibleHistoryBack, u"cmdBibleHistoryBack"_s, m_historyBackMenu);
    AddToolButton(actBibleHistoryNext, u"cmdBibleHistoryNext"_s, m_historyNextMenu);

    tlbxBible->addSeparator();

    // Previous and next book, each with a drop-down of the books on its side.
    actBiblePrevBook = newAction(u"Previous book"_s, u"actBiblePrevBook"_s, &TfmBibleView::actBiblePrevBookExecute);
    actBibleNextBook = newAction(u"Next book"_s, u"actBibleNextBook"_s, &TfmBibleView::actBibleNextBookExecute);
    // The books come twice: on the button's drop-down and, while the
    // toolbar is too narrow for the button, as the command's submenu in its
    // overflow menu.
    m_prevBookMenu = new QMenu(this);
    m_nextBookMenu = new QMenu(this);
    actBiblePrevBook->setMenu(new QMenu(this));
    actBibleNextBook->setMenu(new QMenu(this));
    connect(m_prevBookMenu, &QMenu::aboutToShow, this, [this] { cmdBiblePrevBookPopup(); });
    connect(m_nextBookMenu, &QMenu::aboutToShow, this, [this] { cmdBibleNextBookPopup(); });
    connect(actBiblePrevBook->menu(), &QMenu::aboutToShow, this,
            [this] { FillBookMenu(actBiblePrevBook->menu(), m_currentBook - 1, 1, -1); });
    connect(actBibleNextBook->menu(), &QMenu::aboutToShow, this,
            [this] { FillBookMenu(actBibleNextBook->menu(), m_currentBook + 1, BOOK_COUNT, 1); });
    for (QMenu* menu : {m_prevBookMenu, m_nextBookMenu, actBiblePrevBook->menu(), actBibleNextBook->menu()})
        connect(menu, &QMenu::triggered, this, [this](QAction* item) { OnBookPrevNextClick(item); });
    AddToolButton(actBiblePrevBook, u"cmdPrevBook"_s, m_prevBookMenu);
    AddToolButton(actBibleNextBook, u"cmdNextBook"_s, m_nextBookMenu);
    tlbxBible->addSeparator();

    actBiblePrevChapter =
        newAction(u"Previous chapter"_s, u"actBiblePrevChapter"_s, &TfmBibleView::actBiblePrevChapterExecute);
    actBibleNextChapter =
        newAction(u"Next chapter"_s, u"actBibleNextChapter"_s, &TfmBibleView::actBibleNextChapterExecute);
    AddToolButton(actBiblePrevChapter, u"cmdPrevChapter"_s);
    AddToolButton(actBibleNextChapter, u"cmdNextChapter"_s);
    tlbxBible->addSeparator();
    actBiblePrevVerse = newAction(u"Previous verse"_s, u"actBiblePrevVerse"_s, &TfmBibleView::actBiblePrevVerseExecute);
    actBibleNextVerse = newAction(u"Next verse"_s, u"actBibleNextVerse"_s, &TfmBibleView::actBibleNextVerseExecute);
    AddToolButton(actBiblePrevVerse, u"cmdPrevVerse"_s);
    AddToolButton(actBibleNextVerse, u"cmdNextVerse"_s);
    tlbxBible->addSeparator();
    actBibleZoomIn = newAction(u"Zoom in"_s, u"actBibleZoomIn"_s, &TfmBibleView::actBibleZoomInExecute);
    actBibleZoomOut = newAction(u"Zoom out"_s, u"actBibleZoomOut"_s, &TfmBibleView::actBibleZoomOutExecute);
    // A right press on either zoom button resets the zoom (qvBibleViewKeys.cpp).
    AddToolButton(actBibleZoomIn, u"cmdZoomIn"_s)->installEventFilter(this);
    AddToolButton(actBibleZoomOut, u"cmdZoomOut"_s)->installEventFilter(this);
    tlbxBible->addSeparator();

    actVerseTarget = tlbxBible->addAction(LangText(u"rc_bv_verse_target"_s));
    actVerseTarget->setObjectName(u"actVerseTarget"_s);
    actVerseTarget->setCheckable(true);
    actNewWindow = newAction(u"New window"_s, u"actNewWindow"_s, &TfmBibleView::actNewWindowExecute);
    AddToolButton(actNewWindow, u"cmdNewWindow"_s);
    actBiblePrintText = newAction(u"Print"_s, u"actBiblePrintText"_s, &TfmBibleView::actBiblePrintTextExecute);
    AddToolButton(actBiblePrintText, u"cmdPrint"_s);

    actGrabMode = new QAction(u"Hand tool"_s, this);
    actGrabMode->setObjectName(u"actGrabMode"_s);
    actGrabMode->setCheckable(true);
    connect(actGrabMode, &QAction::triggered, this, [this] { actGrabModeExecute(); });
    AddToolButton(actGrabMode, u"cmdGrabMode"_s);

    actSync = new QAction(u"Synchronize with"_s, this);
    actSync->setObjectName(u"actSync"_s);
    actSync->setCheckable(true);
    connect(actSync, &QAction::triggered, this, [this](bool checked) { actSyncExecute(checked); });
    // The main window fills the drop-down (and the command's submenu in the
    // overflow menu) with the views to link.
    actSync->setMenu(new QMenu(this));
    cmdSync = AddToolButton(actSync, u"cmdSync"_s, new QMenu(this));
    actRefreshView = newAction(u"Refresh"_s, u"actRefreshView"_s, &TfmBibleView::cmdRefreshViewClick);
    AddToolButton(actRefreshView, u"cmdRefreshView"_s);
    SetupViewOptions();
    m_layout->addWidget(tlbxBible);

    auto* bibleReader = new TBibleReader(this);
    bibleReader->CopyFormats = [this](QMimeData& data) { ReaderCopyFormats(data); };
    reader = bibleReader;
    reader->setObjectName(u"reader"_s);
    reader->setReadOnly(true);
    reader->setOpenLinks(false);
    m_layout->addWidget(reader, 1);
    // A click on a link: the link under the press or release the view saw
    // last (the browser's address of it would lose a tag's "|" parts).
    connect(reader, &QTextBrowser::anchorClicked, this, [this](const QUrl&) { readerJump(reader, m_linkPos); });
    connect(reader, &QTextBrowser::selectionChanged, this, [this] {
        if (OnSelectionChanged)
            OnSelectionChanged(this);
    });
    reader->installEventFilter(this);
    reader->viewport()->installEventFilter(this);
    // A chapter's beginning is whole before the scroll bars move past it.
    reader->verticalScrollBar()->installEventFilter(this);
    reader->horizontalScrollBar()->installEventFilter(this);
    // The rest of a chapter shown in sight first: a timer, not a posted
    // call, so that the event loop paints the beginning before.
    m_completeTimer = new QTimer(this);
    m_completeTimer->setSingleShot(true);
    m_completeTimer->setInterval(0);
    connect(m_completeTimer, &QTimer::timeout, this, [this] { CompleteChapter(); });
    // The reader's own copy (Ctrl+C, Ctrl+Insert) is no news for the
    // program's clipboard monitor.
    PauseClipboardMonitorOnCopyKeys(reader);
    installEventFilter(this);  // the back and forward buttons anywhere on the frame
    m_flashHeader = new TFlashHeader(reader);
    m_flashHeader->TableOf = [this] { return BibleTable(); };
    for (QScrollBar* bar : {reader->verticalScrollBar(), reader->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (m_flashHeader->isVisible())
                m_flashHeader->DoPosition();
        });
    // The hover mark follows the mouse without a button held.
    reader->viewport()->setMouseTracking(true);
    m_readerCursor = reader->viewport()->cursor();
    // An empty page until the first display, which it does not count as.
    ShowDocument(NewDocument());
    m_renderCount = 0;
    m_marks = std::make_unique<TVerseMarks>(reader, [this] { return MarkState(); });
    // After the marks: its filter paints first, under them.
    m_background = new TReaderBackground(reader);
    // Last of all: search hits and checkpoints go over everything else.
    new TRVDynaDraw(reader);
    RVForceHyperText(reader);

    // The frame's texts follow the language: now and after every change.
    polTr = new TbsPolyglotTranslator(this);
    polTr->AfterTranslate = [this] { polTrAfterTranslate(); };
    polTr->SetManager(g_polMgr);
    polTr->Translate();

    m_currentVsRef = _VsRefArray(1);
    m_backColorLuma = _confInt(u"dbv.tlb.backcolor.luma"_s, QString(), 210);
    m_parsingHelper = std::make_unique<TParsingHelper>();
    m_ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    m_history.OnChanged = [this] { HistoryChanged(); };
    UpdateNavigation();
    CalculateReaderWheelStep();

    // The Compare tab's drop-down and the parallel choice.
    actParallelSelect = new QAction(u"Choose the Bibles to compare..."_s, this);
    actParallelSelect->setObjectName(u"actParallelSelect"_s);
    connect(actParallelSelect, &QAction::triggered, this, [this] { actParallelSelectExecute(); });
    m_parallelMenu = new QMenu(this);
    m_parallelMenu->setObjectName(u"mnuParallel"_s);
    connect(m_parallelMenu, &QMenu::aboutToShow, this, [this] { OnParallelPopup(m_parallelMenu); });
    // The sets drop-down, the Bible box and the comparison commands.
    SetupBibleSetsBox();
    // Right clicks on the tabs (after the reader: the filter looks at it).
    tlbxBibles->installEventFilter(this);

    // A new view starts inactive.
    m_active = true;
    SetActive(false);
}

TfmBibleView::~TfmBibleView()
{
    // The marks watch the reader; they go first.
    m_marks.reset();
}

TMemIniFile* TfmBibleView::Ini() const { return m_ini ? m_ini : _getGlobalIni(); }

void TfmBibleView::BuildTabRow()
{
    // The tab bar's row: three drop-down buttons and the Bible box, always
    // in sight, then the tabs, which wrap into further rows (or, in one row,
    // leave those without room to the chevron) when they run out of room.
    tbxdc = new QWidget(this);
    tbxdc->setObjectName(u"tbxdc"_s);
    auto* row = new QHBoxLayout(tbxdc);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto addMenuButton = [&](const QString& name, const QString& caption, const QString& hint) {
        auto* button = new QToolButton(tbxdc);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(hint);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        button->setMenu(menu);
        // A drop-down with nothing in it is a dead end for the reader: the
        // button is in the row only while its menu offers something.
        button->setVisible(false);
        menu->installEventFilter(new TShowWhileFilled(button, menu));
        row->addWidget(button);
        return button;
    };
    tbitemTabContext = addMenuButton(u"tbitemTabContext"_s, u"Tab"_s, u"Options of the current tab"_s);
    tbitemBibleSets = addMenuButton(u"tbitemBibleSets"_s, u"Bibles"_s, u"Bible sets"_s);
    tbitemTabs = addMenuButton(u"tbitemTabs"_s, u"Tabs"_s, u"Options of the tab bar"_s);
    // The tab and tab-bar menus are made as they open, so they always
    // have something to offer: their buttons stay in the row.
    for (QToolButton* button : {tbitemTabContext, tbitemTabs}) {
        QMenu* menu = button->menu();
        for (QObject* filter : menu->children())
            if (auto* f = dynamic_cast<TShowWhileFilled*>(filter))
                menu->removeEventFilter(f);
        button->setVisible(true);
        connect(menu, &QMenu::aboutToShow, this, [this, button] { tbitemTabContextPopup(button); });
    }
    edtVol = new TVerseSelectEdit(tbxdc);
    edtVol->setObjectName(u"edtVol"_s);
    edtVol->setToolTip(u"Search for a Bible module (SHIFT+F3)"_s);
    // Its button opens no book menu here.
    edtVol->Button()->setMenu(nullptr);
    row->addWidget(edtVol);
    tlbxBibles->setParent(tbxdc);
    // However narrow the bar, it finds a place for its tabs; its width must
    // not push the four before it out of the row.
    tlbxBibles->setMinimumWidth(1);
    row->addWidget(tlbxBibles, 1);
    // In one row, the tabs that have no room are offered here.
    tbitemChevron = new QToolButton(tbxdc);
    tbitemChevron->setObjectName(u"tbitemChevron"_s);
    tbitemChevron->setText(u"\u00BB"_s);
    tbitemChevron->setAutoRaise(true);
    tbitemChevron->setFocusPolicy(Qt::NoFocus);
    tbitemChevron->setPopupMode(QToolButton::InstantPopup);
    tbitemChevron->setMenu(new QMenu(tbitemChevron));
    tbitemChevron->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    tbitemChevron->setVisible(false);
    row->addWidget(tbitemChevron);
    // The tabs kept in one row follow the bar's width and the current tab.
    new TOnResize(tlbxBibles, [this] { tlbxBiblesResize(); });
    connect(tlbxBibles, &QTabBar::currentChanged, this, [this] { tlbxBiblesResize(); }, Qt::QueuedConnection);
    connect(tbitemChevron->menu(), &QMenu::aboutToShow, this, [this] { tbitemChevronPopup(); });
    // The bar and the box write in the screen's menu font.
    tbxdc->setFont(QApplication::font("QMenu"));
    // Room for a few letters beside the box's button (the button is as wide
    // as the box is high).
    edtVol->setFixedWidth(edtVol->sizeHint().height() + 16 * std::max(96, logicalDpiX()) / 96);
    // The row does not hold the view wider than the reader wants it: in a
    // narrow view the tabs get what is left beside the four.
    tbxdc->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_layout->addWidget(tbxdc);
}

void TfmBibleView::polTrAfterTranslate()
{
    // The box's button tells what the box is for.
    edtVol->Button()->setToolTip(edtVol->toolTip());
}

std::unique_ptr<TRichDoc> TfmBibleView::NewDocument()
{
    auto doc = std::make_unique<TRichDoc>(NewBibleStyleSheet());
    // A null page size keeps Qt's layout out of the document while it is
    // filled (each change would lay out what it touched; the reader's width
    // is only given with ShowDocument). The word stacks' handler and the
    // zoom are the layout's: they are in place before it first runs.
    doc->setPageSize(QSizeF(0, 0));
    Interl::RegisterSubInterlinears(doc.get());
    ApplyZoom(doc.get());
    return doc;
}

void TfmBibleView::ShowDocument(std::unique_ptr<TRichDoc> doc, bool oldAfterFrame)
{
    assert(doc && doc->pageSize().isNull());
    // The rest of a chapter goes into the document it began in, never into
    // another.
    DropPartialChapter();
    // The editor deletes the document it made itself inside setDocument;
    // ours (parented to the reader) it leaves to us. Ask whose it is before,
    // never after.
    QTextDocument* old = reader->document();
    const bool ours = old && old->parent() == reader;
    // The old document is laid out no more: a change of the wrap mode below
    // would lay it out again for nothing.
    if (old)
        old->setPageSize(QSizeF(0, 0));
    // The editor hands its own wrap mode to every document it takes: it
    // takes the document's instead (the render decides whether an
    // interlinear verse range wraps), or the editor's next relayout would
    // undo that choice.
    const QTextOption::WrapMode wrap = doc->defaultTextOption().wrapMode();
    if (reader->wordWrapMode() != wrap)
        reader->setWordWrapMode(wrap);
    // The marks point into the old document: they go while it still lives.
    if (m_marks)
        m_marks->Clear();
    // Qt's layout drops the shaped glyphs of a paragraph once its lines are
    // made, and every paint shapes the lines it draws again: the chapter's
    // first frame would shape its first screen twice, and each scroll step
    // the lines it brings into sight. A reader paints what it laid out, so
    // its paragraphs keep their glyphs (the heap in use after the longest
    // chapter was no larger for it).
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        b.layout()->setCacheEnabled(true);
    doc->setParent(reader);
    m_doc = doc.release();
    // The editor gives the document the viewport's width and lays it out:
    // the first and only layout of the document, which goes on from what
    // is in sight as the rest is asked for. While it takes the document its
    // scroll bar stays: the bar would come and go as the document's size is
    // learnt, and each change of the viewport's width lays the document out
    // again (a table, such as Compare's, all of it each time). A chapter
    // longer than the reader keeps the bar anyway; a shorter one loses it
    // after, and is laid out again, cheaply.
    const Qt::ScrollBarPolicy policy = reader->verticalScrollBarPolicy();
    reader->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The header's room at the top is part of the document before the
    // reader lays it out (once).
    UpdateFlashHeader();
    reader->setDocument(m_doc);
    reader->setVerticalScrollBarPolicy(policy);
    ++m_renderCount;
    if (ours) {
        if (oldAfterFrame)
            m_replacedDoc = old;
        else
            old->deleteLater();
    }
}

// ---- The chapter in sight first ----

bool TfmBibleView::BeginningFillsReader(const TChapterSteps& steps, int vi)
{
    // The lines in sight are those of the whole chapter when the last verse
    // rendered starts below the reader's bottom edge: only the line where
    // it starts, and the lines after, take a different turn once the rest
    // follows (a paragraph that runs on, the footer). The render says where
    // its verses start; looking for their checkpoints would walk every item
    // of the beginning, twice, before its first frame. The text at the
    // bottom edge is found with the layout down to there: the lines below
    // are laid out after the frame, as the reader goes on with the rest.
    const int lastStart = steps.VerseStart(steps.LastVerse());
    const int bottom = reader->verticalScrollBar()->value() + reader->viewport()->height();
    const int seen = m_doc->documentLayout()->hitTest(QPointF(reader->viewport()->width(), bottom), Qt::FuzzyHit);
    int& chars = m_beginningChars;
    if (lastStart < 0 || seen < 0 || seen >= lastStart) {
        // Short: the next beginning takes twice as much.
        chars = std::min(chars * 2, kMaxBeginningChars);
        return false;
    }
    // Long enough. What the reader needed is the text from the verse to the
    // last line in sight, found at the reader's bottom edge, with half as
    // much again to spare for a chapter of more paragraphs or headings. The
    // amount grows to that at once (a beginning too short costs the whole
    // chapter in the first frame) and shrinks half-way.
    const int first = steps.VerseStart(vi);
    if (first >= 0 && seen > first) {
        // Measured as the render measures it, down to the end of the block
        // in sight at the bottom.
        const QTextBlock last = m_doc->findBlock(seen);
        const int shown = TextAmount(*m_doc, first, BeginningLineChars()) -
                          (last.next().isValid() ? TextAmount(*m_doc, last.next().position(), BeginningLineChars()) : 0);
        const int goal = std::clamp(shown * 5 / 4 + 1, kMinBeginningChars, kMaxBeginningChars);
        chars = goal >= chars ? goal : (chars + goal + 1) / 2;
    }
    return true;
}

int TfmBibleView::BeginningLineChars() const
{
    // Roughly the characters of a line of Bible text; the amount learnt
    // makes up for the rest.
    QFont font = reader->font();
    if (m_doc && m_doc->styles().textStyleCount() > TS_BIBLE_TEXT)
        font = m_doc->styles().textStyle(TS_BIBLE_TEXT).look.font().resolve(font);
    const qreal width = QFontMetricsF(font).averageCharWidth();
    return std::max(20, int(reader->viewport()->width() / std::max<qreal>(width, 1)));
}

TRichDoc* TfmBibleView::Document() const
{
    if (m_chapterRest)
        const_cast<TfmBibleView*>(this)->CompleteChapter();
    return m_doc;
}

void TfmBibleView::DropPartialChapter()
{
    m_chapterRest.reset();
    if (m_completeTimer)
        m_completeTimer->stop();
    if (m_replacedDoc)
        m_replacedDoc->deleteLater();
    m_replacedDoc = nullptr;
}

void TfmBibleView::CompleteChapter()
{
    if (!m_chapterRest)
        return;
    const std::unique_ptr<TChapterSteps> rest = std::move(m_chapterRest);
    DropPartialChapter();
    // The rest goes in below the lines in sight, into the document the
    // reader shows: the reader stays where it stood, a selection made
    // meanwhile stays as it was.
    QScrollBar* bar = reader->verticalScrollBar();
    const int scroll = bar->value();
    const int hscroll = reader->horizontalScrollBar()->value();
    const int blocksBefore = m_doc ? m_doc->blockCount() : 0;
    rest->Rest();
    // The paragraphs the rest brought keep their glyphs, as ShowDocument's
    // do.
    if (m_doc)
        for (QTextBlock b = m_doc->findBlockByNumber(std::max(blocksBefore - 1, 0)); b.isValid(); b = b.next())
            b.layout()->setCacheEnabled(true);
    if (bar->value() != scroll)
        bar->setValue(scroll);
    reader->horizontalScrollBar()->setValue(hscroll);
    m_marks->Sync();
    reader->viewport()->update();
}

// ---- Tabs ----

QString TfmBibleView::BibleHint(const TVolume* vol, int position) const
{
    QString testament;
    switch (vol->GetVolumeType()) {
    case OT_Type: testament = LangText(u"rc_tab_ot_only"_s); break;
    case NT_Type: testament = LangText(u"rc_tab_nt_only"_s); break;
    case ONT_Type: testament = LangText(u"rc_tab_ont"_s); break;
    }
    QString hint = vol->LongDescription.isEmpty() ? vol->Description : vol->LongDescription;
    if (position >= 1 && position <= 9)
        hint += u" (Alt+%1)"_s.arg(position);
    hint += u"\n("_s + testament + u")"_s + LangText(u"rc_tab_extra_info"_s);
    // A text whose verse rules were refused says so where its tab is shown.
    if (!vol->RefusedRules().isEmpty())
        hint += u"\n"_s + vol->RefusedRules();
    return hint;
}

void TfmBibleView::InitializeWithVolumes(const TVolumes& vols, TVolume* defVol)
{
    m_vols = vols;
    m_defaultVolume = defVol;
    if (m_verseList)
        m_verseList->InitializeWithVolumes(vols, defVol);
    {
        // Tab changes while the tabs are rebuilt are not the reader's.
        const QScopedValueRollback<bool> building(m_tabsBuilding, true);
        while (tlbxBibles->count() > 0)
            tlbxBibles->removeTab(0);

        TMemIniFile* ini = Ini();
        auto addTab = [&](const QString& caption, TTlbxTabData data) {
            const int i = tlbxBibles->addTab(QString());
            tlbxBibles->setTabToolTip(i, data.hint);
            m_tabData.push_back(data);
            SetTabCaption(i, caption);
            return i;
        };
        m_tabData.clear();
        for (int p = 1; p <= vols.size(); ++p) {
            TVolume* vol = vols[p - 1];
            TTlbxTabData data;
            data.vol = vol;
            data.typ = vtSingle;
            data.hint = BibleHint(vol, p);
            if (ini && !m_iniSection.isEmpty()) {
                data.colorIdx = ini->ReadInteger(m_iniSection, BVKey::ColorIdxPrefix + vol->Title, -1);
                // A stored picture that is no loadable PNG is dropped
                // silently: the tab shows no icon.
                const QByteArray png = ReadIniBinary(*ini, m_iniSection, BVKey::IconPngPrefix + vol->Title);
                QImage icon;
                if (!png.isEmpty() && icon.loadFromData(png, "PNG"))
                    data.icon = icon;
            }
            const int i = addTab(TitleCaption(vol->Description), data);
            if (data.colorIdx >= 0 && data.colorIdx < BibleTabColoredIconCount)
                tlbxBibles->setTabTextColor(i, ToQColor(BibleTabColors[data.colorIdx % 8]));
        }
        const auto sticky = [&](const QString& key) { return !ini || ini->ReadBool(m_iniSection, key, true); };
        {
            TTlbxTabData d;
            d.typ = vtInterlinear;
            d.vol = m_currentVolume;
            d.hint = NoAmpersands(LangText(u"rc_tab_volumes_interlinear_hint"_s) + u" (Alt+I)"_s +
                                  LangText(u"rc_tab_volumes_interlinear_extrainfo"_s));
            d.sticky = sticky(BVKey::TabInterlinearSticky);
            addTab(GlobalUtils::FormatSafe(LangText(u"rc_tab_volumes_interlinear"_s), {QString()}), d);
        }
        {
            TTlbxTabData d;
            d.typ = vtParallel;
            d.hint = NoAmpersands(LangText(u"rc_tab_volumes_parallel"_s) + u" (Alt+P)"_s +
                                  LangText(u"rc_tab_extra_info"_s));
            d.sticky = sticky(BVKey::TabParallelSticky);
            const int i = addTab(LangText(u"rc_tab_volumes_parallel"_s), d);
            // On the tab's left: a press near its right end must stay a
            // press on the tab.
            tlbxBibles->setTabButton(i, QTabBar::LeftSide, NewParallelDropDown());
        }
        {
            TTlbxTabData d;
            d.typ = vtList;
            d.hint = NoAmpersands(LangText(u"rc_tab_volumes_list"_s) + u" (Alt+L)"_s);
            d.sticky = sticky(BVKey::TabListSticky);
            addTab(LangText(u"rc_tab_volumes_list"_s), d);
        }
    }
    SetDefaultVolume(defVol);
    // The rebuilt bar stands on its first tab: the kind shown (the verse
    // list of a view the reader is not in, say) is selected again.
    SetTabToVolume(m_currentViewType == vtSingle || m_currentViewType == vtInterlinear ? m_currentVolume : nullptr,
                   m_currentViewType);
    ApplyTabIcons();
    tlbxBiblesResize();
}

int TfmBibleView::TabWidthOf(int i) const { return static_cast<const TBibleTabBar*>(tlbxBibles)->TabWidth(i); }
QRect TfmBibleView::TabRectOf(int i) const { return static_cast<const TBibleTabBar*>(tlbxBibles)->TabRect(i); }
int TfmBibleView::TabAtPoint(QPoint pos) const { return static_cast<const TBibleTabBar*>(tlbxBibles)->TabAt(pos); }
void TfmBibleView::SetTabsWrapping(bool on) { static_cast<TBibleTabBar*>(tlbxBibles)->SetWrapping(on); }

const TTlbxTabData* TfmBibleView::TabData(int tabIndex) const
{
    if (tabIndex < 0 || tabIndex >= int(m_tabData.size()))
        return nullptr;
    return &m_tabData[std::size_t(tabIndex)];
}

int TfmBibleView::TabItemFromVolume(const TVolume* vol) const
{
    for (int i = 0; i < int(m_tabData.size()); ++i)
        if (m_tabData[std::size_t(i)].typ == vtSingle && m_tabData[std::size_t(i)].vol == vol)
            return i;
    return -1;
}

int TfmBibleView::TabItemFromType(TViewType typ) const
{
    for (int i = 0; i < int(m_tabData.size()); ++i)
        if (m_tabData[std::size_t(i)].typ == typ)
            return i;
    return -1;
}

void TfmBibleView::SetTabToVolume(TVolume* vol, TViewType typ)
{
    // Every chapter move comes here: the bar is touched only where its look
    // changes, or each move would lay its tabs out and repaint it.
    const int inter = TabItemFromType(vtInterlinear);
    if (inter >= 0 && typ != vtInterlinear) {
        SetTabCaption(inter, GlobalUtils::FormatSafe(LangText(u"rc_tab_volumes_interlinear"_s), {QString()}));
        if (typ == vtSingle && !tlbxBibles->isTabEnabled(inter))
            tlbxBibles->setTabEnabled(inter, true);
        else if ((typ == vtParallel || typ == vtList) && tlbxBibles->isTabEnabled(inter))
            tlbxBibles->setTabEnabled(inter, false);
    }
    int target = -1;
    if (typ == vtInterlinear && inter >= 0 && vol) {
        SetTabCaption(inter, GlobalUtils::FormatSafe(LangText(u"rc_tab_volumes_interlinear"_s),
                                                     {u" ("_s + TitleCaption(vol->Description) + u")"_s}));
        m_tabData[std::size_t(inter)].vol = vol;
        target = inter;
    } else if (typ == vtSingle) {
        target = TabItemFromVolume(vol);
    } else if (typ == vtParallel || typ == vtList) {
        target = TabItemFromType(typ);
    }
    if (target >= 0 && target != tlbxBibles->currentIndex()) {
        const QScopedValueRollback<bool> building(m_tabsBuilding, true);
        tlbxBibles->setCurrentIndex(target);
    }
}

void TfmBibleView::OnTabClick(int tabIndex)
{
    const TTlbxTabData* data = TabData(tabIndex);
    if (!data)
        return;
    const TTlbxTabData clicked = *data;
    if ((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) && clicked.typ != vtList) {
        SetTabToVolume(m_currentViewType == vtSingle ? m_currentVolume : nullptr, m_currentViewType);
        if (OnNewWindow)
            OnNewWindow(this, true, clicked.vol, clicked.typ);
        return;
    }
    if (clicked.typ == vtSingle && clicked.vol == m_currentVolume && m_currentViewType == vtSingle)
        return;
    if ((clicked.typ == vtParallel || clicked.typ == vtList) && clicked.typ == m_currentViewType)
        return;

    TVsRefArray vs = m_currentVsRef;
    if (!vs.isEmpty()) {
        vs.first().b.clear();
        vs.first().e.clear();
    }
    switch (clicked.typ) {
    case vtSingle: DisplayBibleVerse(vs, clicked.vol, false); break;
    case vtParallel: DisplayBibleVerseParallel(vs, m_currentParVols, QString(), false); break;
    case vtList: DisplayVerseList(false); break;
    case vtInterlinear:
        DisplayBibleVerseInterlinear(vs, m_currentVolume ? m_currentVolume : m_defaultVolume, false);
        break;
    }
}

void TfmBibleView::SetDefaultVolume(TVolume* vol)
{
    m_defaultVolume = vol;
    for (int i = 0; i < int(m_tabData.size()); ++i) {
        TTlbxTabData& d = m_tabData[std::size_t(i)];
        if (d.typ != vtSingle)
            continue;
        QString hint = d.hint;
        d.underlined = vol && d.vol == vol;
        if (d.underlined)
            hint += u"\n -[ "_s + LangText(u"rc_tab_hint_default"_s) + u" ]-"_s;
        tlbxBibles->setTabToolTip(i, hint);
        SetTabCaption(i, TitleCaption(d.vol->Description));
    }
    tlbxBibles->update();
}

QString TfmBibleView::TabHint(int tabIndex) const
{
    return TabHintsShown() ? tlbxBibles->tabToolTip(tabIndex) : QString();
}

bool TfmBibleView::TabHintsShown() const
{
    // Read at each showing, so that the option takes effect at once.
    TMemIniFile* ini = Ini();
    return !ini || ini->ReadBool(u"general"_s, u"bibleview.show.tab.hints"_s, true);
}

void TfmBibleView::SwitchToTab(int tabIndex)
{
    if (tabIndex < 0 || !tlbxBibles->isTabEnabled(tabIndex))
        return;
    {
        const QScopedValueRollback<bool> building(m_tabsBuilding, true);
        tlbxBibles->setCurrentIndex(tabIndex);
    }
    OnTabClick(tabIndex);
}

void TfmBibleView::SetTabCaption(int tabIndex, const QString& caption)
{
    if (tabIndex < 0 || tabIndex >= int(m_tabData.size()))
        return;
    QString& kept = m_tabData[std::size_t(tabIndex)].caption;
    const QString text = TabCaptionText(caption);
    if (kept == caption && tlbxBibles->tabText(tabIndex) == text)
        return;
    kept = caption;
    tlbxBibles->setTabText(tabIndex, text);
    // The bar draws the caption with its mark, which the text may not show.
    tlbxBibles->update();
}

void TfmBibleView::ApplyBiblesToolbarBackColor()
{
    auto* bar = static_cast<TBibleTabBar*>(tlbxBibles);
    bar->BackColor = m_biblesToolbarBackColor == clNone ? QColor() : ToQColor(m_biblesToolbarBackColor);
    bar->update();
    // The row of the bar takes the colour too, so that the buttons and the
    // box stand on it.
    QPalette pal = tbxdc->palette();
    pal.setColor(QPalette::Window, bar->BackColor.isValid() ? bar->BackColor : palette().color(QPalette::Window));
    tbxdc->setPalette(pal);
    tbxdc->setAutoFillBackground(bar->BackColor.isValid());
}

void TfmBibleView::SetVolumeTitle(TVolume* vol)
{
    const int i = TabItemFromVolume(vol);
    if (i >= 0)
        SetDefaultVolume(m_defaultVolume);
}

void TfmBibleView::SetActive(bool value)
{
    if (m_active == value)
        return;
    if (value) {
        if (reader->isVisible())
            reader->setFocus();
        tlbxBibles->setStyleSheet(u"QTabBar { border: 1px solid palette(mid); }"_s);
        m_active = true;
        if (OnActivate)
            OnActivate(this);
        // The list kind reports the verse of the list's current entry; this
        // frame has no verse list yet, so it has none to report.
        if (m_currentViewType != vtList)
            RaiseViewChanged();
    } else {
        tlbxBibles->setStyleSheet(QString());
    }
    m_active = value;
}

void TfmBibleView::ApplyColors()
{
    TMemIniFile* ini = Ini();
    if (!ini)
        return;
    FCurVerseHighlightColor = ini->ReadInteger(m_iniSection, BVKey::ActiveVerseColor, NoActiveVerseColor);
    FCurVersePercHighlight1 = -ini->ReadInteger(m_iniSection, BVKey::ActiveVerseHighlightLight, 20);
    FCurVersePercHighlight2 = ini->ReadInteger(m_iniSection, BVKey::ActiveVerseHighlightDark, 40);
    tlbxBible->update();
    // The options dialog writes the picture and its style into the section;
    // take them from there, so that the reader shows them now and the view
    // does not write its older ones back when it saves.
    if (ini->ValueExists(m_iniSection, BVKey::BackgroundImage))
        FBackgroundImageFilename = BackgroundImageFromStored(ini->ReadString(m_iniSection, BVKey::BackgroundImage, QString()), _runDir());
    if (ini->ValueExists(m_iniSection, BVKey::BackgroundStyle)) {
        const int style = ini->ReadInteger(m_iniSection, BVKey::BackgroundStyle, bgNone) & 0x7F;
        m_backgroundStyle = style >= bgNone && style <= bgBottomRight ? style : bgNone;
    }
    // A picture without a style of its own is tiled.
    m_background->Assign(FBackgroundImageFilename);
    m_background->SetStyle(m_backgroundStyle == bgNone && m_background->HasPicture() ? int(bgTiled) : m_backgroundStyle);
}

void TfmBibleView::LanguageChanged()
{
    // The tabs stay as they are (icons, colours, the checked one); their
    // texts are made again in the new language. A Bible tab's caption is
    // its short title and stays.
    int position = 0;
    for (int i = 0; i < int(m_tabData.size()); ++i) {
        TTlbxTabData& d = m_tabData[std::size_t(i)];
        switch (d.typ) {
        case vtSingle: d.hint = BibleHint(d.vol, ++position); break;
        case vtParallel:
            SetTabCaption(i, LangText(u"rc_tab_volumes_parallel"_s));
            d.hint = NoAmpersands(LangText(u"rc_tab_volumes_parallel"_s) + u" (Alt+P)"_s +
                                  LangText(u"rc_tab_extra_info"_s));
            break;
        case vtList:
            SetTabCaption(i, LangText(u"rc_tab_volumes_list"_s));
            d.hint = NoAmpersands(LangText(u"rc_tab_volumes_list"_s) + u" (Alt+L)"_s);
            break;
        case vtInterlinear:
            // After a change of language without the extra line of the
            // hint made with the tabs. The caption follows with the check
            // of the current tab below.
            d.hint = NoAmpersands(LangText(u"rc_tab_volumes_interlinear_hint"_s) + u" (Alt+I)"_s);
            break;
        }
        tlbxBibles->setTabToolTip(i, d.hint);
    }
    // The default Bible's marker in the new language.
    SetDefaultVolume(m_defaultVolume);
    // Column Text's caption, its "%s" filled for the state shown (also in
    // the list kind, which the refresh below does not display again).
    SetTabToVolume(m_currentViewType == vtSingle || m_currentViewType == vtInterlinear ? m_currentVolume : nullptr,
                   m_currentViewType);
    // The text again, in the new language's words, where it stands.
    RefreshView();
}

// ---- Displays ----

bool TfmBibleView::BeginDisplay(TVsRefArray vsref, TDisplayStart& st)
{
    if (m_refreshLocked)
        return false;
    // The rest of a chapter is rendered with the parsing state the display
    // is about to prepare anew, and a display may end without a document of
    // its own (no Bible, a deferral): the reader is whole before. Only a
    // display quicker than the event loop's next turn pays for it.
    CompleteChapter();
    st.scrollPos = reader->verticalScrollBar()->value();
    if (vsref.isEmpty() || vsref.first().vindex < 1)
        vsref = _VsRefArray(1);
    st.vsref = vsref;
    st.prevVsRef = m_currentVsRef;
    if (std::exchange(m_deferred.replaying, false)) {
        // The history hears of the place the reader left when the first
        // deferred display was asked for, not of the state the deferred
        // displays set since.
        st.scrollPos = m_deferred.scrollPos;
        st.prevVsRef = m_deferred.prevVsRef;
    }
    return true;
}

bool TfmBibleView::DeferDisplay(const TDisplayStart& st, bool fromHistory)
{
    if (m_deferred.depth == 0)
        return false;
    if (!m_deferred.pending) {
        m_deferred.pending = true;
        m_deferred.scrollPos = st.scrollPos;
        m_deferred.prevVsRef = st.prevVsRef;
    }
    m_deferred.fromHistory = fromHistory;
    return true;
}

TfmBibleView::TDisplayDeferral::TDisplayDeferral(TfmBibleView* view) : m_view(view)
{
    assert(view);
    // What changes during the deferral (the Bible's settings, the parsing
    // state) must not reach the rest of a chapter whose beginning the reader
    // goes on showing until it ends.
    view->CompleteChapter();
    ++view->m_deferred.depth;
}

TfmBibleView::TDisplayDeferral::~TDisplayDeferral()
{
    // Left without End (an error ended the build): the state stays, and the
    // reader shows what it showed until the next display.
    if (m_view && !m_ended) {
        if (--m_view->m_deferred.depth == 0)
            m_view->m_deferred.pending = false;
    }
}

void TfmBibleView::TDisplayDeferral::End()
{
    if (!m_view || std::exchange(m_ended, true))
        return;
    TfmBibleView& v = *m_view;
    assert(v.m_deferred.depth > 0);
    if (--v.m_deferred.depth > 0 || !std::exchange(v.m_deferred.pending, false))
        return;
    // The last display asked for, as the state it left stands: its kind,
    // Bible (or the parallel Bibles) and verse.
    const QScopedValueRollback<bool> replaying(v.m_deferred.replaying, true);
    const bool fromHistory = v.m_deferred.fromHistory;
    switch (v.m_currentViewType) {
    case vtSingle: v.DisplayBibleVerse(v.m_currentVsRef, v.m_currentVolume, fromHistory); break;
    case vtInterlinear: v.DisplayBibleVerseInterlinear(v.m_currentVsRef, v.m_currentVolume, fromHistory); break;
    case vtParallel: v.DisplayBibleVerseParallel(v.m_currentVsRef, v.m_currentParVols, QString(), fromHistory); break;
    case vtList: break;  // the verse list stands in place of the reader
    }
}

void TfmBibleView::StoreState(TViewType typ, TVolume* vol, const TVsRefArray& vsref)
{
    m_prevViewType = m_currentViewType;
    m_currentViewType = typ;
    if (m_currentVolume)
        m_prevVolume = m_currentVolume;
    m_currentVolume = vol;
    m_currentVsRef = vsref;
    m_currentChapter = GlobalUtils::chapterFromVerseIndex(vsref.first().vindex);
    m_currentBook = GlobalUtils::bookFromChapterIndex(m_currentChapter);
}

void TfmBibleView::RecordSwitchableKeys(TVolume* vol)
{
    TMemIniFile* ini = Ini();
    const QString key = SwitchAbleKeysInModuleID(vol);
    if (!ini || m_iniSection.isEmpty() || key.isEmpty())
        return;
    ini->WriteString(m_iniSection, key, vol->UserSwitchableKeysInModule);
}

void TfmBibleView::ShowNoVerses(const QString& textKey, bool html)
{
    std::unique_ptr<TRichDoc> doc = NewDocument();
    if (html)
        doc->setHtml(_rc(textKey));
    else
        doc->appendText(doc->root(), _rc(textKey), 0, 0);
    ShowDocument(std::move(doc));
}

void TfmBibleView::RecordHistory(TViewType typ, TVolume* vol, const TDisplayStart& st, bool fromHistory)
{
    m_history.Record(typ, vol, st.vsref, st.prevVsRef, st.scrollPos, fromHistory);
}

void TfmBibleView::UpdateNavigation()
{
    HistoryChanged();
    UpdateBibleNavigationActions();
}

void TfmBibleView::DisplayVerseCurrentView(int verseIndex) { DisplayVerseCurrentView(_VsRefArray(verseIndex)); }

void TfmBibleView::DisplayVerseCurrentView() { DisplayVerseCurrentView(m_currentVsRef); }

void TfmBibleView::DisplayVerseCurrentView(const TVsRefArray& vsref)
{
    switch (m_currentViewType) {
    case vtParallel: DisplayBibleVerseParallel(vsref, m_currentParVols, QString(), false); break;
    case vtInterlinear: DisplayBibleVerseInterlinear(vsref, m_currentVolume, false); break;
    case vtList:
        DisplayBibleVerse(vsref, m_prevVolume ? m_prevVolume : m_defaultVolume, false);
        break;
    case vtSingle: DisplayBibleVerse(vsref, m_currentVolume ? m_currentVolume : m_defaultVolume, false); break;
    }
}

void TfmBibleView::DisplayBibleVerse(int verseIndex, TVolume* vol) { DisplayBibleVerse(_VsRefArray(verseIndex), vol, false); }

void TfmBibleView::DisplayBibleVerse() { DisplayBibleVerse(m_currentVsRef, m_currentVolume, false); }

void TfmBibleView::DisplayBibleVerse(const TVsRefArray& vsref, TVolume* vol, bool fromHistory)
{
    TDisplayStart st;
    if (!BeginDisplay(vsref, st)) {
        UpdateNavigation();
        return;
    }
    if (!vol)
        return;
    SetTabToVolume(vol, vtSingle);
    StoreState(vtSingle, vol, st.vsref);
    TParsingHelper& PH = *m_parsingHelper;
    PH.BFO.Interlinear = false;
    PH.BFO.InterlVer = false;
    const int vi = st.vsref.first().vindex;
    const bool valid = vol->isVerseValid(vi);
    if (valid) {
        PreparePH(PH, vol, Ini(), m_iniSection);
        PH.BFO.UF = GetBibleHL();
        CheckAncientDataStatus();
    }
    RecordSwitchableKeys(vol);
    SetView(vtSingle);
    if (DeferDisplay(st, fromHistory)) {
        UpdateNavigation();
        return;
    }

    if (valid) {
        std::unique_ptr<TRichDoc> doc = NewDocument();
        m_lookupModules = GetLookupModules(vol);
        ApplyReaderBackColor();
        // A refresh renders the whole chapter: it restores a place anywhere
        // in it.
        auto steps = std::make_unique<TChapterSteps>(*doc, TVolumes{vol}, st.vsref, PH, CurrentReadingSessions());
        const bool whole = steps->BeginFilling(m_onlyRefresh ? 0 : m_beginningChars, BeginningLineChars());
        if (!m_bvColWidths.isEmpty())
            LoadBVTableColWidths(*doc, PH.BVTableItemNo, m_bvColWidths);
        // No formatting step: the reader lays the document out at its own
        // width when it takes it and again on every resize. Freeing the
        // chapter shown before (a long one takes a few milliseconds) waits
        // for the rest of this one, after its first frame.
        ShowDocument(std::move(doc), !whole);
        RecordHistory(vtSingle, vol, st, fromHistory);
        if (!m_onlyRefresh)
            SelectVerse(CurrentVerseNumber(), true, -1);
        if (!whole) {
            const bool fills = BeginningFillsReader(*steps, vi);
            m_chapterRest = std::move(steps);
            if (fills) {
                m_completeTimer->start();
            } else {
                // Too short to scroll the verse to its place: the whole
                // chapter at once, and the verse placed in it.
                CompleteChapter();
                SelectVerse(CurrentVerseNumber(), true, -1);
            }
        }
    } else {
        ShowNoVerses(u"rc_no_verses_in_bible"_s, false);
        m_history.LeaveForPageWithoutEntry(st.prevVsRef, st.scrollPos);
    }
    UpdateNavigation();
    CalculateReaderWheelStep();
}

void TfmBibleView::DisplayBibleVerseInterlinear(const TVsRefArray& vsref, TVolume* vol, bool fromHistory)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        UpdateNavigation();
        CalculateReaderWheelStep();
    });

    TDisplayStart st;
    if (!BeginDisplay(vsref, st) || !vol)
        return;
    SetTabToVolume(vol, vtInterlinear);
    StoreState(vtInterlinear, vol, st.vsref);
    TParsingHelper& PH = *m_parsingHelper;
    const int vi = st.vsref.first().vindex;
    const bool valid = vol->isVerseValid(vi);
    if (valid) {
        PreparePH(PH, vol, Ini(), m_iniSection);
        CheckAncientDataStatus();
    }
    TMemIniFile* ini = Ini();
    PH.BFO.Interlinear = true;
    PH.BFO.InterlVer = !(ini && ini->ReadBool(m_iniSection, u"dbv.interl.chapter"_s, false));
    RecordSwitchableKeys(vol);
    SetView(vtInterlinear);
    if (DeferDisplay(st, fromHistory))
        return;
    if (!valid) {
        ShowNoVerses(u"rc_no_verses_in_bible"_s, false);
        m_history.LeaveForPageWithoutEntry(st.prevVsRef, st.scrollPos);
        return;
    }
    if (PH.BFO.InterlVer) {
        PH.BFO.headerFooter = false;
        PH.BFO.showHeadings = false;
        PH.BFO.showInlineCmts = false;
        PH.BFO.showRelCmts = false;
        PH.BFO.showUserFormatting = false;
    }
    PH.BFO.InterlVerRangePlus = ini ? std::max(0, ini->ReadInteger(m_iniSection, u"dbv.interl.rng"_s, 0)) : 0;
    std::unique_ptr<TRichDoc> doc = NewDocument();
    m_lookupModules = GetLookupModules(vol);
    ApplyReaderBackColor();
    RenderChapter(*doc, vol, st.vsref, PH, CurrentReadingSessions());
    if (!m_bvColWidths.isEmpty())
        LoadBVTableColWidths(*doc, PH.BVTableItemNo, m_bvColWidths);
    // The render decides whether the stacks wrap; the reader takes the
    // choice over with the document.
    ShowDocument(std::move(doc));
    if (vol->r2l)
        ScrollReaderToRightEnd();
    RecordHistory(vtInterlinear, vol, st, fromHistory);
    if (!m_onlyRefresh) {
        // In verse-range mode the range starts in the verse's own chapter.
        SelectVerse(CurrentVerseNumber(), true, 2);
    }
}

void TfmBibleView::DisplayBibleVerseParallel(const TVsRefArray& vsref, const TVolumes& vols,
                                             const QString& SavedSetName, bool fromHistory)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        UpdateNavigation();
        CalculateReaderWheelStep();
    });

    TDisplayStart st;
    if (!BeginDisplay(vsref, st))
        return;
    m_currentParVols = vols;
    // Nothing chosen for Compare (a first start, or every chosen Bible has
    // lost its tab since): the tab compares the view's own Bibles, which is
    // what a reader pressing it expects, instead of a page saying that none
    // of the chosen Bibles holds the verse. The choice itself stays empty,
    // so it is neither saved nor kept once the view's Bibles change.
    const TVolumes shown = vols.isEmpty() ? m_vols : vols;
    if (m_compareVolsChanged)
        m_compareViewClickedVolume = nullptr;
    m_compareVolsChanged = false;
    SetTabToVolume(nullptr, vtParallel);
    m_currentValidParVols = shown;
    TParsingHelper& PH = *m_parsingHelper;
    PH.BFO.Interlinear = false;
    PH.BFO.InterlVer = false;
    TMemIniFile* ini = Ini();
    const int vi = st.vsref.first().vindex;
    if (!shown.isEmpty()) {
        if (ini && ini->ReadBool(m_iniSection, u"dbv.par.hide.vols"_s, false)) {
            m_currentValidParVols.clear();
            for (TVolume* v : shown)
                if (v->isVerseValid(std::max(vi, 1)))
                    m_currentValidParVols << v;
        }
        if (ini && ini->ReadBool(m_iniSection, BVKey::ParCompare, false))
            SetCompareBiblesAsNeeded(m_iniSection, u"dbv.par.vol.title."_s, 0, m_currentValidParVols, vi, ini);
        if (!m_currentValidParVols.isEmpty()) {
            PreparePH(PH, m_currentValidParVols.first(), ini, m_iniSection);
            CheckAncientDataStatus();
        }
    }
    for (TVolume* v : shown)
        RecordSwitchableKeys(v);
    StoreState(vtParallel, nullptr, st.vsref);
    SetView(vtParallel);

    if (m_currentValidParVols.isEmpty()) {
        if (!DeferDisplay(st, fromHistory)) {
            ShowNoVerses(u"rc_html_parallel_no_bible"_s, true);
            m_history.LeaveForPageWithoutEntry(st.prevVsRef, st.scrollPos);
        }
        return;
    }
    const bool vertical = m_keptState.parVertical;
    const QString lastSetKey = vertical ? u"dbv.parallel.last.set.ver"_s : u"dbv.parallel.last.set.hor"_s;
    const QString titles = TVolumeManager::VolumesToString(vols);
    if (ini) {
        const QString lastSet = ini->ReadString(m_iniSection, lastSetKey, QString());
        TMemIniFile* running = _getGlobalIni() ? _getGlobalIni() : ini;
        if (!lastSet.isEmpty() && running->ReadString(u"Bibles.Sets"_s, lastSet, QString()) != titles)
            ini->DeleteKey(m_iniSection, lastSetKey);
        if (!SavedSetName.isEmpty())
            ini->WriteString(m_iniSection, lastSetKey, SavedSetName);
    }
    if (!vols.isEmpty())
        (vertical ? m_parVolsVisibleVer : m_parVolsVisibleHor) = titles;
    if (DeferDisplay(st, fromHistory))
        return;
    std::unique_ptr<TRichDoc> doc = NewDocument();
    m_lookupModules = GetLookupModules(m_currentValidParVols.first());
    ApplyReaderBackColor();
    RenderChapter(*doc, m_currentValidParVols, st.vsref, PH, CurrentReadingSessions());
    const QString& widths = vertical ? m_bvColWidthsParVer : m_bvColWidthsParHor;
    if (!widths.isEmpty())
        LoadBVTableColWidths(*doc, PH.BVTableItemNo, widths);
    ShowDocument(std::move(doc));
    RecordHistory(vtParallel, nullptr, st, fromHistory);
    if (!m_onlyRefresh)
        SelectVerse(CurrentVerseNumber(), true, -1);
}

void TfmBibleView::DisplayVerseList(bool InitOnly)
{
    // The verse list holds no verses yet: the list kind shows it empty (see
    // ShowVerseList), and the kind round-trips through the saved state.
    if (InitOnly)
        return;
    // The reader stays behind the list: whole, for when it comes back.
    CompleteChapter();
    // As with every display, the Bible shown so far becomes the previous
    // one: a verse chosen from the list kind (DisplayVerseCurrentView)
    // comes in the Bible read before the list, not in the one before that.
    if (m_currentVolume)
        m_prevVolume = m_currentVolume;
    m_currentVolume = nullptr;
    m_prevViewType = m_currentViewType;
    SetTabToVolume(nullptr, vtList);
    SetView(vtList);
}

void TfmBibleView::SetView(TViewType typ)
{
    ShowVerseList(typ == vtList);
    m_prevViewType = m_currentViewType;
    m_currentViewType = typ;
    RaiseViewChanged();
}

bool TfmBibleView::NavigationBarChosen() const
{
    // The list kind hides the bar only while it shows.
    return m_navBarHiddenByList || !tlbxBible->isHidden();
}

void TfmBibleView::SetNavigationBarChosen(bool shown)
{
    if (m_verseList && !m_verseList->isHidden()) {
        // The list kind stands: the bar comes when the list goes.
        m_navBarHiddenByList = shown;
        tlbxBible->hide();
        return;
    }
    m_navBarHiddenByList = false;
    tlbxBible->setVisible(shown);
}

void TfmBibleView::ShowVerseList(bool shown)
{
    if (shown == (m_verseList && !m_verseList->isHidden()))
        return;
    if (shown)
        EnsureVerseList();
    if (shown) {
        m_navBarHiddenByList = !tlbxBible->isHidden();
        tlbxBible->hide();
        reader->hide();
        m_verseList->SetZoom(EffectivePpi());
        m_verseList->show();
        m_verseList->DisplayVerseList();
        m_verseList->Reader()->setFocus();
    } else {
        m_verseList->hide();
        if (m_navBarHiddenByList)
            tlbxBible->show();
        m_navBarHiddenByList = false;
        reader->show();
        reader->setFocus();
    }
}

// ---- The verse list ----

TfmVerseList* TfmBibleView::EnsureVerseList()
{
    if (m_verseList)
        return m_verseList;
    auto* vl = new TfmVerseList(this);
    vl->hide();
    // One zoom for the reader and the list: the list starts at the view's,
    // and a zoom in the list is the view's too (saved with the view).
    vl->SetZoom(EffectivePpi());
    vl->OnFontChange = [this](TfmVerseList*, int ppi) {
        if (ppi <= 0 || ppi == m_ppi)
            return;
        m_ppi = ppi;
        ApplyZoom(reader->document());
        CalculateReaderWheelStep();
    };
    vl->SetIni(Ini());
    vl->SetIniSection(m_iniSection);
    vl->ShowUserFormatting = GetShowUserFormatting();
    vl->InitializeWithVolumes(m_vols, m_defaultVolume);
    vl->OnActivate = [this](TfmVerseList*) { SetActive(true); };
    vl->OnShowVerse = [this](TfmVerseList*, int vindex, TVolume* vol) {
        if (vindex < 1 || vindex > VERSE_COUNT)
            return;
        bool handled = false;
        if (OnVerseLink)
            OnVerseLink(this, _BCV(vindex), vol, handled);
        if (!handled)
            DisplayBibleVerse(vindex, vol ? vol : m_defaultVolume);
    };
    vl->OnWordClick = [this](TfmVerseList*, const QString& word) {
        if (OnWordClick)
            OnWordClick(this, word);
    };
    vl->OnCloseView = [this](TfmVerseList*) {
        if (OnCloseView)
            OnCloseView(this);
    };
    vl->OnVLChangeEvent = [this](TfmVerseList*, TBCV bcv) {
        TBCV v = bcv;
        v.setSpan(0);
        const int vi = _VerseFromBCV(v);
        if (OnViewChanged && vi > 0)
            OnViewChanged(this, _VsRefArray(vi).first(), nullptr, vtList);
    };
    vl->OnReaderJump = [this](TfmVerseList*, QTextEdit* sender, QPointF pos) { readerJump(sender, pos); };
    vl->OnListChanged = [this](TfmVerseList*, TVerseListAction action, int vlid, const QString& title) {
        if (OnVerseListChanged) {
            OnVerseListChanged(this, action, vlid, title);
            return;
        }
        // Without a binding of its own the main window is still asked for
        // the other views, so that every frame on the file hears of it.
        QList<TfmBibleView*> views;
        if (OnGetAllBibleViews)
            OnGetAllBibleViews(this, views);
        for (TfmBibleView* v : views)
            if (v && v != this && v->m_verseList)
                v->m_verseList->Update(action, vlid, title);
    };
    m_layout->insertWidget(m_layout->indexOf(reader) + 1, vl, 1);
    m_verseList = vl;
    vl->DisplayVerseList(-1);
    return vl;
}

void TfmBibleView::AddVersesToList(const TBCVR& bcvr, TVolume* vol)
{
    const bool jump = _getGlobalIni() ? _getGlobalIni()->ReadBool(u"general"_s, u"jump.to.verse.list.on.add"_s, true) : true;
    EnsureVerseList();
    if (jump && m_currentViewType != vtList)
        DisplayVerseList(false);
    m_verseList->AddVerse(bcvr, vol, true);
}

void TfmBibleView::AddVersesToList(const QList<quint32>& vindexes, const TVolumes& vols)
{
    const bool jump = _getGlobalIni() ? _getGlobalIni()->ReadBool(u"general"_s, u"jump.to.verse.list.on.add"_s, true) : true;
    EnsureVerseList();
    if (jump && m_currentViewType != vtList)
        DisplayVerseList(false);
    m_verseList->AddVerse(vindexes, vols);
}

void TfmBibleView::AddCurrentVersesToList()
{
    if (m_currentViewType == vtList || !m_currentVolume || m_currentVsRef.isEmpty() ||
        m_currentVsRef.first().vindex < 1)
        return;
    TVolume* vol = m_currentVolume;
    const int vi = m_currentVsRef.first().vindex;
    const TBCVR sel = GetSelectedVerses();
    const bool jump = _getGlobalIni() ? _getGlobalIni()->ReadBool(u"general"_s, u"jump.to.verse.list.on.add"_s, true) : true;
    EnsureVerseList();
    if (jump)
        DisplayVerseList(false);
    if (sel.fBCV.isZero())
        m_verseList->AddVerse(vi, vol);
    else
        m_verseList->AddVerse(sel, vol, true);
}

void TfmBibleView::RaiseViewChanged()
{
    if (!OnViewChanged)
        return;
    OnViewChanged(this, m_currentVsRef.first(), m_currentViewType == vtParallel || m_currentViewType == vtList
                                                    ? nullptr
                                                    : m_currentVolume,
                  m_currentViewType);
}

void TfmBibleView::VolumesRearranged()
{
    auto hasTab = [this](const TVolume* v) { return TabItemFromVolume(v) >= 0; };
    if (m_currentVolume && !hasTab(m_currentVolume))
        m_currentVolume = m_defaultVolume;
    m_history.RemoveEntriesWithout(hasTab);
    m_currentParVols.removeIf([&](TVolume* v) { return !hasTab(v); });
    m_compareVolsChanged = true;
    if (m_currentViewType == vtList)
        DisplayVerseList(false);
    else
        DisplayVerseCurrentView();
}

// ---- History ----

void TfmBibleView::HistoryChanged()
{
    actBibleHistoryNext->setEnabled(m_history.CanGoNext());
    actBibleHistoryBack->setEnabled(m_history.CanGoBack());
}

void TfmBibleView::DisplayBibleHistory(const TBibleHistoryData& entry)
{
    const TBibleHistoryData e = entry;  // the display may change the list
    if (e.viewType == 1)
        DisplayBibleVerse(e.vsref, e.vol, true);
    else
        DisplayBibleVerseParallel(e.vsref, m_currentParVols, QString(), true);
    if (e.htmlPos >= 0) {
        // The place may lie past a chapter's beginning: the reader scrolls
        // the whole chapter.
        CompleteChapter();
        reader->verticalScrollBar()->setValue(e.htmlPos);
    }
}

void TfmBibleView::actBibleHistoryBackExecute()
{
    if (const TBibleHistoryData* e = m_history.Back())
        DisplayBibleHistory(*e);
    HistoryChanged();
}

void TfmBibleView::actBibleHistoryNextExecute()
{
    if (const TBibleHistoryData* e = m_history.Next())
        DisplayBibleHistory(*e);
    HistoryChanged();
}

void TfmBibleView::FillHistoryMenu(QMenu* menu, const QList<TBibleHistoryMenuItem>& items)
{
    menu->clear();
    for (const TBibleHistoryMenuItem& it : items) {
        // A Bible's short title may hold "&", which a menu would take for a
        // mnemonic.
        QAction* item = menu->addAction(QString(it.caption).replace(u'&', u"&&"_s));
        item->setData(it.index);
        item->setProperty("ImageIndex", it.imageIndex);
    }
}

void TfmBibleView::cmdBibleHistoryBackPopup()
{
    FillHistoryMenu(m_historyBackMenu, m_history.BackItems(ParallelHistoryCaption()));
}

void TfmBibleView::cmdBibleHistoryNextPopup()
{
    FillHistoryMenu(m_historyNextMenu, m_history.NextItems(ParallelHistoryCaption()));
}

void TfmBibleView::OnBibleHistoryClick(int index)
{
    if (const TBibleHistoryData* e = m_history.GoTo(index))
        DisplayBibleHistory(*e);
    HistoryChanged();
}

// ---- Settings ----

namespace {

// Of the Bibles a view holds, the one of that title (compared as the volume
// manager does); where several texts share it, the whole Bible over a part.
TVolume* HeldVolumeOfTitle(const TVolumes& held, const QString& title)
{
    TVolume* found = nullptr;
    for (TVolume* v : held)
        if (v && v->Title.compare(title, Qt::CaseInsensitive) == 0
            && (!found || (found->GetVolumeType() != ONT_Type && v->GetVolumeType() == ONT_Type)))
            found = v;
    return found;
}

// The Bible a saved view showed, named by its text file: two Bibles may share
// a Title (a whole Bible and a New Testament of one name), never a file. Null
// when no open Bible has that file.
TVolume* VolumeFromFile(const TVolumes& tabs, const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QString wanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (TVolume* v : tabs)
        if (QDir::cleanPath(QFileInfo(v->GetPath()).absoluteFilePath()) == wanted)
            return v;
    return g_volMgr ? g_volMgr->volumeFromPath(wanted) : nullptr;
}

}  // namespace

TVolume* TfmBibleView::VolumeFromTitle(const QString& title) const
{
    if (title.isEmpty())
        return nullptr;
    if (TVolume* v = HeldVolumeOfTitle(m_vols, title))
        return v;
    return g_volMgr ? g_volMgr->VolumeForTitle(title) : nullptr;
}

void TfmBibleView::LoadSettings(TMemIniFile* ini, const QString& section)
{
    assert(ini);
    m_iniSection = section;
    const TBibleViewState s = LoadBibleViewState(*ini, section, logicalDpiY(), _runDir());
    {
        // The whole state is applied before anything shows it.
        const QScopedValueRollback<bool> locked(m_refreshLocked, true);
        m_keptState = s;
        m_hlVsWithNotes = s.hlVsWithNotes;
        actGrabMode->setChecked(s.grabMode);
        actGrabModeExecute();
        m_parVolsVisibleHor = s.parVolsVisibleHor;
        m_parVolsOrderHor = s.parVolsOrderHor;
        m_parVolsVisibleVer = s.parVolsVisibleVer;
        m_parVolsOrderVer = s.parVolsOrderVer;
        const QString visible = s.parVertical ? s.parVolsVisibleVer : s.parVolsVisibleHor;
        m_currentParVols.clear();
        if (g_volMgr)
            m_currentParVols = g_volMgr->volumesFromTitles(visible, u',');
        else
            for (const QString& t : visible.split(u',', Qt::SkipEmptyParts))
                if (TVolume* v = VolumeFromTitle(t))
                    m_currentParVols << v;
        actVerseTarget->setChecked(s.verseTarget);
        m_currentBibleSet = s.currentBibleSetName;
        m_compareVolsChanged = true;
        m_biblesToolbarBackColor = s.biblesToolbarBackColor;
        ApplyBiblesToolbarBackColor();
        SetNavigationBarChosen(s.toolbarVisible);
        ApplyTabIcons();
        tlbxBiblesResize();
    }
    m_ppi = s.ppi;
    if (m_verseList)
        m_verseList->SetZoom(m_ppi);
    m_bvColWidths = s.colWidths;
    m_bvColWidthsParHor = s.colWidthsParHor;
    m_bvColWidthsParVer = s.colWidthsParVer;
    UniqueViewID = s.uniqueViewID;
    // The linked views themselves are filled in by the main window later,
    // so the check mark is taken as stored.
    actSync->setChecked(s.linkedViewsActive);
    m_backgroundStyle = s.backgroundStyle;
    FBackgroundImageFilename = s.backgroundImage;

    TVolume* def = g_volMgr && g_volMgr->DefaultVolume() ? g_volMgr->DefaultVolume() : m_defaultVolume;
    m_currentVolume = def;
    const TVsRefArray vs = _VsRefArray(s.currentVerse);
    // By the file first; a file no longer there leaves the Title.
    TVolume* vol = VolumeFromFile(m_vols, s.currentVolumePath);
    if (!vol)
        vol = VolumeFromTitle(s.currentVolume);
    if (!vol)
        vol = VolumeHolding(s.currentVerse, m_defaultVolume ? m_defaultVolume : def);
    switch (s.viewType) {
    case vtParallel: DisplayBibleVerseParallel(vs, m_currentParVols, QString(), false); break;
    case vtList:
        m_currentVsRef = vs;
        DisplayVerseList(false);
        EnsureVerseList()->DisplayVerseList(s.vlid);
        break;
    case vtInterlinear: DisplayBibleVerseInterlinear(vs, vol, false); break;
    default: DisplayBibleVerse(vs, vol, false); break;
    }
    ApplyColors();
}

TVolume* TfmBibleView::VolumeHolding(int verseIndex, TVolume* preferred) const
{
    // A view made by a layout or a first start names no Bible: it shows
    // its verse, not the page saying that the Bible lacks it.
    if (!preferred || preferred->isVerseValid(verseIndex))
        return preferred;
    const TVolumes candidates = !m_vols.isEmpty() ? m_vols : (g_volMgr ? g_volMgr->volumes() : TVolumes());
    for (TVolume* v : candidates)
        if (v && v->isVerseValid(verseIndex))
            return v;
    return preferred;
}

void TfmBibleView::SaveSettings(TMemIniFile* ini, const QString& section)
{
    const QString sec = section.isEmpty() ? m_iniSection : section;
    if (!ini || sec.isEmpty())
        return;
    TBibleViewState s = m_keptState;
    s.viewType = m_currentViewType;
    if (m_verseList) {
        s.hasVerseList = true;
        s.vlid = std::max(-1, m_verseList->VerseListID());
        s.vlGrabMode = m_verseList->GrabMode();
    }
    const bool showsOneBible = m_currentVolume && m_currentViewType != vtParallel && m_currentViewType != vtList;
    s.currentVolume = showsOneBible ? m_currentVolume->Title : QString();
    s.currentVolumePath = showsOneBible ? m_currentVolume->GetPath() : QString();
    s.currentVerse = m_currentVsRef.first().vindex;
    s.hlVsWithNotes = m_hlVsWithNotes;
    s.grabMode = actGrabMode->isChecked();
    s.parVolsVisibleHor = m_parVolsVisibleHor;
    s.parVolsOrderHor = m_parVolsOrderHor;
    s.parVolsVisibleVer = m_parVolsVisibleVer;
    s.parVolsOrderVer = m_parVolsOrderVer;
    s.biblesToolbarBackColor = m_biblesToolbarBackColor;
    s.toolbarVisible = NavigationBarChosen();
    s.uniqueViewID = UniqueViewID.isEmpty() ? NewUniqueViewID() : UniqueViewID;
    s.currentBibleSetName = m_currentBibleSet;
    s.verseTarget = actVerseTarget->isChecked();
    s.linkedViewsIds.clear();
    for (TfmBibleView* v : LinkedViews)
        s.linkedViewsIds << v->UniqueViewID;
    s.linkedViewsActive = actSync->isChecked();
    s.ppi = m_ppi;
    s.colWidths = m_bvColWidths;
    s.colWidthsParHor = m_bvColWidthsParHor;
    s.colWidthsParVer = m_bvColWidthsParVer;
    s.backgroundImage = FBackgroundImageFilename;
    s.backgroundStyle = m_backgroundStyle;
    SaveBibleViewState(s, *ini, sec, _getGlobalIni(), _runDir());
}

void TfmBibleView::LoadVolumes()
{
    TMemIniFile* ini = Ini();
    m_currentBibleSet = ini ? ini->ReadString(m_iniSection, BVKey::CurrentBibleSetName, QString()) : QString();
    const TVolumes all = g_volMgr ? g_volMgr->volumes() : m_vols;
    TVolume* def = g_volMgr ? g_volMgr->DefaultVolume() : m_defaultVolume;
    TVolumes vols;
    if (m_currentBibleSet.isEmpty()) {
        vols = all;
    } else if (m_currentBibleSet == UNSAVED_BIBLE_SET) {
        if (g_volMgr && ini)
            vols = g_volMgr->VolumesFromTitlesOrdered(ini->ReadString(m_iniSection, BVKey::VolsVisible, QString()),
                                                      ini->ReadString(m_iniSection, BVKey::VolsOrder, QString()));
    } else {
        const QString titles = ini ? ini->ReadString(u"Bibles.Sets"_s, m_currentBibleSet, QString()) : QString();
        if (titles.isEmpty() || !g_volMgr)
            vols = all;
        else
            vols = g_volMgr->volumesFromTitles(titles, u',');
    }
    if (!vols.isEmpty() && vols.first()) {
        if (!vols.contains(def))
            m_currentVolume = vols.first();
    } else {
        // A set that names no installed Bible: all Bibles, the name kept in
        // the store but not in memory.
        m_currentBibleSet.clear();
        vols = all;
        m_currentVolume = vols.contains(def) ? def : (vols.isEmpty() ? nullptr : vols.first());
    }
    InitializeWithVolumes(vols, def);
}

QString TfmBibleView::GetCurrentBibleSetDescription() const
{
    if (m_currentBibleSet.isEmpty())
        return LangText(u"rc_tabvolume_mnu_biblesets_allbibles"_s);
    if (m_currentBibleSet == UNSAVED_BIBLE_SET)
        return LangText(u"rc_bibleview_unsaved_set_desc"_s);
    return m_currentBibleSet;
}

TBibleHL* TfmBibleView::GetBibleHL() const
{
    if (!g_UserDataManager || g_UserDataManager->GetHLsCount() == 0)
        return nullptr;
    const TMemIniFile* ini = Ini();
    const QString id = ini ? ini->ReadString(m_iniSection, u"dbv.hl.id"_s, QString()) : QString();
    if (TBibleHL* hl = id.isEmpty() ? nullptr : g_UserDataManager->HLsID(id))
        return hl;
    return g_UserDataManager->GetHLs(0);
}

bool TfmBibleView::GetShowUserFormatting() const
{
    const TMemIniFile* ini = Ini();
    return !ini || ini->ReadBool(m_iniSection, u"dbv.show.fmt"_s, true);
}

void TfmBibleView::SetShowUserFormatting(bool value)
{
    if (TMemIniFile* ini = Ini(); ini && !m_iniSection.isEmpty())
        ini->WriteBool(m_iniSection, u"dbv.show.fmt"_s, value);
    // The verse list renders its entries with the same setting.
    if (m_verseList)
        m_verseList->ShowUserFormatting = value;
    if (cmdShowUserFormatting)
        cmdShowUserFormatting->setChecked(value);
    RefreshView();
}

bool TfmBibleView::CheckAndSaveVL() { return !m_verseList || m_verseList->CheckAndSaveVL(); }

void TfmBibleView::RefreshView()
{
    // The verse list has no reader of its own to refresh here.
    if (m_currentViewType == vtList)
        return;
    QScrollBar* bar = reader->verticalScrollBar();
    const int scroll = bar->value();
    // The current verse in sight stays where it stands in the viewport: new
    // options (paragraphs, fonts, headings) lay the text above it out anew,
    // so the old scroll position would show another part of the chapter.
    std::optional<qreal> verseOffset;
    if (const std::optional<qreal> y = CurrentVerseY();
        y && *y >= scroll && *y < scroll + reader->viewport()->height())
        verseOffset = *y - scroll;
    reader->setUpdatesEnabled(false);
    TRVSelection sel;
    RVGetSelectionEx(*reader, sel);
    m_refreshLocked = false;
    {
        // The reader keeps its place and selection: no verse is selected anew.
        const QScopedValueRollback<bool> onlyRefresh(m_onlyRefresh, true);
        DisplayVerseCurrentView();
    }
    RVSetSelectionEx(*reader, sel);
    // The whole document laid out and the range set, so that the old
    // position exists again.
    RvBibleUtil::ReachViewEnd(reader);
    const std::optional<qreal> y = verseOffset ? CurrentVerseY() : std::nullopt;
    bar->setValue(y ? int(std::lround(*y - *verseOffset)) : scroll);
    reader->setUpdatesEnabled(true);
}

std::optional<qreal> TfmBibleView::CurrentVerseY() const
{
    const int n = CurrentVerseNumber();
    if (n < 1 || !m_doc)
        return std::nullopt;
    const auto cp = RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(n), m_doc->root());
    return cp ? RvBibleUtil::CheckpointY(*cp) : std::nullopt;
}

void TfmBibleView::RefreshIfVolume(const TVolume* vol)
{
    if (vol && (vol == m_currentVolume || m_currentParVols.contains(vol)))
        RefreshView();
}

void TfmBibleView::RefreshIfSimilarView(const TfmBibleView* fm)
{
    if (fm && fm->m_currentViewType == m_currentViewType && fm->m_currentChapter == m_currentChapter &&
        fm->m_currentVolume == m_currentVolume)
        RefreshView();
}

void TfmBibleView::RefreshIfUsingCommentary(const TCommentary* cmt, const TBCVR& bcvr)
{
    if (!cmt)
        return;
    const TBibleFormatOptions& B = m_parsingHelper->BFO;
    const auto shown = [cmt](const TModules& mods) {
        return std::any_of(mods.begin(), mods.end(), [cmt](const TModule* m) { return m == cmt; });
    };
    if (!(B.showRelCmts && shown(B.relCmts)) && !(B.showInlineCmts && shown(B.inlineCmts)))
        return;
    // An entry for a whole chapter (verse 0) shows no mark in the text.
    if (bcvr.fvi() == 0 || bcvr.fbi() != m_currentBook || bcvr.fci() != GetChapter())
        return;
    RefreshView();
}

void TfmBibleView::ReaderCopyFormats(QMimeData& data) const
{
    // RTF and plain text of the selection; the option in [general] makes the
    // Bible copy formats the reader's too, each false key taking its format
    // away. Unicode and 8-bit text are one format here: "text/plain" is
    // UTF-8, and the clipboard offers it under the X11 text targets of both
    // kinds, so either key keeps it. Other formats of the reader (HTML) are
    // no Bible copy formats and stay.
    const TMemIniFile* ini = Ini();
    const auto option = [ini](const QString& key, bool def) {
        return ini ? ini->ReadBool(u"general"_s, key, def) : def;
    };
    const bool apply = option(u"clipboard.format.apply.to.reader"_s, false);
    const bool rtf = !apply || option(u"clipboard.format.bible.rtf"_s, true);
    const bool text = !apply || option(u"clipboard.format.bible.unicode"_s, true) ||
                      option(u"clipboard.format.bible.text"_s, true);
    data.removeFormat(u"text/plain"_s);
    if (!rtf && !text)
        return;
    // The selection as a document of its own, word stacks turned into
    // their texts (the stacks' own look may add styles: a copy of the sheet).
    TRichDoc copy(std::make_shared<TRichStyleSheet>(m_doc->styles()));
    QTextCursor(&copy).insertFragment(reader->textCursor().selection());
    Interl::FlattenSubInterlinears(copy);
    if (text)
        data.setText(copy.toPlainText());
    if (rtf) {
        const QByteArray bytes = TRtfWriter::write(copy);
        // Both names are in use for RTF on the desktop.
        data.setData(u"text/rtf"_s, bytes);
        data.setData(u"application/rtf"_s, bytes);
    }
}

void TfmBibleView::ApplyReaderBackColor()
{
    QPalette pal = reader->palette();
    pal.setColor(QPalette::Base, ToQColor(m_parsingHelper->BackColor));
    reader->setPalette(pal);
}

// ---- Linked views ----

void TfmBibleView::actSyncExecute(bool checked)
{
    if (checked && LinkedViews.isEmpty()) {
        // Nothing to follow yet: say where the views are chosen.
        actSync->setChecked(false);
        ShowMessageW(LangText(u"rc_bv_sync_choose"_s), MB_OK | MB_ICONINFORMATION, this);
    }
}

// ---- Position ----

int TfmBibleView::CurrentVerseNumber() const
{
    const int vi = m_currentVsRef.first().vindex;
    if (m_currentChapter < 1 || m_currentChapter > CHAPTER_COUNT || vi < 1)
        return 0;
    return vi - GlobalUtils::verseFromChapterIndex(m_currentChapter) + 1;
}

void TfmBibleView::SetBook(int value)
{
    if (value < 1 || value > 66)
        return;
    DisplayVerseCurrentView(GlobalUtils::verseFromBookIndex(value));
}

void TfmBibleView::SetChapter(int value)
{
    if (m_currentBook < 1 || m_currentBook > 66)
        return;
    const int ci = GlobalUtils::chapterIndexFromChapter(m_currentBook, 1) + value - 1;
    if (ci < 1 || ci > CHAPTER_COUNT)
        return;
    DisplayVerseCurrentView(GlobalUtils::verseFromChapterIndex(ci));
}

int TfmBibleView::GetChapter() const
{
    if (m_currentChapter < 1 || m_currentChapter > CHAPTER_COUNT)
        return 0;
    return GlobalUtils::chapterFromChapterIndex(m_currentChapter);
}

void TfmBibleView::SetVerse(int value)
{
    if (m_currentChapter >= 1 && m_currentChapter <= CHAPTER_COUNT) {
        const int first = GlobalUtils::verseFromChapterIndex(m_currentChapter);
        if (value >= 1 && value <= gc_VsPerCh[std::size_t(m_currentChapter)]) {
            // In place: the shown text stays. The search hits of the verse
            // left behind must not be drawn on the new one.
            TVsRef& cur = m_currentVsRef.first();
            cur.vindex = int16_t(first + value - 1);
            cur.b.clear();
            cur.e.clear();
            TMemIniFile* ini = Ini();
            if (m_currentViewType == vtInterlinear && !(ini && ini->ReadBool(m_iniSection, u"dbv.interl.chapter"_s, false)))
                DisplayBibleVerseInterlinear(m_currentVsRef, m_currentVolume, false);
            else
                SelectVerse(value, true, -1);
            UpdateNavigation();
        } else {
            const int vi = first + value - 1;
            if (vi >= 1 && vi <= VERSE_COUNT)
                DisplayVerseCurrentView(vi);
        }
    }
    RaiseViewChanged();
}

int TfmBibleView::GetVerse() const
{
    const int vi = m_currentVsRef.first().vindex;
    return vi >= 1 && vi <= VERSE_COUNT ? GlobalUtils::verseFromVerseIndex(vi) : 0;
}

void TfmBibleView::SetVerseAbsolute(int vi)
{
    if (m_currentViewType == vtList || vi < 1 || vi > VERSE_COUNT)
        return;
    if (GlobalUtils::chapterFromVerseIndex(vi) == m_currentChapter)
        SetVerse(vi - GlobalUtils::verseFromChapterIndex(m_currentChapter) + 1);
    else if (m_currentViewType == vtInterlinear)
        DisplayBibleVerseInterlinear(_VsRefArray(vi), m_currentVolume, false);
    else
        DisplayVerseCurrentView(vi);
    RaiseViewChanged();
}

// ---- Navigation commands ----

void TfmBibleView::actBiblePrevVerseExecute() { SetVerse(GetVerse() - 1); }

void TfmBibleView::actBibleNextVerseExecute() { SetVerse(GetVerse() + 1); }

void TfmBibleView::actBiblePrevChapterExecute() { SetChapter(GetChapter() - 1); }

void TfmBibleView::actBibleNextChapterExecute() { SetChapter(GetChapter() + 1); }

void TfmBibleView::actBiblePrevBookExecute() { SetBook(m_currentBook - 1); }

void TfmBibleView::actBibleNextBookExecute() { SetBook(m_currentBook + 1); }

void TfmBibleView::UpdateBibleNavigationActions()
{
    const int vi = m_currentVsRef.first().vindex;
    actBiblePrevBook->setEnabled(m_currentBook > 1);
    actBibleNextBook->setEnabled(m_currentBook < BOOK_COUNT);
    actBiblePrevChapter->setEnabled(m_currentChapter > 1);
    actBibleNextChapter->setEnabled(m_currentChapter < CHAPTER_COUNT);
    actBiblePrevVerse->setEnabled(vi > 1);
    actBibleNextVerse->setEnabled(vi < VERSE_COUNT);
}

void TfmBibleView::FillBookMenu(QMenu* menu, int first, int last, int step)
{
    menu->clear();
    if (m_currentChapter <= 0 || m_currentBook < 1 || m_currentBook > BOOK_COUNT)
        return;
    for (int b = first; b != last + step; b += step) {
        QAction* item = menu->addAction(gc_Books[b].name);
        item->setData(b);
        // As in the history drop-downs: the testament's picture.
        item->setProperty("ImageIndex", b <= 39 ? 16 : 17);
    }
}

void TfmBibleView::cmdBiblePrevBookPopup() { FillBookMenu(m_prevBookMenu, m_currentBook - 1, 1, -1); }

void TfmBibleView::cmdBibleNextBookPopup() { FillBookMenu(m_nextBookMenu, m_currentBook + 1, BOOK_COUNT, 1); }

void TfmBibleView::OnBookPrevNextClick(QAction* item)
{
    if (item && item->data().isValid())
        SetBook(item->data().toInt());
}

QToolButton* TfmBibleView::AddToolButton(QAction* action, const QString& name, QMenu* dropDown)
{
    // The toolbar makes the button itself: a command that no longer fits
    // then shows in the toolbar's overflow menu (a button added as a widget
    // could not go there; the menu showed nothing for it).
    tlbxBible->addAction(action);
    auto* button = qobject_cast<QToolButton*>(tlbxBible->widgetForAction(action));
    Q_ASSERT(button);
    button->setObjectName(name);
    if (dropDown) {
        // A menu of its own: the command's menu (its submenu in the
        // overflow menu) would make the button lose its command.
        button->setMenu(dropDown);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    return button;
}

// ---- Zoom ----

int TfmBibleView::EffectivePpi()
{
    if (m_ppi <= 0)
        m_ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    return m_ppi;
}

void TfmBibleView::ApplyZoom(QTextDocument* doc)
{
    ApplyDocumentZoom(doc, m_ppi, logicalDpiY(), m_zoomDevice);
}

void TfmBibleView::actBibleZoomInExecute()
{
    if (m_ppi < 1000)
        ZoomBy(4);
}

void TfmBibleView::actBibleZoomOutExecute()
{
    if (EffectivePpi() > 10)
        ZoomBy(-4);
}

void TfmBibleView::ZoomBy(int delta)
{
    reader->setUpdatesEnabled(false);
    m_ppi = EffectivePpi() + delta;
    ApplyZoom(reader->document());
    // In verse-range mode the interlinear range is rendered again around the
    // verse, which then stands in the middle.
    const TMemIniFile* ini = Ini();
    if (m_currentViewType == vtInterlinear && !(ini && ini->ReadBool(m_iniSection, u"dbv.interl.chapter"_s, false))) {
        RefreshView();
        SelectVerse(CurrentVerseNumber(), true, 1);
    }
    reader->setUpdatesEnabled(true);
    if (m_verseList)
        m_verseList->SetZoom(m_ppi);
    CalculateReaderWheelStep();
}

void TfmBibleView::CalculateReaderWheelStep()
{
    const double size = std::nearbyint(EffectivePpi() * 10.0 / 96.0 / 3.0);
    QFont font = reader->font();
    if (m_doc && m_doc->styles().textStyleCount() > TS_BIBLE_TEXT)
        font = m_doc->styles().textStyle(TS_BIBLE_TEXT).look.font().resolve(font);
    font.setPointSizeF(std::max(1.0, size));
    const QFontMetricsF fm(font, reader);
    m_wheelStep = int(std::nearbyint(1.5 * fm.size(Qt::TextSingleLine, u"Wq"_s).height()));
}

// ---- Other commands ----

void TfmBibleView::actNewWindowExecute()
{
    if (OnNewWindow)
        OnNewWindow(this, false, nullptr, vtSingle);
}

void TfmBibleView::actEditFootnotesExecute()
{
    const int vi = m_currentVsRef.first().vindex;
    if (vi >= 1 && OnEditFootNotes)
        OnEditFootNotes(vi);
}

// ---- Printing ----

void TfmBibleView::actBiblePrintTextExecute()
{
    // The list kind prints the verse list it shows.
    if (m_currentViewType == vtList) {
        if (m_verseList)
            m_verseList->cmdPrintClick();
        return;
    }
    CompleteChapter();
    if (!m_doc)
        return;
    // The header table prints as it is shown: its first column, which
    // holds the book and chapter, keeps its present width on the page.
    QPointer<QTextTable> header;
    QList<QTextLength> noted;
    if (const int itemNo = m_parsingHelper->BVHeaderTableItemNo; itemNo >= 0) {
        const QList<TRichItem> items = m_doc->root().items();
        if (itemNo >= items.size() || items[itemNo].kind() != TRichItemKind::Table || !items[itemNo].table())
            return;
        header = items[itemNo].table();
        const TTableColumns cols = RvBibleUtil::TableColumns(header);
        const QTextTableFormat f = header->format();
        noted = f.columnWidthConstraints();
        if (!cols.isEmpty() && cols.scale > 0) {
            QList<QTextLength> widths = noted;
            while (widths.size() < header->columns())
                widths << QTextLength();
            widths[0] = QTextLength(QTextLength::FixedLength, cols.widths[0] / cols.scale);
            QTextTableFormat fixed = f;
            fixed.setColumnWidthConstraints(widths);
            header->setFormat(fixed);
        } else {
            header.clear();  // not laid out: nothing to keep
        }
    }
    const auto putBack = qScopeGuard([&] {
        // The document may have changed meanwhile; a table that went needs
        // nothing back.
        if (!header)
            return;
        QTextTableFormat f = header->format();
        f.setColumnWidthConstraints(noted);
        header->setFormat(f);
    });

    TPrintPreview* preview = frmPrintPreview();
    const TMemIniFile* ini = Ini();
    preview->SetShowHeaderFooter(!ini || ini->ReadBool(m_iniSection, u"dbv.show.header.footer"_s, true));
    QFont font = reader->font();
    if (m_doc->styles().textStyleCount() > TS_BIBLE_TEXT)
        font = m_doc->styles().textStyle(TS_BIBLE_TEXT).look.font().resolve(font);
    preview->SetHeaderFooterFont(font);
    if (preview->DoPrintPreview(reader, false, true))
        preview->ShowModal(this);
}

// ---- Waiting for the original-language databases ----

void TfmBibleView::CheckAncientDataStatus()
{
    if (!m_parsingHelper->AncientDataNeedsCheck || FAncientDataReadyCheckTimer)
        return;
    FAncientDataReadyCheckTimer = new QTimer(this);
    FAncientDataReadyCheckTimer->setObjectName(u"FAncientDataReadyCheckTimer"_s);
    FAncientDataReadyCheckTimer->setInterval(1000);
    connect(FAncientDataReadyCheckTimer, &QTimer::timeout, this, [this] { OnAncientDataReadyCheckTimer(); });
    FAncientDataReadyCheckTimer->start();
}

void TfmBibleView::OnAncientDataReadyCheckTimer()
{
    // The databases build their word index in the background and say only
    // when asked.
    const auto services = RenderServices();
    const auto ready = [&](TOrigLng lng) {
        const bool loaded = services->WordDbLoaded && services->WordDbLoaded(lng);
        return !loaded || (services->WordDbReady && services->WordDbReady(lng));
    };
    if (!ready(TOrigLng::Hebrew) || !ready(TOrigLng::Greek))
        return;
    m_parsingHelper->AncientDataNeedsCheck = false;
    if (FAncientDataReadyCheckTimer) {
        FAncientDataReadyCheckTimer->stop();
        // This may run inside the timer's own signal.
        FAncientDataReadyCheckTimer->deleteLater();
        FAncientDataReadyCheckTimer = nullptr;
    }
    RefreshView();
}

// ---- Verse marks and selection ----

TVerseMarkState TfmBibleView::MarkState() const
{
    TVerseMarkState st;
    const int vi = m_currentVsRef.first().vindex;
    st.currentVerseIndex = vi;
    st.currentVerseNumber = CurrentVerseNumber();
    if (vi >= 1 && vi <= VERSE_COUNT)
        st.currentBCV = _BCV(vi);
    st.hoverVerse = m_currentHoverVerse;
    const TParsingHelper& PH = *m_parsingHelper;
    st.interlinear = PH.BFO.Interlinear;
    st.parallel = m_currentViewType == vtParallel;
    // The marks follow the layout the text was rendered in: a view without
    // the key is rendered verse by verse, whatever the options page would
    // show for it.
    st.paraMode = PH.BFO.paragraphMode;
    if (const TMemIniFile* ini = Ini()) {
        st.showParas = ini->ReadBool(m_iniSection, u"dbv.paras"_s, true);
        st.parasOnlyInParaMode = ini->ReadBool(m_iniSection, u"dbv.paras.para"_s, true);
    }
    st.grabMode = actGrabMode->isChecked();
    st.noHighlightInGrabMode = PH.BFO.noHighlightInGrabMode;
    st.backColor = PH.BackColor;
    st.darkBackground = PH.DarkBackground;
    st.textColor = PH.BFO.defClr;
    st.percLight = FCurVersePercHighlight1;
    st.percDark = FCurVersePercHighlight2;
    st.ownColor = FCurVerseHighlightColor;
    st.backgroundPicture = m_backgroundStyle != bgNone && !FBackgroundImageFilename.isEmpty();
    return st;
}

void TfmBibleView::ScrollReaderTo(qreal y) { RvBibleUtil::ScrollViewTo(reader, y); }

void TfmBibleView::SelectVerse(int verseNumber, bool scrollAlso, int forcePosition)
{
    // The verse may lie past a chapter's beginning.
    CompleteChapter();
    if (verseNumber <= 0)
        return;
    int position = forcePosition;
    if (position == -1) {
        const TMemIniFile* ini = Ini();
        position = ini ? ini->ReadInteger(m_iniSection, u"dbv.verse.in.view"_s, 1) : 1;
    }
    if (scrollAlso && position > 0 && verseNumber > 1) {
        const auto cp = RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(verseNumber), m_doc->root());
        if (cp) {
            if (cp->itemNo >= cp->part.itemCount())
                return;  // at the end of its part, on no item: nothing to show
            qreal y = RvBibleUtil::CheckpointY(*cp).value_or(0);
            qreal y1 = 0;
            if (const auto next = RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(verseNumber + 1),
                                                                       m_doc->root()))
                y1 = RvBibleUtil::CheckpointY(*next).value_or(0);
            const int h = reader->viewport()->height();
            // No floating parallel header in this frame: nothing covers the
            // reader's top.
            const qreal headerHeight = 0;
            QScrollBar* bar = reader->verticalScrollBar();
            switch (position) {
            case 1:
                if (y1 > 0 && y1 - y < h)
                    y = y + int(y1 - y) / 2 - h / 2;
                ScrollReaderTo(y - headerHeight);
                break;
            case 2: ScrollReaderTo(y - headerHeight); break;
            default: {
                y -= headerHeight;
                if (y < bar->value())
                    ScrollReaderTo(y);
                if (y1 <= 0) {
                    RvBibleUtil::ReachViewEnd(reader);
                    bar->setValue(bar->maximum());  // the last verse: to the end
                    break;
                }
                // Paragraph mode keeps two lines of the text after the
                // verse in sight. The test and the target take the same
                // margin: otherwise a verse already in sight scrolls the
                // view again at each move in the verse-per-line layout.
                const int margin = m_parsingHelper->BFO.paragraphMode ? 2 * reader->fontMetrics().height() : 0;
                if (bar->value() + h < y1 + margin)
                    ScrollReaderTo(std::min(y1 - h + margin, y));
                break;
            }
            }
        }
    } else if (scrollAlso && position > 0 && verseNumber == 1) {
        reader->verticalScrollBar()->setValue(0);  // chapter headings show
    }
    m_marks->Sync();
    reader->viewport()->update();
}

void TfmBibleView::ReSelectVerse() { SelectVerse(GetVerse() > 0 ? CurrentVerseNumber() : 0, true, -1); }

int TfmBibleView::GetVerseNumber(const TRichPart* rvd, int itemNo) const
{
    return VerseMarks::VerseNumberOfItem(rvd ? *rvd : m_doc->root(), itemNo);
}

int TfmBibleView::GetVerseNumber(qreal x, qreal y, const QTextEdit* sender) const
{
    if (!sender)
        sender = reader;
    // A point may lie below a chapter's beginning: the verse is found in the
    // whole chapter, which shows the same lines in the same places.
    if (sender == reader && m_chapterRest)
        const_cast<TfmBibleView*>(this)->CompleteChapter();
    QTextDocument* doc = sender->document();
    const int pos = doc->documentLayout()->hitTest(QPointF(x, y), Qt::FuzzyHit);
    if (pos < 0)
        return 0;
    if (sender == reader)
        if (const TVerseMarkIndex* index = m_marks->Index()) {
            const TVerseMarkRun* run = index->runAt(pos);
            return run ? run->verseNo : 0;
        }
    const TRichDoc* rich = TRichDoc::of(doc);
    if (!rich)
        return 0;
    const auto at = VerseMarks::ItemAtPosition(*rich, pos);
    return at ? VerseMarks::VerseNumberOfItem(at->first, at->second) : 0;
}

TBCV TfmBibleView::GetItemBCV(const TRichPart* rvd, int itemNo) const
{
    return VerseMarks::ItemBCV(rvd ? *rvd : m_doc->root(), itemNo);
}

TVolume* TfmBibleView::ExtractVolumeFromURL(const QString& url, TVolume* DefaultVolume) const
{
    const QString title = VerseMarks::ModIdOfTag(url);
    if (title.isEmpty())
        return DefaultVolume;
    // The Bible the view holds first: the column's own, then a tab's.
    TVolume* vol = DefaultVolume && DefaultVolume->Title.compare(title, Qt::CaseInsensitive) == 0 ? DefaultVolume
                                                                                                 : nullptr;
    if (!vol)
        vol = HeldVolumeOfTitle(m_currentParVols, title);
    if (!vol)
        vol = HeldVolumeOfTitle(m_vols, title);
    if (!vol && g_volMgr)
        vol = g_volMgr->VolumeForTitle(title);
    return vol ? vol : DefaultVolume;
}

bool TfmBibleView::SelectionExists() const { return reader && reader->textCursor().hasSelection(); }

TBCVR TfmBibleView::GetSelectedVerses() const
{
    const int vi = m_currentVsRef.first().vindex;
    TBCVR result = vi >= 1 && vi <= VERSE_COUNT ? _BCVR(vi) : TBCVR{};
    if (!SelectionExists())
        return result;
    const TVerseMarkIndex* index = m_marks->Index();
    if (!index)
        return result;
    const auto& runs = index->runs();
    const QTextCursor sel = reader->textCursor();
    auto take = [&result](TBCV bcv) {
        if (bcv.isZero())
            return;
        if (result.fBCV.isZero())
            result.fBCV = bcv;
        result.tBCV = bcv;
    };
    // The item of the document itself (not of a cell) at a position.
    auto rootItemAt = [&runs](int pos) {
        int item = -1;
        for (const TVerseMarkRun& r : runs) {
            if (r.pos > pos)
                break;
            if (!r.cellOf)
                item = r.itemNo;
        }
        return item;
    };
    const int tableItem = m_parsingHelper->BVTableItemNo;
    if (tableItem < 0) {
        int s = sel.anchor(), e = sel.position();
        if (e < s) {
            std::swap(s, e);
            result.fBCV = {};
        }
        const int first = std::max(0, rootItemAt(s)), last = rootItemAt(e);
        for (const TVerseMarkRun& r : runs)
            if (!r.cellOf && r.itemNo >= first && r.itemNo <= last)
                take(r.bcv);
        return result;
    }
    const auto tableRun = std::find_if(runs.begin(), runs.end(), [tableItem](const TVerseMarkRun& r) {
        return !r.cellOf && r.itemNo == tableItem;
    });
    if (tableRun == runs.end() || !tableRun->table)
        return result;
    QTextTable* table = tableRun->table;
    result.fBCV = {};
    const int s = sel.selectionStart(), e = sel.selectionEnd();
    if (s <= tableRun->pos && e >= tableRun->pos + tableRun->len) {
        // The whole table: the whole chapter.
        if (m_currentChapter >= 1 && m_currentChapter <= CHAPTER_COUNT) {
            const int first = GlobalUtils::verseFromChapterIndex(m_currentChapter);
            return _BCVR(first, first + gc_VsPerCh[std::size_t(m_currentChapter)] - 1);
        }
        return result;
    }
    // The cells selected as a whole: a rectangle of cells, or every cell a
    // selection from before the table reaches into.
    auto selected = [&](int row, int column) {
        if (sel.hasComplexSelection() && sel.currentTable() == table) {
            int r0, nr, c0, nc;
            sel.selectedTableCells(&r0, &nr, &c0, &nc);
            return row >= r0 && row < r0 + nr && column >= c0 && column < c0 + nc;
        }
        if (s > tableRun->pos)
            return false;  // inside one cell: no cell is selected as a whole
        const QTextTableCell cell = table->cellAt(row, column);
        return cell.firstPosition() <= e;
    };
    for (int row = 0; row < table->rows(); ++row)
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (cell.row() != row || cell.column() != column || !selected(row, column))
                continue;  // merged away, or not selected
            for (const TVerseMarkRun& r : runs)
                if (r.cellOf == table && r.row == row && r.column == column && !r.bcv.isZero()) {
                    take(r.bcv);
                    break;
                }
        }
    return result;
}

void TfmBibleView::SetCurrentHoverVerse(int verseNumber)
{
    if (m_currentHoverVerse == verseNumber)
        return;
    m_currentHoverVerse = verseNumber;
    reader->viewport()->update();
}

namespace {

// How far an editor's text is scrolled: a viewport point plus this is the
// document point under it.
QPointF ScrollOffset(const QTextEdit* e)
{
    return QPointF(e->horizontalScrollBar()->value(), e->verticalScrollBar()->value());
}

// Neither column gets narrower than this (layout pixels) by a drag.
constexpr qreal kMinColumnWidth = 16;

}  // namespace

bool TfmBibleView::readerRVMouseDown(QTextEdit* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                     QPointF pos)
{
    if (!sender)
        sender = reader;
    FsendReader = sender;
    m_pressTaken = false;
    const QPointF at = pos - ScrollOffset(sender);
    if (button == Qt::LeftButton && sender == reader) {
        // On a border between two columns of the Bible table that column is
        // resized; the hand tool does not drag the text meanwhile.
        const int border = ColumnBorderAt(pos);
        if (border >= 0) {
            QTextTable* table = BibleTable();
            m_columnDrag = TColumnDrag{table, border, pos.x(), RvBibleUtil::TableColumns(table)};
            reader->viewport()->setCursor(Qt::SplitHCursor);
            m_pressTaken = true;
        }
    }
    if (button == Qt::LeftButton && actGrabMode->isChecked() && !m_columnDrag) {
        // An interlinear verse range that does not wrap is one long line:
        // it is dragged sideways.
        const TMemIniFile* ini = Ini();
        FMouseDown = true;
        FMouseDownHorizontal = m_currentViewType == vtInterlinear &&
                               !(ini && ini->ReadBool(m_iniSection, u"dbv.interl.wordwrap"_s, false));
        FMouseDownPoint = FMouseDownHorizontal ? QPoint(sender->horizontalScrollBar()->value(), qRound(at.x()))
                                               : QPoint(sender->verticalScrollBar()->value(), qRound(at.y()));
        sender->viewport()->setCursor(Qt::ClosedHandCursor);
        m_pressTaken = true;
    }
    const int verse = GetVerseNumber(pos.x(), pos.y(), sender);
    if (button != Qt::LeftButton)
        return m_pressTaken;
    if (verse > 0 && m_currentChapter >= 1 && m_currentChapter <= CHAPTER_COUNT) {
        const int vi = GlobalUtils::verseFromChapterIndex(m_currentChapter) + verse - 1;
        if (vi >= 1 && vi <= VERSE_COUNT) {
            TVsRef& cur = m_currentVsRef.first();
            cur.vindex = int16_t(vi);
            cur.b.clear();
            cur.e.clear();
        }
    }
    SelectVerse(verse, false, -1);
    if ((shift & (Qt::ControlModifier | Qt::ShiftModifier)) == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // The link is followed at once, whatever the press would do else.
        const QString link = sender->anchorAt(at.toPoint());
        if (!link.isEmpty()) {
            sender->setTextCursor(sender->cursorForPosition(at.toPoint()));
            m_linkPos = pos;
            // The link event a click on the link raises itself.
            if (auto* browser = qobject_cast<QTextBrowser*>(sender))
                Q_EMIT browser->anchorClicked(QUrl(link));
            m_pressTaken = true;
            return true;
        }
    }
    m_compareViewClickedVolume = nullptr;
    if (m_currentViewType == vtParallel && sender == reader) {
        const int hit = reader->document()->documentLayout()->hitTest(pos, Qt::FuzzyHit);
        if (const TVerseMarkIndex* index = m_marks->Index())
            if (const TVerseMarkRun* run = index->runAt(hit))
                m_compareViewClickedVolume = ExtractVolumeFromURL(run->tag, nullptr);
    }
    return m_pressTaken;
}

bool TfmBibleView::readerMouseMove(QTextEdit* sender, Qt::MouseButtons buttons, Qt::KeyboardModifiers shift,
                                   QPointF pos)
{
    Q_UNUSED(shift);
    if (!sender)
        sender = reader;
    FsendReader = sender;
    if (m_columnDrag) {
        if (buttons & Qt::LeftButton)
            DragColumnBorder(pos.x());
        return true;
    }
    bool taken = false;
    if (FMouseDown && actGrabMode->isChecked()) {
        const QPointF at = pos - ScrollOffset(sender);
        QScrollBar* bar = FMouseDownHorizontal ? sender->horizontalScrollBar() : sender->verticalScrollBar();
        const int moved = qRound(FMouseDownHorizontal ? at.x() : at.y()) - FMouseDownPoint.y();
        const int to = std::clamp(FMouseDownPoint.x() - moved, 0, std::max(0, bar->maximum()));
        if (to != bar->value())
            bar->setValue(to);
        sender->viewport()->setCursor(Qt::ClosedHandCursor);
        taken = true;
    }
    const int verse = GetVerseNumber(pos.x(), pos.y(), sender);
    if (verse > 0 && verse != m_currentHoverVerse)
        SetCurrentHoverVerse(verse);
    if (!taken && sender == reader && buttons == Qt::NoButton) {
        // A column border shows that it can be dragged.
        const bool onBorder = ColumnBorderAt(pos) >= 0;
        if (onBorder != m_onColumnBorder) {
            m_onColumnBorder = onBorder;
            if (onBorder)
                reader->viewport()->setCursor(Qt::SplitHCursor);
            else
                RestoreReaderCursor();
        }
    }
    if (!taken && buttons == Qt::NoButton)
        HoverMove(sender, pos);
    return taken;
}

bool TfmBibleView::readerRVMouseUp(QTextEdit* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                   QPointF pos)
{
    Q_UNUSED(shift);
    if (!sender)
        sender = reader;
    FsendReader = sender;
    const bool taken = std::exchange(m_pressTaken, false);
    if (actGrabMode->isChecked()) {
        FMouseDown = false;
        RestoreReaderCursor();
    }
    if (m_columnDrag) {
        // The widths come back at every display of this kind, and with the
        // view's settings after a restart.
        m_columnDrag.reset();
        const QString widths = SaveBVTableColWidths(*m_doc, m_parsingHelper->BVTableItemNo);
        // Dragged in pixels, kept as the shares they make: the table goes on
        // following the reader's width.
        LoadBVTableColWidths(*m_doc, m_parsingHelper->BVTableItemNo, widths);
        if (m_currentViewType == vtParallel)
            (m_keptState.parVertical ? m_bvColWidthsParVer : m_bvColWidthsParHor) = widths;
        else
            m_bvColWidths = widths;
        m_onColumnBorder = false;
        RestoreReaderCursor();
    }
    // The right button's release opens the context menu.
    if (button == Qt::LeftButton) {
        // The press made the clicked verse current and moved the marks; the
        // release tells the main window, so that the caption, the status
        // bar, the reference box and the linked views follow.
        RaiseViewChanged();
    }
    m_linkPos = pos;
    if (button != Qt::RightButton && !taken)
        ReaderWordClick(sender, pos);
    return taken;
}

void TfmBibleView::readerExit()
{
    SetCurrentHoverVerse(0);
    if (std::exchange(m_onColumnBorder, false))
        RestoreReaderCursor();
    // A pointer that comes back to the very point it left is a new rest
    // over the link there, not the same move.
    ForgetLinkHoverPoint();
}

void TfmBibleView::actGrabModeExecute()
{
    const bool on = actGrabMode->isChecked();
    Qt::TextInteractionFlags flags = reader->textInteractionFlags();
    if (on) {
        flags &= ~Qt::TextSelectableByMouse;
        QTextCursor c = reader->textCursor();
        if (c.hasSelection()) {
            c.setPosition(c.selectionStart());
            reader->setTextCursor(c);
        }
    } else {
        flags |= Qt::TextSelectableByMouse;
        FMouseDown = false;
    }
    reader->setTextInteractionFlags(flags);
    RestoreReaderCursor();
    // The marks may be hidden while the hand tool is on.
    reader->viewport()->update();
}

void TfmBibleView::RestoreReaderCursor()
{
    reader->viewport()->setCursor(actGrabMode->isChecked() ? QCursor(Qt::OpenHandCursor) : m_readerCursor);
}

QTextTable* TfmBibleView::BibleTable() const
{
    const int itemNo = m_parsingHelper->BVTableItemNo;
    const TVerseMarkIndex* index = itemNo >= 0 ? m_marks->Index() : nullptr;
    if (!index)
        return nullptr;
    for (const TVerseMarkRun& r : index->runs())
        if (!r.cellOf && r.itemNo == itemNo)
            return r.table;
    return nullptr;
}

void TfmBibleView::UpdateFlashHeader()
{
    // The constructor shows an empty page before the view is complete.
    if (!m_flashHeader || !m_parsingHelper || !tlbxBibles)
        return;
    const TParsingHelper& PH = *m_parsingHelper;
    const bool parallel = m_currentViewType == vtParallel;
    const int cmts = PH.BFO.showInlineCmts ? int(PH.BFO.inlineCmts.size()) : 0;
    TFlashHeaderState st;
    st.parallel = parallel;
    st.showHeaderInParallel = PH.ShowHeaderInParallel;
    st.multiVertical = PH.MultiVertical;
    st.validParVols = int(m_currentValidParVols.size());
    st.showHeaderWithCmts = PH.ShowHeaderWithCmts;
    st.inlineCmtsAfter = PH.BFO.inlineCmtsAfter;
    st.inlineCmts = cmts;
    const bool visible = (parallel || m_currentViewType == vtSingle) && FlashHeaderVisible(st);
    m_flashHeader->setVisible(visible);
    // The header lies over the top of the reader: the page starts below it,
    // so that the first line (the chapter's title) is not hidden under it.
    // The document shown, or about to be.
    QTextDocument* shown = m_doc ? static_cast<QTextDocument*>(m_doc) : reader->document();
    const auto startBelowHeader = [shown](int extra) {
        QTextDocument* doc = shown;
        QTextFrameFormat ff = doc->rootFrame()->frameFormat();
        if (ff.topMargin() != doc->documentMargin() + extra) {
            ff.setTopMargin(doc->documentMargin() + extra);
            doc->rootFrame()->setFrameFormat(ff);
        }
    };
    if (!visible) {
        startBelowHeader(0);
        return;
    }
    QStringList bibles, abbrevs;
    if (parallel) {
        for (const TVolume* v : std::as_const(m_currentValidParVols))
            bibles << v->Description;
    } else if (m_currentVolume) {
        bibles << m_currentVolume->Description;
    }
    for (int i = 0; i < cmts; ++i)
        abbrevs << (PH.BFO.inlineCmts[i] ? PH.BFO.inlineCmts[i]->Abbrev() : QString());
    m_flashHeader->SetContent(FlashHeaderTitles(parallel, bibles, abbrevs), PH.BackColor, PH.BFO.defClr,
                              tlbxBibles->font().family());
    startBelowHeader(m_flashHeader->StripHeight());
    m_flashHeader->raise();
    // The columns are known once the reader has laid the table out; the
    // header follows every later layout too (a column dragged wider).
    if (QAbstractTextDocumentLayout* layout = shown->documentLayout())
        connect(layout, &QAbstractTextDocumentLayout::update, m_flashHeader, &TFlashHeader::DoPosition,
                Qt::UniqueConnection);
    QMetaObject::invokeMethod(m_flashHeader, &TFlashHeader::DoPosition, Qt::QueuedConnection);
}

int TfmBibleView::ColumnBorderAt(QPointF pos) const
{
    QTextTable* table = BibleTable();
    if (!table)
        return -1;
    const TTableColumns cols = RvBibleUtil::TableColumns(table);
    if (cols.isEmpty() || pos.y() < cols.top || pos.y() > cols.bottom)
        return -1;
    for (int k = 0; k + 1 < cols.widths.size(); ++k) {
        // The gap between the two columns, and a little more where it is
        // narrow, so that a thin border can be caught.
        const qreal gap = cols.lefts[k + 1] - cols.lefts[k] - cols.widths[k];
        if (std::abs(pos.x() - cols.border(k)) <= std::max<qreal>(3, gap / 2))
            return k;
    }
    return -1;
}

void TfmBibleView::DragColumnBorder(qreal x)
{
    const TColumnDrag& d = *m_columnDrag;
    if (!d.table || d.start.isEmpty())
        return;
    // Only the two columns beside the border change; every column gets a
    // fixed width, so that the others stay where they are.
    const int k = d.border;
    const qreal lo = kMinColumnWidth - d.start.widths[k], hi = d.start.widths[k + 1] - kMinColumnWidth;
    const qreal dx = lo > hi ? 0 : std::clamp(x - d.startX, lo, hi);
    QList<int> widths;
    for (int c = 0; c < d.start.widths.size(); ++c) {
        qreal w = d.start.widths[c];
        if (c == k)
            w += dx;
        else if (c == k + 1)
            w -= dx;
        widths << std::max(1, qRound(w / d.start.scale));
    }
    RvBibleUtil::SetTableColumnWidths(d.table, widths);
}

TModules TfmBibleView::GetLookupModules(const TVolume* vol) const
{
    const TMemIniFile* ini = Ini();
    if (!ini || !ini->ReadBool(m_iniSection, u"dbv.lookup"_s, false))
        return {};
    const QString all = u"_all_volumes_"_s;
    QString prefix = !vol || ini->ReadBool(m_iniSection, u"dbv.lookup.same"_s, true) ? all : vol->Title;
    for (;;) {
        TModules result;
        for (int n = 1;; ++n) {
            const QString key = u"dbv.lookup.mods.%1"_s.arg(n);
            if (!ini->ValueExists(m_iniSection, key))
                break;
            const QString value = ini->ReadString(m_iniSection, key, QString());
            const QStringList parts = value.split(u'|');
            if (parts.size() < 2 || parts.first() != prefix)
                continue;
            // An empty list names no dictionary (the module manager would
            // take it for every module).
            const QString list = value.mid(prefix.size() + 1);
            if (!list.isEmpty() && gModules)
                result = gModules->GetModules(list, mtNone, u'|');
            break;
        }
        if (!result.isEmpty() || prefix == all)
            return result;
        prefix = all;
    }
}

void TfmBibleView::ScrollReaderToRightEnd()
{
    reader->document()->size();  // laid out, so that the scroll range is the text's
    QScrollBar* bar = reader->horizontalScrollBar();
    bar->setValue(bar->maximum());
}

void TfmBibleView::readerResize()
{
    if (m_currentVsRef.first().vindex >= 1 && !BibleViewMuteSelectVerseOnResize)
        SelectVerse(CurrentVerseNumber(), true, -1);
}

namespace {

// Input or a change by which the reader would show, select or hand on more
// than a chapter's beginning holds: input to the reader, its viewport or
// its scroll bars, and a new size of the reader (the lines take new turns).
bool ReachesPastTheBeginning(const QObject* watched, const QTextEdit* reader, const QEvent* event)
{
    if (watched != reader && watched != reader->viewport() && watched != reader->verticalScrollBar() &&
        watched != reader->horizontalScrollBar())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
        return true;
    case QEvent::Resize:
        return watched == reader;
    default:
        return false;
    }
}

}  // namespace

bool TfmBibleView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_chapterRest && ReachesPastTheBeginning(watched, reader, event))
        CompleteChapter();
    if (watched == tlbxBibles && event->type() == QEvent::ContextMenu) {
        tlbxBiblesMouseUp(static_cast<QContextMenuEvent*>(event)->pos());
        return true;
    }
    if (ReaderInputEvent(watched, event))
        return true;
    if (watched == reader && event->type() == QEvent::Resize) {
        if (m_flashHeader->isVisible())
            QMetaObject::invokeMethod(m_flashHeader, &TFlashHeader::DoPosition, Qt::QueuedConnection);
        // This filter sees the new size before the reader lays its text out
        // for it: the verse is brought into view once the reader has (a
        // verse found in the old layout would be far off after a change of
        // width). The mute applies as it stands now.
        if (!BibleViewMuteSelectVerseOnResize)
            QMetaObject::invokeMethod(this, [this] { readerResize(); }, Qt::QueuedConnection);
    } else if (watched == reader->viewport() && event->type() == QEvent::Wheel) {
        // The wheel scrolls by the view's wheel step, which follows the zoom.
        const auto* we = static_cast<QWheelEvent*>(event);
        const int dy = we->angleDelta().y();
        if (dy != 0 && readerMouseWheel(we->modifiers(), dy))
            return true;
        if (dy != 0 && m_wheelStep > 0 && !(we->modifiers() & Qt::ControlModifier)) {
            QScrollBar* bar = reader->verticalScrollBar();
            bar->setValue(bar->value() - int(std::lround(dy / 120.0 * m_wheelStep * ReaderScrollUnit)));
            return true;
        }
    } else if (watched == reader->viewport() &&
               (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                event->type() == QEvent::MouseButtonRelease)) {
        // What the view takes for itself (dragging, resizing a column,
        // following a link at once) the editor does not see.
        const auto* me = static_cast<QMouseEvent*>(event);
        const QPointF docPos = me->position() + ScrollOffset(reader);
        bool taken = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: taken = readerRVMouseDown(reader, me->button(), me->modifiers(), docPos); break;
        case QEvent::MouseMove: taken = readerMouseMove(reader, me->buttons(), me->modifiers(), docPos); break;
        default: taken = readerRVMouseUp(reader, me->button(), me->modifiers(), docPos); break;
        }
        if (taken)
            return true;
    } else if (watched == reader->viewport() && event->type() == QEvent::Leave) {
        readerExit();
    }
    return QWidget::eventFilter(watched, event);
}
