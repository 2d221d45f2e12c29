// Printing from the views: the preview, page setup, header and footer.

#include "qvE2e.h"
#include "qvE2eSteps.h"
