#pragma once
// The skin editor's main window: the element list on the left, the
// inspector in the middle and the preview on the right, with the file and
// clipboard commands in the menus, the tool bar and the list's context
// menu. The rules of editing are TSkinEditor's (qvSkinEditor.h); the window
// shows its state, answers its questions and paints.
//
// The element list holds one collapsible category per component (sorted by
// name) with one item per state; each item is a sample of that element
// painted with the skin being edited (PaintElementSample), or a hatched
// pattern where the skin leaves the element empty.
//
// Every inspector editor has a label on its left; clicking the label
// focuses the editor, and the focused editor and its label are marked.
// Colour and type choices, the Office switches and the pastes are applied
// to the preview at once; name, author and versions are stored when their
// editor is left or Enter is pressed in it.

#include "qvColors.h"
#include "qvSkin.h"
#include "qvSkinEditor.h"

#include <QList>
#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TPreviewFrame;
class TQvColorButton;

class TForm1 : public QMainWindow, public ISkinEditorHost {
    Q_OBJECT
public:
    explicit TForm1(TSkinManager& skins, QWidget* parent = nullptr);
    ~TForm1() override;

    TSkinEditor& Editor() { return *FEditor; }
    TPreviewFrame* PreviewFrame() const { return FPreviewFrame; }

    // Builds the element list when it is empty, then opens the first
    // category and selects its first item.
    void FillElementList();
    void LoadInspector();
    void StoreInspector();

    // ISkinEditorHost
    int AskYesNoCancel(const QString& text, const QString& caption) override;
    void Warn(const QString& text, const QString& caption) override;
    QString ChooseSaveFile(const QString& current) override;
    QString ChooseOpenFile(const QString& current) override;
    bool RunNewSkinDialog() override;
    bool WriteScreenshot(const QString& pngFile, QString* error) override;
    void ApplySkinChanges() override;

    // One item of the element list: the window colour, the selection frame,
    // and inside it (6 pixels in) the element's sample with the state's name.
    static void PaintElementSample(QPainter* painter, const QRect& rect, const TSkinOptions& skin,
                                   TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state,
                                   bool selected);
    // The help pages: host (a scheme-less host means https) + path + anchor.
    static QString HelpUrl(const QString& host, const QString& anchor = QString());
    // Opens a web page in the reader's browser; only http and https
    // addresses are opened. False when nothing was opened.
    static bool OpenUrl(const QString& url);
    // How OpenUrl hands an address to the desktop (tests replace it).
    static std::function<bool(const QUrl&)> OpenUrlHandler;
    static const QString HelpHost;

    // The parts a test or the end-to-end check drives.
    QTreeWidget* CategoryButtons1 = nullptr;
    QAction* actNew = nullptr;
    QAction* actOpen = nullptr;
    QAction* actSave = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* actExit = nullptr;
    QAction* actCopy = nullptr;
    QAction* actPaste = nullptr;
    QAction* actPasteBody = nullptr;
    QAction* actPasteBorders = nullptr;
    QAction* actPasteText = nullptr;
    QAction* actHelp = nullptr;
    QAction* actCheckForUpdates = nullptr;
    QAction* actAbout = nullptr;
    QMenu* ElementPopup = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edAuthor = nullptr;
    QSpinBox* seVerMaj = nullptr;
    QSpinBox* seVerMin = nullptr;
    std::array<QComboBox*, 3> cbOffice{};  // icons, menu, status bar
    QComboBox* cbBodyType = nullptr;
    QComboBox* cbBorderType = nullptr;
    std::array<TQvColorButton*, 4> clBody{};
    std::array<TQvColorButton*, 4> clBorders{};
    TQvColorButton* clText = nullptr;
    QSplitter* splSkinProperties = nullptr;
    QSplitter* splElementProperties = nullptr;
    // The label of an inspector editor (nullptr for none).
    QLabel* LabelOf(const QWidget* editor) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct TInspectorRow {
        QLabel* label;
        QWidget* editor;  // what the label focuses and the marking colours
    };

    void CreateActions();
    void CreateMenus();
    QWidget* CreateElementPanel();
    QWidget* CreateInspector();
    QWidget* CreatePreviewPanel();
    void SetupInspector();
    void AddInspectorRow(QWidget* labels, QWidget* editors, const QString& caption, QWidget* editor,
                         QWidget* focusTarget = nullptr);
    void AddInspectorSection(QWidget* labels, QWidget* editors, const QString& caption);
    TQvColorButton* NewColorButton();
    void StoreProperties();
    void UpdateInspectorColors();
    void MarkFocus(QWidget* editor, bool focused);
    void SelectedItemChanged(QTreeWidgetItem* item);
    void ElementContextMenu(const QPoint& pos);
    void RepaintSelectedItem();
    void AfterSkinReplaced();
    void ShowAbout();
    void UpdateCaption();

    TSkinManager& FSkins;
    std::unique_ptr<TSkinEditor> FEditor;
    TPreviewFrame* FPreviewFrame = nullptr;
    QScrollArea* pnlPreview = nullptr;
    bool FLoadingInspector = false;
    QList<TInspectorRow> FRows;
    QList<QLabel*> FSectionLabels;
};
