#pragma once
// The module bar of a book view: three fixed items (the options menu, the
// rows switch and the module search box), then one item per module tab or
// folder of the view's tab layout.
//
// Every tab and folder is a QAction; a top-level one is shown by a tool
// button, a folder's children are items of its drop-down menu (sub-menus
// for folders inside folders). Checked marks the current tab and the
// folders that hold it.
//
// Two modes. Wrapping: the items flow into as many rows as the width needs
// (the bar's height follows its width). One row: what does not fit is
// hidden and listed in the chevron "»" at the row's end; the item with
// display priority (the current tab's top-level item) is always shown, the
// items after the fixed ones giving way to it from the end of the row.
//
// User-interface thread only.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class TVerseSelectEdit;
class QMenu;
class QToolButton;
class TModule;

// Painting of a module tab (the marks come from the view's marking
// thread: 0 none, 1 exact, 2 after re-orienting diacritics, 3 fuzzy).
// The caption colour of a module kind (0 book .. 4 reading plan; others
// invalid): the normal colour on a light skin (dark text), else the light
// one.
QColor TabCaptionColor(int kind, bool darkText);
// The glow's colour (red, green, blue of the ARGB setting) and opacity for
// a mark, from [general] "bkv.highlight.*" (read once per run).
QColor TabGlowColor(int mark, bool lightSkin);
int TabGlowAlpha(int mark);
// The glow of a tab of that size: a blurred ellipse as the alpha of the
// colour, scaled by the opacity.
QImage TabGlowImage(QSize size, const QColor& color, int opacity);

class TModuleBar : public QWidget {
    Q_OBJECT
public:
    explicit TModuleBar(QWidget* parent = nullptr);
    ~TModuleBar() override;

    QToolButton* cmdOptions = nullptr;
    QMenu* cmdOptionsMenu = nullptr;
    QToolButton* cmdTabsInMultipleRows = nullptr;
    // The module box: narrow with its button while it rests, wider while
    // the reader types in it (the bar follows its width).
    TVerseSelectEdit* edtVol = nullptr;
    QToolButton* Chevron() const { return FChevron; }
    // The mark of a module's tab (0 none); unset: no marks.
    std::function<int(TModule* md)> MarkOf;
    // Whether marked tabs glow (the dot is drawn either way).
    std::function<bool()> HighlightMarks;
    // The hint of a tab or folder, asked each time the mouse rests on it
    // (empty: none); unset: the item's own tooltip.
    std::function<QString(QAction* item)> HintOf;
    QString ItemHint(QAction* item) const;

    // ---- Items ----
    // Every item after the fixed ones goes.
    void ClearItems();
    // A top-level item (folder null) or one inside a folder's menu. A
    // folder's action carries a menu.
    QAction* AddTab(QAction* folder, const QString& caption, TModule* md, bool bold, bool hidden);
    QAction* AddFolder(QAction* folder, const QString& caption);
    // The top-level items in order.
    const QList<QAction*>& TopItems() const { return FTop; }
    // Every item, depth first (an item, then its children).
    QList<QAction*> AllItems() const;
    static TModule* ModuleOf(const QAction* item);
    // The picture of a module's tab: 0 a user module, 1 a devotional, -1
    // none. A tab with a picture shows it beside its caption.
    static int TabImageIndex(TModule* md);
    static QAction* FolderOf(const QAction* item);
    QToolButton* ButtonOf(const QAction* topItem) const;

    // ---- Modes ----
    bool Wrap() const { return FWrap; }
    void SetWrap(bool wrap);
    // The top-level item that is always shown in one-row mode.
    void SetPriority(QAction* topItem);
    // Places the items again (after a fixed item changed its width).
    void Rearrange();
    QAction* Priority() const { return FPriority; }
    // Top-level items hidden in one-row mode (listed by the chevron).
    QList<QAction*> HiddenItems() const { return FHidden; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void TabClicked(QAction* item);
    // Any mouse press on the bar: the top-level item under the mouse (null
    // over no item), the button and the global position.
    void ItemMouseDown(QAction* item, Qt::MouseButton button, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int Arrange(int width, bool apply);
    void FillChevronMenu();

    QList<QAction*> FTop;
    QList<QToolButton*> FButtons;
    QList<QAction*> FHidden;
    QToolButton* FChevron = nullptr;
    QPointer<QAction> FPriority;
    bool FWrap = false;
};
