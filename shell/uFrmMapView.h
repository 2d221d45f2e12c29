#pragma once
// The graphics viewer: a window of its own that shows one picture of a
// book module's topic, made on first use (global frmMapView) and kept for
// the run; closing it only hides it.
//
// It knows the picture's place (module, topic, the picture's 1-based
// position among the topic's pictures), shows "%s: %s (#%d)" with the
// module's abbreviation, the topic's subject and that position in its
// status bar, and
// steps to the module's previous or next picture from there. The module is
// kept by its id and looked up again for each step, so a module removed
// meanwhile is never touched: the steps are then simply off.
//
// The toolbar zooms (in, out, actual view, fit width, height or page, and
// the zoom box: "25%" .. "500%", a typed percentage, or the three fit
// modes), steps between pictures, shows or hides the translucent thumbnail
// (its size and transparency) and holds the options: quality, the
// checkered background and staying on top. All of it, with the window's
// place, is kept in the configuration's "graphics.viewer" section: read
// when the window is made, written when it is closed and when it goes.
//
// The picture can be copied to the clipboard and saved as a PNG file; the
// file name comes from a save dialog (a hook for tests) and the file is
// written whole or not at all.

#include <QImage>
#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolBar;
class QToolButton;
class TMemIniFile;
class TModule;
class TbsPolyglotTranslator;
class TfmMapView;

class TfrmMapView : public QMainWindow {
    Q_OBJECT
public:
    // Settings and place come from ini's "graphics.viewer" section (none:
    // the defaults, nothing kept).
    explicit TfrmMapView(QWidget* parent = nullptr, TMemIniFile* ini = nullptr);
    ~TfrmMapView() override;

    // Where the one window of the run keeps its settings; set at start.
    static inline std::function<TMemIniFile*()> SettingsIni;

    // The one window of the run, made when missing.
    static TfrmMapView* CreateIfNeeded();
    // Shows picture as the pictureIndex-th picture of topic topicId of md
    // in the one window, then shows that window (restored when minimised,
    // raised when it was behind others).
    static void ViewPicture(const QImage& picture, TModule* md, int topicId, int pictureIndex);
    // The picture's place while the window is visible and shows a module's
    // picture; false otherwise (also without a window).
    static bool CurrentPicture(QString& modId, int& topicId, int& pictureIndex);

    TfmMapView* fmMapView = nullptr;
    void SetGraphic(const QImage& picture);
    void SetGraphicModuleContext(TModule* md, int topicId, int pictureIndex);
    void GetGraphicModuleContext(QString& modId, int& topicId, int& pictureIndex) const;
    // Shown, restored when minimised, raised and activated.
    void ShowAndRestore();

    // Previous / next picture of the module (false, nothing changed, when
    // there is none).
    bool cmdNextPrevImageClick(bool next);
    // The zoom box chose item index (7, 8, 9: the fit modes) or, with -1,
    // took its typed text: a whole number, with or without "%", is the
    // percentage; other text changes nothing.
    void cmbZoomSelect(int index);
    // Zoom in / out / actual view by writing into the zoom box.
    void cmdZoomClick(QAction* sender);
    void LoadSettings(TMemIniFile* ini, const QString& section);
    void SaveSettings(TMemIniFile* ini, const QString& section) const;
    // The status bar text.
    QString StatusText() const;

    // Copies the picture to the clipboard.
    void cmdCopyClick();
    // Asks for a file name and writes the picture there as PNG; false when
    // cancelled or when the file could not be written (the reader is told).
    bool cmdSaveClick();

    // The module of an id; the program's module list unless a test sets it.
    std::function<TModule*(const QString& modId)> FindModule;
    // The save dialog: a file name for the suggested one, empty when
    // cancelled. Unset: the desktop's save dialog.
    std::function<QString(QWidget* owner, const QString& suggested)> AskSaveFileName;

    QAction* cmdPrevImage = nullptr;
    QAction* cmdNextImage = nullptr;
    QAction* cmdZoomOut = nullptr;
    QAction* cmdZoomIn = nullptr;
    QAction* cmdZoom100 = nullptr;
    QAction* cmdZoomWidth = nullptr;
    QAction* cmdZoomHeight = nullptr;
    QAction* cmdZoomPage = nullptr;
    QComboBox* cmbZoom = nullptr;
    QAction* cmdThumb = nullptr;
    QSpinBox* spinThumbSize = nullptr;
    QSpinBox* spinAlpha = nullptr;
    QToolButton* mnuOptions = nullptr;
    QAction* cmdQualityLow = nullptr;
    QAction* cmdQualityGood = nullptr;
    QAction* cmdQualityExcellent = nullptr;
    QAction* cmdPatternBackground = nullptr;
    QAction* cmdOnTop = nullptr;
    QLabel* lblMain = nullptr;
    QAction* cmdCopy = nullptr;
    QAction* cmdSave = nullptr;
    QAction* cmdClose = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Retranslated();
    void SetOnTop(bool on);
    TModule* Module() const;
    void EnableDisableNextPrevButtons();
    void UpdateTitle();
    void UpdateZoomChecks();

    QToolBar* FToolBar = nullptr;
    TMemIniFile* FIni = nullptr;
    TbsPolyglotTranslator* FTranslator = nullptr;
    QString FMod;
    int FTid = 0;
    int FGrIdx = 0;
};

// Made by CreateIfNeeded; freed with the program.
extern TfrmMapView* frmMapView;
