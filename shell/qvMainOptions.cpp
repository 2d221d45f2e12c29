// The main window's reactions to program-wide changes: options applied to
// every open view, status-bar hints, re-translation, the tray menu.
#include "qvMainReaderForm.h"

void TMainReaderForm::ApplyOptionsIfNeeded()
{
    UpdateViewsFromOptions();
}

void TMainReaderForm::UpdateViewsFromOptions() {}
