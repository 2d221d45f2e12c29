// Scenarios of popups over the reader: words, Strong's numbers, verse
// numbers, links, and the word study.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

using namespace e2e;
using namespace Qt::StringLiterals;
