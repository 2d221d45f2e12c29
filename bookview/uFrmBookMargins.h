#pragma once
// The page margins dialog of the book views: the empty space around the
// text of one view's reader, with a live preview, and the switch that makes
// those margins the global margins of every book view.
//
// One instance serves the program (CreateIfNeeded); Init binds it to a view
// before it is shown without waiting. Every change of a spin edit reaches
// the view's reader at once; Cancel puts back the margins the reader had
// when Init ran. The keys of section "BookMargins" ("page.margins.equal",
// "page.margins.global.on", "page.margins.global.ltrb") are written as soon
// as they change and stay written whatever button closes the dialog. The
// reader's own margins go with the view's settings, not through here.
//
// The dialog holds its view through a guarded pointer and lets go of it
// (and closes) when the view goes, so a later change or Cancel never
// reaches a freed reader.
//
// User-interface thread only.

#include "qvForms.h"

#include <QMargins>
#include <QPointer>

class QCheckBox;
class QPushButton;
class QSpinBox;
class TFmBookView;
class TMemIniFile;

class TfrmBookMargins : public TQVForm {
    Q_OBJECT
public:
    // The program's one dialog, made on first use; ini is the store of its
    // keys (the view's store replaces it at Init).
    static TfrmBookMargins* CreateIfNeeded(TMemIniFile* ini);
    explicit TfrmBookMargins(TMemIniFile* ini, QObject* owner = nullptr);

    QSpinBox* spnTop = nullptr;
    QSpinBox* spnBottom = nullptr;
    QSpinBox* spnLeft = nullptr;
    QSpinBox* spnRight = nullptr;
    QCheckBox* chkEqual = nullptr;
    QCheckBox* chkGlobalMargin = nullptr;
    QPushButton* lblDefaults = nullptr;  // a link: "Reset &Defaults"
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Binds the dialog to BV: the spin edits get the reader's margins, or
    // the global ones when "Global Margins" is on. The reader is not
    // changed here.
    void Init(TFmBookView* BV);
    TFmBookView* BookView() const { return FBV; }
    // The reader's margins when Init ran.
    QMargins CurMargins() const { return FCurMargins; }
    // The four spin edits as left, top, right, bottom.
    QMargins SpinMargins() const;

    void lblDefaultsClick();
    void cmdOKClick();
    void cmdCancelClick();
    // Escape and the window's close button are Cancel.
    void reject() override;
    // The mouse wheel at a point of the dialog: the spin edit under it
    // (top, bottom, left, right tested in that order) one step up (delta >
    // 0) or down; false when no spin edit is there.
    bool WheelAt(QPoint pos, int delta);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void spnChange(QSpinBox* changed);
    void chkEqualClick();
    void chkGlobalMarginClick();
    void Apply();

    TMemIniFile* FIni = nullptr;
    QPointer<TFmBookView> FBV;
    QMetaObject::Connection FViewGone;
    QMargins FCurMargins;
    bool FMuteChangeEvents = false;
};
