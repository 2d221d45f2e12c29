#pragma once
// The ranges popup of the new-plan wizard: one row per passage with the
// amount to read each day, its unit (chapters or verses) and whether the
// passage may be repeated ("Cycle if needed") to fill the plan's days. The
// wizard reads the rows back with GetParams when the popup has closed.

#include "qvPopupForm.h"
#include "qvReadingPlanSchedule.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QSpinBox;

class TfrmMultiPassages : public TPopupForm {
    Q_OBJECT

public:
    explicit TfrmMultiPassages(QWidget* parent = nullptr);

    // One row per passage; the rows take the given parameters when there is
    // one per passage, else 3 chapters with cycling.
    void Init(const TBCVRsArray& passages, const TPassageReadParams& params);
    // The rows in order.
    TPassageReadParams GetParams() const;

    struct TRow {
        QLabel* lbl = nullptr;
        QSpinBox* spin = nullptr;
        QComboBox* cmb = nullptr;
        QCheckBox* chk = nullptr;
    };
    QList<TRow> Rows;
    QLabel *lblHeader = nullptr, *lblClose = nullptr;

private:
    TRow AddRow(int index);

    QGridLayout* FGrid = nullptr;
};
