#pragma once
// The program's main window as the benchmarks over whole windows make it:
// shown at 1400 x 900, taken as the active window, a new view docked at
// the bottom without asking where. The caller owns it.
#include "qvDockManager.h"
#include "qvMainReaderForm.h"
#include "qvSpTBXDkPanelsEx.h"

namespace qvbench {

inline TMainReaderForm* NewMainWindow()
{
    auto* form = new TMainReaderForm();
    form->FirstRun = true;
    form->resize(1400, 900);
    form->show();
    form->IsActiveWindowOverride = [] { return true; };
    form->DockToPopupAnswer = [form](TSpTbxDockablePanelEx* dp, bool&, bool&) {
        return form->Docks()->DockPanel(dp, form->Docks()->MultiDock(TDockArea::Bottom), 0, -1);
    };
    return form;
}

}  // namespace qvbench
