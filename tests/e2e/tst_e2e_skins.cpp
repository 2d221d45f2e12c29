// end-to-end scenario
#include "qvE2e.h"
