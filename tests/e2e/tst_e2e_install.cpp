#include "qvE2e.h"
