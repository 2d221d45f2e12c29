#pragma once
// The topics tree of a book module: the frame a book view keeps as fmTopics
// (and again in its topic box's drop-down).
//
// The tree is lazy. A module may hold a hundred thousand topics; the model
// makes a node only when the view asks for it (a node's topic id is the
// module's child topic id at the node's row, its child count the module's),
// so opening a tree costs what is shown, not what is stored. Walking the
// whole tree (SetTopicID, expanding all) makes every node once; nodes stay
// until the next SetModule.
//
// Looks by module kind and tree style: a node with children is bold and
// followed by its child count ("[n]") in the book colour; a commentary marks
// its book and chapter levels by trailing blanks in the subject, which are
// moved to the front for display (two blanks: four before, two after; one:
// two before, one after); nodes that exist only in the tree or carry no
// content are italic.
//
// Selecting a topic from outside (SetTopicID) centres it and does not raise
// TopicSelected: the owner asked for it and must not be told again.
//
// User-interface thread only.

#include "qvColors.h"

#include <QAbstractItemModel>
#include <QFrame>
#include <QIcon>
#include <QItemSelection>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QTextEdit;
class QTreeView;
class TMemIniFile;
class TModule;
class Ttips2;

// Light variants of the kind colours, for dark tree backgrounds.
inline constexpr TColor TEXTCOLOR_BOOK_LIGHT = 0x44E635;
inline constexpr TColor TEXTCOLOR_CMT_LIGHT = 0xFFCC62;

// Roles of the model beside Qt's own.
enum TBookTopicRole {
    TopicIdRole = Qt::UserRole + 1,  // int topic id
    StaticTextRole,                  // "[n]" after the text, or empty
    LinkFlagRole,                    // bool: shows the link flag
};

class TBookTopicsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TBookTopicsModel(QObject* parent = nullptr);
    ~TBookTopicsModel() override;

    void SetModule(TModule* md);
    TModule* Module() const { return FModule; }
    bool DarkBackground = false;
    // [general] "book_topic_flag" (the main window reads it at start-up).
    bool ShowTopicFlags = true;
    // The row colour shifts of the topics tree: hot row, selected row.
    static constexpr int kHotShift = 120;
    static constexpr int kSelectedShift = 60;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

    int TopicId(const QModelIndex& index) const;
    // The first node holding tid in tree order, making the nodes on the way.
    QModelIndex FindTopic(int tid) const;
    // Makes every node; returns how many there are.
    int InitializeAll() const;
    // The text shown for a subject of this module (commentary padding).
    QString DisplaySubject(const QString& subject) const;
    // Image 0 of the link-flag list: shown before link ("meta") topics.
    static QIcon LinkFlagIcon();

private:
    struct TNode;
    TNode* NodeOf(const QModelIndex& index) const;
    TNode* Child(TNode* parent, int row) const;
    int ChildCount(TNode* node) const;
    QModelIndex FindIn(TNode* node, const QModelIndex& nodeIndex, int tid) const;
    bool ShowsLinkFlag(TNode* node) const;

    TModule* FModule = nullptr;
    std::unique_ptr<TNode> FRoot;
};

// The colours of a topics-tree row: the background (clNone: the tree's
// own) and the text. A hot row (under the pointer) and a selected row are
// the tree's colour shifted by 120 and 60 when the tree has its own
// colours, else the skin's hot and checked list colours; their text is
// the node's colour (foreground, when valid) or the matching skin text
// colour, and always readable on the row (at least 4.5:1, else black or
// white).
struct TopicRowColors {
    TColor back = clNone;
    TColor text = clNone;
};
class TVirtualStringTreeEx;
TopicRowColors TopicRowColorsFor(const TVirtualStringTreeEx* tree, bool selected, bool hot,
                                 const QVariant& foreground);

class TfmBookTopics : public QFrame {
    Q_OBJECT
public:
    explicit TfmBookTopics(QWidget* owner = nullptr);
    ~TfmBookTopics() override;

    QTreeView* vt = nullptr;
    TBookTopicsModel* Model() const { return FModel; }
    TModule* Module() const { return FModel->Module(); }

    // 1 always (default), 2 only while Ctrl is held, others never.
    int ShowPopups = 1;
    // The reader of the owning view: a link clicked in a preview is
    // followed by AssocLink, the reader's own link handler (the link's
    // target and text), while AssocReader is set.
    QPointer<QTextEdit> AssocReader;
    std::function<void(const QString& href, const QString& text)> AssocLink;
    // The shared tip window previews go to; none, no previews.
    QPointer<Ttips2> TipWindow;
    // The configuration store read for [general]
    // "show.tips.on.book.topics.tree"; iniFile when not set.
    TMemIniFile* Config = nullptr;
    // Whether the configuration allows previews in topics trees.
    bool TipsAllowed() const;
    void SetDarkBackground(bool dark);
    bool DarkBackground() const;

    void SetModule(TModule* md);
    void SetTopicID(int tid);
    // No node selected, silently: the view shows no topic of the tree.
    void ClearTopicSelection();
    // The topic of the first selected node, or 0.
    int SelectedTopicID() const;
    // The topics of the selected nodes in tree order (nodes without a
    // topic left out).
    QList<int> SelectedTopicIDs() const;
    // What a drag that starts now carries, made the selection: the node
    // last pressed alone, unless it was selected before that press; then
    // the selection as it was before it. A press with Shift or Ctrl held
    // changes the selection before anyone knows whether it starts a drag;
    // the reader drags what they pointed at, not the range the press made.
    // A press below the rows carries nothing.
    QList<int> TakeDragSelection();
    // Row height for the module (subjects font size) at the window's DPI.
    static int NodeHeightFor(TModule* md, qreal dpiScale);
    int NodeHeight() const { return FNodeHeight; }

    // Kept for all frames until the next save.
    void SaveTreeState(bool SelectionOnly);
    void RestoreTreeState(const QList<int>& ids = {});
    static void ClearSavedTreeState();

    // The topic of the node the pointer moved onto last (0 when it left
    // the nodes).
    int HoverTopicID() const { return FHoverTopicID; }
    // Previews the topic of a node (called on mouse moves over labels).
    void PreviewTopic(const QModelIndex& index, Qt::KeyboardModifiers mods);
    // The diagnostics line for Ctrl+Alt+Insert.
    QString DiagnosticsText(const QModelIndex& index) const;

Q_SIGNALS:
    // The reader picked a topic (not raised by SetTopicID).
    void TopicSelected(int tid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TBookTopicsModel* FModel = nullptr;
    // The last press on a node, and the selection before it.
    QPersistentModelIndex FPressNode;
    bool FPressNodeWasSelected = false;
    bool FPressOnNoNode = false;  // the last press was below the rows
    QItemSelection FSelectionBeforePress;
    int FNodeHeight = 18;
    bool FSilent = false;
    int FHoverTopicID = 0;
};
