#pragma once
// The two splash windows: the start-up splash (frmStartup), which the
// program block shows while the managers load and which the loaders tell
// what they do, and the shut-down splash (frmShutdown), which the last units
// to end show while config.ini is saved.
//
// Both are borderless windows the size of their picture plus a one-pixel
// frame: the picture, a status line, a gauge (0..100), the version and the
// product's web address; the start-up splash may add two branding lines
// with a small picture. Neither takes input or the focus.
//
// Painting at once
//   The splash is up while the program block runs its long steps, before any
//   event loop runs. Every call that changes what it shows (Splash,
//   AddProgress, the status line) repaints it and then lets through what the
//   window system has delivered meanwhile, the expose of the new window
//   above all, without waiting for anything and leaving the reader's input
//   queued for the windows to come. A splash the window system has not
//   mapped yet is painted at the first such call after it has. Nothing here
//   waits on the window system: a slow window manager may delay the
//   splash, never the program.
//
// The status line
//   WMLongOperation is the handler of the long-operation notice: wParam 1
//   sets the status line to the text, any other value clears it.
//   StartupSplashLongOperation brings it the notice from anywhere: on the
//   user-interface thread (where the loaders run) it calls the handler at
//   once; from another thread it queues a call that carries its own copy of
//   the text, so the caller may change or drop its string at once, and the
//   call looks the splash up on the user-interface thread, doing nothing
//   when it is gone by then.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class TbsPolyglotTranslator;

// The colour of the splashes ($A86C00: blue 168, green 108, red 0).
inline constexpr QRgb kSplashColor = 0xFF006CA8;

// The optional branding lines and picture of the start-up splash (empty
// without a branding package: the three stay hidden).
struct TSplashBranding {
    QString line1;
    QString line2;
    QPixmap icon;
};

// What both splashes share: the picture, status, gauge, version and web
// address, and painting at once.
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    QLabel* img = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblVersion = nullptr;
    QProgressBar* prBar = nullptr;
    QLabel* qvlabel = nullptr;

    // Makes the window visible (centred on the primary screen) and paints it.
    void Splash();
    // Advances the gauge by n (kept within 0..100); painted at once when the
    // window is visible, counted all the same when it is not.
    void AddProgress(int n);
    void SetProgress(int value);
    int Progress() const;

protected:
    explicit TSplashForm(QWidget* parent);
    // Repaints what (the window or one of its controls) now when the window
    // is visible, then lets the window system's events through (see the
    // file's head).
    void PaintNow(QWidget* what);
};

class TfrmStartup : public TSplashForm {
    Q_OBJECT
public:
    explicit TfrmStartup(const TSplashBranding& branding = {}, QWidget* parent = nullptr);

    QLabel* imgBrand = nullptr;
    QLabel* lblBrand1 = nullptr;
    QLabel* lblBrand2 = nullptr;
    TbsPolyglotTranslator* polTr = nullptr;

    // The long-operation notice (user-interface thread): wParam 1 sets the
    // status line to text, anything else clears it; repainted at once.
    void WMLongOperation(int wParam, const QString& text);

protected:
    // The version line, each time the window is shown.
    void showEvent(QShowEvent* e) override;
};

class TfrmShutdown : public TSplashForm {
    Q_OBJECT
public:
    // Hidden, with its fixed status text and the gauge at 80.
    explicit TfrmShutdown(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
};

// Made and freed by the program's start and end (app/); null before and
// after, and in programs and tests that run the start-up steps without them.
extern TfrmStartup* frmStartup;
extern TfrmShutdown* frmShutdown;

// Advances the start-up splash's gauge when the splash exists
// (user-interface thread).
void StartupSplashProgress(int n);
// The long-operation notice to the start-up splash, from any thread (see the
// file's head); nothing when the splash does not exist.
void StartupSplashLongOperation(int wParam, const QString& text);
