#pragma once
// The graphics viewer: a window of its own that shows one picture of a
// book module's topic, made on first use (global frmMapView) and kept for
// the run; closing it only hides it.
//
// It knows the picture's place (module, topic, the picture's 1-based
// position among the topic's pictures), titles itself "%s: %s (#%d)" with
// the module's abbreviation, the topic's subject and that position, and
// steps to the module's previous or next picture from there. The module is
// kept by its id and looked up again for each step, so a module removed
// meanwhile is never touched: the steps are then simply off.
//
// The picture can be copied to the clipboard and saved as a PNG file; the
// file name comes from a save dialog (a hook for tests) and the file is
// written whole or not at all.

#include <QImage>
#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class QToolBar;
class TModule;
class TfmMapView;

class TfrmMapView : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMapView(QWidget* parent = nullptr);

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
    QAction* cmdZoomPage = nullptr;
    QAction* cmdCopy = nullptr;
    QAction* cmdSave = nullptr;
    QAction* cmdClose = nullptr;

private:
    TModule* Module() const;
    void EnableDisableNextPrevButtons();
    void UpdateTitle();
    void UpdateZoomChecks();

    QToolBar* FToolBar = nullptr;
    QString FMod;
    int FTid = 0;
    int FGrIdx = 0;
};

// Made by CreateIfNeeded; freed with the program.
extern TfrmMapView* frmMapView;
