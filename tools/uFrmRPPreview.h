#pragma once
// The preview popup of the new-plan wizard: the sessions the plan would
// get, one row each, captioned by its date (or "Session n" for a plan
// without dates), followed by its ranges, one per column.

#include "qvPopupForm.h"
#include "qvVersification.h"

#include <QDate>
#include <QList>

class QTreeWidget;

class TfrmRPPreview : public TPopupForm {
    Q_OBJECT

public:
    explicit TfrmRPPreview(QWidget* parent = nullptr);

    // days: one per portion, or none.
    void Init(const QList<QDate>& days, const TBCVRsArray& bas);

    QTreeWidget* lv = nullptr;
};
