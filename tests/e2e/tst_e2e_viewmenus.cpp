// Scenarios of the Bible view's menus: the tab menus, the reader's context
// menu, the navigation toolbar's menu and printing.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

using namespace e2e;
using namespace Qt::StringLiterals;
