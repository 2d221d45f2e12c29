#pragma once
// The "Add cross reference" window: the reader types the target verse or
// range of a new cross reference from one verse and picks the set to store
// it in. The Bible view that opened it stores the pair (qvStudyToolServices.h).
//
// Only writable sets are offered, in the user-data manager's order; the one
// used last ([general] "xrefs.selected.set", its id) is chosen again, the
// first when the key is empty or names no set, none when it names a set
// that is not offered. A target is one verse, or a range of at most 256
// verses stored as its first verse with the number of further verses in the
// span byte; a chapter or a book is taken as its verses. A range that runs
// backwards is no target.
//
// One window (frmAddXref), made on first use and reused.
// User-interface thread only.

#include "qvStudyToolServices.h"
#include "qvVersification.h"
#include "qvVolumeRefs.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class TBXrefs;
class TVerseSelectEdit;
class TVolume;

class TfrmAddXref : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddXref(QWidget* parent = nullptr);
    ~TfrmAddXref() override;

    static TfrmAddXref* CreateIfNeeded();

    // Prepares the window for a cross reference from bcv and shows it
    // modally; afterwards OK, FBCV, GetXREFs and RefreshViews tell the
    // result.
    void DoShow(TVolume* vol, TBCV bcv, const QString& bvIniSection);
    // DoShow without the modal show.
    void Prepare(TVolume* vol, TBCV bcv, const QString& bvIniSection);
    // The chosen set; null when none is chosen (or it is gone).
    TBXrefs* GetXREFs() const;

    // The target of a picked range (ends of 0 completed to the first and
    // last chapter or verse): its first verse with the further verses in
    // the span byte. Nothing for a range that is no place or runs
    // backwards; tooBig for more than 256 verses.
    static std::optional<TBCV> TargetOf(TBCVR range, bool& tooBig);

    // The reader's steps, as the controls raise them.
    void txtVRefFromPopulate(const QString& text, TRefPickLines& items);
    void txtVRefFromSelectedItem(const TRefPickLines& items, int index);
    void txtVRefFromVerseClick(int book, int chapter, int verse);
    void cmdOKClick();
    void cmdOrganizeClick();
    void cmdExploreClick();

    // The set manager, opened modally by "Organize..."; bound by the
    // start-up code to the main window's command.
    static inline std::function<void()> OnOrganizeXrefs;

    TBCV FBCV;  // the chosen target; 0 for none
    bool OK = false;
    TVolume* Volume = nullptr;
    QString BVIniSection;
    bool RefreshViews = false;

    QLabel* lblVerse = nullptr;
    TVerseSelectEdit* txtVRefFrom = nullptr;
    QComboBox* cmbSets = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOrganize = nullptr;
    QPushButton* cmdExplore = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // The writable sets, by description with their ids.
    void ListSets();
    void ChooseTarget(TBCV target);
};

extern TfrmAddXref* frmAddXref;

// The window as the Bible views' service: shows it for a cross reference
// from source and reports the choice.
TAddXRefChoice ShowAddXRefWindow(TVolume* vol, TBCV source, const QString& bvIniSection);
// Frees the window (the end of the program).
void FreeAddXrefWindow();
