#pragma once
// The preview of the skin being edited: sample controls in a skinned
// window, the program's skinned tree on the third tab, and the picture of
// it all that is saved beside a skin file.
//
// The samples are painted with the skin manager's current skin through a
// style of their own (set on every sample widget, renewed at each skin
// change), so the editor's own window keeps its look while the skin is
// edited. The sample tree takes the shared skin colours (qvGlobalsSkin.h),
// which UpdateGlobalColors fills from the skin as the program would.

#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QListWidget;
class QMenu;
class QMenuBar;
class QSlider;
class QTabWidget;
class QToolBar;
class QVBoxLayout;
class TPreviewSkinStyle;
class TSkinManager;
class TVirtualStringTreeEx;

class TPreviewFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewFrame(TSkinManager& skins, QWidget* parent = nullptr);
    ~TPreviewFrame() override;

    // Fills the shared skin colours from the current skin, refills the
    // sample tree and has every skinned tree repaint.
    void UpdateGlobalColors();
    void FillVirtualTreeSample();

    // Writes the PNG picture of the preview window with the sample popup
    // menu open in it; false with the reason when the file cannot be
    // written.
    bool SaveScreenshot(const QString& fileName, QString* error = nullptr);

    // The skinned window the picture shows and the parts a test looks at.
    QWidget* TitleBar() const { return FTitleBar; }
    QMenu* PopupMenu() const { return FPopup; }
    QTabWidget* Tabs() const { return FTabs; }
    TVirtualStringTreeEx* Tree() const { return FTree; }
    // Where the popup menu's top-left corner lies in the picture.
    static constexpr int kPopupFromRight = 150;
    static constexpr int kPopupFromTop = 28;

private:
    // Puts the current skin on every sample (a new style when it changed).
    void ApplySkin();
    QWidget* BuildControlsTab();
    QWidget* BuildPanelsTab();
    QWidget* BuildTreeTab();
    void FillMenu(QMenu* menu);

    TSkinManager& FSkins;
    std::unique_ptr<TPreviewSkinStyle> FStyle;
    QWidget* FTitleBar = nullptr;
    QWidget* FDock = nullptr;
    QVBoxLayout* FDockRows = nullptr;
    QMenuBar* FMenuBar = nullptr;
    QToolBar* FToolbar = nullptr;
    QTabWidget* FTabs = nullptr;
    QListWidget* FList = nullptr;
    QSlider* FTrackBar = nullptr;
    TVirtualStringTreeEx* FTree = nullptr;
    QMenu* FPopup = nullptr;
};
