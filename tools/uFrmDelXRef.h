#pragma once
// The "Delete cross reference" window: deletes one cross reference from the
// sets the reader checks. It lists every writable set that holds the pair;
// the sets the calling Bible view shows come checked, the others not, and
// OK stays disabled while nothing is checked.
//
// One window (frmDelXRef), made on first use and reused. The caller sets
// BCVR and the visible sets, then shows it modally; Accepted when the
// deletes were made. User-interface thread only.

#include "qvVersification.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QPushButton;
class TBXrefs;

class TfrmDelXRef : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDelXRef(QWidget* parent = nullptr);
    ~TfrmDelXRef() override;

    static TfrmDelXRef* CreateIfNeeded();
    void SetVisibleXRefs(const QList<TBXrefs*>& xrefs);

    // Fills the label and the list for BCVR (as the window is shown).
    void FormShow();
    // Deletes the pair from every checked set and closes with Accepted.
    void cmdOKClick();

    // The cross reference: start = the source verse, end = the target in
    // span form.
    TBCVR BCVR{};
    // The sets the calling Bible view shows.
    QList<TBXrefs*> VisibleXRefs;

    QLabel* lblXref = nullptr;
    QListWidget* lstXRefs = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void UpdateOK();
};

extern TfrmDelXRef* frmDelXRef;

// The window as the Bible views' service: shown for pair with the view's
// sets; true when it deleted (was confirmed).
bool ShowDelXRefWindow(const TBCVR& pair, const QList<TBXrefs*>& visibleXRefs);
// Frees the window (the end of the program).
void FreeDelXRefWindow();
