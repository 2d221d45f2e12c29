#include "uFrmViewXRefs.h"

// Placeholder bodies, replaced by the explorer's own.

TfrmViewXRefs::TfrmViewXRefs(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("frmViewXRefs")); }

TfrmViewXRefs::~TfrmViewXRefs() = default;

void TfrmViewXRefs::SetXRefs(TBXrefs*) { RefreshViews = false; }

void TfrmViewXRefs::SetReadOnly(bool) {}

void TfrmViewXRefs::UpdateStats() {}
