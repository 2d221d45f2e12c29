#pragma once
// The book view: one dockable view that shows the topics of book modules
// (commentaries, dictionaries, general books, maps, reading plans).
//
// Inside: a nested main window that keeps the view's toolbars at home (a
// toolbar of one view never docks in another view or in the main window,
// TBGeneralAllowDock), holding the main toolbar tlbxMain, the module bar
// tlbxModules (TModuleBar) and a second nested main window whose four dock
// areas are the inner docks of the topics panel dckPnlBookContents (the
// topics tree fmTopics) around the reader.
//
// Tabs. The view owns its tab layout (TTabsLayout) and builds the module bar
// from it: folders become drop-down items, module records tabs, records
// without a module bold tabs that do nothing. A tab click shows the module:
// its topic tree and its first (or last shown) topic. The view never calls
// another view: what others need to know goes out as signals that the main
// window connects.
//
// Zoom is the reader's pixels per inch: 4 per step, never below 10 nor
// above 1000; 0 stands for the window's own resolution.
//
// User-interface thread only.

#include "qvColors.h"
#include "qvModule.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class QToolBar;
class QComboBox;
class TMemIniFile;
class TModuleBar;
class TRichStyleSheet;
class TRichViewEditEx;
class TTabsLayout;
class TfmBookTopics;
class Ttips2;

// Text styles of the reader's style sheet while a topic is shown.
enum TDynaTextStyle {
    rvsDynaDefault = 0,        // "Default" (Tahoma 10)
    rvsDynaJump = 1,           // "Jump": blue, underlined link
    rvsDynaHeadingModule = 2,  // "Heading - Module name": maroon, 11
    rvsDynaHeadingSmall = 3,   // "Heading small - Module description": maroon
    rvsDynaHeadingLink = 4,    // "Heading - Link": navy link
};
// Text and paragraph styles of the generated pages.
enum TDefaultTextStyle { rvsDefaultNormal = 0, rvsDefaultJump = 1, rvsDefaultNormalBold = 2 };
enum TDefaultParaStyle { rvsDefaultPara = 0, rvsDefaultCentered = 1 };

class TFmBookView : public QWidget {
    Q_OBJECT
public:
    explicit TFmBookView(QWidget* owner = nullptr);
    ~TFmBookView() override;

    // ---- Controls ----
    QMainWindow* FToolHost = nullptr;   // dckTop: home of the view's toolbars
    QMainWindow* FInnerDocks = nullptr;  // the four inner docks
    QToolBar* tlbxMain = nullptr;
    TModuleBar* tlbxModules = nullptr;
    QComboBox* edtTopics = nullptr;
    QDockWidget* dckPnlBookContents = nullptr;
    TfmBookTopics* fmTopics = nullptr;
    TRichViewEditEx* reader = nullptr;
    QAction* cmdHistoryPrev = nullptr;
    QAction* cmdHistoryNext = nullptr;
    QAction* cmdToggleEntries = nullptr;
    QAction* cmdNewWindow = nullptr;
    QAction* cmdZoomIn = nullptr;
    QAction* cmdZoomOut = nullptr;
    QAction* actClose = nullptr;
    QAction* lblLayouts = nullptr;
    QAction* sepLayouts = nullptr;
    QAction* cmdOrganize = nullptr;
    QAction* cmdReaderColorNone = nullptr;
    QAction* cmdReaderColorSkin = nullptr;
    QAction* cmdReaderColorOther = nullptr;

    // The configuration store (sets, "custom.colors"); iniFile unless set.
    void SetIni(TMemIniFile* ini) { FIni = ini; }
    TMemIniFile* Ini() const;
    void SetTipWindow(Ttips2* tip);

    // ---- Tabs ----
    bool HasTab(TModule* md) const;
    bool CanAppendTab(TModule* md) const;
    bool AppendTab(TModule* md);
    bool RefreshLayoutIfVirtual(TModule* md);
    void CreateNewLayoutWithModule(TModule* md);
    QList<QAction*> GetAllModuleTabs(bool onlyWithModules) const;
    TModules GetAllAvailableModules() const;
    TModules GetAllModules() const;
    bool SelectTab(TModule* md);
    void SelectTabWithModule(TModule* md, QAction* theItem);
    // Takes the layout (null: every module, flat).
    void CreateTabs(std::unique_ptr<TTabsLayout> layout);
    void ApplyNewLayout(std::unique_ptr<TTabsLayout> layout);
    void ClearDisplay();
    void LayoutUpdated(const QString& LayoutName);
    QString GetCurModulesSetName() const;
    const TTabsLayout* TabsLayout() const { return FCurTabsLayout.get(); }
    // The module-set items of the options menu, as on opening it.
    void FillModuleSetsMenu();
    void LoadModuleSet(const QString& displayName);

    // ---- Showing ----
    TModule* CurModule() const { return FCurModule; }
    int CurTopicID() const { return FCurTopicID; }
    void OnTabClick(QAction* item);
    void DisplayModule(TModule* md);
    void DisplayTopic(int tid);

    // ---- Zoom ----
    int Ppi() const { return FPpi; }
    void SetPpi(int ppi);
    void cmdZoomInClick();
    void cmdZoomOutClick();

    // ---- Colours ----
    TColor ReaderColor() const { return FReaderColor; }
    void SetReaderColor(TColor color);
    // "custom.colors" ("ColorA=C0CBCA,...": hex of BGR) to and from the
    // colour dialog's custom colours (RGB), in dialog order.
    static QList<QColor> CustomColorsFromText(const QString& text);
    static QString CustomColorsToText(const QList<QColor>& colors);

    // The topic box's width for the room the main toolbar has left.
    static int TopicBoxWidth(int leftover);
    void tlbxMainResize();

    // ---- Settings ----
    void LoadSettings(TMemIniFile* ini, const QString& section);
    void SaveSettings(TMemIniFile* ini, const QString& section) const;

Q_SIGNALS:
    void OnCloseView(TFmBookView* sender);
    void OnNewWindow(TFmBookView* sender);
    void OnModuleViewChanged(TFmBookView* sender, TModule* oldModule, TModule* newModule);
    void OnDisplayedTopic(TFmBookView* sender, TModule* md, int tid);
    void OnLayoutUpdated(TFmBookView* sender, const QString& LayoutName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildItems(QAction* folder, const QString& pid);
    void CheckAlongPath(QAction* item);
    void ApplyZoom();
    QAction* TopItemOf(QAction* item) const;

    TMemIniFile* FIni = nullptr;
    std::unique_ptr<TTabsLayout> FCurTabsLayout;
    TModule* FCurModule = nullptr;
    int FCurTopicID = 0;
    QPointer<QAction> FCurTabItem;
    bool FForceRedisplay = false;
    QHash<TModule*, int> FLastShownTopicIDs;
    int FPpi = 0;
    QImage FZoomDevice;
    TColor FReaderColor = clNone;
    std::shared_ptr<TRichStyleSheet> rvsDyna, rvsDefault;
};
