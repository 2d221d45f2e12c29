#pragma once
// The Bible tree: a dockable navigation frame with the books at the top
// level, their chapters below them and the verses below the chapters.
//
// The tree is virtual: TBibleTreeModel makes no node objects at all. Every
// node is named by its TBCV (book; book and chapter; book, chapter and
// verse), which is also the node's internal id, so a parent, a row or a
// child count is computed from the versification when the view asks for it.
// Only what the view has expanded is ever looked at, so the 1189 chapters and
// 31102 verses cost nothing until the reader opens them. Changing the
// testament coverage resets the model, which drops every expanded node.
//
// What the tree offers:
//   * Enter on the focused node, a left click on a node's text and a cell of
//     the right-click grid raise OnShowBCV with the node's place (book nodes
//     carry chapter and verse 0, chapter nodes verse 0);
//   * a right click on a book or chapter node opens a grid of its chapters
//     or verses;
//   * hovering a verse shows its text in the shared tip window;
//   * chapters and verses can be dragged: the drag carries the reference
//     text and, under BibleTreeVersesMime, the verses with the tree's Bible;
//   * book names in the long or short form, optionally numbered with a
//     format of the reader's, Greek numerals beside chapter numbers, and
//     either custom colours or those of the skin.
//
// The main window owns the frame, binds OnShowBCV, gives it the coverage and
// the Bible of the active Bible view and may give the tree control an image
// list. User-interface thread only.

#include "qvColors.h"
#include "qvVersification.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QMimeData;
class QWidgetAction;
class TfmBibleTree;
class TVolume;

// The program's own drag format of verses: UTF-8 lines, the first the
// title of the Bible the verses come from, then one line per entry
// "<global verse index>,<further verses>" (0 further verses for one verse).
inline constexpr char BibleTreeVersesMime[] = "application/x-quorvel-verses";

// The model behind the tree: books of one testament coverage, their chapters
// and verses, all computed on demand.
class TBibleTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The place of a node, for QTreeView users: Qt::UserRole gives TBCV::val.
    static constexpr int BCVRole = Qt::UserRole;
    // The node's level: 0 book, 1 chapter, 2 verse.
    static constexpr int LevelRole = Qt::UserRole + 1;

    explicit TBibleTreeModel(TfmBibleTree* tree);

    // Starts over with the books of that coverage.
    void Reset(TVolumeType coverage);
    TVolumeType Coverage() const { return FCoverage; }
    // False until the first Reset: the tree starts without books.
    bool Loaded() const { return FLoaded; }
    // Every displayed text and colour may have changed.
    void Repaint();

    QModelIndex IndexOf(TBCV bcv) const;
    static TBCV BCVOf(const QModelIndex& index);
    static int LevelOf(TBCV bcv) { return bcv.vi() ? 2 : bcv.ci() ? 1 : 0; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    int FirstBook() const { return FCoverage == NT_Type ? OT_BOOK_COUNT + 1 : 1; }
    int BookCount() const;
    bool HasBook(int book) const;

    TfmBibleTree* FTree;
    TVolumeType FCoverage = ONT_Type;
    bool FLoaded = false;
};

// The tree control of the frame (the frame's `vt`).
class TBibleTreeControl : public QTreeView {
    Q_OBJECT
public:
    explicit TBibleTreeControl(TfmBibleTree* tree);

    // The images of the nodes: [0] book, [1] chapter, [2] verse of the Old
    // Testament, [3..5] the same of the New. An empty list means none; the
    // nodes are then coloured by testament instead.
    void SetImages(const QList<QIcon>& images);
    const QList<QIcon>& Images() const { return FImages; }
    bool HasImages() const { return !FImages.isEmpty(); }

    // Collapses the whole tree in one go.
    void OptimizedFullCollapse();

    TBibleTreeModel* TreeModel() const { return FModel; }
    // Whether the point (viewport coordinates) lies on the text of a node;
    // the node's index, else an invalid one.
    QModelIndex TextHit(const QPoint& pos) const;
    // The options a node is painted with: its rectangle, selected state,
    // text and colours.
    QStyleOptionViewItem ItemOption(const QModelIndex& index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TfmBibleTree* FTree;
    TBibleTreeModel* FModel;
    QList<QIcon> FImages;
};

// The grid of chapter or verse cells in the right-click popup: cells numbered
// from 1, laid out row by row in at most the given number of rows.
class TBibleTreePalette : public QWidget {
    Q_OBJECT
public:
    explicit TBibleTreePalette(QWidget* parent = nullptr);

    void ClearStrings();
    void AddString(const QString& text, TBCV place);
    // rows = min(cells, n), columns = (cells - 1) div n + 1; lays the cells out.
    void SetMaxRowCount(int n);
    int GetCount() const { return int(FCells.size()); }
    int RowCount() const { return FRows; }
    int ColumnCount() const { return FColumns; }
    QString CellText(int i) const;
    TBCV CellPlace(int i) const;
    // Cell i as the reader clicks it.
    void ClickCell(int i);

    std::function<void(TBibleTreePalette* sender, const QString& text, TBCV place)> OnItemClick;

private:
    struct TCell {
        QString text;
        TBCV place;
        QWidget* button = nullptr;
    };
    QList<TCell> FCells;
    int FRows = 0;
    int FColumns = 0;
};

class TfmBibleTree : public QWidget {
    Q_OBJECT
public:
    explicit TfmBibleTree(QWidget* owner = nullptr);
    ~TfmBibleTree() override;

    // A place was chosen.
    std::function<void(TfmBibleTree* sender, TBCV bcv)> OnShowBCV;

    // The Bible the drags carry (borrowed; none disables dragging).
    TVolume* Volume() const { return FVolume; }
    void SetVolume(TVolume* volume) { FVolume = volume; }

    // Shows the books of a testament coverage. Nothing happens when the
    // coverage is unchanged and forceReload is false; otherwise the tree is
    // rebuilt and the focused place selected again.
    void SetVolume(TVolumeType volumeType, bool forceReload);
    TVolumeType VolumeType() const { return FVolumeType; }

    // Expands down to the place and selects it; stops at a book or chapter
    // that the tree does not show. A place without verse expands its chapter
    // and selects nothing.
    void SetBCV(TBCV value);
    // The focused node's place, or BCV0.
    TBCV GetBCV() const;

    // Custom colours unless "Bible.tree.background.skin" of "general" (default
    // true) asks for the skin's.
    void SetFormColors(TColor background, TColor font);
    TColor BackGroundColor() const { return FBackGroundColor; }
    TColor FontColor() const { return FFontColor; }
    bool IsDarkBackground() const { return FIsDarkBackground; }

    // 1 full names (default), 3 short names (2 is the same as 3).
    int BookAlias() const { return FBookAlias; }
    void SetBookAlias(int value);
    bool UseNumbersForBooks() const { return FUseNumbersForBooks; }
    void SetUseNumbersForBooks(bool value);
    // "%d" the book number 1..66, "%s" the name; "%s %d" by default.
    QString BookNumberingFormat() const { return FBookNumberingFormat; }
    void SetBookNumberingFormat(const QString& value);
    bool ShowGreekAbbrevForChapters() const { return FShowGreekAbbrevForChapters; }
    void SetShowGreekAbbrevForChapters(bool value);

    // The text a node shows.
    QString NodeText(TBCV node) const;
    // The book's name in the current form, numbered when asked to.
    QString BookDisplayName(int book) const;
    // The name numbered by the format when it holds exactly one "%d" and one
    // "%s" (in either order, "%%" for a percent sign); else the plain name.
    static QString FormatBookName(const QString& format, int book, const QString& name);

    // The text colour of a node when the tree has no images.
    TColor NodeTextColor(TBCV node, bool selected) const;
    // The colour a selected node's text is drawn in: its selected colour
    // when that reads on the selection (a contrast of at least 4.5:1), else
    // its plain colour, else the selection's own text colour, else black or
    // white.
    TColor SelectedNodeTextColor(TBCV node) const;

    // The right-click grid of a book's chapters or a chapter's verses, opened
    // at globalPos; false (and nothing shown) for a verse node.
    bool ShowGridPopup(TBCV node, const QPoint& globalPos);
    // The text of a verse node in the shared tip window, as a verse popup of
    // the tree's Bible; false when nothing was shown (not a verse, no Bible,
    // no tip window, the tip busy or showing that verse already).
    bool ShowVerseTip(TBCV node);
    // The drag data of a chapter or verse node with a Bible set; null when
    // the drag would carry nothing (a book node, or no Bible).
    QMimeData* MakeDragData(TBCV node) const;

    // Controls.
    TBibleTreeControl* vt = nullptr;
    QMenu* popup = nullptr;
    QLabel* lblBookChapter = nullptr;
    TBibleTreePalette* Palette() const { return FPalette; }

private:
    friend class TBibleTreeControl;
    void RaiseShowBCV(TBCV bcv);
    void Repaint();

    QWidgetAction* FPaletteAction = nullptr;
    TBibleTreePalette* FPalette = nullptr;

    int FBookAlias = 1;
    TVolumeType FVolumeType = ONT_Type;
    bool FUseNumbersForBooks = false;
    QString FBookNumberingFormat;
    bool FShowGreekAbbrevForChapters = false;
    QPoint FMouseDownPt;  // where the left button went down in the tree
    bool FMouseDown = false;
    TColor FBackGroundColor = 0;
    TColor FFontColor = 0;
    bool FIsDarkBackground = false;
    TColor FSelectionColor = 0;
    TColor FSelectionTextColor = 0;
    TVolume* FVolume = nullptr;
};
