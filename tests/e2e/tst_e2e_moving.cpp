// Scenarios of topics moved between modules and comments added by a link, where the target or the source cannot take them.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

using namespace e2e;
using namespace Qt::StringLiterals;
