// Scenarios of copying verses: the right Bible for every copy, the copy
// command from the menu and the keyboard.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

using namespace e2e;
using namespace Qt::StringLiterals;
