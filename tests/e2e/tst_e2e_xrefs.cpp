// Cross-reference sets: organising, adding, deleting and exploring them.

#include "qvE2e.h"
#include "qvE2eSteps.h"
