#pragma once
// The custom welcome screen: one book topic, chosen by a distributor or a
// teacher, shown in a large window above the main window.
//
// It is described by section "welcome" of the welcome INI: the file named
// with "-welcome", else "welcome.ini" beside the configuration file, else
// the configuration store itself (_GetWelcomeIni). The main window decides
// when to show it (CreateCustomWelcomeForm) and makes the book view it
// shows; this window sets the view up from the INI's keys and keeps the
// reader's "Show this welcome screen on startup" choice as "hide" in
// section "welcome" of the configuration store.

#include "qvForms.h"

#include <QString>

class QCheckBox;
class QLabel;
class QVBoxLayout;
class TFmBookView;
class TMemIniFile;
class TModule;
class TbsPolyglotTranslator;

// The welcome INI of this run, read once (config is the configuration
// store, returned when no file of its own has a section "welcome").
TMemIniFile* _GetWelcomeIni(TMemIniFile* config);
// Whether _GetWelcomeIni answered a file of its own.
bool WelcomeIniIsOwnFile();
// Forgets the welcome INI read (the end of the run; tests).
void FreeWelcomeIni();

// The inset of the welcome window in a main window of width (height)
// pixels: the margin asked for, or a quarter of the size when the size is
// less than three margins.
int CustomWelcomeInset(int size, int margin);

class TfrmCustomWelcome : public TQVForm {
    Q_OBJECT
public:
    TfrmCustomWelcome(QWidget* owner, TMemIniFile* config);
    ~TfrmCustomWelcome() override;

    // Sets up the book view (already in mdck) and the window from the
    // welcome INI, and shows topic tid of md. The window covers the main
    // window when this runs; it is then inset by the margins.
    void InitializeBookView(TFmBookView* bv, TModule* md, int tid);

    // Where the main window puts the book view.
    QWidget* mdck = nullptr;
    QLabel* spTB = nullptr;
    QCheckBox* chkShowOnStartup = nullptr;
    QLabel* lblClose = nullptr;

    void lblCloseClick();

protected:
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TMemIniFile* FConfig = nullptr;
    TbsPolyglotTranslator* polTr = nullptr;
};
