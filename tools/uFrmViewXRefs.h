#pragma once
// The cross-reference explorer: one set's cross references as a tree of
// books, chapters and verses with a column per target, its statistics,
// previews of the verses under the mouse, and deletes.
//
// Made for each use and freed by its opener, which sets Volume and
// BVIniSection first and reads RefreshViews after the modal show.

#include <QDialog>
#include <QString>

class TBXrefs;
class TVolume;

class TfrmViewXRefs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmViewXRefs(QWidget* parent = nullptr);
    ~TfrmViewXRefs() override;

    // Shows the set (none: an empty tree).
    void SetXRefs(TBXrefs* xrefs);
    // A read-only set offers no deletes.
    void SetReadOnly(bool readOnly);
    void UpdateStats();

    // The Bible of the hover previews (none: no previews) and the Bible
    // view section they are drawn by.
    TVolume* Volume = nullptr;
    QString BVIniSection;
    // Something was deleted: the opener redraws the Bible views.
    bool RefreshViews = false;
};
