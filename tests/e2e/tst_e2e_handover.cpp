// Scenarios of a module handed over by a second start with -install.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

using namespace e2e;
using namespace Qt::StringLiterals;
