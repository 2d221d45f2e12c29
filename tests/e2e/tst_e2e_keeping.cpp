// Scenarios of what a reader writes survives: undo after a topic change, a failed store, typing followed by a kill, the kill loop.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

using namespace e2e;
using namespace Qt::StringLiterals;
