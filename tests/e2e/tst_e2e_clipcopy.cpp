// Scenarios of the clipboard monitor and the program's own copies.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

using namespace e2e;
using namespace Qt::StringLiterals;
